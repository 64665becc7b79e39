// Copy and paste between documents: smart paste, whole lines, column blocks, the selection after a
// paste, moving text, the same-buffer refusals and the line limit.
#include "editfixture.h"
#include "doc/docsel.h"
#include "doc/paste.h"
#include "doc/sel.h"
#include "toolbox/dlgalert.h"
#include <random>
#include <string>

namespace {

using PasteTest = EditTest;

struct SelFree {
    void operator()(Sel* psel) const { FreePv(psel); }
};
using SelPtr = std::unique_ptr<Sel, SelFree>;

std::string RangeOf(const Sel& sel)
{
    return std::to_string(sel.lnFirst) + "," + std::to_string(sel.ichFirst) + "-" + std::to_string(sel.lnLast) + "," +
           std::to_string(sel.ichLim);
}

TEST_F(PasteTest, SmartPasteKeepsRelativeIndentation)
{
    DocPtr src = PdocFromLines({"        p", "            q", "        r"}, true);
    src->flags |= fDocFinalEol;
    for (int ich : {0, 5}) {
        SCOPED_TRACE(ich);
        // At the start of a line the lines go above it; at its end, below it.
        Open({"    a", "    b"});
        Caret(0, ich);
        ASSERT_TRUE(FPasteDocAtSel(src.get(), &sw.sel));
        if (ich == 0)
            EXPECT_EQ(Text(), "    p|        q|    r|    a|    b|");
        else
            EXPECT_EQ(Text(), "    a|    p|        q|    r|    b|");
        EXPECT_EQ(RangeOf(sw.sel), ich == 0 ? "3,0-3,0" : "4,0-4,0");
    }
    // Whole lines over selected whole lines take the indentation of the first one replaced.
    Open({"    a", "      b", "    c"});
    SwSetSel(&sw, 1, 0, 2, 0);
    ASSERT_TRUE(FPasteDocAtSel(src.get(), &sw.sel));
    EXPECT_EQ(Text(), "    a|      p|          q|      r|    c|");
    // Without expanded tabs the new indentation is made of tabs.
    dt.ExpandTabs = 0;
    Open({"\ta", "\tb"});
    Caret(1, 0);
    ASSERT_TRUE(FPasteDocAtSel(src.get(), &sw.sel));
    EXPECT_EQ(Text(), "\ta|\tp|\t\tq|\tr|\tb|");
    // Without smart paste the text goes in as it is.
    EditOpts().UseSmartPaste = 0;
    Open({"    a", "    b"});
    Caret(1, 0);
    ASSERT_TRUE(FPasteDocAtSel(src.get(), &sw.sel));
    EXPECT_EQ(Text(), "    a|        p|            q|        r|    b|");
    EXPECT_EQ(TextOf(src.get()), "        p|            q|        r|");
}

TEST_F(PasteTest, SmartPasteIntoBracesAndPreprocessorLines)
{
    DocPtr src = PdocFromLines({"x;", "#if A", "  y;"}, true);
    src->flags |= fDocFinalEol;
    Open({"void f()", "{", "}"}, ilangTestC);
    // Before a '}' in column 0 the lines get one tab width; '#' lines go to column 0.
    Caret(2, 0);
    ASSERT_TRUE(FPasteDocAtSel(src.get(), &sw.sel));
    EXPECT_EQ(Text(), "void f()|{|    x;|#if A|      y;|}|");
    // A selection that leaves its line blank: the blank line goes and the lines take its place.
    Open({"{", "    xx", "}"}, ilangTestC);
    SwSetSel(&sw, 1, 4, 1, 6);
    ASSERT_TRUE(FPasteDocAtSel(src.get(), &sw.sel));
    EXPECT_EQ(Text(), "{|    x;|#if A|      y;|}|");
    // An indented '}' adds one tab width unless close braces are indented.
    for (int fClose : {0, 1}) {
        dt.IndentCloseBrace = fClose;
        Open({"  {", "  }"}, ilangTestC);
        Caret(1, 0);
        ASSERT_TRUE(FPasteDocAtSel(src.get(), &sw.sel));
        EXPECT_EQ(LineOf(doc.get(), 1), fClose ? "  x;" : "      x;");
    }
    // A partial selection is replaced; its line, split, takes the lines between its parts.
    Open({"    ab cd"});
    SwSetSel(&sw, 0, 6, 0, 7);
    ASSERT_TRUE(FPasteDocAtSel(src.get(), &sw.sel));
    EXPECT_EQ(Text(), "    ab|x;|#if A|  y;|cd|");
}

TEST_F(PasteTest, ColumnBlockKeepsItsScreenColumn)
{
    DocPtr src = PdocFromLines({"XY", "ZW", "UV"});
    src->flags |= fDocColumnBlock;
    Open({"abcd", "a", "abcdef"});
    Caret(0, 2);
    ASSERT_TRUE(FPasteDocAtSel(src.get(), &sw.sel));
    EXPECT_EQ(Text(), "abXYcd|aZW|abUVcdef|");
    // Past the document's end the block goes on as new lines.
    Open({"abcd"});
    Caret(0, 1);
    ASSERT_TRUE(FPasteDocAtSel(src.get(), &sw.sel));
    EXPECT_EQ(Text(), "aXYbcd|ZW|UV|");
    // A block copied from a column selection comes back as one.
    Open({"12345", "abcde"});
    Sel sel = sw.sel;
    SelSetColumn(&sel, 0, 10, 1, 30, &sw);
    DocPtr buf = PdocFromLines({});
    ASSERT_TRUE(FCopySelToDoc(buf.get(), &sel));
    EXPECT_TRUE(buf->flags & fDocColumnBlock);
    EXPECT_EQ(TextOf(buf.get()), "23|bc|");
}

TEST_F(PasteTest, SelectionAfterPaste)
{
    struct Case {
        int mode;
        const char* range;
    } rgcase[] = {{0, "0,1-0,1"}, {1, "0,4-0,4"}, {2, "0,1-0,4"}};
    for (const Case& c : rgcase) {
        EditOpts().SelectAfterPaste = c.mode;
        Open({"ab"});
        Caret(0, 1);
        ASSERT_TRUE(FPasteSzAtSel(&sw.sel, "xyz"));
        EXPECT_EQ(Text(), "axyzb|");
        EXPECT_EQ(RangeOf(sw.sel), c.range) << c.mode;
    }
    // Several lines: the end is on the last pasted line.
    EditOpts().SelectAfterPaste = 1;
    DocPtr src = PdocFromLines({"12", "345"});
    Open({"ab"});
    Caret(0, 1);
    ASSERT_TRUE(FPasteDocAtSel(src.get(), &sw.sel));
    EXPECT_EQ(Text(), "a12|345b|");
    EXPECT_EQ(RangeOf(sw.sel), "1,3-1,3");
}

TEST_F(PasteTest, MovingAndCopyingSelections)
{
    Open({"abcdef"});
    Sel sel = sw.sel;
    SelSetPos(&sel, 0, 1, 0, 3);
    MoveSelArgs args{doc.get(), 0, 5, true, &sel};
    ASSERT_TRUE(FMoveSelText(&args));
    EXPECT_EQ(Text(), "adebcf|");
    EXPECT_EQ(RangeOf(sel), "0,3-0,5");
    EXPECT_EQ(doc->editDepth, 0);
    // Backward, across lines, and copying to another document.
    Open({"abc", "def"});
    sel = sw.sel;
    SelSetPos(&sel, 1, 1, 1, 3);
    args = MoveSelArgs{doc.get(), 0, 0, true, &sel};
    ASSERT_TRUE(FMoveSelText(&args));
    EXPECT_EQ(Text(), "efabc|d|");
    DocPtr other = PdocFromLines({"123"});
    SelSetPos(&sel, 0, 0, 0, 2);
    args = MoveSelArgs{other.get(), 0, 1, false, &sel};
    ASSERT_TRUE(FMoveSelText(&args));
    EXPECT_EQ(TextOf(other.get()), "1ef23|");
    EXPECT_EQ(Text(), "efabc|d|");
    EXPECT_EQ(sel.doc, other.get());
    EXPECT_EQ(RangeOf(sel), "0,1-0,3");
}

TEST_F(PasteTest, SameBufferAndEmptySources)
{
    Open({"abc"});
    Sel sel = sw.sel;
    SelSetPos(&sel, 0, 0, 0, 2);
    int cAlerts = CAlertsSuppressedShown();
    EXPECT_FALSE(FCopySelToDoc(doc.get(), &sel));
    EXPECT_STREQ(SzLastSuppressedAlert(), "Can't copy to the same file buffer.");
    EXPECT_FALSE(FPasteDoc(doc.get(), &sel, false, false, nullptr));
    EXPECT_STREQ(SzLastSuppressedAlert(), "Can't paste to the same file buffer.");
    EXPECT_EQ(CAlertsSuppressedShown(), cAlerts + 2);
    DocPtr empty = PdocFromLines({});
    EXPECT_FALSE(FPasteDoc(empty.get(), &sel, false, false, nullptr));
    EXPECT_EQ(Text(), "abc|");
    // An empty selection copies nothing.
    DocPtr buf = PdocFromLines({"old"});
    SelSetPos(&sel, 0, 1, 0, 1);
    EXPECT_TRUE(FCopySelToDoc(buf.get(), &sel));
    EXPECT_EQ(buf->cln, 0);
}

TEST_F(PasteTest, ClipsGetTheirSource)
{
    Open({"abc", "def"});
    DocSetPath(doc.get(), "C:\\work\\file.c");
    DocPtr clip = PdocFromLines({});
    clip->flags |= fDocClip;
    Sel sel = sw.sel;
    SelSetPos(&sel, 0, 1, 1, 2);
    ASSERT_TRUE(FCopySelToDoc(clip.get(), &sel));
    EXPECT_EQ(TextOf(clip.get()), "bc|de|");
    char szOrigin[256], szKind[256];
    GetClipSourceParts(clip.get(), szOrigin, szKind);
    EXPECT_STREQ(szOrigin, "file.c");
    EXPECT_STREQ(szKind, "Text");
}

// The last line's text copied up to its end leaves the final line end behind: pasted, it adds no
// line break; copied past its end it takes the line end along.
TEST_F(PasteTest, TheFinalLineEndGoesOnlyWithARangePastTheText)
{
    struct Case {
        LnIch from, to;
        bool fFinalEol;      // the buffer's
        const char* pasted;  // the text pasted at the start of {"x"}
    } cases[] = {
        {{1, 0}, {1, 2}, false, "bcx|"},
        {{1, 1}, {1, 2}, false, "cx|"},
        {{1, 0}, {1, 3}, true, "bc|x|"},
        {{0, 0}, {1, 3}, true, "a|bc|x|"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from.ln) + "," + std::to_string(c.from.ich) + "-" + std::to_string(c.to.ln) +
                     "," + std::to_string(c.to.ich));
        DocPtr src = PdocFromLines({"a", "bc"}, true);
        ASSERT_TRUE(src);
        Sel sel{};
        sel.doc = src.get();
        SelSetPos(&sel, c.from.ln, c.from.ich, c.to.ln, c.to.ich);
        DocPtr buf = PdocFromLines({});
        ASSERT_TRUE(FCopySelToDoc(buf.get(), &sel));
        EXPECT_EQ((buf->flags & fDocFinalEol) != 0, c.fFinalEol);
        Open({"x"}, 0, true);
        Caret(0, 0);
        ASSERT_TRUE(FPasteDoc(buf.get(), &sw.sel, false, false, nullptr));
        EXPECT_EQ(Text(), c.pasted);
        EXPECT_TRUE(doc->flags & fDocFinalEol);
    }
}

TEST_F(PasteTest, APasteAfterEveryDocumentWasFreedMakesItsBufferAgain)
{
    Open({"ab"});
    Caret(0, 1);
    ASSERT_TRUE(FPasteSzAtSel(&sw.sel, "x"));
    // The paste buffer goes with the rest, as a close of every document takes it.
    Doc* pdocBuf = PdocTempBuffer();
    ASSERT_NE(pdocBuf, nullptr);
    DocFree(pdocBuf, true);
    Caret(0, 0);
    ASSERT_TRUE(FPasteSzAtSel(&sw.sel, "y"));
    EXPECT_EQ(Text(), "yaxb|");
}

TEST_F(PasteTest, NoPasteMakesALineTooLong)
{
    Open({std::string(4091, 'a'), "b"});
    Caret(0, 5);
    EXPECT_FALSE(FPasteSzAtSel(&sw.sel, "xyz"));
    EXPECT_EQ(LineOf(doc.get(), 0), std::string(4091, 'a'));
    DocPtr src = PdocFromLines({"12", "345"});
    src->flags |= fDocColumnBlock;
    Caret(0, 5);
    EXPECT_FALSE(FPasteDocAtSel(src.get(), &sw.sel));
    EXPECT_TRUE(Text() == std::string(4091, 'a') + "|b|");
    src->flags &= ~fDocColumnBlock;
    Caret(1, 0);
    EXPECT_TRUE(FPasteDocAtSel(src.get(), &sw.sel));
    EXPECT_EQ(LineOf(doc.get(), 2), "345b");
}

}  // namespace

namespace {

std::string Joined(Doc* pdoc)
{
    std::string s;
    for (int32_t ln = 0; ln < pdoc->cln; ++ln)
        s += (ln ? "\n" : "") + LineOf(pdoc, ln);
    return s;
}

TEST_F(PasteTest, RandomPastesMatchAModel)
{
    EditOpts().UseSmartPaste = 0;
    EditOpts().SelectAfterPaste = 1;
    std::mt19937 rng(121);
    auto randomLine = [&] {
        std::string s;
        for (int n = static_cast<int>(rng() % 6); n > 0; --n)
            s += "ab \t"[rng() % 4];
        return s;
    };
    Open({"first line", "", "third", "last"});
    std::string model = Joined(doc.get());
    for (int step = 0; step < 300; ++step) {
        SCOPED_TRACE(step);
        std::vector<std::string> srcLines;
        for (int n = 1 + static_cast<int>(rng() % 3); n > 0; --n)
            srcLines.push_back(randomLine());
        bool fFinalEol = rng() % 2;
        // A last empty line without a line end is the same text as a final line end.
        while (srcLines.size() > 1 && srcLines.back().empty() && !fFinalEol) {
            srcLines.pop_back();
            fFinalEol = true;
        }
        DocPtr src = PdocFromLines(srcLines, fFinalEol);
        ASSERT_NE(src, nullptr);
        SetFlagBits(&src->flags, fDocFinalEol, fFinalEol);
        std::string srcText;
        for (size_t i = 0; i < srcLines.size(); ++i)
            srcText += (i ? "\n" : "") + srcLines[i];
        if (fFinalEol)
            srcText += "\n";
        size_t ib1 = rng() % (model.size() + 1);
        size_t ib2 = rng() % 3 ? ib1 : rng() % (model.size() + 1);
        if (ib2 < ib1)
            std::swap(ib1, ib2);
        LnIch p1 = PosOfOffset(model, ib1), p2 = PosOfOffset(model, ib2);
        SwSetSel(&sw, p1.ln, p1.ich, p2.ln, p2.ich);
        bool fEmptySrc = srcText.empty();
        bool fOk = FPasteDocAtSel(src.get(), &sw.sel);
        if (fEmptySrc) {
            EXPECT_FALSE(fOk);
            continue;
        }
        ASSERT_TRUE(fOk);
        model = model.substr(0, ib1) + srcText + model.substr(ib2);
        ASSERT_EQ(Joined(doc.get()), model);
        LnIch pEnd = PosOfOffset(model, ib1 + srcText.size());
        EXPECT_EQ(CaretAt(), std::to_string(pEnd.ln) + "," + std::to_string(pEnd.ich));
        if (model.size() > 3000)
            break;
    }
    EXPECT_EQ(doc->editDepth, 0);
}

}  // namespace
