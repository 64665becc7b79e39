// docbench: documents. "fetch" makes a 1,000,000-line file and fetches every line of it as a
// document forward, backward and at random, beside a plain sequential read of the same file, in
// lines/s; then 10,000 Enter/Backspace pairs (split a line, join it back, each in its own
// transaction) in documents of 1,000 and 1,000,000 lines, in pairs/s, and in the large one again
// with three source-window records on it (rows as painting leaves them), beside none. "open FILE" opens a file as
// a document; "read FILE" reads it plainly; both print the time and the process's peak memory.
// "tree FOLDER" opens every file under FOLDER as a document, in ms per file, beside a plain read
// of each file and beside the steps of an open (the path's canonical form, the open-file table's
// open and close, the file's stamp, an empty document made and freed).
// Prints figures; asserts nothing.
#include "display/sw.h"
#include "doc/doc.h"
#include "doc/docfetch.h"
#include "doc/docedit.h"
#include "doc/docload.h"
#include "doc/doclines.h"
#include "doc/undo.h"
#include "shell/config.h"
#include "shell/hubinit.h"
#include "benchclock.h"
#include "benchdoc.h"
#include "benchtree.h"
#include "toolbox/dlgalert.h"
#include "toolbox/erc.h"
#include "toolbox/file.h"
#include "toolbox/filepath.h"
#include "toolbox/heap.h"
#include "toolbox/reg.h"
#include <windows.h>
#include <psapi.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Peak working set (mapped file pages count there) and peak private memory, in MB.
void GetPeaks(double* pmbWorkingSet, double* pmbPrivate)
{
    PROCESS_MEMORY_COUNTERS pmc{};
    pmc.cb = sizeof pmc;
    ::GetProcessMemoryInfo(::GetCurrentProcess(), &pmc, sizeof pmc);
    *pmbWorkingSet = double(pmc.PeakWorkingSetSize) / (1024.0 * 1024.0);
    *pmbPrivate = double(pmc.PeakPagefileUsage) / (1024.0 * 1024.0);
}

// Counts lines and sums bytes with plain 1 MB reads.
void PlainRead(const char* szPath, long long* pcln, unsigned long long* psum)
{
    FILE* pf = fopen(szPath, "rb");
    *pcln = 0;
    *psum = 0;
    if (!pf)
        return;
    std::vector<char> buf(1 << 20);
    size_t cb;
    while ((cb = fread(buf.data(), 1, buf.size(), pf)) > 0)
        for (size_t i = 0; i < cb; ++i) {
            *psum = *psum * 31 + static_cast<unsigned char>(buf[i]);
            *pcln += buf[i] == '\n';
        }
    fclose(pf);
}

int Fetch()
{
    char szDir[256], szPath[300];
    GetTempDir(szDir);
    snprintf(szPath, sizeof szPath, "%s\\docbench-%lu.txt", szDir, ::GetCurrentProcessId());
    const int cln = 1000000;
    Doc* pdoc = PdocWriteBenchLines(szPath, cln);
    if (!pdoc)
        return 1;
    Sln sln;
    unsigned long long sum = 0;
    auto run = [&](const char* szWhat, auto next) {
        double t0 = SecondsNow();
        for (int i = 0; i < cln; ++i) {
            DocFetchLine(pdoc, next(i), &sln);
            sum += sln.cch;
        }
        double sec = SecondsNow() - t0;
        printf("%-36s %12.0f lines/s  (%.3f s)\n", szWhat, cln / sec, sec);
    };
    run("document fetch, forward", [](int i) { return i; });
    run("document fetch, backward", [&](int i) { return cln - 1 - i; });
    std::mt19937 rng(5);
    run("document fetch, random", [&](int) { return static_cast<int>(rng() % cln); });
    long long clnPlain;
    unsigned long long sumPlain;
    double t0 = SecondsNow();
    PlainRead(szPath, &clnPlain, &sumPlain);
    double sec = SecondsNow() - t0;
    printf("%-36s %12.0f lines/s  (%.3f s, %lld lines)\n", "plain sequential read", clnPlain / sec, sec, clnPlain);
    printf("(checksums %llu %llu)\n", sum, sumPlain);
    DocFree(pdoc, false);
    ::DeleteFileA(szPath);
    return 0;
}

// Enter in the middle of a line, then Backspace at the start of the new line, pairs times, in a
// document of cln lines read from a file. Undo is held: the row measures the line structure.
// With csw, that many window records show the document, 40 rows each, spread over it.
int EnterBackspace(int cln, int pairs, int csw = 0)
{
    char szDir[256], szPath[300];
    GetTempDir(szDir);
    snprintf(szPath, sizeof szPath, "%s\\docbench-eb-%lu.txt", szDir, ::GetCurrentProcessId());
    FILE* pf = fopen(szPath, "wb");
    if (!pf)
        return 1;
    for (int i = 0; i < cln; ++i)
        fprintf(pf, "%08d the quick brown fox jumps over the lazy dog\r\n", i);
    fclose(pf);
    Doc* pdoc = PdocOpen(szPath, -1, false);
    if (!pdoc) {
        printf("cannot open %s\n", szPath);
        return 1;
    }
    UndoHold(pdoc);
    std::vector<Sw*> windows;
    for (int k = 0; k < csw; ++k) {
        Sw* psw = SwNew(pdoc, true);
        if (!psw || !FSwSetRowCount(psw, 40))
            return 1;
        psw->lnTop = static_cast<int32_t>(int64_t{cln} * k / csw);
        for (int i = 0; i < 40; ++i)
            ProwsOfSw(psw)[i] = SwRow{psw->lnTop + i, 0, 16, 1u << sRowLines};
        psw->grf = fSwMdi;
        windows.push_back(psw);
    }
    std::mt19937 rng(7);
    Sln sln;
    bool fOk = true;
    double t0 = SecondsNow();
    for (int i = 0; i < pairs && fOk; ++i) {
        int32_t ln = static_cast<int32_t>(rng() % static_cast<uint32_t>(cln));
        fOk = FDocSplitLine(pdoc, ln, 9, false);
        DocFetchLine(pdoc, ln + 1, &sln);
        fOk = fOk && FDocJoinLines(pdoc, ln, &sln, false);
    }
    double sec = SecondsNow() - t0;
    char szWhat[64];
    if (csw)
        snprintf(szWhat, sizeof szWhat, "Enter/Backspace, %d lines, %d windows", cln, csw);
    else
        snprintf(szWhat, sizeof szWhat, "Enter/Backspace, %d lines", cln);
    if (fOk && pdoc->cln == cln)
        printf("%-36s %12.0f pairs/s  (%.3f s)\n", szWhat, pairs / sec, sec);
    else
        printf("%-36s failed\n", szWhat);
    for (Sw* psw : windows)
        SwFree(psw);
    UndoRelease(pdoc);
    DocFree(pdoc, false);
    ::DeleteFileA(szPath);
    return fOk ? 0 : 1;
}

int Open(const char* szPath)
{
    double t0 = SecondsNow();
    Doc* pdoc = PdocOpen(szPath, -1, false);
    double sec = SecondsNow() - t0;
    if (!pdoc) {
        printf("cannot open %s\n", szPath);
        return 1;
    }
    double ws, priv;
    GetPeaks(&ws, &priv);
    printf("%-36s %8.3f s  peak %7.1f MB (private %6.1f MB)  (%d lines)\n", "open as a document", sec, ws, priv,
           pdoc->cln);
    DocFree(pdoc, false);
    return 0;
}

int Read(const char* szPath)
{
    long long cln;
    unsigned long long sum;
    double t0 = SecondsNow();
    PlainRead(szPath, &cln, &sum);
    double sec = SecondsNow() - t0;
    double ws, priv;
    GetPeaks(&ws, &priv);
    printf("%-36s %8.3f s  peak %7.1f MB (private %6.1f MB)  (%lld lines)\n", "plain sequential read", sec, ws, priv,
           cln);
    return 0;
}

// One pass over the tree's files: ms per file, or "failed" with the count that failed.
template <class F> void TreeRow(const char* szName, const std::vector<std::string>& paths, F f)
{
    size_t cFailed = 0;
    double t0 = SecondsNow();
    for (const std::string& p : paths)
        cFailed += !f(p.c_str());
    double sec = SecondsNow() - t0;
    printf("%-44s %8.3f ms per file  (%.3f s", szName, paths.empty() ? 0.0 : sec * 1000 / paths.size(), sec);
    if (cFailed)
        printf(", %zu failed", cFailed);
    printf(")\n");
    fflush(stdout);
}

int Tree(const char* szFolder)
{
    char szRoot[256];
    MakeFullPath(szFolder, szRoot);
    CutTrailingBackslash(szRoot);
    std::vector<std::string> paths = BenchTreeFiles(szRoot);
    static char rgb[1 << 20];
    TreeRow("tree: plain read (open, read, close)", paths, [](const char* sz) {
        wchar_t wsz[600];
        if (!::MultiByteToWideChar(CP_UTF8, 0, sz, -1, wsz, 600))
            return false;
        HANDLE h = ::CreateFileW(wsz, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN,
                                 nullptr);
        if (h == INVALID_HANDLE_VALUE)
            return false;
        DWORD cb;
        bool fOk;
        do
            fOk = ::ReadFile(h, rgb, sizeof rgb, &cb, nullptr);
        while (fOk && cb);
        ::CloseHandle(h);
        return fOk;
    });
    TreeRow("tree: open as a document and free it", paths, [](const char* sz) {
        Doc* pdoc = PdocOpen(sz, -1, false);
        DocFree(pdoc, false);
        return pdoc != nullptr;
    });
    TreeRow("tree: open for one pass and free it", paths, [](const char* sz) {
        Doc* pdoc = PdocOpenTransient(sz, -1);
        DocFree(pdoc, false);
        return pdoc != nullptr;
    });
    TreeRow("tree: step: canonical path", paths, [](const char* sz) {
        char szOut[256];
        return FCanonicalFilePath(sz, szOut) != 0;
    });
    TreeRow("tree: step: open-file table open and close", paths, [](const char* sz) {
        Fn fn = OpenFn(sz, false, true, true, true);
        CloseFn(fn);
        return fn != fnNil;
    });
    TreeRow("tree: step: open-file table open and close, no view", paths, [](const char* sz) {
        Fn fn = OpenFn(sz, false, true, true, false);
        CloseFn(fn);
        return fn != fnNil;
    });
    TreeRow("tree: step: open, stamp and close", paths, [](const char* sz) {
        Fn fn = OpenFn(sz, false, true, true, true);
        FileStamp stamp;
        bool fOk = fn != fnNil && FGetFnStamp(fn, &stamp);
        CloseFn(fn);
        return fOk;
    });
    TreeRow("tree: step: empty document made and freed", paths, [](const char* sz) {
        Doc* pdoc = PdocCreate(sz, false);
        DocFree(pdoc, false);
        return pdoc != nullptr;
    });
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (!FStartDocBench())
        return 1;
    if (argc >= 3 && strcmp(argv[1], "open") == 0)
        return Open(argv[2]);
    if (argc >= 3 && strcmp(argv[1], "read") == 0)
        return Read(argv[2]);
    if (argc >= 3 && strcmp(argv[1], "tree") == 0)
        return Tree(argv[2]);
    int rc = Fetch();
    rc |= EnterBackspace(1000, 10000);
    rc |= EnterBackspace(1000000, 10000);
    rc |= EnterBackspace(1000000, 10000, 3);
    return rc;
}
