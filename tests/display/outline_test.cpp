// Folded blocks without windows: what a fold hides, stepping over shown lines through nested
// folded and unfolded blocks, revealing a line, folds following edits, clones; and the partner
// lines of conditional and region directives.
#include <gtest/gtest.h>
#include "docfixture.h"
#include "display/outline.h"
#include "display/swmatch.h"
#include "doc/docedit.h"
#include <string>
#include <vector>

namespace {

struct OutlinePtr {
    OutlineState* pos;
    explicit OutlinePtr(OutlineState* p) : pos(p) {}
    ~OutlinePtr() { OutlineFree(pos); }
    OutlinePtr(const OutlinePtr&) = delete;
    OutlinePtr& operator=(const OutlinePtr&) = delete;
    OutlineState* get() const { return pos; }
};

DocPtr DocOfLines(int cln)
{
    std::vector<std::string> lines;
    for (int i = 0; i < cln; ++i)
        lines.push_back("line " + std::to_string(i));
    return PdocFromLines(lines);
}

// Lines hidden by the state, as a list.
std::vector<int32_t> Hidden(const OutlineState* pos, int32_t cln)
{
    std::vector<int32_t> v;
    for (int32_t ln = 0; ln < cln; ++ln)
        if (FOutlineLineHidden(pos, ln))
            v.push_back(ln);
    return v;
}

std::vector<int32_t> Range(int32_t a, int32_t b)
{
    std::vector<int32_t> v;
    for (int32_t ln = a; ln <= b; ++ln)
        v.push_back(ln);
    return v;
}

}  // namespace

TEST(OutlineState, FoldingTenToTwentyHidesElevenToTwenty)
{
    DocPtr pdoc = DocOfLines(40);
    OutlinePtr os(OutlineNew(pdoc.get()));
    ASSERT_NE(os.get(), nullptr);
    uint32_t cchange = os.get()->cchange;
    ASSERT_TRUE(OutlineCollapse(os.get(), 10, 21));
    EXPECT_GT(os.get()->cchange, cchange);
    EXPECT_EQ(Hidden(os.get(), 40), Range(11, 20));
    int32_t cHidden = 0;
    EXPECT_TRUE(OutlineCollapsedAt(os.get(), 10, &cHidden));
    EXPECT_EQ(cHidden, 10);
    EXPECT_EQ(OutlineHiddenAt(os.get(), 10), 10);
    EXPECT_FALSE(OutlineExpandedAt(os.get(), 10, nullptr));
    for (int32_t ln : {9, 11, 20, 21})
        EXPECT_FALSE(OutlineCollapsedAt(os.get(), ln, nullptr)) << ln;
    // Folding the same bounds again changes the flag, it adds no second block.
    ASSERT_TRUE(OutlineSetBlock(os.get(), 10, 21, true));
    EXPECT_EQ(COutlineBlocks(os.get()), 1);
    EXPECT_TRUE(OutlineExpandedAt(os.get(), 10, &cHidden));
    EXPECT_EQ(cHidden, 10);
    EXPECT_TRUE(Hidden(os.get(), 40).empty());
    // A block that would hide nothing is refused.
    EXPECT_FALSE(OutlineCollapse(os.get(), 5, 6));
    EXPECT_FALSE(OutlineCollapse(os.get(), -1, 4));
    EXPECT_EQ(COutlineBlocks(os.get()), 1);
}

// Folded 5..14 with an unfolded 7..9 inside it; unfolded 20..29 with a folded 22..25 inside it.
// Shown: 0-5, 15-22, 26-39.
TEST(OutlineState, StepsCountOnlyShownLines)
{
    DocPtr pdoc = DocOfLines(40);
    OutlinePtr os(OutlineNew(pdoc.get()));
    ASSERT_NE(os.get(), nullptr);
    ASSERT_TRUE(OutlineCollapse(os.get(), 5, 15));
    ASSERT_TRUE(OutlineSetBlock(os.get(), 7, 10, true));
    ASSERT_TRUE(OutlineSetBlock(os.get(), 20, 30, true));
    ASSERT_TRUE(OutlineCollapse(os.get(), 22, 26));
    EXPECT_EQ(Hidden(os.get(), 40).size(), 12u);
    EXPECT_EQ(OutlineHiddenAt(os.get(), 5), 9);
    EXPECT_EQ(OutlineHiddenAt(os.get(), 7), 0);   // unfolded, and hidden besides

    struct Step {
        int32_t ln, count, lnTo, counted;
    };
    const Step rgForward[] = {
        {0, 5, 5, 5},   {0, 6, 15, 6},   {4, 2, 15, 2},  {5, 1, 15, 1},  {8, 1, 15, 1},
        {19, 3, 22, 3}, {22, 1, 26, 1},  {21, 2, 26, 2}, {38, 5, 39, 1}, {39, 1, 39, 0},
        {0, 0, 0, 0},   {0, 100, 39, 27},
    };
    for (const Step& s : rgForward) {
        int32_t counted = -1;
        EXPECT_EQ(OutlineStepForward(os.get(), s.ln, s.count, &counted), s.lnTo) << s.ln << " +" << s.count;
        EXPECT_EQ(counted, s.counted) << s.ln << " +" << s.count;
    }
    const Step rgBackward[] = {
        {15, 1, 5, 1}, {15, 2, 4, 2}, {26, 1, 22, 1}, {26, 2, 21, 2}, {3, 10, 0, 3},
        {0, 1, 0, 0},  {12, 1, 5, 1}, {39, 100, 0, 27},
    };
    for (const Step& s : rgBackward) {
        int32_t counted = -1;
        EXPECT_EQ(OutlineStepBackward(os.get(), s.ln, s.count, &counted), s.lnTo) << s.ln << " -" << s.count;
        EXPECT_EQ(counted, s.counted) << s.ln << " -" << s.count;
    }

    struct Between {
        int32_t ln, count, c;
    };
    for (const Between& b : {Between{0, 40, 28}, Between{5, 10, 1}, Between{20, 10, 7}, Between{35, 100, 5},
                             Between{7, 3, 0}, Between{0, 0, 0}})
        EXPECT_EQ(OutlineVisibleBetween(os.get(), b.ln, b.count), b.c) << b.ln << " " << b.count;

    struct Before {
        int32_t ln, count, lnReached, c;
    };
    for (const Before& b : {Before{16, 3, 5, 2}, Before{10, 3, 5, 1}, Before{30, 5, 25, 5}, Before{4, 10, 0, 4}}) {
        int32_t lnReached = -1;
        EXPECT_EQ(OutlineVisibleBefore(os.get(), b.ln, b.count, &lnReached), b.c) << b.ln << " " << b.count;
        EXPECT_EQ(lnReached, b.lnReached) << b.ln << " " << b.count;
    }
}

TEST(OutlineState, WithoutFoldsStepsAreArithmeticInsideTheDocument)
{
    DocPtr pdoc = DocOfLines(10);
    OutlinePtr os(OutlineNew(pdoc.get()));
    ASSERT_NE(os.get(), nullptr);
    int32_t c = -1;
    EXPECT_EQ(OutlineStepForward(os.get(), 3, 4, &c), 7);
    EXPECT_EQ(c, 4);
    EXPECT_EQ(OutlineStepForward(os.get(), 8, 4, &c), 9);
    EXPECT_EQ(c, 1);
    EXPECT_EQ(OutlineStepBackward(os.get(), 3, 5, &c), 0);
    EXPECT_EQ(c, 3);
    EXPECT_EQ(OutlineVisibleBetween(os.get(), 8, 5), 2);
    int32_t lnReached = -1;
    EXPECT_EQ(OutlineVisibleBefore(os.get(), 10, 3, &lnReached), 3);
    EXPECT_EQ(lnReached, 7);
    EXPECT_EQ(OutlineVisibleBefore(os.get(), 2, 5, &lnReached), 2);
    EXPECT_EQ(lnReached, 0);
    // A fold unfolded again is stepped over like no fold at all.
    ASSERT_TRUE(OutlineSetBlock(os.get(), 2, 6, true));
    EXPECT_EQ(OutlineStepForward(os.get(), 1, 3, &c), 4);
    EXPECT_EQ(OutlineStepBackward(os.get(), 6, 2, &c), 4);
}

TEST(OutlineState, RevealOpensTheInnermostFoldAndEveryOneAroundIt)
{
    DocPtr pdoc = DocOfLines(40);
    OutlinePtr os(OutlineNew(pdoc.get()));
    ASSERT_NE(os.get(), nullptr);
    ASSERT_TRUE(OutlineCollapse(os.get(), 5, 30));
    ASSERT_TRUE(OutlineCollapse(os.get(), 10, 20));
    ASSERT_TRUE(OutlineCollapse(os.get(), 12, 16));
    ASSERT_TRUE(OutlineCollapse(os.get(), 22, 25));   // beside the line, not around it
    EXPECT_FALSE(OutlineReveal(os.get(), 3));
    uint32_t cchange = os.get()->cchange;
    EXPECT_TRUE(OutlineReveal(os.get(), 14));
    EXPECT_GT(os.get()->cchange, cchange);
    for (int32_t ln : {5, 10, 12})
        EXPECT_TRUE(OutlineExpandedAt(os.get(), ln, nullptr)) << ln;
    EXPECT_TRUE(OutlineCollapsedAt(os.get(), 22, nullptr));
    EXPECT_EQ(Hidden(os.get(), 40), Range(23, 24));
    EXPECT_FALSE(OutlineReveal(os.get(), 14));   // nothing left to open
    EXPECT_FALSE(OutlineExpandAt(os.get(), 21));
    EXPECT_TRUE(OutlineExpandAt(os.get(), 22));
    EXPECT_TRUE(Hidden(os.get(), 40).empty());
    OutlineCollapse(os.get(), 5, 30);
    OutlineExpandAll(os.get());
    EXPECT_TRUE(Hidden(os.get(), 40).empty());
    EXPECT_EQ(COutlineBlocks(os.get()), 4);   // unfolded blocks stay as entries
    OutlineRemoveAll(os.get());
    EXPECT_EQ(COutlineBlocks(os.get()), 0);
}

TEST(OutlineState, FoldsFollowInsertsAndDeletes)
{
    DocPtr pdoc = DocOfLines(40);
    OutlinePtr os(OutlineNew(pdoc.get()));
    ASSERT_NE(os.get(), nullptr);
    ASSERT_TRUE(OutlineCollapse(os.get(), 10, 21));
    int32_t cHidden = 0;
    OutlineOnDocEdit(os.get(), kedInsert, 2, 4);   // 3 lines above the block
    EXPECT_FALSE(OutlineCollapsedAt(os.get(), 10, nullptr));
    EXPECT_TRUE(OutlineCollapsedAt(os.get(), 13, &cHidden));
    EXPECT_EQ(cHidden, 10);
    OutlineOnDocEdit(os.get(), kedDelete, 15, 16);   // 2 of its hidden lines
    EXPECT_TRUE(OutlineCollapsedAt(os.get(), 13, &cHidden));
    EXPECT_EQ(cHidden, 8);
    OutlineOnDocEdit(os.get(), kedChange, 14, 14);   // a line changed in place moves nothing
    OutlineOnDocEdit(os.get(), kedDelete, 30, 35);   // below it
    EXPECT_TRUE(OutlineCollapsedAt(os.get(), 13, &cHidden));
    EXPECT_EQ(cHidden, 8);
    OutlineOnDocEdit(os.get(), kedDelete, 14, 21);   // every hidden line: the block goes
    EXPECT_FALSE(OutlineCollapsedAt(os.get(), 13, nullptr));
    EXPECT_EQ(COutlineBlocks(os.get()), 0);
    // A whole change without a text change (a new language) keeps the folds; a new text drops them.
    ASSERT_TRUE(OutlineCollapse(os.get(), 1, 5));
    OutlineOnDocEdit(os.get(), kedWhole, 0, 0);
    EXPECT_TRUE(OutlineCollapsedAt(os.get(), 1, nullptr));
    ASSERT_TRUE(DocSetText(pdoc.get(), "a\r\nb\r\nc\r\nd\r\ne\r\nf"));
    OutlineOnDocEdit(os.get(), kedWhole, 0, 0);
    EXPECT_EQ(COutlineBlocks(os.get()), 0);
}

TEST(OutlineState, ACloneChangesApartFromItsOriginal)
{
    DocPtr pdoc = DocOfLines(40);
    OutlinePtr os(OutlineNew(pdoc.get()));
    ASSERT_NE(os.get(), nullptr);
    ASSERT_TRUE(OutlineCollapse(os.get(), 10, 21));
    OutlinePtr clone(OutlineClone(os.get()));
    ASSERT_NE(clone.get(), nullptr);
    EXPECT_EQ(clone.get()->cchange, os.get()->cchange);
    EXPECT_EQ(clone.get()->pdoc, pdoc.get());
    EXPECT_TRUE(OutlineCollapsedAt(clone.get(), 10, nullptr));
    EXPECT_TRUE(OutlineExpandAt(clone.get(), 10));
    ASSERT_TRUE(OutlineCollapse(os.get(), 30, 35));
    EXPECT_TRUE(OutlineCollapsedAt(os.get(), 10, nullptr));
    EXPECT_FALSE(OutlineCollapsedAt(clone.get(), 30, nullptr));
    OutlineOnDocEdit(clone.get(), kedInsert, 0, 0);
    EXPECT_TRUE(OutlineCollapsedAt(os.get(), 10, nullptr));
    EXPECT_TRUE(OutlineExpandedAt(clone.get(), 11, nullptr));
    EXPECT_NE(clone.get()->cchange, os.get()->cchange);
}

// ---- Directive partners ----

TEST(DirectiveMatch, PartnersOfConditionalsAndRegions)
{
    DocPtr pdoc = PdocFromLines({
        "#ifdef A",              // 0
        "int a;",                // 1
        "#else",                 // 2
        "  #  if B",             // 3
        "int b;",                // 4
        "#endif",                // 5
        "#endif // A",           // 6
        "#region One",           // 7
        "#pragma region P",      // 8
        "x",                     // 9
        "#pragma  endregion",    // 10
        "#endregions",           // 11: a longer word that begins with the keyword
        "#regionTwo",            // 12
        "#endregion",            // 13
        "# if C",                // 14
        "#elif D",               // 15
    });
    ASSERT_NE(pdoc, nullptr);
    using PfnMatch = bool (*)(Doc*, int32_t*, int);
    struct Case {
        const char* what;
        PfnMatch pfn;
        int32_t ln;
        int dir;
        int32_t lnWant;   // -1: no partner
    };
    const Case rgcase[] = {
        {"ifdef forward over else", FindConditionalMatch, 0, +1, 6},
        {"endif back over the nested block", FindConditionalMatch, 6, -1, 0},
        {"nested if forward", FindConditionalMatch, 3, +1, 5},
        {"nested endif back", FindConditionalMatch, 5, -1, 3},
        {"else forward", FindConditionalMatch, 2, +1, 6},
        {"if at the end", FindConditionalMatch, 14, +1, -1},
        {"nothing before the start", FindConditionalMatch, 0, -1, -1},
        {"region forward", FindRegionMatch, 7, +1, 11},
        {"endregion back", FindRegionMatch, 11, -1, 7},
        {"region prefix forward", FindRegionMatch, 12, +1, 13},
        {"no region after", FindRegionMatch, 13, +1, -1},
        {"pragma region forward", FindPragmaRegionMatch, 8, +1, 10},
        {"pragma endregion back", FindPragmaRegionMatch, 10, -1, 8},
        {"pragma region at the start", FindPragmaRegionMatch, 8, -1, -1},
    };
    for (const Case& c : rgcase) {
        int32_t ln = c.ln;
        bool f = c.pfn(pdoc.get(), &ln, c.dir);
        EXPECT_EQ(f, c.lnWant >= 0) << c.what;
        EXPECT_EQ(f ? ln : -1, c.lnWant) << c.what;
    }
}
