// ttm.h: symbol types (Tt) and 256-bit symbol-type masks (Ttm), their XML form and the constant
// type sets that start-up builds once. The display names live with the symbol commands (cmdtag.h).
#pragma once
#include <cstdint>

struct XmlNode;

typedef uint8_t Tt;
constexpr int ttMax = 62;                // highest real symbol type
constexpr int cTt = 63;
constexpr Tt ttLocalsPseudo = 180;       // "Locals inside functions"
constexpr Tt ttReferencePseudo = 181;    // "Reference"
constexpr Tt ttNotFound = 255;           // a symbol that was not found

// Symbol types the list code names.
enum : Tt {
    ttFunction = 0, ttMacro = 1, ttStructure = 2, ttUnion = 3, ttTypedef = 4, ttVariable = 5,
    ttConstant = 6, ttEnum = 7, ttCustomTag = 8, ttEditorMacro = 9, ttClass = 10, ttMemberFunction = 11,
    ttEnumConstant = 12, ttPrototype = 13, ttDirective = 14, ttSearchResult = 15, ttLabel = 16,
    ttDataMember = 17, ttInterface = 18, ttResource = 19, ttFile = 20, ttClassPlaceholder = 21,
    ttInlineTypeRef = 22, ttBaseClassRef = 23, ttDirectory = 24, ttFunctionTemplate = 25,
    ttClassTemplate = 26, ttClassTemplatePlaceholder = 27, ttPackage = 28, ttNamespace = 29,
    ttTokenMacro = 30, ttCodeBlock = 31, ttParameter = 32, ttParseError = 33, ttElement = 34,
    ttMemberPrototype = 36, ttIdlInterface = 39, ttImportedPackage = 42, ttTypeRef = 52,
    ttExternVariable = 53, ttAlias = 54, ttAliasTarget = 55, ttLambda = 58, ttCapturedVariable = 59,
    ttClip = 60, ttSnippet = 61, ttEditorMacroFunction = 62,
};

// Bit n (byte n / 8, bit n % 8) stands for type n. A plain value.
struct Ttm {
    uint32_t rgw[8];
};

inline bool FTtInTtm(const Ttm& ttm, int tt) { return tt >= 0 && tt < 256 && (ttm.rgw[tt >> 5] >> (tt & 31)) & 1; }
inline void TtmAdd(Ttm* pttm, int tt) { if (tt >= 0 && tt < 256) pttm->rgw[tt >> 5] |= 1u << (tt & 31); }
inline void TtmRemove(Ttm* pttm, int tt) { if (tt >= 0 && tt < 256) pttm->rgw[tt >> 5] &= ~(1u << (tt & 31)); }
void TtmClear(Ttm* pttm);
void TtmSetAllBits(Ttm* pttm);
bool FTtmEmpty(const Ttm& ttm);

int  NormalizeSymType(int tt);   // 180 -> 5; 0-62 unchanged; anything else -> 8
void TtmSetSingle(Ttm* pttm, int tt);
void TtmUnion(Ttm* pttmDst, const Ttm* pttmSrc);
void TtmSubtract(Ttm* pttmDst, const Ttm* pttmSrc);
int  TtmCompare(const Ttm* pa, const Ttm* pb);    // difference of the first unequal words, 0 when equal
// Builders: the Set forms clear the mask first, the Add forms do not.
void TtmSetFour(Ttm* pttm, int a, int b, int c, int d);
void TtmSetFive(Ttm* pttm, int a, int b, int c, int d, int e);
void TtmSetSixTypes(Ttm* pttm, int a, int b, int c, int d, int e, int f);
void TtmSetSeven(Ttm* pttm, int a, int b, int c, int d, int e, int f, int g);
void TtmSetEight(Ttm* pttm, int a, int b, int c, int d, int e, int f, int g, int h);
void TtmSetNine(Ttm* pttm, int a, int b, int c, int d, int e, int f, int g, int h, int i);
void TtmAddThree(Ttm* pttm, int a, int b, int c);
void TtmAddFive(Ttm* pttm, int a, int b, int c, int d, int e);
void TtmSetSix(Ttm* pttm, int a, int b, int c, int d, int e, int f);   // adds six (the language layer's name)
bool FTypeInList(int tt, const int* rgtt);   // rgtt ended by -1
void TtmSyncPlaceholders(Ttm* pttm);         // 21 follows 10, 27 follows 26

// XML: the child element "SymbolTypes". The write fails only when memory runs out; the read
// always succeeds (no element: an empty mask).
int TtmWriteXml(const Ttm* pttm, XmlNode* pParent);
int TtmReadXml(Ttm* pttm, const XmlNode* pParent);

// ---- Constant type sets (built by InitTypeSets, then never changed) ----
void InitTypeSets();
extern Ttm ttmOneType[cTt];
extern Ttm ttmAll, ttmDefaultFilter, ttmClassLike, ttmClassLike2, ttmClassOrEnum, ttmTypeName, ttmTypeOrScope,
    ttmFunctionLike, ttmFunctionOrProto, ttmBodyBlock, ttmCallable, ttmRefEntries, ttmRefEntries2,
    ttmPanelExcluded, ttmDeclOnly, ttmUnqualified, ttmInlineOrBaseRef, ttmBaseOrImport, ttmNonRef,
    ttmTypeOrConst, ttmClassOnly, ttmMemberOwner, ttmMemberFunction, ttmPrototype, ttmExternDecl, ttmTyped,
    ttmScope, ttmPlaceholderOrNamespace, ttmPlaceholder, ttmIdl, ttmNoBody, ttmContainer, ttmVariable,
    ttmHasTypeText, ttmNamespace, ttmQualifier, ttmMarker, ttmTypeRef;
