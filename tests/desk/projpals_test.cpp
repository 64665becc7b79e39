// projpals_test.cpp: the Project Window over a fixture project on disk: the host and its
// broadcasts, the File List's scopes, folders, sorts and openings, the Symbols panel's searches,
// the Categories' counts, the File Types' order, the staleness rules, and the options sections.
#include "listfixture.h"
#include "dlgsteps.h"
#include "toolbox/filedb.h"
#include "project/project.h"
#include "project/projdb.h"
#include "project/projfile.h"
#include "../project/symtree.h"
#include "project/projdoctpal.h"
#include "project/projfile.h"
#include "project/projfilepal.h"
#include "project/projpals.h"
#include "project/projpanels.h"
#include "project/projset.h"
#include "project/projsympal.h"
#include "project/projsymtypepal.h"
#include "shell/dta.h"
#include "shell/hubinit.h"
#include "toolbox/filepath.h"
#include "toolbox/lbstate.h"
#include "toolbox/strings.h"
#include "toolbox/xmlfile.h"
#include <algorithm>
#include <deque>
#include <shlobj.h>

namespace {

// Holds the text of each alert that reached the handler, oldest first. SetUp empties it, and a
// test that counts alerts clears it again just before the step it measures.
std::vector<std::string> alerts;
std::deque<int> answers;
// Stands in for the user. It logs the text first and then takes the front answer from the queue.
// An empty queue answers No, so with answers = {IDYES} the first question gets Yes and the next
// one No.
int Answer(const char* sz, int, int)
{
    alerts.push_back(sz);
    if (answers.empty())
        return IDNO;
    int a = answers.front();
    answers.pop_front();
    return a;
}

// Symbol type numbers for the fixture files. Tests also pass these to TtmRemove to take a type out
// of a panel's mask; 5 in the sections test is the same number as ttVar.
constexpr int ttFunc = 0, ttStruct = 2, ttVar = 5, ttNs = 29, ttMemberFunc = 11;

class ProjPalsTest : public ListDeskTest {
protected:
    TempDir dir;
    std::string root;
    // Stays at -1 until MakeProject succeeds, which is how TearDown knows whether there is a
    // project to close.
    int32_t iproj = -1;
    int32_t iprojSaved = -1;
    // The number of suppression levels SetUp took off. TearDown puts the same number back, so the
    // tests that follow find the nesting as it was.
    int cResumed = 0;

    void SetUp() override
    {
        ListDeskTest::SetUp();
        ASSERT_TRUE(FStartDlgsWithList());
        std::string projects = dir / "Projects";
        ::CreateDirectoryA(projects.c_str(), nullptr);
        FRegSetSz(HkeyAppPaths(), "ProjectsDir", projects.c_str());
        ClearFolderBlock();
        SetProjectListPath("");
        ResetProjPanelSections();
        SetDefaultDocTypes();
        root = dir / "root";
        ASSERT_TRUE(::CreateDirectoryA(root.c_str(), nullptr));
        ASSERT_TRUE(::CreateDirectoryA((root + "\\inc").c_str(), nullptr));
        iprojSaved = iprojCurrent;
        alerts.clear();
        answers.clear();
        // Suppression nests, so one resume may not be enough. With two levels on, the loop runs
        // twice and leaves cResumed at 2.
        while (FAlertsSuppressed()) {
            ResumeAlerts();
            ++cResumed;
        }
        SetAlertAnswerForTest(Answer);
    }
    void TearDown() override
    {
        SetAlertAnswerForTest(nullptr);
        while (cResumed > 0) {
            SuppressAlerts();
            --cResumed;
        }
        // The hosts go first and the panels are detached next, so no panel still points at the
        // project when it is closed below.
        deskMgr.CloseAllHosts();
        SetProjectOfPanels(-1);
        // TearDown runs even when SetUp or the test stopped at a failed ASSERT, so the project may
        // not exist, or may already be gone from its slot.
        if (iproj >= 0 && PprojOf(iproj)) {
            // The count is set to one so that the close below is the last one, whatever uses the
            // test left behind.
            PprojOf(iproj)->cUse = 1;
            ProjClose(iproj, false);
        }
        iprojCurrent = iprojSaved;
        ResetProjPanelSections();
        FreeDocTypes();
        ListDeskTest::TearDown();
        // The next pointer is read before DocFree, since the node is gone afterwards. The
        // clipboard document is skipped because it does not belong to a test.
        for (Doc* pdoc = pdocFirst; pdoc;) {   // what the openings left
            Doc* pnext = pdoc->next;
            if (pdoc != pdocClipboard)
                DocFree(pdoc, false);
            pdoc = pnext;
        }
        FreeProjQuestions();
        SetProjectListPath("");
    }
    // The project "panels" with the files (on disk under root) and their symbols, current.
    void MakeProject(const std::vector<std::pair<std::string, Syms>>& files)
    {
        std::string data = dir / "data";
        ::CreateDirectoryA(data.c_str(), nullptr);
        iproj = IprojCreateProjectEx("panels", root.c_str(), data.c_str(), true, false, true, true);
        ASSERT_GE(iproj, 0) << (alerts.empty() ? "" : alerts[0]);
        for (const auto& [name, syms] : files) {
            std::string path = dir.Make("root\\" + name, std::string(40 * (1 + name.size() % 5), 'x'));
            AddFileWithSyms(iproj, path, syms, (int)syms.size() * 4 + 20);
            // A failed ASSERT inside a helper returns from that helper alone, so the loop has to
            // look for it and stop by itself.
            if (HasFatalFailure())
                return;
        }
        ASSERT_TRUE(FFlushProject(iproj));
        iprojCurrent = iproj;
        // Tells the panels about the project. When the host is already open, this is what changes
        // its title and makes its lists refill.
        SetProjectOfPanels(iproj);
    }
    void MakeDefaultProject()
    {
        // Four files and nine symbols, on which the counts in the tests rest. The symbol list
        // shows seven, because cph and imp have types it leaves out. Three symbols are plain
        // functions: alpha, abacus and beta; open is a member function inside point and counts
        // apart.
        MakeProject({{"main.c", {{"alpha", ttFunc, {}}, {"abacus", ttFunc, {}}, {"gamma", ttVar, {}}}},
                     {"util.c", {{"beta", ttFunc, {}}, {"point", ttStruct, {{"open", ttMemberFunc, {}}}}}},
                     {"inc\\util.h", {{"space", ttNs, {}}, {"cph", 21, {}}, {"imp", 42, {}}}},
                     {"inc\\main.h", {}}});
    }
    Floater* OpenHost()
    {
        // Command 289 toggles the host, so this opens it only while it is hidden. The result can
        // be null, and the callers assert on it or on a panel afterwards.
        EXPECT_EQ(ProjectWindowCmd(289), 0);
        PumpLikeMainLoop(30);
        return PprojHostIfAny();
    }
    // The rows' texts in the list's first column.
    static std::vector<std::string> Rows(ListerPalette* p)
    {
        std::vector<std::string> v;
        HWND hwnd = p->HwndList();
        // GetItemText wants a column's id and not its position, so the id of the column at
        // position 0 is looked up first, with 0 as the fallback.
        LbColumn colFirst;
        int col = FLbGetColumn(hwnd, 0, &colFirst) ? colFirst.id : 0;
        for (int i = 0; i < CLbItems(hwnd); ++i) {
            char sz[256];
            p->plb->GetItemText(i, col, sz);
            v.push_back(sz);
        }
        return v;
    }
    static std::string Title(Desk::Palette* p)
    {
        char sz[256];
        p->GetTitle(sz, sizeof sz);
        return sz;
    }
    static std::string HostTitle(Floater* phost) { return phost && phost->szCapTitle ? phost->szCapTitle : ""; }
    // Brought to the front of the host, as only the shown panel of a host updates.
    template <class T> static T* Front(T* p)
    {
        // Null passes straight through, so a caller can assert on the result. The pumping after
        // Activate gives the panel the chance to do its pending update.
        if (p) {
            p->Activate();
            PumpLikeMainLoop(10);
        }
        return p;
    }
    // The idle pass's update, the focus elsewhere.
    static void Idle(Desk::Palette* p)
    {
        ::SetFocus(hwndMdiClient);
        // The flags are the reverse of the forced Update(true, false) used elsewhere. An idle
        // update respects a locked list and a focused one; a forced update refills a locked list
        // too.
        p->Update(false, true);
    }
};

// Follows the host through no project, an open project and a closed one, while the host itself
// stays the same window. 289 flips its visibility; 328 is sent while it is hidden and must show
// it.
TEST_F(ProjPalsTest, TheHostHoldsFourPanelsTogglesAndNamesItsProject)
{
    Floater* phost = OpenHost();
    ASSERT_TRUE(phost);
    EXPECT_STREQ(phost->szId, "ProjectPanelHost");
    EXPECT_EQ(HostTitle(phost), "No Project");
    ASSERT_EQ(phost->cPanels, 4);
    EXPECT_STREQ(phost->rgppal[0]->szName, "ProjectFilePanel");
    EXPECT_STREQ(phost->rgppal[1]->szName, "ProjectSymbolPanel");
    EXPECT_STREQ(phost->rgppal[2]->szName, "ProjectFolderPanel");
    EXPECT_STREQ(phost->rgppal[3]->szName, "ProjectSymbolCategoryPanel");
    EXPECT_TRUE(FProjectHostVisible());
    for (Desk::Palette* p : {PpalProjectPlace(placeProjFileList), PpalProjectPlace(placeProjSymbols),
                             PpalProjectPlace(placeProjSymbolTypes)}) {
        // The null check has to come before the cast to ListerPalette, which holds for these three
        // panels. The folder panel is left out of the loop.
        ASSERT_TRUE(p);
        p->Update(true, false);
        EXPECT_EQ(CLbItems(static_cast<ListerPalette*>(p)->HwndList()), 0) << p->szName;
    }
    EXPECT_EQ(Title(ProjSymPal::Get()), "0 symbols");
    EXPECT_EQ(ProjectWindowCmd(289), 0);
    EXPECT_FALSE(FProjectHostVisible());
    EXPECT_EQ(ProjectWindowCmd(328), 0);
    EXPECT_TRUE(FProjectHostVisible());

    // The host is already open here, so the title and the rows below can change only through what
    // MakeProject tells the panels.
    MakeDefaultProject();
    char szName[256];
    GetProjDisplayName(iproj, szName);
    EXPECT_EQ(HostTitle(phost), std::string(szName) + " Project");
    EXPECT_EQ(ProjectOfPanels(), iproj);
    // There is no explicit Update before the count, so the rows must come from the opening itself
    // and the pumping in Front.
    EXPECT_EQ(CLbItems(Front(ProjFilePal::Get())->HwndList()), 4) << "opening a project fills the shown panel";
    EXPECT_EQ(Title(Front(ProjSymPal::Get())), "7 symbols");
    EXPECT_GT(CLbItems(Front(ProjSymTypePal::Get())->HwndList()), 0);

    // Only the panels are told of a closing. The project stays open underneath, and TearDown
    // closes it through iproj.
    NotifyProjectClosed(iproj);
    EXPECT_EQ(HostTitle(phost), "No Project");
    EXPECT_EQ(ProjectOfPanels(), -1);
    EXPECT_EQ(CLbItems(Front(ProjFilePal::Get())->HwndList()), 0);
    EXPECT_EQ(CLbItems(Front(ProjSymPal::Get())->HwndList()), 0);
}

// Goes through the ways of narrowing the file list in one sitting: pattern, whole project, folder,
// bad folder. It returns to "**" before the size and sort checks, so these see the project's files
// again.
TEST_F(ProjPalsTest, FileListScopesFoldersAndSorts)
{
    MakeDefaultProject();
    ASSERT_TRUE(OpenHost());
    ProjFilePal* p = Front(ProjFilePal::Get());
    ASSERT_TRUE(p);
    p->Update(true, false);
    ASSERT_EQ(CLbItems(p->HwndList()), 4);

    // Row -1 means that no row is chosen and the text decides. A pattern becomes the scope and the
    // title, and it reaches into subfolders: both headers lie in inc.
    EXPECT_EQ(p->OpenItem(-1, "*.h"), 0);
    std::vector<std::string> headers = Rows(p);
    // Sorted here because the scope is being tested and not the order of the rows.
    std::sort(headers.begin(), headers.end());
    EXPECT_EQ(headers, (std::vector<std::string>{"main.h", "util.h"}));
    EXPECT_EQ(Title(p), "*.h");
    p->ApplyScope("**");
    EXPECT_EQ(CLbItems(p->HwndList()), 4);
    EXPECT_FALSE(p->fDirMode);

    std::string inc = root + "\\inc";
    // An existing folder as the text switches the panel to folder mode, unlike a pattern, which
    // leaves fDirMode off.
    EXPECT_EQ(p->OpenItem(-1, inc.c_str()), 0);
    EXPECT_TRUE(p->fDirMode);
    EXPECT_TRUE(FEqualSzNoCase(p->szDir, inc.c_str())) << p->szDir;
    std::vector<std::string> names = Rows(p);
    std::string joined;
    for (const std::string& n : names)
        joined += n + "|";
    EXPECT_NE(std::find(names.begin(), names.end(), "main.h"), names.end()) << joined;

    alerts.clear();
    // The alert names the folder part, so "nope\x" is reported as "nope". The call still returns
    // 0, and the message is the sole sign of the failure.
    EXPECT_EQ(p->OpenItem(-1, "nope\\x"), 0);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0], "Not a valid directory: nope");

    p->ApplyScope("**");
    char sz[256];
    // The size column holds the file's size on disk.
    for (int i = 0; i < CLbItems(p->HwndList()); ++i) {
        char szPath[256];
        ASSERT_TRUE(p->FRowPath(i, szPath, nullptr));
        WIN32_FILE_ATTRIBUTE_DATA fad;
        ASSERT_TRUE(::GetFileAttributesExA(szPath, GetFileExInfoStandard, &fad));
        p->plbf->GetItemText(i, 2, sz);
        EXPECT_EQ(std::string(sz), std::to_string(fad.nFileSizeLow)) << szPath;
    }
    // The first click on a column sorts it upwards and a second click turns the order round. The
    // order is spelled out in the title of column 0, whichever column was clicked.
    p->plbf->OnColumnClick(2);
    p->plbf->GetColumnTitle(0, sz);
    EXPECT_STREQ(sz, "File Name (increasing size)");
    p->plbf->OnColumnClick(2);
    p->plbf->GetColumnTitle(0, sz);
    EXPECT_STREQ(sz, "File Name (decreasing size)");
    // A rebuild keeps the order the user chose.
    p->MarkListChanged();
    p->Update(true, false);
    p->plbf->GetColumnTitle(0, sz);
    EXPECT_STREQ(sz, "File Name (decreasing size)");
}

// The file list asks from 10 rows and the symbol list from 20, so each is tried one row below its
// limit and exactly at it.
TEST_F(ProjPalsTest, OpeningManyRowsAsksFromItsThreshold)
{
    std::vector<std::pair<std::string, Syms>> files;
    // Twenty files with one function each give both lists twenty rows, just enough for the largest
    // case.
    for (int i = 0; i < 20; ++i)
        files.push_back({"f" + std::to_string(i) + ".c", {{"fn" + std::to_string(i), ttFunc, {}}}});
    MakeProject(files);
    ASSERT_TRUE(OpenHost());
    ProjFilePal* pfile = Front(ProjFilePal::Get());
    pfile->Update(true, false);
    ProjSymPal* psym = Front(ProjSymPal::Get());
    psym->Update(true, false);
    struct Case {
        ListerPalette* ppal;
        int cRows;
        bool fAsks;
    };
    for (const Case& c : {Case{pfile, 9, false}, Case{pfile, 10, true}, Case{psym, 19, false}, Case{psym, 20, true}}) {
        Front(c.ppal);
        HWND hwnd = c.ppal->HwndList();
        ASSERT_GE(CLbItems(hwnd), c.cRows);
        LbClearSelection(hwnd);
        LbSetCurSel(hwnd, 0);
        // Builds the selection as a list of row numbers 0 to cRows - 1, appended in order.
        Plex* ppl = HplNew(sizeof(int32_t), 4, false);
        for (int32_t i = 0; i < c.cRows; ++i)
            PInsertInPl(ppl, -1, 1, &i);
        LbSetSelection(hwnd, ppl);
        alerts.clear();
        // With No queued, the cases that ask open nothing. The cases below the limit get no
        // question and open their files, which is why the documents are cleared after each round.
        answers = {IDNO};
        c.ppal->OpenItem(0, "");
        // Counts the exact question, number included, so another alert raised while files open
        // does not disturb the result.
        int cAsked = (int)std::count(alerts.begin(), alerts.end(),
                                     "Are you sure you want to open all " + std::to_string(c.cRows) + " items?");
        EXPECT_EQ(cAsked, c.fAsks ? 1 : 0) << c.ppal->szName << " " << c.cRows;
        // Windows are closed before their documents are freed, and pdocCurrent is cleared so that
        // it does not point at a freed document. The next case then starts without open files.
        CloseAllSourceWindows();
        pdocCurrent = nullptr;
        for (Doc* pdoc = pdocFirst; pdoc;) {
            Doc* pnext = pdoc->next;
            if (pdoc != pdocClipboard)
                DocFree(pdoc, false);
            pdoc = pnext;
        }
    }
}

TEST_F(ProjPalsTest, SymbolSearchesByNameMemberAndExpression)
{
    MakeDefaultProject();
    ASSERT_TRUE(OpenHost());
    ProjSymPal* p = Front(ProjSymPal::Get());
    ASSERT_TRUE(p);
    p->Update(true, false);
    std::vector<std::string> all = Rows(p);
    EXPECT_EQ(Title(p), "7 symbols");
    // These two carry the raw types 21 and 42 in the fixture. They explain the difference between
    // its nine symbols and the seven in the title.
    for (const char* sz : {"cph", "imp"})
        EXPECT_EQ(std::find(all.begin(), all.end(), sz), all.end()) << sz << " is of a type panels never list";
    EXPECT_NE(std::find(all.begin(), all.end(), "alpha"), all.end());

    // Members only.
    EXPECT_EQ(p->plbo->OnFilterText(".open", 1), 2);
    // The filter's return value is not a row count: it gave 2 above, while a single row is left.
    EXPECT_EQ(Rows(p), (std::vector<std::string>{"open"})) << "the member entry alone";

    struct Case {
        const char* szText;
        std::vector<std::string> rows;
    };
    // A leading question mark makes the rest an expression. Each search starts from the whole
    // project and not from the rows on show: after "?^ab.*" has left abacus alone, "?^a" must
    // bring alpha back.
    for (const Case& c : {Case{"?^ab.*", {"abacus"}}, Case{"?^a", {"alpha", "abacus"}}, Case{"?*", all}}) {
        p->OpenRow(-1, c.szText);
        std::vector<std::string> rows = Rows(p);
        std::vector<std::string> want = c.rows;
        std::sort(rows.begin(), rows.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(rows, want) << c.szText;
    }
    // Sets up a list of one known row, so that a failed search that emptied or refilled the list
    // would be noticed below.
    p->OpenRow(-1, "?^al");
    ASSERT_EQ(Rows(p), (std::vector<std::string>{"alpha"}));
    alerts.clear();
    p->OpenRow(-1, "?(unclosed");
    EXPECT_FALSE(alerts.empty()) << "the expression's error is shown";
    EXPECT_EQ(Rows(p), (std::vector<std::string>{"alpha"})) << "the list stays";
}

// A blank before the text turns the fragment and member modes round for that filter. With both
// off, "op" works on prefixes, while " op" finds the member open.
TEST_F(ProjPalsTest, ABlankFirstInvertsBothFilterModes)
{
    MakeDefaultProject();
    ASSERT_TRUE(OpenHost());
    ProjSymPal* p = Front(ProjSymPal::Get());
    p->Update(true, false);
    // The editing options are shared by the whole program. Nothing between here and the restoring
    // line can leave the test early, as the checks are EXPECTs; an ASSERT added here would skip
    // the restore.
    EditingOptions kept = EditOpts();
    EditOpts().ListboxFilterFragments = 0;
    EditOpts().ListBoxFilterMembers = 0;
    EXPECT_EQ(p->plbo->OnFilterText("op", 1), 6) << "both modes off: the list filters by prefix";
    EXPECT_FALSE(p->plbo->fMemberLast);
    EXPECT_EQ(p->plbo->OnFilterText(" op", 1), 2);
    EXPECT_TRUE(p->plbo->fMemberLast && p->plbo->fFragmentLast);
    EXPECT_EQ(Rows(p), (std::vector<std::string>{"open"}));
    // Repeating the text must not flip the modes a second time, which would happen if the blank
    // inverted the last state and not the options.
    EXPECT_EQ(p->plbo->OnFilterText(" op", 1), 2) << "the same text again";
    EditOpts() = kept;
}

// A category without symbols has no row, and most rows carry their count: Functions shows 3 for
// alpha, abacus and beta. Namespaces appears without a number although the project has one.
TEST_F(ProjPalsTest, CategoriesCountTheMaskedTypes)
{
    MakeDefaultProject();
    ASSERT_TRUE(OpenHost());
    ProjSymTypePal* p = Front(ProjSymTypePal::Get());
    ASSERT_TRUE(p);
    p->Update(true, false);
    std::vector<std::string> rows = Rows(p);
    EXPECT_EQ(std::find(rows.begin(), rows.end(), "Classes"), rows.end()) << "no class in the project";
    EXPECT_NE(std::find(rows.begin(), rows.end(), "Namespaces"), rows.end()) << "a namespace shows no count";
    EXPECT_NE(std::find(rows.begin(), rows.end(), "Functions (3)"), rows.end());

    // The mask is changed in a copy, then stored in the shared options and handed to the panel, so
    // that both agree before the forced refill.
    ProjSymbolOptions o = ProjSymTypeOpts();
    TtmRemove(&o.ttm, ttFunc);
    ProjSymTypeOpts() = o;
    p->SetOptions(o);
    p->MarkListChanged();
    p->Update(true, false);
    rows = Rows(p);
    // Searching backwards from position 0 is a test for a prefix, so this rejects the Functions
    // row whatever count follows it.
    for (const std::string& s : rows)
        EXPECT_EQ(s.rfind("Functions", 0), std::string::npos) << s;
    EXPECT_NE(std::find(rows.begin(), rows.end(), "Variables (1)"), rows.end());
}

TEST_F(ProjPalsTest, FileTypesComeInNameOrderAndColumnsFollowTheOptions)
{
    MakeDefaultProject();
    ASSERT_EQ(ProjFileTypePalCmd(467), 0);
    ProjFileTypePal* p = ProjFileTypePal::Get();
    ASSERT_TRUE(p);
    EXPECT_EQ(PpalProjectPlace(placeProjFileTypes), p);
    p->Update(true, false);
    std::vector<std::string> rows = Rows(p);
    // Makes sure there are enough rows for the order check below to mean something.
    ASSERT_GT(CDocTypes(), 3);
    ASSERT_EQ((int)rows.size(), CDocTypes());
    for (size_t i = 1; i < rows.size(); ++i)
        EXPECT_LE(CompareNameSz(rows[i - 1].c_str(), rows[i].c_str()), 0) << rows[i - 1] << " / " << rows[i];

    int cColumns = CLbColumns(p->HwndList());
    ProjFileTypeOptions o = ProjFileTypeOpts();
    // The switch is flipped and not set, so the test holds for either default: one column more
    // when sizes come on, one fewer when they go off.
    o.ShowSize = !o.ShowSize;
    p->SetOptions(o);
    EXPECT_EQ(CLbColumns(p->HwndList()), cColumns + (o.ShowSize ? 1 : -1));
    // A font change alone keeps the columns (their widths the user set stay).
    LbColumn col;
    ASSERT_TRUE(FLbGetColumn(p->HwndList(), 1, &col));
    // A width that the panel would not choose by itself. If SetOptions rebuilt the columns for a
    // mere font change, the 17 extra pixels would be lost.
    col.width += 17;
    LbSetColumn(p->HwndList(), 1, &col);
    o.ListDisplay.font.qpSize += 8;
    p->SetOptions(o);
    LbColumn colAfter;
    ASSERT_TRUE(FLbGetColumn(p->HwndList(), 1, &colAfter));
    EXPECT_EQ(colAfter.width, col.width);
}

// An idle update leaves a focused list with rows alone even though it is out of date. The change
// is kept pending and is applied by the first idle update after the focus has gone.
TEST_F(ProjPalsTest, AFocusedListWithRowsStaysUntilTheFocusLeaves)
{
    MakeDefaultProject();
    ASSERT_TRUE(OpenHost());
    ProjSymTypePal* p = Front(ProjSymTypePal::Get());
    p->Update(true, false);
    int cRows = CLbItems(p->HwndList());
    ASSERT_GT(cRows, 0);
    ProjSymbolOptions o = ProjSymTypeOpts();
    // Removing one type that has symbols makes the new list exactly one row shorter, so a refill
    // shows up in the count.
    TtmRemove(&o.ttm, ttFunc);
    ProjSymTypeOpts() = o;
    NotifyProjectChanged(iproj);
    p->Activate();
    ::SetFocus(p->HwndList());
    ASSERT_TRUE(p->FHasFocus());
    p->Update(false, true);
    EXPECT_EQ(CLbItems(p->HwndList()), cRows) << "rows do not move under the user";
    Idle(p);
    EXPECT_EQ(CLbItems(p->HwndList()), cRows - 1);
}

TEST_F(ProjPalsTest, ExpandedRowsStayExpandedAcrossARefill)
{
    MakeDefaultProject();
    ASSERT_TRUE(OpenHost());
    ProjSymTypePal* p = Front(ProjSymTypePal::Get());
    p->Update(true, false);
    ASSERT_TRUE(p->ptree);
    int cTop = p->ptree->count;
    ASSERT_GE(cTop, 2);
    // Expanding row 0 adds its children to the tree, so the node count taken afterwards covers
    // them as well. The refill must arrive at the same count, with the row open again.
    EXPECT_GT(p->plbo->Expand(0, 0), 0);
    EXPECT_EQ(CExpandedPanelRows(p->ptree), 1);
    int cAfterExpand = p->ptree->count;
    p->MarkListChanged();
    Idle(p);
    EXPECT_EQ(CExpandedPanelRows(p->ptree), 1);
    EXPECT_EQ(p->ptree->count, cAfterExpand);
}

// Closing must clear the filter texts as well as the rows; otherwise the next project would open
// with its lists narrowed by an old filter.
TEST_F(ProjPalsTest, ClosingTheProjectEmptiesFiltersAndLists)
{
    MakeDefaultProject();
    ASSERT_TRUE(OpenHost());
    ProjFilePal* pfile = Front(ProjFilePal::Get());
    pfile->Update(true, false);
    ProjSymPal* psym = Front(ProjSymPal::Get());
    psym->Update(true, false);
    pfile->SetFilterText("util");
    psym->SetFilterText("alp");
    NotifyProjectClosed(iproj);
    char sz[256];
    pfile->GetFilterText(sz);
    EXPECT_STREQ(sz, "");
    psym->GetFilterText(sz);
    EXPECT_STREQ(sz, "");
    // Each panel is brought forward before it is counted, since a panel behind another tab does
    // not refill.
    EXPECT_EQ(CLbItems(Front(pfile)->HwndList()), 0);
    EXPECT_EQ(CLbItems(Front(psym)->HwndList()), 0);
    EXPECT_EQ(Title(psym), "0 symbols");
}

TEST_F(ProjPalsTest, RowsOfDeletedFilesOpenNothing)
{
    MakeDefaultProject();
    ASSERT_TRUE(OpenHost());
    ProjFilePal* p = Front(ProjFilePal::Get());
    p->Update(true, false);
    std::vector<std::string> before = Rows(p);
    // The file goes from the disk but stays in the project, so its row remains and opening it has
    // to fail with false.
    ASSERT_TRUE(::DeleteFileA((root + "\\main.c").c_str()));
    int row = -1;
    for (int i = 0; i < (int)before.size(); ++i)
        if (before[(size_t)i] == "main.c")
            row = i;
    ASSERT_GE(row, 0);
    alerts.clear();
    EXPECT_FALSE(p->FGoToText(row, ""));
    EXPECT_EQ(Rows(p), before) << "the rows change only as the project does";
}

// A lock holds back the refill that a project change would cause on idle, here from 4 to 5 files.
// A forced update goes through regardless.
TEST_F(ProjPalsTest, LockedListsIgnoreIdleUpdatesButNotForcedOnes)
{
    MakeDefaultProject();
    ASSERT_TRUE(OpenHost());
    ProjFilePal* p = Front(ProjFilePal::Get());
    p->Update(true, false);
    ASSERT_EQ(CLbItems(p->HwndList()), 4);
    // The options are shared by the tests; the reset of the sections in SetUp and TearDown takes
    // the lock off again.
    ProjFileListOpts().IsLocked = 1;
    std::string extra = dir.Make("root\\extra.c", "int e;");
    FileRec rec;
    InitFileRec(&rec);
    snprintf(rec.szPath, 256, "%s", extra.c_str());
    ASSERT_GE(RnAddFileRec(iproj, &rec, -1), 0);
    NotifyProjectChanged(iproj);
    Idle(p);
    EXPECT_EQ(CLbItems(p->HwndList()), 4);
    p->Update(true, false);
    EXPECT_EQ(CLbItems(p->HwndList()), 5);
}

// ---- Sections ----

std::string SectionText(ProjPanelSection s, const char* szName)
{
    // The temporary folder lasts until the function returns, so the text is read into a string
    // before that. Returning the raw text lets the caller compare two writings character by
    // character.
    TempDir tmp;
    std::string path = tmp / "section.xml";
    XmlNode* proot = XmlNode::Create("Root");
    XmlNode* p = proot->AddChild(szName);
    EXPECT_TRUE(FWriteProjPanelSection(s, p));
    EXPECT_TRUE(proot->FWriteFile(path.c_str()));
    proot->Delete();
    std::string text;
    EXPECT_TRUE(FReadWholeFile(path, &text));
    return text;
}

// The returned section is part of the tree in *pproot. The caller deletes the root, and only once
// it has finished with the section. Text that does not parse gives null for both.
const XmlNode* ReadSectionFrom(const std::string& xml, XmlNode** pproot)
{
    *pproot = XmlParseText(xml.c_str(), "test.xml");
    return *pproot ? (*pproot)->firstChild : nullptr;
}

// Takes values that differ from the defaults through write, reset and read. The bad sections that
// follow show which values are replaced one by one and which fall back together.
TEST(ProjPanelSections, EachRoundTripsAndBadValuesReadAsDefaults)
{
    ResetProjPanelSections();
    ProjFileListOpts().IsLocked = 1;
    ProjFileListOpts().SortColumn = 5;
    ProjFileTypeOpts().ShowDate = 1;
    ProjFileTypeOpts().Metric = 3;
    ProjSymbolOpts().ShowFile = 0;
    TtmRemove(&ProjSymbolOpts().ttm, 5);
    ProjSymTypeOpts().sort = {4, 1, 0};
    struct Section {
        ProjPanelSection s;
        const char* szName;
    };
    const Section rgs[] = {{ProjPanelSection::FileList, "ProjectFileWindow"},
                           {ProjPanelSection::FileTypes, "ProjectFileTypeWindow"},
                           {ProjPanelSection::SymbolList, "ProjectSymbolWindow"},
                           {ProjPanelSection::SymbolTypes, "ProjectSymbolTypeWindow"}};
    std::vector<std::string> written;
    for (const Section& sec : rgs)
        written.push_back(SectionText(sec.s, sec.szName));
    // The reset wipes the values set above, so what the checks find afterwards can have come only
    // from the written text.
    ResetProjPanelSections();
    for (size_t i = 0; i < 4; ++i) {
        XmlNode* proot = nullptr;
        ReadProjPanelSection(rgs[i].s, ReadSectionFrom(written[i], &proot));
        if (proot)
            proot->Delete();
    }
    EXPECT_EQ(ProjFileListOpts().IsLocked, 1);
    EXPECT_EQ(ProjFileListOpts().SortColumn, 5);
    EXPECT_EQ(ProjFileTypeOpts().ShowDate, 1);
    EXPECT_EQ(ProjFileTypeOpts().Metric, 3);
    EXPECT_EQ(ProjSymbolOpts().ShowFile, 0);
    EXPECT_FALSE(FTtInTtm(ProjSymbolOpts().ttm, 5));
    EXPECT_EQ(ProjSymTypeOpts().sort.sortType, 4);
    EXPECT_EQ(ProjSymTypeOpts().sort.fInvert, 1);
    // Writing once more and comparing the whole text also covers the fields that have no check of
    // their own above.
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(SectionText(rgs[i].s, rgs[i].szName), written[i]) << rgs[i].szName;

    struct Bad {
        ProjPanelSection s;
        std::string xml;
        // Run after the section has been read; true when the options hold the expected values.
        std::function<bool()> fDefault;
    };
    // Values out of range fall back: SortColumn 12 to 0, CodeMetricsType 99 to 1, SortType 40 to
    // 6. A flag missing beside other attributes reads as 0, but an element with no attributes
    // keeps the defaults, so ShowDirName is 0 in the first case and 1 in the second. An empty
    // SymbolTypes still leaves type 0 in the mask.
    const Bad rgbad[] = {
        {ProjPanelSection::FileList, "<ProjectFileWindow SortColumn=\"12\" IsLocked=\"1\"/>",
         [] { return ProjFileListOpts().SortColumn == 0 && ProjFileListOpts().ShowDirName == 0; }},
        {ProjPanelSection::FileList, "<ProjectFileWindow/>",
         [] { return ProjFileListOpts().ShowDirName == 1 && ProjFileListOpts().CodeMetricsType == 1; }},
        {ProjPanelSection::FileList, "<ProjectFileWindow CodeMetricsType=\"99\" ShowMetrics=\"1\"/>",
         [] { return ProjFileListOpts().CodeMetricsType == 1; }},
        {ProjPanelSection::FileTypes, "<ProjectFileTypeWindow Metric=\"Bogus\" ShowDir=\"1\"><Sort SortType=\"40\"/></ProjectFileTypeWindow>",
         [] { return ProjFileTypeOpts().Metric == 1 && ProjFileTypeOpts().sort.sortType == 6 && ProjFileTypeOpts().ShowSize == 0; }},
        {ProjPanelSection::SymbolList, "<ProjectSymbolWindow Metric=\"None\"><SymbolTypes/></ProjectSymbolWindow>",
         [] { return ProjSymbolOpts().Metric == 0 && FTtInTtm(ProjSymbolOpts().ttm, 0); }},
    };
    for (const Bad& b : rgbad) {
        // Each case starts from the defaults, so that nothing read by the case before can make it
        // pass.
        ResetProjPanelSections();
        XmlNode* proot = nullptr;
        const XmlNode* p = ReadSectionFrom("<Root AppVer=\"4.00.0113\">" + b.xml + "</Root>", &proot);
        ASSERT_TRUE(p) << b.xml;
        ReadProjPanelSection(b.s, p);
        EXPECT_TRUE(b.fDefault()) << b.xml;
        proot->Delete();
    }
    ResetProjPanelSections();
}

}  // namespace

namespace {

// A drop of the paths, as the shell hands it over.
HDROP HdropOf(const std::vector<std::string>& paths)
{
    // The names follow one another, each with its own terminator, and one more null ends the list:
    // for a and b that is a, null, b, null, null.
    std::wstring list;
    for (const std::string& p : paths)
        list += WszFromUtf8(p) + L'\0';
    list += L'\0';
    // One block holds the header and the names right behind it. GHND makes it movable and zeroed,
    // so the header fields not set below are 0.
    HGLOBAL h = ::GlobalAlloc(GHND, sizeof(DROPFILES) + list.size() * sizeof(wchar_t));
    auto* pdf = (DROPFILES*)::GlobalLock(h);
    // The offset from the start of the block to the first name. With fWide set, the receiver reads
    // the names as UTF-16.
    pdf->pFiles = sizeof(DROPFILES);
    pdf->fWide = TRUE;
    memcpy(pdf + 1, list.data(), list.size() * sizeof(wchar_t));
    ::GlobalUnlock(h);
    return (HDROP)h;
}

// RnProjFile tells the outcome: a record number of 0 or more means the file is in the project, a
// negative one that it is not.
TEST_F(ProjPalsTest, DroppedFilesAreAddedUnaskedToTheFileListAndAfterAQuestionElsewhere)
{
    MakeDefaultProject();
    ASSERT_TRUE(OpenHost());
    std::string a = dir.Make("root\\dropped1.c", "int d1;"), b = dir.Make("root\\dropped2.c", "int d2;");
    ProjFilePal* pfile = Front(ProjFilePal::Get());
    alerts.clear();
    pfile->DropFiles(HdropOf({a}));
    EXPECT_TRUE(alerts.empty());
    EXPECT_GE(RnProjFile(iproj, a.c_str()), 0);

    ProjSymTypePal* ptypes = Front(ProjSymTypePal::Get());
    answers = {IDNO};
    ptypes->DropFiles(HdropOf({b}));
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0], "Do you want to add the files you dropped to the project?");
    EXPECT_LT(RnProjFile(iproj, b.c_str()), 0) << "No adds nothing";
    // The same file is dropped again, now with Yes, so the refusal before must not have left a
    // trace that blocks it.
    answers = {IDYES};
    ptypes->DropFiles(HdropOf({b}));
    EXPECT_GE(RnProjFile(iproj, b.c_str()), 0);

    NotifyProjectClosed(iproj);
    alerts.clear();
    std::string c = dir.Make("root\\dropped3.c", "int d3;");
    ptypes->DropFiles(HdropOf({c}));
    pfile->DropFiles(HdropOf({c}));
    EXPECT_TRUE(alerts.empty()) << "without a project nothing is asked or added";
}

TEST_F(ProjPalsTest, ComparingOneSymbolRowWarns)
{
    MakeDefaultProject();
    ASSERT_TRUE(OpenHost());
    ProjSymPal* p = Front(ProjSymPal::Get());
    p->Update(true, false);
    LbSelectRow(p->HwndList(), 0);
    alerts.clear();
    // With one row selected, the compare command has to stop at its warning. The alert is the
    // whole result that is checked.
    p->OnCommand(0, 776, nullptr);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0], "You must select two symbols to compare.");
}

// The list selects the row of the current document during an idle update. The focus is put in the
// document's window first, because a focused list is left as it is.
TEST_F(ProjPalsTest, TheFileListRowFollowsTheCurrentDocument)
{
    MakeDefaultProject();
    ASSERT_TRUE(OpenHost());
    ProjFilePal* p = Front(ProjFilePal::Get());
    p->Update(true, false);
    std::string path = root + "\\util.c";
    Doc* pdoc = NewDoc(path.c_str());
    ASSERT_TRUE(pdoc);
    Sw* psw = NewWindow(pdoc);
    ASSERT_TRUE(psw);
    pdocCurrent = pdoc;
    ::SetFocus(psw->hwnd);
    p->Update(false, true);
    int row = LbCurSel(p->HwndList());
    ASSERT_GE(row, 0);
    char szPath[256];
    ASSERT_TRUE(p->FRowPath(row, szPath, nullptr));
    EXPECT_TRUE(FEqualSzNoCase(szPath, path.c_str())) << szPath;
}

TEST_F(ProjPalsTest, OptionsCancelPutsTheListFontBack)
{
    MakeDefaultProject();
    ASSERT_TRUE(OpenHost());
    ProjFilePal* p = Front(ProjFilePal::Get());
    // The size before the dialog is kept, since the first step changes the font on the list itself
    // and not in the stored options.
    uint16_t qpBefore = p->plb->Font().qpSize;
    ProjFileListOptions before = ProjFileListOpts();
    // Each step drives the dialog that is running at that moment. The first enlarges the list's
    // font and presses a key, the second cancels; the command must then return 2 and undo the
    // font.
    int r = RunWithDlgSteps(
        {[&](DlgRunState* prs) {
             // What an accepted "Font & Color..." leaves: the list shows the new font.
             FontDesc fd = p->plb->Font();
             fd.qpSize = (uint16_t)(fd.qpSize + 16);
             p->plb->SetFont(&fd);
             PressDlgKey(prs, 18);
         },
         [](DlgRunState* prs) { PressDlgKey(prs, dlgKeyCancel); }},
        [] { return ProjFilePalCmd(448); });
    EXPECT_EQ(r, 2);
    EXPECT_EQ(p->plb->Font().qpSize, qpBefore);
    EXPECT_EQ(ProjFileListOpts().ShowMetrics, before.ShowMetrics);
}

TEST_F(ProjPalsTest, EnterOnASymbolRowJumpsToIt)
{
    MakeProject({{"jump.c", {}}});
    // A parsed file: its symbol lies where the record says.
    std::string path = root + "\\real.c";
    // These are the same four lines as in the document parsed below, so the position recorded for
    // zeta also fits the file that is opened later.
    ASSERT_TRUE(FWriteWholeFile(path, "int zeta(void)\r\n{\r\n    return 0;\r\n}\r\n"));
    ASSERT_GE(RnAddPathToProj(iproj, path.c_str()), 0);
    DocPtr pdoc = PdocFromLines({"int zeta(void)", "{", "    return 0;", "}"});
    ASSERT_TRUE(pdoc && FDocSetPath(pdoc.get(), path.c_str()));
    // The document is tied to its project and file record before the merge, which has to know
    // where the parsed symbols belong.
    pdoc->iproj = iproj;
    pdoc->rnFile = RnProjFile(iproj, path.c_str());
    DocSetLang(pdoc.get(), 1);
    ASSERT_TRUE(FParseDoc(pdoc.get(), false, false));
    ASSERT_TRUE(FMergeDocSymbols(pdoc.get(), false));
    // The document is released here, so the jump further down has to open the file from disk.
    pdoc.reset();
    ASSERT_TRUE(OpenHost());
    ProjSymPal* p = Front(ProjSymPal::Get());
    // The symbols were merged after the panels had been told of the project, so the list is marked
    // as out of date by hand.
    p->MarkListChanged();
    p->Update(true, false);
    std::vector<std::string> rows = Rows(p);
    auto it = std::find(rows.begin(), rows.end(), "zeta");
    ASSERT_NE(it, rows.end());
    // The row is found by its text, since the order of the list is not part of this test. A return
    // of 1 goes with a jump that made the file the current document.
    EXPECT_EQ(p->OpenRow((int)(it - rows.begin()), ""), 1);
    ASSERT_TRUE(pdocCurrent);
    char sz[256];
    GetDocPath(pdocCurrent, sz);
    EXPECT_TRUE(FEqualSzNoCase(sz, path.c_str())) << sz;
}

}  // namespace
