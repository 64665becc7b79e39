// refhilite_test.cpp: the highlighted references of the symbol at a window's caret: what is
// collected from a parsed C document (not its comments, strings or longer names), when the list
// is kept, cleared or emptied, and the document type's switch for the idle pass.
#include <gtest/gtest.h>
#include "docfixture.h"
#include "doctypes.h"
#include "symlangs.h"
#include "display/sw.h"
#include "commands/cmdhandlers.h"
#include "display/swmdi.h"
#include "display/swsel.h"
#include "doc/doc.h"
#include "doc/doclines.h"
#include "doc/docfetch.h"
#include "doc/doclang.h"
#include "lang/parse.h"
#include "project/project.h"
#include "search/refhilite.h"
#include "toolbox/util.h"
#include <cstring>
#include <string>
#include <vector>

namespace {

const std::vector<std::string> lines = {
    "int helper(int n)",                // 0
    "{",                                // 1
    "    return n + 1; /* helper */",   // 2
    "}",                                // 3
    "int user(void)",                   // 4
    "{",                                // 5
    "    int helper2 = helper(2);",     // 6
    "    return helper(helper2)",       // 7
    "        + (int)\"helper\"[0];",    // 8
    "}",                                // 9
};
const std::vector<std::string> spansOfHelper = {"0:4:6", "6:18:6", "7:11:6"};

int IchOf(int ln, const char* sz, int nth = 0)
{
    size_t ich = lines[ln].find(sz);
    while (nth-- > 0)
        ich = lines[ln].find(sz, ich + 1);
    return (int)ich;
}

class RefHiliteTest : public ::testing::Test {
protected:
    DocPtr pdoc;
    Sw* psw = nullptr;
    int32_t iprojSaved = -1;

    void SetUp() override
    {
        EnsureBuiltinLangs();
        iprojSaved = iprojCurrent;
        iprojCurrent = -1;
        ClearInterrupt();
        pdoc = PdocFromLines(lines);
        ASSERT_TRUE(pdoc);
        DocSetLang(pdoc.get(), 1);
        ASSERT_TRUE(FDocSetPath(pdoc.get(), "C:\\fix\\refs.c"));
        DocSetScratch(pdoc.get(), false);
        ASSERT_TRUE(FParseDoc(pdoc.get(), false, false));
        psw = SwNew(pdoc.get(), true);
        ASSERT_NE(psw, nullptr);
    }
    void TearDown() override
    {
        SwFree(psw);
        pdoc.reset();
        iprojCurrent = iprojSaved;
        FreeDocTypes();
    }
    void Select(int32_t ln1, int32_t ich1, int32_t ln2, int32_t ich2)
    {
        psw->sel.lnFirst = ln1;
        psw->sel.ichFirst = ich1;
        psw->sel.lnLast = ln2;
        psw->sel.ichLim = ich2;
        psw->sel.fExtended = ln1 != ln2 || ich1 != ich2;
        psw->sel.doc = pdoc.get();
    }
    std::vector<std::string> Spans() const
    {
        std::vector<std::string> rows;
        for (int i = 0; i < CRefHilites(psw->prefHilite); ++i) {
            const RefHilite* p = PrefHiliteAt(psw->prefHilite, i);
            EXPECT_EQ(p->style, styleRefHighlight) << i;
            rows.push_back(std::to_string(p->ln) + ":" + std::to_string(p->ich) + ":" + std::to_string(p->cch));
        }
        return rows;
    }
};

// Each case starts with helper highlighted from a caret inside one of its calls, then moves the
// selection: another reference or the name selected whole re-collects the same spans; a
// keyword, a comment or a string empties them; a selection that is not one name keeps them.
TEST_F(RefHiliteTest, CaretOrNameCollectsElseEmptiesOrKeeps)
{
    const struct {
        const char* szCase;
        int32_t ln1, ich1, ln2, ich2;
        bool fShown;
        std::vector<std::string> spans;
    } cases[] = {
        {"caret in the definition's name", 0, IchOf(0, "helper") + 3, 0, IchOf(0, "helper") + 3, true, spansOfHelper},
        {"the name selected whole", 7, 11, 7, 17, true, spansOfHelper},
        {"caret on a keyword", 2, IchOf(2, "return") + 1, 2, IchOf(2, "return") + 1, false, {}},
        {"caret in a comment", 2, IchOf(2, "helper") + 1, 2, IchOf(2, "helper") + 1, false, {}},
        {"caret in a string", 8, IchOf(8, "helper") + 1, 8, IchOf(8, "helper") + 1, false, {}},
        {"two lines selected", 6, 0, 7, 4, true, spansOfHelper},
        {"more than the name selected", 7, 10, 7, 17, true, spansOfHelper},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.szCase);
        SwClearRefHighlight(psw, false);
        Select(6, 20, 6, 20);
        ASSERT_TRUE(FSwCollectRefHighlights(psw, 0, false));
        ASSERT_EQ(Spans(), spansOfHelper);
        Select(c.ln1, c.ich1, c.ln2, c.ich2);
        EXPECT_EQ(FSwCollectRefHighlights(psw, 0, false), c.fShown);
        EXPECT_EQ(Spans(), c.spans);
        EXPECT_EQ(FSwHasRefHighlights(psw), c.spans.size() > 1);
    }
}

// Go To Next and Previous Reference Highlight select the highlight after (before) the caret,
// wrapping; a window without highlights makes them first; with none to make they beep and cancel.
TEST_F(RefHiliteTest, NextAndPreviousStepThroughTheHighlightsAndWrap)
{
    TestDocType dt;
    strcpy(dt.szName, "C");
    strcpy(dt.szFilter, "*.c");
    dt.ShowRefHighlights = 1;
    ASSERT_TRUE(FSetDocTypeTable(&dt, 1));
    ASSERT_TRUE(FDocSetPath(pdoc.get(), "C:\\fix\\refs.c"));
    SetCurSw(psw);
    Select(6, 20, 6, 20);   // inside the second call: no highlights yet
    ASSERT_EQ(CRefHilites(psw->prefHilite), 0);
    struct {
        int cmd;
        const char* szSel;   // line:first:lim of the selection after the step
    } steps[] = {{850, "7:11:17"}, {850, "0:4:10"}, {850, "6:18:24"}, {851, "0:4:10"}, {851, "7:11:17"}};
    for (const auto& st : steps) {
        SCOPED_TRACE(st.szSel);
        EXPECT_EQ(MoveCmd(st.cmd), 0);
        EXPECT_EQ(Spans(), spansOfHelper);
        std::string sel = std::to_string(psw->sel.lnFirst) + ":" + std::to_string(psw->sel.ichFirst) + ":"
                          + std::to_string(psw->sel.ichLim);
        EXPECT_EQ(sel, st.szSel);
        EXPECT_EQ(psw->sel.lnLast, psw->sel.lnFirst);
    }
    SwClearRefHighlight(psw, false);
    Select(2, IchOf(2, "return") + 1, 2, IchOf(2, "return") + 1);
    EXPECT_EQ(MoveCmd(851), 2);
    EXPECT_EQ(psw->sel.lnFirst, 2);
}

// The same name again keeps the list it has (the same record); asked to clear, it clears it.
TEST_F(RefHiliteTest, SameNameKeepsTheListOrClearsIt)
{
    Select(7, 12, 7, 12);
    ASSERT_TRUE(FSwCollectRefHighlights(psw, 0, false));
    const RefHilites* pkept = psw->prefHilite;
    Select(7, 14, 7, 14);   // the caret moved within the same name
    EXPECT_TRUE(FSwCollectRefHighlights(psw, 0, false));
    EXPECT_EQ(psw->prefHilite, pkept);
    EXPECT_FALSE(FSwCollectRefHighlights(psw, 0, true));
    EXPECT_EQ(psw->prefHilite, nullptr);
    EXPECT_EQ(psw->ptrefHilite, nullptr);
    EXPECT_FALSE(FSwHasRefHighlights(psw));
    // Cleared, the same name collects again.
    EXPECT_TRUE(FSwCollectRefHighlights(psw, 0, false));
    EXPECT_EQ(Spans(), spansOfHelper);
}

// Edits move the spans with their lines: lines inserted or deleted above shift them, a deleted
// line or one changed in place loses its spans, a repaint request keeps them, and a whole change
// leaves none.
TEST_F(RefHiliteTest, SpansFollowTheEditsOfTheirLines)
{
    Select(6, 20, 6, 20);
    ASSERT_TRUE(FSwCollectRefHighlights(psw, 0, false));
    ASSERT_EQ(Spans(), spansOfHelper);
    ASSERT_TRUE(FDocInsertLineSz(pdoc.get(), 0, "// top"));
    EXPECT_EQ(Spans(), (std::vector<std::string>{"1:4:6", "7:18:6", "8:11:6"}));
    SwOnDocChangeAll(pdoc.get(), 3, 0, pdoc->cln - 1);   // a repaint, no text change
    EXPECT_EQ(Spans(), (std::vector<std::string>{"1:4:6", "7:18:6", "8:11:6"}));
    Sln sln;
    DocFetchLine(pdoc.get(), 7, &sln);
    ASSERT_TRUE(FDocReplaceLine(pdoc.get(), 7, &sln));
    EXPECT_EQ(Spans(), (std::vector<std::string>{"1:4:6", "8:11:6"}));
    ASSERT_TRUE(FDocDeleteLines(pdoc.get(), 0, 2));
    EXPECT_EQ(Spans(), (std::vector<std::string>{"6:11:6"}));
    ASSERT_TRUE(DocSetText(pdoc.get(), "int helper;"));
    EXPECT_EQ(psw->prefHilite, nullptr);
    EXPECT_EQ(psw->ptrefHilite, nullptr);
}

// The idle pass highlights only where the document's type asks for it.
TEST_F(RefHiliteTest, IdlePassFollowsTheDocumentTypesSwitch)
{
    for (int fOn : {0, 1}) {
        SCOPED_TRACE(fOn);
        TestDocType dt;
        strcpy(dt.szName, "C");
        strcpy(dt.szFilter, "*.c");
        dt.ShowRefHighlights = fOn;
        ASSERT_TRUE(FSetDocTypeTable(&dt, 1));
        ASSERT_TRUE(FDocSetPath(pdoc.get(), "C:\\fix\\refs.c"));
        ASSERT_EQ(FDocRefHighlights(pdoc.get()), fOn != 0);
        SwClearRefHighlight(psw, false);
        Select(6, 20, 6, 20);
        EXPECT_EQ(FSwHighlightRefs(psw, grfRefHiliteInterruptible), fOn != 0);
        EXPECT_EQ(Spans(), fOn ? spansOfHelper : std::vector<std::string>{});
    }
}

}  // namespace
