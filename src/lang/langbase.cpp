// langbase.cpp: the base class Lang, its class tree and the shared stop-word list.
#include "lang/langbase.h"
#include "doc/doclang.h"
#include "symbols/ttm.h"
#include "lang/langman.h"
#include "lang/langprop.h"
#include "display/stylesheet.h"
#include "search/wordidx.h"
#include "shell/dta.h"
#include "shell/keywords.h"
#include "toolbox/erc.h"
#include "toolbox/heap.h"
#include "toolbox/stl.h"
#include "toolbox/stlmult.h"
#include "toolbox/strings.h"
#include "toolbox/xmldoc.h"
#include <algorithm>
#include <iterator>
#include <cstring>

// Supplies what languages share: set-up and teardown, property exchange, word lookups, the XML
// form, and plain defaults for the scanning and parsing operations. Set-up has two steps: Init
// registers the object and resets its fields, then FinishInit builds the lookup tables from the
// word arrays, which must be set in between because Init clears them. Later keyword changes build
// a complete new table and swap it in through ReplaceKeywordTable. KeywordsChanged raises
// changeCount, the number a lexer-state cache copies when it is made. The stop words are one
// global table shared by the languages.
bool fLangShuttingDown = false;

namespace {

const char* const rgszStopWords[] = {
    "true", "false", "about", "above", "across", "after", "afterwards", "again", "against", "all",
    "almost", "alone", "along", "already", "also", "although", "always", "am", "among", "amongst",
    "amoungst", "amount", "an", "and", "another", "any", "anyhow", "anyone", "anything", "anyway",
    "anywhere", "are", "around", "as", "at", "back", "be", "became", "because", "become", "becomes",
    "becoming", "been", "before", "beforehand", "behind", "being", "below", "beside", "besides",
    "between", "beyond", "bill", "both", "bottom", "but", "by", "call", "can", "cannot", "cant",
    "co", "con", "could", "cry", "de", "do", "done", "down", "due", "during", "each", "eg", "eight",
    "either", "eleven", "else", "elsewhere", "enough", "etc", "even", "ever", "every", "everyone",
    "everything", "everywhere", "except", "few", "fifteen", "fifty", "fill", "first", "five", "for",
    "former", "formerly", "forty", "found", "four", "from", "front", "full", "further", "get",
    "give", "go", "had", "has", "have", "he", "hence", "her", "here", "hereafter", "hereby",
    "herein", "hereupon", "hers", "him", "his", "how", "however", "hundred", "ie", "if", "in",
    "inc", "indeed", "interest", "into", "is", "it", "its", "keep", "last", "latter", "latterly",
    "least", "less", "ltd", "made", "many", "may", "me", "meanwhile", "might", "mill", "mine",
    "more", "moreover", "most", "mostly", "move", "much", "must", "my", "namely", "neither",
    "never", "nevertheless", "next", "nine", "no", "nobody", "none", "noone", "nor", "not",
    "nothing", "now", "nowhere", "of", "off", "often", "on", "once", "one", "only", "onto", "or",
    "other", "others", "otherwise", "our", "ours", "ourselves", "out", "over", "own", "part", "per",
    "perhaps", "please", "put", "rather", "re", "same", "see", "seem", "seemed", "seeming", "seems",
    "serious", "several", "she", "should", "show", "side", "since", "sincere", "six", "sixty", "so",
    "some", "somehow", "someone", "something", "sometime", "sometimes", "somewhere", "still",
    "such", "take", "ten", "than", "that", "the", "their", "them", "themselves", "then", "thence",
    "there", "thereafter", "thereby", "therefore", "therein", "thereupon", "these", "they", "third",
    "this", "those", "though", "three", "through", "throughout", "thru", "thus", "to", "together",
    "too", "top", "toward", "towards", "twelve", "twenty", "two", "un", "under", "until", "up",
    "upon", "us", "very", "via", "was", "we", "well", "were", "what", "whatever", "when", "whence",
    "whenever", "where", "whereafter", "whereas", "whereby", "wherein", "whereupon", "wherever",
    "whether", "which", "while", "whither", "who", "whoever", "whole", "whom", "whose", "why",
    "will", "with", "within", "without", "would", "yet", "you", "your", "yours", "yourself",
    "yourselves",
};

// Built by the first FinishInit that gets that far, then shared. FIsNoiseWord copes with null.
Stl* stlStop = nullptr;
// The starting hash size; ReplaceKeywordTable later picks one to suit the word count.
constexpr int cKeywordBuckets = 301;
const char szIdentDefault[] = "_";

// Folds ASCII only, so UTF-8 bytes compare exactly and the locale has no influence.
char ChLower(char ch) { return (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch + 32) : ch; }

int CompareNoCase(const char* sz1, const char* sz2)
{
    for (;; ++sz1, ++sz2) {
        int d = static_cast<unsigned char>(ChLower(*sz1)) - static_cast<unsigned char>(ChLower(*sz2));
        // Testing sz1 alone is enough, as a zero difference means both strings end here. "if"
        // against "IFS" gives 0 - 's', that is -115.
        if (d || !*sz1)
            return d;
    }
}

bool FAsciiLetter(char ch) { return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'); }
bool FAsciiDigit(char ch) { return ch >= '0' && ch <= '9'; }

// stlStop is set only once the list is complete; after a failure it stays null and the next call
// tries again.
bool FEnsureStopWords()
{
    if (stlStop)
        return true;
    Stl* stl = HstlNewHashed(static_cast<int>(std::size(rgszStopWords)), cKeywordBuckets);
    if (!stl)
        return false;
    for (const char* sz : rgszStopWords)
        if (!FAppendSzInStl(stl, sz, 0)) {
            FreeHstl(stl);
            return false;
        }
    stlStop = stl;
    return true;
}

// One matching attribute or child is enough for LoadXml to apply a full set of properties. A node
// that holds just keywords leaves the current properties alone.
bool FXmlHoldsProps(const XmlNode* pnode)
{
    static const char* const rgszAttr[] = {"Comment", "CaseSensitive", "CPreprocessor", "SmartIndent",
                                           "ContainsSourceCode", "SyntaxFormatting", "UseRegexParsing",
                                           "SyntaxDecorations", "CommentStyles", "NonAlphaNumIdentChars"};
    for (const char* sz : rgszAttr)
        if (pnode->FindAttr(sz))
            return true;
    return pnode->FindChild("Ranges") != nullptr || pnode->FindChild("CustomParsing") != nullptr;
}

void SetFlag(uint32_t* pgrf, uint32_t bit, int32_t fOn) { *pgrf = fOn ? (*pgrf | bit) : (*pgrf & ~bit); }

}  // namespace

// Null until the list has been built; the caller must not free it.
const Stl* StlStopWords() { return stlStop; }
void FreeStopWords() { FreePhstl(&stlStop); }

// Differs from IsIdentStart: "~" and "$" are accepted and the language's extra characters are not
// consulted.
bool FIsSymStartCh(char ch) { return FAsciiLetter(ch) || ch == '$' || ch == '_' || ch == '~'; }

// ---- Lifetime ----

void* Lang::operator new(size_t cb) noexcept { return PvAlloc(static_cast<uint32_t>(cb)); }
// Memory from the operator new above must go back through FreePv. That operator is noexcept, so a
// new expression yields null when PvAlloc does, without running the constructor.
void Lang::operator delete(void* pv) noexcept { FreePv(pv); }

Lang::~Lang()
{
    // An object that never got a slot, or whose slot now holds another language, must not
    // unregister that slot.
    if (ilang >= 0 && PlangInSlot(ilang) == this)
        UnregisterLang(ilang);
    FreePsz(&szName);
    FreePsz(&szComment);
    FreePhstl(&stlCustom);
    FreePhstl(&stlReserved);
    FreePhstl(&stlKeywords);
    FreePhstl(&stlTokMacros);
    // Frees only the sorted array of pointers; the strings belong to the class's own table.
    FreePv(rgszReserved);
    rgszReserved = nullptr;
    // Runs after the slot was given up, so this language is no longer registered when the document
    // types are refreshed. It is left out during shutdown.
    if (!fLangShuttingDown)
        RefreshDocTypes();
    FreeRangeSetContents(&ranges);
}

// A failure after registration leaves the slot taken until the object is destroyed, so a caller
// must delete an object whose Init returned false.
bool Lang::Init(const char* szDisplayName, int ilangWant)
{
    int i = IlangRegister(ilangWant, this);
    if (i < 0)
        return false;
    ilang = i;
    // A null name counts as empty and a long one is cut to cchLangNameMax bytes.
    szName = SzDupRgch(szDisplayName ? szDisplayName : "",
                       static_cast<int>(std::min<size_t>(strlen(szDisplayName ? szDisplayName : ""), cchLangNameMax)));
    szComment = SzDup("");
    if (!szName || !szComment)
        return false;
    strcpy(szIdentExtra, szIdentDefault);
    flags &= ~(flangDecorations | flangSmartTab | flangCInit);
    // Clears bits 3 to 13 together. flangSyntax is set only afterwards, so the mask cannot take it
    // away again.
    flags &= ~0x3FF8u;
    flags |= flangSyntax;
    kind = langkBase;
    // These point at a literal and are not freed by the destructor, unlike szName and szComment.
    szSelf = szBase = "";
    // With both counts at zero, FinishInit builds empty tables for a language that sets no words.
    cReserved = 0;
    rgszReservedSrc = nullptr;
    cKeywordPairs = 0;
    rgKeywordPairs = nullptr;
    memset(rgbConditions, 0, sizeof(rgbConditions));
    szTokMacroFile[0] = 0;
    memset(rgbWordFilter, 0, sizeof(rgbWordFilter));
    changeCount = 0;
    stlCustom = HstlNew(10);
    if (!stlCustom || !FInitRangeSet(&ranges))
        return false;
    return true;
}

// Can run again, since each table is freed before it is rebuilt; keywords loaded in the meantime
// are replaced by the built-in pairs.
bool Lang::FinishInit()
{
    FreePhstl(&stlKeywords);
    stlKeywords = BuildKeywordTable();
    if (!stlKeywords)
        return false;
    FreePv(rgszReserved);
    rgszReserved = nullptr;
    if (cReserved > 0) {
        // The class's table stays as it is; the sorted order lives in a copy of its pointers.
        const char** rgsz = static_cast<const char**>(PvAlloc(static_cast<uint32_t>(cReserved) * sizeof(char*)));
        if (!rgsz)
            return false;
        memcpy(rgsz, rgszReservedSrc, static_cast<size_t>(cReserved) * sizeof(char*));
        // FIsReservedWord does a binary search with this same strcmp order, so the two comparisons
        // must stay alike.
        std::sort(rgsz, rgsz + cReserved, [](const char* a, const char* b) { return strcmp(a, b) < 0; });
        rgszReserved = rgsz;
    }
    // Has to come before the filter is filled, which reads stlStop.
    if (!FEnsureStopWords())
        return false;
    FreePhstl(&stlReserved);
    stlReserved = HstlNewHashed(cReserved, cKeywordBuckets);
    if (!stlReserved)
        return false;
    for (int i = 0; i < cReserved; ++i)
        if (!FAppendSzInStl(stlReserved, rgszReserved[i], 0))
            return false;
    // One filter covers reserved and stop words together. Bits are only added here; the clearing
    // is done in Init.
    SetWordBits(rgbWordFilter, stlReserved);
    SetWordBits(rgbWordFilter, stlStop);
    memset(rgTokSig, 0, sizeof(rgTokSig));
    // Comes once all tables are filled, so whoever reacts to the new count finds them complete.
    KeywordsChanged();
    RefreshDocTypes();
    return true;
}

// ---- Virtual operations: base behaviour ----

int Lang::LangAtPos(Doc*, int32_t, int) { return ilang; }

// Blocks are found by the tokenizer over the statement at the line; until a language brings it,
// there is none.
bool Lang::GetStatementBlock(Doc*, int32_t, int32_t*, int32_t*) { return false; }
bool Lang::GetBlockAtLine(Doc* pdoc, int32_t ln, int32_t* plnFirst, int32_t* pcln)
{
    int32_t lnLast = 0;
    if (GetStatementBlock(pdoc, ln, plnFirst, &lnLast)) {
        *pcln = lnLast - *plnFirst + 1;
        return true;
    }
    return false;
}

int Lang::IndentKindOfWord(const char*) { return 0; }

bool Lang::IsIdentChar(char ch)
{
    // The test for a non-zero ch is needed because strchr also finds the terminating NUL, which
    // would make the end of a string an identifier character.
    return FAsciiLetter(ch) || FAsciiDigit(ch) || (ch && strchr(szIdentExtra, ch) != nullptr);
}

// As IsIdentChar, without the digits.
bool Lang::IsIdentStart(char ch) { return FAsciiLetter(ch) || (ch && strchr(szIdentExtra, ch) != nullptr); }

// Fills the struct with copies. The custom list and the ranges are new objects that the caller
// must release with FreeLangProps, as SaveXml does, or hand over through SetProperties.
void Lang::GetProperties(LangProps* pprops)
{
    InitLangProps(pprops);
    CopyRangeToSz(pprops->szName, sizeof(pprops->szName), szName, szName + strlen(szName));
    CopyRangeToSz(pprops->szComment, sizeof(pprops->szComment), szComment, szComment + strlen(szComment));
    pprops->kind = kind;
    pprops->fCaseSensitive = fCaseSensitive ? 1 : 0;
    pprops->fDecorations = (flags & flangDecorations) ? 1 : 0;
    pprops->fCPreprocessor = fCPreprocessor ? 1 : 0;
    pprops->fSmartIndent = fSmartIndent ? 1 : 0;
    pprops->fContainsSource = fContainsSource ? 1 : 0;
    pprops->fSyntax = (flags & flangSyntax) ? 1 : 0;
    pprops->fCommentStyles = (flags & flangCommentStyles) ? 1 : 0;
    pprops->fCHex = (flags & flangCHex) ? 1 : 0;
    pprops->fIntelHex = (flags & flangIntelHex) ? 1 : 0;
    pprops->fMotorolaHex = (flags & flangMotorolaHex) ? 1 : 0;
    pprops->fBasicHex = (flags & flangBasicHex) ? 1 : 0;
    pprops->fBasicOctal = (flags & flangBasicOctal) ? 1 : 0;
    pprops->fIntelOctal = (flags & flangIntelOctal) ? 1 : 0;
    pprops->fQOctal = (flags & flangQOctal) ? 1 : 0;
    pprops->fRegexParse = (flags & flangRegexParse) ? 1 : 0;
    pprops->fNumbers = (flags & flangNumbers) ? 1 : 0;
    pprops->fSmartTab = (flags & flangSmartTab) ? 1 : 0;
    memcpy(pprops->szIdentExtra, szIdentExtra, sizeof(szIdentExtra));
    pprops->stlCustom = stlCustom ? HstlCopy(stlCustom) : nullptr;
    pprops->pranges = CopyRangeSet(&ranges);
}

// How much is accepted depends on the kind. A user language takes nearly everything; a built-in
// one keeps its name, comment, identifier characters and number styles; other kinds take just the
// custom list, the regex flag and the ranges. The struct is changed as well, since its lists are
// moved out.
void Lang::SetProperties(LangProps* pprops)
{
    if (kind == langkUser) {
        fCaseSensitive = pprops->fCaseSensitive;
        SetFlag(&flags, flangDecorations, pprops->fDecorations);
        SetFlag(&flags, flangSmartTab, pprops->fSmartTab);
        fCPreprocessor = pprops->fCPreprocessor;
        fSmartIndent = pprops->fSmartIndent;
        fContainsSource = pprops->fContainsSource;
        SetFlag(&flags, flangSyntax, pprops->fSyntax);
        SetFlag(&flags, flangCommentStyles, pprops->fCommentStyles);
        SetFlag(&flags, flangCHex, pprops->fCHex);
        SetFlag(&flags, flangIntelHex, pprops->fIntelHex);
        SetFlag(&flags, flangMotorolaHex, pprops->fMotorolaHex);
        SetFlag(&flags, flangBasicHex, pprops->fBasicHex);
        SetFlag(&flags, flangBasicOctal, pprops->fBasicOctal);
        SetFlag(&flags, flangIntelOctal, pprops->fIntelOctal);
        SetFlag(&flags, flangQOctal, pprops->fQOctal);
        SetFlag(&flags, flangNumbers, pprops->fNumbers);
        memcpy(szIdentExtra, pprops->szIdentExtra, sizeof(szIdentExtra));
        // Terminates the strings at the last byte of their buffers before they are read, whatever
        // the caller put there.
        szIdentExtra[31] = 0;
        pprops->szName[63] = 0;
        pprops->szComment[255] = 0;
        // An empty name keeps the old one, whereas an empty comment is a valid value and replaces
        // it.
        if (pprops->szName[0])
            AssignSzCopy(&szName, pprops->szName);
        AssignSzCopy(&szComment, pprops->szComment);
    } else if (kind == langkBuiltin) {
        fCaseSensitive = pprops->fCaseSensitive;
        SetFlag(&flags, flangSmartTab, pprops->fSmartTab);
        fCPreprocessor = pprops->fCPreprocessor;
        fContainsSource = pprops->fContainsSource;
        SetFlag(&flags, flangSyntax, pprops->fSyntax);
        SetFlag(&flags, flangCommentStyles, pprops->fCommentStyles);
    }
    // No list in the struct means an empty one is installed. If that cannot be allocated, the
    // present list stays.
    Stl* stlNew = pprops->stlCustom ? pprops->stlCustom : HstlNew(10);
    if (stlNew) {
        FreeHstl(stlCustom);
        stlCustom = stlNew;
        // The language owns the list now; clearing the pointer keeps a later FreeLangProps from
        // freeing it.
        pprops->stlCustom = nullptr;
    }
    SetFlag(&flags, flangRegexParse, pprops->fRegexParse);
    if (pprops->pranges) {
        // A built-in language drops only its user ranges and has missing ones added from the
        // incoming set, which is then freed. Other kinds take over the incoming set whole.
        if (kind == langkBuiltin) {
            DeleteUserRanges(&ranges);
            AddMissingRanges(&ranges, pprops->pranges);
            FreeRangeSet(pprops->pranges);
        } else {
            TakeRangeSet(&ranges, pprops->pranges);
        }
        pprops->pranges = nullptr;
    }
    // The range set carries its own case flag, so this must follow both the new case setting and
    // any replacement of the ranges.
    ranges.fCaseSensitive = fCaseSensitive ? 1 : 0;
    // The count goes up before the documents are told, so code that compares counts during the
    // notification already sees the change.
    KeywordsChanged();
    DocsLangChanged(ilang);
}

// Each word's value is its style. The result is a new table owned by the caller, or null with
// nothing left allocated.
Stl* Lang::BuildKeywordTable()
{
    Stl* stl = HstlNewHashed(cKeywordPairs, cKeywordBuckets);
    if (!stl)
        return nullptr;
    for (int i = 0; i < cKeywordPairs; ++i)
        if (!FAppendSzInStl(stl, rgKeywordPairs[i].sz, rgKeywordPairs[i].style)) {
            FreeHstl(stl);
            return nullptr;
        }
    return stl;
}

void Lang::InitParsePatterns()
{
    if (stlCustom)
        EmptyStl(stlCustom);
}

// The base class has nothing to scan and reports that as success.
bool Lang::PreScan(Doc*, int32_t, int, int32_t, int, bool) { return true; }
bool Lang::ParseFile(Tgl*, Doc*, int32_t, int, int32_t, int, bool) { return true; }
bool Lang::ParseLocals(Tgl*, int, int) { return true; }
void Lang::AdjustTypeSet(void*) {}
void Lang::OnDocEdit(Doc*, int, int32_t, int32_t) {}
void Lang::OnDocClose(Doc*) {}
// An override has to raise changeCount as well, or the change goes unnoticed by anything that
// compares it.
void Lang::KeywordsChanged() { ++changeCount; }

void Lang::GetCollapsibleTypes(Ttm* pttm)
{
    *pttm = ttmClassLike;
    TtmUnion(pttm, &ttmFunctionLike);
    // Six more symbol types on top of those GetNestingTypes gives, so a region can be collapsible
    // without counting for nesting.
    for (int tt : {7, 14, 16, 28, 29, 31})
        TtmAdd(pttm, tt);
}

void Lang::GetNestingTypes(Ttm* pttm)
{
    *pttm = ttmClassLike;
    TtmUnion(pttm, &ttmFunctionLike);
}

void Lang::SaveXml(XmlNode* pnode)
{
    LangProps props;
    GetProperties(&props);
    WriteLangPropsXml(&props, pnode);
    // The property copies are no longer needed once written, and freeing them here also covers the
    // early returns below.
    FreeLangProps(&props);
    XmlNode* pKeywords = pnode->AddChild("Keywords");
    if (!pKeywords || !stlKeywords)
        return;
    for (int i = 0; i < stlKeywords->count; ++i) {
        char szWord[256], szStyle[256];
        int32_t isty = 0;
        GetStlSzAndValue(stlKeywords, i, szWord, &isty);
        // Styles are saved by name, not number; on loading, ReplaceKeywordTable has the names
        // resolved again.
        GetStyleName(isty, szStyle);
        XmlNode* pItem = pKeywords->AddChild("Item");
        if (!pItem)
            return;
        pItem->FAddAttr("Keyword", szWord);
        pItem->FAddAttr("Style", szStyle);
    }
}

// The result speaks for the keywords alone: without a "Keywords" child it is false even though
// properties may have been applied.
bool Lang::LoadXml(const XmlNode* pnode)
{
    if (FXmlHoldsProps(pnode)) {
        LangProps props;
        if (FReadLangPropsXml(&props, pnode)) {
            SetProperties(&props);
            // SetProperties has nulled the lists it took, so only what is left over gets freed.
            FreeLangProps(&props);
        }
    }
    const XmlNode* pKeywords = pnode->FindChild("Keywords");
    if (!pKeywords)
        return false;
    // The child count is an upper estimate, as children other than "Item" are skipped below.
    Stl* stl = HstlNewHashed(pKeywords->cChildren, cKeywordBuckets);
    if (!stl)
        return false;
    for (const XmlNode* p = pKeywords->firstChild; p; p = p->next) {
        if (!p->name || strcmp(p->name, "Item") != 0)
            continue;
        // Starting empty means a missing attribute leaves an empty string instead of stack
        // contents.
        char szWord[256] = "", szStyle[256] = "";
        p->FGetAttr("Keyword", szWord, 255);
        p->FGetAttr("Style", szStyle, 255);
        // Stores the word together with its style's name and 0 for both values; the style number
        // is settled later, in ReplaceKeywordTable.
        if (!FInsertSzPairInStl(stl, -1, szWord, 0, szStyle, 0)) {
            FreeHstl(stl);
            return false;
        }
    }
    // The hash is rebuilt once, after the last pair has gone in.
    if (!FRebuildStlHash(stl, cKeywordBuckets)) {
        FreeHstl(stl);
        return false;
    }
    // From here the table belongs to ReplaceKeywordTable, which frees it on failure, so nothing is
    // released here.
    return ReplaceKeywordTable(stl);
}

// ---- Non-virtual ----

bool Lang::FLangWordFilter(uint32_t hash) const { return FWordBitsSet(rgbWordFilter, hash); }

bool Lang::FIsReservedWord(const char* sz) const
{
    if (cReserved <= 0 || !rgszReserved)
        return false;
    // Single parentheses and braces count as reserved without being in the table, but only in a
    // language that has reserved words, because of the return above.
    if ((sz[0] == '(' || sz[0] == ')' || sz[0] == '{' || sz[0] == '}') && !sz[1])
        return true;
    if (!fCaseSensitive) {
        // The words are sorted with case; a search ignoring it cannot halve that order.
        for (int i = 0; i < cReserved; ++i)
            if (CompareNoCase(sz, rgszReserved[i]) == 0)
                return true;
        return false;
    }
    return std::binary_search(rgszReserved, rgszReserved + cReserved, sz,
                              [](const char* a, const char* b) { return strcmp(a, b) < 0; });
}

// Reserved words follow the language's case rule, while stop words ignore case: "The" is noise
// even in a case-sensitive language.
bool Lang::FIsNoiseWord(const char* sz) const
{
    if (stlReserved && PstleHashLookup(stlReserved, sz, fCaseSensitive != 0))
        return true;
    return stlStop && PstleHashLookup(stlStop, sz, false);
}

bool Lang::FIsKeyword(const char* sz)
{
    int isty;
    return FKeywordStyle(sz, &isty);
}

// *pstyle is written only when the word is found.
bool Lang::FKeywordStyle(const char* sz, int* pstyle)
{
    if (!stlKeywords || !stlKeywords->count)
        return false;
    Stle* pstle = PstleHashLookup(stlKeywords, sz, fCaseSensitive != 0);
    if (!pstle)
        return false;
    *pstyle = pstle->val;
    return true;
}

// Takes over stlNew whatever the outcome: it is installed, or freed when the hash cannot be
// rebuilt. The caller must not touch it after a false result.
bool Lang::ReplaceKeywordTable(Stl* stlNew)
{
    if (!stlNew)
        return false;
    // About one bucket for two words, within limits: 100 words get 301 buckets, 1000 get 501, and
    // 10000 get 2001.
    int cBuckets = std::clamp(stlNew->count / 2 + 1, 301, 2001);
    // Done before the old table is freed, so a failure leaves the language with the keywords it
    // had.
    if (!FRebuildStlHash(stlNew, cBuckets)) {
        FreeHstl(stlNew);
        return false;
    }
    stlNew->cBuckets = static_cast<uint32_t>(cBuckets);
    FreeHstl(stlKeywords);
    stlKeywords = stlNew;
    // Needed for tables from LoadXml, whose entries arrive with a style name and the value 0.
    ResolveKeywordStyles(stlKeywords);
    KeywordsChanged();
    return true;
}

// Goes back to the built-in pairs alone; words and styles loaded from XML are lost.
bool Lang::RebuildKeywordTable()
{
    Stl* stl = BuildKeywordTable();
    return stl && ReplaceKeywordTable(stl);
}

// Adds built-in words that the present table lacks. Words already there keep their style, even
// when it differs from the built-in one.
bool Lang::MergeBuiltinKeywords()
{
    if (!stlKeywords)
        return RebuildKeywordTable();
    Stl* stl = nullptr;
    for (int i = 0; i < cKeywordPairs; ++i) {
        if (PstleHashLookup(stlKeywords, rgKeywordPairs[i].sz, fCaseSensitive != 0))
            continue;
        // The copy is made at the first missing word, so a failure cannot leave the live table
        // half merged. With nothing missing no copy is made, changeCount stays as it is and the
        // result is true.
        if (!stl && !(stl = HstlCopy(stlKeywords)))
            return false;
        if (!FAppendSzInStl(stl, rgKeywordPairs[i].sz, rgKeywordPairs[i].style)) {
            FreeHstl(stl);
            return false;
        }
    }
    return !stl || ReplaceKeywordTable(stl);
}

// Uses the language's case rule; the case-insensitive order compares letters as small ones, so "_"
// sorts before "A" there but after it with strcmp.
int Lang::CompareNames(const char* sz1, const char* sz2) const
{
    return fCaseSensitive ? strcmp(sz1, sz2) : CompareNoCase(sz1, sz2);
}

// ---- The class tree ----

bool LangNonProgram::Init(const char* szDisplayName, int ilangWant)
{
    if (!Lang::Init(szDisplayName, ilangWant))
        return false;
    // Set after the base Init, which would otherwise overwrite it with langkBase.
    kind = langkNone;
    return true;
}

bool LangInternal::Init(const char* szDisplayName, int ilangWant)
{
    if (!Lang::Init(szDisplayName, ilangWant))
        return false;
    // This kind makes SetProperties accept only part of the settings and keep the language's own
    // ranges.
    kind = langkBuiltin;
    return true;
}

bool LangGeneric::Init(const char* szDisplayName, int ilangWant)
{
    if (!Lang::Init(szDisplayName, ilangWant))
        return false;
    flags |= flangSyntax | flangNumbers;
    // As a user language it takes its name, comment, number styles and identifier characters from
    // SetProperties.
    kind = langkUser;
    fContainsSource = 1;
    strcpy(szIdentExtra, szIdentDefault);
    return true;
}

bool LangHtml::Init(const char* szDisplayName, int ilangWant)
{
    if (!LangInternal::Init(szDisplayName, ilangWant))
        return false;
    // Classes whose Init goes through this one get the flag as well.
    fLangScanner = 1;
    return true;
}

// A fixed set that does not look at szIdentExtra, so extra characters set for the language have no
// effect here.
bool LangHtml::IsIdentChar(char ch) { return FAsciiLetter(ch) || FAsciiDigit(ch) || ch == '$' || ch == '_'; }

// The extra part runs after the base Init succeeded, so its values win over the defaults. Several
// assignments must be wrapped in parentheses, or their commas would split the macro argument;
// (void)0 stands for none.
#define LANG_INIT(cls, base, extra)                                  \
    bool cls::Init(const char* szDisplayName, int ilangWant)         \
    {                                                                \
        if (!base::Init(szDisplayName, ilangWant))                   \
            return false;                                            \
        extra;                                                       \
        return true;                                                 \
    }
LANG_INIT(LangCss, LangInternal, fLangScanner = 1)
LANG_INIT(LangTokMacro, LangInternal, (kind = langkBuiltin, fCaseSensitive = 1, fContainsSource = 1))
LANG_INIT(LangASP, LangHtml, (void)0)
LANG_INIT(LangPHPPage, LangHtml, (void)0)
LANG_INIT(LangTag, LangHtml, (void)0)
LANG_INIT(LangXML, LangHtml, (void)0)
#undef LANG_INIT

// ---- Document notifications ----

void LangOnDocEdit(Lang* plang, int kind, Doc* pdoc, int32_t lnFirst, int32_t lnLast)
{
    // A document may have no language. Note that the order of kind and document differs between
    // this function and the method.
    if (plang)
        plang->OnDocEdit(pdoc, kind, lnFirst, lnLast);
}

void LangOnDocClose(Lang* plang, Doc* pdoc)
{
    if (plang)
        plang->OnDocClose(pdoc);
}
