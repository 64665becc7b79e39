// symtree_test.cpp: the symbol tree model of the symbol windows: what is listed, at which level,
// in which order, marked how, and how a build gives up.
#include <gtest/gtest.h>
#include "docfixture.h"
#include "testutil.h"
#include "doc/docload.h"
#include "doc/docsave.h"
#include "doc/doclang.h"
#include "lang/parse.h"
#include "search/find.h"
#include "search/tgv.h"
#include "search/tw.h"
#include "symbols/lookup.h"
#include "symbols/tgl.h"
#include "toolbox/dlgalert.h"
#include "toolbox/erc.h"
#include "toolbox/rex.h"
#include "toolbox/util.h"
#include "toolbox/strings.h"
#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int ilangC = 1, ilangCpp = 3, ilangCs = 14, ilangPython = 22;

DocPtr PdocParsed(const std::string& text, int ilang)
{
    std::vector<std::string> lines;
    size_t i = 0;
    while (i <= text.size()) {
        size_t j = text.find('\n', i);
        if (j == std::string::npos)
            j = text.size();
        lines.push_back(text.substr(i, j - i));
        i = j + 1;
    }
    if (!lines.empty() && lines.back().empty())
        lines.pop_back();
    DocPtr pdoc = PdocFromLines(lines);
    if (!pdoc)
        return nullptr;
    DocSetLang(pdoc.get(), ilang);
    EXPECT_TRUE(FUpdateDocSymbols(pdoc.get(), false));
    return pdoc;
}

std::string FixtureText(const char* szName)
{
    std::string data;
    EXPECT_TRUE(FReadWholeFile(SzTestData(std::string("search/symtree/") + szName), &data)) << szName;
    std::string text;
    for (char c : data)
        if (c != '\r')
            text += c;
    return text;
}

Ttm TtmAllTypes()
{
    Ttm ttm;
    TtmSetAllBits(&ttm);
    return ttm;
}

// One row a line: level, icon, marks (B emphasised, * changed), text indented by its level.
std::string Dump(const Tgv& tgv)
{
    std::string s;
    for (int row = 0; row < CTgvRows(&tgv); ++row) {
        char sz[256];
        TwModelRowText(&tgv, row, nullptr, sz);
        const TgvEntry* pe = PtgvEntryOfRow(&tgv, row);
        char szLine[400];
        snprintf(szLine, sizeof szLine, "%d %2d %c%c %s%s\n", TgvRowLevel(&tgv, row), TwModelRowIcon(&tgv, row),
                 (pe->w & fTgvEmphasis) ? 'B' : '-', (pe->w & fTgvChanged) ? '*' : '-',
                 std::string(2 * TgvRowLevel(&tgv, row), ' ').c_str(), sz);
        s += szLine;
    }
    return s;
}

struct Model {
    Tgv tgv;
    Model() { TgvInit(&tgv, nullptr, nullptr, 0); }
    ~Model() { TgvFree(&tgv); }
    int Build(Doc* pdoc, uint32_t grf, const Ttm& ttm, const char* szFilter = nullptr, bool fInterruptible = false)
    {
        return TgvBuild(&tgv, &ttm, grf, pdoc, szFilter, fInterruptible);
    }
};

int RowNamed(const Tgv& tgv, const char* szName)
{
    for (int row = 0; row < CTgvRows(&tgv); ++row) {
        char sz[256];
        TwModelRowText(&tgv, row, nullptr, sz);
        if (strcmp(sz, szName) == 0)
            return row;
    }
    return -1;
}

}  // namespace

// The C fixture in each of the four orders: directives nest the functions between them, the
// stray #endif leaves the levels at 0, a macro inside a function takes its level, the long
// function and the containers stand out.
TEST(SymbolTreeModel, COrdersMatchGolden)
{
    DocPtr pdoc = PdocParsed(FixtureText("model.c"), ilangC);
    ASSERT_TRUE(pdoc);
    std::string got;
    for (int mode : {tgvSortName, tgvSortLine, tgvSortType, tgvSortSource}) {
        Model m;
        ASSERT_EQ(m.Build(pdoc.get(), (grfTgvDefault & ~maskTgvSort) | (uint32_t)mode, TtmAllTypes()), 1);
        EXPECT_TRUE(TgvValid(&m.tgv));
        EXPECT_EQ(TgvSortMode(&m.tgv), mode);
        got += "== order " + std::to_string(mode) + "\n" + Dump(m.tgv);
    }
    CheckGoldenFile(got, "search/symtree/model.c.rows");

    Model m;
    ASSERT_EQ(m.Build(pdoc.get(), grfTgvDefault, TtmAllTypes()), 1);
    int rowIf = RowNamed(m.tgv, "if defined(WIN32)");
    int rowWin = RowNamed(m.tgv, "win_only");
    int rowOther = RowNamed(m.tgv, "other_only");
    ASSERT_GE(rowIf, 0);
    ASSERT_GE(rowWin, 0);
    EXPECT_EQ(TgvRowLevel(&m.tgv, rowWin), TgvRowLevel(&m.tgv, rowIf) + 1);
    EXPECT_EQ(TgvRowLevel(&m.tgv, rowOther), TgvRowLevel(&m.tgv, rowIf) + 1);
    // The stray #endif takes the adjustment below 0: the levels after it stay at 0.
    EXPECT_EQ(TgvRowLevel(&m.tgv, RowNamed(m.tgv, "_helper")), 0);
    EXPECT_EQ(TgvRowLevel(&m.tgv, RowNamed(m.tgv, "zeta")), 0);
}

TEST(SymbolTreeModel, CSharpAndPythonMatchGolden)
{
    struct Case {
        const char* szFile;
        int ilang;
    } rgcase[] = {{"model.cs", ilangCs}, {"model.py", ilangPython}};
    for (const Case& c : rgcase) {
        DocPtr pdoc = PdocParsed(FixtureText(c.szFile), c.ilang);
        ASSERT_TRUE(pdoc);
        Model m;
        ASSERT_EQ(m.Build(pdoc.get(), grfTgvDefault, TtmAllTypes()), 1) << c.szFile;
        CheckGoldenFile(Dump(m.tgv), std::string("search/symtree/") + c.szFile + ".rows");
    }
    // Python: inside a function only functions and classes are listed.
    DocPtr pdoc = PdocParsed(FixtureText("model.py"), ilangPython);
    Model m;
    ASSERT_EQ(m.Build(pdoc.get(), grfTgvDefault, TtmAllTypes()), 1);
    EXPECT_GE(RowNamed(m.tgv, "check"), 0);
    EXPECT_GE(RowNamed(m.tgv, "Local"), 0);
    EXPECT_LT(RowNamed(m.tgv, "total"), 0);
    EXPECT_LT(RowNamed(m.tgv, "value"), 0);
}

// Without ExpandEnums no enum constant is listed, whatever the type set says.
TEST(SymbolTreeModel, EnumConstantsOnlyWithExpandEnums)
{
    DocPtr pdoc = PdocParsed("enum color { red, green };\nint f(void) { return 0; }\n", ilangC);
    ASSERT_TRUE(pdoc);
    for (bool fEnums : {false, true}) {
        Model m;
        uint32_t grf = fEnums ? grfTgvDefault : grfTgvDefault & ~fTgvExpandEnums;
        ASSERT_EQ(m.Build(pdoc.get(), grf, TtmAllTypes()), 1);
        int cConst = 0;
        for (int row = 0; row < CTgvRows(&m.tgv); ++row)
            cConst += PtgleOfRow(&m.tgv, row)->tt == ttEnumConstant;
        EXPECT_EQ(cConst, fEnums ? 2 : 0);
        EXPECT_EQ(RowNamed(m.tgv, "red") >= 0, fEnums);
    }
}

// a { b { package c { f } } }: one row "a.b.c" with the Package icon, f under it. A namespace with
// two children is no chain.
TEST(SymbolTreeModel, NamespaceChainIsOnePackageRow)
{
    DocPtr pdoc = PdocFromLines({"a", "b", "c", "f", "g", "h"});
    ASSERT_TRUE(pdoc);
    Tgl* ptgl = TglNew(pdoc.get());
    ASSERT_TRUE(ptgl);
    pdoc->tgl = ptgl;
    ptgl->state = tglParsed;
    ASSERT_TRUE(TglAddSymbol(ptgl, ttNamespace, "a", 0, 0, 0, 5, 0, 0, 0, true));
    ASSERT_TRUE(TglAddChild(ptgl, 0, ttNamespace, "b", 1, 0, 4, 0, 1, 0));
    Tgl* ptglB = PtgleAt(ptgl, 0)->child;
    ASSERT_TRUE(TglAddChild(ptglB, 0, ttPackage, "c", 2, 0, 3, 0, 2, 0));
    Tgl* ptglC = PtgleAt(ptglB, 0)->child;
    ASSERT_TRUE(TglAddChild(ptglC, 0, ttFunction, "f", 3, 0, 3, 5, 3, 0));
    ASSERT_TRUE(TglAddSymbol(ptgl, ttNamespace, "g", 0, 4, 0, 5, 9, 4, 0, true));
    int ig = -1;
    ASSERT_TRUE(FTglFindName(ptgl, "g", 0, &ig));
    ASSERT_TRUE(TglAddChild(ptgl, ig, ttFunction, "h1", 4, 0, 4, 5, 4, 0));
    ASSERT_TRUE(TglAddChild(ptgl, ig, ttFunction, "h2", 5, 0, 5, 5, 5, 0));
    Model m;
    ASSERT_EQ(m.Build(pdoc.get(), grfTgvDefault, ttmDefaultFilter), 1);
    EXPECT_EQ(Dump(m.tgv), "0 28 B- a.b.c\n"
                           "1  0 --   f\n"
                           "0 29 B- g\n"
                           "1  0 --   h1\n"
                           "1  0 --   h2\n");
}

// Marks need 2 to 2000 entries: one entry or 2001 are never marked; an edited function is
// marked changed, the others not.
TEST(SymbolTreeModel, ChangeAndEmphasisMarksOnlyForTwoTo2000Entries)
{
    TempDir dir;
    std::string text;
    text += "int edited(void)\n{\n    return 1;\n}\n";
    text += "int kept(void)\n{\n    return 2;\n}\n";
    text += "int longest(void)\n{\n";
    for (int i = 0; i < 30; ++i)
        text += "    noop();\n";
    text += "}\n";
    std::string path = dir.Make("marks.c", text);
    DocPtr pdoc(PdocOpen(path.c_str(), -1, false));
    ASSERT_TRUE(pdoc);
    DocSetLang(pdoc.get(), ilangC);
    Sln sln;
    strcpy(sln.rgch, "    return 11;");
    sln.cch = (int)strlen(sln.rgch);
    ASSERT_TRUE(FDocReplaceLine(pdoc.get(), 2, &sln));
    ASSERT_TRUE(FUpdateDocSymbols(pdoc.get(), false));
    Model m;
    ASSERT_EQ(m.Build(pdoc.get(), grfTgvDefault, ttmDefaultFilter), 1);
    EXPECT_TRUE(PtgvEntryOfRow(&m.tgv, RowNamed(m.tgv, "edited"))->w & fTgvChanged);
    EXPECT_FALSE(PtgvEntryOfRow(&m.tgv, RowNamed(m.tgv, "kept"))->w & fTgvChanged);
    EXPECT_TRUE(PtgvEntryOfRow(&m.tgv, RowNamed(m.tgv, "longest"))->w & fTgvEmphasis);
    EXPECT_FALSE(PtgvEntryOfRow(&m.tgv, RowNamed(m.tgv, "kept"))->w & fTgvEmphasis);

    for (int cFunctions : {1, 2001}) {
        std::string big;
        for (int i = 0; i < cFunctions; ++i)
            big += "int f" + std::to_string(i) + "(void)\n{\n" + (i == 0 ? std::string(40, '\n') : "") + "}\n";
        DocPtr pdocBig = PdocParsed(big, ilangC);
        ASSERT_TRUE(pdocBig);
        Model mb;
        ASSERT_EQ(mb.Build(pdocBig.get(), grfTgvDefault, ttmDefaultFilter), 1);
        ASSERT_EQ(CTgvRows(&mb.tgv), cFunctions);
        for (int row = 0; row < CTgvRows(&mb.tgv); ++row)
            ASSERT_FALSE(PtgvEntryOfRow(&mb.tgv, row)->w & (fTgvEmphasis | fTgvChanged)) << cFunctions;
    }
}

// A filter keeps the names it matches; one that does not compile shows its error once and
// gives no model; a document without a symbol list gives none either.
TEST(SymbolTreeModel, FilterAndItsErrors)
{
    DocPtr pdoc = PdocParsed("int apple(void) { return 0; }\nint pear(void) { return 1; }\n", ilangC);
    ASSERT_TRUE(pdoc);
    int32_t rexBefore = PsearchOptionsGlobal()->RegexType;
    PsearchOptionsGlobal()->RegexType = rexPcre;
    {
        Model m;
        ASSERT_EQ(m.Build(pdoc.get(), grfTgvDefault, ttmDefaultFilter, "^pe"), 1);
        EXPECT_EQ(Dump(m.tgv), "0  0 -- pear\n");
    }
    int cShownBefore = CAlertsSuppressedShown();
    {
        Model m;
        EXPECT_EQ(m.Build(pdoc.get(), grfTgvDefault, ttmDefaultFilter, "(ap"), 0);
        EXPECT_FALSE(TgvValid(&m.tgv));
        EXPECT_FALSE(m.tgv.pplEntries);
    }
    PsearchOptionsGlobal()->RegexType = rexBefore;
    EXPECT_EQ(CAlertsSuppressedShown(), cShownBefore + 1);
    EXPECT_NE(std::string(SzLastSuppressedAlert()).find("regular expression"), std::string::npos)
        << SzLastSuppressedAlert();
    ErcClear();

    DocPtr pdocNone = PdocFromLines({"text"});
    Model m;
    EXPECT_EQ(m.Build(pdocNone.get(), grfTgvDefault, ttmDefaultFilter), 0);
    EXPECT_FALSE(TgvValid(&m.tgv));
}

namespace {
int cChecksUntilInput;
bool FInputAfterChecks() { return --cChecksUntilInput < 0; }
DWORD tickFake;
DWORD TickFake() { return tickFake += 20; }
}  // namespace

// Input arriving at any point of an interruptible build (the walk, the sort, the levels, the
// tree) fails it and leaves nothing allocated; uninterruptible, the same build succeeds.
TEST(SymbolTreeModel, InputDuringInterruptibleBuildFailsAndFrees)
{
    std::string big;
    for (int i = 0; i < 3000; ++i)
        big += "int f" + std::to_string((i * 7919) % 3000) + "(void) { return 0; }\n";
    DocPtr pdoc = PdocParsed(big, ilangC);
    ASSERT_TRUE(pdoc);
    SetInterruptClockForTest(TickFake);
    SetInterruptCheckForTest(FInputAfterChecks);
    int cFailed = 0;
    for (int cChecks : {0, 1, 3, 10, 30, 100}) {
        ClearInterrupt();
        cChecksUntilInput = cChecks;
        Model m;
        int r = m.Build(pdoc.get(), grfTgvDefault & ~maskTgvSort, ttmDefaultFilter, nullptr, true);
        if (cChecksUntilInput < 0) {
            ++cFailed;
            EXPECT_EQ(r, 0) << cChecks;
            EXPECT_FALSE(m.tgv.pplEntries) << cChecks;
            EXPECT_FALSE(m.tgv.ptrl) << cChecks;
            for (Trl* ptrl : m.tgv.rgptrl)
                EXPECT_FALSE(ptrl) << cChecks;
        }
    }
    EXPECT_GE(cFailed, 5);
    // A key really posted to the queue stops it too.
    SetInterruptCheckForTest(nullptr);
    ClearInterrupt();
    ::PostThreadMessageW(::GetCurrentThreadId(), WM_KEYDOWN, 'A', 0);
    {
        Model m;
        EXPECT_EQ(m.Build(pdoc.get(), grfTgvDefault & ~maskTgvSort, ttmDefaultFilter, nullptr, true), 0);
        EXPECT_FALSE(m.tgv.pplEntries);
    }
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) {
    }
    ClearInterrupt();
    SetInterruptClockForTest(nullptr);
    Model m;
    ASSERT_EQ(m.Build(pdoc.get(), grfTgvDefault & ~maskTgvSort, ttmDefaultFilter, nullptr, false), 1);
    EXPECT_EQ(CTgvRows(&m.tgv), 3000);
    char sz[256];
    TwModelRowText(&m.tgv, 0, nullptr, sz);
    EXPECT_STREQ(sz, "f0");
}

namespace {

// The orders as plain comparisons of two entries: true when a must stand after b.
bool FAfter(int mode, const TgvEntry& a, const TgvEntry& b)
{
    const Tgle* pa = PtgleAt(a.ptgl, ITgvEntry(a));
    const Tgle* pb = PtgleAt(b.ptgl, ITgvEntry(b));
    auto byName = [](const Tgle* p, const Tgle* q) {
        int d = CompareNameSt(p->StName(), q->StName());
        return d ? d : WeightOfType(p->tt) - WeightOfType(q->tt);
    };
    switch (mode) {
    case tgvSortName: return byName(pa, pb) > 0;
    case tgvSortLine:
        if (pa->lnFirst != pb->lnFirst)
            return pa->lnFirst > pb->lnFirst;
        if (pa->ichFirst != pb->ichFirst)
            return pa->ichFirst > pb->ichFirst;
        return LevelOfTgvEntry(a) > LevelOfTgvEntry(b);
    default: {
        int d = WeightOfType(pa->tt) - WeightOfType(pb->tt);
        return d ? d > 0 : byName(pa, pb) > 0;
    }
    }
}

std::vector<std::pair<const Tgl*, uint32_t>> EntrySet(const Tgv& tgv)
{
    std::vector<std::pair<const Tgl*, uint32_t>> v;
    for (int i = 0; i < CTgvEntries(&tgv); ++i) {
        const TgvEntry* pe = (const TgvEntry*)tgv.pplEntries->At(i);
        v.push_back({pe->ptgl, pe->w & ~fTgvEmphasis});
    }
    std::sort(v.begin(), v.end());
    return v;
}

// A C file of random definitions: names that differ by case and leading underscores only, some of
// them inside #if/#else/#endif.
std::string RandomCText(std::mt19937& rng)
{
    const char* const rgszStem[] = {"a", "A", "_a", "__a", "ab", "b", "Ab", "_b", "zz", "m"};
    auto pick = [&](int n) { return (int)(rng() % (unsigned)n); };
    std::string s;
    int cItems = 3 + pick(30), depthIf = 0;
    for (int i = 0; i < cItems; ++i) {
        std::string name = std::string(rgszStem[pick(10)]) + std::to_string(pick(4));
        switch (pick(8)) {
        case 0: s += "int " + name + "(void)\n{\n    return 0;\n}\n"; break;
        case 1: s += "struct " + name + " { int x" + name + "; int y; };\n"; break;
        case 2: s += "enum " + name + " { R" + name + ", G" + name + " };\n"; break;
        case 3: s += "#define " + name + " 1\n"; break;
        case 4: s += "int " + name + ";\n"; break;
        case 5:
            s += "#if defined(" + name + ")\n";
            ++depthIf;
            break;
        case 6:
            if (depthIf) {
                s += pick(2) ? "#endif\n" : "#else\n";
                depthIf -= s.back() == '\n' && s.compare(s.size() - 7, 6, "#endif") == 0;
            }
            break;
        default: s += "static void " + name + "_f(int n)\n{\n    int k = n;\n    (void)k;\n}\n"; break;
        }
    }
    while (depthIf-- > 0)
        s += "#endif\n";
    return s;
}

}  // namespace

// Random files, then random re-sorts, collapses and expansions: the entries stay the ones built,
// each order holds between every two neighbours, a fresh tree shows every entry, and the rows a
// fold takes away or brings back are the counts it says.
TEST(SymbolTreeModel, RandomSortsAndFoldsAgreeWithAPlainModel)
{
    for (unsigned seed = 1; seed <= 30; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        DocPtr pdoc = PdocParsed(RandomCText(rng), ilangC);
        ASSERT_TRUE(pdoc);
        Model m;
        ASSERT_EQ(m.Build(pdoc.get(), grfTgvDefault | fTgvExpandEnums, TtmAllTypes()), 1);
        const auto built = EntrySet(m.tgv);
        for (int op = 0; op < 40; ++op) {
            if (rng() % 3 == 0 && CTgvRows(&m.tgv) > 0) {
                int row = (int)(rng() % (unsigned)CTgvRows(&m.tgv));
                int rows = CTgvRows(&m.tgv), state = TgvRowState(&m.tgv, row);
                if (state == 1) {
                    int c = TgvCollapseRow(&m.tgv, row);
                    EXPECT_GT(c, 0);
                    EXPECT_EQ(CTgvRows(&m.tgv), rows - c);
                    EXPECT_EQ(TgvRowState(&m.tgv, row), 2);
                } else if (state == 2) {
                    int c = TgvExpandRow(&m.tgv, row);
                    EXPECT_GT(c, 0);
                    EXPECT_EQ(CTgvRows(&m.tgv), rows + c);
                    EXPECT_EQ(TgvRowState(&m.tgv, row), 1);
                } else {
                    EXPECT_EQ(state, 3);
                }
                continue;
            }
            int mode = (int)(rng() % 3);
            bool fTreeBefore = TgvSortMode(&m.tgv) != mode;
            ASSERT_EQ(TgvSort(&m.tgv, mode, true, false), 1);
            EXPECT_EQ(TgvSortMode(&m.tgv), mode);
            EXPECT_EQ(EntrySet(m.tgv), built);
            for (int i = 1; i < CTgvEntries(&m.tgv); ++i)
                EXPECT_FALSE(FAfter(mode, *(const TgvEntry*)m.tgv.pplEntries->At(i - 1),
                                    *(const TgvEntry*)m.tgv.pplEntries->At(i)))
                    << "order " << mode << " at " << i;
            if (fTreeBefore && mode != tgvSortLine)
                EXPECT_EQ(CTgvRows(&m.tgv), CTgvEntries(&m.tgv)) << "a fresh tree shows every entry";
        }
    }
}

// A qualified name past the row text's 255 bytes is cut on a whole character.
TEST(SymbolTreeModel, LongQualifiedNamesAreCutOnAWholeCharacter)
{
    // Four namespaces one inside the other around a class, each name 77 bytes, the member's name
    // outside the basic plane: the member's qualified name passes 255 bytes inside a character.
    std::string text, close;
    for (int level = 0; level < 4; ++level) {
        std::string name = "n" + std::to_string(level);
        for (int i = 0; i < 25; ++i)
            name += "\xE2\x82\xAC";   // U+20AC
        text += "namespace " + name + " {\n";
        close += "}\n";
    }
    std::string member = "m";
    for (int i = 0; i < 19; ++i)
        member += "\xF0\x9F\x98\x80";   // U+1F600
    text += "class C {\n    int " + member + ";\n};\n" + close;
    DocPtr pdoc = PdocParsed(text, ilangCpp);
    ASSERT_TRUE(pdoc);
    Model m;
    ASSERT_EQ(m.Build(pdoc.get(), (grfTgvDefault & ~maskTgvSort) | tgvSortName, TtmAllTypes()), 1);
    int cchLongest = 0;
    for (int row = 0; row < CTgvRows(&m.tgv); ++row) {
        char sz[256];
        int cch = TwModelRowText(&m.tgv, row, nullptr, sz);
        ASSERT_LE(cch, 255);
        EXPECT_EQ(cch, (int)strlen(sz));
        // Whole characters only: the text ends where a character ends.
        int i = 0;
        while (i < cch)
            i += CbUtf8Char(sz + i);
        EXPECT_EQ(i, cch) << "row " << row;
        cchLongest = std::max(cchLongest, cch);
    }
    EXPECT_GT(cchLongest, 250) << Dump(m.tgv);
}
