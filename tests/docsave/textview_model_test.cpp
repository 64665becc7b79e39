// textview_model_test.cpp: text views and the multi-line matcher checked against a plain model
// over random documents and random sequences of range requests.
#include <gtest/gtest.h>
#include "docfixture.h"
#include "doc/doctext.h"
#include "doc/sel.h"
#include "search/find.h"
#include "toolbox/rex.h"
#include <random>
#include <utility>
#include <string>
#include <vector>

namespace {

// The model: a position past its line's text is the line's end, one past the last line the end.
size_t OffModel(const std::vector<std::string>& lines, int32_t lnFrom, int32_t ln, int ich)
{
    if (ich > 4095) {
        ++ln;
        ich = 0;
    }
    size_t ib = 0;
    for (int32_t i = lnFrom; i < ln && i < int32_t(lines.size()); ++i)
        ib += lines[i].size() + 2;
    if (ln < int32_t(lines.size()))
        ib += std::min<size_t>(ich, lines[ln].size());
    return ib;
}

TEST(TextViewModel, RandomRangesMatchThePlainText)
{
    std::mt19937 rng(20261215);
    for (int iDoc = 0; iDoc < 40; ++iDoc) {
        std::vector<std::string> lines(1 + rng() % 12);
        for (auto& s : lines)
            for (int n = rng() % 9; n > 0; --n)
                s += char('a' + rng() % 26);
        lines.back() += 'z';   // an empty last line would read as a final line end
        DocPtr pdoc = PdocFromLines(lines);
        ASSERT_TRUE(pdoc);
        Doc* p = pdoc.get();
        for (int iReq = 0; iReq < 60; ++iReq) {
            int32_t cln = int32_t(lines.size());
            int32_t ln1 = rng() % (cln + 1), ln2 = rng() % (cln + 1);
            if (ln2 < ln1)
                std::swap(ln1, ln2);
            int ich1 = rng() % 11, ich2 = rng() % 11;
            if (ln1 == ln2 && ich2 < ich1)
                std::swap(ich1, ich2);
            const char* pch;
            int32_t cch;
            ASSERT_TRUE(FDocTextViewGetRange(p, ln1, ich1, ln2, ich2, &pch, &cch));
            size_t ibA = OffModel(lines, 0, ln1, ich1), ibB = OffModel(lines, 0, ln2, ich2);
            std::string all;
            for (auto& s : lines)
                all += s + "\r\n";
            std::string want = all.substr(ibA, ibB - ibA);
            ASSERT_EQ(std::string(pch, cch), want)
                << "doc " << iDoc << " request " << iReq << " (" << ln1 << "," << ich1 << ")-(" << ln2 << ","
                << ich2 << ") loads " << p->textView->cLoads;
            // Every offset of the text maps back to the position it came from.
            for (int32_t ib = 0; ib < cch; ++ib) {
                LnIch pos;
                DocPosOfTextOffset(&pos, p, ib);
                ASSERT_EQ(OffModel(lines, 0, pos.ln, pos.ich) + (pos.ich > int(lines[pos.ln].size()) ? pos.ich - lines[pos.ln].size() : 0), ibA + ib)
                    << "doc " << iDoc << " request " << iReq << " offset " << ib;
            }
        }
    }
}

// A pattern over line ends, searched in random line windows one after another (so the view is
// built, served from and rebuilt), finds exactly the occurrences in the window's plain text.
TEST(TextViewModel, MultiLineMatchesInRandomWindowsMatchThePlainText)
{
    std::mt19937 rng(1584);
    const char* rgszPiece[] = {"a", "b", "ab", "ba", "", "bb"};
    SearchOptions opt;
    SetDefaultSearchOptions(&opt, smRegex);
    opt.RegexType = rexPcreMulti;
    opt.WrapAround = 0;
    for (int iDoc = 0; iDoc < 30; ++iDoc) {
        std::vector<std::string> lines(2 + rng() % 10);
        for (auto& s : lines)
            s = rgszPiece[rng() % 6];
        lines.back() += 'z';
        DocPtr pdoc = PdocFromLines(lines);
        ASSERT_TRUE(pdoc);
        SearchRun run;
        run.Init();
        ASSERT_GE(run.Setup(&opt, "b\\r\\na", nullptr, nullptr), 0);
        for (int iWin = 0; iWin < 8; ++iWin) {
            int32_t lnStart = rng() % lines.size(), lnEnd = rng() % lines.size();
            if (lnEnd < lnStart)
                std::swap(lnStart, lnEnd);
            std::vector<std::pair<int32_t, int>> want, got;
            for (int32_t ln = lnStart; ln <= lnEnd; ++ln) {
                const std::string& s = lines[ln];
                if (ln < lnEnd && !s.empty() && s.back() == 'b' && lines[ln + 1][0] == 'a')
                    want.push_back({ln, int(s.size()) - 1});
            }
            int32_t ln = lnStart;
            int ich = 0;
            Sel dm;
            while (got.size() <= want.size() && run.FindForward(pdoc.get(), ln, ich, lnEnd + 1, &dm)) {
                got.push_back({dm.lnFirst, dm.ichFirst});
                EXPECT_EQ(dm.lnLast, dm.lnFirst + 1);
                EXPECT_EQ(dm.ichLim, 1);
                ln = dm.lnLast;
                ich = dm.ichLim;
            }
            ASSERT_EQ(got, want) << "doc " << iDoc << " window " << lnStart << ".." << lnEnd;
        }
        run.Free();
    }
}

}  // namespace
