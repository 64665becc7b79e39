// parseddoc.h: an open, parsed document of a language under a made-up path, as the symbol
// tests build their fixtures.
#pragma once
#include <gtest/gtest.h>
#include "doc/doclang.h"
#include "lang/parse.h"
#include "docfixture.h"
#include <string>
#include <vector>

inline DocPtr PdocParsed(int ilang, const char* szPath, const std::vector<std::string>& lines)
{
    DocPtr pdoc = PdocFromLines(lines);
    if (!pdoc)
        return pdoc;
    DocSetLang(pdoc.get(), ilang);
    EXPECT_TRUE(FDocSetPath(pdoc.get(), szPath));
    DocSetScratch(pdoc.get(), false);   // a document of a file, as one opened from disk
    EXPECT_TRUE(FParseDoc(pdoc.get(), false, false));
    return pdoc;
}
