// cit.cpp: symbol lists from the index.
//
// The name search walks each asked kind from the first key that begins with the text:
//   main     the project's first index (qualified names)
//   member   member entries of the second index (a member's own name)
//   syllable syllable entries of the second index that begin with the text's first fragment,
//            kept when every fragment of the text starts a distinct fragment of the record's
//            name (ignoring case: "getName" finds GetUserName); the rank is the name's fragments.
// Up to cCotOrderedMax items the list is kept in record order without repeats (a record found
// by an earlier kind keeps that kind); a kind stops once an item takes the list past that, so
// each later kind appends at most one. The first cCotOrderedMax items are then sorted by CotCompareItems.
#include "symbols/cit.h"
#include "project/project.h"
#include "project/projdb.h"
#include "symbols/lookup.h"
#include "symbols/tagsel.h"
#include "symbols/tira.h"
#include "symbols/tixalloc.h"
#include "toolbox/erc.h"
#include "toolbox/filepath.h"
#include "toolbox/heap.h"
#include "toolbox/keyinp.h"
#include "toolbox/rex.h"
#include "toolbox/strings.h"
#include "toolbox/syllable.h"
#include "toolbox/util.h"
#include <cstring>
#include <new>

// Builds lists of symbols by walking project indexes, and reads names, texts and locations back
// from them. A list item holds no name, only its index, a position code and a packed key, so the
// accessors go back to the index or record source for the rest. Builders return a new list the
// caller releases with FreeCot, or null on failure or interruption, never a partial list. CotNames
// keeps the names of one list in memory so that PcotFilterByNames can try pattern after pattern
// without reading records again.
const char ercCitReadErrors[] = "CIT100: Database read errors while creating a symbol list.";

namespace {

// Polling for an interrupt at every entry would slow the walk, so it is done at intervals.
constexpr int cEntriesBetweenInterrupts = 20;
constexpr int cEntriesBetweenCancels = 100;
constexpr int cFindBestItems = 50;
constexpr char szEnumError[] = "TIX: Error while enumerating index.";

// Packs the record number in bits 0 to 23, the kind in 24 and 25, and the rank in 26 to 31. Record
// 5 with kind value 2 and rank 3 gives 0x0E000005. A rank above 63 would lose its top bits, hence
// the cap.
uint32_t KeyOf(int32_t rn, int kind, int rank)
{
    if (rank > 63)
        rank = 63;
    return ((uint32_t)rn & 0xFFFFFF) | (uint32_t)kind << 24 | (uint32_t)rank << 26;
}

int KindOfTira(const Tira* pt)
{
    // The syllable flag is tested first, so it wins if an entry carries both flags.
    return (pt->grf & fTiraSyllable) ? kindCotSyllable : (pt->grf & fTiraMember) ? kindCotMember : kindCotMain;
}

bool FTiraOfMask(const Tira* pt, const Ttm* pttm, bool fLocals)
{
    // An entry flagged local needs fLocals as well as a type in the mask.
    return FTtInTtm(*pttm, TtOfTira(pt)) && (fLocals || !(pt->grf & fTiraLocal));
}

// An empty text counts as blank too. Pattern filters also accept tabs as blanks; the name search
// accepts only spaces.
bool FBlanksOnly(const char* sz, bool fTabs)
{
    for (; *sz; ++sz)
        if (*sz != ' ' && !(fTabs && *sz == '\t'))
            return false;
    return true;
}

void EnumerationFailed(Tix* ptix)
{
    LogError("ERROR: %s", szEnumError);
    TixRaise(ptix, szEnumError);
}

// The project's record source and the index asked for (second: the members and fragments pair).
Tix* PtixOfProj(int32_t iproj, bool fSecond, SymRecSource* psrc)
{
    // Null when the project is not open or has no record source; the index itself may also be
    // null, so callers test the result.
    ProjRec* pproj = PprojIfOpen(iproj);
    if (!pproj || !FSymRecSourceOfProj(iproj, psrc))
        return nullptr;
    return fSecond ? pproj->ptixAux : pproj->ptixSym;
}

// The record source of the open project an index belongs to.
bool FSrcOfTix(const Tix* ptix, SymRecSource* psrc)
{
    // An item knows its index but not its project, so the open projects are searched for the one
    // that owns it as either index.
    for (int32_t iproj = 0; iproj < cProjSlots; ++iproj) {
        ProjRec* pproj = PprojIfOpen(iproj);
        if (pproj && ptix && (pproj->ptixSym == ptix || pproj->ptixAux == ptix))
            return FSymRecSourceOfProj(iproj, psrc);
    }
    return false;
}

int CompareItemsV(const void* pv1, const void* pv2)
{
    return CotCompareItems((const CotItem*)pv1, (const CotItem*)pv2);
}

// What a name search shares between its kinds.
struct NameSearch {
    Cot*         pcot;
    SymRecSource src;
    Ttm          ttm;
    bool         fLocals;
    bool         fCase;
    bool         fInterrupt;
    int          cSeen;
};

// Adds an item: ordered by record and unique while the list is small, appended after.
bool FCotAddItem(Cot* pcot, Tix* ptix, uint32_t code, uint32_t key)
{
    CotItem item = {ptix, code, key};
    int c = pcot->items.count;
    int i = c;
    // The binary search relies on record order, so the list must not be sorted otherwise until all
    // kinds are done. With records 3, 8 and 12, adding 10 ends at lo = 2 and goes in before 12,
    // while adding 8 finds itself at 1.
    if (c <= cCotOrderedMax) {
        uint32_t rn = key & 0xFFFFFF;
        int lo = 0, hi = c;
        while (lo < hi) {
            int mid = (lo + hi) / 2;
            if ((PcotItemAt(pcot, mid)->key & 0xFFFFFF) < rn)
                lo = mid + 1;
            else
                hi = mid;
        }
        // A repeat is a success, not an error: the item found by the earlier kind stays as it is.
        if (lo < c && (PcotItemAt(pcot, lo)->key & 0xFFFFFF) == rn)
            return true;
        i = lo;
    }
    // Null here means memory ran out, the only way this function returns false.
    return pcot->items.PInsert(i, 1, &item) != nullptr;
}

enum KindResult { kindDone, kindFailed, kindInterrupted, kindNoMemory };

// One kind's walk from the first key beginning with szText. psylText: the text's fragments for
// the syllable kind.
KindResult CotSearchKind(NameSearch* ps, Tix* ptix, int kind, const char* szText, const SyllableSet* psylText)
{
    int iBlock = 0, iPos = 0;
    const char* pch = szText;
    // A text that is empty or all underscores gives no items. pch serves only this test; the
    // search below still uses szText with its underscores.
    while (*pch == '_')
        ++pch;
    if (!*pch)
        return kindDone;
    TixFindByName(ptix, &ps->src, szText, ps->fInterrupt, &iBlock, &iPos);
    // A negative position can mean a stop by the user or a read failure, so the interrupt state is
    // asked to tell them apart.
    if (iPos < 0)
        return FCheckInterruptIf(ps->fInterrupt) ? kindInterrupted : kindFailed;
    // Fragments are matched ignoring case whatever the text's case.
    bool fCase = ps->fCase && kind != kindCotSyllable;
    // The second fragment serves as a quick test before the name is split. A match needs every
    // fragment to occur in the name, so this test rejects no true match.
    char szSecond[256] = "";
    if (psylText && psylText->count > 1)
        GetSyllable(psylText, 1, szSecond);
    TixCursor cur = {iBlock, iPos};
    for (;;) {
        if (ps->fInterrupt && ++ps->cSeen % cEntriesBetweenInterrupts == 0 && FCheckInterrupt())
            return kindInterrupted;
        Tira tira;
        // The walk ended normally only if the cursor has passed the last block; stopping earlier
        // means an entry could not be read.
        if (!FTixNextEntry(ptix, &cur, &tira))
            return cur.iBlock >= CTxbOfTix(ptix) ? kindDone : kindFailed;
        char szKey[256];
        Sad sadKey;
        SymRec rec;
        if (!FTiraKeyOfEntry(&tira, &ps->src, szKey, &sadKey, &rec))
            return kindFailed;
        // Matching keys lie together, so the first key without the prefix ends the walk. This
        // comes before the filters below, so that skipped entries cannot carry the walk past the
        // end of the range.
        if (ComparePrefixName(szText, szKey) != 0)
            return kindDone;
        if (KindOfTira(&tira) != kind || !FTiraOfMask(&tira, &ps->ttm, ps->fLocals))
            continue;
        // Skips rather than stops, since a key in the right case may still follow one in another
        // case.
        if (fCase && !FPrefixSz(szKey, szText))
            continue;
        int rank = 0;
        if (kind == kindCotSyllable) {
            Sad sad;
            if (!SadFromSymbolRecord(&rec, &ps->src, &sad))
                return kindFailed;
            if (szSecond[0] && !PchFindSzNoCase(szSecond, sad.szName))
                continue;
            SyllableSet sylName;
            // The rank is the fragment count: "getName" matches GetUserName with rank 3, and sorts
            // it after a match with only two fragments.
            rank = SplitIntoSyllables(sad.szName, &sylName);
            if (!FMatchSyllables(psylText, &sylName))
                continue;
        }
        // The cursor already stands past the entry just returned, so one is taken off its
        // position.
        uint32_t code = TixPositionCode(cur.iBlock, cur.iPos - 1);
        if (!FCotAddItem(ps->pcot, ptix, code, KeyOf(RnOfTira(&tira), kind, rank)))
            return kindNoMemory;
        if (ps->pcot->items.count > cCotOrderedMax)
            return kindDone;
    }
}

// Reports the failure globally, in the log and on the index itself. Running out of memory or being
// interrupted does not come through here.
void CitReadErrors(Tix* ptix)
{
    ErcSet(ercCitReadErrors);
    LogError("Cit.c, 1: read errors while creating a list.");
    if (ptix) {
        ptix->grf |= fTixError;
        snprintf(ptix->szErr, sizeof ptix->szErr, "%s", ercCitReadErrors);
    }
}

}  // namespace

Cot* CotNew()
{
    Cot* pcot = (Cot*)PvAlloc(sizeof(Cot));
    if (!pcot)
        return nullptr;
    // PvAlloc does not run constructors, so the array is constructed in place; FreeCot calls its
    // destructor by hand to match.
    new (&pcot->items) Plex(sizeof(CotItem), 100, false);
    pcot->items.growStep = 100;
    // A missing block means the array's first allocation failed, so the list is given up.
    if (!pcot->items.hBlock) {
        FreeCot(pcot);
        return nullptr;
    }
    return pcot;
}

void FreeCot(Cot* pcot)
{
    if (!pcot)
        return;
    // The array must release its own block before the memory that contains it is freed.
    pcot->items.~Plex();
    FreePv(pcot);
}

Cot* PcotNewCopyOfTix(Tix* ptix, const Ttm* pttm)
{
    if (!ptix)
        return nullptr;
    // The count reports a failure only through the index's error flag.
    uint32_t grfErrBefore = ptix->grf & fTixError;
    // The flag is cleared so that an error from before is not taken for a failure of this count.
    // It is put back by OR, so a new error stays set as well.
    ptix->grf &= ~fTixError;
    int32_t c = CTixEntriesOfTypes(ptix, pttm);
    bool fCountFailed = (ptix->grf & fTixError) != 0;
    ptix->grf |= grfErrBefore;
    if (fCountFailed)
        return nullptr;
    if (FTraceMode())
        LogMsg("count=%d", (int)c);
    Cot* pcot = CotNew();
    // Room for the counted entries is reserved up front so that the appends below need not grow
    // the array step by step.
    if (!pcot || (c > 0 && !pcot->items.Resize(c))) {
        FreeCot(pcot);
        return nullptr;
    }
    // Resetting the count keeps the reserved room but makes the first append land at index 0.
    pcot->items.count = 0;
    bool fLocals = FTtInTtm(*pttm, ttLocalsPseudo);
    bool fOk = true;
    TixBeginWalk(ptix);
    TixCursor cur = {0, 0};
    Tira tira;
    while (FTixNextEntry(ptix, &cur, &tira)) {
        if (!FTiraOfMask(&tira, pttm, fLocals))
            continue;
        // The rank stays 0 because no name is matched here. Items remain in index order and are
        // not sorted.
        CotItem item = {ptix, TixPositionCode(cur.iBlock, cur.iPos - 1), KeyOf(RnOfTira(&tira), KindOfTira(&tira), 0)};
        if (!pcot->items.PInsert(-1, 1, &item)) {
            fOk = false;
            break;
        }
    }
    if (fOk && cur.iBlock < CTxbOfTix(ptix)) {
        EnumerationFailed(ptix);
        fOk = false;
    }
    // Reached on failure too, so each TixBeginWalk gets its TixEndWalk.
    TixEndWalk(ptix);
    if (!fOk) {
        FreeCot(pcot);
        return nullptr;
    }
    return pcot;
}

Cot* PcotBuildWithRexFilter(const Ttm* pttm, int32_t iproj, const char* szPattern, bool fNoInterrupt)
{
    SymRecSource src;
    Tix* ptix = PtixOfProj(iproj, false, &src);
    if (!ptix)
        return nullptr;
    // A blank pattern filters nothing, so the whole index is copied without reading any record.
    if (FBlanksOnly(szPattern, true))
        return PcotNewCopyOfTix(ptix, pttm);
    REX* prex = nullptr;
    int r = FNewRex(rexPcre, szPattern, true, false, false, &prex);
    if (r != 1) {
        // Only a negative result leaves an error to show; other failures end quietly with null.
        // Deleting a null prex is harmless.
        if (r < 0)
            ErcAlertPending();
        delete prex;
        return nullptr;
    }
    Cot* pcot = CotNew();
    bool fOk = pcot != nullptr;
    bool fLocals = FTtInTtm(*pttm, ttLocalsPseudo);
    TixBeginWalk(ptix);
    TixCursor cur = {0, 0};
    Tira tira;
    uint32_t tickPolled = 0;
    // fOk is tested before the next entry is fetched, so a failed insert ends the walk. Counting
    // starts at 1, which puts the first cancel poll at entry 100; entries of other types count as
    // well.
    for (int cSeen = 1; fOk && FTixNextEntry(ptix, &cur, &tira); ++cSeen) {
        if (!fNoInterrupt && cSeen % cEntriesBetweenCancels == 0 && FUserCancelPolled(&tickPolled)) {
            fOk = false;
            break;
        }
        if (!FTiraOfMask(&tira, pttm, fLocals))
            continue;
        SymRec rec;
        if (!src.pfnRead(src.ctx, RnOfTira(&tira), &rec)) {
            EnumerationFailed(ptix);
            fOk = false;
            break;
        }
        char szName[80];
        // Names are cut to 79 bytes to leave room for the terminator in the buffer.
        int cch = rec.cchName > 79 ? 79 : rec.cchName;
        memcpy(szName, rec.rgchName, cch);
        szName[cch] = 0;
        // One expression object serves all the names, so its position is set back to the start
        // before each match.
        SetRexIch(prex, 0);
        if (!FMatchRex(prex, szName, cch))
            continue;
        CotItem item = {ptix, TixPositionCode(cur.iBlock, cur.iPos - 1), KeyOf(RnOfTira(&tira), KindOfTira(&tira), 0)};
        if (!pcot->items.PInsert(-1, 1, &item))
            fOk = false;
    }
    // A cancelled walk also stops before the last block; fOk is already false then, so it is not
    // reported as a read error.
    if (fOk && cur.iBlock < CTxbOfTix(ptix)) {
        EnumerationFailed(ptix);
        fOk = false;
    }
    TixEndWalk(ptix);
    delete prex;
    if (!fOk) {
        FreeCot(pcot);
        return nullptr;
    }
    return pcot;
}

// For the names "ab" and "cde", ich holds 0, 2, 5 and rgch holds "abcde", so item 1 is bytes 2 up
// to 5. The extra last offset gives the final name its end.
struct CotNames {
    Plex ich;    // uint32_t: item i's name is rgch[ich[i]] up to rgch[ich[i + 1]]
    Plex rgch;   // the names one after another, no terminators
};

CotNames* PcotNamesNew(const Cot* pcot, int32_t iproj)
{
    SymRecSource src;
    if (!FSymRecSourceOfProj(iproj, &src))
        return nullptr;
    CotNames* pnames = (CotNames*)PvAlloc(sizeof(CotNames));
    if (!pnames)
        return nullptr;
    int c = CCot(pcot);
    // Both arrays are constructed before anything can fail, because FreeCotNames destroys both.
    new (&pnames->ich) Plex(sizeof(uint32_t), 0, false);
    new (&pnames->rgch) Plex(1, 0, false);
    // Names average well under 32 bytes: one growth or two.
    pnames->rgch.growStep = 65536;
    // Room is reserved at 24 bytes a name, then the count is set back to 0 so that names are
    // appended from the start.
    bool fOk = pnames->ich.Resize(c + 1) && pnames->rgch.Resize(c * 24) && (pnames->rgch.count = 0, true);
    for (int i = 0; fOk && i < c; ++i) {
        SymRec rec;
        if (!src.pfnRead(src.ctx, RnOfCotItem(PcotItemAt(pcot, i)), &rec)) {
            fOk = false;
            break;
        }
        *(uint32_t*)pnames->ich.At(i) = (uint32_t)pnames->rgch.count;
        int cch = rec.cchName > 79 ? 79 : rec.cchName;
        // An empty name inserts nothing and must not count as a failure. Names are cut at 79
        // bytes, which the buffer in PcotFilterByNames depends on.
        fOk = cch == 0 || pnames->rgch.PInsert(-1, cch, rec.rgchName) != nullptr;
    }
    if (!fOk) {
        FreeCotNames(pnames);
        return nullptr;
    }
    *(uint32_t*)pnames->ich.At(c) = (uint32_t)pnames->rgch.count;
    return pnames;
}

void FreeCotNames(CotNames* pnames)
{
    if (!pnames)
        return;
    pnames->ich.~Plex();
    pnames->rgch.~Plex();
    FreePv(pnames);
}

// pnames must have been built from this same list, unchanged since, because item i is paired with
// offset i. The source list stays untouched and the result keeps its order.
Cot* PcotFilterByNames(const Cot* pcot, const CotNames* pnames, const char* szPattern, bool fNoInterrupt)
{
    int c = CCot(pcot);
    Cot* pcotNew = CotNew();
    if (!pcotNew)
        return nullptr;
    if (FBlanksOnly(szPattern, true)) {
        if (c > 0 && !pcotNew->items.PInsert(-1, c, pcot->items.pData)) {
            FreeCot(pcotNew);
            return nullptr;
        }
        return pcotNew;
    }
    REX* prex = nullptr;
    int r = FNewRex(rexPcre, szPattern, true, false, false, &prex);
    if (r != 1) {
        if (r < 0)
            ErcAlertPending();
        delete prex;
        FreeCot(pcotNew);
        return nullptr;
    }
    bool fOk = true;
    uint32_t tickPolled = 0;
    const char* pchNames = (const char*)pnames->rgch.pData;
    for (int i = 0; fOk && i < c; ++i) {
        // Unlike the index walk, this counts from 0, so it polls once before the first name.
        if (!fNoInterrupt && i % cEntriesBetweenCancels == 0 && FUserCancelPolled(&tickPolled)) {
            fOk = false;
            break;
        }
        uint32_t ich = *(const uint32_t*)pnames->ich.At(i), ichEnd = *(const uint32_t*)pnames->ich.At(i + 1);
        // The runtime's matcher reads a terminated text.
        char szName[80];
        memcpy(szName, pchNames + ich, ichEnd - ich);
        szName[ichEnd - ich] = 0;
        SetRexIch(prex, 0);
        // The insert is tried only for a match, so a name that does not match leaves fOk alone.
        if (FMatchRex(prex, szName, (int)(ichEnd - ich)) && !pcotNew->items.PInsert(-1, 1, PcotItemAt(pcot, i)))
            fOk = false;
    }
    delete prex;
    if (!fOk) {
        FreeCot(pcotNew);
        return nullptr;
    }
    return pcotNew;
}

Cot* PcotBuildSymbolSearch(uint32_t grfKinds, const Ttm* pttm, int32_t iproj, const char* szText, bool fInterrupt)
{
    NameSearch ns = {};
    Tix* ptixMain = PtixOfProj(iproj, false, &ns.src);
    if (!ptixMain)
        return nullptr;
    // The project is known to be open, since PtixOfProj has just succeeded. The second index may
    // still be null, and the passes that need it are then skipped.
    Tix* ptixSecond = PprojIfOpen(iproj)->ptixAux;
    // A blank text lists the whole first index whatever kinds were asked for, and the result does
    // not carry fCotNameSearch.
    if (FBlanksOnly(szText, false))
        return PcotNewCopyOfTix(ptixMain, pttm);
    Cot* pcot = CotNew();
    if (!pcot)
        return nullptr;
    pcot->grf |= fCotNameSearch;
    ns.pcot = pcot;
    ns.ttm = *pttm;
    snprintf(pcot->szText, sizeof pcot->szText, "%s", szText);
    bool fCalls = false;
    // A parenthesis asks for functions and prototypes only, replacing the caller's types: "Open ("
    // becomes "Open" once the blanks at the end are trimmed.
    for (char* pch = pcot->szText; *pch; ++pch)
        if (*pch == '(') {
            *pch = ' ';
            fCalls = true;
        }
    if (fCalls)
        ns.ttm = ttmFunctionOrProto;
    for (size_t cch = strlen(pcot->szText); cch > 0 && pcot->szText[cch - 1] == ' ';)
        pcot->szText[--cch] = 0;
    // Worked out from ns.ttm, not pttm, so it must follow the possible replacement of the types
    // above.
    ns.fLocals = FTtInTtm(ns.ttm, ttLocalsPseudo);
    ns.fCase = FNameWantsCase(pcot->szText);
    ns.fInterrupt = fInterrupt;

    KindResult res = kindDone;
    Tix* ptixFailed = nullptr;
    struct Pass {
        uint32_t grf;
        int kind;
        Tix* ptix;
    } rgpass[] = {{grfCotMain, kindCotMain, ptixMain},
                  {grfCotMember, kindCotMember, ptixSecond},
                  {grfCotSyllables, kindCotSyllable, ptixSecond}};
    // The order of the passes matters: a record found in an earlier pass keeps that kind, and
    // CotCompareItems puts kind before all else.
    for (const Pass& pass : rgpass) {
        if (!(grfKinds & pass.grf) || !pass.ptix)
            continue;
        TixBeginWalk(pass.ptix);
        if (pass.kind == kindCotSyllable) {
            SyllableSet sylText;
            if (SplitIntoSyllables(pcot->szText, &sylText) > 0) {
                char szFirst[256];
                GetSyllable(&sylText, 0, szFirst);
                // The walk starts at the text's first fragment, "get" for "getName", and the full
                // set is passed along to check the others.
                res = CotSearchKind(&ns, pass.ptix, pass.kind, szFirst, &sylText);
            }
        } else {
            res = CotSearchKind(&ns, pass.ptix, pass.kind, pcot->szText, nullptr);
        }
        TixEndWalk(pass.ptix);
        if (res != kindDone) {
            // Remembered so that the read error is marked on the index that failed, not on the
            // main one.
            ptixFailed = pass.ptix;
            break;
        }
    }
    if (res != kindDone) {
        if (res == kindFailed)
            CitReadErrors(ptixFailed);
        FreeCot(pcot);
        return nullptr;
    }
    int cSort = pcot->items.count < cCotOrderedMax ? pcot->items.count : cCotOrderedMax;
    if (cSort > 1) {
        // Plex::Sort sorts the whole array: the appended tail is set aside for it.
        int cAll = pcot->items.count;
        pcot->items.count = cSort;
        // This ends the record order that FCotAddItem needs, so nothing may be added through it
        // afterwards.
        pcot->items.Sort(CompareItemsV);
        pcot->items.count = cAll;
    }
    return pcot;
}

// szOut is left empty for an index out of range or a project without a record source.
void CotItemText(const Cot* pcot, int i, int32_t iproj, char* szOut)
{
    szOut[0] = 0;
    SymRecSource src;
    if (i < 0 || i >= CCot(pcot) || !FSymRecSourceOfProj(iproj, &src))
        return;
    const CotItem* pitem = PcotItemAt(pcot, i);
    TixDescribeAtCode(pitem->ptix, &src, pitem->code, szOut);
}

void CotItemName(const Cot* pcot, int i, int32_t iproj, char* szOut)
{
    szOut[0] = 0;
    SymRecSource src;
    Tira tira;
    if (!CotItemEntry(pcot, i, &tira) || !FSymRecSourceOfProj(iproj, &src))
        return;
    unsigned char st[80];
    TiraName(&tira, &src, st);
    // The name arrives with its length in the first byte and no terminator, so it is copied from
    // the second byte and then terminated.
    memcpy(szOut, st + 1, st[0]);
    szOut[st[0]] = 0;
}

bool CotItemLocation(const Cot* pcot, int i, int32_t iproj, TagLoc* ploc)
{
    // Cleared first, so a caller never sees an old location after a failure.
    ClearTagLoc(ploc);
    Tira tira;
    return CotItemEntry(pcot, i, &tira) && TagLocFromProjRecord(iproj, RnOfTira(&tira), ploc);
}

bool CotItemEntry(const Cot* pcot, int i, Tira* ptira)
{
    if (i < 0 || i >= CCot(pcot))
        return false;
    const CotItem* pitem = PcotItemAt(pcot, i);
    // The position code leads back to the entry in the item's own index.
    return pitem->ptix && FTixEntryAtCode(pitem->ptix, pitem->code, ptira);
}

// Returns -1 only for an empty list; otherwise some item is chosen, the first if nothing matches.
// Only the first 50 items are considered.
int CotFindBest(const Cot* pcot, const char* szName)
{
    int c = CCot(pcot);
    if (c == 0)
        return -1;
    if (c > cFindBestItems)
        c = cFindBestItems;
    // The texts are fetched once, since up to five passes compare them. An item whose project is
    // no longer open keeps an empty text.
    char rgsz[cFindBestItems][256];
    for (int i = 0; i < c; ++i) {
        const CotItem* pitem = PcotItemAt(pcot, i);
        SymRecSource src;
        rgsz[i][0] = 0;
        if (FSrcOfTix(pitem->ptix, &src))
            TixDescribeAtCode(pitem->ptix, &src, pitem->code, rgsz[i]);
    }
    // Each pass covers all candidates before a weaker test is tried, so a better match further
    // down wins. For "Open" among "ReOpen", "openFile" and "OpenFile" there is no exact match, and
    // the case-sensitive prefix test picks index 2.
    for (int i = 0; i < c; ++i)
        if (strcmp(rgsz[i], szName) == 0)
            return i;
    for (int i = 0; i < c; ++i)
        if (FPrefixSz(rgsz[i], szName))
            return i;
    for (int i = 0; i < c; ++i)
        if (FPrefixSzNoCase(rgsz[i], szName))
            return i;
    for (int i = 0; i < c; ++i)
        if (strstr(rgsz[i], szName))
            return i;
    for (int i = 0; i < c; ++i)
        if (PchFindSzNoCase(szName, rgsz[i]))
            return i;
    return 0;
}

// Orders by kind, then for syllable items by rank, then by the weight of the symbol's type, and
// last by position, which settles ties the same way each time.
int CotCompareItems(const CotItem* pa, const CotItem* pb)
{
    int ka = KindOfCotItem(pa), kb = KindOfCotItem(pb);
    if (ka != kb)
        return ka < kb ? -1 : 1;
    if (ka == kindCotSyllable && RankOfCotItem(pa) != RankOfCotItem(pb))
        return RankOfCotItem(pa) < RankOfCotItem(pb) ? -1 : 1;
    Tira ta, tb;
    // An entry that cannot be read gets a weight of 10000 instead of failing the comparison, since
    // a sort callback has no way to report an error.
    int wa = FTixEntryAtCode(pa->ptix, pa->code, &ta) ? WeightOfType(TtOfTira(&ta)) : 10000;
    int wb = FTixEntryAtCode(pb->ptix, pb->code, &tb) ? WeightOfType(TtOfTira(&tb)) : 10000;
    if (wa != wb)
        return wa < wb ? -1 : 1;
    return ComparePositionCodes(pa->code, pb->code);
}
