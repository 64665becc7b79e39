// mrk.cpp: mark lists, their saved image and the mark counters.
#include "doc/mrk.h"
#include "doc/doc.h"
#include "toolbox/erc.h"
#include "toolbox/file.h"
#include "toolbox/plexvar.h"
#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

namespace {

// Stores a document's marks with their names, keeps both in step through edits, and saves and
// loads them. A MarkList is an array of elements plus a name list sorted by text, in which a
// name's value is the index of its element. Inserting or deleting an element therefore has to
// renumber the values above it, and a failed insertion has to undo that. Link marks also index a
// file list and a partner list, whose entries are emptied rather than removed. FReadMrkl checks
// these indexes before it hands a list out.
int32_t cHistoryMarks;    // history-mark ids handed out in this process
int32_t markIdMirror;

const unsigned char stEmpty[1] = {0};
constexpr int32_t cGrowStepMax = 1000;   // the most a Plex grows by of itself

// iName is a position in the sorted names and must be in range; the result is an element index.
// The two numberings differ, and the functions below say by iName or iElem which they take.
int32_t ValOfName(const MarkList* pmrkl, int iName) { return PstleAt(pmrkl->stlNames, iName)->val; }

// The words saved in the header tell FReadMrkl which lists follow, so they must match the pointers
// whenever an image is written.
void SyncImageWords(MarkList* pmrkl)
{
    pmrkl->fNames = 1;
    pmrkl->fFiles = pmrkl->stlFiles != nullptr;
    pmrkl->fPartners = pmrkl->stlPartners != nullptr;
}

// The bits record that a type was added. They stay set after its last mark is deleted, until the
// list is empty.
void NoteLinkType(MarkList* pmrkl, int type)
{
    if (type == tmrkLinkSource)
        pmrkl->linkFlags |= fMrklSources;
    else if (type == tmrkLinkTarget)
        pmrkl->linkFlags |= fMrklTargets;
}

// Drops one reference of file entry i: at 0 its text is emptied, never removed, since other
// marks hold indexes into the list.
void ReleaseFileEntry(Stl* stl, int i)
{
    if (!stl || i < 0 || i >= stl->count)
        return;
    Stle* pstle = PstleAt(stl, i);
    // The value counts the marks that use the file: 3 becomes 2, and 1 empties the text and sets
    // the count to 0.
    int32_t c = pstle->val - 1;
    if (c > 0)
        pstle->val = c;
    else
        FPutStInStl(stl, i, stEmpty, 0);
}

void EmptyPartnerEntry(Stl* stl, int i)
{
    if (!stl || i < 0 || i >= stl->count)
        return;
    // The text goes but the value stays, and the entry keeps its place for the same reason as a
    // file entry.
    FPutStInStl(stl, i, stEmpty, PstleAt(stl, i)->val);
}

bool FReadU32(Fn fn, uint32_t* pu) { return FReadFn(fn, pu, 4) != 0; }

bool FBadImage()
{
    ErcSet(ercBadPlexImage, "mark list");
    return false;
}

// The checks that keep every later lookup inside its list.
bool FMrklImageSound(const MarkList* pmrkl, uint32_t cStored)
{
    int c = pmrkl->count;
    // Comes first because the count sizes the vector and bounds the loops below.
    if (pmrkl->cbElement != cbMarkEntry || c < 0 || static_cast<uint32_t>(c) != cStored)
        return false;
    if (pmrkl->stlNames->count != c || pmrkl->iCur < -1 || pmrkl->iCur >= c)
        return false;
    std::vector<char> seen(static_cast<size_t>(c), 0);
    for (int i = 0; i < c; ++i) {
        int32_t v = ValOfName(pmrkl, i);
        // The values must be a permutation of the element indexes. For three marks 2, 0, 1 passes;
        // 0, 0, 1 fails, since element 2 would have no name.
        if (v < 0 || v >= c || seen[static_cast<size_t>(v)])
            return false;
        seen[static_cast<size_t>(v)] = 1;
    }
    for (int i = 0; i < c; ++i) {
        const MarkEntry* pe = pmrkl->At(i);
        if (pe->type < tmrkHistory || pe->type > tmrkLinkTarget)
            return false;
        if (pe->type >= tmrkLinkSource) {
            if (!pmrkl->stlFiles || !pmrkl->stlPartners)
                return false;
            // In a link mark id is an index into the file list, not an identity as in a history
            // mark.
            if (pe->id < 0 || pe->id >= pmrkl->stlFiles->count || pe->iPartner < 0 ||
                pe->iPartner >= pmrkl->stlPartners->count)
                return false;
        }
    }
    return true;
}

}  // namespace

// ---- Lists ----

MarkList* PmrklNew()
{
    auto* pmrkl = static_cast<MarkList*>(HplNewCb(cbMrklHeaderMem, cbMarkEntry, 3, true));
    if (!pmrkl)
        return nullptr;
    pmrkl->stlNames = HstlNew(10);
    if (!pmrkl->stlNames) {
        FreeHpl(pmrkl);
        return nullptr;
    }
    // No current mark; 0 would name an element that does not exist yet.
    pmrkl->iCur = -1;
    SyncImageWords(pmrkl);
    return pmrkl;
}

bool MrklAddLinkLists(MarkList* pmrkl)
{
    if (pmrkl->stlFiles && pmrkl->stlPartners)
        return true;
    Stl* stlFiles = pmrkl->stlFiles ? pmrkl->stlFiles : HstlNew(10);
    Stl* stlPartners = pmrkl->stlPartners ? pmrkl->stlPartners : HstlNew(10);
    if (!stlFiles || !stlPartners) {
        // On failure a list made here is freed and one that was there before is kept, so the mark
        // list is unchanged.
        if (stlFiles != pmrkl->stlFiles)
            FreeHstl(stlFiles);
        if (stlPartners != pmrkl->stlPartners)
            FreeHstl(stlPartners);
        return false;
    }
    pmrkl->stlFiles = stlFiles;
    pmrkl->stlPartners = stlPartners;
    SyncImageWords(pmrkl);
    return true;
}

void FreeMrkl(MarkList* pmrkl)
{
    if (!pmrkl)
        return;
    // The name, file and partner lists go first, since their pointers lie in the header freed
    // last.
    FreeHstl(pmrkl->stlNames);
    FreeHstl(pmrkl->stlFiles);
    FreeHstl(pmrkl->stlPartners);
    FreeHpl(pmrkl);
}

int FSetMark(MarkList* pmrkl, const MarkEntry* pentry, const char* szName)
{
    // A copy, so the id drawn for a history mark does not reach the caller's entry.
    MarkEntry entry = *pentry;
    int iName;
    if (FFindSzInSortedStl(pmrkl->stlNames, szName, &iName)) {
        // The mark under an existing name is replaced in place and keeps its element index. A
        // history mark still gets a new id, so ring entries that held the old id no longer find
        // it.
        if (entry.type == tmrkHistory)
            entry.id = HistoryMarkIdNext();
        *pmrkl->At(ValOfName(pmrkl, iName)) = entry;
        NoteLinkType(pmrkl, entry.type);
        return 1;
    }
    // A new mark goes to the end, so no other value has to be renumbered.
    int iElem = pmrkl->count;
    if (!FInsertSzInSortedStl(pmrkl->stlNames, szName, iElem))
        return 0;
    if (entry.type == tmrkHistory)
        entry.id = HistoryMarkIdNext();
    if (!FAppendToPl(pmrkl, &entry)) {
        // The name already points at an element that was not added. Its value is unique, which
        // makes it the way to find the name again.
        if (FFindValInStl(pmrkl->stlNames, iElem, &iName))
            DeleteFromStl(pmrkl->stlNames, iName);
        return 0;
    }
    NoteLinkType(pmrkl, entry.type);
    return 1;
}

int FInsertMarkAt(MarkList* pmrkl, int index, int type, int32_t ln, int32_t ich, const char* szName)
{
    // An index past the end appends, and a negative one inserts at the front.
    index = std::clamp(index, 0, pmrkl->count);
    MarkEntry entry{};
    entry.type = type;
    entry.ln = ln;
    entry.ich = ich;
    // Room is made before the new name goes in, or its own value would be shifted as well.
    // Inserting at 1 turns values 0, 1, 2 into 0, 2, 3, and the new name takes 1.
    ShiftStlValues(pmrkl->stlNames, index, 1);
    if (!FInsertSzInSortedStl(pmrkl->stlNames, szName, index)) {
        // Undoes the shift from index + 1 up: 0, 2, 3 becomes 0, 1, 2 again.
        ShiftStlValues(pmrkl->stlNames, index + 1, -1);
        return 0;
    }
    if (type == tmrkHistory)
        entry.id = HistoryMarkIdNext();
    if (!PInsertInPl(pmrkl, index, 1, &entry)) {
        int iName;
        // The undo runs in reverse order: the new name goes first, then the values above it move
        // down onto its number.
        if (FFindValInStl(pmrkl->stlNames, index, &iName))
            DeleteFromStl(pmrkl->stlNames, iName);
        ShiftStlValues(pmrkl->stlNames, index + 1, -1);
        return 0;
    }
    NoteLinkType(pmrkl, type);
    return 1;
}

// Takes a name index, not an element index, and returns the current element after the deletion. A
// name index out of range changes nothing.
int MrklDeleteAt(MarkList* pmrkl, int iName)
{
    if (iName < 0 || iName >= pmrkl->stlNames->count)
        return pmrkl->iCur;
    int32_t iElem = ValOfName(pmrkl, iName);
    if (iElem >= 0 && iElem < pmrkl->count) {
        const MarkEntry* pe = pmrkl->At(iElem);
        // Done while pe still points at the mark; after the deletion below another element may be
        // there.
        if (pe->type == tmrkLinkSource || pe->type == tmrkLinkTarget) {
            ReleaseFileEntry(pmrkl->stlFiles, pe->id);
            EmptyPartnerEntry(pmrkl->stlPartners, pe->iPartner);
        }
        DeleteFromPl(pmrkl, iElem, 1);
    }
    DeleteFromStl(pmrkl->stlNames, iName);
    // Deleting element 1 of three leaves the values 0 and 2, which become 0 and 1.
    ShiftStlValues(pmrkl->stlNames, iElem + 1, -1);
    // A current mark at or above the deleted one moves down by one. From 0 it wraps to the last
    // element, which is -1 when none is left.
    if (pmrkl->iCur >= iElem && --pmrkl->iCur < 0)
        pmrkl->iCur = pmrkl->count - 1;
    if (pmrkl->count == 0)
        pmrkl->linkFlags = 0;
    return pmrkl->iCur;
}

bool MrklGetAt(const MarkList* pmrkl, int iName, MarkEntry* pentry, unsigned char* stName)
{
    if (!pmrkl || iName < 0 || iName >= pmrkl->stlNames->count)
        return false;
    int32_t iElem = ValOfName(pmrkl, iName);
    if (iElem < 0 || iElem >= pmrkl->count)
        return false;
    *pentry = *pmrkl->At(iElem);
    if (stName) {
        const Stle* pstle = PstleAt(pmrkl->stlNames, iName);
        // The first byte is the length, so the caller's buffer must hold up to 256 bytes.
        memcpy(stName, pstle->st, pstle->st[0] + 1u);
    }
    return true;
}

// ---- Lookups ----

int ImarkFindByName(const MarkList* pmrkl, const char* szName)
{
    int iName;
    if (!pmrkl || !FFindSzInSortedStl(pmrkl->stlNames, szName, &iName))
        return -1;
    return ValOfName(pmrkl, iName);
}

MarkEntry* PmarkFindByName(const MarkList* pmrkl, const unsigned char* stName)
{
    int iName;
    if (!pmrkl || !FFindStInSortedStl(pmrkl->stlNames, stName, &iName))
        return nullptr;
    int32_t iElem = ValOfName(pmrkl, iName);
    return iElem >= 0 && iElem < pmrkl->count ? pmrkl->At(iElem) : nullptr;
}

int ImarkOfNameIndex(const MarkList* pmrkl, int iName)
{
    if (!pmrkl || iName < 0 || iName >= pmrkl->stlNames->count)
        return -1;
    return ValOfName(pmrkl, iName);
}

int InameOfMark(const MarkList* pmrkl, int iElement)
{
    int iName;
    if (!pmrkl || !FFindValInStl(pmrkl->stlNames, iElement, &iName))
        return -1;
    return iName;
}

// Inverts the name list in one pass instead of searching once per element. Name values 2, 0, 1
// give the name indexes 1, 2, 0; an element without a name gets -1.
void GetMarkNameIndexes(const MarkList* pmrkl, std::vector<int>* prgiName)
{
    prgiName->assign(pmrkl ? (size_t)pmrkl->count : 0, -1);
    if (!pmrkl)
        return;
    // The first name that holds an element, as InameOfMark finds it.
    for (int iName = pmrkl->stlNames->count - 1; iName >= 0; --iName) {
        int32_t iElem = ValOfName(pmrkl, iName);
        if (iElem >= 0 && iElem < pmrkl->count)
            (*prgiName)[(size_t)iElem] = iName;
    }
}

const unsigned char* PstMarkName(const MarkList* pmrkl, int iElement)
{
    int iName = InameOfMark(pmrkl, iElement);
    // An unknown element gives an empty string rather than null, so the result can be read without
    // a test.
    return iName < 0 ? stEmpty : PstleAt(pmrkl->stlNames, iName)->st;
}

// Compares id whatever the mark's type. It identifies a mark in a list of history marks; among
// link marks it would find the first one with that file index.
int ImarkFindById(const MarkList* pmrkl, int32_t id)
{
    if (!pmrkl)
        return -1;
    for (int i = 0; i < pmrkl->count; ++i)
        if (pmrkl->At(i)->id == id)
            return i;
    return -1;
}

int InameOfMarkId(const MarkList* pmrkl, int32_t id)
{
    int iElem = ImarkFindById(pmrkl, id);
    return iElem < 0 ? -1 : InameOfMark(pmrkl, iElem);
}

int ImarkAtLine(const MarkList* pmrkl, int32_t ln)
{
    if (!pmrkl)
        return -1;
    // With several marks on the line the first in element order is returned, not the first by
    // name.
    for (int i = 0; i < pmrkl->count; ++i)
        if (pmrkl->At(i)->ln == ln)
            return i;
    return -1;
}

// ---- Following edits ----

void MrklDeleteLines(MarkList* pmrkl, int32_t lnFrom, int32_t lnLim)
{
    if (!pmrkl)
        return;
    // From the end: deleting name i leaves the indexes below it in place.
    for (int iName = pmrkl->stlNames->count - 1; iName >= 0; --iName) {
        // Read afresh on each turn, since a deletion renumbers the values of the names still to
        // come.
        int32_t iElem = ValOfName(pmrkl, iName);
        if (iElem < 0 || iElem >= pmrkl->count)
            continue;
        int32_t ln = pmrkl->At(iElem)->ln;
        if (ln >= lnFrom && ln < lnLim)
            MrklDeleteAt(pmrkl, iName);
    }
}

void MrklShiftLines(MarkList* pmrkl, int32_t lnFrom, int32_t lnTo, int32_t delta)
{
    if (!pmrkl || delta == 0)
        return;
    for (int i = 0; i < pmrkl->count; ++i) {
        MarkEntry* pe = pmrkl->At(i);
        if (pe->ln >= lnFrom && pe->ln <= lnTo)
            pe->ln = static_cast<int32_t>(std::clamp<int64_t>(int64_t{pe->ln} + delta, 0, INT32_MAX));
    }
}

// ---- Image ----

bool FWriteMrkl(Fn fn, MarkList* pmrkl)
{
    // A null list is saved as the count 0xFFFFFFFF and nothing more, which keeps it distinct from
    // an empty list with count 0.
    uint32_t c = pmrkl ? static_cast<uint32_t>(pmrkl->count) : 0xFFFFFFFFu;
    if (!FWriteFn(fn, &c, 4))
        return false;
    if (!pmrkl)
        return true;
    SyncImageWords(pmrkl);
    // The order is count, elements, names, files, partners, and FReadMrkl has to read in the same
    // order.
    if (!FWritePlToFn(pmrkl, cbMrklHeader, fn) || !FWriteStl(pmrkl->stlNames, fn))
        return false;
    for (Stl* stl : {pmrkl->stlFiles, pmrkl->stlPartners}) {
        if (!stl)
            continue;
        CompactPlv(stl);
        if (!FWriteStl(stl, fn))
            return false;
    }
    return true;
}

bool FReadMrkl(Fn fn, MarkList** ppmrkl)
{
    *ppmrkl = nullptr;
    uint32_t c;
    if (!FReadU32(fn, &c))
        return FBadImage();
    // Success with a null list, so a caller has to test the pointer as well as the result.
    if (c == 0xFFFFFFFFu)
        return true;
    Plex* pl;
    // The saved header and the one in memory have separate sizes, hence the two constants.
    if (!FReadHplFromFnInto(&pl, cbMrklHeader, cbMrklHeaderMem, fn))
        return false;
    auto* pmrkl = static_cast<MarkList*>(pl);
    bool fFiles = pmrkl->fFiles != 0, fPartners = pmrkl->fPartners != 0;
    bool fOk = (pmrkl->stlNames = HstlReadFromFile(fn)) != nullptr;
    if (fOk && fFiles)
        fOk = (pmrkl->stlFiles = HstlReadFromFile(fn)) != nullptr;
    if (fOk && fPartners)
        fOk = (pmrkl->stlPartners = HstlReadFromFile(fn)) != nullptr;
    // Runs after the last list is read, because the check compares indexes in the marks with the
    // counts of those lists.
    if (fOk && !FMrklImageSound(pmrkl, c))
        fOk = FBadImage();
    if (!fOk) {
        FreeMrkl(pmrkl);
        return false;
    }
    // A damaged grow step would make the next insertion ask the heap for gigabytes.
    pmrkl->growStep = std::min(pmrkl->growStep, cGrowStepMax);
    SyncImageWords(pmrkl);
    *ppmrkl = pmrkl;
    return true;
}

// ---- Counters ----

int32_t HistoryMarkIdNext() { return ++cHistoryMarks; }
int32_t HistoryMarkCounter() { return cHistoryMarks; }
// The next id is n + 1, so 40 is followed by 41. A value below ids still in use would hand them
// out twice, and ImarkFindById would stop at the first match.
void SetHistoryMarkCounter(int32_t n) { cHistoryMarks = n; }

// These ids come from a named counter that MarkIdNext and MarkIdTake share; history marks use the
// process counter above.
void MarkIdInit() { RegCounterInit("MarkID", &markIdMirror); }

int32_t MarkIdNext() { return RegCounterTake("MarkID", 1, &markIdMirror); }

int32_t MarkIdTake(int32_t n) { return RegCounterTake("MarkID", n, &markIdMirror); }
