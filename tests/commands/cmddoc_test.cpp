// cmddoc_test.cpp: the file commands through the real document layer: saves and their failures,
// the questions of saving and closing, files changed by another process, recent files,
// workspaces, checkpoints, backups, and the Save Modified Files and Select Encoding dialogs.
#include <gtest/gtest.h>
#include "dlgsteps.h"
#include "docfixture.h"
#include "doctypes.h"
#include "testutil.h"
#include "commands/cmd.h"
#include "commands/cmddoc.h"
#include "doc/docedit.h"
#include "doc/docfetch.h"
#include "doc/docload.h"
#include "doc/doclines.h"
#include "display/sw.h"
#include "display/swmdi.h"
#include "display/swsel.h"
#include "doc/docsave.h"
#include "doc/undo.h"
#include "doc/workspace.h"
#include "project/project.h"
#include "shell/config.h"
#include "shell/dta.h"
#include "shell/hubinit.h"
#include "toolbox/codepage.h"
#include "toolbox/dlgalert.h"
#include "toolbox/erc.h"
#include "toolbox/file.h"
#include "toolbox/filepath.h"
#include "toolbox/reg.h"
#include "toolbox/stl.h"
#include "toolbox/util.h"
#include <windows.h>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

// ---- Scripted alerts and path choices ----

struct Asked {
    std::string text;
    int kind;
};
std::vector<Asked> asked;
std::vector<int> answers;   // for questions, in order; warnings answer OK by themselves

int AnswerFromScript(const char* sz, int kind, int)
{
    asked.push_back({sz, kind});
    if (kind == kalertWarning || kind == kalertOk)
        return IDOK;
    if (answers.empty()) {
        ADD_FAILURE() << "unexpected question: " << sz;
        return IDCANCEL;
    }
    int id = answers.front();
    answers.erase(answers.begin());
    return id;
}

struct PathChoice {
    std::string path;   // "" cancels
    int kind;           // -1 leaves it
};
std::vector<PathChoice> pathChoices;
std::vector<std::string> pathTitles;

bool ChoosePathFromScript(const char* szTitle, char* szPath, int* pkind)
{
    pathTitles.push_back(szTitle ? szTitle : "");
    if (pathChoices.empty() || pathChoices.front().path.empty()) {
        if (!pathChoices.empty())
            pathChoices.erase(pathChoices.begin());
        return false;
    }
    snprintf(szPath, 256, "%s", pathChoices.front().path.c_str());
    if (pathChoices.front().kind >= 0)
        *pkind = pathChoices.front().kind;
    pathChoices.erase(pathChoices.begin());
    return true;
}

int CountAsked(const std::string& part)
{
    int c = 0;
    for (const Asked& a : asked)
        c += a.text.find(part) != std::string::npos;
    return c;
}

// ---- Dialog helpers ----

struct FoundChild {
    const wchar_t* wszText;
    const wchar_t* wszClass;
    HWND hwnd;
};

BOOL CALLBACK FindChildProc(HWND hwnd, LPARAM lp)
{
    auto pf = reinterpret_cast<FoundChild*>(lp);
    wchar_t wsz[256];
    if (pf->wszClass) {
        ::GetClassNameW(hwnd, wsz, 256);
        if (!_wcsicmp(wsz, pf->wszClass)) {
            pf->hwnd = hwnd;
            return FALSE;
        }
    } else {
        ::GetWindowTextW(hwnd, wsz, 256);
        if (!wcscmp(wsz, pf->wszText)) {
            pf->hwnd = hwnd;
            return FALSE;
        }
    }
    return TRUE;
}

HWND HwndChild(DlgRunState* prs, const wchar_t* wszText, const wchar_t* wszClass = nullptr)
{
    FoundChild f = {wszText, wszClass, nullptr};
    ::EnumChildWindows(prs->hwnd, FindChildProc, reinterpret_cast<LPARAM>(&f));
    return f.hwnd;
}

// Clicks the button of that text (its access-key ampersand included).
void PressButton(DlgRunState* prs, const wchar_t* wszText)
{
    HWND h = HwndChild(prs, wszText);
    ASSERT_TRUE(h) << "no button";
    ::SendMessageW(prs->hwnd, WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(h), BN_CLICKED), reinterpret_cast<LPARAM>(h));
}

HWND HwndList(DlgRunState* prs) { return HwndChild(prs, nullptr, L"cor_Listbox"); }

// The owner protocol (message 2026) as the list itself would ask.
intptr_t ListAsk(DlgRunState* prs, int code, int row, intptr_t w0, intptr_t w1 = 0)
{
    HWND hList = HwndList(prs);
    LbNotify n = {};
    n.code = code;
    n.id = ::GetDlgCtrlID(hList);
    n.hwnd = hList;
    n.item = row;
    n.w[0] = w0;
    n.w[1] = w1;
    return ::SendMessageW(prs->hwnd, msgLbRequest, code, reinterpret_cast<LPARAM>(&n));
}

std::string ListRowText(DlgRunState* prs, int row)
{
    char sz[256] = "";
    ListAsk(prs, lbrText, row, reinterpret_cast<intptr_t>(sz));
    return sz;
}

// Selects a row as a click would: the list's selection, then its change notification.
void SelectListRow(DlgRunState* prs, int row)
{
    HWND hList = HwndList(prs);
    LbSetCurSel(hList, row);
    ::SendMessageW(prs->hwnd, WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(hList), LBN_SELCHANGE), reinterpret_cast<LPARAM>(hList));
}

// ---- Another process rewrites a file ----

TEST_CHILD(RewriteFile)
{
    std::string arg = szArg;
    size_t bar = arg.find('|');
    return FWriteWholeFile(arg.substr(0, bar), arg.substr(bar + 1)) ? 0 : 1;
}

void RewriteInOtherProcess(const std::string& path, const std::string& text)
{
    ASSERT_EQ(RunChild("RewriteFile", path + "|" + text), 0);
}

class FileCmds : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(FStartDlgsWithList()); }
    // Saves write this process's recovery file: it must not be left for the editor the later
    // tests start, which would take it for a crashed session's.
    static void TearDownTestSuite() { CloseRecoveryFile(); }
    void SetUp() override
    {
        ResetConfigurationDefaults();
        SetSaveWriteLimitForTest(-1);
        SetFreeDiskSpaceForTest(-1);
        ErcClear();
        ASSERT_TRUE(FRegSetSz(HkeyAppPaths(), "BackupDir", backups.Path().c_str()));
        ClearFolderBlock();
        asked.clear();
        answers.clear();
        pathChoices.clear();
        pathTitles.clear();
        SetAlertAnswerForTest(AnswerFromScript);
        SetChoosePathForTest(ChoosePathFromScript);
        ResumeAlerts();
        SetAppRunState(1);
        ResetFileCmdStateForTest();
    }
    void TearDown() override
    {
        SuppressAlerts();
        SetAlertAnswerForTest(nullptr);
        SetChoosePathForTest(nullptr);
        SetSaveWriteLimitForTest(-1);
        SetFreeDiskSpaceForTest(-1);
        while (DeferDocCloseDepth() > 0)
            EndDeferDocClose(false, false);
        pdocCurrent = nullptr;
        while (pdocFirst)
            DocFree(pdocFirst, false);
        SetRecentFilesList(nullptr);
        ::RegDeleteValueW(HkeyAppPaths(), L"BackupDir");
        ClearFolderBlock();
        ErcClear();
        FileOpts() = FileOptions();
        EXPECT_TRUE(answers.empty()) << "questions not asked: " << answers.size();
    }
    static std::string Bytes(const std::string& path)
    {
        std::string s;
        EXPECT_TRUE(FReadWholeFile(path, &s)) << path;
        return s;
    }
    static void Replace(Doc* pdoc, int32_t ln, const char* sz)
    {
        Sln sln;
        SlnFromSz(sz, &sln);
        ASSERT_TRUE(FDocReplaceLine(pdoc, ln, &sln));
    }
    Doc* Open(const std::string& path)
    {
        Doc* pdoc = PdocOpen(path.c_str(), -1, false);
        EXPECT_TRUE(pdoc) << path;
        return pdoc;
    }
    static bool FOpen(Doc* pdoc)
    {
        for (Doc* p = pdocFirst; p; p = p->next)
            if (p == pdoc)
                return true;
        return false;
    }
    TempDir dir;
    TempDir backups;
};

// ---- Saves ----

TEST_F(FileCmds, SaveAsInEachLineEndChoiceAndAMarkedUtf8FileComeBackByteForByte)
{
    struct Case {
        int kind;
        const char* want;
    } cases[] = {
        {0, "one\r\nTWO\r\nthree\r\n"},
        {1, "one\r\nTWO\r\nthree\r\n"},
        {2, "one\nTWO\nthree\n"},
        {3, "one\rTWO\rthree\r"},
    };
    for (const Case& c : cases) {
        std::string src = dir.Make("src" + std::to_string(c.kind) + ".txt", "one\r\ntwo\r\nthree\r\n");
        Doc* pdoc = Open(src);
        ASSERT_TRUE(pdoc);
        Replace(pdoc, 1, "TWO");
        std::string target = dir / ("out" + std::to_string(c.kind) + ".txt");
        pathChoices = {{target, c.kind}};
        EXPECT_EQ(SaveDocTo(pdoc, true, nullptr), 0) << c.kind;
        EXPECT_EQ(Bytes(target), c.want) << c.kind;
        EXPECT_FALSE(pdoc->flags & fDocDirty);
        EXPECT_EQ(pathTitles.back(), "Save As");
    }
    // A UTF-8 file with its mark, saved by the Save command after an edit.
    std::string path = dir.Make("bom.txt", "\xEF\xBB\xBFx\xC3\xA9\ny\n");
    Doc* pdoc = Open(path);
    ASSERT_TRUE(pdoc);
    pdocCurrent = pdoc;
    Replace(pdoc, 1, "Y");
    EXPECT_EQ(FileCmd(59), 0);
    EXPECT_EQ(Bytes(path), "\xEF\xBB\xBFx\xC3\xA9\nY\n");
    EXPECT_TRUE(asked.empty());
}

// A write that fails midway and a full disk: the old file stays byte for byte, the document
// keeps its edits and stays dirty, and the user hears of it once.
TEST_F(FileCmds, AFailedWriteOrAFullDiskKeepsTheOldFileAndTheEdits)
{
    struct Case {
        int64_t cbWriteLimit;
        int64_t cbFree;
        const char* message;
    } cases[] = {
        {5, -1, "There was an error saving \""},
        {-1, 3, "Not enough disk space to save \""},
    };
    const std::string old = "alpha\r\nbeta\r\ngamma\r\n";
    for (const Case& c : cases) {
        asked.clear();
        std::string path = dir.Make("f.txt", old);
        Doc* pdoc = Open(path);
        ASSERT_TRUE(pdoc);
        Replace(pdoc, 1, "BETA, much longer than before");
        SetSaveWriteLimitForTest(c.cbWriteLimit);
        SetFreeDiskSpaceForTest(c.cbFree);
        EXPECT_EQ(SaveDocTo(pdoc, false, nullptr), 1);
        SetSaveWriteLimitForTest(-1);
        SetFreeDiskSpaceForTest(-1);
        EXPECT_EQ(Bytes(path), old) << c.message;
        EXPECT_TRUE(pdoc->flags & fDocDirty);
        EXPECT_EQ(TextOf(pdoc), "alpha|BETA, much longer than before|gamma|");
        EXPECT_EQ(asked.size(), 1u);
        EXPECT_EQ(CountAsked(c.message), 1) << (asked.empty() ? "" : asked[0].text);
        EXPECT_FALSE(FErcPending());
        // Saved once the trouble is gone.
        EXPECT_EQ(SaveDocTo(pdoc, false, nullptr), 0);
        EXPECT_EQ(Bytes(path), "alpha\r\nBETA, much longer than before\r\ngamma\r\n");
        DocFree(pdoc, false);
    }
}

TEST_F(FileCmds, AFailedSaveAsOverAFileLeavesItWholeAndAReadOnlyTargetIsRefused)
{
    std::string target = dir.Make("target.txt", "the target's own bytes\r\n");
    Doc* pdoc = Open(dir.Make("src.txt", "src line\r\nmore\r\n"));
    ASSERT_TRUE(pdoc);
    Replace(pdoc, 0, "edited");
    SetSaveWriteLimitForTest(4);
    pathChoices = {{target, 0}};
    EXPECT_EQ(SaveDocTo(pdoc, true, nullptr), 1);
    SetSaveWriteLimitForTest(-1);
    EXPECT_EQ(Bytes(target), "the target's own bytes\r\n");
    EXPECT_TRUE(pdoc->flags & fDocDirty);
    EXPECT_EQ(CountAsked("There was an error saving"), 1);

    asked.clear();
    std::string ro = dir.Make("ro.txt", "read only\r\n");
    ASSERT_TRUE(FSetReadOnlyAttr(ro.c_str(), 1));
    EXPECT_EQ(SaveDocTo(pdoc, true, ro.c_str()), 1);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].text, "\"" + ro + "\" is read-only.  Cannot save.");
    EXPECT_EQ(Bytes(ro), "read only\r\n");
    FSetReadOnlyAttr(ro.c_str(), 0);
}

// A write cut at every byte, of a save under its own name and of a Save As over another file:
// the file written over keeps its bytes and the document its edits.
TEST_F(FileCmds, AWriteCutAtEveryByteNeverLosesTheFileOrTheEdits)
{
    const std::string old = "first\r\nsecond\r\nthird\r\n";
    const std::string want = "first\r\nSECOND, longer\r\nthird\r\n";
    const std::string otherOld = "another file's bytes\r\n";
    for (int64_t cb = 0; cb < static_cast<int64_t>(want.size()); ++cb) {
        for (bool fSaveAs : {false, true}) {
            asked.clear();
            std::string path = dir.Make("cut.txt", old);
            std::string other = dir.Make("other.txt", otherOld);
            Doc* pdoc = Open(path);
            ASSERT_TRUE(pdoc);
            Replace(pdoc, 1, "SECOND, longer");
            if (fSaveAs)
                pathChoices = {{other, 0}};
            SetSaveWriteLimitForTest(cb);
            int r = SaveDocTo(pdoc, fSaveAs, nullptr);
            SetSaveWriteLimitForTest(-1);
            EXPECT_EQ(r, 1) << cb << " " << fSaveAs;
            EXPECT_EQ(Bytes(path), old) << cb << " " << fSaveAs;
            EXPECT_EQ(Bytes(other), otherOld) << cb << " " << fSaveAs;
            EXPECT_TRUE(pdoc->flags & fDocDirty);
            EXPECT_EQ(TextOf(pdoc), "first|SECOND, longer|third|");
            EXPECT_EQ(asked.size(), 1u);
            // The next save goes through whole.
            if (fSaveAs)
                pathChoices = {{other, 0}};
            EXPECT_EQ(SaveDocTo(pdoc, fSaveAs, nullptr), 0) << cb << " " << fSaveAs;
            EXPECT_EQ(Bytes(fSaveAs ? other : path), want) << cb << " " << fSaveAs;
            DocFree(pdoc, false);
        }
    }
}

// A read-only file chosen in the Save As dialog is refused, not written over.
TEST_F(FileCmds, AReadOnlyFileChosenInTheSaveAsDialogIsLeftAlone)
{
    std::string ro = dir.Make("chosen.txt", "keep me\r\n");
    ASSERT_TRUE(FSetReadOnlyAttr(ro.c_str(), 1));
    Doc* pdoc = Open(dir.Make("mine.txt", "mine\r\n"));
    ASSERT_TRUE(pdoc);
    Replace(pdoc, 0, "changed");
    pathChoices = {{ro, 0}};
    EXPECT_EQ(SaveDocTo(pdoc, true, nullptr), 1);
    EXPECT_EQ(Bytes(ro), "keep me\r\n");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].text, "\"" + ro + "\" is read-only.  Cannot save.");
    EXPECT_TRUE(pdoc->flags & fDocDirty);
    FSetReadOnlyAttr(ro.c_str(), 0);
}

// Another process rewrote the file since it was loaded: saving asks first, and No keeps both the
// other process's bytes and the edits.
TEST_F(FileCmds, SavingOverAFileRewrittenByAnotherProcessAsksFirst)
{
    std::string path = dir.Make("shared.txt", "loaded\r\n");
    Doc* pdoc = Open(path);
    ASSERT_TRUE(pdoc);
    Replace(pdoc, 0, "edited here");
    RewriteInOtherProcess(path, "written by the other process\r\n");
    // The question wants "yes" typed in: Cancel first, then the typed answer.
    std::string question;
    auto answer = [&](const wchar_t* wszTyped) {
        return [&question, wszTyped](DlgRunState* prs) {
            EXPECT_TRUE(HwndChild(prs, nullptr, L"Edit"));
            FoundChild f = {nullptr, L"Static", nullptr};
            ::EnumChildWindows(prs->hwnd, FindChildProc, reinterpret_cast<LPARAM>(&f));
            wchar_t wsz[600] = L"";
            if (f.hwnd)
                ::GetWindowTextW(f.hwnd, wsz, 600);
            question = Utf8FromWsz(wsz);
            if (wszTyped) {
                ::SetWindowTextW(HwndChild(prs, nullptr, L"Edit"), wszTyped);
                PressDlgKey(prs, dlgKeyOk);
            } else {
                PressDlgKey(prs, dlgKeyCancel);
            }
        };
    };
    EXPECT_EQ(RunWithDlgSteps({answer(nullptr)}, [&] { return SaveDocTo(pdoc, false, nullptr); }), 1);
    EXPECT_NE(question.find("has been changed outside of Corlith since it was loaded."), std::string::npos) << question;
    EXPECT_EQ(CountAsked("There was an error saving"), 1);
    EXPECT_EQ(Bytes(path), "written by the other process\r\n");
    EXPECT_TRUE(pdoc->flags & fDocDirty);
    EXPECT_EQ(TextOf(pdoc), "edited here|");
    EXPECT_EQ(RunWithDlgSteps({answer(L"yes")}, [&] { return SaveDocTo(pdoc, false, nullptr); }), 0);
    EXPECT_EQ(Bytes(path), "edited here\r\n");
}

// The Read Only File dialog: every button does what it says.
TEST_F(FileCmds, TheReadOnlyFileDialogsSixButtons)
{
    struct Case {
        const wchar_t* button;
        int result;
        bool fSavedOwn;
    } cases[] = {
        {L"&Try Again", 0, true},   // the attribute is cleared before the press
        {L"&Skip File", saveNotSaved, false},
        {L"&Cancel", 2, false},
        {L"Save &As...", 0, false},
        {L"Over&write!", 0, true},
        {L"Check &Out...", 2, false},   // nothing checks files out: the dialog comes back, then Cancel
    };
    int i = 0;
    for (const Case& c : cases) {
        asked.clear();
        std::string name = "ro" + std::to_string(i++) + ".txt";
        std::string path = dir.Make(name, "old\r\n");
        Doc* pdoc = Open(path);
        ASSERT_TRUE(pdoc);
        Replace(pdoc, 0, "new");
        ASSERT_TRUE(FSetReadOnlyAttr(path.c_str(), 1));
        std::string other = dir / ("other" + name);
        std::vector<DlgStep> steps;
        std::wstring button = c.button;
        steps.push_back([button, path](DlgRunState* prs) {
            EXPECT_TRUE(HwndChild(prs, WszFromUtf8("Cannot save to read-only file: " + path).c_str()));
            if (button == L"&Try Again")
                FSetReadOnlyAttr(path.c_str(), 0);
            PressButton(prs, button.c_str());
        });
        if (button == L"Check &Out...")
            steps.push_back([](DlgRunState* prs) { PressButton(prs, L"&Cancel"); });
        if (button == L"Over&write!")
            answers = {IDYES};   // "Are you sure you want to overwrite a read-only file: %s"
        if (button == L"Save &As...")
            pathChoices = {{other, 0}};
        int r = RunWithDlgSteps(steps, [&] { return SaveDocTo(pdoc, false, nullptr); });
        EXPECT_EQ(r, c.result) << Utf8FromWsz(button);
        EXPECT_EQ(Bytes(path), c.fSavedOwn ? "new\r\n" : "old\r\n") << Utf8FromWsz(button);
        if (button == L"Save &As...")
            EXPECT_EQ(Bytes(other), "new\r\n");
        EXPECT_EQ((pdoc->flags & fDocDirty) != 0, c.result != 0) << Utf8FromWsz(button);
        FSetReadOnlyAttr(path.c_str(), 0);
        DocFree(pdoc, false);
    }
}

// Documents the user chose not to save stay open with their edits, whichever way they close.
TEST_F(FileCmds, NotSavedOrCancelledDocumentsStayOpenWhenClosed)
{
    struct Case {
        std::vector<int> answers;   // "Save changes to %s?", then the truncated-lines question
        bool fClosed;
    } cases[] = {
        {{IDCANCEL}, false},
        {{IDYES, IDNO}, false},
        {{IDYES, IDCANCEL}, false},
        {{IDNO}, true},
    };
    for (const Case& c : cases) {
        std::string path = dir.Make("t.txt", "short\r\n");
        Doc* pdoc = Open(path);
        ASSERT_TRUE(pdoc);
        Replace(pdoc, 0, "edited");
        pdoc->flags2 |= fDoc2LongLines;
        pdocCurrent = pdoc;
        answers = c.answers;
        EXPECT_EQ(FCloseDoc(pdoc, true), c.fClosed);
        EXPECT_EQ(FOpen(pdoc), !c.fClosed);
        EXPECT_EQ(Bytes(path), "short\r\n");
        if (!c.fClosed) {
            EXPECT_TRUE(pdoc->flags & fDocDirty);
            EXPECT_EQ(TextOf(pdoc), "edited|");
            DocFree(pdoc, false);
        }
    }
    EXPECT_EQ(CountAsked("Save changes to "), 4);
    EXPECT_EQ(CountAsked("contained long lines that were truncated"), 2);
    // The Save command reports a skipped save as done, the document still dirty.
    Doc* pdoc = Open(dir.Make("t2.txt", "x\r\n"));
    Replace(pdoc, 0, "y");
    pdoc->flags2 |= fDoc2LongLines;
    pdocCurrent = pdoc;
    answers = {IDNO};
    EXPECT_EQ(FileCmd(59), 0);
    EXPECT_TRUE(pdoc->flags & fDocDirty);
}

TEST_F(FileCmds, NewProposesTheNextUntitledNameWithTheCurrentExtension)
{
    Doc* pdoc = Open(dir.Make("a.c", "int a;\r\n"));
    ASSERT_TRUE(pdoc);
    pdocCurrent = pdoc;
    std::string proposed;
    int r = RunWithDlgSteps({[&](DlgRunState* prs) {
                                HWND hEdit = HwndChild(prs, nullptr, L"Edit");
                                ASSERT_TRUE(hEdit);
                                wchar_t wsz[256];
                                ::GetWindowTextW(hEdit, wsz, 256);
                                proposed = Utf8FromWsz(wsz);
                                PressDlgKey(prs, dlgKeyOk);
                            }},
                            [] { return FileCmd(56); });
    EXPECT_EQ(r, 0);
    EXPECT_EQ(proposed, "New0001.c");
    ASSERT_TRUE(pdocCurrent && pdocCurrent != pdoc);
    char sz[256];
    GetDocPath(pdocCurrent, sz);
    EXPECT_STREQ(sz, "New0001.c");
    // Saving the untitled one asks for a path; cancelling keeps it.
    pathChoices = {{"", -1}};
    EXPECT_EQ(SaveDocTo(pdocCurrent, false, nullptr), 2);
}

// A file already open, opened again under any other name of it, shows its one document; the
// document is named by the file's plain long path whatever name opened it first.
TEST_F(FileCmds, OpeningAnOpenFileUnderAnotherNameShowsItsDocument)
{
    ASSERT_TRUE(::CreateDirectoryW(WszFromUtf8(dir / "Long Folder Name").c_str(), nullptr));
    std::string path = dir.Make("Long Folder Name\\\xC3\x89t\xC3\xA9 Notes.c", "x\r\n");   // "Été Notes.c"
    wchar_t wsz[MAX_PATH];
    ASSERT_TRUE(::GetLongPathNameW(WszFromUtf8(path).c_str(), wsz, MAX_PATH));
    path = Utf8FromWsz(wsz);
    size_t ichName = path.rfind('\\') + 1;
    std::string folder = path.substr(0, ichName - 1);
    std::vector<std::string> names = {
        "\\\\?\\" + path,
        folder + "\\\\" + path.substr(ichName),
        folder + "//\xC3\xA9t\xC3\xA9 notes.C",
        folder + "\\\xC3\x89T\xC3\x89 NOTES.C",
        path,
    };
    if (::GetShortPathNameW(WszFromUtf8(path).c_str(), wsz, MAX_PATH) && wcschr(wsz, L'~'))
        names.insert(names.begin(), Utf8FromWsz(wsz));
    EXPECT_EQ(names.size(), 6u) << "no short name was made for " << path;
    Doc* pdoc = PdocOpenInteractive(names[0].c_str(), true, false, -1, -1, 0, -1);
    ASSERT_TRUE(pdoc);
    char sz[256];
    GetDocPath(pdoc, sz);
    EXPECT_EQ(sz, path);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        EXPECT_EQ(PdocOpenInteractive(name.c_str(), true, false, -1, -1, 0, -1), pdoc);
        EXPECT_EQ(PdocFromPath(name.c_str()), pdoc);
        EXPECT_EQ(pdocCurrent, pdoc);
    }
    EXPECT_EQ(cDocsOpen, 1);
    EXPECT_TRUE(asked.empty()) << asked[0].text;
    // Another file whose name only looks alike is another document.
    std::string other = dir.Make("Long Folder Name\\a[1].c", "y\r\n");
    std::string brace = dir.Make("Long Folder Name\\a{1}.c", "z\r\n");
    Doc* pdocOther = PdocOpenInteractive(other.c_str(), true, false, -1, -1, 0, -1);
    Doc* pdocBrace = PdocOpenInteractive(brace.c_str(), true, false, -1, -1, 0, -1);
    ASSERT_TRUE(pdocOther && pdocBrace);
    EXPECT_NE(pdocOther, pdocBrace);
    EXPECT_EQ(PdocFromPath(other.c_str()), pdocOther);
    EXPECT_EQ(PdocFromPath(brace.c_str()), pdocBrace);
}

// Renaming a file to another case of its own name is no replacing of another file: the file
// and its text stay, under the new spelling.
TEST_F(FileCmds, RenamingToAnotherCaseOfItsOwnNameKeepsTheFile)
{
    std::string path = dir.Make("\xC3\xA9t\xC3\xA9.txt", "summer\r\n");   // "été.txt"
    std::string upper = dir / "\xC3\x89T\xC3\x89.txt";
    Doc* pdoc = PdocOpenInteractive(path.c_str(), true, false, -1, -1, 0, -1);
    ASSERT_TRUE(pdoc);
    EXPECT_EQ(RenameDocFile(pdoc, upper.c_str(), false), 0);
    EXPECT_TRUE(asked.empty()) << asked[0].text;
    std::string bytes;
    EXPECT_TRUE(FReadWholeFile(upper, &bytes));
    EXPECT_EQ(bytes, "summer\r\n");
    char sz[256];
    GetDocPath(pdoc, sz);
    EXPECT_EQ(sz, upper);
    EXPECT_EQ(PdocFromPath(path.c_str()), pdoc);
}

TEST_F(FileCmds, OpeningAFileHeldForAnotherPurposeOrAMissingOne)
{
    std::string held = dir.Make("held.idx", "index bytes");
    Fn fn = OpenFn(held.c_str(), false, true, true, false);
    ASSERT_NE(fn, fnNil);
    EXPECT_EQ(PdocOpenInteractive(held.c_str(), true, true, -1, -1, 0, -1), nullptr);
    CloseFn(fn);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].text, "Cannot open \"" + held + "\"; it is already open for another purpose.");
    EXPECT_EQ(pdocFirst, nullptr);

    asked.clear();
    std::string missing = dir / "missing.c";
    answers = {IDNO};
    EXPECT_EQ(PdocOpenInteractive(missing.c_str(), true, true, -1, -1, 0, -1), nullptr);
    answers = {IDYES};
    Doc* pdoc = PdocOpenInteractive(missing.c_str(), true, true, -1, -1, 0, -1);
    ASSERT_TRUE(pdoc);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].text, "\"" + missing + "\" does not exist.  Create it?");
    EXPECT_EQ(pdocCurrent, pdoc);
    // The made document saves to its name without asking for a path.
    Replace(pdoc, 0, "made");
    EXPECT_EQ(SaveDocTo(pdoc, false, nullptr), 0);
    EXPECT_EQ(Bytes(missing), "made\r\n");
    EXPECT_TRUE(pathTitles.empty());
    // Without the offer, a missing file is only reported.
    asked.clear();
    std::string gone = dir / "gone.c";
    EXPECT_EQ(PdocOpenInteractive(gone.c_str(), false, false, -1, -1, 0, -1), nullptr);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].text, "\"" + gone + "\" does not exist.");
}

TEST_F(FileCmds, LoadFileWithoutAProjectOpensThroughTheSystemDialogIntoTheRecentFiles)
{
    ASSERT_EQ(iprojCurrent, -1);
    std::string path = dir.Make("picked.c", "p\r\n");
    pathChoices = {{path, -1}, {"", -1}};
    EXPECT_EQ(FileCmd(342), 0);
    ASSERT_EQ(pathTitles.size(), 1u);
    EXPECT_EQ(pathTitles[0], "Open");
    Doc* pdoc = PdocFromPath(path.c_str());
    ASSERT_TRUE(pdoc);
    EXPECT_EQ(pdocCurrent, pdoc);
    ASSERT_TRUE(PstlRecentFiles());
    char sz[256];
    GetStlSz(PstlRecentFiles(), 0, sz);
    EXPECT_EQ(std::string(sz), path);
    EXPECT_EQ(FileCmd(342), 2) << "cancelled";
}

// ---- Changed outside ----

// The idle pass's check. Any input pending in the queue (a pointer moved over one of the
// test's windows by another program on the display) would end it early, so it runs as if no
// input came.
bool FIdleCheckChangedOutside()
{
    BeginNoInterrupt();
    bool f = CheckDocsChangedOutside(true, true);
    EndNoInterrupt();
    return f;
}

TEST_F(FileCmds, FilesRewrittenByAnotherProcessAreReloadedAsAnswered)
{
    std::vector<std::string> paths;
    std::vector<Doc*> docs;
    for (int i = 0; i < 4; ++i) {
        paths.push_back(dir.Make("c" + std::to_string(i) + ".txt", "v1\r\n"));
        docs.push_back(Open(paths.back()));
        ASSERT_TRUE(docs.back());
    }
    for (int i = 0; i < 4; ++i)
        RewriteInOtherProcess(paths[i], "v2 from outside\r\n");
    // The open list is newest first: the last opened is asked first. Yes, then Yes to All.
    std::vector<std::string> titles;
    auto press = [&titles](int key) {
        return [key, &titles](DlgRunState* prs) {
            wchar_t wsz[100];
            ::GetWindowTextW(prs->hwnd, wsz, 100);
            titles.push_back(Utf8FromWsz(wsz));
            PressDlgKey(prs, key);
        };
    };
    bool f = RunWithDlgSteps({press(3), press(7)}, [] { return CheckDocsChangedOutside(false, false); });
    EXPECT_TRUE(f);
    for (Doc* pdoc : docs)
        EXPECT_EQ(TextOf(pdoc), "v2 from outside|");
    EXPECT_EQ(titles, (std::vector<std::string>{"Corlith - Reload File", "Corlith - Reload File"}));

    // No to All: none reloaded, and the idle check does not ask that stamp again.
    for (int i = 0; i < 4; ++i)
        RewriteInOtherProcess(paths[i], "v3 again from outside\r\n");
    RunWithDlgSteps({press(8)}, [] { return CheckDocsChangedOutside(false, true); });
    for (Doc* pdoc : docs)
        EXPECT_EQ(TextOf(pdoc), "v2 from outside|");
    RunWithDlgSteps({}, [] { return FIdleCheckChangedOutside(); });
    // A newer change is asked about; No leaves that one alone.
    RewriteInOtherProcess(paths[0], "v4 newest\r\n");
    RunWithDlgSteps({press(4)}, [] { return FIdleCheckChangedOutside(); });
    EXPECT_EQ(TextOf(docs[0]), "v2 from outside|");

    // A dirty document is asked the other question.
    Replace(docs[1], 0, "mine");
    RewriteInOtherProcess(paths[1], "v5 theirs\r\n");
    asked.clear();
    answers = {IDNO};
    CheckDocsChangedOutside(false, true);
    EXPECT_EQ(CountAsked("has been changed both inside AND outside of the editor."), 1);
    EXPECT_EQ(TextOf(docs[1]), "mine|");

    // Asking off: the clean one reloads unasked, the dirty one is left.
    FileOpts().PromptReload = 0;
    RewriteInOtherProcess(paths[2], "v6 quiet\r\n");
    RewriteInOtherProcess(paths[1], "v6 theirs again\r\n");
    asked.clear();
    RunWithDlgSteps({}, [] { return FIdleCheckChangedOutside(); });
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(TextOf(docs[2]), "v6 quiet|");
    EXPECT_EQ(TextOf(docs[1]), "mine|");
}

// ---- Recent files, workspaces, checkpoints, backups ----

TEST_F(FileCmds, RecentFilesKeepTheLatestTwentyOnceEachAndComeBackWithTheWorkspace)
{
    std::vector<std::string> paths;
    for (int i = 0; i < 25; ++i) {
        paths.push_back(dir.Make("r" + std::to_string(i) + ".txt", "x\r\n"));
        char sz[256];
        snprintf(sz, sizeof sz, "%s", paths.back().c_str());
        ASSERT_EQ(OpenFileByName(sz, false, true, nullptr, -1), 0);
    }
    Stl* stl = PstlRecentFiles();
    ASSERT_TRUE(stl);
    auto list = [&] {
        std::vector<std::string> v;
        for (int i = 0; i < PstlRecentFiles()->count; ++i) {
            char sz[256];
            GetStlSz(PstlRecentFiles(), i, sz);
            v.push_back(sz);
        }
        return v;
    };
    std::vector<std::string> v = list();
    ASSERT_EQ(v.size(), 20u);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(v[i], paths[24 - i]);
    // Reopened by the recent-file command of its position: it moves to the top, not twice.
    int icmd = IcmdFindAllocated(cmdUserRecentFile, 9);
    ASSERT_NE(icmd, 0);
    EXPECT_EQ(FileCmd(icmd), 0);
    v = list();
    ASSERT_EQ(v.size(), 20u);
    EXPECT_EQ(v[0], paths[15]);
    EXPECT_EQ(std::set<std::string>(v.begin(), v.end()).size(), 20u);
    const int32_t* pmenu = RecentFilesSubmenu(504);
    int c = 0;
    while (pmenu[c])
        ++c;
    EXPECT_EQ(c, 20);

    // Save Workspace, close everything, Load Workspace: the documents and the list come back.
    std::string ws = dir / "w.corwork";
    pathChoices = {{dir / "w", 6}};
    EXPECT_EQ(FileCmd(115), 0);
    EXPECT_TRUE(FFileExists(ws));
    std::vector<std::string> before = v;
    ASSERT_TRUE(FCloseAllDocs(false, false));
    SetRecentFilesList(nullptr);
    EXPECT_EQ(pdocFirst, nullptr);
    pathChoices = {{ws, 6}};
    EXPECT_EQ(FileCmd(667), 0);
    EXPECT_EQ(pathTitles.back(), "Open Workspace File");
    for (const std::string& p : paths)
        EXPECT_TRUE(PdocFromPath(p.c_str())) << p;
    ASSERT_TRUE(PstlRecentFiles());
    EXPECT_EQ(list(), before);
}

TEST_F(FileCmds, CheckpointMakesTheSavedVersionTheBaseAndBackupsGetNamesOfTheirOwn)
{
    std::string path = dir.Make("cp.txt", "one\r\ntwo\r\n");
    Doc* pdoc = Open(path);
    ASSERT_TRUE(pdoc);
    pdocCurrent = pdoc;
    Replace(pdoc, 0, "ONE");
    EXPECT_TRUE(FCanUndo(pdoc));
    EXPECT_EQ(FileCmd(442), 0);
    EXPECT_EQ(Bytes(path), "ONE\r\ntwo\r\n");
    EXPECT_FALSE(pdoc->flags & fDocDirty);
    EXPECT_FALSE(FCanUndo(pdoc));   // the undo history starts over at the saved version
    EXPECT_EQ(TextOf(pdoc), "ONE|two|");

    // Two backups at once: each its own file, both holding the document's text. (The first save
    // above kept one of the old contents already.)
    auto list = [&] {
        std::set<std::string> set;
        WIN32_FIND_DATAW fd;
        HANDLE h = ::FindFirstFileW(WszFromUtf8(backups.Path() + "\\cp(*).txt").c_str(), &fd);
        if (h == INVALID_HANDLE_VALUE)
            return set;
        do
            set.insert(Utf8FromWsz(fd.cFileName));
        while (::FindNextFileW(h, &fd));
        ::FindClose(h);
        return set;
    };
    std::set<std::string> before = list();
    EXPECT_EQ(FileCmd(357), 0);
    EXPECT_EQ(FileCmd(357), 0);
    std::vector<std::string> names;
    for (const std::string& n : list())
        if (!before.count(n))
            names.push_back(n);
    ASSERT_EQ(names.size(), 2u);
    for (const std::string& n : names)
        EXPECT_EQ(Bytes(backups / n), "ONE\r\ntwo\r\n");
    EXPECT_EQ(PdocFromPath((backups / names[0]).c_str()), nullptr);   // the copies are closed
    EXPECT_TRUE(asked.empty());
}

// Deferred closing never loses an edit: a marked document that is edited stays open.
TEST_F(FileCmds, DeferredAndIdleClosingNeverFreeADirtyDocument)
{
    Doc* pdocA = Open(dir.Make("a.txt", "a\r\n"));
    Doc* pdocB = Open(dir.Make("b.txt", "b\r\n"));
    ASSERT_TRUE(pdocA && pdocB);
    BeginDeferDocClose();
    EXPECT_TRUE(FCloseDoc(pdocA, true));
    EXPECT_TRUE(FCloseDoc(pdocB, true));
    EXPECT_TRUE(FOpen(pdocA) && FOpen(pdocB));
    EXPECT_TRUE(FDocMarkedForDeferredClose(pdocA));
    Replace(pdocA, 0, "edited while marked");
    EndDeferDocClose(true, false);
    EXPECT_TRUE(FOpen(pdocA));
    EXPECT_FALSE(FOpen(pdocB));
    EXPECT_FALSE(FDocMarkedForDeferredClose(pdocA));
    EXPECT_EQ(TextOf(pdocA), "edited while marked|");
    // Unloading idle documents: never a dirty one; without windows, only hidden ones.
    Doc* pdocShown = Open(dir.Make("shown.txt", "s\r\n"));
    Doc* pdocHidden = Open(dir.Make("hidden.txt", "h\r\n"));
    ASSERT_TRUE(pdocShown && pdocHidden);
    DocSetHidden(pdocHidden, true);
    pdocA->flags |= fDocHidden;
    UnloadIdleDocs(0, false);
    EXPECT_TRUE(FOpen(pdocA));
    EXPECT_TRUE(FOpen(pdocShown));
    EXPECT_FALSE(FOpen(pdocHidden));
    EXPECT_TRUE(asked.empty());
}

// An output document closes with its capture file, also through the output layer's own close.
TEST_F(FileCmds, AnOutputDocumentClosesWithItsCaptureFile)
{
    for (bool fViaOutputLayer : {false, true}) {
        std::string capture = dir.Make("capture.txt", "captured\r\n");
        Doc* pdoc = PdocNew("Command Output");
        ASSERT_TRUE(pdoc);
        pdoc->flags |= fDocCmdOutput;
        DocSetOutputFile(pdoc, capture.c_str());
        if (fViaOutputLayer)
            DocCloseAndDeleteOutput(pdoc);
        else
            EXPECT_TRUE(FCloseDoc(pdoc, true));
        EXPECT_FALSE(FOpen(pdoc));
        EXPECT_FALSE(FFileExists(capture)) << fViaOutputLayer;
    }
    EXPECT_TRUE(asked.empty());
}

// ---- Save Modified Files ----

TEST_F(FileCmds, CloseAllListsTheModifiedDocumentsAndDoesWhatTheDialogSays)
{
    struct Docs {
        std::string pathA, pathB;
        Doc *pdocA, *pdocB, *pdocNew;
    };
    auto make = [&]() {
        Docs d;
        d.pathA = dir.Make("alpha.txt", "a\r\n");
        d.pathB = dir.Make("beta.txt", "b\r\n");
        d.pdocA = Open(d.pathA);
        d.pdocB = Open(d.pathB);
        d.pdocNew = PdocNew("New0007.txt");
        Replace(d.pdocA, 0, "A");
        Replace(d.pdocB, 0, "B");
        Replace(d.pdocNew, 0, "N");
        pdocCurrent = d.pdocA;
        return d;
    };
    auto rows = [](DlgRunState* prs, std::vector<std::string>* pv) {
        int c = CLbItems(HwndList(prs));
        for (int i = 0; i < c; ++i)
            pv->push_back(ListRowText(prs, i) + (ListAsk(prs, lbrGetCheck, i, 0) ? " [x]" : " [ ]"));
    };

    // Cancel changes nothing.
    Docs d = make();
    std::vector<std::string> seen;
    std::string title;
    bool f = RunWithDlgSteps({[&](DlgRunState* prs) {
                                 wchar_t wsz[100];
                                 ::GetWindowTextW(prs->hwnd, wsz, 100);
                                 title = Utf8FromWsz(wsz);
                                 rows(prs, &seen);
                                 PressButton(prs, L"Cancel");
                             }},
                             [] { return FCloseAllDocs(true, false); });
    EXPECT_FALSE(f);
    EXPECT_EQ(title, "Save Modified Files");
    char szA[256], szB[256];
    GetDocTitle(d.pdocA, szA);
    GetDocTitle(d.pdocB, szB);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen, (std::vector<std::string>{std::string(szA) + " [x]", std::string(szB) + " [x]", "New0007.txt <new> [x]"}));
    EXPECT_TRUE(FOpen(d.pdocA) && FOpen(d.pdocB) && FOpen(d.pdocNew));
    EXPECT_TRUE(d.pdocA->flags & d.pdocB->flags & d.pdocNew->flags & fDocDirty);

    // Go To makes its row's document current and closes nothing.
    f = RunWithDlgSteps({[&](DlgRunState* prs) {
                            SelectListRow(prs, 1);
                            PressButton(prs, L"&Go To");
                        }},
                        [] { return FCloseAllDocs(true, false); });
    EXPECT_FALSE(f);
    EXPECT_EQ(pdocCurrent, d.pdocB);
    EXPECT_TRUE(FOpen(d.pdocA) && FOpen(d.pdocB) && FOpen(d.pdocNew));

    // Save None closes all, nothing written.
    f = RunWithDlgSteps({[&](DlgRunState* prs) { PressButton(prs, L"Save &None"); }}, [] { return FCloseAllDocs(true, false); });
    EXPECT_TRUE(f);
    EXPECT_EQ(pdocFirst, nullptr);
    EXPECT_EQ(Bytes(d.pathA), "a\r\n");
    EXPECT_EQ(Bytes(d.pathB), "b\r\n");

    // The new one unticked, then OK: the other two are saved and all close without a question.
    d = make();
    f = RunWithDlgSteps({[&](DlgRunState* prs) {
                            ListAsk(prs, lbrSetCheck, 2, 0);
                            EXPECT_EQ(ListAsk(prs, lbrGetCheck, 2, 0), 0);
                            PressButton(prs, L"OK");
                        }},
                        [] { return FCloseAllDocs(true, false); });
    EXPECT_TRUE(f);
    EXPECT_EQ(pdocFirst, nullptr);
    EXPECT_EQ(Bytes(d.pathA), "A\r\n");
    EXPECT_EQ(Bytes(d.pathB), "B\r\n");
    EXPECT_TRUE(asked.empty());
    EXPECT_TRUE(pathTitles.empty());
}

// ---- Select Encoding ----

TEST_F(FileCmds, ReloadAsEncodingAsksBeforeReloadingAUnicodeFileInACodePage)
{
    std::string path = dir.Make("u.txt", "caf\xC3\xA9\r\n");
    Doc* pdoc = Open(path);
    ASSERT_TRUE(pdoc);
    pdocCurrent = pdoc;
    ASSERT_TRUE(FUnicodeCodePage(pdoc->codePage));
    int row = IndexOfCodePage(1252);
    ASSERT_GE(row, 0);
    std::string okText, rowText;
    auto choose = [&](DlgRunState* prs) {
        okText = Utf8FromWsz(HwndChild(prs, L"Load") ? L"Load" : L"");
        rowText = ListRowText(prs, row);
        SelectListRow(prs, row);
        PressDlgKey(prs, dlgKeyOk);
    };
    // No to the question: nothing changes.
    answers = {IDNO};
    EXPECT_EQ(RunWithDlgSteps({choose}, [] { return FileCmd(858); }), 2);
    EXPECT_EQ(okText, "Load");
    EXPECT_EQ(rowText.substr(0, 5), "1252\t");
    EXPECT_EQ(TextOf(pdoc), "caf\xC3\xA9|");
    EXPECT_EQ(CountAsked("appears to use Unicode encoding."), 1);
    // Yes: read again in the code page, each byte one character.
    answers = {IDYES};
    EXPECT_EQ(RunWithDlgSteps({choose}, [] { return FileCmd(858); }), 0);
    EXPECT_EQ(pdoc->codePage, 1252);
    EXPECT_EQ(TextOf(pdoc), "caf\xC3\x83\xC2\xA9|");
    // Cancel in the dialog: 2, nothing asked.
    asked.clear();
    EXPECT_EQ(RunWithDlgSteps({[](DlgRunState* prs) { PressDlgKey(prs, dlgKeyCancel); }}, [] { return FileCmd(858); }), 2);
    EXPECT_TRUE(asked.empty());
}

// ---- The Open filter ----

TEST_F(FileCmds, TheOpenFilterStaysUnderItsLimitAndListsEachTypeThatFits)
{
    for (int cTypes : {3, 300}) {
        std::vector<TestDocType> types(cTypes);
        for (int i = 0; i < cTypes; ++i) {
            GetDocType(0, &types[i]);
            snprintf(types[i].szName, sizeof types[i].szName, "Type number %d", i);
            snprintf(types[i].szFilter, sizeof types[i].szFilter, i == 1 ? "" : "*.e%d;*.f%d/x", i, i);
        }
        ASSERT_TRUE(FSetDocTypeTable(types.data(), cTypes));
        const char* sz = BuildOpenFilter();
        int cb = CbOpenFilter(sz);
        EXPECT_LT(cb, cbOpenFilterMax) << cTypes;
        // Pairs: the two fixed ones, then a type's name and patterns (separators normalised),
        // types without patterns left out.
        std::vector<std::string> parts;
        for (const char* pch = sz; *pch; pch += strlen(pch) + 1)
            parts.push_back(pch);
        ASSERT_GE(parts.size(), 4u);
        ASSERT_EQ(parts.size() % 2, 0u);
        EXPECT_EQ(parts[0], "Known File Types");
        EXPECT_EQ(parts[1].substr(0, 16), "*.e0;*.f0\\x;*.e2");
        EXPECT_EQ(parts[2], "All Files (*.*)");
        EXPECT_EQ(parts[3], "*.*");
        if (cTypes == 3) {
            EXPECT_EQ(parts, (std::vector<std::string>{"Known File Types", "*.e0;*.f0\\x;*.e2;*.f2\\x", "All Files (*.*)", "*.*",
                                                       "Type number 2", "*.e2;*.f2\\x"}));
        } else {
            EXPECT_GT(cb, 3800);   // the known types' list took what there was
        }
    }
    ASSERT_TRUE(FSetDocTypeTable(nullptr, 0));
}

}  // namespace

namespace {

// ---- The dialogs' lists by keys ----

void SendChars(HWND hwnd, const wchar_t* wsz)
{
    ::SetFocus(hwnd);
    for (const wchar_t* pwch = wsz; *pwch; ++pwch)
        ::SendMessageW(hwnd, WM_CHAR, *pwch, 1);
}

void SendKey(HWND hwnd, UINT vk)
{
    ::SetFocus(hwnd);
    ::SendMessageW(hwnd, WM_KEYDOWN, vk, 1);
    if (vk == VK_SPACE)
        ::SendMessageW(hwnd, WM_CHAR, L' ', 1);
    ::SendMessageW(hwnd, WM_KEYUP, vk, 0xC0000001);
}

TEST_F(FileCmds, SpaceOnARowUnticksItAndATypedCodePageSelectsItsRow)
{
    std::string pathA = dir.Make("alpha.txt", "a\r\n"), pathB = dir.Make("beta.txt", "b\r\n");
    Doc* pdocA = Open(pathA);
    Doc* pdocB = Open(pathB);
    Doc* pdocNew = PdocNew("New0009.txt");
    ASSERT_TRUE(pdocA && pdocB && pdocNew);
    Replace(pdocA, 0, "A");
    Replace(pdocB, 0, "B");
    Replace(pdocNew, 0, "N");
    pdocCurrent = pdocA;
    bool f = RunWithDlgSteps({[&](DlgRunState* prs) {
                                 SelectListRow(prs, 2);   // "New0009.txt <new>", last in sorted order
                                 SendKey(HwndList(prs), VK_SPACE);
                                 EXPECT_EQ(ListAsk(prs, lbrGetCheck, 2, 0), 0);
                                 PressButton(prs, L"OK");
                             }},
                             [] { return FCloseAllDocs(true, false); });
    EXPECT_TRUE(f);
    EXPECT_EQ(pdocFirst, nullptr);
    EXPECT_EQ(Bytes(pathA), "A\r\n");
    EXPECT_EQ(Bytes(pathB), "B\r\n");
    EXPECT_TRUE(asked.empty());

    std::string path = dir.Make("u.txt", "caf\xC3\xA9\r\n");
    Doc* pdoc = Open(path);
    ASSERT_TRUE(pdoc);
    pdocCurrent = pdoc;
    int rowSelected = -1;
    answers = {IDYES};   // "appears to use Unicode encoding"
    int r = RunWithDlgSteps({[&](DlgRunState* prs) {
                                SendChars(HwndChild(prs, nullptr, L"Edit"), L"1252");
                                rowSelected = LbCurSel(HwndList(prs));
                                PressDlgKey(prs, dlgKeyOk);
                            }},
                            [] { return FileCmd(858); });
    EXPECT_EQ(rowSelected, IndexOfCodePage(1252));
    EXPECT_EQ(r, 0);
    EXPECT_EQ(pdoc->codePage, 1252);
}

}  // namespace

namespace {

// The inserted file's bytes come in as they are, and an empty file adds nothing.
// Save Selection: the selected text saved to the chosen file; a second one appended after an
// empty line when the file's document is open with text, or written over it when so answered;
// the current document is no place for it.
TEST_F(FileCmds, SaveSelectionSavesTheSelectedTextToTheChosenFile)
{
    Doc* pdoc = PdocNew("Src.txt");
    ASSERT_TRUE(pdoc);
    Replace(pdoc, 0, "one");
    ASSERT_TRUE(FDocInsertLineSz(pdoc, 1, "two"));
    ASSERT_TRUE(FDocInsertLineSz(pdoc, 2, "three"));
    Sw sw{};
    sw.pdoc = pdoc;
    sw.sel.doc = pdoc;
    sw.dxChar = 10;
    SwAddWindow(&sw);
    pdocCurrent = pdoc;
    std::string target = dir / "sel.txt";
    SwSetSel(&sw, 0, 1, 1, 2);
    pathChoices = {{target, -1}};
    EXPECT_EQ(FileCmd(252), 0);
    EXPECT_EQ(pathTitles.back(), "Save Selection");
    EXPECT_EQ(Bytes(target), "ne\r\ntw\r\n");
    Doc* pdocOut = PdocFromPath(target.c_str());
    ASSERT_TRUE(pdocOut);
    EXPECT_FALSE(pdocOut->flags & fDocDirty);
    EXPECT_EQ(TextOf(pdoc), "one|two|three|") << "the source is left as it was";

    struct Step {
        int answer;   // IDYES replaces, IDNO appends, IDCANCEL writes nothing
        int r;
        const char* want;
    } steps[] = {
        {IDNO, 0, "ne\r\ntw\r\n\r\nthree\r\n"},
        {IDCANCEL, 2, "ne\r\ntw\r\n\r\nthree\r\n"},
        {IDYES, 0, "three\r\n"},
    };
    SwSetSel(&sw, 2, 0, 2, 5);
    for (const Step& st : steps) {
        pdocCurrent = pdoc;   // showing the saved selection made its document current
        pathChoices = {{target, -1}};
        answers = {st.answer};
        EXPECT_EQ(FileCmd(252), st.r) << st.answer;
        EXPECT_EQ(Bytes(target), st.want) << st.answer;
        EXPECT_EQ(CountAsked("already contains text.\nReplace it or Append to it?"), 1) << st.answer;
        asked.clear();
    }
    // Its own file, or a cancelled choice: nothing is written.
    std::string own = dir / "own.txt";
    ASSERT_TRUE(FDocSaveAs(pdoc, own.c_str(), false, 0));
    pdocCurrent = pdoc;
    pathChoices = {{own, -1}};
    EXPECT_EQ(FileCmd(252), 2);
    EXPECT_EQ(CountAsked("Cannot use the current file."), 1);
    EXPECT_EQ(Bytes(own), "one\r\ntwo\r\nthree\r\n");
    pathChoices = {{"", -1}};
    EXPECT_EQ(FileCmd(252), 2);
    SwRemoveWindow(&sw);
}

TEST_F(FileCmds, InsertFileAddsTheFilesBytesAndNothingForAnEmptyFile)
{
    struct Case {
        std::string bytes, text;
    } cases[] = {
        {"", "xy|"},
        {"\r\n", "|xy|"},
        {"no end", "no endxy|"},
        {std::string("a\0b\xF0\x9F\x98\x80\r\n", 9), std::string("a\0b\xF0\x9F\x98\x80|xy|", 11)},
    };
    int i = 0;
    for (const Case& c : cases) {
        std::string path = dir.Make("ins" + std::to_string(i++) + ".txt", c.bytes);
        Doc* pdoc = PdocNew("Dst.txt");
        ASSERT_TRUE(pdoc);
        Replace(pdoc, 0, "xy");
        pdocCurrent = pdoc;
        EXPECT_EQ(InsertFileAtSelection(path.c_str()), 0) << i;
        EXPECT_EQ(TextOf(pdoc), c.text) << i;
        EXPECT_EQ(PdocFromPath(path.c_str()), nullptr) << "closed again";
        pdocCurrent = nullptr;
        DocFree(pdoc, false);
    }
    EXPECT_TRUE(asked.empty());
}

}  // namespace
