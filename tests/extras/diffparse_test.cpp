// The output reader's line parser and the line map of a state built by hand.
#include <gtest/gtest.h>
#include "docfixture.h"
#include "doc/docedit.h"
#include "doc/doclines.h"
#include "extras/diffstate.h"
#include "extras/diffwin.h"
#include "symbols/lookup.h"
#include "symbols/sad.h"
#include <cstdio>
#include <climits>
#include <functional>
#include <string>
#include <vector>

namespace {

// Checks the parts of a comparison that can be tested without running a diff command: the parser
// of its change lines, the spans and line map of a DiffState, and the comparison of Sad records.
// The parser and Sad tests run mostly from tables of cases. The DiffState tests put spans on a
// small document through HandState, then either build the map and read it line by line, or edit
// the document and see where the spans went. FEdit brackets a change between the begin and end
// calls of an edit.
bool FEdit(Doc* pdoc, const std::function<bool()>& fn) { return FDocBeginEdit(pdoc) && fn() && FDocEndEdit(pdoc); }

TEST(DiffParse, CommandsAreTakenOrRefused)
{
    struct Case {
        const char* sz;
        bool fOk;
        DiffCommand want;   // 0-based
    };
    const Case rgcase[] = {
        {"5a6,7", true, {diffcmdAdd, 4, 4, 5, 6}},
        {"3,4d2", true, {diffcmdDelete, 2, 3, 1, 1}},
        {"8c8", true, {diffcmdChange, 7, 7, 7, 7}},
        {"0a1,3", true, {diffcmdAdd, -1, -1, 0, 2}},
        {"7,7c7", true, {diffcmdChange, 6, 6, 6, 6}},
        {"2147483647c1", true, {diffcmdChange, 2147483646, 2147483646, 0, 0}},
        {"5 a 6", false, {}},
        {"5a", false, {}},
        {"1,2,3c4", false, {}},
        {"7,6c7", false, {}},
        {"2147483648c1", false, {}},
        {"99999999999999999999a1", false, {}},
        {"5a6,7,8", false, {}},
        {"5x6", false, {}},
        {"5a6\t", false, {}},
        {"", false, {}},
    };
    for (const Case& c : rgcase) {
        // No case expects -7, so a field that the parser forgets to set fails the checks below.
        DiffCommand cmd = {-7, -7, -7, -7, -7};
        EXPECT_EQ(DiffWin::FParseDiffCommand(c.sz, &cmd), c.fOk) << c.sz;
        if (c.fOk) {
            EXPECT_EQ(cmd.op, c.want.op) << c.sz;
            EXPECT_EQ(cmd.lnLeftFirst, c.want.lnLeftFirst) << c.sz;
            EXPECT_EQ(cmd.lnLeftLast, c.want.lnLeftLast) << c.sz;
            EXPECT_EQ(cmd.lnRightFirst, c.want.lnRightFirst) << c.sz;
            EXPECT_EQ(cmd.lnRightLast, c.want.lnRightLast) << c.sz;
        }
    }
    // A NUL byte inside the line is no end of it.
    DiffCommand cmd;
    // With length 5 the NUL and the x belong to the line and spoil it; with length 3 the line ends
    // before them.
    EXPECT_FALSE(DiffWin::FParseDiffCommand("1c1\0x", 5, &cmd));
    EXPECT_TRUE(DiffWin::FParseDiffCommand("1c1\0x", 3, &cmd));
    // Non-ASCII bytes are blanks to the parser.
    EXPECT_FALSE(DiffWin::FParseDiffCommand("1\xC3\xA9" "c1", &cmd));
}

// A state whose spans were added by hand, with the map built over a document of cln lines.
struct HandState {
    DocPtr pdoc;
    DiffState* pds = nullptr;
    // The map is not built here: a test adds its spans first and then calls BuildLineMap.
    explicit HandState(int cln)
    {
        std::vector<std::string> lines(cln, "x");
        pdoc = PdocFromLines(lines);
        pds = DiffStateNew(pdoc.get());
        pdoc->compareState = pds;
    }
};

// A filler row maps to the last real line above it, or to -1 when there is none, and later lines
// move up by the number of fillers.
TEST(DiffState, LineMapFollowsFillersAndGrownBlocks)
{
    struct Span {
        int32_t kind, first, count;
        int32_t lim;   // the limit after growing; 0: first + count
    };
    struct Case {
        const char* what;
        int cln;
        std::vector<Span> spans;
        std::vector<int32_t> map;   // lines 0..cln
    };
    // In the grown pair, rows 1 and 2 are the span's own two lines and rows 3 and 4 are fillers
    // that repeat 2, so row 5 maps to 3. A span with fewer rows than its count moves nothing: the
    // lines after it keep their numbers.
    const Case rgcase[] = {
        {"no spans", 3, {}, {0, 1, 2, 3}},
        {"three fillers at the top", 5, {{DiffKindFiller, 0, 3, 0}}, {-1, -1, -1, 0, 1, 2}},
        {"a changed pair grown over two fillers", 6, {{DiffKindChanged, 1, 2, 5}}, {0, 1, 2, 2, 2, 3, 4}},
        {"a changed block that lost a line", 4, {{DiffKindChanged, 1, 3, 3}}, {0, 1, 2, 3, 4}},
        {"unique lines and fillers", 7, {{DiffKindUnique, 1, 2, 0}, {DiffKindFiller, 5, 2, 0}}, {0, 1, 2, 3, 4, 4, 4, 5}},
    };
    for (const Case& c : rgcase) {
        HandState hs(c.cln);
        for (const Span& s : c.spans) {
            int i = hs.pds->AddCount(s.kind, s.first, s.count);
            ASSERT_GE(i, 0);
            // Only the limit moves and the count stays, since the difference between them tells
            // the map how many rows are fillers. It must be set before the map is built.
            if (s.lim)
                hs.pds->SpanAt(i)->ext.lnEnd = s.lim;
        }
        ASSERT_NE(hs.pds->BuildLineMap(), nullptr);
        std::vector<int32_t> got;
        // Runs one past the last line, because the map has an entry for the document's end too.
        // Beyond that, and for -1, the number comes back unchanged.
        for (int32_t ln = 0; ln <= c.cln; ++ln)
            got.push_back(hs.pds->MapLine(ln));
        EXPECT_EQ(got, c.map) << c.what;
        EXPECT_EQ(hs.pds->MapLine(c.cln + 1), c.cln + 1) << c.what;
        EXPECT_EQ(hs.pds->MapLine(-1), -1) << c.what;
    }
}

TEST(DiffState, AddRangeKeepsTheCountAndWithoutMapLinesStay)
{
    HandState hs(10);
    ASSERT_EQ(hs.pds->AddRange(DiffKindChanged, 2, 4), 0);
    const DiffSpan* ps = hs.pds->SpanAt(0);
    EXPECT_EQ(ps->ext.lnStart, 2);
    EXPECT_EQ(ps->ext.lnEnd, 5);
    EXPECT_EQ(ps->ext.value, DiffKindChanged);
    EXPECT_EQ(ps->cln, 3);
    EXPECT_EQ(hs.pds->MapLine(7), 7);
    EXPECT_EQ(hs.pds->AddRange(DiffKindUnique, 6, 5), -1);   // no lines: no span
}

TEST(DiffState, EditsMoveAndDropSpans)
{
    HandState hs(10);
    hs.pds->AddRange(DiffKindUnique, 2, 3);
    hs.pds->AddRange(DiffKindChanged, 6, 7);
    Doc* pdoc = hs.pdoc.get();
    ASSERT_TRUE(DocInsertEmptyLines(pdoc, 0, 2));   // above both
    EXPECT_EQ(hs.pds->SpanAt(0)->ext.lnStart, 4);
    EXPECT_EQ(hs.pds->SpanAt(1)->ext.lnStart, 8);
    ASSERT_TRUE(DocInsertEmptyLines(pdoc, 10, 1));  // at the changed span's limit: it grows
    EXPECT_EQ(hs.pds->SpanAt(1)->ext.lnEnd, 11);
    EXPECT_EQ(hs.pds->SpanAt(1)->cln, 2);
    // Deleting all of a span's lines removes the span, and the changed one moves from 8 to 6 and
    // becomes index 0.
    ASSERT_TRUE(FEdit(pdoc, [&] { return FDocDeleteLines(pdoc, 4, 2); }));   // the unique span's lines
    ASSERT_EQ(hs.pds->CSpans(), 1);
    EXPECT_EQ(hs.pds->SpanAt(0)->ext.lnStart, 6);
    ASSERT_TRUE(DocSetText(pdoc, "a\r\nb"));
    EXPECT_EQ(hs.pds->CSpans(), 0);
}

}  // namespace

namespace {

TEST(DiffSad, IdsMatchWithWildcardsAndNamesDifferByLevelsAndInstance)
{
    auto sad = [](const char* szName, int inst, int proj, int rn, int rnFile, const char* szPath) {
        Sad s;
        ClearSad(&s);
        SadSetQualName(&s, szName, inst);
        s.projectId = proj;
        s.rnSym = rn;
        s.rnFile = rnFile;
        snprintf(s.szPath, sizeof s.szPath, "%s", szPath);
        return s;
    };
    Sad a = sad("ns.f", 0, 3, 10, 7, "C:\\src\\a.c");
    struct Case {
        Sad b;
        bool fIdsMatch, fNameDiffers;
    };
    // Ids match when project, symbol and file numbers agree, with -1 matching any number, and the
    // paths agree regardless of case. Names are compared with case and by all their levels, so "f"
    // differs from "ns.f" although the ids match.
    const Case rgcase[] = {
        {sad("ns.f", 0, 3, 10, 7, "c:\\SRC\\A.C"), true, false},
        {sad("ns.f", 0, -1, -1, -1, "C:\\src\\a.c"), true, false},
        {sad("ns.f", 0, 4, 10, 7, "C:\\src\\a.c"), false, false},
        {sad("ns.f", 0, 3, 11, 7, "C:\\src\\a.c"), false, false},
        {sad("ns.f", 0, 3, 10, 7, "C:\\src\\b.c"), false, false},
        {sad("ns.F", 0, 3, 10, 7, "C:\\src\\a.c"), true, true},
        {sad("f", 0, 3, 10, 7, "C:\\src\\a.c"), true, true},
    };
    for (const Case& c : rgcase) {
        EXPECT_EQ(FSadIdsMatch(&a, &c.b), c.fIdsMatch) << c.b.szName << " " << c.b.szPath;
        EXPECT_EQ(FSadNameDiffers(&a, &c.b), c.fNameDiffers) << c.b.szName;
        EXPECT_EQ(FSadDiffers(&a, &c.b), c.fNameDiffers || !c.fIdsMatch) << c.b.szName;
    }
    Sad b = a;
    // The instance number alone is enough to make two names differ.
    SadSetLevelInstance(&b, -1, 2);
    EXPECT_TRUE(FSadNameDiffers(&a, &b));
}

}  // namespace
