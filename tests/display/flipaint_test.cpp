// Formatted lines made by hand, painted into a DIB and written as HTML: the background to the right
// of the text, underlines, borders, visible spaces, spans and entities, and the hit tests.
#include <gtest/gtest.h>
#include "docfixture.h"
#include "symlangs.h"
#include "testutil.h"
#include "display/format.h"
#include "doc/doclang.h"
#include "display/flipaint.h"
#include "display/stymain.h"
#include "toolbox/font.h"
#include "toolbox/heap.h"
#include "toolbox/screen.h"
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

namespace {

// Checks painting, HTML output and hit tests against line records whose exact content is known
// beforehand. A builder keeps display text, glyph widths, runs and operations in step and closes
// the list with an end mark; the finished record then goes to the painter, the HTML writer or the
// hit tests. Paint results are read back from a bitmap by counting pixels of one colour in a
// rectangle. The HTML tests follow the open span, which lives in the record and has to be handed
// from line to line. Two tests take their records from the real formatter instead, inside a begin
// and end pair.
constexpr COLORREF crBase = RGB(0xff, 0xff, 0xff);
constexpr COLORREF crInk = RGB(0, 0, 0);
constexpr COLORREF crGround = RGB(0, 0xff, 0);   // the canvas before painting: shows what was left out
// Glyph i of a built line covers x + 8 * i up to x + 8 * i + 8, so the tests can work out their
// rectangles without measuring a font.
constexpr int dxGlyph = 8;

// A line built piece by piece: text pieces of fixed-width glyphs and colour operations.
struct LineBuilder {
    std::unique_ptr<Fli> p = std::make_unique<Fli>();
    // Clearing the whole record first leaves the counts of text, glyphs, runs and operations at 0,
    // from which the appending methods go on. The three fields set to -1 need it because 0 would
    // be a real column or style number.
    LineBuilder(int ascent = 12, int descent = 4)
    {
        memset(p.get(), 0, sizeof(Fli));
        p->ichProbe = -1;
        p->styleProbe = -1;
        p->styleHtmlOpen = -1;
        p->dyAscent = ascent;
        p->dyDescent = descent;
        // Covers the text band alone, 12 + 4 = 16 by default; a test that sets dyAbove or dyBand
        // has to add the same amount here.
        p->dyLine = ascent + descent;
        p->ssInit.coText = crInk;
        p->ssInit.coBack = crBase;
        p->ssInit.coShadow = crBase;
        FontDescSet(&p->ssInit.desc, "Consolas", 36);
        p->coBaseBack = crBase;
        p->coBaseText = crInk;
    }
    LineBuilder& Op(uint32_t code, uintptr_t value)
    {
        p->rgop[p->cop++] = FliOp{code, value};
        return *this;
    }
    // Adds one piece to the parallel parts of the record: its bytes, a width for each glyph, one
    // run and one text operation. Display and source length are the same here, so nothing counts
    // as substituted.
    LineBuilder& Text(const char* sz, int style = 0)
    {
        int cch = static_cast<int>(strlen(sz));
        memcpy(p->slnDisplay.rgch + p->slnDisplay.cch, sz, static_cast<size_t>(cch));
        p->slnDisplay.cch = static_cast<uint16_t>(p->slnDisplay.cch + cch);
        p->slnDisplay.rgch[p->slnDisplay.cch] = 0;
        int cglyph = 0;
        // Counts characters, not bytes, by passing over UTF-8 continuation bytes: "\xc3\xa9z" has
        // 3 bytes but 2 glyphs and adds 16 pixels.
        for (int i = 0; i < cch; ++i)
            if ((static_cast<unsigned char>(sz[i]) & 0xC0) != 0x80) {
                p->rgdx[p->cdx++] = dxGlyph;
                ++cglyph;
            }
        p->rgrun[p->crun++] = FliRun{0, static_cast<uint16_t>(cglyph), static_cast<uint16_t>(style), 0,
                                     static_cast<uint16_t>(cch), static_cast<uint16_t>(cch)};
        p->cchSourceLine += cch;
        p->dxTotal += cglyph * dxGlyph;
        return Op(fopText, TextOpValue(cch, cglyph));
    }
    // The end mark is not counted in cop, so rgop[cop] is the mark itself and the guide test can
    // lay a second list from cop + 1 on.
    Fli* Done()
    {
        p->rgop[p->cop] = FliOp{fopEnd, 0};
        return p.get();
    }
};

TEST(FliPaint, TheRestOfTheLineTakesTheBaseBackground)
{
    constexpr COLORREF crRun = RGB(0xff, 0xff, 0xbb);
    struct Case {
        const char* name;
        bool fEndsWithColour;
    } rgcase[] = {{"last run with its own background", false}, {"list ending in a colour operation", true}};
    for (const Case& c : rgcase) {
        SCOPED_TRACE(c.name);
        LineBuilder lb(12, 4);
        lb.p->dyAbove = 3;
        lb.p->dyLine += 3;
        lb.Text("ab").Op(fopBackColor, crRun).Text("cd");
        // A list whose last entry is no text operation must still get the rest of the line filled.
        if (c.fEndsWithColour)
            lb.Op(fopTextColor, RGB(0x80, 0, 0));
        Fli* pfli = lb.Done();
        DibCanvas dib(200, 40, crGround);
        FliPaint(pfli, fFliPaintAll, dib.Hdc(), 10, 5, 0, 200);
        // The text is 4 glyphs from x 10, so it ends at 42 and the rest is 158 by 19 pixels, 3002
        // in all, each of which has to be the base colour.
        RECT rcRight = {10 + 4 * dxGlyph, 5, 200, 5 + pfli->dyLine};
        EXPECT_EQ(dib.CountIn(rcRight, crBase), (rcRight.right - rcRight.left) * (rcRight.bottom - rcRight.top));
        // The run's colour lies under its text band only; above it the base.
        RECT rcRunBand = {10 + 2 * dxGlyph, 5 + 3, 10 + 4 * dxGlyph, 5 + pfli->dyLine};
        EXPECT_GT(dib.CountIn(rcRunBand, crRun), 0);
        RECT rcAboveRun = {10 + 2 * dxGlyph, 5, 10 + 4 * dxGlyph, 5 + 3};
        EXPECT_EQ(dib.CountIn(rcAboveRun, crBase), 2 * dxGlyph * 3);
        // Nothing left of x is painted; nothing of the canvas shows inside the line.
        EXPECT_EQ(dib.At(9, 10), crGround);
        RECT rcLine = {10, 5, 200, 5 + pfli->dyLine};
        EXPECT_EQ(dib.CountIn(rcLine, crGround), 0);
    }
}

// Blanks leave no ink of their own, so whatever ink is found in the band comes from the underline.
// With the baseline at y 12 the two lines must lie on rows 15 and 18, at the text's full 32
// pixels, and rows 13 to 20 stay free of ink otherwise.
TEST(FliPaint, DoubleUnderlineOnANinePixelBand)
{
    LineBuilder lb(12, 9);
    lb.p->ssInit.grfDeco = 2;   // double underline from the start
    Fli* pfli = lb.Text("    ").Done();
    DibCanvas dib(100, 40, crGround);
    FliPaint(pfli, fFliPaintAll, dib.Hdc(), 0, 0, 0, 100);
    int yBase = 12;
    for (int dy = 1; dy <= 8; ++dy) {
        RECT rc = {0, yBase + dy, 4 * dxGlyph, yBase + dy + 1};
        bool fLine = dy == 3 || dy == 6;
        EXPECT_EQ(dib.CountIn(rc, crInk), fLine ? 4 * dxGlyph : 0) << "row " << dy << " below the baseline";
    }
}

TEST(FliPaint, TheFourBorderKinds)
{
    constexpr COLORREF crBorder = RGB(0xc0, 0, 0);
    struct Case {
        int kind;
        int inset;      // second outline inset, 0 none
        bool fDotted;
    } rgcase[] = {{1, 0, false}, {2, 2, false}, {3, 0, true}, {4, 1, false}};
    for (const Case& c : rgcase) {
        SCOPED_TRACE(c.kind);
        LineBuilder lb(12, 4);
        lb.p->ssInit.coText = crBorder;
        // The kind sits above the three low bits, which stay 0 and so ask for no underline: kind 2
        // becomes 16, kind 4 becomes 32.
        lb.p->ssInit.grfDeco = static_cast<uint32_t>(c.kind) << 3;
        Fli* pfli = lb.Text("      ").Done();
        DibCanvas dib(100, 30, crGround);
        FliPaint(pfli, fFliPaintAll, dib.Hdc(), 0, 0, 0, 100);
        int right = 6 * dxGlyph, bottom = pfli->dyLine;
        RECT rcTop = {0, 0, right, 1};
        int cTop = dib.CountIn(rcTop, crBorder);
        if (c.fDotted) {
            EXPECT_GT(cTop, right / 4);
            EXPECT_LT(cTop, right);
        } else {
            EXPECT_EQ(cTop, right);
        }
        EXPECT_EQ(dib.At(0, bottom / 2), crBorder);
        EXPECT_EQ(dib.At(right - 1, bottom / 2), crBorder);
        EXPECT_NE(dib.At(right, bottom / 2), crBorder);
        // Rows and columns 1 and 2 tell the kinds apart: kind 2 has its second outline at 2 and
        // nothing at 1, kind 4 has it at 1 and nothing at 2, the others have neither.
        for (int d = 1; d <= 2; ++d) {
            bool fInner = c.inset == d;
            EXPECT_EQ(dib.At(right / 2, d) == crBorder, fInner) << "row " << d;
            EXPECT_EQ(dib.At(d, bottom / 2) == crBorder, fInner) << "column " << d;
        }
    }
}

TEST(FliPaint, VisibleSpacesMarkInnerBlanksOnly)
{
    for (bool fVisible : {true, false}) {
        SCOPED_TRACE(fVisible);
        LineBuilder lb(12, 4);
        lb.p->fVisibleSpaces = fVisible;
        // Declares the last blank to be the line end's own, so glyph 3 must stay unmarked even
        // when blanks are shown.
        lb.p->cchTrailing = 1;
        Fli* pfli = lb.Text("a b ").Done();
        DibCanvas dib(100, 20, crGround);
        FliPaint(pfli, fFliPaintAll, dib.Hdc(), 0, 0, 0, 100);
        auto inked = [&](int iGlyph) {
            RECT rc = {iGlyph * dxGlyph, 0, (iGlyph + 1) * dxGlyph, pfli->dyLine};
            return dxGlyph * pfli->dyLine - dib.CountIn(rc, crBase);
        };
        EXPECT_GT(inked(0), 0);
        EXPECT_EQ(inked(1) > 0, fVisible);
        EXPECT_GT(inked(2), 0);
        EXPECT_EQ(inked(3), 0);
    }
}

TEST(FliPaint, RightMarginGuideOnlyWithTheFlag)
{
    LineBuilder lb(12, 4);
    Fli* pfli = lb.Text("ab").Done();
    HPEN hpen = ::CreatePen(PS_SOLID, 1, RGB(0xc0, 0xc0, 0xc0));
    // Guide operations form a second list behind the first end mark. With one text operation the
    // mark is at 1, the pen at 2, the move at 3, the line at 4 and the closing mark at 5.
    int i = pfli->cop + 1;
    pfli->rgop[i++] = FliOp{fopPen, reinterpret_cast<uintptr_t>(hpen)};
    pfli->rgop[i++] = FliOp{fopMoveTo, PointOpValue(40, 0)};
    // GDI's LineTo leaves out its end point, so a line to y 16 inks rows 0 to 15, the 16 pixels
    // counted below. Points are relative to the line's origin: x 40 painted at 5 shows at 45.
    pfli->rgop[i++] = FliOp{fopLineTo, PointOpValue(40, pfli->dyLine)};
    pfli->rgop[i] = FliOp{fopEnd, 0};
    pfli->fDrawOps = true;
    for (int grf : {0, fFliPaintDrawOps}) {
        DibCanvas dib(100, 20, crGround);
        FliPaint(pfli, grf, dib.Hdc(), 5, 0, 0, 100);
        RECT rcGuide = {45, 0, 46, pfli->dyLine};
        EXPECT_EQ(dib.CountIn(rcGuide, RGB(0xc0, 0xc0, 0xc0)), grf ? pfli->dyLine : 0);
    }
    ::DeleteObject(hpen);
}

// The metrics band above the text: the grey ground under the text's extent, and bars whose two
// label lines (the metric's name, its value) are readable: the value's line lies below the box,
// which takes the band's upper half.
TEST(FliPaint, TheMetricsBandShowsItsBarsWithReadableLabels)
{
    LineBuilder lb(12, 4);
    Fli* pfli = lb.Text("int longfunction(int a)").Done();
    constexpr int dyBand = 24;
    pfli->fBand = true;
    pfli->dyBand = dyBand;
    pfli->dyLine += dyBand;
    pfli->rgmetric[0] = (40u << 16) | (2u << 10) | 3u;   // 40 lines, 3 decisions, 2 branches
    DibCanvas dib(400, 60, crGround);
    FliPaint(pfli, fFliPaintAll, dib.Hdc(), 10, 5, 0, 400);
    int cGrey = 0, cInkBelowBoxes = 0;
    int inset = screenInfo.dx2 > 0 ? screenInfo.dx2 : 2;
    // With an inset of 2 this is 5 + 2 + 20 / 2 = 17, the lower edge of the boxes; dark pixels
    // under it are taken for the second label line.
    int yBoxBottom = 5 + inset + (dyBand - 2 * inset) / 2;
    for (int y = 5; y < 5 + dyBand; ++y)
        for (int x = 10; x < 10 + pfli->dxTotal; ++x) {
            COLORREF cr = dib.At(x, y);
            int r = GetRValue(cr);
            cGrey += r == GetGValue(cr) && r == GetBValue(cr) && r >= 0xE6 && r <= 0xF8;
            cInkBelowBoxes += y > yBoxBottom && r < 0xA0;
        }
    EXPECT_GT(cGrey, 0) << "the band's ground";
    EXPECT_GT(cInkBelowBoxes, 10) << "the values' line";
    // The text keeps its place below the band.
    RECT rcText = {10, 5 + dyBand, 10 + pfli->dxTotal, 5 + pfli->dyLine};
    EXPECT_GT(dib.CountIn(rcText, crInk), 0);
}

// ---- HTML ----

// User styles need a sheet of their own.
class FliToHtmlTest : public ::testing::Test {
protected:
    // A sheet that is already current is kept and shared by later tests, so a test that adds a
    // style has to delete it at its end.
    void SetUp() override
    {
        if (!PCurStyleSheet())
            SetCurStyleSheet(StyleSheetNew(), false);
        ASSERT_NE(PCurStyleSheet(), nullptr);
    }
};

std::string Html(Fli* pfli)
{
    HtmlBuf buf;
    int cb = FliToHtml(pfli, &buf);
    EXPECT_EQ(cb, buf.cch);
    return std::string(buf.pch ? buf.pch : "", static_cast<size_t>(buf.cch));
}

TEST(FliToHtml, EntitiesAndSpansCarriedAcrossLines)
{
    int istyFunc = StyleIndexOfName("Ref to Func");
    ASSERT_GT(istyFunc, 0);
    LineBuilder l1;
    Fli* p1 = l1.Op(fopHtmlSpan, static_cast<uintptr_t>(istyFunc)).Text("a<b && c").Text(" &lt;>").Done();
    // The ampersand of "&lt;" is escaped again, because the text is source and not markup. No
    // closing tag is written at the line end; the open style stays in styleHtmlOpen.
    EXPECT_EQ(Html(p1), "<span class='Ref_to_Func'>a&LT;b &AMP;&AMP; c &AMP;lt;&GT;\r\n");
    // The next line in the same style opens nothing; another style closes the span once.
    LineBuilder l2;
    // Two separate records are in play, so the open span is handed on by hand; without it the
    // second line would open its own.
    l2.p->styleHtmlOpen = p1->styleHtmlOpen;
    Fli* p2 = l2.Op(fopHtmlSpan, static_cast<uintptr_t>(istyFunc)).Text("f()").Op(fopHtmlSpan, 0).Text(";").Done();
    EXPECT_EQ(Html(p2), "f()</span>;\r\n");
    EXPECT_EQ(p2->styleHtmlOpen, -1);
}

TEST_F(FliToHtmlTest, RawTextClosesTheSpanAndClassNamesAreEscaped)
{
    int isty = IAddCurStyle("It's <a> & b", -1);
    ASSERT_GT(isty, 0);
    LineBuilder lb;
    const char szAnchor[] = "<a name=\"LN3\"></a>";
    memcpy(lb.p->rgbHtmlRaw, szAnchor, sizeof szAnchor - 1);
    lb.p->cbHtmlRaw = sizeof szAnchor - 1;
    lb.Op(fopHtmlSpan, static_cast<uintptr_t>(isty)).Text("x");
    // The operation's value is the number of bytes to take from rgbHtmlRaw. They are copied as
    // they are, and the span is closed before them and not opened again for "y".
    Fli* pfli = lb.Op(fopHtmlRaw, sizeof szAnchor - 1).Text("y").Done();
    EXPECT_EQ(Html(pfli), "<span class='It&#39;s_&LT;a>_&AMP;_b'>x</span><a name=\"LN3\"></a>y\r\n");
    EXPECT_EQ(pfli->styleHtmlOpen, -1);
    DeleteCurUserStyle(isty);
}

TEST_F(FliToHtmlTest, LongLinesOfSpansGrowTheBuffer)
{
    // 997 runs each opening a span with a 255-byte style name: far beyond one line's text.
    std::string name(255, 'n');
    int isty = IAddCurStyle(name.c_str(), -1);
    ASSERT_GT(isty, 0);
    LineBuilder lb;
    // Style 0 closes the span, so the odd runs open one anew: 200 spans in 400 runs.
    for (int i = 0; i < 400; ++i)
        lb.Op(fopHtmlSpan, static_cast<uintptr_t>(i % 2 ? isty : 0)).Text("<");
    Fli* pfli = lb.Done();
    HtmlBuf buf;
    buf.FAppendSz("head:");
    int cb = FliToHtml(pfli, &buf);
    EXPECT_EQ(cb, buf.cch - 5);
    // An opening tag takes 13 + 255 + 2 = 270 bytes, so the bound counts the 200 opening tags
    // alone.
    EXPECT_GT(buf.cch, 200 * 270);
    EXPECT_EQ(std::string(buf.pch, 5), "head:");
    EXPECT_EQ(std::string(buf.pch + buf.cch - 6, 6), "&LT;\r\n");
    DeleteCurUserStyle(isty);
}

// A buffer that cannot grow says so and keeps what it held; an empty record paints its base and
// writes an empty line; a record whose list is a lone colour operation paints the base too.
TEST_F(FliToHtmlTest, AFailedGrowthIsReportedAndEmptyRecordsPaintTheirBase)
{
    std::string name(255, 'n');
    int isty = IAddCurStyle(name.c_str(), -1);
    ASSERT_GT(isty, 0);
    LineBuilder lb;
    for (int i = 0; i < 997 / 2; ++i)
        lb.Op(fopHtmlSpan, static_cast<uintptr_t>(i % 2 ? isty : 0)).Text("&");
    Fli* pfli = lb.Done();
    HtmlBuf buf;
    buf.FAppendSz("head:");
    const int cchHead = buf.cch;
    // From here 1000 allocations in a row fail, so a second try fails as well; the call with 0, 0
    // switches this off before anything else needs memory.
    SetHeapFailCountdown(0, 1000);
    int cb = FliToHtml(pfli, &buf);
    SetHeapFailCountdown(0, 0);
    EXPECT_EQ(cb, -1);
    EXPECT_TRUE(buf.fOom);
    ASSERT_GE(buf.cch, cchHead);
    EXPECT_LE(buf.cch, buf.cchMax);
    EXPECT_EQ(std::string(buf.pch, 5), "head:");
    EXPECT_EQ(buf.pch[buf.cch], 0);
    HtmlBuf bufOk;
    EXPECT_GT(FliToHtml(pfli, &bufOk), 250 * 270);
    DeleteCurUserStyle(isty);

    for (bool fColour : {false, true}) {
        LineBuilder lbEmpty;
        if (fColour)
            lbEmpty.Op(fopBackColor, RGB(0x80, 0, 0));
        Fli* pfliEmpty = lbEmpty.Done();
        DibCanvas dib(100, 30, crGround);
        FliPaint(pfliEmpty, fFliPaintAll, dib.Hdc(), 0, 0, 0, 100);
        RECT rc = {0, 0, 100, pfliEmpty->dyLine};
        EXPECT_EQ(dib.CountIn(rc, crBase), 100 * pfliEmpty->dyLine) << fColour;
        EXPECT_EQ(Html(pfliEmpty), "\r\n");
        EXPECT_EQ(FliIchAtX(pfliEmpty, -3), 0);
        EXPECT_EQ(FliIchAtX(pfliEmpty, 50), 0);
    }
}

// The formatter's HTML pass over a C file, every line forced into one style: one span opened on the
// first line, carried over the others, closed once by the caller.
TEST_F(FliToHtmlTest, GoldenExportOfACFileInAForcedStyle)
{
    EnsureBuiltinLangs();
    SetDefaultDocTypes();
    std::string text, golden;
    ASSERT_TRUE(FReadWholeFile(SzTestData("display\\html.c"), &text));
    ASSERT_TRUE(FReadWholeFile(SzTestData("display\\html.c.html"), &golden));
    std::vector<std::string> lines;
    for (size_t i = 0; i < text.size();) {
        // Without a final line end find gives npos; substr then takes the rest and i jumps to the
        // end, which stops the loop.
        size_t j = text.find("\r\n", i);
        lines.push_back(text.substr(i, j - i));
        i = j == std::string::npos ? text.size() : j + 2;
    }
    DocPtr pdoc = PdocFromLines(lines);
    ASSERT_TRUE(pdoc);
    ASSERT_TRUE(FDocSetPath(pdoc.get(), "html.c"));
    DocDetectType(pdoc.get());
    FormatBegin(pdoc.get(), fliModeScreen, nullptr, false);
    FormatSetHtml(true, false, nullptr, "html.c", "");
    FormatSetForcedStyle(StyleIndexOfName("Ref to Func"));
    HtmlBuf buf;
    // Steps to lnNext, so folded lines are left out, but by at least one line so that the loop
    // ends.
    for (int32_t ln = 0; ln < pdoc->cln; ln = std::max(ln + 1, PfliCur()->lnNext)) {
        FormatDocLine(ln);
        ASSERT_GT(FliToHtml(PfliCur(), &buf), 0);
    }
    // The writer leaves the span open at the end of the last line, and whoever drives the export
    // has to close it.
    if (PfliCur()->styleHtmlOpen > 0)
        buf.FAppendSz("</span>");
    FormatEnd();
    FreeDocTypes();
    std::string html(buf.pch, static_cast<size_t>(buf.cch));
    EXPECT_EQ(html, golden);
    size_t cOpen = 0;
    for (size_t i = html.find("<span"); i != std::string::npos; i = html.find("<span", i + 1))
        ++cOpen;
    EXPECT_EQ(cOpen, 1u);
}

// ---- Hit tests ----

TEST(FliHitTests, CharactersAtXAndRunsAtColumns)
{
    LineBuilder lb;
    Fli* pfli = lb.Text("ab").Text("\xc3\xa9z").Text("  ").Done();   // a b é z blank blank
    // A position goes to the nearer glyph edge: x 3 gives byte 0, x 4 gives 1. The third glyph has
    // two bytes at 2 and 3, so x 19 gives 2 and x 20 gives 4. Far to the right the answer is the
    // line length, 7.
    struct Case {
        int x;
        int ich;
    } rgcase[] = {
        {-5, 0}, {0, 0}, {dxGlyph / 2 - 1, 0}, {dxGlyph / 2, 1}, {2 * dxGlyph + 3, 2},
        {2 * dxGlyph + 4, 4}, {3 * dxGlyph + 4, 5}, {1000, pfli->cchSourceLine},
    };
    for (const Case& c : rgcase)
        EXPECT_EQ(FliIchAtX(pfli, c.x), c.ich) << "x " << c.x;
    int ichStart = -1;
    EXPECT_EQ(FliRunAtColumn(pfli, 0, &ichStart), 0);
    EXPECT_EQ(ichStart, 0);
    // Byte 3 is the second byte of the accented letter and still belongs to run 1, which starts at
    // 2; past the last run the answer is -1 with the start set to the line length.
    EXPECT_EQ(FliRunAtColumn(pfli, 3, &ichStart), 1);
    EXPECT_EQ(ichStart, 2);
    EXPECT_EQ(FliRunAtColumn(pfli, 99, &ichStart), -1);
    EXPECT_EQ(ichStart, pfli->cchSourceLine);
}

TEST(FliHitTests, FormattedLinePastTheEndAndBeforeTheFirstGlyph)
{
    EnsureBuiltinLangs();
    SetDefaultDocTypes();
    DocPtr pdoc = PdocFromLines({"\tint a<b && c; // x"});
    ASSERT_TRUE(pdoc);
    ASSERT_TRUE(FDocSetPath(pdoc.get(), "hit.c"));
    DocDetectType(pdoc.get());
    FormatBegin(pdoc.get(), fliModeScreen, nullptr, false);
    FormatDocLine(0);
    const Fli* pfli = PfliCur();
    ASSERT_GT(pfli->cdx, 2);
    EXPECT_EQ(FliIchAtX(pfli, 100000), 19);
    EXPECT_EQ(FliIchAtX(pfli, (pfli->rgdx[0] + 1) / 2 - 1), 0);
    EXPECT_EQ(FliIchAtX(pfli, pfli->rgdx[0] + 1), 1);
    FormatEnd();
    FreeDocTypes();
}

}  // namespace
