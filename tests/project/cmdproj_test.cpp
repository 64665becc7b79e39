// cmdproj_test.cpp: the Project menu's project commands driven through their dialogs: the name
// checks, New, the chooser, switching, Copy and Rename, Remove and Rebuild, and the settings
// dialog's questions.
#include "projtest.h"
#include "dlgsteps.h"
#include "doctypes.h"
#include "commands/cmdopen.h"
#include "commands/macevent.h"
#include "doc/docfetch.h"
#include "doc/docload.h"
#include "doc/workspace.h"
#include "project/cmdproj.h"
#include "project/projfile.h"
#include "project/projdb.h"
#include "project/projsync.h"
#include "project/projil.h"
#include "symbols/cmdtag.h"
#include "symbols/ttm.h"
#include "shell/appidle.h"
#include "project/projrebuild.h"
#include "toolbox/heap.h"
#include "shell/cmdconf.h"
#include "shell/config.h"
#include "symbols/tag.h"
#include "toolbox/filepath.h"
#include "toolbox/fsel.h"
#include "toolbox/listbox.h"
#include "toolbox/reg.h"
#include "toolbox/winuni.h"
#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <set>

namespace {

// The texts of the alerts raised since the last clear, in the order they came. Answer fills it and
// FSeen searches it. It isn't emptied between the phases of a test, so a test that must prove an
// alert did not come again clears it first; otherwise an earlier text would satisfy the search.
std::vector<std::string> alerts;
// What the running test wants said to an alert, given its text and kind. Left empty, Answer
// chooses. SetUp empties it, so one test's replies don't carry over into the next.
std::function<int(const std::string&, int)> answer;

// Stands in for the alert boxes. The text is recorded before the reply is worked out, so it can be
// searched whatever the reply is. With no reply set, the three kinds that offer Yes and No get No,
// and the other kinds get OK. A test that needs Yes or Cancel must therefore set answer before it
// runs the command.
int Answer(const char* sz, int kind, int)
{
    alerts.push_back(sz);
    if (answer)
        return answer(sz, kind);
    return kind == kalertYesNo || kind == kalertYesNoCancel || kind == kalertWarnYesNoCancel ? IDNO : IDOK;
}

// Looks for a part of an alert, not for the whole text, so a caller can leave out times and paths
// that vary. An empty part would match as soon as one alert exists.
bool FSeen(const std::string& part)
{
    for (const std::string& s : alerts)
        if (s.find(part) != std::string::npos)
            return true;
    return false;
}

std::string ItemText(DlgRunState* prs, int key)
{
    char sz[256] = "";
    DlgGetItemText(prs, key, sz);
    return sz;
}

// Asks the dialog for the row's text: the request goes to the dialog's window, with the list's id,
// its window and the row in the record. The address of sz travels in w[0] for the reply to be
// written there, so the buffer must outlive the call, which SendMessageW ensures by returning
// after the handling. A row nobody answers for comes back as "".
std::string RowText(DlgRunState* prs, int key, int row)
{
    char sz[256] = "";
    HWND h = HwndOfDlgKey(prs, key);
    LbNotify n = {};
    n.id = ::GetDlgCtrlID(h);
    n.hwnd = h;
    n.item = row;
    n.w[0] = (intptr_t)sz;
    ::SendMessageW(prs->hwnd, msgLbRequest, lbrText, (LPARAM)&n);
    return sz;
}
// The texts come back in list order, so an index in the result is also the row number in the list.
// Select depends on this when it turns names into rows to select. An empty list gives an empty
// vector.
std::vector<std::string> Rows(DlgRunState* prs, int key)
{
    std::vector<std::string> v;
    for (int row = 0; row < CLbItems(HwndOfDlgKey(prs, key)); ++row)
        v.push_back(RowText(prs, key, row));
    return v;
}

// The fixture for the project commands: alerts are routed to Answer, no project is current at the
// start, and each test gets its own projects folder. The tests check an outcome in several places,
// such as the return value, the files on disk, the project list and iprojCurrent, because one of
// them can be right while another isn't.
class CmdProj : public ProjTest {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(FStartDlgsWithList()); }
    void SetUp() override
    {
        ProjTest::SetUp();
        alerts.clear();
        answer = nullptr;
        // ResumeAlerts must give 0 here, and TearDown calls SuppressAlerts once to match it. A
        // test that leaves the two out of step makes the next SetUp fail at this line and not
        // somewhere in its dialogs.
        ASSERT_EQ(ResumeAlerts(), 0);
        SetAlertAnswerForTest(Answer);
        global = dir / "global.corwork";
        FWriteWholeFile(global, "not a workspace");
        SetWorkspaceFilePath("");
    }
    void TearDown() override
    {
        // The hook comes off and alerts are suppressed before anything is closed, so what closing
        // has to say neither reaches the test's answer nor stops the run. Documents and projects
        // are closed before the base class does its own clean-up, since their files are still open
        // until then.
        SetAlertAnswerForTest(nullptr);
        SuppressAlerts();
        CloseAllDocsAndProjects();
        iprojCurrent = -1;
        ProjTest::TearDown();
    }
    // A closed project in the projects folder (a folder of its name), its list row added.
    std::string MakeProject(const std::string& name)
    {
        std::string folder = projectsDir + "\\" + name;
        ::CreateDirectoryW(WszFromUtf8(folder).c_str(), nullptr);
        // The one folder serves as both the source folder and the data folder. The result is a
        // slot number, negative on failure. The project is created open, so it has to be closed
        // below to give the closed project the callers expect.
        int32_t iproj = IprojCreateProjectEx(name.c_str(), folder.c_str(), folder.c_str(), true, false, true, false);
        EXPECT_GE(iproj, 0) << Pending();
        // The check above is an EXPECT, which lets the function go on after a failure, so a
        // negative slot has to be kept away from ProjClose.
        if (iproj >= 0)
            ProjClose(iproj, false);
        // The base path: the folder, then the name again, without an extension. "Alpha" gives
        // projectsDir\Alpha\Alpha, and callers append ".corproj" and the other endings to reach
        // the files of the set.
        return folder + "\\" + name;
    }
    // Reads the path of whatever project is current at the moment of the call, so it must be
    // called again after a switch. iprojCurrent has to name an open project. Callers compare the
    // result without regard to letter case.
    std::string CurrentBase() const
    {
        char sz[256];
        GetProjBasePath(iprojCurrent, sz);
        return sz;
    }
    std::string global;
};

// ---- The name check ----

TEST_F(CmdProj, NameCheckRefusesEveryPathOrDeviceNameAndMakesNothing)
{
    std::string loc = projectsDir + "\\p";
    // The three characters of the drive and 230 more make 233, which still fits the 256-byte path
    // buffers used in these tests. The location is thus refused while it could still be held
    // whole, before a project name and the file endings are put behind it.
    std::string longLoc = "C:\\" + std::string(230, 'x');
    // A row of the table: the name and location to check, a part of the message expected and the
    // dialog item to be blamed. An empty msgPart marks the accepted row, which must give an empty
    // message and key 0.
    struct Case {
        const char* name;
        std::string loc;
        const char* msgPart;
        int key;
    } cases[] = {
        {"", loc, "Please enter a project name.", keyPnName},
        {"a\\b", loc, "should be a simple file name", keyPnName},
        {"..", loc, "should be a simple file name", keyPnName},
        {"c:x", loc, "should be a simple file name", keyPnName},
        {"a/b", loc, "should be a simple file name", keyPnName},
        {"x?", loc, "should be a simple file name", keyPnName},
        {"nul", loc, "should be a simple file name", keyPnName},
        {"lpt1.c", loc, "should be a simple file name", keyPnName},
        {"name.", loc, "should be a simple file name", keyPnName},
        {"name ", loc, "should be a simple file name", keyPnName},
        {"ok", "relative\\dir", "Please enter a full directory path for the project data files.", keyPnLocation},
        {"ok", "", "Please enter a full directory path for the project data files.", keyPnLocation},
        {"ok", longLoc, "File path is too long:", keyPnLocation},
        {"ok", dir / "aux\\sub", "directory cannot be created.", keyPnLocation},
        {"ok", loc, "", 0},
    };
    for (const Case& c : cases) {
        char szMsg[256];
        // Starts at a value no row expects, so the 0 of the accepted row has to be written by the
        // check and can't be left over.
        int key = -1;
        CheckProjectNameAndLocation(c.name, c.loc.c_str(), szMsg, &key);
        EXPECT_NE(std::string(szMsg).find(c.msgPart), std::string::npos) << c.name << " | " << c.loc << ": " << szMsg;
        // Needed besides the search above, because looking for an empty part succeeds in any text.
        // For the accepted row this line is what catches a message that should not be there.
        EXPECT_EQ(!c.msgPart[0], !szMsg[0]) << c.name;
        EXPECT_EQ(key, c.key) << c.name;
    }
    // The check must not create anything while it tests whether a folder could be made. The
    // projects folder may be empty or hold just the project list, since either can be true before
    // a first project exists.
    EXPECT_TRUE(NamesMatching(projectsDir + "\\*").empty() ||
                NamesMatching(projectsDir + "\\*") == std::vector<std::string>{"project_list.cordb"});
    EXPECT_FALSE(FDirExists(loc.c_str()));
}

TEST_F(CmdProj, DataFolderOutsideTheProjectsFolderGetsItsOwnSubfolder)
{
    char sz[256];
    // Starts as true because the first call must report that it made nothing. A call that left the
    // flag alone would fail the check.
    bool fMade = true;
    std::string inProjects = projectsDir + "\\alpha";
    ASSERT_TRUE(FMakeProjectDataDir(inProjects.c_str(), "alpha", sz, true, &fMade));
    EXPECT_EQ(std::string(sz), inProjects);
    EXPECT_FALSE(fMade);
    std::string other = dir / "elsewhere";
    ::CreateDirectoryW(WszFromUtf8(other).c_str(), nullptr);
    ASSERT_TRUE(FMakeProjectDataDir(other.c_str(), "alpha", sz, true, &fMade));
    // Outside the projects folder the project's files get a folder of their own, named after the
    // project with ".cor4project" behind it, so they don't mix with what the chosen folder already
    // holds. For "alpha" that is elsewhere\alpha.cor4project; inside the projects folder the path
    // is taken as given.
    EXPECT_EQ(std::string(sz), other + "\\alpha.cor4project");
    EXPECT_TRUE(fMade);
    EXPECT_TRUE(FDirExists(sz));
    // Long: refused whole, nothing made, never cut to another path.
    std::string deep = other + "\\" + std::string(200, 'd');
    // A separator, 200 letters and the 18 characters of "\alpha.cor4project" add 219 characters to
    // the path of the outer folder. On refusal the flag must be false and the path empty, so a
    // caller has no folder to use or to remove afterwards.
    EXPECT_FALSE(FMakeProjectDataDir(deep.c_str(), "alpha", sz, true, &fMade));
    EXPECT_FALSE(fMade);
    EXPECT_STREQ(sz, "");
}

// ---- New Project ----

// The name dialog by messages: a bad name first (kept open, its box focused, nothing made), the
// name moved into the location, then the settings dialog's OK makes the project current.
TEST_F(CmdProj, NewProjectThroughBothDialogsMakesItCurrentAndDeletesOnlyItsOwnWorkspace)
{
    std::string base = projectsDir + "\\Widget\\Widget";
    ::CreateDirectoryW(WszFromUtf8(projectsDir + "\\Widget").c_str(), nullptr);
    // A workspace left behind under the new project's own name. The command has to drop it, since
    // it belongs to no project that exists now, and the global workspace must stay; both are
    // checked at the end.
    FWriteWholeFile(base + ".corwork", "old");
    SetMacroEventsEnabled(true);
    // Emptied so that event 0 below is the first one raised by this command and not one from an
    // earlier test.
    ClearMacroEvents();
    std::string locSeen, titleSeen;
    bool fFocusName = false;
    // The steps run one after another while the command is inside its dialogs, and each gets the
    // dialog that is up at that time. That is why the last step reads the title of the settings
    // dialog although the first ones typed into the name dialog. The results go into locals
    // captured by reference, which are still alive because the call returns after the command has
    // ended.
    int r = RunWithDlgSteps(
        {[&](DlgRunState* prs) { DlgSetItemText(prs, keyPnName, "nul"); },
         [&](DlgRunState* prs) {
             PressDlgKey(prs, dlgKeyOk);
             // Read in the same step, straight after the refused OK, while the dialog is still up.
             // A later step would see a focus that other messages may have moved.
             fFocusName = ::GetFocus() == HwndOfDlgKey(prs, keyPnName);
         },
         [&](DlgRunState* prs) { DlgSetItemText(prs, keyPnName, "Widget"); },
         [&](DlgRunState* prs) {
             // Read one step after the name was typed, so the dialog has had the chance to handle
             // the change and put the name into the location.
             locSeen = ItemText(prs, keyPnLocation);
             PressDlgKey(prs, dlgKeyOk);
         },
         [&](DlgRunState* prs) {
             char sz[256];
             ::GetWindowTextA(prs->hwnd, sz, sizeof sz);
             titleSeen = sz;
             PressDlgKey(prs, dlgKeyOk);
         }},
        [] { return CmdNewProject(nullptr, nullptr); });
    EXPECT_EQ(r, 0);
    EXPECT_TRUE(FSeen("nul should be a simple file name, without path characters."));
    EXPECT_TRUE(fFocusName);
    // The refused name must not have made a folder on the way to being refused.
    EXPECT_FALSE(FDirExists((projectsDir + "\\nul").c_str()));
    EXPECT_EQ(locSeen, projectsDir + "\\Widget");
    EXPECT_EQ(titleSeen, "New Project Settings");
    ASSERT_GE(iprojCurrent, 0);
    EXPECT_TRUE(FEqualSzNoCase(CurrentBase().c_str(), base.c_str())) << CurrentBase();
    EXPECT_TRUE(FFileExists(base + ".corproj"));
    EXPECT_TRUE(FProjectExists(base.c_str()));
    char szReg[256] = "";
    // The current project is also kept in the registry, and it has to name the new project's base
    // path.
    FRegGetSz(HkeyAppData(), "CurrentProject", szReg, sizeof szReg);
    EXPECT_TRUE(FEqualSzNoCase(szReg, base.c_str())) << szReg;
    EXPECT_FALSE(FFileExists(base + ".corwork"));
    EXPECT_TRUE(FFileExists(global));
    char szName[256], szFile[256];
    ASSERT_TRUE(FMacroEventAt(0, szName, szFile));
    EXPECT_STREQ(szName, "ProjectOpen");
    SetMacroEventsEnabled(false);
}

TEST_F(CmdProj, NewProjectCancelledAtTheSettingsLeavesNoFolder)
{
    int r = RunWithDlgSteps({[&](DlgRunState* prs) { DlgSetItemText(prs, keyPnName, "Gone"); },
                             [&](DlgRunState* prs) { PressDlgKey(prs, dlgKeyOk); },
                             [&](DlgRunState* prs) { PressDlgKey(prs, dlgKeyCancel); }},
                            [] { return CmdNewProject(nullptr, nullptr); });
    // The project commands give 0 when done and 2 when cancelled. The cancel comes after the name
    // was accepted, so by then a folder may have been planned or made; none may be left.
    EXPECT_EQ(r, 2);
    EXPECT_EQ(iprojCurrent, -1);
    EXPECT_FALSE(FDirExists((projectsDir + "\\Gone").c_str()));
}

TEST_F(CmdProj, ProjectsFolderThatCannotBeWrittenSaysTheFolderCannotBeCreated)
{
    // A file holds the new folder's name.
    FWriteWholeFile(projectsDir + "\\Blocked", "x");
    // The alert doesn't end the command, so a third step has to cancel it, and that cancel is
    // where the 2 comes from.
    int r = RunWithDlgSteps({[&](DlgRunState* prs) { DlgSetItemText(prs, keyPnName, "Blocked"); },
                             [&](DlgRunState* prs) { PressDlgKey(prs, dlgKeyOk); },
                             [&](DlgRunState* prs) { PressDlgKey(prs, dlgKeyCancel); }},
                            [] { return CmdNewProject(nullptr, nullptr); });
    EXPECT_EQ(r, 2);
    EXPECT_TRUE(FSeen(projectsDir + "\\Blocked directory cannot be created.")) << (alerts.empty() ? "" : alerts[0]);
    // The file that stood in the way belongs to somebody else and must survive the failed attempt.
    EXPECT_TRUE(FFileExists(projectsDir + "\\Blocked"));
    EXPECT_EQ(iprojCurrent, -1);
}

// ---- The chooser and switching ----

TEST_F(CmdProj, ChooserListsRowsMarksTheCurrentOneAndKeepsOkOffUntilANameIsThere)
{
    std::string a = MakeProject("Alpha");
    MakeProject("_import_lib");
    std::string otherDir = dir / "other";
    ::CreateDirectoryW(WszFromUtf8(otherDir).c_str(), nullptr);
    // Beta's files lie outside the projects folder, which is why its row shows the folder in
    // parentheses. Alpha's files are in the usual place, so its row carries no folder, just the
    // mark of the open project.
    int32_t iproj = IprojCreateProjectEx("Beta", otherDir.c_str(), otherDir.c_str(), true, false, true, false);
    ASSERT_GE(iproj, 0);
    ProjClose(iproj, false);
    ASSERT_TRUE(FOpenProjectAsCurrent(a.c_str(), false));
    std::vector<std::string> rows, rowsImports;
    // Both start at the opposite of what is expected, so a step that didn't run makes the test
    // fail.
    bool fOkAtStart = true, fOkAfterRow = false;
    char szName[256];
    int r = RunWithDlgSteps({[&](DlgRunState* prs) {   // the box remembers an earlier run's choice
                                 if (DlgGetItemValue(prs, keyPcShowImports))
                                     PressDlgKey(prs, keyPcShowImports);
                             },
                             [&](DlgRunState* prs) {
                                 rows = Rows(prs, keyPcList);
                                 fOkAtStart = FDlgItemEnabled(prs, dlgKeyOk);
                             },
                             [&](DlgRunState* prs) {
                                 PressDlgKey(prs, keyPcShowImports);
                             },
                             [&](DlgRunState* prs) {
                                 rowsImports = Rows(prs, keyPcList);
                                 // Setting the value selects the row without telling the dialog.
                                 // The notification on the next line does what a click would do,
                                 // and it is after this that OK becomes available. Row 1 is Beta.
                                 DlgSetItemValue(prs, keyPcList, 1);
                                 PressDlgKey(prs, keyPcList, LBN_SELCHANGE);
                                 fOkAfterRow = FDlgItemEnabled(prs, dlgKeyOk);
                             },
                             [&](DlgRunState* prs) { PressDlgKey(prs, dlgKeyOk); }},
                            [&] { return ChooseProjectDlg(szName, "Open Project"); });
    EXPECT_EQ(r, 0);
    EXPECT_EQ(rows, (std::vector<std::string>{"Alpha   (currently open)", "Beta (" + otherDir + ")"}));
    ASSERT_EQ(rowsImports.size(), 3u);
    // The name is ordered as "import_lib", so it comes after Beta.
    EXPECT_EQ(rowsImports[2], "_import_lib");   // leading underscores do not count in the order
    EXPECT_FALSE(fOkAtStart);
    EXPECT_TRUE(fOkAfterRow);
    // The chooser hands back the base path, not the text of the row, so the caller can open the
    // project without taking the row apart.
    EXPECT_TRUE(FEqualSzNoCase(szName, (otherDir + "\\Beta").c_str())) << szName;
}

TEST_F(CmdProj, SwitchClosesTheOldProjectsDocumentsAndCancelKeepsEverything)
{
    std::string a = MakeProject("Alpha"), b = MakeProject("Beta");
    std::string fileA = projectsDir + "\\Alpha\\a.c", loose = dir.Make("loose.c", "int x;\n");
    ASSERT_TRUE(FWriteWholeFile(fileA, "int a;\n"));
    ASSERT_TRUE(FOpenProjectAsCurrent(a.c_str(), false));
    int32_t iprojA = iprojCurrent;
    FileRec rec;
    InitFileRec(&rec);
    snprintf(rec.szPath, 256, "%s", fileA.c_str());
    // The file's record goes in before the file is opened, so that opening it with this project
    // finds the record and ties the document to the project. The check of pdocA->iproj below
    // confirms the tie the rest of the test is about.
    ASSERT_GE(RnAddFileRec(iprojA, &rec, -1), 0);
    Doc* pdocA = PdocOpen(fileA.c_str(), iprojA, false);
    ASSERT_TRUE(pdocA);
    EXPECT_EQ(pdocA->iproj, iprojA);
    Doc* pdocLoose = PdocOpen(loose.c_str(), -1, false);
    ASSERT_TRUE(pdocLoose);
    // Marked as changed by hand, without an edit, to bring up the save question when the switch
    // tries to close it.
    pdocA->flags |= fDocDirty;
    // Cancel at the save question: nothing changed.
    EXPECT_EQ(RunWithDlgSteps({[](DlgRunState* prs) { PressDlgKey(prs, dlgKeyCancel); }},
                              [&] { return OpenProjectInPlaceOfCurrent(b.c_str(), false); }),
              2);
    EXPECT_TRUE(FSeen("Project \"Alpha\" not closed."));
    // A cancelled switch must leave the same slot current and the same document object in place.
    // Comparing the pointer shows that the document wasn't closed and opened again.
    EXPECT_EQ(iprojCurrent, iprojA);
    EXPECT_EQ(PdocFromPath(fileA.c_str()), pdocA);
    // Now the switch goes through: the old project's document closed, the lookup caches dropped.
    pdocA->flags &= ~fDocDirty;
    EXPECT_EQ(OpenProjectInPlaceOfCurrent(b.c_str(), false), 0);
    EXPECT_TRUE(FEqualSzNoCase(CurrentBase().c_str(), b.c_str()));
    EXPECT_FALSE(PdocFromPath(fileA.c_str()));
    EXPECT_EQ(IprojFromBasePath(a.c_str()), -1);
    EXPECT_EQ(PdocFromPath(loose.c_str()), nullptr);   // closing all files takes every document
}

TEST_F(CmdProj, OpenGivesTheBusyMessageForAProjectAnotherProcessHolds)
{
    std::string a = MakeProject("Held");
    // Holds the project file until the end of the test, so both the open and the later Remove meet
    // it.
    FileHolder holder(a + ".corproj");
    ASSERT_TRUE(holder.FHeld());
    EXPECT_FALSE(FOpenProjectAsCurrent(a.c_str(), true));
    EXPECT_TRUE(FSeen("Project " ) && FSeen("is busy and cannot be opened. Another instance of Corlith may be modifying it."))
        << (alerts.empty() ? "" : alerts.back());
    EXPECT_EQ(iprojCurrent, -1);
    // Remove leaves every file of it.
    answer = [](const std::string&, int) { return IDYES; };
    // The answer is Yes, so the 1 comes from the file being held and not from a refusal by the
    // user. A removal that got partway would show as a missing file or a missing list row in the
    // checks below.
    EXPECT_EQ(FRemoveProject(a.c_str()), 1);
    for (const char* ext : {".corproj", ".corp_sym", ".corp_xm", ".corproj_settings.xml"})
        EXPECT_TRUE(FFileExists(a + ext)) << ext;
    EXPECT_TRUE(FProjectExists(a.c_str()));
}

// ---- Remove ----

TEST_F(CmdProj, RemoveAsksAndStopsWhereTheProjectIsInUse)
{
    std::string a = MakeProject("Alpha"), b = MakeProject("Beta");
    ASSERT_TRUE(FOpenProjectAsCurrent(a.c_str(), false));
    // The current one, answered No: nothing goes, 0.
    answer = [](const std::string&, int) { return IDNO; };
    // FRemoveProject gives 0 both when the user says No to the open project and when a removal has
    // succeeded. The return value can't tell the two apart, so the file has to be looked for after
    // every call that gives 0.
    EXPECT_EQ(FRemoveProject(a.c_str()), 0);
    EXPECT_TRUE(FFileExists(a + ".corproj"));
    EXPECT_TRUE(FSeen("Project Alpha is currently open.\n\nAre you sure you want to delete it?"));
    // Open but not current.
    int32_t iprojB = IprojOpenProject(b.c_str(), true);
    ASSERT_GE(iprojB, 0);
    alerts.clear();
    // Refused with 1 because the project is open but isn't the current one. Remove closes the
    // current project itself, as the end of this test shows, but it doesn't close one that is in
    // use elsewhere.
    EXPECT_EQ(FRemoveProject(b.c_str()), 1);
    EXPECT_TRUE(FSeen("Cannot remove \"Beta\".  Some project files are open."));
    ProjRelease(iprojB);
    // Closed and confirmed: its row and files go.
    answer = [](const std::string&, int) { return IDYES; };
    EXPECT_EQ(FRemoveProject(b.c_str()), 0);
    // The files and the list row are checked separately, since removal has to take away both: a
    // row without files would offer a project that can't be opened.
    EXPECT_FALSE(FFileExists(b + ".corproj"));
    EXPECT_FALSE(FProjectExists(b.c_str()));
    // The current one, answered Yes: closed, then removed.
    EXPECT_EQ(FRemoveProject(a.c_str()), 0);
    EXPECT_EQ(iprojCurrent, -1);
    EXPECT_FALSE(FFileExists(a + ".corproj"));
}

TEST_F(CmdProj, RemoveOfSeveralRowsStopsAtTheFirstCancel)
{
    std::string a = MakeProject("Alpha"), b = MakeProject("Beta");
    answer = [](const std::string&, int) { return IDNO; };   // the first question: No gives 2 (cancelled)
    // Both rows selected as a click and a shift-click leave them: the name follows the row.
    int r = RunWithDlgSteps({[&](DlgRunState* prs) {
                                 Plex* ppl = HplNew(sizeof(int32_t), 2, false);
                                 for (int32_t row : {0, 1})
                                     FAppendToPl(ppl, &row);
                                 // Row 0 is selected alone first and the selection is then widened
                                 // to both rows. The notification comes last, so the dialog sees
                                 // the finished selection when it sets its name box.
                                 LbSetCurSel(HwndOfDlgKey(prs, keyPcList), 0);
                                 LbSetSelection(HwndOfDlgKey(prs, keyPcList), ppl);
                                 PressDlgKey(prs, keyPcList, LBN_SELCHANGE);
                             },
                             [&](DlgRunState* prs) {
                                 EXPECT_EQ(Rows(prs, keyPcList).size(), 2u);
                                 // Checked one step later, after the dialog has dealt with the
                                 // notification. If the dialog had cut the selection down to one
                                 // row, a single question would prove nothing about stopping
                                 // early.
                                 EXPECT_EQ(LbSelectedRows(HwndOfDlgKey(prs, keyPcList)), (std::vector<int>{0, 1}));
                             },
                             [&](DlgRunState* prs) { PressDlgKey(prs, dlgKeyOk); }},
                            [] { return CmdRemoveProject(); });
    EXPECT_EQ(r, 2);
    int cAsked = 0;
    // Counted instead of searched for with FSeen, which would be just as satisfied by two
    // questions. With two rows selected and the first answered No, exactly one question may have
    // been asked.
    for (const std::string& s : alerts)
        cAsked += s.find("Are you sure you want to remove project") != std::string::npos;
    EXPECT_EQ(cAsked, 1);
    EXPECT_TRUE(FFileExists(a + ".corproj"));
    EXPECT_TRUE(FFileExists(b + ".corproj"));
}

// ---- Copy and Rename ----

class CopyRename : public CmdProj {
protected:
    // Runs Copy (710) or Rename (711) with the names typed in turn; the last is accepted.
    int Run(int icmd, std::vector<std::string> names)
    {
        // Two steps for each name: one types it, the next presses OK. Three names make six steps.
        // A name that is refused leaves the command asking, so the next pair of steps meets a name
        // box again.
        std::vector<DlgStep> steps;
        for (const std::string& n : names) {
            // The name is captured by value because the step runs later, when the loop variable is
            // gone.
            steps.push_back([n](DlgRunState* prs) { DlgSetItemText(prs, keyPnName, n.c_str()); });
            steps.push_back([](DlgRunState* prs) { PressDlgKey(prs, dlgKeyOk); });
        }
        return RunWithDlgSteps(steps, [icmd] { return CmdCopyRenameProject(icmd); });
    }
};

TEST_F(CopyRename, SameOrExistingNameAsksAgainThenCopyKeepsBothWhole)
{
    std::string a = MakeProject("Alpha");
    MakeProject("Beta");
    ASSERT_TRUE(FOpenProjectAsCurrent(a.c_str(), false));
    // "Alpha" is the current project's own name and "Beta" belongs to another project, so each
    // gets its own refusal. "Gamma" is free and lets the copy go through.
    EXPECT_EQ(Run(710, {"Alpha", "Beta", "Gamma"}), 0);
    EXPECT_TRUE(FSeen("because the name was not changed"));
    EXPECT_TRUE(FSeen("because a project already exists with that name"));
    EXPECT_TRUE(FSeen("The project has been copied to "));
    std::string g = projectsDir + "\\Gamma\\Gamma";
    // After a copy the new project is the current one, while the old one stays on disk and in the
    // list.
    EXPECT_TRUE(FEqualSzNoCase(CurrentBase().c_str(), g.c_str())) << CurrentBase();
    for (const char* ext : {".corproj", ".corp_sym", ".corp_xm", ".corproj_settings.xml"}) {
        EXPECT_TRUE(FFileExists(a + ext)) << ext;
        EXPECT_TRUE(FFileExists(g + ext)) << ext;
    }
    EXPECT_TRUE(FProjectExists(a.c_str()));
    EXPECT_TRUE(FProjectExists(g.c_str()));
}

TEST_F(CopyRename, RenameLeavesOnlyTheNewSetAndRow)
{
    std::string a = MakeProject("Alpha");
    ASSERT_TRUE(FOpenProjectAsCurrent(a.c_str(), false));
    EXPECT_EQ(Run(711, {"Omega"}), 0);

    std::string o = projectsDir + "\\Omega\\Omega";
    EXPECT_TRUE(FSeen("The project has been renamed to "));
    EXPECT_TRUE(FEqualSzNoCase(CurrentBase().c_str(), o.c_str())) << CurrentBase();
    // After a rename the old name must be gone from the disk and from the list, and the new one
    // must be present in both. Unlike a copy, nothing is left to open under the old base path.
    EXPECT_FALSE(FFileExists(a + ".corproj"));
    EXPECT_FALSE(FProjectExists(a.c_str()));
    EXPECT_TRUE(FFileExists(o + ".corproj"));
    EXPECT_TRUE(FProjectExists(o.c_str()));
}

// A copy that fails midway: a file of the new set is held by another process.
TEST_F(CopyRename, FailedCopyKeepsTheOldProjectCurrentAndLeavesNothingNew)
{
    std::string a = MakeProject("Alpha");
    std::string g = projectsDir + "\\Gamma\\Gamma";
    ::CreateDirectoryW(WszFromUtf8(projectsDir + "\\Gamma").c_str(), nullptr);
    FWriteWholeFile(g + ".corproj_settings.xml", "held");
    // One file of the new set can't be replaced while this is alive, so the copy fails after it
    // has begun. The holder lives to the end of the test, which means the clean-up also has to
    // cope with a file it can't delete.
    FileHolder holder(g + ".corproj_settings.xml");
    ASSERT_TRUE(holder.FHeld());
    ASSERT_TRUE(FOpenProjectAsCurrent(a.c_str(), false));
    // The third result: 1 means that the command tried and failed, where 2 would be a cancel.
    EXPECT_EQ(Run(710, {"Gamma"}), 1);
    EXPECT_TRUE(FSeen("The project could not be copied or renamed."));
    EXPECT_TRUE(FEqualSzNoCase(CurrentBase().c_str(), a.c_str()));
    // The settings file is left out of this list because the test put it there itself and it is
    // still held. The other three could exist only if the failed copy had left them behind.
    for (const char* ext : {".corproj", ".corp_sym", ".corp_xm"})
        EXPECT_FALSE(FFileExists(g + ext)) << ext;
    EXPECT_FALSE(FProjectExists(g.c_str()));
    EXPECT_TRUE(FFileExists(a + ".corproj"));
}

// ---- Rebuild ----

TEST_F(CmdProj, RebuildAsksThenReportsAndNoChangesNothing)
{
    std::string a = MakeProject("Alpha");
    ASSERT_TRUE(FOpenProjectAsCurrent(a.c_str(), false));
    std::string counts;
    // One run of the command: the counts are read from the dialog before OK is pressed, since the
    // dialog is gone afterwards. OK doesn't start the rebuild yet. A question follows, and answer,
    // which the test sets before each run, decides it.
    auto run = [&] {
        return RunWithDlgSteps({[&](DlgRunState* prs) {
                                    counts = ItemText(prs, 24);
                                    PressDlgKey(prs, dlgKeyOk);
                                }},
                               [] { return CmdRebuildProject(); });
    };
    answer = [](const std::string&, int) { return IDNO; };
    EXPECT_EQ(run(), 2);
    EXPECT_EQ(counts, "Project Alpha contains 0 symbol records, 0 index entries, and 0 files.");
    // Has to stand before the second run, because the alerts aren't cleared in between and the
    // second run does bring this text.
    EXPECT_FALSE(FSeen("Project has been rebuilt."));
    answer = [](const std::string&, int) { return IDYES; };
    EXPECT_EQ(run(), 0);
    // The search is for a part of the text, so "0:0" also matches a time such as 0:03, and a
    // slightly slow machine doesn't fail the test.
    EXPECT_TRUE(FSeen("Project has been rebuilt.\nElapsed time for rebuilding: 0:0"));
    EXPECT_TRUE(FSeen("Project: Alpha\nSymbols: 0\nIndex entries: 0\nFiles: 0"));
}

TEST_F(CmdProj, RebuildOfAReadOnlyProjectIsRefused)
{
    std::string a = MakeProject("Alpha");
    ASSERT_TRUE(FOpenProjectAsCurrent(a.c_str(), false));
    // Set straight in the record instead of through the files' attributes. The command is then
    // called without dialog steps, so the refusal must come before its dialog would open.
    PprojOf(iprojCurrent)->flags |= fprojReadOnly;
    EXPECT_EQ(CmdRebuildProject(), 2);
    EXPECT_TRUE(FSeen("Project Alpha is currently read-only. Either the data files are read-only"));
    PprojOf(iprojCurrent)->flags &= ~fprojReadOnly;
}

TEST_F(CmdProj, DamagedCurrentProjectFoundAtIdleIsRebuiltOrClosed)
{
    std::string a = MakeProject("Alpha");
    ASSERT_TRUE(FOpenProjectAsCurrent(a.c_str(), false));
    // A healthy project must report that nothing was done. This shows that the true below comes
    // from the damage mark and not from the mere call.
    EXPECT_FALSE(FCheckCurrentProjectCorruption());
    PprojOf(iprojCurrent)->fDamaged = 1;
    // The rebuild's dialog is cancelled: the project closes.
    bool fActed = RunWithDlgSteps({[](DlgRunState* prs) { PressDlgKey(prs, dlgKeyCancel); }},
                                  [] { return FCheckCurrentProjectCorruption(); });
    EXPECT_TRUE(fActed);
    EXPECT_TRUE(FSeen("Database corruption was detected in project: Alpha"));
    EXPECT_TRUE(FSeen("The project rebuild was not completed.  The project will now close."));
    EXPECT_EQ(iprojCurrent, -1);
}

// A current project whose rebuild fails partway leaves through the one close: no project is
// current and the global workspace is the one written next.
TEST_F(CmdProj, ACurrentProjectWhoseRebuildFailsClosesAsCloseProjectDoes)
{
    std::string a = MakeProject("Alpha");
    char szDefault[256], szWork[256];
    GetDefaultWorkspacePath(szDefault);
    bool fFailed = false;
    // Each turn lets the rebuild get a little further before memory runs out, as the point of
    // interest isn't known beforehand. n goes up by 1 to 40 and by 7 from there, so 40 is followed
    // by 47 and the last value is 397. The fine steps cover the early work, and the coarse ones
    // keep the run short. The loop ends at the first failure that closes the project.
    for (int n = 0; n < 400 && !fFailed; n += n < 40 ? 1 : 7) {
        SCOPED_TRACE(n);
        // A turn that succeeded or was refused leaves the project open, so it is opened here just
        // when none is current.
        if (iprojCurrent < 0) {
            ASSERT_TRUE(FOpenProjectAsCurrent(a.c_str(), false)) << Pending();
        }
        GetWorkspaceFilePath(szWork);
        // While the project is current its own workspace is the one to be written. This sets the
        // starting point for the check after the failure that the path has gone back to the
        // default.
        ASSERT_TRUE(FEqualSzNoCase(szWork, (a + ".corwork").c_str())) << szWork;
        alerts.clear();
        SetHeapFailCountdown(n, 1000000);
        bool fOk = FRebuildProjectMode(iprojCurrent, 1);
        // The failures are switched off, the heap's reserve is filled again and the pending error
        // is cleared before anything else is looked at. The checks and the next opening need
        // memory themselves and would otherwise trip over the failure made for the rebuild.
        SetHeapFailCountdown(0, 0);
        FHeapReserve();
        ErcClear();
        // Two outcomes aren't the one wanted: the rebuild went through, or it failed without
        // closing the project. The alert's text tells them apart from the failure this test is
        // about.
        if (fOk || !FSeen("is no longer open."))
            continue;   // rebuilt, or refused before anything was emptied
        fFailed = true;
        EXPECT_EQ(iprojCurrent, -1);
        GetWorkspaceFilePath(szWork);
        EXPECT_STREQ(szWork, szDefault);
        // Not being current isn't enough: a slot still in use would keep the project's files open
        // with nobody left to close it.
        for (int32_t iproj = 0; iproj < cProjSlots; ++iproj)
            EXPECT_FALSE(PprojOf(iproj)) << iproj;
    }
    // Without this the test would pass if no turn ever reached the failure it is meant to examine.
    EXPECT_TRUE(fFailed);
    ForgetProjQuestion(a.c_str());
}

// ---- Project Settings ----

TEST_F(CmdProj, SettingsAskForAMissingSourceFolderAndAboutFragmentsOnLargeProjects)
{
    std::string a = MakeProject("Alpha");
    ASSERT_TRUE(FOpenProjectAsCurrent(a.c_str(), false));
    std::string missing = dir / "src-missing";
    // Yes goes just to the question about the missing folder. The other questions get No, among
    // them the one about fragments further down, where this reply is still in force.
    answer = [](const std::string& s, int) { return s.find("does not exist") != std::string::npos ? IDYES : IDNO; };
    int r = RunWithDlgSteps({[&](DlgRunState* prs) { DlgSetItemText(prs, 32, missing.c_str()); },
                             [&](DlgRunState* prs) { PressDlgKey(prs, dlgKeyOk); }},
                            [] { return RunProjectSettings(); });
    EXPECT_EQ(r, 0);
    EXPECT_TRUE(FSeen(missing + " directory does not exist.\n\nDo you want to create it now?"));
    EXPECT_TRUE(FDirExists(missing.c_str()));
    char szSource[256];
    // Read back from the project, as the folder having been made doesn't show that the setting was
    // stored.
    GetProjSourceDir(iprojCurrent, szSource);
    EXPECT_TRUE(FEqualSzNoCase(szSource, missing.c_str())) << szSource;

    // 1,000 files only inform; 1,001 ask (No unticks).
    for (int cFiles : {1000, 1001}) {
        ProjRec* pproj = PprojOf(iprojCurrent);
        // Reset for both turns, so that pressing the box ticks it instead of unticking it.
        pproj->settings.IndexFragments = 0;
        // The count is changed without adding files. It is put back to 0 as soon as the dialog has
        // gone, since code that walks the project's files would take the false count as real.
        pproj->cFiles = cFiles;
        alerts.clear();
        int32_t fTicked = -1;
        RunWithDlgSteps({[&](DlgRunState* prs) {
                             PressDlgKey(prs, 42);
                             // Read right after the press, when the question has already been
                             // answered. At 1,000 files the tick stays and the value is 1; at
                             // 1,001 the No takes it away again and the value is 0.
                             fTicked = (int32_t)DlgGetItemValue(prs, 42);
                         },
                         [&](DlgRunState* prs) { PressDlgKey(prs, dlgKeyCancel); }},
                        [] { return RunProjectSettings(); });
        pproj->cFiles = 0;
        EXPECT_EQ(FSeen("Are you sure you want to turn on symbol name fragment browsing?"), cFiles > 1000) << cFiles;
        EXPECT_EQ(FSeen("If you experience slow performance"), cFiles <= 1000) << cFiles;
        EXPECT_EQ(fTicked, cFiles > 1000 ? 0 : 1) << cFiles;
    }
}

TEST_F(CmdProj, SettingsMasterListQuestionsAndTheReindexQuestion)
{
    std::string a = MakeProject("Alpha");
    ASSERT_TRUE(FOpenProjectAsCurrent(a.c_str(), false));
    std::string list = dir.Make("files.txt", "a.c\n");
    // An existing list while the project uses none: Cancel keeps the dialog open on the path.
    answer = [](const std::string&, int) { return IDCANCEL; };
    bool fStillOpen = false;
    RunWithDlgSteps({[&](DlgRunState* prs) {
                         DlgSetItemValue(prs, 36, 1);
                         PressDlgKey(prs, 38);
                         DlgSetItemText(prs, 39, list.c_str());
                     },
                     [&](DlgRunState* prs) { PressDlgKey(prs, dlgKeyOk); },
                     [&](DlgRunState* prs) {
                         // The step running at all isn't enough, so the window is tested as well.
                         // Cancel is then needed to end the dialog, as the refused OK didn't.
                         fStillOpen = prs->hwnd && ::IsWindow(prs->hwnd);
                         PressDlgKey(prs, dlgKeyCancel);
                     }},
                    [] { return RunProjectSettings(); });
    EXPECT_TRUE(FSeen("The Master File List already exists."));
    EXPECT_TRUE(fStillOpen);
    // The boxes were changed in the dialog but the dialog was cancelled, so the project must be as
    // it was.
    EXPECT_FALSE(FProjUsesMasterList(iprojCurrent));
    // A changed indexing option asks to re-index.
    alerts.clear();
    answer = [](const std::string&, int) { return IDNO; };
    // The option is turned to the opposite of what it is now, so the test holds whichever value a
    // new project starts with.
    bool fMembers = PprojOf(iprojCurrent)->settings.IndexMembers != 0;
    int r = RunWithDlgSteps({[&](DlgRunState* prs) { DlgSetItemValue(prs, 41, fMembers ? 0 : 1); },
                             [&](DlgRunState* prs) { PressDlgKey(prs, dlgKeyOk); }},
                            [] { return RunProjectSettings(); });
    EXPECT_EQ(r, 0);
    EXPECT_TRUE(FSeen("You've changed an indexing option for the project's symbol database."));
    // No declines the re-indexing and not the change: the option is stored all the same, and the
    // command still gives 0.
    EXPECT_NE(PprojOf(iprojCurrent)->settings.IndexMembers != 0, fMembers);
}

}  // namespace

// ---- Project files ----

namespace {

// A current project whose source root is the tree "src": a.c, b.c, notes.txt, p.bookmarks.xml,
// sub\c.c, sub\deep\d.c and the empty folder "empty"; C files are the one known type.
class ProjFiles : public CmdProj {
protected:
    // This hides the base class's function of the same name, so that one has to be called by hand;
    // without it the dialogs would not be started for this suite.
    static void SetUpTestSuite()
    {
        CmdProj::SetUpTestSuite();
        FselInit();
    }
    static void TearDownTestSuite() { FselTerm(); }
    void SetUp() override
    {
        CmdProj::SetUp();
        // Taken before a test can alter the synchronisation options, which belong to the process
        // and would otherwise leak into later tests. TearDown puts them back.
        optsWas = ProjSyncOpts();
        TestDocType rgdt[4];
        // The four entries start as copies of type 0, so their other fields hold usable values.
        // The last one is then given the C filter and its language.
        for (TestDocType& dt : rgdt)
            GetDocType(0, &dt);
        rgdt[3].ilang = 3;
        snprintf(rgdt[3].szFilter, sizeof rgdt[3].szFilter, "*.c;*.h");
        ASSERT_TRUE(FSetDocTypeTable(rgdt, 4));
        src = dir / "src";
        // Parents come before their children, because CreateDirectoryW makes one level at a time.
        for (const char* sub : {"", "\\sub", "\\sub\\deep", "\\empty"})
            ::CreateDirectoryW(WszFromUtf8(src + sub).c_str(), nullptr);
        for (const char* f : {"a.c", "b.c", "notes.txt", "p.bookmarks.xml", "sub\\c.c", "sub\\deep\\d.c"})
            ASSERT_TRUE(FWriteWholeFile(src + "\\" + f, std::string("int ") + (f[0] == 's' ? "s" : "") + "x;\n"));
        std::string folder = projectsDir + "\\Files";
        ::CreateDirectoryW(WszFromUtf8(folder).c_str(), nullptr);
        // The source root is the tree and the data goes to a folder of its own, so the project's
        // files are not mixed with the ones being listed. It also makes the paths stored in the
        // project relative to src, as ProjPaths shows them.
        int32_t iproj = IprojCreateProjectEx("Files", src.c_str(), folder.c_str(), true, false, true, false);
        ASSERT_GE(iproj, 0) << Pending();
        ProjClose(iproj, false);
        base = folder + "\\Files";
        ASSERT_TRUE(FOpenProjectAsCurrent(base.c_str(), false));
        // The dialogs' file lists start from the current directory, and the tests expect the rows
        // of this tree.
        FSetCurDir(src.c_str());
    }
    void TearDown() override
    {
        // The process leaves the tree first, because Windows doesn't delete a directory that is
        // somebody's current one. The type table is reset last, after the documents that use it
        // have been closed.
        FSetCurDir(dir.Path().c_str());
        ProjSyncOpts() = optsWas;
        CmdProj::TearDown();
        FSetDocTypeTable(nullptr, 0);
    }
    // The project's files as stored (relative to the source root), sorted.
    std::vector<std::string> ProjPaths() const
    {
        std::vector<std::string> v;
        // A position in the project isn't a record number, so each is translated before the record
        // is read. With no project open the condition fails at once and the result is empty. The
        // positions follow the project's own order, hence the sort below, which lets tests compare
        // with a fixed list.
        for (int32_t pos = 0; PprojOf(iprojCurrent) && pos < PprojOf(iprojCurrent)->cFiles; ++pos) {
            FileRec rec;
            EXPECT_TRUE(FReadFileRec(iprojCurrent, RnFileOfProjPos(iprojCurrent, pos), &rec));
            v.push_back(rec.szPath);
        }
        std::sort(v.begin(), v.end());
        return v;
    }
    // Files whose symbols wait to be parsed.
    int CSymStale() const
    {
        int c = 0;
        // The flags are held by position, so no record has to be read. Unlike ProjPaths this needs
        // an open current project. A result of 0 means that parsing has been through all the
        // project's files.
        for (int32_t pos = 0; pos < PprojOf(iprojCurrent)->cFiles; ++pos)
            c += (RgwFileIndex(PprojOf(iprojCurrent))[pos] & grfFileSymStale) != 0;
        return c;
    }
    void Add(const std::vector<std::string>& rels)
    {
        // A failed ASSERT leaves just this function. The test itself goes on, and its later checks
        // of the project's paths fail as well.
        for (const std::string& rel : rels)
            ASSERT_TRUE(FAddFileToProj(iprojCurrent, (src + "\\" + rel).c_str())) << rel;
    }
    // Selects the rows of the list whose texts are the names and tells the dialog.
    static void Select(DlgRunState* prs, int key, const std::vector<std::string>& names)
    {
        HWND h = HwndOfDlgKey(prs, key);
        Plex* ppl = HplNew(sizeof(int32_t), 4, false);
        // Taken once before the selection changes, so the row numbers belong to one state of the
        // list.
        std::vector<std::string> rows = Rows(prs, key);
        int first = -1;
        for (int32_t row = 0; row < (int32_t)rows.size(); ++row)
            if (std::find(names.begin(), names.end(), rows[row]) != names.end()) {
                FAppendToPl(ppl, &row);
                first = first < 0 ? row : first;
            }
        // The count is off when a name has no row and also when a name has two, so a duplicate in
        // the list is noticed here. The names must be spelled as the list shows them: full paths
        // in the project list, bare names in the file list.
        EXPECT_EQ(ppl->count, (int)names.size()) << "rows missing";
        // The first of the rows is selected alone, then the selection is widened to the rest, and
        // the dialog is told at the end, when the selection is complete.
        LbSetCurSel(h, first);
        LbSetSelection(h, ppl);
        PressDlgKey(prs, key, LBN_SELCHANGE);
    }
    // Each step waits for the one before it to end: a progress display's polls run the steps'
    // timer while its command still runs.
    int RunArp(std::vector<DlgStep> steps)
    {
        // The closing OK is added here, so the callers' lists end with their last check. It is
        // wrapped with the others and waits for a command that is still running.
        steps.push_back([](DlgRunState* prs) { PressDlgKey(prs, dlgKeyOk); });
        for (DlgStep& step : steps)
            step = [step](DlgRunState* prs) {
                if (FProgressActive()) {
                    // By now the index has moved on to the next step. Taking one off makes the
                    // timer run this same step again later, so nothing is skipped while the
                    // progress display is up.
                    --iDlgStep;
                    return;
                }
                // The copy made in the capture is the one called. The variable in the list is
                // being overwritten with this very wrapper, so a reference to it would call itself
                // without end.
                step(prs);
            };
        return RunWithDlgSteps(steps, [] { return CmdAddRemoveProjectFiles(); });
    }
    ProjectSyncOptions optsWas;
    std::string src, base;
};

bool FEnabled(DlgRunState* prs, int key) { return ::IsWindowEnabled(HwndOfDlgKey(prs, key)) != 0; }

}  // namespace

// Files, a tree asked about in "Add to Project", an empty folder, then Remove File and Remove
// All, with the label and the buttons after each.
TEST_F(ProjFiles, AddAndRemoveProjectFilesAddsFilesAndTreesAndRemovesThem)
{
    std::vector<std::string> filesSeen, projRows;
    std::string label, title;
    std::map<std::string, bool> enabled;
    // Refreshes the whole map from the buttons on screen. The map holds the state of the latest
    // call, so a step that checks it has to call this first, and the check after the run sees the
    // last step's state.
    auto buttons = [&](DlgRunState* prs) {
        for (auto [key, name] : std::vector<std::pair<int, std::string>>{{keyArpAddAll, "AddAll"},
                                                                          {keyArpAddTree, "AddTree"},
                                                                          {keyArpRemoveTree, "RemoveTree"},
                                                                          {keyArpRemoveFile, "RemoveFile"},
                                                                          {keyArpRemoveAll, "RemoveAll"}})
            enabled[name] = FEnabled(prs, key);
    };
    answer = [](const std::string&, int) { return IDOK; };
    int r = RunArp({
        [&](DlgRunState* prs) {
            filesSeen = Rows(prs, keyArpFiles);
            label = ItemText(prs, keyArpProjLabel);
            buttons(prs);
        },
        [&](DlgRunState* prs) { Select(prs, keyArpFiles, {"a.c", "b.c"}); },
        [&](DlgRunState* prs) {
            buttons(prs);
            EXPECT_TRUE(enabled["AddAll"] && !enabled["AddTree"] && !enabled["RemoveFile"] && !enabled["RemoveAll"]);
            PressDlgKey(prs, keyArpAdd);
        },
        [&](DlgRunState* prs) {
            // Looked at in the step after the press, so that RunArp's waiting covers the adding
            // itself.
            EXPECT_EQ(ProjPaths(), (std::vector<std::string>{"a.c", "b.c"}));
            EXPECT_TRUE(alerts.empty()) << alerts[0];
            EXPECT_EQ(ItemText(prs, keyArpProjLabel), "Project Files: (2)");
            // The two files have left this list because they are in the project now, and the rows
            // that remain are the folders.
            EXPECT_EQ(Rows(prs, keyArpFiles), (std::vector<std::string>{"..", "empty", "sub"}));
            Select(prs, keyArpFiles, {"empty", "sub"});   // one folder alone in the name box would be entered
        },
        [&](DlgRunState* prs) {
            buttons(prs);
            EXPECT_TRUE(enabled["AddTree"] && enabled["RemoveTree"] && enabled["RemoveAll"]);
            PressDlgKey(prs, keyArpAdd);   // a folder: the question comes first
        },
        [&](DlgRunState* prs) {
            char sz[256];
            ::GetWindowTextA(prs->hwnd, sz, sizeof sz);
            title = sz;
            // With this box on, the folders below the selected ones are taken too. That is how
            // sub\deep\d.c gets in although just "empty" and "sub" were selected.
            DlgSetItemValue(prs, keyAtpRecursive, 1);
            PressDlgKey(prs, dlgKeyOk);
        },
        [&](DlgRunState* prs) {
            // The count is over both selected folders: none in "empty", and sub\c.c and
            // sub\deep\d.c under "sub".
            EXPECT_TRUE(FSeen("2 files will be added to the project.\n\nOK to continue?"));
            EXPECT_EQ(ProjPaths(), (std::vector<std::string>{"a.c", "b.c", "sub\\c.c", "sub\\deep\\d.c"}));
            Select(prs, keyArpFiles, {"empty"});
            PressDlgKey(prs, keyArpAddTree);
        },
        [&](DlgRunState* prs) {
            EXPECT_TRUE(FSeen("No files found."));
            // The project list shows full paths, whereas ProjPaths gives them relative to src, so
            // the same file is written in two ways in this test.
            Select(prs, keyArpProjList, {src + "\\a.c", src + "\\sub\\c.c"});
        },
        [&](DlgRunState* prs) {
            buttons(prs);
            EXPECT_TRUE(enabled["RemoveFile"] && !enabled["AddAll"] && !enabled["AddTree"]);
            // Cleared so that the next step can show that the removal raised no question at all.
            alerts.clear();
            PressDlgKey(prs, keyArpRemoveFile);
        },
        [&](DlgRunState* prs) {
            EXPECT_TRUE(alerts.empty()) << "two files go without a question";
            EXPECT_EQ(ProjPaths(), (std::vector<std::string>{"b.c", "sub\\deep\\d.c"}));
            PressDlgKey(prs, keyArpRemoveAll);
        },
        [&](DlgRunState* prs) {
            EXPECT_TRUE(FSeen("OK to remove ALL files from the project?"));
            EXPECT_TRUE(ProjPaths().empty());
            projRows = Rows(prs, keyArpProjList);
            // This last look at the buttons is what the check of RemoveAll after the run relies
            // on: with the project empty there is nothing to remove.
            buttons(prs);
        },
    });
    EXPECT_EQ(r, 0);
    // Known types only: neither the text file nor the side file is offered.
    EXPECT_EQ(filesSeen, (std::vector<std::string>{"..", "a.c", "b.c", "empty", "sub"}));
    EXPECT_EQ(label, "Project Files: (0)");
    EXPECT_EQ(title, "Add to Project");
    EXPECT_TRUE(projRows.empty());
    EXPECT_FALSE(enabled["RemoveAll"]);
}

// Remove File asks from eleven rows on; Remove Tree counts the project's files under the
// selected folders and asks, and says so when there are none.
TEST_F(ProjFiles, RemoveFileAsksFromElevenRowsAndRemoveTreeCountsAndAsks)
{
    ::CreateDirectoryW(WszFromUtf8(src + "\\many").c_str(), nullptr);
    std::vector<std::string> many, rows11, rows10;
    for (int i = 0; i < 11; ++i) {
        char sz[32];
        snprintf(sz, sizeof sz, "many\\f%02d.c", i);
        ASSERT_TRUE(FWriteWholeFile(src + "\\" + sz, "int f;\n"));
        many.push_back(sz);
        (i < 10 ? rows10 : rows11).push_back(src + "\\" + sz);
    }
    rows11.insert(rows11.begin(), rows10.begin(), rows10.end());
    Add(many);
    Add({"a.c", "sub\\c.c", "sub\\deep\\d.c"});
    // Cancel goes to Remove File's question and Yes to the rest, so the one reply serves both
    // commands in this run.
    answer = [](const std::string& s, int) { return s.find("OK to remove all") != std::string::npos ? IDCANCEL : IDYES; };
    int r = RunArp({
        [&](DlgRunState* prs) { Select(prs, keyArpProjList, rows11); },
        [&](DlgRunState* prs) { PressDlgKey(prs, keyArpRemoveFile); },
        [&](DlgRunState* prs) {
            EXPECT_TRUE(FSeen("OK to remove all 11 files from the project?"));
            // Eleven files from "many" and three others make 14, and the cancelled removal must
            // leave them.
            EXPECT_EQ(ProjPaths().size(), 14u) << "cancelled: nothing goes";
            alerts.clear();
            Select(prs, keyArpProjList, rows10);
        },
        [&](DlgRunState* prs) { PressDlgKey(prs, keyArpRemoveFile); },
        [&](DlgRunState* prs) {
            // Ten rows are the most that go without a question, the counterpart to the eleven
            // above.
            EXPECT_TRUE(alerts.empty());
            EXPECT_EQ(ProjPaths(), (std::vector<std::string>{"a.c", "many\\f10.c", "sub\\c.c", "sub\\deep\\d.c"}));
            Select(prs, keyArpFiles, {"sub"});
        },
        [&](DlgRunState* prs) { PressDlgKey(prs, keyArpRemoveTree); },
        [&](DlgRunState* prs) {
            // "sub" holds two project files, one directly and one in "deep". a.c and many\f10.c
            // lie outside the selected tree, so they aren't counted or removed.
            EXPECT_TRUE(FSeen("Are you sure you want to remove 2 files in the selected directory trees?"));
            EXPECT_EQ(ProjPaths(), (std::vector<std::string>{"a.c", "many\\f10.c"}));
            Select(prs, keyArpFiles, {"empty"});
        },
        [&](DlgRunState* prs) { PressDlgKey(prs, keyArpRemoveTree); },
        [&](DlgRunState*) {
            EXPECT_TRUE(FSeen("The selected directory trees did not contain any project files."));
            EXPECT_EQ(ProjPaths().size(), 2u);
        },
    });
    EXPECT_EQ(r, 0);
}

// A folder linked back into the tree being added is entered once: Add Tree ends, each file once.
TEST_F(ProjFiles, AddTreeEntersALinkedLoopOnce)
{
    std::string unixSub = UnixPath(src + "\\sub");
    ASSERT_FALSE(unixSub.empty());
    // The link makes "loop" the same folder as "sub", so following it without a check would go on
    // as sub\loop\loop and further. "linked" is created after the link and only if the link
    // succeeded, so its appearance is the sign that both are in place.
    ASSERT_TRUE(FOnHost("cd '" + unixSub + "' && ln -s ../sub loop && touch linked",
                        [&] { return FFileExists(src + "\\sub\\linked"); }));
    // Shows that the link is followed from this side too. If it were seen as a plain file, the
    // adding would end by itself and the test would prove nothing.
    ASSERT_TRUE(FDirExists((src + "\\sub\\loop\\deep").c_str()));
    answer = [](const std::string&, int) { return IDOK; };
    int r = RunArp({
        [&](DlgRunState* prs) { Select(prs, keyArpFiles, {"empty", "sub"}); },
        [&](DlgRunState* prs) { PressDlgKey(prs, keyArpAddTree); },
        [&](DlgRunState*) {},
    });
    EXPECT_EQ(r, 0);
    // Through the link each of the two files can be reached by more than one path. The count is 2,
    // so the second way in was not taken.
    EXPECT_TRUE(FSeen("2 files will be added to the project."));
    EXPECT_EQ(ProjPaths(), (std::vector<std::string>{"sub\\c.c", "sub\\deep\\d.c"}));
}

// One file out of the project, by path or through its open document; a folder's files out of
// the current project, the current directory kept.
TEST_F(ProjFiles, RemovingFilesAndFoldersSaysWhatIsNotThereAndKeepsTheCurrentDirectory)
{
    Add({"a.c", "b.c", "sub\\c.c", "sub\\deep\\d.c"});
    std::string notes = src + "\\notes.txt";
    EXPECT_FALSE(FRemoveProjectFile(iprojCurrent, notes.c_str(), false, false));
    EXPECT_TRUE(FSeen("File \"" + notes + "\" is not part of project \"Files\"."));
    alerts.clear();
    // The same path with the third argument true: no alert is raised and the call gives true,
    // although the file still isn't in the project. With false, as above, the result is false and
    // the alert explains it.
    EXPECT_TRUE(FRemoveProjectFile(iprojCurrent, notes.c_str(), true, false));
    EXPECT_TRUE(alerts.empty());
    Doc* pdoc = PdocOpen((src + "\\a.c").c_str(), iprojCurrent, false);
    ASSERT_TRUE(pdoc);
    EXPECT_EQ(pdoc->iproj, iprojCurrent);
    EXPECT_TRUE(FRemoveProjectFile(iprojCurrent, (src + "\\a.c").c_str(), false, false));
    // The open document is not closed when its file leaves the project. It loses both its project
    // and its record number, since the old number no longer stands for a file of the project.
    EXPECT_EQ(pdoc->iproj, -1);
    EXPECT_EQ(pdoc->rnFile, -1);
    // A never-saved document is not added.
    Doc* pdocNew = PdocNew((src + "\\new.c").c_str());
    ASSERT_TRUE(pdocNew);
    EXPECT_FALSE(FAddFileToProj(iprojCurrent, (src + "\\new.c").c_str()));
    EXPECT_TRUE(FSeen("File \"" + src + "\\new.c\" is not saved on disk."));
    // Folders: "." and "..", then one level, then the tree, from elsewhere.
    std::string elsewhere = dir / "Projects";
    // The current directory is moved away from the tree, so the folder removal can't lean on it.
    // Where it points must be unchanged at the end.
    FSetCurDir(elsewhere.c_str());
    EXPECT_FALSE(FRemoveDirFromProj(".", true));
    EXPECT_FALSE(FRemoveDirFromProj("..", true));
    // With false just the files directly in the folder go, so sub\deep\d.c stays. The call after
    // it passes true and takes that one as well.
    EXPECT_TRUE(FRemoveDirFromProj((src + "\\sub").c_str(), false));
    EXPECT_EQ(ProjPaths(), (std::vector<std::string>{"b.c", "sub\\deep\\d.c"}));
    EXPECT_TRUE(FRemoveDirFromProj((src + "\\sub").c_str(), true));
    EXPECT_EQ(ProjPaths(), (std::vector<std::string>{"b.c"}));
    char szCur[256];
    GetCurDir(szCur);
    EXPECT_TRUE(FEqualSzNoCase(szCur, elsewhere.c_str())) << szCur;
    // A file path removes that file.
    EXPECT_TRUE(FRemoveDirFromProj((src + "\\b.c").c_str(), true));
    EXPECT_TRUE(ProjPaths().empty());
}

// Synchronize Files: the boxes by master list and document, a changed setting stored, the
// current document alone, Cancel; 135 without the dialog. Every path restarts the timer.
TEST_F(ProjFiles, SynchronizeFilesStoresItsSettingsAndSynchronisesAsAsked)
{
    Add({"a.c"});
    // Both options start switched off, so the 1 found after the dialog can only have been stored
    // by it.
    ProjSyncOpts().AddNewFiles = 0;
    ProjSyncOpts().RemoveOldFiles = 0;
    std::map<std::string, bool> state;
    // Notes what the dialog offers at this moment. It runs twice, once without a current document
    // and once with one, and the map keeps the later state.
    auto look = [&](DlgRunState* prs) {
        state["current"] = FEnabled(prs, keySyncCurrentOnly);
        state["addNew"] = ::IsWindowVisible(HwndOfDlgKey(prs, keySyncAddNew)) != 0;
        state["note"] = ::IsWindowVisible(HwndOfDlgKey(prs, keySyncMasterNote)) != 0;
    };
    // Set to 0 before a run, so that any other value afterwards shows that the idle timer was
    // restarted.
    IdleSyncRecord().tickScan = 0;
    int r = RunWithDlgSteps({[&](DlgRunState* prs) {
                                 look(prs);
                                 DlgSetItemValue(prs, keySyncAddNew, 1);
                                 PressDlgKey(prs, dlgKeyOk);
                             }},
                            [] { return CmdSynchronizeFiles(116); });
    EXPECT_EQ(r, 0);
    // No document is current, so there is nothing for "current only" to act on and the box is
    // disabled. The project has no master list, hence adding new files is offered and the note is
    // hidden.
    EXPECT_EQ(state, (std::map<std::string, bool>{{"addNew", true}, {"current", false}, {"note", false}}));
    EXPECT_EQ(ProjSyncOpts().AddNewFiles, 1);
    EXPECT_NE(IdleSyncRecord().tickScan, 0u);
    // New files of the project's folders came in, and every file is parsed.
    EXPECT_EQ(ProjPaths(), (std::vector<std::string>{"a.c", "b.c"}));
    EXPECT_EQ(CSymStale(), 0);
    // Cancel does nothing but the timer.
    IdleSyncRecord().tickScan = 0;
    EXPECT_EQ(RunWithDlgSteps({[](DlgRunState* prs) { PressDlgKey(prs, dlgKeyCancel); }},
                              [] { return CmdSynchronizeFiles(116); }),
              0);
    EXPECT_NE(IdleSyncRecord().tickScan, 0u);
    // With a document, the current file alone.
    Doc* pdoc = PdocOpen((src + "\\a.c").c_str(), iprojCurrent, false);
    ASSERT_TRUE(pdoc);
    // Made current by hand and marked in the next line as needing work, so the synchronisation has
    // something to do for this document. It is cleared again after the run so that no pointer
    // remains when the document is closed.
    pdocCurrent = pdoc;
    SetDocProjFlags(iprojCurrent, pdoc, 1, -1, -1);
    r = RunWithDlgSteps({[&](DlgRunState* prs) {
                             look(prs);
                             DlgSetItemValue(prs, keySyncCurrentOnly, 1);
                             PressDlgKey(prs, dlgKeyOk);
                         }},
                        [] { return CmdSynchronizeFiles(116); });
    pdocCurrent = nullptr;
    EXPECT_EQ(r, 0);
    EXPECT_TRUE(state["current"]);
    EXPECT_FALSE(FDocNeedsReparse(iprojCurrent, pdoc, false));
    // 135: no dialog, the saved settings.
    ASSERT_TRUE(FWriteWholeFile(src + "\\e.c", "int e;\n"));
    // AddNewFiles is still on from the first dialog, so e.c comes in although nothing was asked.
    // The file was written after the earlier runs, which is why none of them could have added it.
    EXPECT_EQ(CmdSynchronizeFiles(135), 0);
    EXPECT_EQ(ProjPaths(), (std::vector<std::string>{"a.c", "b.c", "e.c"}));
}

namespace {

SymRec ReportSym(const char* name, int32_t rnFile, int32_t rnNext, int32_t rnParent, int32_t rnChild, int32_t ln)
{
    SymRec rec = {};
    rec.cchName = (uint8_t)strlen(name);
    memcpy(rec.rgchName, name, rec.cchName);
    rec.typeWord = ttStructure;
    rec.rnFile = rnFile;
    rec.rnNext = rnNext;
    rec.rnParent = rnParent;
    rec.rnFirstChild = rnChild;
    rec.lnFirst = ln;
    rec.lnLast = ln + 3;
    return rec;
}

// Trailing spaces are cut because the report pads its columns, and the expected lines are written
// without them. A null document gives no lines, so a missing report fails on the line count
// instead of on a pointer.
std::vector<std::string> DocLinesTrimmed(Doc* pdoc)
{
    std::vector<std::string> v;
    for (int32_t ln = 0; pdoc && ln < pdoc->cln; ++ln) {
        char sz[256];
        DocFetchLineSz(pdoc, ln, sz);
        std::string s = sz;
        while (!s.empty() && s.back() == ' ')
            s.pop_back();
        v.push_back(s);
    }
    return v;
}

}  // namespace

// The report with every option off, then with symbols: members to level 4 and not 5, sorted by
// name, with line ranges; running out of memory asks, and No leaves no report.
TEST_F(ProjFiles, ReportWritesItsLinesAndSymbolsToLevelFour)
{
    int32_t iproj = iprojCurrent;
    int32_t rnA = RnAddPathToProj(iproj, (src + "\\a.c").c_str());
    ASSERT_GE(RnAddPathToProj(iproj, (src + "\\b.c").c_str()), 0);
    ASSERT_GE(rnA, 0);
    // a.c: zeta, then _alpha > l2 > l3 > l4 > l5.
    Hfdb hfdb = PprojOf(iproj)->hfdbSym;
    // The numbers are fixed beforehand because the records point at each other, forwards as well
    // as backwards. They are right only if the symbol file is still empty and the records are
    // added in exactly this order, zeta as 0 up to l5 as 5.
    int32_t rnZeta = 0, rnAlpha = 1, rnL2 = 2, rnL3 = 3, rnL4 = 4, rnL5 = 5;
    SymRec rgrec[] = {ReportSym("zeta", rnA, rnAlpha, rnChainEnd, rnChainEnd, 40),
                      ReportSym("_alpha", rnA, rnChainEnd, rnChainEnd, rnL2, 0),
                      ReportSym("l2", rnA, rnChainEnd, rnAlpha, rnL3, 1),
                      ReportSym("l3", rnA, rnChainEnd, rnL2, rnL4, 2),
                      ReportSym("l4", rnA, rnChainEnd, rnL3, rnL5, 3),
                      ReportSym("l5", rnA, rnChainEnd, rnL4, rnChainEnd, 4)};
    for (SymRec& rec : rgrec)
        ASSERT_GE(RnAddRec(hfdb, &rec), 0);
    FileRec rec;
    ASSERT_TRUE(FReadFileRec(iproj, rnA, &rec));
    // Hangs the chain onto a.c. From here zeta leads to _alpha as its next symbol, and _alpha
    // leads down through the children. Without it the records would exist but belong to no file's
    // list.
    rec.rnFirstSym = rnZeta;
    ASSERT_TRUE(FWriteFileRec(iproj, rnA, &rec));
    for (int32_t pos = 0; pos < PprojOf(iproj)->cFiles; ++pos)
        SetProjFileFlagsAt(iproj, pos, 0, 0, 0);
    Ttm ttm;
    TtmSetAllBits(&ttm);
    TtmRemove(&ttm, ttLocalsPseudo);
    TtmRemove(&ttm, ttReferencePseudo);
    // The types to report are set directly: all of them except the two pseudo types, so the
    // structures planted above aren't filtered out.
    memcpy(ProjReportOpts().rgwTypes, ttm.rgw, sizeof ttm.rgw);
    std::string rpt = base + ".rpt";
    // Runs the report with the boxes in offKeys off and the others on. An old report is freed
    // first, so a document found afterwards comes from this run. The options outlive the dialog,
    // so the boxes from 30 to 37 are set each time and a run doesn't depend on the one before it.
    auto run = [&](std::vector<int> offKeys) {
        Doc* pdocOld = PdocFromPath(rpt.c_str());
        if (pdocOld)
            DocFree(pdocOld, false);
        int r = RunWithDlgSteps({[offKeys](DlgRunState* prs) {
                                    for (int key = 30; key <= 37; ++key)
                                        DlgSetItemValue(prs, key, 1);
                                    for (int key : offKeys)
                                        DlgSetItemValue(prs, key, 0);
                                    DlgSetItemValue(prs, 38, 1);   // by name
                                    PressDlgKey(prs, dlgKeyOk);
                                }},
                                [] { return CmdProjectReport(); });
        return r;
    };
    ASSERT_EQ(run({30, 31, 32, 33, 35, 36, 37}), 0);
    std::vector<std::string> lines = DocLinesTrimmed(PdocFromPath(rpt.c_str()));
    ASSERT_EQ(lines.size(), 15u);
    EXPECT_EQ(lines[0], "Project Report for " + base);
    EXPECT_EQ(lines[3], "Project Source Directory: " + src);
    EXPECT_EQ(lines[4].rfind("Project contains ", 0), 0u) << lines[4];
    EXPECT_EQ(lines[7], "File");
    EXPECT_EQ(lines[8], std::string(78, '-'));
    EXPECT_EQ(lines[9], "a.c");
    EXPECT_EQ(lines[10], "b.c");
    EXPECT_EQ(lines[12], "Total Files:            2");
    EXPECT_EQ(ProjReportOpts().ListSymbols, 0);

    // Symbols with their line ranges, by name, down to level 4.
    ASSERT_EQ(run({30, 31, 32, 33, 37}), 0);
    lines = DocLinesTrimmed(PdocFromPath(rpt.c_str()));
    std::string type = SzTagTypeName(ttStructure);
    auto sym = [&](int level, const char* name, int lnFirst) {
        char sz[300];
        snprintf(sz, sizeof sz, "%s    %-83s (%s at line %d-%d)", std::string(4 * (level - 1), ' ').c_str(), name,
                 type.c_str(), lnFirst + 1, lnFirst + 3);
        return std::string(sz);
    };
    // Six lines: the file and five symbols. _alpha stands before zeta though it comes later in the
    // chain, which shows the sorting by name. l5 would be the next line, so finding b.c right
    // behind these shows that level 5 is left out.
    std::vector<std::string> fileA(lines.begin() + 9, lines.begin() + 15);
    EXPECT_EQ(fileA, (std::vector<std::string>{"a.c", sym(1, "_alpha", 0), sym(2, "l2", 1), sym(3, "l3", 2),
                                                sym(4, "l4", 3), sym(1, "zeta", 40)}));
    EXPECT_EQ(lines[15], "b.c");
    EXPECT_EQ(lines[lines.size() - 3].rfind("Total Symbols:", 0), 0u) << lines[lines.size() - 3];

    // Out of memory at the first file: No leaves no report.
    answer = [](const std::string&, int) { return IDNO; };
    // Makes memory run out at file 0, which is a.c. It is switched off with -1 right after the
    // run, so the later checks and tests aren't affected.
    SetReportOutOfMemoryAtForTest(0);
    EXPECT_EQ(run({30, 31, 32, 33, 37}), 1);
    SetReportOutOfMemoryAtForTest(-1);
    EXPECT_TRUE(FSeen("Out of memory while processing " + src + "\\a.c.  Do you want to continue?"));
    EXPECT_FALSE(PdocFromPath(rpt.c_str()));
}

// Open Project Master File List without one asks to edit the settings; the export refuses a
// file of another kind.
TEST_F(ProjFiles, MasterListWithoutOneAsksAndTheExportRefusesAForeignFile)
{
    answer = [](const std::string&, int) { return IDNO; };
    // No ends the command as cancelled, with 2. After a Yes, further down, the result is 0 even
    // when the settings dialog is cancelled, because the question itself was agreed to.
    EXPECT_EQ(CmdOpenMasterFileList(), 2);
    EXPECT_TRUE(FSeen("The current project does not use a Master File List.\n\nDo you want to edit the Project "
                      "Settings to change the Master File List setting?"));
    answer = [](const std::string&, int) { return IDYES; };
    int r = RunWithDlgSteps({[](DlgRunState* prs) { PressDlgKey(prs, dlgKeyCancel); }},
                            [] { return CmdOpenMasterFileList(); });
    EXPECT_EQ(r, 0) << "the settings dialog was cancelled";
    std::string foreign = dir.Make("foreign.txt", "not a list\n");
    Add({"a.c"});
    // The content is read back afterwards: a refusal that had already opened the file for writing
    // would have emptied it.
    EXPECT_FALSE(FExportFileList(iprojCurrent, "*", foreign.c_str()));
    std::string text;
    ASSERT_TRUE(FReadWholeFile(foreign, &text));
    EXPECT_EQ(text, "not a list\n");
}

// ---- Breaking the project commands ----

namespace {

// Runs New Project with the name typed, the settings and Add and Remove Project Files accepted.
int NewByDialogs(const std::string& name)
{
    // Four steps over three dialogs: the name, its OK, the OK of the settings and the OK of the
    // file dialog that follows. The name must be free, or the name dialog would stay up and the
    // later steps would land in the wrong dialog.
    return RunWithDlgSteps({[name](DlgRunState* prs) { DlgSetItemText(prs, keyPnName, name.c_str()); },
                            [](DlgRunState* prs) { PressDlgKey(prs, dlgKeyOk); },
                            [](DlgRunState* prs) { PressDlgKey(prs, dlgKeyOk); },
                            [](DlgRunState* prs) { PressDlgKey(prs, dlgKeyOk); }},
                           [] { return CmdNewProject(nullptr, nullptr); });
}

}  // namespace

// Random New, Open, Close, Copy, Rename and Remove against a plain model of the projects folder
// (names with text beyond the BMP, accents and long names among them): after each step every
// project of the model is whole on disk and in the list, none other is, and the current project
// is the model's.
TEST_F(CmdProj, RandomProjectCommandsAgreeWithAPlainModel)
{
    // Each name is used twice in a base path, so the one of 90 letters adds 182 characters to the
    // projects folder. The others cover a letter of two bytes and a character of four bytes in
    // UTF-8, which needs two units in UTF-16.
    const std::vector<std::string> names = {"Alpha", "B\xc3\xa9ta", "g\xf0\x9f\x98\x80mma",
                                            std::string(90, 'L'), "Delta"};
    // The model is the set of names that should exist, together with the name of the current
    // project, where an empty string means none.
    std::set<std::string> model;
    std::string current;
    auto baseOf = [&](const std::string& n) { return projectsDir + "\\" + n + "\\" + n; };
    // A fixed seed and a generator defined by the standard give the same run each time, so a step
    // number from a failure can be found again.
    std::mt19937 rng(81);
    answer = [](const std::string&, int kind) {
        return kind == kalertYesNo || kind == kalertYesNoCancel || kind == kalertWarnYesNoCancel ? IDYES : IDOK;
    };
    for (int step = 0; step < 60; ++step) {
        const std::string& n = names[rng() % names.size()];
        int op = (int)(rng() % 6);
        SCOPED_TRACE("step " + std::to_string(step) + " op " + std::to_string(op) + " " + n.substr(0, 12));
        alerts.clear();
        switch (op) {
        case 0:   // New: an existing name is asked again, nothing of it touched
            if (model.count(n)) {
                std::string before;
                // The settings file stands for the whole project here. It is compared byte for
                // byte after the refusal, since New must not write into a project that already has
                // the name.
                ASSERT_TRUE(FReadWholeFile(baseOf(n) + ".corproj_settings.xml", &before));
                int r = RunWithDlgSteps({[n](DlgRunState* prs) { DlgSetItemText(prs, keyPnName, n.c_str()); },
                                         [](DlgRunState* prs) { PressDlgKey(prs, dlgKeyOk); },
                                         [](DlgRunState* prs) { PressDlgKey(prs, dlgKeyCancel); }},
                                        [] { return CmdNewProject(nullptr, nullptr); });
                EXPECT_EQ(r, 2);
                EXPECT_TRUE(FSeen("A project already exists with that name. Please specify a different project name."));
                std::string after;
                EXPECT_TRUE(FReadWholeFile(baseOf(n) + ".corproj_settings.xml", &after));
                EXPECT_EQ(after, before);
                current.clear();   // New closed the current project before its dialog
            } else {
                EXPECT_EQ(NewByDialogs(n), 0) << (alerts.empty() ? "" : alerts.back());
                model.insert(n);
                current = n;
            }
            break;
        case 1:   // Open
            if (!model.count(n))
                break;
            EXPECT_EQ(OpenProjectInPlaceOfCurrent(baseOf(n).c_str(), false), 0);
            current = n;
            break;
        case 2:   // Close
            // Also called when no project is current, and it has to succeed then too.
            EXPECT_TRUE(FCloseCurrentProject(true));
            current.clear();
            break;
        case 3:   // Copy
        case 4: {   // Rename
            // Both commands work on the current project and need a free name. Other draws are
            // passed over, and the checks after the switch still run for them.
            if (current.empty() || model.count(n))
                break;
            int icmd = op == 3 ? 710 : 711;
            int r = RunWithDlgSteps({[n](DlgRunState* prs) { DlgSetItemText(prs, keyPnName, n.c_str()); },
                                     [](DlgRunState* prs) { PressDlgKey(prs, dlgKeyOk); }},
                                    [icmd] { return CmdCopyRenameProject(icmd); });
            EXPECT_EQ(r, 0) << (alerts.empty() ? "" : alerts.back());
            // The old name leaves the model before current is overwritten below, since current is
            // still what tells which name that is.
            if (op == 4)
                model.erase(current);
            model.insert(n);
            current = n;
            break;
        }
        case 5:   // Remove
            if (!model.count(n))
                break;
            EXPECT_EQ(FRemoveProject(baseOf(n).c_str()), 0);
            model.erase(n);
            // Removing some other project leaves the current one open. The model forgets it just
            // when it was the one removed.
            if (current == n)
                current.clear();
            break;
        }
        // Goes over the names that should be absent as well as those that should exist, so files
        // left by a rename or a removal are caught at the very step that left them.
        for (const std::string& m : names) {
            bool fIn = model.count(m) != 0;
            EXPECT_EQ(FFileExists(baseOf(m) + ".corproj"), fIn) << m;
            EXPECT_EQ(FProjectExists(baseOf(m).c_str()), fIn) << m;
        }
        if (current.empty()) {
            EXPECT_EQ(iprojCurrent, -1);
        } else {
            ASSERT_GE(iprojCurrent, 0);
            EXPECT_TRUE(FEqualSzNoCase(CurrentBase().c_str(), baseOf(current).c_str())) << CurrentBase();
        }
        int cOpen = 0;
        // Counts the slots in use, because a project left open by a copy or a removal would not
        // show in iprojCurrent.
        for (int32_t iproj = 0; iproj < cProjSlots; ++iproj)
            cOpen += PprojOf(iproj) != nullptr;
        EXPECT_LE(cOpen, 1) << "only the current project stays open";
    }
}

// One project under two names: its base path and its ".corproj" path in other letter case open
// the one slot, and Remove through either name finds it open.
TEST_F(CmdProj, OneProjectUnderTwoNamesIsOneOpenProject)
{
    std::string a = MakeProject("Alpha");
    ASSERT_TRUE(FOpenProjectAsCurrent(a.c_str(), false));
    int32_t iprojA = iprojCurrent;
    std::string other = projectsDir + "\\ALPHA\\alpha.CORPROJ";
    // Opening by the other spelling has to find the open slot. A second slot over the same files
    // would let two records of one project write to them.
    int32_t iproj = IprojOpenProject(other.c_str(), true);
    EXPECT_EQ(iproj, iprojA);
    if (iproj >= 0)
        ProjRelease(iproj);
    EXPECT_TRUE(FOpenProjectAsCurrent(other.c_str(), false));
    EXPECT_EQ(iprojCurrent, iprojA);
    answer = [](const std::string&, int) { return IDNO; };
    // The 0 alone would also fit a finished removal, so the alert and the surviving file show that
    // it was recognised as open and kept.
    EXPECT_EQ(FRemoveProject((projectsDir + "\\ALPHA\\ALPHA").c_str()), 0);
    EXPECT_TRUE(FSeen("is currently open"));
    EXPECT_TRUE(FFileExists(a + ".corproj"));
}

// Files named like devices are added, synchronised and removed as the files they are, and a file
// another process holds open for writing holds up no pass.
TEST_F(ProjFiles, DeviceNamedAndHeldFilesInATreeAdd)
{
    std::string aux = src + "\\sub\\aux.c";
    HANDLE h = ::CreateFileW((L"\\\\?\\" + WszFromUtf8(aux)).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD cb;
    ::WriteFile(h, "int auxf(void) { return 1; }\n", 29, &cb, nullptr);
    ::CloseHandle(h);
    ProjSyncOpts().RunInBackground = 1;
    answer = [](const std::string&, int) { return IDOK; };
    int r = RunArp({
        [&](DlgRunState* prs) { Select(prs, keyArpFiles, {"empty", "sub"}); },
        [&](DlgRunState* prs) { PressDlgKey(prs, keyArpAddTree); },
        [&](DlgRunState*) {},
    });
    EXPECT_EQ(r, 0);
    EXPECT_EQ(ProjPaths(), (std::vector<std::string>{"sub\\aux.c", "sub\\c.c", "sub\\deep\\d.c"}));
    {
        // Lives just for this block, so the file is free again once the reparse has been tried.
        // The reparse must succeed with the file held.
        FileHolder holder(src + "\\sub\\c.c");
        ASSERT_TRUE(holder.FHeld());
        EXPECT_TRUE(FReparseFiles(iprojCurrent, false, true, true));
    }
    EXPECT_EQ(CSymStale(), 0) << "every file was done";
    int32_t rnAux = RnProjFile(iprojCurrent, aux.c_str());
    ASSERT_GE(rnAux, 0);
    // A first symbol exists, so the text of the file was read and auxf found. Reading from the
    // device would have given no symbol.
    EXPECT_NE(RnFirstSymbolOfFile(iprojCurrent, rnAux), rnChainEnd) << "aux.c was parsed as the file";
    EXPECT_TRUE(FRemoveProjectFile(iprojCurrent, aux.c_str(), false, false));
    EXPECT_EQ(ProjPaths(), (std::vector<std::string>{"sub\\c.c", "sub\\deep\\d.c"}));
    // Removing a file from the project takes away its record and leaves the file itself on disk.
    EXPECT_TRUE(FFileExists(aux));
}

// Add File and Remove File over the file-list dialog: the title names the project, a typed name
// goes in or out, a file of no project is said to be none of this one's, and Cancel after a
// change is still done.
TEST_F(ProjFiles, AddFileAndRemoveFileActOnTheTypedPath)
{
    std::string title;
    // Makes a step that fills the name box and presses the main button. The string is captured by
    // value, as the step runs after this function has returned. The same step serves both
    // commands, since the main button adds in one dialog and removes in the other.
    auto type = [](const std::string& s) {
        return [s](DlgRunState* prs) {
            SetWindowTextUtf8(HwndOfDlgKey(prs, flkName), s.c_str());
            PressDlgKey(prs, flkMain);
        };
    };
    int r = RunWithDlgSteps({[&](DlgRunState* prs) {
                                 char sz[256];
                                 ::GetWindowTextA(prs->hwnd, sz, sizeof sz);
                                 title = sz;
                             },
                             type(src + "\\a.c"), [](DlgRunState* prs) { PressDlgKey(prs, flkClose); }},
                            [] { return CmdAddFile(); });
    EXPECT_EQ(r, 0);
    EXPECT_EQ(title, "Add to Project: \"Files\"");
    EXPECT_EQ(ProjPaths(), (std::vector<std::string>{"a.c"}));
    // The first name is refused with an alert and the dialog stays open, so the second name can
    // still be typed. That one refusal doesn't spoil the result: a file was removed, so closing
    // the dialog gives 0.
    r = RunWithDlgSteps({type(src + "\\notes.txt"), type(src + "\\a.c"), [](DlgRunState* prs) { PressDlgKey(prs, flkClose); }},
                        [] { return CmdRemoveFile(); });
    EXPECT_EQ(r, 0);
    EXPECT_TRUE(FSeen("File \"" + src + "\\notes.txt\" is not part of project \"Files\"."));
    EXPECT_TRUE(ProjPaths().empty());
    // Nothing done: cancelled.
    EXPECT_EQ(RunWithDlgSteps({[](DlgRunState* prs) { PressDlgKey(prs, flkClose); }}, [] { return CmdAddFile(); }), 2);
}
