// span.cpp: position ranges that follow line edits.
#include "doc/span.h"
#include "doc/docedit.h"
#include "toolbox/erc.h"
#include "toolbox/file.h"
#include "toolbox/heap.h"
#include <algorithm>
#include <climits>

namespace {

// PspansLoad asks for a capacity of 0 and so starts with this many.
constexpr int cspanMin = 16;

int CmpPos(int32_t ln1, int32_t ich1, int32_t ln2, int32_t ich2) { return CmpLnIch(ln1, ich1, ln2, ich2); }

// The end is excluded, so an entry whose start equals its end holds no position.
bool FHolds(const SpanEntry* pe, LnIch pos)
{
    return CmpPos(pe->lnStart, pe->ichStart, pos.ln, pos.ich) <= 0 && CmpPos(pos.ln, pos.ich, pe->lnEnd, pe->ichEnd) < 0;
}

// Compares a position key with an entry's start.
int ComparePosToStart(const void* pvKey, const void* pvElem)
{
    auto* ppos = static_cast<const LnIch*>(pvKey);
    auto* pe = static_cast<const SpanEntry*>(pvElem);
    return CmpPos(ppos->ln, ppos->ich, pe->lnStart, pe->ichStart);
}

int32_t LnShifted(int32_t lnOld, int32_t ln, int32_t delta)
{
    if (lnOld < ln)
        return lnOld;
    return static_cast<int32_t>(std::clamp<int64_t>(int64_t{lnOld} + delta, ln, INT32_MAX));
}

}  // namespace

int CompareSpanStarts(const void* pv1, const void* pv2)
{
    auto* p1 = static_cast<const SpanEntry*>(pv1);
    auto* p2 = static_cast<const SpanEntry*>(pv2);
    return CmpPos(p1->lnStart, p1->ichStart, p2->lnStart, p2->ichStart);
}

Spans::Spans(Doc* pdoc, int capacity, int cbElement)
    : doc(pdoc), pl_(std::max<int>(cbElement, sizeof(SpanEntry)), std::max(capacity, cspanMin), false)
{
}

Spans::~Spans() = default;

// Being noexcept, a null result makes the new expression skip the constructor and give null, which
// PspansNew relies on.
void* Spans::operator new(size_t cb, const std::nothrow_t&) noexcept { return PvAlloc(static_cast<uint32_t>(cb)); }

void Spans::operator delete(void* pv) noexcept { FreePv(pv); }

Spans* PspansNew(Doc* pdoc, int capacity, int cbElement)
{
    Spans* pspans = new (std::nothrow) Spans(pdoc, capacity, cbElement);
    // The object can exist without its element block, so both allocations are checked.
    if (pspans && !pspans->FValid()) {
        delete pspans;
        return nullptr;
    }
    return pspans;
}

Spans* Spans::Clone() const
{
    Spans* pspans = PspansNew(doc, pl_.count, pl_.cbElement);
    if (!pspans)
        return nullptr;
    if (pl_.count && !pspans->pl_.Assign(pl_.count, pl_.pData)) {
        delete pspans;
        return nullptr;
    }
    // PspansNew leaves the tag at 1, so it is copied by hand. The cache stays null, since the
    // original's points into the original's elements.
    pspans->tag = tag;
    return pspans;
}

// Adds at the end without comparing starts: the caller keeps the order that FindAt's search needs.
int Spans::Append(const SpanEntry* pentry)
{
    if (!FAppendToPl(&pl_, pentry))
        return -1;
    pCache_ = nullptr;
    return pl_.count - 1;
}

int Spans::Insert(const SpanEntry* pentry)
{
    int i = 0;
    LnIch pos = {pentry->lnStart, pentry->ichStart};
    // On a miss i is where the position belongs; on a match the new entry goes in front of the one
    // found.
    pl_.FSearch(&pos, &i, ComparePosToStart);
    if (!PInsertInPl(&pl_, i, 1, pentry))
        return -1;
    pCache_ = nullptr;
    return i;
}

void Spans::DeleteAt(int i)
{
    DeleteFromPl(&pl_, i, 1);
    pCache_ = nullptr;
}

SpanEntry* Spans::FindAt(LnIch pos)
{
    int i;
    if (!pl_.FSearch(&pos, &i, ComparePosToStart)) {
        if (i == 0)
            return nullptr;
        --i;
    }
    SpanEntry* pe = At(i);
    return FHolds(pe, pos) ? pe : nullptr;
}

// Every entry is looked at: a deletion can leave starts out of order, so no early stop.
SpanEntry* Spans::FindInnermost(LnIch pos)
{
    if (pos.ln == 0 && pos.ich == 0)
        return nullptr;
    SpanEntry* peBest = nullptr;
    int64_t sizeBest = 0;
    for (int i = 0; i < pl_.count; ++i) {
        SpanEntry* pe = At(i);
        if (!FHolds(pe, pos))
            continue;
        // A line counts as cchLineMax (4092) bytes, so (2, 0) to (4, 10) measures 2 * 4092 + 10 =
        // 8194. Of equal sizes the first entry wins.
        int64_t size = (int64_t{pe->lnEnd} - pe->lnStart) * cchLineMax + (int64_t{pe->ichEnd} - pe->ichStart);
        if (!peBest || size < sizeBest) {
            peBest = pe;
            sizeBest = size;
        }
    }
    pCache_ = peBest;
    return peBest;
}

SpanEntry* Spans::FindStartingAt(LnIch pos)
{
    if (pos.ln == 0 && pos.ich == 0)
        return nullptr;
    for (int i = 0; i < pl_.count; ++i)
        if (At(i)->lnStart == pos.ln && At(i)->ichStart == pos.ich)
            return At(i);
    return nullptr;
}

SpanEntry* Spans::FindExact(LnIch start, LnIch end)
{
    for (int i = 0; i < pl_.count; ++i) {
        SpanEntry* pe = At(i);
        if (pe->lnStart == start.ln && pe->ichStart == start.ich && pe->lnEnd == end.ln && pe->ichEnd == end.ich)
            return pe;
    }
    return nullptr;
}

void Spans::ShiftLines(int32_t ln, int32_t delta)
{
    if (delta == 0)
        return;
    // i stays where it is after a removal, because the next entry has moved into that slot.
    for (int i = 0; i < pl_.count;) {
        SpanEntry* pe = At(i);
        pe->lnStart = LnShifted(pe->lnStart, ln, delta);
        pe->lnEnd = LnShifted(pe->lnEnd, ln, delta);
        if (delta < 0 && pe->lnStart >= pe->lnEnd)
            DeleteAt(i);
        else
            ++i;
    }
}

// lnFirst and lnLast are both included. Other kinds of edit leave the entries alone.
void Spans::OnDocEdit(int kind, int32_t lnFirst, int32_t lnLast)
{
    if (pl_.count == 0)
        return;
    int64_t cln = int64_t{lnLast} - lnFirst + 1;
    int32_t delta = static_cast<int32_t>(std::min<int64_t>(cln, INT32_MAX));
    if (kind == kedInsert) {
        ShiftLines(lnFirst, delta);
    } else if (kind == kedDelete) {
        ShiftLines(lnFirst, -delta);
    } else if (kind == kedWhole) {
        EmptyPl(&pl_);
        pCache_ = nullptr;
    }
}

bool Spans::Save(Fn fn) const
{
    uint32_t rgu[2] = {tag, static_cast<uint32_t>(pl_.cbElement)};
    return FWriteFn(fn, rgu, sizeof rgu) && FWritePlToFn(&pl_, cbPlexHeader, fn);
}

bool Spans::LoadEntries(Fn fn)
{
    pCache_ = nullptr;
    if (!pl_.FReadFromFn(cbPlexHeader, fn))
        return false;
    // The Plex image brings its own element size, separate from the word PspansLoad has checked,
    // and At would step wrongly through any other size.
    if (pl_.cbElement != static_cast<int>(sizeof(SpanEntry))) {
        ErcSet(ercBadPlexImage, "spans");
        return false;
    }
    // A damaged grow step would make the next append ask the heap for gigabytes.
    pl_.growStep = std::min(pl_.growStep, 1000);
    return true;
}

bool PspansLoad(Spans** ppOwner, Fn fn, Doc* pdoc)
{
    uint32_t rgu[2];
    if (!FReadFn(fn, rgu, sizeof rgu))
        return false;
    if (rgu[1] != sizeof(SpanEntry)) {
        ErcSet(ercBadPlexImage, "spans");
        return false;
    }
    Spans* pspans = PspansNew(pdoc, 0);
    if (!pspans)
        return false;
    pspans->tag = rgu[0];
    if (!pspans->LoadEntries(fn)) {
        delete pspans;
        return false;
    }
    // The old list is freed only once the new one is complete, so a failed load leaves the owner's
    // list as it was.
    delete *ppOwner;
    *ppOwner = pspans;
    return true;
}
