// projdb.cpp: a project's symbol records, the merge of a file's symbol list into them and into
// both index pairs, and the removal of a file's symbols.
#include "project/projdb.h"
#include "doc/doc.h"
#include "lang/langbase.h"
#include "lang/parse.h"
#include "project/project.h"
#include "symbols/lookup.h"
#include "symbols/tag.h"
#include "symbols/tagsel.h"
#include "symbols/tgl.h"
#include "symbols/tix.h"
#include "symbols/tll.h"
#include "symbols/ttm.h"
#include "toolbox/erc.h"
#include "toolbox/file.h"
#include "toolbox/filedb.h"
#include "toolbox/filepath.h"
#include "toolbox/heap.h"
#include "toolbox/strings.h"
#include "toolbox/util.h"
#include <cstdio>
#include <cstring>

namespace {

constexpr uint8_t fTgleMatched = 0x20;    // entry bit 29: taken by a record during a merge
constexpr int depthStoredMax = 16;        // top level is depth 0
constexpr int depthWalkMax = 20;          // deeper than any record the merge makes: damage
constexpr int cRecsBetweenChecks = 20;    // interrupt tests every this many records or entries
constexpr uint32_t grfTixAuxDelete = grfTixMember | grfTixSyllables;
constexpr uint32_t bitRecHidden = 1u << 24, bitRecReclaim = 1u << 25, bitRecLocal = 1u << 26;
constexpr uint32_t bitMoreVirtual = 1u << 16;
const char szWriteErrors[] = "20: There were database writing errors.";
const char szIndexFull[] = "%s \"%s\"; it contains too many symbols for available memory.";

bool FReadSymRec(void* ctx, int32_t rn, SymRec* prec)
{
    Hfdb hfdb = (Hfdb)ctx;
    // A deleted record keeps its old bytes after the free-list word: it is no symbol.
    return hfdb && FGetLiveRec(hfdb, rn, prec);
}

int32_t IprojOfSymHfdb(Hfdb hfdb)
{
    for (int32_t iproj = 0; iproj < cProjSlots; ++iproj)
        if (ProjRec* pproj = PprojOf(iproj); pproj && hfdb && pproj->hfdbSym == hfdb)
            return iproj;
    return -1;
}

}  // namespace

// The records one walk has taken: each at most once, and no more of them than the file held live
// when the walk began, so a damaged file can neither loop a walk nor send it round a cycle. The
// records taken are kept in a table sized to them, not to the file: a walk of one file's chain
// costs that chain, however many records the project holds.
struct SymWalk {
    Hfdb     hfdb;
    int32_t* rgrnSeen;    // open addressing, rnSeenNone where free
    uint32_t cSlots;      // a power of 2
    uint32_t cSeen;
    int32_t  cLeft;       // records still allowed
    bool     fDamaged;    // reported once

    static constexpr int32_t rnSeenNone = -1;
    static constexpr uint32_t cSlotsFirst = 64;

    explicit SymWalk(Hfdb h) : hfdb(h), rgrnSeen(nullptr), cSlots(0), cSeen(0), cLeft(0), fDamaged(false)
    {
        cLeft = h ? h->cRec : 0;
        if (h)
            rgrnSeen = PrgrnNew(cSlotsFirst);
        cSlots = rgrnSeen ? cSlotsFirst : 0;
    }
    ~SymWalk() { FreePv(rgrnSeen); }
    SymWalk(const SymWalk&) = delete;
    SymWalk& operator=(const SymWalk&) = delete;
    bool FReady() const { return !hfdb || rgrnSeen; }

    // Takes rn; false when it was taken before. A table that cannot grow keeps what it holds: the
    // count of records allowed still ends the walk.
    bool FTake(int32_t rn)
    {
        if (!rgrnSeen)
            return true;
        if ((cSeen + 1) * 2 > cSlots)
            Grow();
        uint32_t m = cSlots - 1;
        for (uint32_t i = SlotHash(rn) & m;; i = (i + 1) & m) {
            if (rgrnSeen[i] == rn)
                return false;
            if (rgrnSeen[i] == rnSeenNone) {
                if ((cSeen + 1) * 4 > cSlots * 3)
                    return true;   // full, could not grow: passed over unrecorded
                rgrnSeen[i] = rn;
                ++cSeen;
                return true;
            }
        }
    }

private:
    static uint32_t SlotHash(int32_t rn) { return (uint32_t)rn * 2654435761u; }
    static int32_t* PrgrnNew(uint32_t c)
    {
        int32_t* prg = (int32_t*)PvAllocNoZero(c * (uint32_t)sizeof(int32_t));
        if (prg)
            memset(prg, 0xFF, c * sizeof(int32_t));   // rnSeenNone everywhere
        return prg;
    }
    void Grow()
    {
        if (cSlots >= (1u << 29))
            return;
        int32_t* prg = PrgrnNew(cSlots * 2);
        if (!prg)
            return;
        uint32_t m = cSlots * 2 - 1;
        for (uint32_t k = 0; k < cSlots; k++) {
            if (rgrnSeen[k] == rnSeenNone)
                continue;
            uint32_t i = SlotHash(rgrnSeen[k]) & m;
            while (prg[i] != rnSeenNone)
                i = (i + 1) & m;
            prg[i] = rgrnSeen[k];
        }
        FreePv(rgrnSeen);
        rgrnSeen = prg;
        cSlots *= 2;
    }
};

namespace {

enum WalkStep { walkRecord, walkForeign, walkDamaged };

bool FLinkValid(Hfdb hfdb, int32_t rn) { return rn == rnChainEnd || (rn >= 0 && rn < hfdb->cRecAlloc); }

void ReportDamage(SymWalk* pw, int32_t rn, const char* szWhy)
{
    if (pw->fDamaged)
        return;
    pw->fDamaged = true;
    char szPath[256];
    GetFnPath(pw->hfdb->fn, szPath);
    LogError("Symbol records: %s at record %d of %s", szWhy, (int)rn, szPath);
    ErcSet(ercFileCorrupted, szPath);
    MarkProjDamaged(IprojOfSymHfdb(pw->hfdb));
}

// The next record of a chain of file rnFile (-1: any file) under rnParent.
WalkStep StepWalk(SymWalk* pw, int32_t rn, int32_t rnFile, int32_t rnParent, SymRec* prec)
{
    Hfdb hfdb = pw->hfdb;
    if (--pw->cLeft < 0) {
        ReportDamage(pw, rn, "more records in chains than in the file");
        return walkDamaged;
    }
    if (rn < 0 || rn >= hfdb->cRecAlloc) {
        ReportDamage(pw, rn, "a link outside the file");
        return walkDamaged;
    }
    if (!pw->FTake(rn)) {
        ReportDamage(pw, rn, "a chain returns to a record");
        return walkDamaged;
    }
    if (!FGetLiveRec(hfdb, rn, prec)) {
        ReportDamage(pw, rn, "a link to a record that is not live");
        return walkDamaged;
    }
    if (prec->cchName > cchTgleNameMax || !FLinkValid(hfdb, prec->rnNext) || !FLinkValid(hfdb, prec->rnParent) ||
        !FLinkValid(hfdb, prec->rnFirstChild)) {
        ReportDamage(pw, rn, "a record out of shape");
        return walkDamaged;
    }
    if (rnFile >= 0 && prec->rnFile != rnFile)
        return walkForeign;
    // A wrong parent link would give the record another qualified name than its index entries.
    if (prec->rnParent != rnParent) {
        ReportDamage(pw, rn, "a record whose parent is not its chain's");
        return walkDamaged;
    }
    return walkRecord;
}

uint32_t IndexFlagsOfHfdb(Hfdb hfdb) { return GetProjIndexFlags(IprojOfSymHfdb(hfdb)); }

// A record's write time goes to zero, so that its file is parsed and merged again.
void ZeroFileTime(int32_t iproj, int32_t rnFile)
{
    FileRec rec;
    if (rnFile >= 0 && FReadFileRec(iproj, rnFile, &rec) && rec.ftWrite != 0) {
        rec.ftWrite = 0;
        FWriteFileRec(iproj, rnFile, &rec);
    }
}

void NoteForeign(int32_t iproj, int32_t rnFile, const SymRec* prec, int32_t rn)
{
    LogWarning("Symbol records: record %d of file %d found in a chain of file %d", (int)rn, (int)prec->rnFile,
               (int)rnFile);
    ZeroFileTime(iproj, prec->rnFile);
}

// psad: the record's address when the caller has it, else null (built from the records).
bool FIndexChange(Tix* ptix, int op, uint32_t grf, Hfdb hfdb, int32_t rn, const SymRec* prec, const Sad* psad = nullptr)
{
    if (!ptix || !grf)
        return true;
    SymRecSource src;
    SymRecSourceOfHfdb(hfdb, &src);
    return ModifyTixEntry(ptix, op, grf, &src, rn, prec, psad) != 0;
}

// Deletes rn and its subtree; the walk has taken rn already.
bool FDeleteTreeIn(SymWalk* pw, Tix* ptixSym, Tix* ptixAux, int32_t rn, SymRec* prec, int depth)
{
    Hfdb hfdb = pw->hfdb;
    if (depth > depthWalkMax) {
        ReportDamage(pw, rn, "records nested too deep");
        return false;
    }
    int32_t iproj = IprojOfSymHfdb(hfdb);
    for (int32_t rnChild = prec->rnFirstChild; rnChild != rnChainEnd;) {
        SymRec recChild;
        WalkStep step = StepWalk(pw, rnChild, prec->rnFile, rn, &recChild);
        if (step == walkForeign) {
            // Another file's record: it is not ours to delete.
            NoteForeign(iproj, prec->rnFile, &recChild, rnChild);
            break;
        }
        int32_t rnNext = recChild.rnNext;
        if (step == walkDamaged || !FDeleteTreeIn(pw, ptixSym, ptixAux, rnChild, &recChild, depth + 1)) {
            // A damaged link is cut, so that no later walk follows it again.
            prec->rnFirstChild = step == walkDamaged ? rnChainEnd : rnChild;
            FPutRec(hfdb, rn, prec);
            return false;
        }
        rnChild = rnNext;
    }
    if (prec->rnFirstChild != rnChainEnd) {
        prec->rnFirstChild = rnChainEnd;
        if (!FPutRec(hfdb, rn, prec))
            return false;
    }
    // The record stays live until its entries are gone: their keys are read from it.
    if (!FIndexChange(ptixSym, opTixDelete, grfTixMain, hfdb, rn, prec) ||
        !FIndexChange(ptixAux, opTixDelete, grfTixAuxDelete, hfdb, rn, prec))
        ReportDamage(pw, rn, "an index entry that cannot be removed");
    if (DeleteRec(hfdb, rn))
        return true;
    // A record that stays must stay findable.
    FIndexChange(ptixSym, opTixInsert, grfTixMain, hfdb, rn, prec);
    FIndexChange(ptixAux, opTixInsert, IndexFlagsOfHfdb(hfdb), hfdb, rn, prec);
    return false;
}

// The entry's name cut to 79 bytes on a whole UTF-8 character.
int CchStoredName(const Tgle* pe)
{
    int cch = pe->cchName;
    if (cch <= cchTgleNameMax)
        return cch;
    cch = cchTgleNameMax;
    while (cch > 0 && ((uint8_t)pe->rgchName[cch] & 0xC0) == 0x80)
        --cch;
    return cch;
}

int IlangOfEntry(const SymMerge* pm, const Tgle* pe) { return pe->ilang >= 0 ? pe->ilang : pm->ilang; }

uint32_t TypeWordOfEntry(const Tgle* pe)
{
    uint32_t w = pe->tt | ((uint32_t)pe->attr << 8) | ((uint32_t)pe->inst << 16);
    if (pe->flags & fTgleHidden)
        w |= bitRecHidden;
    if (pe->flags & fTgleLocal)
        w |= bitRecLocal;
    return w;
}

uint32_t MoreFlagsOfEntry(const SymMerge* pm, const Tgle* pe)
{
    uint32_t w = (pe->parserA & 0xFF) | (((uint32_t)IlangOfEntry(pm, pe) & 0xFF) << 8);
    if (pe->flags & fTgleVirtual)
        w |= bitMoreVirtual;
    return w;
}

bool FEntryStored(const Tgle* pe) { return !FTtInTtm(ttmRefEntries, pe->tt) && !(pe->flags & fTgleCaseLabel); }

bool FChildrenStored(const SymMerge* pm, const Tgle* pe, int depth)
{
    Ttm ttm;
    memcpy(ttm.rgw, pm->rgwTtmStored, sizeof ttm.rgw);
    return depth < depthStoredMax && FTglChild(pe->child) && FTtInTtm(ttm, pe->tt);
}

// Copies the entry's fields into the record; true when any of them changed.
bool FCopyEntryFields(const SymMerge* pm, const Tgle* pe, SymRec* prec)
{
    SymRec old = *prec;
    prec->lnName = pe->lnName;
    prec->ichName = pe->ichName;
    prec->lnFirst = pe->lnFirst;
    prec->ichFirst = pe->ichFirst;
    prec->lnLast = pe->lnLast;
    prec->ichLast = pe->ichLast;
    prec->metrics[0] = pe->metrics[0];
    prec->metrics[1] = pe->metrics[1];
    prec->parserB = pe->parserB;
    // The reclaim mark is the rebuild's, not the entry's.
    prec->typeWord = TypeWordOfEntry(pe) | (old.typeWord & bitRecReclaim);
    prec->moreFlags = MoreFlagsOfEntry(pm, pe);
    return memcmp(&old, prec, sizeof old) != 0;
}

// The unmatched entry the record stands for, or -1.
int IMatchingEntry(const SymMerge* pm, Tgl* ptgl, const SymRec* prec)
{
    if (!ptgl)
        return -1;
    unsigned char st[cchTgleNameMax + 1];
    st[0] = prec->cchName;
    memcpy(st + 1, prec->rgchName, prec->cchName);
    // Past 256 same-named entries instance numbers repeat: of the entries not taken yet, the one
    // at the record's place, else the first, so that the records do not trade places each merge.
    int iFirst = -1;
    for (int i = -1; FTglFindTypedAfter(ptgl, st, InstOfSymRec(prec), &ttmAll, true, i, &i) && i >= 0;) {
        const Tgle* pe = PtgleAt(ptgl, i);
        bool fLocal = (pe->flags & fTgleLocal) != 0;
        if ((pe->flags & fTgleMatched) || !FEntryStored(pe) || pe->tt != TtOfSymRec(prec) ||
            fLocal != ((prec->typeWord & bitRecLocal) != 0) || LangOfSymRec(prec) != (IlangOfEntry(pm, pe) & 0xFF))
            continue;
        if (pe->lnName == prec->lnName && pe->ichName == prec->ichName)
            return i;
        if (iFirst < 0)
            iFirst = i;
    }
    return iFirst;
}

void AddMetrics(SymMerge* pm, uint32_t w)
{
    pm->metricsLow += w & 0x3FF;
    if (pm->metricsLow > 0x3FFFF)
        pm->metricsLow = 0x3FFFF;
    pm->metricsHigh += (w & 0xFC00) << 8;
    pm->metricsB += w >> 16;
}

// Takes record rn out of its chain: the previous record (or the head) gets rnNext.
bool FUnlink(SymMerge* pm, int32_t rnPrev, SymRec* precPrev, int32_t* prnHead, int32_t rnNext)
{
    if (rnPrev < 0) {
        *prnHead = rnNext;
        return true;
    }
    precPrev->rnNext = rnNext;
    return FPutRec(pm->hfdb, rnPrev, precPrev) != 0;
}

void NoteWriteFailure(SymMerge* pm)
{
    pm->fFailed = true;
    if (!pm->fInterrupted)
        ProjSetWriteError(pm->iproj, true, szWriteErrors);
}

// Clears the matched marks of a level however its merge ends.
struct MatchedMarks {
    Tgl* ptgl;
    ~MatchedMarks()
    {
        for (int i = 0; i < CTgle(ptgl); ++i)
            PtgleAt(ptgl, i)->flags &= ~fTgleMatched;
    }
};

}  // namespace

// ---- Record sources ----

bool FSymRecSourceOfProj(int32_t iproj, SymRecSource* psrc)
{
    ProjRec* pproj = PprojIfOpen(iproj);
    psrc->ctx = pproj ? pproj->hfdbSym : nullptr;
    psrc->pfnRead = psrc->ctx ? FReadSymRec : nullptr;
    return psrc->ctx != nullptr;
}

int32_t ProjIdOf(int32_t iproj)
{
    ProjRec* pproj = PprojIfOpen(iproj);
    return pproj ? pproj->rnList : -1;
}

int32_t IprojOpenWithId(int32_t projectId)
{
    if (projectId < 0)
        return -1;
    for (int32_t iproj = 0; iproj < cProjSlots; ++iproj)
        if (ProjIdOf(iproj) == projectId)
            return iproj;
    return -1;
}

int32_t RnFirstSymbolOfFile(int32_t iproj, int32_t rnFile)
{
    FileRec rec;
    return FProjOpen(iproj) && FReadFileRec(iproj, rnFile, &rec) && rec.rnFirstSym >= 0 ? rec.rnFirstSym : rnChainEnd;
}

bool FReadParentRecord(Fdb* hfdb, int32_t rn, SymRec* precParent, SymRec* prec)
{
    return hfdb && FGetLiveRec(hfdb, rn, prec) && prec->rnParent >= 0 && FGetLiveRec(hfdb, prec->rnParent, precParent);
}

// ---- The merge ----

bool FLangNotStored(int ilang) { return ilang == ilangXml; }

bool FMergeSymbolLevel(SymMerge* pm, int depth, Tgl* ptgl, int32_t rnParent, int32_t* prnHead)
{
    MatchedMarks marks{ptgl};
    Hfdb hfdb = pm->hfdb;
    SymRec recPrev = {};
    int32_t rnPrev = -1;
    int cRecs = 0;
    for (int32_t rn = *prnHead; rn != rnChainEnd;) {
        SymRec rec;
        WalkStep step = StepWalk(pm->pwalk, rn, pm->rnFile, rnParent, &rec);
        if (step == walkDamaged) {
            // The chain is cut before the damage: later merges of the file work on a sound chain.
            pm->fFailed = true;
            FUnlink(pm, rnPrev, &recPrev, prnHead, rnChainEnd);
            return false;
        }
        if (step == walkForeign) {
            // The chain ends here; the rest belongs to the other file.
            NoteForeign(pm->iproj, pm->rnFile, &rec, rn);
            pm->rnForeignFile = rec.rnFile;
            pm->fChanged = true;
            if (!FUnlink(pm, rnPrev, &recPrev, prnHead, rnChainEnd)) {
                NoteWriteFailure(pm);
                return false;
            }
            break;
        }
        if (++cRecs % cRecsBetweenChecks == 0 && FCheckInterruptIf(pm->fInterruptible)) {
            pm->fInterrupted = true;
            return false;
        }
        int i = IMatchingEntry(pm, ptgl, &rec);
        if (i < 0) {
            pm->fChanged = true;
            int32_t rnNext = rec.rnNext;
            if (!FDeleteTreeIn(pm->pwalk, pm->ptixSym, pm->ptixAux, rn, &rec, depth)) {
                if (!pm->pwalk->fDamaged)
                    NoteWriteFailure(pm);
                pm->fFailed = true;
                return false;
            }
            if (!FUnlink(pm, rnPrev, &recPrev, prnHead, rnNext)) {
                NoteWriteFailure(pm);
                return false;
            }
            rn = rnNext;
            continue;
        }
        Tgle* pe = PtgleAt(ptgl, i);
        pe->flags |= fTgleMatched;
        uint32_t metricsOld = rec.metrics[0];
        bool fWrite = FCopyEntryFields(pm, pe, &rec);
        bool fChildrenOk = true;
        int32_t rnChildHead = rec.rnFirstChild;
        if (pe->child == ptglNoLocals) {
            // The locals could not be had: the stored ones stay as they are.
        } else if (FChildrenStored(pm, pe, depth)) {
            fChildrenOk = FMergeSymbolLevel(pm, depth + 1, pe->child, rn, &rnChildHead);
        } else if (rnChildHead != rnChainEnd) {
            fChildrenOk = FMergeSymbolLevel(pm, depth + 1, nullptr, rn, &rnChildHead);
        }
        if (rnChildHead != rec.rnFirstChild) {
            rec.rnFirstChild = rnChildHead;
            fWrite = true;
        }
        if (fWrite) {
            pm->fChanged = true;
            if (!FPutRec(hfdb, rn, &rec)) {
                NoteWriteFailure(pm);
                return false;
            }
        }
        if (rec.metrics[0] != metricsOld &&
            (!FIndexChange(pm->ptixSym, opTixUpdate, grfTixMain, hfdb, rn, &rec) ||
             !FIndexChange(pm->ptixAux, opTixUpdate, pm->grfIndex, hfdb, rn, &rec)))
            ReportDamage(pm->pwalk, rn, "an index entry that cannot be updated");
        if (!fChildrenOk)
            return false;
        rnPrev = rn;
        recPrev = rec;
        rn = rec.rnNext;
    }
    return !ptgl || FAddSymbolRecords(pm, depth, ptgl, rnParent, prnHead);
}

bool FAddSymbolRecords(SymMerge* pm, int depth, Tgl* ptgl, int32_t rnParent, int32_t* prnHead)
{
    Hfdb hfdb = pm->hfdb;
    for (int i = 0; i < CTgle(ptgl); ++i) {
        if (i % cRecsBetweenChecks == cRecsBetweenChecks - 1 && FCheckInterruptIf(pm->fInterruptible)) {
            pm->fInterrupted = true;
            return false;
        }
        Tgle* pe = PtgleAt(ptgl, i);
        AddMetrics(pm, pe->metrics[0]);
        if ((pe->flags & fTgleMatched) || !FEntryStored(pe))
            continue;
        SymRec rec;
        memset(&rec, 0, sizeof rec);
        rec.cchName = (uint8_t)CchStoredName(pe);
        memcpy(rec.rgchName, pe->rgchName, rec.cchName);
        FCopyEntryFields(pm, pe, &rec);
        rec.rnNext = *prnHead;
        rec.rnParent = rnParent;
        rec.rnFirstChild = rnChainEnd;
        rec.rnFile = pm->rnFile;
        int32_t rn = RnAddRec(hfdb, &rec);
        if (rn < 0) {
            NoteWriteFailure(pm);
            return false;
        }
        pm->fChanged = true;
        // The address is built once for both pairs.
        SymRecSource src;
        SymRecSourceOfHfdb(hfdb, &src);
        Sad sad;
        const Sad* psad = (pm->ptixSym || pm->ptixAux) && SadFromSymbolRecord(&rec, &src, &sad) ? &sad : nullptr;
        bool fSym = FIndexChange(pm->ptixSym, opTixInsert, grfTixMain, hfdb, rn, &rec, psad);
        if (!fSym || !FIndexChange(pm->ptixAux, opTixInsert, pm->grfIndex, hfdb, rn, &rec, psad)) {
            if (fSym)
                FIndexChange(pm->ptixSym, opTixDelete, grfTixMain, hfdb, rn, &rec);
            FIndexChange(pm->ptixAux, opTixDelete, grfTixAuxDelete, hfdb, rn, &rec);
            ErcSet(szIndexFull, "Cannot update symbol database for ", pm->szDocPath ? pm->szDocPath : "");
            LogError(szIndexFull, "Cannot update symbol database for ", pm->szDocPath ? pm->szDocPath : "");
            DeleteRec(hfdb, rn);
            return true;
        }
        *prnHead = rn;
        if (FChildrenStored(pm, pe, depth)) {
            int32_t rnChildHead = rnChainEnd;
            bool fOk = FAddSymbolRecords(pm, depth + 1, pe->child, rn, &rnChildHead);
            if (rnChildHead != rnChainEnd) {
                rec.rnFirstChild = rnChildHead;
                if (!FPutRec(hfdb, rn, &rec)) {
                    NoteWriteFailure(pm);
                    return false;
                }
            }
            if (!fOk)
                return false;
        }
    }
    return true;
}

bool FMergeDocSymbols(Doc* pdoc, bool fInterruptible)
{
    if (!pdoc)
        return false;
    int32_t iproj = pdoc->iproj;
    ProjRec* pproj = PprojIfOpen(iproj);
    if (!pproj || pdoc->rnFile < 0 || !pproj->hfdbSym || pproj->cHold > 0 || (pproj->flags & fprojReadOnly))
        return false;
    if (FLangNotStored(pdoc->ilang))
        return true;
    // A parse short of memory leaves the old list, or none: merged, it would be stored as the
    // file's with the file's new stamp. It fails with "Low Memory" pending like any other.
    if (!FUpdateDocSymbols(pdoc, fInterruptible))
        return false;
    FileRec rec;
    if (!pdoc->tgl || !FReadFileRec(iproj, pdoc->rnFile, &rec))
        return false;
    SymWalk walk(pproj->hfdbSym);
    if (!walk.FReady())
        return false;
    char szPath[256];
    GetDocPath(pdoc, szPath);
    SymMerge m;
    memset(&m, 0, sizeof m);
    m.iproj = iproj;
    m.hfdb = pproj->hfdbSym;
    m.ptixSym = pproj->ptixSym;
    m.ptixAux = pproj->ptixAux;
    m.grfIndex = GetProjIndexFlags(iproj);
    m.rnFile = pdoc->rnFile;
    m.ilang = pdoc->tgl->ilang >= 0 ? pdoc->tgl->ilang : pdoc->ilang;
    memcpy(m.rgwTtmStored, (pproj->settings.LocalsInDb ? ttmAll : ttmTypeOrScope).rgw, sizeof m.rgwTtmStored);
    m.fInterruptible = fInterruptible;
    m.szDocPath = szPath;
    m.rnForeignFile = -1;
    m.pwalk = &walk;
    // The first build of an index: its inserts are held and go in as one bulk load, at the
    // flush or at the first other use of the index.
    for (Tix* ptix : {m.ptixSym, m.ptixAux})
        if (ptix && CTixEntriesWithHeld(ptix) == 0)
            FTixHoldInserts(ptix);
    int32_t rnHead = rec.rnFirstSym >= 0 ? rec.rnFirstSym : rnChainEnd;
    bool fOk = FMergeSymbolLevel(&m, 0, pdoc->tgl, rnChainEnd, &rnHead);
    // The head is written however the merge ended: records it no longer names may be gone.
    FileRec recNew = rec;
    recNew.rnFirstSym = rnHead;
    if (fOk) {
        recNew.ftWrite = pdoc->stampLoaded.ftLastWrite;
        recNew.cb = pdoc->stampLoaded.cb;
        recNew.cLines = pdoc->cln;
        recNew.metricsA = (m.metricsHigh & ~0x3FFFFu) | m.metricsLow;
        recNew.metricsB = m.metricsB;
    }
    if (m.rnForeignFile >= 0)
        recNew.ftWrite = 0;
    bool fRecChanged = memcmp(&rec, &recNew, sizeof rec) != 0;
    if (fRecChanged && !FWriteFileRec(iproj, pdoc->rnFile, &recNew)) {
        NoteWriteFailure(&m);
        fOk = false;
    }
    if (m.fChanged) {
        ProjSetDirty(iproj, true);
        InvalidateTokenMacros(pdoc);
        LogProjCounts(iproj);
    } else if (fRecChanged) {
        ProjSetDirtyQuiet(iproj, true);
    }
    return fOk;
}

bool FDeleteSymbolTree(Tix* ptixSym, Tix* ptixAux, Fdb* hfdb, int32_t rn, SymRec* prec)
{
    SymWalk walk(hfdb);
    return hfdb && walk.FReady() && FDeleteTreeIn(&walk, ptixSym, ptixAux, rn, prec, 0);
}

bool FRemoveFileSymbols(int32_t iproj, int32_t rnFile, bool fInterruptible, bool* pfInterrupted)
{
    if (pfInterrupted)
        *pfInterrupted = false;
    ProjRec* pproj = PprojIfOpen(iproj);
    FileRec rec;
    if (!pproj || !FReadFileRec(iproj, rnFile, &rec))
        return false;
    int32_t rn = rec.rnFirstSym;
    if (rn < 0 || !pproj->hfdbSym)
        return true;
    SymWalk walk(pproj->hfdbSym);
    if (!walk.FReady())
        return false;
    rec.rnFirstSym = rnChainEnd;
    if (!FWriteFileRec(iproj, rnFile, &rec))
        return false;
    ProjSetDirty(iproj, true);
    bool fOk = true;
    for (int cRecs = 1; rn != rnChainEnd; ++cRecs) {
        if (cRecs % cRecsBetweenChecks == 0 && FCheckInterruptIf(fInterruptible)) {
            if (pfInterrupted)
                *pfInterrupted = true;
            fOk = false;
            break;
        }
        SymRec recSym;
        WalkStep step = StepWalk(&walk, rn, rnFile, rnChainEnd, &recSym);
        if (step == walkForeign) {
            NoteForeign(iproj, rnFile, &recSym, rn);
            rn = rnChainEnd;
            break;
        }
        if (step == walkDamaged) {
            rn = rnChainEnd;
            fOk = false;
            break;
        }
        int32_t rnNext = recSym.rnNext;
        if (!FDeleteTreeIn(&walk, pproj->ptixSym, pproj->ptixAux, rn, &recSym, 0)) {
            fOk = false;
            break;
        }
        rn = rnNext;
    }
    if (!fOk && rn != rnChainEnd) {
        rec.rnFirstSym = rn;
        FWriteFileRec(iproj, rnFile, &rec);
    }
    return fOk;
}

void LogProjCounts(int32_t iproj)
{
    ProjRec* pproj = PprojIfOpen(iproj);
    if (!pproj || !fVerboseParseLog)
        return;
    int32_t cSym = pproj->ptixSym ? CTixEntriesWithHeld(pproj->ptixSym) : 0;
    int32_t cAux = pproj->ptixAux ? CTixEntriesWithHeld(pproj->ptixAux) : 0;
    LogMsg("Project: %d symbols, %d index entries, %d files", (int)cSym, (int)(cSym + cAux), (int)pproj->cFiles);
}

void MarkProjDamaged(int32_t iproj)
{
    ProjRec* pproj = PprojOf(iproj);
    if (!pproj)
        return;
    if (!pproj->fDamaged)
        LogError("Project %s: symbol data damaged; it will be rebuilt", pproj->szBasePath);
    pproj->fDamaged = 1;
    if (pproj->hfdbSym && !pproj->hfdbSym->fReadOnly)
        SetHfdbDirty(pproj->hfdbSym, true);
}

// ---- Searching the records by name ----

namespace {

const char ercRecordReadError[] = "File read error";
constexpr int cRecsBetweenInputChecks = 8;

// One search over a project's records: where they are read from and what it has appended.
struct RecSearch {
    int32_t  iproj;
    ProjRec* pproj;
    SymRecSource src;
    Tll*     ptll;
    bool     fInterruptible;
    int      cTaken;   // locations this search appended
    int      cSeen;    // index entries looked at, for the input checks
    bool     fLostMet; // an entry whose record cannot be read was passed over
};

bool FBeginRecSearch(RecSearch* ps, int32_t iproj, Tll* ptll, bool fInterruptible)
{
    memset(ps, 0, sizeof *ps);
    ps->iproj = iproj;
    ps->pproj = PprojIfOpen(iproj);
    ps->ptll = ptll;
    ps->fInterruptible = fInterruptible;
    return ps->pproj && FSymRecSourceOfProj(iproj, &ps->src);
}

// A record the index names cannot be read: logged with the file, and the project marked for the
// rebuild that alone makes the two agree again.
void NoteReadError(RecSearch* ps)
{
    char szPath[256];
    GetFnPath(ps->pproj->hfdbSym->fn, szPath);
    LogError("ProjSearchSymbols - read error in %s", szPath);
    MarkProjDamaged(ps->iproj);
}

bool FSearchReadError(RecSearch* ps)
{
    NoteReadError(ps);
    ErcSet(ercRecordReadError);
    return false;
}

// The end of a search: one that found nothing where a lost record stood may have lost its answer.
bool FEndRecSearch(RecSearch* ps, bool fOk)
{
    return fOk && (!ps->fLostMet || ps->cTaken > 0 || FSearchReadError(ps));
}

// Names equal ignoring case and leading underscores: the run of index keys a name search reads.
bool FSameName(const char* a, const char* b)
{
    while (*a == '_')
        ++a;
    while (*b == '_')
        ++b;
    for (; *a || *b; ++a, ++b)
        if (CompareCharFold(*a, *b) != 0)
            return false;
    return true;
}

bool FOwnNameIs(const SymRec* prec, const char* szName, bool fCase, bool fWhole)
{
    int cch = (int)strlen(szName);
    if (prec->cchName < cch || (fWhole && prec->cchName != cch))
        return false;
    for (int i = 0; i < cch; ++i)
        if (fCase ? prec->rgchName[i] != szName[i] : CompareCharFold(prec->rgchName[i], szName[i]) != 0)
            return false;
    return true;
}

bool FParentOfClass(RecSearch* ps, const SymRec* prec, int ttContainer)
{
    SymRec recParent;
    return prec->rnParent >= 0 && ps->src.pfnRead(ps->src.ctx, prec->rnParent, &recParent) &&
           TypeClassOf(TtOfSymRec(&recParent)) == ttContainer;
}

// Appends record rn: 1 appended (or a #-Directive, which lists never hold), -1 when the list
// cannot grow or the record's address cannot be read.
int AppendRecord(RecSearch* ps, int32_t rn, const SymRec* prec)
{
    TagLoc loc;
    // A record whose file cannot be read gives an address without a path: no location to offer.
    if (!TagLocFromDbRecord(&loc, ps->iproj, rn, prec, &ps->src) || !loc.info.sad.szPath[0]) {
        FSearchReadError(ps);
        return -1;
    }
    if (ps->fInterruptible)
        loc.grf |= fLocInterruptible;
    if (!FAddToTll(ps->ptll, &loc) && loc.info.tt != ttDirective)
        return -1;
    ++ps->cTaken;
    return 1;
}

// Walks ptix from the first key that begins with szName: fn(tira, key, record) answers 1 to go
// on, 0 to end the walk (true) or -1 to fail it. False when interrupted or on a read error.
template <typename F>
bool FWalkIndexFrom(RecSearch* ps, Tix* ptix, const char* szName, F fn)
{
    int iBlock = 0, iPos = 0;
    // A name of underscores alone (gettext's "_") is empty in the index's order: its keys come first.
    const char* pch = szName;
    while (*pch == '_')
        ++pch;
    if (*pch)
        TixFindByName(ptix, &ps->src, szName, ps->fInterruptible, &iBlock, &iPos);
    if (iPos < 0)
        return FCheckInterruptIf(ps->fInterruptible) ? false : FSearchReadError(ps);
    TixCursor cur = {iBlock, iPos};
    for (;;) {
        if (++ps->cSeen % cRecsBetweenInputChecks == 0 && FCheckInterruptIf(ps->fInterruptible))
            return false;
        Tira tira;
        if (!FTixNextEntry(ptix, &cur, &tira))
            return cur.iBlock >= CTxbOfTix(ptix) || FSearchReadError(ps);
        char szKey[256];
        Sad sadKey;
        SymRec rec;
        if (!FTiraKeyOfEntry(&tira, &ps->src, szKey, &sadKey, &rec)) {
            // Passed over: the keys after it are still answered (FEndRecSearch).
            if (!ps->fLostMet)
                NoteReadError(ps);
            ps->fLostMet = true;
            continue;
        }
        int r = fn(tira, szKey, sadKey, rec);
        if (r <= 0)
            return r == 0;
    }
}

const char* PchLastLevelOf(const char* sz)
{
    const char* pchSep = PchLastNameSep(sz);
    return *pchSep ? pchSep + 1 : sz;
}

int CLevelsOfText(const char* sz)
{
    int c = 1;
    for (const char* pch = sz; *(pch = PchEndOfLevel(pch)); ++pch)
        ++c;
    return c;
}

// Whether the first cLevels levels of szKey are the name szQual (case folded, underscores counted).
bool FQualifierIs(const char* szKey, int cLevels, const char* szQual)
{
    const char* pchEnd = PchEndOfLevel(szKey);
    for (int i = 1; i < cLevels; ++i) {
        if (!*pchEnd)
            return false;
        pchEnd = PchEndOfLevel(pchEnd + 1);
    }
    char szKeyQual[256];
    snprintf(szKeyQual, sizeof szKeyQual, "%.*s", (int)(pchEnd - szKey), szKey);
    return CompareNameSz(szKeyQual, szQual) == 0;
}

// A name being typed: the main entries whose keys begin with the qualified name.
bool FSearchPrefix(RecSearch* ps, const TagRef* pref, const Ttm& ttm, int ttContainer)
{
    const Sad& qual = pref->qualName;
    const char* szBare = PchLastLevelOf(qual.szName);
    char szPrefix[256];
    if (*szBare) {
        snprintf(szPrefix, sizeof szPrefix, "%s", qual.szName);
    } else {
        // Members of the qualifier: nothing for a bare empty name (not the whole project).
        char szQual[256];
        SadGetQualifier(&qual, szQual);
        if (!szQual[0])
            return true;
        snprintf(szPrefix, sizeof szPrefix, "%s.", szQual);
    }
    const int cLevelsMaxTaken = CLevelsOfText(szPrefix);
    const bool fCase = (pref->flags & fRefMatchCase) != 0;
    // The index order sets the key's leading underscores aside, so "foo." also walks the members
    // of "_foo" and "__foo": the qualifier is matched as a whole name, like a member search's.
    char szQual[256];
    snprintf(szQual, sizeof szQual, "%.*s", (int)(PchLastNameSep(szPrefix) - szPrefix), szPrefix);
    const int cLevelsQual = cLevelsMaxTaken - 1;
    bool fOk = FWalkIndexFrom(ps, ps->pproj->ptixSym, szPrefix, [&](const Tira& tira, const char* szKey,
                                                                       const Sad& sadKey, const SymRec& rec) {
        if (ComparePrefixName(szPrefix, szKey) != 0)
            return 0;
        int tt = TtOfSymRec(&rec);
        if (!FTtInTtm(ttm, tt) || (rec.typeWord & bitRecHidden))
            return 1;
        if (!(rec.typeWord & bitRecLocal) && (int)sadKey.cLevels > cLevelsMaxTaken)
            return 1;
        if (cLevelsQual && !FQualifierIs(szKey, cLevelsQual, szQual))
            return 1;
        // The index order sets leading underscores aside; the name itself must begin so.
        if (!FOwnNameIs(&rec, szBare, fCase, false))
            return 1;
        if (ttContainer >= 0 && !FParentOfClass(ps, &rec, ttContainer))
            return 1;
        if (AppendRecord(ps, RnOfTira(&tira), &rec) < 0)
            return -1;
        return ps->cTaken > cProjPrefixResultsMax ? 0 : 1;
    });
    return FEndRecSearch(ps, fOk);
}

}  // namespace

bool ProjSearchMembers(int32_t iproj, const Sad* pqual, const Ttm* pttm, const Ttm* pttm2, Tll* ptll,
                       bool fInterruptible, bool fMatchCase, bool fAllMatches, int ttContainer)
{
    RecSearch s;
    if (!FBeginRecSearch(&s, iproj, ptll, fInterruptible) || !s.pproj->ptixSym || pqual->cLevels == 0)
        return true;
    const char* szBare = PchLastLevelOf(pqual->szName);
    if (!*szBare)
        return true;
    const bool fOneLevel = pqual->cLevels == 1;
    const bool fAll = fAllMatches && FTtInTtm(*pttm2, ttClassPlaceholder);
    bool rgfPlaceholderTaken[2] = {false, false};
    int cScopes = 0;
    auto take = [&](const Tira& tira, const char* szKey, const SymRec& rec) {
        int tt = TtOfSymRec(&rec);
        if (!FTtInTtm(*pttm, tt) || (rec.typeWord & bitRecHidden) || !FOwnNameIs(&rec, szBare, fMatchCase, true))
            return 1;
        if (!fOneLevel && CompareNameSz(szKey, pqual->szName) != 0)
            return 1;
        if (FTtInTtm(ttmPlaceholder, tt) && !fAll) {
            bool& fTaken = rgfPlaceholderTaken[tt == ttClassPlaceholder ? 0 : 1];
            if (fTaken)
                return 1;
            fTaken = true;
        }
        if ((tt == ttPackage || tt == ttNamespace) && ++cScopes > 1)
            return 0;
        if (ttContainer >= 0 && !FParentOfClass(&s, &rec, ttContainer))
            return 1;
        if (AppendRecord(&s, RnOfTira(&tira), &rec) < 0)
            return -1;
        return s.cTaken > cProjMemberResultsMax ? 0 : 1;
    };
    // The whole name in the main pair: top-level records, or the one qualified record.
    bool fOk = FWalkIndexFrom(&s, s.pproj->ptixSym, pqual->szName,
                              [&](const Tira& tira, const char* szKey, const Sad&, const SymRec& rec) {
                                  return FSameName(szKey, pqual->szName) ? take(tira, szKey, rec) : 0;
                              });
    if (!fOk || !fOneLevel || !s.pproj->ptixAux || s.cTaken > cProjMemberResultsMax || cScopes > 1)
        return FEndRecSearch(&s, fOk);
    // Members of that name anywhere: the member entries of the second pair.
    fOk = FWalkIndexFrom(&s, s.pproj->ptixAux, szBare,
                         [&](const Tira& tira, const char* szKey, const Sad&, const SymRec& rec) {
                             if (!FSameName(szKey, szBare))
                                 return 0;
                             if (!(tira.grf & fTiraMember))
                                 return 1;
                             return take(tira, szKey, rec);
                         });
    return FEndRecSearch(&s, fOk);
}

bool ProjSearchSymbols(int32_t iproj, TagRef* pref, uint32_t grf, Tll* ptll)
{
    RecSearch s;
    const bool fInterruptible = (grf & grfLookupInterruptible) != 0;
    if (!FBeginRecSearch(&s, iproj, ptll, fInterruptible))
        return true;
    if (pref->kind == refkInclude && pref->szName[0]) {
        char szName[256], szFull[256];
        snprintf(szName, sizeof szName, "%s", pref->szName);
        NormalizePath(szName);
        auto add = [&](const char* szPath) {
            TagLoc loc;
            TagLocFromFile(&loc, szPath, iproj, false);
            if (fInterruptible)
                loc.grf |= fLocInterruptible;
            return FAddToTll(ptll, &loc) != 0;
        };
        if (strchr(szName, '\\')) {
            char szDir[256];
            if (pref->doc) {
                char szDoc[256];
                GetDocPath(pref->doc, szDoc);
                SplitPath(szDoc, szDir, nullptr);
            } else {
                snprintf(szDir, sizeof szDir, "%s", s.pproj->settings.SourceDir);
            }
            MakeFullPathInDir(szDir, szName, szFull);
            if (!add(szFull))
                return false;
        } else {
            FileRec rec;
            for (int32_t rn = RnFindFileRecByName(iproj, szName, -1, &rec); rn >= 0;
                 rn = RnFindFileRecByName(iproj, szName, rn, &rec)) {
                if (FCheckInterruptIf(fInterruptible))
                    return false;
                GetProjFileFullPath(iproj, &rec, szFull);
                if (!add(szFull))
                    return false;
            }
        }
    }
    if (!(grf & grfLookupSymbols) || !s.pproj->ptixSym || pref->qualName.cLevels == 0)
        return true;
    Ttm ttm = pref->ttmAccept;
    TtmSubtract(&ttm, &ttmRefEntries);
    const Sad& qual = pref->qualName;
    int cLevels = qual.cLevels > (uint32_t)cLevelsMax ? cLevelsMax : (int)qual.cLevels;
    int ttContainer = pref->ttContainer >= 0 && TypeClassOf(pref->ttContainer) != ttClass &&
                              !(cLevels >= 2 && qual.rgInstance[cLevels - 2] == 255)
                          ? pref->ttContainer
                          : -1;
    if (pref->flags & fRefExactName)
        return ProjSearchMembers(iproj, &qual, &ttm, &pref->ttmPrefer, ptll, fInterruptible,
                                 (pref->flags & fRefMatchCase) != 0, (pref->flags & fRefAllMatches) != 0, ttContainer);
    return FSearchPrefix(&s, pref, ttm, ttContainer);
}
