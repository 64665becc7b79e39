// findkey_test.cpp: keyword expressions: the postfix lists the grammar gives, the English
// variations, case and regular-expression terms, fragments, syntax errors, the list's evaluation
// and the word-signature prefilter over it.
#include <gtest/gtest.h>
#include "symlangs.h"
#include "search/find.h"
#include "search/findkey.h"
#include "search/wordidx.h"
#include "toolbox/dlgalert.h"
#include "toolbox/erc.h"
#include "toolbox/rex.h"
#include <string>
#include <vector>

namespace {

// The list as text: terms by their text (with "=" for case, "?" for a regular expression, "~"
// for a fragment), operators as ! & | <.
std::string Dump(const KeyTerms& terms)
{
    std::string s;
    for (const KeyTerm& t : terms.rg) {
        if (!s.empty())
            s += ' ';
        switch (t.op) {
        case kopTerm:
            s += std::string(t.flags & fkeyCase ? "=" : "") + (t.flags & fkeyRegex ? "?" : "") +
                 (t.flags & fkeyFragment ? "~" : "") + t.text;
            break;
        case kopNot: s += '!'; break;
        case kopAnd: s += '&'; break;
        case kopOr: s += '|'; break;
        default: s += '<'; break;
        }
    }
    return s;
}

std::vector<std::string> alerts;
int RecordAlert(const char* sz, int, int)
{
    alerts.push_back(sz);
    return 1;
}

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
    const struct {
        const char* szExpr;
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
        ASSERT_EQ(ParseKeywordExpression(c.szExpr, &terms, c.fVariations, c.fCase, c.fFragments), 1) << c.szExpr;
        EXPECT_EQ(Dump(terms), c.szWant) << c.szExpr;
    }
    EXPECT_TRUE(alerts.empty());
}

TEST_F(KeyExpr, ASyntaxErrorIsAlertedAndGivesNoList)
{
    for (const char* sz : {"open AND (", "(open", "open )", "", "NOT", "a OR", "=", "open BEFORE"}) {
        alerts.clear();
        KeyTerms terms;
        EXPECT_EQ(ParseKeywordExpression(sz, &terms, false, false, false), 0) << sz;
        EXPECT_TRUE(terms.rg.empty()) << sz;
        ASSERT_EQ(alerts.size(), 1u) << sz;
        EXPECT_EQ(alerts[0], std::string("Error in keyword expression: ") + sz);
    }
}

// Each term is compiled by its flags: "=Open" and "Open" in quotes match only that case in a
// case-insensitive search; a plain term matches either, as a whole word.
TEST_F(KeyExpr, TermsMatchByTheirCaseAndAsWholeWords)
{
    KeyTerms terms;
    ASSERT_EQ(ParseKeywordExpression("=Open \"Open\" open ?\"op.n\"", &terms, false, false, false), 1);
    const struct {
        const char* szLine;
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
    ASSERT_EQ(rgprex.size(), 4u);
    for (const auto& c : rgcase)
        for (int i = 0; i < 4; ++i) {
            SetRexIch(rgprex[i], 0);
            EXPECT_EQ(FMatchRex(rgprex[i], c.szLine, (int)strlen(c.szLine)), c.rgf[i]) << c.szLine << " term " << i;
        }
}

TEST_F(KeyExpr, TheListEvaluatesOnAStack)
{
    const struct {
        const char* szExpr;
        std::vector<bool> values;   // the terms' values in list order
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
        size_t i = 0;
        for (KeyTerm& t : terms.rg)
            if (t.op == kopTerm)
                t.fValue = c.values.at(i++);
        EXPECT_EQ(FEvalKeyTerms(&terms), c.fWant) << c.szExpr;
        EXPECT_EQ(FEvalKeyTerms(&terms, true), c.fWantMayMatch) << c.szExpr;
    }
    KeyTerms none;
    EXPECT_FALSE(FEvalKeyTerms(&none));
}

// The prefilter over a file's signatures: an absent word under AND rules the file out; a word
// under NOT never does (the file may hold a span without it); a regular expression and a
// fragment term count as present; a C keyword makes any C file a candidate.
TEST_F(KeyExpr, TermsMayMatchTestsTheSignatures)
{
    std::vector<uint8_t> all(cbWordRecord), frag(cbWordRecord);
    for (const char* sz : {"alpha", "beta", "pallocBuf"})
        SetWordHashBits(all.data(), WordHash(sz, sz + strlen(sz)));
    for (const char* sz : {"palloc", "Buf"})
        SetWordHashBits(frag.data(), WordHash(sz, sz + strlen(sz)));
    const struct {
        const char* szExpr;
        bool fFragments;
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
    ScopedDocType dtC(3, "*.c");
    SearchOptions o;
    SetDefaultSearchOptions(&o, smKeyword);
    for (const auto& c : rgcase) {
        ResetKeywordCache();
        KeyTerms terms;
        ASSERT_EQ(ParseKeywordExpression(c.szExpr, &terms, false, false, c.fFragments), 1) << c.szExpr;
        o.FindFragments = c.fFragments;
        SearchRun run;
        run.Init();
        EXPECT_EQ(run.SetupKeywords(&o, c.szExpr, &terms, nullptr), 0);
        EXPECT_NE(run.grf & fSearchOneWord, 0u) << c.szExpr;
        EXPECT_EQ(TermsMayMatch(&run, all.data(), c.fFragments ? frag.data() : nullptr, c.szPath), c.fWant)
            << c.szExpr << " in " << c.szPath;
    }
}
