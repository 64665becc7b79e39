// snippet_test.cpp: snippet files and the snippet library, the menu of snippets, and inserting
// snippets with their variables into documents shown in a source window.
#include <gtest/gtest.h>
#include "docfixture.h"
#include "projfixture.h"
#include "testutil.h"
#include "commands/cmd.h"
#include "display/sw.h"
#include "display/swedit.h"
#include "display/swmdi.h"
#include "display/swsel.h"
#include "doc/docedit.h"
#include "doc/sel.h"
#include "doc/typing.h"
#include "doc/undo.h"
#include "extras/doctemplate.h"
#include "extras/templatemgr.h"
#include "lang/langbase.h"
#include "lang/parse.h"
#include "shell/config.h"
#include "symbols/tag.h"
#include "symbols/tll.h"
#include "toolbox/dlgalert.h"
#include "toolbox/filepath.h"
#include "toolbox/heap.h"
#include "toolbox/strings.h"
#include "toolbox/xmldoc.h"
#include <algorithm>
#include <cctype>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// These must agree with the numbers the language layer uses, since Open passes them to
// PlangOfIlang.
constexpr int ilangC = 1, ilangCpp = 3, ilangObjC = 21, ilangJava = 4;

// Leaves the root and SnippetList elements open: a caller appends its Snippet elements and then
// szTail, which closes both. The default minimum reader version is one the program accepts; a test
// passes a higher one to have the file refused.
std::string Head(const char* szMinReader = "4.00.0019")
{
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<CorlithCodeSnippets AppVer=\"4.00.0100\" "
                       "AppVerMinReader=\"") +
           szMinReader + "\">\r\n<SnippetList>\r\n";
}
const char szTail[] = "</SnippetList>\r\n</CorlithCodeSnippets>\r\n";

// Holds copies of the strings, so a snapshot outlives the list it came from and compares by value.
// The serial is left out on purpose of comparison: it is new for every snippet added and would
// differ after any round trip.
struct Fields {
    std::string name, description, language, text;
    int enabled, vars, newline, storage;
};
// The initialisers follow the member order of Fields. The last four are all ints, so a swapped
// pair would still compile and only show up as wrong comparisons.
Fields FieldsOf(const Template* p)
{
    return {p->name, p->description, p->language, p->text, p->enabled, p->enableVariables, p->startOnNewLine, p->storage};
}
bool operator==(const Fields& a, const Fields& b)
{
    return a.name == b.name && a.description == b.description && a.language == b.language && a.text == b.text &&
           a.enabled == b.enabled && a.vars == b.vars && a.newline == b.newline && a.storage == b.storage;
}
// Googletest finds this by argument-dependent lookup and uses it in failure messages. The three
// flags are printed together at the end, so 101 means enabled, no variables, starts on a new line.
void PrintTo(const Fields& f, std::ostream* os)
{
    *os << f.name << "/" << f.language << "/" << f.storage << " [" << f.text << "] " << f.enabled << f.vars << f.newline;
}

// Keeps the list's order, so comparing two results checks the order of the snippets as well as
// their contents.
std::vector<Fields> AllOf(const TemplateList* plist)
{
    std::vector<Fields> v;
    for (int i = 0; i < plist->Count(); ++i)
        v.push_back(FieldsOf(plist->At(i)));
    return v;
}

// Starts from the defaults, then frees the default name and language before storing heap copies in
// their place, since the strings belong to the template. EXPECT is used because ASSERT can't be
// used in a function that returns a value. A template that is never added to a list has to be
// released with FreeStrings.
Template Make(const char* name, const char* language, const char* text, int storage = storageGlobal)
{
    Template t{};
    EXPECT_TRUE(t.FInitDefaults());
    FreePv(t.name);
    FreePv(t.language);
    t.name = SzDup(name);
    t.language = SzDup(language);
    EXPECT_TRUE(t.FSetText(text));
    t.storage = storage;
    return t;
}

class SnippetTest : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override
    {
        ResetConfigurationDefaults();
        SetSnippetOptionDefaults();
        // The tick count and the test's name keep directories of different tests and runs apart.
        dir = TempPath() + "snip_" + std::to_string(::GetTickCount()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        ASSERT_TRUE(FMakeDirPath(dir.c_str()));
        SnippetMgr::SetSnippetDir(dir.c_str());
        // Drops whatever state is in force before starting again. The directory has to be set
        // first, because FInit reads the global file from it; the new directory has none, so each
        // test begins with an empty list.
        SnippetMgr::Shutdown();
        ASSERT_TRUE(SnippetMgr::FInit());
    }
    void TearDown() override
    {
        SnippetMgr::Shutdown();
        SnippetMgr::SetSnippetDir("");
        RemoveTree(dir);
    }
    std::string Global()
    {
        char sz[256];
        SnippetMgr::GetGlobalSnippetPath(sz);
        return sz;
    }
    // Asked for at each use, so no test keeps a list pointer across a Shutdown and FInit.
    TemplateList* L() { return PtemplateListProgram(); }
};

// ---- Files ----

TEST_F(SnippetTest, BuiltinsRoundTripThroughAGoldenFile)
{
    SnippetMgr::AddBuiltins();
    // The text mixes markup characters, a tab, line breaks and the "]]>" that would end a CDATA
    // section, so a writer that copies it unescaped is caught.
    Template t = Make("_amp", "C/C++, C#", "a < b && \"c\"\n\tend $x$ ]]>\n");
    t.enabled = 0;
    t.startOnNewLine = 0;
    // The comma expression frees the old description before the assignment overwrites the pointer.
    t.description = (FreePv(t.description), SzDup("quotes \" and <tags>"));
    L()->Add(&t);
    // Has the other storage, so it must stay out of a file saved for the global one.
    Template tp = Make("proj", "All", "project only", storageProject);
    L()->Add(&tp);
    std::string path = dir + "\\out.snippets.xml";
    ASSERT_TRUE(L()->FSaveFile(path.c_str(), storageGlobal));
    std::string got;
    ASSERT_TRUE(FReadWholeFile(path, &got));
    // The program's version goes into AppVer: the golden file holds a fixed one.
    size_t i = got.find("AppVer=\"");
    ASSERT_NE(i, std::string::npos);
    // The 8 skips the characters of AppVer=" and the replacement stops at the closing quote.
    // AppVerMinReader is not matched, because the search text has the equals sign right after
    // AppVer.
    got.replace(i + 8, got.find('"', i + 8) - (i + 8), "X");
    // Carriage returns are dropped so the comparison doesn't depend on how the golden file's line
    // ends are stored.
    got.erase(std::remove(got.begin(), got.end(), '\r'), got.end());
    CheckGoldenFile(got, "extras/snippets/builtins.snippets.xml");

    TemplateList* pback = PtemplateListCreate();
    ASSERT_TRUE(pback->FLoadFile(path.c_str(), storageGlobal));
    std::vector<Fields> want = AllOf(L());
    want.erase(std::remove_if(want.begin(), want.end(), [](const Fields& f) { return f.storage != storageGlobal; }), want.end());
    EXPECT_EQ(AllOf(pback), want);
    // Six built-in snippets and "_amp"; "proj" was left out by its storage.
    ASSERT_EQ(pback->Count(), 7);
    EXPECT_STREQ(pback->At(0)->name, "_amp");   // leading underscores set aside in the order
    delete pback;
}

// Random snippets of markup, quotes, blanks at the ends, "]]>" and text outside the basic plane
// come back from their file exactly as they went in.
TEST_F(SnippetTest, RandomSnippetsRoundTripExactly)
{
    // The pieces can also join into new sequences, such as "]]" followed by ">". The text "&amp;"
    // has to come back as those five characters and not as a single "&". The last three entries
    // take two, three and four bytes in UTF-8.
    const char* rgszPiece[] = {"a", "Z", " ", "\t", "\n", "<", ">", "&", "\"", "'", "]]>", "]]", "$", "$x$",
                               "&amp;", "<![CDATA[", "-->", "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9d\x84\x9e"};
    // A fixed seed makes a failing round repeat exactly.
    std::mt19937 rng(20261218);
    // Draws up to cMax pieces. Without fLineBreaks a drawn newline or tab is dropped, so the
    // result may be shorter. Names and descriptions need that because they are stored as
    // attributes, where XML turns literal line breaks and tabs into spaces.
    auto Random = [&](int cMax, bool fLineBreaks) {
        std::string sz;
        for (int c = (int)(rng() % (cMax + 1)); c > 0; --c) {
            const char* szPiece = rgszPiece[rng() % std::size(rgszPiece)];
            if (fLineBreaks || (strcmp(szPiece, "\n") && strcmp(szPiece, "\t")))
                sz += szPiece;
        }
        return sz;
    };
    std::string path = dir + "\\random.snippets.xml";
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        TemplateList* plist = PtemplateListCreate();
        for (int i = 0; i < 12; ++i) {
            // The number keeps the twelve names distinct, so no snippet replaces another. No piece
            // contains a digit, so "n1" with a random end can't become "n11".
            std::string name = "n" + std::to_string(i) + Random(4, false);
            Template t = Make(name.c_str(), i % 2 ? "C/C++" : "All", Random(30, true).c_str());
            t.description = (FreePv(t.description), SzDup(Random(8, false).c_str()));
            t.enabled = (int)(rng() % 2);
            t.enableVariables = (int)(rng() % 2);
            t.startOnNewLine = (int)(rng() % 2);
            plist->Add(&t);
        }
        ASSERT_TRUE(plist->FSaveFile(path.c_str(), storageGlobal));
        TemplateList* pback = PtemplateListCreate();
        ASSERT_TRUE(pback->FLoadFile(path.c_str(), storageGlobal));
        EXPECT_EQ(AllOf(pback), AllOf(plist));
        delete pback;
        delete plist;
    }
}

TEST_F(SnippetTest, MissingAttributesReadAsTheFormatSays)
{
    std::string path = dir + "\\m.snippets.xml";
    // "bare" has only a name, to show each default, and "set" gives every attribute a value that
    // differs from its default. The unknown element between the snippets and the end must be
    // passed over without failing the load.
    ASSERT_TRUE(FWriteWholeFile(path, Head() +
                                          "<Snippet Name=\"bare\">x</Snippet>\r\n"
                                          "<Snippet Name=\"set\" Enabled=\"1\" EnableVariables=\"0\" StartOnNewLine=\"0\" "
                                          "Language=\"Java\" Description=\"d\">y</Snippet>\r\n"
                                          "<Other Name=\"skipped\"/>\r\n" +
                                          szTail));
    TemplateList* p = PtemplateListCreate();
    ASSERT_TRUE(p->FLoadFile(path.c_str(), storageProject));
    // The numbers are enabled, variables, new line and storage. A snippet without attributes is
    // therefore disabled, but has variables on and starts on a new line. Storage comes from the
    // load call, not from the file.
    std::vector<Fields> want = {{"bare", "", "", "x", 0, 1, 1, storageProject}, {"set", "d", "Java", "y", 1, 0, 0, storageProject}};
    EXPECT_EQ(AllOf(p), want);
    // One count up before the snippets, one per snippet added, one after.
    EXPECT_EQ(p->cProjectChange, -1 + 4);
    // A new list starts both counts at -1, and loading for the project leaves the global one
    // alone.
    EXPECT_EQ(p->cGlobalChange, -1);
    delete p;
}

TEST_F(SnippetTest, SameKeyReplacesAndAnotherLanguageAdds)
{
    Template a = Make("for", "All with { }", "old");
    L()->Add(&a);
    Template b = Make("for", "All with { }", "proj", storageProject);
    L()->Add(&b);
    std::string path = dir + "\\r.snippets.xml";
    // "FOR" with "all with { }" differs from the first snippet only in case, so it takes its
    // place. The second has another language and is added. With the project's own "for" that makes
    // three.
    ASSERT_TRUE(FWriteWholeFile(path, Head() +
                                          "<Snippet Name=\"FOR\" Language=\"all with { }\" Enabled=\"1\">new</Snippet>\r\n"
                                          "<Snippet Name=\"for\" Language=\"C/C++, C#\" Enabled=\"1\">cpp</Snippet>\r\n" +
                                          szTail));
    ASSERT_TRUE(L()->FLoadFile(path.c_str(), storageGlobal));
    ASSERT_EQ(L()->Count(), 3);
    EXPECT_STREQ(L()->Find("for", storageGlobal, "All with { }")->text, "new");
    EXPECT_STREQ(L()->Find("for", storageGlobal, "C/C++, C#")->text, "cpp");
    EXPECT_STREQ(L()->Find("for", storageProject, "All with { }")->text, "proj");
    // Serials are new for every snippet added and find them again.
    Template* p = L()->Find("for", storageGlobal, "C/C++, C#");
    // The name alone is shared by three snippets here; the serial picks out exactly one.
    EXPECT_EQ(L()->FindBySerial(p->serial), p);
}

TEST_F(SnippetTest, FilesThatCannotBeReadChangeNothing)
{
    // Two of the files below hold a snippet with this same name, so any part of them being read
    // over the list would show in the comparison.
    Template a = Make("keep", "All", "k");
    L()->Add(&a);
    struct Case {
        const char* what;
        std::string data;
        std::string alert;   // "" when none is expected
    } rgcase[] = {
        {"newer", Head("9.00.0000") + "<Snippet Name=\"keep\" Language=\"All\">x</Snippet>" + szTail,
         "requires a newer version of Corlith to open it."},
        {"other root", "<?xml version=\"1.0\"?>\r\n<CorlithBookmarks AppVer=\"4.00.0100\" AppVerMinReader=\"4.00.0009\"/>\r\n",
         "does not appear to be a valid snippets file."},
        {"no list", Head().substr(0, Head().find("<SnippetList>")) + "</CorlithCodeSnippets>\r\n", ""},
        {"cut", Head() + "<Snippet Name=\"keep\" Lang", ""},
        {"empty", "", ""},
    };
    // Each file is written over the one before under a single name. The list and its change count
    // are both taken before the load, because a refused file must not leave a pending change that
    // would later be saved.
    for (const Case& c : rgcase) {
        SCOPED_TRACE(c.what);
        std::string path = dir + "\\bad.snippets.xml";
        ASSERT_TRUE(FWriteWholeFile(path, c.data));
        int cShown = CAlertsSuppressedShown();
        int32_t cChange = L()->cGlobalChange;
        std::vector<Fields> before = AllOf(L());
        EXPECT_FALSE(L()->FLoadFile(path.c_str(), storageGlobal));
        EXPECT_EQ(AllOf(L()), before);
        EXPECT_EQ(L()->cGlobalChange, cChange);
        if (!c.alert.empty()) {
            EXPECT_GT(CAlertsSuppressedShown(), cShown);
            // The alert is the file's path, a blank and the message, so the path passed to the
            // load has to appear unchanged.
            EXPECT_EQ(std::string(SzLastSuppressedAlert()), path + " " + c.alert);
        }
    }
    // A file that doesn't exist is reported through the return value, like one that can't be
    // parsed.
    EXPECT_FALSE(L()->FLoadFile((dir + "\\missing.snippets.xml").c_str(), storageGlobal));
}

// A damaged global file is neither read over the snippets in force nor written over.
TEST_F(SnippetTest, DamagedGlobalFileIsKeptAndNeverSavedOver)
{
    // Puts a good file on disk and snippets in force, so that both can be seen to survive the
    // failed load.
    SnippetMgr::AddBuiltins();
    ASSERT_TRUE(SnippetMgr::FSaveGlobalSnippets());
    ASSERT_TRUE(FFileExists(Global()));
    std::vector<Fields> before = AllOf(L());
    std::string damaged = Head() + "<Snippet Name=\"half";
    ASSERT_TRUE(FWriteWholeFile(Global(), damaged));
    EXPECT_FALSE(SnippetMgr::FLoadGlobalSnippets());
    EXPECT_EQ(AllOf(L()), before);
    EXPECT_TRUE(SnippetMgr::FGlobalFileRefused());
    // The added snippet makes a change pending, so the save below has something to write and its
    // failure comes from the refused file, not from having nothing to do.
    Template t = Make("new", "All", "n");
    L()->Add(&t);
    EXPECT_FALSE(SnippetMgr::FSaveGlobalSnippets());
    std::string after;
    ASSERT_TRUE(FReadWholeFile(Global(), &after));
    EXPECT_EQ(after, damaged);

    // A good file read again is taken, and saving works once more.
    ASSERT_TRUE(FWriteWholeFile(Global(), Head() + "<Snippet Name=\"only\" Language=\"All\" Enabled=\"1\">o</Snippet>" + szTail));
    // The load takes out the global snippets in force, the built-in ones and "new" included, which
    // is why a single snippet is left. It also lifts the refusal that blocked saving.
    EXPECT_TRUE(SnippetMgr::FLoadGlobalSnippets());
    ASSERT_EQ(L()->Count(), 1);
    EXPECT_STREQ(L()->At(0)->name, "only");
    EXPECT_FALSE(SnippetMgr::FGlobalFileRefused());
    Template u = Make("two", "All", "t");
    L()->Add(&u);
    EXPECT_TRUE(SnippetMgr::FSaveGlobalSnippets());
    TemplateList* pback = PtemplateListCreate();
    ASSERT_TRUE(pback->FLoadFile(Global().c_str(), storageGlobal));
    EXPECT_EQ(pback->Count(), 2);
    delete pback;
}

TEST_F(SnippetTest, GlobalFileLoadsAtStartAndSavesOnlyAfterChanges)
{
    ASSERT_TRUE(FWriteWholeFile(Global(), Head() + "<Snippet Name=\"g\" Language=\"All\" Enabled=\"1\">g</Snippet>" + szTail));
    // Shutdown and FInit stand for ending the program and starting it again, with the file already
    // in place.
    SnippetMgr::Shutdown();
    ASSERT_TRUE(SnippetMgr::FInit());
    ASSERT_EQ(L()->Count(), 1);
    // Unchanged: the file is not touched (its bytes would come back in the writer's own form).
    ASSERT_TRUE(SnippetMgr::FSaveGlobalSnippets());
    std::string data;
    ASSERT_TRUE(FReadWholeFile(Global(), &data));
    EXPECT_NE(data.find("AppVer=\"4.00.0100\""), std::string::npos);
    // Removing a snippet counts as a change just as adding does, so this save writes the file.
    L()->Remove(L()->At(0));
    ASSERT_TRUE(SnippetMgr::FSaveGlobalSnippets());
    ASSERT_TRUE(FReadWholeFile(Global(), &data));
    EXPECT_EQ(data.find("Name=\"g\""), std::string::npos);
    // A save that fails keeps the change pending: the next save writes it.
    Template t = Make("later", "All", "l");
    L()->Add(&t);
    ASSERT_TRUE(::DeleteFileW(WszFromUtf8(Global()).c_str()));
    // A directory under the file's own name makes the write fail without touching access rights.
    // Once it is removed, the save succeeds with no further change to the list, which shows that
    // the earlier change was still pending.
    ASSERT_TRUE(::CreateDirectoryW(WszFromUtf8(Global()).c_str(), nullptr));
    EXPECT_FALSE(SnippetMgr::FSaveGlobalSnippets());
    ASSERT_TRUE(::RemoveDirectoryW(WszFromUtf8(Global()).c_str()));
    ASSERT_TRUE(SnippetMgr::FSaveGlobalSnippets());
    ASSERT_TRUE(FReadWholeFile(Global(), &data));
    EXPECT_NE(data.find("Name=\"later\""), std::string::npos);
}

TEST_F(SnippetTest, ProjectSnippetsSaveAndReloadByChangeCount)
{
    TestProject proj(dir, dir);
    ASSERT_TRUE(proj.FOk());
    // The current project is a global, so it is put back at the end of the test for those that
    // follow.
    int32_t iprojWas = iprojCurrent;
    iprojCurrent = proj.iproj;
    char szPath[256];
    ASSERT_TRUE(SnippetMgr::FGetProjectSnippetPath(szPath));
    EXPECT_EQ(std::string(szPath), dir + "\\test.snippets.xml");
    SnippetMgr::ReloadProjectSnippets();   // no file yet
    // With nothing pending the save reports success without creating a file.
    EXPECT_TRUE(SnippetMgr::FSaveProjectSnippets());
    EXPECT_FALSE(FFileExists(szPath));     // nothing changed, nothing written
    Template p = Make("p1", "All", "one", storageProject);
    L()->Add(&p);
    // A global snippet beside the project's one shows that closing the project takes away only the
    // project's snippets.
    Template g = Make("g1", "All", "global");
    L()->Add(&g);
    ASSERT_TRUE(SnippetMgr::FSaveProjectSnippets());
    ASSERT_TRUE(FFileExists(szPath));
    SnippetsProjectClosing();
    ASSERT_EQ(L()->Count(), 1);
    EXPECT_EQ(L()->At(0)->storage, storageGlobal);

    ReloadSnippets(proj.iproj);
    ASSERT_EQ(L()->Count(), 2);
    Template* pback = L()->Find("p1", storageProject, "All");
    ASSERT_NE(pback, nullptr);
    EXPECT_STREQ(pback->text, "one");
    // A reload counts as saved: nothing is written until the next change.
    std::string data;
    // The comment after the root element is legal XML but not something the list holds, so it
    // would be lost if the file were written again. Finding it afterwards proves that the save
    // left the file alone.
    ASSERT_TRUE(FWriteWholeFile(szPath, Head() + "<Snippet Name=\"p1\" Language=\"All\">one</Snippet>" + szTail + "<!--mark-->"));
    EXPECT_TRUE(SnippetMgr::FSaveProjectSnippets());
    ASSERT_TRUE(FReadWholeFile(szPath, &data));
    EXPECT_NE(data.find("mark"), std::string::npos);
    // Now a change is pending, so the file is written again even though no project snippet
    // remains.
    L()->Remove(pback);
    EXPECT_TRUE(SnippetMgr::FSaveProjectSnippets());
    ASSERT_TRUE(FReadWholeFile(szPath, &data));
    EXPECT_EQ(data.find("p1"), std::string::npos);
    iprojCurrent = iprojWas;
}

TEST_F(SnippetTest, SixBuiltins)
{
    SnippetMgr::AddBuiltins();
    ASSERT_EQ(L()->Count(), 6);
    std::vector<std::string> names;
    for (const Template& t : *L()) {
        names.push_back(t.name);
        EXPECT_EQ(t.enabled, 1);
        EXPECT_EQ(t.enableVariables, 1);
    }
    // The list keeps name order, whatever order the snippets were added in.
    EXPECT_EQ(names, (std::vector<std::string>{"date", "for", "if", "ife", "ifsur", "time"}));
    EXPECT_STREQ(L()->Find("for", storageGlobal, "All with { }")->text,
                 "for ($i$ = 0; $i$ < $lim$; ++$i$)\n\t{\n\t$end$\n\t}\n");
    EXPECT_EQ(L()->Find("date", storageGlobal, "All")->startOnNewLine, 0);
    EXPECT_EQ(L()->Find("ifsur", storageGlobal, "All with { }")->startOnNewLine, 1);
    // Resetting replaces the built-in snippets and doesn't add a second set, so the count stays at
    // six.
    SnippetMgr::ResetGlobalSnippets();
    EXPECT_EQ(L()->Count(), 6);
}

TEST_F(SnippetTest, MenuListsAtMost27Snippets)
{
    // Command names and submenus are looked up in this table, so it has to exist before the list
    // is asked for.
    ASSERT_TRUE(InitCmdTable());
    // The list ends with a 0. Without snippets that 0 stands at index 2, which is where the
    // snippet commands begin once there are some.
    const int32_t* rg = GetSnippetCmdList(829);
    EXPECT_EQ(rg[0], 784);
    EXPECT_EQ(rg[1], -1);
    EXPECT_EQ(rg[2], 0);
    // Thirty is more than the menu holds, so the list has to be cut. The two-digit numbers make
    // name order the same as the order of adding.
    for (int i = 0; i < 30; ++i) {
        char sz[16];
        snprintf(sz, sizeof sz, "s%02d%s", i, i == 3 ? "&x" : "");
        Template t = Make(sz, "All", "t");
        L()->Add(&t);
    }
    rg = GetSnippetCmdList(829);
    int n = 0;
    while (rg[2 + n])
        ++n;
    EXPECT_EQ(n, cSnippetMenuMax);
    char szName[256];
    GetCmdName(rg[2], szName);
    EXPECT_STREQ(szName, "s00");
    GetCmdName(rg[5], szName);
    // Index 5 is 2 + 3, the fourth snippet. Its "&" is doubled because Windows menus take a single
    // one as the mark of an access key.
    EXPECT_STREQ(szName, "s03&&x");
    // Asked again, the same commands come back.
    int32_t icmdFirst = rg[2];
    EXPECT_EQ(GetSnippetCmdList(829)[2], icmdFirst);
    EXPECT_EQ(GetCmdSubmenu(829), GetSnippetCmdList(829));
}

TEST_F(SnippetTest, LanguageContextsAndCompletionPrefixes)
{
    // Language names match without regard to case. Objective-C is accepted by "C/C++, C#" but not
    // by "C Family", Java by neither, and -1 is accepted by "C Family". An unknown name matches no
    // language given here.
    struct Case {
        const char* language;
        int ilang;
        bool fMatch;
    } rgcase[] = {
        {"C Family", ilangObjC, false}, {"C/C++, C#", ilangObjC, true}, {"C Family", ilangCpp, true},
        {"c family", ilangC, true},     {"C/C++, C#", ilangJava, false}, {"All", ilangJava, true},
        {"ALL WITH { }", 0, true},      {"C Family", -1, true},          {"No Such Language", ilangCpp, false},
    };
    for (const Case& c : rgcase) {
        Template t = Make("x", c.language, "");
        EXPECT_EQ(t.FMatchesLanguage(c.ilang), c.fMatch) << c.language << " in " << c.ilang;
        // This template never goes into a list, so its strings are freed here.
        t.FreeStrings();
    }
    SnippetMgr::AddBuiltins();
    // Its name begins with "f" and its language fits, so only its being disabled keeps it out of
    // the results.
    Template off = Make("fortune", "All", "");
    off.enabled = 0;
    L()->Add(&off);
    // Returns the completions in list order, each followed by a blank, and checks on the way that
    // every entry is marked as a snippet. The list is created and freed within each call, so
    // results don't add up.
    auto names = [&](const char* szPrefix, int ilang, bool fLineStart) {
        Tll* ptll = TllCreate();
        AddSnippetCompletions(ptll, szPrefix, ilang, fLineStart);
        std::string s;
        for (int i = 0; i < CTll(ptll); ++i) {
            s += std::string(PlocAt(ptll, i)->info.sad.szName) + " ";
            EXPECT_EQ(PlocAt(ptll, i)->info.tt, ttSnippet);
        }
        FreeTll(ptll);
        return s;
    };
    EXPECT_EQ(names("f", ilangCpp, true), "for ");
    EXPECT_EQ(names("f", ilangCpp, false), "");          // a whole-line snippet mid-line
    // The prefix is compared without regard to case.
    EXPECT_EQ(names("IF", ilangCpp, true), "if ife ifsur ");
    EXPECT_EQ(names("dates", ilangCpp, false), "");      // longer than the name
    // An empty prefix fits every name, but in mid-line only the snippets that don't start on a new
    // line are offered.
    EXPECT_EQ(names("", ilangCpp, false), "date time ");
}

// ---- Insertion ----

void FixedClock(SYSTEMTIME* pstLocal, SYSTEMTIME* pstUtc)
{
    *pstLocal = SYSTEMTIME{2026, 12, 5, 18, 23, 59, 30, 0};
    *pstUtc = SYSTEMTIME{2027, 1, 6, 1, 0, 15, 2, 0};
}

// Formats with the user's own locale, as no fixed text would hold on machines with other regional
// settings.
std::string Expect(const SYSTEMTIME& st, bool fTime)
{
    wchar_t wsz[128];
    if (fTime)
        ::GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &st, nullptr, wsz, 128);
    else
        ::GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &st, nullptr, wsz, 128);
    return Utf8FromWsz(wsz);
}

class InsertTest : public SnippetTest {
protected:
    Sw sw{};
    DocPtr doc;
    void SetUp() override
    {
        SnippetTest::SetUp();
        SnippetMgr::AddBuiltins();
        SnippetVars::SetClockForTest(FixedClock);
        // Set after the base SetUp, which resets the configuration to its defaults. With both off,
        // the text and selection after an insertion are what the tests spell out.
        EditOpts().UseSmartPaste = 0;
        EditOpts().SelectLinesAfterPaste = 0;
    }
    void TearDown() override
    {
        // Pending typing is ended while its document still exists; the window entry is taken out
        // before the document it points to is freed.
        CommitTyping();
        SwRemoveWindow(&sw);
        doc.reset();
        SnippetVars::SetClockForTest(nullptr);
        SnippetTest::TearDown();
    }
    // May be called several times in a test. Typing is committed and the old entry removed before
    // doc is assigned, because the assignment frees the previous document. The struct is then
    // cleared, so no selection or snippet mode carries over, and no real window is created.
    Doc* Open(const std::vector<std::string>& lines, int ilang = ilangCpp)
    {
        CommitTyping();
        SwRemoveWindow(&sw);
        doc = PdocFromLines(lines, true);
        doc->flags |= fDocFinalEol;
        doc->ilang = ilang;
        doc->lang = PlangOfIlang(ilang);
        sw = Sw{};
        sw.pdoc = doc.get();
        sw.sel.doc = doc.get();
        sw.dxChar = 10;
        sw.grf = fSwMdi;
        SwAddWindow(&sw);
        return doc.get();
    }
    void Caret(int32_t ln, int ich) { SwSetSel(&sw, ln, ich, ln, ich); }
    std::string Text() { return TextOf(doc.get()); }
    // The selection's end is exclusive. One that spans lines gives the fixed text "<lines>", so
    // comparing it with a placeholder fails clearly.
    std::string Selected()
    {
        if (sw.sel.lnFirst != sw.sel.lnLast)
            return "<lines>";
        return LineOf(doc.get(), sw.sel.lnFirst).substr(sw.sel.ichFirst, sw.sel.ichLim - sw.sel.ichFirst);
    }
    // Looks only among the global snippets and needs the exact language; a snippet that isn't
    // found gives false like a failed insertion.
    bool Insert(const char* name, const char* language = "All with { }")
    {
        Template* p = L()->Find(name, storageGlobal, language);
        return p && p->InsertInCurrentWindow();
    }
    // Goes through unsigned char so bytes above 127 don't turn negative. The typing batch stays
    // open afterwards until CommitTyping or a step that ends it.
    void Type(const std::string& s)
    {
        for (unsigned char ch : s)
            TypeChar(ch);
    }
};

TEST_F(InsertTest, ForOnABlankLineReplacesItAndFillsIn)
{
    Open({"int main() {", "    ", "}"});
    Caret(1, 2);
    ASSERT_TRUE(Insert("for"));
    // Each "|" in the expected text marks a line end. The four blanks of the old line are gone,
    // and no empty line is left after the closing brace.
    EXPECT_EQ(Text(), "int main() {|for ($i$ = 0; $i$ < $lim$; ++$i$)|\t{|\t$end$|\t}|}|");
    EXPECT_EQ(Selected(), "$i$");
    EXPECT_EQ(sw.sel.lnFirst, 1);
    // "for (" is five characters, so the first placeholder starts at 5.
    EXPECT_EQ(sw.sel.ichFirst, 5);
    EXPECT_TRUE(FSwInSnippetMode(&sw));
    // Typed over, the other occurrences follow when the batch ends.
    Type("k");
    EXPECT_EQ(LineOf(doc.get(), 1), "for (k = 0; $i$ < $lim$; ++$i$)");
    CommitTyping();
    EXPECT_EQ(LineOf(doc.get(), 1), "for (k = 0; k < $lim$; ++k)");
    // Tab selects the next placeholder.
    Caret(1, 5);
    // The search starts from the caret after "for (", where $i$ has already been filled in, so
    // $lim$ is next.
    TypeChar('\t');
    EXPECT_EQ(Selected(), "$lim$");
    Type("n");
    CommitTyping();
    EXPECT_EQ(LineOf(doc.get(), 1), "for (k = 0; k < n; ++k)");
}

TEST_F(InsertTest, WithTextAroundTheCaretItGoesInAsLines)
{
    Open({"a = b;", "x;"});
    Caret(0, 2);
    ASSERT_TRUE(Insert("if"));
    // The line is split at the caret: "a " stays before the snippet, and "= b;" moves to a line of
    // its own after it.
    EXPECT_EQ(Text(), "a if ($i$)|\t{|\t$end$|\t}|= b;|x;|");
    EXPECT_EQ(Selected(), "$i$");
    // Mid-line snippets go in as they are.
    Caret(5, 1);
    ASSERT_TRUE(Insert("date", "All"));
    SYSTEMTIME stL, stU;
    FixedClock(&stL, &stU);
    EXPECT_EQ(LineOf(doc.get(), 5), "x" + Expect(stL, false) + ";");
    EXPECT_FALSE(sw.sel.fExtended);
    // The date leaves no placeholder to select, so the caret ends up right after the inserted
    // text, which starts at 1.
    EXPECT_EQ(sw.sel.ichFirst, 1 + static_cast<int>(Expect(stL, false).size()));
}

TEST_F(InsertTest, InsertionIsOneUndoStep)
{
    Open({"int f() {", "", "}"});
    Caret(1, 0);
    int iUndo = IUndoOf(doc.get());
    ASSERT_TRUE(Insert("for"));
    // Inserting the text and filling in its variables count together as one step, so a single undo
    // brings back the empty line.
    EXPECT_EQ(IUndoOf(doc.get()), iUndo + 1);
    ASSERT_TRUE(FUndo(doc.get()));
    EXPECT_EQ(Text(), "int f() {||}|");
}

// An expansion that replaced nothing takes back only the step it made, never the user's edit.
TEST_F(InsertTest, ExpansionWithoutVariablesLeavesTheUsersEdit)
{
    Open({"keep $nothing$ here", "two"});
    Caret(1, 3);
    Type("!");
    CommitTyping();
    ASSERT_EQ(LineOf(doc.get(), 1), "two!");
    int iUndo = IUndoOf(doc.get());
    Car car{0, 1, 0, 4, 1};
    // Finding nothing to replace is still success; the unknown name $nothing$ is left as it stands
    // and the range keeps its end.
    ASSERT_TRUE(FExpandSnippetVars(doc.get(), &car, nullptr, ""));
    EXPECT_EQ(Text(), "keep $nothing$ here|two!|");
    EXPECT_EQ(IUndoOf(doc.get()), iUndo);
    EXPECT_EQ(car.lnLast, 1);
    EXPECT_EQ(car.ichLim, 4);
    // The user's own step is still there to undo.
    ASSERT_TRUE(FUndo(doc.get()));
    EXPECT_EQ(LineOf(doc.get(), 1), "two");
}

TEST_F(InsertTest, VariablesByTable)
{
    SYSTEMTIME stL, stU;
    // The local time falls in 2026 and the UTC time in 2027, so a variable that reads the wrong
    // clock gives a visibly wrong year.
    FixedClock(&stL, &stU);
    std::string longName = "$" + std::string(253, 'a') + "$";
    struct Case {
        std::string text, want;
    } rgcase[] = {
        {"[$DATE$]", "[" + Expect(stL, false) + "]"},
        {"[$_date$|$__Year$]", "[" + Expect(stL, false) + "|2026]"},
        {"[$UTC_year$ $utc_date$ $time$]", "[2027 " + Expect(stU, false) + " " + Expect(stL, true) + "]"},
        {"[$dollar$date$dollar$]", "[$date$]"},   // a value is never expanded again
        {"[$file$|$file_no_path$]", "[|]"},       // no file: empty, and removed
        {"[$current_word$]", "[]"},
        {"[$unknown$ $i$]", "[$unknown$ $i$]"},
        {"[" + longName + "]", "[" + longName + "]"},   // 255 characters: untouched
        {"[$da\nte$]", "[$da|te$]|"},                    // split over two lines: untouched (and as lines)
        {"[$selection$]", "[$selection$]"},              // no selection: stays a placeholder
    };
    for (const Case& c : rgcase) {
        SCOPED_TRACE(c.text);
        Open({"<>"});
        Caret(0, 1);
        Template t = Make("v", "All", c.text.c_str());
        t.startOnNewLine = 0;
        // The snippet is inserted through the pointer Add returns, and removed by it afterwards so
        // the next case can use the same name.
        Template* p = L()->Add(&t);
        ASSERT_TRUE(p->InsertInCurrentWindow());
        // The outer "<" and ">" are the document's own text, which shows that the insertion
        // touched nothing beside the caret.
        EXPECT_EQ(Text(), "<" + c.want + ">|");
        L()->Remove(p);
    }
}

TEST_F(InsertTest, SelectionVariable)
{
    Open({"int f() {", "    go();", "    stop();", "}"});
    SwSetSel(&sw, 1, 0, 3, 0);
    ASSERT_TRUE(Insert("ifsur"));
    // The selected lines take the variable's line, indented to it.
    EXPECT_EQ(Text(), "int f() {|if ($i$)|\t{|    go();|    stop();|\t}|}|");
    EXPECT_EQ(Selected(), "$i$");
    // On one line, the selection replaces the variable in place.
    Open({"call(arg);"});
    // Columns 5 to 8 hold "arg", after the five characters of "call(". Both uses of the variable
    // get that text, although the first replacement already takes the place of the selection.
    SwSetSel(&sw, 0, 5, 0, 8);
    Template t = Make("wrap", "All", "<$selection$|$selection$>");
    t.startOnNewLine = 0;
    L()->Add(&t);
    ASSERT_TRUE(L()->Find("wrap", storageGlobal, "All")->InsertInCurrentWindow());
    EXPECT_EQ(Text(), "call(<arg|arg>);|");
}

TEST_F(InsertTest, RangeEndsAndSymbols)
{
    // A range from "date" on its first line to "year" on its last expands both; what follows
    // the range on the last line is not touched.
    Open({"a $date$ b", "c", "d $year$ e $year$"});
    Car car{0, 2, 2, 8, 1};
    ASSERT_TRUE(FExpandSnippetVars(doc.get(), &car, nullptr, ""));
    SYSTEMTIME stL, stU;
    FixedClock(&stL, &stU);
    EXPECT_EQ(Text(), "a " + Expect(stL, false) + " b|c|d 2026 e $year$|");
    EXPECT_EQ(car.lnLast, 2);
    // The range follows its text: "$year$" is six characters and "2026" four, so the end moves
    // from 8 to 6.
    EXPECT_EQ(car.ichLim, 6);

    Open({"int g;", "void one() {", "    int x;", "    ", "}", "void two() {", "    ", "}", "void three() {", "}"});
    // The symbol variables depend on the parsed functions, so parsing comes before the first
    // lookup.
    ASSERT_TRUE(FEnsureDocParsed(doc.get(), false, false));
    struct Case {
        int32_t ln;
        const char* var;
        const char* want;
    } rgcase[] = {
        {0, "current_function", ""},     {3, "current_function", "one"}, {3, "next_function", "two"},
        {3, "prev_function", ""},        {6, "prev_function", "one"},    {6, "next_function", "three"},
        {6, "current_function", "two"},  {3, "enclosing_symbol", "one"}, {0, "next_symbol", "one"},
        {6, "current_type", ""},
    };
    for (const Case& c : rgcase) {
        char sz[256];
        ASSERT_TRUE(FExpandSnippetVar(c.var, sz, doc.get(), LnIch{c.ln, 2}, ""));
        EXPECT_STREQ(sz, c.want) << c.var << " at line " << c.ln;
    }
}

// An expansion that would make a line longer than the editor keeps is refused whole: the
// document is as it was and has no step to undo.
TEST_F(InsertTest, AnExpansionPastTheLongestLineLeavesNothing)
{
    std::string arg(1500, 'w');
    Open({"call(" + arg + ");", "next"});
    // Three copies with two plus signs and the seven characters around them make 3 * 1500 + 2 + 7
    // = 4509, which is refused. Two copies make 3008, which fits, so the limit lies between.
    SwSetSel(&sw, 0, 5, 0, 5 + (int)arg.size());
    Template t = Make("thrice", "All", "$selection$+$selection$+$selection$");
    t.startOnNewLine = 0;
    L()->Add(&t);
    std::string before = Text();
    int iUndo = IUndoOf(doc.get());
    EXPECT_FALSE(L()->Find("thrice", storageGlobal, "All")->InsertInCurrentWindow());
    EXPECT_EQ(Text(), before);
    EXPECT_EQ(IUndoOf(doc.get()), iUndo);
    // Twice still fits.
    Template t2 = Make("twice", "All", "$selection$+$selection$");
    t2.startOnNewLine = 0;
    L()->Add(&t2);
    EXPECT_TRUE(L()->Find("twice", storageGlobal, "All")->InsertInCurrentWindow());
    EXPECT_EQ(LineOf(doc.get(), 0), "call(" + arg + "+" + arg + ");");
}

TEST_F(InsertTest, ExpandTextVariablesCommand)
{
    Open({"on $YEAR$", "$utc_year$!"});
    // The caret has nothing selected, yet both lines are expanded: the command then works on the
    // whole document and leaves the caret where it was.
    SwSetSel(&sw, 0, 0, 0, 0);
    pdocCurrent = doc.get();
    EXPECT_EQ(CmdExpandTextVariables(794), 0);
    EXPECT_EQ(Text(), "on 2026|2027!|");
    EXPECT_EQ(sw.sel.lnFirst, 0);
    EXPECT_EQ(sw.sel.ichFirst, 0);
    // The fixture frees the document in TearDown, so the global must not go on pointing to it.
    pdocCurrent = nullptr;
}

TEST_F(InsertTest, PlaceholderSearchAndNames)
{
    Open({"x $a$ $b_1$ $ $ $$ $c"});
    Car car;
    ASSERT_TRUE(FFindNextPlaceholder(doc.get(), 0, 0, &car));
    EXPECT_EQ(car.ichFirst, 2);
    // From column 3 the "$" that closes $a$ comes first, but a blank follows it, so the search
    // goes on to $b_1$ at 6.
    ASSERT_TRUE(FFindNextPlaceholder(doc.get(), 0, 3, &car));
    EXPECT_EQ(car.ichFirst, 6);
    EXPECT_EQ(car.ichLim, 11);
    // What is left from column 7 holds no placeholder: a "$" before a blank, the empty name in
    // "$$", and "$c" without its closing sign.
    EXPECT_FALSE(FFindNextPlaceholder(doc.get(), 0, 7, &car));
    // Leading underscores and case are set aside, but the rest must match in full, so "dollars"
    // isn't taken for "dollar".
    EXPECT_EQ(SnippetVars::IdOfName("__UTC_Date"), 26);
    EXPECT_EQ(SnippetVars::IdOfName("dollars"), -1);
    // The properties dialog lists the names in name order.
    std::vector<std::string> sorted;
    for (int i = 0; i < cSnippetVars; ++i)
        sorted.push_back(SnippetVars::SzName(SnippetVars::IdOfIndex(i)));
    EXPECT_EQ(sorted.front(), "current_function");
    EXPECT_EQ(sorted.back(), "year");
    EXPECT_EQ(SnippetVars::IdOfIndex(30), -1);
}

// On random lines of '$', name characters, others and text outside the basic plane the search
// finds what a plain scan for "$" name "$" finds.
TEST_F(InsertTest, PlaceholderSearchAgreesWithAPlainScan)
{
    // The "$" is listed twice to make it more frequent, so that placeholders and near misses turn
    // up often.
    const char* rgszPiece[] = {"$", "$", "a", "Z", "_", "7", " ", "-", "\xc3\xa9", "\xf0\x9d\x84\x9e"};
    // The cast matters for the bytes of multi-byte characters: isalnum is undefined for negative
    // values other than EOF.
    auto FName = [](char ch) { return isalnum((unsigned char)ch) || ch == '_'; };
    std::mt19937 rng(20261218);
    for (int round = 0; round < 200; ++round) {
        std::string line;
        for (int c = (int)(rng() % 24); c > 0; --c)
            line += rgszPiece[rng() % std::size(rgszPiece)];
        Open({line});
        // Starts from every byte, including those inside a multi-byte character, and from the end
        // of the line, where nothing can be found.
        for (int ich = 0; ich <= (int)line.size(); ++ich) {
            int ichWant = -1, ichLimWant = -1;
            // At each "$" j runs past the name characters, and a match needs at least one of them
            // and a "$" right after. In "$a$b$" a start at 0 gives 0 to 3, while a start at 1
            // gives 2 to 5, because a closing sign may also open the next name.
            for (int i = ich; i < (int)line.size() && ichWant < 0; ++i) {
                int j = i + 1;
                while (line[i] == '$' && j < (int)line.size() && FName(line[j]))
                    ++j;
                if (line[i] == '$' && j > i + 1 && j < (int)line.size() && line[j] == '$')
                    ichWant = i, ichLimWant = j + 1;
            }
            Car car{};
            bool fFound = FFindNextPlaceholder(doc.get(), 0, ich, &car);
            // ASSERT ends the test at the first disagreement, with the line and start in the
            // message, where EXPECT could repeat it for many starts.
            ASSERT_EQ(fFound, ichWant >= 0) << "[" << line << "] from " << ich;
            if (fFound) {
                ASSERT_EQ(car.ichFirst, ichWant) << "[" << line << "] from " << ich;
                ASSERT_EQ(car.ichLim, ichLimWant) << "[" << line << "] from " << ich;
            }
        }
    }
}

}  // namespace
