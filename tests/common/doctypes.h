// doctypes.h: small document-type tables for tests: a row is the options with its texts, and
// installing rows replaces the whole table; FSetDocTypeTable(nullptr, 0) empties it again.
#pragma once
#include "shell/dta.h"

struct TestDocType : DocTypeOptions {
    char szName[256] = "";
    char szFilter[256] = "";
    char szParsePattern[256] = "";
    TestDocType() : DocTypeOptions{} { GetDocType(-1, this); }
};

inline bool FSetDocTypeTable(const TestDocType* rg, int c)
{
    FreeDocTypes();
    for (int i = 0; rg && i < c; ++i)
        if (!FAppendDocType(&rg[i], rg[i].szName, rg[i].szFilter, rg[i].szParsePattern, nullptr, nullptr))
            return false;
    return true;
}
