// tix.cpp: the symbol index file pair: files, changes and searches.
#include "symbols/tix.h"
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <type_traits>
#include <vector>
#include "symbols/tag.h"
#include "symbols/tixalloc.h"
#include "toolbox/erc.h"
#include "toolbox/filepath.h"
#include "toolbox/heap.h"
#include "toolbox/reg.h"
#include "toolbox/strings.h"
#include "toolbox/syllable.h"
#include "toolbox/util.h"
#include "toolbox/winuni.h"
#include "toolbox/xmldoc.h"

bool FastTagCompareOption = true;
bool TixTreeCheckOption = true;
bool TixDebugOption = false;

const char ercTixCorrupted[] = "Project data file is corrupted or missing.";
const char ercTixReadError[] = "TIX: read error in index. Location %d";

int CTixMapPageLimitSetting()
{
    int32_t n = 1000;
    HKEY hkey = HkeyRegUser() ? HkeyOpenKey(HkeyRegUser(), "Options\\Advanced", false) : nullptr;
    if (hkey) {
        int32_t v;
        if (FRegGetInt(hkey, "IndexFileMapPageLimit", &v))
            n = v == 762 ? 1000 : ClampBetween(v, 5, 100000);
        ::RegCloseKey(hkey);
    }
    return n;
}

namespace {

constexpr int cTixGrowStep = 500;

// Runs f() under the index's view guard; f must hold nothing with a destructor.
template <typename F>
bool FGuarded(Tix* ptix, F&& f)
{
    typedef std::remove_reference_t<F> Fn0;
    return FRunGuardedTix(ptix, [](void* pv) { (*(Fn0*)pv)(); }, (void*)&f);
}

bool FPathOf(const char* szBase, char ch, char* szOut)
{
    size_t cch = strlen(szBase);
    if (cch + 1 >= 256) {
        ErcSet(ercPathTooLong, szBase);
        return false;
    }
    memcpy(szOut, szBase, cch);
    szOut[cch] = ch;
    szOut[cch + 1] = 0;
    return true;
}

Plex* PlNewTix(int cbElement)
{
    Plex* pl = HplNew(cbElement, 0, false);
    if (pl)
        SetPlGrowStep(pl, cTixGrowStep, false);
    return pl;
}

Tix* PtixNew(const char* szBase)
{
    Tix* ptix = (Tix*)PvAlloc(sizeof(Tix));
    if (!ptix)
        return nullptr;
    ptix->fnBlocks = fnNil;
    ptix->fnDir = fnNil;
    CopySzMax(ptix->szBase, sizeof ptix->szBase, szBase);
    ptix->map.rgview = (TixView*)PvAlloc(cTixViewSlots * sizeof(TixView));
    ptix->map.cViewsMax = 2;
    ptix->plDir = PlNewTix(sizeof(Txbd));
    ptix->plFree = PlNewTix(sizeof(int32_t));
    if (!ptix->map.rgview || !ptix->plDir || !ptix->plFree) {
        FreePv(ptix->map.rgview);
        FreeHpl(ptix->plDir);
        FreeHpl(ptix->plFree);
        FreePv(ptix);
        return nullptr;
    }
    return ptix;
}

void CloseTixFiles(Tix* ptix)
{
    FFileMultiMap(ptix, 0);
    if (ptix->fnBlocks != fnNil)
        CloseFn(ptix->fnBlocks);
    if (ptix->fnDir != fnNil)
        CloseFn(ptix->fnDir);
    ptix->fnBlocks = ptix->fnDir = fnNil;
}

void FreeTix(Tix* ptix)
{
    CloseTixFiles(ptix);
    FreeTixBlocks(ptix);
    FreeHpl(ptix->plDir);
    FreeHpl(ptix->plFree);
    FreePv(ptix->map.rgview);
    FreePv(ptix);
}

// Opens both files (read-only as the index is) and maps the block file.
bool FOpenTixFiles(Tix* ptix)
{
    char szB[256], szD[256];
    if (!FPathOf(ptix->szBase, 'b', szB) || !FPathOf(ptix->szBase, 'd', szD))
        return false;
    bool fReadOnly = (ptix->grf & fTixReadOnly) != 0;
    ptix->fnBlocks = OpenFn(szB, false, fReadOnly, false, false);
    if (ptix->fnBlocks == fnNil && !fReadOnly) {
        ptix->fnBlocks = OpenFn(szB, false, true, false, false);
        if (ptix->fnBlocks != fnNil) {
            ErcClear();
            fReadOnly = true;
            ptix->grf |= fTixReadOnly;
        }
    }
    if (ptix->fnBlocks == fnNil)
        return false;
    ptix->map.fReadOnly = fReadOnly;
    ptix->fnDir = OpenFn(szD, false, fReadOnly, false, false);
    return ptix->fnDir != fnNil;
}

void TiraFromBytes(const uint8_t* pb, Tira* pt)
{
    pt->rnTt = U32At(pb, 0);
    pt->metrics = U32At(pb, 4);
    pt->grf = U32At(pb, 8);
    memcpy(pt->rgchPrefix, pb + 12, 4);
}

void TiraToBytes(const Tira* pt, uint8_t* pb)
{
    PutU32(pb, 0, pt->rnTt);
    PutU32(pb, 4, pt->metrics);
    PutU32(pb, 8, pt->grf);
    memcpy(pb + 12, pt->rgchPrefix, 4);
}

// Reads a Plex image at pos whose elements must be cbElement bytes and lie inside the file: the
// element count and the element bytes (a new block *ppb of count x cbElement bytes, or null for
// none). False for anything that does not hold together.
bool FReadTixImage(Fn fn, uint32_t pos, uint32_t cbFile, int cbElement, int32_t* pc, uint8_t** ppb)
{
    *ppb = nullptr;
    uint8_t hdr[cbPlexHeader];
    if (pos < cbTixHeader || pos > cbFile || cbFile - pos < cbPlexHeader)
        return false;
    SeekFn(fn, pos);
    if (!FReadFn(fn, hdr, cbPlexHeader))
        return false;
    int32_t c = (int32_t)U32At(hdr, 0), cap = (int32_t)U32At(hdr, 4);
    if ((int32_t)U32At(hdr, 8) != cbElement || c < 0 || c > cap)
        return false;
    uint64_t cb = (uint64_t)c * (uint32_t)cbElement;
    if (cb > cbFile - pos - cbPlexHeader)
        return false;
    *pc = c;
    if (c == 0)
        return true;
    *ppb = (uint8_t*)PvAllocNoZero((uint32_t)cb);
    if (!*ppb || !FReadFn(fn, *ppb, (uint32_t)cb)) {
        FreePv(*ppb);
        *ppb = nullptr;
        return false;
    }
    return true;
}

// ---- Comparison of a probe with entries ----

struct Probe {
    const SymRecSource* psrc;
    const char* szKey;    // the key text (a name search: the name, leading underscores skipped)
    const Sad* psad;      // the instances; null for a name search
    int32_t rnFile;       // -1: before every file
    int32_t rn;           // -1: not compared
    bool fByName;         // key text only
    bool fPrefixOk;       // the probe does not start with "_"
    char rgchPrefix[4];
    int cPrefixTies;      // probes whose prefix was equal
    bool fInterrupt;
    bool fStopped;        // the interrupt test fired
};

void InitProbe(Probe* pp, const SymRecSource* psrc, const char* szKey, const Sad* psad, int32_t rnFile, int32_t rn,
               bool fByName, bool fInterrupt)
{
    pp->psrc = psrc;
    pp->szKey = szKey;
    pp->psad = psad;
    pp->rnFile = rnFile;
    pp->rn = rn;
    pp->fByName = fByName;
    pp->fPrefixOk = szKey[0] != '_';
    memset(pp->rgchPrefix, 0, 4);
    size_t cch = strlen(szKey);
    memcpy(pp->rgchPrefix, szKey, cch < 4 ? cch : 4);
    pp->cPrefixTies = 0;
    pp->fInterrupt = fInterrupt;
    pp->fStopped = false;
}

// The 4-byte prefixes in the order of CompareNameSz (same fold, the end as 0).
int ComparePrefixes(const char* pch1, const char* pch2)
{
    for (int i = 0; i < 4; i++) {
        int d = CompareCharFold(pch1[i], pch2[i]);
        if (d)
            return d;
        if (!pch1[i])
            return 0;
    }
    return 0;
}

// The key text of an entry; a short key is its prefix, read without the record.
void ShortKeyOfTira(const Tira* pt, char* szKey)
{
    memcpy(szKey, pt->rgchPrefix, 4);
    szKey[4] = 0;
}

// The probe against an entry. *pfUnread: the comparison needed the entry's record and it cannot
// be read; the answer is then 1 and means nothing.
int CompareProbe(Probe* pp, const Tira* pt, bool* pfKeyEqual, bool* pfUnread = nullptr)
{
    *pfKeyEqual = false;
    bool fUnreadOwn;
    bool& fUnread = pfUnread ? *pfUnread : fUnreadOwn;
    fUnread = false;
    if (FastTagCompareOption && pp->cPrefixTies < 2 && pp->fPrefixOk && pt->rgchPrefix[0] != '_') {
        int d = ComparePrefixes(pp->rgchPrefix, pt->rgchPrefix);
        if (d)
            return d;
        pp->cPrefixTies++;
    }
    char szKey[256];
    Sad sadKey;
    SymRec rec;
    bool fRead = false, fReadOk = false;
    if (pt->grf & fTiraShortKey) {
        ShortKeyOfTira(pt, szKey);
    } else {
        fReadOk = FTiraKeyOfEntry(pt, pp->psrc, szKey, &sadKey, &rec);
        fRead = true;
        if (!fReadOk) {
            fUnread = true;
            return 1;
        }
    }
    int d = CompareNameSz(pp->szKey, szKey);
    if (d)
        return d;
    *pfKeyEqual = true;
    if (pp->fByName || pp->rnFile < 0)
        return -1;
    if (!fRead)
        fReadOk = FTiraKeyOfEntry(pt, pp->psrc, szKey, &sadKey, &rec);
    if (!fReadOk) {
        fUnread = true;
        return 1;
    }
    if (pp->rnFile != rec.rnFile)
        return pp->rnFile < rec.rnFile ? -1 : 1;
    d = CompareSadInstances(pp->psad, &sadKey);
    if (d)
        return d;
    if (pp->rn >= 0 && pp->rn != RnOfTira(pt))
        return pp->rn < RnOfTira(pt) ? -1 : 1;
    return 0;
}

bool FStop(Probe* pp)
{
    if (pp->fInterrupt && !pp->fStopped && FCheckInterrupt())
        pp->fStopped = true;
    return pp->fStopped;
}

// Whether the entry answers the probe: a name search, a key that begins with the name; a search
// from file -1, an equal key; else every field equal. *pfUnread as CompareProbe's.
bool FProbeHit(Probe* pp, const Tira* pt, bool* pfUnread)
{
    *pfUnread = false;
    if (pp->fByName) {
        char szKey[256];
        Sad sadKey;
        if (pt->grf & fTiraShortKey)
            ShortKeyOfTira(pt, szKey);
        else if (!FTiraKeyOfEntry(pt, pp->psrc, szKey, &sadKey, nullptr))
            *pfUnread = true;
        return !*pfUnread && ComparePrefixName(pp->szKey, szKey) == 0;
    }
    bool fKeyEqual;
    int d = CompareProbe(pp, pt, &fKeyEqual, pfUnread);
    return !*pfUnread && (d == 0 || (pp->rnFile < 0 && fKeyEqual));
}

struct SearchResult {
    int iBlock;
    int iPos;    // -1: stopped or failed
    bool fFound;
    bool fFailed;
    bool fUnread;   // not found, and an entry whose record cannot be read may be the one
};

// The probe against the first entry of prg[iFrom..iTo) that can be compared: its position (*pd
// the comparison), or -1 when none can.
int ComparableIn(Probe* pp, const Tira* prg, int iFrom, int iTo, int* pd)
{
    for (int i = iFrom; i < iTo; i++) {
        bool fKeyEqual, fUnread;
        *pd = CompareProbe(pp, &prg[i], &fKeyEqual, &fUnread);
        if (!fUnread)
            return i;
    }
    return -1;
}

// The first entry that does not sort before the probe: the last block whose first entry sorts
// before it (empty blocks count as before everything), then the first place in it; a place at its
// end may be found at the start of the next block. An entry whose record cannot be read is passed
// over (its neighbours decide), so one lost record hides no other key; when the place found lies
// before such entries and the next readable one does not answer, the answer is not known.
void SearchTix(Tix* ptix, Probe* pp, int loc, SearchResult* pres)
{
    pres->iBlock = 0;
    pres->iPos = -1;
    pres->fFound = false;
    pres->fFailed = false;
    pres->fUnread = false;
    int n = CTxbOfTix(ptix);
    int lo = 0, hi = n;
    while (lo < hi) {
        if (FStop(pp))
            return;
        int mid = (lo + hi) / 2;
        // The first block from mid on that can stand for its place: its first entry, or the first
        // of its entries that can be compared when that one's record is lost.
        int d = 0, j = mid;
        bool fHave = false;
        for (; j < hi; j++) {
            const Txbd* ptxbd = PtxbdOf(ptix, j);
            bool fKeyEqual, fUnread = false;
            d = ptxbd->cTira == 0 ? 1 : CompareProbe(pp, &ptxbd->tiraFirst, &fKeyEqual, &fUnread);
            if (!fUnread) {
                fHave = true;
                break;
            }
            Tira* prgJ = PrgtiraMapBlock(ptix, j, loc);
            if (!prgJ) {
                pres->fFailed = true;
                return;
            }
            if (ComparableIn(pp, prgJ, 1, ptxbd->cTira, &d) >= 0) {
                fHave = true;
                break;
            }
        }
        if (fHave && d > 0)
            lo = j + 1;
        else
            hi = mid;
    }
    int b = lo > 0 ? lo - 1 : 0;
    Tira* prg = PrgtiraMapBlock(ptix, b, loc);
    if (!prg) {
        pres->fFailed = true;
        return;
    }
    int c = PtxbdOf(ptix, b)->cTira;
    lo = 0;
    hi = c;
    while (lo < hi) {
        if (FStop(pp))
            return;
        int mid = (lo + hi) / 2;
        int d;
        int j = ComparableIn(pp, prg, mid, hi, &d);
        if (j >= 0 && d > 0)
            lo = j + 1;
        else
            hi = mid;
    }
    pres->iBlock = b;
    pres->iPos = lo;
    // The answer is the first entry from here on that can be read; entries passed on the way may
    // hold the key themselves.
    int bHit = b, pHit = lo;
    bool fPassed = false;
    for (;;) {
        if (FStop(pp)) {
            pres->iPos = -1;
            return;
        }
        while (bHit < n && pHit >= PtxbdOf(ptix, bHit)->cTira) {
            bHit++;
            pHit = 0;
        }
        if (bHit >= n)
            break;
        Tira* prgHit = bHit == b ? prg : PrgtiraMapBlock(ptix, bHit, loc + (pp->fByName ? 1 : 0));
        if (!prgHit) {
            pres->fFailed = true;
            pres->iPos = -1;
            return;
        }
        bool fUnread;
        bool fHit = FProbeHit(pp, &prgHit[pHit], &fUnread);
        if (!fUnread) {
            if (fHit) {
                pres->iBlock = bHit;
                pres->iPos = pHit;
                pres->fFound = true;
                return;
            }
            break;
        }
        fPassed = true;
        pHit++;
    }
    pres->fUnread = fPassed;
}

// A search that cannot tell whether the key stands where a lost record is: the read error.
void RaiseLostRecord(SearchResult* pres)
{
    ErcSet(ercFileRead);
    pres->iPos = -1;
    pres->fFailed = true;
}

// The entry of this record and kind among the entries equal to the probe (which names the record).
bool FFindOwnEntry(Tix* ptix, Probe* pp, uint32_t grfKind, int* piBlock, int* piPos)
{
    SearchResult res;
    SearchTix(ptix, pp, locTixDelete, &res);
    if (!res.fFound)
        return false;
    for (int b = res.iBlock, p = res.iPos; b < CTxbOfTix(ptix); b++, p = 0) {
        Tira* prg = PrgtiraMapBlock(ptix, b, locTixDelete);
        if (!prg)
            return false;
        for (int c = PtxbdOf(ptix, b)->cTira; p < c; p++) {
            bool fKeyEqual;
            if (CompareProbe(pp, &prg[p], &fKeyEqual) != 0)
                return false;
            if (GrfTiraKind(&prg[p]) == grfKind) {
                *piBlock = b;
                *piPos = p;
                return true;
            }
        }
    }
    return false;
}

int InsertEntry(Tix* ptix, const SymRecSource* psrc, int32_t rn, const SymRec* prec, const Sad* psadKey, bool fMember,
                int iSyl)
{
    Probe probe;
    InitProbe(&probe, psrc, psadKey->szName, psadKey, prec->rnFile, rn, false, false);
    SearchResult res;
    SearchTix(ptix, &probe, locTixInsert, &res);
    if (res.iPos < 0)
        return 0;
    int b = res.iBlock, p = res.iPos;
    if (PtxbdOf(ptix, b)->cTira >= cTiraPerTxb) {
        if (!SplitTxb(ptix, b))
            return 0;
        int cStay = PtxbdOf(ptix, b)->cTira;
        if (p > cStay) {
            b++;
            p -= cStay;
        }
    }
    Tira* prg = PrgtiraMapBlock(ptix, b, locTixInsert);
    if (!prg)
        return 0;
    Txbd* ptxbd = PtxbdOf(ptix, b);
    memmove(prg + p + 1, prg + p, (size_t)(ptxbd->cTira - p) * sizeof(Tira));
    FillTira(&prg[p], rn, prec, psadKey->szName, fMember, iSyl);
    ptxbd->cTira++;
    ptxbd->grf |= fTxbdModified;
    if (p == 0)
        ptxbd->tiraFirst = prg[0];
    ptix->cTira++;
    ptix->grf |= fTixModified;
    return 1;
}

int ChangeEntry(Tix* ptix, int op, const SymRecSource* psrc, int32_t rn, const SymRec* prec, const Sad* psadKey,
                bool fMember, int iSyl)
{
    if (op == opTixInsert)
        return InsertEntry(ptix, psrc, rn, prec, psadKey, fMember, iSyl);
    Probe probe;
    InitProbe(&probe, psrc, psadKey->szName, psadKey, prec->rnFile, rn, false, false);
    Tira tira;
    FillTira(&tira, rn, prec, psadKey->szName, fMember, iSyl);
    int b, p;
    if (!FFindOwnEntry(ptix, &probe, GrfTiraKind(&tira), &b, &p))
        return 1;   // nothing of this record under the key
    if (op == opTixDelete)
        return TixDeleteAt(ptix, b, p);
    Tira* prg = PrgtiraMapBlock(ptix, b, locTixEntry);
    if (!prg)
        return 0;
    prg[p].rnTt = (prg[p].rnTt & 0xFFFFFF) | (tira.rnTt & 0xFF000000);
    prg[p].grf = (prg[p].grf & ~fTiraLocal) | (tira.grf & fTiraLocal);
    prg[p].metrics = tira.metrics;
    Txbd* ptxbd = PtxbdOf(ptix, b);
    ptxbd->grf |= fTxbdModified;
    if (p == 0)
        ptxbd->tiraFirst = prg[0];
    ptix->grf |= fTixModified;
    return 1;
}

// The index keeps its own text of the fault; the pending error is the read error.
void RaiseChangeFault(Tix* ptix, int op)
{
    ErcRaise("tix", __LINE__, ercFileRead);
    const char* sz = op == opTixInsert ? "Insert problem while updating index."
        : op == opTixDelete            ? "TIX: Delete problem while updating index."
                                       : "TIX: Modify problem while update index.";
    LogError("%s", op == opTixInsert ? "InsertSingleTixEntry: Insert problem while updating index."
                 : op == opTixDelete ? sz
                                     : "ModifyTixEntry: Modify problem while updating index.");
    if (op != opTixDelete)
        LogError("%s", sz);
    ptix->grf |= fTixError;
    CopySzMax(ptix->szErr, sizeof ptix->szErr, sz);
}

bool FEntryAt(Tix* ptix, int iBlock, int iPos, int loc, Tira* ptira)
{
    bool fOk = false;
    bool fGuard = FGuarded(ptix, [&] {
        if (iBlock < 0 || iBlock >= CTxbOfTix(ptix) || iPos < 0 || iPos >= PtxbdOf(ptix, iBlock)->cTira)
            return;
        Tira* prg = PrgtiraMapBlock(ptix, iBlock, loc);
        if (prg) {
            *ptira = prg[iPos];
            fOk = true;
        }
    });
    if (!fGuard)
        TixRaise(ptix, ercTixReadError, loc);
    return fGuard && fOk;
}

}  // namespace

// ---- Files and lifetime ----

Tix* TixCreate(const char* szBase)
{
    char szB[256], szD[256];
    if (!FPathOf(szBase, 'b', szB) || !FPathOf(szBase, 'd', szD))
        return nullptr;
    Tix* ptix = PtixNew(szBase);
    if (!ptix)
        return nullptr;
    ptix->fnBlocks = OpenFn(szB, true, false, false, false);
    ptix->fnDir = ptix->fnBlocks == fnNil ? fnNil : OpenFn(szD, true, false, false, false);
    ptix->map.cViewsMax = ClampBetween(CTixMapPageLimitSetting(), 2, cTixViewSlots);
    if (ptix->fnDir == fnNil || !PtxbInsert(ptix, 0)) {
        FreeTix(ptix);
        DeleteFileUtf8(szB);
        DeleteFileUtf8(szD);
        return nullptr;
    }
    ptix->grf |= fTixNew;
    return ptix;
}

Tix* TixOpen(const char* szBase, bool fReadOnly)
{
    Tix* ptix = PtixNew(szBase);
    if (!ptix)
        return nullptr;
    if (fReadOnly)
        ptix->grf |= fTixReadOnly;
    if (!FOpenTixFiles(ptix) || !TixReadDirectory(ptix)) {
        FreeTix(ptix);
        return nullptr;
    }
    ptix->map.cViewsMax = ClampBetween(CTixMapPageLimitSetting(), 2, cTixViewSlots);
    if (!TixRemap(ptix, CbOfFn(ptix->fnBlocks))) {
        FreeTix(ptix);
        return nullptr;
    }
    return ptix;
}

int TixReadDirectory(Tix* ptix)
{
    uint32_t cbDir = CbOfFn(ptix->fnDir), cbBlocks = CbOfFn(ptix->fnBlocks);
    uint8_t hdr[cbTixHeader];
    uint8_t *pbDir = nullptr, *pbFree = nullptr;
    int32_t cDir = 0, cFree = 0;
    int32_t* rgUsed = nullptr;
    Plex *plDir = nullptr, *plFree = nullptr;
    bool fOk = false;
    SeekFn(ptix->fnDir, 0);
    if (cbDir >= cbTixHeader && FReadFn(ptix->fnDir, hdr, cbTixHeader) && U32At(hdr, 0) == magicTix
        && U32At(hdr, 8) == (uint32_t)cTiraPerTxb
        && FReadTixImage(ptix->fnDir, U32At(hdr, 136), cbDir, sizeof(Txbd), &cDir, &pbDir)
        && FReadTixImage(ptix->fnDir, U32At(hdr, 140), cbDir, sizeof(int32_t), &cFree, &pbFree) && cDir >= 1) {
        plDir = PlNewTix(sizeof(Txbd));
        plFree = PlNewTix(sizeof(int32_t));
        rgUsed = (int32_t*)PvAllocNoZero((uint32_t)cDir * sizeof(int32_t));
        fOk = plDir && plFree && rgUsed && SizePl(plDir, cDir) && SizePl(plFree, cFree);
    }
    int cUsed = 0;
    int64_t cTira = 0;
    for (int i = 0; fOk && i < cDir; i++) {
        const uint8_t* pb = pbDir + (size_t)i * sizeof(Txbd);
        Txbd* ptxbd = (Txbd*)PInPl(plDir, i);
        TiraFromBytes(pb, &ptxbd->tiraFirst);
        ptxbd->grf = U32At(pb, 16) & ~(fTxbdModified | fTxbdInMemory | fTxbdNewSlot);
        ptxbd->cTira = (int32_t)U32At(pb, 20);
        ptxbd->spare = 0;
        ptxbd->fcSlot = (int32_t)U32At(pb, 28);
        ptxbd->prgtira = nullptr;
        int32_t fc = ptxbd->fcSlot;
        fOk = ptxbd->cTira >= 0 && ptxbd->cTira <= cTiraPerTxb;
        if (fOk && fc == -1)
            fOk = ptxbd->cTira == 0;   // entries cannot live without a slot
        else if (fOk)
            fOk = fc >= 0 && (fc & (cbTxb - 1)) == 0 && (uint32_t)fc < cbBlocks && cbBlocks - (uint32_t)fc >= cbTxb;
        if (fOk && fc >= 0)
            rgUsed[cUsed++] = fc;
        cTira += ptxbd->cTira;
    }
    if (fOk) {
        std::sort(rgUsed, rgUsed + cUsed);
        fOk = std::adjacent_find(rgUsed, rgUsed + cUsed) == rgUsed + cUsed;
    }
    for (int i = 0; fOk && i < cFree; i++) {
        int32_t fc = (int32_t)U32At(pbFree + (size_t)i * 4, 0);
        *(int32_t*)PInPl(plFree, i) = fc;
        fOk = fc >= 0 && (fc & (cbTxb - 1)) == 0 && (uint32_t)fc < cbBlocks && cbBlocks - (uint32_t)fc >= cbTxb
            && (i == 0 || fc > *(int32_t*)PInPl(plFree, i - 1)) && !std::binary_search(rgUsed, rgUsed + cUsed, fc);
    }
    // An empty block without a slot is held in memory until the next flush gives it one.
    bool fModified = false;
    for (int i = 0; fOk && i < cDir; i++) {
        Txbd* ptxbd = (Txbd*)PInPl(plDir, i);
        if (ptxbd->fcSlot >= 0)
            continue;
        ptxbd->prgtira = (Tira*)PvAlloc(cbTxb);
        ptxbd->grf |= fTxbdInMemory | fTxbdModified;
        fOk = ptxbd->prgtira != nullptr;
        fModified = true;
    }
    FreePv(pbDir);
    FreePv(pbFree);
    FreePv(rgUsed);
    if (!fOk) {
        if (plDir)
            for (int i = 0; i < plDir->count; i++)
                FreePv(((Txbd*)PInPl(plDir, i))->prgtira);
        FreeHpl(plDir);
        FreeHpl(plFree);
        if (!FErcLowMemory())
            TixRaise(ptix, ercTixCorrupted);
        return 0;
    }
    FreeTixBlocks(ptix);
    FreeHpl(ptix->plDir);
    FreeHpl(ptix->plFree);
    ptix->plDir = plDir;
    ptix->plFree = plFree;
    ptix->cTira = (int32_t)cTira;
    if (fModified)
        ptix->grf |= fTixModified;
    return 1;
}

int TixWriteDirectory(Tix* ptix)
{
    int n = CTxbOfTix(ptix), m = ptix->plFree->count;
    uint32_t posDir = cbTixHeader, posFree = posDir + cbPlexHeader + (uint32_t)n * sizeof(Txbd);
    uint32_t cbEnd = posFree + cbPlexHeader + (uint32_t)m * 4;
    uint8_t* pb = (uint8_t*)PvAlloc(cbEnd);
    if (!pb)
        return 0;
    PutU32(pb, 0, magicTix);
    PutU32(pb, 4, VerProgram);
    PutU32(pb, 8, cTiraPerTxb);
    auto putImageHeader = [&](uint8_t* pbImage, const Plex* pl) {
        PutU32(pbImage, 0, (uint32_t)pl->count);
        PutU32(pbImage, 4, (uint32_t)(pl->capacity > pl->count ? pl->capacity : pl->count));
        PutU32(pbImage, 8, (uint32_t)pl->cbElement);
        PutU32(pbImage, 12, (uint32_t)pl->growStep);
        PutU32(pbImage, 24, pl->flags);
    };
    putImageHeader(pb + posDir, ptix->plDir);
    for (int i = 0; i < n; i++) {
        const Txbd* ptxbd = PtxbdOf(ptix, i);
        uint8_t* pbElem = pb + posDir + cbPlexHeader + (size_t)i * sizeof(Txbd);
        TiraToBytes(&ptxbd->tiraFirst, pbElem);
        PutU32(pbElem, 16, ptxbd->grf & ~(fTxbdModified | fTxbdInMemory | fTxbdNewSlot));
        PutU32(pbElem, 20, (uint32_t)ptxbd->cTira);
        PutU32(pbElem, 28, (uint32_t)ptxbd->fcSlot);
    }
    putImageHeader(pb + posFree, ptix->plFree);
    for (int i = 0; i < m; i++)
        PutU32(pb + posFree + cbPlexHeader + (size_t)i * 4, 0, *(uint32_t*)PInPl(ptix->plFree, i));
    Fn fn = ptix->fnDir;
    SeekFn(fn, 0);
    bool fOk = FTixWriteStepOk() && FWriteFn(fn, pb, cbTixHeader);
    fOk = fOk && FTixWriteStepOk() && FWriteFn(fn, pb + posDir, cbEnd - posDir);
    PutU32(pb, 136, posDir);
    PutU32(pb, 140, posFree);
    SeekFn(fn, 0);
    fOk = fOk && FTixWriteStepOk() && FWriteFn(fn, pb, cbTixHeader);
    fOk = fOk && (CbOfFn(fn) == cbEnd || (FTixWriteStepOk() && FSetSizeFn(fn, cbEnd)));
    fOk = fOk && FTixWriteStepOk() && FFlushFn(fn);
    FreePv(pb);
    if (!fOk)
        TixRaise(ptix, ercFileWriteErrorFor, ptix->szBase);
    return fOk ? 1 : 0;
}

int TixFlush(Tix* ptix, bool fCompact)
{
    if (!ptix || !(ptix->grf & (fTixNew | fTixModified)) || (ptix->grf & fTixReadOnly))
        return 1;
    ResetTixWriteSteps();
    if (fCompact) {
        int fOk = 0;
        if (!FGuarded(ptix, [&] { fOk = TixCompact(ptix); })) {
            TixRaise(ptix, ercTixReadError, locTixMerge);
            return 0;
        }
        if (!fOk)
            return 0;
    }
    if (!TixWriteBlocks(ptix) || !TixForceBlocks(ptix) || !TixWriteDirectory(ptix))
        return 0;
    ptix->grf &= ~(fTixNew | fTixModified);
    ptix->cNewBlocks = 0;
    return 1;
}

void TixClose(Tix* ptix)
{
    if (!ptix)
        return;
    TixFlush(ptix, true);
    FreeTix(ptix);
}

void TixDiscard(Tix* ptix)
{
    if (!ptix)
        return;
    FFileMultiMap(ptix, 0);
    if (ptix->fnBlocks != fnNil)
        DeleteOpenFile(ptix->fnBlocks);
    if (ptix->fnDir != fnNil)
        DeleteOpenFile(ptix->fnDir);
    ptix->fnBlocks = ptix->fnDir = fnNil;
    FreeTix(ptix);
}

void TixDeleteFiles(const char* szBase)
{
    char sz[256];
    if (FPathOf(szBase, 'b', sz))
        DeleteFileUtf8(sz);
    if (FPathOf(szBase, 'd', sz))
        DeleteFileUtf8(sz);
}

namespace {

// The old and new paths of both files; the index flushed and its files closed. False (the files
// still open) when a path is too long or the flush fails.
struct PairPaths {
    char szOldB[256], szOldD[256], szNewB[256], szNewD[256];
};
bool FFlushAndClosePair(Tix* ptix, const char* szNewBase, PairPaths* pp)
{
    if (!FPathOf(ptix->szBase, 'b', pp->szOldB) || !FPathOf(ptix->szBase, 'd', pp->szOldD)
        || !FPathOf(szNewBase, 'b', pp->szNewB) || !FPathOf(szNewBase, 'd', pp->szNewD) || !TixFlush(ptix, true))
        return false;
    CloseTixFiles(ptix);
    return true;
}

int ReopenPair(Tix* ptix, bool fOk)
{
    if (!FOpenTixFiles(ptix) || !TixRemap(ptix, CbOfFn(ptix->fnBlocks)))
        return 0;
    return fOk ? 1 : 0;
}

}  // namespace

int TixRename(Tix* ptix, const char* szNewBase)
{
    PairPaths pp;
    if (!FFlushAndClosePair(ptix, szNewBase, &pp))
        return 0;
    bool fOk = MoveFileUtf8(pp.szOldB, pp.szNewB) != 0;
    if (fOk && !MoveFileUtf8(pp.szOldD, pp.szNewD)) {
        MoveFileUtf8(pp.szNewB, pp.szOldB);
        fOk = false;
    }
    if (fOk)
        CopySzMax(ptix->szBase, sizeof ptix->szBase, szNewBase);
    else
        ErcSet(ercCannotCreateFile, pp.szNewB);
    return ReopenPair(ptix, fOk);
}

int TixCopy(Tix* ptix, const char* szNewBase)
{
    PairPaths pp;
    if (!FFlushAndClosePair(ptix, szNewBase, &pp))
        return 0;
    bool fOk = FCopyFile(pp.szOldB, pp.szNewB) && FCopyFile(pp.szOldD, pp.szNewD);
    if (!fOk) {
        // Half a pair is no index: neither copy is left.
        DeleteFileUtf8(pp.szNewB);
        DeleteFileUtf8(pp.szNewD);
    }
    return ReopenPair(ptix, fOk);
}

int TixReset(Tix* ptix)
{
    if (ptix->grf & fTixReadOnly)
        return 0;
    ptix->grf &= ~fTixError;
    ptix->szErr[0] = 0;
    FreeTixBlocks(ptix);
    EmptyPl(ptix->plDir);
    EmptyPl(ptix->plFree);
    ptix->cTira = 0;
    ptix->cNewBlocks = 0;
    ptix->grf |= fTixModified;
    return PtxbInsert(ptix, 0) != nullptr;
}

// ---- Changes ----

namespace {

// The entries of one record, as ModifyTixEntry describes them: pfn(key address, member, syllable
// number or -1) for each; 1 when every call gave 1 (all are made either way).
template <typename F>
int ForEachEntryKey(uint32_t grfKinds, const SymRec* prec, const Sad* psad, F&& pfn)
{
    int tt = TtOfSymRec(prec);
    bool fNoExtra = (prec->typeWord & (1u << 26)) || FTtInTtm(ttmPanelExcluded, tt) || tt == ttCodeBlock;
    int fOk = 1;
    if (grfKinds & grfTixMain)
        fOk &= pfn(psad, false, -1);
    if ((grfKinds & grfTixMember) && psad->cLevels > 1 && !fNoExtra) {
        char szName[80];
        int cch = prec->cchName > 79 ? 79 : prec->cchName;
        memcpy(szName, prec->rgchName, cch);
        szName[cch] = 0;
        Sad sadKey;
        ClearSad(&sadKey);
        SadSetSingle(&sadKey, szName, InstOfSymRec(prec));
        fOk &= pfn(&sadKey, true, -1);
    }
    if ((grfKinds & grfTixSyllables) && !fNoExtra) {
        SyllableSet set;
        int c = SplitIntoSyllables(psad->szName, &set);
        char szSyl[256];
        GetSyllable(&set, 0, szSyl);
        if (c == 1 && strcmp(szSyl, psad->szName) == 0)
            c = 0;
        for (int i = 0; i < c && i < cTiraSyllablesMax; i++) {
            GetSyllable(&set, i, szSyl);
            Sad sadKey;
            ClearSad(&sadKey);
            SadSetSingle(&sadKey, szSyl, 0);
            fOk &= pfn(&sadKey, false, i);
        }
    }
    return fOk;
}

}  // namespace

int InsertSingleTixEntry(Tix* ptix, const SymRecSource* psrc, int32_t rn, const SymRec* prec, const Sad* psadKey,
                         bool fMember, int iSyl)
{
    if (ptix->grf & fTixReadOnly) {
        TixRaise(ptix, ercFileWriteErrorFor, ptix->szBase);
        return 0;
    }
    int fOk = 0;
    if (!FGuarded(ptix, [&] { fOk = InsertEntry(ptix, psrc, rn, prec, psadKey, fMember, iSyl); })) {
        RaiseChangeFault(ptix, opTixInsert);
        return 0;
    }
    return fOk;
}

int ModifyTixEntry(Tix* ptix, int op, uint32_t grfKinds, const SymRecSource* psrc, int32_t rn, const SymRec* prec,
                   const Sad* psad)
{
    if (!ptix || !prec || op < opTixInsert || op > opTixUpdate || rn < 0 || (uint32_t)rn >= rnTiraNone)
        return 0;
    if (ptix->grf & fTixReadOnly) {
        TixRaise(ptix, ercFileWriteErrorFor, ptix->szBase);
        return 0;
    }
    if (ptix->cNewBlocks > cTixNewBlocksBeforeFlush)
        TixFlush(ptix, true);
    Sad sadOwn;
    if (!psad) {
        if (!SadFromSymbolRecord(prec, psrc, &sadOwn))
            return 0;
        psad = &sadOwn;
    }
    int fOk = 1;
    bool fGuard = FGuarded(ptix, [&] {
        fOk = ForEachEntryKey(grfKinds, prec, psad, [&](const Sad* psadKey, bool fMember, int iSyl) {
            return ChangeEntry(ptix, op, psrc, rn, prec, psadKey, fMember, iSyl);
        });
    });
    if (!fGuard) {
        RaiseChangeFault(ptix, op);
        return 0;
    }
    return fOk;
}

// ---- Bulk load ----

namespace {

constexpr int64_t cbTixLoadDefault = 96ll << 20;
int64_t cbTixLoadBound = cbTixLoadDefault;

// One collected entry: its index entry and the parts of its key that order it. Entries are kept
// in the order they were given.
struct LoadEntry {
    Tira     tira;
    int32_t  rnFile;
    uint32_t ichKey;     // in the load's text store: the key text past its leading underscores (no
                         // NUL), then the key address's instances
    uint8_t  cchKey;     // its length from there
    uint8_t  cUnder;     // the leading underscores
    uint8_t  cLevels;    // of the key address, 0-20
};

}  // namespace

struct TixLoad {
    Tix* ptix;
    const SymRecSource* psrc;
    bool fDirect;        // inserting one at a time
    std::vector<LoadEntry> entries;
    std::vector<char> text;
};

namespace {

// A byte in the name order's fold (CompareCharFold: the lower-case half moved onto the upper).
inline unsigned FoldedByte(uint8_t b) { return b >= 'a' && b < 0x80 ? b - 32u : b; }

// CompareNameSz on two collected keys: the texts past the underscores byte by byte (the end as
// 0), then the count of underscores.
int CompareLoadKeys(const TixLoad* pld, const LoadEntry& a, const LoadEntry& b)
{
    const uint8_t* pa = (const uint8_t*)&pld->text[a.ichKey];
    const uint8_t* pb = (const uint8_t*)&pld->text[b.ichKey];
    int c = a.cchKey < b.cchKey ? a.cchKey : b.cchKey;
    for (int i = 0; i <= c; i++) {
        int d = (int)FoldedByte(i < a.cchKey ? pa[i] : 0) - (int)FoldedByte(i < b.cchKey ? pb[i] : 0);
        if (d)
            return d;
    }
    return a.cUnder - b.cUnder;
}

// The index's order (CompareProbe's): key text, file, instances, record; equal ones latest given
// first, where one insert per entry leaves them.
bool FLoadEntryBefore(const TixLoad* pld, uint32_t ia, uint32_t ib)
{
    const LoadEntry& a = pld->entries[ia];
    const LoadEntry& b = pld->entries[ib];
    int d = CompareLoadKeys(pld, a, b);
    if (d)
        return d < 0;
    if (a.rnFile != b.rnFile)
        return a.rnFile < b.rnFile;
    int c = a.cLevels < b.cLevels ? a.cLevels : b.cLevels;
    d = memcmp(&pld->text[a.ichKey + a.cchKey], &pld->text[b.ichKey + b.cchKey], c);
    if (d)
        return d < 0;
    if (a.cLevels != b.cLevels)
        return a.cLevels < b.cLevels;
    if (RnOfTira(&a.tira) != RnOfTira(&b.tira))
        return RnOfTira(&a.tira) < RnOfTira(&b.tira);
    return ia > ib;
}

// The first 8 bytes of a key in the name order (leading underscores skipped, CompareCharFold's
// fold, the end as 0), packed so that unequal packs order their keys as CompareNameSz does.
uint64_t PackedKeyStart(const TixLoad* pld, const LoadEntry& e)
{
    const uint8_t* pb = (const uint8_t*)&pld->text[e.ichKey];
    uint64_t u = 0;
    int i = 0;
    for (; i < 8 && i < e.cchKey; i++)
        u = (u << 8) | FoldedByte(pb[i]);
    return i ? u << (8 * (8 - i)) : 0;
}

struct LoadOrder {
    uint64_t keyStart;
    uint32_t i;
};

size_t CbLoaded(const TixLoad* pld) { return pld->entries.size() * sizeof(LoadEntry) + pld->text.size(); }

// The collected entries sorted and appended as full blocks; the first fills the index's one empty
// block. Blocks go to the disk in flushes as inserts would send them.
int WriteLoadedEntries(TixLoad* pld)
{
    Tix* ptix = pld->ptix;
    size_t c = pld->entries.size();
    if (!c)
        return 1;
    std::vector<LoadOrder> order;
    try {
        order.resize(c);
    } catch (const std::bad_alloc&) {
        ErcRaiseLowMemory();
        return 0;
    }
    for (size_t i = 0; i < c; i++)
        order[i] = {PackedKeyStart(pld, pld->entries[i]), (uint32_t)i};
    std::sort(order.begin(), order.end(), [pld](const LoadOrder& a, const LoadOrder& b) {
        if (a.keyStart != b.keyStart)
            return a.keyStart < b.keyStart;
        return FLoadEntryBefore(pld, a.i, b.i);
    });
    int fOk = 1;
    for (size_t i = 0; fOk && i < c; i += cTiraPerTxb) {
        if (ptix->cNewBlocks > cTixNewBlocksBeforeFlush && !TixFlush(ptix, false))
            return 0;
        bool fGuard = FGuarded(ptix, [&] {
            int iBlock = CTxbOfTix(ptix) - 1;
            if (i > 0 && !PtxbInsert(ptix, ++iBlock)) {
                fOk = 0;
                return;
            }
            Tira* prg = PrgtiraMapBlock(ptix, iBlock, locTixInsert);
            if (!prg) {
                fOk = 0;
                return;
            }
            int n = (int)std::min<size_t>(cTiraPerTxb, c - i);
            for (int k = 0; k < n; k++)
                prg[k] = pld->entries[order[i + k].i].tira;
            Txbd* ptxbd = PtxbdOf(ptix, iBlock);
            ptxbd->cTira = n;
            ptxbd->tiraFirst = prg[0];
            ptxbd->grf |= fTxbdModified;
            ptix->cTira += n;
            ptix->grf |= fTixModified;
        });
        if (!fGuard) {
            RaiseChangeFault(ptix, opTixInsert);
            return 0;
        }
    }
    return fOk;
}

// What is collected written, and later records inserted one at a time.
int GoDirect(TixLoad* pld)
{
    pld->fDirect = true;
    int fOk = WriteLoadedEntries(pld);
    std::vector<LoadEntry>().swap(pld->entries);
    std::vector<char>().swap(pld->text);
    return fOk;
}

}  // namespace

TixLoad* PtixLoadNew(Tix* ptix, const SymRecSource* psrc)
{
    if (!ptix)
        return nullptr;
    TixLoad* pld = new (std::nothrow) TixLoad{ptix, psrc, ptix->cTira != 0 || CTxbOfTix(ptix) != 1 || cbTixLoadBound == 0,
                                              {}, {}};
    if (!pld)
        ErcRaiseLowMemory();
    return pld;
}

int TixLoadRecord(TixLoad* pld, uint32_t grfKinds, int32_t rn, const SymRec* prec)
{
    if (!pld)
        return 0;
    Tix* ptix = pld->ptix;
    if (pld->fDirect)
        return TixInsertRecord(ptix, grfKinds, pld->psrc, rn, prec, nullptr);
    if (!prec || rn < 0 || (uint32_t)rn >= rnTiraNone)
        return 0;
    if (ptix->grf & fTixReadOnly) {
        TixRaise(ptix, ercFileWriteErrorFor, ptix->szBase);
        return 0;
    }
    Sad sad;
    if (!SadFromSymbolRecord(prec, pld->psrc, &sad))
        return 0;
    size_t cEntries = pld->entries.size(), cchText = pld->text.size();
    try {
        ForEachEntryKey(grfKinds, prec, &sad, [&](const Sad* psadKey, bool fMember, int iSyl) {
            LoadEntry e;
            FillTira(&e.tira, rn, prec, psadKey->szName, fMember, iSyl);
            e.rnFile = prec->rnFile;
            const char* szKey = psadKey->szName;
            e.cUnder = (uint8_t)strspn(szKey, "_");
            e.cchKey = (uint8_t)strlen(szKey + e.cUnder);
            e.ichKey = (uint32_t)pld->text.size();
            e.cLevels = (uint8_t)(psadKey->cLevels > (uint32_t)cLevelsMax ? cLevelsMax : psadKey->cLevels);
            pld->text.insert(pld->text.end(), szKey + e.cUnder, szKey + e.cUnder + e.cchKey);
            pld->text.insert(pld->text.end(), psadKey->rgInstance, psadKey->rgInstance + e.cLevels);
            pld->entries.push_back(e);
            return 1;
        });
    } catch (const std::bad_alloc&) {
        // This record's entries go in with the later ones, one at a time.
        pld->entries.resize(cEntries);
        pld->text.resize(cchText);
        return GoDirect(pld) && TixInsertRecord(ptix, grfKinds, pld->psrc, rn, prec, &sad);
    }
    if ((int64_t)CbLoaded(pld) > cbTixLoadBound)
        return GoDirect(pld);
    return 1;
}

int TixLoadFinish(TixLoad* pld)
{
    if (!pld)
        return 0;
    int fOk = pld->fDirect ? 1 : WriteLoadedEntries(pld);
    delete pld;
    return fOk;
}

void TixLoadFree(TixLoad* pld) { delete pld; }

void SetTixLoadBoundForTest(int64_t cb) { cbTixLoadBound = cb < 0 ? cbTixLoadDefault : cb; }

// ---- Queries ----

int TixFind(Tix* ptix, const SymRecSource* psrc, const Sad* psadKey, int32_t rnFile, int32_t rn, bool fInterrupt,
            int* piBlock, int* piPos)
{
    Probe probe;
    InitProbe(&probe, psrc, psadKey->szName, psadKey, rnFile < 0 ? -1 : rnFile, rn < 0 ? -1 : rn, false, fInterrupt);
    SearchResult res = {0, -1, false, false, false};
    if (!FGuarded(ptix, [&] { SearchTix(ptix, &probe, locTixFind, &res); })) {
        TixRaise(ptix, ercTixReadError, locTixFind);
        res = {0, -1, false, true, false};
    } else if (res.fUnread) {
        RaiseLostRecord(&res);
    }
    *piBlock = res.iBlock;
    *piPos = res.iPos;
    return res.fFound ? 1 : 0;
}

int TixFindByName(Tix* ptix, const SymRecSource* psrc, const char* szName, bool fInterrupt, int* piBlock, int* piPos)
{
    *piBlock = 0;
    *piPos = -1;
    while (*szName == '_')
        szName++;
    if (!*szName)
        return 0;
    char szKey[256];
    CopySzMax(szKey, sizeof szKey, szName);
    Probe probe;
    InitProbe(&probe, psrc, szKey, nullptr, -1, -1, true, fInterrupt);
    SearchResult res = {0, -1, false, false, false};
    if (!FGuarded(ptix, [&] { SearchTix(ptix, &probe, locTixFindByNameInBlock - 1, &res); })) {
        TixRaise(ptix, ercTixReadError, locTixFindByName);
        res = {0, -1, false, true, false};
    } else if (res.fUnread) {
        RaiseLostRecord(&res);
    }
    *piBlock = res.iBlock;
    *piPos = res.iPos;
    return res.fFound ? 1 : 0;
}

bool FTixEntryAt(Tix* ptix, int iBlock, int iPos, Tira* ptira) { return FEntryAt(ptix, iBlock, iPos, locTixEntry, ptira); }

bool FTixEntryAtCode(Tix* ptix, uint32_t code, Tira* ptira)
{
    return FEntryAt(ptix, (int)(code & 0xFFFFF), (int)(code >> 20), locTixCode, ptira);
}

int ComparePositionCodes(uint32_t code1, uint32_t code2)
{
    uint32_t b1 = code1 & 0xFFFFF, b2 = code2 & 0xFFFFF;
    if (b1 != b2)
        return b1 < b2 ? -1 : 1;
    uint32_t p1 = code1 >> 20, p2 = code2 >> 20;
    return p1 == p2 ? 0 : p1 < p2 ? -1 : 1;
}

bool FTixNextEntry(Tix* ptix, TixCursor* pcur, Tira* ptira)
{
    if (pcur->iBlock < 0 || pcur->iPos < 0)
        return false;
    while (pcur->iBlock < CTxbOfTix(ptix) && pcur->iPos >= PtxbdOf(ptix, pcur->iBlock)->cTira) {
        pcur->iBlock++;
        pcur->iPos = 0;
    }
    if (pcur->iBlock >= CTxbOfTix(ptix) || !FEntryAt(ptix, pcur->iBlock, pcur->iPos, locTixCursor, ptira))
        return false;
    pcur->iPos++;
    return true;
}

bool FTixEntryByOrdinal(Tix* ptix, int32_t n, Tira* ptira)
{
    if (n < 0)
        return false;
    for (int b = 0; b < CTxbOfTix(ptix); b++) {
        int c = PtxbdOf(ptix, b)->cTira;
        if (n < c)
            return FEntryAt(ptix, b, n, locTixEnum, ptira);
        n -= c;
    }
    return false;
}

int32_t CTixEntriesOfTypes(Tix* ptix, const Ttm* pttm)
{
    if (TtmCompare(pttm, &ttmAll) == 0) {
        int32_t c = 0;
        for (int b = 0; b < CTxbOfTix(ptix); b++)
            c += PtxbdOf(ptix, b)->cTira;
        return c;
    }
    bool fLocals = FTtInTtm(*pttm, ttLocalsPseudo);
    int32_t c = 0;
    bool fOk = true;
    bool fGuard = FGuarded(ptix, [&] {
        for (int b = 0; fOk && b < CTxbOfTix(ptix); b++) {
            const Tira* prg = PrgtiraMapBlock(ptix, b, locTixEnum);
            if (!prg) {
                fOk = false;
                break;
            }
            for (int i = 0, n = PtxbdOf(ptix, b)->cTira; i < n; i++)
                if (FTtInTtm(*pttm, TtOfTira(&prg[i])) && (fLocals || !(prg[i].grf & fTiraLocal)))
                    c++;
        }
    });
    if (!fGuard || !fOk) {
        LogError("ERROR: TIX: Error while enumerating index.");
        TixRaise(ptix, "TIX: Error while enumerating index.");
        return 0;
    }
    return c;
}

uint32_t TixSizeInBytes(const Tix* ptix) { return CbOfPl(ptix->plDir) + 16u * (uint32_t)ptix->cTira; }

void TixBeginWalk(Tix* ptix) { ptix->cWalks++; }
void TixEndWalk(Tix* ptix)
{
    if (ptix->cWalks > 0)
        ptix->cWalks--;
}

void TixDescribeAtCode(Tix* ptix, const SymRecSource* psrc, uint32_t code, char* szOut)
{
    Tira tira;
    szOut[0] = 0;
    if (FTixEntryAtCode(ptix, code, &tira))
        TiraDescribe(&tira, psrc, szOut);
}
