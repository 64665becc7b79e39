// cmdtag_test.cpp: the symbol-type names and filter table, and the columns of the project
// symbol list file (cut and padded by characters).
#include <gtest/gtest.h>
#include "symbols/cmdtag.h"
#include <set>
#include <string>

namespace {

TEST(CmdTag, FilterTableAndNames)
{
    EXPECT_EQ(CFilterTypes(), 45);
    std::set<int> seen;
    for (int i = 0; i < cFilterTableEntries; ++i) {
        int tt = FilterTypeAt(i);
        EXPECT_TRUE(seen.insert(tt).second) << "type " << tt << " twice";
        EXPECT_EQ(FilterIndexOfType(tt), i);
        EXPECT_STRNE(SzTagTypeName(tt), "") << i;
        if (i < CFilterTypes())
            EXPECT_LE(tt, ttMax) << i;
    }
    EXPECT_EQ(FilterTypeAt(45), ttLocalsPseudo);
    EXPECT_EQ(FilterTypeAt(46), -1);
    EXPECT_EQ(FilterIndexOfType(ttClassPlaceholder), -1);
    EXPECT_EQ(TagTypeFromName("code BLOCK"), ttCodeBlock);
    EXPECT_EQ(TagTypeFromName("Reference"), -1);
    char sz[64];
    GetTagTypePluralName(ttClass, sz);
    EXPECT_STREQ(sz, "Classes");
    GetTagTypePluralName(180, sz);
    EXPECT_STREQ(sz, "");
}

// Name and file columns are exactly 50 characters: a longer name is cut, a multibyte one is
// counted by characters and never cut inside one.
TEST(CmdTag, SymbolListColumnsCountCharacters)
{
    std::string sixty(60, 'n');
    std::string accents;
    for (int i = 0; i < 55; ++i)
        accents += "\xC3\xA9";   // é
    struct Case {
        std::string name, wantName;
    } rgcase[] = {
        {"short", "short" + std::string(45, ' ')},
        {sixty, std::string(50, 'n')},
        {accents, accents.substr(0, 100)},
        {"\xE6\x97\xA5\xE6\x9C\xAC", "\xE6\x97\xA5\xE6\x9C\xAC" + std::string(48, ' ')},
    };
    for (const Case& c : rgcase) {
        char sz[512];
        FormatSymListRow(c.name.c_str(), "dir\\file.c", "12", sz);
        EXPECT_EQ(std::string(sz), c.wantName + " : dir\\file.c" + std::string(40, ' ') + " : 12") << c.name;
    }
}

}  // namespace
