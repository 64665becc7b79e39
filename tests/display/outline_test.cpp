// Folded blocks without windows: what a fold hides, stepping over shown lines through nested
// folded and unfolded blocks, revealing a line, folds following edits, clones, random sequences
// against a plain model on small and million-line documents; and the partner lines of
// conditional and region directives.
#include <gtest/gtest.h>
#include "docfixture.h"
#include "display/outline.h"
#include "display/swmatch.h"
#include "doc/docedit.h"
#include "hangguard.h"
#include <algorithm>
#include <random>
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

// ---- Random sequences against a plain model ----

namespace {

// Each block is a flag per document line, set on the lines it hides; its first line is the one
// above its first hidden line. Edits insert and erase flags: lines inserted between two hidden
// lines of a block join it, others do not.
struct ModelBlock {
    std::vector<bool> hides;
    bool fFolded;
};

struct Model {
    int32_t cln;
    std::vector<ModelBlock> blocks;

    static int32_t First(const ModelBlock& b)
    {
        for (size_t i = 0; i < b.hides.size(); ++i)
            if (b.hides[i])
                return static_cast<int32_t>(i) - 1;
        return -2;
    }
    static int32_t End(const ModelBlock& b)
    {
        for (size_t i = b.hides.size(); i-- > 0;)
            if (b.hides[i])
                return static_cast<int32_t>(i) + 1;
        return -1;
    }
    // For each hidden line the first line of the folded block holding it that starts highest.
    std::vector<int32_t> Jumps() const
    {
        std::vector<int32_t> v(cln, INT32_MAX);
        for (const ModelBlock& b : blocks)
            if (b.fFolded)
                for (int32_t ln = First(b) + 1; ln < End(b); ++ln)
                    v[ln] = std::min(v[ln], First(b));
        return v;
    }
    std::vector<bool> Hidden() const
    {
        std::vector<bool> v(cln, false);
        for (const ModelBlock& b : blocks)
            if (b.fFolded)
                for (int32_t ln = First(b) + 1; ln < End(b); ++ln)
                    v[ln] = true;
        return v;
    }
    void SetBlock(int32_t ln, int32_t lnEnd, bool fFolded)
    {
        for (ModelBlock& b : blocks)
            if (First(b) == ln && End(b) == lnEnd) {
                b.fFolded = fFolded;
                return;
            }
        ModelBlock b{std::vector<bool>(cln, false), fFolded};
        for (int32_t i = ln + 1; i < lnEnd; ++i)
            b.hides[i] = true;
        blocks.push_back(std::move(b));
    }
    bool ExpandAt(int32_t ln)
    {
        bool f = false;
        for (ModelBlock& b : blocks)
            if (b.fFolded && First(b) == ln)
                f = true, b.fFolded = false;
        return f;
    }
    bool Reveal(int32_t ln)
    {
        bool f = false;
        for (ModelBlock& b : blocks)
            if (b.fFolded && b.hides[ln])
                f = true, b.fFolded = false;
        return f;
    }
    void Insert(int32_t ln, int32_t n)
    {
        for (ModelBlock& b : blocks) {
            bool fInside = ln > 0 && ln < cln && b.hides[ln - 1] && b.hides[ln];
            b.hides.insert(b.hides.begin() + ln, n, fInside);
        }
        cln += n;
    }
    // A block whose first line goes goes with it: what is left of it is shown.
    void Delete(int32_t ln, int32_t n)
    {
        std::erase_if(blocks, [&](const ModelBlock& b) { return First(b) >= ln && First(b) < ln + n; });
        for (ModelBlock& b : blocks)
            b.hides.erase(b.hides.begin() + ln, b.hides.begin() + ln + n);
        cln -= n;
        std::erase_if(blocks, [](const ModelBlock& b) { return End(b) < 0; });
    }
};

// The visible-line queries worked out line by line over the model's hidden lines.
struct Expect {
    const std::vector<bool>& hidden;
    const std::vector<int32_t>* pjumps;   // per hidden line, where a backward walk jumps to
    int32_t cln() const { return static_cast<int32_t>(hidden.size()); }
    bool Shown(int32_t ln) const { return ln >= 0 && ln < cln() && !hidden[ln]; }
    int32_t Forward(int32_t ln, int32_t count, int32_t* pc) const
    {
        int32_t lnTo = ln;
        *pc = 0;
        for (int32_t l = ln + 1; *pc < count && l < cln(); ++l)
            if (Shown(l))
                lnTo = l, ++*pc;
        return lnTo;
    }
    int32_t Backward(int32_t ln, int32_t count, int32_t* pc) const
    {
        int32_t lnTo = ln;
        *pc = 0;
        for (int32_t l = ln - 1; *pc < count && l >= 0; --l)
            if (Shown(l))
                lnTo = l, ++*pc;
        return lnTo;
    }
    int32_t Between(int32_t ln, int32_t count) const
    {
        int32_t c = 0;
        for (int64_t l = ln; l < std::min<int64_t>(int64_t{ln} + count, cln()); ++l)
            c += Shown(static_cast<int32_t>(l));
        return c;
    }
    // Back from ln - 1 while above ln - count, counting shown lines from 1; a hidden line jumps
    // to the first line of the fold holding it that starts highest, which an overlapping fold
    // may hide in turn. Without any block (or count) plain arithmetic.
    int32_t Before(int32_t ln, int32_t count, int32_t* plnReached, bool fEntries) const
    {
        int32_t lnBound = std::max(ln - count, 0), c = 1, l = ln - 1;
        if (!fEntries || count <= 0) {
            *plnReached = lnBound;
            return ln - lnBound;
        }
        while (l > lnBound) {
            if (hidden[l]) {
                l = (*pjumps)[l];
                continue;
            }
            ++c, --l;
        }
        *plnReached = std::max(l, 0);
        return c;
    }
    // Lines skipped after a folded first line: up to the next shown line.
    int32_t HiddenAfter(int32_t ln) const
    {
        int32_t l = ln + 1;
        while (l < cln() && hidden[l])
            ++l;
        return l - ln - 1;
    }
};

// Made in halves: a text sets at most about half a million lines at once.
DocPtr DocOfShortLines(int32_t cln)
{
    int32_t clnHalf = cln / 2;
    DocPtr pdoc = PdocFromLines(std::vector<std::string>(cln - clnHalf, "x"));
    if (pdoc && clnHalf > 0) {
        DocPtr pdocHalf = PdocFromLines(std::vector<std::string>(clnHalf, "x"));
        if (!pdocHalf || !FDocCopyLines(pdocHalf.get(), 0, clnHalf, pdoc.get(), pdoc->cln, 0))
            return nullptr;
    }
    return pdoc;
}

// Checks every query at the given lines (all lines when null) against the model.
void CheckAgainst(const OutlineState* pos, const Model& m, const std::vector<int32_t>* plines, const char* what)
{
    std::vector<bool> hidden = m.Hidden();
    std::vector<int32_t> jumps = m.Jumps();
    Expect e{hidden, &jumps};
    std::vector<int32_t> lines;
    if (plines) {
        lines = *plines;
    } else {
        for (int32_t ln = 0; ln < m.cln; ++ln)
            lines.push_back(ln);
    }
    std::vector<int32_t> firsts, ends;
    for (const ModelBlock& b : m.blocks)
        firsts.push_back(b.fFolded ? Model::First(b) : -2), ends.push_back(Model::End(b));
    std::string dump;
    for (int i = 0; i < COutlineBlocks(pos); ++i) {
        int32_t a, b;
        bool fx;
        FOutlineBlock(pos, i, &a, &b, &fx);
        dump += " [" + std::to_string(a) + "," + std::to_string(b) + (fx ? "+" : "-") + "]";
    }
    dump += " model";
    for (size_t i = 0; i < firsts.size(); ++i)
        dump += " [" + std::to_string(Model::First(m.blocks[i])) + "," + std::to_string(ends[i]) + (m.blocks[i].fFolded ? "-" : "+") + "]";
    SCOPED_TRACE(dump);
    for (int32_t ln : lines) {
        SCOPED_TRACE(testing::Message() << what << " line " << ln);
        ASSERT_EQ(FOutlineLineHidden(pos, ln), hidden[ln]);
        bool fFolded = false;
        int32_t cHiddenWant = 0;
        for (size_t i = 0; i < firsts.size(); ++i)
            if (firsts[i] == ln)
                fFolded = true, cHiddenWant = std::max(cHiddenWant, ends[i] - ln - 1);
        int32_t cHidden = -1;
        ASSERT_EQ(OutlineCollapsedAt(pos, ln, &cHidden), fFolded);
        ASSERT_EQ(cHidden, cHiddenWant);
        ASSERT_EQ(OutlineHiddenAt(pos, ln), fFolded ? e.HiddenAfter(ln) : 0);
        for (int32_t count : {1, 2, 7, 40, m.cln}) {
            SCOPED_TRACE(count);
            int32_t c = -1, cWant = -1, lnReached = -1, lnReachedWant = -1;
            ASSERT_EQ(OutlineStepForward(pos, ln, count, &c), e.Forward(ln, count, &cWant));
            ASSERT_EQ(c, cWant);
            ASSERT_EQ(OutlineStepBackward(pos, ln, count, &c), e.Backward(ln, count, &cWant));
            ASSERT_EQ(c, cWant);
            ASSERT_EQ(OutlineVisibleBetween(pos, ln, count), e.Between(ln, count));
            ASSERT_EQ(OutlineVisibleBefore(pos, ln, count, &lnReached), e.Before(ln, count, &lnReachedWant, !m.blocks.empty()));
            ASSERT_EQ(lnReached, lnReachedWant);
        }
    }
}

// One random operation on the state, the document and the model alike. Blocks nest, overlap,
// run to the document's end; edits land anywhere, also on a block's first line.
void RandomStep(std::mt19937& rng, Doc* pdoc, OutlineState* pos, Model* pm, int32_t clnSpan)
{
    Model& m = *pm;
    auto pick = [&](int32_t lim) { return static_cast<int32_t>(rng() % static_cast<uint32_t>(std::max(lim, 1))); };
    // A line near an existing block's bounds now and then, where the edge cases are.
    auto line = [&]() {
        if (!m.blocks.empty() && rng() % 2) {
            const ModelBlock& b = m.blocks[pick(static_cast<int32_t>(m.blocks.size()))];
            int32_t ln = (rng() % 2 ? Model::First(b) : Model::End(b)) + pick(3) - 1;
            return std::clamp(ln, 0, m.cln - 1);
        }
        return pick(m.cln);
    };
    switch (rng() % 8) {
    case 0:
    case 1: {
        int32_t ln = line();
        int32_t lnEnd = rng() % 8 ? std::min(ln + 2 + pick(clnSpan), m.cln) : m.cln;
        bool fFolded = rng() % 4 != 0;
        // Edits can shift two blocks onto the same bounds; which of them a flag lands on is
        // the list's order, not a rule to hold the state to.
        if (std::count_if(m.blocks.begin(), m.blocks.end(), [&](const ModelBlock& b) {
                return Model::First(b) == ln && Model::End(b) == lnEnd;
            }) > 1)
            break;
        ASSERT_EQ(OutlineSetBlock(pos, ln, lnEnd, !fFolded), lnEnd > ln + 1);
        if (lnEnd > ln + 1)
            m.SetBlock(ln, lnEnd, fFolded);
        break;
    }
    case 2: {
        int32_t ln = line();
        ASSERT_EQ(OutlineExpandAt(pos, ln), m.ExpandAt(ln)) << "expand " << ln;
        break;
    }
    case 3: {
        int32_t ln = line();
        ASSERT_EQ(OutlineReveal(pos, ln), m.Reveal(ln)) << "reveal " << ln;
        break;
    }
    case 4:
    case 5: {
        int32_t ln = rng() % 10 ? line() : m.cln;
        int32_t n = 1 + pick(4);
        ASSERT_TRUE(FDocBeginEdit(pdoc));
        for (int k = 0; k < n; ++k)
            ASSERT_TRUE(FDocInsertLineSz(pdoc, ln == m.cln ? -1 : ln, ""));
        ASSERT_TRUE(FDocEndEdit(pdoc));
        OutlineOnDocEdit(pos, kedInsert, ln, ln + n - 1);
        m.Insert(ln, n);
        break;
    }
    case 6: {
        if (m.cln < 8)
            break;
        int32_t ln = rng() % 10 ? line() : 0;
        int32_t n = std::min(1 + pick(5), m.cln - ln - 1);
        if (n <= 0)
            break;
        ASSERT_TRUE(FDocDeleteLines(pdoc, ln, n));
        OutlineOnDocEdit(pos, kedDelete, ln, ln + n - 1);
        m.Delete(ln, n);
        break;
    }
    default:
        OutlineExpandAll(pos);
        for (ModelBlock& b : m.blocks)
            b.fFolded = false;
        break;
    }
    ASSERT_EQ(pdoc->cln, m.cln);
    ASSERT_EQ(COutlineBlocks(pos), static_cast<int>(m.blocks.size()));
}

}  // namespace

TEST(OutlineState, RandomFoldsAndEditsFollowAPlainModel)
{
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        DocPtr pdoc = DocOfShortLines(60);
        ASSERT_NE(pdoc, nullptr);
        OutlinePtr os(OutlineNew(pdoc.get()));
        ASSERT_NE(os.get(), nullptr);
        Model m{60, {}};
        for (int step = 0; step < 60; ++step) {
            ASSERT_NO_FATAL_FAILURE(RandomStep(rng, pdoc.get(), os.get(), &m, 12)) << "step " << step;
            ASSERT_NO_FATAL_FAILURE(CheckAgainst(os.get(), m, nullptr, "small"));
        }
        // A whole new text takes every fold with it.
        ASSERT_TRUE(DocSetText(pdoc.get(), "a\r\nb\r\nc"));
        OutlineOnDocEdit(os.get(), kedWhole, 0, lnWholeDoc);
        EXPECT_EQ(COutlineBlocks(os.get()), 0);
        EXPECT_FALSE(FOutlineLineHidden(os.get(), 1));
    }
}

// Steps across a million lines are answered by runs between folds: walking line by line, the
// queries below would not end within the guard's time.
TEST(OutlineState, MillionLineDocumentsStepByRuns)
{
    HangGuard guard("MillionLineDocumentsStepByRuns");
    const int32_t cln = 1000000;
    DocPtr pdoc = DocOfShortLines(cln);
    ASSERT_NE(pdoc, nullptr);
    OutlinePtr os(OutlineNew(pdoc.get()));
    ASSERT_NE(os.get(), nullptr);
    Model m{cln, {}};
    std::mt19937 rng(7);
    for (int step = 0; step < 50; ++step)
        ASSERT_NO_FATAL_FAILURE(RandomStep(rng, pdoc.get(), os.get(), &m, 200000)) << "step " << step;
    // Some lines near each block's bounds and the document's ends, checked fully.
    std::vector<int32_t> lines = {0, 1, m.cln / 2, m.cln - 2, m.cln - 1};
    for (const ModelBlock& b : m.blocks)
        for (int32_t ln : {Model::First(b) - 1, Model::First(b), Model::First(b) + 1, Model::End(b) - 1, Model::End(b)})
            if (ln >= 0 && ln < m.cln)
                lines.push_back(ln);
    ASSERT_NO_FATAL_FAILURE(CheckAgainst(os.get(), m, &lines, "million"));
    std::vector<bool> hidden = m.Hidden();
    std::vector<int32_t> jumps = m.Jumps();
    Expect e{hidden, &jumps};
    int32_t cForward = 0, cBackward = 0, lnBeforeWant = 0;
    int32_t lnForward = e.Forward(0, cln, &cForward), lnBackward = e.Backward(m.cln - 1, cln, &cBackward);
    int32_t cBetween = e.Between(0, cln), cBefore = e.Before(m.cln, cln, &lnBeforeWant, !m.blocks.empty());
    for (int k = 0; k < 400; ++k) {
        int32_t c = 0, lnReached = 0;
        ASSERT_EQ(OutlineStepForward(os.get(), 0, cln, &c), lnForward) << k;
        ASSERT_EQ(c, cForward);
        ASSERT_EQ(OutlineStepBackward(os.get(), m.cln - 1, cln, &c), lnBackward) << k;
        ASSERT_EQ(c, cBackward);
        ASSERT_EQ(OutlineVisibleBetween(os.get(), 0, cln), cBetween) << k;
        ASSERT_EQ(OutlineVisibleBefore(os.get(), m.cln, cln, &lnReached), cBefore) << k;
        ASSERT_EQ(lnReached, lnBeforeWant);
    }
}

// Edits at a fold's edges, one by one: what a plain model above says of them, spelled out.
TEST(OutlineState, EditsAtAFoldsEdges)
{
    struct Case {
        const char* what;
        int kind;
        int32_t lnFirst, lnLast;
        int32_t lnFold, cHidden;   // the fold after the edit; -1: gone
    };
    // The fold: first line 10, hiding 11..20.
    const Case rgcase[] = {
        {"lines inserted on the line after it stay shown", kedInsert, 21, 22, 10, 10},
        {"lines inserted after its first line lead it", kedInsert, 11, 11, 11, 10},
        {"lines inserted among its hidden lines join it", kedInsert, 15, 16, 10, 12},
        {"its first line deleted: its lines are shown", kedDelete, 10, 10, -1, 0},
        {"its first line and some hidden ones deleted", kedDelete, 8, 12, -1, 0},
        {"lines above it deleted", kedDelete, 5, 9, 5, 10},
        {"some hidden lines deleted", kedDelete, 11, 12, 10, 8},
        {"every hidden line deleted", kedDelete, 11, 20, -1, 0},
    };
    for (const Case& c : rgcase) {
        SCOPED_TRACE(c.what);
        DocPtr pdoc = DocOfLines(40);
        OutlinePtr os(OutlineNew(pdoc.get()));
        ASSERT_TRUE(OutlineCollapse(os.get(), 10, 21));
        OutlineOnDocEdit(os.get(), c.kind, c.lnFirst, c.lnLast);
        int32_t cHidden = -1;
        if (c.lnFold < 0) {
            EXPECT_EQ(COutlineBlocks(os.get()), 0);
        } else {
            EXPECT_TRUE(OutlineCollapsedAt(os.get(), c.lnFold, &cHidden));
            EXPECT_EQ(cHidden, c.cHidden);
        }
    }
    // At the top of the document a deleted first line takes the fold with it, and line 0 is
    // never hidden.
    struct Top {
        int32_t lnLast, cHidden;   // lines 0..lnLast deleted; -1: the fold is gone
    };
    for (const Top& t : {Top{0, 5}, Top{1, -1}, Top{2, -1}, Top{5, -1}, Top{9, -1}}) {
        SCOPED_TRACE(t.lnLast);
        DocPtr pdoc = DocOfLines(40);
        OutlinePtr os(OutlineNew(pdoc.get()));
        ASSERT_TRUE(OutlineCollapse(os.get(), 1, 7));   // first line 1, hiding 2..6
        ASSERT_TRUE(FDocDeleteLines(pdoc.get(), 0, t.lnLast + 1));
        OutlineOnDocEdit(os.get(), kedDelete, 0, t.lnLast);
        EXPECT_FALSE(FOutlineLineHidden(os.get(), 0));
        int32_t cHidden = -1;
        EXPECT_EQ(OutlineCollapsedAt(os.get(), 0, &cHidden), t.cHidden > 0);
        EXPECT_EQ(COutlineBlocks(os.get()), t.cHidden > 0 ? 1 : 0);
        if (t.cHidden > 0) {
            EXPECT_EQ(cHidden, t.cHidden);
        }
        EXPECT_EQ(OutlineStepBackward(os.get(), 3, 5, nullptr), 0);
    }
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
