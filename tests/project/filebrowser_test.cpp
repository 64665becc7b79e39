// filebrowser_test.cpp: the file browser on a test panel in a shown host: listing and sorts, the
// Enter rules, going to files, the selection, layout and splitter, icons in idle time, type-ahead
// from the box, and folders that vanish, hold huge files or have names outside the basic plane.
#include "browserfixture.h"
#include "shell/config.h"
#include "toolbox/filepath.h"
#include "toolbox/screen.h"

namespace {

using FileBrowserTest = BrowserTest;

// The root holds the seven names listed below besides "..". "_under.c" compares as "under.c",
// which puts it after sub2 and before zeta.c.
TEST_F(FileBrowserTest, ParentEntryLeadsEveryOrderAndRootsHaveNone)
{
    auto* p = Shown(new TestBrowser, root);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Names(p), (std::vector<std::string>{"..", "alpha.c", "Beta.h", "gamma.txt", "sub1", "sub2", "_under.c",
                                                  "zeta.c"}))
        << "names sort ignoring case and leading underscores";
    // Modes 0 to 5 take in the descending orders, where a plain reversal would send ".." to the
    // bottom.
    for (int mode = 0; mode < 6; mode++) {
        p->SetSortMode(mode);
        EXPECT_EQ(Names(p)[0], "..") << "mode " << mode;
    }
    // Clicking Size: ascending, then descending, then ascending again.
    p->SetSortMode(0);
    std::vector<std::string> rgOrder;
    // Mode 0 was set first, so the first click picks Size and the later ones flip it. Each entry
    // joins the mode to the last row: the descending mode is the ascending one plus 3, and sub2
    // ending the descending list shows a folder at the small end.
    for (int k = 0; k < 3; k++) {
        p->plbFiles->OnColumnClick(1);
        rgOrder.push_back(std::to_string(p->sortMode) + ":" + Names(p).back());
    }
    EXPECT_EQ(rgOrder, (std::vector<std::string>{"1:zeta.c", "4:sub2", "1:zeta.c"}));
    EXPECT_EQ(LbCurSel(p->HwndFiles()), -1) << "a new sort selects nothing";

    char szRoot[4] = "C:\\";
    ASSERT_TRUE(p->GoToDirectory(szRoot, "*"));
    std::vector<std::string> v = Names(p);
    EXPECT_TRUE(std::find(v.begin(), v.end(), "..") == v.end());
}

// The cases share one browser and build on each other, so their order matters: "..\*.h" is
// resolved from the sub1 that the row before it entered, and "nope\*.c" must leave that row's root
// and "*.h" in force.
TEST_F(FileBrowserTest, EnterFiltersGoesToPatternPathsAndRefusesMissingFolders)
{
    auto* p = Shown(new TestBrowser, root);
    ASSERT_NE(p, nullptr);
    struct Case {
        std::string text;
        std::string dir;          // the folder afterwards ("" the root)
        std::string pattern;
        // A bare pattern or a plain folder empties the box, a path with a pattern is shown in full
        // ("..\*.h" typed in sub1 becomes the root's "\*.h"), and a refused text stays as typed.
        std::string box;          // the box's text afterwards
        std::string alert;
    } rgcase[] = {
        {"*.c", "", "*.c", "", ""},
        {root + "\\sub1\\*.c", "\\sub1", "*.c", root + "\\sub1\\*.c", ""},
        {"..\\*.h", "", "*.h", root + "\\*.h", ""},
        {"nope\\*.c", "", "*.h", "nope\\*.c", "Not a valid directory: nope"},
        {"sub2", "\\sub2", "*", "", ""},
    };
    for (const Case& c : rgcase) {
        // Alerts and opened files pile up across cases, so both are emptied here; otherwise a case
        // could be judged by what an earlier one left.
        BrowserAlerts().clear();
        p->opened.clear();
        TypeInBox(p, c.text);
        p->OnCommand(0, IDOK, nullptr);
        char szBox[256];
        p->GetBoxText(szBox);
        EXPECT_STREQ(p->szDir, (root + c.dir).c_str()) << c.text;
        EXPECT_STREQ(p->szPattern, c.pattern.c_str()) << c.text;
        EXPECT_EQ(szBox, c.box) << c.text;
        EXPECT_EQ(BrowserAlerts().empty() ? "" : BrowserAlerts().back(), c.alert) << c.text;
        EXPECT_TRUE(p->opened.empty()) << c.text << ": navigation opens nothing";
    }
    // A file's name is no navigation: the browser opens the selection.
    p->GoToDirectory(root.c_str(), "*");
    // The table ended in sub2, so the browser had to go back to the root, where gamma.txt lies,
    // before the bare name could mean that file.
    TypeInBox(p, "gamma.txt");
    p->OnCommand(0, IDOK, nullptr);
    EXPECT_EQ(p->opened, (std::vector<std::string>{root + "\\gamma.txt"}));
    char szBox[256];
    p->GetBoxText(szBox);
    EXPECT_STREQ(szBox, "") << "an open resets the box";
    EXPECT_STREQ(p->szDir, root.c_str());
}

// The "*.h" set by the second case's hook hides alpha.c, so GoToFile must drop the pattern to "*"
// before it can select the row. "INNER.C" finding inner.c shows that case is ignored.
TEST_F(FileBrowserTest, GoToFileByTable)
{
    auto* p = Shown(new TestBrowser, root);
    ASSERT_NE(p, nullptr);
    struct Case {
        const char* what;
        std::string dir;
        const char* name;
        std::function<void()> before;
        std::string dirAfter;
        std::string selected;   // "" none
        std::string pattern;
    } rgcase[] = {
        {"another folder", root + "\\sub1", "INNER.C", nullptr, root + "\\sub1", "inner.c", "*"},
        {"a pattern in force", root, "alpha.c", [&] { p->ApplyPattern("*.h"); }, root, "alpha.c", "*"},
        {"an empty name", root, "", nullptr, root, "", "*"},
    };
    for (const Case& c : rgcase) {
        if (c.before)
            c.before();
        // Without this the empty name would fail its check, as alpha.c would still be selected
        // from the case before.
        LbClearSelection(p->HwndFiles());
        p->GoToFile(c.dir.c_str(), c.name);
        EXPECT_STREQ(p->szDir, c.dirAfter.c_str()) << c.what;
        EXPECT_STREQ(p->szPattern, c.pattern.c_str()) << c.what;
        int sel = LbCurSel(p->HwndFiles());
        // A current row counts only when it is also marked selected. The test for -1 comes first,
        // since sel then indexes the names.
        std::string name = sel >= 0 && FLbIsSelected(p->HwndFiles(), sel) ? Names(p)[sel] : "";
        EXPECT_EQ(name, c.selected) << c.what;
    }
    // The row already selected: nothing is listed again.
    p->GoToFile(root.c_str(), "gamma.txt");
    // The same list pointer and an unchanged number of recorded changes stand for "nothing was
    // listed again"; the different case of the second call must not matter either.
    Stl* stlBefore = p->stlFiles;
    size_t cChanges = p->changes.size();
    p->GoToFile(root.c_str(), "GAMMA.TXT");
    EXPECT_EQ(p->stlFiles, stlBefore);
    EXPECT_EQ(p->changes.size(), cChanges);
}

// The three sources of a selection are tried in turn: file rows, box text, tree node. Each part
// first clears the source used before it, so that only the one under test can answer.
TEST_F(FileBrowserTest, SelectionFromRowsBoxAndTree)
{
    auto* p = Shown(new TestBrowser, root);
    ASSERT_NE(p, nullptr);
    char sz[256];
    BrowserList list;

    // Row 0 is "..". It is selected too, yet the single path must come out as alpha.c, the first
    // real file.
    SelectRows(p->HwndFiles(), {RowOf(p, "alpha.c"), RowOf(p, "zeta.c"), 0});
    ASSERT_TRUE(p->GetSelectedPath(sz));
    EXPECT_STREQ(sz, (root + "\\alpha.c").c_str());
    Plex* ppl = p->GetSelection(&list);
    ASSERT_NE(ppl, nullptr);
    EXPECT_EQ(list, BrowserList::Files);
    // GetSelection counts the raw rows, ".." included, while the walk below skips it and yields
    // two paths. The caller frees each returned list, the empty one as well.
    EXPECT_EQ(ppl->count, 3);
    FreeHpl(ppl);
    std::vector<std::string> paths;
    // The callback captures nothing and gets its vector through the last argument. push_back
    // returns void, so the comma expression supplies the true.
    p->FForEachSelected([](FileBrowser*, const char* s, void* pv) { return ((std::vector<std::string>*)pv)->push_back(s), true; },
                        &paths);
    EXPECT_EQ(paths, (std::vector<std::string>{root + "\\alpha.c", root + "\\zeta.c"})) << "\"..\" is no choice";

    LbClearSelection(p->HwndFiles());
    // No file of this name is in the root: typed text is joined to the current folder without
    // having to exist. It belongs to neither list, hence None with a count of 0.
    p->SetBoxText("newfile.c");
    ASSERT_TRUE(p->GetSelectedPath(sz));
    EXPECT_STREQ(sz, (root + "\\newfile.c").c_str());
    ppl = p->GetSelection(&list);
    EXPECT_EQ(list, BrowserList::None);
    EXPECT_EQ(ppl->count, 0);
    FreeHpl(ppl);

    p->SetBoxText("");
    LbClearSelection(p->HwndFiles());
    int iNode = InodeOfPath(p->trlDirs, root.c_str());
    ASSERT_GE(iNode, 0);
    LbSelectRow(p->HwndDirs(), iNode);
    ASSERT_TRUE(p->GetSelectedPath(sz));
    EXPECT_STREQ(sz, root.c_str());
    ppl = p->GetSelection(&list);
    EXPECT_EQ(list, BrowserList::Dirs);
    FreeHpl(ppl);

    LbClearSelection(p->HwndDirs());
    EXPECT_FALSE(p->GetSelectedPath(sz));
}

// The panel starts 600 wide and 300 high. Orientation 1 is side by side and 0 is one above the
// other; pctSplit is kept within 20 to 80.
TEST_F(FileBrowserTest, SplitClampsAndAutoLayoutFollowsShape)
{
    auto* p = Shown(new TestBrowser, root, RECT{100, 100, 700, 400});
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->orientation, 1) << "a wide panel puts the lists side by side";
    EXPECT_LT(p->rcDirs.right, p->rcFiles.left);
    ClearConfigDirty();
    // The union spans both lists and the bar between them. The points below are fractions of that
    // width: 5% is raised to 20, the right edge is cut to 80, and two fifths gives 40 unchanged.
    RECT rcLists;
    ::UnionRect(&rcLists, &p->rcDirs, &p->rcFiles);
    p->SplitAt(rcLists.left + (rcLists.right - rcLists.left) * 5 / 100, rcLists.top + 5);
    EXPECT_EQ(p->opts.pctSplit, 20);
    EXPECT_TRUE(FConfigDirty());
    p->SplitAt(rcLists.right - 1, rcLists.top + 5);
    EXPECT_EQ(p->opts.pctSplit, 80);
    p->SplitAt(rcLists.left + (rcLists.right - rcLists.left) * 2 / 5, rcLists.top + 5);
    EXPECT_EQ(p->opts.pctSplit, 40);

    // Tall, then wide again: the split goes back to half.
    RECT rcTall = {100, 100, 400, 700};
    phost->SetRect(&rcTall, true);
    PumpLikeMainLoop(30);
    EXPECT_EQ(p->orientation, 0);
    EXPECT_EQ(p->opts.pctSplit, 50);
    EXPECT_LT(p->rcDirs.bottom, p->rcFiles.top);
    // The split is already 50 from the last turn, so another value is needed to show that turning
    // back resets it.
    p->opts.pctSplit = 30;
    RECT rcWide = {100, 100, 800, 400};
    phost->SetRect(&rcWide, true);
    PumpLikeMainLoop(30);
    EXPECT_EQ(p->orientation, 1);
    EXPECT_EQ(p->opts.pctSplit, 50);
    // Without AutoLayout the shape changes nothing.
    p->opts.fAutoLayout = 0;
    // This is the same tall rectangle that switched the orientation to 0 above.
    phost->SetRect(&rcTall, true);
    PumpLikeMainLoop(30);
    EXPECT_EQ(p->orientation, 1);
}

TEST_F(FileBrowserTest, SplitterDragByMouse)
{
    auto* p = Shown(new TestBrowser, root, RECT{100, 100, 700, 400});
    ASSERT_NE(p, nullptr);
    ClearConfigDirty();
    // The splitter's rectangle is in client coordinates, but SetCursorPos takes screen ones, so
    // each point has to be converted.
    POINT ptBar = CentreOf(p->rcSplitter);
    ::ClientToScreen(p->hwnd, &ptBar);
    RECT rcLists;
    ::UnionRect(&rcLists, &p->rcDirs, &p->rcFiles);
    POINT ptFar = {rcLists.left + 2, ptBar.y};
    ::ClientToScreen(p->hwnd, &ptFar);
    // ptFar was built with a y already in screen coordinates, and the conversion shifted it a
    // second time. Restoring it keeps the target level with the bar.
    ptFar.y = ptBar.y;
    ASSERT_TRUE(FRunInput([&] {
        ::SetCursorPos(ptBar.x, ptBar.y);
        ::Sleep(50);
        InputMouse(MOUSEEVENTF_LEFTDOWN);
        ::Sleep(50);
        // The pointer moves by fifths of the way and reaches ptFar.x exactly at k = 5. That is 2
        // pixels from the left edge, far below 20 percent.
        for (int k = 1; k <= 5; k++) {
            ::SetCursorPos(ptBar.x + (ptFar.x - ptBar.x) * k / 5, ptBar.y);
            ::Sleep(30);
        }
        InputMouse(MOUSEEVENTF_LEFTUP);
    }));
    EXPECT_EQ(p->opts.pctSplit, 20) << "a drag to the edge stops at the least split";
    EXPECT_TRUE(FConfigDirty());
}

int tickNow;
// Time moves only when it is read: 100, 200, 300 and so on. The icon budget therefore ends after a
// fixed number of readings, however fast the machine is.
DWORD Tick() { return (DWORD)(tickNow += 100); }

TEST_F(FileBrowserTest, FileIconsOnlyInTheFirstHalfSecondTheRestInIdleTime)
{
    std::string big = tmp / "many";
    MakeDir(big);
    // Names run from f1000.c to f1999.c, all of the same length, so name order is also number
    // order.
    for (int i = 0; i < 1000; i++)
        ASSERT_TRUE(FWriteWholeFile(big + "\\f" + std::to_string(1000 + i) + ".c", ""));
    // "zdir" sorts after all the files, beyond the point where the budget runs out, so an icon
    // there is owed to its being a folder.
    MakeDir(big + "\\zdir");
    tickNow = 0;
    SetBrowserClockForTest(Tick);   // 100 ms a reading: the budget ends at the 5th
    auto* p = Shown(new TestBrowser, big);
    ASSERT_NE(p, nullptr);
    int cFilesWith = 0, cFilesWithout = 0;
    for (int i = 0; i < p->stlFiles->count; i++) {
        FselEntry e;
        char sz[256];
        GetFselEntry(p->stlFiles, i, sz, &e);
        if (!strcmp(sz, "zdir")) {
            EXPECT_TRUE(e.attrs & fseIconKnown) << "folders always get theirs";
        } else if (!(e.attrs & fseParent)) {
            (e.attrs & fseIconKnown ? cFilesWith : cFilesWithout)++;
        }
    }
    // Both counts must be positive: the budget let some files through and stopped before the last.
    EXPECT_GT(cFilesWith, 0);
    EXPECT_GT(cFilesWithout, 0);
    EXPECT_FALSE(p->fIconsComplete);
    // The row is chosen between the listing and the fill, so that the last check can tell whether
    // filling disturbs it.
    SelectRows(p->HwndFiles(), {5});
    ASSERT_TRUE(p->FillMissingIcons(false));
    EXPECT_TRUE(p->fIconsComplete);
    for (int i = 0; i < p->stlFiles->count; i++) {
        FselEntry e;
        GetFselEntry(p->stlFiles, i, nullptr, &e);
        if (!(e.attrs & fseParent)) {
            EXPECT_TRUE(e.attrs & fseIconKnown) << i;
        }
    }
    EXPECT_EQ(LbCurSel(p->HwndFiles()), 5) << "a row chosen while icons fill stays chosen";
}

TEST_F(FileBrowserTest, TypingSelectsByTypeAheadUnlessTheListHasTheFocus)
{
    auto* p = Shown(new TestBrowser, root);
    ASSERT_NE(p, nullptr);
    // Starting from another order makes the switch to name order visible.
    p->SetSortMode(fseloSizeDown);
    ::SetFocus(p->HwndBox());
    TypeInBox(p, "gam");
    EXPECT_EQ(p->sortMode, fseloName) << "typing sorts by name";
    EXPECT_EQ(LbCurSel(p->HwndFiles()), RowOf(p, "gamma.txt"));
    char szBox[256];
    p->GetBoxText(szBox);
    EXPECT_STREQ(szBox, "gam") << "the selection it makes leaves the typed text";

    LbClearSelection(p->HwndFiles());
    ::SetFocus(p->HwndFiles());
    TypeInBox(p, "zet");
    EXPECT_EQ(LbCurSel(p->HwndFiles()), -1);
    ::SetFocus(p->HwndBox());
    // The "zet" typed while the list had the focus selected nothing. With the focus back in the
    // box, the idle call makes the selection that was held back.
    p->OnEnterIdle(0, 0);
    EXPECT_EQ(LbCurSel(p->HwndFiles()), RowOf(p, "zeta.c")) << "idle time catches up";
}

TEST_F(FileBrowserTest, VanishedFolderKeepsItsTextAndRefreshRecovers)
{
    std::string gone = tmp / "gone";
    MakeDir(gone);
    ASSERT_TRUE(FWriteWholeFile(gone + "\\kept.c", "x"));
    auto* p = Shown(new TestBrowser, gone);
    ASSERT_NE(p, nullptr);
    // Windows refuses to remove a folder that is a process's current directory, so the process
    // steps out to the parent first.
    FSetCurDir(tmp.Path().c_str());
    ::DeleteFileW(WszFromUtf8(gone + "\\kept.c").c_str());
    ASSERT_TRUE(::RemoveDirectoryW(WszFromUtf8(gone).c_str()));
    p->Refresh();
    // Not even ".." is listed for a folder that is gone.
    EXPECT_EQ(p->stlFiles->count, 0);
    EXPECT_STREQ(p->szDir, gone.c_str());
    char szBox[256];
    p->GetBoxText(szBox);
    EXPECT_STREQ(szBox, gone.c_str());
    MakeDir(gone);
    // A new file name proves that the second refresh read the disk and did not bring back the
    // earlier listing.
    ASSERT_TRUE(FWriteWholeFile(gone + "\\back.c", "x"));
    p->Refresh();
    EXPECT_EQ(Names(p), (std::vector<std::string>{"..", "back.c"}));
}

TEST_F(FileBrowserTest, HugeFilesShowAndSortByTheirWholeSize)
{
    std::string path = root + "\\huge.bin";
    HANDLE h = ::CreateFileW(WszFromUtf8(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    LARGE_INTEGER li;
    // 5 * 2^30 is 5368709120, more than 32 bits can hold; the low half alone would read
    // 1073741824. Moving the end of the file sets this length without writing any data.
    li.QuadPart = 5LL << 30;
    ASSERT_TRUE(::SetFilePointerEx(h, li, nullptr, FILE_BEGIN));
    ASSERT_TRUE(::SetEndOfFile(h));
    ::CloseHandle(h);
    auto* p = Shown(new TestBrowser, root);
    ASSERT_NE(p, nullptr);
    // SetOptions takes the whole set, so the current options are copied and one field changed.
    BrowserOptions o = p->opts;
    o.fShowSize = 1;
    p->SetOptions(&o);
    char sz[256];
    p->plbFiles->GetItemText(RowOf(p, "huge.bin"), 0, sz);
    EXPECT_STREQ(sz, "huge.bin\t5368709120");
    p->SetSortMode(fseloSize);
    EXPECT_EQ(Names(p).back(), "huge.bin");
    ::DeleteFileW(WszFromUtf8(path).c_str());
}

TEST_F(FileBrowserTest, FolderNamesOutsideTheBasicPlane)
{
    // This character takes four bytes in UTF-8 and a surrogate pair in UTF-16, so the name must
    // survive conversion both ways to be listed, entered and shown in the tree.
    std::string clef = root + "\\" + "\xF0\x9D\x84\x9E" + "music";
    MakeDir(clef);
    ASSERT_TRUE(FWriteWholeFile(clef + "\\score.c", "x"));
    auto* p = Shown(new TestBrowser, root);
    ASSERT_NE(p, nullptr);
    ASSERT_GE(RowOf(p, "\xF0\x9D\x84\x9E" "music"), 0);
    SelectRows(p->HwndFiles(), {RowOf(p, "\xF0\x9D\x84\x9E" "music")});
    p->OnCommand(0, IDOK, nullptr);
    EXPECT_STREQ(p->szDir, clef.c_str());
    EXPECT_EQ(Names(p), (std::vector<std::string>{"..", "score.c"}));
    int iNode = InodeOfPath(p->trlDirs, clef.c_str());
    ASSERT_GE(iNode, 0);
    char szRow[256];
    p->plbDirs->GetItemText(iNode, 0, szRow);
    EXPECT_STREQ(szRow, "\xF0\x9D\x84\x9E" "music");
}

TEST_F(FileBrowserTest, TreeAndListNavigation)
{
    auto* p = Shown(new TestBrowser, root);
    ASSERT_NE(p, nullptr);
    // A folder row opened goes in and expands the current node; ".." comes back up.
    SelectRows(p->HwndFiles(), {RowOf(p, "sub1")});
    int iNode = InodeOfPath(p->trlDirs, root.c_str());
    ASSERT_GE(iNode, 0);
    LbSelectRow(p->HwndDirs(), iNode);
    LbSetCurSel(p->HwndFiles(), RowOf(p, "sub1"));
    p->OnFileOpen();
    EXPECT_STREQ(p->szDir, (root + "\\sub1").c_str());
    // Node indexes serve as row numbers in the tree, and expanding a node can shift them, so each
    // path is looked up again after a move.
    int iSub = InodeOfPath(p->trlDirs, (root + "\\sub1").c_str());
    ASSERT_GE(iSub, 0);
    EXPECT_EQ(LbCurSel(p->HwndDirs()), iSub);
    // Row 0 is the ".." entry.
    LbSetCurSel(p->HwndFiles(), 0);
    p->OnFileOpen();
    EXPECT_STREQ(p->szDir, root.c_str());
    // A tree node chosen makes its folder current and empties the box.
    iSub = InodeOfPath(p->trlDirs, (root + "\\sub2").c_str());
    ASSERT_GE(iSub, 0);
    LbSelectRow(p->HwndDirs(), iSub);
    p->OnDirSelChange();
    EXPECT_STREQ(p->szDir, (root + "\\sub2").c_str());
    char szBox[256];
    p->GetBoxText(szBox);
    EXPECT_STREQ(szBox, "");
    EXPECT_EQ(p->changes.back(), fbcDirectory);
}

TEST_F(FileBrowserTest, TreeShowsWhichFoldersCanBeExpanded)
{
    // Both folders are made before the browser is shown, so its first reading of the tree finds
    // them. Opening at sub2 expands the root, while sub3 stays closed with "deeper" inside it.
    MakeDir(root + "\\sub3");
    MakeDir(root + "\\sub3\\deeper");
    auto* p = Shown(new TestBrowser, root + "\\sub2");
    ASSERT_NE(p, nullptr);
    // 1 expanded, 2 expandable, 3 nothing to expand.
    const struct {
        const char* szRel;
        int state;
    } rgcase[] = {{"", 1}, {"\\sub1", 3}, {"\\sub2", 3}, {"\\sub3", 2}};
    for (const auto& c : rgcase) {
        SCOPED_TRACE(c.szRel);
        int i = InodeOfPath(p->trlDirs, (root + c.szRel).c_str());
        ASSERT_GE(i, 0);
        EXPECT_EQ(LbGetExpandState(p->HwndDirs(), i), c.state);
    }
}

}  // namespace
