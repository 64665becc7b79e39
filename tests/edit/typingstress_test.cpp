// Random keystrokes, caret moves, commits, undo and redo against a plain model of the lines.
#include "editfixture.h"
#include "commands/cmdedit.h"
#include "doc/undo.h"
#include <random>
#include <string>
#include <vector>

namespace {

using TypingStressTest = EditTest;

// Holds the expected text and caret. ich is a byte offset, and the steps keep ln inside lines and
// ich between 0 and the length of line ln, which the unchecked indexing below relies on.
struct Model {
    std::vector<std::string> lines;
    int32_t ln = 0;
    int ich = 0;
    std::string Text() const
    {
        std::string s;
        for (const std::string& l : lines)
            s += l + "|";
        return s;
    }
};

TEST_F(TypingStressTest, RandomEditsMatchAModel)
{
    // With pairs, indentation and tab expansion off, each typed key adds exactly one byte at the
    // caret, which is what the model does.
    dt.AutoInsertPairs = 0;
    dt.AutoIndentMode = 0;
    dt.ExpandTabs = 0;
    // The fixed seed replays the same keystrokes on each run, so the round, step and op in a
    // failure trace can be reproduced.
    std::mt19937 rng(22);
    for (int round = 0; round < 6; ++round) {
        Model m;
        m.lines = {"alpha", "beta gamma", "", "delta"};
        ASSERT_NE(Open(m.lines), nullptr);
        Caret(0, 0);
        std::vector<std::string> history;   // the text before each committed batch
        std::string textBatchStart = m.Text();
        int iUndoStart = IUndoOf(doc.get());
        // Commits; a batch that made an undo record puts the text from before it on the history.
        auto commit = [&] {
            CommitTyping();
            // If the undo index has not moved, the commit made no record; an entry pushed then
            // would put history out of step with what FUndo takes back.
            if (IUndoOf(doc.get()) != iUndoStart)
                history.push_back(textBatchStart);
            textBatchStart = Text();
            iUndoStart = IUndoOf(doc.get());
        };
        for (int step = 0; step < 400; ++step) {
            int op = static_cast<int>(rng() % 100);
            SCOPED_TRACE("round " + std::to_string(round) + " step " + std::to_string(step) + " op " + std::to_string(op));
            if (op < 50) {
                // The modulus 8 covers the seven printable characters and the tab, and leaves out
                // the literal's closing NUL.
                char ch = "abc xyz\t"[rng() % 8];
                TypeChar(static_cast<unsigned char>(ch));
                m.lines[static_cast<size_t>(m.ln)].insert(static_cast<size_t>(m.ich), 1, ch);
                ++m.ich;
            } else if (op < 62) {
                TypingCommand(cmdBackspace);
                if (m.ich > 0) {
                    m.lines[static_cast<size_t>(m.ln)].erase(static_cast<size_t>(m.ich - 1), 1);
                    --m.ich;
                } else if (m.ln > 0) {
                    // The join point is the old length of the line above, so it is read before the
                    // append: "ab" and "cd" give "abcd" with the caret at 2. At the very start of
                    // the text neither branch runs and nothing changes.
                    m.ich = static_cast<int>(m.lines[static_cast<size_t>(m.ln - 1)].size());
                    m.lines[static_cast<size_t>(m.ln - 1)] += m.lines[static_cast<size_t>(m.ln)];
                    m.lines.erase(m.lines.begin() + m.ln);
                    --m.ln;
                }
            } else if (op < 72) {
                TypingCommand(cmdDeleteChar);
                std::string& l = m.lines[static_cast<size_t>(m.ln)];
                if (m.ich < static_cast<int>(l.size())) {
                    l.erase(static_cast<size_t>(m.ich), 1);
                } else if (m.ln + 1 < static_cast<int32_t>(m.lines.size())) {
                    l += m.lines[static_cast<size_t>(m.ln + 1)];
                    m.lines.erase(m.lines.begin() + m.ln + 1);
                }
            } else if (op < 82) {
                TypingCommand(cmdEnter);
                std::string& l = m.lines[static_cast<size_t>(m.ln)];
                // The tail is copied before the resize cuts it off. Enter at offset 2 of "  ab"
                // leaves blanks only, so the upper line becomes empty and "ab" moves down.
                std::string tail = l.substr(static_cast<size_t>(m.ich));
                l.resize(static_cast<size_t>(m.ich));
                if (m.ich > 0 && l.find_first_not_of(" \t") == std::string::npos)
                    l.clear();   // a line left with only blanks is emptied
                m.lines.insert(m.lines.begin() + m.ln + 1, tail);
                ++m.ln;
                m.ich = 0;
            } else if (op < 92) {
                // A cursor command commits the batch before the caret moves.
                commit();
                m.ln = static_cast<int32_t>(rng() % m.lines.size());
                // The + 1 lets the caret land at the line's end and keeps the modulus from being
                // zero on an empty line.
                m.ich = static_cast<int>(rng() % (m.lines[static_cast<size_t>(m.ln)].size() + 1));
                Caret(m.ln, m.ich);
            } else if (!history.empty()) {
                // Undo the last batch and redo it.
                commit();
                if (history.empty())
                    continue;
                std::string now = Text();
                ASSERT_TRUE(FUndo(doc.get()));
                // One undo must take back everything typed between two commits. The entry stays on
                // history because the redo puts the batch back.
                EXPECT_EQ(Text(), history.back());
                ASSERT_TRUE(FRedo(doc.get()));
                EXPECT_EQ(Text(), now);
                Caret(m.ln, m.ich);
            }
            // Checked after each step, with the batch possibly still pending; the ASSERT stops at
            // the first mismatch, since later steps would build on it.
            ASSERT_EQ(Text(), m.Text());
            ASSERT_EQ(CaretAt(), std::to_string(m.ln) + "," + std::to_string(m.ich));
        }
        // The last step can leave a batch open, so it is committed before the edit depth is
        // expected to be 0.
        CommitTyping();
        EXPECT_EQ(doc->editDepth, 0);
        EXPECT_EQ(Text(), m.Text());
    }
}

}  // namespace
