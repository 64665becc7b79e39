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
#include "toolbox/fileprim.h"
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
    TixLoadFree(ptix->pldHeld);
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

// Inserts the entry ptira, of key psadKey, of a record of file rnFile, where it sorts.
int InsertTira(Tix* ptix, const SymRecSource* psrc, const Tira* ptira, const Sad* psadKey, int32_t rnFile)
{
    Probe probe;
    InitProbe(&probe, psrc, psadKey->szName, psadKey, rnFile, RnOfTira(ptira), false, false);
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
    prg[p] = *ptira;
    ptxbd->cTira++;
    ptxbd->grf |= fTxbdModified;
    if (p == 0)
        ptxbd->tiraFirst = prg[0];
    ptix->cTira++;
    ptix->grf |= fTixModified;
    return 1;
}

int InsertEntry(Tix* ptix, const SymRecSource* psrc, int32_t rn, const SymRec* prec, const Sad* psadKey, bool fMember,
                int iSyl)
{
    Tira tira;
    FillTira(&tira, rn, prec, psadKey->szName, fMember, iSyl);
    return InsertTira(ptix, psrc, &tira, psadKey, prec->rnFile);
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
    if (!ptix)
        return 1;
    if (!TixWriteHeld(ptix))
        return 0;
    if (ptix->fHeldLost) {
        TixRaise(ptix, ercFileWriteErrorFor, ptix->szBase);
        return 0;
    }
    return FlushTixBlocks(ptix, fCompact);
}

int FlushTixBlocks(Tix* ptix, bool fCompact)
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

int FlushTixBlocksPart(Tix* ptix, int* piPart)
{
    int iPart = (*piPart)++;
    if (iPart == 0) {
        if (!(ptix->grf & (fTixNew | fTixModified)) || (ptix->grf & fTixReadOnly)) {
            *piPart = 3;
            return 1;
        }
        ResetTixWriteSteps();
        return TixWriteBlocks(ptix);
    }
    if (iPart == 1)
        return TixForceBlocks(ptix);
    if (!TixWriteDirectory(ptix))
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
    TixDropHeld(ptix);
    ptix->fHeldLost = false;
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

namespace {

bool FHoldingInserts(const Tix* ptix);
int CollectRecord(TixLoad* pld, int op, uint32_t grfKinds, const SymRecSource* psrc, int32_t rn, const SymRec* prec,
                  const Sad* psad);
bool FIndexEmpty(Tix* ptix);

}  // namespace

int InsertSingleTixEntry(Tix* ptix, const SymRecSource* psrc, int32_t rn, const SymRec* prec, const Sad* psadKey,
                         bool fMember, int iSyl)
{
    if (ptix->grf & fTixReadOnly) {
        TixRaise(ptix, ercFileWriteErrorFor, ptix->szBase);
        return 0;
    }
    if (!TixWriteHeld(ptix))
        return 0;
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
    // While every entry is held, a delete or update is held beside them too: written in, the
    // held entries would leave the index non-empty and every later one would go in alone.
    if (FHoldingInserts(ptix) && (op == opTixInsert || FIndexEmpty(ptix)))
        return CollectRecord(ptix->pldHeld, op, grfKinds, psrc, rn, prec, psad);
    if (!TixWriteHeld(ptix))
        return 0;
    if (ptix->cNewBlocks > cTixNewBlocksBeforeFlush)
        FlushTixBlocks(ptix, true);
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
constexpr uint32_t cbRunBuffer = 1u << 20;   // a run is written and read this much at a time
// Entries in memory sorted in one step of a write: a few milliseconds.
constexpr size_t cEntriesPerSortDefault = 1u << 15;
size_t cEntriesPerSort = cEntriesPerSortDefault;
constexpr int cRunNamesTried = 1000;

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
    uint8_t  op;         // opTixInsert; a delete or update of an earlier entry (tira: the kind and
                         // the new fields) stands beside the entries it may meet
};

// An entry with the bytes of its key (the text past the underscores, then the instances),
// wherever they lie: in a load's text store or in a run being read.
struct KeyedEntry {
    Tira     tira;
    int32_t  rnFile;
    uint8_t  cchKey;
    uint8_t  cUnder;
    uint8_t  cLevels;
    uint8_t  op;
    const uint8_t* pbKey;
};

// A run's stored entry: the fields of KeyedEntry up to its key bytes, then the key bytes.
constexpr uint32_t cbRunEntryHead = sizeof(Tira) + 4 + 4;
constexpr uint32_t cbRunEntryMax = cbRunEntryHead + 255 + cLevelsMax;

// A sorted run on the disk: a file beside the index that the system deletes when its handle
// closes, also when the process ends without closing it.
struct LoadRun {
    HANDLE   h;
    uint64_t cEntries;
};

// An entry's place in a sort of the collected entries: the rank of its key text among the
// texts collected and its file, its instances packed (instance + 1 in nine bits a level, the end
// as 0, past seven levels a high bit and the rest compared from the entry), its record, the
// entry.
struct LoadOrder {
    uint64_t keyFile;
    uint64_t instances;
    uint32_t rn;
    uint32_t i;
};

}  // namespace

namespace {

// Every load alive, in every index: one bound holds for them all.
TixLoad* pldLiveFirst = nullptr;

struct HeldWrite;
void FreeHeldWrite(HeldWrite* pw);

}  // namespace

struct TixLoad {
    Tix* ptix;
    SymRecSource src;
    bool fDirect;        // inserting one at a time
    std::vector<LoadEntry> entries;
    std::vector<char> text;
    std::vector<LoadRun> runs;   // in the order made: a later run holds later entries
    uint64_t cDeletes = 0, cUpdates = 0;   // the deletes and updates among the entries, held or in runs
    bool fSpillFailed = false;   // a spill asked for by another load could not be written
    HeldWrite* pwrite = nullptr;   // a write of the collected entries under way, between two steps
    TixLoad* pldPrevLive = nullptr;
    TixLoad* pldNextLive = nullptr;
    void LinkLive()
    {
        pldNextLive = pldLiveFirst;
        if (pldLiveFirst)
            pldLiveFirst->pldPrevLive = this;
        pldLiveFirst = this;
    }
    ~TixLoad()
    {
        FreeHeldWrite(pwrite);
        for (const LoadRun& run : runs)
            ::CloseHandle(run.h);
        if (pldPrevLive)
            pldPrevLive->pldNextLive = pldNextLive;
        else if (pldLiveFirst == this)
            pldLiveFirst = pldNextLive;
        if (pldNextLive)
            pldNextLive->pldPrevLive = pldPrevLive;
    }
};

namespace {

// A byte in the name order's fold (CompareCharFold: the lower-case half moved onto the upper).
inline unsigned FoldedByte(uint8_t b) { return b >= 'a' && b < 0x80 ? b - 32u : b; }

// Eight folded bytes of a key text from ich on, packed high to low, the end as 0: unequal packs
// of two texts at one ich order them as CompareKeyTexts does (no text holds a 0 byte).
inline uint64_t PackedText(const uint8_t* pb, int cch, int ich)
{
    uint64_t u = 0;
    for (int k = ich; k < ich + 8; k++)
        u = (u << 8) | (k < cch ? FoldedByte(pb[k]) : 0u);
    return u;
}

// The key texts of entries compared alone (CompareKeyed's first part).
int CompareKeyTexts(const KeyedEntry& a, const KeyedEntry& b)
{
    int c = a.cchKey < b.cchKey ? a.cchKey : b.cchKey;
    for (int i = 0; i <= c; i++) {
        int d = (int)FoldedByte(i < a.cchKey ? a.pbKey[i] : 0) - (int)FoldedByte(i < b.cchKey ? b.pbKey[i] : 0);
        if (d)
            return d;
    }
    return a.cUnder - b.cUnder;
}

// The index's order (CompareProbe's): the key text as CompareNameSz has it (the texts past the
// underscores byte by byte, the end as 0, then the count of underscores), the file, the
// instances, the record. 0 for entries that differ at most in their kind.
int CompareKeyedPastText(const KeyedEntry& a, const KeyedEntry& b);

int CompareKeyed(const KeyedEntry& a, const KeyedEntry& b)
{
    if (int d = CompareKeyTexts(a, b))
        return d;
    return CompareKeyedPastText(a, b);
}

// CompareKeyed's order for entries whose texts are equal.
int CompareKeyedPastText(const KeyedEntry& a, const KeyedEntry& b)
{
    if (a.rnFile != b.rnFile)
        return a.rnFile < b.rnFile ? -1 : 1;
    int cl = a.cLevels < b.cLevels ? a.cLevels : b.cLevels;
    int d = memcmp(a.pbKey + a.cchKey, b.pbKey + b.cchKey, cl);
    if (d)
        return d;
    if (a.cLevels != b.cLevels)
        return a.cLevels < b.cLevels ? -1 : 1;
    if (RnOfTira(&a.tira) != RnOfTira(&b.tira))
        return RnOfTira(&a.tira) < RnOfTira(&b.tira) ? -1 : 1;
    return 0;
}

KeyedEntry KeyedOf(const TixLoad* pld, const LoadEntry& e)
{
    return {e.tira, e.rnFile, e.cchKey, e.cUnder, e.cLevels, e.op, (const uint8_t*)pld->text.data() + e.ichKey};
}

// What the collected entries hold of memory, with the order a sort of them needs.
size_t CbLoaded(const TixLoad* pld)
{
    return pld->entries.size() * (sizeof(LoadEntry) + sizeof(LoadOrder)) + pld->text.size();
}

uint64_t CEntriesCollected(const TixLoad* pld)
{
    uint64_t c = pld->entries.size();
    for (const LoadRun& run : pld->runs)
        c += run.cEntries;
    return c;
}

uint64_t PackedInstances(const uint8_t* pb, int cLevels)
{
    uint64_t u = 0;
    for (int k = 0; k < 7; k++)
        u = (u << 9) | (k < cLevels ? pb[k] + 1u : 0u);
    return cLevels > 7 ? u | (1ull << 63) : u;
}

// The rank of each collected entry's key text from iFirst on (c of them) among the distinct texts
// there (equal texts, as the index compares them, one rank), into prgRank.
void RankKeyTexts(const TixLoad* pld, size_t iFirst, size_t c, std::vector<uint32_t>* prgRank)
{
    std::vector<uint32_t>& rgClass = *prgRank;   // the text's class first, then its rank
    rgClass.resize(c);
    std::vector<uint32_t> rgFirst;               // a class's first entry
    std::vector<uint32_t> slots(1u << 12, UINT32_MAX);
    std::vector<uint32_t> rgHash;
    for (size_t i = 0; i < c; i++) {
        const LoadEntry& e = pld->entries[iFirst + i];
        const uint8_t* pb = (const uint8_t*)pld->text.data() + e.ichKey;
        uint32_t h = 2166136261u ^ e.cUnder;
        for (int k = 0; k < e.cchKey; k++)
            h = (h ^ FoldedByte(pb[k])) * 16777619u;
        h ^= e.cchKey;
        if (rgFirst.size() * 2 >= slots.size()) {
            std::vector<uint32_t>(slots.size() * 2, UINT32_MAX).swap(slots);
            for (uint32_t cls = 0; cls < rgFirst.size(); cls++) {
                size_t m = rgHash[cls] & (slots.size() - 1);
                while (slots[m] != UINT32_MAX)
                    m = (m + 1) & (slots.size() - 1);
                slots[m] = cls;
            }
        }
        size_t m = h & (slots.size() - 1);
        for (;; m = (m + 1) & (slots.size() - 1)) {
            uint32_t cls = slots[m];
            if (cls == UINT32_MAX) {
                cls = (uint32_t)rgFirst.size();
                slots[m] = cls;
                rgFirst.push_back((uint32_t)(iFirst + i));
                rgHash.push_back(h);
                rgClass[i] = cls;
                break;
            }
            const LoadEntry& f = pld->entries[rgFirst[cls]];
            // Most texts of one class are the same bytes: the fold is compared only past them.
            if (rgHash[cls] == h && f.cchKey == e.cchKey && f.cUnder == e.cUnder &&
                (memcmp(pld->text.data() + f.ichKey, pb, e.cchKey) == 0 ||
                 CompareKeyTexts(KeyedOf(pld, f), KeyedOf(pld, e)) == 0)) {
                rgClass[i] = cls;
                break;
            }
        }
    }
    std::vector<uint32_t>().swap(slots);
    // The distinct texts sorted on their first 16 folded bytes, packed beside them (the end as 0:
    // unequal packs order their texts as CompareKeyTexts does), the texts themselves compared
    // only where the packs are equal.
    struct ByText {
        uint64_t rgu[2];
        uint32_t cls;
    };
    std::vector<ByText> byText(rgFirst.size());
    for (uint32_t cls = 0; cls < byText.size(); cls++) {
        const LoadEntry& e = pld->entries[rgFirst[cls]];
        const uint8_t* pb = (const uint8_t*)pld->text.data() + e.ichKey;
        ByText& bt = byText[cls];
        for (int w = 0; w < 2; w++)
            bt.rgu[w] = PackedText(pb, e.cchKey, 8 * w);
        bt.cls = cls;
    }
    std::sort(byText.begin(), byText.end(), [&](const ByText& a, const ByText& b) {
        if (a.rgu[0] != b.rgu[0])
            return a.rgu[0] < b.rgu[0];
        if (a.rgu[1] != b.rgu[1])
            return a.rgu[1] < b.rgu[1];
        return CompareKeyTexts(KeyedOf(pld, pld->entries[rgFirst[a.cls]]), KeyedOf(pld, pld->entries[rgFirst[b.cls]])) < 0;
    });
    std::vector<uint32_t>& rgRankOfClass = rgHash;
    for (uint32_t r = 0; r < byText.size(); r++)
        rgRankOfClass[byText[r].cls] = r;
    for (size_t i = 0; i < c; i++)
        rgClass[i] = rgRankOfClass[rgClass[i]];
}

// The collected entries from iFirst on (all: SIZE_MAX) in the index's order, equal ones latest
// given first (where one insert per entry leaves them). False, "Low Memory" raised, when the
// order cannot be had.
bool FSortLoaded(const TixLoad* pld, std::vector<LoadOrder>* porder, size_t iFirst = 0, size_t cMax = SIZE_MAX)
{
    size_t c = std::min(pld->entries.size() - iFirst, cMax);
    // The entries go straight to their text's place (one slot per rank, counted first); only the
    // entries of one text are then sorted among themselves.
    std::vector<uint32_t> rgStart;
    try {
        std::vector<uint32_t> rgRank;
        RankKeyTexts(pld, iFirst, c, &rgRank);
        uint32_t cRanks = 0;
        for (uint32_t r : rgRank)
            cRanks = r + 1 > cRanks ? r + 1 : cRanks;
        rgStart.assign((size_t)cRanks + 1, 0);
        for (uint32_t r : rgRank)
            rgStart[r + 1]++;
        for (uint32_t r = 0; r < cRanks; r++)
            rgStart[r + 1] += rgStart[r];
        std::vector<uint32_t> rgNext(rgStart.begin(), rgStart.end() - 1);
        porder->resize(c);
        for (size_t i = 0; i < c; i++) {
            const LoadEntry& e = pld->entries[iFirst + i];
            (*porder)[rgNext[rgRank[i]]++] = {(uint64_t)rgRank[i] << 32 | (uint32_t)e.rnFile,
                                              PackedInstances((const uint8_t*)pld->text.data() + e.ichKey + e.cchKey, e.cLevels),
                                              (uint32_t)RnOfTira(&e.tira), (uint32_t)(iFirst + i)};
        }
    } catch (const std::bad_alloc&) {
        ErcRaiseLowMemory();
        return false;
    }
    auto before = [pld](const LoadOrder& a, const LoadOrder& b) {
        if (a.keyFile != b.keyFile)
            return a.keyFile < b.keyFile;
        if (a.instances != b.instances)
            return a.instances < b.instances;
        if (a.instances >> 63) {
            int d = CompareKeyed(KeyedOf(pld, pld->entries[a.i]), KeyedOf(pld, pld->entries[b.i]));
            if (d)
                return d < 0;
        }
        if (a.rn != b.rn)
            return a.rn < b.rn;
        return a.i > b.i;
    };
    for (size_t r = 0; r + 1 < rgStart.size(); r++)
        if (rgStart[r + 1] - rgStart[r] > 1)
            std::sort(porder->begin() + rgStart[r], porder->begin() + rgStart[r + 1], before);
    return true;
}

// A new run file beside the index, or null. Nothing is reported: a load that cannot have one
// inserts the rest one at a time.
HANDLE HCreateRunFile(const char* szBase)
{
    for (int n = 0; n < cRunNamesTried; n++) {
        char szPath[280];
        snprintf(szPath, sizeof szPath, "%sr%d", szBase, n);
        if (strlen(szPath) >= 256)
            return nullptr;
        HANDLE h = nullptr;
        if (FOpenNamedFileQuiet(szPath, GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_SEQUENTIAL_SCAN, &h))
            return h;
    }
    return nullptr;
}

// A spill that cannot be written is dropped quietly: the caller keeps the entries in memory.
bool FWriteAll(HANDLE h, const uint8_t* pb, size_t cb)
{
    if (cb == 0)
        return true;
    const bool fOk = !ErcWriteFile(h, pb, (uint32_t)cb);
    ErcClear();
    return fOk;
}

// The collected entries sorted and written to the disk as a new run, the memory they held
// freed. False (nothing changed) when the run cannot be written.
bool FSpillRun(TixLoad* pld)
{
    if (pld->entries.empty())
        return true;
    std::vector<LoadOrder> order;
    std::vector<uint8_t> buf;
    try {
        buf.resize(cbRunBuffer);
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (!FSortLoaded(pld, &order)) {
        ErcClear();   // the entries are still there; they go in another way
        return false;
    }
    HANDLE h = HCreateRunFile(pld->ptix->szBase);
    if (!h)
        return false;
    size_t cb = 0;
    bool fOk = true;
    for (size_t k = 0; fOk && k < order.size(); k++) {
        const LoadEntry& e = pld->entries[order[k].i];
        if (cb + cbRunEntryMax > buf.size()) {
            fOk = FWriteAll(h, buf.data(), cb);
            cb = 0;
        }
        uint8_t* pb = buf.data() + cb;
        memcpy(pb, &e.tira, sizeof(Tira));
        memcpy(pb + sizeof(Tira), &e.rnFile, 4);
        pb[sizeof(Tira) + 4] = e.cchKey;
        pb[sizeof(Tira) + 5] = e.cUnder;
        pb[sizeof(Tira) + 6] = e.cLevels;
        pb[sizeof(Tira) + 7] = e.op;
        memcpy(pb + cbRunEntryHead, &pld->text[e.ichKey], (size_t)e.cchKey + e.cLevels);
        cb += cbRunEntryHead + e.cchKey + e.cLevels;
    }
    LARGE_INTEGER li{};
    fOk = fOk && FWriteAll(h, buf.data(), cb) && ::SetFilePointerEx(h, li, nullptr, FILE_BEGIN);
    if (fOk) {
        try {
            pld->runs.push_back({h, (uint64_t)order.size()});
        } catch (const std::bad_alloc&) {
            fOk = false;
        }
    }
    if (!fOk) {
        ::CloseHandle(h);
        return false;
    }
    pld->entries.clear();
    pld->text.clear();
    return true;
}

// A run read back entry after entry.
class RunReader {
public:
    explicit RunReader(const LoadRun& run) : h_(run.h), cLeft_(run.cEntries) {}
    bool FOpen()
    {
        try {
            buf_.resize(cbRunBuffer);
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }
    // The next entry into *pke (its key bytes held here until the next call); false at the end
    // (FFailed: or when the file cannot be read).
    bool FNext(KeyedEntry* pke)
    {
        if (cLeft_ == 0 || !FHave(cbRunEntryHead))
            return false;
        const uint8_t* pb = buf_.data() + ib_;
        memcpy(&pke->tira, pb, sizeof(Tira));
        memcpy(&pke->rnFile, pb + sizeof(Tira), 4);
        pke->cchKey = pb[sizeof(Tira) + 4];
        pke->cUnder = pb[sizeof(Tira) + 5];
        pke->cLevels = pb[sizeof(Tira) + 6];
        pke->op = pb[sizeof(Tira) + 7];
        size_t cbKey = (size_t)pke->cchKey + pke->cLevels;
        if (!FHave(cbRunEntryHead + cbKey))
            return false;
        memcpy(rgbKey_, buf_.data() + ib_ + cbRunEntryHead, cbKey);
        pke->pbKey = rgbKey_;
        ib_ += cbRunEntryHead + cbKey;
        cLeft_--;
        return true;
    }
    bool FFailed() const { return fFailed_; }

private:
    bool FHave(size_t cbNeed)
    {
        if (cb_ - ib_ >= cbNeed)
            return true;
        memmove(buf_.data(), buf_.data() + ib_, cb_ - ib_);
        cb_ -= ib_;
        ib_ = 0;
        while (cb_ < cbNeed) {
            DWORD cbGot = 0;
            if (!::ReadFile(h_, buf_.data() + cb_, (DWORD)(buf_.size() - cb_), &cbGot, nullptr) || cbGot == 0) {
                fFailed_ = true;   // a run holds every entry it counts
                return false;
            }
            cb_ += cbGot;
        }
        return true;
    }
    HANDLE h_;
    uint64_t cLeft_;
    std::vector<uint8_t> buf_;
    size_t ib_ = 0, cb_ = 0;
    bool fFailed_ = false;
    uint8_t rgbKey_[255 + cLevelsMax];
};

// Every collected entry, the runs' and those in memory, in the index's order: the sources merged,
// equal entries of different sources latest source first (the entries in memory are the latest).
// The entries in memory are sorted in chunks of cEntriesPerSort, a step each, and merged as
// the runs are.
class LoadStream {
public:
    explicit LoadStream(const TixLoad* pld) : pld_(pld) {}
    // False (nothing to read) when memory is short or a run cannot be read.
    bool FBegin()
    {
        try {
            readers_.reserve(pld_->runs.size());
            for (const LoadRun& run : pld_->runs) {
                readers_.emplace_back(run);
                if (!readers_.back().FOpen())
                    return false;
            }
            chunks_.resize((pld_->entries.size() + cEntriesPerSort - 1) / cEntriesPerSort);
            heads_.resize(readers_.size() + chunks_.size());
            packs_.resize(heads_.size());
            heap_.reserve(heads_.size());
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }
    // The next chunk sorted; once all are, the sources' first entries taken. True while chunks
    // are left to sort; false when done, or failed (FFailed: memory short or a run unread).
    bool FSortStep()
    {
        if (iSorted_ < chunks_.size()) {
            if (!FSortLoaded(pld_, &chunks_[iSorted_].order, iSorted_ * cEntriesPerSort, cEntriesPerSort)) {
                fFailed_ = true;
                return false;
            }
            if (++iSorted_ < chunks_.size())
                return true;
        }
        for (int s = 0; s < (int)heads_.size(); s++)
            if (FAdvance(s))
                Push(s);
        return false;
    }
    bool FNext(KeyedEntry* pke)
    {
        if (heap_.empty() || fFailed_)
            return false;
        std::pop_heap(heap_.begin(), heap_.end(), After(this));
        int s = heap_.back();
        heap_.pop_back();
        *pke = heads_[s];
        // A run's key bytes are overwritten by its next entry: the caller's copy keeps its own.
        if (s < (int)readers_.size()) {
            memcpy(rgbCur_, pke->pbKey, (size_t)pke->cchKey + pke->cLevels);
            pke->pbKey = rgbCur_;
        }
        if (FAdvance(s))
            Push(s);
        return !fFailed_;
    }
    bool FFailed() const { return fFailed_; }

private:
    struct After {
        explicit After(const LoadStream* pstOwner) : pst(pstOwner) {}
        // Source a's entry comes out after source b's. Unequal packs order their texts.
        bool operator()(int a, int b) const
        {
            if (pst->packs_[a] != pst->packs_[b])
                return pst->packs_[a] > pst->packs_[b];
            const KeyedEntry& ka = pst->heads_[a];
            const KeyedEntry& kb = pst->heads_[b];
            // Equal packs of texts of at most eight bytes: equal texts, but for the underscores.
            int d = ka.cchKey <= 8 && kb.cchKey <= 8 ? ka.cUnder - kb.cUnder : CompareKeyTexts(ka, kb);
            if (d == 0)
                d = CompareKeyedPastText(ka, kb);
            return d != 0 ? d > 0 : a < b;
        }
        const LoadStream* pst;
    };
    bool FAdvance(int s)
    {
        if (s < (int)readers_.size()) {
            if (!readers_[s].FNext(&heads_[s])) {
                fFailed_ = fFailed_ || readers_[s].FFailed();
                return false;
            }
        } else {
            Chunk& chunk = chunks_[s - readers_.size()];
            if (chunk.iNext >= chunk.order.size()) {
                std::vector<LoadOrder>().swap(chunk.order);
                return false;
            }
            heads_[s] = KeyedOf(pld_, pld_->entries[chunk.order[chunk.iNext++].i]);
        }
        packs_[s] = PackedText(heads_[s].pbKey, heads_[s].cchKey, 0);
        return true;
    }
    void Push(int s)
    {
        heap_.push_back(s);
        std::push_heap(heap_.begin(), heap_.end(), After(this));
    }
    struct Chunk {
        std::vector<LoadOrder> order;
        size_t iNext = 0;
    };
    const TixLoad* pld_;
    std::vector<RunReader> readers_;
    std::vector<Chunk> chunks_;       // the entries in memory, cEntriesPerSort a chunk in the order given
    size_t iSorted_ = 0;
    std::vector<KeyedEntry> heads_;   // one per source: the runs, then the chunks
    std::vector<uint64_t> packs_;     // each head's text, its first eight folded bytes
    std::vector<int> heap_;
    bool fFailed_ = false;
    uint8_t rgbCur_[255 + cLevelsMax];
};

// The stream with its held deletes and updates played out: each group of entries equal but for
// their kind (one record's under one key, latest first) is replayed in the order given, a delete
// taking away and an update changing the latest entry of its kind there, as one change per entry
// would have; what stays comes out latest first. A delete or update that meets nothing in its
// group met nothing in the index either: everything before it was held.
class ReplayedStream {
public:
    ReplayedStream(LoadStream* pst, bool fChanges) : pst_(pst), fChanges_(fChanges) {}
    bool FNext(KeyedEntry* pke)
    {
        if (!fChanges_)
            return pst_->FNext(pke);
        while (iOut_ >= out_.size())
            if (!FNextGroup())
                return false;
        *pke = out_[iOut_++];
        return true;
    }
    bool FFailed() const { return fFailed_ || pst_->FFailed(); }

private:
    bool FNextGroup()
    {
        out_.clear();
        iOut_ = 0;
        group_.clear();
        keys_.clear();
        try {
            if (!fPending_ && !FRead())
                return false;
            do {
                fPending_ = false;
                group_.push_back({pend_, (uint32_t)keys_.size()});
                keys_.insert(keys_.end(), rgbPend_, rgbPend_ + pend_.cchKey + pend_.cLevels);
            } while (FRead() && !(fPending_ = CompareKeyed(pend_, group_[0].ke) != 0));
            for (Slot& slot : group_)
                slot.ke.pbKey = keys_.data() + slot.ib;
            std::vector<size_t>& live = live_;   // the group's entries standing, in the order given
            live.clear();
            for (size_t k = group_.size(); k-- > 0;) {
                Tira& tira = group_[k].ke.tira;
                if (group_[k].ke.op == opTixInsert) {
                    live.push_back(k);
                    continue;
                }
                size_t j = live.size();
                while (j-- > 0 && GrfTiraKind(&group_[live[j]].ke.tira) != GrfTiraKind(&tira)) {
                }
                if (j == SIZE_MAX)
                    continue;
                if (group_[k].ke.op == opTixDelete) {
                    live.erase(live.begin() + (ptrdiff_t)j);
                } else {
                    Tira& t = group_[live[j]].ke.tira;
                    t.rnTt = (t.rnTt & 0xFFFFFF) | (tira.rnTt & 0xFF000000);
                    t.grf = (t.grf & ~fTiraLocal) | (tira.grf & fTiraLocal);
                    t.metrics = tira.metrics;
                }
            }
            for (size_t j = live.size(); j-- > 0;)
                out_.push_back(group_[live[j]].ke);
        } catch (const std::bad_alloc&) {
            ErcRaiseLowMemory();
            fFailed_ = true;
            return false;
        }
        return true;
    }
    // The next entry of the stream into pend_, its key bytes copied.
    bool FRead()
    {
        KeyedEntry ke;
        if (!pst_->FNext(&ke))
            return false;
        pend_ = ke;
        memcpy(rgbPend_, ke.pbKey, (size_t)ke.cchKey + ke.cLevels);
        pend_.pbKey = rgbPend_;
        return true;
    }
    struct Slot {
        KeyedEntry ke;
        uint32_t ib;   // its key bytes in keys_
    };
    LoadStream* pst_;
    bool fChanges_;
    bool fPending_ = false;   // pend_ holds the first entry of the next group
    bool fFailed_ = false;
    std::vector<Slot> group_;
    std::vector<uint8_t> keys_;
    std::vector<size_t> live_;
    std::vector<KeyedEntry> out_;
    size_t iOut_ = 0;
    KeyedEntry pend_{};
    uint8_t rgbPend_[255 + cLevelsMax];
};

bool FIndexEmpty(Tix* ptix) { return ptix->cTira == 0 && CTxbOfTix(ptix) == 1 && PtxbdOf(ptix, 0)->cTira == 0; }

// The next block's worth of the stream into rg (*pn entries, 0 at its end); 1, or 0 (recorded).
int ReadBlockOfStream(Tix* ptix, ReplayedStream* pst, Tira* rg, int* pn)
{
    int n = 0;
    KeyedEntry ke;
    while (n < cTiraPerTxb && pst->FNext(&ke))
        rg[n++] = ke.tira;
    *pn = n;
    if (pst->FFailed()) {
        ErcSet(ercFileReadErrorFor, ptix->szBase);
        return 0;
    }
    return 1;
}

// A block of n entries appended to an index that held no entries when the write began; the first
// fills its one empty block. 1, or 0 (recorded).
int AppendBlock(Tix* ptix, const Tira* rg, int n, bool fFirst)
{
    int fOk = 1;
    bool fGuard = FGuarded(ptix, [&] {
        int iBlock = CTxbOfTix(ptix) - 1;
        if (!fFirst && !PtxbInsert(ptix, ++iBlock)) {
            fOk = 0;
            return;
        }
        Tira* prg = PrgtiraMapBlock(ptix, iBlock, locTixInsert);
        if (!prg) {
            fOk = 0;
            return;
        }
        memcpy(prg, rg, (size_t)n * sizeof(Tira));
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
    return fOk;
}

// A streamed entry with its own key bytes.
struct HeldEntry {
    KeyedEntry ke;
    uint8_t rgbKey[255 + cLevelsMax];
};

int InsertKeyed(Tix* ptix, const SymRecSource* psrc, const KeyedEntry& ke)
{
    if (ptix->cNewBlocks > cTixNewBlocksBeforeFlush)
        FlushTixBlocks(ptix, true);
    Sad sadKey;
    ClearSad(&sadKey);
    memset(sadKey.szName, '_', ke.cUnder);
    memcpy(sadKey.szName + ke.cUnder, ke.pbKey, ke.cchKey);
    sadKey.szName[ke.cUnder + ke.cchKey] = 0;
    sadKey.cLevels = ke.cLevels;
    memcpy(sadKey.rgInstance, ke.pbKey + ke.cchKey, ke.cLevels);
    int fOk = 0;
    if (!FGuarded(ptix, [&] { fOk = InsertTira(ptix, psrc, &ke.tira, &sadKey, ke.rnFile); })) {
        RaiseChangeFault(ptix, opTixInsert);
        return 0;
    }
    return fOk;
}

// Up to cEntries more of the stream inserted one entry at a time into an index that holds
// entries, group keeping the entries read and not yet inserted. An insert goes before the equal
// entries there, so entries that differ at most in their kind (one record's repeated fragment) go
// in from the last to the first, to stand as the stream has them. 1 with *pfDone once the stream
// has ended, else 0 (recorded).
int InsertFromStream(Tix* ptix, const SymRecSource* psrc, ReplayedStream* pst, std::vector<HeldEntry>& group,
                     int cEntries, bool* pfDone)
{
    KeyedEntry ke;
    *pfDone = false;
    for (bool fMore = true; fMore && cEntries-- > 0;) {
        fMore = pst->FNext(&ke);
        *pfDone = !fMore;
        if (pst->FFailed()) {
            ErcSet(ercFileReadErrorFor, ptix->szBase);
            return 0;
        }
        if (!group.empty() && (!fMore || CompareKeyed(ke, group[0].ke) != 0)) {
            for (size_t k = group.size(); k-- > 0;)
                if (!InsertKeyed(ptix, psrc, group[k].ke))
                    return 0;
            group.clear();
        }
        if (!fMore)
            break;
        try {
            group.emplace_back();
        } catch (const std::bad_alloc&) {
            ErcRaiseLowMemory();
            return 0;
        }
        HeldEntry& he = group.back();
        he.ke = ke;
        memcpy(he.rgbKey, ke.pbKey, (size_t)ke.cchKey + ke.cLevels);
        // The group may have moved as it grew: each entry's key points into its own place again.
        for (HeldEntry& heMoved : group)
            heMoved.ke.pbKey = heMoved.rgbKey;
    }
    return 1;
}

// A write of a load's collected entries between two of its steps: the sorted stream, and how it
// goes in (as blocks into an index that held no entries, else one insert per entry). The
// collected entries stay as they are until the write ends.
struct HeldWrite {
    explicit HeldWrite(const TixLoad* pld) : st(pld), rst(&st, pld->cDeletes + pld->cUpdates > 0) {}
    LoadStream st;
    ReplayedStream rst;
    bool fSorting = true;
    bool fBlocks = false;
    bool fFirstBlock = true;
    // A block read and not yet appended, and how far the flush before it stands (3: done). Blocks
    // go to the disk in flushes as inserts would send them, each flush in three steps.
    Tira rgPending[cTiraPerTxb];
    int cPending = 0;
    int iFlushPart = 3;
    int32_t cTiraAtStart = 0;
    std::vector<HeldEntry> group;
};

void FreeHeldWrite(HeldWrite* pw) { delete pw; }

// Entries one insert step takes: a block's worth, well under a millisecond.
constexpr int cInsertsPerStep = cTiraPerTxb;

void EmptyLoad(TixLoad* pld);

// One step of writing a load's collected entries: a chunk of the sort, then a block or
// cInsertsPerStep inserts. 2 while more is to come; else the load is emptied and 1 or 0
// (recorded).
int StepLoadedEntries(TixLoad* pld)
{
    Tix* ptix = pld->ptix;
    int fOk = 1;
    if (!pld->pwrite) {
        if (pld->entries.empty() && pld->runs.empty()) {
            EmptyLoad(pld);
            return 1;
        }
        HeldWrite* pw = new (std::nothrow) HeldWrite(pld);
        if (!pw || !pw->st.FBegin()) {
            delete pw;
            if (!FErcLowMemory())
                ErcRaiseLowMemory();
            EmptyLoad(pld);
            return 0;
        }
        pw->fBlocks = FIndexEmpty(ptix);
        pw->cTiraAtStart = ptix->cTira;
        pld->pwrite = pw;
    }
    HeldWrite* pw = pld->pwrite;
    bool fDone = false;
    if (pw->fSorting) {
        pw->fSorting = pw->st.FSortStep();
        if (!pw->st.FFailed())
            return 2;
        if (!FErcLowMemory())
            ErcRaiseLowMemory();
        EmptyLoad(pld);
        return 0;
    }
    if (pw->fBlocks) {
        if (pw->cPending == 0) {
            fOk = ReadBlockOfStream(ptix, &pw->rst, pw->rgPending, &pw->cPending);
            fDone = fOk && pw->cPending == 0;
            pw->iFlushPart = ptix->cNewBlocks > cTixNewBlocksBeforeFlush ? 0 : 3;
        }
        if (fOk && !fDone && pw->iFlushPart < 3) {
            fOk = FlushTixBlocksPart(ptix, &pw->iFlushPart);
            if (fOk && pw->iFlushPart < 3)
                return 2;
        }
        if (fOk && !fDone) {
            fOk = AppendBlock(ptix, pw->rgPending, pw->cPending, pw->fFirstBlock);
            pw->fFirstBlock = false;
            fDone = pw->cPending < cTiraPerTxb;
            pw->cPending = 0;
        }
    } else {
        try {
            fOk = InsertFromStream(ptix, &pld->src, &pw->rst, pw->group, cInsertsPerStep, &fDone);
        } catch (const std::bad_alloc&) {
            ErcRaiseLowMemory();
            fOk = 0;
        }
    }
    if (fOk && !fDone)
        return 2;
    EmptyLoad(pld);
    return fOk;
}

// Every collected entry written into the index, and the load emptied.
int WriteLoadedEntries(TixLoad* pld)
{
    int r;
    while ((r = StepLoadedEntries(pld)) == 2) {
    }
    return r;
}

// The load emptied: its write, its entries and its runs dropped.
void EmptyLoad(TixLoad* pld)
{
    FreeHeldWrite(pld->pwrite);
    pld->pwrite = nullptr;
    std::vector<LoadEntry>().swap(pld->entries);
    std::vector<char>().swap(pld->text);
    for (const LoadRun& run : pld->runs)
        ::CloseHandle(run.h);
    pld->runs.clear();
    pld->cDeletes = pld->cUpdates = 0;
}

// What is collected written, and later records inserted one at a time.
int GoDirect(TixLoad* pld)
{
    pld->fDirect = true;
    return WriteLoadedEntries(pld);
}

bool FHoldingInserts(const Tix* ptix) { return ptix->pldHeld && !ptix->pldHeld->fDirect; }

// The loads alive held within one bound together: past it the largest of them goes to the disk
// as a run. Another load that cannot spill is not asked again; this one then spills once it
// holds an eighth of the bound (below that a run would be too small to pay). False when this
// load's own spill failed (it then goes direct).
bool FKeepWithinBound(TixLoad* pld)
{
    size_t cbAll = 0;
    TixLoad* pldBig = nullptr;
    for (TixLoad* p = pldLiveFirst; p; p = p->pldNextLive) {
        cbAll += CbLoaded(p);
        if (p != pld && !p->fDirect && !p->fSpillFailed && !p->pwrite && CbLoaded(p) > CbLoaded(pld) &&
            (!pldBig || CbLoaded(p) > CbLoaded(pldBig)))
            pldBig = p;
    }
    if ((int64_t)cbAll <= cbTixLoadBound)
        return true;
    if (pldBig) {
        if (FSpillRun(pldBig))
            return true;
        pldBig->fSpillFailed = true;
    }
    if ((int64_t)CbLoaded(pld) * 8 < cbTixLoadBound)
        return true;
    return FSpillRun(pld);
}

// The entries of one record collected (TixInsertRecord's, psad its address or null).
int CollectRecord(TixLoad* pld, int op, uint32_t grfKinds, const SymRecSource* psrc, int32_t rn, const SymRec* prec,
                  const Sad* psad)
{
    Tix* ptix = pld->ptix;
    // Entries come after the ones being written: that write ends first.
    if (pld->pwrite && !(ptix->pldHeld == pld ? TixWriteHeld(ptix) : WriteLoadedEntries(pld)))
        return 0;
    if (psrc)
        pld->src = *psrc;
    if (pld->fDirect)
        return ModifyTixEntry(ptix, op, grfKinds, &pld->src, rn, prec, psad);
    if (!prec || rn < 0 || (uint32_t)rn >= rnTiraNone)
        return 0;
    if (ptix->grf & fTixReadOnly) {
        TixRaise(ptix, ercFileWriteErrorFor, ptix->szBase);
        return 0;
    }
    Sad sadOwn;
    if (!psad) {
        if (!SadFromSymbolRecord(prec, &pld->src, &sadOwn))
            return 0;
        psad = &sadOwn;
    }
    size_t cEntries = pld->entries.size(), cchText = pld->text.size();
    try {
        ForEachEntryKey(grfKinds, prec, psad, [&](const Sad* psadKey, bool fMember, int iSyl) {
            LoadEntry e;
            FillTira(&e.tira, rn, prec, psadKey->szName, fMember, iSyl);
            e.rnFile = prec->rnFile;
            const char* szKey = psadKey->szName;
            e.cUnder = (uint8_t)strspn(szKey, "_");
            e.cchKey = (uint8_t)strlen(szKey + e.cUnder);
            e.ichKey = (uint32_t)pld->text.size();
            e.cLevels = (uint8_t)(psadKey->cLevels > (uint32_t)cLevelsMax ? cLevelsMax : psadKey->cLevels);
            e.op = (uint8_t)op;
            pld->text.insert(pld->text.end(), szKey + e.cUnder, szKey + e.cUnder + e.cchKey);
            pld->text.insert(pld->text.end(), psadKey->rgInstance, psadKey->rgInstance + e.cLevels);
            pld->entries.push_back(e);
            return 1;
        });
    } catch (const std::bad_alloc&) {
        // This record's entries go in again once the memory is back, or one at a time.
        pld->entries.resize(cEntries);
        pld->text.resize(cchText);
        if (!pld->entries.empty() && FSpillRun(pld))
            return CollectRecord(pld, op, grfKinds, nullptr, rn, prec, psad);
        return GoDirect(pld) && ModifyTixEntry(ptix, op, grfKinds, &pld->src, rn, prec, psad);
    }
    if (op == opTixDelete)
        pld->cDeletes += pld->entries.size() - cEntries;
    else if (op == opTixUpdate)
        pld->cUpdates += pld->entries.size() - cEntries;
    return FKeepWithinBound(pld) ? 1 : GoDirect(pld);
}

}  // namespace

TixLoad* PtixLoadNew(Tix* ptix, const SymRecSource* psrc)
{
    if (!ptix)
        return nullptr;
    TixLoad* pld = new (std::nothrow) TixLoad{ptix, psrc ? *psrc : SymRecSource{}, !FIndexEmpty(ptix) || cbTixLoadBound == 0,
                                              {}, {}, {}};
    if (!pld)
        ErcRaiseLowMemory();
    else
        pld->LinkLive();
    return pld;
}

int TixLoadRecord(TixLoad* pld, uint32_t grfKinds, int32_t rn, const SymRec* prec)
{
    return pld ? CollectRecord(pld, opTixInsert, grfKinds, nullptr, rn, prec, nullptr) : 0;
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

void SetTixSortChunkForTest(int cEntries) { cEntriesPerSort = cEntries <= 0 ? cEntriesPerSortDefault : (size_t)cEntries; }

bool FTixHoldInserts(Tix* ptix)
{
    if (!ptix || (ptix->grf & fTixReadOnly))
        return false;
    if (!ptix->pldHeld && (ptix->pldHeld = new (std::nothrow) TixLoad{ptix, SymRecSource{}, cbTixLoadBound == 0, {}, {}, {}}))
        ptix->pldHeld->LinkLive();
    return ptix->pldHeld != nullptr;
}

bool FTixHoldsInserts(const Tix* ptix) { return ptix && FHoldingInserts(ptix); }

int32_t CTixEntriesWithHeld(const Tix* ptix)
{
    uint64_t c = ptix->cTira;
    if (FHoldingInserts(ptix)) {
        // A held delete is an entry that removes one (an update none); a delete that meets
        // nothing makes the count short until the entries are written. While they are being
        // written the blocks hold some of them already.
        const TixLoad* pld = ptix->pldHeld;
        if (pld->pwrite)
            c = (uint64_t)pld->pwrite->cTiraAtStart;
        uint64_t cHeld = CEntriesCollected(pld), cOff = 2 * pld->cDeletes + pld->cUpdates;
        c += cHeld > cOff ? cHeld - cOff : 0;
    }
    return c > INT32_MAX ? INT32_MAX : (int32_t)c;
}

int TixWriteHeld(Tix* ptix) { return TixWriteHeldInSteps(ptix, nullptr); }

int TixWriteHeldInSteps(Tix* ptix, bool (*pfnStop)())
{
    TixLoad* pld = ptix ? ptix->pldHeld : nullptr;
    if (!pld || (!pld->pwrite && pld->entries.empty() && pld->runs.empty()))
        return 1;
    int fOk;
    for (;;) {
        // The writes of a step are the index's own: nothing is held meanwhile. Between steps
        // the held entries are there again, so that whatever runs inside the stop test and uses
        // the index first ends the write.
        ptix->pldHeld = nullptr;
        fOk = StepLoadedEntries(pld);
        ptix->pldHeld = pld;
        if (fOk != 2)
            break;
        if (pfnStop && pfnStop())
            return pld->pwrite ? -1 : ptix->fHeldLost ? 0 : 1;
        if (!pld->pwrite)
            return ptix->fHeldLost ? 0 : 1;
    }
    if (!fOk) {
        // What is in the index may be short: no flush may call its files whole again.
        pld->fDirect = true;
        ptix->fHeldLost = true;
        LogError("TIX: held index entries could not be written: %s", ptix->szBase);
        TixNoteError(ptix);
    }
    return fOk;
}

void TixDropHeld(Tix* ptix)
{
    if (!ptix || !ptix->pldHeld)
        return;
    EmptyLoad(ptix->pldHeld);
}

// ---- Queries ----

int TixFind(Tix* ptix, const SymRecSource* psrc, const Sad* psadKey, int32_t rnFile, int32_t rn, bool fInterrupt,
            int* piBlock, int* piPos)
{
    if (!TixWriteHeld(ptix)) {
        *piBlock = 0;
        *piPos = -1;
        return 0;
    }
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
    if (!*szName || !TixWriteHeld(ptix))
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

bool FTixEntryAt(Tix* ptix, int iBlock, int iPos, Tira* ptira)
{
    return TixWriteHeld(ptix) && FEntryAt(ptix, iBlock, iPos, locTixEntry, ptira);
}

bool FTixEntryAtCode(Tix* ptix, uint32_t code, Tira* ptira)
{
    return TixWriteHeld(ptix) && FEntryAt(ptix, (int)(code & 0xFFFFF), (int)(code >> 20), locTixCode, ptira);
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
    if (pcur->iBlock < 0 || pcur->iPos < 0 || !TixWriteHeld(ptix))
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
    if (n < 0 || !TixWriteHeld(ptix))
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
    if (!TixWriteHeld(ptix))
        return 0;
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
