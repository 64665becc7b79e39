// projreindex: re-indexing a project after one file is saved. "projreindex FOLDER DATADIR FILE
// OLD NEW" builds a project over FOLDER through the synchronisation pass (not timed), opens FILE
// (relative to FOLDER) as a document of the project, renames the function OLD to NEW on the line
// that begins with "OLD(", and then times what the editor does when the user saves: the save
// (which only marks the file of the current project), the merge of the document's symbols into
// the records and both index pairs, and the project's flush. Prints each step, the total, and whether the records now name NEW and not OLD.
// Then renames back and forth nine times more and prints the medians of those later saves.
// Without arguments it prints its usage and ends at once. Prints figures; asserts nothing.
#include "benchproj.h"
#include "benchtree.h"
#include "doc/docfetch.h"
#include "doc/doclines.h"
#include "doc/docsave.h"
#include "doc/workspace.h"
#include "project/projsync.h"
#include "shell/config.h"
#include "toolbox/file.h"
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Records of the project's file whose name is sz.
int CRecordsNamed(int32_t iproj, int32_t rnFile, const char* sz)
{
    ProjRec* pproj = PprojOf(iproj);
    FileRec rec;
    if (!FReadFileRec(iproj, rnFile, &rec))
        return -1;
    int c = 0, cSeen = 0;
    SymRec sym;
    for (int32_t rn = rec.rnFirstSym; rn != rnChainEnd && cSeen < 1000000; rn = sym.rnNext, ++cSeen) {
        if (!FGetLiveRec(pproj->hfdbSym, rn, &sym))
            break;
        c += sym.cchName == strlen(sz) && memcmp(sym.rgchName, sz, sym.cchName) == 0;
    }
    return c;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 6) {
        printf("usage: projreindex FOLDER DATADIR FILE OLD NEW\n");
        return 2;
    }
    char szRoot[256], szData[256];
    if (!FStartProjBench("projreindex", argv[1], argv[2], szRoot, szData))
        return 1;
    const char* szOld = argv[4];
    const char* szNew = argv[5];
    char szRel[256], szFile[256];
    snprintf(szRel, sizeof szRel, "%s", argv[3]);
    NormalizePath(szRel);
    MakePath(szRoot, szRel, szFile);

    std::vector<std::string> paths = BenchTreeFiles(szRoot);
    double t0 = SecondsNow();
    ProjSyncOpts().RunInBackground = 1;
    size_t cAdded = 0;
    int32_t iproj = IprojCreateBenchProject(szRoot, szData, paths, &cAdded);
    if (iproj < 0 || !FSyncProject(iproj, true, false, true, false, true)) {
        printf("projreindex: the project could not be built\n");
        return 3;
    }
    printf("project built: %zu files in %.3f s (not timed below)\n", cAdded, SecondsNow() - t0);

    Doc* pdoc = PdocOpen(szFile, iproj, false);
    if (!pdoc || pdoc->rnFile < 0) {
        printf("projreindex: %s is not a file of the project\n", szFile);
        return 3;
    }
    std::string prefix = std::string(szOld) + "(";
    int32_t lnFound = -1;
    char szLine[256];
    for (int32_t ln = 0; ln < pdoc->cln && lnFound < 0; ++ln) {
        DocFetchLineSz(pdoc, ln, szLine);
        if (strncmp(szLine, prefix.c_str(), prefix.size()) == 0)
            lnFound = ln;
    }
    if (lnFound < 0) {
        printf("projreindex: no line of %s begins with %s\n", szFile, prefix.c_str());
        return 3;
    }
    std::string renamed = std::string(szNew) + (szLine + strlen(szOld));
    int32_t rnFile = pdoc->rnFile;
    int cOldBefore = CRecordsNamed(iproj, rnFile, szOld);
    if (!FDocDeleteLines(pdoc, lnFound, 1) || !FDocInsertLineSz(pdoc, lnFound, renamed.c_str())) {
        printf("projreindex: the edit failed\n");
        return 3;
    }

    // The save of the current project's document only marks it; the merge is timed apart.
    iprojCurrent = iproj;
    DiskCacheStats stats;
    ResetDiskCacheStats();
    double tSave0 = SecondsNow();
    bool fSaved = FDocSave(pdoc, szFile, pdoc->lineEndKind, true) != 0;
    double tMerge0 = SecondsNow();
    bool fMerged = fSaved && DocSyncInProject(iproj, pdoc) == 1;
    double tFlush0 = SecondsNow();
    bool fFlushed = fMerged && FFlushProject(iproj);
    double tEnd = SecondsNow();
    GetDiskCacheStats(&stats);
    uint32_t cForced = stats.cSysFlushes;

    int cOld = CRecordsNamed(iproj, rnFile, szOld), cNew = CRecordsNamed(iproj, rnFile, szNew);
    printf("%s line %d: %s -> %s (records named %s before: %d)\n", argv[3], (int)lnFound + 1, szOld, szNew, szOld,
           cOldBefore);
    printf("  save           %9.3f s%s\n", tMerge0 - tSave0, fSaved ? "" : " (failed)");
    printf("  merge          %9.3f s%s\n", tFlush0 - tMerge0, fMerged ? "" : " (failed)");
    printf("  flush          %9.3f s%s\n", tEnd - tFlush0, fFlushed ? "" : " (failed)");
    printf("re-index after save %9.3f s  (records named %s: %d, %s: %d)\n", tEnd - tSave0, szNew, cNew, szOld, cOld);
    printf("  files forced to the disk %u\n", cForced);

    // The same again, renaming back and forth: the saves a user makes after the first (the first
    // makes the backup and the scratch files), each figure the median of the repeats.
    constexpr int cRepeats = 9;
    std::vector<double> rgSave, rgMerge, rgFlush, rgTotal, rgForced;
    bool fRepeatsOk = fFlushed;
    for (int i = 0; i < cRepeats && fRepeatsOk; ++i) {
        const char* szFrom = i % 2 ? szOld : szNew;
        const char* szTo = i % 2 ? szNew : szOld;
        DocFetchLineSz(pdoc, lnFound, szLine);
        std::string line = std::string(szTo) + (szLine + strlen(szFrom));
        fRepeatsOk = FDocDeleteLines(pdoc, lnFound, 1) && FDocInsertLineSz(pdoc, lnFound, line.c_str());
        ResetDiskCacheStats();
        double tA = SecondsNow();
        fRepeatsOk = fRepeatsOk && FDocSave(pdoc, szFile, pdoc->lineEndKind, true) != 0;
        double tB = SecondsNow();
        fRepeatsOk = fRepeatsOk && DocSyncInProject(iproj, pdoc) == 1;
        double tC = SecondsNow();
        fRepeatsOk = fRepeatsOk && FFlushProject(iproj);
        double tD = SecondsNow();
        rgSave.push_back(tB - tA);
        rgMerge.push_back(tC - tB);
        rgFlush.push_back(tD - tC);
        rgTotal.push_back(tD - tA);
        GetDiskCacheStats(&stats);
        rgForced.push_back(stats.cSysFlushes);
    }
    // After an odd count of repeats the line holds the old name again.
    int cOldAfter = CRecordsNamed(iproj, rnFile, szOld), cNewAfter = CRecordsNamed(iproj, rnFile, szNew);
    fRepeatsOk = fRepeatsOk && cOldAfter > 0 && cNewAfter == 0;
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    printf("later saves (median of %d)%s\n", cRepeats, fRepeatsOk ? "" : " (failed)");
    printf("  save again     %9.3f s\n", median(rgSave));
    printf("  merge again    %9.3f s\n", median(rgMerge));
    printf("  flush again    %9.3f s\n", median(rgFlush));
    printf("re-index after a later save %9.3f s  (slowest %.3f s; records named %s: %d, %s: %d)\n", median(rgTotal),
           rgTotal.empty() ? 0.0 : *std::max_element(rgTotal.begin(), rgTotal.end()), szOld, cOldAfter, szNew, cNewAfter);
    printf("  files forced to the disk again %.0f\n", median(rgForced));
    DocFree(pdoc, false);
    iprojCurrent = -1;
    ProjClose(iproj, false);
    // The saves wrote this run's recovery file and scratch files: left in the temporary folder,
    // the next start of the editor in the same prefix would offer to recover them.
    CloseRecoveryFile();
    FDeleteDirTree(szData);
    return fFlushed && cNew > 0 && cOld == 0 && fRepeatsOk ? 0 : 3;
}
