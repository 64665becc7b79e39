// htmlutil.cpp: URL and HTML text helpers.
#include "toolbox/htmlutil.h"
#include "toolbox/rex.h"
#include "toolbox/strings.h"
#include <cstdio>
#include <cstring>

int FUrlEncode(const char* sz, char* szOut, int cbOut)
{
    if (cbOut <= 0)
        return 0;
    int ib = 0;
    const char* pch = sz;
    while (*pch) {
        int cb = CbUtf8Char(pch);
        for (int k = 0; k < cb; k++) {
            unsigned char ch = (unsigned char)pch[k];
            // Keep 5 bytes of room: the widest group and the terminator.
            if (ib + 5 > cbOut) {
                szOut[ib] = 0;
                return 0;
            }
            bool fPlain = cb == 1 && ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9')
                                      || ch == '-' || ch == '.' || ch == '~');
            if (fPlain)
                szOut[ib++] = (char)ch;
            else if (cb == 1 && ch == ' ')
                szOut[ib++] = '+';
            else
                ib += snprintf(szOut + ib, cbOut - ib, "%%%02x", ch);
        }
        pch += cb;
    }
    szOut[ib] = 0;
    return 1;
}

char* FormatHtmlColor(COLORREF cr, char* szBuf)
{
    snprintf(szBuf, 8, "#%02x%02x%02x", GetRValue(cr), GetGValue(cr), GetBValue(cr));
    return szBuf;
}


COLORREF ColorFromHtml(const char* sz)
{
    if (!sz || sz[0] != '#')
        return 0;
    int rgb[3];
    for (int k = 0; k < 3; k++) {
        int hi = IHexDigit(sz[1 + 2 * k]);
        int lo = hi < 0 ? -1 : IHexDigit(sz[2 + 2 * k]);
        if (lo < 0)
            return 0;
        rgb[k] = hi * 16 + lo;
    }
    return RGB(rgb[0], rgb[1], rgb[2]);
}

void SlashPath(char* szPath) { ReplaceChar(szPath, '\\', '/'); }

const char* SzMarkupEntity(char ch)
{
    return ch == '&' ? "&amp;" : ch == '<' ? "&LT;" : ch == '>' ? "&GT;" : nullptr;
}

char* EscapeAngleBrackets(char* sz, int cbBuf)
{
    int cch = (int)strlen(sz);
    // Work from a copy so that growth in place never overruns what is still to be read.
    char* szSrc = SzDupRgch(sz, cch);
    if (!szSrc)
        return sz + cch;
    int ib = 0;
    for (int i = 0; i < cch; i++) {
        char ch = szSrc[i];
        const char* szRep = SzMarkupEntity(ch);
        int cbRep = szRep ? (int)strlen(szRep) : 1;
        if (ib + cbRep >= cbBuf)
            break;
        if (szRep)
            memcpy(sz + ib, szRep, cbRep);
        else
            sz[ib] = ch;
        ib += cbRep;
    }
    sz[ib] = 0;
    FreePv(szSrc);
    return sz + ib;
}

// The own engine's any-character repetition is lazy, so "<.+>" stops at the first '>' and each
// tag goes by itself instead of everything from the first '<' to the last '>'.
void StripHtmlTags(const char* sz, char* szBuf, int cbBuf)
{
    if (cbBuf <= 0)
        return;
    int cch = (int)strlen(sz);
    const char* pchLim = sz + cch;
    if (cch >= cbBuf)
        pchLim = PchUtf8CharStart(sz + cbBuf - 1, sz);
    CopyRangeToSz(szBuf, cbBuf, sz, pchLim);
    FRexReplaceAll("<.+>", "", rexOwn, true, false, szBuf, cbBuf);
    FRexReplaceAll("</.+>", "", rexOwn, true, false, szBuf, cbBuf);
}
