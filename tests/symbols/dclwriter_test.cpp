// dclwriter_test.cpp: the declaration file of a parsed C++ file against its golden file (a
// function on line 0, two on one line, every conditional line and no region line), a file with
// nothing to declare, a read-only target and an open declaration file with unsaved changes.
#include "parseddoc.h"
#include "symlangs.h"
#include "testutil.h"
#include "doc/docedit.h"
#include "doc/docload.h"
#include "commands/cmddoc.h"
#include "doc/doclang.h"
#include "lang/parse.h"
#include "symbols/dclwriter.h"
#include "toolbox/dlgalert.h"
#include <string>
#include <vector>

namespace {

std::vector<std::string> LinesOfFile(const std::string& path)
{
    std::string data;
    EXPECT_TRUE(FReadWholeFile(path, &data)) << path;
    std::vector<std::string> lines;
    size_t ich = 0;
    while (ich < data.size()) {
        size_t ichEnd = data.find('\n', ich);
        std::string line = data.substr(ich, ichEnd == std::string::npos ? std::string::npos : ichEnd - ich);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
        ich = ichEnd == std::string::npos ? data.size() : ichEnd + 1;
    }
    return lines;
}

class DclWriter : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureBuiltinLangs();
        SuppressAlerts();
        cShownBefore = CAlertsSuppressedShown();
    }
    void TearDown() override { ResumeAlerts(); }
    int AlertsShown() const { return CAlertsSuppressedShown() - cShownBefore; }
    TempDir dir;
    int cShownBefore = 0;
};

// C++ (ilang 3): functions at line 0, two on a line, inside a namespace, every conditional
// line; C# (14): "#region" and "#endregion" are not conditionals, "#elif" is.
TEST_F(DclWriter, GoldenPairs)
{
    struct Case {
        int ilang;
        const char* name;
        const char* golden;
    } rgcase[] = {{3, "decls.cpp", "decls.cdcl"}, {14, "regions.cs", "regions.cdcl"}};
    for (const Case& c : rgcase) {
        std::string src = dir / c.name;
        DocPtr pdoc = PdocParsed(c.ilang, src.c_str(), LinesOfFile(SzTestData(std::string("symbols\\") + c.name)));
        ASSERT_TRUE(pdoc);
        EXPECT_EQ(DclWriteFile(pdoc.get()), 0) << c.name;
        std::string got;
        ASSERT_TRUE(FReadWholeFile(dir / c.golden, &got)) << c.name;
        EXPECT_NE(got.find("\r\n"), std::string::npos) << "the editor's line ends";
        std::string lf;
        for (char ch : got)
            if (ch != '\r')
                lf += ch;
        CheckGoldenFile(lf, std::string("symbols\\") + c.golden);
        EXPECT_FALSE(PdocFromPath((dir / c.golden).c_str())) << "the written document stays open";
    }
}

TEST_F(DclWriter, PathsAndNothingToWrite)
{
    struct Case {
        const char* name;
        const char* cdcl;
    } rgcase[] = {{"plain.c", "plain.cdcl"}, {"noext", "noext.cdcl"}, {"two.dots.h", "two.dots.cdcl"}};
    for (const Case& c : rgcase) {
        std::string src = dir / c.name;
        DocPtr pdoc = PdocParsed(1, src.c_str(), {"struct s { int a; };", "int v;"});
        ASSERT_TRUE(pdoc);
        char sz[256];
        DclPathOf(pdoc.get(), sz);
        EXPECT_EQ(std::string(sz), dir / c.cdcl);
        // No function and no conditional: nothing is written.
        EXPECT_EQ(DclWriteFile(pdoc.get()), 0);
        EXPECT_FALSE(FFileExists(dir / c.cdcl)) << c.name;
    }
}

TEST_F(DclWriter, ReadOnlyTargetFails)
{
    std::string target = dir.Make("ro.cdcl", "old\r\n");
    ASSERT_TRUE(::SetFileAttributesW(WszFromUtf8(target).c_str(), FILE_ATTRIBUTE_READONLY));
    DocPtr pdoc = PdocParsed(1, (dir / "ro.c").c_str(), {"int f(int a) { return a; }", "int g(void) { return 1; }"});
    ASSERT_TRUE(pdoc);
    EXPECT_EQ(DclWriteFile(pdoc.get()), 1);
    EXPECT_GE(AlertsShown(), 1) << "the failure is said";
    std::string data;
    ASSERT_TRUE(FReadWholeFile(target, &data));
    EXPECT_EQ(data, "old\r\n");
    ::SetFileAttributesW(WszFromUtf8(target).c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_FALSE(PdocFromPath(target.c_str()));
}

TEST_F(DclWriter, OpenEditedTargetLeftAlone)
{
    std::string target = dir.Make("ed.cdcl", "mine\r\n");
    Doc* pdocOpen = PdocOpen(target.c_str(), -1, false);
    ASSERT_TRUE(pdocOpen);
    ASSERT_TRUE(FDocInsertLineSz(pdocOpen, 0, "edited"));
    DocSetDirty(pdocOpen);
    DocPtr pdoc = PdocParsed(1, (dir / "ed.c").c_str(), {"int f(int a) { return a; }", "int g(void) { return 1; }"});
    ASSERT_TRUE(pdoc);
    EXPECT_EQ(DclWriteFile(pdoc.get()), 1);
    EXPECT_EQ(AlertsShown(), 1);
    EXPECT_NE(std::string(SzLastSuppressedAlert()).find("unsaved changes"), std::string::npos) << SzLastSuppressedAlert();
    std::string data;
    ASSERT_TRUE(FReadWholeFile(target, &data));
    EXPECT_EQ(data, "mine\r\n");
    EXPECT_EQ(pdocOpen->cln, 2);
    // Unedited, the open document takes the new lines and is saved.
    DocClearDirty(pdocOpen);
    EXPECT_EQ(DclWriteFile(pdoc.get()), 0);
    ASSERT_TRUE(FReadWholeFile(target, &data));
    EXPECT_EQ(data, "int f(int a);\r\nint g(void);\r\n");
    DocFree(pdocOpen, false);
}

}  // namespace

namespace {

// A conditional line holding a NUL byte, a multibyte name and a line at the line buffer's length
// is copied byte for byte from the file on disk.
TEST_F(DclWriter, ConditionalLinesCopiedByteForByte)
{
    std::string nul = std::string("#if A") + '\0' + "B", wide = "#ifdef caf\xC3\xA9_\xF0\x9F\x98\x80";
    std::string text = nul + "\r\nint f(void) { return 1; }\r\n#endif\r\n" + wide + "\r\nint g(void);\r\n#endif\r\n";
    std::string src = dir.Make("nul.c", text);
    Doc* pdoc = PdocOpen(src.c_str(), -1, false);
    ASSERT_TRUE(pdoc);
    DocSetLang(pdoc, 1);
    ASSERT_TRUE(FParseDoc(pdoc, false, false));
    EXPECT_EQ(DclWriteFile(pdoc), 0);
    std::string got;
    ASSERT_TRUE(FReadWholeFile(dir / "nul.cdcl", &got));
    EXPECT_NE(got.find(nul + "\r\n"), std::string::npos) << "the NUL and what follows it";
    EXPECT_NE(got.find(wide + "\r\n"), std::string::npos);
    EXPECT_NE(got.find("int f(void);"), std::string::npos) << got;
    FCloseDocNoAsk(pdoc);
}

}  // namespace
