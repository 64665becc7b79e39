// editcmdbench: editing commands over a whole document of 1,000,000 lines (read from a generated
// file, every line ending in blanks, undo on), beside a plain fetch of every line of the same
// document in the same run: Trim Whitespace, then Comment Lines and Un-Comment Lines over a
// selection of the whole document. Seconds for each. Prints figures; asserts nothing.
#include "benchclock.h"
#include "benchdoc.h"
#include "commands/cmdhandlers.h"
#include "display/swedit.h"
#include "doc/docfetch.h"
#include "doc/typing.h"
#include <cstdio>
#include <cstdlib>

namespace {

void Report(const char* szWhat, int cln, double s, bool fOk)
{
    printf("%-36s %9d lines  %9.3f s%s\n", szWhat, cln, s, fOk ? "" : "  (failed)");
}

int Run(int cln)
{
    char szDir[256], szPath[300];
    GetTempDir(szDir);
    snprintf(szPath, sizeof szPath, "%s\\editcmdbench-%d-%lu.txt", szDir, cln, ::GetCurrentProcessId());
    FILE* pf = fopen(szPath, "wb");
    if (!pf)
        return 1;
    for (int i = 0; i < cln; ++i)
        fprintf(pf, "%08d the quick brown fox jumps over the lazy dog %d  \t \r\n", i, i * 7);
    fclose(pf);
    Doc* pdoc = PdocOpen(szPath, -1, false);
    if (!pdoc) {
        printf("cannot open %s\n", szPath);
        return 1;
    }
    pdoc->ilang = 1;   // C: the "//" prefix
    Sw sw{};
    sw.pdoc = pdoc;
    sw.sel.doc = pdoc;
    sw.dxChar = 8;
    SwAddWindow(&sw);
    SetCurSw(&sw);

    double t0 = SecondsNow();
    Sln sln;
    int64_t cch = 0;
    for (int32_t ln = 0; ln < pdoc->cln; ++ln) {
        DocFetchLine(pdoc, ln, &sln);
        cch += sln.cch;
    }
    double t1 = SecondsNow();
    Report("plain fetch of every line", cln, t1 - t0, cch > 0);

    SwSetSel(&sw, 0, 0, 0, 0);
    t0 = SecondsNow();
    bool fOk = EditCmd(661) == 0;
    t1 = SecondsNow();
    int cchLast = CchLineOfDoc(pdoc, pdoc->cln - 1);
    Report("Trim Whitespace", cln, t1 - t0, fOk && cchLast > 0 && ChOfDoc(pdoc, pdoc->cln - 1, cchLast - 1) != ' ' &&
                                                ChOfDoc(pdoc, pdoc->cln - 1, cchLast - 1) != '\t');

    SwSetSel(&sw, 0, 0, pdoc->cln - 1, ichCarEol);
    t0 = SecondsNow();
    fOk = EditCmd(841) == 0;
    t1 = SecondsNow();
    Report("Comment Lines (whole document)", cln, t1 - t0, fOk && ChOfDoc(pdoc, pdoc->cln - 1, 0) == '/');

    SwSetSel(&sw, 0, 0, pdoc->cln - 1, ichCarEol);
    t0 = SecondsNow();
    fOk = EditCmd(842) == 0;
    t1 = SecondsNow();
    Report("Un-Comment Lines (whole document)", cln, t1 - t0, fOk && ChOfDoc(pdoc, pdoc->cln - 1, 0) == '0');

    SetCurSw(nullptr);
    SwRemoveWindow(&sw);
    DocFree(pdoc, false);
    ::DeleteFileA(szPath);
    return 0;
}

}  // namespace

// An optional argument gives another line count.
int main(int argc, char** argv)
{
    setvbuf(stdout, nullptr, _IONBF, 0);
    if (!FStartDocBench())
        return 1;
    int cln = argc > 1 ? atoi(argv[1]) : 1000000;
    return Run(cln > 0 ? cln : 1000000);
}
