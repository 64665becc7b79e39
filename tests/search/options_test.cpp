// options_test.cpp: the search option records: start-up defaults, normalisation, their XML form
// per instance, the search preferences and what the search bars' elements keep.
#include <gtest/gtest.h>
#include "docfixture.h"
#include "testutil.h"
#include "doc/docsave.h"
#include "search/find.h"
#include "search/srchconf.h"
#include "shell/config.h"
#include "toolbox/dlgalert.h"
#include "toolbox/listbox.h"
#include "toolbox/rex.h"
#include "toolbox/xmldoc.h"
#include "toolbox/xmlfile.h"
#include <memory>
#include <random>
#include <string>

namespace {

struct XmlDel {
    void operator()(XmlNode* p) const { p->Delete(); }
};
using XmlPtr = std::unique_ptr<XmlNode, XmlDel>;

XmlPtr Parse(const std::string& text)
{
    XmlPtr p(XmlParseText(text.c_str(), "test.xml"));
    EXPECT_TRUE(p) << text;
    return p;
}

std::string TextOfXml(const XmlNode* p)
{
    std::string s(p->CbWrite(0) + 1, '\0');
    char* pchEnd = p->PchWrite(0, s.data());
    s.resize(pchEnd - s.data());
    return s;
}

const int32_t& Word(const SearchOptions& o, int i) { return (&o.IgnoreCase)[i]; }

class SearchOptionsTest : public ::testing::Test {
protected:
    void SetUp() override { ResetSearchSections(); }
    void TearDown() override
    {
        ResetSearchSections();
        SearchPrefs() = SearchPreferences();
        LbSetSearchEngine(rexOwn);
    }
};

}  // namespace

// Before any configuration: the four instances and the words that set them apart.
TEST_F(SearchOptionsTest, StartUpDefaultsOfTheFourInstances)
{
    struct Row {
        SearchKind kind;
        int32_t method, ignoreCase, wholeWords, skipComments, skipDeadCode, skipStrings, exactRef, context, fragments;
    };
    const Row rows[] = {
        {SearchKind::Search, smSimple, 1, 0, 0, 0, 0, 0, 1, 0},
        {SearchKind::LookupReferences, smReference, 0, 1, 0, 0, 1, 1, 1, 0},
        {SearchKind::SearchProject, smKeyword, 0, 1, 0, 0, 0, 0, 5, 1},
        {SearchKind::SmartRename, smReference, 0, 1, 0, 0, 1, 1, 1, 0},
    };
    for (const Row& r : rows) {
        const SearchOptions& o = *PsearchOptions(r.kind);
        SCOPED_TRACE(SzSearchKindElement(r.kind));
        EXPECT_EQ(o.SearchMethod, r.method);
        EXPECT_EQ(o.IgnoreCase, r.ignoreCase);
        EXPECT_EQ(o.FindWholeWords, r.wholeWords);
        EXPECT_EQ(o.SkipComments, r.skipComments);
        EXPECT_EQ(o.SkipDeadCode, r.skipDeadCode);
        EXPECT_EQ(o.SkipStrings, r.skipStrings);
        EXPECT_EQ(o.FindExactReference, r.exactRef);
        EXPECT_EQ(o.LinesOfContext, r.context);
        EXPECT_EQ(o.FindFragments, r.fragments);
        // What every method shares.
        EXPECT_EQ(o.WrapAround + o.SelectMatch + o.ReplaceConfirm + o.Word14 + o.ResultFileName + o.ResultLineText +
                      o.ResultContainer + o.ResultSourceLinks + o.ResultNormalizeFileNames,
                  9);
        EXPECT_EQ(o.RegexType, rexOwn);
    }
    SearchOptions regex;
    SetDefaultSearchOptions(&regex, smRegex);
    EXPECT_EQ(regex.UseRegexp, 1);
    EXPECT_EQ(regex.IgnoreCase, 0) << "a regular-expression search is case-sensitive";
}

// Reading an element resets the record to the instance's base defaults first: a key that is
// missing reads as 0 (or the instance's own fallback), never as the start-up default.
TEST_F(SearchOptionsTest, MissingKeysReadAsTheInstanceSaysAndAMissingElementChangesNothing)
{
    XmlPtr p = Parse("<SearchDialogs><Search IgnoreCase=\"0\" RegexType=\"Perl Compatible\" />"
                     "<SearchProject SearchMethod=\"Bogus\" />"
                     "<LookupReferences IgnoreCase=\"1\" /></SearchDialogs>");
    ASSERT_TRUE(p);
    ReadSearchSection(SearchSection::SearchDialogs, p.get());
    const SearchOptions& s = *PsearchOptions(SearchKind::Search);
    EXPECT_EQ(s.WrapAround, 0) << "no WrapAround attribute reads 0, not the default 1";
    EXPECT_EQ(s.SelectMatch, 0);
    EXPECT_EQ(s.IgnoreCase, 0);
    EXPECT_EQ(s.RegexType, rexPcre);
    const SearchOptions& sp = *PsearchOptions(SearchKind::SearchProject);
    EXPECT_EQ(sp.SearchMethod, smSimple) << "an unknown method name falls back";
    EXPECT_EQ(sp.FindFragments, 1);
    EXPECT_EQ(sp.FindWholeWords, 0);
    const SearchOptions& lr = *PsearchOptions(SearchKind::LookupReferences);
    EXPECT_EQ(lr.SearchMethod, smReference);
    EXPECT_EQ(lr.ResultFileName + lr.ResultLineNumber + lr.ResultLineText + lr.ResultContainer +
                  lr.ResultSourceLinks + lr.ResultNormalizeFileNames,
              6)
        << "the result keys of LookupReferences fall back to 1";
    EXPECT_EQ(lr.FindWholeWords, 0);
    // SmartRename had no element: its start-up record stays.
    SearchOptions rename;
    SetDefaultSearchOptions(&rename, smReference);
    rename.SkipComments = rename.SkipDeadCode = 0;
    EXPECT_TRUE(FSearchOptionsEqual(PsearchOptions(SearchKind::SmartRename), &rename));
    SearchOptions before = *PsearchOptions(SearchKind::SmartRename);
    EXPECT_EQ(PsearchOptions(SearchKind::SmartRename)->LoadXml("SmartRename", p.get()), 0);
    EXPECT_TRUE(FSearchOptionsEqual(PsearchOptions(SearchKind::SmartRename), &before));
}

TEST_F(SearchOptionsTest, NormalisationClampsTheSpanAndKeepsResultsReadable)
{
    struct Row {
        int32_t method, context, fileName, lineNumber, lineText, container;
        int32_t wantContext, wantFileName, wantLineText, wantWhole, wantRegexp;
    };
    const Row rows[] = {
        {smSimple, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0},     // all result keys off: file name and text
        {smKeyword, 500, 0, 1, 0, 0, 300, 0, 0, 0, 0}, // one key on: left as it is
        {smKeyword, -7, 0, 0, 0, 1, 1, 0, 0, 0, 0},
        {smReference, 300, 1, 0, 0, 0, 300, 1, 0, 1, 0},
        {smRegex, 1, 0, 0, 1, 0, 1, 0, 1, 0, 1},
    };
    for (const Row& r : rows) {
        SearchOptions o;
        SetDefaultSearchOptions(&o, r.method);
        o.FindWholeWords = 0;
        o.UseRegexp = 0;
        o.LinesOfContext = r.context;
        o.ResultFileName = r.fileName;
        o.ResultLineNumber = r.lineNumber;
        o.ResultLineText = r.lineText;
        o.ResultContainer = r.container;
        NormalizeSearchOptions(&o);
        SCOPED_TRACE(r.context);
        EXPECT_EQ(o.LinesOfContext, r.wantContext);
        EXPECT_EQ(o.ResultFileName, r.wantFileName);
        EXPECT_EQ(o.ResultLineText, r.wantLineText);
        EXPECT_EQ(o.FindWholeWords, r.wantWhole);
        EXPECT_EQ(o.UseRegexp, r.wantRegexp);
    }
}

// Every instance keeps what it writes: random records go out and come back word by word (the
// words an instance does not write come back as its base defaults give them), and the search
// bars' elements come back byte for byte.
TEST_F(SearchOptionsTest, WordByWordRoundTripsAndKeptBarsByteForByte)
{
    std::mt19937 rng(8210);
    XmlPtr pin = Parse("<SearchDialogs><SearchBar Width=\"212\" Flags=\"7\"><History a=\"x &amp; y\" /></SearchBar>"
                       "<ProjectSearchBar Mode=\"2\" /></SearchDialogs>");
    ASSERT_TRUE(pin);
    ReadSearchSection(SearchSection::SearchDialogs, pin.get());
    for (int iter = 0; iter < 40; ++iter) {
        SearchOptions rgWant[(int)SearchKind::Count];
        for (int k = 0; k < (int)SearchKind::Count; ++k) {
            SearchOptions& o = *PsearchOptions((SearchKind)k);
            for (int i = 0; i < cwSearchOptions; ++i)
                (&o.IgnoreCase)[i] = (int32_t)(rng() % 3);
            o.SearchMethod = (int32_t)(rng() % 4);
            o.RegexType = (int32_t)(rng() % 4);
            o.LinesOfContext = (int32_t)(rng() % 400) - 20;
            rgWant[k] = o;
        }
        XmlPtr pout(XmlNode::Create("SearchDialogs"));
        ASSERT_EQ(FWriteSearchSection(SearchSection::SearchDialogs, pout.get()), 1);
        XmlPtr pback = Parse(TextOfXml(pout.get()));
        ResetSearchOptionInstances();
        ReadSearchSection(SearchSection::SearchDialogs, pback.get());
        for (int k = 0; k < (int)SearchKind::Count; ++k) {
            // The written keys: each must come back as it went; the others as the reset gives them.
            XmlPtr pone(XmlNode::Create("x"));
            rgWant[k].SaveXml(SzSearchKindElement((SearchKind)k), pone.get());
            SearchOptions base;
            bool fMethod3 = k == (int)SearchKind::LookupReferences || k == (int)SearchKind::SmartRename;
            SetDefaultSearchOptions(&base, fMethod3 ? smReference : smSimple);
            const SearchOptions& got = *PsearchOptions((SearchKind)k);
            const XmlNode* pel = pone->FindChild(SzSearchKindElement((SearchKind)k));
            ASSERT_TRUE(pel);
            int cWritten = 0;
            for (const XmlNode* pa = pel->attrs ? pel->attrs->firstChild : nullptr; pa; pa = pa->next)
                ++cWritten;
            EXPECT_GT(cWritten, 6);
            XmlPtr pgotEl(XmlNode::Create("x"));
            got.SaveXml(SzSearchKindElement((SearchKind)k), pgotEl.get());
            EXPECT_EQ(TextOfXml(pgotEl.get()), TextOfXml(pone.get())) << SzSearchKindElement((SearchKind)k);
            // Words no key carries are the base defaults'.
            for (int i : {14, 17, 18})
                EXPECT_EQ(Word(got, i), Word(base, i)) << "word " << i;
        }
        // The bars come back as read.
        for (const char* szBar : {"SearchBar", "ProjectSearchBar"}) {
            const XmlNode* pa = pin->FindChild(szBar);
            const XmlNode* pb = pback->FindChild(szBar);
            ASSERT_TRUE(pa && pb) << szBar;
            EXPECT_EQ(TextOfXml(pb), TextOfXml(pa));
        }
    }
}

// The dirty check compares every word, the ones without behaviour too.
TEST_F(SearchOptionsTest, EveryWordCountsInTheDirtyCheck)
{
    SearchOptions a;
    SetDefaultSearchOptions(&a, smSimple);
    for (int i = 0; i < cwSearchOptions; ++i) {
        SearchOptions b = a;
        (&b.IgnoreCase)[i] ^= 4;
        EXPECT_FALSE(FSearchOptionsEqual(&a, &b)) << "word " << i;
    }
    EXPECT_TRUE(FSearchOptionsEqual(&a, &a));
}

// The section's own attributes: an engine name it does not know reads "Corlith", and the list
// box's Search List gets the engine that was read.
TEST_F(SearchOptionsTest, DefaultRegexTypeReachesTheListBoxAndABogusNameReadsCorlith)
{
    struct Row {
        const char* szValue;
        int32_t want;
    };
    for (const Row& r : {Row{"Perl Compatible multi-line", rexPcreMulti}, Row{"Bogus", rexOwn},
                         Row{"Corlith multi-line", rexOwnMulti}, Row{"", rexOwn}}) {
        LbSetSearchEngine(rexPcre);
        XmlPtr p = Parse(std::string("<Search LoadSelectionIntoDialog=\"1\" DefaultRegexType=\"") + r.szValue + "\" />");
        ReadSearchPrefsXml(p.get());
        EXPECT_EQ(SearchPrefs().DefaultRegexType, r.want) << r.szValue;
        EXPECT_EQ(LbSearchEngine(), r.want) << r.szValue;
    }
}

// "append": a second search into a results buffer that has text appends to it without asking.
TEST_F(SearchOptionsTest, AppendMakesASecondResultsOutputAppendUnasked)
{
    static int cAlerts;
    cAlerts = 0;
    SetAlertAnswerForTest([](const char*, int, int) {
        ++cAlerts;
        return IDCANCEL;
    });
    ResumeAlerts();
    struct Row {
        const char* szChange;
        bool fKept;   // the old text stays
        int cAlerts;
    };
    for (const Row& r : {Row{"append", true, 0}, Row{"replace", false, 0}, Row{"prompt", false, 1}}) {
        XmlPtr p = Parse(std::string("<Search LoadSelectionIntoDialog=\"1\" SearchResultsChange=\"") + r.szChange +
                         "\" />");
        ReadSearchPrefsXml(p.get());
        DocPtr pdoc = PdocFromLines({"first results"});
        ASSERT_TRUE(pdoc);
        pdoc->flags |= fDocSearchResults;
        cAlerts = 0;
        Doc* pdocGot = FChooseReplaceOrAppend(pdoc.get(), "Search Results", true);
        EXPECT_EQ(cAlerts, r.cAlerts) << r.szChange;
        if (r.cAlerts) {
            EXPECT_EQ(pdocGot, nullptr) << "the prompt was cancelled";
            continue;
        }
        ASSERT_EQ(pdocGot, pdoc.get()) << r.szChange;
        EXPECT_EQ(LineOf(pdoc.get(), 0) == "first results", r.fKept) << r.szChange;
    }
    SetAlertAnswerForTest(nullptr);
    SuppressAlerts();   // as the program's environment left it, for the tests that follow
}
