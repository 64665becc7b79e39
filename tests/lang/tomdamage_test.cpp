// Damaged token-macro files: a ".tom" file cut at every length and with every byte changed
// (NUL and line ends among the changes) must load into a table of distinct names whose
// expansions a tokenizer reads to the end of a text that calls each of them.
#include <gtest/gtest.h>
#include "docfixture.h"
#include "lang/parse.h"
#include "lang/tok.h"
#include "toolbox/erc.h"
#include "toolbox/stl.h"
#include "toolbox/stlmult.h"
#include "testutil.h"
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

const char szTom[] =
    "; token macros\r\n"
    "#define PAIR(a, b) b a\r\n"
    "CAT(x, y) x ## y\r\n"
    "EMPTY\r\n"
    "SELF SELF SELF\r\n"
    "LOOP1 LOOP2 (\r\n"
    "LOOP2 LOOP1 )\r\n"
    "PAIR(q) again\r\n"
    "// end\r\n";

class TomDamageTest : public HeapStateTest {};

// Loads the file into a fresh table and reads a text calling every name in it.
int CheckFile(const TempDir& dir, const std::string& data, const std::string& where)
{
    std::string path = dir.Make("t.tom", data);
    Stl* stl = HstlNewHashed(100, 3001);
    EXPECT_NE(stl, nullptr);
    if (!stl)
        return -1;
    FCollectTokenMacros(-1, path.c_str(), stl);
    ErcClear();
    std::set<std::string> names;
    std::string text;
    for (int i = 0; i < stl->count; ++i) {
        char sz[256];
        int32_t val;
        GetStlSzAndValue(stl, i, sz, &val);
        EXPECT_TRUE(names.insert(sz).second) << where << ": " << sz << " twice";
        text += std::string(sz) + " ( 1 , 2 ) ; ";
    }
    for (char& ch : text)
        if (ch == '\r' || ch == '\n')
            ch = ' ';   // a lone CR in the file stays inside a name
    int cNames = stl->count;
    DocPtr pdoc = PdocFromLines({text + "end"});
    EXPECT_TRUE(pdoc);
    if (!pdoc)
        return -1;
    TOK tok;
    PtokInit(&tok, nullptr);
    tok.SetTimeout(0);
    EXPECT_TRUE(tok.FSetMacroTable(stl));
    tok.SetDocPos(pdoc.get(), 0, 0);
    unsigned char st[257];
    int c = 0;
    while (tok.FNextToken(st) && ++c < 100000) {
    }
    EXPECT_LT(c, 100000) << where;
    EXPECT_EQ(tok.szError, szTokEof) << where;
    FreeHstl(stl);
    ErcClear();
    return cNames;
}

TEST_F(TomDamageTest, CutAndChangedFilesLoadDistinctNamesThatExpandToAnEnd)
{
    TempDir dir;
    std::string full = szTom;
    EXPECT_EQ(CheckFile(dir, full, "whole"), 6);   // the second PAIR is not a name of its own
    for (size_t cch = 0; cch < full.size(); ++cch)
        CheckFile(dir, full.substr(0, cch), "cut " + std::to_string(cch));
    static const char rgch[] = {'\0', '\r', '\n', '(', ')', '#', ' ', ',', '"', '\xFF'};
    std::mt19937 rng(151);
    for (size_t i = 0; i < full.size(); ++i) {
        std::string s = full;
        s[i] = rgch[rng() % std::size(rgch)];
        CheckFile(dir, s, "byte " + std::to_string(i));
    }
    // Lines longer than the line buffers.
    CheckFile(dir, "LONG(" + std::string(5000, 'p') + ") x\r\n" + std::string(4092, 'N') + " y\r\nOK 1\r\n", "long");
}

}  // namespace
