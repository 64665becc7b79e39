// findkey.h: keyword expressions: words joined by AND, OR, NOT, BEFORE/AFTER and parentheses,
// parsed into a postfix term list that the word index and the span search evaluate.
#pragma once
#include "lang/tok.h"
#include <cstdint>
#include <string>
#include <vector>

class REX;

enum : int32_t { kopTerm = 0, kopNot = 1, kopAnd = 2, kopOr = 3, kopOrder = 4 };

constexpr uint32_t fkeyCase = 0x2;       // the term is matched case-sensitively
constexpr uint32_t fkeyRegex = 0x4;      // the term is a regular expression
constexpr uint32_t fkeyFragment = 0x20;  // the term is one word fragment

constexpr int cKeyStackMax = 1000;

struct KeyTerm {
    std::string text;     // the term; "BEFORE" or "AFTER" for the order operation, else empty
    int32_t  op;          // kop*
    uint32_t flags;       // fkey*
    REX*     prex;        // the compiled term (owned), null for an operator
    uint32_t hash;        // WordHash of the text, wordHashNone when none
    bool     fValue;      // the last evaluation's result
};

// The postfix list; the terms' patterns are freed with it.
struct KeyTerms {
    std::vector<KeyTerm> rg;
    KeyTerms() = default;
    KeyTerms(const KeyTerms&) = delete;
    KeyTerms& operator=(const KeyTerms&) = delete;
    ~KeyTerms() { Clear(); }
    void Clear();
};

// The tokenizer of keyword expressions: TOK's character scanner plus the list it fills.
class STOK : public TOK {
public:
    KeyTerms* pterms = nullptr;
    bool fVariations = false;
    bool fCaseSensitive = false;
    bool fFragments = false;
};

// A run of consecutive document lines in which the expression holds.
struct KeyRun {
    int32_t lnFirst, lnLast;
};

// 1 with the postfix list in *pterms; 0 after the alert "Error in keyword expression: %s".
int ParseKeywordExpression(const char* szExpression, KeyTerms* pterms, bool fVariations, bool fCaseSensitive,
                           bool fFragments);

// The postfix list over the terms' fValue: true when every value left is true (none: false).
// fMayMatch evaluates for a whole file rather than a span: a NOT is true, as is a list that
// cannot be evaluated.
bool FEvalKeyTerms(const KeyTerms* pterms, bool fMayMatch = false);

struct SearchRun;
struct Doc;
// The runs of [lnFirst, lnEnd) of the document where the run's expression holds: lines on which
// a term matches are marked, spans of nearby marks (LinesOfContext) formed, and the expression
// evaluated over each span's marked lines. BEFORE and AFTER hold their order: some line of the
// left operand before (after) some line of the right one. False on low memory or when
// interrupted.
bool FKeywordRuns(SearchRun* prun, Doc* pdoc, int32_t lnFirst, int32_t lnEnd, std::vector<KeyRun>* pruns);
