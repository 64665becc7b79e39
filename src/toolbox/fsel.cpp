// fsel.cpp: folder listings and the file selection lists.
#include "toolbox/fsel.h"
#include "toolbox/bmp.h"
#include "toolbox/dirt.h"
#include "toolbox/dlgalert.h"
#include "toolbox/dlgcom.h"
#include "toolbox/dlgutil.h"
#include "toolbox/erc.h"
#include "toolbox/file.h"
#include "toolbox/filepath.h"
#include "toolbox/fileprim.h"
#include "toolbox/listbox.h"
#include "toolbox/plex.h"
#include "toolbox/screen.h"
#include "toolbox/stldata.h"
#include "toolbox/util.h"
#include "toolbox/winuni.h"
#include <shellapi.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

HIMAGELIST himlSystem;    // the shell's small icons; not ours to destroy
HIMAGELIST himlOwn;       // "bmpFselFile", "bmpFselDir", "bmpFselUpDir"
// Indexes into the list HimlFselSystem returns. When the shell gives no list, FselInit sets both
// to 1, which is "bmpFselDir" in himlOwn, the list that then stands in.
int iconClosedDir, iconOpenDir;

const char szNotValidDir[] = "Not a valid directory: %s";
const char szCannotRead[] = "Cannot read the folder %s.";
const int cLevelsExpandMax = 500;   // below the tree list's level limit

// The -1 makes the conversion include the terminator, so a name that does not fit in cb bytes with
// its zero fails as a whole instead of being cut. HstlListing passes 256 and so skips names of
// more than 255 UTF-8 bytes.
bool FUtf8OfWsz(const wchar_t* wsz, char* sz, int cb)
{
    return ::WideCharToMultiByte(CP_UTF8, 0, wsz, -1, sz, cb, nullptr, nullptr) > 0;
}

// The size stays in its two 32-bit halves and the icon stays 0: HstlListing fills the icon in
// later, and only when the caller wants icons.
FselEntry FselEntryOf(const WIN32_FIND_DATAW& fd)
{
    FselEntry entry = {};
    entry.attrs = (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY ? fseDirectory : 0)
                  | (fd.dwFileAttributes & FILE_ATTRIBUTE_READONLY ? fseReadOnly : 0);
    entry.cbSize = fd.nFileSizeLow;
    entry.cbSizeHigh = fd.nFileSizeHigh;
    entry.ftWrite = fd.ftLastWriteTime;
    return entry;
}

// The shell's icon for a name by its attributes alone depends only on the extension: a listing
// asks once for each (a shell call reads the registry, thousands of times in a big folder).
struct IconCache {
    // Only the first cUsed slots hold anything; the rest are uninitialised. Once all are used,
    // iNext picks the slot to overwrite in turn, so the 65th extension replaces slot 0 and the
    // 66th slot 1.
    static const int cSlots = 64;
    char rgszExt[cSlots][16];
    int rgicon[cSlots];
    int cUsed = 0, iNext = 0;
    // -1 until the first folder is asked about; that folder's icon then serves for every folder of
    // the listing.
    int iconDir = -1;
};

int IconOfShell(const char* szName, bool fDir);

int IconOfName(IconCache* pic, const char* szName, bool fDir)
{
    if (fDir) {
        if (pic->iconDir < 0)
            pic->iconDir = IconOfShell(szName, true);
        return pic->iconDir;
    }
    // The dot is looked for after the last separator only, so that in "C:\a.b\readme" the folder's
    // ".b" is not taken for the file's extension.
    const char* pchBase = szName;
    for (const char* pch = szName; *pch; pch++)
        if (*pch == '\\' || *pch == '/' || *pch == ':')
            pchBase = pch + 1;
    const char* pchDot = strrchr(pchBase, '.');
    char szExt[16];
    // Names without a dot share the empty extension; a long extension goes to the shell each time.
    if (!pchDot)
        szExt[0] = 0;
    else if (strlen(pchDot) < sizeof szExt) {
        // The length test leaves room for the terminator: the dot and up to 14 more bytes fit.
        // Only ASCII letters are lowered, which is enough for ".TXT" and ".txt" to share a slot
        // and leaves UTF-8 bytes intact.
        strcpy(szExt, pchDot);
        for (char* pch = szExt; *pch; pch++)
            if (*pch >= 'A' && *pch <= 'Z')
                *pch += 'a' - 'A';
    } else
        return IconOfShell(szName, false);
    for (int k = 0; k < pic->cUsed; k++)
        if (!strcmp(pic->rgszExt[k], szExt))
            return pic->rgicon[k];
    int icon = IconOfShell(szName, false);
    // A free slot while there is one, then round robin. Losing a slot costs another shell call,
    // not a wrong icon.
    int k = pic->cUsed < IconCache::cSlots ? pic->cUsed++ : pic->iNext++ % IconCache::cSlots;
    strcpy(pic->rgszExt[k], szExt);
    pic->rgicon[k] = icon;
    return icon;
}

// SHGFI_USEFILEATTRIBUTES makes the shell answer from the name and the given attribute without
// touching the disk, so the file need not exist. A failed call gives index 0.
int IconOfShell(const char* szName, bool fDir)
{
    SHFILEINFOW sfi = {};
    WszArg wszName(szName);
    if (!::SHGetFileInfoW(wszName.Wsz(), fDir ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL, &sfi, sizeof sfi,
                          SHGFI_SYSICONINDEX | SHGFI_SMALLICON | SHGFI_USEFILEATTRIBUTES))
        return 0;
    if (sfi.hIcon)
        ::DestroyIcon(sfi.hIcon);
    return sfi.iIcon;
}

}  // namespace

namespace {

// Null uses the system's tick count; SetFselClockForTest puts another clock here to drive the icon
// time limit.
DWORD (*pfnFselTick)();
DWORD TickNow() { return pfnFselTick ? pfnFselTick() : ::GetTickCount(); }

// What sets the public listing functions apart. At most one of the two filters is set by the
// callers here; pfnFilterWith also gets pv. An attrMask of 0 takes any attributes, and msFileIcons
// of 0 puts no time limit on file icons.
struct ListingWay {
    PfnFselFilter pfnFilter;
    PfnFselFilterWith pfnFilterWith;
    void* pv;
    uint32_t attrMask;
    bool fParent, fFullPaths, fIcons;
    uint32_t msFileIcons;
};

// Builds the list in name order, which RankFselListing depends on. Null means a missing folder, a
// path that cannot be joined, no memory, an interruption or an unreadable folder; for the last one
// the error code is set here. The caller owns the list and frees it with FreeHstl.
Stl* HstlListing(const char* szDir, const char* szPattern, bool fYield, const ListingWay& way)
{
    if (!szDir || !szDir[0] || !FDirExists(szDir))
        return nullptr;
    char szSpec[600];
    MakePath(szDir, szPattern && szPattern[0] ? szPattern : "*", szSpec);
    if (!szSpec[0])
        return nullptr;
    Stl* stl = HstlNew(16);
    if (!stl)
        return nullptr;
    // Every way out from here on passes the EndWaitCursor below; an early return inside the loop
    // would leave the wait cursor up.
    BeginWaitCursor();
    WszArg wszSpec(szSpec);
    WIN32_FIND_DATAW fd;
    HANDLE hfind = ::FindFirstFileW(wszSpec.Wsz(), &fd);
    // No match is an empty folder; any other failure is a folder that cannot be read.
    DWORD err = hfind == INVALID_HANDLE_VALUE ? ::GetLastError() : 0;
    bool fUnreadable = hfind == INVALID_HANDLE_VALUE && err != ERROR_FILE_NOT_FOUND && err != ERROR_NO_MORE_FILES;
    int cSeen = 0;
    bool fGiveUp = false;
    bool fFileIcons = way.fIcons;
    DWORD tStart = TickNow();
    IconCache iconCache;
    while (hfind != INVALID_HANDLE_VALUE) {
        char szName[256];
        // Hidden entries are dropped whatever the mask says, and one matching bit of attrMask is
        // enough. The system's own "." and ".." are dropped too; the parent row is added after the
        // loop.
        bool fTake = !(fd.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) && FUtf8OfWsz(fd.cFileName, szName, sizeof szName)
                     && !FDotOrDotDot(szName) && (!way.attrMask || (fd.dwFileAttributes & way.attrMask));
        FselEntry entry = FselEntryOf(fd);
        // The filter gets the entry by pointer and may change it; the folder test and the stored
        // data below use what it left. Refusing an entry with fseStop set ends the walk, but the
        // rows taken so far are still returned.
        if (fTake && ((way.pfnFilter && !way.pfnFilter(szDir, szName, &entry))
                      || (way.pfnFilterWith && !way.pfnFilterWith(way.pv, szDir, szName, &entry)))) {
            if (entry.attrs & fseStop)
                break;
            fTake = false;
        }
        // fseStop is only a signal from the filter: one set on an accepted entry has no effect and
        // is not stored.
        entry.attrs &= ~fseStop;
        if (fTake) {
            char szText[600];
            if (way.fFullPaths)
                MakePath(szDir, szName, szText);
            else
                strcpy(szText, szName);
            bool fDir = entry.attrs & fseDirectory;
            // Once the time for file icons is used up, folders still get theirs, which cost one
            // shell call per listing. fseIconKnown tells a reader of the entry that iIcon was
            // really looked up, since 0 is also a possible index.
            if (way.fIcons && (fDir || fFileIcons)) {
                entry.iIcon = IconOfName(&iconCache, szText, fDir);
                entry.attrs |= fseIconKnown;
            }
            int i = 0;
            // The search is used for the place where the text belongs, so each insertion keeps the
            // list in name order without a sort at the end.
            FFindSzInSortedStl(stl, szText, &i);
            // A path longer than an entry holds is left out rather than listed cut.
            if (szText[0] && strlen(szText) <= 255 && !FInsertSzDataInStl(stl, i, szText, 0, &entry, sizeof entry))
                break;
        }
        // The clock and the interrupt are asked once per hundred entries seen, taken or not. If
        // the time runs out at entry 130, files up to entry 200 still get icons and those from 201
        // on do not. The unsigned subtraction stays right when the tick count wraps.
        if (++cSeen % 100 == 0) {
            if (fFileIcons && way.msFileIcons && TickNow() - tStart >= way.msFileIcons)
                fFileIcons = false;
            if (fYield && FCheckInterrupt()) {
                fGiveUp = true;
                break;
            }
        }
        if (!::FindNextFileW(hfind, &fd))
            break;
    }
    if (hfind != INVALID_HANDLE_VALUE)
        ::FindClose(hfind);
    // The parent row goes in last, at place 0, so that the sorted search in the loop never meets
    // it out of order. A root has no parent and gets no such row.
    if (!fGiveUp && !fUnreadable && way.fParent && !FIsPathRoot(szDir)) {
        FselEntry entry = {};
        entry.attrs = fseDirectory | fseParent;
        entry.iIcon = way.fIcons ? iconClosedDir : 0;
        FInsertSzDataInStl(stl, 0, "..", 0, &entry, sizeof entry);
    }
    EndWaitCursor();
    // A partial listing is not handed out after an interruption or a read failure. An interruption
    // leaves no error code from here, so a caller can tell the two apart.
    if (fGiveUp || fUnreadable) {
        FreeHstl(stl);
        if (fUnreadable)
            ErcSetCode(err, szCannotRead, szDir);
        return nullptr;
    }
    return stl;
}

}  // namespace

Stl* HstlFileList(const char* szDir, const char* szPattern, bool fYield, PfnFselFilter pfnFilter, uint32_t attrMask,
                  bool fParent, bool fFullPaths, bool fIcons)
{
    ListingWay way = {pfnFilter, nullptr, nullptr, attrMask, fParent, fFullPaths, fIcons, 0};
    return HstlListing(szDir, szPattern, fYield, way);
}

// The browser's listing has the parent row, bare names and icons, and no attribute mask.
// msFileIcons bounds the milliseconds spent on file icons.
Stl* HstlBrowserList(const char* szDir, const char* szPattern, bool fYield, PfnFselFilterWith pfnFilter, void* pv,
                     uint32_t msFileIcons)
{
    ListingWay way = {nullptr, pfnFilter, pv, 0, true, false, true, msFileIcons};
    return HstlListing(szDir, szPattern, fYield, way);
}

void SetFselClockForTest(DWORD (*pfnTick)()) { pfnFselTick = pfnTick; }

int IconFselOfName(const char* szName, bool fDir) { return IconOfShell(szName, fDir); }

Stl* HstlDirFiles(const char* szDir, const char* szPattern, bool fYield, PfnFselFilter pfnFilter)
{
    return HstlFileList(szDir, szPattern, fYield, pfnFilter, 0, true, false, false);
}

// szName may be null when only the data is wanted; otherwise it needs 256 bytes, since listings
// hold names of up to 255. The entry starts as zeros, so whatever the list does not fill in reads
// as 0.
void GetFselEntry(const Stl* stl, int i, char* szName, FselEntry* pentry)
{
    FselEntry entry = {};
    PvGetSzDataFromStl(stl, i, szName, &entry);
    if (pentry)
        *pentry = entry;
}

// ---- Shared icon lists ----

bool FselInit()
{
    // The two lists are set up separately, so a second call tries again only for what is missing.
    // The shell's list may fail without failing the function: only himlOwn decides the result.
    if (!himlSystem) {
        char szWin[260] = "";
        GetWindowsDirectoryUtf8(szWin, sizeof szWin);
        WszArg wszWin(szWin[0] ? szWin : "C:\\");
        SHFILEINFOW sfi = {};
        // Here the shell is asked about a real folder, the Windows folder or the drive root. The
        // return value is the system image list and sfi.iIcon the closed folder's place in it; the
        // second call asks for the open folder's.
        himlSystem = (HIMAGELIST)::SHGetFileInfoW(wszWin.Wsz(), 0, &sfi, sizeof sfi, SHGFI_SYSICONINDEX | SHGFI_SMALLICON);
        iconClosedDir = himlSystem ? sfi.iIcon : 1;
        sfi = {};
        if (himlSystem && ::SHGetFileInfoW(wszWin.Wsz(), 0, &sfi, sizeof sfi,
                                           SHGFI_SYSICONINDEX | SHGFI_SMALLICON | SHGFI_OPENICON))
            iconOpenDir = sfi.iIcon;
        else
            iconOpenDir = iconClosedDir;
    }
    if (himlOwn)
        return true;
    HINSTANCE hinst = ::GetModuleHandleW(nullptr);
    HBITMAP rghbmp[3] = {HbmpLoadScaled(hinst, "bmpFselFile"), HbmpLoadScaled(hinst, "bmpFselDir"),
                         HbmpLoadScaled(hinst, "bmpFselUpDir")};
    // The list's image size is taken from the first bitmap, and nothing is created unless all
    // three loaded.
    int cx = 0, cy = 0;
    if (rghbmp[0] && rghbmp[1] && rghbmp[2] && FGetBitmapSize(rghbmp[0], &cx, &cy))
        himlOwn = ImageList_Create(cx, cy, ILC_COLOR24 | ILC_MASK, 3, 0);
    // The images are addressed by position, 0 file, 1 folder, 2 parent folder, so one that lands
    // elsewhere makes the list useless. Clearing himlOwn also ends the loop.
    for (int k = 0; himlOwn && k < 3; k++)
        if (ImageList_AddMasked(himlOwn, rghbmp[k], RGB(255, 0, 255)) != k) {
            ImageList_Destroy(himlOwn);
            himlOwn = nullptr;
        }
    // An image list keeps its own copy of the pixels, so the bitmaps go whether or not the list
    // was made.
    for (HBITMAP h : rghbmp)
        if (h)
            ::DeleteObject(h);
    return himlOwn != nullptr;
}

// The shell's list is only forgotten, not destroyed, as it is shared with the whole process.
// FselInit can then run again from the start.
void FselTerm()
{
    if (himlOwn)
        ImageList_Destroy(himlOwn);
    himlOwn = nullptr;
    himlSystem = nullptr;
}

// The icon indexes in this file are meant for this list, whichever of the two it is; it is null
// until FselInit has made one.
HIMAGELIST HimlFselSystem() { return himlSystem ? himlSystem : himlOwn; }
HIMAGELIST HimlFselOwn() { return himlOwn; }
int IconFselClosedDir() { return iconClosedDir; }
int IconFselOpenDir() { return iconOpenDir; }

// ---- The selection ----

namespace {

// The sort's comparison takes two entries and nothing else, so the order reaches it through this
// variable. SortFselListing must set it before each sort.
int orderComparing;   // the order SortStlWith's comparison sorts by

// An entry's data follows its name in st, whose first byte is the name's length: a name of 5 bytes
// puts the data at st + 6. That address may be unaligned, hence the copy. An entry carrying less
// data reads as zeros.
const FselEntry* PentryOfStle(const Stle* pstle, FselEntry* pentry)
{
    memset(pentry, 0, sizeof *pentry);
    if (CbDataOfStle(pstle) >= (int)sizeof(FselEntry))
        memcpy(pentry, pstle->st + pstle->st[0] + 1, sizeof *pentry);
    return pentry;
}

// The order of two entries once their names compare as cmpName: ".." first, then the order's key,
// the name deciding ties.
int CompareByOrder(const Stle* pstle1, const Stle* pstle2, int order, int (*pfnCompareNames)(const Stle*, const Stle*))
{
    FselEntry e1, e2;
    PentryOfStle(pstle1, &e1);
    PentryOfStle(pstle2, &e2);
    // Deciding ".." before the reversal below keeps it on top in descending orders too.
    bool fParent1 = (e1.attrs & fseParent) != 0, fParent2 = (e2.attrs & fseParent) != 0;
    if (fParent1 != fParent2)
        return fParent1 ? -1 : 1;
    int cmpName = pfnCompareNames(pstle1, pstle2);
    int cmp = 0;
    // Orders 0 to 2 are ascending and 3 to 5 the same keys descending: order 4 has the key of
    // order 1 (4 % 3).
    switch (order % 3) {
    case fseloName:
        cmp = cmpName;
        break;
    case fseloSize: {
        uint64_t cb1 = CbOfFselEntry(e1), cb2 = CbOfFselEntry(e2);
        cmp = cb1 < cb2 ? -1 : cb1 > cb2 ? 1 : 0;
        break;
    }
    case fseloDate:
        cmp = ::CompareFileTime(&e1.ftWrite, &e2.ftWrite);
        break;
    }
    // Only the key is reversed, not the tie-break: in descending size order two files of 100 bytes
    // named "a" and "b" still stand as "a", "b". In name order the key is the name itself, so
    // there the names do run backwards.
    if (order >= 3)
        cmp = -cmp;
    return cmp != 0 ? cmp : cmpName;
}

// Works only on entries that RankFselListing has numbered; CompareNames below is for entries
// without ranks.
int CompareNameRanks(const Stle* pstle1, const Stle* pstle2)
{
    return pstle1->val < pstle2->val ? -1 : pstle1->val > pstle2->val ? 1 : 0;
}
int CompareNames(const Stle* pstle1, const Stle* pstle2) { return CompareNameSt(pstle1->st, pstle2->st); }

// CompareFselEntries's order with each entry's name rank (its value: its place in the listing,
// which is in name order) standing in for its name: a sort of thousands compares ranks, not names.
int CompareForSort(const void* pv1, const void* pv2)
{
    return CompareByOrder((const Stle*)pv1, (const Stle*)pv2, orderComparing, CompareNameRanks);
}

void Notify(FselState* pfs, int code)
{
    if (pfs->desc.pfnNotify)
        pfs->desc.pfnNotify(pfs, code);
}

// A pattern is one name: one that holds a path would list a folder the label does not show.
bool FPatternIsName(const char* szPattern)
{
    return !strpbrk(szPattern, "\\/:") && !strstr(szPattern, "..") && strlen(szPattern) <= 255;
}

// The selection's own changes of the edit box are no typing.
void SetEditText(FselState* pfs, const char* sz)
{
    // Setting the text can make the edit box report a change while the call runs; fSettingText
    // tells OnEditChange to ignore it. The old value is put back rather than false, so nested
    // calls keep the flag. fMatched is set because this text needs no search in the file list.
    if (!pfs->desc.hwndEdit)
        return;
    bool fWas = pfs->fSettingText;
    pfs->fSettingText = true;
    SetWindowTextUtf8(pfs->desc.hwndEdit, sz);
    pfs->fSettingText = fWas;
    pfs->fMatched = true;
}

// sz must hold 256 bytes; without an edit box it becomes "".
void GetEditText(FselState* pfs, char* sz)
{
    sz[0] = 0;
    if (pfs->desc.hwndEdit)
        GetWindowTextUtf8(pfs->desc.hwndEdit, sz, 256);
}

void SetLabelText(FselState* pfs, const char* szText)
{
    if (!pfs->desc.hwndLabel)
        return;
    // AbbrevPath shortens in place, so it works on a copy. However narrow the label is, it is
    // allowed at least 10 characters.
    char sz[256];
    snprintf(sz, sizeof sz, "%s", szText);
    AbbrevPath(sz, std::max(10, (int)pfs->cchLabel));
    SetWindowTextUtf8(pfs->desc.hwndLabel, sz);
}

// A name the system reads as another one: a trailing dot or space is dropped from it ("x." is
// "x"), and Wine refuses control characters. Names made of dots only are themselves.
bool FNameReadAsAnother(const char* pch, const char* pchEnd)
{
    // "x." and "x " give true, "a.b", "." and ".." give false, and so does an empty name. A
    // control character gives true wherever it stands.
    bool fDotsOnly = true;
    for (const char* p = pch; p < pchEnd; p++) {
        if ((unsigned char)*p < 0x20)
            return true;
        fDotsOnly = fDotsOnly && *p == '.';
    }
    return pchEnd > pch && !fDotsOnly && (pchEnd[-1] == '.' || pchEnd[-1] == ' ');
}

bool FPathReadAsAnother(const char* szPath)
{
    // Each piece between separators is tested by itself, so "C:\a.\b" is caught by its middle
    // piece. Empty pieces, as between two separators in a row, pass.
    const char* pch = szPath;
    while (*pch) {
        const char* pchEnd = pch;
        while (*pchEnd && *pchEnd != '\\' && *pchEnd != '/')
            pchEnd++;
        if (FNameReadAsAnother(pch, pchEnd))
            return true;
        pch = *pchEnd ? pchEnd + 1 : pchEnd;
    }
    return false;
}

// The full path of file row i: the folder itself for "..". "" when it does not fit, or when the
// system would take it for another file.
void GetRowPath(FselState* pfs, int i, char* szPath)
{
    // The row must exist: the callers check the index first. szPath must hold 256 bytes, and an
    // empty result means that the row cannot be used as a path.
    char szName[256];
    FselEntry entry;
    GetFselEntry(pfs->stlFiles, i, szName, &entry);
    if (entry.attrs & fseParent)
        MakeFullPathInDir(pfs->desc.szDir, "..", szPath);
    else if (FNameReadAsAnother(szName, szName + strlen(szName)))
        szPath[0] = 0;
    else
        MakePath(pfs->desc.szDir, szName, szPath);
}

bool FEntryAt(FselState* pfs, int i, FselEntry* pentry)
{
    if (i < 0 || i >= pfs->stlFiles->count)
        return false;
    GetFselEntry(pfs->stlFiles, i, nullptr, pentry);
    return true;
}

// Row numbers of the old listing mean nothing in the new one, so the selection goes with the
// reload.
void ReloadFiles(FselState* pfs)
{
    if (!pfs->desc.hwndFiles)
        return;
    LbReload(pfs->desc.hwndFiles);
    LbClearSelection(pfs->desc.hwndFiles);
}

// The listing replaces the old one, then stands in the chosen order.
void TakeListing(FselState* pfs, Stl* stl)
{
    // Takes ownership of stl and frees the old listing. The ranks must be given before any sort,
    // while the rows still stand in name order as the listing made them. FselSort then puts the
    // wanted order back into desc.order.
    FreeHstl(pfs->stlFiles);
    pfs->stlFiles = stl;
    RankFselListing(stl);
    pfs->orderSorted = fseloName;
    if (pfs->desc.order != fseloName) {
        int order = pfs->desc.order;
        pfs->desc.order = fseloName;
        FselSort(pfs, order);
    }
    ReloadFiles(pfs);
}

bool FRowInPl(const Plex* ppl, int row)
{
    for (int k = 0; k < ppl->count; k++)
        if (*(const int32_t*)PInPl(ppl, k) == row)
            return true;
    return false;
}

// The parent row is a directory as well, so the test asks for fseDirectory without fseParent.
bool FListsSubdir(const Stl* stl)
{
    for (int i = 0; i < stl->count; i++) {
        FselEntry entry;
        GetFselEntry(stl, i, nullptr, &entry);
        if ((entry.attrs & (fseDirectory | fseParent)) == fseDirectory)
            return true;
    }
    return false;
}

// Only the display changes: the file list is emptied and the label names the folder that failed,
// while desc.szDir and the pattern stay. The next relative path is therefore still taken from the
// last folder that could be read.
void ShowUnreadable(FselState* pfs, const char* szDir)
{
    EmptyStl(pfs->stlFiles);
    ReloadFiles(pfs);
    SetLabelText(pfs, szDir);
    AlertWarning(szCannotRead, szDir);
}

// The tree shows szFull: its node selected, or a tree built anew for it (the old one stays when
// none can be built). stl is szFull's listing by szPattern.
void ShowInTree(FselState* pfs, const char* szFull, const Stl* stl, const char* szPattern)
{
    // A folder the tree already has needs only a selection; building a new tree would lose what
    // the user has expanded.
    int i = InodeOfPath(pfs->trlDirs, szFull);
    if (i < 0) {
        Trl* trl = HtrlDirTreeOfPath(szFull, &i);
        if (!trl) {
            ErcClear();
            if (pfs->desc.hwndDirs)
                LbClearSelection(pfs->desc.hwndDirs);
            return;
        }
        // A tree of a single node would show nothing below the root, so its first level is opened.
        // The current folder is set again after the expansion, as ExpandDirRow does.
        if (trl->count == 1) {
            FExpandDirNode(trl, 0, 1, nullptr);
            FSetCurDir(szFull);
        } else if (i >= 0 && !strcmp(szPattern, "*") && !pfs->desc.pfnFilter && !FListsSubdir(stl)) {
            // The tree leaves the path's last folder unprobed: its whole listing says.
            PDirtNode(trl, i)->grf |= grfDirtNoSubdirs;
        }
        // The old tree is freed only now that a new one exists; the failure path above returns
        // with it still in place.
        FreeTrl(pfs->trlDirs);
        pfs->trlDirs = trl;
        if (pfs->desc.hwndDirs)
            LbReload(pfs->desc.hwndDirs);
    }
    if (pfs->desc.hwndDirs)
        LbSelectRow(pfs->desc.hwndDirs, i);
}

// A folder clicked in the tree that could not be read leaves the tree's selection on it: a listing
// of the current folder takes the selection back to that folder's node, when the tree has one. A
// selection already naming the folder stays (two folders may differ only in case).
void SelectDirNode(FselState* pfs, const char* szFull)
{
    HWND h = pfs->desc.hwndDirs;
    if (!h)
        return;
    // Names are compared without regard to case, because the tree may spell the folder differently
    // from the system.
    char szSel[256];
    GetDirtNodePath(pfs->trlDirs, LbCurSel(h), szSel);
    if (szSel[0] && !_stricmp(szSel, szFull))
        return;
    int i = InodeOfPath(pfs->trlDirs, szFull);
    if (i >= 0)
        LbSelectRow(h, i);
}

// Where typed text is matched against the file list: the first file beginning with it.
void TypeAhead(FselState* pfs, int flags)
{
    // Skipped when the text is already matched, when the rows are not in name order, or while the
    // user is in the file list itself. fMatched is set only on success, so dlgmIdle tries again
    // while nothing matches.
    HWND hwndFiles = pfs->desc.hwndFiles;
    if (!hwndFiles || !pfs->desc.hwndEdit || pfs->fMatched || pfs->desc.order != fseloName
        || ::GetFocus() == hwndFiles)
        return;
    if (FLbSelectFromWindowText(hwndFiles, pfs->desc.hwndEdit, flags))
        pfs->fMatched = true;
}

void OnEditChange(FselState* pfs)
{
    // Only typing counts: changes made by SetEditText, or while the focus is elsewhere, leave the
    // list alone.
    if (pfs->fSettingText || ::GetFocus() != pfs->desc.hwndEdit)
        return;
    // Order matters here. TypeAhead does nothing while fMatched is set or the rows are in another
    // order, so the flag is cleared and the list goes back to name order first. Typing in the box
    // thus ends a sort by size or date.
    pfs->fMatched = false;
    FselSort(pfs, fseloName);
    TypeAhead(pfs, 0);
}

// ---- Rows ----

int CchRowText(FselState* pfs, int key, int row, char* sz)
{
    // sz must hold 256 bytes. The length has to fit the single count byte that FRowRequest writes,
    // which is why CchFselRowText cuts its text at 255.
    sz[0] = 0;
    if (key == pfs->desc.keyFiles)
        return CchFselRowText(pfs->stlFiles, row, pfs->desc.flags, sz);
    if (key == pfs->desc.keyDirs && row >= 0 && row < pfs->trlDirs->count) {
        strcpy(sz, PDirtNode(pfs->trlDirs, row)->szName);
        PrettyCasePath(sz);
        return (int)strlen(sz);
    }
    return 0;
}

int CRows(FselState* pfs, int key)
{
    if (key == pfs->desc.keyFiles)
        return pfs->stlFiles->count;
    if (key == pfs->desc.keyDirs)
        return pfs->trlDirs->count;
    return 0;
}

int ExpandDirRow(FselState* pfs, int item, bool fAll)
{
    if (item < 0 || item >= pfs->trlDirs->count)
        return 0;
    // A plain expansion opens one level. Expanding all asks for a number, and a cancelled prompt
    // or a number below 1 changes nothing.
    int cLevels = 1;
    if (fAll && (!FPromptNumber("Levels to expand:", &cLevels) || cLevels <= 0))
        return 0;
    int cAdded = 0;
    // A larger answer is lowered to 500. cAdded is the number of rows the list has to show in
    // addition, and stays correct when the expansion stops halfway.
    int f = FExpandDirNode(pfs->trlDirs, item, std::min(cLevels, cLevelsExpandMax), &cAdded);
    char szPath[256];
    GetDirtNodePath(pfs->trlDirs, item, szPath);
    // Put back after the expansion so that the selection's folder is again the current one.
    if (pfs->desc.szDir[0])
        FSetCurDir(pfs->desc.szDir);
    // Stopped before adding anything: the node's own folder could not be read (Esc is asked only
    // after a hundred folders).
    if (!f && cAdded == 0)
        AlertWarning(szCannotRead, szPath);
    return cAdded;
}

int ExpandStateOfDir(FselState* pfs, int item)
{
    if (item < 0 || item >= pfs->trlDirs->count)
        return 3;
    // A node in state 2 that is known to have no subfolders is reported as 3, the same answer as
    // for a row that does not exist.
    int state = TrlNodeState(pfs->trlDirs, item);
    if (state == 2 && FDirtNodeNoSubdirs(pfs->trlDirs, item))
        return 3;
    return state;
}

// Answers the lists' questions about their rows. False, for another control or an unknown message,
// lets the dialog go on with it.
bool FRowRequest(FselState* pfs, int msg, int key, intptr_t p1, intptr_t p2, int32_t* presult)
{
    bool fFiles = key == pfs->desc.keyFiles, fDirs = key == pfs->desc.keyDirs;
    if (!fFiles && !fDirs)
        return false;
    // What p1 points to depends on the message: an LbNotify for most, but the text buffer for
    // dlgmRowText, where pn must not be read.
    auto pn = (LbNotify*)p1;
    int32_t r = 0;
    switch (msg) {
    case dlgmRowCount:
        r = CRows(pfs, key);
        break;
    case dlgmRowText: {
        // The text goes out with its length in the first byte and no terminator, so 255 bytes is
        // the most it can carry.
        auto st = (unsigned char*)p1;
        char sz[256];
        int cch = CchRowText(pfs, key, (int)p2, sz);
        st[0] = (unsigned char)cch;
        memcpy(st + 1, sz, cch);
        break;
    }
    case lbrIcon:   // 18
        if (fDirs)
            r = iconClosedDir;
        else {
            FselEntry entry;
            r = FEntryAt(pfs, (int)p2, &entry) ? entry.iIcon : 0;
        }
        break;
    case lbrColumnTitle: {   // 21
        char* sz = pn ? (char*)pn->w[0] : nullptr;
        if (!sz)
            return true;
        static const char* const rgszTitle[] = {"File Name", "Size", "Modified"};
        int id = (int)pn->w[1];
        snprintf(sz, 256, "%s", fDirs ? "Directory" : id >= 0 && id < 3 ? rgszTitle[id] : "");
        r = (int32_t)strlen(sz);
        break;
    }
    case lbrColumnClick:   // 22
        // A click on the column already sorted ascending reverses it; any other click sorts
        // ascending. With order 1, clicking column 1 gives 4, and clicking it again gives 1.
        if (fFiles && pn) {
            int id = (int)pn->w[8];
            if (id >= 0 && id < 3)
                FselSort(pfs, pfs->desc.order == id ? id + 3 : id);
        }
        break;
    case lbrLevel + 80:
        r = fDirs && pn && pn->item >= 0 && pn->item < pfs->trlDirs->count ? LevelOfTrl(pfs->trlDirs, (int)pn->item) : 0;
        break;
    case lbrExpand + 80:
    case lbrExpandAll + 80:
        r = fDirs && pn ? ExpandDirRow(pfs, (int)pn->item, msg == lbrExpandAll + 80) : 0;
        break;
    case lbrCollapse + 80:
        r = fDirs && pn && pn->item >= 0 && pn->item < pfs->trlDirs->count ? TrlCollapseNode(pfs->trlDirs, (int)pn->item) : 0;
        break;
    case lbrExpandState + 80:
        r = fDirs && pn ? ExpandStateOfDir(pfs, (int)pn->item) : 3;
        break;
    case lbrNextAtLevel + 80:
        r = fDirs && pn && pn->item >= 0 && pn->item < pfs->trlDirs->count
                ? TrlNextAtLevel(pfs->trlDirs, (int)pn->item, (int)pn->w[0])
                : -1;
        break;
    default:
        return false;
    }
    *presult = r;
    return true;
}

// ---- List events ----

void OnFileSelection(FselState* pfs)
{
    HWND h = pfs->desc.hwndFiles;
    int i = LbSingleSel(h);
    char szName[256] = "";
    if (i >= 0 && i < pfs->stlFiles->count)
        GetFselEntry(pfs->stlFiles, i, szName, nullptr);
    // The box shows a name only while exactly one row is selected. Clearing it otherwise keeps a
    // stale name from being taken for typed text by FFselGetPath or FFselOnOK.
    SetEditText(pfs, CLbSelected(h) == 1 ? szName : "");
    Notify(pfs, fselnSelection);
}

// A folder row's double click enters it, expanding the current folder's node first so that the
// tree can show where it went.
bool FOnFileDoubleClick(FselState* pfs)
{
    // False for a file leaves the double click to the dialog. The path is worked out first, since
    // entering the folder replaces the listing that the row number refers to.
    int i = LbCurSel(pfs->desc.hwndFiles);
    FselEntry entry;
    if (!FEntryAt(pfs, i, &entry) || !(entry.attrs & fseDirectory))
        return false;
    char szPath[256];
    GetRowPath(pfs, i, szPath);
    // A folder gone since it was listed leaves the tree as it was.
    if (!(entry.attrs & fseParent) && FDirExists(szPath)) {
        // With the current folder's node open, the child's node exists when FFselChangeDir looks
        // for it, and the tree is kept. Otherwise ShowInTree would have to build a new one.
        int iNode = InodeOfPath(pfs->trlDirs, pfs->desc.szDir);
        if (iNode >= 0 && !FTrlNodeExpanded(pfs->trlDirs->At(iNode)) && pfs->desc.hwndDirs)
            LbExpand(pfs->desc.hwndDirs, iNode, false);
    }
    if (szPath[0])
        FFselChangeDir(pfs, szPath, nullptr, false);
    else {
        ErcClear();
        char szName[256];
        GetFselEntry(pfs->stlFiles, i, szName, nullptr);
        AlertWarning(szCannotRead, szName);
    }
    SetEditText(pfs, "");
    return true;
}

void OnDirSelection(FselState* pfs)
{
    // Clearing the edit box here and the file selection below leaves the tree's folder as the only
    // candidate: FFselGetPath looks at files first, then typed text, then the tree.
    SetEditText(pfs, "");
    int i = LbCurSel(pfs->desc.hwndDirs);
    char szPath[256];
    GetDirtNodePath(pfs->trlDirs, i, szPath);
    // The click has already placed the tree's selection, so the tree is kept. A click on the
    // folder already shown does not list it again.
    if (szPath[0] && _stricmp(szPath, pfs->desc.szDir) != 0)
        FFselChangeDir(pfs, szPath, nullptr, true);
    if (pfs->desc.hwndFiles)
        LbClearSelection(pfs->desc.hwndFiles);
}

// The text a path-taking caller gets for typed text: normalised and made full. False (error
// pending) for a device name, which the one open refuses.
bool FTypedFullPath(FselState* pfs, const char* szTyped, char* szFull)
{
    char sz[256];
    snprintf(sz, sizeof sz, "%s", szTyped);
    NormalizePath(sz);
    szFull[0] = 0;
    if (!sz[0])
        return false;
    if (FPathNamesDevice(sz)) {
        // The open is tried for the error it leaves, which FFselOnOK shows. Should a handle come
        // back after all, it is closed at once.
        HANDLE h = nullptr;
        if (!ErcOpenNamedFile(sz, 0, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING, 0, &h) && h)
            ::CloseHandle(h);
        return false;
    }
    MakeFullPathInDir(pfs->desc.szDir, sz, szFull);
    return szFull[0] != 0;
}

// What a full path names: 0 nothing, 1 a file, 2 a folder. By its attributes (a file another
// program holds open is still a file), in the form that reaches the disk file of a device's name.
int KindOfPath(const char* szFull)
{
    char szSys[cbSysPath];
    WszArg wsz(SzSysPath(szFull, szSys));
    DWORD attrs = ::GetFileAttributesW(wsz.Wsz());
    if (attrs == INVALID_FILE_ATTRIBUTES)
        return 0;
    return attrs & FILE_ATTRIBUTE_DIRECTORY ? 2 : 1;
}

}  // namespace

int CchFselRowText(const Stl* stl, int row, uint32_t flagsColumns, char* sz)
{
    // Cells are separated by tabs in the order FselSetupListWindows adds the columns: name, size,
    // date. A column that is switched off has no cell, so with dates only the date is the second
    // cell. Folders have just the name.
    sz[0] = 0;
    if (row < 0 || row >= stl->count)
        return 0;
    FselEntry entry;
    char szName[256];
    GetFselEntry(stl, row, szName, &entry);
    PrettyCasePath(szName);
    char szText[600];
    int cch = snprintf(szText, sizeof szText, "%s", szName);
    if (!(entry.attrs & fseDirectory)) {
        if (flagsColumns & fselSizeColumn)
            cch += snprintf(szText + cch, sizeof szText - cch, "\t%llu", (unsigned long long)CbOfFselEntry(entry));
        if (flagsColumns & fselDateColumn) {
            char szDate[64];
            FormatFileDate(&entry.ftWrite, szDate, sizeof szDate);
            cch += snprintf(szText + cch, sizeof szText - cch, "\t%s", szDate);
        }
    }
    // Only the cells after the name can be cut: the name is at most 255 bytes.
    cch = std::min(cch, 255);
    // szText[cch] is the first byte left out. If it is a UTF-8 continuation byte, the cut falls
    // inside a character, so the whole character goes: a two-byte character at 254 and 255 makes
    // cch 254. An uncut text has its zero there and stays.
    while (cch > 0 && ((unsigned char)szText[cch] & 0xC0) == 0x80)
        --cch;
    memcpy(sz, szText, cch);
    sz[cch] = 0;
    return cch;
}

// Must run while the list is in name order, and again for each new listing. The ranks are then 0
// to count - 1, each used once, which FselSort relies on to follow rows across a sort.
void RankFselListing(Stl* stl)
{
    for (int i = 0; i < stl->count; i++)
        PstleAt(stl, i)->val = i;   // the name rank the sorts go by
}

void SortFselListing(Stl* stl, int order)
{
    // The list must have been through RankFselListing: names are compared by rank here. Orders
    // outside 0 to 5 are brought to the nearer end.
    orderComparing = std::clamp(order, 0, 5);
    SortStlWith(stl, CompareForSort);
}

int CompareFselEntries(const Stle* pstle1, const Stle* pstle2, int order)
{
    return CompareByOrder(pstle1, pstle2, order, CompareNames);
}

void FselDescInit(FselDesc* pdesc)
{
    *pdesc = FselDesc{};
    pdesc->flags = 1;
}

// Null when an argument is null, memory runs out, or the dialog lacks the edit box or one of the
// two lists; the label alone may be missing. The caller owns the result and ends it with FselFree.
FselState* FselCreate(const FselDesc* pdesc, DlgRunState* prs)
{
    if (!pdesc || !prs)
        return nullptr;
    auto pfs = new (std::nothrow) FselState{};
    if (!pfs)
        return nullptr;
    pfs->desc = *pdesc;
    pfs->prs = prs;
    pfs->desc.hwndEdit = HwndDlgItem(prs, pdesc->keyEdit);
    pfs->desc.hwndLabel = HwndDlgItem(prs, pdesc->keyLabel);
    pfs->desc.hwndFiles = HwndDlgItem(prs, pdesc->keyFiles);
    pfs->desc.hwndDirs = HwndDlgItem(prs, pdesc->keyDirs);
    pfs->desc.order = std::clamp((int)pdesc->order, 0, 5);
    strcpy(pfs->szPattern, "*");
    // Stands until FselMeasureLabel has measured the real label.
    pfs->cchLabel = 32;
    pfs->trlDirs = HtrlNewDirTree();
    pfs->stlFiles = HstlNew(16);
    // The state was created zeroed, so FselFree can take it half built.
    if (!pfs->desc.hwndEdit || !pfs->desc.hwndFiles || !pfs->desc.hwndDirs || !pfs->trlDirs || !pfs->stlFiles) {
        FselFree(pfs);
        return nullptr;
    }
    return pfs;
}

// Frees the tree, the listing and the state; the windows belong to the dialog.
void FselFree(FselState* pfs)
{
    if (!pfs)
        return;
    if (pfs->trlDirs)
        FreeTrl(pfs->trlDirs);
    FreeHstl(pfs->stlFiles);
    delete pfs;
}

void FselStart(FselState* pfs, const char* szDir)
{
    // Setting the lists up lays them out a dozen times; shown, each layout redraws their scroll
    // bars at once (several milliseconds apiece under Wine). Hidden from painting meanwhile, they
    // are laid out and painted once at the end.
    HWND rghwnd[2] = {pfs->desc.hwndDirs, pfs->desc.hwndFiles};
    // Only lists that were visible are switched off and on again: WM_SETREDRAW with TRUE makes a
    // hidden window visible, so a list hidden on purpose must not get it.
    bool rgfShown[2];
    for (int k = 0; k < 2; k++) {
        rgfShown[k] = rghwnd[k] && ::IsWindowVisible(rghwnd[k]);
        if (rgfShown[k])
            ::SendMessageW(rghwnd[k], WM_SETREDRAW, FALSE, 0);
    }
    // Columns and image lists must be in place before the first folder fills the rows.
    FselSetupLists(pfs);
    // The tree is built here: there is none to keep yet.
    FFselChangeDir(pfs, szDir, "*", false);
    for (int k = 0; k < 2; k++) {
        if (!rgfShown[k])
            continue;
        ::SendMessageW(rghwnd[k], WM_SETREDRAW, TRUE, 0);
        // What was measured while hidden (the widest row, the bars) is measured again.
        LbShowHeader(rghwnd[k], true);
        ::RedrawWindow(rghwnd[k], nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    }
}

void FselSetupLists(FselState* pfs)
{
    SetEditText(pfs, "");
    // Both widths are two inches at the screen's resolution, 192 pixels at 96 dpi.
    FselSetupListWindows(pfs->desc.hwndDirs, pfs->desc.hwndFiles, pfs->desc.flags, 2 * screenInfo.dpiX,
                         2 * screenInfo.dpiX);
    FselMeasureLabel(pfs);
}

void FselSetupListWindows(HWND hwndDirs, HWND hwndFiles, uint32_t flagsColumns, int dxDirs, int dxName)
{
    HIMAGELIST himl = HimlFselSystem();
    LbOptions lo;
    LbGetOptions(hwndDirs, &lo);
    lo.w[7] = 0;
    lo.w[10] = 1;
    lo.w[21] = 0;
    LbSetOptions(hwndDirs, &lo);
    LbSetOutline(hwndDirs, true, true);
    LbSetImageList(hwndDirs, himl);
    LbColumn col;
    LbColumnInit(&col);
    col.flags = lbcfStretch;
    col.width = dxDirs;
    col.minWidth = screenInfo.dpiX;
    LbSetSingleColumn(hwndDirs, &col);
    LbShowHeader(hwndDirs, true);

    // Typed text selects by its start, as file names are typed, never by fragments.
    LbGetOptions(hwndFiles, &lo);
    lo.w[7] = 1;
    lo.w[10] = 1;
    lo.w[12] = 1;
    lo.w[20] = 1;
    lo.w[21] = 1;
    LbSetOptions(hwndFiles, &lo);
    LbSetImageList(hwndFiles, himl);
    // col is used again from the tree list, so the name column also keeps the minimum width of one
    // inch set above.
    col.flags = lbcfStretch | lbcfResizable | lbcfClickable;
    col.width = dxName;
    col.id = 0;
    LbSetSingleColumn(hwndFiles, &col);
    const int lbcfRightAligned = 0x10 | 0x40;   // cells and header title
    int dxColumn = screenInfo.dpiX * 3 / 4;
    // The ids must agree with the titles and the click handling in FRowRequest, where 0 is the
    // name, 1 the size and 2 the date, and with the sort orders of the same numbers.
    for (int id = 1; id <= 2; id++) {
        if (!(flagsColumns & (id == 1 ? fselSizeColumn : fselDateColumn)))
            continue;
        LbColumn colMore;
        LbColumnInit(&colMore);
        colMore.flags = lbcfRightAligned | lbcfResizable | lbcfClickable;
        colMore.width = colMore.minWidth = dxColumn;
        colMore.id = id;
        LbAddColumn(hwndFiles, &colMore);
    }
    LbShowHeader(hwndFiles, true);
    // Done last, when the widths of the other columns are known.
    LbFitStretchColumn(hwndFiles);
}

int FFselChangeDir(FselState* pfs, const char* szDir, const char* szPattern, bool fKeepTree)
{
    if (!szDir)
        return 0;
    // A null or empty pattern keeps the current one, unlike in FFselSetPattern, where it means
    // "*".
    char szPat[256];
    snprintf(szPat, sizeof szPat, "%s", szPattern && szPattern[0] ? szPattern : pfs->szPattern);
    if (!FPatternIsName(szPat))
        return 0;
    char szFull[256];
    MakeFullPathInDir(pfs->desc.szDir, szDir, szFull);
    // A folder the system would read as another ("x." as "x") is not entered.
    if (!szFull[0] || FPathNamesDevice(szDir) || FPathReadAsAnother(szDir) || FPathReadAsAnother(szFull)
        || !FSetCurDir(szFull)) {
        ErcClear();
        ShowUnreadable(pfs, szDir);
        return 0;
    }
    // Read back so that the folder is stored the way the system reports it, not as it was typed.
    GetCurDir(szFull);
    // The new listing is made before the selection's state changes: when it fails, desc.szDir, the
    // pattern and the tree are still the old ones.
    Stl* stl = HstlFileList(szFull, szPat, false, pfs->desc.pfnFilter, 0, true, false, true);
    if (!stl) {
        ErcClear();
        ShowUnreadable(pfs, szDir);
        return 0;
    }
    if (!fKeepTree)
        ShowInTree(pfs, szFull, stl, szPat);
    else
        SelectDirNode(pfs, szFull);
    // szDir may be desc.szDir itself, as in FFselRefresh, so it must not be used from here on.
    strcpy(pfs->desc.szDir, szFull);
    strcpy(pfs->szPattern, szPat);
    TakeListing(pfs, stl);
    FselUpdateLabel(pfs);
    // Sent last, when folder, pattern, rows and label agree, so that the owner may ask for any of
    // them.
    Notify(pfs, fselnDir);
    return 1;
}

int FFselSetPattern(FselState* pfs, const char* szPattern)
{
    const char* szPat = szPattern && szPattern[0] ? szPattern : "*";
    if (!FPatternIsName(szPat))
        return 0;
    // As in FFselChangeDir, the pattern is stored only after the listing succeeded.
    Stl* stl = HstlFileList(pfs->desc.szDir, szPat, false, pfs->desc.pfnFilter, 0, true, false, true);
    if (!stl) {
        ErcClear();
        ShowUnreadable(pfs, pfs->desc.szDir);
        return 0;
    }
    strcpy(pfs->szPattern, szPat);
    TakeListing(pfs, stl);
    SelectDirNode(pfs, pfs->desc.szDir);
    FselUpdateLabel(pfs);
    SetEditText(pfs, "");
    Notify(pfs, fselnPattern);
    return 1;
}

// Going through "*" also drops any pattern in force.
int FFselRefresh(FselState* pfs) { return FFselChangeDir(pfs, pfs->desc.szDir, "*", true); }

// The rows keep their selection across the sort, the current row leading it.
void FselSort(FselState* pfs, int order)
{
    order = std::clamp(order, 0, 5);
    // Both are compared because desc.order is the order wanted and orderSorted the one the rows
    // really stand in.
    if (order == pfs->desc.order && order == pfs->orderSorted)
        return;
    pfs->desc.order = order;
    Stl* stl = pfs->stlFiles;
    int n = stl->count;
    HWND h = pfs->desc.hwndFiles;
    Plex* pplSel = h ? HplexLbSelection(h) : nullptr;
    int cur = h ? LbCurSel(h) : -1;
    // Where each row goes, by the ranks: the row of each rank before, each row's new place after.
    auto rgi = (int32_t*)(n > 0 ? PvAllocCb((uint32_t)n * 2 * sizeof(int32_t), false) : nullptr);
    // One block holds two arrays of n. With ranks 2, 0, 1 in rows 0 to 2, rgiOfRank becomes 1, 2,
    // 0. After a sort to ranks 0, 1, 2, rgiNew becomes 2, 0, 1: old row 0 is now row 2. The ranks
    // move with their entries, which is what links the two passes.
    int32_t* rgiOfRank = rgi;
    int32_t* rgiNew = rgi ? rgi + n : nullptr;
    for (int i = 0; rgi && i < n; i++) {
        int rank = PstleAt(stl, i)->val;
        if (rank >= 0 && rank < n)
            rgiOfRank[rank] = i;
    }
    SortFselListing(stl, order);
    pfs->orderSorted = order;
    for (int i = 0; rgi && i < n; i++) {
        int rank = PstleAt(stl, i)->val;
        if (rank >= 0 && rank < n)
            rgiNew[rgiOfRank[rank]] = i;
    }
    if (!h) {
        FreePv(rgi);
        FreeHpl(pplSel);
        return;
    }
    LbReload(h);
    // Memory short: the rows are in order, only their selection is lost.
    Plex* pplNew = rgi && pplSel ? HplNew(sizeof(int32_t), pplSel->count, false) : nullptr;
    // -1 when there was no current row or no memory for the map.
    int curNew = cur >= 0 && cur < n && rgi ? rgiNew[cur] : -1;
    // The current row goes in first when it was selected; the loop below skips it so that it does
    // not appear twice.
    if (pplNew && curNew >= 0 && FRowInPl(pplSel, cur))
        FAppendToPl(pplNew, &curNew);
    for (int k = 0; pplNew && k < pplSel->count; k++) {
        int old = *(int32_t*)PInPl(pplSel, k);
        if (old >= 0 && old < n && old != cur) {
            int32_t iNew = rgiNew[old];
            FAppendToPl(pplNew, &iNew);
        }
    }
    FreePv(rgi);
    FreeHpl(pplSel);
    if (pplNew)
        LbSetSelection(h, pplNew);
    else
        ErcClear();
}

int FFselGetPath(FselState* pfs, char* szPath)
{
    szPath[0] = 0;
    // The last keystrokes may not have been matched yet, so the search is made now, before the
    // selection is read.
    TypeAhead(pfs, 4);
    int i = LbCurSel(pfs->desc.hwndFiles);
    // The current row alone is not enough: it can stay current after its selection was cleared.
    // Without a selected file the typed text counts, and without that the folder in the tree.
    if (i >= 0 && FLbIsSelected(pfs->desc.hwndFiles, i) && i < pfs->stlFiles->count) {
        GetRowPath(pfs, i, szPath);
        return szPath[0] != 0;
    }
    char szTyped[256];
    GetEditText(pfs, szTyped);
    if (szTyped[0])
        return FTypedFullPath(pfs, szTyped, szPath);
    GetDirtNodePath(pfs->trlDirs, LbCurSel(pfs->desc.hwndDirs), szPath);
    return szPath[0] != 0;
}

Plex* HplFselSelection(FselState* pfs, HWND* phwndList)
{
    *phwndList = nullptr;
    // Three results are possible: rows with *phwndList naming their list, an empty list with a
    // null window when text was typed or nothing is selected, and null when no list could be made.
    // The caller frees the list.
    TypeAhead(pfs, 4);
    Plex* ppl = HplexLbSelection(pfs->desc.hwndFiles);
    if (!ppl || ppl->count > 0) {
        *phwndList = ppl ? pfs->desc.hwndFiles : nullptr;
        return ppl;
    }
    char szTyped[256];
    GetEditText(pfs, szTyped);
    // The empty list with a null window tells the caller to look at the typed text instead.
    if (szTyped[0])
        return ppl;
    FreeHpl(ppl);
    ppl = HplexLbSelection(pfs->desc.hwndDirs);
    if (ppl && ppl->count > 0)
        *phwndList = pfs->desc.hwndDirs;
    return ppl;
}

// Calls pfn for the selected files, else for the typed path, else for the folders selected in the
// tree. The first 0 from pfn, or a row without a usable path, ends the walk and makes the result
// 0. With nothing selected or typed the result is 1 without a call.
int FFselForEachSelected(FselState* pfs, PfnFselEach pfn, void* pv)
{
    TypeAhead(pfs, 4);
    Plex* ppl = HplexLbSelection(pfs->desc.hwndFiles);
    if (!ppl)
        return 0;
    char szPath[256];
    int f = 1;
    if (ppl->count == 0) {
        char szTyped[256];
        GetEditText(pfs, szTyped);
        if (szTyped[0]) {
            f = FTypedFullPath(pfs, szTyped, szPath) && pfn(pfs, szPath, pv);
        } else {
            FreeHpl(ppl);
            ppl = HplexLbSelection(pfs->desc.hwndDirs);
            for (int k = 0; ppl && f && k < ppl->count; k++) {
                GetDirtNodePath(pfs->trlDirs, *(int32_t*)PInPl(ppl, k), szPath);
                f = szPath[0] && pfn(pfs, szPath, pv);
            }
        }
    } else {
        for (int k = 0; f && k < ppl->count; k++) {
            int i = *(int32_t*)PInPl(ppl, k);
            FselEntry entry;
            // The parent row is passed over rather than treated as a failure, so selecting every
            // row still works on the real entries.
            if (!FEntryAt(pfs, i, &entry) || (entry.attrs & fseParent))
                continue;
            GetRowPath(pfs, i, szPath);
            f = szPath[0] && pfn(pfs, szPath, pv);
        }
    }
    FreeHpl(ppl);
    return f ? 1 : 0;
}

int FselCountSelectedDirs(FselState* pfs)
{
    int c = 0;
    // Goes by the same choice of files, typed text or tree as the walk itself, so a typed folder
    // counts as 1. The callback returns 1 for files too, so that they do not end the count.
    FFselForEachSelected(
        pfs,
        [](FselState*, const char* szPath, void* pv) {
            if (FIsDirectory(szPath))
                ++*(int*)pv;
            return 1;
        },
        &c);
    return c;
}

int FFselOnOK(FselState* pfs)
{
    // The result 1 means that the text was used up here, by entering a folder, setting a pattern
    // or reporting a device. 0 leaves it to the dialog, as for an existing file, several selected
    // rows or an empty box.
    TypeAhead(pfs, 4);
    HWND hwndFiles = pfs->desc.hwndFiles;
    int cSelected = CLbSelected(hwndFiles);
    if (cSelected > 1)
        return 0;
    char szText[256] = "";
    if (cSelected == 1) {
        int i = LbSingleSel(hwndFiles);
        if (i >= 0 && i < pfs->stlFiles->count)
            GetRowPath(pfs, i, szText);
    } else
        GetEditText(pfs, szText);
    NormalizePath(szText);
    if (!szText[0])
        return 0;
    char szFull[256];
    if (!FTypedFullPath(pfs, szText, szFull)) {
        // A device typed on purpose: the one open said why; nothing is left for the dialog.
        char szErr[512];
        if (FGetErcText(szErr, sizeof szErr))
            AlertWarning("%s", szErr);
        ErcClear();
        return 1;
    }
    switch (KindOfPath(szFull)) {
    case 1:
        return 0;
    case 2:
        SetEditText(pfs, "");
        FFselChangeDir(pfs, szFull, nullptr, false);
        return 1;
    }
    // Nothing of that name exists, which includes text with wildcards. "sub\*.txt" enters "sub"
    // with the pattern "*.txt"; "sub\new" enters "sub", keeps the current pattern and drops the
    // name.
    if (ChDriveOfPath(szText) || strchr(szText, '\\') || strstr(szText, "..")) {
        char szDirPart[256], szName[256], szDirFull[256];
        SplitPath(szText, szDirPart, szName);
        if (szDirPart[0]) {
            MakeFullPathInDir(pfs->desc.szDir, szDirPart, szDirFull);
            if (!szDirFull[0] || FPathNamesDevice(szDirPart) || KindOfPath(szDirFull) != 2) {
                ErcClear();
                AlertWarning(szNotValidDir, szDirPart);
                return 0;
            }
        } else
            strcpy(szDirFull, pfs->desc.szDir);
        SetEditText(pfs, "");
        FFselChangeDir(pfs, szDirFull, FHasWildcards(szName) ? szName : nullptr, false);
        return 1;
    }
    // A plain name that does not exist goes back to the dialog, which may want it for a new file;
    // "*.txt" becomes the pattern of the current folder.
    if (!FHasWildcards(szText))
        return 0;
    FFselSetPattern(pfs, szText);
    return 1;
}

bool FFselDispatch(FselState* pfs, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* plr)
{
    if (!pfs || msg != WM_COMMAND || HIWORD(wParam) != LBN_DBLCLK)
        return false;
    HWND hwnd = (HWND)lParam;
    *plr = 0;
    // A double click on a file is reported as not handled, so the dialog can treat it as its own
    // choice.
    if (hwnd && hwnd == pfs->desc.hwndFiles)
        return FOnFileDoubleClick(pfs);
    if (hwnd && hwnd == pfs->desc.hwndDirs) {
        // In the tree a double click only opens or closes the node: the click before it has
        // already selected the folder.
        int i = LbCurSel(hwnd);
        if (i >= 0)
            LbToggleExpand(hwnd, i);
        return true;
    }
    return false;
}

bool FFselDialogHook(FselState* pfs, DlgRunState* prs, int msg, int key, intptr_t p1, intptr_t p2, int32_t* presult)
{
    // Another dialog's run state is refused, so its controls cannot be mistaken for this
    // selection's even if they share key numbers.
    if (!pfs || prs != pfs->prs)
        return false;
    *presult = 0;
    switch (msg) {
    case dlgmWindowMessage: {
        auto pm = (DlgWindowMsg*)p1;
        LRESULT lr = 0;
        if (!pm || !FFselDispatch(pfs, pm->msg, pm->wParam, pm->lParam, &lr))
            return false;
        // The window message's result travels back in wParam, and the flag behind p2 marks the
        // message as answered.
        pm->wParam = (WPARAM)lr;
        if (p2)
            *(int*)p2 = 1;
        return true;
    }
    case dlgmIdle:
        // Retries a match that has not succeeded yet; false lets the dialog do its own idle work.
        TypeAhead(pfs, 0);
        return false;
    case dlgmCommand:
        // A change in the edit box is passed on to the dialog as well, while the selections of the
        // two lists end here.
        if (key == pfs->desc.keyEdit) {
            OnEditChange(pfs);
            return false;
        }
        if (key == pfs->desc.keyFiles) {
            OnFileSelection(pfs);
            return true;
        }
        if (key == pfs->desc.keyDirs) {
            OnDirSelection(pfs);
            return true;
        }
        return false;
    case dlgmSize:
        // Measured first, because the label's text is shortened to the number of characters found
        // here.
        FselMeasureLabel(pfs);
        FselUpdateLabel(pfs);
        return false;
    }
    return FRowRequest(pfs, msg, key, p1, p2, presult);
}

int FselGetPattern(FselState* pfs, char* szText)
{
    // "*" counts as no pattern: the text is empty and the result 0. szText must hold 256 bytes.
    if (!strcmp(pfs->szPattern, "*")) {
        szText[0] = 0;
        return 0;
    }
    strcpy(szText, pfs->szPattern);
    return 1;
}

void FselMeasureLabel(FselState* pfs)
{
    HWND h = pfs->desc.hwndLabel;
    if (!h)
        return;
    RECT rc;
    ::GetClientRect(h, &rc);
    // Stays 0 when the label has no font of its own or it cannot be measured; a scaled width of 8
    // then stands in.
    int dxChar = 0;
    if (HFONT hfont = (HFONT)::SendMessageW(h, WM_GETFONT, 0, 0)) {
        HDC hdc = ::GetDC(h);
        HGDIOBJ hOld = ::SelectObject(hdc, hfont);
        TEXTMETRICW tm;
        if (::GetTextMetricsW(hdc, &tm))
            dxChar = tm.tmAveCharWidth;
        ::SelectObject(hdc, hOld);
        ::ReleaseDC(h, hdc);
    }
    if (dxChar <= 0)
        dxChar = ScaleToDpi(8);
    // An estimate from the average character width: a label 320 pixels wide with an average of 7
    // takes 45 characters.
    pfs->cchLabel = std::max(1, (int)(rc.right - rc.left) / std::max(1, dxChar));
}

void FselUpdateLabel(FselState* pfs)
{
    char sz[256];
    // "*" is not shown; another pattern is joined on, so "C:\docs" with "*.txt" reads
    // "C:\docs\*.txt".
    if (!strcmp(pfs->szPattern, "*"))
        strcpy(sz, pfs->desc.szDir);
    else
        MakePath(pfs->desc.szDir, pfs->szPattern, sz);
    if (!sz[0])
        ErcClear();   // too long to join: the folder alone
    SetLabelText(pfs, sz[0] ? sz : pfs->desc.szDir);
}

bool FFselOwnsList(FselState* pfs, HWND hwnd)
{
    return pfs && hwnd && (hwnd == pfs->desc.hwndFiles || hwnd == pfs->desc.hwndDirs);
}
