// langbase.h: language objects (class Lang and its class tree) and the index operations through
// which the rest of the editor reaches them. Other subsystems never hold a language object: they
// pass a language index (0-99; -1, an empty slot and any index at or above the table's
// high-water count mean 0, "None"). UI thread only.
#pragma once
#include "lang/cmtset.h"
#include <cstddef>
#include <cstdint>

struct Doc;
struct Tgl;
struct Stl;
struct XmlNode;
struct LangProps;
struct RunList;
struct ScanRec;
struct FilteredReader;
struct Sln;
struct Ttm;

constexpr int cLangSlots = 100;
constexpr int ilangNone = 0;
constexpr int ilangFirstUser = 26;
constexpr int cchLangNameMax = 63;

// Kinds.
constexpr int langkBase = 0;
constexpr int langkNone = 1;
constexpr int langkBuiltin = 2;
constexpr int langkUser = 3;

// Flags (Lang::flags).
constexpr uint32_t flangSyntax = 0x1;          // syntax formatting
constexpr uint32_t flangDecorations = 0x2;
constexpr uint32_t flangSmartTab = 0x4;
constexpr uint32_t flangCommentStyles = 0x8;
constexpr uint32_t flangCHex = 0x10;           // 0x prefix
constexpr uint32_t flangIntelHex = 0x20;       // trailing H
constexpr uint32_t flangMotorolaHex = 0x40;    // leading $
constexpr uint32_t flangBasicHex = 0x80;       // &H
constexpr uint32_t flangBasicOctal = 0x100;    // &O
constexpr uint32_t flangIntelOctal = 0x200;    // trailing O
constexpr uint32_t flangQOctal = 0x400;        // trailing Q
constexpr uint32_t flangRegexParse = 0x800;
constexpr uint32_t flangNumbers = 0x1000;      // detect numbers
constexpr uint32_t flangPhp = 0x2000;          // read by the reference search
constexpr uint32_t flangCInit = 0x4000;

struct KeywordPair {
    const char* sz;   // the keyword
    int32_t style;    // its style index
};

class Lang {
public:
    int32_t   ilang = -1;             // language index, -1 while unregistered
    int32_t   kind = langkBase;       // langkXxx
    char*     szName = nullptr;       // display name (heap)
    char*     szComment = nullptr;    // the user's description (heap)
    Stl*      stlKeywords = nullptr;  // hashed: keyword, style index as value
    Stl*      stlReserved = nullptr;  // hashed: the built-in reserved words
    Stl*      stlCustom = nullptr;    // custom parsing expressions: symbol type | kind << 16
    const char* szSelf = "";          // how code names the current object ("self", "$this")
    const char* szBase = "";          // and its base ("super", "base")
    int32_t   cReserved = 0;          // built-in reserved words:
    const char* const* rgszReservedSrc = nullptr;   // the class's table
    const char** rgszReserved = nullptr;  // a heap copy of its pointers, sorted by FinishInit
    int32_t   cKeywordPairs = 0;      // built-in keyword pairs (owned by the class)
    const KeywordPair* rgKeywordPairs = nullptr;
    int32_t   fCaseSensitive = 0;
    int32_t   fClassFlag = 0;         // 1 for Java and Objective-C
    int32_t   fCPreprocessor = 0;
    int32_t   fSmartIndent = 0;
    int32_t   fLangScanner = 0;       // the tokenizer cuts tokens with ScanToken
    int32_t   fContainsSource = 0;
    uint8_t   rgbConditions[60] = {}; // the parse-condition set (filled by the condition layer)
    char      szTokMacroFile[256] = {};
    uint32_t  flags = 0;              // flangXxx
    uint8_t   rgbWordFilter[2024] = {};   // keyword signature, in the word-record layout (wordidx.h)
    Stl*      stlTokMacros = nullptr; // token macros, or null
    int32_t   iprojTokMacros = -1;    // project they were read for
    int32_t   changeCount = 0;        // raised by KeywordsChanged
    RangeSet  ranges = {};            // comment and range set
    char      szIdentExtra[32] = {};  // extra identifier characters
    uint32_t  rgTokSig[8] = {};       // token-macro signature

    Lang() = default;
    // Language objects live on the program's heap, so a failed allocation gives null.
    static void* operator new(size_t cb) noexcept;
    static void operator delete(void* pv) noexcept;
    Lang(const Lang&) = delete;
    Lang& operator=(const Lang&) = delete;
    virtual ~Lang();

    virtual bool Init(const char* szDisplayName, int ilangWant);
    virtual bool FinishInit();
    virtual int  LangAtPos(Doc* pdoc, int32_t ln, int ich);
    virtual bool GetBlockAtLine(Doc* pdoc, int32_t ln, int32_t* plnFirst, int32_t* pcln);
    virtual bool GetStatementBlock(Doc* pdoc, int32_t ln, int32_t* plnFirst, int32_t* plnLast);
    virtual int  IndentKindOfWord(const char* szWord);
    virtual bool IsIdentChar(char ch);
    virtual bool IsIdentStart(char ch);
    virtual void GetProperties(LangProps* pprops);
    virtual void SetProperties(LangProps* pprops);
    virtual Stl* BuildKeywordTable();
    virtual void InitParsePatterns();
    virtual bool PreScan(Doc* pdoc, int32_t lnFirst, int ichFirst, int32_t lnLast, int ichLast, bool fInterrupt);
    virtual bool ParseFile(Tgl* ptgl, Doc* pdoc, int32_t lnFirst, int ichFirst, int32_t lnLast, int ichLast,
                           bool fInterrupt);
    virtual bool ParseLocals(Tgl* ptgl, int irow, int flag);
    virtual bool IsInComment(Doc* pdoc, int32_t ln, int ich);
    virtual void GetLexState(Doc* pdoc, int32_t ln, int ich, uint16_t* pstate);
    virtual bool BeginFilteredRead(Doc* pdoc, int32_t ln, uint32_t grfOptions, FilteredReader* prd);
    virtual bool ReadFilteredLine(FilteredReader* prd, int32_t* pln, Sln* psln);
    virtual void FormatLine(RunList* prl);
    virtual void ScanToken(ScanRec* psr);
    virtual void ClassifyToken(ScanRec* psr);
    virtual void AdjustTypeSet(void* pttm);
    virtual void OnDocEdit(Doc* pdoc, int kind, int32_t lnFirst, int32_t lnLast);
    virtual void OnDocClose(Doc* pdoc);
    virtual int  CharClass(char ch);
    virtual void SaveXml(XmlNode* pnode);
    virtual bool LoadXml(const XmlNode* pnode);
    virtual void KeywordsChanged();
    // The types whose symbols become collapsible regions, and whose nesting the outline walks.
    virtual void GetCollapsibleTypes(Ttm* pttm);
    virtual void GetNestingTypes(Ttm* pttm);
    // True when ParseFile reads the whole text itself, so lines the loader cut at the length
    // limit do not keep the document from being parsed.
    virtual bool FParsesLongLines() { return false; }

    // ---- Non-virtual ----
    bool FLangWordFilter(uint32_t hash) const;
    bool FIsReservedWord(const char* sz) const;
    bool FIsNoiseWord(const char* sz) const;
    bool FIsKeyword(const char* sz);
    bool FKeywordStyle(const char* sz, int* pstyle);
    bool ReplaceKeywordTable(Stl* stlNew);   // takes ownership; false (stlNew freed) when out of memory
    bool RebuildKeywordTable();
    bool MergeBuiltinKeywords();
    int  CompareNames(const char* sz1, const char* sz2) const;
    int  ClassOfCharForWords(char ch);
    const char* PchEndOfWordRun(const char* pch);
    // The parse wrapper (parse.cpp): ParseFile in a guard, then regions.
    bool FParseRange(Tgl* ptgl, Doc* pdoc, int32_t lnFirst, int ichFirst, int32_t lnLast, int ichLast,
                     bool fInterrupt);
};

// The class tree. Each class states its own settings in Init; those not yet given by their
// language's own module are the base ones.
class LangNonProgram : public Lang {
public:
    bool Init(const char* szDisplayName, int ilangWant) override;
    void ScanToken(ScanRec* psr) override;
};
class LangInternal : public Lang {
public:
    bool Init(const char* szDisplayName, int ilangWant) override;
};
class LangGeneric : public Lang {
public:
    bool Init(const char* szDisplayName, int ilangWant) override;
};
class LangC : public LangInternal {
public:
    bool Init(const char* szDisplayName, int ilangWant) override;
    int  IndentKindOfWord(const char* szWord) override;
    bool IsIdentChar(char ch) override;
    // The C-family parser (parc.cpp) over the range, and over one function's or container's body.
    bool ParseFile(Tgl* ptgl, Doc* pdoc, int32_t lnFirst, int ichFirst, int32_t lnLast, int ichLast,
                   bool fInterrupt) override;
    bool ParseLocals(Tgl* ptgl, int irow, int flag) override;
    bool GetBlockAtLine(Doc* pdoc, int32_t ln, int32_t* plnFirst, int32_t* pcln) override;
    bool PreScan(Doc* pdoc, int32_t lnFirst, int ichFirst, int32_t lnLast, int ichLast, bool fInterrupt) override;
    bool IsInComment(Doc* pdoc, int32_t ln, int ich) override;
    void ScanToken(ScanRec* psr) override;
};
class LangHtml : public LangInternal {
public:
    bool Init(const char* szDisplayName, int ilangWant) override;
    bool IsIdentChar(char ch) override;
};
// Token-macro files (tokmacro.cpp).
class LangTokMacro : public LangInternal {
public:
    bool Init(const char* szDisplayName, int ilangWant) override;
    bool ParseFile(Tgl* ptgl, Doc* pdoc, int32_t lnFirst, int ichFirst, int32_t lnLast, int ichLast,
                   bool fInterrupt) override;
    bool IsInComment(Doc* pdoc, int32_t ln, int ich) override;
};
#define CORLITH_LANG_CLASS(name, base)                                   \
    class name : public base {                                           \
    public:                                                              \
        bool Init(const char* szDisplayName, int ilangWant) override;    \
    };
CORLITH_LANG_CLASS(LangCss, LangInternal)
CORLITH_LANG_CLASS(LangCpp, LangC)
CORLITH_LANG_CLASS(LangCsharp, LangC)
CORLITH_LANG_CLASS(LangIDL, LangC)
CORLITH_LANG_CLASS(LangJava, LangC)
CORLITH_LANG_CLASS(LangJavascript, LangC)
CORLITH_LANG_CLASS(LangObjC, LangC)
CORLITH_LANG_CLASS(LangPHP, LangC)
CORLITH_LANG_CLASS(LangASP, LangHtml)
CORLITH_LANG_CLASS(LangPHPPage, LangHtml)
CORLITH_LANG_CLASS(LangTag, LangHtml)
CORLITH_LANG_CLASS(LangXML, LangHtml)
#undef CORLITH_LANG_CLASS
// "Python" (langpython.cpp): the base scanner over its ranges, and a parser that follows
// indentation: functions, classes, compound statements, imports and assignment targets.
class LangPython : public LangInternal {
public:
    bool Init(const char* szDisplayName, int ilangWant) override;
    bool ParseFile(Tgl* ptgl, Doc* pdoc, int32_t lnFirst, int ichFirst, int32_t lnLast, int ichLast,
                   bool fInterrupt) override;
    void GetCollapsibleTypes(Ttm* pttm) override;   // the module's Namespace is no region
    void AdjustTypeSet(void* pttm) override;
};
// "Perl Language" (langperl.cpp): its own scanner for quote-like constructs over several lines,
// POD and the data section marked by the pre-scan, subroutines and declared variables.
class LangPerl : public LangInternal {
public:
    bool Init(const char* szDisplayName, int ilangWant) override;
    bool IsIdentChar(char ch) override;
    bool IsIdentStart(char ch) override;
    bool PreScan(Doc* pdoc, int32_t lnFirst, int ichFirst, int32_t lnLast, int ichLast, bool fInterrupt) override;
    bool ParseFile(Tgl* ptgl, Doc* pdoc, int32_t lnFirst, int ichFirst, int32_t lnLast, int ichLast,
                   bool fInterrupt) override;
    bool IsInComment(Doc* pdoc, int32_t ln, int ich) override;
    void ScanToken(ScanRec* psr) override;
};
// "x86 Asm Language" (langx86.cpp): one table of instructions, registers and directives, and the
// symbols of each line found by the word after its label.
class LangAsmX86 : public LangInternal {
public:
    bool Init(const char* szDisplayName, int ilangWant) override;
    bool ParseFile(Tgl* ptgl, Doc* pdoc, int32_t lnFirst, int ichFirst, int32_t lnLast, int ichLast,
                   bool fInterrupt) override;
    bool IsInComment(Doc* pdoc, int32_t ln, int ich) override;
};
// "VHDL" (langvhdl.cpp): keywords in any case, attribute ticks as operators, and a parser of
// design units, components, processes, subprograms, types and object declarations.
class LangVHDL : public LangInternal {
public:
    bool Init(const char* szDisplayName, int ilangWant) override;
    bool ParseFile(Tgl* ptgl, Doc* pdoc, int32_t lnFirst, int ichFirst, int32_t lnLast, int ichLast,
                   bool fInterrupt) override;
    void ScanToken(ScanRec* psr) override;
    void GetCollapsibleTypes(Ttm* pttm) override;
    void GetNestingTypes(Ttm* pttm) override;
};
// "Visual Basic" (langvb.cpp): modules, classes, forms and VBScript; a keyword-driven statement
// loop over procedures, types, enumerations, constants, variables, labels and form objects.
class LangVB : public LangInternal {
public:
    bool Init(const char* szDisplayName, int ilangWant) override;
    bool ParseFile(Tgl* ptgl, Doc* pdoc, int32_t lnFirst, int ichFirst, int32_t lnLast, int ichLast,
                   bool fInterrupt) override;
    void ScanToken(ScanRec* psr) override;   // words cut whole: "REM" opens a comment alone
};
// "COR Macro Language" (langmac.cpp): C formatting, the command names as system words, and its
// own parser for macros, editor functions, events, classes and variables.
class LangMacro : public LangC {
public:
    bool Init(const char* szDisplayName, int ilangWant) override;
    Stl* BuildKeywordTable() override;   // the built-in pairs, then every command's name
    bool ParseFile(Tgl* ptgl, Doc* pdoc, int32_t lnFirst, int ichFirst, int32_t lnLast, int ichLast,
                   bool fInterrupt) override;
};
// "Resource File" (langrc.cpp): Windows resource scripts, a Resource symbol per definition and
// per string-table entry.
class LangRc : public LangC {
public:
    bool Init(const char* szDisplayName, int ilangWant) override;
    bool ParseFile(Tgl* ptgl, Doc* pdoc, int32_t lnFirst, int ichFirst, int32_t lnLast, int ichLast,
                   bool fInterrupt) override;
};
struct Ttm;
// "Search Results": outlines a results document by the heading line of each search run.
class LangSearch : public LangInternal {
public:
    bool Init(const char* szDisplayName, int ilangWant) override;
    bool ParseFile(Tgl* ptgl, Doc* pdoc, int32_t lnFirst, int ichFirst, int32_t lnLast, int ichLast,
                   bool fInterrupt) override;
};
// "JSON": the JSON reader's node tree gives element symbols.
class LangJson : public LangGeneric {
public:
    bool Init(const char* szDisplayName, int ilangWant) override;
    void InitParsePatterns() override;
    bool ParseFile(Tgl* ptgl, Doc* pdoc, int32_t lnFirst, int ichFirst, int32_t lnLast, int ichLast,
                   bool fInterrupt) override;
    void GetCollapsibleTypes(Ttm* pttm) override;   // element symbols only
    void GetNestingTypes(Ttm* pttm) override;
    bool FParsesLongLines() override { return true; }   // a minified file is one long line
};
// "Makefile": four built-in expressions find targets and assignments.
class LangMakefile : public LangGeneric {
public:
    bool Init(const char* szDisplayName, int ilangWant) override;
    void InitParsePatterns() override;
};

bool FIsSymStartCh(char ch);          // a letter, '$', '_' or '~'
const Stl* StlStopWords();            // the shared stop-word list, null before the first FinishInit
void FreeStopWords();
extern bool fLangShuttingDown;        // set by the shell at exit: destructors skip the refresh

// ---- Document notifications (through the document's language; nothing for null) ----
void LangOnDocEdit(Lang* plang, int kind, Doc* pdoc, int32_t lnFirst, int32_t lnLast);
void LangOnDocClose(Lang* plang, Doc* pdoc);

// ---- Index operations (langif.cpp); an invalid index acts as 0 ----
Lang* PlangOfIlang(int ilang);
void GetLangName(int ilang, char* szBuf);     // 256-byte buffer
int  LangKind(int ilang);
bool FLangCaseSensitive(int ilang);
bool FLangCPreprocessor(int ilang);
bool FLangSmartIndent(int ilang);
bool FLangContainsSource(int ilang);
bool FLangSyntaxDecorations(int ilang);
bool FLangAllowSmartTab(int ilang);
uint32_t LangFlags(int ilang);
bool FLangSelfKeyword(int ilang, char* szBuf);   // 256-byte buffers; true when not empty
bool FLangBaseKeyword(int ilang, char* szBuf);
void GetLangTokMacroFile(int ilang, char* szBuf);
Stl* StlLangTokMacros(int ilang);
int  IprojLangTokMacros(int ilang);
void SetLangTokMacros(int ilang, Stl* stl, int iproj);   // takes ownership
int  LangChangeCount(int ilang);
void LangKeywordsChanged(int ilang);
bool FLangIdentChar(int ilang, char ch);
bool FLangIdentStart(int ilang, char ch);
int  LangIndentKindOfWord(int ilang, const char* szWord);
int  LangAtPos(int ilang, Doc* pdoc, int32_t ln, int ich);
bool FLangIsInComment(int ilang, Doc* pdoc, int32_t ln, int ich);
bool FLangParseLocals(int ilang, Tgl* ptgl, int irow, int flag);
bool FLangPreScan(int ilang, Doc* pdoc, int32_t lnFirst, int ichFirst, int32_t lnLast, int ichLast, bool fInterrupt);
void LangFormatLine(int ilang, RunList* prl);
void LangGetProperties(int ilang, LangProps* pprops);
void LangSetProperties(int ilang, LangProps* pprops);
Stl* LangBuildKeywordTable(int ilang);
bool FLangReplaceKeywordTable(int ilang, Stl* stlNew);
Stl* StlLangKeywords(int ilang);
bool FLangHasKeywords(int ilang);
bool FLangRebuildKeywordTable(int ilang);
bool FLangMergeBuiltinKeywords(int ilang);
bool FLangIsReservedWord(int ilang, const char* sz);
bool FLangIsKeyword(int ilang, const char* sz);   // a word of the language's keyword table
bool FLangIsNoiseWord(int ilang, const char* sz);
bool FLangWordFilter(int ilang, uint32_t hash);
Stl* StlLangCustomPatterns(int ilang);
bool FLangAppendPattern(int ilang, const char* szPattern, int tt, int kindRex);
bool FLangInsertPattern(int ilang, int i, const char* szPattern, int tt, int kindRex);
void LangEmptyPatterns(int ilang);
void GetLangCommentDelimiters(int ilang, char* szLine, char* szBlockStart, char* szBlockEnd);
bool FLineStartRangeStyle(int ilang, const char* szLine, int* pstyle);
void RefreshLangStyles(int ilang);
bool FLangIterNext(int* pilang);              // *pilang -1 starts; false past the last
// The symbol types a lookup in the language considers: the function-like types, variables,
// constants, prototypes, members, parameters, template parameters and externals, with the
// language's containers. The last language's mask is kept.
void GetLangLookupTypes(int ilang, Ttm* pttm);
void TtmSetTwo(Ttm* pttm, int tt1, int tt2);  // adds the two types

// Language-id predicates.
bool FLangCFamily(int ilang);
bool FLangIsMarkup(int ilang);
bool FLangIsHtmlPage(int ilang);
bool FLangEmbeddableScript(int ilang);
constexpr int ilangTokMacro = 11;
constexpr int ilangXml = 19;
