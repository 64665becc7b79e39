// docfetch.cpp: line fetch through the process-wide fetch cursor, and byte-offset arithmetic
// over the stored line lengths.
#include "doc/docfetch.h"
#include "doc/car.h"
#include "doc/docedit.h"
#include "doc/sel.h"
#include "toolbox/erc.h"
#include "toolbox/strings.h"
#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// The cursor: where the last fetched line ended.
struct FetchCursor {
    Doc*     docCur;       // null = invalid
    int32_t  lnCur;        // the next line to read
    uint32_t ibCur;        // byte offset of lnCur in its file
    Fn       fnCur;        // file of the run holding lnCur
    int      irunCur;      // that run's index
    bool     fPendingCur;  // the run is the pending line
    int32_t  lnRunLim;     // first line of the next run
    int32_t  clnDoc;       // the document's line count when set
};
FetchCursor cur;

void SetCursorRun(Doc* pdoc, int irun)
{
    DocRun* prun = PrunOfDoc(pdoc, irun);
    cur.irunCur = irun;
    cur.fnCur = FnOfRun(prun);
    cur.fPendingCur = (prun->bits & runPending) != 0;
    cur.lnRunLim = irun + 1 < CrunOfDoc(pdoc) ? PrunOfDoc(pdoc, irun + 1)->lnFirst : pdoc->cln;
}

// Places the cursor on line ln (0 <= ln < cln).
void PositionCursor(Doc* pdoc, int32_t ln)
{
    if (cur.docCur == pdoc && cur.lnCur == ln && cur.clnDoc == pdoc->cln)
        return;
    int irun = IrglLookup(pdoc->hrglBlocks, ln);
    if (irun < 0)
        irun = 0;
    DocRun* prun = PrunOfDoc(pdoc, irun);
    const uint16_t* pcb = PcbLines(pdoc);
    int32_t lnFrom = prun->lnFirst;
    uint32_t ib = prun->offset;
    if (cur.docCur == pdoc && cur.irunCur == irun && cur.clnDoc == pdoc->cln) {
        int64_t dCur = ln > cur.lnCur ? int64_t(ln) - cur.lnCur : int64_t(cur.lnCur) - ln;
        if (dCur < int64_t(ln) - lnFrom) {
            lnFrom = cur.lnCur;
            ib = cur.ibCur;
        }
    }
    for (; lnFrom < ln; ++lnFrom)
        ib += pcb[lnFrom];
    for (; lnFrom > ln; --lnFrom)
        ib -= pcb[lnFrom - 1];
    cur.docCur = pdoc;
    cur.lnCur = ln;
    cur.ibCur = ib;
    cur.clnDoc = pdoc->cln;
    SetCursorRun(pdoc, irun);
}

bool FLineInDoc(const Doc* pdoc, int32_t ln) { return ln >= 0 && ln < pdoc->cln; }

// Reads up to cap bytes of the cursor's line into pch and advances the cursor; fCutEnd takes a
// line end off the bytes read. A short read fills the line with '?' and flags the document, so
// that a save cannot write it over the file.
int CchReadCursorLine(Doc* pdoc, int32_t ln, char* pch, int capMax, bool fCutEnd = true)
{
    PositionCursor(pdoc, ln);
    int len = PcbLines(pdoc)[ln];
    int cap = len < capMax ? len : capMax;
    int cch;
    if (cur.fPendingCur && DocPending() == pdoc && LnPending() == ln) {
        const Sln* psln = PslnPending();
        cch = psln->cch < capMax ? psln->cch : capMax;
        // Its text has no line end; the cursor still advances by the stored length.
        memcpy(pch, psln->rgch, cch);
    } else {
        if (FFnPlaceholder(cur.fnCur)) {
            memset(pch, '?', cap);
        } else {
            uint32_t cbOut = 0;
            const void* pv = PvReadAtFn(cur.fnCur, cur.ibCur, pch, static_cast<uint32_t>(cap), &cbOut);
            if (cbOut < static_cast<uint32_t>(cap) || !pv) {
                memset(pch, '?', cap);
                pdoc->flags2 |= fDoc2ReadError;
            } else if (pv != pch) {
                memcpy(pch, pv, cap);
            }
        }
        cch = cap;
        if (fCutEnd && cch > 0 && pch[cch - 1] == '\n')
            --cch;
        if (fCutEnd && cch > 0 && pch[cch - 1] == '\r')
            --cch;
    }
    cur.ibCur += static_cast<uint32_t>(len);
    ++cur.lnCur;
    if (cur.lnCur >= cur.lnRunLim) {
        if (cur.lnCur >= cur.clnDoc || cur.irunCur + 1 >= CrunOfDoc(pdoc) - 1) {
            cur.docCur = nullptr;
        } else {
            int irun = cur.irunCur + 1;
            // Skip runs that hold no lines (an empty run left behind by an edit).
            while (irun + 1 < CrunOfDoc(pdoc) && PrunOfDoc(pdoc, irun + 1)->lnFirst <= cur.lnCur)
                ++irun;
            SetCursorRun(pdoc, irun);
            cur.ibCur = PrunOfDoc(pdoc, irun)->offset;
        }
    }
    return cch;
}

// The run that line ln ends with its piece mark, null when the line is no piece.
const DocRun* PrunOfPiece(Doc* pdoc, int32_t ln)
{
    if (!FLineInDoc(pdoc, ln))
        return nullptr;
    int irun = IrglLookup(pdoc->hrglBlocks, ln);
    if (irun < 0 || irun + 1 >= CrunOfDoc(pdoc) || PrunOfDoc(pdoc, irun + 1)->lnFirst != ln + 1)
        return nullptr;
    const DocRun* prun = PrunOfDoc(pdoc, irun);
    return (prun->bits & runSplitEnd) ? prun : nullptr;
}

}  // namespace

void DocFetchInvalidate() { cur.docCur = nullptr; }

void DocFetchRaw(Doc* pdoc, int32_t ln, char* pchBuf, int* pcch)
{
    *pcch = 0;
    pchBuf[0] = 0;
    if (!FLineInDoc(pdoc, ln))
        return;
    *pcch = CchReadCursorLine(pdoc, ln, pchBuf, cchLineMax);
    pchBuf[*pcch] = 0;
}

bool FDocLineIsPiece(Doc* pdoc, int32_t ln) { return PrunOfPiece(pdoc, ln) != nullptr; }

int CchFetchWholeLine(Doc* pdoc, int32_t ln, char* pchBuf, bool* pfPiece)
{
    *pfPiece = false;
    pchBuf[0] = 0;
    if (!FLineInDoc(pdoc, ln))
        return 0;
    const DocRun* prunPiece = PrunOfPiece(pdoc, ln);
    *pfPiece = prunPiece != nullptr;
    // A piece read from its file holds only its text; an edited piece ends with a CR LF.
    bool fRawPiece = prunPiece && !(prunPiece->bits & runPieceEol);
    // Any line whose stored bytes pass a fetch is read whole: a fetch takes its last bytes for a line
    // end, which may be text (a CR or LF byte) when the line end lies beyond them.
    bool fLong = PcbLines(pdoc)[ln] > cchLineMax;
    int cch = CchReadCursorLine(pdoc, ln, pchBuf, fRawPiece || fLong ? cbStoredHuge : cchLineMax, !fRawPiece);
    pchBuf[cch] = 0;
    return cch;
}

std::string_view DocLineView(Doc* pdoc, int32_t ln)
{
    static char sz[8192];
    int cch = 0;
    DocFetchRaw(pdoc, ln, sz, &cch);
    // A line is cut at a NUL it holds (the fetch ends it with one, well inside the buffer).
    const size_t cchMax = cch > 0 ? std::min((size_t)cch, sizeof(sz) - 1) : 0;
    const void* pNul = memchr(sz, 0, cchMax);
    size_t n = pNul ? (size_t)((const char*)pNul - sz) : cchMax;
    while (n > 0 && (sz[n - 1] == '\r' || sz[n - 1] == '\n'))
        --n;
    return std::string_view(sz, n);
}

void DocLineText(Doc* pdoc, int32_t ln, std::string* ps) { ps->assign(DocLineView(pdoc, ln)); }

void DocFetchLine(Doc* pdoc, int32_t ln, Sln* psln)
{
    int cch;
    DocFetchRaw(pdoc, ln, psln->rgch, &cch);
    SetSlnCch(psln, cch);
}

bool FDocLineStorage(Doc* pdoc, int32_t ln, Fn* pfn, uint32_t* pib, int32_t* plnRunFirst, int32_t* plnRunLim)
{
    if (!FLineInDoc(pdoc, ln))
        return false;
    PositionCursor(pdoc, ln);
    if (cur.fPendingCur || FFnPlaceholder(cur.fnCur))
        return false;
    *pfn = cur.fnCur;
    *pib = cur.ibCur;
    *plnRunFirst = PrunOfDoc(pdoc, cur.irunCur)->lnFirst;
    *plnRunLim = cur.lnRunLim;
    return true;
}

void DocFetchLineSt(Doc* pdoc, int32_t ln, unsigned char* st)
{
    st[0] = 0;
    if (!FLineInDoc(pdoc, ln))
        return;
    char buf[cchLineMax + 1];
    // The pending line is copied from memory, up to the whole St.
    int cap = DocPending() == pdoc && LnPending() == ln ? 255 : 250;
    int cch = CchReadCursorLine(pdoc, ln, buf, cap);
    memcpy(st + 1, buf, cch);
    st[0] = static_cast<unsigned char>(cch);
}

void DocFetchLineSz(Doc* pdoc, int32_t ln, char* szBuf)
{
    unsigned char st[256];
    DocFetchLineSt(pdoc, ln, st);
    memcpy(szBuf, st + 1, st[0] > 250 ? 250 : st[0]);
    szBuf[st[0] > 250 ? 250 : st[0]] = 0;
}

namespace {

void GetLinePart(Doc* pdoc, int32_t ln, int ichFrom, int ichTo, char* szBuf, int cchMax)
{
    Sln sln;
    DocFetchLine(pdoc, ln, &sln);
    int cch = sln.cch;
    ichFrom = ichFrom < 0 ? 0 : ichFrom > cch ? cch : ichFrom;
    ichTo = ichTo < 0 ? 0 : ichTo > cch ? cch : ichTo;
    int n = ichTo - ichFrom;
    if (n < 0)
        n = 0;
    if (n > cchMax)
        n = cchMax;
    memcpy(szBuf, sln.rgch + ichFrom, n);
    szBuf[n] = 0;
}

}  // namespace

void DocGetLinePart(Doc* pdoc, int32_t ln, int ichFrom, int ichTo, char* szBuf) { GetLinePart(pdoc, ln, ichFrom, ichTo, szBuf, 255); }

void DocGetLinePartLong(Doc* pdoc, int32_t ln, int ichFrom, int ichTo, char* szBuf)
{
    GetLinePart(pdoc, ln, ichFrom, ichTo, szBuf, cchLineMax);
}

char ChOfDoc(Doc* pdoc, int32_t ln, int ich)
{
    Sln sln;
    DocFetchLine(pdoc, ln, &sln);
    return ich >= 0 && ich < sln.cch ? sln.rgch[ich] : 0;
}

char ChAtSel(const Sel* psel) { return ChOfDoc(psel->doc, psel->lnFirst, psel->ichFirst); }

int CchLineOfDoc(Doc* pdoc, int32_t ln)
{
    if (!FLineInDoc(pdoc, ln))
        return 0;
    Sln sln;
    DocFetchLine(pdoc, ln, &sln);
    return sln.cch;
}

int IchNextCharInLine(Doc* pdoc, int32_t ln, int ich)
{
    Sln sln;
    DocFetchLine(pdoc, ln, &sln);
    if (ich < 0)
        return 0;
    if (ich >= sln.cch)
        return ich + 1;
    return static_cast<int>(PchNextUtf8(sln.rgch + ich) - sln.rgch);
}

int IchPrevCharInLine(Doc* pdoc, int32_t ln, int ich)
{
    if (ich <= 0)
        return -1;
    Sln sln;
    DocFetchLine(pdoc, ln, &sln);
    if (ich > sln.cch)
        return ich - 1;
    return static_cast<int>(PchPrevUtf8(sln.rgch + ich, sln.rgch) - sln.rgch);
}

int CbStoredLineRaw(Doc* pdoc, int32_t ln)
{
    if (!FLineInDoc(pdoc, ln))
        return 0;
    return PcbLines(pdoc)[ln];
}

int CbStoredLine(Doc* pdoc, int32_t ln)
{
    if (!FLineInDoc(pdoc, ln))
        return 0;
    if (DocPending() == pdoc && LnPending() == ln)
        return PslnPending()->cch;
    return PcbLines(pdoc)[ln];
}

bool FDocEmpty(Doc* pdoc) { return pdoc->cln == 0 || (pdoc->cln == 1 && CbStoredLine(pdoc, 0) == 0); }

int64_t CbOfDoc(Doc* pdoc)
{
    int64_t cb = 0;
    for (int32_t ln = 0; ln < pdoc->cln; ++ln)
        cb += CbStoredLine(pdoc, ln);
    return cb;
}

int64_t IbOfPos(Doc* pdoc, int32_t ln, int ich)
{
    int64_t ib = 0;
    int32_t lnLim = ln < pdoc->cln ? ln : pdoc->cln;
    for (int32_t l = 0; l < lnLim; ++l)
        ib += CbStoredLine(pdoc, l);
    return ib + ich;
}

int64_t IbBeforePos(Doc* pdoc, int32_t ln, int ich) { return IbOfPos(pdoc, ln, ich) - 1; }

int64_t CbBetween(Doc* pdoc, int32_t ln1, int ich1, int32_t ln2, int ich2)
{
    if (ln1 == ln2)
        return ich2 - ich1;
    return IbOfPos(pdoc, ln2, ich2) - IbOfPos(pdoc, ln1, ich1);
}

void PosOfIb(Doc* pdoc, int64_t ib, LnIch* ppos)
{
    int64_t ibLine = 0;
    for (int32_t ln = 0; ln < pdoc->cln; ++ln) {
        int cb = CbStoredLine(pdoc, ln);
        if (ib < ibLine + cb) {
            ppos->ln = ln;
            ppos->ich = static_cast<int32_t>(ib - ibLine);
            return;
        }
        ibLine += cb;
    }
    ppos->ln = pdoc->cln;
    ppos->ich = 0;
}

char* DocCopyToBuffer(Doc* pdoc)
{
    int64_t cb = CbOfDoc(pdoc) + 2 * int64_t(pdoc->cln) + 1;
    if (cb > 0x7FFFFFF0)
        return nullptr;
    char* pb = static_cast<char*>(PvAllocNoZero(static_cast<uint32_t>(cb)));
    if (!pb)
        return nullptr;
    if (FTraceMode())
        TraceCall("docfetch", __LINE__, "DocCopyToBuffer", "ccp=%d", static_cast<int>(cb));
    char* p = pb;
    for (int32_t ln = 0; ln < pdoc->cln; ++ln) {
        int cch;
        DocFetchRaw(pdoc, ln, p, &cch);
        p += cch;
        *p++ = '\r';
        *p++ = '\n';
    }
    *p = 0;
    return pb;
}

uint32_t IbRunEnd(Doc* pdoc, int irun)
{
    DocRun* prun = PrunOfDoc(pdoc, irun);
    int32_t lnLim = irun + 1 < CrunOfDoc(pdoc) ? PrunOfDoc(pdoc, irun + 1)->lnFirst : prun->lnFirst;
    uint32_t ib = prun->offset;
    const uint16_t* pcb = PcbLines(pdoc);
    for (int32_t ln = prun->lnFirst; ln < lnLim && ln < pdoc->cln; ++ln)
        ib += pcb[ln];
    return ib;
}
