// srl_test.cpp: relation lists: names and rules, sorting, the stored image and its damage, and
// builds on small C and C++ documents: call trees with their filters, Calls and Callers, reuse of
// identical expansions, class contents, typedefs, base and derived classes, the nesting limit.
#include <gtest/gtest.h>
#include <cstdint>
#include "../project/projtest.h"
#include "hangguard.h"
#include "docfixture.h"
#include "parseddoc.h"
#include "symlangs.h"
#include "doc/docload.h"
#include "doc/doclines.h"
#include "doc/doclang.h"
#include "lang/parse.h"
#include "lang/tlu.h"
#include "project/projdb.h"
#include "project/projset.h"
#include "symbols/comet.h"
#include "symbols/lookup.h"
#include "symbols/srl.h"
#include "symbols/tag.h"
#include "symbols/tgl.h"
#include "toolbox/dlgalert.h"
#include "toolbox/file.h"
#include "toolbox/heap.h"
#include "toolbox/stl.h"
#include "toolbox/strings.h"
#include "toolbox/util.h"
#include "toolbox/xmldoc.h"
#include <cstring>
#include <map>
#include <string>
#include <vector>
#include "doctypes.h"

namespace {

// Builds relation lists from small parsed documents and compares them row by row. A list is a flat
// run of entries whose level gives the tree, so a subtree is an entry plus the deeper ones after
// it. InfoOf finds a root symbol in an open document, Build expands it under a relation and depth,
// and Rows turns the result into "level name" strings. The languages are registered once, before
// the first test parses anything. The fixtures share process-wide state, such as suppressed
// alerts, the cache option and the window metric callback, which each SetUp and TearDown puts
// back. Later tests add stored images, failing allocations, nested builds and a real project.
class LangsOnce : public ::testing::Environment {
public:
    void SetUp() override { EnsureBuiltinLangs(); }
};
// The variable exists for its initializer, which registers the environment before main runs. The
// test framework takes ownership of the object, so nothing here deletes it.
const auto* const envLangs = ::testing::AddGlobalTestEnvironment(new LangsOnce);

constexpr int ilangC = 1, ilangCpp = 3;

// Lets a unique_ptr release a list through FreeSrl instead of delete.
struct SrlDeleter {
    void operator()(Srl* psrl) const { FreeSrl(psrl); }
};
using SrlPtr = std::unique_ptr<Srl, SrlDeleter>;

// The top-level symbol of the document named szName (of type tt when given).
SadInfo InfoOf(Doc* pdoc, const char* szName, int tt = -1)
{
    SadInfo info{};
    for (int i = 0; i < CTgle(pdoc->tgl); ++i) {
        const Tgle* pe = PtgleAt(pdoc->tgl, i);
        char sz[256];
        TglEntryName(pdoc->tgl, i, sz);
        // A negative tt accepts any type. The first match wins, so a name listed twice, such as a
        // class beside a placeholder of the same name, needs its tt given.
        if (strcmp(sz, szName) == 0 && (tt < 0 || pe->tt == tt)) {
            SadInfoFromTgle(&info, pdoc->tgl, i);
            return info;
        }
    }
    // This records a failure but does not stop the test; the caller goes on with a zeroed info.
    ADD_FAILURE() << szName << " not in the document's list";
    return info;
}

std::string LastLevel(const SadInfo& info)
{
    char sz[256];
    GetSadLastLevel(&info.sad, sz);
    return sz;
}

// Rows as "level name": the shape of a tree.
std::vector<std::string> Rows(const Srl* psrl)
{
    std::vector<std::string> v;
    for (int i = 0; i < CSrle(psrl); ++i) {
        const Srle* pe = PsrleAt(psrl, i);
        v.push_back(std::to_string(LevelOfSrle(pe)) + " " + LastLevel(pe->info));
    }
    return v;
}

ViewRelationRules RulesByAddedRelation()
{
    ViewRelationRules rules;
    ViewRelationRulesInit(&rules);
    // With this value in the four slots, a build follows the relation it was asked for instead of
    // one chosen by the kind of symbol. The slot for files keeps its default.
    rules.forTypes = rules.forFunctions = rules.forVariables = rules.forClasses = relCallsAndCallers;
    return rules;
}

// Builds quietly (no progress) by the relation the entries were added with.
SrlPtr Build(const SadInfo& root, int relation, int depth, void (*adjust)(SrlBuild*) = nullptr)
{
    SrlBuild b;
    SrlBuildInit(&b, &root, relation, depth);
    b.grfLookup = grfLookupSymbols | grfLookupQuiet;
    // The defaults go in before adjust runs, so a test can override any of them. As adjust is a
    // plain function pointer, the lambdas passed to it cannot capture; values they need have to be
    // static.
    b.rules = RulesByAddedRelation();
    if (adjust)
        adjust(&b);
    Srl* psrl = nullptr;
    EXPECT_TRUE(FBuildRelation(&b, &psrl)) << LastLevel(root);
    return SrlPtr(psrl);
}

class SrlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A pending interrupt or a cache option left by an earlier test could change what a build
        // returns, so both are set to a known state here.
        ClearInterrupt();
        SuppressAlerts();
        RelationCacheOption = true;
    }
    void TearDown() override
    {
        // The metric callback is global. Left in place, it would be asked by later tests, and one
        // of the callbacks used here starts builds of its own.
        SetSrlWindowMetric(nullptr);
        RelationCacheOption = true;
        ResumeAlerts();
        ClearInterrupt();
    }
};

// ---- Names and rules ----

TEST_F(SrlTest, RelationNamesRoundTripAndUnknownNamesAreNone)
{
    // The position in the table is the relation number, so the order is part of the check. The 21
    // names take the numbers 0 to 20.
    const char* rgsz[cRelationTypes] = {
        "None", "Calls", "Contents", "Properties", "Member Functions", "Types Used", "Derived Classes",
        "Base Classes", "Inheritance", "Friends", "References", "Referenced by Functions",
        "Referenced by Modules", "Referenced by Files", "Referenced by Types", "Referenced by Classes", "Type of",
        "Container", "Member Classes", "Member Types", "Calls and Callers",
    };
    for (int rel = 0; rel < cRelationTypes; ++rel) {
        char sz[32];
        GetRelationTypeName(rel, sz);
        EXPECT_STREQ(sz, rgsz[rel]);
        EXPECT_EQ(RelationTypeFromName(rgsz[rel]), rel);
    }
    // Case does not matter, but the whole name must match: "Referenced" and "Callers" are just
    // parts of known names and give 0, as an empty name does.
    struct {
        const char* sz;
        int rel;
    } rg[] = {{"references", relReferences}, {"CALLS AND CALLERS", relCallsAndCallers}, {"Referenced", 0},
              {"", 0}, {"Callers", 0}};
    for (const auto& c : rg)
        EXPECT_EQ(RelationTypeFromName(c.sz), c.rel) << c.sz;
    char sz[32];
    // The first number past the table; it falls back to the name of relation 0.
    GetRelationTypeName(21, sz);
    EXPECT_STREQ(sz, "None");
}

TEST_F(SrlTest, RulesReadBackAndAPartialElementKeepsTheOtherDefaults)
{
    XmlNode* proot = XmlNode::Create("Config");
    ASSERT_TRUE(proot);
    ViewRelationRules rules;
    ViewRelationRulesInit(&rules);
    EXPECT_FALSE(ViewRelationRulesReadXml(&rules, proot));   // no element: untouched, false
    rules.forFunctions = relCalls;
    rules.forFiles = relContents;
    ASSERT_TRUE(ViewRelationRulesWriteXml(&rules, proot));
    // Zeroed, so that the values found below must come from the element. The class rule was not
    // changed above, so it shows that a default is written and read as well.
    ViewRelationRules back{};
    ASSERT_TRUE(ViewRelationRulesReadXml(&back, proot));
    EXPECT_EQ(back.forFunctions, relCalls);
    EXPECT_EQ(back.forFiles, relContents);
    EXPECT_EQ(back.forClasses, relInheritance);
    char szVal[64];
    // The rule is stored as the relation's name, not as its number.
    ASSERT_TRUE(proot->FindChild("ViewRelationRules")->FGetAttr("ForFunctions", szVal, 63));
    EXPECT_STREQ(szVal, "Calls");
    proot->Delete();

    proot = XmlNode::Create("Config");
    XmlNode* prules = proot->AddChild("ViewRelationRules");
    ASSERT_TRUE(prules && prules->FAddAttr("ForClasses", "Base Classes"));
    ViewRelationRules partial;
    // Filled with a value that is no relation, so a field the read leaves alone would show up.
    // With just ForClasses present, the other four must come out as their defaults.
    memset(&partial, 0x7F, sizeof partial);
    ASSERT_TRUE(ViewRelationRulesReadXml(&partial, proot));
    EXPECT_EQ(partial.forClasses, relBaseClasses);
    EXPECT_EQ(partial.forTypes, relContents);
    EXPECT_EQ(partial.forFunctions, relReferences);
    EXPECT_EQ(partial.forVariables, relReferences);
    EXPECT_EQ(partial.forFiles, relNone);
    proot->Delete();
}

TEST_F(SrlTest, DefaultRelationByKind)
{
    // The results 11 to 15 name the slot that was used, so a kind sent to the wrong slot shows.
    // Some kinds ignore the rules: 37, 38 and interfaces give contents, a symbol not found gives
    // references and a directive gives none.
    ViewRelationRules rules{11, 12, 13, 14, 15, {0, 0, 0}};   // one distinct value per slot
    struct {
        int tt;
        int rel;
    } rg[] = {
        {ttStructure, 11}, {ttTypedef, 11}, {ttEnum, 11}, {ttInlineTypeRef, 11},
        {ttFunction, 12}, {ttMemberPrototype, 12}, {ttMacro, 12}, {ttLabel, 12},
        {ttVariable, 13}, {ttEnumConstant, 13}, {ttConstant, 13}, {41, 13}, {46, 13},
        {ttClass, 14}, {ttBaseClassRef, 14}, {ttClassTemplate, 14},
        {ttFile, 15},
        {37, relContents}, {38, relContents}, {ttIdlInterface, relContents},
        {ttNotFound, relReferences}, {ttDirective, relNone},
    };
    for (const auto& c : rg) {
        TagLoc loc;
        ClearTagLoc(&loc);
        loc.info.tt = (uint8_t)c.tt;
        EXPECT_EQ(DefaultRelationOf(&loc, &rules), c.rel) << "type " << c.tt;
    }
}

// ---- Sorting ----

SadInfo MadeInfo(const char* szName, int32_t ln, int32_t ichName, const char* szPath, uint32_t metrics)
{
    SadInfo info;
    ClearSadInfo(&info);
    SadSetSimpleName(&info.sad, szName, 0);
    snprintf(info.sad.szPath, 256, "%s", szPath);
    info.tt = ttFunction;
    // First line and name line are the same, so a sort by line gives one answer whichever of the
    // two it reads.
    info.lnFirst = info.lnName = ln;
    info.ichName = ichName;
    info.metrics[0] = metrics;
    return info;
}

// A root with four children; "b" has a child of its own that must travel with it.
SrlPtr SortFixture()
{
    SrlPtr psrl(SrlNew());
    auto add = [&](const char* szName, int32_t ln, int32_t ich, const char* szPath, uint32_t metrics, int level) {
        SadInfo info = MadeInfo(szName, ln, ich, szPath, metrics);
        PsrleAppend(psrl.get(), &info, level, relCalls);
    };
    add("root", 0, 0, "c:\\r.c", 0, 0);
    add("_c", 5, 2, "c:\\b.c", 3, 1);
    add("b", 5, 1, "c:\\C.c", 9, 1);
    add("child", 1, 0, "c:\\z.c", 0, 2);
    add("a", 7, 0, "c:\\a.c", 5, 1);
    add("c", 2, 0, "c:\\d.c", 1, 1);
    return psrl;
}

TEST_F(SrlTest, SortModesReorderSiblingsOnly)
{
    struct {
        int mode;
        std::vector<std::string> want;
    } rg[] = {
        {0, {"root", "_c", "b", "child", "a", "c"}},
        {1, {"root", "c", "b", "child", "_c", "a"}},   // line, then name column
        {2, {"root", "a", "b", "child", "c", "_c"}},   // underscores aside, fewer first
        {3, {"root", "_c", "c", "b", "child", "a"}},
        {4, {"root", "c", "_c", "a", "b", "child"}},   // the decisions of the metrics word
        {5, {"root", "b", "child", "a", "_c", "c"}},
        {6, {"root", "a", "_c", "b", "child", "c"}},   // paths, case folded
        {7, {"root", "c", "b", "child", "_c", "a"}},
    };
    for (const auto& c : rg) {
        SrlPtr psrl = SortFixture();
        SrlSetSort(psrl.get(), c.mode, cometDecisions);
        std::vector<std::string> got;
        for (int i = 0; i < CSrle(psrl.get()); ++i)
            got.push_back(LastLevel(PsrleAt(psrl.get(), i)->info));
        EXPECT_EQ(got, c.want) << "mode " << c.mode;
        EXPECT_EQ(psrl->sortMode, c.mode);
        // The low ten bits of the node word hold the level, so the root must still be first, at
        // level 0.
        EXPECT_EQ(PsrleAt(psrl.get(), 0)->node & 0x3FF, 0u);
    }
}

// Random trees: every mode keeps each entry under its own parent, and siblings end in order.
TEST_F(SrlTest, SortingRandomTreesKeepsEveryParent)
{
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t n) {
        // A small generator of its own keeps the trees the same on every run and platform. The
        // unsigned product wraps by rule, and the low 16 bits are dropped before the remainder is
        // taken.
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    for (int round = 0; round < 20; ++round) {
        SrlPtr psrl(SrlNew());
        int level = 0;
        for (int i = 0; i < 120; ++i) {
            level = i == 0 ? 0 : 1 + (int)next((uint32_t)level + 1);   // one deeper at most, never a second root
            char szName[16], szPath[32];
            snprintf(szName, sizeof szName, "%s%c", next(3) == 0 ? "_" : "", (char)('a' + next(26)));
            snprintf(szPath, sizeof szPath, "c:\\%c.c", (char)('A' + next(26)));
            SadInfo info = MadeInfo(szName, (int32_t)next(50), (int32_t)next(9), szPath, next(1000));
            PsrleAppend(psrl.get(), &info, level, relCalls);
        }
        auto parents = [&]() {
            // Keyed by serial number, since a sort changes the indexes but not the serials. An
            // entry without a parent is entered as 0.
            std::map<uint32_t, uint32_t> m;
            for (int i = 0; i < CSrle(psrl.get()); ++i) {
                int ip = ISrleParent(psrl.get(), i);
                m[PsrleAt(psrl.get(), i)->serial] = ip < 0 ? 0 : PsrleAt(psrl.get(), ip)->serial;
            }
            return m;
        };
        const std::map<uint32_t, uint32_t> before = parents();
        // Twenty rounds over seven modes use each mode at least twice; mode 2, whose order is
        // checked below, comes up in rounds 1, 8 and 15.
        const int mode = 1 + round % 7;
        SrlSetSort(psrl.get(), mode, cometDecisions);
        EXPECT_EQ(parents(), before) << "mode " << mode;
        if (mode == 2) {
            for (int i = 0; i < CSrle(psrl.get()); ++i) {
                // The entry after the subtree is the next sibling if its level is the same. If it
                // is shallower, entry i was the last child of its parent and there is nothing to
                // compare.
                int j = ISrleAfterSubtree(psrl.get(), i);
                if (j < CSrle(psrl.get()) && LevelOfSrle(PsrleAt(psrl.get(), j)) == LevelOfSrle(PsrleAt(psrl.get(), i))) {
                    EXPECT_LE(CompareNameSz(PsrleAt(psrl.get(), i)->info.sad.szName, PsrleAt(psrl.get(), j)->info.sad.szName), 0);
                }
            }
        }
    }
}

TEST_F(SrlTest, TheWindowsMetricDecidesModeFour)
{
    // Answers decisions for window 77 alone, so the order expected below proves that the window
    // number reaches the callback.
    SetSrlWindowMetric([](int window) { return window == 77 ? (int)cometDecisions : 0; });
    SrlPtr psrl = SortFixture();
    // The decisions are 1, 3, 5 and 9 for c, _c, a and b, so b moves to index 4 and takes its
    // child along to 5.
    SrlSortRange(psrl.get(), 0, 4, 77);
    EXPECT_EQ(LastLevel(PsrleAt(psrl.get(), 1)->info), "c");
    EXPECT_EQ(LastLevel(PsrleAt(psrl.get(), 4)->info), "b");
    EXPECT_EQ(LastLevel(PsrleAt(psrl.get(), 5)->info), "child");
}

TEST_F(SrlTest, DeletesTakeSubtreesAndLineRanges)
{
    SrlPtr psrl = SortFixture();
    SrlDeleteEntry(psrl.get(), 2);   // "b" and its child
    EXPECT_EQ(Rows(psrl.get()), (std::vector<std::string>{"0 root", "1 _c", "1 a", "1 c"}));
    SrlDeleteInRange(psrl.get(), 5, 7);
    EXPECT_EQ(Rows(psrl.get()), (std::vector<std::string>{"0 root", "1 c"}));
    // Two entries are left, so the range runs past the end of the list; it just empties it.
    SrlDeleteEntries(psrl.get(), 0, 5);
    EXPECT_EQ(CSrle(psrl.get()), 0);
}

// ---- The stored image ----

class SrlFile : public SrlTest {
protected:
    void SetUp() override
    {
        SrlTest::SetUp();
        path = dir / "list.bin";
    }
    // The image of the list, as bytes.
    std::vector<uint8_t> Image(const Srl* psrl)
    {
        ::DeleteFileW(WszFromUtf8(path).c_str());
        // The file was deleted first, so no tail of an earlier, longer image can end up in the
        // bytes read back.
        Fn fn = OpenFnRW(path.c_str(), true);
        EXPECT_GE(fn, 0);
        EXPECT_TRUE(FSrlSave(psrl, fn));
        CloseFn(fn);
        std::string s;
        EXPECT_TRUE(FReadWholeFile(path, &s));
        return std::vector<uint8_t>(s.begin(), s.end());
    }
    Srl* Load(const std::vector<uint8_t>& bytes)
    {
        EXPECT_TRUE(FWriteWholeFile(path, std::string(bytes.begin(), bytes.end())));
        Fn fn = OpenFnRW(path.c_str(), false);
        EXPECT_GE(fn, 0);
        // Starts as a non-null value that is no list, so a load that fails has to set the pointer
        // to null itself. The check below ties the result to the pointer, and the callers rely on
        // it when they free what they get.
        Srl* psrl = reinterpret_cast<Srl*>(1);
        bool fOk = FSrlLoad(&psrl, fn);
        CloseFn(fn);
        EXPECT_EQ(fOk, psrl != nullptr);
        return psrl;
    }
    // Copies the word byte by byte, as the offset into the image need not be aligned. The caller
    // must leave room for four bytes at ib.
    static void Put32(std::vector<uint8_t>* pv, size_t ib, uint32_t w) { memcpy(pv->data() + ib, &w, 4); }
    TempDir dir;
    std::string path;
};

// A list with a child list on its second entry.
SrlPtr SavedFixture()
{
    SrlPtr psrl = SortFixture();
    psrl->relType = relCalls;
    Srl* pchild = SrlNew();
    SadInfo info = MadeInfo("base", 3, 0, "c:\\x.c", 0);
    PsrleAppend(pchild, &info, 0, relBaseClasses);
    // From here the child list belongs to the entry: nothing in these tests frees it apart from
    // the list that holds it.
    PsrleAt(psrl.get(), 1)->srlChild = pchild;
    return psrl;
}

TEST_F(SrlFile, SavedListsComeBackWhole)
{
    SrlPtr psrl = SavedFixture();
    std::vector<uint8_t> image = Image(psrl.get());
    // A list takes 72 bytes plus 640 for each entry, and the child list follows after all six
    // entries of its parent: 4624 bytes in all.
    ASSERT_EQ(image.size(), (size_t)(72 + 6 * 640 + 72 + 640));
    SrlPtr back(Load(image));
    ASSERT_TRUE(back);
    EXPECT_EQ(Rows(back.get()), Rows(psrl.get()));
    EXPECT_EQ(back->relType, relCalls);
    ASSERT_TRUE(PsrleAt(back.get(), 1)->srlChild);
    EXPECT_EQ(LastLevel(PsrleAt(PsrleAt(back.get(), 1)->srlChild, 0)->info), "base");
    // Saving the loaded list must give the same bytes, so nothing in the image may depend on where
    // the lists lie in memory.
    EXPECT_EQ(Image(back.get()), image);
}

TEST_F(SrlFile, LevelJumpsAndUnknownRelationsLoadAsNull)
{
    SrlPtr psrl = SavedFixture();
    const std::vector<uint8_t> image = Image(psrl.get());
    // Gives the offset of a field in entry i of the outer list; entry(2, 616) is 72 + 1280 + 616 =
    // 1968.
    auto entry = [](int i, int off) { return (size_t)(72 + i * 640 + off); };
    // Each row damages one 32-bit word. An entry may be at most one level deeper than the one
    // before it, and the first must be at level 0, so 2 in entry 1 skips a level. 0x3FF sets all
    // ten level bits and stands for -1. Relations run from 0 to 20, so 21 is the first bad one.
    struct {
        const char* what;
        size_t ib;
        uint32_t w;
    } rg[] = {
        {"first entry below level 0", entry(0, 0), 1},
        {"a level skipped", entry(1, 0), 2},
        {"a negative level", entry(4, 0), 0x3FF},
        {"relation added 21", entry(2, 616), 21},
        {"relation expanded 21", entry(2, 620), 21},
        {"relation expanded -1", entry(2, 620), 0xFFFFFFFF},
        {"list relation 21", 68, 21},
        {"child list relation 21", (size_t)(72 + 6 * 640 + 68), 21},
        {"child list level jump", (size_t)(72 + 6 * 640 + 72), 2},
    };
    HangGuard guard("damaged relation lists");
    for (const auto& c : rg) {
        // A fresh copy for each row, so that one damaged word is tested at a time.
        std::vector<uint8_t> bad = image;
        Put32(&bad, c.ib, c.w);
        Srl* pback = Load(bad);
        EXPECT_EQ(pback, nullptr) << c.what;
        FreeSrl(pback);
    }
    // A level one below the previous entry is sound.
    std::vector<uint8_t> ok = image;
    Put32(&ok, entry(5, 0), 2);
    SrlPtr back(Load(ok));
    EXPECT_TRUE(back);
}

TEST_F(SrlFile, EveryTruncationAndByteFlipIsRefusedOrReadSafely)
{
    SrlPtr psrl = SavedFixture();
    const std::vector<uint8_t> image = Image(psrl.get());
    HangGuard guard("truncated relation lists");
    // Covers every length from empty to one byte short. A cut at 3912, the end of the sixth entry,
    // leaves whole entries but lacks the child list, and must be refused as well.
    for (size_t cb = 0; cb < image.size(); ++cb) {
        Srl* pback = Load(std::vector<uint8_t>(image.begin(), image.begin() + cb));
        EXPECT_EQ(pback, nullptr) << "cut at " << cb;
        FreeSrl(pback);
    }
    // As 7 shares no factor with 4, the steps reach each of the four byte positions of a 32-bit
    // word in turn, in the header as well as in the entries.
    for (size_t ib = 0; ib < image.size(); ib += 7) {
        std::vector<uint8_t> bad = image;
        bad[ib] ^= 0xA5;
        FreeSrl(Load(bad));   // either refused or a list that frees cleanly
    }
}

// ---- Call trees ----

const std::vector<std::string> linesCalls = {
    "#define SQ(x) ((x) * (x))",                                        // 0
    "int leaf(int a) { return a; }",                                    // 1
    "int rec(int n) { if (n) return rec(n - 1); return leaf(n); }",     // 2
    "int big(int n) { if (n) n++; if (n > 1) n++; if (n > 2) n++; if (n > 3) n++; return n; }",  // 3
    "int top(int n)",                                                   // 4
    "{",                                                                // 5
    "    leaf(n);",                                                     // 6
    "    leaf(n + 1);",                                                 // 7
    "    rec(n);",                                                      // 8
    "    if (big(SQ(n)))",                                              // 9
    "        return 0;",                                                // 10
    "    return 1;",                                                    // 11
    "}",                                                                // 12
    "int lonely(void) { return leaf(2); }",                             // 13
};

// Holds the parsed document for the whole test, since symbols are looked up in open documents
// while a build runs.
class SrlCalls : public SrlTest {
protected:
    void SetUp() override
    {
        SrlTest::SetUp();
        pdoc = PdocParsed(ilangC, "c:\\calls\\calls.c", linesCalls);
        ASSERT_TRUE(pdoc);
    }
    DocPtr pdoc;
};

TEST_F(SrlCalls, CalleesOnceEachAndNoRecursionBelowItself)
{
    // rec calls itself and leaf. The call to itself is left out because rec is already above, so
    // just leaf appears at level 2.
    SrlPtr psrl = Build(InfoOf(pdoc.get(), "top"), relCalls, 3);
    ASSERT_TRUE(psrl);
    // Scan order (sort mode 0): a callee called twice appears once, the recursive one has only
    // its other callee below it.
    EXPECT_EQ(Rows(psrl.get()), (std::vector<std::string>{"0 top", "1 leaf", "1 rec", "2 leaf", "1 big", "1 SQ"}));
    EXPECT_EQ(PsrleAt(psrl.get(), 1)->ln, 6);
    EXPECT_EQ(PsrleAt(psrl.get(), 5)->relAdded, relCalls);
    for (int i = 0; i < CSrle(psrl.get()); ++i)
        EXPECT_EQ(PsrleAt(psrl.get(), i)->fRepeat, 0) << i;
    char sz[256];
    SrleDisplayName(PsrleAt(psrl.get(), 0), sz, true);
    EXPECT_STREQ(sz, "top Calls");
}

TEST_F(SrlCalls, MacrosMetricsAndTheExcludeListFilterCallees)
{
    SrlPtr psrl = Build(InfoOf(pdoc.get(), "top"), relCalls, 1, [](SrlBuild* pb) { pb->fExcludeMacros = true; });
    ASSERT_TRUE(psrl);
    EXPECT_EQ(Rows(psrl.get()), (std::vector<std::string>{"0 top", "1 leaf", "1 rec", "1 big"}));

    // The filter holds for callables only: the macro stays whatever its metrics.
    const uint32_t dLeaf = CometValue(InfoOf(pdoc.get(), "leaf").metrics[0], cometDecisions);
    const uint32_t dRec = CometValue(InfoOf(pdoc.get(), "rec").metrics[0], cometDecisions);
    const uint32_t dBig = CometValue(InfoOf(pdoc.get(), "big").metrics[0], cometDecisions);
    // The filters below tell the three functions apart by their decisions, so the test means
    // nothing unless the values really rise from leaf to rec to big.
    ASSERT_LT(dLeaf, dRec);
    ASSERT_LT(dRec, dBig);
    // Static because the lambdas handed to Build cannot capture locals.
    static uint32_t s_min, s_max;
    s_min = dRec;
    s_max = dRec;
    // With both bounds at the value of rec, leaf falls below and big above, and rec alone remains
    // among the functions.
    psrl = Build(InfoOf(pdoc.get(), "top"), relCalls, 1, [](SrlBuild* pb) {
        pb->filter = SrlMetricFilter{cometDecisions, s_min, s_max};
    });
    ASSERT_TRUE(psrl);
    EXPECT_EQ(Rows(psrl.get()), (std::vector<std::string>{"0 top", "1 rec", "1 SQ"}));
    psrl = Build(InfoOf(pdoc.get(), "top"), relCalls, 1, [](SrlBuild* pb) {
        pb->filter = SrlMetricFilter{cometDecisions, s_min, 0};   // no upper bound
    });
    ASSERT_TRUE(psrl);
    EXPECT_EQ(Rows(psrl.get()), (std::vector<std::string>{"0 top", "1 rec", "1 big", "1 SQ"}));

    static Stl* s_stl;
    s_stl = HstlNew(4);
    ASSERT_TRUE(FAppendSzInStl(s_stl, "big", 0) && FAppendSzInStl(s_stl, "rec", 0));
    // With rec excluded, the leaf below it goes too, although the depth of 2 would allow it. The
    // build borrows the string list; the test frees it afterwards.
    psrl = Build(InfoOf(pdoc.get(), "top"), relCalls, 2, [](SrlBuild* pb) { pb->stlExclude = s_stl; });
    ASSERT_TRUE(psrl);
    EXPECT_EQ(Rows(psrl.get()), (std::vector<std::string>{"0 top", "1 leaf", "1 SQ"}));
    FreeHstl(s_stl);
}

TEST_F(SrlCalls, CallsAndCallersPutsTheCalleeTreeFirst)
{
    SrlPtr psrl = Build(InfoOf(pdoc.get(), "lonely"), relCallsAndCallers, 2);
    ASSERT_TRUE(psrl);
    // The joined list has two roots for the same function, one per direction. Nothing calls
    // lonely, so the second root has no rows below it.
    EXPECT_EQ(Rows(psrl.get()), (std::vector<std::string>{"0 lonely", "1 leaf", "0 lonely"}));
    char sz[256];
    SrleDisplayName(PsrleAt(psrl.get(), 0), sz, true);
    EXPECT_STREQ(sz, "lonely Calls");
    SrleDisplayName(PsrleAt(psrl.get(), 2), sz, true);
    EXPECT_STREQ(sz, "lonely Callers");
    // Serial numbers stay unique in the joined list.
    for (int i = 0; i < CSrle(psrl.get()); ++i)
        for (int j = i + 1; j < CSrle(psrl.get()); ++j)
            EXPECT_NE(PsrleAt(psrl.get(), i)->serial, PsrleAt(psrl.get(), j)->serial);
}

TEST_F(SrlCalls, RelationNoneAndAnUnknownRootBuildNothing)
{
    SrlBuild b;
    SadInfo top = InfoOf(pdoc.get(), "top");
    SrlBuildInit(&b, &top, relNone, 2);
    // A non-null start value shows that a build that does nothing still sets the result to null.
    Srl* psrl = reinterpret_cast<Srl*>(1);
    EXPECT_FALSE(FBuildRelation(&b, &psrl));
    EXPECT_EQ(psrl, nullptr);
    SadInfo proto = top;
    proto.tt = ttPrototype;
    // A prototype whose name matches no function in the document: there is no body to scan, so the
    // build fails rather than returning a bare root.
    SadSetSimpleName(&proto.sad, "nowhere", 0);
    SrlBuildInit(&b, &proto, relCalls, 2);
    b.grfLookup = grfLookupSymbols | grfLookupQuiet;
    psrl = reinterpret_cast<Srl*>(1);
    EXPECT_FALSE(FBuildRelation(&b, &psrl));
    EXPECT_EQ(psrl, nullptr);
}

TEST_F(SrlCalls, SortModeAppliesToNewCallees)
{
    SrlPtr psrl = Build(InfoOf(pdoc.get(), "top"), relCalls, 1, [](SrlBuild* pb) { pb->sortMode = 2; });
    ASSERT_TRUE(psrl);
    // Case is ignored by the name sort: SQ comes after rec, while in byte order the capital S
    // would put it first.
    EXPECT_EQ(Rows(psrl.get()), (std::vector<std::string>{"0 top", "1 big", "1 leaf", "1 rec", "1 SQ"}));
}

const std::vector<std::string> linesTwins = {
    "int bottom(void) { return 0; }",           // 0
    "int shared(void) { return bottom(); }",    // 1
    "int one(void) { return shared(); }",       // 2
    "int two(void) { return shared(); }",       // 3
    "int main(void) { one(); two(); return 0; }",  // 4
};

TEST_F(SrlTest, IdenticalExpansionsAreCopiedWithTheCacheOnAndRecomputedWithItOff)
{
    DocPtr pdoc = PdocParsed(ilangC, "c:\\calls\\twins.c", linesTwins);
    ASSERT_TRUE(pdoc);
    // Asks for the shared branch to be written out below both callers instead of being shown in
    // full just once.
    auto dup = [](SrlBuild* pb) { pb->fExpandDuplicates = true; };
    const std::vector<std::string> want = {"0 main", "1 one", "2 shared", "3 bottom", "1 two", "2 shared",
                                           "3 bottom"};
    RelationCacheOption = false;
    // The counter runs on over the whole process, so just the difference around a build says
    // anything.
    int c0 = CSrlBodyScans();
    SrlPtr fresh = Build(InfoOf(pdoc.get(), "main"), relCalls, 4, dup);
    int cFresh = CSrlBodyScans() - c0;
    ASSERT_TRUE(fresh);
    EXPECT_EQ(Rows(fresh.get()), want);
    EXPECT_EQ(cFresh, 7);   // every function of the tree, the shared branch twice

    RelationCacheOption = true;
    c0 = CSrlBodyScans();
    SrlPtr reused = Build(InfoOf(pdoc.get(), "main"), relCalls, 4, dup);
    int cReused = CSrlBodyScans() - c0;
    ASSERT_TRUE(reused);
    EXPECT_EQ(Rows(reused.get()), want);
    // Both builds give the same rows, so the lower number of body scans is what shows that the
    // second shared branch was copied.
    EXPECT_LT(cReused, cFresh);

    // Without duplicate branches the twin is only marked expanded.
    SrlPtr marked = Build(InfoOf(pdoc.get(), "main"), relCalls, 4);
    ASSERT_TRUE(marked);
    EXPECT_EQ(Rows(marked.get()), (std::vector<std::string>{"0 main", "1 one", "2 shared", "3 bottom", "1 two",
                                                            "2 shared"}));
    EXPECT_TRUE(PsrleAt(marked.get(), 5)->node & fSrleExpanded);
}

// The node word holds ten bits of level: an entry on the last level is not expanded, and no entry
// goes below it, where it would wrap to a root of its own.
TEST_F(SrlCalls, NothingGoesBelowTheDeepestLevel)
{
    const SadInfo top = InfoOf(pdoc.get(), "top");
    // The room left below top differs by case: two levels, one level, none. With one level left,
    // rec is listed but its own leaf is not, although the depth of 5 would allow it.
    const struct {
        int levelTop;
        std::vector<std::string> below;   // what the expansion puts under top
    } cases[] = {
        {levelSrleMax - 2, {"1 leaf", "1 rec", "2 leaf", "1 big", "1 SQ"}},
        {levelSrleMax - 1, {"1 leaf", "1 rec", "1 big", "1 SQ"}},
        {levelSrleMax, {}},
    };
    for (const auto& c : cases) {
        SrlPtr psrl(SrlNew());
        // One entry per level makes a single chain, so top ends up at index levelTop as well as at
        // level levelTop; the expansion below uses that value as an index.
        for (int level = 0; level < c.levelTop; ++level) {
            SadInfo info = MadeInfo(("up" + std::to_string(level)).c_str(), 0, 0, "c:\\up.c", 0);
            ASSERT_TRUE(PsrleAppend(psrl.get(), &info, level, relCalls));
        }
        ASSERT_TRUE(PsrleAppend(psrl.get(), &top, c.levelTop, relCalls));
        SrlBuild b;
        SrlBuildInit(&b, &top, relCalls, 5);
        b.grfLookup = grfLookupSymbols | grfLookupQuiet;
        b.rules = RulesByAddedRelation();
        // True also for the case at the limit: having no room to expand is not a failure.
        EXPECT_TRUE(FExpandSrlEntry(psrl.get(), c.levelTop, &b, true)) << c.levelTop;
        std::vector<std::string> below;
        for (int i = c.levelTop + 1; i < CSrle(psrl.get()); ++i) {
            const Srle* pe = PsrleAt(psrl.get(), i);
            // Levels are taken relative to top, so the expected rows read the same way in each
            // case.
            below.push_back(std::to_string(LevelOfSrle(pe) - c.levelTop) + " " + LastLevel(pe->info));
        }
        EXPECT_EQ(below, c.below) << c.levelTop;
    }
    SrlPtr psrl(SrlNew());
    // One past the limit is refused by both ways of adding, and the list stays empty.
    EXPECT_FALSE(PsrleAppend(psrl.get(), &top, levelSrleMax + 1, relCalls));
    EXPECT_FALSE(PsrleAdd(psrl.get(), -1, &top, levelSrleMax + 1, false, false));
    EXPECT_EQ(CSrle(psrl.get()), 0);
}

// Memory running out from the n-th allocation on: the build fails with nothing kept, or gives
// the whole tree; never a short tree that passes for whole.
TEST_F(SrlCalls, MemoryRunningOutFailsTheBuildOrLeavesItWhole)
{
    const SadInfo top = InfoOf(pdoc.get(), "top");
    const std::vector<std::string> whole = Rows(Build(top, relCalls, 3).get());   // caches warmed too
    ASSERT_EQ(whole.size(), 6u);
    // Taken after a first complete build, so that blocks kept by caches are already counted and a
    // rise in a later round means a leak.
    const int cBlocks = CHeapBlocks();
    int cWhole = 0;
    for (int n = 0; n < 400 && cWhole < 3; ++n) {
        SrlBuild b;
        SrlBuildInit(&b, &top, relCalls, 3);
        b.grfLookup = grfLookupSymbols | grfLookupQuiet;
        b.rules = RulesByAddedRelation();
        Srl* psrl = nullptr;
        // Lets n allocations pass and then fails so many that none can succeed for the rest of the
        // build. The failures are switched off again before the checks.
        SetHeapFailCountdown(n, 1000000);
        bool fOk = FBuildRelation(&b, &psrl);
        SetHeapFailCountdown(0, 0);
        EXPECT_EQ(fOk, psrl != nullptr) << n;
        if (psrl) {
            EXPECT_EQ(Rows(psrl), whole) << n;
            ++cWhole;
        }
        FreeSrl(psrl);
        EXPECT_EQ(CHeapBlocks(), cBlocks) << n;
        FHeapReserve();
        ErcClear();
    }
    // Three whole trees show that n got beyond the allocations the build depends on, so the rounds
    // before covered its failure points.
    EXPECT_EQ(cWhole, 3);
}

// ---- Nesting ----

int s_nestDepth;
// Globals, because the metric callback gets a window number and nothing else.
std::vector<int> s_nestResults;
SadInfo s_nestRoot;

// Sorting by a window's metric asks the window, which builds again: builds nest.
int NestingMetric(int)
{
    // The callback calls itself through the build, so the counter bounds it. The expected run
    // stops earlier: it records four results, as the fifth build fails before it sorts.
    if (s_nestDepth < 6) {
        ++s_nestDepth;
        SrlBuild b;
        SrlBuildInit(&b, &s_nestRoot, relCalls, 1);
        b.rules = RulesByAddedRelation();
        b.sortMode = 4;
        Srl* psrl = nullptr;
        // The result is stored after the inner build has returned, which is why the innermost one
        // comes first in the vector.
        s_nestResults.push_back(FBuildRelation(&b, &psrl) ? 1 : 0);
        FreeSrl(psrl);
    }
    return cometLines;
}

TEST_F(SrlCalls, AFifthNestedBuildFailsWithItsAlert)
{
    s_nestRoot = InfoOf(pdoc.get(), "top");
    s_nestDepth = 0;
    s_nestResults.clear();
    SetSrlWindowMetric(NestingMetric);
    // Alerts are counted even while suppressed; comparing with this start value shows that one was
    // raised and no more.
    int cShown = CAlertsSuppressedShown();
    SrlBuild b;
    SrlBuildInit(&b, &s_nestRoot, relCalls, 1);
    b.rules = RulesByAddedRelation();
    b.sortMode = 4;
    Srl* psrl = nullptr;
    EXPECT_TRUE(FBuildRelation(&b, &psrl));
    FreeSrl(psrl);
    SetSrlWindowMetric(nullptr);
    // The nesting count must be back at zero after the failure too, otherwise later builds would
    // start closer to the limit.
    EXPECT_FALSE(FRelationBuildActive());
    // Innermost first: the fifth build fails (and nests no further), builds 4, 3 and 2 succeed.
    EXPECT_EQ(s_nestResults, (std::vector<int>{0, 1, 1, 1}));
    EXPECT_EQ(CAlertsSuppressedShown(), cShown + 1);
    EXPECT_STREQ(SzLastSuppressedAlert(), "Symbol relationship hiearchy is too deep for complete calculation.");
}

TEST_F(SrlCalls, QuietBuildsOverTheLimitFailWithoutAlert)
{
    s_nestRoot = InfoOf(pdoc.get(), "top");
    s_nestDepth = 0;
    s_nestResults.clear();
    // The same nesting as above, but with the quiet flag in each inner build. The flag has to be
    // on all of them, since it is the fifth build that would raise the alert.
    SetSrlWindowMetric([](int) {
        if (s_nestDepth < 6) {
            ++s_nestDepth;
            SrlBuild b;
            SrlBuildInit(&b, &s_nestRoot, relCalls, 1);
            b.rules = RulesByAddedRelation();
            b.sortMode = 4;
            b.grfLookup = grfLookupSymbols | grfLookupQuiet;
            Srl* psrl = nullptr;
            s_nestResults.push_back(FBuildRelation(&b, &psrl) ? 1 : 0);
            FreeSrl(psrl);
        }
        return (int)cometLines;
    });
    int cShown = CAlertsSuppressedShown();
    SrlPtr psrl = Build(s_nestRoot, relCalls, 1, [](SrlBuild* pb) { pb->sortMode = 4; });
    EXPECT_TRUE(psrl);
    EXPECT_EQ(CAlertsSuppressedShown(), cShown);
    EXPECT_EQ(s_nestResults, (std::vector<int>{0, 1, 1, 1}));
}

// ---- Contents and classes ----

const std::vector<std::string> linesClasses = {
    "class B { public: int bm; };",          // 0
    "class A : public B, public Missing {",  // 1
    "public:",                               // 2
    "  int m;",                              // 3
    "  void f();",                           // 4
    "  void g();",                           // 5
    "};",                                    // 6
    "void A::f()",                           // 7
    "{",                                     // 8
    "}",                                     // 9
    "struct S { int x; int y; };",           // 10
    "typedef struct S T;",                   // 11
    "struct U { struct S s; int n; };",      // 12
};

// Holds a document with a class declared in one place and defined in another, an unknown base, and
// structures reached by typedef or member, so that the tests can tell resolved references from
// unresolved ones.
class SrlClasses : public SrlTest {
protected:
    void SetUp() override
    {
        SrlTest::SetUp();
        pdoc = PdocParsed(ilangCpp, "c:\\cls\\classes.cpp", linesClasses);
        ASSERT_TRUE(pdoc);
    }
    // Whether the declared-type service answers for T (a run-time check, so that these cases run
    // as soon as it does).
    bool FTypedefAnswered(bool fDeclaredTypeWill)
    {
        TagLoc probe;
        ClearTagLoc(&probe);
        SadInfo infoT = InfoOf(pdoc.get(), "T", ttTypedef);
        SetTagLocSadInfo(&probe, &infoT);
        probe.doc = pdoc.get();
        // Copied before the first call, so that the second question starts from the same location
        // whatever the first one did to its argument.
        TagLoc copy = probe;
        return TluToBottomBaseType(&probe, false, grfLookupSymbols) ||
               (fDeclaredTypeWill && FTagLocDeclaredType(&copy, false, grfLookupSymbols));
    }
    std::vector<std::string> Typed(const Srl* psrl)
    {
        std::vector<std::string> v;
        for (int i = 0; i < CSrle(psrl); ++i) {
            const Srle* pe = PsrleAt(psrl, i);
            // The type number is added because a name alone does not tell a class from a reference
            // to it, or a definition from a prototype.
            v.push_back(std::to_string(LevelOfSrle(pe)) + " " + LastLevel(pe->info) + "/" + std::to_string(pe->info.tt));
        }
        return v;
    }
    DocPtr pdoc;
};

TEST_F(SrlClasses, AClassInTwoPartsListsEachMemberOnceTheDefinitionFirst)
{
    SrlPtr psrl = Build(InfoOf(pdoc.get(), "A", ttClass), relContents, 1,
                        [](SrlBuild* pb) { pb->rules.forClasses = relContents; });
    ASSERT_TRUE(psrl);
    // The definition from the placeholder stands for the prototype; members in name order.
    const std::string mf = std::to_string(ttMemberFunction), mp = std::to_string(ttMemberPrototype);
    const std::string dm = std::to_string(ttDataMember), bcr = std::to_string(ttBaseClassRef);
    // f is shown as a member function and g as a prototype, since just f has a definition outside
    // the class. The base references come after the members, and Missing stays because contents
    // list a reference even if it does not resolve.
    EXPECT_EQ(Typed(psrl.get()), (std::vector<std::string>{"0 A/" + std::to_string(ttClass), "1 f/" + mf,
                                                           "1 g/" + mp, "1 m/" + dm, "1 B/" + bcr,
                                                           "1 Missing/" + bcr}));
    EXPECT_EQ(PsrleAt(psrl.get(), 1)->info.lnFirst, 7);
}

TEST_F(SrlClasses, BaseClassesDropAnUnresolvableReference)
{
    SrlPtr psrl = Build(InfoOf(pdoc.get(), "A", ttClass), relBaseClasses, 2,
                        [](SrlBuild* pb) { pb->rules.forClasses = relBaseClasses; });
    ASSERT_TRUE(psrl);
    // B appears with the type of a class: the reference was replaced by the class it names.
    // Missing has no class to be replaced by and is dropped.
    EXPECT_EQ(Typed(psrl.get()), (std::vector<std::string>{"0 A/" + std::to_string(ttClass),
                                                           "1 B/" + std::to_string(ttClass)}));
    EXPECT_EQ(PsrleAt(psrl.get(), 1)->fResolved, 1);
    TagLoc loc;
    int ttWas = -1;
    ASSERT_TRUE(TagLocOfSrleRef(psrl.get(), 1, &loc, &ttWas));
    EXPECT_EQ(loc.info.tt, ttReferencePseudo);
    EXPECT_EQ(ttWas, ttClass);
    EXPECT_EQ(LastLevel(loc.info), "A");        // the relation occurs inside A
    EXPECT_EQ(LastLevel(loc.container), "B");   // and names B
}

TEST_F(SrlClasses, ATypedefExpandedByContentsShowsTheNamedTypesMembers)
{
    if (!FTypedefAnswered(true))
        GTEST_SKIP() << "declared types are not read back yet (lang/tlu answers none)";
    SrlPtr psrl = Build(InfoOf(pdoc.get(), "T", ttTypedef), relContents, 1,
                        [](SrlBuild* pb) { pb->rules.forTypes = relContents; });
    ASSERT_TRUE(psrl);
    std::vector<std::string> rows = Rows(psrl.get());
    // Checks that the members of S are there without fixing the other rows or their order.
    EXPECT_NE(std::find(rows.begin(), rows.end(), "1 x"), rows.end()) << ::testing::PrintToString(rows);
    EXPECT_NE(std::find(rows.begin(), rows.end(), "1 y"), rows.end()) << ::testing::PrintToString(rows);
}

TEST_F(SrlClasses, TypesUsedDropsWhatDoesNotResolve)
{
    if (!FTypedefAnswered(false))
        GTEST_SKIP() << "bottom base types are not read back yet (lang/tlu answers none)";
    // The member of type S resolves and stays; the int does not.
    SrlPtr psrl = Build(InfoOf(pdoc.get(), "U", ttStructure), relTypesUsed, 1,
                        [](SrlBuild* pb) { pb->rules.forTypes = relTypesUsed; });
    ASSERT_TRUE(psrl);
    EXPECT_EQ(Rows(psrl.get()), (std::vector<std::string>{"0 U", "1 s"}));
}

TEST_F(SrlClasses, ContainerAndEntryEditing)
{
    SrlPtr psrl = Build(InfoOf(pdoc.get(), "S", ttStructure), relContents, 1,
                        [](SrlBuild* pb) { pb->rules.forTypes = relContents; });
    ASSERT_TRUE(psrl);
    // The indexes used below depend on these rows: 0 is the structure, 1 is x and 2 is y.
    ASSERT_EQ(Rows(psrl.get()), (std::vector<std::string>{"0 S", "1 x", "1 y"}));
    SrlSetEntryWord(psrl.get(), 1, 42);
    EXPECT_EQ(PsrleAt(psrl.get(), 1)->word, 42);
    TagLoc loc;
    ASSERT_TRUE(TagLocFromSrle(psrl.get(), 2, &loc));
    EXPECT_EQ(loc.doc, pdoc.get());
    // Container of a member: the structure.
    SrlPtr pup = Build(PsrleAt(psrl.get(), 2)->info, relContainer, 1,
                       [](SrlBuild* pb) { pb->rules.forVariables = relContainer; });
    ASSERT_TRUE(pup);
    EXPECT_EQ(Rows(pup.get()), (std::vector<std::string>{"0 y", "1 S"}));
    TagLoc locS;
    ASSERT_TRUE(TagLocFromSrle(psrl.get(), 0, &locS));
    // The entry takes the symbol of the new location, but the relation it was added by stays.
    ASSERT_TRUE(FSrlReplaceEntry(psrl.get(), 1, &locS, 1));
    EXPECT_EQ(PsrleAt(psrl.get(), 1)->relAdded, relContents);
    EXPECT_EQ(LastLevel(PsrleAt(psrl.get(), 1)->info), "S");
}

// A class deriving from itself, or from a class that derives from it: its bases and contents
// stop where an entry would stand for one of its own ancestors, whatever the depth. A reference
// on the last level is not expanded, so not resolved either: it stays as written.
TEST_F(SrlTest, ClassesInABaseCycleAreNotRepeatedBelowThemselves)
{
    DocPtr pdoc = PdocParsed(ilangCpp, "c:\\cls\\cycles.cpp",
                             {"class A : public A { public: int am; };", "class X : public Y { public: int xm; };",
                              "class Y : public X { public: int ym; };"});
    ASSERT_TRUE(pdoc);
    // Compare the depths for X: at 9 the reference from Y back to X is resolved, found to be an
    // ancestor and dropped, while at 2 it lies on the last level and stays as the row "2 X".
    const struct {
        const char* szClass;
        int relation, depth;
        std::vector<std::string> rows;
    } cases[] = {
        {"A", relBaseClasses, 9, {"0 A"}},
        {"A", relInheritance, 9, {"0 A", "1 A"}},   // one level
        {"A", relContents, 9, {"0 A", "1 am"}},
        {"X", relBaseClasses, 9, {"0 X", "1 Y"}},
        {"X", relBaseClasses, 2, {"0 X", "1 Y", "2 X"}},
        {"X", relContents, 9, {"0 X", "1 xm", "1 Y", "2 ym"}},
        {"X", relContents, 2, {"0 X", "1 xm", "1 Y", "2 X", "2 ym"}},
        {"Y", relBaseClasses, 30, {"0 Y", "1 X"}},
    };
    // A cycle that is not cut would make a build run on, so the guard covers all the cases.
    HangGuard guard("base cycles");
    for (const auto& c : cases) {
        SrlPtr psrl = Build(InfoOf(pdoc.get(), c.szClass, ttClass), c.relation, c.depth);
        ASSERT_TRUE(psrl) << c.szClass << " " << c.relation;
        EXPECT_EQ(Rows(psrl.get()), c.rows) << c.szClass << " " << c.relation << " depth " << c.depth;
    }
}

// ---- Derived classes through the index and open lists ----

class SrlDerived : public ProjTest {
protected:
    void SetUp() override
    {
        ProjTest::SetUp();
        // Ties the pattern to C++, so that the files opened by path below are parsed as classes.
        SetDocTypeFor(ilangCpp, "*.cpp");
        SuppressAlerts();
        ClearInterrupt();
    }
    void TearDown() override
    {
        while (pdocFirst)
            DocFree(pdocFirst, false);
        for (int32_t j = 0; j < cProjSlots; ++j)
            if (PprojOf(j)) {
                // Sets the counts to no hold and one user, whatever a test that ended early has
                // left, so that the close that follows does not depend on it. The documents are
                // freed before, as they were opened under the project.
                PprojOf(j)->cHold = 0;
                PprojOf(j)->cUse = 1;
                ProjClose(j, false);
            }
        FSetDocTypeTable(nullptr, 0);
        ResumeAlerts();
        ProjTest::TearDown();
    }
    // base.cpp, d1.cpp and d2.cpp in a current project, their records merged; d2.cpp stays open.
    void MakeProject()
    {
        std::string data = dir / "data";
        ::CreateDirectoryW(WszFromUtf8(data).c_str(), nullptr);
        pathBase = dir.Make("base.cpp", "class Base { public: int b; };\r\nclass Other { };\r\n");
        pathD1 = dir.Make("d1.cpp", "class D1 : public Base { };\r\nclass N1 : public Other { };\r\n");
        pathD2 = dir.Make("d2.cpp", "int unrelated;\r\n");
        iproj = IprojCreateProjectEx("derived", data.c_str(), data.c_str(), true, false, true, true);
        ASSERT_GE(iproj, 0) << Pending();
        // Set before the files are opened; the tests then look up symbols through the current
        // project.
        iprojCurrent = iproj;
        for (const std::string& p : {pathBase, pathD1, pathD2}) {
            ASSERT_GE(RnAddPathToProj(iproj, p.c_str()), 0);
            Doc* pdoc = PdocOpen(p.c_str(), iproj, false);
            ASSERT_TRUE(pdoc) << p;
            // The records are taken from the open document, so this has to come before the
            // document is freed.
            ASSERT_TRUE(DocSyncInProject(iproj, pdoc)) << p;
            if (p != pathD2)
                DocFree(pdoc, false);
        }
    }
    // Base as its closed file's document listed it: no record number.
    SadInfo BaseFromClosedFile()
    {
        Doc* pdocBase = PdocOpen(pathBase.c_str(), iproj, false);
        EXPECT_TRUE(pdocBase && FParseDoc(pdocBase, false, false));
        // The info is a copy, so it outlives the document freed on the next line. If the open or
        // the parse fails, the expectation above reports it and an empty info is returned.
        SadInfo info = pdocBase ? InfoOf(pdocBase, "Base", ttClass) : SadInfo{};
        DocFree(pdocBase, false);
        return info;
    }
    int32_t iproj = -1;
    std::string pathBase, pathD1, pathD2;
};

TEST_F(SrlDerived, FoundInAClosedFileThroughTheIndexAndInAnOpenModifiedFile)
{
    // An ASSERT inside a helper leaves just the helper; this wrapper stops the test as well.
    ASSERT_NO_FATAL_FAILURE(MakeProject());
    // d2.cpp stays open and gains a derived class the project has not seen.
    Doc* pdocD2 = PdocFromPath(pathD2.c_str());
    ASSERT_TRUE(pdocD2);
    // Inserted in memory and parsed, but not synchronized with the project, so D2 can be found
    // through the open document alone. D1 is the other way round: its file is closed, as checked
    // below, so it has to come from the index.
    ASSERT_TRUE(FDocInsertLineSz(pdocD2, 1, "class D2 : public Base { };"));
    ASSERT_TRUE(FParseDoc(pdocD2, false, false));
    ASSERT_FALSE(PdocFromPath(pathD1.c_str()));

    SadInfo infoBase = BaseFromClosedFile();
    SrlPtr psrl = Build(infoBase, relDerivedClasses, 1, [](SrlBuild* pb) { pb->rules.forClasses = relDerivedClasses; });
    ASSERT_TRUE(psrl);
    std::vector<std::string> rows = Rows(psrl.get());
    // The order in which the two sources are searched is not part of the check, so the rows after
    // the root are sorted.
    std::sort(rows.begin() + 1, rows.end());
    EXPECT_EQ(rows, (std::vector<std::string>{"0 Base", "1 D1", "1 D2"}));
    for (int i = 1; i < CSrle(psrl.get()); ++i)
        EXPECT_EQ(PsrleAt(psrl.get(), i)->relAdded, relDerivedClasses);
}

TEST_F(SrlDerived, ContentsOfAClassInAClosedFileComeFromTheProjectsRecords)
{
    ASSERT_NO_FATAL_FAILURE(MakeProject());
    SadInfo infoBase = BaseFromClosedFile();
    ASSERT_FALSE(PdocFromPath(pathBase.c_str()));
    // The root has no record number, yet the member found below has one: its class was matched to
    // the project's records by the build.
    ASSERT_LT(infoBase.sad.rnSym, 0);
    SrlPtr psrl = Build(infoBase, relContents, 1, [](SrlBuild* pb) { pb->rules.forClasses = relContents; });
    ASSERT_TRUE(psrl);
    EXPECT_EQ(Rows(psrl.get()), (std::vector<std::string>{"0 Base", "1 b"}));
    EXPECT_GE(PsrleAt(psrl.get(), 1)->info.sad.rnSym, 0);
}

TEST_F(SrlDerived, AFileLineGivesItsEnclosingDeclarationOrTheFile)
{
    ASSERT_NO_FATAL_FAILURE(MakeProject());
    std::string path = dir.Make("lines.cpp", "int g;\r\n\r\nint f()\r\n{\r\n  return 1;\r\n}\r\n");
    struct {
        int32_t ln;
        const char* szName;
        int tt;
    } rg[] = {{4, "f", ttFunction}, {1, nullptr, ttFile}};
    for (const auto& c : rg) {
        TagLoc loc;
        ASSERT_TRUE(TagLocFromFileLine(path.c_str(), c.ln, &loc, false)) << c.ln;
        EXPECT_EQ(loc.info.tt, c.tt) << c.ln;
        if (c.szName)
            EXPECT_EQ(LastLevel(loc.info), c.szName);
        else
            EXPECT_EQ(loc.info.lnFirst, c.ln);
        EXPECT_FALSE(PdocFromPath(path.c_str())) << "the document opened for the question stays open";
    }
    // A damaged link, or one to a line the file no longer has, names nothing.
    for (int32_t ln : {-1, -5, 6, 100000, INT32_MAX}) {
        TagLoc loc;
        EXPECT_FALSE(TagLocFromFileLine(path.c_str(), ln, &loc, false)) << ln;
        EXPECT_FALSE(PdocFromPath(path.c_str())) << ln;
    }
}

// Every allocation fails in turn: the line gives its function or nothing, never the file in
// the function's place, and the document opened for the question goes again.
TEST_F(SrlDerived, AFileLineShortOfMemoryNeverGivesTheFileForItsSymbol)
{
    ASSERT_NO_FATAL_FAILURE(MakeProject());
    std::string path = dir.Make("short.cpp", "int g;\r\n\r\nint f()\r\n{\r\n  return 1;\r\n}\r\n");
    int cFailed = 0;
    // The loop has no bound of its own. It ends with the first n that is larger than the number of
    // allocations the question makes, as no failure is hit then.
    for (int n = 0;; ++n) {
        ASSERT_LT(n, 5000) << "the question never ran to its end";
        const int32_t cFailuresBefore = CHeapFailures();
        TagLoc loc;
        SetHeapFailCountdown(n, 2);
        bool fOk = TagLocFromFileLine(path.c_str(), 4, &loc, false);
        SetHeapFailCountdown(0, 0);
        // Tells whether a failure really struck in this round. The question may still succeed
        // after one, but it may not fail without one.
        const bool fHit = CHeapFailures() != cFailuresBefore;
        if (fOk) {
            EXPECT_EQ(loc.info.tt, ttFunction) << n;
            EXPECT_EQ(LastLevel(loc.info), "f") << n;
        } else {
            EXPECT_TRUE(fHit) << n;
        }
        EXPECT_FALSE(PdocFromPath(path.c_str())) << n;
        ErcClear();
        if (!fHit)
            break;
        cFailed += !fOk;
    }
    // At least one round must have ended in failure, or the loop would have shown nothing about
    // the failing paths.
    EXPECT_GT(cFailed, 0);
}

}  // namespace
