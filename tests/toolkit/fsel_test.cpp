// The file selection lists in a dialog of their own over a fixture tree, driven by real input:
// texts typed and OK, header clicks, clicks and double clicks on rows and on the tree, the levels
// prompt, the chosen paths and the notifications, and input that must leave everything whole.
#include <gtest/gtest.h>
#include "dlgsteps.h"
#include "mouse_util.h"
#include "testutil.h"
#include "toolkit_util.h"
#include "toolbox/dirt.h"
#include "toolbox/dlgalert.h"
#include "toolbox/filepath.h"
#include "toolbox/erc.h"
#include "toolbox/heap.h"
#include "toolbox/strings.h"
#include "toolbox/fsel.h"
#include "toolbox/listbox.h"
#include "toolbox/plex.h"
#include "toolbox/screen.h"
#include "toolbox/winuni.h"
#include <algorithm>
#include <functional>
#include <random>
#include <memory>
#include <string>
#include <vector>

namespace {

enum { kEdit = 10, kFiles = 11, kDirs = 12, kLabel = 13 };

const DlgItem rgitHost[] = {
    {0, 2, 1, 50, "", ditEdit, 0, kEdit, 0, 256},
    {3, 2, 20, 50, nullptr, ditList, difSetByProgram, kFiles, 0, 0},
    {3, 54, 20, 40, nullptr, ditList, 0, kDirs, 0, 0},
    {1, 2, 1, 92, "", ditLabel, 0, kLabel, 0, 0},
    {24, 68, 1, 12, "OK", ditButton, difDefault | difEnds, dlgKeyOk, 0, 0},
    {24, 82, 1, 12, "Cancel", ditButton, difEnds, dlgKeyCancel, 0, 0},
    {0, 0, 0, 0, nullptr, ditEnd, 0, 0, 0, 0},
};

// The hosting dialog: the selection made at set-up, fed every event, asked at OK (which keeps
// the dialog open so that one run can take a table of texts).
struct Host {
    FselDesc desc;
    std::string szStart;
    FselState* pfs = nullptr;
    std::vector<int> answers;   // FFselOnOK at each OK
    std::vector<int> codes;     // notifications
    bool fLateStart = false;    // FselStart left to a step, after the dialog shows
} host;

void NoteCode(FselState*, int code) { host.codes.push_back(code); }

int32_t HostProc(DlgRunState* prs, int msg, int key, intptr_t p1, intptr_t p2)
{
    if (msg == dlgmInit) {
        host.pfs = FselCreate(&host.desc, prs);
        if (host.pfs && !host.fLateStart)
            FselStart(host.pfs, host.szStart.c_str());
        return 0;
    }
    int32_t r = 0;
    if (FFselDialogHook(host.pfs, prs, msg, key, p1, p2, &r))
        return r;
    if (msg == dlgmCommand && key == dlgKeyOk) {
        host.answers.push_back(FFselOnOK(host.pfs));
        DlgKeepOpen(prs);
    }
    return 0;
}

FselState* Pfs() { return host.pfs; }
HWND HwndFiles() { return Pfs()->desc.hwndFiles; }
HWND HwndDirs() { return Pfs()->desc.hwndDirs; }

std::vector<std::string> Names()
{
    std::vector<std::string> v;
    for (int i = 0; i < Pfs()->stlFiles->count; i++) {
        char sz[256];
        GetFselEntry(Pfs()->stlFiles, i, sz, nullptr);
        v.push_back(sz);
    }
    return v;
}
int IFile(const std::string& name)
{
    std::vector<std::string> v = Names();
    for (size_t i = 0; i < v.size(); i++)
        if (v[i] == name)
            return (int)i;
    return -1;
}
std::vector<std::string> TreeNames()
{
    std::vector<std::string> v;
    for (int i = 0; i < Pfs()->trlDirs->count; i++)
        v.push_back(std::to_string(LevelOfTrl(Pfs()->trlDirs, i)) + PDirtNode(Pfs()->trlDirs, i)->szName);
    return v;
}
std::string WindowText(HWND hwnd)
{
    char sz[256] = "";
    GetWindowTextUtf8(hwnd, sz, sizeof sz);
    return sz;
}
std::string Pattern()
{
    char sz[256];
    return FselGetPattern(Pfs(), sz) ? sz : "*";
}
std::string CurDir() { return Pfs()->desc.szDir; }
std::string SelectedTreePath()
{
    char sz[256];
    GetDirtNodePath(Pfs()->trlDirs, LbCurSel(HwndDirs()), sz);
    return sz;
}
bool FEndsWith(const std::string& s, const std::string& end)
{
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// The list's row text as it asks for it.
std::string RowText(DlgRunState* prs, HWND hwndList, int row) { return DlgListRowText(prs, hwndList, row); }

// ---- Input ----


// The box emptied and focused, then the text typed (and Enter, which presses OK).
DlgStep Type(const std::wstring& wsz, bool fOk = true)
{
    return [wsz, fOk](DlgRunState* prs) {
        ::SetForegroundWindow(prs->hwnd);
        ::SetFocus(Pfs()->desc.hwndEdit);
        SetWindowTextUtf8(Pfs()->desc.hwndEdit, "");
        TypeUnicode(wsz, fOk);
    };
}

// A click (or double click, with Ctrl held when asked) on a row of a list, beside its icon.
void ClickRow(HWND hwndList, int item, bool fDouble, bool fCtrl = false)
{
    ::SendMessageW(hwndList, LB_SETTOPINDEX, (WPARAM)item, 0);
    RECT rc;
    ASSERT_TRUE(LbGetIconRect(hwndList, item, &rc)) << "row " << item << " not shown";
    POINT pt = {rc.right + 12, (rc.top + rc.bottom) / 2};
    ::ClientToScreen(hwndList, &pt);
    std::vector<INPUT> v;
    auto key = [&v](bool fUp) {
        INPUT in = {};
        in.type = INPUT_KEYBOARD;
        in.ki.wVk = VK_CONTROL;
        in.ki.dwFlags = fUp ? KEYEVENTF_KEYUP : 0;
        v.push_back(in);
    };
    if (fCtrl)
        key(false);
    for (int k = 0; k < (fDouble ? 4 : 2); k++) {
        INPUT in = {};
        in.type = INPUT_MOUSE;
        in.mi.dwFlags = (k % 2 ? MOUSEEVENTF_LEFTUP : MOUSEEVENTF_LEFTDOWN) | MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
        in.mi.dx = (pt.x * 65536 + 32768) / ::GetSystemMetrics(SM_CXSCREEN);
        in.mi.dy = (pt.y * 65536 + 32768) / ::GetSystemMetrics(SM_CYSCREEN);
        v.push_back(in);
    }
    if (fCtrl)
        key(true);
    ::SendInput((UINT)v.size(), v.data(), sizeof(INPUT));
}

// A click on the header tab of the file list's column.
void ClickHeader(int icolWanted)
{
    HWND hwndHeader = HwndLbHeader(HwndFiles());
    ASSERT_NE(hwndHeader, nullptr);
    int x = 0;
    LbColumn col;
    for (int icol = 0; icol < icolWanted; icol++) {
        ASSERT_TRUE(FLbGetColumn(HwndFiles(), icol, &col));
        x += col.width;
    }
    ASSERT_TRUE(FLbGetColumn(HwndFiles(), icolWanted, &col));
    RECT rc;
    ::GetClientRect(hwndHeader, &rc);
    POINT pt = {x + col.width / 2, rc.bottom / 2};
    ::ClientToScreen(hwndHeader, &pt);
    SendMouseAt(MOUSEEVENTF_LEFTDOWN, pt.x, pt.y);
    SendMouseAt(MOUSEEVENTF_LEFTUP, pt.x, pt.y);
}

// Selects file rows as a click would: the list tells the dialog.
void SelectFiles(DlgRunState* prs, const std::vector<std::string>& names)
{
    Plex* ppl = HplNew(sizeof(int32_t), 4, false);
    for (const std::string& name : names) {
        int32_t i = IFile(name);
        ASSERT_GE(i, 0) << name;
        FAppendToPl(ppl, &i);
    }
    LbSetSelection(HwndFiles(), ppl);
    PressDlgKey(prs, kFiles, LBN_SELCHANGE);
}

void MakeDir(const std::string& path) { ASSERT_TRUE(::CreateDirectoryW(WszFromUtf8(path).c_str(), nullptr)) << path; }

void SetTimes(const std::string& path, int year)
{
    SYSTEMTIME st = {};
    st.wYear = (WORD)year, st.wMonth = 6, st.wDay = 1, st.wHour = 12;
    FILETIME ft;
    ::SystemTimeToFileTime(&st, &ft);
    HANDLE h = ::CreateFileW(WszOpenForm(path).c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << path;
    ::SetFileTime(h, nullptr, nullptr, &ft);
    ::CloseHandle(h);
}

class FselTest : public ScreenTest {
protected:
    TempDir dir;
    std::string work, sib;
    void SetUp() override
    {
        ScreenTest::SetUp();
        ASSERT_TRUE(FStartDlgsWithList());
        ASSERT_TRUE(FselInit());
        work = dir / "work";
        sib = dir / "sib";
        for (const char* sz : {"work", "work\\sub", "work\\tree", "work\\tree\\a", "work\\tree\\a\\b",
                               "work\\tree\\a\\b\\c", "sib", "sib\\deep"})
            MakeDir(dir / sz);
        for (const char* sz : {"work\\main.c", "work\\a.c", "work\\aux.c", "work\\b.h", "work\\notes.txt",
                               "work\\sub\\inner.c", "sib\\x.h", "sib\\y.h", "sib\\z.c"})
            dir.Make(sz, "text");
        FselDescInit(&host.desc);
        host.desc.flags |= fselSizeColumn | fselDateColumn;
        host.desc.keyEdit = kEdit, host.desc.keyLabel = kLabel, host.desc.keyFiles = kFiles, host.desc.keyDirs = kDirs;
        host.desc.pfnNotify = NoteCode;
        host.szStart = work;
        host.answers.clear();
        host.codes.clear();
        host.fLateStart = false;
    }
    void TearDown() override
    {
        FselTerm();
        FSetCurDir(TempPath().c_str());   // out of the fixture before it goes
        // Names that are no UTF-8 are gone only from the Linux side.
        std::string path = dir.Path();
        EXPECT_TRUE(FOnHost("rm -rf '" + UnixPath(path) + "'", [path] { return !FDirExists(path.c_str()); }));
        ScreenTest::TearDown();
    }
    int Run(std::vector<DlgStep> steps)
    {
        steps.push_back([](DlgRunState* prs) { PressDlgKey(prs, dlgKeyCancel); });
        return RunWithDlgSteps(std::move(steps), [] {
            DlgTable dt = {0, 0, 26, 96, "Choose Files", HostProc, dlgfRowFirst, 0, rgitHost};
            int r = DlgRun(&dt, 0, nullptr);
            FselFree(host.pfs);
            host.pfs = nullptr;
            return r;
        });
    }
    // Back in work with every file listed.
    DlgStep Reset()
    {
        return [this](DlgRunState*) {
            ASSERT_EQ(FFselChangeDir(Pfs(), work.c_str(), "*", false), 1);
            SetWindowTextUtf8(Pfs()->desc.hwndEdit, "");
        };
    }
};

const std::vector<std::string> workAll = {"..", "a.c", "aux.c", "b.h", "main.c", "notes.txt", "sub", "tree"};

// Typed texts then OK: what OK answers, and the folder, pattern, listing, label and box after.
TEST_F(FselTest, TypedTextsThenOk)
{
    std::string root = work.substr(0, 3);   // "C:\"
    struct Case {
        std::wstring typed;
        int answer;
        std::string folder;   // "" for the fixture's own folder
        std::string pattern;
        std::vector<std::string> names;   // empty: no parent row expected first (a root)
        std::string labelEnd;
        std::string box;
        std::string alert;   // the notice shown, or ""
    };
    std::vector<Case> cases = {
        {L"*.c", 1, work, "*.c", {"..", "a.c", "aux.c", "main.c"}, "work\\*.c", "", ""},
        {L"..\\sib\\*.h", 1, sib, "*.h", {"..", "x.h", "y.h"}, "sib\\*.h", "", ""},
        // A pattern with a path in it changes folder: the pattern kept is the name alone.
        {L"..\\*.c", 1, dir.Path(), "*.c", {".."}, "\\*.c", "", ""},
        {L"sub", 1, work + "\\sub", "*", {"..", "inner.c"}, "sub", "", ""},
        {L"a.c", 0, work, "*", workAll, "work", "a.c", ""},
        {L"b.c", 0, work, "*", workAll, "work", "b.c", ""},
        {L"", 0, work, "*", workAll, "work", "", ""},
        {L"aux.c", 0, work, "*", workAll, "work", "aux.c", ""},   // named like a device, a file here
        {L"NUL", 1, work, "*", workAll, "work", "NUL", "NUL is not a file."},
        {L"nope\\x.c", 0, work, "*", workAll, "work", "nope\\x.c", "Not a valid directory: nope"},
        {L"C:\\", 1, root, "*", {}, root, "", ""},
        {L"..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\", 1, root, "*", {}, root, "", ""},
    };
    std::vector<DlgStep> steps;
    for (size_t k = 0; k < cases.size(); k++) {
        const Case& c = cases[k];
        auto tree = std::make_shared<std::vector<std::string>>();
        auto cAlerts = std::make_shared<int>();
        steps.push_back(Reset());
        steps.push_back([tree, cAlerts](DlgRunState*) {
            *tree = TreeNames();
            *cAlerts = CAlertsSuppressedShown();
        });
        steps.push_back(Type(c.typed));
        steps.push_back([this, k, c, tree, cAlerts](DlgRunState*) {
            SCOPED_TRACE(Utf8FromWsz(c.typed));
            ASSERT_EQ(host.answers.size(), k + 1);
            EXPECT_EQ(host.answers.back(), c.answer);
            EXPECT_EQ(CurDir(), c.folder);
            EXPECT_EQ(Pattern(), c.pattern);
            if (!c.names.empty()) {
                EXPECT_EQ(Names(), c.names);
            } else {
                ASSERT_FALSE(Names().empty());
                EXPECT_NE(Names()[0], "..");
                EXPECT_EQ(LbCurSel(HwndDirs()), 0);   // the root's own node
            }
            EXPECT_EQ(CLbItems(HwndFiles()), (int)Names().size());
            EXPECT_TRUE(FEndsWith(WindowText(Pfs()->desc.hwndLabel), c.labelEnd)) << WindowText(Pfs()->desc.hwndLabel);
            EXPECT_EQ(WindowText(Pfs()->desc.hwndEdit), c.box);
            EXPECT_EQ(SelectedTreePath(), c.folder);
            if (c.alert.empty()) {
                EXPECT_EQ(CAlertsSuppressedShown(), *cAlerts);
            } else {
                EXPECT_EQ(CAlertsSuppressedShown(), *cAlerts + 1);
                EXPECT_STREQ(SzLastSuppressedAlert(), c.alert.c_str());
            }
            if (c.answer == 0) {
                EXPECT_EQ(TreeNames(), *tree);
            }
        });
    }
    // A pattern that holds a path is no pattern.
    steps.push_back(Reset());
    steps.push_back([this](DlgRunState*) {
        EXPECT_EQ(FFselSetPattern(Pfs(), "..\\*.c"), 0);
        EXPECT_EQ(Pattern(), "*");
        EXPECT_EQ(CurDir(), work);
        EXPECT_EQ(FFselSetPattern(Pfs(), "*.h"), 1);
        EXPECT_EQ(Names(), (std::vector<std::string>{"..", "b.h"}));
    });
    Run(steps);
    EXPECT_EQ(host.answers.size(), cases.size());
}

// Header clicks sort: "Size" twice is descending and a third time ascending, ".." first in every
// order, ties by name, names without case and leading underscores, and sizes past 4 GB whole.
TEST_F(FselTest, HeaderClicksSortInEveryOrder)
{
    std::string sort = dir / "sort";
    MakeDir(sort);
    MakeDir(sort + "\\zdir");
    struct File {
        const char* name;
        std::string data;
        int year;
    };
    for (const File& f : {File{"A.txt", std::string(10, 'a'), 2010}, File{"_b.txt", std::string(10, 'b'), 2010},
                          File{"c.txt", std::string(5, 'c'), 2020}, File{"d.txt", std::string(20, 'd'), 2001}})
        dir.Make("sort\\" + std::string(f.name), f.data);
    // Sparse files of 2 GB and 5 GB, made on the Linux side.
    std::string unixSort = UnixPath(sort);
    ASSERT_FALSE(unixSort.empty());
    ASSERT_TRUE(FOnHost("truncate -s 2G '" + unixSort + "/big2g.bin' && truncate -s 5G '" + unixSort + "/big5g.bin'",
                        [&] { return FFileExists(sort + "\\big5g.bin") && FFileExists(sort + "\\big2g.bin"); }));
    ::Sleep(100);
    for (const char* sz : {"A.txt", "_b.txt", "big2g.bin", "big5g.bin"})
        SetTimes(sort + "\\" + sz, 2010);
    SetTimes(sort + "\\c.txt", 2020);
    SetTimes(sort + "\\d.txt", 2001);
    SetTimes(sort + "\\zdir", 2020);
    host.szStart = sort;

    using V = std::vector<std::string>;
    struct Click {
        int column;
        int order;
        V names;
    };
    std::vector<Click> clicks = {
        {1, fseloSize, {"..", "zdir", "c.txt", "A.txt", "_b.txt", "d.txt", "big2g.bin", "big5g.bin"}},
        {1, fseloSizeDown, {"..", "big5g.bin", "big2g.bin", "d.txt", "A.txt", "_b.txt", "c.txt", "zdir"}},
        {1, fseloSize, {"..", "zdir", "c.txt", "A.txt", "_b.txt", "d.txt", "big2g.bin", "big5g.bin"}},
        {2, fseloDate, {"..", "d.txt", "A.txt", "_b.txt", "big2g.bin", "big5g.bin", "c.txt", "zdir"}},
        {2, fseloDateDown, {"..", "c.txt", "zdir", "A.txt", "_b.txt", "big2g.bin", "big5g.bin", "d.txt"}},
        {0, fseloName, {"..", "A.txt", "_b.txt", "big2g.bin", "big5g.bin", "c.txt", "d.txt", "zdir"}},
        {0, fseloNameDown, {"..", "zdir", "d.txt", "c.txt", "big5g.bin", "big2g.bin", "_b.txt", "A.txt"}},
    };
    std::vector<DlgStep> steps;
    steps.push_back([](DlgRunState* prs) {
        ::SetForegroundWindow(prs->hwnd);
        EXPECT_EQ(Pfs()->desc.order, fseloName);
        // The whole size, in its column.
        std::string text = RowText(prs, HwndFiles(), IFile("big5g.bin"));
        EXPECT_NE(text.find("\t5368709120\t"), std::string::npos) << text;
        EXPECT_NE(RowText(prs, HwndFiles(), IFile("A.txt")).find("\t10\t"), std::string::npos);
        EXPECT_EQ(RowText(prs, HwndFiles(), IFile("zdir")), "zdir");   // folders show no size
    });
    for (const Click& c : clicks) {
        steps.push_back([c](DlgRunState*) { ClickHeader(c.column); });
        steps.push_back([c](DlgRunState*) {
            SCOPED_TRACE(c.order);
            EXPECT_EQ(Pfs()->desc.order, c.order);
            EXPECT_EQ(Names(), c.names);
        });
    }
    Run(steps);
}

// Typing selects by name, row clicks fill the box, folder rows and the tree change folder, and
// the tree expands by double clicks and by the levels prompt.
TEST_F(FselTest, TypingRowsAndTheTree)
{
    std::string tree = work + "\\tree";
    std::vector<DlgStep> steps = {
        // Typing sorts by name first, then selects the first file beginning with the text.
        [](DlgRunState*) { FselSort(Pfs(), fseloSize); },
        Type(L"ma", false),
        [](DlgRunState*) {
            EXPECT_EQ(Pfs()->desc.order, fseloName);
            EXPECT_EQ(LbSelectedRows(HwndFiles()), std::vector<int>{IFile("main.c")});
            EXPECT_EQ(WindowText(Pfs()->desc.hwndEdit), "ma");
        },
        // Not while the file list has the focus: its own selection stands.
        Reset(),
        [this](DlgRunState* prs) {
            ::SetFocus(HwndFiles());
            SelectFiles(prs, {"b.h"});
            SetWindowTextUtf8(Pfs()->desc.hwndEdit, "ma");
            Pfs()->fMatched = false;
            char sz[256];
            EXPECT_TRUE(FFselGetPath(Pfs(), sz));
            EXPECT_EQ(std::string(sz), work + "\\b.h");
            ::SetFocus(Pfs()->desc.hwndEdit);
            EXPECT_TRUE(FFselGetPath(Pfs(), sz));
            EXPECT_EQ(std::string(sz), work + "\\main.c");
        },
        // One row puts its name in the box, a second one empties it.
        Reset(),
        [](DlgRunState*) {
            host.codes.clear();
            ClickRow(HwndFiles(), IFile("a.c"), false);
        },
        [](DlgRunState*) {
            EXPECT_EQ(WindowText(Pfs()->desc.hwndEdit), "a.c");
            EXPECT_EQ(host.codes, std::vector<int>{fselnSelection});
        },
        [](DlgRunState*) { ClickRow(HwndFiles(), IFile("main.c"), false, true); },
        [](DlgRunState*) {
            EXPECT_EQ(LbSelectedRows(HwndFiles()).size(), 2u);
            EXPECT_EQ(WindowText(Pfs()->desc.hwndEdit), "");
            EXPECT_EQ(host.codes, (std::vector<int>{fselnSelection, fselnSelection}));
            // The current folder's node has not been read yet.
            EXPECT_FALSE(FTrlNodeExpanded(Pfs()->trlDirs->At(InodeOfPath(Pfs()->trlDirs, CurDir().c_str()))));
        },
        // A folder row's double click reads the current folder's node, then enters the folder.
        [](DlgRunState*) { ClickRow(HwndFiles(), IFile("sub"), true); },
        [this](DlgRunState*) {
            EXPECT_EQ(CurDir(), work + "\\sub");
            EXPECT_EQ(Names(), (std::vector<std::string>{"..", "inner.c"}));
            int iWork = InodeOfPath(Pfs()->trlDirs, work.c_str());
            ASSERT_GE(iWork, 0);
            EXPECT_TRUE(FTrlNodeExpanded(Pfs()->trlDirs->At(iWork)));
            EXPECT_EQ(SelectedTreePath(), work + "\\sub");
            EXPECT_EQ(CLbItems(HwndDirs()), Pfs()->trlDirs->count);
        },
        // A tree row enters its folder and clears the file selection.
        [](DlgRunState* prs) { SelectFiles(prs, {"inner.c"}); },
        [this](DlgRunState*) { ClickRow(HwndDirs(), InodeOfPath(Pfs()->trlDirs, sib.c_str()), false); },
        [this](DlgRunState*) {
            EXPECT_EQ(CurDir(), sib);
            EXPECT_EQ(CLbSelected(HwndFiles()), 0);
            EXPECT_EQ(WindowText(Pfs()->desc.hwndEdit), "");
            EXPECT_LT(InodeOfPath(Pfs()->trlDirs, (sib + "\\deep").c_str()), 0);
        },
        // Its double click opens the node, a second one closes it.
        [this](DlgRunState*) { ClickRow(HwndDirs(), InodeOfPath(Pfs()->trlDirs, sib.c_str()), true); },
        [this](DlgRunState*) {
            EXPECT_GE(InodeOfPath(Pfs()->trlDirs, (sib + "\\deep").c_str()), 0);
            EXPECT_EQ(CLbItems(HwndDirs()), Pfs()->trlDirs->count);
        },
        [this](DlgRunState*) { ClickRow(HwndDirs(), InodeOfPath(Pfs()->trlDirs, sib.c_str()), true); },
        [this](DlgRunState*) {
            EXPECT_LT(InodeOfPath(Pfs()->trlDirs, (sib + "\\deep").c_str()), 0);
            EXPECT_EQ(CurDir(), sib);
        },
        // "Levels to expand:" 2 reads two levels; Cancel reads nothing.
        [tree](DlgRunState*) { LbExpand(HwndDirs(), InodeOfPath(Pfs()->trlDirs, tree.c_str()), true); },
        [](DlgRunState* prs) {
            HWND hwndEdit = ::FindWindowExW(prs->hwnd, nullptr, L"Edit", nullptr);
            ASSERT_NE(hwndEdit, nullptr);
            EXPECT_EQ(WindowText(hwndEdit), "1");
            SetWindowTextUtf8(hwndEdit, "2");
            PressDlgKey(prs, dlgKeyOk);
        },
        [tree](DlgRunState*) {
            Trl* trl = Pfs()->trlDirs;
            EXPECT_GE(InodeOfPath(trl, (tree + "\\a").c_str()), 0);
            EXPECT_GE(InodeOfPath(trl, (tree + "\\a\\b").c_str()), 0);
            EXPECT_LT(InodeOfPath(trl, (tree + "\\a\\b\\c").c_str()), 0);
            EXPECT_EQ(CLbItems(HwndDirs()), trl->count);
            LbCollapse(HwndDirs(), InodeOfPath(trl, tree.c_str()));
            EXPECT_LT(InodeOfPath(trl, (tree + "\\a").c_str()), 0);
        },
        [tree](DlgRunState*) { LbExpand(HwndDirs(), InodeOfPath(Pfs()->trlDirs, tree.c_str()), true); },
        [](DlgRunState* prs) { PressDlgKey(prs, dlgKeyCancel); },
        [tree](DlgRunState*) {
            EXPECT_LT(InodeOfPath(Pfs()->trlDirs, (tree + "\\a").c_str()), 0);
            EXPECT_EQ(CLbItems(HwndDirs()), Pfs()->trlDirs->count);
            // The walks went through the tree's folders; the current folder is back.
            char sz[256];
            GetCurDir(sz);
            EXPECT_EQ(std::string(sz), CurDir());
        },
    };
    Run(steps);
}

// The chosen paths of file rows, a typed text, the ".." row and a tree node, and the
// notifications in the order of what happened.
TEST_F(FselTest, ChosenPaths)
{
    using V = std::vector<std::string>;
    struct Case {
        const char* what;
        DlgStep setUp;
        std::string path;   // FFselGetPath
        V each;             // FFselForEachSelected
        V rows;             // HplFselSelection, as names
        int list;           // its window: 0 none, 1 files, 2 tree
        int cDirs;
    };
    std::string root = dir.Path();
    std::vector<Case> cases = {
        {"two files", [](DlgRunState* prs) { SelectFiles(prs, {"a.c", "main.c"}); }, work + "\\a.c",
         {work + "\\a.c", work + "\\main.c"}, {"a.c", "main.c"}, 1, 0},
        {"the parent row", [](DlgRunState* prs) { SelectFiles(prs, {".."}); }, root, {}, {".."}, 1, 0},
        {"the parent and a folder", [](DlgRunState* prs) { SelectFiles(prs, {"..", "sub"}); }, root,
         {work + "\\sub"}, {"..", "sub"}, 1, 1},
        {"typed", Type(L"..\\sib", false), sib, {sib}, {}, 0, 1},
        {"typed missing", Type(L"new.txt", false), work + "\\new.txt", {work + "\\new.txt"}, {}, 0, 0},
        {"a tree node",
         [this](DlgRunState* prs) {
             LbSelectRow(HwndDirs(), InodeOfPath(Pfs()->trlDirs, sib.c_str()));
             PressDlgKey(prs, kDirs, LBN_SELCHANGE);
         },
         sib, {sib}, {"sib"}, 2, 1},
    };
    std::vector<DlgStep> steps;
    for (const Case& c : cases) {
        steps.push_back(Reset());
        steps.push_back(c.setUp);
        steps.push_back([c](DlgRunState*) {
            SCOPED_TRACE(c.what);
            char sz[256];
            EXPECT_EQ(FFselGetPath(Pfs(), sz), 1);
            EXPECT_EQ(std::string(sz), c.path);
            V each;
            EXPECT_EQ(FFselForEachSelected(
                          Pfs(),
                          [](FselState*, const char* szPath, void* pv) {
                              ((V*)pv)->push_back(szPath);
                              return 1;
                          },
                          &each),
                      1);
            EXPECT_EQ(each, c.each);
            HWND hwndList = (HWND)1;
            Plex* ppl = HplFselSelection(Pfs(), &hwndList);
            ASSERT_NE(ppl, nullptr);
            V rows;
            for (int k = 0; k < ppl->count; k++) {
                int i = *(int32_t*)PInPl(ppl, k);
                rows.push_back(hwndList == HwndDirs() ? PDirtNode(Pfs()->trlDirs, i)->szName : Names()[i]);
            }
            FreeHpl(ppl);
            EXPECT_EQ(rows, c.rows);
            EXPECT_EQ(hwndList, c.list == 1 ? HwndFiles() : c.list == 2 ? HwndDirs() : nullptr);
            EXPECT_EQ(FselCountSelectedDirs(Pfs()), c.cDirs);
        });
    }
    // A callback that says stop is obeyed.
    steps.push_back(Reset());
    steps.push_back([](DlgRunState* prs) { SelectFiles(prs, {"a.c", "b.h", "main.c"}); });
    steps.push_back([](DlgRunState*) {
        int c = 0;
        EXPECT_EQ(FFselForEachSelected(
                      Pfs(), [](FselState*, const char*, void* pv) { return ++*(int*)pv < 2 ? 1 : 0; }, &c),
                  0);
        EXPECT_EQ(c, 2);
        host.codes.clear();
    });
    // The notifications: folder, selection, pattern.
    steps.push_back([this](DlgRunState*) { FFselChangeDir(Pfs(), sib.c_str(), nullptr, false); });
    steps.push_back([](DlgRunState*) { ClickRow(HwndFiles(), IFile("x.h"), false); });
    steps.push_back(Type(L"*.h"));
    steps.push_back([](DlgRunState*) {
        EXPECT_EQ(host.codes, (std::vector<int>{fselnDir, fselnSelection, fselnPattern}));
        EXPECT_EQ(Names(), (std::vector<std::string>{"..", "x.h", "y.h"}));
    });
    Run(steps);
}

// Input that must lose nothing: a listed folder gone before its double click, names outside the
// basic plane, and a name too long for a list entry.
TEST_F(FselTest, BadInputLosesNothing)
{
    std::string gone = work + "\\gone";
    MakeDir(gone);
    std::string smiley = "\xF0\x9F\x98\x80.c";   // U+1F600
    dir.Make("work\\" + smiley, "text");
    // A Linux name of 100 bytes that are no UTF-8: each shows as U+FFFD, 302 bytes in all.
    std::string unixWork = UnixPath(work);
    ASSERT_FALSE(unixWork.empty());
    auto fLongThere = [this] {
        for (const std::string& name : NamesMatching(work + "\\*"))
            if (name.size() > 255 && name.compare(0, 3, "\xEF\xBF\xBD") == 0)
                return true;
        return false;
    };
    ASSERT_TRUE(FOnHost("touch '" + unixWork + "/'$(printf '\\351%.0s' $(seq 100))'.c'", fLongThere));
    auto tree = std::make_shared<std::vector<std::string>>();
    std::vector<DlgStep> steps = {
        [](DlgRunState*) {
            // The long name is left out, not listed cut.
            EXPECT_EQ(Names(), (std::vector<std::string>{"..", "a.c", "aux.c", "b.h", "gone", "main.c", "notes.txt",
                                                          "sub", "tree", "\xF0\x9F\x98\x80.c"}));
        },
        // A name outside the basic plane comes back whole.
        [smiley](DlgRunState* prs) { SelectFiles(prs, {smiley}); },
        [this, smiley](DlgRunState*) {
            EXPECT_EQ(WindowText(Pfs()->desc.hwndEdit), smiley);
            char sz[256];
            EXPECT_EQ(FFselGetPath(Pfs(), sz), 1);
            EXPECT_EQ(std::string(sz), work + "\\" + smiley);
        },
        // A folder deleted on the Linux side, then double-clicked.
        [tree, gone](DlgRunState*) {
            *tree = TreeNames();
            std::string unixGone = UnixPath(gone);
            ASSERT_TRUE(FOnHost("rmdir '" + unixGone + "'", [gone] { return !FDirExists(gone.c_str()); }));
            ClickRow(HwndFiles(), IFile("gone"), true);
        },
        [this, tree](DlgRunState*) {
            EXPECT_EQ(Pfs()->stlFiles->count, 0);
            EXPECT_EQ(CLbItems(HwndFiles()), 0);
            EXPECT_TRUE(FEndsWith(WindowText(Pfs()->desc.hwndLabel), "gone")) << WindowText(Pfs()->desc.hwndLabel);
            EXPECT_EQ(TreeNames(), *tree);
            EXPECT_EQ(CurDir(), work);
            EXPECT_NE(std::string(SzLastSuppressedAlert()).find("gone"), std::string::npos);
        },
    };
    Run(steps);
}

// The label: the folder with the pattern unless "*", shortened to as many average characters of
// the label's own font as its width holds (8 pixels a character without a font), never to fewer
// than 10.
TEST_F(FselTest, LabelFitsItsFont)
{
    std::string deep = work + "\\tree\\a\\b\\c";
    host.szStart = deep;
    HFONT hfontBig = ::CreateFontW(-30, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"Tahoma");
    ASSERT_NE(hfontBig, nullptr);
    enum { fontDialog, fontBig, fontNone };
    struct Case {
        int font;
        int cch;
        const char* pattern;
        std::string exact;   // "" when only the fit is checked
    };
    std::vector<Case> cases = {
        {fontDialog, 200, "*.c", deep + "\\*.c"},
        {fontDialog, 200, "*", deep},
        {fontDialog, 30, "*.c", ""},
        {fontBig, 30, "*.c", ""},
        {fontNone, 30, "*.h", ""},
        {fontNone, 3, "*.c", deep.substr(0, 3) + "...\\*.c"},
        {fontBig, 1, "*", deep.substr(0, 3) + "...\\c"},
    };
    std::vector<DlgStep> steps;
    for (const Case& c : cases) {
        steps.push_back([c, hfontBig, deep](DlgRunState*) {
            SCOPED_TRACE(std::to_string(c.font) + " " + std::to_string(c.cch) + " " + c.pattern);
            HWND hwndLabel = Pfs()->desc.hwndLabel;
            static HFONT hfontDialog = (HFONT)::SendMessageW(hwndLabel, WM_GETFONT, 0, 0);
            ASSERT_NE(hfontDialog, nullptr);
            HFONT hfont = c.font == fontDialog ? hfontDialog : c.font == fontBig ? hfontBig : nullptr;
            ::SendMessageW(hwndLabel, WM_SETFONT, (WPARAM)hfont, FALSE);
            int dxChar = ScaleToDpi(8);
            if (hfont) {
                HDC hdc = ::GetDC(hwndLabel);
                HGDIOBJ hOld = ::SelectObject(hdc, hfont);
                TEXTMETRICW tm;
                ASSERT_TRUE(::GetTextMetricsW(hdc, &tm));
                ::SelectObject(hdc, hOld);
                ::ReleaseDC(hwndLabel, hdc);
                dxChar = tm.tmAveCharWidth;
            }
            RECT rc;
            ::GetClientRect(hwndLabel, &rc);
            ::SetWindowPos(hwndLabel, nullptr, 0, 0, c.cch * dxChar + dxChar / 2, rc.bottom, SWP_NOMOVE | SWP_NOZORDER);
            ASSERT_EQ(FFselSetPattern(Pfs(), c.pattern), 1);
            FselMeasureLabel(Pfs());
            FselUpdateLabel(Pfs());
            EXPECT_EQ(Pfs()->cchLabel, c.cch);
            std::string label = WindowText(hwndLabel);
            std::string full = c.pattern == std::string("*") ? deep : deep + "\\" + c.pattern;
            if (!c.exact.empty()) {
                EXPECT_EQ(label, c.exact);
            } else {
                // Inner folders give way to "...": the start of the path and its last part stay.
                EXPECT_LE(label.size(), (size_t)c.cch) << label;
                size_t ich = label.find("\\...\\");
                ASSERT_NE(ich, std::string::npos) << label;
                EXPECT_EQ(full.compare(0, ich + 1, label, 0, ich + 1), 0) << label;
                EXPECT_TRUE(FEndsWith(label, std::string("\\...\\") + c.pattern)) << label;
            }
            if (c.font == fontNone)
                ::SendMessageW(hwndLabel, WM_SETFONT, (WPARAM)hfontDialog, FALSE);
        });
    }
    Run(steps);
    ::DeleteObject(hfontBig);
}

// The shared icon lists give back every GDI object they made: the own list's bitmaps, the
// bitmaps it was made from.
TEST_F(FselTest, InitAndTermLeaveTheGdiObjectCount)
{
    FselTerm();   // the fixture's
    int cBefore = CGdiObjects();
    ASSERT_GT(cBefore, 0);
    for (int k = 0; k < 3; k++) {
        ASSERT_TRUE(FselInit());
        EXPECT_NE(HimlFselOwn(), nullptr);
        EXPECT_GT(CGdiObjects(), cBefore);   // the own list's images are GDI objects
        FselTerm();
        EXPECT_EQ(HimlFselOwn(), nullptr);
        EXPECT_EQ(CGdiObjects(), cBefore) << k;
    }
    ASSERT_TRUE(FselInit());   // for the fixture's FselTerm
}

// Started after the dialog shows, as a caller that fills the lists later does, both lists show
// their header strips over the rows, the file list with its Size and Modified columns, which sort.
TEST_F(FselTest, LateStartShowsHeadersAndColumns)
{
    host.fLateStart = true;
    std::vector<DlgStep> steps = {
        [](DlgRunState* prs) {
            ::SetForegroundWindow(prs->hwnd);
            ASSERT_TRUE(::IsWindowVisible(prs->hwnd));
            ASSERT_TRUE(::IsWindowVisible(HwndFiles()));
            EXPECT_EQ(HwndLbHeader(HwndFiles()), nullptr);
            FselStart(Pfs(), host.szStart.c_str());
        },
        [this](DlgRunState*) {
            EXPECT_EQ(CurDir(), work);
            EXPECT_EQ(Names(), workAll);
            for (HWND hwndList : {HwndFiles(), HwndDirs()}) {
                SCOPED_TRACE(hwndList == HwndFiles() ? "files" : "tree");
                EXPECT_TRUE(::IsWindowVisible(hwndList));
                HWND hwndHeader = HwndLbHeader(hwndList);
                ASSERT_NE(hwndHeader, nullptr);
                EXPECT_TRUE(::IsWindowVisible(hwndHeader));
                RECT rcHeader, rcIcon;
                ::GetClientRect(hwndHeader, &rcHeader);
                EXPECT_GT(rcHeader.bottom, 0);
                EXPECT_GT(rcHeader.right, 0);
                // The rows start below the strip.
                ASSERT_TRUE(LbGetIconRect(hwndList, LbCurSel(hwndList) < 0 ? 0 : LbCurSel(hwndList), &rcIcon));
                EXPECT_GE(rcIcon.top, rcHeader.bottom);
            }
            ASSERT_EQ(CLbColumns(HwndFiles()), 3);
            for (int icol = 0; icol < 3; icol++) {
                LbColumn col;
                ASSERT_TRUE(FLbGetColumn(HwndFiles(), icol, &col));
                EXPECT_EQ(col.id, icol);
                EXPECT_GT(col.width, 0);
            }
            ClickHeader(1);
        },
        [](DlgRunState*) {
            EXPECT_EQ(Pfs()->desc.order, fseloSize);
            ClickHeader(2);
        },
        [](DlgRunState*) { EXPECT_EQ(Pfs()->desc.order, fseloDate); },
    };
    Run(steps);
}

// ---- Breaking it: random use against a plain listing of the folder ----

struct ModelRow {
    std::string name;
    uint64_t cb;
    FILETIME ft;
    bool fDir;
};

// The folder's entries by a plain search: the pattern's matches, hidden ones, ".", ".." and names
// too long for an entry left out, then ".." first unless the folder is a root, in the order.
std::vector<std::string> ModelListing(const std::string& folder, const std::string& pattern, int order)
{
    std::vector<ModelRow> rows;
    WIN32_FIND_DATAW fd;
    HANDLE h = ::FindFirstFileW(WszFromUtf8(folder + (folder.back() == '\\' ? "" : "\\") + pattern).c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            std::string name = Utf8FromWsz(fd.cFileName);
            if (name == "." || name == ".." || name.size() > 255 || (fd.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN))
                continue;
            rows.push_back({name, (uint64_t)fd.nFileSizeHigh << 32 | fd.nFileSizeLow, fd.ftLastWriteTime,
                            (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
        } while (::FindNextFileW(h, &fd));
        ::FindClose(h);
    }
    std::stable_sort(rows.begin(), rows.end(), [order](const ModelRow& r1, const ModelRow& r2) {
        int byName = CompareNameSz(r1.name.c_str(), r2.name.c_str());
        int cmp = 0;
        if (order % 3 == 1)
            cmp = r1.cb < r2.cb ? -1 : r1.cb > r2.cb;
        else if (order % 3 == 2)
            cmp = ::CompareFileTime(&r1.ft, &r2.ft);
        else
            cmp = byName;
        if (order >= 3)
            cmp = -cmp;
        return (cmp ? cmp : byName) < 0;
    });
    std::vector<std::string> names;
    if (!FIsPathRoot(folder.c_str()))
        names.push_back("..");
    for (const ModelRow& r : rows)
        names.push_back(r.name);
    return names;
}

std::string FullOf(const std::string& dir, const std::string& path)
{
    char sz[256];
    MakeFullPathInDir(dir.c_str(), path.c_str(), sz);
    return sz;
}

// What must hold after any step: the rows are the folder's plain listing (or none when the step
// could not read it), the lists show as many rows as the selection holds, the tree is a tree
// with the current folder's node selected when it has one, and the folder is where the step went
// or where it was.
void CheckInvariants(const std::string& what, const std::vector<std::string>& dirsAllowed, int result, bool fStale)
{
    SCOPED_TRACE(what);
    std::string folder = CurDir();
    EXPECT_TRUE(std::find(dirsAllowed.begin(), dirsAllowed.end(), folder) != dirsAllowed.end())
        << "went to " << folder;
    std::vector<std::string> names = Names();
    // A step that could not read its folder leaves no rows.
    if (!fStale && (result != 0 || !names.empty())) {
        EXPECT_EQ(names, ModelListing(folder, Pattern(), Pfs()->desc.order));
    }
    EXPECT_EQ(CLbItems(HwndFiles()), (int)names.size());
    Trl* trl = Pfs()->trlDirs;
    EXPECT_EQ(CLbItems(HwndDirs()), trl->count);
    ASSERT_GT(trl->count, 0);
    EXPECT_EQ(LevelOfTrl(trl, 0), 0);
    for (int i = 1; i < trl->count; i++)
        ASSERT_LE(LevelOfTrl(trl, i), LevelOfTrl(trl, i - 1) + 1) << i;
    int iNode = InodeOfPath(trl, folder.c_str());
    if (iNode >= 0 && !names.empty()) {
        EXPECT_EQ(SelectedTreePath(), folder);
    }
}

// The fixture's own folder stands in a folder of its own as it stands in the temporary folder,
// beside empty folders such as bench runs leave there (the tree's picks and the rows
// double-clicked depend on them). The walk stays inside, so every run takes the same steps
// whatever the temporary folder holds.
TEST_F(FselTest, RandomUseAgainstAPlainListing)
{
    std::string top = dir / "top";
    std::string fix = top + "\\cortest-32-8";
    MakeDir(top);
    MakeDir(fix);
    for (const char* sz : {"work", "sib"})
        ASSERT_TRUE(::MoveFileW(WszFromUtf8(dir / sz).c_str(), WszFromUtf8(fix + "\\" + sz).c_str())) << sz;
    work = fix + "\\work";
    sib = fix + "\\sib";
    host.szStart = work;
    for (const char* sz : {"fselbench-707", "fselbench-714", "fselbench-721", "fselbench-728"})
        MakeDir(top + "\\" + sz);
    for (const char* sz : {"work\\v1", "work\\v2", "work\\v1\\deeper", "sib\\v3", "work\\Zeta", "work\\_under"})
        MakeDir(fix + "\\" + sz);
    for (const char* sz : {"work\\Zeta.C", "work\\_u.c", "work\\x", "work\\y.h", "work\\v1\\in.c", "sib\\v3\\q.h"})
        dir.Make("top\\cortest-32-8\\" + std::string(sz), std::string(strlen(sz) * 3, 'x'));
    std::vector<std::string> folders = {work, sib, work + "\\sub", work + "\\v1", work + "\\v1\\deeper", work + "\\v2",
                                        sib + "\\v3", work + "\\tree\\a\\b", top, fix, work + "\\gone-never"};
    auto fInTop = [top](const std::string& path) {
        return path.size() >= top.size() && _strnicmp(path.c_str(), top.c_str(), top.size()) == 0
               && (path.size() == top.size() || path[top.size()] == '\\');
    };
    const char* const rgszPattern[] = {"*", "*.c", "*.h", "*.*", "?", "?.c", "[", "m*", "*.C", "v*"};
    const char* const rgszTyped[] = {"*.c", "..", "sub", "nope\\x.c", "..\\sib\\*.h", "v1", "..\\..\\", "a;b", "?"};
    std::vector<std::string> victims = {work + "\\v2", sib + "\\v3", work + "\\v1\\deeper"};
    std::mt19937 rng(20261217);
    std::vector<DlgStep> steps;
    auto before = std::make_shared<std::string>();
    auto pfListed = std::make_shared<int>(1);
    auto pfStale = std::make_shared<bool>(false);
    for (int k = 0; k < 120; k++) {
        int op = (int)(rng() % 8);
        int pick = (int)(rng() % 1000000);
        steps.push_back([=](DlgRunState* prs) {
            *before = CurDir();
            std::vector<std::string> allowed = {*before};
            std::string what = "step " + std::to_string(k) + " op " + std::to_string(op);
            int r = *pfListed;   // steps that read no folder leave the rows as they were
            size_t cCodes = host.codes.size();
            switch (op) {
            case 0: {
                const char* szPat = rgszPattern[pick % 10];
                what += std::string(" pattern ") + szPat;
                r = FFselSetPattern(Pfs(), szPat);
                break;
            }
            case 1:
                FselSort(Pfs(), pick % 6);
                break;
            case 2: {
                const std::string& target = folders[pick % folders.size()];
                what += " to " + target;
                allowed.push_back(target);
                r = FFselChangeDir(Pfs(), target.c_str(), nullptr, false);
                break;
            }
            case 3: {
                std::vector<int> nodes;
                for (int i = 0; i < Pfs()->trlDirs->count; i++) {
                    char sz[256];
                    GetDirtNodePath(Pfs()->trlDirs, i, sz);
                    if (fInTop(sz))
                        nodes.push_back(i);
                }
                ASSERT_FALSE(nodes.empty());
                int i = nodes[pick % nodes.size()];
                char sz[256];
                GetDirtNodePath(Pfs()->trlDirs, i, sz);
                what += std::string(" tree ") + sz;
                allowed.push_back(sz);
                LbSelectRow(HwndDirs(), i);
                PressDlgKey(prs, kDirs, LBN_SELCHANGE);
                if (_stricmp(sz, before->c_str()) != 0)
                    r = CurDir() == sz;
                break;
            }
            case 4: {
                // A folder goes or comes back behind the lists' back, on the Linux side.
                const std::string& victim = victims[pick % victims.size()];
                std::string unixVictim = UnixPath(victim);
                if (FDirExists(victim.c_str())) {
                    ASSERT_TRUE(FOnHost("mv '" + unixVictim + "' '" + unixVictim + ".old'",
                                        [victim] { return !FDirExists(victim.c_str()); }));
                } else if (FDirExists((victim + ".old").c_str())) {
                    ASSERT_TRUE(FOnHost("mv '" + unixVictim + ".old' '" + unixVictim + "'",
                                        [victim] { return FDirExists(victim.c_str()); }));
                }
                ::Sleep(20);
                *pfStale = true;   // nothing re-read: the rows may be stale until the next listing
                return;
            }
            case 5: {
                const char* szTyped = rgszTyped[pick % 9];
                what += std::string(" typed ") + szTyped;
                std::string typed = szTyped;
                size_t ich = typed.rfind('\\');
                allowed.push_back(FullOf(*before, ich == std::string::npos ? typed : typed.substr(0, ich + 1)));
                allowed.push_back(FullOf(*before, typed));
                if (!fInTop(allowed[1]) || !fInTop(allowed[2]))
                    return;   // out of the stand-in for the temporary folder
                SetWindowTextUtf8(Pfs()->desc.hwndEdit, szTyped);
                Pfs()->fMatched = false;
                int cChanges = (int)host.codes.size();
                FFselOnOK(Pfs());
                if ((int)host.codes.size() > cChanges)
                    r = CurDir() != *before || Pfs()->stlFiles->count > 0;
                break;
            }
            case 6: {
                std::vector<int> rows;
                for (int i = 0; i < Pfs()->stlFiles->count; i++) {
                    FselEntry entry;
                    GetFselEntry(Pfs()->stlFiles, i, nullptr, &entry);
                    if (entry.attrs & fseDirectory)
                        rows.push_back(i);
                }
                if (rows.empty())
                    return;
                int i = rows[pick % rows.size()];
                allowed.push_back(FullOf(*before, Names()[i]));
                if (!fInTop(allowed.back()))
                    return;
                what += " double click " + Names()[i];
                LbSelectRow(HwndFiles(), i);
                ::SendMessageW(prs->hwnd, WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(HwndFiles()), LBN_DBLCLK),
                               (LPARAM)HwndFiles());
                break;
            }
            case 7:
                what += " refresh";
                r = FFselRefresh(Pfs());
                break;
            }
            for (size_t c = cCodes; c < host.codes.size(); c++)
                if (host.codes[c] == fselnDir || host.codes[c] == fselnPattern)
                    *pfStale = false;
            *pfListed = r;
            CheckInvariants(what, allowed, r, *pfStale);
        });
    }
    Run(steps);
}

// Names the system treats specially, on the disk through the Linux side: a trailing dot or space,
// a control character, names of devices, names at and past the entry's 255 bytes.
TEST_F(FselTest, OddNamesListAndOpenAsThemselves)
{
    std::string odd = dir / "odd";
    MakeDir(odd);
    std::string unixOdd = UnixPath(odd);
    ASSERT_FALSE(unixOdd.empty());
    std::string n255 = std::string(253, 'n') + ".c";
    // The last name is 254 bytes on Linux and 256 as UTF-8 (its first byte shows as U+FFFD).
    std::string script = "cd '" + unixOdd + "' && mkdir x x. con && touch x/in-x.c x./in-xdot.c con/in-con.c 'y ' "
                         "$(printf 'ctl\\001.c') nul.txt aux.c " + n255 +
                         " $(printf '\\351')" + std::string(249, 'm') + ".c && touch done";
    ASSERT_TRUE(FOnHost(script, [odd] { return FFileExists(odd + "\\done"); }));
    host.szStart = odd;
    std::vector<DlgStep> steps = {
        [n255](DlgRunState*) {
            std::vector<std::string> names = Names();
            for (const std::string& name : {std::string("x."), std::string("x"), std::string("y "), std::string("con"),
                                            std::string("nul.txt"), std::string("aux.c"), std::string("ctl\x01.c"), n255})
                EXPECT_TRUE(std::find(names.begin(), names.end(), name) != names.end()) << name;
            for (const std::string& name : names)
                EXPECT_LE(name.size(), 255u) << name;
            EXPECT_EQ(names.size(), 11u);   // "..", done and the nine above; the 256-byte name left out
        },
        // A folder named with a trailing dot, which the system reads as its namesake without the
        // dot, is not entered, neither from its row nor from the tree nor typed.
        [](DlgRunState* prs) {
            LbSelectRow(HwndFiles(), IFile("x."));
            ::SendMessageW(prs->hwnd, WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(HwndFiles()), LBN_DBLCLK), (LPARAM)HwndFiles());
        },
        [odd](DlgRunState* prs) {
            EXPECT_EQ(CurDir(), odd);
            EXPECT_EQ(IFile("x.") >= 0 && IFile("x") >= 0, true);
            EXPECT_STREQ(SzLastSuppressedAlert(), "Cannot read the folder x..");
            LbExpand(HwndDirs(), InodeOfPath(Pfs()->trlDirs, odd.c_str()), false);
            int iNode = InodeOfPath(Pfs()->trlDirs, (odd + "\\x.").c_str());
            ASSERT_GE(iNode, 0);
            LbSelectRow(HwndDirs(), iNode);
            PressDlgKey(prs, kDirs, LBN_SELCHANGE);
            EXPECT_EQ(CurDir(), odd);
            EXPECT_TRUE(Names().empty());
            ASSERT_EQ(FFselChangeDir(Pfs(), odd.c_str(), nullptr, false), 1);
            SetWindowTextUtf8(Pfs()->desc.hwndEdit, "x.\\*.c");
            Pfs()->fMatched = false;
            FFselOnOK(Pfs());
            EXPECT_EQ(CurDir(), odd);
            ASSERT_EQ(FFselChangeDir(Pfs(), odd.c_str(), "*", false), 1);
        },
        // A folder named like a device is a folder.
        [](DlgRunState* prs) {
            LbSelectRow(HwndFiles(), IFile("con"));
            ::SendMessageW(prs->hwnd, WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(HwndFiles()), LBN_DBLCLK), (LPARAM)HwndFiles());
        },
        [odd](DlgRunState*) {
            EXPECT_EQ(CurDir(), odd + "\\con");
            EXPECT_EQ(Names(), (std::vector<std::string>{"..", "in-con.c"}));
            EXPECT_EQ(SelectedTreePath(), odd + "\\con");
            ASSERT_EQ(FFselChangeDir(Pfs(), odd.c_str(), nullptr, false), 1);
        },
        // Files named like devices are chosen as themselves; names the system would read as others
        // are not chosen at all.
        [odd](DlgRunState* prs) {
            for (const char* sz : {"nul.txt", "aux.c", "y ", "ctl\x01.c"}) {
                SCOPED_TRACE(sz);
                bool fOdd = sz[strlen(sz) - 1] == ' ' || sz[3] == 1;
                SelectFiles(prs, {sz});
                char szPath[256];
                EXPECT_EQ(FFselGetPath(Pfs(), szPath), fOdd ? 0 : 1);
                EXPECT_EQ(std::string(szPath), fOdd ? "" : odd + "\\" + sz);
                EXPECT_EQ(FFselOnOK(Pfs()), 0);   // an existing file: the dialog's
                EXPECT_EQ(CurDir(), odd);
                EXPECT_EQ(FselCountSelectedDirs(Pfs()), 0);
            }
        },
        // A name that fits an entry but not a path is never handed out cut.
        [n255](DlgRunState* prs) {
            SelectFiles(prs, {n255});
            char szPath[256];
            EXPECT_EQ(FFselGetPath(Pfs(), szPath), 0);
            EXPECT_STREQ(szPath, "");
            int c = 0;
            EXPECT_EQ(FFselForEachSelected(
                          Pfs(), [](FselState*, const char*, void* pv) { return ++*(int*)pv, 1; }, &c),
                      0);
            EXPECT_EQ(c, 0);
        },
    };
    Run(steps);
}

// Paths typed in the literal, device and share forms.
TEST_F(FselTest, TypedLiteralDeviceAndSharePaths)
{
    struct Case {
        std::string typed;
        int answer;
        std::string folder;
        std::string alert;   // "" none; else the start of the notice
    };
    std::string sub = work + "\\sub";
    std::vector<Case> cases = {
        {"\\\\?\\" + sub, 1, sub, ""},
        {"\\\\?\\" + work + "\\*.h", 1, work, ""},
        {"\\\\.\\" + sub, 1, work, "\\\\.\\"},
        {"\\\\.\\C:", 1, work, "\\\\.\\C:"},
        {"\\\\nohost\\share\\x.c", 0, work, "Not a valid directory: \\\\nohost\\share"},
        {"\\\\?\\UNC\\nohost\\share\\*.c", 0, work, "Not a valid directory: "},
        {"//?/" + sub, 1, sub, ""},
    };
    std::vector<DlgStep> steps;
    for (const Case& c : cases) {
        steps.push_back(Reset());
        auto cAlerts = std::make_shared<int>();
        steps.push_back([c, cAlerts](DlgRunState*) {
            SCOPED_TRACE(c.typed);
            *cAlerts = CAlertsSuppressedShown();
            SetWindowTextUtf8(Pfs()->desc.hwndEdit, c.typed.c_str());
            Pfs()->fMatched = false;
            EXPECT_EQ(FFselOnOK(Pfs()), c.answer);
            EXPECT_EQ(CurDir(), c.folder);
            char sz[256];
            GetCurDir(sz);
            EXPECT_EQ(std::string(sz), c.folder);
            EXPECT_EQ(SelectedTreePath(), c.folder);
            EXPECT_EQ(WindowText(Pfs()->desc.hwndLabel).substr(0, 3), c.folder.substr(0, 3));
            if (c.alert.empty()) {
                EXPECT_EQ(CAlertsSuppressedShown(), *cAlerts);
            } else {
                EXPECT_EQ(CAlertsSuppressedShown(), *cAlerts + 1);
                EXPECT_EQ(std::string(SzLastSuppressedAlert()).substr(0, c.alert.size()), c.alert);
            }
            EXPECT_EQ(Names(), ModelListing(CurDir(), Pattern(), Pfs()->desc.order));
        });
    }
    Run(steps);
}

// Memory running out at each request of a folder change that builds a new tree, and of a start:
// the lists stay whole and agree with the selection, the folder is the old or the new one, and
// the next change works.
TEST_F(FselTest, AllocationFailuresLeaveTheListsWhole)
{
    std::string target = work + "\\tree\\a\\b";   // not in the tree: a new one is built
    std::vector<DlgStep> steps = {[this, target](DlgRunState*) {
        int cFailedRuns = 0;
        for (int n = 0; n < 400; n++) {
            SCOPED_TRACE(n);
            for (int phase = 0; phase < 2; phase++) {
                int32_t cFailures = CHeapFailures();
                SetHeapFailCountdown(n, 1000);
                int r = 1;
                if (phase == 0)
                    r = FFselChangeDir(Pfs(), target.c_str(), nullptr, false);
                else
                    FselStart(Pfs(), target.c_str());
                SetHeapFailCountdown(0, 0);
                FHeapReserve();
                ErcClear();
                bool fFailed = CHeapFailures() != cFailures;
                cFailedRuns += fFailed;
                EXPECT_EQ(CLbItems(HwndFiles()), Pfs()->stlFiles->count);
                EXPECT_EQ(CLbItems(HwndDirs()), Pfs()->trlDirs->count);
                ASSERT_GT(Pfs()->trlDirs->count, 0);
                EXPECT_TRUE(CurDir() == target || CurDir() == work) << CurDir();
                if (r && !fFailed) {
                    EXPECT_EQ(CurDir(), target);
                    EXPECT_EQ(Names(), ModelListing(target, "*", Pfs()->desc.order));
                    EXPECT_EQ(SelectedTreePath(), target);
                }
                ASSERT_EQ(FFselChangeDir(Pfs(), work.c_str(), "*", false), 1);
                EXPECT_EQ(Names(), ModelListing(work, "*", Pfs()->desc.order));
                if (phase == 1 && !fFailed) {
                    EXPECT_GT(cFailedRuns, 10);
                    return;
                }
            }
        }
        ADD_FAILURE() << "still failing after 400 requests";
    }};
    Run(steps);
}

// Sorting keeps which files are selected and which one is current; the tree learns from the
// listing whether the current folder has subfolders.
TEST_F(FselTest, SortsKeepTheSelectionAndTheTreeKnowsLeafFolders)
{
    dir.Make("work\\big.c", std::string(100, 'x'));
    std::vector<DlgStep> steps = {
        [](DlgRunState* prs) {
            SelectFiles(prs, {"main.c", "a.c", "big.c", "sub"});
            for (int order : {fseloSizeDown, fseloDate, fseloNameDown, fseloSize, fseloName}) {
                SCOPED_TRACE(order);
                FselSort(Pfs(), order);
                EXPECT_EQ(Names(), ModelListing(CurDir(), "*", order));
                std::vector<std::string> selected;
                for (int i : LbSelectedRows(HwndFiles()))
                    selected.push_back(Names()[i]);
                std::sort(selected.begin(), selected.end());
                EXPECT_EQ(selected, (std::vector<std::string>{"a.c", "big.c", "main.c", "sub"}));
                ASSERT_GE(LbCurSel(HwndFiles()), 0);
                EXPECT_EQ(Names()[LbCurSel(HwndFiles())], "main.c");
            }
        },
        [this](DlgRunState*) {
            // A new tree for a folder without subfolders, then for one with.
            for (const std::string& folder : {work + "\\sub", work + "\\tree\\a\\b\\c", work + "\\tree"}) {
                SCOPED_TRACE(folder);
                FselStart(Pfs(), folder.c_str());
                int i = InodeOfPath(Pfs()->trlDirs, folder.c_str());
                ASSERT_GE(i, 0);
                bool fLeaf = folder != work + "\\tree";
                EXPECT_EQ((PDirtNode(Pfs()->trlDirs, i)->grf & grfDirtNoSubdirs) != 0, fLeaf);
                FselStart(Pfs(), dir.Path().c_str());
            }
            // Listed by a pattern, the folder's subfolders are not all seen: it stays expandable.
            std::string deep = sib + "\\deep";
            ASSERT_LT(InodeOfPath(Pfs()->trlDirs, deep.c_str()), 0);
            ASSERT_EQ(FFselChangeDir(Pfs(), deep.c_str(), "*.c", false), 1);
            int i = InodeOfPath(Pfs()->trlDirs, deep.c_str());
            ASSERT_GE(i, 0);
            EXPECT_EQ(PDirtNode(Pfs()->trlDirs, i)->grf & grfDirtNoSubdirs, 0u);
        },
    };
    Run(steps);
}

// A chain of folders deeper than a path can name: rows and nodes past the limit are never
// entered cut, and expanding every level stops at what can be named.
TEST_F(FselTest, FoldersDeeperThanAPathCanName)
{
    std::string deep = dir / "deep";
    MakeDir(deep);
    std::string unixDeep = UnixPath(deep);
    ASSERT_FALSE(unixDeep.empty());
    std::string chain;
    for (int k = 0; k < 40; k++)
        chain += "/d" + std::to_string(k % 10) + "_folder";
    ASSERT_TRUE(FOnHost("mkdir -p '" + unixDeep + chain + "'", [deep] { return FDirExists((deep + "\\d0_folder").c_str()); }));
    ::Sleep(100);
    // The deepest folder a path can name, and its child that cannot be.
    std::string last = deep;
    while (last.size() + 10 <= 255)
        last += "\\d" + std::to_string((int)(std::count(last.begin() + deep.size(), last.end(), '\\') % 10)) + "_folder";
    host.szStart = last;
    std::vector<DlgStep> steps = {
        [last](DlgRunState* prs) {
            ASSERT_EQ(CurDir(), last);
            ASSERT_EQ(Names().size(), 2u);   // ".." and the child
            ::SendMessageW(HwndFiles(), LB_SETCURSEL, 1, 0);
            LbSelectRow(HwndFiles(), 1);
            ::SendMessageW(prs->hwnd, WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(HwndFiles()), LBN_DBLCLK), (LPARAM)HwndFiles());
            EXPECT_EQ(CurDir(), last);
            EXPECT_EQ(std::string(SzLastSuppressedAlert()).rfind("Cannot read the folder d", 0), 0u) << SzLastSuppressedAlert();
            char sz[256];
            SelectFiles(prs, {Names()[1]});
            EXPECT_EQ(FFselGetPath(Pfs(), sz), 0);
        },
        // Every level below the chain's top, as far as the prompt allows.
        [deep](DlgRunState*) { LbExpand(HwndDirs(), InodeOfPath(Pfs()->trlDirs, deep.c_str()), true); },
        [](DlgRunState* prs) {
            HWND hwndEdit = ::FindWindowExW(prs->hwnd, nullptr, L"Edit", nullptr);
            ASSERT_NE(hwndEdit, nullptr);
            SetWindowTextUtf8(hwndEdit, "100");
            PressDlgKey(prs, dlgKeyOk);
        },
        [deep, last](DlgRunState* prs) {
            Trl* trl = Pfs()->trlDirs;
            EXPECT_EQ(CLbItems(HwndDirs()), trl->count);
            int iDeep = InodeOfPath(trl, deep.c_str());
            ASSERT_GE(iDeep, 0);
            int cBelow = CTrlDescendants(trl, iDeep);
            EXPECT_GE(cBelow, 20);
            EXPECT_LE(cBelow, 40);
            // A node too deep to name is no folder to enter.
            int iLast = ITrlAfterSubtree(trl, iDeep) - 1;
            char sz[256];
            GetDirtNodePath(trl, iLast, sz);
            EXPECT_STREQ(sz, "");
            LbSelectRow(HwndDirs(), iLast);
            PressDlgKey(prs, kDirs, LBN_SELCHANGE);
            EXPECT_EQ(CurDir(), last);
            char szCur[256];
            GetCurDir(szCur);
            EXPECT_EQ(std::string(szCur), last);
        },
    };
    Run(steps);
}

// Folders that cannot be read, made on the Linux side: a link to itself and a link to nowhere.
// Entering one says so, leaves an empty list and the tree as it was; the next change works.
TEST_F(FselTest, FoldersThatCannotBeRead)
{
    std::string unixWork = UnixPath(work);
    ASSERT_FALSE(unixWork.empty());
    ASSERT_TRUE(FOnHost("cd '" + unixWork + "' && ln -s loop loop && ln -s /nonexistent/x dangling && mkdir ok && touch done",
                        [this] { return FFileExists(work + "\\done"); }));
    std::vector<DlgStep> steps = {[this](DlgRunState* prs) {
        ASSERT_EQ(FFselRefresh(Pfs()), 1);
        std::vector<std::string> names = Names();
        for (const char* sz : {"loop", "dangling"}) {
            SCOPED_TRACE(sz);
            std::vector<std::string> tree = TreeNames();
            int cAlerts = CAlertsSuppressedShown();
            EXPECT_EQ(FFselChangeDir(Pfs(), (work + "\\" + sz).c_str(), nullptr, false), 0);
            EXPECT_EQ(CurDir(), work);
            EXPECT_TRUE(Names().empty());
            EXPECT_EQ(CLbItems(HwndFiles()), 0);
            EXPECT_EQ(TreeNames(), tree);
            EXPECT_EQ(CAlertsSuppressedShown(), cAlerts + 1);
            EXPECT_TRUE(FEndsWith(WindowText(Pfs()->desc.hwndLabel), sz));
            ASSERT_EQ(FFselRefresh(Pfs()), 1);
            EXPECT_EQ(Names(), names);
        }
        // Expanding the tree over them reads the rest.
        int iWork = InodeOfPath(Pfs()->trlDirs, work.c_str());
        ASSERT_GE(iWork, 0);
        LbExpand(HwndDirs(), iWork, false);
        EXPECT_GE(InodeOfPath(Pfs()->trlDirs, (work + "\\ok").c_str()), 0);
        EXPECT_EQ(CLbItems(HwndDirs()), Pfs()->trlDirs->count);
        // A folder clicked in the tree after it went leaves the selection on it; the next listing
        // of the current folder, by a pattern or a refresh, takes it back to that folder's node.
        std::string ok = work + "\\ok", unixOk = UnixPath(ok);
        ASSERT_TRUE(FOnHost("rmdir '" + unixOk + "'", [ok] { return !FDirExists(ok.c_str()); }));
        for (int k = 0; k < 2; k++) {
            SCOPED_TRACE(k == 0 ? "pattern" : "refresh");
            LbSelectRow(HwndDirs(), InodeOfPath(Pfs()->trlDirs, ok.c_str()));
            PressDlgKey(prs, kDirs, LBN_SELCHANGE);
            EXPECT_EQ(CurDir(), work);
            EXPECT_TRUE(Names().empty());
            EXPECT_EQ(SelectedTreePath(), ok);
            ASSERT_EQ(k == 0 ? FFselSetPattern(Pfs(), "*.c") : FFselRefresh(Pfs()), 1);
            EXPECT_FALSE(Names().empty());
            EXPECT_EQ(SelectedTreePath(), work);
        }
    }};
    Run(steps);
}

}  // namespace
