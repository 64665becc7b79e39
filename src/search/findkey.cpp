// findkey.cpp: parsing keyword expressions into the postfix term list, English word variations,
// the list's evaluation and the keyword run's set-up.
#include "search/findkey.h"
#include "doc/doc.h"
#include "doc/doclines.h"
#include "search/find.h"
#include "search/wordidx.h"
#include "toolbox/dlgalert.h"
#include "toolbox/erc.h"
#include "toolbox/rex.h"
#include "toolbox/syllable.h"
#include <cctype>
#include <cstring>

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
    if (s.size() < cch)
        return false;
    for (size_t i = 0; i < cch; ++i)
        if (tolower((unsigned char)s[s.size() - cch + i]) != szSuffix[i])
            return false;
    return true;
}

class KeyParser {
public:
    explicit KeyParser(STOK* ptokIn) : ptok(ptokIn) {}
    bool FExpression();

private:
    STOK* ptok;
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
        return FPeek(&s) && s.size() == strlen(szWord) && !_stricmp(s.c_str(), szWord);
    }
    void Take() { ptok->FNextToken(st); }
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
    if (text.empty())
        return false;
    bool fRegex = (flags & fkeyRegex) != 0;
    if (ptok->fFragments && !fRegex) {
        static SyllableSet set;
        if (SplitIntoSyllables(text.c_str(), &set) == 1)
            flags |= fkeyFragment;
    }
    // A regular expression names no one word: the index cannot rule a file out for it.
    uint32_t hash = fRegex ? wordHashNone : WordHash(text.data(), text.data() + text.size());
    REX* prex = nullptr;
    int32_t rexType = fRegex ? ValidRexType(PsearchOptions(SearchKind::SearchProject)->RegexType) : rexOwn;
    if (FNewRex(rexType, text.c_str(), fRegex, !(flags & fkeyCase), true, &prex) != 1)
        return false;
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
    while (FPeek(&s)) {
        if (s == ")")
            return false;
        if (!FOrdered())
            return false;
        AddOp(kopAnd);
    }
    return ptok->szError == nullptr || ptok->szError == szTokEof;
}

bool KeyParser::FOrdered()
{
    if (!FOr())
        return false;
    while (FPeekWord("BEFORE") || FPeekWord("AFTER")) {
        Take();
        if (!FOr())
            return false;
        AddOp(kopOrder);
    }
    return true;
}

bool KeyParser::FOr()
{
    if (!FAnd())
        return false;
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
        if (!FOrdered() || !FPeek(&s) || s != ")")
            return false;
        Take();
        return true;
    }
    if (s == "!" || s == "-" || FPeekWord("NOT")) {
        Take();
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
    if (s == "=" || s == "?") {
        flags |= s == "=" ? fkeyCase : fkeyRegex;
        Take();
        if (!FPeek(&s))
            return false;
    }
    if (s == "(" || s == ")")
        return false;
    Take();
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
        delete ptok;
    }
    DocFree(pdoc, true);
    if (!fOk) {
        pterms->Clear();
        ErcClear();
        AlertWarning(szKeyExprError, szExpression ? szExpression : "");
        return 0;
    }
    return 1;
}

bool FEvalKeyTerms(const KeyTerms* pterms, bool fMayMatch)
{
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
            if (c < 2)
                return fMayMatch;
            rgf[c - 2] = t.op == kopAnd ? rgf[c - 2] && rgf[c - 1] : rgf[c - 2] || rgf[c - 1];
            --c;
            break;
        default:
            break;
        }
    }
    if (c == 0)
        return fMayMatch;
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
    pterms = ptermsIn;
    wordHash = wordHashNone;
    grf &= ~(fSearchOneWord | fSearchLexFilter);
    if (opt.SkipComments || opt.OnlyComments || opt.SkipStrings || opt.SkipDeadCode)
        grf |= fSearchLexFilter;
    if (pterms)
        for (const KeyTerm& t : pterms->rg)
            if (t.op == kopTerm && t.hash != wordHashNone)
                grf |= fSearchOneWord;
    return (grf & fSearchLexFilter) ? 1 : 0;
}
