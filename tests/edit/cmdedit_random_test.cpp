// Random runs of the editing and movement commands through the run path, checked against a plain
// model of the lines and the caret; every change must undo to the text before it and redo again.
#include "editfixture.h"
#include "commands/cmd.h"
#include "commands/cmddoc.h"
#include "commands/cmdedit.h"
#include "doc/docedit.h"
#include "doc/docload.h"
#include "doc/docsave.h"
#include "testutil.h"
#include "doc/undo.h"
#include "shell/main.h"
#include "toolbox/codepage.h"
#include "toolbox/dlgalert.h"
#include "toolbox/erc.h"
#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

enum : int {
    cmdCursorLeft = 9, cmdCursorRight = 10, cmdBeginLine = 17, cmdTopOfFile = 18, cmdEndLine = 20,
    cmdBottomOfFile = 21, cmdUndo = 87, cmdRedo = 88, cmdJoin = 96, cmdIndentL = 97, cmdIndentR = 98,
    cmdDragUp = 436, cmdDragDown = 437, cmdUpper = 506, cmdLower = 507, cmdDeleteLine = 649, cmdUntab = 652,
    cmdTrim = 661, cmdComment = 841, cmdUncomment = 842, cmdDuplicate = 248, cmdWordLeft = 13, cmdWordRight = 14,
    cmdCursorUp = 7, cmdCursorDown = 8, cmdToggleCase = 508, cmdInsertLineAbove = 94,
};

std::string Joined(const Lines& m)
{
    std::string s;
    for (const std::string& l : m)
        s += l + "|";
    return s;
}

// Long lines as their lengths and ends, so that a failure stays readable.
std::string Brief(const Lines& m)
{
    std::string s;
    for (const std::string& l : m)
        s += l.size() <= 16 ? l + "|"
                            : l.substr(0, 6) + "..." + l.substr(l.size() - 6) + "(" + std::to_string(l.size()) + ")|";
    return s;
}

// A selection: (l1, i1) to (l2, i2), extended when it is no caret.
struct ModelSel {
    int32_t l1 = 0, i1 = 0, l2 = 0, i2 = 0;
    int ext = -1;        // the window's own word when the selection came from a command
    bool fEol = false;   // it ends at the end of its last line (index 4096), the line included
    bool Ext() const { return ext >= 0 ? ext != 0 : l1 != l2 || i1 != i2; }
    int32_t First(const Lines& m) const { return std::clamp<int32_t>(l1, 0, static_cast<int32_t>(m.size()) - 1); }
    // A selection ending at index 0 of a later line leaves that line out.
    int32_t Last(const Lines& m) const
    {
        int32_t ln = l2 > l1 && i2 == 0 && !fEol ? l2 - 1 : l2;
        return std::clamp<int32_t>(ln, 0, static_cast<int32_t>(m.size()) - 1);
    }
};

// The model's result of an editing command: false when the command has no exact model here.
// *pfFail is set when the command must fail and leave the lines as they were.
bool FApplyModel(int icmd, Lines& m, const ModelSel& s, bool* pfFail)
{
    *pfFail = false;
    if (m.empty())
        return false;
    const int32_t cln = static_cast<int32_t>(m.size());
    int32_t a = s.First(m), b = s.Last(m);
    Lines r = m;
    auto tooLong = [&](size_t cch) { return cch > 4092; };
    switch (icmd) {
    case cmdComment:
        for (int32_t ln = a; ln <= (s.Ext() ? b : a); ++ln) {
            if (tooLong(r[ln].size() + 2)) {
                *pfFail = true;
                return true;
            }
            r[ln] = "//" + r[ln];
        }
        break;
    case cmdUncomment:
        for (int32_t ln = a; ln <= (s.Ext() ? b : a); ++ln) {
            size_t i = r[ln].find_first_not_of(" \t");
            if (i != std::string::npos && r[ln].compare(i, 2, "//") == 0)
                r[ln].erase(i, 2);
        }
        break;
    case cmdIndentR:
        for (int32_t ln = a; ln <= b; ++ln) {
            if (r[ln].empty() || r[ln][0] == '#')
                continue;
            if (tooLong(r[ln].size() + 4)) {
                *pfFail = true;
                return true;
            }
            r[ln] = "    " + r[ln];
        }
        break;
    case cmdIndentL:
        for (int32_t ln = a; ln <= b; ++ln) {
            std::string& l = r[ln];
            if (!l.empty() && l[0] == '\t') {
                l.erase(0, 1);
            } else {
                size_t n = 0;
                while (n < 4 && n < l.size() && l[n] == ' ')
                    ++n;
                l.erase(0, n);
            }
        }
        break;
    case cmdDeleteLine:
        // Every line deleted leaves a document without lines, as an empty file loads.
        r.erase(r.begin() + a, r.begin() + b + 1);
        break;
    case cmdTrim:
        for (std::string& l : r)
            while (!l.empty() && FBlank(l.back()))
                l.pop_back();
        break;
    case cmdDragUp:
        if (a == 0) {
            *pfFail = true;
            return true;
        }
        std::rotate(r.begin() + a - 1, r.begin() + a, r.begin() + b + 1);
        break;
    case cmdDragDown:
        if (b + 1 >= cln) {
            *pfFail = true;
            return true;
        }
        std::rotate(r.begin() + a, r.begin() + b + 1, r.begin() + b + 2);
        break;
    case cmdJoin:
        if (!FModelJoinLines(r, a, b)) {
            *pfFail = true;
            return true;
        }
        break;
    case cmdUpper:
    case cmdLower:
        if (!s.Ext())
            return false;
        for (int32_t ln = s.l1; ln <= s.l2 && ln < cln; ++ln) {
            size_t from = ln == s.l1 ? static_cast<size_t>(s.i1) : 0;
            size_t to = ln == s.l2 ? static_cast<size_t>(s.i2) : r[ln].size();
            for (size_t i = from; i < to && i < r[ln].size(); ++i) {
                unsigned char ch = static_cast<unsigned char>(r[ln][i]);
                if (ch < 0x80)
                    r[ln][i] = static_cast<char>(icmd == cmdUpper ? toupper(ch) : tolower(ch));
            }
        }
        break;
    case cmdUntab: {
        if (s.Ext() && !(s.i1 == 0))
            return false;   // a part line: the walk's split is the selection layer's
        for (int32_t ln = a; ln <= (s.Ext() ? b : a); ++ln) {
            size_t from =
                s.Ext() ? 0 : static_cast<size_t>(std::min<int32_t>(s.i1, static_cast<int32_t>(r[ln].size())));
            std::string out = r[ln].substr(0, from);
            int col = 0;
            for (size_t i = 0; i < from; ++i)
                col = r[ln][i] == '\t' ? (col / 4 + 1) * 4 : col + 1;
            for (size_t i = from; i < r[ln].size(); ++i) {
                if (r[ln][i] == '\t') {
                    int next = (col / 4 + 1) * 4;
                    out.append(static_cast<size_t>(next - col), ' ');
                    col = next;
                } else {
                    out += r[ln][i];
                    ++col;
                }
            }
            if (!tooLong(out.size()))
                r[ln] = out;
        }
        break;
    }
    default:
        return false;
    }
    m = r;
    return true;
}

// The start of the UTF-8 character that ends at ich (ich > 0).
int IchPrevChar(const std::string& l, int ich)
{
    int i = ich - 1;
    while (i > 0 && (static_cast<unsigned char>(l[static_cast<size_t>(i)]) & 0xC0) == 0x80)
        --i;
    return i;
}

int IchNextChar(const std::string& l, int ich)
{
    int i = ich + 1;
    while (i < static_cast<int>(l.size()) && (static_cast<unsigned char>(l[static_cast<size_t>(i)]) & 0xC0) == 0x80)
        ++i;
    return i;
}

class EditRandomTest : public EditCmdFixture {
protected:
    void SetUp() override
    {
        EditCmdFixture::SetUp();
        dt.ExpandTabs = 1;
        dt.IndentWidth = 4;
        dt.TabWidth = 4;
        dt.AutoIndentMode = 0;
        EditOpts().IndentPreprocStatments = 0;
    }
    Lines Model()
    {
        Lines m;
        for (int32_t ln = 0; ln < doc->cln; ++ln)
            m.push_back(LineOf(doc.get(), ln));
        return m;
    }
};

// The documents the runs start from: several lines, one line without a final line end, the one
// empty line of an empty document, and lines with tabs, comments, "#" lines and characters of
// two and four bytes.
TEST_F(EditRandomTest, RandomEditingAndMovementAgreeWithAPlainModelAndUndoToEachStep)
{
    const std::vector<std::pair<Lines, bool>> starts = {
        {{"int a;", "  // b", "\tc\td", "", "#if X", "e  ", "f \xC3\xA9 g"}, true},
        {{"only line"}, false},
        {{""}, false},
        {{"\xF0\x9F\x98\x80x\t\xF0\x9F\x98\x80", " \t ", "//x", "y"}, false},
        {{std::string(4088, 'x') + "  ", "\t" + std::string(4091, 'y'), "z", "  // w"}, false},
    };
    const int rgcmd[] = {cmdComment, cmdUncomment, cmdIndentR, cmdIndentL, cmdDeleteLine, cmdTrim, cmdDragUp,
                         cmdDragDown, cmdJoin, cmdUpper, cmdLower, cmdUntab, cmdDuplicate, cmdToggleCase,
                         cmdCursorLeft, cmdCursorRight, cmdBeginLine, cmdEndLine, cmdTopOfFile, cmdBottomOfFile,
                         cmdWordLeft, cmdWordRight, cmdCursorUp, cmdCursorDown, cmdUndo, cmdUndo, cmdRedo,
                         651, 80, 16, 92, 94, 95, 137, 101, 102, 255, 90, 29, 30, 28, 93, 489, 490, 438, 439,
                         44, 128, 130, 253, 254, 68, 145, 146, 147, 148, 292, 313, 314, 315, 131, 129};
    std::mt19937 rng(60);
    for (int run = 0; run < 300; ++run) {
        const auto& [linesStart, fEol] = starts[static_cast<size_t>(run) % starts.size()];
        ASSERT_NE(Open(linesStart, ilangTestC, fEol), nullptr);
        pdocCurrent = doc.get();
        Lines m = Model();
        ASSERT_EQ(m, linesStart);
        // The texts undo goes back through, and those redo goes forward through again.
        std::vector<std::string> undo, redo;
        bool fDragging = false;
        std::string done;   // the commands so far and their results
        for (int step = 0; step < 60; ++step) {
            int icmd = rgcmd[rng() % std::size(rgcmd)];
            // The fixture's document was made by an edit: undo goes no further back than the run.
            if (icmd == cmdUndo && undo.empty())
                icmd = cmdRedo;
            ModelSel s;
            if (m.empty())
                m.push_back("");   // the selection of a document without lines is at (0, 0)
            int32_t cln = static_cast<int32_t>(m.size());
            // A caret, a selection inside the text, or one up to the document's very end.
            s.l1 = static_cast<int32_t>(rng() % cln);
            s.i1 = static_cast<int32_t>(rng() % (m[s.l1].size() + 1));
            switch (rng() % 4) {
            case 0:
                s.l2 = s.l1;
                s.i2 = s.i1;
                break;
            case 1:
                s.l2 = s.l1 + static_cast<int32_t>(rng() % (cln - s.l1));
                s.i2 = static_cast<int32_t>(rng() % (m[s.l2].size() + 1));
                if (s.l2 == s.l1 && s.i2 < s.i1)
                    std::swap(s.i1, s.i2);
                break;
            case 2:
                s.i1 = 0;
                s.l2 = cln - 1;
                s.i2 = static_cast<int32_t>(m[s.l2].size());
                break;
            default:
                s.i1 = 0;
                s.l2 = std::min(cln - 1, s.l1 + 1);
                s.i2 = s.l2 > s.l1 ? 0 : static_cast<int32_t>(m[s.l2].size());
                break;
            }
            // Keep the selection's ends on whole characters.
            auto snap = [&](int32_t ln, int32_t& ich) {
                while (ich > 0 && ich < static_cast<int32_t>(m[ln].size()) &&
                       (static_cast<unsigned char>(m[ln][static_cast<size_t>(ich)]) & 0xC0) == 0x80)
                    --ich;
            };
            snap(s.l1, s.i1);
            snap(s.l2, s.i2);
            bool fDrag = FIsDragLineCmd(icmd);
            // A drag sequence keeps its own selection (a new one set by hand would be a click), and
            // every third step works on the selection the last command left.
            bool fKeep = (fDrag && fDragging) || (rng() % 3 == 0 && !(sw.sel.flags & fSelRect) &&
                                                  sw.sel.lnLast < cln && sw.sel.lnFirst >= 0);
            if (!fKeep) {
                SwSetSel(&sw, s.l1, s.i1, s.l2, s.i2);
            } else {
                s.l1 = sw.sel.lnFirst;
                s.i1 = sw.sel.ichFirst;
                s.l2 = sw.sel.lnLast;
                s.i2 = std::min<int32_t>(sw.sel.ichLim,
                                         static_cast<int32_t>(m[std::min(sw.sel.lnLast, cln - 1)].size()));
                s.i1 = std::min<int32_t>(s.i1, static_cast<int32_t>(m[s.l1].size()));
                s.ext = sw.sel.fExtended ? 1 : 0;
                s.fEol = sw.sel.ichLim > static_cast<int32_t>(m[std::min(sw.sel.lnLast, cln - 1)].size());
            }
            std::string trace = "run " + std::to_string(run) + " step " + std::to_string(step) + " cmd " +
                                std::to_string(icmd) + " sel " + std::to_string(s.l1) + "," + std::to_string(s.i1) +
                                "-" + std::to_string(s.l2) + "," + std::to_string(s.i2) + " text " + Brief(m) +
                                " after " + done;
            SCOPED_TRACE(trace);
            m = Model();
            std::string before = Joined(m);
            Lines want = m;
            bool fFail = false;
            bool fModel = FApplyModel(icmd, want, s, &fFail);
            int iUndoWas = IUndoOf(doc.get());
            int r = Run(icmd);
            Lines got = Model();
            done += std::to_string(icmd) + "=" + std::to_string(r) + "/u" + std::to_string(IUndoOf(doc.get())) + "[" +
                    std::to_string(sw.sel.lnFirst) + "," + std::to_string(sw.sel.ichFirst) + "-" +
                    std::to_string(sw.sel.lnLast) + "," + std::to_string(sw.sel.ichLim) + "] ";
            for (const std::string& l : got)
                ASSERT_LE(l.size(), 4092u);
            if (icmd == cmdUndo || icmd == cmdRedo) {
                EndDragLineSequence();
                fDragging = false;
                auto& from = icmd == cmdUndo ? undo : redo;
                auto& to = icmd == cmdUndo ? redo : undo;
                if (from.empty()) {
                    ASSERT_EQ(Joined(got), before) << "nothing to undo or redo";
                } else {
                    ASSERT_EQ(Joined(got), from.back());
                    to.push_back(before);
                    from.pop_back();
                }
                m = got;
                continue;
            }
            if (fModel) {
                if (fFail) {
                    ASSERT_NE(r, 0);
                    ASSERT_EQ(Joined(got), before);
                } else {
                    ASSERT_EQ(Joined(got), Joined(want)) << "result " << r;
                }
            }
            if (!fDrag && fDragging)
                fDragging = false;   // the run path ended the sequence before this command
            // Undo follows the records: a change always makes one (a drag sequence one for all),
            // and an edit that changes nothing may leave one that undoes to the same text.
            int iUndoNow = IUndoOf(doc.get());
            if (!(fDrag && fDragging)) {
                if (Joined(got) != before) {
                    ASSERT_EQ(iUndoNow, iUndoWas + 1) << "a change without its own undo step";
                }
                if (iUndoNow > iUndoWas) {
                    undo.push_back(before);
                    redo.clear();
                }
            }
            if (fDrag && r == 0)
                fDragging = true;
            // Only an open drag sequence keeps an edit open.
            ASSERT_EQ(doc->editDepth > 0, fDragging && FDragLineSequenceOpen());
            // Movement: the caret lands on a whole character, inside the text.
            const Sel& sel = sw.sel;
            ASSERT_GE(sel.lnFirst, 0);
            ASSERT_LT(sel.lnLast, std::max(1, doc->cln));
            // An extended selection's end may take in its line's end (two bytes past the text).
            if (!got.empty() && !(sel.flags & fSelRect) && sel.ichLim != ichCarEol) {
                ASSERT_LE(sel.ichLim, static_cast<int32_t>(got[static_cast<size_t>(sel.lnLast)].size()) +
                                          (sel.fExtended ? 2 : 0))
                    << "the selection ends past its line";
            }
            if (!sel.fExtended && !got.empty()) {
                const std::string& l = got[static_cast<size_t>(sel.lnFirst)];
                ASSERT_LE(sel.ichFirst, static_cast<int32_t>(l.size()));
                if (sel.ichFirst < static_cast<int32_t>(l.size())) {
                    ASSERT_NE(static_cast<unsigned char>(l[static_cast<size_t>(sel.ichFirst)]) & 0xC0, 0x80);
                }
            }
            if (got.empty() || m.empty()) {
                m = got;
                continue;
            }
            if (!s.Ext() && (icmd == cmdCursorLeft || icmd == cmdCursorRight)) {
                int32_t ln = s.l1, ich = s.i1;
                if (icmd == cmdCursorLeft) {
                    if (ich > 0)
                        ich = IchPrevChar(m[ln], ich);
                    else if (ln > 0)
                        ich = static_cast<int32_t>(m[--ln].size());
                } else {
                    if (ich < static_cast<int32_t>(m[ln].size()))
                        ich = IchNextChar(m[ln], ich);
                    else if (ln + 1 < cln) {
                        ++ln;
                        ich = 0;
                    }
                }
                EXPECT_EQ(std::to_string(sel.lnFirst) + "," + std::to_string(sel.ichFirst),
                          std::to_string(ln) + "," + std::to_string(ich));
                EXPECT_EQ(r, ln == s.l1 && ich == s.i1 ? 1 : 0);
            }
            // Where a move from a selection over a line end starts is the selection layer's.
            if (icmd == cmdBeginLine && !s.fEol) {
                EXPECT_EQ(std::to_string(sel.lnFirst) + "," + std::to_string(sel.ichFirst),
                          std::to_string(s.l1) + ",0");
            }
            if (icmd == cmdEndLine && !s.fEol) {
                EXPECT_EQ(std::to_string(sel.lnFirst) + "," + std::to_string(sel.ichFirst),
                          std::to_string(s.l2) + "," + std::to_string(m[s.l2].size()));
            }
            m = got;
        }
        EndDragLineSequence();
        // Everything left undoes back to the start.
        while (!undo.empty()) {
            EXPECT_EQ(Run(cmdUndo), 0);
            ASSERT_EQ(Joined(Model()), undo.back());
            undo.pop_back();
        }
        EXPECT_EQ(Joined(Model()), Joined(linesStart));
        EXPECT_EQ(doc->editDepth, 0);
    }
}

}  // namespace

namespace {

// An allocation failure at each allocation of a command: the lines are as they were or fully
// changed, no edit stays open, and one undo takes a change back whole.
TEST_F(EditRandomTest, AnAllocationFailureAtEveryAllocationOfACommandIsAllOrNothing)
{
    struct Case {
        int icmd;
        int32_t l1, i1, l2, i2;
        const char* after;
    } cases[] = {
        {cmdComment, 0, 0, 2, 1, "//int a;|//  // b|//\tc\td||e  |"},
        {cmdUncomment, 0, 0, 2, 1, "int a;|   b|\tc\td||e  |"},
        {cmdIndentR, 0, 0, 4, 1, "    int a;|      // b|    \tc\td||    e  |"},
        {cmdIndentL, 1, 0, 2, 1, "int a;|// b|c\td||e  |"},
        {cmdJoin, 0, 0, 2, 1, "int a; // b c\td||e  |"},
        {cmdDuplicate, 0, 0, 2, 0, "int a;|  // b|int a;|  // b|\tc\td||e  |"},
        {cmdDragDown, 0, 0, 1, 2, "\tc\td|int a;|  // b||e  |"},
        {cmdDragUp, 2, 0, 2, 0, "int a;|\tc\td|  // b||e  |"},
        {cmdDeleteLine, 1, 0, 3, 0, "int a;||e  |"},
        {cmdUntab, 2, 0, 2, 4, "int a;|  // b|    c   d||e  |"},
        {cmdTrim, 0, 0, 0, 0, "int a;|  // b|\tc\td||e|"},
        {cmdUpper, 0, 0, 2, 2, "INT A;|  // B|\tC\td||e  |"},
        {cmdInsertLineAbove, 1, 0, 1, 0, "int a;||  // b|\tc\td||e  |"},
    };
    const Lines start = {"int a;", "  // b", "\tc\td", "", "e  "};
    int cCmdsFailing = 0;
    for (const Case& c : cases) {
        int cFailed = 0;
        for (int n = 0; n < 80; ++n) {
            SCOPED_TRACE("cmd " + std::to_string(c.icmd) + " n=" + std::to_string(n));
            ASSERT_NE(Open(start, ilangTestC), nullptr);
            pdocCurrent = doc.get();
            SwSetSel(&sw, c.l1, c.i1, c.l2, c.i2);
            std::string before = Text();
            int iUndo = IUndoOf(doc.get());
            SetHeapFailCountdown(n, 1);
            int r = Run(c.icmd);
            EndDragLineSequence();
            SetHeapFailCountdown(0, 0);
            FHeapReserve();
            ClearEditError();
            ErcClear();
            std::string after = Text();
            EXPECT_EQ(doc->editDepth, 0);
            if (after == before) {
                ++cFailed;
                EXPECT_NE(r, 0) << "a command that changed nothing said it was done";
                EXPECT_EQ(IUndoOf(doc.get()), iUndo) << "an undo record for no change";
                continue;
            }
            ASSERT_EQ(after, c.after) << "result " << r;
            EXPECT_EQ(IUndoOf(doc.get()), iUndo + 1);
            EXPECT_TRUE(FUndo(doc.get()));
            EXPECT_EQ(Text(), before);
            EXPECT_TRUE(FRedo(doc.get()));
            EXPECT_EQ(Text(), c.after);
        }
        if (cFailed > 0)
            ++cCmdsFailing;
    }
    // Most line commands allocate nothing from the heap; those that do were failed at each step.
    EXPECT_GT(cCmdsFailing, 0);
}

}  // namespace

namespace {


// Lines at and around the 4,092-byte limit, NUL bytes and characters of four bytes: a command
// changes a line whole or leaves it as it was, and never passes the limit.
TEST_F(EditRandomTest, LinesAtTheLimitAreChangedWholeOrLeftAsTheyWere)
{
    const std::string x4088(4088, 'x'), x4090(4090, 'x'), x4091(4091, 'x'), x4092(4092, 'x');
    const std::string nul("a\0b\tc", 5);
    const std::string emoji = "\xF0\x9F\x98\x80";
    struct Case {
        const char* what;
        int icmd;
        Lines lines;
        int32_t l1, i1, l2, i2;
        Lines after;   // empty: as it was
        bool fOk;
    } cases[] = {
        {"indent fits exactly", cmdIndentR, {x4088}, 0, 0, 0, 0, {"    " + x4088}, true},
        {"indent would pass the limit", cmdIndentR, {x4090, "y"}, 0, 0, 1, 1, {}, false},
        {"comment fits exactly", cmdComment, {x4090}, 0, 0, 0, 0, {"//" + x4090}, true},
        {"comment would pass the limit", cmdComment, {"y", x4091}, 0, 0, 1, 1, {}, false},
        {"duplicate would pass the limit", cmdDuplicate, {x4090}, 0, 0, 0, 3, {}, false},
        {"join to exactly the limit", cmdJoin, {std::string(2046, 'a'), std::string(2045, 'b')}, 0, 0, 0, 0,
         {std::string(2046, 'a') + " " + std::string(2045, 'b')}, true},
        {"join past the limit", cmdJoin, {std::string(2046, 'a'), std::string(2046, 'b')}, 0, 0, 0, 0, {}, false},
        {"uppercase of a full line", cmdUpper, {x4092}, 0, 0, 0, 4092, {std::string(4092, 'X')}, true},
        {"untab to exactly the limit", cmdUntab, {x4090 + "\t"}, 0, 0, 0, 4091, {x4090 + "  "}, true},
        {"untab past the limit", cmdUntab, {std::string(4089, 'x') + "\t\t"}, 0, 0, 0, 4091, {}, true},
        {"drag a full line", cmdDragUp, {"a", x4092}, 1, 0, 1, 0, {x4092, "a"}, true},
        {"NUL kept by comment", cmdComment, {nul}, 0, 0, 0, 0, {"//" + nul}, true},
        {"NUL kept by untab", cmdUntab, {nul}, 0, 0, 0, 5, {std::string("a\0b c", 5)}, true},
        {"NUL kept by uppercase", cmdUpper, {nul}, 0, 0, 0, 5, {std::string("A\0B\tC", 5)}, true},
        {"NUL kept by duplicate", cmdDuplicate, {nul}, 0, 0, 0, 5, {nul + nul}, true},
        {"four-byte characters kept by case", cmdToggleCase, {emoji + "aB" + emoji}, 0, 0, 0, 10,
         {emoji + "Ab" + emoji}, true},
        {"four-byte characters move whole", cmdCursorLeft, {"a" + emoji}, 0, 5, 0, 5, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // NUL bytes cannot come through the fixture's text: the lines are put in one by one.
        ASSERT_NE(Open(Lines(c.lines.size(), "-"), ilangTestC), nullptr);
        ASSERT_TRUE(FDocBeginEdit(doc.get()));
        for (size_t i = 0; i < c.lines.size(); ++i) {
            Sln sln;
            memcpy(sln.rgch, c.lines[i].data(), c.lines[i].size());
            SetSlnCch(&sln, static_cast<int>(c.lines[i].size()));
            ASSERT_TRUE(FDocReplaceLine(doc.get(), static_cast<int32_t>(i), &sln));
        }
        ASSERT_TRUE(FDocEndEdit(doc.get()));
        ASSERT_EQ(Brief(Model()), Brief(c.lines));
        pdocCurrent = doc.get();
        SwSetSel(&sw, c.l1, c.i1, c.l2, c.i2);
        int r = Run(c.icmd);
        EndDragLineSequence();
        EXPECT_EQ(r == 0, c.fOk) << r;
        EXPECT_EQ(Brief(Model()), Brief(c.after.empty() ? c.lines : c.after));
        EXPECT_EQ(doc->editDepth, 0);
        if (c.icmd == cmdCursorLeft) {
            EXPECT_EQ(CaretAt(), "0,1");
        }
    }
    // A character by its code goes in whole or not at all; a paste never joins a line of 4,092
    // bytes or more.
    for (auto [cch, szCode, fOk] : {std::tuple{10, "65", true}, {4090, "65", true}, {4091, "65", false},
                                   {4092, "65", false}, {4089, "233", true}, {4090, "233", false}}) {
        SCOPED_TRACE(std::to_string(cch) + " " + szCode);
        ASSERT_NE(Open({std::string(static_cast<size_t>(cch), 'x')}), nullptr);
        doc->codePage = cpUtf8;
        pdocCurrent = doc.get();
        SwSetSel(&sw, 0, 1, 0, 1);
        EXPECT_EQ(InsertCharCode(szCode, 10) == 0, fOk);
        EXPECT_EQ(LineOf(doc.get(), 0).size(), static_cast<size_t>(cch) + (fOk ? (szCode[1] == '5' ? 1 : 2) : 0));
        EXPECT_EQ(doc->editDepth, 0);
    }
}

}  // namespace

namespace {

// Lines that a command shortens under the selection: an end that stood in the text stays in it,
// one over the line end still takes it in.
TEST_F(EditRandomTest, TrimAndConversionsKeepTheSelectionInsideItsLines)
{
    struct Case {
        int icmd;
        Lines lines;
        int32_t l1, i1, l2, i2;
        const char* selAfter;
    } cases[] = {
        {cmdTrim, {"e  ", "x"}, 0, 3, 0, 3, "0,1-0,1"},
        {cmdTrim, {"ab  ", "x"}, 0, 1, 0, 3, "0,1-0,2"},
        {cmdTrim, {"ab  ", "x  "}, 0, 1, 1, 3, "0,1-1,1"},
        {cmdTrim, {"ab  ", "x"}, 0, 0, 0, ichCarEol, "0,0-0,4096"},
        {651, {"        a", "x"}, 0, 2, 0, 9, "0,2-0,5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.icmd) + " " + c.selAfter);
        ASSERT_NE(Open(c.lines, ilangTestC), nullptr);
        pdocCurrent = doc.get();
        SwSetSel(&sw, c.l1, c.i1, c.l2, c.i2);
        EXPECT_EQ(Run(c.icmd), 0);
        EXPECT_EQ(std::to_string(sw.sel.lnFirst) + "," + std::to_string(sw.sel.ichFirst) + "-" +
                      std::to_string(sw.sel.lnLast) + "," + std::to_string(sw.sel.ichLim),
                  c.selAfter);
    }
}

}  // namespace

namespace {

// Files of CR-only, LF-only and CR LF line ends, and CR LF with lone LFs: the commands see their
// lines, and the file saved holds the changed lines.
TEST_F(EditRandomTest, LineEndsOfEveryKindAreLinesToTheCommands)
{
    TempDir dir;
    for (const char* sz : {"a\rb\r  c\rd\r", "a\nb\n  c\nd\n", "a\r\nb\r\n  c\r\nd\r\n", "a\r\nb\n  c\r\nd\n"}) {
        SCOPED_TRACE(sz);
        std::string path = dir.Make("ends.c", sz);
        CommitTyping();
        SwRemoveWindow(&sw);
        doc.reset(PdocOpen(path.c_str(), -1, true));
        ASSERT_TRUE(doc);
        doc->ilang = ilangTestC;
        doc->lang = PlangOfIlang(ilangTestC);
        Show();
        pdocCurrent = doc.get();
        ASSERT_EQ(Text(), "a|b|  c|d|");
        SwSetSel(&sw, 0, 0, 3, 1);
        EXPECT_EQ(Run(cmdComment), 0);
        SwSetSel(&sw, 1, 0, 1, 0);
        EXPECT_EQ(Run(cmdDragDown), 0);
        EndDragLineSequence();
        SwSetSel(&sw, 0, 0, 0, 0);
        EXPECT_EQ(Run(cmdJoin), 0);
        EXPECT_EQ(Text(), "//a //  c|//b|//d|");
        ASSERT_TRUE(FDocSave(doc.get(), path.c_str(), 0, false));
        std::string saved;
        ASSERT_TRUE(FReadWholeFile(path, &saved));
        std::string lines;
        for (size_t i = 0; i < saved.size(); ++i) {
            if (saved[i] == '\r' && i + 1 < saved.size() && saved[i + 1] == '\n')
                continue;
            lines += saved[i] == '\r' ? '\n' : saved[i];
        }
        EXPECT_EQ(lines, "//a //  c\n//b\n//d\n");
        SwRemoveWindow(&sw);
        doc.reset();
    }
}

}  // namespace

namespace {

// Duplicate of whole lines at the document's end, with and without a final line end: the lines
// come again below themselves, the text unchanged.
TEST_F(EditRandomTest, DuplicateOfWholeLinesAtTheDocumentsEnd)
{
    struct Case {
        Lines lines;
        bool fEol;
        int selectCmd;   // 130 Select Line, 44 Select All
        int32_t ln, lnTo;
        const char* after;
    } cases[] = {
        {{"x", "y"}, false, 130, 1, 1, "x|y|y|"},
        {{"x", "y"}, true, 130, 1, 1, "x|y|y|"},
        {{"x", "y"}, false, 130, 0, 0, "x|x|y|"},
        {{"x", "y"}, false, 130, 0, 1, "x|y|x|y|"},
        {{"x", "y"}, true, 130, 0, 1, "x|y|x|y|"},
        {{"  x", "y"}, false, 44, 0, 0, "  x|y  x|y|"},
        {{"only"}, false, 130, 0, 0, "only|only|"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.after) + (c.fEol ? " with a final line end" : ""));
        ASSERT_NE(Open(c.lines, ilangTestC, c.fEol), nullptr);
        pdocCurrent = doc.get();
        SwSetSel(&sw, c.ln, 0, c.lnTo, c.lnTo > c.ln ? 1 : 0);
        std::string before = Text();
        bool fEolBefore = (doc->flags & fDocFinalEol) != 0;
        EXPECT_EQ(Run(c.selectCmd), 0);
        EXPECT_EQ(Run(cmdDuplicate), 0);
        EXPECT_EQ((doc->flags & fDocFinalEol) != 0, fEolBefore);
        std::string text = Text();
        EXPECT_EQ(Run(cmdUndo), 0);
        EXPECT_EQ(Text(), before);
        EXPECT_EQ((doc->flags & fDocFinalEol) != 0, fEolBefore);
        // A final empty line is the document's final line end.
        if (c.fEol && text.size() >= 2 && text.compare(text.size() - 2, 2, "||") == 0)
            text.pop_back();
        EXPECT_EQ(text, c.after);
    }
}

}  // namespace

namespace {

// Cut Line takes a whole line, its line end too, wherever it stands; Paste Line puts it back.
TEST_F(EditRandomTest, CutLineTakesTheWholeLineAndPasteLinePutsItBack)
{
    for (bool fEol : {false, true}) {
        for (int32_t ln = 0; ln < 3; ++ln) {
            SCOPED_TRACE(std::to_string(ln) + (fEol ? " with a final line end" : ""));
            ASSERT_NE(Open({"a", "bb", "c"}, ilangTestC, fEol), nullptr);
            pdocCurrent = doc.get();
            SwSetSel(&sw, ln, 1, ln, 1);
            EXPECT_EQ(Run(16), 0);
            Lines want = {"a", "bb", "c"};
            want.erase(want.begin() + ln);
            EXPECT_EQ(Model(), want);
            EXPECT_EQ(LineOf(clip.get(), 0), std::string(ln == 1 ? "bb" : ln == 0 ? "a" : "c"));
            if (ln < 2) {
                SwSetSel(&sw, ln, 0, ln, 0);
                EXPECT_EQ(Run(101), 0);
                EXPECT_EQ(Model(), (Lines{"a", "bb", "c"}));
            }
            EXPECT_EQ((doc->flags & fDocFinalEol) != 0, fEol);
        }
    }
}

}  // namespace

namespace {

// A read-only document refuses every editing command: 1, the text as it was, no edit left open,
// and no undo step.
TEST_F(EditRandomTest, AReadOnlyDocumentRefusesEveryEditingCommand)
{
    FileOpts().EditReadOnly = 0;
    const std::initializer_list<int> rgcmd = {cmdComment, cmdUncomment, cmdIndentR, cmdIndentL, cmdJoin, cmdDuplicate,
                                              cmdDragUp, cmdDragDown, 438, 439, cmdDeleteLine, cmdUntab, 651, cmdTrim,
                                              cmdUpper, cmdLower, cmdToggleCase, 94, 95, 137, 16, 90, 92, 101, 28, 29,
                                              30, 93, 80, 846};
    for (int icmd : rgcmd) {
        SCOPED_TRACE(icmd);
        ASSERT_NE(Open({"  // a\tb  ", "c", "d  "}, ilangTestC), nullptr);
        pdocCurrent = doc.get();
        doc->flags |= fDocReadOnly;
        SwSetSel(&sw, 1, 1, 2, 1);
        std::string before = Text();
        int iUndo = IUndoOf(doc.get());
        EXPECT_NE(Run(icmd), 0);
        EndDragLineSequence();
        ClearEditError();
        EXPECT_EQ(Text(), before);
        EXPECT_EQ(doc->editDepth, 0);
        EXPECT_EQ(IUndoOf(doc.get()), iUndo);
        doc->flags &= ~fDocReadOnly;
    }
}

}  // namespace

namespace {

// A document closed while a drag-line sequence holds its edit open (its window's close box, a
// request from another program): the sequence ends with it and no edit stays counted.
TEST_F(EditRandomTest, ADocumentFreedDuringADragSequenceLeavesNoEditOpen)
{
    ASSERT_NE(Open({"a", "b", "c"}, ilangTestC), nullptr);
    pdocCurrent = doc.get();
    SwSetSel(&sw, 2, 0, 2, 0);
    ASSERT_EQ(Run(cmdDragUp), 0);
    ASSERT_TRUE(FDragLineSequenceOpen());
    ASSERT_GT(EditDepthAll(), 0);
    SwRemoveWindow(&sw);
    pdocCurrent = nullptr;
    doc.reset();
    EXPECT_FALSE(FDragLineSequenceOpen());
    EXPECT_EQ(EditDepthAll(), 0);
    EXPECT_EQ(DocEditedNow(), nullptr);
    EndDragLineSequence();
    EXPECT_EQ(EditDepthAll(), 0);
}

}  // namespace

namespace {

// A document without lines (every line deleted, or an empty file): every editing, movement and
// selection command leaves the selection at (0, 0) or on real text, and no edit open.
TEST_F(EditRandomTest, EveryCommandOnADocumentWithoutLines)
{
    const std::initializer_list<int> rgcmd = {
        cmdComment, cmdUncomment, cmdIndentR, cmdIndentL, cmdJoin, cmdDuplicate, cmdDragUp, cmdDragDown, 438, 439,
        cmdDeleteLine, cmdUntab, 651, cmdTrim, cmdUpper, cmdLower, cmdToggleCase, 94, 95, 137, 16, 90, 91, 92, 101,
        102, 255, 28, 29, 30, 93, 80, 846, 7, 8, 9, 10, 11, 12, 13, 14, 17, 18, 19, 20, 21, 22, 25, 26, 35, 36, 37,
        38, 39, 40, 44, 50, 51, 68, 128, 129, 130, 131, 145, 146, 147, 148, 149, 160, 253, 254, 292, 313, 314, 315,
        361, 362, 486, 487, 489, 490, 778, 801, 802, cmdUndo, cmdRedo};
    for (int icmd : rgcmd) {
        SCOPED_TRACE(icmd);
        ASSERT_NE(Open({"x"}, ilangTestC), nullptr);
        pdocCurrent = doc.get();
        SwSetSel(&sw, 0, 0, 0, 0);
        ASSERT_EQ(Run(cmdDeleteLine), 0);
        ASSERT_EQ(doc->cln, 0);
        Run(icmd);
        EndDragLineSequence();
        EXPECT_EQ(doc->editDepth, 0);
        const Sel& sel = sw.sel;
        EXPECT_GE(sel.lnFirst, 0);
        EXPECT_GE(sel.ichFirst, 0);
        EXPECT_GE(sel.ichLim, 0);
        EXPECT_LE(sel.lnLast, std::max(0, doc->cln - 1));
        if (doc->cln == 0) {
            EXPECT_EQ(sel.lnLast, 0);
            EXPECT_EQ(sel.ichFirst, 0);
            EXPECT_TRUE(sel.ichLim == 0 || sel.ichLim == ichCarEol) << sel.ichLim;
        }
        for (int32_t ln = 0; ln < doc->cln; ++ln)
            EXPECT_LE(LineOf(doc.get(), ln).size(), 4092u);
    }
}

}  // namespace

namespace {

std::vector<std::string> Words(const Lines& m)
{
    std::vector<std::string> words;
    for (const std::string& l : m) {
        size_t i = 0;
        while (i < l.size()) {
            while (i < l.size() && FBlank(l[i]))
                ++i;
            size_t j = i;
            while (j < l.size() && !FBlank(l[j]))
                ++j;
            if (j > i)
                words.push_back(l.substr(i, j - i));
            i = j;
        }
    }
    return words;
}

// Reform Paragraph on random paragraphs: the words and their order stay, every line fits the
// margin unless one word alone is wider, the blank lines around stay, and one undo goes back.
TEST_F(EditRandomTest, ReformParagraphKeepsTheWordsAndFitsTheMargin)
{
    dt.MarginWidth = 20;
    std::mt19937 rng(80);
    for (int run = 0; run < 60; ++run) {
        Lines para;
        int cLines = 1 + static_cast<int>(rng() % 6);
        for (int i = 0; i < cLines; ++i) {
            std::string l;
            int cWords = 1 + static_cast<int>(rng() % 8);
            for (int w = 0; w < cWords; ++w) {
                if (!l.empty())
                    l += std::string(1 + rng() % 2, ' ');
                l += std::string(1 + rng() % (run % 7 == 0 ? 30 : 9), static_cast<char>('a' + rng() % 26));
            }
            para.push_back(l);
        }
        Lines lines = {"before", ""};
        lines.insert(lines.end(), para.begin(), para.end());
        lines.insert(lines.end(), {"", "after"});
        SCOPED_TRACE(Joined(lines));
        ASSERT_NE(Open(lines, ilangTestC), nullptr);
        DocDeleteAuxFile(doc.get());   // the one Undo below has only the reform's step, if any
        pdocCurrent = doc.get();
        SwSetSel(&sw, 2 + static_cast<int32_t>(rng() % cLines), 0, 2 + static_cast<int32_t>(rng() % cLines), 0);
        if (sw.sel.lnFirst > sw.sel.lnLast)
            SwSetSel(&sw, sw.sel.lnLast, 0, sw.sel.lnLast, 0);
        ASSERT_EQ(Run(80), 0);
        Lines got = Model();
        ASSERT_GE(got.size(), 5u);
        EXPECT_EQ(got[0], "before");
        EXPECT_EQ(got[1], "");
        EXPECT_EQ(got[got.size() - 2], "");
        EXPECT_EQ(got.back(), "after");
        Lines body(got.begin() + 2, got.end() - 2);
        EXPECT_EQ(Words(body), Words(para));
        for (const std::string& l : body) {
            EXPECT_FALSE(l.empty());
            if (Words({l}).size() > 1) {
                EXPECT_LE(l.size(), 20u) << l;
            }
        }
        EXPECT_EQ(Run(cmdUndo), 0);
        EXPECT_EQ(Model(), lines);
    }
}

}  // namespace

namespace {

// A tab at every column for several tab widths: Tabs To Spaces fills to the next stop, and
// Spaces To Tabs turns a run of two blanks or more that reaches a stop back into the tab.
TEST_F(EditRandomTest, TabsAtEveryColumnExpandToTheNextStopAndBack)
{
    for (int cchTab : {1, 2, 3, 4, 8}) {
        for (int col = 0; col <= 9; ++col) {
            SCOPED_TRACE(std::to_string(cchTab) + " at " + std::to_string(col));
            dt.TabWidth = cchTab;
            std::string line = std::string(static_cast<size_t>(col), 'x') + "\ty";
            ASSERT_NE(Open({line}, ilangTestC), nullptr);
            pdocCurrent = doc.get();
            int cBlanks = cchTab - col % cchTab;
            std::string want =
                std::string(static_cast<size_t>(col), 'x') + std::string(static_cast<size_t>(cBlanks), ' ') + "y";
            SwSetSel(&sw, 0, 0, 0, static_cast<int32_t>(line.size()));
            EXPECT_EQ(Run(cmdUntab), 0);
            EXPECT_EQ(LineOf(doc.get(), 0), want);
            SwSetSel(&sw, 0, 0, 0, static_cast<int32_t>(want.size()));
            EXPECT_EQ(Run(651), 0);
            EXPECT_EQ(LineOf(doc.get(), 0), cBlanks >= 2 ? line : want);
        }
    }
}

}  // namespace

namespace {

// The file changes outside between two Drag Line presses and is reloaded: the reload ends the
// sequence, and the drags after it still undo.
TEST_F(EditRandomTest, AReloadBetweenDragLinesEndsTheSequence)
{
    TempDir dir;
    std::string path = dir.Make("drag.c", "aaaa\r\nbbbb\r\ncccc\r\n");
    doc.reset(PdocOpen(path.c_str(), -1, true));
    ASSERT_TRUE(doc);
    Show();
    pdocCurrent = doc.get();
    SwSetSel(&sw, 2, 0, 2, 0);
    ASSERT_EQ(Run(cmdDragUp), 0);
    ASSERT_TRUE(FDragLineSequenceOpen());
    ::Sleep(1100);   // a later modification time
    ASSERT_TRUE(FWriteWholeFile(path, "xy\r\nz\r\nlonger line\r\n"));
    // Changed inside and outside: the question is answered Yes.
    SetAlertAnswerForTest([](const char*, int, int) { return IDYES; });
    int cHolds = 0;
    for (; FAlertsSuppressed(); ++cHolds)
        ResumeAlerts();
    CheckDocsChangedOutside(true, false);
    while (cHolds-- > 0)
        SuppressAlerts();
    SetAlertAnswerForTest(nullptr);
    ASSERT_EQ(Text(), "xy|z|longer line|");
    EXPECT_FALSE(FDragLineSequenceOpen());
    EXPECT_EQ(doc->editDepth, 0);
    SwSetSel(&sw, 1, 0, 1, 0);
    ASSERT_EQ(Run(cmdDragUp), 0);
    EndDragLineSequence();
    EXPECT_EQ(Text(), "z|xy|longer line|");
    EXPECT_EQ(Run(cmdUndo), 0);
    EXPECT_EQ(Text(), "xy|z|longer line|");
    SwRemoveWindow(&sw);
    pdocCurrent = nullptr;
    doc.reset();
}

}  // namespace
