// tgl.cpp: symbol lists: creation, the add operations with their insertion rules, deletion,
// roll-back, sorting and the document's edit notifications.
#include "symbols/tgl.h"
#include "symbols/srl.h"
#include "symbols/sad.h"
#include "doc/doc.h"
#include "doc/docedit.h"
#include "project/projdb.h"
#include "search/tw.h"
#include "toolbox/erc.h"
#include "toolbox/heap.h"
#include "toolbox/stl.h"
#include "toolbox/strings.h"
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

// Running cost count: inserts and deletes add the rows shifted in the block plus the rows visited
// to renumber links, and a sort that follows its rows adds the row count once.
int64_t cTglRowsMoved;

namespace {

// Both region counters are counts, not switches, so that regions may nest; IInsertCore only tests
// whether they are above zero.
int cRegionA;   // entries added while positive get fTgleLocal
int cRegionB;   // entries added while positive get fTgleVirtual
// One below INT32_MAX, because IInsertCore refuses INT32_MAX itself as a line or extent; results
// clamped to this value can still be stored.
constexpr int32_t lnMax = INT32_MAX - 1;
// Limits the walk down the child lists on edits. TglShiftLines moves entries at depths 0 to 9 and
// only drops the caches of a list at depth 10; FEditRec and the walk in TglMarkStale still handle
// depth 10 and stop below it.
constexpr int cShiftDepthMax = 10;

bool FDocInProject(const Doc* pdoc) { return pdoc && (pdoc->iproj >= 0 || (pdoc->flags & fDocVirtualFile)); }

// An entry owns its child list, its heap block and its relation list. The child field can also
// hold a value that is no list; FTglChild tells them apart, and such a value is just dropped. The
// pointers are nulled so that a later pass over the same entry finds nothing to free.
void FreeOwned(Tgle* pe)
{
    if (FTglChild(pe->child))
        FreeTgl(pe->child);
    pe->child = nullptr;
    FreePv(pe->pinfo);
    pe->pinfo = nullptr;
    FreeSrl(pe->srl);
    pe->srl = nullptr;
}

int CompareNames(const Tgle* pa, const Tgle* pb) { return CompareNameSt(pa->StName(), pb->StName()); }

// Insertion point after every entry whose name equals the key's.
int IInsertAfterEqual(const Tgl* ptgl, const unsigned char* st)
{
    // Upper-bound search, valid only while the rows are in name order, so it is not used for a
    // list in bulk. With the names a, b, b, c and key b: mid 2 is equal, lo becomes 3; mid 3 is
    // greater, hi becomes 3; the result is 3 and the last equal entry is at 2.
    int lo = 0, hi = CTgle(ptgl);
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        if (CompareNameSt(PtgleAt(ptgl, mid)->StName(), st) <= 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// Index bookkeeping after an entry appeared at i.
void NoteInsertedAt(Tgl* ptgl, int i)
{
    int c = CTgle(ptgl);
    // Every row held before the insert lies below a new last row.
    int jFrom = i == c - 1 ? c : 0;
    // An insert at row 2 that makes 5 rows counts 2 rows shifted and 5 visited, 7 in all. An
    // insert at the end counts 0, which keeps bulk filling linear.
    cTglRowsMoved += (c - 1 - i) + (c - jFrom);
    for (int j = jFrom; j < c; ++j) {
        // The new row still holds the number its link had before the insert; IInsertCore corrects
        // that one itself afterwards.
        if (j == i)
            continue;
        Tgle* pe = PtgleAt(ptgl, j);
        if (pe->iAddedBefore >= i)
            ++pe->iAddedBefore;
    }
    if (ptgl->iTracked >= i)
        ++ptgl->iTracked;
    if (ptgl->iLastAdded >= i)
        ++ptgl->iLastAdded;
}

// ---- Bulk filling: the lists filled unsorted and their name indexes ----

constexpr int cBulkMin = 64;   // smaller lists are filled in order as ever
// Number of bulks open. Only the outermost TglEndBulk sorts, so callers may nest them.
int cBulk;
// Head of the doubly linked chain of lists being filled in bulk. A list is on the chain exactly
// while its pnames is set.
Tgl* ptglBulkFirst;

// The name order's equality (CompareNameSt: leading "_" counted, the rest folded as
// CompareCharFold folds, bytes past the end as 0) gives equal hashes.
uint32_t HashOfName(const unsigned char* st)
{
    const uint8_t* pch = st + 1;
    int cch = st[0], cUnder = 0;
    while (cUnder < cch && pch[cUnder] == '_')
        ++cUnder;
    // Trailing zero bytes are left out because the comparison reads bytes past the end as 0: a
    // name with and without them is equal and must land on the same slot.
    while (cch > cUnder && pch[cch - 1] == 0)
        --cch;
    // FNV-1a over the folded bytes, with the count of leading underscores mixed into the start
    // value, so "_x" and "x" start differently. Unequal names may share a hash; SlotOfName
    // compares the names themselves.
    uint32_t h = 2166136261u ^ (uint32_t)cUnder;
    for (int k = cUnder; k < cch; ++k) {
        uint8_t b = pch[k];
        // The signed compare folds 'a' to 0x7F down by 32 ('a' 97 to 65, but also '{' 123 to '['
        // 91) and leaves bytes from 0x80 up alone, as they are negative. A change here must go
        // together with CompareCharFold, or equal names get different hashes and are no longer
        // found.
        if ((int8_t)b >= 'a')
            b = (uint8_t)(b - 32);
        h = (h ^ b) * 16777619u;
    }
    return h;
}

}  // namespace

// Open addressing over rows: a slot holds the last row of a name, -1 empty, -2 a name gone.
struct TglNames {
    // Must stay a power of two, since probing wraps with the mask cSlots - 1.
    int32_t  cSlots;   // a power of two
    // Slots marked gone count as filled, because a probe has to walk across them just as it does
    // across used ones.
    int32_t  cFilled;  // slots not empty
    int32_t* rgSlot;
    int32_t  cRowsMax;
    int32_t* rgPrev;   // per row: the row of the entry of its name added before it, -1 none
    // TglBulkRowOfId searches by halves from this row on and scans the rows below it, which were
    // in name order when the bulk took over the list.
    int32_t  iAppended;   // rows from here on were added in bulk, ids rising
    // The growth step the entries had before the bulk; UnlinkBulk puts it back.
    int32_t  growStepSaved;
};

namespace {

// Empty is -1 so that filling the table with 0xFF bytes empties it. A gone slot needs its own
// mark: an empty one in the middle of a probe path would hide the names stored behind it.
constexpr int32_t slotEmpty = -1, slotGone = -2;

void FreeNames(TglNames* pn)
{
    if (!pn)
        return;
    FreePv(pn->rgSlot);
    FreePv(pn->rgPrev);
    FreePv(pn);
}

// The slot holding st's last row, or -1 with *piFree a slot to put it in.
int SlotOfName(const Tgl* ptgl, const TglNames* pn, const unsigned char* st, int* piFree)
{
    // Linear probing. The loop ends because FNamesRoom keeps at least half of the slots empty.
    // Slots hold only rows, so the name is read from the list, which must still have its entries
    // at the rows recorded.
    uint32_t mask = (uint32_t)pn->cSlots - 1;
    int iFree = -1;
    for (uint32_t h = HashOfName(st) & mask;; h = (h + 1) & mask) {
        int32_t row = pn->rgSlot[h];
        if (row == slotEmpty) {
            // A gone slot passed on the way is handed out first, but only once an empty slot
            // proves that the name is not stored further along.
            if (piFree)
                *piFree = iFree >= 0 ? iFree : (int)h;
            return -1;
        }
        if (row == slotGone) {
            if (iFree < 0)
                iFree = (int)h;
        } else if (CompareNameSt(PtgleAt(ptgl, row)->StName(), st) == 0) {
            return (int)h;
        }
    }
}

// Makes the row the newest of its name. The row must already be in the list and FNamesRoom must
// have made room. Rows have to be put in rising order so that links point down: with "f" at rows 3
// and 9 the slot holds 9, rgPrev[9] is 3 and rgPrev[3] is -1.
void PutRow(Tgl* ptgl, TglNames* pn, int32_t row)
{
    int iFree = -1;
    int iSlot = SlotOfName(ptgl, pn, PtgleAt(ptgl, row)->StName(), &iFree);
    if (iSlot >= 0) {
        pn->rgPrev[row] = pn->rgSlot[iSlot];
        pn->rgSlot[iSlot] = row;
        return;
    }
    pn->rgPrev[row] = -1;
    // A gone slot being reused was counted when it was first filled.
    if (pn->rgSlot[iFree] == slotEmpty)
        ++pn->cFilled;
    pn->rgSlot[iFree] = row;
}

// Room for cRows rows with the slots at most half filled, the rows indexed anew when the slots
// had to grow. False when out of memory.
bool FNamesRoom(Tgl* ptgl, TglNames* pn, int32_t cRows)
{
    if (cRows > pn->cRowsMax) {
        int32_t cMax = std::max<int32_t>(cRows, pn->cRowsMax * 2);
        void* pv = PvReallocCb(pn->rgPrev, (uint32_t)cMax * sizeof(int32_t));
        if (!pv)
            return false;
        pn->rgPrev = (int32_t*)pv;
        pn->cRowsMax = cMax;
    }
    // Filled slots and rows are both held to half the table. The first index, asked for 65 rows,
    // gets 512 slots (the first power of two from 16 up that reaches 260); that lasts to 256 rows,
    // and asking for 257 goes to 2048.
    if ((int64_t)(pn->cFilled + 1) * 2 <= pn->cSlots && cRows * 2 <= pn->cSlots)
        return true;
    int32_t cSlots = 16;
    while (cSlots < cRows * 4)
        cSlots *= 2;
    // The new table is obtained before the old one is freed, so running out of memory leaves the
    // old index intact.
    int32_t* rgSlot = (int32_t*)PvAllocNoZero((uint32_t)cSlots * sizeof(int32_t));
    if (!rgSlot)
        return false;
    FreePv(pn->rgSlot);
    pn->rgSlot = rgSlot;
    pn->cSlots = cSlots;
    pn->cFilled = 0;
    memset(rgSlot, 0xFF, (size_t)cSlots * sizeof(int32_t));   // slotEmpty
    int c = CTgle(ptgl);
    for (int row = 0; row < c; ++row)
        PutRow(ptgl, pn, row);
    return true;
}

// Ends bulk mode without sorting. Later inserts search by halves again, so the caller must have
// sorted the rows first, unless the list is being emptied or freed. pnames must be set.
void UnlinkBulk(Tgl* ptgl)
{
    if (ptgl->ptglBulkPrev)
        ptgl->ptglBulkPrev->ptglBulkNext = ptgl->ptglBulkNext;
    else if (ptglBulkFirst == ptgl)
        ptglBulkFirst = ptgl->ptglBulkNext;
    if (ptgl->ptglBulkNext)
        ptgl->ptglBulkNext->ptglBulkPrev = ptgl->ptglBulkPrev;
    ptgl->ptglBulkPrev = ptgl->ptglBulkNext = nullptr;
    ptgl->entries.growStep = ptgl->pnames->growStepSaved;
    FreeNames(ptgl->pnames);
    ptgl->pnames = nullptr;
}

// Whether the next insert into the list goes to its end: a bulk is open, the list is big
// enough, and its index has room for one row more.
bool FAppendInBulk(Tgl* ptgl)
{
    // The bulk count and the size are tested only on entry. Once a list has an index it keeps
    // appending until it is sorted, emptied or freed, or until the index cannot grow.
    if (!ptgl->pnames) {
        if (cBulk <= 0 || CTgle(ptgl) < cBulkMin)
            return false;
        // This relies on PvAlloc giving zeroed memory: with cSlots and cRowsMax at 0 the first
        // FNamesRoom allocates both arrays and indexes the rows already present.
        TglNames* pn = (TglNames*)PvAlloc(sizeof(TglNames));
        if (!pn)
            return false;
        pn->iAppended = CTgle(ptgl);
        pn->growStepSaved = ptgl->entries.growStep;
        ptgl->pnames = pn;
        ptgl->ptglBulkNext = ptglBulkFirst;
        if (ptglBulkFirst)
            ptglBulkFirst->ptglBulkPrev = ptgl;
        ptglBulkFirst = ptgl;
    }
    if (FNamesRoom(ptgl, ptgl->pnames, CTgle(ptgl) + 1)) {
        // Grown by half at a time, not by a thousand rows: the block would be copied n / 1000 times.
        ptgl->entries.growStep = std::max(ptgl->pnames->growStepSaved, CTgle(ptgl) / 2);
        return true;
    }
    // Without room for the index the list is put in name order at once and leaves the bulk, so
    // that the caller's search by halves works for this very insert.
    ErcClearLowMemory();
    TglSortBulk(ptgl);   // sorted insertion, as without a bulk
    return false;
}

// The last row named st, -1 none.
int LastRowNamed(const Tgl* ptgl, const unsigned char* st)
{
    int iSlot = SlotOfName(ptgl, ptgl->pnames, st, nullptr);
    return iSlot >= 0 ? ptgl->pnames->rgSlot[iSlot] : -1;
}

// Row r is about to go: the rows above it come down by one.
void NamesDeleteRow(Tgl* ptgl, int r)
{
    // Must run before the entry is taken out of the block, since the slots are looked up by the
    // names at their present rows.
    TglNames* pn = ptgl->pnames;
    int c = CTgle(ptgl);
    // Every slot to change is found while the names still sit at their rows.
    int iSlotR = SlotOfName(ptgl, pn, PtgleAt(ptgl, r)->StName(), nullptr);
    std::vector<int> slots;
    for (int j = r + 1; j < c; ++j) {
        int iSlot = SlotOfName(ptgl, pn, PtgleAt(ptgl, j)->StName(), nullptr);
        // Only the slot of a name's last row stores a row number, so a slot is collected at most
        // once. The decrements wait until the search is over, because changed numbers would make
        // SlotOfName read the wrong names.
        if (iSlot >= 0 && pn->rgSlot[iSlot] == j)
            slots.push_back(iSlot);
    }
    const int32_t prevR = pn->rgPrev[r];   // below r, as every link points down
    // The slot falls back to the name's previous row, or becomes gone when there was none. prevR
    // lies below r and needs no renumbering.
    if (iSlotR >= 0 && pn->rgSlot[iSlotR] == r)
        pn->rgSlot[iSlotR] = prevR >= 0 ? prevR : slotGone;
    for (int iSlot : slots)
        --pn->rgSlot[iSlot];
    // With "f" at rows 2, 5 and 7 and r = 5, the slot went from 7 to 6 above; here the link of row
    // 7, which was 5, is replaced by 2 and stored at row 6, leaving the chain 6, 2.
    for (int j = r + 1; j < c; ++j) {
        int32_t prev = pn->rgPrev[j];
        pn->rgPrev[j - 1] = prev == r ? prevR : prev > r ? prev - 1 : prev;
    }
    if (r < pn->iAppended)
        --pn->iAppended;
}

int CompareNamesOnly(const Tgle* pa, const Tgle* pb) { return CompareNameSt(pa->StName(), pb->StName()); }

// Adds in 64 bits and clamps to 0..lnMax, so a sum near the limit neither overflows nor becomes a
// value that the insert refuses.
int32_t LnAdd(int32_t ln, int32_t d)
{
    int64_t v = (int64_t)ln + d;
    if (v > lnMax)
        v = lnMax;
    if (v < 0)
        v = 0;
    return (int32_t)v;
}

// True when p is ptgl or one of the lists above it: attaching it would close a loop.
bool FAboveOrSelf(const Tgl* p, const Tgl* ptgl)
{
    // The limit of 1000 steps ends the walk even if the parent links already form a loop.
    for (int c = 0; ptgl && c < 1000; ++c, ptgl = ptgl->parent)
        if (ptgl == p)
            return true;
    return false;
}

// Sets both directions of the link and passes document, language and depth down. The entry must
// have its id already, as the child refers to it by id and not by row, which moves. A child list
// the entry had before is overwritten, not freed.
void AttachChildAt(Tgl* ptgl, Tgle* pe, Tgl* ptglChild)
{
    if (FTglChild(ptglChild) && FAboveOrSelf(ptglChild, ptgl)) {
        pe->child = nullptr;   // a list cannot hang below itself
        return;
    }
    pe->child = ptglChild;
    if (!FTglChild(ptglChild))
        return;
    ptglChild->parent = ptgl;
    ptglChild->idParent = pe->id;
    ptglChild->iParentCached = -1;
    ptglChild->doc = ptgl->doc;
    TglSetLanguage(ptglChild, ptgl->ilang);
    TglSetDepth(ptglChild, ptgl->depth + 1);
}

// The insertion rules. The index of the new entry, or -1 (refused or out of memory, the list
// unchanged).
int IInsertCore(Tgl* ptgl, const Tgle* peIn, bool fAllowDups)
{
    if (ptgl->grfOptions & fTglUniqueNames)
        fAllowDups = false;
    // Works on a copy, so the caller's entry is never altered. On success the list owns the child
    // list, heap block and relation list it refers to; after -1 they still belong to the caller.
    Tgle e = *peIn;
    if (e.cchName > cchTgleNameMax)
        e.cchName = cchTgleNameMax;
    if (e.cchName == 0 || (e.cchName == 1 && e.rgchName[0] == '.'))
        return -1;
    if (e.lnFirst < 0 || e.lnName < 0 || e.cln < 0 || e.lnFirst == INT32_MAX || e.lnName == INT32_MAX ||
        e.cln == INT32_MAX)
        return -1;
    if (e.ilang == -1)
        e.ilang = ptgl->ilang;
    // For languages 1 and 3 each "::" shrinks to one dot: "A::b" becomes "A.b" with cchName 3,
    // while cchSource keeps the 4 bytes as written. A single ":" stays. The dots are turned into
    // chSymSep further down.
    if ((e.ilang == 1 || e.ilang == 3) && memchr(e.rgchName, ':', e.cchName)) {
        int cchBefore = e.cchName, cch = 0;
        for (int k = 0; k < e.cchName; ++k) {
            if (e.rgchName[k] == ':' && k + 1 < e.cchName && e.rgchName[k + 1] == ':') {
                e.rgchName[cch++] = '.';
                ++k;
            } else {
                e.rgchName[cch++] = e.rgchName[k];
            }
        }
        e.cchName = (uint8_t)cch;
        if (e.cchSource == 0)
            e.cchSource = (uint16_t)cchBefore;
    }
    // An open extent closes the one added last (applied once the insert cannot fail).
    int iClose = -1;
    int32_t clnClose = 0;
    bool fForgetLast = false;
    // An entry with cln 0 has no known end yet. Adding it ends the entry added last, which is
    // taken to run up to here.
    if (e.cln == 0 && ptgl->iLastAdded >= 0 && ptgl->iLastAdded < CTgle(ptgl)) {
        const Tgle* pLast = PtgleAt(ptgl, ptgl->iLastAdded);
        // An entry starting above the last one says nothing about where that one ends, so it is
        // left as it is and the link to it is dropped.
        if (e.lnFirst < pLast->lnFirst) {
            fForgetLast = true;
        } else {
            int32_t lnEnd = e.lnFirst;
            if (ptgl->doc && ptgl->doc->ilang != 0 && ptgl->doc->lang) {
                // The next entry of this list: an entry's own members inside it must not end it.
                int32_t lnNext = TglNextSymbolLine(ptgl, pLast->lnFirst, 0, nullptr, &ttmAll);
                if (lnNext >= 0)
                    lnEnd = lnNext;
            }
            clnClose = lnEnd - pLast->lnFirst;
            if (clnClose <= 0)
                clnClose = 1;
            iClose = ptgl->iLastAdded;
        }
    }
    if (e.lnLast < e.lnFirst && e.cln != 0) {
        e.lnLast = LnAdd(e.lnFirst, e.cln);
        e.ichLast = 0;
    }
    if (e.cchSource == 0)
        e.cchSource = e.cchName;
    // Done before the name is searched and compared, because stored names carry chSymSep in place
    // of dots.
    for (int k = 0; k < e.cchName; ++k)
        if (e.rgchName[k] == '.')
            e.rgchName[k] = chSymSep;
    // Shortening "::" leaves old bytes behind the name; they are cleared so that none remain in
    // the stored entry.
    memset(e.rgchName + e.cchName, 0, sizeof(e.rgchName) - e.cchName);
    // After every entry of the same name; in bulk at the end, the last of them found by name.
    const bool fAppend = FAppendInBulk(ptgl);
    int i = fAppend ? CTgle(ptgl) : IInsertAfterEqual(ptgl, e.StName());
    int iSame = fAppend ? LastRowNamed(ptgl, e.StName()) : i - 1;
    e.inst = 0;
    // In name order the row before the insertion point may bear another name, hence the
    // comparison. A same-named entry either refuses the new one or gives it the next instance
    // number, which is a byte and goes from 255 back to 0.
    if (iSame >= 0 && CompareNames(PtgleAt(ptgl, iSame), &e) == 0) {
        if (!fAllowDups)
            return -1;
        e.inst = (uint8_t)(PtgleAt(ptgl, iSame)->inst + 1);
    }
    // Both flags come from the open regions and the document, whatever the caller's entry carried.
    e.flags &= ~(fTgleLocal | fTgleVirtual);
    if (cRegionA > 0)
        e.flags |= fTgleLocal;
    if (cRegionB > 0 || FDocInProject(ptgl->doc))
        e.flags |= fTgleVirtual;
    // Links the entry to the one added before it; TglRollBack walks this chain to undo adds in
    // reverse order.
    e.iAddedBefore = ptgl->iLastAdded;
    e.id = ptgl->idNext;
    Tgl* ptglChild = e.child;
    // The child is held back until the entry sits at its final row with its new id, which
    // AttachChildAt copies into the child.
    e.child = nullptr;
    if (!ptgl->entries.PInsert(i, 1, &e))
        return -1;
    if (fAppend)
        PutRow(ptgl, ptgl->pnames, i);
    ++ptgl->idNext;
    if (fForgetLast)
        ptgl->iLastAdded = -1;
    NoteInsertedAt(ptgl, i);
    if (iClose >= 0) {
        // An insert at or below its row has pushed the entry to be closed up by one: closing row 4
        // after an insert at row 2 means row 5.
        if (iClose >= i)
            ++iClose;
        Tgle* pClose = PtgleAt(ptgl, iClose);
        pClose->cln = clnClose;
        pClose->lnLast = LnAdd(pClose->lnFirst, clnClose);
        pClose->ichLast = 0;
    }
    PtgleAt(ptgl, i)->iAddedBefore = fForgetLast ? -1 : PtgleAt(ptgl, i)->iAddedBefore;
    // NoteInsertedAt skipped this row, so its own link is shifted here: last added at 4 and an
    // insert at 2 make the link 5.
    if (PtgleAt(ptgl, i)->iAddedBefore >= i)
        ++PtgleAt(ptgl, i)->iAddedBefore;
    ptgl->iLastAdded = i;
    ++ptgl->cchg;
    TglDropCaches(ptgl);
    if (ptglChild)
        AttachChildAt(ptgl, PtgleAt(ptgl, i), ptglChild);
    return i;
}

// Sets the name of a cleared entry, cut to 79 bytes at a whole UTF-8 character, trailing dots dropped.
void SetNameStripDots(Tgle* pe, const char* sz)
{
    char szBuf[256];
    CopySzStripDots(szBuf, sz ? sz : "", 255);
    TgleSetName(pe, szBuf);   // cut at 79 bytes, keeping whole characters
    // The cut to 79 bytes can bring a dot to the end again, so they are stripped once more. A name
    // left empty is refused by IInsertCore.
    while (pe->cchName > 0 && pe->rgchName[pe->cchName - 1] == '.')
        pe->rgchName[--pe->cchName] = 0;
}

// Returns the row of the new entry, or -1, where the public adds return only 1 or 0; callers that
// go on to change the entry need the row.
int IAddSymbolCore(Tgl* ptgl, int tt, const char* szName, int cchSource, int32_t lnFirst, int32_t ichFirst,
                   int32_t lnLast, int32_t ichLast, int32_t lnName, int32_t ichName, bool fAllowDups)
{
    Tgle e;
    InitTgle(&e);
    SetNameStripDots(&e, szName);
    e.tt = (uint8_t)tt;
    e.lnFirst = lnFirst;
    e.ichFirst = ichFirst;
    e.lnLast = lnLast;
    e.ichLast = ichLast;
    e.lnName = lnName;
    e.ichName = ichName;
    // The last line counts only when the extent reaches into it: 10:0 to 13:0 is 3 lines, 10:0 to
    // 13:5 is 4. The minimum of 1 also means that an entry made here never counts as open and
    // never closes the one before it.
    int64_t cln = (int64_t)lnLast - lnFirst + (ichLast != 0 ? 1 : 0);
    if (cln < 1)
        cln = 1;
    if (cln > lnMax)
        cln = lnMax;
    e.cln = (int32_t)cln;
    e.cchSource = (uint16_t)(cchSource < 0 ? 0 : cchSource > 0xFFFF ? 0xFFFF : cchSource);
    return IInsertCore(ptgl, &e, fAllowDups);
}

// Runs after the row is gone. Links to it are spliced to its own predecessor, renumbered if that
// lay above: deleting row 3 whose link was 5 gives its followers the link 4. jFrom lets the caller
// skip rows that cannot point at i or above. iLastAdded is left to the caller.
void FixIndicesAfterDelete(Tgl* ptgl, int i, int iBeforeDeleted, int jFrom)
{
    int c = CTgle(ptgl);
    cTglRowsMoved += (c - i) + (c - jFrom);
    for (int j = jFrom; j < c; ++j) {
        Tgle* pe = PtgleAt(ptgl, j);
        if (pe->iAddedBefore == i)
            pe->iAddedBefore = iBeforeDeleted > i ? iBeforeDeleted - 1 : iBeforeDeleted;
        else if (pe->iAddedBefore > i)
            --pe->iAddedBefore;
    }
    if (ptgl->iTracked == i)
        ptgl->iTracked = -1;
    else if (ptgl->iTracked > i)
        --ptgl->iTracked;
}

}  // namespace

// ---- Creation and ownership ----

Tgl* TglNew(Doc* pdoc)
{
    Tgl* ptgl = (Tgl*)PvAlloc(sizeof(Tgl));
    if (!ptgl)
        return nullptr;
    // The list is a raw block, so the member is constructed in place; FreeTgl runs its destructor
    // by hand before releasing the block.
    new (&ptgl->entries) Plex(sizeof(Tgle), 0, false);
    ptgl->entries.growStep = 8;
    ptgl->depth = 0;
    ptgl->iParentCached = -1;
    ptgl->doc = pdoc;
    ptgl->iLastAdded = -1;
    ptgl->iTracked = -1;
    ptgl->state = tglStaleState;
    // Ids start at 1, which leaves 0 in idParent to mean no parent entry, as TglDetach sets it.
    ptgl->idNext = 1;
    ptgl->ilang = pdoc ? pdoc->ilang : 0;
    ptgl->lnCacheFirst = ptgl->lnCacheLim = ptgl->iCache = -1;
    ptgl->pnames = nullptr;
    ptgl->ptglBulkPrev = ptgl->ptglBulkNext = nullptr;
    return ptgl;
}

// Frees the list with everything below it. The parent's entry is not touched, so whoever frees a
// child list must also clear the child field that points to it.
void FreeTgl(Tgl* ptgl)
{
    if (!FTglChild(ptgl))
        return;
    // A freed list left on the bulk chain would be sorted by TglEndBulk.
    if (ptgl->pnames)
        UnlinkBulk(ptgl);
    FreeHstl(ptgl->stl);
    FreeSrl(ptgl->srlBases);
    FreeHpl(ptgl->lineIndex);
    for (int i = 0; i < CTgle(ptgl); ++i)
        FreeOwned(PtgleAt(ptgl, i));
    ptgl->entries.~Plex();
    FreePv(ptgl);
}

// The line index and the cached line range depend on rows and lines alike, so whatever moves an
// entry or changes its extent has to call this.
void TglDropCaches(Tgl* ptgl)
{
    FreeHpl(ptgl->lineIndex);
    ptgl->lineIndex = nullptr;
    ptgl->lnCacheFirst = ptgl->lnCacheLim = ptgl->iCache = -1;
}

// Leaves idNext as it was, so entries added later do not repeat the ids of those removed, and
// leaves the state alone; TglClear is the one that also marks the list stale.
void TglEmpty(Tgl* ptgl)
{
    if (ptgl->pnames)
        UnlinkBulk(ptgl);   // nothing left to sort
    for (int i = 0; i < CTgle(ptgl); ++i)
        FreeOwned(PtgleAt(ptgl, i));
    ptgl->entries.Empty();
    ++ptgl->cchg;
    TglDropCaches(ptgl);
    ptgl->iLastAdded = -1;
    ptgl->iTracked = -1;
    if (ptgl->stl)
        EmptyStl(ptgl->stl);
    FreeSrl(ptgl->srlBases);
    ptgl->srlBases = nullptr;
}

bool TglReserve(Tgl* ptgl, int c)
{
    Plex& pl = ptgl->entries;
    if (c <= pl.capacity)
        return true;
    const int cOld = pl.count;
    if (!pl.Resize(c)) {
        ErcClearLowMemory();
        return false;
    }
    pl.count = cOld;   // the room stays; the entries beyond count were never in use
    return true;
}

void TglClear(Tgl* ptgl)
{
    TglEmpty(ptgl);
    ptgl->state = tglStaleState;
    InvalidateDocSymbolTrees(ptgl->doc);
}

namespace {

void SortRows(Tgl* ptgl, bool fByInstance);

Tgl* PtglCopyRec(const Tgl* ptgl, Doc* pdoc, int depth)
{
    if (depth > 100)
        return nullptr;   // a deeper list is never made by the adds; refuse instead of recursing on
    Tgl* pcopy = TglNew(pdoc);
    if (!pcopy)
        return nullptr;
    pcopy->ilang = ptgl->ilang;
    pcopy->state = ptgl->state;
    pcopy->idNext = ptgl->idNext;
    pcopy->idLastString = ptgl->idLastString;
    pcopy->stampDoc = ptgl->stampDoc;
    pcopy->iLastAdded = ptgl->iLastAdded;
    pcopy->iTracked = ptgl->iTracked;
    pcopy->grfOptions = ptgl->grfOptions;
    if (!pcopy->entries.Assign(CTgle(ptgl), ptgl->entries.pData)) {
        FreeTgl(pcopy);
        return nullptr;
    }
    // The block was copied byte for byte, so its pointers still belong to the source. They are
    // cleared before any step that can fail, or freeing a half-made copy would free the source's
    // lists. A child value that is no list is kept, and the heap block is not copied.
    for (int i = 0; i < CTgle(pcopy); ++i) {
        Tgle* pe = PtgleAt(pcopy, i);
        pe->pinfo = nullptr;
        Tgl* ptglChild = pe->child;
        pe->child = FTglChild(ptglChild) ? nullptr : ptglChild;
        pe->srl = nullptr;
    }
    bool fOk = true;
    if (ptgl->stl && !(pcopy->stl = HstlCopy(ptgl->stl)))
        fOk = false;
    for (int i = 0; fOk && i < CTgle(pcopy); ++i) {
        const Tgle* peSrc = PtgleAt(ptgl, i);
        Tgle* pe = PtgleAt(pcopy, i);
        if (FTglChild(peSrc->child)) {
            Tgl* pchild = PtglCopyRec(peSrc->child, pdoc, depth + 1);
            // A failure at any level frees the partial copy and passes null up, so the caller gets
            // the whole tree or nothing.
            if (!pchild) {
                fOk = false;
                break;
            }
            AttachChildAt(pcopy, pe, pchild);
        }
        if (peSrc->srl && !(pe->srl = PsrlCopy(peSrc->srl)))
            fOk = false;
    }
    if (!fOk) {
        FreeTgl(pcopy);
        return nullptr;
    }
    if (ptgl->pnames)
        SortRows(pcopy, false);   // a copy leaves the bulk in name order
    return pcopy;
}

}  // namespace

// The copy stands alone at depth 0 and belongs to the caller. The source is written to as well,
// despite the const: its cached parent row is dropped.
Tgl* TglCopy(const Tgl* ptgl, Doc* pdoc)
{
    Tgl* pcopy = PtglCopyRec(ptgl, pdoc, 0);
    const_cast<Tgl*>(ptgl)->iParentCached = -1;
    return pcopy;
}

// Returns the entry's child list, making an empty one when there is none; a child value that is no
// list is replaced. Null means out of memory, with the entry unchanged. The row is not checked.
Tgl* TglChildList(Tgl* ptgl, int i)
{
    Tgle* pe = PtgleAt(ptgl, i);
    if (FTglChild(pe->child))
        return pe->child;
    Tgl* pchild = TglNew(ptgl->doc);
    if (!pchild)
        return nullptr;
    AttachChildAt(ptgl, pe, pchild);
    return pchild;
}

void TglAttachChild(Tgl* ptgl, int i, Tgl* ptglChild) { AttachChildAt(ptgl, PtgleAt(ptgl, i), ptglChild); }

// Clears the child's side only. The entry above still points here until the caller clears its
// child field, and freeing that parent before then frees this list too.
void TglDetach(Tgl* ptgl)
{
    ptgl->parent = nullptr;
    ptgl->idParent = 0;
    ptgl->iParentCached = -1;
    TglSetDepth(ptgl, 0);
}

// ---- Regions ----

void TglEnterRegionA() { ++cRegionA; }
// A leave without an enter is ignored; a negative count would swallow the next enter.
void TglLeaveRegionA() { if (cRegionA > 0) --cRegionA; }
void TglResetRegionA() { cRegionA = 0; }
void TglEnterRegionB() { ++cRegionB; }
void TglLeaveRegionB() { if (cRegionB > 0) --cRegionB; }

// ---- Adding ----

void InitTgle(Tgle* pe)
{
    memset(pe, 0, sizeof(*pe));
    // 0xFFFF means no string, and TglSetEntryString never assigns it as an index. Language -1 is
    // replaced by the list's own on insertion.
    pe->istr = 0xFFFF;
    pe->ilang = -1;
    pe->iAddedBefore = -1;
}

void TgleSetName(Tgle* pe, const char* sz)
{
    size_t cch = sz ? strlen(sz) : 0;
    if (cch > cchTgleNameMax) {
        cch = cchTgleNameMax;
        // Keep whole UTF-8 characters: back up over a cut sequence.
        const char* pch = PchUtf8CharStart(sz + cch, sz);
        // A character that starts before the cut and ends after it is dropped whole: 78 ASCII
        // bytes followed by a 3-byte character give a name of 78 bytes, not 79.
        if (pch < sz + cch && pch + CbUtf8Char(pch) > sz + cch)
            cch = pch - sz;
    }
    memset(pe->rgchName, 0, sizeof(pe->rgchName));
    memcpy(pe->rgchName, sz, cch);
    pe->cchName = (uint8_t)cch;
}

int TglAddSymbol(Tgl* ptgl, int tt, const char* szName, int cchSource, int32_t lnFirst, int32_t ichFirst,
                 int32_t lnLast, int32_t ichLast, int32_t lnName, int32_t ichName, bool fAllowDups)
{
    return IAddSymbolCore(ptgl, tt, szName, cchSource, lnFirst, ichFirst, lnLast, ichLast, lnName, ichName,
                          fAllowDups) >= 0;
}

int TglAddSymbolSpan(Tgl* ptgl, const char* szName, int32_t lnFirst, int32_t ichFirst, int32_t lnLast,
                     int32_t ichLast, int tt)
{
    return TglAddSymbol(ptgl, tt, szName, 0, lnFirst, ichFirst, lnLast, ichLast, lnFirst, ichFirst, true);
}

// Refuses the symbol and returns 0 when the list already holds its name; TglAddSymbolSpan adds it
// as a further instance instead.
int TglAddSymbolIfNew(Tgl* ptgl, const char* szName, int32_t lnFirst, int32_t ichFirst, int32_t lnLast,
                      int32_t ichLast, int tt)
{
    return TglAddSymbol(ptgl, tt, szName, 0, lnFirst, ichFirst, lnLast, ichLast, lnFirst, ichFirst, false);
}

int TglInsertEntry(Tgl* ptgl, const Tgle* pe) { return IInsertCore(ptgl, pe, true) >= 0; }

// Adds at the end with none of IInsertCore's checks: name, instance number and flags are taken as
// given, and keeping or restoring name order is up to the caller. The entry is not linked to
// earlier adds, so TglRollBack does not reach past it.
int TglAppendEntry(Tgl* ptgl, const Tgle* peIn)
{
    Tgle e = *peIn;
    e.id = ptgl->idNext;
    Tgl* ptglChild = e.child;
    e.child = nullptr;
    e.iAddedBefore = -1;
    if (!ptgl->entries.PInsert(-1, 1, &e))
        return 0;
    if (ptgl->pnames) {
        if (FNamesRoom(ptgl, ptgl->pnames, CTgle(ptgl))) {
            PutRow(ptgl, ptgl->pnames, CTgle(ptgl) - 1);
        } else {
            ErcClearLowMemory();
            SortRows(ptgl, false);
            UnlinkBulk(ptgl);
        }
    }
    ++ptgl->idNext;
    ++ptgl->cchg;
    ptgl->iLastAdded = -1;
    TglDropCaches(ptgl);
    if (ptglChild)
        AttachChildAt(ptgl, PtgleAt(ptgl, CTgle(ptgl) - 1), ptglChild);
    return 1;
}

int TglAddParseError(Tgl* ptgl, Doc* pdoc, const char* szMsg, int32_t lnFirst, int32_t ichFirst, int32_t lnLast,
                     int32_t ichLast)
{
    char szPath[256];
    GetDocPath(pdoc, szPath);
    const char* pchTitle = strrchr(szPath, '\\');
    pchTitle = pchTitle ? pchTitle + 1 : szPath;
    char szName[512];
    // "error" for C:\src\a.c gives "Parse error in a.c". The buffer holds more than an entry name
    // can; a long message is cut at 79 bytes later, which can cost the file name.
    snprintf(szName, sizeof(szName), "Parse %s in %s", szMsg ? szMsg : "", pchTitle);
    return TglAddSymbol(ptgl, ttParseError, szName, 0, lnFirst, ichFirst, lnLast, ichLast, lnFirst, ichFirst, true);
}

int TglAddInChild(Tgl* ptgl, int i, int tt, const char* szName, int32_t lnFirst, int32_t ichFirst, int32_t lnLast,
                  int32_t ichLast, int32_t lnName, int32_t ichName, bool fHidden)
{
    if (i < 0 || i >= CTgle(ptgl))
        return 0;
    Tgl* ptglChildBefore = PtgleAt(ptgl, i)->child;
    // Remembers whether the list is made by this call. If the add then fails, only such a list is
    // freed and the former child value put back, so the entry looks as it did before.
    bool fMade = !FTglChild(ptglChildBefore);
    Tgl* pchild = TglChildList(ptgl, i);
    if (!pchild)
        return 0;
    int iNew = IAddSymbolCore(pchild, tt, szName, 0, lnFirst, ichFirst, lnLast, ichLast, lnName, ichName, true);
    if (iNew < 0) {
        if (fMade) {   // take back the list made for it
            FreeTgl(pchild);
            PtgleAt(ptgl, i)->child = ptglChildBefore;
        }
        return 0;
    }
    if (fHidden)
        PtgleAt(pchild, iNew)->flags |= fTgleHidden;
    return 1;
}

int TglAddQualified(Tgl* ptgl, int tt, const char* szDotted, int32_t lnFirst, int32_t ichFirst, int32_t lnLast,
                    int32_t ichLast, int32_t lnName, int32_t ichName)
{
    const char* pchDot = szDotted ? strrchr(szDotted, '.') : nullptr;
    // "a.b.c" is stored as the name "c" with the string "a.b". Without a dot, or with nothing
    // after the last one, the whole text goes in as the name.
    if (!pchDot || !pchDot[1])
        return TglAddSymbol(ptgl, tt, szDotted, 0, lnFirst, ichFirst, lnLast, ichLast, lnName, ichName, true);
    int i = IAddSymbolCore(ptgl, tt, pchDot + 1, 0, lnFirst, ichFirst, lnLast, ichLast, lnName, ichName, true);
    if (i < 0)
        return 0;
    char szQual[256];
    CopyRangeToSz(szQual, sizeof(szQual), szDotted, pchDot);
    // An entry without its qualifier would pass for a plain symbol, so it is taken out again when
    // the string cannot be stored.
    if (!TglSetEntryString(ptgl, i, szQual, ttNamespace)) {
        TglDeleteEntry(ptgl, i);
        return 0;
    }
    return 1;
}

// Builds a chain of nested entries: for the levels a, b and c, a goes into ptgl, b into the child
// list of a and c into that of b, each with the fields of pe. ptglChild, if given, ends up below
// the last. An empty path adds nothing and returns 0.
int TglAddPath(Tgl* ptgl, const Tgle* pe, const char* szPath, Tgl* ptglChild)
{
    const char* pch = szPath ? szPath : "";
    if (!*pch)
        return 0;
    Tgl* ptglLevel = ptgl;
    Tgl* ptglFirst = nullptr;
    int iFirst = -1, iLevel = -1, cLevels = 0;
    char szLevel[256];
    while (FNextLevel(&pch, szLevel, sizeof(szLevel))) {
        Tgle e = *pe;
        // Each level is made from the same entry, so pointers it owns would be shared and freed
        // several times over. Those in pe remain the caller's.
        e.child = nullptr;
        e.pinfo = nullptr;
        e.srl = nullptr;
        SetNameStripDots(&e, szLevel);
        if (cLevels > 0)
            e.ichName = pe->ichFirst;
        Tgl* ptglInto = ptglLevel;
        if (cLevels > 0 && !(ptglInto = TglChildList(ptglLevel, iLevel))) {
            cLevels = -1;
            break;
        }
        int i = IInsertCore(ptglInto, &e, true);
        if (i < 0) {
            if (cLevels > 0 && CTgle(ptglInto) == 0) {   // the list made for this level goes
                FreeTgl(ptglInto);
                PtgleAt(ptglLevel, iLevel)->child = nullptr;
            }
            cLevels = -1;
            break;
        }
        if (cLevels == 0) {
            ptglFirst = ptglInto;
            iFirst = i;
        }
        ptglLevel = ptglInto;
        iLevel = i;
        ++cLevels;
    }
    if (cLevels <= 0) {
        // Deleting the first level takes all nested ones with it, so a failed add leaves no part
        // of the path behind.
        if (ptglFirst && iFirst >= 0)
            TglDeleteEntry(ptglFirst, iFirst);   // with the levels below it
        return 0;
    }
    if (ptglChild)
        AttachChildAt(ptglLevel, PtgleAt(ptglLevel, iLevel), ptglChild);
    return 1;
}

int TglAddAlias(Tgl* ptgl, const char* szAlias, const char* szTarget, int32_t lnAlias, int32_t ichAlias,
                int32_t lnTarget, int32_t ichTarget)
{
    int i = IAddSymbolCore(ptgl, ttAlias, szAlias, 0, lnAlias, ichAlias, lnAlias, ichAlias, lnAlias, ichAlias, true);
    if (i < 0)
        return 0;
    PtgleAt(ptgl, i)->flags |= fTgleHidden;
    // The target is the alias entry's child. An alias without one is deleted again rather than
    // left pointing nowhere.
    if (!TglAddInChild(ptgl, i, ttAliasTarget, szTarget, lnTarget, ichTarget, lnTarget, ichTarget, lnTarget,
                       ichTarget, false)) {
        TglDeleteEntry(ptgl, i);
        return 0;
    }
    return 1;
}

// Adds the word that ends just before pchEnd. For "int foo (" with pchEnd at the "(", the blank is
// skipped and "foo" is taken with column 4, counted from pchText.
int TglAddWordBefore(Tgl* ptgl, int tt, int32_t lnFirst, int32_t cln, int32_t lnName, const char* pchText,
                     const char* pchEnd)
{
    const char* pch = pchEnd;
    while (pch > pchText && (pch[-1] == ' ' || pch[-1] == '\t'))
        --pch;
    const char* pchWordEnd = pch;
    auto fNameChar = [](unsigned char ch) {
        return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '$' ||
               ch == '_' || ch == '~' || ch >= 128;
    };
    // Stops at 79 bytes, so an overlong word keeps its end rather than its beginning. Bytes from
    // 128 up count as name characters, which keeps UTF-8 letters inside the word.
    while (pch > pchText && fNameChar((unsigned char)pch[-1]) && pchWordEnd - pch < cchTgleNameMax)
        --pch;
    // No word there counts as success with nothing added; 0 is kept for a failed insert.
    if (pch == pchWordEnd)
        return 1;
    char szName[cchTgleNameMax + 1];
    CopyRangeToSz(szName, sizeof(szName), pch, pchWordEnd);
    int32_t ichWord = (int32_t)(pch - pchText);
    Tgle e;
    InitTgle(&e);
    TgleSetName(&e, szName);
    e.tt = (uint8_t)tt;
    e.lnFirst = lnFirst;
    e.ichFirst = ichWord;
    e.cln = cln < 1 ? 1 : cln;
    e.lnLast = LnAdd(lnFirst, e.cln);
    e.ichLast = 0;
    e.lnName = lnName;
    // The column was measured on the text of the first line and means nothing for a name on
    // another line.
    e.ichName = lnName == lnFirst ? ichWord : 0;
    return IInsertCore(ptgl, &e, true) >= 0;
}

int TglTransferEntry(Tgl* ptgl, int i, Tgl* ptglTo)
{
    if (i < 0 || i >= CTgle(ptgl))
        return 0;
    Tgle e = *PtgleAt(ptgl, i);
    Tgl* ptglChild = e.child;
    if (FTglChild(ptglChild) && FAboveOrSelf(ptglChild, ptglTo))
        return 0;   // an entry cannot move into its own child lists
    e.child = FTglChild(ptglChild) ? ptglChild : nullptr;
    // Inserted before it is removed from the source, so a refusal leaves the entry where it was.
    // In the new list it gets a new id and instance number.
    int iNew = IInsertCore(ptglTo, &e, true);
    if (iNew < 0)
        return 0;
    // The copy owns the child list, heap block and relation list now.
    Tgle* pe = PtgleAt(ptgl, i);
    pe->child = nullptr;
    pe->pinfo = nullptr;
    pe->srl = nullptr;
    TglDeleteEntry(ptgl, i);
    return 1;
}

int TglCopyEntries(Tgl* ptglFrom, Tgl* ptglTo, bool fHidden)
{
    // Prepared first, so that copying a list into itself takes each entry once.
    int c = CTgle(ptglFrom);
    std::vector<Tgle> copies;
    copies.reserve(c);
    for (int i = 0; i < c; ++i) {
        Tgle e = *PtgleAt(ptglFrom, i);
        e.pinfo = nullptr;
        e.srl = nullptr;
        e.child = nullptr;
        const Tgl* pchildSrc = PtgleAt(ptglFrom, i)->child;
        // A failed copy frees the child lists copied so far; nothing has been inserted yet, so the
        // target is unchanged.
        if (FTglChild(pchildSrc) && !(e.child = TglCopy(pchildSrc, ptglTo->doc))) {
            for (Tgle& ec : copies)
                FreeTgl(ec.child);
            return 0;
        }
        if (fHidden)
            e.flags |= fTgleHidden;
        else
            e.flags &= ~fTgleHidden;
        copies.push_back(e);
    }
    for (size_t k = 0; k < copies.size(); ++k) {
        // From the refused entry on, the child lists still belong to this function and are freed.
        // Entries already inserted own theirs and stay in the target even though 0 is returned.
        if (IInsertCore(ptglTo, &copies[k], true) < 0) {
            for (size_t j = k; j < copies.size(); ++j)
                FreeTgl(copies[j].child);
            return 0;
        }
    }
    return 1;
}

void TglDeleteEntry(Tgl* ptgl, int i)
{
    if (i < 0 || i >= CTgle(ptgl))
        return;
    Tgle* pe = PtgleAt(ptgl, i);
    int iBefore = pe->iAddedBefore;
    // Rows added in bulk point only below themselves: none under i can point at i or above.
    int jFrom = ptgl->pnames && i >= ptgl->pnames->iAppended ? i : 0;
    // The order matters: the name index needs the names at their old rows, and the links can be
    // renumbered only once the row is gone.
    if (ptgl->pnames)
        NamesDeleteRow(ptgl, i);
    FreeOwned(pe);
    ptgl->entries.Delete(i, 1);
    FixIndicesAfterDelete(ptgl, i, iBefore, jFrom);
    ++ptgl->cchg;
    // With no last added entry, the next open extent closes nothing. TglRollBack therefore keeps
    // its own place in the chain.
    ptgl->iLastAdded = -1;
    TglDropCaches(ptgl);
}

void TglRollBack(Tgl* ptgl, int i)
{
    // Read before the first deletion, which resets iLastAdded. Follows the chain back from the
    // newest entry and deletes until it reaches i; -1 removes the whole chain.
    int j = ptgl->iLastAdded;
    int cGuard = CTgle(ptgl);
    while (j >= 0 && j < CTgle(ptgl) && j != i && cGuard-- > 0) {
        int jNext = PtgleAt(ptgl, j)->iAddedBefore;
        TglDeleteEntry(ptgl, j);
        // Each deletion moves higher rows down. With i = 2 and the chain 5, 7, 2: deleting 5 turns
        // 7 into 6, deleting 6 leads to 2, and the loop ends with entry 2 as the last added.
        if (jNext == j)
            jNext = -1;
        else if (jNext > j)
            --jNext;
        if (i > j)
            --i;
        j = jNext;
    }
    ptgl->iLastAdded = i >= 0 && i < CTgle(ptgl) ? i : -1;
}

int CompareTgle(const void* pv1, const void* pv2)
{
    const Tgle* pa = (const Tgle*)pv1;
    const Tgle* pb = (const Tgle*)pv2;
    int d = CompareNames(pa, pb);
    return d ? d : (int)pa->inst - (int)pb->inst;
}

namespace {

// Stable: by name and instance, or by name alone (same-name entries keep their order, as sorted
// insertion leaves them). The rows kept in the list and its entries follow.
void SortRows(Tgl* ptgl, bool fByInstance)
{
    // The rows recorded in pnames are not followed, so a list in bulk must be unlinked right after
    // this.
    int c = CTgle(ptgl);
    if (c < 2)
        return;
    auto fLess = [fByInstance](const Tgle* pa, const Tgle* pb) {
        return (fByInstance ? CompareTgle(pa, pb) : CompareNamesOnly(pa, pb)) < 0;
    };
    // One block holds two arrays: order[i] is the old row of the entry that goes to row i,
    // newOf[r] the new row of old row r. The names c, a, b give order 1, 2, 0 and newOf 2, 0, 1.
    int32_t* order = (int32_t*)PvAllocNoZero((uint32_t)c * 2 * sizeof(int32_t));
    if (!order) {
        // No room to follow the rows: sorted all the same, the rows kept forgotten.
        ErcClearLowMemory();
        Tgle* rge = PtgleAt(ptgl, 0);
        std::stable_sort(rge, rge + c, [&](const Tgle& a, const Tgle& b) { return fLess(&a, &b); });
        for (int i = 0; i < c; ++i)
            PtgleAt(ptgl, i)->iAddedBefore = -1;
        ptgl->iLastAdded = ptgl->iTracked = -1;
        TglDropCaches(ptgl);
        return;
    }
    int32_t* newOf = order + c;
    cTglRowsMoved += c;
    for (int i = 0; i < c; ++i)
        order[i] = i;
    std::stable_sort(order, order + c, [&](int a, int b) { return fLess(PtgleAt(ptgl, a), PtgleAt(ptgl, b)); });
    for (int i = 0; i < c; ++i)
        newOf[order[i]] = i;
    // The entry at row order[i] goes to row i: each cycle of the permutation is walked once.
    for (int i = 0; i < c; ++i) {
        if (order[i] == i)
            continue;
        // For order 1, 2, 0 the entry c is set aside, a moves to row 0, b to row 1, and c goes
        // into the row left over. Setting order[j] = j marks rows as done, so the outer loop
        // passes over them.
        Tgle e = *PtgleAt(ptgl, i);
        int j = i;
        while (order[j] != i) {
            int k = order[j];
            *PtgleAt(ptgl, j) = *PtgleAt(ptgl, k);
            order[j] = j;
            j = k;
        }
        *PtgleAt(ptgl, j) = e;
        order[j] = j;
    }
    // Links hold old rows and are translated through newOf, so the order of adding survives the
    // sort and can still be rolled back.
    for (int i = 0; i < c; ++i) {
        Tgle* pe = PtgleAt(ptgl, i);
        if (pe->iAddedBefore >= 0 && pe->iAddedBefore < c)
            pe->iAddedBefore = newOf[pe->iAddedBefore];
    }
    if (ptgl->iLastAdded >= 0 && ptgl->iLastAdded < c)
        ptgl->iLastAdded = newOf[ptgl->iLastAdded];
    if (ptgl->iTracked >= 0 && ptgl->iTracked < c)
        ptgl->iTracked = newOf[ptgl->iTracked];
    FreePv(order);
    TglDropCaches(ptgl);
}

}  // namespace

void TglSort(Tgl* ptgl)
{
    if (CTgle(ptgl) < 2)
        return;
    // By instance as well, since TglAppendEntry may have brought in same-named entries in some
    // other order.
    SortRows(ptgl, true);
    if (ptgl->pnames)
        UnlinkBulk(ptgl);   // in order now: a later add starts the index anew
    ++ptgl->cchg;
}

void TglSortBulk(Tgl* ptgl)
{
    if (!ptgl || !ptgl->pnames)
        return;
    // By name alone: rows of one name already stand in the order they were added, and sorting by
    // instance would put number 0, reached after 255, ahead of older entries.
    SortRows(ptgl, false);
    UnlinkBulk(ptgl);
}

int TglBulkRowNamed(const Tgl* ptgl, const unsigned char* st, int inst)
{
    // The first in name order: the earliest on the chain (instances wrap past 255).
    int iFound = -1;
    // Walks from the newest row of the name to the oldest and keeps overwriting the find, so the
    // lowest matching row wins. inst 255 matches any instance. The list must be in bulk.
    for (int row = LastRowNamed(ptgl, st); row >= 0; row = ptgl->pnames->rgPrev[row])
        if (inst == 255 || PtgleAt(ptgl, row)->inst == inst)
            iFound = row;
    return iFound;
}

int TglBulkRowOfId(const Tgl* ptgl, uint32_t id)
{
    // Rows from iAppended on were given ids in rising order and are searched by halves; the rows
    // below are in name order, which says nothing about ids, and are scanned.
    int lo = ptgl->pnames->iAppended, hi = CTgle(ptgl);
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        uint32_t idMid = PtgleAt(ptgl, mid)->id;
        if (idMid == id)
            return mid;
        if (idMid < id)
            lo = mid + 1;
        else
            hi = mid;
    }
    for (int i = 0; i < ptgl->pnames->iAppended; ++i)
        if (PtgleAt(ptgl, i)->id == id)
            return i;
    return -1;
}

void TglBeginBulk() { ++cBulk; }

void TglEndBulk()
{
    // The loop ends because sorting a list also takes it off the head of the chain. An end without
    // a begin does nothing.
    if (cBulk > 0 && --cBulk == 0)
        while (ptglBulkFirst)
            TglSortBulk(ptglBulkFirst);
}

int32_t TglCloseLastExtent(Tgl* ptgl, int32_t ln)
{
    int i = ptgl->iLastAdded;
    if (i < 0 || i >= CTgle(ptgl))
        return -1;
    Tgle* pe = PtgleAt(ptgl, i);
    if (ln < pe->lnFirst) {
        ptgl->iLastAdded = -1;
        return -1;
    }
    int32_t lnEnd = ln;
    if (ptgl->doc && ptgl->doc->ilang != 0 && ptgl->doc->lang) {
        int32_t lnNext = TglNextSymbolLine(ptgl, pe->lnFirst, 0, nullptr, &ttmAll);
        if (lnNext >= 0)
            lnEnd = lnNext;
    }
    int32_t cln = lnEnd - pe->lnFirst;
    pe->cln = cln < 1 ? 1 : cln;
    pe->lnLast = LnAdd(pe->lnFirst, pe->cln);
    pe->ichLast = 0;
    TglDropCaches(ptgl);
    return pe->lnLast;
}

void TgleFromSymbolRecord(const SymRec* prec, Tgle* pe)
{
    InitTgle(pe);
    char szName[cchTgleNameMax + 1];
    int cch = prec->cchName > cchTgleNameMax ? cchTgleNameMax : prec->cchName;
    memcpy(szName, prec->rgchName, cch);
    szName[cch] = 0;
    TgleSetName(pe, szName);
    pe->lnFirst = prec->lnFirst;
    pe->ichFirst = prec->ichFirst;
    pe->lnLast = prec->lnLast;
    pe->ichLast = prec->ichLast;
    // Plain line difference, at least 1: unlike in IAddSymbolCore, the end column does not add a
    // line.
    int64_t cln = (int64_t)prec->lnLast - prec->lnFirst;
    pe->cln = cln < 1 ? 1 : cln > lnMax ? lnMax : (int32_t)cln;
    pe->lnName = prec->lnName;
    pe->ichName = prec->ichName;
    // typeWord is packed: type in bits 0-7, attribute in 8-15, instance in 16-23, then single flag
    // bits. 0x01020304 gives type 4, attribute 3, instance 2 and, from bit 24, fTgleHidden.
    pe->tt = (uint8_t)(prec->typeWord & 0xFF);
    pe->attr = (uint8_t)(prec->typeWord >> 8);
    pe->inst = (uint8_t)(prec->typeWord >> 16);
    uint8_t flags = (uint8_t)((prec->typeWord >> 27) & 0x3);
    if (prec->typeWord & (1u << 24))
        flags |= fTgleHidden;
    if (prec->typeWord & (1u << 26))
        flags |= fTgleLocal;
    if (prec->moreFlags & (1u << 16))
        flags |= fTgleVirtual;
    pe->flags = flags;
    pe->metrics[0] = prec->metrics[0];
    pe->metrics[1] = prec->metrics[1];
    pe->parserA = prec->moreFlags & 0xFF;
    pe->parserB = prec->parserB;
    // A value from 0 to 255, never -1, so inserting the entry keeps this language instead of
    // taking the list's.
    pe->ilang = (prec->moreFlags >> 8) & 0xFF;
}

int TglSetEntryString(Tgl* ptgl, int i, const char* sz, int32_t val)
{
    if (i < 0 || i >= CTgle(ptgl))
        return 0;
    if (!ptgl->stl && !(ptgl->stl = HstlNew(5)))
        return 0;
    Tgle* pe = PtgleAt(ptgl, i);
    int c = ptgl->stl->count;
    // Entries added one after another often share a string. If this id follows the one served last
    // and text and value agree, the stored string is used again: ids 7 and 8 with the same
    // qualifier share one index.
    if (c > 0 && pe->id == ptgl->idLastString + 1) {
        char szLast[256];
        int32_t valLast;
        GetStlSzAndValue(ptgl->stl, c - 1, szLast, &valLast);
        char szCut[256];
        snprintf(szCut, sizeof(szCut), "%s", sz);
        if (valLast == val && strcmp(szLast, szCut) == 0) {
            pe->istr = (uint16_t)(c - 1);
            ptgl->idLastString = pe->id;
            return 1;
        }
    }
    // The index is 16 bits wide and 0xFFFF means no string, so the last one usable is 0xFFFE.
    if (c >= 0xFFFF || !FAppendSzInStl(ptgl->stl, sz, val))
        return 0;
    pe->istr = (uint16_t)c;
    ptgl->idLastString = pe->id;
    return 1;
}

// ---- Edits ----

void TglShiftLines(Tgl* ptgl, int32_t ln, int32_t delta, int depth)
{
    if (!FTglChild(ptgl))
        return;
    // Dropped even when the depth limit stops the shift below.
    TglDropCaches(ptgl);
    if (depth >= cShiftDepthMax)
        return;
    // Lines deleted at ln: whatever lay in them lands on ln, never before it.
    auto shift = [ln, delta](int32_t v) {
        int64_t r = (int64_t)v + delta;
        if (r < ln)
            r = ln;
        if (r > lnMax)
            r = lnMax;
        return (int32_t)r;
    };
    for (int i = 0; i < CTgle(ptgl); ++i) {
        Tgle* pe = PtgleAt(ptgl, i);
        int64_t lnEnd = (int64_t)pe->lnFirst + pe->cln;
        int32_t lnFirstNew = pe->lnFirst;
        if (pe->lnFirst >= ln) {
            lnFirstNew = shift(pe->lnFirst);
            pe->flags |= fTgleStale;
        }
        if (pe->lnName >= ln) {
            pe->lnName = shift(pe->lnName);
            pe->flags |= fTgleStale;
        }
        if (pe->lnLast >= ln)
            pe->lnLast = shift(pe->lnLast);
        if (lnEnd >= ln) {
            int64_t lnEndNew = lnEnd + delta;
            if (lnEndNew < ln)
                lnEndNew = ln;
            int64_t cln = lnEndNew - lnFirstNew;
            if (cln < 1)
                cln = 1;
            if (cln > lnMax - lnFirstNew)
                cln = lnMax - lnFirstNew > 0 ? lnMax - lnFirstNew : 1;
            pe->cln = (int32_t)cln;
        }
        // Stored only now, because the steps above compare against the old first line.
        pe->lnFirst = lnFirstNew;
        if (pe->lnLast < pe->lnFirst)
            pe->lnLast = pe->lnFirst;
        if (pe->srl)
            SrlShiftLines(pe->srl, ln, delta);
        if (FTglChild(pe->child))
            TglShiftLines(pe->child, ln, delta, depth + 1);
    }
    if (ptgl->srlBases)
        SrlShiftLines(ptgl->srlBases, ln, delta);
    ptgl->state = tglStaleState;
}

namespace {

// True when some child list or relation list was dropped, which tells TglOnEdit that the trees
// built from the symbols are out of date.
bool FEditRec(Tgl* ptgl, int kind, int32_t lnFirst, int32_t lnLast, int depth)
{
    TglDropCaches(ptgl);
    bool fChanged = false;
    for (int i = 0; i < CTgle(ptgl); ++i) {
        Tgle* pe = PtgleAt(ptgl, i);
        if (pe->lnName >= lnFirst && pe->lnName <= lnLast) {
            pe->flags |= fTgleStale;
            // An edit other than a plain change on the line of the name discards what was parsed
            // below the entry; a plain change only marks it stale.
            if (kind != kedChange && (FTglChild(pe->child) || pe->srl)) {
                if (FTglChild(pe->child))
                    FreeTgl(pe->child);
                pe->child = nullptr;
                FreeSrl(pe->srl);
                pe->srl = nullptr;
                fChanged = true;
            }
        }
        // Goes down only into entries whose extent touches the edited lines; others keep their
        // state and caches.
        if (depth < cShiftDepthMax && FTglChild(pe->child) && FTgleOverlaps(pe, lnFirst, lnLast))
            fChanged |= FEditRec(pe->child, kind, lnFirst, lnLast, depth + 1);
    }
    ptgl->state = tglStaleState;
    return fChanged;
}

}  // namespace

void TglOnEdit(Tgl* ptgl, int kind, int32_t lnFirst, int32_t lnLast)
{
    if (!FTglChild(ptgl))
        return;
    // An edit from the first line through the last counts as replacing the document. One-line
    // documents are excluded here, or each edit of their only line would clear the list.
    bool fWhole = kind == kedWhole || (lnFirst <= 0 && (lnLast >= lnWholeDoc || (ptgl->doc && lnLast >= ptgl->doc->cln - 1 && ptgl->doc->cln > 1)));
    if (fWhole) {
        TglClear(ptgl);
        return;
    }
    if (FEditRec(ptgl, kind, lnFirst, lnLast, 0))
        InvalidateDocSymbolTrees(ptgl->doc);
}

// Sets the stale flag on entries named in the range and does nothing else: child lists, caches and
// the list's state stay, unlike with TglOnEdit.
void TglMarkStale(Tgl* ptgl, int32_t lnFirst, int32_t lnLast)
{
    struct Local {
        static void Rec(Tgl* p, int32_t a, int32_t b, int depth)
        {
            for (int i = 0; i < CTgle(p); ++i) {
                Tgle* pe = PtgleAt(p, i);
                if (pe->lnName >= a && pe->lnName <= b)
                    pe->flags |= fTgleStale;
                if (depth < cShiftDepthMax && FTglChild(pe->child))
                    Rec(pe->child, a, b, depth + 1);
            }
        }
    };
    Local::Rec(ptgl, lnFirst, lnLast, 0);
}

// ---- Setters ----

void TglSetDepth(Tgl* ptgl, int depth)
{
    // Iterative over the levels so that a deep chain cannot exhaust the stack. The stack of
    // lists is kept from call to call: a list is attached for nearly every entry with a child.
    static std::vector<std::pair<Tgl*, int>> todo;
    // Cleared because the vector is shared by all calls; for the same reason two threads must not
    // be in here at once.
    todo.clear();
    todo.push_back({ptgl, depth});
    while (!todo.empty()) {
        // Copied out before the pop, as the pushes below may move the vector's storage.
        auto [p, d] = todo.back();
        todo.pop_back();
        p->depth = d;
        for (int i = 0; i < CTgle(p); ++i)
            if (FTglChild(PtgleAt(p, i)->child))
                todo.push_back({PtgleAt(p, i)->child, d + 1});
    }
}

// Changes the lists at each level but not the language stored in their entries.
void TglSetLanguage(Tgl* ptgl, int ilang)
{
    ptgl->ilang = ilang;
    for (int i = 0; i < CTgle(ptgl); ++i)
        if (FTglChild(PtgleAt(ptgl, i)->child))
            TglSetLanguage(PtgleAt(ptgl, i)->child, ilang);
}

void TglSetFlagBit31(Tgl* ptgl, bool f)
{
    for (int i = 0; i < CTgle(ptgl); ++i) {
        Tgle* pe = PtgleAt(ptgl, i);
        pe->flags = f ? pe->flags | fTgleVirtual : pe->flags & ~fTgleVirtual;
        if (FTglChild(pe->child))
            TglSetFlagBit31(pe->child, f);
    }
}

// Affects this list only; entries in child lists keep their own hidden flag, unlike with
// TglSetFlagBit31.
void TglSetHidden(Tgl* ptgl, bool f)
{
    for (int i = 0; i < CTgle(ptgl); ++i) {
        Tgle* pe = PtgleAt(ptgl, i);
        pe->flags = f ? pe->flags | fTgleHidden : pe->flags & ~fTgleHidden;
    }
}

// The parsers name a directive entry by the directive's text ("if defined(X)"): its first word
// decides.
int DirectiveKindOfTgle(const Tgle* pe)
{
    // 1 opens a conditional block, 2 starts another branch, 3 closes it, and 0 is anything else.
    if (pe->tt != ttDirective)
        return 0;
    size_t cchWord = 0;
    // The word ends at a blank, a control character or "(", so "if(X)" and "if defined(X)" both
    // give "if". The whole word must match, case included: "ifdef X" is not taken for "if", and
    // "define X" gives 0.
    while (cchWord < pe->cchName && (unsigned char)pe->rgchName[cchWord] > ' ' && pe->rgchName[cchWord] != '(')
        ++cchWord;
    auto fIs = [pe, cchWord](const char* sz) { return cchWord == strlen(sz) && memcmp(pe->rgchName, sz, cchWord) == 0; };
    if (fIs("if") || fIs("ifdef") || fIs("ifndef"))
        return 1;
    if (fIs("else") || fIs("elif"))
        return 2;
    if (fIs("endif"))
        return 3;
    return 0;
}
