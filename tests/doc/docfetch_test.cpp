// Line fetch: in order, backwards, at random and out of range, against a plain read of the file.
#include <gtest/gtest.h>
#include "testutil.h"
#include "doc/doc.h"
#include "doc/docfetch.h"
#include "doc/docload.h"
#include "doc/car.h"
#include "shell/config.h"
#include <random>
#include <string>
#include <vector>

namespace {

// Lines of varied lengths (empty, short, a few hundred bytes, UTF-8).
std::vector<std::string> FixtureLines(int cln)
{
    std::vector<std::string> lines;
    std::mt19937 rng(1234);
    for (int i = 0; i < cln; ++i) {
        std::string s = "line " + std::to_string(i);
        int extra = static_cast<int>(rng() % 7 == 0 ? rng() % 600 : rng() % 40);
        for (int k = 0; k < extra; ++k)
            s += static_cast<char>('a' + (i + k) % 26);
        if (i % 97 == 0)
            s = "";
        if (i % 101 == 0)
            s += "\xc3\xa9t\xc3\xa9";
        lines.push_back(s);
    }
    return lines;
}

std::string Join(const std::vector<std::string>& lines, const char* szEol)
{
    std::string text;
    for (const std::string& s : lines)
        text += s + szEol;
    return text;
}

class DocFetch : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (pdoc)
            DocFree(pdoc, false);
        FileOpts() = FileOptions();
    }
    Doc* Open(const std::string& name, const std::string& data, bool fShare = true)
    {
        FileOpts().ShareFiles = fShare;
        path = dir.Make(name, data);
        pdoc = PdocOpen(path.c_str(), -1, false);
        return pdoc;
    }
    std::string Line(int32_t ln)
    {
        Sln sln;
        DocFetchLine(pdoc, ln, &sln);
        EXPECT_EQ(sln.rgch[sln.cch], 0);
        return std::string(sln.rgch, sln.cch);
    }
    TempDir dir;
    std::string path;
    Doc* pdoc = nullptr;
};

TEST_F(DocFetch, ForwardBackwardAndRandomFetchesEqualThePlainRead)
{
    std::vector<std::string> lines = FixtureLines(10000);
    // Read in place (no private copy), so the runs point into the user's file.
    ASSERT_NE(Open("ten-thousand.txt", Join(lines, "\r\n"), false), nullptr);
    ASSERT_EQ(pdoc->cln, 10000);
    EXPECT_GT(CrunOfDoc(pdoc), 20);   // a run every 500 lines
    for (int32_t ln = 0; ln < 10000; ++ln)
        ASSERT_EQ(Line(ln), lines[ln]) << "forward " << ln;
    for (int32_t ln = 9999; ln >= 0; --ln)
        ASSERT_EQ(Line(ln), lines[ln]) << "backward " << ln;
    std::mt19937 rng(99);
    for (int i = 0; i < 5000; ++i) {
        int32_t ln = static_cast<int32_t>(rng() % 10000);
        if (i % 3 == 0 && ln + 1 < 10000) {
            ASSERT_EQ(Line(ln + 1), lines[ln + 1]);
        }
        ASSERT_EQ(Line(ln), lines[ln]) << "random " << ln;
    }
    // Offsets through the stored lengths agree with the file.
    for (int32_t ln = 0; ln < 10000; ln += 1234) {
        int64_t ibExpect = 0;
        for (int32_t k = 0; k < ln; ++k)
            ibExpect += lines[k].size() + 2;
        EXPECT_EQ(IbOfPos(pdoc, ln, 3), ibExpect + 3);
        LnIch pos;
        PosOfIb(pdoc, ibExpect + 1, &pos);
        EXPECT_EQ(pos.ln, ln);
        EXPECT_EQ(pos.ich, 1);
    }
    EXPECT_EQ(CbOfDoc(pdoc), static_cast<int64_t>(Join(lines, "\r\n").size()));
}

TEST_F(DocFetch, LinesOutsideTheDocumentAreEmpty)
{
    ASSERT_NE(Open("three.txt", "a\r\nb\r\nc\r\n"), nullptr);
    for (int32_t ln : {-1, 3, 4, 1000000}) {
        EXPECT_EQ(Line(ln), "") << ln;
        EXPECT_EQ(CchLineOfDoc(pdoc, ln), 0);
        EXPECT_EQ(CbStoredLine(pdoc, ln), 0);
        unsigned char st[256];
        DocFetchLineSt(pdoc, ln, st);
        EXPECT_EQ(st[0], 0);
    }
    EXPECT_EQ(Line(2), "c");
    EXPECT_EQ(ChOfDoc(pdoc, 1, 0), 'b');
    EXPECT_EQ(ChOfDoc(pdoc, 1, 1), 0);
}

TEST_F(DocFetch, LineEndsAreCutAndInnerCarriageReturnsKept)
{
    ASSERT_NE(Open("mixed.txt", "one\r\ntw\ro\r\nthree\n"), nullptr);
    EXPECT_EQ(pdoc->lineEndKind, 1);
    EXPECT_EQ(Line(0), "one");
    EXPECT_EQ(Line(1), "tw\ro");
    EXPECT_EQ(Line(2), "three");
    char sz[256];
    DocGetLinePart(pdoc, 2, 1, 99, sz);
    EXPECT_STREQ(sz, "hree");
    DocGetLinePart(pdoc, 2, -4, 2, sz);
    EXPECT_STREQ(sz, "th");
}

TEST_F(DocFetch, ALongStoredLineIsCutAndTheNextLineStillRead)
{
    // Carriage-return line ends: a run of line feeds does not end a line, so one line passes 4092 bytes.
    std::string text = "a\r\rb\r" + std::string(5000, '\n') + "\rafter\r";
    ASSERT_NE(Open("long.txt", text), nullptr);
    EXPECT_EQ(pdoc->lineEndKind, 3);
    ASSERT_EQ(pdoc->cln, 5);
    EXPECT_EQ(CbStoredLine(pdoc, 3), 5001);
    // 4092 bytes are read, and the last of them is taken for a line end.
    EXPECT_EQ(Line(3), std::string(4091, '\n'));
    EXPECT_EQ(Line(4), "after");
    EXPECT_EQ(Line(3).size(), 4091u);
    unsigned char st[256];
    DocFetchLineSt(pdoc, 3, st);
    EXPECT_EQ(st[0], 249);   // 250 read, the last again taken for a line end
}

TEST_F(DocFetch, AHugeLineStartsANewRunSoTheNextLineIsFound)
{
    // A line too long for its 16-bit stored length is cut into pieces that fit; the lines after
    // it are found at their own offsets.
    std::string text = "a\r\r" + std::string(70000, '\n') + "\rnext\rlast\r";
    ASSERT_NE(Open("huge.txt", text), nullptr);
    EXPECT_TRUE(pdoc->flags & fDocHugeLine);
    ASSERT_EQ(pdoc->cln, 6);
    EXPECT_EQ(CbStoredLine(pdoc, 2), 65530);
    EXPECT_EQ(CbStoredLine(pdoc, 3), 70000 - 65530 + 1);
    EXPECT_EQ(Line(4), "next");
    EXPECT_EQ(Line(5), "last");
    EXPECT_EQ(Line(2).size(), 4091u);
    EXPECT_EQ(Line(4), "next");
}

TEST_F(DocFetch, UnreadableBytesComeBackAsQuestionMarks)
{
    ASSERT_NE(Open("gone.txt", "alpha\r\nbeta\r\n"), nullptr);
    ASSERT_TRUE(pdoc->flags & fDocPrivateCopy);
    // The copy is cut short behind the document's back.
    ASSERT_TRUE(FSetSizeFn(pdoc->fnBacking, 3));
    DocFetchInvalidate();
    EXPECT_EQ(Line(0), "???????");   // as many as the stored bytes
    EXPECT_EQ(Line(1), "??????");
    EXPECT_TRUE(pdoc->flags2 & fDoc2ReadError);
    // Reloading reads the user's file again and clears the mark.
    ASSERT_TRUE(FDocReload(pdoc, false));
    EXPECT_FALSE(pdoc->flags2 & fDoc2ReadError);
    EXPECT_EQ(Line(0), "alpha");
    EXPECT_EQ(Line(1), "beta");
}

TEST_F(DocFetch, CopyToBufferGivesEveryLineWithCrLf)
{
    ASSERT_NE(Open("lf.txt", "x\ny\n\nz"), nullptr);
    char* pb = DocCopyToBuffer(pdoc);
    ASSERT_NE(pb, nullptr);
    EXPECT_STREQ(pb, "x\r\ny\r\n\r\nz\r\n");
    FreePv(pb);
}

}  // namespace
