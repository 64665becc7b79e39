// Selections: constructors, ordering through the position key, line iteration, deleting text of
// stream ranges and column blocks, and the source-window geometry they use.
#include <gtest/gtest.h>
#include "display/swsel.h"
#include "docfixture.h"
#include "display/swmdi.h"
#include "doc/docsel.h"
#include "doc/history.h"
#include "doc/sel.h"
#include "toolbox/heap.h"
#include <climits>
#include <string>
#include <vector>

namespace {

// Selections are set up over small in-memory documents, changed or queried, and then compared as
// short strings. RangeOf gives the stored ends of a Sel and its flags. Record, passed to
// SelForEachLine with a string as its context, writes down which lines and index ranges the walk
// hands out. Tests that turn pixels into characters use the SelWindowTest fixture and call Show
// before they touch its window. A Sel returned by a constructor or by PselClipToLines belongs to
// the test and goes back through FreePv, directly or through SelPtr.
struct SelDeleter {
    void operator()(Sel* psel) const { FreePv(psel); }
};
using SelPtr = std::unique_ptr<Sel, SelDeleter>;

std::string RangeOf(const Sel* psel)
{
    // The ends are printed as stored, without sorting, so a selection whose ends were not put in
    // order would show here.
    return std::to_string(psel->lnFirst) + "," + std::to_string(psel->ichFirst) + "-" + std::to_string(psel->lnLast) +
           "," + std::to_string(psel->ichLim) + (psel->fExtended ? " ext" : "") + ((psel->flags & fSelRect) ? " rect" : "");
}

// A source window of 10-pixel characters whose text starts at x = 4.
class SelWindowTest : public ::testing::Test {
protected:
    void Show(Doc* pdoc)
    {
        // Starting from a fresh Sw clears the scroll offset and selection, so the pixel arithmetic
        // in a test depends on nothing but the values below.
        sw = Sw{};
        sw.pdoc = pdoc;
        sw.dxChar = 10;
        sw.xText = 4;
        sw.sel.doc = pdoc;
        SwAddWindow(&sw);
    }
    // The window list was given the address of a fixture member, so the entry has to go before the
    // fixture is destroyed.
    void TearDown() override { SwRemoveWindow(&sw); }
    Sw sw{};
};

TEST(SelCases, ConstructorsAndTheirEnds)
{
    DocPtr pdocEmpty = PdocFromLines({});
    // Clearing leaves a document with no lines, for which the whole-document selection is a plain
    // caret at 0,0.
    DocClear(pdocEmpty.get());
    DocPtr pdocOne = PdocFromLines({"abc"});
    pdocOne->flags &= ~fDocFinalEol;
    DocPtr pdocOneEol = PdocFromLines({"abc"}, true);
    pdocOneEol->flags |= fDocFinalEol;
    struct Case {
        const char* what;
        Sel* psel;
        const char* range;
    } rgcase[] = {
        {"whole empty document", PselWholeDoc(pdocEmpty.get()), "0,0-0,0"},
        {"whole one line without line end", PselWholeDoc(pdocOne.get()), "0,0-0,3 ext"},
        {"whole one line with line end", PselWholeDoc(pdocOneEol.get()), "0,0-0,5 ext"},
        {"ends given end first", PselNew(pdocOne.get(), 2, 1, 0, 3), "0,3-2,1 ext"},
        {"caret", PselCaret(pdocOne.get(), 0, 2), "0,2-0,2"},
    };
    for (const Case& c : rgcase) {
        ASSERT_NE(c.psel, nullptr) << c.what;
        EXPECT_EQ(RangeOf(c.psel), c.range) << c.what;
        EXPECT_EQ(c.psel->sw, nullptr);
        FreePv(c.psel);
    }
}

TEST(SelCases, ContainmentUsesTheExclusiveEndAndTheWideKey)
{
    struct Case {
        int32_t ln, ich, ln1, ich1, ln2, ich2;
        bool fIn;
    } rgcase[] = {
        {3, 5, 3, 5, 3, 9, true},              // the start is inside
        {3, 9, 3, 5, 3, 9, false},             // the end is not
        {0, 5000, 0, 0, 0, 4092, false},       // past 4092 counts as 4092, the end
        {0, 4100, 0, 4000, 1, 5, true},
        {0, 4092, 1, 0, 1, 3, true},           // (0, 4092) and (1, 0) share a key
        {600001, 0, 600000, 10, 600001, 5, true},   // keys past 2^31
        {600000, 9, 600000, 10, 600001, 5, false},
        {600001, 5, 600000, 10, 600001, 5, false},
        {599999, 4091, 600000, 0, 600001, 0, false},
    };
    for (const Case& c : rgcase)
        EXPECT_EQ(FPosInRange(c.ln, c.ich, c.ln1, c.ich1, c.ln2, c.ich2), c.fIn)
            << c.ln << "," << c.ich << " in " << c.ln1 << "," << c.ich1 << "-" << c.ln2 << "," << c.ich2;
    // Two positions near line 600,000 keep their order in a selection.
    Sel sel{};
    // The later position is passed first, so the ends must be swapped by key.
    SelSetPos(&sel, 600001, 3, 600000, 4000);
    EXPECT_EQ(RangeOf(&sel), "600000,4000-600001,3 ext");
    // This shares its key with (600001, 0), three characters before the end, and is therefore
    // inside.
    EXPECT_TRUE(FSelContainsPos(&sel, 600000, 4092));
    EXPECT_FALSE(FSelContainsPos(&sel, 600001, 3));
}

TEST(SelCases, AnInsertionAtAnEndLineCollapsesTheSelection)
{
    DocPtr pdoc = PdocFromLines({"a", "b", "c", "d", "e", "f"});
    Sel sel{};
    sel.doc = pdoc.get();
    SelSetPos(&sel, 1, 0, 3, 1);
    sel.flags |= fSelRect;
    SelAdjustLines(&sel, 3, 2);
    EXPECT_EQ(RangeOf(&sel), "3,0-3,0");
    SelSetPos(&sel, 4, 0, 5, 1);
    SelAdjustLines(&sel, 1, 2);
    EXPECT_EQ(RangeOf(&sel), "6,0-7,1 ext");
}

TEST(SelCases, ByLengthCountsLineEnds)
{
    DocPtr pdoc = PdocFromLines({"abc", "defg", "hi"});
    Sel sel{};
    EXPECT_EQ(SelSetByLength(&sel, pdoc.get(), LnIch{0, 1}, 5), 1);   // "bc\r\n" then "d"
    EXPECT_EQ(RangeOf(&sel), "0,1-1,1");
    // A length beyond the text stops at the end of the document. The result is the last line
    // reached, and ichLim is 4 because "hi" is followed by a two-byte line end.
    EXPECT_EQ(SelSetByLength(&sel, pdoc.get(), LnIch{1, 0}, 1000), 2);
    EXPECT_EQ(sel.ichLim, 4);
    // SelSetByLength left this flag unset, as the range above shows, so it is set by hand before
    // counting "defg\r\n" and "hi\r\n", 6 + 4.
    sel.fExtended = 1;
    EXPECT_EQ(CchSel(&sel), 10);
}

// Records the walk: "ln:from-to" per call.
int Record(const Sel*, void* pv, int32_t ln, Sln* psln, int ichFrom, int ichTo)
{
    // The whole line is recorded next to the range, not the selected part, because ichTo can lie
    // beyond the line's length.
    auto* ps = static_cast<std::string*>(pv);
    *ps += (ps->empty() ? "" : " ") + std::to_string(ln) + ":" + std::to_string(ichFrom) + "-" + std::to_string(ichTo) +
           "=" + std::string(psln->rgch, psln->cch);
    return 1;
}

TEST(SelCases, ForEachLineWalksPartsAndStopsAtTheLastLine)
{
    DocPtr pdoc = PdocFromLines({"zero", "one", "two", "three"});
    struct Case {
        int32_t lnFirst, ichFirst, lnLast, ichLim;
        bool fCaretLine;
        const char* walk;
    } rgcase[] = {
        {1, 1, 1, 1, false, ""},
        {1, 1, 1, 1, true, "1:1-1=one"},
        {0, 2, 2, 1, false, "0:2-4096=zero 1:0-3=one 2:0-1=two"},
        {1, 0, INT32_MAX - 1, 0, false, "1:0-3=one 2:0-3=two 3:0-5=three"},
    };
    for (const Case& c : rgcase) {
        Sel sel{};
        sel.doc = pdoc.get();
        SelSetPos(&sel, c.lnFirst, c.ichFirst, c.lnLast, c.ichLim);
        std::string walk;
        EXPECT_EQ(SelForEachLine(&sel, &walk, Record, c.fCaretLine), 1);
        EXPECT_EQ(walk, c.walk);
    }
}

TEST_F(SelWindowTest, PixelEdgesGiveCharacterIndexesWithTabsExpanded)
{
    DocPtr pdoc = PdocFromLines({"\tab", "abcdef"});
    Show(pdoc.get());
    // Tab width 4: the tab covers columns 0-3, 'a' column 4.
    EXPECT_EQ(SwIchFromX(&sw, 0, 4), 0);
    // The tab is 40 pixels wide with its middle at 20, so 19 still gives the index before it and
    // 21 the one after. Likewise 46 is past the middle of 'a', which covers 40 to 50.
    EXPECT_EQ(SwIchFromX(&sw, 0, 4 + 19), 0);
    EXPECT_EQ(SwIchFromX(&sw, 0, 4 + 21), 1);
    EXPECT_EQ(SwIchFromX(&sw, 0, 4 + 46), 2);
    EXPECT_EQ(SwIchFromX(&sw, 0, 1000), 3);
    EXPECT_EQ(SwXOfIch(&sw, 0, 2), 4 + 50);
    // Scrolling is added before the division: x = 4 now shows text pixel 20, the left edge of the
    // character at index 2.
    sw.xScroll = 20;
    EXPECT_EQ(SwIchFromX(&sw, 1, 4), 2);
    EXPECT_EQ(SwXOfIch(&sw, 1, 2), 4);
}

TEST_F(SelWindowTest, ColumnBlockDeletesOnlyUpToEachLineEnd)
{
    DocPtr pdoc = PdocFromLines({"abcdef", "ab", "abcdefgh", "tail"});
    Show(pdoc.get());
    Sel sel{};
    sel.doc = pdoc.get();
    // With text starting at 4 and 10-pixel characters, the edges 24 and 54 become columns 2 and 5.
    SelSetColumn(&sel, 0, 4 + 20, 2, 4 + 50, &sw);
    EXPECT_EQ(RangeOf(&sel), "0,2-2,5 ext rect");
    std::string walk;
    EXPECT_EQ(SelForEachLine(&sel, &walk, Record, false), 1);
    // The short line is still visited, with an empty range clipped to its length.
    EXPECT_EQ(walk, "0:2-5=abcdef 1:2-2=ab 2:2-5=abcdefgh");
    SelPtr pselPart(PselClipToLines(&sel, 1, 5));
    ASSERT_TRUE(pselPart);
    EXPECT_EQ(RangeOf(pselPart.get()), "1,2-2,5 ext rect");
    ASSERT_TRUE(SelDeleteText(&sel));
    EXPECT_EQ(TextOf(pdoc.get()), "abf|ab|abfgh|tail|");
    EXPECT_EQ(RangeOf(&sel), "0,2-0,2");
}

TEST_F(SelWindowTest, StreamDeletionCollapsesAndPushesTheCaretOnTheHistory)
{
    DocPtr pdoc = PdocFromLines({"one", "two", "three", "four"});
    Show(pdoc.get());
    // The window's caret differs from the start of the deleted range on purpose: the history must
    // receive 1,2 and not 0,1.
    SelSetPos(&sw.sel, 1, 2, 1, 2);
    Sel sel{};
    sel.doc = pdoc.get();
    SelSetPos(&sel, 0, 1, 2, 2);
    ASSERT_TRUE(SelDeleteText(&sel));
    EXPECT_EQ(TextOf(pdoc.get()), "oree|four|");
    EXPECT_EQ(RangeOf(&sel), "0,1-0,1");
    Doc* pdocCur = nullptr;
    int32_t ln = -1, ich = -1;
    ASSERT_TRUE(FHistoryCur(&pdocCur, &ln, &ich));
    EXPECT_EQ(pdocCur, pdoc.get());
    EXPECT_EQ(ln, 1);
    EXPECT_EQ(ich, 2);
}

TEST(SelCases, ScalingColumnsMovesTheEdgesBetweenOrigins)
{
    Sw swFrom{}, swTo{};
    swFrom.xText = 10;
    swFrom.xScroll = 0;
    swTo.xText = 4;
    swTo.xScroll = 8;
    Sel sel{};
    SelSetColumn(&sel, 0, 30, 1, 50, nullptr);
    // Edges are measured from xText - xScroll, which is 10 in the first window and -4 in the
    // second. The left edge becomes (30 - 10) * 15 / 10 - 4 = 26.
    SelScaleColumns(&sel, &swFrom, 10, &swTo, 15);   // 20 -> 30 and 40 -> 60 pixels from the origin
    EXPECT_EQ(sel.xLeft, -4 + 30);
    EXPECT_EQ(sel.xRight, -4 + 60);
    // A zero divisor scales to the largest edge without wrapping.
    SelScaleColumns(&sel, &swFrom, 0, &swFrom, 15);
    EXPECT_EQ(sel.xRight, INT_MAX);
    Sel selStream{};
    SelSetPos(&selStream, 0, 1, 0, 2);
    // A stream selection has no column edges to scale. If it were scaled anyway, its zero edge
    // would come out as -24.
    SelScaleColumns(&selStream, &swFrom, 1, &swTo, 2);
    EXPECT_EQ(selStream.xLeft, 0);
}

TEST(SelCases, DeletingInADocumentWithoutLines)
{
    DocPtr pdoc = PdocFromLines({"x"});
    DocClear(pdoc.get());
    ASSERT_EQ(pdoc->cln, 0);
    SelPtr psel(PselWholeDoc(pdoc.get()));
    ASSERT_TRUE(psel);
    // Having nothing to delete counts as success, also for the column block below, whose lines do
    // not exist.
    EXPECT_TRUE(SelDeleteText(psel.get()));
    EXPECT_EQ(RangeOf(psel.get()), "0,0-0,0");
    SelSetColumn(psel.get(), 0, 0, 3, 100, nullptr);
    EXPECT_TRUE(SelDeleteText(psel.get()));
    EXPECT_EQ(RangeOf(psel.get()), "0,0-0,0");
    std::string walk;
    SelSetColumn(psel.get(), 0, 0, 3, 100, nullptr);
    // Even a request for the caret line makes no call when the document has no line to pass.
    EXPECT_EQ(SelForEachLine(psel.get(), &walk, Record, true), 1);
    EXPECT_EQ(walk, "");
    EXPECT_FALSE(HistoryPush(pdoc.get(), 0, 0));
}

TEST(SelCases, Predicates)
{
    DocPtr pdoc = PdocFromLines({"alpha beta", "x"}, true);
    pdoc->flags |= fDocFinalEol;
    // A token matches exactly for fOneToken, while fInOneToken also accepts a part of it. A line
    // block may start in mid-line when it spans lines, as in the last row, but within one line it
    // is expected for 0 to 10, the full text.
    struct Case {
        int32_t lnFirst, ichFirst, lnLast, ichLim;
        bool fLineBlock, fInOneLine, fReachesEnd, fOneToken, fInOneToken;
    } rgcase[] = {
        {0, 0, 0, 5, false, true, false, true, true},     // "alpha"
        {0, 1, 0, 4, false, true, false, false, true},    // inside "alpha"
        {0, 3, 0, 7, false, true, false, false, false},   // across tokens
        {0, 0, 0, 10, true, true, true, true, false},     // from a token start to a token end
        {0, 6, 1, 1, true, false, true, false, false},
    };
    for (const Case& c : rgcase) {
        Sel sel{};
        sel.doc = pdoc.get();
        SelSetPos(&sel, c.lnFirst, c.ichFirst, c.lnLast, c.ichLim);
        std::string what = RangeOf(&sel);
        EXPECT_EQ(FSelIsLineBlock(&sel), c.fLineBlock) << what;
        EXPECT_EQ(FSelInOneLine(&sel), c.fInOneLine) << what;
        EXPECT_EQ(FSelReachesLineEnd(&sel), c.fReachesEnd) << what;
        EXPECT_EQ(FSelIsOneToken(&sel), c.fOneToken) << what;
        EXPECT_EQ(FSelInOneToken(&sel), c.fInOneToken) << what;
    }
    Sel a{}, b{};
    a.doc = b.doc = pdoc.get();
    SelSetPos(&a, 0, 0, 1, 1);
    SelSetPos(&b, 0, 0, 1, 1);
    EXPECT_TRUE(FSelEqual(&a, &b));
    EXPECT_TRUE(FSelWholeLinesToEnd(&a));
    // Equal positions are not enough for equality; the column flag has to match as well.
    b.flags |= fSelRect;
    EXPECT_FALSE(FSelEqual(&a, &b));
}

}  // namespace
