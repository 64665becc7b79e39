// bookpal_test.cpp: the Bookmark panel over real source windows and a test project: row texts, the
// filter box as line number and comment, adding, the deletion questions, saving and loading
// bookmark files, bookmarks of a file that closes, the project's own bookmark file (a damaged one
// never written over) and the configuration section.
#include "listfixture.h"
#include "desk/bookmark.h"
#include "desk/bookpal.h"
#include "desk/deskconf.h"
#include "dlgsteps.h"
#include "projfixture.h"
#include "display/swsel.h"
#include "symbols/tag.h"
#include "symbols/ttm.h"
#include "toolbox/sound.h"
#include "toolbox/plex.h"
#include "doc/doclines.h"
#include <random>
#include <set>

namespace {

constexpr int ilangC = 1;
// Texts of the alerts raised so far, in order. Tests clear it just before the step they watch, so
// its size tells how often that step asked.
std::vector<std::string> questions;
// Answer given to yes/no alerts. SetUp puts it back to IDYES, since it is a global that outlives a
// single test.
int answerYesNo = IDYES;
int cErrorBeeps = 0;
std::string pathChosen;   // what the file chooser answers; "" cancels
std::string titleChooser;

// Stands in for the alert box, so no test blocks on a modal window. A yes/no alert gets
// answerYesNo; another kind gets its default button, where index 0 means OK and a different index
// means Cancel.
int RecordAlert(const char* sz, int kind, int iDefault)
{
    questions.push_back(sz);
    return kind == kalertYesNo ? answerYesNo : (iDefault == 0 ? IDOK : IDCANCEL);
}

// Counts only the error beep, MB_ICONHAND. Other beep types pass without a trace, so a harmless
// sound cannot upset the counts.
void RecordBeep(UINT type)
{
    if (type == MB_ICONHAND)
        ++cErrorBeeps;
}

// Replaces the file chooser for both loading and saving. The title is stored before the cancel
// check, so it is recorded for a cancelled call too. On a choice the path is cut to 255 characters
// plus the terminator, which means szPath must hold 256 bytes.
bool ChooseForTest(bool, const char* szTitle, char* szPath)
{
    titleChooser = szTitle;
    if (pathChosen.empty())
        return false;
    snprintf(szPath, 256, "%s", pathChosen.c_str());
    return true;
}

// "int f(void)" on lines 10..16 (1-based), blank lines around it.
std::vector<std::string> LinesWithFunction()
{
    std::vector<std::string> v(30, "");
    v[9] = "int f(void)";
    v[10] = "{";
    // Fills indexes 11 to 14, giving "    int a11 = 1;" up to "    int a14 = 1;" between the
    // braces at 10 and 15.
    for (int i = 11; i < 15; ++i)
        v[i] = "    int a" + std::to_string(i) + " = 1;";
    v[15] = "}";
    v[29] = "// end";
    return v;
}

// Puts the given Mark elements into a complete bookmark file with the version attributes on its
// root, so a test only spells out the marks it cares about.
std::string Wrap(const std::string& marks)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<CorlithBookmarks AppVer=\"4.00.0113\" "
           "AppVerMinReader=\"4.00.0009\">\r\n<Bookmarks>\r\n" + marks + "</Bookmarks>\r\n</CorlithBookmarks>\r\n";
}

// Gives each test a running Bookmark panel, a temporary project made current, and one open 30-line
// document with the caret window active. Tests act through the panel or its commands and then
// check the model through Bml(). The alert, beep and file chooser hooks are global, so SetUp
// installs them and TearDown takes them off again.
class BookPalTest : public ListDeskTest {
protected:
    TempDir dir;
    // Held by pointer so that TearDown decides when the project goes: after the panel and the
    // bookmark model are shut down and iprojCurrent no longer names it.
    TestProject* proj = nullptr;
    int32_t iprojSaved = -1;
    std::string pathA;
    Doc* pdocA = nullptr;
    Sw* pswA = nullptr;
    // Borrowed from BookPal::Get() and not deleted here; the panel is destroyed along with its
    // host during the base class's TearDown.
    BookPal* p = nullptr;

    void SetUp() override
    {
        ListDeskTest::SetUp();
        ASSERT_TRUE(FStartDlgsWithList());
        proj = new TestProject(dir.Path(), dir.Path());
        ASSERT_TRUE(proj->FOk());
        iprojSaved = iprojCurrent;
        // The project has to be current before the panel starts, because the bookmark file is
        // looked up through iprojCurrent.
        iprojCurrent = proj->iproj;
        ASSERT_TRUE(BookPal::FStartup());
        p = BookPal::Get();
        ASSERT_NE(p, nullptr);
        ASSERT_NE(p->phost, nullptr);
        questions.clear();
        answerYesNo = IDYES;
        cErrorBeeps = 0;
        pathChosen.clear();
        ResumeAlerts();
        SetAlertAnswerForTest(RecordAlert);
        SetBeepHook(RecordBeep);
        SetBookmarkFileChooserForTest(ChooseForTest);
        std::string text;
        // The file on disk and the open document are built from the same lines, so line numbers
        // agree whichever of the two is consulted.
        for (const std::string& line : LinesWithFunction())
            text += line + "\r\n";
        pathA = dir.Make("a.c", text);
        pdocA = NewDoc(pathA.c_str(), LinesWithFunction(), ilangC);
        ASSERT_NE(pdocA, nullptr);
        pswA = NewWindow(pdocA);
        ASSERT_NE(pswA, nullptr);
        SwActivate(pswA);
        PumpLikeMainLoop(20);
        // Commands that add a bookmark work on the current document, so the tests depend on the
        // activation having taken effect by now.
        ASSERT_EQ(pdocCurrent, pdocA);
    }
    void TearDown() override
    {
        SetBookmarkFileChooserForTest(nullptr);
        SetBeepHook(nullptr);
        SetAlertAnswerForTest(nullptr);
        SuppressAlerts();
        // The order matters from here on. The base class destroys the windows and the panel first,
        // then the bookmark model is shut down, and only then is the project switched away and
        // deleted.
        ListDeskTest::TearDown();
        EXPECT_EQ(BookPal::Get(), nullptr) << "the panel goes with its host";
        BookmarksShutdown();
        // The options are global, so values a test changed are put back to their defaults for the
        // next one.
        BookmarkOpts().SetDefaults();
        iprojCurrent = iprojSaved;
        delete proj;
    }
    // Reads the global on each call instead of keeping a copy, so it follows whatever list is the
    // program's at that moment.
    static BookmarkList* Bml() { return pbmlProgram; }
    void Show()
    {
        p->Activate();
        PumpLikeMainLoop(20);
        ASSERT_TRUE(p->FIsVisible());
        ++p->cStale;
        p->RebuildRows();
    }
    // The update as the idle pass runs it, the focus elsewhere.
    void IdleUpdate()
    {
        ::SetFocus(pswA->hwnd);
        p->Update(false, true);
    }
    std::string Text(int row) const
    {
        char sz[256];
        p->RowText(row, sz);
        return sz;
    }
    // Sets both kinds of selection the list keeps: the current row, which is the first of rows or
    // -1 for none, and the set of marked rows. An empty vector therefore clears both.
    void SelectRows(const std::vector<int>& rows)
    {
        Plex* ppl = HplNew(sizeof(int32_t), (int)rows.size() + 1, false);
        ASSERT_NE(ppl, nullptr);
        for (int r : rows)
            ASSERT_TRUE(FAppendToPl(ppl, &r));
        LbSetCurSel(p->HwndList(), rows.empty() ? -1 : rows[0]);
        LbSetSelection(p->HwndList(), ppl);
    }
    // Enter in the filter box holding sz.
    void EnterInFilter(const char* sz)
    {
        // Calls the panel's OK command directly, as Enter would, then pumps messages so that
        // posted follow-up work is done before the caller checks anything.
        p->SetFilterText(sz);
        p->OnCommand(0, IDOK, nullptr);
        PumpLikeMainLoop(20);
    }
    std::string Filter() const
    {
        char sz[256];
        p->GetFilterText(sz);
        return sz;
    }
};

TEST_F(BookPalTest, RowTextsCarryLetterCommentSymbolAndLocation)
{
    // Line 12 lies in f; lines 3 and 1 outside any function.
    ASSERT_TRUE(Bml()->FAddAt(pathA.c_str(), 11, 0, "", "fix"));
    // Index 11 lies between the opening line of f at 9 and its closing brace at 15, so the
    // bookmark gets the function as its symbol as soon as it is added.
    ASSERT_EQ(Bml()->At(0)->symType, ttFunction);
    Show();
    ASSERT_EQ(p->rows.size(), 1u);
    EXPECT_EQ(Text(0), "a - fix - f - a.c line 12");
    // Sorted by comment, symbol and location: the ones without comment come first.
    ASSERT_TRUE(Bml()->FAddAt(pathA.c_str(), 2, 0, "", ""));
    ASSERT_TRUE(Bml()->FAddAt(pathA.c_str(), 0, 0, "", ""));
    ASSERT_TRUE(Bml()->FAddAt("C:\\elsewhere\\out.c", 4, 0, "", "zzz"));
    p->RebuildRows();
    ASSERT_EQ(p->rows.size(), 4u);
    // The letter belongs to the row and not to the bookmark: the one with comment "fix" was "a"
    // while alone and becomes "c" once two rows without a comment sort ahead of it.
    EXPECT_EQ(Text(0), "a - a.c line 1");
    EXPECT_EQ(Text(1), "b - a.c line 3");
    EXPECT_EQ(Text(2), "c - fix - f - a.c line 12");
    EXPECT_EQ(Text(3), "d - zzz - C:\\elsewhere\\out.c line 5") << "outside the project the full path";

    // Letters by row: a-z, then "z" and a-z, then none.
    Bml()->Clear();
    // Sixty bookmarks on 30 lines, so each line carries two. The comments run "cAa" to "cAz",
    // "cBa" to "cBz", then "cCa" to "cCh", which makes the sorted order equal the order of adding.
    for (int i = 0; i < 60; ++i)
        ASSERT_TRUE(Bml()->FAddAt(pathA.c_str(), i % 30, 0, "", ("c" + std::string(1, (char)('A' + i / 26)) +
                                                               std::string(1, (char)('a' + i % 26))).c_str()));
    p->RebuildRows();
    ASSERT_EQ(p->rows.size(), 60u);
    // Covers both sides of each change in the lettering: row 25 is the last single letter, 26 the
    // first pair, 51 the last pair, and from 52 on the prefix is empty.
    struct Case {
        int row;
        const char* prefix;
    } rgcase[] = {{0, "a - "}, {25, "z - "}, {26, "za - "}, {51, "zz - "}, {52, ""}, {59, ""}};
    for (const Case& c : rgcase) {
        SCOPED_TRACE(c.row);
        // The expected text has no symbol part. That holds because the rows checked stand on line
        // indexes 0, 25, 26, 21, 22 and 29, all outside f.
        std::string want = c.prefix + p->rows[(size_t)c.row].comment + " - " + p->rows[(size_t)c.row].location;
        EXPECT_EQ(Text(c.row), want);
    }
    EXPECT_EQ(p->plbb->GetCount(), 60);
    // The row's icon is derived from the bookmark's symbol type after normalizing, not from the
    // raw value.
    EXPECT_EQ(p->plbb->GetIcon(0), NormalizeSymType(p->rows[0].symType));
}

TEST_F(BookPalTest, ALineNumberInTheFilterGoesToItsLineAndABadOneBeeps)
{
    Show();
    // The document has 30 lines, so "1" and "30" are the limits and "0" and "31" fall just
    // outside. "99999999999" does not fit 32 bits and must not wrap to a valid line. "-3" counts
    // as a bad number, not as a comment.
    struct Case {
        const char* typed;
        int lnWant;   // -1: a beep, the caret stays
    } rgcase[] = {{"12", 11}, {" \t30", 29}, {"0", -1}, {"31", -1}, {"99999999999", -1}, {"-3", -1}, {"1", 0}};
    for (const Case& c : rgcase) {
        SCOPED_TRACE(c.typed);
        SwSetSel(pswA, 5, 2, 5, 2);
        int cBeeps = cErrorBeeps;
        EnterInFilter(c.typed);
        if (c.lnWant < 0) {
            EXPECT_EQ(cErrorBeeps, cBeeps + 1);
            EXPECT_EQ(pswA->sel.lnFirst, 5);
        } else {
            EXPECT_EQ(cErrorBeeps, cBeeps);
            EXPECT_EQ(pswA->sel.lnFirst, c.lnWant);
            EXPECT_EQ(pswA->sel.ichFirst, 0);
        }
        // The box is emptied after a bad number as well as after a good one.
        EXPECT_EQ(Filter(), "");
        EXPECT_EQ(Bml()->Count(), 0) << "a number never makes a bookmark";
    }
}

TEST_F(BookPalTest, EnterOnTheAddHintAddsABookmarkWithoutCommentAndOtherTextIsTheComment)
{
    // The new bookmark takes its line and column from this caret, as the checks for 12 and 4 below
    // show.
    SwSetSel(pswA, 12, 4, 12, 4);
    // The margin's glyph click with no bookmark on the line: the hint, selected.
    p->ShowMark(nullptr);
    PumpLikeMainLoop(20);
    ASSERT_TRUE(p->FIsVisible());
    EXPECT_EQ(Filter(), "Press Enter to add new bookmark");
    EXPECT_EQ(LbCurSel(p->HwndList()), -1);
    p->OnCommand(0, IDOK, nullptr);
    PumpLikeMainLoop(20);
    ASSERT_EQ(Bml()->Count(), 1);
    // The hint's own text must not end up as the comment.
    EXPECT_STREQ(Bml()->At(0)->comment, "");
    EXPECT_EQ(Bml()->At(0)->line, 12);
    EXPECT_EQ(Bml()->At(0)->column, 4);
    EXPECT_TRUE(FBookmarkAtLine(pdocA, 12));
    // Typed text (a real typing over the hint) is the next one's comment.
    SwActivate(pswA);
    // The caret is moved to another line so that the second bookmark can be told apart from the
    // first.
    SwSetSel(pswA, 3, 0, 3, 0);
    p->ShowMark(nullptr);
    PumpLikeMainLoop(20);
    // No OnCommand call follows, so the typed input has to bring its own Enter. The hint being
    // selected is what lets the typing replace it instead of adding to it.
    ASSERT_TRUE(FRunInput([] { TypeUnicode(L"look \u00e9 here", true); }));
    ASSERT_EQ(Bml()->Count(), 2);
    // The comment is stored as UTF-8: the one UTF-16 unit 00E9 becomes the two bytes C3 A9.
    EXPECT_STREQ(Bml()->At(1)->comment, "look \xC3\xA9 here");
    EXPECT_EQ(Bml()->At(1)->line, 3);
    // The glyph click on a bookmarked line selects its row.
    p->ShowMark(Bml()->FindAtLine(pdocA, 12));
    PumpLikeMainLoop(20);
    int row = LbCurSel(p->HwndList());
    ASSERT_GE(row, 0);
    // Rows point to their bookmark by name, kept in key, so a row can be matched after sorting has
    // moved it.
    EXPECT_EQ(p->rows[(size_t)row].key, Bml()->FindAtLine(pdocA, 12)->name);
}

TEST_F(BookPalTest, NewBookmarkAsksItsCommentAndNoneMeansNoComment)
{
    // Builds a dialog step that fills the comment field, control 11, and then presses the given
    // button. The text pointer is captured as it is, which works because the callers pass
    // literals.
    auto answer = [](const wchar_t* wsz, int key) {
        return [wsz, key](DlgRunState* prs) {
            ::SetWindowTextW(HwndOfDlgKey(prs, 11), wsz);
            PressDlgKey(prs, key);
        };
    };
    SwSetSel(pswA, 7, 0, 7, 0);
    // The word "none" is read as no comment, so the stored comment is empty. A result of 0 means
    // the command was carried out.
    EXPECT_EQ(RunWithDlgSteps({answer(L"none", dlgKeyOk)}, [&] { return p->DoCommand(746); }), 0);
    SwSetSel(pswA, 8, 0, 8, 0);
    EXPECT_EQ(RunWithDlgSteps({answer(L"todo", dlgKeyOk)}, [&] { return p->DoCommand(746); }), 0);
    // Cancelling returns 2 and leaves the model alone: the count below is still 2.
    EXPECT_EQ(RunWithDlgSteps({answer(L"x", dlgKeyCancel)}, [&] { return p->DoCommand(746); }), 2);
    ASSERT_EQ(Bml()->Count(), 2);
    EXPECT_STREQ(Bml()->At(0)->comment, "");
    EXPECT_STREQ(Bml()->At(1)->comment, "todo");
    EXPECT_EQ(Bml()->At(1)->line, 8);
    // Without a current document the adding commands cannot act.
    pdocCurrent = nullptr;
    // A result of 1 says the command could not act, as distinct from 2 for a cancelled one.
    EXPECT_EQ(BookPalCmd(746), 1);
    EXPECT_EQ(BookPalCmd(753), 1);
    EXPECT_EQ(Bml()->Count(), 2);
}

TEST_F(BookPalTest, DeletionAsksOnlyWithConfirmDeleteAndDeleteAllAlways)
{
    // The two deletions differ in when they ask. In the first case ConfirmDelete is 0 and the
    // answer is No: deleting the selected row does not ask, so 3 becomes 2, while deleting all
    // does ask, gets the No and leaves all 3.
    struct Case {
        int confirm;
        int answer;
        bool fAskedSelected;
        int cLeftSelected;   // of 3, one row selected
        int cLeftAll;
    } rgcase[] = {{0, IDNO, false, 2, 3}, {1, IDNO, true, 3, 3}, {1, IDYES, true, 2, 0}, {0, IDYES, false, 2, 0}};
    for (const Case& c : rgcase) {
        // Folds both inputs into one number for the failure message. With IDYES as 6 and IDNO as
        // 7, 17 means ConfirmDelete on and the answer No.
        SCOPED_TRACE(c.confirm * 10 + c.answer);
        Bml()->Clear();
        for (int ln : {1, 2, 3})
            ASSERT_TRUE(Bml()->FAddAt(pathA.c_str(), ln, 0, "", ""));
        BookmarkOpts().ConfirmDelete = c.confirm;
        answerYesNo = c.answer;
        Show();
        SelectRows({1});
        questions.clear();
        p->DoCommand(747);
        EXPECT_EQ(questions.size(), c.fAskedSelected ? 1u : 0u);
        if (c.fAskedSelected)
            EXPECT_EQ(questions[0], "OK to delete the selected bookmark(s)?");
        EXPECT_EQ(Bml()->Count(), c.cLeftSelected);
        EXPECT_EQ(p->rows.size(), (size_t)c.cLeftSelected);
        // Filled again so that deleting all starts from three bookmarks, whatever the first
        // deletion left.
        Bml()->Clear();
        for (int ln : {1, 2, 3})
            ASSERT_TRUE(Bml()->FAddAt(pathA.c_str(), ln, 0, "", ""));
        questions.clear();
        p->DoCommand(833);
        ASSERT_EQ(questions.size(), 1u);
        EXPECT_EQ(questions[0], "OK to delete ALL the bookmarks?");
        EXPECT_EQ(Bml()->Count(), c.cLeftAll);
    }
    // The list's own Delete key deletes every selected row.
    BookmarkOpts().ConfirmDelete = 0;
    Bml()->Clear();
    for (int ln : {1, 2, 3, 4})
        ASSERT_TRUE(Bml()->FAddAt(pathA.c_str(), ln, 0, "", ""));
    // SelectRows works with row numbers, so the rows must match the refilled model before any are
    // picked.
    p->RebuildRows();
    SelectRows({0, 2});
    // OnKey returns 0 for a key it has used up and 1 for one that the caller should handle
    // further.
    EXPECT_EQ(p->plbb->OnKey(kcNonChar | VK_DELETE), 0);
    EXPECT_EQ(Bml()->Count(), 2);
    EXPECT_EQ(p->plbb->OnKey(kcNonChar | VK_F5), 1) << "other keys go on";
}

TEST_F(BookPalTest, SaveWritesTheSelectedRowsOrAllWhenOneIsSelected)
{
    for (int ln : {1, 2, 3})
        ASSERT_TRUE(Bml()->FAddAt(pathA.c_str(), ln, 0, "", ("c" + std::to_string(ln)).c_str()));
    Show();
    // A single selected row does not limit the saving: {1} writes all three, just as an empty
    // selection does. Only from two rows on is the selection taken, so {0, 2} writes "c1" and
    // "c3".
    struct Case {
        std::vector<int> selected;
        std::vector<std::string> wanted;
    } rgcase[] = {{{1}, {"c1", "c2", "c3"}}, {{}, {"c1", "c2", "c3"}}, {{0, 2}, {"c1", "c3"}}};
    int i = 0;
    for (const Case& c : rgcase) {
        SCOPED_TRACE(i);
        SelectRows(c.selected);
        // Each case writes to a new file name, so a result left by an earlier case cannot pass for
        // this one's.
        pathChosen = dir / ("saved" + std::to_string(i++) + ".bookmarks.xml");
        EXPECT_EQ(p->CmdSave(), 0);
        EXPECT_EQ(titleChooser, "Save Bookmarks");
        // The file is read into a separate list, which leaves the program's own bookmarks
        // untouched for the next case.
        BookmarkList* pbml = BookmarkList::New();
        ASSERT_EQ(pbml->LoadFile(pathChosen.c_str()), 1);
        std::vector<std::string> got;
        for (int k = 0; k < pbml->Count(); ++k)
            got.push_back(pbml->At(k)->comment);
        pbml->Free();
        // Sorted so that the check depends on which bookmarks were written and not on their order
        // in the file.
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, c.wanted);
    }
    // Cancelled: nothing written.
    pathChosen.clear();
    EXPECT_EQ(p->CmdSave(), 2);
    // No rows: nothing to save.
    Bml()->DeleteAll();
    p->RebuildRows();
    pathChosen = dir / "none.bookmarks.xml";
    // With no rows the command still reports 0, and the chosen file is not created.
    EXPECT_EQ(p->CmdSave(), 0);
    EXPECT_FALSE(FFileExists(pathChosen));
}

TEST_F(BookPalTest, LoadReplacesBookmarksOnTheSameFileAndLineAndAddsTheOthers)
{
    ASSERT_TRUE(Bml()->FAddAt(pathA.c_str(), 4, 0, "mine", "old"));
    ASSERT_TRUE(Bml()->FAddAt(pathA.c_str(), 20, 0, "other", "stays"));
    Show();
    std::string marks = "<Mark Name=\"theirs\" Comment=\"new\" File=\"a.c\" Line=\"4\" />\r\n"
                        "<Mark Name=\"other\" Comment=\"by name\" File=\"a.c\" Line=\"25\" />\r\n"
                        "<Mark Name=\"fresh\" Comment=\"added\" File=\"a.c\" Line=\"7\" />\r\n";
    pathChosen = dir.Make("in.bookmarks.xml", Wrap(marks));
    EXPECT_EQ(p->CmdLoad(), 0);
    EXPECT_EQ(titleChooser, "Load Bookmarks");
    ASSERT_EQ(Bml()->Count(), 3);
    const BookmarkRec* p4 = Bml()->FindByFileLine(pathA.c_str(), 4);
    ASSERT_NE(p4, nullptr);
    EXPECT_STREQ(p4->comment, "new");
    // A loaded bookmark is tied to the document at once if its file is already open.
    EXPECT_EQ(p4->doc, pdocA);
    EXPECT_STREQ(Bml()->FindByName("other")->comment, "by name");
    EXPECT_EQ(Bml()->FindByName("other")->line, 25);
    EXPECT_STREQ(Bml()->FindByName("fresh")->comment, "added");
    EXPECT_TRUE(FBookmarkAtLine(pdocA, 7));
    EXPECT_EQ(p->rows.size(), 3u);
    // Loaded twice: nothing doubles.
    EXPECT_EQ(p->CmdLoad(), 0);
    EXPECT_EQ(Bml()->Count(), 3);
    // A file of another kind merges nothing and says why.
    questions.clear();
    // Well-formed XML with the wrong root element. The load returns 2, shows one alert and must
    // leave the three bookmarks as they were.
    pathChosen = dir.Make("bad.bookmarks.xml", "<CorlithClips AppVer=\"4.00.0113\" AppVerMinReader=\"4.00.0009\"/>");
    EXPECT_EQ(p->CmdLoad(), 2);
    EXPECT_EQ(Bml()->Count(), 3);
    EXPECT_EQ(questions.size(), 1u);
}

TEST_F(BookPalTest, AFileClosingDropsItsBookmarksOnlyWithDeleteOnFileClose)
{
    Show();
    // The same steps run with the option off and then on. Each round uses its own file name and
    // comment, so text saved in the first round cannot satisfy the second.
    for (int fDelete : {0, 1}) {
        SCOPED_TRACE(fDelete);
        BookmarkOpts().DeleteOnFileClose = fDelete;
        std::string pathB = dir / ("b" + std::to_string(fDelete) + ".c");
        Doc* pdocB = NewDoc(pathB.c_str());
        std::string comment = "in b" + std::to_string(fDelete);
        ASSERT_TRUE(Bml()->FAddAt(pathB.c_str(), 3, 0, "", comment.c_str()));
        // FAddAt puts the new bookmark at the end of the model, and it is bound to the open
        // document straight away.
        ASSERT_EQ(Bml()->At(Bml()->Count() - 1)->doc, pdocB);
        int cBefore = Bml()->Count();
        IdleUpdate();
        ASSERT_TRUE(FCloseDoc(pdocB, false));
        // This update comes after the close, so the file read below must show the model as the
        // closing left it.
        IdleUpdate();
        std::string file;
        char szFile[256];
        GetBookmarkFile(iprojCurrent, szFile);
        ASSERT_TRUE(FReadWholeFile(szFile, &file)) << szFile;
        if (fDelete) {
            EXPECT_EQ(Bml()->Count(), cBefore - 1);
            EXPECT_EQ(file.find(comment), std::string::npos) << "the next update saved the project's file";
        } else {
            EXPECT_EQ(Bml()->Count(), cBefore);
            // A kept bookmark loses its document pointer, which would otherwise dangle after the
            // close, and lives on by its file path.
            EXPECT_EQ(Bml()->At(cBefore - 1)->doc, nullptr);
            EXPECT_NE(file.find(comment), std::string::npos);
        }
        EXPECT_EQ(p->rows.size(), (size_t)Bml()->Count());
    }
}

TEST_F(BookPalTest, TheProjectsFileRoundTripsAndADamagedOneIsNeverWrittenOver)
{
    char szFile[256];
    GetBookmarkFile(iprojCurrent, szFile);
    EXPECT_EQ(std::string(szFile), dir / "test.bookmarks.xml");
    ASSERT_TRUE(Bml()->FAddAt(pathA.c_str(), 4, 0, "", "kept"));
    ASSERT_TRUE(FBookmarksAutoSave());
    // Empties the model in memory only, so "kept" can come back from nowhere but the file.
    Bml()->Clear();
    ASSERT_TRUE(FBookmarksAutoLoad());
    ASSERT_EQ(Bml()->Count(), 1);
    EXPECT_STREQ(Bml()->At(0)->comment, "kept");

    // A write that fails leaves the file and is tried again at the next update.
    std::string before;
    ASSERT_TRUE(FReadWholeFile(szFile, &before));
    ::SetFileAttributesW(WszFromUtf8(szFile).c_str(), FILE_ATTRIBUTE_READONLY);
    // The file has just been made read-only. The bookmark changes the model, so the save below has
    // something to write and must fail.
    ASSERT_TRUE(Bml()->FAddAt(pathA.c_str(), 8, 0, "", "later"));
    EXPECT_FALSE(FBookmarksAutoSave());
    std::string now;
    ASSERT_TRUE(FReadWholeFile(szFile, &now));
    EXPECT_EQ(now, before);
    ::SetFileAttributesW(WszFromUtf8(szFile).c_str(), FILE_ATTRIBUTE_NORMAL);
    Show();
    // Nothing in the model has changed since the failed save, so "later" reaches the file only if
    // the panel still counts that save as owed.
    IdleUpdate();
    ASSERT_TRUE(FReadWholeFile(szFile, &now));
    EXPECT_NE(now.find("later"), std::string::npos);

    // Damaged: the load says so once and empties the model; nothing of this run lands there.
    std::string damaged = Wrap("<Mark Name=\"a\" Comment=\"user's\" File=\"a.c\" Line=\"3\" />\r\n").substr(0, 150);
    // The cut at 150 characters falls inside the Mark element, so neither it nor the elements
    // around it are closed.
    ASSERT_TRUE(FWriteWholeFile(szFile, damaged));
    questions.clear();
    EXPECT_FALSE(FBookmarksAutoLoad());
    EXPECT_EQ(questions.size(), 1u);
    EXPECT_EQ(Bml()->Count(), 0);
    Show();
    ASSERT_TRUE(Bml()->FAddAt(pathA.c_str(), 6, 0, "", "new in this run"));
    // The idle update, the direct save and the closing of the project are each given a chance to
    // write the new bookmark. None of them may touch the damaged file.
    IdleUpdate();
    EXPECT_FALSE(FBookmarksAutoSave());
    BookmarksProjectClosing();
    EXPECT_FALSE(FBookmarksAutoLoad()) << "not read again in this run";
    // Still one question: the refused second load does not tell the user again.
    EXPECT_EQ(questions.size(), 1u);
    std::string after;
    ASSERT_TRUE(FReadWholeFile(szFile, &after));
    EXPECT_EQ(after, damaged);

    // SaveOnExit off: nothing is written.
    std::string fileGlobal = dir / "off.bookmarks.xml";
    BookmarkOpts().SaveOnExit = 0;
    // With no current project the global file is used. This also leaves the damaged project file
    // behind, for which a save returns false whatever SaveOnExit says.
    iprojCurrent = -1;
    char szGlobal[256];
    GetBookmarkFile(-1, szGlobal);
    ::DeleteFileW(WszFromUtf8(szGlobal).c_str());
    // Returns true although nothing is written: saving that is switched off does not count as a
    // failure.
    EXPECT_TRUE(FBookmarksAutoSave());
    EXPECT_FALSE(FFileExists(szGlobal));
    EXPECT_NE(std::string(szGlobal).find("\\Bookmarks\\global.bookmarks.xml"), std::string::npos) << szGlobal;
    iprojCurrent = proj->iproj;
}

// Switching projects as the project commands do: each project's bookmarks go to its own file
// and come back with it; none lands in the other's.
TEST_F(BookPalTest, ProjectSwitchesKeepEachProjectsBookmarksInItsOwnFile)
{
    TempDir dirB;
    TestProject projB(dirB.Path(), dirB.Path(), -1, "other");
    ASSERT_TRUE(projB.FOk());
    ASSERT_TRUE(Bml()->FAddAt(pathA.c_str(), 4, 0, "", "of test"));
    // BookmarksProjectClosing takes no project, so it must run while the old one is still current;
    // after the assignment the old bookmarks would go to the new project's file.
    auto switchTo = [](int32_t iproj) {
        BookmarksProjectClosing();
        iprojCurrent = iproj;
        LoadProjectBookmarks(iproj);
    };
    switchTo(projB.iproj);
    // The switch empties the list even when the new project has nothing to load, or the old
    // project's bookmarks would later be saved with the new one's.
    EXPECT_EQ(Bml()->Count(), 0) << "the other project has no file yet";
    ASSERT_TRUE(Bml()->FAddAt((dirB / "b.c").c_str(), 2, 0, "", "of other"));
    switchTo(proj->iproj);
    ASSERT_EQ(Bml()->Count(), 1);
    EXPECT_STREQ(Bml()->At(0)->comment, "of test");
    switchTo(projB.iproj);
    ASSERT_EQ(Bml()->Count(), 1);
    EXPECT_STREQ(Bml()->At(0)->comment, "of other");
    char szA[256], szB[256];
    GetBookmarkFile(proj->iproj, szA);
    GetBookmarkFile(projB.iproj, szB);
    std::string a, b;
    ASSERT_TRUE(FReadWholeFile(szA, &a));
    ASSERT_TRUE(FReadWholeFile(szB, &b));
    EXPECT_EQ(a.find("of other"), std::string::npos);
    EXPECT_EQ(b.find("of test"), std::string::npos);
    EXPECT_NE(b.find("File=\"b.c\""), std::string::npos) << "relative to its own source root";
    // projB is destroyed at the end of this test, before TearDown runs, so the current project
    // must not be left pointing at it.
    iprojCurrent = proj->iproj;
}

TEST_F(BookPalTest, TheSectionRoundTripsAndMissingAttributesReadTheirDefaults)
{
    // A reference to the live options, so the resets and reads below show through it without
    // fetching them again.
    BookmarkPanelOptions& o = BookmarkOpts();
    EXPECT_EQ(o.SaveOnExit, 1);
    EXPECT_EQ(o.ConfirmDelete, 0);
    o.SaveOnExit = 0;
    o.DeleteOnFileClose = 1;
    o.PrefixWithLetter = 1;
    o.ConfirmDelete = 1;
    FontColor fc = p->opts.fc;
    fc.rgbText = RGB(10, 20, 30);
    // The colour is set on the list itself and later read from o.ListDisplay, so the writing must
    // take over what the list is using.
    p->plbb->SetFontColor(&fc);
    XmlNode* psection = XmlNode::Create("BookmarkWindow");
    ASSERT_EQ(FWriteDeskSection(DeskSection::BookmarkWindow, psection), 1);
    ASSERT_NE(psection->FindChild("BookmarkOptions"), nullptr);
    ASSERT_NE(psection->FindChild("ListDisplay"), nullptr);
    ResetDeskSections();
    // Shows that the reset really undid the changes; otherwise the values checked after the read
    // could simply be left over.
    EXPECT_EQ(o.SaveOnExit, 1);
    ReadDeskSection(DeskSection::BookmarkWindow, psection);
    EXPECT_EQ(o.SaveOnExit, 0);
    EXPECT_EQ(o.DeleteOnFileClose, 1);
    EXPECT_EQ(o.PrefixWithLetter, 1);
    EXPECT_EQ(o.ConfirmDelete, 1);
    EXPECT_EQ(o.ListDisplay.rgbText, RGB(10, 20, 30));
    psection->Delete();

    // A missing attribute and a missing element read differently. With BookmarkOptions present but
    // an attribute absent, SaveOnExit reads 0, ConfirmDelete 1 and DeleteOnFileClose 0. Without
    // the element the program's defaults stay: 1, 0 and 0.
    struct Case {
        const char* attr;   // the one attribute written; null: no BookmarkOptions element
        int saveOnExit, confirm, deleteOnClose;
    } rgcase[] = {{"DeleteOnFileClose", 0, 1, 1}, {"ConfirmDelete", 0, 1, 0}, {nullptr, 1, 0, 0}};
    for (const Case& c : rgcase) {
        SCOPED_TRACE(c.attr ? c.attr : "none");
        XmlNode* pbare = XmlNode::Create("BookmarkWindow");
        if (c.attr) {
            XmlNode* pe = pbare->AddChild("BookmarkOptions");
            ASSERT_TRUE(pe && pe->FAddAttrInt(c.attr, 1));
        }
        // Each case starts from the defaults, so values read in the previous one cannot carry
        // over.
        ResetDeskSections();
        ReadDeskSection(DeskSection::BookmarkWindow, pbare);
        EXPECT_EQ(o.SaveOnExit, c.saveOnExit);
        EXPECT_EQ(o.ConfirmDelete, c.confirm);
        EXPECT_EQ(o.DeleteOnFileClose, c.deleteOnClose);
        pbare->Delete();
    }
}

TEST_F(BookPalTest, OptionsOkStoresTheChecksAndCancelPutsThemBack)
{
    // Clicks the three check boxes, which turns each one over, and then closes the dialog with the
    // given button.
    auto tick = [](int keyEnd) {
        return [keyEnd](DlgRunState* prs) {
            for (int key : {10, 11, 12})
                ::SendMessageW(HwndOfDlgKey(prs, key), BM_CLICK, 0, 0);
            PressDlgKey(prs, keyEnd);
        };
    };
    // Cancel runs first. As it must leave the defaults in place, the OK round starts from the same
    // state and the same clicks give the opposite of each: 0, 1 and 1.
    EXPECT_EQ(RunWithDlgSteps({tick(dlgKeyCancel)}, [&] { return BookPalCmd(752); }), 2);
    EXPECT_EQ(BookmarkOpts().SaveOnExit, 1);
    EXPECT_EQ(BookmarkOpts().DeleteOnFileClose, 0);
    EXPECT_EQ(BookmarkOpts().ConfirmDelete, 0);
    EXPECT_EQ(RunWithDlgSteps({tick(dlgKeyOk)}, [&] { return BookPalCmd(752); }), 0);
    EXPECT_EQ(BookmarkOpts().SaveOnExit, 0);
    EXPECT_EQ(BookmarkOpts().DeleteOnFileClose, 1);
    EXPECT_EQ(BookmarkOpts().ConfirmDelete, 1);
}

TEST_F(BookPalTest, EditAndSetToCurrentLineMoveTheCurrentRowsBookmark)
{
    ASSERT_TRUE(Bml()->FAddAt(pathA.c_str(), 4, 0, "m", "first"));
    Show();
    SelectRows({0});
    // Control 10 is the comment and control 12 the line as the user sees it, so the "13" typed
    // here is stored as 12.
    auto edit = [](DlgRunState* prs) {
        ::SetWindowTextW(HwndOfDlgKey(prs, 10), L"edited");
        ::SetWindowTextW(HwndOfDlgKey(prs, 12), L"13");
        PressDlgKey(prs, dlgKeyOk);
    };
    EXPECT_EQ(RunWithDlgSteps({edit}, [&] { return p->DoCommand(834); }), 0);
    ASSERT_EQ(Bml()->Count(), 1);
    EXPECT_STREQ(Bml()->At(0)->comment, "edited");
    EXPECT_EQ(Bml()->At(0)->line, 12);
    // The symbol is worked out again for the new line: the bookmark began at index 4, outside any
    // function.
    EXPECT_EQ(Bml()->At(0)->symType, ttFunction) << "line 13 lies in f";
    EXPECT_EQ(Text(0), "a - edited - f - a.c line 13");
    // "Set Bookmark to Current Line" keeps the comment, takes the caret's line.
    SelectRows({0});
    SwSetSel(pswA, 20, 0, 20, 0);
    EXPECT_EQ(p->DoCommand(753), 0);
    ASSERT_EQ(Bml()->Count(), 1);
    EXPECT_STREQ(Bml()->At(0)->comment, "edited");
    EXPECT_EQ(Bml()->At(0)->line, 20);
    // Index 20 is past the closing brace of f at 15, so the link to the function does not survive
    // the move.
    EXPECT_EQ(Bml()->At(0)->key, nullptr);
    // Go To Bookmark: the caret on its line.
    SwSetSel(pswA, 2, 0, 2, 0);
    SelectRows({0});
    EXPECT_EQ(p->DoCommand(748), 0);
    PumpLikeMainLoop(20);
    ASSERT_NE(PswCurrent(), nullptr);
    EXPECT_EQ(PswCurrent()->pdoc, pdocA);
    EXPECT_EQ(PswCurrent()->sel.lnFirst, 20);
    SelectRows({});
    EXPECT_EQ(p->DoCommand(748), 2) << "no row, nothing to go to";
}

}  // namespace

namespace {

// Random panel work against the model: adds from the filter box, deletions of random rows, files
// saved and merged back, line edits and clears. After each step every bookmark has one row, the
// names differ, rows fit their 255 bytes and each bound bookmark lies inside its document.
TEST_F(BookPalTest, RandomWorkKeepsRowsAndModelInStep)
{
    // The fixed seed gives the same steps on each run, so the step and operation in a failure
    // message can be reproduced.
    std::mt19937 rng(111);
    Show();
    std::string file = dir / "rand.bookmarks.xml";
    for (int step = 0; step < 120; ++step) {
        SCOPED_TRACE(step);
        // Operations 0 and 1 both add, which makes adding twice as likely as any other one and
        // keeps the list from staying empty.
        int op = (int)(rng() % 7);
        SCOPED_TRACE("op " + std::to_string(op));
        int cln = pdocA->cln;
        // Bookmarks inside the document stay inside through line edits (merged ones, taken from
        // a file saved when the document was longer, may stand past its end).
        std::set<std::string> inside;
        for (int i = 0; i < Bml()->Count(); ++i)
            if (Bml()->At(i)->doc == pdocA && Bml()->At(i)->line < cln)
                inside.insert(Bml()->At(i)->name);
        switch (op) {
        case 0:
        case 1: {
            int ln = (int)(rng() % cln);
            SwSetSel(pswA, ln, 0, ln, 0);
            // Two times in three a short comment from "c0" to "c49", where repeats are welcome;
            // otherwise 300 characters, more than the 255 a comment may hold, so the cut is tested
            // too.
            std::string comment = rng() % 3 ? "c" + std::to_string(rng() % 50) : std::string(300, 'x');
            SelectRows({});
            p->SetFilterText(comment.c_str());
            p->OnCommand(0, IDOK, nullptr);
            // Gives the source window back its place as the active one after the panel's work,
            // ready for the next step.
            SwActivate(pswA);
            break;
        }
        case 2:
            if (!p->rows.empty()) {
                std::vector<int> sel;
                for (int i = 0; i < (int)p->rows.size(); ++i)
                    if (rng() % 3 == 0)
                        sel.push_back(i);
                SelectRows(sel);
                p->DeleteSelected(false);
            }
            break;
        case 3: {
            std::vector<int> all;
            for (int i = 0; i < (int)p->rows.size(); ++i)
                all.push_back(i);
            ASSERT_TRUE(p->FSaveRows(all, file.c_str()));
            break;
        }
        case 4:
            // Until the first save step has run there is no file to merge.
            if (FFileExists(file))
                ASSERT_TRUE(p->FMergeFile(file.c_str()));
            break;
        case 5:
            // The deletion stays inside the document. With 30 lines it starts at 26 at most and
            // takes up to 3 lines, so it reaches index 28 and the last line survives.
            if (rng() % 2)
                ASSERT_TRUE(FDocInsertLineSz(pdocA, (int)(rng() % cln), "int z;"));
            else if (cln > 5)
                ASSERT_TRUE(FDocDeleteLines(pdocA, (int)(rng() % (cln - 3)), 1 + (int)(rng() % 3)));
            break;
        default:
            // Clears everything in only about one step in 70, so the list has time to grow between
            // clears.
            if (rng() % 10 == 0)
                Bml()->DeleteAll();
            break;
        }
        ++p->cStale;
        p->RebuildRows();
        ASSERT_EQ((int)p->rows.size(), Bml()->Count());
        std::set<std::string> names;
        for (int i = 0; i < Bml()->Count(); ++i) {
            const BookmarkRec* prec = Bml()->At(i);
            // Names are compared in lower case, so two that differ only in case count as a clash.
            std::string lower = prec->name;
            for (char& ch : lower)
                ch = (char)tolower((unsigned char)ch);
            ASSERT_TRUE(names.insert(lower).second) << prec->name;
            ASSERT_GE(p->RowOfName(prec->name), 0);
            ASSERT_LE(strlen(prec->comment), 255u);
            ASSERT_GE(prec->line, 0);
            // Checked only after line edits, and only for bookmarks that were inside the document
            // before the edit, recognized by name.
            if (op == 5 && prec->doc == pdocA && inside.count(prec->name))
                ASSERT_LT(prec->line, pdocA->cln);
        }
        for (int i = 0; i < (int)p->rows.size(); ++i) {
            std::string t = Text(i);
            ASSERT_FALSE(t.empty());
            // A comment may fill 255 characters by itself, so the row text has to be cut once the
            // letter and location are joined to it.
            ASSERT_LE(t.size(), 255u);
        }
    }
}

}  // namespace
