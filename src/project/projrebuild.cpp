// projrebuild.cpp: rebuild, reclaim and re-index of a project's derived data.
#include "project/projrebuild.h"
#include "doc/doc.h"
#include "doc/doclang.h"
#include "doc/workspace.h"
#include "project/cmdproj.h"
#include "project/project.h"
#include "project/projconf.h"
#include "project/projdb.h"
#include "project/projset.h"
#include "project/projsync.h"
#include "shell/appidle.h"
#include "shell/config.h"
#include "shell/dta.h"
#include "symbols/tira.h"
#include "symbols/tix.h"
#include "toolbox/dlgalert.h"
#include "toolbox/erc.h"
#include "toolbox/file.h"
#include "toolbox/filepath.h"
#include "toolbox/heap.h"
#include "toolbox/stl.h"
#include "toolbox/strings.h"
#include "toolbox/winuni.h"
#include <climits>
#include <cstdio>
#include <cstring>

namespace {

// FReclaimAndChain sets this bit in every live symbol record's typeWord and FChainFile clears it
// in each record it keeps. Whatever still carries it after the chain walk is unreachable and is
// deleted.
constexpr uint32_t bitRecReclaim = 1u << 25;
// Exclusive limit in FSaneRec: a name of 79 bytes passes, one of 80 ends its chain.
constexpr int cchNameSane = 80;
constexpr int cRecsPerProgress = 100;
// FReindexSymbols uses it twice: as the records reserved for each file, and as the number of
// records between two progress steps.
constexpr int cSymsReservedPerFile = 50;
const char szRebuilt[] = "Project: %s has been rebuilt.";
const char szNotRebuilt[] = "Project: %s has NOT been rebuilt.";
const char szRebuildPhase[] = "Rebuilding project: %s\n%s";

// Compared with iRenameStep in FMovePair, which counts every call, so at most one call after a
// reset fails on purpose.
int iRenameFailStep = -1;   // the test seam's step, -1 never
int iRenameStep = 0;

// The rebuild works on a project whose open has not finished: the project layer's operations it
// calls take only open projects, so it counts as open while the work runs.
class OpenForWork {
public:
    // Clears fprojNotOpen only when it was set, and remembers that, so nesting works: an inner
    // object finds the flag already clear and leaves it to the outer one.
    explicit OpenForWork(ProjRec* pproj) : pproj_(pproj), fWasNotOpen_(pproj && (pproj->flags & fprojNotOpen))
    {
        if (fWasNotOpen_)
            pproj_->flags &= ~fprojNotOpen;
    }
    // The work may have closed the project (FRebuildProjectFiles does so on failure), so pproj_
    // can point at a record that is gone. The pointer is looked up in the slots and compared
    // before it is followed; without a match the flag is left alone.
    ~OpenForWork()
    {
        if (fWasNotOpen_ && PprojOf(IprojOfRec()) == pproj_)
            pproj_->flags |= fprojNotOpen;
    }
    OpenForWork(const OpenForWork&) = delete;
    OpenForWork& operator=(const OpenForWork&) = delete;

private:
    int32_t IprojOfRec() const
    {
        for (int32_t iproj = 0; iproj < cProjSlots; ++iproj)
            if (OpenProjects[iproj] == pproj_)
                return iproj;
        return -1;
    }
    ProjRec* pproj_;
    bool fWasNotOpen_;
};

// A progress step: true when the user cancelled.
bool FCancelAt(int pos) { return FProgressUpdate(pos); }

// FreeListProgress is handed only a record number, so the start of the current phase reaches it
// through this variable. FRebuildProject sets it to 0 for the file records and to cFiles for the
// symbol records.
int posFreeListBase = 0;
int FreeListProgress(int32_t rn) { return FCancelAt(posFreeListBase + rn) ? 1 : 0; }

// One bit per record: the records one walk has taken.
class RecBits {
public:
    // A negative count is taken as 0. The extra byte keeps the allocation above zero: 10 records
    // give 17 / 8 + 1 = 3 bytes, no records give 1.
    explicit RecBits(int32_t cRec) : c_(cRec > 0 ? cRec : 0)
    {
        pb_ = (uint8_t*)PvAlloc((uint32_t)(c_ + 7) / 8 + 1);
    }
    ~RecBits() { FreePv(pb_); }
    RecBits(const RecBits&) = delete;
    RecBits& operator=(const RecBits&) = delete;
    bool FOk() const { return pb_ != nullptr; }
    // Sets the bit; true when it was set already (or rn lies outside).
    bool FTestAndSet(int32_t rn)
    {
        // An outside number reads as already taken, so a corrupt link ends the caller's walk
        // instead of touching memory beyond the bits.
        if (rn < 0 || rn >= c_)
            return true;
        // Record 13 is bit 5 of byte 1: 13 >> 3 is 1, 13 & 7 is 5, and the mask is 0x20.
        uint8_t bit = (uint8_t)(1u << (rn & 7));
        bool f = (pb_[rn >> 3] & bit) != 0;
        pb_[rn >> 3] |= bit;
        return f;
    }

private:
    int32_t c_;
    uint8_t* pb_;
};

// Goes through the database handle, not the project, since the rebuild calls it on handles it was
// given. False covers both a record that is not live and one that cannot be decoded.
bool FReadFileRecOf(Hfdb hfdbProj, int32_t rn, FileRec* prec)
{
    uint8_t rgb[cbFileRec];
    return FGetLiveRec(hfdbProj, rn, rgb) && FDecodeFileRec(hfdbProj, rgb, prec);
}

bool FWriteFileRecOf(Hfdb hfdbProj, int32_t rn, const FileRec* prec)
{
    uint8_t rgb[cbFileRec];
    EncodeFileRec(prec, rgb);
    return FPutRec(hfdbProj, rn, rgb) != 0;
}

// The record may stay in a rebuilt chain.
bool FSaneRec(const SymRec* prec)
{
    // A name holding a zero byte would be another name as an index key.
    return prec->rnParent == rnChainEnd && prec->cchName < cchNameSane &&
           !memchr(prec->rgchName, 0, prec->cchName) && TtOfSymRec(prec) <= ttMax &&
           prec->lnName >= 0 && prec->ichName >= 0 && prec->lnFirst >= 0 && prec->ichFirst >= 0 && prec->lnLast >= 0 &&
           prec->ichLast >= 0;
}

// Gives the file record the same zero time that FChainFile gives a file whose chain it cut. A
// record that cannot be read, or already has 0, is left as it is, and a failing write is not
// reported.
void ZeroWriteTime(Hfdb hfdbProj, int32_t rnFile)
{
    FileRec rec;
    if (FReadFileRecOf(hfdbProj, rnFile, &rec) && rec.ftWrite != 0) {
        rec.ftWrite = 0;
        FWriteFileRecOf(hfdbProj, rnFile, &rec);
    }
}

// Walks file c's chain from its first symbol; see FReclaimAndChain.
bool FChainFile(Hfdb hfdbProj, Hfdb hfdbSym, int32_t rnFile, FileRec* pfile, RecBits* pbits, int32_t* pcLeft, int* ppos)
{
    // The last record kept and its number. When the walk stops early, this is the record that must
    // become the end of the chain.
    int32_t rnPrev = -1;
    SymRec recPrev = {};
    bool fEarly = false;
    for (int32_t rn = pfile->rnFirstSym; rn != rnChainEnd;) {
        SymRec rec;
        // The budget is shared by all files and starts at the number of symbol records, so links
        // that run in a circle or into other chains cannot keep the rebuild walking.
        if (--*pcLeft < 0 || !FGetLiveRec(hfdbSym, rn, &rec)) {
            fEarly = true;
            break;
        }
        // Tested before the bit is set: the record stays untaken, so its own file's chain can
        // still claim it. Both files get a zero write time, the owner here and this file at the
        // cut below.
        if (rec.rnFile != rnFile) {
            LogWarning("Rebuild: record %d of file %d ends a chain of file %d", (int)rn, (int)rec.rnFile, (int)rnFile);
            ZeroWriteTime(hfdbProj, rec.rnFile);
            fEarly = true;
            break;
        }
        // A record already taken means two chains meet or one loops. Keeping it twice would put
        // its symbols under two links.
        if (pbits->FTestAndSet(rn) || !FSaneRec(&rec)) {
            fEarly = true;
            break;
        }
        // Only top-level records survive, as FSaneRec demands an empty rnParent. The child link is
        // dropped, the children keep their reclaim bit and are deleted later, and the file's write
        // time is zeroed because its symbols are no longer complete.
        if (rec.rnFirstChild != rnChainEnd) {
            rec.rnFirstChild = rnChainEnd;
            if (pfile->ftWrite != 0) {
                pfile->ftWrite = 0;
                if (!FWriteFileRecOf(hfdbProj, rnFile, pfile))
                    return false;
            }
        }
        // Clearing the mark is what saves the record from the last pass of FReclaimAndChain.
        rec.typeWord &= ~bitRecReclaim;
        if (!FPutRec(hfdbSym, rn, &rec))
            return false;
        rnPrev = rn;
        recPrev = rec;
        rn = rec.rnNext;
        // A cancel returns the same false as a failed write; FReclaimAndChain passes it on and the
        // whole rebuild fails.
        if (FCancelAt(++*ppos))
            return false;
    }
    if (!fEarly)
        return true;
    // In a chain 5, 9, 12 where 12 is bad, record 9 is written again with an empty link, and 12
    // keeps its reclaim bit. If the very first record is bad, the file's chain becomes empty
    // instead.
    if (rnPrev >= 0) {
        recPrev.rnNext = rnChainEnd;
        if (!FPutRec(hfdbSym, rnPrev, &recPrev))
            return false;
    } else {
        pfile->rnFirstSym = rnChainEnd;
    }
    pfile->ftWrite = 0;
    return FWriteFileRecOf(hfdbProj, rnFile, pfile);
}

// The top-level records of a file's chain, each given to pfn; false when pfn fails. The walk is
// bounded as every walk here is.
template <typename F>
bool FForEachTopRec(Hfdb hfdbSym, const FileRec& file, RecBits* pbits, int32_t* pcLeft, F pfn)
{
    // A bad, repeated or over-budget link ends this file's walk with true, so the caller goes on
    // to the next file. Unlike FChainFile, nothing is repaired here.
    for (int32_t rn = file.rnFirstSym; rn != rnChainEnd;) {
        SymRec rec;
        if (--*pcLeft < 0 || pbits->FTestAndSet(rn) || !FGetLiveRec(hfdbSym, rn, &rec))
            return true;
        if (!pfn(rn, rec))
            return false;
        rn = rec.rnNext;
    }
    return true;
}

Tix* PtixCreateAt(const char* szBase, const char* szExt)
{
    char szPath[256];
    MakePathWithExt(szBase, szExt, szPath);
    return TixCreate(szPath);
}

void DiscardTix(Tix** pptix)
{
    TixDiscard(*pptix);
    *pptix = nullptr;
}

void CloseTixOf(Tix** pptix)
{
    TixClose(*pptix);
    *pptix = nullptr;
}

// The record's entries in both pairs.
// The two new indexes of a rebuild or re-index, filled by bulk loads.
struct IndexLoads {
    // The second load is tried only after the first succeeded, so FOk needs to test pldAux alone.
    // This relies on pldSym being declared before pldAux, as members are initialized in
    // declaration order.
    IndexLoads(Tix* ptixSym, Tix* ptixAux, const SymRecSource* psrc)
        : pldSym(PtixLoadNew(ptixSym, psrc)), pldAux(pldSym ? PtixLoadNew(ptixAux, psrc) : nullptr)
    {
    }
    // Frees the loads that were not finished; FFinish sets each pointer to null once it has handed
    // the load over.
    ~IndexLoads()
    {
        TixLoadFree(pldSym);
        TixLoadFree(pldAux);
    }
    IndexLoads(const IndexLoads&) = delete;
    IndexLoads& operator=(const IndexLoads&) = delete;
    bool FOk() const { return pldAux != nullptr; }
    // Each record goes into the main index. The second index takes it only when the project's
    // index flags are not zero; with zero flags that index is still created and finished, but
    // stays empty.
    bool FAdd(uint32_t grfIndex, int32_t rn, const SymRec* prec)
    {
        return TixLoadRecord(pldSym, grfTixMain, rn, prec) && (!grfIndex || TixLoadRecord(pldAux, grfIndex, rn, prec));
    }
    // The second finish is called before fOk is tested, so both loads are ended even if the first
    // one fails.
    bool FFinish()
    {
        bool fOk = TixLoadFinish(pldSym);
        pldSym = nullptr;
        fOk = TixLoadFinish(pldAux) && fOk;
        pldAux = nullptr;
        return fOk;
    }
    TixLoad* pldSym;
    TixLoad* pldAux;
};

// Ends a rebuild that has begun its progress display. The failures in FRebuildProject before that
// point must not come here, as EndProgress would have no matching start. The database handles stay
// with the project.
void FailRebuild(ProjRec* pproj, const char* szBase)
{
    if (pproj->fnFileIndex != fnNil)
        CloseFn(pproj->fnFileIndex);
    pproj->fnFileIndex = fnNil;
    DiscardTix(&pproj->ptixSym);
    DiscardTix(&pproj->ptixAux);
    EndProgress();
    AlertWarning(szNotRebuilt, szBase);
}

// ---- The swap of a re-index ----

// Moves both files of a pair; a failing second move puts the first back.
bool FMovePair(const char* szFrom, const char* szTo)
{
    // The calls that undo a move are counted too. With both old pairs present and step 2 chosen,
    // calls 0 and 1 move the old pairs away, call 2 fails, and calls 3 and 4 bring them back.
    if (iRenameStep++ == iRenameFailStep) {
        ErcSet(ercCannotCreateFile, szTo);
        return false;
    }
    // A pair is one base name with "b" or "d" appended: "x.corp_xs" stands for "x.corp_xsb" and
    // "x.corp_xsd". The buffers are 260 bytes, so a 255-character base still has room for the
    // letter.
    char szFromB[260], szFromD[260], szToB[260], szToD[260];
    snprintf(szFromB, sizeof szFromB, "%sb", szFrom);
    snprintf(szFromD, sizeof szFromD, "%sd", szFrom);
    snprintf(szToB, sizeof szToB, "%sb", szTo);
    snprintf(szToD, sizeof szToD, "%sd", szTo);
    if (!MoveFileUtf8(szFromB, szToB)) {
        ErcSetCode(::GetLastError(), ercCannotCreateFile, szToB);
        return false;
    }
    if (!MoveFileUtf8(szFromD, szToD)) {
        // The system error is read before the move back, which could replace it.
        ErcSetCode(::GetLastError(), ercCannotCreateFile, szToD);
        MoveFileUtf8(szToB, szFromB);
        return false;
    }
    return true;
}

// A pair name "TF" + six digits + the extension in the folder whose two files do not exist.
bool FTempPairName(const char* szDir, const char* szExt, char* szOut)
{
    char szExtD[64];
    snprintf(szExtD, sizeof szExtD, "%sd", szExt);
    for (int cTries = 0; cTries < 100; ++cTries) {
        if (!FMakeTempName("TFXXXXXX", szExtD, szDir, szOut))
            return false;
        // The name was made with the "d" file's extension; cutting the last character gives the
        // base of the pair, so "TF123456.corp_xsd" becomes "TF123456.corp_xs".
        szOut[strlen(szOut) - 1] = 0;
        // FPairOnDisk is true for either file, so a leftover half also rules the name out. After
        // 100 taken names the caller gets false.
        if (!FPairOnDisk(szOut))
            return true;
    }
    return false;
}

// An empty szFrom means no move; FMovePairs skips such an entry both on the way forward and when
// undoing.
struct PairMove {
    char szFrom[256];
    char szTo[256];
};

// The renames of the swap, in order; a failure renames back what was done.
bool FMovePairs(PairMove* rgmove, int cMove)
{
    for (int i = 0; i < cMove; ++i) {
        if (!rgmove[i].szFrom[0] || FMovePair(rgmove[i].szFrom, rgmove[i].szTo))
            continue;
        LogError("Re-index: cannot rename %s to %s", rgmove[i].szFrom, rgmove[i].szTo);
        // FMovePair has already put back the pair that failed, so the undo starts one entry
        // earlier. It runs backwards because a new pair has to leave the old name before the old
        // pair can return to it.
        while (--i >= 0)
            if (rgmove[i].szFrom[0])
                FMovePair(rgmove[i].szTo, rgmove[i].szFrom);
        return false;
    }
    return true;
}

// Both index pairs sit beside the project's base path and differ only in extension.
void PairBase(const ProjRec* pproj, const char* szExt, char* szOut) { MakePathWithExt(pproj->szBasePath, szExt, szOut); }

}  // namespace

// ---- Progress range ----

int CProgressRebuild(int32_t cFiles, int32_t cSyms)
{
    // k is the whole part of log2 of cSyms, at least 1. For 10 files and 1000 symbols the halving
    // runs nine times, so the range is 1000 * (9 + 5) + 2 * 10 = 14020.
    int k = 0;
    for (int32_t s = cSyms; s > 1; s >>= 1)
        ++k;
    if (k < 1)
        k = 1;
    // Computed in 64 bits because the product can pass INT_MAX for a large symbol count; the
    // result is then held at INT_MAX.
    int64_t c = (int64_t)cSyms * (k + 5) + 2 * (int64_t)cFiles;
    return c > INT_MAX ? INT_MAX : (int)c;
}

// ---- Reclaim and chain ----

bool FReclaimAndChain(Hfdb hfdbProj, Hfdb hfdbSym, const char* szProj, int* ppos)
{
    SymRec rec;
    int32_t cMarked = 0;
    // First pass: every live record is marked for reclaim, so a bit left behind by an interrupted
    // run makes no difference.
    for (int32_t rn = RnNextRec(hfdbSym, -1, &rec, nullptr); rn >= 0; rn = RnNextRec(hfdbSym, rn, &rec, nullptr)) {
        rec.typeWord |= bitRecReclaim;
        if (!FPutRec(hfdbSym, rn, &rec))
            return false;
        if (++cMarked % cRecsPerProgress == 0 && FCancelAt(*ppos += cRecsPerProgress))
            return false;
    }
    // Sized by the allocated records, since the bits are indexed by record number and not by a
    // running count.
    RecBits bits(hfdbSym->cRecAlloc);
    if (!bits.FOk())
        return false;
    // One budget for all chains together, because a sound database holds each record in at most
    // one chain.
    int32_t cLeft = CRecOfHfdb(hfdbSym);
    uint8_t rgb[cbFileRec];
    for (int32_t rn = RnNextRec(hfdbProj, -1, rgb, nullptr); rn >= 0; rn = RnNextRec(hfdbProj, rn, rgb, nullptr)) {
        FileRec file;
        if (!FDecodeFileRec(hfdbProj, rgb, &file)) {
            // Its path cannot be read: no file stands behind it, and its records are reclaimed.
            ErcClear();
            if (!DeleteRec(hfdbProj, rn))
                return false;
            continue;
        }
        if (FCancelAt(++*ppos) || !FChainFile(hfdbProj, hfdbSym, rn, &file, &bits, &cLeft, ppos))
            return false;
    }
    ProgressText(szRebuildPhase, szProj, "Reclaiming Free Records. .");
    int32_t cDone = 0;
    for (int32_t rn = RnNextRec(hfdbSym, -1, &rec, nullptr); rn >= 0; rn = RnNextRec(hfdbSym, rn, &rec, nullptr)) {
        // Still marked means that no chain kept it: children, records behind a cut, and records
        // whose file record was deleted above.
        if ((rec.typeWord & bitRecReclaim) && !DeleteRec(hfdbSym, rn))
            return false;
        if (++cDone % cRecsPerProgress == 0 && FCancelAt(*ppos += cRecsPerProgress))
            return false;
    }
    return true;
}

// ---- File index ----

bool FBuildFileIndex(int32_t iproj, Hfdb hfdbProj, int posBase)
{
    // The new array is put into the project before it is filled, because FFindFilePos searches the
    // project's own index. The old array is held aside until the end, so any failure can bring it
    // back.
    ProjRec* pproj = PprojOf(iproj);
    if (!pproj || !hfdbProj)
        return false;
    int32_t cRec = CRecOfHfdb(hfdbProj);
    // One 4-byte entry for each file record, and at least one, so that an empty project still gets
    // a block.
    HeapBlock* hNew = HAlloc((uint32_t)(cRec > 0 ? cRec : 1) * 4);
    if (!hNew)
        return false;
    HeapBlock* hOld = pproj->hFileIndex;
    int32_t cFilesOld = pproj->cFiles;
    pproj->hFileIndex = hNew;
    pproj->cFiles = 0;
    // Returns false so that a failing path can be written as "return restore()". The lookup cache
    // is dropped because it may hold answers taken from the abandoned array.
    auto restore = [&] {
        FreeH(pproj->hFileIndex);
        pproj->hFileIndex = hOld;
        pproj->cFiles = cFilesOld;
        DropRnProjFileCache();
        return false;
    };
    int pos = posBase;
    uint8_t rgb[cbFileRec];
    for (int32_t rn = RnNextRec(hfdbProj, -1, rgb, nullptr); rn >= 0; rn = RnNextRec(hfdbProj, rn, rgb, nullptr)) {
        FileRec rec;
        if (FCancelAt(++pos))
            return restore();
        // Skipped but not deleted: a record whose path cannot be decoded, or whose number does not
        // fit in the bits that an index entry has for it beside its flags.
        if (!FDecodeFileRec(hfdbProj, rgb, &rec) || (uint32_t)rn > rnFileMask) {
            ErcClear();
            continue;
        }
        char szFull[256], szCanon[256];
        GetProjFileFullPath(iproj, &rec, szFull);
        // A record an older version stored under a short name or with doubled separators
        // takes the plain form, so that its twin below is seen as one.
        if (FCanonicalFilePath(szFull, szCanon) && strcmp(szCanon, szFull) != 0) {
            // szFull takes the plain form only after the record was written, so the place searched
            // below belongs to the path the record really holds.
            FileRec recPlain = rec;
            memset(recPlain.szPath, 0, sizeof recPlain.szPath);
            strcpy(recPlain.szPath, szCanon);
            MakeFileRecPathRelative(iproj, &recPlain);
            if (FWriteFileRec(iproj, rn, &recPlain))
                strcpy(szFull, szCanon);
        }
        // A path that has no plain form, or a failed rewrite, is no failure of the index; the
        // stored path is used and the error is cleared.
        ErcClear();
        int32_t iPos;
        bool fFound = FFindFilePos(iproj, szFull, &iPos);
        // The array has room for cRec entries. Should the walk deliver more, the build gives up
        // before the insertion writes past the end.
        if (pproj->cFiles >= cRec)
            return restore();
        if (fFound) {
            // Two records of one file: the first keeps the place, the second goes; its records are
            // no chain's any more and the next rebuild reclaims them.
            LogWarning("Rebuild: file record %d repeats %s", (int)rn, szFull);
            DeleteRec(hfdbProj, rn);
            continue;
        }
        // The index is kept sorted by inserting at the place found. With entries 4, 9, 7 and iPos
        // 1, the last two move up one and the new record number goes between 4 and 9.
        uint32_t* rgw = RgwFileIndex(pproj);
        memmove(rgw + iPos + 1, rgw + iPos, (size_t)(pproj->cFiles - iPos) * 4);
        // The bare number carries no flag bits, so marks in the old array are not taken over;
        // FRebuildProject marks all files again afterwards.
        rgw[iPos] = (uint32_t)rn;
        ++pproj->cFiles;
    }
    FreeH(hOld);
    DropRnProjFileCache();
    return true;
}

// ---- Symbol indexes from the records ----

bool FBuildSymbolIndexes(int32_t iproj, Hfdb hfdbProj, Hfdb hfdbSym, int posBase)
{
    ProjRec* pproj = PprojOf(iproj);
    if (!pproj || !hfdbProj || !hfdbSym)
        return false;
    uint32_t grfIndex = GetProjIndexFlags(iproj);
    // The new pairs are created under the same names, so the old ones go first. A failure
    // therefore leaves the project with neither index, unlike FReindexSymbols, which builds under
    // temporary names.
    DiscardTix(&pproj->ptixSym);
    DiscardTix(&pproj->ptixAux);
    Tix* ptixSym = PtixCreateAt(pproj->szBasePath, ".corp_xs");
    Tix* ptixAux = ptixSym ? PtixCreateAt(pproj->szBasePath, ".corp_xa") : nullptr;
    RecBits bits(hfdbSym->cRecAlloc);
    SymRecSource src;
    SymRecSourceOfHfdb(hfdbSym, &src);
    IndexLoads loads(ptixSym, ptixAux, &src);
    bool fOk = ptixAux && bits.FOk() && loads.FOk();
    int32_t cLeft = CRecOfHfdb(hfdbSym);
    int pos = posBase;
    int cFiles = 0;
    // Walks the files and their chains, not the raw records, so only symbols that a file can reach
    // are indexed. The callback returns true once something has failed, which ends the walk.
    RnWalkFileRecs(hfdbProj, -1, [&](int32_t, const FileRec& file) {
        if (!fOk)
            return true;
        // Cancel is asked on every second file, with the position counted in symbols added so far.
        if (++cFiles % 2 == 0 && FCancelAt(pos)) {
            fOk = false;
            return true;
        }
        fOk = FForEachTopRec(hfdbSym, file, &bits, &cLeft, [&](int32_t rn, const SymRec& rec) {
            ++pos;
            return loads.FAdd(grfIndex, rn, &rec);
        });
        return !fOk;
    });
    fOk = fOk && loads.FFinish();
    if (!fOk) {
        DiscardTix(&ptixSym);
        DiscardTix(&ptixAux);
        return false;
    }
    // Ownership passes to the project only here; until then a failure discards both new indexes.
    pproj->ptixSym = ptixSym;
    pproj->ptixAux = ptixAux;
    return true;
}

// ---- Full rebuild ----

bool FRebuildProject(int32_t iproj, const char* szBasePath, Hfdb hfdbProj, Hfdb hfdbSym)
{
    ProjRec* pproj = PprojOf(iproj);
    if (!pproj || !hfdbProj || !hfdbSym || (pproj->flags & fprojReadOnly) || hfdbProj->fReadOnly || hfdbSym->fReadOnly)
        return false;
    char szBase[256];
    CopyCut(szBase, szBasePath);
    OpenForWork work(pproj);
    // Taken before the free lists are rebuilt; the progress range and the start of each phase are
    // computed from these counts.
    int32_t cFiles = CRecOfHfdb(hfdbProj), cSyms = CRecOfHfdb(hfdbSym);
    // Opened before the project is marked dirty, so a missing projects database ends the rebuild
    // with nothing changed on disk by it.
    Hfdb hfdbList = HfdbOpenProjectsDb();
    if (!hfdbList)
        return false;
    ProjSetDirty(iproj, true);
    char szList[256];
    CopyCut(szList, szBase);
    pproj->rnList = RnProjFromPath(szList);
    CloseHfdb(hfdbList);

    DeleteSearchIndexFiles(iproj);
    char szSettings[256];
    GetProjSettingsPath(pproj, szSettings);
    // Existing settings are kept; defaults are written only when the settings file is absent.
    if (!FFileExists(szSettings) && (!FInitProjSettings(iproj) || !FSaveProjSettings(pproj))) {
        AlertWarning(szNotRebuilt, szBase);
        return false;
    }
    if (pproj->fnFileIndex == fnNil) {
        char szXm[256];
        MakePathWithExt(szBase, ".corp_xm", szXm);
        pproj->fnFileIndex = OpenFn(szXm, true, false, false, true);
        if (pproj->fnFileIndex == fnNil) {
            AlertWarning(szNotRebuilt, szBase);
            return false;
        }
    }

    BeginProgressCancel(0, CProgressRebuild(cFiles, cSyms), szRebuildPhase, szBase, "Rebuilding File List.");
    posFreeListBase = 0;
    if (!FRebuildFreeList(hfdbProj, FreeListProgress)) {
        FailRebuild(pproj, szBase);
        return false;
    }
    // Each handle is stored in the project once its free list is good. The later steps need them
    // there, as calls such as FWriteFileRec take only the project number.
    pproj->hfdbProj = hfdbProj;
    ProgressText(szRebuildPhase, szBase, "Building Symbol List . .");
    posFreeListBase = cFiles;
    if (!FRebuildFreeList(hfdbSym, FreeListProgress)) {
        FailRebuild(pproj, szBase);
        return false;
    }
    pproj->hfdbSym = hfdbSym;
    // Both free list passes are behind, one position for each file and symbol record.
    int pos = cFiles + cSyms;
    ProgressText(szRebuildPhase, szBase, "Chaining Symbol Records . .");
    // The order matters: the chains are repaired first, the file index then drops repeated file
    // records, and the symbol index is built from what both have left.
    bool fOk = FReclaimAndChain(hfdbProj, hfdbSym, szBase, &pos);
    if (fOk) {
        ProgressText(szRebuildPhase, szBase, "Creating File Index . .");
        fOk = FBuildFileIndex(iproj, hfdbProj, pos);
        pos += CRecOfHfdb(hfdbProj);
    }
    if (fOk) {
        ProgressText(szRebuildPhase, szBase, "Creating Symbol Index . .");
        fOk = FBuildSymbolIndexes(iproj, hfdbProj, hfdbSym, pos);
    }
    if (!fOk) {
        FailRebuild(pproj, szBase);
        return false;
    }
    pproj->fDamaged = 0;
    // Comes before fprojRebuilt is set, because FMarkProjFilesStale clears that flag. Left set, it
    // makes the next request for a single language mark all files.
    FMarkProjFilesStale(iproj, -1);
    pproj->flags |= fprojRebuilt;
    RestartSyncTimer();
    EndProgress();
    // A failed flush warns and returns false but does not go through FailRebuild: the new indexes
    // stay in the project.
    if (!FFlushProject(iproj)) {
        AlertWarning(szNotRebuilt, szBase);
        return false;
    }
    AlertInfo(szRebuilt, szBase);
    return true;
}

// ---- Re-index ----

void SetReindexRenameFailureForTest(int iStep)
{
    // Resets the count as well, so iStep is relative to the next re-index; -1 lets all renames
    // run.
    iRenameFailStep = iStep;
    iRenameStep = 0;
}

bool FReindexSymbols(int32_t iproj, int posBase)
{
    ProjRec* pproj = PprojOf(iproj);
    if (!pproj || !pproj->hfdbSym || !pproj->hfdbProj || (pproj->flags & fprojReadOnly))
        return false;
    // Pending changes are written out first, since the old index files may have to be reopened
    // from disk if the swap fails.
    if (!FFlushProject(iproj))
        return false;
    char szXs[256], szXa[256], szTmpXs[256], szTmpXa[256];
    PairBase(pproj, ".corp_xs", szXs);
    PairBase(pproj, ".corp_xa", szXa);
    if (!FTempPairName(pproj->szDataDir, ".corp_xs", szTmpXs))
        return false;
    Tix* ptixSym = TixCreate(szTmpXs);
    Tix* ptixAux = nullptr;
    if (ptixSym && FTempPairName(pproj->szDataDir, ".corp_xa", szTmpXa))
        ptixAux = TixCreate(szTmpXa);
    // Drops only the new pairs. Up to the swap the project's own indexes stay open and untouched,
    // so every earlier failure costs nothing but the work.
    auto fail = [&] {
        DiscardTix(&ptixSym);
        DiscardTix(&ptixAux);
        return false;
    };
    if (!ptixAux)
        return fail();
    Hfdb hfdbSym = pproj->hfdbSym;
    // 200 files reserve 10000 records. The result is not looked at, so a failed reservation does
    // not stop the re-index.
    FReserveRecs(hfdbSym, (uint32_t)pproj->cFiles * cSymsReservedPerFile);
    uint32_t grfIndex = GetProjIndexFlags(iproj);
    SymRecSource src;
    SymRecSourceOfHfdb(hfdbSym, &src);
    IndexLoads loads(ptixSym, ptixAux, &src);
    if (!loads.FOk())
        return fail();
    SymRec rec;
    int32_t cDone = 0;
    // Takes every live record in record order without following chains, so it relies on the
    // records being sound; FRebuildProject is the one that repairs them.
    for (int32_t rn = RnNextRec(hfdbSym, -1, &rec, nullptr); rn >= 0; rn = RnNextRec(hfdbSym, rn, &rec, nullptr)) {
        if (!loads.FAdd(grfIndex, rn, &rec))
            return fail();
        if (++cDone % cSymsReservedPerFile == 0 && FCancelAt(posBase + cDone))
            return fail();
    }
    // The new pairs must be complete on disk before the old ones are closed and moved.
    if (!loads.FFinish() || !TixFlush(ptixSym, true) || !TixFlush(ptixAux, true))
        return fail();
    ProjSetDirty(iproj, true);
    if (!FFlushProject(iproj))
        return fail();
    // Files are renamed closed: the new pairs, then the old ones (when open) are closed first.
    TixClose(ptixSym);
    TixClose(ptixAux);
    ptixSym = ptixAux = nullptr;
    // Remembered because the pointers become null on closing; after a failed swap only the indexes
    // that were open are opened again.
    bool fOldSym = pproj->ptixSym != nullptr, fOldAux = pproj->ptixAux != nullptr;
    CloseTixOf(&pproj->ptixSym);
    CloseTixOf(&pproj->ptixAux);
    // The old pairs go to temporary names of their own (a half pair is no index and goes), the
    // new ones take their names.
    PairMove rgmove[4] = {};
    bool fNamed = true;
    for (int i = 0; i < 2; ++i) {
        const char* szOld = i == 0 ? szXs : szXa;
        char szB[260], szD[260];
        snprintf(szB, sizeof szB, "%sb", szOld);
        snprintf(szD, sizeof szD, "%sd", szOld);
        // One existing file without its partner is deleted, and the entry stays empty, so
        // FMovePairs skips it.
        if (!FFileExists(szB) || !FFileExists(szD))
            TixDeleteFiles(szOld);
        else if (FTempPairName(pproj->szDataDir, i == 0 ? ".corp_xs" : ".corp_xa", rgmove[i].szTo))
            CopyCut(rgmove[i].szFrom, szOld);
        else
            fNamed = false;
    }
    // The new pairs take entries 2 and 3, behind the old ones, so the final names are free when
    // their turn comes.
    CopyCut(rgmove[2].szFrom, szTmpXs);
    CopyCut(rgmove[2].szTo, szXs);
    CopyCut(rgmove[3].szFrom, szTmpXa);
    CopyCut(rgmove[3].szTo, szXa);
    // With a missing temporary name nothing has been moved yet; after a failed move FMovePairs has
    // undone the earlier ones. Either way the new files go and the old ones are reopened under
    // their usual names.
    if (!fNamed || !FMovePairs(rgmove, 4)) {
        TixDeleteFiles(szTmpXs);
        TixDeleteFiles(szTmpXa);
        if (fOldSym)
            pproj->ptixSym = TixOpen(szXs, false);
        if (fOldAux)
            pproj->ptixAux = TixOpen(szXa, false);
        return false;
    }
    // The old pairs are deleted only after all four moves succeeded, since until then they are
    // what the undo restores.
    if (rgmove[0].szFrom[0])
        TixDeleteFiles(rgmove[0].szTo);
    if (rgmove[1].szFrom[0])
        TixDeleteFiles(rgmove[1].szTo);
    pproj->ptixSym = TixOpen(szXs, false);
    pproj->ptixAux = pproj->ptixSym ? TixOpen(szXa, false) : nullptr;
    // The project keeps both indexes or neither.
    if (!pproj->ptixAux) {
        CloseTixOf(&pproj->ptixSym);
        return false;
    }
    return true;
}

bool FReindexProject(int32_t iproj)
{
    ProjRec* pproj = PprojOf(iproj);
    if (!pproj)
        return false;
    OpenForWork work(pproj);
    char szName[256];
    GetProjDisplayName(iproj, szName);
    LogWarning("Re-Indexing Project \"%s\"", pproj->szBasePath);
    BeginProgress(0, pproj->cFiles + CRecOfHfdb(pproj->hfdbSym), "Re-Indexing File-List for \"%s\"...", szName);
    bool fOk = FBuildFileIndex(iproj, pproj->hfdbProj, 0);
    if (fOk) {
        ProgressText("Re-Indexing Symbol Database for \"%s\"...", szName);
        // The symbol part starts behind the files, at the count the new file index has just set.
        fOk = FReindexSymbols(iproj, pproj->cFiles);
    }
    EndProgress();
    if (fOk) {
        ProjSetDirty(iproj, true);
        fOk = FWriteHfdbHeader(pproj->hfdbProj, true) && FFlushProject(iproj);
    }
    // On failure both indexes are closed and their pointers set to null, while the files stay on
    // disk.
    if (!fOk) {
        CloseTixOf(&pproj->ptixSym);
        CloseTixOf(&pproj->ptixAux);
    }
    return fOk;
}

bool FReindexProjectSymbols(int32_t iproj)
{
    ProjRec* pproj = PprojIfOpen(iproj);
    if (!pproj)
        return false;
    if (iproj == iprojCurrent)
        CloseIdleProjects(0);
    // Counts the work in progress, and is lowered again on the single path out of the re-index.
    ++pproj->cRebuild;
    BeginProgress(0, CRecOfHfdb(pproj->hfdbSym), "Re-Indexing Project Symbol Database...");
    bool fOk = FReindexSymbols(iproj, 0);
    EndProgress();
    --pproj->cRebuild;
    if (fOk) {
        ProjSetDirty(iproj, true);
        fOk = FWriteHfdbHeader(pproj->hfdbProj, true) && FFlushProject(iproj);
    }
    return fOk;
}

// ---- Reset ----

bool FResetProjData(int32_t iproj)
{
    ProjRec* pproj = PprojOf(iproj);
    if (!pproj || !pproj->hfdbProj || !pproj->hfdbSym || (pproj->flags & fprojReadOnly))
        return false;
    // Allocated before the old index is freed, so running out of memory leaves the project as it
    // was. The one entry is not read while cFiles is 0.
    HeapBlock* hIndex = HAlloc(4);
    if (!hIndex)
        return false;
    FreeH(pproj->hFileIndex);
    pproj->hFileIndex = hIndex;
    pproj->cFiles = 0;
    DropRnProjFileCache();
    DeleteSearchIndexFiles(iproj);
    if (!FResetHfdb(pproj->hfdbProj, cbFileRec) || !FResetHfdb(pproj->hfdbSym, sizeof(SymRec)))
        return false;
    // Pairs the open did not open are made new.
    Tix** rgptix[2] = {&pproj->ptixSym, &pproj->ptixAux};
    const char* rgszExt[2] = {".corp_xs", ".corp_xa"};
    for (int i = 0; i < 2; ++i) {
        // An open index is emptied in place; a missing one is created and stored straight into the
        // project through the pointer table.
        if (*rgptix[i] ? !TixReset(*rgptix[i]) : !(*rgptix[i] = PtixCreateAt(pproj->szBasePath, rgszExt[i])))
            return false;
    }
    ProjSetDirty(iproj, true);
    return FFlushProject(iproj);
}

// ---- Rebuild Project ----

bool FRebuildProjectFiles(int32_t iproj)
{
    ProjRec* pproj = PprojIfOpen(iproj);
    if (!pproj)
        return false;
    // If the documents of the current project cannot all be closed, the rebuild stops before
    // anything is dropped.
    if (iproj == iprojCurrent && !FCloseAllFiles(false, true))
        return false;
    char szBase[256];
    // A copy, because the last warning names the project after it has been closed.
    CopyCut(szBase, pproj->szBasePath);
    ++pproj->cRebuild;
    // The old index and both symbol indexes go before the rebuild, so a failure has nothing to
    // fall back on and the project is closed below.
    FreeH(pproj->hFileIndex);
    pproj->hFileIndex = nullptr;
    pproj->cFiles = 0;
    DropRnProjFileCache();
    DiscardTix(&pproj->ptixSym);
    DiscardTix(&pproj->ptixAux);
    bool fOk = FRebuildProject(iproj, szBase, pproj->hfdbProj, pproj->hfdbSym);
    --pproj->cRebuild;
    if (fOk)
        return true;
    // Documents that outlive the project must not keep its number or a file record in it.
    for (Doc* pdoc = pdocFirst; pdoc; pdoc = pdoc->next)
        if (pdoc->iproj == iproj)
            DocSetProjFile(pdoc, -1, -1);
    pproj->flags |= fprojAbandon;
    pproj->cUse = 1;
    // The current project leaves through the one close, so that the caption, the workspace and
    // the panels follow; the failed mark keeps it from asking about documents or committing.
    if (iproj == iprojCurrent)
        CloseCurrentProjectNow(true);
    else
        ProjClose(iproj, false);
    AlertWarning("Project: %s is no longer open.", szBase);
    return false;
}

namespace {

// Mode 0 synchronizes, 1 rebuilds from the records, 2 empties the project, refills its file list
// and synchronizes, and 3 refills it but only marks the files stale. Holding Ctrl turns 2 and 3
// into a re-index of the symbols.
bool FRebuildProjectModeCore(int32_t iproj, int mode)
{
    ProjRec* pproj = PprojOf(iproj);
    if (!pproj || mode < 0 || mode > 3)
        return false;
    OpenForWork work(pproj);
    if (iproj == iprojCurrent)
        CloseIdleProjects(0);
    LogWarning("Rebuilding Project \"%s\"", pproj->szBasePath);
    switch (mode) {
    case 0:
        if (!FSyncProject(iproj, true, true, true, false, false))
            return false;
        return FFlushProjectFiles();
    case 1:
        return FRebuildProjectFiles(iproj);
    default:
        break;
    }
    if (::GetKeyState(VK_CONTROL) < 0)
        return FReindexProjectSymbols(iproj);
    // What refills the project is read before anything is emptied: a missing master list or an
    // unreadable file list leaves the project as it was.
    HeapBlock* hstbMaster = nullptr;
    // Exactly one of the two sources is filled when the checks below succeed, and it chooses how
    // the list is refilled.
    Stl* stlPaths = nullptr;
    if (pproj->settings.UseMasterFileList) {
        char szList[256];
        GetProjMasterFileListPath(iproj, szList);
        if (!szList[0] || !FFileExists(szList)) {
            ErcSet(szMasterListMissing, pproj->settings.MasterFileList);
            return false;
        }
        if (!(hstbMaster = HstbReadMasterList(iproj, szList, false)))
            return false;
    } else if (!FRebuildFreeList(pproj->hfdbProj, nullptr) || !(stlPaths = HstlProjFilePaths(iproj, false))) {
        return false;
    }
    bool fOk = FResetHfdb(pproj->hfdbSym, sizeof(SymRec));
    if (fOk) {
        ++pproj->cRebuild;
        BeginProgress(0, pproj->cFiles, "Rebuilding File List...");
        // Held as a reference so that the user's option can be forced to 1 during the refill. No
        // return lies between the change and the restore, so the old value comes back on failure
        // too.
        int32_t& runInBackground = ProjSyncOpts().RunInBackground;
        int32_t runInBackgroundWas = runInBackground;
        runInBackground = 1;
        fOk = FResetProjData(iproj);
        if (fOk && hstbMaster) {
            pproj->stampMasterList = FileStamp{};
            pproj->fFileListChanged = 0;
            fOk = FSyncToFileTable(iproj, hstbMaster, false);
        } else if (fOk) {
            fOk = FAddFileList(iproj, stlPaths);
        }
        runInBackground = runInBackgroundWas;
        EndProgress();
        --pproj->cRebuild;
    }
    FreeH(hstbMaster);
    FreePhstl(&stlPaths);
    if (!fOk)
        return false;
    // After a refill the project has files but no symbols: mode 2 synchronizes at once, mode 3
    // leaves the files marked for later.
    if (mode == 2)
        fOk = FSyncProject(iproj, true, true, true, false, false);
    else
        fOk = FMarkProjFilesStale(iproj, -1);
    ProjSetDirty(iproj, true);
    // The flush comes first in the expression, so what was done is written even when the step
    // above failed.
    return FFlushProject(iproj) && fOk;
}

}  // namespace

bool FRebuildProjectMode(int32_t iproj, int mode)
{
    if (!FRebuildProjectModeCore(iproj, mode))
        return false;
    // Every file is marked stale now: the next periodic change check is a whole period away.
    RestartSyncTimer();
    return true;
}

// ---- Marks ----

bool FMarkProjFilesStale(int32_t iproj, int ilang)
{
    // Takes only open projects, which is why the rebuild clears the not-open flag through
    // OpenForWork.
    ProjRec* pproj = PprojIfOpen(iproj);
    if (!pproj || (pproj->flags & fprojReadOnly))
        return false;
    // The first call after a rebuild marks every file, whatever language was asked for, and uses
    // the flag up.
    if (pproj->flags & fprojRebuilt) {
        pproj->flags &= ~fprojRebuilt;
        ilang = -1;
    }
    uint32_t* rgw = RgwFileIndex(pproj);
    for (int32_t pos = 0; rgw && pos < pproj->cFiles; ++pos) {
        // A negative ilang marks all files without reading a record. Otherwise the flag bits are
        // masked off to get the record number, and a record that cannot be read is passed over.
        if (ilang >= 0) {
            char szPath[256];
            FileRec rec;
            if (!FReadFileRec(iproj, (int32_t)(rgw[pos] & rnFileMask), &rec))
                continue;
            GetFileRecStoredPath(&rec, szPath);
            if (LangIdOfFile(szPath) != ilang)
                continue;
        }
        // The mark shares the word with the record number, so it is added with an OR and the order
        // of the index does not change.
        rgw[pos] |= grfFileNew;
    }
    ProjSetDirty(iproj, true);
    return true;
}

// One file of the two is enough, which lets FTempPairName avoid names with only half a pair behind
// them.
bool FPairOnDisk(const char* szBase)
{
    char szB[260], szD[260];
    snprintf(szB, sizeof szB, "%sb", szBase);
    snprintf(szD, sizeof szD, "%sd", szBase);
    return FFileExists(szB) || FFileExists(szD);
}
