// swsel.cpp: caret, selection, hit tests and the mouse of source windows.
#include "display/swsel.h"
#include "extras/doctemplate.h"
#include "display/outline.h"
#include "display/fli.h"
#include "display/flipaint.h"
#include "display/format.h"
#include "display/swdraw.h"
#include "display/swedit.h"
#include "display/swmdi.h"
#include "display/swscroll.h"
#include "commands/cmd.h"
#include "commands/cmdedit.h"
#include "commands/cmdhandlers.h"
#include "commands/macevent.h"
#include "commands/poptools.h"
#include "desk/bookmark.h"
#include "desk/bookpal.h"
#include "doc/doc.h"
#include "doc/docfetch.h"
#include "lang/cmtline.h"
#include "lang/langbase.h"
#include "doc/history.h"
#include "doc/mrklink.h"
#include "doc/paste.h"
#include "search/brmatch.h"
#include "search/find.h"
#include "search/complete.h"
#include "doc/sel.h"
#include "toolbox/heap.h"
#include "toolbox/strings.h"
#include "shell/applyopts.h"
#include "shell/config.h"
#include "shell/keymap.h"
#include "shell/status.h"
#include "symbols/tag.h"
#include "symbols/tagsel.h"
#include "symbols/tgl.h"
#include "search/refhilite.h"
#include "doc/doclang.h"
#include "toolbox/drag.h"
#include "toolbox/draw.h"
#include "toolbox/screen.h"
#include "toolbox/sound.h"
#include "toolbox/util.h"
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

constexpr int msDragIdle = 100;     // the drag loop's wait while the mouse stays put
constexpr int msAutoScrollStep = 33;
constexpr int msSlowAutoScroll = 2000;
constexpr UINT msgDrag = 2035;
constexpr int dragTypeText = 256;
constexpr int cmdSelectAll = 44;
constexpr int cmdJumpToDefinition = 86;

// Shared by SwSetSel, which expands its arguments according to this mode, and by the mouse code,
// which sets a mode for the length of one click. Code that changes it for a single call saves the
// old value and puts it back, because the next SwSetSel would otherwise snap to words or lines.
int selMode = selmChars;
// While this is set, AfterCurrentSel leaves the anchor alone and SwSetCaret stretches the
// selection from the anchor instead of placing a bare caret.
bool fExtend;
// The fixed end of an extended selection. There is one pair for the whole program, so it describes
// the current window and is written only after a check for that window or through SetSelAnchor.
int32_t lnAnchor, ichAnchor;

// The caret of the focused window.
struct CaretState {
    // MakeCaret replays this count on each new caret, since DestroyCaret throws away the system's
    // own show count along with the caret.
    int  cShow;        // ShowCaret minus HideCaret calls made here
    int  grfShape;     // 0x1 line-insert shape
    int  dx, dy;
    // SwPlaceCaret compares this with its window and creates a caret when they differ; the
    // focus-loss handler uses it to destroy only a caret that belongs to the window losing focus.
    HWND hwnd;         // the window the caret was made for
};
CaretState caret;

// When set, SwRunCmd hands its commands to this function and neither activates the window nor
// calls RunCmd.
PfnSwRunCmd pfnRunCmd;

// Bytes of the UTF-8 sequence a lead byte starts (1 for a stray continuation byte).
int CbUtf8Seq(unsigned char b)
{
    // The result comes from the lead byte alone, so a caller must limit it to the line's length: a
    // line cut after 0xE2 still gives 3. ASCII bytes fall in the first case together with the
    // continuation bytes.
    return b < 0xC0 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
}

// One buffer serves every measurement in this part of the program, so the pointer PfliOfLine
// returns describes its line only until the next call. SwIchFromX and XOfPos refill it too; take
// what is needed from a record before calling them.
Fli fliSel;   // a formatted line measured here (the formatter's current record stays the painter's)

const Fli* PfliOfLine(Sw* psw, int32_t ln)
{
    SwFormatLineInto(psw, ln, -1, 0, &fliSel);
    return &fliSel;
}

// The formatter x (from the text start) of a source index.
int XOfIchInFli(const Fli* pfli, int ich)
{
    // Four positions advance together: the index in the source line, the index in the displayed
    // text, the glyph number and the pixel x. They move at different rates, because a run may
    // display more or fewer bytes than it has in the source and one glyph may stand for several
    // bytes.
    int ichSource = 0, ichDisplay = 0, iGlyph = 0, x = 0;
    for (int irun = 0; irun < pfli->crun; ++irun) {
        const FliRun& run = pfli->rgrun[irun];
        // A run's glyph count is limited to the widths that are left in the record, so that a run
        // reaching past cdx can't read beyond the measured glyphs.
        int cglyph = std::max(0, std::min<int>(run.cglyph, pfli->cdx - iGlyph));
        int dxRun = 0;
        for (int k = 0; k < cglyph; ++k)
            dxRun += pfli->rgdx[iGlyph + k];
        if (run.cchSource > 0 && ich < ichSource + run.cchSource) {
            int k = ich - ichSource;
            if (k <= 0)
                return x;
            // When the displayed text differs in length from the source, no byte corresponds to a
            // glyph, so the x is a proportional share of the run. A run 60 pixels wide for 4
            // source bytes puts k = 1 at 60 * 1 / 4 = 15. The 64-bit product avoids overflow in a
            // wide run.
            if (run.cchDisplay != run.cchSource)
                return x + static_cast<int>(int64_t{dxRun} * k / run.cchSource);
            // Here display and source bytes correspond one to one, so the widths of whole UTF-8
            // characters are added until k bytes are covered. An index inside a character
            // therefore gives the x after that character.
            int xIn = 0, ib = 0;
            for (int g = 0; g < cglyph && ib < k; ++g) {
                int i = ichDisplay + ib;
                ib += i < pfli->slnDisplay.cch ? CbUtf8Seq(static_cast<unsigned char>(pfli->slnDisplay.rgch[i])) : 1;
                xIn += pfli->rgdx[iGlyph + g];
            }
            return x + xIn;
        }
        // Runs without source text still push later text to the right when they are of these two
        // kinds; other runs without source add nothing to x.
        if (run.cchSource > 0 || KindOfRun(run) == runkText || KindOfRun(run) == runkPrefixEnd)
            x += dxRun;
        ichSource += run.cchSource;
        ichDisplay += run.cchDisplay;
        iGlyph += cglyph;
    }
    // An index at or past the end of the source falls out of the loop and gets the full width
    // counted so far.
    return x;
}

// Decides whether drawing directly into the window is worthwhile. Beyond the system's own visible
// and minimized states, an MDI window that isn't zoomed counts as covered while another window
// that is current is zoomed.
bool FVisible(Sw* psw)
{
    if (!psw->hwnd || !::IsWindowVisible(psw->hwnd) || ::IsIconic(psw->hwnd))
        return false;
    if ((psw->grf & fSwMdi) && !FSwZoomed(psw)) {
        Sw* pswCur = PswCurrent();
        if (pswCur && pswCur != psw && FSwZoomed(pswCur))
            return false;
    }
    return true;
}

// A line number outside the document, or no document, gives 0, so callers can clamp an index
// against the result without checking the line first.
int CchOfLine(Doc* pdoc, int32_t ln)
{
    if (!pdoc || ln < 0 || ln >= pdoc->cln)
        return 0;
    Sln sln;
    DocFetchLine(pdoc, ln, &sln);
    return sln.cch;
}

// An index inside a multi-byte character moved to that character's start (fForward: its end).
int IchOnWholeChar(Doc* pdoc, int32_t ln, int ich, bool fForward)
{
    if (!pdoc || ln < 0 || ln >= pdoc->cln || ich <= 0)
        return ich;
    Sln sln;
    DocFetchLine(pdoc, ln, &sln);
    if (ich >= sln.cch)
        return ich;
    // UTF-8 continuation bytes have the bit pattern 10xxxxxx, which this mask tests.
    auto fTrail = [&](int i) { return (static_cast<unsigned char>(sln.rgch[i]) & 0xC0) == 0x80; };
    int ichStart = ich;
    while (ichStart > 0 && fTrail(ichStart))
        --ichStart;
    // Only trail bytes that belong to the lead byte before them move; stray ones stand alone.
    if (ichStart == ich || ichStart + CbUtf8Seq(static_cast<unsigned char>(sln.rgch[ichStart])) <= ich)
        return ich;
    // For a two-byte character at bytes 0 and 1, index 1 becomes 0 going backward and 2 going
    // forward. SwSetSel uses both directions, so that a selection cutting through a character
    // grows to hold all of it.
    if (!fForward)
        return ichStart;
    return std::min<int>(sln.cch, ichStart + CbUtf8Seq(static_cast<unsigned char>(sln.rgch[ichStart])));
}

// Class 0 is blanks, 1 is word characters and 2 is everything else. Bytes from 0x80 up count as
// word characters, which keeps multi-byte letters in one token with their ASCII neighbours.
// Setting bit 0x20 folds case, so 'A' (0x41) is tested as 'a' (0x61).
int ClassOfCh(unsigned char b)
{
    if (b == ' ' || b == '\t')
        return 0;
    if (b >= 0x80 || b == '_' || (b >= '0' && b <= '9') || ((b | 0x20) >= 'a' && (b | 0x20) <= 'z'))
        return 1;
    return 2;
}

// An empty line counts as blank as well, which makes it a paragraph border in SwSetSel. The line
// number must be valid, since it goes to the fetch unchecked.
bool FBlankLine(Doc* pdoc, int32_t ln)
{
    Sln sln;
    DocFetchLine(pdoc, ln, &sln);
    for (int i = 0; i < sln.cch; ++i)
        if (sln.rgch[i] != ' ' && sln.rgch[i] != '\t')
            return false;
    return true;
}

// Repaints lines of a window at once, or leaves them for the display update while edits wait.
void RepaintSelLines(Sw* psw, int32_t a, int32_t b)
{
    if (a > b)
        std::swap(a, b);
    if (!psw->hwnd || psw->crow <= 0 || !FVisible(psw))
        return;
    // With the window's rows out of date or an edit still open, painting now would use row
    // positions that no longer fit the text. The rows that show part of the range are marked dirty
    // instead. A row can stand for several document lines, hence the test with ClnOfRow rather
    // than a plain comparison of line numbers.
    if (psw->grf & (fSwInvalid | fSwRowsDirty) || psw->pdoc->editDepth > 0) {
        SwRow* rgrow = ProwsOfSw(psw);
        for (int i = 0; i < psw->crow; ++i)
            if (rgrow[i].ln != -1 && rgrow[i].ln + ClnOfRow(rgrow[i]) > a && rgrow[i].ln <= b) {
                rgrow[i].grfRow |= fRowDirty;
                psw->grf |= fSwRowsDirty;
            }
        return;
    }
    SwRepaintLines(psw, a, b);
}

// The column highlight is drawn by inverting pixels, so a second call with the same selection and
// scroll position removes what the first one drew. Callers must keep the calls paired; fSwSelDrawn
// records whether the rectangle is on the screen.
void InvertColumn(Sw* psw, const Sel& sel)
{
    if (!(sel.flags & fSelRect) || !FVisible(psw) || psw->crow <= 0)
        return;
    int32_t lnFirst = std::max(sel.lnFirst, psw->lnTop);
    int32_t lnAfter = LnAfterLastRow(psw);
    if (lnFirst >= lnAfter || sel.lnLast < lnFirst)
        return;
    int top = YOfLine(psw, lnFirst);
    // When the selection goes on below the last row, the rectangle ends at the bottom of the rows,
    // since the line after it has no position of its own.
    int bottom = sel.lnLast + 1 < lnAfter ? YOfLine(psw, sel.lnLast + 1) : psw->rcText.top + DyRows(psw, 0, psw->crow);
    if (top < 0 || bottom < 0)
        return;
    // Both sides are held at the start of the text, so a rectangle scrolled out to the left never
    // inverts the margin. If both sides end up there, the width is zero and nothing is drawn.
    RECT rc = {std::max(psw->xText, sel.xLeft), top, std::max(psw->xText, sel.xRight), bottom};
    if (rc.right <= rc.left)
        return;
    HDC hdc = SwGetDC(psw);
    ::InvertRect(hdc, &rc);
    SwReleaseDC(psw);
}

// The common tail of a selection change. The anchor, the tools, the caret and the status display
// follow the current window, so a change in another window stops at the first test.
void AfterCurrentSel(Sw* psw)
{
    if (psw != PswCurrent())
        return;
    // A change without extending starts a new anchor at the front of the selection. While
    // extending, the anchor has to stay put, and the line-insert caret shape is dropped because it
    // marks a place between lines, not the end of a selection.
    if (!fExtend) {
        lnAnchor = psw->sel.lnFirst;
        ichAnchor = psw->sel.ichFirst;
    } else {
        psw->sel.flags &= ~fSelIndentedLine;
    }
    PopTools::Update();
    SwPlaceCaret(psw);
    if (DisplayOpts().ShowCurLineMarker) {
        psw->grf |= fSwMarginDirty;
        SwRepaintMargin(psw);
    }
    FireDocumentSelectionChanged(psw->pdoc);
    StatusUpdatePos();
}

// Symbol lines around a line: the smallest entry of the document's list that holds it.
int32_t lnSymWant1, lnSymWant2;
bool FAnySym(const Tgle* pe) { return !(pe->flags & fTgleHidden); }
// The predicate receives nothing but the entry, so the two lines it must hold are passed through
// lnSymWant1 and lnSymWant2. Both must be set right before the search that uses it.
bool FSymHoldsBoth(const Tgle* pe)
{
    return !(pe->flags & fTgleHidden) && pe->lnFirst <= lnSymWant1 && pe->lnLast >= lnSymWant2;
}

// Finds the line range for symbol selection. Both lines in one symbol give that symbol; otherwise
// the smallest symbol that holds both is taken; failing that, the range runs from the start of the
// first line's symbol to the end of the second's. The result is false when there is no symbol list
// or neither line lies in a symbol.
bool FSymbolLines(Doc* pdoc, int32_t l1, int32_t l2, int32_t* pa, int32_t* pb)
{
    Tgl* ptgl = pdoc->tgl;
    if (!ptgl)
        return false;
    if (l1 == l2) {
        int i = TglSmallestWhere(ptgl, l1, 0, true, false, FAnySym);
        if (i < 0)
            return false;
        *pa = PtgleAt(ptgl, i)->lnFirst;
        *pb = PtgleAt(ptgl, i)->lnLast;
        return true;
    }
    int i1 = TglSmallestWhere(ptgl, l1, 0, true, false, FAnySym);
    int i2 = TglSmallestWhere(ptgl, l2, 0, true, false, FAnySym);
    if (i1 >= 0 && i1 == i2) {
        *pa = PtgleAt(ptgl, i1)->lnFirst;
        *pb = PtgleAt(ptgl, i1)->lnLast;
        return true;
    }
    lnSymWant1 = l1;
    lnSymWant2 = l2;
    int ic = TglSmallestWhere(ptgl, l1, 0, true, false, FSymHoldsBoth);
    if (ic >= 0) {
        *pa = PtgleAt(ptgl, ic)->lnFirst;
        *pb = PtgleAt(ptgl, ic)->lnLast;
        return true;
    }
    // Each end takes its own symbol's lines.
    *pa = i1 >= 0 ? PtgleAt(ptgl, i1)->lnFirst : l1;
    *pb = i2 >= 0 ? PtgleAt(ptgl, i2)->lnLast : l2;
    return i1 >= 0 || i2 >= 0;
}

}  // namespace

// ---- Mode and anchor ----

int SetSelMode(int mode)
{
    // The old mode is returned so that a caller can set a mode, make one selection call and
    // restore what was there.
    int old = selMode;
    selMode = mode;
    return old;
}
int SelMode() { return selMode; }
void SetSelExtend(bool f) { fExtend = f; }
bool FSelExtend() { return fExtend; }
void SetSelAnchor(int32_t ln, int32_t ich)
{
    lnAnchor = ln;
    ichAnchor = ich;
}
void GetSelAnchor(int32_t* pln, int32_t* pich)
{
    *pln = lnAnchor;
    *pich = ichAnchor;
}

void SetSwRunCmdForTest(PfnSwRunCmd pfn) { pfnRunCmd = pfn; }
bool SwRunCmd(Sw* psw, int icmd)
{
    if (pfnRunCmd)
        return pfnRunCmd(psw, icmd);
    // RunCmd is given no window, so an MDI window is made current first; otherwise the command
    // would act on the window that was current before.
    if (psw && PswCurrent() != psw && (psw->grf & fSwMdi))
        SwActivate(psw);
    return RunCmd(icmd, 0);
}

// ---- Text helpers ----

int IchTokenStart(Doc* pdoc, int32_t ln, int ich)
{
    // A negative index gives the line start and one past the text gives its end, so the result is
    // always an index within the line.
    if (ich < 0)
        return 0;
    Sln sln;
    DocFetchLine(pdoc, ln, &sln);
    if (ich >= sln.cch)
        return sln.cch;
    int cls = ClassOfCh(sln.rgch[ich]);
    // Punctuation makes one-character tokens: the index is returned unchanged and no run of equal
    // class is collected, unlike for blanks and words.
    if (cls == 2) {
        // A destructor's "~" belongs to the name after it when a "(" follows the name.
        int il = pdoc->ilang;
        if (sln.rgch[ich] == '~' && (il == 1 || il == 3 || il == 14 || il == 21)) {
            int j = ich + 1;
            while (j < sln.cch && ClassOfCh(sln.rgch[j]) == 1)
                ++j;
            (void)j;
        }
        return ich;
    }
    while (ich > 0 && ClassOfCh(sln.rgch[ich - 1]) == cls)
        --ich;
    // A name directly after '~' takes the '~' along when '(' follows the name, blanks allowed
    // between, in the listed languages. In "~Foo()" an index of 2 walks back to 1, the scan stops
    // at the '(' at 4, and the result is 0.
    if (cls == 1 && ich > 0 && sln.rgch[ich - 1] == '~') {
        int il = pdoc->ilang;
        int j = ich;
        while (j < sln.cch && ClassOfCh(sln.rgch[j]) == 1)
            ++j;
        while (j < sln.cch && (sln.rgch[j] == ' ' || sln.rgch[j] == '\t'))
            ++j;
        if ((il == 1 || il == 3 || il == 14 || il == 21) && j < sln.cch && sln.rgch[j] == '(')
            --ich;
    }
    return ich;
}

// The counterpart of IchTokenStart, with an exclusive end. Punctuation ends after one character,
// except for a '~' that IchTokenStart joins to the name after it.
int IchTokenEnd(Doc* pdoc, int32_t ln, int ich)
{
    Sln sln;
    DocFetchLine(pdoc, ln, &sln);
    if (ich < 0)
        ich = 0;
    if (ich >= sln.cch)
        return sln.cch;
    int cls = ClassOfCh(sln.rgch[ich]);
    if (cls == 2) {
        // Asking IchTokenStart about the next character keeps the two methods in agreement. For
        // "~Foo(" the name starts at 0, so the end is 4; for "~x + y" it starts at 1, and the '~'
        // is a token of its own that ends at 1.
        if (sln.rgch[ich] != '~' || ich + 1 >= sln.cch || ClassOfCh(sln.rgch[ich + 1]) != 1 ||
            IchTokenStart(pdoc, ln, ich + 1) != ich)
            return ich + 1;
        cls = 1;
        ++ich;
    }
    while (ich < sln.cch && ClassOfCh(sln.rgch[ich]) == cls)
        ++ich;
    return ich;
}

// Returns the index itself when no blank is there and the line's length when nothing but blanks
// follows, so the result can be used as an end position.
int IchSkipBlanksFrom(Doc* pdoc, int32_t ln, int ich)
{
    Sln sln;
    DocFetchLine(pdoc, ln, &sln);
    ich = std::max(0, ich);
    while (ich < sln.cch && (sln.rgch[ich] == ' ' || sln.rgch[ich] == '\t'))
        ++ich;
    return std::min<int>(ich, sln.cch);
}

int IchFirstNonBlank(Doc* pdoc, int32_t ln) { return IchSkipBlanksFrom(pdoc, ln, 0); }

// Goes to the end of the token under the index and then over blanks: in "foo  bar" an index of 1
// gives 3 and then 5. On a line's last word the result is the end of the line.
int IchNextWordStart(Doc* pdoc, int32_t ln, int ich) { return IchSkipBlanksFrom(pdoc, ln, IchTokenEnd(pdoc, ln, ich)); }

// Returns the index of the character whose cells hold the column. In "a\tb" with tabs of 4, the
// tab covers columns 1 to 3, so column 2 gives index 1, column 4 gives 2, and a column beyond the
// text gives the length, 3.
int IchFromCol(const char* pch, int cch, int col, int cchTab)
{
    cchTab = std::max(1, cchTab);
    int c = 0;
    for (int i = 0; i < cch; ++i) {
        int cNext = pch[i] == '\t' ? (c / cchTab + 1) * cchTab : c + 1;
        if (cNext > col)
            return i;
        c = cNext;
    }
    return cch;
}

// The reverse of IchFromCol. An index past the end counts one column for each missing character:
// for "a\tb" with tabs of 4, the text ends at column 5, so index 5 gives 5 + 2 = 7.
int SlnColFromIch(const char* pch, int cch, int ich, int cchTab)
{
    cchTab = std::max(1, cchTab);
    int c = 0;
    for (int i = 0; i < std::min(ich, cch); ++i)
        c = pch[i] == '\t' ? (c / cchTab + 1) * cchTab : c + 1;
    return c + std::max(0, ich - cch);
}

namespace {
// A combining mark or a zero-width character after another character: it shares that
// character's cell.
bool FJoinedMarkAt(const Sln& sln, int ich)
{
    return ich > 0 && ich < sln.cch && FJoinsCellBefore(CpOfUtf8(sln.rgch + ich, sln.cch - ich));
}

// Moves forward over all the marks that follow a character, one UTF-8 sequence at a time, so that
// a caret never rests between a letter and its accent. An index with no mark there comes back
// unchanged.
int IchPastMarks(const Sln& sln, int ich)
{
    while (FJoinedMarkAt(sln, ich))
        ich = std::min<int>(sln.cch, ich + CbUtf8Seq(static_cast<unsigned char>(sln.rgch[ich])));
    return ich;
}
}  // namespace

int IchCharStepAt(Doc* pdoc, int32_t ln, int ich, bool fForward)
{
    Sln sln;
    DocFetchLine(pdoc, ln, &sln);
    if (fForward)
        return IchPastMarks(sln, ich);
    // Going backward, each round steps onto the character before, first one byte and then past its
    // continuation bytes, until it reaches something that isn't a joined mark. That is the base
    // character, or the start of the line.
    while (FJoinedMarkAt(sln, ich)) {
        --ich;
        while (ich > 0 && (static_cast<unsigned char>(sln.rgch[ich]) & 0xC0) == 0x80)
            --ich;
    }
    return ich;
}

// Steps over one character along with its marks. For an 'e' followed by a two-byte combining
// accent, index 0 goes to 1 and then past the accent to 3. At or past the end the result is ich +
// 1, beyond the text, so callers compare with the line's length first.
int IchNextChar(Doc* pdoc, int32_t ln, int ich)
{
    Sln sln;
    DocFetchLine(pdoc, ln, &sln);
    if (ich >= sln.cch)
        return ich + 1;
    return IchPastMarks(sln, std::min<int>(sln.cch, ich + CbUtf8Seq(static_cast<unsigned char>(sln.rgch[ich]))));
}

int IchPrevChar(Doc* pdoc, int32_t ln, int ich)
{
    Sln sln;
    DocFetchLine(pdoc, ln, &sln);
    // An index beyond the text is brought to its end first, so the step back starts at a real
    // character.
    ich = std::min<int>(ich, sln.cch);
    if (ich <= 0)
        return 0;
    // The body runs once before the test because even a lone character must be stepped over. With
    // an 'e' and a two-byte accent, index 3 goes to 1, which is a joined mark, and then to 0.
    do {
        --ich;
        while (ich > 0 && (static_cast<unsigned char>(sln.rgch[ich]) & 0xC0) == 0x80)
            --ich;
    } while (FJoinedMarkAt(sln, ich));
    return ich;
}

// ---- Geometry ----

int SwIchFromX(Sw* psw, int32_t ln, int32_t x)
{
    if (!psw || !psw->pdoc || ln < 0 || ln >= psw->pdoc->cln)
        return 0;
    if (!psw->hwnd) {
        // A record without a window measures with its fixed character width.
        Sln sln;
        DocFetchLine(psw->pdoc, ln, &sln);
        int dx = psw->dxChar > 0 ? psw->dxChar : 1;
        int64_t xRel = int64_t{x} - psw->xText + psw->xScroll;
        if (xRel <= 0)
            return 0;
        int cchTab = TabWidthOfDoc(psw->pdoc);
        for (int ich = 0; ich < sln.cch; ++ich) {
            int col = SlnColFromIch(sln.rgch, sln.cch, ich, cchTab);
            int colNext = SlnColFromIch(sln.rgch, sln.cch, ich + 1, cchTab);
            // The click goes to the nearer side of a character. Both sides are doubled to compare
            // with the middle without fractions: for columns 2 to 3 at 8 pixels the middle is 20,
            // so xRel 19 gives 38 < 40 and this index, while 20 passes on to the next one.
            if (xRel * 2 < (int64_t{col} + colNext) * dx)
                return ich;
        }
        return sln.cch;
    }
    const Fli* pfli = PfliOfLine(psw, ln);
    // Converts the window x to a distance from the start of the text, taking horizontal scrolling
    // into account. Anything at or left of the start is index 0.
    int xRel = x + psw->xScroll - psw->xText;
    if (xRel <= 0)
        return 0;
    int ich = std::min(FliIchAtX(pfli, xRel), pfli->cchSourceLine);
    // A place between a character and its marks is the end of their cell.
    Sln sln;
    DocFetchLine(psw->pdoc, ln, &sln);
    return IchPastMarks(sln, ich);
}

// The inverse of SwIchFromX: a window x that includes scrolling, so it can lie left of the text
// area. An invalid line gives the x of index 0 and an index past the text gives the end of the
// line.
int32_t XOfPos(Sw* psw, int32_t ln, int ich)
{
    if (!psw || !psw->pdoc || ln < 0 || ln >= psw->pdoc->cln)
        return psw ? psw->xText - psw->xScroll : 0;
    if (!psw->hwnd) {
        Sln sln;
        DocFetchLine(psw->pdoc, ln, &sln);
        int col = SlnColFromIch(sln.rgch, sln.cch, std::min<int>(ich, sln.cch), TabWidthOfDoc(psw->pdoc));
        return psw->xText - psw->xScroll + col * (psw->dxChar > 0 ? psw->dxChar : 1);
    }
    const Fli* pfli = PfliOfLine(psw, ln);
    return psw->xText + XOfIchInFli(pfli, std::min(ich, pfli->cchSourceLine)) - psw->xScroll;
}

int32_t SwXOfIch(Sw* psw, int32_t ln, int ich) { return XOfPos(psw, ln, ich); }

// Supplies the place and size for both the system caret and the drop caret. The result is false
// when the line has no row or the place is scrolled out on the left, in which case callers hide or
// skip the caret.
bool FSwCaretRect(Sw* psw, int32_t ln, int ich, int* px, int* py, int* pdy, int* pdxCell)
{
    Doc* pdoc = psw->pdoc;
    // A position below the last line, such as in a document with no lines, still gets a caret, at
    // the top and with the default line height.
    if (!pdoc || ln >= pdoc->cln) {
        *px = psw->xText - psw->xScroll;
        *py = 0;
        *pdy = DySwLine(psw);
        *pdxCell = std::max(2, screenInfo.dxUiAveChar);
        return true;
    }
    int y = YOfLine(psw, ln);
    if (y < 0)
        return false;
    const Fli* pfli = PfliOfLine(psw, ln);
    int i = std::min(std::max(ich, 0), pfli->cchSourceLine);
    int xF = XOfIchInFli(pfli, i);
    int xNext = i < pfli->cchSourceLine ? XOfIchInFli(pfli, IchNextChar(pdoc, ln, i)) : xF + pfli->rgdx[0 < pfli->cdx ? 0 : 0] * 0;
    int x = psw->xText + xF - psw->xScroll;
    *py = y;
    *pdy = pfli->dyLine;
    *px = x;
    int dxCell = xNext - xF;
    if (i >= pfli->cchSourceLine) {
        // Past the text: a space's width of the line's font.
        dxCell = pfli->cdx > 0 ? pfli->rgdx[pfli->cdx - 1] : 0;
    }
    *pdxCell = std::max(2, dxCell);
    // The outputs are filled in even in this case; the false result tells the caller that the
    // place lies under the margin.
    return x >= psw->xText;
}

// Gives the window rectangle of cch bytes of text for a line that has its own row and is shown.
// Without such a row the result is false and the rectangle is left untouched.
bool FSwCharRect(Sw* psw, int32_t ln, int ich, int cch, RECT* prc)
{
    if (!psw->pdoc || ln >= psw->pdoc->cln || YOfLineExact(psw, ln) < 0 || !FSwLineShown(psw, ln))
        return false;
    const Fli* pfli = PfliOfLine(psw, ln);
    prc->top = YOfLine(psw, ln);
    prc->bottom = prc->top + pfli->dyLine;
    int left = psw->xText + XOfIchInFli(pfli, ich) - psw->xScroll;
    // A start that is scrolled out on the left is reported as 0, the window's edge, while the
    // right side keeps its computed value.
    prc->left = left < psw->xText ? 0 : left;
    prc->right = psw->xText + XOfIchInFli(pfli, ich + cch) - psw->xScroll;
    return true;
}

// Turns a window point into a text position. A point in the icon margin has none and gives false;
// the line-number area is let through and gives index 0 for its line.
bool SwPosFromPoint(Sw* psw, int x, int y, int32_t* pln, int32_t* pich)
{
    int xMargin = psw->xText - psw->dxLineNums - psw->dxMargin;
    if (x >= xMargin && x < psw->xText - psw->dxLineNums - 2)
        return false;
    int32_t ln = LnAtY(psw, y);
    if (ln < 0 || !psw->pdoc)
        return false;
    // Below the last line, the position is the end of the document's text, so a click in the empty
    // space still lands somewhere valid.
    if (ln > LnLastOfDoc(psw->pdoc)) {
        *pln = LnLastOfDoc(psw->pdoc);
        *pich = CchOfLine(psw->pdoc, *pln);
        return true;
    }
    *pln = ln;
    *pich = SwIchFromX(psw, ln, x);
    return true;
}

namespace {

// Without a bitmap, or when its size can't be read, a square with the given side stands in, so
// that hit areas keep a usable width.
SIZE SizeOfBitmap(HBITMAP hbmp, int dxDefault)
{
    BITMAP bm = {};
    if (hbmp && ::GetObjectW(hbmp, sizeof bm, &bm))
        return SIZE{bm.bmWidth, bm.bmHeight};
    return SIZE{dxDefault, dxDefault};
}

int DxUiN() { return screenInfo.dxUiN > 0 ? screenInfo.dxUiN : 8; }

}  // namespace

int SwHitTestPos(Sw* psw, int x, int y, SwHit* phit) { return SwHitTest(psw, x, y, phit); }

int SwHitTest(Sw* psw, int x, int y, SwHit* phit)
{
    // The result is reset first, so on an early return the caller finds line -1 and an empty
    // rectangle. Zones are tested from the outside in: splitter, margin, line numbers, then the
    // text with its line-insert edges. The order matters where areas overlap.
    phit->ln = -1;
    phit->ich = 0;
    phit->rc = RECT{0, 0, 0, 0};
    if (!psw || !psw->hwnd || ::IsIconic(psw->hwnd) || !psw->pdoc)
        return hitNone;
    const RECT& rcT = psw->rcText;
    int xMargin = psw->xText - psw->dxLineNums - psw->dxMargin;
    if (x < rcT.left || x >= rcT.right || y < rcT.top || y >= rcT.bottom || x < xMargin)
        return hitNone;
    if (psw->povpane) {
        int w = std::max(2, DxUiN() / 2);
        if (x >= rcT.right - w)
            return hitSplitter;
    }
    if (x < psw->xText - psw->dxLineNums - 2) {
        int32_t ln = LnAtY(psw, y);
        if (ln < 0)
            return hitMargin;
        phit->ln = ln;
        // A line number without a row means the point can't be matched to margin icons, whose
        // positions come from the row, so only the plain margin is reported.
        int irow = IrowOfLine(psw, ln);
        if (irow < 0)
            return hitMargin;
        int yRow = psw->rcText.top + DyRowsBefore(psw, irow);
        int dyRow = ProwsOfSw(psw)[irow].dyRow;
        // Link, bookmark and outline glyphs are tested in this order, and the first one holding
        // the x wins. The rectangle stored with the hit spans the full row height, and
        // SwOnMouseHover uses it to decide whether the mouse is still on the same glyph.
        SIZE szLink = SizeOfBitmap(HbmpSwMark(), 11);
        if (x < xMargin + szLink.cx && FLinkAtLine(psw->pdoc, ln)) {
            phit->rc = RECT{xMargin, yRow, xMargin + szLink.cx, yRow + dyRow};
            return hitLink;
        }
        SIZE szBook = SizeOfBitmap(HbmpSwBookmark(), 11);
        int xBook = xMargin + psw->dxMarginExtra;
        if (x >= xBook && x < xBook + szBook.cx && FBookmarkAtLine(psw->pdoc, ln)) {
            phit->rc = RECT{xBook, yRow, xBook + szBook.cx, yRow + dyRow};
            return hitBookmark;
        }
        if (SwLineShowsHoverGlyph(psw, ln)) {
            RECT rc;
            SwGlyphRect(psw, ln, &rc);
            POINT pt = {x, y};
            if (::PtInRect(&rc, pt)) {
                phit->rc = rc;
                return hitOutline;
            }
        }
        if (SwLineChangeMark(psw, ln))
            return hitChangeMark;
        return hitMargin;
    }
    if (psw->dxLineNums > 0 && x >= psw->xText - psw->dxLineNums && x < psw->xText - 6) {
        phit->ln = LnAtY(psw, y);
        return hitLineNumber;
    }
    int32_t ln, ich;
    if (!SwPosFromPoint(psw, x, y, &ln, &ich))
        return hitNone;
    phit->ln = ln;
    phit->ich = ich;
    if (EditOpts().UseLineInsertSelection) {
        int irow = IrowOfLine(psw, ln);
        if (irow >= 0) {
            SwRow* rgrow = ProwsOfSw(psw);
            int yTop = psw->rcText.top + DyRowsBefore(psw, irow);
            int dy = rgrow[irow].dyRow;
            int32_t lnEdge = -1;
            // The upper and lower thirds of a row are the places between lines. In a row of 18
            // pixels, offsets 0 to 5 mean before this line, 12 to 17 mean before the next one, and
            // the middle 6 pixels stay ordinary text. The last line has no next line, so its lower
            // third is text too.
            if (y - yTop < dy / 3)
                lnEdge = ln;
            else if (yTop + dy - y <= dy / 3 && ln + 1 <= LnLastOfDoc(psw->pdoc))
                lnEdge = ln + 1;
            if (lnEdge >= 0) {
                int n = DxUiN();
                bool f;
                // Near the edge, the x has to be close to the start of the text too, either at the
                // left border or around the first non-blank character. Elsewhere along the edge
                // the hit stays ordinary text, so that clicks between words still place the caret.
                if (FBlankLine(psw->pdoc, lnEdge)) {
                    f = x <= psw->xText;
                } else if (x < psw->xText + n) {
                    f = true;
                } else {
                    int xFirst = XOfPos(psw, lnEdge, IchFirstNonBlank(psw->pdoc, lnEdge));
                    f = x >= xFirst - n + 2 && x <= xFirst + 2;
                }
                if (f) {
                    phit->ln = lnEdge;
                    phit->ich = 0;
                    return hitLineInsert;
                }
            }
        }
    }
    return hitText;
}

// ---- Caret ----

namespace {

// The width grows with the screen's resolution: 2 pixels at 96 dpi, 3 at 144. An unknown
// resolution counts as 96.
int DxCaretDefault() { return std::max(1, MulDiv(2, screenInfo.dpiX > 0 ? screenInfo.dpiX : 96, 96)); }

// Windows gives a message queue one caret, so a window may touch it only while it has the focus.
// Requiring the current window as well keeps the two notions of active window from working against
// each other.
bool FOwnsCaret(Sw* psw)
{
    return psw && psw->hwnd && ::GetFocus() == psw->hwnd && PswCurrent() == psw;
}

// Loaded at the first use and kept for the rest of the run. If loading fails, the handle stays
// null and the next call tries again.
HBITMAP HbmpLineIns()
{
    static HBITMAP hbmp;
    if (!hbmp)
        hbmp = static_cast<HBITMAP>(::LoadImageW(::GetModuleHandleW(nullptr), L"bmpLineIns", IMAGE_BITMAP, 0, 0, 0));
    return hbmp;
}

// A caret's shape can't be changed in place, so it is destroyed and created again. The new one
// starts hidden, and the loops below bring its show count to the value that cShow holds.
void MakeCaret(Sw* psw, int grfShape, int dx, int dy)
{
    ::DestroyCaret();
    if (grfShape & 1)
        ::CreateCaret(psw->hwnd, HbmpLineIns(), 0, 0);
    else
        ::CreateCaret(psw->hwnd, nullptr, dx, dy);
    caret.grfShape = grfShape;
    caret.dx = dx;
    caret.dy = dy;
    caret.hwnd = psw->hwnd;
    for (int i = 0; i < caret.cShow; ++i)
        ::ShowCaret(psw->hwnd);
    for (int i = 0; i > caret.cShow; --i)
        ::HideCaret(psw->hwnd);
}

}  // namespace

void SwCreateCaret(Sw* psw)
{
    if (!psw || !psw->hwnd)
        return;
    int dy = DySwLine(psw);
    int dx = EditOpts().UseBlockCursor ? std::max(2, screenInfo.dxUiAveChar) : DxCaretDefault();
    // Counting starts over for a new owner: the caret is made hidden, and the caller follows with
    // SwShowCaret.
    caret.cShow = 0;
    MakeCaret(psw, 0, dx, dy);
}

// Brings position and shape in line with the selection. It does nothing for a window that doesn't
// own the caret, so selection code may call it without checking.
void SwPlaceCaret(Sw* psw)
{
    if (!FOwnsCaret(psw))
        return;
    if (caret.hwnd != psw->hwnd)
        SwCreateCaret(psw);
    // With text selected the caret is moved out of sight, not hidden, which leaves the show count
    // alone and keeps the pairs of SwShowCaret and SwHideCaret balanced.
    if (!FSelEmpty(&psw->sel)) {
        ::SetCaretPos(xCaretHidden, 0);
        return;
    }
    int x, y, dy, dxCell;
    if (!FSwCaretRect(psw, psw->sel.lnFirst, psw->sel.ichFirst, &x, &y, &dy, &dxCell)) {
        ::SetCaretPos(xCaretHidden, 0);
        return;
    }
    int grfShape = (psw->sel.flags & fSelIndentedLine) ? 1 : 0;
    int dx = DxCaretDefault();
    if (EditOpts().UseBlockCursor) {
        dx = dxCell;
        Sln sln;
        DocFetchLine(psw->pdoc, psw->sel.lnFirst, &sln);
        // On a tab, the block would cover the tab's whole stretch. Dividing by the tab width
        // brings it to about one column: a cell of 32 pixels with tabs of 4 gives 8.
        if (psw->sel.ichFirst < sln.cch && sln.rgch[psw->sel.ichFirst] == '\t')
            dx = std::max(1, dxCell / std::max(1, TabWidthOfDoc(psw->pdoc)));
    }
    // The caret is made again only when its look changes; a plain move needs just the new position
    // and causes no flicker.
    if (grfShape != caret.grfShape || dy != caret.dy || dx != caret.dx)
        MakeCaret(psw, grfShape, dx, dy);
    if (grfShape & 1) {
        // The line-insert bitmap is set to the left of the text and centred on the upper edge of
        // the line, since it points between two lines.
        SIZE sz = SizeOfBitmap(HbmpLineIns(), 11);
        ::SetCaretPos(x - sz.cx, y - (sz.cy + 1) / 2);
    } else {
        ::SetCaretPos(x, y);
    }
}

// Each call must be matched by one of SwHideCaret while the window owns the caret, because the
// system adds up both kinds of calls. When the window doesn't own it, neither the count nor the
// system is touched.
void SwShowCaret(Sw* psw)
{
    if (!FOwnsCaret(psw))
        return;
    ++caret.cShow;
    ::ShowCaret(psw->hwnd);
    SwPlaceCaret(psw);
}

void SwHideCaret(Sw* psw)
{
    if (!FOwnsCaret(psw))
        return;
    --caret.cShow;
    ::HideCaret(psw->hwnd);
}

// Forgets the recorded caret without calling the system; the next SwPlaceCaret of an owning window
// then finds a different handle and creates a caret.
void SwResetCaretState() { caret = CaretState{}; }

// ---- Selection ----

int SwSetSel(Sw* psw, int32_t l1, int32_t i1, int32_t l2, int32_t i2)
{
    if (!psw || !psw->pdoc)
        return 0;
    Doc* pdoc = psw->pdoc;
    bool fCol = selMode == selmColumn;
    Sel& sel = psw->sel;
    // A record that belonged to another document loses its column flag, since that rectangle was
    // measured against other text.
    if (sel.doc != pdoc) {
        sel.doc = pdoc;
        sel.flags &= ~fSelRect;
    }
    // Changing between column and text selection removes the old highlight first, while the flags
    // still tell how it was drawn: an inversion is undone by inverting again, and text lines are
    // repainted. The selection then shrinks to its start, so the new form begins without
    // leftovers.
    if (fCol != ((sel.flags & fSelRect) != 0)) {
        if (psw->grf & fSwSelDrawn) {
            if (sel.flags & fSelRect)
                InvertColumn(psw, sel);
            else if (!FSelEmpty(&sel))
                RepaintSelLines(psw, sel.lnFirst, sel.lnLast);
            psw->grf &= ~fSwSelDrawn;
        }
        sel.flags &= ~fSelRect;
        SelSetPos(&sel, sel.lnFirst, sel.ichFirst, sel.lnFirst, sel.ichFirst);
    }
    // The repaint decisions further down compare against this copy, so it has to be taken before
    // sel is written.
    Sel selOld = sel;
    // A document without lines can hold just the position 0, 0. It is handled here because the
    // clamping below needs a last line of at least 0.
    if (pdoc->cln <= 0) {
        sel.flags &= ~fSelRect;
        SelSetPos(&sel, 0, 0, 0, 0);
        psw->grf |= fSwSelDrawn;
        AfterCurrentSel(psw);
        return 1;
    }
    int32_t last = pdoc->cln - 1;
    switch (fCol ? selmColumn : selMode) {
    case selmWords:
        // Token ends fall by bytes: a mark (or zero-width character) at either end goes with the
        // character before it, which is outside the word at its start and inside at its end.
        if (l1 >= 0 && l1 <= last)
            i1 = IchCharStepAt(pdoc, l1, IchTokenStart(pdoc, l1, i1), true);
        if (l2 >= 0 && l2 <= last) {
            // The end is exclusive, so the last character inside decides the word. For "foo bar"
            // with the range 0 to 3, index 2 finds "foo" and the end stays 3; index 3 would find
            // the blank and give 4. When i2 isn't past the snapped start, as with a click at 0, i2
            // itself is used.
            int s = IchTokenStart(pdoc, l2, std::max(0, i2 > i1 || l2 > l1 ? i2 - 1 : i2));
            i2 = std::max(i2, IchCharStepAt(pdoc, l2, IchTokenEnd(pdoc, l2, s), true));
        }
        break;
    case selmParagraphs:
        l1 = std::clamp(l1, 0, last);
        l2 = std::clamp(l2, 0, last);
        // A paragraph is a run of non-blank lines, and the range grows outward to the blank line
        // or document border on each side. A blank line is a paragraph of its own.
        if (!FBlankLine(pdoc, l1))
            while (l1 > 0 && !FBlankLine(pdoc, l1 - 1))
                --l1;
        if (!FBlankLine(pdoc, l2))
            while (l2 < last && !FBlankLine(pdoc, l2 + 1))
                ++l2;
        i1 = 0;
        i2 = ichCarEol;
        break;
    case selmSymbols: {
        int32_t a, b;
        // When no symbol is found, the given lines are kept, and the mode behaves like line
        // selection.
        if (FSymbolLines(pdoc, std::clamp(l1, 0, last), std::clamp(l2, 0, last), &a, &b)) {
            l1 = std::min(a, b);
            l2 = std::max(a, b);
        }
        i1 = 0;
        i2 = ichCarEol;
        break;
    }
    case selmLines:
        i1 = 0;
        i2 = ichCarEol;
        break;
    case selmBraces: {
        int32_t la, ia, lb, ib;
        // Without an enclosing block, the arguments stay as they were and a plain character
        // selection results.
        if (FSelectBraceBlock(pdoc, std::clamp(l1, 0, last), std::max(0, i1), '{', '}', &la, &ia, &lb, &ib)) {
            l1 = la;
            i1 = ia;
            l2 = lb;
            i2 = ib;
        }
        break;
    }
    default:
        break;
    }
    // Lines outside the document are brought to its borders. In text mode the index moves with
    // them to the start or the end of the text; in column mode the indexes are window x values and
    // stay as they are.
    if (l1 < 0) {
        l1 = 0;
        i1 = 0;
    } else if (l1 > last) {
        l1 = last;
        if (!fCol)
            i1 = ichCarEol;
    }
    if (l2 < 0) {
        l2 = 0;
        i2 = 0;
    } else if (l2 > last) {
        l2 = last;
        if (!fCol)
            i2 = ichCarEol;
    }
    // A column selection removes the old rectangle with the old record before the new one is
    // stored, and then draws the new one. Both steps rely on InvertColumn being its own reverse,
    // so a change of order would leave inverted stripes behind.
    if (fCol) {
        if (psw->grf & fSwSelDrawn)
            InvertColumn(psw, selOld);
        Sel selNew = sel;
        int32_t xa = std::min(i1, i2), xb = std::max(i1, i2);
        SelSetColumn(&selNew, std::min(l1, l2), xa, std::max(l1, l2), xb, psw);
        selNew.doc = pdoc;
        selNew.flags = (sel.flags & fSelLineHighlight) | fSelRect;
        sel = selNew;
        psw->grf |= fSwSelDrawn;
        InvertColumn(psw, sel);
        AfterCurrentSel(psw);
        return 1;
    }
    Sel selNew = {};
    selNew.doc = pdoc;
    // Equal ends mean a caret. One placed at the end-of-line mark goes to the start of the next
    // visible line, since that mark stands for the place after the line break; on the last line it
    // rests at the end of the text.
    if (l1 == l2 && i1 == i2) {
        bool fEol = i2 == ichCarEol;
        int ich = IchOnWholeChar(pdoc, l1, std::min(std::max(i1, 0), CchOfLine(pdoc, l1)), false);
        if (fEol && l2 < last) {
            l1 = LnStepVisible(psw, l1, 1);
            ich = 0;
        }
        SelSetPos(&selNew, l1, ich, l1, ich);
    } else {
        i1 = std::clamp(i1, 0, std::max(0, CchOfLine(pdoc, l1)));
        if (i2 != ichCarEol) {
            int cch2 = CchOfLine(pdoc, l2);
            // An end beyond the text becomes the end-of-line mark, which means that the line break
            // is selected too. With a line of 5 characters, 5 stops before the break and 6
            // includes it.
            i2 = i2 > cch2 ? ichCarEol : std::max(0, i2);
        }
        // The ends may arrive in either order, but the stored selection must start at the earlier
        // one. The swap can put the end-of-line mark in the start, which isn't a valid start
        // index, so it is replaced by the line's length next.
        if (CmpLnIch(l1, i1, l2, i2) > 0) {
            std::swap(l1, l2);
            std::swap(i1, i2);
        }
        // An end past its line's end that came first starts at that line's end.
        if (i1 == ichCarEol)
            i1 = CchOfLine(pdoc, l1);
        // Each end moves outward to a character border, the start back and the end forward, so no
        // multi-byte character is half selected.
        i1 = IchOnWholeChar(pdoc, l1, i1, false);
        if (i2 != ichCarEol)
            i2 = IchOnWholeChar(pdoc, l2, i2, true);
        SelSetPos(&selNew, l1, i1, l2, i2);
    }
    selNew.flags = sel.flags & fSelLineHighlight;
    // Up and down movement aims for this x. It isn't updated while the window is invalid, as its
    // measurements may not fit the text yet.
    if (!(psw->grf & fSwInvalid))
        psw->xCaretWanted = XOfPos(psw, selNew.lnFirst, selNew.ichFirst);
    bool fOldEmpty = FSelEmpty(&selOld);
    if (DisplayOpts().ShowCurLineMarker || ((psw->grf & fSwSelDrawn) && !fOldEmpty)) {
        // An unchanged selection needs no painting, but the anchor, the caret and the listeners
        // are still brought up to date.
        if (FSelEqual(&selOld, &selNew) && selOld.flags == selNew.flags) {
            AfterCurrentSel(psw);
            return 1;
        }
        psw->grf |= fSwSelDrawn;
        sel = selNew;
        if (FSelEmpty(&selNew)) {
            int32_t lnCaret = selNew.lnFirst;
            int32_t lo = std::min(selOld.lnFirst, lnCaret), hi = std::max(selOld.lnLast, lnCaret);
            if (hi - lo > 4) {
                if (!fOldEmpty)
                    RepaintSelLines(psw, selOld.lnFirst, selOld.lnLast);
                RepaintSelLines(psw, lnCaret, lnCaret);
            } else if (lo != hi || !fOldEmpty) {
                RepaintSelLines(psw, lo, hi);
            }
        } else {
            int64_t oldA = PosKey(selOld.lnFirst, selOld.ichFirst), oldB = PosKey(selOld.lnLast, selOld.ichLim);
            int64_t newA = PosKey(selNew.lnFirst, selNew.ichFirst), newB = PosKey(selNew.lnLast, selNew.ichLim);
            if (oldA != newA && oldB != newB) {
                if (!fOldEmpty)
                    RepaintSelLines(psw, selOld.lnFirst, selOld.lnLast);
                RepaintSelLines(psw, selNew.lnFirst, selNew.lnLast);
            } else if (oldA != newA) {
                RepaintSelLines(psw, selOld.lnFirst, selNew.lnFirst);
            } else if (oldB != newB) {
                RepaintSelLines(psw, selOld.lnLast, selNew.lnLast);
            }
        }
    } else {
        psw->grf |= fSwSelDrawn;
        sel = selNew;
        if (!FSelEmpty(&selNew))
            RepaintSelLines(psw, selNew.lnFirst, selNew.lnLast);
    }
    AfterCurrentSel(psw);
    return 1;
}

void SwSetSelFromSel(Sw* psw, const Sel* psel)
{
    if (!psw || !psel)
        return;
    // A column selection carries its rectangle in the record, which four positions can't express,
    // so the whole record is handed over.
    if (psel->flags & fSelRect) {
        SwSetSelRecord(psw, psel);
        return;
    }
    // The record already holds exact positions, so character mode is forced; a word or line mode
    // left on by a mouse action would widen them.
    int modeOld = SetSelMode(selmChars);
    SwSetSel(psw, psel->lnFirst, psel->ichFirst, psel->lnLast, psel->ichLim);
    SetSelMode(modeOld);
}

void SwSetSelLineHighlight(Sw* psw, bool f)
{
    if (!psw || ((psw->sel.flags & fSelLineHighlight) != 0) == f)
        return;
    SetFlagBits(&psw->sel.flags, fSelLineHighlight, f);
    // Any selected line may look different under the new style, so the window is invalidated; with
    // just a caret nothing shows it.
    if (psw->pdoc && !FSelEmpty(&psw->sel))
        SwInvalidate(psw);
}

void SwSetCaret(Sw* psw, int32_t ln, int32_t ich)
{
    if (!psw)
        return;
    // While extending in the current window, the anchor stays one end and the given position
    // becomes the other, in document order. In another window the anchor doesn't apply, and a
    // plain caret is set.
    if (fExtend && psw == PswCurrent()) {
        if (PosKey(ln, ich) < PosKey(lnAnchor, ichAnchor))
            SwSetSel(psw, ln, ich, lnAnchor, ichAnchor);
        else
            SwSetSel(psw, lnAnchor, ichAnchor, ln, ich);
        return;
    }
    SwSetSel(psw, ln, ich, ln, ich);
    if (psw == PswCurrent()) {
        // The anchor is read back from the selection and not taken from the arguments, because
        // SwSetSel may have clamped the position or moved it to a character border.
        lnAnchor = psw->sel.lnFirst;
        ichAnchor = psw->sel.ichFirst;
    }
}

// Selects whole lines including the last line break, whichever way round the lines are given. It
// forces character mode and marks the end explicitly, so the caller's mode has no influence.
void SwSelectLines(Sw* psw, int32_t lnA, int32_t lnB)
{
    int modeOld = SetSelMode(selmChars);
    SwSetSel(psw, std::min(lnA, lnB), 0, std::max(lnA, lnB), ichCarEol);
    SetSelMode(modeOld);
}

void SwSelectInLine(Sw* psw, int32_t ln, int32_t ich1, int32_t ich2)
{
    int modeOld = SetSelMode(selmChars);
    SwSetSel(psw, ln, ich1, ln, ich2);
    SetSelMode(modeOld);
}

void CurSwSetCaret(int32_t ln, int32_t ich)
{
    if (Sw* psw = PswCurrent())
        SwSetCaret(psw, ln, ich);
}

void CurSwSetSel(int32_t lnFirst, int32_t ichFirst, int32_t lnLast, int32_t ichLim)
{
    if (Sw* psw = PswCurrent())
        SwSetSel(psw, lnFirst, ichFirst, lnLast, ichLim);
}

void CurSwSelectLines(int32_t lnFirst, int32_t lnLast)
{
    if (Sw* psw = PswCurrent())
        SwSelectLines(psw, lnFirst, lnLast);
}

void CurSwMoveToLine(int32_t ln)
{
    Sw* psw = PswCurrent();
    if (!psw || !psw->pdoc)
        return;
    // Setting the caret replaces the wanted x with that of the reached character. Saving and
    // restoring it lets a move through a short line come back to the original column on the next
    // long one.
    int32_t xWanted = psw->xCaretWanted;
    int ich = ln >= 0 && ln < psw->pdoc->cln ? SwIchFromX(psw, ln, xWanted) : psw->sel.ichFirst;
    SwSetCaret(psw, ln, ich);
    psw->xCaretWanted = xWanted;
}

void CurSwCaretIntoView()
{
    Sw* psw = PswCurrent();
    if (!psw || !psw->pdoc)
        return;
    int32_t ln = psw->sel.lnFirst;
    // A caret that has scrolled out of view goes to the nearest shown line: the top line when it
    // was above, the last row when it was below. Its wanted x is kept, as for a line move.
    if (!FSwLineShown(psw, ln)) {
        // Both places go into the history, so that Back returns to where the caret was.
        HistoryPushCurPos();
        int32_t xWanted = psw->xCaretWanted;
        int32_t lnTo = ln < psw->lnTop ? psw->lnTop : std::max(psw->lnTop, LnLastRow(psw));
        SwSetCaret(psw, lnTo, SwIchFromX(psw, lnTo, xWanted));
        psw->xCaretWanted = xWanted;
        HistoryPushCurPos();
        return;
    }
    // On a shown line, the caret may still be scrolled out on the left; it then moves to the first
    // character at the left edge of the text.
    int ichFirstShown = SwIchFromX(psw, ln, psw->xText);
    if (psw->sel.ichFirst < ichFirstShown)
        SwSetCaret(psw, ln, ichFirstShown);
}

bool FCurSelCaret(int dir, int32_t* pln, int32_t* pich)
{
    Sw* psw = PswCurrent();
    if (!psw)
        return false;
    const Sel& sel = psw->sel;
    // The selection's end as a place where a caret can stand. The end-of-line mark becomes the
    // start of the next line, or the length of the text when there is no next line.
    auto endPos = [&](int32_t* pl, int32_t* pi) {
        if (sel.ichLim == ichCarEol && psw->pdoc && sel.lnLast + 1 < psw->pdoc->cln) {
            *pl = sel.lnLast + 1;
            *pi = 0;
        } else {
            *pl = sel.lnLast;
            *pi = sel.ichLim == ichCarEol ? CchOfLine(psw->pdoc, sel.lnLast) : sel.ichLim;
        }
    };
    // With the anchor at the selection's start, the end is the part that moves, so the next step
    // continues from there.
    if (fExtend && sel.lnFirst == lnAnchor && sel.ichFirst == ichAnchor) {
        endPos(pln, pich);
        return true;
    }
    if (!FSelEmpty(&sel)) {
        // False tells the caller that the position is one side of a selection, chosen by
        // direction: the end for 1, the start for other values.
        if (dir == 1) {
            endPos(pln, pich);
        } else {
            *pln = sel.lnFirst;
            *pich = sel.ichFirst;
        }
        return false;
    }
    *pln = sel.lnFirst;
    *pich = sel.ichFirst;
    return true;
}

void CurSelStepChar(bool fRight, int32_t* pln, int32_t* pich)
{
    Sw* psw = PswCurrent();
    if (!psw || !psw->pdoc)
        return;
    Doc* pdoc = psw->pdoc;
    if (fRight) {
        // At the end of a line, the step goes to the start of the next visible line; on the last
        // line it beeps and leaves the position unchanged. Going left mirrors this with the end of
        // the visible line before.
        if (*pich >= CchOfLine(pdoc, *pln)) {
            if (*pln >= pdoc->cln - 1) {
                BeepError();
                return;
            }
            *pln = LnStepVisible(psw, *pln, 1);
            *pich = 0;
        } else {
            *pich = IchNextChar(pdoc, *pln, *pich);
        }
    } else if (*pich > 0) {
        *pich = IchPrevChar(pdoc, *pln, *pich);
    } else {
        if (*pln <= 0) {
            BeepError();
            return;
        }
        *pln = LnStepVisible(psw, *pln, -1);
        *pich = CchOfLine(pdoc, *pln);
    }
}

// ---- Highlight ----

void SwDrawSel(Sw* psw, const Sel* psel)
{
    // With the rows out of date, nothing is drawn now; the window is marked for a complete repaint
    // instead.
    if (psw->lnTop < 0 || (psw->grf & fSwRowsDirty)) {
        psw->grf |= fSwInvalidAll;
        return;
    }
    if (!FVisible(psw))
        return;
    if (psel->flags & fSelRect)
        InvertColumn(psw, *psel);
    else if (!FSelEmpty(psel))
        RepaintSelLines(psw, psel->lnFirst, psel->lnLast);
}

void SwShowSelHighlight(Sw* psw)
{
    if (psw->grf & fSwSelDrawn)
        return;
    // The flag goes first, so that the repaint started below already sees the highlight as on.
    psw->grf |= fSwSelDrawn;
    SwDrawSel(psw, &psw->sel);
}

void SwHideSelHighlight(Sw* psw)
{
    if (!(psw->grf & fSwSelDrawn))
        return;
    // The order depends on the kind of highlight. A column is inverted once more to remove it; a
    // text selection is repainted, which must happen after the flag is cleared, or the lines would
    // be painted as selected again.
    if (psw->sel.flags & fSelRect)
        SwDrawSel(psw, &psw->sel);
    psw->grf &= ~fSwSelDrawn;
    if (!(psw->sel.flags & fSelRect))
        SwDrawSel(psw, &psw->sel);
}

void CurSwShowSelHighlight()
{
    if (Sw* psw = PswCurrent())
        SwShowSelHighlight(psw);
}
void CurSwHideSelHighlight()
{
    if (Sw* psw = PswCurrent())
        SwHideSelHighlight(psw);
}
void SwShowSelHighlightAll()
{
    for (Sw* psw = PswFirst(); psw; psw = psw->pswNext) {
        // A window with dirty rows is going to be repainted as a whole, so setting the flags is
        // enough; drawing on rows that are out of date would miss the text.
        if (psw->grf & fSwRowsDirty)
            psw->grf |= fSwInvalidAll | fSwSelDrawn;
        else
            SwShowSelHighlight(psw);
    }
}
void SwHideSelHighlightAll()
{
    for (Sw* psw = PswFirst(); psw; psw = psw->pswNext) {
        if (psw->grf & fSwRowsDirty) {
            psw->grf |= fSwInvalidAll;
            psw->grf &= ~fSwSelDrawn;
        } else {
            SwHideSelHighlight(psw);
        }
    }
}

// ---- Matching ----

bool FSelectBraceBlock(Doc* pdoc, int32_t ln, int32_t ich, char chOpen, char chClose, int32_t* plnStart,
                       int32_t* pichStart, int32_t* plnEnd, int32_t* pichEnd)
{
    Sln sln;
    // The closing character is found first, searching forward from the given position, and the
    // opening one is then searched backward from it. Starting the second search at the real
    // partner makes the two belong to the same nesting level.
    int32_t lnC = ln, ichC = ich;
    if (!FindMatchingCharForward(pdoc, &lnC, &ichC, chOpen, chClose, &sln, 1))
        return false;
    int32_t lnO = lnC, ichO = ichC;
    if (!FindMatchingCharBackward(pdoc, &lnO, &ichO, chOpen, chClose, &sln))
        return false;
    *plnStart = lnO;
    *pichStart = ichO;
    *plnEnd = lnC;
    *pichEnd = ichC + 1;
    return true;
}

namespace {

// The preprocessor word of a "#" line ("if", "else", "endif"), or 0.
int PreprocKind(const Sln& sln, int ich)
{
    // Results are 1 for "if", 2 for "else", 3 for "endif". The comparison takes beginnings and
    // ignores case, so "ifdef" and "ifndef" count as 1, while "elif" matches none of them and
    // gives 0. Blanks between '#' and the word are skipped.
    if (ich >= sln.cch || sln.rgch[ich] != '#')
        return 0;
    int i = ich + 1;
    while (i < sln.cch && (sln.rgch[i] == ' ' || sln.rgch[i] == '\t'))
        ++i;
    const char* p = sln.rgch + i;
    int cch = sln.cch - i;
    if (cch >= 5 && _strnicmp(p, "endif", 5) == 0)
        return 3;
    if (cch >= 4 && _strnicmp(p, "else", 4) == 0)
        return 2;
    if (cch >= 2 && _strnicmp(p, "if", 2) == 0)
        return 1;
    return 0;
}

// The matching preprocessor line: forward from if/else to the else/endif of the same level,
// backward from endif to its if.
bool FMatchPreproc(Doc* pdoc, int32_t ln, int kind, int32_t* plnOut)
{
    Sln sln;
    // Counts nested blocks opened and not yet closed along the way; a match counts only at depth
    // 0.
    int depth = 0;
    int dir = kind == 3 ? -1 : 1;
    for (int32_t l = ln + dir; l >= 0 && l < pdoc->cln; l += dir) {
        DocFetchLine(pdoc, l, &sln);
        int k = PreprocKind(sln, IchSkipBlanks(sln.rgch, 0));
        if (!k)
            continue;
        // Forward, a nested "if" raises the depth and its "endif" lowers it again. At depth 0, an
        // "endif" ends the search, and an "else" does so only when starting from an "if". For the
        // lines if, if, endif, else, endif, starting at the first, the depth goes 1, 0, and the
        // "else" is the match.
        if (dir > 0) {
            if (k == 1)
                ++depth;
            else if (k == 3 && depth > 0)
                --depth;
            else if (depth == 0 && (k == 3 || (k == 2 && kind == 1))) {
                *plnOut = l;
                return true;
            }
        } else {
            // Backward the roles change: each "endif" adds a level and each "if" takes one away.
            // The depth is tested before it is lowered, so an "if" met at depth 0 is the match,
            // and one met at depth 1 just closes the nested block.
            if (k == 3)
                ++depth;
            else if (k == 1 && depth-- == 0) {
                *plnOut = l;
                return true;
            }
        }
    }
    return false;
}

}  // namespace

int SelMatchAtCaret(bool fCaretOnly)
{
    Sw* psw = PswCurrent();
    if (!psw || !psw->pdoc)
        return 1;
    Doc* pdoc = psw->pdoc;
    int32_t ln = psw->sel.lnFirst;
    int32_t ich = psw->sel.ichFirst;
    if (ln < 0 || ln >= pdoc->cln)
        return 1;
    Sln sln;
    DocFetchLine(pdoc, ln, &sln);
    // Returns 0 once a match has been selected or the caret moved, 1 otherwise. There is no
    // character to match at the end of a line, so this beeps.
    if (ich >= sln.cch) {
        BeepError();
        return 1;
    }
    char ch = sln.rgch[ich];
    int32_t lnM = ln, ichM = ich;
    bool fFound = false;
    bool fLines = false;
    int ichAfter = 0;   // the caret goes after the match (quotes and full stops)
    switch (ch) {
    case '"':
        fFound = FMatchQuoteForward(pdoc, &lnM, &ichM, '"', &sln);
        ichAfter = 1;
        break;
    case '(': fFound = FindMatchingCharForward(pdoc, &lnM, &ichM, '(', ')', &sln); break;
    case '<': fFound = FindMatchingCharForward(pdoc, &lnM, &ichM, '<', '>', &sln); break;
    case '[': fFound = FindMatchingCharForward(pdoc, &lnM, &ichM, '[', ']', &sln); break;
    case '{': fFound = FindMatchingCharForward(pdoc, &lnM, &ichM, '{', '}', &sln); break;
    case ')': fFound = FindMatchingCharBackward(pdoc, &lnM, &ichM, '(', ')', &sln); break;
    case '>': fFound = FindMatchingCharBackward(pdoc, &lnM, &ichM, '<', '>', &sln); break;
    case ']': fFound = FindMatchingCharBackward(pdoc, &lnM, &ichM, '[', ']', &sln); break;
    case '}': fFound = FindMatchingCharBackward(pdoc, &lnM, &ichM, '{', '}', &sln); break;
    case '#': {
        // A '#' that starts no known word leaves fFound false and gets the same beep as a bracket
        // without a partner. A match here works on whole lines, with the caret going to index 0.
        int kind = PreprocKind(sln, ich);
        if (kind) {
            fFound = FMatchPreproc(pdoc, ln, kind, &lnM);
            ichM = 0;
            fLines = true;
        }
        break;
    }
    case '.':
        // A full stop counts as the end of a sentence only before a blank or the line's end, so
        // those in numbers and member accesses are left out. The search then takes the next '.' of
        // any kind, starting just after this one and running to the end of the document.
        if (ich + 1 >= sln.cch || sln.rgch[ich + 1] == ' ' || sln.rgch[ich + 1] == '\t') {
            for (int32_t l = ln; l < pdoc->cln && !fFound; ++l) {
                DocFetchLine(pdoc, l, &sln);
                for (int i = l == ln ? ich + 1 : 0; i < sln.cch; ++i)
                    if (sln.rgch[i] == '.') {
                        lnM = l;
                        ichM = i;
                        fFound = true;
                        break;
                    }
            }
            ichAfter = 1;
        }
        break;
    default:
        return 1;
    }
    if (!fFound) {
        BeepError();
        return 1;
    }
    // The match positions are exact, so character mode is set for the call; the surrounding mode
    // may be one that snaps to words or lines.
    int modeOld = SetSelMode(selmChars);
    if (fCaretOnly) {
        SwSetCaret(psw, lnM, fLines ? 0 : ichM + ichAfter);
    } else if (fLines) {
        SwSelectLines(psw, std::min(ln, lnM), std::max(ln, lnM));
    } else if (PosKey(lnM, ichM) < PosKey(ln, ich)) {
        SwSetSel(psw, lnM, ichM, ln, ich + 1);
    } else {
        SwSetSel(psw, ln, ich, lnM, ichM + 1);
    }
    SetSelMode(modeOld);
    CurSwScrollToCaret();
    return 0;
}

// The bracket at the caret, else the one just before it: its partner selected on its own.
int SelectMatchingAtCaret()
{
    Sw* psw = PswCurrent();
    if (!psw || !psw->pdoc || psw->sel.lnFirst < 0 || psw->sel.lnFirst >= psw->pdoc->cln)
        return 1;
    Doc* pdoc = psw->pdoc;
    int32_t ln = psw->sel.lnFirst;
    Sln sln;
    DocFetchLine(pdoc, ln, &sln);
    int32_t ich = psw->sel.ichFirst;
    if (ich >= sln.cch) {
        BeepError();
        return 1;
    }
    // strchr also finds the terminating zero of the list, so a zero character in the text would
    // pass as a bracket without the second test.
    auto fBracket = [](char c) { return strchr("()[]{}", c) != nullptr && c; };
    // A bracket right at the caret takes precedence; the one before it is looked at only when the
    // caret isn't on a bracket. In "()" with the caret at 1, the ')' is used.
    if (!fBracket(sln.rgch[ich]) && ich > 0 && fBracket(sln.rgch[ich - 1]))
        --ich;
    char ch = sln.rgch[ich];
    if (!fBracket(ch))
        return 1;
    int32_t lnM = ln, ichM = ich;
    bool f;
    switch (ch) {
    case '(': f = FindMatchingCharForward(pdoc, &lnM, &ichM, '(', ')', &sln); break;
    case '[': f = FindMatchingCharForward(pdoc, &lnM, &ichM, '[', ']', &sln); break;
    case '{': f = FindMatchingCharForward(pdoc, &lnM, &ichM, '{', '}', &sln); break;
    case ')': f = FindMatchingCharBackward(pdoc, &lnM, &ichM, '(', ')', &sln); break;
    case ']': f = FindMatchingCharBackward(pdoc, &lnM, &ichM, '[', ']', &sln); break;
    default: f = FindMatchingCharBackward(pdoc, &lnM, &ichM, '{', '}', &sln); break;
    }
    if (!f)
        return 1;
    int modeOld = SetSelMode(selmChars);
    SwSetSel(psw, lnM, ichM, lnM, ichM + 1);
    SetSelMode(modeOld);
    return 0;
}

// Maps the two match commands to SelMatchAtCaret: 132 selects up to and including the partner, 161
// moves only the caret. Other numbers are answered as not available.
int MouseSelCmd(int icmd)
{
    if (icmd == 132)
        return SelMatchAtCaret(false);
    if (icmd == 161)
        return SelMatchAtCaret(true);
    return CmdNotAvailable(icmd);
}

// ---- Placeholders ----

bool FFindPlaceholder(Doc* pdoc, int32_t ln, int ich, int* pichStart, int* pichEnd)
{
    Sln sln;
    DocFetchLine(pdoc, ln, &sln);
    auto fName = [](char c) {
        return c == '_' || (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
    };
    int i = std::clamp(ich, 0, static_cast<int>(sln.cch));
    // The "$" that opens a placeholder holding i, starting at a: its end past the closing "$".
    auto ichEndFrom = [&](int a) {
        // A placeholder needs at least one name character between its two '$', so "$$" isn't one.
        // The index may stand anywhere from the opening '$' to just past the closing one.
        if (a < 0 || a >= sln.cch || sln.rgch[a] != '$')
            return -1;
        int b = a + 1;
        while (b < sln.cch && fName(sln.rgch[b]))
            ++b;
        if (b == a + 1 || b >= sln.cch || sln.rgch[b] != '$' || i < a || i > b + 1)
            return -1;
        return b + 1;
    };
    // Openings to try: left of the name the index is in or on the closing "$" of; the index itself;
    // and, with the index just past a closing "$", left of the name before it.
    int aName = i;
    while (aName > 0 && fName(sln.rgch[aName - 1]))
        --aName;
    int aClosed = 0;
    if (i >= 2 && sln.rgch[i - 1] == '$')
        for (aClosed = i - 1; aClosed > 0 && fName(sln.rgch[aClosed - 1]);)
            --aClosed;
    // In "a $foo$ b" the opening is at 2 and the end at 7. Index 4 or 6 walks left to 3 and finds
    // it through aName - 1; index 2 is the opening itself; index 7 needs the third try, since the
    // character before it is the closing '$'. Without such a '$', aClosed - 1 is -1 and is
    // rejected.
    for (int a : {aName - 1, i, aClosed - 1}) {
        int e = ichEndFrom(a);
        if (e >= 0) {
            *pichStart = a;
            *pichEnd = e;
            return true;
        }
    }
    return false;
}

bool FSwSelectPlaceholderAtCaret(Sw* psw, int dir)
{
    if (!psw || !psw->pdoc || !FSelEmpty(&psw->sel))
        return false;
    int a, b;
    if (!FFindPlaceholder(psw->pdoc, psw->sel.lnFirst, psw->sel.ichFirst, &a, &b))
        return false;
    // A caret at the end while moving forward, or at the start while moving back, is leaving the
    // placeholder. Selecting it again would hold the caret there.
    if ((dir == 1 && psw->sel.ichFirst == b) || (dir == -1 && psw->sel.ichFirst == a))
        return false;
    const int32_t ln = psw->sel.lnFirst;
    SwSelectInLine(psw, ln, a, b);
    // The line and the start are brought into view first and then the end, so both sides get shown
    // when the window is wide enough.
    SwEnsurePosVisible(psw, ln, a);
    SwEnsureXVisible(psw, ln, b);
    // Set after the selection call, to mark this selection as a placeholder picked as a whole; the
    // next mouse button press clears it.
    psw->grf |= fSwPlaceholderSel;
    return true;
}

bool FSwSelectNextPlaceholder(Sw* psw, int32_t ln, int32_t ich)
{
    if (!psw || !psw->pdoc || psw->pdoc->cln <= 0)
        return false;
    Doc* pdoc = psw->pdoc;
    // A position past the end is the end: the search wraps at once.
    if (ln >= pdoc->cln)
        ich = INT32_MAX;
    ln = std::clamp(ln, 0, pdoc->cln - 1);
    // From the position to the end, then once more from the start up to the position's line.
    for (int pass = 0; pass < 2; ++pass) {
        int32_t lnLim = pass == 0 ? pdoc->cln : ln + 1;
        for (int32_t l = pass == 0 ? ln : 0; l < lnLim; ++l) {
            int ichFrom = (pass == 0 && l == ln) ? std::max(ich, 0) : 0;
            Car car;
            // The test against cchSlnMax comes first and skips the search for an index no line can
            // have, such as the INT32_MAX set above for a position past the end.
            if (ichFrom <= cchSlnMax && FFindNextPlaceholder(pdoc, l, ichFrom, &car)) {
                SwSelectInLine(psw, l, car.ichFirst, car.ichLim);
                SwEnsurePosVisible(psw, l, car.ichFirst);
                SwEnsureXVisible(psw, l, car.ichLim);
                return true;
            }
        }
    }
    return false;
}

// ---- Links under the mouse ----

bool FSwLinkAt(Sw* psw, int x, int y, int32_t* pln, int32_t* pich)
{
    if (!psw || !psw->pdoc || !psw->pdoc->lang)
        return false;
    SwHit hit;
    if (SwHitTest(psw, x, y, &hit) != hitText || hit.ln < 0)
        return false;
    Sln sln;
    DocFetchLine(psw->pdoc, hit.ln, &sln);
    // The point must lie on an identifier character of the document's language; the empty space
    // after a line and punctuation are no links.
    if (hit.ich < 0 || hit.ich >= sln.cch || !psw->pdoc->lang->IsIdentChar(sln.rgch[hit.ich]))
        return false;
    // Text in the listed styles isn't offered as a link even when its characters would form an
    // identifier.
    switch (SwStyleAt(psw, hit.ln, hit.ich)) {
    case 4: case 5: case 6: case 7: case 74: case 75: case 76: case 77: case 78: case 90: case 95: case 96:
    case 113: case 118:
        return false;
    default:
        break;
    }
    *pln = hit.ln;
    *pich = hit.ich;
    return true;
}

void SwJumpToSymbolAt(Sw* psw, int32_t ln, int32_t ich)
{
    if (!psw || !psw->pdoc)
        return;
    // The lookup and the jump are the jump command's, from the caret just placed.
    SwSetCaret(psw, ln, ich);
    SwRunCmd(psw, cmdJumpToDefinition);
}

// ---- Mouse ----

namespace {

// Ctrl held without Shift or Alt, told apart from Browser Mode: then a click follows links.
bool FFollowsLinks(WPARAM wParam)
{
    bool fCtrlAlone = (wParam & MK_CONTROL) && !(wParam & MK_SHIFT) && !(::GetKeyState(VK_MENU) & 0x8000);
    // Ctrl and Browser Mode cancel each other. With the mode off, Ctrl+click follows a link and a
    // plain click doesn't; with it on, the plain click follows and Ctrl+click places the caret.
    return fCtrlAlone != (EditOpts().fBrowserMode != 0);
}

bool FButtonHeld()
{
    return (::GetKeyState(VK_LBUTTON) & 0x8000) || (::GetKeyState(VK_RBUTTON) & 0x8000) ||
           (::GetKeyState(VK_MBUTTON) & 0x8000);
}

// Pumps what waits; false when the window went (destroyed, or the capture taken away).
bool FPumpWhileDragging(HWND hwnd)
{
    MSG msg;
    // False also comes back when a button is released over this window. That message is taken from
    // the queue and not dispatched, as it ends the drag.
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        // The quit message was just removed by this inner loop, so it is posted again; otherwise
        // the program's main loop would never see it and the program would go on running.
        if (msg.message == WM_QUIT) {
            ::PostQuitMessage(static_cast<int>(msg.wParam));
            return false;
        }
        if (msg.hwnd == hwnd && (msg.message == WM_LBUTTONUP || msg.message == WM_RBUTTONUP || msg.message == WM_MBUTTONUP))
            return false;
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
        // A dispatched message may run any handler, including one that closes the window, so this
        // is checked after each message and not just once at the end.
        if (!::IsWindow(hwnd) || ::GetCapture() != hwnd)
            return false;
    }
    return ::IsWindow(hwnd) && ::GetCapture() == hwnd;
}

// The drag's moving end for a point that may lie outside the rows. Above the text it is on the top
// line, below the rows on the line after the last one, and past the document at its end. In column
// mode the second value is the window x, not a character index.
void EndPoint(Sw* psw, int x, int y, bool fCol, int32_t* pln, int32_t* pich)
{
    int32_t last = std::max(0, psw->pdoc->cln - 1);
    int32_t ln = LnAtY(psw, y);
    if (ln < 0 && y >= psw->rcText.top && psw->crow > 0)
        ln = LnAfterLastRow(psw);
    if (ln < 0 && y < psw->rcText.top)
        ln = psw->lnTop;
    if (ln < 0 || ln > last) {
        *pln = last;
        *pich = fCol ? x : ichCarEol;
        return;
    }
    *pln = ln;
    *pich = fCol ? x : SwIchFromX(psw, ln, x);
}

// Passes the two ends on in document order, as SwSetSel's word, symbol and other modes treat the
// first end as the start. In column mode only the lines are put in order, since SwSetSel sorts the
// two x values itself.
void SetOrdered(Sw* psw, int32_t la, int32_t ia, int32_t lb, int32_t ib)
{
    if (selMode != selmColumn && (lb < la || (lb == la && ib < ia)))
        SwSetSel(psw, lb, ib, la, ia);
    else if (selMode == selmColumn && lb < la)
        SwSetSel(psw, lb, ib, la, ia);
    else
        SwSetSel(psw, la, ia, lb, ib);
}

}  // namespace

void SwDragSelect(Sw* psw, int x, int y, bool fExtendSel)
{
    if (!psw || !psw->pdoc || !psw->hwnd)
        return;
    HWND hwnd = psw->hwnd;
    bool fCol = selMode == selmColumn;
    // Waiting updates are finished first, because the points are turned into lines through the
    // window's rows.
    SwUpdate(psw);
    int dyLine = std::max(1, DySwLine(psw));
    int half = (std::max(1, screenInfo.dxUiAveChar) + 1) / 2;
    int32_t lnEnd, ichEnd;
    EndPoint(psw, x, y, fCol, &lnEnd, &ichEnd);
    int32_t lnA, ichA;
    if (!fExtendSel) {
        SwSetSel(psw, lnEnd, ichEnd, lnEnd, ichEnd);
        // The anchor is read back from the selection, where the current mode has already moved it
        // to the start of a word or line, so the drag grows from that border.
        lnA = psw->sel.lnFirst;
        ichA = fCol ? x : psw->sel.ichFirst;
        if (fCol)
            ichA = ichEnd;
    } else {
        const Sel s = psw->sel;
        int64_t kPt = PosKey(lnEnd, ichEnd), kA = PosKey(s.lnFirst, s.ichFirst), kB = PosKey(s.lnLast, s.ichLim);
        // Extending moves the end nearer to the click and keeps the other as the anchor. With
        // position keys 100 and 200, a click at 130 lies below the middle of 150, so the anchor is
        // the end at 200; a click at 170 keeps the start at 100.
        if (kPt < kA || kPt < kA + (kB - kA) / 2) {
            lnA = s.lnLast;
            ichA = s.ichLim;
        } else {
            lnA = s.lnFirst;
            ichA = s.ichFirst;
        }
        SetOrdered(psw, lnA, ichA, lnEnd, ichEnd);
    }
    ::SetCapture(hwnd);
    POINT ptLast = {x, y};
    DWORD tickAuto = 0;       // when auto-scrolling started; 0 unset
    bool fGone = false;
    while (FButtonHeld()) {
        if (!FPumpWhileDragging(hwnd)) {
            fGone = !::IsWindow(hwnd);
            break;
        }
        if (!FButtonHeld())
            break;
        POINT pt;
        ::GetCursorPos(&pt);
        ::ScreenToClient(hwnd, &pt);
        if (pt.x == ptLast.x && pt.y == ptLast.y) {
            ::Sleep(msDragIdle / 10);
            continue;
        }
        DWORD now = ::GetTickCount();
        // Scrolling speeds up with time. The factor is 1 for the first two seconds and then the
        // number of whole seconds, so 3500 ms gives 3. Coming back inside the text resets
        // tickAuto, and the count begins again.
        auto speed = [&]() -> int {
            if (!tickAuto)
                tickAuto = now;
            DWORD ms = now - tickAuto;
            return ms < msSlowAutoScroll ? 1 : static_cast<int>(ms / 1000);
        };
        // The tick count moves in steps of about 16 ms: too coarse to keep 33 ms between steps.
        auto pace = [] { PaceFrame(); };
        int yRowsBottom = psw->rcText.top + DyRows(psw, 0, psw->crow);
        POINT ptStore = pt;
        if (pt.y < psw->rcText.top) {
            int s = speed();
            // The distance above the text is turned into lines, with one line added so that even
            // one pixel scrolls. At a line height of 16, 8 pixels above gives (-8 - 16) / 16 = -1
            // and 20 pixels gives -2, times the speed factor.
            int n = s * (pt.y - psw->rcText.top - dyLine) / dyLine;
            SkipNextSmoothScroll();
            SwScrollLines(psw, n);
            if (!::IsWindow(hwnd))
                break;
            pace();
            // The stored point has its y moved to the edge. The real mouse position then differs
            // from it on the next round, so the loop keeps scrolling even while the mouse is held
            // still above the text.
            ptStore.y = psw->rcText.top;
            pt.y = psw->rcText.top;
        } else if (pt.y < yRowsBottom) {
            if (pt.x < psw->xText + 4 && psw->xScroll > 0) {
                int s = speed();
                int dx = std::max<int>((psw->xText - pt.x) / 3, half) * s;
                SwScrollHLinked(psw, -dx);
                pace();
                // In column mode the anchor is a window x, so it has to move against the scrolling
                // to stay over the same text.
                if (fCol)
                    ichA += dx;
            } else if (pt.x >= psw->rcText.right) {
                int s = speed();
                int dx = std::max<int>((pt.x - psw->rcText.right) / 3, half) * s;
                SwScrollHLinked(psw, dx);
                if (fCol)
                    ichA -= dx;
            } else {
                tickAuto = 0;
            }
        } else {
            int32_t last = std::max(0, psw->pdoc->cln - 1);
            // Scrolling down continues only while the selection's end hasn't reached the last
            // line.
            if (lnEnd < last) {
                int s = speed();
                int n = std::max<int>(1, s * (pt.y + dyLine - yRowsBottom) / dyLine);
                SkipNextSmoothScroll();
                SwScrollLines(psw, n);
                if (!::IsWindow(hwnd))
                    break;
                pace();
            } else {
                tickAuto = 0;
            }
            // Scrolling can change which rows are shown and their heights, so the bottom is
            // measured again before the point is moved onto the last row.
            yRowsBottom = psw->rcText.top + DyRows(psw, 0, psw->crow);
            ptStore.y = yRowsBottom - 1;
            pt.y = yRowsBottom - 1;
        }
        ptLast = ptStore;
        int32_t lnNew, ichNew;
        EndPoint(psw, pt.x, pt.y, fCol, &lnNew, &ichNew);
        // Movement within the same character changes nothing in the selection, so the
        // comparatively costly selection call and repaint are left out.
        if (lnNew == lnEnd && ichNew == ichEnd) {
            StatusUpdatePos();
            continue;
        }
        lnEnd = lnNew;
        ichEnd = ichNew;
        SetOrdered(psw, lnA, ichA, lnEnd, ichEnd);
        SwUpdate(psw);
        StatusUpdatePos();
    }
    // When the window was destroyed during the drag, psw may be gone with it; nothing of it may be
    // touched from here on.
    if (fGone || !::IsWindow(hwnd))
        return;
    if (::GetCapture() == hwnd)
        ::ReleaseCapture();
    if (PswFromHwnd(hwnd) == psw && psw == PswCurrent()) {
        lnAnchor = psw->sel.lnFirst;
        ichAnchor = psw->sel.ichFirst;
    }
}

// Lends the column mode to one drag. From here on the drag's ends carry window x values, and the
// old mode comes back when the button is released.
void SwColumnDragSelect(Sw* psw, int x, int y, bool fExtendSel)
{
    int modeOld = SetSelMode(selmColumn);
    SwDragSelect(psw, x, y, fExtendSel);
    SetSelMode(modeOld);
}

void SwDoubleClick(Sw* psw, int x, int y, int code)
{
    int modeOld = selMode;
    if (code == hitMargin || code == hitLineNumber || code == hitChangeMark) {
        // A double click in the margin takes the whole symbol where the document has a language or
        // a symbol list, and otherwise the paragraph.
        SetSelMode(psw->pdoc->lang || psw->pdoc->tgl ? selmSymbols : selmParagraphs);
        SwDragSelect(psw, x, y, false);
        SetSelMode(modeOld);
        return;
    }
    if (code == hitBookmark)
        return;
    // The position is that of the selection the first click of the pair left behind, not one
    // worked out from the point again.
    int32_t ln = psw->sel.lnFirst, ich = psw->sel.ichFirst;
    Sln sln;
    DocFetchLine(psw->pdoc, ln, &sln);
    // What lies there decides the action: a quote, bracket or preprocessor word runs the match
    // command, other characters select by words, and the space after the end of a line selects by
    // lines. The drag that follows keeps this unit while the button stays down.
    if (ich < sln.cch) {
        char ch = sln.rgch[ich];
        if (ch == '"' || strchr("()<>[]{}", ch)) {
            SwRunCmd(psw, 132);
            return;
        }
        if (ch == '#' && PreprocKind(sln, ich)) {
            SwRunCmd(psw, 132);
            return;
        }
        SetSelMode(selmWords);
    } else {
        SetSelMode(selmLines);
    }
    SwDragSelect(psw, x, y, false);
    SetSelMode(modeOld);
}

LRESULT SwOnMouseButton(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    Sw* psw = PswFromHwnd(hwnd);
    if (!psw || !psw->pdoc)
        return 0;
    // A click ends a drag-line sequence: what the mouse does next is an edit of its own.
    if (msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN || msg == WM_MBUTTONDOWN || msg == WM_LBUTTONDBLCLK)
        EndDragLineSequence();
    bool fMdi = (psw->grf & fSwMdi) != 0;
    if (fMdi && msg != WM_LBUTTONDOWN && msg != WM_LBUTTONDBLCLK && PswCurrent() != psw)
        SwActivate(psw);
    SwClearHover(psw);
    if (::GetFocus() != hwnd)
        ::SetFocus(hwnd);
    // Activating and focusing send messages whose handlers may close the window or give it another
    // record, so psw is checked again before use. The same test follows each drag below.
    if (!::IsWindow(hwnd) || PswFromHwnd(hwnd) != psw)
        return 0;
    // The halves of lParam are signed: a point left of or above the client area is negative and
    // would turn into a large positive number without the cast.
    int x = static_cast<short>(LOWORD(lParam)), y = static_cast<short>(HIWORD(lParam));
    SwHit hit;
    int code = SwHitTest(psw, x, y, &hit);
    if (code == hitSplitter)
        return 0;   // the overview pane and its splitter come with the pane
    if (psw->grf & (fSwCompareView | fSwOverviewView))
        return 0;
    if (!psw->fMouseSel)
        return 0;
    psw->grf &= ~fSwPlaceholderSel;
    bool fCtrl = (wParam & MK_CONTROL) != 0, fShift = (wParam & MK_SHIFT) != 0;
    if (!FIsMouseDownMsg(msg))
        return 0;
    if (fCtrl && (code == hitMargin || code == hitChangeMark)) {
        SwRunCmd(psw, cmdSelectAll);
        return 0;
    }
    // The key map decides first; a binding of the select variant selects at the click first.
    KeyCode kc = KeyCodeFromMouse(msg, wParam);
    int32_t cmd = kc ? CmdOfKey(kc) : 0;
    bool fSelectFirst = false;
    // The second lookup uses the same key with the select bit. A binding found that way makes the
    // click place the selection before its command runs, so the command works on what was clicked.
    if (!cmd && kc && (cmd = CmdOfKey(kc | kcMouseSelect)) != 0)
        fSelectFirst = true;
    if (!cmd) {
        // Only an unbound click gets here, so a user's own binding wins over following links.
        if (fMdi && msg == WM_LBUTTONDOWN && FFollowsLinks(wParam)) {
            cmd = cmdJumpToDefinition;
            fSelectFirst = true;
        } else if (kc & kcMouseLeft) {
            cmd = cmdClick;
        } else {
            return 0;
        }
    }
    // A plain or Ctrl click inside the selection drags its text.
    if (fMdi && msg == WM_LBUTTONDOWN && !fShift && (code == hitText || code == hitLineInsert) &&
        !FSelEmpty(&psw->sel) && !(psw->sel.flags & fSelRect) && EditOpts().DragAndDropEdit &&
        FSelContainsPos(&psw->sel, hit.ln, hit.ich)) {
        Sel* pselCopy = PselDup(&psw->sel);
        if (pselCopy) {
            POINT pt = {x, y};
            FDragDrop(hwnd, dragTypeText, pselCopy, pt, false);
            FreePv(pselCopy);
            return 0;
        }
    }
    if (cmd != cmdClick) {
        if (fSelectFirst)
            SwDragSelect(psw, x, y, false);
        // The drag ran a message loop, so the window may be gone before the command is due.
        if (::IsWindow(hwnd) && PswFromHwnd(hwnd) == psw)
            SwRunCmd(psw, cmd);
        return 0;
    }
    if (msg == WM_LBUTTONDBLCLK || msg == WM_RBUTTONDBLCLK) {
        SwDoubleClick(psw, x, y, code);
        return 0;
    }
    // Glyph hits act on their own line and return before any drag starts; the link and bookmark
    // hits select that line first, so what runs next finds it as the selection.
    if (code == hitLink) {
        SwSelectLines(psw, hit.ln, hit.ln);
        SwRunCmd(psw, 84);
        return 0;
    }
    if (code == hitBookmark) {
        SwSelectLines(psw, hit.ln, hit.ln);
        BookPalShowMarkAt(psw->pdoc, hit.ln);
        return 0;
    }
    if (code == hitOutline) {
        SwToggleAt(psw, hit.ln);
        return 0;
    }
    if (code == hitNone)
        return 0;
    bool fLineInsBefore = (psw->sel.flags & fSelIndentedLine) != 0;
    // Kept to tell later whether the click landed exactly where the caret already stood.
    Sel selBefore = psw->sel;
    int modeOld = selMode;
    // Margin clicks work on whole lines. Every way out below this point has to restore modeOld, as
    // the mode is shared by all windows.
    if (code == hitMargin || code == hitLineNumber || code == hitChangeMark)
        SetSelMode(selmLines);
    // Hidden for the drag and shown again once the shape is settled; the two calls must stay
    // paired.
    if (code == hitLineInsert)
        SwHideCaret(psw);
    int32_t lnLink, ichLink;
    if (code == hitText && fMdi && FFollowsLinks(wParam) && FSwLinkAt(psw, x, y, &lnLink, &ichLink)) {
        SwJumpToSymbolAt(psw, lnLink, ichLink);
        SetSelMode(modeOld);
        return 0;
    }
    // A click in a placeholder selects all of it, so that typing replaces it. With Shift held, the
    // click extends the selection instead.
    if (code == hitText && fMdi && !fShift) {
        int a, b;
        if (FFindPlaceholder(psw->pdoc, hit.ln, hit.ich, &a, &b)) {
            SwSelectInLine(psw, hit.ln, a, b);
            psw->grf |= fSwPlaceholderSel;
            SetSelMode(modeOld);
            return 0;
        }
    }
    SwDragSelect(psw, x, y, fShift);
    if (!::IsWindow(hwnd) || PswFromHwnd(hwnd) != psw) {
        SetSelMode(modeOld);
        return 0;
    }
    SetSelMode(modeOld);
    if (code == hitLineInsert) {
        // The flag is set after the drag, since SwSetSel builds its new record without it. If the
        // drag selected text, there is no caret left to shape.
        if (FSelEmpty(&psw->sel))
            psw->sel.flags |= fSelIndentedLine;
        SwPlaceCaret(psw);
        // A second click on the place where a line-insert caret stood turns it back into an
        // ordinary caret.
        SwShowCaret(psw);
    } else if (fLineInsBefore && FSelEmpty(&psw->sel) && psw->sel.lnFirst == selBefore.lnFirst &&
               psw->sel.ichFirst == selBefore.ichFirst) {
        psw->sel.flags &= ~fSelIndentedLine;
        SwPlaceCaret(psw);
    }
    return 0;
}

bool FSwSetCursor(Sw* psw)
{
    if (!psw || !psw->hwnd)
        return false;
    if ((psw->grf & fSwOverviewView) || ::IsIconic(psw->hwnd)) {
        ::SetCursor(::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW)));
        return true;
    }
    // During a drag the cursor belongs to the drag; true keeps the message's default handling from
    // replacing it.
    if (FDragging())
        return true;
    POINT pt;
    ::GetCursorPos(&pt);
    ::ScreenToClient(psw->hwnd, &pt);
    SwHit hit;
    int code = SwHitTest(psw, pt.x, pt.y, &hit);
    LPCWSTR idc = nullptr;
    const wchar_t* szOwn = nullptr;
    if (!psw->fMouseSel) {
        idc = IDC_ARROW;
    } else {
        switch (code) {
        case hitSplitter: idc = IDC_SIZEWE; break;
        case hitText: {
            // The hand over a link while a click would follow it; the arrow while one would
            // follow links but this is none.
            WPARAM grfKeys = ((::GetKeyState(VK_CONTROL) & 0x8000) ? MK_CONTROL : 0) |
                             ((::GetKeyState(VK_SHIFT) & 0x8000) ? MK_SHIFT : 0);
            // The hand appears under the same conditions as a click that follows a link. A point
            // inside the selection is left out, because pressing there can start dragging the
            // text.
            int32_t ln, ich;
            if (!FFollowsLinks(grfKeys))
                idc = IDC_IBEAM;
            else if (FSwMdiPlain(psw) && !FSelContainsPos(&psw->sel, hit.ln, hit.ich) && FSwLinkAt(psw, pt.x, pt.y, &ln, &ich))
                idc = IDC_HAND;
            else
                idc = IDC_ARROW;
            break;
        }
        case hitMargin: case hitLineNumber: case hitChangeMark: case hitNestLine: szOwn = L"BackArrow"; break;
        case hitLink: case hitBookmark: case hitOutline: idc = IDC_ARROW; break;
        case hitLineInsert: szOwn = L"LineIns"; break;
        default: return false;
        }
    }
    HCURSOR hcur = nullptr;
    if (szOwn)
        hcur = ::LoadCursorW(::GetModuleHandleW(nullptr), szOwn);
    // The fallback covers both the system cursors chosen above and a cursor resource that couldn't
    // be loaded, which ends up as the arrow.
    if (!hcur)
        hcur = ::LoadCursorW(nullptr, idc ? idc : IDC_ARROW);
    ::SetCursor(hcur);
    return true;
}

void SwOnMouseHover(Sw* psw)
{
    if (!psw || !psw->hwnd || !(psw->grf & fSwMdi) || ::IsIconic(psw->hwnd))
        return;
    POINT pt;
    ::GetCursorPos(&pt);
    ::ScreenToClient(psw->hwnd, &pt);
    SwHit hit;
    int code = SwHitTest(psw, pt.x, pt.y, &hit);
    bool fGlyph = (code == hitLink || code == hitBookmark || code == hitOutline) && ::PtInRect(&hit.rc, pt);
    if (fGlyph) {
        // Mouse moves arrive constantly; staying on the same glyph, recognized by its rectangle,
        // costs no repaint.
        if (psw->fHoverGlyph && ::EqualRect(&psw->rcHoverGlyph, &hit.rc))
            return;
        // The glyph left behind is invalidated before its rectangle is overwritten, or it would
        // stay drawn as highlighted.
        if (psw->fHoverGlyph)
            ::InvalidateRect(psw->hwnd, &psw->rcHoverGlyph, FALSE);
        psw->rcHoverGlyph = hit.rc;
        psw->fHoverGlyph = 1;
        // Windows sends a leave message only on request and once per request, so each newly
        // entered glyph asks for one. The message ends in SwClearHover.
        TRACKMOUSEEVENT tme = {sizeof tme, TME_LEAVE, psw->hwnd, 0};
        ::TrackMouseEvent(&tme);
        return;
    }
    if (psw->fHoverGlyph || psw->fHoverNest)
        SwClearHover(psw);
}

void SwClearHover(Sw* psw)
{
    if (!psw || !psw->hwnd)
        return;
    bool f = false;
    if (psw->fHoverGlyph) {
        ::InvalidateRect(psw->hwnd, &psw->rcHoverGlyph, FALSE);
        psw->fHoverGlyph = 0;
        f = true;
    }
    if (psw->fHoverNest) {
        ::InvalidateRect(psw->hwnd, &psw->rcHoverNest, FALSE);
        psw->fHoverNest = 0;
        f = true;
    }
    // Painted at once so that the highlight disappears with the mouse, but only when there was
    // something to clear.
    if (f)
        ::UpdateWindow(psw->hwnd);
}

// ---- Drop target ----

void SwDrawDropCaret(Sw* psw)
{
    // A negative lnDrop means that no drop caret exists. Both forms below are drawn by XOR, so
    // lnDrop, ichDrop, fDropLine and the scroll position must be unchanged between drawing and
    // erasing.
    if (psw->lnDrop < 0 || !FVisible(psw))
        return;
    int x, y, dy, dxCell;
    if (!FSwCaretRect(psw, psw->lnDrop, psw->ichDrop, &x, &y, &dy, &dxCell))
        return;
    HDC hdc = SwGetDC(psw);
    if (psw->fDropLine) {
        HBITMAP hbmp = HbmpLineIns();
        SIZE sz = SizeOfBitmap(hbmp, 11);
        HDC hdcMem = ::CreateCompatibleDC(hdc);
        HGDIOBJ hOld = ::SelectObject(hdcMem, hbmp);
        ::BitBlt(hdc, x - 11, y - 4, sz.cx, sz.cy, hdcMem, 0, 0, SRCINVERT);
        ::SelectObject(hdcMem, hOld);
        ::DeleteDC(hdcMem);
    } else {
        HPEN hpen = ::CreatePen(PS_SOLID, 2, RGB(0x80, 0x80, 0x80));
        HGDIOBJ hOld = ::SelectObject(hdc, hpen);
        int rop = ::SetROP2(hdc, R2_XORPEN);
        ::MoveToEx(hdc, x, y, nullptr);
        ::LineTo(hdc, x, y + dy);
        ::SetROP2(hdc, rop);
        ::SelectObject(hdc, hOld);
        ::DeleteObject(hpen);
    }
    SwReleaseDC(psw);
}

// Must run before anything scrolls, repaints or moves the drop position. A second XOR at another
// place would leave the old mark and add a new one. Calling it with no mark present does nothing.
void SwEraseDropCaret(Sw* psw)
{
    if (psw->lnDrop < 0)
        return;
    SwDrawDropCaret(psw);   // drawn in XOR: a second drawing takes it away
    psw->lnDrop = -1;
}

LRESULT SwOnDrag(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    auto* pdr = reinterpret_cast<DragRecord*>(lParam);
    // The record is a pointer another program could send: only our own loop's is read.
    if (!pdr || pdr != PdragRunning() || reinterpret_cast<DragRecord*>(wParam) != pdr || ::InSendMessage())
        return 0;
    Sw* psw = PswFromHwnd(hwnd);
    if (!psw || !psw->pdoc)
        return 0;
    bool fMdi = (psw->grf & fSwMdi) != 0;
    switch (pdr->phase) {
    case dragEnter:
        // Only text dragged over an MDI source window is accepted.
        return pdr->type == dragTypeText && fMdi;
    case dragLeave:
        SwEraseDropCaret(psw);
        return 0;
    case dragOver: {
        if (pdr->type != dragTypeText || !fMdi)
            return 0;
        POINT pt = {pdr->x, pdr->y};
        DWORD now = ::GetTickCount();
        // Any movement restarts the waiting time, so scrolling begins only after the mouse has
        // rested near an edge for more than half a second.
        if (pt.x != psw->ptDragLast.x || pt.y != psw->ptDragLast.y) {
            psw->ptDragLast = pt;
            psw->tickDragHover = now;
        } else if (now - psw->tickDragHover > 500) {
            // The edge zone is half an inch deep, 48 pixels at 96 dpi. A window lower than two
            // such zones doesn't scroll, since the zones would cover it completely.
            int d = std::max(1, (screenInfo.dpiY > 0 ? screenInfo.dpiY : 96) / 2);
            RECT rcClient;
            ::GetClientRect(hwnd, &rcClient);
            if (rcClient.bottom < 2 * d)
                return 1;
            // One line more for every four seconds of rest, up to 20: after 9000 ms, 9000 / 4000 +
            // 1 gives 3 lines a step.
            int speed = std::min<int>(20, static_cast<int>((now - psw->tickDragHover) / 4000 + 1));
            if (pt.y < psw->rcText.top + d || pt.y >= psw->rcText.bottom - d) {
                SwEraseDropCaret(psw);
                SwScrollLines(psw, pt.y < psw->rcText.top + d ? -speed : speed);
                if (!::IsWindow(hwnd))
                    return 0;
                ::Sleep(msAutoScrollStep);
            } else if ((pt.x < psw->xText + d && psw->xScroll > 0) || pt.x >= psw->rcText.right - d) {
                SwEraseDropCaret(psw);
                int dx = (screenInfo.dpiX > 0 ? screenInfo.dpiX : 96) / 8;
                SwScrollHLinked(psw, pt.x < psw->xText + d ? -dx : dx);
                ::Sleep(msAutoScrollStep);
            }
        }
        int32_t ln, ich;
        if (!SwPosFromPoint(psw, pt.x, pt.y, &ln, &ich))
            return 1;
        // The mark is left alone while the position stays the same; erasing and redrawing it on
        // every message would make it flicker.
        if (ln == psw->lnDrop && ich == psw->ichDrop)
            return 1;
        SwEraseDropCaret(psw);
        auto* psel = static_cast<Sel*>(pdr->pvData);
        bool fLines = psel && FSelIsLineBlock(psel);
        // Whole lines are marked between lines when smart paste is in use. Without it, that mark
        // appears only at the start of a line, as elsewhere the text goes in at the exact
        // character.
        if (fLines && (!EditOpts().UseSmartPaste || !FUseSmartPaste(psw->pdoc)))
            fLines = ich == 0;
        psw->lnDrop = ln;
        psw->ichDrop = ich;
        psw->fDropLine = fLines;
        SwDrawDropCaret(psw);
        return 1;
    }
    case dragDrop: {
        SwEraseDropCaret(psw);
        auto* psel = static_cast<Sel*>(pdr->pvData);
        int32_t ln, ich;
        if (!psel || !SwPosFromPoint(psw, pdr->x, pdr->y, &ln, &ich))
            return 0;
        // Text dropped on itself isn't moved; the drop ends like a plain click, with the caret at
        // that place.
        if (psel->doc == psw->pdoc && FSelContainsPos(psel, ln, ich)) {
            SwSetCaret(psw, ln, ich);
            return 1;
        }
        // The highlight is taken off before the text changes and drawn again afterwards, on
        // success and on failure alike, so it isn't drawn on positions that have shifted.
        SwHideSelHighlight(psw);
        Sel selMoved = *psel;
        // The move works on a copy of the selection and leaves the new place of the text in it,
        // which is then selected. The dragged record itself stays as the drag's owner made it.
        MoveSelArgs args = {psw->pdoc, ln, ich, pdr->fMove != 0, &selMoved};
        bool fOk = FMoveSelText(&args);
        if (fOk) {
            SwUpdate(psw);
            SwSetSel(psw, selMoved.lnFirst, selMoved.ichFirst, selMoved.lnLast, selMoved.ichLim);
            ::SetFocus(hwnd);
        }
        SwShowSelHighlight(psw);
        SwUpdateAll();
        return fOk;
    }
    default:
        return 0;
    }
}

// True means the message is dealt with and *plr holds its result. Mouse moves, leaving and focus
// changes return false, so that the window's other handling of them still takes place.
bool FSwSelMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* plr)
{
    switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
        *plr = SwOnMouseButton(hwnd, msg, wParam, lParam);
        return true;
    case WM_SETCURSOR:
        // Only the client area gets a cursor here; borders and scroll bars are left to the default
        // handling.
        if (LOWORD(lParam) == HTCLIENT && FSwSetCursor(PswFromHwnd(hwnd))) {
            *plr = TRUE;
            return true;
        }
        return false;
    case WM_MOUSEMOVE:
        SwOnMouseHover(PswFromHwnd(hwnd));
        return false;
    case WM_MOUSELEAVE:
        SwClearHover(PswFromHwnd(hwnd));
        return false;
    case WM_SETFOCUS:
        if (Sw* psw = PswFromHwnd(hwnd)) {
            // The system caret is shared, so it is created when the focus arrives and destroyed
            // when it leaves. Creating comes first, because it sets the show count to 0 and
            // SwShowCaret then raises it to 1.
            SwCreateCaret(psw);
            SwShowCaret(psw);
        }
        return false;
    case WM_KILLFOCUS:
        // A caret that another window has made in the meantime is left alone.
        if (PswFromHwnd(hwnd) && caret.hwnd == hwnd) {
            ::DestroyCaret();
            caret = CaretState{};
        }
        return false;
    case msgDrag:
        *plr = SwOnDrag(hwnd, wParam, lParam);
        return true;
    default:
        return false;
    }
}

// ---- Hover tips ----

bool FSwHoverHitTest(HWND hwnd, POINT pt, int* pzone, int32_t* pln, int* pich)
{
    Sw* psw = PswFromHwnd(hwnd);
    if (!psw)
        return false;
    // The outputs are set for any window with a source record, even when the zone is hitNone; the
    // line is then -1.
    SwHit hit;
    *pzone = SwHitTest(psw, pt.x, pt.y, &hit);
    *pln = hit.ln;
    *pich = hit.ich;
    return true;
}

bool FSwHoverLinkAt(HWND hwnd, int32_t ln, char* szPath, int cchPath, int32_t* plnTarget)
{
    Sw* psw = PswFromHwnd(hwnd);
    if (!psw || !psw->pdoc || !FLinkAtLine(psw->pdoc, ln))
        return false;
    char sz[MAX_PATH * 2] = "";
    int32_t lnT = 0;
    unsigned char st[256] = {0};
    if (!FResolveSourceLink(psw->pdoc, ln, sz, &lnT, st))
        return false;
    // A path longer than the caller's buffer is cut off and still ends in a zero. The outputs are
    // written only once the link has been resolved.
    snprintf(szPath, cchPath, "%s", sz);
    *plnTarget = lnT;
    return true;
}

// ---- Reference highlights ----

namespace {

// A caret, or a selection of exactly the name the reference was taken from.
bool FSelIsCaretOrName(const Sw* psw, const TagRef& ref)
{
    const Sel& sel = psw->sel;
    // A caret qualifies by itself. A real selection must cover the name exactly, from its first to
    // its last position, so selecting half a name or a longer stretch doesn't change the
    // highlights.
    if (!sel.fExtended)
        return true;
    return !(sel.flags & fSelRect) && ref.szName[0] && sel.lnFirst == ref.lnName && sel.ichFirst == ref.ichName &&
           sel.lnLast == ref.lnNameLim && sel.ichLim == ref.ichNameLim;
}

// The window owns both records. They are deleted and cleared together, since the reference tells
// what the spans stand for.
void DropRefHilites(Sw* psw)
{
    delete psw->prefHilite;
    psw->prefHilite = nullptr;
    delete psw->ptrefHilite;
    psw->ptrefHilite = nullptr;
}

bool FRefHilitesShown(const Sw* psw) { return CRefHilites(psw->prefHilite) > 0; }

}  // namespace

void SwClearRefHighlight(Sw* psw, bool fUpdate)
{
    if (!psw)
        return;
    DropRefHilites(psw);
    SwInvalidate(psw);
    if (fUpdate)
        SwUpdate(psw);
}

// A single highlight doesn't count here, unlike in FRefHilitesShown, where one is enough.
bool FSwHasRefHighlights(Sw* psw) { return psw && CRefHilites(psw->prefHilite) > 1; }

bool FSwCollectRefHighlights(Sw* psw, uint32_t grf, bool fClear)
{
    if (!psw || !psw->pdoc)
        return false;
    // Held by this method until it is handed to the window below; each earlier way out has to
    // delete it.
    TagRef* pref = new (std::nothrow) TagRef;
    if (!pref)
        return FRefHilitesShown(psw);
    if (!TagRefFromSwOrClear(pref, false, psw) || !FSelIsCaretOrName(psw, *pref)) {
        delete pref;
        return FRefHilitesShown(psw);
    }
    // The same reference as the one shown needs no new search. With fClear the repeated request
    // turns the highlights off, which makes a command act as a switch.
    if (psw->ptrefHilite && FTagRefEqual(pref, psw->ptrefHilite)) {
        delete pref;
        if (fClear)
            SwClearRefHighlight(psw, true);
        return FRefHilitesShown(psw);
    }
    const bool fInterruptible = (grf & grfRefHiliteInterruptible) != 0;
    TagRef* prefScratch = new (std::nothrow) TagRef;
    TagLoc* ploc = new (std::nothrow) TagLoc;
    RefHilites* pspans = new (std::nothrow) RefHilites;
    bool fShown = false;
    if (prefScratch && ploc && pspans) {
        ClearTagRef(prefScratch);
        if (!FTagLocFromSwSel(psw, tagselDeclarationOnly, false, false, 0, fInterruptible, true, prefScratch, ploc)) {
            // No symbol there (or the lookup was interrupted): nothing stays highlighted.
            SwClearRefHighlight(psw, false);
        } else if (!FCollectRefHilites(&ploc->info, psw->pdoc, fInterruptible, pspans)) {
            SwClearRefHighlight(psw, false);
        } else {
            // The old records are dropped before the new ones are stored, because DropRefHilites
            // deletes whatever the window holds. The local pointers are then cleared, so the
            // deletes at the end of the method skip what the window now owns.
            DropRefHilites(psw);
            psw->prefHilite = pspans;
            pspans = nullptr;
            psw->ptrefHilite = pref;
            pref = nullptr;
            SwInvalidate(psw);
            fShown = FRefHilitesShown(psw);
        }
    }
    delete pref;
    delete prefScratch;
    delete ploc;
    delete pspans;
    return fShown;
}

bool FSwHighlightRefs(Sw* psw, uint32_t grf)
{
    if (!psw || !psw->pdoc || !FDocRefHighlights(psw->pdoc))
        return false;
    return FSwCollectRefHighlights(psw, grf, false);
}

// ---- Comment-line refresh ----

namespace {

// This pointer is only compared, but a closed document still has to be taken out through
// SwForgetCommentLineDoc, because ReformatLine would read from it at the next refresh.
Doc*     pdocCmtLine = nullptr;   // the document and line formatted with markers shown
int32_t  lnCmtLine = -1;
bool     fCmtRefreshed = false;   // a refresh ran: tickCmtRefresh holds when
uint32_t tickCmtRefresh = 0;

void ReformatLine(Doc* pdoc, int32_t ln)
{
    if (pdoc && ln >= 0 && ln < pdoc->cln)
        SwOnDocChangeAll(pdoc, 3, ln, ln);
}

}  // namespace

// Gives -1 for any document other than the one remembered, so a line number can't be mistaken for
// a line of another document.
int32_t LnCommentCaretLine(const Doc* pdoc) { return pdoc && pdoc == pdocCmtLine ? lnCmtLine : -1; }

void SwRefreshCommentLine(Sw* psw, uint32_t tickNow)
{
    // Runs at most once a second. The unsigned difference stays right when the tick count wraps:
    // from 0xFFFFFF00 to 0x00000100 is 0x200, or 512 ms. The separate flag lets the very first
    // call through, whatever the tick is.
    if (fCmtRefreshed && tickNow - tickCmtRefresh < 1000)
        return;
    fCmtRefreshed = true;
    tickCmtRefresh = tickNow;
    Doc* pdoc = psw ? psw->pdoc : nullptr;
    // Only a bare caret on an existing line counts; a selection makes the remembered line go back
    // to its normal form.
    const bool fCaret = pdoc && !psw->sel.fExtended && psw->sel.lnFirst >= 0 && psw->sel.lnFirst < pdoc->cln;
    const int32_t ln = fCaret ? psw->sel.lnFirst : -1;
    bool fQualifies = false;
    if (fCaret && DisplayOpts().Comments) {
        // Room for the 4092 characters asked for and a closing zero. The buffer is static, so it
        // takes no stack space and is overwritten on each refresh.
        static char szLine[4093];
        DocGetLinePartLong(pdoc, ln, 0, 4092, szLine);
        fQualifies = FCommentLineQualifies(PlangOfDoc(pdoc), szLine, nullptr);
    }
    // The caret staying on the line already shown so keeps it: forgetting it there would make
    // the markers blink on and off every second.
    if (fQualifies && pdoc == pdocCmtLine && ln == lnCmtLine)
        return;
    // The new state is stored before either line is reformatted, so that LnCommentCaretLine
    // already gives the new answer. The old line then returns to its normal form and the new one
    // shows its markers.
    Doc* pdocOld = pdocCmtLine;
    const int32_t lnOld = lnCmtLine;
    pdocCmtLine = fQualifies ? pdoc : nullptr;
    lnCmtLine = fQualifies ? ln : -1;
    ReformatLine(pdocOld, lnOld);
    if (fQualifies)
        ReformatLine(pdoc, ln);
}

void SwForgetCommentLineDoc(const Doc* pdoc)
{
    // Nothing is reformatted here, as the document itself is going out of use.
    if (pdoc && pdoc == pdocCmtLine) {
        pdocCmtLine = nullptr;
        lnCmtLine = -1;
    }
}

void SwShiftCommentLine(Doc* pdoc, int32_t at, int32_t delta)
{
    // Lines before the change keep their number, so nothing needs to be done for them.
    if (!pdoc || pdoc != pdocCmtLine || lnCmtLine < at)
        return;
    if (delta >= 0 || lnCmtLine >= at - delta) {
        lnCmtLine += delta;
        return;
    }
    pdocCmtLine = nullptr;   // its line was deleted
    lnCmtLine = -1;
}

void ResetCommentLineForTest()
{
    pdocCmtLine = nullptr;
    lnCmtLine = -1;
    fCmtRefreshed = false;
    tickCmtRefresh = 0;
}
