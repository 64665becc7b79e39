// symtree.h: symbol trees as tests write them, and their entry into a symbol list.
#pragma once
#include <gtest/gtest.h>
#include "docfixture.h"
#include "doc/doclang.h"
#include "lang/parse.h"
#include "project/projdb.h"
#include "symbols/tgl.h"
#include "toolbox/erc.h"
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

// A C document of the project's file rnFile, cLines long, holding the tree as its parsed list,
// merged into the project.
inline void MergeSymsAsDoc(int32_t iproj, int32_t rnFile, const Syms& syms, int cLines)
{
    DocPtr pdoc = PdocFromLines(std::vector<std::string>(cLines, "text"));
    ASSERT_TRUE(pdoc);
    DocSetLang(pdoc.get(), 1);   // C
    pdoc->iproj = iproj;
    pdoc->rnFile = rnFile;
    pdoc->stampLoaded.ftLastWrite = 0x01D0000000000000ull + rnFile;
    Tgl* ptgl = TglNew(pdoc.get());
    int32_t ln = 0;
    AddSyms(ptgl, syms, &ln, true);
    SetDocSymbols(pdoc.get(), ptgl, false);
    TglSetState(ptgl, tglParsed);
    char szErr[512] = "";
    bool fMerged = FMergeDocSymbols(pdoc.get(), false);
    if (!fMerged)
        FGetErcText(szErr, sizeof szErr);
    ASSERT_TRUE(fMerged) << szErr;
}

// A file record for the path (not on disk) holding the tree as if parsed, cLines long.
inline void AddFileWithSyms(int32_t iproj, const std::string& path, const Syms& syms, int cLines)
{
    FileRec rec;
    InitFileRec(&rec);
    snprintf(rec.szPath, 256, "%s", path.c_str());
    int32_t rnFile = RnAddFileRec(iproj, &rec, -1);
    ASSERT_GE(rnFile, 0) << path;
    MergeSymsAsDoc(iproj, rnFile, syms, cLines);
}
