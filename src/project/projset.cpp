// projset.cpp: a project's file set: create, open with its version gates, rename (copy),
// delete, import projects and the conversion of earlier-release projects.
#include "project/projset.h"
#include "doc/doc.h"
#include "lang/langbase.h"
#include "project/project.h"
#include "project/projdb.h"
#include "project/projrebuild.h"
#include "project/projsync.h"
#include "search/search.h"
#include "shell/config.h"
#include "shell/dta.h"
#include "shell/hubinit.h"
#include "symbols/tix.h"
#include "toolbox/erc.h"
#include "toolbox/file.h"
#include "toolbox/filepath.h"
#include "toolbox/heap.h"
#include "toolbox/stl.h"
#include "toolbox/strings.h"
#include "toolbox/winuni.h"
#include <cstdio>
#include <cstring>

// Creates, opens, copies to a new name, deletes and imports projects, each a set of files that
// share one base path and differ by extension. Routes that take a name turn it into a base path
// first and then work on a project slot. An open fills the slot's handles, gates the version,
// checks the files against each other and makes due indexes again before the slot stops being
// marked as not open. A create fills the same slot from new files. A failed open or create gives
// the slot back with what it holds, and the caller gets -1. Earlier-release ".PR" projects are
// only read, and their file paths are added to a project of the present format.
const char ercProjOldFormat[] = "Unabled to open this old project format: %s";
const char ercProjUnsupported[] = "Unsupported project version: %s; it cannot be opened.";
const char ercProjNeedsRebuild[] = "project needs rebuilding.";
const char ercProjNeedsReindex[] = "project needs re-indexing.";
const char ercProjNoDir[] = "Directory does not exist: %s";
const char ercProjRenameOpen[] = "Cannot rename project to %s.\n\n The project is already open.";
const char ercProjRenameExists[] = "Cannot rename project %s: a project named %s already exists.";
const char ercProjDeleteOpen[] = "Cannot delete project %s while it is open.";
const char ercProjCreateOpen[] = "Cannot create project %s.\n\n The project is already open.";
const char ercProjLongNames[] = "Long file name support is required: %s";
const char ercProjImportOpen[] = "Unable to open project %s for import.";

namespace {

// The first %s of each question, alert or stop text in this group receives the base path, without
// an extension, so it names the whole set rather than one of its files.
const char szAskRebuild[] = "%s project needs to be automatically rebuilt due to improvements.\n\nDo you want to do that now?";
const char szAskReindex[] = "%s project needs to be re-indexed due to improvements.\n\nDo you want to do that now?";
const char szAskDamaged[] = "Project: %s is corrupted and needs rebuilding.  Do you want to rebuild it now?";
const char szAskConvert[] = "Do you want to convert project %s to the new version 4 format?  This may take a few "
                            "minutes.\n\nClicking No will leave the project unopened.\n\nClicking Yes will make a copy "
                            "and convert it.";
const char szOpenError[] = "There was an error opening project: \"%s\".";
const char szBusy[] = "Project %s is busy and cannot be opened. Another instance of Corlith may be modifying it.";
const char szReadOnlyStop[] = "Cannot continue because the project is read-only.\n\n%s";

// The files a rename copies beside the record files and the index, and a delete removes.
const char* const rgszSideFiles[] = {".corproj_settings.xml", ".corwork", ".config_master.xml", ".bookmarks.xml",
                                     ".snippets.xml"};
// The order must match the handle array in FCopySetTo, which pairs entry i here with entry i
// there: hfdbXr, hfdbXf, hfdbXc. Reordering only one of them would copy a search file under
// another's extension.
const char* const rgszSearchExts[] = {".corp_xr", ".corp_xf", ".corp_xc"};

void SetPath(const char* szBase, const char* szExt, char* szOut) { MakePathWithExt(szBase, szExt, szOut); }

// A project name or path as a full base path without ".corproj"; fOld for a ".PR" name.
bool FBasePathOfName(const char* szName, char* szBase, bool* pfOld)
{
    // A cut name would name another file.
    szBase[0] = 0;
    // 255 characters and the terminator just fill the 256 byte buffer below, so a name of 255
    // passes and one of 256 is refused with the reason pending.
    if (strlen(szName) > 255) {
        ErcSetCode(ERROR_FILENAME_EXCED_RANGE, ercPathTooLong, szName);
        return false;
    }
    char sz[256];
    CopyCut(sz, szName);
    // CmpRemoveExt gives 0 when the extension was there and has been taken off. "Foo.PR" thus
    // becomes "Foo" with fOld true, while "Foo.corproj" and plain "Foo" both become "Foo" with
    // fOld false.
    bool fOld = CmpRemoveExt(sz, ".PR") == 0;
    if (!fOld)
        CmpRemoveExt(sz, ".corproj");
    MakeFullPath(sz, szBase);
    if (pfOld)
        *pfOld = fOld;
    // An empty result is how a path that could not be made shows itself, so callers need test only
    // the return value.
    return szBase[0] != 0;
}

// Every file of the set is named by the base path plus its extension, the longest being the
// settings file: a base path that leaves it no room is refused before anything is made.
bool FBasePathFits(const char* szBase)
{
    // The limit itself is already too long: the base path must be shorter than cchProjBasePathMax.
    if (strlen(szBase) < (size_t)cchProjBasePathMax)
        return true;
    ErcSetCode(ERROR_FILENAME_EXCED_RANGE, ercPathTooLong, szBase);
    return false;
}

// Tells whether the volume holding szDir takes name components of 255 characters. A folder without
// a root, or a volume that gives no answer, counts as yes, so only a definite shorter limit stops
// a create.
bool FLongNamesOn(const char* szDir)
{
    char szRoot[256];
    GetPathRoot(szDir, szRoot);
    if (!szRoot[0])
        return true;
    // GetVolumeInformationW wants a root with a trailing backslash; without it the call would fail
    // and the volume would pass as unknown.
    if (szRoot[strlen(szRoot) - 1] != '\\')
        strcat(szRoot, "\\");
    DWORD cchComponent = 0;
    if (!::GetVolumeInformationW(WszArg(szRoot).Wsz(), nullptr, 0, nullptr, &cchComponent, nullptr, nullptr, 0))
        return true;   // unknown: the opens report for themselves
    return cchComponent >= 255;
}

// Lets go of an index pair and nulls the caller's pointer, so a second call does nothing. fDelete
// is for pairs this operation made itself; pairs that were there before must be closed instead, or
// a failed open would destroy them.
void CloseTix(Tix** pptix, bool fDelete)
{
    if (!*pptix)
        return;
    if (fDelete)
        TixDiscard(*pptix);
    else
        TixClose(*pptix);
    *pptix = nullptr;
}

// Closes a record file through the no-trim close, for an open that is being given up, and nulls
// the handle. Null is accepted because an open can fail before either record file is there.
void AbandonHfdb(Hfdb* phfdb)
{
    if (*phfdb)
        CloseHfdbNoTrim(*phfdb);
    *phfdb = nullptr;
}

// Releases everything an unfinished open or create holds, and the slot. Index pairs made by
// it are deleted, opened ones closed.
void DropUnfinished(int32_t iproj, bool fTixNew)
{
    // The handles are released before the slot, since they are reached only through it. Each field
    // is nulled or set to fnNil on the way, and fields never filled are passed over, so this works
    // from any stage of an open or create.
    ProjRec* pproj = PprojOf(iproj);
    if (!pproj)
        return;
    AbandonHfdb(&pproj->hfdbProj);
    AbandonHfdb(&pproj->hfdbSym);
    if (pproj->fnFileIndex != fnNil)
        CloseFn(pproj->fnFileIndex);
    pproj->fnFileIndex = fnNil;
    CloseTix(&pproj->ptixSym, fTixNew);
    CloseTix(&pproj->ptixAux, fTixNew);
    FreeProjSlot(iproj);
}

// ---- Checks ----

bool FLinkInside(int32_t rn, int32_t cRecAlloc) { return rn == rnChainEnd || (rn >= 0 && rn < cRecAlloc); }

// Logs the damage, leaves ercFileCorrupted pending with the file's path and returns false every
// time. A check can therefore return it directly or put it after ||, and in a function returning
// int it reads as 0, damaged.
bool FReportDamaged(const ProjRec* pproj, const char* szExt, const char* szWhy)
{
    char szPath[256];
    SetPath(pproj->szBasePath, szExt, szPath);
    LogWarning("Project file damaged (%s): %s", szWhy, szPath);
    ErcSet(ercFileCorrupted, szPath);
    return false;
}

// The live file records, each intact; pbLive gets 1 for every one. Their count must be the
// header's.
bool FFileRecsIntact(const ProjRec* pproj, uint8_t* pbLive)
{
    // Each record holds a path of up to 256 bytes from offset 4 and the number of its first symbol
    // record at offset 268. The link is tested against the symbol file's allocated count, so both
    // record files must be open by now.
    Hfdb hfdb = pproj->hfdbProj;
    int32_t cRecSym = pproj->hfdbSym->cRecAlloc;
    uint8_t rgb[cbFileRec];
    int32_t cLive = 0;
    for (int32_t rn = RnNextRec(hfdb, -1, rgb, nullptr); rn >= 0; rn = RnNextRec(hfdb, rn, rgb, nullptr)) {
        int32_t rnFirstSym;
        memcpy(&rnFirstSym, rgb + 268, 4);
        // A path without a terminator in its 256 bytes would let later string calls run on past
        // the record.
        if (!memchr(rgb + 4, 0, 256) || !FLinkInside(rnFirstSym, cRecSym))
            return FReportDamaged(pproj, ".corproj", "record");
        pbLive[rn] = 1;
        ++cLive;
    }
    // The index check needs this equality. With as many live records as index words, and no record
    // named twice, every live record is named exactly once.
    return cLive == pproj->cFiles || FReportDamaged(pproj, ".corproj", "live count");
}

// Every word names a live record, none twice (2 marks one already named), bits 27-31 zero.
bool FIndexWordsIntact(const ProjRec* pproj, uint8_t* pbLive)
{
    // Takes the marks left by FFileRecsIntact and must run after it. With live records 0, 2 and 5
    // and the words 2, 0, 2, the first word turns mark 2 from 1 to 2, and the third word then
    // finds 2 instead of 1 and is reported.
    const uint32_t* rgw = RgwFileIndex(pproj);
    uint32_t cAlloc = (uint32_t)pproj->hfdbProj->cRecAlloc;
    for (int32_t pos = 0; pos < pproj->cFiles; ++pos) {
        uint32_t rn = rgw[pos] & rnFileMask;
        // The range test comes before the lookup: a masked number can still lie beyond the end of
        // pbLive.
        if ((rgw[pos] >> 27) != 0 || rn >= cAlloc || pbLive[rn] != 1)
            return FReportDamaged(pproj, ".corp_xm", "word");
        pbLive[rn] = 2;
    }
    return true;
}

bool FSymRecsIntact(const ProjRec* pproj)
{
    // Tests the links of each live symbol record for range only; whether chains loop or belong to
    // the right file is not looked at here. The file link is held against the file records' count,
    // the other three against the symbol file's own.
    Hfdb hfdb = pproj->hfdbSym;
    int32_t cRec = hfdb->cRecAlloc, cRecFiles = pproj->hfdbProj->cRecAlloc;
    SymRec rec;
    for (int32_t rn = RnNextRec(hfdb, -1, &rec, nullptr); rn >= 0; rn = RnNextRec(hfdb, rn, &rec, nullptr)) {
        // The name is stored by length, so a length equal to the whole buffer is still allowed;
        // only a greater one would read past it.
        if (rec.cchName > sizeof rec.rgchName || !FLinkInside(rec.rnNext, cRec) || !FLinkInside(rec.rnParent, cRec) ||
            !FLinkInside(rec.rnFirstChild, cRec) || !FLinkInside(rec.rnFile, cRecFiles))
            return FReportDamaged(pproj, ".corp_sym", "record");
    }
    return true;
}

// The index block and both record files: 1 intact, 0 damaged, -1 out of memory (not damage).
// Words out of path order, or two records of one file, would leave files the search never finds.
int CheckProjFiles(int32_t iproj)
{
    // Works on the index block in memory, not on ".corp_xm", and expects cFiles and both record
    // handles to be set. A missing block counts as damage.
    const ProjRec* pproj = PprojOf(iproj);
    if (!RgwFileIndex(pproj))
        return 0;
    // One mark byte per allocated record; the extra byte keeps the request above zero for a
    // project with no records.
    uint8_t* pbLive = (uint8_t*)PvAlloc((uint32_t)pproj->hfdbProj->cRecAlloc + 1);
    if (!pbLive)
        return -1;
    // The order matters. The record check sets the marks the word check uses, and only words known
    // to name live records are handed to the path order check.
    bool fOk = FFileRecsIntact(pproj, pbLive) && FIndexWordsIntact(pproj, pbLive) &&
               (FFileIndexInOrder(iproj) || FReportDamaged(pproj, ".corp_xm", "order")) && FSymRecsIntact(pproj);
    FreePv(pbLive);
    return fOk ? 1 : 0;
}

// Reads ".corp_xm" into the file index block and checks the set: as CheckProjFiles.
int ReadAndCheckFileIndex(int32_t iproj, bool fReadOnly)
{
    // The block and the open file stay in the slot when a check fails, for the rebuild to use or
    // for DropUnfinished to release. cFiles must already hold the record file's count.
    ProjRec* pproj = PprojOf(iproj);
    char szPath[256];
    SetPath(pproj->szBasePath, ".corp_xm", szPath);
    // The file is nothing but one 4 byte word per file, so 250 files need exactly 1000 bytes; any
    // other size is damage. An empty project still gets a 4 byte block, because a missing block
    // would be read as damage.
    uint32_t cb = (uint32_t)pproj->cFiles * 4;
    if (!(pproj->hFileIndex = HAlloc(cb ? cb : 4)))
        return -1;
    pproj->fnFileIndex = OpenFn(szPath, false, fReadOnly, false, true);
    if (pproj->fnFileIndex == fnNil)
        return FReportDamaged(pproj, ".corp_xm", "missing");
    if (CbOfFn(pproj->fnFileIndex) != cb)
        return FReportDamaged(pproj, ".corp_xm", "size");
    SeekFn(pproj->fnFileIndex, 0);
    if (cb && !FReadFn(pproj->fnFileIndex, RgwFileIndex(pproj), cb))
        return FReportDamaged(pproj, ".corp_xm", "read");
    return CheckProjFiles(iproj);
}

// The writer version from a record file's header, read without opening it for the table;
// 0 when it cannot be read (the open that follows reports why).
VersionWord VerPeekHeader(const char* szPath)
{
    // Opened for reading and sharing writes, so that a project in use elsewhere can still be
    // looked at. The version is the second 32-bit word. Errors are cleared on both ways out, or
    // they would be taken for those of the real open.
    HANDLE h = nullptr;
    if (ErcOpenFile(szPath, false, true, false, shareWrite, &h)) {
        ErcClear();
        return 0;
    }
    uint32_t rgw[2] = {};
    uint32_t cb = sizeof rgw;
    // A short read counts as unreadable, so a file of under eight bytes gives 0 and not half a
    // version.
    bool fRead = !ErcReadFile(h, rgw, &cb) && cb == sizeof rgw;
    ErcCloseHandle(h);
    ErcClear();
    return fRead ? rgw[1] : 0;
}

// ---- Open ----

enum class OpenEnd { failed, quiet, damaged };

// Carries one open from step to step. HfdbOpenOfSet writes the two reasons, and IprojOpenFailed
// turns them into a question or an alert and uses iproj to release the slot.
struct OpenState {
    int32_t iproj = -1;
    char szBase[256] = "";
    bool fBusy = false;
    bool fBadMagic = false;
};

// Tells a file that another handle keeps locked from one that is missing or unreadable. It reads
// the last system error, so nothing that sets or clears it may come between the failed open and
// this call.
bool FHeldElsewhere()
{
    uint32_t err = ErcSysError();
    return err == ERROR_SHARING_VIOLATION || err == ERROR_LOCK_VIOLATION;
}

// Opens one record file of the set and, on failure, notes why in pst. The bad-magic status and the
// pending error are cleared first, so that what is found afterwards stems from this open and not
// from an earlier file.
Hfdb HfdbOpenOfSet(OpenState* pst, const char* szExt, uint32_t magic, uint32_t cbRec, bool fReadOnly)
{
    char szPath[256];
    SetPath(pst->szBase, szExt, szPath);
    ClearFileStatus(fsBadMagic);
    ErcClear();
    Hfdb hfdb = HfdbOpen(szPath, magic, false, cbRec, fReadOnly);
    if (!hfdb) {
        pst->fBadMagic = (GrfFileStatus() & fsBadMagic) != 0;
        // A file that could be read far enough to find a wrong magic is not busy, so the two
        // reasons exclude each other.
        pst->fBusy = !pst->fBadMagic && FHeldElsewhere();
        if (pst->fBadMagic)
            ErcSet(ercFileCorrupted, szPath);
    }
    return hfdb;
}

// The common way out of a failed open, always returning -1. Only the end "failed" puts up a
// question or an alert here; for the other two this just logs and releases.
int32_t IprojOpenFailed(OpenState* pst, OpenEnd end)
{
    if (end == OpenEnd::failed) {
        if (pst->fBadMagic) {
            // Wrong magic is recorded as a question of a corrupted project and shows no alert of
            // its own here.
            AddProjQuestion(pst->szBase, projqCorrupted);
        } else {
            // The recorded entry makes later opens without fRetry give up early in
            // IprojOpenProjectEx, so a project that cannot be opened does not alert again at each
            // attempt.
            AddProjQuestion(pst->szBase, projqNone);
            if (pst->fBusy) {
                // The busy text says all there is to say; the sharing error is dropped so that no
                // caller reports it a second time.
                ErcClear();
                AlertWarning(szBusy, pst->szBase);
            } else {
                AlertWarningWithError(szOpenError, pst->szBase);
            }
        }
    }
    LogError("Error opening project: \"%s\".", pst->szBase);
    // Passes false because the index pairs were on disk before this open and must outlive its
    // failure.
    DropUnfinished(pst->iproj, false);
    return -1;
}

// Opens the two index pairs; false when either is refused (damage).
bool FOpenIndexPairs(ProjRec* pproj, bool fReadOnly)
{
    // Opens the second pair only if the first one opened, so ptixAux alone tells whether both are
    // there. On failure no pair is left open, which lets the rebuild that follows replace the
    // files.
    char szXs[256], szXa[256];
    SetPath(pproj->szBasePath, ".corp_xs", szXs);
    SetPath(pproj->szBasePath, ".corp_xa", szXa);
    pproj->ptixSym = TixOpen(szXs, fReadOnly);
    if (pproj->ptixSym)
        pproj->ptixAux = TixOpen(szXa, fReadOnly);
    if (pproj->ptixAux)
        return true;
    CloseTix(&pproj->ptixSym, false);
    ErcSet(ercFileCorrupted, pproj->ptixSym ? szXa : szXs);
    return false;
}

// Adds the project to the project list and keeps its row number in the slot; a negative number
// means the list refused it. The settings must be loaded, as the import flag comes from them.
bool FEnterInProjectList(ProjRec* pproj)
{
    ProjListRec rec = {};
    CopyCut(rec.szBasePath, pproj->szBasePath);
    rec.flags = pproj->settings.IsImportProject ? fprojListImport : 0;
    pproj->rnList = RnAddProjToList(&rec);
    return pproj->rnList >= 0;
}

// Runs the open in a fixed order: slot, settings, record files, version gates, questions, file
// checks, index pairs, list entry, due rebuild. Questions that can end the open come before the
// whole index is read. From the moment the slot exists, each failure must go through
// IprojOpenFailed, which alone releases it.
int32_t IprojOpenCore(OpenState* pst, int32_t iprojWanted, bool fReadOnly, bool fSilent)
{
    LogMsg("Opening project %s", pst->szBase);
    int32_t iproj = pst->iproj = IprojAllocSlot(iprojWanted);
    if (iproj < 0) {
        AlertWarningWithError(szOpenError, pst->szBase);
        return -1;
    }
    ProjRec* pproj = PprojOf(iproj);
    pproj->cUse = 1;
    pproj->tickLastUse = GetTickCount();
    CopyCut(pproj->szBasePath, pst->szBase);
    SplitPath(pst->szBase, pproj->szDataDir, nullptr);
    if (!FInitProjSettings(iproj))
        return IprojOpenFailed(pst, OpenEnd::failed);

    // A project written by a newer program is read as it is and never written.
    char szProj[256];
    // The version is needed before the real open, because the handle's read-only mode is fixed by
    // that call. An unreadable header gives 0, changes nothing here and leaves the open to report.
    SetPath(pst->szBase, ".corproj", szProj);
    if (VerPeekHeader(szProj) > VerProgram)
        fReadOnly = true;
    if (!(pproj->hfdbProj = HfdbOpenOfSet(pst, ".corproj", magicProjectFile, cbFileRec, fReadOnly)) ||
        !(pproj->hfdbSym = HfdbOpenOfSet(pst, ".corp_sym", magicSymbolRecs, sizeof(SymRec), fReadOnly)))
        return IprojOpenFailed(pst, OpenEnd::failed);

    // Two gates: a version below verProjOldest is refused as an old format, and one from there up
    // to and including verProjUnsupported as unsupported. ver keeps the value found at open and is
    // used again after a rebuild.
    VersionWord ver = VerOfHfdb(pproj->hfdbProj);
    if (ver < verProjOldest) {
        AlertWarning(ercProjOldFormat, pst->szBase);
        ErcSet(ercProjOldFormat, pst->szBase);
        return IprojOpenFailed(pst, OpenEnd::failed);
    }
    if (ver <= verProjUnsupported) {
        ErcSet(ercProjUnsupported, pst->szBase);
        AlertWarning(ercProjUnsupported, pst->szBase);
        return IprojOpenFailed(pst, OpenEnd::quiet);
    }
    // A dirty mark in either record file is damage in itself, however good the records look. It is
    // only noted here, and the question comes once the other checks have run.
    bool fDamaged = FHfdbDirty(pproj->hfdbProj) || FHfdbDirty(pproj->hfdbSym);
    pproj->cFiles = CRecOfHfdb(pproj->hfdbProj);
    // One record file that could only be opened for reading makes the whole project read-only,
    // since the two are of use only when changed together.
    if (pproj->hfdbProj->fReadOnly || pproj->hfdbSym->fReadOnly)
        pproj->flags |= fprojReadOnly;
    bool fRO = (pproj->flags & fprojReadOnly) != 0;
    FReloadProjSettings(iproj);

    // Due work depends on the version and on the IndexFragments setting, so the settings are
    // loaded by now. A rebuild makes the symbol indexes as well, hence the two flags are never
    // both set.
    bool fFragments = pproj->settings.IndexFragments != 0;
    bool fRebuild = ver < verProjFragments && fFragments;
    bool fReindex = !fRebuild && ver < verProjIndex && fFragments;
    bool fAsked;
    // A silent open takes consent for granted and goes straight on. A refusal ends the open
    // quietly, as the user has just been asked.
    if (fRebuild && !fSilent && !FAskProjQuestion(szAskRebuild, pst->szBase, projqRebuild, &fAsked)) {
        ErcSet(ercProjNeedsRebuild);
        return IprojOpenFailed(pst, OpenEnd::quiet);
    }
    // Projects of up to cFilesReindexUnasked files are re-indexed without a question; only larger
    // ones make the user wait long enough to be asked.
    if (fReindex && !fSilent && pproj->cFiles > cFilesReindexUnasked &&
        !FAskProjQuestion(szAskReindex, pst->szBase, projqReindex, &fAsked)) {
        ErcSet(ercProjNeedsReindex);
        return IprojOpenFailed(pst, OpenEnd::quiet);
    }
    // Nothing may be made over the files of a project that cannot be written.
    if (fRO && (fRebuild || fReindex)) {
        AlertWarning(szReadOnlyStop, pst->szBase);
        return IprojOpenFailed(pst, OpenEnd::failed);
    }

    // Checked before use: damage asks for a rebuild rather than failing later mid-way.
    int check = ReadAndCheckFileIndex(iproj, fRO);
    // Running out of memory says nothing about the files, so it must not lead to the offer of a
    // rebuild.
    if (check < 0)
        return IprojOpenFailed(pst, OpenEnd::failed);
    fDamaged = fDamaged || check == 0;
    // Due pairs are made by the rebuild or the re-index, which swap them in: the old pairs stay
    // on disk until then.
    if (!fDamaged && !fRebuild && !fReindex && !FOpenIndexPairs(pproj, fRO))
        fDamaged = true;
    if (fDamaged) {
        // Asked even in a silent open: a rebuild drops records that do not hold together, which
        // needs an explicit yes.
        bool fYes = FAskProjQuestion(szAskDamaged, pst->szBase, projqCorrupted, &fAsked) == 1;
        if (!fYes || fRO || !FRebuildProject(iproj, pst->szBase, pproj->hfdbProj, pproj->hfdbSym)) {
            ErcSet(ercFileCorrupted, pst->szBase);
            return IprojOpenFailed(pst, OpenEnd::damaged);
        }
        // The rebuild has already made the file index and both index pairs, so the due work is
        // done and must not run a second time below.
        fRebuild = fReindex = false;
    }
    if (!FEnterInProjectList(pproj))
        return IprojOpenFailed(pst, OpenEnd::failed);
    if (pproj->settings.IsImportProject)
        pproj->flags |= fprojImport;

    ErcClear();
    // At most one of the two runs. Mode 2 also reads the file list again and marks every file
    // stale; the re-index makes only the index pairs.
    if ((fRebuild && !FRebuildProjectMode(iproj, 2)) || (fReindex && !FReindexProject(iproj)))
        return IprojOpenFailed(pst, OpenEnd::quiet);
    // Cleared only now, after all checks and due work. Until this point the slot is still marked
    // as not open.
    pproj->flags &= ~fprojNotOpen;
    // With IndexFragments off, neither the rebuild nor the re-index falls due for an old project,
    // so only the Python and PHP page files are marked to be parsed again. A read-only project
    // cannot store the result and is left alone.
    if (!fRO && ver < verProjFragments && !fFragments) {
        MarkLangFilesForReparse(iproj, ilangPython);
        MarkLangFilesForReparse(iproj, ilangPhpPage);
    }
    return iproj;
}

// ---- Create ----

bool FCreateSetFiles(ProjRec* pproj)
{
    // Stops at the first failure and cleans up nothing itself. What was made so far is found
    // through the handles in the slot, so each handle must be stored there at once for
    // DeleteCreatedFiles and DropUnfinished.
    char szPath[256];
    SetPath(pproj->szBasePath, ".corp_xs", szPath);
    if (!(pproj->ptixSym = TixCreate(szPath)))
        return false;
    SetPath(pproj->szBasePath, ".corp_xa", szPath);
    if (!(pproj->ptixAux = TixCreate(szPath)) || !(pproj->hFileIndex = HAlloc(4)))
        return false;
    SetPath(pproj->szBasePath, ".corproj", szPath);
    if (!(pproj->hfdbProj = HfdbOpen(szPath, magicProjectFile, true, cbFileRec, false)))
        return false;
    SetPath(pproj->szBasePath, ".corp_sym", szPath);
    if (!(pproj->hfdbSym = HfdbOpen(szPath, magicSymbolRecs, true, sizeof(SymRec), false)))
        return false;
    SetPath(pproj->szBasePath, ".corp_xm", szPath);
    if ((pproj->fnFileIndex = OpenFn(szPath, true, false, false, true)) == fnNil || !FSaveProjSettings(pproj))
        return false;
    // A search file left from an earlier project of this name would describe files the new one
    // does not have.
    FDeleteWithExt(pproj->szBasePath, ".corp_xr");
    return true;
}

// Deletes the record files, the index file and the settings of a failed create. It must run before
// DropUnfinished, which would only close the record files; nulling the handles keeps that call
// from touching them again. The new index pairs are left to DropUnfinished.
void DeleteCreatedFiles(ProjRec* pproj)
{
    if (pproj->hfdbProj)
        DeleteHfdb(pproj->hfdbProj);
    if (pproj->hfdbSym)
        DeleteHfdb(pproj->hfdbSym);
    pproj->hfdbProj = pproj->hfdbSym = nullptr;
    if (pproj->fnFileIndex != fnNil) {
        CloseFn(pproj->fnFileIndex);
        pproj->fnFileIndex = fnNil;
        FDeleteWithExt(pproj->szBasePath, ".corp_xm");
    }
    FDeleteWithExt(pproj->szBasePath, ".corproj_settings.xml");
}

// Fills the slot's settings from the options. The library list and the conditions are copied, so
// those in popt stay with the caller. False means a reset or copy failed, and the caller then
// frees the slot.
bool FApplyNewProjOptions(ProjRec* pproj, const NewProjectOptions* popt)
{
    ProjSettings* pps = &pproj->settings;
    if (!ResetProjSettings(pps))
        return false;
    // Without a source folder the data folder serves, so szDataDir must be in the slot before this
    // call. "D:\src\" and "D:\src" are stored alike once the trailing backslash is cut.
    MakeFullPath(popt->szSourceDir[0] ? popt->szSourceDir : pproj->szDataDir, pps->SourceDir);
    CutTrailingBackslash(pps->SourceDir);
    CopyCut(pps->BackupDir, popt->szBackupDir);
    CopyCut(pps->MasterFileList, popt->szMasterFileList);
    pps->GlobalConfiguration = popt->GlobalConfiguration;
    pps->IndexMembers = popt->IndexMembers;
    pps->IndexFragments = popt->IndexFragments;
    pps->LocalsInDb = popt->LocalsInDb;
    pps->UseMasterFileList = popt->UseMasterFileList;
    if (popt->stlImportedLibs && !(pps->stlImportedLibs = HstlCopy(popt->stlImportedLibs)))
        return false;
    pproj->fFileListChanged = 0;
    ClearCondSet(&pproj->condsOwn);
    ClearCondSet(&pproj->condsMerged);
    ZeroCondSet(&pproj->condsOwn);
    ZeroCondSet(&pproj->condsMerged);
    return !popt->conds.stl || FCopyCondSet(&popt->conds, &pproj->condsOwn);
}

// ---- Delete ----

// The parse caches of the project's own file records, from a read-only look at its records.
Stl* HstlOwnParseCaches(const char* szBase, const char* szDataDir)
{
    // Borrows a project slot just long enough to have the cache paths worked out, then frees it.
    // Null means no memory for the list; an empty list means no slot was free, the project could
    // not be read or it has no files.
    Stl* stl = HstlNewHashed(10, 64);
    int32_t iproj = stl ? IprojAllocSlot(-1) : -1;
    if (iproj < 0)
        return stl;
    ProjRec* pproj = PprojOf(iproj);
    CopyCut(pproj->szBasePath, szBase);
    CopyCut(pproj->szDataDir, szDataDir);
    char szPath[256];
    SetPath(szBase, ".corproj", szPath);
    if (FInitProjSettings(iproj) && FFileExists(szPath) &&
        (pproj->hfdbProj = HfdbOpen(szPath, magicProjectFile, false, cbFileRec, true))) {
        FReloadProjSettings(iproj);
        pproj->flags &= ~fprojNotOpen;   // the cache paths are those of an open project
        RnWalkFileRecs(pproj->hfdbProj, -1, [&](int32_t rn, const FileRec&) {
            char szCache[256];
            if (FGetFileParseCachePath(iproj, rn, szCache))
                FAppendSzInStl(stl, szCache, 0);
            return false;
        });
        // Closed and nulled before the slot is freed, so that the slot does not keep a handle that
        // is gone.
        CloseHfdb(pproj->hfdbProj);
        pproj->hfdbProj = nullptr;
    }
    FreeProjSlot(iproj);
    // A project that cannot be read only yields no paths; that is no error for the caller to
    // report.
    ErcClear();
    return stl;
}

// Projects of one data folder holding the same file share its parse cache: the caches of the
// one deleted that another project of the folder names too are marked (value 1) and stay.
void SpareCachesOfOthers(Stl* stl, const char* szBase, const char* szDataDir)
{
    char szPattern[256];
    MakePath(szDataDir, "*.corproj", szPattern);
    WIN32_FIND_DATAA fd;
    // With no caches to spare, or no pattern that fits the buffer, the search is not started at
    // all.
    HANDLE h = stl && stl->count && szPattern[0] ? FindFirstFileUtf8(szPattern, &fd) : INVALID_HANDLE_VALUE;
    if (h == INVALID_HANDLE_VALUE)
        return;
    do {
        char szOther[256];
        MakePath(szDataDir, fd.cFileName, szOther);
        // CmpRemoveExt also takes the extension off szOther, which turns it into a base path for
        // the comparison with szBase and for the call below. A "continue" in this loop still runs
        // FindNextFileUtf8 in the loop's condition, so a skipped entry does not stall the search.
        if ((fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || !fd.cFileName[0] ||
            CmpRemoveExt(szOther, ".corproj") != 0 || FEqualSzNoCase(szOther, szBase))
            continue;
        Stl* stlOther = HstlOwnParseCaches(szOther, szDataDir);
        for (int i = 0; stlOther && i < stlOther->count; ++i) {
            char sz[256];
            GetStlSz(stlOther, i, sz);
            if (Stle* pstle = PstleHashLookup(stl, sz, false))
                pstle->val = 1;
        }
        FreePhstl(&stlOther);
    } while (FindNextFileUtf8(h, &fd));
    ::FindClose(h);
}

// A folder removed only when empty: others' files keep it.
void RemoveDirIfEmpty(const char* szDir)
{
    // RemoveDirectory refuses a folder that still has entries, so no count is needed here and a
    // refusal is simply passed over.
    if (szDir[0])
        RemoveDirectoryUtf8(szDir);
}

// ---- Earlier release ----

struct EarlierOptions {
    // Of these flags the conversion uses bit 4 for LocalsInDb, bit 25 for IndexMembers and bit 26
    // for IndexFragments.
    uint32_t grf;
    VersionWord ver;
    char szSourceDir[256];
    // Owned by whoever holds the struct: the callers start from a zeroed struct and clear the set
    // when done.
    CondSet conds;
};

// Reads the fixed header of the ".PO" file, then the source folder and conditions. Failures leave
// a pending error, with an alert only when fAlert is set. The conditions are zeroed either way.
bool FReadEarlierOptions(const char* szBase, EarlierOptions* pop, bool fAlert)
{
    char szPo[256];
    SetPath(szBase, ".PO", szPo);
    uint8_t rgb[cbEarlierOptionsHeader] = {};
    Fn fn = OpenFn(szPo, false, true, false, false);
    bool fOk = fn != fnNil && FReadFn(fn, rgb, sizeof rgb);
    uint32_t magic, verMin, ibConds;
    // The fields are copied before the checks, which is harmless as rgb starts zeroed; source
    // folder and conditions are worked out only once the checks have passed.
    memcpy(&magic, rgb, 4);
    memcpy(&pop->ver, rgb + 4, 4);
    memcpy(&verMin, rgb + 8, 4);
    memcpy(&pop->grf, rgb + 140, 4);
    memcpy(&ibConds, rgb + 416, 4);
    fOk = fOk && magic == magicEarlierOptions && memchr(rgb + 160, 0, 256);
    if (!fOk) {
        if (fAlert)
            AlertWarning("Invalid Project Options file: %s", szPo);
        ErcSet("Invalid Project Options file: %s", szPo);
    } else if (verMin > VerProgram) {
        if (fAlert)
            AlertWarning("Project cannot be opened: %s.\n\nUse a newer version of Corlith to open it", szPo);
        ErcSet("Project cannot be opened: %s.\n\nUse a newer version of Corlith to open it", szPo);
        fOk = false;
    }
    ZeroCondSet(&pop->conds);
    if (fOk) {
        char szDir[256], szRoot[256];
        SplitPath(szBase, szDir, nullptr);
        memcpy(szRoot, rgb + 160, 256);
        // The stored root may be relative to the project's own folder, and an empty one stands for
        // that folder. For a project in "D:\old", a root of "src" gives "D:\old\src".
        MakeFullPathInDir(szDir, szRoot[0] ? szRoot : ".", pop->szSourceDir);
        CutTrailingBackslash(pop->szSourceDir);
        // Older files do not carry these two choices, so both are taken as on: version 0x03000052
        // gets member and fragment indexing, version 0x03000053 keeps the bits it stored.
        if (pop->ver < 0x03000053)
            pop->grf |= (1u << 25) | (1u << 26);
        // A stored condition set that cannot be read leaves the conditions empty.
        if (pop->ver > 0x03000054 && ibConds && ibConds < CbOfFn(fn)) {
            SeekFn(fn, ibConds);
            if (!FReadCondSetFromFile(&pop->conds, fn)) {
                ClearCondSet(&pop->conds);
                ZeroCondSet(&pop->conds);
            }
        }
    }
    if (fn != fnNil)
        CloseFn(fn);
    return fOk;
}

// The full paths of the earlier project's files; null (after the alert when fAlert, with the
// reason pending) when it cannot be read or does not hold together.
Stl* HstlEarlierFiles(const char* szBase, EarlierOptions* pop, bool fAlert)
{
    // Goes over the records twice. The first pass only checks that each path ends within its
    // record and that the live count agrees with the header; the second builds the list. Nothing
    // is listed from a file that fails the first pass, so a damaged project is refused as a whole.
    char szPr[256];
    SetPath(szBase, ".PR", szPr);
    Hfdb hfdb = HfdbOpen(szPr, magicEarlierProject, false, cbEarlierProjRec, true);
    if (!hfdb) {
        if (fAlert)
            AlertWarning(ercProjImportOpen, szBase);
        ErcSet(ercProjImportOpen, szBase);
        return nullptr;
    }
    Stl* stl = nullptr;
    uint8_t rgb[cbEarlierProjRec];
    BeginProgress(0, CRecOfHfdb(hfdb), "Checking file list...");
    int32_t cLive = 0;
    bool fIntact = true;
    for (int32_t rn = RnNextRec(hfdb, -1, rgb, nullptr); rn >= 0 && fIntact; rn = RnNextRec(hfdb, rn, rgb, nullptr)) {
        fIntact = memchr(rgb + 4, 0, cbEarlierProjRec - 4) != nullptr;
        SetProgressPos(++cLive);
    }
    EndProgress();
    // A record file whose header counts 10 records while 9 are found live is refused, even if all
    // nine are in order.
    if (!fIntact || cLive != CRecOfHfdb(hfdb)) {
        if (fAlert)
            AlertWarning("Unable to import project %s : It appears to be corrupted.\n\nOpen it in version 3.5 and "
                         "rebuild it using Project > Rebuild Project. Then try importing again.",
                         szBase);
        ErcSet(ercFileCorrupted, szPr);
    } else if (FReadEarlierOptions(szBase, pop, fAlert) && (stl = HstlNew(cLive + 1))) {
        ProgressText("Reading file list from old project...");
        for (int32_t rn = RnNextRec(hfdb, -1, rgb, nullptr); rn >= 0; rn = RnNextRec(hfdb, rn, rgb, nullptr)) {
            char szFull[256];
            MakeFullPathInDir(pop->szSourceDir, (const char*)rgb + 4, szFull);
            if (szFull[0] && !FAppendSzInStl(stl, szFull, 0)) {
                // Without memory for one more path the list is given up, as a partial list would
                // look like a complete project to the caller.
                FreePhstl(&stl);
                break;
            }
        }
    }
    CloseHfdb(hfdb);
    return stl;
}

// Adds the paths, leaving their parsing to the background pass.
void AddEarlierFiles(int32_t iproj, const Stl* stl, const char* szProgress)
{
    // Switches a shared option for the length of the loop and puts the old value back afterwards.
    // fBackground is a reference to the option itself, so a return added inside the loop would
    // leave it switched on.
    int32_t& fBackground = ProjSyncOpts().RunInBackground;
    int32_t fWas = fBackground;
    fBackground = 1;
    BeginProgress(0, stl->count, szProgress);
    for (int i = 0; i < stl->count; ++i) {
        char sz[256];
        GetStlSz(stl, i, sz);
        AddFileToProjQuiet(iproj, sz);
        SetProgressPos(i + 1);
    }
    EndProgress();
    fBackground = fWas;
}

// Makes a new project in the projects folder and fills it with the old one's files:
// "D:\old\Foo.PR" becomes "Foo\Foo.corproj" there. The old set is opened for reading only and
// stays as it is.
int32_t IprojConvertEarlier(const char* szBase)
{
    LogMsg("Opening and converting v3.x project %s", szBase);
    EarlierOptions opts = {};
    Stl* stl = HstlEarlierFiles(szBase, &opts, true);
    if (!stl)
        return -1;
    char szName[256], szProjects[256], szDataDir[256], szNewBase[256];
    SplitPath(szBase, nullptr, szName);
    GetProjectsDir(szProjects);
    MakePath(szProjects, szName, szDataDir);
    MakePath(szDataDir, szName, szNewBase);
    int32_t iproj = -1;
    char szNewProj[256];
    SetPath(szNewBase, ".corproj", szNewProj);
    // A project already there is someone's: it is never written over.
    if (szDataDir[0] && FEnsureDir(szDataDir) && !FFileExists(szNewProj)) {
        NewProjectOptions opt;
        InitNewProjOptions(&opt);
        CopyCut(opt.szName, szName);
        CopyCut(opt.szDataDir, szDataDir);
        CopyCut(opt.szSourceDir, opts.szSourceDir);
        opt.GlobalConfiguration = 1;
        opt.LocalsInDb = (opts.grf >> 4) & 1;
        opt.IndexMembers = (opts.grf >> 25) & 1;
        opt.IndexFragments = (opts.grf >> 26) & 1;
        // The set is shared, not copied: opt only borrows it for the create, which makes its own
        // copy. It is cleared once, through opts, at the end; clearing opt as well would release
        // it twice.
        opt.conds = opts.conds;
        iproj = IprojCreateProject(&opt);
    }
    if (iproj >= 0)
        AddEarlierFiles(iproj, stl, "Adding files to new project...");
    ClearCondSet(&opts.conds);
    FreePhstl(&stl);
    if (iproj >= 0)
        LogMsg("Conversion complete for v3.x project %s", szBase);
    return iproj;
}

}  // namespace

// Gives the text for a recorded question. Values without one, projqNone among them, give an empty
// string, so the caller need not test for null.
const char* SzProjQuestionValue(int32_t val)
{
    switch (val) {
    case projqRebuild: return ercProjNeedsRebuild;
    case projqReindex: return ercProjNeedsReindex;
    case projqCorrupted: return ercFileCorrupted;
    case projqConvert: return "project needs converting.";
    default: return "";
    }
}

// Starts from zero, so fields not set below, such as LocalsInDb and the imported library list, are
// off or null. Source and data folder both point to "Untitled" in the projects folder; callers
// overwrite what they know better.
void InitNewProjOptions(NewProjectOptions* popt)
{
    memset(popt, 0, sizeof *popt);
    const ProjectDefaults& def = ProjDefaults();
    CopyCut(popt->szName, "Untitled");
    char szProjects[256];
    GetProjectsDir(szProjects);
    MakePath(szProjects, popt->szName, popt->szSourceDir);
    CopyCut(popt->szDataDir, popt->szSourceDir);
    CopyCut(popt->szBackupDir, def.BackupDir);
    CopyCut(popt->szMasterFileList, def.MasterFileList);
    popt->GlobalConfiguration = 1;
    popt->IndexMembers = def.BrowseMemberNames;
    popt->IndexFragments = def.BrowseFragments;
    popt->UseMasterFileList = def.UseMasterFileList;
    ZeroCondSet(&popt->conds);
}

// ---- Create ----

int32_t IprojCreateProjectAt(const NewProjectOptions* popt, int32_t iproj)
{
    // Takes over the slot: each failure after the first test frees it, and the caller must not
    // free it again. The checks that need no files come first, so a refusal there leaves the disk
    // untouched.
    ProjRec* pproj = PprojOf(iproj);
    if (!pproj)
        return -1;
    char szDataDir[256], szName[256], szBase[256];
    MakeFullPath(popt->szDataDir, szDataDir);
    CutTrailingBackslash(szDataDir);
    CopyCut(szName, popt->szName);
    // The name may come with its extension; "Foo.corproj" and "Foo" give the same base path.
    CmpRemoveExt(szName, ".corproj");
    MakePath(szDataDir, szName, szBase);
    if (!szBase[0] || !FBasePathFits(szBase)) {
        if (!szBase[0])
            ErcSetCode(ERROR_FILENAME_EXCED_RANGE, ercPathTooLong, szName);
        FreeProjSlot(iproj);
        return -1;
    }
    // Made over an open project, the new files would replace the ones it is using.
    if (IprojFromBasePath(szBase) >= 0) {
        ErcSet(ercProjCreateOpen, szBase);
        FreeProjSlot(iproj);
        return -1;
    }
    if (!FLongNamesOn(szDataDir)) {
        ErcSet(ercProjLongNames, szBase);
        FreeProjSlot(iproj);
        return -1;
    }
    // Set before the options are applied, which fall back on the slot's data folder, and before
    // the files are made, which take their names from szBasePath.
    CopyCut(pproj->szBasePath, szBase);
    CopyCut(pproj->szDataDir, szDataDir);
    if (!FApplyNewProjOptions(pproj, popt)) {
        FreeProjSlot(iproj);
        return -1;
    }
    // The folder is not made here; callers that want a new one must create it beforehand.
    if (!FDirExists(szDataDir)) {
        AlertWarning("%s is not a valid directory.", szDataDir);
        ErcSet("%s is not a valid directory.", szDataDir);
        FreeProjSlot(iproj);
        return -1;
    }
    SetProjectNotRemembered(false);
    pproj->cUse = 1;
    pproj->cChange = 1;
    pproj->tickLastUse = GetTickCount();
    if (!FCreateSetFiles(pproj) || !FEnterInProjectList(pproj)) {
        LogError("Error creating project: \"%s\".", szBase);
        // The order is fixed: first the files are deleted through their handles, then the
        // remaining handles and the new index pairs go, and with them the slot.
        DeleteCreatedFiles(pproj);
        DropUnfinished(iproj, true);
        return -1;
    }
    pproj->flags |= fprojDirty;
    pproj->flags &= ~fprojNotOpen;
    ContextWindowProjectChanged(iproj);
    return iproj;
}

int32_t IprojCreateProject(const NewProjectOptions* popt)
{
    int32_t iproj = IprojAllocSlot(-1);
    return iproj < 0 ? -1 : IprojCreateProjectAt(popt, iproj);
}

// Takes the folder from szDataDir alone: a path in szNameOrPath is cut down to its name. All other
// options come from the defaults, except that the master file list is switched off.
int32_t IprojCreateProjectEx(const char* szNameOrPath, const char* szSourceDir, const char* szDataDir,
                             bool fGlobalConfig, bool fLocalsInDb, bool fIndexMembers, bool fIndexFragments)
{
    NewProjectOptions opt;
    InitNewProjOptions(&opt);
    char szName[256];
    SplitPath(szNameOrPath, nullptr, szName);
    CopyCut(opt.szName, szName);
    CopyCut(opt.szDataDir, szDataDir);
    CopyCut(opt.szSourceDir, szSourceDir);
    opt.GlobalConfiguration = fGlobalConfig;
    opt.LocalsInDb = fLocalsInDb;
    opt.IndexMembers = fIndexMembers;
    opt.IndexFragments = fIndexFragments;
    opt.UseMasterFileList = 0;
    return IprojCreateProject(&opt);
}

// The folder in the path serves as both data and source folder, so it must already exist.
int32_t IprojCreateProjectAtPath(const char* szPath)
{
    char szBase[256], szDir[256], szName[256];
    if (!FBasePathOfName(szPath, szBase, nullptr))
        return -1;
    SplitPath(szBase, szDir, szName);
    return IprojCreateProjectEx(szName, szDir, szDir, true, false,
                                ProjDefaults().BrowseMemberNames, ProjDefaults().BrowseFragments);
}

// A bare name gets a folder of its own, "Foo" becoming "Foo\Foo" in the projects folder, and the
// folder is made here since the create refuses a missing one. A name with a path is used as it
// stands.
int32_t IprojCreateProjectNamed(const char* szNameOrPath)
{
    if (!FBareFileName(szNameOrPath))
        return IprojCreateProjectAtPath(szNameOrPath);
    char szProjects[256], szDir[256], szName[256], szPath[256];
    CopyCut(szName, szNameOrPath);
    CmpRemoveExt(szName, ".corproj");
    GetProjectsDir(szProjects);
    MakePath(szProjects, szName, szDir);
    if (!szDir[0] || !FEnsureDir(szDir))
        return -1;
    MakePath(szDir, szName, szPath);
    return szPath[0] ? IprojCreateProjectAtPath(szPath) : -1;
}

// ---- Open ----

int32_t IprojOpenProjectEx(const char* szName, bool fRetry, int32_t iprojWanted, bool fReadOnly, bool fSilent)
{
    // A question may be recorded under the name as given or under the full base path, so both are
    // tested, and with fRetry both are forgotten. Without fRetry a recorded question ends the open
    // without asking again.
    if (fRetry)
        ForgetProjQuestion(szName);
    else if (FProjQuestionPending(szName))
        return -1;
    OpenState st;
    bool fOld;
    if (!FBasePathOfName(szName, st.szBase, &fOld))
        return -1;
    if (!fRetry && FProjQuestionPending(st.szBase))
        return -1;
    if (fRetry)
        ForgetProjQuestion(st.szBase);
    // An open project is shared: its use count goes up, and each such open needs its own
    // ProjRelease. The wanted slot and the read-only wish have no effect then.
    int32_t iproj = IprojFromBasePath(st.szBase);
    if (iproj >= 0) {
        ++PprojOf(iproj)->cUse;
        return iproj;
    }
    // Tested only after the look at the open projects, so a ".PR" name whose base path is already
    // open gives that project and no offer of conversion.
    if (fOld)
        return IprojOfferConversion(st.szBase);
    if (!FBasePathFits(st.szBase))
        return -1;
    return IprojOpenCore(&st, iprojWanted, fReadOnly, fSilent);
}

int32_t IprojOpenProject(const char* szName, bool fRetry) { return IprojOpenProjectEx(szName, fRetry, -1, false, false); }

int32_t IprojOpenProjectReadOnly(const char* szName, bool fRetry)
{
    return IprojOpenProjectEx(szName, fRetry, -1, true, false);
}

int32_t IprojOpenOrRecreate(const char* szPath, bool* pfCreated)
{
    *pfCreated = false;
    // Opens with fRetry, so an earlier recorded failure does not stand in the way of this attempt.
    int32_t iproj = IprojOpenProjectEx(szPath, true, -1, false, false);
    if (iproj >= 0)
        return iproj;
    Erc erc = ErcGetLast();
    // Only a file that cannot be opened or a corrupted set leads to a new project; other reasons,
    // such as an unsupported version, leave the old files alone. A rebuild that was declined or
    // failed also ends with ercFileCorrupted.
    if (erc != ercCannotOpenFile && erc != ercFileCorrupted)
        return -1;
    char szBase[256];
    if (!FBasePathOfName(szPath, szBase, nullptr))
        return -1;
    // The failed open has just recorded a question for this path, which would block later opens of
    // the new project.
    ForgetProjQuestion(szBase);
    ErcClear();
    iproj = IprojCreateProjectAtPath(szBase);
    *pfCreated = iproj >= 0;
    return iproj;
}

// ---- Rename ----

namespace {

// The files a rename makes at the new name, taken away again when a later step fails: a half
// copy would hold the name and open as a project without its settings.
class RenameMade {
public:
    RenameMade() = default;
    // Frees the list only, not the files: after a successful rename the object simply goes out of
    // scope and the copies stay.
    ~RenameMade() { FreePhstl(&stl_); }
    // The object owns its list, and a copy would free it a second time.
    RenameMade(const RenameMade&) = delete;
    RenameMade& operator=(const RenameMade&) = delete;
    // Notes the path (fPair: an index pair's base) unless something is there already, which stays
    // whatever happens; false when out of memory.
    bool FNote(const char* szPath, bool fPair)
    {
        // This must be called before the file is made, since afterwards it would pass for someone
        // else's and survive Undo. A file noted earlier in the same rename and made since is not
        // listed twice.
        if (fPair ? FPairOnDisk(szPath) : FFileExists(szPath))
            return true;
        if (!stl_ && !(stl_ = HstlNew(16)))
            return false;
        return FAppendSzInStl(stl_, szPath, fPair ? 1 : 0) != 0;
    }
    void Undo()
    {
        // The stored value picks the way of deletion: 1 for an index pair, whose base path stands
        // for two files, 0 for a single file. A noted file that was not made after all is no
        // problem for the loop.
        for (int i = 0; stl_ && i < stl_->count; ++i) {
            char sz[256];
            int32_t fPair = 0;
            GetStlSzAndValue(stl_, i, sz, &fPair);
            if (fPair)
                TixDeleteFiles(sz);
            else
                FDeleteFile(sz);
        }
        FreePhstl(&stl_);
    }

private:
    Stl* stl_ = nullptr;
};

// Copies the open project's set to szNew (see FRenameProject), noting every file it makes.
bool FCopySetTo(int32_t iproj, const char* szNew, const char* szNewDir, RenameMade* pmade)
{
    ProjRec* pproj = PprojOf(iproj);
    char szPath[256], szFrom[256];
    // Copies only: the open project goes on with its own files until the caller closes it.
    SetPath(szNew, ".corproj", szPath);
    // Noted first and copied second, here and below, so that a copy broken off half way is taken
    // away too.
    if (!pmade->FNote(szPath, false) || !FCommitHfdbCopy(pproj->hfdbProj, szPath))
        return false;
    SetPath(szNew, ".corp_xm", szPath);
    if (pproj->fnFileIndex != fnNil && (!pmade->FNote(szPath, false) || !FCopyFnToPath(pproj->fnFileIndex, szPath)))
        return false;
    SetPath(szNew, ".corp_sym", szPath);
    if (!pmade->FNote(szPath, false) || !FCommitHfdbCopy(pproj->hfdbSym, szPath))
        return false;
    SetPath(szNew, ".corp_xs", szPath);
    if (pproj->ptixSym && (!pmade->FNote(szPath, true) || !TixCopy(pproj->ptixSym, szPath)))
        return false;
    SetPath(szNew, ".corp_xa", szPath);
    if (pproj->ptixAux && (!pmade->FNote(szPath, true) || !TixCopy(pproj->ptixAux, szPath)))
        return false;
    for (const char* szExt : rgszSideFiles) {
        SetPath(pproj->szBasePath, szExt, szFrom);
        SetPath(szNew, szExt, szPath);
        if (FFileExists(szFrom) && (!pmade->FNote(szPath, false) || !FCopyFile(szFrom, szPath)))
            return false;
    }
    // An open search file is copied through its handle, one that is not open straight from disk,
    // and a missing one is passed over.
    Hfdb rghSearch[3] = {pproj->hfdbXr, pproj->hfdbXf, pproj->hfdbXc};
    for (int i = 0; i < 3; ++i) {
        SetPath(pproj->szBasePath, rgszSearchExts[i], szFrom);
        SetPath(szNew, rgszSearchExts[i], szPath);
        if ((rghSearch[i] || FFileExists(szFrom)) && !pmade->FNote(szPath, false))
            return false;
        // The conditional covers the whole test: with a handle only the first copy counts, without
        // one the file must both exist and fail to copy for the rename to stop.
        if (rghSearch[i] ? !FCommitHfdbCopy(rghSearch[i], szPath) : FFileExists(szFrom) && !FCopyFile(szFrom, szPath))
            return false;
    }
    // The parse caches of this project's own files follow it into the new data folder; the
    // others in "cache" belong to the folder's other projects.
    char szOldDir[256];
    CopyCut(szOldDir, pproj->szDataDir);
    // Within one data folder the cache paths stay the same, so both names can use the same caches
    // and nothing is copied.
    if (!FEqualSzNoCase(szOldDir, szNewDir)) {
        bool fOk = true;
        RnWalkFileRecs(pproj->hfdbProj, -1, [&](int32_t rn, const FileRec&) {
            char szCache[256], szRel[256], szTo[256], szToDir[256];
            // A file without a cache, or with one outside the old data folder, is skipped, and the
            // walk goes on with the next record.
            if (!FGetFileParseCachePath(iproj, rn, szCache) || !FFileExists(szCache) || !FPathInDir(szOldDir, szCache))
                return false;
            // The place below the data folder is kept: "D:\A\cache\parse\x" goes to
            // "D:\B\cache\parse\x".
            StripBaseDir(szOldDir, szCache, szRel);
            MakePath(szNewDir, szRel, szTo);
            SplitPath(szTo, szToDir, nullptr);
            fOk = szTo[0] && FMakeDirPath(szToDir) && pmade->FNote(szTo, false) && FCopyFile(szCache, szTo);
            // The walk must end at the first failure, since the next record would overwrite fOk.
            return !fOk;
        });
        if (!fOk)
            return false;
    }
    // The copied settings name the source root relative to their own data folder.
    if (!pproj->fSettingsRefused) {
        SetPath(szNew, ".corproj_settings.xml", szPath);
        // The settings builder works from the slot, so the new data folder is put there only while
        // the tree is built and taken back at once. The open project must not keep a folder that
        // is not its own.
        CopyCut(pproj->szDataDir, szNewDir);
        XmlNode* pxml = PxmlBuildProjSettings(pproj);
        CopyCut(pproj->szDataDir, szOldDir);
        // This replaces the plain copy made among the side files. If that copy was made, its path
        // is already noted and Undo removes the result as well.
        bool fOk = pxml && pmade->FNote(szPath, false) && pxml->FWriteFile(szPath);
        if (pxml)
            pxml->Delete();
        if (!fOk)
            return false;
    }
    return true;
}

}  // namespace

bool FRenameProject(int32_t iproj, const char* szNewPath)
{
    ProjRec* pproj = PprojIfOpen(iproj);
    char szNew[256], szNewDir[256];
    if (!pproj || !FBasePathOfName(szNewPath, szNew, nullptr))
        return false;
    // Copying a project onto itself would have it overwrite the files it is reading from.
    if (FEqualSzNoCase(szNew, pproj->szBasePath))
        return false;
    if (!FBasePathFits(szNew))
        return false;
    SplitPath(szNew, szNewDir, nullptr);
    if (!FDirExists(szNewDir)) {
        ErcSet(ercProjNoDir, szNewDir);
        return false;
    }
    if (IprojFromBasePath(szNew) >= 0) {
        ErcSet(ercProjRenameOpen, szNew);
        return false;
    }
    // The copy would write over that project's files and leave its other files mixed in.
    char szProj[256], szSym[256];
    SetPath(szNew, ".corproj", szProj);
    SetPath(szNew, ".corp_sym", szSym);
    if (FFileExists(szProj) || FFileExists(szSym)) {
        ErcSet(ercProjRenameExists, pproj->szBasePath, szNew);
        return false;
    }
    // Brings the files on disk up to date, because some of the set is copied from disk and not
    // through the open handles.
    if (!FFlushProject(iproj))
        return false;
    RenameMade made;
    // On success the project is still open under its old name and the old files remain; only the
    // copy bears the new one.
    if (FCopySetTo(iproj, szNew, szNewDir, &made))
        return true;
    made.Undo();
    return false;
}

// ---- Delete ----

bool DeleteProjectFiles(const char* szPath)
{
    char szBase[256], szDataDir[256], szList[256];
    if (!FBasePathOfName(szPath, szBase, nullptr))
        return false;
    if (IprojFromBasePath(szBase) >= 0) {
        ErcSet(ercProjDeleteOpen, szBase);
        return false;
    }
    SplitPath(szBase, szDataDir, nullptr);
    // Collected first, because the cache paths come from the ".corproj" file that is deleted next.
    Stl* stlCaches = HstlOwnParseCaches(szBase, szDataDir);
    // A project another program has open keeps every file and its list row: taking the files
    // it does not hold would leave it without its settings.
    char szProj[256];
    SetPath(szBase, ".corproj", szProj);
    // This deletion also serves as the test: if it fails, nothing else has been touched yet and
    // the set is still whole. A missing file is accepted, so the remains of a half deleted project
    // can be cleared away.
    if (FFileExists(szProj) && !FDeleteFile(szProj)) {
        ErcSetCode(::GetLastError(), "%s could not be deleted.", szProj);
        FreePhstl(&stlCaches);
        return false;
    }
    CopyCut(szList, szBase);
    int32_t rn = RnProjFromPath(szList);
    if (rn >= 0) {
        // A list that cannot be opened does not stop the deletion; only the row stays behind.
        if (Hfdb hfdb = HfdbOpenProjectsDb()) {
            DeleteRec(hfdb, rn);
            CloseHfdb(hfdb);
        }
    }
    const char* const rgszExts[] = {".corp_xm", ".corp_sym", ".corproj_settings.xml", ".corwork",
                                    ".config_master.xml", ".corp_xr", ".corp_xc", ".corp_xf", ".bookmarks.xml"};
    for (const char* szExt : rgszExts)
        FDeleteWithExt(szBase, szExt);
    char sz[256];
    SetPath(szBase, ".corp_xs", sz);
    TixDeleteFiles(sz);
    SetPath(szBase, ".corp_xa", sz);
    TixDeleteFiles(sz);
    // Runs after the project's own ".corproj" is gone, so just the other projects of the folder
    // are read, and before the loop that relies on the marks.
    SpareCachesOfOthers(stlCaches, szBase, szDataDir);
    for (int i = 0; stlCaches && i < stlCaches->count; ++i) {
        int32_t fSpared = 0;
        GetStlSzAndValue(stlCaches, i, sz, &fSpared);
        // Caches that lie outside the data folder are left where they are, even when no other
        // project has claimed them.
        if (!fSpared && FPathInDir(szDataDir, sz))
            FDeleteFile(sz);
    }
    FreePhstl(&stlCaches);
    char szCache[256], szParse[256];
    MakePath(szDataDir, "cache", szCache);
    MakePath(szCache, "parse", szParse);
    // The inner folder goes first, as "cache" cannot be empty while "parse" is still in it.
    RemoveDirIfEmpty(szParse);
    RemoveDirIfEmpty(szCache);
    // Files of the set that were not there may have left an error pending, though the deletion as
    // a whole succeeded.
    ErcClear();
    return true;
}

// ---- Import project ----

bool FMakeImportProject(const char* szBasePath, const char* szSourceDir)
{
    char szBase[256];
    if (!FBasePathOfName(szBasePath, szBase, nullptr))
        return false;
    // The current project is refused, because this function releases the project and gives it
    // another source folder and other index options.
    if (ProjRec* pproj = PprojIfOpen(iprojCurrent); pproj && FEqualSzNoCase(pproj->szBasePath, szBase))
        return false;
    // Each way from here to the end must pass ResumeAlerts; a return added in between would leave
    // alerts switched off.
    SuppressAlerts();
    int32_t iproj = IprojFromBasePath(szBase);
    // Gives back one use of an open project. If others still hold it, the open below finds it
    // again and counts up, so the number of uses comes out even.
    if (iproj >= 0)
        ProjRelease(iproj);
    bool fCreated;
    iproj = IprojOpenOrRecreate(szBase, &fCreated);
    if (iproj >= 0) {
        ChangeProjSourceDir(iproj, szSourceDir);
        SetProjIndexOptions(iproj, true, false);
        SetProjLocalsInDb(iproj, true);
        SetProjImportFlag(iproj, true);
        // Both marks are needed: the flag serves the open slot, while the setting is saved and
        // brings the flag back at the next open.
        PprojOf(iproj)->settings.IsImportProject = 1;
        ProjSetDirty(iproj, true);
        ProjRelease(iproj);
    }
    ResumeAlerts();
    return iproj >= 0;
}

void ChangeProjSourceDir(int32_t iproj, const char* szNewDir)
{
    // Rewrites each record's path relative to the new root, then sorts the index afresh. A folder
    // that is missing, or equal to the present root, changes nothing.
    ProjRec* pproj = PprojIfOpen(iproj);
    char szNew[256];
    if (!pproj)
        return;
    MakeFullPath(szNewDir, szNew);
    CutTrailingBackslash(szNew);
    if (!szNew[0] || !FDirExists(szNew) || FEqualSzNoCase(szNew, pproj->settings.SourceDir))
        return;
    ProjSetDirty(iproj, true);
    BeginProgress(0, pproj->cFiles, "Converting to relative file paths in project %s.\n\nPlease wait...",
                  pproj->szBasePath);
    char szOld[256];
    CopyCut(szOld, pproj->settings.SourceDir);
    int32_t cDone = 0;
    for (int32_t rn = -1;;) {
        uint8_t rgb[cbFileRec];
        FileRec rec;
        rn = RnNextRec(pproj->hfdbProj, rn, rgb, nullptr);
        if (rn < 0)
            break;
        if (!FDecodeFileRec(pproj->hfdbProj, rgb, &rec))
            continue;
        char szFull[256];
        // Two roots are needed per record: the old one to get the full path, the new one to
        // shorten it. Both helpers work from settings.SourceDir, so it is switched in between.
        // With "C:\src" as old root and "C:\src\lib" as new, "lib\a.c" becomes "C:\src\lib\a.c"
        // and then "a.c".
        GetProjFileFullPath(iproj, &rec, szFull);
        memset(pproj->settings.SourceDir, 0, sizeof pproj->settings.SourceDir);
        CopyCut(pproj->settings.SourceDir, szNew);
        CopyCut(rec.szPath, szFull);
        MakeFileRecPathRelative(iproj, &rec);
        // Back to the old root, or the next record's relative path would be expanded from the
        // wrong folder.
        CopyCut(pproj->settings.SourceDir, szOld);
        FWriteFileRec(iproj, rn, &rec);
        SetProgressPos(++cDone);
    }
    memset(pproj->settings.SourceDir, 0, sizeof pproj->settings.SourceDir);
    CopyCut(pproj->settings.SourceDir, szNew);
    // The index is sorted by the relative paths: it is made again in their new order.
    uint32_t* rgw = RgwFileIndex(pproj);
    int32_t cFiles = pproj->cFiles;
    // The words are copied first, because the adds below fill the same index block they would
    // otherwise be read from.
    HeapBlock* hOld = rgw ? HAllocCopy((uint32_t)cFiles * 4, rgw) : nullptr;
    if (hOld) {
        // The index starts out empty and grows by one word per add, each put in its place by the
        // new path. The record number goes along, so the record written above is entered again
        // under the number it has.
        pproj->cFiles = 0;
        const uint32_t* rgwOld = (const uint32_t*)hOld->pv;
        for (int32_t i = 0; i < cFiles; ++i) {
            FileRec rec;
            int32_t rn = (int32_t)(rgwOld[i] & rnFileMask);
            if (FReadFileRec(iproj, rn, &rec))
                RnAddFileRec(iproj, &rec, rn);
        }
        FreeH(hOld);
    }
    EndProgress();
}

// ---- Earlier release ----

int32_t IprojOfferConversion(const char* szBasePath)
{
    // Offers the conversion only when there is a ".PR" file and no ".corproj" beside it under the
    // same base path; otherwise it returns -1 without a question.
    char szProj[256], szPr[256];
    SetPath(szBasePath, ".corproj", szProj);
    SetPath(szBasePath, ".PR", szPr);
    if (FFileExists(szProj) || !FFileExists(szPr))
        return -1;
    bool fAsked;
    if (!FAskProjQuestion(szAskConvert, szBasePath, projqConvert, &fAsked))
        return -1;
    int32_t iproj = IprojConvertEarlier(szBasePath);
    if (iproj >= 0)
        AlertInfo("The project has been converted successfully.");
    else
        AlertWarning("There was an error converting the project. The project has not been created.");
    return iproj;
}

// Adds an earlier project's files to one that is already open. No alert is shown for a project
// that cannot be read: the reason stays pending for the caller.
bool FImportOldProject(const char* szOldPath, int32_t iproj)
{
    char szBase[256];
    bool fOld;
    if (!FProjOpen(iproj) || !FBasePathOfName(szOldPath, szBase, &fOld))
        return false;
    EarlierOptions opts = {};
    Stl* stl = HstlEarlierFiles(szBase, &opts, false);
    // Only the file list is wanted here, so the conditions are released before the result is
    // tested, which covers both ways out.
    ClearCondSet(&opts.conds);
    if (!stl)
        return false;
    AddEarlierFiles(iproj, stl, "Adding files to project...");
    FreePhstl(&stl);
    return true;
}

// ---- Marks ----

bool FProjFilesIntact(int32_t iproj)
{
    // Runs the checks of the open again on a slot in use, against the index in memory. Out of
    // memory gives false as well, so false alone does not prove damage.
    ProjRec* pproj = PprojOf(iproj);
    return pproj && pproj->hfdbProj && pproj->hfdbSym && CheckProjFiles(iproj) == 1;
}
