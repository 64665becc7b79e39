// The file-list dialog run modally and driven by messages: typed filters and folders, Insert File
// into the current document, Load File over selected rows, and names that break paths.
#include <gtest/gtest.h>
#include "dlgsteps.h"
#include "hangguard.h"
#include "testutil.h"
#include "commands/cmdopen.h"
#include "commands/cmddoc.h"
#include "display/swmdi.h"
#include "doc/doc.h"
#include "doc/docfetch.h"
#include "doc/docload.h"
#include "docfixture.h"
#include "projfixture.h"
#include "shell/config.h"
#include "toolbox/dlgalert.h"
#include "toolbox/erc.h"
#include "toolbox/filepath.h"
#include "toolbox/listbox.h"
#include "toolbox/plex.h"
#include "toolbox/stl.h"
#include "toolbox/winuni.h"
#include <string>
#include <vector>

namespace {

// Runs the real file-list dialog in a temporary folder and steers it with a list of steps, each a
// function that receives the running dialog's state. A test hands the steps and a lambda that
// starts the dialog or its command to the fixture's Run, which returns the lambda's result once
// the dialog has ended. Steps run in order against one live dialog, so each depends on the folder,
// filter and selection left by those before it. Much of the state is global to the process: the
// captured alerts, the current directory, the file filter, the current document and project. The
// fixture resets part of it, and the tests put back the rest themselves.
std::vector<std::string> alerts;
int answerYesNo = IDNO;
// Takes the place of the alert box: it notes the text and answers at once, so no second modal box
// waits in the middle of a step. A yes/no question gets answerYesNo, which a test may change
// between runs; any other kind gets IDOK.
int CaptureAlert(const char* sz, int kind, int /*iDefault*/)
{
    alerts.push_back(sz);
    return kind == kalertYesNo ? answerYesNo : IDOK;
}

HWND HwndList(DlgRunState* prs) { return HwndOfDlgKey(prs, flkList); }

// Gets the text from the dialog, not from the list, by sending the list's own request message with
// the buffer's address in w[0]. The message is sent, not posted, so the local buffer and n are
// still alive while it is answered. A request nobody answers gives "".
std::string RowText(DlgRunState* prs, int row)
{
    char sz[256] = "";
    LbNotify n = {};
    n.id = ::GetDlgCtrlID(HwndList(prs));
    n.hwnd = HwndList(prs);
    n.item = row;
    n.w[0] = (intptr_t)sz;
    ::SendMessageW(prs->hwnd, msgLbRequest, lbrText, (LPARAM)&n);
    return sz;
}
std::vector<std::string> Rows(DlgRunState* prs)
{
    std::vector<std::string> v;
    for (int row = 0; row < CLbItems(HwndList(prs)); ++row)
        v.push_back(RowText(prs, row));
    return v;
}
std::vector<int> SelOf(DlgRunState* prs) { return LbSelectedRows(HwndList(prs)); }
// Compares whole names with case, and returns the first match or -1. The rows are read afresh on
// each call because filters, folder changes and mode switches rebuild the list and move the
// indexes.
int RowOf(DlgRunState* prs, const std::string& sz)
{
    std::vector<std::string> rows = Rows(prs);
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i] == sz)
            return (int)i;
    return -1;
}
// Draws the row of that name into a canvas as the list asks its owner to.
void DrawRowTo(DlgRunState* prs, const char* name, DibCanvas* pcanvas)
{
    LbNotify n = {};
    n.id = ::GetDlgCtrlID(HwndList(prs));
    n.hwnd = HwndList(prs);
    n.item = RowOf(prs, name);
    // The cell is 200 by 20, the same as the canvases the drawing test makes; change the two
    // together.
    n.w[2] = 200, n.w[3] = 20;
    n.w[4] = (intptr_t)pcanvas->Hdc();
    ::SendMessageW(prs->hwnd, msgLbRequest, lbrDrawCell, (LPARAM)&n);
}

std::string ItemText(DlgRunState* prs, int key)
{
    char sz[256] = "";
    DlgGetItemText(prs, key, sz);
    return sz;
}
std::string CurDir()
{
    char sz[256];
    GetCurDir(sz);
    return sz;
}

// Steps as a user takes them: typing into the file name, pressing, selecting rows.
DlgStep Press(int key)
{
    // The key is captured by value because the step runs later, when the dialog is up and this
    // call has long returned.
    return [key](DlgRunState* prs) { PressDlgKey(prs, key); };
}
DlgStep TypeAndPress(const std::string& s)
{
    // The text is copied into the step, since callers often pass a temporary that is gone before
    // the dialog runs.
    return [s](DlgRunState* prs) {
        // Replaces whatever the field held. An edit control tells its parent when its text is set
        // this way, so the dialog's matching of typed text runs without real keystrokes.
        SetWindowTextUtf8(HwndOfDlgKey(prs, flkName), s.c_str());
        PressDlgKey(prs, flkMain);
    };
}
DlgStep SelectNamed(std::vector<std::string> names)
{
    // The names are turned into row indexes when the step runs, not when the list of steps is
    // built, because earlier steps may have changed the rows.
    return [names](DlgRunState* prs) {
        Plex* ppl = HplNew(sizeof(int32_t), 4, false);
        for (const std::string& name : names) {
            int32_t row = RowOf(prs, name);
            // A fatal assertion in a lambda leaves that lambda alone: the selection is not made,
            // but the following steps are still run and may fail as a consequence.
            ASSERT_GE(row, 0) << name;
            FAppendToPl(ppl, &row);
        }
        LbSetCurSel(HwndList(prs), RowOf(prs, names[0]));
        LbSetSelection(HwndList(prs), ppl);
        // The selection-change notice is delivered by the step itself, after both calls above, so
        // the dialog handles it with the whole selection in place.
        PressDlgKey(prs, flkList, LBN_SELCHANGE);
    };
}
// Hands the function through unchanged, so that a step list reads as actions and checks. Nothing
// keeps a check from acting: one below removes a folder and another clears the alerts.
DlgStep Check(std::function<void(DlgRunState*)> f) { return f; }

// Gives each test an empty temporary folder as the current directory, alerts that answer
// themselves, and clean-up of the documents it names. A test that changes pdocCurrent,
// iprojCurrent or the bitmap module must restore it itself.
class FileListDlgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A function-local static is initialised once per process, so the dialogs are started for
        // the first test and later ones see the same result.
        static bool fStarted = FStartDlgsWithList();
        ASSERT_TRUE(fStarted);
        // Saved before the switch to the temporary folder, so that TearDown can go back.
        GetCurDir(szDirWas);
        ASSERT_TRUE(FSetCurDir(td.Path().c_str()));
        alerts.clear();
        // No is the default answer, so a test that expects files to be opened or made after a
        // question must ask for IDYES itself.
        answerYesNo = IDNO;
        ResumeAlerts();
        SetAlertAnswerForTest(CaptureAlert);
    }
    void TearDown() override
    {
        SetAlertAnswerForTest(nullptr);
        SuppressAlerts();
        // sw is a member and dies with the fixture, so its window is taken off first. This runs
        // for tests that never added it as well.
        SwRemoveWindow(&sw);
        // Must come before td is destroyed, because Windows does not remove a folder that is a
        // process's current directory.
        FSetCurDir(szDirWas);
        // Looks each document up again by its path, so names whose open was expected to fail are
        // simply skipped.
        for (const std::string& name : opened)
            if (Doc* pdoc = PdocFromPath((td / name).c_str()))
                DocFree(pdoc, false);
    }
    // Runs the dialog with the steps; the first step clears a filter left by an earlier run.
    template <class F>
    int Run(std::vector<DlgStep> steps, F&& run)
    {
        // The filter is kept from one run to the next, even between tests. "**" leaves it empty,
        // which the first test confirms through GetFileListFilter. Since this step is always
        // added, a test's own first step is the second one the dialog sees.
        steps.insert(steps.begin(), TypeAndPress("**"));
        HangGuard guard("file-list dialog");
        return RunWithDlgSteps(std::move(steps), run);
    }
    Doc* Opened(const std::string& name)
    {
        // Recorded before the lookup, so TearDown closes the document even when the test expected
        // it not to be open. The path is built from td and does not depend on the current
        // directory.
        opened.push_back(name);
        return PdocFromPath((td / name).c_str());
    }
    TempDir td;
    char szDirWas[256] = "";
    Sw sw = {};
    std::vector<std::string> opened;
};

}  // namespace

TEST_F(FileListDlgTest, TypedFiltersAndFoldersRebuildTheListAndKeepTheFilter)
{
    ::CreateDirectoryW(WszFromUtf8(td / "sub").c_str(), nullptr);
    // The extensions are picked so that each filter used below leaves a different set of rows; sub
    // holds one file for "*.c;*.h" and another for "*.txt".
    for (const char* name : {"a.c", "b.h", "c.txt", "d.c", "sub\\e.c", "sub\\e.txt"})
        td.Make(name, "x\r\n");
    const std::string szTd = td.Path();
    int key = Run(
        {
            Check([](DlgRunState* prs) {
                EXPECT_EQ(Rows(prs), (std::vector<std::string>{"..", "a.c", "b.h", "c.txt", "d.c", "sub"}));
            }),
            TypeAndPress("*.c;*.h"),
            Check([szTd](DlgRunState* prs) {
                // Only c.txt drops out. The filter applies to files, so ".." and "sub" stay and
                // one can still move between folders.
                EXPECT_EQ(Rows(prs), (std::vector<std::string>{"..", "a.c", "b.h", "d.c", "sub"}));
                char sz[256];
                GetFileListFilter(sz);
                EXPECT_STREQ(sz, "*.c;*.h");
                EXPECT_EQ(ItemText(prs, flkName), "");
                EXPECT_EQ(ItemText(prs, flkDirLabel), szTd + "\\*.c;*.h");
            }),
            // A folder's path changes into it; the filter stays.
            TypeAndPress(szTd + "\\sub"),
            Check([szTd](DlgRunState* prs) {
                EXPECT_EQ(CurDir(), szTd + "\\sub");
                // e.txt is missing although it is in the folder: the filter typed earlier still
                // holds after the change.
                EXPECT_EQ(Rows(prs), (std::vector<std::string>{"..", "e.c"}));
            }),
            // Back up by the ".." row, as a double click on it confirms it.
            SelectNamed({".."}),
            Check([szTd](DlgRunState* prs) { EXPECT_EQ(ItemText(prs, flkName), szTd); }),
            Press(flkMain),
            Check([szTd](DlgRunState*) {
                EXPECT_EQ(CurDir(), szTd);
                EXPECT_TRUE(alerts.empty());
            }),
            // A folder that does not exist warns and changes nothing.
            TypeAndPress(szTd + "\\nope\\x.c"),
            TypeAndPress(szTd + "\\nope\\*.c"),
            Check([szTd](DlgRunState* prs) {
                ASSERT_EQ(alerts.size(), 2u);
                // The message names the folder part without the file name or pattern, so both
                // typed texts give the same warning.
                EXPECT_EQ(alerts[0], "Not a valid directory: " + szTd + "\\nope");
                EXPECT_EQ(alerts[1], alerts[0]);
                EXPECT_EQ(CurDir(), szTd);
                // c.txt is still hidden, so neither failed entry cleared the filter.
                EXPECT_EQ(RowOf(prs, "c.txt"), -1);
            }),
            // A folder with a filter after it: into the folder with the new filter.
            TypeAndPress(szTd + "\\sub\\*.txt"),
            Check([szTd](DlgRunState* prs) {
                EXPECT_EQ(CurDir(), szTd + "\\sub");
                EXPECT_EQ(Rows(prs), (std::vector<std::string>{"..", "e.txt"}));
            }),
            TypeAndPress(".."),
            TypeAndPress("**"),
            Check([](DlgRunState* prs) {
                // The step before typed "..", which went up from sub, and "**" then dropped
                // "*.txt", so the rows are those of the start.
                EXPECT_EQ(Rows(prs), (std::vector<std::string>{"..", "a.c", "b.h", "c.txt", "d.c", "sub"}));
                char sz[256];
                GetFileListFilter(sz);
                EXPECT_STREQ(sz, "");
                // Typing picks the first row the text starts; a pattern picks none.
                SetWindowTextUtf8(HwndOfDlgKey(prs, flkName), "C.");
                // The match ignores case: "C." starts "c.txt", which is row 3 after "..", "a.c"
                // and "b.h".
                EXPECT_EQ(SelOf(prs), (std::vector<int>{3}));
                SetWindowTextUtf8(HwndOfDlgKey(prs, flkName), "c*");
                EXPECT_TRUE(SelOf(prs).empty());
                // Directories mode lists the folders only.
                PressDlgKey(prs, flkShowDirs);
                EXPECT_EQ(Rows(prs), (std::vector<std::string>{"..", "sub"}));
                // The button's caption names the mode that a further press would bring back.
                EXPECT_EQ(ItemText(prs, flkShowDirs), "Show Files");
            }),
            Press(flkClose),
        },
        [] {
            return RunFileListDlg("Pick", "Open", nullptr, nullptr, nullptr, nullptr, false, false, true, nullptr,
                                  nullptr, nullptr, nullptr, nullptr);
        });
    EXPECT_EQ(key, flkClose);
}

TEST_F(FileListDlgTest, InsertFileReportsAMissingNameThenInsertsAtTheSelection)
{
    td.Make("ins.txt", "X1\r\nX2\r\n");
    DocPtr pdoc = PdocFromLines({"one", "two"});
    ASSERT_TRUE(pdoc);
    sw.pdoc = pdoc.get();
    sw.sel.doc = pdoc.get();
    SelSetPos(&sw.sel, 1, 0, 1, 0);
    SwAddWindow(&sw);
    pdocCurrent = pdoc.get();
    const std::string szTd = td.Path();
    int result = Run(
        {
            TypeAndPress("missing.c"),
            Check([szTd](DlgRunState* prs) {
                ASSERT_EQ(alerts.size(), 1u);
                // The typed name is completed with the current directory before it is reported.
                EXPECT_EQ(alerts[0], "File not found: \"" + szTd + "\\missing.c\".");
                // A missing file does not end the dialog, so the next step can type again in the
                // same run.
                EXPECT_NE(prs->hwnd, nullptr);
            }),
            // Typed, then Enter: the best-matching row is the file.
            [](DlgRunState* prs) {
                // Unlike the other steps, this one posts real key messages to the edit control, so
                // Enter takes its normal way through the message loop instead of being a direct
                // press of the button.
                HWND hwndEdit = HwndOfDlgKey(prs, flkName);
                SetWindowTextUtf8(hwndEdit, "ins");
                ::SetFocus(hwndEdit);
                ::PostMessageW(hwndEdit, WM_KEYDOWN, VK_RETURN, 1);
                ::PostMessageW(hwndEdit, WM_KEYUP, VK_RETURN, 0xC0000001);
            },
        },
        [] { return InsertFileCmd(); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(TextOf(pdoc.get()), "one|X1|X2|two|");
    EXPECT_EQ(PdocFromPath((td / "ins.txt").c_str()), nullptr) << "the inserted file's document was closed again";
    // Closing the dialog inserts nothing.
    result = Run({Press(flkClose)}, [] { return InsertFileCmd(); });
    // The command gives 0 when the insertion was done and 2 when the dialog was closed without a
    // choice.
    EXPECT_EQ(result, 2);
    EXPECT_EQ(TextOf(pdoc.get()), "one|X1|X2|two|");

    // A document's own file goes in as its text stood before.
    td.Make("self.txt", "S1\r\nS2\r\n");
    Doc* pdocSelf = PdocOpen((td / "self.txt").c_str(), -1, true);
    ASSERT_NE(pdocSelf, nullptr);
    // Noted by hand because the pointer is already known; TearDown then closes the document.
    opened.push_back("self.txt");
    SwRemoveWindow(&sw);
    // Starts from a blank window state, after the old one was taken off, so nothing of the first
    // document's selection carries over.
    sw = Sw{};
    sw.pdoc = pdocSelf;
    sw.sel.doc = pdocSelf;
    SelSetPos(&sw.sel, 1, 0, 1, 0);
    SwAddWindow(&sw);
    pdocCurrent = pdocSelf;
    result = Run({TypeAndPress("self.txt")}, [] { return InsertFileCmd(); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(TextOf(pdocSelf), "S1|S1|S2|S2|");
    EXPECT_EQ(PdocFromPath((td / "self.txt").c_str()), pdocSelf) << "its document stays open";
    // The global is cleared while both documents still exist: pdoc goes when the test body ends
    // and pdocSelf in TearDown, and it must not be left pointing at either.
    pdocCurrent = nullptr;
}

TEST_F(FileListDlgTest, LoadFileOpensEachSelectedRowAndAsksAboveNine)
{
    for (const char* name : {"f1.c", "f2.c", "f3.c", "g.txt"})
        td.Make(name, "x\r\n");
    const std::string szTd = td.Path();
    int result = Run(
        {
            SelectNamed({"f1.c", "f2.c", "f3.c"}),
            Press(flkMain),
            Check([this, szTd](DlgRunState* prs) {
                EXPECT_NE(Opened("f1.c"), nullptr);
                EXPECT_NE(Opened("f2.c"), nullptr);
                EXPECT_NE(Opened("f3.c"), nullptr);
                // g.txt was listed but not selected, so loading follows the selection and not the
                // list.
                EXPECT_EQ(Opened("g.txt"), nullptr);
                // Still open, the row at the old place selected again.
                EXPECT_EQ(SelOf(prs), (std::vector<int>{RowOf(prs, "f1.c")}));
                EXPECT_EQ(ItemText(prs, flkName), szTd + "\\f1.c");
                // Opened by name: each went to the top of the recent files in turn.
                ASSERT_TRUE(PstlRecentFiles());
                char sz[256];
                GetStlSz(PstlRecentFiles(), 0, sz);
                // The three files are opened in row order, each pushed to the front, so the last
                // one, f3.c, stands at index 0.
                EXPECT_EQ(std::string(sz), szTd + "\\f3.c");
            }),
            Press(flkClose),
        },
        [] { return LoadFileCmd(); });
    // The dialog was ended with Close, yet the result is 0 because files were opened in the run.
    // The next run, where nothing is opened, gives 2.
    EXPECT_EQ(result, 0);

    for (int i = 0; i < 10; ++i)
        td.Make("m" + std::to_string(i) + ".cpp", "x\r\n");
    result = Run(
        {
            // A filter selects every row; ten files ask first, and No opens none.
            TypeAndPress("*.cpp"),
            Check([](DlgRunState* prs) { EXPECT_EQ(SelOf(prs).size(), 11u); }),
            Press(flkMain),
            Check([this](DlgRunState*) {
                // The alerts were not cleared after the first run, so a count of one also shows
                // that loading three files asked nothing.
                ASSERT_EQ(alerts.size(), 1u);
                // Eleven rows are selected, ".." and m0.cpp to m9.cpp, but the question counts the
                // ten files: the ".." row is left out.
                EXPECT_EQ(alerts[0], "Do you want to open all 10 files?");
                EXPECT_EQ(Opened("m0.cpp"), nullptr);
            }),
            Press(flkClose),
        },
        [] { return LoadFileCmd(); });
    EXPECT_EQ(result, 2);
    answerYesNo = IDYES;
    // Cleared so that the answered question of the previous run does not stay in the record.
    alerts.clear();
    result = Run({TypeAndPress("*.cpp"), Press(flkMain), Press(flkClose)}, [] { return LoadFileCmd(); });
    EXPECT_EQ(result, 0);
    for (int i = 0; i < 10; ++i)
        EXPECT_NE(Opened("m" + std::to_string(i) + ".cpp"), nullptr) << i;
}

TEST_F(FileListDlgTest, FolderRowsDrawTheFolderBitmapOrDirWithoutIt)
{
    ::CreateDirectoryW(WszFromUtf8(td / "sub").c_str(), nullptr);
    td.Make("a.c", "x\r\n");
    // Without the bitmap: "<DIR>" in the icon column, which a file row leaves empty.
    SetFileListBitmapModuleForTest(::GetModuleHandleW(L"kernel32.dll"));
    // kernel32 is loaded in every Windows process and does not hold the dialog's folder bitmap, so
    // this run has to fall back to text.
    Run(
        {
            Check([](DlgRunState* prs) {
                RECT rcIcons = {0, 0, 18, 20};
                for (const char* name : {"sub", "a.c"}) {
                    DibCanvas canvas(200, 20);
                    DrawRowTo(prs, name, &canvas);
                    // Counts pixels of the text colour in the leftmost 18 columns. The bound below
                    // is a loose minimum because the exact number depends on the font.
                    int cInk = canvas.CountIn(rcIcons, ::GetSysColor(COLOR_WINDOWTEXT));
                    if (std::string(name) == "sub")
                        EXPECT_GT(cInk, 10) << "the text <DIR>";
                    else
                        EXPECT_EQ(cInk, 0);
                    // Looks for the folder image's colour over the whole cell, so an image drawn
                    // outside the icon column would be noticed too.
                    EXPECT_EQ(canvas.Count(RGB(248, 208, 80)), 0);
                }
            }),
            Press(flkClose),
        },
        [] {
            return RunFileListDlg(nullptr, "Open", nullptr, nullptr, nullptr, nullptr, false, false, false, nullptr,
                                  nullptr, nullptr, nullptr, nullptr);
        });
    // Ends the override. It is global, so it must be undone here both for the second run and for
    // later tests.
    SetFileListBitmapModuleForTest(nullptr);
    Run(
        {
            Check([](DlgRunState* prs) {
                for (const char* name : {"sub", "a.c"}) {
                    DibCanvas canvas(200, 20);
                    DrawRowTo(prs, name, &canvas);
                    int cFolder = canvas.Count(RGB(248, 208, 80));
                    if (std::string(name) == "sub")
                        EXPECT_GT(cFolder, 50) << "the folder image";
                    else
                        EXPECT_EQ(cFolder, 0);
                    EXPECT_EQ(canvas.Count(RGB(255, 0, 255)), 0) << "the mask colour is transparent";
                }
            }),
            Press(flkClose),
        },
        [] {
            return RunFileListDlg(nullptr, "Open", nullptr, nullptr, nullptr, nullptr, false, false, false, nullptr,
                                  nullptr, nullptr, nullptr, nullptr);
        });
}

// Names that break paths: longer than a path may be, outside ASCII, a folder gone from under the
// list, ".." inside a name and at a root. (The current folder itself cannot go: the system keeps
// it from being removed.)
TEST_F(FileListDlgTest, BreakingNamesNeverOpenAnotherFile)
{
    const std::string szTd = td.Path();
    // Spelled as UTF-8 bytes, with characters of two and of three bytes, so the test does not
    // depend on the encoding of the source.
    const std::string szUnicode = "na\xc3\xafve_\xe6\x97\xa5\xe6\x9c\xac.c";
    td.Make(szUnicode, "u\r\n");
    td.Make("abc.c", "x\r\n");
    ::CreateDirectoryW(WszFromUtf8(td / "gone").c_str(), nullptr);
    // Sized from the folder's length so that folder, separator, "abc.c" and this tail always make
    // 306 characters. With a folder of 40 it is 260 long. The folder's path must be shorter than
    // 300, or the unsigned subtraction wraps.
    std::string szLong(300 - szTd.size(), 'q');
    // A file whose full path no 255-character path can name.
    const std::string szLongFile = "abc.c" + std::string(240, 'z');
    HANDLE h = ::CreateFileW(WszFromUtf8("\\\\?\\" + szTd + "\\" + szLongFile).c_str(), GENERIC_WRITE, 0, nullptr,
                             CREATE_NEW, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    ::CloseHandle(h);
    int result = Run(
        {
            Check([szUnicode](DlgRunState* prs) { EXPECT_GE(RowOf(prs, szUnicode), 0); }),
            TypeAndPress(szUnicode),
            Check([this, szUnicode](DlgRunState*) { EXPECT_NE(Opened(szUnicode), nullptr); }),
            // Longer than a path: cut by the edit, it names no file, and never a shorter one.
            TypeAndPress("abc.c" + szLong),
            Check([](DlgRunState*) {
                ASSERT_EQ(alerts.size(), 1u);
                // Tests for the beginning of the message, since the name after it depends on where
                // the edit cut the text.
                EXPECT_EQ(alerts[0].rfind("File not found: ", 0), 0u) << alerts[0];
            }),
            // Its row has no path to give: choosing it takes nothing and leaves no error behind.
            SelectNamed({szLongFile}),
            Check([](DlgRunState* prs) {
                EXPECT_EQ(ItemText(prs, flkName), "");
                EXPECT_FALSE(FErcPending());
            }),
            Press(flkMain),
            Check([](DlgRunState* prs) {
                EXPECT_NE(prs->hwnd, nullptr);
                // Pressing the button with an empty name adds no alert: the one counted is still
                // that of the overlong name.
                EXPECT_EQ(alerts.size(), 1u);
                EXPECT_FALSE(FErcPending());
            }),
            // A folder row whose folder went meanwhile.
            Press(flkShowDirs),
            SelectNamed({"gone"}),
            Check([szTd](DlgRunState*) { ASSERT_TRUE(::RemoveDirectoryW(WszFromUtf8(szTd + "\\gone").c_str())); }),
            Press(flkMain),
            Check([szTd](DlgRunState* prs) {
                ASSERT_EQ(alerts.size(), 2u);
                EXPECT_EQ(alerts[1], "Not a valid directory: " + szTd + "\\gone");
                EXPECT_EQ(CurDir(), szTd);
                // The failed change also refreshed the list, so the stale row is no longer there
                // to be chosen.
                EXPECT_EQ(RowOf(prs, "gone"), -1);
            }),
            // ".." inside a plain name is no folder part: the open itself offers to make the
            // missing file, and No makes nothing.
            TypeAndPress("a..b.c"),
            Check([this, szTd](DlgRunState*) {
                ASSERT_EQ(alerts.size(), 3u);
                EXPECT_EQ(alerts[2], "\"" + szTd + "\\a..b.c\" does not exist.  Create it?");
                // answerYesNo is still IDNO, so the question is declined. This failed open is also
                // what the command's result reports at the end.
                EXPECT_EQ(Opened("a..b.c"), nullptr);
            }),
            Check([](DlgRunState*) { alerts.clear(); }),
            // ".." at a root stays at the root.
            TypeAndPress("C:\\"),
            TypeAndPress(".."),
            Check([](DlgRunState* prs) {
                EXPECT_EQ(CurDir(), "C:\\");
                // A root has no parent, so it gets no ".." row.
                EXPECT_EQ(RowOf(prs, ".."), -1);
                EXPECT_TRUE(alerts.empty());
            }),
            Press(flkClose),
        },
        [] { return LoadFileCmd(); });
    // Moving to the root and closing come after the declined a..b.c and do not change the result;
    // the earlier successful open does not count either.
    EXPECT_EQ(result, 1) << "the last open failed";
    // The overlong name began with "abc.c", so this shows that cutting it never ended in opening
    // the shorter file.
    EXPECT_EQ(Opened("abc.c"), nullptr);
}

TEST_F(FileListDlgTest, ProjectWideListsTheProjectsFilesWhereverTheDirectoryIs)
{
    ::CreateDirectoryW(WszFromUtf8(td / "src").c_str(), nullptr);
    ::CreateDirectoryW(WszFromUtf8(td / "data").c_str(), nullptr);
    td.Make("src\\p1.c", "p1\r\n");
    td.Make("src\\p2.c", "p2\r\n");
    td.Make("here.c", "x\r\n");
    // The project's data and its sources lie in different folders, and the current directory is
    // neither, so its files cannot be found by way of the directory.
    TestProject proj(td / "data", td / "src");
    ASSERT_TRUE(proj.FOk());
    ASSERT_GE(proj.Add("p1.c"), 0);
    ASSERT_GE(proj.Add("p2.c"), 0);
    // The fatal assertions on the project stand before this point, so once the global is switched
    // the test reaches the line that restores it.
    int32_t iprojWas = iprojCurrent;
    iprojCurrent = proj.iproj;
    GeneralPrefs().OpenDlgProjOnly = 1;
    int result = Run(
        {
            Check([](DlgRunState* prs) {
                EXPECT_EQ(DlgGetItemValue(prs, flkProjectWide), 1);
                // Exactly the two project files: in this mode there is no ".." row and none for
                // the folders src and data.
                EXPECT_EQ(Rows(prs).size(), 2u);
                EXPECT_EQ(RowOf(prs, "here.c"), -1);
            }),
            // A name of no file here is a project file's name.
            TypeAndPress("p2.c"),
            Check([this](DlgRunState*) {
                opened.push_back("src\\p2.c");
                EXPECT_NE(PdocFromPath((td / "src\\p2.c").c_str()), nullptr);
            }),
            // Unchecked, the choice is kept and the directory's files come back.
            Press(flkProjectWide),
            Check([](DlgRunState* prs) {
                // The dialog writes the choice back to the preferences, which also leaves the
                // setting off for later tests.
                EXPECT_EQ(GeneralPrefs().OpenDlgProjOnly, 0);
                EXPECT_GE(RowOf(prs, "here.c"), 0);
            }),
            Press(flkClose),
        },
        [] { return LoadFileCmd(); });
    EXPECT_EQ(result, 0);
    iprojCurrent = iprojWas;
}

TEST_F(FileListDlgTest, BrowseTakesTheSystemDialogsChoiceAsIfTyped)
{
    ::CreateDirectoryW(WszFromUtf8(td / "other").c_str(), nullptr);
    const std::string szFile = td.Make("other\\picked.c", "x\r\n");
    const std::string szTd = td.Path();
    char szPath[256] = "";
    int key = Run(
        {
            [](DlgRunState* prs) {
                // A control's id is the first item id plus its index in the table. The click is
                // posted because it opens another modal dialog; a sent message would not return
                // until that one closed, and no later step could run.
                int id = idDlgItemFirst + DlgIndexFromKey(prs, flkBrowse);
                ::PostMessageW(prs->hwnd, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)::GetDlgItem(prs->hwnd, id));
            },
            // The system dialog: its file name typed, then OK.
            [szFile](DlgRunState*) {
                // #32770 is the window class of standard Windows dialogs; the title is the one
                // passed to RunFileListDlg below.
                HWND hwnd = ::FindWindowW(L"#32770", L"Browse Test");
                if (!hwnd) {
                    --iDlgStep;   // not up yet: this step again next tick
                    return;
                }
                HWND hwndName = ::GetDlgItem(hwnd, 0x47C);   // the file name combo
                if (!hwndName)
                    hwndName = ::GetDlgItem(hwnd, 0x480);
                ASSERT_NE(hwndName, nullptr);
                // The full path is typed, so the result does not depend on the folder the system
                // dialog starts in.
                SetWindowTextUtf8(hwndName, szFile.c_str());
                ::PostMessageW(hwnd, WM_COMMAND, IDOK, 0);
            },
        },
        [&szPath] {
            return RunFileListDlg("Browse Test", "Open", nullptr, nullptr, nullptr, nullptr, true, false, false,
                                  nullptr, nullptr, nullptr, nullptr, szPath);
        });
    // Browsing ends the run with the key of the main button, so the caller need not tell the two
    // ways apart.
    EXPECT_EQ(key, flkMain);
    EXPECT_EQ(std::string(szPath), szFile);
    EXPECT_EQ(CurDir(), szTd) << "the current directory comes back";
}

namespace {

std::vector<std::pair<int, std::string>> accepted;
// Keeps the key and "path|count", with -1 for a missing row list. It returns 0, after which the
// dialog stays open, so one run can record several choices.
int RecordAccept(int key, const char* szPath, const Plex* pplRows)
{
    accepted.emplace_back(key, std::string(szPath) + "|" + std::to_string(pplRows ? pplRows->count : -1));
    return 0;
}
std::vector<int> itemEvents;
// Notes commands and ignores other messages. It returns 0 for each, and the dialog's own handling
// still takes place.
int32_t RecordItem(DlgRunState*, int msg, int key, intptr_t, intptr_t)
{
    if (msg == dlgmCommand)
        itemEvents.push_back(key);
    return 0;
}

}  // namespace

// The callers' parts: "Single Directory" for a folder only, the accept callback for each choice,
// the item callback for every event, and "More..." ending the run.
TEST_F(FileListDlgTest, CallbacksSeeEachChoiceAndMoreEndsTheRun)
{
    ::CreateDirectoryW(WszFromUtf8(td / "sub").c_str(), nullptr);
    td.Make("a.c", "x\r\n");
    const std::string szTd = td.Path();
    // SetUp does not clear these two lists, so a test that reads them must empty them first.
    accepted.clear();
    itemEvents.clear();
    bool fSubdirs = true;
    int key = Run(
        {
            SelectNamed({"a.c"}),
            Check([](DlgRunState* prs) {
                EXPECT_TRUE(FDlgItemEnabled(prs, flkMain));
                EXPECT_FALSE(FDlgItemEnabled(prs, flkSingleDir)) << "a file is no folder";
                EXPECT_EQ(DlgGetItemValue(prs, flkSubdirs), 1);
            }),
            Press(flkMain),
            SelectNamed({"sub"}),
            Check([](DlgRunState* prs) { EXPECT_TRUE(FDlgItemEnabled(prs, flkSingleDir)); }),
            Press(flkSingleDir),
            Press(flkSubdirs),
            Check([szTd](DlgRunState* prs) {
                ASSERT_EQ(accepted.size(), 2u);
                // The key is 1 for the main button and 83 for the folder button below; "|1" is the
                // single selected row.
                EXPECT_EQ(accepted[0], std::make_pair(1, szTd + "\\a.c|1"));
                EXPECT_EQ(accepted[1], std::make_pair(83, szTd + "\\sub|1"));
                EXPECT_NE(prs->hwnd, nullptr) << "an accept callback keeps the dialog open";
            }),
            Press(flkMore),
        },
        [&fSubdirs] {
            return RunFileListDlg("Add to Project: test", "Add", "Remove...", "Add Dir", nullptr, nullptr, true, false,
                                  true, &fSubdirs, RecordAccept, nullptr, RecordItem, nullptr);
        });
    EXPECT_EQ(key, flkMore);
    // The flag went in as true, showed as a checked box, and was turned off by the one press of
    // flkSubdirs.
    EXPECT_FALSE(fSubdirs) << "the flag comes back";
    EXPECT_NE(std::find(itemEvents.begin(), itemEvents.end(), flkSingleDir), itemEvents.end());
    EXPECT_NE(std::find(itemEvents.begin(), itemEvents.end(), flkList), itemEvents.end());
}

// A caller's own table runs with the same list and state; its own items reach its callback.
TEST_F(FileListDlgTest, VariantRunsTheCallersTable)
{
    td.Make("a.c", "x\r\n");
    td.Make("b.c", "x\r\n");
    // The dialog code finds its parts by key, so a table may place them freely and leave some out,
    // as this one does with the Show Directories button. Key 13 belongs to this table, and the
    // ditEnd row closes the array.
    static const DlgItem rgit[] = {
        {1, 66, 1, 14, "Search", ditButton, difDefault, flkMain, 0, 0},
        {3, 66, 1, 14, "Close", ditButton, difEnds, flkClose, 0, 0},
        {0, 2, 1, 62, "", ditLabel, 0, flkDirLabel, 0, 0},
        {1, 2, 1, 11, "File Name:", ditLabel, 0, 0, 0, 0},
        {1, 13, 1, 51, nullptr, ditEdit, 0, flkName, 0, 256},
        {3, 2, 10, 62, nullptr, ditList, difCentre | difBold | difSetByProgram, flkList, 0, 0},
        {14, 2, 1, 20, "Case Sensitive", ditCheck, 0, 13, 0, 0},
        {0, 0, 0, 0, nullptr, ditEnd, 0, 0, 0, 0},
    };
    // Static storage lets the lambda below use the table without capturing it.
    static const DlgTable dt = {0, 0, 16, 81, "Search Files", nullptr, dlgfRowFirst, 0, rgit};
    itemEvents.clear();
    char szPath[256] = "";
    const std::string szTd = td.Path();
    int key = Run(
        {
            Check([](DlgRunState* prs) {
                EXPECT_EQ(Rows(prs), (std::vector<std::string>{"..", "a.c", "b.c"}));
                EXPECT_EQ(ItemText(prs, flkMain), "&Search") << "the table's own caption, its access key chosen";
            }),
            Press(13),
            TypeAndPress("b"),
        },
        [&szPath] {
            return RunFileListDlgVariant(&dt, nullptr, nullptr, true, false, true, nullptr, nullptr, nullptr,
                                         RecordItem, szPath);
        });
    EXPECT_EQ(key, flkMain);
    // Just "b" was typed, so the path comes from the best-matching row, b.c, completed with the
    // current directory.
    EXPECT_EQ(std::string(szPath), szTd + "\\b.c");
    EXPECT_NE(std::find(itemEvents.begin(), itemEvents.end(), 13), itemEvents.end());
}
