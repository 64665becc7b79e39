// taglocal.cpp: the innermost list at a position and the walks up through enclosing entries.
#include "symbols/taglocal.h"
#include "symbols/tagsel.h"
#include "display/swedit.h"
#include "display/swmdi.h"
#include "display/swsymbols.h"
#include "doc/doc.h"
#include "doc/docfetch.h"
#include "doc/doclang.h"
#include "doc/sel.h"
#include "lang/langbase.h"
#include "lang/parse.h"
#include "shell/config.h"
#include "toolbox/erc.h"
#include "toolbox/util.h"
#include <cstring>

namespace {

// Descends from a document's symbol list through child lists to the innermost one holding a
// position, parsing a scope's local symbols on demand when it gets there, and walks back up from a
// list to enclosing entries. The outcome of a parse stays in the tree, as a child list or as the
// ptglNoLocals marker for a scope that proved empty, so later descents reuse it. The upward walks
// share one convention: the entry with its list and row, or null with row -1. The parser is a
// replaceable pointer and must fill the child of the entry at the given row.
bool FLanguageParseLocals(Doc* pdoc, Tgl* ptgl, int i, bool fInterruptible)
{
    return FLangParseLocals(ptgl->ilang > 0 ? ptgl->ilang : pdoc->ilang, ptgl, i, fInterruptible);
}

PfnParseLocals pfnParseLocals = FLanguageParseLocals;
constexpr int cWalkMax = 200;   // no list nests deeper; a bound against a looping parent chain

bool FTransparent(int tt)
{
    return tt == ttInlineTypeRef || tt == ttBaseClassRef || tt == ttClassPlaceholder ||
           tt == ttClassTemplatePlaceholder || tt == ttImportedPackage || tt == ttLambda;
}

bool FFunctionLikeWithProto(int tt) { return FTtInTtm(ttmFunctionLike, tt) || tt == ttPrototype || tt == ttMemberPrototype; }

// Not while the document is being parsed, its list is held, or it cannot be parsed at all.
bool FParseAllowed(Doc* pdoc)
{
    // A null document is refused first, because the tests after it read the document.
    return pdoc && DocSymbolHolds(pdoc) == 0 && !FDocParsing(pdoc) && FDocParsable(pdoc);
}

// The child list of the first real scope above ptgl's transparent owners.
Tgl* PtglRealScope(Tgl* ptgl)
{
    Tgl* ptglOut = nullptr;
    int iOut = -1;
    Tgle* pe = TglSkipTransparentAncestors(ptgl, &ptglOut, &iOut, nullptr);
    if (pe && FTglChild(pe->child))
        return pe->child;
    // With no usable owner, ptglOut is either the list holding the entry found or the list where
    // the walk stopped.
    return ptglOut ? ptglOut : TglOutermost(ptgl);
}

// Members defined outside their class (void D::g() { }) are gathered under a hidden entry of
// their qualifier: position searches pass over it, but a position inside one of its members lies
// in that member's scope. The smallest such entry holding the position, or -1.
bool FTgleHiddenQualifier(const Tgle* pe)
{
    return (pe->flags & fTgleHidden) && FTtInTtm(ttmPlaceholderOrNamespace, pe->tt) && FTglChild(pe->child);
}

int IHiddenQualifierAt(const Tgl* ptgl, int32_t ln, int32_t ich, bool fByLine)
{
    return TglSmallestWhere(ptgl, ln, ich, fByLine, false, FTgleHiddenQualifier);
}

}  // namespace

void SetLocalsParser(PfnParseLocals pfn) { pfnParseLocals = pfn ? pfn : FLanguageParseLocals; }

bool FParseLocalsOfEntry(Doc* pdoc, Tgl* ptgl, int i, bool fInterruptible)
{
    if (!FParseAllowed(pdoc) || i < 0 || i >= CTgle(ptgl))
        return false;
    if (!pfnParseLocals(pdoc, ptgl, i, fInterruptible)) {
        // A failed parse is told by the return value alone, so the error it raised is cleared
        // here.
        ErcClear();
        return false;
    }
    return true;
}

// Each round finds the entry at the position in the current list and steps into its child list,
// until no entry matches or the entry has no locals. A column search then corrects positions on a
// header or a base class name, which belong to a scope further out.
Tgl* TglInnermostListAt(Doc* pdoc, Tgl* ptgl, int32_t ln, int32_t ich, bool fInterruptible, bool fByLine)
{
    if (!FTglChild(ptgl))
        return nullptr;
    for (int c = 0; c < cWalkMax; ++c) {
        int i = fByLine ? TglEntryAtLine(ptgl, ln) : TglSmallestAt(ptgl, ln, ich);
        if (i < 0)
            i = IHiddenQualifierAt(ptgl, ln, ich, fByLine);
        if (i < 0)
            break;
        // Tested at each level before the parse, the costly step. Null tells the caller the search
        // was cut short, unlike a list that merely ends early.
        if (FCheckInterruptIf(fInterruptible))
            return nullptr;
        Tgle* pe = PtgleAt(ptgl, i);
        // The marker is no list and must not be stepped into; it records an earlier parse that
        // found nothing.
        if (pe->child == ptglNoLocals)
            break;
        if (!FTglChild(pe->child)) {
            // Only scopes own local lists: a variable at the position has nothing to parse.
            if (!FTtInTtm(ttmContainer, pe->tt) || !LookupPrefs().ParseBeforeLookup ||
                !FParseLocalsOfEntry(pdoc, ptgl, i, fInterruptible))
                break;
            // pe was taken before the parse, so the entry is looked up again by its row.
            pe = PtgleAt(ptgl, i);
            if (!FTglChild(pe->child)) {
                pe->child = ptglNoLocals;   // parsed, and it holds no symbols: never again
                break;
            }
            SwsNoteSymbolListChanged(pdoc, ptgl, 1);
        }
        ptgl = pe->child;
    }
    // A line search has no meaningful column (TglInnermostListAtLine passes 0), so the corrections
    // below, which compare columns, are left out.
    if (fByLine)
        return ptgl;
    if (Tgle* pOwner = TglParentEntry(ptgl)) {
        bool fOnHeader = ln < pOwner->lnName || (ln == pOwner->lnName && ich <= pOwner->ichName);
        if (FFunctionLikeWithProto(pOwner->tt) && pOwner->tt != ttFunctionTemplate && fOnHeader) {
            ptgl = ptgl->parent;
            Tgle* pUp = TglParentEntry(ptgl);
            if (pUp && (pUp->tt == ttClassPlaceholder || pUp->tt == ttClassTemplatePlaceholder))
                ptgl = PtglRealScope(ptgl);
        } else if (FTransparent(pOwner->tt)) {
            ptgl = PtglRealScope(ptgl);
        } else if ((pOwner->tt == ttStructure || pOwner->tt == ttUnion || pOwner->tt == ttClass ||
                    pOwner->tt == ttInterface || pOwner->tt == ttIdlInterface) &&
                   ln == pOwner->lnName) {
            ptgl = PtglRealScope(ptgl->parent);   // on the class's name line: its enclosing scope
        }
    }
    // A base list can go on past the class's name line, which the test above does not cover. A
    // base class name is therefore looked for again here and placed in the scope around the class.
    int iAt = TglEntryAtName(ptgl, ln, ich);
    if (iAt >= 0 && PtgleAt(ptgl, iAt)->tt == ttBaseClassRef && ptgl->parent)
        ptgl = PtglRealScope(ptgl->parent);
    return ptgl;
}

Tgl* TglInnermostListAtLine(Doc* pdoc, int32_t ln, bool fInterruptible)
{
    return pdoc ? TglInnermostListAt(pdoc, pdoc->tgl, ln, 0, fInterruptible, true) : nullptr;
}

Tgl* TglInnermostListAtPos(Doc* pdoc, int32_t ln, int32_t ich, bool fInterruptible)
{
    return pdoc ? TglInnermostListAt(pdoc, pdoc->tgl, ln, ich, fInterruptible, false) : nullptr;
}

Tgle* TglAncestorOfTypes(Tgl* ptgl, Tgl** pptglOut, int* piOut, const Ttm* pttm)
{
    Tgl* p = ptgl;
    for (int c = 0; p && p->parent && c < cWalkMax; ++c) {
        int i = ItgleParent(p);
        // A list that its parent does not own has no entry to go on from, so the walk ends as if
        // nothing matched.
        if (i < 0)
            break;
        Tgle* pe = PtgleAt(p->parent, i);
        if (FTtInTtm(*pttm, pe->tt)) {
            *pptglOut = p->parent;
            *piOut = i;
            return pe;
        }
        p = p->parent;
    }
    *pptglOut = TglOutermost(ptgl);
    *piOut = -1;
    return nullptr;
}

Tgle* ScopeEntryOfList(Tgl* ptgl, Tgl** pptglOut, int* piOut) { return TglAncestorOfTypes(ptgl, pptglOut, piOut, &ttmScope); }

// Unlike TglAncestorOfTypes, a failed walk gives the list where it stopped (ptglStop, the top, or
// a list without an owner row), not the outermost one.
Tgle* TglSkipTransparentAncestors(Tgl* ptgl, Tgl** pptglOut, int* piOut, const Tgl* ptglStop)
{
    Tgl* p = ptgl;
    for (int c = 0; p && p->parent && p != ptglStop && c < cWalkMax; ++c) {
        int i = ItgleParent(p);
        if (i < 0)
            break;
        Tgle* pe = PtgleAt(p->parent, i);
        if (!FTransparent(pe->tt)) {
            *pptglOut = p->parent;
            *piOut = i;
            return pe;
        }
        p = p->parent;
    }
    *pptglOut = p;
    *piOut = -1;
    return nullptr;
}

// From the list of a struct local to a function this gives the function's own list. Outside any
// function, or when the function has no child list, it gives the outermost list.
Tgl* TglFunctionScope(Tgl* ptgl)
{
    Tgl* ptglOut = nullptr;
    int iOut = -1;
    Tgle* pe = TglAncestorOfTypes(ptgl, &ptglOut, &iOut, &ttmFunctionLike);
    if (pe && FTglChild(pe->child))
        return pe->child;
    return TglOutermost(ptgl);
}

void GetWordAt(Doc* pdoc, int32_t ln, int32_t ich, int* pichFirst, int* pichLim, char* szBuf)
{
    *pichFirst = IchTokenStart(pdoc, ln, ich);
    *pichLim = IchTokenEnd(pdoc, ln, *pichFirst);
    Sln sln;
    DocFetchLine(pdoc, ln, &sln);
    // The text is cut at the buffer's limit, but *pichLim keeps the token's real end, so the two
    // can differ for a very long token.
    CopyUtf8Cut(szBuf, sln.rgch + *pichFirst, *pichLim - *pichFirst, cchSadNameMax);
}

void SwSelectTagRefName(Sw* psw, const TagRef* pref)
{
    SwSetSel(psw, pref->lnName, pref->ichName, pref->lnName, pref->ichNameLim);
}

bool FLangHasLocalScopes(const Sel* psel)
{
    // No selection or no document counts as language 0, which the default case then judges.
    int lang = psel && psel->doc ? IlangAtPos(psel->doc, psel->lnFirst, psel->ichFirst) : 0;
    switch (lang) {
    case 1: case 2: case 3: case 4: case 5: case 7: case 9: case 10: case 12: case 13: case 14: case 20: case 21:
        return true;
    default:
        return FLangContainsSource(lang);
    }
}
