// lif.cpp: file lists of projects and directories, their sort orders and lookups.
#include "project/lif.h"
#include "project/project.h"
#include "shell/dta.h"
#include "symbols/comet.h"
#include "toolbox/erc.h"
#include "toolbox/file.h"
#include "toolbox/stlmult.h"
#include "toolbox/strings.h"
#include "toolbox/util.h"
#include <cstring>

namespace {

constexpr int cLifRoomProject = 100;
constexpr int cLifRoomDir = 50;
// The project listing looks for pending input at positions 20, 40, 60 and so on. Position 0 is
// skipped, so the first 20 files are always gone through.
constexpr int cPosBetweenInterrupts = 20;

// Indexed by sort order. Each even order and the odd one after it are the two directions of one
// key, and the toggle in FSortFileList relies on that pairing.
const char* const rgszOrderNames[cLifOrders] = {
    "ascending order", "descending order", "directory order", "descending dir order", "increasing size",
    "decreasing size", "oldest first", "newest first", "increasing metrics", "decreasing metrics",
};

// iproj also picks the meaning of orders 0 and 1: from 0 up, FSortFileList sorts them by project
// position; with -1 it sorts them by name.
Lif* PlifNewRoom(int room, int32_t iproj)
{
    auto* plif = (Lif*)HplvNew(cbLifHeader, room, false);
    if (plif) {
        plif->order = 0;
        plif->iproj = iproj;
    }
    return plif;
}

void EntryOfData(const uint8_t* pb, LifEntry* pe) { memcpy(pe, pb, sizeof *pe); }
// The name follows the fixed part in the same record. The pointer leads into the list's own
// storage, so don't keep it across an insert, delete or sort.
const char* NameOfData(const uint8_t* pb) { return (const char*)pb + cbLifEntryFixed; }

bool FDotDot(const char* sz) { return strcmp(sz, "..") == 0; }

// ---- Comparison state of the sort in force ----
int orderSort;
int metricSort;
// The comparison callback receives just two records, so order, metric and this flag reach it
// through file-level variables. Set them before each SortPlvAscending; two sorts must not overlap.
bool fProjectSort;

// ".." before every other name; 0 when neither or both are "..".
int CompareDotDotFirst(const char* sz1, const char* sz2)
{
    return (int)FDotDot(sz2) - (int)FDotDot(sz1);
}
int CompareByName(const char* sz1, const char* sz2)
{
    int c = CompareDotDotFirst(sz1, sz2);
    return c ? c : CompareNameSz(sz1, sz2);
}
// Folder part, then file-name part, ".." first.
int CompareDirOrder(const char* sz1, const char* sz2)
{
    int c = CompareDotDotFirst(sz1, sz2);
    if (c)
        return c;
    // Folder and name are compared apart so that files of one folder stay together: a\a.c and
    // a\c.c are neighbours, and a\b\x.c cannot fall between them.
    char szDir1[256], szName1[256], szDir2[256], szName2[256];
    SplitPath(sz1, szDir1, szName1);
    SplitPath(sz2, szDir2, szName2);
    c = CompareNameSz(szDir1, szDir2);
    return c ? c : CompareNameSz(szName1, szName2);
}
template <typename T>
int Cmp(T a, T b)
{
    // Comparing instead of subtracting keeps the sign right for unsigned sizes and 64-bit times,
    // whose difference could wrap or be cut to int.
    return a < b ? -1 : a > b ? 1 : 0;
}

int CompareLifData(const void* pv1, const void* pv2)
{
    LifEntry e1, e2;
    EntryOfData((const uint8_t*)pv1, &e1);
    EntryOfData((const uint8_t*)pv2, &e2);
    const char* sz1 = NameOfData((const uint8_t*)pv1);
    const char* sz2 = NameOfData((const uint8_t*)pv2);
    int c;
    switch (orderSort) {
    case 0:
    case 1:
        if (fProjectSort)
            return orderSort == 0 ? Cmp(e1.pos, e2.pos) : Cmp(e2.pos, e1.pos);
        c = CompareDotDotFirst(sz1, sz2);
        // Just the names are swapped for order 1, so ".." stays on top in both directions.
        return c ? c : orderSort == 0 ? CompareNameSz(sz1, sz2) : CompareNameSz(sz2, sz1);
    case 2:
        return CompareDirOrder(sz1, sz2);
    case 3:
        // Here the whole comparison is swapped, the ".." rule included, so ".." ends up last.
        return CompareDirOrder(sz2, sz1);
    default:
        break;
    }
    // Files before folders in every remaining order.
    c = Cmp(e1.flags & flifFolder, e2.flags & flifFolder);
    if (c)
        return c;
    uint32_t rgw1[2] = {e1.metricsA, e1.metricsB}, rgw2[2] = {e2.metricsA, e2.metricsB};
    switch (orderSort) {
    case 4:
        c = Cmp(e1.cb, e2.cb);
        return c ? c : CompareByName(sz1, sz2);
    case 5:
        c = Cmp(e2.cb, e1.cb);
        return c ? c : CompareByName(sz2, sz1);
    case 6:
        c = Cmp(e1.ftWrite, e2.ftWrite);
        return c ? c : CompareByName(sz1, sz2);
    case 7:
        return Cmp(e2.ftWrite, e1.ftWrite);
    case 8:
        // Equal metrics fall back to size, then to name. Order 9 below runs the same chain with
        // the two sides swapped.
        c = CometCompareWide(rgw1, rgw2, metricSort);
        c = c ? c : Cmp(e1.cb, e2.cb);
        return c ? c : CompareByName(sz1, sz2);
    default:
        c = CometCompareWide(rgw2, rgw1, metricSort);
        c = c ? c : Cmp(e2.cb, e1.cb);
        return c ? c : CompareByName(sz2, sz1);
    }
}

int CompareNameOfData(const void* pvKey, const void* pvItem)
{
    // The search key is a bare string while the item is a whole record, so the two arguments are
    // read differently.
    return CompareNameSz((const char*)pvKey, NameOfData((const uint8_t*)pvItem));
}

LifEntry EntryOfFind(const FindData& fd)
{
    LifEntry e = {};
    e.flags = (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? flifFolder : 0;
    // Marks an entry with no project record behind it; RnOfFileListRow hands this -1 on.
    e.rn = -1;
    e.cb = fd.nFileSizeLow;
    // The high half is widened before the shift, or its bits would be lost. As one number, a later
    // time compares greater.
    e.ftWrite = ((uint64_t)fd.ftLastWriteTime.dwHighDateTime << 32) | fd.ftLastWriteTime.dwLowDateTime;
    return e;
}

// Every entry the pattern finds (attrFilter as FFindFile's), hidden ones and "." and ".." left
// out; fKnownTypes passes only files of a known document type. False when out of memory.
// A pattern with a folder part names its entries with that part: they lie in that folder.
bool FAddFound(Lif* plif, const char* szPattern, int attrFilter, bool fKnownTypes, PfnLifFilter pfnFilter)
{
    char szDir[256] = "";
    if (strchr(szPattern, '\\') || strchr(szPattern, ':'))
        SplitPath(szPattern, szDir, nullptr);
    FindData fd;
    char szFound[256];
    // The first call starts the search and later ones continue it. Both ways out call
    // CloseSharedFind, and a new early exit needs it too.
    for (bool fFirst = true; FFindFile(fFirst, attrFilter, szPattern, &fd, szFound); fFirst = false) {
        if ((fd.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) || FDotOrDotDot(szFound))
            continue;
        LifEntry e = EntryOfFind(fd);
        if (fKnownTypes && ((e.flags & flifFolder) || DocTypeOfFile(szFound) == 0))
            continue;
        char szName[256];
        if (*szDir)
            MakePath(szDir, szFound, szName);
        else
            CopyCut(szName, szFound);
        if (!*szName)
            continue;
        // The filter sees the name just as it will be stored, with the folder part if the pattern
        // had one.
        if (pfnFilter && !pfnFilter(&e, szName))
            continue;
        if (!FAddLifEntry(plif, &e, szName, false)) {
            CloseSharedFind();
            return false;
        }
    }
    CloseSharedFind();
    return true;
}

}  // namespace

Hlif HlifNew() { return PlifNewRoom(cLifRoomDir, -1); }

void FreeLif(Hlif hlif) { FreeHplv(hlif); }

// A row out of range gives an all-zero entry, whose rn is 0 and not -1. Callers that need to tell
// must check the row first, as RnOfFileListRow does.
void GetLifEntry(const Lif* plif, int row, LifEntry* pe)
{
    if (!plif || row < 0 || row >= plif->count) {
        memset(pe, 0, sizeof *pe);
        return;
    }
    EntryOfData(PvOfPlvItem(plif, row), pe);
}

const char* SzOfLifRow(const Lif* plif, int row)
{
    return plif && row >= 0 && row < plif->count ? NameOfData(PvOfPlvItem(plif, row)) : "";
}

// A sorted insert needs a list already in CompareNameOfData's order. The search result is ignored,
// so a name already present is added a second time.
bool FAddLifEntry(Lif* plif, const LifEntry* pe, const char* szName, bool fSorted)
{
    int i = -1;
    if (fSorted)
        FSearchPlv(plif, szName, &i, CompareNameOfData);
    // The length counts the terminating zero, which readers of NameOfData depend on.
    PlvPiece rgpiece[2] = {{pe, cbLifEntryFixed}, {szName, (int)strlen(szName) + 1}};
    return InsertPiecesInPlv(plif, i, rgpiece, 2) != nullptr;
}

Hlif HlifProjectFileList(const char* szPatterns, int32_t iproj, bool fInterruptible, bool fSorted,
                         PfnLifFilter pfnFilter)
{
    ProjRec* pproj = PprojIfOpen(iproj);
    if (!pproj)
        return nullptr;
    Lif* plif = PlifNewRoom(pproj->cFiles > 0 ? pproj->cFiles : 1, iproj);
    if (!plif)
        return nullptr;
    bool fAll = !szPatterns || !*szPatterns;
    for (int32_t pos = 0; pos < pproj->cFiles; ++pos) {
        // An interrupted listing is freed and gives null, the same result as a closed project or
        // lack of memory.
        if (fInterruptible && pos % cPosBetweenInterrupts == 0 && pos > 0 && FCheckInterrupt()) {
            FreeLif(plif);
            return nullptr;
        }
        int32_t rn = RnFileOfProjPos(iproj, pos);
        FileRec rec;
        if (!FReadFileRec(iproj, rn, &rec))
            continue;
        char szFull[256], szName[256];
        GetProjFileFullPath(iproj, &rec, szFull);
        SplitPath(szFull, nullptr, szName);
        // Patterns are matched against the bare file name, although the list stores the full path.
        if (!fAll && !FMatchWildcardList(szName, szPatterns))
            continue;
        LifEntry e = {flifProjFile, pos, rn, 0, 0, rec.metricsA, rec.metricsB};
        // Size 0 in the record means not learnt yet. A file that really is empty is therefore
        // looked up on disk in every listing.
        if (rec.cb != 0) {
            e.cb = rec.cb;
            e.ftWrite = rec.ftWrite;
        } else {
            // Learnt once: the next list reads it from the record.
            FindData fd;
            if (FFileFound(szFull, &fd)) {
                LifEntry eDisk = EntryOfFind(fd);
                e.cb = eDisk.cb;
                e.ftWrite = eDisk.ftWrite;
            }
            // Saved before the filter runs, so a file the filter rejects still has its size and
            // time kept.
            if (e.cb != 0 && FProjWritable(iproj)) {
                rec.cb = e.cb;
                rec.ftWrite = e.ftWrite;
                FWriteFileRec(iproj, rn, &rec);
            }
        }
        if (pfnFilter && !pfnFilter(&e, szFull))
            continue;
        if (!FAddLifEntry(plif, &e, szFull, fSorted)) {
            FreeLif(plif);
            return nullptr;
        }
    }
    if (FTraceMode())
        LogMsg("file count=%d", CLif(plif));
    return plif;
}

// Null comes back only when the list cannot be created; a folder that cannot be entered gives an
// empty list. On success szDir stays the current directory, and names found by patterns without a
// folder part are relative to it.
Hlif HlifDirFileList(const char* szDir, const char* szSpec, PfnLifFilter pfnFilter)
{
    Lif* plif = HlifNew();
    if (!plif || !FDirExists(szDir) || !FSetCurDir(szDir))
        return plif;
    BeginWaitCursor();
    bool fOk = true;
    const char* pch = szSpec ? szSpec : "";
    char szWord[256];
    bool fAny = false;
    while (fOk && FScanListWord(&pch, szWord, sizeof szWord)) {
        NormalizePath(szWord);
        if (!*szWord)
            continue;
        fAny = true;
        fOk = FAddFound(plif, szWord, 0, false, pfnFilter);
    }
    // With no pattern at all, just files of known document types are listed.
    if (fOk && !fAny)
        fOk = FAddFound(plif, "*.*", -1, true, pfnFilter);
    // Subfolders are added whatever the patterns were, and without asking the filter.
    if (fOk)
        fOk = FAddFound(plif, "*.*", FILE_ATTRIBUTE_DIRECTORY, false, nullptr);
    if (fOk) {
        orderSort = 0;
        fProjectSort = false;
        SortPlvAscending(plif, CompareLifData);
        // Patterns "*.c" and "m*.c" both find main.c; the sort has put such twins side by side.
        // Going from the end, a deletion shifts only rows already checked.
        for (int i = plif->count - 1; i > 0; --i)
            if (FEqualSzNoCase(SzOfLifRow(plif, i), SzOfLifRow(plif, i - 1)))
                DeleteFromPlv(plif, i);
        char szCur[256];
        GetCurDir(szCur);
        // A root has no parent to go to. Elsewhere ".." goes in at row 0 after the sort, the place
        // order 0 gives it.
        if (!FIsPathRoot(szCur)) {
            LifEntry e = {flifFolder, 0, -1, 0, 0, 0, 0};
            PlvPiece rgpiece[2] = {{&e, cbLifEntryFixed}, {"..", 3}};
            fOk = InsertPiecesInPlv(plif, 0, rgpiece, 2) != nullptr;
        }
    }
    EndWaitCursor();
    // When memory runs out the caller gets an empty list, not a partial one.
    if (!fOk)
        EmptyPlv(plif);
    return plif;
}

bool FSortFileList(Lif* plif, int order, int metric, bool fToggle)
{
    if (!plif || order < 0 || order >= cLifOrders)
        return false;
    if (order == plif->order) {
        if (!fToggle)
            return false;
        // Asking again for the order in force flips its direction: 4 becomes 5, and 5 becomes 4.
        order ^= 1;
    }
    BeginWaitCursor();
    orderSort = order;
    metricSort = metric;
    fProjectSort = plif->iproj >= 0;
    SortPlvAscending(plif, CompareLifData);
    EndWaitCursor();
    plif->order = order;
    return true;
}

// The longest name has 20 characters, so szOut needs at least 21 bytes. An unknown order gives an
// empty string.
void GetSortOrderName(int order, char* szOut)
{
    strcpy(szOut, order >= 0 && order < cLifOrders ? rgszOrderNames[order] : "");
}

void GetFileListRelPath(const Lif* plif, int row, char* szOut)
{
    GetProjRelativePath(plif ? plif->iproj : -1, SzOfLifRow(plif, row), szOut);
}

void GetFileListItem(const Lif* plif, int row, char* szName, bool* pfFolder)
{
    LifEntry e;
    GetLifEntry(plif, row, &e);
    CopyCut(szName, SzOfLifRow(plif, row));
    if (pfFolder)
        *pfFolder = (e.flags & flifFolder) != 0;
}

int32_t RnOfFileListRow(const Lif* plif, int row)
{
    if (!plif || row < 0 || row >= plif->count)
        return -1;
    LifEntry e;
    GetLifEntry(plif, row, &e);
    return e.rn;
}

// Searching for -1 finds the first row without a project record, not a failure.
int RowOfFileListRecord(const Lif* plif, int32_t rn)
{
    for (int row = 0; row < CLif(plif); ++row)
        if (RnOfFileListRow(plif, row) == rn)
            return row;
    return -1;
}

// The path must have the form the list stores: full paths in a project list, names as found in a
// directory list.
int RowOfFileListName(const Lif* plif, const char* szPath)
{
    for (int row = 0; row < CLif(plif); ++row)
        if (FEqualSzNoCase(SzOfLifRow(plif, row), szPath))
            return row;
    return -1;
}
