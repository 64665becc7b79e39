// docedit.cpp: edit transactions, notifications, edit errors, the pending line and the run
// helpers that every line operation shares.
#include "doc/docedit.h"
#include "display/format.h"
#include "doc/doctext.h"
#include "doc/docfetch.h"
#include "doc/docmrk.h"
#include "doc/doclines.h"
#include "doc/sysclip.h"
#include "doc/undo.h"
#include "commands/macevent.h"
#include "commands/macinter.h"
#include "desk/bookmark.h"
#include "desk/clippal.h"
#include "display/swmdi.h"
#include "extras/diffstate.h"
#include "lang/dlex.h"
#include "lang/langbase.h"
#include "shell/config.h"
#include "shell/hubinit.h"
#include "symbols/tgl.h"
#include "toolbox/dlgalert.h"
#include "toolbox/erc.h"
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

namespace {

int  editDepthAll;
int  ercEdit;
Doc* docEdited;
bool fAnyDocModified;
char szEditErrorDoc[256];
bool fInReplaceLine;
bool fLinesReplayed;       // a restore notice whose line changes follow
int  cClipboardSyncHolds;
bool fBrowseSuspended;     // DocClear's check ignores Browse Mode

Doc*    docPending;
int32_t lnPending;
int     irunPending;
Sln     slnPending;

const char* const rgszEditError[] = {
    "",
    "Too many lines.",
    "Out of memory.",
    "Operation not allowed.",
    "Out of space for Undo.",
    "Cannot modify the file buffer of a macro that is running.",
    "Cannot modify a read-only file.",
    "Cannot edit while in Browser Mode. \n\nSelect Edit > Browse Mode to turn the mode off.",
    "Join operation results in a line that exceeds the maximum length.",
    "The swap file has reached its size limit of 4 GB.",
    "Insert operation results in a line that exceeds the maximum length.",
    "",   // a file error: the file layer's own text, below
};
char szFileError[300];   // the text of the last ercEditFileError

// The undo kind of an edit kind (-1 when the undo layer records nothing).
int UndoKindOf(int kind)
{
    switch (kind) {
    case 1: return kundoInsert;
    case 2: return kundoDelete;
    case 3: case 5: case 6: return kundoChange;
    case 4: return kundoWhole;
    default: return -1;
    }
}

void NoteUserChange(Doc* pdoc)
{
    if (pdoc == pdocClipboard) {
        if (cClipboardSyncHolds == 0)
            ClipboardDocChanged(pdoc);
    } else if (FDocCountsAsUserChange(pdoc)) {
        fAnyDocModified = true;
    }
}

bool FRefusalCode(Doc* pdoc, bool fNeedBacking, int* pcode)
{
    if (pdoc && (pdoc->flags & fDocReadOnly) && !FileOpts().EditReadOnly) {
        *pcode = ercEditReadOnly;
        return true;
    }
    if (pdoc && FMacroRunningOnDoc(pdoc)) {
        *pcode = ercEditMacroRunning;
        return true;
    }
    if (pdoc && EditOpts().fBrowserMode && !fBrowseSuspended && FDocEditableUserFile(pdoc) &&
        (!fNeedBacking || pdoc->fnBacking != fnNil)) {
        *pcode = ercEditBrowseMode;
        return true;
    }
    return false;
}

// How far the last merge saw a run of the swap file reach: its first cln lines from offset end
// at ibEnd. Those bytes never move and every structure that reaches them keeps the lengths they
// were written with, so the figure holds for any later run starting there with at least as many
// lines. A loop that rewrites line after line merges each new line onto a run that grows by one:
// without this it would sum the whole run again for every line.
struct RunReach {
    Fn       fn;       // the swap file when noted; fnNil: nothing known
    uint32_t offset;   // the run's first byte
    int32_t  cln;      // lines counted from there
    uint32_t ibEnd;    // where they end
};
RunReach reach = {fnNil, 0, 0, 0};

// IbRunEnd of run irun (not the terminator), starting from the reach when it applies. Offset 0 is
// left out: a pending run points there whatever its length.
uint32_t IbRunEndSeen(Doc* pdoc, int irun)
{
    const DocRun* prun = PrunOfDoc(pdoc, irun);
    int32_t lnLim = PrunOfDoc(pdoc, irun + 1)->lnFirst;
    if (lnLim > pdoc->cln)
        lnLim = pdoc->cln;
    int32_t ln = prun->lnFirst;
    uint32_t ib = prun->offset;
    if (reach.fn != fnNil && reach.fn == FnSwap() && FnOfRun(prun) == reach.fn && ib == reach.offset && ib != 0 &&
        int64_t(lnLim) - ln >= reach.cln) {
        ln += reach.cln;
        ib = reach.ibEnd;
    }
    const uint16_t* pcb = PcbLines(pdoc);
    for (; ln < lnLim; ++ln)
        ib += pcb[ln];
    return ib;
}

uint32_t CbLinesOfRun(Doc* pdoc, int irun)
{
    return IbRunEnd(pdoc, irun) - PrunOfDoc(pdoc, irun)->offset;
}

// The end of file fn, where cb more bytes go, with the file positioned there. The runs keep
// 32-bit offsets: a file growing past 4 GB would wrap them onto older text, so that fails
// with the edit error instead.
bool FRoomAtEnd(Fn fn, uint32_t cb, Doc* pdoc, uint32_t* pib)
{
    uint32_t ib = CbOfFn(fn);
    if (uint64_t(ib) + cb > 0xFFFFFFFFull) {
        SetEditError(ercEditSwapFull, pdoc);
        return false;
    }
    SeekFn(fn, ib);
    *pib = ib;
    return true;
}

// Copies run irun's bytes to the end of the swap file and points the run there.
bool FMoveRunToSwap(Doc* pdoc, int irun)
{
    Fn fnSwap = FnSwap();
    DocRun* prun = PrunOfDoc(pdoc, irun);
    uint32_t cb = CbLinesOfRun(pdoc, irun);
    uint32_t ibDst;
    if (!FRoomAtEnd(fnSwap, cb, pdoc, &ibDst))
        return false;
    if (cb && !FCopyBytesFn(FnOfRun(prun), prun->offset, fnSwap, cb)) {
        SetEditFileError(fnSwap, pdoc);
        return false;
    }
    prun = PrunOfDoc(pdoc, irun);
    SetFnOfRun(prun, fnSwap);
    prun->offset = ibDst;
    return true;
}

}  // namespace

// ---- Transactions ----

int  EditDepthAll() { return editDepthAll; }
bool FInReplaceLine() { return fInReplaceLine; }
void SetInReplaceLine(bool f) { fInReplaceLine = f; }
bool FAnyDocModified() { return fAnyDocModified; }
void SetAnyDocModified(bool f) { fAnyDocModified = f; }

bool FDocEditRefused(Doc* pdoc)
{
    int code;
    if (!FRefusalCode(pdoc, true, &code))
        return false;
    SetEditError(code, pdoc);
    return true;
}

bool FDocEditBlocked(Doc* pdoc)
{
    int code;
    return FRefusalCode(pdoc, false, &code);
}

void SetBrowseModeSuspended(bool f) { fBrowseSuspended = f; }

bool FDocBeginEdit(Doc* pdoc)
{
    if (FDocEditRefused(pdoc))
        return false;
    // A pending line begun outside any transaction is written out first: the undo record saves
    // the structure, and a rollback to a pending run would read whatever starts the swap file.
    if (pdoc->editDepth == 0 && docPending == pdoc && !FDocFlushPendingLine())
        return false;   // the write error stays pending, as a refusal's does
    ++editDepthAll;
    if (pdoc->editDepth++ > 0)
        return true;
    ercEdit = 0;
    szEditErrorDoc[0] = 0;
    docEdited = pdoc;
    DocMarksBeginEdit(pdoc);
    if (pdoc == pdocClipboard || (pdoc->flags & fDocScratch))
        return true;
    if (!FBeginUndoRecord(pdoc)) {
        DocMarksEndEdit(pdoc, false);
        --editDepthAll;
        --pdoc->editDepth;
        SetEditError(ercEditNoUndoSpace, pdoc);
        ReportEditError();
        ClearEditError();
        return false;
    }
    return true;
}

bool FDocEndEdit(Doc* pdoc)
{
    --editDepthAll;
    if (pdoc->editDepth <= 0) {
        editDepthAll = editDepthAll < 0 ? 0 : editDepthAll;
        return ercEdit == 0;
    }
    // A pending line that cannot be written is forgotten: its error fails the transaction, whose
    // rollback brings back the structure from before the line became pending.
    if (docPending == pdoc && !FDocFlushPendingLine())
        DocClearPendingLine();
    if (--pdoc->editDepth > 0)
        return true;
    if (docEdited == pdoc)
        docEdited = nullptr;
    if (ercEdit) {
        bool fRolledBack = false;
        if (pdoc == pdocClipboard || (pdoc->flags & fDocScratch)) {
            // Save the error: DocClear runs its own transaction.
            int code = ercEdit;
            char szDoc[256];
            memcpy(szDoc, szEditErrorDoc, sizeof szDoc);
            ercEdit = 0;
            DocClear(pdoc);
            ercEdit = code;
            memcpy(szEditErrorDoc, szDoc, sizeof szDoc);
        } else {
            RollbackEdit(pdoc);
            fRolledBack = true;
            EndUndoRecord(pdoc, true);
        }
        DocMarksEndEdit(pdoc, fRolledBack);
        ReportEditError();
        SetOperationReported();
        ClearEditError();
        return false;
    }
    DocMarksEndEdit(pdoc, false);
    EndUndoRecord(pdoc, false);
    if (pdoc == pdocCurrent)
        FireDocumentChanged(pdoc);
    return true;
}

bool FDocIdleEditable(Doc* pdoc)
{
    return !pdoc->pappend && !docPending && !FDocEditBlocked(pdoc);
}

bool FDocNoFailedEdit(Doc* pdoc)
{
    return !pdoc->pappend && !(pdoc->editDepth > 0 && ercEdit != 0);
}

// ---- Errors ----

const char* SzEditErrorMessage(int code)
{
    if (code <= 0 || code >= static_cast<int>(sizeof rgszEditError / sizeof rgszEditError[0]))
        return "";
    if (code == ercEditFileError)
        return szFileError;
    return rgszEditError[code];
}

// The file layer names what failed (a read of the source or a write of the target); without
// its text, the write of fn is what failed.
void SetEditFileError(Fn fn, Doc* pdoc)
{
    char szErc[300];
    if (FGetErcText(szErc, sizeof szErc) && strncmp(szErc, "File ", 5) == 0) {
        snprintf(szFileError, sizeof szFileError, "%s", szErc);
    } else {
        char szFile[256];
        GetFnPath(fn, szFile);
        snprintf(szFileError, sizeof szFileError, "File write error for %s", szFile);
    }
    SetEditError(ercEditFileError, pdoc);
}

void SetEditError(int code, Doc* pdoc)
{
    ercEdit = code;
    if (pdoc)
        GetDocPath(pdoc, szEditErrorDoc);
    else
        szEditErrorDoc[0] = 0;
}

void ClearEditError()
{
    ercEdit = 0;
    szEditErrorDoc[0] = 0;
}

bool FEditErrorPending() { return ercEdit != 0; }
int  EditErrorCode() { return ercEdit; }
const char* SzEditErrorDoc() { return szEditErrorDoc; }

void ReportEditError()
{
    if (!ercEdit)
        return;
    AlertWarning("%s\n\n%s", SzEditErrorMessage(ercEdit), szEditErrorDoc);
}

Doc* DocEditedNow() { return editDepthAll > 0 ? docEdited : nullptr; }

// Typing Enter and Backspace grows and shrinks the array by one line each time: the slack keeps
// those from copying the whole array of a large document.
int32_t ClnLengthSlack(int64_t cln)
{
    int64_t c = cln / 8;
    return static_cast<int32_t>(c < 500 ? 500 : c > 0x10000000 ? 0x10000000 : c);
}

bool FDocReserveLines(Doc* pdoc, int32_t n)
{
    int64_t clnNew = int64_t(pdoc->cln) + n;
    if (clnNew >= clnDocMax) {
        SetEditError(ercEditTooManyLines, pdoc);
        return false;
    }
    if (pdoc->hLineLengths->cb < clnNew * 2) {
        int64_t cb = (clnNew + ClnLengthSlack(clnNew)) * 2;
        if (cb > 0x7FFFFFFF || !FResizeH(pdoc->hLineLengths, static_cast<uint32_t>(cb), true)) {
            SetEditError(ercEditOutOfMemory, pdoc);
            return false;
        }
    }
    return true;
}

// ---- Notifications ----

void DocSetDirty(Doc* pdoc)
{
    pdoc->flags |= fDocDirty;
    pdoc->fPagesCurrent = 0;
    NoteUserChange(pdoc);
}

void DocClearDirty(Doc* pdoc) { pdoc->flags &= ~fDocDirty; }

void SuspendClipboardSync() { ++cClipboardSyncHolds; }
void ResumeClipboardSync()
{
    if (cClipboardSyncHolds > 0)
        --cClipboardSyncHolds;
}
bool FClipboardSyncSuspended() { return cClipboardSyncHolds > 0; }

void DocNoteEdit(Doc* pdoc, int kind, int32_t lnFirst, int32_t lnLast)
{
    if (lnFirst == 0 && lnLast == lnWholeDoc) {
        // Emptying the document takes every mark with it; the listeners see a whole change.
        if (kind == kedDelete && !fInReplaceLine)
            DocMarksDeleteLines(pdoc, 0, INT32_MAX);
        kind = kedWhole;
    }
    int kundo = UndoKindOf(kind);
    if (kundo >= 0 && pdoc->editDepth > 0)
        UndoNoteChange(pdoc, kundo, lnFirst, lnLast - lnFirst + 1);
    ++pdoc->changeCount;
    DocSetDirty(pdoc);
    if (pdoc->textView && pdoc->textViewHolds > 0)
        pdoc->fTextViewStale = 1;   // a held view keeps its buffer until released
    else if (pdoc->textView)
        DocTextViewDropText(pdoc);
    DocBroadcastEdit(pdoc, kind, lnFirst, lnLast);
}

// The listeners, in their fixed order: marks and repaint, source windows, the symbol list, the
// lexer-state cache, the compare state, the language, the clip panel.
void DocBroadcastEdit(Doc* pdoc, int kind, int32_t lnFirst, int32_t lnLast)
{
    if (kind == kedDelete && !fInReplaceLine)
        DocMarksDeleteLines(pdoc, lnFirst, static_cast<int32_t>(std::min<int64_t>(int64_t{lnLast} + 1, INT32_MAX - 1)));
    if (kind == kedWhole || (kind == kedDelete && !fInReplaceLine))
        SwInvalidateDocLines(pdoc, lnFirst, lnLast);
    SwOnDocChangeAll(pdoc, kind, lnFirst, lnLast);
    TglOnDocEdit(pdoc->tgl, kind, lnFirst, lnLast);
    DlexOnDocEdit(pdoc->dlex, kind, lnFirst, lnLast);
    DiffStateOnDocEdit(pdoc->compareState, kind, lnFirst, lnLast);
    LangOnDocEdit(pdoc->lang, kind, pdoc, lnFirst, lnLast);
    FormatForgetDoc(pdoc);
    if (pdoc->flags & fDocClip) {
        ClipPanelNoteChange();
        if (pdoc != pdocClipboard && FDocHasWindow(pdoc))
            DocSetClipSource(pdoc, "Typing", "Text");
    }
}

// Undo and redo restore a saved line structure and then replay its line changes. With the
// changes to follow, listeners that move state with the lines (the windows' folds) keep it
// through the whole notice and move it with the replayed changes instead.
void DocBroadcastRestore(Doc* pdoc, bool fReplayFollows)
{
    fLinesReplayed = fReplayFollows;
    DocBroadcastEdit(pdoc, kedWhole, 0, lnWholeDoc);
    fLinesReplayed = false;
}

bool FDocRestoreReplayFollows() { return fLinesReplayed; }

// The marks came back with the restored structure, so they hear nothing of the replay.
void DocBroadcastReplay(Doc* pdoc, int kind, int32_t ln, int32_t cln)
{
    int32_t lnLast = static_cast<int32_t>(std::min<int64_t>(int64_t{ln} + cln - 1, INT32_MAX - 1));
    if (kind == kedWhole) {
        TglOnDocEdit(pdoc->tgl, kedWhole, 0, lnWholeDoc);
        DlexOnDocEdit(pdoc->dlex, kedWhole, 0, lnWholeDoc);
        return;
    }
    SwOnDocChangeAll(pdoc, kind, ln, lnLast);
    if (kind == kedDelete) {
        TglOnDocEdit(pdoc->tgl, kedDelete, ln, lnLast);
        TglShiftLines(pdoc->tgl, ln, -cln, 0);
        DlexOnDocEdit(pdoc->dlex, kedDelete, ln, lnLast);
        BookmarksShiftLines(pdoc, ln, -cln);
    } else if (kind == kedInsert) {
        TglShiftLines(pdoc->tgl, ln, cln, 0);
        BookmarksShiftLines(pdoc, ln, cln);
    } else {
        TglOnDocEdit(pdoc->tgl, kedChange, ln, lnLast);
        DlexOnDocEdit(pdoc->dlex, kedChange, ln, lnLast);
    }
}

void DocNoteLineCount(Doc* pdoc, int32_t ln, int32_t delta)
{
    DocSetDirty(pdoc);
    if (docPending == pdoc && ln <= lnPending)
        lnPending += delta;   // the pending line keeps its text when lines move above it
    int32_t clnSaved = pdoc->cln;
    pdoc->cln += delta;
    DocFetchInvalidate();
    RglShiftKeys(pdoc->hrglBlocks, ln, delta);
    if (!fInReplaceLine) {
        DocMarksShiftLines(pdoc, ln, lnWholeDoc, delta);
        TglShiftLines(pdoc->tgl, ln, delta, 0);
        SwOnLinesMoved(pdoc, ln, delta);
        SwAdjustScrollForLines(pdoc, ln, delta);
        BookmarksShiftLines(pdoc, ln, delta);
    }
    pdoc->cln = clnSaved;
}

// ---- Pending line ----

bool FDocBeginPendingLine(Doc* pdoc, int32_t ln, Sln* psln)
{
    // Only a line of the document can be pending: beyond it the terminator would be marked.
    if (ln < 0 || ln >= pdoc->cln) {
        SetEditError(ercEditNotAllowed, pdoc);
        return false;
    }
    // One pending line at a time: the earlier one keeps its text by being written out.
    if (docPending && !(docPending == pdoc && lnPending == ln) && !FDocFlushPendingLine())
        return false;
    DocFetchLine(pdoc, ln, psln);
    int irun, irunNext;
    if (!FDocRunsStartAt(pdoc, ln, 1, &irun, &irunNext))
        return false;
    DocRun* prun = PrunOfDoc(pdoc, irun);
    prun->bits |= runPending | runChanged;
    if (prun->bits & runSplitEnd)
        prun->bits |= runPieceEol;   // the piece goes to the swap file with a CR LF after it
    SetFnOfRun(prun, FnSwap());
    prun->offset = 0;
    prun->generation = static_cast<uint32_t>(pdoc->saveGeneration) & 0xFFFF;
    docPending = pdoc;
    lnPending = ln;
    irunPending = irun;
    memcpy(&slnPending, psln, sizeof(uint16_t) + psln->cch + 1u);
    DocFetchInvalidate();
    return true;
}

void DocPendingLineChanged(const Sln* psln)
{
    if (!docPending)
        return;
    memcpy(&slnPending, psln, sizeof(uint16_t) + psln->cch + 1u);
    PcbLines(docPending)[lnPending] = static_cast<uint16_t>(psln->cch + 2);
    DocNoteEdit(docPending, kedChange, lnPending, lnPending);
}

bool FDocFlushPendingLine()
{
    if (!docPending)
        return true;
    Doc* pdoc = docPending;
    // The lines may have been built again underneath (a load, a restored structure): then the
    // pending run is gone, and writing would overwrite whatever run holds the line now.
    int irun = lnPending >= 0 && lnPending < pdoc->cln ? IrglLookup(pdoc->hrglBlocks, lnPending) : -1;
    if (irun < 0 || irun >= CrunOfDoc(pdoc) - 1 || PrunOfDoc(pdoc, irun)->lnFirst != lnPending ||
        !(PrunOfDoc(pdoc, irun)->bits & runPending)) {
        LogWarning("The pending line %d no longer has its run; its text is dropped", lnPending);
        docPending = nullptr;
        DocFetchInvalidate();
        return true;
    }
    uint32_t ib;
    if (!FAppendLineToSwap(slnPending.rgch, slnPending.cch, &ib))
        return false;
    PcbLines(pdoc)[lnPending] = static_cast<uint16_t>(slnPending.cch + 2);
    DocRun* prun = PrunOfDoc(pdoc, irun);
    prun->bits &= ~runPending;
    SetFnOfRun(prun, FnSwap());
    prun->offset = ib;
    FDocMergeRun(pdoc, irun);
    docPending = nullptr;
    DocFetchInvalidate();
    return true;
}

void DocClearPendingLine() { docPending = nullptr; }

bool FDocAdoptPendingLine(Doc* pdoc, int32_t ln, const Sln* psln)
{
    if (docPending || ln < 0 || ln >= pdoc->cln || psln->cch > cchSlnMax ||
        PcbLines(pdoc)[ln] != psln->cch + 2)
        return false;
    int irun = IrglLookup(pdoc->hrglBlocks, ln);
    if (irun < 0 || irun >= CrunOfDoc(pdoc) - 1 || PrunOfDoc(pdoc, irun)->lnFirst != ln ||
        !(PrunOfDoc(pdoc, irun)->bits & runPending))
        return false;
    docPending = pdoc;
    lnPending = ln;
    irunPending = irun;
    memcpy(&slnPending, psln, sizeof(uint16_t) + psln->cch + 1u);
    DocFetchInvalidate();
    return true;
}
Doc* DocPending() { return docPending; }
int32_t LnPending() { return lnPending; }
const Sln* PslnPending() { return &slnPending; }

// ---- Runs ----

int IrunStartAt(Doc* pdoc, int32_t ln)
{
    HeapBlock* h = pdoc->hrglBlocks;
    int irun = IrglLookup(h, ln);
    if (irun < 0)
        irun = 0;
    if (KeyOfRgl(h, irun) == ln || irun == CrglOf(h) - 1)
        return irun;
    int32_t lnRun = KeyOfRgl(h, irun);
    uint32_t ib = PrunOfDoc(pdoc, irun)->offset;
    const uint16_t* pcb = PcbLines(pdoc);
    for (int32_t l = lnRun; l < ln; ++l)
        ib += pcb[l];
    int irunNew = IrglSplit(h, ln, irun);
    if (irunNew < 0) {
        SetEditError(ercEditOutOfMemory, pdoc);
        return -1;
    }
    // Only the later part still ends with the line that has no line end.
    PrunOfDoc(pdoc, irunNew - 1)->bits &= ~(runSplitEnd | runPieceEol);
    DocRun* prun = PrunOfDoc(pdoc, irunNew);
    prun->bits &= ~(runUnsplit | runPending);
    prun->offset = ib;
    DocFetchInvalidate();
    return irunNew;
}

namespace {

// Run irun - 1 runs on, with nothing between, into a run like *pnext whose first line is entry
// irun's key: the same file, changed bit and generation, neither pending, no piece at the end.
bool FRunRunsInto(Doc* pdoc, int irun, const DocRun* pnext)
{
    const DocRun* prev = PrunOfDoc(pdoc, irun - 1);
    if (((prev->bits | pnext->bits) & runPending) || (prev->bits & runSplitEnd))
        return false;
    if (FnOfRun(prev) != FnOfRun(pnext) || (prev->bits & runChanged) != (pnext->bits & runChanged) ||
        (prev->generation & 0xFFFF) != (pnext->generation & 0xFFFF))
        return false;
    return IbRunEndSeen(pdoc, irun - 1) == pnext->offset;
}

void NoteRunReach(const DocRun* prun, int32_t cln, uint32_t ibEnd)
{
    if (FnOfRun(prun) == FnSwap() && prun->offset != 0)
        reach = {FnSwap(), prun->offset, cln, ibEnd};
}

}  // namespace

bool FDocMergeRun(Doc* pdoc, int irun)
{
    int crun = CrunOfDoc(pdoc);
    if (irun <= 0 || irun >= crun - 1)
        return false;
    DocRun* prev = PrunOfDoc(pdoc, irun - 1);
    DocRun* prun = PrunOfDoc(pdoc, irun);
    if (!FRunRunsInto(pdoc, irun, prun))
        return false;
    NoteRunReach(prev, prun->lnFirst - prev->lnFirst, prun->offset);
    // The merged run ends with run irun's last line, and so with its piece mark.
    prev->bits |= prun->bits & (runSplitEnd | runPieceEol);
    RglDelete(pdoc->hrglBlocks, irun, 1);
    DocFetchInvalidate();
    return true;
}

// Splitting off the line and merging it would open and close an entry, moving every entry after
// it twice: a loaded file has one every 500 lines, so a loop over its lines would move them all
// once per line. The result is the same without either move.
bool FDocLineJoinsRunBefore(Doc* pdoc, int irun, uint32_t ib, uint32_t cb)
{
    if (irun <= 0 || irun >= CrunOfDoc(pdoc) - 1)
        return false;
    DocRun* prun = PrunOfDoc(pdoc, irun);
    int32_t ln = prun->lnFirst;
    if (PrunOfDoc(pdoc, irun + 1)->lnFirst <= ln + 1 || (prun->bits & runPending))
        return false;
    const DocRun runLine = SwapRunAt(pdoc, ln, ib);
    if (!FRunRunsInto(pdoc, irun, &runLine))
        return false;
    const DocRun* prev = PrunOfDoc(pdoc, irun - 1);
    NoteRunReach(prev, ln + 1 - prev->lnFirst, ib + cb);
    // What is left of run irun starts one line later, as the later part of a split does.
    prun->offset += PcbLines(pdoc)[ln];
    prun->lnFirst = ln + 1;
    prun->bits &= ~(runUnsplit | runPending);
    RglInvalidateCache();
    DocFetchInvalidate();
    return true;
}

DocRun SwapRunAt(const Doc* pdoc, int32_t ln, uint32_t ib)
{
    DocRun run;
    run.lnFirst = ln;
    run.bits = runChanged;
    SetFnOfRun(&run, FnSwap());
    run.offset = ib;
    run.generation = static_cast<uint32_t>(pdoc->saveGeneration) & 0xFFFF;
    return run;
}

void ForgetRunReach() { reach.fn = fnNil; }

bool FAppendBytesToFile(Fn fn, Doc* pdoc, const void* pv, uint32_t cb, uint32_t* pib)
{
    uint32_t ib;
    if (!FRoomAtEnd(fn, cb, pdoc, &ib))
        return false;
    if (!FWriteFn(fn, pv, cb)) {
        SetEditFileError(fn, pdoc);
        return false;
    }
    *pib = ib;
    return true;
}

bool FAppendLineToFile(Fn fn, Doc* pdoc, const char* pch, int cch, uint32_t* pib)
{
    uint32_t ib;
    if (!FRoomAtEnd(fn, static_cast<uint32_t>(cch) + 2, pdoc, &ib))
        return false;
    bool fOk;
    if (cch <= cchLineMax) {
        char rgch[cchLineMax + 2];
        memcpy(rgch, pch, static_cast<size_t>(cch));
        rgch[cch] = '\r';
        rgch[cch + 1] = '\n';
        fOk = FWriteFn(fn, rgch, static_cast<uint32_t>(cch) + 2);
    } else {
        fOk = FWriteFn(fn, pch, static_cast<uint32_t>(cch)) && FWriteFn(fn, "\r\n", 2);
    }
    if (!fOk) {
        SetEditFileError(fn, pdoc);
        return false;
    }
    *pib = ib;
    return true;
}

bool FDocRunsStartAt(Doc* pdoc, int32_t ln, int32_t n, int* pirunFirst, int* pirunLim)
{
    // Splitting at ln + n only adds entries after the one that starts at ln.
    *pirunFirst = IrunStartAt(pdoc, ln);
    if (*pirunFirst < 0)
        return false;
    *pirunLim = IrunStartAt(pdoc, ln + n);
    return *pirunLim >= 0;
}

bool FDocMoveRunsOfFile(Doc* pdoc, Fn fn)
{
    DocFetchInvalidate();
    bool fMoved = false;
    int crun = CrunOfDoc(pdoc);
    for (int irun = 0; irun < crun - 1; ++irun) {
        if (FnOfRun(PrunOfDoc(pdoc, irun)) != fn || (PrunOfDoc(pdoc, irun)->bits & runPending))
            continue;
        if (!FMoveRunToSwap(pdoc, irun))
            return false;
        fMoved = true;
    }
    if (fMoved && FDocCountsAsUserChange(pdoc))
        fAnyDocModified = true;
    return true;
}

bool FMoveSharedRuns(Fn fn, Doc* pdocExcept)
{
    bool fOk = true;
    bool fShared = FFileRunsShared(fn);
    for (Doc* pdoc = pdocFirst; pdoc; pdoc = pdoc->next) {
        if (pdoc == pdocExcept)
            continue;
        if (!FDocMoveRunsOfFile(pdoc, fn))
            fOk = false;
        // Undo states of copied lines point into the file as well.
        if (fShared && (pdoc->flags & fDocForeignLines) && !UndoRelocateRuns(pdoc, fn))
            fOk = false;
    }
    SetFileRunsShared(fn, false);
    return fOk;
}

void DocRepointRuns(Fn fnOld, Fn fnNew)
{
    DocFetchInvalidate();
    for (Doc* pdoc = pdocFirst; pdoc; pdoc = pdoc->next) {
        int crun = CrunOfDoc(pdoc);
        for (int irun = 0; irun < crun; ++irun)
            if (FnOfRun(PrunOfDoc(pdoc, irun)) == fnOld)
                SetFnOfRun(PrunOfDoc(pdoc, irun), fnNew);
        if (pdoc->fnBacking == fnOld)
            pdoc->fnBacking = fnNew;
    }
}

void DocsRenumberFiles(const Fn* mapFn, int cMap)
{
    DocFetchInvalidate();
    for (Doc* pdoc = pdocFirst; pdoc; pdoc = pdoc->next) {
        if (!(pdoc->flags & fDocRecovered))
            continue;
        int crun = CrunOfDoc(pdoc);
        int32_t lnWasPending = -1;
        for (int irun = 0; irun < crun; ++irun) {
            DocRun* prun = PrunOfDoc(pdoc, irun);
            Fn fnOld = FnOfRun(prun);
            if (fnOld >= 0 && fnOld < cMap)
                SetFnOfRun(prun, mapFn[fnOld]);
            if (FFnPlaceholder(FnOfRun(prun)))
                pdoc->flags |= fDocPlaceholderRuns;
            if (irun == crun - 1)
                prun->bits &= ~runPending;   // the terminator is never a line
            if ((prun->bits & runPending) && irun < crun - 1) {
                if (lnWasPending < 0)
                    lnWasPending = prun->lnFirst;
                // Without its text in memory, the text was written out before the structure was
                // saved: it reads from the run's own offset.
                if (!(docPending == pdoc && lnPending == prun->lnFirst))
                    prun->bits &= ~runPending;
            }
        }
        DocFetchInvalidate();
        if (lnWasPending >= 0) {
            // Made the pending line again and flushed: an ordinary run at the end of the swap file.
            Sln sln;
            if (FDocBeginPendingLine(pdoc, lnWasPending, &sln))
                FDocFlushPendingLine();
        }
    }
}

bool FFileRunsShared(Fn fn)
{
    FileInfo* pfi = PfiOfFn(fn);
    return pfi && (pfi->flags & ffiDocOwned);
}

void SetFileRunsShared(Fn fn, bool fShared)
{
    if (FileInfo* pfi = PfiOfFn(fn))
        SetFlagBits(&pfi->flags, ffiDocOwned, fShared);
}
