// config_test.cpp: the lookup record in its XML element.
#include <gtest/gtest.h>
#include "shell/config.h"
#include "toolbox/xmldoc.h"
#include "toolbox/xmlfile.h"
#include <cstring>
#include <string>

namespace {

struct XmlDeleter {
    void operator()(XmlNode* p) const { p->Delete(); }
};
using XmlPtr = std::unique_ptr<XmlNode, XmlDeleter>;

XmlPtr Parse(const std::string& text)
{
    XmlNode* p = XmlParseText(("<Root>" + text + "</Root>").c_str(), "test");
    EXPECT_TRUE(p) << text;
    return XmlPtr(p);
}

// Written and read back, every key survives; absent keys take the record's absent values; a
// flag that is neither 0 nor 1, a path longer than its room, and an element without attributes,
// leave the record as it was.
TEST(LookupPrefsXml, RoundTripAndAbsentKeys)
{
    LookupPreferences prefs;
    prefs.SearchProjectPath = 0;
    prefs.SearchImportLibs = 0;
    prefs.AlwaysSearchProjectPath = 1;
    prefs.ParseBeforeLookup = 1;
    prefs.SearchOnlyProjectFiles = 1;
    prefs.MatchAllLanguages = 1;
    std::string path = "\"C:\\with blank\\p\";";
    path += std::string(cchSymbolPathMax - path.size(), 'q');
    strcpy(prefs.ProjectSymbolPathPath, path.c_str());
    XmlPtr proot(XmlNode::Create("Root"));
    ASSERT_TRUE(proot && FWriteLookupPrefsXml(prefs, proot.get()));
    LookupPreferences back;
    ReadLookupPrefsXml(&back, proot.get());
    EXPECT_EQ(memcmp(&back, &prefs, sizeof prefs), 0);

    struct Case {
        const char* szXml;
        int32_t LookupPreferences::*pField;
        int32_t want;   // starting from a record whose flags are all 1 but MatchAllLanguages
    } rg[] = {
        {"<LookupPreferences ParseBeforeLookup=\"0\"/>", &LookupPreferences::SearchImportLibs, 1},
        {"<LookupPreferences ParseBeforeLookup=\"0\"/>", &LookupPreferences::SearchProjectPath, 0},
        {"<LookupPreferences ParseBeforeLookup=\"0\"/>", &LookupPreferences::ParseBeforeLookup, 0},
        {"<LookupPreferences SearchImportLibs=\"0\"/>", &LookupPreferences::SearchImportLibs, 0},
        {"<LookupPreferences MatchAllLanguages=\"7\"/>", &LookupPreferences::MatchAllLanguages, 0},   // not a flag: kept
        {"<LookupPreferences/>", &LookupPreferences::SearchProjectPath, 1},
        {"<Other SearchProjectPath=\"0\"/>", &LookupPreferences::SearchProjectPath, 1},
    };
    for (const Case& c : rg) {
        LookupPreferences start;
        start.AlwaysSearchProjectPath = start.ParseBeforeLookup = start.SearchOnlyProjectFiles = 1;
        strcpy(start.ProjectSymbolPathPath, "kept");
        XmlPtr p = Parse(c.szXml);
        ASSERT_TRUE(p);
        ReadLookupPrefsXml(&start, p.get());
        EXPECT_EQ(start.*c.pField, c.want) << c.szXml;
        EXPECT_STREQ(start.ProjectSymbolPathPath, "kept") << c.szXml;
    }
    LookupPreferences longPath;
    strcpy(longPath.ProjectSymbolPathPath, "kept");
    XmlPtr p = Parse("<LookupPreferences ProjectSymbolPathPath=\"" + std::string(cchSymbolPathMax + 1, 'x') + "\"/>");
    ASSERT_TRUE(p);
    ReadLookupPrefsXml(&longPath, p.get());
    EXPECT_STREQ(longPath.ProjectSymbolPathPath, "kept");
}

}  // namespace
