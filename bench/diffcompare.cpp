// diffcompare: the editor's whole comparison of two files (working copies written, cordiff run
// off the user-interface thread, its output read into filler lines and spans, the line maps and
// the rows built) beside cordiff alone on the same two files, best of three runs each, and the
// ratio of the two. Prints figures; asserts nothing.
// Usage: bench_diffcompare CORDIFF.EXE NAME FILE-A FILE-B [NAME FILE-A FILE-B ...]
#include "benchclock.h"
#include "benchdoc.h"
#include "doc/doc.h"
#include "extras/diffstate.h"
#include "extras/diffwin.h"
#include "extras/extconf.h"
#include "toolbox/runproc.h"
#include "toolbox/winuni.h"
#include <algorithm>
#include <cstdio>
#include <string>

namespace {

double CordiffAlone(const std::string& exe, const char* szA, const char* szB, const char* szOut)
{
    char szCmd[1024];
    snprintf(szCmd, sizeof szCmd, "\"%s\" -C -b -n \"%s\" \"%s\"", exe.c_str(), szA, szB);
    double best = 1e9;
    for (int i = 0; i < 3; ++i) {
        double t0 = SecondsNow();
        DWORD dwExit = 0;
        FRunProcess(szCmd, false, true, szOut, &dwExit);
        best = std::min(best, SecondsNow() - t0);
    }
    return best;
}

// The whole comparison; *pcSpans and *pcRows get what it found, rgsecStep the best run's steps:
// making and writing the copies with the start, the tool's run, reading the result.
double WholeCompare(DiffWin* pdw, Doc* pdocA, Doc* pdocB, int* pcSpans, int* pcRows, double* rgsecStep)
{
    double best = 1e9;
    for (int i = 0; i < 3; ++i) {
        pdw->Reset(true);
        double t0 = SecondsNow();
        if (!pdw->FCompareDocs(pdocA, pdocB, false))
            return -1;
        double t1 = SecondsNow();
        while (!pdw->FWaitDiff())   // past the 10 s wait the idle pass would finish
            ;
        double t2 = SecondsNow();
        pdw->FinishDiff();
        double t3 = SecondsNow();
        if (t3 - t0 < best) {
            best = t3 - t0;
            rgsecStep[0] = t1 - t0;
            rgsecStep[1] = t2 - t1;
            rgsecStep[2] = t3 - t2;
        }
        DiffState* pds = pdw->pdocCopyLeft ? pdw->pdocCopyLeft->compareState : nullptr;
        *pcSpans = pds ? pds->CSpans() : -1;
        *pcRows = pdw->CRows();
    }
    return best;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 5 || (argc - 2) % 3 != 0) {
        printf("usage: bench_diffcompare CORDIFF.EXE NAME FILE-A FILE-B ...\n");
        return 1;
    }
    if (!FStartDocBench()) {
        printf("cannot start the document layer\n");
        return 1;
    }
    std::string exe = argv[1];
    snprintf(FileCompareOpts().DiffCmdLine, sizeof FileCompareOpts().DiffCmdLine, "\"%s\" -C -b -n", exe.c_str());
    DiffWin* pdw = DiffWin::New(nullptr, nullptr);
    if (!pdw) {
        printf("no comparison\n");
        return 1;
    }
    char szOut[256];
    Fn fn = FnCreateTempFile(szOut);
    CloseFn(fn);
    printf("%-10s %8s %8s | %12s %14s %6s | %6s %6s | %8s %8s %8s\n", "pair", "lines A", "lines B", "cordiff (s)",
           "compare (s)", "ratio", "spans", "rows", "copies", "run", "read");
    for (int i = 2; i + 2 < argc; i += 3) {
        Doc* pdocA = PdocOpen(argv[i + 1], -1, true);
        Doc* pdocB = PdocOpen(argv[i + 2], -1, true);
        if (!pdocA || !pdocB) {
            printf("%-10s cannot open the files\n", argv[i]);
            continue;
        }
        double secAlone = CordiffAlone(exe, argv[i + 1], argv[i + 2], szOut);
        int cSpans = 0, cRows = 0;
        double rgsec[3] = {};
        double secWhole = WholeCompare(pdw, pdocA, pdocB, &cSpans, &cRows, rgsec);
        printf("%-10s %8d %8d | %12.3f %14.3f %6.2f | %6d %6d | %8.3f %8.3f %8.3f\n", argv[i], pdocA->cln, pdocB->cln,
               secAlone, secWhole, secWhole / secAlone, cSpans, cRows, rgsec[0], rgsec[1], rgsec[2]);
        pdw->Reset(true);
        DocFree(pdocA, false);
        DocFree(pdocB, false);
    }
    delete pdw;
    DeleteFileUtf8(szOut);
    DeleteSwapFile();
    return 0;
}
