// ctoken.cpp: C-family token boundaries.
#include "lang/ctoken.h"

namespace {

// Finds where the token at a given place in a line ends, using its first bytes and a language
// index that selects operator sets and quoting rules. PchCTokenEnd is the entry: literal prefixes
// are tried first, then a switch handles blanks, line ends, operators and quotes, and the tail
// takes words, remaining punctuation and non-ASCII characters. Literals go through PchLiteralEnd
// and words through PchWordEnd. Nothing is remembered between calls. A further byte is looked at
// only once the ones before it are known to be non-zero, which keeps the scan within the line's
// NUL.
bool FPhpLike(int ilang) { return ilang == 20 || ilang == 23; }
bool FCLike(int ilang) { return ilang == 1 || ilang == 3 || ilang == 21; }
bool FQuoteStrings(int ilang) { return ilang == 8 || ilang == 13 || ilang == 20 || ilang == 22 || ilang == 23; }
bool FAsciiPunct(unsigned char ch) { return ch > ' ' && ch < 0x7F && !(ch >= '0' && ch <= '9') && !((ch | 0x20) >= 'a' && (ch | 0x20) <= 'z'); }
// Bytes up to the space, the NUL included, and the no-break space (C2 A0) end a word; other
// non-ASCII characters belong to it.
bool FWordStop(const unsigned char* p)
{
    if (*p <= ' ')
        return true;
    if (*p == 0xC2 && p[1] == 0xA0)
        return true;
    return FAsciiPunct(*p) && *p != '_' && *p != '$';
}
bool FDigit(unsigned char ch) { return ch >= '0' && ch <= '9'; }
// Setting bit 0x20 folds capitals onto small letters. Nothing else slips in: "@" becomes 0x60 and
// "[" becomes 0x7B, just outside the range on either side.
bool FLetter(unsigned char ch) { return (ch | 0x20) >= 'a' && (ch | 0x20) <= 'z'; }

// A UTF-8 character's length, never past a NUL.
const unsigned char* PchNextChar(const unsigned char* p)
{
    // The lead byte gives only the expected length. A sequence cut short, such as E2 82 before the
    // NUL, ends after two bytes, and a stray continuation byte counts as one character.
    int n = *p < 0xC0 ? 1 : *p < 0xE0 ? 2 : *p < 0xF0 ? 3 : 4;
    ++p;
    while (--n > 0 && (*p & 0xC0) == 0x80)
        ++p;
    return p;
}

// Returns p itself when it stands on a stop character, so a caller that must advance has to check.
const unsigned char* PchWordEnd(int ilang, const unsigned char* p)
{
    // Taken before p moves: in language 3 the quotes in 1'000 are digit separators, while a'b ends
    // at the quote.
    bool fDigitLed = FDigit(*p);
    // Letters, digits, "_" and "$" go on a word in every language: passed at once.
    while (FLetter(*p) || FDigit(*p) || *p == '_' || *p == '$')
        ++p;
    while (*p) {
        if (*p == '\'' && ilang == 3 && fDigitLed && (FDigit(p[1]) || FLetter(p[1]))) {
            ++p;
            continue;
        }
        if (FWordStop(p))
            break;
        p = PchNextChar(p);
    }
    return p;
}

// A double-quoted string from its opening quote; a backslash escapes the next character.
const unsigned char* PchStringEnd(const unsigned char* p, unsigned char chQuote)
{
    ++p;
    while (*p && *p != chQuote) {
        // A backslash right before the NUL escapes nothing; skipping a pair there would step over
        // the terminator.
        if (*p == '\\' && p[1])
            ++p;
        ++p;
    }
    return *p ? p + 1 : p;
}

// From a single quote outside the string-quote languages: a character literal of one of the
// three forms, or null when it is none of them.
const unsigned char* PchCharLiteralEnd(const unsigned char* p)
{
    // The forms are '\n' (4 bytes), '\012' (6) and 'a' (3). Lengths are in bytes, so a quoted
    // multi-byte character matches none of them.
    if (p[1] == '\\') {
        if (p[2] && p[3] == '\'')
            return p + 4;
        if (FDigit(p[2]) && FDigit(p[3]) && FDigit(p[4]) && p[5] == '\'')
            return p + 6;
        return nullptr;
    }
    if (p[1] && p[1] != '\'' && p[2] == '\'')
        return p + 3;
    return nullptr;
}

// A literal from its opening quote (either kind), as the language reads it.
const unsigned char* PchLiteralEnd(int ilang, const unsigned char* p, int* pkind)
{
    if (*p == '"' || FQuoteStrings(ilang)) {
        *pkind = tokkString;
        return PchStringEnd(p, *p);
    }
    const unsigned char* pEnd = PchCharLiteralEnd(p);
    // A lone quote is a token of its own and *pkind keeps the plain kind the caller set
    // beforehand.
    if (!pEnd)
        return p + 1;
    *pkind = tokkString;
    return pEnd;
}

}  // namespace

const char* PchSkipDoubledQuote(const char* pch)
{
    const char* p = pch + 1;
    for (; *p; ++p) {
        if (*p == '"') {
            if (p[1] != '"')
                return p;
            // Lands on the second quote of the pair and the loop steps past it: in "a""b" the
            // result is the quote at offset 5.
            ++p;
        }
    }
    return p;
}

const char* PchCTokenEnd(int ilang, const char* pchStart, int* pkind, bool fAngle)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(pchStart);
    *pkind = tokkPlain;
    unsigned char c = *p;
    if (!c)
        return pchStart;
    auto ret = [](const unsigned char* q) { return reinterpret_cast<const char*>(q); };
    // Must precede the switch and the word scan, or the prefix would be returned as a separate
    // word.
    if ((c == 'L' || c == 'U' || c == 'u') && (p[1] == '"' || p[1] == '\''))
        return ret(PchLiteralEnd(ilang, p + 1, pkind));
    if (c == 'u' && p[1] == '8' && (p[2] == '"' || p[2] == '\''))
        return ret(PchLiteralEnd(ilang, p + 2, pkind));
    unsigned char n1 = p[1];
    switch (c) {
    case ' ':
    case '\t':
        while (*p == ' ' || *p == '\t')
            ++p;
        return ret(p);
    case '\r':
        return ret(p + (n1 == '\n' ? 2 : 1));
    case '\n':
        return ret(p + 1);
    case '!':
        if (FPhpLike(ilang) && n1 == '=' && p[2] == '=')
            return ret(p + 3);
        return ret(p + (n1 == '=' ? 2 : 1));
    case '%':
    case '^':
        return ret(p + (n1 == '=' ? 2 : 1));
    case '&':
        return ret(p + (n1 == '&' || n1 == '=' ? 2 : 1));
    case '|':
        return ret(p + (n1 == '|' || n1 == '=' ? 2 : 1));
    case '*':
        return ret(p + (n1 == '/' || n1 == '=' ? 2 : 1));
    case '+':
        return ret(p + (n1 == '+' || n1 == '=' ? 2 : 1));
    case '-':
        return ret(p + (n1 == '>' || n1 == '-' || n1 == '=' ? 2 : 1));
    // Only the comment opener is returned; the comment's text is left to the caller.
    case '/':
        return ret(p + (n1 == '*' || n1 == '/' || n1 == '=' ? 2 : 1));
    case ':':
        return ret(p + (n1 == ':' ? 2 : 1));
    case '.':
        if (FPhpLike(ilang) && n1 == '=')
            return ret(p + 2);
        while (*p == '.')
            ++p;
        return ret(p);
    case '<':
        // One character at a time lets the ">>" that closes two nested lists come back as two
        // tokens.
        if (fAngle)
            return ret(p + 1);
        if (FPhpLike(ilang) && n1 == '=' && p[2] == '>')
            return ret(p + 3);
        if (n1 == '<') {
            if (ilang == 13 && p[2] == '<')
                return ret(p + (p[3] == '=' ? 4 : 3));
            return ret(p + (p[2] == '=' ? 3 : 2));
        }
        return ret(p + (n1 == '=' ? 2 : 1));
    case '>':
        if (fAngle)
            return ret(p + 1);
        if (n1 == '>') {
            if (ilang == 13 && p[2] == '>')
                return ret(p + (p[3] == '=' ? 4 : 3));
            return ret(p + (p[2] == '=' ? 3 : 2));
        }
        return ret(p + (n1 == '=' ? 2 : 1));
    case '=':
        if (FPhpLike(ilang) && (n1 == '>' || (n1 == '=' && p[2] == '=')))
            return ret(p + (n1 == '>' ? 2 : 3));
        if (n1 == '=' || (ilang == 14 && n1 == '>'))
            return ret(p + 2);
        return ret(p + 1);
    case '?':
        if (FPhpLike(ilang) && (n1 == '?' || n1 == '>'))
            return ret(p + 2);
        return ret(p + 1);
    case '~': {
        if (n1 == '=')
            return ret(p + 2);
        // "~Name" is one token only when "(" follows, blanks allowed: "~Foo (" ends after Foo,
        // while "~mask | x" yields just "~".
        if (n1 && !FWordStop(p + 1)) {
            const unsigned char* pName = PchWordEnd(ilang, p + 1);
            const unsigned char* q = pName;
            while (*q == ' ' || *q == '\t')
                ++q;
            if (*q == '(')
                return ret(pName);
        }
        return ret(p + 1);
    }
    case '"':
        *pkind = tokkString;
        return ret(PchStringEnd(p, '"'));
    case '\'':
        return ret(PchLiteralEnd(ilang, p, pkind));
    case '@':
        if (FCLike(ilang) && FLetter(n1))
            return ret(PchWordEnd(ilang, p + 1));
        if (ilang == 7 && (FLetter(n1) || n1 == '$' || n1 == '_' || n1 == '~'))
            return ret(n1 == '~' ? PchWordEnd(ilang, p + 2) : PchWordEnd(ilang, p + 1));
        if (ilang == 14 && n1 == '"') {
            *pkind = tokkString;
            // The helper returns the closing quote or the NUL, so the step past it is made only
            // when the string is closed.
            const char* pq = PchSkipDoubledQuote(ret(p + 1));
            return *pq ? pq + 1 : pq;
        }
        if (FCLike(ilang) && n1 == '"') {
            *pkind = tokkString;
            return ret(PchStringEnd(p + 1, '"'));
        }
        return ret(p + 1);
    default:
        break;
    }
    if (c < ' ' || (FAsciiPunct(c) && c != '_' && c != '$'))
        return ret(p + 1);
    const unsigned char* pEnd = PchWordEnd(ilang, p);
    // A no-break space gives an empty word; taking the whole character instead guarantees
    // progress.
    return ret(pEnd > p ? pEnd : PchNextChar(p));
}
