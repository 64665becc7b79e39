// The parse driver with a test language, the parser context, regions, the preprocessor pass,
// parse conditions and token-macro files.
#include <gtest/gtest.h>
#include "langfixture.h"
#include "namedopens.h"
#include "testutil.h"
#include "toolbox/dlgalert.h"
#include "doc/docedit.h"
#include "doc/doclines.h"
#include "doc/sln.h"
#include "lang/cond.h"
#include "lang/dlex.h"
#include "lang/parse.h"
#include "lang/tokmacro.h"
#include "shell/config.h"
#include "shell/hubinit.h"
#include "symbols/tgl.h"
#include "toolbox/dlgalert.h"
#include "toolbox/erc.h"
#include "toolbox/filepath.h"
#include "toolbox/heap.h"
#include "toolbox/stl.h"
#include "toolbox/stlmult.h"
#include "toolbox/xmldoc.h"
#include "toolbox/winuni.h"
#include "testutil.h"
#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

namespace {

// Each value selects one branch of ParseFile below. A test switches it between parses to get a
// different outcome from the same language object.
enum class Mode { Symbols, TooComplex, Internal, Throw, Typing, Blocks, Context, Grouped };

// A language whose parser does what the test asks.
class ParseTestLang : public LangInternal {
public:
    Mode mode = Mode::Symbols;
    bool fThrowInPreScan = false;
    int cParses = 0;
    int cPreScans = 0;
    // Throws before the parser proper is reached, or lets the parse go on by returning true. The
    // driver treats this throw differently from one out of ParseFile: here the old symbol list
    // stays.
    bool PreScan(Doc*, int32_t, int, int32_t, int, bool) override
    {
        ++cPreScans;
        if (fThrowInPreScan)
            throw std::runtime_error("pre-scan");
        return true;
    }
    // The outcome is told by two things together: the return value, and on failure the error left
    // behind (ErcSet text, a typing failure in the context, or an exception). The tests check what
    // the driver makes of each combination.
    bool ParseFile(Tgl* ptgl, Doc* pdoc, int32_t lnFirst, int ichFirst, int32_t lnLast, int ichLast, bool fInterrupt) override
    {
        ++cParses;
        switch (mode) {
        case Mode::Symbols:
            return TglAddSymbol(ptgl, ttFunction, "main", 0, 0, 0, 0, 4, 0, 0, true) != 0;
        case Mode::TooComplex:
            // A symbol is added before the failure so the test can see what becomes of a partial
            // list. After szParseTooComplex it is dropped, and the error symbol stands alone.
            TglAddSymbol(ptgl, ttFunction, "partial", 0, 0, 0, 0, 4, 0, 0, true);
            ErcSet(szParseTooComplex);
            return false;
        case Mode::Internal:
            // Same shape as the branch above, but after szParseInternal the list survives: "kept"
            // must still be found beside the error symbol.
            TglAddSymbol(ptgl, ttFunction, "kept", 0, 0, 0, 0, 4, 0, 0, true);
            ErcSet(szParseInternal);
            return false;
        case Mode::Throw:
            throw std::runtime_error("parser");
        case Mode::Typing: {
            PAR* ppar = PparNew(pdoc, ptgl, lnFirst, ichFirst, lnLast, ichLast, 0, fInterrupt);
            // The failure is raised through a real parser context and no ErcSet is made, so the
            // test can read szTokTyping back from the document instead of finding an error symbol.
            ppar->FailDueToTyping();
            FreePar(ppar);
            return false;
        }
        case Mode::Blocks:
            TglAddSymbol(ptgl, ttCodeBlock, "{block}", 0, 0, 0, 2, 0, 0, 0, true);   // lines 0-1
            TglAddSymbol(ptgl, ttCodeBlock, "{block}", 0, 3, 0, 6, 0, 3, 0, true);   // lines 3-5
            TglAddSymbol(ptgl, ttDirective, "if", 0, 7, 0, 7, 5, 7, 0, true);       // one line
            TglAddSymbol(ptgl, ttDirective, "define", 0, 8, 0, 9, 5, 8, 0, true);
            TglAddSymbol(ptgl, ttDirective, "region Main", 0, 9, 0, 9, 11, 9, 0, true);   // a named region
            TglAddSymbol(ptgl, ttDirective, "endregion", 0, 10, 0, 10, 9, 10, 0, true);
            return true;
        case Mode::Grouped:
            // Both names carry the qualifier "A", so they should end up under one group. If the
            // first cannot be added the second is not tried, and the parse counts as failed.
            return TglAddQualified(ptgl, ttFunction, "A.f", 0, 0, 1, 0, 0, 0) &&
                   TglAddQualified(ptgl, ttFunction, "A.g", 2, 0, 3, 0, 2, 0);
        case Mode::Context: {
            // The range handed over by the driver goes to the context unchanged, so the loop below
            // reads just the part that was asked for.
            PAR* ppar = PparNew(pdoc, ptgl, lnFirst, ichFirst, lnLast, ichLast, 0, fInterrupt);
            if (!ppar)
                return false;
            // Tokens are length-prefixed: st[0] holds the count and the text starts at st + 1. One
            // length byte, up to 255 characters and one closing byte make 257.
            unsigned char st[257];
            bool fOk = true;
            // fOk is tested first, so a failed push, pop or add stops the reading at once. Tokens
            // with no branch of their own, such as "{" and ";", are simply read past, which is why
            // a scope opens at the class name and not at its brace.
            while (fOk && ppar->FNextToken(st)) {
                std::string tok(reinterpret_cast<char*>(st + 1), st[0]);
                if (tok == "class") {
                    unsigned char stName[257];
                    ppar->FNextToken(stName);
                    fOk = ParPushNewScopeHere(ppar, reinterpret_cast<char*>(stName + 1), ttClass);
                } else if (tok == "}") {
                    fOk = ParPopScope(ppar) != nullptr;
                } else if (tok == "int") {
                    unsigned char stName[257];
                    ppar->FNextToken(stName);
                    // The result is an index and 0 is a valid one, so success is tested with >= 0
                    // and not with != 0.
                    fOk = ParAddSymbolAtLastToken(ppar, reinterpret_cast<char*>(stName + 1), ttVariable) >= 0;
                }
            }
            // FNextToken returns false at the end of the range and on an error alike; only
            // szTokEof means that the text was read through. It must be looked at before FreePar,
            // since the context is gone afterwards.
            bool fEof = ppar->szError == szTokEof;
            FreePar(ppar);
            return fOk && fEof;
        }
        }
        // Every case above returns or throws, so control comes here only with a value outside the
        // enum.
        return false;
    }
};

// Gives each test a language of its own, registered and with its counters at zero, and keeps
// alerts suppressed while the test runs.
class ParseTest : public HeapStateTest {
protected:
    ParseTestLang* plang = nullptr;
    void SetUp() override
    {
        HeapStateTest::SetUp();
        plang = new ParseTestLang;
        ASSERT_NE(plang, nullptr);
        ASSERT_TRUE(plang->Init("Parse Test", -1));
        ASSERT_TRUE(plang->FinishInit());
        // Marks the language as one whose documents depend on parse conditions. ConditionsChanged
        // makes parsed documents of such a language stale and leaves those of others alone.
        plang->fCPreprocessor = 1;
        SuppressAlerts();
    }
    // Undoes SetUp in reverse order, with the base class last. plang is checked because SetUp may
    // have stopped before it was made. The language is removed by its index through DeleteLang,
    // and a pending error is cleared so it does not reach the next test.
    void TearDown() override
    {
        ResumeAlerts();
        if (plang)
            DeleteLang(plang->ilang);
        ErcClear();
        HeapStateTest::TearDown();
    }
    // Makes a document bound to the test language and with a line lexer, which the region and
    // inactive-line checks read. Inside the fixture's tests this function hides the type of the
    // same name. A document that could not be made comes back null.
    DocPtr Doc(const std::vector<std::string>& lines)
    {
        DocPtr pdoc = PdocFromLines(lines);
        if (pdoc) {
            BindDoc(pdoc.get(), plang);
            pdoc->dlex = PdlexNew(pdoc.get(), plang);
        }
        return pdoc;
    }
};

std::string NameOf(const Tgl* ptgl, int i)
{
    char sz[256];
    TglEntryName(ptgl, i, sz);
    return sz;
}

TEST_F(ParseTest, ADocumentOfTheLongestLengthIsParsedOneLineMoreIsNot)
{
    // Two rounds: exactly clnParseMax lines, then one more. Both build the same text, and the
    // second gets its extra line by an edit.
    for (int32_t cln : {clnParseMax, clnParseMax + 1}) {
        DocPtr pdoc(PdocNew(nullptr));
        ASSERT_TRUE(pdoc);
        std::string text;
        text.reserve(clnParseMax * 3);
        // The last line carries no line end, because a line end there would open another, empty
        // line and the count would be one too high. Each other line takes three characters, hence
        // the reserve of three times the line count.
        for (int32_t i = 0; i < clnParseMax; ++i)
            text += i + 1 < clnParseMax ? "x\r\n" : "x";
        ASSERT_TRUE(DocSetText(pdoc.get(), text.c_str()));
        if (cln > clnParseMax) {
            Sln sln;
            SlnFromSz("y", &sln);
            ASSERT_TRUE(FDocBeginEdit(pdoc.get()));
            // Inserting at index cln places the line after the last one.
            ASSERT_TRUE(FDocInsertLineAt(pdoc.get(), pdoc->cln, &sln));
            ASSERT_TRUE(FDocEndEdit(pdoc.get()));
        }
        ASSERT_EQ(pdoc->cln, cln);
        BindDoc(pdoc.get(), plang);
        // The counter runs on over both rounds, so the difference is compared and not the total.
        int cBefore = plang->cParses;
        // Over the limit the call still succeeds and the list is marked parsed, but it is empty
        // and ParseFile was not called. The checks below therefore expect 1 symbol and 1 parse in
        // the first round, 0 and 0 in the second.
        ASSERT_TRUE(FEnsureDocParsed(pdoc.get(), false, true));
        ASSERT_NE(pdoc->tgl, nullptr);
        EXPECT_EQ(pdoc->tgl->state, tglParsed);
        EXPECT_EQ(CTgle(pdoc->tgl), cln == clnParseMax ? 1 : 0) << cln;
        EXPECT_EQ(plang->cParses - cBefore, cln == clnParseMax ? 1 : 0);
        EXPECT_TRUE(pdoc->flags & fDocSymbolsReplaced);
        EXPECT_FALSE(FDocParsing(pdoc.get()));
    }
    // A count of 0 shows that both rounds released the conditions they began, also the one that
    // skipped the parser.
    EXPECT_EQ(cCondActive, 0);
}

TEST_F(ParseTest, ParserFailuresBecomeParsingErrorSymbols)
{
    DocPtr pdoc = Doc({"a", "b", "c"});
    plang->mode = Mode::TooComplex;
    ASSERT_TRUE(FEnsureDocParsed(pdoc.get(), false, true));
    ASSERT_EQ(CTgle(pdoc->tgl), 1);
    EXPECT_EQ(PtgleAt(pdoc->tgl, 0)->tt, ttParseError);
    // rfind with start position 0 can match only at index 0, so this tests for a prefix; what
    // follows "in " is left open.
    EXPECT_EQ(NameOf(pdoc->tgl, 0).rfind("Parse Too complex in ", 0), 0u) << NameOf(pdoc->tgl, 0);
    // The driver takes up the error that ParseFile set, so that it does not stay pending for a
    // later, unrelated check.
    EXPECT_FALSE(FErcPending());
    EXPECT_EQ(szLastParseFailure, szParseTooComplex);

    // Marking the list stale gives the next call a reason to parse again with the new mode.
    TglSetState(pdoc->tgl, tglStaleState);
    plang->mode = Mode::Internal;
    ASSERT_TRUE(FEnsureDocParsed(pdoc.get(), false, true));
    ASSERT_EQ(CTgle(pdoc->tgl), 2);   // the list is kept, the error symbol added
    int i;
    EXPECT_TRUE(FTglFindName(pdoc->tgl, "kept", 255, &i));

    TglSetState(pdoc->tgl, tglStaleState);
    plang->mode = Mode::Throw;
    ASSERT_TRUE(FEnsureDocParsed(pdoc.get(), false, true));
    // An exception out of ParseFile replaces the list: "kept" and the earlier error symbol are
    // gone. The symbol reads "Internal Error", and only szLastParseFailure tells this case from
    // Mode::Internal.
    ASSERT_EQ(CTgle(pdoc->tgl), 1);
    EXPECT_EQ(NameOf(pdoc->tgl, 0).rfind("Parse Internal Error in ", 0), 0u);
    EXPECT_EQ(szLastParseFailure, szParseException);
    EXPECT_EQ(cCondActive, 0);
}

TEST_F(ParseTest, AnExceptionInThePreScanKeepsTheOldListAndTheNextParseRuns)
{
    DocPtr pdoc = Doc({"a"});
    ASSERT_TRUE(FEnsureDocParsed(pdoc.get(), false, true));
    Tgl* ptglOld = pdoc->tgl;
    TglSetState(ptglOld, tglStaleState);
    plang->fThrowInPreScan = true;
    // Unlike an exception out of ParseFile, one out of PreScan makes the call fail and leaves the
    // very same list object in place, with its one symbol.
    EXPECT_FALSE(FEnsureDocParsed(pdoc.get(), false, true));
    EXPECT_EQ(pdoc->tgl, ptglOld);
    EXPECT_EQ(CTgle(pdoc->tgl), 1);
    EXPECT_EQ(szLastParseFailure, szParseExceptionCaught);
    EXPECT_EQ(cCondActive, 0);
    // The in-progress flag and the conditions have to be released on the exception path too. The
    // second half of the test shows that the next call really parses again.
    EXPECT_FALSE(FDocParsing(pdoc.get()));
    plang->fThrowInPreScan = false;
    int cBefore = plang->cParses;
    EXPECT_TRUE(FEnsureDocParsed(pdoc.get(), false, true));
    EXPECT_EQ(plang->cParses, cBefore + 1);
    EXPECT_EQ(pdoc->tgl->state, tglParsed);
}

TEST_F(ParseTest, AfterATypingFailureASecondTryWithinASecondDoesNotParse)
{
    DocPtr pdoc = Doc({"a"});
    plang->mode = Mode::Typing;
    EXPECT_FALSE(FEnsureDocParsed(pdoc.get(), true, true));
    EXPECT_EQ(plang->cParses, 1);
    EXPECT_EQ(SzParseFailure(pdoc.get()), szTokTyping);
    EXPECT_EQ(pdoc->tgl, nullptr);   // the old (absent) list stays
    plang->mode = Mode::Symbols;
    // The parser would succeed now, but the recorded typing failure holds the parse back, so the
    // count stays at 1.
    EXPECT_FALSE(FEnsureDocParsed(pdoc.get(), true, true));
    EXPECT_EQ(plang->cParses, 1);
    // Moving the recorded tick back by the retry time lets the wait run out without a sleep.
    pdoc->tickParseDeferred -= msParseRetry;   // as if a second had passed
    EXPECT_TRUE(FEnsureDocParsed(pdoc.get(), true, true));
    EXPECT_EQ(plang->cParses, 2);
    // A successful parse also clears the failure recorded on the document.
    EXPECT_EQ(SzParseFailure(pdoc.get()), nullptr);
    // Held lists and suspended parsing wait.
    TglSetState(pdoc->tgl, tglStaleState);
    // The list is stale through all that follows, so the two refusals come from the lock and from
    // the suspension alone. Each is lifted before the next is tried, and the last call, with
    // neither in force, parses.
    DocLockSymbols(pdoc.get());
    EXPECT_FALSE(FEnsureDocParsed(pdoc.get(), true, true));
    DocUnlockSymbols(pdoc.get());
    SuspendParsing();
    EXPECT_FALSE(FEnsureDocParsed(pdoc.get(), true, true));
    ResumeParsing();
    EXPECT_TRUE(FEnsureDocParsed(pdoc.get(), true, true));
}

TEST_F(ParseTest, CodeBlocksNeedThreeLinesForARegionDirectivesNone)
{
    std::vector<std::string> lines(12, "x");
    DocPtr pdoc = Doc(lines);
    plang->mode = Mode::Blocks;
    ASSERT_TRUE(FEnsureDocParsed(pdoc.get(), false, true));
    Spans* pspans = pdoc->dlex->spans2;
    ASSERT_NE(pspans, nullptr);
    std::vector<int32_t> starts;
    for (int i = 0; i < pspans->Count(); ++i)
        starts.push_back(pspans->At(i)->lnStart);
    // The order in which spans are stored is not part of the check, so the start lines are sorted
    // first.
    std::sort(starts.begin(), starts.end());
    EXPECT_EQ(starts, (std::vector<int32_t>{3, 7, 9}));
    // The six lines looked at are the start lines of the six symbols; the line flags have to tell
    // the same story as the spans.
    EXPECT_FALSE(DlexLineFlags(pdoc->dlex, 0) & dlfRegionStart);
    EXPECT_TRUE(DlexLineFlags(pdoc->dlex, 3) & dlfRegionStart);
    EXPECT_TRUE(DlexLineFlags(pdoc->dlex, 7) & dlfRegionStart);
    EXPECT_FALSE(DlexLineFlags(pdoc->dlex, 8) & dlfRegionStart);
    EXPECT_TRUE(DlexLineFlags(pdoc->dlex, 9) & dlfRegionStart);
    EXPECT_FALSE(DlexLineFlags(pdoc->dlex, 10) & dlfRegionStart);
}

TEST_F(ParseTest, TheParserContextPushesAndPopsScopes)
{
    DocPtr pdoc = Doc({"class A {", "  int x;", "  class B { int y; }", "}", "int z;"});
    plang->mode = Mode::Context;
    ASSERT_TRUE(FEnsureDocParsed(pdoc.get(), false, true));
    Tgl* ptgl = pdoc->tgl;
    // Only A and z are at the top. x and B lie in A, and y lies in B, which the counts further
    // down confirm level by level.
    ASSERT_EQ(CTgle(ptgl), 2);
    int iA, iZ;
    ASSERT_TRUE(FTglFindName(ptgl, "A", 255, &iA));
    ASSERT_TRUE(FTglFindName(ptgl, "z", 255, &iZ));
    Tgle* pA = PtgleAt(ptgl, iA);
    EXPECT_EQ(pA->lnFirst, 0);
    EXPECT_EQ(pA->lnLast, 3);   // closed where "}" was read
    ASSERT_TRUE(FTglChild(pA->child));
    EXPECT_EQ(CTgle(pA->child), 2);
    int iB;
    ASSERT_TRUE(FTglFindName(pA->child, "B", 255, &iB));
    EXPECT_EQ(PtgleAt(pA->child, iB)->lnLast, 2);
    EXPECT_EQ(CTgle(PtgleAt(pA->child, iB)->child), 1);
}

TEST_F(ParseTest, InactivePreprocessorBranchesAreTheElseBranches)
{
    DocPtr pdoc = Doc({"#if X", "a", "#else", "b", "  #if Y", "c", "  #endif", "#endif", "d"});
    ASSERT_TRUE(MarkInactivePreproc(pdoc.get(), false));
    std::string flags;
    for (int32_t ln = 0; ln < pdoc->cln; ++ln)
        flags += (DlexLineFlags(pdoc->dlex, ln) & dlfInactive) ? 'I' : 'a';
    EXPECT_EQ(flags, "IaIIIIIIa");
    // The tokenizer steps over them.
    TOK tok;
    PtokInit(&tok, nullptr);
    tok.SetDocPos(pdoc.get(), 0, 0);
    unsigned char st[257];
    std::string seen;
    while (tok.FNextToken(st))
        seen += std::string(reinterpret_cast<char*>(st + 1), st[0]);
    EXPECT_EQ(seen, "ad");
    EXPECT_TRUE(FInQuotedString(pdoc.get(), 0, 0) == false);
}

// ---- Parse conditions ----

class CondTest : public HeapStateTest {};

TEST_F(CondTest, XmlRoundTripKeepsValueTextsAndKinds)
{
    CondSet cs = {};
    ASSERT_TRUE(FInitCondSet(&cs, true));
    ASSERT_TRUE(FSetCondition(&cs, "_DEBUG", "1"));
    ASSERT_TRUE(FSetCondition(&cs, "NEG", "-1"));
    ASSERT_TRUE(FSetCondition(&cs, "TWO", "2"));
    ASSERT_TRUE(FSetCondition(&cs, "EMPTY", ""));
    ASSERT_TRUE(FSetCondition(&cs, "TWO", "2"));   // replaced, not doubled
    // CondText writes name=text:kind. Here "0" gives kind 0, "1" and "2" give 1, "-1" gives 2 and
    // an empty text 3. The names 0, 1, BOGUS and NEVER are not set by the test; they come with the
    // initialised set.
    EXPECT_EQ(CondText(cs), "0=0:0 1=1:1 BOGUS=0:0 _DEBUG=1:1 EMPTY=:3 NEG=-1:2 NEVER=0:0 TWO=2:1 ");
    XmlNode* proot = XmlNode::Create("Root");
    WriteParseConditionsXml(&cs, proot);
    CondSet cs2 = {};
    ASSERT_TRUE(FInitCondSet(&cs2, false));
    ASSERT_TRUE(FReadParseConditionsXml(&cs2, proot, false));
    EXPECT_EQ(CondText(cs2), CondText(cs));
    char sz[256];
    ASSERT_TRUE(FCondValue(cs2.stl, "NEG", sz));
    EXPECT_STREQ(sz, "-1");
    // An empty value and a missing name both give false, so a caller of FCondValue cannot tell the
    // two apart.
    EXPECT_FALSE(FCondValue(cs2.stl, "EMPTY", sz));
    EXPECT_FALSE(FCondValue(cs2.stl, "NONE", sz));
    // Without the element the set is unchanged; merging keeps the names not read.
    XmlNode* pother = XmlNode::Create("Other");
    EXPECT_FALSE(FReadParseConditionsXml(&cs2, pother, false));
    EXPECT_EQ(CondText(cs2), CondText(cs));
    CondSet cs3 = {};
    ASSERT_TRUE(FInitCondSet(&cs3, false));
    // OWN is not in the XML and has to survive the merge. TWO is in both, and there the value read
    // wins: "9" becomes "2".
    ASSERT_TRUE(FSetCondition(&cs3, "OWN", "7"));
    ASSERT_TRUE(FSetCondition(&cs3, "TWO", "9"));
    ASSERT_TRUE(FReadParseConditionsXml(&cs3, proot, true));
    ASSERT_TRUE(FCondValue(cs3.stl, "OWN", sz));
    ASSERT_TRUE(FCondValue(cs3.stl, "TWO", sz));
    EXPECT_STREQ(sz, "2");
    proot->Delete();
    pother->Delete();
    // The sets are local variables, but the lists they hold are not, so each needs its own
    // clearing.
    ClearCondSet(&cs);
    ClearCondSet(&cs2);
    ClearCondSet(&cs3);
}

TEST_F(CondTest, TheSnapshotFollowsValueTextsNotKinds)
{
    CondSet a = {}, b = {};
    ASSERT_TRUE(FInitCondSet(&a, true));
    ASSERT_TRUE(FInitCondSet(&b, true));
    uint32_t wa[8], wb[8];
    FSetCondition(&a, "X", "1");
    FSetCondition(&b, "X", "1");
    GetCondSnapshot(&a, wa);
    GetCondSnapshot(&b, wb);
    EXPECT_EQ(memcmp(wa, wb, sizeof(wa)), 0);
    // "1" and "2" are both kind 1, so a snapshot built from kinds alone would not notice this
    // change.
    FSetCondition(&b, "X", "2");   // the same kind, another text
    GetCondSnapshot(&b, wb);
    EXPECT_NE(memcmp(wa, wb, sizeof(wa)), 0);
    // Going back to the first text gives the first snapshot again: it depends on what the set
    // holds now and not on the changes made to it.
    FSetCondition(&b, "X", "1");
    GetCondSnapshot(&b, wb);
    EXPECT_EQ(memcmp(wa, wb, sizeof(wa)), 0);
    // Empty values: kind 3 in a set, deleted from a dialog's list.
    ASSERT_TRUE(FSetCondition(&a, "E", ""));
    EXPECT_NE(CondText(a).find("E=:3"), std::string::npos);
    // A value of nothing but blanks counts as empty in a dialog's list and removes the name.
    ASSERT_TRUE(FSetConditionInList(a.stl, "E", " \t"));
    // The search for "E=" works because no other name in this set ends in E.
    EXPECT_EQ(CondText(a).find("E="), std::string::npos);
    // Trailing blanks are cut from a value that has other text: "yes  " is stored as "yes".
    ASSERT_TRUE(FSetConditionInList(a.stl, "F", "yes  "));
    char sz[256];
    ASSERT_TRUE(FCondValue(a.stl, "F", sz));
    EXPECT_STREQ(sz, "yes");
    EXPECT_FALSE(FSetConditionInList(a.stl, "", "1"));
    ClearCondSet(&a);
    ClearCondSet(&b);
}

TEST_F(CondTest, NestedBeginsKeepTheFirstSetAndChangesMakeOnlyPreprocessorDocsStale)
{
    ASSERT_TRUE(FBeginConditions(-1));
    Stl* stlFirst = condActive.stl;
    // The active set shares the global set's list; it is the same pointer and not a copy.
    EXPECT_EQ(stlFirst, condGlobal.stl);
    // A nested begin only raises the count. Although it names another project number, the set of
    // the outer begin stays active until the count falls from 2 through 1 to 0, and only then is
    // the list pointer cleared.
    ASSERT_TRUE(FBeginConditions(3));
    EXPECT_EQ(cCondActive, 2);
    EXPECT_EQ(condActive.stl, stlFirst);
    EndConditions();
    EXPECT_EQ(condActive.stl, stlFirst);
    EndConditions();
    EXPECT_EQ(cCondActive, 0);
    EXPECT_EQ(condActive.stl, nullptr);
    EndConditions();   // unbalanced: no harm
    EXPECT_EQ(cCondActive, 0);

    auto* plangC = new ParseTestLang;
    ASSERT_TRUE(plangC->Init("Cond Pre", -1));
    ASSERT_TRUE(plangC->FinishInit());
    plangC->fCPreprocessor = 1;
    auto* plangN = new ParseTestLang;
    ASSERT_TRUE(plangN->Init("Cond Plain", -1));
    ASSERT_TRUE(plangN->FinishInit());
    DocPtr pdocC = PdocFromLines({"a"}), pdocN = PdocFromLines({"a"}), pdocClip = PdocFromLines({"a"});
    BindDoc(pdocC.get(), plangC);
    BindDoc(pdocN.get(), plangN);
    BindDoc(pdocClip.get(), plangC);
    // Same language as pdocC, so the flag is the one difference that can keep this document from
    // being made stale.
    pdocClip->flags |= fDocClip;
    // All three must be in the parsed state first; otherwise the states below would not show what
    // ConditionsChanged did.
    for (Doc* p : {pdocC.get(), pdocN.get(), pdocClip.get()})
        ASSERT_TRUE(FEnsureDocParsed(p, false, true));
    ConditionsChanged(&condGlobal);
    EXPECT_EQ(pdocC->tgl->state, tglStaleState);
    EXPECT_EQ(pdocN->tgl->state, tglParsed);
    EXPECT_EQ(pdocClip->tgl->state, tglParsed);
    DeleteLang(plangC->ilang);
    DeleteLang(plangN->ilang);
}

// The scan stops at the first character that cannot belong to the number. "0778" in radix 8 gives
// 3 because 8 is no octal digit, "1.5e+10x" takes the fraction and the signed exponent, and text
// with no leading digit of the radix gives 0.
TEST(CondNumbers, ScanNumberByRadix)
{
    struct Case {
        const char* sz;
        int radix;
        int cch;
    } cases[] = {{"1fA9g", 16, 4}, {"0778", 8, 3}, {"1.5e+10x", 10, 7}, {"12E-3", 10, 5}, {"x", 10, 0}, {"9", 8, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(PchScanNumber(c.sz, c.radix) - c.sz, c.cch) << c.sz;
}

// ---- Token-macro files ----

class TokMacroTest : public ParseTest {};

TEST_F(TokMacroTest, AFileGivesMacroSymbolsWithParametersAndTheFirstDefinitionWins)
{
    TempDir dir;
    std::string path = dir.Make("test.tom",
                                "; a comment\r\n// another\r\n#define EMPTYP(x)\r\nNAME body\r\n"
                                "MAC(a, b) a + b\r\n  MAC other\r\n#pragma_word\r\n\r\n");
    Stl* stl = HstlNewHashed(100, 101);
    ASSERT_NE(stl, nullptr);
    ASSERT_TRUE(FCollectTokenMacros(-1, path.c_str(), stl));
    EXPECT_EQ(PdocFromPath(path.c_str()), nullptr);   // the document opened for it is closed
    // Seven lines have text, but the two comments give nothing and the second MAC is dropped,
    // which leaves four.
    ASSERT_EQ(stl->count, 4);
    // Writes an entry as "text:value " for the name and each body part, so one string comparison
    // covers the whole record.
    auto entry = [&](int i) {
        std::string s;
        MsleParts parts;
        int c = GetMslePartsAt(stl, i, &parts);
        for (int k = 0; k < c; ++k) {
            const unsigned char* st = StOfMslePart(parts.rgpPart[k]);
            s += std::string(reinterpret_cast<const char*>(st + 1), st[0]) + ":" +
                 std::to_string(ValOfMslePart(parts.rgpPart[k])) + " ";
        }
        return s;
    };
    EXPECT_EQ(entry(0), "EMPTYP:1 ");
    EXPECT_EQ(entry(1), "NAME:0 body:-1 ");
    // On the name, 1 means that the macro takes parameters and 0 that it takes none. On a body
    // part the value is the index of the parameter it stands for, or -1 for literal text: a is 0,
    // "+" is -1 and b is 1.
    EXPECT_EQ(entry(2), "MAC:1 a:0 +:-1 b:1 ");
    // A leading "#" is dropped, and so is the word "#define" in the first entry.
    EXPECT_EQ(entry(3), "pragma_word:0 ");

    // The same file as an open document: symbols with parameter children.
    DocPtr pdoc = PdocFromLines({"MAC(a, b) a + b", "MAC other", "// c", "ONE"});
    pdoc->ilang = ilangTokMacro;
    pdoc->lang = PlangOfIlang(ilangTokMacro);
    ASSERT_TRUE(FEnsureDocParsed(pdoc.get(), false, true));
    Tgl* ptgl = pdoc->tgl;
    // MAC and ONE: the repeated MAC and the comment line add no symbol, just as in the file read
    // above.
    ASSERT_EQ(CTgle(ptgl), 2);
    int i;
    ASSERT_TRUE(FTglFindName(ptgl, "MAC", 255, &i));
    EXPECT_EQ(PtgleAt(ptgl, i)->tt, ttTokenMacro);
    Tgl* ptglParams = PtgleAt(ptgl, i)->child;
    ASSERT_TRUE(FTglChild(ptglParams));
    ASSERT_EQ(CTgle(ptglParams), 2);
    EXPECT_EQ(PtgleAt(ptglParams, 0)->tt, ttParameter);
    ASSERT_NE(pdoc->stlTokenMacros, nullptr);
    EXPECT_EQ(pdoc->stlTokenMacros->count, 2);
    EXPECT_TRUE(FLangIsInComment(ilangTokMacro, pdoc.get(), 2, 3));
    EXPECT_FALSE(FLangIsInComment(ilangTokMacro, pdoc.get(), 0, 3));
    FreeHstl(stl);
}

TEST_F(TokMacroTest, WithoutAUserCopyTheInstalledCopyIsCopiedFirstAndFeedsTheTokenizer)
{
    TempDir dir;
    strcpy(plang->szTokMacroFile, "ptest.tom");
    dir.Make("ptest.tom", "WINAPI\r\nDECL(t) t value\r\n");
    SetTokenMacroInstallDirForTest(dir.Path().c_str());
    char szUser[256], szUserCopy[260];
    GetUserDataDir(szUser);
    MakePath(szUser, "ptest.tom", szUserCopy);
    // The user data directory outlives the test, so a copy left there is removed first; otherwise
    // the copying would not be reached.
    DeleteFileUtf8(szUserCopy);
    char szPath[260];
    // Asking for the path is what makes the copy. The path returned is that of the user's file,
    // and its bytes are checked afterwards.
    GetTokenMacroPath(-1, plang->ilang, szPath);
    EXPECT_STREQ(szPath, szUserCopy);
    std::string data;
    ASSERT_TRUE(FReadWholeFile(szUserCopy, &data));
    EXPECT_EQ(data, "WINAPI\r\nDECL(t) t value\r\n");

    plang->mode = Mode::Context;
    DocPtr pdoc = Doc({"int WINAPI a;", "DECL(int) b;"});
    // No symbol list is passed, since only the tokens matter. With -1 as the last line the reading
    // goes through both lines.
    PAR* ppar = PparNew(pdoc.get(), nullptr, 0, 0, -1, 0, 0, false);
    ASSERT_NE(ppar, nullptr);
    ASSERT_NE(ppar->stlMacros, nullptr);
    unsigned char st[257];
    std::string seen;
    while (ppar->FNextToken(st))
        seen += std::string(reinterpret_cast<char*>(st + 1), st[0]) + " ";
    // WINAPI has an empty body and vanishes. DECL(int) becomes its argument followed by "value".
    EXPECT_EQ(seen, "int a ; int value b ; ");
    FreePar(ppar);
    // Loaded once per project: a second load finds them there.
    EXPECT_FALSE(FLoadTokenMacros(-1, plang->ilang));
    // Drops the loaded table, so the language has none afterwards.
    InvalidateTokenMacros(nullptr);
    EXPECT_EQ(StlLangTokMacros(plang->ilang), nullptr);
    DeleteFileUtf8(szUserCopy);
    SetTokenMacroInstallDirForTest(nullptr);
}

// Token-macro files named like devices ("con.tom"): the installed copy is compared with the user's
// by reading both as files through the one open of a named file; equal bytes ask nothing, other
// bytes ask whether to copy.
TEST_F(TokMacroTest, FilesNamedLikeDevicesAreComparedThroughTheOneOpen)
{
    TempDir installed;
    strcpy(plang->szTokMacroFile, "con.tom");
    std::string inst = installed.Make("con.tom", "WINAPI\r\n");
    SetTokenMacroInstallDirForTest(installed.Path().c_str());
    char szUser[256], szUserCopy[260];
    GetUserDataDir(szUser);
    MakePath(szUser, "con.tom", szUserCopy);
    // Static because the answer below is a lambda without captures, passed as a plain function,
    // and can reach only static storage.
    static int cAsked;
    // Starts at 1 to count the last ResumeAlerts call, the one that returns 0 and ends the loop.
    // The same number of SuppressAlerts calls at the end restores the depth that TearDown expects.
    int cResumed = 1;   // the questions are shown to the answer below
    while (ResumeAlerts() > 0)
        ++cResumed;
    SetAlertAnswerForTest([](const char*, int, int) { ++cAsked; return IDNO; });
    for (bool fSame : {true, false}) {
        ASSERT_TRUE(FWriteWholeFile(szUserCopy, fSame ? "WINAPI\r\n" : "OTHER\r\n"));
        // The user's copy is a day older than the installed one.
        FILETIME ft;
        ::GetSystemTimeAsFileTime(&ft);
        ULARGE_INTEGER u{{ft.dwLowDateTime, ft.dwHighDateTime}};
        // File times count in units of 100 nanoseconds: 86,400 seconds times 10,000,000 is one
        // day. The two halves are joined into 64 bits first so that the borrow carries over.
        u.QuadPart -= 864000000000ull;
        FILETIME ftOld{u.LowPart, u.HighPart};
        // Permission to write attributes is enough for setting the time. The path goes through
        // WszOpenForm because Windows can take "con" with an extension for the console device.
        HANDLE h = ::CreateFileW(WszOpenForm(szUserCopy).c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0,
                                 nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        ::SetFileTime(h, nullptr, nullptr, &ftOld);
        ::CloseHandle(h);
        cAsked = 0;
        // Made after the file was written and dated, so that the opens counted are those of
        // GetTokenMacroPath and not the test's own.
        NamedOpens opens;
        char szPath[260];
        GetTokenMacroPath(-1, plang->ilang, szPath);
        EXPECT_STREQ(szPath, szUserCopy);
        EXPECT_EQ(cAsked, fSame ? 0 : 1) << (fSame ? "equal bytes" : "other bytes");
        EXPECT_GE(opens.C(inst, false), 1);
        EXPECT_GE(opens.C(szUserCopy, false), 1);
        std::string data;
        ASSERT_TRUE(FReadWholeFile(szUserCopy, &data));
        EXPECT_EQ(data, fSame ? "WINAPI\r\n" : "OTHER\r\n") << "the answer No keeps the user's copy";
    }
    SetAlertAnswerForTest(nullptr);
    while (cResumed-- > 0)
        SuppressAlerts();
    ::DeleteFileW(WszOpenForm(szUserCopy).c_str());
    ::DeleteFileW(WszOpenForm(inst).c_str());
    SetTokenMacroInstallDirForTest(nullptr);
}

}  // namespace

namespace {

// A failure at every allocation of a parse: the parse fails or succeeds whole, the old list
// stays when it fails, the conditions and the in-progress flag are released, nothing leaks.
TEST_F(ParseTest, AParseGathersQualifiedMembersUnderTheirGroup)
{
    DocPtr pdoc = Doc({"a", "b", "c", "d"});
    plang->mode = Mode::Grouped;
    ASSERT_TRUE(FEnsureDocParsed(pdoc.get(), false, true));
    // f and g come out as children of a single A. No symbol A was added by the parser; the group
    // is created for them with the type ttNamespace.
    ASSERT_EQ(CTgle(pdoc->tgl), 1);
    EXPECT_EQ(NameOf(pdoc->tgl, 0), "A");
    EXPECT_EQ(PtgleAt(pdoc->tgl, 0)->tt, ttNamespace);
    EXPECT_EQ(pdoc->tgl->stl, nullptr);
    ASSERT_TRUE(FTglChild(PtgleAt(pdoc->tgl, 0)->child));
    EXPECT_EQ(CTgle(PtgleAt(pdoc->tgl, 0)->child), 2);
}

// The driver's log lines, text for text, after the log's earlier contents.
TEST_F(ParseTest, TheDriverLogsItsFailuresAndVerboseStarts)
{
    struct Case {
        Mode mode;
        bool fThrowInPreScan, fVerbose;
        const char* szFormat;   // %s: the document's path
    } cases[] = {
        {Mode::TooComplex, false, false, "ERROR while parsing: module:langbase, line 671: Too complex, doc=%s"},
        {Mode::Internal, false, false, "ERROR while parsing: module:langbase, line 677: Internal Error, doc=%s"},
        {Mode::Throw, false, false, "ERROR while parsing: module:langbase, line 702: Exception while parsing., doc=%s"},
        {Mode::Symbols, true, false, "Exception caught parsing %s"},
        {Mode::Symbols, false, true, "Parsing %s"},
    };
    // The setting is shared by the whole process, so it is kept here and put back at the end.
    bool fLogWas = FUseLogFile();
    EnableLogFile(true);
    char szLogDir[256];
    GetLogDir(szLogDir);
    std::string logPath = std::string(szLogDir) + "\\COR4.LOG";
    for (const Case& c : cases) {
        DocPtr pdoc = Doc({"a", "b"});
        ASSERT_TRUE(pdoc);
        ASSERT_TRUE(FDocSetPath(pdoc.get(), "C:\\work\\logged.c"));
        char szPath[256];
        GetDocPath(pdoc.get(), szPath);
        char szWant[600];
        ASSERT_STREQ(szPath, "C:\\work\\logged.c");
        snprintf(szWant, sizeof szWant, c.szFormat, szPath);
        // Flushed before the first read, so that lines still in the buffer count as earlier
        // contents and not as added ones.
        FlushLogFile();
        std::string before;
        // The result is not checked here: with no log file yet, before stays empty and everything
        // read later counts as added.
        FReadWholeFile(logPath, &before);
        plang->mode = c.mode;
        plang->fThrowInPreScan = c.fThrowInPreScan;
        fVerboseParseLog = c.fVerbose;
        // The result is ignored because the cases differ in it; only the log is compared.
        FEnsureDocParsed(pdoc.get(), false, true);
        fVerboseParseLog = false;
        plang->fThrowInPreScan = false;
        FlushLogFile();
        std::string after;
        ASSERT_TRUE(FReadWholeFile(logPath, &after));
        ASSERT_GE(after.size(), before.size());
        std::string added = after.substr(before.size());
        // Each line: tag, date, time, ": ", the text, CR LF.
        std::string want = std::string(": ") + szWant + "\r\n";
        // The text is searched with ": " before it and CR LF after it, so a line that merely
        // contains it with more behind does not pass.
        EXPECT_NE(added.find(want), std::string::npos) << szWant << "\n in:\n" << added;
        // One line feed means one line: the failure is logged once and nothing else is.
        EXPECT_EQ(std::count(added.begin(), added.end(), '\n'), 1) << added;
    }
    EnableLogFile(fLogWas);
}

TEST_F(ParseTest, MicrochipKeywordsFollowTheParsingOption)
{
    for (int32_t fOn : {0, 1}) {
        ParseOpts().fMicrochipC = fOn;
        Stl* stl = HstlNewHashed(10, 31);
        ASSERT_NE(stl, nullptr);
        AddMicrochipKeywords(stl);
        EXPECT_EQ(stl->count, fOn ? 2 : 0);
        FreeHstl(stl);
    }
    // ParseOpts gives access to shared options, so the value is reset for the tests that follow.
    ParseOpts().fMicrochipC = 0;
}

TEST_F(ParseTest, EveryAllocationFailureLeavesTheDocumentParsable)
{
    plang->mode = Mode::Context;
    // Taken before the document exists. The inner block destroys the document again, so the two
    // counts can be compared at the end.
    int32_t cBlocks = CHeapBlocks();
    {
        DocPtr pdoc = Doc({"class A {", "  int x;", "  class B { int y; }", "}", "int z;"});
        ASSERT_TRUE(FEnsureDocParsed(pdoc.get(), false, true));
        int cFailed = 0;
        // Every allocation after the n-th failing, and only two failing (the heap's second try
        // included): the parse then goes on to allocations that succeed, and a list it gave up on
        // must not come out as the document's parsed symbols.
        for (int cFail : {1000000, 2})
            for (int n = 0; n < 60; ++n) {
                // Each round needs a stale list, or no parse would run and no allocation would be
                // made to fail.
                TglSetState(pdoc->tgl, tglStaleState);
                Tgl* ptglOld = pdoc->tgl;
                SetHeapFailCountdown(n, cFail);
                bool f = FEnsureDocParsed(pdoc.get(), false, true);
                // The failures are switched off before anything is checked, since the checks and
                // their messages may allocate too.
                SetHeapFailCountdown(0, 0);
                ErcClear();
                // Refills the heap's reserve, so that each round starts from the same state.
                FHeapReserve();
                EXPECT_EQ(cCondActive, 0) << n;
                EXPECT_FALSE(FDocParsing(pdoc.get())) << n;
                ASSERT_NE(pdoc->tgl, nullptr) << n;
                // Two outcomes are allowed. A failed parse leaves the old list object in place; a
                // successful one has both A and z. A shorter list reported as success is what the
                // count catches.
                if (!f) {
                    ++cFailed;
                    EXPECT_EQ(pdoc->tgl, ptglOld) << n;
                } else {
                    EXPECT_EQ(CTgle(pdoc->tgl), 2) << cFail << " " << n;
                }
                // A failure left on the document could put off the next parse, as it does after
                // typing, and the rounds would no longer be independent.
                SetParseFailure(pdoc.get(), nullptr);
            }
        // Guards the test itself: without one failed parse the loops would have proved nothing.
        EXPECT_GT(cFailed, 0);
        TglSetState(pdoc->tgl, tglStaleState);
        ASSERT_TRUE(FEnsureDocParsed(pdoc.get(), false, true));
        EXPECT_EQ(CTgle(pdoc->tgl), 2);
    }
    // The macro table loaded for the language belongs to the language and not to the document, so
    // it is dropped before the blocks are counted.
    SetLangTokMacros(plang->ilang, nullptr, -1);
    EXPECT_EQ(CHeapBlocks(), cBlocks);
}

}  // namespace
