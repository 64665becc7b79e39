// Painted source windows: the pixels of a C fixture in an MDI window (text styles, line numbers,
// selection, the area below the last line, change marks), the same through direct painting, the
// margin growing for a first source link, page labels, and how many rows an edit repaints.
#include <gtest/gtest.h>
#include "testframe.h"
#include "commands/cmddoc.h"
#include "docfixture.h"
#include "hangguard.h"
#include "symlangs.h"
#include "testutil.h"
#include "display/format.h"
#include "display/formatsym.h"
#include "display/stymain.h"
#include "display/sw.h"
#include "display/swdraw.h"
#include "display/swedit.h"
#include "display/swmdi.h"
#include "doc/docedit.h"
#include "doc/doclang.h"
#include "doc/doclines.h"
#include "doc/mrklink.h"
#include "doc/typing.h"
#include "doc/docload.h"
#include "lang/parse.h"
#include "search/find.h"
#include "symbols/lookup.h"
#include "extras/print.h"
#include "shell/applyopts.h"
#include "shell/config.h"
#include "shell/dta.h"
#include "shell/hubinit.h"
#include "toolbox/bmp.h"
#include "toolbox/draw.h"
#include "toolbox/font.h"
#include "toolbox/rex.h"
#include "toolbox/mdi.h"
#include "toolbox/shellsvc.h"
#include "toolbox/dlgalert.h"
#include "toolbox/sound.h"
#include "toolbox/util.h"
#include <cstring>
#include <string>
#include <vector>

namespace {

const std::vector<std::string> linesC = {
    "/* block",                      // 0
    "   comment */",                 // 1
    "int main(void)",                // 2
    "{",                             // 3
    "    const char* s = \"str\";",  // 4
    "    return 0;",                 // 5
    "}",                             // 6
};

// The window's client picture, copied into a 32-bit DIB.
struct Shot {
    std::unique_ptr<DibCanvas> dib;
    explicit Shot(Sw* psw)
    {
        RECT rc;
        ::GetClientRect(psw->hwnd, &rc);
        dib = std::make_unique<DibCanvas>(rc.right, rc.bottom, RGB(0, 0xff, 0));
        HDC hdc = ::GetDC(psw->hwnd);
        ::BitBlt(dib->Hdc(), 0, 0, rc.right, rc.bottom, hdc, 0, 0, SRCCOPY);
        ::ReleaseDC(psw->hwnd, hdc);
    }
    COLORREF At(int x, int y) const { return dib->At(x, y); }
    int CountIn(const RECT& rc, COLORREF cr) const { return dib->CountIn(rc, cr); }
};

class SwDrawTest : public ::testing::Test {
protected:
    HWND hwndFrame = nullptr;
    DisplayOptions optsSaved;
    DocPtr pdoc;
    Sw* psw = nullptr;
    HangGuard guard{::testing::UnitTest::GetInstance()->current_test_info()->name()};

    void SetUp() override
    {
        EnsureBuiltinLangs();
        SetDefaultDocTypes();
        optsSaved = DisplayOpts();
        DisplayOpts().fNoCascade = 1;
        DisplayOpts().MaximizeNewWindows = 0;
        if (!PCurStyleSheet())
            SetCurStyleSheet(StyleSheetNew(), false);
        hwndFrame = CreateTestMdiFrame(L"corSwDrawTestFrame", false);
        ASSERT_TRUE(hwndFrame);
        SetSwForegroundForTest(1);
        ResetSwPaintCountsForTest();
    }
    void TearDown() override
    {
        CloseAllSourceWindows();
        pdoc.reset();
        DestroyMdiTestFrame(hwndFrame);
        DisplayOpts() = optsSaved;
        SetAppFlags(AppFlags() & ~appfNoDoubleBuffer);
        SetBmpCreateFailForTest(false);
        SetPageTableForTest(nullptr);
        FreeDocTypes();
    }

    // The document as a C file in an 800 x 600 window, painted.
    void Open(const std::vector<std::string>& lines, bool fLineNumbers = true, const char* szPath = "fixture.c")
    {
        pdoc = PdocFromLines(lines);
        ASSERT_TRUE(pdoc);
        ASSERT_TRUE(FDocSetPath(pdoc.get(), szPath));
        DocDetectType(pdoc.get());
        ASSERT_NE(pdoc->lang, nullptr);
        DocTypeOptions dt;
        char szName[256], szFilter[256], szPattern[256];
        DocTypeFonts fonts;
        GetDocType(pdoc->idoctype, &dt, szName, szFilter, szPattern, &fonts);
        dt.ShowLineNumbers = fLineNumbers;
        ASSERT_TRUE(FReplaceDocType(pdoc->idoctype, &dt, szName, szFilter, szPattern, nullptr, &fonts));
        DocDetectType(pdoc.get());
        psw = SwCreatePlain(pdoc.get(), 0);
        ASSERT_NE(psw, nullptr);
        ::MoveWindow(psw->hwnd, 0, 0, 800, 600, TRUE);
        if (::IsZoomed(psw->hwnd))
            MdiRestore(psw->hwnd);
        ::MoveWindow(psw->hwnd, 0, 0, 800, 600, TRUE);
        Paint();
    }
    void Paint()
    {
        ::InvalidateRect(psw->hwnd, nullptr, FALSE);
        ::UpdateWindow(psw->hwnd);
    }
    int YRow(int32_t ln) { return YOfLine(psw, ln); }
    // The x of a source column of a line, from the formatter's widths.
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
    RECT Cells(int32_t ln, int ichFirst, int ichLim)
    {
        int y = YRow(ln);
        return RECT{XOfCol(ln, ichFirst), y, XOfCol(ln, ichLim), y + DyRowOfLine(psw, ln)};
    }
};

// Glyph pixels of one ink on one ground: every pixel lies between the two (smoothing may blend
// edges), some are the ink itself. An empty string when so, else what broke it.
std::string InkOnGround(const Shot& shot, const RECT& rc, COLORREF crInk, COLORREF crGround)
{
    int cInk = 0;
    for (int y = rc.top; y < rc.bottom; ++y)
        for (int x = rc.left; x < rc.right; ++x) {
            COLORREF cr = shot.At(x, y);
            if (cr == crInk)
                ++cInk;
            if (cr == crInk || cr == crGround)
                continue;
            // A blend: each channel on the segment from ground to ink, at one common share.
            double t = -1;
            int rgc[3] = {GetRValue(cr), GetGValue(cr), GetBValue(cr)};
            int rgi[3] = {GetRValue(crInk), GetGValue(crInk), GetBValue(crInk)};
            int rgg[3] = {GetRValue(crGround), GetGValue(crGround), GetBValue(crGround)};
            for (int k = 0; k < 3; ++k) {
                if (rgi[k] == rgg[k]) {
                    if (std::abs(rgc[k] - rgg[k]) > 2)
                        return "pixel off the blend at " + std::to_string(x) + "," + std::to_string(y);
                    continue;
                }
                double tk = double(rgc[k] - rgg[k]) / (rgi[k] - rgg[k]);
                if (tk < -0.02 || tk > 1.02 || (t >= 0 && std::abs(tk - t) > 0.08))
                    return "pixel off the blend at " + std::to_string(x) + "," + std::to_string(y);
                t = tk;
            }
        }
    return cInk > 0 ? "" : "no pixel of the ink";
}

constexpr COLORREF crWindow = RGB(0xff, 0xff, 0xff);

TEST_F(SwDrawTest, TextStylesNumbersSelectionAndTheEnd)
{
    ASSERT_NO_FATAL_FAILURE(Open(linesC));
    ASSERT_GE(psw->crow, 7);
    SwSetSel(psw, 2, 4, 2, 8);   // "main"
    SwInvalidate(psw);
    Paint();
    Shot shot(psw);
    EXPECT_EQ(InkOnGround(shot, Cells(2, 0, 3), RGB(0, 0x80, 0), crWindow), "") << "int";
    EXPECT_EQ(InkOnGround(shot, Cells(5, 4, 10), RGB(0, 0, 0x80), crWindow), "") << "return";
    EXPECT_EQ(InkOnGround(shot, Cells(0, 0, 8), RGB(0x80, 0, 0x80), crWindow), "") << "block comment";
    EXPECT_EQ(InkOnGround(shot, Cells(1, 3, 13), RGB(0x80, 0, 0x80), crWindow), "") << "its second line";
    EXPECT_EQ(InkOnGround(shot, Cells(4, 20, 25), RGB(0, 0, 0x80), RGB(0xff, 0xff, 0xbb)), "") << "string";
    EXPECT_EQ(InkOnGround(shot, Cells(2, 4, 8), RGB(0xff, 0xff, 0xff), RGB(0, 0, 0x80)), "") << "selection";
    // "return" is bold: more ink than the same letters would have upright is not measured here,
    // but the run's font is the bold one.
    RECT rcNums = {psw->xText - psw->dxLineNums, YRow(3), psw->xText, YRow(3) + DyRowOfLine(psw, 3)};
    ASSERT_GT(psw->dxLineNums, 0);
    EXPECT_EQ(InkOnGround(shot, rcNums, RGB(0xc0, 0xc0, 0xc0), crWindow), "") << "line number";
    int yEnd = YRow(6) + DyRowOfLine(psw, 6);
    RECT rcSep = {psw->xText, yEnd, psw->rcText.right, yEnd + 1};
    EXPECT_EQ(shot.CountIn(rcSep, RGB(0x80, 0x80, 0x80)), rcSep.right - rcSep.left);
    RECT rcEnd = {psw->xText, yEnd + 40, psw->rcText.right, psw->rcText.bottom};
    EXPECT_EQ(shot.CountIn(rcEnd, GetColor(4)), (rcEnd.right - rcEnd.left) * (rcEnd.bottom - rcEnd.top));
}

TEST_F(SwDrawTest, LineHighlightAndCurrentLineBackgrounds)
{
    ASSERT_NO_FATAL_FAILURE(Open(linesC));
    COLORREF crSel = GetColor(6);
    COLORREF crMix = RGB((3 * 255 + GetRValue(crSel)) / 4, (3 * 255 + GetGValue(crSel)) / 4, (3 * 255 + GetBValue(crSel)) / 4);
    SelSetLines(&psw->sel, 2, 3);
    psw->sel.flags |= fSelLineHighlight;
    SwInvalidate(psw);
    Paint();
    Shot shot(psw);
    auto back = [&](int32_t ln) { return shot.At(psw->rcText.right - 5, YRow(ln) + 1); };
    EXPECT_EQ(back(2), crMix);
    EXPECT_EQ(back(3), crMix);
    EXPECT_EQ(back(4), crWindow);
    DisplayOpts().ShowCurLineMarker = 1;
    SwSetSel(psw, 5, 2, 5, 2);
    SwInvalidate(psw);
    Paint();
    Shot shot2(psw);
    EXPECT_EQ(shot2.At(psw->rcText.right - 5, YRow(5) + 1), GetColor(15));
    EXPECT_EQ(shot2.At(psw->rcText.right - 5, YRow(4) + 1), crWindow);
}

TEST_F(SwDrawTest, DirectPaintingGivesTheSamePixels)
{
    ASSERT_NO_FATAL_FAILURE(Open(linesC));
    Shot shotBuffered(psw);
    struct Case {
        const char* name;
        bool fNoDoubleBuffer, fBitmapFails;
    } rgcase[] = {{"NoDoubleBuffer", true, false}, {"bitmap failure", false, true}};
    for (const Case& c : rgcase) {
        SCOPED_TRACE(c.name);
        SetAppFlags(c.fNoDoubleBuffer ? AppFlags() | appfNoDoubleBuffer : AppFlags() & ~appfNoDoubleBuffer);
        FreeSwOffscreen();
        SetBmpCreateFailForTest(c.fBitmapFails);
        // The old picture goes first, so that only a paint can bring it back.
        HDC hdc = ::GetDC(psw->hwnd);
        RECT rc;
        ::GetClientRect(psw->hwnd, &rc);
        rc.right = psw->rcText.right;
        FillRectColor(hdc, &rc, RGB(0, 0xff, 0));
        ::ReleaseDC(psw->hwnd, hdc);
        int cFull = CSwFullRepaintsForTest();
        Paint();
        EXPECT_GT(CSwFullRepaintsForTest(), cFull);
        Shot shot(psw);
        RECT rcText = {0, 0, psw->rcText.right, psw->rcText.bottom};
        int cDiffer = 0;
        for (int y = rcText.top; y < rcText.bottom; ++y)
            for (int x = rcText.left; x < rcText.right; ++x)
                cDiffer += shot.At(x, y) != shotBuffered.At(x, y);
        EXPECT_EQ(cDiffer, 0);
        SetBmpCreateFailForTest(false);
    }
}

TEST_F(SwDrawTest, ChangeMarksBesideEditedLinesAndAfterDeletions)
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
    psw = SwCreatePlain(pdocFile, 0);
    ASSERT_NE(psw, nullptr);
    if (::IsZoomed(psw->hwnd))
        MdiRestore(psw->hwnd);
    ::MoveWindow(psw->hwnd, 0, 0, 800, 600, TRUE);
    Paint();
    Sln sln;
    SlnFromSz("int changed;", &sln);
    ASSERT_TRUE(FDocBeginEdit(pdocFile));
    ASSERT_TRUE(FDocReplaceLine(pdocFile, 2, &sln));
    ASSERT_TRUE(FDocDeleteLines(pdocFile, 6, 1));
    ASSERT_TRUE(FDocEndEdit(pdocFile));
    SwUpdate(psw);
    Shot shot(psw);
    int xStrip = psw->xText - psw->dxLineNums - psw->dxMargin;
    auto strip = [&](int32_t ln) {
        return RECT{xStrip, YRow(ln), xStrip + 4, YRow(ln) + DyRowOfLine(psw, ln)};
    };
    COLORREF crMarks = GetColor(2), crBar = GetColor(11);
    RECT rc2 = strip(2);
    EXPECT_EQ(shot.CountIn(rc2, crMarks), 4 * DyRowOfLine(psw, 2)) << "edited line";
    RECT rc1 = strip(1);
    EXPECT_EQ(shot.CountIn(rc1, crBar), 4 * DyRowOfLine(psw, 1)) << "line before it";
    // Line 6 now holds what followed the deleted line: "^" on the marks colour.
    RECT rc6 = {xStrip, YRow(6), xStrip + psw->dxMargin, YRow(6) + DyRowOfLine(psw, 6)};
    EXPECT_GT(shot.CountIn(rc6, crMarks), 0);
    int cArea = (rc6.right - rc6.left) * (rc6.bottom - rc6.top);
    EXPECT_LT(shot.CountIn(rc6, crMarks) + shot.CountIn(rc6, crBar) + shot.CountIn(rc6, crWindow), cArea) << "no ^";
    RECT rc5 = strip(5);
    EXPECT_EQ(shot.CountIn(rc5, crBar), 4 * DyRowOfLine(psw, 5));
    SwDestroy(psw);
    psw = nullptr;
}

// A window's own font sizes its rows, glyphs, line-number column and line height; another window
// on the same document keeps the document type's font, and dropping the own font gives it back.
TEST_F(SwDrawTest, AnOwnFontSizesOnlyItsWindowAndGoesBackWhenDropped)
{
    Open(linesC);
    Sw* pswOwn = psw;
    auto measure = [&](Sw* p) {
        psw = p;
        ::BringWindowToTop(p->hwnd);   // the windows lie over each other
        Paint();
        return std::vector<int>{DyRowOfLine(p, 2), XOfCol(2, 14) - p->xText, p->dxLineNums, DySwLine(p)};
    };
    std::vector<int> plain = measure(pswOwn);
    Sw* pswOther = SwCreatePlain(pdoc.get(), 0);
    ASSERT_NE(pswOther, nullptr);
    ::MoveWindow(pswOther->hwnd, 0, 0, 800, 600, TRUE);
    FontDesc fd;
    FontDescOfDoc(pdoc.get(), false, &fd);
    ScaleFontDescSize(&fd, 250);
    SwSetFont(pswOwn, &fd);
    std::vector<int> big = measure(pswOwn);
    for (size_t i = 0; i < plain.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_GT(big[i], plain[i] * 3 / 2);
    }
    EXPECT_EQ(measure(pswOther), plain);
    SwSetFont(pswOwn, nullptr);
    EXPECT_EQ(pswOwn->pfontOwn, nullptr);
    EXPECT_EQ(measure(pswOwn), plain);
}

// The nesting lines stand at a line's indent as the window draws it: with a font of its own, its
// blanks' width, not the document type's.
TEST_F(SwDrawTest, NestingLinesFollowTheWindowsOwnFont)
{
    Open(linesC);
    int32_t fNesting = DisplayOpts().ShowNestingLines;
    DisplayOpts().ShowNestingLines = 1;
    ASSERT_FALSE(psw->grf & fSwOutlineMarks);
    FontDesc fd;
    FontDescOfDoc(pdoc.get(), false, &fd);
    for (int percent : {100, 300, 40}) {
        SCOPED_TRACE(percent);
        FontDesc fdOwn = fd;
        ScaleFontDescSize(&fdOwn, percent);
        SwSetFont(psw, percent == 100 ? nullptr : &fdOwn);
        Paint();
        // Line 4 starts with four blanks, line 2 with none.
        EXPECT_EQ(SwBracketX(psw, 4) - SwBracketX(psw, 2), SwXOfIch(psw, 4, 4) - SwXOfIch(psw, 2, 0));
    }
    DisplayOpts().ShowNestingLines = fNesting;
}

TEST_F(SwDrawTest, AFirstSourceLinkWidensTheMarginAndRepaintsAll)
{
    ASSERT_NO_FATAL_FAILURE(Open(linesC));
    int dxMarginBefore = psw->dxMargin;
    ASSERT_NE(HbmpSwMark(), nullptr);
    int cFull = CSwFullRepaintsForTest();
    ASSERT_TRUE(FInsertSourceLink(pdoc.get(), 3, 3, "Z:\\target.c", 0));
    SwUpdate(psw);
    EXPECT_GT(psw->dxMargin, dxMarginBefore);
    EXPECT_EQ(CSwFullRepaintsForTest(), cFull + 1);
    Shot shot(psw);
    int xStrip = psw->xText - psw->dxLineNums - psw->dxMargin;
    RECT rc3 = {xStrip, YRow(3), xStrip + psw->dxMargin, YRow(3) + DyRowOfLine(psw, 3)};
    RECT rc4 = {xStrip, YRow(4), xStrip + psw->dxMargin, YRow(4) + DyRowOfLine(psw, 4)};
    COLORREF crMark = RGB(0, 64, 200);
    EXPECT_GT(shot.CountIn(rc3, crMark), 0);
    EXPECT_EQ(shot.CountIn(rc4, crMark), 0);
    EXPECT_TRUE(ProwsOfSw(psw)[IrowOfLine(psw, 3)].grfRow & fRowMark3);
}

int32_t PageOfLineEveryThree(Doc*, int32_t ln) { return ln / 3; }

TEST_F(SwDrawTest, PageLabelsFromThePageTable)
{
    SetPageTableForTest(PageOfLineEveryThree);
    pdoc = PdocFromLines(linesC);
    ASSERT_TRUE(pdoc);
    ASSERT_TRUE(FDocSetPath(pdoc.get(), "pages.c"));
    DocDetectType(pdoc.get());
    DocTypeOptions dt;
    char szName[256], szFilter[256], szPattern[256];
    DocTypeFonts fonts;
    GetDocType(pdoc->idoctype, &dt, szName, szFilter, szPattern, &fonts);
    dt.ShowPageBreaks = 1;
    dt.ShowLineNumbers = 0;
    ASSERT_TRUE(FReplaceDocType(pdoc->idoctype, &dt, szName, szFilter, szPattern, nullptr, &fonts));
    DocDetectType(pdoc.get());
    psw = SwCreatePlain(pdoc.get(), 0);
    ASSERT_NE(psw, nullptr);
    if (::IsZoomed(psw->hwnd))
        MdiRestore(psw->hwnd);
    ::MoveWindow(psw->hwnd, 0, 0, 800, 600, TRUE);
    Paint();
    Shot shot(psw);
    int xStrip = psw->xText - psw->dxMargin;
    auto margin = [&](int32_t ln) { return RECT{xStrip, YRow(ln), psw->xText, YRow(ln) + DyRowOfLine(psw, ln)}; };
    for (int32_t ln : {0, 3, 6})
        EXPECT_GT(shot.CountIn(margin(ln), RGB(0, 0, 0)), 0) << "label of line " << ln;
    for (int32_t ln : {1, 4, 5})
        EXPECT_EQ(shot.CountIn(margin(ln), RGB(0, 0, 0)), 0) << "line " << ln;
    RECT rcGuide3 = {psw->xText, YRow(3), psw->rcText.right, YRow(3) + 1};
    EXPECT_EQ(shot.CountIn(rcGuide3, RGB(0xc0, 0xc0, 0xc0)), rcGuide3.right - rcGuide3.left);
    RECT rcGuide0 = {psw->xText, YRow(0), psw->rcText.right, YRow(0) + 1};
    EXPECT_EQ(shot.CountIn(rcGuide0, RGB(0xc0, 0xc0, 0xc0)), 0) << "no separator before the first line";
}

// ---- What an edit repaints ----

std::vector<std::string> LongC(int cln)
{
    std::vector<std::string> v;
    for (int i = 0; i < cln; ++i)
        v.push_back("int value" + std::to_string(i) + " = " + std::to_string(i) + ";");
    return v;
}

TEST_F(SwDrawTest, EditsRepaintOnlyTheRowsTheyChange)
{
    ASSERT_NO_FATAL_FAILURE(Open(LongC(200)));
    int crow = psw->crow;
    ASSERT_GT(crow, 20);
    int cFull = CSwFullRepaintsForTest();

    // A character typed in the middle: its row alone.
    SwSetSel(psw, 10, 3, 10, 3);
    ResetSwPaintCountsForTest();
    ASSERT_EQ(TypeChar('x'), 1);
    SwUpdate(psw);
    EXPECT_EQ(CSwRowsPaintedForTest(), 1);
    FFlushTyping(true);
    SwUpdate(psw);

    // A line inserted inside the window: one new row, the rest moved.
    ResetSwPaintCountsForTest();
    ASSERT_TRUE(FDocBeginEdit(pdoc.get()));
    ASSERT_TRUE(DocInsertEmptyLines(pdoc.get(), 12, 1));
    ASSERT_TRUE(FDocEndEdit(pdoc.get()));
    SwUpdate(psw);
    EXPECT_EQ(CSwRowsPaintedForTest(), 1);
    EXPECT_EQ(psw->crow, crow);
    EXPECT_EQ(ProwsOfSw(psw)[13].ln, 13);
    EXPECT_EQ(CSwFullRepaintsForTest(), 0);

    // Opening a block comment: every row below follows.
    ResetSwPaintCountsForTest();
    Sln sln;
    SlnFromSz("/* open", &sln);
    ASSERT_TRUE(FDocBeginEdit(pdoc.get()));
    ASSERT_TRUE(FDocReplaceLine(pdoc.get(), 15, &sln));
    ASSERT_TRUE(FDocEndEdit(pdoc.get()));
    SwUpdate(psw);
    EXPECT_EQ(CSwRowsPaintedForTest(), crow - 15);
    EXPECT_EQ(CSwFullRepaintsForTest(), 0);
    (void)cFull;

    // The incremental picture is the one a full paint makes.
    Shot shotIncremental(psw);
    Paint();
    Shot shotFull(psw);
    int cDiffer = 0;
    for (int y = 0; y < psw->rcText.bottom; ++y)
        for (int x = 0; x < psw->rcText.right; ++x)
            if (shotIncremental.At(x, y) != shotFull.At(x, y) && cDiffer++ < 5)
                ADD_FAILURE() << "differs at " << x << "," << y << " rows of line 15 at " << YRow(15) << " text at " << psw->xText;
    EXPECT_EQ(cDiffer, 0);
}

// Random edits, each followed by the incremental update, against what a full paint shows and the
// rows it lays out.
TEST_F(SwDrawTest, RandomEditsUpdateToTheFullPicture)
{
    ASSERT_NO_FATAL_FAILURE(Open(LongC(120)));
    uint32_t seed = 57;
    auto rnd = [&seed](int n) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 16) % static_cast<uint32_t>(n));
    };
    const char* rgszLine[] = {"/* opens", "closes */", "int x = 1;", "", "    return \"s\";", "// note"};
    for (int step = 0; step < 40; ++step) {
        SCOPED_TRACE(step);
        int32_t ln = psw->lnTop + rnd(std::max(1, psw->crow + 2));
        ln = std::min(ln, pdoc->cln - 1);
        ASSERT_TRUE(FDocBeginEdit(pdoc.get()));
        switch (rnd(4)) {
        case 0: {
            Sln sln;
            SlnFromSz(rgszLine[rnd(6)], &sln);
            EXPECT_TRUE(FDocReplaceLine(pdoc.get(), ln, &sln));
            break;
        }
        case 1:
            EXPECT_TRUE(DocInsertEmptyLines(pdoc.get(), ln, 1 + rnd(3)));
            break;
        case 2:
            if (pdoc->cln > 20)
                EXPECT_TRUE(FDocDeleteLines(pdoc.get(), ln, 1 + rnd(std::min(3, pdoc->cln - ln))));
            break;
        default:
            psw->lnTop = std::max(0, psw->lnTop + rnd(3) - 1);
            SwInvalidate(psw);
            break;
        }
        ASSERT_TRUE(FDocEndEdit(pdoc.get()));
        SwUpdate(psw);
        std::vector<SwRow> rowsIncremental(ProwsOfSw(psw), ProwsOfSw(psw) + psw->crow);
        Shot shotIncremental(psw);
        Paint();
        Shot shotFull(psw);
        ASSERT_EQ(rowsIncremental.size(), static_cast<size_t>(psw->crow));
        for (int i = 0; i < psw->crow; ++i) {
            EXPECT_EQ(rowsIncremental[i].ln, ProwsOfSw(psw)[i].ln) << "row " << i;
            EXPECT_EQ(rowsIncremental[i].dyRow, ProwsOfSw(psw)[i].dyRow) << "row " << i;
        }
        int cDiffer = 0;
        for (int y = 0; y < psw->rcText.bottom; ++y)
            for (int x = 0; x < psw->rcText.right; ++x)
                cDiffer += shotIncremental.At(x, y) != shotFull.At(x, y);
        ASSERT_EQ(cDiffer, 0);
    }
}

// A window squeezed to nothing while edits wait keeps working, and once it is big again its update
// paints the full picture.
TEST_F(SwDrawTest, AWindowOfNoSizeTakesEditsAndComesBackWhole)
{
    ASSERT_NO_FATAL_FAILURE(Open(LongC(60)));
    for (int size : {0, 1}) {
        SCOPED_TRACE(size);
        ::MoveWindow(psw->hwnd, 0, 0, size, size, TRUE);
        for (int k = 0; k < 3; ++k) {
            ASSERT_TRUE(FDocBeginEdit(pdoc.get()));
            Sln sln;
            SlnFromSz(k == 1 ? "/* opens" : "int y = 2;", &sln);
            EXPECT_TRUE(FDocReplaceLine(pdoc.get(), 2 + k, &sln));
            EXPECT_TRUE(DocInsertEmptyLines(pdoc.get(), 1, 1));
            ASSERT_TRUE(FDocEndEdit(pdoc.get()));
            SwUpdate(psw);
            SwUpdateAll();
            ::UpdateWindow(psw->hwnd);
        }
        ::MoveWindow(psw->hwnd, 0, 0, 800, 600, TRUE);
        ASSERT_TRUE(FDocBeginEdit(pdoc.get()));
        EXPECT_TRUE(DocInsertEmptyLines(pdoc.get(), 4, 1));
        ASSERT_TRUE(FDocEndEdit(pdoc.get()));
        SwUpdate(psw);
        ::UpdateWindow(psw->hwnd);
        Shot shotIncremental(psw);
        Paint();
        Shot shotFull(psw);
        ASSERT_GT(psw->crow, 10);
        int cDiffer = 0;
        for (int y = 0; y < psw->rcText.bottom; ++y)
            for (int x = 0; x < psw->rcText.right; ++x)
                cDiffer += shotIncremental.At(x, y) != shotFull.At(x, y);
        EXPECT_EQ(cDiffer, 0);
    }
}

// A document closed while its window waits for its update takes the window with it, and the
// display update and paint messages after it find nothing of them.
TEST_F(SwDrawTest, ADocumentClosedWithUpdatesPendingLeavesNothingToPaint)
{
    ASSERT_NO_FATAL_FAILURE(Open(LongC(40)));
    HWND hwnd = psw->hwnd;
    ASSERT_TRUE(FDocBeginEdit(pdoc.get()));
    EXPECT_TRUE(DocInsertEmptyLines(pdoc.get(), 3, 2));
    ASSERT_TRUE(FDocEndEdit(pdoc.get()));
    ::InvalidateRect(hwnd, nullptr, FALSE);
    EXPECT_TRUE(FCloseDoc(pdoc.release(), false));
    psw = nullptr;
    SwUpdateAll();
    SwUpdateAllIdle([] { return false; });
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        ::DispatchMessageW(&msg);
    EXPECT_EQ(PswFirst(), nullptr);
    EXPECT_FALSE(::IsWindow(hwnd));
}

TEST_F(SwDrawTest, OverlongLinesNulBytesAndAstralCharactersPaint)
{
    ASSERT_NO_FATAL_FAILURE(Open({"a b", std::string(4092, 'x'), std::string(4090, 'y') + "\xc3\xa9",
                                  "\xf0\x9f\x98\x80 smile \xf0\x9f\x98\x80", "\t\ttabs", "/* never closed"}));
    ASSERT_NE(psw, nullptr);
    // A NUL byte inside the first line.
    Sln sln;
    SlnFromSz("a b", &sln);
    sln.rgch[1] = 0;
    ASSERT_TRUE(FDocBeginEdit(pdoc.get()));
    ASSERT_TRUE(FDocReplaceLine(pdoc.get(), 0, &sln));
    ASSERT_TRUE(FDocEndEdit(pdoc.get()));
    SwUpdate(psw);
    ASSERT_EQ(psw->crow, 6);
    Shot shot(psw);
    int yEnd = YRow(5) + DyRowOfLine(psw, 5);
    RECT rcSep = {psw->xText, yEnd, psw->rcText.right, yEnd + 1};
    EXPECT_EQ(shot.CountIn(rcSep, RGB(0x80, 0x80, 0x80)), rcSep.right - rcSep.left);
    // The astral line: something is drawn, and typing after it repaints that row alone.
    RECT rcSmile = Cells(3, 0, 4);
    EXPECT_LT(shot.CountIn(rcSmile, crWindow), (rcSmile.right - rcSmile.left) * (rcSmile.bottom - rcSmile.top));
    SwSetSel(psw, 3, 4, 3, 4);
    ResetSwPaintCountsForTest();
    ASSERT_EQ(TypeChar('x'), 1);
    SwUpdate(psw);
    EXPECT_EQ(CSwRowsPaintedForTest(), 1);
    FFlushTyping(true);
    EXPECT_EQ(SwStyleAt(psw, 5, 3), SwStyleAt(psw, 5, 0));
    EXPECT_EQ(SwStyleAt(psw, 99, 0), 0);
}

TEST_F(SwDrawTest, AwaitingParseSurvivesAFullPaintUntilTheParse)
{
    ASSERT_NO_FATAL_FAILURE(Open(linesC));
    EXPECT_TRUE(psw->grf & fSwAwaitingParse);
    Paint();
    EXPECT_TRUE(psw->grf & fSwAwaitingParse);
    ASSERT_TRUE(FUpdateDocSymbols(pdoc.get(), false));
    SwInvalidate(psw);
    SwUpdate(psw);
    EXPECT_FALSE(psw->grf & fSwAwaitingParse);
}

// ---- What a symbol lookup made during a paint may not do ----

int g_cLookupsSeen, g_cAlertsShown, g_cBeeps;
HCURSOR g_hcurInLookup;

// A lookup that alerts, beeps and asks for the wait cursor, as a slow project search could.
bool FNoisyLookup(void*, uint32_t, Tll**)
{
    ++g_cLookupsSeen;
    AlertWarning("Symbol %s not found", "x");
    BeepError();
    BeginWaitCursor();
    g_hcurInLookup = ::GetCursor();
    EndWaitCursor();
    return false;
}
int CountAlert(const char*, int, int) { ++g_cAlertsShown; return IDOK; }
void CountBeep(UINT) { ++g_cBeeps; }

// Alerts live (the test program suppresses them) and counted, beeps counted, for one test.
struct NoiseCounters {
    NoiseCounters()
    {
        g_cLookupsSeen = g_cAlertsShown = g_cBeeps = 0;
        SetAlertAnswerForTest(CountAlert);
        SetBeepHook(CountBeep);
        SetFormatLookupForTest(FNoisyLookup);
        cSuppressed = 0;
        while (FAlertsSuppressed()) {
            ResumeAlerts();
            ++cSuppressed;
        }
    }
    ~NoiseCounters()
    {
        for (int i = 0; i < cSuppressed; ++i)
            SuppressAlerts();
        SetFormatLookupForTest(nullptr);
        SetBeepHook(nullptr);
        SetAlertAnswerForTest(nullptr);
    }
    int cSuppressed;
};

TEST_F(SwDrawTest, LookupsDuringAPaintShowNoAlertBeepOrWaitCursor)
{
    ASSERT_NO_FATAL_FAILURE(Open({"int known;", "void f(void)", "{", "    known = unknown + other;", "}"}));
    ASSERT_TRUE(FUpdateDocSymbols(pdoc.get(), false));
    NoiseCounters counters;
    HCURSOR hcurArrow = ::LoadCursorW(nullptr, IDC_ARROW);
    ::SetCursor(hcurArrow);
    g_hcurInLookup = nullptr;
    MissingCacheFree();
    SwInvalidate(psw);
    SwUpdate(psw);
    EXPECT_GE(g_cLookupsSeen, 2);
    EXPECT_EQ(g_cAlertsShown, 0);
    EXPECT_EQ(g_cBeeps, 0);
    EXPECT_EQ(g_hcurInLookup, hcurArrow);
    EXPECT_EQ(::GetCursor(), hcurArrow);
    // The same lookup outside a paint does all three: the counters see what the paint kept away.
    FNoisyLookup(nullptr, 0, nullptr);
    EXPECT_EQ(g_cAlertsShown, 1);
    EXPECT_EQ(g_cBeeps, 1);
    EXPECT_NE(g_hcurInLookup, hcurArrow);
}

}  // namespace

// A long function's line gets the metrics band above its text while the display record has it
// on: a taller row whose top strip is the band's grey, and the rows after it move down by it.
TEST_F(SwDrawTest, TheMetricsBandSitsAboveALongFunctionsLineByTheDisplayRecord)
{
    std::vector<std::string> lines = {"int shortf(int a)", "{", "    return a;", "}", "int longf(int a)", "{"};
    for (int i = 0; i < 8; ++i)
        lines.push_back("    a += " + std::to_string(i) + ";");
    lines.insert(lines.end(), {"    return a;", "}"});
    for (int fOn : {1, 0}) {
        SCOPED_TRACE(fOn ? "band on" : "band off");
        DisplayOpts().fMetricsBand = fOn;
        ASSERT_NO_FATAL_FAILURE(Open(lines, false));
        ASSERT_TRUE(FUpdateDocSymbols(pdoc.get(), false));
        SwInvalidate(psw);
        Paint();
        int32_t dyPlain = DyRowOfLine(psw, 0), dyLong = DyRowOfLine(psw, 4);
        ASSERT_GT(dyPlain, 0);
        EXPECT_EQ(YRow(5), YRow(4) + dyLong);
        if (!fOn) {
            EXPECT_EQ(dyLong, dyPlain);
        } else {
            ASSERT_GT(dyLong, dyPlain);
            Shot shot(psw);
            int cGrey = 0;
            for (int y = YRow(4); y < YRow(4) + (dyLong - dyPlain); ++y)
                for (int x = psw->xText; x < psw->xText + 200; ++x) {
                    COLORREF cr = shot.At(x, y);
                    cGrey += GetRValue(cr) == GetGValue(cr) && GetGValue(cr) == GetBValue(cr) && GetRValue(cr) >= 0xE0 &&
                             GetRValue(cr) <= 0xF8;
                }
            EXPECT_GT(cGrey, 0) << "the band's ground";
            EXPECT_EQ(DyRowOfLine(psw, 0), dyPlain) << "the short function has none";
        }
        SwDestroy(psw);
        psw = nullptr;
    }
}

namespace {

// A replace's confirmation seen from its windows: at each question both windows of the document
// are shot, the selection highlight counted in each window's own selection, then All answered.
Sw* rgpswReplace[2];
std::vector<int> cSelAsked[2];
std::vector<int32_t> lnSelAsked[2];
bool fAllAnswered;   // the dialog may take a moment to read the answer: it is given once

int CSelPixels(const Shot& shot, Sw* psw)
{
    int c = 0;
    for (int32_t ln = psw->sel.lnFirst; ln <= psw->sel.lnLast; ++ln) {
        int y = YOfLine(psw, ln);
        if (y < 0)
            continue;
        RECT rc = {psw->xText, y, psw->rcText.right, y + DyRowOfLine(psw, ln)};
        c += shot.CountIn(rc, GetColor(6));
    }
    return c;
}

void CALLBACK ShootAndAnswerAll(HWND, UINT, UINT_PTR, DWORD)
{
    HWND hwnd = ::FindWindowW(nullptr, L"Replace ? ");
    HWND hwndAll = hwnd ? ::GetDlgItem(hwnd, 1002) : nullptr;
    if (!hwndAll || !::IsWindowEnabled(hwndAll) || fAllAnswered)
        return;   // still searching
    fAllAnswered = true;
    for (int i = 0; i < 2; ++i) {
        ::UpdateWindow(rgpswReplace[i]->hwnd);
        Shot shot(rgpswReplace[i]);
        cSelAsked[i].push_back(CSelPixels(shot, rgpswReplace[i]));
        lnSelAsked[i].push_back(rgpswReplace[i]->sel.lnFirst);
    }
    ::SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(1002, BN_CLICKED), (LPARAM)hwndAll);
}

}  // namespace

// While a replace edits the document its windows show no selection highlight, but for the match
// a question shows; afterwards the highlights come back, and the caret of the current window,
// scrolled away, is brought into view.
TEST_F(SwDrawTest, AReplaceHidesTheSelectionHighlightAndEndsWithTheCaretInView)
{
    std::vector<std::string> lines;
    for (int i = 0; i < 300; ++i)
        lines.push_back(i == 12 || i == 280 ? "int alpha = " + std::to_string(i) + ";" : "int v" + std::to_string(i) + ";");
    ASSERT_NO_FATAL_FAILURE(Open(lines));
    // Side by side, so that each can be shot.
    ::MoveWindow(psw->hwnd, 0, 0, 400, 600, TRUE);
    Sw* pswOther = SwCreatePlain(pdoc.get(), 0);
    ASSERT_NE(pswOther, nullptr);
    if (::IsZoomed(pswOther->hwnd))
        MdiRestore(pswOther->hwnd);
    ::MoveWindow(pswOther->hwnd, 400, 0, 400, 600, TRUE);
    rgpswReplace[0] = psw;
    rgpswReplace[1] = pswOther;
    for (Sw* p : rgpswReplace) {
        SwSetSel(p, 2, 0, 4, 3);
        SwShowSelHighlight(p);
        SwInvalidate(p);
        ::UpdateWindow(p->hwnd);
        EXPECT_GT(CSelPixels(Shot(p), p), 0) << "shown before the replace";
        cSelAsked[p == psw ? 0 : 1].clear();
        lnSelAsked[p == psw ? 0 : 1].clear();
    }
    fAllAnswered = false;
    UINT_PTR idTimer = ::SetTimer(nullptr, 0, 30, ShootAndAnswerAll);
    int c = ReplaceInDoc(pdoc.get(), "alpha", "omega", 0, pdoc->cln, false, rexOwn, false, false, true);
    ::KillTimer(nullptr, idTimer);
    EXPECT_EQ(c, 2);
    // One question (All answered it): one window shows the match selected, the other no highlight.
    ASSERT_EQ(cSelAsked[0].size() + cSelAsked[1].size(), 2u);
    int iShown = lnSelAsked[0][0] == 12 ? 0 : 1;
    EXPECT_EQ(lnSelAsked[iShown][0], 12);
    EXPECT_GT(cSelAsked[iShown][0], 0) << "the match is shown selected";
    EXPECT_EQ(lnSelAsked[1 - iShown][0], 2);
    EXPECT_EQ(cSelAsked[1 - iShown][0], 0) << "the other window's selection is not highlighted";
    EXPECT_EQ(LineOf(pdoc.get(), 280), "int omega = 280;");
    for (Sw* p : rgpswReplace) {
        EXPECT_FALSE(p->grf & fSwSelHeld);
        ::UpdateWindow(p->hwnd);
        EXPECT_GT(CSelPixels(Shot(p), p), 0) << "shown again after the replace";
    }

    // The current window's caret, scrolled far away, is in view once a replace ends.
    ::SendMessageW(hwndMdiClient, WM_MDIACTIVATE, (WPARAM)psw->hwnd, 0);
    ASSERT_EQ(PswCurrent(), psw);
    SwScrollLinesEx(psw, 200);
    SwSetSel(psw, 3, 0, 3, 0);
    ASSERT_GT(psw->lnTop, 3);
    ASSERT_EQ(psw->sel.lnFirst, 3);
    EXPECT_EQ(ReplaceInDoc(pdoc.get(), "omega", "alpha", 0, pdoc->cln, false, rexOwn, false, false, false), 2);
    EXPECT_LE(psw->lnTop, 3);
    EXPECT_GT(psw->lnTop + psw->crow, 3);
}
