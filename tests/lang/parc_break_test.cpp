// The C-family parser and the condition reader under hostile input: token soups, damaged files,
// allocation failures, and random expressions against a plain evaluator.
#include <gtest/gtest.h>
#include "langfixture.h"
#include "lang/cexpr.h"
#include "lang/cond.h"
#include "lang/parse.h"
#include "symbols/tgl.h"
#include "toolbox/erc.h"
#include "doc/doclines.h"
#include "toolbox/heap.h"
#include "testutil.h"
#include <windows.h>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

// Strains the C-family parser and the preprocessor condition reader. Conditions are generated from
// fixed seeds, evaluated by a simple reference in this code and by the real reader, and the two
// answers compared; the text sits against an unreadable page so that overreading faults. The
// parser gets token soups, damaged sources, deep nesting and failing allocations, after which the
// resulting list is walked for consistent extents and parent links. The last test goes through the
// document-level parse instead and demands either the complete list or the old one with an error.
uint32_t NextRand(uint32_t& seed)
{
    // The multiplication wraps modulo 2^32, which is well defined for unsigned values, so a fixed
    // starting seed gives the same sequence on every run and a failing trial can be repeated.
    seed = seed * 1103515245 + 12345;
    // Takes 15 bits from the upper half, 0 to 32767, because the low bits of such a generator
    // repeat after short periods.
    return (seed >> 16) & 0x7FFF;
}

// A text placed so that its terminator is the last byte before an unreadable page: any read
// past the end faults.
class GuardedText {
public:
    GuardedText()
    {
        // Two blocks of cbPage bytes in one reservation: the first holds the text, the second
        // loses all access below. One reservation keeps them adjacent, which the guard depends on.
        pb = static_cast<char*>(VirtualAlloc(nullptr, 2 * cbPage, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        DWORD old;
        if (pb)
            VirtualProtect(pb + cbPage, cbPage, PAGE_NOACCESS, &old);
    }
    // MEM_RELEASE frees the whole reservation and requires a size of 0.
    ~GuardedText() { if (pb) VirtualFree(pb, 0, MEM_RELEASE); }
    const char* Put(const std::string& s)
    {
        // At most 65535 characters fit in front of the terminator; a longer text is cut to that
        // length.
        size_t cch = s.size() < cbPage - 1 ? s.size() : cbPage - 1;
        // Places the text at the end of the block, not at its start. For "A" the letter lands at
        // offset 65534 and the NUL at 65535, so the next byte is already in the unreadable block.
        // Every Put uses the same block, so the pointer from an earlier call shows the new text
        // after the next one.
        char* p = pb + cbPage - 1 - cch;
        memcpy(p, s.data(), cch);
        p[cch] = 0;
        return p;
    }
    bool FOk() const { return pb != nullptr; }

private:
    static constexpr size_t cbPage = 65536;
    char* pb = nullptr;
};

// Gives the expression tests three known names. The reference evaluator hard-codes the same
// values, 5 for A, -3 for B and INT64_MIN for M, so a change in SetUp must be made in RefExpr::Gen
// as well.
class CExprBreak : public HeapStateTest {
protected:
    CondSet cs = {};
    GuardedText gt;
    void SetUp() override
    {
        HeapStateTest::SetUp();
        ASSERT_TRUE(gt.FOk());
        ASSERT_TRUE(FInitCondSet(&cs, false));
        ASSERT_TRUE(FSetCondition(&cs, "A", "5"));
        ASSERT_TRUE(FSetCondition(&cs, "B", "-3"));
        ASSERT_TRUE(FSetCondition(&cs, "M", "0x8000000000000000"));
    }
    void TearDown() override
    {
        ClearCondSet(&cs);
        HeapStateTest::TearDown();
    }
};

// Texts that end inside a character literal, an escape or a name never read past their end.
TEST_F(CExprBreak, TruncatedInputsStayInsideTheirText)
{
    for (const char* sz : {"'\\", "'", "'\\x", "'\\0", "L'", "u'\\", "'a", "1 + '\\", "defined(", "defined",
                           "0x", "0b", "1 ?", "1 ? 2 :", "(", "A <<", "'\\\\"}) {
        SCOPED_TRACE(sz);
        // A broken expression has to answer unknown rather than false, since false would be a
        // definite answer about text that could not be read.
        EXPECT_EQ(EvalCondExpr(gt.Put(sz), cs.stl), condUnknown);
        // The same fragment again behind a directive word, which takes it through the other entry
        // point.
        std::string sDirective = std::string("if ") + sz;
        EXPECT_EQ(EvalPreprocCondition(gt.Put(sDirective), cs.stl), condUnknown);
    }
}

// A value of the plain evaluator: unknown values may still be known true or false.
struct Ref {
    // Empty when the number can't be known.
    std::optional<int64_t> n;
    // Counts only while n is empty: 0 false, 1 true, -1 unknown. With a number present, T() works
    // from the number.
    int truth = -1;
    Ref(int64_t v) : n(v) {}
    Ref(std::optional<int64_t> v) : n(v) {}
    Ref(std::nullopt_t) {}
    // Makes a result whose number is unknown but whose truth may be known. An unknown condition
    // choosing between 2 and 3 gives such a result: no single number, yet true either way.
    static Ref OfTruth(int t)
    {
        Ref r(std::nullopt);
        r.truth = t;
        return r;
    }
    int T() const { return n ? *n != 0 : truth; }
};

// A plain evaluator over a random tree, printed fully parenthesised; unknown where the reader
// must give up (unknown names, division by zero, the one overflowing division, shift counts
// outside 0..63).
struct RefExpr {
    // A reference to the caller's seed, so each trial carries on the sequence and gets a different
    // tree.
    uint32_t& seed;
    std::string text;
    // Appends one random subexpression to text and returns its value in the same pass, so the
    // printed form and the expected result can't drift apart. Operands are generated in separate
    // statements to keep both the random draws and the text in a fixed order.
    Ref Gen(int depth)
    {
        static const int64_t rgn[] = {0, 1, 2, 3, 7, 63, 64, 65, -1, INT64_MAX, INT64_MIN, 0x7FFFFFFF, 4096};
        uint32_t r = NextRand(seed);
        // Depth 0 forces a leaf, which bounds the recursion; above that, a draw divisible by 7
        // ends the branch early, so the trees are uneven.
        if (depth == 0 || r % 7 == 0) {
            uint32_t k = NextRand(seed) % 16;
            if (k == 0) { text += "A"; return 5; }
            if (k == 1) { text += "B"; return -3; }
            if (k == 2) { text += "M"; return INT64_MIN; }
            if (k == 3) { text += "UNDEF"; return std::nullopt; }
            if (k == 4) { text += "defined(A)"; return 1; }
            int64_t n = rgn[NextRand(seed) % std::size(rgn)];
            char sz[40];
            // Negative numbers are printed as a negated literal in parentheses. INT64_MIN is kept
            // out because its negation does not fit in int64_t; it is written as a hexadecimal bit
            // pattern further down, replacing what this step printed.
            if (n < 0 && n != INT64_MIN)
                snprintf(sz, sizeof sz, "(-%lld)", static_cast<long long>(-n));
            else
                snprintf(sz, sizeof sz, k % 2 ? "%lld" : "0x%llX", static_cast<long long>(n));
            if (n == INT64_MIN)
                snprintf(sz, sizeof sz, "0x8000000000000000");
            text += sz;
            return n;
        }
        static const char* const rgop[] = {"+", "-", "*", "/", "%", "<<", ">>", "<", ">", "<=", ">=",
                                           "==", "!=", "&", "^", "|", "&&", "||", "?", "u-", "u!", "u~"};
        // Uses the draw that already decided against a leaf. It is no multiple of 7 here unless
        // depth was 0, but 7 and the 22 entries share no factor, so every operator can still come
        // up.
        std::string op = rgop[r % std::size(rgop)];
        // The "u" marks the unary forms, so that unary and binary minus can share the table; it is
        // cut off before printing.
        if (op[0] == 'u') {
            text += op.substr(1) + "(";
            Ref a = Gen(depth - 1);
            text += ")";
            // Negation needs only the truth, so it can give 0 or 1 even for an operand whose
            // number is unknown.
            if (op == "u!")
                return a.T() < 0 ? Ref(std::nullopt) : Ref(int64_t(a.T() == 0));
            if (!a.n)
                return std::nullopt;
            // Works on unsigned bits because negating INT64_MIN as a signed value would overflow;
            // here it wraps back to INT64_MIN.
            uint64_t u = static_cast<uint64_t>(*a.n);
            return op == "u-" ? static_cast<int64_t>(0 - u) : static_cast<int64_t>(~u);
        }
        text += "(";
        Ref ra = Gen(depth - 1);
        text += ")" + (op == "?" ? std::string(" ? ") : " " + op + " ") + "(";
        Ref rb = Gen(depth - 1);
        text += ")";
        if (op == "?") {
            text += " : (";
            Ref rc = Gen(depth - 1);
            text += ")";
            // With a known condition the result is the chosen side alone, even if the other side
            // is unknown.
            if (ra.T() >= 0)
                return ra.T() ? rb : rc;
            // Either side may be taken: a value only where both agree on it.
            if (rb.n && rc.n && *rb.n == *rc.n)
                return rb;
            // The numbers differ or are missing, but the truth survives where both sides share it:
            // 2 and 3 give true, 0 and 3 give unknown.
            return Ref::OfTruth(rb.T() == rc.T() ? rb.T() : -1);
        }
        if (op == "&&") {
            // A zero on either side settles the result, also when the other side is unknown: UNDEF
            // && 0 is 0, and so is 0 && UNDEF.
            if (ra.T() == 0 || rb.T() == 0)
                return 0;
            return ra.T() == 1 && rb.T() == 1 ? Ref(1) : Ref(std::nullopt);
        }
        if (op == "||") {
            // The mirror case: one true side is enough, whatever the other one is.
            if (ra.T() == 1 || rb.T() == 1)
                return 1;
            return ra.T() == 0 && rb.T() == 0 ? Ref(0) : Ref(std::nullopt);
        }
        std::optional<int64_t> a = ra.n, b = rb.n;
        if ((op == "<<" || op == ">>") && b && (*b < 0 || *b > 63))
            return std::nullopt;
        // The division that overflows is INT64_MIN by -1, whose quotient 2^63 does not fit. The
        // remainder is treated the same way, as the C++ expression would be undefined too.
        if ((op == "/" || op == "%") && b && (*b == 0 || (*b == -1 && a && *a == INT64_MIN)))
            return std::nullopt;
        if (op == "/" || op == "%") {
            if (b && *b == -1 && !a)
                return std::nullopt;
        }
        if (!a || !b)
            return std::nullopt;
        // Addition, subtraction, multiplication and the left shift run on the unsigned copies so
        // that they wrap instead of overflowing; the rest use the signed p and q, where the sign
        // matters.
        uint64_t x = static_cast<uint64_t>(*a), y = static_cast<uint64_t>(*b);
        int64_t p = *a, q = *b;
        if (op == "+") return static_cast<int64_t>(x + y);
        if (op == "-") return static_cast<int64_t>(x - y);
        if (op == "*") return static_cast<int64_t>(x * y);
        if (op == "/") return p / q;
        if (op == "%") return p % q;
        if (op == "<<") return static_cast<int64_t>(x << q);
        // Shifts the signed value, so the sign bit is carried down: -3 >> 1 is -2.
        if (op == ">>") return p >> q;
        if (op == "<") return p < q;
        if (op == ">") return p > q;
        if (op == "<=") return p <= q;
        if (op == ">=") return p >= q;
        if (op == "==") return p == q;
        if (op == "!=") return p != q;
        if (op == "&") return p & q;
        if (op == "^") return p ^ q;
        return p | q;
    }
};

TEST_F(CExprBreak, RandomExpressionsMatchAPlainEvaluator)
{
    uint32_t seed = 2027;
    int cKnown = 0;
    for (int trial = 0; trial < 4000; ++trial) {
        RefExpr re{seed, ""};
        // Depths run from 1 to 6 in turn, so small trees are tested alongside large ones.
        Ref v = re.Gen(1 + trial % 6);
        SCOPED_TRACE(re.text);
        int r = EvalCondExpr(gt.Put(re.text), cs.stl);
        // Where the reference can't decide, the reader must not decide either: a definite answer
        // here is as much an error as a wrong one.
        if (v.T() < 0) {
            if (r != condUnknown)
                ADD_FAILURE() << "known " << r << " where the reference is unknown";
            continue;
        }
        ++cKnown;
        EXPECT_EQ(r, v.T() ? condTrue : condFalse);
        // The truth was compared above; without a number there is nothing more to compare.
        if (!v.n)
            continue;
        char sz[40];
        // The first comparison sees only true or false, so a second one checks all 64 bits. The
        // value is written as hexadecimal, for instance 0xFFFFFFFFFFFFFFFD for -3, which avoids a
        // sign in the literal.
        snprintf(sz, sizeof sz, "0x%llX", static_cast<unsigned long long>(*v.n));
        EXPECT_EQ(EvalCondExpr(gt.Put("(" + re.text + ") == " + sz), cs.stl), condTrue);
    }
    // Keeps the test from passing on nearly all unknown results: more than 1000 of the 4000 trials
    // must have had a definite answer.
    EXPECT_GT(cKnown, 1000);
}

// Flat chains of binary operators without parentheses against a precedence-climbing reader, so
// that precedence and associativity are checked too.
std::optional<int64_t> RefChain(const std::vector<int64_t>& rgn, const std::vector<std::string>& rgop, size_t& i,
                                int minPrec)
{
    // Strength is the row number plus one, from 1 for "||" to 10 for "*", "/" and "%". Short rows
    // are filled up with null pointers, hence the test of sz before the comparison.
    auto prec = [](const std::string& op) {
        static const char* const rg[][4] = {{"||"}, {"&&"}, {"|"}, {"^"}, {"&"}, {"==", "!="},
                                            {"<", ">", "<=", ">="}, {"<<", ">>"}, {"+", "-"}, {"*", "/", "%"}};
        for (int p = 0; p < 10; ++p)
            for (const char* sz : rg[p])
                if (sz && op == sz)
                    return p + 1;
        return 0;
    };
    // Operand i stands in front of operator i, so one index serves both lists; it is passed by
    // reference and tells the caller how far the recursion has read.
    std::optional<int64_t> a = rgn[i];
    while (i < rgop.size() && prec(rgop[i]) >= minPrec) {
        std::string op = rgop[i];
        ++i;
        // The right side takes only stronger operators, which makes equal ones group to the left:
        // in 7 - 2 - 1 it reads just 2, giving 5 and then 4. In 1 + 2 * 3 the "+" has strength 9,
        // so the recursion asks for 10 and takes the whole 2 * 3.
        std::optional<int64_t> b = RefChain(rgn, rgop, i, prec(op) + 1);
        if (op == "&&") {
            // As in the tree evaluator, one known zero decides even when the other side is
            // unknown.
            a = (a && !*a) || (b && !*b) ? std::optional<int64_t>(0) : a && b ? std::optional<int64_t>(1) : std::nullopt;
            continue;
        }
        if (op == "||") {
            a = (a && *a) || (b && *b) ? std::optional<int64_t>(1) : a && b ? std::optional<int64_t>(0) : std::nullopt;
            continue;
        }
        // The two emptiness tests come first because the later ones read the numbers. An unknown
        // result does not end the loop: the remaining operators must still be consumed, and a
        // later && with 0 can make the value known again.
        if (!a || !b || ((op == "/" || op == "%") && (*b == 0 || (*b == -1 && *a == INT64_MIN))) ||
            ((op == "<<" || op == ">>") && (*b < 0 || *b > 63))) {
            a = std::nullopt;
            continue;
        }
        uint64_t x = static_cast<uint64_t>(*a), y = static_cast<uint64_t>(*b);
        int64_t p = *a, q = *b;
        a = op == "+" ? static_cast<int64_t>(x + y) : op == "-" ? static_cast<int64_t>(x - y)
          : op == "*" ? static_cast<int64_t>(x * y) : op == "/" ? p / q : op == "%" ? p % q
          : op == "<<" ? static_cast<int64_t>(x << q) : op == ">>" ? p >> q : op == "<" ? p < q
          : op == ">" ? p > q : op == "<=" ? p <= q : op == ">=" ? p >= q : op == "==" ? p == q
          : op == "!=" ? p != q : op == "&" ? p & q : op == "^" ? p ^ q : p | q;
    }
    return a;
}

TEST_F(CExprBreak, UnparenthesisedChainsFollowCsPrecedence)
{
    static const char* const rgszOp[] = {"||", "&&", "|", "^", "&", "==", "!=", "<", ">", "<=", ">=",
                                         "<<", ">>", "+", "-", "*", "/", "%"};
    uint32_t seed = 99;
    int cKnown = 0;
    for (int trial = 0; trial < 4000; ++trial) {
        std::vector<int64_t> rgn;
        std::vector<std::string> rgop;
        std::string text;
        int cOps = 1 + NextRand(seed) % 6;
        // One more operand than operators: 1 to 6 operators stand between 2 to 7 numbers from 0 to
        // 8. Small numbers make zero divisors and equal operands frequent.
        for (int k = 0; k <= cOps; ++k) {
            int64_t n = NextRand(seed) % 9;
            rgn.push_back(n);
            text += std::to_string(n);
            if (k < cOps) {
                rgop.push_back(rgszOp[NextRand(seed) % std::size(rgszOp)]);
                // The space in front comes and goes, so the reader also meets operators that touch
                // the number before them.
                text += (NextRand(seed) % 2 ? " " : "") + rgop.back() + " ";
            }
        }
        size_t i = 0;
        // A minimum of 1 admits every operator, so the call reads the whole chain.
        std::optional<int64_t> v = RefChain(rgn, rgop, i, 1);
        SCOPED_TRACE(text);
        int r = EvalCondExpr(gt.Put(text), cs.stl);
        if (!v) {
            EXPECT_EQ(r, condUnknown);
            continue;
        }
        ++cKnown;
        EXPECT_EQ(r, *v != 0 ? condTrue : condFalse);
        char sz[40];
        snprintf(sz, sizeof sz, "0x%llX", static_cast<unsigned long long>(*v));
        // The chain needs these parentheses: "==" binds tighter than "&", "|" and "&&", so 1 | 2
        // == 3 would compare 2 with 3 first.
        EXPECT_EQ(EvalCondExpr(gt.Put("(" + text + ") == " + sz), cs.stl), condTrue);
    }
    EXPECT_GT(cKnown, 1000);
}

// ---- The parser ----

// A document of the given lines taken byte for byte, NUL bytes included, and one empty line
// after them.
DocPtr PdocOfRawLines(const std::vector<std::string>& lines)
{
    DocPtr pdoc(PdocNew(nullptr));
    if (!pdoc || !FDocBeginAppendAt(pdoc.get(), 0)) {
        ADD_FAILURE() << "no document";
        return nullptr;
    }
    bool fOk = true;
    // Stops appending at the first failure, but the append is still ended below, since
    // FDocEndAppend stands first in that condition.
    for (const std::string& s : lines)
        fOk = fOk && FDocAppendRgch(pdoc.get(), s.data(), static_cast<int>(s.size()));
    // The line count is compared too, so a document that split or lost a line is reported here and
    // not later as a parser error.
    if (!FDocEndAppend(pdoc.get()) || !fOk || pdoc->cln != static_cast<int32_t>(lines.size()) + 1) {
        ADD_FAILURE() << "document of " << lines.size() << " lines made " << pdoc->cln;
        return nullptr;
    }
    return pdoc;
}

// Holds one document and the list parsed from it. The list is always freed before its document is
// replaced or dropped.
class ParCBreak : public HeapStateTest {
protected:
    DocPtr doc;
    Tgl* ptgl = nullptr;
    void TearDown() override
    {
        // A test may leave through a failed ASSERT while allocations are still set to fail, so
        // that is switched off before anything is cleaned up.
        SetHeapFailCountdown(0, 0);
        FreeTgl(ptgl);
        doc.reset();
        ErcClear();
        HeapStateTest::TearDown();
    }
    bool Parse(const std::vector<std::string>& lines, int ilang)
    {
        FreeTgl(ptgl);
        ptgl = nullptr;
        doc = PdocOfRawLines(lines);
        if (!doc)
            return false;
        Lang* plang = PlangInSlot(ilang);
        EXPECT_NE(plang, nullptr);
        BindDoc(doc.get(), plang);
        ptgl = TglNew(doc.get());
        if (!ptgl)
            return false;
        plang->PreScan(doc.get(), 0, 0, doc->cln - 1, 0, false);
        return plang->ParseFile(ptgl, doc.get(), 0, 0, doc->cln - 1, 4096, false);
    }
    // Every entry's extent lies in the document, starts before it ends, and a child list names
    // its parent.
    void CheckTree(const Tgl* ptglIn, int depth, const std::string& where)
    {
        // Bounds the walk, so that lists linked in a circle end in a failure and not in a stack
        // overflow.
        ASSERT_LT(depth, 64) << where;
        for (int i = 0; i < CTgle(ptglIn); ++i) {
            Tgle* pe = PtgleAt(ptglIn, i);
            EXPECT_GE(pe->lnFirst, 0) << where;
            EXPECT_LE(pe->lnFirst, doc->cln) << where;
            EXPECT_LE(pe->cchName, cchTgleNameMax) << where;
            // The end line is checked only for entries with a positive cln.
            if (pe->cln > 0) {
                EXPECT_LE(pe->lnFirst, pe->lnLast) << where << " " << std::string(pe->rgchName, pe->cchName);
                EXPECT_LE(pe->lnLast, doc->cln) << where;
            }
            // The links must agree in both directions: the child list points back to the list it
            // hangs from and carries the id of the entry that owns it.
            if (FTglChild(pe->child)) {
                EXPECT_EQ(pe->child->parent, ptglIn) << where;
                EXPECT_EQ(pe->child->idParent, pe->id) << where;
                CheckTree(pe->child, depth + 1, where);
            }
        }
    }
};

const int rgilangC[] = {1, 3, 7, 12, 13, 14, 20, 21};

// Puts C, C++, C#, Objective-C, JavaScript and PHP constructs into one text, so whichever slot
// parses it also meets syntax from other languages.
std::vector<std::string> MixedSource()
{
    return {
        "#include <stdio.h>", "#define M(a, b) ((a) + \\", "  (b))", "#if defined(X) && Y > 2", "int g = 1;",
        "#else", "long g = 2;", "#endif", "namespace N {", "template <typename T> class C : public B<T> {",
        "public:", "  C() = default;", "  virtual int f(int x) const = 0;", "  enum E { a, b = 2, c };",
        "};", "}", "extern \"C\" {", "void h(void);", "}", "struct S { int a; } s1, s2;",
        "typedef struct { int x; } T;", "int main(int argc, char** argv) {", "  auto l = [&](int q) { return q; };",
        "  if (argc > 1) { goto out; }", "  switch (argc) { case 1: break; default: ; }", "out:",
        "  for (int i = 0; i < 3; ++i) { printf(\"%d\\n\", i); }", "  return 0;", "}",
        "@interface I : NSObject", "- (int)m:(int)x;", "@end", "function js(a) { return function () {}; }",
        "$v = array(1, 2); if ($a): echo 1; endif;", "public class K<T> where T : new() { int P { get; set; } }",
    };
}

// Random soups of C-family tokens and damaged real-looking files end, leave a consistent list and
// leak nothing.
TEST_F(ParCBreak, SoupsAndDamagedFilesParseToConsistentLists)
{
    const char* const rgtok[] = {"{", "}", "(", ")", "[", "]", ";", ",", ":", "::", "<", ">", "=", "*", "&",
                                 "#if 1", "#endif", "#else", "#define", "\"", "'", "/*", "*/", "//", "\\",
                                 "class", "struct", "enum", "namespace", "template", "typedef", "operator",
                                 "int", "void", "x", "y", "if", "else", "for", "case", "default", "return",
                                 "@interface", "@end", "-(", "function", "=>", "$a", "extern \"C\"", "using",
                                 "new", "delete", "~", "...", "const", "where", "get", "set", "lambda", "0x1F"};
    uint32_t seed = 77;
    std::vector<std::string> src = MixedSource();
    for (int ilang : rgilangC) {
        for (int trial = 0; trial < 30; ++trial) {
            std::vector<std::string> lines;
            // Even trials build lines from loose tokens, odd ones damage the mixed source.
            if (trial % 2 == 0) {
                int cLines = 1 + NextRand(seed) % 60;
                for (int l = 0; l < cLines; ++l) {
                    std::string s;
                    int cTok = NextRand(seed) % 12;
                    // Leaves out the space about one time in three, so neighbouring tokens can
                    // fuse into new ones, such as "/" marks running into a name or "class" into
                    // "x".
                    for (int k = 0; k < cTok; ++k)
                        s += std::string(rgtok[NextRand(seed) % std::size(rgtok)]) + (NextRand(seed) % 3 ? " " : "");
                    lines.push_back(s);
                }
            } else {
                lines = src;
                int cDamage = 1 + NextRand(seed) % 8;
                for (int d = 0; d < cDamage; ++d) {
                    // Drawn again for every hit, as the number of lines can grow in between.
                    size_t il = NextRand(seed) % lines.size();
                    std::string& s = lines[il];
                    size_t ich = s.empty() ? 0 : NextRand(seed) % s.size();
                    switch (NextRand(seed) % 5) {
                    case 0: if (!s.empty()) s.erase(ich, 1 + NextRand(seed) % 4); break;
                    // The literal holds 11 characters, matching the modulus, so its terminator is
                    // not picked.
                    case 1: s.insert(ich, 1, "{}()[]\"'/*\\"[NextRand(seed) % 11]); break;
                    case 2: s.insert(ich, 1, '\0'); break;
                    // Fills the line with letters from ich on; cutting back to 4092 bytes then
                    // drops the text that stood behind that point.
                    case 3: s.insert(ich, std::string(4092, 'a')); s.resize(4092); break;
                    default: break;
                    }
                    // An inserted character can take a line that is already full to 4093 bytes.
                    if (s.size() > 4092)
                        s.resize(4092);
                    // Comes last because inserting into the vector may move its strings and leave
                    // the reference s dangling.
                    if (NextRand(seed) % 4 == 0)
                        lines.insert(lines.begin() + il, "{");
                }
            }
            std::string where = std::to_string(ilang) + "/" + std::to_string(trial);
            Parse(lines, ilang);
            ErcClear();
            CheckTree(ptgl, 0, where);
        }
    }
}

// Deep nesting of every kind, "#if" past the tracked levels, and a long file with a body that
// never closes.
TEST_F(ParCBreak, DeepAndLongFilesEnd)
{
    std::vector<std::vector<std::string>> files;
    files.push_back(std::vector<std::string>(3000, "{"));
    files.push_back({"void f() {", std::string(4092, '('), std::string(4092, '{'), "}"});
    // The three lines hold 4090, 4092 and 4092 bytes: open brackets, quotes and NUL bytes, none of
    // them balanced by a closing bracket.
    files.push_back({"int a[] = " + std::string(4080, '['), std::string(4092, '\"'), std::string(4092, '\0')});
    std::vector<std::string> v;
    // 70 nested conditions, all closed again, with one declaration at the deepest point and one
    // after the last "#endif".
    for (int i = 0; i < 70; ++i)
        v.push_back("#if X" + std::to_string(i));
    v.push_back("int mid;");
    for (int i = 0; i < 70; ++i)
        v.push_back("#endif");
    v.push_back("int after;");
    files.push_back(v);
    v = {"class A {"};
    for (int i = 0; i < 200; ++i)
        v.push_back("struct S" + std::to_string(i) + " {");
    files.push_back(v);
    v = {"void body() {"};
    // Every third line opens a brace that is not closed, 3667 in all, so "int tail;" still lies
    // inside the body.
    for (int i = 0; i < 11000; ++i)
        v.push_back(i % 3 ? "  x = y(" + std::to_string(i) + ");" : "  if (x) { y(); ");
    v.push_back("int tail;");
    files.push_back(v);
    v.clear();
    for (int i = 0; i < 300; ++i)
        v.push_back("namespace n" + std::to_string(i) + " {");
    files.push_back(v);
    for (int ilang : rgilangC) {
        for (size_t i = 0; i < files.size(); ++i) {
            std::string where = std::to_string(ilang) + "/" + std::to_string(i);
            Parse(files[i], ilang);
            ErcClear();
            CheckTree(ptgl, 0, where);
        }
    }
}

// A failure at each allocation of a mixed file's parse leaves a consistent list and no leak.
TEST_F(ParCBreak, AnAllocationFailureAnywhereInAParse)
{
    std::vector<std::string> src = MixedSource();
    for (int ilang : {3, 14, 21}) {
        // Tries the first 400 failure points one by one and the later ones in steps of 9, to keep
        // the run time down.
        for (int n = 0; n < 1500; n += n < 400 ? 1 : 9) {
            std::string where = std::to_string(ilang) + "/" + std::to_string(n);
            FreeTgl(ptgl);
            ptgl = nullptr;
            doc = PdocOfRawLines(src);
            ASSERT_TRUE(doc);
            Lang* plang = PlangInSlot(ilang);
            BindDoc(doc.get(), plang);
            ptgl = TglNew(doc.get());
            ASSERT_TRUE(ptgl);
            // Set only after the document and the empty list exist, so the failure falls into the
            // prescan or the parse.
            SetHeapFailCountdown(n, 1);
            plang->PreScan(doc.get(), 0, 0, doc->cln - 1, 0, false);
            plang->ParseFile(ptgl, doc.get(), 0, 0, doc->cln - 1, 4096, false);
            // Switched off before the walk, so that the checks run on a working heap.
            SetHeapFailCountdown(0, 0);
            ErcClear();
            CheckTree(ptgl, 0, where);
        }
    }
}

}  // namespace

namespace {

// The entries of a list and their children, "name/depth" in order.
void Flatten(const Tgl* ptgl, int depth, std::vector<std::string>* pout)
{
    // Each entry is followed directly by its children. With the depth in the string, an entry that
    // slipped to another level makes the comparison fail although its name is unchanged.
    for (int i = 0; i < CTgle(ptgl); ++i) {
        const Tgle* pe = PtgleAt(ptgl, i);
        pout->push_back(std::string(pe->rgchName, pe->cchName) + "/" + std::to_string(depth));
        if (FTglChild(pe->child))
            Flatten(pe->child, depth + 1, pout);
    }
}

// A document parse that ran short of memory anywhere, once (the reserve goes and the second try
// succeeds), twice or for good, either gives the whole list or fails with "Low Memory" pending
// and the old list in place: never a list cut short or an "Internal Error" entry passed off as
// the file's.
TEST_F(ParCBreak, ADocumentParseShortOfMemoryFailsWithLowMemory)
{
    std::vector<std::string> src = MixedSource();
    for (int ilang : {3, 14}) {
        doc = PdocOfRawLines(src);
        ASSERT_TRUE(doc);
        BindDoc(doc.get(), PlangInSlot(ilang));
        // The first parse runs without failures and supplies the list that later successful ones
        // must equal.
        ASSERT_TRUE(FEnsureDocParsed(doc.get(), false, false));
        std::vector<std::string> whole;
        Flatten(doc->tgl, 0, &whole);
        // Makes sure the reference is a real list; otherwise a short or empty one would be
        // accepted as whole.
        ASSERT_GT(whole.size(), 10u);
        for (int cFail : {1, 2, 1000000}) {
            int cFailed = 0;
            for (int n = 0; n < 5000; n += n < 600 ? 1 : 7) {
                SCOPED_TRACE(testing::Message() << ilang << ": " << cFail << " failures after " << n);
                // Marks the list as out of date, so the call below has to parse again instead of
                // keeping it.
                TglSetState(doc->tgl, tglStaleState);
                Tgl* ptglOld = doc->tgl;
                const int32_t cFailures = CHeapFailures();
                ErcClear();
                SetHeapFailCountdown(n, cFail);
                const bool f = FEnsureDocParsed(doc.get(), false, false);
                // True if a failure was counted or the reserve has been used up. It must be read
                // before FHeapReserve below, which would hide the second sign.
                const bool fHit = CHeapFailures() != cFailures || !FHeapReserveHeld();
                SetHeapFailCountdown(0, 0);
                char szErr[256];
                // The text has to be fetched before ErcClear discards the pending error.
                FGetErcText(szErr, sizeof szErr);
                ErcClear();
                FHeapReserve();
                if (f) {
                    std::vector<std::string> got;
                    Flatten(doc->tgl, 0, &got);
                    ASSERT_EQ(got, whole);
                } else {
                    ++cFailed;
                    EXPECT_STREQ(szErr, "Low Memory");
                    // A failed parse must leave the very same list object in place, not an equal
                    // copy.
                    EXPECT_EQ(doc->tgl, ptglOld);
                }
                SetParseFailure(doc.get(), nullptr);
                // This run finished before its failure point was reached, so larger values of n
                // would test nothing new.
                if (!fHit)
                    break;
            }
            // Even a single failure has to make some run fail, which shows that the error path
            // above was really taken.
            EXPECT_GT(cFailed, 0) << ilang << " " << cFail;
        }
        // This list belongs to the document, not to the fixture's ptgl, so TearDown would not free
        // it; it goes here, and the pointer is cleared before the document is released.
        FreeTgl(doc->tgl);
        doc->tgl = nullptr;
        doc.reset();
    }
}

}  // namespace
