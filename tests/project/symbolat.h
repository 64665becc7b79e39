// symbolat.h: what a lookup of a name in a file gives, for the project tests.
#pragma once
#include <gtest/gtest.h>
#include "doc/doc.h"
#include "doc/docfetch.h"
#include "doc/docload.h"
#include "lang/parse.h"
#include "symbols/lookup.h"
#include "symbols/tag.h"
#include "symbols/tagctx.h"
#include "symbols/tagsel.h"
#include "toolbox/erc.h"
#include <cstring>
#include <string>

// The symbol the name at (ln, the first szAt on it) of a file stands for, as a lookup gives it;
// the file is closed again.
inline SadInfo SymbolAtInFile(const std::string& path, int32_t iproj, int32_t ln, const char* szAt)
{
    SadInfo info;
    ClearSadInfo(&info);
    Doc* pdoc = PdocOpen(path.c_str(), iproj, false);
    EXPECT_TRUE(pdoc) << path;
    if (!pdoc)
        return info;
    EXPECT_TRUE(FUpdateDocSymbols(pdoc, false));
    Sln sln;
    DocFetchLine(pdoc, ln, &sln);
    const char* pch = strstr(sln.rgch, szAt);
    EXPECT_TRUE(pch) << szAt;
    TagRef ref;
    TagRefFromDocPos(&ref, pdoc, ln, pch ? (int32_t)(pch - sln.rgch) : 0);
    TagLoc loc;
    bool fFound = FTagRefLookupOne(&ref, grfLookupSymbols | grfLookupQuiet, &loc);
    char szErr[512];
    FGetErcText(szErr, sizeof szErr);
    EXPECT_TRUE(fFound) << szAt << ": " << szErr;
    CopySadInfo(&info, &loc.info);
    DocFree(pdoc, false);
    return info;
}
