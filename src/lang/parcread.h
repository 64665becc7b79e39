// parcread.h: the small token and list helpers the C-family readers share.
#pragma once
#include "doc/doc.h"
#include "lang/parse.h"
#include "lang/tok.h"
#include "symbols/tgl.h"
#include "toolbox/erc.h"
#include "toolbox/heap.h"
#include "toolbox/strings.h"
#include <algorithm>
#include <initializer_list>

// The first byte is compared here: most tokens a reader tests against a word differ there.
inline bool FIs(const unsigned char* st, const char* sz)
{
    return st[0] ? st[1] == static_cast<unsigned char>(sz[0]) && FEqualStSz(st, sz) : sz[0] == 0;
}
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

// Closes the scope a reader opened: popped when it read well, else everything it added dropped.
inline bool FEndScope(PAR* ppar, bool fOk, int depthBefore)
{
    if (!fOk) {
        ParDiscardToDepth(ppar, depthBefore);
        return false;
    }
    ParPopScope(ppar);
    return true;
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

// An allocation failure since cFailuresBefore, which the readers may have passed over, made the
// context's error: a list cut short by one must not pass for the file's. True when there was one.
inline bool FParMemoryFailed(PAR* ppar, int32_t cFailuresBefore)
{
    if (!FHeapShortSince(cFailuresBefore))
        return false;
    ppar->szError = ercLowMemory;
    return true;
}

// Runs a language's statement reader over the range in a context of its own, the list filled in
// bulk; on failure the list is emptied when fEmpty. The reader's error stays pending for the
// caller, which reads the failure's reason from it, through the clean-up that may clear it.
inline bool FParseWithReader(Tgl* ptgl, Doc* pdoc, int32_t lnFirst, int ichFirst, int32_t lnLast, int ichLast,
                             bool fInterrupt, bool (*pfnRead)(PAR* ppar, unsigned char* st), bool fEmpty)
{
    Erc erc = nullptr;
    bool fOk;
    {
        TglBulk bulk;   // sorted once the context is gone
        PAR* ppar = PparNew(pdoc, ptgl, lnFirst, ichFirst, lnLast, ichLast, 0, fInterrupt);
        if (!ppar)
            return false;
        unsigned char st[257];
        fOk = pfnRead(ppar, st);
        erc = ErcGetLast();
        FreePar(ppar);
        if (!fOk && fEmpty)
            TglEmpty(ptgl);
    }
    if (!fOk && erc)
        ErcSet(erc);
    return fOk;
}
