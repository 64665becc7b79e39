// The list control over a test owner: requests by callback and by message 2026, the selection
// and scrolling messages, row metrics, columns and the header strip, pixels of the painter, the
// truncated-row tip, and owners that answer nothing or garbage.
#include <gtest/gtest.h>
#include "dlgsteps.h"
#include "hangguard.h"
#include "mouse_util.h"
#include "toolkit_util.h"
#include "testutil.h"
#include "shell/main.h"
#include "toolbox/color.h"
#include "toolbox/dlg.h"
#include "toolbox/draw.h"
#include "toolbox/listbox.h"
#include "toolbox/plex.h"
#include "toolbox/theme.h"
#include "toolbox/util.h"
#include "toolbox/screen.h"
#include "toolbox/winuni.h"
#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// ---- The test owner ----

struct Owner {
    // The default of 1000 rows carries numbers in several tests: the last item is 999, a selection
    // past the end lands on 999, and the top index stops at 1000 less the whole rows in view.
    int count = 1000;
    std::function<std::string(int item, int colId)> text = [](int item, int) { return "row " + std::to_string(item); };
    std::function<int(int item)> level;                  // request 13; null: 0
    std::function<int(int item)> check;                  // 23
    std::function<int(int item)> icon;                   // 18
    // Runs before the text is written, so a test can set the colours or weight of the row being
    // asked for from inside its answer.
    std::function<void(HWND hwnd, int item)> onText;     // while answering 2
    std::function<int32_t(LbNotify* pn)> raw;            // answers everything when set
    // Looked at before raw and the fields above. Returning false lets the request go on to its
    // ordinary answer, so a test can catch one code and leave the others alone.
    std::function<bool(LbNotify* pn)> intercept;         // true: answered 0 instead
    int rowHeight = 0;                                   // 4
    int textAnswerOverride = -1;                         // the length answered for 2, -1 the true one
    std::vector<int> codes;                              // every request in order
    std::vector<int> textItems;                          // items asked by 2
    std::vector<LbNotify> records;                       // requests 22 and 29
} gOwner;

// One answering routine serves both the callback and the message. A request is logged first, then
// offered to intercept, then to raw, and only then answered from the other fields of gOwner. So
// codes also holds intercepted requests, while textItems and records stay empty for requests that
// intercept or raw took.
int32_t Answer(LbNotify* pn)
{
    gOwner.codes.push_back((int)pn->code);
    // Returns without reading pn again, because intercept may have destroyed the list that sent
    // the request.
    if (gOwner.intercept && gOwner.intercept(pn))
        return 0;
    if (gOwner.raw)
        return gOwner.raw(pn);
    switch (pn->code) {
    case lbrCount: return gOwner.count;
    case lbrText: {
        gOwner.textItems.push_back((int)pn->item);
        if (gOwner.onText)
            gOwner.onText(pn->hwnd, (int)pn->item);
        // The text is made after onText has run. At most 256 bytes are copied, without a
        // terminator, yet the answer is the full length: a 300-byte text copies 256 bytes and
        // answers 300, so the list has to limit the length itself.
        std::string s = gOwner.text((int)pn->item, (int)pn->w[1]);
        memcpy((char*)pn->w[0], s.data(), std::min<size_t>(s.size(), 256));
        return gOwner.textAnswerOverride >= 0 ? gOwner.textAnswerOverride : (int32_t)s.size();
    }
    case lbrRowHeight: return gOwner.rowHeight;
    case lbrLevel: return gOwner.level ? gOwner.level((int)pn->item) : 0;
    case lbrGetCheck: return gOwner.check ? gOwner.check((int)pn->item) : 0;
    // -1 stands for a row without an icon; 0 would be the first picture of the image list.
    case lbrIcon: return gOwner.icon ? gOwner.icon((int)pn->item) : -1;
    case lbrColumnTitle: {
        // Unlike a row's text, the title is copied with its terminator; the length answered leaves
        // that byte out, so "col 1" answers 5.
        std::string s = "col " + std::to_string(pn->w[1]);
        strcpy((char*)pn->w[0], s.c_str());
        return (int32_t)s.size();
    }
    case lbrColumnClick:
    case lbrColumnResized:
        // The record is copied by value because the tests read it after the request has returned.
        gOwner.records.push_back(*pn);
        return 0;
    }
    return 0;
}

int32_t AnswerByCallback(LbNotify* pn) { return Answer(pn); }

// Requests sent as a message carry the record's address in lParam, and the window procedure's
// result is the answer. Lists made without a callback arrive here.
LRESULT CALLBACK OwnerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == msgLbRequest)
        return Answer((LbNotify*)lParam);
    return ::DefWindowProcW(hwnd, msg, wParam, lParam);
}

const COLORREF rgbWhite = RGB(255, 255, 255), rgbBlack = RGB(0, 0, 0);

// Fixture that gives each test a fresh answer table and a visible owner window. The lists are
// children of that window, so destroying it in TearDown also ends any list that a test leaves
// behind.
class ListBoxTest : public ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        ASSERT_TRUE(FLbRegisterClass());
        // Drops the functions set by the test before, some of which captured that test's locals by
        // reference.
        gOwner = Owner{};
        WNDCLASSW wc = {};
        wc.lpfnWndProc = OwnerProc;
        wc.hInstance = ::GetModuleHandleW(nullptr);
        // The class stays registered for the life of the process. When several tests run in one
        // process the later registrations fail and creation uses the first, which is why the
        // result isn't checked.
        wc.lpszClassName = L"lbtest_owner";
        ::RegisterClassW(&wc);
        // A popup without a border, so its client area is the whole window and the list at (10,
        // 10) sits at (50, 50) on the screen. It has to be visible for the tests that move the
        // real mouse.
        hwndOwner = ::CreateWindowExW(0, L"lbtest_owner", L"owner", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 40, 40, 600,
                                      500, nullptr, nullptr, nullptr, nullptr);
        ASSERT_TRUE(hwndOwner);
        ::SetForegroundWindow(hwndOwner);
    }
    void TearDown() override
    {
        // Without this FakeTick would stay installed for the tests that follow.
        SetLbTipClockForTest(nullptr);
        LbDropTip();
        // TearDown also runs when an assertion in SetUp failed, and then there may be no owner
        // window yet.
        if (hwndOwner)
            ::DestroyWindow(hwndOwner);
        ScreenTest::TearDown();
    }
    // A list at (10, 10) in the owner, 300 x 200, black on white.
    HWND MakeList(bool fCallback = false, const std::function<void(LbOptions*)>& adjust = nullptr, int dx = 300, int dy = 200)
    {
        LbOptions lo;
        LbInitOptions(&lo);
        if (fCallback)
            lo.pfnNotify = AnswerByCallback;
        // Runs after the callback is chosen, so a test can change any option, pfnNotify included,
        // before the list is created.
        if (adjust)
            adjust(&lo);
        RECT rc = {10, 10, 10 + dx, 10 + dy};
        HWND hwnd = HwndLbCreate(hwndOwner, &rc, &lo, true);
        // Fixed colours let the pixel checks compare with black and white whatever the system
        // colours are. A failed creation is passed on as null, which the test of the missing
        // bitmaps relies on.
        if (hwnd)
            LbSetColors(hwnd, rgbBlack, rgbWhite);
        return hwnd;
    }
    // A list with a header of two columns: a resizable one (id 7) and a stretching one (id 8).
    HWND MakeDividerList(int width, int minWidth)
    {
        // Option word 10 turns the header strip on.
        HWND hwnd = MakeList(true, [](LbOptions* plo) { plo->w[10] = 1; });
        if (!hwnd)
            return nullptr;
        LbColumn col;
        LbColumnInit(&col);
        col.width = width, col.minWidth = minWidth, col.id = 7, col.flags = lbcfResizable;
        // The list starts with one column, so the first is set in place and only the second is
        // added. The same record is reused, so each field that differs has to be assigned again.
        LbSetColumn(hwnd, 0, &col);
        col.width = 100, col.minWidth = 20, col.id = 8, col.flags = lbcfStretch;
        LbAddColumn(hwnd, &col);
        ::UpdateWindow(hwndOwner);
        return hwnd;
    }
    HWND hwndOwner = nullptr;
};

// Presses the header at x (header client pixels) and drags it by dx in steps of 10 pixels.
bool FDragHeader(HWND hwndHeader, int x, int dx)
{
    // The y of 6 only has to fall inside the strip. The point becomes a screen position because
    // the mouse input is sent in screen coordinates.
    POINT pt = {x, 6};
    ::ClientToScreen(hwndHeader, &pt);
    return FRunInputScript([&] {
        SendMouseAt(0, pt.x, pt.y);
        ::Sleep(100);
        SendMouseAt(MOUSEEVENTF_LEFTDOWN, pt.x, pt.y);
        ::Sleep(200);
        // For dx = -120 the loop makes twelve moves, -10 to -120; for dx = 40 it makes four. If dx
        // is no multiple of 10 the moves stop short of it, and the release at pt.x + dx covers the
        // rest.
        int step = dx < 0 ? -10 : 10;
        for (int d = step; dx < 0 ? d >= dx : d <= dx; d += step) {
            SendMouseAt(0, pt.x + d, pt.y);
            ::Sleep(20);
        }
        ::Sleep(100);
        SendMouseAt(MOUSEEVENTF_LEFTUP, pt.x + dx, pt.y);
        ::Sleep(200);
    });
}

RECT RcClient(HWND hwnd)
{
    RECT rc;
    ::GetClientRect(hwnd, &rc);
    return rc;
}

// The list's picture (its client area, children left out) in a fresh canvas.
std::unique_ptr<DibCanvas> Print(HWND hwnd)
{
    RECT rc = RcClient(hwnd);
    // The fill is a colour the checks don't expect from the list, so a spot it leaves unpainted
    // shows up as a wrong pixel, for instance when a test counts that the whole client is white.
    auto pcv = std::make_unique<DibCanvas>(rc.right, rc.bottom, RGB(1, 2, 3));
    ::SendMessageW(hwnd, WM_PRINTCLIENT, (WPARAM)pcv->Hdc(), PRF_CLIENT);
    return pcv;
}

// The width of the rows' area: the client less the vertical scroll bar while it shows.
int DxRows(HWND hwnd)
{
    RECT rc = RcClient(hwnd);
    HWND hwndBar = HwndLbScrollBar(hwnd);
    // The bar is a window of its own lying over the client area, so GetClientRect still includes
    // it. A client of 300 with a visible bar of 17 leaves 283 for the rows.
    return rc.right - (hwndBar && ::IsWindowVisible(hwndBar) ? ::GetSystemMetrics(SM_CXVSCROLL) : 0);
}

// Counts the pixels darker than the given brightness; the right and bottom edges are excluded. A
// low limit finds solid black strokes, while a limit such as 250 also finds grey lines and
// softened glyph edges on white.
int CInk(const DibCanvas& cv, const RECT& rc, int brightnessBelow)
{
    int c = 0;
    for (int y = rc.top; y < rc.bottom; ++y)
        for (int x = rc.left; x < rc.right; ++x)
            c += RgbBrightness(cv.At(x, y)) < brightnessBelow;
    return c;
}

// The row is counted from the top of the view, not by item, and a header strip isn't allowed for.
// With rows of 16 pixels, row 2 spans y 32 to 48. A negative xTo means up to the scroll bar.
RECT RcRow(HWND hwnd, int row, int xFrom = 0, int xTo = -1)
{
    int dy = DyLbRow(hwnd);
    return RECT{xFrom, row * dy, xTo < 0 ? DxRows(hwnd) : xTo, row * dy + dy};
}

// ---- Requests, selection and scrolling ----

TEST_F(ListBoxTest, RequestsSelectionAndScrollingByCallbackAndByMessage)
{
    // The same steps run over both ways of asking, so the two can't drift apart in behaviour.
    for (bool fCallback : {true, false}) {
        SCOPED_TRACE(fCallback ? "callback" : "message 2026");
        gOwner = Owner{};
        gOwner.count = 0;
        HWND hwnd = MakeList(fCallback);
        ASSERT_TRUE(hwnd);
        EXPECT_EQ(LbCurSel(hwnd), -1);   // empty
        LbSetCurSel(hwnd, 0);
        EXPECT_EQ(LbCurSel(hwnd), -1);   // nothing to select
        gOwner.count = 1000;
        // The changed count takes effect through the reload, which by itself selects nothing.
        LbReload(hwnd);
        EXPECT_EQ(CLbItems(hwnd), 1000);
        EXPECT_EQ(LbCurSel(hwnd), -1);
        struct {
            // Indexes past the end go to the last item and negative ones to -1, no selection: 5000
            // gives 999 and -7 gives -1.
            int set, got;
        } rgsel[] = {{5, 5}, {5000, 999}, {-7, -1}, {999, 999}, {0, 0}};
        for (auto& c : rgsel) {
            LbSetCurSel(hwnd, c.set);
            EXPECT_EQ(LbCurSel(hwnd), c.got) << c.set;
        }
        int dyRow = DyLbRow(hwnd);
        ASSERT_GT(dyRow, 0);
        // A row cut off at the bottom counts for painting but not for scrolling. With a client of
        // 200 and rows of 16, whole is 12 and page is 13, so the largest top index is 988 while a
        // paint covers 13 rows.
        int whole = RcClient(hwnd).bottom / dyRow;
        int page = (RcClient(hwnd).bottom + dyRow - 1) / dyRow;
        ::SendMessageW(hwnd, LB_SETTOPINDEX, 500, 0);
        EXPECT_EQ(::SendMessageW(hwnd, LB_GETTOPINDEX, 0, 0), 500);
        ::SendMessageW(hwnd, LB_SETTOPINDEX, 999, 0);   // the last row stays at the bottom
        EXPECT_EQ(::SendMessageW(hwnd, LB_GETTOPINDEX, 0, 0), 1000 - whole);
        ::SendMessageW(hwnd, LB_SETTOPINDEX, 500, 0);

        // A paint asks 9, then 2 for the rows in view only, then 10.
        gOwner.codes.clear();
        gOwner.textItems.clear();
        ::InvalidateRect(hwnd, nullptr, FALSE);
        ::UpdateWindow(hwnd);
        // UpdateWindow paints before it returns, so the log is complete here. Other requests, such
        // as those for levels and icons, may come between these three codes and are filtered out.
        std::vector<int> paintCodes;
        for (int c : gOwner.codes)
            if (c == lbrPaintBegin || c == lbrText || c == lbrPaintEnd)
                paintCodes.push_back(c);
        // Has to be an assertion that stops the test, since front and back of an empty vector are
        // undefined.
        ASSERT_GE(paintCodes.size(), 3u);
        EXPECT_EQ(paintCodes.front(), lbrPaintBegin);
        EXPECT_EQ(paintCodes.back(), lbrPaintEnd);
        // One text request for each row in view, the cut one included. With a page of 13 the items
        // are 500 to 512.
        EXPECT_EQ((int)std::count(paintCodes.begin(), paintCodes.end(), lbrText), page);
        for (int item : gOwner.textItems)
            EXPECT_TRUE(item >= 500 && item < 500 + page) << item;
        ::DestroyWindow(hwnd);
    }
}

TEST_F(ListBoxTest, MillionRowsAskOnlyForTheRowsInView)
{
    HangGuard guard("MillionRows");
    gOwner.count = 1000000;
    HWND hwnd = MakeList(true);
    ASSERT_TRUE(hwnd);
    ::UpdateWindow(hwnd);
    // The first paint is done by now, so what is logged from here on belongs to the jump to the
    // end.
    gOwner.textItems.clear();
    ::SendMessageW(hwnd, LB_SETTOPINDEX, 999999, 0);
    int top = (int)::SendMessageW(hwnd, LB_GETTOPINDEX, 0, 0);
    EXPECT_GT(top, 999000);
    // No UpdateWindow follows the scroll message, so the new rows must have been asked for by the
    // time the two messages above return.
    ASSERT_FALSE(gOwner.textItems.empty());
    // A view of 200 pixels holds far fewer than 100 rows; a list that walked all the items on the
    // way would exceed this at once.
    EXPECT_LT(gOwner.textItems.size(), 100u);
    for (int item : gOwner.textItems)
        EXPECT_GE(item, top);
    LbSetCurSel(hwnd, 999999);
    EXPECT_EQ(LbCurSel(hwnd), 999999);
}

TEST_F(ListBoxTest, RowHeightFollowsFontIconsAndOwner)
{
    // The first font heights of each parity from the system's list of sizes.
    HFONT hfontOdd = nullptr, hfontEven = nullptr;
    int dyOdd = 0, dyEven = 0;
    // Looks for one font of odd and one of even cell height. The size passed to CreateFontW is the
    // character height, not the cell height, so the parity is known only after measuring. Fonts
    // that fit neither open place are deleted again.
    for (int px = 9; px < 40 && (!hfontOdd || !hfontEven); ++px) {
        HFONT hf = ::CreateFontW(-px, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"Tahoma");
        HDC hdc = ::GetDC(nullptr);
        HGDIOBJ hold = ::SelectObject(hdc, hf);
        TEXTMETRICW tm;
        ::GetTextMetricsW(hdc, &tm);
        ::SelectObject(hdc, hold);
        ::ReleaseDC(nullptr, hdc);
        // Heights up to ScaleToDpi(4) are passed over because the smallest row height would hide
        // them: the expected value is then no longer the font's.
        if ((tm.tmHeight & 1) && !hfontOdd && tm.tmHeight > ScaleToDpi(4))
            hfontOdd = hf, dyOdd = tm.tmHeight;
        else if (!(tm.tmHeight & 1) && !hfontEven && tm.tmHeight > ScaleToDpi(4))
            hfontEven = hf, dyEven = tm.tmHeight;
        else
            ::DeleteObject(hf);
    }
    ASSERT_TRUE(hfontOdd && hfontEven);
    // The picture height is odd on purpose. At 96 DPI 41 plus 2 is 43, which has to come out as
    // 44.
    HIMAGELIST himlTall = ImageList_Create(16, 41, ILC_COLOR24, 1, 0);
    // Each case names what decides the height. The expected values are even throughout: an owner's
    // answer of 23 gives 24, 30 stays 30, and 1 is first raised to ScaleToDpi(4), which is 4 at 96
    // DPI.
    struct Case {
        const char* what;
        HFONT hfont;
        HIMAGELIST himl;
        bool fOwnerDraw;
        int ownerAnswer;
        int expected;
    } rgcase[] = {
        {"odd font", hfontOdd, nullptr, false, 0, dyOdd + 1},
        {"even font", hfontEven, nullptr, false, 0, dyEven},
        {"taller icons", hfontEven, himlTall, false, 0, (41 + ScaleToDpi(2) + 1) & ~1},
        {"owner draw, odd answer", hfontEven, nullptr, true, 23, 24},
        {"owner draw, even answer", hfontEven, nullptr, true, 30, 30},
        {"owner draw, tiny answer", hfontEven, nullptr, true, 1, (ScaleToDpi(4) + 1) & ~1},
    };
    for (const Case& c : rgcase) {
        SCOPED_TRACE(c.what);
        // Set before the list exists, so the answer is right whenever the list asks. Option word 3
        // below selects owner drawing; in the other cases the answer is 0.
        gOwner.rowHeight = c.ownerAnswer;
        HWND hwnd = MakeList(true, [&](LbOptions* plo) { plo->w[3] = c.fOwnerDraw; });
        ASSERT_TRUE(hwnd);
        LbSetFont(hwnd, c.hfont);
        if (c.himl)
            LbSetImageList(hwnd, c.himl);
        EXPECT_EQ(DyLbRow(hwnd), c.expected);
        ::DestroyWindow(hwnd);
    }
    // The test owns the image list and the two fonts and frees them only when the last list that
    // used them is gone.
    ImageList_Destroy(himlTall);
    ::DeleteObject(hfontOdd);
    ::DeleteObject(hfontEven);
}

// Words 9 and 11 exclude each other, and 11 wins when both are set. The caller's record isn't
// changed by this: lo still has word 9 set, so clearing word 11 and setting the options again
// brings 9 into force.
TEST_F(ListBoxTest, OptionsWordsNineAndElevenKeepEleven)
{
    HWND hwnd = MakeList(true);
    ASSERT_TRUE(hwnd);
    LbOptions lo;
    LbInitOptions(&lo);
    lo.w[9] = 1;
    lo.w[11] = 1;
    LbSetOptions(hwnd, &lo);
    LbOptions got;
    LbGetOptions(hwnd, &got);
    EXPECT_EQ(got.w[9], 0);
    EXPECT_EQ(got.w[11], 1);
    lo.w[11] = 0;
    LbSetOptions(hwnd, &lo);
    LbGetOptions(hwnd, &got);
    EXPECT_EQ(got.w[9], 1);
}

TEST_F(ListBoxTest, CreationFailsWithoutTheGlyphBitmaps)
{
    // This module is loaded in the process but doesn't have the list's bitmaps, so the lookup
    // fails and creation must return null instead of a list without glyphs.
    SetLbResourceModuleForTest(::GetModuleHandleW(L"kernel32.dll"));
    EXPECT_EQ(MakeList(true), nullptr);
    // Puts the normal module back, which the creation below proves; left out, later tests could
    // not create a list.
    SetLbResourceModuleForTest(nullptr);
    HWND hwnd = MakeList(true);
    EXPECT_TRUE(hwnd);
}

// The dialog engine's list item, after the frame's class registration, is the real list and
// paints the rows the dialog procedure gives.
const char* const rgszFruit[] = {"apple", "banana", "cherry", "damson", "elder"};
// Gives the dialog's list its rows. Message dlgmRowCount answers the number, and dlgmRowText fills
// the buffer at p1 for row p2.
int32_t FruitProc(DlgRunState*, int msg, int, intptr_t p1, intptr_t p2)
{
    switch (msg) {
    case dlgmRowCount: return 5;
    case dlgmRowText: {
        // The text goes out with its length in the first byte and no terminator: "apple" becomes 5
        // followed by five letters. A row outside 0 to 4 gives length 0.
        unsigned char* st = (unsigned char*)p1;
        const char* sz = p2 >= 0 && p2 < 5 ? rgszFruit[p2] : "";
        st[0] = (unsigned char)strlen(sz);
        memcpy(st + 1, sz, st[0]);
        return 0;
    }
    }
    return 0;
}
// The 10 in the list's entry is the number by which the test finds the control's window. The table
// carries no count, so the ditEnd entry has to stay last.
const DlgItem rgitFruit[] = {
    {0, 1, 6, 20, nullptr, ditList, 0, 10, 0, 0},
    {7, 1, 1, 10, "OK", ditButton, difDefault | difEnds, dlgKeyOk, 0, 0},
    {0, 0, 0, 0, nullptr, ditEnd, 0, 0, 0, 0},
};
const DlgTable dtFruit = {0, 0, 9, 24, "Fruit", FruitProc, dlgfRowFirst, 0, rgitFruit};

TEST_F(ListBoxTest, DialogListIsTheRealListAfterFrameRegistration)
{
    DlgInit(::GetModuleHandleW(nullptr));
    ASSERT_TRUE(FRegisterFrameClass(::GetModuleHandleW(nullptr)));
    intptr_t values[2] = {0, 0};
    // Modeless, so the call returns with the dialog standing and the test can look into it.
    DlgRunState* prs = DlgRunModeless(&dtFruit, 0, values, nullptr);
    ASSERT_TRUE(prs);
    HWND hwndList = HwndDlgItem(prs, 10);
    ASSERT_TRUE(hwndList);
    EXPECT_EQ(CLbItems(hwndList), 5);
    // The ink limits below assume dark text on a light ground, so the dialog's own colours are
    // replaced first.
    LbSetColors(hwndList, rgbBlack, rgbWhite);
    auto pcv = Print(hwndList);
    int dy = DyLbRow(hwndList);
    for (int row = 0; row < 5; ++row)
        EXPECT_GT(CInk(*pcv, RcRow(hwndList, row), 80), 0) << row;
    // The strip where a sixth row would be has no ink, so the list paints no more rows than the
    // procedure counted.
    EXPECT_EQ(CInk(*pcv, RECT{0, 5 * dy, DxRows(hwndList), 6 * dy}, 80), 0);
    DlgDestroyModeless(prs);
}

// ---- Columns ----

TEST_F(ListBoxTest, StretchColumnKeepsItsMinimumAndTheEleventhIsRefused)
{
    HWND hwnd = MakeList(true);
    ASSERT_TRUE(hwnd);
    int dxRows = DxRows(hwnd);
    LbColumn col;
    LbColumnInit(&col);
    // The default minimum width is a quarter of an inch, 24 pixels at 96 DPI.
    EXPECT_EQ(col.minWidth, screenInfo.dpiX / 4);
    col.flags = lbcfStretch;
    col.minWidth = 80;
    ASSERT_TRUE(LbSetColumn(hwnd, 0, &col));
    LbColumn other;
    LbColumnInit(&other);
    struct {
        // The stretch column gets what the other leaves, but never under its minimum of 80. With
        // 283 pixels for the rows, a neighbour of 50 leaves 233, one of 400 leaves 80, and 203 and
        // 202 test the limit from both sides with 80 and 81.
        int dxOther, dxStretch;
    } rgcase[] = {{50, dxRows - 50}, {400, 80}, {dxRows - 80, 80}, {dxRows - 81, 81}};
    for (auto& c : rgcase) {
        other.width = c.dxOther;
        // The first pass adds the second column and the later ones replace it, so the list stays
        // at two columns.
        if (CLbColumns(hwnd) == 1)
            ASSERT_TRUE(LbAddColumn(hwnd, &other));
        else
            ASSERT_TRUE(LbSetColumn(hwnd, 1, &other));
        LbColumn got;
        // Reading the column back gives the width in use, not the one it was set with.
        ASSERT_TRUE(FLbGetColumn(hwnd, 0, &got));
        EXPECT_EQ(got.width, c.dxStretch) << c.dxOther;
    }
    // A width under the minimum is raised to it.
    other.minWidth = 30, other.width = 10;
    LbSetColumn(hwnd, 1, &other);
    LbColumn got;
    FLbGetColumn(hwnd, 1, &got);
    EXPECT_EQ(got.width, 30);
    // Ten columns in all, then no more.
    while (CLbColumns(hwnd) < cLbColumnsMax)
        ASSERT_TRUE(LbAddColumn(hwnd, &other));
    EXPECT_FALSE(LbAddColumn(hwnd, &other));
    // The refused column leaves the count as it was.
    EXPECT_EQ(CLbColumns(hwnd), cLbColumnsMax);
    // Ten columns paint from one text with too few and too many tabs.
    gOwner.text = [](int item, int) { return item % 2 ? std::string("a\tb") : std::string(30, '\t') + "x"; };
    // Odd rows have one tab and so fill two of the ten cells; even rows have thirty tabs, which
    // puts the "x" past the last column. Only row 1 is checked for ink, and for row 0 it is enough
    // that the paint gets through.
    auto pcv = Print(hwnd);
    EXPECT_GT(CInk(*pcv, RcRow(hwnd, 1), 80), 0);
}

TEST_F(ListBoxTest, HeaderClicksReachTheOwnerOnlyForClickableColumns)
{
    HWND hwnd = MakeList(true, [](LbOptions* plo) { plo->w[10] = 1; });
    ASSERT_TRUE(hwnd);
    LbColumn col;
    LbColumnInit(&col);
    // Both columns are 100 wide, so x 50 falls in column 41 and x 150 in column 42, which has no
    // flags and must stay silent.
    col.width = 100, col.id = 41, col.flags = lbcfClickable;
    LbSetColumn(hwnd, 0, &col);
    col.id = 42, col.flags = 0;
    LbAddColumn(hwnd, &col);
    HWND hwndHeader = HwndLbHeader(hwnd);
    ASSERT_TRUE(hwndHeader);
    EXPECT_TRUE(::IsWindowVisible(hwndHeader));
    RECT rcHeader;
    ::GetWindowRect(hwndHeader, &rcHeader);
    EXPECT_GT(rcHeader.bottom - rcHeader.top, 0);
    for (int x : {50, 150}) {
        gOwner.records.clear();
        ::SendMessageW(hwndHeader, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, 5));
        ::SendMessageW(hwndHeader, WM_LBUTTONUP, 0, MAKELPARAM(x, 5));
        if (x == 50) {
            // Stops the test here if the count is wrong, because the next lines index the first
            // record.
            ASSERT_EQ(gOwner.records.size(), 1u);
            EXPECT_EQ(gOwner.records[0].code, lbrColumnClick);
            EXPECT_EQ(gOwner.records[0].w[8], 41);
            // Word 6 tells which mouse button was used by naming its press message, while word 8
            // holds the column's id.
            EXPECT_EQ(gOwner.records[0].w[6], WM_LBUTTONDOWN);
        } else {
            EXPECT_TRUE(gOwner.records.empty());
        }
    }
    // The same click as a header notification of the strip's window, with the right button.
    NMHEADERW nm = {};
    nm.hdr = {hwndHeader, 0, (UINT)HDN_ITEMCLICKW};
    nm.iItem = 0;
    // In a header notification button 0 is the left one and 1 the right one. Sending the record by
    // hand tests the right button without real input.
    nm.iButton = 1;
    gOwner.records.clear();
    ::SendMessageW(hwnd, WM_NOTIFY, 0, (LPARAM)&nm);
    ASSERT_EQ(gOwner.records.size(), 1u);
    EXPECT_EQ(gOwner.records[0].w[6], WM_RBUTTONDOWN);
    // The rows start under the header.
    auto pcv = Print(hwnd);
    // The header is a child window and so is missing from the picture, but its strip still takes
    // up the top of the client area. The first row is therefore looked for below it, within the
    // 100 pixels of the first column.
    EXPECT_GT(CInk(*pcv, RECT{0, rcHeader.bottom - rcHeader.top, 100, rcHeader.bottom - rcHeader.top + DyLbRow(hwnd)}, 80), 0);
}

// A column of no width, set or dragged there, keeps the header tabs after it over their cells.
TEST_F(ListBoxTest, ZeroWidthColumnLeavesTheHeaderInStep)
{
    // The width of 0 is reached in two ways: set directly, or by a column of 80 that a drag
    // notification takes down to 0.
    for (bool fDragged : {false, true}) {
        SCOPED_TRACE(fDragged ? "dragged" : "set");
        HWND hwnd = MakeList(true, [](LbOptions* plo) { plo->w[10] = 1; });
        ASSERT_TRUE(hwnd);
        LbColumn col;
        LbColumnInit(&col);
        // The minimum has to be 0 too; the default minimum would raise a width of 0.
        col.minWidth = 0, col.width = fDragged ? 80 : 0, col.id = 1, col.flags = lbcfResizable | lbcfClickable;
        LbSetColumn(hwnd, 0, &col);
        col.width = 100, col.id = 2;
        LbAddColumn(hwnd, &col);
        HWND hwndHeader = HwndLbHeader(hwnd);
        ASSERT_TRUE(hwndHeader);
        if (fDragged) {
            HDITEMW hi = {};
            // The mask says that only the width in cxy is given. The notification stands for the
            // end of a drag, without moving the mouse.
            hi.mask = HDI_WIDTH, hi.cxy = 0;
            NMHEADERW nm = {};
            nm.hdr = {hwndHeader, 0, (UINT)HDN_ENDTRACKW};
            nm.iItem = 0;
            nm.pitem = &hi;
            ::SendMessageW(hwnd, WM_NOTIFY, 0, (LPARAM)&nm);
        }
        LbColumn got;
        ASSERT_TRUE(FLbGetColumn(hwnd, 0, &got));
        EXPECT_EQ(got.width, 0);
        // A click over the second column's first cells is the second column's.
        gOwner.records.clear();
        ::SendMessageW(hwndHeader, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(15, 5));
        ::SendMessageW(hwndHeader, WM_LBUTTONUP, 0, MAKELPARAM(15, 5));
        // The click at x 15 belongs to column 2 only if the header has dropped the first tab as
        // well. A header still holding the old 80 pixels would report column 1.
        ASSERT_EQ(gOwner.records.size(), 1u);
        EXPECT_EQ(gOwner.records[0].w[8], 2);
        ::DestroyWindow(hwnd);
    }
}

TEST_F(ListBoxTest, DividerDraggedBelowTheMinimumSnapsBack)
{
    HangGuard guard("DividerDrag");
    HWND hwnd = MakeDividerList(150, 60);
    ASSERT_TRUE(hwnd);
    HWND hwndHeader = HwndLbHeader(hwnd);
    ASSERT_TRUE(hwndHeader);
    gOwner.records.clear();
    // From 150 the drag by -120 asks for 30, which is under the minimum of 60.
    ASSERT_TRUE(FDragHeader(hwndHeader, 150, -120));
    LbColumn got;
    ASSERT_TRUE(FLbGetColumn(hwnd, 0, &got));
    EXPECT_EQ(got.width, 60);
    ASSERT_FALSE(gOwner.records.empty());
    // The last record is looked at, since the drag may report more than one width. It must carry
    // the corrected 60 and not the 30 asked for.
    EXPECT_EQ(gOwner.records.back().code, lbrColumnResized);
    EXPECT_EQ(gOwner.records.back().w[0], 60);
    EXPECT_EQ(gOwner.records.back().w[8], 7);
    // The stretch column took the room.
    ASSERT_TRUE(FLbGetColumn(hwnd, 1, &got));
    EXPECT_EQ(got.width, DxRows(hwnd) - 60);
}

TEST_F(ListBoxTest, ColumnOfNoWidthDraggedWiderTakesTheDraggedWidth)
{
    HangGuard guard("DividerDragFromNoWidth");
    HWND hwnd = MakeDividerList(0, 0);
    ASSERT_TRUE(hwnd);
    HWND hwndHeader = HwndLbHeader(hwnd);
    ASSERT_TRUE(hwndHeader);
    // With no width the divider is at x 0, so the press at 1 catches it. The width grows by the
    // distance dragged, 0 to 40, and not to the pointer's position of 41.
    ASSERT_TRUE(FDragHeader(hwndHeader, 1, 40));
    LbColumn got;
    ASSERT_TRUE(FLbGetColumn(hwnd, 0, &got));
    EXPECT_EQ(got.width, 40);
}

TEST_F(ListBoxTest, CalcSizeTakesTheWidestOfTheFirstRows)
{
    gOwner.count = 3;
    // Only item 1 is long, so the number of rows measured can be read from the width.
    gOwner.text = [](int item, int) { return item == 1 ? std::string("a much longer row") : std::string("ab"); };
    HWND hwnd = MakeList(true);
    ASSERT_TRUE(hwnd);
    HDC hdc = ::GetDC(hwnd);
    // Measures in the list's own font, as the width is compared to the pixel.
    HGDIOBJ hold = ::SelectObject(hdc, HfontLb(hwnd));
    SIZE sizeLong = {}, sizeShort = {};
    ::GetTextExtentPoint32W(hdc, L"a much longer row", 17, &sizeLong);
    ::GetTextExtentPoint32W(hdc, L"ab", 2, &sizeShort);
    ::SelectObject(hdc, hold);
    ::ReleaseDC(hwnd, hdc);
    int dy = DyLbRow(hwnd);
    struct {
        // The number of rows to measure is limited by the three items there are, and the height
        // has room for one row more than were measured: 1 gives 2, 2 gives 3, and 50 gives 4. The
        // width adds a margin and half an inch, 2 and 48 pixels at 96 DPI, to the widest text.
        int rows;
        int dxText, cyRows;
    } rgcase[] = {{1, sizeShort.cx, 2}, {2, sizeLong.cx, 3}, {50, sizeLong.cx, 4}};
    for (auto& c : rgcase) {
        SIZE size;
        LbCalcSize(hwnd, c.rows, &size);
        EXPECT_EQ(size.cx, ScaleToDpi(2) + c.dxText + screenInfo.dpiX / 2) << c.rows;
        EXPECT_EQ(size.cy, c.cyRows * dy) << c.rows;
    }
    ::DestroyWindow(hwnd);
    // The first rows are measured wherever the list is scrolled, and before a pop-up is sized.
    gOwner.count = 100;
    // The long row is item 1. Scrolled to 50 the view holds only short rows, and a list of 1 x 1
    // has next to no view, so measuring the rows in view would give a width that is too small in
    // both cases.
    for (bool fUnsized : {false, true}) {
        SCOPED_TRACE(fUnsized ? "1 x 1" : "scrolled");
        hwnd = MakeList(true, nullptr, fUnsized ? 1 : 300, fUnsized ? 1 : 200);
        ASSERT_TRUE(hwnd);
        ::SendMessageW(hwnd, LB_SETTOPINDEX, 50, 0);
        SIZE size;
        LbCalcSize(hwnd, 3, &size);
        EXPECT_EQ(size.cx, ScaleToDpi(2) + sizeLong.cx + screenInfo.dpiX / 2);
        EXPECT_EQ(size.cy, 4 * dy);
        ::DestroyWindow(hwnd);
    }
}

// ---- Pixels ----

TEST_F(ListBoxTest, SelectionBandsOwnerColoursAndBold)
{
    const COLORREF rgbOwn = RGB(200, 0, 0);
    // The colour and weight calls take no item number: they apply to the row whose text is being
    // asked for. CLR_INVALID leaves the text colour alone and sets only the background.
    gOwner.onText = [&](HWND hwnd, int item) {
        if (item == 3 || item == 4)
            LbSetRowColors(hwnd, CLR_INVALID, rgbOwn);
        if (item == 6)
            LbSetRowBold(hwnd, true);
    };
    // From item 6 on the text is the same, so bold row 6 and regular row 8 differ in weight only.
    // Both are even and so neither is banded.
    gOwner.text = [](int item, int) { return item >= 6 ? std::string("WWWWWW") : "row " + std::to_string(item); };
    // Option word 22 turns on the shading of the odd rows.
    HWND hwnd = MakeList(true, [](LbOptions* plo) { plo->w[22] = 1; });
    ASSERT_TRUE(hwnd);
    Plex* ppl = HplNew(sizeof(int32_t), 0, false);
    for (int32_t item : {2, 4})
        FAppendToPl(ppl, &item);
    LbSetSelection(hwnd, ppl);
    auto pcv = Print(hwnd);
    // Three pixels inside the right edge of the rows lies clear of the short texts, so the sample
    // is pure background.
    int dy = DyLbRow(hwnd), x = DxRows(hwnd) - 3;
    COLORREF rgbHi = ::GetSysColor(COLOR_HIGHLIGHT);
    struct {
        int row;
        COLORREF rgb;
    } rgcase[] = {
        {0, rgbWhite},
        {1, RgbScale(rgbWhite, 93)},               // banded odd row
        {2, rgbHi},                                // selected
        {3, RgbScale(rgbOwn, 95)},                 // the owner's colour on a banded row
        {4, RgbMix(rgbOwn, rgbHi)},                // the owner's colour, selected
    };
    for (auto& c : rgcase)
        EXPECT_EQ(pcv->At(x, c.row * dy + dy / 2), c.rgb) << c.row;
    // The margin left of a selected row's text keeps the list's background.
    EXPECT_EQ(pcv->At(0, 2 * dy + dy / 2), rgbWhite);
    // Bold ink is heavier than the same text in the regular font.
    int cBold = CInk(*pcv, RcRow(hwnd, 6), 100), cRegular = CInk(*pcv, RcRow(hwnd, 8), 100);
    // The tenth on top keeps a small difference in glyph smoothing from passing as bold.
    EXPECT_GT(cBold, cRegular + cRegular / 10);
    // Without banding the odd rows keep the background.
    LbOptions lo;
    // Reads the options in use first, so that switching the banding off changes nothing else.
    LbGetOptions(hwnd, &lo);
    lo.w[22] = 0;
    LbSetOptions(hwnd, &lo);
    pcv = Print(hwnd);
    EXPECT_EQ(pcv->At(x, 1 * dy + dy / 2), rgbWhite);
}

TEST_F(ListBoxTest, TreeLinesAndGlyphsFromLevelsAlone)
{
    if (screenInfo.dpiX != 96)
        GTEST_SKIP() << "glyph positions are measured at 96 DPI";
    // 0 root (children follow), 1 child, 2 child, 3 root (a leaf), 4 root.
    const int rglevel[] = {0, 1, 1, 0, 0};
    gOwner.count = 5;
    // The range check answers level 0 for an item outside the five, so the last row counts as
    // having nothing deeper after it.
    gOwner.level = [&](int item) { return item >= 0 && item < 5 ? rglevel[item] : 0; };
    HWND hwnd = MakeList(true);
    ASSERT_TRUE(hwnd);
    LbSetOutline(hwnd, true, true);
    // The state comes from the level of the row after: 1 if that row is deeper, 2 otherwise. Row 0
    // is followed by level 1 and gives 1; row 1 is followed by the same level and row 4 by
    // nothing, so both give 2.
    EXPECT_EQ(LbGetExpandState(hwnd, 0), 1);
    EXPECT_EQ(LbGetExpandState(hwnd, 1), 2);
    EXPECT_EQ(LbGetExpandState(hwnd, 4), 2);
    auto pcv = Print(hwnd);
    int dy = DyLbRow(hwnd);
    // Each level is 13 pixels wide, and the middle of a glyph is 4 pixels in. Level 0's line is
    // therefore at x 4 and level 1's at x 17.
    const int dxGlyph = 9, step = dxGlyph + 4;
    // The glyph is centred in its row, rounding down: with rows of 16, row 1's glyph starts at 16
    // + 3 = 19.
    auto glyphTop = [&](int row) { return row * dy + (dy - dxGlyph) / 2; };
    // Row 0 shows a minus (no vertical bar in the glyph), row 3 a plus.
    EXPECT_EQ(pcv->At(4, glyphTop(0) + 4), rgbBlack);
    EXPECT_EQ(pcv->At(4, glyphTop(0) + 2), rgbWhite);
    EXPECT_EQ(pcv->At(4, glyphTop(3) + 2), rgbBlack);
    // Row 1: level 0's line runs on to item 3 through the whole row, and level 1's to item 2;
    // row 2 is the last child: its own line stops at the middle.
    const COLORREF rgbLine = RGB(0x80, 0x80, 0x80);
    auto cLine = [&](int x, int yFrom, int yTo) {
        int c = 0;
        for (int y = yFrom; y < yTo; ++y)
            c += pcv->At(x, y) == rgbLine;
        return c;
    };
    // A dotted line colours about every second pixel, and the 1 taken off allows for starting on a
    // gap.
    EXPECT_GE(cLine(4, dy, 2 * dy), dy / 2 - 1);
    for (int y = dy; y + 1 < 2 * dy; ++y)   // dotted: never two line pixels in a row
        EXPECT_FALSE(pcv->At(4, y) == rgbLine && pcv->At(4, y + 1) == rgbLine) << y;
    // Level 1's column in row 1 runs above and below the glyph (a leaf shows a plus: its state
    // is derived from the next row's level alone); the last child's line ends at its middle.
    EXPECT_GE(cLine(step + 4, dy, glyphTop(1)), 1);
    EXPECT_GE(cLine(step + 4, glyphTop(1) + dxGlyph, 2 * dy), 1);
    // Below the last child's glyph its column must be empty, as no sibling follows.
    EXPECT_EQ(cLine(step + 4, glyphTop(2) + dxGlyph, 3 * dy), 0);
    EXPECT_EQ(pcv->At(step + 4, glyphTop(1) + 2), rgbBlack);
    // The horizontal stub of row 1 reaches from its glyph towards the text.
    int cStub = 0;
    // The stub covers x 22 to 25, four pixels, of which a dotted line colours two.
    for (int x = step + dxGlyph; x < 2 * step; ++x)
        cStub += pcv->At(x, dy + dy / 2) == rgbLine;
    EXPECT_GE(cStub, 2);
    // Nothing at all below the last row.
    EXPECT_EQ(CInk(*pcv, RECT{0, 5 * dy, DxRows(hwnd), RcClient(hwnd).bottom}, 250), 0);
}

TEST_F(ListBoxTest, CheckBoxesIconsAndDimmedRows)
{
    // Yields the three box states 0, 1 and 2 in turn, so rows 0 and 3 must look the same, as must
    // rows 1 and 4.
    gOwner.check = [](int item) { return item % 3; };
    gOwner.icon = [](int item) { return item % 2 ? -1 : 0; };
    HWND hwnd = MakeList(true);
    ASSERT_TRUE(hwnd);
    LbSetCheckBoxes(hwnd, true);
    HIMAGELIST himl = ImageList_Create(16, 16, ILC_COLOR24, 1, 0);
    DibCanvas red(16, 16, RGB(255, 0, 0));
    // A bitmap can be selected into only one device context at a time, so the red square is copied
    // into a bitmap of its own, which is free to be handed to the image list.
    HBITMAP hbmp = ::CreateCompatibleBitmap(red.Hdc(), 16, 16);
    {
        HDC hdcMem = ::CreateCompatibleDC(red.Hdc());
        HGDIOBJ hold = ::SelectObject(hdcMem, hbmp);
        ::BitBlt(hdcMem, 0, 0, 16, 16, red.Hdc(), 0, 0, SRCCOPY);
        ::SelectObject(hdcMem, hold);
        ::DeleteDC(hdcMem);
    }
    // The image list keeps its own copy of the pixels, so the bitmap can be deleted straight
    // after.
    ImageList_Add(himl, hbmp, nullptr);
    ::DeleteObject(hbmp);
    LbSetImageList(hwnd, himl);
    auto pcv = Print(hwnd);
    int dy = DyLbRow(hwnd);
    // The side of the box depends on whether a theme is active: with rows of 16 it is 14 under a
    // theme and 12 without.
    int dxBox = dy * (FThemeActive() ? 90 : 75) / 100;
    int xBox = ScaleToDpi(2);
    // Collects the pixels of a row's box so that two boxes can be compared as a whole. It reads
    // whatever picture pcv holds at the time of the call.
    auto box = [&](int row) {
        std::vector<COLORREF> v;
        int y0 = row * dy + (dy - dxBox) / 2;
        for (int y = y0; y < y0 + dxBox; ++y)
            for (int x = xBox; x < xBox + dxBox; ++x)
                v.push_back(pcv->At(x, y));
        return v;
    };
    EXPECT_NE(box(0), box(1));
    EXPECT_NE(box(1), box(2));
    EXPECT_NE(box(0), box(2));
    EXPECT_EQ(box(0), box(3));
    EXPECT_EQ(box(1), box(4));
    // The icon follows the box after a gap, and the 8 leads to the middle of the 16-pixel picture.
    // At 96 DPI with a box of 14 this is 2 + 14 + 4 + 8 = 28.
    int xIcon = xBox + dxBox + ScaleToDpi(4) + 8;
    EXPECT_EQ(pcv->At(xIcon, dy / 2), RGB(255, 0, 0));
    EXPECT_NE(pcv->At(xIcon, dy + dy / 2), RGB(255, 0, 0));
    RECT rcIcon;
    EXPECT_TRUE(LbGetIconRect(hwnd, 2, &rcIcon));
    EXPECT_EQ(rcIcon.right - rcIcon.left, 16);

    // An empty visible window shows every row in the grey text colour.
    gOwner.check = nullptr;
    gOwner.icon = nullptr;
    LbSetCheckBoxes(hwnd, false);
    // Taken away from the list before it is destroyed, because the list goes on painting below.
    LbSetImageList(hwnd, nullptr);
    ImageList_Destroy(himl);
    pcv = Print(hwnd);
    // Taken before the range changes: ordinary text has ink darker than 40, so the absence of dark
    // ink further down means something.
    EXPECT_GT(CInk(*pcv, RcRow(hwnd, 0), 40), 0);
    LbSetVisibleRange(hwnd, 5, 5);
    int first = -1, end = -1;
    LbGetVisibleRange(hwnd, &first, &end);
    // A range of 5 to 5 holds no row and reads back as the whole list, 0 to 1000.
    EXPECT_EQ(first, 0);
    EXPECT_EQ(end, 1000);
    pcv = Print(hwnd);
    int brightGrey = RgbBrightness(::GetSysColor(COLOR_GRAYTEXT));
    // Nothing may be darker than the grey text colour, with 8 levels of tolerance, while the next
    // check makes sure that there is text at all.
    EXPECT_EQ(CInk(*pcv, RcRow(hwnd, 0), brightGrey - 8), 0);
    EXPECT_GT(CInk(*pcv, RcRow(hwnd, 0), 250), 0);
}

TEST_F(ListBoxTest, FocusRectangleEmptyListAndHotRow)
{
    HWND hwnd = MakeList(true);
    ASSERT_TRUE(hwnd);
    ::SetFocus(hwnd);
    ASSERT_EQ(::GetFocus(), hwnd);
    // The current item is then scrolled out of view, which is the case where the top row stands in
    // for it.
    LbSetCurSel(hwnd, 0);
    ::SendMessageW(hwnd, LB_SETTOPINDEX, 100, 0);
    auto pcv = Print(hwnd);
    int dy = DyLbRow(hwnd);
    // Looks at the leftmost pixel column, which keeps the background even in a selected row, so
    // only the focus rectangle can change it. That rectangle is dotted and colours about half the
    // pixels, hence the limit of a third of the row height.
    auto cEdge = [&](int row) {
        int c = 0;
        for (int y = row * dy; y < row * dy + dy; ++y)
            c += pcv->At(0, y) != rgbWhite;
        return c;
    };
    EXPECT_GT(cEdge(0), dy / 3);   // the top row carries the focus rectangle
    EXPECT_EQ(cEdge(1), 0);
    // Back in view, the rectangle follows the current item.
    LbSetCurSel(hwnd, 102);
    pcv = Print(hwnd);
    EXPECT_EQ(cEdge(0), 0);
    // Item 102 with the top at 100 is row 2 of the view.
    EXPECT_GT(cEdge(2), dy / 3);

    // The hot row is tinted with the highlight colour; a selected row is not.
    ::SendMessageW(hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(200, 4 * dy + dy / 2));
    pcv = Print(hwnd);
    // The expected colour is made by tinting a single white pixel with the toolkit's own routine,
    // so the test needs no figure for the strength of the tint.
    DibCanvas tint(1, 1, rgbWhite);
    RECT rc1 = {0, 0, 1, 1};
    TintRect(tint.Hdc(), &rc1, ::GetSysColor(COLOR_HIGHLIGHT));
    EXPECT_EQ(pcv->At(DxRows(hwnd) - 3, 4 * dy + dy / 2), tint.At(0, 0));
    // The neighbouring row stays white, so the tint is confined to the row under the pointer.
    EXPECT_EQ(pcv->At(DxRows(hwnd) - 3, 5 * dy + dy / 2), rgbWhite);
    ::SendMessageW(hwnd, WM_MOUSELEAVE, 0, 0);
    pcv = Print(hwnd);
    EXPECT_EQ(pcv->At(DxRows(hwnd) - 3, 4 * dy + dy / 2), rgbWhite);

    // An empty list paints only its background.
    ::SetFocus(hwndOwner);
    // The focus was moved away first because a focus rectangle would spoil the count of white
    // pixels.
    gOwner.count = 0;
    LbReload(hwnd);
    pcv = Print(hwnd);
    RECT rc = RcClient(hwnd);
    EXPECT_EQ(pcv->Count(rgbWhite), rc.right * rc.bottom);
}

// ---- The truncated-row tip ----

DWORD tickFake;
// Stands in for the system clock in the tip test, so that ten seconds pass by changing a number.
DWORD FakeTick() { return tickFake; }

TEST_F(ListBoxTest, TruncatedRowTip)
{
    HangGuard guard("TruncatedRowTip");
    // Rows: 0 long ASCII answered as 300 bytes, 1 short, 2 two-byte characters past the limit,
    // 3 four-byte characters past the limit.
    std::string sAscii(256, 'a'), sTwo, sFour;
    // Both loops make 256 bytes, 128 characters of two bytes and 64 of four, which fills the
    // owner's buffer exactly.
    for (int i = 0; i < 128; ++i)
        sTwo += "\xC3\xA9";
    for (int i = 0; i < 64; ++i)
        sFour += "\xF0\x9F\x98\x80";
    gOwner.count = 4;
    gOwner.raw = [&](LbNotify* pn) -> int32_t {
        if (pn->code == lbrCount)
            return 4;
        if (pn->code != lbrText)
            return 0;
        const std::string& s = pn->item == 0 ? sAscii : pn->item == 1 ? std::string("ab") : pn->item == 2 ? sTwo : sFour;
        memcpy((char*)pn->w[0], s.data(), std::min<size_t>(256, s.size()));
        // The lengths of 300 and 1000 are larger than what was written, so the list must not read
        // as many bytes as it is told.
        return pn->item == 1 ? 2 : pn->item == 0 ? 300 : 1000;
    };
    HWND hwnd = MakeList(true);
    ASSERT_TRUE(hwnd);
    // A second control in the same owner, which takes the focus away from the list in the checks
    // below.
    HWND hwndEdit = ::CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE, 10, 300, 100, 20, hwndOwner, nullptr, nullptr, nullptr);
    ::UpdateWindow(hwndOwner);
    int dy = DyLbRow(hwnd);
    // Puts the real pointer on a row and returns the tip's text in UTF-8, or an empty string if no
    // tip came up. The old tip is dropped first so that it can't be taken for the new one.
    auto tipAt = [&](int x, int row) {
        LbDropTip();
        POINT pt = {x, row * dy + dy / 2};
        ::ClientToScreen(hwnd, &pt);
        ::SetCursorPos(pt.x, pt.y);
        // Lets the messages caused by moving the pointer arrive before the tip is asked for.
        PumpMessages(30);
        LbTipAtCursor(hwndOwner);
        std::string s;
        if (HWND hwndTip = HwndLbTip()) {
            wchar_t wsz[1024];
            int cwch = ::GetWindowTextW(hwndTip, wsz, 1024);
            char sz[2048];
            int cb = ::WideCharToMultiByte(CP_UTF8, 0, wsz, cwch, sz, sizeof sz, nullptr, nullptr);
            s.assign(sz, cb);
        }
        return s;
    };
    ::SetFocus(hwnd);
    // The limit is 255 bytes, cut back to whole characters: 127 of two bytes make 254, and 63 of
    // four bytes make 252.
    struct {
        int x, row;
        std::string tip;
    } rgcase[] = {
        {40, 0, std::string(255, 'a')},   // cut at 255 bytes
        {1, 0, ""},                        // beside the text, in the margin
        {40, 1, ""},                       // the row fits
        {150, 1, ""},
        {40, 2, sTwo.substr(0, 254)},      // never inside a character
        {40, 3, sFour.substr(0, 252)},
    };
    for (auto& c : rgcase) {
        std::string s = tipAt(c.x, c.row);
        EXPECT_EQ(s, c.tip) << c.row << " at " << c.x << ": " << s.size() << " bytes";
    }

    // The tip's life: ten seconds by the clock, a key, the wheel; the focus comes back.
    tickFake = 1000;
    SetLbTipClockForTest(FakeTick);
    // Each case first lets nine seconds go by, then adds its own dt. The empty message with 10000
    // shows that time alone ends the tip; the key and the wheel end it with no more time passed.
    struct {
        const char* what;
        UINT msg;
        DWORD dt;
    } rgend[] = {{"ten seconds", WM_NULL, 10000}, {"a key", WM_KEYDOWN, 0}, {"the wheel", WM_MOUSEWHEEL, 0}};
    for (auto& e : rgend) {
        SCOPED_TRACE(e.what);
        ::SetFocus(hwnd);
        ASSERT_FALSE(tipAt(40, 0).empty());
        ::SetFocus(hwndEdit);
        MSG msg = {};
        msg.hwnd = hwnd;
        tickFake += 9000;
        // Called by hand in place of a message loop. The false result means the message isn't used
        // up, and a harmless one within the time leaves the tip alone.
        EXPECT_FALSE(FLbTipPreTranslate(&msg));
        EXPECT_TRUE(HwndLbTip()) << "still up after nine seconds";
        tickFake += e.dt;
        msg.message = e.msg;
        msg.wParam = e.msg == WM_KEYDOWN ? VK_DOWN : 0;
        FLbTipPreTranslate(&msg);
        EXPECT_EQ(HwndLbTip(), nullptr);
        // The focus was put on the edit control of the same owner, yet it is back at the list once
        // the tip has ended.
        EXPECT_EQ(::GetFocus(), hwnd);
        // Sets the clock back to 1000 for the next case.
        tickFake -= 9000 + e.dt;
    }
    // A press on another window ends the tip before the press moves the focus.
    ASSERT_FALSE(tipAt(40, 0).empty());
    MSG msgPress = {};
    msgPress.hwnd = hwndEdit;
    msgPress.message = WM_LBUTTONDOWN;
    // The press must not be swallowed, since the edit control still has to receive it.
    EXPECT_FALSE(FLbTipPreTranslate(&msgPress));
    EXPECT_EQ(HwndLbTip(), nullptr);
    // The focus moved to another top-level window stays there.
    HWND hwndOther = ::CreateWindowExW(0, L"EDIT", L"", WS_POPUP | WS_VISIBLE, 700, 40, 100, 20, nullptr, nullptr, nullptr, nullptr);
    ASSERT_FALSE(tipAt(40, 0).empty());
    ::SetFocus(hwndOther);
    // The focus window is read back instead of assumed, so the check only asks that dropping the
    // tip changes nothing.
    HWND hwndFocusOther = ::GetFocus();
    LbDropTip();
    EXPECT_EQ(::GetFocus(), hwndFocusOther);
    ::DestroyWindow(hwndOther);
}

TEST_F(ListBoxTest, TruncatedRowTipShowsTheRowAsPainted)
{
    HangGuard guard("TruncatedRowTipShowsTheRowAsPainted");
    const COLORREF rgbOwnText = RGB(0, 0, 230), rgbOwnBack = RGB(250, 230, 0);
    gOwner.count = 3;
    // Runs for each text request, whether the list asks in order to paint the row or to build the
    // tip.
    gOwner.onText = [&](HWND hwnd, int item) {
        if (item == 0) {
            LbSetRowColors(hwnd, rgbOwnText, rgbOwnBack);
            LbSetRowBold(hwnd, true);
        }
    };
    // Two hundred wide letters can't fit in 300 pixels, and being under 255 bytes they aren't cut.
    gOwner.text = [](int item, int) { return item == 0 ? std::string(200, 'W') : std::string("ab"); };
    HWND hwnd = MakeList(true);
    ASSERT_TRUE(hwnd);
    ::UpdateWindow(hwndOwner);
    POINT pt = {40, DyLbRow(hwnd) / 2};
    ::ClientToScreen(hwnd, &pt);
    ::SetCursorPos(pt.x, pt.y);
    PumpMessages(30);
    LbTipAtCursor(hwndOwner);
    HWND hwndTip = HwndLbTip();
    ASSERT_TRUE(hwndTip);
    auto pcv = Print(hwndTip);
    RECT rc = RcClient(hwndTip);
    // Opposite corners are sampled to show that the owner's background fills the whole tip and not
    // just the area behind the text.
    EXPECT_EQ(pcv->At(0, 0), rgbOwnBack);
    EXPECT_EQ(pcv->At(rc.right - 1, rc.bottom - 1), rgbOwnBack);
    // Counts exact matches only: the smoothed edges of the letters blend into the background, but
    // the strokes have pixels of the pure colour.
    int cOwnText = 0;
    for (int y = 0; y < rc.bottom; ++y)
        for (int x = 0; x < rc.right; ++x)
            cOwnText += pcv->At(x, y) == rgbOwnText;
    EXPECT_GT(cOwnText, 0) << "the owner's text colour";
    LbDropTip();
}

TEST_F(ListBoxTest, EmptyRowsOfASeeThroughListLetThePointerThrough)
{
    ASSERT_TRUE(FUseTransparency());
    gOwner.count = 3;
    HWND hwnd = MakeList(true);
    ASSERT_TRUE(hwnd);
    int dy = DyLbRow(hwnd);
    // WM_NCHITTEST takes screen coordinates, so the point in the row is converted first.
    auto hitAt = [&](int row) {
        POINT pt = {40, row * dy + dy / 2};
        ::ClientToScreen(hwnd, &pt);
        return ::SendMessageW(hwnd, WM_NCHITTEST, 0, MAKELPARAM(pt.x, pt.y));
    };
    LONG exOld = ::GetWindowLongW(hwndOwner, GWL_EXSTYLE);
    // Rows 1 and 5 stand for a filled and an empty place, as there are three items. Only the empty
    // place of a layered owner answers HTTRANSPARENT, which hands the pointer to the window
    // underneath.
    struct {
        bool fLayered;
        int row;
        LRESULT ht;
    } rgcase[] = {{false, 1, HTCLIENT}, {false, 5, HTCLIENT}, {true, 1, HTCLIENT}, {true, 5, HTTRANSPARENT}};
    for (auto& c : rgcase) {
        ::SetWindowLongW(hwndOwner, GWL_EXSTYLE, c.fLayered ? exOld | WS_EX_LAYERED : exOld & ~WS_EX_LAYERED);
        // A layered window isn't shown until its attributes are set. An alpha of 254 keeps it all
        // but opaque.
        if (c.fLayered)
            ::SetLayeredWindowAttributes(hwndOwner, 0, 254, LWA_ALPHA);
        EXPECT_EQ(hitAt(c.row), c.ht) << (c.fLayered ? "layered, row " : "plain, row ") << c.row;
    }
    ::SetWindowLongW(hwndOwner, GWL_EXSTYLE, exOld);
}

TEST_F(ListBoxTest, TextsWithNulBytesAndOutsideTheBasicPlaneArePainted)
{
    // 0 "WW"; 1 "W", NUL, "W"; 2 two characters outside the basic plane; 3 nothing written but
    // 40 bytes answered; 4 forty NUL bytes written and answered.
    static const std::string rgs[] = {std::string("WW"), std::string("W\0W", 3),
                                      std::string("\xF0\x9F\x98\x80\xF0\x9F\x98\x80"), std::string(),
                                      std::string(40, '\0')};
    gOwner.count = 5;
    // Needs no capture because the texts are static. They are at most 40 bytes long, so they are
    // copied without a limit.
    gOwner.raw = [](LbNotify* pn) -> int32_t {
        if (pn->code == lbrCount)
            return 5;
        if (pn->code != lbrText)
            return 0;
        const std::string& s = rgs[pn->item];
        memcpy((char*)pn->w[0], s.data(), s.size());
        return pn->item == 3 ? 40 : (int32_t)s.size();
    };
    HWND hwnd = MakeList(true);
    ASSERT_TRUE(hwnd);
    auto pcv = Print(hwnd);
    int cTwo = CInk(*pcv, RcRow(hwnd, 0), 100), cNul = CInk(*pcv, RcRow(hwnd, 1), 100);
    EXPECT_GT(cTwo, 0);
    // A text cut at the NUL would show one letter and about half the ink; the tenth allowed covers
    // small differences in drawing.
    EXPECT_GE(cNul, cTwo * 9 / 10);   // both letters around the NUL
    EXPECT_GT(CInk(*pcv, RcRow(hwnd, 2), 200), 0);
    // What an owner answers but did not write reads as NUL bytes, never as an earlier row.
    int dy = DyLbRow(hwnd);
    // Row 4 really has forty NUL bytes, so row 3 must match it pixel for pixel. Bytes left over
    // from row 2 would show up here. The assertion stops at the first difference instead of
    // reporting each pixel.
    for (int y = 0; y < dy; ++y)
        for (int x = 0; x < DxRows(hwnd); ++x)
            ASSERT_EQ(pcv->At(x, 3 * dy + y), pcv->At(x, 4 * dy + y)) << x << ", " << y;
}

// ---- Owners that destroy the list, answer nothing or garbage ----

// The owner may destroy the list, or the window holding it, while answering: the list asks
// nothing more and touches nothing that went with it.
TEST_F(ListBoxTest, OwnerMayDestroyTheListWhileAnswering)
{
    HangGuard guard("DestroyWhileAnswering");
    // The request during which the window is destroyed, and the action that brings that request
    // about.
    struct Case {
        int code;
        const char* what;
    } rgcase[] = {
        {lbrText, "paint"}, {lbrPaintBegin, "paint"}, {lbrLevel, "paint"}, {lbrGetCheck, "paint"},
        {lbrLayout, "resize"}, {lbrColumnTitle, "column added"}, {lbrColumnClick, "header click"},
        {lbrColumnResized, "header divider"}, {lbrCount, "reload"},
    };
    for (bool fHost : {false, true}) {
        for (const Case& c : rgcase) {
            SCOPED_TRACE(std::string(c.what) + " " + std::to_string(c.code) + (fHost ? ", the host goes" : ", the list goes"));
            gOwner = Owner{};
            gOwner.level = [](int item) { return item % 3; };
            HWND hwndHost = ::CreateWindowExW(0, L"lbtest_owner", L"", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 40, 40,
                                              400, 300, nullptr, nullptr, nullptr, nullptr);
            ASSERT_TRUE(hwndHost);
            LbOptions lo;
            LbInitOptions(&lo);
            lo.pfnNotify = AnswerByCallback;
            lo.w[10] = lo.w[13] = lo.w[23] = 1;
            RECT rc = {0, 0, 300, 200};
            HWND hwnd = HwndLbCreate(hwndHost, &rc, &lo, true);
            ASSERT_TRUE(hwnd);
            LbSetOutline(hwnd, true, true);
            LbColumn col;
            LbColumnInit(&col);
            col.width = 80, col.flags = lbcfClickable | lbcfResizable;
            LbSetColumn(hwnd, 0, &col);
            ::UpdateWindow(hwnd);
            // Stays at -1 until the chosen request arrives, is 0 at the destruction and then
            // counts each further request, so 0 at the end means that exactly this request was the
            // last.
            int cAfter = -1;   // requests after the destruction
            // Set only now, so that the requests made while the list was being built don't trigger
            // it.
            gOwner.intercept = [&](LbNotify* pn) {
                if (cAfter >= 0)
                    return ++cAfter, true;
                if (pn->code != c.code)
                    return false;
                // Set before the window is destroyed, so that requests made during the destruction
                // count as well.
                cAfter = 0;
                ::DestroyWindow(fHost ? hwndHost : hwnd);
                return true;
            };
            HWND hwndHeader = HwndLbHeader(hwnd);
            NMHEADERW nm = {};
            HDITEMW hi = {};
            // The drag notification widens column 0 from 80 to 120, so there is a real change to
            // report.
            hi.mask = HDI_WIDTH, hi.cxy = 120;
            nm.hdr = {hwndHeader, 0, (UINT)HDN_ENDTRACKW};
            nm.pitem = &hi;
            switch (c.code) {
            case lbrLayout: ::SetWindowPos(hwnd, nullptr, 0, 0, 250, 150, SWP_NOMOVE | SWP_NOZORDER); break;
            case lbrColumnTitle: LbAddColumn(hwnd, &col); break;
            case lbrColumnClick:
                ::SendMessageW(hwndHeader, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 5));
                ::SendMessageW(hwndHeader, WM_LBUTTONUP, 0, MAKELPARAM(20, 5));
                break;
            case lbrColumnResized: ::SendMessageW(hwnd, WM_NOTIFY, 0, (LPARAM)&nm); break;
            case lbrCount: LbReload(hwnd); break;
            // Covers the four codes that belong to a paint: the text, its beginning, the level and
            // the check state.
            default: ::InvalidateRect(hwnd, nullptr, FALSE), ::UpdateWindow(hwnd);
            }
            EXPECT_FALSE(::IsWindow(hwnd));
            EXPECT_EQ(cAfter, 0);
            // Cleared before the host is destroyed and before the locals it refers to go out of
            // scope.
            gOwner.intercept = nullptr;
            if (::IsWindow(hwndHost))
                ::DestroyWindow(hwndHost);
        }
    }
}

// Passes the request message on like any other; the default procedure returns 0 for it, so the
// list sees an owner that answers nothing.
LRESULT CALLBACK SilentProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) { return ::DefWindowProcW(hwnd, msg, wParam, lParam); }

// An owner that reloads or resizes the list each time it is told the layout is done.
TEST_F(ListBoxTest, OwnerReloadingOnLayoutNoticeEnds)
{
    HangGuard guard("ReloadOnLayout");
    for (bool fResize : {false, true}) {
        SCOPED_TRACE(fResize ? "resize" : "reload");
        int cNotices = 0;
        gOwner = Owner{};
        // Each layout notice leads to another layout, which would go on without end if the list
        // didn't limit it. Other requests return false and get their ordinary answers.
        gOwner.intercept = [&](LbNotify* pn) {
            if (pn->code != lbrLayout)
                return false;
            ++cNotices;
            if (fResize)
                ::SetWindowPos(pn->hwnd, nullptr, 0, 0, 250 + cNotices % 7, 150, SWP_NOMOVE | SWP_NOZORDER);
            else
                LbReload(pn->hwnd);
            return true;
        };
        HWND hwnd = MakeList(true);
        ASSERT_TRUE(hwnd);
        // Leaves out the notices from the creation, so the bounds below apply to the one reload.
        cNotices = 0;
        LbReload(hwnd);
        EXPECT_GE(cNotices, 1);
        EXPECT_LT(cNotices, 10);
        EXPECT_EQ(CLbItems(hwnd), 1000);
        gOwner.intercept = nullptr;
        ::DestroyWindow(hwnd);
    }
}

TEST_F(ListBoxTest, OwnersThatAnswerNothingOrGarbage)
{
    HangGuard guard("GarbageOwner");
    // An owner window that answers 0 to everything: no rows, a plain background.
    WNDCLASSW wc = {};
    wc.lpfnWndProc = SilentProc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = L"lbtest_silent";
    ::RegisterClassW(&wc);
    HWND hwndSilent = ::CreateWindowExW(0, L"lbtest_silent", L"", WS_POPUP | WS_VISIBLE, 0, 0, 200, 200, nullptr, nullptr, nullptr, nullptr);
    RECT rc = {0, 0, 150, 150};
    // Null options stand for the defaults, and with no callback the requests go to the owner
    // window as messages.
    HWND hwnd = HwndLbCreate(hwndSilent, &rc, nullptr, true);
    ASSERT_TRUE(hwnd);
    LbSetColors(hwnd, rgbBlack, rgbWhite);
    EXPECT_EQ(CLbItems(hwnd), 0);
    auto pcv = Print(hwnd);
    EXPECT_EQ(pcv->Count(rgbWhite), RcClient(hwnd).right * RcClient(hwnd).bottom);
    ::DestroyWindow(hwndSilent);

    // A callback answering random numbers to every request, with every part switched on.
    std::mt19937 rng(7);
    gOwner.raw = [&](LbNotify* pn) -> int32_t {
        uint32_t r = rng();
        // The count alone is kept steady, so that the item numbers and the final check have
        // something to rely on.
        if (pn->code == lbrCount)
            return 50;
        if (pn->code == lbrText || pn->code == lbrColumnTitle) {
            // Fills the whole buffer with random bytes, so a terminator may come early or not at
            // all and the bytes need not be valid UTF-8.
            char* sz = (char*)pn->w[0];
            for (int i = 0; i < 256; ++i)
                sz[i] = (char)rng();
        }
        // Mixes four kinds of answer: any 32-bit value, 0 down to -999, 0 to 299, which lies
        // around the buffer size, and the largest positive value.
        switch (r % 4) {
        case 0: return (int32_t)rng();
        case 1: return -(int32_t)(rng() % 1000);
        case 2: return (int32_t)(rng() % 300);
        default: return INT32_MAX;
        }
    };
    HWND hwndG = MakeList(true, [](LbOptions* plo) {
        plo->w[10] = 1, plo->w[13] = 1, plo->w[15] = 1, plo->w[22] = 1, plo->w[23] = 1;
    });
    ASSERT_TRUE(hwndG);
    LbSetOutline(hwndG, true, true);
    // The 1 only reserves room. No picture is added, so whatever icon number the owner answers is
    // out of range.
    HIMAGELIST himl = ImageList_Create(16, 16, ILC_COLOR24, 1, 0);
    LbSetImageList(hwndG, himl);
    LbColumn col;
    LbColumnInit(&col);
    col.width = 60;
    for (int i = 0; i < 3; ++i)
        LbAddColumn(hwndG, &col);
    // Covers the start, the middle and the last item, then a step back up, with a picture, a real
    // paint and a measurement at each place.
    for (int top : {0, 10, 49, 25}) {
        ::SendMessageW(hwndG, LB_SETTOPINDEX, top, 0);
        pcv = Print(hwndG);
        ::InvalidateRect(hwndG, nullptr, FALSE);
        ::UpdateWindow(hwndG);
        SIZE size;
        LbCalcSize(hwndG, 20, &size);
    }
    EXPECT_EQ(CLbItems(hwndG), 50);
    EXPECT_GT(DyLbRow(hwndG), 0);
    ::DestroyWindow(hwndG);
    ImageList_Destroy(himl);

    // A count at the top of the 32-bit range is held where a page past the top row still fits.
    gOwner.raw = [](LbNotify* pn) -> int32_t { return pn->code == lbrCount ? INT32_MAX : 0; };
    hwndG = MakeList(true);
    ASSERT_TRUE(hwndG);
    // The held count is about half of the 32-bit range, so adding a page to the top index can't
    // overflow.
    EXPECT_EQ(CLbItems(hwndG), 0x3FFFFFFF);
    ::SendMessageW(hwndG, LB_SETTOPINDEX, 0x3FFFFFFE, 0);
    EXPECT_GT(::SendMessageW(hwndG, LB_GETTOPINDEX, 0, 0), 0x3FFFFF00);
    pcv = Print(hwndG);
    SIZE size;
    LbCalcSize(hwndG, INT32_MAX, &size);
    // Rows times height would overflow 32 bits for the number asked; the size returned must still
    // be positive.
    EXPECT_GT(size.cy, 0);
    LbSetCurSel(hwndG, INT32_MAX);
    // The selection goes to the last item of the held count, one less than 0x3FFFFFFF, and not to
    // the index that was asked for.
    EXPECT_EQ(LbCurSel(hwndG), 0x3FFFFFFE);
}

} // namespace
