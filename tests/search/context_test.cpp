// context_test.cpp: the Context window over real source windows on parsed C documents: the clock
// and input rules of its idle pass, what it shows for the caret (definition, several matches and
// their list, the same location again, closed documents, large files from lists), the source
// window adaptor's lookups, the sources in order, the commands, the options dialog and the section.
#include "../desk/listfixture.h"
#include "dlgsteps.h"
#include "commands/cmdmisc.h"
#include "display/swchild.h"
#include "display/swcon.h"
#include "display/swdraw.h"
#include "display/swsel.h"
#include "doc/typing.h"
#include "search/cmdtrack.h"
#include "search/detailpal.h"
#include "search/srchconf.h"
#include "symbols/lookup.h"
#include "symbols/tgl.h"
#include "symbols/tll.h"
#include "toolbox/toolbar.h"
#include <fstream>
#include <typeinfo>

// A static data member needs one definition in the program. TestPanel's count is declared with the
// class and gets its storage, starting at zero, here.
int TestPanel::cLive;

namespace {

// Handed to NewDoc with each document, so its text is parsed as C and the symbol lookups below
// have definitions to find.
constexpr int ilangC = 1;

// The clock and the input idle time are plain globals because the panel takes them through
// function pointers that carry no state. A test moves time by assigning to them, so nothing here
// waits for real milliseconds.
DWORD tickNow = 100000;
uint32_t msSinceInput = 5000;
DWORD FakeTick() { return tickNow; }
uint32_t FakeSinceInput() { return msSinceInput; }

// A function-local static, so the list exists before the first hook call. It outlives each test,
// which is why SetUp clears it and some tests clear it again before the step whose messages they
// check.
std::vector<std::string>& LogLines()
{
    static std::vector<std::string> v;
    return v;
}
void NoteLog(const char* sz) { LogLines().push_back(sz); }
// The whole message must match exactly. A changed wording in the panel therefore fails the tests
// that expect it, and lets those that expect its absence pass unnoticed.
bool FLogged(const std::string& s)
{
    for (const std::string& l : LogLines())
        if (l == s)
            return true;
    return false;
}

// b.c defines f and one h; a.c defines the other h; c.c calls both and has a comment, a string,
// a structure variable and a macro with a member that does not exist.
const std::vector<std::string> linesA = {"int h(void)", "{", "    return 1;", "}"};
const std::vector<std::string> linesB = {"int f(int x)", "{", "    return x + 1;", "}", "int h(void)", "{",
                                         "    return 2;", "}"};
const std::vector<std::string> linesC = {
    "struct point { int x; int y; };",        // 0
    "#define ORIGIN zero",                    // 1
    "int computevalue(void)",                 // 2
    "{",                                      // 3
    "    struct point pt;",                   // 4
    "    /* f is called below */",            // 5
    "    const char* s = \"f here\";",        // 6
    "    int v = f(1) + h();",                // 7
    "    v += computevalue() + pt.x;",        // 8
    "    return ORIGIN.nothing;",             // 9
    "}",                                      // 10
    "int zz;",                                // 11
};

// Shared ground for the tests: three parsed documents, a source window on c.c only, a clock the
// test moves and a log it can read. a.c and b.c have no window of their own, so a view on them is
// the panel's doing.
class ContextTest : public ListDeskTest {
protected:
    Doc *pdocA = nullptr, *pdocB = nullptr, *pdocC = nullptr;
    Sw* pswC = nullptr;

    void SetUp() override
    {
        // The base fixture comes first because the documents and the window are made on its desk.
        // Options, clock and log hook are set before any document exists, so opening and parsing
        // already run under the test's own time.
        ListDeskTest::SetUp();
        ASSERT_TRUE(FStartDlgsWithList());
        ContextWindowOpts().SetDefaults();
        tickNow = 100000;
        msSinceInput = 5000;
        SetContextClockForTest(FakeTick, FakeSinceInput);
        LogLines().clear();
        SetContextLogHookForTest(NoteLog);
        pdocA = NewDoc("C:\\ctx\\a.c", linesA, ilangC);
        pdocB = NewDoc("C:\\ctx\\b.c", linesB, ilangC);
        pdocC = NewDoc("C:\\ctx\\c.c", linesC, ilangC);
        ASSERT_TRUE(pdocA && pdocB && pdocC);
        pswC = NewWindow(pdocC);
        ASSERT_TRUE(pswC);
    }
    void TearDown() override
    {
        // A test that stopped at a failed assertion may have left typed characters waiting. They
        // are committed while their document is still open, before the base fixture takes the desk
        // down.
        CommitTyping();
        // The hooks are process-wide and point into this test file, so they are taken out before
        // the next test, which may not expect a stopped clock.
        SetContextClockForTest(nullptr, nullptr);
        SetContextLogHookForTest(nullptr);
        ListDeskTest::TearDown();
        ContextWindowOpts().SetDefaults();
    }
    DetailPal* Open()
    {
        // EXPECT is used because an ASSERT returns without a value and cannot stand in a function
        // that returns one. The panel may thus come back null, and callers assert on it
        // themselves.
        EXPECT_TRUE(FEnsureContextWindow());
        DetailPal* p = DetailPal::Get();
        EXPECT_TRUE(p);
        if (p) {
            p->Show(true);
            if (p->phost)
                p->phost->ShowHost(true);
        }
        PumpLikeMainLoop(30);
        return p;
    }
    // The caret of c.c at (ln, ich), the focus in its window.
    void CaretAt(int32_t ln, int32_t ich)
    {
        // First and last position are the same, which makes an empty selection, that is a bare
        // caret. The focus is set as well because the source window adaptor answers for the window
        // the user is in.
        SwSetSel(pswC, ln, ich, ln, ich);
        SwSetFocus(pswC);
    }
    // One idle pass a little later, as the scheduler runs it.
    static void Pass(DetailPal* p, DWORD msLater = 1100)
    {
        // Time moves before the update, so a pass that runs stamps a new tick. The default of 1100
        // ms clears the once-a-second limit, while tests that pass 10 rely on the caret being
        // followed soon after input.
        tickNow += msLater;
        p->Update(false, false);
    }
    static std::string ShownName(DetailPal* p) { return p->locShown.info.sad.szName; }
    static std::string ShownPath(DetailPal* p) { return TagLocPath(&p->locShown); }
    static RECT ChildRect(DetailPal* p, HWND hwnd)
    {
        // Screen coordinates are mapped to the panel's client area, the RECT going through as two
        // points. Rectangles of sibling children can then be compared directly, wherever the host
        // stands.
        RECT rc;
        ::GetWindowRect(hwnd, &rc);
        ::MapWindowPoints(nullptr, p->hwnd, (POINT*)&rc, 2);
        return rc;
    }
};

TEST_F(ContextTest, CaretOnACallShowsTheDefinitionWithItsNameSelectedAfterTheInputDelay)
{
    DetailPal* p = Open();
    ASSERT_TRUE(p && p->psw);
    CaretAt(7, 12);   // on "f" of "f(1)"
    msSinceInput = 100;
    // Input only 100 ms ago is too fresh, so the pass leaves the panel empty and logs why. The
    // next one, with 260 ms of quiet, is accepted though the clock moved by just 10 ms.
    Pass(p);
    EXPECT_EQ(ShownName(p), "");
    EXPECT_TRUE(FLogged("time delay not passed"));
    msSinceInput = 260;
    Pass(p, 10);   // 250 ms after the last key: no second's wait while the caret is followed
    EXPECT_EQ(ShownName(p), "f");
    EXPECT_EQ(ShownPath(p), "C:\\ctx\\b.c");
    EXPECT_EQ(p->psw->pdoc, pdocB);
    EXPECT_EQ(p->psw->sel.lnFirst, 0);
    EXPECT_EQ(p->psw->sel.ichFirst, 4);
    EXPECT_EQ(p->psw->sel.ichLim, 5);
    EXPECT_FALSE(::IsWindowVisible(p->plb->hwnd));   // one match: no list
}

TEST_F(ContextTest, UpdatesFollowTheClockTheFocusTheLockAndTheHost)
{
    DetailPal* p = Open();
    ASSERT_TRUE(p);
    CaretAt(7, 12);
    msSinceInput = 2000;   // the user has left the caret: once a second at most
    Pass(p, 1100);
    // A pass that runs stores the current tick here and a refused one leaves it alone. The rows
    // below use this stamp to tell the two apart.
    DWORD tickPass = p->tickLastUpdate;
    EXPECT_EQ(tickPass, tickNow);
    // The clock is not reset between rows. After the refused 600 ms the next row stands 1600 ms
    // past the last update and runs. The later rows each add 2000 ms, so their refusal comes from
    // focus, lock or host and not from the time limit.
    struct Row {
        const char* what;
        DWORD msLater;
        bool fFocusPanel, fLocked, fTray;
        bool fRuns;
        const char* szLog;
    } rows[] = {
        {"within the second", 600, false, false, false, false, nullptr},
        {"a second on", 1000, false, false, false, true, nullptr},
        {"focus in the panel", 2000, true, false, false, false, nullptr},
        {"locked", 2000, false, true, false, false, nullptr},
        {"host in the tray", 2000, false, false, true, false, "Not Ready"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        LogLines().clear();
        if (r.fFocusPanel)
            ::SetFocus(p->hwnd);
        else
            SwSetFocus(pswC);
        ContextWindowOpts().IsLocked = r.fLocked;
        if (r.fTray)
            p->phost->SetMinimized(true);
        // Every row moves the clock forward, so a pass that ran cannot leave the same stamp by
        // chance.
        DWORD tickBefore = p->tickLastUpdate;
        Pass(p, r.msLater);
        EXPECT_EQ(p->tickLastUpdate != tickBefore, r.fRuns);
        if (r.szLog) {
            EXPECT_TRUE(FLogged(r.szLog));
        }
        // Host and lock are put back within the row, so each row tests a single obstacle.
        if (r.fTray)
            p->phost->SetMinimized(false);
        ContextWindowOpts().IsLocked = 0;
    }
}

TEST_F(ContextTest, UpdateIsDueAfterASecondOrOneAndAHalfWhileTypingWaits)
{
    DetailPal* p = Open();
    ASSERT_TRUE(p);
    CaretAt(4, 18);   // "pt": a variable of a structure, so the source asks to come back for it
    msSinceInput = 300;
    Pass(p, 10);
    ASSERT_EQ(ShownName(p), "computevalue.pt");
    ASSERT_TRUE(p->pdcLast == PdetconSw());
    // The due times are measured from the stamp of the last pass, not from the moment of the
    // question: 999 ms is too early and 1000 is due.
    DWORD t0 = p->tickLastUpdate;
    tickNow = t0 + 999;
    EXPECT_FALSE(p->FUpdateDue());
    tickNow = t0 + 1000;
    EXPECT_TRUE(p->FUpdateDue());
    // A typed character waits in the batch.
    CaretAt(11, 0);
    // With a character pending the limit moves to 1500 ms from the same stamp. Tick t0 + 1499,
    // which would have been due a moment ago, no longer is.
    ASSERT_EQ(TypeCharInSw(pswC, 'q'), 1);
    ASSERT_TRUE(FTypingPending());
    tickNow = t0 + 1499;
    EXPECT_FALSE(p->FUpdateDue());
    tickNow = t0 + 1500;
    EXPECT_TRUE(p->FUpdateDue());
    CommitTyping();
}

TEST_F(ContextTest, TwoMatchesAreListedBesideAWidePanelAndAboveATallOne)
{
    DetailPal* p = Open();
    ASSERT_TRUE(p);
    CaretAt(7, 19);   // "h"
    msSinceInput = 300;
    // The host's shape decides the layout. At 800 by 260 the list goes to the left of the view
    // with equal tops, at 330 by 520 it goes above with equal left edges.
    struct Row {
        RECT rcHost;
        bool fBeside;
    } rows[] = {{{0, 0, 800, 260}, true}, {{0, 0, 330, 520}, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.fBeside ? "wide" : "tall");
        // The host is docked again and then undocked, so both rows size a freshly floating host
        // and the second does not start from the layout of the first.
        deskMgr.DockHostByName("ContextPanelHost", -1);
        p->phost->Undock();
        p->phost->SetRect(&r.rcHost, true);
        PumpLikeMainLoop(30);
        SwSetFocus(pswC);
        // The caret is at the same "h" in both rows, and an unchanged caret alone brings no new
        // answer. Emptying the shown location and marking the panel dirty makes the pass fill and
        // lay out the list again.
        ClearTagLoc(&p->locShown);
        p->SetDirty();
        Pass(p, 1100);
        ASSERT_EQ(CTll(p->ptllShown), 2);
        ASSERT_TRUE(::IsWindowVisible(p->plb->hwnd));
        EXPECT_EQ(CLbItems(p->plb->hwnd), 2);
        // Measured only after the pass, because the list takes its room when there are two matches
        // to show.
        RECT rcList = ChildRect(p, p->plb->hwnd), rcView = ChildRect(p, p->psw->hwnd);
        if (r.fBeside) {
            EXPECT_LE(rcList.right, rcView.left);
            EXPECT_EQ(rcList.top, rcView.top);
        } else {
            EXPECT_LE(rcList.bottom, rcView.top);
            EXPECT_EQ(rcList.left, rcView.left);
        }
    }
    // The second row shown by selecting it.
    std::string firstPath = ShownPath(p);
    // The row is set and the panel is then told directly through OnCommand, with the list's own
    // control id and window. The test thus does not depend on the list sending a notification for
    // a selection made by code.
    LbSetCurSel(p->plb->hwnd, 1);
    p->OnCommand(1, ::GetDlgCtrlID(p->plb->hwnd), p->plb->hwnd);
    EXPECT_NE(ShownPath(p), firstPath);
    EXPECT_EQ(ShownName(p), "h");
}

TEST_F(ContextTest, TheSameLocationAgainReloadsNothingUnlessReparsed)
{
    DetailPal* p = Open();
    ASSERT_TRUE(p);
    TagLoc loc = {};
    Tgl* ptgl = nullptr;
    int i = -1;
    ASSERT_TRUE(FFindSymbolAtLine(pdocB, 2, &ptgl, &i));
    TagLocFromTgle(&loc, ptgl, i);
    loc.doc = pdocB;
    ASSERT_EQ(p->ShowCode(&loc, true), 1);
    // ShowCode returns 1 whether or not it loads anything, so its result cannot show that work was
    // saved. The load counter and the log message can.
    int cLoads = p->cShowLoads;
    // Each call gets a copy, so nothing ShowCode might write to its argument can change the
    // location it is compared with next time.
    TagLoc again = loc;
    EXPECT_EQ(p->ShowCode(&again, true), 1);
    EXPECT_EQ(p->cShowLoads, cLoads);
    EXPECT_TRUE(FLogged("ShowCode: tlu same"));
    // A parse can move symbols, so the shown document's parse marks the panel dirty and the same
    // location is loaded once more. That load clears the mark again.
    ContextWindowDocParsed(pdocB);
    EXPECT_TRUE(p->fDirty);
    again = loc;
    EXPECT_EQ(p->ShowCode(&again, true), 1);
    EXPECT_EQ(p->cShowLoads, cLoads + 1);
    EXPECT_FALSE(p->fDirty);
    // Another document's parse leaves it alone.
    ContextWindowDocParsed(pdocA);
    EXPECT_FALSE(p->fDirty);
}

TEST_F(ContextTest, ClosingDocumentsLetsGoOfThemAndLaterCommandsTouchNone)
{
    DetailPal* p = Open();
    ASSERT_TRUE(p);
    CaretAt(7, 19);   // "h": a.c and b.c listed
    msSinceInput = 300;
    Pass(p, 10);
    ASSERT_EQ(CTll(p->ptllShown), 2);
    Doc* pdocShown = p->locShown.doc;
    // Either file may come first in the list, and the test does not fix which. It works out the
    // other document from the shown one and then finds that one's row.
    ASSERT_TRUE(pdocShown == pdocA || pdocShown == pdocB);
    Doc* pdocOther = pdocShown == pdocA ? pdocB : pdocA;
    int iOther = PlocAt(p->ptllShown, 0)->doc == pdocOther ? 0 : 1;
    ASSERT_EQ(PlocAt(p->ptllShown, iOther)->doc, pdocOther);
    ASSERT_TRUE(FCloseDoc(pdocOther, false));
    // The row stays in the list and only its document pointer is cleared. Row indexes therefore
    // remain valid, and code that walks the list must accept a null doc.
    EXPECT_EQ(PlocAt(p->ptllShown, iOther)->doc, nullptr);
    EXPECT_EQ(p->locShown.doc, pdocShown);
    EXPECT_EQ(p->psw->pdoc, pdocShown);
    ASSERT_TRUE(FCloseDoc(pdocShown, false));
    EXPECT_EQ(ShownName(p), "");
    // The view still needs a document, so it moves to a different one, with a single line. The
    // empty title goes with the cleared location.
    EXPECT_NE(p->psw->pdoc, pdocShown);
    EXPECT_EQ(p->psw->pdoc->cln, 1);
    char szTitle[256];
    p->GetTitle(szTitle, sizeof szTitle);
    EXPECT_STREQ(szTitle, "");
    for (int i = 0; i < CTll(p->ptllShown); ++i)
        EXPECT_EQ(PlocAt(p->ptllShown, i)->doc, nullptr);
    // The adaptor remembers its last reference separately from what the panel shows. Left
    // uncleared, it would hold a freed document until the next lookup.
    EXPECT_TRUE(PdetconSw()->trefLast.doc != pdocShown && PdetconSw()->trefLast.doc != pdocOther);
    // Nothing shown: the commands that need a location refuse, history and the list stay sound.
    for (int cmd : {761, 762, 836, 447})
        EXPECT_EQ(ContextWindowCmd(cmd), 0) << cmd;
    // The result tells the cases apart: 352 gives 0 after a real jump, as the lock and history
    // test shows, and 1 here where there is no location to jump to.
    EXPECT_EQ(ContextWindowCmd(352), 1);
    EXPECT_EQ(ContextWindowCmd(864), 2);
}

TEST_F(ContextTest, ALargeUnopenedFileFromAListIsNotShown)
{
    DetailPal* p = Open();
    ASSERT_TRUE(p);
    char szDir[MAX_PATH];
    ASSERT_TRUE(::GetTempPathA(sizeof szDir, szDir));
    // The two sizes lie on either side of the limit. 1048576 bytes, one mebibyte, is still shown,
    // and a single byte more is refused.
    struct Row {
        int64_t cb;
        bool fShown;
    } rows[] = {{1048577, false}, {1048576, true}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.cb);
        std::string path = std::string(szDir) + "ctxbig" + std::to_string(r.cb) + ".c";
        {
            std::ofstream f(path, std::ios::binary);
            std::string line(63, 'x');
            line += '\n';
            int64_t left = r.cb;
            while (left > 0) {
                // The last write is cut to what remains, so the file has exactly the wanted size.
                // 1048576 is 16384 full lines of 64 bytes, and the larger file ends with one extra
                // "x".
                int64_t n = std::min<int64_t>(left, (int64_t)line.size());
                f.write(line.data(), n);
                left -= n;
            }
        }
        TagLoc loc;
        TagLocFromFile(&loc, path.c_str(), -1, false);
        // The flag marks the location as coming from a list, which is the case the size limit is
        // tested for. ShowCode returns 1 for both files, so path and log have to tell whether it
        // was shown.
        loc.grf |= fLocListItem;
        LogLines().clear();
        EXPECT_EQ(p->ShowCode(&loc, true), 1);
        // Paths are compared without regard to case, as Windows file names are, because the shown
        // path need not keep the spelling that was passed in.
        EXPECT_EQ(_stricmp(ShownPath(p).c_str(), path.c_str()) == 0, r.fShown);
        EXPECT_EQ(FLogged("ShowCode: file too big"), !r.fShown);
        // The panel lets go of the document before the file under it is deleted. The next row then
        // starts without the previous file in the view.
        p->ReleaseShownDoc();
        ::DeleteFileA(path.c_str());
    }
}

// A line near the longest kept and text outside the basic plane before the name: the call is still
// found; a caret past the end of its line is only survived.
TEST_F(ContextTest, OddLinesStillLeadToTheDefinition)
{
    DetailPal* p = Open();
    ASSERT_TRUE(p);
    // The padding is cchLineMax - 10 spaces and the call adds five characters, which leaves the
    // line five short of the limit with the name near its very end.
    const std::string longLine = std::string(cchLineMax - 10, ' ') + "f(2);";
    // Columns count bytes. The emoji takes four and the accented letter two, so find gives 14 for
    // the "f". Counted in UTF-16 units it would be 11, and a mix of the two would put the caret in
    // the wrong place.
    const std::string wideLine = "/* \xF0\x9F\x98\x80 \xC3\xA9 */ f(3);";
    Doc* pdocD = NewDoc("C:\\ctx\\d.c", {"void d(void)", "{", longLine, wideLine, "    f(5);", "}"}, ilangC);
    ASSERT_TRUE(pdocD);
    Sw* pswD = NewWindow(pdocD);
    ASSERT_TRUE(pswD);
    struct Row {
        int32_t ln, ich;
        bool fCheck;   // false: past the end, nothing asked but surviving
    } rows[] = {
        {2, (int32_t)longLine.find('f'), true},
        {3, (int32_t)wideLine.find('f'), true},
        {4, 100000, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.ln);
        // All calls lead to the same f in b.c. Without emptying the panel, the second row would
        // pass on the result of the first even if its own lookup failed.
        p->ShowEmpty();
        SwSetSel(pswD, r.ln, r.ich, r.ln, r.ich);
        SwSetFocus(pswD);
        Pass(p);
        if (r.fCheck) {
            EXPECT_EQ(ShownName(p), "f");
            EXPECT_EQ(ShownPath(p), "C:\\ctx\\b.c");
        }
    }
}

// Symbols of a project's documents carry the virtual bit too: only a virtual file's are held back.
TEST_F(ContextTest, OnlyAVirtualFilesSymbolsAreHeldBack)
{
    DetailPal* p = Open();
    ASSERT_TRUE(p);
    for (bool fVirtualFile : {false, true}) {
        SCOPED_TRACE(fVirtualFile);
        p->ShowEmpty();
        DocSetVirtualFile(pdocA, fVirtualFile);
        TagLoc loc;
        TagLocFromFile(&loc, "C:\\ctx\\a.c", -1, false);
        // The symbol's virtual bit is set in both rounds and only the document's flag changes. The
        // refusal can therefore come from the document alone.
        loc.info.grf |= fSadiVirtual;
        LogLines().clear();
        EXPECT_EQ(p->ShowCode(&loc, true), 1);
        EXPECT_EQ(ShownPath(p) == "C:\\ctx\\a.c", !fVirtualFile);
        EXPECT_EQ(FLogged("ShowCode: not updated - virtual symbols"), fVirtualFile);
    }
    DocSetVirtualFile(pdocA, false);
}

// The source-window adaptor, asked directly as the pass asks it.
TEST_F(ContextTest, SourceWindowAdaptorLooksUpOnlyWhatANewCaretPositionNeeds)
{
    DetailPal* p = Open();
    ASSERT_TRUE(p);
    DetConSw* pcon = PdetconSw();
    ASSERT_TRUE(pcon);
    Tll* ptll = TllCreate();
    ASSERT_TRUE(ptll);
    // Asks the adaptor and shows its first answer, as a pass would, because later answers depend
    // on what the panel shows. The list is emptied first since GetLocations appends. The result
    // has three meanings: false for nothing new, true with rows, and true with an empty list.
    auto ask = [&](int32_t ln, int32_t ich) {
        CaretAt(ln, ich);
        TllDeleteAt(ptll, 0, CTll(ptll));
        pcon->powner = p;
        pcon->fInterruptible = false;
        bool f = pcon->GetLocations(ptll);
        if (f && CTll(ptll) > 0) {
            // Copied out of the list, so the location handed to ShowCode does not depend on the
            // list's storage.
            TagLoc loc = *PlocAt(ptll, 0);
            p->ShowCode(&loc, true);
        }
        return f;
    };
    // Moving within one identifier looks nothing up again.
    ASSERT_TRUE(ask(8, 9));   // "computevalue"
    EXPECT_EQ(std::string(PlocAt(ptll, 0)->info.sad.szName), "computevalue");
    // The counter is what separates a skipped lookup from one that ran and found nothing, since
    // both make GetLocations return false.
    int c = CDetConSwLookups();
    EXPECT_FALSE(ask(8, 14));
    EXPECT_EQ(CDetConSwLookups(), c);
    // A comment and a string keep what is shown while tracking stays out of them.
    std::string shown = ShownName(p);
    EXPECT_FALSE(ask(5, 7));    // "f" in the comment
    EXPECT_FALSE(ask(6, 22));   // "f" in the string, after it
    EXPECT_EQ(ShownName(p), shown);
    // A string position asked first with strings tracked is looked up.
    EXPECT_FALSE(ask(5, 7));
    ContextWindowOpts().tracking.InStrings = 1;
    ASSERT_TRUE(ask(6, 21));
    EXPECT_EQ(std::string(PlocAt(ptll, 0)->info.sad.szName), "f");
    ContextWindowOpts().tracking.InStrings = 0;
    // Tracking off claims the moment with nothing to show.
    ContextWindowOpts().tracking.tracktype = 0;
    EXPECT_TRUE(ask(7, 12));
    EXPECT_EQ(CTll(ptll), 0);
    ContextWindowOpts().tracking.tracktype = 1;
    // An unknown member of a macro: the macro stands for it.
    ASSERT_TRUE(ask(9, 19));   // "nothing" of ORIGIN.nothing
    EXPECT_EQ(std::string(PlocAt(ptll, 0)->info.sad.szName), "ORIGIN");
    FreeTll(ptll);
}

TEST_F(ContextTest, BaseStructureFollowsAtMostEveryHalfSecond)
{
    DetailPal* p = Open();
    ASSERT_TRUE(p);
    DetConSw* pcon = PdetconSw();
    Tll* ptll = TllCreate();
    ASSERT_TRUE(ptll && pcon);
    CaretAt(4, 18);   // "pt"
    pcon->powner = p;
    // The first answer is the variable itself, and its time starts the half second. At 499 ms the
    // adaptor returns false without a lookup, at 500 it goes on to the variable's structure.
    ASSERT_TRUE(pcon->GetLocations(ptll));
    TagLoc loc = *PlocAt(ptll, 0);
    ASSERT_EQ(p->ShowCode(&loc, true), 1);
    ASSERT_EQ(ShownName(p), "computevalue.pt");
    int c = CDetConSwLookups();
    tickNow += 499;
    TllDeleteAt(ptll, 0, CTll(ptll));
    EXPECT_FALSE(pcon->GetLocations(ptll));
    EXPECT_EQ(CDetConSwLookups(), c);
    tickNow += 1;
    TllDeleteAt(ptll, 0, CTll(ptll));
    ASSERT_TRUE(pcon->GetLocations(ptll));
    EXPECT_EQ(std::string(PlocAt(ptll, 0)->info.sad.szName), "point");
    // The kind is checked along with the name, so that the step is known to end at the structure
    // and not at something else called point.
    EXPECT_EQ(PlocAt(ptll, 0)->info.tt, ttStructure);
    loc = *PlocAt(ptll, 0);
    ASSERT_EQ(p->ShowCode(&loc, true), 1);
    // Shown as the base structure: no further step.
    tickNow += 600;
    TllDeleteAt(ptll, 0, CTll(ptll));
    EXPECT_FALSE(pcon->GetLocations(ptll));
    FreeTll(ptll);
}

TEST_F(ContextTest, TypingWithCompletionOffLooksUpQuicklyAndNotAtALineStart)
{
    DetailPal* p = Open();
    ASSERT_TRUE(p);
    DetConSw* pcon = PdetconSw();
    Tll* ptll = TllCreate();
    ASSERT_TRUE(ptll && pcon);
    // The option is global and not part of the context window's defaults, so TearDown does not
    // restore it. The test saves it and puts it back itself.
    int32_t fAutoSaved = EditOpts().UseAutoComplete;
    EditOpts().UseAutoComplete = 0;
    CaretAt(11, 0);
    ASSERT_EQ(TypeCharInSw(pswC, 'c'), 1);
    ASSERT_EQ(TypeCharInSw(pswC, 'o'), 1);
    ASSERT_TRUE(FTypingPending());
    pcon->powner = p;
    int c = CDetConSwLookups();
    pcon->GetLocations(ptll);
    // With completion off, pending text gets the quick lookup and not the full one. It still
    // counts as one lookup.
    EXPECT_TRUE(pcon->fQuick);
    EXPECT_FALSE(pcon->fFull);
    EXPECT_EQ(CDetConSwLookups(), c + 1);
    // The selection fields are written directly instead of through SwSetSel, which keeps this a
    // pure change of position with the two typed characters still in the batch.
    pswC->sel.ichFirst = pswC->sel.ichLim = 0;   // the caret at the line start, the batch waiting
    c = CDetConSwLookups();
    EXPECT_FALSE(pcon->GetLocations(ptll));
    EXPECT_EQ(CDetConSwLookups(), c);
    EditOpts().UseAutoComplete = 1;
    // Column 2 is just behind the typed "co", where the caret stood before it was moved to the
    // line start.
    pswC->sel.ichFirst = pswC->sel.ichLim = 2;
    pcon->GetLocations(ptll);
    EXPECT_TRUE(pcon->fFull);
    EditOpts().UseAutoComplete = fAutoSaved;
    CommitTyping();
    FreeTll(ptll);
}

TEST_F(ContextTest, FourteenSourcesInOrderAndTheWindowListDescribesItsRow)
{
    DetailPal* p = Open();
    ASSERT_TRUE(p);
    ASSERT_EQ(p->cSources, 14);
    // Order is part of the contract, since other tests pick a source by its index: 0 is the source
    // window, 1 the Window List, 3 the bookmarks and 7 the symbol pane. typeid on the dereferenced
    // pointer gives the object's real class.
    const std::type_info* rgti[] = {&typeid(DetConSw),          &typeid(DetConWinPal),   &typeid(DetConClip),
                                    &typeid(DetConBookPal),     &typeid(DetConAutoComp), &typeid(DetConRelPal),
                                    &typeid(DetConDirDiff),     &typeid(DetConSmw),      &typeid(DetConProjFileBrowser),
                                    &typeid(DetConSymListPal),  &typeid(DetConSymListPal), &typeid(DetConSymListPal),
                                    &typeid(DetConSymListPal),  &typeid(DetConTemplate)};
    for (int i = 0; i < 14; ++i)
        EXPECT_TRUE(typeid(*p->rgpdc[i]) == *rgti[i]) << i;
    int kinds[4];
    // Indexes 9 to 12 share one class, so their types cannot show a swap. Their kinds, 0, 4, 2 and
    // 3 in that order, can.
    for (int i = 0; i < 4; ++i)
        kinds[i] = static_cast<DetConSymListPal*>(p->rgpdc[9 + i])->kind;
    EXPECT_EQ(std::vector<int>(kinds, kinds + 4), (std::vector<int>{0, 4, 2, 3}));
    // The Window List with the focus: its row's file, at the row's caret line.
    pswC->sel.lnFirst = pswC->sel.lnLast = 7;
    ASSERT_EQ(WinPalCmd(636), 0);
    PumpLikeMainLoop(30);
    WinPal* pwp = WinPal::Get();
    ASSERT_TRUE(pwp && pwp->FIsVisible());
    pwp->Update(false, false);
    int row = -1;
    // The row is searched by document because the order of the Window List is not something this
    // test should depend on.
    for (size_t i = 0; i < pwp->rows.size(); ++i)
        if (pwp->rows[i].pdoc == pdocC)
            row = (int)i;
    ASSERT_GE(row, 0);
    LbSetCurSel(pwp->plbw->hwnd, row);
    ::SetFocus(pwp->plbw->hwnd);
    ASSERT_TRUE(WinPal::FFocusInPanel());
    Pass(p, 1100);
    EXPECT_EQ(p->pdcLast, p->rgpdc[1]);
    EXPECT_EQ(p->locShown.info.tt, ttFile);
    EXPECT_EQ(p->psw->pdoc, pdocC);
    EXPECT_EQ(p->psw->sel.lnFirst, 7);
    char szSub[256] = "";
    if (p->szSubtitle)
        snprintf(szSub, sizeof szSub, "%s", p->szSubtitle);
    char szWant[256];
    snprintf(szWant, sizeof szWant, "at line 8 - total %d lines; %d bytes", (int)pdocC->cln, (int)CbOfDoc(pdocC));
    EXPECT_STREQ(szSub, szWant);
    char szTitle[256];
    p->GetTitle(szTitle, sizeof szTitle);
    EXPECT_STREQ(szTitle, "c.c");
}

TEST_F(ContextTest, SameTagLocComparesKindExtentNamePathAndInstances)
{
    TagLoc base;
    ClearTagLoc(&base);
    SadSetQualName(&base.info.sad, "ns.f", 0);
    snprintf(base.info.sad.szPath, sizeof base.info.sad.szPath, "%s", "C:\\w\\a.c");
    base.info.lnFirst = 3, base.info.ichFirst = 0, base.info.lnName = 3, base.info.ichName = 4;
    // Each edit changes one field of a fresh copy of base, so a wrong answer points to that field.
    // Case differences in path or name and the line count must not matter. Kind, extent, name
    // position, path letters and instance must.
    struct Row {
        const char* what;
        void (*edit)(TagLoc*);
        bool fSame;
    } rows[] = {
        {"itself", [](TagLoc*) {}, true},
        {"path case", [](TagLoc* p) { p->info.sad.szPath[3] = 'W'; }, true},
        {"name case", [](TagLoc* p) { p->info.sad.szName[0] = 'N'; }, true},
        {"another line count", [](TagLoc* p) { p->info.cln = 9; }, true},
        {"file against symbol", [](TagLoc* p) { p->info.tt = ttFile; }, false},
        {"extent start", [](TagLoc* p) { p->info.ichFirst = 1; }, false},
        {"name line", [](TagLoc* p) { p->info.lnName = 4; }, false},
        {"path", [](TagLoc* p) { p->info.sad.szPath[5] = 'b'; }, false},
        {"instance", [](TagLoc* p) { p->info.sad.rgInstance[1] = 2; }, false},
    };
    for (const Row& r : rows) {
        TagLoc other = base;
        r.edit(&other);
        EXPECT_EQ(FSameTagLoc(&base, &other), r.fSame) << r.what;
    }
}

TEST_F(ContextTest, LockToggleHistoryAndPanelCommands)
{
    DetailPal* p = Open();
    ASSERT_TRUE(p && p->ptb);
    // Reads the button's state from the toolbar itself, since the option could change without the
    // button following.
    auto checked = [&] { return ::SendMessageW(p->ptb->hwnd, TB_ISBUTTONCHECKED, 358, 0) != 0; };
    EXPECT_EQ(ContextWindowCmd(358), 0);
    EXPECT_TRUE(ContextWindowOpts().IsLocked);
    EXPECT_TRUE(checked());
    EXPECT_EQ(ContextWindowCmd(358), 0);
    EXPECT_FALSE(ContextWindowOpts().IsLocked);
    EXPECT_FALSE(checked());
    // Three shown locations, then Back and Forward walk them without wrapping.
    const char* names[] = {"h", "f", "h"};
    Doc* rgdoc[] = {pdocA, pdocB, pdocB};
    int lines[] = {2, 2, 6};
    int32_t lnShown[3];
    for (int i = 0; i < 3; ++i) {
        Tgl* ptgl = nullptr;
        int k = -1;
        ASSERT_TRUE(FFindSymbolAtLine(rgdoc[i], lines[i], &ptgl, &k));
        TagLoc loc;
        ClearTagLoc(&loc);
        TagLocFromTgle(&loc, ptgl, k);
        loc.doc = rgdoc[i];
        ASSERT_EQ(p->ShowCode(&loc, true), 1);
        ASSERT_EQ(ShownName(p), names[i]);
        lnShown[i] = p->locShown.info.lnFirst;
    }
    // Entries 1 and 2 are both in b.c. With equal first lines, the walk below could not tell a
    // step that worked from one that did nothing.
    ASSERT_NE(lnShown[1], lnShown[2]);
    // The walk starts at the newest entry, 2. Forward stays there, Back goes to 1 and 0 and then
    // stays at 0, and Forward returns to 1 and 2 and stays. Both ends are tried, so a wrap would
    // show.
    struct Step {
        int cmd;
        int i;   // the entry shown after it
    } steps[] = {{762, 2}, {761, 1}, {761, 0}, {761, 0}, {762, 1}, {762, 2}, {762, 2}};
    for (const Step& s : steps) {
        EXPECT_EQ(ContextWindowCmd(s.cmd), 0);
        EXPECT_EQ(p->locShown.doc, rgdoc[s.i]) << s.cmd;
        EXPECT_EQ(p->locShown.info.lnFirst, lnShown[s.i]) << s.cmd;
    }
    // 349 hides the panel and shows it again.
    EXPECT_EQ(ContextWindowCmd(349), 0);
    PumpLikeMainLoop(20);
    EXPECT_FALSE(p->FIsVisible());
    EXPECT_FALSE(ContextWindowOpts().IsVisible);
    EXPECT_EQ(ContextWindowCmd(349), 0);
    PumpLikeMainLoop(20);
    // Hiding keeps the panel object, so p and the location it shows are still valid after the
    // second toggle and the jump below can use them.
    ASSERT_EQ(DetailPal::Get(), p);
    EXPECT_TRUE(p->FIsVisible());
    EXPECT_TRUE(ContextWindowOpts().IsVisible);
    // 352 jumps to the shown location in a source window.
    EXPECT_EQ(ContextWindowCmd(352), 0);
    PumpLikeMainLoop(20);
    ASSERT_TRUE(PswCurrent());
    EXPECT_EQ(PswCurrent()->pdoc, pdocB);
    // The jump goes to the line of the name, which need not be the first line of the symbol's
    // extent.
    EXPECT_EQ(PswCurrent()->sel.lnFirst, p->locShown.info.lnName);
}

TEST_F(ContextTest, OptionsDialogClampsTheScaleAndCancelRestores)
{
    // 5 and 5000 lie outside the range and come back as its ends, 10 and 1000. 250 shows that a
    // value inside it is not touched.
    struct Row {
        const char* szScale;
        int expected;
    } rows[] = {{"5", 10}, {"5000", 1000}, {"250", 250}};
    constexpr int keyFirstMatch = 24, keyBaseStructure = 25, keyScale = 30;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.szScale);
        // A click flips the check box, so every row has to begin with FirstMatchOnly off. Without
        // the reset the second row would turn it off again.
        ContextWindowOpts().SetDefaults();
        int result = RunWithDlgSteps({[&](DlgRunState* prs) {
                                          ::SetWindowTextA(HwndOfDlgKey(prs, keyScale), r.szScale);
                                          ::SendMessageW(HwndOfDlgKey(prs, keyFirstMatch), BM_CLICK, 0, 0);
                                      },
                                      [](DlgRunState* prs) { PressDlgKey(prs, dlgKeyOk); }},
                                     [] { return ContextWindowOptionsDialog(); });
        EXPECT_EQ(result, 0);
        EXPECT_EQ(ContextWindowOpts().PercentScale, r.expected);
        EXPECT_EQ(ContextWindowOpts().FirstMatchOnly, 1);
    }
    ContextWindowOpts().SetDefaults();
    // 150 differs both from the typed 300 and from the clamped ends, so finding it afterwards
    // shows that Cancel stored nothing.
    ContextWindowOpts().PercentScale = 150;
    int result = RunWithDlgSteps({[&](DlgRunState* prs) {
                                      ::SetWindowTextA(HwndOfDlgKey(prs, keyScale), "300");
                                      ::SendMessageW(HwndOfDlgKey(prs, keyBaseStructure), BM_CLICK, 0, 0);
                                  },
                                  [](DlgRunState* prs) { PressDlgKey(prs, dlgKeyCancel); }},
                                 [] { return ContextWindowOptionsDialog(); });
    EXPECT_EQ(result, 2);
    EXPECT_EQ(ContextWindowOpts().PercentScale, 150);
    EXPECT_EQ(ContextWindowOpts().ShowBaseStructure, 1);
}

TEST_F(ContextTest, TrackingOptionsDialogOkStoresAndCancelKeeps)
{
    constexpr int keyEnclosing = 13, keyComments = 14, keyAnyFile = 16;
    // The same edits are made twice, first cancelled and then accepted. Had Cancel stored them,
    // the second run would start from changed boxes and its clicks would undo them. Strings are
    // not clicked and must stay 0.
    TrackingOptions to{1, 0, 0, 0};
    auto edit = [](DlgRunState* prs) {
        ::SendMessageW(HwndOfDlgKey(prs, keyEnclosing), BM_CLICK, 0, 0);
        ::SendMessageW(HwndOfDlgKey(prs, keyComments), BM_CLICK, 0, 0);
        ::SendMessageW(HwndOfDlgKey(prs, keyAnyFile), BM_CLICK, 0, 0);
    };
    EXPECT_EQ(RunWithDlgSteps({edit, [](DlgRunState* prs) { PressDlgKey(prs, dlgKeyCancel); }},
                              [&] { return TrackingOptionsDialog(&to); }),
              2);
    EXPECT_EQ(to.tracktype, 1);
    EXPECT_EQ(to.InComments, 0);
    EXPECT_EQ(RunWithDlgSteps({edit, [](DlgRunState* prs) { PressDlgKey(prs, dlgKeyOk); }},
                              [&] { return TrackingOptionsDialog(&to); }),
              0);
    EXPECT_EQ(to.tracktype, 2);
    EXPECT_EQ(to.InComments, 1);
    EXPECT_EQ(to.InStrings, 0);
    EXPECT_EQ(to.InAnyFile, 1);
}

TEST_F(ContextTest, SectionRoundTripsAndMissingPartsReadAsTheirDefaults)
{
    ContextWindowOptions& o = ContextWindowOpts();
    o.SetDefaults();
    // The values are chosen to differ from the defaults where those are known, so that a field
    // lost in writing or reading shows up after SetDefaults.
    o.IsVisible = 1, o.IsLocked = 1, o.IsMonoFontView = 1, o.ViewLineNumbers = 1, o.ShowOverview = 1;
    o.PercentScale = 175, o.ShowBaseStructure = 0, o.BackColor = RGB(10, 20, 30);
    o.tracking = {2, 1, 0, 1};
    XmlNode* psec = XmlNode::Create("ContextWindow");
    ASSERT_TRUE(psec);
    ASSERT_EQ(FWriteSearchSection(SearchSection::ContextWindow, psec), 1);
    ContextWindowOptions written = o;
    // Wipes the live options between writing and reading. Otherwise the checks would find the old
    // values even if the section had brought nothing back.
    o.SetDefaults();
    ReadSearchSection(SearchSection::ContextWindow, psec);
    EXPECT_EQ(o.IsVisible, 1);
    EXPECT_EQ(o.IsLocked, 1);
    EXPECT_EQ(o.IsMonoFontView, 1);
    EXPECT_EQ(o.ViewLineNumbers, 1);
    EXPECT_EQ(o.ShowOverview, 1);
    EXPECT_EQ(o.PercentScale, 175);
    EXPECT_EQ(o.ShowBaseStructure, 0);
    EXPECT_EQ(o.BackColor, written.BackColor);
    EXPECT_EQ(memcmp(&o.tracking, &written.tracking, sizeof o.tracking), 0);
    EXPECT_EQ(o.ListDisplay.rgbText, written.ListDisplay.rgbText);
    EXPECT_EQ(o.ListDisplay.rgbBack, written.ListDisplay.rgbBack);
    // Nothing stored but a scale out of range.
    psec->Delete();
    XmlNode* pbare = XmlNode::Create("ContextWindow");
    ASSERT_TRUE(pbare && pbare->FAddAttrInt("PercentScale", 5));
    // The options still hold the values read above: locked, no base structure, tracking type 2. A
    // missing part must therefore overwrite them with its default, not leave them. The stored
    // scale of 5 is raised to 10, the same lower end as in the dialog.
    o.ReadXml(pbare);
    EXPECT_EQ(o.PercentScale, 10);
    EXPECT_EQ(o.ShowBaseStructure, 1);
    EXPECT_EQ(o.tracking.tracktype, 1);
    EXPECT_EQ(o.tracking.InComments, 0);
    EXPECT_EQ(o.tracking.InStrings, 0);
    EXPECT_EQ(o.tracking.InAnyFile, 0);
    EXPECT_EQ(o.IsLocked, 0);
    pbare->Delete();
}

}  // namespace

namespace {

TEST_F(ContextTest, AClickOnASymbolOfTheViewShowsItAndADoubleClickJumps)
{
    DetailPal* p = Open();
    ASSERT_TRUE(p && p->psw);
    CaretAt(7, 12);   // f
    msSinceInput = 300;
    Pass(p, 10);
    ASSERT_EQ(ShownName(p), "f");
    // The view has just changed to b.c, so it is brought up to date before pixel positions are
    // taken from it.
    SwUpdateDisplay(p->psw, 0);
    // "    return x + 1;": the x, a parameter of f.
    int x = SwXOfIch(p->psw, 2, 11) + 2, y = YOfLine(p->psw, 2) + 2;
    ::SendMessageW(p->psw->hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    ::SendMessageW(p->psw->hwnd, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    // The shown name may be qualified, as "computevalue.pt" is elsewhere, so only the "x" in it is
    // looked for.
    EXPECT_NE(ShownName(p).find("x"), std::string::npos) << ShownName(p);
    // Two entries, f from the caret and x from the click, show that a click in the view goes into
    // the history like any other shown location.
    EXPECT_EQ(p->iHistoryMax, 2);
    ASSERT_TRUE(p->FHasFocus());
    ::SendMessageW(p->psw->hwnd, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(x, y));
    PumpLikeMainLoop(20);
    ASSERT_TRUE(PswCurrent());
    EXPECT_EQ(PswCurrent()->pdoc, pdocB);
    EXPECT_EQ(PswCurrent()->sel.lnFirst, p->locShown.info.lnName);
}

}  // namespace

namespace {

// Random steps against the one rule that matters most: nothing the panel holds names a closed
// document, and what it shows is an open one.
TEST_F(ContextTest, RandomStepsNeverLeaveAPointerToAClosedDocument)
{
    DetailPal* p = Open();
    ASSERT_TRUE(p);
    msSinceInput = 300;
    // A fixed seed makes every run take the same steps, so the step number in a failure's trace is
    // enough to reach it again.
    uint32_t seed = 12345;
    auto rnd = [&](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        // The low bits of such a generator repeat after short periods, so the result is taken from
        // the upper half. The argument must not be zero, as it is the divisor.
        return (seed >> 16) % n;
    };
    // A caret for each kind of answer: one match, two matches, a function, a structure variable, a
    // comment, an unknown member of a macro, a structure's name and the start of a line outside
    // any function.
    const std::pair<int32_t, int32_t> carets[] = {{7, 12}, {7, 19}, {8, 9}, {4, 18}, {5, 7}, {9, 19}, {0, 8}, {11, 0}};
    for (int step = 0; step < 300; ++step) {
        SCOPED_TRACE(step);
        switch (rnd(8)) {
        case 0:
        case 1: {
            auto [ln, ich] = carets[rnd(8)];
            CaretAt(ln, ich);
            Pass(p, rnd(2) ? 10 : 1100);
            break;
        }
        case 2: {
            // A reference to the member, so reopening stores the new pointer in the fixture.
            // Comparing its address with pdocA's tells which file it is even when the old document
            // is gone.
            Doc*& pdoc = rnd(2) ? pdocA : pdocB;
            bool fIsA = &pdoc == &pdocA;
            // Closing does not reset the member, so its value alone says nothing about the
            // document. Only this question decides whether to close it or open it anew.
            if (FDocStillOpen(pdoc)) {
                ASSERT_TRUE(FCloseDoc(pdoc, false));
            } else {
                pdoc = NewDoc(fIsA ? "C:\\ctx\\a.c" : "C:\\ctx\\b.c", fIsA ? linesA : linesB, ilangC);
                ASSERT_TRUE(pdoc);
            }
            break;
        }
        case 3: ContextWindowCmd(rnd(2) ? 761 : 762); break;
        case 4:
            // The list is used only when it has several matches, and this also keeps a zero count
            // from reaching rnd.
            if (CTll(p->ptllShown) > 1) {
                LbSetCurSel(p->plb->hwnd, (int)rnd(CTll(p->ptllShown)));
                p->OnCommand(1, ::GetDlgCtrlID(p->plb->hwnd), p->plb->hwnd);
            }
            break;
        case 5: ContextWindowDocParsed(rnd(2) ? pdocB : pdocC); break;
        case 6: ContextWindowCmd(358); break;
        case 7: p->SetDirty(); break;
        }
        // Checked after every step. The view must have an open document at all times, while the
        // shown location, the listed rows and the adaptor's last reference may also hold null.
        ASSERT_TRUE(FDocStillOpen(p->psw->pdoc));
        ASSERT_TRUE(!p->locShown.doc || FDocStillOpen(p->locShown.doc));
        for (int i = 0; i < CTll(p->ptllShown); ++i)
            ASSERT_TRUE(!PlocAt(p->ptllShown, i)->doc || FDocStillOpen(PlocAt(p->ptllShown, i)->doc)) << i;
        ASSERT_TRUE(!PdetconSw()->trefLast.doc || FDocStillOpen(PdetconSw()->trefLast.doc));
    }
    ContextWindowOpts().IsLocked = 0;
}

}  // namespace

namespace {

TEST_F(ContextTest, DeletingTheShownFileClosesTheDocumentOpenedForTheViewWithoutAsking)
{
    DetailPal* p = Open();
    ASSERT_TRUE(p);
    char szDir[MAX_PATH];
    ASSERT_TRUE(::GetTempPathA(sizeof szDir, szDir));
    std::string path = std::string(szDir) + "ctxshown.c";
    {
        // The stream lives in its own block, so it is closed and the text is on disk before
        // ShowCode opens the file.
        std::ofstream f(path, std::ios::binary);
        f << "int shown(void)\n{\n    return 0;\n}\n";
    }
    TagLoc loc;
    TagLocFromFile(&loc, path.c_str(), -1, false);
    ASSERT_EQ(p->ShowCode(&loc, true), 1);
    // The document exists only because ShowCode opened it for the view. The lookup by path gives a
    // pointer to compare with, and after the deletion the same lookup must find nothing.
    Doc* pdocShown = PdocFromPath(path.c_str());
    ASSERT_TRUE(pdocShown);
    EXPECT_EQ(p->psw->pdoc, pdocShown);
    EXPECT_EQ(DeleteFileAndDoc(path.c_str()), 0);
    EXPECT_EQ(PdocFromPath(path.c_str()), nullptr);
    EXPECT_FALSE(FFileExists(path));
    // The old pointer is only compared here, not followed, because its document has been closed.
    EXPECT_NE(p->psw->pdoc, pdocShown);
    EXPECT_EQ(ShownName(p), "");
}

}  // namespace

#include "desk/bookmark.h"
#include "desk/bookpal.h"
#include "desk/symlistpal.h"
#include "project/projpals.h"
#include "search/autocomp.h"
#include "search/smw.h"
#include "search/tgv.h"
#include "shell/dta.h"
#include "projfixture.h"
#include "testutil.h"
#include "project/projfile.h"
#include "toolbox/file.h"
#include "toolbox/filepath.h"
#include "toolbox/fileprim.h"
#include "symbols/tagdesc.h"

namespace {

// A project list panel whose rows are given locations.
class LocListPal : public SymListPal {
public:
    std::vector<TagLoc> locs;
    // The panel deletes itself when its host closes. A test that created it in a host must
    // therefore not delete it, while one that never calls Create has to.
    bool FDeleteWhenClosed() override { return true; }
    int GetItem(int row, const char*, TagLoc* ploc) override
    {
        // No selection arrives as row -1, so both ends are checked. On refusal the caller's
        // location is left unwritten.
        if (row < 0 || row >= (int)locs.size())
            return 0;
        *ploc = locs[row];
        return 1;
    }
};
// Takes its rows from the panel's locs, so list and panel cannot disagree. ppal has to be set
// before Create, as neither method checks it for null.
class LbLocs : public ListBox {
public:
    LocListPal* ppal = nullptr;
    int32_t GetCount() override { return (int32_t)ppal->locs.size(); }
    int32_t GetItemText(int item, int, char* szBuf) override
    {
        snprintf(szBuf, 256, "%s", ppal->locs[item].info.sad.szName);
        return 0;
    }
};

class ContextSourcesTest : public ContextTest {
protected:
    // Asks one adaptor as the panel does; the count of locations it appended, -1 when it claims
    // nothing.
    static int Ask(DetailPal* p, DetailContext* pdc, TagLoc* plocFirst = nullptr)
    {
        // The result is -2 without a list, -1 when the source claims nothing, and otherwise the
        // number of locations. Zero is thus a claim with nothing to show. The first location is
        // copied out before the list is freed.
        Tll* ptll = TllCreate();
        EXPECT_TRUE(ptll);
        if (!ptll)
            return -2;
        pdc->powner = p;
        int c = pdc->GetLocations(ptll) ? CTll(ptll) : -1;
        if (c > 0 && plocFirst)
            *plocFirst = *PlocAt(ptll, 0);
        FreeTll(ptll);
        return c;
    }
    TagLoc LocOfSymbolAt(Doc* pdoc, int32_t ln)
    {
        Tgl* ptgl = nullptr;
        int i = -1;
        TagLoc loc;
        // Cleared first, so a line without a symbol gives an empty location and a failed
        // expectation, not leftover memory.
        ClearTagLoc(&loc);
        EXPECT_TRUE(FFindSymbolAtLine(pdoc, ln, &ptgl, &i));
        if (ptgl)
            TagLocFromTgle(&loc, ptgl, i);
        return loc;
    }
    std::string Title(DetailPal* p)
    {
        char sz[256];
        p->GetTitle(sz, sizeof sz);
        return sz;
    }
    // The panel may have no subtitle at all, and a std::string must not be built from a null
    // pointer.
    std::string Subtitle(DetailPal* p) { return p->szSubtitle ? p->szSubtitle : ""; }
};

TEST_F(ContextSourcesTest, BookmarkPanelShowsItsCurrentMarkOnlyWithTheFocusAndAMark)
{
    DetailPal* p = Open();
    ASSERT_TRUE(p);
    ASSERT_TRUE(BookPal::FStartup());
    BookPal* pbp = BookPal::Get();
    ASSERT_TRUE(pbp && pbmlProgram);
    ASSERT_TRUE(pbmlProgram->FAddAt("C:\\ctx\\b.c", 4, 0, "", "second h"));
    pbp->Activate();
    PumpLikeMainLoop(20);
    // The mark was added straight to the program's list, so the panel is marked stale and rebuilt
    // by hand before its rows are counted.
    ++pbp->cStale;
    pbp->RebuildRows();
    ASSERT_EQ(pbp->rows.size(), 1u);
    DetailContext* pdc = p->rgpdc[3];

    // The list focused, no row: the bookmark source claims nothing and no later one answers.
    LbSetCurSel(pbp->HwndList(), -1);
    ::SetFocus(pbp->HwndList());
    ASSERT_TRUE(pbp->FHasFocus());
    EXPECT_EQ(Ask(p, pdc), -1);
    Pass(p);
    EXPECT_EQ(p->pdcLast, nullptr);

    LbSetCurSel(pbp->HwndList(), 0);
    ::SetFocus(pbp->HwndList());
    Pass(p);
    EXPECT_EQ(p->pdcLast, pdc);
    EXPECT_EQ(ShownPath(p), "C:\\ctx\\b.c");
    EXPECT_EQ(p->psw->pdoc, pdocB);
    EXPECT_EQ(p->psw->sel.lnFirst, 4);
    EXPECT_EQ(Title(p), "Bookmark");
    char szWant[256];
    GetTagLocDescription(&p->locShown, szWant, true);
    EXPECT_EQ(Subtitle(p), szWant);

    // The focus back in the source window: the caret's symbol, not the bookmark.
    CaretAt(7, 13);
    // The bookmark row is still selected, yet the source window answers because it has the focus.
    // The two questions after this change nothing but the focus, and the answer goes from 1 to -1.
    Pass(p);
    EXPECT_EQ(p->pdcLast, p->rgpdc[0]);
    ::SetFocus(pbp->HwndList());
    EXPECT_EQ(Ask(p, pdc), 1);
    ::SetFocus(pswC->hwnd);
    EXPECT_EQ(Ask(p, pdc), -1);
    // The panel and the program's bookmark list are global, so they are shut down here and the
    // next test does not find this mark.
    BookmarksShutdown();
}

TEST_F(ContextSourcesTest, SymbolPaneRowShowsWhileItsListOrBoxHasTheFocus)
{
    DetailPal* p = Open();
    ASSERT_TRUE(p);
    SwActivate(pswC);
    SwSetFocus(pswC);
    ASSERT_TRUE(FSwShowSymbolPane(pswC, nullptr, 150));
    SymbolPane* ppane = pswC->psympane;
    ASSERT_TRUE(ppane);
    SmwRebuild(ppane, false);
    int rowWant = -1;
    for (int row = 0; row < CTgvRows(&ppane->ptw->tgv); ++row) {
        const Tgle* pe = PtgleOfRow(&ppane->ptw->tgv, row);
        if (pe && pe->lnFirst == 2)
            rowWant = row;
    }
    ASSERT_GE(rowWant, 0);
    DetailContext* pdc = p->rgpdc[7];

    // Focus without a row comes first, then a row without focus. Each refusal thus has one cause,
    // and the positive case after them needs both.
    SmwSelectRow(ppane, -1);
    ::SetFocus(HwndSmwList(ppane));
    EXPECT_EQ(Ask(p, pdc), -1) << "no row selected";
    SmwSelectRow(ppane, rowWant);
    SwSetFocus(pswC);
    EXPECT_EQ(Ask(p, pdc), -1) << "the focus in the text";
    for (HWND hwnd : {HwndSmwList(ppane), HwndSmwBox(ppane)}) {
        ::SetFocus(hwnd);
        TagLoc loc;
        ASSERT_EQ(Ask(p, pdc, &loc), 1);
        EXPECT_STREQ(loc.info.sad.szName, "computevalue");
        EXPECT_EQ(loc.info.lnFirst, 2);
    }
    ::SetFocus(HwndSmwList(ppane));
    Pass(p);
    EXPECT_EQ(p->pdcLast, pdc);
    EXPECT_EQ(ShownName(p), "computevalue");
    EXPECT_EQ(p->psw->pdoc, pdocC);
}

TEST_F(ContextSourcesTest, CompletionRowShowsWhileThePopupIsVisible)
{
    DetailPal* p = Open();
    ASSERT_TRUE(p);
    ASSERT_NE(PautocompCreate(hwndFrame), nullptr);
    DetailContext* pdc = p->rgpdc[4];
    EXPECT_EQ(Ask(p, pdc), -1) << "hidden";
    CaretAt(8, 15);   // "comput|evalue"
    pautocomp->Update(pswC, true, false, false);
    PumpLikeMainLoop(20);
    ASSERT_TRUE(pautocomp->FVisible());
    // What the popup itself reports as selected is the measure for the adaptor's answer. The fixed
    // name after it guards against both being wrong in the same way.
    TagLoc locRow;
    ASSERT_TRUE(pautocomp->GetSelectedLoc(&locRow));
    TagLoc loc;
    ASSERT_EQ(Ask(p, pdc, &loc), 1);
    EXPECT_TRUE(FSameTagLoc(&loc, &locRow));
    EXPECT_STREQ(loc.info.sad.szName, "computevalue");
    LbSetCurSel(pautocomp->plb->hwnd, -1);
    EXPECT_EQ(Ask(p, pdc), -1) << "no row selected";
    // A row is selected again before hiding, so that the refusal afterwards comes from the hidden
    // popup and not from the missing selection.
    LbSetCurSel(pautocomp->plb->hwnd, 0);
    pautocomp->Hide();
    EXPECT_EQ(Ask(p, pdc), -1) << "hidden again";
    AutoCompDestroy();
}

TEST_F(ContextSourcesTest, ProjectListsDeliverTheirFocusedRowFlaggedButNoFolderOrUntypedFile)
{
    DetailPal* p = Open();
    ASSERT_TRUE(p);
    // The file filter needs the document types.
    const bool fTypesMade = CDocTypes() == 0;
    if (fTypesMade)
        SetDefaultDocTypes();
    // A failed ASSERT returns from the test at once. The destructor gives the types back on that
    // way out too, which a call at the end would miss.
    struct TypesBack {
        bool f;
        ~TypesBack()
        {
            if (f)
                FreeDocTypes();
        }
    } typesBack{fTypesMade};
    TagLoc locSym = LocOfSymbolAt(pdocB, 2);
    TagLoc locFile, locDir, locUntyped;
    TagLocFromFile(&locFile, "C:\\ctx\\a.c", -1, false);
    TagLocFromFile(&locDir, "C:\\ctx", -1, false);
    locDir.info.tt = ttDirectory;
    TagLocFromFile(&locUntyped, "C:\\ctx\\notes.zz9", -1, false);
    // Checks the premise: the filter can only be seen to work if one extension really has no
    // document type and the other has one.
    ASSERT_EQ(DocTypeOfFile("C:\\ctx\\notes.zz9"), 0);
    ASSERT_NE(DocTypeOfFile("C:\\ctx\\a.c"), 0);

    // Pairs the index of a source in the panel's array with the place it looks in for its list
    // panel.
    struct Case {
        int source, place;
    } rgcase[] = {{9, placeProjFileList}, {10, placeProjSymbols}, {11, placeProjFileTypes}, {12, placeProjSymbolTypes}};
    for (const Case& c : rgcase) {
        SCOPED_TRACE(c.source);
        auto* ppal = new LocListPal;
        ASSERT_TRUE(ppal->Create("LocListPanel", "Locations", 0));
        auto* plb = new LbLocs;
        plb->ppal = ppal;
        // Row 0 is a symbol and row 3 a typed file, which are delivered. Rows 1 and 2, the folder
        // and the file without a type, are refused even with the focus.
        ppal->locs = {locSym, locDir, locUntyped, locFile};
        LbOptions lo;
        LbInitOptions(&lo);
        ASSERT_TRUE(plb->Create(ppal->hwnd, nullptr, &lo, false));
        ppal->SetListBox(plb);
        Desk::Floater* phost = ShownHostOf(ppal);
        ASSERT_TRUE(phost);
        SetProjectListPlace(c.place, ppal);
        DetailContext* pdc = p->rgpdc[c.source];
        HWND hwndList = ppal->HwndList();
        LbSetCurSel(hwndList, 0);
        CaretAt(7, 13);
        EXPECT_EQ(Ask(p, pdc), -1) << "not focused";
        ::SetFocus(hwndList);
        TagLoc loc;
        ASSERT_EQ(Ask(p, pdc, &loc), 1);
        EXPECT_STREQ(loc.info.sad.szName, locSym.info.sad.szName);
        // This is the flag that makes ShowCode apply its size limit, so a row delivered without it
        // could load a huge file just by being selected.
        EXPECT_TRUE(loc.grf & fLocListItem);
        for (int row : {1, 2}) {
            LbSetCurSel(hwndList, row);
            EXPECT_EQ(Ask(p, pdc), -1) << row;
        }
        LbSetCurSel(hwndList, 3);
        ASSERT_EQ(Ask(p, pdc, &loc), 1);
        EXPECT_EQ(loc.info.tt, ttFile);
        // Shown, and described: a file of the File List by its title, every other row by its
        // last level.
        LbSetCurSel(hwndList, 0);
        Pass(p);
        EXPECT_EQ(p->pdcLast, pdc);
        EXPECT_EQ(p->psw->pdoc, pdocB);
        EXPECT_EQ(Title(p), "f");
        LbSetCurSel(hwndList, 3);
        Pass(p);
        EXPECT_EQ(p->pdcLast, pdc);
        EXPECT_EQ(p->psw->pdoc, pdocA);
        if (c.source == 9) {
            EXPECT_EQ(Title(p), "a.c");
        }
        SetProjectListPlace(c.place, nullptr);
        EXPECT_EQ(Ask(p, pdc), -1) << "no panel in the place";
        SetProjectListPlace(c.place, ppal);
        phost->ShowHost(false);
        EXPECT_EQ(Ask(p, pdc), -1) << "hidden";
        // The place is emptied before the host closes, because closing deletes the panel and the
        // place would be left with a dead pointer.
        SetProjectListPlace(c.place, nullptr);
        phost->Close();
        PumpLikeMainLoop(10);
    }
    // Kind 1 is no panel.
    DetConSymListPal none(1);
    EXPECT_EQ(none.Ppal(), nullptr);
    EXPECT_EQ(Ask(p, &none), -1);
}

TEST_F(ContextSourcesTest, ListSourcesDescribeFilesBySizeAndDateAndSymbolsByTheirLastLevel)
{
    DetailPal* p = Open();
    ASSERT_TRUE(p);
    // Declared before the project that lives in this folder, so it is destroyed after it and the
    // project goes first.
    TempDir dir;
    const std::string path = dir.Path() + "\\five.c";
    ASSERT_TRUE(FWriteWholeFile(path, "12345"));
    TagLoc locFile, locGone, locSym = LocOfSymbolAt(pdocB, 2);
    TagLocFromFile(&locFile, path.c_str(), -1, false);
    TagLocFromFile(&locGone, (dir.Path() + "\\gone.c").c_str(), -1, false);
    FileStamp stamp = {};
    ASSERT_TRUE(FGetFileStamp(path.c_str(), &stamp));
    // The stamp holds the time as one 64-bit number, while FILETIME wants it as a low and a high
    // half.
    FILETIME ft = {(DWORD)stamp.ftLastWrite, (DWORD)(stamp.ftLastWrite >> 32)};
    char szDate[64];
    FormatFileDate(&ft, szDate, sizeof szDate);
    ASSERT_NE(szDate[0], 0);
    char szSymDesc[256];
    GetTagLocDescription(&locSym, szSymDesc, true);
    DetConSymListPal fileList(0), symbols(4);
    // kind is the expected title and desc the expected subtitle. A file that does not exist gives
    // two empty strings, and a file the File List has no project record for keeps its title but
    // gets no description.
    struct Case {
        DetailContext* pdc;
        const TagLoc* ploc;
        std::string kind, desc;
    } rgcase[] = {
        {p->rgpdc[8], &locFile, "five.c", std::string("5 bytes; modified on ") + szDate},
        {p->rgpdc[8], &locGone, "", ""},
        {p->rgpdc[8], &locSym, "f", szSymDesc},
        {&fileList, &locFile, "five.c", ""},   // no project holds a record of it
        {&fileList, &locSym, "f", szSymDesc},
        {&symbols, &locSym, "f", szSymDesc},
        {p->rgpdc[3], &locSym, "Bookmark", szSymDesc},
    };
    for (const Case& c : rgcase) {
        SCOPED_TRACE(c.kind + " " + TagLocPath(c.ploc));
        // Describe takes its subject from the owner's shown location, so this is set directly and
        // nothing has to be loaded into the view.
        p->locShown = *c.ploc;
        c.pdc->powner = p;
        // Both buffers start as "x", so an empty result passes only if Describe really wrote the
        // empty string.
        char szKind[256] = "x", szDesc[256] = "x";
        c.pdc->Describe(szKind, szDesc);
        EXPECT_EQ(std::string(szKind), c.kind);
        EXPECT_EQ(std::string(szDesc), c.desc);
    }

    // The File List in its place: the project's record gives size and date, not the disk.
    TestProject proj(dir.Path(), dir.Path());
    ASSERT_TRUE(proj.FOk());
    int32_t rn = proj.Add(path);
    ASSERT_GE(rn, 0);
    FileRec rec;
    ASSERT_TRUE(FReadFileRec(proj.iproj, rn, &rec));
    // The record is made to differ from the disk, where the file has 5 bytes and today's time. A
    // description with 1234 bytes can only come from the record.
    rec.cb = 1234;
    // File times count units of 100 nanoseconds, and 864000000000 of them make a day. 400 days
    // back gives another date in any format.
    rec.ftWrite = stamp.ftLastWrite - 864000000000ull * 400;   // 400 days before
    ASSERT_TRUE(FWriteFileRec(proj.iproj, rn, &rec));
    FILETIME ftRec = {(DWORD)rec.ftWrite, (DWORD)(rec.ftWrite >> 32)};
    char szRecDate[64];
    FormatFileDate(&ftRec, szRecDate, sizeof szRecDate);
    // This panel gets no window and no host and only lends its project number, so no close will
    // delete it. The place is emptied first and then it is deleted by hand.
    auto* ppal = new LocListPal;
    ppal->iproj = proj.iproj;
    SetProjectListPlace(placeProjFileList, ppal);
    p->locShown = locFile;
    fileList.powner = p;
    char szKind[256], szDesc[256];
    fileList.Describe(szKind, szDesc);
    EXPECT_STREQ(szKind, "five.c");
    EXPECT_EQ(std::string(szDesc), std::string("1234 bytes; modified on ") + szRecDate);
    SetProjectListPlace(placeProjFileList, nullptr);
    delete ppal;
    // The location was written without showing anything, so it is cleared before TearDown and no
    // longer disagrees with the view.
    ClearTagLoc(&p->locShown);
}

}  // namespace
