// doc.cpp: the document record, creation and destruction, the open list and lookups.
#include "doc/doc.h"
#include "display/format.h"
#include "doc/typing.h"
#include "doc/docedit.h"
#include "doc/docfetch.h"
#include "doc/docload.h"
#include "doc/doctext.h"
#include "doc/doclines.h"
#include "doc/docmrk.h"
#include "doc/history.h"
#include "doc/mrk.h"
#include "doc/mrklink.h"
#include "doc/undo.h"
#include "commands/cmdedit.h"
#include "commands/cmdmark.h"
#include "commands/macevent.h"
#include "desk/bookmark.h"
#include "display/swmdi.h"
#include "display/swsel.h"
#include "extras/compare.h"
#include "extras/diffstate.h"
#include "extras/templates.h"
#include "lang/dlex.h"
#include "lang/langbase.h"
#include "project/project.h"
#include "shell/config.h"
#include "shell/dta.h"
#include "shell/hubinit.h"
#include "symbols/tgl.h"
#include "toolbox/erc.h"
#include "toolbox/filepath.h"
#include "toolbox/plex.h"
#include "toolbox/reg.h"
#include "toolbox/stl.h"
#include "toolbox/strings.h"
#include "toolbox/winuni.h"
#include <windows.h>
#include <cstdio>
#include <cstring>

// Keeps the records of open documents on one linked list headed by pdocFirst, and finds them by
// file, output file, id or project. PdocCreate writes a document's first empty line to the swap
// file or to a temporary file of its own, indexes it and links the record at the head; the other
// creators build on it. DocFree first has the other layers forget the document, then settles its
// backing file, then frees its blocks and unlinks it. Lookups by path test the stored nameHash
// before comparing keys, so path and hash must change together, as FDocSetPath does.
Doc* pdocFirst;
int  cDocsOpen;
Doc* pdocClipboard;
Doc* pdocCurrent;

namespace {

// Until SetFnSwap gives a file, PdocCreate can only make documents that have a file of their own.
Fn      fnSwap = fnNil;
// The last DocID this process read or took; RegCounterTake uses it as a floor.
int32_t docIdMirror;

// A heap copy, or null for null or "".
char* SzDupOrNull(const char* sz) { return sz && sz[0] ? SzDup(sz) : nullptr; }

// The old string is freed before the copy is made, so sz must not point into it.
void ReplaceSz(char** psz, const char* sz)
{
    FreePv(*psz);
    *psz = SzDupOrNull(sz);
}

// Two instances share the registry counter: the read-increment-write must not interleave.
class DocIdLock {
public:
    // The "Local\" prefix makes this one mutex per logon session; instances in that session share
    // it by using the same name.
    DocIdLock() : h_(::CreateMutexW(nullptr, FALSE, L"Local\\Corlith4.DocID"))
    {
        // The bounded wait, 5 seconds at most, keeps a stuck instance from hanging this one.
        if (h_)
            ::WaitForSingleObject(h_, 5000);
    }
    ~DocIdLock()
    {
        if (h_) {
            ::ReleaseMutex(h_);
            ::CloseHandle(h_);
        }
    }
    // A copy would release and close the same handle a second time.
    DocIdLock(const DocIdLock&) = delete;
    DocIdLock& operator=(const DocIdLock&) = delete;

private:
    HANDLE h_;
};

// The text of a heap block holding an St, as a C string; "" for null.
void SzFromHst(const HeapBlock* hst, char* szBuf)
{
    szBuf[0] = 0;
    if (!hst)
        return;
    // An St holds its length in byte 0 and its text after it without a terminator: 3,'a','b','c'
    // becomes "abc". The length is at most 255, so a 256-byte szBuf always has room for the ending
    // null.
    const unsigned char* st = static_cast<const unsigned char*>(hst->pv);
    memcpy(szBuf, st + 1, st[0]);
    szBuf[st[0]] = 0;
}

// A path from a drive's root or a share: a name of a file on disk, whatever the current folder.
bool FRootedPath(const char* sz)
{
    auto fSep = [](char ch) { return ch == '\\' || ch == '/'; };
    // Setting bit 0x20 folds the drive letter's case ('C' 0x43 becomes 'c' 0x63). "C:\a" passes,
    // but "C:a" and "\a" do not, as both depend on a current folder or drive. Each test runs only
    // when the one before it held, so a short string is not read past its null.
    bool fDrive = (sz[0] | 0x20) >= 'a' && (sz[0] | 0x20) <= 'z' && sz[1] == ':' && fSep(sz[2]);
    return fDrive || (fSep(sz[0]) && fSep(sz[1]));
}

// The key a document is found by: the identity of the file a rooted path names, so that every
// spelling of the file finds its document; any other name (untitled, scratch, output) only
// folded, since no current folder may turn it into a file's name.
void DocKeyOfRgch(const char* pch, int cch, char* szKey)
{
    // pch need not end in a null, since St text is passed here too; cch bounds the copy, which is
    // cut at 255 bytes. A rooted path whose identity cannot be had falls back to the folded name.
    char sz[256];
    snprintf(sz, sizeof sz, "%.*s", cch, pch);
    if (!FRootedPath(sz) || !FFileIdentity(sz, szKey))
        FoldFileIdentity(sz, szKey);
}

int32_t NameHashOfKey(const char* szKey)
{
    return static_cast<int32_t>(HashRgch(szKey, static_cast<int>(strlen(szKey))));
}

// Builds the key just as PdocFromRgch does; if the two differed, the hash test there would pass
// over the right document.
int32_t NameHashOfPath(const char* szPath)
{
    char szKey[cbFileIdentity];
    DocKeyOfRgch(szPath, static_cast<int>(strlen(szPath)), szKey);
    return NameHashOfKey(szKey);
}

}  // namespace

Fn FnSwap() { return fnSwap; }
void SetFnSwap(Fn fn)
{
    fnSwap = fn;
    ForgetRunReach();
}

// ---- DocID ----

void RegCounterInit(const char* szValue, int32_t* pmirror)
{
    // The lock is held to the end of the function, so another instance cannot take a value between
    // the failed read and the writing of 0.
    DocIdLock lock;
    HKEY hkey = HkeyAppData();
    int32_t n = 0;
    if (hkey && !FRegGetInt(hkey, szValue, &n)) {
        n = 0;
        RegWriteInt(hkey, szValue, 0);
    }
    *pmirror = n;
}

// Takes the n values after the larger of the registry's value and the mirror. With 41 in the
// registry, 40 in the mirror and n = 3, it returns 42, and both then hold 44, the last value
// taken. Without a key, or when the read fails, it counts on from the mirror alone.
int32_t RegCounterTake(const char* szValue, int32_t n, int32_t* pmirror)
{
    DocIdLock lock;
    HKEY hkey = HkeyAppData();
    int32_t v = *pmirror;
    if (hkey && !FRegGetInt(hkey, szValue, &v))
        v = *pmirror;
    // The mirror keeps values rising in this process even when the registry cannot be written.
    if (v < *pmirror)
        v = *pmirror;
    // Past the largest value the counter wraps, as a well-defined unsigned sum.
    int32_t vFirst = static_cast<int32_t>(static_cast<uint32_t>(v) + 1u);
    v = static_cast<int32_t>(static_cast<uint32_t>(v) + static_cast<uint32_t>(n));
    if (hkey)
        RegWriteInt(hkey, szValue, v);
    *pmirror = v;
    return vFirst;
}

void DocIdInit() { RegCounterInit("DocID", &docIdMirror); }

int32_t DocIdNext() { return RegCounterTake("DocID", 1, &docIdMirror); }

// ---- Creation and destruction ----

Doc* PdocCreate(const char* szName, bool fOwnFile, bool fTransient)
{
    // Only fields whose start value is not zero are set below, and flags is only or-ed into, so
    // the block must come back zeroed.
    Doc* pdoc = static_cast<Doc*>(PvAlloc(sizeof(Doc)));
    if (!pdoc)
        return nullptr;
    // Zero is a possible file number or index, so "none" has to be stored as -1 in these fields.
    pdoc->fnBacking = fnNil;
    pdoc->fnUndo = fnNil;
    pdoc->pappend = nullptr;
    pdoc->iproj = -1;
    pdoc->rnFile = -1;
    pdoc->iUndo = -1;
    pdoc->genUndoWarned = -1;

    char szPath[256];
    szPath[0] = 0;
    Fn fnText = fnSwap;
    if (fOwnFile) {
        // The temporary file's path becomes the document's name, and szName is ignored in this
        // case.
        fnText = FnCreateTempFile(szPath);
        if (fnText == fnNil) {
            FreePv(pdoc);
            return nullptr;
        }
        pdoc->fnBacking = fnText;
        pdoc->flags |= fDocScratch;
    } else if (szName) {
        snprintf(szPath, sizeof szPath, "%s", szName);
    }
    // Only a document without a file of its own can get here with fnNil: the shell has not set the
    // swap file yet.
    if (fnText == fnNil) {
        ErcSet("No swap file");
        FreePv(pdoc);
        return nullptr;
    }

    pdoc->hstPath = HstFromSz(szPath);
    pdoc->hrglBlocks = HrglNew(sizeof(DocRun));
    // Room for four 16-bit line lengths; one is used at first.
    pdoc->hLineLengths = HAlloc(8);
    // The line goes at the file's present end, because the swap file already holds other
    // documents' lines.
    uint32_t ibStart = CbOfFn(fnText);
    bool fOk = pdoc->hstPath && pdoc->hrglBlocks && pdoc->hLineLengths;
    if (fOk) {
        SeekFn(fnText, ibStart);
        fOk = FWriteFn(fnText, "\r\n", 2) != 0;
    }
    if (!fOk) {
        FreeH(pdoc->hstPath);
        FreeH(pdoc->hrglBlocks);
        FreeH(pdoc->hLineLengths);
        // Only the document's own file is deleted; the swap file is shared and stays.
        if (fOwnFile)
            DeleteOpenFile(fnText);
        FreePv(pdoc);
        return nullptr;
    }
    DocRun* prun = PrunOfDoc(pdoc, 0);
    prun->lnFirst = 0;
    prun->bits = 0;
    SetFnOfRun(prun, fnText);
    prun->offset = ibStart;
    prun->generation = 0;
    DocRun* pterm = PrunOfDoc(pdoc, 1);
    *pterm = *prun;
    pterm->lnFirst = 1;
    pterm->offset = ibStart + 2;
    PcbLines(pdoc)[0] = 2;

    // An id costs a cross-process lock and a registry write: a document read for one pass and freed
    // is never linked to, saved or restored, and takes none.
    pdoc->docId = fTransient ? 0 : DocIdNext();
    // No step from here on returns null, so the list and cDocsOpen never need to be put back.
    pdoc->next = pdocFirst;
    pdocFirst = pdoc;
    pdoc->tickLastUse = pdoc->tickReadOnlyChecked = ::GetTickCount();
    pdoc->cln = 1;
    pdoc->codePage = CpUsableOrUtf8(FileOpts().DefaultEncoding);
    pdoc->lineEndKind = FileOpts().DefaultFileFormat;
    pdoc->flags |= fDocFinalEol;
    pdoc->changeCount = 1;
    ++cDocsOpen;
    pdoc->nameHash = NameHashOfPath(szPath);
    // Document types come from the configuration; every document takes the default type until then.
    pdoc->idoctype = 0;
    return pdoc;
}

Doc* PdocNew(const char* szName) { return PdocCreate(szName, false); }

Doc* PdocNewCopy(Doc* pdocSrc, const char* szName, bool fOwnFile)
{
    Doc* pdoc = PdocCreate(szName, fOwnFile);
    if (!pdoc)
        return nullptr;
    // Undo is held while the lines are copied in and released before the result is tested, so the
    // hold count is balanced on both paths.
    UndoHold(pdoc);
    bool fOk = FDocCopyAll(pdocSrc, pdoc);
    UndoRelease(pdoc);
    if (!fOk) {
        // Passing true also deletes the temporary file, if one was made.
        DocFree(pdoc, true);
        return nullptr;
    }
    // 65001 is UTF-8; it replaces the default code page that PdocCreate set.
    if (fOwnFile)
        pdoc->codePage = 65001;
    return pdoc;
}

Doc* PdocNewScratch(const char* szDisplayName)
{
    Doc* pdoc = PdocCreate(nullptr, true);
    if (!pdoc)
        return nullptr;
    // Only the name changes: the text stays in the temporary file held by fnBacking. If memory is
    // short, the file's path remains as the name.
    DocSetPath(pdoc, szDisplayName);
    pdoc->flags |= fDocScratch | fDocHidden | fDocNoSave;
    return pdoc;
}

void DocFree(Doc* pdoc, bool fDeleteFile)
{
    if (!pdoc)
        return;
    // The calls to other layers come first, while the record, its path and its block index are
    // still whole and it is still in the open list.
    CompareForgetDoc(pdoc);
    BookmarksUnbindDoc(pdoc);
    ForgetDragLineDoc(pdoc);
    DocFetchInvalidate();
    RglInvalidateCache();
    if (DocPending() == pdoc)
        DocClearPendingLine();
    TypingForgetDoc(pdoc);
    RemoveLinkTargetsOfDoc(pdoc);
    ForgetSourceLinkDoc(pdoc);
    HistoryRemoveDoc(pdoc);
    DocMarksEndEdit(pdoc, false);
    DocFreeMarkLists(pdoc);
    LangOnDocClose(pdoc->lang, pdoc);
    FormatForgetDoc(pdoc);
    SwForgetCommentLineDoc(pdoc);
    DocDeleteAuxFile(pdoc);
    FreeTgl(pdoc->tgl);
    pdoc->tgl = nullptr;
    // The swap file holds lines of many documents, so freeing one of them must not close it.
    if (pdoc->fnBacking != fnNil && pdoc->fnBacking != fnSwap) {
        Fn fn = pdoc->fnBacking;
        // Runs other documents copied out of the file must move before its last user lets it go:
        // a deleted or closed file would read back as '?'. When they cannot move, the file stays.
        const FileInfo* pfi = PfiOfFn(fn);
        // With other references left, the file outlives this call, and its shared runs need not be
        // moved yet.
        bool fLastUser = !pfi || pfi->cRef <= 1;
        bool fShared = FFileRunsShared(fn) || (pdoc->flags & fDocLinesCopiedOut);
        // Remembered so that only an error raised by the move is cleared, and one already pending
        // for another edit is kept.
        bool fErrorBefore = FEditErrorPending();
        if (fLastUser && fShared && !FMoveSharedRuns(fn, pdoc)) {
            // Freeing cannot fail: the failure is logged, not left to fail an edit of another document.
            if (!fErrorBefore)
                ClearEditError();
            char szFile[256];
            GetFnPath(fn, szFile);
            LogError("DocFree: lines copied from %s could not be moved; the file is kept open", szFile);
        } else if (fDeleteFile || (pdoc->flags & fDocPrivateCopy)) {
            // A private copy is deleted even when the caller did not ask for it, since the file
            // belongs to this document alone.
            DeleteOpenFile(fn);
        } else {
            CloseFn(fn);
        }
    }
    pdoc->fnBacking = fnNil;
    FreeH(pdoc->hstPath);
    FreeH(pdoc->hrglBlocks);
    FreeH(pdoc->hLineLengths);
    if (pdoc->hstOutputFile) {
        // Command output is captured into a file of its own, which goes with the document.
        char szOut[256];
        // The path is read out before its block is freed, as it is needed to delete the file.
        GetDocOutputFile(pdoc, szOut);
        if (szOut[0])
            DeleteFileUtf8(szOut);
        FreeH(pdoc->hstOutputFile);
    }
    FreePv(pdoc->szClipOrigin);
    FreePv(pdoc->szClipKind);
    SnippetBindingFree(&pdoc->snippet);
    FreeH(pdoc->hDocTypeOverride);
    if (pdoc->pages)
        FreeHpl(pdoc->pages);
    if (pdoc->stlTokenMacros)
        FreeHstl(pdoc->stlTokenMacros);
    FreeDlex(pdoc->dlex);
    FreePv(pdoc->ftpSite);
    FreePv(pdoc->ftpRemotePath);
    DiffStateDelete(pdoc->compareState);
    pdoc->compareState = nullptr;
    // The record is going whatever holds remain, so the count is cleared before the view is freed.
    pdoc->textViewHolds = 0;
    DocTextViewFree(pdoc);
    DocAppendFree(pdoc);
    // pp points at the link itself, so the head and a later record are unlinked in the same way.
    for (Doc** pp = &pdocFirst; *pp; pp = &(*pp)->next) {
        if (*pp == pdoc) {
            *pp = pdoc->next;
            break;
        }
    }
    // These globals must not go on pointing at the freed record.
    if (pdocCurrent == pdoc)
        pdocCurrent = nullptr;
    if (pdocClipboard == pdoc)
        pdocClipboard = nullptr;
    --cDocsOpen;
    FreePv(pdoc);
}

// ---- List and lookup ----

namespace {

Doc* PdocFromRgch(const char* pch, int cch, const Doc* pdocSkip)
{
    // Unnamed documents have the path "", so an empty name must find nothing rather than one of
    // them.
    if (cch <= 0)
        return nullptr;
    char szKey[cbFileIdentity], szDocKey[cbFileIdentity];
    DocKeyOfRgch(pch, cch, szKey);
    int32_t h = NameHashOfKey(szKey);
    for (Doc* pdoc = pdocFirst; pdoc; pdoc = pdoc->next) {
        // The hash rules out most documents without building their keys; the strcmp below settles
        // equal hashes of different names.
        if (pdoc == pdocSkip || pdoc->nameHash != h)
            continue;
        const unsigned char* st = static_cast<const unsigned char*>(pdoc->hstPath->pv);
        DocKeyOfRgch(reinterpret_cast<const char*>(st + 1), st[0], szDocKey);
        if (strcmp(szKey, szDocKey) == 0)
            return pdoc;
    }
    return nullptr;
}

}  // namespace

Doc* PdocFromPath(const char* szPath)
{
    if (!szPath)
        return nullptr;
    return PdocFromRgch(szPath, static_cast<int>(strlen(szPath)), nullptr);
}

// Passing over pdoc lets a caller ask whether a second document has the same file.
Doc* PdocOtherOfFile(const Doc* pdoc, const char* szPath)
{
    if (!szPath)
        return nullptr;
    return PdocFromRgch(szPath, static_cast<int>(strlen(szPath)), pdoc);
}

bool FSameDocPath(const char* szPath1, const char* szPath2)
{
    char szKey1[cbFileIdentity], szKey2[cbFileIdentity];
    DocKeyOfRgch(szPath1, static_cast<int>(strlen(szPath1)), szKey1);
    DocKeyOfRgch(szPath2, static_cast<int>(strlen(szPath2)), szKey2);
    return strcmp(szKey1, szKey2) == 0;
}

Doc* PdocFromStPath(const unsigned char* st)
{
    if (!st)
        return nullptr;
    return PdocFromRgch(reinterpret_cast<const char*>(st + 1), st[0], nullptr);
}

Doc* PdocFromOutputFile(const char* szPath)
{
    if (!szPath || !szPath[0])
        return nullptr;
    for (Doc* pdoc = pdocFirst; pdoc; pdoc = pdoc->next) {
        char sz[256];
        GetDocOutputFile(pdoc, sz);
        // Compares the spelling as stored, ignoring case only; unlike PdocFromPath, two spellings
        // of one file do not match.
        if (sz[0] && _stricmp(sz, szPath) == 0)
            return pdoc;
    }
    return nullptr;
}

// Transient documents all have id 0, so 0 does not identify a document.
Doc* PdocFromDocId(int32_t docId)
{
    for (Doc* pdoc = pdocFirst; pdoc; pdoc = pdoc->next)
        if (pdoc->docId == docId)
            return pdoc;
    return nullptr;
}

// A document outside any project has -1 in both fields, so a call with -1, -1 returns the first
// such document.
Doc* PdocFromProjFile(int32_t iproj, int32_t rnFile)
{
    for (Doc* pdoc = pdocFirst; pdoc; pdoc = pdoc->next)
        if (pdoc->iproj == iproj && pdoc->rnFile == rnFile)
            return pdoc;
    return nullptr;
}

// Reads the current record's next link, so that record must not be freed before the following
// call. At the end *ppdoc is null, and another call would start again at the head.
bool FDocIterNext(Doc** ppdoc)
{
    *ppdoc = *ppdoc ? (*ppdoc)->next : pdocFirst;
    return *ppdoc != nullptr;
}

Doc* PdocFirstVisibleOther(Doc* pdoc)
{
    for (Doc* p = pdocFirst; p; p = p->next)
        if (p != pdoc && !(p->flags & fDocHidden))
            return p;
    return nullptr;
}

void DocMoveToFront(Doc* pdoc)
{
    for (Doc** pp = &pdocFirst; *pp; pp = &(*pp)->next) {
        if (*pp == pdoc) {
            *pp = pdoc->next;
            // Reads pdocFirst after the unlinking, which makes it right even if pdoc was the head:
            // with A, B and A moved, the head is B for a moment, then A points to B and becomes
            // the head again.
            pdoc->next = pdocFirst;
            pdocFirst = pdoc;
            return;
        }
    }
}

// Releases the project of pdoc only if it is not the current one and no other open document
// belongs to it.
void DocProjectRelease(Doc* pdoc)
{
    int32_t iproj = pdoc->iproj;
    if (iproj == -1 || iproj == iprojCurrent)
        return;
    for (Doc* p = pdocFirst; p; p = p->next)
        if (p != pdoc && p->iproj == iproj)
            return;
    ProjRelease(iproj);
}

bool FDocCanUnload(Doc* pdoc, uint32_t msIdle)
{
    // Unsaved changes keep a document loaded, except in a compare copy.
    if ((pdoc->flags & fDocDirty) && !(pdoc->flags & fDocCompareCopy))
        return false;
    // Without a backing file all its lines are in the swap file, so there is no file to read them
    // from again.
    if (pdoc->fnBacking == fnNil)
        return false;
    if (pdoc->flags & (fDocScratch | fDocCmdOutput | fDocSearchResults | fDocClip))
        return false;
    if (pdoc->viewHolds > 0)
        return false;
    // The unsigned difference stays right when the tick count wraps: last use at 0xFFFFFF00 and
    // now 0x100 gives 512 ms. An msIdle of 0 skips the test.
    if (msIdle && ::GetTickCount() - pdoc->tickLastUse < msIdle)
        return false;
    return !FDocHasWindow(pdoc);
}

// Compares addresses only and does not read through pdoc, which may already be freed; null gives
// false.
bool FDocStillOpen(const Doc* pdoc)
{
    for (const Doc* p = pdocFirst; pdoc && p; p = p->next)
        if (p == pdoc)
            return true;
    return false;
}

bool FDocEditableUserFile(const Doc* pdoc)
{
    constexpr uint32_t grfSpecial = fDocScratch | fDocSearchResults | fDocCmdOutput | fDocHidden | fDocClip;
    return !(pdoc->flags & grfSpecial) && !(pdoc->flags2 & fDoc2Snippet);
}

bool FDocUnnamedSearchResults(const Doc* pdoc)
{
    return (pdoc->flags & fDocSearchResults) && !(pdoc->flags & fDocNamedOutput);
}

bool FDocHasBookmarks(Doc* pdoc) { return FBookmarksOfDoc(pdoc); }

bool FDocCountsAsUserChange(const Doc* pdoc) { return pdoc != pdocClipboard && !(pdoc->flags & fDocScratch); }

// ---- Accessors ----

int32_t LnLastOfDoc(const Doc* pdoc) { return pdoc->cln > 0 ? pdoc->cln - 1 : 0; }

void GetDocPathSt(const Doc* pdoc, unsigned char* st)
{
    if (!pdoc || !pdoc->hstPath) {
        st[0] = 0;
        return;
    }
    const unsigned char* stPath = static_cast<const unsigned char*>(pdoc->hstPath->pv);
    // Copies the length byte and the text, up to 256 bytes in all.
    memcpy(st, stPath, stPath[0] + 1u);
}

void GetDocPath(const Doc* pdoc, char* szBuf) { SzFromHst(pdoc ? pdoc->hstPath : nullptr, szBuf); }

bool FDocSetPath(Doc* pdoc, const char* szPath)
{
    // The new block is made before the old one is freed, so a failure leaves both name and hash as
    // they were.
    HeapBlock* h = HstFromSz(szPath ? szPath : "");
    if (!h)
        return false;
    FreeH(pdoc->hstPath);
    pdoc->hstPath = h;
    pdoc->nameHash = NameHashOfPath(szPath ? szPath : "");
    return true;
}

void GetDocOutputFile(const Doc* pdoc, char* szBuf) { SzFromHst(pdoc ? pdoc->hstOutputFile : nullptr, szBuf); }

void DocSetOutputFile(Doc* pdoc, const char* szPath)
{
    // Only the stored name is replaced; the file it named is not deleted here.
    FreePh(&pdoc->hstOutputFile);
    if (szPath && szPath[0])
        pdoc->hstOutputFile = HstFromSz(szPath);
}

void DocSetOutputFileSt(Doc* pdoc, const unsigned char* st)
{
    FreePh(&pdoc->hstOutputFile);
    if (st && st[0])
        pdoc->hstOutputFile = HDupSt(st);
}

void DocSetFtpOrigin(Doc* pdoc, const char* szSite, const char* szRemotePath)
{
    // Both copies are made before the old strings are freed, so the arguments may be the
    // document's own. Site and path are kept as a pair: if either is null, empty or could not be
    // copied, both fields end up null.
    char* pSite = SzDupOrNull(szSite);
    char* pPath = SzDupOrNull(szRemotePath);
    FreePv(pdoc->ftpSite);
    FreePv(pdoc->ftpRemotePath);
    pdoc->ftpSite = nullptr;
    pdoc->ftpRemotePath = nullptr;
    if (pSite && pPath) {
        pdoc->ftpSite = pSite;
        pdoc->ftpRemotePath = pPath;
        return;
    }
    FreePv(pSite);
    FreePv(pPath);
}

void DocSetClipSource(Doc* pdoc, const char* szOrigin, const char* szKind)
{
    ReplaceSz(&pdoc->szClipOrigin, szOrigin);
    ReplaceSz(&pdoc->szClipKind, szKind);
}

void GetClipSourceParts(const Doc* pdoc, char* szOrigin, char* szKind)
{
    // Each part is cut to 255 bytes, and a null one gives "".
    snprintf(szOrigin, 256, "%s", SzOrEmpty(pdoc->szClipOrigin));
    snprintf(szKind, 256, "%s", SzOrEmpty(pdoc->szClipKind));
}

void SetClipSourceParts(Doc* pdoc, const char* szOrigin, const char* szKind) { DocSetClipSource(pdoc, szOrigin, szKind); }

void DocSetVirtualFile(Doc* pdoc, bool f) { SetFlagBits(&pdoc->flags, fDocVirtualFile, f); }
void DocSetOpenMark(Doc* pdoc, bool f) { SetFlagBits(&pdoc->flags, fDocOpenMark, f); }
void DocSetScratch(Doc* pdoc, bool f) { SetFlagBits(&pdoc->flags, fDocScratch, f); }
void DocSetNoSave(Doc* pdoc, bool f) { SetFlagBits(&pdoc->flags, fDocNoSave, f); }
void DocSetHidden(Doc* pdoc, bool f) { SetFlagBits(&pdoc->flags, fDocHidden, f); }
void DocSetSnippet(Doc* pdoc, bool f) { SetFlagBits(&pdoc->flags2, fDoc2Snippet, f); }

void DocFreeMarkLists(Doc* pdoc)
{
    // Taken by reference so that the slot itself is nulled and no freed list stays reachable.
    for (MarkList*& pmrkl : pdoc->mrkl) {
        FreeMrkl(pmrkl);
        pmrkl = nullptr;
    }
}

void DocTypeOptionsOfDoc(const Doc* pdoc, DocTypeOptions* pdt)
{
    // The type's options are the base: an override block shorter than the structure replaces only
    // the leading bytes, and the rest keep the type's values.
    GetDocType(pdoc->idoctype, pdt);
    // A per-document copy overrides the type's editing words it holds.
    if (pdoc->hDocTypeOverride)
        memcpy(pdt, pdoc->hDocTypeOverride->pv,
               pdoc->hDocTypeOverride->cb < sizeof(DocTypeOptions) ? pdoc->hDocTypeOverride->cb : sizeof(DocTypeOptions));
}

int TabWidthOfDoc(const Doc* pdoc)
{
    DocTypeOptions dt;
    DocTypeOptionsOfDoc(pdoc, &dt);
    // A width of zero or less counts as unset and gives 4, so callers can divide by the result.
    return dt.TabWidth > 0 ? dt.TabWidth : 4;
}

ProjRec* PprojOfDoc(const Doc* pdoc) { return pdoc->iproj == -1 ? nullptr : PprojOf(pdoc->iproj); }

// Each length takes two bytes, so a block of 8 bytes has room for 4 lines; this is the capacity,
// not the line count cln.
int CLineSlots(Doc* pdoc) { return static_cast<int>(pdoc->hLineLengths->cb / 2); }
