// Python: golden files, the formatting of comments, strings and doc strings, the line structure
// the parser follows (indentation, tabs, headers it cannot read), failures and damaged files.
#include <gtest/gtest.h>
#include "golden.h"
#include "hangguard.h"
#include "lang/langbase.h"
#include "lang/langman.h"
#include "symbols/ttm.h"
#include "toolbox/erc.h"
#include "toolbox/util.h"
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int ilangPython = 22;
using V = std::vector<RunText>;

class LangPythonTest : public HeapStateTest {};

// Parses a text as stored; "failed" first when the parse failed.
std::string DumpOfText(const std::string& text, int ilang)
{
    DocPtr pdoc(PdocNew(nullptr));
    if (!pdoc || !DocSetText(pdoc.get(), text.c_str()))
        return "no document";
    return ParseDump(pdoc.get(), ilang);
}

TEST_F(LangPythonTest, DefinitionsBlocksImportsAndTargetsGiveTheGoldenList) { CheckGolden("lang/case.py", ilangPython); }

TEST_F(LangPythonTest, AnAllocationFailureAnywhereLeavesTheWholeListOrNone)
{
    CheckGoldenUnderAllocationFailures("lang/case.py", ilangPython, true);
}

// Each line's runs, from its lines one by one and from the same text with CR LF line ends.
TEST_F(LangPythonTest, CommentsStringsAndDocStringsAcrossLines)
{
    const std::vector<std::string> lines = {
        "x = 1  # note", "#2 Heading", "#4x", "#22 no heading", "s = 'it\\'s' + \"a\\\"b\"", "def f():",
        "    \"\"\"Doc", "    more # not a comment", "    \"\"\"", "y = '''one", "two''' if True else None", "n = 0x1F",
    };
    const std::vector<V> want = {
        {{"x", 0}, {"=", 2}, {"1", 1}, {"# note", 78}},
        {{"#2 Heading", 75}},
        {{"#4x", 77}},
        {{"#22 no heading", 95}},
        {{"s", 0}, {"=", 2}, {"'it\\'s'", 5}, {"+", 2}, {"\"a\\\"b\"", 5}},
        {{"def", 6}, {"f", 0}, {"(", 3}, {")", 3}, {":", 0}},
        {{"\"\"\"", 118}, {"Doc", 118}},
        {{"    more # not a comment", 118}},
        {{"    \"\"\"", 118}},
        {{"y", 0}, {"=", 2}, {"'''", 118}, {"one", 118}},
        {{"two'''", 118}, {"if", 7}, {"True", 6}, {"else", 7}, {"None", 6}},
        {{"n", 0}, {"=", 2}, {"0x1F", 1}},
    };
    std::string crlf;
    for (const std::string& s : lines)
        crlf += s + "\r\n";
    DocPtr byLines = PdocFromLines(lines);
    DocPtr withCrLf(PdocNew(nullptr));
    ASSERT_TRUE(byLines && withCrLf && DocSetText(withCrLf.get(), crlf.c_str()));
    for (Doc* pdoc : {byLines.get(), withCrLf.get()}) {
        BindDoc(pdoc, PlangInSlot(ilangPython));
        for (size_t ln = 0; ln < lines.size(); ++ln)
            EXPECT_EQ(RunsOf(pdoc, static_cast<int32_t>(ln)), want[ln]) << lines[ln];
    }
}

TEST_F(LangPythonTest, SmallFilesAgainstTheirLists)
{
    const struct {
        const char* szText;
        const char* szDump;
    } rgCase[] = {
        // A tab is as wide as the document type's tab width (4): the line indented by eight
        // blanks is inside the method, not after it.
        {"class A:\n\tdef f(self):\n        v = 1\n\tw = 2\n",
         "10 A 0.0-3.6 @0.6\n  0 f 1.1-2.13 @1.5\n    32 self 1.7-1.11 @1.7 l\n    5 v 2.8-2.9 @2.8 l\n"
         "  17 w 3.1-3.2 @3.1\n"},
        // A return annotation up to the ':' at depth 0, with a ':' inside its brackets.
        {"def f(a) -> Dict[int, x[1:2]]:\n    pass\ng = 1\n",
         "0 f 0.0-1.8 @0.4\n  32 a 0.6-0.7 @0.6 l\n5 g 2.0-2.1 @2.0\n"},
        // Annotations and defaults of parameters are skipped: the names alone.
        {"def f(a: int, b: Dict[str, int] = {}, *, c=(1, 2)): pass\n",
         "0 f 0.0-0.56 @0.4\n  32 a 0.6-0.7 @0.6 l\n  32 b 0.14-0.15 @0.14 l\n  32 c 0.41-0.42 @0.41 l\n"},
        // Headers the parser cannot read are passed over; the parse goes on.
        {"def f()\n    x = 1\nasync print(1)\nclass C[T]:\n    def m(self): pass\nz = 2\n",
         "0 m 4.4-4.21 @4.8\n  32 self 4.10-4.14 @4.10 l\n5 x 1.4-1.5 @1.4\n5 z 5.0-5.1 @5.0\n"},
        // Doc string lines at column 0 end neither the function nor its class.
        {"class K:\n    def f(self):\n        '''\nclass Not:\n'''\n        return 1\n",
         "10 K 0.0-5.16 @0.6\n  0 f 1.4-5.16 @1.8\n    32 self 1.10-1.14 @1.10 l\n"},
        {"def f():\n    \"\"\"\ndef g():\n    \"\"\"\n    pass\n", "0 f 0.0-4.8 @0.4\n"},
        // A one-line body ends with its line; comparisons are no assignments.
        {"if a == b: c = 1\nd == 2\nclass E(Exception): pass\n",
         "10 E 2.0-2.24 @2.6\n  23 Exception 2.8-2.17 @2.8\n31 if a == b: c = 1 0.0-0.16 @0.0\n"},
        // Brackets over several lines are one statement; a continued line starts nothing.
        {"t = f(1,\nclass_ = 2)\nu = 3 + \\\n  4\nv = 5\n",
         "5 t 0.0-0.1 @0.0\n  52 f 0.0-0.1 @0.0\n5 u 2.0-2.1 @2.0\n5 v 4.0-4.1 @4.0\n"},
        // "self." members go to the class from any depth; a name set twice is one symbol.
        {"class P:\n    def f(self):\n        if x:\n            self.a = 1\n            self.a = 2\n",
         "10 P 0.0-4.22 @0.6\n  17 a 3.12-3.18 @3.12\n  0 f 1.4-4.22 @1.8\n"
         "    31 if x 2.8-4.22 @2.8 l\n    32 self 1.10-1.14 @1.10 l\n"},
        // The end of the text inside a statement is no error.
        {"def f(a,", ""},
        {"x = (1,", "5 x 0.0-0.1 @0.0\n"},
    };
    for (const auto& c : rgCase) {
        SCOPED_TRACE(c.szText);
        ExpectSameLines(DumpOfText(c.szText, ilangPython), c.szDump, c.szText);
    }
}

// The module is a Namespace named by the file over the whole text, holding the file's symbols;
// it gives no collapsible region.
TEST_F(LangPythonTest, TheModuleNamespaceSpansTheFileAndIsNoRegion)
{
    DocPtr pdoc(PdocNew("C:\\src\\pkg\\mod.py"));
    ASSERT_TRUE(pdoc);
    ASSERT_TRUE(DocSetText(pdoc.get(), "def f():\n    pass\n"));
    ExpectSameLines(ParseDump(pdoc.get(), ilangPython), "29 mod 0.0-2.0 @0.0\n  0 f 0.0-1.8 @0.4\n", "module");
    Ttm ttm;
    PlangInSlot(ilangPython)->GetCollapsibleTypes(&ttm);
    EXPECT_FALSE(FTtInTtm(ttm, ttNamespace));
    EXPECT_TRUE(FTtInTtm(ttm, 0));
    TtmAdd(&ttm, ttNamespace);
    PlangInSlot(ilangPython)->AdjustTypeSet(&ttm);
    EXPECT_FALSE(FTtInTtm(ttm, ttNamespace));
}

bool FAlwaysInput() { return true; }

TEST_F(LangPythonTest, AnInterruptedParseFailsWithAnEmptyList)
{
    std::string src;
    ASSERT_TRUE(FReadWholeFile(SzTestData("lang/case.py"), &src));
    DocPtr pdoc(PdocNew(nullptr));
    ASSERT_TRUE(pdoc && DocSetText(pdoc.get(), src.c_str()));
    BindDoc(pdoc.get(), PlangInSlot(ilangPython));
    Tgl* ptgl = TglNew(pdoc.get());
    ASSERT_TRUE(ptgl);
    ClearInterrupt();
    SetInterruptCheckForTest(FAlwaysInput);
    const bool fOk = PlangInSlot(ilangPython)->ParseFile(ptgl, pdoc.get(), 0, 0, -1, 0, true);
    SetInterruptCheckForTest(nullptr);
    ClearInterrupt();
    EXPECT_FALSE(fOk);
    EXPECT_EQ(CTgle(ptgl), 0);
    FreeTgl(ptgl);
    ErcClear();
}

// Cuts and mutations of the fixture and straining texts: each parse ends, and a failed one leaves an
// empty list and says why.
TEST_F(LangPythonTest, TruncatedMutatedAndStrainingFilesEndWithAListOrNone)
{
    HangGuard guard("damaged Python files", 600000);
    std::string src;
    ASSERT_TRUE(FReadWholeFile(SzTestData("lang/case.py"), &src));
    const std::vector<std::string> noise = {"'", "\"", "'''", "\"\"\"", "(", ")", "[", "{", "}", ":", "=", "\n",
                                            "\t", "    ", "def ", "class ", "async ", "\\\n", "#", std::string(1, '\0'),
                                            "\xF0\x9F\x98\x80", "from . import (", "->"};
    std::vector<std::string> texts = DamagedTexts(src, noise, 142);
    std::string deep;
    for (int i = 0; i < 3000; ++i)
        deep += std::string(i % 200, ' ') + "if x:\n";
    texts.push_back(deep);
    texts.push_back(std::string(5000, '(') + "\n" + std::string(5000, '['));
    texts.push_back("x = " + std::string(4000, '\'') + "\n" + std::string(4000, '"'));
    texts.push_back("\xF0\x9F\x98\x80 = 1\ndef \xE2\x82\xAC(\xF0\x9F\x98\x80):\n    pass\n");
    texts.push_back(std::string("def f():\n\0\0\0 = 1\n", 17));
    ParseDamaged(texts, ilangPython, false);
}

// Files of a real tree, listed one path a line in the file COR_PYTHON_TREE_LIST names: every
// file that has a "def" or a "class" at its line start gives symbols. Skipped without the list.
TEST_F(LangPythonTest, FilesOfARealTreeGiveSymbols)
{
    const char* szList = getenv("COR_PYTHON_TREE_LIST");
    if (!szList || !*szList)
        GTEST_SKIP() << "no tree listed";
    HangGuard guard("a Python tree", 1800000);
    std::ifstream in(szList);
    std::string path;
    int cFiles = 0;
    while (std::getline(in, path)) {
        if (!path.empty() && path.back() == '\r')
            path.pop_back();
        std::string src;
        if (path.empty() || !FReadWholeFile(path, &src))
            continue;
        ++cFiles;
        const bool fDefines = src.find("\ndef ") != std::string::npos || src.find("\nclass ") != std::string::npos ||
                              src.rfind("def ", 0) == 0 || src.rfind("class ", 0) == 0;
        DocPtr pdoc(PdocNew(nullptr));
        ASSERT_TRUE(pdoc && DocSetText(pdoc.get(), src.c_str()));
        BindDoc(pdoc.get(), PlangInSlot(ilangPython));
        Tgl* ptgl = TglNew(pdoc.get());
        const bool fOk = PlangInSlot(ilangPython)->ParseFile(ptgl, pdoc.get(), 0, 0, -1, 0, false);
        EXPECT_TRUE(fOk) << path << ": " << (ErcGetLast() ? ErcGetLast() : "");
        if (fDefines)
            EXPECT_GT(CTgle(ptgl), 0) << path;
        FreeTgl(ptgl);
        ErcClear();
    }
    EXPECT_GT(cFiles, 0);
}

}  // namespace
