// langfixture.h: a user language made from fixed settings, and documents bound to a language.
#pragma once
#include <gtest/gtest.h>
#include "docfixture.h"
#include "lang/cmtset.h"
#include "lang/cond.h"
#include "lang/dlex.h"
#include "lang/langbase.h"
#include "lang/langman.h"
#include "lang/parse.h"
#include "lang/tokline.h"
#include "display/stylesheet.h"
#include "testutil.h"
#include "symbols/tgl.h"
#include "toolbox/erc.h"
#include "toolbox/stl.h"
#include "toolbox/stlmult.h"
#include <string>
#include <vector>

// A condition set as "name=value:kind " entries in order.
inline std::string CondText(const CondSet& cs)
{
    std::string s;
    for (int i = 0; cs.stl && i < cs.stl->count; ++i) {
        char szName[256], szValue[256];
        int32_t kind = -1;
        GetSzPairFromStl(cs.stl, i, szName, &kind, szValue, nullptr);
        s += std::string(szName) + "=" + szValue + ":" + std::to_string(kind) + " ";
    }
    return s;
}

// Ranges of the fixture language, in this order:
//   0 "//" line, Comment Single Line, delimiters styled
//   1 "/*" "*/" multi-line, nesting, Comment Multi Line, delimiters styled
//   2 "\"" "\"" multi-line, String, delimiters styled, escape "\"
//   3 "#" line, Comment, delimiters not styled
//   4 "##" line, Python Doc String, delimiters styled
// Keywords "return" (Keyword 6) and "if" (Control 7).
inline Lang* PlangFixture(const char* szName, uint32_t flagsExtra = 0)
{
    Lang* plang = PlangNewUserNamed(szName);
    if (!plang) {
        ADD_FAILURE() << "no user language";
        return nullptr;
    }
    plang->flags |= flangCommentStyles | flagsExtra;
    RangeSet* prs = &plang->ranges;
    RangeRec rr;
    BuildRangeRecord(&rr, rngLine, false, "//", "", -1, 0, 95, false);
    rr.flags |= rngStyleDelim;
    EXPECT_TRUE(FInsertRange(prs, -1, &rr));
    BuildRangeRecord(&rr, rngMulti, true, "/*", "*/", -1, 0, 96, false);
    rr.flags |= rngStyleDelim;
    EXPECT_TRUE(FInsertRange(prs, -1, &rr));
    BuildRangeRecord(&rr, rngMulti, false, "\"", "\"", -1, 0, 5, false, "\\");
    rr.flags |= rngStyleDelim;
    EXPECT_TRUE(FInsertRange(prs, -1, &rr));
    EXPECT_TRUE(FAddRangeFields(prs, rngLine, false, "#", "", -1, 0, 4, false));
    BuildRangeRecord(&rr, rngLine, false, "##", "", -1, 0, 118, false);
    rr.flags |= rngStyleDelim;
    EXPECT_TRUE(FInsertRange(prs, -1, &rr));
    Stl* stl = HstlNewHashed(2, 301);
    FAppendSzInStl(stl, "return", 6);
    FAppendSzInStl(stl, "if", 7);
    EXPECT_TRUE(plang->ReplaceKeywordTable(stl));
    return plang;
}

inline void BindDoc(Doc* pdoc, Lang* plang)
{
    pdoc->ilang = plang ? plang->ilang : 0;
    pdoc->lang = plang;
}

struct RunText {
    std::string text;
    int style;
    bool operator==(const RunText& o) const { return text == o.text && style == o.style; }
};
inline std::ostream& operator<<(std::ostream& os, const RunText& r) { return os << "{\"" << r.text << "\"," << r.style << "}"; }

// The runs of a document line, blank runs left out.
inline std::vector<RunText> RunsOf(Doc* pdoc, int32_t ln, bool fBlanks = false)
{
    static char szBuf[4096];
    static RunList rl;
    FormatLineRuns(&rl, pdoc, ln, szBuf);
    std::vector<RunText> v;
    for (int i = 0; i < rl.cRuns; ++i)
        if (fBlanks || rl.rgrun[i].style != 0x8000)
            v.push_back({std::string(rl.rgrun[i].pch, rl.rgrun[i].cch), rl.rgrun[i].style});
    return v;
}

// A test with the fixture language registered under szName for its length, removed after it
// with the parenthesis colouring it may have switched on.
class LangFixtureTest : public HeapStateTest {
protected:
    explicit LangFixtureTest(const char* szName) : szLangName(szName) {}
    const char* szLangName;
    Lang* plang = nullptr;
    void SetUp() override
    {
        HeapStateTest::SetUp();
        plang = PlangFixture(szLangName);
        ASSERT_NE(plang, nullptr);
    }
    void TearDown() override
    {
        if (plang)
            DeleteLang(plang->ilang);
        SetSwParenColoring(false);
        HeapStateTest::TearDown();
    }
};

// A parser context over a document of the given lines in a language slot, freed after the test.
class ParCContextTest : public HeapStateTest {
protected:
    DocPtr doc;
    Tgl* ptgl = nullptr;
    PAR* ppar = nullptr;
    unsigned char st[257] = {};

    void Open(const std::vector<std::string>& lines, int ilang, bool fInterrupt = false)
    {
        Close();
        doc = PdocFromLines(lines);
        ASSERT_TRUE(doc);
        BindDoc(doc.get(), PlangInSlot(ilang));
        ptgl = TglNew(doc.get());
        ASSERT_NE(ptgl, nullptr);
        ppar = PparNew(doc.get(), ptgl, 0, 0, -1, 0, 0, fInterrupt);
        ASSERT_NE(ppar, nullptr);
    }
    void Close()
    {
        FreePar(ppar);
        ppar = nullptr;
        FreeTgl(ptgl);
        ptgl = nullptr;
        doc.reset();
    }
    void TearDown() override
    {
        Close();
        ErcClear();
        HeapStateTest::TearDown();
    }
};
