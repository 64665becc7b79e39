// symtree.h: symbol trees as tests write them, and their entry into a symbol list.
#pragma once
#include <gtest/gtest.h>
#include "symbols/tgl.h"
#include <string>
#include <vector>

struct Sym {
    std::string name;
    int tt;
    std::vector<Sym> kids;
};
using Syms = std::vector<Sym>;

// Each symbol on a line of its own from *pln on (extent to the next line), children in the
// entry's child list.
inline void AddSyms(Tgl* ptgl, const Syms& syms, int32_t* pln, bool fDups = false)
{
    for (const Sym& s : syms) {
        int32_t ln = (*pln)++;
        ASSERT_TRUE(TglAddSymbol(ptgl, s.tt, s.name.c_str(), 0, ln, 0, ln + 1, 1, ln, 2, fDups)) << s.name;
        if (s.kids.empty())
            continue;
        int i;
        ASSERT_TRUE(FTglFindName(ptgl, s.name.c_str(), 255, &i));
        // Names equal in the list's order ("abc", "_ABC") sit side by side: the children go to
        // this symbol's own entry, the one on its line.
        for (i = 0; i < CTgle(ptgl) && PtgleAt(ptgl, i)->lnName != ln; ++i) {
        }
        ASSERT_LT(i, CTgle(ptgl)) << s.name;
        Tgl* ptglChild = TglChildList(ptgl, i);
        ASSERT_TRUE(ptglChild);
        AddSyms(ptglChild, s.kids, pln, fDups);
    }
}
