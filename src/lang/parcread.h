// parcread.h: the small token and list helpers the C-family readers share.
#pragma once
#include "doc/doc.h"
#include "lang/parse.h"
#include "lang/tok.h"
#include "symbols/tgl.h"
#include "toolbox/erc.h"
#include "toolbox/strings.h"
#include <algorithm>
#include <initializer_list>

inline bool FIs(const unsigned char* st, const char* sz) { return FEqualStSz(st, sz); }
inline bool FIsNoCase(const unsigned char* st, const char* sz) { return FEqualStSzNoCase(st, sz); }
inline bool FIsChar(const unsigned char* st, char ch) { return st[0] == 1 && st[1] == static_cast<unsigned char>(ch); }

inline bool FNameStart(unsigned char ch)
{
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || ch == '_' || ch == '$' || ch == '~' || ch >= 0x80;
}
inline bool FName(const unsigned char* st) { return st[0] > 0 && FNameStart(st[1]); }

inline bool FLangIn(int ilang, std::initializer_list<int> rg) { return std::find(rg.begin(), rg.end(), ilang) != rg.end(); }

inline int32_t ClnDoc(PAR* ppar) { return ppar->pos.pdoc ? ppar->pos.pdoc->cln : ppar->clnDoc; }

// An "unexpected end of file" taken back; true when there was one.
inline bool FClearEof(PAR* ppar)
{
    if (ppar->szError == szTokEof) {
        ppar->szError = nullptr;
        if (ErcGetLast() == szTokEof)
            ErcClear();
        return true;
    }
    return false;
}

// Adds to the current list; the new row, -1 when refused.
inline int AddEntry(PAR* ppar, int tt, const char* szName, const TokPos& posFirst, const TokPos& posLast,
                    const TokPos& posName, int cchName)
{
    Tgl* ptgl = ppar->ptglScope;
    if (!TglAddSymbol(ptgl, tt, szName, cchName, posFirst.ln, posFirst.ich, posLast.ln, posLast.ich, posName.ln,
                      posName.ich, true))
        return -1;
    return ptgl->iLastAdded;
}

// "::" written as ".".
inline void ColonsToDotsIn(char* sz)
{
    char* w = sz;
    for (const char* r = sz; *r; ++r) {
        if (r[0] == ':' && r[1] == ':') {
            *w++ = '.';
            ++r;
        } else {
            *w++ = *r;
        }
    }
    *w = 0;
}
