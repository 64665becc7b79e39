// docload.cpp: loading files into documents.
#include "doc/docload.h"
#include "doc/doclang.h"
#include "doc/mrklink.h"
#include "doc/docedit.h"
#include "doc/docfetch.h"
#include "doc/undo.h"
#include "desk/bookmark.h"
#include "lang/parse.h"
#include "lang/parsecache.h"
#include "project/projdb.h"
#include "project/project.h"
#include "shell/config.h"
#include "shell/hubinit.h"
#include "toolbox/bytescan.h"
#include "toolbox/dlgalert.h"
#include "toolbox/erc.h"
#include "toolbox/filepath.h"
#include "toolbox/strings.h"
#include "toolbox/winuni.h"
#include <windows.h>
#include <cstring>
#include <vector>

namespace {

int cQuietLoads;
bool fCacheReadLoad;   // the next open is transient: its file read through the cache, not a view

constexpr int cbChunk = 8192;
constexpr int cbLoadChunk = 65536;   // the loader's reads: long enough for the system to read them directly
constexpr int clnPerRun = 500;
constexpr int32_t cProjSymbolsLoadMax = 10000;   // records a list is rebuilt from at most
// Longest piece a run of LF bytes (no line end in CR and undetermined files) makes: with a CR or
// CR LF after it, or CR LF added to a last line, its length still fits below the 16-bit stored
// length's 65535, which could not give a line's true size.
constexpr uint32_t cbPieceMax = 65530;

const char* const rgszBinaryExt[] = {
    ".exe", ".dll", ".bmp", ".png", ".jpg", ".gif", ".tif", ".obj", ".dib",
    ".corprojb", ".corprojd", ".corp_symb", ".corp_symd", ".corp_xab", ".corp_xad", ".corp_xsb", ".corp_xsd",
    ".corp_xm", ".corp_xr", ".corwork",
};

void RaiseReadError(const char* szLog)
{
    ErcRaise("docload", __LINE__, "File read error");
    LogError("%s", szLog);
}

// The line-length array and block index under construction.
struct LoadState {
    Doc*     pdoc;
    Fn       fn;
    int32_t  cln;        // lines ended so far
    uint32_t ibLine;     // start offset of the current line
    int      countdown;  // lines until the next run starts (whole-file loads)
    bool     fWhole;
    int32_t  growBy;     // line-length array growth, in entries
    bool     fRunAtNextLine;  // the next line starts a run of its own
};

bool FAppendRun(LoadState* pls, int32_t lnFirst, Fn fn, uint32_t ib)
{
    HeapBlock* h = pls->pdoc->hrglBlocks;
    int n = CrglOf(h);
    // The last entry is always the open terminator slot: turn it into the run, add a new one.
    // The index was sized from the estimate; it only grows here.
    if (n + 1 <= PrglOf(h)->capacity)
        PrglOf(h)->count = n + 1;
    else if (!FRglSetCount(h, n + 1))
        return false;
    DocRun* prun = reinterpret_cast<DocRun*>(PbRglEntry(h, n - 1));
    prun->lnFirst = lnFirst;
    prun->bits = 0;
    SetFnOfRun(prun, fn);
    prun->offset = ib;
    prun->generation = 0;
    DocRun* pterm = reinterpret_cast<DocRun*>(PbRglEntry(h, n));
    *pterm = *prun;
    return true;
}

DocRun* PrunLast(LoadState* pls)
{
    HeapBlock* h = pls->pdoc->hrglBlocks;
    return reinterpret_cast<DocRun*>(PbRglEntry(h, CrglOf(h) - 2));
}

// Ends the current line of len bytes. fPiece: it was cut at the length limit, not by a line end.
bool FEndLine(LoadState* pls, uint32_t len, bool fPiece)
{
    Doc* pdoc = pls->pdoc;
    if (pls->cln >= 2147483646) {
        ErcSet("Too many lines in file.  Cannot open.");
        AlertWarning("%s", "Too many lines in file.  Cannot open.");
        return false;
    }
    if (pls->fRunAtNextLine || (pls->fWhole && pls->countdown <= 0)) {
        if (!FAppendRun(pls, pls->cln, pls->fn, pls->ibLine))
            return false;
        pls->countdown = clnPerRun;
        pls->fRunAtNextLine = false;
    }
    if (CLineSlots(pdoc) <= pls->cln + 1) {
        // Past the estimate the array grows by a quarter at least, so a poor estimate costs
        // few copies.
        uint64_t cGrow = uint64_t(CLineSlots(pdoc)) / 4 > uint64_t(pls->growBy) ? uint64_t(CLineSlots(pdoc)) / 4
                                                                                 : uint64_t(pls->growBy);
        uint64_t cb = (uint64_t(CLineSlots(pdoc)) + cGrow) * 2;
        if (cb > 0x7FFFFFFF || !FResizeH(pdoc->hLineLengths, static_cast<uint32_t>(cb), true)) {
            ErcRaiseLowMemory();
            return false;
        }
    }
    uint16_t cbStored = len >= cbStoredHuge ? cbStoredHuge : static_cast<uint16_t>(len);
    PcbLines(pdoc)[pls->cln] = cbStored;
    if (len >= cbStoredHuge) {
        pdoc->flags |= fDocHugeLine;
        pls->fRunAtNextLine = true;
    }
    if (len >= static_cast<uint32_t>(cchLineMax))
        pdoc->flags2 |= fDoc2LongLines;
    if (fPiece) {
        // The piece ends its run, so saving can tell it has no line end of its own.
        PrunLast(pls)->bits |= runSplitEnd;
        pdoc->flags2 |= fDoc2UnsplitLines;
        pls->fRunAtNextLine = true;
    }
    ++pls->cln;
    --pls->countdown;
    pls->ibLine += len;
    return true;
}

// Length of the UTF-8 sequence a lead byte announces (1 for anything else).
int CbSeqOfLead(unsigned char b)
{
    if (b >= 0xF0 && b <= 0xF4)
        return 4;
    if (b >= 0xE0)
        return b <= 0xEF ? 3 : 1;
    if (b >= 0xC2)
        return 2;
    return 1;
}

// Lines in [ibFrom, ibTo), from the line ends in a sample at its start and a margin of an
// eighth: the line-length array is sized once from it (a fixed guess when the sample fails).
int64_t ClnEstimate(Fn fn, int64_t ibFrom, int64_t ibTo)
{
    constexpr uint32_t cbSampleMax = 65536;
    int64_t cbRange = ibTo - ibFrom;
    uint32_t cbSample = cbRange < cbSampleMax ? static_cast<uint32_t>(cbRange) : cbSampleMax;
    if (cbSample == 0)
        return 1;
    std::vector<uint8_t> sample(cbSample);
    uint32_t cbGot = 0;
    const void* pv = PvReadAtFn(fn, static_cast<uint32_t>(ibFrom), sample.data(), cbSample, &cbGot);
    if (!pv || cbGot == 0)
        return cbRange / 20;
    const uint8_t* pb = static_cast<const uint8_t*>(pv);
    int64_t cLf = 0, cCr = 0;
    for (const uint8_t *p = pb, *pEnd = pb + cbGot; (p = PbFindEitherByte(p, pEnd, '\n', '\r')) < pEnd; ++p)
        ++(*p == '\n' ? cLf : cCr);
    int64_t cEnds = (cLf > cCr ? cLf : cCr) + 1;
    return cbRange * cEnds / cbGot + cbRange * cEnds / cbGot / 8 + 16;
}

}  // namespace

void BeginQuietLoad() { ++cQuietLoads; }
void EndQuietLoad()
{
    if (cQuietLoads > 0)
        --cQuietLoads;
}
bool FQuietLoad() { return cQuietLoads > 0; }

bool FBinaryFileName(const char* szPath)
{
    const char* pchExt = PchExtOfPath(szPath);
    if (!pchExt || !*pchExt)
        return false;
    for (const char* sz : rgszBinaryExt)
        if (_stricmp(pchExt, sz) == 0)
            return true;
    return false;
}

int32_t CpUsableOrUtf8(int32_t cp)
{
    return cp == cpUtf16BE || cp == cpUtf16BEBom || FCodePageConvertible(cp) ? cp : cpUtf8;
}

int32_t UTFTypeOfTextFile(Fn fn)
{
    uint32_t cb = CbOfFn(fn);
    unsigned char rgb[1024];
    uint32_t cbRead = cb < sizeof rgb ? cb : sizeof rgb;
    if (cbRead == 0)
        return -1;
    SeekFn(fn, 0);
    if (!FReadFn(fn, rgb, cbRead)) {
        RaiseReadError("UTFTypeOfTextFile: file read error");
        return -1;
    }
    if (cbRead >= 2 && rgb[0] == 0xFF && rgb[1] == 0xFE)
        return cpUtf16Bom;
    if (cbRead >= 2 && rgb[0] == 0xFE && rgb[1] == 0xFF)
        return cpUtf16BEBom;
    if (cbRead >= 3 && rgb[0] == 0xEF && rgb[1] == 0xBB && rgb[2] == 0xBF)
        return cpUtf8Bom;
    if (cb < 2)
        return -1;
    for (uint32_t i = 0; i + 1 < cbRead; i += 2)
        if (rgb[i] == 0x20 && rgb[i + 1] == 0)
            return cpUtf16;
    return -1;
}

int KsadOfTextFile(Fn fn)
{
    char rgb[cbChunk];
    uint32_t cbTotal = 0;
    bool fCr = false;
    SeekFn(fn, 0);
    uint32_t cbFile = CbOfFn(fn);
    // Read on until a line end decides or the file ends: a first line longer than any fixed
    // window would otherwise leave the kind undetermined, and then no line end would end a line.
    for (;;) {
        uint32_t cb = cbFile - cbTotal < cbChunk ? cbFile - cbTotal : cbChunk;
        if (cb == 0)
            return 0;
        if (!FReadFn(fn, rgb, cb)) {
            RaiseReadError("KsadOfTextFile: file read error");
            return -1;
        }
        cbTotal += cb;
        for (uint32_t i = 0; i < cb; ++i) {
            if (rgb[i] == '\n')
                return fCr ? 1 : 2;
            if (rgb[i] == '\r') {
                if (fCr)
                    return 3;
                fCr = true;
            }
        }
    }
}

bool FDocLoadLines(Doc* pdoc, Fn fn, int64_t ibFrom, int64_t ibTo)
{
    if (ibTo < 0) {
        ibFrom = 0;
        ibTo = CbOfFn(fn);
    }
    if (ibTo > CbOfFn(fn))
        ibTo = CbOfFn(fn);
    if (ibFrom > ibTo)
        ibFrom = ibTo;
    DocFetchInvalidate();
    RglInvalidateCache();
    int64_t est = ClnEstimate(fn, ibFrom, ibTo);
    if (est < 1)
        est = 1;
    if (est > 0x3FFFFFFF)
        est = 0x3FFFFFFF;
    HeapBlock* hcb = HAlloc(static_cast<uint32_t>(est * 2 + 2));
    if (!hcb)
        return false;
    HeapBlock* hrgl = HrglNew(sizeof(DocRun));
    int64_t crunEst = est / clnPerRun + 1;
    if (hrgl && !FRglSetCount(hrgl, static_cast<int>(crunEst < 2 ? 2 : crunEst))) {
        FreeH(hrgl);
        hrgl = nullptr;
    }
    if (!hrgl) {
        FreeH(hcb);
        return false;
    }
    // The old structure is kept until the load has succeeded: a failed reload must leave the
    // document reading its old lines, not runs into a copy that is about to be deleted.
    HeapBlock* hcbOld = pdoc->hLineLengths;
    HeapBlock* hrglOld = pdoc->hrglBlocks;
    uint32_t grfOld = pdoc->flags, grf2Old = pdoc->flags2;
    pdoc->hLineLengths = hcb;
    pdoc->hrglBlocks = hrgl;

    ClearOperationErrors();
    pdoc->flags &= ~(fDocEofChar | fDocHugeLine);
    pdoc->flags2 &= ~(fDoc2LongLines | fDoc2UnsplitLines | fDoc2ReadError);
    pdoc->flags |= fDocFinalEol;

    LoadState ls{};
    ls.pdoc = pdoc;
    ls.fn = fn;
    ls.ibLine = static_cast<uint32_t>(ibFrom);
    ls.fWhole = ibFrom == 0 && ibTo == CbOfFn(fn);
    ls.countdown = clnPerRun;
    ls.growBy = static_cast<int32_t>(est / 8 > 1000 ? est / 8 : 1000);
    // The first run: the open terminator slot becomes it.
    {
        DocRun* prun = reinterpret_cast<DocRun*>(PbRglEntry(hrgl, 0));
        *prun = DocRun{0, 0, static_cast<uint32_t>(ibFrom), 0};
        SetFnOfRun(prun, fn);
        PrglOf(hrgl)->count = 2;
        *reinterpret_cast<DocRun*>(PbRglEntry(hrgl, 1)) = *prun;
    }

    SetFnReadAhead(fn, true);
    bool fOk = true;
    int kind = KsadOfTextFile(fn);
    if (kind < 0)
        fOk = false;
    bool fEofOpt = FileOpts().UseEofChar != 0;
    uint32_t len = 0;         // bytes of the current line so far
    uint32_t lenBoundary = 0; // len before the last character start
    unsigned char bLead = 0;  // that character's first byte
    // A line that reached the limit at a character's end ends at the next byte, taking it along
    // when it is the line end (so no empty line follows); in a CR LF file a CR waits for its LF.
    enum { cutNone, cutFull, cutFullCr };
    int cutDue = cutNone;
    std::vector<char> buf(cbLoadChunk);
    char* rgb = buf.data();
    SeekFn(fn, static_cast<uint32_t>(ibFrom));
    for (int64_t ib = ibFrom; fOk && ib < ibTo;) {
        uint32_t cb = static_cast<uint32_t>(ibTo - ib < cbLoadChunk ? ibTo - ib : cbLoadChunk);
        if (!FReadFn(fn, rgb, cb)) {
            char szPath[256];
            GetFnPath(fn, szPath);
            ErcRaise("docload", __LINE__, "File read error for %s", szPath);
            fOk = false;
            break;
        }
        bool fStop = false;
        const uint8_t* pbChunk = reinterpret_cast<const uint8_t*>(rgb);
        for (uint32_t i = 0; i < cb && fOk; ++i) {
            if (__builtin_expect(cutDue == cutNone, 1)) {
                // Printable bytes and tabs only lengthen the line: take them in bulk, stopping
                // short of the byte that reaches the length limit.
                uint32_t cRun = static_cast<uint32_t>(PbFindNonPlain(pbChunk + i, pbChunk + cb) - (pbChunk + i));
                uint32_t cRoom = len + 1 < static_cast<uint32_t>(cchLineMax) ? cchLineMax - 1 - len : 0;
                if (cRun > cRoom)
                    cRun = cRoom;
                if (cRun) {
                    len += cRun;
                    lenBoundary = len - 1;
                    bLead = pbChunk[i + cRun - 1];
                    i += cRun - 1;
                    continue;
                }
            }
            unsigned char b = static_cast<unsigned char>(rgb[i]);
            if (__builtin_expect(cutDue != cutNone, 0)) {
                int cut = cutDue;
                cutDue = cutNone;
                bool fEnds = cut == cutFullCr ? b == '\n'
                                              : (b == '\n' && (kind == 1 || kind == 2)) || (b == '\r' && kind == 3);
                if (fEnds) {
                    fOk = FEndLine(&ls, len + 1, false);
                    len = 0;
                    continue;
                }
                if (cut == cutFull && b == '\r' && kind == 1) {
                    ++len;
                    cutDue = cutFullCr;
                    continue;
                }
                fOk = FEndLine(&ls, len, true);   // a CR waiting for its LF stays in the piece
                len = lenBoundary = 0;
                if (!fOk)
                    break;
            }
            if (b < 0x80 || b >= 0xC0) {
                lenBoundary = len;
                bLead = b;
            }
            if (b == '\n') {
                ++len;
                if (kind == 1 || kind == 2) {
                    fOk = FEndLine(&ls, len, false);
                    len = 0;
                } else if (len >= cbPieceMax) {
                    // LF bytes that end no line: cut before the stored length would saturate.
                    pdoc->flags |= fDocHugeLine;
                    fOk = FEndLine(&ls, len, true);
                    len = 0;
                }
            } else if (b == '\r') {
                ++len;
                if (kind == 3) {
                    fOk = FEndLine(&ls, len, false);
                    len = 0;
                } else if (len >= static_cast<uint32_t>(cchLineMax)) {
                    cutDue = kind == 1 ? cutFullCr : cutFull;
                }
            } else if (b == 26 && fEofOpt) {
                pdoc->flags |= fDocEofChar;   // the bytes before it are the last line
                fStop = true;
                break;
            } else {
                if ((b < 0x20 && b != '\t') || b >= 0x80)
                    pdoc->flags |= fDocNonAscii;
                ++len;
                if (len >= static_cast<uint32_t>(cchLineMax)) {
                    // Never cut a UTF-8 sequence: a character that does not end here goes whole
                    // to the next piece.
                    uint32_t cut = len;
                    if (b >= 0x80 && lenBoundary + CbSeqOfLead(bLead) > len && len - lenBoundary <= 3)
                        cut = lenBoundary;
                    if (cut == 0 || cut == len) {
                        cutDue = cutFull;
                    } else {
                        fOk = FEndLine(&ls, cut, true);
                        len -= cut;
                        lenBoundary = 0;
                    }
                }
            }
        }
        if (fStop)
            break;
        ib += cb;
    }
    if (fOk && len > 0) {
        // A last line without a line end: its text goes to the swap file with one.
        std::vector<char> tail(len);
        uint32_t cbOut = 0;
        const void* pv = PvReadAtFn(fn, ls.ibLine, tail.data(), len, &cbOut);
        if (!pv || cbOut < len) {
            ErcRaise("docload", __LINE__, "File read error");
            fOk = false;
        } else {
            if (pv != tail.data())
                memcpy(tail.data(), pv, len);
            uint32_t ibSwap;
            int32_t lnTail = ls.cln;
            fOk = FAppendLineToSwap(tail.data(), static_cast<int>(len), &ibSwap);
            if (fOk)
                fOk = FEndLine(&ls, len, false);
            if (fOk) {
                // The line was ended in the file's run; it now lives in the swap file.
                int irunLast = CrglOf(pdoc->hrglBlocks) - 2;
                DocRun* prun = PrunOfDoc(pdoc, irunLast);
                if (prun->lnFirst != lnTail) {
                    fOk = FAppendRun(&ls, lnTail, FnSwap(), ibSwap);
                } else {
                    SetFnOfRun(prun, FnSwap());
                    prun->offset = ibSwap;
                    prun->bits &= ~runSplitEnd;
                }
                PcbLines(pdoc)[lnTail] = static_cast<uint16_t>(len + 2);
                pdoc->flags &= ~fDocFinalEol;
                ls.ibLine = ibSwap + len + 2;
                ls.fn = FnSwap();
            }
        }
    }
    if (fOk) {
        // The terminator: the open slot after the last run, or a run just started at the end.
        HeapBlock* h = pdoc->hrglBlocks;
        int n = CrglOf(h);
        DocRun* plast = reinterpret_cast<DocRun*>(PbRglEntry(h, n - 2));
        if (n > 2 && plast->lnFirst == ls.cln) {
            FRglSetCount(h, n - 1);
            n = n - 1;
        }
        DocRun* pterm = reinterpret_cast<DocRun*>(PbRglEntry(h, n - 1));
        DocRun* prev = reinterpret_cast<DocRun*>(PbRglEntry(h, n - 2));
        *pterm = *prev;
        pterm->lnFirst = ls.cln;
        pterm->bits &= ~runSplitEnd;
        pterm->offset = ls.ibLine;
        FResizeH(pdoc->hLineLengths, static_cast<uint32_t>((ls.cln + 1) * 2), true);
        pdoc->cln = ls.cln;
        pdoc->lineEndKind = kind;
        FreeH(hcbOld);
        FreeH(hrglOld);
    } else {
        FreeH(pdoc->hLineLengths);
        FreeH(pdoc->hrglBlocks);
        pdoc->hLineLengths = hcbOld;
        pdoc->hrglBlocks = hrglOld;
        pdoc->flags = grfOld;
        pdoc->flags2 = grf2Old;
    }
    SetFnReadAhead(fn, false);
    DocFetchInvalidate();
    RglInvalidateCache();
    return fOk;
}

// ---- Private copies ----

namespace {

// Writes the UTF-8 form of UTF-16 text, a chunk at a time (a surrogate pair never splits).
bool FWriteUtf16AsUtf8(Fn fnDst, const wchar_t* pwch, size_t cwch)
{
    constexpr size_t cwchChunk = 32768;
    std::vector<char> buf(cwchChunk * 3);   // at most 3 bytes a unit (4 a pair)
    while (cwch > 0) {
        size_t n = cwch < cwchChunk ? cwch : cwchChunk;
        if (n < cwch && pwch[n - 1] >= 0xD800 && pwch[n - 1] <= 0xDBFF)
            --n;
        int cb = CbUtf8FromRgwch(pwch, static_cast<int>(n), buf.data(), static_cast<int>(buf.size()));
        if (cb <= 0 || !FWriteFn(fnDst, buf.data(), static_cast<uint32_t>(cb)))
            return false;
        pwch += n;
        cwch -= n;
    }
    return true;
}

// Big-endian UTF-16 (the mark skipped) to UTF-8: each chunk is swapped into little-endian units
// first; a high surrogate at a chunk's end waits for the next chunk, so a pair never splits.
bool FWriteUtf16BEAsUtf8(Fn fnDst, const unsigned char* pb, size_t cwch)
{
    if (cwch > 0 && pb[0] == 0xFE && pb[1] == 0xFF) {
        pb += 2;
        --cwch;
    }
    constexpr size_t cwchChunk = 32768;
    std::vector<wchar_t> units(cwchChunk);
    while (cwch > 0) {
        size_t n = cwch < cwchChunk ? cwch : cwchChunk;
        for (size_t i = 0; i < n; ++i)
            units[i] = static_cast<wchar_t>((pb[2 * i] << 8) | pb[2 * i + 1]);
        if (n < cwch && units[n - 1] >= 0xD800 && units[n - 1] <= 0xDBFF)
            --n;
        if (!FWriteUtf16AsUtf8(fnDst, units.data(), n))
            return false;
        pb += 2 * n;
        cwch -= n;
    }
    return true;
}

// Code-page text to UTF-8, a chunk at a time (a double-byte character never splits).
bool FWriteCodePageAsUtf8(Fn fnDst, const char* pch, size_t cb, UINT cp)
{
    constexpr size_t cbCpChunk = 65536;
    std::vector<wchar_t> wbuf(cbCpChunk * 2);   // a byte gives at most one unit
    while (cb > 0) {
        size_t n = cb < cbCpChunk ? cb : cbCpChunk;
        if (n < cb) {
            // Step back to a character start: count lead bytes from a sure boundary.
            size_t i = 0;
            size_t iLast = 0;
            while (i < n) {
                iLast = i;
                i += ::IsDBCSLeadByteEx(cp, static_cast<BYTE>(pch[i])) ? 2 : 1;
            }
            if (i > n)
                n = iLast;
        }
        int cwch = 0;
        const wchar_t* pwch = PwchFromCodePage(cp, pch, static_cast<int>(n), wbuf.data(),
                                               static_cast<int>(wbuf.size() * sizeof(wchar_t)), &cwch);
        if (!pwch || cwch <= 0 || !FWriteUtf16AsUtf8(fnDst, pwch, static_cast<size_t>(cwch)))
            return false;
        pch += n;
        cb -= n;
    }
    return true;
}

// The UTF-8 form of cb bytes of text in encoding cpBase (UTF-16, either order, or a code page).
bool FConvertTextToUtf8(Fn fnDst, const char* pb, uint32_t cb, int32_t cpBase)
{
    if (cpBase == cpUtf16) {
        const wchar_t* pwch = reinterpret_cast<const wchar_t*>(pb);
        size_t cwch = cb / 2;
        if (cwch > 0 && pwch[0] == 0xFEFF) {
            ++pwch;
            --cwch;
        }
        return FWriteUtf16AsUtf8(fnDst, pwch, cwch);
    }
    if (cpBase == cpUtf16BE)
        return FWriteUtf16BEAsUtf8(fnDst, reinterpret_cast<const unsigned char*>(pb), cb / 2);
    return FWriteCodePageAsUtf8(fnDst, pb, cb, static_cast<UINT>(cpBase));
}

// The UTF-8 form of fnSource in encoding cp, written to fnDst.
bool FConvertToUtf8(Fn fnSource, Fn fnDst, int32_t cp)
{
    uint32_t cb = CbOfFn(fnSource);
    int32_t cpBase = cp & ~cpBomFlag;
    if (cpBase == cpUtf16 || cpBase == cpUtf16BE) {
        if (cb < 2)
            return true;
    } else if (cpBase == cpUtf7 || cpBase == cpUtf8) {
        // Byte for byte, without a leading mark.
        unsigned char rgb[3] = {0, 0, 0};
        uint32_t ibStart = 0;
        if (cb >= 3) {
            SeekFn(fnSource, 0);
            if (FReadFn(fnSource, rgb, 3) && rgb[0] == 0xEF && rgb[1] == 0xBB && rgb[2] == 0xBF)
                ibStart = 3;
        }
        return cb - ibStart == 0 || FCopyBytesFn(fnSource, ibStart, fnDst, cb - ibStart);
    }
    if (cb == 0)
        return true;
    // The conversion wants the whole text at once: the view, or else (a file the table reads
    // through its cache, or one that cannot be mapped) a copy read into memory.
    char* pbCopy = nullptr;
    const char* pb = nullptr;
    if (FRemapFn(fnSource) && PvMappedFn(fnSource)) {
        pb = static_cast<const char*>(PvMappedFn(fnSource));
    } else {
        pbCopy = static_cast<char*>(PvAllocNoZero(cb));
        if (!pbCopy) {
            ErcRaiseLowMemory();
            return false;
        }
        SeekFn(fnSource, 0);
        if (!FReadFn(fnSource, pbCopy, cb)) {
            FreePv(pbCopy);
            char szPath[256];
            GetFnPath(fnSource, szPath);
            ErcRaise("docload", __LINE__, "File read error for %s", szPath);
            return false;
        }
        pb = pbCopy;
    }
    bool fOk = FConvertTextToUtf8(fnDst, pb, cb, cpBase);
    FreePv(pbCopy);
    return fOk;
}

// The backing file a scratch document made for itself: a "TF" temporary file of the program's
// temporary folder (a user's file marked scratch is never taken for one).
bool FOwnTempFile(const Doc* pdoc, Fn fn)
{
    if (!(pdoc->flags & fDocScratch) || fn == fnNil || fn == FnSwap())
        return false;
    char szFile[256], szDir[256];
    GetFnPath(fn, szFile);
    GetTempDir(szDir);
    size_t cchDir = strlen(szDir);
    return cchDir > 0 && FPrefixSzNoCase(szFile, szDir) && szFile[cchDir] == '\\' &&
           _strnicmp(szFile + cchDir + 1, "TF", 2) == 0 && !strchr(szFile + cchDir + 1, '\\');
}

// A file that is in its project as it was last merged needs no parse for its symbol list: the
// parse cache has it, or else the project's symbol records.
void LoadProjFileSymbols(Doc* pdoc)
{
    FileRec rec;
    if (FLangNotStored(pdoc->ilang) || !FReadFileRec(pdoc->iproj, pdoc->rnFile, &rec) || rec.ftWrite == 0 ||
        rec.ftWrite != pdoc->stampLoaded.ftLastWrite || (rec.cb != 0 && rec.cb != pdoc->stampLoaded.cb))
        return;
    if (FReadParseCache(pdoc) && pdoc->tgl)
        return;
    FLoadDocSymbolsFromProject(pdoc, cProjSymbolsLoadMax);
}

}  // namespace

bool FDocMakePrivateCopy(Doc* pdoc, Fn fnSource, int mode)
{
    FileStamp stamp{};
    FGetFnStamp(fnSource, &stamp);
    char szCopy[256];
    Fn fnCopy = FnCreateTempFile(szCopy);
    if (fnCopy == fnNil)
        return false;
    if (!FConvertToUtf8(fnSource, fnCopy, pdoc->codePage)) {
        DeleteOpenFile(fnCopy);
        return false;
    }
    Fn fnOld = pdoc->fnBacking;
    uint32_t grfOld = pdoc->flags;
    FileStamp stampOld = pdoc->stampLoaded;
    pdoc->flags |= fDocPrivateCopy;
    pdoc->stampLoaded = stamp;
    pdoc->fnBacking = fnCopy;
    if (mode == 0) {
        if (fnOld != fnNil)
            FMoveSharedRuns(fnOld, pdoc);
        if (!FDocLoadLines(pdoc, fnCopy, 0, -1)) {
            // Marked as a private copy, the user's own file would be deleted with the document.
            pdoc->flags = grfOld;
            pdoc->stampLoaded = stampOld;
            pdoc->fnBacking = fnOld;
            DeleteOpenFile(fnCopy);
            return false;
        }
    } else if (mode == 1 && fnOld != fnNil) {
        DocRepointRuns(fnOld, fnCopy);
        pdoc->fnBacking = fnCopy;
    }
    return true;
}

// ---- Opening ----

namespace {

// True when every byte of fn reads in code page cp and writes back the same: a save then
// changes no line the user did not touch. A file that fails is better read byte for byte.
bool FBytesKeptInCodePage(Fn fn, UINT cp)
{
    constexpr uint32_t cbChunk = 65536;
    std::vector<char> rgb(cbChunk), rgbBack(cbChunk * 4);
    std::vector<wchar_t> rgwch(cbChunk);
    uint32_t cb = CbOfFn(fn), ib = 0;
    while (ib < cb) {
        uint32_t n = cb - ib < cbChunk ? cb - ib : cbChunk;
        SeekFn(fn, ib);
        if (!FReadFn(fn, rgb.data(), n))
            return true;   // a read error is the load's to report
        if (ib + n < cb) {
            // Step back to a character start, as the conversion does.
            uint32_t i = 0, iLast = 0;
            while (i < n) {
                iLast = i;
                i += ::IsDBCSLeadByteEx(cp, static_cast<BYTE>(rgb[i])) ? 2 : 1;
            }
            if (i > n)
                n = iLast;
            if (n == 0)
                return false;
        }
        // Some code pages (the ISO-2022 and ISCII ones) take no flags: only the round trip tells.
        int cwch = ::MultiByteToWideChar(cp, MB_ERR_INVALID_CHARS, rgb.data(), static_cast<int>(n), rgwch.data(),
                                         static_cast<int>(rgwch.size()));
        if (cwch <= 0 && ::GetLastError() == ERROR_INVALID_FLAGS)
            cwch = ::MultiByteToWideChar(cp, 0, rgb.data(), static_cast<int>(n), rgwch.data(), static_cast<int>(rgwch.size()));
        if (cwch <= 0)
            return false;
        BOOL fDefault = FALSE;
        int cbBack = ::WideCharToMultiByte(cp, WC_NO_BEST_FIT_CHARS, rgwch.data(), cwch, rgbBack.data(),
                                           static_cast<int>(rgbBack.size()), nullptr, &fDefault);
        if (cbBack <= 0 && ::GetLastError() == ERROR_INVALID_FLAGS)
            cbBack = ::WideCharToMultiByte(cp, 0, rgwch.data(), cwch, rgbBack.data(), static_cast<int>(rgbBack.size()),
                                           nullptr, nullptr);
        if (fDefault || cbBack != static_cast<int>(n) || memcmp(rgbBack.data(), rgb.data(), n) != 0)
            return false;
        ib += n;
    }
    SeekFn(fn, 0);
    return true;
}

}  // namespace

Doc* PdocOpenFile(const char* szPath, int32_t iproj, bool fSync, bool fParse, bool fPrivate, int64_t ibFrom,
                  int64_t ibTo, int32_t codePage)
{
    (void)fSync;
    (void)fParse;
    if (FileOpts().BlockBinaryFiles && FBinaryFileName(szPath)) {
        ErcRaise("docload", __LINE__, "Binary file cannot be opened for editing.");
        return nullptr;
    }
    Doc* pdoc = PdocCreate(szPath, false, fCacheReadLoad);
    if (!pdoc)
        return nullptr;
    Fn fn = OpenFn(szPath, false, true, true, !fCacheReadLoad);
    if (fn == fnNil) {
        DocFree(pdoc, false);
        return nullptr;
    }
    pdoc->fnBacking = fn;
    pdoc->tickLastUse = ::GetTickCount();
    if (codePage == -1) {
        codePage = UTFTypeOfTextFile(fn);
        if (codePage == -1) {
            codePage = FileOpts().DefaultEncoding;
            // The stored default is a guess: bytes it cannot give back are kept as they are.
            if (CpUsableOrUtf8(codePage) == codePage && codePage > 0 && !FUnicodeCodePage(codePage) &&
                codePage != cpUtf7 && codePage != cpUtf16BE && codePage != cpUtf16BEBom &&
                !FBytesKeptInCodePage(fn, static_cast<UINT>(codePage))) {
                LogWarning("%s: the bytes do not all read in encoding %d; the file is read as UTF-8", szPath,
                           (int)codePage);
                codePage = cpUtf8;
            }
        }
    }
    if (CpUsableOrUtf8(codePage) != codePage) {
        LogWarning("%s: encoding %d cannot be converted here; the file is read as UTF-8", szPath, (int)codePage);
        codePage = cpUtf8;
    }
    pdoc->codePage = codePage;
    FGetFnStamp(fn, &pdoc->stampLoaded);
    // Project binding: the file's record in the project, when one is given and open.
    pdoc->rnFile = iproj >= 0 ? RnProjFile(iproj, szPath) : -1;
    pdoc->iproj = pdoc->rnFile >= 0 ? iproj : -1;
    if (pdoc->iproj < 0)
        pdoc->rnFile = -1;
    if (!FQuietLoad())
        BookmarksBindDoc(pdoc);
    bool fCopy = (codePage != cpUtf7 && codePage != cpUtf8) ||
                 (fPrivate && !FQuietLoad() && CbOfFn(fn) < 2097152);
    bool fOk = true;
    if (fCopy) {
        fOk = FDocMakePrivateCopy(pdoc, fn, 2);
        if (fOk)
            CloseFn(fn);
    }
    if (fOk && CbOfFn(pdoc->fnBacking) > 0)
        fOk = FDocLoadLines(pdoc, pdoc->fnBacking, ibFrom, ibTo);
    if (!fOk) {
        DocFree(pdoc, false);
        return nullptr;
    }
    DocDetectType(pdoc);
    if (fParse && pdoc->iproj >= 0)
        LoadProjFileSymbols(pdoc);
    // A document read for one pass is never edited: its file's read-only state (several lookups
    // of the file and the backup folder) is not asked.
    if (!fCacheReadLoad)
        DocUpdateReadOnly(pdoc);
    if (!FQuietLoad())
        RestoreLinkTargets(pdoc);
    return pdoc;
}

Doc* PdocOpen(const char* szPath, int32_t iproj, bool fSync)
{
    return PdocOpenFile(szPath, iproj, fSync, true, FileOpts().ShareFiles != 0, 0, -1, -1);
}

Doc* PdocOpenTransient(const char* szPath, int32_t iproj)
{
    // Under Wine a view costs about a millisecond to make and let go, several times what reading
    // a source file through the cache does, and a document freed after one pass has no use for it.
    BeginQuietLoad();
    fCacheReadLoad = true;
    Doc* pdoc = PdocOpen(szPath, iproj, false);
    fCacheReadLoad = false;
    EndQuietLoad();
    return pdoc;
}

Doc* PdocOpenWithEncoding(const char* szPath, int32_t iproj, bool fSync, int32_t codePage)
{
    return PdocOpenFile(szPath, iproj, fSync, true, FileOpts().ShareFiles != 0, 0, -1, codePage);
}

void DocUpdateReadOnly(Doc* pdoc)
{
    pdoc->tickReadOnlyChecked = ::GetTickCount();
    if (pdoc->fnBacking == fnNil) {
        pdoc->flags &= ~fDocReadOnly;
        return;
    }
    char szPath[256];
    GetDocPath(pdoc, szPath);
    // The user's file decides, also for a private copy.
    bool fReadOnly = (pdoc->flags & fDocPrivateCopy) ? FFileReadOnly(szPath) : !FFnWritableOnDisk(pdoc->fnBacking);
    if (!fReadOnly && pdoc->iproj != -1 && pdoc->iproj == iprojCurrent)
        fReadOnly = FProjReadOnly(pdoc->iproj);
    if (!fReadOnly && FileOpts().OpenBackupsAsReadOnly && FPathInBackupFolder(szPath))
        fReadOnly = true;
    if (fReadOnly)
        pdoc->flags |= fDocReadOnly;
    else
        pdoc->flags &= ~fDocReadOnly;
}

bool FDocReload(Doc* pdoc, bool fNotify)
{
    char szPath[256];
    GetDocPath(pdoc, szPath);
    Fn fnUser = (pdoc->flags & fDocPrivateCopy) ? OpenFn(szPath, false, true, true, true) : pdoc->fnBacking;
    if (fnUser == fnNil)
        return false;
    if (FFileReadOnly(szPath))
        pdoc->flags |= fDocReadOnly;
    else
        pdoc->flags &= ~fDocReadOnly;
    Fn fnOld = pdoc->fnBacking;
    bool fOldPrivate = (pdoc->flags & fDocPrivateCopy) != 0;
    if (fOldPrivate)
        FMoveSharedRuns(fnUser, pdoc);
    // The new copy takes the user's stamp and moves other documents' runs out of the old file.
    if (!FDocMakePrivateCopy(pdoc, fnUser, 0)) {
        if (fOldPrivate)
            CloseFn(fnUser);
        return false;
    }
    if (fOldPrivate) {
        CloseFn(fnUser);
        DeleteOpenFile(fnOld);
    } else if (FOwnTempFile(pdoc, fnOld)) {
        DeleteOpenFile(fnOld);   // a scratch document's own file: nobody else will remove it
    } else {
        CloseFn(fnOld);
    }
    if (DocPending() == pdoc)
        DocClearPendingLine();
    if (fNotify)
        DocNoteEdit(pdoc, kedWhole, 0, lnWholeDoc);
    pdoc->flags &= ~fDocDirty;   // after the note, which marks the document modified
    pdoc->saveGeneration = 0;
    DocDeleteAuxFile(pdoc);
    return true;
}

bool FDocReloadAfterSave(Doc* pdoc, bool fNotify)
{
    if (!(pdoc->flags & fDocPrivateCopy) || pdoc->fnBacking == fnNil || (pdoc->flags & fDocDirty) ||
        pdoc->saveGeneration == 0)
        return true;
    return FDocReload(pdoc, fNotify);
}

bool DocSetEncodingAndReload(Doc* pdoc, int32_t codePage)
{
    pdoc->codePage = codePage;
    return FDocReload(pdoc, true);
}
