// langperl.cpp: "Perl Language". Perl's quoting operators may take almost any delimiter, may have
// two parts and may run over several lines: the scanner keeps the open construct's kind and
// delimiter in the lexer state. POD blocks and the data section after "__END__" are marked by the
// pre-scan; a small statement parser finds subroutines and declared variables.
#include "doc/docfetch.h"
#include "doc/doclang.h"
#include "lang/ctoken.h"
#include "lang/dlex.h"
#include "lang/langbase.h"
#include "lang/parc.h"
#include "lang/parcread.h"
#include "lang/tokline.h"
#include "display/style.h"
#include "toolbox/util.h"
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

namespace {

#define PERL_FUNCTIONS                                                                                          \
    "abs", "accept", "alarm", "atan2", "bind", "binmode", "bless", "caller", "chdir", "chmod", "chomp", "chop",  \
        "chown", "chr", "chroot", "close", "closedir", "connect", "continue", "cos", "crypt", "dbmclose",       \
        "dbmopen", "defined", "delete", "die", "do", "dump", "each", "else", "elsif", "endgrent", "endhostent", \
        "endnetent", "endprotoent", "endpwent", "endservent", "eof", "eval", "exec", "exists", "exit", "exp",  \
        "fcntl", "fileno", "flock", "for", "foreach", "fork", "format", "formline", "getc", "getgrent",         \
        "getgrgid", "getgrnam", "gethostbyaddr", "gethostbyname", "gethostent", "getlogin", "getnetbyaddr",    \
        "getnetbyname", "getnetent", "getpeername", "getpgrp", "getppid", "getpriority", "getprotobyname",     \
        "getprotobynumber", "getprotoent", "getpwent", "getpwnam", "getpwuid", "getservbyname",                \
        "getservbyport", "getservent", "getsockname", "getsockopt", "glob", "gmtime", "goto", "grep", "hex",   \
        "if", "import", "int", "ioctl", "join", "keys", "kill", "last", "lc", "lcfirst", "length", "link",     \
        "listen", "local", "localtime", "log", "lstat", "map", "mkdir", "msgctl", "msgget", "msgrcv",          \
        "msgsnd", "my", "next", "no", "oct", "open", "opendir", "ord", "pack", "package", "pipe", "pop", "pos", \
        "print", "printf", "prototype", "push", "quotemeta", "qw", "qx", "rand", "read", "readdir",           \
        "readlink", "recv", "redo", "ref", "rename", "require", "reset", "return", "reverse", "rewinddir",     \
        "rindex", "rmdir", "scalar", "seek", "seekdir", "select", "semctl", "semget", "semop", "send",         \
        "setgrent", "sethostent", "setnetent", "setpgrp", "setpriority", "setprotoent", "setpwent",            \
        "setservent", "setsockopt", "shift", "shmctl", "shmget", "shmread", "shmwrite", "shutdown", "sin",     \
        "sleep", "socket", "socketpair", "sort", "splice", "split", "sprintf", "sqrt", "srand", "stat",        \
        "study", "sub", "substr", "symlink", "syscall", "sysread", "system", "syswrite", "tell", "telldir",    \
        "tie", "time", "times", "tr", "truncate", "uc", "ucfirst", "umask", "undef", "unlink", "unpack",       \
        "unshift", "until", "unless", "untie", "use", "utime", "values", "vec", "wait", "waitpid",             \
        "wantarray", "warn", "while", "write"

// The eight delimiters must stay first and in front of the words: the keyword table below gives
// them their own class and starts copying words at index 8.
const char* const rgszPerlReserved[] = {"(", ")", "{", "}", "[", "]", ",", ";", PERL_FUNCTIONS};

bool FPerlControl(const char* sz)
{
    static const char* const rgsz[] = {"continue", "die",   "do",     "dump", "exit",  "goto",  "last",
                                       "next",     "redo",  "return", "sub",  "use",   "until", "unless",
                                       "for",      "while", "if",     "else", "elsif", "foreach"};
    for (const char* s : rgsz)
        if (strcmp(s, sz) == 0)
            return true;
    return false;
}

// The keyword table: delimiters, the word operators, control words and every other reserved word
// as a keyword, with "our".
struct PerlKeywords {
    // The size is the exact sum of what the constructor writes: 8 delimiters, 7 word operators,
    // the reserved words without their 8 delimiters, and "our". A word added to one of the
    // constructor's own lists needs the same change here, or the writes run past the array.
    KeywordPair rg[8 + 7 + std::size(rgszPerlReserved) - 8 + 1];
    int c = 0;
    PerlKeywords()
    {
        for (const char* sz : {"(", ")", "{", "}", "[", "]", ",", ";"})
            rg[c++] = {sz, 3};
        for (const char* sz : {"lt", "gt", "le", "ge", "eq", "ne", "cmp"})
            rg[c++] = {sz, 2};
        // Starts at 8 because the delimiters were entered above with class 3. Control words get 7
        // and the other words 6.
        for (size_t i = 8; i < std::size(rgszPerlReserved); ++i)
            rg[c++] = {rgszPerlReserved[i], FPerlControl(rgszPerlReserved[i]) ? 7 : 6};
        rg[c++] = {"our", 6};
    }
};
// Init hands out a pointer into this object instead of a copy, so it has to live as long as any
// Perl language object does.
const PerlKeywords perlKeywords;

constexpr int styPerlPod = 86, styPerlEnd = 87, styString = 5, styOperator = 2, styParen = 97;
constexpr int ttFunc = 0, ttVar = 5, ttBlock = 31;
// Stored by PreScan in bits 6-9 of a line's flags, so a mark has to fit in four bits; 0 means an
// ordinary line.
constexpr uint16_t markPod = 1, markData = 2, markHereDoc = 3;
constexpr int32_t clnPerlParens = 50;

// Construct kinds in bits 7-9 of the lexer state.
constexpr int pkContinued = 1, pkFirstContinued = 2, pkOpened = 3, pkTwoOpened = 4;
// An open construct's delimiter is kept as its index in this string, in the low four bits of the
// lexer state. The 14 entries take indexes 0 to 13, and reordering them changes what a stored
// state means.
const char szPerlDelims[] = "/'\"([{<#|%!=:,";
const char szPerlModifiers[] = "imnsxadlupcgeor";

// The inverse of the shift by 6 that PreScan applies when it sets a line's flags.
uint16_t LineMark(uint16_t flags) { return static_cast<uint16_t>((flags >> 6) & 0xF); }

// The sigils count as word characters, so "$name" or "@list" is cut as one token and symbols are
// recorded with their sigil. Digits count too, which is why FPerlName tests the first character
// separately.
bool FPerlIdentChar(char ch)
{
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_' ||
           ch == '$' || ch == '%' || ch == '&' || ch == '*' || ch == '@';
}

int IDelim(char ch)
{
    // The test for zero is needed because strchr also finds the string's terminator, which would
    // give index 14. A character outside the table gives 0.
    const char* p = ch ? strchr(szPerlDelims, ch) : nullptr;
    return p ? static_cast<int>(p - szPerlDelims) : 0;
}
// Brackets close with their partner; any other delimiter closes itself, as in "/ab/" or "|ab|".
char ChClosing(char chOpen)
{
    switch (chOpen) {
    case '(': return ')';
    case '<': return '>';
    case '[': return ']';
    case '{': return '}';
    default: return chOpen;
    }
}

uint16_t WithConstruct(uint16_t s, int depth, int kind, int idelim)
{
    // With no depth left the kind and the delimiter index are cleared too, so the state after a
    // closed construct carries nothing over from it.
    if (depth <= 0)
        return static_cast<uint16_t>(WithRange(s, 0, 0) & ~0xFu);
    return static_cast<uint16_t>((WithRange(s, depth, kind) & ~0xFu) | (idelim & 0xF));
}

// The closing delimiter from pch, not escaped by a backslash; null when the line has none.
const char* PchClosing(const char* pch, char chClose)
{
    // A backslash takes the next character with it: in "a\/b/" with '/' as the delimiter, the
    // slash at index 2 is passed over and the one at index 4 is returned. A backslash that ends
    // the line has nothing to escape, so the search stops there.
    for (; *pch; ++pch) {
        if (*pch == '\\') {
            if (!pch[1])
                return nullptr;
            ++pch;
            continue;
        }
        if (*pch == chClose)
            return pch;
    }
    return nullptr;
}

// The previous non-blank character before pch on the line, 0 at its start; *ppchWord the start
// of the word that ends there (or pch when it is no word).
char ChPrevNonBlank(const char* pchLine, const char* pch, const char** ppchWordStart, const char** ppchWordEnd)
{
    // Works backwards in two steps, first over blanks and then over letters. For "split  /" with
    // pch at the slash it returns 't' and the bounds of "split"; after a character that is no
    // letter both bounds are equal.
    const char* p = pch;
    while (p > pchLine && (p[-1] == ' ' || p[-1] == '\t'))
        --p;
    *ppchWordEnd = p;
    const char* q = p;
    while (q > pchLine && ((q[-1] >= 'a' && q[-1] <= 'z') || (q[-1] >= 'A' && q[-1] <= 'Z')))
        --q;
    *ppchWordStart = q;
    return p > pchLine ? p[-1] : 0;
}

bool FWordIs(const char* pch, const char* pchEnd, const char* sz)
{
    const size_t cch = static_cast<size_t>(pchEnd - pch);
    // The word is not zero-terminated, so the lengths are compared first; strncmp alone would
    // accept "i" for "if".
    return cch == strlen(sz) && strncmp(pch, sz, cch) == 0;
}

// A '/' at pch opens a regular expression: after an operator-like character or a word that
// takes one; for a '/' that begins its line, at the end of the line before.
bool FRegexSlash(const ScanRec* psr, const char* pchLine, const char* pch)
{
    const char *pchWord, *pchWordEnd;
    char ch = ChPrevNonBlank(pchLine, pch, &pchWord, &pchWordEnd);
    // Nothing but blanks stands before the slash, so the line above decides. The recursive call
    // passes a null record, which keeps the search from going back more than one line and leaves
    // the static buffer untouched while it is being read.
    if (!ch && psr && psr->pdoc && psr->ln > 0) {
        static char szPrev[4096 + 8];
        int cch = 0;
        DocFetchRaw(psr->pdoc, psr->ln - 1, szPrev, &cch);
        // The length is clamped before the terminator is written, so the index stays within the
        // buffer whatever length comes back.
        szPrev[std::max(0, std::min(cch, 4096))] = 0;
        return FRegexSlash(nullptr, szPrev, szPrev + strlen(szPrev));
    }
    // In "$x =~ /ab/" the character before the slash is '~', so a pattern starts; in "$a / $b" it
    // is a letter and the word "a" is not in the list below, so the slash divides. The test of ch
    // keeps strchr from matching the terminator.
    if (ch && strchr("(,/<=>~{;!&|?", ch))
        return true;
    for (const char* sz : {"split", "eq", "ne", "cmp", "lt", "gt", "le", "ge", "if", "unless", "and", "or", "not",
                           "while", "until", "return", "grep", "when"})
        if (pchWord < pchWordEnd && FWordIs(pchWord, pchWordEnd, sz))
            return true;
    return false;
}

// The character after a quote-like operator's letters: a delimiter, not '_', '$', a blank or a
// word character, and not the "=>" of a hash key nor a subscript's or call's closing bracket.
bool FQuoteDelimiter(const char* pchLine, const char* pchOp, const char* pch)
{
    const unsigned char ch = static_cast<unsigned char>(*pch);
    if (!ch || ch <= ' ' || ch >= 0x7F || ch == '_' || ch == '$')
        return false;
    if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9'))
        return false;
    if ((ch == '=' && pch[1] == '>') || ch == ')' || ch == ']' || ch == '}' || ch == '>' || ch == ';')
        return false;
    // A method "->s(...)" or a hash key "{s}" is no operator.
    const char *pchWord, *pchWordEnd;
    // For "$obj->s(1)" the character before the operator is '>' with '-' in front of it, so "s" is
    // a method name. In "$a > s(1)" a blank precedes the '>' and "s" stays an operator. The length
    // test keeps the look back by two inside the line.
    const char chPrev = ChPrevNonBlank(pchLine, pchOp, &pchWord, &pchWordEnd);
    if (chPrev == '>' && pchWordEnd - pchLine >= 2 && pchWordEnd[-2] == '-')
        return false;
    if (chPrev == '{' && ch == '}')
        return false;
    return true;
}

// The end of one token from pch by the cutting rules; the style is set in *pstyle.
const char* PchCutToken(const char* pch, int* pstyle)
{
    *pstyle = styOperator;
    const char c0 = pch[0], c1 = c0 ? pch[1] : 0;
    if (c0 == ' ' || c0 == '\t') {
        while (*pch == ' ' || *pch == '\t')
            ++pch;
        *pstyle = 0x8000;
        return pch;
    }
    if (c0 == '(' || c0 == ')') {
        *pstyle = styParen;
        return pch + 1;
    }
    // Only the quote itself is cut here; ScanToken then opens a construct and moves the end to the
    // closing quote.
    if (c0 == '"' || c0 == '\'') {
        *pstyle = styString;
        return pch + 1;
    }
    // These pairs must be tried before the identifier test below, because '$', '&' and '*' are
    // word characters: otherwise "&&foo" would become a single word, and "$#list" would lose its
    // "$#" token.
    if ((c0 == '!' && (c1 == '=' || c1 == '~')) || (c0 == '#' && c1 == '!') || (c0 == '$' && c1 == '#') ||
        (c0 == '*' && (c1 == '*' || c1 == '/' || c1 == '=')) || (c0 == '-' && (c1 == '>' || c1 == '-')) ||
        (c0 == '+' && c1 == '+') || (c0 == '&' && c1 == '&') || (c0 == '|' && c1 == '|') ||
        (c0 == '/' && (c1 == '*' || c1 == '/')) || (c0 == '.' && c1 == '=') || (c0 == ':' && c1 == ':') ||
        (c0 == '<' && c1 == '>') || (c0 == '=' && (c1 == '=' || c1 == '>' || c1 == '~')) ||
        (c1 == '=' && (c0 == '&' || c0 == '+' || c0 == '-' || c0 == '/' || c0 == '>' || c0 == '|')))
        return pch + 2;
    // The three-character forms "<<=" and "<=>" are tried first; "<<", "<=" and the rest fall to
    // two characters, or to one at the end of the function.
    if (c0 == '<' && (c1 == '<' || c1 == '=')) {
        if ((c1 == '<' && pch[2] == '=') || (c1 == '=' && pch[2] == '>'))
            return pch + 3;
        return pch + 2;
    }
    if (c0 == '>' && c1 == '>')
        return pch + (pch[2] == '=' ? 3 : 2);
    // A run of dots is one token, so the ranges ".." and "..." stay whole; ".=" has already been
    // taken above.
    if (c0 == '.') {
        while (*pch == '.')
            ++pch;
        return pch;
    }
    if (c0 == '\\') {
        if (c1 && pch[2] == '\'')
            return pch + 3;
        if (c1 && pch[2] == '\\' && pch[3] == '\'')
            return pch + 3;
        return pch + 1;
    }
    // Style 0 marks a word, and ScanToken relies on it: quote operators such as "qw" or "tr" are
    // looked for only among tokens with this style.
    if (FPerlIdentChar(c0)) {
        while (FPerlIdentChar(*pch))
            ++pch;
        *pstyle = 0;
        return pch;
    }
    // ScanToken returns on empty text before it calls this function, so the step by one cannot
    // pass the terminator.
    return pch + 1;
}

// Scans an open construct's token from pchTok (step 2); the record's states are updated.
void ScanConstruct(ScanRec* psr, char chOpenHere)
{
    // Depth, kind and delimiter are all read from stateIn, so a construct that starts at this very
    // token must first be put there by OpenConstruct.
    const uint16_t in = psr->stateIn;
    const int depth = RangeDepthOf(in), kind = RangeIndexOf(in);
    const char chOpen = chOpenHere ? chOpenHere : szPerlDelims[in & 0xF];
    const char chClose = ChClosing(chOpen);
    const int idelim = in & 0xF;
    const char* pchTok = psr->pchTok;
    const char* pchEol = pchTok + strlen(pchTok);
    psr->style = styString;
    // The construct stays open past the line: the token takes the rest of it, and stateOut keeps
    // the depth and the delimiter with the kind that tells the next line how to go on.
    auto restOfLine = [&](int kindOut) {
        psr->pchEnd = pchEol;
        psr->stateOut = WithConstruct(psr->stateOut, depth, kindOut, idelim);
    };
    switch (kind) {
    case pkContinued:
    case pkOpened: {
        // A freshly opened construct still has its opening delimiter at pchTok. It must be stepped
        // over, or the opening quote of "\"ab\"" would be found as its own closing one. A
        // continued construct may close at its first character, so nothing is skipped there.
        const char* pchFrom = kind == pkOpened && *pchTok ? pchTok + 1 : pchTok;
        const char* pch = PchClosing(pchFrom, chClose);
        if (!pch) {
            restOfLine(pkContinued);
            return;
        }
        ++pch;
        // Modifier letters belong to the token: for "/ab/gi;" it ends before the ';'.
        while (*pch && strchr(szPerlModifiers, *pch))
            ++pch;
        psr->pchEnd = pch;
        // Closing lowers the depth by one. From depth 1 the state falls back to ordinary text;
        // from a deeper one the construct around it goes on as a continued one.
        psr->stateOut = WithConstruct(psr->stateOut, depth - 1, depth > 1 ? pkContinued : 0, idelim);
        return;
    }
    case pkTwoOpened:
    case pkFirstContinued: {
        const char* pchFrom = kind == pkTwoOpened && *pchTok ? pchTok + 1 : pchTok;
        const char* pch = PchClosing(pchFrom, chClose);
        if (!pch) {
            restOfLine(pkFirstContinued);
            return;
        }
        // The first part is finished but the depth stays, and the second part is scanned as a
        // continued construct. "s/a/b/g" thus gives the tokens "s", "/a/" and "b/g", and
        // "s{a}{b}g" gives "s", "{a}" and "{b}g".
        psr->pchEnd = pch + 1;
        psr->stateOut = WithConstruct(psr->stateOut, depth, pkContinued, idelim);
        return;
    }
    default:
        // A kind outside the four takes the rest of the line and is passed on unchanged.
        restOfLine(kind);
        return;
    }
}

// Opens a construct of the kind at the current token, its opening delimiter at pchDelim.
void OpenConstruct(ScanRec* psr, int kind, const char* pchDelim)
{
    // The depth is capped at 7, the largest value these states are given.
    const int depth = std::min(RangeDepthOf(psr->stateIn) + 1, 7);
    const int idelim = IDelim(*pchDelim);
    // Both states are set, since the construct covers the current token and ScanConstruct reads
    // stateIn. The quote operators in ScanToken set only stateOut, because their construct starts
    // with the token after the letters.
    psr->stateIn = WithConstruct(psr->stateIn, depth, kind, idelim);
    psr->stateOut = psr->stateIn;
}

}  // namespace

bool LangPerl::Init(const char* szDisplayName, int ilangWant)
{
    // The base class is set up first; the fields below then replace or adjust its settings for
    // Perl.
    if (!LangInternal::Init(szDisplayName, ilangWant))
        return false;
    kind = langkBuiltin;
    flags |= flangSyntax;
    flags &= ~(flangDecorations | flangSmartTab);
    fLangScanner = 1;
    const char szFile[] = "Perl.tom";
    CopyRangeToSz(szTokMacroFile, sizeof(szTokMacroFile), szFile, szFile + sizeof(szFile) - 1);
    fCaseSensitive = 1;
    fCPreprocessor = 0;
    fSmartIndent = 1;
    fContainsSource = 1;
    rgszReservedSrc = rgszPerlReserved;
    cReserved = static_cast<int32_t>(std::size(rgszPerlReserved));
    // The object points into the file's constant tables and owns neither the reserved words nor
    // the keyword pairs.
    rgKeywordPairs = perlKeywords.rg;
    cKeywordPairs = perlKeywords.c;
    ranges.fCaseSensitive = 1;
    if (!FAddRangeFields(&ranges, rngLine, false, "#", "", -1, 0, 95, true))
        return false;
    // Four string ranges give the construct kinds 1 to 4 a string range of the set.
    for (int i = 0; i < 4; ++i)
        if (!FInsertRangeFields(&ranges, -1, rngMulti, false, "\"", "\"", -1, 0, styString, true))
            return false;
    return true;
}

// The same test as the scanner's, so the editor's idea of a word matches the tokens that are cut.
bool LangPerl::IsIdentChar(char ch) { return FPerlIdentChar(ch); }
bool LangPerl::IsIdentStart(char ch) { return FPerlIdentChar(ch); }

// Cases are tried in a fixed order: empty text, a line marked by PreScan, a construct still open,
// and only then a fresh token. A marked line therefore wins over an open construct, and text
// inside a construct is not cut by the ordinary rules.
void LangPerl::ScanToken(ScanRec* psr)
{
    psr->stateOut = psr->stateIn;
    psr->style = 0;
    const char* pchTok = psr->pchTok;
    // An empty line keeps the incoming state, so a string or pattern that spans it is still open
    // on the next line.
    if (!*pchTok) {
        psr->pchEnd = pchTok;
        return;
    }
    const char* pchLine = psr->pchLine;
    // The mark is looked up at the start of the line only, because a marked line becomes one token
    // that reaches its end.
    if (pchTok == pchLine && psr->pdoc && psr->pdoc->dlex) {
        const uint16_t mark = LineMark(DlexLineFlags(psr->pdoc->dlex, psr->ln));
        if (mark == markPod || mark == markData || mark == markHereDoc) {
            psr->pchEnd = pchTok + strlen(pchTok);
            psr->style = mark == markPod ? styPerlPod : mark == markData ? styPerlEnd : styString;
            // The token itself counts as inside a range, while stateOut is reset to depth 0, so
            // the line after a POD or data line does not inherit an open range.
            psr->stateIn = WithRange(psr->stateIn, 1, RangeIndexOf(psr->stateIn));
            psr->stateOut = WithRange(psr->stateOut, 0, 0);
            return;
        }
    }
    if (RangeDepthOf(psr->stateIn) > 0) {
        ScanConstruct(psr, 0);
        return;
    }
    int style;
    const char* pchEnd = PchCutToken(pchTok, &style);
    const size_t cch = static_cast<size_t>(pchEnd - pchTok);
    psr->pchEnd = pchEnd;
    psr->style = style;
    const char c0 = *pchTok;
    if (c0 == '"' || c0 == '\'') {
        // Opening and scanning in one go makes the quote and its text a single token, replacing
        // the one-character end set above.
        OpenConstruct(psr, pkOpened, pchTok);
        ScanConstruct(psr, c0);
    } else if (c0 == '#' && (cch == 1 || (psr->ln == 0 && pchTok == pchLine))) {
        // A comment, the "#!" line that names the interpreter included.
        psr->pchEnd = pchTok + strlen(pchTok);
        const char c1 = pchTok[1];
        // A single digit from 1 to 4 right after the '#' selects styles 74 to 77: "#2 x" gets 75,
        // while "#12" is an ordinary comment.
        if (c1 >= '1' && c1 <= '4' && !(pchTok[2] >= '0' && pchTok[2] <= '9'))
            psr->style = 74 + (c1 - '1');
        else {
            // If the loop reaches the '#', only blanks stand before it and the comment has the
            // line to itself, style 95. After code, as in "$x = 1; # note", it stops early and the
            // style is 78.
            const char* p = pchLine;
            while (p < pchTok && (*p == ' ' || *p == '\t'))
                ++p;
            psr->style = p < pchTok ? 78 : 95;
        }
    } else if (c0 == '/' && cch == 1 && FRegexSlash(psr, pchLine, pchTok)) {
        OpenConstruct(psr, pkOpened, pchTok);
        ScanConstruct(psr, '/');
    } else if (style == 0 && ((cch == 1 && (c0 == 'm' || c0 == 'q')) ||
                              (cch == 2 && c0 == 'q' && strchr("qxwr", pchTok[1]))) &&
               FQuoteDelimiter(pchLine, pchTok, pchEnd)) {
        // The letters form a token of their own, and the construct starts with the next one. For
        // "qw(a b)" this token is "qw"; stateOut gets depth 1, the kind pkOpened and index 3 for
        // '(', and the next call scans "(a b)".
        psr->style = styOperator;
        psr->stateOut = WithConstruct(psr->stateIn, std::min(RangeDepthOf(psr->stateIn) + 1, 7), pkOpened,
                                      IDelim(*pchEnd));
    } else if (style == 0 && ((cch == 1 && (c0 == 's' || c0 == 'y')) || (cch == 2 && c0 == 't' && pchTok[1] == 'r')) &&
               FQuoteDelimiter(pchLine, pchTok, pchEnd)) {
        // As above, but "s", "y" and "tr" take two parts, so the next token starts with
        // pkTwoOpened and ends after the first part.
        psr->style = styOperator;
        psr->stateOut = WithConstruct(psr->stateIn, std::min(RangeDepthOf(psr->stateIn) + 1, 7), pkTwoOpened,
                                      IDelim(*pchEnd));
    }
    if (FCommentStyle(psr->style)) {
        // A comment ends with its line: the token is shown at depth 1, and the state handed on has
        // no range.
        psr->stateIn = WithRange(psr->stateIn, 1, RangeIndexOf(psr->stateIn));
        psr->stateOut = WithRange(psr->stateOut, 0, 0);
    }
}

namespace {

// The terminator of a here-document the line opens ("<<EOT", "<<\"EOT\"", "<<'EOT'", "<<~EOT"),
// into *ps; *pfIndented for "<<~". False when the line opens none.
bool FHereDocStart(std::string_view s, std::string* ps, bool* pfIndented)
{
    char chIn = 0;   // the quote of a string the scan is in
    // A small scan of its own, since the lexer states are not used during the pre-scan. It passes
    // over quoted strings, so a "<<" inside one opens nothing.
    for (size_t at = 0; at + 1 < s.size(); ++at) {
        const char ch = s[at];
        if (chIn) {
            if (ch == '\\')
                ++at;
            else if (ch == chIn)
                chIn = 0;
            continue;
        }
        // A '#' starts a comment and ends the search, except after '$', where it is the "$#list"
        // form.
        if (ch == '#' && (at == 0 || s[at - 1] != '$'))
            return false;
        if (ch == '\'' || ch == '"') {
            chIn = ch;
            continue;
        }
        if (ch != '<' || s[at + 1] != '<')
            continue;
        size_t j = at + 2;
        *pfIndented = j < s.size() && s[j] == '~';
        if (*pfIndented)
            ++j;
        char chQuote = 0;
        if (j < s.size() && (s[j] == '"' || s[j] == '\''))
            chQuote = s[j++];
        // The name must follow at once and may not begin with a digit, so the shifts "1 << 8" and
        // "$x <<2" are not taken for here-documents.
        const size_t jName = j;
        while (j < s.size() && ((s[j] >= 'A' && s[j] <= 'Z') || (s[j] >= 'a' && s[j] <= 'z') || s[j] == '_' ||
                                (j > jName && s[j] >= '0' && s[j] <= '9')))
            ++j;
        // Without a name or a matching closing quote this was no here-document. The second '<' is
        // skipped too, so that it is not paired with a third one. *pfIndented may have been
        // written by then; it has a meaning only when the result is true.
        if (j == jName || (chQuote && (j >= s.size() || s[j] != chQuote))) {
            ++at;
            continue;
        }
        ps->assign(s.substr(jName, j - jName));
        return true;
    }
    return false;
}

}  // namespace

bool LangPerl::PreScan(Doc* pdoc, int32_t, int, int32_t, int, bool fInterrupt)
{
    FLoadTokenMacros(pdoc->iproj, pdoc->ilang);
    // The table belongs to this function until DocSetDlex hands it to the document at the end; the
    // interrupted path has to free it itself.
    Dlex* pdlex = PdlexNewForDoc(pdoc);
    if (!pdlex)
        return false;
    bool fData = false, fPod = false, fHereIndented = false;
    std::string szHereEnd;   // the open here-document's terminator, empty when none
    for (int32_t ln = 0; ln < pdoc->cln; ++ln) {
        // Interruption is polled once in 200 lines, at ln 199, 399 and so on. Nothing reaches the
        // document before the scan is complete.
        if (fInterrupt && ln % 200 == 199 && FCheckInterrupt()) {
            FreeDlex(pdlex);
            return false;
        }
        std::string_view s = DocLineView(pdoc, ln);
        uint16_t mark = 0;
        // substr shortens itself on short lines, so they compare unequal without a length test.
        // Once set, the flag holds to the end of the text.
        if (!fData && (s.substr(0, 7) == "__END__" || s.substr(0, 8) == "__DATA__"))
            fData = true;
        if (!szHereEnd.empty()) {
            // A here-document's text up to its terminator line, which it includes.
            std::string_view t = s;
            // For "<<~" the terminator may be indented, so leading blanks are dropped before the
            // comparison; otherwise it must start in the first column.
            if (fHereIndented)
                while (!t.empty() && (t.front() == ' ' || t.front() == '\t'))
                    t.remove_prefix(1);
            // A carriage return left at the end of the line would keep the terminator from
            // matching.
            if (!t.empty() && t.back() == '\r')
                t.remove_suffix(1);
            if (t == szHereEnd)
                szHereEnd.clear();
            mark = markHereDoc;
        } else if (fData) {
            mark = markData;
        } else if (fPod) {
            mark = markPod;
            // The mark is set before this test, so the "=cut" line still belongs to the POD block
            // and the line after it is code again.
            if (s.substr(0, 4) == "=cut")
                fPod = false;
        } else if (!s.empty() && s[0] == '=' && s.substr(0, 4) != "=cut") {
            fPod = true;
            mark = markPod;
        } else if (s.find("<<") != std::string_view::npos) {
            // The line that holds the "<<" stays unmarked because it is code; marking starts with
            // the next line, once szHereEnd is set. The plain search for "<<" spares the other
            // lines the character scan.
            FHereDocStart(s, &szHereEnd, &fHereIndented);
        }
        // The mark sits above the inactive flag: a here-document line, mark 3, adds 0xC0.
        // IsInComment tests the inactive flag alone, so it treats the three kinds alike.
        if (mark)
            DlexSetLineFlags(pdlex, ln, static_cast<uint16_t>(dlfInactive | (mark << 6)));
    }
    DocSetDlex(pdoc, pdlex, true);
    return true;
}

bool LangPerl::IsInComment(Doc* pdoc, int32_t ln, int ich)
{
    if (pdoc->dlex && (DlexLineFlags(pdoc->dlex, ln) & dlfInactive))
        return true;
    // A line that begins inside a multi-line string or pattern is reported as comment text as
    // well.
    if (ln > 0 && RangeDepthOf(LexStateAt(pdoc, ln, 0)) > 0)
        return true;
    std::string_view s = DocLineView(pdoc, ln);
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
        ++i;
    // The position must lie behind the '#': for "  # x" the '#' is at 2, so ich 2 gives false and
    // ich 3 gives true.
    return i < s.size() && s[i] == '#' && static_cast<int>(i) < ich;
}

// ---- The parser ----

namespace {

bool FPerlStatements(PAR* ppar, unsigned char* st, int depthEntry);

bool FStopError(PAR* ppar)
{
    // The messages are compared by address, so an error must have been raised with these very
    // constants to count. They end the parse; FPerlStatements clears other errors and goes on.
    const char* sz = ppar->szError;
    return sz == szTokInterrupted || sz == szTokTimedOut || sz == szTokTyping || sz == szParseInternal ||
           sz == szParseTooComplex || ppar->FInterrupted();
}

bool FPerlName(const unsigned char* st, int kind)
{
    // st holds its length in st[0] and the text from st[1]. The kind must be that of the same
    // token, since a string's text could look like a name.
    return kind != tokkString && st[0] > 0 && FPerlIdentChar(static_cast<char>(st[1])) &&
           !(st[1] >= '0' && st[1] <= '9');
}

// "sub", its keyword just read.
bool FSub(PAR* ppar, unsigned char* st)
{
    // Saved now because posLast moves with each token read; the finished symbol starts at the
    // keyword, not at the name.
    const TokPos posKw = ppar->posLast;
    if (!ppar->FNextToken(st))
        return false;
    if (!FPerlName(st, ppar->kind)) {
        ppar->BackUp(1);   // an anonymous sub: its body is an ordinary block
        return true;
    }
    const TokPos posName = ppar->posLast;
    char szName[256];
    CopySzCut(szName, sizeof szName, reinterpret_cast<const char*>(st + 1));
    // A package-qualified name: its parts as the symbol database's levels.
    for (;;) {
        // Joins the parts with the character 2: "A::B::f" becomes "A\x02B\x02f". The older "A'f"
        // form is read the same way.
        if (!ppar->FNextToken(st))
            return false;
        if (!(FIs(st, "::") || FIsChar(st, '\'')))
            break;
        unsigned char stPart[257];
        if (!ppar->FNextToken(stPart))
            return false;
        if (!FPerlName(stPart, ppar->kind)) {
            ppar->BackUp(1);
            break;
        }
        const size_t cch = strlen(szName);
        // The size passed is what remains of the buffer, so a long name is cut off instead of
        // overrunning it.
        snprintf(szName + cch, sizeof szName - cch, "\x02%s", reinterpret_cast<const char*>(stPart + 1));
    }
    if (FIsChar(st, '(')) {
        // Passes over a prototype or signature, then reads the token that must be the body's '{'.
        if (!ppar->FSkipToMatching('(', ')', clnPerlParens, nullptr, 0) || !ppar->FNextToken(st))
            return false;
    }
    if (!FIsChar(st, '{')) {
        ppar->BackUp(1);
        return true;   // a forward declaration, or attributes: nothing
    }
    // Remembered so that the scope stack can be brought back to this level whether the body
    // succeeds or fails.
    const int depthBefore = ppar->depth;
    if (!ParPushNewScopeHere(ppar, szName, ttBlock))
        return ppar->Raise(szParseInternal) != 0 && false;
    // The depth passed is that of the scope just pushed. The call returns at the body's '}' with
    // that scope still on the stack, so it is popped here and not there.
    const bool fOk = FPerlStatements(ppar, st, ppar->depth);
    if (!fOk) {
        ParDiscardToDepth(ppar, depthBefore);
        return false;
    }
    // The end of the text inside a block of the body closes the blocks left open.
    while (ppar->depth > depthBefore + 1 && ParPopScope(ppar)) {
    }
    Tgle* pe = ParPopScope(ppar);
    if (pe) {
        // The scope was pushed as a block at the '{'. It is now turned into a function whose
        // extent runs from the "sub" keyword to the current position.
        pe->tt = ttFunc;
        pe->lnFirst = posKw.ln;
        pe->ichFirst = posKw.ich;
        pe->lnName = posName.ln;
        pe->ichName = posName.ich;
        pe->lnLast = ppar->pos.ln;
        pe->ichLast = ppar->pos.ich;
        pe->cln = std::max(1, pe->lnLast - pe->lnFirst + (pe->ichLast ? 1 : 0));
    }
    return true;
}

// The variable of "my" or "our", just before the statement's ';'.
bool FDeclaration(PAR* ppar, unsigned char* st)
{
    if (!ppar->FNextToken(st))
        return false;
    // A list such as "my ($a, $b)" starts with no name; the token is put back and nothing is
    // declared.
    if (!FPerlName(st, ppar->kind)) {
        ppar->BackUp(1);
        return true;
    }
    // Taken before the skip to ';' moves posLast. For "my $x = 5;" the symbol runs from "$x" to
    // the position the skip leaves behind.
    const TokPos posName = ppar->posLast;
    char szName[256];
    CopySzCut(szName, sizeof szName, reinterpret_cast<const char*>(st + 1));
    if (!ppar->FSkipToCharBalanced(';'))
        return false;
    const TokPos posEnd = ppar->pos;
    if (ParAddSymbol(ppar, posName.ln, posName.ich, posEnd.ln, posEnd.ich, posName.ln, posName.ich, ttVar, szName) < 0)
        return ppar->Raise(szParseInternal) != 0 && false;
    return true;
}

// After "my": the next token a Variable.
bool FMyVariable(PAR* ppar, unsigned char* st)
{
    if (!ppar->FNextToken(st))
        return false;
    // "foreach my $x (...)" declares $x here. In "for (my $i = 0; ...)" the '(' is put back, and
    // the main loop then meets "my" as an ordinary declaration.
    if (!FIs(st, "my")) {
        ppar->BackUp(1);
        return true;
    }
    if (!ppar->FNextToken(st))
        return false;
    if (!FPerlName(st, ppar->kind)) {
        ppar->BackUp(1);
        return true;
    }
    return ParAddSymbolAtLastToken(ppar, reinterpret_cast<const char*>(st + 1), ttVar) >= 0 ||
           (ppar->Raise(szParseInternal) != 0 && false);
}

// "if" or "while" with a condition in parentheses, a "my" at its start declaring a Variable. As a
// statement modifier (no '(' next) the word is passed over.
bool FCondition(PAR* ppar, unsigned char* st)
{
    if (!ppar->FNextToken(st))
        return false;
    // In "return if $x;" no parenthesis follows, so the token is put back for the main loop.
    if (!FIsChar(st, '(')) {
        ppar->BackUp(1);
        return true;
    }
    if (!FMyVariable(ppar, st))
        return false;
    // The opening parenthesis has already been read, so the skip starts inside it, after any
    // variable declared there.
    return ppar->FSkipToMatching('(', ')', clnPerlParens, nullptr, 0);
}

// Statements up to the '}' that closes the scope entered at depthEntry, or to the end of the text.
bool FPerlStatements(PAR* ppar, unsigned char* st, int depthEntry)
{
    for (;;) {
        if (!ppar->FNextToken(st))
            return FClearEof(ppar);
        // A string's text could read "sub" or "{", so strings are passed over before any
        // comparison.
        if (ppar->kind == tokkString)
            continue;
        // The count before the statement lets FParMemoryFailed below recognise heap failures that
        // happened during it.
        const int32_t cFailures = CHeapFailures();
        bool fOk = true;
        if (FIs(st, "sub")) {
            fOk = FSub(ppar, st);
        } else if (FIs(st, "my") || FIs(st, "our")) {
            fOk = FDeclaration(ppar, st);
        } else if (FIs(st, "foreach") || FIs(st, "for")) {
            fOk = FMyVariable(ppar, st);
        } else if (FIs(st, "if") || FIs(st, "while")) {
            fOk = FCondition(ppar, st);
        } else if (FIsChar(st, '{')) {
            // At the file level a block is read through: closures and BEGIN blocks hold subs that
            // belong to the file.
            if (depthEntry > 0)
                fOk = ParPushNewScopeHere(ppar, "{block}", ttBlock) || (ppar->Raise(szParseInternal) != 0 && false);
        } else if (FIsChar(st, '}')) {
            // At file level no block was pushed for a '{', so its '}' is ignored as well.
            if (depthEntry > 0) {
                // This '}' closes the scope the caller pushed, and the caller pops it. With
                // depthEntry 1, a nested '{' raises the depth to 2 and its '}' brings it back to
                // 1; the next '}' finds 1 <= 1 and returns.
                if (ppar->depth <= depthEntry)
                    return true;
                ParPopScope(ppar);
            }
        }
        if (FParMemoryFailed(ppar, cFailures))
            return false;
        if (fOk)
            continue;
        // A text that ends in the middle of a statement goes through the same end-of-text handling
        // as one that ends between statements.
        if (ppar->szError == szTokEof)
            return FClearEof(ppar);
        if (FStopError(ppar))
            return false;
        // Any other error costs only the statement it occurred in: it is cleared and reading
        // resumes at the next token.
        ppar->szError = nullptr;
        ErcClear();
    }
}

bool FPerlFile(PAR* ppar, unsigned char* st)
{
    ppar->BeginSkipDirectives();
    ppar->SetLanguage(9);
    // The result is held in a variable so that EndSkipDirectives is also reached when the
    // statements fail.
    const bool fOk = FPerlStatements(ppar, st, ppar->depth);
    ppar->EndSkipDirectives();
    return fOk;
}

}  // namespace

bool LangPerl::ParseFile(Tgl* ptgl, Doc* pdoc, int32_t lnFirst, int ichFirst, int32_t lnLast, int ichLast,
                         bool fInterrupt)
{
    return FParseWithReader(ptgl, pdoc, lnFirst, ichFirst, lnLast, ichLast, fInterrupt, FPerlFile, true);
}
