// tagsel.cpp: symbol references from a selection, a document position or a bare name.
#include "symbols/tagsel.h"
#include <cctype>
#include "symbols/tag.h"
#include "display/swmdi.h"
#include "display/swsel.h"
#include "doc/doc.h"
#include "doc/docfetch.h"
#include "doc/doclang.h"
#include "doc/mrklink.h"
#include "doc/sel.h"
#include "lang/langbase.h"
#include "lang/parse.h"
#include "lang/tokline.h"
#include "symbols/lookup.h"
#include "symbols/srl.h"
#include "symbols/tagctx.h"
#include "symbols/taglocal.h"
#include "symbols/tll.h"
#include "toolbox/erc.h"
#include "toolbox/heap.h"
#include "toolbox/strings.h"
#include "toolbox/util.h"
#include <windows.h>
#include <cstdio>
#include <cstring>

namespace {

// Turns the text at a caret into a TagRef: the name, the kind and symbol types its surroundings
// allow, and the qualifier written before it; for a window it then looks that reference up. A
// selection is first reduced to a word extent, and TagRefFromPos reads that extent, settling the
// language before the tests that depend on it. The qualifier comes from a walk backwards over the
// same line, and setting a new one clears the container resolved for the old. The type masks are
// shared by all references and must be built before a reference is classified.
constexpr int ilangC = 1, ilangX86 = 2, ilangCpp = 3, ilangSearchResults = 5, ilangJava = 7, ilangIdl = 12,
              ilangCs = 14, ilangPhp = 20, ilangObjC = 21;
constexpr int cchKeywordMax = 31;   // longer words are never keywords of a qualifier walk

Ttm ttmObject, ttmArrowAccept, ttmDotAccept;
bool fMasksBuilt;

// ttmObject is filled first because the other two masks start as copies of it. Building more than
// once changes nothing in it, since adding a type that is already there has no effect.
void BuildMasks()
{
    if (fMasksBuilt)
        return;
    for (int tt : {2, 3, 4, 5, 7, 10, 17, 18, 21, 26, 27, 29, 32, 39, 41, 53})
        TtmAdd(&ttmObject, tt);
    ttmArrowAccept = ttmObject;
    TtmUnion(&ttmArrowAccept, &ttmFunctionLike);
    for (int tt : {6, 13, 36, 5, 32, 41})
        TtmAdd(&ttmArrowAccept, tt);
    ttmDotAccept = ttmObject;
    for (int tt : {6, 12, 13, 36, 5, 53, 32, 41, 44, 45, 46})
        TtmAdd(&ttmDotAccept, tt);
    // The function-like set comes from start-up; a mask built before it is built again.
    fMasksBuilt = !FTtmEmpty(ttmFunctionLike);
}

bool FCLike(int lang) { return lang == ilangC || lang == ilangCpp || lang == ilangCs || lang == ilangObjC; }
bool FCOrCpp(int lang) { return lang == ilangC || lang == ilangCpp; }
bool FTemplateLang(int lang) { return lang == ilangC || lang == ilangCpp || lang == ilangJava || lang == ilangCs; }

bool FBlank(char ch) { return ch == ' ' || ch == '\t'; }
bool FAlnum(char ch)
{
    // Setting bit 0x20 folds capitals onto small letters, 'A' (0x41) to 'a' (0x61), so one range
    // test serves both without depending on the locale.
    auto b = (unsigned char)ch;
    return (b >= '0' && b <= '9') || ((b | 0x20) >= 'a' && (b | 0x20) <= 'z');
}
bool FDigit(char ch) { return ch >= '0' && ch <= '9'; }
// Identifier characters of a qualifier walk: what any of the languages lets a name hold.
bool FIdentCh(int lang, char ch)
{
    // Bytes from 0x80 up count as name characters, so a backward step over a name does not stop
    // inside a UTF-8 character. A negative language has no character table and is not asked.
    return FAlnum(ch) || ch == '_' || ch == '$' || (unsigned char)ch >= 0x80 || (lang >= 0 && FLangIdentChar(lang, ch));
}
// An operator character: printable ASCII that is neither blank nor part of a name.
bool FOpCh(char ch)
{
    auto b = (unsigned char)ch;
    return b > ' ' && b < 0x80 && !FAlnum(ch) && ch != '_' && ch != '$';
}

bool FKeyword(int lang, const char* sz) { return lang >= 0 && sz[0] && FLangIsKeyword(lang, sz); }

int IchSkipBlanksBack(const char* sz, int i)
{
    while (i > 0 && FBlank(sz[i - 1]))
        --i;
    return i;
}

int IchSkipBlanks(const char* sz, int i)
{
    // The terminating null is not a blank, so the scan stops at the end of the text by itself.
    while (FBlank(sz[i]))
        ++i;
    return i;
}

// The index of the bracket that opens the group closed at sz[iClose], or -1.
int IchMatchBack(const char* sz, int iClose, char chOpen, char chClose)
{
    int depth = 0;
    // The scan starts on the closing bracket itself, which brings depth to 1. In "f(a(b))" with
    // iClose 6, depth goes 1, 2 at column 5, 1 at column 3 and 0 at column 1, the result. Brackets
    // of other kinds are not counted.
    for (int i = iClose; i >= 0; --i) {
        if (sz[i] == chClose)
            ++depth;
        else if (sz[i] == chOpen && --depth == 0)
            return i;
    }
    return -1;
}

int IchIdentStartBack(int lang, const char* sz, int i)
{
    while (i > 0 && FIdentCh(lang, sz[i - 1]))
        --i;
    return i;
}

// The text of [ichFirst, ichLim) as a qualifier: no blanks; a bracketed group after a non-empty
// prefix becomes ".", a [] group followed by "." becomes "->", a group followed by "->" goes;
// template arguments go.
void NormaliseQualifier(const char* sz, int ichFirst, int ichLim, char* szOut)
{
    // Examples: "p->q[2]." becomes "p->q->", since an indexed element is read like a pointer's
    // target; "f(x)->" becomes "f->"; "v<int>::" becomes "v::". szOut needs room for cchSadNameMax
    // bytes and the terminator.
    int cch = 0;
    auto put = [&](const char* pch, int n) {
        for (int k = 0; k < n && cch < cchSadNameMax; ++k)
            szOut[cch++] = pch[k];
    };
    for (int i = ichFirst; i < ichLim;) {
        char ch = sz[i];
        if (FBlank(ch)) {
            ++i;
            continue;
        }
        if (ch == '(' || ch == '[' || ch == '<') {
            char chClose = ch == '(' ? ')' : ch == '[' ? ']' : '>';
            int depth = 0, j = i;
            for (; j < ichLim; ++j) {
                if (sz[j] == ch)
                    ++depth;
                else if (sz[j] == chClose && --depth == 0)
                    break;
            }
            // A group that does not close before ichLim takes the rest of the text with it.
            i = j < ichLim ? j + 1 : ichLim;
            if (ch == '<')
                continue;
            int k = IchSkipBlanks(sz, i);
            if (k + 1 < ichLim + 1 && sz[k] == '-' && sz[k + 1] == '>')
                continue;
            if (ch == '[' && k < ichLim && sz[k] == '.') {
                put("->", 2);
                i = k + 1;
                continue;
            }
            if (cch > 0)
                put(".", 1);
            continue;
        }
        // Whole characters only: a qualifier cut at its limit never ends inside one.
        int cb = CbUtf8CharMax(sz + i, ichLim - i);
        if (cch + cb > cchSadNameMax)
            break;
        put(&sz[i], cb);
        i += cb;
    }
    szOut[cch] = 0;
}

bool FQualifyFromText(TagRef* pref, const char* szText);

// A cast's type: the text without "*" and "&", followed by ".", read again as a qualifier.
bool FQualifierFromCast(TagRef* pref, const char* pch, int cch)
{
    // A type that is too long is refused, not cut, and the limit leaves room for the added "." and
    // the terminator.
    if (cch >= cchSadNameMax)
        return false;
    char sz[256];
    int n = 0;
    for (int k = 0; k < cch; ++k)
        if (pch[k] != '*' && pch[k] != '&')
            sz[n++] = pch[k];
    while (n > 0 && FBlank(sz[n - 1]))
        --n;
    // The dot makes the type look like the text in front of a member name, so the ordinary walk
    // can read it: "ns::Foo *" becomes "ns::Foo.".
    sz[n++] = '.';
    sz[n] = 0;
    return FQualifyFromText(pref, sz);
}

// Reads the text through a scratch reference whose name position is the text's end, so all of it
// lies before the "name". This recurses through TagRefExtractQualifier when the type holds a group
// of its own; each round works on the inside of a bracket pair, which is shorter, so it ends. pref
// is changed only on success.
bool FQualifyFromText(TagRef* pref, const char* szText)
{
    TagRef ref;
    ref.lnCaret = ref.ichCaret = 0;
    ClearTagRef(&ref);
    ref.lang = pref->lang;
    ref.ichName = (int)strlen(szText);
    if (!TagRefExtractQualifier(&ref, szText))
        return false;
    TagRefSetQualifier(pref, ref.szQualifier);
    pref->flags = (pref->flags & ~fRefGlobalScope) | (ref.flags & fRefGlobalScope);
    return true;
}

// Ends the qualifier: global scope, and the first-byte test.
bool FFinishQualifier(TagRef* pref)
{
    if (FCOrCpp(pref->lang) && pref->szQualifier[0] == ':' && pref->szQualifier[1] == ':')
        pref->flags |= fRefGlobalScope;
    char ch = pref->szQualifier[0];
    // An empty qualifier passes. One that begins with something other than a name character or ":"
    // is emptied and makes the extraction fail.
    if (ch && ch != ':' && !FIdentCh(pref->lang, ch)) {
        pref->szQualifier[0] = 0;
        return false;
    }
    return true;
}

// A parenthesised group ending the walk: a cast or a grouping. iOpen and iClose are its brackets.
bool FQualifierFromGroup(TagRef* pref, const char* sz, int iOpen, int iClose)
{
    int lang = pref->lang;
    int j = IchSkipBlanksBack(sz, iOpen);
    // static_cast<T*>(x) and its kin.
    if (j > 0 && sz[j - 1] == '>' && FTemplateLang(lang)) {
        int iLt = IchMatchBack(sz, j - 1, '<', '>');
        if (iLt >= 0) {
            int k = IchSkipBlanksBack(sz, iLt);
            int kStart = IchIdentStartBack(lang, sz, k);
            static const char* const rgszCast[] = {"static_cast", "dynamic_cast", "reinterpret_cast", "const_cast"};
            for (const char* szCast : rgszCast)
                if ((int)strlen(szCast) == k - kStart && memcmp(sz + kStart, szCast, k - kStart) == 0)
                    return FQualifierFromCast(pref, sz + iLt + 1, j - 1 - iLt - 1);
        }
    }
    int i = IchSkipBlanks(sz, iOpen + 1);
    if (sz[i] == '(') {
        int iInnerClose = -1, depth = 0;
        for (int k = i; k < iClose; ++k) {
            if (sz[k] == '(')
                ++depth;
            else if (sz[k] == ')' && --depth == 0) {
                iInnerClose = k;
                break;
            }
        }
        if (iInnerClose > i)
            return FQualifierFromCast(pref, sz + i + 1, iInnerClose - i - 1);
    }
    return FQualifierFromCast(pref, sz + iOpen + 1, iClose - iOpen - 1);
}

// The length of the member operator ending at sz[i - 1] ("." 1, "->" or "::" 2), else 0.
int CchMemberOpBefore(int lang, const char* sz, int i)
{
    if (i >= 2 && sz[i - 2] == '-' && sz[i - 1] == '>')
        return 2;
    if (i >= 2 && sz[i - 2] == ':' && sz[i - 1] == ':')
        return 2;
    // In PHP "." joins strings and selects no member. A second dot before it means ".." or "...",
    // which is no member operator either.
    if (i >= 1 && sz[i - 1] == '.' && lang != ilangPhp && !(i >= 2 && sz[i - 2] == '.'))
        return 1;
    return 0;
}

int CchMemberOpAfter(const char* sz, int i)
{
    if ((sz[i] == '-' && sz[i + 1] == '>') || (sz[i] == ':' && sz[i + 1] == ':'))
        return 2;
    return sz[i] == '.' ? 1 : 0;
}

void SetMasks(TagRef* pref, int kind, const Ttm& accept, const Ttm& prefer)
{
    pref->kind = kind;
    pref->ttmAccept = accept;
    pref->ttmPrefer = prefer;
}

bool FLangAtNameGoesFurther(int lang)
{
    switch (lang) {
    case -1: case 0: case 1: case 3: case 4: case 7: case 10: case 12: case 13: case 14: case 20: case 21: case 22:
        return true;
    default:
        return false;
    }
}

// On an include or import line with the caret inside the file name: the name becomes that file
// name (kind 2). False when the line is not one or the caret lies elsewhere.
bool FIncludeName(TagRef* pref, const char* sz, int ichCaret)
{
    int lang = pref->lang;
    int i = IchSkipBlanks(sz, 0);
    bool fHash = sz[i] == '#';
    if (fHash)
        i = IchSkipBlanks(sz, i + 1);
    const char* szWord = nullptr;
    if (FCLike(lang) && fHash)
        szWord = "include";
    else if (lang == ilangIdl)
        szWord = "import";
    else if (lang == ilangX86)
        szWord = "include";
    if (!szWord)
        return false;
    int cchWord = (int)strlen(szWord);
    // The character after the word is tested too, so "include_next" is not taken for "include".
    if (strncmp(sz + i, szWord, cchWord) != 0 || FIdentCh(lang, sz[i + cchWord]))
        return false;
    i = IchSkipBlanks(sz, i + cchWord);
    int ichFirst, ichLim;
    if (lang == ilangX86) {
        // Here the file name may also stand without quotes or angle brackets; it then ends at the
        // first blank.
        ichFirst = sz[i] == '"' || sz[i] == '<' ? i + 1 : i;
        ichLim = ichFirst;
        while (sz[ichLim] && !FBlank(sz[ichLim]) && sz[ichLim] != '"' && sz[ichLim] != '>')
            ++ichLim;
    } else {
        if (sz[i] != '"' && sz[i] != '<')
            return false;
        char chClose = sz[i] == '"' ? '"' : '>';
        ichFirst = i + 1;
        ichLim = ichFirst;
        while (sz[ichLim] && sz[ichLim] != chClose)
            ++ichLim;
    }
    // Both ends count as inside. In "#include "a.h"" the name spans columns 10 to 13, and a caret
    // at 13, just before the closing quote, is still accepted. An empty name is not.
    if (ichCaret < ichFirst || ichCaret > ichLim || ichLim == ichFirst)
        return false;
    CopyUtf8Cut(pref->szName, sz + ichFirst, ichLim - ichFirst, cchSadNameMax);
    pref->kind = refkInclude;
    // File names are matched without regard to case, whatever the language says about its symbols.
    pref->flags &= ~fRefMatchCase;
    pref->ichName = ichFirst;
    pref->ichNameLim = ichFirst + (int)strlen(pref->szName);
    return true;
}

// The word in front of a ( or [ directly before the name.
void SetCallName(TagRef* pref, const char* sz)
{
    // For "x" in "f(x" this stores "f". For "b" in "f(a, b" the character before the name is a
    // comma, so no call name is set: the name must come first inside the bracket.
    int i = IchSkipBlanksBack(sz, pref->ichName);
    if (i == 0 || (sz[i - 1] != '(' && sz[i - 1] != '['))
        return;
    int k = IchSkipBlanksBack(sz, i - 1);
    int kStart = IchIdentStartBack(pref->lang, sz, k);
    // A word that is too long is left out, since a cut one would name another symbol. A word
    // starting with a digit is no callee.
    if (k - kStart < 1 || k - kStart > cchRefExtentMax || FDigit(sz[kStart]))
        return;
    if (pref->lang >= 0 && !FLangIdentStart(pref->lang, sz[kStart]) && !FIdentCh(pref->lang, sz[kStart]))
        return;
    memcpy(pref->szCallName, sz + kStart, k - kStart);
    pref->szCallName[k - kStart] = 0;
}

}  // namespace

// The number of bytes of pch that fit in cchMax without splitting a character: with "a" followed
// by a two-byte character and cchMax 2, the result is 1. A negative cch gives 0.
int CchUtf8Fit(const char* pch, int cch, int cchMax)
{
    if (cch <= cchMax)
        return cch < 0 ? 0 : cch;
    if (cchMax <= 0)
        return 0;
    return (int)(PchUtf8CharStart(pch + cchMax, pch) - pch);
}

void CopyUtf8Cut(char* szDst, const char* pch, int cch, int cchMax)
{
    int n = CchUtf8Fit(pch, cch, cchMax);
    // memmove allows the source to overlap the destination, which must hold cchMax + 1 bytes.
    memmove(szDst, pch, n);
    szDst[n] = 0;
}

// Resets all but the caret: lnCaret and ichCaret keep their values, so a caller with a fresh
// TagRef has to set them itself.
void ClearTagRef(TagRef* pref)
{
    pref->szName[0] = pref->szCallName[0] = pref->szQualifier[0] = pref->szPath[0] = 0;
    pref->kind = 0;
    pref->lang = 0;
    pref->partKind = 0;
    pref->lnName = pref->ichName = pref->lnNameLim = pref->ichNameLim = 0;
    pref->doc = nullptr;
    pref->value = 0;
    pref->tglScope = ptglRefScopeNone;
    pref->cArgs = -1;
    pref->ttContainer = -1;
    pref->projectId = -1;
    ClearSadInfo(&pref->container);
    ClearSad(&pref->qualName);
    // Flag bits outside grfRefResetMask survive a clear. InitTagRef therefore zeroes the flags
    // beforehand.
    pref->flags = (pref->flags & ~grfRefResetMask) | fRefExactName | fRefMatchCase;
    pref->lookupState[0] = pref->lookupState[1] = 0;
    TtmClear(&pref->ttmAccept);
    TtmClear(&pref->ttmPrefer);
}

void InitTagRef(TagRef* pref, const char* szName, int32_t ln, int32_t ich, Doc* pdoc, int32_t value, int lang,
                const Ttm* pttmAccept, const Ttm* pttmPrefer)
{
    pref->flags = 0;
    ClearTagRef(pref);
    if (szName)
        CopyUtf8Cut(pref->szName, szName, (int)strlen(szName), cchSadNameMax);
    pref->lnName = pref->lnCaret = ln;
    pref->ichName = pref->ichCaret = ich;
    pref->lnNameLim = ln;
    pref->ichNameLim = ich + (int)strlen(pref->szName);
    pref->doc = pdoc;
    pref->value = value;
    pref->ttmAccept = *pttmAccept;
    pref->ttmPrefer = *pttmPrefer;
    // -1 asks for the document's language. An HTML page can hold several languages, so there the
    // one at the position is taken.
    if (lang == -1 && pdoc)
        lang = FLangIsHtmlPage(pdoc->ilang) ? IlangAtPos(pdoc, ln, ich) : pdoc->ilang;
    pref->lang = lang;
    // None and an unknown language compare case-sensitively.
    bool fCase = true;
    // The document's language decides on case even when lang names another one; lang is asked when
    // there is no document or the document has no language.
    if (pdoc && pdoc->ilang > 0)
        fCase = FLangCaseSensitive(pdoc->ilang);
    else if (lang > 0)
        fCase = FLangCaseSensitive(lang);
    pref->flags = (pref->flags & ~fRefMatchCase) | fRefExactName | (fCase ? fRefMatchCase : 0);
}

void InitTagRefAllTypes(TagRef* pref, const char* szName, int32_t ln, int32_t ich, Doc* pdoc, int32_t value,
                        int lang)
{
    InitTagRef(pref, szName, ln, ich, pdoc, value, lang, &ttmAll, &ttmAll);
}

// Classifies the word in order: language, empty or operator text, number, keyword, include line,
// and last what follows the word. Each test may return early, so a later one can rely on the
// earlier ones having failed. All paths return true; what was found is told by kind, the masks and
// whether szName is empty.
bool TagRefFromPos(TagRef* pref, Doc* pdoc, int32_t ln, const char* szLine, int ichFirst, int ichLim,
                   bool fQualifier, int32_t lnCaret, int32_t ichCaret)
{
    BuildMasks();
    ClearTagRef(pref);
    pref->lnCaret = lnCaret;
    pref->ichCaret = ichCaret;
    int cchLine = (int)strlen(szLine);
    // The extent is forced into the line and into order, so the copy below cannot read past the
    // text.
    ichFirst = ichFirst < 0 ? 0 : ichFirst > cchLine ? cchLine : ichFirst;
    ichLim = ichLim < ichFirst ? ichFirst : ichLim > cchLine ? cchLine : ichLim;
    CopyUtf8Cut(pref->szName, szLine + ichFirst, ichLim - ichFirst, cchSadNameMax);
    for (int n = (int)strlen(pref->szName); n > 0 && FBlank(pref->szName[n - 1]);)
        pref->szName[--n] = 0;
    pref->doc = pdoc;
    pref->lnName = pref->lnNameLim = ln;
    pref->ichName = ichFirst;
    pref->ichNameLim = ichFirst + (int)strlen(pref->szName);

    int lang = pdoc ? pdoc->ilang : -1;
    if (pdoc && pdoc->ilang == ilangNone) {
        lang = -1;
    } else if (pdoc && (pdoc->flags & fDocSearchResults || pdoc->ilang == ilangSearchResults)) {
        // A line of search results shows code from another file, so the language of the file its
        // link names is used. Without a usable link the results document's own language stays.
        int ilangLink = LangIdOfLinkTarget(pdoc, ln);
        if (ilangLink >= 0)
            lang = ilangLink;
    } else if (pdoc && FLangIsHtmlPage(pdoc->ilang)) {
        lang = IlangAtPos(pdoc, ln, ichFirst);
    } else if (lang == -1) {
        pref->flags |= fRefLangUnknown;
    }
    pref->lang = lang;
    bool fCase = lang < 0 || FLangCaseSensitive(lang);
    pref->flags = (pref->flags & ~fRefMatchCase) | (fCase ? fRefMatchCase : 0);

    SetMasks(pref, refkName, ttmAll, ttmAll);
    char ch0 = pref->szName[0];
    // In C-like languages "~Foo" is a destructor's name and is kept. Other text that starts with
    // an operator character names nothing and is emptied below.
    bool fTildeName = ch0 == '~' && FCLike(lang) && FIdentCh(lang, pref->szName[1]);
    if (ch0 && FOpCh(ch0) && !fTildeName)
        pref->szName[0] = 0;
    if (!pref->szName[0]) {
        // Nothing to name: only what is written before the caret counts.
        pref->ichNameLim = pref->ichName;
        SetMasks(pref, refkPunct, ttmAll, ttmAll);
        if (fQualifier && FLangAtNameGoesFurther(lang))
            TagRefExtractQualifier(pref, szLine);
        return true;
    }
    if (lang >= ilangFirstUser) {
        DotsToSymSep(pref->szName);
        return true;
    }
    if (FDigit(ch0)) {
        pref->kind = refkNumber;
        return true;
    }
    if (FKeyword(lang, pref->szName)) {
        pref->kind = refkKeyword;
        return true;
    }
    if (FCLike(lang)) {
        int i = IchSkipBlanksBack(szLine, ichFirst);
        if (i > 0 && szLine[i - 1] == '#')
            pref->flags |= fRefDirectiveLine;
    }
    TtmAdd(&pref->ttmAccept, ttCustomTag);
    if (lang == ilangX86) {
        if (pdoc && !FDocInComment(pdoc, ln, ichFirst))
            FIncludeName(pref, szLine, ichCaret);
        return true;
    }
    if (!FLangAtNameGoesFurther(lang))
        return true;
    // Within a comment the word remains a plain name of any type: the code around it says nothing
    // about its kind, and no qualifier is read.
    if (pdoc && FDocInComment(pdoc, ln, ichFirst))
        return true;
    if (FIncludeName(pref, szLine, ichCaret))
        return true;

    // The first text after the name that is not blank decides the kind: "f (" is a call, "p->" a
    // member access, "N::" a scope. "s." is a member access in C and C++ but a scope elsewhere,
    // and ".." does not count.
    int i = IchSkipBlanks(szLine, pref->ichNameLim);
    const char* p = szLine + i;
    bool fArrowLang = FCOrCpp(lang) || lang == ilangObjC || lang == -1 || lang == ilangPhp;
    bool fScopeLang = FCOrCpp(lang) || lang == ilangObjC || lang == -1;
    if (*p == '(') {
        Ttm ttmCall;
        GetLangLookupTypes(lang < 0 ? 0 : lang, &ttmCall);
        SetMasks(pref, refkCall, ttmCall, ttmFunctionLike);
        // i is the column of the "(", where the count starts. For other languages cArgs keeps the
        // -1 from ClearTagRef.
        if (lang <= 0 || FCOrCpp(lang) || lang == ilangJava || lang == ilangCs)
            pref->cArgs = CArgsOfCallAt(ln, i, pdoc, pref->value);
    } else if (p[0] == '-' && p[1] == '>' && fArrowLang) {
        SetMasks(pref, refkMember, ttmArrowAccept, ttmObject);
    } else if (p[0] == '.' && p[1] != '.' && FCOrCpp(lang)) {
        SetMasks(pref, refkMember, ttmDotAccept, ttmObject);
    } else if (p[0] == '.' && p[1] != '.' && lang != ilangPhp) {
        SetMasks(pref, refkScope, ttmDotAccept, ttmObject);
    } else if (p[0] == ':' && p[1] == ':' && (fScopeLang || lang == ilangPhp)) {
        SetMasks(pref, refkScope, ttmScope, ttmScope);
    } else if (p[0] == '<' && fScopeLang) {
        // For "A<B<int>>::x" depth rises to 2 and returns to 0 at the second ">", and the "::"
        // after it makes A a scope. In "a < b" no closing bracket is found and a stays a plain
        // name.
        int depth = 0, k = i;
        for (; szLine[k]; ++k) {
            if (szLine[k] == '<')
                ++depth;
            else if (szLine[k] == '>' && --depth == 0)
                break;
        }
        if (szLine[k]) {
            k = IchSkipBlanks(szLine, k + 1);
            if (szLine[k] == ':' && szLine[k + 1] == ':')
                SetMasks(pref, refkScope, ttmScope, ttmScope);
        }
    }
    // SetMasks replaces the accept mask as a whole, so the custom tag type added earlier has to be
    // added again.
    TtmAdd(&pref->ttmAccept, ttCustomTag);
    if (fQualifier)
        TagRefExtractQualifier(pref, szLine);
    SetCallName(pref, szLine);
    return true;
}

// Walks left from the name, taking in turn a member operator and the operand before it, and
// normalises the text it covered. For c in "a.b[2]->c" it takes "->", skips "[2]" to reach b, then
// takes "." and a; the qualifier is "a.b->". pref needs lang and ichName set beforehand. False
// means the text could not be read as a qualifier.
bool TagRefExtractQualifier(TagRef* pref, const char* sz)
{
    pref->szQualifier[0] = 0;
    ClearSadInfo(&pref->container);
    int lang = pref->lang;
    int ichName = pref->ichName;
    int cchLine = (int)strlen(sz);
    if (ichName > cchLine)
        ichName = cchLine;
    // An ellipsis before the name belongs to a parameter pack or a variadic list, so its last dot
    // must not pass for a member operator.
    if (lang == ilangCpp && ichName >= 3 && strncmp(sz + ichName - 3, "...", 3) == 0)
        return true;
    int iStart = ichName;   // the qualifier's text runs from here to the name
    int i = ichName;
    for (;;) {
        int j = IchSkipBlanksBack(sz, i);
        int cchOp = CchMemberOpBefore(lang, sz, j);
        if (!cchOp)
            break;
        bool fScope = sz[j - 1] == ':';
        int k = IchSkipBlanksBack(sz, j - cchOp);
        // After "::" only a name (or the ">" that closes template arguments) qualifies; a
        // keyword or nothing leaves the "::" alone, a global scope.
        if (fScope) {
            int kStart = IchIdentStartBack(lang, sz, k);
            bool fTemplate = k > 0 && sz[k - 1] == '>' && FTemplateLang(lang);
            char chFirst = kStart < k ? sz[kStart] : 0;
            bool fWord = kStart < k && !FDigit(chFirst);
            if (fWord && k - kStart <= cchKeywordMax) {
                char szWord[cchKeywordMax + 1];
                memcpy(szWord, sz + kStart, k - kStart);
                szWord[k - kStart] = 0;
                // In "return ::f()" the word before "::" is a keyword, so it does not qualify f
                // and the qualifier is just "::".
                if (FKeyword(lang, szWord))
                    fWord = false;
            }
            if (!fWord && !fTemplate) {
                iStart = j - cchOp;
                break;
            }
        }
        // The operand: postfix groups back to a name.
        bool fOk = false;
        // Bracket groups only move k to the left; reaching a name is what sets fOk. The step count
        // bounds the walk on odd text.
        for (int cSteps = 0; cSteps < 256 && k > 0; ++cSteps) {
            char ch = sz[k - 1];
            if (ch == ']') {
                int iOpen = IchMatchBack(sz, k - 1, '[', ']');
                if (iOpen < 0)
                    break;
                k = IchSkipBlanksBack(sz, iOpen);
                continue;
            }
            if (ch == '>' && FTemplateLang(lang)) {
                int iOpen = IchMatchBack(sz, k - 1, '<', '>');
                if (iOpen < 0)
                    break;
                int m = IchSkipBlanksBack(sz, iOpen);
                // A ">" whose "<" has no name before it closes no template argument list, so the
                // operand is given up.
                if (m == 0 || !FIdentCh(lang, sz[m - 1]))
                    break;
                k = m;
                continue;
            }
            if (ch == ')') {
                int iOpen = IchMatchBack(sz, k - 1, '(', ')');
                if (iOpen < 0)
                    break;
                int m = IchSkipBlanksBack(sz, iOpen);
                // A name right before the "(" makes the group a call's arguments, and the walk
                // goes on from the function's name. Template arguments in between are allowed, as
                // in "get<int>(x)", except after a cast keyword, whose type is wanted instead.
                bool fCall = m > 0 && FIdentCh(lang, sz[m - 1]);
                bool fTemplateCall = false;
                if (!fCall && m > 0 && sz[m - 1] == '>' && FTemplateLang(lang)) {
                    int iLt = IchMatchBack(sz, m - 1, '<', '>');
                    int n = iLt >= 0 ? IchSkipBlanksBack(sz, iLt) : 0;
                    int nStart = IchIdentStartBack(lang, sz, n);
                    static const char* const rgszCast[] = {"static_cast", "dynamic_cast", "reinterpret_cast",
                                                           "const_cast"};
                    bool fCast = false;
                    for (const char* szCast : rgszCast)
                        fCast |= (int)strlen(szCast) == n - nStart && memcmp(sz + nStart, szCast, n - nStart) == 0;
                    fTemplateCall = iLt >= 0 && n > nStart && !fCast;
                }
                if (fCall || fTemplateCall) {
                    k = m;
                    continue;
                }
                // A cast or a grouping ends the walk; what follows it is kept after its type.
                if (!FQualifierFromGroup(pref, sz, iOpen, k - 1))
                    return false;
                char szRest[256];
                // For r in "((Foo *)p)->q.r" the group has left "Foo." in szQualifier. The "->"
                // after the group is skipped, since that dot replaces it, and "q." is appended,
                // giving "Foo.q.".
                int r = IchSkipBlanks(sz, k);
                r += CchMemberOpAfter(sz, r);
                NormaliseQualifier(sz, r, ichName, szRest);
                SzAppendMax(pref->szQualifier, szRest, cchSadNameMax);
                return FFinishQualifier(pref);
            }
            if (FIdentCh(lang, ch)) {
                k = IchIdentStartBack(lang, sz, k);
                fOk = true;
            }
            break;
        }
        // An operand that cannot be read ends the walk. What was gathered to its right stays the
        // qualifier; a "::" is kept along with it, a "." or "->" is dropped.
        if (!fOk) {
            if (fScope)
                iStart = j - cchOp;
            break;
        }
        iStart = k;
        i = k;
    }
    NormaliseQualifier(sz, iStart, ichName, pref->szQualifier);
    return FFinishQualifier(pref);
}

bool TagRefFromSel(TagRef* pref, const Sel* psel, bool fQualifier)
{
    // A rectangular selection covers pieces of several lines and yields no reference.
    if (!psel || (psel->flags & fSelRect) || !psel->doc)
        return false;
    Sln sln;
    DocFetchLine(psel->doc, psel->lnFirst, &sln);
    int ichFirst, ichLim;
    WordExtentAtSel(psel, true, &ichFirst, &ichLim);
    // Blanks at either end are dropped before the extent is read, so ichName falls on the name's
    // first character.
    while (ichFirst < ichLim && FBlank(sln.rgch[ichFirst]))
        ++ichFirst;
    while (ichLim > ichFirst && FBlank(sln.rgch[ichLim - 1]))
        --ichLim;
    return TagRefFromPos(pref, psel->doc, psel->lnFirst, sln.rgch, ichFirst, ichLim, fQualifier, psel->lnFirst,
                         psel->ichFirst);
}

bool TagRefFromDocPos(TagRef* pref, Doc* pdoc, int32_t ln, int32_t ich)
{
    Sel sel = {};
    sel.doc = pdoc;
    SelSetPos(&sel, ln, ich, ln, ich);
    return TagRefFromSel(pref, &sel, true);
}

bool FTagRefFromSw(TagRef* pref, Sw* psw, bool fSelect, bool fQualifier)
{
    if (!psw || !psw->pdoc)
        return false;
    // Works on a copy, so that the document can be filled in without changing the window's own
    // selection.
    Sel sel = psw->sel;
    sel.doc = psw->pdoc;
    if (!TagRefFromSel(pref, &sel, fQualifier))
        return false;
    if (fSelect && pref->szName[0])
        SwSelectTagRefName(psw, pref);
    return true;
}

bool TagRefFromSwOrClear(TagRef* pref, bool fSelect, Sw* psw)
{
    // ClearTagRef leaves the caret alone, so it is zeroed here to give the caller a defined
    // reference on failure too.
    pref->lnCaret = pref->ichCaret = 0;
    ClearTagRef(pref);
    if (FTagRefFromSw(pref, psw, fSelect, true))
        return true;
    ClearTagRef(pref);
    return false;
}

bool TagRefFromCurSw(TagRef* pref, bool fSelect) { return TagRefFromSwOrClear(pref, fSelect, PswCurrent()); }

void GetCurSymbolName(char* szBuf, bool fSelect)
{
    szBuf[0] = 0;
    TagRef ref;
    if (!TagRefFromCurSw(&ref, fSelect))
        return;
    CopyUtf8Cut(szBuf, ref.szName, (int)strlen(ref.szName), cchRefExtentMax);
}

// Without fQualified the result is true even when there is no symbol and szBuf is empty. With it,
// true means szBuf holds the full path; on false szBuf still holds the bare name if one was found.
bool GetCurQualifiedSymbolName(char* szBuf, bool fSelect, bool fQualified)
{
    szBuf[0] = 0;
    TagRef ref;
    if (!TagRefFromCurSw(&ref, fSelect))
        return !fQualified;
    CopyUtf8Cut(szBuf, ref.szName, (int)strlen(ref.szName), cchRefExtentMax);
    if (!fQualified)
        return true;
    TagRefMergeNameIntoQualifier(&ref);
    if (!ref.szQualifier[0] || !FTagRefResolveQualifier(&ref, grfLookupSymbols | grfLookupQuiet) ||
        ref.container.sad.cLevels == 0)
        return false;
    Sad sad = ref.container.sad;
    // When the name ended before the caret it was merged into the qualifier and is empty now. The
    // container is then the symbol itself and nothing is appended.
    if (ref.szName[0])
        SadAppendNamed(&sad, ref.szName, 0);
    char sz[256];
    strcpy(sz, sad.szName);
    SymSepToDots(sz);
    SymSepToCppScope(sz, ref.lang);
    CopyUtf8Cut(szBuf, sz, (int)strlen(sz), cchRefExtentMax);
    return true;
}

// Splits after the last separator: "A::B.c" gives the qualifier "A::B." and the name "c", with
// ichName moved 5 to the right. A leading dot is no separator, and a name that ends in one is left
// as it is, since no name would remain.
void TagRefSplitQualifier(TagRef* pref)
{
    const char* sz = pref->szName;
    int iSepEnd = 0;
    for (int i = 0; sz[i]; ++i) {
        if (sz[i] == '.' && i > 0)
            iSepEnd = i + 1;
        else if (sz[i] == ':' && sz[i + 1] == ':')
            iSepEnd = ++i + 1;
    }
    if (iSepEnd == 0 || !sz[iSepEnd])
        return;
    char szQual[512];
    // The qualifier is built before the name is shifted, since both read szName. A qualifier
    // already present goes in front.
    snprintf(szQual, sizeof szQual, "%s%.*s", pref->szQualifier, iSepEnd, sz);
    TagRefSetQualifier(pref, szQual);
    memmove(pref->szName, sz + iSepEnd, strlen(sz + iSepEnd) + 1);
    pref->ichName += iSepEnd;
}

void TagRefSetQualifier(TagRef* pref, const char* szQual)
{
    CopyUtf8Cut(pref->szQualifier, szQual, (int)strlen(szQual), cchSadNameMax);
    // The container was resolved from the old qualifier and no longer fits the new one.
    ClearSadInfo(&pref->container);
}

void TagRefMergeNameIntoQualifier(TagRef* pref)
{
    // A name that ends exactly at the caret is still being pointed at and stays a name; only one
    // that ends before the caret is merged.
    bool fBefore = pref->lnNameLim < pref->lnCaret ||
                   (pref->lnNameLim == pref->lnCaret && pref->ichNameLim < pref->ichCaret);
    if (!fBefore)
        return;
    char szQual[256];
    strcpy(szQual, pref->szQualifier);
    int n = (int)strlen(szQual);
    char chLast = n ? szQual[n - 1] : 0;
    // A separator goes in only where the old qualifier ends in part of a name. With the name
    // "foo", "a" and "a." both become "a.foo.".
    if (n && (FIdentCh(pref->lang, chLast) || chLast == '~'))
        SzAppendMax(szQual, ".", cchSadNameMax);
    SzAppendMax(szQual, pref->szName, cchSadNameMax);
    SzAppendMax(szQual, ".", cchSadNameMax);
    TagRefSetQualifier(pref, szQual);
    pref->szName[0] = 0;
    // The reference now stands for an empty name at the caret, so there is nothing to match
    // exactly and any symbol type may follow.
    pref->lnName = pref->lnNameLim = pref->lnCaret;
    pref->ichName = pref->ichNameLim = pref->ichCaret;
    pref->flags &= ~fRefExactName;
    pref->ttmAccept = ttmAll;
    pref->ttmPrefer = ttmAll;
}

// Drops the exact-name flag where the word may be unfinished, so that longer names can match, and
// returns whether the flag is still set.
bool TagRefClearExactAtWordEnd(TagRef* pref)
{
    if (!pref->szName[0] && pref->szQualifier[0]) {
        pref->flags &= ~fRefExactName;
    } else if (pref->doc) {
        Sln sln;
        DocFetchLine(pref->doc, pref->lnName, &sln);
        int ichEnd = IchTokenEnd(pref->doc, pref->lnName, pref->ichName);
        char ch = ichEnd < sln.cch ? sln.rgch[ichEnd] : 0;
        // At the end of the line or before a blank the flag goes wherever the caret is; before an
        // operator the caret must stand at the word's end. In "pri)" a caret at column 3 clears
        // the flag and one at column 1 leaves it.
        bool fAtCaret = pref->lnCaret == pref->lnName && ichEnd == pref->ichCaret && FOpCh(ch);
        if (!ch || FBlank(ch) || fAtCaret)
            pref->flags &= ~fRefExactName;
    }
    return (pref->flags & fRefExactName) != 0;
}

bool FTagRefEmpty(const TagRef* pref) { return !pref->szName[0] && !pref->szQualifier[0]; }

// The caret position is not compared, so moving the caret within one word gives an equal
// reference. FTagLocFromSwSel relies on this to avoid repeating a lookup.
bool FTagRefEqual(const TagRef* pa, const TagRef* pb)
{
    constexpr uint32_t grf = fRefExactName | fRefMatchCase;
    return strcmp(pa->szName, pb->szName) == 0 && pa->lang == pb->lang && pa->kind == pb->kind &&
           pa->lnName == pb->lnName && pa->ichName == pb->ichName && pa->doc == pb->doc && pa->value == pb->value &&
           pa->lnNameLim == pb->lnNameLim && pa->ichNameLim == pb->ichNameLim &&
           TtmCompare(&pa->ttmAccept, &pb->ttmAccept) == 0 && TtmCompare(&pa->ttmPrefer, &pb->ttmPrefer) == 0 &&
           (pa->flags & grf) == (pb->flags & grf) && strcmp(pa->szCallName, pb->szCallName) == 0 &&
           strcmp(pa->szQualifier, pb->szQualifier) == 0;
}

bool FNameWantsCase(const char* szName)
{
    for (const char* pch = szName; *pch; ++pch)
        if (*pch >= 'A' && *pch <= 'Z')
            return true;
    return false;
}

// An extended selection on one line keeps its own ends, widened to whole tokens with fTrim.
// Anything else, a selection over several lines included, yields the word at its first position.
void WordExtentAtSel(const Sel* psel, bool fTrim, int* pichFirst, int* pichLim)
{
    Doc* pdoc = psel->doc;
    int32_t ln = psel->lnFirst;
    Sln sln;
    DocFetchLine(pdoc, ln, &sln);
    const char* sz = sln.rgch;
    int cch = sln.cch;
    auto clamp = [cch](int ich) { return ich < 0 ? 0 : ich > cch ? cch : ich; };
    int a, b;
    if (psel->fExtended && psel->lnFirst == psel->lnLast) {
        a = clamp(psel->ichFirst);
        b = clamp(psel->ichLim);
        if (fTrim && b > a) {
            int ichText = IchSkipBlanks(sz, 0);
            a = IchTokenStart(pdoc, ln, a);
            // b - 1 is the last selected character, so a selection ending exactly on a token
            // boundary does not pull in the next token. Selecting columns 2 to 4 of "foobar" gives
            // 0 to 6.
            b = IchTokenEnd(pdoc, ln, IchTokenStart(pdoc, ln, b - 1));
            a = a < ichText ? ichText : a;
            b = b < ichText ? ichText : b;
        }
    } else {
        int ich = clamp(psel->ichFirst);
        int lang = IlangAtPos(pdoc, ln, ich);
        // User-defined languages take their words from the formatted line's runs. If either buffer
        // cannot be had, the extent is empty at the caret.
        if (lang >= ilangFirstUser) {
            RunList* prl = (RunList*)PvAlloc(sizeof(RunList));
            Sln* pslnRuns = (Sln*)PvAlloc(sizeof(Sln));
            a = b = ich;
            if (prl && pslnRuns) {
                DocFormatLine(pdoc, ln, prl, pslnRuns);
                int iRun = -1;
                for (int r = 0; r < prl->cRuns; ++r) {
                    int ichRun = (int)(prl->rgrun[r].pch - prl->pchLine);
                    if (ich >= ichRun && ich < ichRun + prl->rgrun[r].cch) {
                        iRun = r;
                        break;
                    }
                    // A run that ends at the caret is only a candidate: the search goes on, and a
                    // run starting there replaces it.
                    if (ich == ichRun + prl->rgrun[r].cch)
                        iRun = r;
                }
                // If the caret falls on a run that begins with a blank, the run before it is
                // taken, so a caret just after a word finds that word.
                if (iRun > 0 && FBlank(*prl->rgrun[iRun].pch))
                    --iRun;
                if (iRun >= 0) {
                    a = clamp((int)(prl->rgrun[iRun].pch - prl->pchLine));
                    b = clamp(a + prl->rgrun[iRun].cch);
                }
            }
            FreePv(prl);
            FreePv(pslnRuns);
            *pichFirst = a;
            *pichLim = b;
            return;
        }
        bool fOpAt = ich >= cch || FOpCh(sz[ich]);
        bool fOpBefore = ich > 0 && FOpCh(sz[ich - 1]);
        // Between two operator characters, or at the line's end after one, there is no word to
        // take.
        if (fOpAt && fOpBefore) {
            *pichFirst = *pichLim = ich;
            return;
        }
        // A caret just after a word belongs to that word: in "foo)" column 3 is on the ")", and
        // stepping back to 2 finds "foo".
        if (fOpAt && ich > 0)
            --ich;
        a = IchTokenStart(pdoc, ln, ich);
        b = IchTokenEnd(pdoc, ln, a);
        if (FCLike(lang)) {
            static const char szOpChars[] = "=+-*/<>~&|![]";
            if (b - a == 8 && memcmp(sz + a, "operator", 8) == 0) {
                // The operator's sign is part of its name: "operator()" and "operator==" grow by
                // two characters, "operator+" before a blank by one. A "(" not directly followed
                // by ")" opens the parameters and adds nothing.
                if (sz[b] == '(')
                    b += sz[b + 1] == ')' ? 2 : 0;
                else if (sz[b] && strchr(szOpChars, sz[b]))
                    b += sz[b + 1] && strchr(szOpChars, sz[b + 1]) ? 2 : 1;
            } else {
                if (sz[a] == '~' && b == a + 1 && FIdentCh(lang, sz[b]))
                    b = IchTokenEnd(pdoc, ln, b);
                else if (a > 0 && sz[a - 1] == '~' && FIdentCh(lang, sz[a]))
                    --a;
                // The tilde stays when "(" follows the name, as in "~Foo()". In "~mask" it is an
                // operator and is dropped again.
                if (sz[a] == '~' && b > a + 1 && sz[IchSkipBlanks(sz, b)] != '(')
                    ++a;
            }
        }
    }
    // An extent that is too long is shortened to the whole tokens that fit. If the first token
    // alone is too long, it is cut between characters.
    if (b - a > cchRefExtentMax) {
        int t = a;
        for (int c = 0; c < cchSadNameMax; ++c) {
            int e = IchTokenEnd(pdoc, ln, t);
            if (e <= t || e - a > cchRefExtentMax)
                break;
            t = e;
        }
        b = t > a ? t : a + CchUtf8Fit(sz + a, b - a, cchRefExtentMax);
    }
    *pichFirst = a;
    *pichLim = b;
}

void NameRangeOfSadInfo(const SadInfo* pinfo, int32_t* plnFirst, int32_t* pichFirst, int32_t* plnLim,
                        int32_t* pichLim)
{
    int32_t ln = pinfo->lnName, ich = pinfo->ichName;
    if (pinfo->tt == ttReferencePseudo) {
        ln = pinfo->lnFirst + pinfo->cln;   // the stored line offset
    } else if (pinfo->tt == ttTypedef && pinfo->lnFirst < pinfo->lnName) {
        // A typedef whose name stands on a later line, after a struct body for instance, is shown
        // from its beginning.
        ln = pinfo->lnFirst;
        ich = pinfo->ichFirst;
    }
    if (ln < 0)
        ln = 0;
    *plnFirst = *plnLim = ln;
    *pichFirst = ich;
    if (pinfo->tt == ttFile || pinfo->tt == ttSnippet) {
        *pichFirst = 0;
        *pichLim = ln == 0 ? 0 : 4096;
        return;
    }
    if (ich == 0) {
        *pichLim = 4096;
        return;
    }
    // With the document at hand the token is measured in its present text, so the range fits even
    // if the name there has changed length.
    if (Doc* pdoc = PdocFromPath(pinfo->sad.szPath)) {
        Sel sel = {};
        sel.doc = pdoc;
        SelSetPos(&sel, ln, ich, ln, ich);
        int a, b;
        WordExtentAtSel(&sel, false, &a, &b);
        *pichLim = b > ich ? b : ich;
        return;
    }
    // No document to read the token from: the symbol's own name stands there.
    const char* pchLast = PchLastNameSep(pinfo->sad.szName);
    // Text after the last separator is the symbol's own name; when there is no separator the whole
    // name is used.
    if (*pchLast)
        ++pchLast;
    else
        pchLast = pinfo->sad.szName;
    *pichLim = ich + (int)strlen(pchLast);
}

// ich is the column of the "(". The result is 0 without a document, for a line outside it, when no
// parser can be had, and when the bracket does not close within the lines allowed.
int CArgsOfCallAt(int32_t ln, int32_t ich, Doc* pdoc, int32_t /*value*/)
{
    if (!pdoc || ln < 0 || ln >= pdoc->cln)
        return 0;
    PAR* ppar = PparNew(pdoc, nullptr, ln, ich, -1, 0, 0, false);
    if (!ppar) {
        ErcClear();
        return 0;
    }
    ppar->pfnError = TokDefaultError;
    // The count depends on commas arriving as tokens, so skipping them is turned off.
    ppar->SetFlag(ftokSkipCommas, false);
    // The budget keeps an unclosed bracket from making the parser read on through the rest of the
    // document.
    int32_t clnOld = ppar->SetLineBudget(50);
    unsigned char st[257];
    int cArgs = 0;
    // Tokens carry their length in the first byte, so a single character is length 1 with the
    // character in st[1].
    if (ppar->FNextToken(st) && st[0] == 1 && st[1] == '(') {
        // Commas count at depth 1 alone: "f(a, g(b, c))" has one such comma and so 2 arguments.
        // fAny tells "f()", with 0, from "f(a)", with 1; the closing bracket itself does not set
        // it.
        int depth = 1, cCommas = 0;
        bool fAny = false;
        while (depth > 0 && ppar->FNextToken(st)) {
            char ch = st[0] == 1 ? (char)st[1] : 0;
            if (ch == '(' || ch == '[' || ch == '{')
                ++depth;
            else if (ch == ')' || ch == ']' || ch == '}')
                --depth;
            else if (ch == ',' && depth == 1)
                ++cCommas;
            if (depth > 0)
                fAny = true;
        }
        if (depth == 0)
            cArgs = fAny ? cCommas + 1 : 0;
    }
    ppar->SetLineBudget(clnOld);
    FreePar(ppar);
    return cArgs;
}

// ---- The thing at a window's selection ----

namespace {

// Keys typed but not yet handled: a lookup now would be thrown away.
bool FTypedKeysPending()
{
    MSG msg;
    // PM_NOREMOVE leaves the key message in the queue for the normal message loop.
    return ::PeekMessageW(&msg, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_NOREMOVE) != 0;
}

// Inside a double-quoted literal: an odd count of quotes before ich, not counting escaped ones or
// one after a single quote ('"').
bool FInStringLiteral(Doc* pdoc, int32_t ln, int ich)
{
    if (ln < 0 || ln >= pdoc->cln)
        return false;
    Sln sln;
    DocFetchLine(pdoc, ln, &sln);
    int cQuotes = 0;
    for (int i = 0; i < ich && i < sln.cch; ++i)
        if (sln.rgch[i] == '"' && (i == 0 || (sln.rgch[i - 1] != '\\' && sln.rgch[i - 1] != '\'')))
            ++cQuotes;
    // In "f("ab", c)" one quote stands before column 4, which is inside, and two before column 8,
    // which is outside.
    return cQuotes & 1;
}

void SetNotFound(TagLoc* plocOut, const char* szName)
{
    ClearTagLoc(plocOut);
    SadSetSingle(&plocOut->info.sad, szName, 0);
    plocOut->info.tt = ttNotFound;
}

}  // namespace

// prefLast is the caller's memory of the reference last answered. An equal one returns false at
// once, so this can be called repeatedly for the same word. True means plocOut holds an answer,
// possibly that the name was not found.
bool FTagLocFromSwSel(Sw* psw, int mode, bool fNoCommentTest, bool fForceLookup, int /*reserved*/,
                      bool fQuietInterruptible, bool fQuiet, TagRef* prefLast, TagLoc* plocOut)
{
    // A line of search results stands for the symbol around the line its source link names.
    Doc* pdocWin = psw ? psw->pdoc : nullptr;
    if (pdocWin && ((pdocWin->flags & fDocSearchResults) || pdocWin->ilang == ilangSearchResults) &&
        LnLinkAtOrBefore(pdocWin, psw->sel.lnFirst) >= 0)
        return FTagLocFromResultLine(pdocWin, psw->sel.lnFirst, plocOut, fQuietInterruptible);
    TagRef ref;
    if (!TagRefFromSwOrClear(&ref, false, psw))
        return false;
    // An empty reference is not held back by this test, because the enclosing mode needs a line
    // and no name.
    if (!FTagRefEmpty(&ref) && FTagRefEqual(&ref, prefLast))
        return false;
    if (ref.kind == refkNumber || ref.kind == refkKeyword)
        return false;
    Doc* pdoc = ref.doc;
    if (mode == tagselEnclosing) {
        Tgl* ptgl = nullptr;
        int i = -1;
        if (!pdoc || !FFindSymbolAtLine(pdoc, ref.lnCaret, &ptgl, &i) || i < 0)
            return false;
        ClearTagLoc(plocOut);
        TagLocFromTgle(plocOut, ptgl, i);
        *prefLast = ref;
        return true;
    }
    if (mode != tagselDeclaration && mode != tagselDeclarationOnly)
        return false;
    // A lookup of its own gives way to typing; a command's runs even while the release of its own
    // key is still queued.
    if ((fQuietInterruptible || fQuiet) && FTypedKeysPending())
        return false;
    if (mode == tagselDeclaration && !ref.szName[0] && ref.szCallName[0]) {
        TagRef refCall = ref;
        InitTagRefAllTypes(&refCall, ref.szCallName, ref.lnName, ref.ichName, pdoc, ref.value, ref.lang);
        refCall.kind = refkCall;
        ref = refCall;
    }
    if (!ref.szName[0] || FKeyword(ref.lang, ref.szName))
        return false;
    // The reference is remembered even though nothing is reported, so the same word in a comment
    // is not tested again on the next call.
    if (!fNoCommentTest && pdoc && FIsInComment(pdoc, ref.lnName, ref.ichName)) {
        *prefLast = ref;
        return false;
    }
    if (!fForceLookup && pdoc && FInStringLiteral(pdoc, ref.lnName, ref.ichName))
        return false;
    const uint32_t grf = grfLookupSymbols | (fQuietInterruptible ? grfLookupInterruptible | grfLookupQuiet
                                             : fQuiet            ? grfLookupQuiet
                                                                 : 0);
    const bool fInterruptible = (grf & grfLookupInterruptible) != 0;
    bool fFound = FTagRefLookupOne(&ref, grf, plocOut);
    // prefLast is left alone when the lookup was cancelled or interrupted, so the same word is
    // looked up again on the next call.
    if (!fFound && (plocOut->grf & fLocCancelled))
        return false;
    if (!fFound && FCheckInterruptIf(fInterruptible))
        return false;
    // An argument that cannot be found falls back to the function it is passed to: for an unknown
    // x in "f(x", f is looked up.
    if (!fFound && mode == tagselDeclaration && ref.szCallName[0] && strcmp(ref.szCallName, ref.szName) != 0) {
        TagRef refCall = ref;
        strcpy(refCall.szName, ref.szCallName);
        TtmClear(&refCall.ttmAccept);
        TtmClear(&refCall.ttmPrefer);
        // Prototypes are accepted but not preferred, so a definition or a macro wins where both
        // exist.
        for (int tt : {ttFunction, ttMemberFunction, ttMacro, ttPrototype, ttMemberPrototype})
            TtmAdd(&refCall.ttmAccept, tt);
        for (int tt : {ttFunction, ttMemberFunction, ttMacro})
            TtmAdd(&refCall.ttmPrefer, tt);
        refCall.flags |= fRefExactName;
        // The copied container belongs to the reference for the argument and must not steer the
        // search for the function.
        ClearSadInfo(&refCall.container);
        fFound = FTagRefLookupOne(&refCall, grf, plocOut);
        if (!fFound && (plocOut->grf & fLocCancelled))
            return false;
        if (!fFound && FCheckInterruptIf(fInterruptible))
            return false;
    }
    // Not finding the name is an answer too: plocOut gets the name with type ttNotFound and the
    // result is true. The reference is remembered, so the failed search is not repeated for the
    // same word.
    if (!fFound)
        SetNotFound(plocOut, ref.szName);
    *prefLast = ref;
    return true;
}

// "foo" ignores case; "fooBar", "Foo" and "FOO" respect it. A pattern that begins with a small
// letter needs a capital later on; any other needs a small letter, or capitals throughout. "F1"
// has neither and ignores case, and an empty or null pattern counts as case-sensitive.
bool FSmartCaseSensitive(const char* szPattern)
{
    // Read as unsigned bytes because isupper and islower are undefined for negative values.
    const unsigned char* pb = (const unsigned char*)szPattern;
    if (!pb || !*pb)
        return true;
    bool fFirstLower = islower(pb[0]) != 0;
    bool fAllUpper = true;
    for (const unsigned char* p = pb; *p; ++p) {
        if (!isupper(*p))
            fAllUpper = false;
        if (fFirstLower ? isupper(*p) : islower(*p))
            return true;
    }
    return fAllUpper;
}
