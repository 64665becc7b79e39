// Visual Basic: golden files of a module, a class, a form and a script, formatting by line,
// failures and damaged files.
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

// The slot of "Visual Basic" in the language table; it must follow if the built-ins are
// renumbered.
constexpr int ilangVb = 10;
using V = std::vector<RunText>;

class LangVbTest : public HeapStateTest {};

TEST_F(LangVbTest, ModuleGivesTheGoldenList) { CheckGolden("lang/case.bas", ilangVb); }
TEST_F(LangVbTest, ScriptClassGivesTheGoldenList) { CheckGolden("lang/case.vbs", ilangVb); }
TEST_F(LangVbTest, FormObjectsAndPropertiesGiveTheGoldenList) { CheckGolden("lang/case.frm", ilangVb, false, true); }
TEST_F(LangVbTest, ClassModuleHeaderIsPassedOver) { CheckGolden("lang/case.cls", ilangVb, false, true); }

// Run on the module and on the script, so that failures strike while symbols of both kinds of
// source are being collected.
TEST_F(LangVbTest, AnAllocationFailureAnywhereLeavesTheWholeListOrNone)
{
    CheckGoldenUnderAllocationFailures("lang/case.bas", ilangVb, true);
    CheckGoldenUnderAllocationFailures("lang/case.vbs", ilangVb, true);
}

// Each line's runs, from the lines one by one and with CR LF line ends.
TEST_F(LangVbTest, CommentsNumbersAndWordStylesInAnyCase)
{
    // The words vary in case on purpose, and "Remark" begins with the letters of REM without being
    // a comment.
    const std::vector<std::string> lines = {
        "' whole line", "REM old style", "x = &H1F + &O17 ' note", "dim Red As long", "Remark = MsgBox(\"a\")",
        "Set fso = CreateObject(\"x\"): Debug.Print fso",
    };
    // One entry per line above, each run being its text and its style. A comment filling the line
    // has 95 and one after code 78; "Red" stays 0 because it is a plain name between keywords.
    const std::vector<V> want = {
        {{"' whole line", 95}},
        {{"REM old style", 95}},
        {{"x", 0}, {"=", 2}, {"&H1F", 1}, {"+", 2}, {"&O17", 1}, {"' note", 78}},
        {{"dim", 6}, {"Red", 0}, {"As", 6}, {"long", 57}},
        {{"Remark", 0}, {"=", 2}, {"MsgBox", 101}, {"(", 3}, {"\"a\"", 5}, {")", 3}},
        {{"Set", 6}, {"fso", 0}, {"=", 2}, {"CreateObject", 101}, {"(", 3}, {"\"x\"", 5}, {")", 3}, {":", 0},
         {"Debug", 102}, {".", 0}, {"Print", 6}, {"fso", 0}},
    };
    // The same lines joined with CR LF must give the same runs, so a CR that stayed in the text
    // would show in the last run of a line.
    std::string crlf;
    for (const std::string& s : lines)
        crlf += s + "\r\n";
    DocPtr byLines = PdocFromLines(lines);
    DocPtr withCrLf(PdocNew(nullptr));
    ASSERT_TRUE(byLines && withCrLf && DocSetText(withCrLf.get(), crlf.c_str()));
    for (Doc* pdoc : {byLines.get(), withCrLf.get()}) {
        // Bound first, since the styles expected are those of this language.
        BindDoc(pdoc, PlangInSlot(ilangVb));
        for (size_t ln = 0; ln < lines.size(); ++ln)
            EXPECT_EQ(RunsOf(pdoc, static_cast<int32_t>(ln)), want[ln]) << lines[ln];
    }
}

// Every prefix and 2,000 mutations of the fixtures and a few straining texts: each parse ends,
// and a failed one leaves an empty list.
TEST_F(LangVbTest, TruncatedAndMutatedFilesEndWithAListOrNone)
{
    HangGuard guard("damaged Visual Basic files", 600000);
    // Mostly words that open or close a block, so that an insertion upsets the nesting, along with
    // quotes, brackets and the "_" that continues a line.
    const std::vector<std::string> noise = {"End ", "Begin ", "Sub ", "Function ", "\"", "'", "(", ")", "_", ":", "\n",
                                            "Property Get ", "Enum ", "Type ", "With ", "=", ","};
    std::vector<std::string> texts;
    // Fixed and raised per file, giving 144, 145 and 146, so that each file is damaged differently
    // but a failure comes back on the next run.
    uint32_t seed = 144;
    for (const char* szFile : {"lang/case.bas", "lang/case.frm", "lang/case.vbs"}) {
        std::string src;
        ASSERT_TRUE(FReadWholeFile(SzTestData(szFile), &src));
        for (std::string& text : DamagedTexts(src, noise, seed++, 11, 700, "x("))
            texts.push_back(std::move(text));
    }
    // 2000 procedures of which none is closed by an End Sub.
    std::string headers;
    for (int i = 0; i < 2000; ++i)
        headers += "Sub S" + std::to_string(i) + "()\n";
    texts.push_back(headers);
    // 500 form objects opened inside one another and never closed, which strains whatever tracks
    // the depth.
    std::string begins;
    for (int i = 0; i < 500; ++i)
        begins += "Begin VB.Frame f" + std::to_string(i) + "\n";
    texts.push_back(begins);
    texts.push_back(std::string("Sub \0A()\nEnd Sub\n", 19));
    // A name and a type made of UTF-8 sequences of four and three bytes, where identifiers are
    // usually plain ASCII.
    texts.push_back("Dim \xF0\x9F\x98\x80 As \xE2\x82\xAC\n");
    ParseDamaged(texts, ilangVb, false);
}

}  // namespace
