// symlangs.h: languages for the symbol tests that parse real files: the built-in languages, made
// once, and a document type giving files of one filter their language.
#pragma once
#include <gtest/gtest.h>
#include "lang/langman.h"
#include "doctypes.h"
#include <cstdio>

inline void EnsureBuiltinLangs()
{
    if (!PlangInSlot(1)) {
        ASSERT_TRUE(FCreateBuiltinLangs());
    }
}

// Files matching szFilter get language ilang (type 3: types 1 and 2 are command output and search
// results). FSetDocTypeTable(nullptr, 0) puts the built-in table back.
inline void SetDocTypeFor(int ilang, const char* szFilter)
{
    TestDocType rgdt[4];
    for (TestDocType& dt : rgdt)
        GetDocType(0, &dt);
    rgdt[3].ilang = ilang;
    snprintf(rgdt[3].szFilter, sizeof rgdt[3].szFilter, "%s", szFilter);
    ASSERT_TRUE(FSetDocTypeTable(rgdt, 4));
}

// SetDocTypeFor for the life of the object; the built-in table comes back after.
struct ScopedDocType {
    ScopedDocType(int ilang, const char* szFilter) { SetDocTypeFor(ilang, szFilter); }
    ~ScopedDocType() { FSetDocTypeTable(nullptr, 0); }
};
