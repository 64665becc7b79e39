// Syllables: how identifiers split, and which fragment queries find which names.
#include <gtest/gtest.h>
#include "toolbox/syllable.h"
#include <string>
#include <vector>

namespace {

std::vector<std::string> Split(const char* sz)
{
    SyllableSet set;
    int c = SplitIntoSyllables(sz, &set);
    std::vector<std::string> v;
    char szSyl[256];
    for (int i = 0; i < c; ++i) {
        GetSyllable(&set, i, szSyl);
        v.push_back(szSyl);
    }
    GetSyllable(&set, c, szSyl);
    EXPECT_STREQ(szSyl, "");
    return v;
}

TEST(SyllableTest, SplitRules)
{
    struct Case {
        const char* szName;
        std::vector<std::string> syllables;
    } rgcase[] = {
        {"getHTMLParser2", {"get", "HTML", "Parser2"}},
        {"m_pszName", {"psz", "Name"}},
        {"ABC", {"ABC"}},
        {"A_B", {}},
        {"x1y", {"x1"}},
        {"HTMLParserFactory", {"HTML", "Parser", "Factory"}},
        {"ABC12def", {"ABC12", "def"}},
        {"ABcd", {"Bcd"}},           // the run's last capital goes with the lowercase
        {"X1_y22", {"X1", "y22"}},
        {"123abc", {"abc"}},         // leading digits are skipped
        {"file_name.cpp", {"file", "name", "cpp"}},
        {"", {}},
        {"\xC3\xA9t\xC3\xA9", {}},   // non-ASCII bytes separate
    };
    for (const Case& c : rgcase)
        EXPECT_EQ(Split(c.szName), c.syllables) << c.szName;

    // 255 characters at most; 200 syllables at most.
    std::string many;
    for (int i = 0; i < 120; ++i)
        many += "ab";
    EXPECT_EQ(Split(many.c_str()).size(), 1u);
    many.clear();
    for (int i = 0; i < 100; ++i)
        many += "Ab_";
    EXPECT_EQ(Split(many.c_str()).size(), 85u);
}

TEST(SyllableTest, FragmentQueries)
{
    struct Case {
        const char* szQuery;
        const char* szName;
        bool fMatch;
    } rgcase[] = {
        {"par fac", "HTMLParserFactory", true},
        {"fac par", "HTMLParserFactory", true},    // any order of b's syllables
        {"fac fac", "HTMLParserFactory", false},   // two distinct syllables needed
        {"html", "HTMLParserFactory", true},
        {"parserfac", "HTMLParserFactory", true},  // runs on into the following text
        {"xyz", "HTMLParserFactory", false},
        {"", "anything", true},
        {"ge", "getName", true},
        {"na ge", "getName", true},
    };
    for (const Case& c : rgcase) {
        SyllableSet a, b;
        SplitIntoSyllables(c.szQuery, &a);
        SplitIntoSyllables(c.szName, &b);
        EXPECT_EQ(FMatchSyllables(&a, &b), c.fMatch) << c.szQuery << " / " << c.szName;
    }
}

} // namespace
