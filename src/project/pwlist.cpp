// pwlist.cpp: the project panels' trees: node builders, texts, sorts and the stored sort choice.
#include "project/pwlist.h"
#include "project/project.h"
#include "project/projdb.h"
#include "shell/dta.h"
#include "symbols/cit.h"
#include "symbols/cmdtag.h"
#include "symbols/comet.h"
#include "symbols/lookup.h"
#include "symbols/srl.h"
#include "symbols/tag.h"
#include "symbols/tixalloc.h"
#include "toolbox/erc.h"
#include "toolbox/file.h"
#include "toolbox/keyinp.h"
#include "toolbox/stl.h"
#include "toolbox/stldata.h"
#include "toolbox/strings.h"
#include "toolbox/util.h"
#include "toolbox/xmldoc.h"
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Builds, expands, sorts and formats the rows of a project panel tree, whose nodes hold a kind, a
// packed data word and a few index words. Expansion runs from FExpandPanelNode through the tree
// walk back into ExpandPanelNode, which picks a builder by node kind; the builder inserts children
// right behind the parent and takes them out again on failure. The sort fields kept in the tree
// steer both an explicit sort and the sort of freshly expanded children. Sorting reads one key per
// sibling first, then moves whole subtrees. File sizes, dates and file metrics are not kept in
// nodes but read from the project's records when needed.
constexpr char szEnumError[] = "TIX: Error while enumerating index.";
constexpr int cEntriesBetweenInterrupts = 100;
constexpr int cComparesBetweenCancels = 51;
constexpr int cNodesBetweenInterrupts = 201;
constexpr int ttPackage = 28, ttNamespace = 29;

// When set, this stands in for FUserCancel during sorts, so a cancel can be forced at a chosen
// compare.
bool (*pfnSortCancelTest)() = nullptr;

bool FSortCancelled() { return pfnSortCancelTest ? pfnSortCancelTest() : FUserCancel(); }


bool FPackageLike(int tt) { return tt == ttPackage || tt == ttNamespace; }

// Inverse of SetNodeIndexData; the two must agree on which index word holds what. The prefix is
// four raw bytes and need not end in a zero.
Tira TiraOfNode(const PanelNode* pnode)
{
    Tira tira;
    tira.rnTt = pnode->data;
    tira.metrics = pnode->rgwIndex[0];
    tira.grf = pnode->rgwIndex[1];
    memcpy(tira.rgchPrefix, &pnode->rgwIndex[2], 4);
    return tira;
}

void SetNodeIndexData(PanelNode* pnode, const Tira* ptira)
{
    pnode->data = ptira->rnTt;
    pnode->rgwIndex[0] = ptira->metrics;
    pnode->rgwIndex[1] = ptira->grf;
    memcpy(&pnode->rgwIndex[2], ptira->rgchPrefix, 4);
}

// Tests the kind first, because the record number of a node means a symbol record only for symbol
// nodes.
bool FReadNodeSymRec(int32_t iproj, const PanelNode* pnode, SymRec* prec)
{
    SymRecSource src;
    return pnode->kind == kindPanelSymbol && FSymRecSourceOfProj(iproj, &src) &&
           src.pfnRead(src.ctx, RnOfPanelSymbol(pnode), prec);
}

// The file record behind a symbol or file node; -1 for other nodes.
int32_t RnFileOfNode(int32_t iproj, const PanelNode* pnode)
{
    // A file node keeps its whole file index word in data, so the record number has to be masked
    // out.
    if (pnode->kind == kindPanelFile)
        return (int32_t)(pnode->data & rnFileMask);
    SymRec rec;
    if (pnode->kind == kindPanelSymbol && FReadNodeSymRec(iproj, pnode, &rec))
        return rec.rnFile;
    return -1;
}

// ---- Sorting ----

// What the comparison of one node needs, read once before the sort.
struct SortKey {
    int32_t     kind;
    // Place among the nodes as they were built; serves as the order for types 6 and 7 and breaks
    // ties between symbol metrics.
    int32_t     orderBuild;
    std::string text;       // the path, folder or node text the type compares
    uint32_t    cb;
    uint64_t    ftWrite;
    // Symbols fill word 0 only, from the node; files fill both, from the file record.
    uint32_t    rgwMetrics[2];
};

struct SortRun {
    int        sortType;
    bool       fInvert;
    int        metric;
    // Runs on across all sibling runs of one sort, so many short runs still reach a cancel test.
    int        cCompares;
    bool       fCancelled;
    bool       fCancelTests;
};

// True for a string that begins with "..", not for one that merely contains it.
bool FDotDotStart(const std::string& s) { return s.rfind("..", 0) == 0; }

// Takes 64 bits so that the difference of two 32-bit values cannot overflow before its sign is
// read.
int Sign(int64_t d) { return d < 0 ? -1 : d > 0 ? 1 : 0; }

// Negative when a goes before b, with inversion already applied. Keys that compare equal stay in
// their current order, because the caller uses a stable sort.
int CompareKeys(const SortKey& a, const SortKey& b, SortRun* prun)
{
    int c = 0;
    switch (prun->sortType) {
    case 0:
        c = CompareNameSz(a.text.c_str(), b.text.c_str());
        break;
    case 1:
        // Folders starting with ".." come first: a = "..\lib" and b = "src" give 0 - 1 = -1.
        // Inverting the sort puts them last.
        c = (int)FDotDotStart(b.text) - (int)FDotDotStart(a.text);
        if (!c)
            c = CompareNameSz(a.text.c_str(), b.text.c_str());
        break;
    case 2:
        c = Sign((int64_t)a.cb - (int64_t)b.cb);
        break;
    case 3:
        // Compared rather than subtracted, since the difference of two unsigned 64-bit times may
        // not fit a signed value.
        c = a.ftWrite < b.ftWrite ? -1 : a.ftWrite > b.ftWrite ? 1 : 0;
        break;
    case 4:
        if (a.kind == kindPanelSymbol && b.kind == kindPanelSymbol) {
            c = CometCompare(a.rgwMetrics[0], b.rgwMetrics[0], prun->metric);
            c = prun->fInvert ? -c : c;
            // Ties keep the build order in both directions.
            return c ? c : Sign((int64_t)a.orderBuild - b.orderBuild);
        }
        // A symbol against a file falls through with 0 and so counts as a tie.
        if (a.kind == kindPanelFile && b.kind == kindPanelFile)
            c = CometCompareWide(a.rgwMetrics, b.rgwMetrics, prun->metric);
        break;
    case 6:
    case 7:
        c = Sign((int64_t)a.orderBuild - b.orderBuild);
        break;
    default:
        c = CompareNameSz(a.text.c_str(), b.text.c_str());
        break;
    }
    return prun->fInvert ? -c : c;
}

// Gathers what CompareKeys will read for this sort type, so record reads happen once per node and
// not once per compare. Fields the type does not use stay zero or empty.
SortKey KeyOfNode(const PanelTree* ptree, const PanelNode* pnode, int sortType)
{
    SortKey key = {pnode->kind, pnode->orderBuild, "", 0, 0, {0, 0}};
    int32_t iproj = ptree->iproj;
    switch (sortType) {
    case 0:
    case 1:
    case 2:
    case 3: {
        FileRec rec;
        int32_t rnFile = RnFileOfNode(iproj, pnode);
        // Nodes without a readable file record keep the empty key: they compare as "", size 0 and
        // time 0.
        if (rnFile < 0 || !FReadFileRec(iproj, rnFile, &rec))
            break;
        key.cb = rec.cb;
        key.ftWrite = rec.ftWrite;
        char sz[256];
        if (sortType == 0) {
            GetProjFileFullPath(iproj, &rec, sz);
            char szRel[256];
            GetProjRelativePathRaw(iproj, sz, szRel);
            key.text = szRel;
        } else if (sortType == 1) {
            // Only the folder part is compared, so files of one folder tie and keep the order they
            // had.
            SplitPath(rec.szPath, sz, nullptr);
            key.text = sz;
        }
        break;
    }
    case 4:
        if (pnode->kind == kindPanelSymbol) {
            key.rgwMetrics[0] = pnode->rgwIndex[0];
        } else if (pnode->kind == kindPanelFile) {
            FileRec rec;
            if (FReadFileRec(iproj, (int32_t)(pnode->data & rnFileMask), &rec)) {
                key.rgwMetrics[0] = rec.metricsA;
                key.rgwMetrics[1] = rec.metricsB;
            }
        }
        break;
    case 6:
    case 7:
        break;
    default: {
        char sz[256];
        // The sort form of the text leaves out counts and extra columns, which would otherwise
        // take part in the comparison.
        FormatPanelNodeText(ptree, pnode, sz, true);
        key.text = sz;
        break;
    }
    }
    return key;
}

// Sorts the sibling runs at the level within [iFirst, iLim) into a copy of the nodes, each
// sibling taking its subtree along; the copy replaces the nodes only when no cancel came.
bool FSortLevelRange(PanelTree* ptree, int level, int iFirst, int iLim, SortRun* prun)
{
    size_t cbNode = (size_t)ptree->cbElement;
    std::vector<uint8_t> out;
    // Reserves the full range up front, since the copy ends up exactly as long as the range it
    // replaces.
    out.reserve((size_t)(iLim - iFirst) * cbNode);
    auto emit = [&](int i, int n) {
        const uint8_t* pb = (const uint8_t*)ptree->At(i);
        out.insert(out.end(), pb, pb + (size_t)n * cbNode);
    };
    struct Span {
        int iStart, iLim;
        SortKey key;
    };
    int i = iFirst;
    while (i < iLim && !prun->fCancelled) {
        // A node at another level is copied as it stands and separates sibling runs. Sorting level
        // 1 thus keeps each level 0 parent in place and sorts its children among themselves.
        if (LevelOfTrl(ptree, i) != level) {
            emit(i, 1);
            ++i;
            continue;
        }
        std::vector<Span> spans;
        int j = i;
        while (j < iLim && LevelOfTrl(ptree, j) == level) {
            // A subtree is cut at iLim so that nothing outside the range gets moved.
            int jLim = std::min(ITrlAfterSubtree(ptree, j), iLim);
            spans.push_back({j, jLim, KeyOfNode(ptree, PpanelNode(ptree, j), prun->sortType)});
            j = jLim;
        }
        // Once cancelled, the compare answers false at once so that the sort finishes quickly; its
        // result is thrown away below.
        std::stable_sort(spans.begin(), spans.end(), [&](const Span& a, const Span& b) {
            if (prun->fCancelled)
                return false;
            // With 51 compares between tests, the user is asked at compares 51, 102 and so on. The
            // count does not advance when tests are off.
            if (prun->fCancelTests && ++prun->cCompares % cComparesBetweenCancels == 0 && FSortCancelled()) {
                prun->fCancelled = true;
                return false;
            }
            return CompareKeys(a.key, b.key, prun) < 0;
        });
        for (const Span& s : spans)
            emit(s.iStart, s.iLim - s.iStart);
        i = j;
    }
    if (prun->fCancelled)
        return false;
    // Each node of the range was emitted once, so the copy fits exactly over the old nodes.
    memcpy(ptree->At(iFirst), out.data(), out.size());
    return true;
}

// Sorts by the fields stored in the tree, so callers set those first. Background work is never
// asked for a cancel; false means cancelled and the nodes are unchanged.
bool FSortRange(PanelTree* ptree, int level, int iFirst, int iLim)
{
    SortRun run = {ptree->sortType, ptree->fInvert != 0, ptree->metric, 0, false, !FInBackgroundWork()};
    BeginWaitCursor();
    bool fOk = FSortLevelRange(ptree, level, iFirst, iLim, &run);
    EndWaitCursor();
    return fOk;
}

// ---- Builders ----

struct PanelExpand {
    TrlExpand te;        // first: the walk hands this back
    int32_t   iproj;
    uint32_t  grf;
    int       cAdded;
};

// Sets kind, data and build order but not the index words; builders that need those fill them in
// afterwards. Null means the insert failed, and the builders then undo their work.
PanelNode* PnodeInsert(PanelTree* ptree, int i, int level, int kind, uint32_t data, int32_t orderBuild)
{
    auto* pnode = (PanelNode*)TrlInsertNode(ptree, i, 1, nullptr, level);
    if (pnode) {
        pnode->kind = kind;
        pnode->data = data;
        pnode->orderBuild = orderBuild;
    }
    return pnode;
}

// Decides whether new children need sorting at all: only at the level last sorted, and not when
// the order asked for is the one they were built in. For files (fPlainOrderToo) that is type 0 not
// inverted, for symbols type 6 not inverted.
bool FSortsNewNodes(const PanelTree* ptree, int level, bool fPlainOrderToo)
{
    if (ptree->levelSort != level)
        return false;
    if (fPlainOrderToo)
        return ptree->sortType != 0 || ptree->fInvert;
    return !(ptree->sortType == 6 && !ptree->fInvert);
}

// Packages and namespaces come from FSymbolsOfType, which gives each name once and in sorted
// order, so the list index can serve as build order.
bool FExpandPackage(PanelTree* ptree, int i, PanelExpand* ppe, int tt)
{
    Stl* stl = nullptr;
    if (!FSymbolsOfType(ppe->iproj, tt, &stl))
        return false;
    int level = LevelOfTrl(ptree, i) + 1;
    bool fOk = true;
    for (int k = 0; fOk && k < stl->count; ++k) {
        Tira tira;
        char sz[256];
        PvGetSzDataFromStl(stl, k, sz, &tira);
        PanelNode* pnode = PnodeInsert(ptree, i + 1 + k, level, kindPanelSymbol, 0, k);
        if (pnode)
            SetNodeIndexData(pnode, &tira);
        fOk = pnode != nullptr;
    }
    int c = fOk ? stl->count : 0;
    FreeHstl(stl);
    if (!fOk) {
        // Clears whatever now hangs below the node, however many of the inserts had worked.
        ptree->Delete(i + 1, CTrlDescendants(ptree, i));
        return false;
    }
    PanelNode* pgroup = PpanelNode(ptree, i);
    // The low 24 bits take the child count and the top byte stays: 0x1C000000 with 5 children
    // becomes 0x1C000005. FormatPanelNodeText reads the count back from there.
    pgroup->data = (pgroup->data & 0xFF000000) | ((uint32_t)c & 0xFFFFFF);
    ppe->cAdded += c;
    return true;
}

bool FExpandTypeGroup(PanelTree* ptree, int i, PanelExpand* ppe)
{
    int tt = TtOfPanelNode(PpanelNode(ptree, i));
    if (FPackageLike(tt))
        return FExpandPackage(ptree, i, ppe, tt);
    ProjRec* pproj = PprojIfOpen(ppe->iproj);
    Tix* ptix = pproj ? pproj->ptixSym : nullptr;
    // The range check has to come before ttmOneType is indexed. A project without a symbol index,
    // or a type out of range, expands to nothing and is no error.
    if (!ptix || tt < 0 || tt >= cTt)
        return true;
    // The error flag is cleared around the count so that a failure of this count can be told from
    // an older one; the older flag is put back afterwards.
    uint32_t grfErrBefore = ptix->grf & fTixError;
    ptix->grf &= ~fTixError;
    int32_t c = CTixEntriesOfTypes(ptix, &ttmOneType[tt]);
    bool fCountFailed = (ptix->grf & fTixError) != 0;
    ptix->grf |= grfErrBefore;
    if (fCountFailed) {
        ReportEnumerationError(ptix);
        return false;
    }
    if (c <= 0)
        return true;
    int level = LevelOfTrl(ptree, i) + 1;
    // Room for all counted entries is made in one insert, filled during the walk and trimmed at
    // the end, which avoids shifting the later rows once per symbol.
    if (!TrlInsertNode(ptree, i + 1, c, nullptr, level))
        return false;
    bool fMembers = (ppe->grf & fPanelExpandMembers) != 0;
    bool fOk = true, fError = false;
    int k = 0, cSeen = 0;
    TixBeginWalk(ptix);
    TixCursor cur = {0, 0};
    Tira tira;
    while (k < c && FTixNextEntry(ptix, &cur, &tira)) {
        // Leaves by break, not return, so that TixEndWalk still runs. Skipped entries count too,
        // so long stretches of other types stay interruptible.
        if ((ppe->grf & fPanelExpandInterrupt) && ++cSeen % cEntriesBetweenInterrupts == 0 && FCheckInterrupt()) {
            fOk = false;
            break;
        }
        if (TtOfTira(&tira) != tt || (tira.grf & (fTiraSyllable | fTiraLocal)) ||
            ((tira.grf & fTiraMember) && !fMembers))
            continue;
        PanelNode* pnode = PpanelNode(ptree, i + 1 + k);
        pnode->kind = kindPanelSymbol;
        SetNodeIndexData(pnode, &tira);
        pnode->orderBuild = k++;
    }
    // Finding fewer than c entries is normal, since the filter above skips some. It is an error
    // only if the walk also stopped before the last block. With k == c the cursor may well stand
    // short of the end.
    if (fOk && k < c && cur.iBlock < CTxbOfTix(ptix))
        fOk = !(fError = true);
    TixEndWalk(ptix);
    if (fError)
        ReportEnumerationError(ptix);
    if (!fOk) {
        ptree->Delete(i + 1, c);
        return false;
    }
    // Removes the nodes left unfilled: with c = 10 and k = 7, three nodes starting at i + 8.
    ptree->Delete(i + 1 + k, c - k);
    PanelNode* pgroup = PpanelNode(ptree, i);
    pgroup->data = (pgroup->data & 0xFF000000) | (uint32_t)k;
    ppe->cAdded += k;
    if (k > 1 && FSortsNewNodes(ptree, level, false))
        FSortRange(ptree, level, i + 1, i + 1 + k);
    return true;
}

// Shows what lies inside a symbol. Packages and namespaces are searched by name prefix, other
// symbols are resolved to a location whose contents are listed. A symbol that cannot be resolved
// gets no children but returns true, so the walk goes on.
bool FExpandSymbol(PanelTree* ptree, int i, PanelExpand* ppe)
{
    PanelNode node = *PpanelNode(ptree, i);
    int level = LevelOfTrl(ptree, i) + 1;
    int k = 0;
    bool fOk = true;
    if (FPackageLike(TtOfPanelNode(&node))) {
        SymRecSource src;
        if (!FSymRecSourceOfProj(ppe->iproj, &src))
            return true;
        Tira tiraNode = TiraOfNode(&node);
        char szName[256];
        TiraKeyText(&tiraNode, &src, szName);
        // The dot keeps the search to names below this one: Foo becomes "Foo.", which Foobar does
        // not match.
        std::string prefix = std::string(szName) + ".";
        Cot* pcot = PcotBuildSymbolSearch(grfCotMain, &ttmAll, ppe->iproj, prefix.c_str(),
                                          (ppe->grf & fPanelExpandInterrupt) != 0);
        if (!pcot)
            return false;
        for (int j = 0; fOk && j < CCot(pcot); ++j) {
            Tira tira;
            if (!CotItemEntry(pcot, j, &tira))
                continue;
            // k counts inserted nodes and j search items; they part as soon as an item is skipped,
            // and k keeps the children contiguous.
            PanelNode* pnode = PnodeInsert(ptree, i + 1 + k, level, kindPanelSymbol, 0, k);
            if (pnode) {
                SetNodeIndexData(pnode, &tira);
                ++k;
            }
            fOk = pnode != nullptr;
        }
        FreeCot(pcot);
    } else {
        TagLoc loc;
        if (!TagLocFromProjRecord(ppe->iproj, RnOfPanelSymbol(&node), &loc))
            return true;
        Srl* psrl = SrlNew();
        if (!psrl)
            return false;
        // The relation list does its own ordering, so the panel's sort choice is translated here
        // and the children are not sorted again below.
        psrl->sortMode = RelationSortOfPanelSort(ptree->sortType, ptree->fInvert != 0);
        SrlExpand ex;
        SrlExpandInit(&ex);
        TtmSubtract(&ex.ttmShow, &ttmPanelExcluded);
        ex.fInterruptible = (ppe->grf & fPanelExpandInterrupt) != 0;
        fOk = FAddContentsOfLoc(&loc, psrl, -1, 0, &ex);
        for (int j = 0; fOk && j < CSrle(psrl); ++j) {
            const SadInfo& info = PsrleAt(psrl, j)->info;
            // A node refers to its symbol by record number, so entries without one cannot become
            // nodes.
            if (info.sad.rnSym < 0)
                continue;
            // Record number in the low 24 bits, type in the top byte: record 0x12 of type 5 gives
            // 0x05000012.
            uint32_t data = ((uint32_t)info.sad.rnSym & 0xFFFFFF) | ((uint32_t)info.tt << 24);
            PanelNode* pnode = PnodeInsert(ptree, i + 1 + k, level, kindPanelSymbol, data, k);
            if (pnode) {
                pnode->rgwIndex[0] = info.metrics[0];
                // Of the flags only the local one is carried over, in its index form.
                pnode->rgwIndex[1] = (info.grf & fSadiLocal) ? fTiraLocal : 0;
                // Copies at most four characters and no end zero; a shorter name fills just its
                // own length.
                memcpy(&pnode->rgwIndex[2], info.sad.szName, std::min<size_t>(4, strlen(info.sad.szName)));
                ++k;
            }
            fOk = pnode != nullptr;
        }
        FreeSrl(psrl);
    }
    if (!fOk) {
        // Takes out exactly the k children inserted so far, which are contiguous behind the
        // parent.
        ptree->Delete(i + 1, k);
        return false;
    }
    ppe->cAdded += k;
    return true;
}

// Scans the whole file index and picks files by the type their path yields now, as the index
// itself is not grouped by type. A closed project gives no children and is no error.
bool FExpandDocType(PanelTree* ptree, int i, PanelExpand* ppe)
{
    ProjRec* pproj = PprojIfOpen(ppe->iproj);
    if (!pproj)
        return true;
    int idoctype = (int)(PpanelNode(ptree, i)->data & 0x3FF);
    int level = LevelOfTrl(ptree, i) + 1;
    int k = 0;
    for (int32_t pos = 0; pos < pproj->cFiles; ++pos) {
        uint32_t w = RgwFileIndex(pproj)[pos];
        char szPath[256];
        if (!GetProjFilePathOfRec(ppe->iproj, (int32_t)(w & rnFileMask), szPath) ||
            DocTypeOfFile(szPath) != idoctype)
            continue;
        // The full index word becomes the node's data; readers mask it with rnFileMask.
        if (!PnodeInsert(ptree, i + 1 + k, level, kindPanelFile, w, k)) {
            ptree->Delete(i + 1, k);
            return false;
        }
        ++k;
    }
    ppe->cAdded += k;
    if (k > 1 && FSortsNewNodes(ptree, level, true))
        FSortRange(ptree, level, i + 1, i + 1 + k);
    return true;
}

int ExpandPanelNode(Trl* trl, int i, TrlExpand* pte)
{
    auto* ptree = (PanelTree*)trl;
    // Valid because te is the first member of PanelExpand.
    auto* ppe = (PanelExpand*)pte;
    switch (PpanelNode(ptree, i)->kind) {
    case kindPanelTypeGroup:
        return FExpandTypeGroup(ptree, i, ppe);
    case kindPanelSymbol:
        return FExpandSymbol(ptree, i, ppe);
    case kindPanelDocType:
        return FExpandDocType(ptree, i, ppe);
    default:
        // Kinds without children, such as files, report success so that the walk continues.
        return 1;
    }
}

void FormatMetricValue(uint32_t value, char* szOut)
{
    // Zero is shown as an empty text, not as "0".
    if (value)
        snprintf(szOut, 256, "%d", (int)value);
    else
        *szOut = 0;
}

}  // namespace

// Reports the failure in three places: the log, the index itself and the pending error that the
// caller's false refers to.
void ReportEnumerationError(Tix* ptix)
{
    LogError("ERROR: %s", szEnumError);
    TixRaise(ptix, szEnumError);
    ErcSet(ercFileRead);
}

// Trees start in a sort type that suits their kind: 5 compares the node texts, while 6 and 7 keep
// the build order. Null when there is no memory; released with FreePanelTree.
PanelTree* HtrlNewPanelTree(int32_t iproj, int kind, int room)
{
    auto* ptree = (PanelTree*)TrlNew(cbPanelTreeHeaderMem, sizeof(PanelNode), room, false);
    if (!ptree)
        return nullptr;
    ptree->kind = kind;
    ptree->iproj = iproj;
    ptree->sortType = kind == treePanelFileTypes ? 5 : kind == treePanelSymbolTypes ? 7 : 6;
    ptree->fInvert = 0;
    ptree->levelSort = 0;
    ptree->metric = 0;
    ptree->grfOptions = 0;
    return ptree;
}

void FreePanelTree(PanelTree* ptree)
{
    if (ptree)
        FreeTrl(ptree);
}

// Appends at the end. The row count before the insert becomes the build order, so it rises from
// node to node across levels.
PanelNode* PpanelAddNode(PanelTree* ptree, int level, int kind, uint32_t data)
{
    return PnodeInsert(ptree, -1, level, kind, data, ptree->count);
}

// Opens one level below the row. A null tree or a row out of range gives false, and *pcAdded is 0
// on any failure.
bool FExpandPanelNode(PanelTree* ptree, int row, int32_t iproj, int* pcAdded, uint32_t grfExpand)
{
    PanelExpand pe = {};
    InitTrlExpand(&pe.te);
    pe.te.pfnExpand = ExpandPanelNode;
    pe.te.depth = 1;
    pe.iproj = iproj;
    pe.grf = grfExpand;
    bool fOk = ptree && row >= 0 && row < ptree->count && FTrlExpandToDepth(ptree, row, &pe.te);
    if (pcAdded)
        *pcAdded = fOk ? pe.cAdded : 0;
    return fOk;
}

// A new sort type starts uninverted. Choosing the current type again flips the direction if
// fToggle is set; otherwise nothing happens and false comes back, the same answer as for a
// cancelled sort.
bool FSetPanelTreeSort(PanelTree* ptree, int sortType, bool fToggle)
{
    bool fInvert = false;
    if (sortType == ptree->sortType) {
        if (!fToggle)
            return false;
        fInvert = !ptree->fInvert;
    }
    // A symbols tree has its sortable nodes at the top; the other kinds keep them one level down,
    // below their group nodes.
    int level = ptree->kind == treePanelSymbols ? 0 : 1;
    return SortPanelTree(ptree, sortType, fInvert, level);
}

// The fields are set before sorting because FSortRange reads them from the tree, and put back on a
// cancel so that they still describe the order of the nodes. They also govern children expanded
// later.
bool SortPanelTree(PanelTree* ptree, int sortType, bool fInvert, int level)
{
    int sortTypeBefore = ptree->sortType, fInvertBefore = ptree->fInvert, levelBefore = ptree->levelSort;
    ptree->sortType = sortType;
    ptree->fInvert = fInvert;
    ptree->levelSort = level;
    if (FSortRange(ptree, level, 0, ptree->count))
        return true;
    ptree->sortType = sortTypeBefore;
    ptree->fInvert = fInvertBefore;
    ptree->levelSort = levelBefore;
    return false;
}

// Null brings back the normal user cancel test.
void SetPanelSortCancelForTest(bool (*pfn)()) { pfnSortCancelTest = pfn; }

// Columns are separated by tabs. With fForSort the text stops at the name part, so size, date,
// metric and child count do not disturb a sort. szOut must hold 256 bytes.
void FormatPanelNodeText(const PanelTree* ptree, const PanelNode* pnode, char* szOut, bool fForSort)
{
    *szOut = 0;
    switch (pnode->kind) {
    case kindPanelTypeGroup: {
        int c = (int)(pnode->data & 0xFFFFFF);
        if (c && !fForSort)
            snprintf(szOut, 256, "%s (%d)", SzTagTypePluralName(TtOfPanelNode(pnode)), c);
        else
            CopyCut(szOut, SzTagTypePluralName(TtOfPanelNode(pnode)));
        break;
    }
    case kindPanelSymbol:
        FormatSymbolNodeText(ptree->iproj, ptree, pnode, szOut, fForSort, true);
        break;
    case kindPanelDocType: {
        char szName[256];
        GetDocType((int)(pnode->data & 0x3FF), nullptr, szName);
        CopyCut(szOut, szName);
        break;
    }
    case kindPanelFile: {
        int32_t iproj = ptree->iproj;
        int32_t rn = (int32_t)(pnode->data & rnFileMask);
        char szRel[256];
        GetFileRecRelativePath(iproj, rn, szRel);
        // Name first and folder second, so that a sort by this text goes by file name before
        // folder.
        if (ptree->grfOptions & fPanelNameFolder) {
            char szPath[256], szRaw[256], szDir[256], szName[256];
            GetProjFilePathOfRec(iproj, rn, szPath);
            GetProjRelativePathRaw(iproj, szPath, szRaw);
            SplitPath(szRaw, szDir, szName);
            PrettyCasePath(szDir);
            PrettyCasePath(szName);
            snprintf(szOut, 256, "%s\t%s", szName, szDir);
        } else {
            CopyCut(szOut, szRel);
        }
        if (fForSort)
            break;
        FileRec rec;
        bool fRec = FReadFileRec(iproj, rn, &rec);
        // The columns are gathered in a string, as together they can outgrow 256 bytes, and go
        // back into szOut at the end.
        std::string s = szOut;
        if (ptree->grfOptions & fPanelShowSize) {
            char sz[32];
            // An unreadable record still gives a column, with 0, so the columns behind it keep
            // their place.
            snprintf(sz, sizeof sz, "\t%u", fRec ? rec.cb : 0u);
            s += sz;
        }
        if (ptree->grfOptions & fPanelShowDate) {
            char sz[256] = "";
            // Splits the 64-bit write time into the low and high halves a FILETIME wants, low half
            // first.
            FILETIME ft = {(DWORD)(fRec ? rec.ftWrite : 0), (DWORD)(fRec ? rec.ftWrite >> 32 : 0)};
            FormatFileDate(&ft, sz, sizeof sz);
            s += "\t";
            s += sz;
        }
        if (ptree->grfOptions & fPanelShowMetric) {
            char sz[256];
            uint32_t rgw[2] = {fRec ? rec.metricsA : 0, fRec ? rec.metricsB : 0};
            FormatFileMetric(rgw, ptree->metric, sz);
            s += "\t";
            s += sz;
        }
        CopyCut(szOut, s.c_str());
        break;
    }
    default:
        break;
    }
}

// fNameFromIndex takes the name from the index words kept in the node and avoids reading the
// symbol's record here; otherwise an entry is rebuilt from the record first. With fNameOnly the
// tree is not looked at.
void FormatSymbolNodeText(int32_t iproj, const PanelTree* ptree, const PanelNode* pnode, char* szOut,
                          bool fNameOnly, bool fNameFromIndex)
{
    *szOut = 0;
    SymRecSource src;
    if (pnode->kind != kindPanelSymbol || !FSymRecSourceOfProj(iproj, &src))
        return;
    char szName[256] = "";
    if (fNameFromIndex) {
        Tira tira = TiraOfNode(pnode);
        TiraKeyText(&tira, &src, szName);
    } else {
        SymRec rec;
        if (FReadNodeSymRec(iproj, pnode, &rec)) {
            Tira tira = {};
            FillTira(&tira, RnOfPanelSymbol(pnode), &rec, "", false, -1);
            TiraKeyText(&tira, &src, szName);
        }
    }
    // Done before path and metric are appended, so that only the name is changed.
    for (char* pch = szName; *pch; ++pch)
        if (*pch == '\x02')
            *pch = '.';
    std::string s = szName;
    if (!fNameOnly && (ptree->grfOptions & fPanelShowPath)) {
        char szRel[256];
        GetNodeFileRelPath(iproj, ptree, pnode, szRel);
        s += "\t";
        s += szRel;
    }
    if (!fNameOnly && (ptree->grfOptions & fPanelShowMetric) && FTtInTtm(ttmFunctionLike, TtOfPanelNode(pnode))) {
        char sz[256];
        FormatSymbolMetric(pnode->rgwIndex[0], ptree->metric, sz);
        s += "\t";
        s += sz;
    }
    CopyCut(szOut, s.c_str());
}

// Leaves szOut empty when the node has no file behind it or its symbol record cannot be read.
void GetNodeFileRelPath(int32_t iproj, const PanelTree* ptree, const PanelNode* pnode, char* szOut)
{
    (void)ptree;
    *szOut = 0;
    int32_t rnFile = RnFileOfNode(iproj, pnode);
    if (rnFile >= 0)
        GetFileRecRelativePath(iproj, rnFile, szOut);
}

// Symbol nodes resolve through their record, file nodes through their path. Group nodes and rows
// out of range give false.
bool FGetNodeLocation(const PanelTree* ptree, int32_t iproj, int row, TagLoc* ploc)
{
    if (!ptree || row < 0 || row >= ptree->count)
        return false;
    const PanelNode* pnode = PpanelNode(ptree, row);
    if (pnode->kind == kindPanelSymbol)
        return TagLocFromProjRecord(iproj, RnOfPanelSymbol(pnode), ploc);
    if (pnode->kind != kindPanelFile)
        return false;
    char szPath[256];
    if (!GetProjFilePathOfRec(iproj, (int32_t)(pnode->data & rnFileMask), szPath))
        return false;
    TagLocFromFile(ploc, szPath, iproj, false);
    return true;
}

bool FGetNodeSymbolRecord(const PanelTree* ptree, int32_t iproj, int row, SymRec* prec)
{
    return ptree && row >= 0 && row < ptree->count && FReadNodeSymRec(iproj, PpanelNode(ptree, row), prec);
}

// Searches the rows in order and sees only nodes already in the tree; collapsed contents that were
// never expanded are not found. -1 stands for an interrupt as well as for no match.
int RowOfSymbolRecord(const PanelTree* ptree, int32_t rn, bool fInterruptible)
{
    for (int row = 0; ptree && row < ptree->count; ++row) {
        if (fInterruptible && row > 0 && row % cNodesBetweenInterrupts == 0 && FCheckInterrupt())
            return -1;
        const PanelNode* pnode = PpanelNode(ptree, row);
        if (pnode->kind == kindPanelSymbol && RnOfPanelSymbol(pnode) == rn)
            return row;
    }
    return -1;
}

// Collects the distinct names of one type in sorted order, each with its index entry attached. On
// true the caller owns the list and frees it with FreeHstl; on false *pstl is null.
bool FSymbolsOfType(int32_t iproj, int tt, Stl** pstl)
{
    *pstl = nullptr;
    ProjRec* pproj = PprojIfOpen(iproj);
    SymRecSource src;
    if (!pproj || !pproj->ptixSym || !FSymRecSourceOfProj(iproj, &src))
        return false;
    Tix* ptix = pproj->ptixSym;
    Stl* stl = HstlNew(20);
    if (!stl)
        return false;
    bool fOk = true;
    TixBeginWalk(ptix);
    TixCursor cur = {0, 0};
    Tira tira;
    while (fOk && FTixNextEntry(ptix, &cur, &tira)) {
        if (TtOfTira(&tira) != tt || (tira.grf & (fTiraMember | fTiraSyllable)))
            continue;
        char szKey[256];
        TiraKeyText(&tira, &src, szKey);
        int i;
        // The failed search leaves in i the place where the key belongs, which keeps the list
        // sorted. Of several entries with the same name the first one met is kept.
        if (!*szKey || FFindSzInSortedStl(stl, szKey, &i))
            continue;
        fOk = FInsertSzDataInStl(stl, i, szKey, 0, &tira, sizeof tira) != 0;
    }
    // A failed insert also stops the walk early, so the cursor tells of an index error only while
    // fOk holds.
    bool fError = fOk && cur.iBlock < CTxbOfTix(ptix);
    TixEndWalk(ptix);
    if (fError)
        ReportEnumerationError(ptix);
    if (!fOk || fError) {
        FreeHstl(stl);
        return false;
    }
    *pstl = stl;
    return true;
}

void FormatFileMetric(const uint32_t* rgwMetrics, int metric, char* szOut)
{
    FormatMetricValue(CometValueWide(rgwMetrics, metric), szOut);
}

void FormatSymbolMetric(uint32_t wMetrics, int metric, char* szOut)
{
    FormatMetricValue(CometValue(wMetrics, metric), szOut);
}

// Gives a name for the metric sort and "" for other types. The longer results need 19 bytes with
// the end zero.
void GetMetricSortName(int sortType, bool fInvert, char* szOut)
{
    strcpy(szOut, sortType != 4 ? "" : fInvert ? "decreasing metrics" : "increasing metrics");
}

// Only types 4 and 6 have counterparts in the relation list, the odd values being the inverted
// ones; any other type maps to 0 whatever its direction.
int RelationSortOfPanelSort(int sortType, bool fInvert)
{
    if (sortType == 4)
        return fInvert ? 5 : 4;
    if (sortType == 6)
        return fInvert ? 3 : 2;
    return 0;
}

void SaveSortOptionsXml(const PanelSortOptions* popt, XmlNode* pnode, const char* szElement)
{
    XmlNode* pchild = pnode ? pnode->AddChild(szElement) : nullptr;
    if (!pchild)
        return;
    pchild->FAddAttrInt("SortType", popt->sortType);
    pchild->FAddAttrInt("Invert", popt->fInvert ? 1 : 0);
}

// A missing element or attribute leaves the field as it was, so the caller fills in defaults
// beforehand.
void LoadSortOptionsXml(PanelSortOptions* popt, const XmlNode* pnode, const char* szElement)
{
    const XmlNode* pchild = pnode ? pnode->FindChild(szElement) : nullptr;
    if (pchild) {
        int32_t n;
        if (pchild->FGetAttrInt("SortType", &n))
            popt->sortType = n;
        if (pchild->FGetAttrInt("Invert", &n))
            popt->fInvert = n != 0;
    }
    popt->reserved = 0;
}

// Takes the form a qsort compare needs. Names are looked up because the order wanted is that of
// the displayed text, not of the type numbers.
int CompareFileTypeNodes(const void* pv1, const void* pv2)
{
    char szName1[256], szName2[256];
    GetDocType((int)(((const PanelNode*)pv1)->data & 0x3FF), nullptr, szName1);
    GetDocType((int)(((const PanelNode*)pv2)->data & 0x3FF), nullptr, szName2);
    return CompareNameSz(szName1, szName2);
}
