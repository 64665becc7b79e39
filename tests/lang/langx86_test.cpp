// x86 assembler: the golden file, formatting by line, IsInComment by line and damaged files.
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

// Checks the assembler language in slot 2 from three sides: the entry list against a golden file,
// the styled runs of single lines, and what IsInComment answers. The run test feeds the same text
// through two ways of building a document, and the last test parses damaged copies of the fixture.
// A document has to be bound to the language before its runs or comment state are asked for.
constexpr int ilangAsm = 2;
using V = std::vector<RunText>;

class LangX86Test : public HeapStateTest {};

TEST_F(LangX86Test, ProcsMacrosEquatesDataAndStructuresGiveTheGoldenList) { CheckGolden("lang/case.asm", ilangAsm); }

TEST_F(LangX86Test, AnAllocationFailureAnywhereLeavesTheWholeListOrNone)
{
    CheckGoldenUnderAllocationFailures("lang/case.asm", ilangAsm, true);
}

// Each line's runs, from the lines one by one and with CR LF line ends.
TEST_F(LangX86Test, CommentsTitleStringsAndTheWordStyles)
{
    const std::vector<std::string> lines = {
        "; whole line", "TITLE  My program", "msg db 'it', \"s\"", "MOV EAX, [ebx] ; note", ".model small",
        "x equ 1 + 2",
    };
    // Spaces between words give no run of their own, but the spaces inside the TITLE line stay,
    // because that whole line is a single run.
    const std::vector<V> want = {
        {{"; whole line", 95}},
        {{"TITLE  My program", 5}},
        {{"msg", 0}, {"db", 119}, {"'it'", 5}, {",", 3}, {"\"s\"", 5}},
        {{"MOV", 119}, {"EAX", 117}, {",", 3}, {"[", 3}, {"ebx", 117}, {"]", 3}, {"; note", 95}},
        {{".model", 16}, {"small", 16}},
        {{"x", 0}, {"equ", 16}, {"1", 0}, {"+", 2}, {"2", 0}},
    };
    std::string crlf;
    for (const std::string& s : lines)
        crlf += s + "\r\n";
    DocPtr byLines = PdocFromLines(lines);
    DocPtr withCrLf(PdocNew(nullptr));
    ASSERT_TRUE(byLines && withCrLf && DocSetText(withCrLf.get(), crlf.c_str()));
    for (Doc* pdoc : {byLines.get(), withCrLf.get()}) {
        BindDoc(pdoc, PlangInSlot(ilangAsm));
        for (size_t ln = 0; ln < lines.size(); ++ln)
            EXPECT_EQ(RunsOf(pdoc, static_cast<int32_t>(ln)), want[ln]) << lines[ln];
    }
}

TEST_F(LangX86Test, OnlyALineThatStartsWithASemicolonIsAComment)
{
    DocPtr pdoc = PdocFromLines({"  ; alone", "mov ax, 1 ; after code", "x"});
    ASSERT_TRUE(pdoc);
    BindDoc(pdoc.get(), PlangInSlot(ilangAsm));
    Lang* plang = PlangInSlot(ilangAsm);
    EXPECT_FALSE(plang->IsInComment(pdoc.get(), 0, 2));
    EXPECT_TRUE(plang->IsInComment(pdoc.get(), 0, 3));
    EXPECT_FALSE(plang->IsInComment(pdoc.get(), 1, 20));
    EXPECT_FALSE(plang->IsInComment(pdoc.get(), 2, 0));
}

// Every prefix of the fixture, mutations and long or odd lines: each parse ends, and a failed
// one leaves an empty list.
TEST_F(LangX86Test, TruncatedAndMutatedFilesEndWithAListOrNone)
{
    HangGuard guard("damaged assembler files", 600000);
    std::string src;
    ASSERT_TRUE(FReadWholeFile(SzTestData("lang/case.asm"), &src));
    const std::vector<std::string> noise = {";", "'", "\"", " proc", " equ", "=", ",", "cProc ", "\n", ":", " db"};
    std::vector<std::string> texts = DamagedTexts(src, noise, 147, 1, 2000, "x ");
    // The explicit length keeps the text from ending at the embedded NUL. It is the 15 characters
    // written plus the literal's own terminator, so this text holds two NUL bytes.
    texts.push_back(std::string("a proc\0b equ 1\n", 16));
    texts.push_back("\xF0\x9F\x98\x80 proc\n\xE2\x82\xAC: dw 1\n");
    ParseDamaged(texts, ilangAsm, false, false);
}

}  // namespace
