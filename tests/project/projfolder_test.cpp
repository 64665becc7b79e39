// projfolder_test.cpp: the Project Folder Browser on a test project: its section, its place, the
// selected location, and its file commands with their questions (answered by the alert seam).
#include "browserfixture.h"
#include "dlgsteps.h"
#include "display/sw.h"
#include "shell/keymap.h"
#include "toolbox/font.h"
#include "toolbox/fontcolor.h"
#include "projfixture.h"
#include "commands/cmddoc.h"
#include "doc/doc.h"
#include "project/projfile.h"
#include "project/stbfile.h"
#include "shell/config.h"
#include "symbols/tag.h"
#include "toolbox/filepath.h"
#include "toolbox/stb.h"
#include "toolbox/xmldoc.h"

namespace {

// The three seam functions below are plain function pointers and cannot capture, so they leave
// what they receive in these file-level variables. SetUp empties the two recording lists before it
// installs the functions, so a test finds just its own calls there.
std::vector<std::string> explorerPaths;
bool NoteExplorer(const char* sz)
{
    explorerPaths.push_back(sz);
    return true;
}
std::vector<std::pair<std::string, int32_t>> searched;
// Takes the list over from the command: each string and its value is copied out first, because the
// list is freed here and its entries are gone afterwards. The 0 returned is the result the search
// command then reports.
int NoteSearch(HeapBlock* hstb)
{
    for (int i = 0; i < CStb(hstb); i++) {
        char sz[256];
        int32_t v = 0;
        GetStbSzAndValue(hstb, i, sz, &v);
        searched.push_back({sz, v});
    }
    FreeFileList(hstb);
    return 0;
}
std::string pathChosen;
// Plays the path dialog: an empty pathChosen answers false, as a cancelled dialog would, and any
// other text is copied out as the chosen path. The caller's buffer must hold 256 bytes; a longer
// path is cut to 255 characters.
bool ChoosePath(const char*, char* szPath, int*)
{
    snprintf(szPath, 256, "%s", pathChosen.c_str());
    return !pathChosen.empty();
}

// Opens the browser on a fresh test project for each test and takes everything down in reverse.
// Tests select rows by name with Select, send a command with Run, then look at the alerts, the
// disk and the refreshed lists.
class ProjFolderTest : public BrowserTest {
protected:
    // Owned here and released in TearDown only after windows, documents and panel are gone, since
    // those can still refer to the project.
    std::unique_ptr<TestProject> pproj;
    // Not owned: the panel goes away with its host in TearDown, and the pointer must not be used
    // after that.
    ProjFileBrowser* pfb = nullptr;
    FileOptions fileOptsWas;

    void SetUp() override
    {
        BrowserTest::SetUp();
        // The file options are global and some tests change ConfirmDelete, so the old values are
        // kept for TearDown to put back.
        fileOptsWas = FileOpts();
        MakeDir(tmp / "data");
        pproj = std::make_unique<TestProject>(tmp / "data", root);
        ASSERT_TRUE(pproj->FOk());
        // Must come before the browser is made, which is expected to start in this project's
        // source folder.
        iprojCurrent = pproj->iproj;
        // These options outlive a test; without the reset, one test's split or columns would carry
        // over into the next panel.
        ResetProjFolderOpts();
        explorerPaths.clear();
        searched.clear();
        SetShowInExplorerForTest(NoteExplorer);
        SetSearchFilesForTest(NoteSearch);
        SetChoosePathForTest(ChoosePath);
        ASSERT_TRUE(FEnsureProjFileBrowser());
        pfb = PprojFileBrowser();
        ASSERT_NE(pfb, nullptr);
        ShowProjFileBrowser(true);
        PumpLikeMainLoop(20);
        pfb->Update(false, true);
    }
    void TearDown() override
    {
        SetShowInExplorerForTest(nullptr);
        SetSearchFilesForTest(nullptr);
        SetChoosePathForTest(nullptr);
        FileOpts() = fileOptsWas;
        // Windows go before the documents they show. The loop after this takes the head of the
        // list until none is left, so it relies on DocFree unlinking the document it is given.
        CloseAllSourceWindows();
        while (pdocFirst)
            DocFree(pdocFirst, false);
        deskMgr.CloseAllHosts();
        EXPECT_EQ(PprojFileBrowser(), nullptr) << "the place is left with the panel";
        iprojCurrent = -1;
        pproj.reset();
        BrowserTest::TearDown();
    }
    // Sends one command to the panel and gives back its result. In these tests 0 goes with a
    // command that ran through, 1 with a beep, a refusal or a failure, and 2 with No to the
    // question about the files. A result of -1 means the command set none.
    int Run(int cmd)
    {
        // With alerts suppressed or background work going on, the questions would not reach the
        // test's answer function, and expectations about them would prove nothing.
        EXPECT_FALSE(FAlertsSuppressed());
        EXPECT_FALSE(FInBackgroundWork());
        int r = -1;
        EXPECT_TRUE(pfb->FDoCommand(cmd, &r)) << cmd;
        return r;
    }
    // The names must already be listed: RowOf gives a negative row for an unknown one, so a file
    // made on disk needs a Refresh before it can be selected.
    void Select(const std::vector<std::string>& names)
    {
        std::vector<int> rows;
        for (const std::string& n : names)
            rows.push_back(RowOf(pfb, n));
        SelectRows(pfb->HwndFiles(), rows);
    }
    // Makes c small files named by prefix and number, so "n" and 9 give n0.txt to n8.txt, and
    // refreshes the browser so that Select can find them.
    std::vector<std::string> MakeFiles(const std::string& prefix, int c)
    {
        std::vector<std::string> v;
        for (int i = 0; i < c; i++) {
            v.push_back(prefix + std::to_string(i) + ".txt");
            EXPECT_TRUE(FWriteWholeFile(root + "\\" + v.back(), "x"));
        }
        pfb->Refresh();
        return v;
    }
};

TEST_F(ProjFolderTest, StartsInTheSourceFolderTitledWithIt)
{
    EXPECT_STREQ(pfb->szDir, root.c_str());
    char sz[300];
    pfb->GetTitle(sz, sizeof sz);
    EXPECT_STREQ(sz, root.c_str());
    pfb->ApplyPattern("*.c");
    pfb->GetTitle(sz, sizeof sz);
    EXPECT_EQ(std::string(sz), root + "\\*.c");
    // The panel made in SetUp still lives, so a second one is refused with null.
    EXPECT_EQ(ProjFileBrowserNew(iprojCurrent), nullptr) << "one at most";
}

TEST_F(ProjFolderTest, SectionReadsByTableAndRoundTrips)
{
    // Each row is read over the result of the row before, which shows that a read replaces the
    // whole record. A split of 5 or 93 is pulled to the limits 20 and 80, while 500 is rejected
    // and gives the default 50. An attribute that is present but invalid takes its default, one
    // that is absent beside others takes 0.
    struct Case {
        std::vector<std::pair<const char*, const char*>> attrs;
        int size, date, autoLayout, split, selectCur;
    } rgcase[] = {
        {{}, 0, 0, 1, 50, 1},                                       // no attribute: the defaults
        {{{"SplitPercent", "5"}}, 0, 0, 0, 20, 0},                  // missing ones read 0, the split clamps
        {{{"SplitPercent", "93"}, {"ShowFileSize", "1"}}, 1, 0, 0, 80, 0},
        {{{"SplitPercent", "500"}, {"AutoLayout", "7"}, {"SelectCurFile", "x"}}, 0, 0, 1, 50, 1},   // out of range
        {{{"ShowFileDate", "1"}, {"AutoLayout", "1"}, {"SplitPercent", "35"}}, 0, 1, 1, 35, 0},
    };
    for (const Case& c : rgcase) {
        XmlNode* p = XmlNode::Create("ProjectFolderWindow");
        for (auto [n, v] : c.attrs)
            p->FAddAttr(n, v);
        ReadProjFolderSection(p);
        p->Delete();
        const BrowserOptions& o = ProjFolderOpts();
        std::string what = c.attrs.empty() ? "none" : c.attrs[0].second;
        EXPECT_EQ(o.fShowSize, c.size) << what;
        EXPECT_EQ(o.fShowDate, c.date) << what;
        EXPECT_EQ(o.fAutoLayout, c.autoLayout) << what;
        EXPECT_EQ(o.pctSplit, c.split) << what;
        EXPECT_EQ(o.fSelectCurFile, c.selectCur) << what;
        EXPECT_EQ(pfb->opts.pctSplit, c.split) << "the live panel takes it: " << what;
    }
    // The live split (a drag) is what is written; reading it back gives the same record.
    pfb->opts.pctSplit = 66;
    XmlNode* p = XmlNode::Create("ProjectFolderWindow");
    ASSERT_TRUE(FWriteProjFolderSection(p));
    EXPECT_EQ(p->GetAttrIntOr("SplitPercent", -1), 66);
    // The reset wipes the stored record, so the 66 and the date flag checked below can only have
    // come from the node.
    ResetProjFolderOpts();
    ReadProjFolderSection(p);
    p->Delete();
    EXPECT_EQ(ProjFolderOpts().pctSplit, 66);
    EXPECT_EQ(ProjFolderOpts().fShowDate, 1);
}

TEST_F(ProjFolderTest, SelectedLocationIsAFolderOrAFile)
{
    TagLoc loc = {};
    Select({"sub1"});
    ASSERT_TRUE(pfb->FGetSelectedLocation(&loc));
    EXPECT_EQ(loc.info.tt, 24);
    Select({"alpha.c"});
    loc = {};
    ASSERT_TRUE(pfb->FGetSelectedLocation(&loc));
    EXPECT_EQ(loc.info.tt, 20);
    std::string locPath = TagLocPath(&loc);
    EXPECT_EQ(locPath.substr(locPath.size() - 7), "alpha.c");
    // A location can come from the file rows, the folder tree or the text box, so all three are
    // emptied before none is expected.
    LbClearSelection(pfb->HwndFiles());
    LbClearSelection(pfb->HwndDirs());
    pfb->SetBoxText("");
    EXPECT_FALSE(pfb->FGetSelectedLocation(&loc));
}

TEST_F(ProjFolderTest, OpenAsksFromThreeFiles)
{
    Select({"alpha.c", "gamma.txt"});
    EXPECT_EQ(Run(346), 0);
    EXPECT_TRUE(BrowserAlerts().empty());
    EXPECT_NE(PdocFromPath((root + "\\alpha.c").c_str()), nullptr);
    EXPECT_NE(PdocFromPath((root + "\\gamma.txt").c_str()), nullptr);
    // Documents from the first run are removed, so that an empty document list after the second
    // run means that nothing was opened.
    CloseAllSourceWindows();
    while (pdocFirst)
        DocFree(pdocFirst, false);

    Select({"alpha.c", "gamma.txt", "zeta.c"});
    EXPECT_EQ(Run(346), 2);
    // The whole list is compared, which also shows that one question was asked and not one per
    // file.
    EXPECT_EQ(BrowserAlerts(), (std::vector<std::string>{"Are you sure you to open all 3 files?"}));
    EXPECT_EQ(pdocFirst, nullptr) << "No opens nothing";

    LbClearSelection(pfb->HwndFiles());
    EXPECT_EQ(Run(346), 1) << "an empty selection beeps";
}

TEST_F(ProjFolderTest, RemoveFromProjectNoKeepsTheFolders)
{
    std::string inner = root + "\\sub1\\inner.c", alpha = root + "\\alpha.c";
    pproj->Add(inner);
    pproj->Add(alpha);
    // Checked beforehand, because the last expectation would mean nothing if the inner file had
    // never been in the project.
    ASSERT_GE(RnProjFile(iprojCurrent, inner.c_str()), 0);
    // Answers by the text of the question: No to the directory question, Yes to the rest. The
    // command still returns 0, having removed alpha.c and left the files under sub1 in the
    // project.
    BrowserAnswer() = [](const std::string& s, int) {
        return s.find("is a directory") != std::string::npos ? IDNO : IDYES;
    };
    Select({"sub1", "alpha.c"});
    EXPECT_EQ(Run(372), 0);
    EXPECT_TRUE(FAlertSeen("Are you sure you want to remove the selected files and directories from the project?"));
    EXPECT_TRUE(FAlertSeen(root + "\\sub1 is a directory.\n\nDo you want to remove all selected directory trees?"));
    EXPECT_LT(RnProjFile(iprojCurrent, alpha.c_str()), 0);
    EXPECT_GE(RnProjFile(iprojCurrent, inner.c_str()), 0);
}

TEST_F(ProjFolderTest, DeleteQuestionsByCountAndPreference)
{
    // With the preference off, the number of files decides: nine go without a question, ten bring
    // one up.
    FileOpts().ConfirmDelete = 0;
    std::vector<std::string> nine = MakeFiles("n", 9);
    Select(nine);
    BrowserAnswer() = [](const std::string&, int) { return IDYES; };
    EXPECT_EQ(Run(475), 0);
    EXPECT_TRUE(BrowserAlerts().empty());
    for (const std::string& n : nine)
        EXPECT_FALSE(FFileExists(root + "\\" + n)) << n;

    std::vector<std::string> ten = MakeFiles("t", 10);
    Select(ten);
    BrowserAnswer() = nullptr;   // No
    EXPECT_EQ(Run(475), 2);
    EXPECT_EQ(BrowserAlerts(),
              (std::vector<std::string>{"Are you sure you to DELETE all 10 files from disk? This cannot be undone."}));
    EXPECT_TRUE(FFileExists(root + "\\t0.txt"));

    FileOpts().ConfirmDelete = 1;
    // Emptied so that the comparison below covers this run alone. With the preference on, the
    // general question takes the place of the one with the count; ten files do not bring up both.
    BrowserAlerts().clear();
    Select(ten);
    EXPECT_EQ(Run(475), 2);
    EXPECT_EQ(BrowserAlerts(), (std::vector<std::string>{
                                   "Are you sure you want to permanently DELETE the selected files? This cannot be undone."}));
}

TEST_F(ProjFolderTest, DeleteOfAFolderTreeKeepsWhatALinkPointsTo)
{
    FileOpts().ConfirmDelete = 0;
    // Lies beside the project's source folder, not in it, so its file could be lost only by a
    // delete that follows the link.
    std::string outside = tmp / "outside";
    MakeDir(outside);
    ASSERT_TRUE(FWriteWholeFile(outside + "\\precious.c", "keep me"));
    std::string tree = root + "\\tree";
    MakeDir(tree);
    ASSERT_TRUE(FWriteWholeFile(tree + "\\doomed.c", "x"));
    std::string link = UnixPath(tree) + "/link", target = UnixPath(outside);
    ASSERT_FALSE(link.empty());
    // The link is made by the host's own ln, hence the host spelling of both paths; the lambda
    // checks from the program's side that it shows as a folder.
    ASSERT_TRUE(FOnHost("ln -s '" + target + "' '" + link + "'", [&] { return FIsDirectory((tree + "\\link").c_str()); }));
    pfb->Refresh();

    // No to the tree question: nothing goes.
    Select({"tree"});
    // No to the tree question leaves nothing to delete and still returns 0, unlike No to the
    // question about the files, which returns 2.
    EXPECT_EQ(Run(475), 0);
    EXPECT_TRUE(FAlertSeen(tree + " is a directory.\n\nDo you want to remove all selected directory trees?"));
    EXPECT_TRUE(FAlertSeen("No files were deleted."));
    EXPECT_TRUE(FIsDirectory(tree.c_str()));

    BrowserAnswer() = [](const std::string&, int) { return IDYES; };
    Select({"tree"});
    int r = Run(475);
    EXPECT_TRUE(FFileExists(outside + "\\precious.c")) << "a link inside the tree loses the link only";
    EXPECT_FALSE(FFileExists(tree + "\\doomed.c"));
    // Wine cannot remove a host's symbolic link to a folder: the delete stops there and says so.
    if (FIsDirectory(tree.c_str())) {
        EXPECT_EQ(r, 1);
        EXPECT_TRUE(FAlertSeen(tree + " could not be deleted."));
    } else {
        EXPECT_EQ(r, 0);
        EXPECT_LT(RowOf(pfb, "tree"), 0) << "the browser is refreshed";
    }
}

TEST_F(ProjFolderTest, DeleteStopsAtAFileHeldByAnotherProcess)
{
    FileOpts().ConfirmDelete = 0;
    // Keeps Beta.h open until the test ends. It stands between the other two in the selection, so
    // what comes before and after the failure can both be checked.
    FileHolder holder(root + "\\Beta.h");
    ASSERT_TRUE(holder.FHeld());
    Select({"alpha.c", "Beta.h", "gamma.txt"});
    EXPECT_EQ(Run(475), 1);
    EXPECT_TRUE(FAlertSeen(root + "\\Beta.h could not be deleted."));
    // What was deleted before the failure stays deleted; nothing is put back.
    EXPECT_FALSE(FFileExists(root + "\\alpha.c"));
    EXPECT_TRUE(FFileExists(root + "\\gamma.txt")) << "the first failure stops";
    EXPECT_LT(RowOf(pfb, "alpha.c"), 0) << "refreshed";
}

TEST_F(ProjFolderTest, RenameNewFileSearchAndExplorer)
{
    Select({"sub1"});
    EXPECT_EQ(Run(477), 1);
    EXPECT_TRUE(FAlertSeen("Cannot rename directory in this view."));

    // An open document on the very path chosen next is what makes the New File command refuse.
    Doc* pdoc = PdocOpenInteractive((root + "\\gamma.txt").c_str(), false, false, -1, -1, 0, -1);
    ASSERT_NE(pdoc, nullptr);
    pathChosen = root + "\\gamma.txt";
    EXPECT_EQ(Run(474), 1);
    EXPECT_TRUE(FAlertSeen("Cannot create " + root + "\\gamma.txt because it is already open."));
    pathChosen = root + "\\fresh.c";
    EXPECT_EQ(Run(474), 0);
    EXPECT_TRUE(FFileExists(root + "\\fresh.c"));
    EXPECT_GE(RowOf(pfb, "fresh.c"), 0);
    EXPECT_EQ(PdocFromPath((root + "\\fresh.c").c_str()), nullptr) << "closed again";

    // Search Files: two folders of the tree beep; one folder, or file rows, is searched.
    LbExpand(pfb->HwndDirs(), InodeOfPath(pfb->trlDirs, root.c_str()), false);
    int i1 = InodeOfPath(pfb->trlDirs, (root + "\\sub1").c_str()), i2 = InodeOfPath(pfb->trlDirs, (root + "\\sub2").c_str());
    ASSERT_GE(i1, 0);
    ASSERT_GE(i2, 0);
    LbClearSelection(pfb->HwndFiles());
    pfb->SetBoxText("");
    SelectRows(pfb->HwndDirs(), {i1, i2});
    EXPECT_EQ(Run(630), 1);
    // The list being empty shows that the command stopped before it reached the search at all.
    EXPECT_TRUE(searched.empty());
    SelectRows(pfb->HwndDirs(), {i1});
    LbClearSelection(pfb->HwndFiles());
    pfb->SetBoxText("");
    EXPECT_EQ(Run(630), 0);
    EXPECT_EQ(searched, (std::vector<std::pair<std::string, int32_t>>{{root + "\\sub1", valStbFolder}}));

    // The comma and the spaces would break a path that is split or quoted on the way; the seam
    // must receive it unchanged.
    std::string odd = root + "\\a, b c.txt";
    ASSERT_TRUE(FWriteWholeFile(odd, "x"));
    pfb->Refresh();
    Select({"a, b c.txt"});
    EXPECT_EQ(Run(803), 0);
    EXPECT_EQ(explorerPaths, (std::vector<std::string>{odd}));
}

TEST_F(ProjFolderTest, HintNamesTheKeyAndTheBrowserFollowsTheCurrentFile)
{
    // The hint is built from the current key binding on Update, so the command is unbound first to
    // get the text without a key.
    KeyMapUnbindCommand(GlobalKeyMap(), cmdProjFileBrowser);
    pfb->Update(false, true);
    ASSERT_NE(pfb->pbox->szHint, nullptr);
    EXPECT_STREQ(pfb->pbox->szHint, "File Path");
    const KeyCode kc = kcCtrl | kcShift | 'K';
    ASSERT_TRUE(KeyMapBind(GlobalKeyMap(), cmdProjFileBrowser, kc));
    pfb->Update(false, true);
    char szKey[cbKeyCodeName];
    EXPECT_EQ(std::string(pfb->pbox->szHint), std::string("File Path (") + KeyCodeName(kc, szKey) + ")");
    // The key map is global, so the binding must not outlast the test.
    KeyMapUnbindCommand(GlobalKeyMap(), cmdProjFileBrowser);

    // A source window with the focus: the browser goes to its file, unless the option is off.
    std::string inner = root + "\\sub1\\inner.c";
    ASSERT_EQ(OpenFileInWindow(inner.c_str()), 0);
    Sw* psw = PswFirst();
    ASSERT_TRUE(psw && psw->hwnd);
    // The same focus and Update are tried with the option off and then on, so the move to sub1 is
    // down to the option alone.
    pfb->opts.fSelectCurFile = 0;
    ::SetFocus(psw->hwnd);
    pfb->Update(false, true);
    EXPECT_STREQ(pfb->szDir, root.c_str());
    pfb->opts.fSelectCurFile = 1;
    ::SetFocus(psw->hwnd);
    pfb->Update(false, true);
    EXPECT_STREQ(pfb->szDir, (root + "\\sub1").c_str());
    int cur = LbCurSel(pfb->HwndFiles());
    ASSERT_GE(cur, 0);
    EXPECT_EQ(Names(pfb)[cur], "inner.c");
}

FontDesc fontPicked;

TEST_F(ProjFolderTest, OptionsCancelUndoesAFontChangeAndOkStoresTheChecks)
{
    // A copy, since the step below overwrites the live options and the old face is needed to check
    // what Cancel restores.
    FontDesc before = pfb->opts.fc.font;
    fontPicked = before;
    snprintf(fontPicked.szFace, sizeof fontPicked.szFace, "%s", "Courier New");
    fontPicked.qpSize = 64;
    // What "Font & Color..." does when accepted: the options and both lists take the font.
    int r = RunWithDlgSteps({[&](DlgRunState* prs) {
                                 // Runs while the dialog is up. The font goes to the options and
                                 // to both lists, so Cancel has more to undo than a stored value:
                                 // the lists already show the new face.
                                 FontColor fc = pfb->opts.fc;
                                 fc.font = fontPicked;
                                 pfb->opts.fc = fc;
                                 pfb->plbFiles->SetFontColor(&fc);
                                 pfb->plbDirs->SetFontColor(&fc);
                                 EXPECT_STREQ(pfb->plbFiles->Font().szFace, "Courier New");
                                 PressDlgKey(prs, dlgKeyCancel);
                             }},
                            [] { return CmdProjFileBrowserOptions(); });
    EXPECT_EQ(r, 2);
    EXPECT_STREQ(pfb->opts.fc.font.szFace, before.szFace);
    EXPECT_STREQ(pfb->plbFiles->Font().szFace, before.szFace);

    r = RunWithDlgSteps({[](DlgRunState* prs) { PressDlgKey(prs, 16); },   // File Size
                         [](DlgRunState* prs) { PressDlgKey(prs, dlgKeyOk); }},
                        [] { return CmdProjFileBrowserOptions(); });
    EXPECT_EQ(r, 0);
    // The reset in SetUp left the size column off, so one press turns it on. OK must store it in
    // the live panel and in the options kept for the project section.
    EXPECT_EQ(pfb->opts.fShowSize, 1);
    EXPECT_EQ(ProjFolderOpts().fShowSize, 1);
    EXPECT_EQ(CLbColumns(pfb->HwndFiles()), 2) << "the Size column is shown";
}

}  // namespace

#include "search/detailpal.h"
#include "shell/dta.h"
#include "symbols/tll.h"

namespace {

TEST_F(ProjFolderTest, ContextSourceTakesTheFocusedFileButNoFolderOrUntypedFile)
{
    // The file filter needs the document types.
    const bool fTypesMade = CDocTypes() == 0;
    if (fTypesMade)
        SetDefaultDocTypes();
    ASSERT_TRUE(FWriteWholeFile(root + "\\notes.zz9", "x"));
    // A type of 0 means that no document type claims the file; if one did, the untyped case below
    // would test nothing.
    ASSERT_EQ(DocTypeOfFile("notes.zz9"), 0);
    pfb->Refresh();
    PumpLikeMainLoop(10);
    DetConProjFileBrowser dc;
    // Asks the source for its locations and gives their number, or -1 when it declines. The first
    // location is copied out before the list is freed, because PlocAt points into the list.
    auto ask = [&](TagLoc* plocOut) {
        Tll* ptll = TllCreate();
        EXPECT_TRUE(ptll);
        int c = ptll && dc.GetLocations(ptll) ? CTll(ptll) : -1;
        if (c > 0)
            *plocOut = *PlocAt(ptll, 0);
        FreeTll(ptll);
        return c;
    };
    TagLoc loc = {};
    Select({"alpha.c"});
    ::SetFocus(hwndFrame);
    EXPECT_EQ(ask(&loc), -1) << "not focused";
    ::SetFocus(pfb->HwndFiles());
    ASSERT_TRUE(pfb->FHasFocus());
    ASSERT_EQ(ask(&loc), 1);
    EXPECT_EQ(loc.info.tt, ttFile);
    EXPECT_TRUE(loc.grf & fLocListItem);
    std::string locPath = TagLocPath(&loc);
    EXPECT_EQ(locPath.substr(locPath.size() - 8), "\\alpha.c");
    for (const char* sz : {"sub1", "notes.zz9"}) {
        // Focus is given again after each selection, so that a refusal is due to the row chosen
        // and not to a missing focus.
        Select({sz});
        ::SetFocus(pfb->HwndFiles());
        EXPECT_EQ(ask(&loc), -1) << sz;
    }
    LbClearSelection(pfb->HwndFiles());
    LbClearSelection(pfb->HwndDirs());
    pfb->SetBoxText("");
    EXPECT_EQ(ask(&loc), -1) << "nothing selected";
    if (fTypesMade)
        FreeDocTypes();
}

}  // namespace
