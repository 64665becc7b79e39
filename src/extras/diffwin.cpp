// diffwin.cpp: the comparison of two documents through the line-difference tool.
#include "extras/diffwin.h"
#include "commands/cmddoc.h"
#include "display/sw.h"
#include "display/swdraw.h"
#include "display/swscroll.h"
#include "display/swsel.h"
#include "doc/doc.h"
#include "doc/docfetch.h"
#include "doc/doclang.h"
#include "doc/doclines.h"
#include "doc/docsave.h"
#include "doc/typing.h"
#include "doc/undo.h"
#include "extras/diffstate.h"
#include "extras/extconf.h"
#include "lang/parse.h"
#include "project/project.h"
#include "shell/hubinit.h"
#include "toolbox/reg.h"
#include "symbols/lookup.h"
#include "symbols/tag.h"
#include "symbols/tgl.h"
#include "toolbox/counter.h"
#include "toolbox/dirt.h"
#include "toolbox/dlgalert.h"
#include "toolbox/erc.h"
#include "toolbox/file.h"
#include "toolbox/heap.h"
#include "toolbox/plex.h"
#include "toolbox/runproc.h"
#include "toolbox/stlmult.h"
#include "toolbox/util.h"
#include "toolbox/winuni.h"
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

// FReadDiffOutput and FParseDiffCommand hand this text to ErcSet as its format string, so it must
// not contain a percent sign.
const char szDiffIncompatible[] = "The output of the diff program is not compatible with Corlith";

// The record of one run, shared by the worker's callback and the owner; freed by the last one.
struct DiffRun {
    // One reference belongs to the window and one to the worker; FStartDiff takes the worker's
    // just before the tool is started.
    LONG     cRef;
    int32_t  id;
    int32_t  state;          // diffRunXxx; under the lock
    uint32_t tickStart;
    int32_t  fDropped;       // the owner let go: the output is deleted unread at the end
    HANDLE   hevEnded;       // set by the worker at the end, so that a wait wakes at once
    char     szOutput[256];
};

namespace {

// The one comparison window that may exist. New sets it, the destructor clears it, and the static
// notice handlers reach the window through it.
DiffWin* pdiffwinCur = nullptr;
CRITICAL_SECTION csRuns;
volatile LONG fcsRunsInit;
// Records not yet freed: FStartDiff counts up, the last ReleaseRun counts down. A dropped run
// stays in the count until its worker has ended.
volatile LONG cRunsAlive;
int32_t idRunLast;
PfnDiffTick pfnTickForTest;
void (*pfnSleepForTest)();

constexpr int cbDiffOutLineMax = 4096;
constexpr int ccmdDiffInitial = 64;
const char szNoDifference[] = "No difference found";
const char szOpenLines[] = "open lines";
const char szDiffCannotRun[] =
    "The diff command could not be run. The command line is\n\n%s\n\nClick the Options button in the File Compare "
    "Window to edit the diff command.";

// Guards state and fDropped of every run. The critical section is set up on first use, so no
// start-up call has to come before a run.
struct RunLock {
    RunLock()
    {
        EnsureCriticalSection(&csRuns, &fcsRunsInit, 0);
        ::EnterCriticalSection(&csRuns);
    }
    ~RunLock() { ::LeaveCriticalSection(&csRuns); }
};

void FreeCopyDoc(Doc* pdoc, char* szFile);

// The tick count wraps around, so callers subtract two values as unsigned numbers and never
// compare them directly.
uint32_t TickNow() { return pfnTickForTest ? pfnTickForTest() : ::GetTickCount(); }

// Whoever brings the count to zero closes the event and frees the record, which may be the worker
// thread. The caller must not touch prun afterwards.
void ReleaseRun(DiffRun* prun)
{
    if (::InterlockedDecrement(&prun->cRef) == 0) {
        if (prun->hevEnded)
            ::CloseHandle(prun->hevEnded);
        FreePv(prun);
        ::InterlockedDecrement(&cRunsAlive);
    }
}

// Worker thread. A negative code is the tool's error exit; above 1 no diff program reports a
// comparison (GNU diff's 1 says the files differ, 2 is its trouble), nor does a killed one.
void DiffDoneCallback(void* pv, int result)
{
    auto* prun = static_cast<DiffRun*>(pv);
    bool fDropped;
    {
        // Storing the end state and reading fDropped under one lock, as DropRun does the other way
        // round, means exactly one side sees both facts and deletes the output file.
        RunLock lock;
        prun->state = result < 0 || result > 1 ? diffRunFailed : diffRunFinished;
        fDropped = prun->fDropped != 0;
        if (prun->hevEnded)
            ::SetEvent(prun->hevEnded);
    }
    // Outside the lock the record is still valid, because the worker's reference is given up only
    // below.
    if (fDropped && prun->szOutput[0])
        DeleteFileUtf8(prun->szOutput);
    ReleaseRun(prun);
}

// Lines the tool reads from a copy's file: a last empty line without a line end is no line.
int32_t ClnWritten(Doc* pdoc)
{
    if (pdoc->cln <= 0)
        return 0;
    // Example: lines "a", "b" and an empty third one without a final line end are written as two
    // lines, so 2 is returned although cln is 3.
    if (!(pdoc->flags & fDocFinalEol)) {
        Sln sln;
        DocFetchLine(pdoc, pdoc->cln - 1, &sln);
        if (sln.cch == 0)
            return pdoc->cln - 1;
    }
    return pdoc->cln;
}

// The tool's commands must walk both files in order with equal runs of common lines between
// them and end together: anything else is output of some other program (or of a run cut short).
struct DiffWalk {
    // Both counts come from ClnWritten, not from cln, since the tool never sees a last empty line.
    int32_t clnL, clnR;     // the files' lines as the tool read them
    int32_t lnL = 0, lnR = 0;   // first line not yet accounted for on each side

    // Checks one zero-based command against the position reached and moves past it. Example: 5a6,7
    // arrives as left 4 and right 5 to 6; from 0 and 0 both gaps are 5, and the walk goes on at
    // left 5 and right 7.
    bool FStep(const DiffCommand& c)
    {
        int64_t gapL, gapR;
        switch (c.op) {
        case diffcmdAdd:
            // An added block names the left line it follows, so that side must be a single line.
            // It may be -1, for a block that stands before the first line.
            if (c.lnLeftLast != c.lnLeftFirst || c.lnLeftFirst >= clnL || c.lnRightFirst < 0 || c.lnRightLast >= clnR)
                return false;
            gapL = int64_t{c.lnLeftFirst} + 1 - lnL;
            gapR = int64_t{c.lnRightFirst} - lnR;
            break;
        case diffcmdDelete:
            if (c.lnRightLast != c.lnRightFirst || c.lnRightFirst >= clnR || c.lnLeftFirst < 0 || c.lnLeftLast >= clnL)
                return false;
            gapL = int64_t{c.lnLeftFirst} - lnL;
            gapR = int64_t{c.lnRightFirst} + 1 - lnR;
            break;
        case diffcmdChange:
            if (c.lnLeftFirst < 0 || c.lnRightFirst < 0 || c.lnLeftLast >= clnL || c.lnRightLast >= clnR)
                return false;
            gapL = int64_t{c.lnLeftFirst} - lnL;
            gapR = int64_t{c.lnRightFirst} - lnR;
            break;
        default: return false;
        }
        // The lines skipped since the last command are common to both files, so their number must
        // agree. A negative gap means the command overlaps or precedes an earlier one.
        if (gapL < 0 || gapL != gapR)
            return false;
        lnL = c.op == diffcmdAdd ? c.lnLeftFirst + 1 : c.lnLeftLast + 1;
        lnR = c.op == diffcmdDelete ? c.lnRightFirst + 1 : c.lnRightLast + 1;
        return true;
    }
    // The lines after the last command are common too, so the same number must be left on both
    // sides. Without any command this demands files of equal length.
    bool FEnd() const { return clnL - lnL == clnR - lnR; }
};

enum class Cls { Digit, Letter, Punct, Other };
// Tests plain ASCII ranges, so the locale has no influence. Blanks, control characters and bytes
// from 0x7F up fall into Other, which the command parser refuses.
Cls ClsOf(unsigned char ch)
{
    if (ch >= '0' && ch <= '9')
        return Cls::Digit;
    if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'))
        return Cls::Letter;
    if (ch > ' ' && ch < 0x7F)
        return Cls::Punct;
    return Cls::Other;
}

// Reads one line of at most cbDiffOutLineMax bytes without its line end into sz; *pfLong when it
// was longer (the rest is read and dropped). 1, 0 at the end, -1 on a read error.
int ReadOutputLine(Fn fn, char* sz, int* pcch, bool* pfLong)
{
    *pfLong = false;
    int cch = CchReadLineFn(fn, sz, cbDiffOutLineMax);
    if (cch <= 0)
        return cch;
    if (sz[cch - 1] != '\n') {
        char rgchRest[512];
        // Only a completely filled buffer can have more of the line behind it. A shorter read
        // without a newline is the last line of the file and is not reported as long.
        for (int cchRest; cch == cbDiffOutLineMax && (cchRest = CchReadLineFn(fn, rgchRest, sizeof rgchRest)) > 0;) {
            *pfLong = true;
            if (rgchRest[cchRest - 1] == '\n')
                break;
        }
    } else {
        --cch;
    }
    if (cch > 0 && sz[cch - 1] == '\r')
        --cch;
    *pcch = cch;
    return 1;
}

// Every copy line must be one line of the file the tool reads: pieces of a long line get line
// ends of their own (so none passes the tool's line limit either), and a CR or LF inside a line
// (a file of mixed line ends), which the tool would take for a line end, shows as its symbol.
bool FMakeCopyLinesToolLines(Doc* pdoc, bool fPieces, bool fLineEnds)
{
    static const char szCrSymbol[] = "\xE2\x90\x8D";   // U+240D
    static const char szLfSymbol[] = "\xE2\x90\x8A";   // U+240A
    // The rewriting serves the tool alone and must not become undo steps of the copy. The loop
    // ends through fOk instead of returning, so that undo is resumed on every path.
    DocSuspendUndo(pdoc);
    bool fOk = true;
    Sln sln;
    for (int32_t ln = 0; fOk && ln < pdoc->cln; ++ln) {
        if (fPieces && FDocLineIsPiece(pdoc, ln))
            fOk = FDocSetPiece(pdoc, ln, false);
        if (!fLineEnds)
            continue;
        DocFetchLine(pdoc, ln, &sln);
        if (!fOk || (!memchr(sln.rgch, '\r', sln.cch) && !memchr(sln.rgch, '\n', sln.cch)))
            continue;
        std::string text;
        for (int ich = 0; ich < sln.cch; ++ich) {
            char ch = sln.rgch[ich];
            // A symbol takes three bytes in place of one, so the new text can be longer than the
            // old and is limited to cchSlnMax below.
            text += ch == '\r' ? szCrSymbol : ch == '\n' ? szLfSymbol : std::string(1, ch);
        }
        Sln slnNew;
        SetSlnCch(&slnNew, 0);
        int cch = static_cast<int>(std::min<size_t>(text.size(), cchSlnMax));
        memcpy(slnNew.rgch, text.data(), cch);
        SetSlnCch(&slnNew, cch);
        fOk = FDocReplaceLine(pdoc, ln, &slnNew);
    }
    DocResumeUndo(pdoc);
    return fOk;
}

// Lines of a file as the tool reads them: LF, CR LF and a lone CR each end one; -1 when it
// cannot be read.
int64_t ClnToolLinesOfFile(const char* szPath)
{
    HANDLE h = CreateFileUtf8(szPath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return -1;
    // Static to keep 64 KB off the stack, which also means that two calls must not overlap.
    static char rgb[65536];
    int64_t cln = 0;
    // Both flags live outside the read loop, so a CR LF pair split between two buffers still
    // counts once. Example: "a", CR LF, "b", CR, "c" gives 1 at the first CR, nothing for its LF,
    // 2 at the second CR and 3 for the open "c".
    bool fCrBefore = false, fOpen = false;
    DWORD cb;
    while (::ReadFile(h, rgb, sizeof rgb, &cb, nullptr) && cb) {
        for (DWORD i = 0; i < cb; ++i) {
            char ch = rgb[i];
            if (ch == '\n') {
                if (!fCrBefore)
                    ++cln;
                fOpen = false;
            } else if (ch == '\r') {
                ++cln;
                fOpen = false;
            } else {
                fOpen = true;
            }
            fCrBefore = ch == '\r';
        }
    }
    ::CloseHandle(h);
    return cln + (fOpen ? 1 : 0);
}

}  // namespace

// Null for either one brings back the real clock or the real wait.
void SetDiffClockForTest(PfnDiffTick pfnTick, void (*pfnSleep)())
{
    pfnTickForTest = pfnTick;
    pfnSleepForTest = pfnSleep;
}

int32_t CDiffRunsAlive() { return cRunsAlive; }

// ---- Life ----

DiffWin* DiffWin::Current() { return pdiffwinCur; }

// Returns null when a window already exists or memory runs out. The panes are borrowed: the
// destructor does not free them.
DiffWin* DiffWin::New(Sw* pswL, Sw* pswR)
{
    if (pdiffwinCur)
        return nullptr;
    auto* pdw = new (std::nothrow) DiffWin();
    if (!pdw)
        return nullptr;
    pdw->pswLeft = pswL;
    pdw->pswRight = pswR;
    pdw->pdocScratch = PdocGetOutputBuffer("$diffwin", false, true);
    if (pdw->pdocScratch)
        pdw->pdocScratch->flags |= fDocScratch | fDocNoSave | fDocHidden;
    // The scratch document stands in wherever there is no copy, so the panes have something to
    // show. FHoldsCopy tells the two cases apart.
    pdw->pdocCopyLeft = pdw->pdocCopyRight = pdw->pdocScratch;
    pdw->ptrlRows = TrlNew(0, sizeof(DiffRow), 100, false);
    // pdiffwinCur is not set yet, so the destructor run here skips Reset and leaves the panes
    // alone.
    if (!pdw->ptrlRows) {
        delete pdw;
        return nullptr;
    }
    pdiffwinCur = pdw;
    pdw->ShowCopies();
    return pdw;
}

// Being noexcept, a null return makes the new expression yield null without running the
// constructor, which is what New tests for.
void* DiffWin::operator new(size_t cb, const std::nothrow_t&) noexcept { return PvAlloc(static_cast<uint32_t>(cb)); }

void DiffWin::operator delete(void* pv) noexcept { FreePv(pv); }

DiffWin::~DiffWin()
{
    if (pdiffwinCur == this) {
        Reset(true);
        pdiffwinCur = nullptr;
    }
    // Does nothing after the Reset above, which has dropped the run already; it matters for a
    // window that is not the current one.
    DropRun();
    FreeTrl(ptrlRows);
    ptrlRows = nullptr;
}

// True only for a real copy of this comparison, never for null or the scratch document. Code that
// frees, marks or edits a copy asks here first.
bool DiffWin::FHoldsCopy(const Doc* pdoc) const
{
    return pdoc && pdoc != pdocScratch && (pdoc == pdocCopyLeft || pdoc == pdocCopyRight);
}

namespace {

// A copy goes with the file the tool read it from.
void FreeCopyDoc(Doc* pdoc, char* szFile)
{
    DocFree(pdoc, true);
    if (szFile[0])
        DeleteFileUtf8(szFile);
    szFile[0] = 0;
}

// The copy's text into its file for the tool (made when szFile is empty), CR LF and UTF-8.
bool FWriteCopyFile(Doc* pdoc, char* szFile)
{
    // The name is empty on the first write of a copy, and FnCreateTempFile fills it in. When
    // FStartDiff has to write the copy a second time, the same file is opened again.
    Fn fn = szFile[0] ? OpenFnRW(szFile, false) : FnCreateTempFile(szFile);
    if (fn == fnNil)
        return false;
    bool fOk = FDocWriteText(pdoc, fn, 1, 65001) != 0;
    CloseFn(fn);
    return fOk;
}

}  // namespace

void DiffWin::FreeCopies()
{
    // The members and panes are switched to the scratch document before anything is freed, so no
    // pane still shows a document that is going away.
    Doc* rgpdoc[2] = {pdocCopyLeft, pdocCopyRight};
    pdocCopyLeft = pdocCopyRight = pdocScratch;
    ShowCopies();
    for (int i = 0; i < 2; ++i) {
        if (rgpdoc[i] && rgpdoc[i] != pdocScratch)
            FreeCopyDoc(rgpdoc[i], rgszCopyFile_[i]);
        else if (rgszCopyFile_[i][0])
            FreeCopyDoc(nullptr, rgszCopyFile_[i]);
    }
}

void DiffWin::ShowCopies()
{
    Sw* rgpsw[2] = {pswLeft, pswRight};
    Doc* rgpdoc[2] = {pdocCopyLeft, pdocCopyRight};
    for (int i = 0; i < 2; ++i) {
        if (!rgpsw[i] || !rgpdoc[i])
            continue;
        // A pane already on the right document is only redrawn, not set again. A missing pane or
        // document is passed over, as happens once the scratch document is gone.
        if (rgpsw[i]->pdoc != rgpdoc[i])
            SwSetDoc(rgpsw[i], rgpdoc[i]);
        SwInvalidate(rgpsw[i]);
    }
}

// The run is let go: a running tool deletes its output when it ends, an ended one's output goes now.
void DiffWin::DropRun()
{
    DiffRun* prun = prun_;
    if (!prun)
        return;
    prun_ = nullptr;
    bool fEnded;
    {
        // The drop mark and the look at the state belong under one lock: if the worker has not
        // stored its end yet, it will find the mark and delete the file itself.
        RunLock lock;
        prun->fDropped = 1;
        fEnded = prun->state != diffRunRunning;
    }
    if (fEnded && prun->szOutput[0])
        DeleteFileUtf8(prun->szOutput);
    szOutput[0] = 0;
    ReleaseRun(prun);
}

// Ends the comparison and forgets its documents and paths. With fDiscard the copies are freed with
// their files; without it they are only taken out of the window.
void DiffWin::Reset(bool fDiscard)
{
    DropRun();
    if (fDiscard) {
        FreeCopies();
    } else {
        pdocCopyLeft = pdocCopyRight = pdocScratch;
        ShowCopies();
    }
    pdocLeft = pdocRight = nullptr;
    cLeft = cRight = -1;
    szLeftPath[0] = szRightPath[0] = 0;
    if (ptrlRows)
        ptrlRows->Resize(0);
}

void DiffWin::OnDocClosing(Doc* pdoc)
{
    if (!pdoc)
        return;
    if (pdoc == pdocScratch) {
        // Freed by someone else (at shutdown every document goes): nothing may show it after.
        if (pdocCopyLeft == pdocScratch)
            pdocCopyLeft = nullptr;
        if (pdocCopyRight == pdocScratch)
            pdocCopyRight = nullptr;
        pdocScratch = nullptr;
        return;
    }
    if (FHoldsCopy(pdoc)) {
        // The copy goes with this notice, its file with it; the other one has no partner left.
        int i = pdoc == pdocCopyLeft ? 0 : 1;
        // Only the file is deleted here, as the closing document is freed by whoever sent the
        // notice. Putting the scratch document in its place keeps FreeCopies, called through
        // Reset, from freeing it again.
        if (rgszCopyFile_[i][0])
            DeleteFileUtf8(rgszCopyFile_[i]);
        rgszCopyFile_[i][0] = 0;
        if (pdoc == pdocCopyLeft)
            pdocCopyLeft = pdocScratch;
        if (pdoc == pdocCopyRight)
            pdocCopyRight = pdocScratch;
        // Reset clears the paths, so they are saved around it: the window still knows which files
        // were compared after the comparison itself is gone.
        char szL[256], szR[256];
        strcpy(szL, szLeftPath);
        strcpy(szR, szRightPath);
        Reset(true);
        strcpy(szLeftPath, szL);
        strcpy(szRightPath, szR);
        return;
    }
    // The copies are dropped with either compared document, since Update would otherwise ask a
    // freed document for its change count.
    if (pdoc == pdocLeft || pdoc == pdocRight) {
        char szL[256], szR[256];
        strcpy(szL, szLeftPath);
        strcpy(szR, szRightPath);
        Reset(true);
        strcpy(szLeftPath, szL);
        strcpy(szRightPath, szR);
    }
}

// ---- Starting ----

bool DiffWin::FCompareDocs(Doc* pdocL, Doc* pdocR, bool fRunNow)
{
    // Refuses while a run is pending, including one that has ended but has not gone through
    // FinishDiff. The result says whether the tool was started, not whether the comparison
    // succeeded.
    if (!pdocL || !pdocR || RunState() != diffRunIdle)
        return false;
    Reset(true);
    char sz[256];
    GetDocPath(pdocL, sz);
    SzCopy255(sz, szLeftPath);
    GetDocPath(pdocR, sz);
    SzCopy255(sz, szRightPath);
    pdocLeft = pdocL;
    pdocRight = pdocR;
    // FinishDiff puts the panes at these lines, so a new pair of documents opens at the top.
    lnTopLeft = lnTopRight = lnCaretLeft = lnCaretRight = 0;
    bool fStarted = FMakeCopiesAndStart();
    // A start that failed is reported as a failed run.
    if (fRunNow && prun_ && FWaitDiff())
        FinishDiff();
    return fStarted;
}

bool DiffWin::FMakeCopiesAndStart()
{
    if (!pdocLeft || !pdocRight)
        return false;
    FreeCopies();
    // Update compares these counts with the current ones to notice edits. They are set even if a
    // later step fails, so a failing start is not repeated on every update but only after another
    // edit.
    cLeft = DocChangeCount(pdocLeft);
    cRight = DocChangeCount(pdocRight);
    Doc* rgpdocFrom[2] = {pdocLeft, pdocRight};
    Doc* rgpdocCopy[2] = {nullptr, nullptr};
    for (int i = 0; i < 2; ++i) {
        Doc* pdoc = PdocNewCopy(rgpdocFrom[i], nullptr, false);
        if (!pdoc) {
            DocFree(rgpdocCopy[0], true);
            return false;
        }
        rgpdocCopy[i] = pdoc;
        pdoc->flags |= fDocCompareCopy;
        DocSetHidden(pdoc, true);
        DocSetNoSave(pdoc, true);
        DocSetDocType(pdoc, rgpdocFrom[i]->idoctype);
        // Only a document with this flag can have long lines held in pieces. The copy's pieces
        // must become lines of their own before its file is written.
        bool fPieces = (rgpdocFrom[i]->flags2 & fDoc2UnsplitLines) != 0;
        if (fPieces && !FMakeCopyLinesToolLines(pdoc, true, false)) {
            DocFree(rgpdocCopy[0], true);
            if (rgpdocCopy[1])
                DocFree(rgpdocCopy[1], true);
            return false;
        }
    }
    // The members take the copies only when both are complete; until then each failure path frees
    // what this function has made.
    pdocCopyLeft = rgpdocCopy[0];
    pdocCopyRight = rgpdocCopy[1];
    return FStartDiff();
}

// Writes both copies, prepares the run record and starts the tool. A false result with prun_ set
// means the tool could not be started, and FinishDiff reports that; with prun_ null the start
// failed earlier.
bool DiffWin::FStartDiff()
{
    if (!FHoldsCopy(pdocCopyLeft) || !FHoldsCopy(pdocCopyRight) || prun_)
        return false;
    char rgszPath[2][256];
    Doc* rgpdoc[2] = {pdocCopyLeft, pdocCopyRight};
    for (int i = 0; i < 2; ++i) {
        // CR LF whatever the document had: the tool's lines are the copy's lines. A file of mixed
        // line ends has lines holding a CR or LF, which the tool would split: those are rewritten.
        if (!FWriteCopyFile(rgpdoc[i], rgszCopyFile_[i]))
            return false;
        // Unequal counts show that a line holds a line end inside. Example: three copy lines, one
        // with a lone CR in its middle, are four lines to the tool. The copy is then rewritten
        // with symbols and its file written anew.
        if (ClnToolLinesOfFile(rgszCopyFile_[i]) != ClnWritten(rgpdoc[i])
            && (!FMakeCopyLinesToolLines(rgpdoc[i], false, true) || !FWriteCopyFile(rgpdoc[i], rgszCopyFile_[i])))
            return false;
        strcpy(rgszPath[i], rgszCopyFile_[i]);
        QuoteSzIfNeeded(rgszPath[i], 256, " ");
    }
    char szOut[256];
    // Creating the file reserves its name; it is closed again at once because the tool's output
    // goes there.
    Fn fn = FnCreateTempFile(szOut);
    if (fn == fnNil)
        return false;
    CloseFn(fn);
    char szExpanded[256];
    auto* prun = static_cast<DiffRun*>(PvAlloc(sizeof(DiffRun)));
    if (!prun || !ExpandPathVars(FileCompareOpts().DiffCmdLine, szExpanded, iprojCurrent)) {
        FreePv(prun);
        DeleteFileUtf8(szOut);
        return false;
    }
    memset(prun, 0, sizeof *prun);
    prun->cRef = 1;
    prun->hevEnded = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);   // none: the waits just sleep
    prun->id = ++idRunLast;
    strcpy(prun->szOutput, szOut);
    ::InterlockedIncrement(&cRunsAlive);
    strcpy(szOutput, szOut);
    // Room for three strings of up to 255 characters, the two blanks between them and the
    // terminating zero.
    char szCmd[256 * 3 + 3];
    snprintf(szCmd, sizeof szCmd, "%s %s %s", szExpanded, rgszPath[0], rgszPath[1]);
    // Kept for the alert in FinishDiff, which shows the user the command line that failed.
    snprintf(szCommand, sizeof szCommand, "%s", szCmd);
    {
        RunLock lock;
        prun->state = diffRunRunning;
        prun->tickStart = TickNow();
    }
    // The run is published and the worker's reference taken before the start, because the callback
    // may come before FRunProcessAsync returns.
    prun_ = prun;
    ::InterlockedIncrement(&prun->cRef);   // the worker's
    if (FRunProcessAsync(szCmd, false, true, szOut, DiffDoneCallback, prun))
        return true;
    ::InterlockedDecrement(&prun->cRef);
    // The record stays in prun_ as a failed run, so the next FinishDiff shows the alert and
    // releases it.
    RunLock lock;
    prun->state = diffRunFailed;
    return false;
}

// ---- Waiting ----

int32_t DiffWin::RunState()
{
    if (!prun_)
        return diffRunIdle;
    RunLock lock;
    return prun_->state;
}

// An idle window is not done: done means that a result or a failure waits for FinishDiff.
bool DiffWin::FDiffDone()
{
    int32_t state = RunState();
    return state == diffRunFinished || state == diffRunFailed;
}

// True when no run is left to wait for, false after msDiffWaitMax. A timeout leaves the run in
// place, and a later Update can still finish it.
bool DiffWin::FWaitDiff()
{
    if (RunState() == diffRunIdle)
        return true;
    uint32_t tickStart = TickNow();
    for (;;) {
        if (FDiffDone())
            return true;
        // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 it
        // gives 32 milliseconds.
        if (TickNow() - tickStart >= msDiffWaitMax)
            return false;
        if (pfnSleepForTest)
            pfnSleepForTest();
        else if (prun_->hevEnded)
            ::WaitForSingleObject(prun_->hevEnded, 50);
        else
            ::Sleep(50);
    }
}

// ---- Finishing ----

bool DiffWin::FinishDiff()
{
    // Takes the ended run's result and releases the run. It must not be called for a result twice;
    // a second call finds the window idle and returns false.
    int32_t state = RunState();
    if (state != diffRunFinished && state != diffRunFailed)
        return false;
    bool fOk = false;
    if (state == diffRunFailed) {
        AlertWarning(szDiffCannotRun, szCommand);
        DeleteFileUtf8(szOutput);
        szOutput[0] = 0;
    } else {
        fOk = ReadDiffResult();
    }
    if (!fOk) {
        // Two unmarked copies side by side would read as "no difference".
        FreeCopies();
    } else {
        ShowCopies();
        Sw* rgpsw[2] = {pswLeft, pswRight};
        // Each pair is the top line, then the caret line. Both are limited to the last line
        // because the new copy may be shorter than the one they were taken from.
        int32_t rgln[2][2] = {{lnTopLeft, lnCaretLeft}, {lnTopRight, lnCaretRight}};
        for (int i = 0; i < 2; ++i) {
            if (!rgpsw[i])
                continue;
            SwSetSelLineHighlight(rgpsw[i], true);
            int32_t lnMax = rgpsw[i]->pdoc ? LnLastOfDoc(rgpsw[i]->pdoc) : 0;
            SwSetCaret(rgpsw[i], std::min(rgln[i][1], lnMax), 0);
            // Comes after the caret is set, so the saved top line decides what the pane shows.
            SwScrollToLine(rgpsw[i], std::min(rgln[i][0], lnMax), false);
            SwInvalidate(rgpsw[i]);
            SwUpdateDisplay(rgpsw[i], 0);
        }
    }
    // DropRun is not needed: the worker has stored its end and the output file has been dealt
    // with, so only the window's reference is left to give up.
    DiffRun* prun = prun_;
    prun_ = nullptr;
    szOutput[0] = 0;
    ReleaseRun(prun);
    return fOk;
}

bool DiffWin::ReadDiffResult()
{
    if (!szOutput[0])
        return false;
    // An error left over from earlier work would otherwise be shown as the reason for this
    // failure.
    ErcClear();
    bool fOk = FReadDiffOutput(szOutput);
    if (fOk) {
        // The maps are built only now because FReadDiffOutput inserts filler lines, and a map
        // built before them would not fit the copy.
        pdocCopyLeft->compareState->BuildLineMap();
        pdocCopyRight->compareState->BuildLineMap();
        BuildDiffRows();
    } else {
        // No result at all rather than a partial one: no marks, no rows.
        char szErr[512];
        // A failure that set no error text of its own is reported as incompatible output.
        if (!FGetErcText(szErr, sizeof szErr))
            strcpy(szErr, szDiffIncompatible);
        for (Doc* pdoc : {pdocCopyLeft, pdocCopyRight}) {
            if (FHoldsCopy(pdoc)) {
                DiffStateDelete(pdoc->compareState);
                pdoc->compareState = nullptr;
            }
        }
        if (ptrlRows)
            ptrlRows->Resize(0);
        AlertWarning("%s", szErr);
        ErcClear();
    }
    HKEY hkey = HkeyAppOptions();
    // With this option the output is opened as a document and its file stays; otherwise the file
    // goes, whether or not it could be read.
    if (hkey && FRegGetBool(hkey, "DiffKeepRawOutput", 0))
        PdocOpenInteractiveInProject(szOutput, 1, 0, 0);
    else
        DeleteFileUtf8(szOutput);
    return fOk;
}

bool DiffWin::FReadDiffOutput(const char* szPath)
{
    if (!FHoldsCopy(pdocCopyLeft) || !FHoldsCopy(pdocCopyRight))
        return false;
    Doc* rgpdoc[2] = {pdocCopyLeft, pdocCopyRight};
    DiffState* rgpds[2];
    // Marks of an earlier reading go first, so each copy starts with an empty span list.
    for (int i = 0; i < 2; ++i) {
        DiffStateDelete(rgpdoc[i]->compareState);
        rgpdoc[i]->compareState = nullptr;
        rgpds[i] = DiffStateNew(rgpdoc[i]);
    }
    if (!rgpds[0] || !rgpds[1]) {
        DiffStateDelete(rgpds[0]);
        DiffStateDelete(rgpds[1]);
        ErcRaiseLowMemory();
        return false;
    }
    // The states are attached before any line is inserted, so the spans already added take part in
    // the edit notices that the insertions send.
    rgpdoc[0]->compareState = rgpds[0];
    rgpdoc[1]->compareState = rgpds[1];
    Fn fn = OpenFnRW(szPath, false);
    if (fn == fnNil) {
        if (!FErcPending())
            ErcSet("Cannot open the output of the diff program: %s", szPath);
        return false;
    }
    // The whole output is read and checked before a copy changes.
    Plex plcmd(sizeof(DiffCommand), ccmdDiffInitial, false);
    DiffWalk walk{ClnWritten(rgpdoc[0]), ClnWritten(rgpdoc[1])};
    char* szLine = static_cast<char*>(PvAlloc(cbDiffOutLineMax + 1));
    bool fOk = szLine != nullptr;
    for (int res, cch; fOk;) {
        bool fLong;
        res = ReadOutputLine(fn, szLine, &cch, &fLong);
        if (res == 0)
            break;
        if (res < 0) {
            if (!FErcPending())
                ErcSet("Cannot read the output of the diff program: %s", szPath);
            fOk = false;
            break;
        }
        // The tool's text lines begin with "<", ">" or "---", so only a line starting with a digit
        // can be a command.
        if (cch == 0 || ClsOf(szLine[0]) != Cls::Digit)
            continue;   // a message of the tool
        DiffCommand cmd;
        // The order matters: an overlong line is never parsed, and the walk sees only commands
        // that parsed. One bad command rejects the whole output.
        if (fLong || !FParseDiffCommand(szLine, cch, &cmd) || !walk.FStep(cmd)) {
            ErcSet(szDiffIncompatible);
            fOk = false;
        } else if (!plcmd.PInsert(-1, 1, &cmd)) {
            fOk = false;
        }
    }
    FreePv(szLine);
    CloseFn(fn);
    if (fOk && !walk.FEnd()) {
        ErcSet(szDiffIncompatible);
        fOk = false;
    }
    if (!fOk)
        return false;
    DocSuspendUndo(rgpdoc[0]);
    DocSuspendUndo(rgpdoc[1]);
    int32_t lo = 0, ro = 0;
    DiffState* pdsL = rgpds[0];
    DiffState* pdsR = rgpds[1];
    for (int icmd = 0; icmd < plcmd.count; ++icmd) {
        const DiffCommand& c = *static_cast<const DiffCommand*>(plcmd.At(icmd));
        int32_t n;
        switch (c.op) {
        case diffcmdAdd:
            pdsR->AddRange(DiffKindUnique, c.lnRightFirst + ro, c.lnRightLast + ro);
            n = c.lnRightLast - c.lnRightFirst + 1;
            if (n > 0) {
                fOk = DocInsertEmptyLines(rgpdoc[0], c.lnLeftFirst + lo + 1, n);
                // The filler span is added after the insertion, so the notice of that edit cannot
                // move it. The same order holds on the right side below.
                pdsL->AddCount(DiffKindFiller, c.lnLeftFirst + lo + 1, n);
                lo += n;
            }
            break;
        case diffcmdDelete:
            pdsL->AddRange(DiffKindUnique, c.lnLeftFirst + lo, c.lnLeftLast + lo);
            n = c.lnLeftLast - c.lnLeftFirst + 1;
            if (n > 0) {
                fOk = DocInsertEmptyLines(rgpdoc[1], c.lnRightFirst + ro + 1, n);
                pdsR->AddCount(DiffKindFiller, c.lnRightFirst + ro + 1, n);
                ro += n;
            }
            break;
        default: {
            pdsL->AddRange(DiffKindChanged, c.lnLeftFirst + lo, c.lnLeftLast + lo);
            pdsR->AddRange(DiffKindChanged, c.lnRightFirst + ro, c.lnRightLast + ro);
            // The fillers go in at the changed span's limit, which grows over them.
            int32_t d = (c.lnRightLast - c.lnRightFirst + 1) - (c.lnLeftLast - c.lnLeftFirst + 1);
            if (d > 0) {
                fOk = DocInsertEmptyLines(rgpdoc[0], c.lnLeftLast + lo + 1, d);
                lo += d;
            } else if (d < 0) {
                fOk = DocInsertEmptyLines(rgpdoc[1], c.lnRightLast + ro + 1, -d);
                // d is negative here, so the subtraction adds the inserted lines to ro.
                ro -= d;
            }
            break;
        }
        }
        if (!fOk)
            break;
    }
    DocResumeUndo(rgpdoc[0]);
    DocResumeUndo(rgpdoc[1]);
    // A span that could not be added leaves a result that would mislead.
    if (fOk && (pdsL->CSpans() != plcmd.count || pdsR->CSpans() != plcmd.count)) {
        ErcRaiseLowMemory();
        fOk = false;
    }
    return fOk;
}

// ---- Parsing ----

bool DiffWin::FParseDiffCommand(const char* sz, DiffCommand* pcmd)
{
    return FParseDiffCommand(sz, static_cast<int>(strnlen(sz, INT_MAX)), pcmd);
}

// Splits the line into runs of one character class. Example: 12,14c9 gives left 12 and 14, a
// change, and right 9; the missing right end repeats 9, and the stored lines are 11 to 13 and 8 to
// 8. On failure pcmd is left unchanged.
bool DiffWin::FParseDiffCommand(const char* pch, int cch, DiffCommand* pcmd)
{
    DiffCommand c = {0, -1, -1, -1, -1};
    auto fail = [&]() {
        ErcSet(szDiffIncompatible);
        return false;
    };
    for (int ich = 0; ich < cch;) {
        Cls cls = ClsOf(static_cast<unsigned char>(pch[ich]));
        int ichLim = ich + 1;
        while (ichLim < cch && ClsOf(static_cast<unsigned char>(pch[ichLim])) == cls)
            ++ichLim;
        int cchTok = std::min(ichLim - ich, 255);
        const char* pchTok = pch + ich;
        ich = ichLim;
        if (cls == Cls::Digit) {
            int64_t n = 0;
            for (int i = 0; i < cchTok; ++i) {
                n = n * 10 + (pchTok[i] - '0');
                // Checked after every digit, so n cannot overflow 64 bits however many digits
                // follow.
                if (n > INT32_MAX)
                    return fail();
            }
            auto v = static_cast<int32_t>(n);
            // The operation letter separates the sides: numbers before it are left lines, numbers
            // after it right lines, at most two each.
            if (c.op == 0) {
                if (c.lnLeftFirst < 0)
                    c.lnLeftFirst = v;
                else if (c.lnLeftLast < 0)
                    c.lnLeftLast = v;
                else
                    return fail();
            } else {
                if (c.lnLeftFirst < 0)
                    return fail();
                // A single left number stands for a range of one line; this is settled once the
                // first right number arrives.
                if (c.lnLeftLast < 0)
                    c.lnLeftLast = c.lnLeftFirst;
                if (c.lnRightFirst < 0)
                    c.lnRightFirst = v;
                else if (c.lnRightLast < 0)
                    c.lnRightLast = v;
                else
                    return fail();
            }
        } else if (cls == Cls::Letter && (pchTok[0] == 'a' || pchTok[0] == 'c' || pchTok[0] == 'd')) {
            c.op = pchTok[0] == 'a' ? diffcmdAdd : pchTok[0] == 'c' ? diffcmdChange : diffcmdDelete;
        } else if (pchTok[0] != ',') {
            return fail();
        }
    }
    if (c.lnRightLast < 0)
        c.lnRightLast = c.lnRightFirst;
    if (c.op == 0 || c.lnLeftFirst < 0 || c.lnLeftLast < 0 || c.lnRightFirst < 0 || c.lnRightLast < 0)
        return fail();
    // The tool counts from 1, the copies from 0. A printed 0, as in 0a1, becomes -1 and means the
    // place before the first line.
    --c.lnLeftFirst;
    --c.lnLeftLast;
    --c.lnRightFirst;
    --c.lnRightLast;
    if (c.lnLeftFirst < -1 || c.lnRightFirst < -1 || c.lnLeftLast < c.lnLeftFirst || c.lnRightLast < c.lnRightFirst)
        return fail();
    *pcmd = c;
    return true;
}

// ---- Rows ----

void DiffWin::BuildDiffRows()
{
    // Finding a symbol may parse the copy, whose notice asks for the rows again: once more after.
    if (cRowBuilds_ > 0) {
        // Only notes the request; the build in progress goes on, and the loop of the outer call
        // below runs again.
        fRowsAgain_ = true;
        return;
    }
    // Pending input must not make a lookup give up: that would read as a difference outside
    // every function.
    BeginNoInterrupt();
    // At most three rounds, so a copy whose symbols change during every build cannot keep this
    // going for ever.
    for (int i = 0; i < 3; ++i) {
        fRowsAgain_ = false;
        BuildDiffRowsOnce();
        if (!fRowsAgain_)
            break;
    }
    EndNoInterrupt();
}

void DiffWin::BuildDiffRowsOnce()
{
    if (!FHoldsCopy(pdocCopyLeft) || !FHoldsCopy(pdocCopyRight))
        return;
    DiffState* pds = pdocCopyLeft->compareState;
    if (!pds || !pdocCopyRight->compareState)
        return;
    // Marks a build in progress for BuildDiffRows, so each way out from here on has to count down
    // again.
    ++cRowBuilds_;
    // The rows are collected in a new list and replace the old ones only when complete; running
    // out of memory leaves the previous rows in place.
    Trl* ptrl = TrlNew(0, sizeof(DiffRow), 100, false);
    if (!ptrl) {
        --cRowBuilds_;
        return;
    }
    bool fOk = true;
    DiffRow row;
    // Fills a row that has no symbol: the given text becomes its name and the lines are those of
    // the span.
    auto textRow = [&](const char* szText, int32_t lnFirst, int32_t lnLast) {
        memset(&row, 0, sizeof row);
        ClearSadInfo(&row.info);
        SadSetSingle(&row.info.sad, szText, 0);
        row.info.lnName = lnFirst;
        row.lnFirst = row.lnSpan = lnFirst;
        row.lnLast = lnLast;
    };
    // Identical files still get one row, which covers the whole left copy.
    if (pds->CSpans() == 0) {
        textRow(szNoDifference, 0, LnLastOfDoc(pdocCopyLeft));
        fOk = TrlInsertNode(ptrl, -1, 1, &row, 0) != nullptr;
    }
    // The left spans are enough: lines only the right file has are present here as filler spans.
    for (int i = 0; fOk && i < pds->CSpans(); ++i) {
        const DiffSpan* ps = pds->SpanAt(i);
        Tgl* ptgl = nullptr;
        int ie = -1;
        if (FFindSymbolAtLine(pdocCopyLeft, ps->ext.lnStart, &ptgl, &ie) && ptgl && ie >= 0) {
            memset(&row, 0, sizeof row);
            SadInfoFromTgle(&row.info, ptgl, ie);
            row.lnFirst = row.lnSpan = ps->ext.lnStart;
            row.lnLast = ps->ext.lnEnd - 1;
        } else {
            textRow(szOpenLines, ps->ext.lnStart, ps->ext.lnEnd - 1);
        }
        fOk = TrlInsertNode(ptrl, -1, 1, &row, 0) != nullptr;
    }
    // Runs of rows naming one symbol become the children of a header: a copy of the run's first.
    for (int i = 1; fOk && i < ptrl->count; ++i) {
        auto* prowPrev = static_cast<DiffRow*>(ptrl->At(i - 1));
        auto* prow = static_cast<DiffRow*>(ptrl->At(i));
        if (prow->info.tt != prowPrev->info.tt || FSadDiffers(&prow->info.sad, &prowPrev->info.sad))
            continue;
        // Example: rows A, A, A become a header A with three children. The first match inserts the
        // header and lowers both rows to level 1; the third row then finds a predecessor at level
        // 1 and is only lowered itself. A row without an equal neighbour stays at level 0.
        if (LevelOfTrlNode(prowPrev) == 0) {
            // Copied to a local first, since inserting may move the list's storage. For the same
            // reason the rows are fetched again after the insertion.
            DiffRow rowHead = *prowPrev;
            if (!TrlInsertNode(ptrl, i - 1, 1, &rowHead, 0)) {
                fOk = false;
                break;
            }
            ++i;
            static_cast<DiffRow*>(ptrl->At(i - 1))->node.nodeWord = 1;
            prow = static_cast<DiffRow*>(ptrl->At(i));
        }
        // The low ten bits hold the level; the other bits of the word are kept.
        prow->node.nodeWord = (prow->node.nodeWord & ~0x3FFu) | 1u;
    }
    if (fOk) {
        FreeTrl(ptrlRows);
        ptrlRows = ptrl;
    } else {
        FreeTrl(ptrl);
    }
    --cRowBuilds_;
}

int DiffWin::CRows() const { return ptrlRows ? ptrlRows->count : 0; }

const DiffRow* DiffWin::RowAt(int i) const
{
    return i >= 0 && i < CRows() ? static_cast<const DiffRow*>(ptrlRows->At(i)) : nullptr;
}

void DiffWin::GetRowText(int i, char* szOut) const
{
    szOut[0] = 0;
    const DiffRow* prow = RowAt(i);
    if (!prow)
        return;
    if (LevelOfTrlNode(prow) == 0)
        GetSadLastLevel(&prow->info.sad, szOut);
    else if (prow->lnFirst == prow->lnLast)
        snprintf(szOut, 256, "%d", prow->lnFirst + 1);
    else
        snprintf(szOut, 256, "%d...%d", prow->lnFirst + 1, prow->lnLast + 1);
}

void DiffWin::OnDocSymbolsChanged(Doc* pdoc)
{
    DiffWin* pdw = pdiffwinCur;
    // Rows are named from the left copy's symbols alone, so a change in the right copy needs no
    // rebuild.
    if (pdw && pdoc && pdoc == pdw->pdocCopyLeft && pdoc != pdw->pdocScratch)
        pdw->BuildDiffRows();
}

// ---- Idle update ----

void DiffWin::Update(bool fForce, bool fInterruptible)
{
    uint32_t tick = TickNow();
    // An interruptible call without force does this part only every msDiffUpdateEvery
    // milliseconds; the redrawing further down happens each time.
    if (fForce || !fInterruptible || tick - tickUpdated_ > msDiffUpdateEvery) {
        tickUpdated_ = tick;
        // A run started without waiting gets its result shown here, on the UI thread; the worker
        // only stores the state.
        if (FDiffDone()) {
            FinishDiff();
            if (FCheckInterruptIf(fInterruptible))
                return;
        }
        // A new comparison starts only when none is pending, the window is not locked and a
        // compared document has changed since the counts were taken.
        if (RunState() == diffRunIdle && !FileCompareOpts().IsLocked && pdocLeft && pdocRight
            && (DocChangeCount(pdocLeft) != cLeft || DocChangeCount(pdocRight) != cRight)) {
            CommitTyping();
            // The positions must be read before FMakeCopiesAndStart, which puts the scratch
            // document into the panes; FinishDiff restores them in the new copies.
            if (pswLeft) {
                lnTopLeft = pswLeft->lnTop;
                lnCaretLeft = pswLeft->sel.lnFirst;
            }
            if (pswRight) {
                lnTopRight = pswRight->lnTop;
                lnCaretRight = pswRight->sel.lnFirst;
            }
            // Only a forced update waits for the tool. Otherwise a later call finds the ended run
            // and finishes it.
            if (FMakeCopiesAndStart() && fForce && FWaitDiff())
                FinishDiff();
            return;
        }
    }
    Sw* rgpsw[2] = {pswLeft, pswRight};
    Doc* rgpdoc[2] = {pdocCopyLeft, pdocCopyRight};
    for (int i = 0; i < 2; ++i) {
        if (FHoldsCopy(rgpdoc[i]) && rgpdoc[i]->compareState) {
            // Bringing the left copy's symbols up to date can lead to OnDocSymbolsChanged and so
            // to new rows.
            FUpdateDocSymbols(rgpdoc[i], fInterruptible);
            if (FCheckInterruptIf(fInterruptible))
                return;
        }
        if (rgpsw[i])
            SwUpdateDisplay(rgpsw[i], 0);
    }
    bool fDrop = false;
    if (prun_) {
        RunLock lock;
        // The worker changes the state under this lock, so a run that has just ended is not taken
        // for an overdue one; its result waits for the next update.
        fDrop = prun_->state == diffRunRunning && TickNow() - prun_->tickStart > msDiffRunMax;
    }
    if (fDrop) {
        // The tool itself is not stopped; its output is deleted when it ends. The change counts
        // stay as they are, so the comparison starts again only after another edit.
        DropRun();
        FreeCopies();   // as a failed run: no copies left up without their result
    }
}
