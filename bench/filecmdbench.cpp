// filecmdbench: the file commands on a large file. Opens a 100 MB, 1,000,000-line file through the
// file commands, inserts a line in its middle, deletes it again and saves it with the Save
// procedure: the time of each step, the bytes the save wrote and the private bytes after each
// step, beside a plain read and a plain write of the same bytes, in one run. bench/filecmd.sh adds
// the open bench's peer (Vim) in the same run.
// Usage: bench_filecmdbench [FILE] (made when it does not exist; without one a temporary file, deleted
// after). Prints figures; asserts nothing.
#include "benchclock.h"
#include "benchdoc.h"
#include "commands/cmddoc.h"
#include "doc/docedit.h"
#include "doc/doclines.h"
#include "doc/docsave.h"
#include "doc/workspace.h"
#include "toolbox/filepath.h"
#include "toolbox/winuni.h"
#include <windows.h>
#include <psapi.h>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double MbPrivate()
{
    PROCESS_MEMORY_COUNTERS_EX pmc{};
    pmc.cb = sizeof pmc;
    ::GetProcessMemoryInfo(::GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&pmc), sizeof pmc);
    // Wine leaves PrivateUsage at 0; the commit charge is the same figure there.
    SIZE_T cb = pmc.PrivateUsage ? pmc.PrivateUsage : pmc.PagefileUsage;
    return double(cb) / (1024.0 * 1024.0);
}

void Row(const char* szWhat, double sec, long long cb)
{
    printf("%-40s %9.3f s  %10lld bytes  private %8.1f MB\n", szWhat, sec, cb, MbPrivate());
}

bool FMakeFile(const char* szPath)
{
    FILE* pf = fopen(szPath, "wb");
    if (!pf)
        return false;
    char line[128];
    for (int i = 0; i < 1000000; ++i) {
        int cch = snprintf(line, sizeof line, "    int value_%07d = compute(alpha, beta, gamma) + offset * %7d; // line %07d", i, i, i);
        while (cch < 98)
            line[cch++] = ' ';
        line[cch++] = '\r';
        line[cch++] = '\n';
        fwrite(line, 1, cch, pf);
    }
    return fclose(pf) == 0;
}

long long CbFile(const char* szPath)
{
    WIN32_FILE_ATTRIBUTE_DATA fad;
    WszArg wsz(szPath);
    if (!::GetFileAttributesExW(wsz.Wsz(), GetFileExInfoStandard, &fad))
        return -1;
    return (static_cast<long long>(fad.nFileSizeHigh) << 32) | fad.nFileSizeLow;
}

// The peer: the same bytes read whole in 1 MB pieces, then written to a second file.
void PlainReadWrite(const char* szPath)
{
    char szOut[300];
    snprintf(szOut, sizeof szOut, "%s.plain", szPath);
    std::vector<char> data;
    data.reserve(static_cast<size_t>(std::max(0LL, CbFile(szPath))));
    double t0 = SecondsNow();
    HANDLE h = ::CreateFileW(WszArg(szPath).Wsz(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return;
    std::vector<char> buf(1 << 20);
    DWORD cb;
    while (::ReadFile(h, buf.data(), static_cast<DWORD>(buf.size()), &cb, nullptr) && cb)
        data.insert(data.end(), buf.begin(), buf.begin() + cb);
    ::CloseHandle(h);
    Row("plain read (peer)", SecondsNow() - t0, static_cast<long long>(data.size()));
    t0 = SecondsNow();
    h = ::CreateFileW(WszArg(szOut).Wsz(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return;
    long long cbWritten = 0;
    for (size_t ib = 0; ib < data.size(); ib += buf.size()) {
        DWORD cbPart = static_cast<DWORD>(std::min(buf.size(), data.size() - ib));
        DWORD cbDone = 0;
        if (!::WriteFile(h, data.data() + ib, cbPart, &cbDone, nullptr))
            break;
        cbWritten += cbDone;
    }
    ::FlushFileBuffers(h);
    ::CloseHandle(h);
    Row("plain write (peer)", SecondsNow() - t0, cbWritten);
    ::DeleteFileW(WszArg(szOut).Wsz());
}

}  // namespace

int main(int argc, char** argv)
{
    if (!FStartDocBench())
        return 1;
    FileOpts().MakeBackup = 0;   // a backup would add a second copy of the file to the save
    char szTemp[300];
    const char* szPath = argv[1];
    if (argc < 2) {
        char szDir[256];
        GetTempDir(szDir);
        snprintf(szTemp, sizeof szTemp, "%s\\filecmdbench-%lu.txt", szDir, ::GetCurrentProcessId());
        szPath = szTemp;
    }
    if (CbFile(szPath) < 0 && !FMakeFile(szPath)) {
        fprintf(stderr, "cannot write %s\n", szPath);
        return 1;
    }
    printf("file: %lld bytes\n", CbFile(szPath));
    PlainReadWrite(szPath);

    double t0 = SecondsNow();
    Doc* pdoc = PdocOpenInteractive(szPath, true, false, -1, -1, 0, -1);
    if (!pdoc) {
        fprintf(stderr, "cannot open %s\n", szPath);
        return 1;
    }
    Row("open (file commands)", SecondsNow() - t0, CbFile(szPath));
    int32_t lnMid = pdoc->cln / 2;
    t0 = SecondsNow();
    bool fOk = FDocBeginEdit(pdoc) && FDocInsertLineSz(pdoc, lnMid, "inserted by the bench") && FDocEndEdit(pdoc);
    Row("insert a line in the middle", SecondsNow() - t0, 0);
    t0 = SecondsNow();
    fOk = fOk && FDocBeginEdit(pdoc) && FDocDeleteLines(pdoc, lnMid, 1) && FDocEndEdit(pdoc);
    Row("delete it again", SecondsNow() - t0, 0);
    t0 = SecondsNow();
    int r = SaveDocTo(pdoc, false, nullptr);
    double sec = SecondsNow() - t0;
    Row("save (file commands)", sec, r == 0 ? CbFile(szPath) : -1);
    printf("lines %d, edits %s, save result %d\n", pdoc->cln, fOk ? "done" : "failed", r);
    DocFree(pdoc, false);
    CloseRecoveryFile();   // the save wrote one: it must not be taken for a crashed session's
    DeleteSwapFile();
    if (argc < 2)
        ::DeleteFileW(WszArg(szPath).Wsz());
    return r == 0 && fOk ? 0 : 1;
}
