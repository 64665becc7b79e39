// filebench: reading a large file through the open-file table (page cache with read-ahead, and a
// mapped view) beside a plain sequential read of the same file, in one run. Prints MB/s; asserts
// nothing. Usage: bench_filebench [size in MB, default 256] [folder, default the temporary folder]
#include "benchclock.h"
#include "toolbox/dlgalert.h"
#include "toolbox/erc.h"
#include "toolbox/file.h"
#include "toolbox/heap.h"
#include "toolbox/winuni.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Folds bytes into a running checksum; passing the last result as h continues it over the next
// chunk. Every reader here uses it, which makes each one touch all its data and lets the rows be
// compared. Chunks must be multiples of 8 bytes, except the last, for different chunk sizes to
// give the same sum, as 4096, 65536 and 1 MB do.
uint64_t Sum(const uint8_t* pb, size_t cb, uint64_t h)
{
    const uint64_t* pq = (const uint64_t*)pb;
    for (size_t i = 0; i < cb / 8; i++)
        h = h * 31 + pq[i];
    // The tail that fills no whole word goes in byte by byte: for cb = 20 the words cover bytes 0
    // to 15 and this loop takes 16 to 19.
    for (size_t i = cb & ~(size_t)7; i < cb; i++)
        h = h * 31 + pb[i];
    return h;
}

void Report(const char* szWhat, uint64_t cb, double sec, uint64_t sum)
{
    printf("%-44s %9.1f MB/s  (%.3f s, checksum %016llx)\n", szWhat, (double)cb / (1024.0 * 1024.0) / sec, sec,
           (unsigned long long)sum);
}

// Returns the checksum, or 0 when the file cannot be opened or the bytes read differ in number
// from cbFile. The figure is printed before that comparison, with the count really read.
uint64_t PlainRead(const char* szPath, uint64_t cbFile)
{
    HANDLE h = CreateFileUtf8(szPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return 0;
    std::vector<uint8_t> buf(1 << 20);
    uint64_t sum = 0, cbTotal = 0;
    double t0 = SecondsNow();
    DWORD cb;
    // A successful read of 0 bytes marks the end of the file, hence the test of cb as well as the
    // result.
    while (::ReadFile(h, buf.data(), (DWORD)buf.size(), &cb, nullptr) && cb) {
        sum = Sum(buf.data(), cb, sum);
        cbTotal += cb;
    }
    double sec = SecondsNow() - t0;
    ::CloseHandle(h);
    Report("plain ReadFile, 1 MB chunks", cbTotal, sec, sum);
    return cbTotal == cbFile ? sum : 0;
}

// One pass through the table with the given way of reading. Opening, read-ahead setup and the
// buffer's allocation all come before the clock starts.
void TableRead(const char* szPath, const char* szWhat, bool fMapped, bool fReadAhead, uint32_t cbChunk)
{
    Fn fn = OpenFn(szPath, false, true, true, fMapped);
    if (fn < 0) {
        printf("%-44s cannot open\n", szWhat);
        return;
    }
    if (fReadAhead)
        SetFnReadAhead(fn, true);
    // fMapped is only a request; when the outcome differs, a note is printed and the pass is still
    // timed, so the row must be read with that note.
    if (fMapped != (PvMappedFn(fn) != nullptr))
        printf("(%s: the file is %smapped)\n", szWhat, PvMappedFn(fn) ? "" : "not ");
    std::vector<uint8_t> buf(cbChunk);
    uint64_t sum = 0, cbTotal = 0;
    // Reset for each pass, so the system reads printed below belong to this row alone.
    ResetDiskCacheStats();
    double t0 = SecondsNow();
    for (;;) {
        int cb = CbReadWriteFn(fn, buf.data(), cbChunk, false);
        // Zero and negative results both end the loop, so a failed read shows only as a smaller
        // total.
        if (cb <= 0)
            break;
        sum = Sum(buf.data(), (size_t)cb, sum);
        cbTotal += (uint64_t)cb;
    }
    double sec = SecondsNow() - t0;
    DiskCacheStats stats;
    GetDiskCacheStats(&stats);
    Report(szWhat, cbTotal, sec, sum);
    // Guards the division and drops the line for a pass that made no counted reads. As an example,
    // 256 MB in 4096 reads prints 64.0 KB each.
    if (stats.cSysReads)
        printf("%-44s %9u system reads, %.1f KB each\n", "", stats.cSysReads,
               (double)stats.cbSysRead / stats.cSysReads / 1024.0);
    CloseFn(fn);
}

void ViewScan(const char* szPath)
{
    Fn fn = OpenFnSeq(szPath, false, true);
    const uint8_t* pb = fn >= 0 ? (const uint8_t*)PvMappedFn(fn) : nullptr;
    if (!pb) {
        printf("%-44s not mapped\n", "table, view scanned in place");
        CloseFn(fn);
        return;
    }
    double t0 = SecondsNow();
    // One call over the whole view gives the same checksum as the chunked readers, since their
    // chunks are whole words. Pages are brought in as the scan touches them, inside the timed
    // part.
    uint64_t sum = Sum(pb, CbOfFn(fn), 0);
    Report("table, view scanned in place (no copy)", CbOfFn(fn), SecondsNow() - t0, sum);
    CloseFn(fn);
}

// The limit of any mapped read: 64 KB copies straight out of a fresh view of the file, no table.
void FreshMappingCopy(const char* szPath)
{
    const char* szWhat = "plain copy out of a fresh mapping, 64 KB";
    HANDLE h = CreateFileUtf8(szPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    // Each step runs only if the one before succeeded and is null otherwise, so the cleanup below
    // can test each handle by itself.
    HANDLE hMap = h == INVALID_HANDLE_VALUE ? nullptr : ::CreateFileMappingW(h, nullptr, PAGE_READONLY, 0, 0, nullptr);
    const uint8_t* pb = hMap ? (const uint8_t*)::MapViewOfFile(hMap, FILE_MAP_READ, 0, 0, 0) : nullptr;
    LARGE_INTEGER li{};
    if (pb && ::GetFileSizeEx(h, &li)) {
        std::vector<uint8_t> buf(65536);
        uint64_t sum = 0, cb = (uint64_t)li.QuadPart;
        // Making the view is not timed, but the page faults of the first touch are, as they happen
        // during the copy.
        double t0 = SecondsNow();
        for (uint64_t ib = 0; ib < cb; ib += buf.size()) {
            // The last part may be shorter than the buffer; copying a full 64 KB there would read
            // past the file's size.
            size_t cbPart = cb - ib < buf.size() ? (size_t)(cb - ib) : buf.size();
            memcpy(buf.data(), pb + ib, cbPart);
            sum = Sum(buf.data(), cbPart, sum);
        }
        Report(szWhat, cb, SecondsNow() - t0, sum);
    } else {
        printf("%-44s cannot map\n", szWhat);
    }
    // Released in the reverse order of making: view, mapping, file.
    if (pb)
        ::UnmapViewOfFile(pb);
    if (hMap)
        ::CloseHandle(hMap);
    if (h != INVALID_HANDLE_VALUE)
        ::CloseHandle(h);
}

} // namespace

int main(int argc, char** argv)
{
    SuppressAlerts();
    FHeapInit();
    EnableLogFile(false);
    FErcInit("Corlith 4.0");
    FInitDiskCache(cbDiskCacheDefaultKb);

    uint32_t cMb = argc > 1 ? (uint32_t)atoi(argv[1]) : 256;
    // Also catches text that is not a number, which atoi turns into 0, and negative sizes, which
    // become huge once unsigned.
    if (cMb == 0 || cMb > 3000)
        cMb = 256;
    char szDir[256] = "";
    if (argc > 2)
        snprintf(szDir, sizeof szDir, "%s", argv[2]);
    else
        GetTempPathUtf8(sizeof szDir, szDir);
    char szPath[256];
    MakePath(szDir, "corlith-filebench.tmp", szPath);
    // Widened before the shift, so the size is computed in 64 bits.
    uint64_t cbFile = (uint64_t)cMb << 20;

    // The file is written through the table, which is a figure of its own.
    Fn fn = OpenFnRW(szPath, true);
    if (fn < 0) {
        printf("cannot create %s\n", szPath);
        return 1;
    }
    std::vector<uint8_t> chunk(1 << 20);
    // The fixed seed makes the bytes the same in each run, so checksums of runs with the same size
    // can be compared. The product wraps at 32 bits by design of such a generator, and bits 16 to
    // 23 are taken because its lowest bits repeat after short periods.
    uint32_t x = 12345;
    for (uint8_t& b : chunk) {
        x = x * 1103515245u + 12345u;
        b = (uint8_t)(x >> 16);
    }
    double t0 = SecondsNow();
    for (uint32_t i = 0; i < cMb; i++) {
        // Makes neighbouring megabytes differ in their first byte; the values repeat after 256
        // chunks.
        chunk[0] = (uint8_t)i;
        if (!FWriteFn(fn, chunk.data(), (uint32_t)chunk.size())) {
            printf("write failed\n");
            CloseFn(fn);
            return 1;
        }
    }
    // Flushed before the clock is read, so data still waiting in the table's cache counts as
    // written time.
    FFlushFn(fn);
    double secWrite = SecondsNow() - t0;
    CloseFn(fn);
    printf("file: %s, %u MB, page cache %d pages of %u bytes\n", szPath, cMb, CPagesOfDiskCache(), cbFilePage);
    // No checksum is computed while writing, so this row prints zeros.
    Report("table, written through the cache", cbFile, secWrite, 0);

    PlainRead(szPath, cbFile);   // warms the system's own cache, so that all reads below compare alike
    printf("\n");
    // The plain read is timed here and again after the table's rows; a gap between the two shows
    // how far the machine drifted meanwhile.
    PlainRead(szPath, cbFile);
    TableRead(szPath, "table, cache without read-ahead, 64 KB reads", false, false, 65536);
    TableRead(szPath, "table, cache with read-ahead, 64 KB reads", false, true, 65536);
    TableRead(szPath, "table, cache with read-ahead, 4 KB reads", false, true, 4096);
    TableRead(szPath, "table, mapped, 64 KB reads", true, false, 65536);
    TableRead(szPath, "table, mapped, 4 KB reads", true, false, 4096);
    ViewScan(szPath);
    FreshMappingCopy(szPath);
    PlainRead(szPath, cbFile);

    // Each reader has closed its own handle by now, so nothing here still holds the file open.
    FDeleteFile(szPath);
    ShutdownFileTable();
    return 0;
}
