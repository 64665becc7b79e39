// The navigation history: pushing, the 100-slot ring, back and forward through edits, skipping
// places near the caret and dropping a closed document's places.
#include <gtest/gtest.h>
#include "docfixture.h"
#include "display/swmdi.h"
#include "doc/docmrk.h"
#include "doc/history.h"
#include <random>
#include <set>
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
    ASSERT_TRUE(DocInsertEmptyLines(pdoc.get(), 0, 3));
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

namespace {

// Random pushes, moves through the ring, edits and closing documents: the ring stays within 100
// slots with its current index in range, every history mark belongs to a slot, and every place
// shown is a line of its document.
TEST_F(History, RandomUseKeepsTheRingAndTheMarksInStep)
{
    std::mt19937 rng(25);
    DocPtr other = PdocFromLines(Numbered(80));
    for (int step = 0; step < 1500; ++step) {
        Doc* d = rng() % 3 ? pdoc.get() : other.get();
        int op = static_cast<int>(rng() % 8);
        Car carBefore = sw.sel;
        if (op <= 2) {
            HistoryPush(d, static_cast<int32_t>(rng() % d->cln), 0);
        } else if (op == 3) {
            Caret(static_cast<int32_t>(rng() % pdoc->cln));
            HistoryBack();
        } else if (op == 4) {
            HistoryForward();
        } else if (op == 5) {
            HistoryToggle();
        } else if (op == 6 && d->cln > 20) {
            ASSERT_TRUE(FDocDeleteLines(d, static_cast<int32_t>(rng() % (d->cln - 5)), 3));
        } else if (op == 7) {
            ASSERT_TRUE(DocInsertEmptyLines(d, static_cast<int32_t>(rng() % d->cln), 3));
        }
        if (step % 300 == 299) {
            other = PdocFromLines(Numbered(80));   // the old one closes
        }
        HistoryRing* pring = PhistoryRing();
        ASSERT_LE(pring->count, cHistoryMax);
        ASSERT_GE(pring->iCur, -1);
        ASSERT_LT(pring->iCur, std::max(pring->count, 1));
        std::set<std::pair<Doc*, int32_t>> slots;
        for (int i = 0; i < pring->count; ++i) {
            Doc* pdocSlot = pring->At(i)->doc;
            ASSERT_TRUE(pdocSlot == pdoc.get() || pdocSlot == other.get()) << "step " << step;
            slots.insert({pdocSlot, pring->At(i)->id});
        }
        for (Doc* p : {pdoc.get(), other.get()}) {
            MarkList* pmrkl = PmrklOfDocIf(p, kmrkHistory, false);
            for (int i = 0; pmrkl && i < pmrkl->count; ++i)
                ASSERT_TRUE(slots.count({p, pmrkl->At(i)->id})) << "step " << step << " mark without a slot";
        }
        // A place the history showed is a line of the document.
        if (op >= 3 && op <= 5 && (sw.sel.lnFirst != carBefore.lnFirst || sw.sel.ichFirst != carBefore.ichFirst)) {
            ASSERT_GE(sw.sel.lnFirst, 0);
            ASSERT_LT(sw.sel.lnFirst, sw.pdoc->cln) << "step " << step;
        }
    }
}

}  // namespace
