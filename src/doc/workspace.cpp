// workspace.cpp: the workspace and recovery file writer and reader, the recovery checkpoint,
// recovery at start-up and closing all files.
#include "doc/workspace.h"
#include "toolbox/fileprim.h"
#include "toolbox/dlgedit.h"
#include "commands/cmddoc.h"
#include "commands/customcmd.h"
#include "commands/record.h"
#include "desk/clippal.h"
#include "display/swmdi.h"
#include "doc/doc.h"
#include "doc/docedit.h"
#include "doc/docfetch.h"
#include "doc/docload.h"
#include "doc/docmrk.h"
#include "doc/history.h"
#include "doc/mrk.h"
#include "doc/rgl.h"
#include "doc/sln.h"
#include "project/project.h"
#include "search/sthist.h"
#include "shell/config.h"
#include "shell/hubinit.h"
#include "symbols/cmdtag.h"
#include "toolbox/dlg.h"
#include "toolbox/dlgalert.h"
#include "toolbox/erc.h"
#include "toolbox/filepath.h"
#include "toolbox/filesafe.h"
#include "toolbox/keyinp.h"
#include "toolbox/lbsearch.h"
#include "toolbox/plex.h"
#include "toolbox/shellsvc.h"
#include "toolbox/stl.h"
#include "toolbox/util.h"
#include "toolbox/winuni.h"
#include "toolbox/xmldoc.h"
#include <windows.h>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int cFnTable = 2000;   // open-file numbers 0..1999
constexpr int cbSymbolFilter = sizeof(SymbolFilter);
constexpr int cbRecorder = 2 * sizeof(CmdRecording);
constexpr int cbListPattern = cbListSearchPattern;
constexpr int cbRingHeader = 32;
constexpr uint32_t verRestoresState = 0x400001E;
constexpr uint32_t verCodePageKept = 0x4000050;
constexpr uint32_t verDlgPosKept = 0x4000015;
constexpr uint32_t verNewFormat = 0x200001B;
constexpr uint32_t fDocNoSaveKept = 0x20;   // Doc::flags: fNoSave before closing all files

// Record flags.
constexpr uint32_t frecDirty = 0x1, frecSearchResults = 0x2, frecCmdOutput = 0x4, frecClip = 0x8,
                   frecHidden = 0x10, frecPrivateCopy = 0x20, frecFinalEol = 0x40, frecLinesCopiedOut = 0x80,
                   frecSnippet = 0x100;

// Header offsets.
enum : int {
    ibMagic = 0, ibWriter = 4, ibMinReader = 8, ibFlags = 12, ibSwapFn = 16, ibSwapPath = 20, ibProject = 276,
    ibCurDoc = 532, ibDocCount = 788, ibWindowCount = 792, ibMarkCounter = 812, ibRecorder = 928, ibRing = 932,
    ibListPattern = 936, ibFilters = 944, ibFiltersLen = 948, ibPending = 952, ibSearch1 = 956, ibSearch2 = 960,
    ibSearch3 = 964, ibDocs = 968, ibDocsLen = 972, ibLayouts = 976, ibLayoutsLen = 980, ibEditHist = 992,
    ibEditHistLen = 996, ibDlgPos = 1000, ibDlgPosLen = 1004, ibSearchHist = 1008, ibSearchHistLen = 1012,
    ibRecent = 1016, ibRecentLen = 1020,
};

// Record offsets.
enum : int {
    irFlags = 0, irTrail = 4, irHandle = 8, irFn = 12, irStamp = 16, irStampLoaded = 28, irDocId = 40, irSaveGen = 44,
    irCodePage = 48, irPath = 76, irOutput = 332, irUndo = 588, irWorking = 844, irClipOrigin = 1100, irClipKind = 1356,
};

// The edit-box history section: the dialog fields' shared history unless a test puts its own.
PfnWorkspaceSection pfnEditHistWrite = DlgHistorySave, pfnEditHistRead = DlgHistoryLoad;

// Recovery file of this run.
Fn fnRecovery = fnNil;
char szRecovery[256];
bool fRecoveryFailed;
int cRecoveryHolds;
bool fFailNextForTest;
char szWorkspaceFile[256];
// Working copies of documents closed after the recovery file that reads them was written: kept
// until a later checkpoint no longer names them, or the session ends cleanly.
std::vector<std::string> workingCopiesKept;

void Put32(uint8_t* pb, int ib, uint32_t v) { memcpy(pb + ib, &v, 4); }
void PutSz(uint8_t* pb, int ib, const char* sz)
{
    size_t cch = strnlen(sz, 255);
    memcpy(pb + ib, sz, cch);
    pb[ib + cch] = 0;
}
// A C string field of 256 bytes read from a file: cut at its last byte.
void GetSz(const uint8_t* pb, int ib, char* szOut)
{
    memcpy(szOut, pb + ib, 255);
    szOut[255] = 0;
}

bool FEqualNoCase(const char* a, const char* b) { return lstrcmpiA(a, b) == 0; }

void DirOfPath(const char* szPath, char* szDir)
{
    snprintf(szDir, 256, "%s", szPath);
    char* pch = strrchr(szDir, '\\');
    if (pch)
        *pch = 0;
    else
        szDir[0] = 0;
}

void RelativeToDir(const char* szDir, const char* szPath, char* szOut)
{
    if (szDir[0] && FPathInDir(szDir, szPath))
        MakeRelativePath(szDir, szPath, szOut);
    else
        snprintf(szOut, 256, "%s", szPath);
}

void AbsoluteInDir(const char* szDir, const char* szPath, char* szOut)
{
    if (!szPath[0] || FAbsolutePath(szPath) || !szDir[0])
        snprintf(szOut, 256, "%s", szPath);
    else
        MakeFullPathInDir(szDir, szPath, szOut);
}

bool FDeleteStalePath(const char* szPath)
{
    if (!szPath[0] || !FTempFormPath(szPath) || FnFindOpen(szPath) != fnNil)
        return false;
    return FDeleteFile(szPath);
}

void DeleteKeptWorkingCopies()
{
    for (const std::string& path : workingCopiesKept)
        FDeleteStalePath(path.c_str());
    workingCopiesKept.clear();
}

// ---- Questions ----

// A Yes/No question through the alert box with the given default; while alerts are suppressed the
// text is noted as shown and the default taken.
bool FAskYesNo(const char* szText, bool fDefault)
{
    if (FAlertsSuppressed()) {
        AlertWarning("%s", szText);
        return fDefault;
    }
    return AlertBox(szText, kalertYesNo, fDefault ? 0 : 1) == IDYES;
}

// The "Recovery Error" box with Try Again (9), Continue (10) and Cancel (2). The alert module has
// no three-button form yet, so this one asks through the system's box; suppressed: Continue.
constexpr int idTryAgain = 9, idContinue = 10, idCancel = 2;
int AskRecoveryErrorBox(const char* szText)
{
    MessageBeep(MB_ICONHAND);
    if (FAlertsSuppressed()) {
        AlertWarning("%s", szText);
        return idContinue;
    }
    int id = MessageBoxUtf8(::GetActiveWindow(), szText, "Recovery Error", MB_CANCELTRYCONTINUE | MB_ICONERROR);
    return id == IDTRYAGAIN ? idTryAgain : id == IDCONTINUE ? idContinue : idCancel;
}

// The "Recovery Error" box for a file the recovery needs and cannot open.
int AskRequiredForRecovery(const char* szPath)
{
    static char szQ[800];
    snprintf(szQ, sizeof szQ,
             "Warning: \"%s\" is required for recovery, but it cannot be opened. If it was on a network drive, "
             "reconnect that drive now and click Try Again.\n\nClick Continue to proceed without it.",
             szPath);
    return AskRecoveryErrorBox(szQ);
}

// ---- Writing ----

// The dialogs' remembered positions as their image; nothing when none are remembered.
bool FWriteDlgPositionsSection(Fn fn)
{
    int cb = CbDlgPositionsImage();
    if (cb <= 0)
        return true;
    std::vector<uint8_t> pos(cb);
    return CbWriteDlgPositions(pos.data(), cb) == cb && FWriteFn(fn, pos.data(), static_cast<uint32_t>(cb));
}

bool FWriteSt(Fn fn, const unsigned char* st) { return FWriteStToFn(fn, st) != 0; }

bool FWriteDocBlockImage(Fn fn, Doc* pdoc)
{
    uint32_t cbRgl = pdoc->hrglBlocks->cb;
    uint32_t cln = static_cast<uint32_t>(pdoc->cln);
    return FWriteFn(fn, &cbRgl, 4) && FWriteFn(fn, pdoc->hrglBlocks->pv, cbRgl) && FWriteFn(fn, &cln, 4) &&
           (cln == 0 || FWriteFn(fn, pdoc->hLineLengths->pv, cln * 2));
}

uint32_t RecordFlags(const Doc* pdoc)
{
    uint32_t f = 0;
    auto put = [&](bool on, uint32_t bit) { if (on) f |= bit; };
    put(pdoc->flags & fDocDirty, frecDirty);
    put(pdoc->flags & fDocSearchResults, frecSearchResults);
    put(pdoc->flags & fDocCmdOutput, frecCmdOutput);
    put(pdoc->flags & fDocClip, frecClip);
    put(pdoc->flags & fDocHidden, frecHidden);
    put(pdoc->flags & fDocPrivateCopy, frecPrivateCopy);
    put(pdoc->flags & fDocFinalEol, frecFinalEol);
    put(pdoc->flags & fDocLinesCopiedOut, frecLinesCopiedOut);
    put(pdoc->flags2 & fDoc2Snippet, frecSnippet);
    return f;
}

bool FDocWritten(const Doc* pdoc, bool fRecovery)
{
    if (pdoc == pdocClipboard || (pdoc->flags & fDocScratch))
        return false;
    return fRecovery || pdoc->fnBacking != fnNil;
}

bool FTrailHasBlocks(uint32_t frec, int32_t fnRec)
{
    return (frec & frecDirty) || ((frec & frecClip) && fnRec == -1);
}

}  // namespace

bool FTempFormPath(const char* szPath)
{
    if (!szPath || !szPath[0] || strstr(szPath, "..") || strchr(szPath, '/'))
        return false;
    char szTemp[256], szDir[256];
    GetTempDir(szTemp);
    size_t cch = strlen(szTemp);
    while (cch > 3 && szTemp[cch - 1] == '\\')
        szTemp[--cch] = 0;
    DirOfPath(szPath, szDir);
    if (!szTemp[0] || !FEqualNoCase(szDir, szTemp))
        return false;
    const char* name = strrchr(szPath, '\\') + 1;
    if ((name[0] != 'T' && name[0] != 't') || (name[1] != 'F' && name[1] != 'f'))
        return false;
    // "TF" and six digits, with one extension (FnCreateTemp with an extension) ...
    int i = 2;
    while (i < 8 && name[i] >= '0' && name[i] <= '9')
        ++i;
    if (i == 8 && (name[8] == 0 || (name[8] == '.' && name[9] && !strchr(name + 9, '.'))))
        return true;
    // ... or the system's form, "TFX", one to four hex digits and ".tmp".
    if (name[2] != 'X' && name[2] != 'x')
        return false;
    i = 3;
    while (i < 7 && isxdigit(static_cast<unsigned char>(name[i])))
        ++i;
    return i > 3 && FEqualNoCase(name + i, ".tmp");
}

void ResetWorkspaceState()
{
    SearchStringsReset();
    CmdRecClear();
}

void SetEditHistorySectionHandlers(PfnWorkspaceSection pfnWrite, PfnWorkspaceSection pfnRead)
{
    pfnEditHistWrite = pfnWrite;
    pfnEditHistRead = pfnRead;
}

// Filters saved by older writers lack types added since; the version gate of the reader keeps
// such files from reaching here today, but the repairs belong to the format.
void RepairSymbolFilter(SymbolFilter* pfilter, uint32_t verWriter)
{
    Ttm* rgpttm[2] = {&pfilter->ttmFirst, &pfilter->ttmSecond};
    for (Ttm* pttm : rgpttm) {
        if (verWriter < 0x300002C)
            TtmRemove(pttm, ttLocalsPseudo);
        if (verWriter < 0x3000048)
            TtmRemove(pttm, ttCodeBlock);
        if (verWriter < 0x3320019)
            TtmRemove(pttm, ttBaseClassRef);
    }
    if (verWriter < 0x300004B && FTtInTtm(pfilter->ttmFirst, ttPrototype))
        TtmAdd(&pfilter->ttmFirst, ttMemberPrototype);
}

int FWriteWorkspace(Fn fn, bool fRecovery, bool fInterruptible, const char* szTarget)
{
    char szFile[256];
    GetFnPath(fn, szFile);
    LogMsg(fRecovery ? "Writing recovery file: %s" : "Writing workspace file: %s", szTarget ? szTarget : szFile);
    char szDir[256];
    DirOfPath(szFile, szDir);
    TruncateFn(fn);
    static uint8_t hdr[cbWorkspaceHeader];
    memset(hdr, 0, sizeof hdr);
    if (!FWriteFn(fn, hdr, sizeof hdr))
        return 0;
    if (fRecovery && FnSwap() != fnNil) {
        char szSwap[256];
        GetFnPath(FnSwap(), szSwap);
        PutSz(hdr, ibSwapPath, szSwap);
        FFlushFn(FnSwap());
    }
    std::vector<Doc*> docs;
    for (Doc* pdoc = pdocFirst; pdoc; pdoc = pdoc->next)
        if (FDocWritten(pdoc, fRecovery))
            docs.push_back(pdoc);
    {
        char szProject[256];
        GetProjName(iprojCurrent, szProject);
        PutSz(hdr, ibProject, szProject);
    }
    if (pdocCurrent && FDocWritten(pdocCurrent, fRecovery)) {
        char szCur[256], szRel[256];
        GetDocPath(pdocCurrent, szCur);
        RelativeToDir(szDir, szCur, szRel);
        PutSz(hdr, ibCurDoc, szRel);
    }
    Put32(hdr, ibMagic, magicWorkspace);
    Put32(hdr, ibWriter, VerProgram);
    Put32(hdr, ibMinReader, verWorkspaceMinReader);
    Put32(hdr, ibFlags, (fRecovery ? fwsRecovery : 0) | (fSwScrollLinked ? fwsScrollLinked : 0) |
                            (EditOpts().fBrowserMode ? fwsBrowserMode : 0));
    Put32(hdr, ibSwapFn, static_cast<uint32_t>(FnSwap()));
    Put32(hdr, ibDocCount, static_cast<uint32_t>(docs.size()));
    {
        uint32_t csw = 0;
        for (Sw* psw = PswFirst(); psw; psw = psw->pswNext)
            csw += (psw->grf & fSwMdi) ? 1 : 0;
        Put32(hdr, ibWindowCount, csw);
    }
    Put32(hdr, ibMarkCounter, static_cast<uint32_t>(HistoryMarkCounter()));

    // Sections 2 to 9. The pending line stays pending: its run in the block image is marked so,
    // and its text goes into section 3.
    static Sln slnEmpty;
    const Sln* psln = DocPending() && FDocWritten(DocPending(), fRecovery) ? PslnPending() : &slnEmpty;
    Put32(hdr, ibFilters, PosOfFn(fn));
    Put32(hdr, ibFiltersLen, cbSymbolFilter);
    if (!FWriteFn(fn, &symbolFilter, cbSymbolFilter))
        return 0;
    Put32(hdr, ibPending, PosOfFn(fn));
    if (!FWriteSln(fn, psln))
        return 0;
    Put32(hdr, ibSearch1, PosOfFn(fn));
    if (!FWriteSt(fn, searchStrings.stPattern))
        return 0;
    Put32(hdr, ibSearch2, PosOfFn(fn));
    if (!FWriteSt(fn, searchStrings.stReplace))
        return 0;
    Put32(hdr, ibSearch3, PosOfFn(fn));
    if (!FWriteSt(fn, searchStrings.stThird) || !FWriteFn(fn, &searchStrings.word, 4))
        return 0;
    Put32(hdr, ibRecorder, PosOfFn(fn));
    if (!FCmdRecWrite(fn))
        return 0;
    // The ring: a Plex image of 8-byte {document handle, history-mark id} elements; entries of
    // documents not written get handle 0 and are dropped when read.
    Put32(hdr, ibRing, PosOfFn(fn));
    {
        HistoryRing* pring = PhistoryRing();
        int c = pring ? pring->count : 0;
        int32_t rh[8] = {c, c, 8, 20, 0, 0, 1, pring ? pring->iCur : -1};
        if (!FWriteFn(fn, rh, sizeof rh))
            return 0;
        for (int i = 0; i < c; ++i) {
            HistoryEntry* pe = pring->At(i);
            uint32_t el[2] = {0, static_cast<uint32_t>(pe->id)};
            for (size_t k = 0; k < docs.size(); ++k)
                if (docs[k] == pe->doc)
                    el[0] = static_cast<uint32_t>(k + 1);
            if (!FWriteFn(fn, el, sizeof el))
                return 0;
        }
    }
    Put32(hdr, ibListPattern, PosOfFn(fn));
    if (!FWriteFn(fn, ListSearchPattern, cbListPattern))
        return 0;

    // Section 10: the documents.
    uint32_t ibDocsStart = PosOfFn(fn);
    Put32(hdr, ibDocs, ibDocsStart);
    static uint8_t rec[cbWorkspaceRecord];
    for (size_t k = 0; k < docs.size(); ++k) {
        if (FCheckInterruptIf(fInterruptible))
            return 0;
        Doc* pdoc = docs[k];
        memset(rec, 0, sizeof rec);
        uint32_t frec = RecordFlags(pdoc);
        Put32(rec, irFlags, frec);
        Put32(rec, irHandle, static_cast<uint32_t>(k + 1));
        Put32(rec, irFn, static_cast<uint32_t>(pdoc->fnBacking));
        FileStamp st{};
        // A recovery reads a working copy only for unsaved text, its own or lines other
        // documents took from it: only then must it be on the disk before this file names it.
        // A document just saved skips that flush of the copy it made of its file.
        if (pdoc->fnBacking != fnNil)
            FGetFnStampEx(pdoc->fnBacking, &st,
                          (frec & (frecDirty | frecLinesCopiedOut)) || FFileRunsShared(pdoc->fnBacking));
        Put32(rec, irStamp, static_cast<uint32_t>(st.ftLastWrite));
        Put32(rec, irStamp + 4, static_cast<uint32_t>(st.ftLastWrite >> 32));
        Put32(rec, irStamp + 8, st.cb);
        if (pdoc->flags & fDocPrivateCopy) {
            Put32(rec, irStampLoaded, static_cast<uint32_t>(pdoc->stampLoaded.ftLastWrite));
            Put32(rec, irStampLoaded + 4, static_cast<uint32_t>(pdoc->stampLoaded.ftLastWrite >> 32));
            Put32(rec, irStampLoaded + 8, pdoc->stampLoaded.cb);
            char szWork[256];
            GetFnPath(pdoc->fnBacking, szWork);
            PutSz(rec, irWorking, szWork);
        }
        Put32(rec, irDocId, static_cast<uint32_t>(pdoc->docId));
        Put32(rec, irSaveGen, static_cast<uint32_t>(pdoc->saveGeneration));
        Put32(rec, irCodePage, static_cast<uint32_t>(pdoc->codePage));
        char sz[256], szRel[256];
        GetDocPath(pdoc, sz);
        if (pdoc->fnBacking != fnNil)
            RelativeToDir(szDir, sz, szRel);
        else
            snprintf(szRel, sizeof szRel, "%s", sz);
        PutSz(rec, irPath, szRel);
        GetDocOutputFile(pdoc, sz);
        PutSz(rec, irOutput, sz);
        GetFnPath(pdoc->fnUndo, sz);
        PutSz(rec, irUndo, sz);
        char szOrigin[256], szKind[256];
        GetClipSourceParts(pdoc, szOrigin, szKind);
        PutSz(rec, irClipOrigin, szOrigin);
        PutSz(rec, irClipKind, szKind);
        uint32_t ibRec = PosOfFn(fn);
        if (!FWriteFn(fn, rec, sizeof rec))
            return 0;
        if (fRecovery && FTrailHasBlocks(frec, pdoc->fnBacking) && !FWriteDocBlockImage(fn, pdoc))
            return 0;
        for (MarkList* pmrkl : pdoc->mrkl)
            if (!FWriteMrkl(fn, pmrkl))
                return 0;
        uint32_t ibEnd = PosOfFn(fn);
        uint32_t cbTrail = ibEnd - ibRec - cbWorkspaceRecord;
        SeekFn(fn, ibRec + irTrail);
        if (!FWriteFn(fn, &cbTrail, 4))
            return 0;
        SeekFn(fn, ibEnd);
    }
    Put32(hdr, ibDocsLen, PosOfFn(fn) - ibDocsStart);

    // Sections 11 to 15, each with its offset and length.
    std::vector<SwDocPair> swpairs;
    for (size_t k = 0; k < docs.size(); ++k)
        swpairs.push_back({static_cast<uint32_t>(k + 1), docs[k]});
    auto section = [&](int ibOff, auto&& write) {
        uint32_t ibStart = PosOfFn(fn);
        Put32(hdr, ibOff, ibStart);
        if (!write())
            return false;
        Put32(hdr, ibOff + 4, PosOfFn(fn) - ibStart);
        return true;
    };
    if (!section(ibLayouts, [&] { return FWriteWindowLayouts(fn, swpairs.data(), static_cast<int>(swpairs.size())); }) ||
        !section(ibEditHist, [&] { return !pfnEditHistWrite || pfnEditHistWrite(fn); }) ||
        !section(ibDlgPos, [&] { return FWriteDlgPositionsSection(fn); }) ||
        !section(ibSearchHist, [&] { return WriteHistories(fn); }))
        return 0;
    if (Stl* stlRecent = PstlRecentFiles()) {
        uint32_t ib = PosOfFn(fn);
        if (!FWriteStl(stlRecent, fn))
            return 0;
        Put32(hdr, ibRecent, ib);
        Put32(hdr, ibRecentLen, PosOfFn(fn) - ib);
    }
    SeekFn(fn, 0);
    return FWriteFn(fn, hdr, sizeof hdr) ? 1 : 0;
}

// ---- Reading ----

namespace {

struct Pair {
    uint32_t handle;
    Doc* pdoc;
};

// A record of section 10 as found by the checking pass.
struct RecPos {
    uint32_t ib;       // the record
    uint32_t cbTrail;  // its trailing bytes
};

// Reads the header and checks every section against the file's size; fills the record positions.
bool FCheckLayout(Fn fn, uint8_t* hdr, std::vector<RecPos>* precs, uint32_t* pibRingEnd)
{
    uint32_t cb = CbOfFn(fn);
    auto inFile = [&](uint32_t ib, uint32_t len) { return ib >= cbWorkspaceHeader && ib <= cb && len <= cb - ib; };
    if (!inFile(U32At(hdr, ibFilters), U32At(hdr, ibFiltersLen)) || U32At(hdr, ibFiltersLen) != cbSymbolFilter)
        return false;
    for (int ibOff : {ibPending, ibSearch1, ibSearch2, ibSearch3, ibRecorder, ibRing})
        if (!inFile(U32At(hdr, ibOff), 0))
            return false;
    if (U32At(hdr, ibListPattern) && !inFile(U32At(hdr, ibListPattern), cbListPattern))
        return false;
    if (!inFile(U32At(hdr, ibRecorder), cbRecorder))
        return false;
    for (int ibOff : {ibDocs, ibLayouts, ibEditHist, ibDlgPos, ibSearchHist})
        if (!inFile(U32At(hdr, ibOff), U32At(hdr, ibOff + 4)))
            return false;
    if (U32At(hdr, ibRecentLen) && !inFile(U32At(hdr, ibRecent), U32At(hdr, ibRecentLen)))
        return false;
    *pibRingEnd = U32At(hdr, ibListPattern) ? U32At(hdr, ibListPattern) : U32At(hdr, ibDocs);
    if (*pibRingEnd < U32At(hdr, ibRing))
        return false;
    uint32_t cdoc = U32At(hdr, ibDocCount);
    uint32_t ib = U32At(hdr, ibDocs), ibLim = ib + U32At(hdr, ibDocsLen);
    if (cdoc > (ibLim - ib) / cbWorkspaceRecord)
        return false;
    precs->clear();
    for (uint32_t i = 0; i < cdoc; ++i) {
        uint8_t head[16];
        if (ibLim - ib < cbWorkspaceRecord)
            return false;
        SeekFn(fn, ib);
        if (!FReadFn(fn, head, sizeof head))
            return false;
        uint32_t cbTrail = U32At(head, irTrail);
        int32_t fnRec = static_cast<int32_t>(U32At(head, irFn));
        if (cbTrail > ibLim - ib - cbWorkspaceRecord || fnRec < -1 || fnRec >= cFnTable)
            return false;
        precs->push_back({ib, cbTrail});
        ib += cbWorkspaceRecord + cbTrail;
    }
    return true;
}

// The block index and line lengths of a recovery record, checked: whole entries, keys ascending
// from 0 to the line count, file numbers in the table's range, all within the trailing bytes.
bool FReadDocBlockImage(Fn fn, uint32_t ibLim, HeapBlock** phrgl, HeapBlock** phcb, int32_t* pcln)
{
    uint32_t cbRgl = 0, cln = 0;
    uint32_t ib = PosOfFn(fn);
    if (ib > ibLim || ibLim - ib < 8 || !FReadFn(fn, &cbRgl, 4) || cbRgl < cbRglHeader + sizeof(DocRun) ||
        cbRgl > ibLim - ib - 8)
        return false;
    HeapBlock* hrgl = HAlloc(cbRgl);
    if (!hrgl)
        return false;
    bool fOk = FReadFn(fn, hrgl->pv, cbRgl) && FReadFn(fn, &cln, 4) && cln < uint32_t(clnDocMax) &&
               uint64_t(cln) * 2 <= ibLim - PosOfFn(fn);
    if (fOk) {
        const RglHeader* ph = static_cast<const RglHeader*>(hrgl->pv);
        fOk = ph->cbEntry == static_cast<int32_t>(sizeof(DocRun)) && ph->count >= 1 && ph->capacity >= ph->count &&
              uint64_t(cbRglHeader) + uint64_t(ph->capacity) * sizeof(DocRun) <= cbRgl;
        const DocRun* prun = reinterpret_cast<const DocRun*>(static_cast<uint8_t*>(hrgl->pv) + cbRglHeader);
        for (int i = 0; fOk && i < ph->count; ++i) {
            fOk = (i == 0 ? prun[i].lnFirst == 0 : prun[i].lnFirst >= prun[i - 1].lnFirst) &&
                  (i + 1 == ph->count || FnOfRun(&prun[i]) < cFnTable);
        }
        fOk = fOk && static_cast<uint32_t>(prun[ph->count - 1].lnFirst) == cln;
    }
    HeapBlock* hcb = nullptr;
    if (fOk) {
        hcb = HAlloc((cln + 1) * 2);
        fOk = hcb && (cln == 0 || FReadFn(fn, hcb->pv, cln * 2));
    }
    if (!fOk) {
        FreeH(hrgl);
        FreeH(hcb);
        return false;
    }
    *phrgl = hrgl;
    *phcb = hcb;
    *pcln = static_cast<int32_t>(cln);
    return true;
}

// Working copies of the previous run taken over by documents: kept on disk when a recovery is
// abandoned, for a later attempt.
std::vector<Fn> fnsWorkTaken;
// Working copies of unmodified documents, opened only for the lines other documents took from
// them: those move to the swap file before the copy goes.
std::vector<Fn> fnsWorkRead;
// Stale working copies of unmodified documents: deleted once the recovery has succeeded.
std::vector<std::string> workStale;

// The file every line that cannot be recovered reads from: its reads give "?". Made before a
// recovery changes anything, so that no run is ever left pointing at a file number of chance.
Fn fnPlaceholder = fnNil;
bool fPlaceholderNew;   // made by the recovery under way: deleted again when it is not needed

bool FEnsurePlaceholder()
{
    fPlaceholderNew = false;
    if (fnPlaceholder != fnNil && FFnPlaceholder(fnPlaceholder))
        return true;
    char szPath[256] = "";
    fnPlaceholder = FnCreateTempFile(szPath);
    if (fnPlaceholder == fnNil) {
        AlertWarning("Cannot recover because this working file cannot be created: %s", szPath);
        return false;
    }
    SetFnPlaceholder(fnPlaceholder, true);
    fPlaceholderNew = true;
    return true;
}

void DropNewPlaceholder()
{
    if (fPlaceholderNew && fnPlaceholder != fnNil)
        DeleteOpenFile(fnPlaceholder);
    if (fPlaceholderNew)
        fnPlaceholder = fnNil;
    fPlaceholderNew = false;
}

Fn FnPlaceholder() { return fnPlaceholder; }

// At the end of the session the placeholder goes, unless a line still reads it.
void DeletePlaceholderIfUnread()
{
    if (fnPlaceholder == fnNil || !FFnPlaceholder(fnPlaceholder))
        return;
    for (Doc* pdoc = pdocFirst; pdoc; pdoc = pdoc->next) {
        int crun = CrunOfDoc(pdoc);
        for (int irun = 0; irun + 1 < crun; ++irun)
            if (FnOfRun(PrunOfDoc(pdoc, irun)) == fnPlaceholder)
                return;
    }
    DeleteOpenFile(fnPlaceholder);
    fnPlaceholder = fnNil;
}

void CloseOpened(std::vector<Pair>& pairs, const std::vector<Doc*>& docsBefore)
{
    for (Pair& p : pairs) {
        bool fOld = false;
        for (Doc* d : docsBefore)
            fOld = fOld || d == p.pdoc;
        if (fOld)
            continue;
        for (Fn fn : fnsWorkTaken)
            if (p.pdoc->fnBacking == fn) {
                CloseFn(fn);
                p.pdoc->fnBacking = fnNil;
            }
        DocFree(p.pdoc, false);
    }
    pairs.clear();
    fnsWorkTaken.clear();
    for (Fn fn : fnsWorkRead)
        CloseFn(fn);
    fnsWorkRead.clear();
    workStale.clear();
    DropNewPlaceholder();
}

// Renumbers the restored runs through the map; a run whose file was not mapped, or whose lines
// would reach past the end of their file, reads from a placeholder.
void RenumberRestored(const std::vector<Doc*>& restored, const Fn* mapFn)
{
    DocFetchInvalidate();
    for (Doc* pdoc : restored) {
        int crun = CrunOfDoc(pdoc);
        const uint16_t* pcb = PcbLines(pdoc);
        for (int irun = 0; irun + 1 < crun; ++irun) {
            DocRun* prun = PrunOfDoc(pdoc, irun);
            Fn fnNew = mapFn[FnOfRun(prun)];
            if (prun->bits & runPending) {   // its text comes from section 3 (AdoptPendingLine)
                SetFnOfRun(prun, fnNew == fnNil ? FnPlaceholder() : fnNew);
                continue;
            }
            if (fnNew != fnNil && !FFnPlaceholder(fnNew)) {
                uint64_t cb = prun->offset;
                for (int32_t ln = prun->lnFirst; ln < PrunOfDoc(pdoc, irun + 1)->lnFirst; ++ln)
                    cb += pcb[ln];
                if (cb > CbOfFn(fnNew))
                    fnNew = fnNil;
            }
            if (fnNew == fnNil)
                fnNew = FnPlaceholder();
            SetFnOfRun(prun, fnNew);
            if (FFnPlaceholder(fnNew))
                pdoc->flags |= fDocPlaceholderRuns;
        }
    }
}

// The working copy of an unmodified document, for the lines other documents took from it: opened
// and mapped from the record's file number when nothing else maps it; -1 when it is not there.
Fn FnOpenWorkingCopyRead(const char* szWork, Fn* mapFn, int32_t fnRec)
{
    if (fnRec < 0 || mapFn[fnRec] != fnNil || !FTempFormPath(szWork) || FnFindOpen(szWork) != fnNil ||
        !FFileFound(szWork, nullptr))
        return fnNil;
    Fn fnWork = OpenFnSeq(szWork, false, true);
    ErcClear();
    if (fnWork != fnNil) {
        fnsWorkRead.push_back(fnWork);
        mapFn[fnRec] = fnWork;
    }
    return fnWork;
}

// The lines restored documents read from the working copies of unmodified documents move to the
// swap file; then those copies, stale, are deleted. False when a move failed (the copies stay).
bool FReleaseWorkingCopiesRead()
{
    for (Fn fnWork : fnsWorkRead)
        if (!FMoveSharedRuns(fnWork, nullptr))
            return false;
    for (Fn fnWork : fnsWorkRead) {
        const FileInfo* pfi = PfiOfFn(fnWork);
        if (pfi && pfi->cRef == 1)
            DeleteOpenFile(fnWork);
        else
            CloseFn(fnWork);
    }
    fnsWorkRead.clear();
    return true;
}

// Lines a restored document took from another document's file: as when they were copied, the
// file is marked shared and its document as copied out of, so that closing or saving that
// document moves them out before its file goes.
void MarkCopiedRuns(const std::vector<Doc*>& restored)
{
    Fn fnSwap = FnSwap();
    for (Doc* pdoc : restored) {
        int crun = CrunOfDoc(pdoc);
        for (int irun = 0; irun + 1 < crun; ++irun) {
            Fn fnRun = FnOfRun(PrunOfDoc(pdoc, irun));
            if (fnRun == fnSwap || fnRun == pdoc->fnBacking || FFnPlaceholder(fnRun))
                continue;
            pdoc->flags |= fDocForeignLines;
            if (FFileRunsShared(fnRun))
                continue;
            SetFileRunsShared(fnRun, true);
            for (Doc* pdocOwner = pdocFirst; pdocOwner; pdocOwner = pdocOwner->next)
                if (pdocOwner->fnBacking == fnRun)
                    pdocOwner->flags |= fDocLinesCopiedOut;
        }
    }
}

// A placeholder made for this recovery and read by no line goes again.
void DropPlaceholderIfUnused(const std::vector<Doc*>& restored)
{
    if (!fPlaceholderNew)
        return;
    for (Doc* pdoc : restored) {
        int crun = CrunOfDoc(pdoc);
        for (int irun = 0; irun + 1 < crun; ++irun)
            if (FnOfRun(PrunOfDoc(pdoc, irun)) == fnPlaceholder) {
                fPlaceholderNew = false;
                return;
            }
    }
    DropNewPlaceholder();
}

// Reads one section through its owner's reader; a reader that runs past the section's end (into
// the next one) still leaves what it read, but is reported.
template <class F> bool FReadSectionAt(Fn fn, uint32_t ib, uint32_t cb, F&& read)
{
    SeekFn(fn, ib);
    bool f = read();
    return f && PosOfFn(fn) <= ib + cb;
}

void RestoreState(Fn fn, const uint8_t* hdr, uint32_t verWriter)
{
    uint32_t flags = U32At(hdr, ibFlags);
    EditOpts().fBrowserMode = (flags & fwsBrowserMode) ? 1 : 0;
    fSwScrollLinked = flags & fwsScrollLinked;
    SetHistoryMarkCounter(static_cast<int32_t>(U32At(hdr, ibMarkCounter)));
    unsigned char* rgst[3] = {searchStrings.stPattern, searchStrings.stReplace, searchStrings.stThird};
    const int ibs[3] = {ibSearch1, ibSearch2, ibSearch3};
    unsigned char st[256];
    for (int k = 0; k < 3; ++k) {
        SeekFn(fn, U32At(hdr, ibs[k]));
        if (FReadStFromFn(fn, st))
            memcpy(rgst[k], st, 256);
    }
    int32_t w;
    if (FReadFn(fn, &w, 4))
        searchStrings.word = w;
    SeekFn(fn, U32At(hdr, ibFilters));
    SymbolFilter filt;
    if (FReadFn(fn, &filt, sizeof filt)) {
        RepairSymbolFilter(&filt, verWriter);
        symbolFilter = filt;
    }
    // Read only when written: a writer without the history module leaves the section empty.
    if (pfnEditHistRead && U32At(hdr, ibEditHistLen))
        FReadSectionAt(fn, U32At(hdr, ibEditHist), U32At(hdr, ibEditHistLen), [&] { return pfnEditHistRead(fn); });
    if (U32At(hdr, ibDlgPosLen) && verWriter > verDlgPosKept) {
        // Read as the block it is: the dialogs' reader then sees exactly the section's bytes.
        SeekFn(fn, U32At(hdr, ibDlgPos));
        std::vector<uint8_t> pos(U32At(hdr, ibDlgPosLen));
        if (!FReadFn(fn, pos.data(), static_cast<uint32_t>(pos.size())) ||
            !FReadDlgPositions(pos.data(), static_cast<int>(pos.size())))
            LogWarning("The dialog positions could not be read");
    }
    if (U32At(hdr, ibSearchHistLen) &&
        !FReadSectionAt(fn, U32At(hdr, ibSearchHist), U32At(hdr, ibSearchHistLen), [&] { return ReadHistories(fn); }))
        LogWarning("The search histories could not be read");
    if (U32At(hdr, ibRecentLen)) {
        SeekFn(fn, U32At(hdr, ibRecent));
        if (Stl* stl = HstlReadFromFile(fn)) {
            if (PosOfFn(fn) <= U32At(hdr, ibRecent) + U32At(hdr, ibRecentLen))
                SetRecentFilesList(stl);
            else
                FreeHpl(stl);
        }
    }
    SeekFn(fn, U32At(hdr, ibRecorder));
    FCmdRecRead(fn);
    if (U32At(hdr, ibListPattern)) {
        SeekFn(fn, U32At(hdr, ibListPattern));
        char pat[cbListPattern];
        if (FReadFn(fn, pat, sizeof pat)) {
            pat[cbListPattern - 1] = 0;
            memcpy(ListSearchPattern, pat, sizeof pat);
        }
    }
    ErcClear();
}

// The ring of section 8, its handles mapped through the pairs; entries of documents not reopened
// (or whose mark is gone) are dropped.
void RestoreRing(Fn fn, uint32_t ib, uint32_t ibLim, const std::vector<Pair>& pairs)
{
    int32_t rh[8];
    SeekFn(fn, ib);
    if (ibLim - ib < sizeof rh || !FReadFn(fn, rh, sizeof rh) || rh[2] != 8 || rh[0] < 0 || rh[0] > cHistoryMax ||
        uint64_t(rh[0]) * 8 > ibLim - ib - sizeof rh)
        return;
    HistoryRing* pring = PhistoryRing();
    if (!pring && (!HistoryInit() || !(pring = PhistoryRing())))
        return;
    std::vector<HistoryEntry> entries;
    int iCur = -1;
    for (int i = 0; i < rh[0]; ++i) {
        uint32_t el[2];
        if (!FReadFn(fn, el, sizeof el))
            return;
        Doc* pdoc = nullptr;
        for (const Pair& p : pairs)
            if (el[0] && p.handle == el[0])
                pdoc = p.pdoc;
        if (!pdoc || InameOfMarkId(PmrklOfDocIf(pdoc, kmrkHistory, false), static_cast<int32_t>(el[1])) < 0)
            continue;
        if (i <= rh[7])
            iCur = static_cast<int>(entries.size());
        entries.push_back({pdoc, static_cast<int32_t>(el[1])});
    }
    pring->count = 0;
    for (HistoryEntry& e : entries)
        if (!FAppendToPl(pring, &e))
            break;
    pring->iCur = pring->count ? (iCur < pring->count ? iCur : pring->count - 1) : -1;
}

void SetDocFlagsFromRecord(Doc* pdoc, uint32_t frec)
{
    SetFlagBits(&pdoc->flags, fDocCmdOutput, frec & frecCmdOutput);
    SetFlagBits(&pdoc->flags, fDocSearchResults, frec & frecSearchResults);
    SetFlagBits(&pdoc->flags, fDocClip, frec & frecClip);
    SetFlagBits(&pdoc->flags, fDocHidden, frec & frecHidden);
    SetFlagBits(&pdoc->flags2, fDoc2Snippet, frec & frecSnippet);
}

// After renumbering: section 3 back as the pending line of the restored document whose run is marked pending. A
// marked run whose text does not come back has none to read: it goes to the placeholder.
void AdoptPendingLine(Fn fn, uint32_t ib, const std::vector<Doc*>& restored)
{
    static Sln sln;
    SeekFn(fn, ib);
    bool fText = ReadSln(fn, &sln);
    ErcClear();
    for (Doc* pdoc : restored) {
        int crun = CrunOfDoc(pdoc);
        for (int irun = 0; irun + 1 < crun; ++irun) {
            DocRun* prun = PrunOfDoc(pdoc, irun);
            if (!(prun->bits & runPending))
                continue;
            if (fText && FDocAdoptPendingLine(pdoc, prun->lnFirst, &sln)) {
                fText = false;   // one pending line only
                continue;
            }
            prun->bits &= ~runPending;
            SetFnOfRun(prun, FnPlaceholder());
            pdoc->flags |= fDocPlaceholderRuns;
        }
        PrunOfDoc(pdoc, crun - 1)->bits &= ~runPending;   // the terminator is never a line
    }
}

// The current document's window becomes current, else the first window's document; without a
// window the frame takes the focus.
void ActivateAfterLoad(Doc* pdocCur)
{
    if (Sw* psw = pdocCur ? SwFindByDoc(pdocCur) : nullptr) {
        SwActivate(psw);
        SetCurSw(psw);
    }
    if (pdocCur)
        pdocCurrent = pdocCur;
    else if (Sw* psw = PswFirst())
        pdocCurrent = psw->pdoc;
    if (!PswFirst() && hwndMainFrame)
        ::SetFocus(hwndMainFrame);
}

FileStamp StampAt(const uint8_t* rec, int ir)
{
    FileStamp st;
    st.ftLastWrite = U32At(rec, ir) | (uint64_t(U32At(rec, ir + 4)) << 32);
    st.cb = U32At(rec, ir + 8);
    return st;
}

// The user's file of a record read in place (no private copy) against the stamp it had when the
// record was written: another program may have rewritten it while no instance held it.
bool FUserFileChanged(Doc* pdoc, const char* szPath, const FileStamp& stRec)
{
    FileStamp stNow{};
    if (pdoc->flags & fDocPrivateCopy)
        FGetPathStamp(szPath, &stNow);
    else
        FGetFnStamp(pdoc->fnBacking, &stNow);
    return !FEqualFileStamps(&stNow, &stRec);
}

// A recovered document whose file changed outside holds none of its lines any more. As a private
// copy it leaves the file alone: a save compares the file with the stamp the edits were made on
// and asks before it writes over the other program's text.
void DetachFromChangedFile(Doc* pdoc, const FileStamp& stRec)
{
    Fn fnUser = pdoc->fnBacking;
    if (FDocMakePrivateCopy(pdoc, fnUser, 2))
        CloseFn(fnUser);
    else
        LogWarning("Recovery: no private copy of a file changed outside");
    pdoc->stampLoaded = stRec;
}

}  // namespace

int FReadWorkspace(Fn fn, bool fRecovery, bool fOpenDocuments)
{
    char szFile[256];
    GetFnPath(fn, szFile);
    static uint8_t hdr[cbWorkspaceHeader];
    SeekFn(fn, 0);
    if (CbOfFn(fn) < cbWorkspaceHeader || !FReadFn(fn, hdr, sizeof hdr))
        return 0;
    uint32_t verWriter = U32At(hdr, ibWriter);
    if (U32At(hdr, ibMagic) != magicWorkspace) {
        AlertWarning("Invalid Workspace file format: %s", szFile);
        return 0;
    }
    if (verWriter > verNewFormat && VerProgram < U32At(hdr, ibMinReader)) {
        AlertWarning("The Workspace File format has changed.  You must use a newer version of this software to open "
                     "it.\n\nFile: %s",
                     szFile);
        return 0;
    }
    if (((U32At(hdr, ibFlags) & fwsRecovery) != 0) != fRecovery) {
        AlertWarning("Invalid Workspace file format: %s", szFile);
        return 0;
    }
    if (verWriter <= verRestoresState) {
        if (fRecovery) {
            AlertWarning("The Recovery File format has changed.  Recovery cannot be performed with this version of "
                         "the software.");
            return 0;
        }
        return 1;
    }
    std::vector<RecPos> recs;
    uint32_t ibRingEnd = 0;
    if (!FCheckLayout(fn, hdr, &recs, &ibRingEnd))
        return 0;
    if (fRecovery && fOpenDocuments && !FEnsurePlaceholder())
        return 0;
    RestoreState(fn, hdr, verWriter);
    char szDir[256];
    DirOfPath(szFile, szDir);
    std::vector<Pair> pairs;
    if (fOpenDocuments) {
        std::vector<Doc*> docsBefore;
        for (Doc* d = pdocFirst; d; d = d->next)
            docsBefore.push_back(d);
        std::vector<Doc*> restored;
        static Fn mapFn[cFnTable];
        for (Fn& f : mapFn)
            f = fnNil;
        int32_t fnOldSwap = static_cast<int32_t>(U32At(hdr, ibSwapFn));
        if (fRecovery && fnOldSwap >= 0 && fnOldSwap < cFnTable)
            mapFn[fnOldSwap] = FnSwap();
        FDocFlushPendingLine();
        static uint8_t rec[cbWorkspaceRecord];
        DWORD tickStart = GetTickCount();
        ResetCancelKeys();
        for (const RecPos& rp : recs) {
            if (FUserCancel() && !FAlertYesNo("Loading workspace: Continue opening files?")) {
                if (!fRecovery)
                    break;
                CloseOpened(pairs, docsBefore);
                return 0;
            }
            uint32_t ibLim = rp.ib + cbWorkspaceRecord + rp.cbTrail;
            SeekFn(fn, rp.ib);
            if (!FReadFn(fn, rec, sizeof rec)) {
                CloseOpened(pairs, docsBefore);
                return 0;
            }
            uint32_t frec = U32At(rec, irFlags);
            int32_t fnRec = static_cast<int32_t>(U32At(rec, irFn));
            int32_t codePage = verWriter <= verCodePageKept ? -1 : static_cast<int32_t>(U32At(rec, irCodePage));
            char szPath[256], szAbs[256], sz[256];
            GetSz(rec, irUndo, sz);
            FDeleteStalePath(sz);
            GetSz(rec, irPath, szPath);
            Doc* pdoc = nullptr;
            bool fFileChanged = false;   // the record's file is no longer what its runs point into
            if (fnRec == -1) {
                pdoc = PdocNew(szPath[0] ? szPath : nullptr);
                if (pdoc)
                    DocSetCodePage(pdoc, codePage);
            } else {
                AbsoluteInDir(szDir, szPath, szAbs);
                for (;;) {
                    if (FFileFound(szAbs, nullptr)) {
                        bool fPrivate = frec & frecPrivateCopy;
                        if (fRecovery && fPrivate && !fFileChanged) {
                            FileStamp stNow{}, stRec = StampAt(rec, irStampLoaded);
                            Fn fnUser = OpenFnSeq(szAbs, false, true);
                            if (fnUser != fnNil) {
                                FGetFnStamp(fnUser, &stNow);
                                CloseFn(fnUser);
                            }
                            if (!FEqualFileStamps(&stNow, &stRec)) {
                                fFileChanged = true;
                                MessageBeep(MB_ICONEXCLAMATION);
                                snprintf(sz, sizeof sz, "%s", szAbs);
                                static char szQ[800];
                                snprintf(szQ, sizeof szQ,
                                         "The original file: \"%s\" has changed since the recovery file was updated.  "
                                         "The recovered file will possibly be an older version.\n\nContinue with "
                                         "recovery?",
                                         sz);
                                if (!FAskYesNo(szQ, true)) {
                                    CloseOpened(pairs, docsBefore);
                                    return 0;
                                }
                            }
                        }
                        pdoc = PdocFromPath(szAbs);
                        if (!pdoc) {
                            bool fParse = !fRecovery && GetTickCount() - tickStart < 8000;
                            pdoc = PdocOpenFile(szAbs, -1, !fRecovery, fParse,
                                                fRecovery ? fPrivate : FileOpts().ShareFiles != 0, 0, -1, codePage);
                        }
                        // A file another program holds is asked about as a missing one.
                        if (pdoc || !fRecovery)
                            break;
                    } else if (!fRecovery) {
                        AlertWarning("Warning: \"%s\" does not exist and cannot be opened.", szAbs);
                        break;
                    }
                    if (!(frec & (frecDirty | frecLinesCopiedOut)))
                        break;
                    int id = AskRequiredForRecovery(szAbs);
                    if (id == idTryAgain)
                        continue;
                    if (id == idCancel) {
                        CloseOpened(pairs, docsBefore);
                        return 0;
                    }
                    pdoc = PdocNew(szAbs);
                    if (!pdoc) {
                        AlertWarning("Error: Cannot create new file \"%s\".", szAbs);
                        CloseOpened(pairs, docsBefore);
                        return 0;
                    }
                    break;
                }
            }
            if (!pdoc) {
                // Unsaved text that cannot be given a document ends the recovery, keeping its file.
                if (fRecovery && (fnRec == -1 || (frec & (frecDirty | frecLinesCopiedOut)))) {
                    CloseOpened(pairs, docsBefore);
                    return 0;
                }
                // The working copy of an unmodified document left out goes as a stale one.
                if (fRecovery && (frec & frecPrivateCopy)) {
                    GetSz(rec, irWorking, sz);
                    if (FnOpenWorkingCopyRead(sz, mapFn, fnRec) == fnNil)
                        workStale.push_back(sz);
                }
                continue;
            }
            pairs.push_back({U32At(rec, irHandle), pdoc});
            pdoc->docId = static_cast<int32_t>(U32At(rec, irDocId));
            SetDocFlagsFromRecord(pdoc, frec);
            GetSz(rec, irOutput, sz);
            if (sz[0] && FTempFormPath(sz))   // the capture file is deleted when its document closes
                DocSetOutputFile(pdoc, sz);
            if (fRecovery) {
                if (fnRec >= 0 && !(frec & frecPrivateCopy) && pdoc->fnBacking != fnNil &&
                    FUserFileChanged(pdoc, szAbs, StampAt(rec, irStamp))) {
                    fFileChanged = true;
                    if (frec & (frecDirty | frecLinesCopiedOut))
                        AlertWarning("The file \"%s\" has changed since the recovery file was updated.  The lines that "
                                     "the unsaved changes took from it cannot be recovered and show as \"?\"; the file "
                                     "is left as it is.",
                                     szAbs);
                }
                GetSz(rec, irWorking, sz);
                bool fPrivateRec = (frec & frecPrivateCopy) && fnRec >= 0;
                // An unmodified document opens afresh from its file, but the lines other documents
                // took from it are read from the working copy they point into while it is there:
                // the file may have been saved or changed since that copy was made.
                Fn fnWorkRead = fPrivateRec && !(frec & frecDirty) ? FnOpenWorkingCopyRead(sz, mapFn, fnRec) : fnNil;
                // A working copy still holds what its runs point at; any other changed file does
                // not, nor a file saved since its working copy was made.
                bool fWorkingCopy = fPrivateRec && (frec & frecDirty);
                bool fSavedSinceCopy = fPrivateRec && U32At(rec, irSaveGen) != 0;
                if (fnRec >= 0 && mapFn[fnRec] == fnNil) {
                    if ((fFileChanged || fSavedSinceCopy) && !fWorkingCopy)
                        mapFn[fnRec] = FnPlaceholder();
                    else if (pdoc->fnBacking != fnNil)
                        mapFn[fnRec] = pdoc->fnBacking;
                }
                if (fPrivateRec) {
                    if (frec & frecDirty) {
                        // Only a temporary file of this program is ever opened as a working copy.
                        Fn fnWork = fnNil;
                        while (FTempFormPath(sz)) {
                            fnWork = FFileFound(sz, nullptr) ? OpenFnRW(sz, false) : fnNil;
                            if (fnWork != fnNil)
                                break;
                            int id = AskRequiredForRecovery(sz);
                            if (id == idCancel) {
                                CloseOpened(pairs, docsBefore);
                                return 0;
                            }
                            if (id == idContinue)
                                break;
                        }
                        if (fnWork == fnNil) {
                            fnWork = FnCreateTempFile(nullptr);
                            if (fnWork == fnNil) {
                                AlertWarning("Cannot recover because this working file cannot be created: %s", sz);
                                CloseOpened(pairs, docsBefore);
                                return 0;
                            }
                            SetFnPlaceholder(fnWork, true);
                        }
                        if (pdoc->fnBacking != fnNil && pdoc->fnBacking != fnWork) {
                            if (pdoc->flags & fDocPrivateCopy)
                                DeleteOpenFile(pdoc->fnBacking);
                            else
                                CloseFn(pdoc->fnBacking);
                        }
                        pdoc->fnBacking = fnWork;
                        fnsWorkTaken.push_back(fnWork);
                        pdoc->flags |= fDocPrivateCopy;
                        pdoc->stampLoaded = StampAt(rec, irStampLoaded);
                        mapFn[fnRec] = fnWork;
                    } else if (fnWorkRead == fnNil) {
                        workStale.push_back(sz);
                    }
                }
                SeekFn(fn, rp.ib + cbWorkspaceRecord);
                if (FTrailHasBlocks(frec, fnRec)) {
                    HeapBlock *hrgl, *hcb;
                    int32_t cln;
                    if (!FReadDocBlockImage(fn, ibLim, &hrgl, &hcb, &cln)) {
                        CloseOpened(pairs, docsBefore);
                        return 0;
                    }
                    FreeH(pdoc->hrglBlocks);
                    FreeH(pdoc->hLineLengths);
                    pdoc->hrglBlocks = hrgl;
                    pdoc->hLineLengths = hcb;
                    pdoc->cln = cln;
                    pdoc->flags |= fDocDirty | fDocRecovered;
                    if (fFileChanged && !(pdoc->flags & fDocPrivateCopy))
                        DetachFromChangedFile(pdoc, StampAt(rec, irStamp));
                    SetFlagBits(&pdoc->flags, fDocFinalEol, frec & frecFinalEol);
                    pdoc->saveGeneration = static_cast<int32_t>(U32At(rec, irSaveGen));
                    char szOrigin[256], szKind[256];
                    GetSz(rec, irClipOrigin, szOrigin);
                    GetSz(rec, irClipKind, szKind);
                    SetClipSourceParts(pdoc, szOrigin, szKind);
                    bool fListed = false;
                    for (Doc* d : restored)
                        fListed = fListed || d == pdoc;
                    if (!fListed)
                        restored.push_back(pdoc);
                }
            } else {
                SeekFn(fn, rp.ib + cbWorkspaceRecord);
            }
            MarkList* rgpmrkl[3] = {nullptr, nullptr, nullptr};
            bool fMarks = true;
            for (int k = 0; k < 3 && fMarks; ++k)
                fMarks = FReadMrkl(fn, &rgpmrkl[k]) && PosOfFn(fn) <= ibLim;
            if (fMarks) {
                DocFreeMarkLists(pdoc);
                for (int k = 0; k < 3; ++k) {
                    pdoc->mrkl[k] = rgpmrkl[k];
                    // A mark past the document's end would be followed there by every reader.
                    for (int i = 0; rgpmrkl[k] && i < rgpmrkl[k]->count; ++i) {
                        MarkEntry* pe = rgpmrkl[k]->At(i);
                        if (pe->ln < 0 || pe->ln >= pdoc->cln)
                            pe->ln = LnLastOfDoc(pdoc);
                        if (pe->ich < 0)
                            pe->ich = 0;
                    }
                }
            } else {
                for (MarkList* p : rgpmrkl)
                    FreeMrkl(p);
                ErcClear();
            }
        }
        if (fRecovery) {
            RenumberRestored(restored, mapFn);
            AdoptPendingLine(fn, U32At(hdr, ibPending), restored);
            // The adopted line becomes an ordinary run at the end of the current swap file.
            if (DocPending() && !FDocFlushPendingLine())
                DocClearPendingLine();
            if (!FReleaseWorkingCopiesRead()) {
                CloseOpened(pairs, docsBefore);
                return 0;
            }
            MarkCopiedRuns(restored);
            DropPlaceholderIfUnused(restored);
            for (const std::string& path : workStale)
                FDeleteStalePath(path.c_str());
            workStale.clear();
        }
        RestoreRing(fn, U32At(hdr, ibRing), ibRingEnd, pairs);
        fnsWorkTaken.clear();
        for (Doc* pdoc : restored)
            DocNoteEdit(pdoc, kedWhole, 0, lnWholeDoc);
        std::vector<SwDocPair> swpairs;
        for (const Pair& p : pairs)
            swpairs.push_back({p.handle, p.pdoc});
        int cMade = 0;
        SeekFn(fn, U32At(hdr, ibLayouts));
        if (!FReadWindowLayouts(fn, swpairs.data(), static_cast<int>(swpairs.size()), verWriter, &cMade) ||
            PosOfFn(fn) > U32At(hdr, ibLayouts) + U32At(hdr, ibLayoutsLen))
            LogWarning("The window layouts could not be read");
        ErcClear();
    }
    char szCur[256], szAbs[256];
    GetSz(hdr, ibCurDoc, szCur);
    AbsoluteInDir(szDir, szCur, szAbs);
    ActivateAfterLoad(PdocFromPath(szAbs));
    if (fRecovery) {
        char szProject[256], szCurProject[256];
        GetSz(hdr, ibProject, szProject);
        GetProjName(iprojCurrent, szCurProject);
        if (szProject[0] && !FEqualNoCase(szProject, szCurProject)) {
            FOpenProjectAsCurrent(szProject, false);
        }
    }
    return 1;
}

int FWriteWorkspaceFile(const char* szPath)
{
    if (!FCmdRecStop())
        return 0;
    // A failed or cut write leaves the last good workspace whole.
    return FWriteFileSafely(szPath, [szPath](Fn fn) { return FWriteWorkspace(fn, false, false, szPath); });
}

int FLoadWorkspace(const char* szPath, bool fOpenDocuments)
{
    if (!FCmdRecStop())
        return 0;
    Fn fn = OpenFnSeq(szPath, false, true);
    if (fn == fnNil)
        return 0;
    int f = FReadWorkspace(fn, false, fOpenDocuments);
    CloseFn(fn);
    return f;
}

// ---- The recovery checkpoint ----

void RecoveryHold() { ++cRecoveryHolds; }
void RecoveryRelease()
{
    if (cRecoveryHolds > 0)
        --cRecoveryHolds;
}
void GetRecoveryFilePath(char* szBuf) { snprintf(szBuf, 256, "%s", szRecovery); }
void SetRecoveryWriteFailForTest(bool f) { fFailNextForTest = f; }
void SetWorkspaceFilePath(const char* szPath) { snprintf(szWorkspaceFile, sizeof szWorkspaceFile, "%s", szPath ? szPath : ""); }
void GetWorkspaceFilePath(char* szBuf) { snprintf(szBuf, 256, "%s", szWorkspaceFile); }

namespace {

// The previous run's recovery file while this run's own could not be written after recovering
// from it.
Fn fnTakenKept = fnNil;

void DeleteTakenKept()
{
    if (fnTakenKept != fnNil)
        DeleteOpenFile(fnTakenKept);
    fnTakenKept = fnNil;
}

}  // namespace

int FWriteRecoveryFile(bool fInterruptible)
{
    if (cRecoveryHolds > 0)
        return 1;
    if (fFailNextForTest) {
        fFailNextForTest = false;
        return 0;
    }
    if (fRecoveryFailed)
        return 0;
    if (fnRecovery == fnNil) {
        char szDir[256];
        GetTempDir(szDir);
        fnRecovery = FnCreateTemp("TFXXXXXX", ".cor_recovery", szDir, szRecovery);
        if (fnRecovery == fnNil) {
            fRecoveryFailed = true;
            szRecovery[0] = 0;
            return 0;
        }
    }
    // Written beside it and put in its place in one step, so that a checkpoint cut short leaves
    // the previous one whole. The file is open (a running instance's mark) except meanwhile.
    CloseFn(fnRecovery);
    fnRecovery = fnNil;
    bool fCut = false;
    int f = FWriteFileSafely(szRecovery, [fInterruptible, &fCut](Fn fn) {
        // Small and written whole every time: a mapping would only be made and dropped again.
        SetFnMapAllowed(fn, false);
        int fWritten = FWriteWorkspace(fn, true, fInterruptible, szRecovery);
        // Input cut it short, which is no failure: the next checkpoint writes it.
        fCut = !fWritten && fInterruptible && !FErcPending() && FCheckInterrupt();
        return fWritten;
    });
    if (fCut) {
        ErcClear();
        // Still due: a save that left nothing changed since the last checkpoint would otherwise
        // keep the old file, which brings saved edits back as unsaved.
        SetAnyDocModified(true);
    }
    fnRecovery = OpenFnRW(szRecovery, false);
    if (fnRecovery == fnNil) {
        fRecoveryFailed = true;
        return 0;
    }
    SetFnMapAllowed(fnRecovery, false);
    if (!f)
        return 0;
    if (HKEY hkey = HkeyAppData())
        RegFlushKey(hkey);
    // A file that did not reach the disk is written again by the next checkpoint.
    if (f) {
        SetAnyDocModified(false);
        DeleteKeptWorkingCopies();
        DeleteTakenKept();
    }
    return f;
}

int FCheckpointRecovery(bool fInterruptible)
{
    if (!FAnyDocModified())
        return 1;
    return FWriteRecoveryFile(fInterruptible);
}

void CloseRecoveryFile()
{
    DeleteTakenKept();
    DeleteKeptWorkingCopies();
    DeletePlaceholderIfUnread();
    if (fnRecovery != fnNil)
        DeleteOpenFile(fnRecovery);
    fnRecovery = fnNil;
    szRecovery[0] = 0;
    fRecoveryFailed = false;
}

// ---- Recovery at start-up ----

namespace {

char szTaken[256];   // the previous run's recovery file, found by FCheckRecoveryAtStart

bool FOpenRecoveryFile(const char* szPath)
{
    Fn fn = OpenFnSeq(szPath, false, true);
    if (fn == fnNil) {
        AlertWarning("Could not open the recovery file: %s.", szPath);
        return false;
    }
    uint8_t hdr[cbWorkspaceHeader];
    bool fOk = FReadFn(fn, hdr, sizeof hdr) && U32At(hdr, ibMagic) == magicWorkspace && (U32At(hdr, ibFlags) & fwsRecovery);
    CloseFn(fn);
    if (!fOk) {
        AlertWarning("Could not open the recovery file: %s.", szPath);
        return false;
    }
    char szSwap[256];
    GetSz(hdr, ibSwapPath, szSwap);
    // The swap file is deleted at shutdown: only a temporary file of this program may become it.
    Fn fnSwapOld = FTempFormPath(szSwap) && FFileFound(szSwap, nullptr) ? OpenFnRW(szSwap, false) : fnNil;
    if (fnSwapOld == fnNil) {
        AlertWarning("Can't find all files needed to recover.");
        return FnSwap() != fnNil || FCreateSwapFile();
    }
    if (fnSwapOld == FnSwap()) {
        CloseFn(fnSwapOld);   // the reference the open above added
        return true;
    }
    // The documents made before the question (Clipboard, Scratch) hold lines in this run's swap
    // file: they move to the end of the one taken over, and this run's goes.
    Fn fnSwapNew = FnSwap();
    SetFnSwap(fnSwapOld);
    if (fnSwapNew != fnNil && !FMoveSharedRuns(fnSwapNew, nullptr)) {
        // What moved already goes back; a line that cannot keeps the taken-over file open.
        SetFnSwap(fnSwapNew);
        if (FMoveSharedRuns(fnSwapOld, nullptr))
            CloseFn(fnSwapOld);
        AlertWarning("Could not open the recovery file: %s.", szPath);
        return false;
    }
    if (fnSwapNew != fnNil)
        DeleteOpenFile(fnSwapNew);
    return true;
}

}  // namespace

int FCheckRecoveryAtStart(RecoveryState* pstate)
{
    memset(pstate, 0, sizeof *pstate);
    szTaken[0] = 0;
    char szDir[256], szPattern[300];
    GetTempDir(szDir);
    snprintf(szPattern, sizeof szPattern, "%s\\*.cor_recovery", szDir);
    WIN32_FIND_DATAA fd;
    HANDLE hFind = FindFirstFileUtf8(szPattern, &fd);
    if (hFind == INVALID_HANDLE_VALUE)
        return 0;
    do {
        char szPath[300];
        snprintf(szPath, sizeof szPath, "%s\\%s", szDir, fd.cFileName);
        if (strlen(szPath) > 255 || FEqualNoCase(szPath, szRecovery) || (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            continue;
        // A running instance keeps its file open: exclusive access fails for it.
        HANDLE h = nullptr;
        if (!FOpenNamedFileQuiet(szPath, GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING, 0, &h))
            continue;
        CloseHandle(h);
        snprintf(szTaken, sizeof szTaken, "%s", szPath);
        break;
    } while (FindNextFileUtf8(hFind, &fd));
    FindClose(hFind);
    if (!szTaken[0])
        return 0;
    pstate->fFound = true;
    snprintf(pstate->szPath, sizeof pstate->szPath, "%s", szTaken);
    int answer = AskRecovery();
    if (answer == 2) {
        pstate->fSkipped = true;
        szTaken[0] = 0;
        return 0;
    }
    if (answer == 4) {
        FDeleteFile(szTaken);
        szTaken[0] = 0;
        return 0;
    }
    if (!FOpenRecoveryFile(szTaken)) {
        AlertWarning("Recovery was not performed.");
        szTaken[0] = 0;
        return 0;
    }
    return 1;
}

int FRecoverAtStart()
{
    if (!szTaken[0])
        return 0;
    for (;;) {
        Fn fn = OpenFnSeq(szTaken, false, true);
        int f = fn != fnNil && FReadWorkspace(fn, true, true);
        if (fn != fnNil)
            CloseFn(fn);
        if (f)
            break;
        if (!FAskYesNo("Do you want to retry the recovery process?", false))
            return 0;
    }
    std::string missing;
    int cModified = 0;
    for (Doc* pdoc = pdocFirst; pdoc; pdoc = pdoc->next) {
        if (!(pdoc->flags & fDocDirty))
            continue;
        if (pdoc->flags & fDocPlaceholderRuns) {
            char sz[256];
            GetDocPath(pdoc, sz);
            missing += sz;
            missing += "\n";
        }
        if (!(pdoc->flags & (fDocHidden | fDocClip)))
            ++cModified;
    }
    if (!missing.empty())
        AlertWarning("The following files are missing information:\n%s", missing.c_str());
    ClipsReload();
    // The file taken goes once this run's own holds the texts; until then it is all a crash
    // leaves, and it stays open so that no other start takes it meanwhile.
    if (FWriteRecoveryFile(false)) {
        FDeleteFile(szTaken);   // found by its own name form in the temporary folder
    } else {
        fnTakenKept = OpenFnSeq(szTaken, false, true);
        ErcClear();
    }
    szTaken[0] = 0;
    char szCount[64];
    if (cModified == 0)
        snprintf(szCount, sizeof szCount, "No files contain");
    else if (cModified == 1)
        snprintf(szCount, sizeof szCount, "One file contains");
    else
        snprintf(szCount, sizeof szCount, "There are %d files containing", cModified);
    AlertWarning("Recovery was successful.  %s unsaved changes.\n\nBe sure to check over the files that you changed "
                 "to make double sure that the recovery was correct.",
                 szCount);
    return 1;
}

// ---- Closing all files ----

int FCloseAllFiles(bool fKeepForRecovery, bool fAskSave)
{
    if (FCapturedCmdsRunning()) {
        MessageBeep(MB_ICONEXCLAMATION);
        if (!FAlertYesNo("There are captured Custom Commands still running.  Do you want to continue?"))
            return 0;
    }
    if (!FCmdRecStop())
        return 0;
    if (!(fKeepForRecovery && !fAskSave) && FSaveAllPrompt(cmdSaveAll))
        return 0;
    for (Doc* pdoc = pdocFirst; pdoc; pdoc = pdoc->next) {
        SetFlagBits(&pdoc->flags, fDocNoSaveKept, pdoc->flags & fDocNoSave);
        pdoc->flags |= fDocNoSave;
    }
    auto restore = [] {
        for (Doc* pdoc = pdocFirst; pdoc; pdoc = pdoc->next)
            SetFlagBits(&pdoc->flags, fDocNoSave, pdoc->flags & fDocNoSaveKept);
        return 0;
    };
    // Closing deletes a private copy, but the recovery file just written reads from it the
    // unchanged lines of a modified one and the lines other documents took from it: those are
    // closed as plain files and kept.
    struct Kept {
        Doc* pdoc;
        std::string path;
    };
    std::vector<Kept> kept;
    if (fKeepForRecovery) {
        if (!FWriteRecoveryFile(false))
            return restore();
        for (Doc* pdoc = pdocFirst; pdoc; pdoc = pdoc->next) {
            bool fRead = (pdoc->flags & (fDocDirty | fDocLinesCopiedOut)) || FFileRunsShared(pdoc->fnBacking);
            if (!FDocWritten(pdoc, true) || !(pdoc->flags & fDocPrivateCopy) || !fRead || pdoc->fnBacking == fnNil)
                continue;
            char szWork[256];
            GetFnPath(pdoc->fnBacking, szWork);
            kept.push_back({pdoc, szWork});
            pdoc->flags &= ~fDocPrivateCopy;
        }
    } else if (szWorkspaceFile[0] && !FWriteWorkspaceFile(szWorkspaceFile)) {
        static char szQ[600];
        snprintf(szQ, sizeof szQ, "The workspace file %s could not be written.  Do you want to continue to close all files?",
                 szWorkspaceFile);
        if (!FAskYesNo(szQ, false))
            return restore();
    }
    EnterCloseAllFiles();
    SwHideAll();
    bool fClosed = FCloseAllDocs(false, false);
    for (const Kept& k : kept) {
        bool fOpen = false;
        for (Doc* pdoc = pdocFirst; pdoc && !fOpen; pdoc = pdoc->next)
            fOpen = pdoc == k.pdoc;
        if (fOpen)
            k.pdoc->flags |= fDocPrivateCopy;   // left open (a clip): still its own copy
        else
            workingCopiesKept.push_back(k.path);
    }
    if (!fClosed) {
        SwShowAll();
        LeaveCloseAllFiles();
        return restore();
    }
    LeaveCloseAllFiles();
    ForgetClosedDocPath();
    if (Stl* stl = PstlRecentFiles())
        EmptyStl(stl);
    return 1;
}
