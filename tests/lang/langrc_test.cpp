// Resource scripts: the parser against golden files, string tables with and without ",", the
// failures that leave an empty list, and damaged scripts.
#include <gtest/gtest.h>
#include "golden.h"
#include "hangguard.h"
#include "lang/langbase.h"
#include "lang/langman.h"
#include "toolbox/erc.h"
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int ilangRc = 6;

class LangRcTest : public HeapStateTest {};

TEST_F(LangRcTest, ResourcesStringTablesAndDirectivesGiveTheGoldenList) { CheckGolden("lang/script.rc", ilangRc); }

TEST_F(LangRcTest, AnAllocationFailureAnywhereLeavesTheWholeListOrNone)
{
    CheckGoldenUnderAllocationFailures("lang/script.rc", ilangRc, true);
}

TEST_F(LangRcTest, ScriptsAgainstTheirLists)
{
    const struct {
        std::vector<std::string> lines;
        const char* szDump;
    } rgCase[] = {
        // Entries with and without ",", and a nested block's words are no entries.
        {{"STRINGTABLE { A \"a\"", "B, \"b\"", "}"}, "19 A 0.14-0.14 @0.14\n19 B 1.0-1.0 @1.0\n19 STRINGTABLE 0.0-2.1 @0.0\n"},
        {{"STRINGTABLE", "BEGIN", "  A \"a\"", "  B, \"b\"", "  BEGIN X \"x\" END", "  C", "END"},
         "19 A 2.2-2.2 @2.2\n19 B 3.2-3.2 @3.2\n19 C 5.2-5.2 @5.2\n19 STRINGTABLE 0.0-6.3 @0.0\n"},
        // Words compared ignoring case.
        {{"ico icon \"i.ico\"", "dlg dialogex 0, 0, 1, 1", "begin", "end"},
         "19 dlg 1.0-3.3 @1.0\n19 ico 0.0-0.0 @0.0\n"},
        // A custom type gives nothing, and its block, opened by a first word, is passed over.
        {{"C MYTYPE", "BEGIN", "  \"x\"", "END", "V VERSIONINFO", "{ BLOCK \"a\" { VALUE \"b\" } }"},
         "19 V 4.0-5.27 @4.0\n"},
        // An unclosed block, a table or a definition that runs into the end: an empty list.
        {{"I ICON \"i\"", "STRINGTABLE BEGIN", "A \"a\""}, "failed\n"},
        {{"I ICON \"i\"", "D DIALOG 0,0,1,1 BEGIN", "LTEXT \"x\""}, "failed\n"},
        {{"I ICON \"i\"", "{"}, "failed\n"},
        {{"X DIALOG 0,0,1,1", "Y ICON \"y\""}, "failed\n"},
    };
    for (const auto& c : rgCase) {
        SCOPED_TRACE(c.lines[0]);
        DocPtr pdoc = PdocFromLines(c.lines);
        ASSERT_TRUE(pdoc);
        ExpectSameLines(ParseDump(pdoc.get(), ilangRc), c.szDump, c.lines[0]);
    }
}

// Every prefix and a few hundred mutations of the golden script: each parse ends, and a failed
// one leaves an empty list.
TEST_F(LangRcTest, TruncatedAndMutatedScriptsEndWithAListOrNone)
{
    HangGuard guard("damaged resource scripts");
    std::string src;
    ASSERT_TRUE(FReadWholeFile(SzTestData("lang/script.rc"), &src));
    std::vector<std::string> texts;
    for (size_t cch = 0; cch < src.size(); cch += 3)
        texts.push_back(src.substr(0, cch));
    std::mt19937 rng(148);
    const char* const rgszNoise[] = {"{", "}", "BEGIN", "END", "#", "\"", ",", "\n", "STRINGTABLE", "DIALOG", " "};
    for (int i = 0; i < 300; ++i) {
        std::string s = src;
        for (int k = 0; k < 3; ++k) {
            size_t at = rng() % s.size();
            if (rng() % 2)
                s.insert(at, rgszNoise[rng() % std::size(rgszNoise)]);
            else
                s.erase(at, 1 + rng() % 8);
        }
        texts.push_back(s);
    }
    texts.push_back("STRINGTABLE BEGIN " + std::string(30000, 'A') + " END");
    texts.push_back(std::string(3000, '{'));
    texts.push_back("\xF0\x9F\x98\x80 ICON \"\xE2\x82\xAC\"");
    for (const std::string& text : texts) {
        DocPtr pdoc(PdocNew(nullptr));
        ASSERT_TRUE(pdoc);
        ASSERT_TRUE(DocSetText(pdoc.get(), text.c_str()));
        BindDoc(pdoc.get(), PlangInSlot(ilangRc));
        Tgl* ptgl = TglNew(pdoc.get());
        ErcClear();
        if (!PlangInSlot(ilangRc)->ParseFile(ptgl, pdoc.get(), 0, 0, -1, 0, false)) {
            EXPECT_EQ(CTgle(ptgl), 0) << text;
            EXPECT_NE(ErcGetLast(), nullptr) << text;
        }
        FreeTgl(ptgl);
        ErcClear();
    }
}

}  // namespace
