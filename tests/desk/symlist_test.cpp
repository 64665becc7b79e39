// symlist_test.cpp: the project panels' base on a test panel whose rows are files, folders and
// symbols of a fixture project on disk: commands without a project, the project events and the
// staleness they leave, the deletion and removal questions with the files they touch, the
// comparison of two symbols, and what the panel hands the search, print, compare and relation
// services.
#include "listfixture.h"
#include "dlgsteps.h"
#include "projfixture.h"
#include "symlangs.h"
#include "commands/cmdopen.h"
#include "desk/symlistpal.h"
#include "extras/compare.h"
#include "extras/print.h"
#include "project/projfile.h"
#include "search/cmdfind.h"
#include "search/relwin.h"
#include "shell/dta.h"
#include "symbols/tgl.h"
#include "toolbox/filepath.h"
#include "toolbox/plex.h"
#include "toolbox/sound.h"
#include <deque>
#include <memory>

namespace {

// Passed with every document whose symbols a test needs, so that NewDoc leaves a symbol table in
// which SymbolRow can find names.
constexpr int ilangC = 1;

// One row as the list shows it (text) and as the panel answers for it (loc). With fItem false the
// row is drawn but GetItem reports nothing behind it.
struct Row {
    std::string text;
    bool fItem = false;
    TagLoc loc;
};

// Supplies the base class with rows from a plain vector, so a test decides exactly what each index
// stands for. Rebuilding does not touch the vector, so row indices stay valid across an Update.
class TestSymPanel : public SymListPal {
public:
    std::vector<Row> rows;
    // Goes up only when Update finds the panel stale. Tests compare it before and after a command
    // to tell a panel rebuilt at once from one merely marked stale.
    int cBuilds = 0;
    int GetItem(int row, const char*, TagLoc* ploc) override
    {
        // Row -1, which stands for no current row, a row past the end and a row without an item
        // all give 0 and leave *ploc untouched.
        if (row < 0 || row >= (int)rows.size() || !rows[row].fItem)
            return 0;
        CopyTagLoc(ploc, &rows[row].loc);
        return 1;
    }
    void Update(bool fAll, bool fIdle) override
    {
        ListerPalette::Update(fAll, fIdle);
        if (FNeedsRebuild()) {
            ++cBuilds;
            SelectItem(-2);
            // Marks the rows as current, after which FNeedsRebuild gives 0. Without it each later
            // Update would count another build and the staleness checks could not tell one cause
            // from the next.
            NoteBuilt();
        }
    }
};

// Reads the panel's vector on every call and keeps no copy, so the list and the panel's GetItem
// agree on what an index means.
class RowsList : public ListBox {
public:
    // Must be set before the list is asked for its count or text, since both dereference it; SetUp
    // does so ahead of Create.
    TestSymPanel* ppal = nullptr;
    int32_t GetCount() override { return (int32_t)ppal->rows.size(); }
    int32_t GetItemText(int item, int, char* szBuf) override
    {
        // An index out of range gives an empty string. Text longer than 255 characters is cut, and
        // the length returned is measured on the buffer, so it matches what was really written.
        snprintf(szBuf, 256, "%s", item >= 0 && item < GetCount() ? ppal->rows[item].text.c_str() : "");
        return (int32_t)strlen(szBuf);
    }
};

// Every alert the code under test shows, and the answers it gets (IDYES once the queue is empty).
std::vector<std::string> alerts;
// Taken from the front, one for each alert. A test queues answers only up to the last one that is
// not Yes: {IDYES, IDNO} accepts the first question and refuses the second.
std::deque<int> answers;
// Records the text before choosing the answer, so message boxes that only inform are captured too,
// and they also use up a queued answer.
int Answer(const char* sz, int, int)
{
    alerts.push_back(sz);
    if (answers.empty())
        return IDYES;
    int a = answers.front();
    answers.pop_front();
    return a;
}
int cBeeps;
void CountBeep(UINT) { ++cBeeps; }

// What the services behind their interfaces were handed.
std::vector<std::string> handed;
// An empty second name leaves out the separator, which is how a request with one side reads
// "dialog: path" and one with two reads "compare: x | y".
void NoteCompare(const char* szWhat, const char* sz1, const char* sz2)
{
    handed.push_back(std::string(szWhat) + ": " + sz1 + (sz2[0] ? std::string(" | ") + sz2 : ""));
}
void NoteRelations(const TagLoc* ploc)
{
    // A symbol is noted by its name; a location without a name, such as a folder's, falls back to
    // its path.
    handed.push_back(std::string("relations: ") + (ploc->info.sad.szName[0] ? ploc->info.sad.szName : TagLocPath(ploc)));
}
bool fPrintFails;
// Notes the request before reporting the result, so a print that fails through fPrintFails still
// shows up in handed, and a test can see that nothing followed it.
bool NotePrint(Doc* pdoc, bool fDialog)
{
    char szPath[256];
    GetDocPath(pdoc, szPath);
    handed.push_back(std::string("print: ") + szPath + (fDialog ? " (dialog)" : ""));
    return !fPrintFails;
}
// Empty means the user cancels the file dialog: ChoosePath then returns false and leaves the
// caller's buffer alone, though the title is still recorded.
std::string chosenPath;
bool ChoosePath(const char* szTitle, char* szPath, int*)
{
    handed.push_back(std::string("choose: ") + szTitle);
    if (chosenPath.empty())
        return false;
    snprintf(szPath, 256, "%s", chosenPath.c_str());
    return true;
}

// Builds a project on disk, a panel with its list in a shown host, and test hooks for alerts,
// beeps, comparing, relations, printing and file choosing. The hooks write to globals of this
// file, so SetUp clears those and TearDown unhooks everything.
class SymListTest : public ListDeskTest {
protected:
    // Declared before proj and therefore destroyed after it, so the folder outlives the project
    // that was created in it.
    TempDir dir;
    std::string src;
    std::unique_ptr<TestProject> proj;
    TestSymPanel* ppal = nullptr;
    Floater* phost = nullptr;
    // GoogleTest runs TearDown even when an ASSERT in SetUp fails, so the saved values need a
    // starting value for the case where SetUp stops before filling them.
    int32_t iprojSaved = -1;
    int cResumed = 0;
    int32_t confirmSaved = 1;

    void SetUp() override
    {
        ListDeskTest::SetUp();
        ASSERT_TRUE(FStartDlgsWithList());
        src = dir / "src";
        ASSERT_TRUE(::CreateDirectoryA(src.c_str(), nullptr));
        proj = std::make_unique<TestProject>(dir.Path(), src);
        ASSERT_TRUE(proj->FOk());
        iprojSaved = iprojCurrent;
        // FileRow resolves paths against the current project, so this has to name the test project
        // before any row is made. The panel itself gets no project here; that waits for Show or
        // SetProject.
        iprojCurrent = proj->iproj;
        confirmSaved = FileOpts().ConfirmDelete;

        ppal = new TestSymPanel;
        ASSERT_TRUE(ppal->Create("TestSymList", "Symbols", 0));
        auto plb = new RowsList;
        // Set before Create, because the list may ask for its row count as soon as its window
        // exists.
        plb->ppal = ppal;
        LbOptions lo;
        LbInitOptions(&lo);
        ASSERT_TRUE(plb->Create(ppal->hwnd, nullptr, &lo, false));
        ppal->SetListBox(plb);
        ppal->ShowFilter(true);
        phost = Floater::CreateHost(true);
        ASSERT_NE(phost, nullptr);
        RECT rc = {100, 100, 460, 400};
        phost->SetRect(&rc, true);
        ASSERT_TRUE(phost->AddPanel(ppal, true));
        phost->ShowHost(true);
        PumpLikeMainLoop(30);

        // These globals outlive a single test, so whatever the previous one left would otherwise
        // show up in this one's expectations.
        alerts.clear();
        answers.clear();
        handed.clear();
        cBeeps = 0;
        fPrintFails = false;
        chosenPath.clear();
        // Suppression can be nested, so it is lifted level by level until alerts are on. The count
        // lets TearDown restore exactly the same depth.
        while (FAlertsSuppressed()) {
            ResumeAlerts();
            ++cResumed;
        }
        SetAlertAnswerForTest(Answer);
        SetBeepHook(CountBeep);
        SetCompareRequestForTest(NoteCompare);
        SetShowRelationsForTest(NoteRelations);
        SetPrintDocForTest(NotePrint);
        SetChoosePathForTest(ChoosePath);
    }
    void TearDown() override
    {
        SetChoosePathForTest(nullptr);
        SetPrintDocForTest(nullptr);
        SetShowRelationsForTest(nullptr);
        SetCompareRequestForTest(nullptr);
        SetBeepHook(nullptr);
        SetAlertAnswerForTest(nullptr);
        while (cResumed > 0) {
            SuppressAlerts();
            --cResumed;
        }
        FileOpts().ConfirmDelete = confirmSaved;
        // The base class goes first, while the project still exists; the loop below then frees the
        // documents still on the global list.
        ListDeskTest::TearDown();
        for (Doc* pdoc = pdocFirst; pdoc;) {   // what a command left open
            // Read before DocFree, because pdoc may not be touched once it has been freed. The
            // clipboard document is passed over, since it does not belong to a test.
            Doc* pnext = pdoc->next;
            if (pdoc != pdocClipboard)
                DocFree(pdoc, false);
            pdoc = pnext;
        }
        // The current project is put back before the test project is destroyed, so iprojCurrent
        // does not go on naming a project that is gone.
        iprojCurrent = iprojSaved;
        proj.reset();
    }

    // A file of the source folder, on disk and in the project.
    std::string File(const std::string& name, const std::string& text = "int x;\r\n")
    {
        // The name may include a subfolder, as "sub\\inner.c" does. A test that wants a file on
        // disk but outside the project calls dir.Make directly.
        std::string path = dir.Make("src\\" + name, text);
        EXPECT_GE(proj->Add(path), 0);
        return path;
    }
    std::string Folder(const std::string& name)
    {
        std::string path = src + "\\" + name;
        // Creates the folder on disk only and does not add it to the project. The call fails if
        // the folder exists already, so each name can be used once per test.
        EXPECT_TRUE(::CreateDirectoryA(path.c_str(), nullptr));
        return path;
    }
    static Row FileRow(const std::string& path)
    {
        Row r;
        r.text = path;
        // Set whether or not the path exists, which lets a test offer a row for a file missing
        // from the disk.
        r.fItem = true;
        TagLocFromFile(&r.loc, path.c_str(), iprojCurrent, false);
        r.loc.doc = nullptr;   // the row outlives the documents the tests open
        return r;
    }
    static Row FolderRow(const std::string& path)
    {
        Row r;
        r.text = path;
        r.fItem = true;
        // Clearing first leaves the name empty, so only the type and the path identify the row.
        // The path is stored as given, and forms such as "src\\." reach the panel unchanged.
        ClearTagLoc(&r.loc);
        r.loc.info.tt = ttDirectory;
        snprintf(r.loc.info.sad.szPath, 256, "%s", path.c_str());
        return r;
    }
    static Row SymbolRow(Doc* pdoc, const char* szName)
    {
        Row r;
        r.text = szName;
        // Stays -1 if the name is not found. The test on the next lines then skips TagLocFromTgle
        // and the row ends up without an item, besides the failed expectation.
        int i = -1;
        EXPECT_TRUE(FTglFindName(pdoc->tgl, szName, 0, &i)) << szName;
        r.fItem = i >= 0 && TagLocFromTgle(&r.loc, pdoc->tgl, i);
        return r;
    }
    static Row TextRow(const std::string& text)
    {
        Row r;
        r.text = text;
        ClearTagLoc(&r.loc);
        return r;
    }
    // The project has to be set before Update, or the commands would not be handled. Files should
    // be added before this call, because adding one afterwards makes the panel stale again.
    void Show(std::vector<Row> rows)
    {
        ppal->rows = std::move(rows);
        ppal->SetProject(proj->iproj);
        ppal->Update(true, false);
    }
    // The rows selected, the first one current.
    void Select(const std::vector<int>& rows)
    {
        HWND hwndList = ppal->HwndList();
        // An empty vector clears the current row with -1 and, through the empty list built below,
        // the selection as well. Commands on the current row and commands on the selection are
        // therefore both left with nothing.
        LbSelectRow(hwndList, rows.empty() ? -1 : rows[0]);
        Plex* ppl = HplNew(sizeof(int32_t), (int)rows.size(), false);
        ASSERT_TRUE(ppl);
        for (int row : rows)
            PInsertInPl(ppl, -1, 1, &row);
        LbSetSelection(hwndList, ppl);
    }
    static std::vector<std::string> LinesOf(Doc* pdoc)
    {
        std::vector<std::string> v;
        for (int32_t ln = 0; ln < pdoc->cln; ++ln)
            v.push_back(LineOf(pdoc, ln));
        return v;
    }
    // True for folders as well as files, since any valid attributes count.
    static bool FExists(const std::string& path) { return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }
    bool FInProject(const std::string& path) const { return RnProjFile(proj->iproj, path.c_str()) >= 0; }
};

// Every command the panel knows, and one it does not.
const int rgcmdPanel[] = {61, 82, 86, 295, 346, 372, 460, 461, 462, 466, 467, 474, 475, 477, 630, 647, 774, 776, 803};

TEST_F(SymListTest, WithoutAProjectNoCommandIsHandled)
{
    std::string a = File("a.c");
    // Filled directly instead of through Show, which would give the panel the project this half of
    // the test must do without.
    ppal->rows = {FileRow(a)};
    Select({0});
    // Unanswered questions get Yes, so a delete or remove that slipped through would really run;
    // a.c still being on disk afterwards shows that none did.
    for (int icmd : rgcmdPanel)
        EXPECT_EQ(ppal->DoCommand(icmd), 0) << icmd;
    EXPECT_TRUE(alerts.empty());
    EXPECT_TRUE(handed.empty());
    EXPECT_TRUE(FExists(a));
    // With the project every one of them is the panel's; an unknown one still is not. (Those
    // that would open a dialog or a window are left to their own tests.)
    ppal->SetProject(proj->iproj);
    Select({});
    for (int icmd : {372, 475, 630, 647, 774, 776})
        EXPECT_EQ(ppal->DoCommand(icmd), 1) << icmd;
    // Six commands ran. 372, 475, 630 and 647 work on the selection and beep when it is empty; 774
    // and 776 use the current row and stay silent, yet all six return 1.
    EXPECT_EQ(cBeeps, 4) << "nothing selected: Remove, Delete, Search Files and Print beep";
    EXPECT_EQ(ppal->DoCommand(58), 0);
    EXPECT_TRUE(alerts.empty());
}

TEST_F(SymListTest, ProjectEventsCountChangesAndAClosedProjectEmptiesFilterAndList)
{
    std::string a = File("a.c");
    Show({FileRow(a), TextRow("text")});
    EXPECT_EQ(ppal->FNeedsRebuild(), 0);
    // Another project's events leave the rows alone.
    ppal->ProjectChanged(proj->iproj + 1);
    ppal->ProjectClosed(proj->iproj + 1);
    EXPECT_EQ(ppal->FNeedsRebuild(), 0);
    EXPECT_EQ(ppal->iproj, proj->iproj);

    ppal->ProjectChanged(proj->iproj);
    EXPECT_EQ(ppal->FNeedsRebuild(), 1);
    // Clears the staleness between steps so that each cause is tested alone; otherwise the first
    // one would keep every later check at 1.
    ppal->NoteBuilt();
    ppal->MarkItemsChanged();
    EXPECT_EQ(ppal->FNeedsRebuild(), 1);
    ppal->NoteBuilt();
    ppal->MarkListChanged();
    EXPECT_EQ(ppal->FNeedsRebuild(), 1);
    ppal->NoteBuilt();
    // The project changing underneath (a file added) is seen without any event.
    File("b.c");
    EXPECT_EQ(ppal->FNeedsRebuild(), 1);
    ppal->NoteBuilt();
    // So is a change of the document types, the project unchanged.
    DocTypesChanged();
    EXPECT_EQ(ppal->FNeedsRebuild(), 1);
    ppal->NoteBuilt();
    EXPECT_EQ(ppal->FNeedsRebuild(), 0);

    ppal->SetFilterText("a.c");
    Select({0});
    // Makes sure there is a current row to lose, or the -1 expected after closing would prove
    // nothing.
    ASSERT_EQ(LbCurSel(ppal->HwndList()), 0);
    ppal->ProjectClosed(proj->iproj);
    EXPECT_EQ(ppal->iproj, -1);
    char sz[256];
    ppal->GetFilterText(sz);
    EXPECT_STREQ(sz, "");
    EXPECT_EQ(LbCurSel(ppal->HwndList()), -1);
    EXPECT_EQ(CLbSelected(ppal->HwndList()), 0);
    EXPECT_EQ(ppal->FNeedsRebuild(), 1);
    ppal->NoteBuilt();
    // With no project the stamp recorded at build time is -1, and it has to compare as unchanged,
    // or a panel without a project would be stale for ever.
    EXPECT_EQ(ppal->projStamp, -1);
    EXPECT_EQ(ppal->FNeedsRebuild(), 0) << "without a project only counts and document types matter";
    ppal->ProjectOpened(proj->iproj);
    EXPECT_EQ(ppal->iproj, proj->iproj);
    EXPECT_EQ(ppal->FNeedsRebuild(), 1);
}

TEST_F(SymListTest, RowsGiveTheirFilesFoldersAndTypes)
{
    // Ties *.c to the language for the length of this test, giving a.c a type other than 0. The
    // check after the loop confirms it, since 0 is also the answer for rows without a file.
    ScopedDocType dt(ilangC, "*.c");
    Doc* pdoc = NewDoc((src + "\\f.c").c_str(), {"int alpha(void)", "{", "    return 1;", "}"}, ilangC);
    std::string a = File("a.c"), sub = Folder("sub");
    Show({FileRow(a), FolderRow(sub), SymbolRow(pdoc, "alpha"), TextRow("none")});
    struct Case {
        int row;
        int fFile;
        bool fFolder;
        int docType;   // -1: a.c's
    } cases[] = {{0, 1, false, -1}, {1, 1, true, 0}, {2, 0, false, 0}, {3, 0, false, 0}, {-1, 0, false, 0}};
    for (const Case& c : cases) {
        LbSelectRow(ppal->HwndList(), c.row);
        char szPath[256] = "";
        bool fFolder = false;
        EXPECT_EQ(ppal->GetCurrentRowFile(szPath, &fFolder), c.fFile) << c.row;
        // The path and the folder flag are looked at only when a file was reported. This also
        // keeps row -1 from being used as an index into rows.
        if (c.fFile) {
            EXPECT_EQ(szPath, ppal->rows[c.row].text);
            EXPECT_EQ(fFolder, c.fFolder) << c.row;
        }
        EXPECT_EQ(ppal->DocTypeOfCurrentRow(), c.docType < 0 ? DocTypeOfFile(a.c_str()) : c.docType) << c.row;
    }
    EXPECT_NE(DocTypeOfFile(a.c_str()), 0);
    // The focused item only while the panel holds the focus.
    LbSelectRow(ppal->HwndList(), 2);
    TagLoc loc;
    ::SetFocus(hwndFrame);
    EXPECT_EQ(ppal->GetFocusedItem(&loc), 0);
    ::SetActiveWindow(phost->hwnd);
    ::SetFocus(ppal->HwndList());
    // Lets the messages caused by the focus change be handled before the panel is asked. The
    // ASSERT that follows guards loc, which is filled only on success.
    PumpLikeMainLoop(20);
    ASSERT_EQ(ppal->GetFocusedItem(&loc), 1);
    EXPECT_STREQ(loc.info.sad.szName, "alpha");
}

// The questions of Delete File from Disk by the preference and the count of selected files.
TEST_F(SymListTest, DeleteAsksByPreferenceAndCount)
{
    // The preference decides whether this question is asked, while the question with the number
    // depends on the count alone: 3 files do not raise it and 4 do, even with the preference off.
    const std::string qFirst = "Are you sure you want to permanently DELETE the selected files?";
    struct Case {
        bool fConfirm;
        int cFiles;
        std::vector<std::string> questions;
    } cases[] = {
        {true, 3, {qFirst}},
        {true, 4, {qFirst, "Are you sure you to DELETE all 4 files from DISK?"}},
        {false, 3, {}},
        {false, 4, {"Are you sure you to DELETE all 4 files from DISK?"}},
    };
    // Runs on across the cases so that no file name comes back: the first case uses d0 to d2, the
    // second d3 to d6, and so on.
    int n = 0;
    for (const Case& c : cases) {
        FileOpts().ConfirmDelete = c.fConfirm;
        std::vector<Row> rows;
        std::vector<int> sel;
        std::vector<std::string> paths;
        for (int i = 0; i < c.cFiles; ++i) {
            paths.push_back(File("d" + std::to_string(n++) + ".c"));
            rows.push_back(FileRow(paths.back()));
            sel.push_back(i);
        }
        Show(rows);
        // No to the last question deletes nothing; Yes to all deletes every file.
        if (!c.questions.empty()) {
            alerts.clear();
            // Yes to everything but the last question: two questions give {IDYES, IDNO}, one gives
            // {IDNO}. A case without questions skips this block, as there would be nothing to
            // refuse.
            answers = std::deque<int>(c.questions.size() - 1, IDYES);
            answers.push_back(IDNO);
            Select(sel);
            EXPECT_EQ(ppal->DoCommand(475), 1);
            EXPECT_EQ(alerts, c.questions) << c.fConfirm << " " << c.cFiles;
            for (const std::string& p : paths)
                EXPECT_TRUE(FExists(p)) << p;
        }
        alerts.clear();
        answers.clear();
        Select(sel);
        int cBuilds = ppal->cBuilds;
        EXPECT_EQ(ppal->DoCommand(475), 1);
        EXPECT_EQ(alerts, c.questions) << c.fConfirm << " " << c.cFiles;
        for (const std::string& p : paths) {
            EXPECT_FALSE(FExists(p)) << p;
            EXPECT_FALSE(FInProject(p)) << p;
        }
        EXPECT_EQ(ppal->FNeedsRebuild(), 1) << "the rows are stale, not rebuilt at once";
        // Deleting leaves the rebuild to a later Update, unlike Remove from Project, which has the
        // panel rebuilt by the time the command returns.
        EXPECT_EQ(ppal->cBuilds, cBuilds);
    }
}

TEST_F(SymListTest, DeleteAsksTheDirectoryQuestionOnceAndSaysWhenNothingWent)
{
    FileOpts().ConfirmDelete = 0;
    std::string a = File("a.c"), one = Folder("one"), two = Folder("two");
    // Made on disk without joining the project, so that the folder is not empty and removing it
    // has to take a whole tree.
    dir.Make("src\\one\\inner.c", "x");
    std::string question = std::string(one) + " is a directory.\n\nDo you want to remove all selected directory trees?";
    // No: the folders stay, the file goes.
    Show({FolderRow(src + "\\."), FolderRow(one), FileRow(a), FolderRow(two)});
    // Yes goes to the question about 4 files, No to the one about directories. The "." row counts
    // towards the 4, but the directory question names "one", the first real folder.
    answers = {IDYES, IDNO};
    Select({0, 1, 2, 3});
    ppal->DoCommand(475);
    EXPECT_EQ(alerts, (std::vector<std::string>{"Are you sure you to DELETE all 4 files from DISK?", question}));
    EXPECT_TRUE(FExists(one) && FExists(two));
    EXPECT_FALSE(FExists(a));
    // Cancel: nothing more, no further message.
    alerts.clear();
    answers = {IDCANCEL};
    Show({FolderRow(one), FolderRow(two)});
    Select({0, 1});
    ppal->DoCommand(475);
    EXPECT_EQ(alerts, (std::vector<std::string>{question}));
    EXPECT_TRUE(FExists(one) && FExists(two));
    // Yes: both trees go after one question.
    alerts.clear();
    Select({0, 1});
    ppal->DoCommand(475);
    EXPECT_EQ(alerts, (std::vector<std::string>{question}));
    EXPECT_FALSE(FExists(one));
    EXPECT_FALSE(FExists(two));
    // Only rows without a file, and the "." folder: nothing to delete, said so.
    alerts.clear();
    Show({TextRow("a symbol"), FolderRow(src + "\\.")});
    Select({0, 1});
    ppal->DoCommand(475);
    EXPECT_EQ(alerts, (std::vector<std::string>{"No files were deleted."}));
    // A file that cannot go stops the run with its name, and the later files stay.
    alerts.clear();
    // Has a row but was never written to disk, so deleting it must fail. It comes before b.c,
    // which shows that the run stops there and does not go on to the next file.
    std::string missing = src + "\\missing.c", b = File("b.c");
    Show({FileRow(missing), FileRow(b)});
    Select({0, 1});
    ppal->DoCommand(475);
    EXPECT_EQ(alerts, (std::vector<std::string>{missing + " could not be deleted."}));
    EXPECT_TRUE(FExists(b));
}

TEST_F(SymListTest, RemoveFromProjectAsksThenTakesFilesAndFolderTrees)
{
    std::string a = File("a.c"), b = File("b.c"), sub = Folder("sub");
    std::string inner = File("sub\\inner.c");
    std::string question = sub + " is a directory.\n\nDo you want to remove all selected directory trees?";
    const std::string qRemove = "Are you sure you want to remove the selected files from the project?";
    Show({FileRow(a), FolderRow(sub), FileRow(b)});
    // No at the first question: nothing changes.
    answers = {IDNO};
    Select({0, 1, 2});
    ppal->DoCommand(372);
    EXPECT_EQ(alerts, (std::vector<std::string>{qRemove}));
    EXPECT_TRUE(FInProject(a) && FInProject(b) && FInProject(inner));
    // No to the folder: the files go, the folder's file stays; the panel rebuilt at once.
    alerts.clear();
    // Yes to removing files, No to folder trees. The refusal covers only the folder: b.c, which
    // comes after it in the selection, is still removed.
    answers = {IDYES, IDNO};
    Select({0, 1, 2});
    int cBuilds = ppal->cBuilds;
    ppal->DoCommand(372);
    EXPECT_EQ(alerts, (std::vector<std::string>{qRemove, question}));
    EXPECT_FALSE(FInProject(a));
    EXPECT_FALSE(FInProject(b));
    EXPECT_TRUE(FInProject(inner));
    EXPECT_GT(ppal->cBuilds, cBuilds);
    EXPECT_EQ(ppal->FNeedsRebuild(), 0);
    // Yes: the tree goes. Files stay on disk.
    alerts.clear();
    // Index 1 is still the folder, because the rebuild just made did not change the test panel's
    // rows. The queue is empty, so both questions get Yes.
    Select({1});
    ppal->DoCommand(372);
    EXPECT_EQ(alerts, (std::vector<std::string>{qRemove, question}));
    EXPECT_FALSE(FInProject(inner));
    EXPECT_TRUE(FExists(a) && FExists(inner));
}

TEST_F(SymListTest, CompareTakesTwoSymbolsIntoScratchDocuments)
{
    std::vector<std::string> lines = {"int alpha(void)", "{", "    return 1;", "}", "",
                                      "int beta(int b)", "{", "    return b;", "}"};
    Doc* pdoc = NewDoc((src + "\\f.c").c_str(), lines, ilangC);
    ASSERT_TRUE(pdoc);
    // A symbol that was valid when looked up but is then pointed at a path with no file. Clearing
    // the document and changing the kind makes the comparison go by that path and fail to open it.
    Row gone = SymbolRow(pdoc, "beta");
    snprintf(gone.loc.info.sad.szPath, 256, "%s", (src + "\\gone.c").c_str());
    gone.loc.doc = nullptr;
    gone.loc.kind = kindLocFromRecords;
    Show({SymbolRow(pdoc, "alpha"), SymbolRow(pdoc, "beta"), gone});

    Select({0});
    EXPECT_EQ(ppal->CompareSelected(), 0);
    EXPECT_EQ(alerts, (std::vector<std::string>{"You must select two symbols to compare."}));
    alerts.clear();
    Select({0, 2});
    EXPECT_EQ(ppal->CompareSelected(), 0);
    // One symbol that cannot be opened stops the whole comparison: nothing is handed over,
    // although alpha could be found.
    EXPECT_EQ(alerts, (std::vector<std::string>{"Could not open " + src + "\\gone.c"}));
    EXPECT_TRUE(handed.empty());

    alerts.clear();
    // Selected in reverse, yet alpha is expected first: the two sides follow the order of the
    // rows, not the order of selection.
    Select({1, 0});
    ASSERT_EQ(ppal->CompareSelected(), 1);
    EXPECT_TRUE(alerts.empty());
    EXPECT_EQ(handed, (std::vector<std::string>{"compare: alpha in f.c | beta in f.c"}));
    // Each scratch document holds its symbol's lines, and stays when the source goes.
    std::vector<std::vector<std::string>> want = {{lines.begin(), lines.begin() + 4}, {lines.begin() + 5, lines.end()}};
    // Looked up by title while everything is still open. Freeing the source next shows that the
    // scratch documents hold their own copy of the lines.
    Doc* rgpdoc[2] = {PdocFromPath("alpha in f.c"), PdocFromPath("beta in f.c")};
    DocFree(pdoc, false);
    // The source was freed by hand, so the fixture's list must not go on holding a pointer to it.
    docs.clear();
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(rgpdoc[i]) << i;
        EXPECT_TRUE(rgpdoc[i]->flags & fDocScratch);
        EXPECT_EQ(LinesOf(rgpdoc[i]), want[i]) << i;
        EXPECT_GE(CTgle(rgpdoc[i]->tgl), 1) << "parsed in the symbol's language";
    }
}

TEST_F(SymListTest, SearchFilesGetsTheSelectedFilesAndFolders)
{
    std::string a = File("a.c"), sub = Folder("sub");
    Show({FileRow(a), TextRow("a symbol"), FolderRow(src + "\\.."), FolderRow(sub)});
    Select({0, 1, 2, 3});
    std::vector<std::string> rows;
    bool fFolderShown = false;
    RunWithDlgSteps({[&](DlgRunState* prs) {
                         HWND hwndList = HwndOfDlgKey(prs, flkList);
                         for (int i = 0; i < CLbItems(hwndList); ++i)
                             rows.push_back(DlgListRowText(prs, hwndList, i));
                         // Shows that the dialog really opened and this step ran; an empty rows
                         // vector alone could not tell that from a dialog with an empty list.
                         fFolderShown = true;
                     },
                     [](DlgRunState* prs) { PressDlgKey(prs, flkClose); }},
                    [&] { return ppal->DoCommand(630); });
    ASSERT_TRUE(fFolderShown);
    // Four rows were selected and two arrive: the text row has no file, and the folder ending in
    // ".." is left out as well. The second step below selects just those two and gets the beep.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_NE(rows[0].find("a.c"), std::string::npos) << rows[0];
    EXPECT_NE(rows[1].find("sub"), std::string::npos) << rows[1];
    // Only rows without files: a beep and no dialog.
    Select({1, 2});
    EXPECT_EQ(ppal->DoCommand(630), 1);
    EXPECT_EQ(cBeeps, 1);
}

TEST_F(SymListTest, PrintAsksForSeveralAndHandsEachFileInTurn)
{
    std::string a = File("a.c"), b = File("b.c"), sub = Folder("sub");
    Show({FileRow(a), FolderRow(sub), FileRow(b)});
    // One file: no question, the print dialog.
    Select({0});
    ppal->DoCommand(647);
    EXPECT_TRUE(alerts.empty());
    EXPECT_EQ(handed, (std::vector<std::string>{"print: " + a + " (dialog)"}));
    EXPECT_EQ(PdocFromPath(a.c_str()), nullptr) << "a file opened for printing is closed again";
    // Three rows: the question; No prints nothing, Yes each file, the dialog for the first only.
    handed.clear();
    answers = {IDNO};
    Select({0, 1, 2});
    ppal->DoCommand(647);
    EXPECT_EQ(alerts, (std::vector<std::string>{"Are you sure you to print all 3 files?"}));
    EXPECT_TRUE(handed.empty());
    // The single No has been used up, so the same question now gets Yes. The folder is counted in
    // the "3 files" asked about but is not handed to the printer.
    Select({0, 1, 2});
    ppal->DoCommand(647);
    EXPECT_EQ(handed, (std::vector<std::string>{"print: " + a + " (dialog)", "print: " + b}));
    // A folder first: no file gets the dialog. A failure stops the run.
    handed.clear();
    Select({1, 2});
    ppal->DoCommand(647);
    EXPECT_EQ(handed, (std::vector<std::string>{"print: " + b}));
    handed.clear();
    fPrintFails = true;
    Select({0, 2});
    ppal->DoCommand(647);
    EXPECT_EQ(handed, (std::vector<std::string>{"print: " + a + " (dialog)"}));
}

TEST_F(SymListTest, RelationsAndCompareAreHandedTheCurrentRow)
{
    Doc* pdoc = NewDoc((src + "\\f.c").c_str(), {"int alpha(void) { return 1; }"}, ilangC);
    std::string a = File("a.c"), sub = Folder("sub");
    Show({SymbolRow(pdoc, "alpha"), FileRow(a), FolderRow(sub), TextRow("none")});
    for (int row : {0, 1, 2, 3}) {
        LbSelectRow(ppal->HwndList(), row);
        EXPECT_EQ(ppal->DoCommand(774), 1);
        EXPECT_EQ(ppal->DoCommand(776), 1);
    }
    // Eight commands leave four entries. The symbol and the folder reach only relations, the file
    // reaches both, and the text row neither, though each call counts as handled. A file is passed
    // to relations with its path between two \x01 characters.
    EXPECT_EQ(handed, (std::vector<std::string>{"relations: alpha", std::string("relations: ") + '\x01' + a + '\x01',
                                                "dialog: " + a, "relations: " + sub}));
}

TEST_F(SymListTest, NewFileAndRenameWorkOnDiskAndInTheProject)
{
    // New File: the folder typed in the filter box is where the dialog starts.
    std::string sub = Folder("sub");
    Show({TextRow("none")});
    ppal->SetFilterText(sub.c_str());
    chosenPath = sub + "\\new.c";
    ppal->DoCommand(474);
    EXPECT_EQ(handed, (std::vector<std::string>{"choose: New File"}));
    char szCur[256];
    GetCurDir(szCur);
    // Windows paths do not distinguish case, so the current folder may come back spelled
    // differently from the way it was typed.
    EXPECT_TRUE(FEqualSzNoCase(szCur, sub.c_str())) << szCur;
    EXPECT_TRUE(FExists(chosenPath));
    EXPECT_EQ(PdocFromPath(chosenPath.c_str()), nullptr) << "closed after it was made";
    // A name that is open already is refused.
    Doc* pdocOpen = NewDoc((src + "\\open.c").c_str(), {"int open;"});
    // This name exists only as an open document, so the missing file checked below shows that the
    // refusal came before anything was written to disk.
    chosenPath = src + "\\open.c";
    ppal->DoCommand(474);
    EXPECT_EQ(alerts.back(), "Cannot create " + chosenPath + " because it is already open.");
    EXPECT_FALSE(FExists(chosenPath));
    ASSERT_EQ(PdocFromPath(chosenPath.c_str()), pdocOpen);

    // Rename: the file moves on disk and in the project; a document opened for it is closed.
    handed.clear();
    alerts.clear();
    std::string a = File("a.c");
    Show({FileRow(a)});
    LbSelectRow(ppal->HwndList(), 0);
    chosenPath = src + "\\renamed.c";
    ppal->DoCommand(477);
    EXPECT_EQ(handed, (std::vector<std::string>{"choose: Rename " + a}));
    EXPECT_FALSE(FExists(a));
    EXPECT_TRUE(FExists(chosenPath));
    EXPECT_FALSE(FInProject(a));
    EXPECT_TRUE(FInProject(chosenPath));
    EXPECT_EQ(PdocFromPath(chosenPath.c_str()), nullptr);
    // Onto the name of another open file: refused, nothing moves.
    alerts.clear();
    Show({FileRow(chosenPath)});
    LbSelectRow(ppal->HwndList(), 0);
    // Kept because chosenPath is about to be overwritten with the refused name, while the checks
    // at the end need the path the file still has.
    std::string renamed = chosenPath;
    chosenPath = src + "\\open.c";
    ppal->DoCommand(477);
    EXPECT_EQ(alerts, (std::vector<std::string>{
                          "The file name you specified is already in use by another open file. The file cannot be renamed."}));
    EXPECT_TRUE(FExists(renamed));
    EXPECT_EQ(PdocFromPath(renamed.c_str()), nullptr);
}

}  // namespace
