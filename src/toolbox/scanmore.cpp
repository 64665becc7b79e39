// scanmore.cpp: text scanning helpers.
#include "toolbox/scanmore.h"
#include "toolbox/strings.h"
#include <cstring>

// Sorts bytes into character classes and builds forward scanners on them for blanks, list items,
// C-like tokens, quotes, brackets, escapes and tabs. The pointer scanners stop at the NUL and
// return a place in the caller's text, so they can be chained, as PchSkipTokenBlanks does.
// FScanListWord joins the blank, quote and separator scanners and moves the caller's pointer, to
// be called until it returns 0. Rewriters that can lengthen text take a limit; those that can only
// shorten it take none.
int CharClassC(unsigned char ch)
{
    if (ch == ' ' || ch == '\t')
        return 0;
    if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '$' || ch == '_'
        || ch == '~' || ch >= 0x80)
        return 1;
    if (ch < 32 || ch == 127)
        return 2;
    return 3;
}

bool FBracketPunct(char ch)
{
    // strchr also finds the terminating NUL, so without the test of ch a zero byte would count as
    // a bracket.
    return ch && strchr("(),;[]{}", ch) != nullptr;
}

int CharClassTok(unsigned char ch)
{
    return FBracketPunct((char)ch) ? 4 : CharClassC(ch);
}

bool FIdentCharC(char ch)
{
    // '~' passes too, since CharClassC puts it in class 1.
    return (unsigned char)ch < 0x80 && CharClassC((unsigned char)ch) == 1;
}

bool FSpaceOrTab(char ch) { return ch == ' ' || ch == '\t'; }

const char* PchSkipBlanks(const char* pch)
{
    while (FSpaceOrTab(*pch))
        pch++;
    return pch;
}

const char* PchToBlank(const char* pch)
{
    while (*pch && !FSpaceOrTab(*pch))
        pch++;
    return pch;
}

int IchToBlank(const char* sz, int ich)
{
    return (int)(PchToBlank(sz + ich) - sz);
}

int CchNonBlank(const char* sz)
{
    int c = 0;
    for (; *sz; sz++)
        c += !FSpaceOrTab(*sz);
    return c;
}

void CollapseBlanks(char* sz)
{
    // Each step writes no more bytes than it reads, so the output never overtakes the input. A
    // trailing run leaves one space: "  a  b  " becomes "a b ".
    const char* pchIn = PchSkipBlanks(sz);
    char* pchOut = sz;
    while (*pchIn) {
        if (FSpaceOrTab(*pchIn)) {
            pchIn = PchSkipBlanks(pchIn);
            *pchOut++ = ' ';
        } else {
            *pchOut++ = *pchIn++;
        }
    }
    *pchOut = 0;
}

static bool FListSep(char ch) { return ch == ' ' || ch == '\t' || ch == ',' || ch == ';'; }

const char* PchToListSep(const char* pch)
{
    while (*pch && !FListSep(*pch))
        pch++;
    return pch;
}

const char* PchSkipListSeps(const char* pch)
{
    while (FListSep(*pch))
        pch++;
    return pch;
}

int FScanListWord(const char** ppch, char* szBuf, int cb)
{
    // Only blanks are skipped here, so a leading separator yields an empty item: ",a" gives "" and
    // then "a".
    const char* pch = PchSkipBlanks(*ppch);
    if (cb > 0)
        szBuf[0] = 0;
    if (!*pch)
        return 0;
    const char* pchFirst;
    const char* pchLim;
    const char* pchNext;
    if (*pch == '"') {
        pchFirst = pch + 1;
        pchLim = PchEndOfQuoted(pch);
        // At an unclosed quote pchLim is already on the NUL, and one more step would leave the
        // text.
        pchNext = *pchLim ? pchLim + 1 : pchLim;
    } else {
        pchFirst = pch;
        pchLim = pchNext = PchToListSep(pch);
    }
    if (cb > 0)
        CopyRangeToSz(szBuf, cb, pchFirst, pchLim);
    *ppch = PchSkipListSeps(pchNext);
    return 1;
}

const char* PchSkipToken(const char* pch)
{
    char c = pch[0], c1 = c ? pch[1] : 0;
    if (!c)
        return pch;
    if (FBracketPunct(c))
        return pch + 1;
    if ((c == '-' && c1 == '>') || (c == ':' && c1 == ':'))
        return pch + 2;
    // pch[2] may be read because c1 is not the NUL here. ">>=" is one token of three bytes, "<<"
    // one of two.
    if ((c == '>' || c == '<') && c1 == c)
        return pch + (pch[2] == '=' ? 3 : 2);
    if (c == '<' && c1 == '>')
        return pch + 2;
    if ((c == '&' || c == '|' || c == '+' || c == '-') && c1 == c)
        return pch + 2;
    if (c == '~') {
        // A destructor name: '~' and the identifier, when '(' follows it.
        const char* p = pch + 1;
        while (*p && *p != '~' && CharClassC((unsigned char)*p) == 1)
            p = PchNextUtf8(p);
        // "~Foo(" gives "~Foo", but in "~x + 1" the '~' stands alone.
        return p > pch + 1 && *p == '(' ? p : pch + 1;
    }
    // Ends the token after the '=': "+=-1" gives "+=", where the class run below would take the
    // '-' as well.
    if (c1 == '=' && strchr("&*+-/=^|", c))
        return pch + 2;
    int cls = CharClassTok((unsigned char)c);
    const char* p = pch;
    while (*p && CharClassTok((unsigned char)*p) == cls)
        p = PchNextUtf8(p);
    return p;
}

const char* PchSkipTokenBlanks(const char* pch)
{
    return PchSkipBlanks(PchSkipToken(pch));
}

const char* PchEndOfQuoted(const char* pch)
{
    char chQuote = *pch++;
    while (*pch && *pch != chQuote) {
        // A backslash just before the NUL hides nothing, so the loop still stops at the end.
        if (*pch == '\\' && pch[1])
            pch++;
        pch++;
    }
    return pch;
}

const char* PchEndOfQuotedRaw(const char* pch)
{
    char chQuote = *pch++;
    while (*pch && *pch != chQuote)
        pch++;
    return pch;
}

const char* PchAfterBracketGroup(const char* pch)
{
    // The caller has already passed the opener, hence 1. In "a(b)]c" the ')' brings the depth back
    // to 1 and the ']' to 0, so the result points at "c".
    int depth = 1;
    for (; *pch; pch++) {
        if (*pch == '(' || *pch == '[')
            depth++;
        else if ((*pch == ')' || *pch == ']') && --depth == 0)
            return pch + 1;
    }
    return pch;
}

void EscapeSzForValue(const char* sz, char* szOut, int cbOut)
{
    int ib = 0;
    for (; *sz; sz++) {
        bool fEsc = *sz == '"' || *sz == '=' || *sz == '\\';
        // The backslash, its character and the NUL must fit together, so a cut never leaves half
        // an escape.
        if (ib + 1 + fEsc >= cbOut)
            break;
        if (fEsc)
            szOut[ib++] = '\\';
        szOut[ib++] = *sz;
    }
    if (cbOut > 0)
        szOut[ib] = 0;
}

void UnescapeSz(const char* sz, char* szOut)
{
    while (*sz) {
        if (*sz == '\\') {
            // A lone backslash at the end is dropped.
            if (!sz[1])
                break;
            sz++;
        }
        *szOut++ = *sz++;
    }
    *szOut = 0;
}

void UnescapeTabs(const char* sz, char* szOut)
{
    while (*sz) {
        // Testing the pair first makes two backslashes and a 't' come out as one backslash and a
        // 't', not a tab.
        if (sz[0] == '\\' && sz[1] == '\\') {
            *szOut++ = '\\';
            sz += 2;
        } else if (sz[0] == '\\' && sz[1] == 't') {
            *szOut++ = '\t';
            sz += 2;
        } else {
            *szOut++ = *sz++;
        }
    }
    *szOut = 0;
}

// A tab at column c takes cchTab - c % cchTab columns. When the full run does not fit within
// cchMax, as many spaces as fit are inserted and the tab itself becomes one more; columns go
// on as if the tab had been expanded fully.
void ExpandTabsInSz(char* sz, int cchTab, int cchMax)
{
    if (cchTab <= 0)
        cchTab = 1;
    int cch = (int)strlen(sz);
    int col = 0;
    for (int i = 0; i < cch; i++) {
        if (sz[i] != '\t') {
            col++;
            continue;
        }
        // With cchTab 4 and col 2 this is 1: the tab becomes two spaces and col goes to 4.
        int cExtra = cchTab - col % cchTab - 1;
        col += cExtra + 1;
        int cRoom = cchMax - cch;
        if (cExtra > cRoom)
            cExtra = cRoom > 0 ? cRoom : 0;
        memmove(sz + i + 1 + cExtra, sz + i + 1, cch - i);   // the NUL moves too
        memset(sz + i, ' ', cExtra + 1);
        cch += cExtra;
        // Moves to the last space put in; the loop's own step then reaches the text after the tab.
        i += cExtra;
    }
}

int CchIndentOfSz(const char* sz, int cchTab)
{
    if (cchTab <= 0)
        cchTab = 1;
    int col = 0;
    // With cchTab 4, a space and a tab give 1 + 3 = 4.
    for (; FSpaceOrTab(*sz); sz++)
        col += *sz == '\t' ? cchTab - col % cchTab : 1;
    return col;
}
