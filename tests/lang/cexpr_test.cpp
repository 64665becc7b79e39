// Preprocessor conditions read over a condition set: known results, unknowns, and nothing run.
#include <gtest/gtest.h>
#include "lang/cexpr.h"
#include "lang/cond.h"
#include "testutil.h"
#include <string>

namespace {

// Each test gets a fresh condition set, made without the starting entries, so the lookups see just
// the names defined in SetUp. UNDEF is left out on purpose and stands for a name that has no
// entry.
class CExpr : public HeapStateTest {
protected:
    CondSet cs = {};
    void SetUp() override
    {
        HeapStateTest::SetUp();
        ASSERT_TRUE(FInitCondSet(&cs, false));
        // Values are given as text, and the evaluator has to parse them. BIG is the largest signed
        // 64-bit number, and WORD has a value that is no number, so a condition using it has no
        // known result.
        for (auto [n, v] : {std::pair{"ONE", "1"}, {"ZERO", "0"}, {"TWO", "2"}, {"NEG", "-1"}, {"HEX", "0x10"},
                            {"WORD", "abc"}, {"BIG", "9223372036854775807"}})
            ASSERT_TRUE(FSetCondition(&cs, n, v));
    }
    void TearDown() override
    {
        // The set is released before the base class ends the test, the reverse of the order in
        // SetUp.
        ClearCondSet(&cs);
        HeapStateTest::TearDown();
    }
};

TEST_F(CExpr, ExpressionsGiveTrueFalseOrUnknown)
{
    // A name without an entry is unknown, not 0 as in a real preprocessor. An unknown operand
    // matters only where it could change the result: "ZERO && UNDEF" is false either way, while
    // "ZERO || UNDEF" depends on it. "UNDEF ? 1 : 2" is true because both arms are nonzero.
    // Malformed text and undefined arithmetic, such as division by zero, also give unknown.
    struct Case { const char* sz; int r; } rgcase[] = {
        {"1", condTrue}, {"0", condFalse}, {"ONE", condTrue}, {"ZERO", condFalse}, {"NEG", condTrue},
        {"defined(ONE)", condTrue}, {"defined ZERO", condFalse}, {"defined(UNDEF)", condUnknown},
        {"!defined(ZERO)", condTrue}, {"ONE && ZERO", condFalse}, {"ONE || UNDEF", condTrue},
        {"ZERO && UNDEF", condFalse}, {"ZERO || UNDEF", condUnknown}, {"UNDEF", condUnknown},
        {"ONE ? ZERO : ONE", condFalse}, {"ZERO ? 0 : TWO", condTrue}, {"UNDEF ? 1 : 2", condTrue},
        {"UNDEF ? 0 : 1", condUnknown}, {"1 << 4 == 16", condTrue}, {"HEX >> 4 == ONE", condTrue},
        // An undecided choice keeps its value unknown even where both sides are true.
        {"(UNDEF ? 2 : 3) > 1", condUnknown}, {"(UNDEF ? 2 : 3) == 1", condUnknown},
        {"(UNDEF ? 2 : 2) > 1", condTrue}, {"!(UNDEF ? 1 : 2)", condFalse}, {"(UNDEF ? 1 : 2) && ZERO", condFalse},
        {"(UNDEF ? 1 : 2) || UNDEF", condTrue}, {"ZERO || (UNDEF ? 0 : 1)", condUnknown},
        {"0x1F == 31", condTrue}, {"017 == 15", condTrue}, {"0b101 == 5", condTrue}, {"10UL == 10", condTrue},
        {"'A' == 65", condTrue}, {"'\\n' == 10", condTrue}, {"'\\x41' == 'A'", condTrue},
        {"2 + 3 * 4 == 14", condTrue}, {"(2 + 3) * 4 == 20", condTrue}, {"-1 < 0", condTrue},
        {"~0 == -1", condTrue}, {"7 % 4 == 3 && 7 / 2 == 3", condTrue}, {"6 & 3 ^ 1 | 8", condTrue},
        {"1 <= 1 && 2 >= 3", condFalse}, {"TWO != 2", condFalse},
        {"BIG + 1 < 0", condTrue},   // wraps in 64 bits
        {"WORD", condUnknown}, {"1 / 0", condUnknown}, {"ONE % ZERO", condUnknown}, {"1 << 64", condUnknown},
        {"f(1)", condUnknown}, {"ONE(2)", condUnknown}, {"1 +", condUnknown}, {"(1", condUnknown},
        {"1 2", condUnknown}, {"", condUnknown}, {"1.5", condUnknown}, {"\"s\"", condUnknown},
        {"1 = 1", condUnknown},
    };
    for (const Case& c : rgcase)
        EXPECT_EQ(EvalCondExpr(c.sz, cs.stl), c.r) << c.sz;
}

TEST_F(CExpr, DirectivesReadTheirNamesAsIfdefDoes)
{
    // An entry with value 0 counts as not defined, so "ifdef ZERO" is false and "ifndef ZERO"
    // true. A second word after the name makes the directive unknown.
    struct Case { const char* sz; int r; } rgcase[] = {
        {"ifdef ONE", condTrue}, {"ifdef ZERO", condFalse}, {"ifndef ZERO", condTrue}, {"ifndef ONE", condFalse},
        {"ifdef UNDEF", condUnknown}, {"ifndef UNDEF", condUnknown}, {"if ONE && TWO", condTrue},
        {"elif ZERO", condFalse}, {" if  defined ( TWO )", condTrue}, {"ifdef ONE TWO", condUnknown},
        {"else", condUnknown},
    };
    for (const Case& c : rgcase)
        EXPECT_EQ(EvalPreprocCondition(c.sz, cs.stl), c.r) << c.sz;
}

// Deep nesting and long inputs end without running out of stack.
TEST_F(CExpr, DeepAndLongInputsEnd)
{
    // None of these parentheses is closed, so the result is unknown however far the parser goes
    // before it gives up.
    std::string s(100000, '(');
    EXPECT_EQ(EvalCondExpr(s.c_str(), cs.stl), condUnknown);
    // An odd number of negations turns 1 into 0, so the result is false. The nesting here is still
    // evaluated in full, not given up as unknown.
    s = std::string(501, '!') + "1";
    EXPECT_EQ(EvalCondExpr(s.c_str(), cs.stl), condFalse);
    s = "1";
    // One leading 1 and 5000 additions make 5001, so a single lost term would fail the comparison.
    for (int i = 0; i < 5000; ++i)
        s += " + 1";
    EXPECT_EQ(EvalCondExpr((s + " == 5001").c_str(), cs.stl), condTrue);
}

}  // namespace
