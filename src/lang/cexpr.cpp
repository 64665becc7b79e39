// cexpr.cpp: a recursive-descent reader of C constant expressions. Arithmetic wraps in unsigned
// 64 bits so that no input can reach undefined behaviour.
#include "lang/cexpr.h"
#include "lang/cond.h"
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// The value passed up through Reader's methods. While fKnown is false, n is only a placeholder
// that lets the arithmetic go on, and it must not be taken as a result.
struct Val {
    int64_t n = 0;
    bool fKnown = true;
    // An unknown value may still be known to be true or false ("X ? 1 : 2"): 0, 1, or -1 not.
    int truth = -1;
};

// Conditions are tested through here rather than through n, so a value that is only known to be
// nonzero can still decide them.
int Truth(const Val& v) { return v.fKnown ? v.n != 0 : v.truth; }

bool FIdStart(char ch) { return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || ch == '_' || ch == '$'; }
bool FIdChar(char ch) { return FIdStart(ch) || (ch >= '0' && ch <= '9'); }
bool FBlank(char ch) { return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n' || ch == '\f' || ch == '\v'; }

// Sums, products and negations are done in uint64_t, where overflow is defined, and come back
// through here: INT64_MAX + 1 becomes INT64_MIN.
int64_t Wrap(uint64_t u) { return static_cast<int64_t>(u); }

int DigitOf(char ch, int radix)
{
    // 99 is above every radix used, so any other character, the terminator included, gives -1 and
    // ends the callers' digit loops.
    int d = ch >= '0' && ch <= '9' ? ch - '0' : ch >= 'a' && ch <= 'f' ? ch - 'a' + 10 : ch >= 'A' && ch <= 'F' ? ch - 'A' + 10 : 99;
    return d < radix ? d : -1;
}

// An integer literal with its suffix; false when the text is not one.
bool FReadNumber(const char*& p, int64_t* pn)
{
    int radix = 10;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        radix = 16;
        p += 2;
    } else if (p[0] == '0' && (p[1] == 'b' || p[1] == 'B')) {
        radix = 2;
        p += 2;
    } else if (p[0] == '0') {
        // The 0 is not skipped but read as the first digit: "0" alone gives 0 and "010" gives 8.
        // "09" stops at the 9, which the check after the suffix then refuses.
        radix = 8;
    }
    uint64_t u = 0;
    int cDigits = 0;
    for (;; ++p) {
        // A separator counts only between two digits, so 1'000 reads as 1000.
        if (*p == '\'' && cDigits > 0 && DigitOf(p[1], radix) >= 0)
            continue;   // a digit separator
        int d = DigitOf(*p, radix);
        if (d < 0)
            break;
        u = u * static_cast<uint64_t>(radix) + static_cast<uint64_t>(d);
        ++cDigits;
    }
    if (cDigits == 0 && radix != 8)
        return false;
    while (*p == 'u' || *p == 'U' || *p == 'l' || *p == 'L')
        ++p;
    if (FIdChar(*p) || *p == '.')
        return false;   // a floating number or a malformed literal
    *pn = Wrap(u);
    return true;
}

// Reads one character literal as its code: 'A', '\x41' and '\101' all give 65. An empty literal or
// one with several characters is refused. p may have moved on failure, which the caller answers
// with Bad.
bool FReadChar(const char*& p, int64_t* pn)
{
    if (*p == 'L' || *p == 'u' || *p == 'U')
        ++p;
    if (*p != '\'')
        return false;
    ++p;
    int64_t n = 0;
    if (*p == '\\') {
        ++p;
        if (*p == 0)
            return false;   // never step past the terminator
        char ch = *p++;
        switch (ch) {
        case 'n': n = '\n'; break;
        case 't': n = '\t'; break;
        case 'r': n = '\r'; break;
        case 'a': n = 7; break;
        case 'b': n = 8; break;
        case 'f': n = 12; break;
        case 'v': n = 11; break;
        case 'x': {
            int c = 0;
            // Eight digits at most keep n within 32 bits; a ninth is left standing before the
            // closing quote and fails the literal.
            for (int d; (d = DigitOf(*p, 16)) >= 0 && c < 8; ++p, ++c)
                n = n * 16 + d;
            if (c == 0)
                return false;
            break;
        }
        default:
            if (ch >= '0' && ch <= '7') {
                n = ch - '0';
                for (int c = 1, d; c < 3 && (d = DigitOf(*p, 8)) >= 0; ++p, ++c)
                    n = n * 8 + d;
            } else {
                n = static_cast<unsigned char>(ch);
            }
        }
    } else if (*p && *p != '\'') {
        n = static_cast<unsigned char>(*p++);
    } else {
        return false;
    }
    if (*p != '\'')
        return false;
    ++p;
    *pn = n;
    return true;
}

// One method per precedence level, each asking the next tighter one for its operands, from
// Conditional down to Primary, which returns to Conditional for parentheses. In "1 + 2 * 3"
// Additive takes 1, gets 6 from Multiplicative and gives 7. A Reader serves one pass: p only moves
// on and fBad is not cleared.
class Reader {
public:
    Reader(const char* sz, const Stl* stl) : p(sz), stlDefs(stl) {}
    bool fBad = false;   // no expression, or something that must not be read
    const char* p;

    Val Expr() { return Conditional(); }
    void Blanks() { while (FBlank(*p)) ++p; }
    bool FAtEnd() { Blanks(); return *p == 0; }

private:
    const Stl* stlDefs;
    int depth = 0;
    int cUnary = 0;   // nested prefix operators, bounding the recursion

    // On refusal p has moved over blanks only, so the caller can go on to try another operator at
    // the same place.
    bool FEat(const char* sz)
    {
        Blanks();
        size_t cch = strlen(sz);
        if (strncmp(p, sz, cch) != 0)
            return false;
        // "&" must not take the first half of "&&", "<" not of "<<" or "<=", and so on.
        if (cch == 1 && p[1] == p[0] && strchr("&|<>=", p[0]))
            return false;
        if (cch == 1 && p[1] == '=' && strchr("<>!=", p[0]))
            return false;
        // "<<=" and ">>=" stay unread, which leaves text behind the expression and so makes the
        // whole condition unknown.
        if (cch == 2 && (sz[0] == '<' || sz[0] == '>') && sz[1] == sz[0] && p[2] == '=')
            return false;
        p += cch;
        return true;
    }
    // fBad voids the whole reading, so the methods above need no check of their own; the value
    // returned only lets them unwind.
    Val Bad() { fBad = true; return {0, false}; }

    Val Conditional()
    {
        // Parentheses and nested "?:" both recurse through here, so this bounds the stack they
        // use. Every return path must lower depth again.
        if (++depth > 200) {
            --depth;
            return Bad();
        }
        Val c = LogOr();
        if (FEat("?")) {
            // Both branches are read whatever the condition is, since p has to get past them. A
            // syntax error in the branch not taken spoils everything, but an unknown value there
            // does not: "1 ? 2 : 1/0" is 2.
            Val a = Conditional();
            if (!FEat(":")) {
                --depth;
                return Bad();
            }
            Val b = Conditional();
            --depth;
            int t = Truth(c);
            if (t >= 0)
                return t ? a : b;
            // Either branch may be taken: only what both agree on is known.
            if (a.fKnown && b.fKnown && a.n == b.n)
                return a;
            // With X unknown, "X ? 1 : 2" has truth 1 because both branches are nonzero, while "X
            // ? 0 : 2" stays at -1.
            int ta = Truth(a);
            return {0, false, ta == Truth(b) ? ta : -1};
        }
        --depth;
        return c;
    }
    Val LogOr()
    {
        Val a = LogAnd();
        // The right side is read even when the left already decides. With X unknown, "X || 1" is
        // 1, but "X || 0" stays unknown.
        while (FEat("||")) {
            Val b = LogAnd();
            if (Truth(a) == 1 || Truth(b) == 1)
                a = {1, true};
            else if (Truth(a) == 0 && Truth(b) == 0)
                a = {0, true};
            else
                a = {0, false};
        }
        return a;
    }
    Val LogAnd()
    {
        Val a = BitOr();
        while (FEat("&&")) {
            Val b = BitOr();
            // The mirror of LogOr: one side known to be false is enough, so "X && 0" is 0 even
            // with X unknown.
            if (Truth(a) == 0 || Truth(b) == 0)
                a = {0, true};
            else if (Truth(a) == 1 && Truth(b) == 1)
                a = {1, true};
            else
                a = {0, false};
        }
        return a;
    }
    // Known only when both operands are, so the callers may compute on placeholders without
    // testing them first.
    static Val Both(Val a, Val b, int64_t n) { return {n, a.fKnown && b.fKnown}; }
    Val BitOr()
    {
        Val a = BitXor();
        while (FEat("|")) {
            Val b = BitXor();
            a = Both(a, b, a.n | b.n);
        }
        return a;
    }
    Val BitXor()
    {
        Val a = BitAnd();
        while (FEat("^")) {
            Val b = BitAnd();
            a = Both(a, b, a.n ^ b.n);
        }
        return a;
    }
    // Unlike "&&", the bitwise operators draw nothing from one known side: "X & 0" stays unknown
    // when X is.
    Val BitAnd()
    {
        Val a = Equality();
        while (FEat("&")) {
            Val b = Equality();
            a = Both(a, b, a.n & b.n);
        }
        return a;
    }
    Val Equality()
    {
        Val a = Relational();
        for (;;) {
            if (FEat("==")) {
                Val b = Relational();
                a = Both(a, b, a.n == b.n);
            } else if (FEat("!=")) {
                Val b = Relational();
                a = Both(a, b, a.n != b.n);
            } else {
                return a;
            }
        }
    }
    // The loop groups from the left, as C does: "3 > 2 > 1" compares 1 > 1 and gives 0.
    Val Relational()
    {
        Val a = Shift();
        for (;;) {
            if (FEat("<=")) {
                Val b = Shift();
                a = Both(a, b, a.n <= b.n);
            } else if (FEat(">=")) {
                Val b = Shift();
                a = Both(a, b, a.n >= b.n);
            } else if (FEat("<")) {
                Val b = Shift();
                a = Both(a, b, a.n < b.n);
            } else if (FEat(">")) {
                Val b = Shift();
                a = Both(a, b, a.n > b.n);
            } else {
                return a;
            }
        }
    }
    Val Shift()
    {
        Val a = Additive();
        for (;;) {
            bool fLeft = FEat("<<");
            if (!fLeft && !FEat(">>"))
                return a;
            Val b = Additive();
            // Shifting 64 bits by a negative count or by more than 63 is undefined in C++, so the
            // result is unknown. The loop goes on so that the rest of the text is still read.
            if (b.n < 0 || b.n > 63) {
                a = {0, false};
                continue;
            }
            // The left shift is done unsigned, so bits may drop off the top; the right shift works
            // on the signed value.
            a = Both(a, b, fLeft ? Wrap(static_cast<uint64_t>(a.n) << b.n) : a.n >> b.n);
        }
    }
    Val Additive()
    {
        Val a = Multiplicative();
        for (;;) {
            if (FEat("+")) {
                Val b = Multiplicative();
                a = Both(a, b, Wrap(static_cast<uint64_t>(a.n) + static_cast<uint64_t>(b.n)));
            } else if (FEat("-")) {
                Val b = Multiplicative();
                a = Both(a, b, Wrap(static_cast<uint64_t>(a.n) - static_cast<uint64_t>(b.n)));
            } else {
                return a;
            }
        }
    }
    Val Multiplicative()
    {
        Val a = Unary();
        for (;;) {
            char op = 0;
            if (FEat("*"))
                op = '*';
            else if (FEat("/"))
                op = '/';
            else if (FEat("%"))
                op = '%';
            else
                return a;
            Val b = Unary();
            if (op == '*') {
                a = Both(a, b, Wrap(static_cast<uint64_t>(a.n) * static_cast<uint64_t>(b.n)));
            } else if (b.n == 0 || (b.n == -1 && a.n == INT64_MIN) || !b.fKnown) {
                // This case must come before the division: a zero divisor and INT64_MIN / -1 are
                // undefined in C++, and Both would mark the result only after computing it.
                a = {0, false};
            } else {
                a = Both(a, b, op == '/' ? a.n / b.n : a.n % b.n);
            }
        }
    }
    Val Unary()
    {
        // Prefix operators recurse without passing Conditional, so depth does not see a run such
        // as "!!!!1". The destructor lowers the count on every return.
        struct Nest {
            int& c;
            ~Nest() { --c; }
        } nest{++cUnary};
        if (cUnary > 1000)
            return Bad();
        if (FEat("!")) {
            // Truth lets "!(X ? 1 : 2)" be a known 0 although the operand's value is unknown.
            int t = Truth(Unary());
            return t >= 0 ? Val{!t, true} : Val{0, false};
        }
        if (FEat("~")) {
            Val a = Unary();
            return {~a.n, a.fKnown};
        }
        if (FEat("-")) {
            Val a = Unary();
            return {Wrap(0 - static_cast<uint64_t>(a.n)), a.fKnown};
        }
        if (FEat("+"))
            return Unary();
        return Primary();
    }
    Val Primary()
    {
        Blanks();
        if (FEat("(")) {
            Val a = Conditional();
            if (!FEat(")"))
                return Bad();
            return a;
        }
        int64_t n = 0;
        if (*p >= '0' && *p <= '9') {
            if (!FReadNumber(p, &n))
                return Bad();
            return {n, true};
        }
        // The quote must directly follow the prefix letter; otherwise L, u or U begins an ordinary
        // name.
        if (*p == '\'' || ((*p == 'L' || *p == 'u' || *p == 'U') && p[1] == '\'')) {
            if (!FReadChar(p, &n))
                return Bad();
            return {n, true};
        }
        if (!FIdStart(*p))
            return Bad();
        char szName[256];
        ReadName(szName);
        // Must be tested before the check for a call below, which would refuse "defined(X)".
        if (strcmp(szName, "defined") == 0) {
            bool fParen = FEat("(");
            Blanks();
            if (!FIdStart(*p))
                return Bad();
            ReadName(szName);
            if (fParen && !FEat(")"))
                return Bad();
            return Defined(szName);
        }
        Blanks();
        if (*p == '(')
            return Bad();   // a call: never run
        return ValueOf(szName);
    }
    void ReadName(char* szName)
    {
        int cch = 0;
        while (FIdChar(*p)) {
            // Characters past 255 are dropped, but p still passes the whole name, so reading
            // resumes behind it. The caller's buffer must hold 256 bytes.
            if (cch < 255)
                szName[cch++] = *p;
            ++p;
        }
        szName[cch] = 0;
    }
    // A name with the value 0 counts as not defined. One without a value is unknown, so neither
    // "defined(X)" nor "!defined(X)" holds for it.
    Val Defined(const char* szName)
    {
        char szValue[256];
        if (!FCondValue(stlDefs, szName, szValue))
            return {0, false};
        return {strtoll(szValue, nullptr, 10) != 0, true};
    }
    // The value must be a single integer literal with an optional sign and blanks around it: " -5
    // " gives -5, "1+1" is unknown. Failure here does not set fBad, so "X || 1" can still be
    // decided. "true" and "false" are answered before the set is asked.
    Val ValueOf(const char* szName)
    {
        char szValue[256];
        if (strcmp(szName, "true") == 0)
            return {1, true};
        if (strcmp(szName, "false") == 0)
            return {0, true};
        if (!FCondValue(stlDefs, szName, szValue))
            return {0, false};
        const char* q = szValue;
        while (FBlank(*q))
            ++q;
        bool fMinus = *q == '-';
        if (fMinus || *q == '+')
            ++q;
        int64_t n = 0;
        if (!(*q >= '0' && *q <= '9') || !FReadNumber(q, &n))
            return {0, false};
        while (FBlank(*q))
            ++q;
        if (*q)
            return {0, false};
        return {fMinus ? Wrap(0 - static_cast<uint64_t>(n)) : n, true};
    }
};

}  // namespace

int EvalCondExpr(const char* szExpr, const Stl* stlDefs)
{
    if (!szExpr)
        return condUnknown;
    Reader rd(szExpr, stlDefs);
    Val v = rd.Expr();
    int t = Truth(v);
    // FAtEnd makes sense only after Expr has run: in "1 2" the leftover 2 voids the value already
    // read.
    if (rd.fBad || !rd.FAtEnd() || t < 0)
        return condUnknown;
    return t ? condTrue : condFalse;
}

int EvalPreprocCondition(const char* szDirective, const Stl* stlDefs)
{
    if (!szDirective)
        return condUnknown;
    const char* p = szDirective;
    while (FBlank(*p))
        ++p;
    const char* pWord = p;
    while (FIdChar(*p))
        ++p;
    size_t cchWord = static_cast<size_t>(p - pWord);
    // Compares the length too, so "ifdefs" is not taken for "ifdef". The word ends at the first
    // character that cannot be in a name, so "if(X)" works without a blank.
    auto fWord = [&](const char* sz) { return cchWord == strlen(sz) && strncmp(pWord, sz, cchWord) == 0; };
    if (fWord("ifdef") || fWord("ifndef")) {
        bool fNot = fWord("ifndef");
        while (FBlank(*p))
            ++p;
        const char* pName = p;
        while (FIdChar(*p))
            ++p;
        char szName[256];
        size_t cch = static_cast<size_t>(p - pName);
        while (FBlank(*p))
            ++p;
        // Only blanks may follow the name; any other text, or a name too long for the buffer,
        // gives condUnknown.
        if (cch > 0 && cch < sizeof(szName) && FIdStart(*pName) && *p == 0) {
            memcpy(szName, pName, cch);
            szName[cch] = 0;
            char szValue[256];
            if (!FCondValue(stlDefs, szName, szValue))
                return condUnknown;
            // Same rule as Reader::Defined: with the value 0, "ifdef" is false and "ifndef" true.
            bool fNonZero = strtoll(szValue, nullptr, 10) != 0;
            return (fNot ? !fNonZero : fNonZero) ? condTrue : condFalse;
        }
        return condUnknown;
    }
    if (fWord("if") || fWord("elif"))
        return EvalCondExpr(p, stlDefs);
    return condUnknown;
}
