// The search engine over a window's shown lines: every fold layout, direction, wrap setting,
// line or whole-text search and start position against a model (the pattern's places in the text, minus the hidden lines),
// and the engine's own start-index and non-match rules.
#include <gtest/gtest.h>
#include "docfixture.h"
#include "symlangs.h"
#include "display/outline.h"
#include "display/sw.h"
#include "doc/doc.h"
#include "doc/sel.h"
#include "search/find.h"
#include "toolbox/erc.h"
#include "toolbox/rex.h"
#include "toolbox/util.h"
#include <string>
#include <vector>

namespace {

struct Fold {
    int32_t lnFirst, lnEnd;   // shows lnFirst, hides the lines after it before lnEnd
    bool fExpanded;
};

struct Pos {
    int32_t ln, ich;
    bool operator<(const Pos& o) const { return ln != o.ln ? ln < o.ln : ich < o.ich; }
    bool operator==(const Pos& o) const { return ln == o.ln && ich == o.ich; }
};

std::vector<std::string> Lines()
{
    std::vector<std::string> v;
    for (int i = 0; i < 20; ++i) {
        switch (i % 4) {
        case 0: v.push_back("x ab y ab"); break;
        case 1: v.push_back("no match " + std::to_string(i)); break;
        case 2: v.push_back("ab"); break;
        default: v.push_back("  zz ab"); break;
        }
    }
    return v;
}

class FindVisibleTest : public ::testing::Test {
protected:
    DocPtr pdoc;
    Sw* psw = nullptr;
    std::vector<std::string> lines = Lines();
    void SetUp() override
    {
        EnsureBuiltinLangs();   // the whole-text search reads lines through the language
        pdoc = PdocFromLines(lines);
        ASSERT_TRUE(pdoc);
        psw = SwNew(pdoc.get(), false);
        ASSERT_NE(psw, nullptr);
        ASSERT_NE(psw->poutline, nullptr);
    }
    void TearDown() override { SwFree(psw); }
    void SetFolds(const std::vector<Fold>& folds)
    {
        OutlineRemoveAll(psw->poutline);
        for (const Fold& f : folds)
            ASSERT_TRUE(OutlineSetBlock(psw->poutline, f.lnFirst, f.lnEnd, f.fExpanded));
    }
};

bool FHiddenInModel(const std::vector<Fold>& folds, int32_t ln)
{
    for (const Fold& f : folds)
        if (!f.fExpanded && ln > f.lnFirst && ln < f.lnEnd)
            return true;
    return false;
}

}  // namespace

TEST_F(FindVisibleTest, FoldsDirectionsAndStartsAgainstAModel)
{
    // Every place of the pattern, in document order.
    std::vector<Pos> places;
    for (int32_t ln = 0; ln < static_cast<int32_t>(lines.size()); ++ln)
        for (size_t p = lines[ln].find("ab"); p != std::string::npos; p = lines[ln].find("ab", p + 1))
            places.push_back({ln, static_cast<int32_t>(p)});
    const std::vector<std::vector<Fold>> layouts = {
        {},
        {{3, 8, false}},
        {{2, 12, false}, {4, 7, false}},    // nested, both folded
        {{2, 12, true}, {4, 7, false}},     // the outer one opened again
        {{14, 20, false}},                  // to the document's end
        {{0, 5, false}, {5, 9, false}},     // one after the other
        {{1, 19, false}},                   // all but the first and last lines
    };
    const Pos starts[] = {{0, 0}, {0, 3}, {3, ichSearchLineEnd}, {5, 0}, {9, 6}, {12, 1}, {19, ichSearchLineEnd}};
    int cChecked = 0;
    for (size_t iLayout = 0; iLayout < layouts.size(); ++iLayout) {
        const std::vector<Fold>& folds = layouts[iLayout];
        ASSERT_NO_FATAL_FAILURE(SetFolds(folds));
        std::vector<Pos> shown;
        for (const Pos& p : places)
            if (!FHiddenInModel(folds, p.ln))
                shown.push_back(p);
        for (bool fBack : {false, true})
            for (bool fWrap : {false, true})
                for (int32_t lnLower : {0, 6})
                    for (bool fBuffer : {false, true})
                    for (const Pos& start : starts) {
                        // The lower line bounds only a backward search; the whole-text search of
                        // a pattern that may span lines is forward only.
                        if (!fBack ? lnLower != 0 : fBuffer)
                            continue;
                        SCOPED_TRACE(testing::Message() << "layout " << iLayout << (fBack ? " back" : " forward")
                                                        << (fWrap ? " wrap" : "") << " lower " << lnLower
                                                        << (fBuffer ? " whole text" : "") << " from " << start.ln
                                                        << "," << start.ich);
                        // The model.
                        bool fWant = false;
                        Pos want{};
                        if (!fBack) {
                            Pos from = start.ich >= ichSearchLineEnd ? Pos{start.ln + 1, 0} : start;
                            for (const Pos& p : shown)
                                if (!(p < from)) {
                                    fWant = true, want = p;
                                    break;
                                }
                            if (!fWant && fWrap && !(start == Pos{0, 0}) && !shown.empty())
                                fWant = true, want = shown.front();
                        } else {
                            for (const Pos& p : shown)
                                if (p.ln >= lnLower && (p.ln < start.ln || (p.ln == start.ln && p.ich < start.ich)))
                                    fWant = true, want = p;
                            bool fAtEnd = start.ln == 19 && start.ich >= static_cast<int32_t>(lines[19].size());
                            if (!fWant && fWrap && lnLower == 0 && !fAtEnd && !shown.empty())
                                fWant = true, want = shown.back();
                        }
                        // The engine.
                        SearchOptions opt;
                        InitSearchOptions(&opt, 0);
                        opt.FindBackward = fBack;
                        opt.WrapAround = fWrap;
                        if (fBuffer) {
                            opt.fRegex = 1;
                            opt.rexType = rexOwnMulti;
                        }
                        SearchRun run;
                        run.Init();
                        ASSERT_EQ(run.Setup(&opt, "ab", nullptr, nullptr), 0);
                        Sel sel;
                        bool fFound = run.FindVisible(psw, lnLower, start.ln, start.ich, &sel);
                        EXPECT_EQ(fFound, fWant);
                        if (fFound && fWant) {
                            EXPECT_EQ(sel.lnFirst, want.ln);
                            EXPECT_EQ(sel.ichFirst, want.ich);
                            EXPECT_EQ(sel.lnLast, want.ln);
                            EXPECT_EQ(sel.ichLim, want.ich + 2);
                            EXPECT_EQ(sel.doc, pdoc.get());
                        }
                        run.Free();
                        ++cChecked;
                    }
    }
    EXPECT_EQ(cChecked, 7 * (2 * 2 * 7 + 2 * 2 * 7));
}

// Lines without a match are the hits with FindNonMatch, at the search position; a start past a
// line's text (below the end-of-line index) finds nothing more on it; a match's groups are kept;
// a bad pattern fails Setup.
TEST_F(FindVisibleTest, NonMatchesStartIndexesAndABadPattern)
{
    SearchOptions opt;
    InitSearchOptions(&opt, 0);
    opt.WrapAround = 0;
    struct Case {
        bool fNonMatch, fBack;
        int32_t ln, ich;
        bool fFound;
        int32_t lnWant, ichWant, ichLimWant;
    } rgcase[] = {
        {true, false, 0, 0, true, 1, 0, 0},      // line 1 holds no "ab"
        {true, false, 1, 0, true, 1, 0, 0},
        {true, false, 1, 3, true, 1, 3, 3},      // from the start index on
        {true, false, 2, 0, true, 5, 0, 0},
        {true, true, 4, ichSearchLineEnd, true, 1, 10, 10},   // backward: from the line's end
        {true, true, 4, 0, true, 4, 0, 0},       // nothing starts before index 0 of the first line
        {false, false, 2, 1, true, 3, 5, 7},     // "ab" on line 2 starts before 1
        {false, false, 0, 200, true, 2, 0, 2},   // past line 0's text
        {false, true, 2, 0, true, 0, 7, 9},      // backward: the last one of an earlier line
        {false, true, 0, 3, true, 0, 2, 4},      // only starts before the index
        {false, true, 0, 2, false, 0, 0, 0},
        {false, true, 0, 0, false, 0, 0, 0},
    };
    for (const Case& c : rgcase) {
        SCOPED_TRACE(testing::Message() << c.fNonMatch << c.fBack << " from " << c.ln << "," << c.ich);
        opt.FindNonMatch = c.fNonMatch;
        opt.FindBackward = c.fBack;
        SearchRun run;
        run.Init();
        ASSERT_EQ(run.Setup(&opt, "ab", nullptr, nullptr), 0);
        Sel sel;
        bool fFound = run.Find(pdoc.get(), 0, c.ln, c.ich, &sel);
        EXPECT_EQ(fFound, c.fFound);
        if (fFound && c.fFound) {
            EXPECT_EQ(sel.lnFirst, c.lnWant);
            EXPECT_EQ(sel.ichFirst, c.ichWant);
            EXPECT_EQ(sel.ichLim, c.ichLimWant);
        }
        run.Free();
    }
    // The groups of the last match, both ways; one that took no part is empty.
    opt.FindNonMatch = 0;
    opt.fRegex = 1;
    opt.rexType = rexPcre;
    for (bool fBack : {false, true}) {
        SCOPED_TRACE(fBack ? "backward" : "forward");
        opt.FindBackward = fBack;
        SearchRun run;
        run.Init();
        ASSERT_EQ(run.Setup(&opt, "y (a)(q)?", nullptr, nullptr), 0);
        Sel sel;
        ASSERT_TRUE(run.Find(pdoc.get(), 0, fBack ? 1 : 0, 0, &sel));
        EXPECT_EQ(sel.lnFirst, 0);
        EXPECT_EQ(sel.ichFirst, 5);   // in "x ab y ab"
        ASSERT_GE(run.cGroups, 1);
        EXPECT_EQ(run.rggroup[0].lnFirst, 0);
        EXPECT_EQ(run.rggroup[0].ichFirst, 7);
        EXPECT_EQ(run.rggroup[0].ichLim, 8);
        EXPECT_TRUE(run.rggroup[0].fExtended);
        if (run.cGroups > 1)
            EXPECT_FALSE(run.rggroup[1].fExtended);
        run.Free();
    }
    opt.FindBackward = 0;
    SearchRun run;
    run.Init();
    EXPECT_EQ(run.Setup(&opt, "a(b", nullptr, nullptr), -1);
    Sel sel;
    EXPECT_FALSE(run.Find(pdoc.get(), 0, 0, 0, &sel));
    run.Free();
    ErcClear();
}

// A background run gives up on pending input every hundred lines, says so, and the next search
// of the same run starts afresh.
TEST_F(FindVisibleTest, ABackgroundRunStopsOnPendingInput)
{
    std::vector<std::string> v(150, "nothing here");
    v[140] = "ab";
    DocPtr pdocLong = PdocFromLines(v);
    ASSERT_TRUE(pdocLong);
    Sw* pswLong = SwNew(pdocLong.get(), false);
    ASSERT_NE(pswLong, nullptr);
    ASSERT_TRUE(OutlineSetBlock(pswLong->poutline, 10, 20, false));
    SearchOptions opt;
    InitSearchOptions(&opt, 0);
    SearchRun run;
    run.Init();
    run.grf |= fSearchBackground;
    ASSERT_EQ(run.Setup(&opt, "ab", nullptr, nullptr), 0);
    Sel sel;
    SetInterrupt();
    EXPECT_FALSE(run.FindVisible(pswLong, 0, 0, 0, &sel));
    EXPECT_TRUE(run.fInterrupted);
    ClearInterrupt();
    EXPECT_TRUE(run.FindVisible(pswLong, 0, 0, 0, &sel));
    EXPECT_FALSE(run.fInterrupted);
    EXPECT_EQ(sel.lnFirst, 140);
    // Fewer lines than a check's distance are searched whole.
    SetInterrupt();
    EXPECT_TRUE(run.FindVisible(pswLong, 0, 100, 0, &sel));
    ClearInterrupt();
    run.Free();
    SwFree(pswLong);
}
