// The line formatter: golden dumps of a C file, its limits, nested passes and the cache, the
// layout rules, and the block-comment question of the C family.
#include <gtest/gtest.h>
#include "docfixture.h"
#include "testutil.h"
#include "display/fli.h"
#include "display/format.h"
#include "display/formatstate.h"
#include "display/outline.h"
#include "display/stylesheet.h"
#include "doc/docedit.h"
#include "doc/doclines.h"
#include "doc/sel.h"
#include "lang/langbase.h"
#include "lang/langman.h"
#include "shell/applyopts.h"
#include "shell/config.h"
#include "shell/dta.h"
#include "shell/keywords.h"
#include "symbols/tgl.h"
#include "toolbox/erc.h"
#include "toolbox/font.h"
#include "toolbox/heap.h"
#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// ---- A font double: fixed widths (blank 8, "W" 10, every other byte 7), ascent 10, descent 3;
// italic fonts overhang by 2; every UTF-8 sequence is 9 wide. ----

std::map<int, FontInfo> g_fonts;

// Fonts are made on first use and kept under a key of device, style bits and size: style 1 at size
// 36 on device 0 gives 100036. The face name is not in the key, so descriptions that differ in it
// alone share the first one's entry. The returned pointer stays good while fonts are added, since
// std::map does not move its nodes.
FontInfo* PfiDouble(int device, const FontDesc* pdesc)
{
    int key = device * 1000000 + pdesc->grfStyle * 100000 + pdesc->qpSize;
    auto it = g_fonts.find(key);
    if (it != g_fonts.end())
        return &it->second;
    FontInfo& fi = g_fonts[key];
    memset(&fi, 0, sizeof(fi));
    fi.hfont = static_cast<HFONT>(::GetStockObject(ANSI_FIXED_FONT));
    fi.device = device;
    for (int& dx : fi.rgdxChar)
        dx = 7;
    fi.rgdxChar[' '] = 8;
    fi.rgdxChar['W'] = 10;
    fi.dxSpace = 9;   // the monospace unit of the line-up layout
    fi.tm.tmAscent = 10;
    fi.tm.tmDescent = 3;
    fi.tm.tmHeight = 13;
    fi.tm.tmAveCharWidth = 7;
    fi.tm.tmOverhang = (pdesc->grfStyle & grfFontItalic) ? 2 : 0;
    fi.desc = *pdesc;
    return &fi;
}

int DxDouble(HDC, const FontInfo*, const char*, int) { return 9; }

const FormatFontHooks fontsDouble = {PfiDouble, DxDouble};

// ---- Symbol doubles ----

int g_cDeclsOffered = 0;
int g_cDeclsRefused = 0;
// Plays the symbol lookup: declaration i covers one byte at column 2 * i in style 40, which fits a
// line of letters with single blanks between them. Refusals are counted so that a test can ask how
// many there were.
void CollectDeclsDouble(Doc*, int32_t)
{
    for (int i = 0; i < g_cDeclsOffered; ++i)
        if (!FormatAddDeclaration(2 * i, 1, 40))
            g_cDeclsRefused++;
}

std::string g_szLinkFile = "t.c";
// Answers style 53 for whatever position is asked. A caller that passes no plink gets the style
// alone; otherwise the target line is the column, so the links of one line point to different
// places and the one at column 0 ends in #LN0.
int RefLinkDouble(Doc*, int32_t, int ich, const char*, int, FormatLinkTarget* plink)
{
    if (plink) {
        plink->ln = ich;
        snprintf(plink->szFile, sizeof(plink->szFile), "%s", g_szLinkFile.c_str());
    }
    return 53;
}

int g_lnFolded = -1;   // a folded block of 5 hidden lines starts here in Format's passes

// ---- Dumps ----

std::string Hex(uint32_t co)
{
    char sz[16];
    // A COLORREF has red in its low byte, so the value 0xFF0000 prints as #0000ff. Bits above the
    // low 24 are masked off, which matters for a shadow operation, where they carry the offset.
    snprintf(sz, sizeof sz, "#%02x%02x%02x", co & 0xFF, (co >> 8) & 0xFF, (co >> 16) & 0xFF);
    return sz;
}

std::string DumpOps(const Fli* pfli)
{
    std::ostringstream os;
    for (int i = 0; i < pfli->cop; ++i) {
        const FliOp& op = pfli->rgop[i];
        os << ' ' << op.code << ':';
        switch (op.code) {
        case fopText: os << CchOfTextOp(op) << '/' << CglyphOfTextOp(op); break;
        case fopTextColor: case fopBackColor: os << Hex(static_cast<uint32_t>(op.value)); break;
        case fopShadowColor: os << Hex(static_cast<uint32_t>(op.value)) << '+' << (op.value >> 24); break;
        case fopFont: os << "font"; break;
        default: os << op.value; break;
        }
    }
    // The guide's list begins behind the end mark, at cop + 1, with the pen; the move at cop + 2
    // holds its x.
    if (pfli->fDrawOps)
        os << " | guide " << XOfPointOp(pfli->rgop[pfli->cop + 2]);
    return os.str();
}

// Writes a record as text for golden files and comparisons. DumpRuns cuts the operations out by
// searching for the line starts of ops and dx, so a change in this layout breaks that function and
// the golden files together.
std::string DumpRecord(const Fli* pfli)
{
    std::ostringstream os;
    os << "L" << pfli->ln << " next " << pfli->lnNext << " w " << pfli->dxTotal << " h " << pfli->dyLine << " a "
       << pfli->dyAscent << " d " << pfli->dyDescent << " \"" << std::string(pfli->slnDisplay.rgch, pfli->slnDisplay.cch)
       << "\"\n";
    int ich = 0;
    for (int i = 0; i < pfli->crun; ++i) {
        const FliRun& r = pfli->rgrun[i];
        os << "  k" << KindOfRun(r) << " s" << r.style << " o" << r.styleOverlay << " d" << r.cchDisplay << " src"
           << r.cchSource << " g" << r.cglyph << ((r.grf & grfRunSelected) ? " sel" : "")
           << ((r.grf & grfRunContinued) ? " cont" : "") << " \"" << std::string(pfli->slnDisplay.rgch + ich, r.cchDisplay)
           << "\"\n";
        ich += r.cchDisplay;
    }
    os << "  ops" << DumpOps(pfli) << "\n  dx";
    for (int i = 0; i < pfli->cdx; ++i)
        os << ' ' << pfli->rgdx[i];
    os << "\n";
    return os.str();
}

std::string RunText(const Fli* pfli, int irun)
{
    return std::string(pfli->slnDisplay.rgch + IchDisplayOfRun(pfli, irun), pfli->rgrun[irun].cchDisplay);
}

// The first text run showing exactly sz, -1 none.
int IrunOfText(const Fli* pfli, const char* sz)
{
    for (int i = 0; i < pfli->crun; ++i)
        if (KindOfRun(pfli->rgrun[i]) == runkText && RunText(pfli, i) == sz)
            return i;
    return -1;
}

std::string DisplayOf(const Fli* pfli) { return std::string(pfli->slnDisplay.rgch, pfli->slnDisplay.cch); }

DocPtr PdocOfText(const std::string& text, int ilang)
{
    DocPtr pdoc(PdocNew(nullptr));
    if (!pdoc || !DocSetText(pdoc.get(), text.c_str())) {
        ADD_FAILURE() << "no document";
        return nullptr;
    }
    // The language is set from its slot directly, with no path or document type involved, so a
    // test picks it by number. The slots must be filled first, which SetUp sees to.
    pdoc->ilang = ilang;
    pdoc->lang = PlangInSlot(ilang);
    return pdoc;
}

// A line end is put after the last line too; the documents still have as many lines as the vector,
// which tests rely on when they use cln.
DocPtr PdocOfLines(const std::vector<std::string>& lines, int ilang)
{
    std::string text;
    for (const std::string& l : lines)
        text += l + "\r\n";
    return PdocOfText(text, ilang);
}

bool ReplaceLine(Doc* pdoc, int32_t ln, const char* sz)
{
    Sln sln;
    SlnFromSz(sz, &sln);
    return FDocReplaceLine(pdoc, ln, &sln);
}

// Gives each test the same starting point: default configuration and style sheet, operator and
// comment display on, the font double and an empty format cache. A test asks for lines through
// Format, which opens and closes a pass of its own, or drives a longer pass itself. Styles made by
// StyleWith, altered options, hooks and passes left open are put right afterwards, so a test that
// stops at a failed assertion does not spoil the next.
class FormatTest : public ::testing::Test {
protected:
    DisplayOptions optsSaved;
    std::vector<int> rgstyUser;
    void SetUp() override
    {
        // The dumps hold the default settings, whatever an earlier test of the program left.
        ResetConfigurationDefaults();
        if (!PlangInSlot(1)) {
            ASSERT_TRUE(FCreateBuiltinLangs());
        }
        ASSERT_TRUE(ResetStyleSheet());   // the default colours the dumps hold
        if (CDocTypes() == 0)
            SetDefaultDocTypes();
        // Saved before the two switches below are set, so that TearDown brings back the state
        // without them.
        optsSaved = DisplayOpts();
        DisplayOpts().AliasOperators = 1;
        DisplayOpts().Comments = 1;
        SetFormatFontHooks(&fontsDouble);
        // Comes after the change of hooks, so no line laid out with another font can be answered
        // from the cache.
        FormatResetCache();
    }
    void TearDown() override
    {
        // Newest first, so that an index still to be deleted is not moved by the deletions before
        // it.
        for (auto it = rgstyUser.rbegin(); it != rgstyUser.rend(); ++it)
            DeleteCurUserStyle(*it);
        // A failed assertion can leave a test with several passes open; they nest, so one call
        // would not be enough.
        while (FormatPassActive())
            FormatEnd();
        DisplayOpts() = optsSaved;
        SetFormatFontHooks(nullptr);
        SetFormatSymbolHooks(nullptr);
        g_lnFolded = -1;
        FormatResetCache();
        ErcClear();
    }
    // A user style with one property, removed after the test.
    int StyleWith(uint32_t type, uint32_t value, uint32_t type2 = 0, uint32_t value2 = 0)
    {
        std::string name = "Format Test " + std::to_string(rgstyUser.size());
        int isty = IAddCurStyle(name.c_str(), -1);
        EXPECT_GE(isty, 0);
        StylePropBuf buf;
        EXPECT_TRUE(FSetStyleSheetProp(PCurStyleSheet(), isty, MakeStyleProp(&buf, type, value)));
        if (type2) {
            EXPECT_TRUE(FSetStyleSheetProp(PCurStyleSheet(), isty, MakeStyleProp(&buf, type2, value2)));
        }
        rgstyUser.push_back(isty);
        return isty;
    }
    // Formats one line in a fresh screen pass.
    const Fli* Format(Doc* pdoc, int32_t ln, void (*pfnSettings)() = nullptr)
    {
        // With a fold asked for, lines g_lnFolded to g_lnFolded + 6 are collapsed, the first and
        // last of them staying visible. The outline must outlive the pass that uses it and is
        // freed after FormatEnd.
        OutlineState* pos = g_lnFolded >= 0 ? OutlineNew(pdoc) : nullptr;
        if (pos) {
            EXPECT_TRUE(OutlineCollapse(pos, g_lnFolded, g_lnFolded + 6));
        }
        FormatBegin(pdoc, fliModeScreen, nullptr, false);
        FormatSetOutline(pos);
        // Settings belong to a pass and so come after FormatBegin. The parameter is a plain
        // function pointer, which a lambda converts to only without captures; this is why tests
        // pass their values through static variables.
        if (pfnSettings)
            pfnSettings();
        FormatDocLine(ln);
        FormatEnd();
        OutlineFree(pos);
        // The record is shared: it still holds this line after the outermost pass has ended, but
        // the next call overwrites it. Read what is needed before formatting again.
        return PfliCur();
    }
};

// The whole fixture formatted line after line, parsed so that braces find their functions.
std::string DumpFile(const std::string& text, int ilang)
{
    DocPtr pdoc = PdocOfText(text, ilang);
    if (!pdoc)
        return "";
    Tgl* ptgl = TglNew(pdoc.get());
    if (!ptgl || !pdoc->lang->ParseFile(ptgl, pdoc.get(), 0, 0, -1, 0, false))
        ADD_FAILURE() << "parse failed";
    pdoc->tgl = ptgl;
    // One pass for the whole file, because the operations of a line depend on the colours and font
    // its predecessor left; formatting each line in a pass of its own could give other dumps.
    FormatBegin(pdoc.get(), fliModeScreen, nullptr, false);
    FormatSetCaretLine(pdoc.get(), 2);
    std::string s;
    for (int32_t ln = 0; ln < pdoc->cln; ++ln) {
        FormatDocLine(ln);
        s += DumpRecord(PfliCur());
    }
    FormatEnd();
    return s;
}

TEST_F(FormatTest, GoldenDumpsOfACFileUnderBothFontsAndLineEnds)
{
    std::string text;
    ASSERT_TRUE(FReadWholeFile(SzTestData("display/format.c"), &text));
    // The CRLF copy is made from this text; a carriage return already in it would be doubled and
    // the two dumps could no longer be compared for the line ends alone.
    ASSERT_EQ(text.find('\r'), std::string::npos);
    std::string crlf;
    for (char ch : text)
        crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);

    std::string dumpDouble = DumpFile(text, 1);
    CheckGoldenFile(dumpDouble, "display/format.c.fixed");
    EXPECT_EQ(DumpFile(crlf, 1), dumpDouble);

    SetFormatFontHooks(nullptr);
    std::string dumpReal = DumpFile(text, 1);
    CheckGoldenFile(dumpReal, "display/format.c.consolas");
    EXPECT_EQ(DumpFile(crlf, 1), dumpReal);
}

// What the golden dumps hold, asked of the record directly.
TEST_F(FormatTest, SubstitutionsAnnotationsAndMarkers)
{
    std::string text;
    ASSERT_TRUE(FReadWholeFile(SzTestData("display/format.c"), &text));
    DocPtr pdoc = PdocOfText(text, 1);
    Tgl* ptgl = TglNew(pdoc.get());
    ASSERT_TRUE(ptgl && pdoc->lang->ParseFile(ptgl, pdoc.get(), 0, 0, -1, 0, false));
    pdoc->tgl = ptgl;

    // "!=" is "≠" in style 19, source 2, display 3.
    const Fli* pfli = Format(pdoc.get(), 10);
    int irun = IrunOfText(pfli, "\xE2\x89\xA0");
    ASSERT_GE(irun, 0) << DumpRecord(pfli);
    EXPECT_EQ(pfli->rgrun[irun].style, 19);
    EXPECT_EQ(pfli->rgrun[irun].cchSource, 2);
    EXPECT_EQ(pfli->rgrun[irun].cchDisplay, 3);
    EXPECT_EQ(pfli->rgrun[irun].cglyph, 1);

    // Keywords, numbers and strings keep their classes' styles.
    pfli = Format(pdoc.get(), 4);
    EXPECT_GE(IrunOfText(pfli, "static"), 0);
    EXPECT_NE(pfli->rgrun[IrunOfText(pfli, "static")].style, 0);
    EXPECT_EQ(pfli->rgrun[IrunOfText(pfli, "0x1f")].style, styNumber);
    // The probe column records the style in force there.
    pfli = Format(pdoc.get(), 4, [] { FormatSetProbeColumn(20); });
    EXPECT_EQ(pfli->styleProbe, styNumber);
    EXPECT_EQ(pfli->ssProbe.coText, StyleTextColor(styNumber) & 0xFFFFFF);
    pfli = Format(pdoc.get(), 5);
    int irunString = IrunOfText(pfli, "\"a \\\"quoted\\\" name\"");
    ASSERT_GE(irunString, 0) << DumpRecord(pfli);
    EXPECT_EQ(pfli->rgrun[irunString].style, styString);

    // The end brace of the 20-line function is annotated, the 19-line one's is not.
    pfli = Format(pdoc.get(), 26);
    int irunNote = IrunOfText(pfli, " \xC2\xAB end twenty \xC2\xBB ");
    ASSERT_GE(irunNote, 0) << DumpRecord(pfli);
    EXPECT_EQ(pfli->rgrun[irunNote].style, 83);
    EXPECT_EQ(pfli->rgrun[irunNote].cchSource, 0);
    pfli = Format(pdoc.get(), 46);
    EXPECT_EQ(DisplayOf(pfli), "} ");
    DisplayOpts().AnnotEndBraceLongOnly = 0;
    pfli = Format(pdoc.get(), 46);
    EXPECT_EQ(DisplayOf(pfli), "} \xC2\xAB end nineteen \xC2\xBB  ");

    // The heading's marker is hidden off the caret line and kept on it.
    pfli = Format(pdoc.get(), 0);
    EXPECT_EQ(DisplayOf(pfli), "Heading of the file ");
    // The marker "//1 " is a run with 4 source bytes and no display, so columns in the source
    // still add up though nothing is seen.
    EXPECT_EQ(pfli->rgrun[0].cchDisplay, 0);
    EXPECT_EQ(pfli->rgrun[0].cchSource, 4);
    EXPECT_EQ(pfli->rgrun[1].style, 74);
    pfli = Format(pdoc.get(), 0, [] { FormatSetCaretLine(PfsCur()->pdoc, 0); });
    EXPECT_EQ(DisplayOf(pfli), "//1 Heading of the file ");
    DisplayOpts().Comments = 0;
    pfli = Format(pdoc.get(), 0);
    EXPECT_EQ(pfli->rgrun[0].style, styCommentLine);

    // Without the master switch nothing is replaced.
    DisplayOpts().AliasOperators = 0;
    pfli = Format(pdoc.get(), 10);
    EXPECT_GE(IrunOfText(pfli, "!="), 0);
    EXPECT_EQ(pfli->rgrun[IrunOfText(pfli, "!=")].style, 2);
}

TEST_F(FormatTest, AHighlightedWordGetsItsStyleInAnyCase)
{
    DocPtr pdoc = PdocOfLines({"int Count = count + counter;"}, 1);
    // The word is given in capitals and must match both spellings; "counter" holds it too but is a
    // longer word and keeps style 0.
    ASSERT_TRUE(AddHighlightWord("COUNT", styHighlightWord));
    const Fli* pfli = Format(pdoc.get(), 0);
    int irunFirst = IrunOfText(pfli, "Count");
    int irunSecond = IrunOfText(pfli, "count");
    int irunLonger = IrunOfText(pfli, "counter");
    ASSERT_TRUE(irunFirst >= 0 && irunSecond >= 0 && irunLonger >= 0) << DumpRecord(pfli);
    EXPECT_EQ(pfli->rgrun[irunFirst].style, styHighlightWord);
    EXPECT_EQ(pfli->rgrun[irunSecond].style, styHighlightWord);
    EXPECT_EQ(pfli->rgrun[irunLonger].style, 0);
    FreeHighlightWords();
    pfli = Format(pdoc.get(), 0);
    EXPECT_EQ(pfli->rgrun[IrunOfText(pfli, "count")].style, 0);
}

TEST_F(FormatTest, SubstitutionTakesWholeTokensAndFollowsTheLanguage)
{
    // In these cases "!==" must stay whole and not become a not-equal sign with "=" behind it; "="
    // is an arrow in languages 1 and 20 but stays in language 10, where "<>" is the not-equal
    // sign. The blank at the end of each expected text is the line end's.
    struct Case {
        int ilang;
        const char* line;
        const char* shown;   // the display text
    } rgcase[] = {
        {20, "if ($a !== $b) $c = $d;", "if ($a !== $b) $c \xE2\x86\x90 $d; "},
        {1, "a = b != c;", "a \xE2\x86\x90 b \xE2\x89\xA0 c; "},
        {1, "p->q <= r;", "p\xE2\x86\x92q \xE2\x89\xA4 r; "},
        {10, "If a <> b Then c = d / 2", "If a \xE2\x89\xA0 b Then c = d \xC3\xB7 2 "},
    };
    DisplayOpts().AliasDiv = 1;
    for (const Case& c : rgcase) {
        DocPtr pdoc = PdocOfLines({c.line}, c.ilang);
        const Fli* pfli = Format(pdoc.get(), 0);
        EXPECT_EQ(DisplayOf(pfli), c.shown) << c.line << "\n" << DumpRecord(pfli);
    }
    // HTML shows entities.
    DocPtr pdoc = PdocOfLines({"a != b;"}, 1);
    EXPECT_EQ(DisplayOf(Format(pdoc.get(), 0, [] { FormatSetHtml(true, false, nullptr, "a.c", ""); })), "a &ne; b; ");
}

TEST(FormatShadow, OffsetGrowsWithTheFontSize)
{
    // Pairs of font size and offset. They fit one pixel for each full 80 units, with a least
    // offset of 1 from size 28 on: 79 gives 1, 160 gives 2, 400 gives 5.
    const int rg[][2] = {{0, 0}, {27, 0}, {28, 1}, {79, 1}, {160, 2}, {400, 5}};
    for (const auto& c : rg)
        EXPECT_EQ(ShadowOffsetOfSize(c[0]), c[1]) << c[0];
}

// ---- Limits ----

TEST_F(FormatTest, LongLinesManyTokensAndEmptyLines)
{
    // One byte decides: 4091 bytes and the blank for the line end make 4092, while a line of 4092
    // has no room for that blank and is shown as one run of style 0.
    std::string s4091;
    while (s4091.size() < 4091)
        s4091 += "a b ";
    s4091.resize(4091);
    std::string s4092 = s4091 + "c";
    std::string sTokens;
    // Two thousand one-byte tokens are more than the record takes, so the line falls back to one
    // unstyled run of 2000 bytes; the line end is the second run.
    for (int i = 0; i < 2000; ++i)
        sTokens += ";";
    DocPtr pdoc = PdocOfLines({s4092, s4091, sTokens, ""}, 1);

    const Fli* pfli = Format(pdoc.get(), 0);
    ASSERT_EQ(pfli->crun, 1);
    EXPECT_EQ(pfli->rgrun[0].style, 0);
    EXPECT_EQ(pfli->rgrun[0].cchSource, 4092);
    EXPECT_EQ(pfli->cdx, 4092);

    pfli = Format(pdoc.get(), 1);
    EXPECT_GT(pfli->crun, 1);
    EXPECT_EQ(IchSourceOfRun(pfli, pfli->crun), 4092);   // the line and the trailing blank

    pfli = Format(pdoc.get(), 2);
    ASSERT_EQ(pfli->crun, 2);
    EXPECT_EQ(pfli->rgrun[0].cchSource, 2000);
    EXPECT_EQ(pfli->rgrun[0].style, 0);

    pfli = Format(pdoc.get(), 3);
    ASSERT_EQ(pfli->crun, 1);
    EXPECT_EQ(DisplayOf(pfli), " ");
    EXPECT_EQ(pfli->dyLine, 13);
    pfli = Format(pdoc.get(), 3, [] { FormatSetMinLineMetrics(12, 5); });
    EXPECT_EQ(pfli->dyLine, 17);
}

TEST_F(FormatTest, LineNumbersTakeSevenDigitsPastAHundredThousandLines)
{
    std::string text;
    for (int i = 0; i < 100001; ++i)
        text += "x\n";
    DocPtr pdoc = PdocOfText(text, 1);
    ASSERT_EQ(pdoc->cln, 100001);
    EXPECT_STREQ(FormatLineNumberFormat(pdoc.get()), "%7u: ");
    const Fli* pfli = Format(pdoc.get(), 99999, [] { FormatSetLineNumbers(true); });
    EXPECT_EQ(DisplayOf(pfli), " 100000: x ");
    EXPECT_EQ(pfli->rgrun[0].style, 17);
    EXPECT_EQ(KindOfRun(pfli->rgrun[1]), runkPrefixEnd);
    EXPECT_EQ(pfli->dxPrefix, 2 * 8 + 7 * 7);   // " 100000: "
    // Cuts the last "x" and its line end, leaving exactly 100000 lines, which still use the narrow
    // format; the wide one starts at 100001.
    text.resize(text.size() - 2);
    DocPtr pdocShort = PdocOfText(text, 1);
    ASSERT_EQ(pdocShort->cln, 100000);
    EXPECT_STREQ(FormatLineNumberFormat(pdocShort.get()), "%5u: ");
}

TEST_F(FormatTest, DeclarationsAndLinksStopAtTheirLimits)
{
    // The third hook answers that nothing was found, so that the styles and links under test come
    // from the two doubles alone.
    FormatSymbolHooks hooks = {CollectDeclsDouble, RefLinkDouble,
                               [](Doc*, int32_t, int, int32_t*, int32_t*, int*, char*, int) { return false; }};
    SetFormatSymbolHooks(&hooks);

    // 61 one-letter declarations: the 61st is refused and its token keeps its style.
    std::string line;
    for (int i = 0; i < 61; ++i)
        line += "a ";
    DocPtr pdoc = PdocOfLines({line}, 1);
    g_cDeclsOffered = 61;
    g_cDeclsRefused = 0;
    const Fli* pfli = Format(pdoc.get(), 0);
    EXPECT_EQ(g_cDeclsRefused, 1);
    int cDecl = 0;
    for (int i = 0; i < pfli->crun; ++i)
        cDecl += pfli->rgrun[i].style == 40;
    EXPECT_EQ(cDecl, 60);
    // TearDown does not reset this counter, and with it left at 61 the next line would get
    // declarations as well.
    g_cDeclsOffered = 0;

    // 101 references in an HTML pass with links: 100 links.
    std::string refs;
    for (int i = 0; i < 101; ++i)
        refs += "r ";
    DocPtr pdocRefs = PdocOfLines({refs}, 1);
    auto countLinks = [](const Fli* p) {
        int c = 0;
        for (int i = 0; i < p->crun; ++i)
            c += KindOfRun(p->rgrun[i]) == runkLinkStart;
        return c;
    };
    pfli = Format(pdocRefs.get(), 0, [] { FormatSetHtml(true, true, nullptr, "t.c", ""); });
    EXPECT_EQ(pfli->clink, 100) << DumpRecord(pfli).substr(0, 400);
    EXPECT_EQ(countLinks(pfli), 100);
    EXPECT_EQ(pfli->rgrun[IrunOfText(pfli, "r")].style, 53);
    std::string raw(pfli->rgbHtmlRaw, pfli->cbHtmlRaw);
    // The raw text begins with the link at column 0; its opening and closing tags are stored
    // together, 22 bytes for this name.
    EXPECT_EQ(raw.substr(0, 22), "<a href=\"t.c#LN0\"></a>");

    // Long file names: the raw buffer never overflows, links that would not fit are refused,
    // and the name is escaped.
    g_szLinkFile = std::string(200, 'f') + " #%&\"<>";
    pfli = Format(pdocRefs.get(), 0, [] { FormatSetHtml(true, true, nullptr, "t.c", ""); });
    EXPECT_LE(pfli->cbHtmlRaw, cbFliHtmlRaw);
    // The name has 207 characters, 228 bytes once escaped, so a link takes about 250 bytes and 100
    // of them would need nearly 25,000.
    EXPECT_GT(pfli->clink, 0);
    EXPECT_LT(pfli->clink, 100);
    raw.assign(pfli->rgbHtmlRaw, pfli->cbHtmlRaw);
    // Two escapings meet: characters with a meaning in a link become %20, %23 and %25, those with
    // a meaning in HTML become entities.
    EXPECT_NE(raw.find("%20%23%25&amp;&quot;&lt;&gt;#LN0\">"), std::string::npos) << raw.substr(0, 300);
    g_szLinkFile = "t.c";
}

TEST_F(FormatTest, AFoldedBlockShowsItsMarkerAndSkipsItsLines)
{
    g_lnFolded = 1;
    DocPtr pdoc = PdocOfLines({"a", "{", "b", "c", "d", "e", "f", "}"}, 1);
    const Fli* pfli = Format(pdoc.get(), 1);
    EXPECT_EQ(DisplayOf(pfli), "{ ... ");
    EXPECT_EQ(pfli->lnNext, 7);
    pfli = Format(pdoc.get(), 0);
    EXPECT_EQ(pfli->lnNext, 1);
    g_lnFolded = -1;
}

// ---- Passes ----

TEST_F(FormatTest, NestedPassesGiveTheOuterRecordBack)
{
    std::vector<std::string> lines;
    for (int i = 0; i < 120; ++i)
        lines.push_back("int v" + std::to_string(i) + " = " + std::to_string(i) + ";");
    DocPtr pdoc = PdocOfLines(lines, 1);
    FormatBegin(pdoc.get(), fliModeScreen, nullptr, false);
    FormatSetLineNumbers(true);
    FormatDocLine(7);
    std::string dump7 = DumpRecord(PfliCur());
    FormatBegin(pdoc.get(), fliModeScreen, nullptr, false);
    EXPECT_EQ(FormatPassDepth(), 2);
    FormatDocLine(100);
    EXPECT_EQ(PfliCur()->ln, 100);
    EXPECT_EQ(DisplayOf(PfliCur()), "int v100 \xE2\x86\x90 100; ");   // the inner pass has its own settings
    FormatEnd();
    EXPECT_EQ(DumpRecord(PfliCur()), dump7);
    FormatDocLine(8);   // the outer settings hold
    EXPECT_EQ(DisplayOf(PfliCur()), "    9: int v8 \xE2\x86\x90 8; ");
    std::string dump8 = DumpRecord(PfliCur());

    // A nested pass that cannot save the outer one is refused and changes nothing.
    FormatFreePassLevels();   // the next nesting has to make its level
    SetHeapFailCountdown(0, 2);   // the second try, after the reserve, fails too
    Lang* plang = FormatBegin(pdoc.get(), fliModeScreen, nullptr, false);
    SetHeapFailCountdown(0, 0);
    // The failed try used up the reserve; it is filled again so that the rest of the test runs
    // with it.
    FHeapReserve();
    EXPECT_EQ(plang, nullptr);
    EXPECT_TRUE(FormatPassRefused());
    // A refused pass counts as a level all the same, so a FormatBegin needs its FormatEnd whether
    // it succeeded or not.
    EXPECT_EQ(FormatPassDepth(), 2);
    // Settings and formatting inside the refused pass must have no effect, or the outer pass would
    // lose its line numbers and its record.
    FormatSetLineNumbers(false);
    FormatSetForcedStyle(5);
    FormatDocLine(50);
    EXPECT_EQ(DumpRecord(PfliCur()), dump8);
    FormatEnd();
    ErcClear();
    EXPECT_FALSE(FormatPassRefused());
    FormatDocLine(8);
    EXPECT_EQ(DumpRecord(PfliCur()), dump8);
    FormatEnd();
    EXPECT_FALSE(FormatPassActive());
}

// A width of -77 cannot come from formatting, so it shows how a call was answered: if it is still
// there the cached record was used, if it is gone the line was formatted anew. Changing the mode
// to full, the line or the text must each give a fresh record.
TEST_F(FormatTest, QuickCallsAreAnsweredFromTheCacheUntilAnEdit)
{
    DocPtr pdoc = PdocOfLines({"int a;", "int b;", "int c;"}, 1);
    FormatBegin(pdoc.get(), fliModeScreen, nullptr, false);
    FormatSetQuickMode(fqmLayout);
    FormatDocLine(1);
    EXPECT_EQ(DisplayOf(PfliCur()), "int b; ");
    PfliCur()->dxTotal = -77;   // a mark the cache leaves alone
    FormatDocLine(1);
    EXPECT_EQ(PfliCur()->dxTotal, -77);
    FormatSetQuickMode(fqmFull);   // a full call always formats
    FormatDocLine(1);
    EXPECT_NE(PfliCur()->dxTotal, -77);
    FormatSetQuickMode(fqmLayout);   // layout after full is answered
    PfliCur()->dxTotal = -77;
    FormatDocLine(1);
    EXPECT_EQ(PfliCur()->dxTotal, -77);
    FormatDocLine(2);   // another line
    EXPECT_EQ(DisplayOf(PfliCur()), "int c; ");
    FormatDocLine(1);
    PfliCur()->dxTotal = -77;
    // The edit goes through the document's own function, not straight into the text; the cache has
    // to notice it though line and mode are the same as before.
    ASSERT_TRUE(ReplaceLine(pdoc.get(), 1, "long b;"));
    FormatDocLine(1);
    EXPECT_EQ(DisplayOf(PfliCur()), "long b; ");
    FormatEnd();
}

// ---- Layout ----

TEST_F(FormatTest, TabsAndMonospaceStops)
{
    DocTypeOptions dt;
    DocPtr pdoc = PdocOfLines({"W\tx"}, 1);
    DocTypeOptionsOfDoc(pdoc.get(), &dt);
    ASSERT_GT(dt.TabWidth, 0);
    const int dxTab = 8 * dt.TabWidth;   // 32 for 4 blanks of 8 pixels
    const int dxMonoStop = 9 * dt.TabWidth;
    static int s_isty;
    // Without fixed white space: tab width - x mod tab width.
    s_isty = StyleWith(sptFixedWhiteSpace, 0);
    DisplayOpts().MonospaceTabs = 1;
    const Fli* pfli = Format(pdoc.get(), 0, [] { FormatSetForcedStyle(s_isty); });
    ASSERT_GE(pfli->cdx, 3);
    EXPECT_EQ(pfli->rgdx[0], 10);
    // The "W" takes 10 pixels of the first stop, so with 4 blanks to a tab the tab is 32 - 10 = 22
    // wide; with monospace stops below it is 36 - 10 = 26.
    EXPECT_EQ(pfli->rgdx[1], dxTab - 10);
    EXPECT_EQ(DisplayOf(pfli), "W x ");   // shown as a blank without visible tabs
    // Fixed white space: the tab reaches the monospace stop, tab-width units of 9.
    s_isty = StyleWith(sptFixedWhiteSpace, 1);
    pfli = Format(pdoc.get(), 0, [] { FormatSetForcedStyle(s_isty); });
    EXPECT_EQ(pfli->rgdx[1], dxMonoStop - 10);
    DisplayOpts().MonospaceTabs = 0;
    pfli = Format(pdoc.get(), 0, [] { FormatSetForcedStyle(s_isty); });
    EXPECT_EQ(pfli->rgdx[1], dxTab - 10);

    // MonoSpaces: after two blanks a glyph goes to its monospace column (units of 9) on lines
    // aligned by blanks; the last blank takes the difference, or it is spread in quick mode 1.
    struct Case {
        const char* line;
        bool fQuick;
        std::vector<int> dx;
    } rgcase[] = {
        {"a  b", false, {7, 8, 12, 7, 8}},
        {"a  b", true, {7, 10, 10, 7, 8}},
        {"a b c  d", false, {7, 8, 7, 8, 7, 8, 8, 7, 8}},   // more single gaps: as measured
        {"WWWW  x", false, {10, 10, 10, 10, 8, 6, 7, 8}},   // past the column: the last blank narrows
    };
    DisplayOpts().MonoSpaces = 1;
    // In "a  b" the last letter is glyph 3 and belongs at 3 * 9 = 27: 7 + 8 + 12, or 7 + 10 + 10
    // in quick mode. In "WWWW  x" it belongs at 6 * 9 = 54, and with 48 used the last blank
    // shrinks to 6. The final 8 in each list is the line end's blank.
    for (const Case& c : rgcase) {
        DocPtr pdocMono = PdocOfLines({c.line}, 1);
        static bool s_fQuick;
        s_fQuick = c.fQuick;
        pfli = Format(pdocMono.get(), 0, [] {
            FormatSetForcedStyle(s_isty);
            if (s_fQuick)
                FormatSetQuickMode(fqmLayout);
        });
        EXPECT_EQ(std::vector<int>(pfli->rgdx, pfli->rgdx + pfli->cdx), c.dx) << c.line;
    }
}

TEST_F(FormatTest, WrapCutsALongFirstWordAndMovesALaterOneWhole)
{
    DocPtr pdoc = PdocOfLines({"abcdefghijklmnop", "ab cdefghij"}, 1);
    FormatBegin(pdoc.get(), fliModeScreen, nullptr, false);
    // Letters are 7 wide, so 7 of them take 49 of the 50 pixels. The 16 letters come out as pieces
    // of 7, 7 and 2, and the last argument says where the next piece starts, the sum of what was
    // consumed so far.
    FormatSetWrap(true, 50, 0);
    FormatDocLine(0);
    EXPECT_EQ(PfliCur()->cchConsumed, 7);   // the 8th glyph would end at 56
    EXPECT_EQ(PfliCur()->cchLeft, 9);
    EXPECT_EQ(PfliCur()->crun, 1);
    EXPECT_EQ(PfliCur()->dxTotal, 49);
    FormatSetWrap(true, 50, 7);
    FormatDocLine(0);
    EXPECT_EQ(PfliCur()->cchConsumed, 7);
    EXPECT_EQ(PfliCur()->cchLeft, 2);
    FormatSetWrap(true, 50, 14);
    FormatDocLine(0);
    EXPECT_EQ(PfliCur()->cchConsumed, 2);
    EXPECT_EQ(PfliCur()->cchLeft, 0);
    FormatSetWrap(true, 50, 0);
    FormatDocLine(1);
    EXPECT_EQ(PfliCur()->cchConsumed, 3);   // "ab " stays, "cdefghij" moves whole
    EXPECT_EQ(PfliCur()->crun, 2);
    EXPECT_EQ(PfliCur()->cchLeft, 8);
    FormatEnd();
}

TEST_F(FormatTest, StylePropertiesFoldIntoTheLine)
{
    DocPtr pdoc = PdocOfLines({"ab", "0x1f"}, 1);
    static int s_isty;
    // Expected ascent, descent and room above and below. A single underline fits the descent of 3,
    // a double one raises it to 4; border kind 2 takes 4 pixels on both sides, so the line is 13 +
    // 8 = 21 high, kind 4 takes 3 and makes 19.
    struct Case {
        uint32_t type, value;
        int ascent, descent, above, below;
    } rgcase[] = {
        {sptUnderline, 1, 10, 3, 0, 0},
        {sptUnderline, 2, 10, 4, 0, 0},
        {sptBorder, 2, 10, 3, 4, 4},
        {sptBorder, 4, 10, 3, 3, 3},
    };
    for (const Case& c : rgcase) {
        s_isty = StyleWith(c.type, c.value);
        const Fli* pfli = Format(pdoc.get(), 0, [] { FormatSetForcedStyle(s_isty); });
        EXPECT_EQ(pfli->dyDescent, c.descent) << c.type << " " << c.value;
        EXPECT_EQ(pfli->dyAbove, c.above) << c.type << " " << c.value;
        EXPECT_EQ(pfli->dyBelow, c.below) << c.type << " " << c.value;
        EXPECT_EQ(pfli->dyLine, c.ascent + c.descent + c.above + c.below);
    }

    // UseNoColor keeps a grey and drops a colour.
    DisplayOpts().UseNoColor = 1;
    s_isty = StyleWith(sptTextColor, 0x808080);
    std::string ops = DumpOps(Format(pdoc.get(), 0, [] { FormatSetForcedStyle(s_isty); }));
    EXPECT_NE(ops.find("3:#808080"), std::string::npos) << ops;
    s_isty = StyleWith(sptTextColor, 0xFF0000);
    // In a dump "3:" is a text colour operation. The value 0xFF0000 has unequal channels and is
    // dropped; with the switch off the same style gives #0000ff, as red is the low byte.
    ops = DumpOps(Format(pdoc.get(), 0, [] { FormatSetForcedStyle(s_isty); }));
    EXPECT_EQ(ops.find("3:"), std::string::npos) << ops;
    DisplayOpts().UseNoColor = 0;
    ops = DumpOps(Format(pdoc.get(), 0, [] { FormatSetForcedStyle(s_isty); }));
    EXPECT_NE(ops.find("3:#0000ff"), std::string::npos) << ops;

    // Capitals 1: "0x1f" shows as "0x1F".
    s_isty = StyleWith(sptCapitals, 1);
    EXPECT_EQ(DisplayOf(Format(pdoc.get(), 1, [] { FormatSetForcedStyle(s_isty); })), "0x1F ");
}

TEST_F(FormatTest, AnItalicRunEndingAfterALetterIsWidenedByTheOverhang)
{
    int isty = StyleWith(sptItalic, 1);
    static HighlightSpanList s_spans;
    InitHighlightSpans(&s_spans);
    // The span starts at column 0 and is 2 bytes long, the "ab". Its last glyph becomes 7 + 2 = 9
    // wide, so that the slanted letter does not run into the "+".
    ASSERT_TRUE(HighlightSpansAdd(&s_spans, HighlightSpan{0, 0, 2, isty}));
    DocPtr pdoc = PdocOfLines({"ab+cd"}, 1);
    const Fli* pfli = Format(pdoc.get(), 0, [] { FormatSetHighlightSpans(&s_spans); });
    ASSERT_EQ(RunText(pfli, 0), "ab");
    EXPECT_EQ(pfli->rgrun[0].styleOverlay, isty);
    EXPECT_EQ(pfli->rgdx[0], 7);
    EXPECT_EQ(pfli->rgdx[1], 9);
    EXPECT_EQ(pfli->rgdx[2], 7);
    // Upright into italic after a letter: an extra advance comes first.
    ASSERT_TRUE(HighlightSpansAdd(&s_spans, HighlightSpan{0, 3, 2, isty}));
    pfli = Format(pdoc.get(), 0, [] { FormatSetHighlightSpans(&s_spans); });
    EXPECT_NE(DumpOps(pfli).find("15:2"), std::string::npos) << DumpOps(pfli);
    FreeHighlightSpans(&s_spans);
}

TEST_F(FormatTest, ASelectionInsideALineSplitsRunsAtBothColumns)
{
    DocPtr pdoc = PdocOfLines({"abcdefgh", "xy", "zz"}, 1);
    static Sel* s_psel;
    s_psel = PselNew(pdoc.get(), 0, 2, 0, 5);
    ASSERT_NE(s_psel, nullptr);
    const Fli* pfli = Format(pdoc.get(), 0, [] { FormatSetSelection(true, s_psel); });
    // Four runs: "ab", the selected "cde", "fgh" and the line end's blank, though the eight
    // letters are one word in the source.
    ASSERT_EQ(pfli->crun, 4) << DumpRecord(pfli);
    EXPECT_EQ(RunText(pfli, 0), "ab");
    EXPECT_EQ(RunText(pfli, 1), "cde");
    EXPECT_EQ(RunText(pfli, 2), "fgh");
    EXPECT_FALSE(pfli->rgrun[0].grf & grfRunSelected);
    EXPECT_TRUE(pfli->rgrun[1].grf & grfRunSelected);
    EXPECT_TRUE(pfli->rgrun[1].grf & grfRunContinued);
    EXPECT_FALSE(pfli->rgrun[2].grf & grfRunSelected);
    EXPECT_FALSE(pfli->rgrun[3].grf & grfRunSelected);
    std::string ops = DumpOps(pfli);
    EXPECT_NE(ops.find("4:" + Hex(StyleBackColor(27))), std::string::npos) << ops;
    // The pass reads the selection through the pointer, so it is freed after Format is done, and
    // the static is set again before its next use.
    FreePv(s_psel);

    // Over lines: the first from its column, the middle whole, the last up to its column.
    s_psel = PselNew(pdoc.get(), 0, 6, 2, 1);
    pfli = Format(pdoc.get(), 0, [] { FormatSetSelection(true, s_psel); });
    EXPECT_TRUE(pfli->rgrun[pfli->crun - 1].grf & grfRunSelected);   // the line end
    EXPECT_FALSE(pfli->rgrun[0].grf & grfRunSelected);
    pfli = Format(pdoc.get(), 1, [] { FormatSetSelection(true, s_psel); });
    for (int i = 0; i < pfli->crun; ++i)
        EXPECT_TRUE(pfli->rgrun[i].grf & grfRunSelected);
    pfli = Format(pdoc.get(), 2, [] { FormatSetSelection(true, s_psel); });
    EXPECT_EQ(RunText(pfli, 0), "z");
    EXPECT_TRUE(pfli->rgrun[0].grf & grfRunSelected);
    EXPECT_FALSE(pfli->rgrun[1].grf & grfRunSelected);
    FreePv(s_psel);
}

// ---- The block-comment question ----

TEST_F(FormatTest, LineStartsInCommentTable)
{
    std::vector<std::string> linesFar = {"/* opened here"};
    for (int i = 0; i < 300; ++i)
        linesFar.push_back("text " + std::to_string(i));
    linesFar.push_back("x");
    struct Case {
        std::vector<std::string> lines;
        int32_t ln;
        bool fIn;
    } rgcase[] = {
        {{"int a; /* open", "still", "x"}, 1, true},
        {{"int a; /* open", "still", "x"}, 2, true},
        {{"int a; /* open */ b;", "x"}, 1, false},
        {{"a; // /* not opened", "x"}, 1, false},
        {{"s = \"/*\";", "x"}, 1, false},
        {{"s = '\"'; /* real", "x"}, 1, true},
        {{"/* a */ /* b", "*/ c /* d", "x"}, 2, true},
        {linesFar, 301, true},
        {{"x", "y"}, 0, false},
    };
    for (const Case& c : rgcase) {
        DocPtr pdoc = PdocOfLines(c.lines, 1);
        // Dropped for each document, so that no answer about the one before, perhaps at the same
        // address, is reused.
        FormatResetCache();
        EXPECT_EQ(FormatLineStartsInComment(pdoc.get(), c.ln), c.fIn) << c.lines[0] << " / line " << c.ln;
    }

    // Stepping back a line from the cached one asks the line alone.
    DocPtr pdoc = PdocOfLines(linesFar, 1);
    FormatResetCache();
    ASSERT_TRUE(FormatLineStartsInComment(pdoc.get(), 300));
    int cScans = FormatCommentScans();
    for (int32_t ln = 299; ln >= 1; --ln)
        ASSERT_TRUE(FormatLineStartsInComment(pdoc.get(), ln)) << ln;
    EXPECT_EQ(FormatCommentScans(), cScans);
    EXPECT_FALSE(FormatLineStartsInComment(pdoc.get(), 0));
    // An edit drops the cache: the comment closes.
    ASSERT_TRUE(ReplaceLine(pdoc.get(), 100, "end */"));
    EXPECT_FALSE(FormatLineStartsInComment(pdoc.get(), 200));

    // The C family's comment test and the typing code ask it.
    DocPtr pdocC = PdocOfLines({"int a; /* open", "still */ int b;", "x"}, 1);
    EXPECT_TRUE(pdocC->lang->IsInComment(pdocC.get(), 1, 2));
    EXPECT_FALSE(pdocC->lang->IsInComment(pdocC.get(), 1, 12));
}

}  // namespace

namespace {

// ---- Damaged and random input against the record's own invariants ----

void CheckInvariants(const Fli* pfli, const std::string& what)
{
    // The runs, the operations and the widths describe the same text three times, and their sums
    // must agree. A failed ASSERT leaves this function and not the test that called it, so the
    // caller goes on.
    int cchDisplay = 0, cglyph = 0;
    for (int i = 0; i < pfli->crun; ++i) {
        cchDisplay += pfli->rgrun[i].cchDisplay;
        cglyph += pfli->rgrun[i].cglyph;
    }
    ASSERT_LE(pfli->crun, cFliRunsMax) << what;
    ASSERT_LE(cchDisplay, pfli->slnDisplay.cch) << what;
    ASSERT_EQ(cglyph, pfli->cdx) << what;
    // The count stays below the limit, not at it, because the end mark needs a slot too.
    ASSERT_LT(pfli->cop, cFliOpsMax) << what;
    ASSERT_EQ(pfli->rgop[pfli->cop].code, fopEnd) << what;
    int cchOps = 0, cglyphOps = 0, dx = 0;
    for (int i = 0; i < pfli->cop; ++i)
        if (pfli->rgop[i].code == fopText) {
            cchOps += CchOfTextOp(pfli->rgop[i]);
            cglyphOps += CglyphOfTextOp(pfli->rgop[i]);
        } else if (pfli->rgop[i].code == fopExtraAdvance) {
            // An extra advance moves the pen without belonging to a glyph: it is missing in rgdx
            // but counts in dxTotal.
            dx += static_cast<int>(pfli->rgop[i].value);
        }
    ASSERT_EQ(cchOps, cchDisplay) << what;
    ASSERT_EQ(cglyphOps, pfli->cdx) << what;
    for (int i = 0; i < pfli->cdx; ++i)
        dx += pfli->rgdx[i];
    ASSERT_EQ(dx, pfli->dxTotal) << what;
    ASSERT_GT(pfli->dyLine, 0) << what;
    // Consumed and left cover what follows ichFirst; the maximum with 0 is for a start past the
    // end of the line.
    ASSERT_EQ(pfli->cchConsumed + pfli->cchLeft, std::max(0, pfli->cchSourceLine - pfli->ichFirst)) << what;
}

}  // namespace

TEST_F(FormatTest, RandomLinesAndSettingsKeepTheRecordWhole)
{
    uint32_t seed = 12345;
    auto rnd = [&](uint32_t n) {
        // A fixed seed makes a failure repeat. The low 8 bits are dropped since they repeat after
        // short cycles in such a generator.
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    const char* rgszPiece[] = {"int", " ", "\t", "/*", "*/", "//", "\"", "'", "!=", "->", "=", "(", ")", "{", "}",
                               "0x1f", "name", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\\", ";", "  ", "$x$",
                               "//1 ", "\xFF", "#if 0", "\x01"};
    std::vector<std::string> lines;
    for (int i = 0; i < 60; ++i) {
        std::string line;
        // One line in ten gets up to 1499 pieces, the others up to 29. The cut at 4092 bytes may
        // split a UTF-8 sequence, which is welcome input here.
        int c = static_cast<int>(rnd(i % 10 == 9 ? 1500 : 30));
        for (int k = 0; k < c && line.size() < 4100; ++k)
            line += rgszPiece[rnd(sizeof rgszPiece / sizeof rgszPiece[0])];
        if (line.size() > 4092)
            line.resize(4092);
        lines.push_back(line);
    }
    DocPtr pdoc = PdocOfLines(lines, 1);
    ASSERT_NE(pdoc, nullptr);
    Sln sln;
    SlnFromSz("a\tb", &sln);
    sln.rgch[1] = 0;   // a NUL inside a line
    ASSERT_TRUE(FDocReplaceLine(pdoc.get(), 3, &sln));
    DisplayOpts().MonoSpaces = 1;
    static Sel* s_psel;
    for (int round = 0; round < 6; ++round) {
        SetFormatFontHooks(round % 2 ? nullptr : &fontsDouble);
        int32_t ln1 = static_cast<int32_t>(rnd(60)), ln2 = static_cast<int32_t>(rnd(60));
        s_psel = PselNew(pdoc.get(), std::min(ln1, ln2), static_cast<int32_t>(rnd(20)), std::max(ln1, ln2),
                         static_cast<int32_t>(rnd(40)));
        FormatBegin(pdoc.get(), fliModeScreen, nullptr, round == 4);
        FormatSetLineNumbers(round % 3 == 1);
        FormatSetSelection(true, s_psel);
        FormatSetCaretLine(pdoc.get(), static_cast<int32_t>(rnd(60)));
        if (round == 2)
            FormatSetQuickMode(fqmLayout);
        if (round == 5)
            FormatSetHtml(true, false, nullptr, "r.c", ".htm");
        for (int32_t ln = 0; ln < pdoc->cln; ++ln) {
            FormatDocLine(ln);
            CheckInvariants(PfliCur(), "round " + std::to_string(round) + " line " + std::to_string(ln));
        }
        // Printed pieces: every call moves on and the pieces cover the line.
        for (int32_t ln = 0; ln < pdoc->cln; ln += 7) {
            int ichFirst = 0;
            // The cap keeps the loop finite; pieces that do not reach the line's end within it
            // fail the check after the loop.
            for (int piece = 0; piece < 5000; ++piece) {
                FormatSetWrap(true, 5 + static_cast<int>(rnd(250)), ichFirst);
                FormatDocLine(ln);
                CheckInvariants(PfliCur(), "wrap line " + std::to_string(ln));
                if (PfliCur()->cchLeft == 0)
                    break;
                ASSERT_GT(PfliCur()->cchConsumed, 0) << ln;
                ichFirst += PfliCur()->cchConsumed;
            }
            EXPECT_EQ(PfliCur()->cchLeft, 0) << ln;
        }
        FormatSetWrap(false, 0, 0);
        FormatEnd();
        FreePv(s_psel);
    }
}

TEST_F(FormatTest, AForcedStyleCoversTheLineEndToo)
{
    DocPtr pdoc = PdocOfLines({"int a = 1; // c", "", "x"}, 1);
    g_lnFolded = 0;
    for (int32_t ln : {0, 1}) {
        const Fli* pfli = Format(pdoc.get(), ln, [] { FormatSetForcedStyle(5); });
        ASSERT_GT(pfli->crun, 0);
        EXPECT_EQ(pfli->cchTrailing, 1);
        for (int i = 0; i < pfli->crun; ++i)
            if (KindOfRun(pfli->rgrun[i]) == runkText)
                EXPECT_EQ(pfli->rgrun[i].style, 5) << "line " << ln << " run " << i << " \"" << RunText(pfli, i) << "\"";
    }
    g_lnFolded = -1;
}

namespace {

bool FWholeUtf8(const std::string& s)
{
    // Looks at structure alone: a lead byte must have its continuation bytes within the string,
    // and a continuation byte without a lead fails. Whether the code point is valid is not asked,
    // and an empty string is whole.
    for (size_t i = 0; i < s.size();) {
        unsigned char ch = static_cast<unsigned char>(s[i]);
        size_t n = ch < 0x80 ? 1 : ch >= 0xF0 && ch < 0xF8 ? 4 : ch >= 0xE0 ? 3 : ch >= 0xC0 ? 2 : 0;
        if (n == 0 || i + n > s.size())
            return false;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
                return false;
        i += n;
    }
    return true;
}

// The display text against the source: a run shown as written shows its source, every run's
// source lengths add up to the line (and the trailing blank), and no UTF-8 sequence is cut.
void CheckAgainstSource(const Fli* pfli, const std::string& src, const std::string& what)
{
    ASSERT_LE(pfli->slnDisplay.cch, cchSlnMax) << what;
    int ichSrc = pfli->ichFirst, ichDisp = 0;
    std::string disp = DisplayOf(pfli);
    // The line end's blank is shown by a run with one source byte, so the source gets a blank to
    // match it.
    std::string srcT = src + " ";
    for (int i = 0; i < pfli->crun; ++i) {
        const FliRun& r = pfli->rgrun[i];
        // Equal lengths are read as shown as written. A style that changes letters without
        // changing their number would be reported here, so such styles do not go with this check.
        if (KindOfRun(r) == runkText && r.cchSource > 0 && r.cchDisplay == r.cchSource) {
            ASSERT_LE(ichSrc + r.cchSource, static_cast<int>(srcT.size())) << what << " run " << i;
            std::string want = srcT.substr(static_cast<size_t>(ichSrc), r.cchSource);
            for (char& ch : want)
                if (ch == 0)
                    ch = ' ';
            ASSERT_EQ(disp.substr(static_cast<size_t>(ichDisp), r.cchDisplay), want) << what << " run " << i;
        }
        ichSrc += r.cchSource;
        ichDisp += r.cchDisplay;
    }
    ASSERT_EQ(ichDisp, pfli->slnDisplay.cch) << what;
    // The line end's blank is in the runs but not in cchConsumed, hence the extra term.
    ASSERT_EQ(ichSrc - pfli->ichFirst, pfli->cchConsumed + pfli->cchTrailing) << what;
    if (pfli->cchLeft == 0) {
        ASSERT_EQ(ichSrc, static_cast<int>(src.size()) + pfli->cchTrailing) << what;
    }
    // No cut sequence: a display made of whole characters when the source is.
    if (FWholeUtf8(src)) {
        ASSERT_TRUE(FWholeUtf8(disp)) << what;
    }
}

}  // namespace

TEST_F(FormatTest, LinesAtTheLengthCapKeepTheirTextAndTheCap)
{
    std::vector<std::string> lines;
    std::vector<std::string> rgszFill = {"a b ", "!= ", "\xF0\x9F\x98\x80", "x"};
    // Four fills at four lengths give 16 lines. The 4-byte fill is cut back to whole characters:
    // 4090 and 4091 become 4088, while 4092 is 1023 characters and stays.
    for (int cch : {4088, 4090, 4091, 4092})
        for (const std::string& fill : rgszFill) {
            std::string s;
            while (static_cast<int>(s.size()) < cch)
                s += fill;
            while (static_cast<int>(s.size()) > cch)
                s.pop_back();
            // Whole characters only: a 4-byte fill ends on a whole character.
            while (fill.size() == 4 && s.size() % 4 != 0)
                s.pop_back();
            lines.push_back(s);
        }
    DocPtr pdoc = PdocOfLines(lines, 1);
    ASSERT_NE(pdoc, nullptr);
    // Bit 0 asks for line numbers, bit 1 for a fold at the line itself; both want to insert text
    // where there is little or no room left.
    for (int flags = 0; flags < 4; ++flags) {
        g_lnFolded = -1;
        for (int32_t ln = 0; ln < static_cast<int32_t>(lines.size()); ++ln) {
            if (flags & 2)
                g_lnFolded = ln;
            static bool s_fNumbers;
            s_fNumbers = (flags & 1) != 0;
            const Fli* pfli = Format(pdoc.get(), ln, [] { FormatSetLineNumbers(s_fNumbers); });
            std::string what = "line " + std::to_string(ln) + " (" + std::to_string(lines[ln].size()) + ") flags " +
                               std::to_string(flags);
            CheckInvariants(pfli, what);
            CheckAgainstSource(pfli, lines[ln], what);
            // The line's own text is always shown, whatever insertion had to give way.
            EXPECT_NE(DisplayOf(pfli).find(lines[ln].substr(0, 64)), std::string::npos) << what;
        }
    }
    g_lnFolded = -1;
}

namespace {

FontInfo* PfiZero(int device, const FontDesc* pdesc)
{
    // The shifted device gives an entry of its own in the font table, so that setting its widths
    // to 0 does not touch the fonts of the plain double.
    FontInfo* pfi = PfiDouble(device + 7, pdesc);
    for (int& dx : pfi->rgdxChar)
        dx = 0;
    pfi->dxSpace = 0;
    pfi->tm.tmAveCharWidth = 0;
    return pfi;
}
int DxZero(HDC, const FontInfo*, const char*, int) { return 0; }
const FormatFontHooks fontsZero = {PfiZero, DxZero};

}  // namespace

TEST_F(FormatTest, WrapAtAnyWidthAndUnderAZeroWidthFontMovesOn)
{
    DocPtr pdoc = PdocOfLines({"int a = b != c; /* x */ \"s\"", "\t\tword\xF0\x9F\x98\x80 y", "", "x",
                               "\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80 \xC3\xA9\xC3\xA9\xC3\xA9"}, 1);
    for (const FormatFontHooks* phooks : {&fontsDouble, &fontsZero}) {
        SetFormatFontHooks(phooks);
        // Not one glyph of the plain double fits into -5, 0 or 1 pixels, and under the zero font
        // no width is ever used up. Either way a piece must take at least one whole character
        // while text is left, or the loop over the pieces would not end.
        for (int dxWidth : {-5, 0, 1, 8}) {
            for (int32_t ln = 0; ln < pdoc->cln; ++ln) {
                FormatBegin(pdoc.get(), fliModeScreen, nullptr, false);
                FormatSetLineNumbers(ln == 1);
                std::string what = "width " + std::to_string(dxWidth) + " line " + std::to_string(ln) +
                                   (phooks == &fontsZero ? " zero font" : "");
                int ichFirst = 0, cpiece = 0;
                // The longest line has 27 bytes, so 200 pieces are more than enough even at one
                // character a piece.
                for (; cpiece < 200; ++cpiece) {
                    FormatSetWrap(true, dxWidth, ichFirst);
                    FormatDocLine(ln);
                    const Fli* pfli = PfliCur();
                    CheckInvariants(pfli, what);
                    EXPECT_TRUE(FWholeUtf8(DisplayOf(pfli))) << what << " from " << ichFirst;
                    if (pfli->cchLeft == 0)
                        break;
                    ASSERT_GT(pfli->cchConsumed, 0) << what;
                    ichFirst += pfli->cchConsumed;
                }
                EXPECT_LT(cpiece, 200) << what;
                FormatEnd();
            }
        }
    }
}

TEST_F(FormatTest, AnOverrideTextIsCutOnAWholeCharacter)
{
    DocPtr pdoc = PdocOfLines({"x"}, 1);
    // The 4-byte character starts at 4088 to 4091, so a cut at 4092 bytes falls right behind it or
    // after its first 3, 2 or 1 bytes; in those cases it must go as a whole.
    for (int cchPad : {4088, 4089, 4090, 4091}) {
        static std::string s_text;
        s_text = std::string(static_cast<size_t>(cchPad), 'a') + "\xF0\x9F\x98\x80" + "yy";
        const Fli* pfli = Format(pdoc.get(), 0, [] { FormatSetOverrideText(s_text.c_str()); });
        std::string disp = DisplayOf(pfli);
        EXPECT_TRUE(FWholeUtf8(disp)) << cchPad;
        EXPECT_LE(pfli->slnDisplay.cch, cchSlnMax) << cchPad;
        EXPECT_EQ(disp.compare(0, static_cast<size_t>(cchPad), s_text, 0, static_cast<size_t>(cchPad)), 0) << cchPad;
    }
}

namespace {

// Whether each line starts inside a block comment, scanned from the top: quotes end at the line's
// end, a NUL byte reads as a blank.
std::vector<bool> CommentStartsModel(const std::vector<std::string>& lines)
{
    std::vector<bool> rgf;
    bool fIn = false;
    for (const std::string& line : lines) {
        // Noted before the line is read: the entry tells the state at the line's start.
        rgf.push_back(fIn);
        char chQuote = 0;
        for (size_t i = 0; i < line.size(); ++i) {
            char ch = line[i], chNext = i + 1 < line.size() ? line[i + 1] : 0;
            if (fIn) {
                if (ch == '*' && chNext == '/') {
                    fIn = false;
                    ++i;
                }
            } else if (chQuote) {
                if (ch == '\\' && chNext)
                    ++i;
                else if (ch == chQuote)
                    chQuote = 0;
            } else if (ch == '"' || ch == '\'') {
                chQuote = ch;
            } else if (ch == '/' && chNext == '/') {
                break;
            } else if (ch == '/' && chNext == '*') {
                fIn = true;
                ++i;
            }
        }
    }
    return rgf;
}

bool FReplaceLineBytes(Doc* pdoc, int32_t ln, const std::string& bytes)
{
    Sln sln;
    // Copied by length, not as a C string, so NUL bytes reach the document; ReplaceLine above
    // would stop at the first one. The bytes and the closing NUL must fit into the line's buffer.
    memcpy(sln.rgch, bytes.data(), bytes.size());
    sln.cch = static_cast<uint16_t>(bytes.size());
    sln.rgch[sln.cch] = 0;
    return FDocReplaceLine(pdoc, ln, &sln);
}

// The record without its operations: a line formatted after its predecessor draws on the
// colours and font that line left.
std::string DumpRuns(const Fli* pfli)
{
    std::string s = DumpRecord(pfli);
    size_t i = s.find("\n  ops");
    size_t j = s.find("\n  dx");
    return s.substr(0, i) + s.substr(j);
}

std::string RandomCLine(const std::function<uint32_t(uint32_t)>& rnd, bool fQuotes = true)
{
    static const char* rgsz[] = {"/*", "*/", "//", "\"", "'", "\\", " ", "x", "*", "/", "a = b;", "/**/", std::string("\0", 1).c_str()};
    std::string line;
    // From 0 to 7 pieces, so a line can be empty; the generator comes from the caller, whose seed
    // decides them.
    int c = static_cast<int>(rnd(8));
    for (int k = 0; k < c; ++k) {
        uint32_t i = rnd(sizeof rgsz / sizeof rgsz[0]);
        if (!fQuotes && (rgsz[i][0] == '"' || rgsz[i][0] == '\''))
            continue;
        if (!fQuotes)
            line += " ";   // no "*/*" made of two pieces
        if (i == sizeof rgsz / sizeof rgsz[0] - 1)
            line += std::string(1, '\0');
        else
            line += rgsz[i];
    }
    return line;
}

}  // namespace

TEST_F(FormatTest, LineStartsInCommentAgreesWithAFullScanInAnyOrder)
{
    uint32_t seed = 777;
    std::function<uint32_t(uint32_t)> rnd = [&](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    for (int doc = 0; doc < 60; ++doc) {
        bool fQuotes = doc % 2 == 0;
        std::vector<std::string> lines;
        int cln = 2 + static_cast<int>(rnd(60));
        for (int i = 0; i < cln; ++i)
            lines.push_back(rnd(3) == 0 ? "plain text" : RandomCLine(rnd, fQuotes));
        // Filled with "p" lines first and replaced line by line below, since building from text
        // has no way to carry a NUL byte.
        DocPtr pdoc = PdocOfLines(std::vector<std::string>(lines.size(), "p"), 1);
        ASSERT_NE(pdoc, nullptr);
        ASSERT_EQ(pdoc->cln, cln);
        for (int32_t ln = 0; ln < cln; ++ln)
            ASSERT_TRUE(FReplaceLineBytes(pdoc.get(), ln, lines[static_cast<size_t>(ln)]));
        FormatResetCache();
        int32_t lnLast = 1;
        for (int ask = 0; ask < 300; ++ask) {
            // One draw in ten edits a line, five step back one line, one asks the same line again
            // and three jump anywhere, up to one past the end. The edit leaves lnLast alone, so
            // the next question meets a cache older than the text.
            uint32_t how = rnd(10);
            if (how == 0) {
                int32_t lnEdit = static_cast<int32_t>(rnd(static_cast<uint32_t>(cln)));
                lines[static_cast<size_t>(lnEdit)] = RandomCLine(rnd, fQuotes);
                ASSERT_TRUE(FReplaceLineBytes(pdoc.get(), lnEdit, lines[static_cast<size_t>(lnEdit)]));
                continue;
            }
            int32_t ln = how < 6 ? lnLast - 1 : how < 7 ? lnLast : static_cast<int32_t>(rnd(static_cast<uint32_t>(cln + 1)));
            if (ln < 0)
                ln = cln;
            std::vector<bool> model = CommentStartsModel(lines);
            bool fWant = ln > 0 && ln < cln && model[static_cast<size_t>(ln)];
            bool fGot = FormatLineStartsInComment(pdoc.get(), ln);
            // The cache answers as a fresh scan does; without quotes and "*/*" the scan is exact (a
            // line that starts inside a comment may pair its quotes or marks otherwise).
            FormatResetCache();
            bool fFresh = FormatLineStartsInComment(pdoc.get(), ln);
            ASSERT_EQ(fGot, fFresh) << "doc " << doc << " ask " << ask << " line " << ln << " after " << lnLast;
            if (!fQuotes) {
                std::string dump;
                for (int32_t l = 0; l <= ln && l < cln; ++l) {
                    dump += std::to_string(l) + (model[static_cast<size_t>(l)] ? " in  |" : " out |");
                    for (char ch : lines[static_cast<size_t>(l)])
                        dump += ch ? std::string(1, ch) : std::string("<NUL>");
                    dump += "\n";
                }
                for (int32_t l = 0; l <= ln && l < cln; ++l) {
                    char sz[cbSlnText];
                    int cch = 0;
                    DocFetchRaw(pdoc.get(), l, sz, &cch);
                    dump += "doc " + std::to_string(l) + " |";
                    for (int k = 0; k < cch; ++k)
                        dump += sz[k] ? std::string(1, sz[k]) : std::string("<NUL>");
                    dump += "\n";
                }
                ASSERT_EQ(fGot, fWant) << "doc " << doc << " ask " << ask << " line " << ln << "\n" << dump;
            }
            // Ask again from the state the cache had.
            if (lnLast != ln) {
                // The fresh question above replaced the cache. Asking for lnLast first builds its
                // earlier position again, and ln must get the same answer from there.
                FormatLineStartsInComment(pdoc.get(), lnLast);
                ASSERT_EQ(FormatLineStartsInComment(pdoc.get(), ln), fFresh) << "doc " << doc << " line " << ln;
            }
            lnLast = ln;
        }
    }
}

TEST_F(FormatTest, ALineFormattedFreshEqualsItFormattedAfterItsPredecessor)
{
    uint32_t seed = 4242;
    std::function<uint32_t(uint32_t)> rnd = [&](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    std::vector<std::string> lines;
    for (int i = 0; i < 80; ++i)
        lines.push_back(RandomCLine(rnd) + (rnd(2) ? " int v != 0x1f; // c" : " { f(a->b); }"));
    for (std::string& line : lines)   // the lexer-state cache reads a NUL byte as the line's end
        std::replace(line.begin(), line.end(), '\0', '~');
    DocPtr pdoc = PdocOfLines(std::vector<std::string>(lines.size(), "p"), 1);
    ASSERT_NE(pdoc, nullptr);
    for (int32_t ln = 0; ln < static_cast<int32_t>(lines.size()); ++ln)
        ASSERT_TRUE(FReplaceLineBytes(pdoc.get(), ln, lines[static_cast<size_t>(ln)]));
    // The reference dumps come from one pass in line order, where each line can go on from the one
    // before; the random order below has to reach the same runs by other ways.
    std::vector<std::string> rgdumpConsecutive;
    FormatBegin(pdoc.get(), fliModeScreen, nullptr, false);
    for (int32_t ln = 0; ln < pdoc->cln; ++ln) {
        FormatDocLine(ln);
        rgdumpConsecutive.push_back(DumpRuns(PfliCur()));
    }
    FormatEnd();
    // In a random order, with the caches dropped now and then.
    FormatBegin(pdoc.get(), fliModeScreen, nullptr, false);
    for (int i = 0; i < 200; ++i) {
        int32_t ln = static_cast<int32_t>(rnd(static_cast<uint32_t>(pdoc->cln)));
        // About one try in eight starts over: the pass is ended before FormatForgetDoc and a new
        // one begun after it, with the document or null as the argument.
        if (rnd(8) == 0) {
            FormatEnd();
            FormatForgetDoc(rnd(2) ? pdoc.get() : nullptr);
            FormatBegin(pdoc.get(), fliModeScreen, nullptr, false);
        }
        FormatDocLine(ln);
        ASSERT_EQ(DumpRuns(PfliCur()), rgdumpConsecutive[static_cast<size_t>(ln)])
            << "line " << ln << " try " << i << " after \"" << (ln > 0 ? lines[static_cast<size_t>(ln - 1)] : "") << "\"";
    }
    FormatEnd();
}

TEST_F(FormatTest, RandomNestingPastTheLastLevelGivesEveryPassItsOwnState)
{
    uint32_t seed = 99;
    auto rnd = [&](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    std::vector<std::string> lines;
    for (int i = 0; i < 40; ++i)
        lines.push_back("int v" + std::to_string(i) + " = a != b; /* c */");
    DocPtr pdoc = PdocOfLines(lines, 1);
    ASSERT_NE(pdoc, nullptr);
    struct Level {
        bool fRefused;
        std::string dumpBefore;        // the record when this pass began
        std::map<int32_t, std::string> rgdump;   // lines this pass formatted
    };
    std::vector<Level> stack;
    int cRefusedBySeam = 0;
    size_t cDepthMax = 0;
    // Four draws in ten open a pass and three close one, so the depth drifts up and reaches the
    // refusals past 33; at 40 the opening stops. With no pass open, the other draws drop cached
    // state.
    for (int step = 0; step < 3000; ++step) {
        uint32_t op = rnd(10);
        bool fRefusedTop = !stack.empty() && stack.back().fRefused;
        if (op < 4 && stack.size() < 40) {
            Level level;
            level.fRefused = false;
            level.dumpBefore = DumpRecord(PfliCur());
            bool fSeam = rnd(5) == 0;
            if (fSeam || rnd(4) == 0)
                FormatFreePassLevels();   // the pass has to make its level
            // Two failures in a row, beginning at the first, second or third allocation, since a
            // single one would be covered by the reserve.
            if (fSeam)
                SetHeapFailCountdown(static_cast<int>(rnd(3)), 2);   // past the reserve too
            FormatBegin(pdoc.get(), fliModeScreen, nullptr, false);
            if (fSeam) {
                SetHeapFailCountdown(0, 0);
                FHeapReserve();
            }
            level.fRefused = FormatPassRefused();
            // Past the last level every pass is refused; inside one refused for memory a further
            // pass may still open, on its own state.
            if (stack.size() >= 33) {
                ASSERT_TRUE(level.fRefused) << "depth " << stack.size();
            }
            if (!fSeam && stack.size() < 33) {
                ASSERT_FALSE(level.fRefused) << "depth " << stack.size();
            }
            if (fSeam && level.fRefused && stack.size() < 33)
                cRefusedBySeam++;
            ErcClear();
            // Refused or not, the pass counts in the depth and so gets its entry on the stack and
            // its FormatEnd.
            EXPECT_EQ(FormatPassDepth(), static_cast<int>(stack.size()) + 1);
            // Settings fixed for the pass: a refused one must not pass them on to the outer pass.
            FormatSetLineNumbers(rnd(2) == 0);
            FormatSetForcedStyle(rnd(3) == 0 ? 5 : -1);
            ASSERT_EQ(DumpRecord(PfliCur()), level.dumpBefore);
            stack.push_back(level);
            cDepthMax = std::max(cDepthMax, stack.size());
        } else if (op < 7 && !stack.empty()) {
            Level level = stack.back();
            stack.pop_back();
            std::string dumpEnd = DumpRecord(PfliCur());
            FormatEnd();
            if (!stack.empty()) {   // the outermost pass leaves its last line
                ASSERT_EQ(DumpRecord(PfliCur()), level.dumpBefore) << "step " << step << " depth " << stack.size();
            }
            if (level.fRefused) {
                ASSERT_EQ(dumpEnd, level.dumpBefore) << "a refused pass changed the record, step " << step;
            }
        } else if (!stack.empty()) {
            int32_t ln = static_cast<int32_t>(rnd(40));
            std::string before = DumpRecord(PfliCur());
            FormatDocLine(ln);
            if (fRefusedTop) {
                ASSERT_EQ(DumpRecord(PfliCur()), before) << "step " << step;
                continue;
            }
            ASSERT_EQ(PfliCur()->ln, ln);
            std::string dump = DumpRuns(PfliCur());
            // The same line asked twice in one pass must give the same runs, whatever passes
            // opened and closed in between.
            auto it = stack.back().rgdump.find(ln);
            if (it != stack.back().rgdump.end()) {
                ASSERT_EQ(dump, it->second) << "step " << step << " depth " << stack.size() << " line " << ln;
            }
            stack.back().rgdump[ln] = dump;
        } else if (stack.empty()) {
            FormatForgetDoc(rnd(2) ? pdoc.get() : nullptr);
        }
    }
    // The steps can stop at any depth, so the open passes are ended here before the final count of
    // 0.
    while (!stack.empty()) {
        FormatEnd();
        stack.pop_back();
    }
    // This check and the next guard the test itself: they fail when the random steps did not bring
    // about a refusal for lack of memory or a depth past the last level.
    EXPECT_GT(cRefusedBySeam, 0);
    EXPECT_GT(cDepthMax, 33u);
    EXPECT_FALSE(FormatPassActive());
    EXPECT_EQ(FormatPassDepth(), 0);
}

TEST_F(FormatTest, LinesOutsideTheDocumentFormatAsEmpty)
{
    DocPtr pdoc = PdocOfLines({"#if 0", "int a;", "#endif", "/* open"}, 1);
    for (int32_t ln : {-1, 4, 5, 1000, INT32_MAX - 1, INT32_MIN + 1}) {
        FormatBegin(pdoc.get(), fliModeScreen, nullptr, false);
        FormatSetLineNumbers(true);
        FormatDocLine(ln - 1);
        FormatDocLine(ln);   // after its predecessor, too
        const Fli* pfli = PfliCur();
        CheckInvariants(pfli, "line " + std::to_string(ln));
        EXPECT_EQ(pfli->cchSourceLine, 0) << ln;
        FormatEnd();
        EXPECT_FALSE(FormatLineStartsInComment(pdoc.get(), ln)) << ln;
    }
}

TEST_F(FormatTest, ASelectionColumnInsideACharacterSplitsAtItsStart)
{
    DocPtr pdoc = PdocOfLines({"x \xC3\xA9\xE2\x82\xAC y", "\xE2\x82\xAC\xE2\x82\xAC z"}, 1);
    static Sel* s_psel;
    s_psel = PselNew(pdoc.get(), 0, 3, 1, 4);   // inside "\xC3\xA9" to inside the second euro sign
    for (int32_t ln : {0, 1}) {
        const Fli* pfli = Format(pdoc.get(), ln, [] { FormatSetSelection(true, s_psel); });
        std::string sel;
        for (int i = 0; i < pfli->crun; ++i) {
            EXPECT_TRUE(FWholeUtf8(RunText(pfli, i))) << "line " << ln << " run " << i;
            if (pfli->rgrun[i].grf & grfRunSelected)
                sel += RunText(pfli, i);
        }
        EXPECT_EQ(sel, ln == 0 ? "\xC3\xA9\xE2\x82\xAC y " : "\xE2\x82\xAC") << ln;
        CheckInvariants(pfli, "line " + std::to_string(ln));
    }
    FreePv(s_psel);
}
