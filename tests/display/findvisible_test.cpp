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
#include "doc/sln.h"
#include "search/find.h"
#include "toolbox/erc.h"
#include "toolbox/rex.h"
#include "toolbox/util.h"
#include <algorithm>
#include <cstring>
#include <ostream>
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
                        SetDefaultSearchOptions(&opt, smSimple);
                        opt.FindBackward = fBack;
                        opt.WrapAround = fWrap;
                        if (fBuffer) {
                            opt.UseRegexp = 1;
                            opt.RegexType = rexOwnMulti;
                        }
                        SearchRun run;
                        run.Init();
                        ASSERT_GE(run.Setup(&opt, "ab", nullptr, nullptr), 0);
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
    SetDefaultSearchOptions(&opt, smSimple);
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
        {false, true, 20, 0, true, 19, 5, 7},    // past the last line: the last line whole
        {false, true, 25, 3, true, 19, 5, 7},
    };
    for (const Case& c : rgcase) {
        SCOPED_TRACE(testing::Message() << c.fNonMatch << c.fBack << " from " << c.ln << "," << c.ich);
        opt.FindNonMatch = c.fNonMatch;
        opt.FindBackward = c.fBack;
        SearchRun run;
        run.Init();
        ASSERT_GE(run.Setup(&opt, "ab", nullptr, nullptr), 0);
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
    opt.UseRegexp = 1;
    opt.RegexType = rexPcre;
    for (bool fBack : {false, true}) {
        SCOPED_TRACE(fBack ? "backward" : "forward");
        opt.FindBackward = fBack;
        SearchRun run;
        run.Init();
        ASSERT_GE(run.Setup(&opt, "y (a)(q)?", nullptr, nullptr), 0);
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
    SetDefaultSearchOptions(&opt, smSimple);
    SearchRun run;
    run.Init();
    run.grf |= fSearchBackground;
    ASSERT_GE(run.Setup(&opt, "ab", nullptr, nullptr), 0);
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

namespace {

// A document of the given lines; lines may hold NUL bytes, which the text form cannot carry.
DocPtr PdocFromRawLines(const std::vector<std::string>& lines)
{
    std::vector<std::string> plain = lines;
    for (std::string& s : plain)
        for (char& ch : s)
            if (ch == '\0')
                ch = 'Q';
    // A last empty line needs the final line end written out.
    DocPtr pdoc = PdocFromLines(plain, plain.size() > 1 && plain.back().empty());
    if (!pdoc)
        return nullptr;
    for (size_t ln = 0; ln < lines.size(); ++ln) {
        if (lines[ln].find('\0') == std::string::npos)
            continue;
        Sln sln;
        SetSlnCch(&sln, 0);
        memcpy(sln.rgch, lines[ln].data(), lines[ln].size());
        SetSlnCch(&sln, static_cast<int>(lines[ln].size()));
        if (!FDocReplaceLine(pdoc.get(), static_cast<int32_t>(ln), &sln)) {
            ADD_FAILURE() << "FDocReplaceLine failed";
            return nullptr;
        }
    }
    return pdoc;
}

struct Pattern {
    const char* sz;
    int32_t fRegex, rexType;
};

struct Hit {
    bool fFound;
    int32_t lnFirst, ichFirst, lnLast, ichLim;
    bool operator==(const Hit& o) const
    {
        return fFound == o.fFound &&
               (!fFound || (lnFirst == o.lnFirst && ichFirst == o.ichFirst && lnLast == o.lnLast && ichLim == o.ichLim));
    }
};

std::ostream& operator<<(std::ostream& os, const Hit& h)
{
    if (!h.fFound)
        return os << "none";
    return os << h.lnFirst << "," << h.ichFirst << ".." << h.lnLast << "," << h.ichLim;
}

// One search with a fresh run: through the window when psw is given, else plainly in pdoc.
Hit SearchOnce(const Pattern& pat, bool fBack, bool fWrap, bool fNonMatch, Sw* psw, Doc* pdoc, int32_t lnLower,
               int32_t ln, int32_t ich)
{
    SearchOptions opt;
    SetDefaultSearchOptions(&opt, smSimple);
    opt.FindBackward = fBack;
    opt.WrapAround = fWrap;
    opt.FindNonMatch = fNonMatch;
    opt.UseRegexp = pat.fRegex;
    opt.RegexType = pat.rexType;
    SearchRun run;
    run.Init();
    Hit hit{};
    if (run.Setup(&opt, pat.sz, nullptr, nullptr) < 0) {
        ADD_FAILURE() << "pattern " << pat.sz << " does not compile";
        ErcClear();
        return hit;
    }
    Sel sel{};
    hit.fFound = psw ? run.FindVisible(psw, lnLower, ln, ich, &sel) : run.Find(pdoc, lnLower, ln, ich, &sel);
    if (hit.fFound)
        hit = Hit{true, sel.lnFirst, sel.ichFirst, sel.lnLast, sel.ichLim};
    run.Free();
    return hit;
}

}  // namespace

// Random documents and random nested folds: a search over the shown lines finds what a plain
// search finds in a copy of the document holding only those lines, from every start, both ways,
// with and without wrapping, for literal texts and expressions (empty matches, "^", "$"), lines
// with NUL bytes, 4-byte UTF-8 characters and lines at the length limit. Patterns that span
// lines never stop on a hidden line and give the plain search's match when that one is shown.
TEST_F(FindVisibleTest, RandomFoldsAndPatternsAgainstTheShownLines)
{
    const Pattern rgpatLine[] = {
        {"a", 0, rexOwn},        {"ab", 0, rexOwn},       {"b a", 0, rexOwn},   {"\xF0\x9F\x98\x80", 0, rexOwn},
        {"^", 1, rexPcre},       {"$", 1, rexPcre},       {"a*", 1, rexPcre},   {"^a", 1, rexPcre},
        {"b$", 1, rexPcre},      {"(a|x)b", 1, rexPcre},  {"x?", 1, rexPcre},   {"a\\x00", 1, rexPcre},
        {"^a", 1, rexOwn},       {"b$", 1, rexOwn},       {"ab*", 1, rexOwn},
    };
    const Pattern rgpatBuffer[] = {
        {"b\\r?\\na", 1, rexPcre}, {"ab", 1, rexPcreMulti}, {"a", 1, rexOwnMulti}, {"x*", 1, rexPcreMulti},
    };
    const char* rgszPiece[] = {"a", "b", " ", "x", "ab", "\xF0\x9F\x98\x80"};
    uint32_t seed = 62;
    auto rnd = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return n ? (seed >> 8) % n : 0;
    };
    int cMismatch = 0;
    int64_t cChecked = 0;
    for (int iDoc = 0; iDoc < 14 && cMismatch < 20; ++iDoc) {
        int32_t cln = 1 + static_cast<int32_t>(rnd(iDoc < 2 ? 2 : 14));
        std::vector<std::string> v(cln);
        for (std::string& s : v) {
            int cPiece = static_cast<int>(rnd(6));
            for (int i = 0; i < cPiece; ++i) {
                uint32_t k = rnd(7);
                s += k == 6 ? std::string(1, '\0') : std::string(rgszPiece[k]);
            }
        }
        if (cln > 3 && iDoc % 4 == 3)
            v[rnd(cln)] = std::string(4091, 'b') + "a";   // at the fetch limit
        DocPtr pdocFull = PdocFromRawLines(v);
        ASSERT_TRUE(pdocFull);
        Sw* pswFull = SwNew(pdocFull.get(), false);
        ASSERT_NE(pswFull, nullptr);
        // Nested or apart, some opened again; the first one may cover the whole document.
        std::vector<Fold> folds;
        int cTry = static_cast<int>(rnd(6)) + 1;
        for (int i = 0; i < cTry && cln >= 2; ++i) {
            int32_t s = i == 0 && rnd(4) == 0 ? 0 : static_cast<int32_t>(rnd(cln - 1));
            int32_t e = i == 0 && s == 0 && rnd(2) ? cln : s + 2 + static_cast<int32_t>(rnd(cln - s - 1));
            bool fFits = true;
            for (const Fold& f : folds)
                fFits &= (e <= f.lnFirst || f.lnEnd <= s || (f.lnFirst <= s && e <= f.lnEnd) ||
                          (s <= f.lnFirst && f.lnEnd <= e)) &&
                         !(f.lnFirst == s && f.lnEnd == e);
            if (!fFits)
                continue;
            folds.push_back({s, e, rnd(4) == 0});
            ASSERT_TRUE(OutlineSetBlock(pswFull->poutline, s, e, folds.back().fExpanded));
        }
        std::vector<std::string> vShown;
        std::vector<int32_t> rglnShown;   // full line of each shown line
        std::vector<int32_t> rgiShown(cln, -1);
        for (int32_t ln = 0; ln < cln; ++ln) {
            bool fHidden = FHiddenInModel(folds, ln);
            EXPECT_EQ(FOutlineLineHidden(pswFull->poutline, ln), fHidden) << "line " << ln;
            if (!fHidden) {
                rgiShown[ln] = static_cast<int32_t>(vShown.size());
                vShown.push_back(v[ln]);
                rglnShown.push_back(ln);
            }
        }
        DocPtr pdocShown = PdocFromRawLines(vShown);
        ASSERT_TRUE(pdocShown);
        auto mapBack = [&](Hit h) {
            if (h.fFound)
                h.lnFirst = rglnShown[h.lnFirst], h.lnLast = rglnShown[h.lnLast];
            return h;
        };
        int32_t clnShown = static_cast<int32_t>(vShown.size());
        for (int32_t ln = 0; ln < cln + 2 && cMismatch < 20; ++ln) {
            bool fPast = ln >= cln;
            bool fHiddenStart = !fPast && rgiShown[ln] < 0;
            int32_t lnShown = fPast ? clnShown + (ln - cln) : fHiddenStart ? -1 : rgiShown[ln];
            int cch = fPast ? 0 : static_cast<int>(std::min<size_t>(v[ln].size(), 4092));
            for (int32_t ich : {0, 1, cch / 2, cch, cch + 1, ichSearchLineEnd}) {
                int32_t lnLowerFull = rglnShown[rnd(clnShown)];
                for (bool fBack : {false, true})
                    for (bool fWrap : {false, true})
                        for (bool fNonMatch : {false, true})
                            for (int32_t lnLower : {0, lnLowerFull}) {
                                if (!fBack && lnLower != 0)
                                    continue;
                                for (const Pattern& pat : rgpatLine) {
                                    Hit got = SearchOnce(pat, fBack, fWrap, fNonMatch, pswFull, pdocFull.get(),
                                                         lnLower, ln, ich);
                                    ++cChecked;
                                    if (got.fFound && FHiddenInModel(folds, got.lnFirst)) {
                                        ADD_FAILURE() << "hit on hidden line " << got << " pattern " << pat.sz;
                                        ++cMismatch;
                                    }
                                    if (fHiddenStart)
                                        continue;   // a caller starts on a shown line; this one only ends
                                    Hit want = mapBack(SearchOnce(pat, fBack, fWrap, fNonMatch, nullptr,
                                                                  pdocShown.get(), rgiShown[lnLower], lnShown, ich));
                                    if (!(got == want) && ++cMismatch <= 20)
                                        ADD_FAILURE() << "doc " << iDoc << " pattern '" << pat.sz << "'"
                                                      << (fBack ? " back" : " forward") << (fWrap ? " wrap" : "")
                                                      << (fNonMatch ? " non-match" : "") << " lower " << lnLower
                                                      << " from " << ln << "," << ich << ": got " << got
                                                      << " want " << want;
                                }
                                if (fBack || fNonMatch)
                                    continue;
                                for (const Pattern& pat : rgpatBuffer) {
                                    Hit got = SearchOnce(pat, false, fWrap, false, pswFull, pdocFull.get(), 0, ln, ich);
                                    Hit plain = SearchOnce(pat, false, false, false, nullptr, pdocFull.get(), 0, ln, ich);
                                    ++cChecked;
                                    bool fBad = got.fFound && FHiddenInModel(folds, got.lnFirst);
                                    if (!fHiddenStart && plain.fFound && !FHiddenInModel(folds, plain.lnFirst))
                                        fBad |= !(got == plain);
                                    if (!fWrap && !plain.fFound)
                                        fBad |= got.fFound;
                                    if (fBad && ++cMismatch <= 20)
                                        ADD_FAILURE() << "doc " << iDoc << " whole-text pattern '" << pat.sz << "'"
                                                      << (fWrap ? " wrap" : "") << " from " << ln << "," << ich
                                                      << ": got " << got << " plain " << plain;
                                }
                            }
            }
        }
        SwFree(pswFull);
    }
    EXPECT_EQ(cMismatch, 0);
    EXPECT_GT(cChecked, 10000);
}

// A million lines folded under the first: every search ends, both ways, with and without
// wrapping, whether the pattern is on every hidden line or only on the last one.
TEST_F(FindVisibleTest, AMillionLinesUnderOneFoldEnd)
{
    std::string text;
    const int32_t cln = 1000000;
    text.reserve(cln * 4);
    for (int32_t i = 0; i < cln; ++i)
        text += i == 0 ? "head\r\n" : i == cln - 1 ? "tail" : "ab\r\n";
    DocPtr pdocBig(PdocNew(nullptr));
    ASSERT_TRUE(pdocBig);
    ASSERT_TRUE(DocSetText(pdocBig.get(), text.c_str()));
    ASSERT_EQ(pdocBig->cln, cln);
    Sw* pswBig = SwNew(pdocBig.get(), false);
    ASSERT_NE(pswBig, nullptr);
    ASSERT_TRUE(OutlineSetBlock(pswBig->poutline, 0, cln, false));
    const Pattern rgpat[] = {{"ab", 0, rexOwn}, {"tail", 0, rexOwn}, {"^", 1, rexPcre}};
    for (const Pattern& pat : rgpat)
        for (bool fBack : {false, true})
            for (bool fWrap : {false, true}) {
                SCOPED_TRACE(testing::Message() << pat.sz << (fBack ? " back" : " forward") << (fWrap ? " wrap" : ""));
                bool fOnHead = pat.sz[0] == '^';
                for (int32_t ln : {0, cln - 1, cln}) {
                    Hit got = SearchOnce(pat, fBack, fWrap, false, pswBig, pdocBig.get(), 0, ln, fBack ? 2 : 1);
                    // Only the first line is shown; "^" matches it at 0, which a start at 1 or
                    // 2 has passed forward.
                    bool fWant = fOnHead && (fBack ? true : fWrap);
                    EXPECT_EQ(got.fFound, fWant) << "from " << ln << " got " << got;
                    if (got.fFound)
                        EXPECT_EQ(got.lnFirst, 0);
                }
            }
    SwFree(pswBig);
}

// A document without lines and one of one empty line, with and without a fold, and a pattern
// that did not compile: every search ends and finds nothing outside the document (an empty
// line's hit stays at its index 0).
TEST_F(FindVisibleTest, EmptyDocumentsAndABadPatternFindNothingAmiss)
{
    DocPtr pdocNone(PdocNew(nullptr));
    ASSERT_TRUE(pdocNone);
    DocPtr pdocOne = PdocFromLines({""});
    ASSERT_TRUE(pdocOne);
    const Pattern rgpat[] = {{"a", 0, rexOwn}, {"^", 1, rexPcre}, {"$", 1, rexPcre}, {"x*", 1, rexPcreMulti}};
    for (Doc* pdocTry : {pdocNone.get(), pdocOne.get()}) {
        Sw* pswTry = SwNew(pdocTry, false);
        ASSERT_NE(pswTry, nullptr);
        for (bool fFold : {false, true}) {
            if (fFold)   // a block end past the text
                OutlineSetBlock(pswTry->poutline, 0, 5, false);
            for (const Pattern& pat : rgpat)
                for (bool fBack : {false, true})
                    for (bool fWrap : {false, true})
                        for (bool fNonMatch : {false, true})
                            for (Pos start : {Pos{0, 0}, Pos{0, ichSearchLineEnd}, Pos{3, 0}, Pos{-1, -1}}) {
                                SCOPED_TRACE(testing::Message() << "lines " << pdocTry->cln << " '" << pat.sz << "'"
                                                                << fBack << fWrap << fNonMatch << fFold << " from "
                                                                << start.ln << "," << start.ich);
                                Hit got = SearchOnce(pat, fBack, fWrap, fNonMatch, pswTry, pdocTry, 0, start.ln,
                                                     start.ich);
                                if (got.fFound) {
                                    EXPECT_GE(got.lnFirst, 0);
                                    EXPECT_LT(got.lnLast, pdocTry->cln) << got;
                                    EXPECT_EQ(got.ichFirst, 0);
                                }
                                if (pdocTry->cln == 0)
                                    EXPECT_FALSE(got.fFound);
                            }
        }
        SwFree(pswTry);
    }
    // A pattern that did not compile leaves the run without one: searches find nothing.
    ASSERT_TRUE(OutlineSetBlock(psw->poutline, 2, 8, false));
    SearchOptions opt;
    SetDefaultSearchOptions(&opt, smSimple);
    opt.UseRegexp = 1;
    opt.RegexType = rexPcre;
    for (bool fBack : {false, true}) {
        opt.FindBackward = fBack;
        SearchRun run;
        run.Init();
        EXPECT_EQ(run.Setup(&opt, "a(b", nullptr, nullptr), -1);
        ErcClear();
        Sel sel;
        EXPECT_FALSE(run.FindVisible(psw, 0, 5, 0, &sel));
        EXPECT_FALSE(run.Find(pdoc.get(), 0, 5, 0, &sel));
        run.Free();
    }
}
