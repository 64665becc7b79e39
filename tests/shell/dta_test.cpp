// Document types: the type of a file (filters, "#!" lines, aliases), "FileAlias.txt", the
// "FileTypes" section and the default font.
#include <gtest/gtest.h>
#include <vector>
#include "testutil.h"
#include "docenv.h"
#include "display/stylesheet.h"
#include "doc/docload.h"
#include "lang/langbase.h"
#include "lang/langman.h"
#include "shell/config.h"
#include "shell/dta.h"
#include "shell/keywords.h"
#include "shell/hubinit.h"
#include "toolbox/erc.h"
#include "toolbox/file.h"
#include "toolbox/reg.h"
#include "toolbox/stlmult.h"
#include "toolbox/strings.h"
#include "toolbox/util.h"
#include "toolbox/xmldoc.h"
#include "toolbox/xmlfile.h"
#include <memory>
#include <string>
#include <vector>

namespace {

// Drives the global document type table through lookup, reading, writing and editing, with
// registry keys and a user folder set up for these tests. The fixture starts the layers the table
// rests on, creates the languages and then loads the built-in rows; TearDown frees the table
// again, so a test may change it freely. Types are addressed by index, and inserting or deleting
// moves the rows behind, so tests look indexes up by name. XML tests pass a section through
// SectionOf, Section and ReadDocTypesXml, and compare whole tables as the text from Written. A
// derived fixture adds a current style sheet for the colour and keyword tests.
const char szProduct[] = "CorlithDtaTest\\4.0";

// A node is released through its own Delete method, so the default deleter of unique_ptr would not
// do.
struct XmlDel {
    void operator()(XmlNode* p) const { p->Delete(); }
};
using XmlPtr = std::unique_ptr<XmlNode, XmlDel>;

// A configuration root of that version holding a "FileTypes" section.
XmlPtr SectionOf(const std::string& body, const char* szVer = "4.00.0113")
{
    // The body goes in as raw markup, so a caller must escape special characters itself. An empty
    // szVer still writes the attribute, as AppVer="".
    std::string text = std::string("<CorlithConfiguration AppVer=\"") + szVer + "\"><FileTypes>" + body +
                       "</FileTypes></CorlithConfiguration>";
    // EXPECT rather than ASSERT, because a fatal gtest assertion needs a function returning void.
    // After a failed parse the caller therefore gets an empty pointer.
    XmlNode* p = XmlParseText(text.c_str(), "test");
    EXPECT_TRUE(p) << text;
    return XmlPtr(p);
}

// The result points into the tree that p owns, so p has to outlive its use.
const XmlNode* Section(const XmlPtr& p) { return p->Root()->FindChild("FileTypes"); }

// Turns the whole current table into text. Two equal strings mean that names, options, filters and
// fonts were all written alike, which spares a comparison field by field.
std::string Written()
{
    XmlPtr p(XmlNode::Create("FileTypes"));
    EXPECT_TRUE(WriteDocTypesXml(p.get()));
    // The size is asked for first and the string allocated to it, since PchWrite fills a buffer
    // the caller provides. Both calls must be given the same argument.
    int cb = p->CbWrite(0);
    std::string s(cb, '\0');
    p->PchWrite(0, s.data());
    return s;
}

// Returns a copy. Changing it leaves the table alone until it is handed to an append, insert or
// replace call, which is how the tests derive new rows from existing ones.
DocTypeOptions OptsOf(int i)
{
    DocTypeOptions o;
    GetDocType(i, &o);
    return o;
}

std::string LangName(int ilang)
{
    char sz[256];
    GetLangName(ilang, sz);
    return sz;
}

// 256 bytes hold the longest name the table keeps, 255 bytes, and its terminator.
std::string NameOf(int i)
{
    char sz[256];
    GetDocType(i, nullptr, sz);
    return sz;
}

class DocTypes : public ::testing::Test {
protected:
    // Runs once per suite. DocTypesWithSheet inherits it, so it runs again for that suite.
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(FInitUtils(nullptr));   // the system version picks the default face
    }
    void SetUp() override
    {
        StartDocLayers(szProduct, false);
        // The product name has to be set before the keys are opened, so that the tests work under
        // their own key and not that of an installed program.
        SetRegistryProductForTest(szProduct);
        ASSERT_TRUE(FInitRegistryKeys());
        ASSERT_TRUE(FOpenAppRegistryKeys());
        // Points the user folder at the temporary directory. The folder block is cleared after
        // this change, and again after TearDown removes the value, so that no folder from the
        // earlier setting stays in use.
        ASSERT_TRUE(FRegSetSz(HkeyAppPaths(), "UserDataDir", data.Path().c_str()));
        ClearFolderBlock();
        ASSERT_TRUE(FInitEnvironment());
        // A process-wide flag that an earlier test may have left set, so it is reset before
        // languages are created.
        fLangShuttingDown = false;
        ASSERT_TRUE(FCreateBuiltinLangs());
        // Must come after the languages exist: the built-in rows refer to languages, and rows set
        // up without them would have none to name.
        SetDefaultDocTypes();
    }
    // gtest calls this even after a fatal assertion in the test body, so cleanup belongs here and
    // not at the end of a test.
    void TearDown() override
    {
        // This file lies in the program folder, outside the temporary directories, so nothing else
        // removes it when a test stops early.
        if (!progAlias.empty())
            ::DeleteFileA(progAlias.c_str());
        FreeDocTypes();
        RegDeleteValueW(HkeyAppPaths(), L"UserDataDir");
        ClearFolderBlock();
        StopDocLayers(false);
        ErcClear();
    }
    // Adds a type at the end of the table with the options of row 0, which must exist. A failed
    // ASSERT leaves just this helper; the calling test runs on.
    void Append(const char* szName, const char* szFilter, int ilang)
    {
        DocTypeOptions o = OptsOf(0);
        o.ilang = ilang;
        ASSERT_TRUE(FAppendDocType(&o, szName, szFilter, nullptr, nullptr, nullptr));
    }
    TempDir data;
    TempDir files;
    // Path of the alias file a test has put in the program folder; empty when there is nothing for
    // TearDown to delete.
    std::string progAlias;
};

// ---- The type of a file ----

TEST_F(DocTypes, FiltersExactNamesBeatWildcardsAndTheLastStarIsTheFallback)
{
    // An earlier type whose wildcard also takes "makefile", and two catch-alls.
    DocTypeOptions o = OptsOf(3);
    // Places 0 to 2 belong to the fixed types, so 3 is the first place a new type can take. All
    // built-in rows from there on move back by one.
    ASSERT_TRUE(FInsertDocType(3, &o, "Make-ish", "make*;*.c", nullptr, nullptr, nullptr));
    Append("First Star", "*", 0);
    // The quoted form must count as a catch-all too; being the later of the two, it is the one
    // that wins.
    Append("Last Star", "\"*\"", 0);
    // Looked up after the insertion and the appends, when the rows have their final places.
    // Nothing before these rows is deleted later in the test, so the indexes stay valid.
    int iMake = IndexOfDocType("Make File"), iLast = IndexOfDocType("Last Star");
    int iCpp = IndexOfDocType("C/C++ Source File"), iTxt = IndexOfDocType("Plain Text");
    // Without this order the "makefile" case would prove nothing: the exact name has to win
    // although the wildcard "make*" stands earlier in the table.
    ASSERT_GT(iMake, 3);
    // An empty path gives type 0 even though the table has a catch-all, unlike a name that merely
    // fits no other filter.
    struct Case {
        const char* szPath;
        int idoctype;
    } rg[] = {
        {"C:\\src\\makefile", iMake},         // exact word of a later type
        {"C:\\src\\MAKEFILE", iMake},
        {"C:\\src\\makefile.in", 3},           // the first wildcard match
        {"x\\a.c", 3},                         // the earlier wildcard beats a later one
        {"a.CPP", iCpp},
        {"KeyList.txt", IndexOfDocType("Output File")},   // exact beats "*.txt" of an earlier type
        {"notes.txt", iTxt},
        {"weird.unknownext", iLast},           // no match: the last "*"
        {"noext", iLast},
        {"C:\\d\\\xc3\xa9t\xc3\xa9.py", IndexOfDocType("Python File")},
        {"", 0},
    };
    for (const Case& c : rg)
        EXPECT_EQ(DocTypeOfFile(c.szPath), c.idoctype) << c.szPath;
    // A name past 255 bytes of UTF-8 (130 Cyrillic letters) keeps its extension, and so its type.
    std::string cyr;
    // 130 letters of two bytes make 260 bytes, so a name simply cut at 255 would lose ".cpp" and
    // land on the catch-all.
    for (int i = 0; i < 130; ++i)
        cyr += "\xd0\x96";
    EXPECT_EQ(DocTypeOfFile(("C:\\d\\" + cyr + ".cpp").c_str()), iCpp);
    EXPECT_EQ(DocTypeOfFile((cyr + ".cpp").c_str()), iCpp);
    EXPECT_TRUE(FFileMatchesDocType(("C:\\d\\" + cyr + ".cpp").c_str(), iCpp));
    // The later row goes first, so iLast is still right; "First Star" is then looked up afresh.
    // With both gone, an unmatched name falls back to type 0.
    DeleteDocType(iLast);
    DeleteDocType(IndexOfDocType("First Star"));
    EXPECT_EQ(DocTypeOfFile("weird.unknownext"), 0);

    // The language follows, letter case of the path ignored, and a table change is seen.
    EXPECT_EQ(LangIdOfFile("C:\\A\\B.PY"), 22);
    // Same file in another letter case. The path is asked again after the type is replaced, where
    // an answer remembered from here (22) would be wrong.
    EXPECT_EQ(LangIdOfFile("c:\\a\\b.py"), 22);
    o = OptsOf(IndexOfDocType("Python File"));
    o.ilang = 3;
    // Replacing keeps the row at its index and changes its language from 22 to 3.
    ASSERT_TRUE(FReplaceDocType(IndexOfDocType("Python File"), &o, "Python File", "*.py", nullptr, nullptr, nullptr));
    EXPECT_EQ(LangIdOfFile("c:\\a\\b.py"), 3);
    EXPECT_TRUE(FFileMatchesDocType("dir\\run.EM", IndexOfMacroDocType()));
    // The filter has to match the name to its end; a longer extension with the same beginning does
    // not count.
    EXPECT_FALSE(FFileMatchesDocType("dir\\run.emx", IndexOfMacroDocType()));
}

TEST_F(DocTypes, AnOpenDotlessFileIsTypedByItsHashBangLine)
{
    // The interpreter is found behind a full path, behind "env", after a blank and before
    // arguments. A python line is not among those recognised: run6 stays with the catch-all even
    // though the table has a "Python File" type.
    struct Case {
        const char* szName;
        const char* szFirstLine;
        bool fShellType;   // a "Shell Script" type exists
        const char* szWant;   // the type's name
    } rg[] = {
        {"run1", "#!/bin/bash -e", true, "Shell Script"},
        {"run2", "#!/bin/sh", true, "Shell Script"},
        {"run3", "#!/bin/bash", false, "Last Star"},     // no such type: the filters decide
        {"run4", "#!/usr/bin/env perl -w", true, "Perl Source File"},
        {"run5", "#! /usr/local/bin/perl", false, "Perl Source File"},
        {"run6", "#!/usr/bin/python", true, "Last Star"},
        {"run7", "#!", true, "Last Star"},
        {"run8", " #!/bin/sh", true, "Last Star"},       // not at the start
        {"run.sh", "#!/usr/bin/perl", true, "Last Star"}, // a name with a dot keeps its filters
    };
    // Makes the filters' answer recognisable by name, so that it cannot be confused with the
    // fallback to type 0.
    Append("Last Star", "*", 0);
    for (const Case& c : rg) {
        int iShell = IndexOfDocType("Shell Script");
        // The type is given an empty filter, so that the "#!" line is its only way in. It stays
        // from case to case and is added or deleted when the wanted state changes: run3 deletes
        // it, run4 adds it again.
        if (c.fShellType && iShell < 0)
            Append("Shell Script", "", 0);
        else if (!c.fShellType && iShell >= 0)
            DeleteDocType(iShell);
        std::string path = files.Make(c.szName, std::string(c.szFirstLine) + "\r\necho\r\n");
        // The first line counts only for an open document. Asking for the same path before and
        // after opening also shows that the first answer is not kept.
        EXPECT_EQ(NameOf(DocTypeOfFile(path.c_str())), "Last Star") << c.szName << " (not open)";
        Doc* pdoc = PdocOpen(path.c_str(), -1, false);
        ASSERT_NE(pdoc, nullptr);
        EXPECT_EQ(NameOf(DocTypeOfFile(path.c_str())), c.szWant) << c.szName;
        EXPECT_EQ(NameOf(pdoc->idoctype), c.szWant) << c.szName << " (the document's own type)";
        DocFree(pdoc, false);
    }
}

TEST_F(DocTypes, OddFilterWordsAndNamesNeverMisfire)
{
    // With a single row whose filter is empty, the type under test is always index 1, and an
    // answer of 0 means no match.
    FreeDocTypes();
    Append("Default", "", 0);
    // "*." does not match a name without a dot, unlike the old Windows directory wildcard. Empty
    // words between separators match nothing, not even an empty name.
    struct Case {
        const char* szFilter;
        const char* szName;
        bool fMatch;
    } rg[] = {
        {"\"my file.txt\"", "my file.txt", true},
        {"my file.txt", "my file.txt", false},   // two words
        {";;, ,", "x.c", false},
        {";;, ,", "", false},
        {"\"*.odd", "x.odd", true},              // an open quote runs to the end
        {"\"*.odd", "x.c", false},
        {"*.*", "a.b", true},
        {"?", "a", true},
        {"?", "ab", false},
        {"*.", "x", false},
        {"**.c*", "a.cpp", true},
        {"*.c", "a.c.bak", false},
        {"src/*.c", "a.c", false},                // a folder part never matches a bare name
        {"*.\xc3\xa9", "f.\xc3\xa9", true},
        {"[ab].c", "a.c", false},                 // brackets are plain characters
        {"[ab].c", "[ab].c", true},
        {"makefile", "C:/src/makefile", true},    // forward slashes separate folders too
    };
    for (const Case& c : rg) {
        Append("T", c.szFilter, 0);
        // Names without a colon get a folder in front. DocTypeOfFile thus sees a full path, while
        // FFileMatchesDocType below gets the name as it stands in the table, so both forms are
        // covered.
        std::string path = strchr(c.szName, ':') ? c.szName : std::string("C:\\d\\") + c.szName;
        EXPECT_EQ(DocTypeOfFile(path.c_str()), c.fMatch ? 1 : 0)
            << c.szFilter << " / " << c.szName;
        EXPECT_EQ(FFileMatchesDocType(c.szName, 1), c.fMatch) << c.szFilter << " / " << c.szName;
        // Frees index 1 for the next case.
        DeleteDocType(1);
    }
    // A path far beyond 255 bytes and names with markup characters do no harm.
    std::string longPath = "C:\\" + std::string(1000, 'd') + "\\" + std::string(200, 'n') + ".py";
    EXPECT_EQ(DocTypeOfFile(longPath.c_str()), DocTypeOfFile("x.py"));
    // The fixed types are put at places 1 and 2 first. Otherwise reading would add them, and
    // neither index 3 nor the text written again would agree.
    Append("Custom Command Output", "", 0);
    Append("Search Results", "*.SearchResults", 0);
    DocTypeOptions o = OptsOf(0);
    ASSERT_TRUE(FAppendDocType(&o, "a\"b<c>&d'", "*.q\"<", "^\\(x\\)&<", nullptr, nullptr));
    std::string first = Written();
    // Cuts out what lies between the outer tags, as SectionOf adds its own. For
    // "<FileTypes>X</FileTypes>" the first ">" is at 10 and the closing tag at 12, so the
    // substring starts at 11 and is 12 - 10 - 1 = 1 long.
    XmlPtr pdoc = SectionOf(first.substr(first.find('>') + 1, first.rfind("</FileTypes>") - first.find('>') - 1));
    ReadDocTypesXml(Section(pdoc), false);
    EXPECT_EQ(NameOf(3), "a\"b<c>&d'");
    // An escape lost or applied twice on the way out or in would make the second text differ.
    EXPECT_EQ(Written(), first);
}

TEST_F(DocTypes, ListOrderAndTheFontsADocumentGets)
{
    // The list order goes by name, ignoring case; out of range gives the first.
    EXPECT_EQ(NameOf(DocTypeSortedAt(0)), "Active Server Page");
    EXPECT_EQ(DocTypeSortedAt(-1), DocTypeSortedAt(0));
    EXPECT_EQ(DocTypeSortedAt(CDocTypes()), DocTypeSortedAt(0));
    for (int pos = 1; pos < CDocTypes(); ++pos)
        EXPECT_LE(CompareNameSz(NameOf(DocTypeSortedAt(pos - 1)).c_str(), NameOf(DocTypeSortedAt(pos)).c_str()), 0);
    // The two functions are inverses: the list position of type 7 leads back to type 7.
    EXPECT_EQ(DocTypeSortedAt(SortedPosOfDocType(7)), 7);

    // Screen or printer font, the line-up flag from the type.
    DocTypeFonts fonts;
    MakeDefaultFont(&fonts, "Courier New", 10);
    // 10 points are 40 quarter points on screen; 44 for the printer lets the cases tell which of
    // the two fonts came back.
    fonts.fdPrinter.qpSize = 44;
    DocTypeOptions o = OptsOf(0);
    o.LineUpWhiteSpace = 1;
    o.EmulateScreenFontsForPrinting = 0;
    ASSERT_TRUE(FAppendDocType(&o, "Own Printer", "*.own", nullptr, nullptr, &fonts));
    // The font asks for mono layout while the type's LineUpWhiteSpace is 0. The cases expect the
    // flag to be off, so the type's option overrides the font's own bit.
    fonts.fdScreen.grfStyle |= grfFontMonoLayout;
    o.LineUpWhiteSpace = 0;
    o.EmulateScreenFontsForPrinting = 1;
    // With emulation on, the printer gets the screen font, so "a.emu" gives 40 on paper and not
    // 44.
    ASSERT_TRUE(FAppendDocType(&o, "Emulated", "*.emu", nullptr, nullptr, &fonts));
    struct Case {
        const char* szName;
        bool fPrinter;
        int qp;
        bool fMono;
    } rg[] = {
        {"a.own", false, 40, true}, {"a.own", true, 44, true}, {"a.emu", false, 40, false}, {"a.emu", true, 40, false},
    };
    for (const Case& c : rg) {
        std::string path = files.Make(c.szName, "text\r\n");
        Doc* pdoc = PdocOpen(path.c_str(), -1, false);
        ASSERT_NE(pdoc, nullptr);
        FontDesc fd;
        FontDescOfDoc(pdoc, c.fPrinter, &fd);
        EXPECT_EQ(fd.qpSize, c.qp) << c.szName << c.fPrinter;
        EXPECT_EQ((fd.grfStyle & grfFontMonoLayout) != 0, c.fMono) << c.szName << c.fPrinter;
        DocFree(pdoc, false);
    }
}

// ---- Aliases ----

TEST_F(DocTypes, FileAliasesSkipCommentsHonourEscapedEqualsAndComeFromTheProgramFolder)
{
    const std::string text =
        "; a comment = x.c\r\n"
        "/ another = x.c\r\n"
        "\r\n"
        "   SConstruct   =   build.py  \r\n"
        "a\\=b = x.cpp\r\n"
        "no equals here\r\n"
        "empty.alias =   \r\n"
        "trail\\\r\n"
        "\xc3\x89TUDE = \xc3\xa9tude.txt\r\n"
        "makefile.gnu = makefile\r\n";
    std::string userAlias = data / "FileAlias.txt";
    char szProg[256];
    GetProgramDir(szProg);
    ASSERT_TRUE(szProg[0]);
    progAlias = std::string(szProg) + "\\FileAlias.txt";
    // The test writes this file itself, so it must not start from one that is already there.
    ASSERT_FALSE(FFileExists(progAlias.c_str())) << "a stray alias file in the program folder";
    ASSERT_TRUE(FWriteWholeFile(progAlias, text));
    // The user folder has to be without the file, or the copy made by LoadFileAliases could not be
    // observed.
    ASSERT_FALSE(FFileExists(userAlias.c_str()));
    LoadFileAliases();
    EXPECT_TRUE(FFileExists(userAlias.c_str()));   // copied over
    // The four are SConstruct, a\=b, the accented name and makefile.gnu. Comments, the blank line,
    // lines without "=", and the entry with an empty right side are dropped.
    EXPECT_EQ(CFileAliases(), 4);
    // The backslash before "=" stays part of the stored name, so "a\=b" is found and "a" is not.
    // Lookup ignores letter case.
    struct Case {
        const char* szName;
        const char* szAlias;   // null: none
    } rg[] = {
        {"sconstruct", "build.py"}, {"a\\=b", "x.cpp"}, {"a", nullptr}, {"a comment", nullptr},
        {"empty.alias", nullptr},   {"makefile.GNU", "makefile"}, {"no equals here", nullptr},
    };
    for (const Case& c : rg) {
        char sz[256] = "";
        EXPECT_EQ(FGetFileAlias(c.szName, sz), c.szAlias != nullptr) << c.szName;
        if (c.szAlias)
            EXPECT_STREQ(sz, c.szAlias);
    }
    // The alias is typed in place of the name: SConstruct becomes build.py and matches "*.py",
    // though it has no extension itself.
    EXPECT_EQ(NameOf(DocTypeOfFile("C:\\p\\SConstruct")), "Python File");
    EXPECT_EQ(NameOf(DocTypeOfFile("C:\\p\\makefile.gnu")), "Make File");

    // The user's copy is what is read from then on; with neither file there are no aliases.
    ASSERT_TRUE(FWriteWholeFile(userAlias, "only = x.c\r\n"));
    LoadFileAliases();
    EXPECT_EQ(CFileAliases(), 1);
    ::DeleteFileA(userAlias.c_str());
    ::DeleteFileA(progAlias.c_str());
    // The file is gone already, so TearDown has nothing left to delete.
    progAlias.clear();
    LoadFileAliases();
    EXPECT_EQ(CFileAliases(), 0);
}

// ---- "FileTypes" ----

TEST_F(DocTypes, TheDefaultTableRoundTripsAndItsRowsHaveTheirOptions)
{
    ASSERT_EQ(CDocTypes(), 31);
    EXPECT_EQ(NameOf(0), "Default");
    EXPECT_EQ(NameOf(1), "Custom Command Output");
    EXPECT_EQ(NameOf(2), "Search Results");
    struct Case {
        const char* szName;
        int ilang, autoIndent, tab, pairs, wrap, lineUp, overview, symPane, noProject, tag;
    } rg[] = {
        {"Default", 0, 1, 4, 0, 0, 1, 0, 0, 0, 0},
        {"Custom Command Output", 0, 1, 4, 0, 0, 1, 0, 1, 1, 0},
        {"Python File", 22, 2, 4, 1, 0, 1, 1, 1, 0, 0},
        {"x86 Asm Source File", 2, 1, 8, 1, 0, 1, 1, 1, 0, 0},
        {"Batch File", 0, 1, 4, 1, 0, 1, 1, 1, 0, 9},
        {"Plain Text", 0, 1, 4, 0, 1, 0, 1, 1, 0, 0},
        {"XML File", 19, 1, 4, 1, 0, 1, 1, 1, 1, 0},
    };
    // Both arrays follow the column order of Case, so the column number in a failure message
    // counts from ilang as 0.
    for (const Case& c : rg) {
        DocTypeOptions o = OptsOf(IndexOfDocType(c.szName));
        int got[] = {o.ilang, o.AutoIndentMode, o.TabWidth, o.AutoInsertPairs, o.WordWrap, o.LineUpWhiteSpace,
                     o.UseOverview, o.UseSymbolPane, o.NoAddToProject, o.ParsePatternSymbolType};
        int want[] = {c.ilang, c.autoIndent, c.tab, c.pairs, c.wrap, c.lineUp, c.overview, c.symPane, c.noProject, c.tag};
        for (size_t i = 0; i < std::size(got); ++i)
            EXPECT_EQ(got[i], want[i]) << c.szName << " column " << i;
    }
    // Type 0 is refused although its NoAddToProject option is 0; the XML row is refused because of
    // its option.
    EXPECT_FALSE(FDocTypeAddsToProject(0));
    EXPECT_FALSE(FDocTypeAddsToProject(IndexOfDocType("XML File")));
    EXPECT_TRUE(FDocTypeAddsToProject(IndexOfDocType("Python File")));

    std::string first = Written();
    // The batch row holds the number 9 for this option; the file stores its name instead.
    EXPECT_NE(first.find("ParsePatternSymbolType=\"Custom Tag\""), std::string::npos);
    // An empty name would turn the next search into one for Language="", which could succeed for
    // the wrong reason.
    ASSERT_FALSE(LangName(22).empty());
    EXPECT_NE(first.find("Language=\"" + LangName(22) + "\""), std::string::npos) << first.substr(0, 600);
    XmlPtr pdoc = SectionOf(first.substr(first.find('>') + 1, first.rfind("</FileTypes>") - first.find('>') - 1));
    // Emptied first, so that what is compared afterwards comes from the XML and not from rows
    // still in memory.
    FreeDocTypes();
    ReadDocTypesXml(Section(pdoc), false);
    EXPECT_EQ(CDocTypes(), 31);
    EXPECT_EQ(Written(), first);
    EXPECT_EQ(OptsOf(IndexOfDocType("Python File")).ilang, 22);
}

// A hand-damaged integer of any type's attribute (blank, hex, fraction, spaces, past 32 bits,
// outside its range) keeps the value the built-in rows share, as an absent one does.
TEST_F(DocTypes, ADamagedIntegerKeepsTheSharedValue)
{
    // The member pointer lets one loop check any option. outOfRange holds values that are proper
    // integers but lie beyond the limits of that attribute.
    struct Field {
        const char* szAttr;
        int32_t DocTypeOptions::*pField;
        std::vector<const char*> outOfRange;
    };
    // The values sit next to the limits: 0 and 101 are refused for TabWidth, 9 and 10001 for
    // MarginWidth, while 100 and 10000 are accepted at the end of the test. AddToProject is stored
    // inverted, which does not matter when comparing with an untouched row.
    const Field rgField[] = {
        {"TabWidth", &DocTypeOptions::TabWidth, {"0", "101", "-5"}},
        {"IndentWidth", &DocTypeOptions::IndentWidth, {"0", "100000"}},
        {"MarginWidth", &DocTypeOptions::MarginWidth, {"9", "10001", "-7"}},
        {"AutoIndentMode", &DocTypeOptions::AutoIndentMode, {}},
        {"WordWrap", &DocTypeOptions::WordWrap, {}},
        {"AddToProject", &DocTypeOptions::NoAddToProject, {}},
    };
    // The whole text has to be a decimal number, so a usable beginning as in "8 " or "4.5" is not
    // enough. -2147483649 is one below the smallest 32-bit integer.
    const char* rgszBad[] = {"", "0x10", "abc", "4.5", " 8", "8 ", "+", "99999999999", "-2147483649", "1e3"};
    for (const Field& f : rgField) {
        std::vector<const char*> values(std::begin(rgszBad), std::end(rgszBad));
        values.insert(values.end(), f.outOfRange.begin(), f.outOfRange.end());
        for (const char* szValue : values) {
            SCOPED_TRACE(std::string(f.szAttr) + "=\"" + szValue + "\"");
            // "Bare" has no attribute but its name, so it shows the shared values and the test
            // need not repeat them.
            XmlPtr pdoc = SectionOf("<Type Name=\"Bare\"/><Type Name=\"Hurt\" " + std::string(f.szAttr) + "=\"" +
                                    szValue + "\"/>");
            ReadDocTypesXml(Section(pdoc), false);
            int iBare = IndexOfDocType("Bare"), iHurt = IndexOfDocType("Hurt");
            ASSERT_GE(iBare, 0);
            ASSERT_GE(iHurt, 0);
            EXPECT_EQ(OptsOf(iHurt).*f.pField, OptsOf(iBare).*f.pField);
        }
    }
    // In range, the value is taken.
    XmlPtr pdoc = SectionOf("<Type Name=\"Ok\" TabWidth=\"100\" IndentWidth=\"1\" MarginWidth=\"10000\"/>");
    ReadDocTypesXml(Section(pdoc), false);
    DocTypeOptions o = OptsOf(IndexOfDocType("Ok"));
    EXPECT_EQ(o.TabWidth, 100);
    EXPECT_EQ(o.IndentWidth, 1);
    EXPECT_EQ(o.MarginWidth, 10000);
}

TEST_F(DocTypes, ReadingTakesSharedDefaultsClampsAndRestoresTheFixedPlaces)
{
    // The fixed types come late and in the wrong order, and "Bare" directly follows a fully filled
    // element, so that any value carried over from "Asm" would show.
    XmlPtr pdoc = SectionOf(
        "<Type Name=\"Asm\" Language=\"" + LangName(2) + "\" TabWidth=\"8\" MarginWidth=\"5\" AddToProject=\"0\""
        " AutoInsertPairs=\"1\" ParsePatternSymbolType=\"Custom Tag\">"
        "<ScreenFont name=\"Courier New\" psize=\"12\"/></Type>"
        "<Type Name=\"Bare\"/>"
        "<Other Name=\"Skipped\"/>"
        "<Type Name=\"Search Results\" TabWidth=\"0\" IndentWidth=\"100000\" MarginWidth=\"-7\"/>"
        "<Type Name=\"Custom Command Output\" TabWidth=\"-5\" MarginWidth=\"99999999999\"/>"
        "<Type Name=\"Default\" ParsePatternSymbolType=\"No Such Type\"/>"
        "<Type Name=\"\xc3\xa9t\xc3\xa9\" FileFilter=\"*.\xc3\xa9\"/>");
    ReadDocTypesXml(Section(pdoc), false);
    // Six Type elements give six rows; the element called Other is passed over.
    ASSERT_EQ(CDocTypes(), 6);
    EXPECT_EQ(NameOf(0), "Default");
    EXPECT_EQ(NameOf(1), "Custom Command Output");
    EXPECT_EQ(NameOf(2), "Search Results");
    int iAsm = IndexOfDocType("Asm"), iBare = IndexOfDocType("Bare");
    DocTypeOptions a = OptsOf(iAsm), b = OptsOf(iBare), s = OptsOf(2);
    EXPECT_EQ(a.TabWidth, 8);
    // The file says 5, below the allowed range. The value becomes the shared 120 and is not raised
    // to the nearest limit.
    EXPECT_EQ(a.MarginWidth, 120);
    EXPECT_EQ(a.NoAddToProject, 1);
    EXPECT_EQ(a.ParsePatternSymbolType, 9);
    EXPECT_EQ(a.ilang, 2);
    // The element does not mention the overview. It defaults to on because the type has a
    // language; "Bare", without one, gets 0.
    EXPECT_EQ(a.UseOverview, 1);
    // Nothing of the element before: the values the built-in rows share.
    EXPECT_EQ(b.TabWidth, 4);
    EXPECT_EQ(b.MarginWidth, 120);
    EXPECT_EQ(b.NoAddToProject, 0);
    EXPECT_EQ(b.AutoInsertPairs, 0);
    EXPECT_EQ(b.ParsePatternSymbolType, 0);
    EXPECT_EQ(b.EnterKeyIsEOL, 1);
    EXPECT_EQ(b.UseOverview, 0);   // no language
    // Values outside their ranges keep the shared ones.
    EXPECT_EQ(s.TabWidth, 4);
    EXPECT_EQ(s.IndentWidth, 4);
    EXPECT_EQ(s.MarginWidth, 120);
    EXPECT_EQ(OptsOf(1).TabWidth, 4);
    EXPECT_EQ(OptsOf(1).MarginWidth, 120);
    // An unknown symbol type name counts as none.
    EXPECT_EQ(OptsOf(0).ParsePatternSymbolType, 0);
    DocTypeFonts fa, fb, fdef;
    GetDocType(iAsm, nullptr, nullptr, nullptr, nullptr, &fa);
    GetDocType(iBare, nullptr, nullptr, nullptr, nullptr, &fb);
    MakeDefaultFont(&fdef, nullptr, 0);
    EXPECT_STREQ(fa.fdScreen.szFace, "Courier New");
    // The file gives 12 points, kept as 48 quarter points.
    EXPECT_EQ(fa.fdScreen.qpSize, 48);
    EXPECT_TRUE(FEqualFontDesc(&fa.fdPrinter, &fdef.fdPrinter));   // missing element: the default
    EXPECT_TRUE(FEqualFontDesc(&fb.fdScreen, &fdef.fdScreen));
    EXPECT_EQ(DocTypeOfFile("C:\\x\\n.\xc3\xa9"), IndexOfDocType("\xc3\xa9t\xc3\xa9"));

    // A merge replaces by name in place and appends the rest.
    XmlPtr pmerge = SectionOf("<Type Name=\"bare\" TabWidth=\"6\"/><Type Name=\"New\"/>");
    // "bare" finds "Bare", since names are compared without regard to case. The row keeps its
    // index, so iBare stays valid, and "New" goes behind the six rows, at index 6.
    ReadDocTypesXml(Section(pmerge), true);
    EXPECT_EQ(CDocTypes(), 7);
    EXPECT_EQ(OptsOf(iBare).TabWidth, 6);
    EXPECT_EQ(NameOf(6), "New");
}

TEST_F(DocTypes, OldDamagedAndEmptySectionsAndTheWebRowsOfOlderFiles)
{
    const std::string defaults = Written();
    // Each of these sections is discarded as a whole: the type "Only" must not turn up, and the
    // result has to equal the built-in table.
    struct Case {
        const char* szWhat;
        const char* szVer;
        std::string body;
    } rg[] = {
        {"4.00.0028", "4.00.0028", "<Type Name=\"Only\"/>"},
        {"no version", "", "<Type Name=\"Only\"/>"},
        {"no Type element", "4.00.0113", "<Types Name=\"Only\"/>"},
        {"empty", "4.00.0113", ""},
    };
    for (const Case& c : rg) {
        XmlPtr pdoc = SectionOf(c.body, c.szVer);
        ReadDocTypesXml(Section(pdoc), false);
        EXPECT_EQ(Written(), defaults) << c.szWhat;
    }
    // A long name is cut to 255 bytes on a character boundary.
    std::string longName;
    // 150 letters of two bytes each. A cut at 255 would split the 128th letter, so 127 whole
    // letters, 254 bytes, remain.
    while (longName.size() < 300)
        longName += "\xc3\xa9";
    XmlPtr plong = SectionOf("<Type Name=\"" + longName + "\"/>");
    ReadDocTypesXml(Section(plong), false);
    // The three fixed types and the one from the file.
    ASSERT_EQ(CDocTypes(), 4);
    EXPECT_EQ(NameOf(3), longName.substr(0, 254));

    // Documents find the fixed types by place: a section without them gets the built-in rows,
    // and no other type slides into their places.
    XmlPtr pfixed = SectionOf("<Type Name=\"C/C++\" FileFilter=\"*.cpp\"/><Type Name=\"Search Results\" "
                              "FileFilter=\"*.SearchResults\"/>");
    ReadDocTypesXml(Section(pfixed), false);
    // Two rows are read and two fixed ones added. "C/C++" stands first in the section but ends up
    // at 3, behind the fixed places.
    ASSERT_EQ(CDocTypes(), 4);
    EXPECT_EQ(NameOf(0), "Default");
    EXPECT_EQ(NameOf(1), "Custom Command Output");
    EXPECT_EQ(NameOf(2), "Search Results");
    EXPECT_EQ(DocTypeOfFile("C:\\d\\x.cpp"), 3);

    // Before 4.00.0050: PHP gets its language and filter, ASP is added, HTML gets ".jsp".
    XmlPtr pold = SectionOf("<Type Name=\"Default\"/><Type Name=\"PHP File\" FileFilter=\"*.php3\" Language=\"" +
                            LangName(8) + "\"/><Type Name=\"Web\" FileFilter=\"*.html\" Language=\"" + LangName(8) + "\"/>",
                            "4.00.0049");
    ReadDocTypesXml(Section(pold), false);
    ASSERT_EQ(CDocTypes(), 6);   // with the two fixed rows it lacked
    char sz[256];
    int iPhp = IndexOfDocType("PHP File"), iAsp = IndexOfDocType("Active Server Page");
    ASSERT_GE(iAsp, 0);
    // The row named language 8 in the file; the upgrade changes it to 23 and replaces the "*.php3"
    // filter.
    EXPECT_EQ(OptsOf(iPhp).ilang, 23);
    ASSERT_TRUE(GetDocTypeFilter(iPhp, sz));
    EXPECT_STREQ(sz, "*.php");
    EXPECT_EQ(OptsOf(iAsp).ilang, 24);
    ASSERT_TRUE(GetDocTypeFilter(iAsp, sz));
    EXPECT_STREQ(sz, "*.asp;*.aspx");
    ASSERT_TRUE(GetDocTypeFilter(IndexOfDocType("Web"), sz));
    // The row is called "Web", so it is not its name that marks it as HTML. Its single "*.html"
    // becomes the full list.
    EXPECT_STREQ(sz, "*.htm;*.html;*.jsp");
    // One past the last row: the call reports failure.
    EXPECT_FALSE(GetDocTypeFilter(CDocTypes(), sz));
}

// A start without its languages wrote the built-in rows with an empty language: reading such a
// file gives those rows their languages back (and writes their names again); a type of the
// user's own with an empty language, and "None", stay without one.
TEST_F(DocTypes, BuiltInRowsWrittenWithAnEmptyLanguageGetTheirLanguageBack)
{
    // The empty attribute and the word "None" differ: only the former, on a row with a built-in
    // name, is taken as a lost language.
    XmlPtr pdoc = SectionOf("<Type Name=\"C/C++ Source File\" FileFilter=\"*.c;*.h\" Language=\"\"/>"
                            "<Type Name=\"Python File\" FileFilter=\"*.py\" Language=\"\" UseOverview=\"1\"/>"
                            "<Type Name=\"Mine\" FileFilter=\"*.mine\" Language=\"\"/>"
                            "<Type Name=\"JSON File\" FileFilter=\"*.json\" Language=\"None\"/>");
    ReadDocTypesXml(Section(pdoc), false);
    int iC = DocTypeOfFile("C:\\d\\a.c");
    EXPECT_EQ(NameOf(iC), "C/C++ Source File");
    EXPECT_EQ(OptsOf(iC).ilang, 3);
    EXPECT_EQ(LangIdOfFile("C:\\d\\a.c"), 3);
    EXPECT_EQ(OptsOf(IndexOfDocType("Python File")).ilang, 22);
    EXPECT_EQ(OptsOf(IndexOfDocType("Mine")).ilang, 0);
    EXPECT_EQ(OptsOf(IndexOfDocType("JSON File")).ilang, 0);
    const std::string w = Written();
    size_t ib = w.find("Name=\"C/C++ Source File\"");
    ASSERT_NE(ib, std::string::npos);
    // The first Language attribute after the row's name must be the one carrying the real name. An
    // empty one left there would be found earlier, and the positions would differ.
    EXPECT_EQ(w.find("Language=", ib), w.find("Language=\"" + LangName(3) + "\"", ib)) << w.substr(ib, 200);
}

// ---- The default font ----

TEST_F(DocTypes, TheDefaultFontIsConsolasNineAndAMissingFaceFallsBackToTheFixedFont)
{
    DocTypeFonts fonts;
    // A null face and a size of 0 ask for the defaults; nine points are 36 quarter points.
    MakeDefaultFont(&fonts, nullptr, 0);
    EXPECT_STREQ(fonts.fdScreen.szFace, "Consolas");
    EXPECT_EQ(fonts.fdScreen.qpSize, 36);
    EXPECT_TRUE(FEqualFontDesc(&fonts.fdScreen, &fonts.fdPrinter));

    char szLogDir[256];
    GetLogDir(szLogDir);
    std::string log = std::string(szLogDir) + "\\COR4.LOG";
    // Logging is a global setting, so its state is kept and put back once the file has been read.
    bool fWas = FUseLogFile();
    EnableLogFile(true);
    MakeDefaultFont(&fonts, "No Such Face Anywhere", 9);
    // Messages may still be buffered, and the file is read right after this.
    FlushLogFile();
    std::string text;
    FReadWholeFile(log, &text);
    EnableLogFile(fWas);
    // Searched from the end, because the log may hold the same message from earlier calls. The
    // second message must then follow this one.
    size_t at = text.rfind("DFO.MakeDefaultFont: got unexpected font: ");
    ASSERT_NE(at, std::string::npos);
    EXPECT_NE(text.find("DFO.MakeDefaultFont: could not create font No Such Face Anywhere", at), std::string::npos);
    FontDesc fdFixed;
    FontDescFromStockFont(ANSI_FIXED_FONT, &fdFixed);
    EXPECT_TRUE(FEqualFontDesc(&fonts.fdScreen, &fdFixed));
    EXPECT_TRUE(FEqualFontDesc(&fonts.fdPrinter, &fdFixed));
}

// ---- Base colours and keyword styles, against the current style sheet ----

class DocTypesWithSheet : public DocTypes {
protected:
    // The sheet is added on top of the base setup and removed before the base teardown, so it
    // exists only while the layers below it are running.
    void SetUp() override
    {
        DocTypes::SetUp();
        ASSERT_TRUE(ResetStyleSheet());
    }
    void TearDown() override
    {
        SetCurStyleSheet(nullptr, false);
        DocTypes::TearDown();
    }
    // Sets one property on style 0 of the current sheet, the style from which the tests take the
    // base colours.
    static void SetDefaultTextProp(uint32_t type, uint32_t value)
    {
        StylePropBuf buf;
        ASSERT_TRUE(FSetStyleSheetProp(PCurStyleSheet(), 0, MakeStyleProp(&buf, type, value)));
    }
};

TEST_F(DocTypesWithSheet, BaseColoursComeFromTheSheetOnScreenAndThePrintedColoursOnPaper)
{
    DocTypeFonts fonts;
    MakeDefaultFont(&fonts, "Courier New", 9);   // 36 quarter points on screen
    // 200 quarter points are large enough for a shadow offset above the minimum: 200 / 80 gives 2.
    fonts.fdPrinter.qpSize = 200;
    DocTypeOptions o = OptsOf(0);
    o.EmulateScreenFontsForPrinting = 0;
    ASSERT_TRUE(FAppendDocType(&o, "Big Print", "*.big", nullptr, nullptr, &fonts));
    std::string path = files.Make("a.big", "text\r\n");
    Doc* pdoc = PdocOpen(path.c_str(), -1, false);
    ASSERT_NE(pdoc, nullptr);

    // A dark sheet without a shadow colour: no shadow anywhere, on paper neither.
    const uint32_t crText = 0x302010, crBack = 0x000000, crShadow = 0xc0c0c0;
    SetDefaultTextProp(sptTextColor, crText);
    SetDefaultTextProp(sptBackColor, crBack);
    // Without this property the expected shadow equals the background colour, which is how "no
    // shadow" is reported.
    ASSERT_TRUE(FRemoveStyleSheetProp(PCurStyleSheet(), 0, sptShadowColor));
    const uint32_t crPrintText = GetColor(ColorIndexOfName("PrintedDefaultText"));
    const uint32_t crPrintBack = GetColor(ColorIndexOfName("PrintedWindowBackground"));
    // If the two backgrounds were the same, the cases could not tell paper from screen.
    ASSERT_NE(crPrintBack, crBack);
    // The offset sits in the top byte above the 24-bit colour. On screen 36 / 80 is 0 and is
    // raised to 1, giving 0x01c0c0c0; on paper it is 2, giving 0x02c0c0c0. The rows without a
    // shadow must come first, since the loop sets the colour and does not remove it again.
    struct Case {
        bool fShadow;
        bool fPrinter;
        uint32_t crText, crBack, crShadow;
        int qp;
    } rg[] = {
        {false, false, crText, crBack, crBack, 36},
        {false, true, crPrintText, crPrintBack, crPrintBack, 200},
        // With a shadow colour the size gives the offset: at least 1, size / 80 above that.
        {true, false, crText, crBack, crShadow | 1u << 24, 36},
        {true, true, crPrintText, crPrintBack, crShadow | 2u << 24, 200},
    };
    for (const Case& c : rg) {
        if (c.fShadow)
            SetDefaultTextProp(sptShadowColor, crShadow);
        DocFontAndColors fc;
        GetDocFontAndColors(pdoc, c.fPrinter, &fc);
        EXPECT_EQ(fc.fd.qpSize, c.qp) << c.fShadow << c.fPrinter;
        EXPECT_EQ(fc.crText, c.crText) << c.fShadow << c.fPrinter;
        EXPECT_EQ(fc.crBack, c.crBack) << c.fShadow << c.fPrinter;
        EXPECT_EQ(fc.crShadow, c.crShadow) << std::hex << fc.crShadow << " " << c.fShadow << c.fPrinter;
    }
    DocFree(pdoc, false);
}

TEST_F(DocTypesWithSheet, KeywordsNamingAUserStyleFollowItThroughTheSheet)
{
    // User styles are numbered from 131 here; the expected values below depend on these two
    // numbers.
    ASSERT_EQ(IAddCurStyle("First Mine", 0), 131);
    ASSERT_EQ(IAddCurStyle("Second Mine", 0), 132);
    Stl* stl = HstlNew(8);
    ASSERT_NE(stl, nullptr);
    // The stored value is 0, so the 132 expected later can come only from looking up the name.
    ASSERT_TRUE(FInsertSzPairInStl(stl, -1, "named_user", 0, "Second Mine", 0));
    ASSERT_TRUE(FInsertSzPairInStl(stl, -1, "named_builtin", 0, "Comment", 0));
    ASSERT_TRUE(FInsertSzPairInStl(stl, -1, "named_gone", 7, "No Such Style", 0));
    // Entries of built-in styles carry no name.
    ASSERT_TRUE(FInsertSzInStl(stl, -1, "plain", 5));
    // A number in the user range without a name cannot be followed when styles are renumbered, so
    // it is expected to become 0, while the built-in 5 stays.
    ASSERT_TRUE(FInsertSzInStl(stl, -1, "plain_user", 131));

    // Resolves the entries in place and returns their values in list order. It can run again after
    // the sheet changes, because the names stay in the list.
    auto Vals = [](Stl* p) {
        ResolveKeywordStyles(p);
        std::vector<int32_t> v;
        for (int i = 0; i < p->count; ++i)
            v.push_back(PstleAt(p, i)->val);
        return v;
    };
    EXPECT_EQ(Vals(stl), (std::vector<int32_t>{132, styComment, 0, 5, 0}));
    // Removing "First Mine" moves "Second Mine" from 132 down to 131, and the keyword has to
    // follow by name.
    DeleteCurUserStyle(131);
    EXPECT_EQ(Vals(stl)[0], 131);   // renumbered with the sheet
    FreeHstl(stl);
}

}  // namespace
