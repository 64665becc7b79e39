// workspacebench: a recovery checkpoint with a modified 1,000,000-line document among 50 open
// ones: the time and bytes of the write and the time to recover from it, beside a plain write and
// read of the same number of bytes. Prints figures; asserts nothing.
#include "doc/doc.h"
#include "doc/docedit.h"
#include "doc/docfetch.h"
#include "doc/docload.h"
#include "doc/doclines.h"
#include "doc/history.h"
#include "doc/mrk.h"
#include "doc/workspace.h"
#include "shell/config.h"
#include "shell/hubinit.h"
#include "benchclock.h"
#include "toolbox/dlgalert.h"
#include "toolbox/erc.h"
#include "toolbox/file.h"
#include "toolbox/heap.h"
#include "toolbox/reg.h"
#include <windows.h>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool FStart()
{
    SuppressAlerts();
    FHeapInit();
    FErcInit("Corlith 4.0");
    FInitDiskCache(1024);
    FRegInit("CorlithBench\\4.0");
    DocIdInit();
    MarkIdInit();
    HistoryInit();
    FileOpts().ShareFiles = 0;
    return FCreateSwapFile();
}

// Binary mode keeps each "\r\n" as written; text mode would turn it into "\r\r\n". The result
// comes from fclose because buffered bytes may fail to reach the file only then.
bool FWriteLines(const std::string& path, int cln)
{
    FILE* pf = fopen(path.c_str(), "wb");
    if (!pf)
        return false;
    for (int i = 0; i < cln; ++i)
        fprintf(pf, "line %d of the benchmark document, with some text after it\r\n", i);
    return fclose(pf) == 0;
}

}  // namespace

int main()
{
    if (!FStart())
        return 1;
    char szDir[256];
    GetTempDir(szDir);
    // The process id keeps the folders of two simultaneous runs apart.
    std::string base = std::string(szDir) + "\\wsbench-" + std::to_string(::GetCurrentProcessId());
    CreateDirectoryA(base.c_str(), nullptr);
    std::vector<std::string> paths;
    for (int i = 0; i < 50; ++i) {
        paths.push_back(base + "\\f" + std::to_string(i) + ".txt");
        // File 0 gets the million lines and the other 49 get 200 each, 9,800 together.
        if (!FWriteLines(paths.back(), i == 0 ? 1000000 : 200))
            return 1;
    }
    for (const std::string& p : paths)
        if (!PdocOpenFile(p.c_str(), -1, false, false, false, 0, -1, -1))
            return 1;
    Doc* big = PdocFromPath(paths[0].c_str());
    // Edits spread over the document: many runs in its block index.
    for (int i = 0; i < 1000; ++i) {
        // The last insert is at 999 * 997 = 996,003, still inside the document, which only grows
        // as the loop runs. Each insert is an edit transaction of its own.
        int32_t ln = i * 997;
        if (!FDocBeginEdit(big) || !FDocInsertLineSz(big, ln, "inserted by the benchmark") || !FDocEndEdit(big))
            return 1;
    }

    double t0 = SecondsNow();
    if (!FWriteRecoveryFile(false))
        return 1;
    double tWrite = SecondsNow() - t0;
    char szRec[256];
    GetRecoveryFilePath(szRec);
    Fn fnRec = OpenFnSeq(szRec, false, true);
    uint32_t cb = CbOfFn(fnRec);
    CloseFn(fnRec);

    // Taken now because the loop below frees the document that big points to.
    int32_t clnBig = big->cln;
    // The loop ends only because DocFree moves pdocFirst on; with no document left open, the
    // recovery has to bring back all 50.
    while (pdocFirst)
        DocFree(pdocFirst, false);
    t0 = SecondsNow();
    fnRec = OpenFnSeq(szRec, false, true);
    int f = FReadWorkspace(fnRec, true, true);
    double tRecover = SecondsNow() - t0;
    CloseFn(fnRec);
    Doc* big2 = PdocFromPath(paths[0].c_str());
    // The time counts only if the edited document has its line count back, inserted lines
    // included, and all 50 are open. Exit code 2 marks a failed recovery, 1 a failed step before
    // it.
    if (!f || !big2 || big2->cln != clnBig || cDocsOpen != 50)
        return 2;

    std::string plain = base + "\\plain.bin";
    // Filled before the clock starts, so that allocating the buffer is not timed as writing.
    std::vector<char> bytes(cb, 'x');
    t0 = SecondsNow();
    FILE* pf = fopen(plain.c_str(), "wb");
    fwrite(bytes.data(), 1, bytes.size(), pf);
    fflush(pf);
    fclose(pf);
    double tPlainWrite = SecondsNow() - t0;
    // The file was written a moment ago, so this read may come from the system's file cache rather
    // than the disk.
    t0 = SecondsNow();
    pf = fopen(plain.c_str(), "rb");
    size_t cbRead = fread(bytes.data(), 1, bytes.size(), pf);
    fclose(pf);
    double tPlainRead = SecondsNow() - t0;

    printf("checkpoint: 50 documents, one of %d lines modified\n", clnBig);
    printf("  recovery file write: %.3f s, %u bytes\n", tWrite, cb);
    printf("  recovery (read and reopen): %.3f s\n", tRecover);
    printf("  plain write of the same bytes: %.3f s\n", tPlainWrite);
    printf("  plain read of the same bytes: %.3f s (%zu bytes)\n", tPlainRead, cbRead);

    while (pdocFirst)
        DocFree(pdocFirst, false);
    CloseRecoveryFile();
    for (const std::string& p : paths)
        DeleteFileA(p.c_str());
    DeleteFileA(plain.c_str());
    // Removes only an empty folder, so it has to follow the deletions above.
    RemoveDirectoryA(base.c_str());
    DeleteSwapFile();
    return 0;
}
