// srlrel.cpp: relation expansion: the walk over a list, the relation callback that picks how
// an entry is expanded, the call scan of a function's body, declarations at a file line, and
// the top-level builds with their nesting limit and progress.
#include "symbols/srl.h"
#include "symbols/comet.h"
#include "symbols/lookup.h"
#include "symbols/tag.h"
#include "symbols/tagctx.h"
#include "symbols/tagdesc.h"
#include "symbols/tagdoc.h"
#include "symbols/tagsel.h"
#include "symbols/tgl.h"
#include "symbols/tll.h"
#include "doc/doc.h"
#include "doc/doclang.h"
#include "display/swmdi.h"
#include "doc/docload.h"
#include "doc/mrklink.h"
#include "lang/langbase.h"
#include "lang/parse.h"
#include "lang/tlu.h"
#include "lang/tok.h"
#include "project/project.h"
#include "search/search.h"
#include "toolbox/dlgalert.h"
#include "toolbox/erc.h"
#include "toolbox/heap.h"
#include "toolbox/stl.h"
#include "toolbox/strings.h"
#include "toolbox/util.h"
#include <cctype>
#include <cstdio>
#include <cstring>

// Grows a tree of related symbols inside a flat list, where the entries below a symbol follow it
// directly at deeper levels. A build request becomes a list with one root and a set of expansion
// settings; FExpandSrl walks the list, RelationCallback narrows the settings for one entry, and
// the expanders insert children behind it for the same walk to reach. Inserting and deleting shift
// entries, so code works by index and fetches an entry again after a call that may change the
// list. A false result can mean a stop or a removed entry, which the walk tells apart by serial
// number.
const char szRelationTooDeep[] = "Symbol relationship hiearchy is too deep for complete calculation.";

namespace {

// Raised by NestScope while a build expands its tree and compared with cRelationBuildsMax before
// that. A build of depth 0 returns earlier and is not counted.
int cBuildsNested;
// Grows by one for each body FScanCalls starts to read and is not reset here, so two readings must
// be subtracted to count the scans between them.
int cBodyScans;

// The first mask is cleared from the caller's lookup flags, then the second is set. They share no
// bit, so neither undoes the other.
constexpr uint32_t grfCallsDrop = 0x11006, grfCallsAdd = 0xA81;

// Matches by display name, so the exclusion list must hold names in the form GetTagLocDisplayName
// gives. Without a list nothing is excluded.
bool FExcluded(const SrlExpand* pex, const TagLoc* ploc)
{
    if (!pex->stlExclude)
        return false;
    char sz[256];
    GetTagLocDisplayName(ploc, sz);
    int i;
    return FSearchSzInStl(pex->stlExclude, sz, &i, nullptr) != 0;
}

bool FInterrupted(const SrlExpand* pex) { return FCheckInterruptIf(pex->fInterruptible); }

// The relation by which the entry's children are made: the rule of its kind, or with a rule of
// Calls and Callers the relation it was added by.
int RelationOfEntry(const Srle* pe, const TagLoc* ploc, const SrlExpand* pex)
{
    // Under a Calls and Callers rule an entry added by relCalls is expanded by relCalls, and one
    // added as a reference holder by relReferences. The root depends on FBuildFrom having set its
    // relAdded.
    int rel = DefaultRelationOf(ploc, &pex->rules);
    return rel == relCallsAndCallers ? pe->relAdded : rel;
}

// Types Used keeps only children that resolve to a bottom base type.
bool FDropUnresolvedTypes(Srl* psrl, int i, int cAdded, const SrlExpand* pex)
{
    const uint32_t grf = (pex->grfLookup & ~grfCallsDrop) | 0x801;
    int level = LevelOfSrle(PsrleAt(psrl, i)) + 1;
    // cAdded limits how many direct children are tested. A kept child is passed with its whole
    // subtree; a deleted one leaves j in place, since the next child has moved there: with
    // children at 5, 6 and 7, deleting 6 puts the old 7 at 6.
    for (int j = i + 1; cAdded > 0 && j < CSrle(psrl); --cAdded) {
        if (LevelOfSrle(PsrleAt(psrl, j)) != level)
            break;
        TagLoc loc;
        TagLocFromSrle(psrl, j, &loc);
        if (TluToBottomBaseType(&loc, false, grf)) {
            j = ISrleAfterSubtree(psrl, j);
            continue;
        }
        // An interrupted lookup fails just as an unresolvable type does, so this test must come
        // before the deletion, or a stop would remove types that do resolve.
        if (FInterrupted(pex))
            return false;
        SrlDeleteEntry(psrl, j);
    }
    return true;
}

// Children made by the contents step carry the relation they were added for, so that a rule of
// Calls and Callers follows it further and the relation's place can be told (base classes).
void StampChildren(Srl* psrl, int i, int cAdded, int rel)
{
    if (cAdded <= 0 || i >= CSrle(psrl))
        return;   // nothing added, or the entry itself was removed
    int level = LevelOfSrle(PsrleAt(psrl, i)) + 1;
    // cAdded is the growth of the list and includes deeper entries when a twin's subtree was
    // copied. Those use up the count but are not stamped, and a direct child that already carries
    // another relation keeps it.
    for (int j = i + 1; cAdded > 0 && j < CSrle(psrl); ++j, --cAdded)
        if (LevelOfSrle(PsrleAt(psrl, j)) == level && PsrleAt(psrl, j)->relAdded == relContents)
            PsrleAt(psrl, j)->relAdded = rel;
}

// A Type Definition stands for the type its declaration names, followed once more.
bool FReplaceTypedefByNamed(Srl* psrl, int i, const TagLoc* ploc, const SrlExpand* pex)
{
    TagLoc loc;
    CopyTagLoc(&loc, ploc);
    if (!FTagLocDeclaredType(&loc, false, pex->grfLookup))
        return true;
    // If this second step finds nothing, the entry stays the typedef and its contents are expanded
    // as they are. Only an interrupt makes it a failure.
    if (!FTagLocDeclaredType(&loc, false, pex->grfLookup))
        return !FInterrupted(pex);
    FSrlReplaceEntry(psrl, i, &loc, LevelOfSrle(PsrleAt(psrl, i)));
    return true;
}

// What a reference relation adds: the holders of the types it names or (Modules, Files) the files.
void SetReferenceShow(int rel, SrlExpand* pex)
{
    switch (rel) {
    // Adds to the types the build asked for, whereas the three cases below replace them.
    case relReferences: TtmAdd(&pex->ttmShow, ttFile); break;
    case relRefByFunctions: pex->ttmShow = ttmFunctionLike; break;
    case relRefByTypes: pex->ttmShow = ttmTypeName; break;
    case relRefByClasses: pex->ttmShow = ttmClassLike; break;
    // Modules and Files. The option flag makes FExpandReferences add the search's containers
    // without testing them against ttmShow.
    default:
        TtmSetAllBits(&pex->ttmShow);
        pex->grfOptions |= fSrlAddFiles;
        break;
    }
}

}  // namespace

int CSrlBodyScans() { return cBodyScans; }
bool FRelationBuildActive() { return cBuildsNested > 0; }
int CRelationBuildsNested() { return cBuildsNested; }

// Expands one entry by one step and leaves its new children to the walk. False means either that
// the work stopped or that entry i was deleted, so the caller has to check whether the entry is
// still there.
bool RelationCallback(Srl* psrl, int i, SrlExpand* pex)
{
    TagLoc loc;
    if (!TagLocFromSrle(psrl, i, &loc))
        return false;
    // An excluded entry stays in the list but gets no children.
    if (FExcluded(pex, &loc))
        return true;
    const int rel = RelationOfEntry(PsrleAt(psrl, i), &loc, pex);
    // Must be set before any expander runs: IFindExpandedTwin accepts only a twin expanded by the
    // same relation, and FExpandReferences reads it to recognize a search for callers.
    PsrleAt(psrl, i)->relExpanded = rel;
    const int tt = loc.info.tt;
    const bool fClassLike = FTtInTtm(ttmClassLike, tt);
    // The settings are shared by the whole walk and the cases below change them. Each case
    // therefore leaves by break, not return; otherwise one entry's type filter would carry over to
    // the next.
    const Ttm ttmSaved = pex->ttmShow;
    const uint32_t grfSaved = pex->grfOptions;
    bool fOk = true;
    switch (rel) {
    case relCalls:
        if (FTtInTtm(ttmFunctionLike, tt)) {
            TtmSetAllBits(&pex->ttmShow);
            fOk = FExpandCalls(psrl, i, pex);
        } else if (fClassLike || tt == ttBaseClassRef) {
            // A class makes no calls itself, so its functions become the children. Stamped with
            // relCalls, they go on to their own calls under a Calls and Callers rule.
            pex->ttmShow = ttmFunctionLike;
            int cBefore = CSrle(psrl);
            fOk = FExpandContents(psrl, i, pex);
            StampChildren(psrl, i, CSrle(psrl) - cBefore, relCalls);
        }
        break;
    case relContents: case relProperties: case relMemberFunctions: case relTypesUsed: case relMemberClasses:
    case relMemberTypes: {
        const bool fHolds = FTtInTtm(ttmContainer, tt) || FTtInTtm(ttmHasTypeText, tt) || FTtInTtm(ttmDeclOnly, tt) ||
                            tt == ttFile;
        // Functions and prototypes get no children from these relations, even where one of the
        // sets above includes them.
        if (!fHolds || FTtInTtm(ttmFunctionOrProto, tt))
            break;
        switch (rel) {
        case relContents:
            TtmSetAllBits(&pex->ttmShow);
            break;
        case relProperties: case relTypesUsed:
            TtmSetAllBits(&pex->ttmShow);
            TtmSubtract(&pex->ttmShow, &ttmFunctionOrProto);
            break;
        case relMemberFunctions:
            pex->ttmShow = ttmFunctionOrProto;
            break;
        case relMemberClasses:
            pex->ttmShow = ttmMemberOwner;
            break;
        default:
            pex->ttmShow = ttmTypeName;
            break;
        }
        // The replacement changes entry i in the list, and FExpandContents reads it from there, so
        // the named type is what gets expanded. The local loc and tt still describe the typedef.
        if (rel == relContents && tt == ttTypedef && !FReplaceTypedefByNamed(psrl, i, &loc, pex)) {
            fOk = false;
            break;
        }
        // Counted after the replacement above, so that the difference covers only what the
        // contents step adds.
        int cBefore = CSrle(psrl);
        fOk = FExpandContents(psrl, i, pex);
        StampChildren(psrl, i, CSrle(psrl) - cBefore, rel);
        // Requires success: after a failure entry i may have been deleted, and the entries behind
        // that index would belong to something else.
        if (fOk && rel == relTypesUsed)
            fOk = FDropUnresolvedTypes(psrl, i, CSrle(psrl) - cBefore, pex);
        break;
    }
    case relDerivedClasses:
        if (fClassLike) {
            pex->ttmShow = ttmClassLike;
            fOk = FExpandDerivedClasses(psrl, i, pex);
        }
        break;
    case relBaseClasses: case relInheritance:
        // The children of this relation are base class references themselves, so they must be
        // accepted here for the tree to go past its first level. FExpandContents resolves such an
        // entry before reading its contents.
        if (fClassLike || tt == ttBaseClassRef) {
            TtmSetSingle(&pex->ttmShow, ttBaseClassRef);
            int cBefore = CSrle(psrl);
            fOk = FExpandContents(psrl, i, pex);
            StampChildren(psrl, i, CSrle(psrl) - cBefore, relBaseClasses);
        }
        break;
    case relReferences: case relRefByFunctions: case relRefByModules: case relRefByFiles: case relRefByTypes:
    case relRefByClasses:
        SetReferenceShow(rel, pex);
        fOk = FExpandReferences(psrl, i, pex);
        break;
    case relTypeOf:
        TtmSetAllBits(&pex->ttmShow);
        // Makes FExpandContents add one child, the bottom base type, in place of the contents. If
        // no such type is found the entry stays without children.
        pex->grfOptions |= fSrlTypeOfMode;
        fOk = FExpandContents(psrl, i, pex);
        break;
    case relContainer:
        fOk = FExpandContainer(psrl, i, pex);
        break;
    default:
        break;   // None, Friends, Calls and Callers
    }
    pex->ttmShow = ttmSaved;
    pex->grfOptions = grfSaved;
    return fOk;
}

// The walk visits entries in list order, so children inserted right after an entry are visited
// (and expanded) before its next sibling: the tree grows depth first. An entry the callback
// removed (a declaration that stands for nothing) leaves its place to the next one.
bool FExpandSrl(Srl* psrl, int iStart, SrlExpand* pex)
{
    if (iStart < 0 || iStart >= CSrle(psrl))
        return false;
    pex->fInterruptible = (pex->grfExpand & fSrlInterruptible) != 0;
    // Depth counts from the start entry, not from the root. Starting at level 2 with depth 3,
    // entries at levels 2, 3 and 4 are expanded and the deepest children stand at level 5, since 5
    // - 2 is no longer below 3.
    pex->levelBase = LevelOfSrle(PsrleAt(psrl, iStart));
    HCURSOR hcurOld = pex->fInterruptible ? nullptr : ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
    // Paired with EndQuietLoad after the loop, so the loop must be left by break or by its
    // condition and not by a return.
    BeginQuietLoad();
    // Lookups that run short of memory find nothing: a tree built so would pass for whole.
    const bool fLowBefore = FErcLowMemory();
    bool fOk = true;
    // The end of the subtree, exclusive. It moves with the net change in list size: a lone root
    // has lim 1, and after three children are added lim is 4. A deletion lowers it in the same
    // way.
    int lim = ISrleAfterSubtree(psrl, iStart);
    for (int i = iStart; fOk && i < lim;) {
        Srle* pe = PsrleAt(psrl, i);
        // An entry already expanded is not expanded twice, but the walk still goes on into its
        // existing children.
        if (!(pe->node & fSrleExpanded) && LevelOfSrle(pe) - pex->levelBase < pex->depth &&
            LevelOfSrle(pe) < levelSrleMax) {
            // Marked before the callback because inserting children may move the list's storage,
            // after which pe must not be used. The serial is copied out for the same reason.
            pe->node |= fSrleExpanded;
            const uint32_t serial = pe->serial;
            const int cBefore = CSrle(psrl);
            bool fDone = RelationCallback(psrl, i, pex);
            lim += CSrle(psrl) - cBefore;
            // Only a shortage that arose during this walk ends it. One already pending at the
            // start says nothing about this tree.
            if (!fLowBefore && FErcLowMemory()) {
                fOk = false;
                break;
            }
            if (!fDone) {
                // After a deletion the index belongs to the next entry or lies past the end, so
                // identity is judged by serial. Only a deleted entry below the start lets the walk
                // go on, without advancing i; a lost start entry, a surviving entry or an
                // interrupt ends it.
                bool fGone = i >= CSrle(psrl) || PsrleAt(psrl, i)->serial != serial;
                if (!fGone || i == iStart || FInterrupted(pex)) {
                    fOk = false;
                    break;
                }
                continue;
            }
        }
        if ((pex->grfExpand & fSrlShowProgress) && FProgressUpdate(-1))
            fOk = false;
        else if (FInterrupted(pex))
            fOk = false;
        ++i;
    }
    EndQuietLoad();
    if (hcurOld)
        ::SetCursor(hcurOld);
    return fOk;
}

// ---- Calls ----

bool FExpandCalls(Srl* psrl, int i, SrlExpand* pex)
{
    SadInfo info;
    // A copy, because reusing a twin can insert entries and move the one this came from.
    CopySadInfo(&info, &PsrleAt(psrl, i)->info);
    // Reuse is refused unless all types are shown, which is why RelationCallback sets every bit
    // before calling here.
    if (FReuseIdenticalExpansion(psrl, pex, i, &info))
        return true;
    if (info.tt != ttFunction && info.tt != ttMacro && info.tt != ttMemberFunction && info.tt != ttFunctionTemplate)
        return true;
    TagLoc loc;
    TagLocFromSrle(psrl, i, &loc);
    if (pex->fInterruptible)
        loc.grf |= fLocInterruptible;
    // A document that cannot be loaded leaves the function without callees and the walk continues;
    // only an interrupt counts as failure.
    if (!TagLocLoadDoc(&loc))
        return !FInterrupted(pex);
    // Written back before the scan, which copies this entry as the symbol to leave out and reads
    // the body from loc. Both must describe the same symbol.
    CopySadInfo(&PsrleAt(psrl, i)->info, &loc.info);
    bool fOk = FScanCalls(psrl, i, &loc, pex);
    // In mode 1 the children keep the order in which the scan met the calls.
    if (psrl->sortMode != 1)
        SrlSortRange(psrl, i, psrl->sortMode, psrl->windowWord);
    TagLocReleaseDoc(&loc);
    return fOk;
}

// Reads the body token by token; a name directly before "(" (in the C family; elsewhere every
// name) is looked up as a function-like reference where it stands, so that qualifiers, scopes
// and imports count as they would for a jump from there.
bool FScanCalls(Srl* psrl, int i, const TagLoc* ploc, const SrlExpand* pex)
{
    Doc* pdoc = ploc->doc;
    if (!pdoc)
        return true;
    // Counted only here, past the test for a document, so reused expansions do not add to it.
    ++cBodyScans;
    const uint32_t grf = (pex->grfLookup & ~grfCallsDrop) | grfCallsAdd;
    const int ilang = LangAtPos(ploc->info.ilang, pdoc, ploc->info.lnFirst, ploc->info.ichFirst);
    const bool fParenOnly = FLangCFamily(ilang);
    const int level = LevelOfSrle(PsrleAt(psrl, i)) + 1;
    const bool fDrop = (pex->grfExpand & fSrlDropRepeats) != 0;
    SadInfo self;
    CopySadInfo(&self, &PsrleAt(psrl, i)->info);
    TOK* ptok = PtokInit(nullptr, nullptr);
    if (!ptok)
        return false;
    ptok->SetLanguage(ilang);
    ptok->SetDocPos(pdoc, ploc->info.lnFirst, ploc->info.ichFirst);
    int32_t cln = ploc->info.cln > 0 ? ploc->info.cln : 1;
    ptok->SetEnd(ploc->info.lnFirst + cln, 0);
    ptok->SetInterruptCheck(pex->fInterruptible, 100);
    // Tokens are length-prefixed: byte 0 holds the length and the text starts at byte 1. An empty
    // stPrev means that no token came before.
    unsigned char stPrev[258] = {0}, st[258];
    TokPos posPrev = {};
    int iAt = i + 1;
    bool fOk = true;
    for (;;) {
        if (!ptok->FNextToken(st)) {
            // Running out of text is the normal end. Any other reason to stop, an interrupt
            // included, makes the scan fail.
            fOk = ptok->szError == szTokEof;
            break;
        }
        // The decision comes one token late, because the token after the name has to be seen. In
        // f(g(x)) the first "(" makes f a candidate and the second makes g one; x is followed by
        // ")" and is passed over in the C family.
        bool fCandidate = stPrev[0] > 0 && (!fParenOnly || (st[0] == 1 && st[1] == '('));
        if (fCandidate) {
            char szName[256];
            memcpy(szName, stPrev + 1, stPrev[0]);
            szName[stPrev[0]] = 0;
            fCandidate = FLangIdentStart(ilang, szName[0]) && !isdigit((unsigned char)szName[0]) &&
                         !FLangIsKeyword(ilang, szName);
            // The reference is built from a line and column of pdoc, so a name whose position lies
            // in another document cannot be looked up this way.
            if (fCandidate && posPrev.pdoc == pdoc && posPrev.imac == 0) {
                TagRef ref;
                TagRefFromDocPos(&ref, pdoc, posPrev.ln, posPrev.ich);
                ref.ttmAccept = ttmFunctionLike;
                ref.ttmPrefer = ttmFunctionLike;
                Tll* ptll = nullptr;
                if (FTagRefLookup(&ref, grf, &ptll)) {
                    // One name may match several symbols, and each that passes the tests becomes a
                    // child.
                    for (int k = 0; k < CTll(ptll); ++k) {
                        const TagLoc* pfound = PlocAt(ptll, k);
                        const int tt = pfound->info.tt;
                        if (FSameSrlSymbol(&pfound->info, &self) || (pex->fExcludeMacros && tt == ttMacro))
                            continue;
                        const SrlMetricFilter& f = pex->filter;
                        // Applies to callable kinds only, and a max of 0 means no upper limit.
                        // With min 5 and max 0, a value of 12 stays and 3 goes; with max 10, the
                        // 12 goes too.
                        if (f.metric && FTtInTtm(ttmCallable, tt)) {
                            uint32_t v = CometValue(pfound->info.metrics[0], f.metric);
                            if (v < f.min || (f.max > 0 && v > f.max))
                                continue;
                        }
                        if (FExcluded(pex, pfound))
                            continue;
                        // Null means nothing was inserted, so iAt advances only on success and the
                        // children stay in order. If memory was the cause, FExpandSrl notices
                        // after the callback.
                        if (Srle* pNew = PsrleAddNoRepeat(psrl, iAt, &pfound->info, level, fDrop)) {
                            pNew->relAdded = relCalls;
                            // The line of the call, not of the called function's definition.
                            pNew->ln = posPrev.ln;
                            ++iAt;
                        }
                    }
                } else if (FInterrupted(pex)) {
                    FreeTll(ptll);
                    fOk = false;
                    break;
                }
                FreeTll(ptll);
            }
        }
        // Done for every token, candidate or not. The two extra bytes are the length byte and the
        // one behind the text.
        memcpy(stPrev, st, (size_t)st[0] + 2);
        posPrev = ptok->posLast;
    }
    delete ptok;
    return fOk;
}

// ---- References ----

// The symbols holding the entry's references (or, adding files, their files) go below it in the
// search's order: file by file, then by position, so that repeats of one holder are neighbours.
bool FExpandReferences(Srl* psrl, int i, SrlExpand* pex)
{
    SadInfo info;
    CopySadInfo(&info, &PsrleAt(psrl, i)->info);
    const bool fFiles = (pex->grfOptions & fSrlAddFiles) != 0;
    const bool fRefuseRepeat = !(pex->grfOptions & fSrlKeepDuplicateRefs);
    const bool fDrop = (pex->grfExpand & fSrlDropRepeats) != 0;
    const int level = LevelOfSrle(PsrleAt(psrl, i)) + 1;
    // A function that calls itself is among its callers; a Calls tree never lists one below itself.
    const bool fCallers = PsrleAt(psrl, i)->relExpanded == relRefByFunctions;
    SymbolRefList refs;
    if (!FFindSymbolReferences(&info, pex->fInterruptible, fFiles, nullptr, &refs)) {
        // A name that cannot be searched has no references; a stopped search is no whole list.
        if (FInterrupted(pex) || FErcLowMemory())
            return false;
        EmptySymbolRefList(&refs);
    }
    int iAt = i + 1;
    for (int k = 0; k < CSymbolRefs(&refs); ++k) {
        const SymbolRef* pref = PsymrefAt(&refs, k);
        Srle* pNew;
        if (fFiles) {
            pNew = PsrleAddNoRepeat(psrl, iAt, &pref->container, level, fDrop);
        } else {
            // A holder without levels or a name cannot stand as a symbol entry, and the type
            // filter set by SetReferenceShow applies here.
            if (pref->container.sad.cLevels == 0 || !pref->container.sad.szName[0] ||
                !FTtInTtm(pex->ttmShow, pref->container.tt))
                continue;
            TagLoc loc;
            ClearTagLoc(&loc);
            SetTagLocSadInfo(&loc, &pref->container);
            if (FExcluded(pex, &loc))
                continue;
            // The name where it is declared is no call of it.
            const bool fInBody = pref->ln != pref->container.lnName || pref->ich != pref->container.ichName;
            pNew = PsrleAdd(psrl, iAt, &pref->container, level, fDrop, fRefuseRepeat, fCallers && fInBody);
        }
        // Null is also the ordinary result for a refused repeat, so only a memory shortage is a
        // failure.
        if (!pNew) {
            if (FErcLowMemory())
                return false;
            continue;
        }
        pNew->relAdded = fFiles ? relRefByFiles : relReferences;
        pNew->ln = pref->ln;
        if (!fFiles)
            pNew->col = pref->ich;
        ++iAt;
    }
    return true;
}

// ---- Declarations at a line ----

bool TagLocFromFileLine(const char* szPath, int32_t ln, TagLoc* ploc, bool fInterruptible)
{
    // Set first, so that the early failures below leave the location naming the file.
    TagLocFromFile(ploc, szPath, iprojCurrent, false);
    if (ln < 0)
        return false;   // a damaged link names no line
    // A parse cut short for want of memory would leave the file standing for the symbol.
    const int32_t cFailures = CHeapFailures();
    Doc* pdoc = PdocFromPath(szPath);
    bool fOpened = false;
    if (!pdoc) {
        if (!(pdoc = PdocOpenTransient(szPath, iprojCurrent)))
            return false;
        // Hidden documents are passed over by FCollectPlaceholders, so this temporary one does not
        // add members to other expansions.
        pdoc->flags |= fDocHidden;
        fOpened = true;
    }
    bool fOk = true;
    if ((!FTglChild(pdoc->tgl) || !FDocParsed(pdoc)) && !FUpdateDocSymbols(pdoc, fInterruptible)) {
        if (FCheckInterruptIf(fInterruptible))
            fOk = false;
        // A failed parse is not fatal here: its error is cleared and the line can still stand for
        // the file.
        ErcClearParseFailure();
    }
    if (fOk && ln >= pdoc->cln)
        fOk = false;   // the file has no such line (any more)
    if (fOk && CHeapFailures() != cFailures) {
        ErcRaiseLowMemory();
        fOk = false;
    }
    if (fOk) {
        Tgl* ptgl = nullptr;
        // Searched from the far end of the line, so that a symbol beginning part way along it
        // counts as enclosing. Containers are tried first; a variable is taken only where no
        // container encloses the line.
        int iEntry = TglFindEnclosing(pdoc, ln, ichNextLine - 1, &ttmContainer, &ptgl);
        if (iEntry < 0)
            iEntry = TglFindEnclosing(pdoc, ln, ichNextLine - 1, &ttmVariable, &ptgl);
        if (iEntry >= 0 && ptgl) {
            TagLocFromTgle(ploc, ptgl, iEntry);
            ploc->doc = pdoc;
        } else {
            // With no enclosing symbol the location becomes the file itself, which
            // FAddContentsOfLoc expands by the document's top-level symbols.
            TagLocOfDocLine(pdoc, ln, szPath, ploc);
            SadSetSingle(&ploc->info.sad, szPath, 0);
            ploc->info.tt = ttFile;
        }
    }
    // Freed only if it was opened here and neither a view nor a window holds it. The location must
    // then drop its pointer, which would otherwise outlive the document.
    if (fOpened && pdoc->viewHolds == 0 && !FDocHasWindow(pdoc)) {
        DocFree(pdoc, false);
        ploc->doc = nullptr;
    }
    return fOk;
}

// A line without a link of its own counts for the nearest link above it. With no such link, or one
// that does not resolve, the location stays cleared.
bool FTagLocFromResultLine(Doc* pdoc, int32_t ln, TagLoc* ploc, bool fInterruptible)
{
    ClearTagLoc(ploc);
    int32_t lnLink = LnLinkAtOrBefore(pdoc, ln);
    char szPath[256];
    int32_t lnTarget = 0;
    if (lnLink < 0 || !FResolveSourceLink(pdoc, lnLink, szPath, &lnTarget, nullptr))
        return false;
    return TagLocFromFileLine(szPath, lnTarget, ploc, fInterruptible);
}

// ---- Builds ----

namespace {

// Counts a build for as long as the object lives, so the failing returns of FBuildFrom lower the
// count as well. Not copyable, since a copy would lower it twice.
struct NestScope {
    NestScope() { ++cBuildsNested; }
    ~NestScope() { --cBuildsNested; }
    NestScope(const NestScope&) = delete;
    NestScope& operator=(const NestScope&) = delete;
};

// Defaults come first and the build's values replace them, so reuse of expansions stays on unless
// the caller clears it. stlExclude is borrowed and must outlive the expansion.
void ExpandFromBuild(SrlExpand* pex, const SrlBuild* pb)
{
    SrlExpandInit(pex);
    pex->rules = pb->rules;
    pex->ttmShow = pb->ttmShow;
    pex->grfLookup = pb->grfLookup;
    pex->filter = pb->filter;
    pex->stlExclude = pb->stlExclude;
    pex->fExcludeMacros = pb->fExcludeMacros;
    pex->depth = pb->depth;
    if (pb->fKeepDuplicateRefs)
        pex->grfOptions |= fSrlKeepDuplicateRefs;
    if (pb->fExpandDuplicates)
        pex->grfExpand |= fSrlExpandDuplicates;
    if (pb->grfLookup & grfLookupInterruptible)
        pex->grfExpand |= fSrlInterruptible;
    // Progress is shown only if none of these lookup bits is set, so an interruptible build runs
    // without it.
    if (!(pb->grfLookup & (grfLookupInterruptible | grfLookupQuiet | 0x20000)))
        pex->grfExpand |= fSrlShowProgress;
}

// On success the caller owns the list and frees it with FreeSrl. On failure the output is null,
// because a partly built tree is freed and not handed out.
bool FBuildFrom(const SrlBuild* pb, Srl** ppsrlOut)
{
    *ppsrlOut = nullptr;
    if (pb->relation <= relNone || pb->relation >= cRelationTypes)
        return false;
    Srl* psrl = PsrlNewWithRoot(&pb->sad, pb->grfLookup, nullptr);
    if (!psrl)
        return false;
    psrl->sortMode = pb->sortMode;
    psrl->windowWord = pb->sortWindow;
    psrl->relType = pb->relation;
    // The root was added by no relation, so it takes the requested one. RelationOfEntry uses it
    // where the rule for the root's kind is Calls and Callers; otherwise the rule decides.
    PsrleAt(psrl, 0)->relAdded = pb->relation;
    // Depth 0 yields the bare root, with no progress and no test of the nesting limit.
    if (pb->depth == 0) {
        *ppsrlOut = psrl;
        return true;
    }
    SrlExpand ex;
    ExpandFromBuild(&ex, pb);
    ex.grfExpand |= fSrlDropRepeats;
    // Changes only the local settings: classes follow their bases, and for one level, whatever
    // depth was asked for.
    if (pb->relation == relInheritance) {
        ex.rules.forClasses = relBaseClasses;
        ex.depth = 1;
    }
    const bool fProgress = (ex.grfExpand & fSrlShowProgress) != 0;
    // Tested before this build counts itself, so at most cRelationBuildsMax expand at once. A
    // build without progress is refused without a message.
    if (cBuildsNested >= cRelationBuildsMax) {
        if (fProgress)
            AlertWarning("%s", szRelationTooDeep);
        FreeSrl(psrl);
        return false;
    }
    NestScope nest;
    char szName[256];
    SrleDisplayName(PsrleAt(psrl, 0), szName, false);
    if (fProgress)
        BeginProgressCancel(0, 0, "Building Relation Links for %s", szName);
    bool fOk = FExpandSrl(psrl, 0, &ex);
    if (fProgress)
        EndProgress();
    if (!fOk) {
        FreeSrl(psrl);
        return false;
    }
    *ppsrlOut = psrl;
    return true;
}

}  // namespace

void SrlBuildInit(SrlBuild* pb, const SadInfo* pinfo, int relation, int depth)
{
    // Zero stands for no metric filter, no exclusion list and sort mode 0; the fields whose
    // default is not zero are set below.
    memset(pb, 0, sizeof *pb);
    CopySadInfo(&pb->sad, pinfo);
    pb->relation = relation;
    pb->depth = depth;
    pb->grfLookup = grfLookupSymbols;
    ViewRelationRulesInit(&pb->rules);
    TtmSetAllBits(&pb->ttmShow);
}

// Null for prules, pttmShow or pfilter keeps the defaults of SrlBuildInit: standard rules, all
// types, no filter. It goes straight to FBuildFrom, so Calls and Callers is not split into two
// trees as FBuildRelation does.
bool FBuildRelationLinks(const SadInfo* pinfo, Srl** ppsrlOut, int relation, int depth, bool fExpandDuplicates,
                         uint32_t grfLookup, const ViewRelationRules* prules, const Ttm* pttmShow,
                         const SrlMetricFilter* pfilter, const Stl* stlExclude, bool fExcludeMacros,
                         bool fKeepDuplicateRefs, int sortMode, int sortWindow)
{
    SrlBuild b;
    SrlBuildInit(&b, pinfo, relation, depth);
    b.fExpandDuplicates = fExpandDuplicates;
    b.grfLookup = grfLookup;
    if (prules)
        b.rules = *prules;
    if (pttmShow)
        b.ttmShow = *pttmShow;
    if (pfilter)
        b.filter = *pfilter;
    b.stlExclude = stlExclude;
    b.fExcludeMacros = fExcludeMacros;
    b.fKeepDuplicateRefs = fKeepDuplicateRefs;
    b.sortMode = sortMode;
    b.sortWindow = sortWindow;
    return FBuildFrom(&b, ppsrlOut);
}

// Calls and Callers is built as two trees joined in one list, each with its own root. With 4
// entries for callees and 3 for callers the result has 7, with roots at 0 and 4.
bool FBuildRelation(const SrlBuild* pb, Srl** ppsrlOut)
{
    if (pb->relation != relCallsAndCallers)
        return FBuildFrom(pb, ppsrlOut);
    SrlBuild b = *pb;
    b.relation = relRefByFunctions;
    if (!FBuildFrom(&b, ppsrlOut))
        return false;
    b.relation = relCalls;
    Srl* psrlCalls = nullptr;
    if (!FBuildFrom(&b, &psrlCalls)) {
        FreeSrl(*ppsrlOut);
        *ppsrlOut = nullptr;
        return false;
    }
    // A callee tree of only its root is left out, so the result is then the caller tree alone.
    if (CSrle(psrlCalls) > 1) {
        // The callee tree goes in front; its entries change lists, their child lists with them.
        if (!(*ppsrlOut)->entries.PInsert(0, CSrle(psrlCalls), psrlCalls->entries.pData)) {
            FreeSrl(psrlCalls);
            FreeSrl(*ppsrlOut);
            *ppsrlOut = nullptr;
            return false;
        }
        for (int j = 0; j < CSrle(psrlCalls); ++j) {
            Srle* pe = PsrleAt(*ppsrlOut, j);
            // Both lists numbered their entries independently. FExpandSrl recognizes an entry by
            // its serial, so the moved ones need numbers unique in their new list.
            pe->serial = pe->order = ++(*ppsrlOut)->serialLast;
        }
        // The moved entries now own the child lists, so the old list must be emptied before
        // FreeSrl or those would be freed under the new one.
        psrlCalls->entries.count = 0;
        (*ppsrlOut)->fOrderDirty = 1;
    }
    FreeSrl(psrlCalls);
    return true;
}

// Expands an entry of an existing list in place, with depth counted from that entry. On failure
// the list remains the caller's, with whatever was added so far.
bool FExpandSrlEntry(Srl* psrl, int i, const SrlBuild* pb, bool fDropRepeats)
{
    SrlExpand ex;
    ExpandFromBuild(&ex, pb);
    // With reuse on, an entry that has an expanded twin could merely be marked as expanded and
    // show no children; here they are to appear under this entry.
    ex.grfOptions &= ~fSrlReuseExpansions;
    if (fDropRepeats)
        ex.grfExpand |= fSrlDropRepeats;
    return FExpandSrl(psrl, i, &ex);
}
