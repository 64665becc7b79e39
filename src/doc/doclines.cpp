// doclines.cpp: line edit operations over the block index and the line lengths.
//
// Every operation follows one pattern: make runs start at the edges of the affected lines
// (IrunStartAt), change entries, lengths and cln, write text only at the end of the swap file
// (or of a staging file), then let runs that became contiguous again merge. Keys after the
// change point move through DocNoteLineCount, which shifts every key at or above the line; a
// new entry opened at the change point therefore has its key put back after the announcement.
#include "doc/doclines.h"
#include "doc/docedit.h"
#include "doc/docfetch.h"
#include "doc/docload.h"
#include "doc/docmrk.h"
#include "doc/sel.h"
#include "shell/dta.h"
#include "shell/hubinit.h"
#include "toolbox/dlgalert.h"
#include "toolbox/file.h"
#include "toolbox/plex.h"
#include "toolbox/stlmult.h"
#include "toolbox/util.h"
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int cchWriterSoftMax = 4082;   // the writer ends a line before text would pass this

uint32_t GenerationOfDoc(const Doc* pdoc) { return static_cast<uint32_t>(pdoc->saveGeneration) & 0xFFFF; }

// Runs body inside an edit transaction; false when the transaction was refused, the body
// failed or an error is pending at its end. A body that fails without naming an error still
// fails the transaction, so that its half-done changes roll back and the failure is reported.
template <typename F>
bool FInEdit(Doc* pdoc, F body)
{
    if (!FDocBeginEdit(pdoc))
        return false;
    bool fOk = body();
    if (!fOk && !FEditErrorPending())
        SetEditError(ercEditNotAllowed, pdoc);
    return FDocEndEdit(pdoc) && fOk;
}

void SlnEmpty(Sln* psln) { SetSlnCch(psln, 0); }

// The pending line of pdoc, when it lies in [ln, ln + n), is written to the swap file so that
// copies of its run read real bytes; the run stays pending (its text still lives in memory).
bool FWritePendingOut(Doc* pdoc, int32_t ln, int32_t n)
{
    if (DocPending() != pdoc)
        return true;
    int32_t lnP = LnPending();
    if (lnP < ln || lnP >= ln + n || lnP >= pdoc->cln)
        return true;
    const Sln* psln = PslnPending();
    uint32_t ib;
    if (!FAppendLineToSwap(psln->rgch, psln->cch, &ib))
        return false;
    int irun = IrglLookup(pdoc->hrglBlocks, lnP);
    if (irun < 0)
        return false;
    DocRun* prun = PrunOfDoc(pdoc, irun);
    SetFnOfRun(prun, FnSwap());
    prun->offset = ib;
    PcbLines(pdoc)[lnP] = static_cast<uint16_t>(psln->cch + 2);
    DocFetchInvalidate();
    return true;
}

// Marks the files behind copied runs: a shared file must have other documents' runs moved out
// before it is rewritten, and lines outside the swap file make the target hold foreign lines.
void NoteCopiedRuns(Doc* pdocSrc, Doc* pdocDst, const DocRun* rgrun, int crun)
{
    pdocSrc->flags |= fDocLinesCopiedOut;
    Fn fnSwap = FnSwap();
    for (int i = 0; i < crun; ++i) {
        Fn fn = FnOfRun(&rgrun[i]);
        if (pdocDst != pdocClipboard)
            SetFileRunsShared(fn, true);
        if (fn != fnSwap)
            pdocDst->flags |= fDocForeignLines;
    }
}

bool FAutoIndentOn(const Doc* pdoc)
{
    DocTypeOptions dt;
    DocTypeOptionsOfDoc(pdoc, &dt);
    return dt.AutoIndentMode != 0;
}

// A smart join: the first line's trailing blanks go (the caller puts one space between), the
// second text loses its leading blanks (class 0 of the C-like scanner).
void SmartJoinParts(Sln* pslnFirst, const char** ppchSecond, int* pcchSecond)
{
    int cch = pslnFirst->cch;
    while (cch > 0 && FSpaceOrTab(pslnFirst->rgch[cch - 1]))
        --cch;
    SetSlnCch(pslnFirst, cch);
    while (*pcchSecond > 0 && CharClassC(static_cast<unsigned char>(**ppchSecond)) == 0) {
        ++*ppchSecond;
        --*pcchSecond;
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Single lines

namespace {

// Inserts cch bytes (a line's text; more than a line buffer holds only for the whole text of a
// long piece) as line ln, written to the swap file with a line end.
bool FInsertTextLineAt(Doc* pdoc, int32_t ln, const char* pch, int cch)
{
    if (FDocEditRefused(pdoc))
        return false;
    if (ln < 0 || ln > pdoc->cln)
        ln = pdoc->cln;
    int irun = IrunStartAt(pdoc, ln);
    if (irun < 0)
        return false;
    if (!FDocReserveLines(pdoc, 1))
        return false;
    uint32_t ib;
    if (!FAppendLineToSwap(pch, cch, &ib))
        return false;
    if (!FRglInsert(pdoc->hrglBlocks, irun, 1))
        return false;
    *PrunOfDoc(pdoc, irun) = SwapRunAt(pdoc, ln, ib);

    DocNoteLineCount(pdoc, ln, 1);
    uint16_t* pcb = PcbLines(pdoc);
    memmove(pcb + ln + 1, pcb + ln, static_cast<size_t>(pdoc->cln - ln) * 2);
    pcb[ln] = static_cast<uint16_t>(cch + 2);
    ++pdoc->cln;
    PrunOfDoc(pdoc, irun)->lnFirst = ln;
    RglInvalidateCache();
    FDocMergeRun(pdoc, irun);
    if (!FInReplaceLine())
        DocNoteEdit(pdoc, kedInsert, ln, ln);
    return true;
}

// Line ln (inside the document) becomes cch bytes written to the swap file with a line end: the
// entry of its own run is pointed there. The line count stays, so no key and no stored length
// moves; deleting the line and inserting it again would shift both arrays, which makes a loop
// over every line of a large document quadratic. The entries come out as that pair leaves them.
bool FRewriteLine(Doc* pdoc, int32_t ln, const char* pch, int cch)
{
    if (FDocEditRefused(pdoc))
        return false;
    int irun = IrunStartAt(pdoc, ln);
    if (irun < 0)
        return false;
    uint32_t ib;
    if (!FAppendLineToSwap(pch, cch, &ib))
        return false;
    // The pending line's text is replaced, not written back.
    if (DocPending() == pdoc && LnPending() == ln)
        DocClearPendingLine();
    if (FDocLineJoinsRunBefore(pdoc, irun, ib, static_cast<uint32_t>(cch) + 2)) {
        PcbLines(pdoc)[ln] = static_cast<uint16_t>(cch + 2);
        return true;
    }
    int irunNext = IrunStartAt(pdoc, ln + 1);
    if (irunNext < 0)
        return false;
    if (irunNext > irun + 1)
        RglDelete(pdoc->hrglBlocks, irun + 1, irunNext - irun - 1);   // empty runs left by edits
    DocRun* prun = PrunOfDoc(pdoc, irun);
    prun->bits = runChanged;
    SetFnOfRun(prun, FnSwap());
    prun->offset = ib;
    prun->generation = GenerationOfDoc(pdoc);
    PcbLines(pdoc)[ln] = static_cast<uint16_t>(cch + 2);
    DocFetchInvalidate();
    FDocMergeRun(pdoc, irun);
    return true;
}

}  // namespace

bool FDocInsertLineAt(Doc* pdoc, int32_t ln, const Sln* psln)
{
    return FInsertTextLineAt(pdoc, ln, psln->rgch, MinInt(psln->cch, cchSlnMax));
}

bool FDocDeleteLines(Doc* pdoc, int32_t ln, int32_t n)
{
    if (FDocEditRefused(pdoc))
        return false;
    if (ln < 0 || ln >= pdoc->cln || n <= 0)
        return true;
    if (n > pdoc->cln - ln)
        n = pdoc->cln - ln;
    int irunFirst, irunLim;
    if (!FDocRunsStartAt(pdoc, ln, n, &irunFirst, &irunLim))
        return false;
    // Announced before the entries go, so that the listeners still see the lines.
    if (!FInReplaceLine())
        DocNoteEdit(pdoc, kedDelete, ln, ln + n - 1);
    // A pending line that is deleted must not be written back over whatever run follows.
    if (DocPending() == pdoc && LnPending() >= ln && LnPending() < ln + n)
        DocClearPendingLine();
    RglDelete(pdoc->hrglBlocks, irunFirst, irunLim - irunFirst);
    DocNoteLineCount(pdoc, ln, -n);
    uint16_t* pcb = PcbLines(pdoc);
    memmove(pcb + ln, pcb + ln + n, static_cast<size_t>(pdoc->cln - ln - n) * 2);
    pdoc->cln -= n;
    // A replacement inserts the line again at once, so only a real deletion gives the room back,
    // and only room well past the slack. A failed shrink keeps the larger block, still good.
    int32_t clnSlack = ClnLengthSlack(pdoc->cln);
    if (!FInReplaceLine() && CLineSlots(pdoc) > int64_t(pdoc->cln) + 2 * int64_t(clnSlack))
        FResizeH(pdoc->hLineLengths, static_cast<uint32_t>((int64_t(pdoc->cln) + clnSlack) * 2), true);
    FDocMergeRun(pdoc, irunFirst);
    return true;
}

bool FDocReplaceLine(Doc* pdoc, int32_t ln, const Sln* psln)
{
    if (ln < 0) {
        SetEditError(ercEditNotAllowed, pdoc);
        return false;
    }
    return FInEdit(pdoc, [&] {
        // Past the last line there is nothing to replace: the text becomes a new last line.
        if (ln >= pdoc->cln)
            return FDocInsertLineAt(pdoc, pdoc->cln, psln);
        bool fPiece = FDocLineIsPiece(pdoc, ln);
        bool fWas = FInReplaceLine();
        SetInReplaceLine(true);
        bool fOk = FRewriteLine(pdoc, ln, psln->rgch, MinInt(psln->cch, cchSlnMax));
        SetInReplaceLine(fWas);
        fOk = fOk && (!fPiece || FDocSetPiece(pdoc, ln, true));
        if (fOk)
            DocNoteEdit(pdoc, kedChange, ln, ln);
        return fOk;
    });
}

namespace {

// Line ln's whole text (every byte, also past a line buffer) into *ps; *pfPiece as
// CchFetchWholeLine says.
void FetchWholeText(Doc* pdoc, int32_t ln, std::string* ps, bool* pfPiece)
{
    ps->resize(static_cast<size_t>(MaxInt(MaxInt(CbStoredLineRaw(pdoc, ln), CbStoredLine(pdoc, ln)), cchLineMax)) + 1);
    int cch = CchFetchWholeLine(pdoc, ln, ps->data(), pfPiece);
    ps->resize(static_cast<size_t>(cch));
}

// Writes line ln again, whole, to the swap file with a line end of its own; its piece mark goes.
bool FWriteLineAgain(Doc* pdoc, int32_t ln)
{
    std::string text;
    bool fPieceRead;
    FetchWholeText(pdoc, ln, &text, &fPieceRead);
    return FInEdit(pdoc, [&] {
        bool fWas = FInReplaceLine();
        SetInReplaceLine(true);
        bool f = FDocDeleteLines(pdoc, ln, 1) &&
                 FInsertTextLineAt(pdoc, ln, text.data(), static_cast<int>(text.size()));
        SetInReplaceLine(fWas);
        if (f)
            DocNoteEdit(pdoc, kedChange, ln, ln);
        return f;
    });
}

}  // namespace

bool FDocSetPiece(Doc* pdoc, int32_t ln, bool fPiece)
{
    if (ln < 0 || ln >= pdoc->cln || FDocLineIsPiece(pdoc, ln) == fPiece)
        return true;
    if (!fPiece) {
        int irun = IrglLookup(pdoc->hrglBlocks, ln);
        if (!(PrunOfDoc(pdoc, irun)->bits & runPieceEol)) {
            // Its bytes in the file run straight on into the next line: it needs a line end of its
            // own, which only a written copy has. The copy takes the whole piece, which in a file
            // whose line ends are CR can be longer than a line buffer.
            if (!FWriteLineAgain(pdoc, ln))
                return false;
            irun = IrglLookup(pdoc->hrglBlocks, ln);
        }
        PrunOfDoc(pdoc, irun)->bits &= ~(runSplitEnd | runPieceEol);
        DocFetchInvalidate();
        return true;
    }
    // The mark says the stored bytes end with the CR LF every line written by an edit gets; a line
    // still read from a file, or held in memory, is written out first.
    const DocRun* prun = PrunOfDoc(pdoc, IrglLookup(pdoc->hrglBlocks, ln));
    if ((FnOfRun(prun) != FnSwap() || (prun->bits & runPending)) && !FWriteLineAgain(pdoc, ln))
        return false;
    int irunNext = IrunStartAt(pdoc, ln + 1);
    if (irunNext <= 0)
        return false;
    PrunOfDoc(pdoc, irunNext - 1)->bits |= runSplitEnd | runPieceEol;
    DocFetchInvalidate();
    return true;
}

bool FDocInsertSplitTail(Doc* pdoc, int32_t ln, const Sln* psln)
{
    bool fPiece = FDocLineIsPiece(pdoc, ln);
    if (!FDocInsertLineAt(pdoc, ln + 1, psln))
        return false;
    return !fPiece || (FDocSetPiece(pdoc, ln, false) && FDocSetPiece(pdoc, ln + 1, true));
}

void FileLineAround(Doc* pdoc, int32_t ln, int32_t* plnFirst, int32_t* plnLast)
{
    ln = MinInt(MaxInt(ln, 0), MaxInt(pdoc->cln - 1, 0));
    int32_t lnFirst = ln, lnLast = ln;
    while (lnFirst > 0 && FDocLineIsPiece(pdoc, lnFirst - 1))
        --lnFirst;
    while (lnLast + 1 < pdoc->cln && FDocLineIsPiece(pdoc, lnLast))
        ++lnLast;
    *plnFirst = lnFirst;
    *plnLast = lnLast;
}

void DocFileLineText(Doc* pdoc, int32_t lnFirst, int32_t lnLast, std::string* ps, std::vector<size_t>* pibStarts)
{
    ps->clear();
    if (pibStarts)
        pibStarts->clear();
    // One buffer holds any line; a line command reads every line of its selection through here.
    static std::vector<char> buf(static_cast<size_t>(cbStoredHuge) + 1);
    for (int32_t ln = lnFirst; ln <= lnLast; ++ln) {
        bool fPiece;
        int cch = CchFetchWholeLine(pdoc, ln, buf.data(), &fPiece);
        if (pibStarts)
            pibStarts->push_back(ps->size());
        ps->append(buf.data(), static_cast<size_t>(cch));
    }
}

namespace {

// Where a text longer than a line is cut in pieces: each piece as long as a line allows, ended
// before a UTF-8 character that would not fit whole. The ends of the pieces, the last at cch.
std::vector<size_t> PieceEnds(const char* pch, size_t cch)
{
    std::vector<size_t> ends;
    size_t ib = 0;
    while (cch - ib > static_cast<size_t>(cchSlnMax)) {
        size_t ibEnd = ib + cchSlnMax;
        size_t ibChar = ibEnd;
        while (ibChar > ib && ibEnd - ibChar < 3 && (static_cast<unsigned char>(pch[ibChar]) & 0xC0) == 0x80)
            --ibChar;
        if (ibChar > ib && (static_cast<unsigned char>(pch[ibChar]) & 0xC0) != 0x80)
            ibEnd = ibChar;
        ends.push_back(ibEnd);
        ib = ibEnd;
    }
    ends.push_back(cch);
    return ends;
}

bool FReplaceLineBytes(Doc* pdoc, int32_t ln, const char* pch, size_t cch)
{
    Sln sln;
    memcpy(sln.rgch, pch, cch);
    SetSlnCch(&sln, static_cast<int>(cch));
    return FDocReplaceLine(pdoc, ln, &sln);
}

}  // namespace

bool FDocReplaceFileLine(Doc* pdoc, int32_t lnFirst, int32_t lnLast, const char* pch, size_t cch, int32_t* plnLast)
{
    if (plnLast)
        *plnLast = lnLast;
    if (lnFirst == lnLast && cch <= static_cast<size_t>(cchSlnMax))
        return FReplaceLineBytes(pdoc, lnFirst, pch, cch);
    std::string old;
    std::vector<size_t> ibStarts;
    DocFileLineText(pdoc, lnFirst, lnLast, &old, &ibStarts);
    if (old.size() == cch && memcmp(old.data(), pch, cch) == 0)
        return true;
    int32_t clnOld = lnLast - lnFirst + 1;
    bool fOk = FInEdit(pdoc, [&] {
        if (cch <= static_cast<size_t>(cchSlnMax)) {
            // One line again: the first takes the text and the line end of the last.
            if (clnOld > 1 && (!FDocDeleteLines(pdoc, lnFirst + 1, clnOld - 1) || !FDocSetPiece(pdoc, lnFirst, false)))
                return false;
            lnLast = lnFirst;
            return FReplaceLineBytes(pdoc, lnFirst, pch, cch);
        }
        // The lines inside the bytes both texts begin with, and those inside the bytes both end
        // with, stay; the lines between are cut again.
        size_t cbSame = 0;
        while (cbSame < old.size() && cbSame < cch && old[cbSame] == pch[cbSame])
            ++cbSame;
        size_t cbSameEnd = 0;
        while (cbSameEnd < old.size() - cbSame && cbSameEnd < cch - cbSame &&
               old[old.size() - 1 - cbSameEnd] == pch[cch - 1 - cbSameEnd])
            ++cbSameEnd;
        int32_t iKeep = 0;   // lines kept at the start
        while (iKeep < clnOld - 1 && ibStarts[static_cast<size_t>(iKeep) + 1] <= cbSame)
            ++iKeep;
        int32_t iKeepEnd = clnOld;   // the first line kept at the end
        while (iKeepEnd > iKeep + 1 && old.size() - ibStarts[static_cast<size_t>(iKeepEnd) - 1] <= cbSameEnd)
            --iKeepEnd;
        size_t ibFrom = ibStarts[static_cast<size_t>(iKeep)];
        size_t cbTail = iKeepEnd < clnOld ? old.size() - ibStarts[static_cast<size_t>(iKeepEnd)] : 0;
        const char* pchMid = pch + ibFrom;
        size_t cchMid = cch - ibFrom - cbTail;
        std::vector<size_t> ends;
        if (cchMid > 0)
            ends = PieceEnds(pchMid, cchMid);
        int32_t clnMidOld = iKeepEnd - iKeep, clnMidNew = static_cast<int32_t>(ends.size());
        int32_t lnMid = lnFirst + iKeep;
        size_t ib = 0;
        for (int32_t i = 0; i < clnMidNew; ++i) {
            size_t ibEnd = ends[static_cast<size_t>(i)];
            bool f = i < clnMidOld ? FReplaceLineBytes(pdoc, lnMid + i, pchMid + ib, ibEnd - ib)
                                   : FInsertTextLineAt(pdoc, lnMid + i, pchMid + ib, static_cast<int>(ibEnd - ib));
            if (!f)
                return false;
            ib = ibEnd;
        }
        if (clnMidOld > clnMidNew && !FDocDeleteLines(pdoc, lnMid + clnMidNew, clnMidOld - clnMidNew))
            return false;
        lnLast += clnMidNew - clnMidOld;
        // Every line but the last runs on into the next: the marks where the cut lines meet the rest.
        for (int32_t ln = MaxInt(lnFirst, lnMid - 1); ln <= MinInt(lnLast, lnMid + clnMidNew); ++ln)
            if (!FDocSetPiece(pdoc, ln, ln < lnLast))
                return false;
        return true;
    });
    if (fOk && plnLast)
        *plnLast = lnLast;
    return fOk;
}

bool FDocInsertLineSz(Doc* pdoc, int32_t ln, const char* sz)
{
    Sln sln;
    SlnFromSz(sz ? sz : "", &sln);
    return FDocInsertLineAt(pdoc, ln, &sln);
}

bool FDocInsertLineSt(Doc* pdoc, int32_t ln, const unsigned char* st)
{
    Sln sln;
    SlnFromSt(st, &sln);
    return FDocInsertLineAt(pdoc, ln, &sln);
}

bool FDocAppendLineSz(Doc* pdoc, const char* sz) { return FDocInsertLineSz(pdoc, -1, sz); }
bool FDocAppendLineSln(Doc* pdoc, const Sln* psln) { return FDocInsertLineAt(pdoc, -1, psln); }

bool DocInsertEmptyLines(Doc* pdoc, int32_t ln, int32_t n)
{
    return FInEdit(pdoc, [&] {
        Sln sln;
        SlnEmpty(&sln);
        for (int32_t i = 0; i < n; ++i) {
            if (!FDocInsertLineAt(pdoc, ln, &sln))
                return false;
        }
        return true;
    });
}

void DocClear(Doc* pdoc)
{
    // Browse Mode guards the user's files, not the emptying of a buffer.
    SetBrowseModeSuspended(true);
    bool fRefused = FDocEditRefused(pdoc);
    SetBrowseModeSuspended(false);
    if (fRefused)
        return;
    if (DocPending() == pdoc)
        DocClearPendingLine();
    FResizeH(pdoc->hLineLengths, 200, true);
    FRglSetCount(pdoc->hrglBlocks, 1);   // shrinking only: cannot fail
    DocRun* prun = PrunOfDoc(pdoc, 0);
    prun->lnFirst = 0;
    prun->bits = 0;
    SetFnOfRun(prun, FnSwap());
    prun->offset = 0;
    prun->generation = 0;
    RglInvalidateCache();
    DocFetchInvalidate();
    pdoc->cln = 0;
    if (!(pdoc->flags & fDocClip))
        pdoc->flags |= fDocFinalEol;
    DocNoteEdit(pdoc, kedDelete, 0, lnWholeDoc);
}

void BuildSplitTail(Doc* pdoc, const Sln* pslnLine, int ich, bool fIndent, Sln* pslnTail, int* pcchIndent)
{
    const char* rgch = pslnLine->rgch;
    int cch = pslnLine->cch;
    ich = MinInt(MaxInt(ich, 0), cch);
    int cchIndent = 0;
    int ichFrom = ich;
    if (fIndent && FAutoIndentOn(pdoc)) {
        while (cchIndent < cch && FSpaceOrTab(rgch[cchIndent]))
            ++cchIndent;
        while (ichFrom < cch && FSpaceOrTab(rgch[ichFrom]))
            ++ichFrom;
    }
    // The indentation and the rest never add up to more than the line itself.
    Sln sln;
    memcpy(sln.rgch, rgch, static_cast<size_t>(cchIndent));
    memcpy(sln.rgch + cchIndent, rgch + ichFrom, static_cast<size_t>(cch - ichFrom));
    SetSlnCch(&sln, cchIndent + cch - ichFrom);
    *pslnTail = sln;
    if (pcchIndent)
        *pcchIndent = cchIndent;
}

bool FDocSplitLine(Doc* pdoc, int32_t ln, int ich, bool fIndent)
{
    return FInEdit(pdoc, [&] {
        Sln sln;
        DocFetchLine(pdoc, ln, &sln);
        ich = MinInt(ich, sln.cch);
        if (ich <= 0) {
            Sln slnEmpty;
            SlnEmpty(&slnEmpty);
            return FDocInsertLineAt(pdoc, ln, &slnEmpty);
        }
        Sln slnTail;
        BuildSplitTail(pdoc, &sln, ich, fIndent, &slnTail, nullptr);
        if (ich < sln.cch) {
            SetSlnCch(&sln, ich);
            if (!FDocReplaceLine(pdoc, ln, &sln))
                return false;
        }
        return FDocInsertSplitTail(pdoc, ln, &slnTail);
    });
}

bool FDocJoinLines(Doc* pdoc, int32_t ln, const Sln* psln, bool fSmart)
{
    Sln slnFirst;
    DocFetchLine(pdoc, ln, &slnFirst);
    if (slnFirst.cch == 0) {
        return FInEdit(pdoc, [&] {
            // The empty line goes instead of the joined one: its marks go over to the line that
            // takes its place.
            bool fMoveMarks = ln + 1 < pdoc->cln && !FDocEditBlocked(pdoc);
            if (fMoveMarks)
                DocMarksShiftLines(pdoc, ln, ln, 1);
            return FDocDeleteLines(pdoc, ln, 1);
        });
    }
    Sln slnSecond = *psln;   // psln may be a buffer the edits below reuse
    const char* pchSecond = slnSecond.rgch;
    int cchSecond = slnSecond.cch;
    if (fSmart)
        SmartJoinParts(&slnFirst, &pchSecond, &cchSecond);
    // The limit is the joined line's, after the blanks a smart join drops. Join Lines may fill
    // a line buffer; the other joins (typing, pastes) stay below it.
    int cchMax = fSmart ? cchSlnMax : cchSlnMax - 1;
    if (slnFirst.cch + (fSmart ? 1 : 0) + cchSecond > cchMax) {
        SetEditError(ercEditJoinTooLong, pdoc);
        return false;
    }
    if (fSmart)
        SlnInsertCh(&slnFirst, slnFirst.cch, ' ');
    int cchFirst = slnFirst.cch;
    memcpy(slnFirst.rgch + cchFirst, pchSecond, static_cast<size_t>(cchSecond));
    SetSlnCch(&slnFirst, cchFirst + cchSecond);
    return FInEdit(pdoc, [&] {
        // The joined line ends where line ln + 1 ended.
        bool fPiece = FDocLineIsPiece(pdoc, ln + 1 < pdoc->cln ? ln + 1 : ln);
        // The joined line's marks move up onto line ln, keeping their character indexes.
        if (ln + 1 < pdoc->cln && !FDocEditBlocked(pdoc))
            DocMarksShiftLines(pdoc, ln + 1, ln + 1, -1);
        if (ln + 1 < pdoc->cln && !FDocDeleteLines(pdoc, ln + 1, 1))
            return false;
        return FDocReplaceLine(pdoc, ln, &slnFirst) && FDocSetPiece(pdoc, ln, fPiece);
    });
}

namespace {

// Joins line ln + 1 onto line ln. When the two do not fit one line, line ln becomes a piece
// instead, so that they are still one line in the file.
bool FJoinOrPiece(Doc* pdoc, int32_t ln)
{
    Sln sln;
    DocFetchLine(pdoc, ln + 1, &sln);
    int cchFirst = CchLineOfDoc(pdoc, ln);
    if (cchFirst == 0 || cchFirst + sln.cch < cchSlnMax)
        return FDocJoinLines(pdoc, ln, &sln, false);
    return FInEdit(pdoc, [&] {
        if (sln.cch > 0 || FDocLineIsPiece(pdoc, ln + 1))
            return FDocSetPiece(pdoc, ln, true);
        // Nothing to join: line ln takes the empty line's line end.
        if (!FDocEditBlocked(pdoc))
            DocMarksShiftLines(pdoc, ln + 1, ln + 1, -1);
        return FDocDeleteLines(pdoc, ln + 1, 1) && FDocSetPiece(pdoc, ln, false);
    });
}

}  // namespace

// Deleting a stream selection's text is the range deletion of its Car.
bool FDocReplaceSelWithSz(Sel* psel, const char* sz)
{
    Doc* pdoc = psel->doc;
    if (psel->flags & fSelRect)
        return false;   // column blocks need the source window's geometry
    return FInEdit(pdoc, [&] {
        if (psel->fExtended && !FDocDeleteRange(pdoc, psel))
            return false;
        psel->fExtended = 0;
        if (!sz || !*sz)
            return true;
        Sln sln;
        DocFetchLine(pdoc, psel->lnFirst, &sln);
        int ich = MinInt(MaxInt(psel->ichFirst, 0), sln.cch);
        if (CchInsertSzInSln(&sln, ich, sz) == 0) {
            SetEditError(ercEditInsertTooLong, pdoc);
            return false;
        }
        return FDocReplaceLine(pdoc, psel->lnFirst, &sln);
    });
}

// ---------------------------------------------------------------------------------------------
// Runs of other documents

namespace {

// Where line ln's stored bytes lie; a pending line is told apart, its offset in the swap file
// being a placeholder until it is written out.
struct LinePlace {
    Fn       fn;
    uint32_t ib;
    bool     fPending;
    bool operator==(const LinePlace&) const = default;
};

LinePlace PlaceOfLine(Doc* pdoc, int32_t ln)
{
    const DocRun* prun = PrunOfDoc(pdoc, IrglLookup(pdoc->hrglBlocks, ln));
    uint32_t ib = prun->offset;
    const uint16_t* pcb = PcbLines(pdoc);
    for (int32_t l = prun->lnFirst; l < ln; ++l)
        ib += pcb[l];
    return {FnOfRun(prun), ib, (prun->bits & runPending) != 0};
}

// fContinued: the caller puts the rest of the source's last line after the copy.
bool FCopyLinesIn(Doc* pdocSrc, int32_t lnSrc, int32_t n, Doc* pdocDst, int32_t lnDst, int32_t nDel, bool fChanged,
                  uint32_t generation, bool fContinued = false)
{
    if (nDel > 0 && !FDocDeleteLines(pdocDst, lnDst, nDel))
        return false;
    if (lnSrc < 0)
        lnSrc = 0;
    if (n > pdocSrc->cln - lnSrc)
        n = pdocSrc->cln - lnSrc;
    if (n <= 0)
        return true;
    if (lnDst < 0 || lnDst > pdocDst->cln)
        lnDst = pdocDst->cln;
    if (!FWritePendingOut(pdocSrc, lnSrc, n))
        return false;
    // A last line that is a piece runs on only where the line that continues it follows the copy.
    bool fLastPiece = !fContinued && FDocLineIsPiece(pdocSrc, lnSrc + n - 1);
    bool fNext = fLastPiece && lnSrc + n < pdocSrc->cln;
    if (fNext && !FWritePendingOut(pdocSrc, lnSrc + n, 1))
        return false;
    LinePlace placeNext = fNext ? PlaceOfLine(pdocSrc, lnSrc + n) : LinePlace{};
    int irunFirst, irunLim;
    if (!FDocRunsStartAt(pdocSrc, lnSrc, n, &irunFirst, &irunLim))
        return false;
    DocFetchInvalidate();

    // Entries and lengths are taken aside first: the source may be the destination.
    int crun = irunLim - irunFirst;
    DocRun* rgrun = static_cast<DocRun*>(PvAllocNoZero(static_cast<uint32_t>(crun * sizeof(DocRun))));
    uint16_t* rgcb = static_cast<uint16_t*>(PvAllocNoZero(static_cast<uint32_t>(n) * 2));
    if (!rgrun || !rgcb) {
        FreePv(rgrun);
        FreePv(rgcb);
        SetEditError(ercEditOutOfMemory, pdocDst);
        return false;
    }
    memcpy(rgrun, PrunOfDoc(pdocSrc, irunFirst), crun * sizeof(DocRun));
    memcpy(rgcb, PcbLines(pdocSrc) + lnSrc, static_cast<size_t>(n) * 2);
    FDocMergeRun(pdocSrc, irunLim);
    FDocMergeRun(pdocSrc, irunFirst);

    bool fOk = false;
    int irunDst = -1;
    if (FDocReserveLines(pdocDst, n) && (irunDst = IrunStartAt(pdocDst, lnDst)) >= 0 &&
        FRglInsert(pdocDst->hrglBlocks, irunDst, crun)) {
        NoteCopiedRuns(pdocSrc, pdocDst, rgrun, crun);
        for (int i = 0; i < crun; ++i) {
            DocRun run = rgrun[i];
            run.lnFirst = lnDst + (rgrun[i].lnFirst - lnSrc);
            run.bits &= ~(runPending | runUnsplit | runChanged);
            if (fChanged)
                run.bits |= runChanged;
            run.generation = generation;
            *PrunOfDoc(pdocDst, irunDst + i) = run;
        }
        DocNoteLineCount(pdocDst, lnDst, n);
        for (int i = 0; i < crun; ++i)
            PrunOfDoc(pdocDst, irunDst + i)->lnFirst = lnDst + (rgrun[i].lnFirst - lnSrc);
        uint16_t* pcb = PcbLines(pdocDst);
        memmove(pcb + lnDst + n, pcb + lnDst, static_cast<size_t>(pdocDst->cln - lnDst) * 2);
        memcpy(pcb + lnDst, rgcb, static_cast<size_t>(n) * 2);
        pdocDst->cln += n;
        RglInvalidateCache();
        FDocMergeRun(pdocDst, irunDst + crun);
        FDocMergeRun(pdocDst, irunDst);
        DocNoteEdit(pdocDst, kedInsert, lnDst, lnDst + n - 1);
        fOk = true;
    }
    FreePv(rgrun);
    FreePv(rgcb);
    if (fOk && fLastPiece) {
        int32_t lnAfter = lnDst + n;
        bool fRunsOn = fNext && lnAfter < pdocDst->cln && PlaceOfLine(pdocDst, lnAfter) == placeNext;
        fOk = fRunsOn || FDocSetPiece(pdocDst, lnAfter - 1, false);
    }
    return fOk;
}

}  // namespace

bool FDocCopyLinesEx(Doc* pdocSrc, int32_t lnSrc, int32_t n, Doc* pdocDst, int32_t lnDst, int32_t nDel,
                     bool fChanged, uint32_t generation)
{
    return FInEdit(pdocDst,
                   [&] { return FCopyLinesIn(pdocSrc, lnSrc, n, pdocDst, lnDst, nDel, fChanged, generation); });
}

bool FDocCopyLines(Doc* pdocSrc, int32_t lnSrc, int32_t n, Doc* pdocDst, int32_t lnDst, int32_t nDel)
{
    return FDocCopyLinesEx(pdocSrc, lnSrc, n, pdocDst, lnDst, nDel, true, GenerationOfDoc(pdocDst));
}

bool FDocCopyAll(Doc* pdocSrc, Doc* pdocDst)
{
    if (pdocSrc == pdocDst)
        return true;
    return FInEdit(pdocDst, [&] {
        if (!FWritePendingOut(pdocSrc, 0, pdocSrc->cln))
            return false;
        HeapBlock* hLengths = HDup(pdocSrc->hLineLengths);
        HeapBlock* hBlocks = HDup(pdocSrc->hrglBlocks);
        if (!hLengths || !hBlocks) {
            FreeH(hLengths);
            FreeH(hBlocks);
            SetEditError(ercEditOutOfMemory, pdocDst);
            return false;
        }
        DocClear(pdocDst);
        FreeH(pdocDst->hLineLengths);
        FreeH(pdocDst->hrglBlocks);
        pdocDst->hLineLengths = hLengths;
        pdocDst->hrglBlocks = hBlocks;
        RglInvalidateCache();
        DocFetchInvalidate();
        pdocDst->cln = pdocSrc->cln;
        // The source's pending run was written out above; in the copy it is an ordinary run.
        int crun = CrunOfDoc(pdocDst);
        for (int i = 0; i < crun; ++i)
            PrunOfDoc(pdocDst, i)->bits &= ~runPending;
        NoteCopiedRuns(pdocSrc, pdocDst, PrunOfDoc(pdocSrc, 0), crun - 1);
        constexpr uint32_t grfCopied = fDocFinalEol | fDocClip | fDocEofChar | fDocCmdOutput | fDocCompareCopy;
        pdocDst->flags = (pdocDst->flags & ~grfCopied) | (pdocSrc->flags & grfCopied);
        pdocDst->flags2 = (pdocDst->flags2 & ~fDoc2Snippet) | (pdocSrc->flags2 & fDoc2Snippet);
        pdocDst->lineEndKind = pdocSrc->lineEndKind;
        pdocDst->codePage = pdocSrc->codePage;
        DocNoteEdit(pdocDst, kedWhole, 0, lnWholeDoc);
        return true;
    });
}

int KindOfLineChange(Doc* pdoc, int32_t ln, int* pkind)
{
    *pkind = 0;
    Fn fnBacking = pdoc->fnBacking;
    if (fnBacking == fnNil || fnBacking == FnSwap() || pdoc->idoctype == 1 || pdoc->idoctype == 2)
        return 0;
    if (ln < 0 || ln >= pdoc->cln)
        return 0;
    int irun = IrglLookup(pdoc->hrglBlocks, ln);
    if (irun < 0)
        return 0;
    DocRun* prun = PrunOfDoc(pdoc, irun);
    if (prun->bits & runChanged) {
        *pkind = 1;
        return 1;
    }
    if (prun->lnFirst != ln || FnOfRun(prun) != fnBacking)
        return 0;
    bool fDeletedAbove;
    if (irun == 0) {
        fDeletedAbove = prun->offset != 0;
    } else {
        DocRun* prunPrev = PrunOfDoc(pdoc, irun - 1);
        fDeletedAbove = !(prunPrev->bits & runChanged) && FnOfRun(prunPrev) == fnBacking &&
                        IbRunEnd(pdoc, irun - 1) != prun->offset;
    }
    if (!fDeletedAbove)
        return 0;
    *pkind = 2;
    return 1;
}

bool FDocInsertFileLines(Doc* pdoc, int32_t ln, uint32_t ibFrom, uint32_t ibTo)
{
    char szPath[256];
    GetFnPath(pdoc->fnBacking, szPath);
    if (!szPath[0])
        return false;
    // The same path names the same open file, so the copied runs point into the backing file.
    Doc* pdocFile = PdocOpenFile(szPath, -1, false, false, false, ibFrom, ibTo, cpUtf8);
    if (!pdocFile)
        return false;
    bool fOk = FDocCopyLinesEx(pdocFile, 0, pdocFile->cln, pdoc, ln, 0, false, 0);
    DocFree(pdocFile, false);
    return fOk;
}

// The changed group is the run of changed lines around ln; the file range to bring back lies
// between the end of the run before the group and the start of the run after it.
bool FDocRevertLines(Doc* pdoc, int32_t ln)
{
    if (pdoc->fnBacking == fnNil || pdoc->fnBacking == FnSwap()) {
        AlertWarning("%s", "Cannot revert to original lines because the file is not saved yet.");
        return false;
    }
    if (ln < 0 || ln >= pdoc->cln)
        return false;
    int irun = IrglLookup(pdoc->hrglBlocks, ln);
    if (irun < 0)
        return false;
    int irunTerm = CrunOfDoc(pdoc) - 1;
    int irunFirst, irunAfter;
    if (PrunOfDoc(pdoc, irun)->bits & runChanged) {
        irunFirst = irun;
        while (irunFirst > 0 && (PrunOfDoc(pdoc, irunFirst - 1)->bits & runChanged))
            --irunFirst;
        irunAfter = irun;
        while (irunAfter < irunTerm && (PrunOfDoc(pdoc, irunAfter)->bits & runChanged))
            ++irunAfter;
    } else {
        DocRun* prun = PrunOfDoc(pdoc, irun);
        bool fUnchanged = prun->lnFirst != ln;
        if (irun > 0) {
            DocRun* prunPrev = PrunOfDoc(pdoc, irun - 1);
            fUnchanged = fUnchanged || (prunPrev->bits & runChanged) || IbRunEnd(pdoc, irun - 1) == prun->offset;
        }
        if (fUnchanged) {
            AlertWarning("%s", "Cannot revert to original lines because the selected lines are unchanged.");
            return false;
        }
        irunFirst = irunAfter = irun;   // lines of the file were deleted just before ln
    }
    int32_t lnGroup = PrunOfDoc(pdoc, irunFirst)->lnFirst;
    int32_t clnGroup = PrunOfDoc(pdoc, irunAfter)->lnFirst - lnGroup;
    uint32_t ibFrom = irunFirst == 0 ? 0 : IbRunEnd(pdoc, irunFirst - 1);
    uint32_t ibTo = PrunOfDoc(pdoc, irunAfter)->offset;
    if (ibTo < ibFrom)
        return false;
    return FInEdit(pdoc, [&] {
        int32_t clnInserted = 0;
        if (ibTo > ibFrom) {
            int32_t clnBefore = pdoc->cln;
            if (!FDocInsertFileLines(pdoc, lnGroup, ibFrom, ibTo))
                return false;
            clnInserted = pdoc->cln - clnBefore;
        }
        return FDocDeleteLines(pdoc, lnGroup + clnInserted, clnGroup);
    });
}

// ---------------------------------------------------------------------------------------------
// Character ranges

bool FDocDeleteRange(Doc* pdoc, Car* pcar)
{
    bool fOk = FInEdit(pdoc, [&] {
        CarParts parts;
        CarSplit(pcar, pdoc, &parts);
        bool fTookLineEnd = false;
        if (parts.lnPart >= 0) {
            Sln sln;
            DocFetchLine(pdoc, parts.lnPart, &sln);
            int ichFrom = MinInt(parts.ichPartFrom, sln.cch);
            bool fChanged;
            if (parts.ichPartTo >= ichCarEol) {
                fTookLineEnd = true;
                fChanged = ichFrom < sln.cch;
                SetSlnCch(&sln, ichFrom);
            } else {
                int ichTo = MinInt(parts.ichPartTo, sln.cch);
                fChanged = ichTo > ichFrom;
                if (fChanged)
                    DeleteFromSln(&sln, ichFrom, ichTo - ichFrom);
            }
            if (fChanged && !FDocReplaceLine(pdoc, parts.lnPart, &sln))
                return false;
        }
        bool fTookWhole = parts.lnWhole >= 0 && parts.clnWhole > 0;
        if (fTookWhole && !FDocDeleteLines(pdoc, parts.lnWhole, parts.clnWhole))
            return false;
        if (parts.lnTail >= 0) {
            int32_t lnTail = parts.lnTail - (fTookWhole ? parts.clnWhole : 0);
            Sln slnTail;
            DocFetchLine(pdoc, lnTail, &slnTail);
            int ichTail = MinInt(parts.ichTail, slnTail.cch);
            if (ichTail > 0) {
                DeleteFromSln(&slnTail, 0, ichTail);
                if (!FDocReplaceLine(pdoc, lnTail, &slnTail))
                    return false;
            }
            if (parts.lnPart >= 0)
                return FDocJoinLines(pdoc, parts.lnPart, &slnTail, false);
            return true;
        }
        if (parts.lnPart >= 0 && (fTookLineEnd || fTookWhole) && parts.lnPart + 1 < pdoc->cln) {
            Sln slnNext;
            DocFetchLine(pdoc, parts.lnPart + 1, &slnNext);
            return FDocJoinLines(pdoc, parts.lnPart, &slnNext, false);
        }
        return true;
    });
    pcar->lnLast = pcar->lnFirst;
    pcar->ichLim = pcar->ichFirst;
    pcar->fExtended = 0;
    CarClampToDoc(pcar, pdoc);
    return fOk;
}

// The inserted text's own final line end decides whether the split-off rest of the target line
// joins back onto the last inserted line: a replacement ending mid-line (a partial last line, a
// part that stops short of its line end, or the source's last line without a line end) continues
// on the rest; one ending with a line end leaves the rest on a line of its own.
bool FDocReplaceRange(Doc* pdocSrc, const Car* pcarSrc, Doc* pdocDst, Car* pcarDst)
{
    Car carSrc = *pcarSrc;
    return FInEdit(pdocDst, [&] {
        bool fBothAtEnd = FCarReachesDocEnd(&carSrc, pdocSrc) && FCarReachesDocEnd(pcarDst, pdocDst);
        // The source's final line end goes along only with a range past its last line's text: one
        // that stops at the text leaves the line end behind, so the copy has none.
        bool fSrcFinalEol = (pdocSrc->flags & fDocFinalEol) &&
                            (carSrc.lnLast >= pdocSrc->cln || carSrc.ichLim > CchLineOfDoc(pdocSrc, carSrc.lnLast));
        // A target that is the end of the document after its last line end (the caret there, or
        // whole lines through the last) has no line to split: the caret would be clamped onto
        // the start of the last line and the text would land above it.
        CarParts partsDst;
        CarSplit(pcarDst, pdocDst, &partsDst);
        bool fAfterLastLine =
            pdocDst->cln > 0 &&
            (FCarEmpty(pcarDst) ? pcarDst->lnFirst >= pdocDst->cln
                                : partsDst.lnPart < 0 && partsDst.lnTail < 0 && partsDst.lnWhole >= 0 &&
                                      partsDst.lnWhole + partsDst.clnWhole >= pdocDst->cln);
        if (!FDocDeleteRange(pdocDst, pcarDst))
            return false;
        int32_t ln0 = pcarDst->lnFirst;
        int ich0 = pcarDst->ichFirst;
        int32_t cln0 = pdocDst->cln;
        int32_t lnIns = fAfterLastLine ? cln0 : ln0;
        if (fAfterLastLine) {
            ln0 = cln0;
            pcarDst->lnFirst = pcarDst->lnLast = cln0;
            pcarDst->ichFirst = pcarDst->ichLim = 0;
        } else if (cln0 > 0) {
            if (!FDocSplitLine(pdocDst, ln0, ich0, false))
                return false;
            lnIns = ln0 + 1;
        }
        CarParts parts;
        CarSplit(&carSrc, pdocSrc, &parts);
        int32_t cIns = 0;
        bool fEndsWithEol = true;
        if (parts.lnPart >= 0) {
            // The whole line: the rest of a line longer than a line buffer goes with every byte.
            std::string text;
            bool fSrcPiece;
            FetchWholeText(pdocSrc, parts.lnPart, &text, &fSrcPiece);
            int cchLine = static_cast<int>(text.size());
            int ichFrom = MinInt(parts.ichPartFrom, cchLine);
            bool fRest = parts.ichPartTo >= ichCarEol || parts.ichPartTo > cchLine;
            int cchPart = fRest ? cchLine - ichFrom : MinInt(parts.ichPartTo, cchLine) - ichFrom;
            if (!fRest)
                fEndsWithEol = false;
            // The rest of a piece goes on into the next line, as it did in the source, when that
            // line comes too.
            bool fPiece = fRest && fSrcPiece && ((parts.lnWhole >= 0 && parts.clnWhole > 0) || parts.lnTail >= 0);
            if (!FInsertTextLineAt(pdocDst, lnIns, text.data() + ichFrom, MaxInt(cchPart, 0)) ||
                (fPiece && !FDocSetPiece(pdocDst, lnIns, true)))
                return false;
            ++lnIns;
            ++cIns;
        }
        if (parts.lnWhole >= 0 && parts.clnWhole > 0) {
            if (!FCopyLinesIn(pdocSrc, parts.lnWhole, parts.clnWhole, pdocDst, lnIns, 0, true,
                              GenerationOfDoc(pdocDst), parts.lnTail >= 0))
                return false;
            lnIns += parts.clnWhole;
            cIns += parts.clnWhole;
            bool fSrcLast = parts.lnWhole + parts.clnWhole >= pdocSrc->cln;
            fEndsWithEol = !fSrcLast || (pdocSrc->flags & fDocFinalEol);
        }
        if (parts.lnTail >= 0) {
            Sln sln;
            DocFetchLine(pdocSrc, parts.lnTail, &sln);
            SetSlnCch(&sln, MinInt(parts.ichTail, sln.cch));
            if (!FDocInsertLineAt(pdocDst, lnIns, &sln))
                return false;
            ++lnIns;
            ++cIns;
            fEndsWithEol = false;
        }
        if (cln0 == 0 || fAfterLastLine) {
            // The inserted text ends the document.
            if (cIns > 0)
                SetFlagBits(&pdocDst->flags, fDocFinalEol, fEndsWithEol);
        } else {
            // The first inserted line (or, with nothing inserted, the split-off rest) goes back
            // onto line ln0; an empty line ln0 is deleted instead, which comes to the same.
            Sln sln;
            DocFetchLine(pdocDst, ln0 + 1, &sln);
            if (!FDocJoinLines(pdocDst, ln0, &sln, false))
                return false;
            int32_t lnRest = lnIns - 1;
            if (cIns > 0 && !fEndsWithEol && lnRest > 0 && lnRest < pdocDst->cln) {
                DocFetchLine(pdocDst, lnRest, &sln);
                if (!FDocJoinLines(pdocDst, lnRest - 1, &sln, false))
                    return false;
            }
        }
        if (fBothAtEnd)
            SetFlagBits(&pdocDst->flags, fDocFinalEol, fSrcFinalEol);
        return true;
    });
}

Plex* HplReplaceBatchNew()
{
    Plex* hpl = HplNew(sizeof(ReplaceRec), 0, false);
    if (hpl)
        SetPlGrowStep(hpl, 50, false);
    return hpl;
}

bool FReplaceBatchAdd(Plex* hpl, Doc* pdocSrc, const Car* pcarSrc, Doc* pdocDst, const Car* pcarDst)
{
    ReplaceRec rec;
    rec.pdocSrc = pdocSrc;
    rec.carSrc = *pcarSrc;
    rec.pdocDst = pdocDst;
    rec.carDst = *pcarDst;
    return PInsertInPl(hpl, -1, 1, &rec) != nullptr;
}

bool FApplyReplaceBatch(Plex* hpl)
{
    for (int i = 0; i < hpl->count; ++i) {
        ReplaceRec rec;
        GetPlElem(hpl, i, &rec);
        int32_t dln = CLinesOfCar(&rec.carSrc) - CLinesOfCar(&rec.carDst);
        int32_t lnAt = rec.carDst.lnFirst;
        if (!FDocReplaceRange(rec.pdocSrc, &rec.carSrc, rec.pdocDst, &rec.carDst))
            return false;
        if (dln == 0)
            continue;
        for (int j = i + 1; j < hpl->count; ++j) {
            ReplaceRec* prec = static_cast<ReplaceRec*>(PInPl(hpl, j));
            if (prec->pdocDst != rec.pdocDst || (prec->carDst.lnFirst < lnAt && prec->carDst.lnLast < lnAt))
                continue;
            if (prec->carDst.lnFirst >= lnAt)
                prec->carDst.lnFirst += dln;
            if (prec->carDst.lnLast >= lnAt)
                prec->carDst.lnLast += dln;
        }
    }
    return true;
}

namespace {

// Adds bytes as they are (a CR inside kept text stays text), finishing a full line first.
bool FWriterAddRaw(DocLineWriter* pw, const char* pch, int cch)
{
    for (int i = 0; i < cch; ++i) {
        if (pw->cch >= cchSlnMax && !FDocLineWriterFlush(pw, pw->fTabify))
            return false;
        pw->sln.rgch[pw->cch++] = pch[i];
    }
    pw->pchNext = pw->sln.rgch + pw->cch;
    *pw->pchNext = '\0';
    return true;
}

// Adds text to a writer whose lines are parts of the text of one edit. With fLineEnds, CR finishes
// a line and LF is dropped; otherwise every byte is text. A line that fills up is finished as a
// piece of a longer line, before a UTF-8 character that would not fit whole, and its line is
// noted in *plnPieces: it gets no line end in the file.
bool FWriterAddPieces(DocLineWriter* pw, const char* pch, int cch, bool fLineEnds, std::vector<int32_t>* plnPieces)
{
    char* rgch = pw->sln.rgch;
    for (int i = 0; i < cch; ++i) {
        char ch = pch[i];
        if (fLineEnds && ch == '\r') {
            if (!FDocLineWriterFlush(pw, pw->fTabify))
                return false;
            continue;
        }
        if (fLineEnds && ch == '\n')
            continue;
        if (pw->cch >= cchSlnMax) {
            int ichCut = pw->cch;
            if ((static_cast<unsigned char>(ch) & 0xC0) == 0x80) {
                int ich = pw->cch;
                while (ich > 0 && pw->cch - ich < 3 && (static_cast<unsigned char>(rgch[ich - 1]) & 0xC0) == 0x80)
                    --ich;
                if (ich > 1 && static_cast<unsigned char>(rgch[ich - 1]) >= 0xC0)
                    ichCut = ich - 1;
            }
            char rgchCarry[4];
            int cchCarry = pw->cch - ichCut;
            memcpy(rgchCarry, rgch + ichCut, static_cast<size_t>(cchCarry));
            pw->cch = ichCut;
            if (!FDocLineWriterFlush(pw, pw->fTabify))
                return false;
            plnPieces->push_back(pw->lnNext - 1);
            memcpy(rgch, rgchCarry, static_cast<size_t>(cchCarry));
            pw->cch = cchCarry;
        }
        rgch[pw->cch++] = ch;
    }
    pw->pchNext = rgch + pw->cch;
    *pw->pchNext = '\0';
    return true;
}

}  // namespace

bool FDocReplaceRangeWithText(Doc* pdoc, int32_t ln1, int ich1, int32_t ln2, int ich2, const char* pch, int cch,
                              LnIch* pposEnd)
{
    return FInEdit(pdoc, [&] {
        Car car{ln1, ln2, ich1, ich2, (ln1 != ln2 || ich1 != ich2) ? 1 : 0};
        CarParts parts;
        CarSplitOrCaret(&car, pdoc, &parts);
        // Whole texts: what is kept of a line longer than a line buffer keeps every byte.
        std::string first, last;
        bool fPieceRead;
        if (parts.lnPart >= 0)
            FetchWholeText(pdoc, parts.lnPart, &first, &fPieceRead);
        if (parts.lnTail >= 0)
            FetchWholeText(pdoc, parts.lnTail, &last, &fPieceRead);
        int cchFirst = static_cast<int>(first.size()), cchLast = static_cast<int>(last.size());
        // The lines the range touches, counted from its parts (a start past its line's text has
        // moved to the next line there).
        int32_t lnFrom = parts.lnPart >= 0 ? parts.lnPart : parts.lnWhole >= 0 ? parts.lnWhole : parts.lnTail;
        int32_t lnTo = parts.lnTail >= 0 ? parts.lnTail
                       : parts.lnWhole >= 0 ? parts.lnWhole + parts.clnWhole - 1
                                            : parts.lnPart;
        if (lnFrom < 0) {
            lnFrom = ln1;
            lnTo = ln1 - 1;
        }
        lnTo = MinInt(lnTo, pdoc->cln - 1);
        // Appends at the end of the document give it a final line end; the text decides that only
        // when the range took the last line's own line end.
        bool fFinalEol = pdoc->flags & fDocFinalEol;
        bool fTookFinalEol = lnTo >= pdoc->cln - 1 &&
                             ((parts.lnWhole >= 0 && parts.lnWhole + parts.clnWhole >= pdoc->cln) ||
                              (parts.lnPart == lnTo && parts.lnTail < 0 && parts.ichPartTo >= ichCarEol));
        // A rest of the last line written again ends where that line ended: a piece stays one.
        bool fRestEnds = parts.lnTail >= 0 || (parts.lnPart >= 0 && parts.ichPartTo < ichCarEol);
        bool fPieceEnd = fRestEnds && lnTo >= lnFrom && FDocLineIsPiece(pdoc, lnTo);
        if (lnTo >= lnFrom && !FDocDeleteLines(pdoc, lnFrom, lnTo - lnFrom + 1))
            return false;
        DocLineWriter w;
        DocLineWriterInit(&w, pdoc);
        if (!FDocLineWriterBeginAt(&w, MinInt(lnFrom, pdoc->cln)))
            return false;
        // A line the edit makes longer than a line buffer goes on in pieces, as loading cuts it.
        std::vector<int32_t> lnPieces;
        bool fOk = true;
        if (parts.lnPart >= 0)
            fOk = FWriterAddPieces(&w, first.data(), MinInt(parts.ichPartFrom, cchFirst), false, &lnPieces);
        fOk = fOk && FWriterAddPieces(&w, pch, cch, true, &lnPieces);
        if (pposEnd) {
            pposEnd->ln = w.lnNext;
            pposEnd->ich = w.cch;
        }
        if (fOk && parts.lnPart >= 0 && parts.ichPartTo < ichCarEol) {
            int ichTo = MinInt(parts.ichPartTo, cchFirst);
            fOk = FWriterAddPieces(&w, first.data() + ichTo, cchFirst - ichTo, false, &lnPieces) &&
                  FDocLineWriterFlush(&w, w.fTabify);
        }
        if (fOk && parts.lnTail >= 0) {
            int ichTail = MinInt(parts.ichTail, cchLast);
            fOk = FWriterAddPieces(&w, last.data() + ichTail, cchLast - ichTail, false, &lnPieces) &&
                  FDocLineWriterFlush(&w, w.fTabify);
        }
        bool fTextEndsWithEol = w.cch == 0;
        fOk = FDocLineWriterEnd(&w) && fOk;
        if (fOk && fPieceEnd)
            fOk = FDocSetPiece(pdoc, w.lnNext - 1, true);
        for (size_t i = 0; fOk && i < lnPieces.size(); ++i)
            fOk = FDocSetPiece(pdoc, lnPieces[i], true);
        if (fOk)
            SetFlagBits(&pdoc->flags, fDocFinalEol, fTookFinalEol ? fTextEndsWithEol : fFinalEol);
        return fOk;
    });
}

// ---------------------------------------------------------------------------------------------
// Bulk append

// The appended lines gather in a buffer that goes to the end of the swap file whenever it
// fills: a run per stretch the swap file holds without a gap, usually one for the whole append.
// Nothing else is copied, and only an append that outgrows the buffer writes more than once.
struct DocAppend {
    static constexpr uint32_t cbBuffer = 64 * 1024;   // above a longest line and its line end
    uint32_t cb;              // bytes in the buffer
    int32_t lnBuffered;       // the buffer's first line
    uint32_t ibNext;          // the swap file's offset just past the last stretch
    Plex* pplStretches;       // AppendStretch, in line order
    char rgb[cbBuffer];
};

namespace {

struct AppendStretch {
    int32_t lnFirst;
    uint32_t ib;
};

// Writes the buffered lines to the swap file: they continue the last stretch when nothing came
// between, else they start one.
bool FFlushAppend(Doc* pdoc)
{
    DocAppend* pa = pdoc->pappend;
    if (pa->cb == 0)
        return true;
    uint32_t ib;
    if (!FAppendBytesToFile(FnSwap(), pdoc, pa->rgb, pa->cb, &ib))
        return false;
    if (pa->pplStretches->count == 0 || ib != pa->ibNext) {
        AppendStretch stretch = {pa->lnBuffered, ib};
        if (!FAppendToPl(pa->pplStretches, &stretch)) {
            SetEditError(ercEditOutOfMemory, pdoc);
            return false;
        }
    }
    pa->ibNext = ib + pa->cb;
    pa->cb = 0;
    pa->lnBuffered = pdoc->lnAppendNext;
    return true;
}

}  // namespace

void DocAppendFree(Doc* pdoc)
{
    if (!pdoc->pappend)
        return;
    FreeHpl(pdoc->pappend->pplStretches);
    FreePv(pdoc->pappend);
    pdoc->pappend = nullptr;
}

bool FDocBeginAppendAt(Doc* pdoc, int32_t ln)
{
    if (pdoc->pappend)
        return false;   // one bulk append at a time per document
    if (!FDocBeginEdit(pdoc))
        return false;
    auto* pa = static_cast<DocAppend*>(PvAlloc(sizeof(DocAppend)));
    Plex* ppl = pa ? HplNew(sizeof(AppendStretch), 4, false) : nullptr;
    if (!ppl) {
        FreePv(pa);
        SetEditError(ercEditOutOfMemory, pdoc);
        FDocEndEdit(pdoc);
        return false;
    }
    if (ln < 0 || ln > pdoc->cln)
        ln = pdoc->cln;
    pa->cb = 0;
    pa->lnBuffered = ln;
    pa->ibNext = 0;
    pa->pplStretches = ppl;
    pdoc->pappend = pa;
    pdoc->lnAppendFirst = ln;
    pdoc->lnAppendNext = ln;
    return true;
}

bool FDocBeginAppend(Doc* pdoc) { return FDocBeginAppendAt(pdoc, pdoc->cln); }

namespace {

bool FAppendOneLine(Doc* pdoc, const char* pch, int cch)
{
    DocAppend* pa = pdoc->pappend;
    if (pa->cb + static_cast<uint32_t>(cch) + 2 > DocAppend::cbBuffer && !FFlushAppend(pdoc))
        return false;
    if (!FDocReserveLines(pdoc, 1))
        return false;
    memcpy(pa->rgb + pa->cb, pch, static_cast<size_t>(cch));
    pa->rgb[pa->cb + cch] = '\r';
    pa->rgb[pa->cb + cch + 1] = '\n';
    pa->cb += static_cast<uint32_t>(cch) + 2;
    int32_t ln = pdoc->lnAppendNext;
    uint16_t* pcb = PcbLines(pdoc);
    if (ln >= pdoc->cln)
        pdoc->flags |= fDocFinalEol;
    else
        memmove(pcb + ln + 1, pcb + ln, static_cast<size_t>(pdoc->cln - ln) * 2);
    pcb[ln] = static_cast<uint16_t>(cch + 2);
    ++pdoc->cln;
    ++pdoc->lnAppendNext;
    return true;
}

// Takes back the length slots of appended lines that will get no run.
void DropAppendedLines(Doc* pdoc)
{
    int32_t ln0 = pdoc->lnAppendFirst;
    int32_t c = pdoc->lnAppendNext - ln0;
    if (c <= 0)
        return;
    uint16_t* pcb = PcbLines(pdoc);
    memmove(pcb + ln0, pcb + ln0 + c, static_cast<size_t>(pdoc->cln - ln0 - c) * 2);
    pdoc->cln -= c;
    pdoc->lnAppendNext = ln0;
}

bool FCommitAppend(Doc* pdoc)
{
    if (!FFlushAppend(pdoc)) {
        DropAppendedLines(pdoc);
        return false;
    }
    int32_t ln0 = pdoc->lnAppendFirst;
    int32_t c = pdoc->lnAppendNext - ln0;
    const Plex* ppl = pdoc->pappend->pplStretches;
    const int cStretches = ppl->count;
    // The block index still counts the lines as they were before the append.
    pdoc->cln -= c;
    int irun = IrunStartAt(pdoc, ln0);
    if (irun < 0 || !FRglInsert(pdoc->hrglBlocks, irun, cStretches)) {
        pdoc->cln += c;
        DropAppendedLines(pdoc);
        return false;
    }
    for (int i = 0; i < cStretches; ++i) {
        DocRun run;
        run.lnFirst = ln0;
        run.bits = runChanged;
        SetFnOfRun(&run, FnSwap());
        run.offset = static_cast<const AppendStretch*>(PInPl(ppl, i))->ib;
        run.generation = GenerationOfDoc(pdoc);
        *PrunOfDoc(pdoc, irun + i) = run;
    }
    DocNoteLineCount(pdoc, ln0, c);
    pdoc->cln += c;
    for (int i = 0; i < cStretches; ++i)
        PrunOfDoc(pdoc, irun + i)->lnFirst = static_cast<const AppendStretch*>(PInPl(ppl, i))->lnFirst;
    RglInvalidateCache();
    DocFetchInvalidate();
    DocNoteEdit(pdoc, kedInsert, ln0, ln0 + c - 1);
    if (FDocCountsAsUserChange(pdoc))
        SetAnyDocModified(true);
    FDocMergeRun(pdoc, irun + cStretches);
    FDocMergeRun(pdoc, irun);
    return true;
}

// A text longer than a line goes in as lines of at most cchSlnMax bytes, as loading cuts it:
// never inside a UTF-8 character. Every line but the last is noted in *plnPieces (may be null).
bool FAppendRgchPieces(Doc* pdoc, const char* pch, int cch, std::vector<int32_t>* plnPieces)
{
    if (!pdoc->pappend)
        return false;
    for (;;) {
        int c = MinInt(MaxInt(cch, 0), cchSlnMax);
        if (c < cch) {
            int ich = c;
            while (ich > c - 3 && (static_cast<unsigned char>(pch[ich]) & 0xC0) == 0x80)
                --ich;
            if (ich > 0 && (static_cast<unsigned char>(pch[ich]) & 0xC0) != 0x80)
                c = ich;
        }
        if (!FAppendOneLine(pdoc, pch, c))
            return false;
        pch += c;
        cch -= c;
        if (cch <= 0)
            return true;
        if (plnPieces)
            plnPieces->push_back(pdoc->lnAppendNext - 1);
    }
}

}  // namespace

bool FDocAppendRgch(Doc* pdoc, const char* pch, int cch) { return FAppendRgchPieces(pdoc, pch, cch, nullptr); }

bool FDocAppendLine(Doc* pdoc, const char* sz)
{
    sz = sz ? sz : "";
    return FDocAppendRgch(pdoc, sz, static_cast<int>(strlen(sz)));
}

bool FDocEndAppend(Doc* pdoc)
{
    if (!pdoc->pappend)
        return false;
    bool fOk = true;
    if (pdoc->lnAppendNext > pdoc->lnAppendFirst) {
        if (FEditErrorPending())
            DropAppendedLines(pdoc);
        else
            fOk = FCommitAppend(pdoc);
    }
    DocAppendFree(pdoc);
    return FDocEndEdit(pdoc) && fOk;
}

bool DocSetText(Doc* pdoc, const char* sz)
{
    return FInEdit(pdoc, [&] {
        DocClear(pdoc);
        if (!sz || !*sz) {
            Sln sln;
            SlnEmpty(&sln);
            bool fOk = FDocInsertLineAt(pdoc, 0, &sln);
            pdoc->flags &= ~fDocFinalEol;
            return fOk;
        }
        if (!FDocBeginAppendAt(pdoc, 0))
            return false;
        bool fOk = true;
        bool fEndsWithEol = false;
        // A line longer than a line buffer stays one line: its pieces have no line end. Every
        // line is taken: a cap here would drop the rest of a large paste without a word.
        std::vector<int32_t> lnPieces;
        const char* pch = sz;
        while (fOk && *pch) {
            const char* pchEnd = pch;
            while (*pchEnd && *pchEnd != '\r' && *pchEnd != '\n')
                ++pchEnd;
            fOk = FAppendRgchPieces(pdoc, pch, static_cast<int>(pchEnd - pch), &lnPieces);
            fEndsWithEol = *pchEnd != '\0';
            if (*pchEnd == '\r' && pchEnd[1] == '\n')
                pchEnd += 2;
            else if (*pchEnd)
                ++pchEnd;
            pch = pchEnd;
        }
        fOk = FDocEndAppend(pdoc) && fOk;
        for (size_t i = 0; fOk && i < lnPieces.size(); ++i)
            fOk = FDocSetPiece(pdoc, lnPieces[i], true);
        if (fOk)
            SetFlagBits(&pdoc->flags, fDocFinalEol, fEndsWithEol);
        return fOk;
    });
}

// ---------------------------------------------------------------------------------------------
// Line writer

void DocLineWriterInit(DocLineWriter* pw, Doc* pdoc)
{
    SlnEmpty(&pw->sln);
    pw->pchNext = pw->sln.rgch;
    pw->cch = 0;
    pw->lnNext = pdoc ? pdoc->cln : 0;
    pw->doc = pdoc;
    pw->fTabify = false;
    pw->tabWidth = 4;
}

void DocLineWriterSetTabify(DocLineWriter* pw, bool fTabify, int tabWidth)
{
    pw->fTabify = fTabify;
    pw->tabWidth = MaxInt(tabWidth, 1);
}

bool FDocLineWriterBeginAt(DocLineWriter* pw, int32_t ln)
{
    Doc* pdoc = pw->doc;
    if (ln < 0 || ln > pdoc->cln)
        ln = pdoc->cln;
    pw->lnNext = ln;
    DocLineWriterTruncate(pw, 0);
    return FDocBeginAppendAt(pdoc, ln);
}

bool FDocLineWriterBegin(DocLineWriter* pw) { return FDocLineWriterBeginAt(pw, pw->doc->cln); }

bool FDocLineWriterFlush(DocLineWriter* pw, bool fTabify)
{
    char* rgch = pw->sln.rgch;
    int cch = pw->cch;
    rgch[cch] = '\0';
    if (fTabify) {
        // Tabifying stops at a NUL byte: only the text before it is tabified, the rest follows
        // as it is. It never lengthens the text.
        int cchHead = static_cast<int>(strlen(rgch));
        TabifySz(rgch, pw->tabWidth);
        int cchTabified = static_cast<int>(strlen(rgch));
        memmove(rgch + cchTabified, rgch + cchHead, static_cast<size_t>(cch - cchHead));
        cch -= cchHead - cchTabified;
    }
    bool fOk = FDocAppendRgch(pw->doc, rgch, cch);
    if (fOk)
        pw->lnNext = pw->doc->lnAppendNext;
    DocLineWriterTruncate(pw, 0);
    return fOk;
}

bool FDocLineWriterPut(DocLineWriter* pw, const char* pch, int cch)
{
    for (int i = 0; i < cch; ++i) {
        char ch = pch[i];
        if (ch == '\r') {
            if (!FDocLineWriterFlush(pw, pw->fTabify))
                return false;
        } else if (ch != '\n') {
            if (pw->cch >= cchSlnMax && !FDocLineWriterFlush(pw, pw->fTabify))
                return false;
            pw->sln.rgch[pw->cch++] = ch;
        }
    }
    pw->pchNext = pw->sln.rgch + pw->cch;
    *pw->pchNext = '\0';
    return true;
}

bool FDocLineWriterPutSz(DocLineWriter* pw, const char* sz)
{
    int cch = static_cast<int>(strlen(sz));
    if (cch == 0)
        return true;
    if (pw->cch > 0 && pw->cch + cch > cchWriterSoftMax && !FDocLineWriterFlush(pw, pw->fTabify))
        return false;
    return FWriterAddRaw(pw, sz, cch);
}

bool FDocLineWriterInsertSz(DocLineWriter* pw, int32_t ln, const char* sz)
{
    Doc* pdoc = pw->doc;
    bool fOk = FDocEndAppend(pdoc);
    int32_t lnAt = MinInt(MaxInt(ln, 0), pw->lnNext);
    if (fOk)
        fOk = FInEdit(pdoc, [&] { return FDocInsertLineSz(pdoc, lnAt, sz); });
    if (fOk)
        ++pw->lnNext;
    bool fBegun = FDocBeginAppendAt(pdoc, pw->lnNext);
    return fOk && fBegun;
}

bool FDocLineWriterEnd(DocLineWriter* pw)
{
    Doc* pdoc = pw->doc;
    bool fFlushed = false;
    bool fOk = true;
    if (pw->cch > 0) {
        fOk = FDocLineWriterFlush(pw, pw->fTabify);
        fFlushed = fOk;
    }
    fOk = FDocEndAppend(pdoc) && fOk;
    if (fOk && fFlushed && pw->lnNext > 0 && pw->lnNext < pdoc->cln)
        fOk = FJoinOrPiece(pdoc, pw->lnNext - 1);
    return fOk;
}

void DocLineWriterTruncate(DocLineWriter* pw, int cch)
{
    if (cch >= 0 && cch < pw->cch)
        pw->cch = cch;
    pw->pchNext = pw->sln.rgch + pw->cch;
    *pw->pchNext = '\0';
}

const char* DocLineWriterText(DocLineWriter* pw)
{
    pw->sln.rgch[pw->cch] = '\0';
    return pw->sln.rgch;
}

// ---------------------------------------------------------------------------------------------
// Document-wide helpers

bool FDocTrimTrailingBlanks(Doc* pdoc)
{
    return FInEdit(pdoc, [&] {
        // A line held in pieces ends its blanks in its last piece, and they may reach back over
        // the pieces before it: it is trimmed as one text. In order, so that each rewritten line
        // still joins the run before it.
        Sln sln;
        std::string text;
        for (int32_t ln = 0; ln < pdoc->cln; ++ln) {
            int32_t lnLast = ln;
            while (lnLast + 1 < pdoc->cln && FDocLineIsPiece(pdoc, lnLast))
                ++lnLast;
            if (lnLast == ln && CbStoredLine(pdoc, ln) <= cchSlnMax + 2) {
                DocFetchLine(pdoc, ln, &sln);
                int cch = sln.cch;
                while (cch > 0 && FSpaceOrTab(sln.rgch[cch - 1]))
                    --cch;
                if (cch == sln.cch)
                    continue;
                SetSlnCch(&sln, cch);
                if (!FDocReplaceLine(pdoc, ln, &sln))
                    return false;
                continue;
            }
            DocFileLineText(pdoc, ln, lnLast, &text);
            size_t cch = text.size();
            while (cch > 0 && FSpaceOrTab(text[cch - 1]))
                --cch;
            if (cch < text.size() && !FDocReplaceFileLine(pdoc, ln, lnLast, text.data(), cch, &lnLast))
                return false;
            ln = lnLast;
        }
        return true;
    });
}

void DocExpandTabs(Doc* pdoc)
{
    int cchTab = MaxInt(TabWidthOfDoc(pdoc), 1);
    FInEdit(pdoc, [&] {
        Sln sln;
        for (int32_t ln = 0; ln < pdoc->cln; ++ln) {
            DocFetchLine(pdoc, ln, &sln);
            if (!memchr(sln.rgch, '\t', sln.cch))
                continue;
            // By hand: the text goes on past a NUL byte, and a line the blanks would take past
            // its limit stays as it was rather than lose its end or its columns.
            std::string s;
            for (int ich = 0; ich < sln.cch; ++ich) {
                if (sln.rgch[ich] == '\t')
                    s.append(static_cast<size_t>(cchTab - static_cast<int>(s.size()) % cchTab), ' ');
                else
                    s += sln.rgch[ich];
            }
            if (s.size() > static_cast<size_t>(cchSlnMax))
                continue;
            memcpy(sln.rgch, s.data(), s.size());
            SetSlnCch(&sln, static_cast<int>(s.size()));
            if (!FDocReplaceLine(pdoc, ln, &sln))
                return false;
        }
        return true;
    });
}

void DocSummary(Doc* pdoc, char* szOut)
{
    constexpr int cchSummaryMax = 250;
    szOut[0] = '\0';
    Sln sln;
    for (int32_t ln = 0; ln < pdoc->cln; ++ln) {
        DocFetchLine(pdoc, ln, &sln);
        if (FSlnBlank(&sln))
            continue;
        const char* pch = PchSkipBlanks(sln.rgch);
        int cch = MinInt(static_cast<int>(strlen(pch)), cchSummaryMax);
        memcpy(szOut, pch, static_cast<size_t>(cch));
        szOut[cch] = '\0';
        if (ln + 1 < pdoc->cln)
            strcat(szOut, "...");
        return;
    }
}

int32_t LnLastNonBlank(Doc* pdoc, int32_t ln, Sln* psln)
{
    for (int32_t l = MinInt(ln, pdoc->cln) - 1; l >= 0; --l) {
        DocFetchLine(pdoc, l, psln);
        if (!FSlnBlank(psln))
            return l;
    }
    SlnEmpty(psln);
    return -1;
}
