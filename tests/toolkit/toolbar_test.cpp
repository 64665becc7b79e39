// Toolbars from button tables, hover texts, the tip window and the markup renderer.
#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <vector>
#include "toolkit_util.h"
#include "fake_commands.h"
#include "toolbox/erc.h"
#include "toolbox/heap.h"
#include "toolbox/screen.h"
#include "toolbox/toolbar.h"
#include "toolbox/tooltip.h"
#include "toolbox/util.h"
#include "toolbox/winuni.h"

namespace {

enum { cmdOpen = 30, cmdSave, cmdFind, cmdLong };

// Handles messages for about ms milliseconds, and at least once. Sleeping alone would not do,
// since a window's timer reaches it only through the message queue. The signed difference survives
// the tick count wrapping: an end of 0x10 seen from 0xFFFFFFF0 gives 32, still to come.
void Pump(DWORD ms)
{
    DWORD tickEnd = ::GetTickCount() + ms;
    do {
        MSG m;
        while (::PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&m);
            ::DispatchMessageW(&m);
        }
        ::Sleep(5);
    } while ((int32_t)(tickEnd - ::GetTickCount()) > 0);
}

// Gives each test a visible parent window of 400 x 200 and a command source with known texts. The
// fake commands hold bare pointers, so szLong is a member and lives as long as they are used.
class ToolbarTest : public ScreenTest {
protected:
    FakeCommands fake;
    HWND hwndParent = nullptr;
    std::string szLong;
    void SetUp() override
    {
        ScreenTest::SetUp();
        // The window class has to exist before a tip can be made, so a failure ends the test here.
        ASSERT_TRUE(FRegisterTipClass());
        hwndParent = ::CreateWindowExW(0, L"STATIC", L"", WS_POPUP | WS_VISIBLE, 0, 0, 400, 200, nullptr, nullptr,
                                       ::GetModuleHandleW(nullptr), nullptr);
        ASSERT_TRUE(hwndParent);
        for (int i = 0; i < 150; ++i)
            szLong += "\xC3\xA9";   // 300 bytes of two-byte characters
        fake.cmds[cmdOpen] = {"Open...", "Opens a file.", 'O', 0, 0, nullptr};
        fake.cmds[cmdSave] = {"Save", "", 0, 0, 0, nullptr};
        fake.cmds[cmdFind] = {"Find", "Finds text", 0, 0, 0, nullptr};
        fake.cmds[cmdLong] = {"L", szLong.c_str(), 0, 0, 0, nullptr};
        SetCommandSource(&fake);
    }
    void TearDown() override
    {
        // The source points at the member fake, which dies with the fixture, so the pointer is
        // taken back first.
        SetCommandSource(nullptr);
        SetTipLifetimeForTest(0);
        ::DestroyWindow(hwndParent);
        ScreenTest::TearDown();
    }
};

// The bitmap name is an array inside the row, so it is copied here. snprintf ends the text with a
// zero and cuts a name too long for the array.
ToolbarButton Row(int32_t kind, int32_t cmd, const char* szBitmap)
{
    ToolbarButton row = {kind, cmd, {}};
    snprintf(row.szBitmap, sizeof row.szBitmap, "%s", szBitmap);
    return row;
}

TEST_F(ToolbarTest, ButtonsFromATable)
{
    // The tbkEnd row closes the table and is not counted, so four buttons come out. Images are
    // numbered over the rows that have a bitmap, giving 0, 1 and 2, while the separator gets -1.
    const ToolbarButton rg[] = {Row(tbkPush, cmdOpen, "bmpTest"), Row(tbkCheck, cmdSave, "bmpTest"),
                                Row(tbkSeparator, 0, ""), Row(tbkPush, cmdFind, "bmpTest"), Row(tbkEnd, 0, "")};
    // The number of records is global, so the checks compare with the count at the start and not
    // with a fixed number.
    int cBefore = CToolbarsForTest();
    Toolbar* ptb = ToolbarCreate(hwndParent, 9, rg, true);
    ASSERT_TRUE(ptb);
    EXPECT_EQ(CToolbarsForTest(), cBefore + 1);
    HWND hwnd = HwndOfToolbar(ptb);
    char szClass[64];
    GetClassNameUtf8(hwnd, szClass, sizeof szClass);
    EXPECT_STREQ(szClass, "ToolbarWindow32");
    EXPECT_EQ(::GetParent(hwnd), hwndParent);
    EXPECT_EQ(ToolbarButtonCount(ptb), 4);
    EXPECT_EQ(ptb->cRows, 4);
    EXPECT_EQ(ptb->idOwner, 9);
    EXPECT_EQ(ptb->dxImage, ScaleToDpi(16));
    struct { int cmd; BYTE style; int image; } rgwant[] = {
        {cmdOpen, BTNS_BUTTON, 0}, {cmdSave, BTNS_CHECK, 1}, {0, BTNS_SEP, -1}, {cmdFind, BTNS_BUTTON, 2}};
    for (int i = 0; i < 4; ++i) {
        TBBUTTON tbb = {};
        // TB_GETBUTTON fails for an index out of range, and then tbb would hold only its zeros, so
        // the test stops.
        ASSERT_TRUE(::SendMessageW(hwnd, TB_GETBUTTON, (WPARAM)i, (LPARAM)&tbb));
        EXPECT_EQ(tbb.idCommand, rgwant[i].cmd) << i;
        // BTNS_BUTTON is 0, so a push button is recognised by both other bits being clear.
        EXPECT_EQ(tbb.fsStyle & (BTNS_SEP | BTNS_CHECK), rgwant[i].style) << i;
        EXPECT_EQ(ptb->Element(i)->image, rgwant[i].image) << i;
        // For a separator the control uses iBitmap as a width, not as an image number, so it
        // cannot be compared.
        if (rgwant[i].style != BTNS_SEP) {
            EXPECT_EQ(tbb.iBitmap, rgwant[i].image) << i;
        }
    }
    ToolbarCheckButton(ptb, cmdSave, true);
    EXPECT_TRUE(::SendMessageW(hwnd, TB_ISBUTTONCHECKED, cmdSave, 0));
    SIZE size;
    ToolbarGetMaxSize(ptb, &size);
    RECT rc;
    ::GetWindowRect(hwnd, &rc);
    EXPECT_EQ(rc.right - rc.left, size.cx) << "sized to hold every button";
    // Three buttons carry an image, so the bar cannot be narrower than three image widths, 48
    // pixels at 96 DPI.
    EXPECT_GE(size.cx, 3 * ScaleToDpi(16));
    RECT rcPanel;
    // The panel rectangle sits at the bottom of the parent, whose height is 200, with 8 pixels to
    // the left. Its height is that of the bar itself.
    GetPanelToolbarRect(ptb, false, &rcPanel);
    EXPECT_EQ(rcPanel.left, 8);
    EXPECT_EQ(rcPanel.bottom, 200);
    EXPECT_EQ(rcPanel.bottom - rcPanel.top, DyToolbar(ptb));
    ToolbarSetFlat(ptb, false);
    EXPECT_FALSE(::GetWindowLongW(hwnd, GWL_STYLE) & TBSTYLE_FLAT);
    ::DestroyWindow(hwnd);
    EXPECT_EQ(CToolbarsForTest(), cBefore) << "destroying the window frees the record";
}

TEST_F(ToolbarTest, TablesThatFailOrWork)
{
    // The two tables lie on either side of the limit of 200 rows. rg200 is rg201 without its first
    // row, so both keep their closing tbkEnd.
    std::vector<ToolbarButton> rg201(201, Row(tbkPush, cmdOpen, "bmpTest"));
    rg201.push_back(Row(tbkEnd, 0, ""));
    std::vector<ToolbarButton> rg200(rg201.begin() + 1, rg201.end());
    // A separator counts as a button even in front, hence 2 for the first case. The missing bitmap
    // is tried in the first row and in a later one, since the later failure comes after part of
    // the work is done.
    struct { const char* what; std::vector<ToolbarButton> rows; bool fOk; int cButtons; } rgcase[] = {
        {"leading separator", {Row(tbkSeparator, 0, ""), Row(tbkPush, cmdOpen, "bmpTest"), Row(tbkEnd, 0, "")}, true, 2},
        {"missing first bitmap", {Row(tbkPush, cmdOpen, "bmpMissing"), Row(tbkEnd, 0, "")}, false, 0},
        {"missing later bitmap", {Row(tbkPush, cmdOpen, "bmpTest"), Row(tbkPush, cmdSave, "bmpMissing"), Row(tbkEnd, 0, "")}, false, 0},
        {"200 rows", rg200, true, 200},
        {"201 rows", rg201, false, 0},
    };
    for (auto& k : rgcase) {
        // An error left by the case before would otherwise pass for this one's.
        ErcClear();
        int cBefore = CToolbarsForTest();
        Toolbar* ptb = ToolbarCreate(hwndParent, 0, k.rows.data(), false);
        EXPECT_EQ(ptb != nullptr, k.fOk) << k.what;
        if (ptb) {
            EXPECT_EQ(ToolbarButtonCount(ptb), k.cButtons) << k.what;
            ::DestroyWindow(HwndOfToolbar(ptb));
        } else {
            EXPECT_EQ(ErcGetLast(), ercToolbarCreate) << k.what;
            // A failed creation must not leave a half-built control in the parent; the count of
            // records is checked below for both outcomes.
            EXPECT_FALSE(::FindWindowExW(hwndParent, nullptr, TOOLBARCLASSNAMEW, nullptr)) << k.what;
        }
        EXPECT_EQ(CToolbarsForTest(), cBefore) << k.what;
    }
    const ToolbarButton rgEmpty[] = {Row(tbkEnd, 0, "")};
    ErcClear();
    // An empty table also gives null, so a caller that must tell it from a failure has to look at
    // the pending error.
    EXPECT_FALSE(ToolbarCreate(hwndParent, 0, rgEmpty, false));
    EXPECT_FALSE(FErcPending()) << "an empty table is no error";
}

TEST_F(ToolbarTest, AFailedAllocationAtAnyStepLeavesNothing)
{
    // Five buttons with a separator among them, so both kinds of row are built on the way to each
    // failure.
    std::vector<ToolbarButton> rg(6, Row(tbkPush, cmdOpen, "bmpTest"));
    rg[2] = Row(tbkSeparator, 0, "");
    rg.push_back(Row(tbkEnd, 0, ""));
    int cFailed = 0;
    // Each pass lets one more allocation succeed before the failures begin, so every step of the
    // creation fails once in turn. The first success ends the loop, and 50 is only a stop in case
    // there is none.
    for (int n = 0; n < 50; ++n) {
        int cBefore = CToolbarsForTest();
        ErcClear();
        SetHeapFailCountdown(n, 1000);
        Toolbar* ptb = ToolbarCreate(hwndParent, 0, rg.data(), true);
        // Switched off before anything is checked, because the checks and the clean-up must not
        // run into the failing heap.
        SetHeapFailCountdown(0, 0);
        FHeapReserve();
        if (ptb) {
            EXPECT_EQ(ToolbarButtonCount(ptb), 6);
            ::DestroyWindow(HwndOfToolbar(ptb));
            EXPECT_EQ(CToolbarsForTest(), cBefore);
            break;
        }
        ++cFailed;
        EXPECT_EQ(ErcGetLast(), ercToolbarCreate) << n;
        EXPECT_EQ(CToolbarsForTest(), cBefore) << n;
        EXPECT_FALSE(::FindWindowExW(hwndParent, nullptr, TOOLBARCLASSNAMEW, nullptr)) << n;
    }
    // Had the very first pass succeeded, the loop would have ended without trying a single
    // failure.
    EXPECT_GT(cFailed, 0) << "the record's array is on the heap";
    ErcClear();
}

TEST_F(ToolbarTest, HoverTexts)
{
    // The name loses its "...", the key follows in brackets, and the description follows a dash
    // with a small first letter and without its full stop. With no description the dash goes too,
    // as "Save" shows.
    struct { int cmd; const char* want; } rgcase[] = {
        {cmdOpen, "Open (Ctrl+O) - opens a file"},
        {cmdSave, "Save"},
        {cmdFind, "Find - finds text"},
    };
    for (auto& k : rgcase) {
        char sz[256];
        GetCmdHoverText(k.cmd, sz, sizeof sz);
        EXPECT_STREQ(sz, k.want);
    }
    char sz[256];
    GetCmdHoverText(cmdLong, sz, sizeof sz);
    // 256 bytes leave 255 for text. "L - " takes 4, and 125 characters of two bytes take 250, so
    // 254 are used and the last byte is too few for another character.
    EXPECT_EQ(strlen(sz), 254u) << "cut before the character that does not fit";
    EXPECT_EQ(std::string(sz).substr(0, 4), "L - ");

    NMTTDISPINFOW di = {};
    di.hdr.code = TTN_GETDISPINFOW;
    di.hdr.idFrom = cmdOpen;
    ASSERT_TRUE(FToolbarTipText(&di.hdr));
    EXPECT_STREQ(di.lpszText, L"Open (Ctrl+O) - opens a file");
    di.hdr.idFrom = cmdLong;
    // The commands are changed in place, and the tip text follows at once because it is built from
    // the command source at each request.
    fake.cmds[cmdLong].desc = "x";
    std::string szName(300, 'n');
    fake.cmds[cmdLong].name = szName.c_str();
    ASSERT_TRUE(FToolbarTipText(&di.hdr));
    // The name is cut as well, here to 255. Its characters are one byte each, so no byte is lost
    // as in the case above.
    EXPECT_EQ(wcslen(di.lpszText), 255u);
    di.hdr.code = TTN_GETDISPINFOA;
    // Only the wide form of the request is answered; the ANSI form has a structure with another
    // text type.
    EXPECT_FALSE(FToolbarTipText(&di.hdr));
}

// ---- Markup ----

HFONT HfontTest()
{
    // Smoothing is off so that a pixel is either ink or not and can be counted exactly. The caller
    // owns the font and must select another one into the DC before deleting it.
    return ::CreateFontW(-16, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                         CLIP_DEFAULT_PRECIS, NONANTIALIASED_QUALITY, DEFAULT_PITCH, L"Tahoma");
}

// One expected line of plain text and the height at which it starts.
struct Line {
    int y;
    const wchar_t* wsz;
};

// The ink of a canvas: how many pixels are not white and their bounds.
struct Ink {
    // The starting bounds are inside out, so the first ink pixel replaces all four. On an empty
    // canvas they stay as they are, with right and bottom at -1.
    int count = 0, left = 1 << 20, top = 1 << 20, right = -1, bottom = -1;
};
Ink InkOf(const DibCanvas& canvas, int cx, int cy)
{
    Ink ink;
    for (int y = 0; y < cy; ++y)
        for (int x = 0; x < cx; ++x)
            if (canvas.At(x, y) != RGB(255, 255, 255)) {
                ++ink.count;
                ink.left = std::min(ink.left, x), ink.right = std::max(ink.right, x);
                ink.top = std::min(ink.top, y), ink.bottom = std::max(ink.bottom, y);
            }
    return ink;
}

// Runs are drawn one by one, each at the width measured for the one before, which need not be
// where the plain text puts it; so the right edge may move a little, but the glyphs (their ink),
// the left edge and the lines must agree.
TEST_F(ToolbarTest, MarkupDrawsLikePlainText)
{
    HFONT hfont = HfontTest();
    const int cx = 300, cy = 120;
    // The markup goes to canvas and the expected lines go to want through TextOutW, with the same
    // font, mode and colour, so any difference comes from the renderer.
    DibCanvas canvas(cx, cy), want(cx, cy);
    for (HDC hdc : {canvas.Hdc(), want.Hdc()}) {
        ::SelectObject(hdc, hfont);
        ::SetBkMode(hdc, TRANSPARENT);
        ::SetTextColor(hdc, RGB(0, 0, 0));
    }
    TEXTMETRICW tm;
    ::GetTextMetricsW(canvas.Hdc(), &tm);
    const int H = tm.tmHeight;
    // Entities and known tags work in either case, while unknown, overlong or unclosed tags and
    // "<br/>" are drawn as they stand. An empty line adds only a third of a line: with H at 19 the
    // second text starts at 19 + 6 = 25.
    struct { const char* markup; std::vector<Line> lines; } rgcase[] = {
        {"a&lt;b", {{0, L"a<b"}}},
        {"A&GT;b&amp;c", {{0, L"A>b&c"}}},
        {"x&y z", {{0, L"x&y z"}}},
        {"a<zz>b", {{0, L"a<zz>b"}}},
        {"a<br/>b", {{0, L"a<br/>b"}}},
        {"a<verylongtag>b", {{0, L"a<verylongtag>b"}}},
        {"a<b", {{0, L"a<b"}}},
        {"a<BR>b", {{0, L"a"}, {H, L"b"}}},
        {"a\nb", {{0, L"a"}, {H, L"b"}}},
        {"a\n\nb", {{0, L"a"}, {H + H / 3, L"b"}}},
    };
    for (auto& k : rgcase) {
        canvas.Fill(RGB(255, 255, 255));
        want.Fill(RGB(255, 255, 255));
        DrawMarkupTextAt(canvas.Hdc(), 0, 0, k.markup, 0);
        for (auto& line : k.lines)
            ::TextOutW(want.Hdc(), 0, line.y, line.wsz, (int)wcslen(line.wsz));
        Ink inkGot = InkOf(canvas, cx, cy), inkWant = InkOf(want, cx, cy);
        EXPECT_EQ(inkGot.count, inkWant.count) << k.markup;
        EXPECT_EQ(inkGot.top, inkWant.top) << k.markup;
        EXPECT_EQ(inkGot.bottom, inkWant.bottom) << k.markup;
        EXPECT_EQ(inkGot.left, inkWant.left) << k.markup;
        // The tolerance is one pixel for each byte of markup, so longer texts may drift further.
        EXPECT_NEAR(inkGot.right, inkWant.right, (int)strlen(k.markup)) << k.markup;
        SIZE size;
        MeasureMarkupText(&size, canvas.Hdc(), k.markup, 0);
        // The measured height reaches to the foot of the last line, so it must agree with the
        // places where drawing put the lines.
        EXPECT_EQ(size.cy, k.lines.back().y + H) << k.markup;
    }
    ::SelectObject(canvas.Hdc(), ::GetStockObject(SYSTEM_FONT));
    ::SelectObject(want.Hdc(), ::GetStockObject(SYSTEM_FONT));
    ::DeleteObject(hfont);
}

TEST_F(ToolbarTest, MarkupColoursAndFonts)
{
    HFONT hfont = HfontTest();
    DibCanvas canvas(300, 60);
    HDC hdc = canvas.Hdc();
    ::SelectObject(hdc, hfont);
    ::SetBkMode(hdc, TRANSPARENT);
    const COLORREF rgbBlue = RGB(0, 0, 255), rgbRed = RGB(255, 0, 0);
    ::SetTextColor(hdc, rgbBlue);
    // Three runs of the same two letters, so each takes one width of sizeM.cx and the colours can
    // be counted in three bands side by side.
    DrawMarkupTextAt(hdc, 0, 0, "</c>MM<c-red>MM</c>MM", 0);
    SIZE sizeM;
    GetTextExtentPoint32W(hdc, L"MM", 2, &sizeM);
    // Counts exact matches in the columns from x0 up to but not including x1, over the top 40
    // rows.
    auto count = [&](int x0, int x1, COLORREF rgb) {
        int c = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = x0; x < x1; ++x)
                c += canvas.At(x, y) == rgb;
        return c;
    };
    EXPECT_GT(count(0, sizeM.cx, rgbBlue), 0) << "a leading </c> keeps the colour";
    EXPECT_EQ(count(0, sizeM.cx, rgbRed), 0);
    EXPECT_GT(count(sizeM.cx, 2 * sizeM.cx, rgbRed), 0);
    EXPECT_GT(count(2 * sizeM.cx, 3 * sizeM.cx, rgbBlue), 0);
    EXPECT_EQ(count(2 * sizeM.cx, 3 * sizeM.cx, rgbRed), 0);
    // The text ends with the colour back at its start, and the DC must show the caller's colour
    // too.
    EXPECT_EQ(::GetTextColor(hdc), rgbBlue);
    EXPECT_EQ((HFONT)::GetCurrentObject(hdc, OBJ_FONT), hfont) << "the entry font is back";

    // Bigger, bold and fixed-pitch runs measure differently; the labels option drops the "&".
    struct { const char* markup; int options; int cmp; } rgcase[] = {
        {"<f3>Mi</f3>", 0, 1}, {"<b>Mi</b>", 0, 1}, {"<F2>Mi", 0, 1}, {"&Mi", markupLabels, 0}, {"&Mi", 0, 1},
    };
    // The plain "Mi" is the yardstick: cmp is 1 when the markup is wider and 0 when it is equal.
    // The "&" case is listed with and without markupLabels, and only the option makes it vanish.
    SIZE sizePlain;
    MeasureMarkupText(&sizePlain, hdc, "Mi", 0);
    for (auto& k : rgcase) {
        SIZE size;
        MeasureMarkupText(&size, hdc, k.markup, k.options);
        int cmp = size.cx > sizePlain.cx ? 1 : size.cx < sizePlain.cx ? -1 : 0;
        EXPECT_EQ(cmp, k.cmp) << k.markup;
    }
    ::SelectObject(hdc, ::GetStockObject(SYSTEM_FONT));
    ::DeleteObject(hfont);
}

TEST_F(ToolbarTest, MarkupOfAnyText)
{
    // A run without any tag is longer than a token may be, so it has to be cut at cbTipRunMax
    // bytes, and the next token starts right there.
    std::string sz(600, 'x');
    TipToken tok;
    const char* pch = PchNextTipToken(sz.c_str(), &tok);
    EXPECT_EQ(tok.cb, cbTipRunMax);
    EXPECT_EQ(pch, sz.c_str() + cbTipRunMax);
    std::string szWide;
    for (int i = 0; i < 300; ++i)
        szWide += "\xC3\xA9";
    PchNextTipToken(szWide.c_str(), &tok);
    // The text is all two-byte characters and cbTipRunMax is odd, so a cut at the full length
    // would split one; the token ends one byte earlier.
    EXPECT_EQ(tok.cb, cbTipRunMax - 1) << "not inside a character";
    // Whatever the bytes, every token moves on and the text ends.
    std::string szJunk = "<<&&<b<br>>\n&lt<c-red></C><FMONO>&amp\x80\xC3";
    // Starting at every byte also begins inside tags and entities, and on a stray byte.
    for (int start = 0; start < (int)szJunk.size(); ++start) {
        int c = 0;
        // The text is far shorter than 100 bytes, so tokens of at least one byte reach its end
        // before the limit does.
        for (const char* p = szJunk.c_str() + start; *p && c < 100; ++c) {
            const char* pNext = PchNextTipToken(p, &tok);
            // A token of no length would keep the loop at the same place for ever, so the test
            // stops at once.
            ASSERT_GT(pNext, p);
            p = pNext;
        }
        EXPECT_LT(c, 100);
    }
    // Random texts of tag pieces: drawing and measuring end, and leave the DC as they found it.
    HFONT hfont = HfontTest();
    DibCanvas canvas(200, 100);
    HDC hdc = canvas.Hdc();
    ::SelectObject(hdc, hfont);
    ::SetTextColor(hdc, RGB(1, 2, 3));
    const char* rgszPiece[] = {"<", ">", "&", "\n", "/", "b", "<br>", "<hr>", "<f3>", "</f1>", "<fmono>", "<i>",
                               "<c-red>", "</c>", "&lt;", "&am", "\xC3\xA9", "\xC3", "xxxxxxxxxx"};
    // A fixed seed gives the same texts on every run of one C library, so a failure can be
    // repeated.
    srand(31);
    for (int iter = 0; iter < 300; ++iter) {
        std::string szRand;
        // Takes 0 to 39 pieces, so the empty text is tried as well, and lone bytes of a character
        // may meet any other piece.
        for (int i = rand() % 40; i > 0; --i)
            szRand += rgszPiece[rand() % (sizeof rgszPiece / sizeof rgszPiece[0])];
        SIZE size;
        // The options alternate between 0 and 1, and the same ones go to the drawing call below.
        MeasureMarkupText(&size, hdc, szRand.c_str(), iter % 2);
        EXPECT_GE(size.cx, 0);
        // 39 pieces hold at most 39 breaks and so 40 lines, each allowed 60 pixels: the bound is
        // 2400.
        EXPECT_LE(size.cy, 40 * 60) << szRand;
        DrawMarkupTextAt(hdc, 0, 0, szRand.c_str(), iter % 2);
        // Stops at the first text that loses the font, since all later rounds use the same DC and
        // would fail because of it.
        ASSERT_EQ((HFONT)::GetCurrentObject(hdc, OBJ_FONT), hfont) << szRand;
        ASSERT_EQ(::GetTextColor(hdc), RGB(1, 2, 3)) << szRand;
    }
    ::SelectObject(hdc, ::GetStockObject(SYSTEM_FONT));
    ::DeleteObject(hfont);
}

// ---- Tips ----

TEST_F(ToolbarTest, TipPlacementStaysInTheWorkArea)
{
    RECT rcWork;
    GetWorkAreaAtPoint(0, 0, &rcWork);
    std::string szWide(60, 'W');
    // Two opposite corners and two points near an edge, where a tip put beside the point would
    // stick out. Right and bottom are exclusive, so the last point inside is one less.
    struct { int x, y; } rgpt[] = {{rcWork.right - 1, rcWork.bottom - 1}, {rcWork.left, rcWork.top}, {rcWork.right - 5, 10}, {10, rcWork.bottom - 2}};
    // A short text, one of two lines and a very wide one, as width and height each push the tip
    // over a different edge.
    for (const char* sz : {"Tip", "Two<br>lines", szWide.c_str()})
        for (auto& pt : rgpt)
            for (int placement : {tipDefault, tipLeftOfPoint, tipRightOfPoint}) {
                RECT rc;
                ASSERT_TRUE(FCalcTipRect(sz, pt.x, pt.y, placement, &rc));
                EXPECT_GE(rc.left, rcWork.left) << sz << " " << pt.x << "," << pt.y << " " << placement;
                EXPECT_GE(rc.top, rcWork.top) << sz << " " << pt.x << "," << pt.y << " " << placement;
                EXPECT_LE(rc.right, rcWork.right) << sz << " " << pt.x << "," << pt.y << " " << placement;
                EXPECT_LE(rc.bottom, rcWork.bottom) << sz << " " << pt.x << "," << pt.y << " " << placement;
            }
    RECT rc;
    ASSERT_TRUE(FCalcTipRect("Tip", 300, 300, tipDefault, &rc));
    // Away from the edges the tip starts 16 pixels below the point, 300 + 16, and reaches to the
    // left of it.
    EXPECT_EQ(rc.top, 316);
    EXPECT_LT(rc.left, 300);
    // An empty text has no rectangle, and so HwndShowTip makes no window for it either.
    EXPECT_FALSE(FCalcTipRect("", 300, 300, tipDefault, &rc));
    EXPECT_FALSE(HwndShowTip(hwndParent, "", 300, 300));
}

TEST_F(ToolbarTest, TipShowsAndHidesItself)
{
    // A msg of 0 marks the case where no message is sent and the timer alone has to hide the tip.
    struct { const char* what; UINT msg; } rgcase[] = {
        {"timer", 0}, {"left click", WM_LBUTTONDOWN}, {"right click", WM_RBUTTONDOWN}, {"activation", WM_ACTIVATEAPP},
        {"mouse left", WM_MOUSELEAVE},
    };
    for (auto& k : rgcase) {
        // For the message cases the lifetime is a minute, so that the timer cannot be what hid the
        // tip. The timer case takes 100 ms and then handles messages for 400, which leaves room
        // for a slow machine.
        SetTipLifetimeForTest(k.msg ? 60000 : 100);
        HWND hwndTip = HwndShowTip(hwndParent, "Some <b>tip</b>", 200, 200);
        ASSERT_TRUE(hwndTip) << k.what;
        char szClass[64];
        GetClassNameUtf8(hwndTip, szClass, sizeof szClass);
        EXPECT_STREQ(szClass, "cor_Tip");
        EXPECT_TRUE(::IsWindowVisible(hwndTip));
        EXPECT_TRUE(::GetWindowLongW(hwndTip, GWL_EXSTYLE) & WS_EX_TOPMOST);
        EXPECT_NE(::GetActiveWindow(), hwndTip) << "shown without activating";
        if (k.msg)
            ::SendMessageW(hwndTip, k.msg, 0, 0);
        else
            Pump(400);
        EXPECT_FALSE(::IsWindowVisible(hwndTip)) << k.what;
        // The window still exists, so whoever showed the tip has to destroy it, as the next line
        // does.
        EXPECT_TRUE(::IsWindow(hwndTip)) << "hidden, not destroyed";
        ::DestroyWindow(hwndTip);
    }
}

TEST_F(ToolbarTest, TipPaint)
{
    // Static, because the paint routine is passed as a plain function: a lambda without captures
    // can use a static variable but not a local one.
    static std::string szPainted;
    RECT rc = {100, 100, 200, 140};
    // No messages are handled between this call and the check, so the paint routine must have run
    // before the window was returned.
    HWND hwndTip = HwndCreateTipPainted(hwndParent, "painted", &rc,
                                        [](HWND, HDC, const char* sz, LONG_PTR data) { szPainted = sz + std::to_string(data); });
    ASSERT_TRUE(hwndTip);
    EXPECT_EQ(szPainted, "painted0") << "painted at once, with data 0";
    ::DestroyWindow(hwndTip);

    // The tag is not closed, so the red has to hold to the end of the text.
    hwndTip = HwndCreateTip(hwndParent, "<c-red>MMMM", &rc);
    ASSERT_TRUE(hwndTip);
    RECT rcClient;
    ::GetClientRect(hwndTip, &rcClient);
    // Filled with a colour the check below does not expect, so the grey corner can only come from
    // the tip, which WM_PRINTCLIENT makes draw into this DC instead of the screen.
    DibCanvas canvas(rcClient.right, rcClient.bottom, RGB(1, 2, 3));
    ::SendMessageW(hwndTip, WM_PRINTCLIENT, (WPARAM)canvas.Hdc(), PRF_CLIENT);
    EXPECT_EQ(canvas.At(0, rcClient.bottom - 1), RGB(235, 235, 235));
    int cRed = 0;
    // Counts strongly red pixels and not pure red only, since smoothing may blend the letters with
    // the background.
    for (int y = 0; y < rcClient.bottom; ++y)
        for (int x = 0; x < rcClient.right; ++x)
            cRed += GetRValue(canvas.At(x, y)) > 200 && GetGValue(canvas.At(x, y)) < 100;
    EXPECT_GT(cRed, 0) << "the text is drawn with its markup";
    ::DestroyWindow(hwndTip);
}

} // namespace
