// Symbol styles of formatted lines: golden run dumps of a C++ and a Java file in a project,
// declaration styles, the limits of a line's declarations, locals and goto arrows, calls and
// members by the options, lambda captures, other projects' files, HTML link targets and the
// declaration scan of lines without declarations.
#include <gtest/gtest.h>
#include "docfixture.h"
#include "projfixture.h"
#include "testutil.h"
#include "display/fli.h"
#include "display/format.h"
#include "display/formatstate.h"
#include "display/formatsym.h"
#include "display/stylesheet.h"
#include "doc/doclang.h"
#include "doc/doclines.h"
#include "extras/htmlsave.h"
#include "lang/langman.h"
#include "lang/parse.h"
#include "shell/applyopts.h"
#include "shell/config.h"
#include "shell/dta.h"
#include "symbols/lookup.h"
#include "symbols/tag.h"
#include "symbols/tagctx.h"
#include "symbols/tgl.h"
#include "symbols/ttm.h"
#include "toolbox/erc.h"
#include <climits>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int ilangC = 1, ilangCpp = 3, ilangJava = 7;

std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream is(text);
    std::string l;
    while (std::getline(is, l)) {
        if (!l.empty() && l.back() == '\r')
            l.pop_back();
        lines.push_back(l);
    }
    return lines;
}

// An open, parsed document of a file under a made-up path, in project iproj (-1 none).
DocPtr PdocParsedIn(int ilang, const char* szPath, const std::vector<std::string>& lines, int32_t iproj = -1)
{
    DocPtr pdoc = PdocFromLines(lines);
    if (!pdoc)
        return pdoc;
    DocSetLang(pdoc.get(), ilang);
    EXPECT_TRUE(FDocSetPath(pdoc.get(), szPath));
    DocSetScratch(pdoc.get(), false);
    pdoc->iproj = iproj;
    EXPECT_TRUE(FParseDoc(pdoc.get(), false, false));
    return pdoc;
}

std::string RunText(const Fli* pfli, int irun)
{
    return std::string(pfli->slnDisplay.rgch + IchDisplayOfRun(pfli, irun), pfli->rgrun[irun].cchDisplay);
}

// The style of the nth text run showing exactly sz, -1 when there is none.
int StyleOf(const Fli* pfli, const char* sz, int nth = 0)
{
    for (int i = 0; i < pfli->crun; ++i)
        if (KindOfRun(pfli->rgrun[i]) == runkText && RunText(pfli, i) == sz && nth-- == 0)
            return pfli->rgrun[i].style;
    return -1;
}

// The line's runs: [text]style, link runs as <a n> and </a>.
std::string Runs(const Fli* pfli)
{
    std::string s;
    for (int i = 0; i < pfli->crun; ++i) {
        const FliRun& r = pfli->rgrun[i];
        if (KindOfRun(r) == runkLinkStart)
            s += " <a>";
        else if (KindOfRun(r) == runkLinkEnd)
            s += " </a>";
        else if (KindOfRun(r) == runkText && r.cchDisplay > 0 &&
                 RunText(pfli, i).find_first_not_of(" \t") != std::string::npos)
            s += " [" + RunText(pfli, i) + "]" + std::to_string(r.style) + (r.cchSource == 0 ? "+" : "");
    }
    return s;
}

class FormatSymTest : public ::testing::Test {
protected:
    DisplayOptions optsSaved;
    int32_t iprojSaved = -1;
    void SetUp() override
    {
        ResetConfigurationDefaults();
        if (!PlangInSlot(1)) {
            ASSERT_TRUE(FCreateBuiltinLangs());
        }
        ASSERT_TRUE(ResetStyleSheet());
        if (CDocTypes() == 0)
            SetDefaultDocTypes();
        InitTypeSets();
        FormatInitTypeMasks();
        MissingCacheFree();
        MemberTypeCacheFree();
        SdbcFlushLookupCaches();
        optsSaved = DisplayOpts();
        iprojSaved = iprojCurrent;
        FormatResetCache();
    }
    void TearDown() override
    {
        while (FormatPassActive())
            FormatEnd();
        DisplayOpts() = optsSaved;
        iprojCurrent = iprojSaved;
        SetFormatLookupForTest(nullptr);
        MissingCacheFree();
        MemberTypeCacheFree();
        FormatResetCache();
        ErcClear();
    }
    // Formats one line in a fresh screen pass (fMono: mono font view).
    static const Fli* Format(Doc* pdoc, int32_t ln, bool fMono = false)
    {
        FormatBegin(pdoc, fliModeScreen, nullptr, fMono);
        FormatDocLine(ln);
        FormatEnd();
        return PfliCur();
    }
    static int32_t LineOfText(Doc* pdoc, const char* sz)
    {
        for (int32_t ln = 0; ln < pdoc->cln; ++ln)
            if (LineOf(pdoc, ln).find(sz) != std::string::npos)
                return ln;
        ADD_FAILURE() << sz << " is on no line";
        return 0;
    }
};

// Every line in one pass, as a window paints them.
std::string DumpStyles(Doc* pdoc)
{
    std::string s;
    FormatBegin(pdoc, fliModeScreen, nullptr, false);
    for (int32_t ln = 0; ln < pdoc->cln; ++ln) {
        FormatDocLine(ln);
        s += std::to_string(ln) + ":" + Runs(PfliCur()) + "\n";
    }
    FormatEnd();
    return s;
}

class FixtureProject {
public:
    TempDir dir;
    TestProject proj{dir.Path(), dir.Path()};
};

TEST_F(FormatSymTest, GoldenStyleDumpsOfACppAndAJavaFileInTheirProjects)
{
    struct Case {
        const char* szFile;
        int ilang;
        const char* szGolden;
    } rgcase[] = {{"sym.cpp", ilangCpp, "sym.cpp.styles"}, {"Shapes.java", ilangJava, "Shapes.java.styles"}};
    for (const Case& c : rgcase) {
        FixtureProject fp;
        ASSERT_TRUE(fp.proj.FOk());
        iprojCurrent = fp.proj.iproj;
        std::string text;
        ASSERT_TRUE(FReadWholeFile(SzTestData(std::string("display/") + c.szFile), &text));
        std::string path = fp.dir / c.szFile;
        fp.proj.Add(path);
        DocPtr pdoc = PdocParsedIn(c.ilang, path.c_str(), SplitLines(text), fp.proj.iproj);
        ASSERT_TRUE(pdoc);
        std::string dump = DumpStyles(pdoc.get());
        CheckGoldenFile(dump, std::string("display/") + c.szGolden);
        // Each line formatted alone, with every cache fresh, comes out the same.
        std::vector<std::string> lines = SplitLines(dump);
        for (int32_t ln = 0; ln < pdoc->cln; ++ln)
            EXPECT_EQ(std::to_string(ln) + ":" + Runs(Format(pdoc.get(), ln)), lines[static_cast<size_t>(ln)]) << c.szFile;
        iprojCurrent = iprojSaved;
    }
}

TEST_F(FormatSymTest, DeclarationAndReferenceStylesByType)
{
    std::string text;
    ASSERT_TRUE(FReadWholeFile(SzTestData("display/sym.cpp"), &text));
    DocPtr pdoc = PdocParsedIn(ilangCpp, "C:\\fix\\sym.cpp", SplitLines(text));
    ASSERT_TRUE(pdoc);
    struct Case {
        const char* szLine;   // the first line holding it
        const char* szTok;
        int nth;
        int style;
    } rgcase[] = {
        {"int Add(int a, int b)\xff", "Add", 0, 34},   // a function (the definition, not the prototype)
        {"int Add(int a, int b)\xff", "a", 0, 82},     // a parameter
        {"void Move(", "Move", 0, 45},                 // a prototype in a class
        {"void Point::Move", "Move", 0, 32},           // a method
        {"int sum =", "sum", 0, 30},                   // a local
        {"template <typename T>", "T", 0, 20},         // a template parameter
        {"int sum =", "a", 0, 21},                     // a parameter referred to
        {"return Twice(sum)", "sum", 0, 14},           // a local referred to
        {"#define SQUARE", "SQUARE", 0, 35},
        {"pt.x = SQUARE", "SQUARE", 0, 54},           // a call of a macro, looked up
        {"g_count = g_count", "Red", 0, 65},
        {"g_count = g_count", "g_count", 1, 58},
        {"enum Color", "Color", 0, 42},
        {"enum Color", "Green", 0, 43},
    };
    for (const Case& c : rgcase) {
        std::string want = c.szLine;
        bool fLast = !want.empty() && want.back() == '\xff';
        if (fLast)
            want.pop_back();
        int32_t ln = -1;
        for (int32_t l = 0; l < pdoc->cln; ++l)
            if (LineOf(pdoc.get(), l).find(want) != std::string::npos && (ln < 0 || fLast))
                ln = l;
        ASSERT_GE(ln, 0) << want;
        const Fli* pfli = Format(pdoc.get(), ln);
        EXPECT_EQ(StyleOf(pfli, c.szTok, c.nth), c.style) << want << " / " << c.szTok << "\n" << Runs(pfli);
    }
    // A type outside the table has no reference style.
    struct TypeCase {
        int tt;
        int style;
    } rgtype[] = {{-1, 0}, {0, 53}, {16, 69}, {31, 0}, {62, 62}, {63, 0}, {255, 0}};
    for (const TypeCase& c : rgtype)
        EXPECT_EQ(RefStyleOfType(c.tt), c.style) << c.tt;
}

// The band goes above a function declared on the line once its lines of code pass 4, while the
// display record has it on; the overview's setter turns it off for its pass.
TEST_F(FormatSymTest, TheMetricsBandGoesAboveALongFunctionWhileTheDisplayRecordHasIt)
{
    std::vector<std::string> lines = {"int shortf(int a)", "{", "    return a;", "}", "int longf(int a)", "{"};
    for (int i = 0; i < 8; ++i)
        lines.push_back("    a += " + std::to_string(i) + ";");
    lines.insert(lines.end(), {"    return a;", "}", "int x;"});
    DocPtr pdoc = PdocParsedIn(ilangC, "C:\\fix\\band.c", lines);
    ASSERT_TRUE(pdoc);
    int iLong = -1;
    ASSERT_TRUE(FTglFindName(pdoc->tgl, "longf", 255, &iLong));
    const Tgle* peLong = PtgleAt(pdoc->tgl, iLong);
    ASSERT_GT(peLong->metrics[0] >> 16, 4u) << "the parser counts the function's lines";
    int iShort = -1;
    ASSERT_TRUE(FTglFindName(pdoc->tgl, "shortf", 255, &iShort));
    ASSERT_LE(PtgleAt(pdoc->tgl, iShort)->metrics[0] >> 16, 4u);
    struct Case {
        int fOption;
        bool fOverview;   // the pass turns the band off after it began, as an overview view's does
        int32_t ln;
        bool fBand;
    } rgcase[] = {
        {1, false, 4, true}, {1, false, 0, false}, {1, false, 7, false}, {1, false, 16, false},
        {1, true, 4, false}, {0, false, 4, false}, {0, false, 0, false},
    };
    for (const Case& c : rgcase) {
        SCOPED_TRACE(testing::Message() << "option " << c.fOption << " overview " << c.fOverview << " line " << c.ln);
        DisplayOpts().fMetricsBand = c.fOption;
        FormatBegin(pdoc.get(), fliModeScreen, nullptr, false);
        if (c.fOverview)
            FormatSetMetricsBand(false);
        FormatDocLine(c.ln);
        const Fli* pfli = PfliCur();
        EXPECT_EQ(pfli->fBand, c.fBand);
        if (c.fBand) {
            EXPECT_GT(pfli->dyBand, 0);
            EXPECT_EQ(pfli->dyLine, pfli->dyBand + pfli->dyAbove + pfli->dyBelow + pfli->dyAscent + pfli->dyDescent);
            EXPECT_EQ(pfli->rgmetric[0], peLong->metrics[0]);
            EXPECT_EQ(pfli->rgmetric[1], peLong->metrics[1]);
        } else {
            EXPECT_EQ(pfli->dyBand, 0);
        }
        FormatEnd();
    }
    // Applying the record turns it on again: it is not stored.
    DisplayOpts().fMetricsBand = 0;
    ApplyDisplayOptions();
    EXPECT_EQ(DisplayOpts().fMetricsBand, 1);
}

// A symbol list made by hand: what the parser records is the test's to choose.
DocPtr PdocWithVariables(int ilang, const std::string& line, const std::vector<std::pair<std::string, int>>& vars)
{
    DocPtr pdoc = PdocFromLines({line});
    if (!pdoc)
        return pdoc;
    DocSetLang(pdoc.get(), ilang);
    Tgl* ptgl = TglNew(pdoc.get());
    EXPECT_TRUE(ptgl);
    for (const auto& v : vars)
        EXPECT_EQ(TglAddSymbol(ptgl, ttVariable, v.first.c_str(), static_cast<int>(v.first.size()), 0, v.second, 0,
                               v.second + static_cast<int>(v.first.size()), 0, v.second, true),
                  1);
    TglSetState(ptgl, tglParsed);
    pdoc->tgl = ptgl;
    return pdoc;
}

TEST_F(FormatSymTest, TwiceDeclaredNamesTheSixtyFirstAndAWrongColumn)
{
    // Both columns of a name declared twice.
    DocPtr pdocTwice = PdocWithVariables(ilangC, "int v; int v;", {{"v", 4}, {"v", 11}});
    ASSERT_TRUE(pdocTwice);
    const Fli* pfli = Format(pdocTwice.get(), 0);
    EXPECT_EQ(StyleOf(pfli, "v", 0), 40) << Runs(pfli);
    EXPECT_EQ(StyleOf(pfli, "v", 1), 40) << Runs(pfli);

    // 61 names declared on one line: the 61st keeps the classifier's style (references off, or
    // the lookup would find the name's own declaration).
    DisplayOpts().RefsToNonFunctionLocals = 0;
    std::string line;
    std::vector<std::pair<std::string, int>> vars;
    for (int i = 0; i < 61; ++i) {
        std::string name = "n" + std::to_string(100 + i);
        vars.push_back({name, static_cast<int>(line.size())});
        line += name + " ";
    }
    DocPtr pdocMany = PdocWithVariables(ilangC, line, vars);
    ASSERT_TRUE(pdocMany);
    pfli = Format(pdocMany.get(), 0);
    EXPECT_EQ(StyleOf(pfli, "n100"), 40);
    EXPECT_EQ(StyleOf(pfli, "n159"), 40);
    EXPECT_EQ(StyleOf(pfli, "n160"), 0) << Runs(pfli);
    DisplayOpts().RefsToNonFunctionLocals = 1;

    // A recorded column that does not hold the name (off by some, past the line's end, far past
    // it, negative, inside a multi-byte character): the name is found in the line.
    for (int ich : {2, 40, INT_MAX, INT_MAX - 1, -3, INT_MIN, 6}) {
        DocPtr pdocMoved = PdocFromLines({"int /*\xC3\xA9*/ ww;"});
        ASSERT_TRUE(pdocMoved);
        DocSetLang(pdocMoved.get(), ilangC);
        Tgl* ptgl = TglNew(pdocMoved.get());
        ASSERT_TRUE(ptgl);
        EXPECT_EQ(TglAddSymbol(ptgl, ttVariable, "ww", 2, 0, 0, 0, 0, 0, ich, true), 1);
        TglSetState(ptgl, tglParsed);
        pdocMoved->tgl = ptgl;
        pfli = Format(pdocMoved.get(), 0);
        EXPECT_EQ(StyleOf(pfli, "ww"), 40) << ich << Runs(pfli);
    }
}

const std::vector<std::string> linesGoto = {
    "int count(int lim)",   // 0
    "{",                    // 1
    "    int n = 0;",       // 2
    "again:",               // 3
    "    n = n + 1;",       // 4
    "    if (n < lim)",     // 5
    "        goto again;",  // 6
    "    goto done;",       // 7
    "done:",                // 8
    "    return n;",        // 9
    "}",                    // 10
};

TEST_F(FormatSymTest, LocalsLabelsAndTheirGotoArrows)
{
    DocPtr pdoc = PdocParsedIn(ilangC, "C:\\fix\\goto.c", linesGoto);
    ASSERT_TRUE(pdoc);
    const Fli* pfli = Format(pdoc.get(), 4);
    EXPECT_EQ(StyleOf(pfli, "n", 0), 14) << Runs(pfli);
    EXPECT_EQ(StyleOf(pfli, "n", 1), 14);
    EXPECT_EQ(StyleOf(Format(pdoc.get(), 5), "lim"), 21) << Runs(PfliCur());

    struct Case {
        bool fAnnot;
        bool fMono;
        int32_t ln;
        const char* szRuns;
    } rgcase[] = {
        {true, false, 6, " [goto]7 [\xE2\x86\x91]19+ [again]69 [;]3"},
        {true, false, 7, " [goto]7 [\xE2\x86\x93]19+ [done]69 [;]3"},
        {false, false, 6, " [goto]7 [again]69 [;]3"},
        {true, true, 7, " [goto]7 [done]69 [;]3"},
    };
    for (const Case& c : rgcase) {
        DisplayOpts().AnnotGoto = c.fAnnot;
        pfli = Format(pdoc.get(), c.ln, c.fMono);
        std::string runs = Runs(pfli);
        EXPECT_EQ(runs, c.szRuns) << c.fAnnot << c.fMono << c.ln;
    }
}

const std::vector<std::string> linesCalls = {
    "#define MAC(x) (x)",                    // 0
    "struct S { int m; int go(); };",        // 1
    "int known(int);",                       // 2
    "void use(struct S* p, struct S o)",     // 3
    "{",                                     // 4
    "    zz(1); MAC(2); known(3);",          // 5
    "    p->m = p->zz + o.go();",            // 6
    "}",                                     // 7
};

TEST_F(FormatSymTest, CallsAndMembersFollowTheOptions)
{
    DocPtr pdoc = PdocParsedIn(ilangC, "C:\\fix\\calls.c", linesCalls);
    ASSERT_TRUE(pdoc);
    struct Case {
        bool fNonLocals, fQualifyFunctions, fQualifyMembers;
        int zz, mac, known, m, pzz, go;
    } rgcase[] = {
        // Unqualified calls take the function style at once, macros included; qualified members
        // are looked up in the type of p and o (go is a method prototype there, zz nothing).
        {true, false, true, 53, 53, 53, 70, 0, 89},
        // Qualified calls: looked up, unknown names keep their style.
        {true, true, true, 0, 54, 66, 70, 0, 89},
        // Unqualified members take fixed styles whatever they name.
        {true, true, false, 0, 54, 66, 70, 70, 64},
        // No references to non-locals: calls stay as classified.
        {false, true, false, 0, 0, 0, 70, 70, 64},
    };
    for (const Case& c : rgcase) {
        DisplayOpts().RefsToNonFunctionLocals = c.fNonLocals;
        DisplayOpts().QualifyFunctionRefs = c.fQualifyFunctions;
        DisplayOpts().QualifyMemberRefs = c.fQualifyMembers;
        MissingCacheFree();
        const Fli* pfli = Format(pdoc.get(), 5);
        std::string why = std::to_string(c.fNonLocals) + std::to_string(c.fQualifyFunctions) +
                          std::to_string(c.fQualifyMembers) + Runs(pfli);
        EXPECT_EQ(StyleOf(pfli, "zz"), c.zz) << why;
        EXPECT_EQ(StyleOf(pfli, "MAC"), c.mac) << why;
        EXPECT_EQ(StyleOf(pfli, "known"), c.known) << why;
        pfli = Format(pdoc.get(), 6);
        why += Runs(pfli);
        EXPECT_EQ(StyleOf(pfli, "m"), c.m) << why;
        EXPECT_EQ(StyleOf(pfli, "zz"), c.pzz) << why;
        EXPECT_EQ(StyleOf(pfli, "go"), c.go) << why;
    }
}

const std::vector<std::string> linesLambda = {
    "void h()",                 // 0
    "{",                        // 1
    "    int loc = 0;",         // 2
    "    auto k = []() {",      // 3
    "        return loc;",      // 4
    "    };",                   // 5
    "    auto l = [&]() {",     // 6
    "        return loc;",      // 7
    "    };",                   // 8
    "}",                        // 9
};

TEST_F(FormatSymTest, ALambdaSeesTheFunctionsLocalsOnlyThroughADefaultCapture)
{
    DocPtr pdoc = PdocParsedIn(ilangCpp, "C:\\fix\\lambda.cpp", linesLambda);
    ASSERT_TRUE(pdoc);
    EXPECT_EQ(StyleOf(Format(pdoc.get(), 4), "loc"), 0) << Runs(Format(pdoc.get(), 4));
    EXPECT_EQ(StyleOf(Format(pdoc.get(), 7), "loc"), 14) << Runs(Format(pdoc.get(), 7));
}

TEST_F(FormatSymTest, AHitInAnotherProjectsOpenFileNeedsTheSymbolPath)
{
    FixtureProject fpMine, fpOther;
    ASSERT_TRUE(fpMine.proj.FOk() && fpOther.proj.FOk());
    iprojCurrent = fpMine.proj.iproj;
    DocPtr pdocOther = PdocParsedIn(ilangC, (fpOther.dir / "other.c").c_str(), {"int elsewhere;"}, fpOther.proj.iproj);
    DocPtr pdocMine = PdocParsedIn(ilangC, (fpMine.dir / "mine.c").c_str(),
                                   {"void f(void)", "{", "    elsewhere = 1;", "}"}, fpMine.proj.iproj);
    ASSERT_TRUE(pdocOther && pdocMine);
    DisplayOpts().SearchProjectSymbolPath = 0;
    EXPECT_EQ(StyleOf(Format(pdocMine.get(), 2), "elsewhere"), 0) << Runs(PfliCur());
    DisplayOpts().SearchProjectSymbolPath = 1;
    MissingCacheFree();
    EXPECT_EQ(StyleOf(Format(pdocMine.get(), 2), "elsewhere"), 58) << Runs(PfliCur());
    // A file of the same project counts either way.
    pdocOther->iproj = fpMine.proj.iproj;
    DisplayOpts().SearchProjectSymbolPath = 0;
    MissingCacheFree();
    EXPECT_EQ(StyleOf(Format(pdocMine.get(), 2), "elsewhere"), 58) << Runs(PfliCur());
}

TEST_F(FormatSymTest, LinkTargetsAreRelativeToTheExportedFile)
{
    struct Case {
        const char* szTarget;
        const char* szFrom;
        const char* szWant;
    } rgcase[] = {
        {"C:\\fix\\src\\b.c", "C:\\fix\\src\\a.c", "b.c"},
        {"C:\\fix\\inc\\b.h", "C:\\fix\\src\\a.c", "../inc/b.h"},
        {"c:\\FIX\\inc\\deep\\b.h", "C:\\fix\\a.c", "inc/deep/b.h"},
        // Another drive or share: a file URL ("D:/" alone would be a URL scheme).
        {"D:\\lib\\b.h", "C:\\fix\\a.c", "file:///D:/lib/b.h"},
        {"\\\\srv\\share\\b.h", "C:\\fix\\a.c", "file://srv/share/b.h"},
        {"\\\\srv\\share\\inc\\b.h", "\\\\srv\\share\\src\\a.c", "../inc/b.h"},
        // Long-path forms are the paths they name.
        {"\\\\?\\C:\\fix\\inc\\b.h", "C:\\fix\\src\\a.c", "../inc/b.h"},
        {"C:\\fix\\inc\\b.h", "\\\\?\\c:\\fix\\src\\a.c", "../inc/b.h"},
        {"\\\\?\\UNC\\srv\\share\\b.h", "\\\\srv\\share\\a.c", "b.h"},
        {"\\\\?\\D:\\lib\\b.h", "C:\\fix\\a.c", "file:///D:/lib/b.h"},
        // Characters stay as they are (the href escapes them).
        {"C:\\fix\\a #%&'\"\\b.h", "C:\\fix\\a.c", "a #%&'\"/b.h"},
        {"C:\\fix\\b.h", "", "b.h"},
    };
    for (const Case& c : rgcase) {
        char sz[256];
        ASSERT_TRUE(HtmlLinkTarget(c.szTarget, c.szFrom, sz, sizeof(sz))) << c.szTarget;
        EXPECT_STREQ(sz, c.szWant);
    }
    char szSmall[4];
    EXPECT_FALSE(HtmlLinkTarget("C:\\fix\\long.c", "C:\\other\\a.c", szSmall, sizeof(szSmall)));
    EXPECT_STREQ(szSmall, "");

    // An HTML pass with links: a reference to a symbol of another file of the project.
    FixtureProject fp;
    ASSERT_TRUE(fp.proj.FOk());
    iprojCurrent = fp.proj.iproj;
    std::string pathDecl = fp.dir / "in #%&'\\decl.c";
    std::string pathUse = fp.dir / "src\\use.c";
    DocPtr pdocDecl = PdocParsedIn(ilangC, pathDecl.c_str(), {"", "int shared;"}, fp.proj.iproj);
    DocPtr pdocUse = PdocParsedIn(ilangC, pathUse.c_str(), {"void f(void)", "{", "    shared = 2;", "}"},
                                  fp.proj.iproj);
    ASSERT_TRUE(pdocDecl && pdocUse);
    FormatBegin(pdocUse.get(), fliModeScreen, nullptr, false);
    FormatSetHtml(true, true, nullptr, pathUse.c_str(), ".html");
    FormatDocLine(2);
    const Fli* pfli = PfliCur();
    ASSERT_EQ(pfli->clink, 1) << Runs(pfli);
    EXPECT_EQ(pfli->rglink[0].ln, 1);
    EXPECT_STREQ(pfli->rglink[0].szFile, "../in #%&'/decl.c");
    EXPECT_NE(Runs(pfli).find("<a> [shared]58 </a>"), std::string::npos) << Runs(pfli);
    std::string raw(pfli->rgbHtmlRaw, static_cast<size_t>(pfli->cbHtmlRaw));
    EXPECT_NE(raw.find("<a href=\"../in%20%23%25&amp;'/decl.c.html#LN1\">"), std::string::npos) << raw;
    FormatEnd();
}

TEST_F(FormatSymTest, ARunOfLinesWithoutDeclarationsIsScannedOnce)
{
    std::vector<std::string> lines = {"int first;"};
    for (int i = 0; i < 20; ++i)
        lines.push_back("/* nothing declared here */");
    lines.push_back("int last;");   // 21
    DocPtr pdoc = PdocParsedIn(ilangC, "C:\\fix\\run.c", lines);
    ASSERT_TRUE(pdoc);
    int cScans = CFormatDeclScans();
    FormatBegin(pdoc.get(), fliModeScreen, nullptr, false);
    for (int32_t ln = 0; ln < pdoc->cln; ++ln) {
        FormatDocLine(ln);
        if (ln == 0 || ln == 21) {
            EXPECT_EQ(StyleOf(PfliCur(), ln == 0 ? "first" : "last"), 40) << ln;
        }
    }
    // Line 0 bounds the run 1-20 by the next declaring line, 21 the rest: two scans.
    EXPECT_EQ(CFormatDeclScans() - cScans, 2);
    // Out of order: the first line of the run scans once, the others of it not at all, and the
    // declaring line is found again.
    FormatDocLine(10);
    FormatDocLine(15);
    FormatDocLine(1);
    EXPECT_EQ(CFormatDeclScans() - cScans, 3);
    FormatDocLine(0);
    EXPECT_EQ(StyleOf(PfliCur(), "first"), 40);
    FormatEnd();
    EXPECT_EQ(CFormatDeclScans() - cScans, 4);
}

// Replaces line ln by sz (a CR in sz splits it; null deletes the line) and parses again.
void EditAndReparse(Doc* pdoc, int32_t ln, const char* sz)
{
    bool fDelete = !sz && pdoc->cln > 1;
    int32_t lnEnd = fDelete && ln + 1 < pdoc->cln ? ln + 1 : ln;
    int ichEnd = lnEnd > ln ? 0 : static_cast<int>(LineOf(pdoc, ln).size());
    int ichStart = 0;
    int32_t lnStart = ln;
    if (fDelete && lnEnd == ln) {   // the last line goes with the line end before it
        lnStart = ln - 1;
        ichStart = static_cast<int>(LineOf(pdoc, ln - 1).size());
    }
    std::string text = sz ? sz : "";
    ASSERT_TRUE(FDocReplaceRangeWithText(pdoc, lnStart, ichStart, lnEnd, ichEnd, text.c_str(),
                                         static_cast<int>(text.size()), nullptr));
    ASSERT_TRUE(FParseDoc(pdoc, false, false));
}

TEST_F(FormatSymTest, EditsAndReparsesInsideAPassStyleLinesAsTheyAreFormattedAlone)
{
    const std::vector<std::string> lines = {
        "int g;",              // 0
        "/* a */",             // 1
        "/* b */",             // 2
        "void f(int p)",       // 3
        "{",                   // 4
        "    int x = p;",      // 5
        "    x = g + p;",      // 6
        "}",                   // 7
        "/* c */",             // 8
    };
    DocPtr pdoc = PdocParsedIn(ilangC, "C:\\fix\\edits.c", lines);
    ASSERT_TRUE(pdoc);
    // The line as a fresh pass formats it (a nested pass: the outer one goes on after it).
    auto alone = [&](int32_t ln) {
        FormatBegin(pdoc.get(), fliModeScreen, nullptr, false);
        FormatDocLine(ln);
        std::string runs = Runs(PfliCur());
        FormatEnd();
        return runs;
    };
    FormatBegin(pdoc.get(), fliModeScreen, nullptr, false);
    // Lines 1 and 2 are known to declare nothing, then 2 comes to declare h; the function's
    // locals, known at line 6, move down with an inserted line, then lose x.
    struct Step {
        int32_t ln;
        const char* szEdit;   // null: no edit
        int32_t lnFormat;
        const char* szTok;
        int style;
    } rgstep[] = {
        {1, nullptr, 1, nullptr, 0},
        {6, nullptr, 6, "x", 14},
        {2, "int h;", 2, "h", 40},
        {0, "int g;\r", 7, "x", 14},
        {6, "    int y = p;", 7, "x", 0},
        {6, "    int x = p;", 7, "g", 58},
    };
    for (const Step& st : rgstep) {
        if (st.szEdit)
            EditAndReparse(pdoc.get(), st.ln, st.szEdit);
        FormatDocLine(st.lnFormat);
        std::string runs = Runs(PfliCur());
        if (st.szTok) {
            EXPECT_EQ(StyleOf(PfliCur(), st.szTok), st.style) << st.lnFormat << runs << "\n" << TextOf(pdoc.get());
        }
        EXPECT_EQ(runs, alone(st.lnFormat)) << st.lnFormat;
    }

    // Random edits and lines: no crash, and every line as it comes alone.
    const char* rgszPool[] = {"int h;", "/* d */", "    x = h + g;", "void k(void) { int y; y = 1; }", "", "int x;",
                              "}", "{", "    goto out; out: ;", "    int z = x; z = p;", "void f(int p)", nullptr,
                              "struct S { int m; } s; s.m = g;", "\r"};
    std::mt19937 rng(62);
    for (int i = 0; i < 300 && !HasFatalFailure(); ++i) {
        int32_t ln = static_cast<int32_t>(rng() % static_cast<uint32_t>(pdoc->cln));
        if (rng() % 3 == 0) {
            EditAndReparse(pdoc.get(), ln, rgszPool[rng() % (sizeof(rgszPool) / sizeof(rgszPool[0]))]);
            continue;
        }
        FormatDocLine(ln);
        std::string runs = Runs(PfliCur());
        ASSERT_EQ(runs, alone(ln)) << "step " << i << " line " << ln << "\n" << TextOf(pdoc.get());
    }
    FormatEnd();
}

TEST_F(FormatSymTest, ANameAskedAgainInItsFunctionIsLookedUpOnce)
{
    DocPtr pdoc = PdocParsedIn(ilangC, "C:\\fix\\again.c",
                               {"int g;", "void f(void)", "{", "    g = g + zz;", "    g = zz;", "}", "int h = g;"});
    ASSERT_TRUE(pdoc);
    int cLookups = CFormatDbLookups();
    FormatBegin(pdoc.get(), fliModeScreen, nullptr, false);
    FormatDocLine(3);
    FormatDocLine(4);
    EXPECT_EQ(StyleOf(PfliCur(), "g"), 58) << Runs(PfliCur());
    EXPECT_EQ(StyleOf(PfliCur(), "zz"), 0);
    EXPECT_EQ(CFormatDbLookups() - cLookups, 2);   // g and zz, once each
    // Outside the function the name is asked again.
    FormatDocLine(6);
    EXPECT_EQ(StyleOf(PfliCur(), "g"), 58) << Runs(PfliCur());
    EXPECT_EQ(CFormatDbLookups() - cLookups, 3);
    FormatEnd();
}

}  // namespace
