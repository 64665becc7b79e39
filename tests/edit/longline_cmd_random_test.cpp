// Random runs of the line commands over files that hold lines longer than a document line (cut in
// pieces when loaded), with LF, CR LF and CR line ends, checked against a plain model of the
// file's lines: after every command the document's lines as a file has them, and at the end of
// each run (and now and then between) the saved file's bytes.
#include "editfixture.h"
#include "testutil.h"
#include "commands/cmd.h"
#include "commands/cmdedit.h"
#include "doc/docedit.h"
#include "doc/docload.h"
#include "doc/docsave.h"
#include "doc/undo.h"
#include "toolbox/dlgalert.h"
#include "toolbox/erc.h"
#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

enum : int {
    cmdCutLine = 16, cmdUndo = 87, cmdRedo = 88, cmdInsertLineAbove = 94, cmdInsertLineBelow = 95,
    cmdJoin = 96, cmdIndentL = 97, cmdIndentR = 98, cmdPasteLine = 101, cmdCopyLine = 102, cmdSplit = 137,
    cmdDuplicate = 248, cmdDragUp = 436, cmdDragDown = 437, cmdDragUpMore = 438, cmdDragDownMore = 439,
    cmdUpper = 506, cmdLower = 507, cmdToggleCase = 508, cmdDeleteLine = 649, cmdTabify = 651, cmdUntab = 652,
    cmdTrim = 661, cmdComment = 841, cmdUncomment = 842,
};

const char* const rgszEol[] = {"", "\r\n", "\n", "\r"};

bool FHeld(const std::string& l) { return l.size() > 4092; }

std::string Brief(const Lines& m)
{
    std::string s;
    for (const std::string& l : m)
        s += l.size() <= 12 ? l + "|" : l.substr(0, 4) + ".." + l.substr(l.size() - 4) + "(" + std::to_string(l.size()) + ")|";
    return s;
}

// The first difference of two line lists, readable.
std::string Diff(const Lines& got, const Lines& want)
{
    if (got.size() != want.size())
        return "lines " + std::to_string(got.size()) + " for " + std::to_string(want.size()) + ": " + Brief(got) +
               " for " + Brief(want);
    for (size_t i = 0; i < got.size(); ++i) {
        if (got[i] == want[i])
            continue;
        size_t j = 0;
        while (j < got[i].size() && j < want[i].size() && got[i][j] == want[i][j])
            ++j;
        return "line " + std::to_string(i) + " (" + std::to_string(got[i].size()) + " bytes for " +
               std::to_string(want[i].size()) + ") differs at byte " + std::to_string(j);
    }
    return "";
}

// Where two files' bytes first differ, readable.
std::string ByteDiff(const std::string& got, const std::string& want)
{
    if (got == want)
        return "";
    size_t i = 0;
    while (i < got.size() && i < want.size() && got[i] == want[i])
        ++i;
    auto around = [i](const std::string& s) {
        std::string out;
        for (size_t k = i < 8 ? 0 : i - 8; k < s.size() && k < i + 8; ++k)
            out += s[k] == '\r' ? std::string("\\r") : s[k] == '\n' ? std::string("\\n") : std::string(1, s[k]);
        return out;
    };
    return std::to_string(got.size()) + " bytes for " + std::to_string(want.size()) + ", first difference at " +
           std::to_string(i) + ": \"" + around(got) + "\" for \"" + around(want) + "\"";
}

// A position in the model: file line and byte.
struct Pos {
    int32_t ln = 0;
    int32_t ib = 0;
};

// One random text of cch bytes: words, blanks and tabs, now and then a character of two or three
// bytes, in a CR file now and then an LF byte (text there).
std::string RandomText(std::mt19937& rng, size_t cch, bool fLfBytes)
{
    static const char* const rgszWord[] = {"int", "x", "Foo", "bar_2", "//", "#if", "{", "}", "a", "ZZ"};
    std::string s;
    if (rng() % 3 == 0)
        s += std::string(rng() % 6, rng() % 2 ? ' ' : '\t');
    while (s.size() < cch) {
        switch (rng() % 12) {
        case 0: s += '\t'; break;
        case 1: s += "  "; break;
        case 2: s += "\xC3\xA9"; break;
        case 3: s += "\xE2\x82\xAC"; break;
        case 4:
            if (fLfBytes)
                s += '\n';
            break;
        default:
            s += rgszWord[rng() % std::size(rgszWord)];
            s += ' ';
            break;
        }
    }
    while (s.size() > cch)
        s.pop_back();
    // Never end inside a character.
    while (!s.empty() && (static_cast<unsigned char>(s.back()) & 0x80)) {
        size_t i = s.size() - 1;
        while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80)
            --i;
        int cbSeq = static_cast<unsigned char>(s[i]) >= 0xE0 ? 3 : static_cast<unsigned char>(s[i]) >= 0xC0 ? 2 : 1;
        if (s.size() - i == static_cast<size_t>(cbSeq))
            break;
        s.resize(i);
    }
    while (s.size() < cch)
        s += 'y';
    return s;
}

// The start of the character at or before ib.
int32_t Snap(const std::string& l, int32_t ib)
{
    while (ib > 0 && ib < static_cast<int32_t>(l.size()) && (static_cast<unsigned char>(l[static_cast<size_t>(ib)]) & 0xC0) == 0x80)
        --ib;
    return ib;
}

// The plain model's commands. Every line that is no longer than 4,092 bytes may not pass that
// length (the command fails, or for a conversion that line stays); a longer line is one text that
// may grow and shrink.
struct Model {
    Lines m;
    Lines clip;

    // The selection's lines: one ending at byte 0 of a later line leaves that line out.
    static int32_t Last(Pos p1, Pos p2, bool fEol) { return p2.ln > p1.ln && p2.ib == 0 && !fEol ? p2.ln - 1 : p2.ln; }

    static std::string Untab(const std::string& l, size_t from)
    {
        std::string out = l.substr(0, from);
        int col = 0;
        for (size_t i = 0; i < from; ++i)
            col = l[i] == '\t' ? (col / 4 + 1) * 4 : col + 1;
        for (size_t i = from; i < l.size(); ++i) {
            if (l[i] == '\t') {
                int next = (col / 4 + 1) * 4;
                out.append(static_cast<size_t>(next - col), ' ');
                col = next;
            } else {
                out += l[i];
                ++col;
            }
        }
        return out;
    }
    static std::string Tabify(const std::string& l, size_t from)
    {
        std::string out = l.substr(0, from);
        int col = 0;
        for (size_t i = 0; i < from; ++i)
            col = l[i] == '\t' ? (col / 4 + 1) * 4 : col + 1;
        size_t i = from;
        while (i < l.size()) {
            if (l[i] != ' ') {
                col = l[i] == '\t' ? (col / 4 + 1) * 4 : col + 1;
                out += l[i++];
                continue;
            }
            size_t j = i;
            while (j < l.size() && l[j] == ' ')
                ++j;
            int colEnd = col + static_cast<int>(j - i);
            // A run of two blanks or more takes a tab for every stop it reaches.
            while (j - i >= 2 && (col / 4 + 1) * 4 <= colEnd) {
                out += '\t';
                col = (col / 4 + 1) * 4;
            }
            out.append(static_cast<size_t>(colEnd - col), ' ');
            col = colEnd;
            i = j;
        }
        return out;
    }

    // False when the command has no exact model here; *pfFail when it must fail, changing nothing.
    bool FApply(int icmd, Pos p1, Pos p2, bool fExt, bool fEol, bool* pfFail)
    {
        *pfFail = false;
        const int32_t cln = static_cast<int32_t>(m.size());
        int32_t a = p1.ln, b = fExt ? Last(p1, p2, fEol) : p1.ln;
        Lines r = m;
        auto grows = [](const std::string& was, size_t cchNew) { return !FHeld(was) && cchNew > 4092; };
        switch (icmd) {
        case cmdComment:
        case cmdUncomment:
        case cmdIndentR:
        case cmdIndentL:
            if (icmd == cmdIndentR || icmd == cmdIndentL)
                b = Last(p1, p2, fEol);
            for (int32_t ln = a; ln <= b; ++ln) {
                std::string& l = r[static_cast<size_t>(ln)];
                std::string n = l;
                if (icmd == cmdComment) {
                    n = "//" + l;
                } else if (icmd == cmdUncomment) {
                    size_t i = l.find_first_not_of(" \t");
                    if (i != std::string::npos && l.compare(i, 2, "//") == 0)
                        n.erase(i, 2);
                } else if (icmd == cmdIndentR) {
                    if (!l.empty() && l[0] != '#')
                        n = "    " + l;
                } else if (!l.empty() && l[0] == '\t') {
                    n.erase(0, 1);
                } else {
                    size_t k = 0;
                    while (k < 4 && k < l.size() && l[k] == ' ')
                        ++k;
                    n.erase(0, k);
                }
                if (grows(l, n.size())) {
                    *pfFail = true;
                    return true;
                }
                l = n;
            }
            break;
        case cmdUpper:
        case cmdLower:
        case cmdToggleCase:
            if (!fExt)
                break;
            for (int32_t ln = p1.ln; ln <= p2.ln; ++ln) {
                std::string& l = r[static_cast<size_t>(ln)];
                size_t from = ln == p1.ln ? static_cast<size_t>(p1.ib) : 0;
                size_t to = ln == p2.ln && !fEol ? static_cast<size_t>(p2.ib) : l.size();
                for (size_t i = from; i < to && i < l.size(); ++i) {
                    char ch = l[i];
                    bool fUp = ch >= 'A' && ch <= 'Z', fLow = ch >= 'a' && ch <= 'z';
                    if (fLow && icmd != cmdLower)
                        l[i] = static_cast<char>(ch - 'a' + 'A');
                    else if (fUp && icmd != cmdUpper)
                        l[i] = static_cast<char>(ch - 'A' + 'a');
                }
            }
            break;
        case cmdUntab:
        case cmdTabify:
            for (int32_t ln = a; ln <= b; ++ln) {
                std::string& l = r[static_cast<size_t>(ln)];
                size_t from = ln == p1.ln ? std::min(static_cast<size_t>(p1.ib), l.size()) : 0;
                std::string n = icmd == cmdUntab ? Untab(l, from) : Tabify(l, from);
                if (!grows(l, n.size()))
                    l = n;
            }
            break;
        case cmdTrim:
            for (std::string& l : r)
                while (!l.empty() && FBlank(l.back()))
                    l.pop_back();
            break;
        case cmdDragUp:
        case cmdDragDown:
            b = Last(p1, p2, fEol);
            if (icmd == cmdDragUp ? a == 0 : b + 1 >= cln) {
                *pfFail = true;
                return true;
            }
            if (icmd == cmdDragUp)
                std::rotate(r.begin() + a - 1, r.begin() + a, r.begin() + b + 1);
            else
                std::rotate(r.begin() + a, r.begin() + b + 1, r.begin() + b + 2);
            break;
        case cmdDeleteLine:
            b = Last(p1, p2, fEol);
            r.erase(r.begin() + a, r.begin() + b + 1);
            break;
        case cmdCutLine:
        case cmdCopyLine: {
            // Both take the lines up to the selection's last, whatever its index there; Copy Line
            // over a selection that already took in its last line's end takes the next line too.
            int32_t lnEnd = p2.ln;
            if (icmd == cmdCopyLine && fExt && p1.ib == 0 && fEol)
                lnEnd = std::min(cln - 1, lnEnd + 1);
            clip.assign(m.begin() + a, m.begin() + lnEnd + 1);
            if (icmd == cmdCutLine)
                r.erase(r.begin() + a, r.begin() + lnEnd + 1);
            break;
        }
        case cmdPasteLine:
            if (fExt || clip.empty())
                return false;
            r.insert(r.begin() + a, clip.begin(), clip.end());
            break;
        case cmdInsertLineAbove:
            r.insert(r.begin() + a, "");
            break;
        case cmdInsertLineBelow:
            r.insert(r.begin() + p2.ln + 1, "");
            break;
        case cmdSplit: {
            std::string& l = r[static_cast<size_t>(a)];
            std::string tail = l.substr(static_cast<size_t>(p1.ib));
            l.resize(static_cast<size_t>(p1.ib));
            r.insert(r.begin() + a + 1, tail);
            break;
        }
        case cmdDuplicate:
            // Whole lines only: the selection from a line's start over the end of its last line.
            if (!fExt || p1.ib != 0 || !(fEol || (p2.ib == 0 && p2.ln > p1.ln))) {
                clip.clear();
                return false;
            }
            b = Last(p1, p2, fEol);
            r.insert(r.begin() + b + 1, m.begin() + a, m.begin() + b + 1);
            clip.clear();   // the copy went through the clipboard, with its own line ends
            break;
        case cmdJoin:
            b = Last(p1, p2, fEol);
            if (!FModelJoinLines(r, a, b)) {
                *pfFail = true;
                return true;
            }
            break;
        default:
            return false;
        }
        m = r;
        return true;
    }
};

class LongLineCmdRandomTest : public EditCmdFixture {
protected:
    void SetUp() override
    {
        EditCmdFixture::SetUp();
        dt.ExpandTabs = 1;
        dt.IndentWidth = 4;
        dt.TabWidth = 4;
        dt.AutoIndentMode = 0;
        dt.AllowSmartPaste = 0;   // Paste Line puts the lines back as they were
        EditOpts().IndentPreprocStatments = 0;
    }
    Doc* OpenFile(const std::string& path)
    {
        CommitTyping();
        SwRemoveWindow(&sw);
        doc.reset(PdocOpen(path.c_str(), -1, false));
        if (!doc)
            return nullptr;
        doc->ilang = ilangTestC;
        doc->lang = PlangOfIlang(ilangTestC);
        Show();
        pdocCurrent = doc.get();
        return doc.get();
    }
    // The document's lines as its file holds them, and where each starts in the document.
    Lines FileLines(std::vector<int32_t>* plnStarts = nullptr)
    {
        Lines lines;
        std::vector<char> buf(cbStoredHuge + 1);
        bool fRunsOn = false;
        if (plnStarts)
            plnStarts->clear();
        for (int32_t ln = 0; ln < doc->cln; ++ln) {
            bool fPiece = false;
            int cch = CchFetchWholeLine(doc.get(), ln, buf.data(), &fPiece);
            if (!fRunsOn) {
                lines.emplace_back();
                if (plnStarts)
                    plnStarts->push_back(ln);
            }
            lines.back().append(buf.data(), static_cast<size_t>(cch));
            fRunsOn = fPiece;
        }
        return lines;
    }
    // The document position of a model position; at a piece's end, fAtEnd keeps it there rather
    // than at the start of the next piece.
    LnIch DocPos(Pos p, bool fAtEnd)
    {
        std::vector<int32_t> starts;
        Lines lines = FileLines(&starts);
        int32_t ln = starts[static_cast<size_t>(p.ln)];
        int32_t lnEnd = static_cast<size_t>(p.ln) + 1 < starts.size() ? starts[static_cast<size_t>(p.ln) + 1] : doc->cln;
        int32_t ib = p.ib;
        std::vector<char> buf(cbStoredHuge + 1);
        for (;; ++ln) {
            bool fPiece;
            int cch = CchFetchWholeLine(doc.get(), ln, buf.data(), &fPiece);
            if (ib < cch || (ib == cch && (fAtEnd || ln + 1 >= lnEnd)) || ln + 1 >= lnEnd)
                return {ln, std::min(ib, cch)};
            ib -= cch;
        }
    }
    // The model position of a document position (an index past the text: the line's end).
    Pos ModelPos(int32_t ln, int32_t ich)
    {
        std::vector<int32_t> starts;
        Lines lines = FileLines(&starts);
        size_t l = std::upper_bound(starts.begin(), starts.end(), ln) - starts.begin() - 1;
        int32_t ib = 0;
        std::vector<char> buf(cbStoredHuge + 1);
        for (int32_t k = starts[l]; k < ln; ++k) {
            bool fPiece;
            ib += CchFetchWholeLine(doc.get(), k, buf.data(), &fPiece);
        }
        return {static_cast<int32_t>(l), std::min<int32_t>(ib + ich, static_cast<int32_t>(lines[l].size()))};
    }
    static std::string Bytes(const std::string& path)
    {
        std::string s;
        EXPECT_TRUE(FReadWholeFile(path, &s));
        return s;
    }
    static std::string FileOf(const Lines& m, int kind)
    {
        std::string s;
        for (const std::string& l : m)
            s += l + rgszEol[kind];
        return s;
    }
    TempDir dir;
};

// Each run opens a file of a few short lines, a 5,000-byte and a 70,000-byte line (in a CR file
// some with LF bytes, one piece longer than a document line) and runs 24 random line commands on
// random selections, undoing and redoing among them.
TEST_F(LongLineCmdRandomTest, LineCommandsTreatALineHeldInPiecesAsOneLine)
{
    const int rgcmd[] = {cmdComment, cmdUncomment, cmdIndentR, cmdIndentL, cmdUpper, cmdLower, cmdToggleCase,
                         cmdUntab, cmdTabify, cmdTrim, cmdDragUp, cmdDragDown, cmdDragUpMore, cmdDragDownMore,
                         cmdDeleteLine, cmdCutLine, cmdCopyLine, cmdPasteLine, cmdInsertLineAbove, cmdInsertLineBelow,
                         cmdSplit, cmdDuplicate, cmdJoin, cmdUndo, cmdRedo, cmdComment, cmdDragUp, cmdDragDown};
    const int cSeeds = 500;
    for (int seed = 0; seed < cSeeds; ++seed) {
        std::mt19937 rng(static_cast<uint32_t>(seed) * 7919u + 1u);
        int kind = 1 + seed % 3;
        bool fLfBytes = kind == 3 && rng() % 2 == 0;
        Model model;
        // Two short lines first: they decide the file's line ends.
        for (int i = 0; i < 2; ++i)
            model.m.push_back(RandomText(rng, 3 + rng() % 20, false));
        Lines rest = {RandomText(rng, 5000, fLfBytes), RandomText(rng, 70000, fLfBytes)};
        if (fLfBytes)
            rest[0].replace(4090, 3, "\n\n\n");   // a first piece longer than a document line
        for (int i = 0; i < 4; ++i)
            rest.push_back(RandomText(rng, rng() % 30, false));
        std::shuffle(rest.begin(), rest.end(), rng);
        model.m.insert(model.m.end(), rest.begin(), rest.end());
        // A file of its own, and a clipboard of the run's own: the clipboard may hold lines of an
        // earlier run's file, which must not be written over.
        std::string path = dir.Make("long" + std::to_string(seed) + ".c", FileOf(model.m, kind));
        ASSERT_TRUE(SetClipboardLine("old clip"));
        pdocClipboard->flags |= fDocFinalEol;   // a whole line, as Copy Line leaves it
        model.clip = {"old clip"};
        SCOPED_TRACE("seed " + std::to_string(seed) + " kind " + std::to_string(kind));
        ASSERT_TRUE(OpenFile(path));
        ASSERT_EQ(FileLines(), model.m) << "loaded";
        std::vector<Lines> undo, redo;
        std::string done;
        for (int step = 0; step < 24; ++step) {
            int icmd = rgcmd[rng() % std::size(rgcmd)];
            if (model.m.empty())
                break;
            const int32_t cln = static_cast<int32_t>(model.m.size());
            auto len = [&](int32_t ln) { return static_cast<int32_t>(model.m[static_cast<size_t>(ln)].size()); };
            // Bytes near the pieces' ends are picked more often.
            auto randomIb = [&](int32_t ln) {
                int32_t cch = len(ln);
                int32_t ib = static_cast<int32_t>(rng() % (cch + 1));
                if (cch > 4092 && rng() % 3 == 0)
                    ib = std::min(cch, static_cast<int32_t>(4092 * (1 + rng() % (cch / 4092))) - 2 +
                                           static_cast<int32_t>(rng() % 5));
                return Snap(model.m[static_cast<size_t>(ln)], ib);
            };
            Pos p1, p2;
            bool fEol = false, fExt = true;
            p1.ln = static_cast<int32_t>(rng() % cln);
            int kindSel = static_cast<int>(rng() % 5);
            // Duplicate is a line command on whole lines over the last one's end (on a part of a
            // line it is a paste).
            if (icmd == cmdDuplicate)
                kindSel = 2;
            // Paste Line puts lines in at the caret's line (over a selection it is a paste).
            if (icmd == cmdPasteLine)
                kindSel = 0;
            switch (kindSel) {
            case 0:   // a caret
                p1.ib = randomIb(p1.ln);
                p2 = p1;
                fExt = false;
                break;
            case 1:   // a range
                p1.ib = randomIb(p1.ln);
                p2.ln = p1.ln + static_cast<int32_t>(rng() % std::min(3, cln - p1.ln));
                p2.ib = randomIb(p2.ln);
                if (p2.ln == p1.ln && p2.ib < p1.ib)
                    std::swap(p1.ib, p2.ib);
                fExt = p1.ln != p2.ln || p1.ib != p2.ib;
                break;
            case 2:   // whole lines over the last one's end
                p2.ln = p1.ln + static_cast<int32_t>(rng() % std::min(2, cln - p1.ln));
                p2.ib = len(p2.ln);
                fEol = true;
                break;
            case 3:   // whole lines up to the start of the next
                p2.ln = std::min(cln - 1, p1.ln + 1 + static_cast<int32_t>(rng() % 2));
                if (p2.ln == p1.ln) {
                    p2.ib = len(p2.ln);
                    fEol = true;
                }
                break;
            default:   // everything
                p1.ln = 0;
                p2.ln = cln - 1;
                p2.ib = len(p2.ln);
                break;
            }
            // Every third command works on the selection the last one left.
            if (step > 0 && rng() % 3 == 0 && icmd != cmdDuplicate && icmd != cmdPasteLine &&
                !(sw.sel.flags & fSelRect) && sw.sel.lnLast < doc->cln) {
                p1 = ModelPos(sw.sel.lnFirst, std::min<int32_t>(sw.sel.ichFirst, cchLineMax));
                // An end past its line's text takes in the line's end.
                fEol = sw.sel.fExtended && sw.sel.ichLim > CchLineOfDoc(doc.get(), sw.sel.lnLast);
                p2 = ModelPos(sw.sel.lnLast, std::min<int32_t>(sw.sel.ichLim, cchLineMax + 2));
                fExt = sw.sel.fExtended;
                if (fEol)
                    p2.ib = len(p2.ln);
            } else {
                LnIch d1 = DocPos(p1, false), d2 = DocPos(p2, rng() % 2 == 0);
                if (!fExt)
                    d2 = d1;
                // Over the line's end from any of its pieces, as Select Line on a piece leaves it.
                if (fEol && rng() % 2 == 0) {
                    LnIch dStart = DocPos({p2.ln, 0}, false);
                    d2.ln = dStart.ln + static_cast<int32_t>(rng() % (d2.ln - dStart.ln + 1));
                }
                // A piece of a CR file that LF bytes made longer than a document line has no
                // position past 4,092 bytes.
                d1.ich = std::min(d1.ich, cchLineMax);
                d2.ich = std::min(d2.ich, cchLineMax);
                SwSetSel(&sw, d1.ln, d1.ich, d2.ln, fEol ? ichCarEol : d2.ich);
                // Where the window put it.
                p1 = ModelPos(sw.sel.lnFirst, sw.sel.ichFirst);
                if (!fEol)
                    p2 = ModelPos(sw.sel.lnLast, sw.sel.ichLim);
                fExt = sw.sel.fExtended;
            }
            std::string trace = "step " + std::to_string(step) + " cmd " + std::to_string(icmd) + " sel " +
                                std::to_string(p1.ln) + "," + std::to_string(p1.ib) + "-" + std::to_string(p2.ln) +
                                "," + std::to_string(p2.ib) + (fEol ? " eol" : "") + " doc sel " +
                                std::to_string(sw.sel.lnFirst) + "," + std::to_string(sw.sel.ichFirst) + "-" +
                                std::to_string(sw.sel.lnLast) + "," + std::to_string(sw.sel.ichLim) + " text " +
                                Brief(model.m) + " clip " + Brief(model.clip) + " after " + done;
            SCOPED_TRACE(trace);
            Lines before = model.m;
            Model want = model;
            bool fFail = false;
            bool fModel = icmd != cmdUndo && icmd != cmdRedo && want.FApply(icmd, p1, p2, fExt, fEol, &fFail);
            int iUndoWas = IUndoOf(doc.get());
            int r = Run(icmd);
            if (FIsDragLineCmd(icmd))
                EndDragLineSequence();
            ClearEditError();
            ErcClear();
            done += std::to_string(icmd) + "=" + std::to_string(r) + "(" + std::to_string(p1.ln) + "," + std::to_string(p1.ib) + "-" + std::to_string(p2.ln) + "," + std::to_string(p2.ib) + (fEol ? "e" : "") + ") ";
            Lines got = FileLines();
            if (icmd == cmdUndo || icmd == cmdRedo) {
                auto& from = icmd == cmdUndo ? undo : redo;
                auto& to = icmd == cmdUndo ? redo : undo;
                if (from.empty()) {
                    ASSERT_EQ(Diff(got, before), "") << "nothing to undo or redo";
                } else {
                    ASSERT_EQ(Diff(got, from.back()), "");
                    to.push_back(before);
                    from.pop_back();
                }
                model.m = got;
                continue;
            }
            if (icmd == cmdDragUpMore || icmd == cmdDragDownMore) {
                // The block of whole lines lands before some other line or at the end.
                int32_t a = p1.ln, b = Model::Last(p1, p2, fEol);
                Lines block(before.begin() + a, before.begin() + b + 1), others = before;
                others.erase(others.begin() + a, others.begin() + b + 1);
                bool fFound = r != 0 && got == before;
                for (size_t k = 0; !fFound && k <= others.size(); ++k) {
                    Lines c = others;
                    c.insert(c.begin() + static_cast<long>(k), block.begin(), block.end());
                    fFound = c == got;
                }
                ASSERT_TRUE(fFound) << "the block was not moved whole: " << Brief(got);
                want.m = got;
                fModel = true;
            } else if (!fModel) {
                want.m = got;   // a selection the model has no rule for
            } else if (fFail) {
                ASSERT_NE(r, 0);
                ASSERT_EQ(Diff(got, before), "") << "a failed command changed the text";
            } else {
                ASSERT_EQ(Diff(got, want.m), "") << "result " << r;
            }
            model = want;
            model.m = got;
            if (IUndoOf(doc.get()) > iUndoWas) {
                undo.push_back(before);
                redo.clear();
            } else {
                ASSERT_EQ(Diff(got, before), "") << "a change without its undo step";
            }
            ASSERT_EQ(doc->editDepth, 0);
            // A command that failed may have dropped the states a redo would come back to.
            if (!FCanRedo(doc.get()))
                redo.clear();
            ASSERT_TRUE(doc->flags & fDocFinalEol) << "the last line lost its line end";
            if (step % 8 == 7) {
                ASSERT_TRUE(FDocSave(doc.get(), path.c_str(), 0, false)) << SzLastSuppressedAlert();
                ASSERT_EQ(ByteDiff(Bytes(path), FileOf(model.m, kind)), "") << "saved between commands";
            }
        }
        if (!model.m.empty() && doc->cln > 0) {
            ASSERT_TRUE(FDocSave(doc.get(), path.c_str(), 0, false)) << SzLastSuppressedAlert();
            ASSERT_EQ(ByteDiff(Bytes(path), FileOf(model.m, kind)), "") << "saved at the end";
        }
        SwRemoveWindow(&sw);
        pdocCurrent = nullptr;
        doc.reset();
    }
}

}  // namespace

namespace {

// What was seen on lines held in pieces, each through the run path and the saved file: a drag
// of the line above or below moves it past the whole line, a comment goes at the line's start
// whichever piece the caret is in, a case change over the line (selected with Select Line on a
// piece) reaches its last byte; and a change that the limit does not allow (a join, a reformed
// paragraph) leaves the line and says so.
TEST_F(LongLineCmdRandomTest, LineCommandsOnALineInPiecesSaveTheLineWhole)
{
    std::mt19937 rng(5);
    const std::string x5000 = RandomText(rng, 5000, false);
    std::string lower4093(4093, 'q');
    std::string upper4093(4093, 'Q');
    const std::string x4091(4091, 'x');
    struct Case {
        const char* name;
        std::string body;   // the file
        int32_t l1, i1, l2, i2;   // the document selection
        std::vector<int> cmds;
        std::string want;   // the saved file
        const char* szAlert;   // the message shown, or null when none
    } cases[] = {
        {"drag down the line above", "a\n" + x5000 + "\nz\n", 0, 0, 0, 0, {cmdDragDown}, x5000 + "\na\nz\n", nullptr},
        {"drag up the line below", "a\n" + x5000 + "\nz\n", 3, 0, 3, 0, {cmdDragUp}, "a\nz\n" + x5000 + "\n", nullptr},
        {"drag down the line in pieces", "a\n" + x5000 + "\nz\n", 2, 5, 2, 5, {cmdDragDown}, "a\nz\n" + x5000 + "\n",
         nullptr},
        {"comment with the caret in the second piece", "a\r\n" + x5000 + "\r\nz\r\n", 2, 5, 2, 5, {cmdComment},
         "a\r\n//" + x5000 + "\r\nz\r\n", nullptr},
        {"uppercase over a 4,093-byte line of a CR file", "a\r\r" + lower4093 + "\rz\r", 2, 0, 2, 0,
         {130, cmdUpper}, "a\r\r" + upper4093 + "\rz\r", nullptr},
        {"uppercase over its two pieces", "a\r\r" + lower4093 + "\rz\r", 2, 0, 4, 0, {cmdUpper},
         "a\r\r" + upper4093 + "\rz\r", nullptr},
        {"comment past the limit", "a\n" + x4091 + "\nz\n", 0, 0, 1, 4, {cmdComment}, "a\n" + x4091 + "\nz\n",
         "Insert operation results in a line that exceeds the maximum length."},
        {"join with a line in pieces", "a\n" + x5000 + "\nz\n", 0, 1, 0, 1, {cmdJoin}, "a\n" + x5000 + "\nz\n",
         "Join operation results in a line that exceeds the maximum length."},
        {"reform a paragraph holding a line in pieces", x5000 + "\nz\n", 1, 1, 1, 1, {80},
         x5000 + "\nz\n", "The paragraph was left as it was: it holds a line longer than 4092 characters."},
    };
    int iCase = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir.Make("seen" + std::to_string(iCase++) + ".c", c.body);
        ASSERT_TRUE(OpenFile(path));
        bool fPieces = false;
        for (int32_t ln = 0; ln < doc->cln; ++ln)
            fPieces = fPieces || FDocLineIsPiece(doc.get(), ln);
        size_t cchLongest = 0;
        for (size_t i = 0, cch = 0; i < c.body.size(); ++i) {
            cch = c.body[i] == '\r' || c.body[i] == '\n' ? 0 : cch + 1;
            cchLongest = std::max(cchLongest, cch);
        }
        ASSERT_EQ(fPieces, cchLongest > 4092);   // a line longer than a document line came in pieces
        SwSetSel(&sw, c.l1, c.i1, c.l2, c.i2);
        int cShown = CAlertsSuppressedShown();
        for (int icmd : c.cmds) {
            int r = Run(icmd);
            EndDragLineSequence();
            EXPECT_EQ(r != 0, c.szAlert != nullptr) << icmd;
        }
        ClearEditError();
        if (c.szAlert) {
            EXPECT_GT(CAlertsSuppressedShown(), cShown);
            EXPECT_NE(std::string(SzLastSuppressedAlert()).find(c.szAlert), std::string::npos) << SzLastSuppressedAlert();
        }
        ASSERT_TRUE(FDocSave(doc.get(), path.c_str(), 0, false)) << SzLastSuppressedAlert();
        EXPECT_EQ(ByteDiff(Bytes(path), c.want), "");
        SwRemoveWindow(&sw);
        pdocCurrent = nullptr;
        doc.reset();
    }
}

}  // namespace
