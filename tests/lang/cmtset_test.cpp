// Comment and range sets: matching rules and equality.
#include <gtest/gtest.h>
#include "lang/cmtset.h"
#include "testutil.h"
#include <cstring>

namespace {

// Owns one range set and frees it when the test's scope ends, also when an ASSERT returns early.
struct SetPtr {
    RangeSet* p = PrangesetNew();
    ~SetPtr() { FreeRangeSet(p); }
};

TEST(RangeSet, MatchingRules)
{
    SetPtr s;
    ASSERT_NE(s.p, nullptr);
    // The trailing numbers are the positions the ranges take in the set, and they are what
    // IRangeStartingAt returns in the table below.
    ASSERT_TRUE(FAddRangeFields(s.p, rngLine, false, "REM", "", -1, 0, 95, false));          // 0
    ASSERT_TRUE(FAddRangeFields(s.p, rngLine, false, "", "", 0, 0, 4, false));               // 1: column 0 only
    ASSERT_TRUE(FAddRangeFieldsEscaped(s.p, rngMulti, false, "\"", "\"", "\\", -1, 0, 5, false));   // 2
    ASSERT_TRUE(FAddRangeFields(s.p, rngLine, false, "C", "", 5, 6, 4, false));              // 3: columns 5-6
    // ich is both the offset into the line and the column passed in; an iWant of -1 means that no
    // range starts there. REM does not match inside REMARK. One backslash before the quote escapes
    // it, but two escape each other, so the quote in the last such case opens range 2.
    struct Case {
        const char* szLine;
        int ich;
        int iWant;
    } rgcase[] = {
        {"  REM x", 2, 0},   {"  rem x", 2, 0},  {"  REMARK", 2, -1}, {"  REM", 2, 0},
        {"anything", 0, 1},  {" x", 1, -1},      {"a \"b", 2, 2},     {"a\\\"b", 2, -1},
        {"a\\\\\"b", 3, 2},  {"     C", 5, 3},   {"       C", 7, -1},
    };
    for (const Case& c : rgcase)
        EXPECT_EQ(IRangeStartingAt(s.p, c.szLine, c.szLine + c.ich, c.ich, -1, false), c.iWant) << c.szLine;
    // The same text matched range 0 above while the set ignored case.
    s.p->fCaseSensitive = 1;
    EXPECT_EQ(IRangeStartingAt(s.p, "  rem x", "  rem x" + 2, 2, -1, false), -1);
    // The quote at offset 5 has one backslash before it and is skipped. The one at offset 13 has
    // two, so it ends the range, and the result points at that quote, not past it.
    const char* sz = "say \\\" and \\\\\" end";
    EXPECT_EQ(PchFindRangeEnd(s.p, PrangeAt(s.p, 2), sz, sz, "\""), sz + 13);
}

TEST(RangeSet, EqualityIgnoresTheEscapeStringAndReadOnlyRangesStay)
{
    SetPtr s;
    ASSERT_TRUE(FAddRangeFields(s.p, rngMulti, false, "/*", "*/", -1, 0, 96, true));
    ASSERT_TRUE(FAddRangeFieldsEscaped(s.p, rngMulti, false, "/*", "*/", "\\", -1, 0, 96, false));
    EXPECT_EQ(CRanges(s.p), 1);
    ASSERT_TRUE(FAddRangeFields(s.p, rngMulti, false, "/*", "**/", -1, 0, 96, false));
    ASSERT_TRUE(FAddRangeFields(s.p, rngLine, false, "//", "", -1, 0, 95, false));
    EXPECT_EQ(CRanges(s.p), 3);
    DeleteUserRanges(s.p);
    ASSERT_EQ(CRanges(s.p), 1);
    EXPECT_TRUE(PrangeAt(s.p, 0)->flags & rngReadOnly);
    char szLine[16], szStart[16], szEnd[16];
    // The line comment was a user range and is gone, so its delimiter comes back empty.
    GetCommentDelimiters(s.p, szLine, szStart, szEnd);
    EXPECT_STREQ(szStart, "/*");
    EXPECT_STREQ(szEnd, "*/");
    EXPECT_STREQ(szLine, "");
    // An unknown style name resolves to Comment when inserted.
    RangeRec rr;
    InitRangeRecord(&rr);
    strcpy(rr.szStyleName, "No Such Style");
    strcpy(rr.szStart, "%");
    ASSERT_TRUE(FInsertRange(s.p, 0, &rr));
    EXPECT_EQ(PrangeAt(s.p, 0)->style, 4);
}
}  // namespace
