// cmtline_test.cpp: which lines hold a special comment, and the idle refresh that keeps the
// caret's such line formatted with its markers shown: pacing, the option, leaving the line,
// and lines inserted or deleted above it.
#include <gtest/gtest.h>
#include "docfixture.h"
#include "symlangs.h"
#include "display/sw.h"
#include "display/swsel.h"
#include "doc/doc.h"
#include "doc/doclang.h"
#include "lang/cmtline.h"
#include "lang/langbase.h"
#include "shell/applyopts.h"
#include <string>
#include <vector>

namespace {

TEST(CommentLine, SpecialCommentsQualify)
{
    EnsureBuiltinLangs();
    const struct {
        int ilang;
        const char* szLine;
        int ichMarker;   // -1: does not qualify
    } cases[] = {
        {1, "//1 Heading", 0},
        {1, "int a; //4 last heading", 7},
        {1, "// TODO: fix it", 0},
        {1, "x(); // BUGBUG: leaks", 5},
        {1, "//1", -1},             // nothing after the digit
        {1, "//1   ", -1},
        {1, "//12 not a heading", -1},
        {1, "//5 not a heading", -1},
        {1, "// plain comment", -1},
        {1, "int a; /* 1 x */", -1},
        {1, "a(); // x //2 second marker", 10},
        {0, "//1 Heading", -1},     // plain text has no comment styles
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.ilang) + ": " + c.szLine);
        int ich = 99;
        EXPECT_EQ(FCommentLineQualifies(PlangOfIlang(c.ilang), c.szLine, &ich), c.ichMarker >= 0);
        EXPECT_EQ(ich, c.ichMarker);
    }
    EXPECT_FALSE(FCommentLineQualifies(nullptr, "//1 Heading", nullptr));
}

class CommentLineRefresh : public ::testing::Test {
protected:
    DocPtr pdoc;
    Sw* psw = nullptr;
    int32_t fCommentsSaved = 0;

    void SetUp() override
    {
        EnsureBuiltinLangs();
        fCommentsSaved = DisplayOpts().Comments;
        DisplayOpts().Comments = 1;
        ResetCommentLineForTest();
        pdoc = PdocFromLines({"int a;", "//1 Heading", "int b;", "// TODO: more", "int c;"});
        ASSERT_TRUE(pdoc);
        DocSetLang(pdoc.get(), 1);
        psw = SwNew(pdoc.get(), true);
        ASSERT_NE(psw, nullptr);
    }
    void TearDown() override
    {
        SwFree(psw);
        pdoc.reset();
        ResetCommentLineForTest();
        DisplayOpts().Comments = fCommentsSaved;
    }
    void Caret(int32_t ln)
    {
        psw->sel.lnFirst = psw->sel.lnLast = ln;
        psw->sel.ichFirst = psw->sel.ichLim = 0;
        psw->sel.fExtended = 0;
        psw->sel.doc = pdoc.get();
    }
};

// Each step: the caret's line and the option, the time of the idle pass, and the line then
// formatted with its markers shown.
TEST_F(CommentLineRefresh, FollowsTheCaretOnceASecond)
{
    const struct {
        int32_t lnCaret;
        bool fComments;
        uint32_t tick;
        int32_t lnShown;
    } steps[] = {
        {1, true, 10000, 1},    // the heading line
        {3, true, 10500, 1},    // within the second: unchanged
        {3, true, 11000, 3},    // the to-do line
        {3, true, 12000, 3},    // staying there keeps it
        {2, true, 13000, -1},   // a line without a special comment
        {1, true, 14000, 1},
        {1, false, 15000, -1},  // special comments not shown
        {1, true, 16000, 1},
        {-1, true, 17000, -1},  // a selection rather than a caret
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.tick);
        DisplayOpts().Comments = s.fComments ? 1 : 0;
        if (s.lnCaret >= 0) {
            Caret(s.lnCaret);
        } else {
            Caret(1);
            psw->sel.lnLast = 2;
            psw->sel.fExtended = 1;
        }
        SwRefreshCommentLine(psw, s.tick);
        EXPECT_EQ(LnCommentCaretLine(pdoc.get()), s.lnShown);
    }
    // Another document has no such line; no current window forgets it.
    DocPtr pdocOther = PdocFromLines({"//1 Heading"});
    ASSERT_TRUE(pdocOther);
    EXPECT_EQ(LnCommentCaretLine(pdocOther.get()), -1);
    SwRefreshCommentLine(nullptr, 18000);
    EXPECT_EQ(LnCommentCaretLine(pdoc.get()), -1);
}

// Closing the document forgets its line: a later refresh must not reformat a freed document, and
// a new one made at the same address must not inherit the line.
TEST_F(CommentLineRefresh, ClosingTheDocumentForgetsItsLine)
{
    DocPtr pdocB = PdocFromLines({"int x;", "//1 Heading"});
    ASSERT_TRUE(pdocB);
    DocSetLang(pdocB.get(), 1);
    Sw* pswB = SwNew(pdocB.get(), true);
    ASSERT_NE(pswB, nullptr);
    pswB->sel.lnFirst = pswB->sel.lnLast = 1;
    pswB->sel.doc = pdocB.get();
    SwRefreshCommentLine(pswB, 1000);
    const Doc* pdocGone = pdocB.get();
    ASSERT_EQ(LnCommentCaretLine(pdocGone), 1);
    SwFree(pswB);
    pdocB.reset();
    EXPECT_EQ(LnCommentCaretLine(pdocGone), -1);
    Caret(1);
    SwRefreshCommentLine(psw, 2000);
    EXPECT_EQ(LnCommentCaretLine(pdoc.get()), 1);
}

// Lines inserted at or above the line move it down, lines deleted above it move it up, deleting
// the line itself forgets it, and changes below it leave it.
TEST_F(CommentLineRefresh, LineFollowsInsertionsAndDeletions)
{
    const struct {
        int32_t at, delta, lnAfter;
    } cases[] = {
        {0, 3, 6}, {3, 2, 5}, {4, 2, 3}, {1, 1, 4}, {0, -1, 2}, {1, -2, 1}, {2, -2, -1}, {4, -1, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.at) + " " + std::to_string(c.delta));
        ResetCommentLineForTest();
        Caret(3);
        SwRefreshCommentLine(psw, 1000);
        ASSERT_EQ(LnCommentCaretLine(pdoc.get()), 3);
        SwShiftCommentLine(pdoc.get(), c.at, c.delta);
        EXPECT_EQ(LnCommentCaretLine(pdoc.get()), c.lnAfter);
    }
}

}  // namespace
