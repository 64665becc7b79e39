// scan.cpp: small scanners over UTF-8 text.
#include "toolbox/scan.h"

int CchLineEndAt(const char* pch)
{
    if (pch[0] == '\r')
        return pch[1] == '\n' ? 2 : 1;
    return pch[0] == '\n' ? 1 : 0;
}

// ASCII only: the C library's classes depend on the locale and would take UTF-8 lead bytes.
bool FWordBoundaryCh(unsigned char ch)
{
    if (ch == ' ' || (ch >= '\t' && ch <= '\r'))
        return true;
    if (ch == '_' || ch == '$' || ch >= 0x80)
        return false;
    return (ch >= '!' && ch <= '/') || (ch >= ':' && ch <= '@') || (ch >= '[' && ch <= '`') ||
           (ch >= '{' && ch <= '~');
}

bool FWholeWordAt(const char* sz, int ich, int ichEnd)
{
    if (ich > 0 && !FWordBoundaryCh((unsigned char)sz[ich - 1]))
        return false;
    unsigned char chEnd = (unsigned char)sz[ichEnd];
    return chEnd == 0 || FWordBoundaryCh(chEnd);
}

int IHexDigit(char ch)
{
    if (ch >= '0' && ch <= '9')
        return ch - '0';
    if (ch >= 'a' && ch <= 'f')
        return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F')
        return ch - 'A' + 10;
    return -1;
}
