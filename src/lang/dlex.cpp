// dlex.cpp: lexer-state caches and their span lists.
#include "lang/dlex.h"
#include "lang/langbase.h"
#include "doc/doc.h"
#include "doc/docedit.h"
#include "toolbox/erc.h"
#include "toolbox/file.h"
#include "toolbox/heap.h"
#include "toolbox/plex.h"
#include <algorithm>
#include <cstring>

namespace {

// Keeps a 32-bit entry for each line of a document, made of the lexer state at the line's start
// and flags, together with one contiguous range of lines whose states are valid and up to four
// span lists. DlexSetLineState stores states and extends the range, FDlexStateValid tests a line
// against it, and DlexOnDocEdit shifts the entries and cuts the range back. While cSuspend is
// above 0, edits and entry writes made through these calls are dropped. The cache owns its array
// and lists, but not the document or the language. FDlexSave and FDlexLoad carry part of it
// through a file.
constexpr int32_t dlexHeaderWords = 9;
constexpr int clnWalkBackMax = 30;
// Bits 4 to 6 and 10 to 12 of the state; a line with any of them set starts inside something still
// open.
constexpr uint16_t stateOpenBits = 0x1C70;   // parenthesis depth and range depth


// Shifting the bytes out by hand makes the saved form little-endian on any host.
int FWriteU32(Fn fn, uint32_t u)
{
    uint8_t rgb[4] = {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u >> 16),
                      static_cast<uint8_t>(u >> 24)};
    return FWriteFn(fn, rgb, 4);
}

// The top byte is widened to unsigned before its shift, as a value from 0x80 up would otherwise
// reach the sign bit of an int. *pu is written only on success.
int FReadU32(Fn fn, uint32_t* pu)
{
    uint8_t rgb[4];
    if (!FReadFn(fn, rgb, 4))
        return 0;
    *pu = rgb[0] | (rgb[1] << 8) | (rgb[2] << 16) | (static_cast<uint32_t>(rgb[3]) << 24);
    return 1;
}

// A saved list; with fLangValues every value must be a built-in language index.
int FLoadSpansChecked(Spans** ppspans, Fn fn, Doc* pdoc, bool fLangValues)
{
    Spans* pspans = nullptr;
    if (!PspansLoad(&pspans, fn, pdoc))
        return 0;
    // Without fLangValues the loop does not run at all, so such a list may hold any values.
    for (int i = 0; fLangValues && i < pspans->Count(); ++i) {
        int32_t value = pspans->At(i)->value;
        if (value < 0 || value >= ilangFirstUser) {
            delete pspans;
            ErcSet(ercBadPlexImage, "span list");
            return 0;
        }
    }
    *ppspans = pspans;
    return 1;
}

// Sends the list a whole-document edit instead of deleting it, so the cache keeps the same list
// object. Null is accepted because the lists are optional.
void EmptySpans(Spans* pspans)
{
    if (pspans)
        pspans->OnDocEdit(kedWhole, 0, lnWholeDoc);
}

bool FStatesOpenAt(const Dlex* pdlex, int32_t ln) { return (DlexLineState(pdlex, ln) & stateOpenBits) != 0; }

}  // namespace

// ---- Caches ----

Dlex* PdlexNew(Doc* pdoc, Lang* plang)
{
    // Only some fields are set below, while FreeDlex and the range tests read the others too, so
    // this relies on the block coming back zeroed.
    auto* pdlex = static_cast<Dlex*>(PvAlloc(sizeof(Dlex)));
    if (!pdlex)
        return nullptr;
    pdlex->doc = pdoc;
    pdlex->lang = plang;
    pdlex->langChangeCount = plang ? plang->changeCount : -1;
    pdlex->spansMain = PspansNew(pdoc, 20);
    int cln = pdoc ? std::max(pdoc->cln, 0) : 0;
    pdlex->states = pdlex->spansMain ? HplNew(4, cln, false) : nullptr;
    // An empty document needs no sizing and still gets a usable cache.
    if (!pdlex->states || (cln && !SizePl(pdlex->states, cln))) {
        FreeDlex(pdlex);
        return nullptr;
    }
    // The new block is zeroed already; leaving it untouched keeps a large document's entries from
    // costing memory before its lines are lexed.
    return pdlex;
}

// The document's own language object wins over the one found by its index.
Dlex* PdlexNewForDoc(Doc* pdoc) { return PdlexNew(pdoc, pdoc ? (pdoc->lang ? pdoc->lang : PlangOfIlang(pdoc->ilang)) : nullptr); }

void FreeDlex(Dlex* pdlex)
{
    if (!pdlex)
        return;
    FreeHpl(pdlex->states);
    delete pdlex->spansMain;
    delete pdlex->spans2;
    delete pdlex->spans3;
    delete pdlex->spans4;
    FreePv(pdlex);
}

// The lists are pointed at the new document before the reset, since emptying them sends each an
// edit. The language is left as it was.
void DlexRebind(Dlex* pdlex, Doc* pdoc)
{
    pdlex->doc = pdoc;
    for (Spans* p : {pdlex->spansMain, pdlex->spans2, pdlex->spans3, pdlex->spans4})
        if (p)
            p->doc = pdoc;
    DlexReset(pdlex);
}

void DlexReset(Dlex* pdlex)
{
    pdlex->lnValidFrom = pdlex->lnValidLim = 0;
    if (pdlex->states)
        EmptyPl(pdlex->states);
    for (Spans* p : {pdlex->spansMain, pdlex->spans2, pdlex->spans3, pdlex->spans4})
        EmptySpans(p);
}

// The cache takes over the list and deletes the one it replaces. Passing the list already
// installed is harmless, and null just empties the slot; the two setters below work alike.
void DlexSetMainSpans(Dlex* pdlex, Spans* pspans)
{
    if (pdlex->spansMain != pspans)
        delete pdlex->spansMain;
    pdlex->spansMain = pspans;
}

void DlexSetSpans4(Dlex* pdlex, Spans* pspans)
{
    if (pdlex->spans4 != pspans)
        delete pdlex->spans4;
    pdlex->spans4 = pspans;
}

void DlexSetRegions(Dlex* pdlex, Spans* pspans)
{
    if (pdlex->spans2 != pspans)
        delete pdlex->spans2;
    pdlex->spans2 = pspans;
}

// Suspensions nest, so each needs its own DlexResume.
int DlexSuspend(Dlex* pdlex) { return ++pdlex->cSuspend; }
void DlexResume(Dlex* pdlex)
{
    if (pdlex->cSuspend > 0)
        --pdlex->cSuspend;
}

// Answers 0 for a null cache too, which lets DlexLineEntry and FDlexStateValid take null.
int32_t CDlexLines(const Dlex* pdlex) { return pdlex && pdlex->states ? pdlex->states->count : 0; }

uint32_t DlexLineEntry(const Dlex* pdlex, int32_t ln)
{
    if (ln < 0 || ln >= CDlexLines(pdlex))
        return 0;
    uint32_t u;
    memcpy(&u, PInPl(pdlex->states, ln), 4);
    return u;
}

// An entry of 0x04001234 has state 0x1234 and flags 0x0400.
uint16_t DlexLineState(const Dlex* pdlex, int32_t ln) { return static_cast<uint16_t>(DlexLineEntry(pdlex, ln)); }
uint16_t DlexLineFlags(const Dlex* pdlex, int32_t ln) { return static_cast<uint16_t>(DlexLineEntry(pdlex, ln) >> 16); }

// Grows to the document's full line count, not just to ln, so that lexing line after line resizes
// once. The pointer must not be kept across a call that may resize the array.
uint32_t* PDlexLineEntry(Dlex* pdlex, int32_t ln)
{
    if (ln < 0 || !pdlex->states)
        return nullptr;
    if (ln >= pdlex->states->count) {
        int32_t clnDoc = pdlex->doc ? pdlex->doc->cln : 0;
        if (ln >= clnDoc)
            return nullptr;
        int32_t cOld = pdlex->states->count;
        if (!SizePl(pdlex->states, clnDoc))
            return nullptr;
        memset(PInPl(pdlex->states, cOld), 0, static_cast<size_t>(clnDoc - cOld) * 4);
    }
    return static_cast<uint32_t*>(PInPl(pdlex->states, ln));
}

// dlfOpenClear overrides dlfOpen: flags 0x1 give true, 0x9 give false.
bool FDlexLineOpen(const Dlex* pdlex, int32_t ln)
{
    uint16_t f = DlexLineFlags(pdlex, ln);
    return (f & dlfOpen) && !(f & dlfOpenClear);
}

// Replaces the whole flag word and keeps the state; the valid range does not change.
void DlexSetLineFlags(Dlex* pdlex, int32_t ln, uint16_t flags)
{
    if (pdlex->cSuspend > 0)
        return;
    if (uint32_t* p = PDlexLineEntry(pdlex, ln))
        *p = (*p & 0xFFFF) | (static_cast<uint32_t>(flags) << 16);
}

void DlexSetLineState(Dlex* pdlex, int32_t ln, uint16_t state)
{
    if (pdlex->cSuspend > 0)
        return;
    uint32_t* p = PDlexLineEntry(pdlex, ln);
    if (!p)
        return;
    *p = (*p & 0xFFFF0000u) | state;
    if (ln == pdlex->lnValidLim && pdlex->lnValidFrom <= ln)
        ++pdlex->lnValidLim;
    else if (ln + 1 == pdlex->lnValidFrom)
        --pdlex->lnValidFrom;
    else if (ln < pdlex->lnValidFrom || ln >= pdlex->lnValidLim) {
        pdlex->lnValidFrom = ln;
        pdlex->lnValidLim = ln + 1;
    }
}

bool FDlexStateValid(const Dlex* pdlex, int32_t ln)
{
    return pdlex && ln >= pdlex->lnValidFrom && ln < pdlex->lnValidLim && ln < CDlexLines(pdlex);
}

// Lowering both ends keeps them in order: [10, 20) cut at 15 becomes [10, 15), and cut at 5
// becomes the empty [5, 5).
void DlexInvalidateFrom(Dlex* pdlex, int32_t ln)
{
    ln = std::max(ln, 0);
    pdlex->lnValidFrom = std::min(pdlex->lnValidFrom, ln);
    pdlex->lnValidLim = std::min(pdlex->lnValidLim, ln);
}

// Growing leaves the valid range alone because the added lines lie beyond it. When growing fails
// the shorter array stays, and the result still says whether there are entries at all.
bool FDlexSyncCount(Dlex* pdlex)
{
    if (pdlex->cSuspend == 0 && pdlex->states && pdlex->doc) {
        int32_t cln = pdlex->doc->cln;
        int32_t cOld = pdlex->states->count;
        if (cOld < cln) {
            if (SizePl(pdlex->states, cln))
                memset(PInPl(pdlex->states, cOld), 0, static_cast<size_t>(cln - cOld) * 4);
        } else if (cOld > cln) {
            DeleteFromPl(pdlex->states, cln, cOld - cln);
            DlexInvalidateFrom(pdlex, cln);
        }
    }
    return CDlexLines(pdlex) > 0;
}

void DlexClearRegionMarks(Dlex* pdlex)
{
    for (int32_t ln = 0; ln < CDlexLines(pdlex); ++ln) {
        // The flags sit in the high half of the entry, so the mask for 0x400 is 0x04000000.
        auto* p = static_cast<uint32_t*>(PInPl(pdlex->states, ln));
        *p &= ~(static_cast<uint32_t>(dlfRegionStart) << 16);
    }
}

// Edits cut the valid range back; inside an open parenthesis or range the states above the edit
// were computed from text that changed, so the cut goes back to where it opened.
void DlexOnDocEdit(Dlex* pdlex, int kind, int32_t lnFirst, int32_t lnLast)
{
    if (!pdlex || pdlex->cSuspend > 0)
        return;
    // The lists are told first because the return below, for edits past the stored entries,
    // concerns only the per-line array.
    for (Spans* p : {pdlex->spansMain, pdlex->spans2, pdlex->spans3, pdlex->spans4})
        if (p)
            p->OnDocEdit(kind, lnFirst, lnLast);
    int32_t cStored = CDlexLines(pdlex);
    if (cStored == 0 || lnFirst < 0 || lnFirst >= cStored)
        return;
    if (kind == kedWhole) {
        DlexReset(pdlex);
        return;
    }
    if (kind == kedInsert || kind == kedDelete || kind == kedChange) {
        // An edit below the valid lines still reaches a parenthesis open at their end.
        int32_t ln = lnFirst;
        if (pdlex->lnValidLim > pdlex->lnValidFrom && ln >= pdlex->lnValidLim &&
            FStatesOpenAt(pdlex, pdlex->lnValidLim - 1))
            ln = pdlex->lnValidLim - 1;
        int cSteps = 0;
        while (ln > 0 && FStatesOpenAt(pdlex, ln)) {
            // The 31st step gives up; the reset drops all states and empties the span lists as
            // well.
            if (++cSteps > clnWalkBackMax) {
                DlexReset(pdlex);
                return;
            }
            --ln;
        }
        DlexInvalidateFrom(pdlex, ln);
    }
    if (kind == kedInsert) {
        // lnLast is inclusive: 5 to 7 inserts three entries.
        int32_t cNew = lnLast - lnFirst + 1;
        if (cNew <= 0)
            return;
        // New lines inherit the entry of the line above, so they carry its flags until they are
        // lexed again.
        uint32_t entry = lnFirst > 0 ? DlexLineEntry(pdlex, lnFirst - 1) : 0;
        // Without the insertion, entries would no longer line up with the document's lines, so the
        // cache starts over.
        if (!PInsertInPl(pdlex->states, lnFirst, cNew, nullptr)) {
            ErcClearLowMemory();
            DlexReset(pdlex);
            return;
        }
        for (int32_t i = 0; i < cNew; ++i)
            memcpy(PInPl(pdlex->states, lnFirst + i), &entry, 4);
        // The copied entry is line lnFirst - 1's start state, not the state after it.
        DlexInvalidateFrom(pdlex, lnFirst);
    } else if (kind == kedDelete) {
        // A deletion reaching past the stored entries cannot be matched to them line by line and
        // resets the cache.
        if (lnLast >= lnFirst && lnLast < cStored) {
            DeleteFromPl(pdlex->states, lnFirst, lnLast - lnFirst + 1);
            DlexInvalidateFrom(pdlex, lnFirst);
        } else {
            DlexReset(pdlex);
        }
    } else if (kind == kedChange) {
        DlexInvalidateFrom(pdlex, lnFirst);
    }
}

// The header's last three words tell the reader which parts follow, so parts must be written in
// that order. Span lists 2 and 3 are not saved. A failure partway leaves what was already written.
int FDlexSave(Dlex* pdlex, Fn fn)
{
    if (!pdlex || !pdlex->lang || pdlex->lang->ilang < 0 || pdlex->lang->ilang >= ilangFirstUser)
        return 0;
    // 36 is the header's own size, nine words of four bytes.
    const uint32_t rgw[dlexHeaderWords] = {36, 20, 20, static_cast<uint32_t>(pdlex->lang->ilang),
                                            static_cast<uint32_t>(pdlex->lnValidFrom),
                                            static_cast<uint32_t>(pdlex->lnValidLim), pdlex->states ? 1u : 0u,
                                            pdlex->spansMain ? 1u : 0u, pdlex->spans4 ? 1u : 0u};
    for (uint32_t w : rgw)
        if (!FWriteU32(fn, w))
            return 0;
    if (pdlex->states && !FWritePlToFn(pdlex->states, cbPlexHeader, fn))
        return 0;
    if (pdlex->spansMain && !pdlex->spansMain->Save(fn))
        return 0;
    if (pdlex->spans4 && !pdlex->spans4->Save(fn))
        return 0;
    return 1;
}

int FDlexLoad(Dlex** ppdlex, Fn fn, Doc* pdoc)
{
    *ppdlex = nullptr;
    uint32_t rgw[dlexHeaderWords];
    for (uint32_t& w : rgw)
        if (!FReadU32(fn, &w))
            return 0;
    if (rgw[0] != 36 || rgw[1] != 20 || rgw[2] != 20) {
        ErcSet(ercBadPlexImage, "lexer-state header");
        return 0;
    }
    Dlex* pdlex = PdlexNewForDoc(pdoc);
    if (!pdlex)
        return 0;
    // Checked only after the states are in, because the limit is their count; without saved states
    // it is the count of the new cache's zeroed entries.
    pdlex->lnValidFrom = static_cast<int32_t>(rgw[4]);
    pdlex->lnValidLim = static_cast<int32_t>(rgw[5]);
    bool fGood = true;
    if (rgw[6]) {
        Plex* pl = nullptr;
        // Entries are read and written four bytes at a time, so an array with any other element
        // size is refused.
        fGood = FReadHplFromFn(&pl, cbPlexHeader, fn) && pl->cbElement == 4;
        if (pl && !fGood)
            ErcSet(ercBadPlexImage, "lexer states");
        if (fGood) {
            FreeHpl(pdlex->states);
            pdlex->states = pl;
        } else {
            FreeHpl(pl);
        }
    }
    // Valid lines must lie within the states read.
    if (fGood && (pdlex->lnValidFrom < 0 || pdlex->lnValidFrom > pdlex->lnValidLim ||
                  pdlex->lnValidLim > CDlexLines(pdlex))) {
        ErcSet(ercBadPlexImage, "lexer-state valid range");
        fGood = false;
    }
    if (fGood && rgw[7]) {
        Spans* pspans = nullptr;
        fGood = FLoadSpansChecked(&pspans, fn, pdoc, true);
        if (fGood)
            DlexSetMainSpans(pdlex, pspans);
    }
    if (fGood && rgw[8]) {
        Spans* pspans = nullptr;
        fGood = FLoadSpansChecked(&pspans, fn, pdoc, false);
        if (fGood)
            DlexSetSpans4(pdlex, pspans);
    }
    // Each failure after the cache was made ends here, and freeing it also frees the parts already
    // attached.
    if (!fGood) {
        FreeDlex(pdlex);
        return 0;
    }
    pdlex->langChangeCount = pdlex->lang ? pdlex->lang->changeCount : -1;
    *ppdlex = pdlex;
    return 1;
}

void DlexLangDeleted(Dlex* pdlex, Lang* plang)
{
    // A cache is hit too when only an embedded section uses the language; the reset then empties
    // the list that holds its index.
    bool fHit = pdlex->lang == plang;
    for (int i = 0; !fHit && pdlex->spansMain && i < pdlex->spansMain->Count(); ++i)
        fHit = pdlex->spansMain->At(i)->value == plang->ilang;
    if (!fHit)
        return;
    if (pdlex->lang == plang) {
        Lang* plangNone = PlangOfIlang(ilangNone);
        // Deleting "None" itself leaves no language to fall back to.
        pdlex->lang = plangNone == plang ? nullptr : plangNone;
        pdlex->langChangeCount = pdlex->lang ? pdlex->lang->changeCount : -1;
    }
    DlexReset(pdlex);
}

bool FAddLangSpan(Dlex* pdlex, int32_t lnStart, int ichStart, int32_t lnEnd, int ichEnd, int ilang)
{
    if (!pdlex->spansMain && !(pdlex->spansMain = PspansNew(pdlex->doc, 20)))
        return false;
    SpanEntry span{lnStart, ichStart, lnEnd, ichEnd, ilang};
    if (pdlex->spansMain->Append(&span) < 0)
        return false;
    // Cuts the valid range so that lines from the section's start are lexed again. While the cache
    // is suspended the span is added, but the range is not cut.
    DlexOnDocEdit(pdlex, kedChange, lnStart, lnEnd);
    return true;
}
