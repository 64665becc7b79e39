// projbench: a project's file index over a real tree. "projbench FOLDER" adds every file under
// FOLDER (paths of at most 255 bytes) to a fresh project whose source root is FOLDER, then asks
// RnProjFile for each file; beside them, the same paths sorted in memory by the same key (the
// display form relative to the root, in the file-name order) and each one searched there, and
// the directory-entry read that every add makes.
// Prints figures; asserts nothing.
#include "benchclock.h"
#include "benchdoc.h"
#include "benchtree.h"
#include "project/project.h"
#include "toolbox/strings.h"
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// The index's key of a path: relative to the root, "name (dir)" when it has a folder.
std::string KeyOf(const std::string& root, const std::string& path)
{
    std::string rel = path.substr(root.size() + 1);
    size_t bs = rel.rfind('\\');
    return bs == std::string::npos ? rel : rel.substr(bs + 1) + " (" + rel.substr(0, bs) + ")";
}

void Row(const char* szWhat, double s, size_t c)
{
    printf("%-44s %8.3f s  %10.0f files/s\n", szWhat, s, s > 0 ? double(c) / s : 0.0);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        printf("usage: projbench FOLDER\n");
        return 1;
    }
    if (!FStartDocBench())
        return 1;
    char szRoot[256];
    MakeFullPath(argv[1], szRoot);
    CutTrailingBackslash(szRoot);
    std::vector<std::string> paths = BenchTreeFiles(szRoot);
    if (paths.empty())
        return 0;

    char szTemp[256], szData[256];
    GetTempDir(szTemp);
    snprintf(szData, sizeof szData, "%s\\projbench-%lu", szTemp, GetTickCount());
    FMakeDir(szData);
    int32_t iproj = IprojAllocSlot(-1);
    ProjRec* pproj = PprojOf(iproj);
    snprintf(pproj->szDataDir, 256, "%s", szData);
    snprintf(pproj->szBasePath, 256, "%s\\bench", szData);
    snprintf(pproj->settings.SourceDir, 256, "%s", szRoot);
    std::string base = pproj->szBasePath;
    pproj->hfdbProj = HfdbOpen((base + ".corproj").c_str(), magicProjectFile, true, cbFileRec, false);
    pproj->hfdbSym = HfdbOpen((base + ".corp_sym").c_str(), magicSymbolRecs, true, 180, false);
    pproj->cUse = 1;
    pproj->flags &= ~fprojNotOpen;

    double t0 = SecondsNow();
    size_t cAdded = 0;
    for (const std::string& p : paths)
        cAdded += RnAddPathToProj(iproj, p.c_str()) >= 0;
    double t1 = SecondsNow();
    size_t cFound = 0;
    for (const std::string& p : paths)
        cFound += RnProjFile(iproj, p.c_str()) >= 0;
    double t2 = SecondsNow();

    // The same work in memory: keys built and sorted, then every path searched.
    double t3 = SecondsNow();
    std::vector<std::string> keys;
    keys.reserve(paths.size());
    for (const std::string& p : paths)
        keys.push_back(KeyOf(szRoot, p));
    std::sort(keys.begin(), keys.end(),
              [](const std::string& a, const std::string& b) { return CompareNameSz(a.c_str(), b.c_str()) < 0; });
    double t4 = SecondsNow();
    size_t cInMemory = 0;
    for (const std::string& p : paths) {
        std::string key = KeyOf(szRoot, p);
        auto it = std::lower_bound(keys.begin(), keys.end(), key, [](const std::string& a, const std::string& b) {
            return CompareNameSz(a.c_str(), b.c_str()) < 0;
        });
        cInMemory += it != keys.end() && CompareNameSz(it->c_str(), key.c_str()) == 0;
    }
    double t5 = SecondsNow();
    // What the add reads of the disk: each file's directory entry.
    size_t cEntries = 0;
    for (const std::string& p : paths) {
        WIN32_FIND_DATAA fd;
        cEntries += FFileFound(p.c_str(), &fd);
    }
    double t6 = SecondsNow();

    printf("added %zu, found %zu, in memory found %zu, distinct keys %d\n", cAdded, cFound, cInMemory,
           CFilesOfProj(iproj));
    Row("add to project (RnAddPathToProj)", t1 - t0, paths.size());
    Row("in memory: build keys and sort", t4 - t3, paths.size());
    Row("directory entry of each file (FFileFound)", t6 - t5, cEntries);
    Row("RnProjFile for each file", t2 - t1, paths.size());
    Row("in memory: binary search for each", t5 - t4, paths.size());

    ProjClose(iproj, false);
    FDeleteDirTree(szData);
    return 0;
}
