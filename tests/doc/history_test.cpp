// The navigation history: pushing, the 100-slot ring, back and forward through edits, skipping
// places near the caret and dropping a closed document's places.
#include <gtest/gtest.h>
#include "docfixture.h"
#include "display/swmdi.h"
#include "doc/docmrk.h"
#include "doc/history.h"
#include <string>
#include <vector>

namespace {

std::vector<std::string> Numbered(int n)
{
    std::vector<std::string> v;
    for (int i = 0; i < n; ++i)
        v.push_back("h" + std::to_string(i));
    return v;
}

// A fresh ring and a current window showing a 200-line document.
class History : public ::testing::Test {
protected:
    void SetUp() override
    {
        HistoryFree();
        ASSERT_TRUE(HistoryInit());
        pdoc = PdocFromLines(Numbered(200));
        ASSERT_TRUE(pdoc);
        sw.pdoc = pdoc.get();
        sw.sel.doc = pdoc.get();
        SwAddWindow(&sw);
    }
    void TearDown() override
    {
        SwRemoveWindow(&sw);
        HistoryFree();
        HistoryInit();
    }
    void Caret(int32_t ln) { SelSetPos(&sw.sel, ln, 0, ln, 0); }
    int32_t CaretLine() const { return sw.sel.lnFirst; }
    int CMarks(Doc* p) { MarkList* pmrkl = PmrklOfDocIf(p, kmrkHistory, false); return pmrkl ? pmrkl->count : 0; }
    DocPtr pdoc;
    Sw sw{};
};

TEST_F(History, TheSameLineTwiceKeepsOneEntry)
{
    EXPECT_TRUE(HistoryPush(pdoc.get(), 5, 1));
    EXPECT_TRUE(HistoryPush(pdoc.get(), 5, 3));
    EXPECT_EQ(PhistoryRing()->count, 1);
    EXPECT_EQ(CMarks(pdoc.get()), 1);
    EXPECT_FALSE(HistoryPush(pdoc.get(), 200, 0));   // past the last line
    EXPECT_EQ(PhistoryRing()->count, 1);
}

TEST_F(History, The101stPushOverwritesTheOldestSlotAndItsMark)
{
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(HistoryPush(pdoc.get(), i, 0));
    ASSERT_EQ(PhistoryRing()->count, 100);
    int32_t idOldest = PhistoryRing()->At(0)->id;
    ASSERT_TRUE(HistoryPush(pdoc.get(), 150, 0));
    EXPECT_EQ(PhistoryRing()->count, 100);
    EXPECT_EQ(PhistoryRing()->iCur, 0);
    EXPECT_EQ(ImarkFindById(PmrklOfDocIf(pdoc.get(), kmrkHistory, false), idOldest), -1);
    EXPECT_EQ(CMarks(pdoc.get()), 100);
    Doc* pdocCur;
    int32_t ln, ich;
    ASSERT_TRUE(FHistoryCur(&pdocCur, &ln, &ich));
    EXPECT_EQ(ln, 150);
}

TEST_F(History, BackAfterAnEditAboveGoesToTheMovedLine)
{
    ASSERT_TRUE(HistoryPush(pdoc.get(), 20, 4));
    Caret(80);
    ASSERT_TRUE(FDocInsertBlankLines(pdoc.get(), 0, 3));
    EXPECT_EQ(HistoryBack(), 0);
    EXPECT_EQ(CaretLine(), 23);
    EXPECT_EQ(sw.sel.ichFirst, 4);
    // Forward returns to where back started: the edit pushed the caret's line, whose mark moved
    // down with the lines inserted above it.
    EXPECT_EQ(HistoryForward(), 0);
    EXPECT_EQ(CaretLine(), 83);
}

TEST_F(History, BackSkipsAnEntryWithinTenLinesOfTheCaret)
{
    ASSERT_TRUE(HistoryPush(pdoc.get(), 10, 0));
    ASSERT_TRUE(HistoryPush(pdoc.get(), 40, 0));
    Caret(45);
    HistoryBack();
    EXPECT_EQ(CaretLine(), 10);
    // An extended selection skips only its own line.
    ASSERT_TRUE(HistoryPush(pdoc.get(), 100, 0));
    ASSERT_TRUE(HistoryPush(pdoc.get(), 104, 0));
    SelSetPos(&sw.sel, 104, 0, 106, 0);
    HistoryBack();
    EXPECT_EQ(CaretLine(), 100);
}

TEST_F(History, ClosingADocumentDropsItsEntries)
{
    DocPtr pdocOther = PdocFromLines(Numbered(50));
    ASSERT_TRUE(HistoryPush(pdoc.get(), 30, 0));
    ASSERT_TRUE(HistoryPush(pdocOther.get(), 5, 0));
    ASSERT_TRUE(HistoryPush(pdocOther.get(), 25, 0));
    pdocOther.reset();
    EXPECT_EQ(PhistoryRing()->count, 1);
    Caret(150);
    HistoryBack();
    EXPECT_EQ(CaretLine(), 30);
}

TEST_F(History, AnEntryWhoseLineWasDeletedIsPassedOver)
{
    ASSERT_TRUE(HistoryPush(pdoc.get(), 60, 0));
    ASSERT_TRUE(HistoryPush(pdoc.get(), 120, 0));
    ASSERT_TRUE(FDocDeleteLines(pdoc.get(), 110, 20));
    Caret(170);
    HistoryBack();
    // The pushed caret (170) moved nowhere; 120 is gone; 60 is next.
    EXPECT_EQ(CaretLine(), 60);
}

}  // namespace
