// movebench: Go To Next Change across a 1,000,000-line document, from a change on its first line
// to the only other one on its last, beside a plain fetch of every line in the same run.
#include "benchclock.h"
#include "benchdoc.h"
#include "commands/cmdsel.h"
#include "doc/docedit.h"
#include "doc/docfetch.h"
#include "doc/doclines.h"
#include "doc/sln.h"
#include <cstdio>

int main()
{
    if (!FStartDocBench()) {
        printf("cannot make the swap file\n");
        return 1;
    }
    char szDir[256], szPath[300];
    GetTempDir(szDir);
    snprintf(szPath, sizeof szPath, "%s\\movebench-%lu.txt", szDir, ::GetCurrentProcessId());
    const int cln = 1000000;
    Doc* pdoc = PdocWriteBenchLines(szPath, cln);
    if (!pdoc)
        return 1;
    Sln sln;
    SlnFromSz("changed first", &sln);
    bool fOk = FDocReplaceLine(pdoc, 0, &sln);
    SlnFromSz("changed last", &sln);
    fOk = FDocReplaceLine(pdoc, pdoc->cln - 1, &sln) && fOk;
    for (int round = 0; round < 3; ++round) {
        double t0 = SecondsNow();
        int64_t cb = 0;
        for (int32_t ln = 0; ln < pdoc->cln; ++ln) {
            DocFetchLine(pdoc, ln, &sln);
            cb += sln.cch;
        }
        double secFetch = SecondsNow() - t0;
        t0 = SecondsNow();
        int32_t lnFound = LnNextChange(pdoc, 0, 1);
        double secNext = SecondsNow() - t0;
        printf("round %d: Go To Next Change %8.2f ms (line %d); plain fetch of %d lines %8.2f ms (%lld bytes)%s\n",
               round, secNext * 1000, lnFound, pdoc->cln, secFetch * 1000, (long long)cb,
               fOk && lnFound == pdoc->cln - 1 ? "" : " (a step failed)");
    }
    DocFree(pdoc, false);
    ::DeleteFileA(szPath);
    DeleteSwapFile();
    return 0;
}
