// Caret, selection, hit tests, the mouse and scrolling of a real source window: the selection
// modes and their clamping, which rows a selection change repaints, the system caret's place and
// size, clicks and drags sent as input from a second thread, bringing lines into view, the wheel
// and linked windows.
#include <gtest/gtest.h>
#include "testframe.h"
#include "docfixture.h"
#include "testutil.h"
#include "hangguard.h"
#include "symlangs.h"
#include "commands/macevent.h"
#include "display/format.h"
#include "display/outline.h"
#include "display/stymain.h"
#include "commands/cmdsel.h"
#include "display/sw.h"
#include "display/swdraw.h"
#include "display/swedit.h"
#include "display/swmdi.h"
#include "display/swscroll.h"
#include "display/swsel.h"
#include "search/brmatch.h"
#include "doc/car.h"
#include "doc/docedit.h"
#include "doc/docfetch.h"
#include "doc/doclang.h"
#include "doc/doclines.h"
#include "doc/docload.h"
#include "doc/mrklink.h"
#include "doc/paste.h"
#include "doc/sln.h"
#include "symbols/tgl.h"
#include "shell/applyopts.h"
#include "shell/config.h"
#include "shell/dta.h"
#include "shell/hubinit.h"
#include "shell/idle.h"
#include "shell/keymap.h"
#include "toolbox/drag.h"
#include "toolbox/erc.h"
#include "toolbox/mdi.h"
#include "toolbox/screen.h"
#include "toolbox/shellsvc.h"
#include "toolbox/sound.h"
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<int> cmdsRun;
bool RecordCmd(Sw* /*psw*/, int icmd)
{
    cmdsRun.push_back(icmd);
    return true;
}
void MuteBeep(UINT) {}

std::vector<std::string> NumberedLines(int n)
{
    std::vector<std::string> v;
    for (int i = 0; i < n; ++i)
        v.push_back("int v" + std::to_string(i) + " = " + std::to_string(i) + ";");
    return v;
}

class SwSelTest : public ::testing::Test {
protected:
    HWND hwndFrame = nullptr;
    DisplayOptions optsSaved;
    EditingOptions editSaved;
    DocPtr pdoc;
    Sw* psw = nullptr;
    HangGuard guard{::testing::UnitTest::GetInstance()->current_test_info()->name()};

    void SetUp() override
    {
        EnsureBuiltinLangs();
        SetDefaultDocTypes();
        optsSaved = DisplayOpts();
        editSaved = EditOpts();
        DisplayOpts().fNoCascade = 1;
        DisplayOpts().MaximizeNewWindows = 0;
        DisplayOpts().ShowCurLineMarker = 0;
        if (!PCurStyleSheet())
            SetCurStyleSheet(StyleSheetNew(), false);
        hwndFrame = CreateTestMdiFrame(L"corSwSelTestFrame", true);
        ASSERT_TRUE(hwndFrame);
        SetSwForegroundForTest(1);
        SetSwRunCmdForTest(RecordCmd);
        SetBeepHook(MuteBeep);
        cmdsRun.clear();
        SetSelMode(selmChars);
        SetSelExtend(false);
        ResetSwPaintCountsForTest();
    }
    void TearDown() override
    {
        CloseAllSourceWindows();
        SetSwRunCmdForTest(nullptr);
        SetBeepHook(nullptr);
        ClearWheelLinesForTest();
        fSwScrollLinked = false;
        pdoc.reset();
        DestroyMdiTestFrame(hwndFrame);
        DisplayOpts() = optsSaved;
        EditOpts() = editSaved;
        SetSelMode(selmChars);
        FreeDocTypes();
    }

    Sw* OpenWindow(Doc* p, int cy = 600)
    {
        Sw* pswNew = SwCreatePlain(p, 0);
        EXPECT_NE(pswNew, nullptr);
        if (!pswNew)
            return nullptr;
        if (::IsZoomed(pswNew->hwnd))
            MdiRestore(pswNew->hwnd);
        ::MoveWindow(pswNew->hwnd, 0, 0, 800, cy, TRUE);
        ::InvalidateRect(pswNew->hwnd, nullptr, FALSE);
        ::UpdateWindow(pswNew->hwnd);
        return pswNew;
    }
    void Open(const std::vector<std::string>& lines, int cy = 600)
    {
        pdoc = PdocFromLines(lines);
        ASSERT_TRUE(pdoc);
        ASSERT_TRUE(FDocSetPath(pdoc.get(), "fixture.c"));
        DocDetectType(pdoc.get());
        psw = OpenWindow(pdoc.get(), cy);
        ASSERT_NE(psw, nullptr);
        ::SetFocus(psw->hwnd);
        Pump();
    }
    // Opens the lines, writing those holding NUL bytes in afterwards (the text loader stops at one).
    void OpenRaw(const std::vector<std::string>& lines)
    {
        std::vector<std::string> plain = lines;
        for (std::string& l : plain)
            if (l.find('\0') != std::string::npos)
                l = "-";
        ASSERT_NO_FATAL_FAILURE(Open(plain));
        for (size_t i = 0; i < lines.size(); ++i) {
            if (lines[i].find('\0') == std::string::npos)
                continue;
            Sln sln;
            memcpy(sln.rgch, lines[i].data(), lines[i].size());
            SetSlnCch(&sln, static_cast<int>(lines[i].size()));
            ASSERT_TRUE(FDocReplaceLine(pdoc.get(), static_cast<int32_t>(i), &sln));
        }
    }
    // Pumps until the thread ends; messages already waiting are taken before each wait.
    void WaitPumping(HANDLE h)
    {
        for (;;) {
            Pump();
            DWORD rc = ::MsgWaitForMultipleObjectsEx(1, &h, 5000, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
            if (rc == WAIT_OBJECT_0)
                break;
        }
    }
    void Pump()
    {
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
    }
    int XOfCol(int32_t ln, int ich)
    {
        HDC hdc = ::GetDC(psw->hwnd);
        SwBeginFormat(psw, hdc);
        FormatDocLine(ln);
        const Fli* pfli = PfliCur();
        int x = psw->xText - psw->xScroll;
        for (int i = 0; i < ich && i < pfli->cdx; ++i)
            x += pfli->rgdx[i];
        SwEndFormat(psw);
        ::ReleaseDC(psw->hwnd, hdc);
        return x;
    }
    POINT Screen(int x, int y)
    {
        POINT pt = {x, y};
        ::ClientToScreen(psw->hwnd, &pt);
        return pt;
    }
    // Runs input steps on a second thread while this one pumps the window's messages.
    struct Step {
        int x, y;           // screen point
        DWORD flags;        // mouse event flags besides the move
        DWORD msAfter;
    };
    static inline HWND hwndInput;   // the window whose thread takes the input
    static DWORD WINAPI InputThread(void* pv)
    {
        auto* psteps = static_cast<std::vector<Step>*>(pv);
        for (const Step& s : *psteps) {
            ::SetCursorPos(s.x, s.y);
            INPUT in = {};
            in.type = INPUT_MOUSE;
            in.mi.dx = s.x * 65535 / (::GetSystemMetrics(SM_CXSCREEN) - 1);
            in.mi.dy = s.y * 65535 / (::GetSystemMetrics(SM_CYSCREEN) - 1);
            in.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | s.flags;
            ::SendInput(1, &in, sizeof in);
            // A loaded machine may take the input late: the step's pause counts from the moment
            // the window's thread has come for its messages twice, so it has taken this one.
            for (int i = 0; i < 2 && hwndInput; ++i)
                ::SendMessageTimeoutW(hwndInput, WM_NULL, 0, 0, SMTO_NORMAL, 5000, nullptr);
            ::Sleep(s.msAfter);
        }
        return 0;
    }
    void RunInput(std::vector<Step> steps)
    {
        hwndInput = psw ? psw->hwnd : nullptr;
        HANDLE h = ::CreateThread(nullptr, 0, InputThread, &steps, 0, nullptr);
        ASSERT_TRUE(h);
        WaitPumping(h);
        ::CloseHandle(h);
        for (int i = 0; i < 20; ++i) {
            Pump();
            ::Sleep(10);
        }
    }
    POINT CaretPos()
    {
        POINT pt = {};
        ::GetCaretPos(&pt);
        return pt;
    }
    RECT CaretRect()
    {
        GUITHREADINFO gti = {sizeof gti};
        ::GetGUIThreadInfo(::GetCurrentThreadId(), &gti);
        return gti.rcCaret;
    }
};

struct SelCase {
    const char* name;
    int mode;
    int32_t l1, i1, l2, i2;
    int32_t lnFirst, ichFirst, lnLast, ichLim;
};

const std::vector<std::string> linesBlocks = {
    "int f(void)",        // 0
    "{",                  // 1
    "    int a = 1;",     // 2
    "    if (a) { a++; }",// 3
    "    return a;",      // 4
    "}",                  // 5
    "",                   // 6
    "int g;",             // 7
    "s = \"q\";",           // 8
};

TEST_F(SwSelTest, SetSelModesAndClamping)
{
    Open(linesBlocks);
    const SelCase cases[] = {
        {"plain", selmChars, 2, 4, 2, 7, 2, 4, 2, 7},
        {"plain reversed", selmChars, 4, 2, 2, 4, 2, 4, 4, 2},
        {"words", selmWords, 2, 5, 2, 5, 2, 4, 2, 7},
        {"words over two tokens", selmWords, 2, 5, 2, 9, 2, 4, 2, 9},
        {"lines", selmLines, 2, 3, 3, 1, 2, 0, 3, ichCarEol},
        {"paragraph", selmParagraphs, 2, 0, 2, 0, 0, 0, 5, ichCarEol},
        {"paragraph blank alone", selmParagraphs, 6, 0, 6, 0, 6, 0, 6, ichCarEol},
        {"brace block", selmBraces, 2, 3, 2, 3, 1, 0, 5, 1},
        {"brace block inner", selmBraces, 3, 14, 3, 14, 3, 11, 3, 19},
        {"below zero", selmChars, -5, 3, -1, 2, 0, 0, 0, 0},
        {"past the last line", selmChars, 3, 0, 99, 2, 3, 0, 8, ichCarEol},
        {"index past the line end", selmChars, 7, 2, 7, 50, 7, 2, 7, ichCarEol},
        {"caret at 4096 on the last line", selmChars, 8, ichCarEol, 8, ichCarEol, 8, 8, 8, 8},
        {"caret at 4096 elsewhere", selmChars, 2, ichCarEol, 2, ichCarEol, 3, 0, 3, 0},
    };
    for (const SelCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetSelMode(c.mode);
        EXPECT_EQ(SwSetSel(psw, c.l1, c.i1, c.l2, c.i2), 1);
        SetSelMode(selmChars);
        EXPECT_EQ(psw->sel.lnFirst, c.lnFirst);
        EXPECT_EQ(psw->sel.ichFirst, c.ichFirst);
        EXPECT_EQ(psw->sel.lnLast, c.lnLast);
        EXPECT_EQ(psw->sel.ichLim, c.ichLim);
        EXPECT_FALSE(FErcPending());
        EXPECT_FALSE(FEditErrorPending());
    }
}

// A word selected by a double click never parts a mark or a zero-width character from the
// character before it: after "+" or a blank it goes with them, not with the word after it.
TEST_F(SwSelTest, WordSelectionKeepsMarksWithTheCharacterBeforeThem)
{
    // a + U+0301 b blank U+0301 c blank + U+200B d
    Open({"a+\xCC\x81" "b \xCC\x81" "c +\xE2\x80\x8B" "d"});
    const struct {
        int ich, ichFirst, ichLim;
    } cases[] = {{1, 1, 4}, {4, 4, 5}, {5, 5, 8}, {8, 8, 9}, {10, 10, 14}, {14, 14, 15}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ich);
        SetSelMode(selmWords);
        SwSetSel(psw, 0, c.ich, 0, c.ich);
        SetSelMode(selmChars);
        EXPECT_EQ(psw->sel.ichFirst, c.ichFirst);
        EXPECT_EQ(psw->sel.ichLim, c.ichLim);
    }
}

TEST_F(SwSelTest, SymbolModeTakesTheEnclosingSymbolsLines)
{
    Open(linesBlocks);
    if (!pdoc->tgl)
        pdoc->tgl = TglNew(pdoc.get());
    ASSERT_NE(pdoc->tgl, nullptr);
    int i = TglAddSymbol(pdoc->tgl, 1, "f", 1, 0, 0, 5, 1, 0, 4, false);
    ASSERT_GE(i, 0);
    SetSelMode(selmSymbols);
    SwSetSel(psw, 3, 2, 3, 2);
    SetSelMode(selmChars);
    EXPECT_EQ(psw->sel.lnFirst, 0);
    EXPECT_EQ(psw->sel.lnLast, 5);
    EXPECT_EQ(psw->sel.ichLim, ichCarEol);
}

TEST_F(SwSelTest, ColumnModeAndItsEndCollapse)
{
    Open(linesBlocks);
    SwSetSel(psw, 2, 0, 4, 5);
    ASSERT_FALSE(FSelEmpty(&psw->sel));
    SetSelMode(selmColumn);
    int x1 = psw->xText + 10, x2 = psw->xText + 40;
    SwSetSel(psw, 1, x2, 3, x1);
    EXPECT_TRUE(psw->sel.flags & fSelRect);
    EXPECT_EQ(psw->sel.xLeft, x1);
    EXPECT_EQ(psw->sel.xRight, x2);
    EXPECT_EQ(psw->sel.lnFirst, 1);
    EXPECT_EQ(psw->sel.lnLast, 3);
    // Back to streams: the column block collapses to its start before the new selection.
    SetSelMode(selmChars);
    SwSetSel(psw, 5, 0, 5, 0);
    EXPECT_FALSE(psw->sel.flags & fSelRect);
    EXPECT_TRUE(FSelEmpty(&psw->sel));
}

TEST_F(SwSelTest, OnlyLinesWhoseHighlightChangedRepaint)
{
    Open(NumberedLines(40));
    SwSetSel(psw, 2, 0, 4, 3);
    Pump();
    struct {
        const char* name;
        int32_t l1, i1, l2, i2;
        int rows;
    } steps[] = {
        {"same selection", 2, 0, 4, 3, 0},
        {"end moves one line", 2, 0, 5, 3, 2},
        {"start moves", 3, 0, 5, 3, 2},
        {"both move", 10, 0, 11, 1, 5},
        {"collapse to a caret far away", 30, 0, 30, 0, 3},
        {"caret to caret", 31, 0, 31, 0, 0},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        ResetSwPaintCountsForTest();
        SwSetSel(psw, s.l1, s.i1, s.l2, s.i2);
        EXPECT_EQ(CSwRowsPaintedForTest(), s.rows);
        EXPECT_EQ(CSwFullRepaintsForTest(), 0);
    }
}

TEST_F(SwSelTest, CaretStandsAtItsColumnAndRow)
{
    Open(linesBlocks);
    ASSERT_EQ(::GetFocus(), psw->hwnd);
    CurSwSetCaret(2, 6);
    POINT pt = CaretPos();
    EXPECT_EQ(pt.x, XOfCol(2, 6));
    EXPECT_EQ(pt.y, YOfLine(psw, 2));
    int cell = XOfCol(2, 7) - XOfCol(2, 6);
    EXPECT_EQ(pt.x, psw->xText + 6 * cell - psw->xScroll);
    RECT rc = CaretRect();
    EXPECT_EQ(rc.right - rc.left, MulDiv(2, screenInfo.dpiX, 96));
    // A selection hides the caret out of sight.
    CurSwSetSel(2, 0, 3, 2);
    EXPECT_EQ(CaretPos().x, xCaretHidden);
    EXPECT_EQ(CaretPos().y, 0);
    // A block caret is one character cell wide.
    EditOpts().UseBlockCursor = 1;
    CurSwSetCaret(4, 4);
    rc = CaretRect();
    EXPECT_EQ(rc.right - rc.left, XOfCol(4, 5) - XOfCol(4, 4));
    EXPECT_EQ(CaretPos().x, XOfCol(4, 4));
}

TEST_F(SwSelTest, MarginClickSelectsLinesAndDragExtends)
{
    Open(NumberedLines(30));
    int xMargin = psw->xText - psw->dxLineNums - psw->dxMargin + 1;
    int yRow = YOfLine(psw, 3) + 2;
    SwHit hit;
    ASSERT_EQ(SwHitTest(psw, xMargin, yRow, &hit), hitMargin);
    POINT a = Screen(xMargin, yRow), b = Screen(xMargin, YOfLine(psw, 6) + 2);
    RunInput({{a.x, a.y, 0, 50}, {a.x, a.y, MOUSEEVENTF_LEFTDOWN, 150}, {b.x, b.y, 0, 250}, {b.x, b.y, MOUSEEVENTF_LEFTUP, 100}});
    EXPECT_EQ(psw->sel.lnFirst, 3);
    EXPECT_EQ(psw->sel.ichFirst, 0);
    EXPECT_EQ(psw->sel.lnLast, 6);
    EXPECT_EQ(psw->sel.ichLim, ichCarEol);
    EXPECT_EQ(::GetCapture(), nullptr);
}

TEST_F(SwSelTest, TextClickPlacesTheCaretAndDoubleClicksSelect)
{
    Open(linesBlocks);
    int y = YOfLine(psw, 2) + 2;
    POINT p = Screen(XOfCol(2, 9) + 1, y);
    RunInput({{p.x, p.y, 0, 30}, {p.x, p.y, MOUSEEVENTF_LEFTDOWN, 30}, {p.x, p.y, MOUSEEVENTF_LEFTUP, 80}});
    EXPECT_TRUE(FSelEmpty(&psw->sel));
    EXPECT_EQ(psw->sel.lnFirst, 2);
    EXPECT_EQ(psw->sel.ichFirst, 9);
    POINT pt = CaretPos();
    EXPECT_EQ(pt.x, XOfCol(2, 9));
    EXPECT_EQ(pt.y, YOfLine(psw, 2));
    // A double click on a word selects it.
    SwSetCaret(psw, 2, 8);
    SwDoubleClick(psw, XOfCol(2, 8) + 1, y, hitText);
    EXPECT_EQ(psw->sel.ichFirst, 8);
    EXPECT_EQ(psw->sel.ichLim, 9);
    // On "{" and on a quote it runs Select Match.
    cmdsRun.clear();
    SwSetCaret(psw, 1, 0);
    SwDoubleClick(psw, XOfCol(1, 0) + 1, YOfLine(psw, 1) + 2, hitText);
    SwSetCaret(psw, 8, 4);
    SwDoubleClick(psw, XOfCol(8, 4) + 1, YOfLine(psw, 8) + 2, hitText);
    EXPECT_EQ(cmdsRun, (std::vector<int>{132, 132}));
    SwSetCaret(psw, 1, 0);
    EXPECT_EQ(SelMatchAtCaret(false), 0);
    EXPECT_EQ(psw->sel.lnFirst, 1);
    EXPECT_EQ(psw->sel.lnLast, 5);
    EXPECT_EQ(psw->sel.ichLim, 1);
}

TEST_F(SwSelTest, HitCodesAtKnownPixels)
{
    Open(linesBlocks);
    ASSERT_TRUE(FInsertSourceLink(pdoc.get(), 4, 3, "Z:\\target.c", 9));
    int xMargin = psw->xText - psw->dxLineNums - psw->dxMargin;
    SwHit hit;
    EXPECT_EQ(SwHitTest(psw, XOfCol(3, 4) + 1, YOfLine(psw, 3) + DyRowOfLine(psw, 3) / 2, &hit), hitText);
    EXPECT_EQ(hit.ln, 3);
    EXPECT_EQ(hit.ich, 4);
    EXPECT_EQ(SwHitTest(psw, xMargin + 1, YOfLine(psw, 0) + 2, &hit), hitMargin);
    EXPECT_EQ(SwHitTest(psw, xMargin + 1, YOfLine(psw, 4) + 2, &hit), hitLink);
    EXPECT_EQ(SwHitTest(psw, 10000, 5, &hit), hitNone);
    if (psw->dxLineNums > 0)
        EXPECT_EQ(SwHitTest(psw, psw->xText - psw->dxLineNums + 1, YOfLine(psw, 1) + 2, &hit), hitLineNumber);
    EditOpts().UseLineInsertSelection = 1;
    EXPECT_EQ(SwHitTest(psw, psw->xText + 1, YOfLine(psw, 3) + 1, &hit), hitLineInsert);
    EXPECT_EQ(hit.ln, 3);
    EXPECT_EQ(SwHitTest(psw, XOfCol(3, 12), YOfLine(psw, 3) + DyRowOfLine(psw, 3) / 2, &hit), hitText);
    // The hover tip names the link's target.
    int zone = 0, ich = 0;
    int32_t ln = 0;
    POINT pt = {xMargin + 1, YOfLine(psw, 4) + 2};
    ASSERT_TRUE(FSwHoverHitTest(psw->hwnd, pt, &zone, &ln, &ich));
    EXPECT_EQ(zone, hitLink);
    char szPath[256];
    int32_t lnT = 0;
    ASSERT_TRUE(FSwHoverLinkAt(psw->hwnd, ln, szPath, sizeof szPath, &lnT));
    char szTip[600];
    snprintf(szTip, sizeof szTip, "Link to %s at line %d", szPath, (int)lnT + 1);
    EXPECT_STREQ(szTip, "Link to Z:\\target.c at line 10");
}

struct AboveArgs {
    POINT ptDown, ptAbove;
    Sw* psw;
    // The top line's changes while the pointer stays above: ms since the move, and the new top.
    std::vector<std::pair<DWORD, int32_t>> tops;
};
DWORD WINAPI DragAbove(void* pv)
{
    auto* pa = static_cast<AboveArgs*>(pv);
    INPUT in = {};
    in.type = INPUT_MOUSE;
    ::SetCursorPos(pa->ptDown.x, pa->ptDown.y);
    ::Sleep(30);
    in.mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    ::SendInput(1, &in, sizeof in);
    ::Sleep(50);
    int32_t lnLast = *static_cast<volatile int32_t*>(&pa->psw->lnTop);
    ::SetCursorPos(pa->ptAbove.x, pa->ptAbove.y);
    DWORD t0 = ::GetTickCount();
    for (DWORD ms = 0; ms < 3300; ms = ::GetTickCount() - t0) {
        int32_t ln = *static_cast<volatile int32_t*>(&pa->psw->lnTop);
        if (ln != lnLast)
            pa->tops.emplace_back(ms, ln);
        lnLast = ln;
        ::Sleep(2);
    }
    in.mi.dwFlags = MOUSEEVENTF_LEFTUP;
    ::SendInput(1, &in, sizeof in);
    return 0;
}

// The usual number of lines one step moved among the changes seen from msFrom to msTo.
int32_t TypicalStep(const AboveArgs& a, int32_t lnTop0, DWORD msFrom, DWORD msTo)
{
    std::vector<int32_t> steps;
    int32_t lnPrev = lnTop0;
    for (const auto& [ms, ln] : a.tops) {
        if (ms >= msFrom && ms < msTo)
            steps.push_back(lnPrev - ln);
        lnPrev = ln;
    }
    if (steps.empty())
        return 0;
    std::sort(steps.begin(), steps.end());
    return steps[steps.size() / 2];
}

TEST_F(SwSelTest, DraggingAboveTheWindowScrollsUp)
{
    Open(NumberedLines(400), 300);
    SwScrollToLine(psw, 300, true);
    int32_t lnTop0 = psw->lnTop;
    ASSERT_GT(lnTop0, 200);
    AboveArgs args = {Screen(psw->xText + 20, YOfLine(psw, lnTop0 + 2) + 2), Screen(psw->xText + 20, -2), psw, {}};
    HANDLE h = ::CreateThread(nullptr, 0, DragAbove, &args, 0, nullptr);
    ASSERT_TRUE(h);
    WaitPumping(h);
    ::CloseHandle(h);
    Pump();
    // Only the direction and the speed-up are checked here; the pace of the steps is a bench row.
    ASSERT_FALSE(args.tops.empty());
    EXPECT_LT(args.tops.back().second, lnTop0);
    int32_t early = TypicalStep(args, lnTop0, 0, 1000), late = TypicalStep(args, lnTop0, 2300, 3300);
    EXPECT_GT(early, 0);
    EXPECT_GT(late, early) << "no faster after two seconds";
    EXPECT_FALSE(FSelEmpty(&psw->sel));
    EXPECT_EQ(::GetCapture(), nullptr);
}

struct DestroyArgs {
    HWND hwnd;
    POINT pt;
};
DWORD WINAPI DestroyMidDrag(void* pv)
{
    auto* pa = static_cast<DestroyArgs*>(pv);
    ::SetCursorPos(pa->pt.x, pa->pt.y);
    INPUT in = {};
    in.type = INPUT_MOUSE;
    in.mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    ::SendInput(1, &in, sizeof in);
    ::Sleep(300);
    ::PostMessageW(hwndMdiClient, WM_MDIDESTROY, reinterpret_cast<WPARAM>(pa->hwnd), 0);
    ::Sleep(300);
    in.mi.dwFlags = MOUSEEVENTF_LEFTUP;
    ::SendInput(1, &in, sizeof in);
    return 0;
}

TEST_F(SwSelTest, DestroyingTheWindowMidDragEndsTheLoop)
{
    Open(NumberedLines(40));
    DestroyArgs args = {psw->hwnd, Screen(psw->xText + 20, YOfLine(psw, 3) + 2)};
    HANDLE h = ::CreateThread(nullptr, 0, DestroyMidDrag, &args, 0, nullptr);
    ASSERT_TRUE(h);
    WaitPumping(h);
    ::CloseHandle(h);
    Pump();
    EXPECT_FALSE(::IsWindow(args.hwnd));
    EXPECT_EQ(PswFirst(), nullptr);
    psw = nullptr;
}

DWORD WINAPI SendForeignDrag(void* pv)
{
    auto* hwnd = static_cast<HWND>(pv);
    DragRecord rec = {dragDrop, 256, hwnd, hwnd, 5, 5, nullptr, 1};
    return static_cast<DWORD>(::SendMessageW(hwnd, 2035, reinterpret_cast<WPARAM>(&rec), reinterpret_cast<LPARAM>(&rec)));
}

TEST_F(SwSelTest, ForeignDragMessagesChangeNothing)
{
    Open(linesBlocks);
    SwSetSel(psw, 2, 1, 2, 4);
    Sel selBefore = psw->sel;
    HANDLE h = ::CreateThread(nullptr, 0, SendForeignDrag, psw->hwnd, 0, nullptr);
    ASSERT_TRUE(h);
    WaitPumping(h);
    DWORD rc = 1;
    ::GetExitCodeThread(h, &rc);
    ::CloseHandle(h);
    EXPECT_EQ(rc, 0u);
    // Even from this thread, a record that is not the running loop's is refused.
    DragRecord rec = {dragEnter, 256, psw->hwnd, psw->hwnd, 5, 5, nullptr, 1};
    EXPECT_EQ(::SendMessageW(psw->hwnd, 2035, reinterpret_cast<WPARAM>(&rec), reinterpret_cast<LPARAM>(&rec)), 0);
    EXPECT_TRUE(FSelEqual(&psw->sel, &selBefore));
    EXPECT_EQ(pdoc->cln, static_cast<int32_t>(linesBlocks.size()));
}

TEST_F(SwSelTest, DropInsideTheDraggedTextOnlyMovesTheCaret)
{
    Open(linesBlocks);
    EditOpts().DragAndDropEdit = 1;
    SwSetSel(psw, 2, 4, 2, 13);
    POINT inside = Screen(XOfCol(2, 6) + 1, YOfLine(psw, 2) + 2);
    RunInput({{inside.x, inside.y, 0, 30}, {inside.x, inside.y, MOUSEEVENTF_LEFTDOWN, 100},
              {inside.x + 3, inside.y, 0, 100}, {inside.x + 3, inside.y, MOUSEEVENTF_LEFTUP, 100}});
    Sln sln;
    DocFetchLine(pdoc.get(), 2, &sln);
    EXPECT_STREQ(sln.rgch, "    int a = 1;");
    EXPECT_TRUE(FSelEmpty(&psw->sel));
    EXPECT_EQ(psw->sel.lnFirst, 2);
}

// A drop away from the dragged text moves the text there. The press must not pair with the last
// click of an earlier case into a double click (the system pairs clicks within its double-click
// time and rectangle), so the case waits that long with the capture released.
TEST_F(SwSelTest, DropElsewhereMovesTheText)
{
    Open(linesBlocks);
    EditOpts().DragAndDropEdit = 1;
    EditOpts().UseSmartPaste = 0;
    ::ReleaseCapture();
    ::Sleep(::GetDoubleClickTime() + 100);
    Pump();
    SwSetSel(psw, 7, 0, 7, 4);   // "int " of "int g;"
    POINT from = Screen(XOfCol(7, 1) + 1, YOfLine(psw, 7) + 2);
    POINT to = Screen(XOfCol(8, 0), YOfLine(psw, 8) + 2);
    RunInput({{from.x, from.y, 0, 50}, {from.x, from.y, MOUSEEVENTF_LEFTDOWN, 150},
              {from.x + 6, from.y + 1, 0, 100}, {to.x + 6, to.y, 0, 100}, {to.x, to.y, 0, 150},
              {to.x, to.y, MOUSEEVENTF_LEFTUP, 150}});
    Sln sln;
    DocFetchLine(pdoc.get(), 7, &sln);
    EXPECT_STREQ(sln.rgch, "g;");
    DocFetchLine(pdoc.get(), 8, &sln);
    EXPECT_STREQ(sln.rgch, "int s = \"q\";");
    EXPECT_EQ(psw->sel.lnFirst, 8);
    EXPECT_EQ(psw->sel.ichFirst, 0);
}

TEST_F(SwSelTest, ChangeMarkMarginHit)
{
    TempDir dir;
    std::string path = dir.Path() + "\\marks.c";
    std::string text;
    for (int i = 0; i < 12; ++i)
        text += "int v" + std::to_string(i) + ";\r\n";
    ASSERT_TRUE(FWriteWholeFile(path, text));
    Doc* pdocFile = PdocOpen(path.c_str(), -1, true);
    ASSERT_NE(pdocFile, nullptr);
    pdoc.reset(pdocFile);
    DocDetectType(pdocFile);
    psw = OpenWindow(pdocFile);
    ASSERT_NE(psw, nullptr);
    Sln sln;
    SlnFromSz("int changed;", &sln);
    ASSERT_TRUE(FDocBeginEdit(pdocFile));
    ASSERT_TRUE(FDocReplaceLine(pdocFile, 2, &sln));
    ASSERT_TRUE(FDocEndEdit(pdocFile));
    SwUpdate(psw);
    int xMargin = psw->xText - psw->dxLineNums - psw->dxMargin;
    SwHit hit;
    EXPECT_EQ(SwHitTest(psw, xMargin + 2, YOfLine(psw, 2) + 2, &hit), hitChangeMark);
    EXPECT_EQ(SwHitTest(psw, xMargin + 2, YOfLine(psw, 5) + 2, &hit), hitMargin);
}

TEST_F(SwSelTest, ScrollToLineCases)
{
    Open(NumberedLines(1000), 400);
    int32_t crow = psw->crow;
    ASSERT_GT(crow, 8);
    int32_t lnJust = LnAfterLastRow(psw);
    ResetSwPaintCountsForTest();
    SwScrollToLine(psw, lnJust, true);
    EXPECT_EQ(psw->lnTop, 1);
    EXPECT_TRUE(FSwLineShown(psw, lnJust));
    EXPECT_EQ(CSwFullRepaintsForTest(), 0);
    EXPECT_LE(CSwRowsPaintedForTest(), 2);
    // A far line lands a quarter of the way down.
    SwScrollToLine(psw, 500, true);
    int32_t irow = IrowOfLine(psw, 500);
    EXPECT_NEAR(irow, (crow - 1) / 4, 1);
    // Near the end: the last full page.
    SwScrollToLine(psw, 998, true);
    EXPECT_EQ(LnAfterLastRow(psw), 1000);
    EXPECT_EQ(psw->lnTop, 1000 - psw->crow);
}

// The window's own minimum track size would keep it above three rows of the test font.
WNDPROC pfnSwProcSaved = nullptr;
LRESULT CALLBACK NoMinSizeProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    LRESULT lr = ::CallWindowProcW(pfnSwProcSaved, hwnd, msg, wParam, lParam);
    if (msg == WM_GETMINMAXINFO)
        reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize = POINT{0, 0};
    return lr;
}

TEST_F(SwSelTest, ThreeRowWindowPutsTheLineAtTheTop)
{
    Open(NumberedLines(200), 600);
    int dyRow = DyRowOfLine(psw, 0);
    int dyChrome = 600 - (psw->rcText.bottom - psw->rcText.top);
    pfnSwProcSaved = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrW(psw->hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(NoMinSizeProc)));
    ::MoveWindow(psw->hwnd, 0, 0, 800, dyChrome + 3 * dyRow + 2, TRUE);
    SwInvalidate(psw);
    SwUpdate(psw);
    ASSERT_LE(psw->crow, 3);
    SwScrollToLine(psw, 120, true);
    EXPECT_EQ(psw->lnTop, 120);
    ::SetWindowLongPtrW(psw->hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(pfnSwProcSaved));
}

TEST_F(SwSelTest, ScrollingBlitsSmallMovesAndRepaintsLargeOnes)
{
    Open(NumberedLines(1000), 400);
    int32_t crow = psw->crow;
    ResetSwPaintCountsForTest();
    SwScrollLines(psw, 2);
    EXPECT_EQ(psw->lnTop, 2);
    EXPECT_EQ(CSwFullRepaintsForTest(), 0);
    EXPECT_LE(CSwRowsPaintedForTest(), 3);
    EXPECT_EQ(YOfLine(psw, 2), psw->rcText.top);
    ResetSwPaintCountsForTest();
    SwScrollLines(psw, -1);
    EXPECT_EQ(psw->lnTop, 1);
    EXPECT_EQ(CSwFullRepaintsForTest(), 0);
    EXPECT_EQ(CSwRowsPaintedForTest(), 1);
    ResetSwPaintCountsForTest();
    SwScrollLines(psw, crow - 1);
    EXPECT_EQ(psw->lnTop, crow);
    EXPECT_EQ(CSwFullRepaintsForTest(), 1);
    // Keep the caret in the window: scrolling up at the top puts it at the start.
    EditOpts().KeepCursorInWindow = 1;
    SwScrollToLine(psw, 0, true);
    ASSERT_EQ(psw->lnTop, 0);
    CurSwSetCaret(5, 3);
    SwScrollLines(psw, -1);
    EXPECT_EQ(psw->sel.lnFirst, 0);
    EXPECT_EQ(psw->sel.ichFirst, 0);
}

TEST_F(SwSelTest, ScrollBarsFollowTheDocumentAndTheWindow)
{
    Open(NumberedLines(2000), 400);
    ASSERT_TRUE(psw->hwndVBar);
    SCROLLINFO si = {sizeof si, SIF_ALL};
    ASSERT_TRUE(::GetScrollInfo(psw->hwndVBar, SB_CTL, &si));
    EXPECT_EQ(si.nMin, 0);
    EXPECT_EQ(si.nMax, 2000);
    EXPECT_EQ(si.nPage, static_cast<UINT>(psw->crow));
    EXPECT_EQ(si.nPos, 0);
    // At the last line the thumb stands at the bottom of its track.
    SwScrollToLine(psw, 1999, true);
    SwUpdate(psw);
    ASSERT_TRUE(::GetScrollInfo(psw->hwndVBar, SB_CTL, &si));
    EXPECT_EQ(si.nPos, psw->lnTop);
    EXPECT_GE(si.nPos + static_cast<int>(si.nPage), si.nMax);
    // A drag to the middle shows the lines it points at, every row painted.
    SwOnVScrollCode(psw, SB_THUMBTRACK, 1000);
    SwUpdate(psw);
    EXPECT_EQ(psw->lnTop, 1000);
    ASSERT_GT(psw->crow, 5);
    for (int32_t i = 0; i < psw->crow; ++i)
        EXPECT_EQ(ProwsOfSw(psw)[i].ln, 1000 + i) << i;
    ASSERT_TRUE(::GetScrollInfo(psw->hwndVBar, SB_CTL, &si));
    EXPECT_EQ(si.nPos, 1000);
    // A resized window changes the page.
    int32_t crowOld = psw->crow;
    ::MoveWindow(psw->hwnd, 0, 0, 800, 200, TRUE);
    SwUpdate(psw);
    ASSERT_TRUE(::GetScrollInfo(psw->hwndVBar, SB_CTL, &si));
    EXPECT_LT(psw->crow, crowOld);
    EXPECT_EQ(si.nPage, static_cast<UINT>(psw->crow));
}

// With blocks folded the bars count shown lines: the range is their number, the thumb stands at
// the shown lines above the top, and a drag to a position shows the line that many shown lines
// down. A document of no or one line has a bar that moves nothing.
TEST_F(SwSelTest, ScrollBarsCountTheShownLinesOfAFoldedDocument)
{
    Open(NumberedLines(300), 400);
    ASSERT_TRUE(psw->hwndVBar && psw->poutline);
    ASSERT_TRUE(OutlineSetBlock(psw->poutline, 10, 110, false));
    ASSERT_TRUE(OutlineSetBlock(psw->poutline, 150, 152, false));
    ASSERT_TRUE(OutlineSetBlock(psw->poutline, 200, 299, false));
    SwInvalidate(psw);
    SwUpdate(psw);
    std::vector<int32_t> shown;
    for (int32_t ln = 0; ln < 300; ++ln)
        if (!FOutlineLineHidden(psw->poutline, ln))
            shown.push_back(ln);
    ASSERT_LT(shown.size(), 300u);
    SCROLLINFO si = {sizeof si, SIF_ALL};
    ASSERT_TRUE(::GetScrollInfo(psw->hwndVBar, SB_CTL, &si));
    EXPECT_EQ(si.nMax, static_cast<int>(shown.size()));
    for (int pos : {0, 5, 11, 40, 100, static_cast<int>(shown.size()) - 1, 0}) {
        SCOPED_TRACE(pos);
        SwOnVScrollCode(psw, SB_THUMBTRACK, pos);
        SwUpdate(psw);
        EXPECT_EQ(psw->lnTop, shown[pos]);
        ASSERT_TRUE(::GetScrollInfo(psw->hwndVBar, SB_CTL, &si));
        EXPECT_EQ(si.nPos, pos);
    }
    // Unfolding all gives the full range back.
    OutlineExpandAll(psw->poutline);
    SwInvalidate(psw);
    SwUpdate(psw);
    ASSERT_TRUE(::GetScrollInfo(psw->hwndVBar, SB_CTL, &si));
    EXPECT_EQ(si.nMax, 300);
    for (int cln : {0, 1}) {
        SCOPED_TRACE(testing::Message() << cln << " lines");
        CloseAllSourceWindows();
        psw = nullptr;
        Open(NumberedLines(1), 400);
        if (cln == 0)
            ASSERT_TRUE(DocSetText(pdoc.get(), ""));
        SwInvalidate(psw);
        SwUpdate(psw);
        ASSERT_TRUE(::GetScrollInfo(psw->hwndVBar, SB_CTL, &si));
        EXPECT_EQ(si.nMax, pdoc->cln);
        for (int code : {SB_THUMBTRACK, SB_PAGEDOWN, SB_LINEDOWN, SB_PAGEUP}) {
            SwOnVScrollCode(psw, code, 1);
            SwUpdate(psw);
            EXPECT_EQ(psw->lnTop, 0) << code;
        }
    }
}

TEST_F(SwSelTest, ScrollRightStopsAtTheWidestRow)
{
    struct {
        int cchLong;   // 0: short lines only
    } cases[] = {{0}, {400}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cchLong);
        std::vector<std::string> lines = NumberedLines(20);
        if (c.cchLong)
            lines[3] = std::string(c.cchLong, 'w');
        Open(lines, 400);
        int32_t xMax = 0;
        for (int32_t i = 0; i < psw->crow; ++i)
            xMax = std::max<int32_t>(xMax, ProwsOfSw(psw)[i].dxRow);
        xMax = std::max<int32_t>(0, xMax - psw->rcText.right);
        for (int i = 0; i < 30; ++i)
            SwScrollHLinked(psw, 96);
        EXPECT_EQ(psw->xScroll, xMax);
        if (c.cchLong)
            EXPECT_GT(psw->xScroll, 0);
        CloseAllSourceWindows();
    }
}

TEST_F(SwSelTest, PageUpReachesTheFirstLineFromWithinAPage)
{
    Open(NumberedLines(300), 400);
    SwScrollLines(psw, 100);
    ASSERT_EQ(psw->lnTop, 100);
    ScrollWindowCmd(psw, 12);
    int32_t dPage = 100 - psw->lnTop;   // a whole page, less its line of overlap
    ASSERT_GT(dPage, 3);
    ASSERT_LT(dPage, 50);
    for (int32_t top : {1, 2, dPage / 2, dPage, 3 * dPage}) {
        SCOPED_TRACE(top);
        SwScrollLines(psw, top - psw->lnTop);
        ASSERT_EQ(psw->lnTop, top);
        ScrollWindowCmd(psw, 12);
        // Within a page of the start the first line is the new top; further down a page keeps its overlap.
        EXPECT_EQ(psw->lnTop, top <= dPage ? 0 : top - dPage);
    }
}

TEST_F(SwSelTest, WheelScalesAndScrolls)
{
    Open(NumberedLines(300), 400);
    GeneralPrefs().MouseWheelScaling = 1;
    struct {
        int from, delta, to;
    } cases[] = {{93, 120, 100}, {97, 120, 107}, {195, 120, 200}, {15, -120, 10}, {100, -120, 90}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        psw->scale = c.from;
        ::SendMessageW(psw->hwnd, WM_MOUSEWHEEL, MAKEWPARAM(MK_CONTROL, c.delta), 0);
        EXPECT_EQ(psw->scale, c.to);
    }
    SwSetScale(psw, 100);
    SwUpdate(psw);
    SetWheelLinesForTest(3);
    ::SendMessageW(psw->hwnd, WM_MOUSEWHEEL, MAKEWPARAM(0, -120), 0);
    EXPECT_EQ(psw->lnTop, 3);
    // No override: a notch scrolls the system's lines, never a page.
    ClearWheelLinesForTest();
    UINT linesSys = 0;
    ASSERT_TRUE(::SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &linesSys, 0));
    ASSERT_NE(linesSys, static_cast<UINT>(WHEEL_PAGESCROLL));
    cmdsRun.clear();
    ::SendMessageW(psw->hwnd, WM_MOUSEWHEEL, MAKEWPARAM(0, -120), 0);
    EXPECT_EQ(psw->lnTop, 3 + static_cast<int32_t>(linesSys));
    EXPECT_TRUE(cmdsRun.empty());
    SetWheelLinesForTest(static_cast<int>(WHEEL_PAGESCROLL));
    cmdsRun.clear();
    ::SendMessageW(psw->hwnd, WM_MOUSEWHEEL, MAKEWPARAM(0, -120), 0);
    ::SendMessageW(psw->hwnd, WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0);
    EXPECT_EQ(cmdsRun, (std::vector<int>{11, 12}));
}

TEST_F(SwSelTest, LinkedWindowsScrollOnceEach)
{
    Open(NumberedLines(300), 300);
    Sw* psw2 = OpenWindow(pdoc.get(), 300);
    ASSERT_NE(psw2, nullptr);
    ::MoveWindow(psw2->hwnd, 0, 300, 800, 300, TRUE);
    ::MoveWindow(psw->hwnd, 0, 0, 800, 300, TRUE);
    psw->pswLink = psw2;
    psw2->pswLink = psw;
    SwScrollLines(psw, 4);
    EXPECT_EQ(psw->lnTop, 4);
    EXPECT_EQ(psw2->lnTop, 4);
    // A broken ring ends at the empty link.
    psw2->pswLink = nullptr;
    SwScrollLines(psw, 1);
    EXPECT_EQ(psw->lnTop, 5);
    EXPECT_EQ(psw2->lnTop, 5);
    psw->pswLink = nullptr;
    fSwScrollLinked = true;
    SwScrollLines(psw2, 2);
    EXPECT_EQ(psw->lnTop, 7);
    EXPECT_EQ(psw2->lnTop, 7);
    for (Sw* p = PswFirst(); p; p = p->pswNext)
        EXPECT_FALSE(p->grf & fSwVisited);
}

TEST_F(SwSelTest, LinesInsertedAboveTheTopMoveItOnce)
{
    Open(NumberedLines(200), 300);
    SwScrollToLine(psw, 100, true);
    SwScrollLines(psw, 50 - psw->lnTop);
    ASSERT_EQ(psw->lnTop, 50);
    ASSERT_EQ(PswCurrent(), psw);
    ASSERT_TRUE(FDocBeginEdit(pdoc.get()));
    ASSERT_TRUE(DocInsertEmptyLines(pdoc.get(), 10, 3));
    ASSERT_TRUE(FDocEndEdit(pdoc.get()));
    EXPECT_EQ(psw->lnTop, 53);
    // Inserted at the top line itself: the top follows the text it showed.
    ASSERT_TRUE(FDocBeginEdit(pdoc.get()));
    ASSERT_TRUE(DocInsertEmptyLines(pdoc.get(), 53, 2));
    ASSERT_TRUE(FDocEndEdit(pdoc.get()));
    EXPECT_EQ(psw->lnTop, 55);
}


// Random ends over lines of multi-byte characters, NUL bytes, tabs and a full-length line: the
// selection stays inside the document and on whole characters.
TEST_F(SwSelTest, RandomSelectionsLandOnWholeCharacters)
{
    std::vector<std::string> lines = {
        "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z",   // e-acute, euro, a character outside the basic plane
        std::string("x\0y\0\xC3\xA9", 6),
        "\t\xE4\xB8\xAD\t\xE6\x96\x87",              // tabs and wide characters
        std::string(4092, 'q'),
        "",
        "\xF0\x9F\x98\x80",
    };
    ASSERT_NO_FATAL_FAILURE(OpenRaw(lines));
    uint32_t seed = 12345;
    auto rnd = [&seed](int n) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 8) % static_cast<uint32_t>(n));
    };
    const int32_t rgich[] = {-7, -1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 4091, 4092, 4093, 4095, ichCarEol, 5000};
    auto onWhole = [&](int32_t ln, int32_t ich) {
        const std::string& s = lines[ln];
        if (ich == ichCarEol)
            return true;
        if (ich < 0 || ich > static_cast<int32_t>(s.size()))
            return false;
        return ich == static_cast<int32_t>(s.size()) || (static_cast<unsigned char>(s[ich]) & 0xC0) != 0x80;
    };
    for (int i = 0; i < 400; ++i) {
        int32_t l1 = rnd(8) - 1, l2 = rnd(8) - 1;
        int32_t i1 = rgich[rnd(20)], i2 = rnd(3) == 0 ? i1 : rgich[rnd(20)];
        bool fCaret = rnd(2) == 0;
        if (fCaret)
            SwSetCaret(psw, l1, i1);
        else
            SwSetSel(psw, l1, i1, l2, i2);
        const Sel& sel = psw->sel;
        SCOPED_TRACE(testing::Message() << (fCaret ? "caret " : "sel ") << l1 << "," << i1 << " " << l2 << "," << i2);
        ASSERT_GE(sel.lnFirst, 0);
        ASSERT_LE(sel.lnLast, static_cast<int32_t>(lines.size()) - 1);
        ASSERT_LE(PosKey(sel.lnFirst, sel.ichFirst), PosKey(sel.lnLast, sel.ichLim));
        ASSERT_NE(sel.ichFirst, ichCarEol);
        ASSERT_TRUE(onWhole(sel.lnFirst, sel.ichFirst));
        ASSERT_TRUE(onWhole(sel.lnLast, sel.ichLim));
        ASSERT_FALSE(FErcPending());
    }
}

// Positions to pixels and back on lines with tabs and wide characters.
TEST_F(SwSelTest, IchFromXInvertsXOfIch)
{
    std::vector<std::string> lines = {
        "\tab\t\tc",
        "\xE4\xB8\xAD\xE6\x96\x87 x\t\xC3\xA9y",
        "a\xF0\x9F\x98\x80" "b\tc",
    };
    ASSERT_NO_FATAL_FAILURE(OpenRaw(lines));
    for (int32_t ln = 0; ln < static_cast<int32_t>(lines.size()); ++ln) {
        const std::string& s = lines[ln];
        int xPrev = -1;
        for (int ich = 0; ich <= static_cast<int>(s.size()); ++ich) {
            if (ich < static_cast<int>(s.size()) && (static_cast<unsigned char>(s[ich]) & 0xC0) == 0x80)
                continue;
            SCOPED_TRACE(testing::Message() << ln << "," << ich);
            int x = SwXOfIch(psw, ln, ich);
            EXPECT_GT(x, xPrev);
            xPrev = x;
            EXPECT_EQ(SwIchFromX(psw, ln, x), ich);
            EXPECT_EQ(SwIchFromX(psw, ln, x + 1), ich);
        }
    }
}

// Text after a NUL byte has widths and pairs: hit tests find its columns and the bracket
// searches pass the NUL, forwards and back.
TEST_F(SwSelTest, TextAfterANulByteIsMeasuredAndMatched)
{
    ASSERT_NO_FATAL_FAILURE(OpenRaw({std::string("f(\0x) {", 7), std::string("\0}", 2)}));
    int x = SwXOfIch(psw, 0, 4);
    EXPECT_GT(x, SwXOfIch(psw, 0, 3));
    EXPECT_EQ(SwIchFromX(psw, 0, x + 1), 4);
    SwHit hit;
    EXPECT_EQ(SwHitTest(psw, x + 1, YOfLine(psw, 0) + 2, &hit), hitText);
    EXPECT_EQ(hit.ich, 4);
    struct {
        int32_t ln, ich;
        char chOpen, chClose;
        bool fForward;
        int32_t lnWant, ichWant;
    } cases[] = {{0, 1, '(', ')', true, 0, 4}, {0, 6, '{', '}', true, 1, 1}, {1, 1, '{', '}', false, 0, 6},
                 {0, 4, '(', ')', false, 0, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ln << "," << c.ich);
        int32_t ln = c.ln, ich = c.ich;
        Sln sln;
        ASSERT_TRUE(c.fForward ? FMatchOpenForward(pdoc.get(), &ln, &ich, c.chOpen, c.chClose, &sln)
                               : FMatchCloseBackward(pdoc.get(), &ln, &ich, c.chOpen, c.chClose, &sln));
        EXPECT_EQ(ln, c.lnWant);
        EXPECT_EQ(ich, c.ichWant);
    }
}

int32_t MouseBindings(KeyCode kc)
{
    if (kc == (kcMouse | kcMouseLeft))
        return cmdClick;
    if (kc == (kcMouse | kcMouseMiddle))
        return 500;
    if (kc == (kcMouse | kcMouseRight | kcMouseSelect))
        return 501;
    return 0;
}

// The key map decides what a click does: a bound code runs its command (its select variant
// selects at the click first), an unbound right click does nothing, an unbound Ctrl click jumps
// to the definition at the click, and a default click that follows links (a plain one in Browser
// Mode) jumps only from a name in code.
TEST_F(SwSelTest, MouseCodesRunTheirKeyMapBindings)
{
    Open(linesBlocks);
    SetKeyBindingsForTest(MouseBindings);
    struct {
        const char* name;
        UINT msg;
        WPARAM mk;
        bool fBrowser;
        int32_t ln;
        int ich;
        std::vector<int> cmds;
        int32_t lnCaret, ichCaret;
    } cases[] = {
        {"bound middle", WM_MBUTTONDOWN, MK_MBUTTON, false, 2, 6, {500}, 0, 0},
        {"bound select variant", WM_RBUTTONDOWN, MK_RBUTTON, false, 3, 5, {501}, 3, 5},
        {"unbound right", WM_RBUTTONDOWN, MK_RBUTTON | MK_SHIFT, false, 4, 2, {}, 3, 5},
        {"default click", WM_LBUTTONDOWN, MK_LBUTTON, false, 4, 6, {}, 4, 6},
        {"Ctrl click", WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, false, 2, 8, {86}, 2, 8},
        {"Browser Mode, a name", WM_LBUTTONDOWN, MK_LBUTTON, true, 4, 11, {86}, 4, 11},
        {"Browser Mode, no name", WM_LBUTTONDOWN, MK_LBUTTON, true, 2, 10, {}, 2, 10},
        {"Browser Mode, Ctrl", WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, true, 4, 11, {}, 4, 11},
    };
    SwSetCaret(psw, 0, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EditOpts().fBrowserMode = c.fBrowser;
        cmdsRun.clear();
        ::SendMessageW(psw->hwnd, c.msg, c.mk, MAKELPARAM(XOfCol(c.ln, c.ich) + 1, YOfLine(psw, c.ln) + 2));
        EXPECT_EQ(cmdsRun, c.cmds);
        EXPECT_TRUE(FSelEmpty(&psw->sel));
        EXPECT_EQ(psw->sel.lnFirst, c.lnCaret);
        EXPECT_EQ(psw->sel.ichFirst, c.ichCaret);
    }
    SetKeyBindingsForTest(nullptr);
}

// The next placeholder from a position, wrapping to the document's start; "$$", "$ $" and a
// lone "$" are none.
TEST_F(SwSelTest, NextPlaceholderFromAPositionWraps)
{
    Open({"a $x$ b $y_1$", "$$ $ $ none", "$a b$c$ end"});
    struct {
        int32_t ln, ich;
        int32_t lnWant, ichFirst, ichLim;
    } cases[] = {{0, 0, 0, 2, 5}, {0, 3, 0, 8, 13}, {0, 9, 2, 4, 7}, {1, 0, 2, 4, 7}, {2, 5, 0, 2, 5}, {-4, 0, 0, 2, 5},
                 {99, 0, 0, 2, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ln << "," << c.ich);
        ASSERT_TRUE(FSwSelectNextPlaceholder(psw, c.ln, c.ich));
        EXPECT_EQ(psw->sel.lnFirst, c.lnWant);
        EXPECT_EQ(psw->sel.lnLast, c.lnWant);
        EXPECT_EQ(psw->sel.ichFirst, c.ichFirst);
        EXPECT_EQ(psw->sel.ichLim, c.ichLim);
    }
    ASSERT_TRUE(DocSetText(pdoc.get(), "no $ place holders $here\r\n$ $"));
    SwSetCaret(psw, 1, 1);
    EXPECT_FALSE(FSwSelectNextPlaceholder(psw, 0, 0));
    EXPECT_TRUE(FSelEmpty(&psw->sel));
}

// The placeholder at an index: on either "$", inside the name, or just past the closing "$" (the
// end of the line too); "$$", a lone "$" and a name of other letters are none.
TEST_F(SwSelTest, PlaceholderAtAnIndexTakesItsEnds)
{
    Open({"a $x$ $y1$$z$ $$ $ \xC3\xA4$w$"});
    struct {
        int ich;
        bool fFound;
        int a, e;
    } cases[] = {{0, false, 0, 0},  {2, true, 2, 5},    {3, true, 2, 5},     {4, true, 2, 5},
                 {5, true, 2, 5},   {6, true, 6, 10},   {9, true, 6, 10},    {10, true, 10, 13},
                 {13, true, 10, 13}, {14, false, 0, 0}, {15, false, 0, 0},   {18, false, 0, 0},
                 {21, true, 21, 24}, {24, true, 21, 24}, {4096, true, 21, 24}, {-3, false, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ich);
        int a = -1, e = -1;
        ASSERT_EQ(FFindPlaceholder(pdoc.get(), 0, c.ich, &a, &e), c.fFound);
        if (c.fFound) {
            EXPECT_EQ(a, c.a);
            EXPECT_EQ(e, c.e);
        }
    }
    // At the caret: not when the caret already sits at the end going on, or at the start going back.
    struct {
        int ich, dir;
        bool fSelected;
    } atCaret[] = {{5, -1, true}, {5, 1, false}, {2, -1, false}, {2, 1, true}, {3, 1, true}, {24, -1, true}};
    for (const auto& c : atCaret) {
        SCOPED_TRACE(testing::Message() << c.ich << " dir " << c.dir);
        SwSetCaret(psw, 0, c.ich);
        ASSERT_EQ(FSwSelectPlaceholderAtCaret(psw, c.dir), c.fSelected);
        EXPECT_EQ(FSelEmpty(&psw->sel), !c.fSelected);
    }
}

// Placeholders among multi-byte text, on a line of the longest length and at the document's end;
// a "$" alone, "$$", a name of other letters and an unterminated one are none.
TEST_F(SwSelTest, NextPlaceholderInWideTextAndLongLines)
{
    Open({"\xC3\xA9 $\xC3\xA4$ $x$", "\xF0\x9F\x98\x80$y$", std::string(4089, 'a') + "$z$", "$", "$$",
          "tail $open"});
    struct {
        int32_t ln, ich;
        int32_t lnWant, ichFirst, ichLim;
    } cases[] = {{0, 0, 0, 8, 11}, {0, 9, 1, 4, 7},       {1, 5, 2, 4089, 4092}, {2, 4090, 0, 8, 11},
                 {5, 0, 0, 8, 11}, {2, 4096, 0, 8, 11}, {5, 4096, 0, 8, 11},   {1, 0, 1, 4, 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ln << "," << c.ich);
        ASSERT_TRUE(FSwSelectNextPlaceholder(psw, c.ln, c.ich));
        EXPECT_EQ(psw->sel.lnFirst, c.lnWant);
        EXPECT_EQ(psw->sel.lnLast, c.lnWant);
        EXPECT_EQ(psw->sel.ichFirst, c.ichFirst);
        EXPECT_EQ(psw->sel.ichLim, c.ichLim);
        EXPECT_FALSE(FErcPending());
    }
    ASSERT_TRUE(DocSetText(pdoc.get(), "$\n$$\n$\xC3\xA4$\nend$"));
    SwSetCaret(psw, 0, 0);
    EXPECT_FALSE(FSwSelectNextPlaceholder(psw, 3, 4));
    EXPECT_TRUE(FSelEmpty(&psw->sel));
}

// A placeholder selected at a caret out of view is scrolled into it.
TEST_F(SwSelTest, PlaceholderAtTheCaretIsScrolledIntoView)
{
    Open({std::string(4089, 'a') + "$z$"});
    psw->sel.lnFirst = psw->sel.lnLast = 0;
    psw->sel.ichFirst = psw->sel.ichLim = 4090;
    psw->sel.fExtended = 0;
    psw->xScroll = 0;
    ASSERT_TRUE(FSwSelectPlaceholderAtCaret(psw, 1));
    EXPECT_EQ(psw->sel.ichFirst, 4089);
    EXPECT_EQ(psw->sel.ichLim, 4092);
    EXPECT_GT(psw->xScroll, 0);
}

// Lines of the longest length full of NUL bytes: brackets pair across them (a "}" in a comment
// after a NUL stays out), and hit tests stay inside the line.
TEST_F(SwSelTest, BracketsAndHitTestsOverLongLinesOfNulBytes)
{
    std::string l0 = "(";
    for (int i = 0; i < 4090; ++i)
        l0 += (i % 3 == 0) ? '\0' : 'a';
    l0 += ")";
    ASSERT_NO_FATAL_FAILURE(OpenRaw({l0, std::string("{\0 // }", 7), std::string(4091, '\0') + "}"}));
    ASSERT_EQ(CchLineOfDoc(pdoc.get(), 0), 4092);
    struct {
        int32_t ln, ich;
        char chOpen, chClose;
        bool fForward;
        int32_t lnWant, ichWant;
    } cases[] = {{0, 0, '(', ')', true, 0, 4091}, {0, 4091, '(', ')', false, 0, 0},
                 {1, 0, '{', '}', true, 2, 4091},  {2, 4091, '{', '}', false, 1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ln << "," << c.ich);
        int32_t ln = c.ln, ich = c.ich;
        Sln sln;
        ASSERT_TRUE(c.fForward ? FMatchOpenForward(pdoc.get(), &ln, &ich, c.chOpen, c.chClose, &sln)
                               : FMatchCloseBackward(pdoc.get(), &ln, &ich, c.chOpen, c.chClose, &sln));
        EXPECT_EQ(ln, c.lnWant);
        EXPECT_EQ(ich, c.ichWant);
    }
    for (int32_t ln : {0, 2}) {
        SCOPED_TRACE(ln);
        int xLast = SwXOfIch(psw, ln, 4091);
        EXPECT_GT(SwXOfIch(psw, ln, 4092), xLast);
        EXPECT_EQ(SwIchFromX(psw, ln, xLast + 1), 4091);
        for (int x : {INT32_MAX / 2, 1000000, -1000000}) {
            int ich = SwIchFromX(psw, ln, x);
            EXPECT_GE(ich, 0);
            EXPECT_LE(ich, 4092);
        }
    }
}

uint32_t bindSeed;
// A fixed random binding per mouse code: none, the default click, a command, or the jump.
int32_t RandomMouseBinding(KeyCode kc)
{
    uint32_t h = (static_cast<uint32_t>(kc) ^ bindSeed) * 2654435761u;
    const int32_t rgcmd[] = {0, 0, cmdClick, 500, 86};
    return rgcmd[(h >> 16) % 5];
}

// Random button messages, modifiers and X buttons at random points under random bindings: every
// click ends, the window lives and the selection stays inside the document.
TEST_F(SwSelTest, RandomMouseCodesAndBindingsKeepTheSelectionSound)
{
    Open(linesBlocks);
    EditOpts().DragAndDropEdit = 0;
    SetKeyBindingsForTest(RandomMouseBinding);
    const UINT rgmsg[] = {WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, WM_RBUTTONDOWN, WM_RBUTTONDBLCLK,
                          WM_MBUTTONDOWN, WM_MBUTTONDBLCLK, WM_XBUTTONDOWN, WM_XBUTTONDBLCLK};
    const WPARAM rgmk[] = {MK_LBUTTON, MK_RBUTTON, MK_SHIFT, MK_CONTROL, MK_MBUTTON, MK_XBUTTON1, MK_XBUTTON2};
    uint32_t seed = 59;
    auto rnd = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 8) % n);
    };
    for (int i = 0; i < 600; ++i) {
        if (i % 100 == 0)
            bindSeed = static_cast<uint32_t>(i) * 7919u;
        UINT msg = rgmsg[rnd(8)];
        WPARAM mk = 0;
        for (WPARAM bit : rgmk)
            if (rnd(3) == 0)
                mk |= bit;
        if (msg == WM_XBUTTONDOWN || msg == WM_XBUTTONDBLCLK)
            mk |= static_cast<WPARAM>(rnd(2) ? XBUTTON2 : XBUTTON1) << 16;
        EditOpts().fBrowserMode = rnd(4) == 0;
        int x = rnd(900) - 50, y = rnd(700) - 50;
        SCOPED_TRACE(testing::Message() << "step " << i << " msg " << msg << " mk " << mk << " at " << x << "," << y);
        ::SendMessageW(psw->hwnd, msg, mk, MAKELPARAM(x, y));
        Pump();
        ASSERT_TRUE(::IsWindow(psw->hwnd));
        ASSERT_LE(0, psw->sel.lnFirst);
        ASSERT_LE(psw->sel.lnFirst, psw->sel.lnLast);
        ASSERT_LT(psw->sel.lnLast, pdoc->cln);
        ASSERT_TRUE(psw->sel.ichFirst >= 0 && psw->sel.ichFirst <= 4096);
        ASSERT_TRUE(psw->sel.ichLim >= 0 && psw->sel.ichLim <= 4096);
    }
    SetKeyBindingsForTest(nullptr);
}

// A storm of selection changes queues one notice for the window's document, and the events
// fired after it still find room in the queue.
TEST_F(SwSelTest, SelectionChangeStormLeavesRoomForOtherEvents)
{
    Open(linesBlocks);
    ClearMacroEvents();
    SetMacroEventsEnabled(true);
    for (int i = 0; i < 500; ++i) {
        if (i % 2)
            SwSetCaret(psw, i % pdoc->cln, i % 4);
        else
            SwSetSel(psw, 0, 0, i % pdoc->cln, 2);
    }
    FireDocumentSave(pdoc.get(), "fixture.c");
    FireDocumentClose(pdoc.get());
    SetMacroEventsEnabled(false);
    std::vector<std::string> names;
    char szName[256], szFile[256];
    for (int i = 0; FMacroEventAt(i, szName, szFile); ++i)
        names.push_back(szName);
    ClearMacroEvents();
    EXPECT_EQ(std::count(names.begin(), names.end(), "DocumentSelectionChanged"), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), "DocumentSave"), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), "DocumentClose"), 1);
}

// A ring of three scroll-linked windows keeps the other two linked when one is destroyed.
TEST_F(SwSelTest, DestroyingAWindowOfALinkedRingKeepsTheRest)
{
    ASSERT_NO_FATAL_FAILURE(Open(NumberedLines(300), 200));
    Sw* psw2 = OpenWindow(pdoc.get(), 200);
    Sw* psw3 = OpenWindow(pdoc.get(), 200);
    ASSERT_TRUE(psw2 && psw3);
    ::MoveWindow(psw->hwnd, 0, 0, 800, 200, TRUE);
    ::MoveWindow(psw2->hwnd, 0, 200, 800, 200, TRUE);
    ::MoveWindow(psw3->hwnd, 0, 400, 800, 200, TRUE);
    psw->pswLink = psw2;
    psw2->pswLink = psw3;
    psw3->pswLink = psw;
    SwDestroy(psw2);
    SwScrollLines(psw, 3);
    EXPECT_EQ(psw->lnTop, 3);
    EXPECT_EQ(psw3->lnTop, 3);
    SwScrollLines(psw3, 2);
    EXPECT_EQ(psw->lnTop, 5);
    EXPECT_EQ(psw3->lnTop, 5);
    // Two left: destroying one leaves the other unlinked.
    SwDestroy(psw3);
    EXPECT_EQ(psw->pswLink, nullptr);
    SwScrollLines(psw, 1);
    EXPECT_EQ(psw->lnTop, 6);
}

// A column before the line's start reads as its first column, never before the line's buffer.
TEST_F(SwSelTest, EnclosingCloseTakesAColumnBeforeTheLineAsItsStart)
{
    ASSERT_NO_FATAL_FAILURE(Open({"{", "  a(b);", "}"}));
    for (int32_t ich : {-5, 0}) {
        int32_t ln = 1, ichAt = ich;
        Sln sln;
        ASSERT_TRUE(FFindEnclosingClose(pdoc.get(), &ln, &ichAt, '{', '}', &sln, 1)) << ich;
        EXPECT_EQ(ln, 2) << ich;
        EXPECT_EQ(ichAt, 0) << ich;
    }
}


// Far scrolls in windows of no row and of one row over a document of a million lines: every step
// ends (the guard ends the program otherwise) and keeps the top inside the document.
TEST_F(SwSelTest, FarScrollsInTinyWindowsEndOverAMillionLines)
{
    constexpr int32_t cln = 1000000;
    std::string text;
    text.reserve(static_cast<size_t>(cln) * 8);
    for (int32_t i = 0; i < cln; ++i)
        text += (i % 4 == 0) ? "/* { */ a(\"b\");\n" : (i % 4 == 1) ? "\tx = 1; // c\n" : "{ y; }\n";
    ASSERT_NO_FATAL_FAILURE(Open({"-"}));
    ASSERT_TRUE(DocSetText(pdoc.get(), text.c_str()));
    ASSERT_EQ(pdoc->cln, cln);
    SwInvalidate(psw);
    SwUpdate(psw);
    int dyRow = DyRowOfLine(psw, 0);
    int dyChrome = 600 - (psw->rcText.bottom - psw->rcText.top);
    pfnSwProcSaved = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrW(psw->hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(NoMinSizeProc)));
    uint32_t seed = 4242;
    auto rnd = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int32_t>((seed >> 4) % n);
    };
    const int32_t rgFar[] = {INT32_MAX, INT32_MIN, INT32_MIN + 1, 2 * cln, cln, cln - 1, cln / 2, 0, -1, -cln};
    for (int rows : {0, 1}) {
        ::MoveWindow(psw->hwnd, 0, 0, 800, dyChrome + rows * dyRow + 1, TRUE);
        SwInvalidate(psw);
        SwUpdate(psw);
        for (int i = 0; i < 120; ++i) {
            int32_t nFar = rgFar[rnd(10)];
            SCOPED_TRACE(testing::Message() << rows << " rows, step " << i << ", " << nFar);
            switch (rnd(6)) {
            case 0: SwScrollToLine(psw, nFar, rnd(2) == 0); break;
            case 1: SwScrollLines(psw, nFar); break;
            case 2: SwScrollLinesEx(psw, nFar); break;
            case 3: SwSmoothScrollLines(psw, nFar); break;
            case 4: SwSetCaret(psw, nFar, 0); CurSwScrollToCaret(); break;
            default:
                ::SendMessageW(psw->hwnd, WM_MOUSEWHEEL,
                               MAKEWPARAM(rnd(2) ? MK_SHIFT : 0, (rnd(2) ? 1 : -1) * 120 * (1 + rnd(270))), 0);
                break;
            }
            SwUpdate(psw);
            ASSERT_GE(psw->lnTop, 0);
            ASSERT_LT(psw->lnTop, cln);
        }
    }
    ::SetWindowLongPtrW(psw->hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(pfnSwProcSaved));
}

}  // namespace
