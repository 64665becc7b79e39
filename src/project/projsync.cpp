// projsync.cpp: synchronisation passes, adding files, master file lists and their export.
#include "project/projsync.h"
#include "project/cmdproj.h"
#include "search/wordidx.h"
#include "project/projdb.h"
#include "project/project.h"
#include "project/projrebuild.h"
#include "project/stbfile.h"
#include "commands/cmddoc.h"
#include "doc/doc.h"
#include "doc/docfetch.h"
#include "doc/doclang.h"
#include "doc/doclines.h"
#include "doc/docload.h"
#include "doc/docsave.h"
#include "doc/sln.h"
#include "lang/cond.h"
#include "lang/langbase.h"
#include "lang/parse.h"
#include "lang/parsecache.h"
#include "shell/appidle.h"
#include "shell/config.h"
#include "shell/dta.h"
#include "shell/hubinit.h"
#include "toolbox/cmdsvc.h"
#include "toolbox/dlgalert.h"
#include "toolbox/erc.h"
#include "toolbox/file.h"
#include "toolbox/filepath.h"
#include "toolbox/heap.h"
#include "toolbox/stb.h"
#include "toolbox/stl.h"
#include "toolbox/strings.h"
#include "toolbox/toolbox.h"
#include "toolbox/util.h"
#include "toolbox/winuni.h"
#include <algorithm>
#include <map>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// Brings a project into line with the disk in stages. Files are added from folder scans or a
// master file list, FCheckModifiedFiles compares file records with the disk and sets stale bits,
// and FReparseFiles clears the bits as it parses, merges and indexes. FSyncProjectEx runs the
// stages in the foreground with a progress display, FSyncProjectInBackground between the user's
// input. The bits stay in the project's file index, so a stopped pass leaves its remaining work
// marked for the next. For master lists, fFileListChanged and stampMasterList decide whether the
// list is written or read.
const char szMasterListMissing[] = "Cannot find the project master file list: %s";
const char szFileListHeader[] = "; Corlith Project File List";

namespace {

// A foreground check looks for a cancel at positions 0, 21, 42 and so on; a background check tests
// before each file.
constexpr int cFilesPerCheckUpdate = 21;
constexpr int cSymRecsPerFile = 50;
constexpr int cLinesPerListInterruptTest = 64;
constexpr DWORD msAddingTextPace = 125;

// Any counter above zero keeps the background pass away from the project. Foreground passes do not
// ask this; FReparseFiles tests cHold for itself.
bool FBusyProj(const ProjRec* pproj) { return pproj->cHold > 0 || pproj->cBatch > 0 || pproj->cRebuild > 0; }

bool FWritableProj(int32_t iproj, ProjRec** ppproj)
{
    *ppproj = PprojIfOpen(iproj);
    // The record pointer is filled in even when a read-only project makes the answer false, so
    // callers must go by the result and not by the pointer.
    return *ppproj && !((*ppproj)->flags & fprojReadOnly);
}

void StatusText(const char* szFormat, ...)
{
    char sz[512];
    va_list ap;
    va_start(ap, szFormat);
    vsnprintf(sz, sizeof sz, szFormat, ap);
    va_end(ap);
    CommandSource()->StatusMsg(sz);
}

// The stop tests before each file: input or a yield in the background, a cancel in the foreground.
bool FStopNow(bool fBackground, int pos)
{
    // True means stop. The position matters only in the foreground, where FProgressUpdate moves
    // the bar and reports a cancel in one call.
    if (fBackground)
        return FCheckInterrupt() || FBackgroundShouldYield(4);
    return FProgressUpdate(pos);
}


// A drive or share that is not mounted makes every file on it look deleted.
bool FPathReachable(const char* szPath)
{
    char szRoot[256];
    GetPathRoot(szPath, szRoot);
    // A path whose root cannot be told also counts as out of reach, so the change check does not
    // remove its file.
    return szRoot[0] && FDirExists(szRoot);
}

uint64_t FtOfFind(const WIN32_FIND_DATAA& fd)
{
    // Joins the two halves into one number that can be compared with the time kept in the file
    // record: high 1 and low 5 give 4294967301.
    return fd.ftLastWriteTime.dwLowDateTime | ((uint64_t)fd.ftLastWriteTime.dwHighDateTime << 32);
}

// The entries of the folders one change check has met, each folder listed once: a search for
// one exact name answers with the name as asked under Wine, not as the disk spells it, and a
// search per file would list a large folder once for each of its files.
class DiskNames {
public:
    // The file's entry, its name as the disk spells it; false when there is no such file.
    bool FFind(const char* szPath, WIN32_FIND_DATAA* pfd)
    {
        char szDir[256], szName[256];
        SplitPath(szPath, szDir, szName);
        // A path lacking its folder or name part is answered with false before anything is listed.
        if (!szDir[0] || !szName[0])
            return false;
        // Keys ignore case, while the stored entry keeps the disk's spelling. An empty listing is
        // stored too, so a folder that cannot be read is tried once. The listing is a snapshot: a
        // file created after its folder was first met is not seen by this object.
        auto itDir = folders_.find(PathKeyNoCase(szDir));
        if (itDir == folders_.end())
            itDir = folders_.emplace(PathKeyNoCase(szDir), List(szDir)).first;
        auto it = itDir->second.find(PathKeyNoCase(szName));
        if (it == itDir->second.end())
            return false;
        *pfd = it->second;
        return true;
    }

private:
    static std::map<std::string, WIN32_FIND_DATAA> List(const char* szDir)
    {
        std::map<std::string, WIN32_FIND_DATAA> files;
        char szPattern[260];
        snprintf(szPattern, sizeof szPattern, "%s\\*", szDir);
        WIN32_FIND_DATAA fd;
        // The longest folder accepted has 253 characters, which with the backslash, the star and
        // the terminator fills 256 of the 260 bytes. A longer one gives an empty listing.
        HANDLE h = strlen(szDir) < 254 ? FindFirstFileUtf8(szPattern, &fd) : INVALID_HANDLE_VALUE;
        if (h == INVALID_HANDLE_VALUE)
            return files;
        do
            if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && fd.cFileName[0])
                files.emplace(PathKeyNoCase(fd.cFileName), fd);
        while (FindNextFileUtf8(h, &fd));
        ::FindClose(h);
        return files;
    }
    std::map<std::string, std::map<std::string, WIN32_FIND_DATAA>> folders_;
};

}  // namespace

void ShortDisplayName(const char* szPath, char* szOut)
{
    CopyCut(szOut, szPath);
    MakeNameDirDisplay(szOut);
    AbbrevPath40(szOut);
}

// ---- Adding files ----

namespace {

// The scan-filtered files (and folders) of a folder, made the current directory meanwhile.
HeapBlock* HstbScanFolder(int32_t iprojScan, const char* szFolder, const char* szSpec, bool fInterruptible,
                          bool fFolders, bool* pfEntered)
{
    // A null result has two meanings, told apart by pfEntered: false says the folder could not be
    // entered, which callers skip; true says that the scan was stopped or failed, which callers
    // treat as a failure.
    char szWas[256];
    GetCurDir(szWas);
    *pfEntered = FSetCurDir(szFolder);
    if (!*pfEntered)
        return nullptr;
    // The scan filter is told its project and whether it may be interrupted through shared state,
    // so the target is set just before the scan and cleared right after. The stop flag is read
    // before that clearing. A stopped scan's partial table is freed, so it cannot pass for the
    // folder's full content.
    SetProjScanTarget(iprojScan, fInterruptible);
    HeapBlock* hstb = HstbFileListUncached(szSpec, -1, FProjScanFilter, fFolders);
    bool fStopped = FProjScanStopped();
    SetProjScanTarget(-1, false);
    if (fStopped)
        FreePh(&hstb);
    FSetCurDir(szWas);
    return hstb;
}

}  // namespace

bool FAddFilesFromTable(int32_t iproj, HeapBlock* hstb, bool fBackground, bool fRecurse, bool fInterruptible)
{
    if (!hstb)
        return false;
    // The progress range is saved here and put back at the end, so nested folder walks leave the
    // caller's range as it was.
    int lo, hi, posWas;
    GetProgress(&lo, &hi, &posWas);
    int base = GetProgressBase();
    // Set back by a second, which is more than the 125 ms pace, so the first file name is shown at
    // once.
    DWORD tickShown = ::GetTickCount() - 1000;
    bool fStopped = false;
    for (int i = 0; i < CStb(hstb) && !fStopped; ++i) {
        // In the background only an interruptible call can stop, on input or when time should be
        // given up; in the foreground the progress display decides. The base shifts this table's
        // positions within a run over several folders.
        if (fBackground ? fInterruptible && (FCheckInterrupt() || FBackgroundShouldYield(4)) : FProgressUpdate(base + i)) {
            fStopped = true;
            break;
        }
        char szPath[256];
        bool fFile = FGetFileListPathOf(iproj, hstb, i, szPath);
        if (!fFile) {
            // The value -2 marks a folder row. It is walked only when recursion is asked for, and
            // the "." and ".." entries are skipped, as they would lead back to this folder or
            // above it.
            if (ValOfStb(hstb, i) == -2 && fRecurse && !FDotOrDotDot(szPath)) {
                char szFull[256];
                MakeFullPath(szPath, szFull);
                fStopped = szFull[0] && !FAddFolderFiles(iproj, szFull, fInterruptible);
            }
            continue;
        }
        Doc* pdoc = PdocFromPath(szPath);
        // Passed over are a document with no file behind it and a path the project already has, so
        // going through the same table twice adds nothing the second time.
        if ((pdoc && pdoc->fnBacking == fnNil) || RnProjFile(iproj, szPath) >= 0)
            continue;
        if (fBackground) {
            StatusText("Adding %s", szPath);
        } else if (!ProjSyncOpts().RunInBackground || ::GetTickCount() - tickShown >= msAddingTextPace) {
            ProgressText("Adding %s", szPath);
            tickShown = ::GetTickCount();
        }
        AddFileToProjQuiet(iproj, szPath);
    }
    SetProgressRange(lo, hi);
    return !fStopped;
}

bool FAddFolderFiles(int32_t iproj, const char* szFolder, bool fInterruptible)
{
    bool fEntered;
    HeapBlock* hstb = HstbScanFolder(iproj, szFolder, nullptr, fInterruptible, true, &fEntered);
    // A folder that cannot be entered is skipped as done, so one closed folder does not end the
    // walk of the others.
    if (!fEntered)
        return true;
    if (!hstb)
        return false;
    // HstbScanFolder has already gone back to the former directory, but the names in the table are
    // relative to the folder. It is made current again for the adding, and the former one is
    // restored after it, which a caller in the middle of its own table relies on.
    char szWas[256];
    GetCurDir(szWas);
    FSetCurDir(szFolder);
    bool fOk = FAddFilesFromTable(iproj, hstb, fInterruptible, true, fInterruptible);
    FSetCurDir(szWas);
    FreeH(hstb);
    return fOk;
}

bool FAddMatchingFilesInCurDir(int32_t iproj, int32_t* pcAdded, bool fFiltered, const char* szSpec, bool fRecurse)
{
    // A given pattern wins. Without one, a filtered scan passes null and leaves the choice to the
    // project filter, while an unfiltered scan takes "*".
    const char* szWords = szSpec && szSpec[0] ? szSpec : fFiltered ? nullptr : "*";
    if (fFiltered)
        SetProjScanTarget(iproj, false);
    HeapBlock* hstb = HstbFileListUncached(szWords, -1, fFiltered ? FProjScanFilter : nullptr, fRecurse);
    if (fFiltered)
        SetProjScanTarget(-1, false);
    if (!hstb)
        return false;
    bool fDone = FAddFilesFromTable(iproj, hstb, false, fRecurse, false);
    *pcAdded += CStb(hstb);
    FreeH(hstb);
    return fDone && !FErcLowMemory();
}

bool FAddWildcardFilesToProj(int32_t iproj, const char* szSpec)
{
    ProjRec* pproj = PprojIfOpen(iproj);
    if (!pproj)
        return false;
    char szWas[256];
    GetCurDir(szWas);
    // The scan starts at the source root, so the root has to be current; if it cannot be entered,
    // nothing is added.
    if (!FSetCurDir(pproj->settings.SourceDir))
        return false;
    int32_t c = 0;
    // An empty pattern means the files that pass the project's own filter, and a given pattern is
    // used without that filter. Subfolders are included in both cases.
    bool fOk = FAddMatchingFilesInCurDir(iproj, &c, !szSpec || !szSpec[0], szSpec, true);
    FSetCurDir(szWas);
    return fOk;
}

bool FAddFileList(int32_t iproj, const Stl* stlPaths)
{
    for (int i = 0; stlPaths && i < stlPaths->count; ++i) {
        char szPath[256];
        GetStlSz(stlPaths, i, szPath);
        AddFileToProjQuiet(iproj, szPath);
        // The position is moved on after the file is done, so it reads as the number of files
        // handled. A null list adds nothing and counts as success.
        SetProgressPos(i + 1);
    }
    return true;
}

int32_t CFilesInFolders(int32_t iproj, HeapBlock* hstbFolders)
{
    int32_t c = 0;
    for (int i = 0; hstbFolders && i < CStb(hstbFolders); ++i) {
        char szFolder[256];
        SzOfStb(hstbFolders, i, szFolder);
        bool fEntered;
        HeapBlock* hstb = HstbScanFolder(iproj, szFolder, nullptr, false, false, &fEntered);
        c += hstb ? CStb(hstb) : 0;
        FreeH(hstb);
    }
    return c;
}

bool FAddNewFiles(int32_t iproj, bool fBackground)
{
    ProjRec* pproj;
    if (!FWritableProj(iproj, &pproj))
        return false;
    HeapBlock* hstbFolders = HstbSubfoldersOfProj(iproj);
    if (!hstbFolders)
        return false;
    // The foreground scans the folders once more in advance just to size the progress range:
    // folders with 30, 0 and 12 files give 0 to 42. A total of zero ends the work early. The
    // background shows no bar and saves this scan.
    if (!fBackground) {
        int32_t c = CFilesInFolders(iproj, hstbFolders);
        if (c == 0) {
            FreeH(hstbFolders);
            return true;
        }
        SetProgressRange(0, c);
    }
    int baseWas = GetProgressBase();
    bool fOk = true;
    for (int i = 0; fOk && i < CStb(hstbFolders); ++i) {
        char szFolder[256];
        SzOfStb(hstbFolders, i, szFolder);
        bool fEntered;
        HeapBlock* hstb = HstbScanFolder(iproj, szFolder, nullptr, fBackground, false, &fEntered);
        // A folder that has gone is passed over, but a scan that was stopped or failed ends the
        // whole run.
        if (!fEntered)
            continue;
        if (!hstb) {
            fOk = false;
            break;
        }
        char szWas[256];
        GetCurDir(szWas);
        FSetCurDir(szFolder);
        fOk = FAddFilesFromTable(iproj, hstb, fBackground, false, fBackground) && !FErcLowMemory();
        FSetCurDir(szWas);
        // The next folder's positions go on from here: after a folder of 30 entries, its first
        // file is at 30 above the old base. The base is put back once all folders are done.
        SetProgressBase(GetProgressBase() + CStb(hstb));
        FreeH(hstb);
    }
    SetProgressBase(baseWas);
    FreeH(hstbFolders);
    return fOk;
}

// ---- The change check ----

bool FCheckModifiedFiles(int32_t iproj, bool fBackground, bool fMarkAll, int ilang)
{
    ProjRec* pproj;
    if (!FWritableProj(iproj, &pproj))
        return false;
    StatusText("Checking for modified files...");
    // When the project was rebuilt or everything is to be marked, the files are marked without
    // looking at the disk, so deletions and changes of spelling are not looked for in this case.
    if ((pproj->flags & fprojRebuilt) || fMarkAll) {
        bool fOk = FMarkProjFilesStale(iproj, ilang);
        StatusText("");
        return fOk;
    }
    LogMsg("Project Sync: checking for file changes...");
    HfdbOpenSearchIndex(iproj);
    const ProjectSyncOptions& opts = ProjSyncOpts();
    bool fChanged = false;
    DiskNames disk;
    std::vector<std::pair<int32_t, std::string>> respelled;
    for (int32_t pos = 0; pos < pproj->cFiles; ++pos) {
        // On a stop the marks set so far are kept by making the project dirty, and false tells the
        // caller that the check is incomplete.
        if (fBackground ? FStopNow(true, pos) : pos % cFilesPerCheckUpdate == 0 && FStopNow(false, pos)) {
            if (fChanged)
                ProjSetDirty(iproj, true);
            return false;
        }
        int32_t rn = RnFileOfProjPos(iproj, pos);
        FileRec rec;
        if (!FReadFileRec(iproj, rn, &rec))
            continue;
        char szStored[256], szFull[256];
        GetFileRecStoredPath(&rec, szStored);
        if (ilang >= 0 && LangIdOfFile(szStored) != ilang)
            continue;
        GetProjFileFullPath(iproj, &rec, szFull);
        uint32_t* rgw = RgwFileIndex(pproj);
        uint32_t w = rgw[pos];
        // A record without a search index entry is marked for the search index even when its file
        // has not changed.
        if (rec.rnSearchR < 0)
            w |= grfFileSearchStale;
        WIN32_FIND_DATAA fd;
        if (disk.FFind(szFull, &fd)) {
            Doc* pdoc = PdocFromPath(szFull);
            // Any difference in time or size counts, so an older copy put back over the file is
            // noticed as well. A document with unsaved edits is left out, as its text is not what
            // the disk holds.
            if (!(pdoc && (pdoc->flags & fDocDirty)) && (FtOfFind(fd) != rec.ftWrite || fd.nFileSizeLow != rec.cb))
                w |= grfFileNew;
            // The first case that fits is taken. XML and HTML files lose the changed bits just
            // set, and a language without a parse cache loses the cache bit. For the others a
            // cache that is missing, has no time or is older than its source is marked: a source
            // written at 10:05 outdates a cache from 10:00.
            int ilangFile = LangIdOfFile(szFull);
            char szCache[256];
            FileStamp stampCache;
            if (ilangFile == ilangXml || ilangFile == ilangHtml)
                w &= ~grfFileNew;
            else if (!FLangHasParseCache(ilangFile))
                w &= ~grfFileCacheStale;
            else if (FParseCachesUsable() && !(w & grfFileCacheStale) &&
                     (!FGetParseCachePath(iproj, szFull, szCache) || !FGetFileStamp(szCache, &stampCache) ||
                      !stampCache.ftLastWrite || stampCache.ftLastWrite < FtOfFind(fd)))
                w |= grfFileCacheStale;
            char szName[256];
            SplitPath(szFull, nullptr, szName);
            if (strcmp(szName, fd.cFileName) != 0) {
                // Only the case differs (the disk's names are found by the file identity): the
                // record takes the disk's spelling once the pass has left the index.
                char szDir[256], szNew[256];
                SplitPath(szFull, szDir, nullptr);
                MakePath(szDir, fd.cFileName, szNew);
                if (szNew[0])
                    respelled.emplace_back(rn, szNew);
            }
        } else if (opts.RemoveOldFiles && FDirExists(pproj->settings.SourceDir) && FPathReachable(szFull)) {
            // A missing file leaves the project only when the option asks for it and both the
            // source folder and the drive or share can be reached; otherwise its record goes on to
            // the comparison below.
            if (!FRemoveProjectFile(iproj, szFull, true, fBackground))
                return false;
            fChanged = true;
            --pos;   // the next file now holds this position
            continue;
        }
        // The index pointer is fetched afresh instead of being kept across the document and cache
        // calls above.
        rgw = RgwFileIndex(pproj);
        if (w != rgw[pos]) {
            rgw[pos] = w;
            fChanged = true;
        }
    }
    // The new spellings are held by record number, since removals in the loop shift the positions.
    // After each one the path lookup cache is dropped, as it may hold the old spelling, and an
    // open document takes the new path too.
    for (const auto& [rn, path] : respelled) {
        if (!FRespellFileRec(iproj, rn, path.c_str()))
            continue;
        DropRnProjFileCache();
        if (Doc* pdoc = PdocFromPath(path.c_str()))
            FDocSetPath(pdoc, path.c_str());
        fChanged = true;
    }
    if (fChanged)
        ProjSetDirty(iproj, true);
    StatusText("");
    return true;
}

// ---- The re-parse ----

namespace {

enum class ReparseMode { sync, parseOnly, searchOnly };

// The three values stand for symbols, search index and parse cache: 0 clears a mark and -1 leaves
// it. The calls below show the order, passing 0 first after a merge, second after the word index
// and third after the cache.
void ClearStaleBitsAt(int32_t iproj, int32_t pos) { SetProjFileFlagsAt(iproj, pos, 0, 0, 0); }

// A pass stopped for memory says so, whatever its callees left pending.
void RaiseLowMemoryIfQuiet()
{
    // An error already pending as low memory is kept; another one is replaced, so that the stop is
    // reported with its real cause.
    if (!FErcLowMemory()) {
        ErcClear();
        ErcRaiseLowMemory();
    }
}

}  // namespace

bool FReparseFiles(int32_t iproj, bool fBackground, bool fQuiet, bool fNoSearch)
{
    ReparseMode mode = ReparseMode::sync;
    if (!fBackground) {
        // GetKeyState is negative while a key is held. Page Down held at the start of a foreground
        // pass parses without merging or indexing, and Page Up rebuilds the search index alone;
        // the background does not look at the keys.
        if (::GetKeyState(VK_NEXT) < 0)
            mode = ReparseMode::parseOnly;
        else if (::GetKeyState(VK_PRIOR) < 0)
            mode = ReparseMode::searchOnly;
    }
    const char* szVerb = mode == ReparseMode::parseOnly    ? "Parsing %s"
                         : mode == ReparseMode::searchOnly ? "Updating search index: %s"
                                                           : "Synchronizing %s";
    ProjRec* pproj;
    if (!FWritableProj(iproj, &pproj))
        return false;
    // The merge refuses a held project: every file would fail and lose its bits.
    if (pproj->cHold > 0 && mode == ReparseMode::sync)
        return false;
    // Reserves symbol records in one step, 50 for each file, so 200 files ask for 10,000. The
    // result is not tested.
    FReserveRecs(pproj->hfdbSym, (uint32_t)pproj->cFiles * cSymRecsPerFile);
    // From here the conditions must be ended and the wait cursor resumed, so the loop below is
    // left by break and never by return.
    if (!FBeginConditions(iproj))
        return false;
    SuppressWaitCursor();
    // Caches that cannot be written are no work: the bit would bring every file back each pass.
    bool fCacheKept = FParseCachesUsable() && !FIsImportProjName(iproj);
    bool fSearchIndex = !fNoSearch && mode != ReparseMode::parseOnly && pproj->settings.fSearchIndex &&
                        HfdbOpenSearchIndex(iproj);
    bool fXmlMet = false, fLogged = false, fAll = true;
    for (int32_t pos = 0; pos < pproj->cFiles; ++pos) {
        if (FStopNow(fBackground, pos)) {
            fAll = false;
            break;
        }
        uint32_t w = RgwFileIndex(pproj)[pos];
        // The three flags say what this file needs. A stale cache alone causes a parse and a cache
        // write but no merge. Search-only mode takes every file whatever its bits, provided the
        // search index can be used. A file needing nothing is passed over before its path is even
        // read.
        bool fSym = mode != ReparseMode::searchOnly && (w & grfFileSymStale);
        bool fCache = mode == ReparseMode::sync && fCacheKept && (w & (grfFileSymStale | grfFileCacheStale));
        bool fSearch = fSearchIndex && ((w & grfFileSearchStale) || mode == ReparseMode::searchOnly);
        if (!fSym && !fCache && !fSearch)
            continue;
        if (!fLogged) {
            LogMsg("Project Sync: reparsing files...");
            LogProjCounts(iproj);
            fLogged = true;
        }
        char szPath[256];
        if (!GetProjFilePathOfRec(iproj, RnFileOfProjPos(iproj, pos), szPath))
            continue;
        // XML files are not parsed here: their changed bits are dropped, and the project is marked
        // dirty after the loop so that this is saved.
        if (LangIdOfFile(szPath) == ilangXml) {
            fXmlMet = true;
            RgwFileIndex(pproj)[pos] &= ~grfFileNew;
            continue;
        }
        // Memory running short while this file is done is no fault of the file: the pass stops
        // and the bits keep the work. Callees may have made the failure quiet.
        const int32_t cFailuresAtFile = CHeapFailures();
        const bool fLowMemoryAtFile = FErcLowMemory();
        auto fShortOfMemory = [&] {
            return CHeapFailures() != cFailuresAtFile || (FErcLowMemory() && !fLowMemoryAtFile);
        };
        Doc* pdoc = PdocFromPath(szPath);
        bool fOpened = false;
        // An edited document no longer shows what the file holds, so its text is not merged as the
        // file's and the marks are cleared.
        if (pdoc && (pdoc->flags & fDocDirty)) {
            ClearStaleBitsAt(iproj, pos);
            continue;
        }
        // An open document behind its file, rewritten elsewhere: its text would be merged as the
        // file's, and every check would find the file stale again. The file is parsed as the disk
        // has it, in the document when the settings reload it unasked.
        FileStamp stampDisk;
        if (pdoc && FGetPathStamp(szPath, &stampDisk) && !FEqualFileStamps(&stampDisk, &pdoc->stampLoaded) &&
            !(FReloadsUnchangedDocsUnasked() && FReloadDoc(pdoc)))
            pdoc = nullptr;
        if (!pdoc) {
            // Alerts are held back just for the opening, as a file that fails is logged below and
            // the pass goes on. Documents opened here are freed on every way out of this round,
            // while those the user had open stay.
            SuppressAlerts();
            pdoc = PdocOpenTransient(szPath, iproj);
            ResumeAlerts();
            fOpened = pdoc != nullptr;
        }
        if (!pdoc && fShortOfMemory()) {
            RaiseLowMemoryIfQuiet();
            fAll = false;
            break;
        }
        if (!pdoc) {
            char szErr[512];
            FGetErcText(szErr, sizeof szErr);
            LogMsg("While synchronizing %s, the file could not be opened.%s%s", szPath, szErr[0] ? " " : "", szErr);
            ErcClear();
            // A source root or folder out of reach is no fault of the file: its bits stay, so
            // that it is parsed once the folder is back. Without the root nothing can be
            // reached and the pass ends; a folder alone gone holds up no other file.
            if (!FDirExists(pproj->settings.SourceDir)) {
                fAll = false;
                break;
            }
            char szDir[256];
            SplitPath(szPath, szDir, nullptr);
            if (!FDirExists(szDir)) {
                fAll = false;
                continue;
            }
            ClearStaleBitsAt(iproj, pos);
            continue;
        }
        // A document that belongs to no project has nowhere to merge its symbols, so the file is
        // dropped from the work.
        if (pdoc->iproj < 0) {
            ClearStaleBitsAt(iproj, pos);
            if (fOpened)
                DocFree(pdoc, false);
            continue;
        }
        char szShort[256];
        ShortDisplayName(szPath, szShort);
        if (fBackground)
            StatusText(szVerb, szShort);
        else
            ProgressText(szVerb, szShort);
        // Resumed in one place after the work and before any of the exits below, which keeps the
        // two calls paired.
        if (fQuiet)
            SuppressAlerts();
        bool fFailed = false;
        // The saved cache is loaded before the symbols are brought up to date. Its result is not
        // tested, because FUpdateDocSymbols runs either way.
        if (fCache)
            FReadParseCache(pdoc);
        if ((fSym || fCache) && !FUpdateDocSymbols(pdoc, fBackground))
            fFailed = true;
        // Only a full synchronisation merges and clears the symbol mark. After a parse-only pass
        // the mark is still set, so the next ordinary pass does the merge.
        if (!fFailed && fSym && mode == ReparseMode::sync) {
            // A text or list cut short by a quiet failure would be merged as the file's.
            if (FMergeDocSymbols(pdoc, fBackground) && !fShortOfMemory())
                SetProjFileFlagsAt(iproj, pos, 0, -1, -1);
            else
                fFailed = true;
        }
        if (!fFailed && fSearch) {
            if (BuildFileWordIndex(iproj, pdoc, fBackground) && !fShortOfMemory())
                SetProjFileFlagsAt(iproj, pos, -1, 0, -1);
            else
                fFailed = true;
        }
        // Catches a shortage that the steps above did not report, also in the modes that skip the
        // merge and its own test.
        fFailed = fFailed || fShortOfMemory();
        if (fQuiet)
            ResumeAlerts();
        if (fFailed) {
            if (fOpened)
                DocFree(pdoc, false);
            if (fShortOfMemory()) {
                RaiseLowMemoryIfQuiet();
                fAll = false;
                break;
            }
            // Work broken off by input is not a failure of the file: its bits stay set and the
            // pass ends.
            if (fBackground && FCheckInterrupt()) {
                fAll = false;
                break;
            }
            // A file that fails is not tried again until it changes.
            ClearStaleBitsAt(iproj, pos);
            ErcClear();
            continue;
        }
        // Written last, for files whose other steps went through. If the write fails, the cache
        // mark stays and the file is taken up again by a later pass.
        if (fCache && FWriteParseCache(pdoc))
            SetProjFileFlagsAt(iproj, pos, -1, -1, 0);
        if (fOpened)
            DocFree(pdoc, false);
    }
    if (fXmlMet)
        ProjSetDirtyQuiet(iproj, true);
    EndConditions();
    ResumeWaitCursor();
    return fAll;
}

// ---- Whole passes ----

bool FSyncProjectEx(int32_t iproj, bool fCheck, bool fMarkAll, bool fQuiet, bool fAddNew, bool fNoSearch, int ilang)
{
    ProjRec* pproj;
    if (!FWritableProj(iproj, &pproj))
        return false;
    SuppressWaitCursor();
    BeginProgressCancel(0, pproj->cFiles, "Synchronizing project files...");
    bool fOk = true;
    if (pproj->settings.UseMasterFileList) {
        // The result is not tested here, so a list that cannot be read or saved does not hold up
        // the check and the re-parse. New files are looked for in the folders only when no master
        // list is in use.
        FSyncMasterListIfChanged(iproj, false);
    } else if (fAddNew) {
        ProgressText("Adding New Files...");
        fOk = FAddNewFiles(iproj, false);
    }
    if (fOk && (fCheck || fMarkAll)) {
        ProgressText("Checking for modified files...");
        // The range is set again because the stage before may have added or removed files.
        SetProgressRange(0, pproj->cFiles);
        fOk = FCheckModifiedFiles(iproj, false, fMarkAll, ilang);
    }
    if (fOk) {
        SetProgressRange(0, pproj->cFiles);
        fOk = FReparseFiles(iproj, false, fQuiet, fNoSearch);
        if (fOk) {
            // The flush comes only after a complete re-parse; a cancelled or failed pass leaves it
            // out. The progress display and the wait cursor are restored in either case.
            ProgressText("Flushing project data to disk...");
            fOk = FFlushProject(iproj);
        }
    }
    EndProgress();
    ResumeWaitCursor();
    return fOk;
}

bool FSyncProject(int32_t iproj, bool fCheck, bool fMarkAll, bool fQuiet, bool fAddNew, bool fNoSearch)
{
    return FSyncProjectEx(iproj, fCheck, fMarkAll, fQuiet, fAddNew, fNoSearch, -1);
}

bool FSyncProjectInBackground(int32_t iproj, bool fCheck, bool* pfChecked)
{
    *pfChecked = false;
    ProjRec* pproj;
    if (!FWritableProj(iproj, &pproj) || FBusyProj(pproj))
        return false;
    if (fCheck) {
        // One source of files is used: the master list when the project has one, else the folder
        // scan if the options allow it. Unlike in the foreground, a failure here ends the pass.
        bool fOk = pproj->settings.UseMasterFileList ? FSyncMasterListIfChanged(iproj, true)
                   : ProjSyncOpts().AddNewFiles      ? FAddNewFiles(iproj, true)
                                                     : true;
        // pfChecked becomes true once the check has run to its end, before the re-parse, so a
        // caller can tell a stopped re-parse from a check that has to be repeated.
        if (!fOk || !FCheckModifiedFiles(iproj, true, false, -1))
            return false;
        *pfChecked = true;
    }
    return FReparseFiles(iproj, true, true, false);
}

// ---- Master file lists ----

namespace {

// One entry of a list line: "" for blanks and comments; quotes taken off; 255 characters at most,
// the quotes and the blanks before the entry not counted (the longest path comes back quoted).
void EntryOfLine(const char* pch, char* szOut)
{
    szOut[0] = 0;
    while (*pch == ' ' || *pch == '\t')
        ++pch;
    if (!*pch || *pch == ';')
        return;
    const bool fQuoted = *pch == '"';
    if (fQuoted)
        ++pch;
    // In a quoted entry the text ends at the closing quote and what follows is dropped: "a b.c"
    // followed by a note gives a b.c. Without a closing quote, blanks and line ends at the tail
    // are trimmed as for a bare entry.
    size_t cch = strnlen(pch, 255);
    const char* pchQuote = fQuoted ? (const char*)memchr(pch, '"', cch) : nullptr;
    if (pchQuote)
        cch = (size_t)(pchQuote - pch);
    else
        while (cch > 0 && (pch[cch - 1] == ' ' || pch[cch - 1] == '\t' || pch[cch - 1] == '\r' || pch[cch - 1] == '\n'))
            --cch;
    memcpy(szOut, pch, cch);
    szOut[cch] = 0;
}

// The line of a list that names the relative path: quoted when it holds a blank, or when bare it
// would read as a comment; a quoted entry never does.
std::string ListLineOfPath(const std::string& rel)
{
    bool fQuote = rel.find_first_of(" \t") != std::string::npos || (!rel.empty() && (rel[0] == ';' || rel[0] == '"'));
    return fQuote ? "\"" + rel + "\"" : rel;
}

// Takes the "." steps out of a path ("src\.\a.c" names "src\a.c").
void RemoveDotSteps(char* szPath)
{
    char* pch;
    // Each step moves the tail over two characters and searches again from the start, so several
    // dot steps in a row are all removed.
    while ((pch = strstr(szPath, "\\.\\")) != nullptr)
        memmove(pch, pch + 2, strlen(pch + 2) + 1);
    size_t cch = strlen(szPath);
    if (cch >= 3 && strcmp(szPath + cch - 2, "\\.") == 0)
        szPath[cch - 2] = 0;
}

// Appends the entry's files to the table: a folder's files, a wildcard's matches, or the path.
bool FAddListEntry(HeapBlock* hstb, const char* szPath)
{
    char szDir[256], szPattern[256];
    bool fFolder = FDirExists(szPath);
    SplitPath(szPath, szDir, szPattern);
    // A plain path is added without asking whether the file exists; only folders and wildcards
    // need a scan.
    if (!fFolder && !FHasWildcards(szPattern))
        return FAppendSzToStb(hstb, szPath, -1) != 0;
    bool fEntered;
    HeapBlock* hstbFound =
        HstbScanFolder(-1, fFolder ? szPath : szDir, fFolder ? nullptr : szPattern, false, false, &fEntered);
    // A folder that cannot be entered adds nothing and is no error, so the remaining lines of the
    // list are still read.
    if (!fEntered)
        return true;
    bool fOk = hstbFound != nullptr;
    for (int i = 0; fOk && i < CStb(hstbFound); ++i) {
        char szName[256], szFull[256];
        SzOfStb(hstbFound, i, szName);
        MakePath(fFolder ? szPath : szDir, szName, szFull);
        fOk = !szFull[0] || FAppendSzToStb(hstb, szFull, -1);
    }
    FreeH(hstbFound);
    return fOk;
}

}  // namespace

HeapBlock* HstbReadMasterList(int32_t iproj, const char* szListPath, bool fBackground)
{
    ProjRec* pproj = PprojOf(iproj);
    if (!pproj)
        return nullptr;
    Doc* pdoc = PdocFromPath(szListPath);
    bool fOpened = false;
    if (!pdoc) {
        pdoc = PdocOpenTransient(szListPath, -1);
        fOpened = pdoc != nullptr;
    }
    if (!pdoc)
        return nullptr;
    HeapBlock* hstb = HstbNewForCount(64);
    char rgchText[cchLineMax + 1];
    for (int32_t ln = 0; hstb && ln < pdoc->cln; ++ln) {
        if (fBackground && ln % cLinesPerListInterruptTest == 0 && FCheckInterrupt()) {
            // A stop gives null and not a partial table. FSyncToFileTable removes what the table
            // does not name, so a half-read list would cost the project its remaining files.
            FreePh(&hstb);
            break;
        }
        // A carriage return always ends an entry: no file name holds one, and a document keeps a
        // lone one inside its line when the file's other line ends decide otherwise (or a single
        // one decides nothing). CR-only, LF-only and CR LF lists read alike.
        int cch = 0;
        DocFetchRaw(pdoc, ln, rgchText, &cch);
        // For "a.c\rb.c" with a length of 7, the first part is 0 to 3 and the second 4 to 7; then
        // ich is 8 and the loop ends. An empty line gives one empty part, which is skipped.
        for (int ich = 0; hstb && ich <= cch;) {
            const char* pchCr = (const char*)memchr(rgchText + ich, '\r', (size_t)(cch - ich));
            int ichEnd = pchCr ? (int)(pchCr - rgchText) : cch;
            char szLine[600], szEntry[256], szPath[256];
            int cchPart = ichEnd - ich < (int)sizeof szLine - 1 ? ichEnd - ich : (int)sizeof szLine - 1;
            memcpy(szLine, rgchText + ich, (size_t)cchPart);
            szLine[cchPart] = 0;
            ich = ichEnd + 1;
            EntryOfLine(szLine, szEntry);
            if (!szEntry[0])
                continue;
            // Relative entries are joined to the source root, not to the folder of the list or the
            // current directory.
            if (FAbsolutePath(szEntry)) {
                MakeFullPath(szEntry, szPath);
            } else {
                char szJoined[256];
                MakePath(pproj->settings.SourceDir, szEntry, szJoined);
                MakeFullPath(szJoined, szPath);
            }
            RemoveDotSteps(szPath);
            if (szPath[0] && !FAddListEntry(hstb, szPath))
                FreePh(&hstb);
        }
    }
    if (fOpened)
        DocFree(pdoc, false);
    return hstb;
}

bool FRemoveFilesNotInTable(int32_t iproj, HeapBlock* hstb, bool fBackground)
{
    ProjRec* pproj = PprojIfOpen(iproj);
    // A list that could not be read arrives as null and removes nothing.
    if (!pproj || !hstb)
        return false;
    std::vector<std::string> keys;
    for (int i = 0; i < CStb(hstb); ++i) {
        char szPath[256];
        if (FGetFileListPathOf(iproj, hstb, i, szPath))
            keys.push_back(PathKeyNoCase(szPath));
    }
    // Sorted so that each project file is looked up by binary search. The keys ignore case, so a
    // list written in another case still keeps its files.
    std::sort(keys.begin(), keys.end());
    for (int32_t pos = 0; pos < pproj->cFiles; ++pos) {
        int32_t rn = RnFileOfProjPos(iproj, pos);
        char szFull[256];
        if (!GetProjFilePathOfRec(iproj, rn, szFull) || std::binary_search(keys.begin(), keys.end(), PathKeyNoCase(szFull)))
            continue;
        // The next file moves into the freed position, so the step back makes the loop look at
        // this position again.
        if (!FRemoveFileRec(iproj, rn, fBackground))
            return false;
        --pos;
    }
    return true;
}

bool FSyncToFileTable(int32_t iproj, HeapBlock* hstb, bool fBackground)
{
    ProjRec* pproj = PprojOf(iproj);
    if (!pproj)
        return false;
    // Adding comes first, and files are removed only if it ran to the end. The changed flag is
    // cleared after both steps, so files taken from the list do not cause the list to be written
    // back.
    bool fOk = FAddFilesFromTable(iproj, hstb, fBackground, false, fBackground);
    pproj->fFileListChanged = 0;
    if (fOk) {
        fOk = FRemoveFilesNotInTable(iproj, hstb, fBackground);
        pproj->fFileListChanged = 0;
    }
    DocsRebindToProject(iproj);
    return fOk;
}

bool FSyncMasterList(int32_t iproj, bool fBackground)
{
    ProjRec* pproj = PprojOf(iproj);
    if (!pproj)
        return false;
    char szList[256];
    GetProjMasterFileListPath(iproj, szList);
    // Without this test a missing list could not be told from other read failures; the error names
    // the path as it is in the settings.
    if (!szList[0] || !FFileExists(szList)) {
        ErcSet(szMasterListMissing, pproj->settings.MasterFileList);
        return false;
    }
    if (!fBackground)
        ProgressText("Synchronizing with Master File List...");
    HeapBlock* hstb = HstbReadMasterList(iproj, szList, fBackground);
    bool fOk = hstb && FSyncToFileTable(iproj, hstb, fBackground);
    FreeH(hstb);
    return fOk;
}

bool FSyncMasterListIfChanged(int32_t iproj, bool fBackground)
{
    ProjRec* pproj = PprojIfOpen(iproj);
    if (!pproj || !pproj->settings.UseMasterFileList)
        return true;
    // Changes made in the project win: the list is saved, not read, so files just added or removed
    // by the user are not undone by the older list.
    if (pproj->fFileListChanged)
        return FSaveMasterListIfDue(iproj);
    char szList[256];
    FileStamp stamp;
    GetProjMasterFileListPath(iproj, szList);
    // No list, no readable time or the same stamp as last time means there is nothing to load,
    // which counts as success.
    if (!szList[0] || !FGetFileStamp(szList, &stamp) || !stamp.ftLastWrite ||
        FEqualFileStamps(&stamp, &pproj->stampMasterList))
        return true;
    LogMsg("Loading project master file list: %s", szList);
    if (!FSyncMasterList(iproj, fBackground))
        return false;
    // The stamp stored is the one taken before reading, and only after success. A list rewritten
    // while it was being read therefore differs at the next check and is loaded again.
    pproj->stampMasterList = stamp;
    return true;
}

bool FAddFilesFromList(int32_t iproj, const char* szListPath, bool fBackground)
{
    char szFull[256];
    MakeFullPath(szListPath, szFull);
    if (!szFull[0] || !FProjOpen(iproj))
        return false;
    HeapBlock* hstb = HstbReadMasterList(iproj, szFull, fBackground);
    if (!hstb)
        return false;
    if (!fBackground)
        BeginProgressCancel(0, CStb(hstb), "Adding files");
    // Files are only added here: what the list does not name stays in the project, unlike in
    // FSyncToFileTable.
    bool fOk = FAddFilesFromTable(iproj, hstb, fBackground, false, fBackground);
    if (!fBackground)
        EndProgress();
    FreeH(hstb);
    DocsRebindToProject(iproj);
    FFlushProjectFiles();
    return fOk;
}

namespace {

// A target that is neither missing nor a list of ours is another program's file.
bool FForeignListFile(const char* szPath)
{
    if (!FFileExists(szPath))
        return false;
    Fn fn = OpenFn(szPath, false, true, true, false);
    // A file that exists but cannot be opened is treated as foreign, and so is a non-empty one
    // whose first line cannot be read. An empty file may be overwritten.
    if (fn == fnNil)
        return true;
    char szLine[256] = "";
    uint32_t cb = CbOfFn(fn);
    bool fRead = cb > 0 && FReadLineSzFn(fn, szLine, sizeof szLine);
    CloseFn(fn);
    if (!fRead)
        return cb != 0;
    // The first line ends at a carriage return too: a list of ours may have been saved CR-only.
    szLine[strcspn(szLine, "\r\n")] = 0;
    size_t cch = strlen(szLine);
    while (cch > 0 && szLine[cch - 1] == ' ')
        szLine[--cch] = 0;
    return strcmp(szLine, szFileListHeader) != 0;
}

bool FEntryLessByName(const std::pair<std::string, std::string>& a, const std::pair<std::string, std::string>& b)
{
    // Files with the same name are ordered by their relative path, so src\main.c comes before
    // test\main.c and the order does not depend on the project's.
    int cmp = CompareNameSz(a.first.c_str(), b.first.c_str());
    return cmp ? cmp < 0 : CompareNameSz(a.second.c_str(), b.second.c_str()) < 0;
}

}  // namespace

bool FExportFileList(int32_t iproj, const char* szSpec, const char* szOutPath)
{
    ProjRec* pproj = PprojIfOpen(iproj);
    char szOut[256];
    MakeFullPath(szOutPath, szOut);
    if (!pproj || !szOut[0])
        return false;
    Doc* pdoc = PdocFromPath(szOut);
    // Refused before anything is touched: an open document with unsaved edits, and a file whose
    // first line is not the header of such a list.
    if ((pdoc && (pdoc->flags & fDocDirty)) || FForeignListFile(szOut)) {
        ErcSet(ercFileWriteErrorFor, szOut);
        return false;
    }
    HeapBlock* hstb = HstbProjFilesMatching(iproj, szSpec && szSpec[0] ? szSpec : "*");
    if (!hstb)
        return false;
    // (file name, relative path) of every matching file, in file-name order.
    std::vector<std::pair<std::string, std::string>> files;
    for (int i = 0; i < CStb(hstb); ++i) {
        char szFull[256], szName[256], szRel[256];
        int32_t pos;
        GetStbSzAndValue(hstb, i, szFull, &pos);
        SplitPath(szFull, nullptr, szName);
        GetProjRelativePathRaw(iproj, szFull, szRel);
        files.emplace_back(szName, szRel);
    }
    FreeH(hstb);
    std::stable_sort(files.begin(), files.end(), FEntryLessByName);

    bool fMade = pdoc == nullptr;
    if (fMade && !(pdoc = PdocNew(szOut)))
        return false;
    char szName[256], szVersion[64], szNow[128], szLine[600];
    GetProjName(iproj, szName);
    FormatProgramVersion(szVersion, sizeof szVersion);
    SYSTEMTIME st;
    ::GetLocalTime(&st);
    FormatLocalDateTime(&st, " ", szNow, sizeof szNow);
    DocClear(pdoc);
    bool fOk = FDocBeginAppend(pdoc);
    // After the first failed append the later calls do nothing, so a single test of fOk at the end
    // covers all the lines.
    auto line = [&](const char* sz) { fOk = fOk && FDocAppendLine(pdoc, sz); };
    line(szFileListHeader);
    snprintf(szLine, sizeof szLine, "; Project Name: %s", szName);
    line(szLine);
    snprintf(szLine, sizeof szLine, "; Generated by %s %s at %s", "Corlith", szVersion, szNow);
    line(szLine);
    snprintf(szLine, sizeof szLine, "; Version=%s", szVersion);
    line(szLine);
    line(";");
    line("; Each line should contain either a file name, a wildcard, or a sub-directory name.");
    line("; File paths are relative to the project source root directory.");
    line(";");
    BeginProgressCancel(0, (int)files.size(), "Exporting project file list...");
    for (size_t i = 0; fOk && i < files.size(); ++i) {
        // A cancel counts as a failure, so the incomplete list is not saved over the file.
        if (FProgressUpdate((int)i)) {
            fOk = false;
            break;
        }
        line(ListLineOfPath(files[i].second).c_str());
    }
    EndProgress();
    // The append is ended even after a failure, so the result is taken first and only then joined
    // to fOk.
    bool fEnded = FDocEndAppend(pdoc);
    fOk = fOk && fEnded;
    pdoc->flags |= fDocFinalEol;
    if (fOk)
        fOk = FDocSave(pdoc, szOut, 1, true) != 0;
    if (fMade) {
        DocFree(pdoc, false);
    } else if (!fOk) {
        // The open document was unmodified: it takes the file's text back, as it was. Left
        // emptied or half filled and modified, it would ask to be saved over the list and keep
        // every later write of the list refused.
        if (!FDocReload(pdoc, true))
            LogMsg("The file list document %s could not be read back from its file.", szOut);
    }
    return fOk;
}

bool FSaveMasterListIfDue(int32_t iproj)
{
    ProjRec* pproj = PprojIfOpen(iproj);
    if (!pproj || !pproj->settings.UseMasterFileList || !pproj->fFileListChanged)
        return true;
    char szList[256];
    GetProjMasterFileListPath(iproj, szList);
    if (!szList[0])
        return false;
    LogMsg("Saving project master file list: %s", szList);
    if (!FExportFileList(iproj, "*", szList)) {
        char szErr[512];
        snprintf(szErr, sizeof szErr, ercFileWriteErrorFor, szList);
        ProjSetWriteError(iproj, true, szErr);
        return false;
    }
    // The stamp of the file just written is remembered, so that FSyncMasterListIfChanged does not
    // take this save for an outside change and load it again.
    FGetFileStamp(szList, &pproj->stampMasterList);
    pproj->fFileListChanged = 0;
    return true;
}

// ---- Marks and single documents ----

void MarkAllParseCachesStale(int32_t iproj)
{
    ProjRec* pproj;
    if (!FWritableProj(iproj, &pproj))
        return;
    uint32_t* rgw = RgwFileIndex(pproj);
    // Only the cache bit is added; symbol and search marks stay as they are, so these files are
    // parsed again for their caches without a merge.
    for (int32_t pos = 0; rgw && pos < pproj->cFiles; ++pos)
        rgw[pos] |= grfFileCacheStale;
    ProjSetDirty(iproj, true);
}

void MarkLangFilesForReparse(int32_t iproj, int ilang)
{
    ProjRec* pproj = PprojIfOpen(iproj);
    if (!pproj)
        return;
    char szLang[256];
    GetLangName(ilang, szLang);
    LogMsg("Marking %s files for reparsing in project: %s.", szLang, pproj->szBasePath);
    // With fMarkAll set this only marks the files of the one language; the parsing is left to a
    // later pass.
    FCheckModifiedFiles(iproj, false, true, ilang);
}

void AskReparseAfterConditionChange(int32_t iproj)
{
    if (iproj < 0 || iproj != iprojCurrent)
        return;
    if (FAlertYesNo("You've changed conditional parsing settings.\n\nDo you want to re-parse your whole project now?")) {
        // On yes, all files are marked and parsed at once, without a search for new ones. On no,
        // the caches are marked stale and just the current document is synchronised.
        FSyncProjectEx(iproj, true, true, true, false, false, -1);
    } else {
        MarkAllParseCachesStale(iproj);
        SyncCurrentDocument();
    }
    FFlushProjectFiles();
    RestartSyncTimer();
}

bool FUpdateDocProjectData(int32_t iproj, Doc* pdoc)
{
    // A document outside any open project has nothing to update, which counts as success.
    if (!pdoc || iproj < 0 || !FProjOpen(iproj))
        return true;
    int32_t pos;
    char szPath[256];
    GetDocPath(pdoc, szPath);
    if (pdoc->ilang == ilangXml) {
        // An XML document has no symbols to merge, so clearing its symbol mark is enough.
        if (FFindFilePos(iproj, szPath, &pos))
            SetProjFileFlagsAt(iproj, pos, 0, -1, -1);
        return true;
    }
    BeginWaitCursor();
    bool fOk = FMergeDocSymbols(pdoc, false);
    EndWaitCursor();
    if (fOk) {
        bool fCacheStale = !FIsImportProjName(iproj) && FLangHasParseCache(pdoc->ilang);
        // The merge has renewed the symbols but no parse cache is written here, so the cache is
        // marked stale where the language and project keep one. The search mark is cleared only if
        // the word index was really rebuilt.
        bool fSearchRenewed = HfdbOpenSearchIndex(iproj) && BuildFileWordIndex(iproj, pdoc, false);
        SetDocProjFlags(iproj, pdoc, 0, fSearchRenewed ? 0 : 1, fCacheStale ? 1 : 0);
    }
    return fOk;
}
