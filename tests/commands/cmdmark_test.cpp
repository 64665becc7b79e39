// cmdmark_test.cpp: following source links from a list of results to a file on disk, the
// Selection History rows, and Insert Class Function Prototypes on a parsed C++ document.
#include <gtest/gtest.h>
#include "mdiframe.h"
#include "testutil.h"
#include "commands/cmddoc.h"
#include "commands/cmdmark.h"
#include "commands/cmdsymop.h"
#include "display/swsel.h"
#include "doc/docedit.h"
#include "doc/doclang.h"
#include "doc/doclines.h"
#include "doc/docsave.h"
#include "doc/history.h"
#include "doc/mrklink.h"
#include "lang/parse.h"
#include "shell/status.h"
#include "symbols/ttm.h"
#include "toolbox/listbox.h"
#include "toolbox/sound.h"
#include <string>
#include <vector>

namespace {

constexpr int ilangCpp = 3;
int cBeeps;

class LinkCmds : public WindowCmds {
protected:
    TempDir dir;
    void SetUp() override
    {
        WindowCmds::SetUp();
        InitTypeSets();   // the class and member type sets, as start-up makes them
        HistoryFree();
        ASSERT_TRUE(HistoryInit());
        SetSourceLinkDoc(nullptr);
        SetSourceLinkLabel("");
        cBeeps = 0;
        SetBeepHook([](UINT) { ++cBeeps; });
    }
    void TearDown() override
    {
        SetBeepHook(nullptr);
        WindowCmds::TearDown();
        while (pdocFirst)
            DocFree(pdocFirst, false);
    }
    Doc* ParsedDoc(const char* szPath, const std::vector<std::string>& lines, bool fParse = true)
    {
        Doc* pdoc = NewDoc(szPath, 1);
        std::string text;
        for (size_t i = 0; i < lines.size(); ++i)
            text += (i ? "\r\n" : "") + lines[i];
        EXPECT_TRUE(DocSetText(pdoc, text.c_str()));
        pdoc->flags &= ~fDocDirty;
        DocSetLang(pdoc, ilangCpp);
        DocSetScratch(pdoc, false);
        if (fParse) {
            EXPECT_TRUE(FParseDoc(pdoc, false, false));
        }
        return pdoc;
    }
    static int32_t CaretLine() { return PswCurrent() ? PswCurrent()->sel.lnFirst : -1; }
};

TEST_F(LinkCmds, NextLinkSkipsDeletedDestinationsEndsWithNoLinksAndForgetsAClosedList)
{
    std::string text;
    for (int i = 0; i < 10; ++i)
        text += "target line " + std::to_string(i) + "\r\n";
    std::string pathTarget = dir.Make("t.c", text);
    Doc* pdocList = NewDoc("C:\\w\\results.txt", 4);
    for (auto [ln, lnTarget] : {std::pair{0, 2}, {1, 5}, {2, 8}})
        ASSERT_TRUE(FInsertSourceLink(pdocList, ln, tmrkLinkSource, pathTarget.c_str(), lnTarget));
    NewWindow(pdocList);
    CurSwSetCaret(0, 0);

    // On a link line the walk starts with that link.
    ASSERT_EQ(LinkCmd(cmdGoToNextLink), 0);
    Doc* pdocTarget = PswCurrent()->pdoc;
    ASSERT_NE(pdocTarget, pdocList);
    EXPECT_EQ(CaretLine(), 2);
    EXPECT_EQ(GetSourceLinkDoc(), pdocList);

    // Line 5 goes: its link is passed over, and the next destination has moved up with its line.
    ASSERT_TRUE(FDocBeginEdit(pdocTarget));
    ASSERT_TRUE(FDocDeleteLines(pdocTarget, 5, 1));
    ASSERT_TRUE(FDocEndEdit(pdocTarget));
    ASSERT_EQ(LinkCmd(cmdGoToNextLink), 0);
    EXPECT_EQ(PswCurrent()->pdoc, pdocTarget);
    EXPECT_EQ(CaretLine(), 7);

    // Past the last link: the message and a beep; the caret stays.
    StatusClear();
    EXPECT_EQ(LinkCmd(cmdGoToNextLink), 2);
    EXPECT_STREQ(SzStatusMainText(), "No links.");
    EXPECT_EQ(cBeeps, 1);
    EXPECT_EQ(CaretLine(), 7);

    // Previous from the last link lands on the one whose destination went and walks on forward;
    // First starts over.
    ASSERT_EQ(LinkCmd(cmdGoToPrevLink), 0);
    EXPECT_EQ(CaretLine(), 7);
    ASSERT_EQ(LinkCmd(cmdGoToFirstLink), 0);
    EXPECT_EQ(CaretLine(), 2);

    // Jump To Link on an ordinary line of the destination goes back to the list.
    CurSwSetCaret(0, 0);
    ASSERT_EQ(LinkCmd(cmdJumpToLink), 0);
    EXPECT_EQ(PswCurrent()->pdoc, pdocList);
    // And from a link line to its destination.
    CurSwSetCaret(2, 0);
    ASSERT_EQ(LinkCmd(cmdJumpToLink), 0);
    EXPECT_EQ(PswCurrent()->pdoc, pdocTarget);
    EXPECT_EQ(CaretLine(), 7);

    // Closing the list forgets it until another list is walked.
    ASSERT_TRUE(FCloseDoc(pdocList, false));
    EXPECT_EQ(GetSourceLinkDoc(), nullptr);
    EXPECT_EQ(LinkCmd(cmdGoToNextLink), 2);
    CurSwSetCaret(0, 0);
    EXPECT_EQ(LinkCmd(cmdJumpToLink), 2);
}

TEST_F(LinkCmds, NextLinkWithoutAListOrLinksGivesTwo)
{
    Doc* pdoc = NewDoc("C:\\w\\plain.txt", 3);
    NewWindow(pdoc);
    EXPECT_EQ(LinkCmd(cmdGoToNextLink), 2);
    SetSourceLinkDoc(pdoc);
    EXPECT_EQ(LinkCmd(cmdGoToFirstLink), 2);
}

TEST_F(LinkCmds, SelectionHistoryMergesRunsInOneSymbol)
{
    Doc* pdoc = ParsedDoc("C:\\w\\hist.cpp", {"int f()",       // 0
                                             "{",             // 1
                                             "    return 1;", // 2
                                             "}",             // 3
                                             "int g()",       // 4
                                             "{",             // 5
                                             "    return 2;", // 6
                                             "}",             // 7
                                             "",              // 8
                                             "int x;"});      // 9
    ASSERT_TRUE(pdoc->tgl);
    NewWindow(pdoc);
    for (int ln : {1, 2, 3, 6, 8, 2})
        ASSERT_TRUE(HistoryPush(pdoc, ln, 0));
    std::vector<SelHistoryRow> rows;
    ASSERT_TRUE(FSelectionHistoryRows(&rows));
    char szTitle[256];
    GetDocTitle(pdoc, szTitle);
    std::string t = szTitle;
    std::vector<std::string> want = {"f in " + t + "  Line 2", "g in " + t + "  Line 7", t + "  Line 9",
                                     "f in " + t + "  Line 3"};
    std::vector<std::string> got;
    for (const SelHistoryRow& r : rows)
        got.push_back(r.text);
    EXPECT_EQ(got, want);
    // The dialog starts on the row of the caret's place; Go To takes the caret to the chosen row's.
    CurSwSetCaret(8, 0);
    int iSelAtStart = -1;
    int r = RunWithDlgSteps({[&iSelAtStart](DlgRunState* prs) {
                                 iSelAtStart = LbCurSel(HwndOfDlgKey(prs, selHistoryListKey));
                                 HWND hList = HwndOfDlgKey(prs, selHistoryListKey);
                                 LbSelectRow(hList, 1);
                                 LbSetCurSel(hList, 1);
                             },
                             [](DlgRunState* prs) { PressDlgKey(prs, dlgKeyOk); }},
                            [] { return LinkCmd(cmdSelectionHistory); });
    EXPECT_EQ(r, 0);
    EXPECT_EQ(iSelAtStart, 2);
    EXPECT_EQ(CaretLine(), 6);
    // A place whose line went is left out.
    ASSERT_TRUE(FDocBeginEdit(pdoc));
    ASSERT_TRUE(FDocDeleteLines(pdoc, 6, 1));
    ASSERT_TRUE(FDocEndEdit(pdoc));
    ASSERT_TRUE(FSelectionHistoryRows(&rows));
    EXPECT_EQ(rows.size(), 3u);
}

TEST_F(LinkCmds, PrototypesOfTheClassAtTheCaretAreLinkedToTheirDefinitions)
{
    Doc* pdoc = ParsedDoc("C:\\w\\shape.cpp", {"class Shape {",               // 0
                                              "public:",                     // 1
                                              "    int Area(int scale);",    // 2
                                              "    void Draw();",            // 3
                                              "    int sides;",              // 4
                                              "};",                          // 5
                                              "int Shape::Area(int scale)",  // 6
                                              "{",                           // 7
                                              "    return scale;",           // 8
                                              "}",                           // 9
                                              "class Other {",               // 10
                                              "    void Run(int n);",        // 11
                                              "};",                          // 12
                                              "int outside;"});              // 13
    NewWindow(pdoc);
    char szPath[256];
    GetDocPath(pdoc, szPath);

    CurSwSetCaret(13, 2);
    EXPECT_EQ(ProtoCmd(cmdInsertClassPrototypes), 2);
    EXPECT_EQ(PswCurrent()->pdoc, pdoc);

    CurSwSetCaret(3, 6);
    ASSERT_EQ(ProtoCmd(cmdInsertClassPrototypes), 0);
    Doc* pdocOut = PswCurrent()->pdoc;
    char szOutPath[256];
    GetDocPath(pdocOut, szOutPath);
    EXPECT_NE(std::string(szOutPath).find("Member Functions.cpp"), std::string::npos) << szOutPath;
    EXPECT_NE(LineOf(pdocOut, 0).find("Area(int scale);"), std::string::npos) << LineOf(pdocOut, 0);
    EXPECT_NE(LineOf(pdocOut, 1).find("Draw();"), std::string::npos) << LineOf(pdocOut, 1);
    EXPECT_EQ(LineOf(pdocOut, 2), "");
    struct Want {
        int32_t ln, lnDest;
    } rgwant[] = {{0, 6}, {1, 5}};   // the definition; none: the class's last line
    for (const Want& w : rgwant) {
        char szTarget[256];
        int32_t lnDest = -1;
        ASSERT_TRUE(FResolveSourceLink(pdocOut, w.ln, szTarget, &lnDest, nullptr)) << w.ln;
        EXPECT_STREQ(szTarget, szPath);
        EXPECT_EQ(lnDest, w.lnDest) << w.ln;
    }

    // Inside a member defined outside the class, the class is found through its name.
    ASSERT_TRUE(SwShowDocSetCaret(pdoc, 8, 6));
    ASSERT_EQ(ProtoCmd(cmdInsertClassPrototypes), 0);
    EXPECT_NE(LineOf(pdocOut, 1).find("Draw();"), std::string::npos) << TextOf(pdocOut);

    // A second run holds only the second class.
    ASSERT_TRUE(SwShowDocSetCaret(pdoc, 11, 6));
    ASSERT_EQ(ProtoCmd(cmdInsertClassPrototypes), 0);
    EXPECT_EQ(PswCurrent()->pdoc, pdocOut);
    EXPECT_NE(LineOf(pdocOut, 0).find("Run(int n);"), std::string::npos) << LineOf(pdocOut, 0);
    EXPECT_EQ(TextOf(pdocOut).find("Area"), std::string::npos) << TextOf(pdocOut);
    char szTarget[256];
    int32_t lnDest = -1;
    ASSERT_TRUE(FResolveSourceLink(pdocOut, 0, szTarget, &lnDest, nullptr));
    EXPECT_EQ(lnDest, 12);
    EXPECT_FALSE(FResolveSourceLink(pdocOut, 1, szTarget, &lnDest, nullptr));
}

// Documents the parser has not seen, or whose parse is stale, nested classes and templates: the
// prototypes are those of the class the text at the caret holds now.
TEST_F(LinkCmds, PrototypesOfUnparsedStaleNestedAndTemplateClasses)
{
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        bool fParse;
        int32_t ln, ich;
        std::vector<std::string> protos;   // empty: none, the command gives 2
    } cases[] = {
        {"never parsed", {"class A {", "    void f();", "    int g(int x);", "};"}, false, 1, 6, {"f()", "g(int x)"}},
        {"nested: the inner class",
         {"class Outer {", "    class Inner {", "        void g();", "    };", "    void f();", "};"}, true, 2, 9,
         {"g()"}},
        {"nested: the outer class",
         {"class Outer {", "    class Inner {", "        void g();", "    };", "    void f();", "};"}, true, 4, 6,
         {"f()"}},
        {"template", {"template <class T> class Box {", "    T get() const;", "    void set(T v);", "};"}, true, 2, 6,
         {"get()", "set(T v)"}},
        {"damaged text before the class", {"}} ) garbage (( ;", "class D {", "    void f();", "};"}, true, 2, 6,
         {"f()"}},
        {"no class at all", {"int x;", "void f();"}, true, 1, 2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Doc* pdoc = ParsedDoc("C:\\w\\cls.cpp", c.lines, c.fParse);
        NewWindow(pdoc);
        CurSwSetCaret(c.ln, c.ich);
        int r = ProtoCmd(cmdInsertClassPrototypes);
        if (c.protos.empty()) {
            EXPECT_EQ(r, 2);
        } else {
            ASSERT_EQ(r, 0);
            Doc* pdocOut = PswCurrent()->pdoc;
            ASSERT_NE(pdocOut, pdoc);
            std::string text = TextOf(pdocOut);
            for (size_t i = 0; i < c.protos.size(); ++i)
                EXPECT_NE(LineOf(pdocOut, static_cast<int32_t>(i)).find(c.protos[i]), std::string::npos) << text;
            EXPECT_EQ(LineOf(pdocOut, static_cast<int32_t>(c.protos.size())), "") << text;
        }
        while (Sw* psw = PswFirst())
            SwDestroy(psw);
        DocFree(pdoc, false);
    }

    // A parse gone stale: the class was edited away after it, and the old tree must not list it.
    Doc* pdoc = ParsedDoc("C:\\w\\stale.cpp", {"class S {", "    void f();", "    void g();", "};"});
    NewWindow(pdoc);
    ASSERT_TRUE(FDocBeginEdit(pdoc));
    ASSERT_TRUE(FDocDeleteLines(pdoc, 0, 4));
    ASSERT_TRUE(FDocInsertLineSz(pdoc, 0, "int plain;"));
    ASSERT_TRUE(FDocEndEdit(pdoc));
    CurSwSetCaret(0, 2);
    EXPECT_EQ(ProtoCmd(cmdInsertClassPrototypes), 2);
}

}  // namespace
