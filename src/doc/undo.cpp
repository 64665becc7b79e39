// undo.cpp: undo records and the saved line structure behind them.
//
// Saved state, appended to the undo file at the record's offset:
//   u32 byte count, then the block index block (the Rgl, byte for byte)
//   u32 line count, then that many u16 line lengths
//   48 bytes of window state: -1 in the first word when no window shows the document
#include "doc/undo.h"
#include "doc/docedit.h"
#include "doc/docfetch.h"
#include "shell/config.h"
#include "shell/hubinit.h"
#include "toolbox/erc.h"
#include "toolbox/plex.h"
#include <cstring>

namespace {

constexpr uint32_t grfUndoForeign = 0x1;
constexpr uint32_t grfUndoDirty = 0x2;
constexpr uint32_t grfUndoWhole = 0x8;
constexpr int cUndoChangesMax = 10;
constexpr uint32_t cbUndoFileMax = 0xFFFEFFFF;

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

Plex* PlOf(const Doc* pdoc) { return static_cast<Plex*>(pdoc->undoRecords); }
UndoRecord* PrecOf(const Doc* pdoc, int i) { return static_cast<UndoRecord*>(PInPl(PlOf(pdoc), i)); }

bool FSaveUndoState(Doc* pdoc, uint32_t ib)
{
    ErcClear();
    Fn fn = pdoc->fnUndo;
    SeekFn(fn, ib);
    uint32_t cbRgl = pdoc->hrglBlocks->cb;
    uint32_t cln = static_cast<uint32_t>(pdoc->cln);
    int32_t rgWindow[12];
    memset(rgWindow, 0, sizeof rgWindow);
    rgWindow[0] = -1;
    return FWriteFn(fn, &cbRgl, 4) && FWriteFn(fn, pdoc->hrglBlocks->pv, cbRgl) && FWriteFn(fn, &cln, 4) &&
           (cln == 0 || FWriteFn(fn, pdoc->hLineLengths->pv, cln * 2)) && FWriteFn(fn, rgWindow, sizeof rgWindow);
}

bool FRestoreUndoState(Doc* pdoc, uint32_t ib)
{
    ErcClear();
    Fn fn = pdoc->fnUndo;
    SeekFn(fn, ib);
    uint32_t cbRgl = 0, cln = 0;
    if (!FReadFn(fn, &cbRgl, 4) || cbRgl < cbRglHeader || cbRgl > CbOfFn(fn))
        return false;
    HeapBlock* hrgl = HAlloc(cbRgl);
    if (!hrgl)
        return false;
    HeapBlock* hcb = nullptr;
    bool fOk = FReadFn(fn, hrgl->pv, cbRgl) && FReadFn(fn, &cln, 4) && cln <= 0x7FFFFFFF && cln * 2ull <= CbOfFn(fn);
    if (fOk) {
        hcb = HAlloc((cln + 1) * 2);
        fOk = hcb && (cln == 0 || FReadFn(fn, hcb->pv, cln * 2));
    }
    if (!fOk) {
        FreeH(hrgl);
        FreeH(hcb);
        return false;
    }
    FreeH(pdoc->hrglBlocks);
    FreeH(pdoc->hLineLengths);
    pdoc->hrglBlocks = hrgl;
    pdoc->hLineLengths = hcb;
    pdoc->cln = static_cast<int32_t>(cln);
    return true;
}

}  // namespace

bool FBeginUndoRecord(Doc* pdoc)
{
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
    if (pdoc->iUndo < ppl->count) {
        // Records were undone: their redo states go.
        FSetSizeFn(pdoc->fnUndo, PrecOf(pdoc, pdoc->iUndo)->offset);
        DeleteFromPl(ppl, pdoc->iUndo, ppl->count - pdoc->iUndo);
    }
    uint32_t ib = CbOfFn(pdoc->fnUndo);
    if (ib > cbUndoFileMax)
        return false;
    UndoRecord rec{};
    rec.flags = ((pdoc->flags & fDocForeignLines) ? grfUndoForeign : 0) | ((pdoc->flags & fDocDirty) ? grfUndoDirty : 0);
    rec.offset = ib;
    rec.generation = static_cast<uint32_t>(pdoc->saveGeneration);
    if (!PInsertInPl(ppl, -1, 1, &rec))
        return false;
    pdoc->iUndo = ppl->count;
    int levels = EditOpts().undoLevels;
    if (levels > 0 && ppl->count > levels) {
        DeleteFromPl(ppl, 0, ppl->count - levels);
        pdoc->iUndo = levels;
    }
    if (!FSaveUndoState(pdoc, ib)) {
        DeleteFromPl(ppl, pdoc->iUndo - 1, 1);
        --pdoc->iUndo;
        return false;
    }
    return true;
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

bool RollbackEdit(Doc* pdoc)
{
    if (pdoc->undoHold > 0)
        return true;
    if (!pdoc->undoRecords || pdoc->iUndo <= 0)
        return false;
    --pdoc->iUndo;
    UndoRecord* prec = PrecOf(pdoc, pdoc->iUndo);
    bool fDirty = prec->generation != static_cast<uint32_t>(pdoc->saveGeneration) || (prec->flags & grfUndoDirty);
    if (!FRestoreUndoState(pdoc, prec->offset))
        return false;
    DocFetchInvalidate();
    RglInvalidateCache();
    ++pdoc->changeCount;
    DocBroadcastEdit(pdoc, kedWhole, 0, lnWholeDoc);
    if (fDirty)
        pdoc->flags |= fDocDirty;
    else
        pdoc->flags &= ~fDocDirty;
    return true;
}

void UndoHold(Doc* pdoc) { ++pdoc->undoHold; }
void UndoRelease(Doc* pdoc)
{
    if (pdoc->undoHold > 0)
        --pdoc->undoHold;
}

void DocDeleteAuxFile(Doc* pdoc)
{
    if (pdoc->fnUndo != fnNil)
        DeleteOpenFile(pdoc->fnUndo);
    pdoc->fnUndo = fnNil;
    if (pdoc->undoRecords)
        FreeHpl(PlOf(pdoc));
    pdoc->undoRecords = nullptr;
    pdoc->iUndo = -1;
}

int CUndoRecords(const Doc* pdoc) { return pdoc->undoRecords ? PlOf(pdoc)->count : 0; }

int CUndoChanges(const Doc* pdoc)
{
    if (!pdoc->undoRecords || pdoc->iUndo <= 0)
        return 0;
    return PrecOf(pdoc, pdoc->iUndo - 1)->count;
}
