// Random stream and column-block pastes of text with NUL bytes and long lines, each undone and
// redone, against a plain model of the lines; a paste that would pass the line limit changes
// nothing.
#include "editfixture.h"
#include "doc/docedit.h"
#include "doc/doclines.h"
#include "doc/paste.h"
#include "doc/sel.h"
#include "doc/undo.h"
#include "toolbox/erc.h"
#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

using PasteRandomTest = EditTest;

using Lines = std::vector<std::string>;

// A document of exactly these lines (NUL bytes included), without a final line end.
DocPtr PdocOfBytes(const Lines& lines)
{
    DocPtr pdoc(PdocNew(nullptr));
    if (!pdoc || !FDocBeginEdit(pdoc.get()))
        return nullptr;
    for (size_t i = 0; i < lines.size(); ++i) {
        Sln sln;
        // Copying by length rather than as a C string keeps NUL bytes inside the line; the length
        // set on the next line is what marks its end.
        memcpy(sln.rgch, lines[i].data(), lines[i].size());
        SetSlnCch(&sln, static_cast<int>(lines[i].size()));
        // A new document holds one empty line: the first line replaces it.
        int32_t ln = static_cast<int32_t>(i);
        if (!(ln == 0 && pdoc->cln == 1 ? FDocReplaceLine(pdoc.get(), 0, &sln) : FDocInsertLineAt(pdoc.get(), ln, &sln)))
            return nullptr;
    }
    if (!FDocEndEdit(pdoc.get()) || pdoc->cln != static_cast<int32_t>(lines.size()))
        return nullptr;
    // With the flag off the last line carries no line end, so a stream paste of this document
    // should add exactly JoinedLf of its lines, with no extra break.
    SetFlagBits(&pdoc->flags, fDocFinalEol, false);
    return pdoc;
}

Lines LinesOf(Doc* pdoc)
{
    Lines lines;
    for (int32_t ln = 0; ln < pdoc->cln; ++ln)
        lines.push_back(LineOf(pdoc, ln));
    return lines;
}

// Applied to the predicted result, this tells whether the paste must be refused. A line of exactly
// cchLineMax bytes still fits.
bool FFits(const Lines& lines)
{
    for (const std::string& l : lines)
        if (l.size() > static_cast<size_t>(cchLineMax))
            return false;
    return true;
}

size_t CchLongest(const Lines& lines)
{
    size_t cch = 0;
    for (const std::string& l : lines)
        cch = std::max(cch, l.size());
    return cch;
}

// Offsets into the lines joined by '\n'.
std::string JoinedLf(const Lines& lines)
{
    std::string s;
    for (size_t i = 0; i < lines.size(); ++i)
        s += (i ? "\n" : "") + lines[i];
    return s;
}

// Reverses JoinedLf as long as no line holds a '\n', which the random lines never do. An empty
// string gives one empty line, and "a\n" gives "a" and "".
Lines SplitLf(const std::string& s)
{
    Lines lines(1);
    for (char ch : s) {
        if (ch == '\n')
            lines.emplace_back();
        else
            lines.back() += ch;
    }
    return lines;
}

// Where two texts first differ, "" when they do not.
std::string Diff(const Lines& a, const Lines& b)
{
    for (size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        if (i >= a.size() || i >= b.size())
            return "line counts " + std::to_string(a.size()) + " and " + std::to_string(b.size());
        if (a[i] != b[i]) {
            size_t ich = 0;
            while (ich < a[i].size() && ich < b[i].size() && a[i][ich] == b[i][ich])
                ++ich;
            // Reports positions and lengths instead of the text, since the lines can hold NUL
            // bytes and run to thousands of characters.
            return "line " + std::to_string(i) + " at " + std::to_string(ich) + ": lengths " + std::to_string(a[i].size()) +
                   " and " + std::to_string(b[i].size());
        }
    }
    return "";
}

TEST_F(PasteRandomTest, StreamsAndColumnBlocksUndoAndRedoAgainstAModel)
{
    // Smart paste would reindent whole lines, which the model doesn't do. Mode 1 leaves the caret
    // at the end of the pasted text, as the caret check below expects.
    EditOpts().UseSmartPaste = 0;
    EditOpts().SelectAfterPaste = 1;
    // The fixed seed repeats the same cases on every run; adding or reordering a call to rng
    // changes all the cases after it.
    std::mt19937 rng(2121);
    auto randomLine = [&](bool fLong) {
        std::string s;
        // Long lines have 1500 to 2999 characters: one alone fits, but several pasted into the
        // same line can pass the limit. Short ones have 0 to 6.
        int cch = fLong ? 1500 + static_cast<int>(rng() % 1500) : static_cast<int>(rng() % 7);
        for (int i = 0; i < cch; ++i)
            s += "abx \0"[rng() % 5];
        return s;
    };
    int cRefused = 0, cBlocks = 0;
    for (int round = 0; round < 4; ++round) {
        ASSERT_NE(Open({"first", "", "third line", "last"}), nullptr);
        Lines model = LinesOf(doc.get());
        int iUndoStart = IUndoOf(doc.get());
        for (int step = 0; step < 120; ++step) {
            SCOPED_TRACE("round " + std::to_string(round) + " step " + std::to_string(step));
            Lines src;
            for (int n = 1 + static_cast<int>(rng() % 3); n > 0; --n)
                src.push_back(randomLine(rng() % 8 == 0));
            bool fBlock = rng() % 2;
            DocPtr pdocSrc = PdocOfBytes(src);
            ASSERT_NE(pdocSrc, nullptr);
            if (fBlock)
                pdocSrc->flags |= fDocColumnBlock;
            std::string text = JoinedLf(model);
            size_t ib1 = rng() % (text.size() + 1);
            // Two times in three the selection is empty, a plain caret; otherwise a second offset
            // makes a range that the paste replaces.
            size_t ib2 = rng() % 3 ? ib1 : rng() % (text.size() + 1);
            if (ib2 < ib1)
                std::swap(ib1, ib2);
            LnIch p1 = PosOfOffset(text, ib1), p2 = PosOfOffset(text, ib2);
            // The selection goes, then the text goes in at its start.
            Lines want = SplitLf(text.substr(0, ib1) + text.substr(ib2));
            if (fBlock) {
                for (size_t i = 0; i < src.size(); ++i) {
                    size_t ln = static_cast<size_t>(p1.ln) + i;
                    if (ln >= want.size()) {
                        want.push_back(src[i]);
                        continue;
                    }
                    // A line shorter than the column takes its part at its end, without padding:
                    // "XY" and "ZW" pasted at 0,2 into "abcd" and "a" give "abXYcd" and "aZW".
                    size_t ich = std::min(static_cast<size_t>(p1.ich), want[ln].size());
                    want[ln].insert(ich, src[i]);
                }
            } else {
                want = SplitLf(text.substr(0, ib1) + JoinedLf(src) + text.substr(ib2));
            }
            // An empty source pastes nothing.
            bool fFits = FFits(want) && !(src.size() == 1 && src[0].empty());
            SwSetSel(&sw, p1.ln, p1.ich, p2.ln, p2.ich);
            bool fOk = FPasteDocAtSel(pdocSrc.get(), &sw.sel);
            ClearEditError();
            ErcClear();
            // The test stops at a mismatch here, because later steps build on a model that must
            // equal the document.
            ASSERT_EQ(fOk, fFits) << (fBlock ? "block " : "stream ") << p1.ln << "," << p1.ich << "-" << p2.ln << ","
                                  << p2.ich << " lines " << src.size() << " first " << src[0].size() << " into "
                                  << model.size() << " max " << CchLongest(want);
            EXPECT_EQ(doc->editDepth, 0);
            if (!fOk) {
                ++cRefused;
                // A refused paste must leave the selected text in place too, so the document is
                // compared with the old model and not with want, where the selection is already
                // gone.
                ASSERT_TRUE(LinesOf(doc.get()) == model);
                continue;
            }
            cBlocks += fBlock;
            ASSERT_EQ(Diff(LinesOf(doc.get()), want), "") << (fBlock ? "block " : "stream ") << p1.ln << "," << p1.ich << "-" << p2.ln << "," << p2.ich;
            if (!fBlock) {
                // The caret belongs right after the inserted text. Pasting "12" and "345" at
                // offset 1 of "ab" gives "a12\n345b"; offset 1 + 6 = 7 is position 1,3.
                LnIch pEnd = PosOfOffset(JoinedLf(want), ib1 + JoinedLf(src).size());
                EXPECT_EQ(CaretAt(), std::to_string(pEnd.ln) + "," + std::to_string(pEnd.ich));
            }
            // One undo must take back both the removed selection and the inserted text, and one
            // redo must bring back the whole result, from which the next step goes on.
            ASSERT_TRUE(FUndo(doc.get()));
            ASSERT_TRUE(LinesOf(doc.get()) == model);
            ASSERT_TRUE(FRedo(doc.get()));
            ASSERT_TRUE(LinesOf(doc.get()) == want);
            model = want;
            if (JoinedLf(model).size() > 30000)
                break;
        }
        // Undoing every paste gives the starting text back.
        while (IUndoOf(doc.get()) > iUndoStart)
            ASSERT_TRUE(FUndo(doc.get()));
        EXPECT_EQ(Text(), "first||third line|last|");
    }
    // Without these two checks the test could pass while the random cases never reached a refusal
    // or a column block.
    EXPECT_GT(cRefused, 0);
    EXPECT_GT(cBlocks, 0);
}

}  // namespace
