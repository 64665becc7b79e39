// Macro-language files: the parser against golden files and the failures a dump cannot show,
// the command names styled as system words, and damaged files.
#include <gtest/gtest.h>
#include "golden.h"
#include "hangguard.h"
#include "commands/cmdinfo.h"
#include "lang/langbase.h"
#include "lang/langman.h"
#include "toolbox/erc.h"
#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int ilangMacro = 4;

class LangMac : public HeapStateTest {};

TEST_F(LangMac, DefinitionsClassesAndVariablesGiveTheGoldenList) { CheckGolden("lang/defs.mac", ilangMacro); }

TEST_F(LangMac, AnAllocationFailureAnywhereFailsTheParseOrLeavesTheWholeList)
{
    CheckGoldenUnderAllocationFailures("lang/defs.mac", ilangMacro, false);
}

// The definition's word: the token count between its parentheses in bits 0-7 (modulo 256, also
// its count byte), the keyword's character in bits 16-31.
TEST_F(LangMac, DefinitionWordPacksTokenCountAndKeywordColumn)
{
    std::string many = "   event e(";
    for (int i = 0; i < 300; ++i)
        many += "p" + std::to_string(i) + " ";
    many += ") {}";
    const struct {
        std::vector<std::string> lines;
        uint32_t a;
        int32_t b;
    } rgCase[] = {
        {{"macro m() {}"}, 0, 0},
        {{"\t\tfunction f(x, y, z) {}"}, 3, 0x20003},
        {{many}, 300 % 256, int32_t(0x3002C)},
    };
    for (const auto& c : rgCase) {
        SCOPED_TRACE(c.lines[0].substr(0, 24));
        DocPtr pdoc = PdocFromLines(c.lines);
        ASSERT_TRUE(pdoc);
        BindDoc(pdoc.get(), PlangInSlot(ilangMacro));
        Tgl* ptgl = TglNew(pdoc.get());
        ASSERT_TRUE(PlangInSlot(ilangMacro)->ParseFile(ptgl, pdoc.get(), 0, 0, -1, 0, false));
        ASSERT_EQ(CTgle(ptgl), 1);
        EXPECT_EQ(PtgleAt(ptgl, 0)->parserA, c.a);
        EXPECT_EQ(PtgleAt(ptgl, 0)->parserB, c.b);
        FreeTgl(ptgl);
    }
}

// What fails the whole parse, and what only costs its statement or is read on after.
TEST_F(LangMac, BrokenDefinitionsFailTheParseOrAreSkipped)
{
    const struct {
        std::vector<std::string> lines;
        const char* szDump;   // "failed" first when the parse fails
    } rgCase[] = {
        {{"macro f(a) x", "macro g() {}"}, "failed\n"},
        {{"macro f(a)", "{", "  var v"}, "failed\n"},
        {{"macro f(a"}, "failed\n"},
        {{"macro"}, "failed\n"},
        {{"macro 7() {}", "macro g() {}"}, "9 g 1.0-1.12 @1.6\n"},
        {{"x }", "{ var a }", "macro g() {}"}, "9 g 2.0-2.12 @2.6\n"},
        {{"macro f() { } }", "var v"}, "9 f 0.0-0.13 @0.6\n5 v 1.4-1.5 @1.4\n"},
        // The words after a class start the next statement; a class without a body is skipped.
        {{"class A { var x }", "macro m() {}", "class B", "var v"},
         "10 A 0.6-0.17 @0.6\n  17 x 0.14-0.15 @0.14\n9 m 1.0-1.12 @1.6\n5 v 3.4-3.5 @3.4\n"},
    };
    for (const auto& c : rgCase) {
        SCOPED_TRACE(c.lines[0]);
        DocPtr pdoc = PdocFromLines(c.lines);
        ASSERT_TRUE(pdoc);
        ExpectSameLines(ParseDump(pdoc.get(), ilangMacro), c.szDump, c.lines[0]);
    }
}

// A "global" inside a definition goes to the file's list while the definition is read: the
// list's next entry id moves on with it, so that every entry of the list keeps an id of its own
// (a definition's end must not take the counter back).
TEST_F(LangMac, EntryIdsStayUniqueWhenADefinitionAddsToTheFileList)
{
    DocPtr pdoc = PdocFromLines({"macro m(a) { global g1, g2 }", "var v", "function f() { global h }", "var w"});
    ASSERT_TRUE(pdoc);
    BindDoc(pdoc.get(), PlangInSlot(ilangMacro));
    Tgl* ptgl = TglNew(pdoc.get());
    ASSERT_TRUE(PlangInSlot(ilangMacro)->ParseFile(ptgl, pdoc.get(), 0, 0, -1, 0, false));
    std::vector<uint32_t> ids;
    for (int i = 0; i < CTgle(ptgl); ++i) {
        ids.push_back(PtgleAt(ptgl, i)->id);
        EXPECT_EQ(TglRowOfId(ptgl, PtgleAt(ptgl, i)->id), i) << std::string(PtgleAt(ptgl, i)->rgchName, PtgleAt(ptgl, i)->cchName);
    }
    EXPECT_EQ(ids.size(), 7u);
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::unique(ids.begin(), ids.end()), ids.end());
    EXPECT_GT(ptgl->idNext, ids.back());
    FreeTgl(ptgl);
}

// A small command table: style 12 for a runnable command with a handler and a name, nothing for
// the others, through the whole index range.
int CmdHandler(int) { return 0; }
void TestCmds(int icmd, CmdInfo* pinfo, char* szName)
{
    const struct {
        int icmd, kind;
        bool fHandler;
        const char* szName;
    } rgCmd[] = {
        {1, cmdkCommand, true, "Copy"},   {2, cmdkCommand, false, "Ghost"}, {3, 2, true, "MenuOnly"},
        {4, cmdkCommand, true, ""},       {864, cmdkCommand, true, "Last_Cmd"},
    };
    for (const auto& c : rgCmd) {
        if (c.icmd == icmd) {
            pinfo->kind = c.kind;
            pinfo->pfnHandler = c.fHandler ? CmdHandler : nullptr;
            strcpy(szName, c.szName);
        }
    }
}

class LangMacCommands : public HeapStateTest {
protected:
    void TearDown() override
    {
        SetCmdInfoSource(nullptr);
        EXPECT_TRUE(FLangRebuildKeywordTable(ilangMacro));
        HeapStateTest::TearDown();
    }
};

TEST_F(LangMacCommands, EveryCommandNameOfTheTableIsStyledSystem)
{
    SetCmdInfoSource(TestCmds);
    ASSERT_TRUE(FLangRebuildKeywordTable(ilangMacro));
    DocPtr pdoc = PdocFromLines({"Copy copy Ghost MenuOnly Last_Cmd macro Sum"});
    ASSERT_TRUE(pdoc);
    BindDoc(pdoc.get(), PlangInSlot(ilangMacro));
    using V = std::vector<RunText>;
    EXPECT_EQ(RunsOf(pdoc.get(), 0), (V{{"Copy", 12}, {"copy", 12}, {"Ghost", 0}, {"MenuOnly", 0}, {"Last_Cmd", 12},
                                        {"macro", 7}, {"Sum", 0}}));
    // Without the table the names are plain words again.
    SetCmdInfoSource(nullptr);
    ASSERT_TRUE(FLangRebuildKeywordTable(ilangMacro));
    EXPECT_EQ(RunsOf(pdoc.get(), 0)[0], (RunText{"Copy", 0}));
}

TEST(CmdInfo, IndexesOutsideTheTableGiveNoCommand)
{
    SetCmdInfoSource(TestCmds);
    for (int icmd : {0, -1, 865, 1}) {
        CmdInfo info = {7, CmdHandler, 7, 1, 1, 7, 1, 1, "x", "x", nullptr};
        char szName[256] = "junk";
        GetCmdInfo(icmd, &info, szName);
        if (icmd == 1) {
            EXPECT_EQ(info.kind, cmdkCommand);
            EXPECT_STREQ(szName, "Copy");
        } else {
            EXPECT_EQ(info.kind, 0) << icmd;
            EXPECT_EQ(info.pfnHandler, nullptr);
            EXPECT_STREQ(szName, "");
        }
    }
    SetCmdInfoSource(nullptr);
}

// Every prefix and a few hundred mutations of the golden source: each parse ends, and a failed
// one says why.
TEST_F(LangMac, TruncatedAndMutatedFilesEndAndSayWhatFailed)
{
    HangGuard guard("damaged macro files");
    std::string src;
    ASSERT_TRUE(FReadWholeFile(SzTestData("lang/defs.mac"), &src));
    std::vector<std::string> texts;
    for (size_t cch = 0; cch < src.size(); cch += 3)
        texts.push_back(src.substr(0, cch));
    std::mt19937 rng(45);
    const char rgchNoise[] = "{}()\",;#\n \t/*";
    for (int i = 0; i < 300; ++i) {
        std::string s = src;
        for (int k = 0; k < 3; ++k) {
            size_t at = rng() % s.size();
            if (rng() % 2)
                s[at] = rgchNoise[rng() % (sizeof rgchNoise - 1)];
            else
                s.erase(at, 1 + rng() % 8);
        }
        texts.push_back(s);
    }
    texts.push_back(std::string(5000, '{') + "macro f() {}");
    texts.push_back("macro f(" + std::string(20000, 'a') + ") {}");
    texts.push_back("macro \xF0\x9F\x98\x80() { var \xE2\x82\xAC }");
    for (const std::string& text : texts) {
        DocPtr pdoc(PdocNew(nullptr));
        ASSERT_TRUE(pdoc);
        ASSERT_TRUE(DocSetText(pdoc.get(), text.c_str()));
        BindDoc(pdoc.get(), PlangInSlot(ilangMacro));
        Tgl* ptgl = TglNew(pdoc.get());
        ErcClear();
        if (!PlangInSlot(ilangMacro)->ParseFile(ptgl, pdoc.get(), 0, 0, -1, 0, false)) {
            EXPECT_NE(ErcGetLast(), nullptr) << text;
        }
        FreeTgl(ptgl);
        ErcClear();
    }
}

}  // namespace
