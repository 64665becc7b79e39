// docsave.cpp: saving, backups, captions and the special documents.
#include "doc/docsave.h"
#include "toolbox/fileprim.h"
#include "doc/docedit.h"
#include "doc/docfetch.h"
#include "doc/doclines.h"
#include "doc/docload.h"
#include "doc/doclang.h"
#include "doc/mrklink.h"
#include "doc/sln.h"
#include "doc/undo.h"
#include "doc/workspace.h"
#include "commands/macevent.h"
#include "commands/cmddoc.h"
#include "desk/clippal.h"
#include "extras/ftp.h"
#include "extras/templates.h"
#include "project/project.h"
#include "shell/config.h"
#include "shell/dta.h"
#include "shell/hubinit.h"
#include "toolbox/cmdsvc.h"
#include "toolbox/dlgalert.h"
#include "toolbox/dlgcom.h"
#include "toolbox/erc.h"
#include "toolbox/file.h"
#include "toolbox/filepath.h"
#include "toolbox/filesafe.h"
#include "toolbox/strings.h"
#include "toolbox/util.h"
#include "toolbox/winuni.h"
#include <windows.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Writes documents to disk and handles what surrounds a save: backups and their ageing, renames,
// captions, output buffers and FTP transfer. FDocSave sets the old contents aside for a backup,
// then FDocWriteFile replaces the file and updates stamps and flags. FDocWriteText picks the way
// of writing, copying stored byte runs or converting line by line. FDocSaveAs moves a document to
// a new path and backing file, but hands over to FDocSave when the path is already its own.
// KeepBackup notes its files in a list on disk, and FPurgeOldBackups deletes only what that list
// names.
bool fShowReadOnlyFileMarks = true;

namespace {

const char szBusy[] = "\"%s\" is busy or opened by another process.\nWrite access was denied.";
const char szTempFail[] = "Unable to write to temp file for saving operation: %s";

// A negative limit switches the seam off; otherwise it is the total number of bytes that may be
// written, counted in cbWrittenSave.
int64_t cbWriteLimit = -1;   // test seam
int64_t cbWrittenSave = 0;
// 0 lets FChooseReplaceOrAppend ask; 11 stands for Replace, 12 for Append and 2 for Cancel.
int     keyReuseAnswer = 0;

// Every byte the save writers put out goes through here, so that the seam can cut a save midway.
bool FPut(Fn fn, const void* pv, uint32_t cb)
{
    // The part that still fits is written before the failure: with a limit of 10 and 8 bytes out,
    // a put of 5 writes 2, sets the count to 10 and fails. A later put then writes nothing.
    if (cbWriteLimit >= 0 && cbWrittenSave + cb > cbWriteLimit) {
        uint32_t cbPart = static_cast<uint32_t>(cbWriteLimit - cbWrittenSave);
        if (cbPart)
            FWriteFn(fn, pv, cbPart);
        cbWrittenSave = cbWriteLimit;
        ErcRaise("docsave", __LINE__, "File write error");
        return false;
    }
    cbWrittenSave += cb;
    if (!FWriteFn(fn, pv, cb)) {
        char szPath[256];
        GetFnPath(fn, szPath);
        // An error that is already pending is kept, as it was raised closer to the cause.
        if (!FErcPending())
            ErcRaise("docsave", __LINE__, "File write error for %s", szPath);
        return false;
    }
    return true;
}

bool FCopyPut(Fn fnSrc, uint32_t ib, Fn fnDst, uint32_t cb)
{
    if (cbWriteLimit >= 0) {
        // Through a buffer, so that the seam sees every byte.
        std::vector<char> buf(65536);
        while (cb > 0) {
            uint32_t cbStep = cb < buf.size() ? cb : static_cast<uint32_t>(buf.size());
            uint32_t cbGot = 0;
            const void* pv = PvReadAtFn(fnSrc, ib, buf.data(), cbStep, &cbGot);
            // The bytes are taken from the returned pointer, which need not be buf. A short read
            // counts as a failure, so a truncated source cannot pass for a complete copy.
            if (!pv || cbGot < cbStep || !FPut(fnDst, pv, cbStep))
                return false;
            ib += cbStep;
            cb -= cbStep;
        }
        return true;
    }
    cbWrittenSave += cb;
    return FCopyBytesFn(fnSrc, ib, fnDst, cb) != 0;
}

bool FFinishFile(Doc* pdoc, Fn fn)
{
    if ((pdoc->flags & fDocEofChar) && !FPut(fn, "\x1A", 1))
        return false;
    // Cuts the file at the write position. FDocWriteRuns sizes the file before it drops line ends,
    // so bytes beyond the text could otherwise remain.
    return FSetSizeFn(fn, PosOfFn(fn)) != 0;
}

bool FPutConverted(Fn fn, const char* pch, int cch, int32_t codePage)
{
    // The mark flag (1048576) is no part of the code page itself: 1049776 becomes 1200. Marks are
    // put out by the callers at the start of the file, not with each line.
    int32_t cpBase = codePage & ~cpBomFlag;
    if (cpBase == cpUtf7 || cpBase == cpUtf8)
        return cch == 0 || FPut(fn, pch, static_cast<uint32_t>(cch));
    if (cch == 0)
        return true;
    char rgb[256];
    int cb = 0;
    char* pb = PchFromUtf8ToCodePage(static_cast<unsigned>(cpBase), pch, cch, rgb, sizeof rgb, &cb);
    // A null result fails the whole save, so text that cannot be converted never replaces the old
    // file.
    if (!pb) {
        ErcRaise("docsave", __LINE__, "Cannot convert the text to code page %d", cpBase);
        return false;
    }
    bool fOk = FPut(fn, pb, static_cast<uint32_t>(cb));
    // A result too long for rgb comes back in memory of its own, which is released here on both
    // outcomes of the write.
    if (pb != rgb)
        FreePv(pb);
    return fOk;
}

bool FSameOpenPath(Doc* pdoc, const char* szPath) { return PdocOtherOfFile(pdoc, szPath) != nullptr; }

void Status(const char* szFormat, const char* szArg)
{
    char sz[600];
    snprintf(sz, sizeof sz, szFormat, szArg);
    CommandSource()->StatusMsg(sz);
}

bool FMoveFileReplacing(const char* szFrom, const char* szTo)
{
    // Literal forms: a file named like a device is moved as a file.
    WszArg wszFrom(szFrom), wszTo(szTo);
    wszFrom.ExtendLongPath(true);
    wszTo.ExtendLongPath(true);
    // MOVEFILE_COPY_ALLOWED matters because the temporary file and the backup folder may lie on
    // different volumes, where a plain rename fails.
    return ::MoveFileExW(wszFrom.Wsz(), wszTo.Wsz(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED) != 0;
}

bool FAccessDenied(uint32_t err) { return err == ERROR_ACCESS_DENIED || err == ERROR_SHARING_VIOLATION || err == ERROR_LOCK_VIOLATION; }

// Writes the document's text to szPath beside it and puts it in its place in one step: at every
// moment the file holds its complete old bytes or its complete new ones, and a new file is never
// left partly written.
bool FWriteTextSafely(Doc* pdoc, const char* szPath, int lineEndKind)
{
    int32_t cp = pdoc->codePage;
    // Tells a failure while producing the text from one in creating or replacing the file. Only
    // the second kind may be reported as a busy file.
    bool fWriterFailed = false;
    if (FWriteFileSafely(szPath, [&](Fn fn) {
            fWriterFailed = !FDocWriteText(pdoc, fn, lineEndKind, cp);
            return !fWriterFailed;
        }))
        return true;
    // Read at once, before another call can change the thread's last error.
    uint32_t err = ::GetLastError();
    if (!fWriterFailed && FAccessDenied(err)) {
        ErcClear();
        ErcRaise("docsave", __LINE__, szBusy, szPath);
    } else if (!FErcPending()) {
        ErcRaise("docsave", __LINE__, "Cannot create %s", szPath);
    }
    return false;
}

void CommitTyping(Doc* pdoc)
{
    // The line being typed is held apart from the document until flushed; only the document that
    // owns it is concerned.
    if (DocPending() == pdoc)
        FDocFlushPendingLine();
}

// The recovery file follows a save when anything is unsaved or documents are shared.
void AfterSaveRecovery(bool fWasDirty)
{
    if (fWasDirty || FAnyDocModified() || FileOpts().ShareFiles)
        FWriteRecoveryFile(true);
}

// Days between two dates as the backup purge counts them. Months of 30 days count a day-old
// file several days old across a year's or February's end: the purge also asks for the days
// that really passed (WholeDaysBetween), so that no backup goes before its time.
int32_t DaysOf(const SYSTEMTIME& st) { return st.wYear * 365 + st.wMonth * 30 + st.wDay; }

int64_t WholeDaysBetween(const FILETIME& ftFrom, const FILETIME& ftTo)
{
    ULARGE_INTEGER from{{ftFrom.dwLowDateTime, ftFrom.dwHighDateTime}}, to{{ftTo.dwLowDateTime, ftTo.dwHighDateTime}};
    // A file dated later than now gives -1 and so never reaches the ageing limit, which is above 0
    // when the purge runs.
    if (to.QuadPart < from.QuadPart)
        return -1;
    // FILETIME counts units of 100 ns, 864,000,000,000 to a day. The division drops part days, so
    // 47 hours count as 1.
    return static_cast<int64_t>((to.QuadPart - from.QuadPart) / (24ull * 3600 * 10000000));
}

}  // namespace

void SetSaveWriteLimitForTest(int64_t cb)
{
    cbWriteLimit = cb;
    // The count runs on across saves and is reset only here, so a limit applies to all bytes
    // written after this call.
    cbWrittenSave = 0;
}

// ---- Writing text ----

namespace {

// A run read from a placeholder (a recovered line whose text is lost) has no bytes worth copying:
// its line ends would be written as "?" too.
bool FRunsFromPlaceholder(Doc* pdoc)
{
    int crun = CrunOfDoc(pdoc);
    // Leaves out the last table entry, as the loops of FDocWriteRuns do, so that both look at the
    // same runs.
    for (int irun = 0; irun + 1 < crun; ++irun)
        if (FFnPlaceholder(FnOfRun(PrunOfDoc(pdoc, irun))))
            return true;
    return false;
}

}  // namespace

int FDocWriteText(Doc* pdoc, Fn fn, int lineEndKind, int32_t codePage)
{
    // A document with no backing file that is not a clip gets a line end after its last line.
    if (pdoc->fnBacking == fnNil && !(pdoc->flags & fDocClip))
        pdoc->flags |= fDocFinalEol;
    if (FileOpts().TrimWhiteSpace && !FDocTrimTrailingBlanks(pdoc))
        return 0;
    // The line being typed must be in the document before its runs or lines are read, or the
    // newest typing would be absent from the file.
    CommitTyping(pdoc);
    int kindOwn = pdoc->lineEndKind;
    // Kinds 0 and 4 both mean the document's own line ends.
    int kind = (lineEndKind == 0 || lineEndKind == 4) ? kindOwn : lineEndKind;
    int32_t cpBase = codePage & ~cpBomFlag;
    // Runs are copied byte for byte, so this holds only for the code pages that FPutConverted also
    // passes through unchanged.
    bool fCopyable = cpBase == cpUtf7 || (cpBase == cpUtf8 && (codePage == cpUtf8 || codePage == cpUtf8Bom));
    // Edited lines sit in the swap file with CR LF: copying runs keeps line ends only for a
    // document whose own line ends are CR LF.
    if (fCopyable && (kind == 0 || kind == 1) && (kindOwn == 0 || kindOwn == 1) && !FRunsFromPlaceholder(pdoc))
        return FDocWriteRuns(pdoc, fn, codePage);
    return FDocWriteLines(pdoc, fn, kind, codePage);
}

int FDocWriteRuns(Doc* pdoc, Fn fn, int32_t codePage)
{
    SeekFn(fn, 0);
    if (codePage == cpUtf8Bom && !FPut(fn, "\xEF\xBB\xBF", 3))
        return 0;
    int crun = CrunOfDoc(pdoc);
    int irunLast = -1;
    uint64_t cbTotal = PosOfFn(fn);
    for (int irun = 0; irun + 1 < crun; ++irun) {
        DocRun* prun = PrunOfDoc(pdoc, irun);
        if (prun->bits & runNoCopySave)
            continue;
        // Remembers the last run that is really saved. It may come before runs marked
        // runNoCopySave, and its closing line end depends on fDocFinalEol.
        irunLast = irun;
        cbTotal += IbRunEnd(pdoc, irun) - prun->offset;
    }
    // Reserves the space before copying. The total is kept in 64 bits because the cast below would
    // wrap for larger sums; skipping the step does no harm, as FFinishFile sets the final size.
    if (cbTotal < 0xFFFFFFFFull)
        FSetSizeFn(fn, static_cast<uint32_t>(cbTotal));
    // Text begins after the mark, 3 bytes in when EF BB BF was written and at 0 otherwise.
    SeekFn(fn, codePage == cpUtf8Bom ? 3 : 0);
    for (int irun = 0; irun <= irunLast; ++irun) {
        DocRun* prun = PrunOfDoc(pdoc, irun);
        if (prun->bits & runNoCopySave)
            continue;
        uint32_t cb = IbRunEnd(pdoc, irun) - prun->offset;
        // A run ending with a piece has no line end there: only an edited piece's CR LF goes.
        if (prun->bits & runSplitEnd) {
            if ((prun->bits & runPieceEol) && cb >= 2)
                cb -= 2;
        } else if (irun == irunLast && !(pdoc->flags & fDocFinalEol) && cb >= 2) {
            // The last saved run gives up its CR LF when the document has no final line end: "abc"
            // with CR LF is 5 bytes, of which 3 are copied. FDocWriteText comes here only for
            // line-end kinds 0 and 1, hence two bytes.
            cb -= 2;
        }
        // Each run names its own source file, so one save can gather bytes from the backing file
        // and the swap file; table order is text order.
        if (cb && !FCopyPut(FnOfRun(prun), prun->offset, fn, cb))
            return 0;
    }
    return FFinishFile(pdoc, fn) ? 1 : 0;
}

int FDocWriteLines(Doc* pdoc, Fn fn, int lineEndKind, int32_t codePage)
{
    SeekFn(fn, 0);
    if (codePage == cpUtf16Bom && !FPut(fn, "\xFF\xFE", 2))
        return 0;
    if (codePage == cpUtf8Bom && !FPut(fn, "\xEF\xBB\xBF", 3))
        return 0;
    const char* szEol = lineEndKind == 2 ? "\n" : lineEndKind == 3 ? "\r" : "\r\n";
    int cchEol = static_cast<int>(strlen(szEol));
    // Lines of files whose line ends are CR can be far longer than a fetched line: they go whole.
    char* pchLine = static_cast<char*>(PvAllocNoZero(cbStoredHuge + 3));
    if (!pchLine)
        return 0;
    bool fOk = true;
    for (int32_t ln = 0; fOk && ln < pdoc->cln; ++ln) {
        bool fPiece;
        int cch = CchFetchWholeLine(pdoc, ln, pchLine, &fPiece);
        // A piece is continued by the following entry, so a line end here would split one long
        // line in two. The document's last line gets one only with fDocFinalEol.
        if (!fPiece && (ln + 1 < pdoc->cln || (pdoc->flags & fDocFinalEol))) {
            memcpy(pchLine + cch, szEol, cchEol);
            cch += cchEol;
        }
        // Text and line end are converted together, so that CR LF takes the width of the target
        // encoding, 4 bytes in UTF-16.
        fOk = FPutConverted(fn, pchLine, cch, codePage);
    }
    FreePv(pchLine);
    return fOk && FFinishFile(pdoc, fn) ? 1 : 0;
}

int FDocWriteFile(Doc* pdoc, const char* szPath, int lineEndKind)
{
    if (!(pdoc->flags & fDocPrivateCopy) && pdoc->fnBacking != fnNil && pdoc->fnBacking != FnSwap()) {
        // The document reads the user's file, which is about to be replaced (and must be closed
        // for that): every run that points into it must read a byte copy instead.
        Fn fnUser = pdoc->fnBacking;
        char szCopy[256];
        Fn fnCopy = FnCreateTempFile(szCopy);
        if (fnCopy == fnNil)
            return 0;
        uint32_t cb = CbOfFn(fnUser);
        // Until the copy is complete nothing in the document has changed, so failure only has to
        // delete the new temporary file.
        if (cb && !FCopyBytesFn(fnUser, 0, fnCopy, cb)) {
            DeleteOpenFile(fnCopy);
            return 0;
        }
        // fnUser now names the copy, fnCopy the user's file; the mark that other documents' runs
        // (and their undo states) read the number stays with the number.
        bool fShared = FFileRunsShared(fnUser);
        // Exchanging what the two numbers stand for redirects every run that holds fnUser without
        // touching the run tables.
        SwapFns(fnUser, fnCopy);
        SetFileRunsShared(fnUser, fShared);
        pdoc->flags |= fDocPrivateCopy;
        // Closes the user's own file, which must not be held open here while it is replaced.
        CloseFn(fnCopy);
    }
    if (!FWriteTextSafely(pdoc, szPath, lineEndKind))
        return 0;
    // Taken once the file is closed, when the system's last-write time is final.
    FileStamp stamp{};
    FGetPathStamp(szPath, &stamp);
    DocClearDirty(pdoc);
    pdoc->flags &= ~fDocDirty;
    // FDocSave reads this count to recognize a document's first save, the one that makes a backup.
    ++pdoc->saveGeneration;
    // Outside changes are looked for in the document's own file: a copy written elsewhere
    // leaves its stamp alone.
    char szOwn[256];
    GetDocPath(pdoc, szOwn);
    if (!szOwn[0] || FSameDocPath(szOwn, szPath))
        pdoc->stampLoaded = stamp;
    return 1;
}

// ---- Saving ----

int FDocSave(Doc* pdoc, const char* szPath, int lineEndKind, bool fDeferSync)
{
    (void)fDeferSync;
    // The first save copies the present contents aside: that copy becomes the backup. The write
    // itself never touches the file before the new bytes are whole, so nothing is put back.
    bool fBackupDue = FileOpts().MakeBackup && pdoc->saveGeneration == 0;
    char szTemp[256] = "";
    Fn fnTemp = fnNil;
    if (fBackupDue) {
        fnTemp = FnCreateTempFile(szTemp);
        if (fnTemp == fnNil) {
            ErcRaise("docsave", __LINE__, szTempFail, szTemp);
            return 0;
        }
    }
    // Usable only while fnTemp is open. Once it is closed below, the later exits delete the file
    // by its path instead.
    auto fail = [&]() {
        if (fnTemp != fnNil)
            DeleteOpenFile(fnTemp);
        return 0;
    };
    // Reports success when no backup is due or the source is empty, so both branches below can
    // call it without asking first.
    auto copy = [&](Fn fnFrom) {
        uint32_t cb = CbOfFn(fnFrom);
        return fnTemp == fnNil || cb == 0 || FCopyBytesFn(fnFrom, 0, fnTemp, cb);
    };
    // The present contents are the target's: a document read in place holds its own file, which
    // is the target only when it is saved under its own name.
    char szOwn[256];
    GetDocPath(pdoc, szOwn);
    bool fOwnPath = !szOwn[0] || FSameDocPath(szOwn, szPath);
    bool fCopied = true;
    // The target is opened by its path when the document does not itself hold that file open: it
    // reads a private copy, has no file of its own, or is being saved under another name.
    if (pdoc->flags & fDocPrivateCopy || pdoc->fnBacking == fnNil || pdoc->fnBacking == FnSwap() || !fOwnPath) {
        if (FFileExists(szPath)) {
            Fn fnUser = OpenFn(szPath, false, true, true, false);
            if (fnUser == fnNil) {
                uint32_t err = ::GetLastError();
                // A file that is still there but cannot be opened stops the save. One that
                // vanished between the two checks is treated as if it had not existed.
                if (FAccessDenied(err) || FAccessDenied(ErcSysError()) || FFileExists(szPath)) {
                    ErcRaise("docsave", __LINE__, szBusy, szPath);
                    return fail();
                }
            } else {
                FileStamp stamp{};
                FGetFnStamp(fnUser, &stamp);
                if (PfiOfFn(fnUser) && (PfiOfFn(fnUser)->flags & ffiReadOnly) && !FWritableFile(szPath)) {
                    CloseFn(fnUser);
                    ErcRaise("docsave", __LINE__, szBusy, szPath);
                    return fail();
                }
                // The stamp kept is that of the document's own file: another file is not asked about.
                if (fOwnPath && FileOpts().SavePromptOnModified && pdoc->stampLoaded.ftLastWrite &&
                    !FEqualFileStamps(&stamp, &pdoc->stampLoaded)) {
                    ::MessageBeep(MB_ICONEXCLAMATION);
                    if (!FConfirmTypedYes("%s has been changed outside of Corlith since it was loaded.\n\n"
                                          "Do you want to continue and overwrite it?", szPath)) {
                        CloseFn(fnUser);
                        ErcRaise("docsave", __LINE__, "%s was not saved: it has been changed outside of Corlith.", szPath);
                        return fail();
                    }
                }
                fCopied = copy(fnUser);
                CloseFn(fnUser);
            }
        }
    } else {
        // Exclusive access is asked for to find out whether another process holds the file. The
        // copy's result goes into fCopied rather than being acted on at once, so that the access
        // is given back either way.
        if (!FGetExclusiveFn(pdoc->fnBacking, true)) {
            ErcRaise("docsave", __LINE__, szBusy, szPath);
            return fail();
        }
        fCopied = copy(pdoc->fnBacking);
        FGetExclusiveFn(pdoc->fnBacking, false);
    }
    if (fnTemp != fnNil) {
        // The old contents must be complete on disk before the target is replaced, because the
        // backup is made from this file alone.
        if (!fCopied || !FFlushFn(fnTemp)) {
            ErcRaise("docsave", __LINE__, szTempFail, szTemp);
            return fail();
        }
        CloseFn(fnTemp);
    }
    Status("Saving %s", szPath);
    // Read before FDocWriteFile clears the flag; it decides below on the recovery file and the
    // symbol database.
    bool fWasDirty = (pdoc->flags & fDocDirty) != 0;
    if (!FDocWriteFile(pdoc, szPath, lineEndKind)) {
        if (fBackupDue)
            FDeleteFile(szTemp);
        CommandSource()->StatusMsg("");
        return 0;
    }
    if (fBackupDue) {
        // The write has just raised the generation from 0, so 1 marks the first save. The copy
        // becomes a backup only for a document that FDocEditableUserFile accepts.
        if (pdoc->saveGeneration == 1 && FDocEditableUserFile(pdoc))
            KeepBackup(szTemp, szPath);
        else
            FDeleteFile(szTemp);
    }
    if (!FileOpts().SaveKeepsUndo)
        FDocReloadAfterSave(pdoc, true);
    AfterSaveRecovery(fWasDirty);
    if (fWasDirty && pdoc->iproj >= 0) {
        // A deferred sync only marks the document, and only in the current project; in another
        // project it is brought up to date at once.
        if (fDeferSync && pdoc->iproj == iprojCurrent) {
            DocMarkInProject(pdoc, 1, -1, -1);
        } else {
            CommandSource()->StatusMsg("Updating Symbol Database...");
            DocSyncIntoProject(pdoc);
        }
    }
    CommandSource()->StatusMsg("");
    // The local file is already replaced at this point. A failed upload still returns 0 and leaves
    // out the completion event, so 0 does not tell a caller that the disk is unchanged.
    if (!FDocUploadToFtp(pdoc))
        return 0;
    DocNoteSaved(pdoc);
    return 1;
}

int FDocSaveAs(Doc* pdoc, const char* szPath, bool fOfferProject, int lineEndKind)
{
    CommitTyping(pdoc);
    if (FPathNamesDevice(szPath)) {   // nothing is ever written to a device
        ErcRaise("docsave", __LINE__, ercNotAFile, szPath);
        return 0;
    }
    FireDocumentSave(pdoc, szPath);
    if (lineEndKind == 0 || lineEndKind == 4)
        lineEndKind = pdoc->lineEndKind;
    if (FSameOpenPath(pdoc, szPath)) {
        ErcRaise("docsave", __LINE__, "Cannot save to %s because it is already open.", szPath);
        return 0;
    }
    // A document without lines gets one empty line, so that there is something to write.
    if (pdoc->cln == 0)
        FDocAppendLineSz(pdoc, "");
    // Saving turns the output of a command into an ordinary document, cut off from its run and its
    // output file.
    if (pdoc->flags & fDocCmdOutput) {
        pdoc->cmdRun = nullptr;
        pdoc->flags &= ~fDocCmdOutput;
        DocSetOutputFile(pdoc, nullptr);
    }
    char szOld[256];
    GetDocPath(pdoc, szOld);
    // Saving under its own name is an ordinary save, with the backup and the check for outside
    // changes that FDocSave adds.
    if (szOld[0] && FSameDocPath(szOld, szPath) && pdoc->fnBacking != fnNil)
        return FDocSave(pdoc, szPath, lineEndKind, false);
    // Other documents may have runs in the old backing file, which is closed or deleted below;
    // those runs must be moved out first.
    if (pdoc->fnBacking != fnNil && pdoc->fnBacking != FnSwap())
        FMoveSharedRuns(pdoc->fnBacking, pdoc);
    DocDeleteAuxFile(pdoc);
    if (pdoc->flags2 & fDoc2Snippet)
        return FDocSaveSnippet(pdoc);
    Status("Saving %s", szPath);
    bool fOk = FWriteTextSafely(pdoc, szPath, lineEndKind);
    CommandSource()->StatusMsg("");
    if (!fOk)
        return 0;
    // The document keeps its old path and backing file until the new file is written and open, so
    // a failure up to here leaves both in place.
    Fn fnTarget = OpenFn(szPath, false, true, true, true);
    if (fnTarget == fnNil)
        return 0;
    Fn fnOld = pdoc->fnBacking;
    if (fnOld != fnNil && fnOld != FnSwap()) {
        // A private copy is a temporary file nobody else needs and is deleted; a user's file is
        // only closed.
        if (pdoc->flags & fDocPrivateCopy)
            DeleteOpenFile(fnOld);
        else
            CloseFn(fnOld);
    }
    FDocSetPath(pdoc, szPath);
    pdoc->fnBacking = fnTarget;
    pdoc->flags &= ~(fDocReadOnly | fDocDirty | fDocPrivateCopy);
    // The release needs the project number, so it comes before iproj is reset.
    if (pdoc->iproj >= 0)
        DocProjectRelease(pdoc);
    pdoc->iproj = -1;
    pdoc->rnFile = -1;
    // The new file has no backup yet, so the next FDocSave makes one.
    pdoc->saveGeneration = 0;
    // Once the private copy is the backing file, the target need not stay open. If no copy could
    // be made, fnTarget remains open as the backing file.
    if (FDocMakePrivateCopy(pdoc, fnTarget, 0))
        CloseFn(fnTarget);
    FGetPathStamp(szPath, &pdoc->stampLoaded);
    // The new file has no remote counterpart, so later saves of it are not uploaded.
    DocSetFtpOrigin(pdoc, nullptr, nullptr);
    if (_stricmp(szOld, szPath) != 0) {
        DocRedetectType(pdoc);
        RenameLinksToDoc(pdoc, szOld);
    }
    AfterSaveRecovery(true);
    ProjNoteSavedPath(iprojCurrent, szPath);
    DocTypeOptions dt;
    DocTypeOptionsOfDoc(pdoc, &dt);
    if (fOfferProject && iprojCurrent >= 0 && !dt.NoAddToProject && !(pdoc->flags & fDocGenerated) &&
        FAlertYesNo("Do you want to add \"%s\" to the current project?", szPath))
        ProjAddDocFile(iprojCurrent, pdoc);
    DocNoteSaved(pdoc);
    return 1;
}

void DocNoteSaved(Doc* pdoc) { FireDocumentSaveComplete(pdoc); }

int FDocSaveSnippet(Doc* pdoc)
{
    if (!FSnippetTakeDoc(pdoc))
        return 0;
    SnippetPanelChanged();
    DocNoteSaved(pdoc);
    return 1;
}

int FDocRename(Doc* pdoc, const char* szPath)
{
    if (FPathNamesDevice(szPath)) {   // a file is never moved onto a device
        ErcRaise("docsave", __LINE__, ercNotAFile, szPath);
        return 0;
    }
    char szNew[256];
    MakeFullPath(szPath, szNew);
    if (!szNew[0])
        return 0;
    char szOld[256];
    GetDocPath(pdoc, szOld);
    // An existing file blocks the rename unless it is the document's own, which lets a name change
    // only in its letter case.
    if (pdoc->fnBacking != fnNil && !FSameDocPath(szOld, szNew) && FFileExists(szNew)) {
        ErcRaise("docsave", __LINE__, "Cannot rename to %s: the file exists.", szNew);
        return 0;
    }
    if (pdoc->fnBacking != fnNil && pdoc->fnBacking != FnSwap()) {
        if (pdoc->flags & fDocPrivateCopy) {
            // With a private copy the user's file is not the one held open, so it is moved by
            // path. Otherwise the open file itself is renamed.
            if (!FMoveFileReplacing(szOld, szNew))
                return 0;
            FGetPathStamp(szNew, &pdoc->stampLoaded);
        } else if (!FRenameFn(pdoc->fnBacking, szNew)) {
            return 0;
        }
    }
    // Called while the document still carries its old path, which is set only in the next step.
    ProjRenameDocFile(pdoc, szNew);
    FDocSetPath(pdoc, szNew);
    DocRedetectType(pdoc);
    return 1;
}

// ---- Backups ----

void MakeBackupName(const char* szFolder, const char* szName, char* szOut)
{
    char szBase[256], szExt[256];
    strcpy(szBase, szName);
    RemoveExt(szBase, szExt);
    // Starts at a number from 0 to 8191 taken from the clock, so that names seldom collide; main.c
    // may become main(4711).c.
    uint16_t n = static_cast<uint16_t>(::GetTickCount() & 0x1FFF);
    // The 16-bit number wraps from 65535 to 0, so 65536 tries cover each number once. If all are
    // taken the result is empty, and KeepBackup then keeps no backup.
    for (int i = 0; i < 65536; ++i, ++n) {
        char szFile[300];
        snprintf(szFile, sizeof szFile, "%s(%u)%s", szBase, static_cast<unsigned>(n), szExt);
        MakePath(szFolder, szFile, szOut);
        if (!szOut[0] || !FFileExists(szOut))
            return;
    }
    szOut[0] = 0;
}

void BackupPathOfFile(const char* szPath, char* szOut)
{
    char szFolder[256], szName[256];
    GetBackupDir(szFolder);
    szOut[0] = 0;
    if (!szFolder[0])
        return;
    SplitPath(szPath, nullptr, szName);
    MakeBackupName(szFolder, szName, szOut);
}

namespace {

// The backups this editor made, so that the purge never takes a file it did not write: one line
// per backup, its size in hexadecimal, a tab and its full path, in the user's data folder.
struct BackupMade {
    // The low 32 bits of the file's size. The purge also demands that the high part be 0.
    uint32_t cb;
    std::string path;
};

void GetBackupListPath(char* szOut)
{
    char szDir[256];
    GetUserDataDir(szDir);
    szOut[0] = 0;
    if (szDir[0])
        MakePath(szDir, "Backups.lst", szOut);
}

std::vector<BackupMade> BackupsMade()
{
    std::vector<BackupMade> list;
    char szList[256];
    GetBackupListPath(szList);
    if (!szList[0] || !FFileExists(szList))
        return list;
    Fn fn = OpenFnSeq(szList, false, true);
    if (fn == fnNil)
        return list;
    char sz[300];
    while (FReadLineSzFn(fn, sz, sizeof sz)) {
        char* pchTab = strchr(sz, '\t');
        if (!pchTab || !FAbsolutePath(pchTab + 1))
            continue;
        *pchTab = 0;
        char* pchEnd = nullptr;
        unsigned long cb = strtoul(sz, &pchEnd, 16);
        // The size must be hexadecimal digits right up to the tab. Lines that do not parse are
        // skipped, and so disappear when the list is next written.
        if (pchEnd == sz || *pchEnd)
            continue;
        list.push_back({static_cast<uint32_t>(cb), pchTab + 1});
    }
    CloseFn(fn);
    return list;
}

bool FWriteBackupsMade(const std::vector<BackupMade>& list)
{
    char szList[256];
    GetBackupListPath(szList);
    if (!szList[0])
        return false;
    return FWriteFileSafely(szList, [&list](Fn fn) {
        for (const BackupMade& b : list) {
            char sz[300];
            int cch = snprintf(sz, sizeof sz, "%X\t%s\r\n", static_cast<unsigned>(b.cb), b.path.c_str());
            // A path cut short could name another file, so an entry that does not fit fails the
            // whole write.
            if (cch <= 0 || cch >= static_cast<int>(sizeof sz) || !FWriteFn(fn, sz, static_cast<uint32_t>(cch)))
                return false;
        }
        return true;
    }) != 0;
}

// The list keeps the newest entries when it grows past this: a forgotten backup is only kept.
constexpr size_t cBackupsMadeMax = 20000;

void NoteBackupMade(const char* szBackup)
{
    WIN32_FIND_DATAA fd;
    // The size is taken from the finished backup on disk; the purge later compares against it to
    // recognize the same file.
    if (!FFileFound(szBackup, &fd))
        return;
    std::vector<BackupMade> list = BackupsMade();
    list.push_back({fd.nFileSizeLow, szBackup});
    // New entries are appended, so the oldest are at the front and are dropped first.
    if (list.size() > cBackupsMadeMax)
        list.erase(list.begin(), list.begin() + (list.size() - cBackupsMadeMax));
    if (!FWriteBackupsMade(list))
        LogError("could not note the backup %s", szBackup);
}

}  // namespace

void KeepBackup(const char* szTempPath, const char* szPath)
{
    char szBackup[256];
    BackupPathOfFile(szPath, szBackup);
    if (szBackup[0] && _stricmp(szBackup, szTempPath) != 0 && FnFindOpen(szBackup) == fnNil) {
        FDeleteFile(szBackup);
        // When the move fails, a copy is tried; the temporary file is then deleted below in either
        // case.
        if (FMoveFileReplacing(szTempPath, szBackup)) {
            NoteBackupMade(szBackup);
            return;
        }
        if (FCopyFile(szTempPath, szBackup))
            NoteBackupMade(szBackup);
    }
    FDeleteFile(szTempPath);
}

bool FBackupFormName(const char* szName)
{
    const char* pchExt = PchExtOfPath(szName);
    const char* pch = pchExt;
    if (pch == szName || pch[-1] != ')')
        return false;
    --pch;
    const char* pchDigitsEnd = pch;
    while (pch > szName && pch[-1] >= '0' && pch[-1] <= '9')
        --pch;
    // Needs at least one digit, an opening parenthesis before the digits and a name before that:
    // "main(12).c" passes, "main().c" and "(12).c" do not.
    return pch < pchDigitsEnd && pch > szName && pch[-1] == '(' && pch - 1 > szName;
}

namespace {
bool fPurgeNowForTest;
FILETIME ftPurgeNowForTest;
}  // namespace

void SetPurgeNowForTest(const FILETIME* pft)
{
    fPurgeNowForTest = pft != nullptr;
    if (pft)
        ftPurgeNowForTest = *pft;
}

// Only a backup this editor made is ever deleted: a file it noted when it made it, still of the
// backup form and of the size it had, directly in the backup folder. Another file there (a
// file manager's "report (1).pdf") is never touched, however old.
int FPurgeOldBackups(bool fInterruptible)
{
    const FileOptions& fo = FileOpts();
    char szFolder[256];
    GetBackupDir(szFolder);
    // Returns 1 when there is nothing to do; 0 is kept for a purge that was interrupted.
    if (!fo.CleanupBackup || fo.BackupAgingDays <= 0 || !szFolder[0] || !FDirExists(szFolder))
        return 1;
    FILETIME ftNow, ftNowLocal;
    if (fPurgeNowForTest)
        ftNow = ftPurgeNowForTest;
    else
        ::GetSystemTimeAsFileTime(&ftNow);
    SYSTEMTIME stNow;
    if (!::FileTimeToLocalFileTime(&ftNow, &ftNowLocal) || !::FileTimeToSystemTime(&ftNowLocal, &stNow))
        return 1;
    std::vector<BackupMade> list = BackupsMade(), kept;
    int fResult = 1;
    size_t i = 0;
    for (; i < list.size(); ++i) {
        if (fInterruptible && FCheckInterrupt()) {
            fResult = 0;
            break;
        }
        const BackupMade& b = list[i];
        char szDir[256], szName[256];
        SplitPath(b.path.c_str(), szDir, szName);
        WIN32_FIND_DATAA fd;
        // A noted file that is gone, or is no longer the one written, is forgotten.
        if (!FFileFound(b.path.c_str(), &fd) || (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
            fd.nFileSizeLow != b.cb || fd.nFileSizeHigh != 0 || !FBackupFormName(szName))
            continue;
        FILETIME ftLocal;
        SYSTEMTIME st;
        // Both day counts must reach the limit. From 31 December to 1 January DaysOf gives 5 but
        // at most 1 whole day has passed, so with a limit of 3 the file stays.
        bool fOld = _stricmp(szDir, szFolder) == 0 && ::FileTimeToLocalFileTime(&fd.ftLastWriteTime, &ftLocal) &&
                    ::FileTimeToSystemTime(&ftLocal, &st) && DaysOf(stNow) - DaysOf(st) >= fo.BackupAgingDays &&
                    WholeDaysBetween(fd.ftLastWriteTime, ftNow) >= fo.BackupAgingDays;
        if (fOld && FDeleteFile(b.path.c_str()))
            continue;
        // Files that are too young, lie in another folder or could not be deleted stay noted for
        // the next purge.
        kept.push_back(b);
    }
    // After an interruption the entries not yet looked at are carried over unchanged; after a full
    // pass this range is empty.
    kept.insert(kept.end(), list.begin() + i, list.end());
    // Entries are only ever dropped here, so equal sizes mean an unchanged list and no write.
    if (kept.size() != list.size())
        FWriteBackupsMade(kept);
    return fResult;
}

void NoteBackupsMoved(const char* szOldDir, const char* szNewDir)
{
    std::vector<BackupMade> list = BackupsMade();
    bool fChanged = false;
    for (BackupMade& b : list) {
        char szDir[256], szName[256], szNew[256];
        SplitPath(b.path.c_str(), szDir, szName);
        if (_stricmp(szDir, szOldDir) != 0)
            continue;
        MakePath(szNewDir, szName, szNew);
        WIN32_FIND_DATAA fd;
        // An entry follows the move only when the old path is gone and a file of the noted size is
        // at the new one; otherwise it keeps its old path.
        if (szNew[0] && !FFileFound(b.path.c_str(), nullptr) && FFileFound(szNew, &fd) && fd.nFileSizeLow == b.cb) {
            b.path = szNew;
            fChanged = true;
        }
    }
    if (fChanged)
        FWriteBackupsMade(list);
}

void DocGetFileStamp(Doc* pdoc, FileStamp* pstamp)
{
    *pstamp = FileStamp{};
    if (pdoc->fnBacking == fnNil)
        return;
    // The backing file is then a temporary copy whose times say nothing about the user's file, so
    // the stamp is taken by path.
    if (pdoc->flags & fDocPrivateCopy) {
        char szPath[256];
        GetDocPath(pdoc, szPath);
        FGetPathStamp(szPath, pstamp);
    } else {
        FGetFnStamp(pdoc->fnBacking, pstamp);
    }
}

void DocTouchFile(Doc* pdoc)
{
    char szPath[256];
    GetDocPath(pdoc, szPath);
    // Takes the new stamp at once, or the next save would see the touch as a change from outside.
    if (TouchFile(szPath))
        FGetPathStamp(szPath, &pdoc->stampLoaded);
}

// ---- Captions and titles ----

void GetDocDisplayName(Doc* pdoc, char* szOut)
{
    GetDocPath(pdoc, szOut);
    if (!(pdoc->flags & fDocScratch) && pdoc->fnBacking != fnNil && pdoc->iproj >= 0 && pdoc->iproj == iprojCurrent)
        MakeProjRelativePath(pdoc->iproj, szOut);
    else
        FormatPathForDisplay(szOut);
    AbbrevPath40(szOut);
}

void GetDocCaption(Doc* pdoc, char* szOut, bool fFull)
{
    char szOutput[256];
    GetDocOutputFile(pdoc, szOutput);
    if (szOutput[0] || (pdoc->flags & fDocCmdOutput)) {
        if (!szOutput[0])
            GetDocPath(pdoc, szOutput);
        char szName[256];
        SplitPath(szOutput, nullptr, szName);
        if (pdoc->flags & fDocCmdOutput)
            snprintf(szOut, 256, "%s%s", szName, FDocCmdRunning(pdoc) ? " (Running)" : " (Final)");
        else
            snprintf(szOut, 256, "%s", szName);
        return;
    }
    char szPath[256];
    GetDocPath(pdoc, szPath);
    char szName[256];
    if (fFull) {
        GetDocDisplayName(pdoc, szName);
    } else {
        SplitPath(szPath, nullptr, szName);
        WIN32_FIND_DATAA fd;
        // A file in the backup folder shows its last-write time in local time, as in "main(12).c
        // (3/5/24 - 9:07:02)", which tells apart several backups of one file.
        if (szPath[0] && FPathInBackupFolder(szPath) && FFileFound(szPath, &fd)) {
            FILETIME ftLocal;
            SYSTEMTIME st;
            if (::FileTimeToLocalFileTime(&fd.ftLastWriteTime, &ftLocal) && ::FileTimeToSystemTime(&ftLocal, &st)) {
                char sz[300];
                // Built in a second buffer because szName is itself an argument, and snprintf must
                // not write over its own input.
                snprintf(sz, sizeof sz, "%s (%u/%u/%02u - %u:%02u:%02u)", szName, st.wMonth, st.wDay, st.wYear % 100,
                         st.wHour, st.wMinute, st.wSecond);
                snprintf(szName, sizeof szName, "%s", sz);
            }
        }
        AbbrevPath40(szName);
    }
    if ((pdoc->flags & fDocClip) && pdoc != pdocClipboard)
        snprintf(szOut, 256, "Clip: %s", szName);
    else if (pdoc->flags2 & fDoc2Snippet)
        snprintf(szOut, 256, "Snippet: %s", szName);
    else
        snprintf(szOut, 256, "%s", szName);
}

void GetDocTitleMarked(Doc* pdoc, char* szOut, bool fMarks, bool fHtml, bool fFull)
{
    char szCaption[256];
    GetDocCaption(pdoc, szCaption, fFull);
    const char* szPre = "";
    const char* szPost = "";
    if (fMarks) {
        // Clips and generated documents show no star even when they are dirty.
        if ((pdoc->flags & fDocDirty) && !(pdoc->flags & (fDocClip | fDocGenerated)))
            szPost = fHtml ? " <c-red><b>*</b></c>" : " *";
        if ((pdoc->flags & fDocReadOnly) && fShowReadOnlyFileMarks)
            szPre = fHtml ? "<b>!</b>" : "!";
    }
    snprintf(szOut, 256, "%s%s%s", szPre, szCaption, szPost);
}

void GetDocTitle(Doc* pdoc, char* szOut) { GetDocCaption(pdoc, szOut, true); }

void GetDocWindowTitle(Doc* pdoc, char* szOut) { GetDocTitleMarked(pdoc, szOut, true, false, true); }

void GetClipSource(Doc* pdoc, char* szOut)
{
    szOut[0] = 0;
    if (!(pdoc->flags & fDocClip))
        return;
    char szOrigin[256], szKind[256];
    GetClipSourceParts(pdoc, szOrigin, szKind);
    if (szKind[0] && szOrigin[0])
        snprintf(szOut, 256, "%s from %s", szKind, szOrigin);
    else
        snprintf(szOut, 256, "Source: %s", szOrigin[0] ? szOrigin : "Unknown");
}

// ---- Special documents ----

void SetReplaceOrAppendAnswerForTest(int key) { keyReuseAnswer = key; }

Doc* FChooseReplaceOrAppend(Doc* pdoc, const char* szName, bool fAllowCurrent)
{
    if (pdoc == pdocCurrent && !fAllowCurrent) {
        AlertWarning("%s", "Cannot use the current file.");
        return nullptr;
    }
    if (FDocEmpty(pdoc))
        return pdoc;
    int key = keyReuseAnswer;
    if (pdoc->flags & fDocSearchResults) {
        int reuse = SearchPrefs().SearchResultsChange;
        // Setting 1 always replaces and 2 always appends, ahead of the preset answer; another
        // value leaves the choice as it was.
        if (reuse == 1 || reuse == 2)
            key = reuse == 1 ? 11 : 12;
    }
    if (!key) {
        // The three-button dialog is the toolkit's; a Yes / No / Cancel box stands in for
        // Replace / Append / Cancel.
        char sz[600];
        if (pdoc->flags & fDocSearchResults)
            snprintf(sz, sizeof sz, "Search Results already contains text.\nReplace it or Append to it?");
        else
            snprintf(sz, sizeof sz, "%s already contains text.\nReplace it or Append to it?", szName);
        // With alerts suppressed nobody can answer, so the text is appended and nothing already
        // there is lost.
        if (FAlertsSuppressed()) {
            key = 12;
        } else {
            int id = AlertBox(sz, kalertYesNoCancel, 0);
            key = id == IDYES ? 11 : id == IDNO ? 12 : 2;
        }
    }
    if (key == 2)
        return nullptr;
    if (key == 11)
        DocClear(pdoc);
    return pdoc;
}

Doc* PdocOutputBuffer(const char* szName, bool fAllowCurrent, bool fNoPrompt, bool fClear)
{
    char szPath[256];
    // A name with a backslash, slash or colon is taken as a path. A bare name goes into the
    // project's data folder, or the user's when the project gives none.
    if (strchr(szName, '\\') || strchr(szName, '/') || strchr(szName, ':')) {
        snprintf(szPath, sizeof szPath, "%s", szName);
    } else {
        char szDir[256];
        if (!FProjDataDir(iprojCurrent, szDir))
            GetUserDataDir(szDir);
        MakePath(szDir, szName, szPath);
    }
    if (!szPath[0])
        return nullptr;
    Doc* pdoc = PdocFromPath(szPath);
    if (!pdoc) {
        pdoc = PdocNew(szPath);
        if (pdoc)
            pdoc->codePage = cpUtf8;
        return pdoc;
    }
    if (fClear) {
        // The question is left out when the text is cleared anyway, or when both fNoPrompt and
        // fAllowCurrent are set. fNoPrompt alone is not enough, because FChooseReplaceOrAppend
        // also refuses the current file.
        DocClear(pdoc);
    } else if (!(fNoPrompt && fAllowCurrent)) {
        pdoc = FChooseReplaceOrAppend(pdoc, szPath, fAllowCurrent);
        if (!pdoc)
            return nullptr;
    }
    pdoc->codePage = cpUtf8;
    return pdoc;
}

Doc* PdocGetOutputBuffer(const char* szName, bool fAllowCurrent, bool fClear)
{
    return PdocOutputBuffer(szName, fAllowCurrent, false, fClear);
}

void DocCloseAndDeleteOutput(Doc* pdoc)
{
    if (pdoc == pdocClipboard)
        return;
    char szOutput[256];
    // The path is copied out first, since the document may no longer be used after it is closed;
    // the file is deleted only after that.
    GetDocOutputFile(pdoc, szOutput);
    FCloseDocNoAsk(pdoc);
    if (szOutput[0])
        FDeleteFile(szOutput);
}

bool FDocCmdRunning(const Doc* pdoc) { return (pdoc->flags & fDocCmdOutput) && FCustomCmdRunning(pdoc); }

bool FAnyCmdRunning()
{
    for (Doc* p = pdocFirst; p; p = p->next)
        if (FDocCmdRunning(p))
            return true;
    return false;
}

void DocMakeClip(Doc* pdoc) { pdoc->flags |= fDocClip | fDocHidden | fDocNoSave; }

void DocUnmakeClip(Doc* pdoc)
{
    // The clipboard's document must remain a clip.
    if (pdoc == pdocClipboard)
        return;
    pdoc->flags &= ~(fDocClip | fDocHidden | fDocNoSave);
    ClipPanelNoteChange();
}

void DocSetGenerated(Doc* pdoc) { pdoc->flags |= fDocGenerated; }

void DocSetFinalEol(Doc* pdoc, bool f) { SetFlagBits(&pdoc->flags, fDocFinalEol, f); }

int FDocUploadToFtp(Doc* pdoc)
{
    // No site, or a site no longer known, counts as success, so that FDocSave can finish for
    // purely local documents.
    if (!pdoc->ftpSite)
        return 1;
    FtpSite* psite = FtpSiteByName(pdoc->ftpSite);
    if (!psite)
        return 1;
    char szPath[256];
    GetDocPath(pdoc, szPath);
    char sz[600];
    snprintf(sz, sizeof sz, "Uploading %s to %s...", szPath, pdoc->ftpSite);
    CommandSource()->StatusMsg(sz);
    bool fOk = FFtpTransfer(psite, pdoc->ftpRemotePath ? pdoc->ftpRemotePath : "", szPath, true);
    CommandSource()->StatusInvalidatePos();
    return fOk ? 1 : 0;
}

bool FFtpLocalPath(const char* szFileName, char* szOut)
{
    szOut[0] = 0;
    // Only the last component of the remote name; no drive, stream or device part survives.
    const char* pch = szFileName;
    // Moves past each separator found, so "dir/sub/..x.txt." leaves "..x.txt."; the dot trimming
    // below then makes it "x.txt".
    for (const char* p = szFileName; *p; ++p)
        if (*p == '/' || *p == '\\' || *p == ':')
            pch = p + 1;
    char szName[256];
    snprintf(szName, sizeof szName, "%s", pch);
    MakeValidFileName(szName);
    // Leading dots (".", "..") and trailing dots or blanks name nothing usable.
    char* pchStart = szName;
    while (*pchStart == '.')
        ++pchStart;
    size_t cch = strlen(pchStart);
    while (cch > 0 && (pchStart[cch - 1] == '.' || pchStart[cch - 1] == ' '))
        pchStart[--cch] = 0;
    // A name of nothing but dots, such as "..", ends up empty and is refused.
    if (!cch)
        return false;
    char szTemp[256];
    GetTempDir(szTemp);
    char szFile[256];
    snprintf(szFile, sizeof szFile, "%s", pchStart);
    // A reserved name gets a leading underscore, CON becoming _CON, so that the download goes to a
    // file and not to a device.
    if (FReservedDeviceName(szFile)) {
        char szAlt[256];
        snprintf(szAlt, sizeof szAlt, "_%s", szFile);
        snprintf(szFile, sizeof szFile, "%s", szAlt);
    }
    MakePath(szTemp, szFile, szOut);
    return szOut[0] != 0;
}

Doc* PdocDownloadFromFtp(const char* szSite, const char* szRemoteFolder, const char* szFileName)
{
    FtpSite* psite = FtpSiteByName(szSite);
    if (!psite) {
        AlertWarning("The FTP site '%s' is unknown. Check the site list in the FTP Window.", szSite);
        return nullptr;
    }
    char szLocal[256];
    if (!FFtpLocalPath(szFileName, szLocal))
        return nullptr;
    char sz[600];
    snprintf(sz, sizeof sz, "Downloading %s from %s...", szFileName, szSite);
    CommandSource()->StatusMsg(sz);
    char szRemote[600];
    snprintf(szRemote, sizeof szRemote, "%s/%s", szRemoteFolder, szFileName);
    if (!FFtpTransfer(psite, szRemote, szLocal, false)) {
        AlertWarning("Unable to connect to FTP site '%s'. Cannot download %s.", szSite, szFileName);
        return nullptr;
    }
    Doc* pdoc = PdocOpenInteractiveInProject(szLocal, 0, 0, -1);
    // Remembering site and remote path is what makes FDocUploadToFtp send later saves back to the
    // same place.
    if (pdoc)
        DocSetFtpOrigin(pdoc, szSite, szRemote);
    return pdoc;
}
