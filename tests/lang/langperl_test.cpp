// Perl: golden files over the pre-scan's marks, the scanner's constructs line by line, comments,
// failures and damaged files.
#include <gtest/gtest.h>
#include "golden.h"
#include "hangguard.h"
#include "doc/doclang.h"
#include "lang/langbase.h"
#include "lang/langman.h"
#include "toolbox/erc.h"
#include "toolbox/util.h"
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int ilangPerl = 9;
using V = std::vector<RunText>;

class LangPerlTest : public HeapStateTest {};

TEST_F(LangPerlTest, SubsAndDeclarationsGiveTheGoldenList) { CheckGolden("lang/case.pl", ilangPerl, true); }

TEST_F(LangPerlTest, AnAllocationFailureAnywhereLeavesTheWholeListOrNone)
{
    CheckGoldenUnderAllocationFailures("lang/case.pl", ilangPerl, true, true);
}

// Each line's runs after the pre-scan, from the lines one by one and with CR LF line ends: open
// constructs are carried to the next line.
TEST_F(LangPerlTest, ConstructsPodAndTheDataSectionLineByLine)
{
    const std::vector<std::string> lines = {
        "#!/usr/bin/perl -w", "$x =~ s{a}{b}g;", "m#x#;", "tr/a/b/;", "split  /,/, $s;", "$y = $x / 2;", "print $#a; #2x", "  # plain",
        "$x = 1; # right", "=head1 NAME", "text", "=cut", "my $s = \"open", "still\";", "qw(a", "b);",
        "s/one/", "two/e;", "grep { /a#b/ } @l;", "$h{s} = $o->y(1);", "print <<~EOT;", "  it's { text",
        "  EOT", "__END__", "sub data { }",
    };
    const std::vector<V> want = {
        {{"#!/usr/bin/perl -w", 95}},
        {{"$x", 0}, {"=~", 2}, {"s", 2}, {"{a}", 5}, {"{b}g", 5}, {";", 3}},
        {{"m", 2}, {"#x#", 5}, {";", 3}},
        {{"tr", 2}, {"/a/", 5}, {"b/", 5}, {";", 3}},
        {{"split", 6}, {"/,/", 5}, {",", 3}, {"$s", 0}, {";", 3}},
        {{"$y", 0}, {"=", 2}, {"$x", 0}, {"/", 2}, {"2", 0}, {";", 3}},
        {{"print", 6}, {"$#", 2}, {"a", 0}, {";", 3}, {"#2x", 75}},
        {{"# plain", 95}},
        {{"$x", 0}, {"=", 2}, {"1", 0}, {";", 3}, {"# right", 78}},
        {{"=head1 NAME", 86}},
        {{"text", 86}},
        {{"=cut", 86}},
        {{"my", 6}, {"$s", 0}, {"=", 2}, {"\"open", 5}},
        {{"still\"", 5}, {";", 3}},
        {{"qw", 2}, {"(a", 5}},
        {{"b)", 5}, {";", 3}},
        {{"s", 2}, {"/one/", 5}},
        {{"two/e", 5}, {";", 3}},
        {{"grep", 6}, {"{", 3}, {"/a#b/", 5}, {"}", 3}, {"@l", 0}, {";", 3}},
        {{"$h", 0}, {"{", 3}, {"s", 0}, {"}", 3}, {"=", 2}, {"$o", 0}, {"->", 2}, {"y", 0}, {"(", 3}, {"1", 0},
         {")", 3}, {";", 3}},
        {{"print", 6}, {"<<", 2}, {"~", 2}, {"EOT", 0}, {";", 3}},
        {{"  it's { text", 5}},
        {{"  EOT", 5}},
        {{"__END__", 87}},
        {{"sub data { }", 87}},
    };
    std::string crlf;
    for (const std::string& s : lines)
        crlf += s + "\r\n";
    DocPtr byLines = PdocFromLines(lines);
    DocPtr withCrLf(PdocNew(nullptr));
    ASSERT_TRUE(byLines && withCrLf && DocSetText(withCrLf.get(), crlf.c_str()));
    for (Doc* pdoc : {byLines.get(), withCrLf.get()}) {
        BindDoc(pdoc, PlangInSlot(ilangPerl));
        ASSERT_TRUE(PlangInSlot(ilangPerl)->PreScan(pdoc, 0, 0, -1, 0, false));
        for (size_t ln = 0; ln < lines.size(); ++ln)
            EXPECT_EQ(RunsOf(pdoc, static_cast<int32_t>(ln)), want[ln]) << lines[ln];
    }
}

TEST_F(LangPerlTest, IsInCommentByLine)
{
    const std::vector<std::string> lines = {"$x = 1; # after code", "   # alone", "=pod", "x", "=cut",
                                            "my $s = q{open", "still}; $y", "__DATA__", "z"};
    DocPtr pdoc = PdocFromLines(lines);
    ASSERT_TRUE(pdoc);
    BindDoc(pdoc.get(), PlangInSlot(ilangPerl));
    ASSERT_TRUE(PlangInSlot(ilangPerl)->PreScan(pdoc.get(), 0, 0, -1, 0, false));
    const struct {
        int32_t ln;
        int ich;
        bool fIn;
    } rgCase[] = {
        {0, 15, false}, {1, 3, false}, {1, 4, true}, {2, 0, true}, {3, 0, true}, {4, 2, true},
        {5, 10, false}, {6, 0, true}, {7, 0, true}, {8, 0, true},
    };
    for (const auto& c : rgCase)
        EXPECT_EQ(PlangInSlot(ilangPerl)->IsInComment(pdoc.get(), c.ln, c.ich), c.fIn) << c.ln << "." << c.ich;
}

TEST_F(LangPerlTest, SmallFilesAgainstTheirLists)
{
    const struct {
        const char* szText;
        const char* szDump;
    } rgCase[] = {
        // A statement modifier's "if" reads no condition: the sub after it is found.
        {"sub a {\n    return 1 if $x;\n}\nsub b ($y) { }\n",
         "0 a 0.0-2.1 @0.4\n0 b 3.0-3.14 @3.4\n"},
        // "for my" as "foreach my"; a list declaration and an anonymous sub add nothing.
        {"for my $i (1..3) { }\nmy ($p, $q) = @_;\nmy $cb = sub { 1 };\n",
         "5 $cb 2.3-2.18 @2.3\n5 $i 0.7-0.9 @0.7\n"},
        // An unclosed sub runs to the end of the text.
        {"sub open_end {\n  my $z = 1;\n", "0 open_end 0.0-2.0 @0.4\n  5 $z 1.5-1.11 @1.5\n"},
        {"sub", ""},
        // Subs inside a block at the file level (a closure, BEGIN) belong to the file.
        {"{\n  my %cache;\n  sub cached { }\n}\nBEGIN { sub early { } }\n",
         "5 %cache 1.5-1.11 @1.5\n0 cached 2.2-2.16 @2.6\n0 early 4.8-4.21 @4.12\n"},
        // A here-document's text is no code, up to its terminator.
        {"print <<\"EOT\";\nsub not_a_sub { '\nEOT\nsub real { }\n", "0 real 3.0-3.12 @3.4\n"},
        // "<<" inside a string or a comment, or a shift, opens none.
        {"f('#<<V', \"<<X\"); # <<Y\n$n = 1 << 2;\nsub after { }\n", "0 after 2.0-2.13 @2.4\n"},
    };
    for (const auto& c : rgCase) {
        SCOPED_TRACE(c.szText);
        DocPtr pdoc(PdocNew(nullptr));
        ASSERT_TRUE(pdoc && DocSetText(pdoc.get(), c.szText));
        ExpectSameLines(ParseDump(pdoc.get(), ilangPerl, true), c.szDump, c.szText);
    }
}

bool FAlwaysInput() { return true; }

TEST_F(LangPerlTest, AnInterruptedPreScanKeepsTheOldCache)
{
    std::vector<std::string> lines;
    for (int i = 0; i < 1000; ++i)
        lines.push_back(i == 500 ? "__END__" : "my $x = 1;");
    DocPtr pdoc = PdocFromLines(lines);
    ASSERT_TRUE(pdoc);
    BindDoc(pdoc.get(), PlangInSlot(ilangPerl));
    ASSERT_TRUE(PlangInSlot(ilangPerl)->PreScan(pdoc.get(), 0, 0, -1, 0, false));
    Dlex* pdlexBefore = pdoc->dlex;
    ASSERT_TRUE(pdlexBefore);
    ClearInterrupt();
    SetInterruptCheckForTest(FAlwaysInput);
    const bool fOk = PlangInSlot(ilangPerl)->PreScan(pdoc.get(), 0, 0, -1, 0, true);
    SetInterruptCheckForTest(nullptr);
    ClearInterrupt();
    EXPECT_FALSE(fOk);
    EXPECT_EQ(pdoc->dlex, pdlexBefore);
    EXPECT_EQ(DlexLineFlags(pdoc->dlex, 600), 0x82);
    EXPECT_EQ(DlexLineFlags(pdoc->dlex, 400), 0);
}

// Every parse of a cut, mutated or straining file ends, and a failed one leaves an empty list.
TEST_F(LangPerlTest, TruncatedMutatedAndStrainingFilesEndWithAListOrNone)
{
    HangGuard guard("damaged Perl files", 600000);
    std::string src;
    ASSERT_TRUE(FReadWholeFile(SzTestData("lang/case.pl"), &src));
    const std::vector<std::string> noise = {"'", "\"", "{", "}", "(", ")", "/", "s{", "q(", "tr/", "=pod\n",
                                            "\n=cut\n", "__END__\n", "#", "\\", ";", "sub ", "my ",
                                            std::string(1, '\0'), "\xF0\x9F\x98\x80", "\n"};
    std::vector<std::string> texts = DamagedTexts(src, noise, 143);
    texts.push_back("sub f " + std::string(3000, '{'));
    texts.push_back(std::string(3000, '}') + "sub g { }");
    texts.push_back("my $x = " + std::string(4000, '"') + ";\n" + std::string(4000, '/'));
    texts.push_back("sub \xE2\x82\xAC { my $\xF0\x9F\x98\x80 = 1; }\n");
    texts.push_back("x;\n\n/ 2;\n");   // a slash opening a line after an empty one
    ParseDamaged(texts, ilangPerl, true);
}

// Files of a real tree, listed one path a line in the file COR_PERL_TREE_LIST names: every file
// with a "sub" at a line start gives symbols. Skipped without the list.
TEST_F(LangPerlTest, FilesOfARealTreeGiveSymbols)
{
    const char* szList = getenv("COR_PERL_TREE_LIST");
    if (!szList || !*szList)
        GTEST_SKIP() << "no tree listed";
    HangGuard guard("a Perl tree", 1800000);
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
        const bool fSubs = src.find("\nsub ") != std::string::npos;
        DocPtr pdoc(PdocNew(nullptr));
        ASSERT_TRUE(pdoc && DocSetText(pdoc.get(), src.c_str()));
        Lang* plang = PlangInSlot(ilangPerl);
        BindDoc(pdoc.get(), plang);
        ASSERT_TRUE(plang->PreScan(pdoc.get(), 0, 0, -1, 0, false));
        Tgl* ptgl = TglNew(pdoc.get());
        const bool fOk = plang->ParseFile(ptgl, pdoc.get(), 0, 0, -1, 0, false);
        EXPECT_TRUE(fOk) << path << ": " << (ErcGetLast() ? ErcGetLast() : "");
        if (fSubs)
            EXPECT_GT(CTgle(ptgl), 0) << path;
        FreeTgl(ptgl);
        ErcClear();
    }
    EXPECT_GT(cFiles, 0);
}

}  // namespace
