// searchproj_test.cpp: Lookup References and Search Project over the small C project: only the
// real references with "Smart Reference Matching", every whole word without it, a document
// type's files or the current file as the scope, text edited in the dialog searched in place of
// the symbol, a dotted name keeping the smart matching on, the dialog's controls by method, and
// the macro form writing into a given document.
#include "refproj.h"
#include "dlgsteps.h"
#include "display/sw.h"
#include "display/swmdi.h"
#include "doc/doclines.h"
#include "doc/sln.h"
#include "search/searcher.h"
#include "search/searchproj.h"
#include "toolbox/dlgutil.h"
#include <regex>
#include <set>

namespace {

using namespace refproj;

constexpr int keyMethodItem = 126, keyFindItem = 127, keyFindLabelItem = 120, keySearchItem = 100,
              keyCloseItem = 1, keyWholeWordsItem = 131, keySmartRefItem = 135, keyLinesItem = 139,
              keySyntaxItem = 141, keyVariationsItem = 142;

class SearchProj : public RefProject {
protected:
    void SetUp() override
    {
        RefProject::SetUp();
        lookupWas = *PsearchOptions(SearchKind::LookupReferences);
        projectWas = *PsearchOptions(SearchKind::SearchProject);
        SetReplaceOrAppendAnswerForTest(11);
        pdocOut = PdocNewOutputDoc();
    }
    void TearDown() override
    {
        *PsearchOptions(SearchKind::LookupReferences) = lookupWas;
        *PsearchOptions(SearchKind::SearchProject) = projectWas;
        SetReplaceOrAppendAnswerForTest(0);
        RefProject::TearDown();
    }
    static Doc* PdocNewOutputDoc()
    {
        Doc* pdoc = PdocNew(nullptr);
        EXPECT_TRUE(pdoc);
        return pdoc;
    }
    // Reference options as a test sets them: results name the file and line only.
    static SearchOptions Opts(int method, bool fSmart, bool fSkipComments)
    {
        SearchOptions o;
        SetDefaultSearchOptions(&o, method);
        o.IgnoreCase = 0;
        o.FindExactReference = fSmart;
        o.SkipComments = fSkipComments;
        o.ResultContainer = 0;
        o.ResultFileName = o.ResultLineNumber = o.ResultNormalizeFileNames = 1;
        o.ResultLineText = 0;
        return o;
    }
    // "name:line" (1-based) of each results line of the document after line lnFrom.
    static std::multiset<std::string> Rows(Doc* pdoc, int32_t lnFrom = 0)
    {
        std::multiset<std::string> rows;
        static const std::regex re(R"(^([^ ]+) line ([0-9]+)$)");
        for (int32_t ln = lnFrom; ln < pdoc->cln; ++ln) {
            Sln sln;
            DocFetchLine(pdoc, ln, &sln);
            std::string s(sln.rgch, sln.cch);
            std::smatch m;
            if (std::regex_match(s, m, re))
                rows.insert(m[1].str() + ":" + m[2].str());
        }
        return rows;
    }
    // Every results line of the document with the header first.
    static std::vector<std::string> Lines(Doc* pdoc)
    {
        std::vector<std::string> v;
        for (int32_t ln = 0; ln < pdoc->cln; ++ln) {
            Sln sln;
            DocFetchLine(pdoc, ln, &sln);
            v.emplace_back(sln.rgch, sln.cch);
        }
        return v;
    }
    SearchOptions lookupWas, projectWas;
    Doc* pdocOut = nullptr;
};

const std::multiset<std::string> realRefs = {"a.c:1", "a.c:5", "b.c:1", "b.c:4", "c.c:1", "c.c:4"};

// With "Smart Reference Matching" the function's references in three files, never the local of
// other(), the comment with Skip Comments, nor the string; without it every whole word of the
// name outside comments (the string and the local too).
TEST_F(SearchProj, LookupReferencesListsOnlyTheRealReferences)
{
    struct Row {
        const char* what;
        bool fSmart, fSkipComments;
        std::multiset<std::string> rows;
    };
    std::multiset<std::string> anyWord = realRefs;
    for (const char* sz : {"a.c:4", "b.c:8", "b.c:9"})
        anyWord.insert(sz);
    std::multiset<std::string> withComment = anyWord;
    withComment.insert("a.c:3");
    const Row rows[] = {
        {"smart", true, true, realRefs},
        {"every whole word", false, true, anyWord},
        {"comments too", false, false, withComment},
    };
    for (const Row& r : rows) {
        SearchOptions o = Opts(smReference, r.fSmart, r.fSkipComments);
        int32_t lnFrom = pdocOut->cln;
        EXPECT_EQ(SearchProjectRun("count_items", nullptr, &o, scopeAllProjectFiles, pdocOut), 1) << r.what;
        EXPECT_EQ(Rows(pdocOut, lnFrom), r.rows) << r.what << "\n" << testing::PrintToString(Lines(pdocOut));
    }
}

// "All <type>" searches that type's files only.
TEST_F(SearchProj, ADocumentTypeScopeSearchesThatTypesFiles)
{
    TestDocType rgdt[5];
    for (TestDocType& dt : rgdt)
        GetDocType(0, &dt);
    rgdt[3].ilang = 1;
    snprintf(rgdt[3].szName, sizeof rgdt[3].szName, "C Source");
    snprintf(rgdt[3].szFilter, sizeof rgdt[3].szFilter, "*.c");
    snprintf(rgdt[4].szName, sizeof rgdt[4].szName, "Notes");
    snprintf(rgdt[4].szFilter, sizeof rgdt[4].szFilter, "*.txt");
    ASSERT_TRUE(FSetDocTypeTable(rgdt, 5));
    std::string notes = dir.Make("src\\notes.txt", "count_items is counted in B.C\r\n");
    ASSERT_GE(RnAddPathToProj(iproj, notes.c_str()), 0);
    ASSERT_TRUE(FSyncProject(iproj, true, false, true, false, false)) << Pending();
    SearchOptions o = Opts(smSimple, false, false);
    o.FindWholeWords = 1;
    int32_t lnFrom = pdocOut->cln;
    ASSERT_EQ(SearchProjectRun("count_items", nullptr, &o, 4, pdocOut), 1);
    EXPECT_EQ(Rows(pdocOut, lnFrom), std::multiset<std::string>{"notes.txt:1"});
    lnFrom = pdocOut->cln;
    ASSERT_EQ(SearchProjectRun("count_items", nullptr, &o, 3, pdocOut), 1);
    EXPECT_EQ(Rows(pdocOut, lnFrom).count("notes.txt:1"), 0u) << "C files only";
    EXPECT_EQ(Rows(pdocOut, lnFrom).count("a.c:1"), 1u);
}

// "The Current File" searches the current window's document only, as edited and not saved: the
// edited text is searched, and a name the lookup no longer finds is searched as a word.
TEST_F(SearchProj, TheCurrentFileAsEdited)
{
    Doc* pdoc = PdocOpen(paths["c.c"].c_str(), iproj, false);
    ASSERT_TRUE(pdoc);
    Sw* psw = SwNew(pdoc, false);
    ASSERT_TRUE(psw);
    SwMoveToFront(psw);
    SetCurSw(psw);
    ASSERT_EQ(PswCurrent(), psw);
    Sln sln;
    const char szLine[] = "    return count_items(3) + count_items(4);";
    memcpy(sln.rgch, szLine, sizeof szLine);
    SetSlnCch(&sln, (int)strlen(szLine));
    ASSERT_TRUE(FDocReplaceLine(pdoc, 3, &sln));
    SearchOptions o = Opts(smReference, true, true);
    int32_t lnFrom = pdocOut->cln;
    ASSERT_EQ(SearchProjectRun("count_items", nullptr, &o, scopeCurrentFile, pdocOut), 1);
    EXPECT_EQ(Rows(pdocOut, lnFrom), (std::multiset<std::string>{"c.c:1", "c.c:4"}))
        << testing::PrintToString(Lines(pdocOut));
    SwFree(psw);
    DocFree(pdoc, false);
}

// The dialog: opened for a symbol, the find text follows the method and the smart matching (its
// dotted name only for a smart reference search); text edited there is searched in place of the
// symbol; the controls by method; a dotted name keeps the smart matching on.
TEST_F(SearchProj, TheDialogByMethodAndItsFindText)
{
    TagRef ref;
    InitTagRefAllTypes(&ref, "count_items", 0, 4, nullptr, 0, -1);
    snprintf(ref.szQualifier, sizeof ref.szQualifier, "box");
    struct State {
        std::string label;
        bool fWholeWords, fSmartRef, fLines, fSyntax;
        std::string text;
    };
    auto stateOf = [](DlgRunState* prs) {
        auto shown = [&](int key) { return ::IsWindowVisible(HwndDlgItem(prs, key)) && FDlgItemEnabled(prs, key); };
        char sz[256];
        DlgGetItemText(prs, keyFindLabelItem, sz);
        char szText[256];
        DlgGetItemText(prs, keyFindItem, szText);
        return State{sz, FDlgItemEnabled(prs, keyWholeWordsItem), FDlgItemEnabled(prs, keySmartRefItem),
                     shown(keyLinesItem) && shown(keyVariationsItem), shown(keySyntaxItem), szText};
    };
    const State want[] = {
        {"&Find:", true, false, false, false, "count_items"},
        {"&Find:", true, false, false, true, "count_items"},
        {"&Find Keywords:", false, false, true, false, "count_items"},
        {"&Find References To:", false, true, false, false, "box.count_items"},
    };
    std::vector<State> seen;
    std::vector<DlgStep> steps;
    for (int method = 0; method < 4; ++method)
        steps.push_back([&, method](DlgRunState* prs) {
            DlgSetItemValue(prs, keyMethodItem, method);
            PressDlgKey(prs, keyMethodItem, CBN_SELENDOK);
            seen.push_back(stateOf(prs));
        });
    steps.push_back([](DlgRunState* prs) { PressDlgKey(prs, keyCloseItem); });
    SearchOptions* popt = PsearchOptions(SearchKind::LookupReferences);
    popt->FindExactReference = 1;
    EXPECT_EQ(RunWithDlgSteps(steps, [&] { return SearchProjectDialog("Lookup References", "count_items", &ref, popt); }),
              2);
    ASSERT_EQ(seen.size(), 4u);
    for (int m = 0; m < 4; ++m) {
        EXPECT_EQ(seen[m].label, want[m].label) << m;
        EXPECT_EQ(seen[m].fWholeWords, want[m].fWholeWords) << m;
        EXPECT_EQ(seen[m].fSmartRef, want[m].fSmartRef) << m;
        EXPECT_EQ(seen[m].fLines, want[m].fLines) << m;
        EXPECT_EQ(seen[m].fSyntax, want[m].fSyntax) << m;
        EXPECT_EQ(seen[m].text, want[m].text) << m;
    }

    // Text typed over the symbol's name: that text is searched (third's references), the
    // symbol dropped.
    *popt = Opts(smReference, true, true);
    SetReplaceOrAppendAnswerForTest(11);
    TagRef refA;
    InitTagRefAllTypes(&refA, "count_items", 0, 4, nullptr, 0, -1);
    int r = RunWithDlgSteps({[](DlgRunState* prs) {
                                 DlgSetItemText(prs, keyFindItem, "third");
                                 PressDlgKey(prs, keyFindItem, CBN_EDITCHANGE);
                             },
                             [](DlgRunState* prs) { PressDlgKey(prs, keySearchItem); }},
                            [&] { return SearchProjectDialog("Lookup References", "count_items", &refA, popt); });
    EXPECT_EQ(r, 0);
    Doc* pdocResults = PdocSearchResultsIfOpen();
    ASSERT_TRUE(pdocResults);
    EXPECT_EQ(Rows(pdocResults), std::multiset<std::string>{"c.c:2"}) << testing::PrintToString(Lines(pdocResults));

    // A dotted name turns the smart matching on, for later lookups too.
    popt->FindExactReference = 0;
    EXPECT_EQ(RunWithDlgSteps({[](DlgRunState* prs) { PressDlgKey(prs, keyCloseItem); }},
                              [] { return LookupReferencesFor("box.count_items"); }),
              2);
    EXPECT_EQ(popt->FindExactReference, 1);
}

// The macro form writes its results into the document it is given, under its own header, with
// the Lookup References options.
TEST_F(SearchProj, SearchRefsIntoWritesIntoTheGivenDocument)
{
    *PsearchOptions(SearchKind::LookupReferences) = Opts(smReference, true, true);
    ASSERT_EQ(SearchForRefsIntoDoc("count_items", pdocOut, false), 1);
    std::vector<std::string> lines = Lines(pdocOut);
    bool fHeader = false;
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].rfind("---- count_items Matches (7 ", 0), 0u) << "the header takes the empty first line";
    for (const std::string& s : lines)
        fHeader |= s.rfind("---- count_items Matches (7 ", 0) == 0;
    EXPECT_TRUE(fHeader) << testing::PrintToString(lines);
    EXPECT_EQ(Rows(pdocOut), realRefs);
    EXPECT_FALSE(PdocSearchResultsIfOpen()) << "the search-results buffer is not used";
}

}  // namespace
