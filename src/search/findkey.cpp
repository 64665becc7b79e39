// findkey.cpp: parsing keyword expressions into the postfix term list, English word variations,
// the list's evaluation and the keyword run's set-up.
#include "search/findkey.h"
#include "doc/doc.h"
#include "doc/docfetch.h"
#include "doc/doclines.h"
#include "lang/tokline.h"
#include "toolbox/util.h"
#include <algorithm>
#include "search/find.h"
#include "search/wordidx.h"
#include "toolbox/dlgalert.h"
#include "toolbox/erc.h"
#include "toolbox/rex.h"
#include "toolbox/syllable.h"
#include <cctype>
#include <cstring>

// Turns a keyword expression into a postfix list of terms and operators, then finds the line
// ranges where it holds. ParseKeywordExpression runs the recursive-descent KeyParser over a
// scratch document, each method emitting its operands before their operator.
// SearchRun::SetupKeywords stores the list in a run, and FKeywordRuns marks matching lines, groups
// nearby marks into spans and has FEvalSpan evaluate the list over each. FEvalKeyTerms evaluates
// the same list from values already stored in the terms. The list owns its compiled patterns, and
// static buffers serve the evaluators and the line reader, so calls must not overlap.
void KeyTerms::Clear()
{
    for (KeyTerm& t : rg)
        delete t.prex;
    rg.clear();
}

namespace {

const char szKeyExprError[] = "Error in keyword expression: %s";

// Errors end the parse: the tokenizer's callback stops every read.
int KeyTokError(TOK*, const char*) { return 0; }

bool FEndsWith(const std::string& s, const char* szSuffix)
{
    size_t cch = strlen(szSuffix);
    // Without this test the index below would wrap, since the sizes are unsigned.
    if (s.size() < cch)
        return false;
    // Only the word's side is lowered, so the suffix must be given in lower case.
    for (size_t i = 0; i < cch; ++i)
        if (tolower((unsigned char)s[s.size() - cch + i]) != szSuffix[i])
            return false;
    return true;
}

// One method per precedence level. From loosest to tightest: words side by side (an AND),
// BEFORE/AFTER, OR, AND, NOT, then a single word or parentheses. Every method returns false on a
// syntax error and may leave terms behind, which ParseKeywordExpression clears.
class KeyParser {
public:
    explicit KeyParser(STOK* ptokIn) : ptok(ptokIn) {}
    bool FExpression();

private:
    STOK* ptok;
    // Holds a length-prefixed token: st[0] is the byte count, the text follows. Each peek or take
    // overwrites it, so callers work on the copy FPeek makes.
    unsigned char st[258];

    // The next token as text, without taking it; false at the end.
    bool FPeek(std::string* ps)
    {
        if (!ptok->FPeekToken(st) || st[0] == 0)
            return false;
        ps->assign((const char*)st + 1, st[0]);
        return true;
    }
    bool FPeekWord(const char* szWord)
    {
        std::string s;
        // Operator words match without regard to case. A quoted "or" still carries its quotes
        // here, so it does not match and becomes a term.
        return FPeek(&s) && s.size() == strlen(szWord) && !_stricmp(s.c_str(), szWord);
    }
    void Take() { ptok->FNextToken(st); }
    // An operator has no pattern and no hash, so SetupKeywords passes over it when it looks for
    // hashed words.
    void AddOp(int32_t op) { ptok->pterms->rg.push_back({std::string(), op, 0, nullptr, wordHashNone, false}); }
    bool FAddTerm(const std::string& text, uint32_t flags);
    bool FAddTermWithVariations(const std::string& text, uint32_t flags);
    bool FOrdered();
    bool FOr();
    bool FAnd();
    bool FFactor();
    bool FWord();
};

bool KeyParser::FAddTerm(const std::string& text, uint32_t flags)
{
    // An empty term fails the whole parse; a pair of quotes with nothing between them ends up
    // here.
    if (text.empty())
        return false;
    bool fRegex = (flags & fkeyRegex) != 0;
    if (ptok->fFragments && !fRegex) {
        static SyllableSet set;
        // Only a term that is itself a single fragment is matched by fragments; a term that splits
        // into several goes through its compiled pattern.
        if (SplitIntoSyllables(text.c_str(), &set) == 1)
            flags |= fkeyFragment;
    }
    // A regular expression names no one word: the index cannot rule a file out for it.
    uint32_t hash = fRegex ? wordHashNone : WordHash(text.data(), text.data() + text.size());
    REX* prex = nullptr;
    int32_t rexType = fRegex ? ValidRexType(PsearchOptions(SearchKind::SearchProject)->RegexType) : rexOwn;
    if (FNewRex(rexType, text.c_str(), fRegex, !(flags & fkeyCase), true, &prex) != 1)
        return false;
    // From here the list owns prex, and KeyTerms::Clear deletes it.
    ptok->pterms->rg.push_back({text, kopTerm, flags, prex, hash, false});
    return true;
}

// The term, then each English variation OR-ed to it.
bool KeyParser::FAddTermWithVariations(const std::string& w, uint32_t flags)
{
    if (!FAddTerm(w, flags))
        return false;
    if (!ptok->fVariations || (flags & fkeyRegex) || w.empty())
        return true;
    // Words that already look inflected get no variations: "files" stops at "es", "parsing" at
    // "ing". The excepted endings are not treated as plurals, so "class" and "status" go on to the
    // forms below.
    if (FEndsWith(w, "ies")) {
        if (!FEndsWith(w, "aies") && !FEndsWith(w, "eies"))
            return true;
    } else if (FEndsWith(w, "es")) {
        if (!FEndsWith(w, "aes") && !FEndsWith(w, "ees") && !FEndsWith(w, "oes"))
            return true;
    } else if (FEndsWith(w, "s")) {
        if (!FEndsWith(w, "us") && !FEndsWith(w, "ss"))
            return true;
    } else if (FEndsWith(w, "ing")) {
        return true;
    }
    char chLast = w.back();
    // The last letter alone decides the case of the suffix: "PARSE" gives "PARSED", "Parse" gives
    // "Parsed".
    bool fUpper = isupper((unsigned char)chLast) != 0;
    auto sfx = [&](const char* sz) {
        std::string s(sz);
        if (fUpper)
            for (char& c : s)
                c = (char)toupper((unsigned char)c);
        return s;
    };
    std::string stem = w.substr(0, w.size() - 1);
    std::vector<std::string> forms;
    // Examples: "parse" gives parsed, parses, parsing; "copy" gives copying, copies, copied;
    // "search" gives searches, searched, searching.
    switch (tolower((unsigned char)chLast)) {
    case 'e':
        forms = {w + sfx("d"), w + sfx("s"), stem + sfx("ing")};
        break;
    case 'y':
        forms = {w + sfx("ing"), stem + sfx("ies"), stem + sfx("ied")};
        break;
    default:
        if (FEndsWith(w, "ch"))
            forms = {w + sfx("es"), w + sfx("ed"), w + sfx("ing")};
        else
            forms = {w + sfx("s"), w + sfx("ed"), w + sfx("ing")};
        break;
    }
    // Each form is followed at once by its OR, as in: parse parsed OR parses OR parsing OR. The
    // group therefore leaves one value on the evaluation stack, and the caller can treat it as a
    // single operand.
    for (const std::string& f : forms) {
        if (!FAddTerm(f, flags))
            return false;
        AddOp(kopOr);
    }
    return true;
}

bool KeyParser::FExpression()
{
    if (!FOrdered())
        return false;
    std::string s;
    // Words side by side are joined by AND after everything else: "a b OR c" becomes a b c OR AND.
    while (FPeek(&s)) {
        // A closing parenthesis seen here has no opening one, since FFactor takes those that
        // match.
        if (s == ")")
            return false;
        if (!FOrdered())
            return false;
        AddOp(kopAnd);
    }
    // FPeek returns false both at the end of the text and on a token error; szError tells the two
    // apart.
    return ptok->szError == nullptr || ptok->szError == szTokEof;
}

bool KeyParser::FOrdered()
{
    if (!FOr())
        return false;
    while (FPeekWord("BEFORE") || FPeekWord("AFTER")) {
        // The word must be read before Take, which moves on to the right operand.
        bool fAfter = FPeekWord("AFTER");
        Take();
        if (!FOr())
            return false;
        AddOp(kopOrder);
        // Both directions share kopOrder, and FEvalSpan tells them apart by this text.
        ptok->pterms->rg.back().text = fAfter ? "AFTER" : "BEFORE";
    }
    return true;
}

bool KeyParser::FOr()
{
    if (!FAnd())
        return false;
    // Operators of one level group from the left, and FAnd binds tighter: "a OR b AND c" becomes a
    // b c AND OR.
    while (FPeekWord("OR")) {
        Take();
        if (!FAnd())
            return false;
        AddOp(kopOr);
    }
    return true;
}

bool KeyParser::FAnd()
{
    if (!FFactor())
        return false;
    while (FPeekWord("AND") || FPeekWord("+")) {
        Take();
        if (!FFactor())
            return false;
        AddOp(kopAnd);
    }
    return true;
}

bool KeyParser::FFactor()
{
    std::string s;
    if (!FPeek(&s))
        return false;
    if (s == "(") {
        Take();
        // FOrdered does not join words side by side, so inside parentheses an operator must be
        // written between words.
        if (!FOrdered() || !FPeek(&s) || s != ")")
            return false;
        Take();
        return true;
    }
    if (s == "!" || s == "-" || FPeekWord("NOT")) {
        Take();
        // The recursion allows repeated negation and binds NOT to the next factor only: "NOT a AND
        // b" becomes a NOT b AND.
        if (!FFactor())
            return false;
        AddOp(kopNot);
        return true;
    }
    return FWord();
}

bool KeyParser::FWord()
{
    std::string s;
    uint32_t flags = 0;
    if (!FPeek(&s))
        return false;
    // A prefix applies to the one token after it: "=" makes it case-sensitive, "?" makes it a
    // regular expression.
    if (s == "=" || s == "?") {
        flags |= s == "=" ? fkeyCase : fkeyRegex;
        Take();
        if (!FPeek(&s))
            return false;
    }
    if (s == "(" || s == ")")
        return false;
    Take();
    // Quotes are stripped and imply case sensitivity, and they keep an operator word or a
    // parenthesis usable as a term.
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"') {
        s = s.substr(1, s.size() - 2);
        flags |= fkeyCase;
    }
    if (ptok->fCaseSensitive)
        flags |= fkeyCase;
    return FAddTermWithVariations(s, flags);
}

}  // namespace

int ParseKeywordExpression(const char* szExpression, KeyTerms* pterms, bool fVariations, bool fCaseSensitive,
                           bool fFragments)
{
    pterms->Clear();
    Doc* pdoc = PdocNew("$search");
    if (!pdoc)
        return 0;
    pdoc->flags |= fDocHidden | fDocScratch | fDocNoSave;
    bool fOk = false;
    if (DocSetText(pdoc, szExpression ? szExpression : "")) {
        STOK* ptok = new STOK;
        if (ptok && PtokInit(ptok, KeyTokError)) {
            ptok->pterms = pterms;
            ptok->fVariations = fVariations;
            ptok->fCaseSensitive = fCaseSensitive;
            ptok->fFragments = fFragments;
            ptok->SetSkipComments(false);
            ptok->SetDocPos(pdoc, 0, 0);
            KeyParser parser(ptok);
            fOk = parser.FExpression() && !pterms->rg.empty();
        }
        // The tokenizer was positioned in the scratch document, so it goes before the document
        // does.
        delete ptok;
    }
    DocFree(pdoc, true);
    if (!fOk) {
        // A failed parse may have added terms already; the caller must get an empty list, not half
        // an expression.
        pterms->Clear();
        ErcClear();
        AlertWarning(szKeyExprError, szExpression ? szExpression : "");
        return 0;
    }
    return 1;
}

bool FEvalKeyTerms(const KeyTerms* pterms, bool fMayMatch)
{
    // Values are pushed by terms and combined in place by operators, the result replacing the left
    // operand.
    static bool rgf[cKeyStackMax];
    int c = 0;
    for (const KeyTerm& t : pterms->rg) {
        switch (t.op) {
        case kopTerm:
            if (c >= cKeyStackMax)
                return fMayMatch;
            rgf[c++] = t.fValue;
            break;
        case kopNot:
            if (c < 1)
                return fMayMatch;
            // A word a file holds may still be missing from one of its spans.
            rgf[c - 1] = fMayMatch || !rgf[c - 1];
            break;
        case kopAnd:
        case kopOr:
        case kopOrder:   // for values alone, an order is a conjunction
            if (c < 2)
                return fMayMatch;
            rgf[c - 2] = t.op == kopOr ? rgf[c - 2] || rgf[c - 1] : rgf[c - 2] && rgf[c - 1];
            --c;
            break;
        default:
            break;
        }
    }
    if (c == 0)
        return fMayMatch;
    // Values left over are joined as by AND.
    for (int i = 0; i < c; ++i)
        if (!rgf[i])
            return false;
    return true;
}

int SearchRun::SetupKeywords(const SearchOptions* popt, const char* szExpression, KeyTerms* ptermsIn,
                             Doc* pdocResultsIn)
{
    Free();
    opt = *popt;
    opt.SearchMethod = smKeyword;
    opt.FindExactReference = 0;
    snprintf(szPattern, sizeof szPattern, "%s", szExpression ? szExpression : "");
    pdocResults = pdocResultsIn;
    clnResultsStart = pdocResults ? pdocResults->cln : 0;
    fSymbolsReady = false;
    pdocSymbols = nullptr;
    // Only the pointer is stored, so the list must outlive the run's calls to FKeywordRuns.
    pterms = ptermsIn;
    wordHash = wordHashNone;
    // Both bits are worked out afresh below, so nothing carries over from an earlier set-up.
    grf &= ~(fSearchOneWord | fSearchLexFilter);
    if (opt.SkipComments || opt.OnlyComments || opt.SkipStrings || opt.SkipDeadCode)
        grf |= fSearchLexFilter;
    if (pterms)
        for (const KeyTerm& t : pterms->rg)
            if (t.op == kopTerm && t.hash != wordHashNone)
                grf |= fSearchOneWord;
    // 1 says that lines are to be read through the comment and string filter, 0 that they are not;
    // neither is an error.
    return (grf & fSearchLexFilter) ? 1 : 0;
}

namespace {

// Bytes from 0x80 up count as word characters, so a multibyte character does not split a word.
bool FWordChar(unsigned char ch) { return isalnum(ch) || ch == '_' || ch == '$' || ch >= 0x80; }

// A fragment term: some fragment of a word of the line, at least as long, begins with it.
bool FFragmentMatches(const KeyTerm& t, const char* pch, int cch)
{
    static SyllableSet set;
    bool fCase = (t.flags & fkeyCase) != 0;
    for (int i = 0; i < cch;) {
        if (!FWordChar((unsigned char)pch[i])) {
            ++i;
            continue;
        }
        int j = i;
        while (j < cch && FWordChar((unsigned char)pch[j]))
            ++j;
        // Only the first 255 bytes of a word are split, but i moves past the whole word.
        std::string word(pch + i, (size_t)std::min(j - i, 255));
        i = j;
        SplitIntoSyllables(word.c_str(), &set);
        for (int k = 0; k < set.count; ++k) {
            const Syllable& syl = set.rgSyl[k];
            size_t cchSyl = (size_t)(syl.pchEnd - syl.pchStart);
            if (cchSyl < t.text.size())
                continue;
            bool fSame = fCase ? !memcmp(syl.pchStart, t.text.data(), t.text.size())
                               : !_strnicmp(syl.pchStart, t.text.data(), t.text.size());
            if (fSame)
                return true;
        }
    }
    return false;
}

bool FTermMatchesLine(const KeyTerm& t, bool fFragments, const char* pch, int cch)
{
    if ((t.flags & fkeyFragment) && fFragments)
        return FFragmentMatches(t, pch, cch);
    // The pattern is shared by all lines and keeps a start column, so it is set back before each
    // match.
    SetRexIch(t.prex, 0);
    return FMatchRex(t.prex, pch, cch);
}

struct EvalEntry {
    bool f;
    int32_t lnFirst, lnLast;   // the earliest and latest marked line of a true operand
};

// The postfix list over one span: each term's value is whether it matched a marked line of the
// span; the order operation asks its operands' lines to lie the right way round.
bool FEvalSpan(KeyTerms* pterms, const std::vector<std::pair<int32_t, int32_t>>& rgSpanLines)
{
    // rge[c - 1] is the latest operand; each binary operator folds two entries into one.
    static EvalEntry rge[cKeyStackMax];
    int c = 0;
    const size_t cterm = pterms->rg.size();
    for (size_t i = 0; i < cterm; ++i) {
        KeyTerm& t = pterms->rg[i];
        if (t.op == kopTerm) {
            if (c >= cKeyStackMax)
                return false;
            int32_t lnFirst = rgSpanLines[i].first, lnLast = rgSpanLines[i].second;
            // A first line of -1 means the term matched nowhere in the span.
            t.fValue = lnFirst >= 0;
            rge[c++] = {t.fValue, lnFirst, lnLast};
            continue;
        }
        if (t.op == kopNot) {
            if (c < 1)
                return false;
            // The lines need no change: a false operand's are -1 or ignored, so a negation that
            // turns true has no place in an order test.
            rge[c - 1].f = !rge[c - 1].f;
            continue;
        }
        if (c < 2)
            return false;
        EvalEntry& a = rge[c - 2];
        const EvalEntry& b = rge[c - 1];
        EvalEntry r;
        // The lines of the true operands (a negation has none).
        auto lines = [](const EvalEntry& x, const EvalEntry& y, EvalEntry* pr) {
            bool fx = x.f && x.lnFirst >= 0, fy = y.f && y.lnFirst >= 0;
            pr->lnFirst = fx && fy ? std::min(x.lnFirst, y.lnFirst) : fx ? x.lnFirst : fy ? y.lnFirst : -1;
            pr->lnLast = fx && fy ? std::max(x.lnLast, y.lnLast) : fx ? x.lnLast : fy ? y.lnLast : -1;
        };
        if (t.op == kopOr) {
            r.f = a.f || b.f;
        } else {
            r.f = a.f && b.f;
            if (t.op == kopOrder && r.f && a.lnFirst >= 0 && b.lnFirst >= 0)
                r.f = t.text == "AFTER" ? a.lnLast > b.lnFirst : a.lnFirst < b.lnLast;
        }
        lines(a, b, &r);
        // A false result must lose its lines, or a NOT above it would turn true and still carry a
        // position.
        if (!r.f)
            r.lnFirst = r.lnLast = -1;
        a = r;
        --c;
    }
    if (c == 0)
        return false;
    for (int i = 0; i < c; ++i)
        if (!rge[i].f)
            return false;
    return true;
}

}  // namespace

bool FKeywordRuns(SearchRun* prun, Doc* pdoc, int32_t lnFirst, int32_t lnEnd, std::vector<KeyRun>* pruns)
{
    pruns->clear();
    KeyTerms* pterms = prun->pterms;
    if (!pdoc || !pterms || pterms->rg.empty())
        return true;
    lnFirst = std::max(lnFirst, 0);
    lnEnd = std::min(lnEnd, pdoc->cln);
    const int32_t cln = lnEnd - lnFirst;
    const int n = std::clamp<int>(prun->opt.LinesOfContext, 1, 300);
    // With n = 10, h is 5; with n = 1 the half would be 0 and is raised to 1, so the window is the
    // line itself.
    const int h = std::clamp(n / 2, 1, 150);
    if (cln <= 0 || cln < h)
        return true;
    const bool fFragments = prun->opt.FindFragments != 0;
    const bool fInterruptible = (prun->grf & fSearchBackground) != 0;
    // 1. The marks: for each line, the terms that match it.
    std::vector<std::vector<bool>> marks((size_t)cln);
    FilteredReader rd;
    InitFilteredReader(&rd);
    const SearchOptions& o = prun->opt;
    bool fReader = (prun->grf & fSearchLexFilter) &&
                   BeginFilteredRead(pdoc, lnFirst, o.SkipComments != 0, o.OnlyComments != 0, o.SkipDeadCode != 0,
                                     o.SkipStrings != 0, false, fInterruptible, ' ', &rd);
    static Sln sln;
    bool fAny = false;
    for (int32_t lnNext = lnFirst, c = 1;; ++c) {
        int32_t ln;
        if (fReader) {
            // The reader is given a start line but no end, so the range's end is checked here.
            if (!ReadFilteredLine(&rd, &ln, &sln) || ln >= lnEnd)
                break;
        } else {
            if (lnNext >= lnEnd)
                break;
            DocFetchLine(pdoc, ln = lnNext++, &sln);
        }
        if (fInterruptible && c % 100 == 0 && FCheckInterrupt())
            return false;
        std::vector<bool>* pm = nullptr;
        for (size_t i = 0; i < pterms->rg.size(); ++i) {
            const KeyTerm& t = pterms->rg[i];
            if (t.op != kopTerm || !FTermMatchesLine(t, fFragments, sln.rgch, sln.cch))
                continue;
            if (!pm) {
                // A row is sized only on a line's first match, so an empty row means an unmarked
                // line. Rows are indexed like the postfix list, operators included, which lets
                // FEvalSpan look lines up by term index.
                pm = &marks[(size_t)(ln - lnFirst)];
                pm->assign(pterms->rg.size(), false);
            }
            (*pm)[i] = true;
            fAny = true;
        }
    }
    if (!fAny)
        return true;
    // 2. The spans: a line is in one when the n-line window ending h - 1 lines after it holds
    // enough marks; the last lines take the window that ends at the range's last line.
    std::vector<int32_t> cMarkedBefore((size_t)cln + 1, 0);
    for (int32_t i = 0; i < cln; ++i)
        cMarkedBefore[(size_t)i + 1] = cMarkedBefore[(size_t)i] + (marks[(size_t)i].empty() ? 0 : 1);
    // When one mark in n lines reaches 2 percent, one mark is enough; in longer windows the floor
    // of 2 percent asks for more.
    const int pctNeeded = std::max(2, PercentOf(1, n));
    auto fInSpan = [&](int32_t i) {
        int32_t iEnd = std::min(i + h - 1, cln - 1);
        int32_t iStart = std::max(iEnd - n + 1, 0);
        int cMarked = cMarkedBefore[(size_t)iEnd + 1] - cMarkedBefore[(size_t)iStart];
        return PercentOf(cMarked, n) >= pctNeeded;
    };
    // 3. Each run of span lines: the expression over its marked lines.
    std::vector<std::pair<int32_t, int32_t>> rgSpanLines(pterms->rg.size());
    for (int32_t i = 0; i < cln;) {
        if (!fInSpan(i)) {
            ++i;
            continue;
        }
        int32_t j = i;
        while (j < cln && fInSpan(j))
            ++j;
        // Lines from the previous run must not count in this one.
        std::fill(rgSpanLines.begin(), rgSpanLines.end(), std::pair<int32_t, int32_t>{-1, -1});
        for (int32_t k = i; k < j; ++k) {
            const std::vector<bool>& m = marks[(size_t)k];
            for (size_t t = 0; t < m.size(); ++t)
                if (m[t]) {
                    if (rgSpanLines[t].first < 0)
                        rgSpanLines[t].first = lnFirst + k;
                    rgSpanLines[t].second = lnFirst + k;
                }
        }
        // Both ends of a KeyRun are inclusive document lines, while j is one past the run.
        if (FEvalSpan(pterms, rgSpanLines))
            pruns->push_back({lnFirst + i, lnFirst + j - 1});
        i = j;
    }
    return true;
}
