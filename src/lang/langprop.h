// langprop.h: the properties record that carries a language's settings between the language
// objects, the "Language" XML element and the language dialogs.
#pragma once
#include <cstdint>
#include <cstddef>

struct Stl;
struct RangeSet;
struct XmlNode;

struct LangProps {
    char    szName[64];
    char    szComment[256];
    int32_t kind;
    int32_t fCaseSensitive, fDecorations, fCPreprocessor, fSmartIndent, fContainsSource, fSyntax;
    int32_t fCommentStyles, fCHex, fIntelHex, fMotorolaHex, fBasicHex, fBasicOctal, fIntelOctal, fQOctal;
    int32_t fRegexParse, fNumbers, fSmartTab;
    char    szIdentExtra[32];
    Stl*    stlCustom;     // custom parsing expressions or null (owned by the record)
    RangeSet* pranges;     // comment and range set or null (owned by the record)
};

void InitLangProps(LangProps* pprops);   // zero
void FreeLangProps(LangProps* pprops);   // frees the lists; the record stays, zeroed
// Reads the attributes, "CustomParsing" and "Ranges" of a "Language" element; false when out of
// memory (the record is then freed).
bool FReadLangPropsXml(LangProps* pprops, const XmlNode* pnode);
void WriteLangPropsXml(const LangProps* pprops, XmlNode* pnode);

// Custom parsing expressions: an Stl entry per expression, its text the pattern, its value the
// symbol type (low 16 bits) and the expression kind (high 16 bits).
inline int32_t ValOfPattern(int tt, int kindRex) { return (tt & 0xFFFF) | (kindRex << 16); }
inline int TtOfPatternVal(int32_t val) { return static_cast<int16_t>(val & 0xFFFF); }
inline int KindOfPatternVal(int32_t val) { int k = (val >> 16) & 0xFFFF; return k <= 3 ? k : 0; }
const char* SzRexKindName(int kindRex);   // "Corlith", ..., "Perl Compatible multi-line"
int  RexKindOfName(const char* sz);       // 0 for an unknown name

// Older language files (.CLF): a 896-byte record, then the flagged expression list (Stl file
// form) and range set (Plex image of 588-byte records).
//   0 name[64], 64 comment[256], 320 kind, 324 option bits (0 case-sensitive, 1 decorations,
//   2 C preprocessor, 3 smart indent, 4 contains source, 5 syntax formatting, 8 comment styles,
//   9 C hex, 10 Intel hex, 11 Motorola hex, 12 Basic hex, 13 Basic octal, 14 Intel octal, 15 Q
//   octal, 16 regex parsing, 17 detect numbers, 18 smart tab), 328 ignored, 332 identifier
//   characters[96] (31 taken), 428 expression list follows, 432 ignored[64], 496 range set
//   follows, 500 ignored[396].
constexpr int cbOldLangRecord = 896;
struct OldLangRecord {
    uint8_t rgb[cbOldLangRecord];
    Stl*      stlCustom;   // read after the record, or null
    RangeSet* pranges;     // read after the record, or null
};
typedef int Fn;
// Reads the record and what it flags at the file's position; false on a short read or an
// unreadable list (nothing is kept then).
bool FReadOldLangRecord(OldLangRecord* prec, Fn fn);
// The properties of an old record; the lists move into the properties.
void OldLangRecordToProps(OldLangRecord* prec, LangProps* pprops);
void FreeOldLangRecord(OldLangRecord* prec);
// A Plex image of range records; one of another element size gives an empty set.
bool FReadRangeSetFromFile(RangeSet** pprs, Fn fn);

// ---- Regular-expression parsing ----
class Lang;
struct Tgl;
struct Doc;
// Every expression of the language (its regex-parsing flag on) over the lines; false when one
// fails.
bool FParseByCustomPatterns(Lang* plang, Tgl* ptgl, Doc* pdoc, int32_t lnFirst, int32_t lnLast, bool fInterrupt);
// Each match of the pattern whose first group lies on one line adds a symbol of type tt named
// by the group; false when the pattern does not compile or the parse is interrupted.
bool FParseByPattern(Lang* plang, Tgl* ptgl, Doc* pdoc, int32_t lnFirst, int32_t lnLast, bool fInterrupt,
                     const char* szPattern, int kindRex, int tt);
