// VHDL: the golden file, formatting by line, the failures and damaged files.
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

constexpr int ilangVhdl = 17;
using V = std::vector<RunText>;

class LangVhdlTest : public HeapStateTest {};

TEST_F(LangVhdlTest, UnitsSubprogramsTypesAndObjectsGiveTheGoldenList) { CheckGolden("lang/case.vhd", ilangVhdl); }

TEST_F(LangVhdlTest, AnAllocationFailureAnywhereLeavesTheWholeListOrNone)
{
    CheckGoldenUnderAllocationFailures("lang/case.vhd", ilangVhdl, true);
}

// Each line's runs, from the lines one by one and with CR LF line ends.
TEST_F(LangVhdlTest, CommentsTicksCharacterLiteralsAndKeywordsInAnyCase)
{
    const std::vector<std::string> lines = {
        "-- comment", "IF clk'event AND clk = '1' THEN", "s <= \"0101\"; -- note", "Signal x : BIT;",
    };
    const std::vector<V> want = {
        {{"-- comment", 95}},
        {{"IF", 7}, {"clk", 0}, {"'", 2}, {"event", 0}, {"AND", 6}, {"clk", 0}, {"=", 0}, {"'1'", 5}, {"THEN", 6}},
        {{"s", 0}, {"<=", 0}, {"\"0101\"", 5}, {";", 3}, {"-- note", 78}},
        {{"Signal", 6}, {"x", 0}, {":", 0}, {"BIT", 57}, {";", 3}},
    };
    std::string crlf;
    for (const std::string& s : lines)
        crlf += s + "\r\n";
    DocPtr byLines = PdocFromLines(lines);
    DocPtr withCrLf(PdocNew(nullptr));
    ASSERT_TRUE(byLines && withCrLf && DocSetText(withCrLf.get(), crlf.c_str()));
    for (Doc* pdoc : {byLines.get(), withCrLf.get()}) {
        BindDoc(pdoc, PlangInSlot(ilangVhdl));
        for (size_t ln = 0; ln < lines.size(); ++ln)
            EXPECT_EQ(RunsOf(pdoc, static_cast<int32_t>(ln)), want[ln]) << lines[ln];
    }
}

TEST_F(LangVhdlTest, SmallFilesAgainstTheirLists)
{
    const struct {
        const char* szText;
        const char* szDump;
    } rgCase[] = {
        // A unit without its "end" is lost alone; the parse goes on after its first statement.
        {"entity e is port (a : bit);\nsignal s : bit;\n", "5 s 1.7-1.15 @1.7\n"},
        // A function's parameter list ends at its own ")": the prototype does not swallow the next one.
        {"function f return bit;\nprocedure p(x : bit);\n",
         "13 f 0.9-0.22 @0.9\n13 p 1.10-1.21 @1.10\n"},
    };
    for (const auto& c : rgCase) {
        SCOPED_TRACE(c.szText);
        DocPtr pdoc(PdocNew(nullptr));
        ASSERT_TRUE(pdoc && DocSetText(pdoc.get(), c.szText));
        ExpectSameLines(ParseDump(pdoc.get(), ilangVhdl), c.szDump, c.szText);
    }
}

// Every prefix and 2,000 mutations of the fixture and a few straining texts: each parse ends, and
// a failed one leaves an empty list.
TEST_F(LangVhdlTest, TruncatedAndMutatedFilesEndWithAListOrNone)
{
    HangGuard guard("damaged VHDL files", 600000);
    std::string src;
    ASSERT_TRUE(FReadWholeFile(SzTestData("lang/case.vhd"), &src));
    const std::vector<std::string> noise = {"end ", "is ", "begin ", ";", "'", "\"", "(", ")", ":", "--", "\n",
                                            "function ", "record ", "units ", "process "};
    std::vector<std::string> texts = DamagedTexts(src, noise, 175, 7, 2000, "x(");
    std::string nested;
    for (int i = 0; i < 500; ++i)
        nested += "package p" + std::to_string(i) + " is\n";
    texts.push_back(nested);
    texts.push_back(std::string("entity \0e is end;\n", 19));
    texts.push_back("signal \xF0\x9F\x98\x80, \xE2\x82\xAC : bit;\n");
    ParseDamaged(texts, ilangVhdl, false);
}

}  // namespace
