// benchproj.h: a project built over a real tree as the editor builds one, for the benchmarks
// that need a project full of symbols: the default document types, a data folder of the
// bench's own, every file added, opened as a document of the project and synchronised into it.
#pragma once
#include "benchclock.h"
#include "benchdoc.h"
#include "doc/doc.h"
#include "doc/docload.h"
#include "lang/parse.h"
#include "project/projdb.h"
#include "project/project.h"
#include "project/projset.h"
#include "shell/dta.h"
#include "symbols/ttm.h"
#include "toolbox/dlgalert.h"
#include "toolbox/filedb.h"
#include "toolbox/filepath.h"
#include <cstdio>
#include <map>
#include <string>
#include <vector>

// The editor's default document types: their filters decide each file's language, so what it is
// parsed as.
inline void InstallDefaultDocTypes()
{
    SetDefaultDocTypes();
}

// The start of a bench over "FOLDER DATADIR": the document layer, the languages, the symbol
// types and the document types; szRoot and szData the full paths (no trailing backslash), the
// data folder made new and holding the project list and the projects folder. False (said) when
// FOLDER is not a folder or DATADIR not a new one.
inline bool FStartProjBench(const char* szName, const char* szFolder, const char* szDataDir, char* szRoot,
                            char* szData)
{
    if (!FStartDocBench() || !FCreateBuiltinLangs()) {
        printf("start-up failed\n");
        return false;
    }
    InitTypeSets();
    InstallDefaultDocTypes();
    SuppressAlerts();   // a rebuild ends with an information alert; a bench has no one to answer it
    MakeFullPath(szFolder, szRoot);
    CutTrailingBackslash(szRoot);
    MakeFullPath(szDataDir, szData);
    CutTrailingBackslash(szData);
    if (!szRoot[0] || !FDirExists(szRoot) || !szData[0] || FDirExists(szData) || !FMakeDirPath(szData)) {
        printf("%s: %s must be a folder and %s a new one\n", szName, szFolder, szDataDir);
        return false;
    }
    char szList[256];
    MakePath(szData, "project_list.cordb", szList);
    FRegSetSz(HkeyAppPaths(), "ProjectsDir", szData);
    ClearFolderBlock();
    SetProjectListPath(szList);
    return true;
}

// A fresh project "bench" in szData with szRoot as its source root and every path added; -1
// when it cannot be created. *pcAdded: the files added.
inline int32_t IprojCreateBenchProject(const char* szRoot, const char* szData, const std::vector<std::string>& paths,
                                       size_t* pcAdded)
{
    *pcAdded = 0;
    int32_t iproj = IprojCreateProjectEx("bench", szRoot, szData, true, false, ProjDefaults().BrowseMemberNames != 0,
                                         ProjDefaults().BrowseFragments != 0);
    if (iproj >= 0)
        for (const std::string& p : paths)
            *pcAdded += RnAddPathToProj(iproj, p.c_str()) >= 0;
    return iproj;
}

// The parse of one language's files.
struct BenchLangParse {
    size_t cFiles = 0;
    uint64_t cb = 0;
    double sParse = 0;
    std::vector<std::string> paths;
};

// What synchronising the files into the project cost, step by step; the parse also by language.
struct BenchSyncStats {
    size_t cOpened = 0, cSynced = 0;
    size_t cSameFile = 0;   // paths that name a file already synchronised (another case of its name)
    double sOpen = 0, sParse = 0, sMerge = 0, sFree = 0;
    std::map<int32_t, BenchLangParse> byLang;
};

// Each file as a document of the project, synchronised into it as a save does, then freed.
// The synchronisation parses a stale document first; parsing it just before splits the time
// between the two without changing the work. A path naming a file already synchronised (a tree
// from a case-sensitive system holding "xt_MARK.h" beside "xt_mark.h": one file to Windows and
// to the project) is opened but not synchronised again: on Windows the tree holds one of them.
inline void SyncBenchFiles(int32_t iproj, const std::vector<std::string>& paths, BenchSyncStats* pst)
{
    std::vector<bool> rgfSynced;
    for (const std::string& p : paths) {
        double t0 = SecondsNow();
        Doc* pdoc = PdocOpenTransient(p.c_str(), iproj);   // opened for the one pass, as adding a file does
        double t1 = SecondsNow();
        pst->sOpen += t1 - t0;
        if (!pdoc)
            continue;
        ++pst->cOpened;
        if (pdoc->rnFile >= 0) {
            if ((size_t)pdoc->rnFile >= rgfSynced.size())
                rgfSynced.resize((size_t)pdoc->rnFile + 1);
            if (rgfSynced[pdoc->rnFile]) {
                ++pst->cSameFile;
                DocFree(pdoc, false);
                continue;
            }
            rgfSynced[pdoc->rnFile] = true;
        }
        FUpdateDocSymbols(pdoc, false);
        double t2 = SecondsNow();
        pst->cSynced += DocSyncInProject(iproj, pdoc) == 1;
        // What the figures need is taken before the document goes: freed, it is no longer read.
        const int32_t ilang = pdoc->ilang;
        const uint64_t cb = pdoc->stampLoaded.cb;
        double t3 = SecondsNow();
        DocFree(pdoc, false);
        pst->sFree += SecondsNow() - t3;
        pst->sParse += t2 - t1;
        BenchLangParse& lp = pst->byLang[ilang];
        ++lp.cFiles;
        lp.cb += cb;
        lp.sParse += t2 - t1;
        lp.paths.push_back(p);
        pst->sMerge += t3 - t2;
    }
}

// The project a lookup bench stands on, built as the editor builds one and made current: created,
// every file added and synchronised, flushed; a line says what it holds. -1 (said, the data
// folder removed) when it cannot be created. Its build is not what the bench measures.
inline int32_t IprojBuildCurrentBenchProject(const char* szName, const char* szRoot, const char* szData,
                                             const std::vector<std::string>& paths)
{
    double t0 = SecondsNow();
    size_t cAdded = 0;
    int32_t iproj = IprojCreateBenchProject(szRoot, szData, paths, &cAdded);
    if (iproj < 0) {
        printf("%s: the project could not be created\n", szName);
        FDeleteDirTree(szData);
        return -1;
    }
    BenchSyncStats sync;
    SyncBenchFiles(iproj, paths, &sync);
    bool fFlushed = FFlushProject(iproj);
    ProjRec* pproj = PprojOf(iproj);
    printf("project built in %.1f s (not measured): %zu files added, %zu synchronised, %d symbol records%s\n",
           SecondsNow() - t0, cAdded, sync.cSynced, pproj && pproj->hfdbSym ? (int)CRecOfHfdb(pproj->hfdbSym) : 0,
           fFlushed ? "" : ", the flush failed");
    iprojCurrent = iproj;
    return iproj;
}
