// An allocation failure at every step of typing, pasting and moving text: each operation either
// happens whole or leaves the text as it was, and undo still goes back to the start.
#include "editfixture.h"
#include "commands/cmdedit.h"
#include "doc/docedit.h"
#include "doc/paste.h"
#include "doc/sel.h"
#include "doc/undo.h"
#include "toolbox/erc.h"
#include <functional>
#include <string>
#include <vector>

namespace {

using EditFailureTest = EditTest;

// Puts the allocator and the error state back so a failure left from one round can't reach later
// checks or the next round. The countdown is switched off first, so it is not in force while
// FHeapReserve runs.
void ClearFailure()
{
    SetHeapFailCountdown(0, 0);
    FHeapReserve();
    ClearEditError();
    ErcClear();
}

// One keystroke and what it does to a model of the lines at the caret.
struct Key {
    // The typing loop compares this text to find the Backspace step, so rewording that entry alone
    // changes what the loop does.
    const char* what;
    // Nonzero means the keystroke was taken, and only then does the loop run apply on the model.
    std::function<int()> press;
    std::function<void(std::vector<std::string>&, int32_t&, int&)> apply;
};

// Ends every line with "|", the last one too, to match Text(): {"a", ""} gives "a||".
std::string Joined(const std::vector<std::string>& lines)
{
    std::string s;
    for (const std::string& l : lines)
        s += l + "|";
    return s;
}

TEST_F(EditFailureTest, AnAllocationFailureAtEveryStepOfTypingLosesNoCommittedText)
{
    // The model adds only the typed character or a bare line break, so options that could add text
    // are off. They must be set before Open, which copies dt into the document.
    dt.AutoInsertPairs = 0;
    dt.AutoIndentMode = 0;
    auto typeKey = [](char ch) {
        return Key{"char", [ch] { return TypeChar(static_cast<unsigned char>(ch)); },
                   [ch](std::vector<std::string>& m, int32_t& ln, int& ich) {
                       m[static_cast<size_t>(ln)].insert(static_cast<size_t>(ich), 1, ch);
                       ++ich;
                   }};
    };
    // With no failure, from "beta" at index 2: x and y give "bexyta", Enter splits it into "bexy"
    // and "ta", z makes "zta", Backspace at index 0 joins to "bexyzta" with the caret at 4, and
    // Delete takes the z.
    std::vector<Key> keys = {
        typeKey('x'),
        typeKey('y'),
        {"enter", [] { return TypingCommand(cmdEnter); },
         [](std::vector<std::string>& m, int32_t& ln, int& ich) {
             // The tail is copied before the resize cuts it off.
             std::string tail = m[static_cast<size_t>(ln)].substr(static_cast<size_t>(ich));
             m[static_cast<size_t>(ln)].resize(static_cast<size_t>(ich));
             m.insert(m.begin() + ln + 1, tail);
             ++ln;
             ich = 0;
         }},
        typeKey('z'),
        {"backspace at the start", [] { return TypingCommand(cmdBackspace); },
         [](std::vector<std::string>& m, int32_t& ln, int& ich) {
             if (ich > 0) {
                 m[static_cast<size_t>(ln)].erase(static_cast<size_t>(ich - 1), 1);
                 --ich;
                 return;
             }
             // The caret lands where the upper line ended, so its length is read before the text
             // is appended.
             ich = static_cast<int>(m[static_cast<size_t>(ln - 1)].size());
             m[static_cast<size_t>(ln - 1)] += m[static_cast<size_t>(ln)];
             m.erase(m.begin() + ln);
             --ln;
         }},
        {"delete", [] { return TypingCommand(cmdDeleteChar); },
         [](std::vector<std::string>& m, int32_t& ln, int& ich) {
             std::string& l = m[static_cast<size_t>(ln)];
             if (ich < static_cast<int>(l.size())) {
                 l.erase(static_cast<size_t>(ich), 1);
             } else {
                 l += m[static_cast<size_t>(ln + 1)];
                 m.erase(m.begin() + ln + 1);
             }
         }},
    };
    int cFailed = 0;
    // Each round starts from a fresh document and moves the failure one allocation further on.
    for (int n = 0; n < 120; ++n) {
        SCOPED_TRACE("n=" + std::to_string(n));
        std::vector<std::string> m = {"alpha", "beta", "gamma"};
        ASSERT_NE(Open(m), nullptr);
        int32_t ln = 1;
        int ich = 2;
        Caret(ln, ich);
        // Undoing stops at this index, so only records made by the keystrokes are taken back.
        int iUndoStart = IUndoOf(doc.get());
        std::string textBatchStart = Text();
        bool fFailed = false;
        // Armed only after the document is open, so the setup can't be what fails.
        SetHeapFailCountdown(n, 1);
        for (const Key& key : keys) {
            SCOPED_TRACE(key.what);
            if (!FTypingPending())
                textBatchStart = Text();
            // Backspace at the start joins with the line above.
            if (std::string(key.what) == "backspace at the start") {
                // The batch is closed before the caret moves, so Backspace starts one of its own
                // and its rollback text is the text at this point.
                CommitTyping();
                textBatchStart = Text();
                ich = 0;
                Caret(ln, 0);
            }
            if (key.press()) {
                key.apply(m, ln, ich);
            } else {
                // A failed keystroke types nothing: the batch so far is kept or rolled back whole.
                fFailed = true;
                // Both outcomes are allowed, but nothing between them. After a rollback the model
                // is read again from the document, so the remaining keys go on from what is really
                // there.
                std::string text = Text();
                ASSERT_TRUE(text == Joined(m) || text == textBatchStart) << text;
                if (text != Joined(m)) {
                    m.clear();
                    for (int32_t l = 0; l < doc->cln; ++l)
                        m.push_back(LineOf(doc.get(), l));
                }
                // A rollback can leave the old position past the text, so it is clamped, and the
                // window and the model are given the same caret.
                ln = std::min<int32_t>(ln, static_cast<int32_t>(m.size()) - 1);
                ich = std::min<int>(ich, static_cast<int>(m[static_cast<size_t>(ln)].size()));
                Caret(ln, ich);
            }
            ASSERT_EQ(Text(), Joined(m));
        }
        // The final commit runs with the countdown off, yet its result still decides which text is
        // expected: the whole model, or the text from before the batch.
        SetHeapFailCountdown(0, 0);
        FHeapReserve();
        int rCommit = CommitTyping();
        ClearFailure();
        if (rCommit)
            EXPECT_EQ(Text(), Joined(m));
        else
            EXPECT_EQ(Text(), textBatchStart);
        fFailed = fFailed || !rCommit;
        cFailed += fFailed;
        EXPECT_EQ(doc->editDepth, 0);
        EXPECT_FALSE(FTypingPending());
        // Every record left undoes.
        while (IUndoOf(doc.get()) > iUndoStart)
            ASSERT_TRUE(FUndo(doc.get()));
        EXPECT_EQ(Text(), "alpha|beta|gamma|");
        // A round without failure ends the loop only once n is past 60; the count below proves
        // that some round did fail.
        if (!fFailed && n > 60)
            break;
    }
    EXPECT_GT(cFailed, 0);
}

// A paste or a move under an allocation failure: done whole or not at all, in both documents.
TEST_F(EditFailureTest, AnAllocationFailureAtEveryStepOfAPasteOrMoveIsAllOrNothing)
{
    struct Case {
        const char* what;
        bool fSmart;
        std::function<bool(Doc* pdoc, Doc* pdocOther, Sw* psw)> run;
        std::string after;        // the destination's text after success
        std::string afterOther;   // the other document's text after success
    };
    // Both sources are built before any countdown and serve every round, as the cases paste from
    // them and never move text out.
    DocPtr srcLines = PdocFromLines({"        p", "            q", "        r"}, true);
    srcLines->flags |= fDocFinalEol;
    DocPtr srcBlock = PdocFromLines({"12", "345", "6"});
    srcBlock->flags |= fDocColumnBlock;
    std::vector<Case> cases = {
        {"smart paste of whole lines", true,
         [&](Doc*, Doc*, Sw* psw) {
             // The lines shift as a group to the indent of 4 around them: 8, 12 and 8 blanks
             // become 4, 8 and 4.
             SwSetSel(psw, 1, 0, 1, 0);
             return FPasteDocAtSel(srcLines.get(), &psw->sel);
         },
         "    a|    p|        q|    r|    b|", "o1|o2|"},
        {"column block past the end", false,
         [&](Doc*, Doc*, Sw* psw) {
             SwSetSel(psw, 1, 2, 1, 2);
             return FPasteDocAtSel(srcBlock.get(), &psw->sel);
         },
         "    a|  12  b|345|6|", "o1|o2|"},
        {"move within the document", false,
         [&](Doc* pdoc, Doc*, Sw*) {
             Sel sel{};
             sel.doc = pdoc;
             // Selects "a" and its line break. Removing them joins four blanks to "    b", and the
             // target (1, 5) counts in the text before that removal.
             SelSetPos(&sel, 0, 4, 1, 0);
             MoveSelArgs args{pdoc, 1, 5, true, &sel};
             return FMoveSelText(&args);
         },
         "        ba||", "o1|o2|"},
        {"move to another document", false,
         [&](Doc* pdoc, Doc* pdocOther, Sw*) {
             Sel sel{};
             // The same selection lands after the "o" of "o2", which splits into "oa" and "2".
             sel.doc = pdoc;
             SelSetPos(&sel, 0, 4, 1, 0);
             MoveSelArgs args{pdocOther, 1, 1, true, &sel};
             return FMoveSelText(&args);
         },
         "        b|", "o1|oa|2|"},
    };
    for (const Case& c : cases) {
        EditOpts().UseSmartPaste = c.fSmart;
        int cFailed = 0;
        for (int n = 0; n < 100; ++n) {
            SCOPED_TRACE(std::string(c.what) + " n=" + std::to_string(n));
            ASSERT_NE(Open({"    a", "    b"}), nullptr);
            // Made anew each round, because a successful move changes it.
            DocPtr other = PdocFromLines({"o1", "o2"});
            std::string before = Text();
            SetHeapFailCountdown(n, 1);
            bool fOk = c.run(doc.get(), other.get(), &sw);
            // Cleared before the texts are compared, since an operation that needs fewer than n
            // allocations leaves the countdown running.
            ClearFailure();
            if (fOk) {
                EXPECT_EQ(Text(), c.after);
                EXPECT_EQ(TextOf(other.get()), c.afterOther);
            } else {
                ++cFailed;
                EXPECT_EQ(Text(), before);
                EXPECT_EQ(TextOf(other.get()), "o1|o2|");
            }
            EXPECT_EQ(doc->editDepth, 0);
            EXPECT_EQ(other->editDepth, 0);
            // An early success does not end the rounds, as a later allocation may still fail.
            if (fOk && n > 40)
                break;
        }
        EXPECT_GT(cFailed, 0) << c.what;
    }
}

}  // namespace
