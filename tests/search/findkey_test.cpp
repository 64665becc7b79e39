// findkey_test.cpp: keyword expressions: the postfix lists the grammar gives, the English
// variations, case and regular-expression terms, fragments, syntax errors, the list's evaluation
// and the word-signature prefilter over it.
#include <gtest/gtest.h>
#include "docfixture.h"
#include "symlangs.h"
#include "testutil.h"
#include "doc/docload.h"
#include "search/find.h"
#include "search/findkey.h"
#include "search/wordidx.h"
#include "toolbox/dlgalert.h"
#include "toolbox/erc.h"
#include "toolbox/rex.h"
#include "toolbox/util.h"
#include <algorithm>
#include <cctype>
#include <random>
#include <string>
#include <vector>

namespace {

// The list as text: terms by their text (with "=" for case, "?" for a regular expression, "~"
// for a fragment), operators as ! & | <.
std::string Dump(const KeyTerms& terms)
{
    // Operands stand before their operator, so a dump reads left to right as a stack machine would
    // take it: "a b | c &" is (a OR b) AND c.
    std::string s;
    for (const KeyTerm& t : terms.rg) {
        if (!s.empty())
            s += ' ';
        switch (t.op) {
        case kopTerm:
            // The marks come out in a fixed order, case, regular expression, fragment, so a quoted
            // regular expression reads "=?ab.c" and the expected strings must keep that order.
            s += std::string(t.flags & fkeyCase ? "=" : "") + (t.flags & fkeyRegex ? "?" : "") +
                 (t.flags & fkeyFragment ? "~" : "") + t.text;
            break;
        case kopNot: s += '!'; break;
        case kopAnd: s += '&'; break;
        case kopOr: s += '|'; break;
        // BEFORE and AFTER both end up here as "<"; what tells them apart is checked by the span
        // tests, which look at line numbers.
        default: s += '<'; break;
        }
    }
    return s;
}

// A global because the alert hook is a plain function pointer and cannot carry a fixture's state;
// SetUp empties it for every test.
std::vector<std::string> alerts;
// Keeps the alert's text and answers 1, whatever the alert asks.
int RecordAlert(const char* sz, int, int)
{
    alerts.push_back(sz);
    return 1;
}

// Turns alerts on and routes them to RecordAlert for the length of one test. TearDown takes the
// hook out and leaves alerts suppressed, so nothing of it reaches the next test.
class KeyExpr : public ::testing::Test {
protected:
    void SetUp() override
    {
        alerts.clear();
        ResumeAlerts();
        SetAlertAnswerForTest(RecordAlert);
    }
    void TearDown() override
    {
        SetAlertAnswerForTest(nullptr);
        SuppressAlerts();
        ErcClear();
    }
};

}  // namespace

TEST_F(KeyExpr, TheGrammarGivesThePostfixList)
{
    // The rows fix the precedence: OR binds tighter than two words side by side ("a b OR c" is a
    // AND (b OR c)), while a written AND followed by OR groups from the left ("a AND b OR c" is (a
    // AND b) OR c). Variations are OR-ed on behind their word and follow its case, and a regular
    // expression gets none.
    const struct {
        const char* szExpr;
        // With fFragments set, the lower-case "alloc" becomes a fragment term, while the
        // mixed-case "pallocBuf" and a regular expression stay as they are.
        bool fCase, fVariations, fFragments;
        const char* szWant;
    } rgcase[] = {
        {"open close", false, false, false, "open close &"},
        {"open AND close", false, false, false, "open close &"},
        {"open + close", false, false, false, "open close &"},
        {"open and close", false, false, false, "open close &"},
        {"a OR b c", false, false, false, "a b | c &"},
        {"a b OR c", false, false, false, "a b c | &"},
        {"a AND b OR c", false, false, false, "a b & c |"},
        {"a AND (b OR c)", false, false, false, "a b c | &"},
        {"NOT debug", false, false, false, "debug !"},
        {"!debug", false, false, false, "debug !"},
        {"- debug", false, false, false, "debug !"},
        {"a AND NOT (b OR c)", false, false, false, "a b c | ! &"},
        {"alpha BEFORE beta", false, false, false, "alpha beta <"},
        {"alpha AFTER beta OR gamma", false, false, false, "alpha beta gamma | <"},
        {"=Open", false, false, false, "=Open"},
        {"\"Open\"", false, false, false, "=Open"},
        {"Open", true, false, false, "=Open"},
        {"?ab.c", false, false, false, "?ab . & c &"},   // one token: "." ends it
        {"?\"ab.c\"", false, false, false, "=?ab.c"},
        {"save", false, true, false, "save saved | saves | saving |"},
        {"carry", false, true, false, "carry carrying | carries | carried |"},
        {"match", false, true, false, "match matches | matched | matching |"},
        {"files", false, true, false, "files"},
        {"running", false, true, false, "running"},
        {"class", false, true, false, "class classs | classed | classing |"},
        {"SAVE", false, true, false, "SAVE SAVED | SAVES | SAVING |"},
        {"Copy", false, true, false, "Copy Copying | Copies | Copied |"},
        {"?\"sav.*\"", false, true, false, "=?sav.*"},
        {"alloc", false, false, true, "~alloc"},
        {"pallocBuf", false, false, true, "pallocBuf"},
        {"?alloc", false, false, true, "?alloc"},
    };
    for (const auto& c : rgcase) {
        KeyTerms terms;
        // The parser takes variations before case, the reverse of the row's field order, so these
        // arguments must not be lined up with the struct.
        ASSERT_EQ(ParseKeywordExpression(c.szExpr, &terms, c.fVariations, c.fCase, c.fFragments), 1) << c.szExpr;
        EXPECT_EQ(Dump(terms), c.szWant) << c.szExpr;
    }
    // Nothing clears the alerts between rows, so this one check covers the whole table.
    EXPECT_TRUE(alerts.empty());
}

TEST_F(KeyExpr, ASyntaxErrorIsAlertedAndGivesNoList)
{
    // The inputs cover an unclosed and an unopened parenthesis, an empty expression, a prefix with
    // no word after it, and operators lacking their right operand.
    for (const char* sz : {"open AND (", "(open", "open )", "", "NOT", "a OR", "=", "open BEFORE"}) {
        // Cleared per expression, so that the count of one below belongs to this input alone.
        alerts.clear();
        KeyTerms terms;
        EXPECT_EQ(ParseKeywordExpression(sz, &terms, false, false, false), 0) << sz;
        // No partial list may be left behind, even where words were read before the error, as in
        // "open AND (".
        EXPECT_TRUE(terms.rg.empty()) << sz;
        // An ASSERT, since the next line indexes the first alert.
        ASSERT_EQ(alerts.size(), 1u) << sz;
        EXPECT_EQ(alerts[0], std::string("Error in keyword expression: ") + sz);
    }
}

// Each term is compiled by its flags: "=Open" and "Open" in quotes match only that case in a
// case-insensitive search; a plain term matches either, as a whole word.
TEST_F(KeyExpr, TermsMatchByTheirCaseAndAsWholeWords)
{
    KeyTerms terms;
    // Four terms side by side are joined by AND, so the list also holds operators, which the loop
    // below passes over.
    ASSERT_EQ(ParseKeywordExpression("=Open \"Open\" open ?\"op.n\"", &terms, false, false, false), 1);
    const struct {
        const char* szLine;
        // One expected value per term, in expression order. The last term is quoted and so keeps
        // its case: "op.n" misses "Open" but finds "open". It also misses "reopen", which shows
        // that regular expressions too must match a whole word.
        bool rgf[4];
    } rgcase[] = {
        {"x Open y", {true, true, true, false}},
        {"x open y", {false, false, true, true}},
        {"x reopen y", {false, false, false, false}},
    };
    std::vector<REX*> rgprex;
    for (const KeyTerm& t : terms.rg)
        if (t.op == kopTerm)
            rgprex.push_back(t.prex);
    // Guards the fixed index range 0 to 3 used on both arrays below.
    ASSERT_EQ(rgprex.size(), 4u);
    for (const auto& c : rgcase)
        for (int i = 0; i < 4; ++i) {
            // The same compiled expression is used for all three lines, so its position is put
            // back to column 0 before each match.
            SetRexIch(rgprex[i], 0);
            EXPECT_EQ(FMatchRex(rgprex[i], c.szLine, (int)strlen(c.szLine)), c.rgf[i]) << c.szLine << " term " << i;
        }
}

TEST_F(KeyExpr, TheListEvaluatesOnAStack)
{
    const struct {
        const char* szExpr;
        // There must be one value for each term; a row with too few makes at() throw instead of
        // reading past the end.
        std::vector<bool> values;   // the terms' values in list order
        // fWantMayMatch is the answer when the values only say what a file may hold. NOT then
        // gives true whatever its operand: "a AND NOT b" with both true is true & false = false
        // exactly, but true & true = true here.
        bool fWant, fWantMayMatch;
    } rgcase[] = {
        {"a b", {true, true}, true, true},
        {"a b", {true, false}, false, false},
        {"a OR b", {false, true}, true, true},
        {"a OR b", {false, false}, false, false},
        {"NOT a", {true}, false, true},
        {"NOT a", {false}, true, true},
        {"a AND NOT b", {true, true}, false, true},
        {"a BEFORE b", {true, false}, false, false},
        {"a BEFORE b", {true, true}, true, true},
        {"(a OR b) AND c", {false, true, true}, true, true},
    };
    for (const auto& c : rgcase) {
        KeyTerms terms;
        ASSERT_EQ(ParseKeywordExpression(c.szExpr, &terms, false, false, false), 1) << c.szExpr;
        // Counts terms only, so operators between them do not shift the values.
        size_t i = 0;
        for (KeyTerm& t : terms.rg)
            if (t.op == kopTerm)
                t.fValue = c.values.at(i++);
        EXPECT_EQ(FEvalKeyTerms(&terms), c.fWant) << c.szExpr;
        // Evaluated a second time on the same list, so the first evaluation must leave the terms'
        // values as they were.
        EXPECT_EQ(FEvalKeyTerms(&terms, true), c.fWantMayMatch) << c.szExpr;
    }
    // With no terms there is nothing on the stack to give a result, and the answer must be false.
    KeyTerms none;
    EXPECT_FALSE(FEvalKeyTerms(&none));
}

// The prefilter over a file's signatures: an absent word under AND rules the file out; a word
// under NOT never does (the file may hold a span without it); a regular expression and a
// fragment term count as present; a C keyword makes any C file a candidate.
TEST_F(KeyExpr, TermsMayMatchTestsTheSignatures)
{
    // Both records start as zeros, so only the words added below set bits. The rows that expect
    // false rely on the bits of "absent" and "other" not all being among those.
    std::vector<uint8_t> all(cbWordRecord), frag(cbWordRecord);
    for (const char* sz : {"alpha", "beta", "pallocBuf"})
        SetWordHashBits(all.data(), WordHash(sz, sz + strlen(sz)));
    for (const char* sz : {"palloc", "Buf"})
        SetWordHashBits(frag.data(), WordHash(sz, sz + strlen(sz)));
    const struct {
        const char* szExpr;
        bool fFragments;
        // Only the name is used to choose the language; no such file exists. "absent while" passes
        // for a.c and fails for a.txt by the extension alone.
        const char* szPath;
        bool fWant;
    } rgcase[] = {
        {"alpha beta", false, "a.c", true},
        {"alpha absent", false, "a.c", false},
        {"alpha OR absent", false, "a.c", true},
        {"absent OR other", false, "a.c", false},
        {"alpha AND NOT beta", false, "a.c", true},
        {"absent AND NOT beta", false, "a.c", false},
        {"alpha BEFORE absent", false, "a.c", false},
        {"?\"abs.nt\" alpha", false, "a.c", true},
        {"absent while", false, "a.c", true},
        {"absent while", false, "a.txt", false},
        {"pall", true, "a.c", true},
        {"pallocBuf", false, "a.c", true},
    };
    EnsureBuiltinLangs();
    // Ties *.c to a document type for this scope, which is what makes "while" a keyword in the a.c
    // rows.
    ScopedDocType dtC(3, "*.c");
    SearchOptions o;
    SetDefaultSearchOptions(&o, smKeyword);
    for (const auto& c : rgcase) {
        // The rows switch between C and text paths, so no keyword answer kept from an earlier row
        // may decide this one.
        ResetKeywordCache();
        KeyTerms terms;
        ASSERT_EQ(ParseKeywordExpression(c.szExpr, &terms, false, false, c.fFragments), 1) << c.szExpr;
        // Must agree with the flag given to the parser, or the run and its terms would disagree
        // about fragments.
        o.FindFragments = c.fFragments;
        SearchRun run;
        run.Init();
        EXPECT_EQ(run.SetupKeywords(&o, c.szExpr, &terms, nullptr), 0);
        EXPECT_NE(run.grf & fSearchOneWord, 0u) << c.szExpr;
        // Without fragment search there is no fragment record, and null is passed in its place.
        EXPECT_EQ(TermsMayMatch(&run, all.data(), c.fFragments ? frag.data() : nullptr, c.szPath), c.fWant)
            << c.szExpr << " in " << c.szPath;
    }
}

namespace {

struct SpanModelCase {
    const char* szExpr;
    // In lower case, as the model folds the document before it looks for them, and in the order in
    // which pfn indexes its vector.
    std::vector<std::string> words;   // the expression's terms
    // (first, last) line of each term in the span, -1 when absent -> the expression's value
    bool (*pfn)(const std::vector<std::pair<int, int>>&);
};

// Testing the first line is enough, because first and last are set together and both stay -1 for
// an absent word.
bool In(const std::pair<int, int>& p) { return p.first >= 0; }

// Works on its own copy of the text. The cast to unsigned char is needed because tolower is
// undefined for negative values other than EOF.
std::string Folded(std::string s)
{
    for (char& c : s)
        c = (char)tolower((unsigned char)c);
    return s;
}

const SpanModelCase rgspan[] = {
    {"alpha", {"alpha"}, [](const auto& v) { return In(v[0]); }},
    {"alpha beta", {"alpha", "beta"}, [](const auto& v) { return In(v[0]) && In(v[1]); }},
    {"alpha OR beta", {"alpha", "beta"}, [](const auto& v) { return In(v[0]) || In(v[1]); }},
    {"alpha AND NOT beta", {"alpha", "beta"}, [](const auto& v) { return In(v[0]) && !In(v[1]); }},
    {"NOT beta", {"beta"}, [](const auto& v) { return !In(v[0]); }},
    {"alpha BEFORE beta", {"alpha", "beta"},
     [](const auto& v) { return In(v[0]) && In(v[1]) && v[0].first < v[1].second; }},
    {"alpha AFTER beta", {"alpha", "beta"},
     [](const auto& v) { return In(v[0]) && In(v[1]) && v[0].second > v[1].first; }},
    {"(alpha OR gamma) beta", {"alpha", "gamma", "beta"},
     [](const auto& v) { return (In(v[0]) || In(v[1])) && In(v[2]); }},
};

// Accepts an occurrence only if no letter or digit touches it: "alpha" in "alphabet" is refused
// because of the "b". The search goes on one character further, so a later whole word is still
// found.
bool FHasWord(const std::string& line, const std::string& w)
{
    for (size_t i = line.find(w); i != std::string::npos; i = line.find(w, i + 1)) {
        bool fBefore = i > 0 && isalnum((unsigned char)line[i - 1]);
        bool fAfter = i + w.size() < line.size() && isalnum((unsigned char)line[i + w.size()]);
        if (!fBefore && !fAfter)
            return true;
    }
    return false;
}

}  // namespace

// Random documents and context sizes: the runs are the model's, computed window by window.
TEST_F(KeyExpr, SpansAgreeWithThePlainModel)
{
    // The fixed seed gives the same documents on every run, so a document number in a failure
    // message can be reproduced.
    std::mt19937 rng(4242);
    // "alphabet" tests the word ends, "Alpha" the folding of case, and "x" is a word that no
    // expression names.
    const char* rgszWord[] = {"alpha", "beta", "gamma", "alphabet", "x", "Alpha"};
    int cRuns = 0;
    for (int iDoc = 0; iDoc < 200; ++iDoc) {
        std::vector<std::string> lines(1 + rng() % 40);
        for (std::string& l : lines) {
            if (rng() % 3)
                continue;   // most lines hold nothing
            for (int k = 1 + (int)(rng() % 2); k > 0; --k)
                l += std::string(rgszWord[rng() % 6]) + " ";
        }
        lines.back() += "x";
        DocPtr pdoc = PdocFromLines(lines);
        ASSERT_TRUE(pdoc);
        const SpanModelCase& c = rgspan[rng() % (sizeof rgspan / sizeof rgspan[0])];
        // 0 and 400 lie outside the range the model clamps to, 1 to 300, so the limits are tested
        // too.
        const int rgn[] = {0, 1, 2, 3, 5, 10, 60, 400};
        int linesOfContext = rgn[rng() % 8];
        int32_t lnFirst = (int32_t)(rng() % lines.size());
        // Exclusive, and often past the end of the document: with 10 lines and lnFirst 8 it can
        // reach 18, which must act as 10.
        int32_t lnEnd = lnFirst + 1 + (int32_t)(rng() % lines.size());
        KeyTerms terms;
        ASSERT_EQ(ParseKeywordExpression(c.szExpr, &terms, false, false, false), 1);
        SearchOptions o;
        SetDefaultSearchOptions(&o, smKeyword);
        o.LinesOfContext = linesOfContext;
        SearchRun run;
        run.Init();
        run.SetupKeywords(&o, c.szExpr, &terms, nullptr);
        std::vector<KeyRun> got;
        ASSERT_TRUE(FKeywordRuns(&run, pdoc.get(), lnFirst, lnEnd, &got));
        // The model.
        int32_t lnLim = std::min<int32_t>(lnEnd, (int32_t)lines.size());
        int cln = lnLim - lnFirst;
        // n is the window's length and h the part of it that reaches forward from a line, counting
        // the line itself: 5 gives n 5, h 2; 0 gives 1 and 1; 400 gives 300 and 150.
        int n = std::clamp(linesOfContext, 1, 300), h = std::clamp(n / 2, 1, 150);
        // A line is marked when it holds any of the words, also one under NOT.
        std::vector<bool> marked((size_t)cln);
        for (int i = 0; i < cln; ++i)
            for (const std::string& w : c.words)
                marked[(size_t)i] = marked[(size_t)i] || FHasWord(Folded(lines[(size_t)(lnFirst + i)]), w);
        std::vector<bool> inSpan((size_t)cln);
        // A range shorter than h fails the loop condition at once, so no line is in a span.
        for (int i = 0; cln >= h && i < cln; ++i) {
            int e = std::min(i + h - 1, cln - 1), cMarked = 0;
            // Lines before the range count as unmarked, yet the share below is still taken of the
            // full n.
            for (int k = e - n + 1; k <= e; ++k)
                cMarked += k >= 0 && marked[(size_t)k];
            // One marked line is enough in a short window: with n 10 it gives 10 percent against a
            // threshold of 10. In a long one the floor of 2 percent decides: with n 300 one line
            // falls short and six pass.
            inSpan[(size_t)i] = PercentOf(cMarked, n) >= std::max(2, PercentOf(1, n));
        }
        std::vector<KeyRun> want;
        for (int i = 0; i < cln;) {
            if (!inSpan[(size_t)i]) {
                ++i;
                continue;
            }
            int j = i;
            // Takes the longest run of span lines, since the expression is judged once over the
            // whole run and not line by line.
            while (j < cln && inSpan[(size_t)j])
                ++j;
            std::vector<std::pair<int, int>> v;
            for (const std::string& w : c.words) {
                std::pair<int, int> p{-1, -1};
                for (int k = i; k < j; ++k)
                    if (FHasWord(Folded(lines[(size_t)(lnFirst + k)]), w)) {
                        // The first line is set once and the last on every hit, which gives the
                        // pair that pfn expects.
                        if (p.first < 0)
                            p.first = k;
                        p.second = k;
                    }
                v.push_back(p);
            }
            if (c.pfn(v))
                want.push_back({lnFirst + i, lnFirst + j - 1});
            // Continues behind the run whether or not the expression held, so no part of it is
            // judged again.
            i = j;
        }
        cRuns += (int)want.size();
        // Sizes must agree before the loop below indexes both lists.
        ASSERT_EQ(got.size(), want.size()) << "doc " << iDoc << " '" << c.szExpr << "' n " << linesOfContext;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].lnFirst, want[i].lnFirst) << "doc " << iDoc << " '" << c.szExpr << "'";
            EXPECT_EQ(got[i].lnLast, want[i].lnLast) << "doc " << iDoc << " '" << c.szExpr << "'";
        }
    }
    // Two empty lists agree as well, so this makes sure that enough documents really produced
    // runs.
    EXPECT_GT(cRuns, 50);
}

// With one line of context the spans are the runs of marked lines; a range shorter than half
// the context lists nothing; "NOT debug" lists nothing.
TEST_F(KeyExpr, SpanEdgeCases)
{
    DocPtr pdoc = PdocFromLines({"alpha", "alpha", "x", "alpha", "debug", "x"});
    ASSERT_TRUE(pdoc);
    const struct {
        const char* szExpr;
        int n;
        int32_t lnFirst, lnEnd;
        std::vector<std::pair<int32_t, int32_t>> want;
    } rgcase[] = {
        {"alpha", 1, 0, 6, {{0, 1}, {3, 3}}},
        {"alpha", 20, 0, 6, {}},       // 6 lines, fewer than 10
        {"alpha", 12, 0, 6, {{0, 5}}},
        {"NOT debug", 1, 0, 6, {}},
        {"NOT debug", 30, 0, 6, {}},
        {"alpha debug", 1, 0, 6, {{3, 4}}},
        {"alpha debug", 1, 0, 4, {}},
        {"alpha debug", 3, 0, 6, {{0, 5}}},
        {"alpha BEFORE debug", 1, 0, 6, {{3, 4}}},
        {"debug BEFORE alpha", 1, 0, 6, {}},
        {"debug AFTER alpha", 1, 0, 6, {{3, 4}}},
    };
    for (const auto& c : rgcase) {
        KeyTerms terms;
        ASSERT_EQ(ParseKeywordExpression(c.szExpr, &terms, false, false, false), 1);
        SearchOptions o;
        SetDefaultSearchOptions(&o, smKeyword);
        o.LinesOfContext = c.n;
        SearchRun run;
        run.Init();
        run.SetupKeywords(&o, c.szExpr, &terms, nullptr);
        std::vector<KeyRun> got;
        ASSERT_TRUE(FKeywordRuns(&run, pdoc.get(), c.lnFirst, c.lnEnd, &got));
        // Copied into pairs, which compare with == and print readably when a row fails.
        std::vector<std::pair<int32_t, int32_t>> v;
        for (const KeyRun& r : got)
            v.push_back({r.lnFirst, r.lnLast});
        EXPECT_EQ(v, c.want) << c.szExpr << " n " << c.n;
    }
}

// Fragment terms match the start of a word's fragments; the lexical filter keeps comments out
// of the marks.
TEST_F(KeyExpr, FragmentsAndTheLexicalFilterDecideTheMarks)
{
    EnsureBuiltinLangs();
    ScopedDocType dtC(3, "*.c");
    TempDir dir;
    std::string path = dir.Make("k.c", "int pallocBuf;\r\n/* alpha */\r\nint alpha;\r\n");
    Doc* pdoc = PdocOpenTransient(path.c_str(), -1);
    ASSERT_TRUE(pdoc);
    const struct {
        const char* szExpr;
        bool fFragments, fSkipComments;
        std::vector<std::pair<int32_t, int32_t>> want;
    } rgcase[] = {
        {"pal", true, false, {{0, 0}}},
        {"buf", true, false, {{0, 0}}},
        {"alloc", true, false, {}},
        {"pal", false, false, {}},
        {"alpha", false, false, {{1, 2}}},
        {"alpha", false, true, {{2, 2}}},
    };
    for (const auto& c : rgcase) {
        KeyTerms terms;
        ASSERT_EQ(ParseKeywordExpression(c.szExpr, &terms, false, false, c.fFragments), 1);
        SearchOptions o;
        SetDefaultSearchOptions(&o, smKeyword);
        // With one line of context a span is just a run of marked lines, so the rows show the
        // marks directly.
        o.LinesOfContext = 1;
        o.FindFragments = c.fFragments;
        o.SkipComments = c.fSkipComments;
        SearchRun run;
        run.Init();
        // The result is 1 when comments are to be skipped and 0 when no lexical filter is on.
        EXPECT_EQ(run.SetupKeywords(&o, c.szExpr, &terms, nullptr), c.fSkipComments ? 1 : 0);
        std::vector<KeyRun> got;
        ASSERT_TRUE(FKeywordRuns(&run, pdoc, 0, pdoc->cln, &got));
        std::vector<std::pair<int32_t, int32_t>> v;
        for (const KeyRun& r : got)
            v.push_back({r.lnFirst, r.lnLast});
        EXPECT_EQ(v, c.want) << c.szExpr << " fragments " << c.fFragments << " skip " << c.fSkipComments;
    }
    // The same open document serves every row, so it is freed only after the loop.
    DocFree(pdoc, false);
}
