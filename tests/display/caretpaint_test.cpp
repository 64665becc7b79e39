// The caret, hit tests and painting agree: every line of a source window is painted into a
// metafile through the window's own row painter, and the x of each painted glyph is compared
// with the caret's x at the character it shows and with the click that lands on it.
// CORLITH_CARET_TREE names a folder whose C and C++ files are checked the same way.
#include <gtest/gtest.h>
#include "testframe.h"
#include "docfixture.h"
#include "testutil.h"
#include "hangguard.h"
#include "symlangs.h"
#include "display/fli.h"
#include "display/format.h"
#include "display/stylesheet.h"
#include "display/sw.h"
#include "display/swdraw.h"
#include "display/swmdi.h"
#include "display/swsel.h"
#include "doc/docedit.h"
#include "doc/docfetch.h"
#include "doc/doclines.h"
#include "doc/doclang.h"
#include "doc/sln.h"
#include "lang/langman.h"
#include "shell/applyopts.h"
#include "shell/dta.h"
#include "toolbox/mdi.h"
#include "toolbox/strings.h"
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

// One painted character: its code point (0 for a glyph drawn by index) and its x.
struct PaintedCh {
    uint32_t cp;
    int x;
};

int CALLBACK CollectText(HDC, HANDLETABLE*, const ENHMETARECORD* prec, int, LPARAM lp)
{
    auto* pv = reinterpret_cast<std::vector<PaintedCh>*>(lp);
    if (prec->iType != EMR_EXTTEXTOUTW)
        return 1;
    const auto* pr = reinterpret_cast<const EMREXTTEXTOUTW*>(prec);
    const auto* pb = reinterpret_cast<const BYTE*>(prec);
    const auto* pwch = reinterpret_cast<const wchar_t*>(pb + pr->emrtext.offString);
    const auto* rgdx = reinterpret_cast<const INT*>(pb + pr->emrtext.offDx);
    int n = static_cast<int>(pr->emrtext.nChars);
    int x = pr->emrtext.ptlReference.x;
    bool fGlyphs = (pr->emrtext.fOptions & ETO_GLYPH_INDEX) != 0;
    for (int i = 0; i < n; ++i) {
        uint32_t cp = fGlyphs ? 0 : pwch[i];
        int xCh = x;
        x += pr->emrtext.offDx ? rgdx[i] : 0;
        if (!fGlyphs && cp >= 0xD800 && cp < 0xDC00 && i + 1 < n) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (pwch[i + 1] - 0xDC00);
            x += pr->emrtext.offDx ? rgdx[++i] : 0;
        }
        pv->push_back(PaintedCh{cp, xCh});
    }
    return 1;
}

uint32_t CpAt(const std::string& s, size_t i, int* pcb)
{
    *pcb = std::max(1, CbUtf8CharMax(s.data() + i, static_cast<int>(s.size() - i)));
    auto b = static_cast<unsigned char>(s[i]);
    if (*pcb == 1)
        return b;
    uint32_t cp = b & (0xFF >> (*pcb + 1));
    for (int k = 1; k < *pcb; ++k)
        cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    return cp;
}

std::string Hex(uint32_t cp)
{
    char sz[16];
    snprintf(sz, sizeof sz, "U+%04X", static_cast<unsigned>(cp));
    return sz;
}

// The glyph-index records of a metafile: {x, glyph count}.
int CALLBACK CollectGlyphRuns(HDC, HANDLETABLE*, const ENHMETARECORD* prec, int, LPARAM lp)
{
    auto* pv = reinterpret_cast<std::vector<std::pair<int, int>>*>(lp);
    if (prec->iType == EMR_EXTTEXTOUTW) {
        const auto* pr = reinterpret_cast<const EMREXTTEXTOUTW*>(prec);
        if (pr->emrtext.fOptions & ETO_GLYPH_INDEX)
            pv->push_back({static_cast<int>(pr->emrtext.ptlReference.x), static_cast<int>(pr->emrtext.nChars)});
    }
    return 1;
}

class CaretPaintTest : public ::testing::Test {
protected:
    HWND hwndFrame = nullptr;
    DisplayOptions optsSaved;
    DocPtr pdoc;
    Sw* psw = nullptr;
    // The tree's look takes minutes: it has no guard.
    std::optional<HangGuard> guard;

    void SetUp() override
    {
        const char* szName = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        if (!strstr(szName, "Tree"))
            guard.emplace(szName);
        EnsureBuiltinLangs();
        SetDefaultDocTypes();
        optsSaved = DisplayOpts();
        DisplayOpts().fNoCascade = 1;
        DisplayOpts().MaximizeNewWindows = 0;
        DisplayOpts().ShowCurLineMarker = 0;
        // Inserted text (substitutions, annotations) has no source character to compare.
        DisplayOpts().AliasOperators = 0;
        DisplayOpts().AnnotEndBrace = 0;
        DisplayOpts().AnnotGoto = 0;
        if (!PCurStyleSheet())
            SetCurStyleSheet(StyleSheetNew(), false);
        hwndFrame = CreateTestMdiFrame(L"corCaretPaintTestFrame", true);
        ASSERT_TRUE(hwndFrame);
        SetSwForegroundForTest(1);
    }
    void TearDown() override
    {
        CloseAllSourceWindows();
        pdoc.reset();
        DestroyMdiTestFrame(hwndFrame);
        DisplayOpts() = optsSaved;
        FreeDocTypes();
    }

    void Open(const std::vector<std::string>& lines, const char* szPath)
    {
        CloseAllSourceWindows();
        pdoc = PdocFromLines(lines);
        ASSERT_TRUE(pdoc);
        ASSERT_TRUE(FDocSetPath(pdoc.get(), szPath));
        DocDetectType(pdoc.get());
        psw = SwCreatePlain(pdoc.get(), 0);
        ASSERT_NE(psw, nullptr);
        if (::IsZoomed(psw->hwnd))
            MdiRestore(psw->hwnd);
        ::MoveWindow(psw->hwnd, 0, 0, 900, 400, TRUE);
        ::UpdateWindow(psw->hwnd);
    }

    // The glyphs the row painter draws for a line, in drawing order, the text area's only.
    std::vector<PaintedCh> Painted(int32_t ln)
    {
        HDC hdcWnd = ::GetDC(psw->hwnd);
        HDC hdc = ::CreateEnhMetaFileW(hdcWnd, nullptr, nullptr, nullptr);
        int32_t lnNext = 0;
        SwPaintRows(psw, psw->rcText.top, ln, 0, 1, hdc, &lnNext);
        HENHMETAFILE hemf = ::CloseEnhMetaFile(hdc);
        ::ReleaseDC(psw->hwnd, hdcWnd);
        std::vector<PaintedCh> all, text;
        ::EnumEnhMetaFile(nullptr, hemf, CollectText, &all, nullptr);
        ::DeleteEnhMetaFile(hemf);
        for (const PaintedCh& c : all)
            if (c.x >= psw->xText - psw->xScroll)
                text.push_back(c);
        return text;
    }

    // Empty when they agree, else what differs first.
    std::string Disagreement(int32_t ln)
    {
        std::string s = LineOf(pdoc.get(), ln);
        std::vector<PaintedCh> painted = Painted(ln);
        size_t k = 0;
        int ichBase = 0;
        for (size_t ich = 0; ich < s.size();) {
            int cb;
            uint32_t cp = CpAt(s, ich, &cb);
            std::string where = "line " + std::to_string(ln + 1) + " column " + std::to_string(ich) + ": ";
            if (FJoinsCellBefore(cp) && ich > 0) {
                // A mark (or a zero-width character) is drawn in the cell of the character before
                // it; the caret never stands before it.
                if (k < painted.size() && (painted[k].cp == cp || (painted[k].cp == 0 && cp >= 0x10000)))
                    ++k;
                if (IchNextChar(pdoc.get(), ln, ichBase) <= static_cast<int>(ich))
                    return where + "a caret step stops before a combining mark";
                ich += cb;
                continue;
            }
            if (k >= painted.size())
                return where + "not painted";
            uint32_t cpShown = cp == '\t' || cp == 0 ? ' ' : cp;
            if (painted[k].cp != cpShown && !(painted[k].cp == 0 && cp >= 0x10000))
                return where + "painted " + Hex(painted[k].cp) + " for " + Hex(cp);
            int xCaret = SwXOfIch(psw, ln, static_cast<int>(ich));
            if (xCaret != painted[k].x)
                return where + "caret x " + std::to_string(xCaret) + ", glyph x " + std::to_string(painted[k].x);
            int xNext = SwXOfIch(psw, ln, IchNextChar(pdoc.get(), ln, static_cast<int>(ich)));
            // A click left of a cell's middle lands before it (a tab just short of its stop is
            // two pixels wide: its middle is the pixel after its start).
            if (xNext - xCaret >= 3 && SwIchFromX(psw, ln, xCaret + 1) != static_cast<int>(ich))
                return where + "a click on the glyph lands at column " + std::to_string(SwIchFromX(psw, ln, xCaret + 1));
            ++k;
            ichBase = static_cast<int>(ich);
            ich += cb;
        }
        // Only the blank the formatter appends after the text may be left.
        if (painted.size() > k + 1 || (painted.size() == k + 1 && painted[k].cp != ' '))
            return "line " + std::to_string(ln + 1) + ": painted more than the text";
        return "";
    }
};

// The forms a C++ classifier cuts in unusual places: string prefixes (u8 belongs to no token),
// raw strings, character literals, digit separators, and text beyond ASCII.
TEST_F(CaretPaintTest, EveryCharacterOfTrickyCppLinesIsPaintedWhereTheCaretStands)
{
    std::vector<std::string> lines = {
        "const char* a = u8\"caf\xC3\xA9\"; auto b = u8'x';",
        "const wchar_t* w = L\"wide\"; char16_t c = u'c'; char32_t d = U'd'; auto e = U\"x\" u\"y\";",
        "auto r = R\"(raw \" string)\"; auto r8 = u8R\"x(more)x\" LR\"(w)\";",
        "long n = 1'000'000; double f = 0x1p-3; int o = 0b1010'1010;",
        "// \xE4\xB8\xAD\xE6\x96\x87 \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E \xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4 and \xF0\x9F\x98\x80",
        "s = \"tab\there\"; t = u8\"\xCE\xB1\xCE\xB2\";\tx = 'a'+u8\"z\";",
        "#define S(x) u8 ## #x u8\"after\" /* u8\"in comment\" */",
        "e\xCC\x81t\xC3\xA9 = \"e\xCC\x81\"; // marks",
    };
    ASSERT_NO_FATAL_FAILURE(Open(lines, "fixture.cpp"));
    for (int32_t ln = 0; ln < static_cast<int32_t>(lines.size()); ++ln)
        EXPECT_EQ(Disagreement(ln), "") << lines[ln];
}

// "e" + U+0301 is one cell, measured, drawn and stepped as one; so is a character beyond the BMP.
// Zero-width characters take no cell of their own either.
TEST_F(CaretPaintTest, AMarkJoinsTheCellBeforeItAndANonBmpCharacterIsOneCell)
{
    struct Case {
        const char* sz;
        int cCells;   // cells before the final "x" (the window's font is fixed-pitch)
    } cases[] = {
        {"ex", 1},
        {"e\xCC\x81x", 1},               // U+0301, a nonspacing mark
        {"e\xE2\x83\x9Dx", 1},           // U+20DD, an enclosing mark
        {"e\xCC\x81\xCC\xA3x", 1},       // two marks on one base
        {"e\xF3\xA0\x84\x80x", 1},       // U+E0100, a mark beyond the BMP
        {"a\xF0\x9F\x98\x80x", 2},       // U+1F600, one cell of its own
        {"\xE0\xA4\x95\xE0\xA4\xBFx", 2},   // U+0915 U+093F: a spacing mark (Mc) keeps its cell
        {"e\xE2\x80\x8Bx", 1},           // U+200B zero-width space
        {"e\xE2\x80\x8D\xE2\x80\x8Cx", 1},   // U+200D, U+200C joiners
        {"e\xE2\x80\x8Fx", 1},           // U+200F right-to-left mark
        {"e\xE2\x81\xA0x", 1},           // U+2060 word joiner
        {"e\xEF\xBB\xBFx", 1},           // U+FEFF inside the text
    };
    std::vector<std::string> lines;
    for (const Case& c : cases)
        lines.push_back(c.sz);
    ASSERT_NO_FATAL_FAILURE(Open(lines, "marks.txt"));
    int dxCell = SwXOfIch(psw, 0, 1) - SwXOfIch(psw, 0, 0);
    ASSERT_GT(dxCell, 2);
    for (int32_t ln = 0; ln < static_cast<int32_t>(lines.size()); ++ln) {
        SCOPED_TRACE(lines[ln]);
        int ichX = static_cast<int>(lines[ln].size()) - 1;
        int x0 = SwXOfIch(psw, ln, 0);
        EXPECT_EQ(SwXOfIch(psw, ln, ichX) - x0, cases[ln].cCells * dxCell);
        // Caret steps stop once per cell, both ways.
        std::vector<int> stops = {0}, back = {ichX};
        while (stops.back() < ichX)
            stops.push_back(IchNextChar(pdoc.get(), ln, stops.back()));
        while (back.back() > 0)
            back.push_back(IchPrevChar(pdoc.get(), ln, back.back()));
        EXPECT_EQ(static_cast<int>(stops.size()), cases[ln].cCells + 1);
        EXPECT_EQ(back, std::vector<int>(stops.rbegin(), stops.rend()));
        // A click on the right half of the first cell lands after all of it.
        EXPECT_EQ(SwIchFromX(psw, ln, x0 + dxCell - 2), stops[1]);
        EXPECT_EQ(Disagreement(ln), "");
    }
    // The non-BMP character is drawn as one glyph at its cell.
    HDC hdcWnd = ::GetDC(psw->hwnd);
    HDC hdc = ::CreateEnhMetaFileW(hdcWnd, nullptr, nullptr, nullptr);
    int32_t lnNext = 0;
    SwPaintRows(psw, psw->rcText.top, 5, 0, 1, hdc, &lnNext);
    HENHMETAFILE hemf = ::CloseEnhMetaFile(hdc);
    ::ReleaseDC(psw->hwnd, hdcWnd);
    std::vector<std::pair<int, int>> runs;
    ::EnumEnhMetaFile(nullptr, hemf, CollectGlyphRuns, &runs, nullptr);
    ::DeleteEnhMetaFile(hemf);
    EXPECT_EQ(runs, (std::vector<std::pair<int, int>>{{SwXOfIch(psw, 5, 1), 1}}));
    ::InvalidateRect(psw->hwnd, nullptr, TRUE);
}

// Random lines of awkward characters: marks on every kind of base (and at the line's start),
// joined emoji, characters beyond the BMP, tabs, CJK, right-to-left letters and NUL bytes. The
// caret stands on each painted glyph, and steps both ways stop on the same character starts.
TEST_F(CaretPaintTest, RandomLinesOfAwkwardCharactersAgreeAndStepsNeverSplitACharacter)
{
    const std::string pieces[] = {
        "a", "e\xCC\x81", "\xCC\x81", "\t", "\t\xCC\x81", "\xE4\xB8\xAD", "\xE4\xB8\xAD\xCC\x81",
        "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80\xCC\x81",
        "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7",   // a ZWJ family
        "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7",   // Hebrew, Arabic
        std::string("\0", 1), std::string("\0\xCC\x81", 3), "x\xE2\x83\x9D", " ", "\xF0\xA0\x80\x80",
        "\xEF\xBB\xBF", "\xE2\x80\x8B",   // a BOM and a zero-width space inside the text
    };
    srand(7);
    std::vector<std::string> lines;
    for (int i = 0; i < 60; ++i) {
        std::string l;
        int c = i == 59 ? 250 : 1 + rand() % 25;
        for (int k = 0; k < c; ++k)
            l += pieces[rand() % (sizeof pieces / sizeof pieces[0])];
        lines.push_back(l);
    }
    // The text loader stops at a NUL byte: such lines go in afterwards.
    std::vector<std::string> plain = lines;
    for (std::string& l : plain)
        if (l.find('\0') != std::string::npos)
            l = "-";
    ASSERT_NO_FATAL_FAILURE(Open(plain, "awkward.txt"));
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].find('\0') != std::string::npos) {
            Sln sln;
            memcpy(sln.rgch, lines[i].data(), lines[i].size());
            SetSlnCch(&sln, static_cast<int>(lines[i].size()));
            ASSERT_TRUE(FDocReplaceLine(pdoc.get(), static_cast<int32_t>(i), &sln));
        }
    ::InvalidateRect(psw->hwnd, nullptr, TRUE);
    ::UpdateWindow(psw->hwnd);
    for (int32_t ln = 0; ln < static_cast<int32_t>(lines.size()); ++ln) {
        const std::string& s = lines[ln];
        SCOPED_TRACE("line " + std::to_string(ln + 1));
        std::vector<int> stops = {0}, back = {static_cast<int>(s.size())};
        while (stops.back() < static_cast<int>(s.size()) && stops.size() <= s.size())
            stops.push_back(IchNextChar(pdoc.get(), ln, stops.back()));
        while (back.back() > 0 && back.size() <= s.size() + 1)
            back.push_back(IchPrevChar(pdoc.get(), ln, back.back()));
        std::reverse(back.begin(), back.end());
        EXPECT_EQ(stops, back);
        for (int ich : stops)
            if (ich > 0 && ich < static_cast<int>(s.size())) {
                EXPECT_NE(static_cast<unsigned char>(s[ich]) & 0xC0, 0x80) << "a step inside a character at " << ich;
                int cb;
                EXPECT_FALSE(FJoinsCellBefore(CpAt(s, ich, &cb))) << "a step before a mark at " << ich;
            }
        // A click anywhere lands on a step.
        int xEnd = SwXOfIch(psw, ln, static_cast<int>(s.size()));
        for (int x = SwXOfIch(psw, ln, 0); x <= xEnd + 3; x += 3) {
            int ich = SwIchFromX(psw, ln, x);
            EXPECT_TRUE(std::find(stops.begin(), stops.end(), ich) != stops.end()) << "a click at x " << x << " lands at " << ich;
        }
        EXPECT_EQ(Disagreement(ln), "");
    }
}

// A one-off look at a real tree: set CORLITH_CARET_TREE to a folder (Wine's Z: drive sees the
// host's files).
TEST_F(CaretPaintTest, EveryLineOfATreeAgrees)
{
    const char* szTree = std::getenv("CORLITH_CARET_TREE");
    if (!szTree || !*szTree)
        GTEST_SKIP() << "CORLITH_CARET_TREE names no tree";
    int cFiles = 0, cLines = 0, cBad = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(szTree)) {
        std::string ext = e.path().extension().string();
        if (!e.is_regular_file() || (ext != ".cc" && ext != ".cpp" && ext != ".h" && ext != ".c"))
            continue;
        std::ifstream in(e.path(), std::ios::binary);
        std::vector<std::string> lines;
        for (std::string l; std::getline(in, l);) {
            if (!l.empty() && l.back() == '\r')
                l.pop_back();
            lines.push_back(l);
        }
        if (lines.empty())
            continue;
        ASSERT_NO_FATAL_FAILURE(Open(lines, ("tree" + ext).c_str()));
        ++cFiles;
        printf("%s: %d lines\n", e.path().string().c_str(), static_cast<int>(lines.size()));
        fflush(stdout);
        for (int32_t ln = 0; ln < static_cast<int32_t>(lines.size()); ++ln) {
            if (lines[ln].size() > 4000)
                continue;
            ++cLines;
            std::string why = Disagreement(ln);
            if (!why.empty() && ++cBad <= 20)
                ADD_FAILURE() << e.path().string() << " " << why;
        }
    }
    printf("checked %d files, %d lines, %d disagree\n", cFiles, cLines, cBad);
    EXPECT_GT(cLines, 0);
    EXPECT_EQ(cBad, 0);
}

}  // namespace
