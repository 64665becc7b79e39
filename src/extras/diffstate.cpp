// diffstate.cpp: difference spans and line maps of compared working copies.
#include "extras/diffstate.h"
#include "doc/doc.h"
#include "toolbox/heap.h"
#include <algorithm>
#include <climits>
#include <cstring>

namespace {

constexpr int cspanDiffInitial = 20;
constexpr int32_t clnMapSlack = 100;

}  // namespace

DiffState* DiffStateNew(Doc* pdoc)
{
    auto* pds = static_cast<DiffState*>(PvAlloc(sizeof(DiffState)));
    if (!pds)
        return nullptr;
    memset(pds, 0, sizeof *pds);
    pds->doc = pdoc;
    pds->spans = PspansNew(pdoc, cspanDiffInitial, sizeof(DiffSpan));
    if (!pds->spans) {
        FreePv(pds);
        return nullptr;
    }
    return pds;
}

void DiffStateDelete(DiffState* pds)
{
    if (!pds)
        return;
    pds->Free();
    FreePv(pds);
}

void DiffState::Free()
{
    delete spans;
    spans = nullptr;
    FreePv(rglnMap);
    rglnMap = nullptr;
    clnMap = 0;
}

int DiffState::AddRange(int32_t kind, int32_t lnFirst, int32_t lnLast)
{
    return AddCount(kind, lnFirst, static_cast<int32_t>(std::clamp<int64_t>(int64_t{lnLast} + 1 - lnFirst, 0, INT32_MAX)));
}

int DiffState::AddCount(int32_t kind, int32_t lnFirst, int32_t cln)
{
    if (!spans || cln <= 0 || lnFirst < 0)
        return -1;
    DiffSpan span = {{lnFirst, 0, static_cast<int32_t>(std::min<int64_t>(int64_t{lnFirst} + cln, INT32_MAX)), 0, kind}, cln};
    return spans->Append(&span.ext);
}

DiffSpan* DiffState::SpanHolding(int32_t ln) const
{
    if (!spans)
        return nullptr;
    return reinterpret_cast<DiffSpan*>(spans->FindAt({ln, 0}));
}

// Entry i is the compared document's line that copy line i stands for: fillers repeat the real
// line above them (-1 at the top), lines a changed block gained repeat its last counted line.
int32_t* DiffState::BuildLineMap()
{
    FreePv(rglnMap);
    rglnMap = nullptr;
    clnMap = 0;
    int32_t cln = doc ? doc->cln : 0;
    int64_t cEntries = int64_t{cln} + clnMapSlack;
    if (cEntries * 4 > INT32_MAX)
        return nullptr;
    auto* rgln = static_cast<int32_t*>(PvAlloc(static_cast<uint32_t>(cEntries * 4)));
    if (!rgln)
        return nullptr;
    int32_t r = 0, p = 0;
    auto mapRun = [&](int32_t lnFrom, int32_t lnTo) {   // copy lines [lnFrom, lnTo) to r, r + 1, ...
        for (int32_t ln = std::max(lnFrom, 0); ln < lnTo && ln <= cln; ++ln)
            rgln[ln] = r++;
    };
    for (int i = 0; i < CSpans(); ++i) {
        const DiffSpan* ps = SpanAt(i);
        int32_t lnFirst = std::clamp(ps->ext.lnStart, p, cln + 1);
        int32_t lnLim = std::clamp(ps->ext.lnEnd, lnFirst, cln + 1);
        mapRun(p, lnFirst);
        int32_t k = lnLim - lnFirst;
        if (ps->ext.value == DiffKindFiller) {
            for (int32_t j = 0; j < k; ++j)
                rgln[lnFirst + j] = r - 1;
        } else if (ps->ext.value == DiffKindChanged) {
            int32_t c = std::max(ps->cln, 0);
            int32_t cCounted = std::min(k, c);
            for (int32_t j = 0; j < cCounted; ++j)
                rgln[lnFirst + j] = r++;
            // Lines the block gained since it was added stand for its last counted line.
            for (int32_t j = cCounted; j < k; ++j)
                rgln[lnFirst + j] = r - 1;
        } else {
            mapRun(lnFirst, lnLim);
        }
        p = lnLim;
    }
    mapRun(p, cln + 1);
    rglnMap = rgln;
    clnMap = cln + 1;
    return rgln;
}

int32_t DiffState::MapLine(int32_t ln) const
{
    if (!rglnMap || ln < 0 || ln >= clnMap)
        return ln;
    return rglnMap[ln];
}

void DiffStateOnDocEdit(DiffState* pds, int kind, int32_t lnFirst, int32_t lnLast)
{
    if (pds && pds->spans)
        pds->spans->OnDocEdit(kind, lnFirst, lnLast);
}
