// tlu.cpp: declared types and declaration texts. The parser stores declared types only where
// the source alone cannot tell them (parameters, "auto" and "var"); every other declaration is
// read back from its lines, so a stale list costs nothing but a re-read.
#include "lang/tlu.h"
#include "doc/doc.h"
#include "doc/docfetch.h"
#include "doc/doclang.h"
#include "lang/langbase.h"
#include "lang/langc.h"
#include "lang/parse.h"
#include "lang/tok.h"
#include "search/complete.h"
#include "symbols/lookup.h"
#include "symbols/sad.h"
#include "symbols/tag.h"
#include "symbols/tagctx.h"
#include "symbols/tagdesc.h"
#include "symbols/tagsel.h"
#include "symbols/tgl.h"
#include "toolbox/htmlutil.h"
#include "toolbox/strings.h"
#include "toolbox/util.h"
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

// Answers two questions about a symbol: what its declared type is, and how its declaration reads
// as text. For the type, TluResolveDeclaredType tries the reference stored under the symbol's list
// entry and then the source lines, and both routes end in a name lookup made from the symbol's own
// position. TluToBottomBaseType repeats that step through typedefs. The signature functions take
// their text from stored relations or from source tokens. A DocHold keeps the document loaded for
// the length of a task, the resolvers change the caller's location on success alone, and file-wide
// counters bound their nesting.
constexpr int ilangC = 1, ilangCpp = 3, ilangJava = 7, ilangVb = 10, ilangJs = 13, ilangCs = 14, ilangObjC = 21;

int cNesting;       // declared-type resolutions in progress
int cAutoNesting;   // "{auto}" resolutions in progress
// Counts resolutions that got past the nesting limit and is not lowered again, so the difference
// of two readings is the work done between them.
int cResolutions;
PfnTluStep pfnStepHook;

// A counter raised for a scope when below its limit; every way out lowers it again.
struct NestCount {
    int* pc;
    bool fOk;
    // The test uses the value before the increment: with a limit of 3, counts 0, 1 and 2 are
    // admitted and a fourth nested scope is refused. A refused scope leaves the counter alone, so
    // the destructor must skip it too.
    NestCount(int* p, int cMax) : pc(p), fOk(*p < cMax) { if (fOk) ++*pc; }
    ~NestCount() { if (fOk) --*pc; }
    // A copy would lower the counter a second time for a single increment.
    NestCount(const NestCount&) = delete;
    NestCount& operator=(const NestCount&) = delete;
};

// Bytes from 0x80 up count as name characters, so a UTF-8 letter does not end a word. The cast is
// needed where char is signed, since no plain char would then reach 0x80.
bool FIsSymCh(char ch)
{
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_' || ch == '$' ||
           (unsigned char)ch >= 0x80;
}

bool FInterruptedIf(uint32_t grf) { return FCheckInterruptIf((grf & grfLookupInterruptible) != 0); }

bool FCFamilyCore(int ilang) { return ilang == ilangC || ilang == ilangCpp || ilang == ilangJava || ilang == ilangCs; }
bool FOperatorLang(int ilang) { return ilang == ilangC || ilang == ilangCpp || ilang == ilangCs || ilang == ilangObjC; }

bool FTypeOneOf(int tt, std::initializer_list<int> rgtt)
{
    for (int t : rgtt)
        if (t == tt)
            return true;
    return false;
}

// The location's document, loaded for one task and released with it. A result location that
// points into a document closed on release loses that pointer.
struct DocHold {
    // A private copy: the flags and document pointer that loading sets here do not reach the
    // caller's location.
    TagLoc loc;
    bool fOk;
    explicit DocHold(const TagLoc* ploc)
    {
        CopyTagLoc(&loc, ploc);
        // An opened flag left from an earlier load would make Release believe that this hold
        // opened the document, so the old flags go before loading.
        loc.grf = (loc.grf & ~(fLocOpenedDoc | fLocKeepDoc)) | fLocReadOnlyDoc;
        fOk = TagLocLoadDoc(&loc) != 0 && loc.doc;
    }
    // Does nothing after an explicit Release, which clears fOk. Early returns therefore need no
    // cleanup of their own.
    ~DocHold() { Release(nullptr); }
    void Release(TagLoc* plocResult)
    {
        if (!fOk)
            return;
        // The pointer and the opened flag are taken before the release, because the test below
        // needs them as they were while the document was held.
        Doc* pdoc = loc.doc;
        bool fOpened = (loc.grf & fLocOpenedDoc) != 0;
        TagLocReleaseDoc(&loc);
        fOk = false;
        // Pointers are dropped when this hold opened the document, the result points into it and
        // its path no longer finds an open document. If it is still open, the result keeps them.
        // The list pointer goes together with the document that owns it.
        if (plocResult && fOpened && plocResult->doc == pdoc && !PdocFromPath(loc.info.sad.szPath)) {
            plocResult->doc = nullptr;
            plocResult->tgl = nullptr;
        }
    }
    DocHold(const DocHold&) = delete;
    DocHold& operator=(const DocHold&) = delete;
};

// The entry a location names in its (open) document's list.
const Tgle* PtgleOfLoc(const TagLoc* ploc, uint32_t grf, Tgl** pptgl)
{
    Doc* pdoc = ploc->doc;
    if (!pdoc)
        return nullptr;
    // A document without a list gets one here. The list is tested again below, since an update
    // that reports success may still leave no entries to resolve against.
    if (!FTglChild(pdoc->tgl) && !FUpdateDocSymbols(pdoc, (grf & grfLookupInterruptible) != 0))
        return nullptr;
    Tgl* ptgl = nullptr;
    int i = -1;
    if (!FTglChild(pdoc->tgl) ||
        !FTglResolveSad(pdoc->tgl, &ploc->info.sad, false, (grf & grfLookupInterruptible) != 0, true, &ptgl, &i) ||
        !ptgl || i < 0 || i >= CTgle(ptgl))
        return nullptr;
    *pptgl = ptgl;
    return PtgleAt(ptgl, i);
}

void LastLevel(const TagLoc* ploc, char* szName) { GetSadLastLevel(&ploc->info.sad, szName); }

// Looks a type name up from where the location's symbol is written.
bool FLookupTypeName(const TagLoc* plocFrom, const char* szName, bool fTemplate, uint32_t grf, TagLoc* plocOut)
{
    char szDots[256];
    ColonsToDots(szName, szDots);
    if (!szDots[0])
        return false;
    TagRef ref;
    Doc* pdoc = plocFrom->doc;
    // The lookup starts at the name's line and column, so the scopes around the symbol decide
    // which of several equal names is meant. With a document the language is passed as -1; without
    // one the location's own language is passed.
    InitTagRefAllTypes(&ref, szDots, plocFrom->info.lnName, plocFrom->info.ichName, pdoc, 0,
                       pdoc ? -1 : plocFrom->info.ilang);
    if (!pdoc) {
        // With no open document, the path and project are what place the lookup.
        snprintf(ref.szPath, sizeof ref.szPath, "%s", plocFrom->info.sad.szPath);
        ref.projectId = plocFrom->info.sad.projectId;
    }
    TagRefSplitQualifier(&ref);
    if (fTemplate) {
        TtmSetSingle(&ref.ttmAccept, ttClassTemplate);
        TtmAdd(&ref.ttmAccept, ttClassTemplatePlaceholder);
    } else {
        ref.ttmAccept = ttmTypeName;
        TtmAdd(&ref.ttmAccept, 41);   // a template parameter ends the walk
    }
    ref.ttmPrefer = ref.ttmAccept;
    // A class placeholder stays acceptable but is not preferred, so a real definition wins where
    // both exist.
    TtmRemove(&ref.ttmPrefer, ttClassPlaceholder);
    // Of the caller's flags just the interruptible bit and 0x80 pass through; the others are fixed
    // for a quiet symbol lookup.
    uint32_t grfRef = grfLookupSymbols | grfLookupQuiet | grfLookupNoDeclAtRef | (grf & (grfLookupInterruptible | 0x80));
    return FTagRefLookupOne(&ref, grfRef, plocOut);
}

// A declared type name looked up: with fTemplates a name with "<" by the part before it as a
// template, then as a plain type. A template parameter names no type of its own.
bool FLookupDeclaredName(const TagLoc* plocFrom, const char* szTypeIn, bool fTemplates, uint32_t grf, TagLoc* plocOut)
{
    char szType[256];
    snprintf(szType, sizeof szType, "%s", szTypeIn);
    char* pchAngle = fTemplates ? strchr(szType, '<') : nullptr;
    // For "vector<Foo>" the copy becomes "vector", tried first as a template and then as a plain
    // type. szTypeIn keeps its arguments, which the template argument step below needs.
    if (pchAngle)
        *pchAngle = 0;
    bool fTemplate = pchAngle && FLookupTypeName(plocFrom, szType, true, grf, plocOut);
    bool fFound = fTemplate || (!FInterruptedIf(grf) && FLookupTypeName(plocFrom, szType, false, grf, plocOut));
    // A smart pointer stands for the class it points to.
    if (fTemplate && !FResolveTemplateArgClass(szTypeIn, plocFrom->info.lnName, plocFrom->info.ichName, plocFrom->doc,
                                               0, plocOut, grf))
        return false;
    // Type 41 is accepted by the lookup so that a template parameter hides an outer type of the
    // same name; it is turned into a failure here.
    return fFound && plocOut->info.tt != 41;
}

// A C# type as the framework names it: "int?" is System.Nullable of int, "int" System.Int32.
void CsFrameworkName(const char* szName, bool fNullable, char* szOut)
{
    char szAlias[256];
    const char* sz = szName;
    // With the mapping option off, the name is copied unchanged and the nullable mark has no
    // effect.
    if (CsTypeMappingOption && FGetCsharpTypeAlias(szName, szAlias, sizeof szAlias))
        sz = szAlias;
    if (fNullable && CsTypeMappingOption)
        snprintf(szOut, 256, "System.Nullable<%s>", sz);
    else
        snprintf(szOut, 256, "%s", sz);
}

// The name at ich (a whole word) in szLine, or -1.
bool FWordAt(const char* szLine, int ich, const char* szName)
{
    int cch = (int)strlen(szName);
    int cchLine = (int)strlen(szLine);
    if (ich < 0 || ich + cch > cchLine || strncmp(szLine + ich, szName, cch) != 0)
        return false;
    // "count" at column 2 of "recount" fails because a name character stands before it. At the end
    // of the line the character after the word is the terminating NUL, which counts as a boundary.
    return (ich == 0 || !FIsSymCh(szLine[ich - 1])) && !FIsSymCh(szLine[ich + cch]);
}

// Rejects a result that is no type name, and one whose last level equals the symbol's own. A
// variable "Foo" whose lookup gives a "Foo" thus has no result, which keeps a symbol from being
// taken as its own type.
bool FTypeResultOk(const TagLoc* plocSym, const TagLoc* plocType)
{
    int tt = plocType->info.tt;
    if (!FTtInTtm(ttmTypeName, tt))
        return false;
    char szA[256], szB[256];
    LastLevel(plocSym, szA);
    LastLevel(plocType, szB);
    return strcmp(szA, szB) != 0;
}

// Visual Basic and JavaScript: "name As Type".
bool FTypeAfterAs(const TagLoc* ploc, const char* szLine, int ich, TagLoc* plocOut, uint32_t grf)
{
    char szName[256];
    LastLevel(ploc, szName);
    // From the name in "x As New System.Text(" this steps over "x", "As" and "New" and collects
    // "System.Text", stopping at the bracket. The words match in either case, and the check after
    // "as" keeps a longer word such as "Assembly" from passing for it.
    const char* pch = szLine + ich + strlen(szName);
    while (*pch == ' ' || *pch == '\t')
        ++pch;
    if (_strnicmp(pch, "as", 2) != 0 || FIsSymCh(pch[2]))
        return false;
    pch += 2;
    while (*pch == ' ' || *pch == '\t')
        ++pch;
    if (_strnicmp(pch, "new", 3) == 0 && (pch[3] == ' ' || pch[3] == '\t')) {
        pch += 3;
        while (*pch == ' ' || *pch == '\t')
            ++pch;
    }
    char szType[256];
    int n = 0;
    while ((FIsSymCh(*pch) || *pch == '.') && n < 255)
        szType[n++] = *pch++;
    szType[n] = 0;
    if (!n)
        return false;
    TagLoc loc;
    return FLookupTypeName(ploc, szType, false, grf, &loc) && FTypeResultOk(ploc, &loc) && (CopyTagLoc(plocOut, &loc), true);
}

}  // namespace

// ---- Name helpers ----

void ColonsToDots(const char* szName, char* szOut)
{
    // szOut needs 256 bytes; longer names are cut at 255 characters. "A::B" becomes "A.B", while a
    // single colon is copied as it is.
    int n = 0;
    for (const char* p = szName; *p && n < 255;) {
        if (p[0] == ':' && p[1] == ':') {
            szOut[n++] = '.';
            p += 2;
        } else {
            szOut[n++] = *p++;
        }
    }
    szOut[n] = 0;
}

// Looks for the whole word at ich, then after it, then from the start of the line, so a column
// made stale by an edit still finds the name. Hits inside longer words are passed over. An ich
// outside the line leaves just the search from the start.
int IchFindName(const char* szLine, const char* szName, int ich)
{
    if (!szName[0])
        return -1;
    if (FWordAt(szLine, ich, szName))
        return ich;
    int cchLine = (int)strlen(szLine);
    for (int from : {ich, 0}) {
        if (from < 0 || from > cchLine)
            continue;
        for (const char* p = strstr(szLine + from, szName); p; p = strstr(p + 1, szName))
            if (FWordAt(szLine, (int)(p - szLine), szName))
                return (int)(p - szLine);
    }
    return -1;
}

// Reads a qualified name backwards from ich, skipping blanks first. In "std::vector<int> v" with
// ich 17, the end settles at 16, the angle group is crossed back to 11, "vector" starts at 5 and
// "::" leads on to "std" at 0, giving "std::vector<int>". Null, with szWord empty, means no name
// ends there or the angle brackets do not balance. szWord needs 256 bytes.
const char* PchPrevNameStart(int ilang, const char* szLine, int ich, char* szWord)
{
    szWord[0] = 0;
    int i = ich;
    while (i > 0 && (szLine[i - 1] == ' ' || szLine[i - 1] == '\t'))
        --i;
    int iEnd = i;
    for (;;) {
        // An angle-bracket group belongs to the name before it.
        if (i > 0 && szLine[i - 1] == '>') {
            int depth = 0;
            int j = i;
            while (j > 0) {
                char ch = szLine[--j];
                if (ch == '>')
                    ++depth;
                else if (ch == '<' && --depth == 0)
                    break;
            }
            if (depth != 0)
                return nullptr;
            i = j;
            while (i > 0 && (szLine[i - 1] == ' ' || szLine[i - 1] == '\t'))
                --i;
        }
        int iWordEnd = i;
        while (i > 0 && (ilang >= 0 ? FLangIdentChar(ilang, szLine[i - 1]) : FIsSymCh(szLine[i - 1])))
            --i;
        if (i == iWordEnd)
            return nullptr;
        if (i >= 2 && szLine[i - 1] == ':' && szLine[i - 2] == ':')
            i -= 2;
        else if (i >= 1 && szLine[i - 1] == '.')
            i -= 1;
        else
            break;
    }
    int cch = iEnd - i;
    // Only the copied text is shortened; the returned pointer still marks the true start of the
    // name.
    if (cch > 255)
        cch = 255;
    memcpy(szWord, szLine + i, cch);
    szWord[cch] = 0;
    return szLine + i;
}

// ---- Declared types ----

int CTluNesting() { return cNesting; }
int CTluAutoNesting() { return cAutoNesting; }
int CTluResolutions() { return cResolutions; }
void SetTluStepHook(PfnTluStep pfn) { pfnStepHook = pfn; }

namespace {

bool FOpenBracket(char ch) { return ch == '(' || ch == '[' || ch == '{'; }
bool FCloseBracket(char ch) { return ch == ')' || ch == ']' || ch == '}'; }

// "T a = {1, 2}, *b[3], c": the type of a later declarator is the first one's. From just past a
// "," (at ich) back to the start of the first declarator's name, past the declarators, bounds and
// initializers between; -1 when the line shows no first declarator.
int IchFirstDeclaratorName(int ilang, const char* szLine, int ich)
{
    int iStart = ich, iFirstComma = -1, depth = 0;
    // Depth grows at closing brackets because the walk runs leftwards. In "T a = {1, 2}, *b[3], c"
    // from column 20, the commas at 19 and 12 count and the one at 8 does not, as it lies inside
    // braces. iFirstComma is overwritten until it holds the leftmost, 12. An opening bracket at
    // depth 0 encloses the declaration and ends the walk.
    for (; iStart > 0; --iStart) {
        char ch = szLine[iStart - 1];
        if (FCloseBracket(ch)) {
            ++depth;
        } else if (FOpenBracket(ch)) {
            if (depth == 0)
                break;
            --depth;
        } else if (depth == 0 && ch == ';') {
            break;
        } else if (depth == 0 && ch == ',') {
            iFirstComma = iStart - 1;
        }
    }
    if (iFirstComma < 0)
        return -1;
    int iEnd = iFirstComma;
    depth = 0;
    // Cuts off the first declarator's initializer. In the same example the "=" at 4 becomes the
    // end, blanks bring it to 3, and the name "a" is found at 2.
    for (int i = iStart; i < iFirstComma; ++i) {
        if (FOpenBracket(szLine[i]))
            ++depth;
        else if (FCloseBracket(szLine[i]))
            --depth;
        else if (depth == 0 && szLine[i] == '=') {
            iEnd = i;
            break;
        }
    }
    // Takes one array bound off per round, so "m[2][3]" shrinks to "m" before the name is read.
    for (;;) {
        while (iEnd > iStart && (szLine[iEnd - 1] == ' ' || szLine[iEnd - 1] == '\t'))
            --iEnd;
        if (iEnd <= iStart || szLine[iEnd - 1] != ']')
            break;
        while (iEnd > iStart && szLine[iEnd - 1] != '[')
            --iEnd;
        --iEnd;
    }
    if (iEnd <= iStart)
        return -1;
    char szWord[256];
    const char* pch = PchPrevNameStart(ilang, szLine, iEnd, szWord);
    // A name that begins before iStart belongs to the text in front of this statement.
    if (!pch || pch - szLine < iStart || !FIsSymStartCh(szWord[0]))
        return -1;
    return (int)(pch - szLine);
}

}  // namespace

// Walks left from the symbol's name, over pointer marks, empty brackets and keywords, to the first
// other word, and looks that up: "Foo const *p" passes "*" and "const" and tries "Foo". With
// fFirst the line holds the name itself; otherwise it is an earlier line, read from its end.
// plocOut is written on success alone.
bool TluTypeFromDeclLine(bool fFirst, const TagLoc* ploc, TagLoc* plocOut, const char* szLineIn, int32_t ln,
                         uint32_t grf)
{
    char szName[256];
    LastLevel(ploc, szName);
    int ilang = ploc->doc ? IlangAtPos(ploc->doc, ln, 0) : ploc->info.ilang;
    // A whole line of the editor's, and room for its macros to grow.
    std::vector<char> rgchLine(2 * cbSlnText);
    char* szLine = rgchLine.data();
    const int cbLine = (int)rgchLine.size();
    snprintf(szLine, cbLine, "%s", szLineIn);
    int ich = fFirst ? ploc->info.ichName : (int)strlen(szLine);
    // The recorded column counts source characters, so after expansion the name has to be found
    // again. If it is gone, the line cannot tell the type.
    if (fFirst && ploc->doc && ploc->doc->stlTokenMacros) {
        std::vector<TokPos> rgpos(cbLine);   // the expansion moves positions along with the text
        for (int i = 0; i < cbLine; ++i)
            rgpos[i] = TokPos{ln, i, ploc->doc, 0};
        if (!FExpandLineMacros(ploc->doc->stlTokenMacros, szLine, cbLine - 1, rgpos.data()))
            return false;
        ich = IchFindName(szLine, szName, ich);
        if (ich < 0)
            return false;
    } else if (fFirst && !FWordAt(szLine, ich, szName)) {
        ich = IchFindName(szLine, szName, ich);
        if (ich < 0)
            return false;
    }
    if (fFirst && ploc->info.tt == ttTypedef && ich == 0) {
        // "typedef ... Name;" starting the line: the name before the final ";".
        int n = (int)strlen(szLine);
        while (n > 0 && (szLine[n - 1] == ' ' || szLine[n - 1] == '\t' || szLine[n - 1] == '\r'))
            --n;
        if (n == 0 || szLine[n - 1] != ';')
            return false;
        char szWord[256];
        const char* pch = PchPrevNameStart(ilang, szLine, n - 1, szWord);
        if (!pch)
            return false;
        ich = (int)(pch - szLine);
    }
    // In these two languages the type follows the name, so an earlier line has nothing to offer.
    if (ilang == ilangVb || ilang == ilangJs)
        return fFirst && FTypeAfterAs(ploc, szLine, ich, plocOut, grf);
    bool fNullable = false;
    int i = ich;
    for (;;) {
        while (i > 0 && (szLine[i - 1] == ' ' || szLine[i - 1] == '\t'))
            --i;
        if (i == 0)
            return false;
        char ch = szLine[i - 1];
        if (ch == '*' || ch == '&') {
            --i;
            continue;
        }
        if (ch == '?' && ilang == ilangCs) {
            fNullable = true;
            --i;
            continue;
        }
        if (ch == ']' && i >= 2 && szLine[i - 2] == '[') {   // C# and Java arrays: the element type
            i -= 2;
            continue;
        }
        // Jumps to the first declarator's name, and the loop then reads the shared type to its
        // left.
        if (ch == ',') {   // a later declarator of several
            i = IchFirstDeclaratorName(ilang, szLine, i);
            if (i < 0)
                return false;
            continue;
        }
        char szWord[256];
        const char* pch = PchPrevNameStart(ilang, szLine, i, szWord);
        if (!pch)
            return false;
        if (!FIsSymStartCh(szWord[0]) && szWord[0] != '~')
            return false;
        i = (int)(pch - szLine);
        char szType[256];
        bool fCsMapped = ilang == ilangCs && CsTypeMappingOption;
        char szAlias[256];
        // The alias test must come before the keyword test. "int" is a keyword of C#, yet with
        // mapping on it names System.Int32 and must be looked up instead of skipped.
        bool fAlias = fCsMapped && FGetCsharpTypeAlias(szWord, szAlias, sizeof szAlias);
        if (!fAlias && ilang >= 0 && FLangIsKeyword(ilang, szWord)) {
            // The "?" seen so far belonged to the word being skipped and must not pass to a name
            // further left.
            fNullable = false;
            continue;   // "const", "struct", "unsigned" and the like
        }
        if (ilang == ilangCs)
            CsFrameworkName(szWord, fNullable, szType);
        else
            snprintf(szType, sizeof szType, "%s", szWord);
        TagLoc loc;
        // The first word that is no keyword decides. If it is not a usable type, the line fails
        // and nothing further left is tried.
        if (!FLookupDeclaredName(ploc, szType, true, grf, &loc) || !FTypeResultOk(ploc, &loc))
            return false;
        CopyTagLoc(plocOut, &loc);
        return true;
    }
}

// Types a symbol by its initializer, whose text is stored two levels down: a custom tag under a
// type reference under the symbol's entry. A counter of its own limits chains in which one such
// initializer depends on another.
bool TluResolveAuto(TagLoc* ploc, uint32_t grf)
{
    NestCount nest(&cAutoNesting, cTluAutoNestMax);
    if (!nest.fOk)
        return false;
    DocHold hold(ploc);
    if (!hold.fOk)
        return false;
    Tgl* ptgl = nullptr;
    const Tgle* pe = PtgleOfLoc(&hold.loc, grf, &ptgl);
    if (!pe || !FTglChild(pe->child))
        return false;
    char szInit[256] = "";
    for (int i = 0; i < CTgle(pe->child) && !szInit[0]; ++i) {
        const Tgle* pc = PtgleAt(pe->child, i);
        if (pc->tt != ttTypeRef || !FTglChild(pc->child))
            continue;
        for (int j = 0; j < CTgle(pc->child) && !szInit[0]; ++j)
            if (PtgleAt(pc->child, j)->tt == ttCustomTag)
                TglEntryName(pc->child, j, szInit);
    }
    if (!szInit[0])
        return false;
    // The initializer as a member path: "a.b" read as the qualifier "a.b." whose container is the type.
    TagRef ref;
    InitTagRefAllTypes(&ref, "", hold.loc.info.lnName, hold.loc.info.ichName, hold.loc.doc, 0, -1);
    char szQual[260];
    snprintf(szQual, sizeof szQual, "%s.", szInit);
    TagRefSetQualifier(&ref, szQual);
    TagLoc loc;
    ClearTagLoc(&loc);
    // Success without a container level still names no type, so it takes the fallback as well.
    if (!FTagRefResolveQualifier(&ref, grf | grfLookupSymbols | grfLookupQuiet) || ref.container.sad.cLevels == 0) {
        // "new T(...)" read without its blanks: the type after "new".
        if (FInterruptedIf(grf) || strncmp(szInit, "new", 3) != 0 || !szInit[3] ||
            !FLookupTypeName(&hold.loc, szInit + 3, false, grf, &loc))
            return false;
        // The release must see the result before it is copied out, so that pointers into a
        // document closed here are cleared first. The destructor passes no result and would leave
        // them dangling.
        hold.Release(&loc);
        CopyTagLoc(ploc, &loc);
        return true;
    }
    SetTagLocSadInfo(&loc, &ref.container);
    // The container is known by its path; the document pointer is set just when that file is open,
    // and kind records which of the two cases holds.
    loc.doc = PdocFromPath(loc.info.sad.szPath);
    loc.kind = loc.doc ? kindLocFromList : kindLocFromRecords;
    hold.Release(&loc);
    CopyTagLoc(ploc, &loc);
    return true;
}

// Uses the first type reference stored under the symbol's entry, which may be an inline type,
// "{auto}" or a plain type name. Without one it fails, and TluResolveDeclaredType goes on to the
// source lines.
bool TluTypeFromTypeRef(TagLoc* ploc, uint32_t grf)
{
    DocHold hold(ploc);
    if (!hold.fOk)
        return false;
    Tgl* ptgl = nullptr;
    const Tgle* pe = PtgleOfLoc(&hold.loc, grf, &ptgl);
    if (!pe || !FTglChild(pe->child))
        return false;
    int iRef = -1;
    for (int i = 0; i < CTgle(pe->child) && iRef < 0; ++i)
        if (PtgleAt(pe->child, i)->tt == ttTypeRef || PtgleAt(pe->child, i)->tt == ttInlineTypeRef)
            iRef = i;
    if (iRef < 0)
        return false;
    char szType[256];
    TglEntryName(pe->child, iRef, szType);
    bool fInline = PtgleAt(pe->child, iRef)->tt == ttInlineTypeRef;
    if (fInline) {
        // The type written inside the declaration stands beside it in the same list; an
        // anonymous one has a made-up name no lookup takes.
        unsigned char st[256];
        int i = -1;
        // ptgl is the list that holds the declaration itself, so this finds a sibling entry. If
        // there is none, the name goes through the ordinary lookup below.
        if (FTglFindTyped(ptgl, StCutFromSz(szType, st), 255, &ttmClassOrEnum, false, &i)) {
            TagLoc loc;
            TagLocFromTgle(&loc, ptgl, i);
            hold.Release(&loc);
            CopyTagLoc(ploc, &loc);
            return true;
        }
    }
    if (!fInline && strcmp(szType, "{auto}") == 0) {
        // ploc is still unchanged here, and TluResolveAuto takes a hold of its own from it.
        hold.Release(nullptr);
        return TluResolveAuto(ploc, grf);
    }
    int ilang = hold.loc.info.ilang;
    char szLook[256];
    bool fNullable = false;
    int n = (int)strlen(szType);
    // "Foo *&" is reduced to "Foo". A "?" among the marks is remembered, because the C# name is
    // built from it further down.
    while (n > 0 && (szType[n - 1] == '*' || szType[n - 1] == '&' || szType[n - 1] == ' ' || szType[n - 1] == '?')) {
        fNullable = fNullable || szType[n - 1] == '?';
        szType[--n] = 0;
    }
    // "const S", "struct S": the words of the language go.
    char* pchType = szType;
    // Drops leading words while they are keywords: "const struct S" leaves "S". The last word is
    // not tested, so "unsigned int" leaves "int". In "map<int, Foo>" the first piece is
    // "map<int,", no keyword, so the arguments stay whole.
    for (char* pchSpace; (pchSpace = strchr(pchType, ' ')) != nullptr;) {
        std::string word(pchType, pchSpace - pchType);
        if (!FLangIsKeyword(ilang, word.c_str()))
            break;
        pchType = pchSpace + 1;
    }
    // Source and target overlap in one buffer, which rules out memcpy. The extra byte moves the
    // terminator along.
    memmove(szType, pchType, strlen(pchType) + 1);
    if (ilang == ilangCs)
        CsFrameworkName(szType, fNullable, szLook);
    else
        snprintf(szLook, sizeof szLook, "%s", szType);
    TagLoc loc;
    if (!FLookupDeclaredName(&hold.loc, szLook, FCFamilyCore(ilang), grf, &loc))
        return false;
    hold.Release(&loc);
    CopyTagLoc(ploc, &loc);
    return true;
}

// Makes one step from a symbol to its declared type, which may itself be a typedef. Stored
// references come first, then the source. On failure ploc is unchanged, so callers may go on using
// it.
bool TluResolveDeclaredType(TagLoc* ploc, uint32_t grf)
{
    NestCount nest(&cNesting, cTluNestMax);
    if (!nest.fOk)
        return false;
    ++cResolutions;
    if (ploc->grf & fLocInterruptible)
        grf |= grfLookupInterruptible;
    // Runs after the counter is raised, so the outermost resolution reports depth 1, and before
    // ploc can change.
    if (pfnStepHook)
        pfnStepHook(ploc, cNesting);
    const int tt = ploc->info.tt;
    // Just these four kinds try the stored reference. Functions, prototypes and parameters go
    // straight to the source lines.
    if (FTypeOneOf(tt, {ttTypedef, ttVariable, ttDataMember, ttExternVariable})) {
        TagLoc loc;
        CopyTagLoc(&loc, ploc);
        if (TluTypeFromTypeRef(&loc, grf)) {
            CopyTagLoc(ploc, &loc);
            return true;
        }
        // After an interrupt the failure says nothing about the reference, so the search stops
        // instead of reading lines.
        if (FInterruptedIf(grf))
            return false;
    }
    if (!FTypeOneOf(tt, {ttFunction, ttTypedef, ttVariable, ttMemberFunction, ttPrototype, ttDataMember,
                         ttParameter, ttMemberPrototype, 44, 46, ttExternVariable}))
        return false;
    DocHold hold(ploc);
    if (!hold.fOk)
        return false;
    Doc* pdoc = hold.loc.doc;
    int32_t lnSym = hold.loc.info.lnName;
    // Goes upwards because the type may stand on a line above the name, as in "static Foo"
    // followed by "bar()". The limit includes the symbol's own line.
    for (int32_t ln = lnSym; ln >= 0 && ln > lnSym - clnDeclBackMax; --ln) {
        if (FInterruptedIf(grf))
            return false;
        // The whole line: a declaration may stand far to the right.
        Sln sln;
        DocFetchLine(pdoc, ln, &sln);
        const char* szLine = sln.rgch;
        const char* pch = szLine;
        while (*pch == ' ' || *pch == '\t')
            ++pch;
        if (*pch == '#')
            break;
        if (ln != lnSym) {
            int n = (int)strlen(szLine);
            while (n > 0 && (szLine[n - 1] == ' ' || szLine[n - 1] == '\t' || szLine[n - 1] == '\r'))
                --n;
            if ((n >= 1 && szLine[n - 1] == ';') || (n >= 2 && szLine[n - 2] == '*' && szLine[n - 1] == '/'))
                break;
        }
        TagLoc loc;
        if (TluTypeFromDeclLine(ln == lnSym, &hold.loc, &loc, szLine, ln, grf)) {
            hold.Release(&loc);
            CopyTagLoc(ploc, &loc);
            return true;
        }
    }
    return false;
}

// Answers by running a full resolution on a copy, so it costs as much as asking for the type and
// leaves ploc alone.
bool FTluIsTypedSymbol(const TagLoc* ploc, uint32_t grf)
{
    if (!FTtInTtm(ttmHasTypeText, ploc->info.tt) && ploc->info.tt != 45)
        return false;
    TagLoc loc;
    CopyTagLoc(&loc, ploc);
    return TluResolveDeclaredType(&loc, grf);
}

// Takes a single step: a variable declared with a typedef yields that typedef. TluToBottomBaseType
// is the one that goes on to the class behind it.
bool FTagLocDeclaredType(TagLoc* ploc, bool /*fPointer*/, uint32_t grfLookup)
{
    TagLoc loc;
    CopyTagLoc(&loc, ploc);
    if (!TluResolveDeclaredType(&loc, grfLookup))
        return false;
    CopyTagLoc(ploc, &loc);
    return true;
}

namespace {

// The same typedef: the same name written at the same place of the same file.
bool FSameTypedef(const SadInfo& a, const SadInfo& b)
{
    // The symbol's name is compared exactly, the path without regard to case.
    return a.lnName == b.lnName && a.ichName == b.ichName && strcmp(a.sad.szName, b.sad.szName) == 0 &&
           FEqualSzNoCase(a.sad.szPath, b.sad.szPath);
}

}  // namespace

// Follows declared types until one is not a typedef. Class-like symbols succeed at once and
// unchanged. Interrupts, unresolvable typedefs and rings fail with ploc untouched.
bool TluToBottomBaseType(TagLoc* ploc, bool /*fPointer*/, uint32_t grfLookup)
{
    const int tt = ploc->info.tt;
    if (!FTypeOneOf(tt, {ttTypedef, ttVariable, ttDataMember, ttParameter, 41, 44, 45, ttExternVariable, ttFunction,
                         ttMemberFunction, ttPrototype, ttMemberPrototype}) &&
        !FTtInTtm(ttmClassLike, tt))
        return false;
    if (FTtInTtm(ttmClassLike, tt))
        return true;   // a class is its own base type
    TagLoc loc;
    CopyTagLoc(&loc, ploc);
    if (!TluResolveDeclaredType(&loc, grfLookup))
        return false;
    if (loc.info.tt != ttTypedef) {
        CopyTagLoc(ploc, &loc);
        return true;
    }
    // The first typedef is kept as the answer for two cases: the chain ends in a placeholder, or
    // the steps run out. With "typedef struct S T;" and S declared without a body, a variable of
    // type T gives T.
    TagLoc locFirst;
    CopyTagLoc(&locFirst, &loc);
    // Typedefs that name each other in a ring have no base type: one met again ends the walk.
    std::vector<SadInfo> seen(1, loc.info);
    for (int step = 0; step < cTluTypedefSteps; ++step) {
        // A typedef that resolves to nothing fails the whole walk; locFirst is not used for it.
        if (!TluResolveDeclaredType(&loc, grfLookup))
            return false;
        if (loc.info.tt == ttTypedef) {
            for (const SadInfo& info : seen)
                if (FSameTypedef(info, loc.info))
                    return false;
            seen.push_back(loc.info);
            continue;
        }
        // A definition is the base type, written on one line or several; a placeholder (a type
        // declared without its body) leaves the first step's.
        CopyTagLoc(ploc, FTtInTtm(ttmPlaceholder, loc.info.tt) ? &locFirst : &loc);
        return true;
    }
    CopyTagLoc(ploc, &locFirst);
    return true;
}

// ---- Declaration texts ----

namespace {

// Appends to a caller's buffer of cbMax bytes, keeping it NUL-terminated after each append. Once
// something did not fit, fFull is set and later appends are ignored, so text cannot resume after a
// gap.
struct SigText {
    char* sz;
    int cbMax;
    bool fMarkup = false;   // the text is markup: a tag or entity is never cut
    int cch = 0;
    bool fFull = false;
    void Add(const char* pch, int n)
    {
        if (fFull)
            return;
        // One byte is kept for the terminator. With cbMax 8 and 5 bytes used, an append of 4
        // exceeds 7, so at most 2 are taken, fewer if that would split a UTF-8 character.
        if (cch + n > cbMax - 1) {
            n = CchUtf8Fit(pch, n, cbMax - 1 - cch);
            fFull = true;
        }
        memcpy(sz + cch, pch, n);
        cch += n;
        sz[cch] = 0;
        if (fFull && fMarkup)
            DropCutMarkup();
    }
    void Add(const char* psz) { Add(psz, (int)strlen(psz)); }
    // In escaped text every "<" and "&" opens a tag or an entity: one the end cut goes whole.
    void DropCutMarkup()
    {
        // Scans back from the end for either half of the pair. Meeting the closing one first means
        // nothing was cut; meeting the opening one first cuts the text there, so "a &am" becomes
        // "a ". This relies on literal "<" and "&" having been escaped beforehand.
        for (const char* szPair : {"<>", "&;"}) {
            for (int i = cch - 1; i >= 0 && sz[i] != szPair[1]; --i) {
                if (sz[i] == szPair[0]) {
                    cch = i;
                    sz[cch] = 0;
                    break;
                }
            }
        }
    }
};

void AddEscaped(SigText* pout, const char* pch, int n, bool fBold)
{
    if (!fBold) {
        pout->Add(pch, n);
        return;
    }
    int iRun = 0;
    // Text between entities is added in runs and not byte by byte, so the fitting in Add sees
    // whole UTF-8 characters.
    for (int i = 0; i < n; ++i) {
        if (const char* szEntity = SzMarkupEntity(pch[i])) {
            pout->Add(pch + iRun, i - iRun);
            pout->Add(szEntity);
            iRun = i + 1;
        }
    }
    pout->Add(pch + iRun, n - iRun);
}

std::string SEscaped(const char* psz, bool fBold)
{
    std::string s;
    for (; *psz; ++psz) {
        const char* szEntity = fBold ? SzMarkupEntity(*psz) : nullptr;
        if (szEntity)
            s += szEntity;
        else
            s += *psz;
    }
    return s;
}

// Tokens are length-prefixed: st[0] is the length and the text starts at st[1]. A tight token
// takes no blank on either side, which joins "f ( a , b )" into "f(a,b)".
bool FTightToken(const unsigned char* st)
{
    return (st[0] == 1 && (st[1] == '(' || st[1] == ')' || st[1] == ',' || st[1] == '.')) ||
           (st[0] == 2 && st[1] == ':' && st[2] == ':');
}

bool FBoldToken(const unsigned char* st)
{
    return st[0] == 1 && (st[1] == '(' || st[1] == ')' || st[1] == ',' || st[1] == '.');
}

// Gives what stands before the last separator, with dots between levels. A name of one level has
// no container and yields an empty string.
void ContainerOf(const TagLoc* ploc, char* szOut)
{
    char sz[256];
    snprintf(sz, sizeof sz, "%s", ploc->info.sad.szName);
    const char* pchSep = PchLastNameSep(sz);
    int n = (int)(pchSep - sz);
    if (!*pchSep || n <= 0) {
        szOut[0] = 0;
        return;
    }
    memcpy(szOut, sz, n);
    szOut[n] = 0;
    SymSepToDots(szOut);
}

}  // namespace

// Builds the text from the list alone: type, container, name and parameters. False, with sz empty,
// means the entry was not found, and FGetSymbolSignature then reads tokens instead. Text cut to
// fit still counts as success. cbMax must be at least 1.
bool FSignatureFromRelations(const TagLoc* ploc, char* sz, int cbMax, bool fContainer, bool fBold)
{
    sz[0] = 0;
    DocHold hold(ploc);
    if (!hold.fOk)
        return false;
    Tgl* ptgl = nullptr;
    const Tgle* pe = PtgleOfLoc(&hold.loc, 0, &ptgl);
    if (!pe)
        return false;
    const int ilang = hold.loc.info.ilang;
    const bool fSpaceName = FAutoCompleteSpaceAfterFunction(), fSpaceParams = FAutoCompleteSpaceBetweenParams();
    std::string ret, params;
    const Tgl* pchild = FTglChild(pe->child) ? pe->child : nullptr;
    // The relations in source order: the list is kept in name order.
    std::vector<int> order;
    for (int i = 0; i < CTgle(pchild); ++i)
        if (PtgleAt(pchild, i)->tt == ttParameter || PtgleAt(pchild, i)->tt == ttTypeRef)
            order.push_back(i);
    // Sorts indexes and not entries, since the list itself has to stay in name order for its
    // lookups.
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        const Tgle* pa = PtgleAt(pchild, a);
        const Tgle* pb = PtgleAt(pchild, b);
        return pa->lnName != pb->lnName ? pa->lnName < pb->lnName : pa->ichName < pb->ichName;
    });
    auto esc = [&](const char* psz) { return SEscaped(psz, fBold); };
    bool fFirst = true;
    for (int i : order) {
        const Tgle* pr = PtgleAt(pchild, i);
        char szName[256];
        TglEntryName(pchild, i, szName);
        // A type reference directly under the function is its return type; a parameter's type
        // hangs one level lower, under the parameter. It is shown just when the container is
        // wanted.
        if (pr->tt == ttTypeRef) {
            if (fContainer)
                ret = esc(szName) + " ";
            continue;
        }
        if (!fFirst)
            params += fBold ? (fSpaceParams ? "<b>,</b> " : "<b>,</b>") : (fSpaceParams ? ", " : ",");
        fFirst = false;
        if (FTglChild(pr->child))
            for (int j = 0; j < CTgle(pr->child); ++j)
                if (PtgleAt(pr->child, j)->tt == ttTypeRef) {
                    char szType[256];
                    TglEntryName(pr->child, j, szType);
                    params += esc(szType) + " ";
                    break;
                }
        params += esc(szName);
    }
    std::string text = ret;
    char szContainer[256];
    ContainerOf(&hold.loc, szContainer);
    if (fContainer && szContainer[0])
        text += esc(szContainer) + (ilang == ilangC || ilang == ilangCpp ? "::" : ".");
    char szName[256];
    LastLevel(&hold.loc, szName);
    text += fBold ? "<b>" + esc(szName) + "</b>" : esc(szName);
    text += fBold ? (fSpaceName ? " <b>(</b>" : "<b>(</b>") : (fSpaceName ? " (" : "(");
    text += params;
    text += fBold ? "<b>)</b>" : ")";
    // The bold form is markup, so the same flag makes the buffer drop a tag or entity cut at the
    // end.
    SigText out{sz, cbMax, fBold};
    out.Add(text.c_str(), (int)text.size());
    return true;
}

// With fWhole the text runs from the declaration's start and names the container; without it, it
// begins at the symbol's name. A symbol with neither document nor path gives true and an empty
// string. After false, sz may hold partial text.
bool FGetSymbolSignature(const TagLoc* ploc, char* sz, int cbMax, bool fWhole, bool fBold)
{
    if (cbMax <= 0)
        return false;
    sz[0] = 0;
    char szName[256];
    LastLevel(ploc, szName);
    if (!ploc->doc && !ploc->info.sad.szPath[0])
        return true;   // nowhere to read it from
    const int ilang = ploc->info.ilang;
    SigText out{sz, cbMax, fBold};
    if (FOperatorLang(ilang) && strncmp(szName, "operator", 8) == 0) {
        AddEscaped(&out, szName, (int)strlen(szName), fBold);
        return true;
    }
    // Other languages use the stored relations first and fall back to tokens when the entry cannot
    // be found.
    if (!FCFamilyCore(ilang)) {
        if (FSignatureFromRelations(ploc, sz, cbMax, fWhole, fBold))
            return true;
        if (FCheckInterruptIf((ploc->grf & fLocInterruptible) != 0))
            return false;
    }
    DocHold hold(ploc);
    if (!hold.fOk)
        return false;
    TOK* ptok = PtokInit(nullptr, nullptr);
    if (!ptok)
        return false;
    ptok->SetLanguage(hold.loc.info.ilang);
    ptok->SetLimitCheck(true);
    // Bounds the reading when a declaration never reaches its closing bracket or semicolon.
    ptok->SetLineBudget(clnSignatureMax);
    ptok->SetDocPos(hold.loc.doc, hold.loc.info.lnFirst, hold.loc.info.ichFirst);
    const bool fMacro = hold.loc.info.tt == ttMacro;
    const bool fSpaceName = FAutoCompleteSpaceAfterFunction(), fSpaceParams = FAutoCompleteSpaceBetweenParams();
    char szContainer[256] = "";
    if (fWhole && FTagLocInClass(&hold.loc))
        GetTagLocContextName(&hold.loc, szContainer);
    // fAfterDefine starts true for anything but a macro, so the skipping up to "define" applies to
    // macros alone.
    bool fStarted = false, fAfterDefine = !fMacro, fNameDone = false, fEnded = false;
    bool fPrevTight = true, fPrevQualifier = false;
    int cchWordStart = 0, cchQualStart = -1;   // where the last token and a "A::" qualifier began
    int depth = 0;
    int32_t lnMacro = -1;
    unsigned char st[258];
    while (!out.fFull) {
        if (!ptok->FNextToken(st))
            break;
        const char* pch = (const char*)st + 1;
        const int n = st[0];
        if (!fAfterDefine) {
            fAfterDefine = n == 6 && memcmp(pch, "define", 6) == 0;
            lnMacro = ptok->posLast.ln;
            continue;
        }
        if (fMacro && ptok->posLast.ln != lnMacro) {
            fEnded = true;   // the directive's line is the whole definition
            break;
        }
        // Once the name has been written, an equal token, such as a parameter named like the
        // function, is treated as ordinary text.
        const bool fIsName = !fNameDone && n == (int)strlen(szName) && memcmp(pch, szName, n) == 0;
        if (!fStarted) {
            if (!fWhole && !fIsName)
                continue;
            fStarted = true;
        }
        // These end the declaration outside parentheses only; a brace inside a parameter list is
        // part of the text.
        if (depth == 0 && n == 1 && (pch[0] == ';' || pch[0] == '{' || pch[0] == '}')) {
            fEnded = true;
            break;
        }
        const bool fTight = FTightToken(st);
        const bool fColons = n == 2 && pch[0] == ':' && pch[1] == ':';
        // Remembers where a qualifier began in the output. For "int A::f(int x)" the word "A"
        // started at 3, so "::" sets 3. At "f" the output is cut back to "int", and the container
        // is written again in front of the name. In "A::B::f" the first start is kept through both
        // levels.
        if (fColons && cchQualStart < 0)
            cchQualStart = cchWordStart;
        else if (!fColons && !(fPrevQualifier && FIsSymCh(pch[0])))
            cchQualStart = -1;
        cchWordStart = out.cch;
        if (fIsName && fWhole && cchQualStart >= 0) {
            // "A::f" written out of its class: the qualifier goes, the container comes back below.
            out.cch = cchQualStart;
            sz[out.cch] = 0;
            fPrevQualifier = false;
            fPrevTight = out.cch == 0;
        }
        if (out.cch > 0 && !fTight && !fPrevTight)
            out.Add(" ");
        if (fIsName) {
            fNameDone = true;
            if (fBold)
                out.Add("<b>");
            // Skipped when a qualifier still stands directly before the name, as it would be
            // written twice.
            if (szContainer[0] && !fPrevQualifier) {
                AddEscaped(&out, szContainer, (int)strlen(szContainer), fBold);
                out.Add(ilang == ilangC || ilang == ilangCpp ? "::" : ".");
            }
            AddEscaped(&out, pch, n, fBold);
            if (fBold)
                out.Add("</b>");
            if (fSpaceName)
                out.Add(" ");
            // When a blank was just added, the next token must not bring another. Without one, "("
            // is tight and joins by itself.
            fPrevTight = fSpaceName;
            fPrevQualifier = false;
            continue;
        }
        if (fBold && FBoldToken(st)) {
            out.Add("<b>");
            AddEscaped(&out, pch, n, true);
            out.Add("</b>");
        } else {
            AddEscaped(&out, pch, n, fBold);
        }
        if (fSpaceParams && n == 1 && pch[0] == ',')
            out.Add(" ");
        fPrevTight = fTight || (fSpaceParams && n == 1 && pch[0] == ',');
        fPrevQualifier = (n == 2 && pch[0] == ':' && pch[1] == ':') || (n == 1 && pch[0] == '.');
        // The text ends when the brackets are balanced again after the name. In "f(int (*g)(int))"
        // the inner pairs return to depth 1, and just the last ")" reaches 0. Brackets before the
        // name do not end it.
        if (n == 1 && pch[0] == '(')
            ++depth;
        else if (n == 1 && pch[0] == ')' && --depth <= 0 && fNameDone) {
            fEnded = true;
            break;
        }
    }
    delete ptok;
    // Removes the blank written after the name when no parameter list followed it.
    while (out.cch > 0 && (sz[out.cch - 1] == ' ' || sz[out.cch - 1] == '\t'))
        sz[--out.cch] = 0;
    // A text cut by the buffer counts as complete. Running out of tokens or lines before an end
    // was found does not.
    return fEnded || out.fFull;
}

// The 256-byte buffer limits the text to 255 bytes, which the length byte can hold. The terminator
// is copied too, so st needs 257 bytes.
bool FGetSymbolSignatureSt(const TagLoc* ploc, unsigned char* st, bool fWhole, bool fBold)
{
    char sz[256];
    bool f = FGetSymbolSignature(ploc, sz, sizeof sz, fWhole, fBold);
    int cch = (int)strlen(sz);
    st[0] = (unsigned char)cch;
    memcpy(st + 1, sz, cch + 1);
    return f;
}

// Unlike the call it wraps, an empty text is a failure here, which covers a symbol that has no
// place to be read from.
bool FFunctionDeclText(const TagLoc* ploc, unsigned char* st, bool fDecorate, bool fBold)
{
    st[0] = 0;
    st[1] = 0;
    return FGetSymbolSignatureSt(ploc, st, fDecorate, fBold) && st[0] > 0;
}

// Gives the one token that follows the constant's name: "#define N 10" is read as "#", "define",
// "N" and "10", and "10" is returned. Symbols other than constants fail with sz emptied.
bool FGetMacroValue(const TagLoc* ploc, char* sz, int cb)
{
    if (cb > 0)
        sz[0] = 0;
    if (ploc->info.tt != ttConstant || cb <= 0)
        return false;
    DocHold hold(ploc);
    if (!hold.fOk)
        return false;
    char szName[256];
    LastLevel(&hold.loc, szName);
    bool fOk = false;
    if (TOK* ptok = PtokInit(nullptr, nullptr)) {
        ptok->SetLanguage(hold.loc.info.ilang);
        ptok->SetDocPos(hold.loc.doc, hold.loc.info.lnFirst, hold.loc.info.ichFirst);
        unsigned char st[258];
        bool fGot = ptok->FNextToken(st);
        // The parsers start a "#define" constant's extent at the directive: its words go first.
        if (fGot && st[0] == 1 && st[1] == '#')
            fGot = ptok->FNextToken(st);
        if (fGot && st[0] == 6 && memcmp(st + 1, "define", 6) == 0)
            fGot = ptok->FNextToken(st);
        if (fGot) {
            fOk = true;
            if (st[0] == strlen(szName) && memcmp(st + 1, szName, st[0]) == 0) {
                fOk = ptok->FNextToken(st);
                if (fOk) {
                    // With cb 4 and a token of 10 bytes, 3 are taken. If the first byte left out
                    // is a UTF-8 continuation byte, the cut lies inside a character, and the end
                    // moves back to where that character starts.
                    int cch = st[0] < cb ? st[0] : cb - 1;
                    while (cch > 0 && cch < st[0] && (st[1 + cch] & 0xC0) == 0x80)
                        --cch;   // a cut character goes whole
                    memcpy(sz, st + 1, cch);
                    sz[cch] = 0;
                }
            }
        }
        delete ptok;
    }
    return fOk;
}
