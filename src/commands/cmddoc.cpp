// cmddoc.cpp: the file commands: opening, creating, saving, closing, deferred closing, reloading,
// checkpoints, backups, workspaces, the encoding chooser and the recent-file list.
#include "commands/cmddoc.h"
#include "commands/cmdwind.h"
#include "toolbox/fileprim.h"
#include "commands/cmdedit.h"
#include "commands/cmd.h"
#include "commands/cmdopen.h"
#include "commands/cmdhandlers.h"
#include "commands/macevent.h"
#include "desk/bookpal.h"
#include "display/swedit.h"
#include "display/swmdi.h"
#include "doc/doc.h"
#include "doc/docedit.h"
#include "doc/docfetch.h"
#include "doc/doclines.h"
#include "doc/docload.h"
#include "doc/docsave.h"
#include "doc/docsel.h"
#include "doc/history.h"
#include "doc/paste.h"
#include "doc/workspace.h"
#include "project/project.h"
#include "project/projfile.h"
#include "search/search.h"
#include "shell/config.h"
#include "shell/dta.h"
#include "shell/hubinit.h"
#include "toolbox/cmdsvc.h"
#include "toolbox/codepage.h"
#include "toolbox/dlg.h"
#include "toolbox/dlgalert.h"
#include "toolbox/dlgcom.h"
#include "toolbox/dlgutil.h"
#include "toolbox/erc.h"
#include "toolbox/file.h"
#include "toolbox/filepath.h"
#include "toolbox/util.h"
#include "toolbox/listbox.h"
#include "toolbox/menu.h"
#include "toolbox/plex.h"
#include "toolbox/sound.h"
#include "toolbox/stl.h"
#include <windows.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// ---- State ----

Stl* stlRecent;
char szLastClosed[256];
int cCloseAll;
int cUntitled;
int deferDepth;
bool fClosingAll;
// Marked documents by id: a freed document's address may come back for a new one.
std::vector<int32_t> deferredIds;
// Documents that save to their path without asking (backup copies).
std::vector<int32_t> saveNoAskIds;
// While set, "Save changes to %s?" is not asked (the Save Modified Files answer is in force).
bool fSaveModifiedAnswered;
// Change counts remembered at the last save on deactivation, by document id.
std::vector<std::pair<int32_t, int32_t>> autoSaveCounts;
// Confirming an overwrite of a read-only file is asked until the first Yes.
bool fConfirmReadOnlyOverwrite = true;

PfnChoosePathForTest pfnChoosePathForTest;
int64_t cbFreeForTest = -1;

constexpr int cDeferredMax = 1500;
constexpr int cDocsOpenMax = 1500;
constexpr int cFilesOpenMax = 1980;

bool FHasId(const std::vector<int32_t>& v, int32_t id) { return std::find(v.begin(), v.end(), id) != v.end(); }
void RemoveId(std::vector<int32_t>& v, int32_t id) { v.erase(std::remove(v.begin(), v.end(), id), v.end()); }

bool FDocOpen(const Doc* pdoc)
{
    for (Doc* p = pdocFirst; p; p = p->next)
        if (p == pdoc)
            return true;
    return false;
}

// A document that has never been written to a file of its own name: an untitled one. A document
// made for a missing file ("Create it?") carries a full path and saves there.
bool FNeverSaved(const Doc* pdoc)
{
    if (pdoc->fnBacking != fnNil)
        return false;
    char sz[256];
    GetDocPath(pdoc, sz);
    return !FAbsolutePath(sz);
}

bool FFileBacked(const Doc* pdoc) { return pdoc->fnBacking != fnNil; }

bool FSaveNoAsk(const Doc* pdoc) { return FHasId(saveNoAskIds, pdoc->docId); }

void Title(Doc* pdoc, char* sz)
{
    GetDocTitle(pdoc, sz);
    if (!sz[0])
        GetDocPath(pdoc, sz);
}

void StatusText(const char* sz) { CommandSource()->StatusMsg(sz); }

// Shows the pending error once (the text given when none is recorded) and clears it.
void ShowErrorOnce(const char* szFormat, const char* szArg)
{
    if (FErcPending())
        AlertWarningWithError(szFormat, szArg);
    else
        AlertWarning(szFormat, szArg);
    ErcClear();
}

// Fires a document macro event with the document's path (queued through the macro events).
void FireDocEvent(const char* szEvent, Doc* pdoc);

}  // namespace

// ---- Recent files ----

Stl* PstlRecentFiles() { return stlRecent; }

void SetRecentFilesList(Stl* stl)
{
    if (stlRecent != stl)
        FreeHstl(stlRecent);
    stlRecent = stl;
    InvalidateMenusOfCommand(504);
}

namespace {

int32_t rgRecentMenu[cRecentFilesMax + 1];

bool FEnsureRecentList()
{
    if (!stlRecent && !(stlRecent = HstlNew(cRecentFilesMax + 1)))
        return false;
    // The menu's positions are user commands of their own, one per position.
    for (int key = 0; key < cRecentFilesMax; ++key) {
        if (IcmdFindAllocated(cmdUserRecentFile, key))
            continue;
        AllocatedCmd ac = {cmdUserRecentFile, key, ""};
        IcmdAllocate(&ac);
    }
    SetCmdSubmenuProvider(504, RecentFilesSubmenu);
    return true;
}

int IRecent(const char* szPath)
{
    if (!stlRecent)
        return -1;
    for (int i = 0; i < stlRecent->count; ++i) {
        char sz[256];
        GetStlSz(stlRecent, i, sz);
        if (_stricmp(sz, szPath) == 0)
            return i;
    }
    return -1;
}

}  // namespace

void AddRecentPath(const char* szPath)
{
    if (!szPath || !szPath[0] || !FEnsureRecentList())
        return;
    int i = IRecent(szPath);
    if (i == 0)
        return;
    if (i > 0)
        DeleteFromStl(stlRecent, i);
    FInsertSzInStl(stlRecent, 0, szPath, 0);
    while (stlRecent->count > cRecentFilesMax)
        DeleteFromStl(stlRecent, stlRecent->count - 1);
    InvalidateMenusOfCommand(504);
}

void AddRecentFile(Doc* pdoc)
{
    if (!pdoc || (pdoc->flags & (fDocScratch | fDocClip | fDocCmdOutput | fDocSearchResults)))
        return;
    char sz[256];
    GetDocPath(pdoc, sz);
    if (FAbsolutePath(sz))
        AddRecentPath(sz);
}

void RemoveRecentFile(const char* szPath)
{
    int i = szPath ? IRecent(szPath) : -1;
    if (i < 0)
        return;
    DeleteFromStl(stlRecent, i);
    InvalidateMenusOfCommand(504);
}

void AddRecentFiles(Stl* stlPaths)
{
    if (!stlPaths)
        return;
    for (int i = 0; i < stlPaths->count; ++i) {
        char sz[256];
        GetStlSz(stlPaths, i, sz);
        if (Doc* pdoc = PdocFromPath(sz))
            AddRecentFile(pdoc);
    }
}

const int32_t* RecentFilesSubmenu(int /*icmd*/)
{
    int c = 0;
    for (int key = 0; stlRecent && key < stlRecent->count && key < cRecentFilesMax; ++key)
        if (int icmd = IcmdFindAllocated(cmdUserRecentFile, key))
            rgRecentMenu[c++] = icmd;
    rgRecentMenu[c] = 0;
    return rgRecentMenu;
}

// ---- Last closed path, close-all counter ----

void RememberClosedDocPath(Doc* pdoc)
{
    char sz[256] = "";
    if (pdoc)
        GetDocPath(pdoc, sz);
    if (sz[0])
        SetRememberedPath(sz);
}
void ForgetClosedDocPath() { szLastClosed[0] = 0; }
void GetRememberedPath(char* szBuf) { snprintf(szBuf, 256, "%s", szLastClosed); }
void SetRememberedPath(const char* szPath) { snprintf(szLastClosed, sizeof szLastClosed, "%s", szPath ? szPath : ""); }
void EnterCloseAllFiles() { ++cCloseAll; }
void LeaveCloseAllFiles()
{
    if (cCloseAll > 0)
        --cCloseAll;
}
int CCloseAllCount() { return cCloseAll; }

// ---- Test seams ----

void SetChoosePathForTest(PfnChoosePathForTest pfn) { pfnChoosePathForTest = pfn; }
void SetFreeDiskSpaceForTest(int64_t cb) { cbFreeForTest = cb; }
void ResetFileCmdStateForTest()
{
    cUntitled = 0;
    fConfirmReadOnlyOverwrite = true;
}

// ---- Showing ----

void ShowDoc(Doc* pdoc, int32_t ln)
{
    if (!pdoc)
        return;
    if (ln >= 0 ? SwShowDocSetCaret(pdoc, ln, 0) : SwShowDoc(pdoc, ln) != nullptr)
        return;
    // With no window to show it in (no frame) the document becomes the current one.
    pdocCurrent = pdoc;
    pdoc->tickLastUse = ::GetTickCount();
}

void ShowDocOrActiveWindow(const char* szPath)
{
    Doc* pdoc = szPath ? PdocFromPath(szPath) : nullptr;
    if (!pdoc)
        if (Sw* psw = PswCurrent())
            pdoc = psw->pdoc;
    if (pdoc)
        ShowDoc(pdoc, -1);
}

namespace {

void FireDocEvent(const char* szEvent, Doc* pdoc)
{
    if (!strcmp(szEvent, "DocumentNew"))
        FireDocumentNew(pdoc);
    else if (!strcmp(szEvent, "DocumentOpen"))
        FireDocumentOpen(pdoc);
    else if (!strcmp(szEvent, "DocumentClose"))
        FireDocumentClose(pdoc);
}

}  // namespace

// ---- Opening ----

bool ResolveOpenPath(char* szName)
{
    NormalizePath(szName);
    if (FAbsolutePath(szName))
        return true;
    char szFull[256];
    if (!FBareFileName(szName)) {
        MakeFullPath(szName, szFull);
        char szDir[256];
        SplitPath(szFull, szDir, nullptr);
        if (!szFull[0] || !FDirExists(szDir))
            return false;
        strcpy(szName, szFull);
        return true;
    }
    // A bare name stands for the project symbol of that name; the symbol lookup does not name
    // files yet, so none is found.
    return false;
}

Doc* PdocOpenInteractive(const char* szPathIn, bool fShow, bool fOfferCreate, int32_t ln, int32_t iproj, int32_t /*flags*/,
                         int32_t codePage)
{
    if (!szPathIn || !szPathIn[0])
        return nullptr;
    char szPath[256];
    snprintf(szPath, sizeof szPath, "%s", szPathIn);
    if (!FAbsolutePath(szPath) && !ResolveOpenPath(szPath)) {
        char szFull[256];
        MakeFullPath(szPath, szFull);
        if (szFull[0])
            strcpy(szPath, szFull);
    }
    // The document takes the file's plain name: no "\\?\", no short names, no doubled separators.
    char szCanonical[256];
    if (FCanonicalFilePath(szPath, szCanonical))
        strcpy(szPath, szCanonical);
    ClearOperationErrors();
    Doc* pdoc = PdocFromPath(szPath);
    if (!pdoc) {
        char szStatus[300];
        snprintf(szStatus, sizeof szStatus, "Opening %s", szPath);
        StatusText(szStatus);
        bool fExists = FFileExists(szPath);
        Fn fnHeld = FnFindOpen(szPath);
        if (fnHeld != fnNil) {
            AlertWarning("Cannot open \"%s\"; it is already open for another purpose.", szPath);
            StatusText("");
            return nullptr;
        }
        if (fExists || !fOfferCreate) {
            ClearFileStatus(fsOpenNotFound);
            ErcClear();
            pdoc = codePage == -1 ? PdocOpen(szPath, iproj, true) : PdocOpenWithEncoding(szPath, iproj, true, codePage);
            if (!pdoc) {
                if (!fExists || (GrfFileStatus() & fsOpenNotFound))
                    AlertWarning("\"%s\" does not exist.", szPath);
                else if (FErcLowMemory())
                    AlertWarning("Not enough memory to open \"%s\".", szPath);
                else
                    AlertWarningWithError("There were errors opening \"%s\".", szPath);
                ErcClear();
            } else if (FErcLowMemory()) {
                DocFree(pdoc, false);
                pdoc = nullptr;
                AlertWarning("Not enough memory to open \"%s\".", szPath);
                ErcClear();
            }
        } else if (FAlertYesNo("\"%s\" does not exist.  Create it?", szPath)) {
            pdoc = PdocNew(szPath);
            if (pdoc) {
                pdoc->iproj = -1;
                if (codePage != -1)
                    pdoc->codePage = codePage;
            }
        }
        StatusText("");
        if (!pdoc)
            return nullptr;
    }
    RemoveId(deferredIds, pdoc->docId);
    pdoc->tickLastUse = ::GetTickCount();
    if (fShow)
        ShowDoc(pdoc, ln);
    return pdoc;
}

Doc* PdocOpenInteractiveInProject(const char* szPath, int32_t /*reserved1*/, int32_t /*reserved2*/, int32_t codePage)
{
    return PdocOpenInteractive(szPath, false, false, -1, iprojCurrent, 0, codePage);
}

namespace {

// Reloads a document in another encoding; asked first by the callers.
bool FReloadInEncoding(Doc* pdoc, int32_t codePage)
{
    if (FNeverSaved(pdoc) || !FFileBacked(pdoc)) {
        pdoc->codePage = codePage;
        return true;
    }
    int32_t cpOld = pdoc->codePage;
    if (!DocSetEncodingAndReload(pdoc, codePage)) {
        pdoc->codePage = cpOld;
        return false;
    }
    FireDocumentChanged(pdoc);
    return true;
}

}  // namespace

int OpenFileByName(char* szName, bool fSpecial, bool fShow, Doc** ppdoc, int32_t codePage)
{
    if (ppdoc)
        *ppdoc = nullptr;
    if (!szName || !szName[0])
        return 1;
    NormalizePath(szName);
    if (!FBareFileName(szName) && !FAbsolutePath(szName)) {
        char szFull[256];
        MakeFullPath(szName, szFull);
        char szDir[256];
        SplitPath(szFull, szDir, nullptr);
        if (!szFull[0] || !FDirExists(szDir)) {
            AlertWarning("Directory of %s does not exist.", szName);
            return 1;
        }
        strcpy(szName, szFull);
    } else if (FBareFileName(szName)) {
        char szFull[256];
        MakeFullPath(szName, szFull);
        if (szFull[0])
            strcpy(szName, szFull);
    }
    if (fSpecial && FHasExt(szName, ".corwork")) {
        if (!FCloseAllDocs(true, true))
            return 2;
        return FLoadWorkspace(szName, true) ? 0 : 1;
    }
    bool fReencode = false;
    if (codePage != -1) {
        if (Doc* pdocOpen = PdocFromPath(szName)) {
            char szTitle[256];
            Title(pdocOpen, szTitle);
            if ((pdocOpen->flags & fDocDirty) &&
                !FAlertYesNo("%s has unsaved changes. Are you sure you want to reload it and lose those changes?", szTitle))
                return 2;
            fReencode = pdocOpen->codePage != codePage;
        }
    }
    Doc* pdocWasOpen = PdocFromPath(szName);
    Doc* pdoc = PdocOpenInteractive(szName, fShow, fShow, -1, iprojCurrent, 0, codePage);
    if (!pdoc) {
        RemoveRecentFile(szName);
        return 1;
    }
    if (fReencode && !FReloadInEncoding(pdoc, codePage)) {
        AlertWarningWithError("There were errors opening \"%s\".", szName);
        return 1;
    }
    AddRecentFile(pdoc);
    if (!pdocWasOpen)
        FireDocEvent("DocumentOpen", pdoc);
    if (ppdoc)
        *ppdoc = pdoc;
    return 0;
}

int OpenFileInWindow(const char* szName)
{
    char sz[256];
    snprintf(sz, sizeof sz, "%s", szName ? szName : "");
    return OpenFileByName(sz, false, true, nullptr, -1);
}

int NewFileNamed(const char* szExt, bool fAsk)
{
    ++cUntitled;
    char szName[256];
    snprintf(szName, sizeof szName, "New%04d%s", cUntitled, szExt ? szExt : "");
    if (fAsk && (!FPromptString("New File", "New File Name?", szName) || FBlankSz(szName)))
        return 2;
    Doc* pdoc = PdocNew(szName);
    if (!pdoc)
        return 1;
    ShowDoc(pdoc, 0);
    FireDocEvent("DocumentNew", pdoc);
    return 0;
}

// ---- The Open filter ----

namespace {

char rgchOpenFilter[4000];

// The type's patterns joined by ";" with their separators normalised.
std::string PatternsOf(int idoctype)
{
    char szFilter[256];
    GetDocTypeFilter(idoctype, szFilter);
    std::string s;
    const char* pch = szFilter;
    while (*pch) {
        while (*pch == ';' || *pch == ' ')
            ++pch;
        const char* pchEnd = pch;
        while (*pchEnd && *pchEnd != ';')
            ++pchEnd;
        if (pchEnd > pch) {
            char sz[256];
            snprintf(sz, sizeof sz, "%.*s", static_cast<int>(pchEnd - pch), pch);
            NormalizePath(sz);
            if (sz[0]) {
                if (!s.empty())
                    s += ';';
                s += sz;
            }
        }
        pch = pchEnd;
    }
    return s;
}

}  // namespace

const char* BuildOpenFilter()
{
    // Rebuilt every time: installing a type table moves no change counter, and 300 types take
    // well under a millisecond.
    int cdt = CDocTypes();
    memset(rgchOpenFilter, 0, sizeof rgchOpenFilter);
    std::string known;
    for (int i = 0; i < cdt; ++i) {
        std::string pat = PatternsOf(i);
        if (pat.empty())
            continue;
        // "Known File Types\0" + list + "\0" + "All Files (*.*)\0*.*\0" + the final "\0".
        size_t cbWith = 17 + known.size() + (known.empty() ? 0 : 1) + pat.size() + 1 + 20 + 1;
        if (cbWith >= cbOpenFilterMax)
            break;
        if (!known.empty())
            known += ';';
        known += pat;
    }
    std::string out;
    auto pair = [&](const std::string& a, const std::string& b) {
        out += a;
        out += '\0';
        out += b;
        out += '\0';
    };
    pair("Known File Types", known.empty() ? "*.*" : known);
    pair("All Files (*.*)", "*.*");
    for (int i = 1; i < cdt; ++i) {
        std::string pat = PatternsOf(i);
        if (pat.empty())
            continue;
        char szName[256];
        GetDocType(i, nullptr, szName);
        if (out.size() + strlen(szName) + pat.size() + 3 >= cbOpenFilterMax)
            break;
        pair(szName, pat);
    }
    memcpy(rgchOpenFilter, out.data(), std::min(out.size(), sizeof rgchOpenFilter - 1));
    return rgchOpenFilter;
}

int CbOpenFilter(const char* szFilter)
{
    const char* pch = szFilter;
    while (*pch)
        pch += strlen(pch) + 1;
    return static_cast<int>(pch - szFilter) + 1;
}

namespace {

// The system Open dialog: each chosen file opened by name, stopping at the first failure.
int OpenFilesDialog(const char* szTitle, int32_t codePage)
{
    Stl* stl = HstlNew(8);
    if (!stl)
        return 1;
    char szPath[256] = "";
    int result = 2;
    if (pfnChoosePathForTest) {
        int kind = 5;
        if (pfnChoosePathForTest(szTitle ? szTitle : "Open", szPath, &kind))
            FAppendSzInStl(stl, szPath, 0);
    } else {
        FChooseOpenFiles(szTitle, BuildOpenFilter(), nullptr, szPath, stl, true, nullptr);
    }
    for (int i = 0; i < stl->count; ++i) {
        char sz[256];
        GetStlSz(stl, i, sz);
        result = OpenFileByName(sz, false, true, nullptr, codePage);
        if (result != 0)
            break;
    }
    FreeHstl(stl);
    return result;
}

}  // namespace

// ---- Save As path ----

int FChooseSavePath(const char* szTitle, char* szPath, bool fAllowOpen, int* pkind)
{
    int kind = pkind ? *pkind : 4;
    char szStart[256];
    snprintf(szStart, sizeof szStart, "%s", szPath);
    for (;;) {
        bool fChosen;
        int iFilter = kind <= 3 ? kind + 1 : 1;
        if (pfnChoosePathForTest) {
            int k = kind;
            fChosen = pfnChoosePathForTest(szTitle, szPath, &k);
            if (kind <= 3 && k >= 0 && k <= 3)
                iFilter = k + 1;
        } else if (FAlertsSuppressed()) {
            fChosen = false;   // nobody can answer the dialog
        } else {
            static const char szText[] =
                "Original Text Format\0*.*\0Windows Line Ending (CR/LF)\0*.*\0Unix Line Ending (LF)\0*.*\0"
                "Mac pre-OS X Line Ending (CR)\0*.*\0";
            static const char szAll[] = "All Files (*.*)\0*.*\0";
            static const char szWork[] = "Workspace Files (*.corwork)\0*.corwork;*.WK3\0";
            const char* szFilter = kind <= 3 ? szText : kind == 6 ? szWork : szAll;
            fChosen = FChooseSaveFile(szTitle, szFilter, kind == 6 ? "corwork" : nullptr, szPath, &iFilter);
        }
        if (!fChosen)
            return 2;
        char szFull[256];
        MakeFullPath(szPath, szFull);
        if (szFull[0])
            strcpy(szPath, szFull);
        if (!fAllowOpen && !FSameDocPath(szPath, szStart) && PdocFromPath(szPath)) {
            AlertWarning("File is already open: %s", szPath);
            if (pfnChoosePathForTest)
                return 2;   // a scripted answer would only repeat itself
            continue;
        }
        if (kind <= 3 && pkind)
            *pkind = iFilter >= 1 && iFilter <= 4 ? iFilter - 1 : 0;
        return 1;
    }
}

// ---- Saving ----

namespace {

bool FConfirmOverwriteReadOnly(const char* szPath)
{
    if (!fConfirmReadOnlyOverwrite)
        return true;
    if (!FAlertYesNo("Are you sure you want to overwrite a read-only file: %s", szPath))
        return false;
    fConfirmReadOnlyOverwrite = false;
    return true;
}

// The Read Only File dialog.
enum { rokTryAgain = 20, rokSkip, rokSaveAs, rokOverwrite, rokCheckOut, rokText };
const DlgItem rgitReadOnly[] = {
    {1, 2, 2, 60, "", ditLabel, 0, rokText, 0, 0},
    {4, 2, 1, 14, "&Try Again", ditButton, difDefault | difEnds, rokTryAgain, 0, 0},
    {4, 17, 1, 14, "&Skip File", ditButton, difEnds, rokSkip, 0, 0},
    {4, 32, 1, 14, "&Cancel", ditButton, difEnds, dlgKeyCancel, 0, 0},
    {6, 2, 1, 14, "Save &As...", ditButton, difEnds, rokSaveAs, 0, 0},
    {6, 17, 1, 14, "Over&write!", ditButton, difEnds, rokOverwrite, 0, 0},
    {6, 32, 1, 14, "Check &Out...", ditButton, difEnds, rokCheckOut, 0, 0},
    {0, 0, 0, 0, nullptr, ditEnd, 0, 0, 0, 0},
};
const char* szReadOnlyText;

int32_t ReadOnlyProc(DlgRunState* prs, int msg, int /*key*/, intptr_t, intptr_t)
{
    if (msg == dlgmInit)
        DlgSetItemText(prs, rokText, szReadOnlyText);
    return 0;
}

int RunReadOnlyDialog(const char* szPath)
{
    char szText[600];
    snprintf(szText, sizeof szText, "Cannot save to read-only file: %s", szPath);
    if (FAlertsSuppressed())
        return dlgKeyCancel;
    szReadOnlyText = szText;
    DlgTable dt = {0, 0, 8, 64, "Read Only File", ReadOnlyProc, dlgfRowFirst, 0, rgitReadOnly};
    return DlgRun(&dt, 0, nullptr);
}

int64_t CbFree(const char* szPath)
{
    if (cbFreeForTest >= 0)
        return cbFreeForTest;
    char szDir[256];
    SplitPath(szPath, szDir, nullptr);
    ULARGE_INTEGER free{};
    wchar_t wsz[300];
    if (!::MultiByteToWideChar(CP_UTF8, 0, szDir[0] ? szDir : ".", -1, wsz, 300) ||
        !::GetDiskFreeSpaceExW(wsz, &free, nullptr, nullptr))
        return INT64_MAX;   // unknown: the write itself tells
    return static_cast<int64_t>(free.QuadPart);
}

int64_t CbSavedOfDoc(Doc* pdoc)
{
    int64_t cb = 0;
    const uint16_t* pcb = PcbLines(pdoc);
    for (int32_t ln = 0; ln < pdoc->cln; ++ln)
        cb += pcb[ln] == cbStoredHuge ? 65536 : pcb[ln];
    return cb;
}

// Runs "AtPostSave" when the custom commands define one; nothing runs while none is defined.
void RunPostSave(Doc* /*pdoc*/)
{
    char szFound[256];
    if (!FFindCustomCmd("AtPostSave", szFound))
        return;
    if (int icmd = IcmdFromName(szFound))
        RunCmd(icmd, 2);
}

}  // namespace

int SaveDocTo(Doc* pdoc, bool fSaveAs, const char* szExplicitPath)
{
    if (!pdoc)
        return 1;
    if (fSaveAs)
        RemoveId(saveNoAskIds, pdoc->docId);
    if (!fSaveAs && (pdoc->flags2 & fDoc2Snippet))
        return FDocSaveSnippet(pdoc) ? 0 : 2;
    if (FFileBacked(pdoc))
        DocUpdateReadOnly(pdoc);
    char szOwn[256], szTarget[256];
    GetDocPath(pdoc, szOwn);
    bool fExplicit = fSaveAs && szExplicitPath && szExplicitPath[0];
    if (fExplicit) {
        MakeFullPath(szExplicitPath, szTarget);
        if (!szTarget[0])
            snprintf(szTarget, sizeof szTarget, "%s", szExplicitPath);
        if (FFileReadOnly(szTarget)) {
            AlertWarning("\"%s\" is read-only.  Cannot save.", szTarget);
            return 1;
        }
    } else {
        strcpy(szTarget, szOwn);
    }
    int kind = 0;
    bool fAsk = fSaveAs && !fExplicit;
    // Saving over its own read-only file.
    if (!fExplicit && !fSaveAs && FFileBacked(pdoc) && FAbsolutePath(szOwn)) {
        if (FFileReadOnly(szOwn) && FileOpts().SaveOverRO && FConfirmOverwriteReadOnly(szOwn)) {
            FSetReadOnlyAttr(szOwn, 0);
            DocUpdateReadOnly(pdoc);
        }
        while (FFileReadOnly(szOwn)) {
            ShowDoc(pdoc, -1);
            BeepError();
            int key = RunReadOnlyDialog(szOwn);
            if (key == rokTryAgain) {
                DocUpdateReadOnly(pdoc);
                continue;
            }
            if (key == rokSkip)
                return saveNotSaved;
            if (key == rokSaveAs) {
                fAsk = true;
                break;
            }
            if (key == rokOverwrite) {
                if (FConfirmOverwriteReadOnly(szOwn))
                    FSetReadOnlyAttr(szOwn, 0);
                DocUpdateReadOnly(pdoc);
                continue;
            }
            if (key == rokCheckOut) {
                if (RunCmd(574, 0) && LastCmdResult() == 0)
                    DocUpdateReadOnly(pdoc);
                continue;
            }
            return 2;
        }
    }
    if (pdoc->flags2 & fDoc2LongLines) {
        char szTitle[256];
        Title(pdoc, szTitle);
        int r = AlertYesNoCancel("\"%s\" contained long lines that were truncated when the file was opened.  OK to save it "
                                 "that way?",
                                 szTitle);
        if (r == 2)
            return 2;
        if (r == 4)
            return saveNotSaved;
    }
    if ((pdoc->flags & fDocCmdOutput) && pdoc->hstOutputFile && !fExplicit)
        fAsk = true;
    if (FSaveNoAsk(pdoc) && !fSaveAs)
        fAsk = false;
    else if (FNeverSaved(pdoc))
        fAsk = true;
    if (fAsk) {
        char szTitle[256];
        snprintf(szTarget, sizeof szTarget, "%s", szOwn);
        if (FNeverSaved(pdoc) && !FAbsolutePath(szTarget)) {
            char szDir[256];
            GetCurDir(szDir);
            MakePath(szDir, szOwn, szTarget);
        }
        snprintf(szTitle, sizeof szTitle, "Save As");
        if (FChooseSavePath(szTitle, szTarget, false, &kind) != 1)
            return 2;
        fSaveAs = true;
        // A read-only file chosen in the dialog is not written over behind the user's back.
        if (!FSameDocPath(szTarget, szOwn) && FFileReadOnly(szTarget)) {
            AlertWarning("\"%s\" is read-only.  Cannot save.", szTarget);
            return 1;
        }
    }
    // Disk space: the old file stays until the new one is written, so the whole document must fit.
    int64_t cbNeed = CbSavedOfDoc(pdoc);
    int64_t cbFree = CbFree(szTarget);
    if (cbFree < cbNeed) {
        AlertWarning("Not enough disk space to save \"%s\".  %ld more bytes are required.", szTarget,
                     static_cast<long>(cbNeed - cbFree));
        return 1;
    }
    ErcClear();
    bool fWasDirty = (pdoc->flags & fDocDirty) != 0;
    bool fOwnTarget = szOwn[0] && FSameDocPath(szOwn, szTarget) && FFileBacked(pdoc);
    int fOk = fOwnTarget ? FDocSave(pdoc, szTarget, kind, false) : FDocSaveAs(pdoc, szTarget, fSaveAs, kind);
    if (!fOk) {
        ShowErrorOnce("There was an error saving \"%s\".\nThe file is not saved.", szTarget);
        // Whatever the layer did, the edits are still unsaved.
        if (fWasDirty)
            pdoc->flags |= fDocDirty;
        return 1;
    }
    pdoc->flags &= ~fDocCmdOutput;
    pdoc->flags2 &= ~fDoc2LongLines;
    AddRecentFile(pdoc);
    RunPostSave(pdoc);
    return 0;
}

int SaveDoc(Doc* pdoc, bool fSaveAs) { return SaveDocTo(pdoc, fSaveAs, nullptr); }

int AskSaveChanges(Doc* pdoc)
{
    if (!pdoc || !(pdoc->flags & fDocDirty) || (pdoc->flags & fDocNoSave))
        return 0;
    if (!FSaveNoAsk(pdoc) && !fSaveModifiedAnswered) {
        ShowDoc(pdoc, -1);
        char szTitle[256];
        Title(pdoc, szTitle);
        int r = AlertYesNoCancel("Save changes to %s?", szTitle);
        if (r == 2)
            return 2;
        if (r == 4)
            return 0;
    }
    return SaveDocTo(pdoc, false, nullptr);
}

bool FDocNeedsSave(const Doc* pdoc)
{
    constexpr uint32_t fNeverAsked = fDocClip | fDocHidden | fDocScratch | fDocCmdOutput | fDocSearchResults | fDocNoSave;
    return (pdoc->flags & fDocDirty) && !(pdoc->flags & fNeverAsked) && pdoc != pdocClipboard;
}

// ---- Save Modified Files dialog ----

namespace {

enum { smkList = 20, smkLabel, smkSaveNone, smkSelectAll, smkDeselectAll, smkGoTo };
const DlgItem rgitSaveModified[] = {
    {0, 2, 1, 40, "Unsaved Files:", ditLabel, 0, smkLabel, 0, 0},
    {1, 2, 12, 50, nullptr, ditList, 0, smkList, 0, 0},
    {1, 54, 1, 16, "OK", ditButton, difDefault | difEnds, dlgKeyOk, 0, 0},
    {3, 54, 1, 16, "Save &None", ditButton, difEnds, smkSaveNone, 0, 0},
    {5, 54, 1, 16, "Cancel", ditButton, difEnds, dlgKeyCancel, 0, 0},
    {7, 54, 1, 16, "Select &All", ditButton, 0, smkSelectAll, 0, 0},
    {9, 54, 1, 16, "&Deselect All", ditButton, 0, smkDeselectAll, 0, 0},
    {11, 54, 1, 16, "&Go To", ditButton, difEnds, smkGoTo, 0, 0},
    {13, 54, 1, 16, "Help", ditButton, 0, dlgKeyHelp, 0, 0},
    {0, 0, 0, 0, nullptr, ditEnd, 0, 0, 0, 0},
};

struct SaveModifiedRow {
    Doc* pdoc;
    std::string text;
    bool fTicked;
};
struct SaveModifiedState {
    std::vector<SaveModifiedRow> rows;
    int rowGoTo = -1;
};
SaveModifiedState* psmsRunning;

bool FSaveModifiedCandidate(const Doc* pdoc)
{
    return FDocNeedsSave(pdoc) && !(pdoc->flags & fDocHidden);
}

int32_t SaveModifiedProc(DlgRunState* prs, int msg, int key, intptr_t p1, intptr_t p2)
{
    SaveModifiedState* ps = psmsRunning;
    if (!ps)
        return 0;
    HWND hList = HwndDlgItem(prs, smkList);
    switch (msg) {
    case dlgmInit: {
        LbOptions lo;
        LbInitOptions(&lo);
        for (int w : {0, 1, 2, 4, 6, 23})
            lo.w[w] = 1;
        lo.w[13] = 1;   // check boxes
        lo.w[21] = 1;
        LbSetOptions(hList, &lo);
        LbReload(hList);
        if (!ps->rows.empty())
            LbSetCurSel(hList, 0);
        return 0;
    }
    case dlgmRowCount:
        return key == smkList ? static_cast<int32_t>(ps->rows.size()) : 0;
    case dlgmRowText:
    case 20: {   // the row's text, and the text typing is matched against
        auto st = reinterpret_cast<unsigned char*>(p1);
        st[0] = 0;
        if (key == smkList && p2 >= 0 && p2 < static_cast<intptr_t>(ps->rows.size())) {
            StCutFromSz(ps->rows[p2].text.c_str(), st);
        }
        return 0;
    }
    case 70:
        return p2 >= 0 && p2 < static_cast<intptr_t>(ps->rows.size()) && ps->rows[p2].fTicked ? 1 : 0;
    case 71: {
        auto pn = reinterpret_cast<LbNotify*>(p1);
        if (pn && p2 >= 0 && p2 < static_cast<intptr_t>(ps->rows.size()))
            ps->rows[p2].fTicked = pn->w[0] != 0;
        return 0;
    }
    case dlgmCommand:
        if (key == smkSelectAll || key == smkDeselectAll) {
            for (SaveModifiedRow& r : ps->rows)
                r.fTicked = key == smkSelectAll;
            ::InvalidateRect(hList, nullptr, FALSE);
        } else if (key == smkGoTo || key == dlgKeyOk || key == smkSaveNone || key == dlgKeyCancel) {
            ps->rowGoTo = LbCurSel(hList);
        } else if (key == dlgKeyHelp) {
            DlgMarkHelpShown(prs);
        }
        return 0;
    }
    return 0;
}

// Runs the dialog over the documents that need saving: the key that ended it (dlgKeyOk, smkSaveNone,
// dlgKeyCancel, smkGoTo), the ticked documents, and for Go To the chosen one. 0 when no document
// qualifies.
int RunSaveModifiedFilesDialog(std::vector<Doc*>* pticked, Doc** ppdocGoTo, bool fExiting)
{
    SaveModifiedState st;
    for (Doc* pdoc = pdocFirst; pdoc; pdoc = pdoc->next) {
        if (!FSaveModifiedCandidate(pdoc))
            continue;
        char szTitle[256];
        Title(pdoc, szTitle);
        std::string s = szTitle;
        if (FNeverSaved(pdoc))
            s += " <new>";
        st.rows.push_back({pdoc, s, true});
    }
    if (st.rows.empty())
        return 0;
    std::stable_sort(st.rows.begin(), st.rows.end(),
                     [](const SaveModifiedRow& a, const SaveModifiedRow& b) { return _stricmp(a.text.c_str(), b.text.c_str()) < 0; });
    int key;
    if (FAlertsSuppressed()) {
        key = dlgKeyCancel;   // unseen: nothing is saved or closed unasked
    } else {
        SaveModifiedState* psOuter = psmsRunning;
        psmsRunning = &st;
        const char* szTitle = fExiting ? "Exit and Save Modified Files" : "Save Modified Files";
        DlgTable dt = {0, 0, 15, 72, szTitle, SaveModifiedProc, dlgfRowFirst, 0, rgitSaveModified};
        key = DlgRun(&dt, 0, nullptr);
        psmsRunning = psOuter;
    }
    for (const SaveModifiedRow& r : st.rows)
        if (r.fTicked && FDocOpen(r.pdoc))
            pticked->push_back(r.pdoc);
    if (ppdocGoTo)
        *ppdocGoTo = st.rowGoTo >= 0 && st.rowGoTo < static_cast<int>(st.rows.size()) ? st.rows[st.rowGoTo].pdoc : nullptr;
    return key;
}

bool FSaveAllCandidate(const Doc* pdoc)
{
    return (pdoc->flags & fDocDirty) && !(pdoc->flags & (fDocClip | fDocScratch | fDocNoSave)) && pdoc != pdocClipboard;
}

int32_t* PAutoSaveCount(int32_t docId)
{
    for (auto& pr : autoSaveCounts)
        if (pr.first == docId)
            return &pr.second;
    autoSaveCounts.push_back({docId, -1});
    return &autoSaveCounts.back().second;
}

}  // namespace

int SaveAllDocs(int icmd, bool fSinceLastAutoSave)
{
    if (!pdocCurrent) {
        return 0;
    }
    Doc* pdocWasCurrent = pdocCurrent;
    DocMoveToFront(pdocCurrent);
    const FileOptions& fo = FileOpts();
    bool fDeactivate = icmd == cmdSaveAllQuietly && fSinceLastAutoSave;
    std::vector<Doc*> marked;
    bool fAny = false;
    for (Doc* pdoc = pdocFirst; pdoc; pdoc = pdoc->next)
        fAny = fAny || FDocNeedsSave(pdoc);
    if (!fo.SaveAllPromptEach && !fo.SaveAllNoPrompt && !fDeactivate && fAny) {
        Doc* pdocGoTo = nullptr;
        int key = RunSaveModifiedFilesDialog(&marked, &pdocGoTo, AppRunState() == 2);
        if (key == smkGoTo) {
            ShowDoc(pdocGoTo, -1);
            return 2;
        }
        if (key == smkSaveNone)
            return 0;
        if (key == dlgKeyCancel)
            return 2;
    } else {
        for (Doc* pdoc = pdocFirst; pdoc; pdoc = pdoc->next)
            marked.push_back(pdoc);
    }
    // Walk in list order from the current document; each one is checked again, as saving one may
    // have closed or changed another.
    std::vector<int32_t> ids;
    for (Doc* pdoc = pdocFirst; pdoc; pdoc = pdoc->next)
        if (std::find(marked.begin(), marked.end(), pdoc) != marked.end())
            ids.push_back(pdoc->docId);
    for (int32_t id : ids) {
        Doc* pdoc = PdocFromDocId(id);
        if (!pdoc || !FSaveAllCandidate(pdoc))
            continue;
        int r;
        if (icmd == cmdSaveAllQuietly && fDeactivate) {
            int32_t* pcount = PAutoSaveCount(id);
            if (*pcount == DocChangeCount(pdoc))
                continue;
            *pcount = DocChangeCount(pdoc);
            if (FNeverSaved(pdoc))
                continue;
            r = SaveDocTo(pdoc, false, nullptr);
        } else if (fo.SaveAllPromptEach && !fo.SaveAllNoPrompt) {
            ShowDoc(pdoc, -1);
            r = AskSaveChanges(pdoc);
        } else if (!FNeverSaved(pdoc)) {
            r = SaveDocTo(pdoc, false, nullptr);
        } else {
            ShowDoc(pdoc, -1);
            r = AskSaveChanges(pdoc);
        }
        if (r == 1 || r == 2) {
            if (FDocOpen(pdocWasCurrent))
                ShowDoc(pdocWasCurrent, -1);
            return 2;
        }
    }
    if (FDocOpen(pdocWasCurrent))
        ShowDoc(pdocWasCurrent, -1);
    return 0;
}

bool FSaveAllPrompt(int /*cmd*/)
{
    bool fAny = false;
    for (Doc* pdoc = pdocFirst; pdoc; pdoc = pdoc->next)
        fAny = fAny || FDocNeedsSave(pdoc);
    if (!fAny)
        return false;
    std::vector<Doc*> ticked;
    if (FileOpts().SaveAllPromptEach) {
        for (Doc* pdoc = pdocFirst; pdoc; pdoc = pdoc->next)
            if (FDocNeedsSave(pdoc))
                ticked.push_back(pdoc);
        for (Doc* pdoc : ticked)
            if (FDocOpen(pdoc) && AskSaveChanges(pdoc) != 0)
                return true;
        return false;
    }
    Doc* pdocGoTo = nullptr;
    int key = RunSaveModifiedFilesDialog(&ticked, &pdocGoTo, true);
    if (key == smkGoTo) {
        ShowDoc(pdocGoTo, -1);
        return true;
    }
    if (key == dlgKeyCancel)
        return true;
    if (key == smkSaveNone)
        return false;
    for (Doc* pdoc : ticked) {
        if (!FDocOpen(pdoc))
            continue;
        // Anything left unsaved keeps the program open: the exit would lose it.
        if (SaveDocTo(pdoc, false, nullptr) != 0)
            return true;
    }
    return false;
}

// ---- Renaming, deleting, inserting ----

int RenameDocFile(Doc* pdoc, const char* szNewPath, bool fAskReplace)
{
    // "NUL" or "\\.\COM1" made full would be a file the user never meant, and the device is
    // never deleted as the file in the way.
    if (FPathNamesDevice(szNewPath)) {
        AlertWarning(ercNotAFile, szNewPath);
        return 1;
    }
    char szNew[256];
    MakeFullPath(szNewPath, szNew);
    if (!szNew[0])
        return 1;
    Doc* pdocOther = PdocFromPath(szNew);
    if (pdocOther && pdocOther != pdoc) {
        AlertWarning("The file name you specified is already in use by another open file. The file cannot be renamed.");
        return 2;
    }
    char szOld[256];
    GetDocPath(pdoc, szOld);
    if (FFileBacked(pdoc) && !FSameDocPath(szOld, szNew) && FFileExists(szNew)) {
        if (fAskReplace && !FAlertYesNo("OK to replace existing file: %s", szNew))
            return 2;
        if (!FDeleteFile(szNew)) {
            AlertWarning("Cannot delete %s", szNew);
            return 1;
        }
    }
    if (!FDocRename(pdoc, szNew)) {
        ShowErrorOnce("Cannot rename %s", szOld);
        return 1;
    }
    if ((pdoc->flags & fDocCmdOutput) && pdoc->hstOutputFile) {
        char szOut[256];
        GetDocOutputFile(pdoc, szOut);
        FDeleteFile(szOut);
        DocSetOutputFile(pdoc, nullptr);
        DocSetDirty(pdoc);
    }
    return 0;
}

int DeleteFileAndDoc(const char* szPath)
{
    CloseDeferredDocs(0, false);
    ContextWindowReleaseFile(szPath);
    if (Doc* pdoc = PdocFromPath(szPath)) {
        ShowDoc(pdoc, -1);
        const char* szQ = (pdoc->flags & fDocDirty)
                              ? "The file you selected to delete is currently open and modified.  Do you want to close and "
                                "delete the file? \n\n File: %s"
                              : "The file you selected to delete is currently open.  Do you want to close and delete the "
                                "file? \n\n File: %s";
        if (!FAlertYesNo(szQ, szPath) || !FCloseDocNoAsk(pdoc))
            return 2;
    }
    if (FnFindOpen(szPath) != fnNil)
        return 2;
    if (!FDeleteFile(szPath))
        return 1;
    // A record of a file that is gone would only make the project's next sync report it missing.
    if (iprojCurrent >= 0)
        RemoveFileFromProj(iprojCurrent, szPath);
    return 0;
}

// The whole text of the file replaces the selection of the current document's window (the
// start of the document when no window shows it), in one edit.
int InsertFileAtSelection(const char* szPath)
{
    Doc* pdocDst = pdocCurrent;
    if (!pdocDst)
        return 1;
    if (!FDocBeginEdit(pdocDst)) {
        if (FEditErrorPending())
            ReportEditError();
        return 1;
    }
    Doc* pdocWas = PdocFromPath(szPath);
    Doc* pdocSrc = pdocWas ? pdocWas : PdocOpenInteractive(szPath, false, false, -1, iprojCurrent, 0, -1);
    bool fOk = pdocSrc != nullptr;
    Doc* pdocCopy = nullptr;
    if (fOk && pdocSrc == pdocDst) {
        // Its own file into a document: the text as it stands before the insertion.
        pdocCopy = PdocNewCopy(pdocSrc, "$insertfile", false);
        if (pdocCopy)
            pdocCopy->flags |= fDocHidden | fDocScratch | fDocNoSave;
        fOk = pdocCopy != nullptr;
    }
    if (fOk) {
        Doc* pdocFrom = pdocCopy ? pdocCopy : pdocSrc;
        Sw* psw = SwFindByDoc(pdocDst);
        Sel selAt = {};
        if (psw)
            selAt = psw->sel;
        else
            SelSetPos(&selAt, 0, 0, 0, 0);
        selAt.doc = pdocDst;
        // An empty file loads as one empty line with a line end, like a file of one line end:
        // the size it was loaded at tells them apart.
        bool fEmpty = pdocFrom->cln <= 0 ||
                      (pdocFrom->cln == 1 && CchLineOfDoc(pdocFrom, 0) == 0 &&
                       (!(pdocFrom->flags & fDocFinalEol) ||
                        (!(pdocFrom->flags & fDocDirty) && FFileBacked(pdocFrom) && pdocFrom->stampLoaded.cb == 0)));
        if (fEmpty) {
            // Nothing to insert: the selection's text still goes.
            if (selAt.fExtended)
                fOk = SelDeleteText(&selAt) != 0;
        } else {
            Sel selOut = selAt;
            fOk = FPasteDoc(pdocFrom, &selAt, false, false, &selOut);
            if (fOk)
                selAt = selOut;
        }
        if (fOk && psw)
            SwSetSelFromSel(psw, &selAt);
    }
    if (pdocCopy)
        DocFree(pdocCopy, true);
    bool fEnded = FDocEndEdit(pdocDst);
    if (pdocSrc && !pdocWas && pdocSrc != pdocDst)
        FCloseDocNoAsk(pdocSrc);
    if (!fEnded || !fOk) {
        if (FEditErrorPending())
            ReportEditError();
        return 1;
    }
    return 0;
}

// ---- Closing ----

namespace {

bool FDocBusy(const Doc* pdoc) { return pdoc->editDepth > 0 || (pdoc->flags2 & fDoc2Parsing); }

void MoveCurrentOff(Doc* pdoc)
{
    if (pdocCurrent != pdoc)
        return;
    pdocCurrent = nullptr;
    if (Sw* psw = PswCurrent())
        if (psw->pdoc && psw->pdoc != pdoc)
            pdocCurrent = psw->pdoc;
    for (Doc* p = pdocFirst; p && !pdocCurrent; p = p->next)
        if (p != pdoc && !(p->flags & (fDocHidden | fDocScratch | fDocClip)))
            pdocCurrent = p;
}

bool FMarkAllowed()
{
    return !fClosingAll && static_cast<int>(deferredIds.size()) < cDeferredMax && cDocsOpen < cDocsOpenMax &&
           CFnsOpen() < cFilesOpenMax;
}

}  // namespace

bool FCloseDoc(Doc* pdoc, bool fAsk)
{
    if (!pdoc || !FDocOpen(pdoc))
        return true;
    bool fWasCurrent = pdoc == pdocCurrent;
    if (pdoc == pdocClipboard || (pdoc->flags & fDocScratch)) {
        DocSetHidden(pdoc, true);
        MoveCurrentOff(pdoc);
        return true;
    }
    if (FDocBusy(pdoc))
        return true;
    if ((pdoc->flags & fDocClip) && fAsk) {
        DocSetHidden(pdoc, true);
        MoveCurrentOff(pdoc);
        return true;
    }
    if (deferDepth > 0 && !(pdoc->flags & fDocDirty) && !(pdoc->flags2 & fDoc2Snippet) && FMarkDocForDeferredClose(pdoc) &&
        FDocMarkedForDeferredClose(pdoc))
        return true;
    if (FCustomCmdRunning(pdoc)) {
        if (fAsk && !FAlertYesNo("The custom command is still running.  Do you want to stop it?"))
            return false;
        pdoc->cmdRun->flags |= fCmdRunStopped;
    }
    if (fAsk) {
        int r = AskSaveChanges(pdoc);
        if (r != 0)
            return false;
        if (!FDocOpen(pdoc))
            return true;
    }
    // Other documents' lines that still read this file must move before it goes.
    if (pdoc->fnBacking != fnNil && pdoc->fnBacking != FnSwap()) {
        const FileInfo* pfi = PfiOfFn(pdoc->fnBacking);
        bool fLastUser = !pfi || pfi->cRef <= 1;
        if (fLastUser && (FFileRunsShared(pdoc->fnBacking) || (pdoc->flags & fDocLinesCopiedOut)) &&
            !FMoveSharedRuns(pdoc->fnBacking, pdoc)) {
            char szTitle[256];
            Title(pdoc, szTitle);
            AlertWarning("Out of disk space.  Unable to close \"%s\".  Try closing other files first.", szTitle);
            ClearEditError();
            ErcClear();
            return false;
        }
    }
    char szPath[256];
    GetDocPath(pdoc, szPath);
    RemoveId(deferredIds, pdoc->docId);
    RemoveId(saveNoAskIds, pdoc->docId);
    // An output document's capture file goes with it (its own close would come back here).
    char szCapture[256] = "";
    bool fDeleteFile = false;
    if (pdoc->flags & fDocCmdOutput) {
        GetDocOutputFile(pdoc, szCapture);
        fDeleteFile = cCloseAll == 0 && !FCustomCmdRunning(pdoc);
    }
    if (fWasCurrent)
        FireDocEvent("DocumentClose", pdoc);
    MoveCurrentOff(pdoc);
    ContextWindowDocClosing(pdoc);
    // No window may go on showing the freed document.
    DestroyDocWindows(pdoc);
    BookPalOnDocClosed(pdoc);
    DocFree(pdoc, fDeleteFile);
    if (szCapture[0])
        FDeleteFile(szCapture);
    return true;
}

bool FCloseDocNoAsk(Doc* pdoc) { return FCloseDoc(pdoc, false); }

bool FCloseAllDocs(bool fAsk, bool fSkipRunning)
{
    int32_t stateBefore = AppRunState();
    SetAppRunState(2);
    RecoveryHold();
    RememberClosedDocPath(pdocCurrent);
    bool fResult = true;
    bool fAnsweredBefore = fSaveModifiedAnswered;
    std::vector<Doc*> ticked;
    bool fDialog = false;
    auto finish = [&](bool f) {
        fClosingAll = false;
        fSaveModifiedAnswered = fAnsweredBefore;
        RecoveryRelease();
        SetAppRunState(stateBefore);
        return f;
    };
    bool fAny = false;
    for (Doc* pdoc = pdocFirst; pdoc; pdoc = pdoc->next)
        fAny = fAny || FDocNeedsSave(pdoc);
    if (fAsk && !FileOpts().SaveAllPromptEach && fAny) {
        Doc* pdocGoTo = nullptr;
        int key = RunSaveModifiedFilesDialog(&ticked, &pdocGoTo, stateBefore == 2 || cCloseAll > 0);
        if (key == smkGoTo) {
            ShowDoc(pdocGoTo, -1);
            return finish(false);
        }
        if (key == dlgKeyCancel)
            return finish(false);
        if (key == smkSaveNone) {
            fAsk = false;
        } else if (key == dlgKeyOk) {
            fDialog = true;
            for (Doc* pdoc : ticked) {
                if (!FDocOpen(pdoc))
                    continue;
                int r = SaveDocTo(pdoc, false, nullptr);
                if (r != 0)
                    return finish(false);   // failed, cancelled or left unsaved: nothing is closed unsaved
            }
        }
    }
    // After the dialog the unticked documents close without the question.
    if (fDialog) {
        fSaveModifiedAnswered = true;
        fAsk = false;
    }
    fClosingAll = true;
    // From the head each time: closing one document may close others with it.
    std::vector<Doc*> seen;
    for (;;) {
        Doc* pdoc = pdocFirst;
        while (pdoc && (std::find(seen.begin(), seen.end(), pdoc) != seen.end() ||
                        ((pdoc->flags & (fDocClip | fDocHidden)) == (fDocClip | fDocHidden)) ||
                        (pdoc == pdocClipboard) || ((pdoc->flags & fDocScratch) && (pdoc->flags & fDocHidden)) ||
                        (fSkipRunning && FCustomCmdRunning(pdoc))))
            pdoc = pdoc->next;
        if (!pdoc)
            break;
        seen.push_back(pdoc);
        if (!FCloseDoc(pdoc, fAsk)) {
            fResult = false;
            break;
        }
    }
    return finish(fResult);
}

void CloseOutputDocs()
{
    std::vector<int32_t> ids;
    for (Doc* pdoc = pdocFirst; pdoc; pdoc = pdoc->next)
        if (pdoc->flags & (fDocCmdOutput | fDocSearchResults))
            ids.push_back(pdoc->docId);
    for (int32_t id : ids)
        if (Doc* pdoc = PdocFromDocId(id))
            FCloseDoc(pdoc, true);
}

// ---- Deferred closing ----

void BeginDeferDocClose()
{
    if (!fClosingAll)
        ++deferDepth;
}

void EndDeferDocClose(bool fCloseNow, bool fInterrupt)
{
    if (deferDepth > 0 && --deferDepth == 0 && fCloseNow)
        CloseDeferredDocs(0, fInterrupt);
}

int DeferDocCloseDepth() { return deferDepth; }

bool FMarkDocForDeferredClose(Doc* pdoc)
{
    if (!pdoc || FHasId(deferredIds, pdoc->docId))
        return true;
    if (!FMarkAllowed())
        return false;
    deferredIds.push_back(pdoc->docId);
    return true;
}

bool FDocMarkedForDeferredClose(const Doc* pdoc) { return pdoc && FHasId(deferredIds, pdoc->docId); }

void CloseDeferredDocs(int32_t /*wIgnored*/, bool fInterrupt)
{
    int depthBefore = deferDepth;
    deferDepth = 0;
    std::vector<int32_t> ids = deferredIds;
    for (int32_t id : ids) {
        if (fInterrupt && FCheckInterrupt())
            break;
        Doc* pdoc = PdocFromDocId(id);
        RemoveId(deferredIds, id);
        // A marked document that was edited meanwhile loses the mark and stays open.
        if (!pdoc || (pdoc->flags & fDocDirty))
            continue;
        FCloseDoc(pdoc, false);
    }
    // Recount: ids of documents no longer open go.
    deferredIds.erase(std::remove_if(deferredIds.begin(), deferredIds.end(), [](int32_t id) { return !PdocFromDocId(id); }),
                      deferredIds.end());
    deferDepth = depthBefore;
    if (cDocsOpen > 1000)
        UnloadIdleDocs(0, fInterrupt);
}

void CloseDeferredDocsIfTooMany(bool fInterrupt)
{
    if (static_cast<int>(deferredIds.size()) >= cDeferredMax || cDocsOpen >= cDocsOpenMax || CFnsOpen() >= cFilesOpenMax)
        CloseDeferredDocs(0, fInterrupt);
}

void UnloadIdleDocs(uint32_t msIdle, bool fInterrupt)
{
    std::vector<int32_t> ids;
    uint32_t tickNow = ::GetTickCount();
    for (Doc* pdoc = pdocFirst; pdoc; pdoc = pdoc->next) {
        bool fClean = !(pdoc->flags & fDocDirty) || (pdoc->flags & fDocCompareCopy);
        if (!fClean || !FFileBacked(pdoc) || pdoc == pdocClipboard || pdoc == pdocCurrent)
            continue;
        if (pdoc->flags & (fDocScratch | fDocCmdOutput | fDocSearchResults | fDocClip))
            continue;
        if (FDocBusy(pdoc) || pdoc->viewHolds > 0 || FDocHasWindow(pdoc))
            continue;
        // While no source window exists the user's documents are shown by being open: only
        // hidden ones go.
        if (!PswFirst() && !(pdoc->flags & fDocHidden))
            continue;
        if (tickNow - pdoc->tickLastUse < msIdle)
            continue;
        ids.push_back(pdoc->docId);
    }
    for (int32_t id : ids) {
        if (fInterrupt && FCheckInterrupt())
            break;
        Doc* pdoc = PdocFromDocId(id);
        if (pdoc && !(pdoc->flags & fDocDirty))
            FCloseDoc(pdoc, false);
    }
}

// ---- Reloading ----

bool FReloadDoc(Doc* pdoc)
{
    // The reload starts the document's undo afresh: an open drag-line edit must not span it.
    EndDragLineSequence();
    if (!FDocReload(pdoc, true))
        return false;
    FireDocumentChanged(pdoc);
    return true;
}

bool FReloadsUnchangedDocsUnasked()
{
    const FileOptions& fo = FileOpts();
    return fo.ShareFiles && fo.ReloadFiles && !fo.PromptReload;
}

namespace {

void PushCaretHistory(Doc* pdoc)
{
    if (Sw* psw = PswCurrent())
        if (psw->pdoc == pdoc)
            HistoryPushCurPos();
}

}  // namespace

bool CheckDocsChangedOutside(bool fFromIdle, bool fSkipAsked)
{
    bool fYesAll = false, fNoAll = false;
    std::vector<int32_t> ids;
    for (Doc* pdoc = pdocFirst; pdoc; pdoc = pdoc->next)
        ids.push_back(pdoc->docId);
    const FileOptions& fo = FileOpts();
    for (int32_t id : ids) {
        Doc* pdoc = PdocFromDocId(id);
        if (!pdoc || !FFileBacked(pdoc) || pdoc->fnBacking == FnSwap() || (pdoc->flags & fDocCmdOutput) ||
            (pdoc->flags & fDocScratch))
            continue;
        char szPath[256];
        GetDocPath(pdoc, szPath);
        if (!FAbsolutePath(szPath))
            continue;
        if (fFromIdle && !fYesAll && !fNoAll && FCheckInterrupt())
            return false;
        FileStamp stamp{};
        if (!FGetPathStamp(szPath, &stamp))
            continue;
        if (FEqualFileStamps(&stamp, &pdoc->stampLoaded))
            continue;
        bool fAsked = FEqualFileStamps(&stamp, &pdoc->stampAsked);
        char szName[256];
        GetDocDisplayName(pdoc, szName);
        if (pdoc->flags & fDocDirty) {
            if (fFromIdle && (!fo.PromptReload || (fSkipAsked && fAsked)))
                continue;
            pdoc->stampAsked = stamp;
            if (fNoAll)
                continue;
            if (!FAlertYesNo("%s has been changed both inside AND outside of the editor.\n\nDo you want to reload the file and "
                             "lose changes made here?",
                             szName))
                continue;
        } else if (fo.PromptReload) {
            if (fSkipAsked && fAsked)
                continue;
            pdoc->stampAsked = stamp;
            if (fNoAll)
                continue;
            if (!fYesAll) {
                char szMsg[600];
                snprintf(szMsg, sizeof szMsg, "%s has been changed outside of Corlith.\n\nDo you want to reload the file?",
                         szName);
                int r = AlertYesNoAll("Corlith - Reload File", szMsg, 3);
                if (r == 4)
                    continue;
                if (r == 8) {
                    fNoAll = true;
                    continue;
                }
                if (r == 7)
                    fYesAll = true;
            }
        }
        if (!FReloadDoc(pdoc)) {
            AlertWarningWithError("There were errors opening \"%s\".", szPath);
            ErcClear();
        }
    }
    return true;
}

// ---- Select Encoding ----

namespace {

enum { sekLabel = 20, sekEdit, sekList };
const DlgItem rgitEncoding[] = {
    {0, 2, 1, 12, "Encoding:", ditLabel, 0, sekLabel, 0, 0},
    {1, 2, 1, 40, nullptr, ditEdit, 0, sekEdit, 0, 256},
    {3, 2, 12, 40, nullptr, ditList, difCentre, sekList, 0, 0},
    {1, 44, 1, 14, "OK", ditButton, difDefault | difEnds | difReadBack, dlgKeyOk, 0, 0},
    {3, 44, 1, 14, "Cancel", ditButton, difEnds, dlgKeyCancel, 0, 0},
    {5, 44, 1, 14, "Help", ditButton, 0, dlgKeyHelp, 0, 0},
    {0, 0, 0, 0, nullptr, ditEnd, 0, 0, 0, 0},
};
struct EncodingState {
    const char* szButton;
    int32_t cpStart;
    int row = -1;
    bool fSetting = false;
};
EncodingState* pesRunning;

void EncodingRowText(int i, unsigned char* st)
{
    unsigned char stCat[256];
    GetCodePageListText(i, stCat, true);
    std::string s(reinterpret_cast<const char*>(stCat + 1), stCat[0]);
    size_t tab = s.find('\t');
    std::string name = tab == std::string::npos ? s : s.substr(0, tab);
    std::string num = tab == std::string::npos ? "-" : s.substr(tab + 1);
    std::string row = num + "\t" + name;
    StCutFromSz(row.c_str(), st);
}

void EncodingSelected(DlgRunState* prs, EncodingState* ps, int row)
{
    ps->row = row;
    DlgEnableItem(prs, dlgKeyOk, row >= 0);
    if (row >= 0) {
        char sz[256];
        GetCodePageName(CodePageOfIndex(row), sz);
        ps->fSetting = true;
        DlgSetItemText(prs, sekEdit, sz);
        ps->fSetting = false;
    }
}

void SelectEncodingRow(HWND hList, int row)
{
    Plex* ppl = HplNew(sizeof(int32_t), 1, false);
    int32_t r = row;
    if (ppl && FAppendToPl(ppl, &r))
        LbSetSelection(hList, ppl);
    else
        FreeHpl(ppl);
    LbSetCurSel(hList, row);
}

// The row a typed text names: a code page number, else the first encoding whose name starts
// with it; -1 for neither. The rows are in the code pages' order, not their texts', so the
// list's own prefix search cannot find them.
int RowOfTypedEncoding(const char* szIn)
{
    std::string s = szIn;
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.pop_back();
    size_t ich = s.find_first_not_of(" \t");
    if (ich == std::string::npos)
        return -1;
    s = s.substr(ich);
    if (s.size() <= 9 && s.find_first_not_of("0123456789") == std::string::npos)
        return IndexOfCodePage(atoi(s.c_str()));
    for (int i = 0; i < CCodePages(); ++i) {
        char sz[256];
        GetCodePageName(CodePageOfIndex(i), sz);
        if (_strnicmp(sz, s.c_str(), s.size()) == 0)
            return i;
    }
    return -1;
}

int32_t EncodingProc(DlgRunState* prs, int msg, int key, intptr_t p1, intptr_t p2)
{
    EncodingState* ps = pesRunning;
    if (!ps)
        return 0;
    HWND hList = HwndDlgItem(prs, sekList);
    switch (msg) {
    case dlgmInit: {
        DlgSetItemText(prs, dlgKeyOk, ps->szButton);
        LbOptions lo;
        LbInitOptions(&lo);
        for (int w : {0, 1, 2, 4, 6, 23})
            lo.w[w] = 1;
        lo.w[10] = 1;   // the header
        lo.w[11] = 1;   // columns
        lo.w[21] = 1;
        LbSetOptions(hList, &lo);
        RECT rc;
        ::GetClientRect(hList, &rc);
        for (int i = 0; i < 2; ++i) {
            LbColumn col;
            LbColumnInit(&col);
            col.id = i;
            col.flags = lbcfResizable | (i == 1 ? lbcfStretch : 0);
            col.width = i == 0 ? (rc.right - rc.left) / 4 : (rc.right - rc.left) * 3 / 4;
            if (i == 0)
                LbSetColumn(hList, 0, &col);
            else
                LbAddColumn(hList, &col);
        }
        LbShowHeader(hList, true);
        LbFitStretchColumn(hList);
        LbReload(hList);
        int row = IndexOfCodePage(ps->cpStart);
        if (row >= 0)
            SelectEncodingRow(hList, row);
        EncodingSelected(prs, ps, row);
        return 0;
    }
    case dlgmRowCount:
        return key == sekList ? CCodePages() : 0;
    case dlgmRowText:
    case 20: {   // the row's text, and the text typing is matched against
        auto st = reinterpret_cast<unsigned char*>(p1);
        st[0] = 0;
        if (key == sekList && p2 >= 0 && p2 < CCodePages())
            EncodingRowText(static_cast<int>(p2), st);
        return 0;
    }
    case lbrColumnTitle: {
        auto pn = reinterpret_cast<LbNotify*>(p1);
        char* sz = pn ? reinterpret_cast<char*>(pn->w[0]) : nullptr;
        if (!sz)
            return 0;
        strcpy(sz, pn->w[1] == 0 ? "Code Page" : "Encoding");
        return static_cast<int32_t>(strlen(sz));
    }
    case dlgmCommand:
        if (key == sekList) {
            EncodingSelected(prs, ps, LbCurSel(hList));
        } else if (key == sekEdit && !ps->fSetting) {
            char sz[256];
            DlgGetItemText(prs, sekEdit, sz);
            int row = RowOfTypedEncoding(sz);
            if (row >= 0) {
                FLbFilterText(hList, "", 4);   // an earlier fragment's filter goes
                SelectEncodingRow(hList, row);
            } else {
                FLbSelectFromWindowText(hList, HwndDlgItem(prs, sekEdit), 4);
            }
            ps->row = LbCurSel(hList);
            DlgEnableItem(prs, dlgKeyOk, ps->row >= 0);
        } else if (key == dlgKeyOk) {
            ps->row = LbCurSel(hList);
            if (ps->row < 0)
                DlgKeepOpen(prs);
        } else if (key == dlgKeyHelp) {
            DlgMarkHelpShown(prs);
        }
        return 0;
    case dlgmDoubleClick:
        if (key == sekList && LbCurSel(hList) >= 0)
            DlgPressItem(prs, dlgKeyOk);
        return 0;
    }
    return 0;
}

}  // namespace

int32_t ChooseEncoding(const char* szTitle, const char* szButton, int32_t cpStart)
{
    if (FAlertsSuppressed() || CCodePages() == 0)
        return -1;
    EncodingState st;
    st.szButton = szButton ? szButton : "OK";
    st.cpStart = cpStart;
    EncodingState* psOuter = pesRunning;
    pesRunning = &st;
    DlgTable dt = {0, 0, 16, 60, szTitle ? szTitle : "Select Encoding", EncodingProc, dlgfRowFirst, 0, rgitEncoding};
    int key = DlgRun(&dt, 0, nullptr);
    pesRunning = psOuter;
    if (key != dlgKeyOk || st.row < 0)
        return -1;
    return CodePageOfIndex(st.row);
}

// ---- The commands ----

namespace {

int CmdSave(int icmd)
{
    Doc* pdoc = pdocCurrent;
    if (!pdoc)
        return 1;
    int r = SaveDocTo(pdoc, icmd == 60, nullptr);
    return r == saveNotSaved ? 0 : r;
}

int CmdSaveAsEncoding()
{
    Doc* pdoc = pdocCurrent;
    if (!pdoc)
        return 1;
    int32_t cp = ChooseEncoding("Save As Encoding", "Save As...", pdoc->codePage);
    if (cp == -1)
        return 2;
    int32_t cpOld = pdoc->codePage;
    pdoc->codePage = cp;
    int r = SaveDocTo(pdoc, true, nullptr);
    if (r != 0) {
        pdoc->codePage = cpOld;
        return 2;
    }
    return 0;
}

int CmdSaveACopy()
{
    Doc* pdoc = pdocCurrent;
    if (!pdoc)
        return 1;
    char szPath[256], szName[256], szDir[256], szCopy[256];
    GetDocPath(pdoc, szPath);
    SplitPath(szPath, szDir, szName);
    snprintf(szCopy, sizeof szCopy, "Copy of %s", szName[0] ? szName : szPath);
    Doc* pdocCopy = PdocNewCopy(pdoc, szCopy, false);
    if (!pdocCopy)
        return 1;
    pdocCopy->codePage = pdoc->codePage;
    pdocCopy->lineEndKind = pdoc->lineEndKind;
    int r = SaveDocTo(pdocCopy, true, nullptr);
    if (r != 0) {
        FCloseDoc(pdocCopy, false);
        return 2;
    }
    ShowDoc(pdocCopy, -1);
    return 0;
}

int CmdClose()
{
    Doc* pdoc = pdocCurrent;
    if (!pdoc)
        return 1;
    RememberClosedDocPath(pdoc);
    if (FSaveNoAsk(pdoc))
        DocClearDirty(pdoc);
    return FCloseDoc(pdoc, true) ? 0 : 2;
}

int CmdNew()
{
    char szExt[256] = "";
    if (pdocCurrent) {
        char szPath[256];
        GetDocPath(pdocCurrent, szPath);
        const char* pchExt = PchExtOfPath(szPath);
        snprintf(szExt, sizeof szExt, "%s", pchExt);
    }
    return NewFileNamed(szExt, true);
}

int CmdOpenLast()
{
    if (!szLastClosed[0]) {
        BeepError();
        return 1;
    }
    char sz[256];
    strcpy(sz, szLastClosed);
    return PdocOpenInteractive(sz, true, true, -1, iprojCurrent, 0, -1) ? 0 : 1;
}

int CmdReload(int icmd)
{
    Doc* pdoc = pdocCurrent;
    if (!pdoc)
        return 2;
    char szTitle[256];
    Title(pdoc, szTitle);
    if (FNeverSaved(pdoc) || !FFileBacked(pdoc)) {
        AlertWarning("%s has not been saved yet.", szTitle);
        return 1;
    }
    if (icmd == 142) {
        if ((pdoc->flags & fDocDirty) && !FAlertYesNo("%s has been edited.\nReloading the file cannot be undone.\n\nOK to revert to "
                                                      "previously saved version and lose all changes?",
                                                      szTitle))
            return 2;
    } else if ((pdoc->flags & fDocDirty) &&
               !FAlertYesNo("%s has been changed since it was first opened.\nRestoring will lose ALL changes you made since it "
                            "was FIRST OPENED.\nOK to restore original version and lose all changes?",
                            szTitle)) {
        return 2;
    }
    if (!FReloadDoc(pdoc)) {
        ShowErrorOnce("There were errors opening \"%s\".", szTitle);
        return 1;
    }
    PushCaretHistory(pdoc);
    return 0;
}

int CmdReloadAsEncoding()
{
    Doc* pdoc = pdocCurrent;
    if (!pdoc)
        return 2;
    char szTitle[256];
    Title(pdoc, szTitle);
    if ((pdoc->flags & fDocDirty) &&
        !FAlertYesNo("%s has unsaved changes. Are you sure you want to reload it and lose those changes?", szTitle))
        return 2;
    int32_t cp = ChooseEncoding("Reload As Encoding", "Load", pdoc->codePage);
    if (cp == -1)
        return 2;
    if (FNeverSaved(pdoc) || !FFileBacked(pdoc) || (pdoc->flags & (fDocClip | fDocScratch))) {
        pdoc->codePage = cp;
        return 0;
    }
    if (FUnicodeCodePage(pdoc->codePage) && !FUnicodeCodePage(cp) &&
        !FAlertYesNo("%s appears to use Unicode encoding.\n\nAre you sure you want to reload with non-Unicode codepage?", szTitle))
        return 2;
    if (!FReloadInEncoding(pdoc, cp)) {
        ShowErrorOnce("There were errors opening \"%s\".", szTitle);
        return 1;
    }
    PushCaretHistory(pdoc);
    return 0;
}

// Saves when needed, then makes the saved file the document's new base.
int CheckpointDoc(Doc* pdoc)
{
    if ((pdoc->flags & fDocDirty) || FNeverSaved(pdoc)) {
        int r = SaveDoc(pdoc, false);
        if (r != 0)
            return 2;
    }
    char szPath[256];
    GetDocPath(pdoc, szPath);
    if (!(pdoc->flags & fDocDirty) && FFileBacked(pdoc) && FAbsolutePath(szPath) && !FReloadDoc(pdoc))
        return 2;
    return 0;
}

int CmdCheckpointAll()
{
    if (SaveAllDocs(cmdSaveAll, false) != 0)
        return 2;
    std::vector<int32_t> ids;
    for (Doc* pdoc = pdocFirst; pdoc; pdoc = pdoc->next)
        if (!(pdoc->flags & (fDocClip | fDocScratch | fDocHidden)) && pdoc != pdocClipboard)
            ids.push_back(pdoc->docId);
    for (int32_t id : ids)
        if (Doc* pdoc = PdocFromDocId(id))
            if (CheckpointDoc(pdoc) != 0)
                return 2;
    return 0;
}

int CmdBackup()
{
    Doc* pdoc = pdocCurrent;
    if (!pdoc)
        return 1;
    char szTitle[256], szPath[256];
    Title(pdoc, szTitle);
    GetDocPath(pdoc, szPath);
    if (FNeverSaved(pdoc) || !FFileBacked(pdoc)) {
        AlertWarning("Cannot create a backup because %s has not been saved to disk yet.", szTitle);
        return 1;
    }
    char szBackup[256];
    BackupPathOfFile(szPath, szBackup);
    if (!szBackup[0]) {
        AlertWarning("Cannot create a backup of %s: no backup folder is set.", szTitle);
        return 1;
    }
    Doc* pdocCopy = PdocNewCopy(pdoc, szBackup, false);
    if (!pdocCopy)
        return 1;
    pdocCopy->codePage = pdoc->codePage;
    pdocCopy->lineEndKind = pdoc->lineEndKind;
    saveNoAskIds.push_back(pdocCopy->docId);
    int r = SaveDocTo(pdocCopy, true, szBackup);
    FCloseDoc(pdocCopy, false);
    return r == 0 ? 0 : 2;
}

int CmdSaveWorkspace()
{
    char szPath[256] = "";
    GetWorkspaceFilePath(szPath);
    int kind = 6;
    if (FChooseSavePath("Save Workspace", szPath, true, &kind) != 1)
        return 2;
    char szFull[256];
    MakeFullPath(szPath, szFull);
    if (szFull[0])
        strcpy(szPath, szFull);
    ChangeExt(szPath, ".corwork");
    if (!FWriteWorkspaceFile(szPath)) {
        ShowErrorOnce("The workspace file %s could not be written.", szPath);
        return 1;
    }
    return 0;
}

int CmdLoadWorkspace()
{
    char szPath[256] = "";
    bool fChosen;
    if (pfnChoosePathForTest) {
        int kind = 6;
        fChosen = pfnChoosePathForTest("Open Workspace File", szPath, &kind);
    } else {
        fChosen = FChooseOpenFile("Open Workspace File", "Workspace Files (*.corwork)\0*.corwork;*.WK3\0", ".corwork", szPath);
    }
    if (!fChosen)
        return 2;
    if (!FCloseAllDocs(true, true))
        return 2;
    return FLoadWorkspace(szPath, true) ? 0 : 2;
}

int CmdCloseOthers()
{
    Doc* pdocKeep = pdocCurrent;
    if (!pdocKeep)
        return 0;
    std::vector<int32_t> ids;
    for (Doc* pdoc = pdocFirst; pdoc; pdoc = pdoc->next)
        if (pdoc != pdocKeep && !(pdoc->flags & (fDocHidden | fDocScratch)) && pdoc != pdocClipboard)
            ids.push_back(pdoc->docId);
    for (int32_t id : ids) {
        Doc* pdoc = PdocFromDocId(id);
        if (!pdoc)
            continue;
        ShowDoc(pdoc, -1);
        RememberClosedDocPath(pdoc);
        if (!FCloseDoc(pdoc, true))
            break;
    }
    if (FDocOpen(pdocKeep))
        ShowDoc(pdocKeep, -1);
    return 0;
}

int CmdRename()
{
    Doc* pdoc = pdocCurrent;
    if (!pdoc)
        return 1;
    char szPath[256], szTitle[300];
    GetDocPath(pdoc, szPath);
    snprintf(szTitle, sizeof szTitle, "Rename %s", szPath);
    int kind = 4;
    if (FChooseSavePath(szTitle, szPath, false, &kind) != 1)
        return 2;
    return RenameDocFile(pdoc, szPath, true);
}

// Save Selection: the selection's text goes at the end of the output document of the chosen
// path (after an empty line when it holds text), which is then saved there and shown.
int SaveSelectionCmd()
{
    Sw* psw = pdocCurrent ? SwFindByDoc(pdocCurrent) : nullptr;
    if (!psw)
        return 1;
    char szPath[256] = "";
    int kind = 4;
    if (FChooseSavePath("Save Selection", szPath, true, &kind) != 1)
        return 2;
    Sel sel = psw->sel;
    Doc* pdocOut = PdocGetOutputBuffer(szPath, false, false);
    if (!pdocOut)
        return 2;
    Doc* pdocText = PdocTempBuffer();
    if (!pdocText || !FCopySelToDoc(pdocText, &sel) || pdocText->cln <= 0)
        return 1;
    if (!FDocBeginEdit(pdocOut))
        return 1;
    bool fEmpty = pdocOut->cln == 0 || (pdocOut->cln == 1 && CchLineOfDoc(pdocOut, 0) == 0);
    int32_t clnWas = pdocOut->cln;
    bool fOk = fEmpty ? FDocCopyLines(pdocText, 0, pdocText->cln, pdocOut, 0, clnWas)
                      : FDocInsertLineSz(pdocOut, clnWas, "") &&
                            FDocCopyLines(pdocText, 0, pdocText->cln, pdocOut, clnWas + 1, 0);
    if (!FDocEndEdit(pdocOut) || !fOk)
        return 1;
    if (SaveDocTo(pdocOut, true, szPath) != 0)
        return 1;
    ShowDoc(pdocOut, -1);
    return 0;
}

int CmdRecentFile(int icmd)
{
    int key = GetAllocatedCmdKey(icmd);
    if (!stlRecent || key < 0 || key >= stlRecent->count)
        return 1;
    char sz[256];
    GetStlSz(stlRecent, key, sz);
    Doc* pdoc = PdocOpenInteractive(sz, true, false, -1, iprojCurrent, 0, -1);
    if (!pdoc)
        return 1;
    AddRecentFile(pdoc);
    return 0;
}

}  // namespace

int FileCmd(int icmd)
{
    if (icmd >= icmdUserFirst) {
        CmdInfo info;
        FillCmdInfo(icmd, &info, nullptr, false, true);
        if (info.icmd == cmdUserRecentFile)
            return CmdRecentFile(icmd);
        if (info.icmd == cmdUserWindow)
            return ActivateWindowEntry(icmd);
        return CmdNotAvailable(icmd);
    }
    switch (icmd) {
    case 1: return CmdOpenLast();
    case 34: return CmdRename();
    case 56: return CmdNew();
    case 57:
    case 294: return OpenFilesDialog(nullptr, -1);
    case 58: return CmdClose();
    case 59:
    case 60: return CmdSave(icmd);
    case 89:
    case 256: return SaveAllDocs(icmd, false);
    case 104:
        if (CmdClose() != 0)
            return 2;
        PushPendingCmd(57);
        return 0;
    case 115: return CmdSaveWorkspace();
    case 117: return FCloseAllDocs(true, false) ? 0 : 2;
    case 142:
    case 444: return CmdReload(icmd);
    case 357: return CmdBackup();
    case 371: return CheckDocsChangedOutside(false, false) ? 0 : 2;
    case 429: return CmdSaveACopy();
    case 442: return pdocCurrent ? CheckpointDoc(pdocCurrent) : 2;
    case 443: return CmdCheckpointAll();
    case 504: return 0;
    case 667: return CmdLoadWorkspace();
    case 811: return CmdCloseOthers();
    case 858: return CmdReloadAsEncoding();
    case 859: return CmdSaveAsEncoding();
    case 860: {
        int32_t cp = ChooseEncoding("Open As Encoding", "Open...", pdocCurrent ? pdocCurrent->codePage : FileOpts().DefaultEncoding);
        if (cp == -1)
            return 2;
        return OpenFilesDialog(nullptr, cp);
    }
    case 251: return InsertFileCmd();
    case 252: return SaveSelectionCmd();
    case 342: return iprojCurrent >= 0 ? LoadFileCmd() : OpenFilesDialog(nullptr, -1);
    case 293: {
        char szPath[256] = "";
        if (pdocCurrent)
            GetDocPath(pdocCurrent, szPath);
        bool fChosen;
        if (pfnChoosePathForTest) {
            int kind = 4;
            fChosen = pfnChoosePathForTest("Delete File", szPath, &kind);
        } else {
            fChosen = FChooseOpenFile("Delete File", nullptr, nullptr, szPath);
        }
        return fChosen ? DeleteFileAndDoc(szPath) : 2;
    }
    }
    // The window views are not run from here yet.
    return CmdNotAvailable(icmd);
}
