// tagsel.h: symbol references (TagRef): the name at a position of a document with the language
// in effect there, the qualifier written in front of it and the kinds of symbol it may denote,
// judged from what follows it. Every lookup starts from one. In memory only; a plain value.
#pragma once
#include "symbols/sad.h"
#include "symbols/ttm.h"
#include <cstdint>

struct Doc;
struct Tgl;
struct Sel;
struct Sw;
struct TagLoc;

// TagRef::flags.
constexpr uint32_t fRefExactName = 0x1;      // match whole names (clear: a prefix being typed)
constexpr uint32_t fRefMatchCase = 0x2;
constexpr uint32_t fRefGlobalScope = 0x8;    // the qualifier began with "::" (C, C/C++)
constexpr uint32_t fRefAllMatches = 0x40;    // the project search takes every matching record
constexpr uint32_t fRefLangUnknown = 0x80;
constexpr uint32_t fRefDirectiveLine = 0x100;   // a "#" stands directly before the name
constexpr uint32_t grfRefResetMask = 0x1FC;  // bits 2-8, cleared by the reset

// TagRef::kind.
constexpr int32_t refkPunct = 0;     // the text at the caret begins with punctuation: no name
constexpr int32_t refkName = 1;      // plain name
constexpr int32_t refkInclude = 2;   // the file name of an include or import directive
constexpr int32_t refkCall = 3;      // followed by "("
constexpr int32_t refkMember = 4;    // followed by "->" (or "." in C and C/C++)
constexpr int32_t refkScope = 7;     // followed by "." in other languages, or by "::"
constexpr int32_t refkNumber = 10;
constexpr int32_t refkKeyword = 11;

constexpr int cchRefExtentMax = 79;      // a word extent, and a name asked for by the shell
Tgl* const ptglRefScopeNone = reinterpret_cast<Tgl*>(-1);

struct TagRef {
    int32_t  kind;              // refkXxx
    int32_t  lang;              // language index at the name, -1 unknown
    int32_t  lnName, ichName;   // where the name begins
    Doc*     doc;               // the document, null for a bare name
    int32_t  value;             // the caller's word, carried along
    int32_t  lnNameLim, ichNameLim;   // just after the name
    int32_t  lnCaret, ichCaret;       // the caret (or selection start) the reference was taken at
    char     szPath[256];       // the document's path when no document is given
    Tgl*     tglScope;          // symbol list of the resolved scope, ptglRefScopeNone after reset
    char     szName[256];       // as written, at most 255 bytes
    char     szCallName[256];   // the word before the ( or [ that directly precedes the name, 1-79 bytes
    char     szQualifier[256];  // normalised qualifier, "" when none
    int32_t  cArgs;             // arguments of the call that follows, -1 unknown
    Ttm      ttmAccept;         // types the name may denote
    Ttm      ttmPrefer;         // types preferred among the candidates
    uint32_t flags;             // fRefXxx
    SadInfo  container;         // resolved container of the qualifier, cleared by the reset
    Sad      qualName;          // the full qualified name looked up (container levels plus the name)
    int32_t  ttContainer;       // type class of the container for member matching, -1 none
    int32_t  partKind;          // kind forced on qualifier components, 0 by separator
    int32_t  projectId;         // project-list record of the path's project, -1 none
    int32_t  lookupState[2];    // the context lookup's, 0 after reset
};

// ---- Building references ----
// Empties the texts, kind and lang 0, positions, document and value 0 (the caret stays), the
// list and the ids -1, cArgs -1, container and qualName cleared; fExactName and fMatchCase set,
// bits 2-8 cleared, higher bits kept.
void ClearTagRef(TagRef* pref);
// Reset, the name (255 bytes on a whole character), name position and caret (ln, ich), value,
// masks and fExactName. lang -1 with a document takes the document's language (the language at
// the position in HTML pages); fMatchCase follows the document's language, else lang.
void InitTagRef(TagRef* pref, const char* szName, int32_t ln, int32_t ich, Doc* pdoc, int32_t value, int lang,
                const Ttm* pttmAccept, const Ttm* pttmPrefer);
void InitTagRefAllTypes(TagRef* pref, const char* szName, int32_t ln, int32_t ich, Doc* pdoc, int32_t value,
                        int lang);
// The reference of the extent [ichFirst, ichLim) of line ln (szLine its text) with the caret
// given: language, kind, masks, argument count, callName and, with fQualifier, the qualifier.
// Always true.
bool TagRefFromPos(TagRef* pref, Doc* pdoc, int32_t ln, const char* szLine, int ichFirst, int ichLim,
                   bool fQualifier, int32_t lnCaret, int32_t ichCaret);
// False for a column block; else the selection's word extent (blanks trimmed), caret at its start.
bool TagRefFromSel(TagRef* pref, const Sel* psel, bool fQualifier);
bool TagRefFromDocPos(TagRef* pref, Doc* pdoc, int32_t ln, int32_t ich);   // with the qualifier
// From a window's selection; with fSelect and a name the window selects the name.
bool FTagRefFromSw(TagRef* pref, Sw* psw, bool fSelect, bool fQualifier);
// Reset first; left reset when it fails (no window, a column block).
bool TagRefFromSwOrClear(TagRef* pref, bool fSelect, Sw* psw);
bool TagRefFromCurSw(TagRef* pref, bool fSelect);
// The name at the current window's caret, at most 79 bytes (80-byte buffer); "" without a window.
void GetCurSymbolName(char* szBuf, bool fSelect);
// The same; the qualified form (fQualified) merges the name into its qualifier and resolves that:
// the container's qualified name with the name as its last level ("::" in C and C/C++), cut at
// 79 bytes on a whole character. False with fQualified when no qualifier resolves (szBuf then
// holds the bare name), and without a window.
bool GetCurQualifiedSymbolName(char* szBuf, bool fSelect, bool fQualified);

// The thing at a window's selection, for the jump and the symbol window.
constexpr int tagselDeclaration = 1;       // the declaration, with the callName fall-back
constexpr int tagselEnclosing = 2;         // the declaration enclosing the caret line
constexpr int tagselDeclarationOnly = 6;   // the declaration without the callName fall-back
// True when *plocOut holds a new result: the location found, or (declaration modes) a Not Found
// location (ttNotFound) carrying the bare name. False when the reference equals *prefLast, is a
// number or keyword, lies in a comment (unless fNoCommentTest; it is then stored in *prefLast)
// or a string literal (unless fForceLookup), typed keys are pending (a quiet lookup), or the lookup was
// interrupted or its choice cancelled. Lookup flags: quiet and interruptible, or quiet, or neither.
bool FTagLocFromSwSel(Sw* psw, int mode, bool fNoCommentTest, bool fForceLookup, int reserved,
                      bool fQuietInterruptible, bool fQuiet, TagRef* prefLast, TagLoc* plocOut);

// ---- Editing and comparing ----
void TagRefSplitQualifier(TagRef* pref);                   // "a.b" or "a::b": qualifier "a." or "a::", name "b"
void TagRefSetQualifier(TagRef* pref, const char* szQual); // 255 bytes; the resolved container cleared
// When the name ends before the caret: the name joins the qualifier, which then ends in "."; the
// name is emptied at the caret, fExactName cleared, both masks all types (members of qualifier.name).
void TagRefMergeNameIntoQualifier(TagRef* pref);
bool TagRefClearExactAtWordEnd(TagRef* pref);   // the resulting fExactName
bool FTagRefEmpty(const TagRef* pref);
bool FTagRefEqual(const TagRef* pa, const TagRef* pb);
bool FNameWantsCase(const char* szName);        // mixed case or all upper case
// The walk left from the name over the line that sets the qualifier; false when what stands
// there cannot be a qualifier (it is then empty).
bool TagRefExtractQualifier(TagRef* pref, const char* szLine);

// ---- Positions and extents ----
// The extent to take a reference from, on the selection's first line.
void WordExtentAtSel(const Sel* psel, bool fTrim, int* pichFirst, int* pichLim);
// The range to select for a located symbol (ichLim 4096: the line end).
void NameRangeOfSadInfo(const SadInfo* pinfo, int32_t* plnFirst, int32_t* pichFirst, int32_t* plnLim,
                        int32_t* pichLim);
// Arguments of the call whose "(" follows (ln, ich): 0 for "()" and when it cannot be read.
int CArgsOfCallAt(int32_t ln, int32_t ich, Doc* pdoc, int32_t value);

// ---- Text ----
// The bytes of pch[0..cch) that fit in cchMax without splitting a UTF-8 character.
int CchUtf8Fit(const char* pch, int cch, int cchMax);
// pch[0..cch) into szDst (which may overlap it), cut at cchMax bytes on a whole character.
void CopyUtf8Cut(char* szDst, const char* pch, int cch, int cchMax);

// Smart case: true when the pattern is to be searched case-sensitively though case is ignored,
// that is when some letter's case differs from that of the first character (a first character
// that is no lower-case letter counts as upper), or when every character is an upper-case letter
// (the empty pattern too).
bool FSmartCaseSensitive(const char* szPattern);
