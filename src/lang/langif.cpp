// langif.cpp: the index operations. Each maps an invalid index to "None" and forwards to the
// object; before the table exists they answer as "None" would with nothing set.
#include "lang/langbase.h"
#include "lang/langman.h"
#include "lang/langprop.h"
#include "lang/tokline.h"
#include "shell/dta.h"
#include "shell/keywords.h"
#include "symbols/ttm.h"
#include "toolbox/heap.h"
#include "toolbox/stl.h"
#include "toolbox/stlmult.h"
#include "toolbox/strings.h"
#include <cstring>

namespace {

// Gives callers access to a language by its index, so that they need not hold a Lang pointer. Most
// functions look the object up with PlangOfIlang and read a field or call a method; the null test
// covers the time when even slot 0 is empty. Names and keywords are copied to the caller's buffer,
// while stored lists are returned as the language's own pointers. A few functions test the index
// number alone, and the lookup types are kept in a one-entry cache shared by all callers.
void CopyOut(char* szBuf, const char* sz)
{
    // The size is fixed at 256, so a buffer passed to a function that uses this helper must have
    // at least that many bytes.
    CopyRangeToSz(szBuf, 256, sz ? sz : "", sz ? sz + strlen(sz) : nullptr);
}

}  // namespace

void GetLangName(int ilang, char* szBuf)
{
    Lang* p = PlangOfIlang(ilang);
    CopyOut(szBuf, p ? p->szName : "");
}

int  LangKind(int ilang) { Lang* p = PlangOfIlang(ilang); return p ? p->kind : langkNone; }
bool FLangCaseSensitive(int ilang) { Lang* p = PlangOfIlang(ilang); return p && p->fCaseSensitive; }
bool FLangCPreprocessor(int ilang) { Lang* p = PlangOfIlang(ilang); return p && p->fCPreprocessor; }
bool FLangSmartIndent(int ilang) { Lang* p = PlangOfIlang(ilang); return p && p->fSmartIndent; }
bool FLangContainsSource(int ilang) { Lang* p = PlangOfIlang(ilang); return p && p->fContainsSource; }
uint32_t LangFlags(int ilang) { Lang* p = PlangOfIlang(ilang); return p ? p->flags : 0; }
bool FLangSyntaxDecorations(int ilang) { return (LangFlags(ilang) & flangDecorations) != 0; }
bool FLangAllowSmartTab(int ilang) { return (LangFlags(ilang) & flangSmartTab) != 0; }

bool FLangSelfKeyword(int ilang, char* szBuf)
{
    Lang* p = PlangOfIlang(ilang);
    // The buffer is written in either case; false goes with an empty string.
    CopyOut(szBuf, p ? p->szSelf : "");
    return szBuf[0] != 0;
}

bool FLangBaseKeyword(int ilang, char* szBuf)
{
    Lang* p = PlangOfIlang(ilang);
    CopyOut(szBuf, p ? p->szBase : "");
    return szBuf[0] != 0;
}

void GetLangTokMacroFile(int ilang, char* szBuf)
{
    Lang* p = PlangOfIlang(ilang);
    CopyOut(szBuf, p ? p->szTokMacroFile : "");
}

// The list stays the language's property: SetLangTokMacros frees it when another one replaces it,
// so a pointer must not be kept across that call.
Stl* StlLangTokMacros(int ilang) { Lang* p = PlangOfIlang(ilang); return p ? p->stlTokMacros : nullptr; }
int  IprojLangTokMacros(int ilang) { Lang* p = PlangOfIlang(ilang); return p ? p->iprojTokMacros : -1; }

// Takes over stl in either case: it is stored in the language, or freed at once when there is
// none.
void SetLangTokMacros(int ilang, Stl* stl, int iproj)
{
    Lang* p = PlangOfIlang(ilang);
    if (!p) {
        FreeHstl(stl);
        return;
    }
    // Passing the list already stored must not free it; it is kept and its signature computed
    // again, which suits a list edited in place.
    if (p->stlTokMacros != stl)
        FreeHstl(p->stlTokMacros);
    p->stlTokMacros = stl;
    p->iprojTokMacros = iproj;
    if (stl)
        HashStlParts(stl, p->rgTokSig);
    else
        memset(p->rgTokSig, 0, sizeof(p->rgTokSig));
}

int  LangChangeCount(int ilang) { Lang* p = PlangOfIlang(ilang); return p ? p->changeCount : 0; }
void LangKeywordsChanged(int ilang) { if (Lang* p = PlangOfIlang(ilang)) p->KeywordsChanged(); }
bool FLangIdentChar(int ilang, char ch) { Lang* p = PlangOfIlang(ilang); return p && p->IsIdentChar(ch); }
bool FLangIdentStart(int ilang, char ch) { Lang* p = PlangOfIlang(ilang); return p && p->IsIdentStart(ch); }
int  LangIndentKindOfWord(int ilang, const char* sz) { Lang* p = PlangOfIlang(ilang); return p ? p->IndentKindOfWord(sz) : 0; }
int  LangAtPos(int ilang, Doc* pdoc, int32_t ln, int ich) { Lang* p = PlangOfIlang(ilang); return p ? p->LangAtPos(pdoc, ln, ich) : 0; }
bool FLangIsInComment(int ilang, Doc* pdoc, int32_t ln, int ich) { Lang* p = PlangOfIlang(ilang); return p && p->IsInComment(pdoc, ln, ich); }
// Without a language there is nothing to parse, which counts as success; false comes from a real
// parser.
bool FLangParseLocals(int ilang, Tgl* ptgl, int irow, int flag) { Lang* p = PlangOfIlang(ilang); return !p || p->ParseLocals(ptgl, irow, flag); }

bool FLangPreScan(int ilang, Doc* pdoc, int32_t lnFirst, int ichFirst, int32_t lnLast, int ichLast, bool fInterrupt)
{
    Lang* p = PlangOfIlang(ilang);
    return !p || p->PreScan(pdoc, lnFirst, ichFirst, lnLast, ichLast, fInterrupt);
}

void LangFormatLine(int ilang, RunList* prl)
{
    if (Lang* p = PlangOfIlang(ilang))
        p->FormatLine(prl);
}

void LangGetProperties(int ilang, LangProps* pprops)
{
    // Runs first so that the caller's structure is set up even when there is no language to fill
    // it.
    InitLangProps(pprops);
    if (Lang* p = PlangOfIlang(ilang))
        p->GetProperties(pprops);
}

void LangSetProperties(int ilang, LangProps* pprops)
{
    if (Lang* p = PlangOfIlang(ilang))
        p->SetProperties(pprops);
}

Stl* LangBuildKeywordTable(int ilang) { Lang* p = PlangOfIlang(ilang); return p ? p->BuildKeywordTable() : nullptr; }

bool FLangReplaceKeywordTable(int ilang, Stl* stlNew)
{
    Lang* p = PlangOfIlang(ilang);
    if (!p) {
        // Ownership passes with the call, so the table is freed here when no language can take it.
        FreeHstl(stlNew);
        return false;
    }
    return p->ReplaceKeywordTable(stlNew);
}

Stl* StlLangKeywords(int ilang) { Lang* p = PlangOfIlang(ilang); return p ? p->stlKeywords : nullptr; }
bool FLangHasKeywords(int ilang) { Stl* stl = StlLangKeywords(ilang); return stl && stl->count > 0; }
bool FLangRebuildKeywordTable(int ilang) { Lang* p = PlangOfIlang(ilang); return p && p->RebuildKeywordTable(); }
bool FLangMergeBuiltinKeywords(int ilang) { Lang* p = PlangOfIlang(ilang); return p && p->MergeBuiltinKeywords(); }
bool FLangIsReservedWord(int ilang, const char* sz) { Lang* p = PlangOfIlang(ilang); return p && p->FIsReservedWord(sz); }
bool FLangIsKeyword(int ilang, const char* sz) { Lang* p = PlangOfIlang(ilang); return p && p->FIsKeyword(sz); }
bool FLangIsNoiseWord(int ilang, const char* sz) { Lang* p = PlangOfIlang(ilang); return p && p->FIsNoiseWord(sz); }
bool FLangWordFilter(int ilang, uint32_t hash) { Lang* p = PlangOfIlang(ilang); return p && p->FLangWordFilter(hash); }
Stl* StlLangCustomPatterns(int ilang) { Lang* p = PlangOfIlang(ilang); return p ? p->stlCustom : nullptr; }

bool FLangInsertPattern(int ilang, int i, const char* szPattern, int tt, int kindRex)
{
    Lang* p = PlangOfIlang(ilang);
    if (!p || !p->stlCustom)
        return false;
    // The kind goes in the upper 16 bits and the symbol type in the lower 16: kind 1 with type 5
    // gives 0x00010005. The mask stops a negative type from spilling into the kind, and the
    // unsigned shift avoids signed overflow.
    int32_t val = static_cast<int32_t>((static_cast<uint32_t>(kindRex) << 16) | (static_cast<uint32_t>(tt) & 0xFFFF));
    return FInsertSzInStl(p->stlCustom, i, szPattern, val) != 0;
}

bool FLangAppendPattern(int ilang, const char* szPattern, int tt, int kindRex)
{
    return FLangInsertPattern(ilang, -1, szPattern, tt, kindRex);
}

void LangEmptyPatterns(int ilang)
{
    // What remains depends on the language: LangMakefile's override puts its four built-in
    // patterns back, while LangJson's just clears the regex flag.
    if (Lang* p = PlangOfIlang(ilang))
        p->InitParsePatterns();
}

void GetLangCommentDelimiters(int ilang, char* szLine, char* szBlockStart, char* szBlockEnd)
{
    Lang* p = PlangOfIlang(ilang);
    GetCommentDelimiters(p ? &p->ranges : nullptr, szLine, szBlockStart, szBlockEnd);
}

bool FLineStartRangeStyle(int ilang, const char* szLine, int* pstyle)
{
    Lang* p = PlangOfIlang(ilang);
    if (!p)
        return false;
    const char* pch = szLine;
    // Leading blanks are skipped but the column still counts from the line start: a line with two
    // spaces before its marker is tested at column 2.
    while (*pch == ' ' || *pch == '\t')
        ++pch;
    int i = IRangeStartingAt(&p->ranges, szLine, pch, static_cast<int>(pch - szLine), -1, false);
    // On false *pstyle is left as the caller had it.
    if (i < 0)
        return false;
    *pstyle = PrangeAt(&p->ranges, i)->style;
    return true;
}

void RefreshLangStyles(int ilang)
{
    Lang* p = PlangOfIlang(ilang);
    if (!p)
        return;
    if (p->stlKeywords) {
        ResolveKeywordStyles(p->stlKeywords);
    }
    RefreshRangeStyles(&p->ranges);
}

bool FLangIterNext(int* pilang)
{
    // Start with *pilang at -1 to get slot 0 first. Empty slots are passed over, and at the end
    // *pilang keeps its last value.
    for (int i = *pilang + 1; i < CLangHighWater(); ++i)
        if (PlangInSlot(i)) {
            *pilang = i;
            return true;
        }
    return false;
}

bool FLangCFamily(int ilang)
{
    // The raw index is tested, without the fallback to None. In the built-in table these are C,
    // C/C++, Java, IDL, JavaScript, C#, PHP and Objective-C; the macro language (4) is left out
    // although it is built on LangC.
    switch (ilang) {
    case 1: case 3: case 7: case 12: case 13: case 14: case 20: case 21: return true;
    default: return false;
    }
}

bool FLangIsMarkup(int ilang) { return ilang == 8 || ilang == 19 || ilang == 23 || ilang == 24; }
bool FLangIsHtmlPage(int ilang) { return ilang == 8 || ilang == 23 || ilang == 24; }
bool FLangEmbeddableScript(int ilang) { return ilang == 9 || ilang == 10 || ilang == 13 || ilang == 20; }

// ---- Lookup types ----

void TtmSetTwo(Ttm* pttm, int tt1, int tt2)
{
    // Adds to the set and clears nothing, despite the name; BuildLookupTypes relies on this to
    // pile up types.
    TtmAdd(pttm, tt1);
    TtmAdd(pttm, tt2);
}

namespace {

int ilangLookupCached = -1;   // the language whose mask is kept, -1 none
Ttm ttmLookupCached = {};

void BuildLookupTypes(int ilang, Ttm* pttm)
{
    *pttm = ttmFunctionLike;
    TtmSetTwo(pttm, ttVariable, ttExternVariable);
    if (ilang == 10)
        return;   // Visual Basic: no further kinds of declaration
    TtmSetTwo(pttm, ttConstant, ttPrototype);
    TtmSetTwo(pttm, ttDataMember, ttParameter);
    TtmSetTwo(pttm, ttMemberPrototype, 41);   // 41 Template Parameter
    // The types above are common to all languages but Visual Basic. None gets the widest set,
    // typedefs and enums included; Python adds classes, and languages without a case, user
    // languages among them, add nothing.
    switch (ilang) {
    case 0:
        TtmSetTwo(pttm, ttStructure, ttUnion);
        TtmSetTwo(pttm, ttTypedef, ttEnum);
        TtmSetTwo(pttm, ttClass, ttInterface);
        TtmSetTwo(pttm, ttClassPlaceholder, ttClassTemplate);
        TtmSetTwo(pttm, ttClassTemplatePlaceholder, ttIdlInterface);
        break;
    case 1: case 3: case 7: case 14: case 20:
        TtmSetTwo(pttm, ttStructure, ttUnion);
        TtmSetTwo(pttm, ttClass, ttInterface);
        TtmSetTwo(pttm, ttClassPlaceholder, ttClassTemplate);
        TtmSetTwo(pttm, ttClassTemplatePlaceholder, ttIdlInterface);
        if (ilang == 14)
            TtmAdd(pttm, 44);   // C# Class Property
        break;
    case 22:
        TtmAdd(pttm, ttClass);
        break;
    default:
        break;
    }
}

}  // namespace

void GetLangLookupTypes(int ilang, Ttm* pttm)
{
    if (ilang < 0 || ilang >= CLangHighWater() || !PlangInSlot(ilang))
        ilang = ilangNone;
    // The function-like set is made at start-up; a mask asked for before it is not kept.
    if (ilang != ilangLookupCached) {
        // With an empty function-like set the key goes back to -1, which no index reaching this
        // point can equal, so the next call builds again.
        BuildLookupTypes(ilang, &ttmLookupCached);
        ilangLookupCached = FTtmEmpty(ttmFunctionLike) ? -1 : ilang;
    }
    *pttm = ttmLookupCached;
}
