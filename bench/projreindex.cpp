// projreindex: re-indexing a project after one file is saved. "projreindex FOLDER DATADIR FILE
// OLD NEW" builds a project over FOLDER through the synchronisation pass (not timed), opens FILE
// (relative to FOLDER) as a document of the project, renames the function OLD to NEW on the line
// that begins with "OLD(", and then times what the editor does when the user saves: the save
// (which only marks the file of the current project), the merge of the document's symbols into
// the records and both index pairs, and the project's flush. Prints each step, the total, and whether the records now name NEW and not OLD.
// Without arguments it prints its usage and ends at once. Prints figures; asserts nothing.
#include "benchproj.h"
#include "benchtree.h"
#include "doc/docfetch.h"
#include "doc/doclines.h"
#include "doc/docsave.h"
#include "project/projsync.h"
#include "shell/config.h"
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
    double tSave0 = SecondsNow();
    bool fSaved = FDocSave(pdoc, szFile, pdoc->lineEndKind, true) != 0;
    double tMerge0 = SecondsNow();
    bool fMerged = fSaved && DocSyncInProject(iproj, pdoc) == 1;
    double tFlush0 = SecondsNow();
    bool fFlushed = fMerged && FFlushProject(iproj);
    double tEnd = SecondsNow();

    int cOld = CRecordsNamed(iproj, rnFile, szOld), cNew = CRecordsNamed(iproj, rnFile, szNew);
    printf("%s line %d: %s -> %s (records named %s before: %d)\n", argv[3], (int)lnFound + 1, szOld, szNew, szOld,
           cOldBefore);
    printf("  save           %9.3f s%s\n", tMerge0 - tSave0, fSaved ? "" : " (failed)");
    printf("  merge          %9.3f s%s\n", tFlush0 - tMerge0, fMerged ? "" : " (failed)");
    printf("  flush          %9.3f s%s\n", tEnd - tFlush0, fFlushed ? "" : " (failed)");
    printf("re-index after save %9.3f s  (records named %s: %d, %s: %d)\n", tEnd - tSave0, szNew, cNew, szOld, cOld);
    DocFree(pdoc, false);
    iprojCurrent = -1;
    ProjClose(iproj, false);
    FDeleteDirTree(szData);
    return fFlushed && cNew > 0 && cOld == 0 ? 0 : 3;
}
