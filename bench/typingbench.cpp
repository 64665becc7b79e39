// typingbench: the typing engine through a source window record. In documents of 100 and
// 1,000,000 lines (read from a generated file, undo on), at 1,000 lines spread over the
// document: the first keystroke on a line (it starts a batch), a keystroke inside the batch, and
// an Enter in the middle of the line; each with its median and worst time in microseconds.
// Prints figures; asserts nothing.
#include "benchclock.h"
#include "benchdoc.h"
#include "commands/cmdedit.h"
#include "display/swedit.h"
#include "doc/typing.h"
#include "shell/config.h"
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

void Report(const char* szWhat, int cln, std::vector<double>& v)
{
    std::sort(v.begin(), v.end());
    double med = v.empty() ? 0 : v[v.size() / 2];
    double worst = v.empty() ? 0 : v.back();
    printf("%-28s %9d lines  median %9.1f us  worst %9.1f us  (%zu)\n", szWhat, cln, med * 1e6, worst * 1e6, v.size());
}

int Run(int cln)
{
    char szDir[256], szPath[300];
    GetTempDir(szDir);
    snprintf(szPath, sizeof szPath, "%s\\typingbench-%d-%lu.txt", szDir, cln, ::GetCurrentProcessId());
    Doc* pdoc = PdocWriteBenchLines(szPath, cln);
    if (!pdoc)
        return 1;
    Sw sw{};
    sw.pdoc = pdoc;
    sw.sel.doc = pdoc;
    sw.dxChar = 8;
    SwAddWindow(&sw);
    std::vector<double> first, next, enter;
    const int cSamples = 1000;
    for (int i = 0; i < cSamples; ++i) {
        int32_t ln = static_cast<int32_t>((static_cast<int64_t>(i) * 7919) % pdoc->cln);
        CommitTyping();
        SwSetSel(&sw, ln, 10, ln, 10);
        double t0 = SecondsNow();
        TypeChar('x');
        double t1 = SecondsNow();
        TypeChar('y');
        double t2 = SecondsNow();
        TypingCommand(cmdEnter);
        double t3 = SecondsNow();
        first.push_back(t1 - t0);
        next.push_back(t2 - t1);
        enter.push_back(t3 - t2);
    }
    CommitTyping();
    Report("first keystroke on a line", cln, first);
    Report("keystroke in the batch", cln, next);
    Report("Enter", cln, enter);
    SwRemoveWindow(&sw);
    DocFree(pdoc, false);
    ::DeleteFileA(szPath);
    return 0;
}

}  // namespace

int main()
{
    if (!FStartDocBench())
        return 1;
    EditOpts().BounceParens = 0;
    int rc = Run(100);
    rc |= Run(1000000);
    return rc;
}
