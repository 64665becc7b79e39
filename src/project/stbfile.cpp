// stbfile.cpp: file-name tables of the current directory and of projects, and the per-process
// cache of one project's table.
#include "project/stbfile.h"
#include "project/project.h"
#include "shell/dta.h"
#include "toolbox/file.h"
#include "toolbox/filepath.h"
#include "toolbox/stb.h"
#include "toolbox/stlmult.h"
#include "toolbox/strings.h"
#include "toolbox/util.h"
#include <cstring>
#include <set>
#include <string>

namespace {

constexpr int cNamesRoom = 30;

// One slot holds the index table of a single project. A null hstb means empty, and fStale asks the
// next HstbFileList to build the table again. The slot keeps ownership of its table because
// callers are handed copies.
struct FileListCache {
    HeapBlock* hstb = nullptr;
    int32_t    iproj = -1;
    bool       fStale = false;
};
FileListCache cacheProj;

// An empty szDir marks a table that must not be reused, since it then matches no real current
// directory. The table goes out uncopied, so callers must not free it.
struct FolderCache {
    HeapBlock* hstb = nullptr;
    char       szDir[256] = "";
    FileStamp  stamp = {};
};
FolderCache cacheFolders;

// The filter signature has no room for a context, so the scan's target lives in process state.
// fStopped stays set until the next SetProjScanTarget.
struct ProjScan {
    int32_t iproj;
    bool    fInterruptible;
    bool    fStopped;
};

// Table strings carry their length in the first byte, so ".." is the bytes 2, '.', '.'.
bool FDotDotSt(const unsigned char* st) { return st[0] == 2 && st[1] == '.' && st[2] == '.'; }

int CompareDotDotFirstSt(const unsigned char* st1, const unsigned char* st2)
{
    // With ".." only in st2 this gives 1 - 0 = 1, so st1 sorts after it. With ".." in both or
    // neither it gives 0 and the names decide.
    int c = (int)FDotDotSt(st2) - (int)FDotDotSt(st1);
    return c ? c : CompareNameSt(st1, st2);
}

// The files a pattern finds in the current directory: hidden ones and names starting with "."
// left out, then the filter; fKnownTypes passes only files of a known document type.
// A pattern with a folder part names its files with that part, so that each still leads to the
// file found when made a full path.
bool FAddFoundFiles(HeapBlock* hstb, const char* szPattern, bool fKnownTypes, PfnFileNameFilter pfnFilter)
{
    char szDir[256] = "";
    if (strchr(szPattern, '\\') || strchr(szPattern, ':'))
        SplitPath(szPattern, szDir, nullptr);
    FindData fd;
    char szName[256];
    bool fOk = true;
    // The first call starts the search and the later ones continue it. A failed append ends the
    // loop through fOk, so CloseSharedFind runs on every way out. The partly filled table stays
    // with the caller, who frees it.
    for (bool fFirst = true; fOk && FFindFile(fFirst, -1, szPattern, &fd, szName); fFirst = false) {
        if ((fd.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) || szName[0] == '.')
            continue;
        if (fKnownTypes && DocTypeOfFile(szName) == 0)
            continue;
        char szPath[256];
        if (*szDir) {
            // The filter and the table both get the joined name, for example "src\a.c" for a file
            // found by "src\*.c". A join that comes back empty is skipped.
            MakePath(szDir, szName, szPath);
            if (!*szPath)
                continue;
        } else {
            CopyCut(szPath, szName);
        }
        if (pfnFilter && !pfnFilter(szPath, &fd))
            continue;
        fOk = FAppendSzToStb(hstb, szPath, valStbFile) != 0;
    }
    CloseSharedFind();
    return fOk;
}

HeapBlock* HstbMakeCurDirFolders(const char* szCur)
{
    HeapBlock* hstb = HstbNewForCount(cNamesRoom);
    if (!hstb)
        return nullptr;
    bool fOk = true;
    FindData fd;
    char szName[256];
    for (bool fFirst = true; fOk && FFindFile(fFirst, FILE_ATTRIBUTE_DIRECTORY, "*.*", &fd, szName); fFirst = false)
        if (!FDotOrDotDot(szName) && !(fd.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN))
            fOk = FAppendSzToStb(hstb, szName, valStbFolder) != 0;
    CloseSharedFind();
    if (fOk) {
        // Sorting has to come before the insertion of "..", which must stay at index 0 whatever
        // the folder names are.
        SortStbWith(hstb, CompareNameSt);
        if (!FIsPathRoot(szCur))
            fOk = FInsertSzInStb(hstb, 0, "..", valStbFolder) != 0;
    }
    if (!fOk) {
        FreeH(hstb);
        return nullptr;
    }
    return hstb;
}

// A stored path is relative when it names neither a drive nor a root.
bool FStoredRelative(const char* sz) { return sz[0] && sz[0] != '\\' && !ChDriveOfPath(sz); }

ProjScan scanCur = {-1, false, false};

}  // namespace

// Call this before each scan: it also clears the stop left by an earlier one, which would
// otherwise reject every name.
void SetProjScanTarget(int32_t iproj, bool fInterruptible) { scanCur = {iproj, fInterruptible, false}; }

bool FProjScanStopped() { return scanCur.fStopped; }

bool FProjScanFilter(const char* szName, const WIN32_FIND_DATAA* pfd)
{
    (void)pfd;
    // A stop is sticky. The search itself goes on to its end, but each remaining name is turned
    // away here at little cost.
    if (scanCur.fStopped)
        return false;
    if (scanCur.fInterruptible && FCheckInterrupt()) {
        scanCur.fStopped = true;
        return false;
    }
    if (PchFindSzNoCase(".corproj_settings.xml", szName) || PchFindSzNoCase(".bookmarks.xml", szName) ||
        PchFindSzNoCase(".snippets.xml", szName))
        return false;
    int idoctype = DocTypeOfFile(szName);
    if (!FDocTypeAddsToProject(idoctype))
        return false;
    // The project's file index is searched by full path. A name that cannot be made into one is
    // rejected, and so is a file that FFindFilePos already finds in the project.
    char szFull[256];
    MakeFullPath(szName, szFull);
    int32_t pos;
    return *szFull && !FFindFilePos(scanCur.iproj, szFull, &pos);
}

const HeapBlock* HstbCurDirFolders()
{
    char szCur[256];
    GetCurDir(szCur);
    // A new or removed folder changes the directory's write time; a root has no stamp and is
    // read again every time.
    FileStamp stamp = {};
    bool fStamp = FGetFileStamp(szCur, &stamp) && stamp.ftLastWrite != 0;
    if (cacheFolders.hstb && fStamp && FEqualSzNoCase(szCur, cacheFolders.szDir) &&
        cacheFolders.stamp.ftLastWrite == stamp.ftLastWrite)
        return cacheFolders.hstb;
    // This frees the table that earlier calls returned, so a caller must not keep that pointer
    // across another call.
    FreeH(cacheFolders.hstb);
    cacheFolders.hstb = HstbMakeCurDirFolders(szCur);
    // When the stamp could not be read or the build failed, the empty name makes the next call
    // build the table again.
    CopyCut(cacheFolders.szDir, cacheFolders.hstb && fStamp ? szCur : "");
    cacheFolders.stamp = stamp;
    return cacheFolders.hstb;
}

HeapBlock* HstbProjFileIndex(int32_t iproj)
{
    ProjRec* pproj = PprojIfOpen(iproj);
    if (!pproj)
        return nullptr;
    HeapBlock* hstb = HstbNew((uint32_t)pproj->cFiles + 4, (uint32_t)pproj->cFiles + 1);
    if (!hstb)
        return nullptr;
    static const unsigned char stEmpty[1] = {0};
    // Entry i has an empty name and the value i. The entry count therefore equals cFiles, which
    // HstbFileList relies on to notice a changed project.
    for (int32_t pos = 0; pos < pproj->cFiles; ++pos)
        if (!FAppendToStb(hstb, stEmpty, pos)) {
            FreeH(hstb);
            return nullptr;
        }
    return hstb;
}

HeapBlock* HstbSubfoldersOfProj(int32_t iproj)
{
    ProjRec* pproj = PprojIfOpen(iproj);
    if (!pproj)
        return nullptr;
    HeapBlock* hstb = HstbNewForCount(16);
    if (!hstb)
        return nullptr;
    // Keys are folded paths, so "Src" and "src" give one entry, spelled as it was first met.
    std::set<std::string> seen;
    bool fRoot = false, fOk = true;
    for (int32_t pos = 0; fOk && pos < pproj->cFiles; ++pos) {
        FileRec rec;
        if (!FReadFileRec(iproj, RnFileOfProjPos(iproj, pos), &rec) || !FStoredRelative(rec.szPath))
            continue;
        char szDir[256], szFull[256];
        SplitPath(rec.szPath, szDir, nullptr);
        // No folder part means that the file lies directly in the source root. This is only noted
        // here, because the root goes in front after the sort.
        if (!szDir[0]) {
            fRoot = true;
            continue;
        }
        MakePath(pproj->settings.SourceDir, szDir, szFull);
        if (szFull[0] && seen.insert(PathKeyNoCase(szFull)).second)
            fOk = FAppendSzToStb(hstb, szFull, valStbFolder) != 0;
    }
    SortStbWith(hstb, CompareNameSt);
    if (fOk && fRoot)
        fOk = FInsertSzInStb(hstb, 0, pproj->settings.SourceDir, valStbFolder) != 0;
    if (!fOk)
        FreePh(&hstb);
    return hstb;
}

HeapBlock* HstbFileListUncached(const char* szSpec, int32_t iproj, PfnFileNameFilter pfnFilter, bool fAddFolders)
{
    bool fSpec = szSpec && *szSpec;
    // With a project neither the filter nor fAddFolders has any effect; only the spec chooses the
    // table.
    if (iproj >= 0)
        return fSpec ? HstbProjFilesMatching(iproj, szSpec) : HstbProjFileIndex(iproj);
    HeapBlock* hstb = HstbNewForCount(cNamesRoom);
    if (!hstb)
        return nullptr;
    bool fOk = true;
    bool fAny = false;
    const char* pch = fSpec ? szSpec : "";
    char szWord[256];
    while (fOk && FScanListWord(&pch, szWord, sizeof szWord)) {
        NormalizePath(szWord);
        // A word that normalizes to nothing does not count. A spec made only of such words falls
        // back to "*.*" with known document types, as an empty spec does.
        if (!*szWord)
            continue;
        fAny = true;
        fOk = FAddFoundFiles(hstb, szWord, false, pfnFilter);
    }
    if (fOk && !fAny)
        fOk = FAddFoundFiles(hstb, "*.*", true, pfnFilter);
    if (fOk && fAddFolders) {
        const HeapBlock* hstbFolders = HstbCurDirFolders();
        fOk = hstbFolders && FAppendStbToStb(hstb, hstbFolders);
    }
    if (!fOk) {
        FreeH(hstb);
        return nullptr;
    }
    // Only neighbouring duplicates are removed, so the sort must come first. With the spec "*.c
    // a*" the file a.c is found twice and ends up as one entry.
    SortStbWith(hstb, CompareDotDotFirstSt);
    RemoveAdjacentDupsStb(hstb);
    return hstb;
}

HeapBlock* HstbFileList(const char* szSpec, int32_t iproj, PfnFileNameFilter pfnFilter)
{
    // Only the plain table of a whole project is worth a cache slot; a spec, a filter or no
    // project goes round the cache and leaves it as it is.
    if (iproj < 0 || (szSpec && *szSpec) || pfnFilter)
        return HstbFileListUncached(szSpec, iproj, pfnFilter, true);
    ProjRec* pproj = PprojIfOpen(iproj);
    if (!pproj)
        return nullptr;
    // A change that bypassed the notice still shows in the count.
    if (!cacheProj.hstb || cacheProj.fStale || cacheProj.iproj != iproj || CStb(cacheProj.hstb) != pproj->cFiles) {
        // The new table is built before the old one is freed, so when memory runs out the slot
        // keeps what it had and the call gives null.
        HeapBlock* hstbNew = HstbProjFileIndex(iproj);
        if (!hstbNew)
            return nullptr;
        FreeH(cacheProj.hstb);
        cacheProj.hstb = hstbNew;
        cacheProj.iproj = iproj;
        cacheProj.fStale = false;
    }
    // The caller owns this copy and releases it with FreeFileList, so it survives a later rebuild
    // of the cache.
    return HDup(cacheProj.hstb);
}

void FreeFileList(HeapBlock* hstb) { FreeH(hstb); }

void InvalidateFileListCache(int32_t iproj)
{
    // Marking is enough: the table is freed only when its replacement is ready or the cache is
    // dropped.
    if (cacheProj.hstb && cacheProj.iproj == iproj)
        cacheProj.fStale = true;
}

void DropFileListCache()
{
    FreeH(cacheProj.hstb);
    cacheProj = FileListCache();
}

bool FFileListFolder(const HeapBlock* hstb, int i, char* szOut)
{
    if (ValOfStb(hstb, i) != valStbFolder || i < 0 || i >= CStb(hstb))
        return false;
    SzOfStb(hstb, i, szOut);
    return true;
}

// A position means something only within the project the table was built for, so iproj must be
// that project. A false result can still leave text in szOut, namely a folder's name.
bool FGetFileListPathOf(int32_t iproj, const HeapBlock* hstb, int i, char* szOut)
{
    *szOut = 0;
    if (i < 0 || i >= CStb(hstb))
        return false;
    int32_t val = ValOfStb(hstb, i);
    if (val == valStbFolder) {
        SzOfStb(hstb, i, szOut);
        return false;
    }
    if (val < 0) {
        char szName[256];
        SzOfStb(hstb, i, szName);
        MakeFullPath(szName, szOut);
        return *szOut != 0;
    }
    // The position is looked up at the time of the call. If it no longer leads to a file record,
    // the result is false.
    int32_t rn = RnFileOfProjPos(iproj, val);
    return rn >= 0 && GetProjFilePathOfRec(iproj, rn, szOut);
}

bool FGetFileListPath(const HeapBlock* hstb, int i, char* szOut)
{
    // Positions are resolved against the current project, so a table of another project needs
    // FGetFileListPathOf instead.
    return FGetFileListPathOf(iprojCurrent, hstb, i, szOut);
}

bool FGetFileListRelPath(int32_t iproj, const HeapBlock* hstb, int i, char* szOut)
{
    *szOut = 0;
    if (i < 0 || i >= CStb(hstb))
        return false;
    int32_t val = ValOfStb(hstb, i);
    if (val < 0) {
        SzOfStb(hstb, i, szOut);
        return val != valStbFolder;
    }
    char szPath[256];
    int32_t rn = RnFileOfProjPos(iproj, val);
    if (rn < 0 || !GetProjFilePathOfRec(iproj, rn, szPath))
        return false;
    // The stored record is first turned into a full path and then made relative, so files stored
    // either way come out in the same form.
    GetProjRelativePathRaw(iproj, szPath, szOut);
    return true;
}

bool FGetFileListDisplayName(const HeapBlock* hstb, int i, char* szOut)
{
    *szOut = 0;
    if (i < 0 || i >= CStb(hstb))
        return false;
    int32_t val = ValOfStb(hstb, i);
    if (val < 0) {
        SzOfStb(hstb, i, szOut);
        PrettyCasePath(szOut);
        return val != valStbFolder;
    }
    int32_t rn = RnFileOfProjPos(iprojCurrent, val);
    if (rn < 0)
        return false;
    GetFileRecRelativePath(iprojCurrent, rn, szOut);
    return *szOut != 0;
}

std::string PathKeyNoCase(const char* sz)
{
    char szIdent[cbFileIdentity];
    FoldFileIdentity(sz, szIdent);
    return szIdent;
}
