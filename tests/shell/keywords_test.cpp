// Keyword lists and highlighted words: keyword text files written and read back, the lines the
// import skips, merging, bindings to user styles through sheet changes, and the highlighted-word
// list's lookup, removal and release.
#include <gtest/gtest.h>
#include "testutil.h"
#include "docenv.h"
#include "display/stymain.h"
#include "shell/dta.h"
#include "shell/hubinit.h"
#include "shell/keywords.h"
#include "toolbox/dlgalert.h"
#include "toolbox/erc.h"
#include "toolbox/reg.h"
#include "toolbox/stl.h"
#include "toolbox/stlmult.h"
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

const char szProduct[] = "CorlithKeywordsTest\\4.0";

using Entry = std::pair<std::string, std::string>;   // word, style name

std::vector<Entry> EntriesOf(const Stl* stl)
{
    std::vector<Entry> v;
    for (int i = 0; stl && i < stl->count; ++i) {
        char szWord[256], szStyle[256];
        GetStlSz(stl, i, szWord);
        GetStyleName(PstleAt(stl, i)->val, szStyle);
        v.push_back({szWord, szStyle});
    }
    return v;
}

class KeywordsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        StartDocLayers(szProduct, false);
        SetRegistryProductForTest(szProduct);
        ASSERT_TRUE(FInitRegistryKeys());
        ASSERT_TRUE(FOpenAppRegistryKeys());
        ASSERT_TRUE(FRegSetSz(HkeyAppPaths(), "UserDataDir", data.Path().c_str()));
        ClearFolderBlock();
        ASSERT_TRUE(FInitEnvironment());
        SetDefaultDocTypes();
        ASSERT_TRUE(ResetStyleSheet());
    }
    void TearDown() override
    {
        FreeHighlightWords();
        SetCurStyleSheet(nullptr, false);
        FreeDocTypes();
        RegDeleteValueW(HkeyAppPaths(), L"UserDataDir");
        ClearFolderBlock();
        StopDocLayers(false);
        ErcClear();
    }
    // A new sorted list of the entries, as the keyword dialog holds them.
    static Stl* List(const std::vector<std::pair<std::string, int>>& entries)
    {
        Stl* stl = HstlNew(8);
        for (auto& [word, isty] : entries) {
            int i;
            FFindSzInSortedStlCase(stl, word.c_str(), &i);
            EXPECT_TRUE(SetKeywordEntry(stl, i, word.c_str(), isty));
        }
        return stl;
    }
    std::vector<Entry> Import(const std::string& text, const Stl* stlCurrent = nullptr)
    {
        std::string path = files.Make("in.txt", text);
        Stl* stl = nullptr;
        EXPECT_EQ(ImportKeywordList(stlCurrent, path.c_str(), &stl), 1);
        std::vector<Entry> v = EntriesOf(stl);
        FreeHstl(stl);
        return v;
    }
    TempDir data;
    TempDir files;
};

TEST_F(KeywordsTest, AnExportedListImportsBackWithQuotedCommasAndUserStyles)
{
    int istyKeyword = StyleIndexOfName("Keyword"), istyComment = StyleIndexOfName("Comment");
    int istyMine = IAddCurStyle("My Style", 0);
    ASSERT_GE(istyMine, cStylesBuiltin);
    Stl* stl = List({{"a,b", istyKeyword}, {"_under", istyComment}, {"Zed", istyMine}, {"alpha", istyKeyword}});
    std::string path = files / "out.txt";
    ASSERT_EQ(ExportKeywordList(stl, path.c_str()), 1);   // the list goes with the export
    std::string text;
    ASSERT_TRUE(FReadWholeFile(path, &text));
    EXPECT_NE(text.find("\"a,b\", Keyword\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Zed, My Style\r\n"), std::string::npos) << text;
    EXPECT_EQ(PdocFromPath(path.c_str()), nullptr);   // not left open

    Stl* stlBack = nullptr;
    ASSERT_EQ(ImportKeywordList(nullptr, path.c_str(), &stlBack), 1);
    EXPECT_EQ(EntriesOf(stlBack), (std::vector<Entry>{{"Zed", "My Style"}, {"a,b", "Keyword"}, {"alpha", "Keyword"},
                                                      {"_under", "Comment"}}));
    FreeHstl(stlBack);
}

TEST_F(KeywordsTest, LinesThatDoNotParseOrNameNoStyleAreSkippedAndTheFirstOfAWordWins)
{
    const char* szText = "noComma\r\n"
                         "has blank, Keyword\r\n"
                         "word, No Such Style\r\n"
                         "dup, Keyword\r\n"
                         "dup, Comment\r\n"
                         "   \t\r\n"
                         "\r\n"
                         "\"unclosed, Keyword\r\n"
                         "\"quoted\" Keyword\r\n"
                         "\"q\\\"x\", \"Comment\"\r\n"
                         "  spaced  ,\t String  \r\n"
                         ", Keyword\r\n"
                         "tail, \"Keyword\r\n";
    EXPECT_EQ(Import(szText),
              (std::vector<Entry>{{"dup", "Keyword"}, {"q\\\"x", "Comment"}, {"spaced", "String"}}));
}

// A file in another encoding than UTF-8 still gives its words, byte for byte as a document of
// that file holds them, so that they match the words of such documents.
TEST_F(KeywordsTest, AWordThatIsNotUtf8ImportsAsTheFileHoldsIt)
{
    EXPECT_EQ(Import("caf\xE9, Keyword\r\nbeta, Keyword\r\nx\xFFy, \"Comment\"\r\n\xC3, String\r\n"),
              (std::vector<Entry>{{"beta", "Keyword"}, {"caf\xE9", "Keyword"}, {"x\xFFy", "Comment"}, {"\xC3", "String"}}));
}

// A word as long as a list holds (255 bytes) comes back from its exported line; a longer one, or
// one on a line of 100,000 characters (or the tail the loader cuts from a longer one), is skipped rather than cut to another word.
TEST_F(KeywordsTest, LongWordsImportWholeOrNotAtAll)
{
    const std::string w255(255, 'w'), w256(256, 'v'), wQuoted = "\"" + std::string(254, 'q') + ",\"";
    Stl* stl = List({{w255, StyleIndexOfName("Keyword")}});
    std::string path = files / "long.txt";
    ASSERT_EQ(ExportKeywordList(stl, path.c_str()), 1);
    Stl* stlBack = nullptr;
    ASSERT_EQ(ImportKeywordList(nullptr, path.c_str(), &stlBack), 1);
    EXPECT_EQ(EntriesOf(stlBack), (std::vector<Entry>{{w255, "Keyword"}}));
    FreeHstl(stlBack);

    EXPECT_EQ(Import(w256 + ", Keyword\r\n" + std::string(100000, 'x') + ", Comment\r\n" + wQuoted +
                     ", String\r\n" + std::string(65533, 'y') + ", Keyword\r\nshort, Keyword\r\n"),
              (std::vector<Entry>{{std::string(254, 'q') + ",", "String"}, {"short", "Keyword"}}));
}

TEST_F(KeywordsTest, MergingAddsOnlyTheWordsTheFileLacks)
{
    Stl* stlCurrent = List({{"dup", StyleIndexOfName("Comment")}, {"extra", StyleIndexOfName("String")}});
    EXPECT_EQ(Import("dup, Keyword\r\nnew, Keyword\r\n", stlCurrent),
              (std::vector<Entry>{{"dup", "Keyword"}, {"extra", "String"}, {"new", "Keyword"}}));
    FreeHstl(stlCurrent);
    Stl* stl = nullptr;
    EXPECT_EQ(ImportKeywordList(nullptr, (files / "missing.txt").c_str(), &stl), 0);
    EXPECT_EQ(stl, nullptr);
}

TEST_F(KeywordsTest, AUserStyleBindingFollowsTheStyleAndFallsBackWhenItGoes)
{
    ASSERT_EQ(IAddCurStyle("First Mine", 0), 131);
    ASSERT_EQ(IAddCurStyle("Second Mine", 0), 132);
    Stl* stl = List({{"w", 132}, {"k", StyleIndexOfName("Keyword")}, {"stale", 140}});
    // An entry above the built-in styles without a name does not keep its number.
    FInsertSzInStl(stl, -1, "nameless", 131);
    DeleteCurUserStyle(131);
    ResolveKeywordStyles(stl);
    EXPECT_EQ(EntriesOf(stl), (std::vector<Entry>{{"k", "Keyword"}, {"stale", "Default Text"}, {"w", "Second Mine"},
                                                  {"nameless", "Default Text"}}));
    EXPECT_EQ(PstleAt(stl, 2)->val, 131);
    ASSERT_TRUE(SetKeywordStyle(stl, 1, StyleIndexOfName("Comment")));
    EXPECT_EQ(EntriesOf(stl)[1], (Entry{"stale", "Comment"}));
    EXPECT_EQ(stl->count, 4);
    DeleteCurUserStyle(131);
    ResolveKeywordStyles(stl);
    EXPECT_EQ(PstleAt(stl, 2)->val, 0);
    FreeHstl(stl);
}

TEST_F(KeywordsTest, HighlightedWordsAreFoundIgnoringCaseAndTheLastOneRemovedFreesTheList)
{
    int32_t isty = -1;
    EXPECT_FALSE(FHighlightWordsActive());
    EXPECT_EQ(HighlightStyleOfWord("foo", &isty), 0);
    ASSERT_TRUE(AddHighlightWord("foo", styHighlightWord));
    ASSERT_TRUE(AddHighlightWord("Bar", 5));
    EXPECT_EQ(HighlightStyleOfWord("FOO", &isty), 1);
    EXPECT_EQ(isty, styHighlightWord);
    EXPECT_EQ(HighlightStyleOfWord("bar", &isty), 1);
    EXPECT_EQ(isty, 5);
    EXPECT_EQ(HighlightStyleOfWord("fo", &isty), 0);
    EXPECT_EQ(RemoveHighlightWord("FOO"), 1);
    EXPECT_EQ(HighlightStyleOfWord("foo", &isty), 0);
    EXPECT_EQ(HighlightStyleOfWord("BAR", &isty), 1);
    EXPECT_TRUE(FHighlightWordsActive());
    EXPECT_EQ(RemoveHighlightWord("foo"), 0);
    EXPECT_EQ(RemoveHighlightWord("bar"), 1);
    EXPECT_FALSE(FHighlightWordsActive());
    ASSERT_TRUE(AddHighlightWord("again", styHighlightWord));
    EXPECT_EQ(CHighlightWords(), 1);
}

// A word longer than an entry holds would be kept cut, and the cut word highlighted in its place.
TEST_F(KeywordsTest, AHighlightedWordTooLongToKeepIsRefused)
{
    const std::string w255(255, 'h'), w300 = w255 + std::string(45, 'h');
    int32_t isty = -1;
    EXPECT_EQ(AddHighlightWord(w300.c_str(), 5), 0);
    EXPECT_FALSE(FHighlightWordsActive());
    ASSERT_TRUE(AddHighlightWord(w255.c_str(), 6));
    EXPECT_EQ(HighlightStyleOfWord(w300.c_str(), &isty), 0);
    EXPECT_EQ(RemoveHighlightWord(w300.c_str()), 0);
    EXPECT_EQ(HighlightStyleOfWord(w255.c_str(), &isty), 1);
    EXPECT_EQ(isty, 6);
}

// Random additions and removals against a plain list: one entry per word in any case, found and
// removed ignoring case, and the list exists exactly while it holds words.
TEST_F(KeywordsTest, HighlightedWordsFollowAPlainListThroughRandomEdits)
{
    const char* const rgszWord[] = {"foo", "FOO", "Foo", "bar", "_foo", "x", "\xc3\xa9t\xc3\xa9"};
    std::vector<std::pair<std::string, int>> model;
    auto FEqualNoCase = [](const std::string& a, const std::string& b) { return _stricmp(a.c_str(), b.c_str()) == 0; };
    unsigned seed = 61;
    auto Next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
    for (int step = 0; step < 600; ++step) {
        std::string word = rgszWord[Next() % 7];
        if (Next() % 3) {
            int isty = (int)(Next() % 20);
            ASSERT_TRUE(AddHighlightWord(word.c_str(), isty));
            auto it = std::find_if(model.begin(), model.end(), [&](auto& e) { return FEqualNoCase(e.first, word); });
            if (it != model.end())
                it->second = isty;   // one entry per word
            else
                model.push_back({word, isty});
        } else {
            auto it = std::find_if(model.begin(), model.end(), [&](auto& e) { return FEqualNoCase(e.first, word); });
            EXPECT_EQ(RemoveHighlightWord(word.c_str()), it != model.end() ? 1 : 0) << step;
            if (it != model.end())
                model.erase(it);
        }
        ASSERT_EQ(FHighlightWordsActive(), !model.empty()) << step;
        ASSERT_EQ(CHighlightWords(), (int)model.size()) << step;
        for (const char* sz : rgszWord) {
            auto it = std::find_if(model.begin(), model.end(), [&](auto& e) { return FEqualNoCase(e.first, sz); });
            int32_t isty = -1;
            ASSERT_EQ(HighlightStyleOfWord(sz, &isty), it != model.end() ? 1 : 0) << step << " " << sz;
            if (it != model.end())
                EXPECT_EQ(isty, it->second) << step << " " << sz;
        }
    }
}

}  // namespace
