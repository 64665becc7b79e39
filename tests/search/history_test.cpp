// history_test.cpp: the three search histories: the adding rule against a plain model, the
// lists' comparisons, and the workspace form with its failures.
#include <gtest/gtest.h>
#include "testutil.h"
#include "search/sthist.h"
#include "toolbox/file.h"
#include "toolbox/stl.h"
#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

std::vector<std::string> Entries(const Stl* stl)
{
    std::vector<std::string> v;
    for (int i = 0; stl && i < stl->count; ++i) {
        char sz[256];
        GetStlSz(stl, i, sz);
        v.push_back(sz);
    }
    return v;
}

Stl* StlOf(const std::vector<std::string>& v)
{
    Stl* stl = HstlNew(0);
    for (const std::string& s : v)
        FAppendSzInStl(stl, s.c_str(), 0);
    return stl;
}

class Histories : public ::testing::Test {
protected:
    void TearDown() override
    {
        for (int ihist = 1; ihist <= 3; ++ihist)
            FSetSearchHistory(ihist, nullptr);
    }
};

// The plain rule: a text already there (by the list's comparison) trades places with the first
// entry; a new one goes first and the 50th entry falls off.
void ModelAdd(std::vector<std::string>* pv, const std::string& s, bool fCase)
{
    if (s.size() < 2)
        return;
    auto key = [&](std::string t) {
        t.erase(0, t.find_first_not_of('_') == std::string::npos ? t.size() : t.find_first_not_of('_'));
        if (!fCase)
            for (char& c : t)
                c = (char)tolower((unsigned char)c);
        return t;
    };
    for (size_t i = 0; i < pv->size(); ++i)
        if (key((*pv)[i]) == key(s)) {
            std::swap((*pv)[0], (*pv)[i]);
            return;
        }
    pv->insert(pv->begin(), s);
    if (pv->size() >= 50)
        pv->pop_back();
}

}  // namespace

TEST_F(Histories, AddingFollowsThePlainRuleOnRandomSequences)
{
    std::mt19937 rng(3141);
    const char* rgszWord[] = {"ab", "Ab", "_ab", "x", "cd", "__cd", "CD", "", "ef"};
    for (bool fCase : {true, false}) {
        Stl* stl = HstlNew(30);
        std::vector<std::string> model;
        for (int i = 0; i < 2000; ++i) {
            std::string s = rng() % 3 ? rgszWord[rng() % 9] : "w" + std::to_string(rng() % 70);
            AddToHistory(stl, s.c_str(), fCase);
            ModelAdd(&model, s, fCase);
            ASSERT_EQ(Entries(stl), model) << "step " << i << " adding " << s;
        }
        FreeHstl(stl);
    }
}

TEST_F(Histories, TheExamplesOfTheThreeLists)
{
    FSetSearchHistory(ihistSearchStrings, StlOf({"A1", "B1", "C1", "D1"}));
    EXPECT_EQ(AddSearchHistory("C1"), 1);
    EXPECT_EQ(Entries(PstlSearchHistory(ihistSearchStrings)), (std::vector<std::string>{"C1", "B1", "A1", "D1"}));
    // Case twins: both kept as search strings, one (the first spelling) as file names.
    AddSearchHistory("Main.c");
    AddSearchHistory("main.c");
    AddFileNameHistory("Main.c");
    AddFileNameHistory("main.c");
    EXPECT_EQ(Entries(PstlSearchHistory(ihistSearchStrings))[0], "main.c");
    EXPECT_EQ(Entries(PstlSearchHistory(ihistSearchStrings))[1], "Main.c");
    EXPECT_EQ(Entries(PstlSearchHistory(ihistFileNames)), (std::vector<std::string>{"Main.c"}));
    // Symbol names ignore leading underscores but not case.
    AddSymbolHistory("_init");
    AddSymbolHistory("init");
    AddSymbolHistory("Init");
    EXPECT_EQ(Entries(PstlSearchHistory(ihistSymbolNames)), (std::vector<std::string>{"Init", "_init"}));
    EXPECT_EQ(AddSearchHistory("x"), 0) << "one character is never kept";
    EXPECT_EQ(Entries(PstlSearchHistory(ihistSearchStrings)).size(), 6u);
    for (int i = 0; i < 60; ++i)
        AddSearchHistory(("pattern" + std::to_string(i)).c_str());
    std::vector<std::string> v = Entries(PstlSearchHistory(ihistSearchStrings));
    ASSERT_EQ(v.size(), 49u);
    EXPECT_EQ(v.front(), "pattern59");
    EXPECT_EQ(v.back(), "pattern11");
}

// The workspace form: three identified lists; an unknown identifier or a cut file fails and the
// lists read before it stay.
TEST_F(Histories, WorkspaceFormRoundTripsAndAnUnknownIdentifierFails)
{
    TempDir dir;
    std::string path = dir / "hist.bin";
    FSetSearchHistory(ihistFileNames, StlOf({"a.c", "b.c"}));
    FSetSearchHistory(ihistSymbolNames, StlOf({"Alpha"}));
    FSetSearchHistory(ihistSearchStrings, StlOf({"needle", "pin", "\xC3\xA9t\xC3\xA9"}));
    Fn fn = OpenFnRW(path.c_str(), true);
    ASSERT_GE(fn, 0);
    ASSERT_TRUE(WriteHistories(fn));
    CloseFn(fn);
    std::string image;
    ASSERT_TRUE(FReadWholeFile(path, &image));
    for (int ihist = 1; ihist <= 3; ++ihist)
        FSetSearchHistory(ihist, nullptr);
    fn = OpenFnSeq(path.c_str(), false, true);
    ASSERT_GE(fn, 0);
    EXPECT_TRUE(ReadHistories(fn));
    CloseFn(fn);
    EXPECT_EQ(Entries(PstlSearchHistory(ihistFileNames)), (std::vector<std::string>{"a.c", "b.c"}));
    EXPECT_EQ(Entries(PstlSearchHistory(ihistSearchStrings)),
              (std::vector<std::string>{"needle", "pin", "\xC3\xA9t\xC3\xA9"}));

    // The symbol list's identifier made unknown: file names read, then failure; later lists kept.
    ASSERT_EQ(image.substr(0, 4), std::string("\3\0\0\0", 4));
    // The second identifier follows the file names' list image.
    std::string pathList = dir / "list.bin";
    Fn fnList = OpenFnRW(pathList.c_str(), true);
    Stl* stlNames = StlOf({"a.c", "b.c"});
    ASSERT_TRUE(FWriteStl(stlNames, fnList));
    FreeHstl(stlNames);
    CloseFn(fnList);
    std::string listImage;
    ASSERT_TRUE(FReadWholeFile(pathList, &listImage));
    size_t ibSecond = 8 + listImage.size();
    ASSERT_EQ(image.substr(ibSecond, 4), std::string("\2\0\0\0", 4));
    std::string damaged = image;
    damaged[ibSecond] = 9;
    FSetSearchHistory(ihistFileNames, StlOf({"old.c"}));
    FSetSearchHistory(ihistSearchStrings, StlOf({"kept"}));
    ASSERT_TRUE(FWriteWholeFile(path, damaged));
    fn = OpenFnSeq(path.c_str(), false, true);
    EXPECT_FALSE(ReadHistories(fn));
    CloseFn(fn);
    EXPECT_EQ(Entries(PstlSearchHistory(ihistFileNames)), (std::vector<std::string>{"a.c", "b.c"}));
    EXPECT_EQ(Entries(PstlSearchHistory(ihistSearchStrings)), (std::vector<std::string>{"kept"}));

    // Every cut of the image fails or reads whole lists only.
    for (size_t cb = 0; cb < image.size(); cb += 3) {
        ASSERT_TRUE(FWriteWholeFile(path, image.substr(0, cb)));
        fn = OpenFnSeq(path.c_str(), false, true);
        EXPECT_FALSE(ReadHistories(fn)) << cb;
        CloseFn(fn);
    }
}
