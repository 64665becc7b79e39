// undobench: undo on a 1,000,000-line document read from a file. Times one edit transaction
// (one line replaced: its undo record saves the whole line structure), the undo-file bytes it
// adds, an undo and a redo, beside a plain write of the same number of bytes in the same run.
// Prints figures; asserts nothing.
#include "doc/doc.h"
#include "doc/docedit.h"
#include "doc/docfetch.h"
#include "doc/docload.h"
#include "doc/doclines.h"
#include "doc/undo.h"
#include "shell/config.h"
#include "shell/hubinit.h"
#include "benchclock.h"
#include "benchdoc.h"
#include "toolbox/dlgalert.h"
#include "toolbox/erc.h"
#include "toolbox/file.h"
#include "toolbox/heap.h"
#include "toolbox/reg.h"
#include <windows.h>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Writes cb bytes to a new file and flushes them, in seconds.
double PlainWrite(const char* szPath, uint32_t cb)
{
    std::vector<char> buf(cb, 'u');
    double t0 = SecondsNow();
    FILE* pf = fopen(szPath, "wb");
    if (!pf)
        return -1;
    fwrite(buf.data(), 1, buf.size(), pf);
    fflush(pf);
    fclose(pf);
    double sec = SecondsNow() - t0;
    ::DeleteFileA(szPath);
    return sec;
}

}  // namespace

int main()
{
    if (!FStartDocBench()) {
        printf("cannot make the swap file\n");
        return 1;
    }
    char szDir[256], szPath[300], szPlain[300];
    GetTempDir(szDir);
    snprintf(szPath, sizeof szPath, "%s\\undobench-%lu.txt", szDir, ::GetCurrentProcessId());
    snprintf(szPlain, sizeof szPlain, "%s\\undobench-plain-%lu.bin", szDir, ::GetCurrentProcessId());
    const int cln = 1000000;
    Doc* pdoc = PdocWriteBenchLines(szPath, cln);
    if (!pdoc)
        return 1;
    const int cRounds = 5;
    for (int round = 0; round < cRounds; ++round) {
        // A fresh undo list with one record already made, so the row shows one state's bytes.
        DocDeleteAuxFile(pdoc);
        Sln sln;
        SlnFromSz("warm-up", &sln);
        FDocReplaceLine(pdoc, 10, &sln);
        uint32_t cbBefore = CbOfFn(pdoc->fnUndo);
        SlnFromSz("edited line", &sln);
        double t0 = SecondsNow();
        bool fOk = FDocReplaceLine(pdoc, 1000 + round * 150000, &sln);
        double secEdit = SecondsNow() - t0;
        uint32_t cbRecord = CbOfFn(pdoc->fnUndo) - cbBefore;
        t0 = SecondsNow();
        bool fUndo = FUndo(pdoc);
        double secUndo = SecondsNow() - t0;
        t0 = SecondsNow();
        bool fRedo = FRedo(pdoc);
        double secRedo = SecondsNow() - t0;
        double secPlain = PlainWrite(szPlain, cbRecord);
        printf("round %d: transaction %8.2f ms, %9u undo-file bytes; undo %8.2f ms; redo %8.2f ms; "
               "plain write of %u bytes %8.2f ms; runs %d%s\n",
               round, secEdit * 1000, cbRecord, secUndo * 1000, secRedo * 1000, cbRecord, secPlain * 1000,
               CrunOfDoc(pdoc), fOk && fUndo && fRedo ? "" : " (a step failed)");
    }
    DocFree(pdoc, false);
    ::DeleteFileA(szPath);
    DeleteSwapFile();
    return 0;
}
