// Source windows under an MDI client: their class and bars, numbering and captions, placement,
// the current window, what document edits leave in their rows, the layout of the companion
// windows, showing documents, and the states and layouts kept in workspace files.
#include <gtest/gtest.h>
#include "testframe.h"
#include "docfixture.h"
#include "hangguard.h"
#include "testutil.h"
#include "commands/cmddoc.h"
#include "display/sw.h"
#include "display/swedit.h"
#include "display/swmdi.h"
#include "display/swscroll.h"
#include "doc/docedit.h"
#include "doc/doclines.h"
#include "shell/applyopts.h"
#include "toolbox/dlgalert.h"
#include "toolbox/erc.h"
#include "toolbox/file.h"
#include "toolbox/mdi.h"
#include "toolbox/shellsvc.h"
#include "toolbox/winuni.h"
#include <cstring>
#include <string>
#include <vector>

namespace {

// Reads the title as UTF-16 and converts it to UTF-8, so a test can compare it with plain char
// literals. The length -1 makes the conversion include the terminator.
std::string Caption(const Sw* psw)
{
    // Starts empty, so a window without a title gives an empty string.
    wchar_t wsz[300] = L"";
    ::GetWindowTextW(psw->hwnd, wsz, 300);
    char sz[600];
    ::WideCharToMultiByte(CP_UTF8, 0, wsz, -1, sz, sizeof sz, nullptr, nullptr);
    return sz;
}

// Line i holds the text "line i", counted from 0 like the document's own line numbers.
std::vector<std::string> NumberedLines(int n)
{
    std::vector<std::string> lines;
    for (int i = 0; i < n; ++i)
        lines.push_back("line " + std::to_string(i));
    return lines;
}

// Rows as painting leaves them: one line each, dy pixels high, none dirty.
void FillRows(Sw* psw, int32_t lnTop, int n, int dy = 16)
{
    psw->lnTop = lnTop;
    // A failed ASSERT here returns from this helper alone; the calling test runs on. The count
    // passes through 0 before it reaches n, and the loop below then writes each of the n rows
    // afresh.
    ASSERT_TRUE(FSwSetRowCount(psw, 0));
    ASSERT_TRUE(FSwSetRowCount(psw, n));
    SwRow* rgrow = ProwsOfSw(psw);
    for (int i = 0; i < n; ++i)
        rgrow[i] = SwRow{lnTop + i, 0, static_cast<int16_t>(dy), 1u << sRowLines};
    // Cleared last, so that marks a test finds afterwards come from the edit it made and not from
    // this setup.
    psw->grf &= ~(fSwInvalid | fSwRowsDirty | fSwMarginDirty);
}

// Collects the document line each row shows, top to bottom, to be compared with Iota in a single
// check.
std::vector<int32_t> RowLines(Sw* psw)
{
    std::vector<int32_t> v;
    for (int i = 0; i < psw->crow; ++i)
        v.push_back(ProwsOfSw(psw)[i].ln);
    return v;
}

// The n consecutive numbers starting at from: Iota(10, 3) is 10, 11, 12.
std::vector<int32_t> Iota(int32_t from, int n)
{
    std::vector<int32_t> v;
    for (int i = 0; i < n; ++i)
        v.push_back(from + i);
    return v;
}

// One whole edit, opened and closed here as in InsertLines and DeleteLines. The steps after the
// opening use EXPECT and not ASSERT: a failed change still reaches FDocEndEdit, so no edit is left
// open for the rest of the test.
void ReplaceLine(Doc* pdoc, int32_t ln, const char* sz)
{
    Sln sln;
    SlnFromSz(sz, &sln);
    ASSERT_TRUE(FDocBeginEdit(pdoc));
    EXPECT_TRUE(FDocReplaceLine(pdoc, ln, &sln));
    EXPECT_TRUE(FDocEndEdit(pdoc));
}

void InsertLines(Doc* pdoc, int32_t ln, int n)
{
    ASSERT_TRUE(FDocBeginEdit(pdoc));
    EXPECT_TRUE(DocInsertEmptyLines(pdoc, ln, n));
    EXPECT_TRUE(FDocEndEdit(pdoc));
}

void DeleteLines(Doc* pdoc, int32_t ln, int n)
{
    ASSERT_TRUE(FDocBeginEdit(pdoc));
    EXPECT_TRUE(FDocDeleteLines(pdoc, ln, n));
    EXPECT_TRUE(FDocEndEdit(pdoc));
}

// Documents live until the fixture has closed the windows on them.
std::vector<DocPtr> docsHeld;

// A plain pointer that owns nothing; the document belongs to docsHeld and ends when TearDown
// clears that vector. Copies are therefore free, and the pointer survives growth of the vector,
// which moves the owners and not the documents.
struct HeldDoc {
    Doc* p = nullptr;
    Doc* get() const { return p; }
    Doc* operator->() const { return p; }
    explicit operator bool() const { return p != nullptr; }
};

// Gives an empty HeldDoc when the document can't be made, which is why tests assert on the result
// before using it. The text comes from NumberedLines, so the path needs no file on disk.
HeldDoc PdocNamed(const char* szPath, int cln)
{
    DocPtr pdoc = PdocFromLines(NumberedLines(cln));
    if (!pdoc)
        return {};
    // The path has to be set before a window is opened, since the expected captions are built from
    // its last part: "C:\\w\\a.c" shows as "a.c".
    EXPECT_TRUE(FDocSetPath(pdoc.get(), szPath));
    docsHeld.push_back(std::move(pdoc));
    return {docsHeld.back().get()};
}

std::string TempPath(const char* name)
{
    char szDir[MAX_PATH];
    ::GetTempPathA(MAX_PATH, szDir);
    // GetTempPathA ends its result with a backslash, so the name can follow directly.
    return std::string(szDir) + name;
}

// Gives each test a fresh MDI frame and known display options, and checks afterwards that no
// window record outlived it. Tests create windows with SwCreatePlain, or bare records with SwNew
// where no real window is needed.
class SwTest : public ::testing::Test {
protected:
    HWND hwndFrame = nullptr;
    DisplayOptions optsSaved;
    // As a member it is constructed before SetUp and destroyed after TearDown, so it spans both as
    // well as the test body.
    HangGuard guard{::testing::UnitTest::GetInstance()->current_test_info()->name()};

    void SetUp() override
    {
        // The options are global to the process; TearDown puts this copy back so that later tests
        // don't inherit the two changes below.
        optsSaved = DisplayOpts();
        DisplayOpts().fNoCascade = 1;
        DisplayOpts().MaximizeNewWindows = 0;
        hwndFrame = CreateTestMdiFrame(L"corSwTestFrame", false, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 900, 700);
        // A failed ASSERT in SetUp skips the test body, but TearDown still runs.
        ASSERT_TRUE(hwndFrame);
        // Fixes the foreground state instead of depending on what the desktop does during the run.
        // ShowDocRestoresShowsAndWarns switches it to 0 for the background path.
        SetSwForegroundForTest(1);
    }
    void TearDown() override
    {
        // Windows go before the documents they point to, and the frame goes last of the three.
        // Some tests never free their SwNew records, so this call must take those too for the live
        // count below to reach 0.
        CloseAllSourceWindows();
        docsHeld.clear();
        DestroyMdiTestFrame(hwndFrame);
        DisplayOpts() = optsSaved;
        EXPECT_EQ(PswCurrent(), nullptr);
        EXPECT_EQ(CSwLive(), 0);
    }
};

TEST_F(SwTest, WindowClassBarsAndRecord)
{
    HeldDoc pdoc = PdocNamed("C:\\w\\a.c", 5);
    ASSERT_TRUE(pdoc);
    Sw* psw = SwCreatePlain(pdoc.get(), -1);
    ASSERT_TRUE(psw);
    ASSERT_TRUE(psw->hwnd);
    char szClass[64];
    GetClassNameUtf8(psw->hwnd, szClass, sizeof szClass);
    EXPECT_STREQ(szClass, "cor_Sw");
    EXPECT_TRUE(::GetClassLongPtrW(psw->hwnd, GCL_STYLE) & CS_DBLCLKS);
    // Without a class brush the system doesn't erase the background before painting.
    EXPECT_EQ(::GetClassLongPtrW(psw->hwnd, GCLP_HBRBACKGROUND), 0);
    // The extra bytes hold exactly one pointer, the window's Sw at offset 0, which the next check
    // reads back.
    EXPECT_EQ(::GetClassLongPtrW(psw->hwnd, GCL_CBWNDEXTRA), static_cast<LONG_PTR>(sizeof(void*)));
    EXPECT_EQ(reinterpret_cast<Sw*>(::GetWindowLongPtrW(psw->hwnd, 0)), psw);
    EXPECT_EQ(PswFromHwnd(psw->hwnd), psw);
    EXPECT_EQ(PswFromId(psw->idSw), psw);
    // The bars are found by control id: 10000 is the vertical one, 10001 the horizontal one.
    for (int id : {10000, 10001}) {
        HWND hwndBar = ::GetDlgItem(psw->hwnd, id);
        ASSERT_TRUE(hwndBar) << id;
        EXPECT_EQ(hwndBar, id == 10000 ? psw->hwndVBar : psw->hwndHBar);
        // Laid out, the bars take their ranges from the document and the window.
        int lo = -1, hi = -1;
        ::GetScrollRange(hwndBar, SB_CTL, &lo, &hi);
        EXPECT_EQ(lo, 0);
        // The vertical maximum is the line count, 5, and not the last line's number, 4. The
        // horizontal one is whatever DxScrollRange computes for this window.
        EXPECT_EQ(hi, id == 10000 ? 5 : DxScrollRange(psw)) << id;
    }
    EXPECT_TRUE(psw->grf & fSwMdi);
    EXPECT_TRUE(FSwPlainMdi(psw));
    EXPECT_TRUE(FSwMdiPlain(psw));
    EXPECT_EQ(PswCurrent(), psw);
    EXPECT_EQ(pdocCurrent, pdoc.get());
    EXPECT_EQ(CSwLive(), 1);
    // The ids are unique in a run, also across freed records.
    Sw* pswOther = SwNew(pdoc.get(), false);
    ASSERT_TRUE(pswOther);
    EXPECT_NE(pswOther->idSw, psw->idSw);
    // A record from SwNew has no window yet and is not marked as an MDI window, so SwFree is
    // enough to dispose of it.
    EXPECT_FALSE(FSwPlainMdi(pswOther));
    SwFree(pswOther);
}

// The number in a caption depends on how many newer windows show the same document: none gives the
// plain name, one gives ":2", two give ":3". Windows on other documents don't count, and closing a
// window renumbers the older ones.
TEST_F(SwTest, WindowsOnOneDocumentAreNumberedNewestPlain)
{
    HeldDoc pdoc = PdocNamed("C:\\w\\a.c", 5);
    HeldDoc pdocB = PdocNamed("C:\\w\\b.c", 5);
    ASSERT_TRUE(pdoc && pdocB);
    Sw* pswOld = SwCreatePlain(pdoc.get(), -1);
    Sw* pswB = SwCreatePlain(pdocB.get(), -1);
    Sw* pswMid = SwCreatePlain(pdoc.get(), -1);
    Sw* pswNew = SwCreatePlain(pdoc.get(), -1);
    ASSERT_TRUE(pswOld && pswB && pswMid && pswNew);
    // Two newer windows show a.c, pswMid and pswNew, hence 3. pswB was also made later but shows
    // b.c.
    EXPECT_EQ(Caption(pswOld), "a.c:3");
    EXPECT_EQ(Caption(pswMid), "a.c:2");
    EXPECT_EQ(Caption(pswNew), "a.c");
    EXPECT_EQ(Caption(pswB), "b.c");
    EXPECT_EQ(CSwOnDoc(pdoc.get()), 3);
    EXPECT_EQ(SwFindByCaption("a.c:2"), pswMid);
    SwDestroy(pswMid);
    // With pswMid gone one newer window is left, so 3 becomes 2 and the old caption can no longer
    // be found.
    EXPECT_EQ(Caption(pswOld), "a.c:2");
    EXPECT_EQ(Caption(pswNew), "a.c");
    EXPECT_EQ(CSwOnDoc(pdoc.get()), 2);
    EXPECT_EQ(SwFindByCaption("a.c:3"), nullptr);
    SwDestroy(pswNew);
    EXPECT_EQ(Caption(pswOld), "a.c");
}

// Follows where a new window gets its place from: the current window if there is one, otherwise
// the window closed last, and that just once. The maximised state is taken over separately from
// the normal rectangle.
TEST_F(SwTest, NewWindowTakesTheCurrentPlacementThenTheLastClosedOnce)
{
    HeldDoc pdoc = PdocNamed("C:\\w\\p.c", 5);
    ASSERT_TRUE(pdoc);
    Sw* pswA = SwCreatePlain(pdoc.get(), -1);
    ASSERT_TRUE(pswA);
    // The first window may have opened maximised; it must be restored for the move to set its
    // normal rectangle.
    MdiRestore(pswA->hwnd);
    ::MoveWindow(pswA->hwnd, 30, 40, 400, 300, TRUE);
    // MoveWindow takes width and height, the rectangle takes edges: 30 + 400 = 430 and 40 + 300 =
    // 340, in coordinates of the MDI client.
    RECT rcA = {30, 40, 430, 340};
    EXPECT_TRUE(::EqualRect(&pswA->rcNormal, &rcA));

    Sw* pswB = SwCreatePlain(pdoc.get(), -1);
    ASSERT_TRUE(pswB);
    EXPECT_FALSE(::IsZoomed(pswB->hwnd));
    EXPECT_TRUE(::EqualRect(&pswB->rcNormal, &rcA));
    ::MoveWindow(pswB->hwnd, 50, 60, 300, 200, TRUE);
    RECT rcB = {50, 60, 350, 260};

    // Maximising must leave rcNormal at the place before it. The new window is then expected to be
    // maximised too, yet with rcB as the place it restores to.
    MdiMaximize(pswB->hwnd);
    Sw* pswC = SwCreatePlain(pdoc.get(), -1);
    ASSERT_TRUE(pswC);
    EXPECT_TRUE(::IsZoomed(pswC->hwnd)) << "the current window was maximised";
    EXPECT_TRUE(::EqualRect(&pswC->rcNormal, &rcB));
    MdiRestore(pswC->hwnd);
    SwDestroy(pswC);
    SwDestroy(pswA);
    // Restored and moved again so that the state remembered by the last closing is known: rcB, not
    // maximised.
    MdiRestore(pswB->hwnd);
    ::MoveWindow(pswB->hwnd, 50, 60, 300, 200, TRUE);
    SwDestroy(pswB);
    ASSERT_EQ(PswFirst(), nullptr);

    Sw* pswD = SwCreatePlain(pdoc.get(), -1);
    ASSERT_TRUE(pswD);
    EXPECT_FALSE(::IsZoomed(pswD->hwnd));
    // GetWindowRect reports screen coordinates; they are mapped to the MDI client, as two points,
    // before the comparison with rcB.
    RECT rcD;
    ::GetWindowRect(pswD->hwnd, &rcD);
    ::MapWindowPoints(nullptr, hwndMdiClient, reinterpret_cast<POINT*>(&rcD), 2);
    EXPECT_TRUE(::EqualRect(&rcD, &rcB)) << rcD.left << "," << rcD.top << "," << rcD.right << "," << rcD.bottom;
    // The remembered placement was used once: with no current window the next one maximises.
    SetCurSw(nullptr);
    // pswD is still open but no longer current, and its creation used up the remembered place, so
    // neither source is left. The window opens maximised although SetUp turned MaximizeNewWindows
    // off.
    Sw* pswE = SwCreatePlain(pdoc.get(), -1);
    ASSERT_TRUE(pswE);
    EXPECT_TRUE(::IsZoomed(pswE->hwnd));
}

// The successor of a closed current window is the one used most recently among those left,
// whatever the order of creation. The last closing leaves no current window and no current
// document.
TEST_F(SwTest, ClosingTheCurrentWindowHandsOverByRecentUse)
{
    HeldDoc pdoc = PdocNamed("C:\\w\\h.c", 5);
    ASSERT_TRUE(pdoc);
    Sw* pswA = SwCreatePlain(pdoc.get(), -1);
    Sw* pswB = SwCreatePlain(pdoc.get(), -1);
    Sw* pswC = SwCreatePlain(pdoc.get(), -1);
    ASSERT_TRUE(pswA && pswB && pswC);
    EXPECT_EQ(PswCurrent(), pswC);
    // Each activation moves a window to the front of the order. Creation gave C, B, A; after
    // activating A, C and B in turn it is B, C, A.
    SwActivate(pswA);
    EXPECT_EQ(PswCurrent(), pswA);
    SwActivate(pswC);
    SwActivate(pswB);
    // Recent use: B, C, A. Closing B leaves C; a window closed while not current changes nothing.
    SwDestroy(pswB);
    EXPECT_EQ(PswCurrent(), pswC);
    EXPECT_EQ(MdiGetActive(), pswC->hwnd);
    Sw* pswD = SwCreatePlain(pdoc.get(), -1);
    ASSERT_TRUE(pswD);
    // The order is now A, D, C. Closing D, which isn't current, keeps A; closing A then passes to
    // C, the next one left.
    SwActivate(pswA);
    SwDestroy(pswD);
    EXPECT_EQ(PswCurrent(), pswA);
    SwDestroy(pswA);
    EXPECT_EQ(PswCurrent(), pswC);
    SwDestroy(pswC);
    EXPECT_EQ(PswCurrent(), nullptr);
    EXPECT_EQ(pdocCurrent, nullptr);
    EXPECT_EQ(PswFirst(), nullptr);
}

// Windows made, activated, maximised, minimised and closed in a random order: the current one
// is always the most recently used of those left, and the numbers stay those of a recount.
TEST_F(SwTest, OddClosingOrdersKeepTheRecentUseOrder)
{
    HeldDoc pdocA = PdocNamed("C:\\w\\odd_a.c", 5);
    HeldDoc pdocB = PdocNamed("C:\\w\\odd_b.c", 5);
    ASSERT_TRUE(pdocA && pdocB);
    std::vector<Sw*> mru;   // the model, most recent first
    // A fixed seed repeats the same sequence in each run, so the step number in a failure message
    // is enough to find the case again.
    uint32_t seed = 12345;
    auto next = [&](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        // The upper bits are used because the low bits of such a generator repeat after short
        // periods. The unsigned arithmetic wraps by definition, so overflow is harmless.
        return (seed >> 16) % n;
    };
    for (int step = 0; step < 60; ++step) {
        uint32_t op = mru.empty() ? 0 : next(5);
        // Below two windows a step always creates one, so the other branches have something to
        // choose from. Otherwise closing takes two of the five draws, 3 and 4, which keeps the
        // number of windows low and empties the list now and then.
        if (op == 0 || mru.size() < 2) {
            Sw* psw = SwCreatePlain(next(2) ? pdocA.get() : pdocB.get(), -1);
            ASSERT_TRUE(psw);
            mru.insert(mru.begin(), psw);
        } else if (op == 1) {
            Sw* psw = mru[next(static_cast<uint32_t>(mru.size()))];
            SwActivate(psw);
            std::erase(mru, psw);
            mru.insert(mru.begin(), psw);
        } else if (op == 2) {
            // Maximises the window that is already current, so the model's order stays as it is.
            MdiMaximize(mru.front()->hwnd);
        } else {
            Sw* psw = mru[next(static_cast<uint32_t>(mru.size()))];
            SwDestroy(psw);
            // Compares pointer values alone; the destroyed record is not read again.
            std::erase(mru, psw);
        }
        // ASSERT and not EXPECT: once the model and the windows disagree, later steps would report
        // nothing but consequences.
        ASSERT_EQ(PswCurrent(), mru.empty() ? nullptr : mru.front()) << "step " << step;
        if (!mru.empty()) {
            EXPECT_EQ(MdiGetActive(), mru.front()->hwnd) << "step " << step;
        }
        for (Sw* psw : mru) {
            int n = 0;
            // The expected index is recounted from the list, newest first: the windows ahead of
            // psw that show the same document.
            for (Sw* p = PswFirst(); p != psw; p = p->pswNext)
                n += p->pdoc == psw->pdoc;
            ASSERT_EQ(psw->iWindow, n) << "step " << step;
            char sz[300];
            SwGetCaption(psw, sz);
            // Compares the title the window really has with one computed now, which catches a
            // window that was renumbered without its title being set again.
            ASSERT_EQ(Caption(psw), sz) << "step " << step;
        }
    }
}

// Records without windows: the notifications only need the rows painting would leave.
TEST_F(SwTest, EditsThroughTheDocumentMarkRowsAndMoveTheTop)
{
    HeldDoc pdoc = PdocNamed("C:\\w\\e.c", 60);
    ASSERT_TRUE(pdoc);
    Doc* p = pdoc.get();
    Sw* psw = SwNew(p, true);
    ASSERT_TRUE(psw);

    FillRows(psw, 10, 20);
    ReplaceLine(p, 12, "typed");
    for (int i = 0; i < psw->crow; ++i)
        EXPECT_EQ((ProwsOfSw(psw)[i].grfRow & fRowDirty) != 0, i == 2) << i;
    EXPECT_TRUE(psw->grf & fSwRowsDirty);
    EXPECT_FALSE(psw->grf & fSwInvalid);
    EXPECT_EQ(RowLines(psw), Iota(10, 20));

    FillRows(psw, 10, 20);
    DeleteLines(p, 14, 6);   // six shown rows
    EXPECT_TRUE(psw->grf & fSwInvalid);
    // Puts six lines back, so the document has 60 again for the following cases.
    InsertLines(p, 14, 6);

    FillRows(psw, 10, 20);
    InsertLines(p, 2, 3);
    // Three lines inserted above the top push it from 10 to 13. The same text stays in view under
    // new numbers, so the rows are renumbered and not marked for painting.
    EXPECT_EQ(psw->lnTop, 13);
    EXPECT_EQ(RowLines(psw), Iota(13, 20));
    EXPECT_FALSE(psw->grf & (fSwRowsDirty | fSwInvalid));

    FillRows(psw, 10, 20);
    InsertLines(p, 45, 3);   // below the rows
    EXPECT_EQ(psw->lnTop, 10);
    EXPECT_EQ(RowLines(psw), Iota(10, 20));
    EXPECT_FALSE(psw->grf & (fSwRowsDirty | fSwInvalid | fSwMarginDirty));

    // Deleting the lines that hold the top leaves it on the deletion line.
    FillRows(psw, 10, 20);
    DeleteLines(p, 8, 5);
    EXPECT_EQ(psw->lnTop, 8);
    EXPECT_EQ(ProwsOfSw(psw)[3].ln, 8);   // old line 13 moved up by five
    FillRows(psw, 10, 20);
    // Here the deletion starts at the top line itself, so the top keeps its number while the text
    // below moves up.
    DeleteLines(p, 10, 2);
    EXPECT_EQ(psw->lnTop, 10);

    // At the document's end: the top never passes the last line, and 0 at least.
    FillRows(psw, p->cln - 3, 3);
    // The document has 59 lines by now. The rows show 56 to 58 and the deletion takes 49 to 58, so
    // the last line left is 48 and the top has to come back to it or above.
    DeleteLines(p, p->cln - 10, 10);
    EXPECT_LE(psw->lnTop, LnLastOfDoc(p));
    EXPECT_GE(psw->lnTop, 0);
    FillRows(psw, 0, 5);
    // Emptying the document is the extreme case: the top must end at 0 and not go negative.
    DeleteLines(p, 0, p->cln);
    EXPECT_EQ(psw->lnTop, 0);
    SwFree(psw);
}

TEST_F(SwTest, SelectionFollowsAndCollapsesWithTheLines)
{
    HeldDoc pdoc = PdocNamed("C:\\w\\s.c", 30);
    ASSERT_TRUE(pdoc);
    Doc* p = pdoc.get();
    Sw* psw = SwNew(p, true);
    ASSERT_TRUE(psw);
    FillRows(psw, 0, 20);
    // The arguments are first line, first column, last line and end column. Two lines inserted at
    // 3 then move both ends: 10 to 12 and 12 to 14.
    SelSetPos(&psw->sel, 10, 1, 12, 2);
    InsertLines(p, 3, 2);
    EXPECT_EQ(psw->sel.lnFirst, 12);
    EXPECT_EQ(psw->sel.lnLast, 14);
    // A deletion over the selection collapses it at the deletion.
    DeleteLines(p, 11, 5);
    EXPECT_TRUE(FSelEmpty(&psw->sel));
    EXPECT_EQ(psw->sel.lnFirst, 11);
    EXPECT_EQ(psw->sel.ichFirst, 0);
    SwFree(psw);
}

TEST_F(SwTest, InvalidatedLinesReachOnlyTheWindowsShowingThem)
{
    HeldDoc pdoc = PdocNamed("C:\\w\\i.c", 100);
    HeldDoc pdocOther = PdocNamed("C:\\w\\o.c", 100);
    ASSERT_TRUE(pdoc && pdocOther);
    Sw* pswTop = SwNew(pdoc.get(), true);
    Sw* pswLow = SwNew(pdoc.get(), true);
    Sw* pswOther = SwNew(pdocOther.get(), true);
    ASSERT_TRUE(pswTop && pswLow && pswOther);
    struct Case {
        int32_t a, b;
        bool fTop, fLow, fOther;
    } rgcase[] = {{45, 46, false, true, false}, {5, 5, true, false, false}, {15, 44, true, true, false},
                  {80, lnWholeDoc, false, false, false}};
    for (const Case& c : rgcase) {
        FillRows(pswTop, 0, 20);
        FillRows(pswLow, 40, 20);
        // This window shows all hundred lines of the other document, so each range would hit it if
        // the document were not compared.
        FillRows(pswOther, 0, 100);
        SwInvalidateDocLines(pdoc.get(), c.a, c.b);
        const uint32_t grf = fSwRowsDirty | fSwMarginDirty;
        // Both flags must be set for a hit. For the other document the check below is stricter and
        // accepts neither.
        EXPECT_EQ((pswTop->grf & grf) == grf, c.fTop) << c.a;
        EXPECT_EQ((pswLow->grf & grf) == grf, c.fLow) << c.a;
        EXPECT_EQ((pswOther->grf & grf) != 0, c.fOther) << c.a;
    }
    SwInvalidateDocLines(nullptr, 0, 0);
    EXPECT_TRUE(pswOther->grf & fSwMarginDirty);
}

TEST_F(SwTest, LayoutBoundsTheOverviewsAndCutsRows)
{
    HeldDoc pdoc = PdocNamed("C:\\w\\l.c", 100);
    ASSERT_TRUE(pdoc);
    Sw* psw = SwCreatePlain(pdoc.get(), -1);
    ASSERT_TRUE(psw);
    MdiRestore(psw->hwnd);
    // Plain STATIC children are enough as overview windows, because the test looks at nothing but
    // the sizes the layout gives them.
    HWND hwndBar = ::CreateWindowExW(0, L"STATIC", nullptr, WS_CHILD | WS_VISIBLE, 0, 0, 1, 1, psw->hwnd, nullptr,
                                     nullptr, nullptr);
    HWND hwndPane = ::CreateWindowExW(0, L"STATIC", nullptr, WS_CHILD | WS_VISIBLE, 0, 0, 1, 1, psw->hwnd, nullptr,
                                      nullptr, nullptr);
    ASSERT_TRUE(hwndBar && hwndPane);
    int dxVBar = ::GetSystemMetrics(SM_CXVSCROLL);
    for (int cx : {160, 300, 800}) {
        ::MoveWindow(psw->hwnd, 0, 0, cx, 300, TRUE);
        // Asks for 5000 pixels, more than any of these windows has, so the layout's upper limit
        // decides the pane's width.
        SwAttachOverviewWindows(psw, hwndBar, hwndPane, 5000);
        RECT rcClient, rcBar, rcPane;
        ::GetClientRect(psw->hwnd, &rcClient);
        ::GetWindowRect(hwndBar, &rcBar);
        ::GetWindowRect(hwndPane, &rcPane);
        // The width that can be shared out: the client area without the scroll bar and without the
        // strip left of the text. At 500 pixels the bar may take at most 40 and the pane at most
        // 165.
        int dxText = rcClient.right - dxVBar - psw->xText;
        EXPECT_LE(rcBar.right - rcBar.left, dxText * 8 / 100) << cx;
        EXPECT_LE(rcPane.right - rcPane.left, dxText * 33 / 100) << cx;
        // The text ends where the other parts begin, with no gap or overlap at any of the three
        // widths.
        EXPECT_EQ(psw->rcText.right, rcClient.right - dxVBar - (rcBar.right - rcBar.left) - (rcPane.right - rcPane.left))
            << cx;
    }
    // A shrinking text area cuts the rows that no longer fit whole.
    ::MoveWindow(psw->hwnd, 0, 0, 600, 500, TRUE);
    // Twenty rows of 16 pixels need 320, more than a window 250 high can show, so the next move
    // has to cut some.
    FillRows(psw, 0, 20);
    ::MoveWindow(psw->hwnd, 0, 0, 600, 250, TRUE);
    int dyText = psw->rcText.bottom - psw->rcText.top;
    EXPECT_EQ(psw->crow, dyText / 16);
    EXPECT_EQ(SwBottomLine(psw), dyText / 16 - 1);
    // A minimised window has no client area: the layout leaves it as it was.
    MinimizeWindow(psw->hwnd);
    // Taken after minimising, so the comparison shows what the explicit SwLayout call does on its
    // own.
    RECT rcBefore = psw->rcText;
    SwLayout(psw, psw->hwnd);
    EXPECT_TRUE(::EqualRect(&psw->rcText, &rcBefore));
    EXPECT_EQ(psw->crow, dyText / 16);
}

TEST_F(SwTest, ShowDocRestoresShowsAndWarns)
{
    HeldDoc pdocA = PdocNamed("C:\\w\\show_a.c", 50);
    HeldDoc pdocB = PdocNamed("C:\\w\\show_b.c", 50);
    ASSERT_TRUE(pdocA && pdocB);
    Sw* pswA = SwCreatePlain(pdocA.get(), -1);
    Sw* pswB = SwCreatePlain(pdocB.get(), -1);
    ASSERT_TRUE(pswA && pswB);
    MdiRestore(pswB->hwnd);
    MinimizeWindow(pswA->hwnd);
    SwActivate(pswB);
    ASSERT_EQ(PswCurrent(), pswB);

    SetSwForegroundForTest(0);   // in the background: made current only
    // With -1 no line is asked for. The existing window is returned and no second one is opened.
    EXPECT_EQ(SwShowDoc(pdocA.get(), -1), pswA);
    EXPECT_EQ(PswCurrent(), pswA);
    // In the background the window stays minimised although it is now current; the same call in
    // the foreground restores and activates it.
    EXPECT_TRUE(::IsIconic(pswA->hwnd));
    SetSwForegroundForTest(1);
    SwActivate(pswB);
    EXPECT_EQ(SwShowDoc(pdocA.get(), -1), pswA);
    EXPECT_FALSE(::IsIconic(pswA->hwnd));
    EXPECT_EQ(MdiGetActive(), pswA->hwnd);
    EXPECT_EQ(PswCurrent(), pswA);

    EXPECT_EQ(SwShowDoc(pdocA.get(), 1000), pswA);
    EXPECT_LE(pswA->lnTop, 49);
    EXPECT_GE(SwBottomLine(pswA), 49);

    // A hidden document with no window gets one, visible and savable again.
    HeldDoc pdocH = PdocNamed("C:\\w\\hidden.c", 3);
    ASSERT_TRUE(pdocH);
    pdocH->flags |= fDocHidden | fDocNoSave;
    Sw* pswH = SwShowDoc(pdocH.get(), 2);
    ASSERT_TRUE(pswH);
    EXPECT_FALSE(pdocH->flags & (fDocHidden | fDocNoSave));
    EXPECT_EQ(PswCurrent(), pswH);
    EXPECT_EQ(pswH->lnTop, 2);

    HeldDoc pdocCut = PdocNamed("C:\\w\\cut.c", 3);
    ASSERT_TRUE(pdocCut);
    pdocCut->flags2 |= fDoc2LongLines;
    // The count runs across tests, so the check is made on the difference.
    int cBefore = CAlertsSuppressedShown();
    ASSERT_TRUE(SwShowDoc(pdocCut.get(), -1));
    EXPECT_EQ(CAlertsSuppressedShown(), cBefore + 1);
    EXPECT_STREQ(SzLastSuppressedAlert(),
                 "C:\\w\\cut.c contains lines longer than the maximum.\nOne or more lines were truncated.");
    // Shown again: no second warning.
    ASSERT_TRUE(SwShowDoc(pdocCut.get(), -1));
    EXPECT_EQ(CAlertsSuppressedShown(), cBefore + 1);

    // A position from a stale source (history, a symbol's old line) lands inside the document,
    // with and without a window to show it in.
    HeldDoc pdocNew = PdocNamed("C:\\w\\caret.c", 50);
    ASSERT_TRUE(pdocNew);
    // Both values go to a document without a window and to one that has one. By the second value
    // the first document has its window too.
    for (int32_t ln : {1000, -5}) {
        for (Doc* p : {pdocNew.get(), pdocA.get()}) {
            ASSERT_TRUE(SwShowDocSetCaret(p, ln, 2)) << ln;
            Sw* psw = PswCurrent();
            ASSERT_TRUE(psw && psw->pdoc == p);
            // A line past the end becomes the last one, 49, and a negative one becomes 0.
            EXPECT_EQ(psw->sel.lnFirst, ln < 0 ? 0 : 49) << ln;
            EXPECT_TRUE(FSelEmpty(&psw->sel));
        }
    }
}

TEST_F(SwTest, FreedWindowsLeaveNoLinksOrPartners)
{
    HeldDoc pdoc = PdocNamed("C:\\w\\k.c", 5);
    ASSERT_TRUE(pdoc);
    Sw* pswA = SwCreatePlain(pdoc.get(), -1);
    Sw* pswB = SwCreatePlain(pdoc.get(), -1);
    Sw* pswC = SwNew(pdoc.get(), false);   // embedded: linked too
    ASSERT_TRUE(pswA && pswB && pswC);
    // The links around pswA are set up so that its closing meets three cases: a window that pairs
    // with it and links back, one that merely refers to it, and the list itself.
    SwSetPartner(pswA, pswB);
    pswB->pswLink = pswA;
    pswB->pswPartner = pswA;
    pswC->pswLink = pswA;
    pswC->pswPartner = pswA;
    SwDestroy(pswA);
    // pswB linked to pswA and pswA to pswB. Passing over the freed window would make pswB link to
    // itself, so the link is cleared instead.
    EXPECT_EQ(pswB->pswLink, nullptr);
    EXPECT_EQ(pswB->pswPartner, nullptr);
    // The link passes over the freed window to the one it linked to.
    EXPECT_EQ(pswC->pswLink, pswB);
    EXPECT_EQ(pswC->pswPartner, nullptr);
    SwFree(pswC);
    EXPECT_EQ(PswFirst(), pswB);
    EXPECT_EQ(PswFirst()->pswNext, nullptr);
}

// A closed document takes its windows with it: none is left showing freed memory.
TEST_F(SwTest, ClosingADocumentClosesItsWindows)
{
    // Raw pointers, kept out of docsHeld on purpose: closing frees these two documents, and an
    // owner there would free them a second time.
    Doc* pdocA = PdocNew(nullptr);
    Doc* pdocB = PdocNew(nullptr);
    HeldDoc pdocKept = PdocNamed("C:\\w\\kept.c", 5);
    ASSERT_TRUE(pdocA && pdocB && pdocKept);
    Sw* pswKept = SwCreatePlain(pdocKept.get(), -1);
    // pdocA gets two windows with the one on pdocB between them in the list, so closing must go
    // through the whole list and not stop at the first match.
    ASSERT_TRUE(SwCreatePlain(pdocA, -1) && SwCreatePlain(pdocB, -1) && SwCreatePlain(pdocA, -1));
    ASSERT_TRUE(pswKept);
    EXPECT_TRUE(FCloseDoc(pdocA, false));
    EXPECT_TRUE(FCloseDocNoAsk(pdocB));
    EXPECT_EQ(PswFirst(), pswKept);
    EXPECT_EQ(pswKept->pswNext, nullptr);
    EXPECT_EQ(PswCurrent(), pswKept);
    EXPECT_EQ(pdocCurrent, pdocKept.get());
    EXPECT_EQ(CSwLive(), 1);
}

// ---- Workspace records ----

class SwFileTest : public SwTest {
protected:
    std::string path;
    // fnNil tells TearDown that there is nothing to close; a test that closes the file itself must
    // set it back to this.
    Fn fn = fnNil;
    void SetUp() override
    {
        SwTest::SetUp();
        path = TempPath("swlayout.bin");
        ::DeleteFileA(path.c_str());
        fn = OpenFnRW(path.c_str(), true);
        ASSERT_NE(fn, fnNil);
    }
    void TearDown() override
    {
        // The file is closed before it is deleted. The base TearDown comes last.
        if (fn != fnNil)
            CloseFn(fn);
        ::DeleteFileA(path.c_str());
        SwTest::TearDown();
    }
    std::string Bytes()
    {
        // Flushed first, because the file is read back by its path and not through fn. Tests
        // therefore seek fn themselves before they read records from it.
        FFlushFn(fn);
        std::string data;
        FReadWholeFile(path, &data);
        return data;
    }
};

std::string Hex(const std::string& s)
{
    static const char rgch[] = "0123456789abcdef";
    std::string h;
    // Read as unsigned, since a negative char would give an index outside the digit table.
    for (unsigned char b : s) {
        h += rgch[b >> 4];
        h += rgch[b & 15];
    }
    return h;
}

TEST_F(SwFileTest, OneLayoutRecordByteForByte)
{
    HeldDoc pdoc = PdocNamed("C:\\w\\one.c", 20);
    ASSERT_TRUE(pdoc);
    Sw* psw = SwNew(pdoc.get(), true);
    ASSERT_TRUE(psw);
    // The fields get distinct values, so two that are swapped in the record show up in the
    // comparison.
    psw->rcNormal = {10, 20, 310, 220};
    psw->lnTop = 7;
    psw->xScroll = 24;
    psw->fOwnBack = 1;
    psw->crOwnBack = 0x00112233;
    psw->dxOvPane = 90;
    SelSetPos(&psw->sel, 2, 3, 4, 5);
    SwDocPair pairs[] = {{5, pdoc.get()}};
    ASSERT_TRUE(FWriteWindowLayouts(fn, pairs, 1));
    std::string data = Bytes();
    // One record for the window and one of zeros that ends the list.
    ASSERT_EQ(data.size(), 2 * cbSwLayout);
    // Numbers are little-endian: the right edge 310 is 0x136 and reads 36010000. The selection
    // stores both lines before the columns, 2, 4, 3, 5, and dxOvPane, 90, is the 16-bit 5a00 near
    // the end. The whole comes to 152 bytes, so a changed field size or order breaks files already
    // written.
    std::string want = "01000000" "05000000" "00000000" "00000000"   // window, document, partner, link
                       "0a000000" "14000000" "36010000" "dc000000"   // normal rectangle
                       "00000000" "33221100" "08000000" "08000000"   // pane width, colour, xText, margin
                       "02000000" "04000000" "03000000" "05000000" "01000000" "05000000" "00000000" "00000000"
                       "00000000" "00000000"                         // the selection
                       "07000000" "18000000" "80000000"              // top, scroll, flags (own colour)
                       "00000000" + std::string(64, '0') + "5a00" + std::string(28, '0');
    EXPECT_EQ(Hex(data.substr(0, cbSwLayout)), want);
    EXPECT_EQ(data.substr(cbSwLayout), std::string(cbSwLayout, '\0'));
}

TEST_F(SwFileTest, LayoutsComeBackAsTheWindowsWere)
{
    HeldDoc pdocA = PdocNamed("C:\\w\\ra.c", 80);
    HeldDoc pdocB = PdocNamed("C:\\w\\rb.c", 80);
    ASSERT_TRUE(pdocA && pdocB);
    SwDocPair pairs[] = {{1, pdocA.get()}, {2, pdocB.get()}};
    ASSERT_TRUE(FWriteWindowLayouts(fn, pairs, 2));
    EXPECT_EQ(Bytes().size(), cbSwLayout) << "no windows: the end record alone";
    // Removes the lone end record; left in front of the new records, it would end the reading at
    // once.
    TruncateFn(fn);

    Sw* rgpsw[3] = {SwCreatePlain(pdocA.get(), -1), SwCreatePlain(pdocB.get(), -1), SwCreatePlain(pdocA.get(), -1)};
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(rgpsw[i]);
        MdiRestore(rgpsw[i]->hwnd);
        // Different values for each window, 10, 20 and 30 for the top and 11, 22 and 33 for the
        // selection, so states given to the wrong window are noticed.
        rgpsw[i]->lnTop = 10 * (i + 1);
        SelSetPos(&rgpsw[i]->sel, 11 * (i + 1), 1, 11 * (i + 1) + 2, 3);
    }
    // One reference points to a later window and one to an earlier window, so reading must resolve
    // them whichever of the two comes first in the file.
    rgpsw[0]->pswLink = rgpsw[2];
    rgpsw[2]->pswPartner = rgpsw[1];
    MdiMaximize(rgpsw[2]->hwnd);
    std::vector<std::string> captions;
    for (Sw* psw : rgpsw)
        captions.push_back(Caption(psw));
    ASSERT_TRUE(FWriteWindowLayouts(fn, pairs, 2));
    EXPECT_EQ(Bytes().size(), 4 * cbSwLayout);
    for (Sw* psw : rgpsw)
        SwDestroy(psw);
    ASSERT_EQ(PswFirst(), nullptr);

    SeekFn(fn, 0);
    // Starts at -1, so a count that is never stored can't pass for a result.
    int cMade = -1;
    ASSERT_EQ(FReadWindowLayouts(fn, pairs, 2, 0x04000071, &cMade), 1);
    EXPECT_EQ(cMade, 3);
    // Newest first in the list: the current one was written last.
    std::vector<Sw*> back;
    // Inserting at the front reverses the list into order of creation, so back[i] corresponds to
    // rgpsw[i].
    for (Sw* psw = PswFirst(); psw; psw = psw->pswNext)
        back.insert(back.begin(), psw);
    ASSERT_EQ(back.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Caption(back[i]), captions[i]) << i;
        EXPECT_EQ(back[i]->lnTop, 10 * (i + 1)) << i;
        EXPECT_EQ(back[i]->sel.lnFirst, 11 * (i + 1)) << i;
        EXPECT_EQ(back[i]->sel.ichLim, 3) << i;
        EXPECT_EQ(back[i]->pdoc, i == 1 ? pdocB.get() : pdocA.get());
        EXPECT_EQ(::IsZoomed(back[i]->hwnd) != 0, i == 2) << i;
    }
    // The references must lead to the newly made records; the old ones were destroyed.
    EXPECT_EQ(back[0]->pswLink, back[2]);
    EXPECT_EQ(back[2]->pswPartner, back[1]);
    EXPECT_EQ(PswCurrent(), back[2]);

    // A document the workspace no longer has: its records are passed over.
    for (Sw* psw : back)
        SwDestroy(psw);
    SeekFn(fn, 0);
    // The count 1 offers the first pair alone, so the record for pdocB finds no document and two
    // of the three windows are made.
    ASSERT_EQ(FReadWindowLayouts(fn, pairs, 1, 0x04000071, &cMade), 1);
    EXPECT_EQ(cMade, 2);
    for (Sw* psw = PswFirst(); psw; psw = psw->pswNext)
        EXPECT_EQ(psw->pdoc, pdocA.get());
}

TEST_F(SwFileTest, CutAndOverlongLayoutFiles)
{
    HeldDoc pdoc = PdocNamed("C:\\w\\cut2.c", 20);
    ASSERT_TRUE(pdoc);
    SwDocPair pairs[] = {{1, pdoc.get()}};
    Sw* psw1 = SwCreatePlain(pdoc.get(), -1);
    Sw* psw2 = SwCreatePlain(pdoc.get(), -1);
    ASSERT_TRUE(psw1 && psw2);
    ASSERT_TRUE(FWriteWindowLayouts(fn, pairs, 1));
    // Closed before anything is read, so the windows counted later are those the reading made.
    SwDestroy(psw1);
    SwDestroy(psw2);
    std::string data = Bytes();
    ASSERT_EQ(data.size(), 3 * cbSwLayout);
    // Cut inside the second record: 0, and the window of the whole first record is made.
    CloseFn(fn);
    // Keeps TearDown from closing the same file again.
    fn = fnNil;
    std::string cutPath = TempPath("swlayout_cut.bin");
    ASSERT_TRUE(FWriteWholeFile(cutPath, data.substr(0, cbSwLayout + 100)));
    Fn fnCut = OpenFnRW(cutPath.c_str(), false);
    ASSERT_NE(fnCut, fnNil);
    int cMade = -1;
    EXPECT_EQ(FReadWindowLayouts(fnCut, pairs, 1, 0x04000071, &cMade), 0);
    EXPECT_EQ(cMade, 1);
    EXPECT_EQ(CSwOnDoc(pdoc.get()), 1);
    CloseFn(fnCut);
    ::DeleteFileA(cutPath.c_str());
    EXPECT_TRUE(PswFirst()->hwnd) << "no record is left without its window";

    // 2,001 records: the last is skipped with a logged error. Without a client no window is made.
    SwLayoutRec rec = {};
    // Copies a valid record, so nothing but the number of records is unusual in this file.
    memcpy(&rec, data.data(), sizeof rec);
    std::string many;
    for (int i = 0; i < 2001; ++i) {
        rec.idSw = static_cast<uint32_t>(i + 1);
        many.append(reinterpret_cast<const char*>(&rec), sizeof rec);
    }
    many.append(cbSwLayout, '\0');
    std::string manyPath = TempPath("swlayout_many.bin");
    ASSERT_TRUE(FWriteWholeFile(manyPath, many));
    Fn fnMany = OpenFnRW(manyPath.c_str(), false);
    ASSERT_NE(fnMany, fnNil);
    char szLogDir[256];
    GetLogDir(szLogDir);
    std::string logPath = std::string(szLogDir) + "\\COR4.LOG";
    ::DeleteFileA(logPath.c_str());
    EnableLogFile(true);
    HWND hwndClient = hwndMdiClient;
    // Spares the test the creation of 2000 real windows. Until the client is put back, the check
    // in between must be an EXPECT: an ASSERT would return with the global still null.
    hwndMdiClient = nullptr;
    int cSwBefore = 0;
    for (Sw* psw = PswFirst(); psw; psw = psw->pswNext)
        ++cSwBefore;
    EXPECT_EQ(FReadWindowLayouts(fnMany, pairs, 1, 0x04000071, &cMade), 1);
    hwndMdiClient = hwndClient;
    // The log is written out before the test reads the file.
    FlushLogFile();
    EnableLogFile(false);
    EXPECT_EQ(cMade, 0);
    int cSwAfter = 0;
    for (Sw* psw = PswFirst(); psw; psw = psw->pswNext)
        ++cSwAfter;
    // Records whose windows could not be made have to be freed again and not left in the list. The
    // one window from the cut file is there before and after.
    EXPECT_EQ(cSwAfter, cSwBefore);
    std::string log;
    FReadWholeFile(logPath, &log);
    EXPECT_NE(log.find("More than 2000 window layouts"), std::string::npos) << log;
    CloseFn(fnMany);
    ::DeleteFileA(manyPath.c_str());
}

TEST_F(SwFileTest, DamagedLayoutRecordsStayInsideTheDocument)
{
    HeldDoc pdoc = PdocNamed("C:\\w\\dmg.c", 20);
    ASSERT_TRUE(pdoc);
    SwDocPair pairs[] = {{1, pdoc.get()}};
    struct Case {
        int32_t lnTop, xText, dxMargin, lnA, ichA, lnB, ichB;
        RECT rc;
    } rgcase[] = {
        {-7, INT32_MIN, -1, -5, -3, 99999, 1 << 30, {INT32_MAX, 0, INT32_MIN, 5}},
        {1 << 30, INT32_MAX, INT32_MAX, 1 << 30, 5, -1, -1, {100000, 100000, 200000, 200000}},
    };
    for (const Case& c : rgcase) {
        SwLayoutRec rec = {};
        rec.idSw = 3;
        rec.idDoc = 1;
        rec.idPartner = 3;   // itself
        rec.idLink = 77;     // no such record
        rec.rcNormal = c.rc;
        rec.xText = c.xText;
        rec.dxMargin = c.dxMargin;
        // Same order as in the record: both lines, then both columns.
        int32_t rgwSel[10] = {c.lnA, c.lnB, c.ichA, c.ichB, 1, 1, 0, 0, 0, 0};
        memcpy(rec.rgwSel, rgwSel, sizeof rgwSel);
        rec.lnTop = c.lnTop;
        rec.xScroll = -4;
        rec.grf = fLayVertBar | fLayHBar;
        // Each case starts from an empty file, so the previous case's records can't follow its
        // own.
        TruncateFn(fn);
        SwLayoutRec end = {};
        ASSERT_TRUE(FWriteFn(fn, &rec, sizeof rec) && FWriteFn(fn, &end, sizeof end));
        SeekFn(fn, 0);
        int cMade = -1;
        ASSERT_EQ(FReadWindowLayouts(fn, pairs, 1, 0x04000071, &cMade), 1);
        ASSERT_EQ(cMade, 1);
        Sw* psw = PswFirst();
        ASSERT_TRUE(psw && psw->hwnd);
        EXPECT_GE(psw->lnTop, 0);
        // The document has 20 lines, so 19 is the highest line the top or the selection may hold.
        EXPECT_LE(psw->lnTop, 19);
        EXPECT_GE(psw->xScroll, 0);
        EXPECT_GE(psw->sel.lnFirst, 0);
        EXPECT_LE(psw->sel.lnLast, 19);
        EXPECT_GE(psw->sel.ichFirst, 0);
        EXPECT_GE(psw->xText, psw->dxMargin);
        EXPECT_LE(psw->xText, 4096);
        EXPECT_GE(psw->dxMargin, 0);
        EXPECT_EQ(psw->pswLink, nullptr);
        // The rectangle must come out with a positive width and a right edge that fits in 16
        // signed bits.
        EXPECT_TRUE(psw->rcNormal.right > psw->rcNormal.left && psw->rcNormal.right <= 32767);
        SwDestroy(psw);
        EXPECT_EQ(PswFirst(), nullptr);
    }
}

TEST_F(SwFileTest, DocumentWindowStateRoundTrips)
{
    HeldDoc pdoc = PdocNamed("C:\\w\\st.c", 40);
    HeldDoc pdocNone = PdocNamed("C:\\w\\none.c", 40);
    ASSERT_TRUE(pdoc && pdocNone);
    Sw* psw = SwNew(pdoc.get(), true);
    Sw* pswOther = SwNew(pdoc.get(), true);
    ASSERT_TRUE(psw && pswOther);
    // The state written is that of the current window, so psw has to be made current although it
    // has no real window.
    SetCurSw(psw);
    psw->lnTop = 25;
    psw->xScroll = 40;
    SelSetPos(&psw->sel, 30, 2, 31, 4);
    ASSERT_TRUE(FWriteDocWindowState(pdoc.get(), fn));
    // A document without windows still writes a record of the same size, with top line -1, which
    // is ffffffff in the file. Readers can rely on one record for each document.
    ASSERT_TRUE(FWriteDocWindowState(pdocNone.get(), fn));
    std::string data = Bytes();
    ASSERT_EQ(data.size(), 2 * cbSwDocState);
    EXPECT_EQ(Hex(data.substr(cbSwDocState, 4)), "ffffffff");

    // Wipes the values, so what is found after reading must have come from the file.
    psw->lnTop = 0;
    psw->xScroll = 0;
    SelSetPos(&psw->sel, 0, 0, 0, 0);
    pswOther->lnTop = 39;
    SeekFn(fn, 0);
    ASSERT_TRUE(FReadDocWindowState(pdoc.get(), fn));
    EXPECT_EQ(psw->lnTop, 25);
    EXPECT_EQ(psw->xScroll, 40);
    EXPECT_EQ(psw->sel.lnFirst, 30);
    EXPECT_EQ(psw->sel.ichFirst, 2);
    EXPECT_EQ(psw->sel.lnLast, 31);
    EXPECT_EQ(psw->sel.ichLim, 4);
    // A restored selection that isn't empty also gets its extended mark back.
    EXPECT_TRUE(psw->sel.fExtended);
    EXPECT_TRUE(pswOther->grf & fSwStateRestored);
    // The other window's top line past the end (the document shrank) goes back to 0.
    DeleteLines(pdoc.get(), 20, 20);
    // After the deletion 20 lines are left, so 35 is past the last line, 19.
    pswOther->lnTop = 35;
    SwValidateRestoredState(pdoc.get());
    EXPECT_EQ(pswOther->lnTop, 0);
    EXPECT_FALSE(pswOther->grf & fSwStateRestored);

    // Top line -1 leaves the windows alone.
    psw->lnTop = 3;
    pswOther->grf &= ~fSwStateRestored;
    // No seek before this call: the first reading stopped after its own record, so this one takes
    // the second, the record with top line -1.
    ASSERT_TRUE(FReadDocWindowState(pdoc.get(), fn));
    EXPECT_EQ(psw->lnTop, 3);
    EXPECT_FALSE(pswOther->grf & fSwStateRestored);
}

}  // namespace
