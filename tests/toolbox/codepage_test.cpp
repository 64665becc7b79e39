// The code-page catalogue: order, lookups and list texts.
#include <gtest/gtest.h>
#include "testutil.h"
#include "toolbox/codepage.h"
#include "toolbox/erc.h"
#include "toolbox/heap.h"
#include <cstring>
#include <string>

// Pins the code-page catalogue: its size, its order, the mapping between list index and code page
// in both directions, and the texts shown for an entry. List texts are asked for by index, so a
// code page first goes through IndexOfCodePage. The catalogue is built by the first call that
// needs it and then kept, which is why the failing build is tested in a child process.
TEST(CodePage, CatalogueOrderAndLookups)
{
    ASSERT_EQ(CCodePages(), 149);
    EXPECT_EQ(HstlCodePages(), HstlCodePages());
    const int rgcpSpecial[] = {65001, 1113577, 1200, 1049776, 0, 65000};
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(CodePageOfIndex(i), rgcpSpecial[i]) << i;
    EXPECT_EQ(IndexOfCodePage(0), 4);
    EXPECT_EQ(IndexOfCodePage(65000), 5);
    EXPECT_EQ(IndexOfCodePage(12345), -1);
    // An index out of range answers 0, which is also the real entry at index 4, so the result
    // alone does not tell them apart.
    EXPECT_EQ(CodePageOfIndex(149), 0);
    EXPECT_EQ(CodePageOfIndex(-1), 0);
    // The named pages follow in byte order of their names.
    char szPrev[256], sz[256];
    GetCodePageName(CodePageOfIndex(6), szPrev);
    int iWestern = -1;
    for (int i = 7; i < 149; i++) {
        GetCodePageName(CodePageOfIndex(i), sz);
        // Strictly less, so two pages with the same name fail as well.
        EXPECT_LT(strcmp(szPrev, sz), 0) << sz;
        strcpy(szPrev, sz);
        if (strcmp(sz, "Western European (Windows)") == 0)
            iWestern = i;
    }
    EXPECT_EQ(IndexOfCodePage(1252), iWestern);
    GetCodePageName(28593, sz);
    // The blank at the end belongs to the name.
    EXPECT_STREQ(sz, "Latin 3 ISO 8859-3 ");
    GetCodePageName(437, sz);
    EXPECT_STREQ(sz, "United States OEM");
    EXPECT_TRUE(FUnicodeCodePage(1113577));
    EXPECT_TRUE(FUnicodeCodePage(1200));
    EXPECT_FALSE(FUnicodeCodePage(65000));
    EXPECT_TRUE(FCodePageWithBom(1049776));
    EXPECT_FALSE(FCodePageWithBom(65001));
}

TEST(CodePage, ListTexts)
{
    struct Case {
        int cp;
        bool fColumns;
        const char* expected;
    } cases[] = {
        {1252, false, "Western European (Windows)  CP:1252"},
        {1252, true, "Western European (Windows)\t1252"},
        {65001, true, "UTF-8\t-"},
        {0, false, "System Default (Windows ANSI)"},
        {65000, false, "ASCII UTF-7  CP:65000"},
    };
    for (const Case& c : cases) {
        unsigned char st[256];
        GetCodePageListText(IndexOfCodePage(c.cp), st, c.fColumns);
        // st[0] is the length and the text starts at st + 1.
        EXPECT_EQ(std::string((const char*)st + 1, st[0]), c.expected) << c.cp;
    }
}

// In a fresh process, so that the catalogue is built here: a first build that fails leaves
// every lookup answering "not listed", and a later call builds it.
TEST_CHILD(CodePageNoMemory)
{
    SetHeapFailCountdown(0, 1000);
    // Both buffers start non-empty, so the checks below prove that the calls emptied them.
    unsigned char st[256] = {5, 'x', 'x', 'x', 'x', 'x'};
    char sz[256] = "x";
    bool fEmpty = HstlCodePages() == nullptr && CCodePages() == 0 && CodePageOfIndex(0) == 0
                  && IndexOfCodePage(1252) == -1;
    GetCodePageListText(0, st, true);
    GetCodePageName(1252, sz);
    // Every lookup that should fail has to come before this, because the next one builds the
    // catalogue.
    SetHeapFailCountdown(0, 0);
    ErcClear();
    if (!fEmpty || st[0] != 0 || sz[0] != 0)
        return 1;
    GetCodePageListText(IndexOfCodePage(65001), st, true);
    return CCodePages() == 149 && std::string((const char*)st + 1, st[0]) == "UTF-8\t-" ? 0 : 2;
}

TEST(CodePage, FailedFirstBuildAnswersNotListed)
{
    // The name must match the TEST_CHILD above; 1 means a wrong answer during the failure, 2 a
    // wrong catalogue afterwards.
    EXPECT_EQ(RunChild("CodePageNoMemory"), 0);
}
