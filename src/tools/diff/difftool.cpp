// difftool.cpp: reading, comparing, computing, merging and printing for the line-difference tool.
#include "tools/diff/difftool.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include <emmintrin.h>

#include "tools/diff/diffengine.h"

// Turns two files into lists of counted lines, has the diff engine find the edits between them,
// and prints the result as a, c and d commands followed by the lines. DiffToolMain drives the
// steps in order: read the files, compute a linked list of operations, merge delete and insert
// pairs into changes, print. Operations hold zero-based indices into the line arrays they were
// computed from, so those arrays must outlive the list and be the ones printed. Messages and trace
// text go through the global g_diffcon, which DiffToolMain resets on entry.
DiffConsole g_diffcon = {stdout, stderr, false};

namespace {

const char szUsage[] = "usage: diff.exe [-i] [-b] [-B] [-n] <filename 1> <filename 2>\n"
                       "\t-i: ignore case\n"
                       "\t-b: ignore amount of whitespace\n"
                       "\t-B: ignore blank lines\n"
                       "\t-n: ignore line endings\n";

// The trace in RgszReadFileLines stops echoing after this many lines, but reading goes on to the
// end of the file.
constexpr int cLinesTraced = 12;  // lines of each file shown by the reading trace

void ReportOutOfMemory() {
    fputs("Out of memory", g_diffcon.pfErr);
}

// Reports and hands the result back instead of stopping the process; the callers return -1 on
// false and call it only while tracing.
bool FAssert(bool f) {
    if (!f)
        fputs("assert failed", g_diffcon.pfErr);
    return f;
}

// Changes only the ASCII letters a to z, whatever the locale. The word-wide folding in
// DiffHashLine must change exactly the same bytes, or lines that compare equal under -i would hash
// differently.
inline uint8_t ChUpper(uint8_t ch) {
    return ch >= 'a' && ch <= 'z' ? (uint8_t)(ch - 'a' + 'A') : ch;
}

// Orders by the first differing byte, taken as unsigned, and after an equal common part puts the
// shorter line first. The result is 0 only when the lengths match as well.
int CompareBytes(const char* pchA, int32_t cbA, const char* pchB, int32_t cbB, bool fIgnoreCase) {
    const uint8_t* pa = reinterpret_cast<const uint8_t*>(pchA);
    const uint8_t* pb = reinterpret_cast<const uint8_t*>(pchB);
    const int32_t cb = cbA < cbB ? cbA : cbB;
    // When the common part is identical the lengths alone decide; otherwise the loop below finds
    // the first differing byte.
    if (!fIgnoreCase && memcmp(pa, pb, cb) == 0)
        return cbA < cbB ? -1 : cbA > cbB ? 1 : 0;
    for (int32_t i = 0; i < cb; ++i) {
        const int a = fIgnoreCase ? ChUpper(pa[i]) : pa[i];
        const int b = fIgnoreCase ? ChUpper(pb[i]) : pb[i];
        if (a != b)
            return a - b;
    }
    return cbA < cbB ? -1 : cbA > cbB ? 1 : 0;
}

// Converts a path for messages; never null (a path that cannot be converted shows as "?").
char* SzUtf8OfWz(const wchar_t* wz) {
    // The length -1 makes the count include the terminating NUL, so the buffer needs no extra
    // byte.
    const int cb = ::WideCharToMultiByte(CP_UTF8, 0, wz, -1, nullptr, 0, nullptr, nullptr);
    char* sz = cb > 0 ? static_cast<char*>(malloc(cb)) : nullptr;
    if (!sz || ::WideCharToMultiByte(CP_UTF8, 0, wz, -1, sz, cb, nullptr, nullptr) != cb) {
        free(sz);
        // The fallback comes from the heap like the normal result, so the caller frees either one
        // the same way.
        return _strdup("?");
    }
    return sz;
}

// The first CR or LF in [pb, pbEnd), or pbEnd; sixteen bytes at a time (the tool stands alone,
// without the toolbox's searches).
const uint8_t* PbFindLineEnd(const uint8_t* pb, const uint8_t* pbEnd) {
    const __m128i vCr = _mm_set1_epi8('\r'), vLf = _mm_set1_epi8('\n');
    // A block is loaded only while sixteen whole bytes remain, so nothing at or past pbEnd is
    // read; the byte loop below handles the last fifteen or fewer.
    while (pbEnd - pb >= 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pb));
        // Bit i of the mask stands for byte i of the block. For a block that starts "ab\r\n", bits
        // 2 and 3 are set, and counting the trailing zeros gives 2, the CR.
        const unsigned m = (unsigned)_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(x, vCr), _mm_cmpeq_epi8(x, vLf)));
        if (m)
            return pb + __builtin_ctz(m);
        pb += 16;
    }
    while (pb < pbEnd && *pb != '\r' && *pb != '\n')
        ++pb;
    return pb;
}

// The bytes of a line that take part in comparing: all of them, or with -n those before the line end.
int32_t CbCompared(const char* sz, bool fIgnoreEol) {
    const int32_t cb = CbDiffLine(sz);
    if (!fIgnoreEol)
        return cb;
    // With -n the line "ab\r\n" counts as 2 bytes, the same as "ab\n" or a final "ab" without a
    // line end.
    const uint8_t* pb = reinterpret_cast<const uint8_t*>(sz);
    return (int32_t)(PbFindLineEnd(pb, pb + cb) - pb);
}

// Returns the next byte as 0 to 255, or EOF, so a 0xFF byte in the file cannot be taken for the
// end. A byte put back in chBack is served before the buffer; a negative chBack means that none is
// waiting.
int ChReadDiffFile(DiffFile* pdf) {
    if (pdf->chBack >= 0) {
        const int ch = pdf->chBack;
        pdf->chBack = -1;
        return ch;
    }
    // The buffer is refilled only once it is used up. On a zero-byte read ib and cb are both 0, so
    // a further call tries the stream again and does not read stale bytes.
    if (pdf->ib == pdf->cb) {
        pdf->cb = (int32_t)fread(pdf->rgb, 1, sizeof pdf->rgb, pdf->pf);
        pdf->ib = 0;
        if (pdf->cb == 0)
            return EOF;
    }
    return pdf->rgb[pdf->ib++];
}

// first is the one-based line number. First 2 with count 3 gives "2,4", while a count of 1 gives
// just "2".
void FormatRange(char* sz, size_t cch, int32_t first, int32_t count) {
    if (count == 1)
        snprintf(sz, cch, "%d", first);
    else
        snprintf(sz, cch, "%d,%d", first, first + count - 1);
}

// The printed diff, gathered into large writes: the C library's stream calls are slow under Wine
// when made a few times per line. The bytes are the same.
struct OutBuf {
    // Borrowed: the destructor flushes the gathered bytes into this stream but does not close it.
    FILE*  pf;
    size_t cb = 0;
    char   rgb[65536];

    explicit OutBuf(FILE* pfIn) : pf(pfIn) {}
    // A copy would hold the same pending bytes and write them a second time when destroyed, so
    // copying is ruled out.
    OutBuf(const OutBuf&) = delete;
    OutBuf& operator=(const OutBuf&) = delete;
    ~OutBuf() { Flush(); }
    void Flush() {
        if (cb)
            fwrite(rgb, 1, cb, pf);
        cb = 0;
    }
    void Put(const char* pch, size_t cch) {
        // Pending bytes go out before a piece that does not fit, which keeps the output in order.
        // A piece larger than the whole buffer is then written directly, since the memcpy below
        // would overrun rgb.
        if (cb + cch > sizeof rgb) {
            Flush();
            if (cch > sizeof rgb) {
                fwrite(pch, 1, cch, pf);
                return;
            }
        }
        memcpy(rgb + cb, pch, cch);
        cb += cch;
    }
    void PutSz(const char* sz) { Put(sz, strlen(sz)); }
};

// Prints one line as read; a line without a line end (the file's last) gets the marker patch expects.
void PrintLine(OutBuf* pout, const char* szPrefix, const char* szLine) {
    const int32_t cb = CbDiffLine(szLine);
    pout->PutSz(szPrefix);
    pout->Put(szLine, cb);
    // The test for zero comes first because szLine[cb - 1] would otherwise read into the count
    // stored in front of the text. A lone CR counts as a line end here, as it does when reading.
    if (cb == 0 || (szLine[cb - 1] != '\n' && szLine[cb - 1] != '\r'))
        pout->PutSz("\n\\ No newline at end of file\n");
}

void PrintUsage(FILE* pf) {
    fputs("diff utility: compares two text files line by line\n", pf);
    fputs(szUsage, pf);
}

}  // namespace

// Carves a line out of the newest block as a four-byte count, the bytes and a NUL. Blocks are
// chained and not reallocated, so pointers to earlier lines stay valid. Returns null for a count
// out of range or when memory runs out, and *ppblk is then unchanged.
char* SzNewDiffLine(DiffLineBlock** ppblk, const char* pch, int32_t cb) {
    // The upper limit leaves room for the count, the NUL and the rounding, so the sizes derived
    // from cb stay well in range.
    if (cb < 0 || cb > INT32_MAX - 16)
        return nullptr;
    // Each line starts on a 4-byte boundary, after its count.
    const size_t cbNeed = (sizeof(int32_t) + (size_t)cb + 1 + 3) & ~(size_t)3;
    DiffLineBlock* pblk = *ppblk;
    // The space left in the old block is given up; the new block links back to it so that
    // FreeLineBlocks reaches both.
    if (!pblk || pblk->cbRoom - pblk->cbUsed < cbNeed) {
        const size_t cbRoom = cbNeed > 256 * 1024 ? cbNeed : 256 * 1024;
        DiffLineBlock* pblkNew = static_cast<DiffLineBlock*>(malloc(sizeof(DiffLineBlock) + cbRoom));
        if (!pblkNew)
            return nullptr;
        *pblkNew = {pblk, 0, cbRoom};
        *ppblk = pblk = pblkNew;
    }
    char* pb = pblk->rgb + pblk->cbUsed;
    pblk->cbUsed += cbNeed;
    memcpy(pb, &cb, sizeof cb);
    char* sz = pb + sizeof(int32_t);
    memcpy(sz, pch, cb);
    sz[cb] = 0;
    return sz;
}

// Works only on pointers made by SzNewDiffLine, which puts the count just before the text. Unlike
// strlen it gives the full length of a line that contains NUL bytes.
int32_t CbDiffLine(const char* sz) {
    int32_t cb;
    memcpy(&cb, sz - sizeof(int32_t), sizeof cb);
    return cb;
}

namespace {

void FreeLineBlocks(DiffLineBlock* pblk) {
    while (pblk) {
        // The link is read before the free, because it lives inside the block being released.
        DiffLineBlock* pblkNext = pblk->next;
        free(pblk);
        pblk = pblkNext;
    }
}

}  // namespace

// Releases an array made by RgszReadFileLines together with its lines. The slot before entry 0
// holds the chain of blocks and is also where the allocation starts, so the blocks must go first
// and the free must take rgsz - 1.
void FreeDiffLines(char** rgsz) {
    if (!rgsz)
        return;
    FreeLineBlocks(reinterpret_cast<DiffLineBlock*>(rgsz[-1]));
    free(rgsz - 1);
}

void FreeDiffOps(DiffOp* pop) {
    while (pop) {
        DiffOp* popNext = pop->next;
        free(pop);
        pop = popNext;
    }
}

// Returns the next line with its line end (LF, CR LF or a lone CR), or null. Null means either the
// end of the file or a failure, and only pdf->fFailed tells them apart, so the caller must check
// it after the last line. The line belongs to the chain at pdf->pblk.
char* SzReadDiffLine(DiffFile* pdf, const DiffOptions* popt) {
    // A line that ends inside the read-ahead buffer, CR LF included, and needs no collapsing is copied
    // from there at once; everything else goes byte by byte below, with the same result.
    if (!popt->fIgnoreSpace && pdf->chBack < 0 && pdf->ib < pdf->cb) {
        const uint8_t* pb = pdf->rgb + pdf->ib;
        const uint8_t* pbEnd = pdf->rgb + pdf->cb;
        const uint8_t* pbEol = PbFindLineEnd(pb, pbEnd);
        // A CR in the last buffered byte is left to the slow path, since only a refill can show
        // whether an LF follows.
        if (pbEol < pbEnd && (*pbEol == '\n' || pbEol + 1 < pbEnd)) {
            // "ab\r\n" gives 2 + 2 = 4 bytes, while "ab\r" followed by any other byte gives 2 + 1
            // = 3.
            const int32_t cb = (int32_t)(pbEol - pb) + (*pbEol == '\r' && pbEol[1] == '\n' ? 2 : 1);
            // A longer line falls through to the slow path, which reports it. Nothing has been
            // consumed yet, so that path starts at the same byte.
            if (cb <= cbDiffLineMax - 1) {
                char* sz = SzNewDiffLine(&pdf->pblk, reinterpret_cast<const char*>(pb), cb);
                if (!sz) {
                    ReportOutOfMemory();
                    pdf->fFailed = true;
                    return nullptr;
                }
                pdf->ib += cb;
                return sz;
            }
        }
    }
    char rgch[cbDiffLineMax];
    int32_t cb = 0;
    bool fAny = false;
    // Stores one byte; the buffer must keep room for the NUL.
    auto FStore = [&](int ch) {
        if (cb >= cbDiffLineMax - 1) {
            fprintf(g_diffcon.pfErr, "Line in file exceeded maximum length %d\n", cbDiffLineMax);
            pdf->fFailed = true;
            return false;
        }
        rgch[cb++] = (char)ch;
        return true;
    };
    for (;;) {
        if (!popt->fIgnoreSpace && pdf->chBack < 0 && pdf->ib < pdf->cb) {
            // The bytes before the next CR or LF go over in one copy, up to the length limit;
            // the byte that would pass it takes the path below and fails there.
            const uint8_t* pb = pdf->rgb + pdf->ib;
            int32_t cRun = (int32_t)(PbFindLineEnd(pb, pdf->rgb + pdf->cb) - pb);
            // With the buffer full this makes the run 0. The next byte is then read singly: EOF
            // ends the line normally, while another byte fails in FStore.
            if (cRun > cbDiffLineMax - 1 - cb)
                cRun = cbDiffLineMax - 1 - cb;
            if (cRun > 0) {
                memcpy(rgch + cb, pb, cRun);
                cb += cRun;
                pdf->ib += cRun;
                fAny = true;
            }
        }
        int ch = ChReadDiffFile(pdf);
        if (ch == EOF)
            break;
        fAny = true;
        // A run of blanks and tabs becomes one blank, so "a \t b" is stored as "a b". A run at the
        // start or end of a line also leaves one blank and is not dropped altogether.
        if (popt->fIgnoreSpace && (ch == ' ' || ch == '\t')) {
            int chNext;
            do
                chNext = ChReadDiffFile(pdf);
            while (chNext == ' ' || chNext == '\t');
            // The byte that ended the run may be a CR or LF, so it is put back for the next turn
            // of the loop to handle. EOF is not put back, as a negative chBack means empty; the
            // next read meets the end again.
            if (chNext != EOF)
                pdf->chBack = chNext;
            ch = ' ';
        }
        if (!FStore(ch))
            return nullptr;
        if (ch == '\n')
            break;
        if (ch == '\r') {
            const int chNext = ChReadDiffFile(pdf);
            if (chNext == '\n') {
                if (!FStore(chNext))
                    return nullptr;
            } else if (chNext != EOF) {
                // The byte after a lone CR belongs to the next line, so it waits in chBack. The
                // next call then skips its direct copy, because that byte comes before those in
                // the buffer.
                pdf->chBack = chNext;
            }
            break;
        }
    }
    // Checked before fAny, because fread also returns 0 on an error and the loop above sees that
    // as EOF.
    if (ferror(pdf->pf)) {
        // A read that failed half-way would silently compare a shortened file.
        fprintf(g_diffcon.pfErr, "Could not open file %s", pdf->szPath);
        pdf->fFailed = true;
        return nullptr;
    }
    // No byte at all means the file ended at a line boundary. An empty file therefore gives no
    // lines, and a final line end does not add an empty one.
    if (!fAny)
        return nullptr;
    char* sz = SzNewDiffLine(&pdf->pblk, rgch, cb);
    if (!sz) {
        ReportOutOfMemory();
        pdf->fFailed = true;
    }
    return sz;
}

namespace {

// The stream of a literal path when it opens a disk file.
FILE* PfOpenLiteral(const wchar_t* wzLiteral) {
    HANDLE h = ::CreateFileW(wzLiteral, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                             FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return nullptr;
    // The open can also succeed on something like a pipe or a console, so the type is asked from
    // the handle itself.
    if (::GetFileType(h) != FILE_TYPE_DISK) {
        ::CloseHandle(h);
        return nullptr;
    }
    // From here the descriptor owns the handle, and after _fdopen the stream owns the descriptor.
    // That is why the failure below calls _close and not CloseHandle, and why the caller's fclose
    // releases everything.
    int fd = _open_osfhandle((intptr_t)h, _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        ::CloseHandle(h);
        return nullptr;
    }
    FILE* pf = _fdopen(fd, "rb");
    if (!pf)
        _close(fd);
    return pf;
}

}  // namespace

// The tool stands apart from the toolbox, so it opens as the toolbox's one open does: the literal
// ("\\?\") form of the full path, so that "aux.c" is the file, and only a disk file is read.
FILE* PfOpenFileToRead(const wchar_t* wzPath) {
    auto fSlash = [](wchar_t wch) { return wch == L'\\' || wch == L'/'; };
    if (fSlash(wzPath[0]) && fSlash(wzPath[1]) && (wzPath[2] == L'.' || wzPath[2] == L'?') && fSlash(wzPath[3])) {
        // The device namespace is no file; a path typed in the literal form is taken as it
        // stands, on a drive or a share only.
        const wchar_t* pwz = wzPath + 4;
        // Setting bit 0x20 folds the drive letter to lower case, so both "C:\" and "c:\" pass.
        bool fDrive = ((pwz[0] | 0x20) >= L'a' && (pwz[0] | 0x20) <= L'z') && pwz[1] == L':' && fSlash(pwz[2]);
        if (wzPath[2] == L'.' || (!fDrive && _wcsnicmp(pwz, L"UNC\\", 4) != 0))
            return nullptr;
        return PfOpenLiteral(wzPath);
    }
    // Ends up just past the last slash, or past the colon of a drive prefix: "src\aux.c" gives
    // "aux.c" and "C:foo" gives "foo".
    const wchar_t* pwzName = wzPath;
    for (const wchar_t* p = wzPath; *p; p++)
        if (fSlash(*p) || (*p == L':' && p == wzPath + 1))
            pwzName = p + 1;
    // The name as the system keeps any other: without trailing dots and blanks ("nul." is "nul").
    size_t cwchName = wcslen(pwzName);
    while (cwchName && (pwzName[cwchName - 1] == L'.' || pwzName[cwchName - 1] == L' '))
        cwchName--;
    // The folder is made full with a stand-in name: the system turns a device's name into the device.
    wchar_t wzProbe[1024], wzFull[1024];
    size_t cwchDir = (size_t)(pwzName - wzPath);
    if (cwchDir + 2 > 1024 || cwchName + 8 > 1024)
        return nullptr;
    wmemcpy(wzProbe, wzPath, cwchDir);
    wzProbe[cwchDir] = L'x';
    wzProbe[cwchDir + 1] = 0;
    // The first 8 characters of wzFull stay free, so that the longest prefix can be put in front
    // of the full path without a second buffer.
    DWORD cwch = ::GetFullPathNameW(wzProbe, 1024 - 8, wzFull + 8, nullptr);
    // A result of 0 is a failure, and one at or above the room means that the path did not fit.
    // The final x must still be there because the real name is written over it: "src\x" may become
    // "C:\w\src\x" and then "C:\w\src\aux.c".
    if (cwch == 0 || cwch >= 1024 - 8 || wzFull[8 + cwch - 1] != L'x' || cwch + cwchName + 8 >= 1024)
        return nullptr;
    wmemcpy(wzFull + 8 + cwch - 1, pwzName, cwchName);
    wzFull[8 + cwch - 1 + cwchName] = 0;
    wchar_t* pwzStart;
    if (wzFull[8] == L'\\' && wzFull[9] == L'\\') {   // a share: "\\?\UNC\server\..."
        // From index 2 the eight characters of "\\?\UNC\" end at index 9, over the share's own two
        // backslashes, and the server name follows at index 10.
        pwzStart = wzFull + 2;
        wmemcpy(pwzStart, L"\\\\?\\UNC", 7);
        pwzStart[7] = L'\\';
        memmove(pwzStart + 8, wzFull + 10, (wcslen(wzFull + 10) + 1) * sizeof(wchar_t));
    } else {
        // The drive path starts at index 8, so a four-character prefix begins at index 4.
        pwzStart = wzFull + 4;
        wmemcpy(pwzStart, L"\\\\?\\", 4);
    }
    return PfOpenLiteral(pwzStart);
}

// Reads a whole file into a null-terminated array that the caller releases with FreeDiffLines. An
// empty file gives a valid array with a count of 0; null means that a failure was already
// reported. cLinesRoom is only the first guess, as the array doubles when full.
char** RgszReadFileLines(const wchar_t* wzPath, int32_t* pcLines, int32_t cLinesRoom, const DiffOptions* popt) {
    *pcLines = 0;
    char* szPath = SzUtf8OfWz(wzPath);
    if (!szPath) {
        ReportOutOfMemory();
        return nullptr;
    }
    FILE* pf = PfOpenFileToRead(wzPath);
    if (!pf) {
        fprintf(g_diffcon.pfErr, "Could not open file %s", szPath);
        free(szPath);
        return nullptr;
    }
    DiffFile* pdf = static_cast<DiffFile*>(malloc(sizeof(DiffFile)));
    int32_t cRoom = cLinesRoom > 0 ? cLinesRoom : 1;
    // One pointer in front of the entries keeps the lines' blocks.
    char** rgszBase = static_cast<char**>(malloc(((size_t)cRoom + 2) * sizeof(char*)));
    if (!pdf || !rgszBase) {
        ReportOutOfMemory();
        free(pdf);
        free(rgszBase);
        fclose(pf);
        free(szPath);
        return nullptr;
    }
    pdf->pf = pf;
    pdf->szPath = szPath;
    pdf->ib = pdf->cb = 0;
    pdf->chBack = -1;
    pdf->fFailed = false;
    pdf->pblk = nullptr;
    char** rgsz = rgszBase + 1;
    rgsz[-1] = nullptr;
    rgsz[0] = nullptr;

    if (g_diffcon.fTrace)
        fprintf(g_diffcon.pfOut, "reading file %s:\n", szPath);
    int32_t cLines = 0;
    bool fOk = true;
    while (char* sz = SzReadDiffLine(pdf, popt)) {
        if (cLines == cRoom) {
            // The limit keeps the doubled count within int32_t. The result goes to a separate
            // variable because a failed realloc leaves the old array alive, and it must still be
            // freed through rgsz.
            char** rgszNew = cRoom <= INT32_MAX / 2 - 2
                                 ? static_cast<char**>(realloc(rgsz - 1, ((size_t)cRoom * 2 + 2) * sizeof(char*)))
                                 : nullptr;
            if (!rgszNew) {
                ReportOutOfMemory();
                fOk = false;
                break;
            }
            rgsz = rgszNew + 1;
            cRoom *= 2;
        }
        rgsz[cLines] = sz;
        // The terminator is rewritten after each line, so the array is well formed whenever the
        // loop stops.
        rgsz[++cLines] = nullptr;
        if (g_diffcon.fTrace && cLines <= cLinesTraced) {
            fprintf(g_diffcon.pfOut, "%s: %d:", szPath, cLines - 1);
            fwrite(sz, 1, CbDiffLine(sz), g_diffcon.pfOut);
        }
    }
    // The loop ends on null both at the end of the file and on a failure; without this check a
    // partly read file would be compared as if complete.
    if (pdf->fFailed)
        fOk = false;
    if (fOk && g_diffcon.fTrace)
        fputs("\n", g_diffcon.pfOut);
    // The array takes over the blocks here, before pdf is freed and before the failure path calls
    // FreeDiffLines, which finds the lines through this slot.
    rgsz[-1] = reinterpret_cast<char*>(pdf->pblk);
    fclose(pf);
    free(pdf);
    free(szPath);
    if (!fOk) {
        FreeDiffLines(rgsz);
        return nullptr;
    }
    *pcLines = cLines;
    return rgsz;
}

// Matches PfnDiffElement; the engine passes absolute indices, so no offset is added.
const void* DiffLineAt(const void* pvLines, int32_t i, void*) {
    return static_cast<char* const*>(pvLines)[i];
}

int DiffCompareIgnoringEol(const char* szA, const char* szB, bool fIgnoreCase) {
    const int32_t cbA = CbCompared(szA, true), cbB = CbCompared(szB, true);
    // Lines of different length cannot be equal, so the bytes are not looked at. The order is by
    // length first, unlike in CompareBytes; for the engine only zero or nonzero matters.
    if (cbA != cbB)
        return cbA < cbB ? -1 : 1;
    return CompareBytes(szA, cbA, szB, cbB, fIgnoreCase);
}

int DiffCompareLines(const void* pvA, const void* pvB, void* pvOptions) {
    const DiffOptions* popt = static_cast<const DiffOptions*>(pvOptions);
    const char* szA = static_cast<const char*>(pvA);
    const char* szB = static_cast<const char*>(pvB);
    if (popt->fIgnoreEol)
        return DiffCompareIgnoringEol(szA, szB, popt->fIgnoreCase);
    return CompareBytes(szA, CbDiffLine(szA), szB, CbDiffLine(szB), popt->fIgnoreCase);
}

// Hashes exactly what DiffCompareLines looks at: the same count of bytes under -n and the same
// folding under -i. An option that changes one must change the other, since the engine relies on
// equal lines having equal hashes.
uint32_t DiffHashLine(const void* pvLine, void* pvOptions) {
    const DiffOptions* popt = static_cast<const DiffOptions*>(pvOptions);
    const uint8_t* pb = static_cast<const uint8_t*>(pvLine);
    const int32_t cb = CbCompared(static_cast<const char*>(pvLine), popt->fIgnoreEol);
    // Eight bytes at a time; with -i each byte a-z is first made upper case, as the compare does.
    constexpr uint64_t grfLow = 0x0101010101010101ull, grfHigh = 0x8080808080808080ull;
    auto Fold = [&](uint64_t w) {
        if (popt->fIgnoreCase) {
            // Clearing the top bits keeps the additions below from carrying into the next byte:
            // the largest sum is 0x7F + 0x1F = 0x9E.
            const uint64_t w7 = w & ~grfHigh;
            // Adding 0x1F sets the top bit from 'a' upwards, and adding 5 sets it only above 'z'.
            // So 'a' gives 0x80 and 0x66 and is marked, while '{' gives 0x9A and 0x80 and is not.
            // The ~w drops bytes that had the top bit set from the start.
            const uint64_t grfLower = (w7 + (0x80 - 'a') * grfLow) & ~(w7 + (0x80 - 'z' - 1) * grfLow) & ~w & grfHigh;
            // A marked byte holds 0x80, which shifted right by 2 is 0x20, the distance from 'a'
            // (0x61) to 'A' (0x41).
            w -= grfLower >> 2;
        }
        return w;
    };
    // The length goes into the seed because the tail is padded with zeros: without it "a" and "a"
    // followed by a NUL byte would hash alike.
    uint64_t hash = 0x9e3779b97f4a7c15ull ^ (uint64_t)cb;
    int32_t i = 0;
    for (; cb - i >= 8; i += 8) {
        uint64_t w;
        memcpy(&w, pb + i, 8);
        hash = (hash ^ Fold(w)) * 0xff51afd7ed558ccdull;
        hash ^= hash >> 32;
    }
    if (i < cb) {
        uint64_t w = 0;  // byte by byte: a memcpy of a variable count is a library call
        // Going backwards puts the first byte lowest, as the memcpy above does on a little-endian
        // machine: "abc" becomes 0x636261. The unused high bytes stay 0, which Fold leaves alone.
        for (int32_t ib = cb - 1; ib >= i; --ib)
            w = w << 8 | pb[ib];
        hash = (hash ^ Fold(w)) * 0xc4ceb9fe1a85ec53ull;
        hash ^= hash >> 29;
    }
    // Every bit of the state must reach the low half: folding the halves together as the steps do
    // would cancel the last step's and drop four bytes of the line.
    hash ^= hash >> 33;
    hash *= 0xff51afd7ed558ccdull;
    hash ^= hash >> 33;
    return (uint32_t)hash;
}

// Turns the engine's script into a linked list in file order, which the caller frees with
// FreeDiffOps. Returns 0, or -1 with *ppop null. Two equal files give only a match, and two empty
// ones may give no operation at all.
int DiffComputeOps(char** rgszA, int32_t cA, char** rgszB, int32_t cB, const DiffOptions* popt, DiffOp** ppop) {
    *ppop = nullptr;
    if (g_diffcon.fTrace)
        fputs("\ncompute...\n", g_diffcon.pfOut);
    DiffScript script = {};
    // The callbacks receive the options as their context and read them as const, so the cast does
    // not lead to a write. The limit 0 lets the search run to any distance.
    if (DiffShortestEdit(rgszA, 0, cA, rgszB, 0, cB, DiffLineAt, DiffCompareLines, DiffHashLine,
                         const_cast<DiffOptions*>(popt), 0, &script) < 0) {
        fputs("diff() failed", g_diffcon.pfErr);
        return -1;
    }
    DiffOp* popHead = nullptr;
    // Points at the link to fill next, so the first operation needs no special case and the list
    // keeps the script's order.
    DiffOp** ppopTail = &popHead;
    // The next unread line on each side. The engine gives an offset in one array only, so the
    // position in the other has to be tracked here.
    int32_t posA = 0, posB = 0;
    int rc = 0;
    for (int32_t iedit = 0; iedit < script.count; ++iedit) {
        const DiffEdit& edit = script.rgedit[iedit];
        DiffOp op = {};
        const bool fTrace = g_diffcon.fTrace;
        switch (edit.op) {
        case diffeMatch:
            if (fTrace)
                fprintf(g_diffcon.pfOut, " mat: a=%d:b=%d    offset in a: %d len: %d\n", posA, posB, edit.offset,
                        edit.length);
            op = {diffopMatch, edit.offset, edit.length, posB, edit.length, nullptr};
            posB += edit.length;
            posA = edit.offset + edit.length;
            break;
        case diffeInsert:
            if (fTrace)
                fprintf(g_diffcon.pfOut, "+ins a=%d:b=%d    offset in b: %d len: %d\n", posA, posB, edit.offset,
                        edit.length);
            // For an insert startA is the line of A before it, with a nominal count of 1. At the
            // head of the file that is -1, which DiffPrintNormal turns into 0, as in "0a1,2".
            op = {diffopInsert, posA - 1, 1, edit.offset, edit.length, nullptr};
            posB = edit.offset + edit.length;
            break;
        case diffeDelete:
            if (fTrace)
                fprintf(g_diffcon.pfOut, "-del a=%d:b=%d    offset in a: %d len: %d\n", posA, posB, edit.offset,
                        edit.length);
            // The mirror image of an insert: startB is the line of B before the gap, or -1 at the
            // head.
            op = {diffopDelete, edit.offset, edit.length, posB - 1, 1, nullptr};
            posA = edit.offset + edit.length;
            break;
        default:
            fputs("Unknown op code", g_diffcon.pfErr);
            rc = -1;
            break;
        }
        if (rc < 0)
            break;
        DiffOp* pop = static_cast<DiffOp*>(malloc(sizeof(DiffOp)));
        if (!pop) {
            ReportOutOfMemory();
            rc = -1;
            break;
        }
        *pop = op;
        *ppopTail = pop;
        ppopTail = &pop->next;
    }
    FreeDiffScript(&script);
    if (rc < 0) {
        FreeDiffOps(popHead);
        return -1;
    }
    *ppop = popHead;
    return 0;
}

// Rewrites the list in place by turning a delete directly followed by an insert at the same spot
// into one change. The first node stays the first, so the caller's pointer remains valid for
// printing and freeing, even after a return of -1.
int DiffMergeChanges(DiffOp* pop) {
    const bool fTrace = g_diffcon.fTrace;
    FILE* pfTrace = g_diffcon.pfOut;
    if (fTrace)
        fputs("\n\nanalyze...\n", pfTrace);
    int32_t shift = 0;  // B line number minus A line number at this point
    for (; pop; pop = pop->next) {
        DiffOp* popNext = pop->next;
        if (pop->op == diffopDelete && popNext && popNext->op == diffopInsert && shift + pop->startA == popNext->startB) {
            if (fTrace)
                fprintf(pfTrace, "merg: lnA=%d lnB=%d  (%d,%d) (%d,%d)\n", shift, 0, pop->startA,
                        pop->startA + pop->countA - 1, popNext->startB, popNext->startB + popNext->countB - 1);
            pop->op = diffopChange;
            // The delete held only the line before the gap on the B side, so the insert's real
            // range replaces it before that node is unlinked and freed.
            pop->startB = popNext->startB;
            pop->countB = popNext->countB;
            pop->next = popNext->next;
            free(popNext);
            shift += pop->countB - pop->countA;
        } else if (pop->op == diffopDelete || pop->op == diffopInsert) {
            const bool fDel = pop->op == diffopDelete;
            if (fTrace)
                fprintf(pfTrace, fDel ? "-del: lnA=%d lnB=%d  (%d,%d) (%d,%d)\n" : "+ins: lnA=%d lnB=%d  (%d,%d) (%d,%d)\n",
                        shift, 0, pop->startA, pop->startA + pop->countA - 1, pop->startB,
                        pop->startB + pop->countB - 1);
            // Deleted lines put B behind A and inserted lines put it ahead; a match leaves the
            // shift alone.
            shift += fDel ? -pop->countA : pop->countB;
        } else {
            if (fTrace) {
                fprintf(pfTrace, " mat: lnA=%d lnB=%d  (%d,%d) (%d,%d)\n", shift, 0, pop->startA,
                        pop->startA + pop->countA - 1, pop->startB, pop->startB + pop->countB - 1);
                if (!FAssert(pop->countA == pop->countB))
                    return -1;
            }
            continue;
        }
        if (fTrace)
            fprintf(pfTrace, " now: lnA=%d lnB=%d\n", shift, 0);
    }
    return 0;
}

// Prints zero-based indices as one-based line numbers. The two arrays must be those the operations
// were computed from. Returns -1 on an unknown operation or, while tracing, on an empty range; the
// text gathered so far still goes out.
int DiffPrintNormal(FILE* pf, const DiffOp* pop, char** rgszA, char** rgszB, const DiffOptions* popt) {
    const bool fTrace = g_diffcon.fTrace;
    const bool fLines = !popt->fCommandsOnly;
    char szA[32], szB[32], szCmd[80];
    // Its destructor flushes on each return, so the bytes reach the stream before DiffToolMain
    // checks it for write errors.
    OutBuf out(pf);
    OutBuf* pout = &out;
    for (; pop; pop = pop->next) {
        if (fTrace)
            out.Flush();   // what was printed goes out before a failed check is reported
        switch (pop->op) {
        case diffopMatch:
            break;
        case diffopInsert:
            if (fTrace && !FAssert(pop->countB > 0))
                return -1;
            FormatRange(szB, sizeof szB, pop->startB + 1, pop->countB);
            // startA is the line before the insert, so adding 1 gives its one-based number: new
            // lines after the second line of A print as "2a3".
            snprintf(szCmd, sizeof szCmd, "%da%s\n", pop->startA + 1, szB);
            out.PutSz(szCmd);
            for (int32_t i = 0; fLines && i < pop->countB; ++i)
                PrintLine(pout, "> ", rgszB[pop->startB + i]);
            break;
        case diffopDelete:
            if (fTrace && !FAssert(pop->countA > 0))
                return -1;
            FormatRange(szA, sizeof szA, pop->startA + 1, pop->countA);
            snprintf(szCmd, sizeof szCmd, "%sd%d\n", szA, pop->startB + 1);
            out.PutSz(szCmd);
            for (int32_t i = 0; fLines && i < pop->countA; ++i)
                PrintLine(pout, "< ", rgszA[pop->startA + i]);
            break;
        case diffopChange:
            if (fTrace && !FAssert(pop->countA > 0 && pop->countB > 0))
                return -1;
            FormatRange(szA, sizeof szA, pop->startA + 1, pop->countA);
            FormatRange(szB, sizeof szB, pop->startB + 1, pop->countB);
            snprintf(szCmd, sizeof szCmd, "%sc%s\n", szA, szB);
            out.PutSz(szCmd);
            if (fLines) {
                for (int32_t i = 0; i < pop->countA; ++i)
                    PrintLine(pout, "< ", rgszA[pop->startA + i]);
                out.PutSz("---\n");
                for (int32_t i = 0; i < pop->countB; ++i)
                    PrintLine(pout, "> ", rgszB[pop->startB + i]);
            }
            break;
        default:
            // Flushed by hand so that the text printed so far goes out before the message; the
            // destructor would run only after it.
            out.Flush();
            fputs("Unknown op code", g_diffcon.pfErr);
            return -1;
        }
    }
    return 0;
}

// Returns 0 when the diff was computed and written, whether or not the files differ, and -1 for
// wrong usage or any failure. The two streams stay open and belong to the caller.
int DiffToolMain(int argc, wchar_t** argv, FILE* pfOut, FILE* pfErr) {
    g_diffcon = {pfOut, pfErr, false};
    DiffOptions opt = {};
    bool fUsage = argc < 3;
    // The last two arguments are taken as paths even if they begin with a dash, so options must
    // come before them.
    for (int iarg = 1; !fUsage && iarg < argc - 2; ++iarg) {
        const wchar_t* wz = argv[iarg];
        if (wcscmp(wz, L"-i") == 0)
            opt.fIgnoreCase = 1;
        else if (wcscmp(wz, L"-b") == 0)
            opt.fIgnoreSpace = 1;
        else if (wcscmp(wz, L"-B") == 0)
            opt.fIgnoreBlank = 1;
        else if (wcscmp(wz, L"-n") == 0)
            opt.fIgnoreEol = 1;
        else if (wcscmp(wz, L"-C") == 0)
            opt.fCommandsOnly = 1;
        else if (wcscmp(wz, L"-D") == 0)
            g_diffcon.fTrace = true;
        else
            fUsage = true;
    }
    if (fUsage) {
        PrintUsage(pfOut);
        fflush(pfOut);
        return -1;
    }

    const wchar_t* wzA = argv[argc - 2];
    const wchar_t* wzB = argv[argc - 1];
    DiffOptions optRaw = opt;
    // The first reading keeps whitespace as it is; under -b the files are read again below with
    // runs collapsed.
    optRaw.fIgnoreSpace = 0;
    int32_t cA = 0, cB = 0;
    char** rgszA = RgszReadFileLines(wzA, &cA, 5000, &optRaw);
    // The second file is not opened once the first has failed, so only one error is reported.
    char** rgszB = rgszA ? RgszReadFileLines(wzB, &cB, 5000, &optRaw) : nullptr;
    char** rgszSpaceA = nullptr;
    char** rgszSpaceB = nullptr;
    DiffOp* pop = nullptr;
    bool fOk = rgszA && rgszB;
    if (fOk && opt.fIgnoreSpace) {
        int32_t cSpaceA = 0, cSpaceB = 0;
        rgszSpaceA = RgszReadFileLines(wzA, &cSpaceA, 2, &opt);
        rgszSpaceB = rgszSpaceA ? RgszReadFileLines(wzB, &cSpaceB, 2, &opt) : nullptr;
        fOk = rgszSpaceA && rgszSpaceB;
        // Collapsing does not change the line structure, but the counts are still taken from the
        // arrays that are about to be compared.
        cA = cSpaceA;
        cB = cSpaceB;
    }
    // Comparing and printing share this one choice, because the operations index into these
    // arrays. Under -b the printed lines are therefore the collapsed ones.
    char** rgszCmpA = opt.fIgnoreSpace ? rgszSpaceA : rgszA;
    char** rgszCmpB = opt.fIgnoreSpace ? rgszSpaceB : rgszB;
    // Each step runs only if all before it succeeded, while the cleanup below runs in every case;
    // the free functions accept the pointers that are still null.
    fOk = fOk && DiffComputeOps(rgszCmpA, cA, rgszCmpB, cB, &opt, &pop) == 0;
    fOk = fOk && DiffMergeChanges(pop) == 0;
    fOk = fOk && DiffPrintNormal(pfOut, pop, rgszCmpA, rgszCmpB, &opt) == 0;
    FreeDiffOps(pop);
    FreeDiffLines(rgszA);
    FreeDiffLines(rgszB);
    FreeDiffLines(rgszSpaceA);
    FreeDiffLines(rgszSpaceB);
    // Buffered output may fail only when it is flushed, so the result is settled after this;
    // ferror also catches a write that failed earlier.
    if (fflush(pfOut) != 0 || ferror(pfOut)) {
        // Output cut short by a full disk or a closed pipe must not pass for a complete diff.
        if (fOk)
            fputs("Could not write the output", pfErr);
        fOk = false;
    }
    return fOk ? 0 : -1;
}
