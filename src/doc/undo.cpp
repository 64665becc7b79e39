// undo.cpp: undo records, the saved line structure behind them, and undo and redo.
#include "doc/undo.h"
#include "commands/cmdhandlers.h"
#include "doc/docedit.h"
#include "doc/docfetch.h"
#include "doc/docmrk.h"
#include "doc/history.h"
#include "doc/mrklink.h"
#include "commands/macevent.h"
#include "desk/bookmark.h"
#include "display/swmdi.h"
#include "lang/dlex.h"
#include "shell/config.h"
#include "shell/hubinit.h"
#include "symbols/tgl.h"
#include "toolbox/dlgalert.h"
#include "toolbox/erc.h"
#include "toolbox/plex.h"
#include "toolbox/sound.h"
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr uint32_t grfUndoForeign = 0x1;
constexpr uint32_t grfUndoDirty = 0x2;
constexpr uint32_t grfUndoLinks = 0x4;
constexpr uint32_t grfUndoWhole = 0x8;
constexpr int cUndoChangesMax = 10;
constexpr uint32_t cbUndoFileMax = 0xFFFEFFFF;
constexpr int cbRunEntry = sizeof(DocRun);

struct UndoRecord {
    uint32_t flags;        // grfUndoXxx
    uint32_t zero;
    uint32_t offset;       // saved state in the undo file
    uint32_t generation;   // saveGeneration when made
    int32_t  count;        // change entries used
    int32_t  changes[cUndoChangesMax][2];  // first line; line count | kind << 30
    uint8_t  cchName;
    char     szName[256];
};

// The record the outermost open transaction made, and the redo chain it put aside: a
// transaction that changes nothing leaves no record and gives the chain back.
struct OpenRecord {
    int32_t  iRec;          // the record's index
    uint32_t offset;        // its saved state
    int32_t  changeCount;   // the document's when the transaction began
    std::vector<UndoRecord> redo;
};

OpenRecord* PopenOf(const Doc* pdoc) { return static_cast<OpenRecord*>(pdoc->undoOpen); }

void FreeOpenRecord(Doc* pdoc)
{
    delete PopenOf(pdoc);
    pdoc->undoOpen = nullptr;
}

uint32_t cbLimitForTest;
int cWritesBeforeFail = -1;
PfnUndoReplay pfnReplayObserver;

Plex* PlOf(const Doc* pdoc) { return static_cast<Plex*>(pdoc->undoRecords); }
UndoRecord* PrecOf(const Doc* pdoc, int i) { return static_cast<UndoRecord*>(PInPl(PlOf(pdoc), i)); }
int CRecords(const Doc* pdoc) { return pdoc->undoRecords ? PlOf(pdoc)->count : 0; }

// Every write of a saved state passes here, so that the test seam can fail any one of them.
bool FUndoWriteAllowed()
{
    if (cWritesBeforeFail < 0)
        return true;
    if (cWritesBeforeFail == 0) {
        cWritesBeforeFail = -1;
        return false;
    }
    --cWritesBeforeFail;
    return true;
}

bool FWriteUndo(Fn fn, const void* pv, uint32_t cb) { return FUndoWriteAllowed() && FWriteFn(fn, pv, cb); }

// Mark lists are left out: the room above the limit covers them.
uint32_t CbStateEstimate(Doc* pdoc)
{
    return 4 + pdoc->hrglBlocks->cb + 4 + static_cast<uint32_t>(pdoc->cln) * 2 + cbSwDocState;
}

bool FSaveUndoState(Doc* pdoc, uint32_t ib)
{
    ErcClear();
    Fn fn = pdoc->fnUndo;
    SeekFn(fn, ib);
    uint32_t cbRgl = pdoc->hrglBlocks->cb;
    uint32_t cln = static_cast<uint32_t>(pdoc->cln);
    if (!(FWriteUndo(fn, &cbRgl, 4) && FWriteUndo(fn, pdoc->hrglBlocks->pv, cbRgl) && FWriteUndo(fn, &cln, 4) &&
          (cln == 0 || FWriteUndo(fn, pdoc->hLineLengths->pv, cln * 2)) && FUndoWriteAllowed() &&
          FWriteDocWindowState(pdoc, fn)))
        return false;
    for (MarkList* pmrkl : pdoc->mrkl)
        if (!FUndoWriteAllowed() || !FWriteMrkl(fn, pmrkl))
            return false;
    return true;
}

// A saved block index read back: whole entries, keys ascending from 0, the terminator at cln.
bool FValidSavedRgl(const uint8_t* pb, uint32_t cb, uint32_t cln)
{
    const RglHeader* ph = reinterpret_cast<const RglHeader*>(pb);
    if (ph->cbEntry != cbRunEntry || ph->count < 1 || ph->capacity < ph->count ||
        uint64_t(cbRglHeader) + uint64_t(ph->capacity) * cbRunEntry > cb)
        return false;
    const DocRun* prun = reinterpret_cast<const DocRun*>(pb + cbRglHeader);
    if (prun[0].lnFirst != 0)
        return false;
    for (int i = 0; i < ph->count; ++i)
        if ((i > 0 && prun[i].lnFirst < prun[i - 1].lnFirst) || (i + 1 < ph->count && !PfiOfFn(FnOfRun(&prun[i]))))
            return false;
    return static_cast<uint32_t>(prun[ph->count - 1].lnFirst) == cln;
}

void FreeMarkLists(MarkList* rgpmrkl[3])
{
    for (int k = 0; k < 3; ++k) {
        FreeMrkl(rgpmrkl[k]);
        rgpmrkl[k] = nullptr;
    }
}

// Reads the saved state at ib; replaces the document's block index and line lengths (and frees
// its mark lists) only when every part could be read. *pibWindow gets the position of the window
// state, rgpmrkl the mark lists read, for the caller to install.
bool FRestoreUndoState(Doc* pdoc, uint32_t ib, uint32_t* pibWindow, MarkList* rgpmrkl[3])
{
    ErcClear();
    Fn fn = pdoc->fnUndo;
    uint32_t cbFile = CbOfFn(fn);
    if (ib > cbFile)
        return false;
    SeekFn(fn, ib);
    uint32_t cbRgl = 0, cln = 0;
    if (!FReadFn(fn, &cbRgl, 4) || cbRgl < cbRglHeader + cbRunEntry || cbRgl > cbFile - ib)
        return false;
    HeapBlock* hrgl = HAlloc(cbRgl);
    if (!hrgl)
        return false;
    HeapBlock* hcb = nullptr;
    bool fOk = FReadFn(fn, hrgl->pv, cbRgl) && FReadFn(fn, &cln, 4) && cln < uint32_t(clnDocMax) &&
               cln * 2ull <= cbFile && FValidSavedRgl(static_cast<uint8_t*>(hrgl->pv), cbRgl, cln);
    if (fOk) {
        hcb = HAlloc((cln + 1) * 2);
        fOk = hcb && (cln == 0 || FReadFn(fn, hcb->pv, cln * 2));
    }
    uint32_t ibWindow = ib + 4 + cbRgl + 4 + cln * 2;
    int32_t rgWindow[cbSwDocState / 4];
    fOk = fOk && FReadFn(fn, rgWindow, sizeof rgWindow);
    for (int k = 0; k < 3; ++k)
        rgpmrkl[k] = nullptr;
    for (int k = 0; k < 3 && fOk; ++k)
        fOk = FReadMrkl(fn, &rgpmrkl[k]);
    if (!fOk) {
        FreeMarkLists(rgpmrkl);
        FreeH(hrgl);
        FreeH(hcb);
        return false;
    }
    DocFreeMarkLists(pdoc);
    FreeH(pdoc->hrglBlocks);
    FreeH(pdoc->hLineLengths);
    pdoc->hrglBlocks = hrgl;
    pdoc->hLineLengths = hcb;
    pdoc->cln = static_cast<int32_t>(cln);
    *pibWindow = ibWindow;
    return true;
}

void NoteReplay(Doc* pdoc, int kind, int32_t ln, int32_t cln)
{
    if (pfnReplayObserver)
        pfnReplayObserver(pdoc, kind, ln, cln);
}

// Inserted lines replay as deleted when undone, deleted lines as inserted: the listeners hear
// them through the document layer's replay notice.
void Replay(Doc* pdoc, int kind, int32_t ln, int32_t cln)
{
    DocBroadcastReplay(pdoc, kind, ln, cln);
    NoteReplay(pdoc, kind, ln, cln);
}

void ReplayChanges(Doc* pdoc, const UndoRecord& rec, bool fRedo)
{
    if (rec.flags & grfUndoWhole) {
        DocBroadcastReplay(pdoc, kedWhole, 0, lnWholeDoc);
        NoteReplay(pdoc, kedWhole, 0, pdoc->cln);
        return;
    }
    int count = rec.count < 0 ? 0 : rec.count > cUndoChangesMax ? cUndoChangesMax : rec.count;
    for (int k = 0; k < count; ++k) {
        const int32_t* pchange = rec.changes[fRedo ? k : count - 1 - k];
        int32_t ln = pchange[0];
        int32_t cln = static_cast<int32_t>(static_cast<uint32_t>(pchange[1]) & 0x3FFFFFFF);
        int kind = static_cast<int>(static_cast<uint32_t>(pchange[1]) >> 30);
        if (cln <= 0)
            continue;
        if (kind == kundoChange)
            Replay(pdoc, kedChange, ln, cln);
        else if ((kind == kundoInsert) != fRedo)
            Replay(pdoc, kedDelete, ln, cln);
        else
            Replay(pdoc, kedInsert, ln, cln);
    }
}

// Restores record iUndo - 1 and replays the changes: those of that record backwards for an
// undo, those of the record before it forwards for a redo.
bool UndoApply(Doc* pdoc, bool fRedo)
{
    if (pdoc->undoHold > 0)
        return true;
    if (!pdoc->undoRecords || pdoc->iUndo <= 0 || pdoc->iUndo > CRecords(pdoc))
        return false;
    int iRec = pdoc->iUndo - 1;
    UndoRecord rec = *PrecOf(pdoc, iRec);
    UndoRecord recPrev{};
    if (fRedo && iRec > 0)
        recPrev = *PrecOf(pdoc, iRec - 1);
    bool fDirty = rec.generation != static_cast<uint32_t>(pdoc->saveGeneration) || (rec.flags & grfUndoDirty);
    uint32_t ibWindow;
    MarkList* rgpmrkl[3];
    // A state that cannot be read back leaves the document and the undo position as they were.
    if (!FRestoreUndoState(pdoc, rec.offset, &ibWindow, rgpmrkl))
        return false;
    pdoc->iUndo = iRec;
    DocFetchInvalidate();
    RglInvalidateCache();
    SwValidateRestoredState(pdoc);
    // The symbol list and the lexer-state cache hear the line changes replayed below, not the
    // whole-document notification.
    Tgl* ptgl = pdoc->tgl;
    Dlex* pdlex = pdoc->dlex;
    pdoc->tgl = nullptr;
    pdoc->dlex = nullptr;
    ++pdoc->changeCount;
    const UndoRecord& recReplayed = fRedo ? recPrev : rec;
    DocBroadcastRestore(pdoc, !(recReplayed.flags & grfUndoWhole));
    pdoc->tgl = ptgl;
    pdoc->dlex = pdlex;
    DocFreeMarkLists(pdoc);   // none were made while the lists were out
    for (int k = 0; k < 3; ++k)
        pdoc->mrkl[k] = rgpmrkl[k];
    if (FPurgeDanglingLinks(pdoc))
        SwInvalidateDocLines(pdoc, 0, lnWholeDoc);
    SeekFn(pdoc->fnUndo, ibWindow);
    FReadDocWindowState(pdoc, pdoc->fnUndo);
    if (fRedo) {
        if (iRec > 0)
            ReplayChanges(pdoc, recPrev, true);
    } else {
        ReplayChanges(pdoc, rec, false);
    }
    SetFlagBits(&pdoc->flags, fDocDirty, fDirty);
    if (pdoc == pdocCurrent)
        FireDocumentChanged(pdoc);
    return true;
}

// Out of undo space: asks whether to empty the list. True when it was emptied.
bool FEmptyWhenExhausted(Doc* pdoc)
{
    char szPath[256];
    GetDocPath(pdoc, szPath);
    LogError("Out of Undo Space: %s, iudrCur=%d, iudrMac=%d", szPath, pdoc->iUndo, CRecords(pdoc));
    LogError(" >> hplvUndo size = %d, fnUndo size = %ul", CRecords(pdoc), CbOfFn(pdoc->fnUndo));
    BeepError();
    if (!FAlertYesNo("Out of Undo space for %s.  Do you want to empty the Undo list and continue?", szPath))
        return false;
    EmptyPl(PlOf(pdoc));
    CompactPl(PlOf(pdoc));
    FSetSizeFn(pdoc->fnUndo, 0);
    pdoc->iUndo = 0;
    return true;
}

// Deletes the oldest records past the undo levels; cExtra more are kept.
void TrimToLevels(Doc* pdoc, int cExtra)
{
    Plex* ppl = PlOf(pdoc);
    int levels = EditOpts().undoLevels;
    if (levels > 0 && ppl->count > levels + cExtra) {
        int cDrop = ppl->count - levels - cExtra;
        DeleteFromPl(ppl, 0, cDrop);
        pdoc->iUndo = pdoc->iUndo > cDrop ? pdoc->iUndo - cDrop : 0;
    }
}

// Appends a record for the state now at the end of the undo file. False, the record and its
// bytes gone again, when there is no room or the state could not be written. cExtra more records
// than the undo levels are kept: the record an undo makes of the state it leaves is not a level.
// A transaction's record is trimmed to the levels when it ends, once it is known to be kept.
bool FAppendRecord(Doc* pdoc, int cExtra, bool fTrim)
{
    Plex* ppl = PlOf(pdoc);
    uint32_t ib = CbOfFn(pdoc->fnUndo);
    uint32_t cbMax = cbLimitForTest ? cbLimitForTest : cbUndoFileMax;
    if (ib > cbMax || uint64_t(ib) + CbStateEstimate(pdoc) > 0xFFFFFFFFull)
        return false;
    UndoRecord rec{};
    rec.flags = ((pdoc->flags & fDocForeignLines) ? grfUndoForeign : 0) | ((pdoc->flags & fDocDirty) ? grfUndoDirty : 0) |
                (PmrklLinksIfAny(pdoc) ? grfUndoLinks : 0);
    rec.offset = ib;
    rec.generation = static_cast<uint32_t>(pdoc->saveGeneration);
    if (!PInsertInPl(ppl, -1, 1, &rec))
        return false;
    pdoc->iUndo = ppl->count;
    if (fTrim)
        TrimToLevels(pdoc, cExtra);
    if (!FSaveUndoState(pdoc, ib)) {
        DeleteFromPl(ppl, pdoc->iUndo - 1, 1);
        --pdoc->iUndo;
        FSetSizeFn(pdoc->fnUndo, ib);
        return false;
    }
    return true;
}

// fOpen: the record of a transaction, which puts the redo chain aside (its states stay in the
// undo file) until the transaction is known to change something.
bool FBeginRecord(Doc* pdoc, int cExtra, bool fOpen)
{
    if (pdoc == pdocCurrent)
        HistoryPushCurPos();
    if (pdoc->undoHold >= 1)
        return true;
    if (pdoc->fnUndo == fnNil) {
        pdoc->fnUndo = FnCreateTempFile(nullptr);
        if (pdoc->fnUndo == fnNil)
            return false;
    }
    if (!pdoc->undoRecords) {
        pdoc->undoRecords = HplNew(sizeof(UndoRecord), 100, false);
        if (!pdoc->undoRecords)
            return false;
        pdoc->iUndo = 0;
    }
    Plex* ppl = PlOf(pdoc);
    if (pdoc->iUndo < 0)
        pdoc->iUndo = 0;
    std::vector<UndoRecord> redo;
    if (pdoc->iUndo < ppl->count) {
        // Records were undone: their redo states go, or wait for the transaction's end.
        if (fOpen)
            redo.assign(PrecOf(pdoc, pdoc->iUndo), PrecOf(pdoc, pdoc->iUndo) + (ppl->count - pdoc->iUndo));
        else
            FSetSizeFn(pdoc->fnUndo, PrecOf(pdoc, pdoc->iUndo)->offset);
        DeleteFromPl(ppl, pdoc->iUndo, ppl->count - pdoc->iUndo);
    }
    bool fMade = FAppendRecord(pdoc, cExtra, !fOpen);
    if (!fMade) {
        if (!FEmptyWhenExhausted(pdoc)) {
            // Refused: the redo chain is as it was.
            for (const UndoRecord& rec : redo)
                PInsertInPl(ppl, -1, 1, &rec);
            return false;
        }
        redo.clear();   // its states went with the emptied file
        fMade = FAppendRecord(pdoc, cExtra, !fOpen);
        if (!fMade)
            return false;
    }
    if (fOpen) {
        FreeOpenRecord(pdoc);
        auto* po = new OpenRecord{pdoc->iUndo - 1, PrecOf(pdoc, pdoc->iUndo - 1)->offset, pdoc->changeCount, {}};
        po->redo.swap(redo);
        pdoc->undoOpen = po;
    }
    return true;
}

bool FSameAsSavedRead(Doc* pdoc, uint32_t ib)
{
    Fn fn = pdoc->fnUndo;
    SeekFn(fn, ib);
    uint32_t cbRgl = 0, cln = 0;
    if (!FReadFn(fn, &cbRgl, 4) || cbRgl != pdoc->hrglBlocks->cb)
        return false;
    std::vector<uint8_t> buf(cbRgl);
    if (!FReadFn(fn, buf.data(), cbRgl) || memcmp(buf.data(), pdoc->hrglBlocks->pv, cbRgl) != 0)
        return false;
    if (!FReadFn(fn, &cln, 4) || cln != static_cast<uint32_t>(pdoc->cln))
        return false;
    buf.resize(size_t{cln} * 2);
    return cln == 0 || (FReadFn(fn, buf.data(), cln * 2) && memcmp(buf.data(), pdoc->hLineLengths->pv, cln * 2) == 0);
}

// The document's block index and line lengths are those saved at ib (false when they cannot be
// read back, so that the record stays).
bool FSameAsSaved(Doc* pdoc, uint32_t ib)
{
    bool fSame = FSameAsSavedRead(pdoc, ib);
    ErcClear();
    return fSame;
}

}  // namespace

bool FBeginUndoRecord(Doc* pdoc) { return FBeginRecord(pdoc, 0, true); }

void EndUndoRecord(Doc* pdoc, bool fRolledBack)
{
    OpenRecord* po = PopenOf(pdoc);
    if (!po)
        return;
    pdoc->undoOpen = nullptr;
    std::unique_ptr<OpenRecord> hold(po);
    // The list may have been emptied or rebuilt under the transaction: then nothing is dropped.
    if (!pdoc->undoRecords || po->iRec >= CRecords(pdoc) || PrecOf(pdoc, po->iRec)->offset != po->offset)
        return;
    const UndoRecord& rec = *PrecOf(pdoc, po->iRec);
    Plex* ppl = PlOf(pdoc);
    if (fRolledBack) {
        // A failed edit was still a new record: the redo chain goes, and the record with it once
        // the rollback has restored its state.
        if (pdoc->iUndo == po->iRec) {
            DeleteFromPl(ppl, po->iRec, CRecords(pdoc) - po->iRec);
            FSetSizeFn(pdoc->fnUndo, po->redo.empty() ? po->offset : po->redo.front().offset);
        }
        return;
    }
    bool fUnchanged = pdoc->iUndo == po->iRec + 1 && po->iRec + 1 == CRecords(pdoc) && rec.count == 0 &&
                      !(rec.flags & grfUndoWhole) && pdoc->changeCount == po->changeCount &&
                      FSameAsSaved(pdoc, rec.offset);
    if (!fUnchanged) {
        // Kept: the redo states put aside are dropped (their bytes stay until an undo goes
        // below them), and the oldest records past the levels go.
        TrimToLevels(pdoc, 0);
        return;
    }
    DeleteFromPl(ppl, po->iRec, CRecords(pdoc) - po->iRec);
    FSetSizeFn(pdoc->fnUndo, po->offset);
    pdoc->iUndo = po->iRec;
    for (const UndoRecord& r : po->redo)
        if (!PInsertInPl(ppl, -1, 1, &r))
            break;   // out of memory: the chain ends early
}

void UndoNoteChange(Doc* pdoc, int kind, int32_t lnFirst, int32_t cln)
{
    if (!pdoc->undoRecords || pdoc->iUndo <= 0 || pdoc->undoHold > 0)
        return;
    UndoRecord* prec = PrecOf(pdoc, pdoc->iUndo - 1);
    if (kind == kundoWhole) {
        prec->flags |= grfUndoWhole;
        return;
    }
    int32_t w1 = static_cast<int32_t>((static_cast<uint32_t>(cln) & 0x3FFFFFFF) | (static_cast<uint32_t>(kind) << 30));
    if (kind == kundoChange && prec->count > 0 && prec->changes[prec->count - 1][0] == lnFirst &&
        prec->changes[prec->count - 1][1] == w1)
        return;
    if (prec->count >= cUndoChangesMax) {
        prec->flags |= grfUndoWhole;
        return;
    }
    prec->changes[prec->count][0] = lnFirst;
    prec->changes[prec->count][1] = w1;
    ++prec->count;
}

void SetUndoRecordName(Doc* pdoc, const char* szName)
{
    if (!pdoc->undoRecords || pdoc->iUndo <= 0 || !szName)
        return;
    UndoRecord* prec = PrecOf(pdoc, pdoc->iUndo - 1);
    size_t cch = strnlen(szName, 255);
    memcpy(prec->szName, szName, cch);
    prec->szName[cch] = 0;
    prec->cchName = static_cast<uint8_t>(cch);
}

const char* SzUndoRecordName(const Doc* pdoc, int i)
{
    if (i < 0 || i >= CRecords(pdoc))
        return "";
    return PrecOf(pdoc, i)->szName;
}

bool RollbackEdit(Doc* pdoc) { return UndoApply(pdoc, false); }

bool FUndo(Doc* pdoc)
{
    if (!pdoc || !FCanUndo(pdoc) || pdoc->editDepth > 0)
        return false;
    if (pdoc->undoHold > 0)
        return true;
    if (DocPending() == pdoc && !FDocFlushPendingLine())
        return false;
    UndoRecord* prec = PrecOf(pdoc, pdoc->iUndo - 1);
    if (static_cast<int32_t>(prec->generation) < pdoc->saveGeneration && pdoc->genUndoWarned != pdoc->saveGeneration) {
        BeepError();
        if (!FAlertYesNo("You are about to undo changes that have already been saved to disk.\n\n"
                         "Do you want to continue?"))
            return false;
        pdoc->genUndoWarned = pdoc->saveGeneration;
    }
    if (pdoc->iUndo == CRecords(pdoc)) {
        // The state now becomes the record a redo comes back to.
        if (!FBeginRecord(pdoc, 1, false))
            return false;
        if (pdoc->iUndo < 2)   // the list was emptied to make room: nothing is left to undo
            return false;
        --pdoc->iUndo;
    }
    return UndoApply(pdoc, false);
}

bool FRedo(Doc* pdoc)
{
    if (!pdoc || !FCanRedo(pdoc) || pdoc->editDepth > 0)
        return false;
    if (pdoc->undoHold > 0)
        return true;
    if (DocPending() == pdoc && !FDocFlushPendingLine())
        return false;
    pdoc->iUndo += 2;
    if (UndoApply(pdoc, true))
        return true;
    pdoc->iUndo -= 2;
    return false;
}

bool FCanUndo(Doc* pdoc) { return !FDocEditBlocked(pdoc) && pdoc->undoRecords && pdoc->iUndo > 0; }

bool FCanRedo(Doc* pdoc)
{
    return !FDocEditBlocked(pdoc) && pdoc->undoRecords && pdoc->iUndo >= 0 && pdoc->iUndo < CRecords(pdoc) - 1;
}

void UndoCmd(int cmd)
{
    Doc* pdoc = pdocCurrent;
    if (!pdoc)
        return;
    while (FUndo(pdoc) && cmd == kcmdUndoAll && FCanUndo(pdoc)) {
    }
    SwValidateRestoredState(pdoc);
}

void RedoCmd(int cmd)
{
    Doc* pdoc = pdocCurrent;
    if (!pdoc)
        return;
    while (FRedo(pdoc) && cmd == kcmdUndoAll && FCanRedo(pdoc)) {
    }
    SwValidateRestoredState(pdoc);
}

void UndoHold(Doc* pdoc) { ++pdoc->undoHold; }
void UndoRelease(Doc* pdoc)
{
    if (pdoc->undoHold > 0)
        --pdoc->undoHold;
}

// Each saved block index is rewritten in place: it keeps its size, only offsets and file numbers
// change. A run saved by several records is copied once.
bool UndoRelocateRuns(Doc* pdoc, Fn fn)
{
    if (!pdoc->undoRecords || pdoc->fnUndo == fnNil)
        return true;
    Fn fnSwap = FnSwap();
    Fn fnUndo = pdoc->fnUndo;
    struct Moved {
        uint32_t ibFrom, cb, ibTo;
    };
    std::vector<Moved> moved;
    std::vector<uint8_t> rgl;
    std::vector<uint16_t> lengths;
    bool fOk = true;
    // The redo chain an open transaction put aside comes back with its states: they move too.
    std::vector<const UndoRecord*> recs;
    for (int i = 0; i < CRecords(pdoc); ++i)
        recs.push_back(PrecOf(pdoc, i));
    if (const OpenRecord* po = PopenOf(pdoc))
        for (const UndoRecord& rec : po->redo)
            recs.push_back(&rec);
    for (const UndoRecord* prec : recs) {
        if (!(prec->flags & grfUndoForeign))
            continue;
        uint32_t ib = prec->offset;
        uint32_t cbFile = CbOfFn(fnUndo);
        uint32_t cbRgl = 0, cln = 0;
        SeekFn(fnUndo, ib);
        if (ib > cbFile || !FReadFn(fnUndo, &cbRgl, 4) || cbRgl < cbRglHeader + cbRunEntry || cbRgl > cbFile - ib) {
            fOk = false;
            continue;
        }
        rgl.assign(cbRgl, 0);
        if (!FReadFn(fnUndo, rgl.data(), cbRgl) || !FReadFn(fnUndo, &cln, 4) || cln * 2ull > cbFile ||
            !FValidSavedRgl(rgl.data(), cbRgl, cln)) {
            fOk = false;
            continue;
        }
        lengths.assign(cln + 1, 0);
        if (cln && !FReadFn(fnUndo, lengths.data(), cln * 2)) {
            fOk = false;
            continue;
        }
        const RglHeader* ph = reinterpret_cast<const RglHeader*>(rgl.data());
        DocRun* prun = reinterpret_cast<DocRun*>(rgl.data() + cbRglHeader);
        bool fChanged = false;
        for (int irun = 0; irun + 1 < ph->count; ++irun) {
            if (FnOfRun(&prun[irun]) != fn || (prun[irun].bits & runPending))
                continue;
            uint32_t cb = 0;
            for (int32_t ln = prun[irun].lnFirst; ln < prun[irun + 1].lnFirst && ln < int32_t(cln); ++ln)
                cb += lengths[ln];
            uint32_t ibTo = 0;
            bool fFound = false;
            for (const Moved& m : moved)
                if (m.ibFrom == prun[irun].offset && m.cb == cb) {
                    ibTo = m.ibTo;
                    fFound = true;
                    break;
                }
            if (!fFound) {
                ibTo = CbOfFn(fnSwap);
                if (uint64_t(ibTo) + cb > 0xFFFFFFFFull) {
                    fOk = false;
                    continue;
                }
                SeekFn(fnSwap, ibTo);
                if (cb && !FCopyBytesFn(fn, prun[irun].offset, fnSwap, cb)) {
                    fOk = false;
                    continue;
                }
                moved.push_back({prun[irun].offset, cb, ibTo});
            }
            SetFnOfRun(&prun[irun], fnSwap);
            prun[irun].offset = ibTo;
            fChanged = true;
        }
        if (fChanged) {
            SeekFn(fnUndo, ib + 4);
            if (!FWriteFn(fnUndo, rgl.data(), cbRgl))
                fOk = false;
        }
    }
    return fOk;
}

void DocDeleteAuxFile(Doc* pdoc)
{
    FreeOpenRecord(pdoc);
    if (pdoc->fnUndo != fnNil)
        DeleteOpenFile(pdoc->fnUndo);
    pdoc->fnUndo = fnNil;
    if (pdoc->undoRecords)
        FreeHpl(PlOf(pdoc));
    pdoc->undoRecords = nullptr;
    pdoc->iUndo = -1;
}

int CUndoRecords(const Doc* pdoc) { return CRecords(pdoc); }

int CUndoChanges(const Doc* pdoc)
{
    if (!pdoc->undoRecords || pdoc->iUndo <= 0)
        return 0;
    return PrecOf(pdoc, pdoc->iUndo - 1)->count;
}

int IUndoOf(const Doc* pdoc) { return pdoc->iUndo < 0 ? 0 : pdoc->iUndo; }

void SetUndoFileLimitForTest(uint32_t cbMax) { cbLimitForTest = cbMax; }
void SetUndoWriteFailForTest(int nSucceed) { cWritesBeforeFail = nSucceed; }
void SetUndoReplayObserverForTest(PfnUndoReplay pfn) { pfnReplayObserver = pfn; }

int UndoRowCmd(int icmd)
{
    UndoCmd(icmd == 307 ? kcmdUndoAll : kcmdUndo);
    return 0;
}

int RedoRowCmd(int icmd)
{
    RedoCmd(icmd == 308 ? kcmdUndoAll : kcmdUndo);
    return 0;
}
