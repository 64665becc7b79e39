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
#include "shell/dta.h"
#include "symbols/tgl.h"
#include "toolbox/erc.h"
#include "toolbox/font.h"
#include "toolbox/heap.h"
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// ---- A font double: fixed widths (blank 8, "W" 10, every other byte 7), ascent 10, descent 3;
// italic fonts overhang by 2; every UTF-8 sequence is 9 wide. ----

std::map<int, FontInfo> g_fonts;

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
void CollectDeclsDouble(Doc*, int32_t)
{
    for (int i = 0; i < g_cDeclsOffered; ++i)
        if (!FormatAddDeclaration(2 * i, 1, 40))
            g_cDeclsRefused++;
}

std::string g_szLinkFile = "t.c";
int RefLinkDouble(Doc*, int32_t, int ich, const char*, int, FormatLinkTarget* plink)
{
    if (plink) {
        plink->ln = ich;
        snprintf(plink->szFile, sizeof(plink->szFile), "%s", g_szLinkFile.c_str());
    }
    return 53;
}

int g_lnFolded = -1;
int HiddenDouble(const OutlineState*, int32_t ln) { return ln == g_lnFolded ? 5 : 0; }

// ---- Dumps ----

std::string Hex(uint32_t co)
{
    char sz[16];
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
    if (pfli->fDrawOps)
        os << " | guide " << XOfPointOp(pfli->rgop[pfli->cop + 2]);
    return os.str();
}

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
    pdoc->ilang = ilang;
    pdoc->lang = PlangInSlot(ilang);
    return pdoc;
}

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

class FormatTest : public ::testing::Test {
protected:
    DisplayOptions optsSaved;
    std::vector<int> rgstyUser;
    void SetUp() override
    {
        if (!PlangInSlot(1)) {
            ASSERT_TRUE(FCreateBuiltinLangs());
        }
        ASSERT_TRUE(ResetStyleSheet());   // the default colours the dumps hold
        if (CDocTypes() == 0)
            SetDefaultDocTypes();
        optsSaved = DisplayOpts();
        DisplayOpts().AliasOperators = 1;
        DisplayOpts().Comments = 1;
        SetFormatFontHooks(&fontsDouble);
        FormatResetCache();
    }
    void TearDown() override
    {
        for (auto it = rgstyUser.rbegin(); it != rgstyUser.rend(); ++it)
            DeleteCurUserStyle(*it);
        while (FormatPassActive())
            FormatEnd();
        DisplayOpts() = optsSaved;
        SetFormatFontHooks(nullptr);
        SetFormatSymbolHooks(nullptr);
        SetOutlineHiddenHook(nullptr);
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
        FormatBegin(pdoc, fliModeScreen, nullptr, false);
        if (pfnSettings)
            pfnSettings();
        FormatDocLine(ln);
        FormatEnd();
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

void CheckGolden(const std::string& got, const char* szGolden)
{
    std::string path = SzTestData(std::string("display/") + szGolden);
    if (getenv("COR_UPDATE_GOLDEN")) {
        ASSERT_TRUE(FWriteWholeFile(path, got));
        return;
    }
    std::string want;
    ASSERT_TRUE(FReadWholeFile(path, &want)) << path;
    std::istringstream sg(got), sw(want);
    std::string lg, lw;
    int iline = 1;
    while (std::getline(sw, lw)) {
        if (!lw.empty() && lw.back() == '\r')
            lw.pop_back();
        ASSERT_TRUE(std::getline(sg, lg)) << szGolden << ": output ends before line " << iline;
        ASSERT_EQ(lg, lw) << szGolden << " line " << iline;
        ++iline;
    }
    EXPECT_FALSE(std::getline(sg, lg)) << szGolden << ": output goes on after line " << iline;
}

TEST_F(FormatTest, GoldenDumpsOfACFileUnderBothFontsAndLineEnds)
{
    std::string text;
    ASSERT_TRUE(FReadWholeFile(SzTestData("display/format.c"), &text));
    ASSERT_EQ(text.find('\r'), std::string::npos);
    std::string crlf;
    for (char ch : text)
        crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);

    std::string dumpDouble = DumpFile(text, 1);
    CheckGolden(dumpDouble, "format.c.fixed");
    EXPECT_EQ(DumpFile(crlf, 1), dumpDouble);

    SetFormatFontHooks(nullptr);
    std::string dumpReal = DumpFile(text, 1);
    CheckGolden(dumpReal, "format.c.consolas");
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

TEST_F(FormatTest, SubstitutionTakesWholeTokensAndFollowsTheLanguage)
{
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
}

TEST(FormatShadow, OffsetGrowsWithTheFontSize)
{
    const int rg[][2] = {{0, 0}, {27, 0}, {28, 1}, {79, 1}, {160, 2}, {400, 5}};
    for (const auto& c : rg)
        EXPECT_EQ(ShadowOffsetOfSize(c[0]), c[1]) << c[0];
}

// ---- Limits ----

TEST_F(FormatTest, LongLinesManyTokensAndEmptyLines)
{
    std::string s4091;
    while (s4091.size() < 4091)
        s4091 += "a b ";
    s4091.resize(4091);
    std::string s4092 = s4091 + "c";
    std::string sTokens;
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
    text.resize(text.size() - 2);
    DocPtr pdocShort = PdocOfText(text, 1);
    ASSERT_EQ(pdocShort->cln, 100000);
    EXPECT_STREQ(FormatLineNumberFormat(pdocShort.get()), "%5u: ");
}

TEST_F(FormatTest, DeclarationsAndLinksStopAtTheirLimits)
{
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
    EXPECT_EQ(raw.substr(0, 22), "<a href=\"t.c#LN0\"></a>");

    // Long file names: the raw buffer never overflows, links that would not fit are refused,
    // and the name is escaped.
    g_szLinkFile = std::string(200, 'f') + " #%&\"<>";
    pfli = Format(pdocRefs.get(), 0, [] { FormatSetHtml(true, true, nullptr, "t.c", ""); });
    EXPECT_LE(pfli->cbHtmlRaw, cbFliHtmlRaw);
    EXPECT_GT(pfli->clink, 0);
    EXPECT_LT(pfli->clink, 100);
    raw.assign(pfli->rgbHtmlRaw, pfli->cbHtmlRaw);
    EXPECT_NE(raw.find("%20%23%25&amp;&quot;&lt;&gt;#LN0\">"), std::string::npos) << raw.substr(0, 300);
    g_szLinkFile = "t.c";
}

TEST_F(FormatTest, AFoldedBlockShowsItsMarkerAndSkipsItsLines)
{
    SetOutlineHiddenHook(HiddenDouble);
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
    FHeapReserve();
    EXPECT_EQ(plang, nullptr);
    EXPECT_TRUE(FormatPassRefused());
    EXPECT_EQ(FormatPassDepth(), 2);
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
    int cchDisplay = 0, cglyph = 0;
    for (int i = 0; i < pfli->crun; ++i) {
        cchDisplay += pfli->rgrun[i].cchDisplay;
        cglyph += pfli->rgrun[i].cglyph;
    }
    ASSERT_LE(pfli->crun, cFliRunsMax) << what;
    ASSERT_LE(cchDisplay, pfli->slnDisplay.cch) << what;
    ASSERT_EQ(cglyph, pfli->cdx) << what;
    ASSERT_LT(pfli->cop, cFliOpsMax) << what;
    ASSERT_EQ(pfli->rgop[pfli->cop].code, fopEnd) << what;
    int cchOps = 0, cglyphOps = 0, dx = 0;
    for (int i = 0; i < pfli->cop; ++i)
        if (pfli->rgop[i].code == fopText) {
            cchOps += CchOfTextOp(pfli->rgop[i]);
            cglyphOps += CglyphOfTextOp(pfli->rgop[i]);
        } else if (pfli->rgop[i].code == fopExtraAdvance) {
            dx += static_cast<int>(pfli->rgop[i].value);
        }
    ASSERT_EQ(cchOps, cchDisplay) << what;
    ASSERT_EQ(cglyphOps, pfli->cdx) << what;
    for (int i = 0; i < pfli->cdx; ++i)
        dx += pfli->rgdx[i];
    ASSERT_EQ(dx, pfli->dxTotal) << what;
    ASSERT_GT(pfli->dyLine, 0) << what;
    ASSERT_EQ(pfli->cchConsumed + pfli->cchLeft, std::max(0, pfli->cchSourceLine - pfli->ichFirst)) << what;
}

}  // namespace

TEST_F(FormatTest, RandomLinesAndSettingsKeepTheRecordWhole)
{
    uint32_t seed = 12345;
    auto rnd = [&](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    const char* rgszPiece[] = {"int", " ", "\t", "/*", "*/", "//", "\"", "'", "!=", "->", "=", "(", ")", "{", "}",
                               "0x1f", "name", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\\", ";", "  ", "$x$",
                               "//1 ", "\xFF", "#if 0", "\x01"};
    std::vector<std::string> lines;
    for (int i = 0; i < 60; ++i) {
        std::string line;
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
