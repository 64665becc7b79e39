// searcher.cpp: the file loops of searches and replacements, the search-results buffer they
// write (header, match lines with their links, summary, error block), the keyword listing and
// the statistics the status bar shows.
#include "search/searcher.h"
#include "commands/cmd.h"
#include "commands/cmddoc.h"
#include "display/swmdi.h"
#include "display/swscroll.h"
#include "doc/doc.h"
#include "doc/docedit.h"
#include "doc/docfetch.h"
#include "doc/doclang.h"
#include "doc/doclines.h"
#include "doc/docload.h"
#include "doc/docsave.h"
#include "doc/mrk.h"
#include "doc/mrklink.h"
#include "doc/sel.h"
#include "doc/sln.h"
#include "lang/langbase.h"
#include "lang/parse.h"
#include "project/project.h"
#include "project/stbfile.h"
#include "search/findkey.h"
#include "search/search.h"
#include "search/symtree.h"
#include "search/wordidx.h"
#include "shell/config.h"
#include "shell/dta.h"
#include "shell/hubinit.h"
#include "shell/status.h"
#include "symbols/tag.h"
#include "symbols/tagsel.h"
#include "symbols/tgl.h"
#include "symbols/ttm.h"
#include "toolbox/dlgalert.h"
#include "toolbox/erc.h"
#include "toolbox/file.h"
#include "toolbox/fileprim.h"
#include "toolbox/filepath.h"
#include "toolbox/stb.h"
#include "toolbox/strings.h"
#include "toolbox/util.h"
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// Runs searches and replacements over files and writes what they find into a results document.
// SearchFilesIntoResults opens that document with a header holding a count marker, sets up the
// run, loops over a file-name table and has FinishResults put the totals in the marker's place.
// The loop takes each entry through DoEntry, the filters of FFilePasses and DoFile, which calls
// SearchFile or ReplaceFile. Result lines and links share one batch opened and closed around the
// loop, so its links are inserted only once the lines they belong to are committed.
const char szSrCountMarker[] = "#count#";
const char szSrCannotOpen[] = "File could not be opened.";
const char szSrReadOnly[] = "Can't save replacement because the file is read-only.";
const char szSrSaveFailed[] = "Can't save replacement: %s";

namespace {

const char szSrExt[] = ".SearchResults";
constexpr int cchProgressPath = 40;

// SearchFileList adds its searched and matched counts to these, but replaces the listed count with
// the size of its latest table.
SearchStats stats;

// ---- The error list: path and message, sorted with case and underscores ignored ----

struct SrError {
    std::string path, message;
};
using SrErrors = std::vector<SrError>;

// Builds the sort key: my_File.c and MyFile.c both give myfile.c. The cast to unsigned char
// matters because tolower is undefined for negative values other than EOF.
std::string KeyOfPath(const std::string& s)
{
    std::string k;
    k.reserve(s.size());
    for (char ch : s)
        if (ch != '_')
            k += (char)tolower((unsigned char)ch);
    return k;
}

// Null until AddError makes the list. The run holds it as an untyped pointer, and FreeSearchErrors
// deletes it.
SrErrors* Perrors(const SearchRun* prun) { return static_cast<SrErrors*>(prun->perrors); }

// ---- Text helpers ----

// The first cchMax bytes of the text that end on a whole character.
std::string CutUtf8(const char* pch, int cch, int cchMax)
{
    return std::string(pch, (size_t)CchUtf8Fit(pch, cch, cchMax));
}

// A path for the progress text: its end, about cchProgressPath bytes.
std::string ShortPathForProgress(const char* szPath)
{
    int cch = (int)strlen(szPath);
    if (cch <= cchProgressPath)
        return szPath;
    // For a 60-byte path the tail starts near byte 60 - 37 = 23, adjusted to the start of a
    // character so that none is cut in half; the three dots make up the rest of the 40.
    const char* pch = PchUtf8CharStart(szPath + cch - (cchProgressPath - 3), szPath);
    return std::string("...") + pch;
}

// A new document holds one empty line: the first line written takes its place.
bool FEmptyDoc(Doc* pdoc) { return pdoc->cln == 0 || (pdoc->cln == 1 && CchLineOfDoc(pdoc, 0) == 0); }

// While a file loop runs, its lines go into the results document in edits of up to this many
// lines: every edit copies the document's marks for its rollback, and a run lists a link per
// line, so an edit per line would cost the square of the lines. Inside an edit the lines go in
// as one bulk append, announced once (each line announced alone moves every mark of the
// document), and their links follow when the append is committed.
constexpr int clnResultsBatch = 256;

struct PendingLink {
    int32_t lnRes;
    std::string targetPath;
    int32_t lnTarget;
    int32_t m;   // the link's values, taken when its line was written
};

// pdoc tells whether a batch is open, and fAppending is true only while it is. Assigning a fresh
// ResultsBatch resets this record alone; the document's edit has to be ended separately.
struct ResultsBatch {
    Doc* pdoc = nullptr;      // the document held in an edit, or null
    int  cln = 0;             // lines written in the present edit
    bool fOk = true;          // no edit of the batch failed
    bool fAppending = false;  // a bulk append is open on pdoc
    bool fLinksFailed = false;
    std::vector<PendingLink> links;
};
ResultsBatch batch;

// Tells FInsertResultLink to queue a link instead of inserting it, because its line is still in an
// open append.
bool FAppendingTo(const Doc* pdoc) { return batch.fAppending && pdoc == batch.pdoc; }

// Commits the open append and inserts the links of its lines. False when the append failed
// (its lines are dropped); a link that cannot be made ends the links of the run.
bool FCommitResultsAppend()
{
    if (!batch.fAppending)
        return true;
    batch.fAppending = false;
    bool fOk = FDocEndAppend(batch.pdoc);
    // A failed append skips every link, since the lines they name are gone, and the queue is
    // emptied below either way. A failed link leaves the result alone, which speaks for the lines
    // only.
    for (const PendingLink& link : batch.links) {
        if (!fOk || batch.fLinksFailed)
            break;
        if (!FInsertSourceLinkIds(batch.pdoc, link.lnRes, 3, link.targetPath.c_str(), link.lnTarget, link.m))
            batch.fLinksFailed = true;
    }
    batch.links.clear();
    return fOk;
}

}  // namespace

// Commits the lines written so far while the batch's edit stays open; the next line starts a new
// append. A failure is kept in fOk, which FEndResultsBatch reads.
void CommitResultsLines()
{
    if (batch.fAppending && !FCommitResultsAppend())
        batch.fOk = false;
}

namespace {

// Refuses when a batch is already open, so batches do not nest. A caller that gets true must end
// the batch with FEndResultsBatch.
bool FBeginResultsBatch(Doc* pdoc)
{
    if (batch.pdoc || !pdoc || !FDocBeginEdit(pdoc))
        return false;
    batch.pdoc = pdoc;
    batch.cln = 0;
    batch.fOk = true;
    batch.fAppending = batch.fLinksFailed = false;
    batch.links.clear();
    return true;
}

// For the file loop, which may run without a results document. If the batch cannot be opened,
// FAppendResultLine gives each line an edit of its own.
void BeginResultsBatch(Doc* pdoc) { FBeginResultsBatch(pdoc); }

// False when an edit of the batch failed (what it held is rolled back).
bool FEndResultsBatch()
{
    // No batch open is a success, so a loop without a results document does not end as a failure.
    if (!batch.pdoc)
        return true;
    // The append has to be committed before the edit around it ends. FDocEndEdit comes first in
    // the expression below, so an earlier failure cannot skip it and leave the edit open.
    bool fAppended = FCommitResultsAppend();
    bool fOk = FDocEndEdit(batch.pdoc) && batch.fOk && fAppended;
    batch = ResultsBatch();
    return fOk;
}

// Inserts one line at the end of the results document: inside the loop's batch, else in its own
// edit.
bool FAppendResultLine(Doc* pdoc, const std::string& s)
{
    const bool fBatch = pdoc == batch.pdoc;
    // A line longer than cchSrLineMax is cut at a whole character rather than refused.
    int cch = CchUtf8Fit(s.data(), (int)s.size(), cchSrLineMax);
    // A document of one empty line takes the path further down, where the new line replaces the
    // empty one. Every other line of a batch tries the bulk append.
    if (fBatch && (batch.fAppending || !FEmptyDoc(pdoc) || pdoc->cln != 1)) {
        if (!batch.fAppending && FDocBeginAppend(pdoc))
            batch.fAppending = true;
        // If no append could be opened, the line falls through to the single-line path, still
        // inside the batch's edit.
        if (batch.fAppending) {
            if (!FDocAppendRgch(pdoc, s.data(), cch))
                return false;
            if (++batch.cln >= clnResultsBatch) {
                // The lines so far are kept: a failure later rolls back the present edit only.
                batch.fOk = FCommitResultsAppend() && batch.fOk;
                batch.fOk = FDocEndEdit(pdoc) && batch.fOk;
                batch.cln = 0;
                // Without a new edit the batch is given up; later lines then find none open and
                // make edits of their own.
                if (!FDocBeginEdit(pdoc))
                    batch = ResultsBatch();
            }
            return true;
        }
    }
    // Outside a batch the line's edit is opened here and ended below even when the insertion
    // fails, so begin and end stay paired.
    if (!fBatch && !FDocBeginEdit(pdoc))
        return false;
    Sln sln;
    memcpy(sln.rgch, s.data(), (size_t)cch);
    SetSlnCch(&sln, cch);
    bool fOk = FEmptyDoc(pdoc) && pdoc->cln == 1 ? FDocReplaceLine(pdoc, 0, &sln) : FDocAppendLineSln(pdoc, &sln);
    if (!fBatch)
        return FDocEndEdit(pdoc) && fOk;
    if (fOk && ++batch.cln >= clnResultsBatch) {
        batch.fOk = FDocEndEdit(pdoc) && batch.fOk;
        batch.cln = 0;
        if (!FDocBeginEdit(pdoc))
            batch.pdoc = nullptr;
    }
    return fOk;
}

// The path as a results line shows it: relative to the source root for a file of the current
// project when the options ask, else as stored.
void DisplayPathOf(const SearchOptions& opt, const char* szPath, char* szOut)
{
    // szOut must have room for 256 bytes; a longer path is cut.
    snprintf(szOut, 256, "%s", szPath);
    if (opt.ResultNormalizeFileNames && FProjOpen(iprojCurrent) && RnProjFile(iprojCurrent, szPath) >= 0)
        MakeDisplayPath(szOut, true);
}

// Limits the container shown on a results line to function-like and class-like symbols. The union
// is made on the first call and reused after that.
const Ttm& TtmResultContainers()
{
    static Ttm ttm;
    static bool fMade;
    if (!fMade) {
        ttm = ttmFunctionLike;
        TtmUnion(&ttm, &ttmClassLike);
        fMade = true;
    }
    return ttm;
}

// A results line for line ln of the document: the enabled parts in their order, each separator
// only after text. A container asked for and not found gives the file, line and text.
std::string ResultLine(SearchRun* prun, Doc* pdoc, int32_t ln, const char* pchText, int cchText)
{
    const SearchOptions& opt = prun->opt;
    std::string s;
    bool fAll = false;
    if (opt.ResultContainer) {
        char szName[512];
        // Reads the document's symbols, so ListMatches and KeywordSearchDoc bring those up to date
        // before they ask for a line with a container.
        if (FTglEnclosingName(pdoc, ln, 0, szName, &TtmResultContainers()) && szName[0])
            s = szName;
        else
            fAll = true;
    }
    if (opt.ResultFileName || fAll) {
        char szPath[256], szShown[256];
        GetDocPath(pdoc, szPath);
        DisplayPathOf(opt, szPath, szShown);
        s += s.empty() ? "" : " in ";
        s += szShown;
    }
    if (opt.ResultLineNumber || fAll) {
        s += s.empty() ? "" : " line ";
        s += std::to_string(ln + 1);
    }
    // A keyword span's line has no text: no separator for it either.
    if ((opt.ResultLineText || fAll) && cchText > 0) {
        s += s.empty() ? "" : " : ";
        s.append(pchText, (size_t)cchText);
    }
    return CutUtf8(s.data(), (int)s.size(), cchSrLineMax);
}

// Link values for the results' links, taken from the shared counter in blocks.
constexpr int32_t cLinkIdsBlock = 256;
uint32_t mLinkNext;     // the counter wraps as an unsigned sum
int32_t cLinkIdsLeft;

int FInsertResultLink(Doc* pdocRes, int32_t lnRes, const char* szTargetPath, int32_t lnTarget)
{
    if (cLinkIdsLeft <= 0) {
        // A link uses up two values, so the counter steps by 2 and a block for 256 links reserves
        // 512.
        mLinkNext = (uint32_t)MarkIdTake(2 * cLinkIdsBlock);
        cLinkIdsLeft = cLinkIdsBlock;
    }
    int32_t m = (int32_t)mLinkNext;
    mLinkNext += 2;
    --cLinkIdsLeft;
    if (FAppendingTo(pdocRes)) {
        // After one link of the batch has failed no more are queued; the 0 tells the caller.
        if (batch.fLinksFailed)
            return 0;
        batch.links.push_back(PendingLink{lnRes, szTargetPath, lnTarget, m});
        return 1;
    }
    return FInsertSourceLinkIds(pdocRes, lnRes, 3, szTargetPath, lnTarget, m);
}

// Writes a results line with its link to (the document's file, ln). False on low memory.
bool FWriteResult(SearchRun* prun, Doc* pdoc, int32_t ln, const std::string& line)
{
    // A run without a results document only counts or collects its matches, so having nowhere to
    // write is not a failure.
    Doc* pdocRes = prun->pdocResults;
    if (!pdocRes)
        return true;
    if (!FAppendResultLine(pdocRes, line)) {
        ErcRaiseLowMemory();
        prun->fLowMemory = true;
        return false;
    }
    // A link that fails costs only the links: the line stays, and the run goes on without asking
    // for more. The line just written is the document's last, hence cln - 1 as its number.
    if (prun->opt.ResultSourceLinks && !prun->fNoMoreLinks) {
        char szPath[256];
        GetDocPath(pdoc, szPath);
        if (!FInsertResultLink(pdocRes, pdocRes->cln - 1, szPath, ln))
            prun->fNoMoreLinks = true;
    }
    return true;
}

// True when a results line would show nothing but the path. Further matches in a file would then
// repeat the same line, so ListMatches may leave at the first one.
bool FOnlyNames(const SearchOptions& opt)
{
    return opt.ResultFileName && !opt.ResultLineNumber && !opt.ResultLineText && !opt.ResultContainer;
}

bool FQuietRun(const SearchRun* prun) { return (prun->grf & (fSearchBackground | fSearchNoDisplay)) != 0; }

std::string CountLine(const SearchRun* prun)
{
    char sz[128];
    // The searched count is left out when the run has a word hash, unless appfSearchInfo asks for
    // it.
    if (prun->wordHash == wordHashNone || (AppFlags() & appfSearchInfo))
        snprintf(sz, sizeof sz, "%u Matches in %d files (%d searched)", (unsigned)prun->cMatches, prun->cFilesMatched,
                 prun->cFilesSearched);
    else
        snprintf(sz, sizeof sz, "%u Matches in %d files", (unsigned)prun->cMatches, prun->cFilesMatched);
    return sz;
}

// The path the run must pass over: the results buffer's own, and (fSkipPath) the one it was
// told to skip.
bool FSkippedPath(const SearchRun* prun, const char* szPath, bool fSkipPath)
{
    // The results document can itself turn up among the files to search, and without this test the
    // run would match the lines it is writing.
    if (prun->pdocResults) {
        char szOwn[256];
        GetDocPath(prun->pdocResults, szOwn);
        // Names first: the identity costs the system a lookup of each path.
        const char* pchOwn = strrchr(szOwn, '\\');
        const char* pchName = strrchr(szPath, '\\');
        if (szOwn[0] && FEqualSzNoCase(pchOwn ? pchOwn + 1 : szOwn, pchName ? pchName + 1 : szPath) &&
            FSameFile(szOwn, szPath))
            return true;
    }
    // This path is compared as text with case ignored, not by file identity.
    return fSkipPath && prun->szSkipPath[0] && _stricmp(prun->szSkipPath, szPath) == 0;
}

// Look Up Reference searches the symbol's language family only (pages with scripts count for
// their script languages); with MatchAllLanguages a file whose language holds no source code is
// passed over when the symbol's language holds it.
bool FLanguageFits(const SearchRun* prun, const char* szPath)
{
    if (prun->opt.SearchMethod != smReference)
        return true;
    int ilangSym = prun->target.ilang;
    int ilangFile = LangIdOfFile(szPath);
    if (LookupPrefs().MatchAllLanguages)
        return !FLangContainsSource(ilangSym) || FLangContainsSource(ilangFile);
    // An ilang of 0 or less gives nothing to compare, so such a symbol is searched for in every
    // file.
    if (ilangSym <= 0)
        return true;
    if (IlangFamily(ilangFile) == IlangFamily(ilangSym))
        return true;
    // Works one way only: a script symbol is looked for in HTML pages, but a page's symbol is not
    // looked for in script files of another family.
    return FLangIsHtmlPage(ilangFile) && FLangEmbeddableScript(ilangSym);
}

// The run's loop state: progress, quiet, counting into the statistics.
struct LoopCtx {
    SearchRun* prun;
    bool fQuiet;
    bool fProgress;
    bool fNameFiles;     // the progress names each file
    bool fLanguageTests; // the skip-path and language tests apply
    bool fReplace;
    bool fStopped;       // cancelled, interrupted or failed
    int  result;         // the replace loop's result
};

bool FStopRequested(LoopCtx* pctx)
{
    SearchRun* prun = pctx->prun;
    if (pctx->fProgress)
        CommitResultsLines();   // the progress dialog lets paint messages through
    // Background runs stop at an interrupt and runs with progress at a cancel. A quiet run in the
    // foreground makes neither test, so nothing stops it here.
    bool f = (prun->grf & fSearchBackground) ? FCheckInterrupt() : (pctx->fProgress && FCheckCancel(-1));
    if (f) {
        prun->fInterrupted = true;
        pctx->fStopped = true;
    }
    return f;
}

void ShowProgressFor(LoopCtx* pctx, const char* szPath)
{
    if (!pctx->fProgress)
        return;
    SearchRun* prun = pctx->prun;
    if (pctx->fReplace)
        ProgressText("Searching and Replacing in files...\n%s", CountLine(prun).c_str());
    else if (pctx->fNameFiles && szPath)
        ProgressText("Searching %s ...\n%s", ShortPathForProgress(szPath).c_str(), CountLine(prun).c_str());
    else
        ProgressText("Searching...\n%s", CountLine(prun).c_str());
}

// One file of a loop: searched or replaced, counted.
void DoFile(LoopCtx* pctx, const char* szPath)
{
    SearchRun* prun = pctx->prun;
    // cMatches runs on across files, so the count before this one is needed to tell whether the
    // file itself gave a match.
    int32_t cBefore = prun->cMatches;
    ShowProgressFor(pctx, szPath);
    // Alerts are held back while the file is handled and resumed only if they were on before, so a
    // suppression set by an outer caller survives.
    bool fSuppressed = FAlertsSuppressed();
    if (!fSuppressed)
        SuppressAlerts();
    bool fWhole = true;   // the file was searched to its end
    if (pctx->fReplace) {
        int r = prun->ReplaceFile(szPath);
        // A 0 from ReplaceFile ends the whole loop with a failing result. fWhole stays true, so
        // the file still counts as searched.
        if (!r) {
            pctx->fStopped = true;
            pctx->result = 0;
        }
    } else if (!prun->SearchFile(szPath)) {
        pctx->fStopped = true;
        fWhole = false;
    }
    if (!fSuppressed)
        ResumeAlerts();
    // A file cut short by the stop counts only for what it gave.
    if (fWhole || prun->cMatches > cBefore)
        ++prun->cFilesSearched;
    if (prun->cMatches > cBefore)
        ++prun->cFilesMatched;
    if (prun->fLowMemory)
        pctx->fStopped = true;
    ClearOperationErrors();
    if (!pctx->fQuiet)
        StatusMsg("%s", CountLine(prun).c_str());
}

// The word index, the type filter and the paths a file entry must pass. wEntry: its file index
// word, or the untrusted flag for a file outside the project.
bool FFilePasses(LoopCtx* pctx, const char* szPath, uint32_t wEntry)
{
    SearchRun* prun = pctx->prun;
    if (prun->idtFilter != idtAnySearch && DocTypeOfFile(szPath) != prun->idtFilter)
        return false;
    if (FSkippedPath(prun, szPath, pctx->fLanguageTests))
        return false;
    if (pctx->fLanguageTests && !FLanguageFits(prun, szPath))
        return false;
    // The content filter comes last, so files already ruled out by type, path or language do not
    // reach it.
    return FileMayContain(prun, iprojCurrent, wEntry, szPath);
}

// Every file of one folder of a walk that matches the specification and has a document type.
int WalkFolder(const char* szDir, const WIN32_FIND_DATAA*, void* pv)
{
    // pv is the LoopCtx that DoEntry hands to FEnumDirTree. The names are gathered and the find
    // handle closed before any file is searched, and sorting them without regard to case gives the
    // results a steady order. Returns 0 once the run has stopped, else 1.
    LoopCtx* pctx = static_cast<LoopCtx*>(pv);
    SearchRun* prun = pctx->prun;
    const char* szSpec = prun->szFileSpec[0] ? prun->szFileSpec : "*";
    std::vector<std::string> files;
    char szPattern[300];
    snprintf(szPattern, sizeof szPattern, "%s\\*", szDir);
    HANDLE hFind = nullptr;
    FindData fd;
    char szName[256];
    for (bool fFirst = true; FFindFileIn(&hFind, fFirst, -1, szPattern, &fd, szName, sizeof szName); fFirst = false) {
        // Hidden files are passed over even when the specification matches them.
        if ((fd.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) || !FMatchWildcardList(szName, szSpec) ||
            DocTypeOfFile(szName) == 0)
            continue;
        char szPath[256];
        MakePath(szDir, szName, szPath);
        if (szPath[0])
            files.push_back(szPath);
    }
    if (hFind && hFind != INVALID_HANDLE_VALUE)
        ::FindClose(hFind);
    std::sort(files.begin(), files.end(), [](const std::string& a, const std::string& b) {
        return _stricmp(a.c_str(), b.c_str()) < 0;
    });
    for (const std::string& path : files) {
        if (FStopRequested(pctx))
            return 0;
        if (pctx->fProgress && !pctx->fReplace)
            ProgressText("Searching %s...\n%u Matches in %d files", ShortPathForProgress(path.c_str()).c_str(),
                         (unsigned)prun->cMatches, prun->cFilesMatched);
        int32_t pos;
        // Only a file the open project knows has an index word, found at the file's position; any
        // other keeps the untrusted flag.
        uint32_t wEntry = grfFileSignatureUntrusted;
        if (FProjOpen(iprojCurrent) && FFindFilePos(iprojCurrent, path.c_str(), &pos))
            wEntry = RgwFileIndex(PprojOf(iprojCurrent))[pos];
        if (!FFilePasses(pctx, path.c_str(), wEntry))
            continue;
        DoFile(pctx, path.c_str());
        if (pctx->fStopped)
            return 0;
    }
    return 1;
}

// One entry of a file-name table.
void DoEntry(LoopCtx* pctx, const HeapBlock* hstb, int i)
{
    SearchRun* prun = pctx->prun;
    // valStbFolder marks a folder to walk. For other entries a value from 0 up to the project's
    // file count is taken as the file's position there.
    int32_t val = ValOfStb(hstb, i);
    char szPath[256];
    if (val == valStbFolder) {
        char szName[256];
        SzOfStb(hstb, i, szName);
        // Folder entries count only when subfolders are searched. The entries "." and ".." are
        // left out because walking them would search the listed folder itself or climb to its
        // parent.
        if (!prun->opt.FindSubdirs || !strcmp(szName, ".") || !strcmp(szName, ".."))
            return;
        char szDir[256], szCur[256];
        MakeFullPath(szName, szDir);
        GetCurDir(szCur);
        // The walk runs with the folder as the current one, and the old one, saved above, is
        // restored whatever the walk returns. A folder that cannot be entered goes to the error
        // list and the run continues.
        if (!szDir[0] || !FSetCurDir(szDir)) {
            prun->AddError(szName, szSrCannotOpen);
            return;
        }
        int f = FEnumDirTree(WalkFolder, pctx);
        FSetCurDir(szCur);
        // The walk failed without recording a stop, so it is recorded here; otherwise the loop
        // would go on as if the folder had been searched in full.
        if (!f && !pctx->fStopped) {
            pctx->fStopped = true;
            pctx->result = 0;
        }
        return;
    }
    if (!FGetFileListPathOf(iprojCurrent, hstb, i, szPath) || !szPath[0])
        return;
    uint32_t wEntry = grfFileSignatureUntrusted;
    ProjRec* pproj = PprojIfOpen(iprojCurrent);
    int32_t pos;
    // A value in range saves the lookup by path. An entry that neither way finds in the project
    // keeps the untrusted flag.
    if (pproj && val >= 0 && val < pproj->cFiles)
        wEntry = RgwFileIndex(pproj)[val];
    else if (pproj && FFindFilePos(iprojCurrent, szPath, &pos))
        wEntry = RgwFileIndex(pproj)[pos];
    if (!FFilePasses(pctx, szPath, wEntry))
        return;
    DoFile(pctx, szPath);
}

// With ci of 0 or more, rgi lists the table indexes to take; a negative ci takes the whole table
// in order. False means the run was stopped, whether by the user, a failure or low memory.
bool FRunLoop(LoopCtx* pctx, const HeapBlock* hstb, const int32_t* rgi, int ci, const char* szProgressTitle)
{
    SearchRun* prun = pctx->prun;
    prun->fInFileLoop = true;
    prun->fInterrupted = false;
    int cEntries = hstb ? CStb(hstb) : 0;
    int c = ci >= 0 ? ci : cEntries;
    if (pctx->fProgress) {
        if (prun->pdocResults && !FQuietRun(prun))
            SwShowDoc(prun->pdocResults, prun->pdocResults->cln - 1);
        BeginProgressCancel(0, c, "%s", szProgressTitle);
        StatusSuspend();
    }
    BeginResultsBatch(prun->pdocResults);
    for (int k = 0; k < c && !pctx->fStopped; ++k) {
        if (FStopRequested(pctx))
            break;
        int i = ci >= 0 ? rgi[k] : k;
        // An index outside the table is passed over. Without a table cEntries is 0, so every index
        // is.
        if (i < 0 || i >= cEntries)
            continue;
        if (pctx->fProgress)
            SetProgressPos(k);
        DoEntry(pctx, hstb, i);
    }
    // The last lines are committed only here, so a failure to write them can surface after the
    // final file and must still mark the run as stopped.
    if (!FEndResultsBatch()) {
        prun->fLowMemory = true;
        pctx->fStopped = true;
    }
    if (pctx->fProgress) {
        StatusResume();
        EndProgress();
    }
    if (!pctx->fQuiet)
        StatusMsg("%s", CountLine(prun).c_str());
    return !pctx->fStopped;
}

}  // namespace

// ---- Statistics ----

const SearchStats& SearchStatsSoFar() { return stats; }
void SetSearchStatsForTest(const SearchStats& s) { stats = s; }

void SearchStatsText(char* szOut, int cch)
{
    if (cch <= 0)
        return;
    // With 100 files listed, 30 searched and 10 matched, 20 of the 90 files without a match were
    // searched, about 22%, so skips show 78%. Of the 30 searched 10 matched, about 33%, so false
    // finds show 67%.
    int skips = 100 - PercentOf(stats.cFilesSearched - stats.cFilesMatched, stats.cFilesListed - stats.cFilesMatched);
    int falseFinds = 100 - PercentOf(stats.cFilesMatched, stats.cFilesSearched);
    snprintf(szOut, cch, "%d%% skips;  %d%% false finds; %d searched; %d found", skips, falseFinds,
             stats.cFilesSearched, stats.cFilesMatched);
}

// ---- The results buffer ----

void GetSearchResultsPath(char* szOut)
{
    // An open project gives the results file its base path. Without one the file goes to the
    // temporary folder with the process id in its name, so two running instances do not share it.
    if (ProjRec* pproj = PprojIfOpen(iprojCurrent)) {
        snprintf(szOut, 256, "%s%s", pproj->szBasePath, szSrExt);
        return;
    }
    char szDir[256], szName[64];
    GetTempDir(szDir);
    snprintf(szName, sizeof szName, "Sr%u%s", (unsigned)::GetCurrentProcessId(), szSrExt);
    MakePath(szDir, szName, szOut);
}

Doc* PdocSearchResultsIfOpen()
{
    char szPath[256];
    GetSearchResultsPath(szPath);
    return PdocFromPath(szPath);
}

void FormatResultsHeader(const char* szPattern, char* szOut, int cchOut)
{
    const char* sz = szPattern ? szPattern : "";
    int cch = (int)strlen(sz);
    std::string shown = CutUtf8(sz, cch, cchSrPatternMax);
    if ((int)shown.size() < cch)
        shown += "...";
    // The counts are not known yet; the marker keeps their place until FinishResults.
    snprintf(szOut, cchOut, "---- %s Matches (%s) ----", shown.c_str(), szSrCountMarker);
}

Doc* OpenSearchResults(const char* szPattern, int32_t* plnHeader, bool fQuiet)
{
    if (plnHeader)
        *plnHeader = -1;
    char szPath[256];
    GetSearchResultsPath(szPath);
    if (!szPath[0])
        return nullptr;
    Doc* pdoc = PdocGetOutputBuffer(szPath, true, false);
    if (!pdoc)
        return nullptr;
    // A document type already set to something other than search results is left alone.
    if (pdoc->idoctype <= 0 || pdoc->idoctype == idoctypeSearchResults)
        DocSetDocType(pdoc, idoctypeSearchResults);
    pdoc->flags |= fDocSearchResults;
    char szHeader[cbSlnText];
    FormatResultsHeader(szPattern, szHeader, sizeof szHeader);
    int32_t ln = FEmptyDoc(pdoc) ? 0 : pdoc->cln;
    if (!FAppendResultLine(pdoc, szHeader))
        return nullptr;
    if (plnHeader)
        *plnHeader = ln;
    if (!fQuiet)
        SwShowDoc(pdoc, pdoc->cln - 1);
    return pdoc;
}

// ---- The run's file side ----

void SearchRun::AddError(const char* szPath, const char* szMessage)
{
    // The list is made at the first error; if there is no memory for it, the error is dropped.
    if (!perrors) {
        SrErrors* p = new (std::nothrow) SrErrors;
        if (!p)
            return;
        p->reserve(10);
        perrors = p;
    }
    SrErrors* p = Perrors(this);
    SrError e{szPath ? szPath : "", szMessage ? szMessage : ""};
    std::string key = KeyOfPath(e.path);
    // upper_bound places an error after those with an equal key, so several errors for one path
    // stay in the order they came.
    auto it = std::upper_bound(p->begin(), p->end(), key,
                               [](const std::string& k, const SrError& x) { return k < KeyOfPath(x.path); });
    p->insert(it, std::move(e));
}

void FreeSearchErrors(SearchRun* prun)
{
    // Deleting null is allowed, so this also suits a run without errors. With the pointer cleared,
    // AddError can start a new list.
    delete Perrors(prun);
    prun->perrors = nullptr;
}

int SearchRun::CErrors() const { return perrors ? (int)Perrors(this)->size() : 0; }

// Finds match after match from lnFirst up to but not including lnEnd, counts each and, as the run
// is set up, adds it to prefs, writes a results line, or both. A missing document or expression
// counts as success; false means the listing was interrupted or ran out of memory.
bool SearchRun::ListMatches(Doc* pdoc, int32_t lnFirst, int32_t lnEnd)
{
    if (!pdoc || !prex)
        return true;
    lnFirst = std::max(lnFirst, 0);
    lnEnd = std::min(lnEnd, pdoc->cln);
    const bool fRefContainers = prefs && (grf & fSearchRefsContainers) && !(grf & fSearchRefsFiles);
    // Symbols are refreshed only when a container will be shown or stored. fSymbolsReady and
    // pdocSymbols remember the document it was done for, so further calls on it do not repeat the
    // work.
    if (((opt.ResultContainer && pdocResults) || fRefContainers) && !(fSymbolsReady && pdocSymbols == pdoc)) {
        FUpdateDocSymbols(pdoc, (grf & fSearchBackground) != 0);
        fSymbolsReady = true;
        pdocSymbols = pdoc;
    }
    // Names only: the file is left at its first match, unless every location is collected.
    const bool fOnlyNames = FOnlyNames(opt) && !prefs;
    const bool fBackward = opt.FindBackward != 0;
    const int32_t cBefore = cMatches;
    // Wrapping is turned off for the listing, since a search that wrapped would come back to
    // matches already listed. The saved options are put back after the loop, which is why every
    // exit inside it is a break and not a return.
    SearchOptions optWas = opt;
    opt.WrapAround = 0;
    int32_t ln = fBackward ? lnEnd - 1 : lnFirst;
    int32_t ich = fBackward ? ichSearchLineEnd : 0;
    int64_t keyPrev = -1;
    bool fOk = true;
    static Sln sln;
    // A listing outside a file loop writes its lines as one batch too.
    const bool fOwnBatch = pdocResults && !batch.pdoc && FBeginResultsBatch(pdocResults);
    for (;;) {
        Sel sel;
        bool fFound = fBackward ? Find(pdoc, lnFirst, ln, ich, &sel) : FindForward(pdoc, ln, ich, lnEnd, &sel);
        if (!fFound) {
            // Finding nothing more is the normal end, unless the search gave up because it was
            // interrupted.
            fOk = !fInterrupted;
            break;
        }
        if (sel.lnFirst < lnFirst || sel.lnFirst >= lnEnd)
            break;
        // Packs the line into the upper 32 bits and the column into the lower, so one comparison
        // shows whether the search returned the same place twice. Without that test such a repeat
        // would loop forever.
        int64_t key = ((int64_t)sel.lnFirst << 32) | (uint32_t)sel.ichFirst;
        if (key == keyPrev)
            break;   // no progress
        keyPrev = key;
        ++cMatches;
        if (prefs) {
            SymbolRef r = {};
            r.ln = sel.lnFirst;
            r.ich = sel.ichFirst;
            DocFetchLine(pdoc, sel.lnFirst, &sln);
            int ichStart = std::min<int>(sel.ichFirst, sln.cch);
            // A match over several lines offers 79 bytes of its first line, any other its own
            // length. The clamp then keeps the copy within both the line's text and the name
            // buffer.
            int cch = sel.lnLast != sel.lnFirst ? 79 : std::min<int>(sel.ichLim, sln.cch) - ichStart;
            cch = std::clamp(cch, 0, std::min<int>(cchSadNameMax, sln.cch - ichStart));
            memcpy(r.szName, sln.rgch + ichStart, (size_t)cch);
            r.szName[cch] = 0;
            Tgl* ptgl = nullptr;
            // When containers are not wanted, or no symbol encloses the match, the branch below
            // stores the file itself as the container.
            int i = fRefContainers ? TglFindEnclosingOrAt(pdoc, sel.lnFirst, sel.ichFirst, nullptr, &ptgl) : -1;
            if (i >= 0 && ptgl) {
                SadInfoFromTgle(&r.container, ptgl, i);
            } else {
                char szPath[256];
                GetDocPath(pdoc, szPath);
                TagLoc loc;
                TagLocFromFile(&loc, szPath, pdoc->iproj, false);
                CopySadInfo(&r.container, &loc.info);
            }
            // The slot is inserted first and filled afterwards. Null means low memory: the listing
            // ends, but references already collected stay in the list.
            SymbolRef* pref = (SymbolRef*)prefs->refs.PInsert(-1, 1, nullptr);
            if (pref)
                *pref = r;
            if (!pref) {
                ErcRaiseLowMemory();
                fLowMemory = true;
                fOk = false;
                break;
            }
        }
        // Several matches on one line share one results line, though cMatches counts each. The
        // last listed document and line are members, so this also holds across calls.
        if (pdocResults && (pdocListed != pdoc || lnListedLast != sel.lnFirst)) {
            DocFetchLine(pdoc, sel.lnFirst, &sln);
            if (!FWriteResult(this, pdoc, sel.lnFirst, ResultLine(this, pdoc, sel.lnFirst, sln.rgch, sln.cch))) {
                fOk = false;
                break;
            }
            pdocListed = pdoc;
            lnListedLast = sel.lnFirst;
        }
        if (fOnlyNames)
            break;
        if (fBackward) {
            ln = sel.lnFirst;
            ich = sel.ichFirst - 1;
            if (ich < 0) {
                if (--ln < lnFirst)
                    break;
                ich = ichSearchLineEnd;
            }
        } else {
            ln = sel.lnLast;
            // A match whose ichLim is 7 resumes at column 8, or at 7 when it is extended.
            // FindOnePerLine overrides both and goes on at the start of the next line.
            ich = sel.fExtended ? sel.ichLim : sel.ichLim + 1;
            if (opt.FindOnePerLine) {
                ++ln;
                ich = 0;
            }
            if (ln >= lnEnd)
                break;
        }
    }
    // Only a batch opened by this call is ended here; a file loop's batch stays open for its next
    // file.
    if (fOwnBatch && !FEndResultsBatch()) {
        ErcRaiseLowMemory();
        fLowMemory = true;
        fOk = false;
    }
    opt = optWas;
    if (cMatches > cBefore && opt.TouchFiles && !(pdoc->flags & fDocScratch))
        DocTouchFile(pdoc);
    return fOk && !fInterrupted;
}

// Searches the open document when there is one, so unsaved edits count; otherwise the file is
// opened just for the search and freed afterwards. A file that cannot be opened goes to the error
// list and still returns true, so the loop continues. False tells the loop to stop.
bool SearchRun::SearchFile(const char* szPath)
{
    Doc* pdoc = PdocFromPath(szPath);
    bool fOpened = false;
    if (!pdoc) {
        CloseDeferredDocsIfTooMany((grf & fSearchBackground) != 0);
        if ((grf & fSearchBackground) && FCheckInterrupt()) {
            fInterrupted = true;
            return false;
        }
        Fn fnHeld;
        // Lets a file be ruled out before it is loaded as a document. The handle it fills in is
        // kept open over the load and closed right after, whether or not the load succeeded.
        if (!FFileMayMatch(szPath, &fnHeld))
            return true;
        // Cleared first, so that the low-memory test below speaks of this open and not of an
        // earlier error.
        ErcClear();
        pdoc = PdocOpenTransient(szPath, iprojCurrent);
        CloseFn(fnHeld);
        if (!pdoc) {
            if (FErcLowMemory()) {
                fLowMemory = true;
                return false;
            }
            ercLast = (int32_t)ErcSysError();
            ErcClear();
            AddError(szPath, szSrCannotOpen);
            return true;
        }
        pdoc->flags |= fDocHidden;
        fOpened = true;
    }
    bool fOk;
    if (opt.SearchMethod == smKeyword)
        fOk = KeywordSearchDoc(this, pdoc, 0, pdoc->cln) != 0;
    else
        fOk = ListMatches(pdoc, 0, pdoc->cln);
    if (fOpened) {
        // The document is about to be freed, and the next one may get the same address. Pointers
        // left here would then make that file pass for one whose symbols are ready or whose line
        // is already listed.
        if (pdocSymbols == pdoc) {
            pdocSymbols = nullptr;
            fSymbolsReady = false;
        }
        if (pdocListed == pdoc)
            pdocListed = nullptr;
        DocFree(pdoc, false);
    }
    return fOk;
}

bool SearchRun::SearchFileList(const HeapBlock* hstb)
{
    LoopCtx ctx = {};
    ctx.prun = this;
    ctx.fQuiet = (grf & (fSearchBackground | fSearchNoDisplay)) != 0;
    ctx.fProgress = !ctx.fQuiet;
    ctx.fNameFiles = !(grf & fSearchOneWord) && opt.SearchMethod != smKeyword;
    ctx.fLanguageTests = true;
    ctx.result = 1;
    bool fOk = FRunLoop(&ctx, hstb, nullptr, -1, szPattern);
    // Only this kind of run feeds the status figures; searches of chosen entries and replacements
    // leave them as they are.
    stats.cFilesMatched += cFilesMatched;
    stats.cFilesSearched += cFilesSearched;
    stats.cFilesListed = hstb ? CStb(hstb) : 0;
    return fOk;
}

bool SearchRun::SearchFileIndexes(const int32_t* rgi, int ci, const HeapBlock* hstb)
{
    LoopCtx ctx = {};
    ctx.prun = this;
    ctx.fQuiet = false;
    ctx.fProgress = true;
    ctx.fNameFiles = !(grf & fSearchOneWord) && opt.SearchMethod != smKeyword;
    // The caller picked these entries, so the language and skip-path tests are off. The type and
    // content filters still apply.
    ctx.fLanguageTests = false;
    ctx.result = 1;
    // FRunLoop reads a negative ci as the whole table, so it is raised to 0, which searches
    // nothing.
    return FRunLoop(&ctx, hstb, rgi, std::max(ci, 0), szPattern);
}

// Replaces in one file and settles what becomes of its document. One that was already open is left
// changed and unsaved; one opened here is closed if nothing changed, and otherwise saved and
// closed or left open for the user. A return of 0 ends the whole replacement, while a file that
// merely cannot be opened is listed as an error and returns 1.
int SearchRun::ReplaceFile(const char* szPath)
{
    Doc* pdoc = PdocFromPath(szPath);
    const bool fWasOpen = pdoc != nullptr;
    if (!pdoc) {
        ErcClear();
        pdoc = PdocOpen(szPath, iprojCurrent, false);
        if (!pdoc) {
            if (FErcLowMemory()) {
                fLowMemory = true;
                return 0;
            }
            ercLast = (int32_t)ErcSysError();
            ErcClear();
            AddError(szPath, szSrCannotOpen);
            return 1;
        }
        pdoc->flags |= fDocHidden;
    }
    int32_t editReadOnlyWas = FileOpts().EditReadOnly;
    // Read-only documents may be edited during the replacement alone, so whether the file can be
    // saved matters only once it has changed. The option is put back before DocUpdateReadOnly, and
    // the read-only test below comes after both.
    FileOpts().EditReadOnly = 1;
    int32_t cBefore = cMatches;
    int r = ReplaceInRange(pdoc, 0, pdoc->cln);
    FileOpts().EditReadOnly = editReadOnlyWas;
    DocUpdateReadOnly(pdoc);
    const bool fChanged = cMatches > cBefore;
    if (fWasOpen)
        return r;
    if (!fChanged) {
        FCloseDocNoAsk(pdoc);
        return r;
    }
    // With ReplaceInReadOnlyFiles the changed document stays open and visible, unsaved. Otherwise
    // its changes are discarded on closing and the file is listed as an error.
    if (pdoc->flags & fDocReadOnly) {
        if (opt.ReplaceInReadOnlyFiles) {
            pdoc->flags &= ~fDocHidden;
            return r;
        }
        AddError(szPath, szSrReadOnly);
        FCloseDocNoAsk(pdoc);
        return r;
    }
    if (opt.ReplaceConfirmFile) {
        pdoc->flags &= ~fDocHidden;
        ShowDoc(pdoc, 0);
        // DoFile has turned alerts off, so they are resumed while the command runs and suppressed
        // again after it, leaving the state DoFile expects.
        bool fSuppressed = FAlertsSuppressed();
        if (fSuppressed)
            ResumeAlerts();
        bool fRan = RunCmd(58, 0);
        if (fSuppressed)
            SuppressAlerts();
        // A command that did not run, or that reports anything but 0, ends the replacement for the
        // remaining files too.
        if (!fRan || LastCmdResult() != 0)
            return 0;
        return r;
    }
    ErcClear();
    if (SaveDoc(pdoc, false) != 0) {
        // The replacements stay in the open document; the error names the system's reason.
        char szReason[512] = "";
        FGetErcText(szReason, sizeof szReason);
        ErcClear();
        char szMessage[600];
        snprintf(szMessage, sizeof szMessage, szSrSaveFailed, szReason[0] ? szReason : "the save failed.");
        AddError(szPath, szMessage);
        pdoc->flags &= ~fDocHidden;
        return 0;
    }
    FCloseDocNoAsk(pdoc);
    return r;
}

int SearchRun::ReplaceFileIndexes(const int32_t* rgi, int ci, const HeapBlock* hstb)
{
    LoopCtx ctx = {};
    ctx.prun = this;
    ctx.fQuiet = false;
    ctx.fProgress = true;
    ctx.fReplace = true;
    ctx.result = 1;
    BeginWaitCursor();
    // ci is passed on unchanged, so a negative one replaces in every entry of the table.
    bool fOk = FRunLoop(&ctx, hstb, rgi, ci, "Searching and Replacing in files...");
    EndWaitCursor();
    if (!fOk)
        ctx.result = 0;
    return ctx.result;
}

// Adds the error block after the results. A run without a results document has one opened and
// shown for this, but only if there are errors to list; background runs write nothing.
void SearchRun::WriteErrors()
{
    SrErrors* p = Perrors(this);
    if (!p || p->empty() || (grf & fSearchBackground))
        return;
    Doc* pdoc = pdocResults;
    if (!pdoc) {
        char szPath[256];
        GetSearchResultsPath(szPath);
        pdoc = PdocOutputBuffer(szPath, true, true, false);
        if (!pdoc)
            return;
        if (pdoc->idoctype <= 0)
            DocSetDocType(pdoc, idoctypeSearchResults);
        pdoc->flags |= fDocSearchResults;
        SwShowDoc(pdoc, pdoc->cln - 1);
    }
    char sz[600];
    std::string pattern = CutUtf8(szPattern, (int)strlen(szPattern), cchSrPatternMax);
    snprintf(sz, sizeof sz, "---- %s Search Errors Encountered (%d) ----", pattern.c_str(), (int)p->size());
    if (!FAppendResultLine(pdoc, sz))
        return;
    snprintf(sz, sizeof sz, "The following %d files could not be processed:", (int)p->size());
    if (!FAppendResultLine(pdoc, sz))
        return;
    for (const SrError& e : *p) {
        if (!FAppendResultLine(pdoc, e.path + " : " + e.message))
            return;
        // An error has no line of its own, so the link leads to the file's first line. If the link
        // cannot be made, the text still names the file.
        FInsertResultLink(pdoc, pdoc->cln - 1, e.path.c_str(), 0);
    }
}

// To be called after the loop, when the counts are final. A negative lnHeader skips the summary,
// but the errors are still written.
void SearchRun::FinishResults(Doc* pdocResultsIn, int32_t lnHeader)
{
    Doc* pdoc = pdocResultsIn;
    if (pdoc && lnHeader >= 0 && lnHeader < pdoc->cln) {
        PublishLinkTargets(pdoc, lnHeader);
        static Sln sln;
        DocFetchLine(pdoc, lnHeader, &sln);
        std::string line(sln.rgch, sln.cch);
        // Searches from the right because the pattern stands before the marker in the header and
        // may contain the same text.
        size_t at = line.rfind(szSrCountMarker);
        if (at != std::string::npos) {
            char szSummary[128];
            if (AppFlags() & appfSearchInfo)
                snprintf(szSummary, sizeof szSummary, "%d found in %d of %d files searched", cMatches, cFilesMatched,
                         cFilesSearched);
            else
                snprintf(szSummary, sizeof szSummary, "%d in %d files", cMatches, cFilesMatched);
            line = line.substr(0, at) + szSummary + line.substr(at + strlen(szSrCountMarker));
            Sln slnNew;
            int cch = CchUtf8Fit(line.data(), (int)line.size(), cchSrLineMax);
            memcpy(slnNew.rgch, line.data(), (size_t)cch);
            SetSlnCch(&slnNew, cch);
            FDocReplaceLine(pdoc, lnHeader, &slnNew);
        }
        if (!(grf & (fSearchBackground | fSearchNoDisplay))) {
            SwShowDoc(pdoc, lnHeader);
            FUpdateDocSymbols(pdoc, false);
            SymbolWindowsDocChanged(pdoc);
            if (SearchPrefs().JumpToFirstResult)
                PushPendingCmd(84);
        }
    }
    WriteErrors();
}

// Returns 1 for a completed run, 0 when it was stopped or the results document could not be
// opened, and -1 for a pattern that cannot be searched.
int SearchFilesIntoResults(SearchRun* prun, const SearchOptions* popt, const char* szPattern, const HeapBlock* hstb,
                           const int32_t* rgi, int ci, uint32_t grf)
{
    SearchOptions opt = *popt;
    NormalizeSearchOptions(&opt);
    const bool fKeywords = opt.SearchMethod == smKeyword;
    // An expression that does not parse is said and nothing is searched.
    KeyTerms terms;
    // Parsed before the results document is opened, so a bad expression leaves no header behind.
    if (fKeywords && !ParseKeywordExpression(szPattern, &terms, opt.FindWordVariations != 0, !opt.IgnoreCase,
                                             opt.FindFragments != 0))
        return -1;
    const bool fQuiet = (grf & (fSearchBackground | fSearchNoDisplay)) != 0;
    int32_t lnHeader = -1;
    Doc* pdoc = OpenSearchResults(szPattern, &lnHeader, fQuiet);
    if (!pdoc)
        return 0;
    prun->grf = grf;
    // Forgets the line an earlier search with this run listed last; otherwise a first match on
    // that same line would not be written.
    prun->pdocListed = nullptr;
    prun->lnListedLast = -1;
    prun->fNoMoreLinks = prun->fLowMemory = false;
    if (fKeywords) {
        prun->SetupKeywords(&opt, szPattern, &terms, pdoc);
    } else if (prun->Setup(&opt, szPattern, nullptr, pdoc) < 0) {
        // The header is already in the document, so even a failed setup finishes it; otherwise the
        // marker would stay in the text.
        prun->FinishResults(pdoc, lnHeader);
        return -1;
    }
    bool fOk = ci >= 0 ? prun->SearchFileIndexes(rgi, ci, hstb) : prun->SearchFileList(hstb);
    prun->FinishResults(pdoc, lnHeader);
    prun->pterms = nullptr;   // the terms go with this call
    return fOk ? 1 : 0;
}

// ---- Keyword expressions ----

int KeywordSearchDoc(SearchRun* prun, Doc* pdoc, int32_t lnFirst, int32_t lnEnd)
{
    // Each run of lines counts as one match. It is written as a linked heading followed by the
    // lines themselves, and without a results document it is only counted.
    std::vector<KeyRun> runs;
    if (!FKeywordRuns(prun, pdoc, lnFirst, lnEnd, &runs))
        return 0;
    Doc* pdocRes = prun->pdocResults;
    if (!runs.empty() && pdocRes && prun->opt.ResultContainer && !(prun->fSymbolsReady && prun->pdocSymbols == pdoc)) {
        FUpdateDocSymbols(pdoc, (prun->grf & fSearchBackground) != 0);
        prun->fSymbolsReady = true;
        prun->pdocSymbols = pdoc;
    }
    static Sln sln;
    for (const KeyRun& run : runs) {
        ++prun->cMatches;
        if (!pdocRes)
            continue;
        if (!FAppendResultLine(pdocRes, ResultLine(prun, pdoc, run.lnFirst, "", 0))) {
            ErcRaiseLowMemory();
            prun->fLowMemory = true;
            return 0;
        }
        char szPath[256];
        GetDocPath(pdoc, szPath);
        // Stricter than FWriteResult: here a link that cannot be made ends the search.
        if (!FInsertResultLink(pdocRes, pdocRes->cln - 1, szPath, run.lnFirst)) {
            AlertWarning("%s", "Low on memory; cannot insert Source Links.");
            prun->fLowMemory = true;
            return 0;
        }
        bool fOk = true;
        for (int32_t ln = run.lnFirst; fOk && ln <= run.lnLast; ++ln) {
            DocFetchLine(pdoc, ln, &sln);
            fOk = FAppendResultLine(pdocRes, std::string(sln.rgch, sln.cch));
        }
        if (!fOk) {
            ErcRaiseLowMemory();
            prun->fLowMemory = true;
            return 0;
        }
    }
    if (!runs.empty() && prun->opt.TouchFiles)
        DocTouchFile(pdoc);
    return 1;
}
