// cmdsel.cpp: the movement, selection, scrolling and navigation commands of the current source
// window: caret moves, Select commands (the moves in extend mode), selections, scrolling, change
// marks, jumps to symbols, the web search and its engine list. The source-link commands are not
// built yet.
#include "commands/cmdsel.h"
#include "extras/doctemplate.h"
#include "commands/cmd.h"
#include "commands/cmdhandlers.h"
#include "display/swedit.h"
#include "display/swscroll.h"
#include "display/swsel.h"
#include "doc/doc.h"
#include "doc/docfetch.h"
#include "doc/doclang.h"
#include "doc/doclines.h"
#include "doc/docsel.h"
#include "doc/history.h"
#include "doc/sln.h"
#include "lang/parse.h"
#include "lang/tlu.h"
#include "search/brmatch.h"
#include "search/find.h"
#include "search/refhilite.h"
#include "search/sthist.h"
#include "search/websrch.h"
#include "shell/config.h"
#include "shell/dta.h"
#include "shell/status.h"
#include "symbols/cmdtag.h"
#include "symbols/lookup.h"
#include "symbols/tag.h"
#include "symbols/tagctx.h"
#include "symbols/tagdoc.h"
#include "symbols/tagsel.h"
#include "symbols/tgl.h"
#include "symbols/ttm.h"
#include "toolbox/dlg.h"
#include "toolbox/dlgalert.h"
#include "toolbox/dlgcom.h"
#include "toolbox/dlgutil.h"
#include "toolbox/sound.h"
#include "toolbox/stl.h"
#include <windows.h>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

// Command indexes of this module.
enum : int {
    // Each value is a case label in the switches below. RunMovement, RunSelection and RunJump each
    // answer -1 for an index that is not theirs, and MoveCmd tries them in that order, so an index
    // handled by an earlier one never reaches a later one.
    cmdBackTab = 6, cmdCursorUp = 7, cmdCursorDown = 8, cmdCursorLeft = 9, cmdCursorRight = 10, cmdPageDown = 11,
    cmdPageUp = 12, cmdWordLeft = 13, cmdWordRight = 14, cmdBeginLine = 17, cmdTopOfFile = 18, cmdTopOfWindow = 19,
    cmdEndLine = 20, cmdBottomOfFile = 21, cmdBottomOfWindow = 22, cmdScrollLineDown = 25, cmdScrollLineUp = 26,
    cmdHalfPageUp = 35, cmdHalfPageDown = 36, cmdParenRight = 37, cmdParenLeft = 38, cmdBlockUp = 39,
    cmdBlockDown = 40, cmdSelectAll = 44, cmdBlankLineUp = 50, cmdBlankLineDown = 51, cmdToggleExtend = 52,
    cmdSelectParagraph = 68, cmdJumpToDefinition = 86, cmdIndentLeft = 97, cmdScrollRight = 123, cmdScrollLeft = 124,
    cmdSelectWord = 128, cmdSelectSentence = 129, cmdSelectLine = 130, cmdSelectBlock = 131,
    cmdSelectFunction = 133, cmdSelectTo = 134, cmdEndOfSelection = 149, cmdMakeColumnSel = 151,
    cmdFunctionUp = 158, cmdFunctionDown = 159, cmdBeginOfSelection = 160, cmdSelectToTop = 253,
    cmdSelectToEnd = 254, cmdSelectPageDown = 361, cmdSelectPageUp = 362, cmdJumpToBaseType = 441,
    cmdNextChange = 486, cmdPrevChange = 487, cmdSmartHome = 489, cmdSmartEnd = 490, cmdJumpToPrototype = 493,
    cmdJumpToCaller = 618, cmdNextPlaceholder = 778, cmdFragmentRight = 801, cmdFragmentLeft = 802,
    cmdNextRefHighlight = 850, cmdPrevRefHighlight = 851, cmdHighlightRefs = 855, cmdSearchWeb = 856,
    cmdSearchEngines = 857,
};

// Gives the 1 that the handlers return for a failed command, so a caller can beep and leave in one
// statement.
int Fail()
{
    BeepError();
    return 1;
}

int CchLine(Doc* pdoc, int32_t ln) { return CchLineOfDoc(pdoc, ln); }

bool FBlank(char ch) { return ch == ' ' || ch == '\t'; }
// The cast matters: isalnum is undefined for a negative char other than EOF. Bytes from 0x80 up
// count as identifier characters whatever isalnum says.
bool FIdentCh(char ch) { return isalnum(static_cast<unsigned char>(ch)) || ch == '_' || (ch & 0x80); }
// Digits count as lower case, so they stay with the letters before them: "utf8Name" parts into
// "utf8" and "Name".
bool FLower(char ch) { return islower(static_cast<unsigned char>(ch)) || isdigit(static_cast<unsigned char>(ch)); }
bool FUpper(char ch) { return isupper(static_cast<unsigned char>(ch)) != 0; }

bool FLineBlankAt(Doc* pdoc, int32_t ln)
{
    Sln sln;
    DocFetchLine(pdoc, ln, &sln);
    return FSlnBlank(&sln);
}

// The language indexes whose blocks are "<" ... ">": HTML, XML, PHP pages and ASP.
bool FMarkupLang(int ilang) { return ilang == 8 || ilang == 19 || ilang == 23 || ilang == 24; }

// The position a movement starts from. In extend mode it is always the selection's moving end;
// otherwise a selection gives the end in the direction (and *pfStep false: the move collapses to it).
void ActiveEnd(Sw* psw, int dir, int32_t* pln, int32_t* pich, bool* pfStep = nullptr)
{
    bool fStep = FCurSelCaret(dir, pln, pich);
    if (FSelExtend()) {
        int32_t lnA, ichA;
        GetSelAnchor(&lnA, &ichA);
        const Sel& sel = psw->sel;
        bool fAnchorAtStart = sel.lnFirst == lnA && sel.ichFirst == ichA;
        if (!fAnchorAtStart) {
            *pln = sel.lnFirst;
            *pich = sel.ichFirst;
        }
        // In extend mode a move must step even though there is a selection; collapsing to an edge
        // would undo the extension.
        fStep = true;
    }
    *pich = std::clamp(*pich, 0, CchLine(psw->pdoc, *pln));
    if (pfStep)
        *pfStep = fStep;
}

// The caret (or, in extend mode, the selection's moving end) at (ln, ich), scrolled into view.
void MoveTo(Sw* psw, int32_t ln, int32_t ich)
{
    SwSetCaret(psw, ln, ich);
    CurSwScrollToCaret();
}

// The same keeping the remembered column for the next vertical move.
void MoveToKeepingX(Sw* psw, int32_t ln, int32_t ich)
{
    // Saved and put back around SwSetCaret, so that crossing a short line does not lose the
    // column. Coming from column 40 over a line of 5 characters, the next long line gets the caret
    // back near column 40.
    int32_t x = psw->xCaretWanted;
    SwSetCaret(psw, ln, ich);
    psw->xCaretWanted = x;
    CurSwScrollToCaret();
}

// Zero rather than negative when the text rectangle is turned inside out, so the row arithmetic
// below can rely on it.
int32_t DyText(Sw* psw) { return std::max<int32_t>(0, psw->rcText.bottom - psw->rcText.top); }

// Rows wholly inside the text area (from the row table, else at the window's line height).
int32_t CRowsFull(Sw* psw)
{
    SwRow* rgrow = ProwsOfSw(psw);
    int32_t dyText = DyText(psw);
    // Without a row table the count is an estimate, and a line height of 0 gives 0 instead of a
    // division by zero.
    if (!rgrow || psw->crow <= 0)
        return DySwLine(psw) > 0 ? dyText / DySwLine(psw) : 0;
    int32_t y = 0, c = 0;
    // A row with a negative line number ends the rows in use. With a text height of 100 and rows
    // of 30, the sums are 30, 60, 90 and 120, so the count stops at 3.
    for (int32_t i = 0; i < psw->crow && rgrow[i].ln >= 0; ++i) {
        y += rgrow[i].dyRow > 0 ? rgrow[i].dyRow : DySwLine(psw);   // a row not painted yet
        if (y > dyText)
            break;
        ++c;
    }
    return c;
}

// The last document line of the last wholly visible row.
int32_t LnLastFullRow(Sw* psw)
{
    SwRow* rgrow = ProwsOfSw(psw);
    int32_t ln = psw->lnTop;
    if (!rgrow || psw->crow <= 0) {
        ln = psw->lnTop + std::max(1, CRowsFull(psw)) - 1;
    } else {
        int32_t y = 0;
        for (int32_t i = 0; i < psw->crow && rgrow[i].ln >= 0; ++i) {
            y += rgrow[i].dyRow > 0 ? rgrow[i].dyRow : DySwLine(psw);
            // The first row is accepted even when it is taller than the text area, so there is an
            // answer in a very low window.
            if (y > DyText(psw) && i > 0)
                break;
            ln = rgrow[i].ln + ClnOfRow(rgrow[i]) - 1;
        }
    }
    // Keeps the result a valid line when the window reaches past the text, and 0 for a document
    // without lines.
    return std::clamp(ln, 0, std::max(0, psw->pdoc->cln - 1));
}

// ---- Caret movements ----

int MoveVertical(Sw* psw, int dir)
{
    int32_t ln, ich;
    ActiveEnd(psw, dir, &ln, &ich);
    int32_t lnTo = LnStepVisible(psw, ln, dir);
    // The column comes from the remembered x, not from ich, because the same character index can
    // lie at another x on the new line.
    int32_t ichTo = SwIchFromX(psw, lnTo, psw->xCaretWanted);
    MoveToKeepingX(psw, lnTo, ichTo);
    return 0;
}

int MoveChar(Sw* psw, bool fRight)
{
    int32_t ln, ich;
    bool fStep;
    ActiveEnd(psw, fRight ? 1 : -1, &ln, &ich, &fStep);
    // With a plain selection ActiveEnd already gave the edge in the direction of the move, so the
    // caret goes there without a step.
    if (fStep) {
        int32_t lnWas = ln, ichWas = ich;
        CurSelStepChar(fRight, &ln, &ich);   // beeps at the document's ends
        // An unchanged position means the document's end was reached. CurSelStepChar has beeped
        // already, so this returns 1 directly instead of calling Fail, which would beep again.
        if (ln == lnWas && ich == ichWas)
            return 1;
    }
    MoveTo(psw, ln, ich);
    return 0;
}

// The start of the word fragment before ich (case changes and underscores part a word).
int IchFragmentStart(const Sln& sln, int ich)
{
    const char* rg = sln.rgch;
    int i = ich;
    // Underscores just before ich belong to the fragment in front of them and are passed first. In
    // "get_HTMLName", repeated calls from the end (12) give 8 ("Name"), 4 ("HTML") and 0 ("get").
    while (i > 0 && rg[i - 1] == '_')
        --i;
    if (i > 0 && FLower(rg[i - 1])) {
        while (i > 0 && FLower(rg[i - 1]))
            --i;
        // One capital before a lower-case run is its initial and is taken along. Further capitals
        // before it are left as a fragment of their own.
        if (i > 0 && FUpper(rg[i - 1]))
            --i;
    } else if (i > 0 && FUpper(rg[i - 1])) {
        while (i > 0 && FUpper(rg[i - 1]))
            --i;
    } else if (i > 0 && FIdentCh(rg[i - 1])) {
        // The remaining case is a run of identifier characters that are neither upper nor lower
        // case, such as bytes from 0x80 up that the locale does not classify. They are kept
        // together.
        while (i > 0 && FIdentCh(rg[i - 1]) && !FLower(rg[i - 1]) && !FUpper(rg[i - 1]) && rg[i - 1] != '_')
            --i;
    }
    return i;
}

// Past the word fragment at ich and the underscores behind it.
int IchFragmentEnd(const Sln& sln, int ich)
{
    const char* rg = sln.rgch;
    int cch = sln.cch, i = ich;
    // A single capital is taken with the lower-case run behind it, so "Parser" ends at 6. With a
    // second capital the acronym rule applies: "HTMLParser" ends at 4, before the "P". That rule
    // tests islower rather than FLower, so a digit does not split the acronym and "HTML5" stays
    // whole.
    if (i < cch && FUpper(rg[i])) {
        ++i;
        if (i < cch && FUpper(rg[i])) {
            // An acronym ends before the capital that starts the next fragment ("HTMLParser").
            while (i < cch && FUpper(rg[i]) && !(i + 1 < cch && islower(static_cast<unsigned char>(rg[i + 1]))))
                ++i;
        }
    }
    while (i < cch && FLower(rg[i]))
        ++i;
    while (i < cch && FIdentCh(rg[i]) && !FLower(rg[i]) && !FUpper(rg[i]) && rg[i] != '_')
        ++i;
    while (i < cch && rg[i] == '_')
        ++i;
    // Moves on by at least one character, so a caller cannot get stuck at ich. The caller must
    // pass an ich inside the line, or the result lies past its end.
    return i == ich ? ich + 1 : i;
}

int MoveWordLeft(Sw* psw, bool fFragments)
{
    Doc* pdoc = psw->pdoc;
    int32_t ln, ich;
    ActiveEnd(psw, -1, &ln, &ich);
    // At column 0 the move goes to the end of the line before, and fails on the first line.
    // LnStepVisible picks that line, as it does for the vertical moves, rather than a plain ln -
    // 1.
    if (ich == 0) {
        if (ln <= 0)
            return Fail();
        ln = LnStepVisible(psw, ln, -1);
        MoveTo(psw, ln, CchLine(pdoc, ln));
        return 0;
    }
    Sln sln;
    DocFetchLine(pdoc, ln, &sln);
    // Blanks before the caret are passed first, so the move ends at the start of the word and not
    // behind it. If only blanks precede the caret, ich becomes 0 and the caret goes to the line's
    // start.
    while (ich > 0 && FBlank(sln.rgch[ich - 1]))
        --ich;
    if (ich > 0) {
        if (fFragments && FIdentCh(sln.rgch[ich - 1]))
            ich = IchFragmentStart(sln, ich);
        else
            ich = IchTokenStart(pdoc, ln, ich - 1);
    }
    // A token boundary may fall before a mark (after "+" or a blank): the mark goes with its base.
    MoveTo(psw, ln, IchCharStepAt(pdoc, ln, ich, false));
    return 0;
}

int MoveWordRight(Sw* psw, bool fFragments)
{
    Doc* pdoc = psw->pdoc;
    int32_t ln, ich;
    ActiveEnd(psw, 1, &ln, &ich);
    Sln sln;
    DocFetchLine(pdoc, ln, &sln);
    // From the line's end the move goes to the first text of the next line, not to its column 0,
    // so the indentation is not a stop of its own. On the last line it fails with a beep.
    if (ich >= sln.cch) {
        if (ln >= pdoc->cln - 1)
            return Fail();
        ln = LnStepVisible(psw, ln, 1);
        MoveTo(psw, ln, IchFirstNonBlank(pdoc, ln));
        return 0;
    }
    // The fragment move also passes the blanks behind the fragment, so it stops at the start of
    // the next one, as the word move does. This branch needs ich < sln.cch, which the test above
    // ensures.
    if (fFragments && FIdentCh(sln.rgch[ich]))
        ich = IchSkipBlanksFrom(pdoc, ln, IchFragmentEnd(sln, ich));
    else
        ich = IchNextWordStart(pdoc, ln, ich);
    MoveTo(psw, ln, IchCharStepAt(pdoc, ln, ich, true));
    return 0;
}

// Scrolls both ways by itself instead of through MoveTo: the first line goes to the top of the
// window and the horizontal scroll back to 0, each only when it is not there already.
int MoveTopOfFile(Sw* psw)
{
    SwSetCaret(psw, 0, 0);
    if (psw->lnTop != 0)
        SwScrollToLineEx(psw, 0);
    if (psw->xScroll != 0)
        SwScrollHLinked(psw, -psw->xScroll);
    return 0;
}

int MoveBottomOfFile(Sw* psw)
{
    Doc* pdoc = psw->pdoc;
    int32_t lnLast = std::max(0, pdoc->cln - 1);
    // The negative height makes LinesForPixels count upward from the line after the last one, so
    // its result is negative too.
    int32_t dy = -DyText(psw);
    int32_t dln = LinesForPixels(psw, lnLast + 1, &dy, nullptr);   // lines that end the window
    // With 100 lines of which 30 fit, dln is -30 and the top line is 99 + 1 - 30 = 70. The min
    // with -1 keeps at least the last line in view when not even one fits, and the max with 0
    // serves documents shorter than the window.
    int32_t lnTop = std::max(0, lnLast + 1 + std::min(-1, dln));
    if (lnTop != psw->lnTop)
        SwScrollToLineEx(psw, lnTop);
    int ich = CchLine(pdoc, lnLast);
    SwSetCaret(psw, lnLast, ich);
    SwEnsureXVisible(psw, lnLast, ich);
    return 0;
}

int MoveBlankLine(Sw* psw, int dir)
{
    Doc* pdoc = psw->pdoc;
    // Starts one line off the selection's first line, so a caret already on a blank line goes on
    // to another one. The history entry is made only after a hit, so a failed search leaves the
    // history as it was.
    for (int32_t ln = psw->sel.lnFirst + dir; ln >= 0 && ln < pdoc->cln; ln += dir) {
        if (FLineBlankAt(pdoc, ln)) {
            HistoryPushCurPos();
            MoveTo(psw, ln, 0);
            return 0;
        }
    }
    return Fail();
}

// The nearest line before (dir -1) or after ln where a function-like symbol of the list's tree
// begins; -1 when none.
int32_t LnFunctionIn(Tgl* ptgl, int32_t ln, int dir, int32_t lnBest)
{
    // The best line found so far is handed into each child list and comes back improved or
    // unchanged, so the entries need not be sorted. The children of an entry are searched even
    // when the entry itself is hidden or of another type.
    for (int i = 0; i < CTgle(ptgl); ++i) {
        Tgle* pe = PtgleAt(ptgl, i);
        if (!(pe->flags & fTgleHidden) && FTtInTtm(ttmFunctionLike, pe->tt)) {
            int32_t l = pe->lnFirst;
            if (dir > 0 ? (l > ln && (lnBest < 0 || l < lnBest)) : (l < ln && l > lnBest))
                lnBest = l;
        }
        if (FTglChild(pe->child))
            lnBest = LnFunctionIn(pe->child, ln, dir, lnBest);
    }
    return lnBest;
}

int MoveFunction(Sw* psw, int dir)
{
    Doc* pdoc = psw->pdoc;
    // The function list comes from parsing, so a document not parsed yet is parsed here first; the
    // search reads pdoc->tgl right after.
    if (TglStateOfDoc(pdoc) < tglParsed)
        FParseDoc(pdoc, false, true);
    int32_t ln = LnFunctionIn(pdoc->tgl, psw->sel.lnFirst, dir, -1);
    if (ln < 0)
        return Fail();
    // Recorded before and after the move, so the history holds both the place left and the
    // function reached.
    HistoryPushCurPos();
    MoveTo(psw, ln, 0);
    HistoryPushCurPos();
    return 0;
}

int MoveSmartHome(Sw* psw)
{
    Doc* pdoc = psw->pdoc;
    // The last of three stages. On a line indented by 4 with the caret at 10, repeated calls go to
    // 4, then to 0, then to the top of the file. A selection blocks this stage, so extending to
    // column 0 does not run on to the document's start.
    if (FSelEmpty(&psw->sel) && psw->sel.ichFirst == 0)
        return MoveTopOfFile(psw);
    int32_t ln, ich;
    ActiveEnd(psw, -1, &ln, &ich);
    int ichText = IchFirstNonBlank(pdoc, ln);
    if (ich > ichText) {
        SwSetCaret(psw, ln, ichText);
        SwEnsureXVisible(psw, ln, ichText);
    } else {
        MoveTo(psw, ln, 0);
    }
    return 0;
}

int MoveSmartEnd(Sw* psw)
{
    Doc* pdoc = psw->pdoc;
    // Mirrors Smart Home: only a bare caret already at the line's end goes on to the end of the
    // file.
    if (FSelEmpty(&psw->sel) && psw->sel.ichFirst >= CchLine(pdoc, psw->sel.lnFirst))
        return MoveBottomOfFile(psw);
    int32_t ln, ich;
    ActiveEnd(psw, 1, &ln, &ich);
    Sln sln;
    DocFetchLine(pdoc, ln, &sln);
    int ichLastText = sln.cch - 1;
    while (ichLastText >= 0 && FBlank(sln.rgch[ichLastText]))
        --ichLastText;
    // Stops first behind the last text and then behind the trailing blanks. For "abc" and two
    // blanks, ichLastText is 2: a caret at 1 goes to 3, and one at 3 goes to 5. On a blank line
    // ichLastText is -1, so the caret goes straight to the end.
    MoveTo(psw, ln, ich > ichLastText ? sln.cch : ichLastText + 1);
    return 0;
}

int MoveBackTab(Sw* psw)
{
    // With a selection, or when Tab is set to indent lines, this is an edit: the command is handed
    // to EditCmd and changes text. Below this point only the caret moves.
    if (EditOpts().TabIndentsLine || !FSelEmpty(&psw->sel))
        return EditCmd(cmdIndentLeft);
    DocTypeOptions dt;
    SelDocTypeOptions(&psw->sel, &dt);
    // A width of 0 or less would break the division below, so 4 stands in.
    int cchTab = dt.TabWidth > 0 ? dt.TabWidth : 4;
    int32_t ln, ich;
    ActiveEnd(psw, -1, &ln, &ich);
    Sln sln;
    DocFetchLine(psw->pdoc, ln, &sln);
    // Tab stops are counted in columns, and a tab character can cover several, so the index is
    // turned into a column here and back again for the caret.
    int col = SlnColFromIch(sln.rgch, sln.cch, ich, cchTab);
    if (col == 0)
        return 0;
    // The - 1 makes a caret that stands on a stop go to the one before. With a width of 4, column
    // 7 gives 6 / 4 * 4 = 4, column 8 also gives 4, and column 4 gives 0.
    int colTo = (col - 1) / cchTab * cchTab;
    MoveTo(psw, ln, IchFromCol(sln.rgch, sln.cch, colTo, cchTab));
    return 0;
}

int CollapseTo(Sw* psw, bool fEnd)
{
    const Sel& sel = psw->sel;
    // Both coordinates are read before the caret is set, because sel refers to the window's live
    // selection, which SwSetCaret changes.
    int32_t ln = fEnd ? sel.lnLast : sel.lnFirst, ich = fEnd ? sel.ichLim : sel.ichFirst;
    // Extend mode is off just for the caret call, which would otherwise stretch the selection
    // instead of collapsing it. The user's mode is put back afterwards.
    bool fExtend = FSelExtend();
    SetSelExtend(false);
    SwSetCaret(psw, ln, ich);
    SetSelExtend(fExtend);
    CurSwScrollToCaret();
    return 0;
}

// Backward from the character before (ln, ich) to the first chOpen that no chClose in between
// matches.
bool FFindUnmatchedOpen(Doc* pdoc, int32_t* pln, int32_t* pich, char chOpen, char chClose)
{
    int depth = 0;
    Sln sln;
    for (int32_t ln = *pln; ln >= 0; --ln) {
        DocFetchLine(pdoc, ln, &sln);
        // On the first line only the characters before the caret count, with the column cut to the
        // line's length; earlier lines are read from their end. *pln and *pich change only on
        // success, so the comparison with *pln holds throughout the loop.
        int i = ln == *pln ? std::min<int>(*pich, sln.cch) : sln.cch;
        while (--i >= 0) {
            char ch = sln.rgch[i];
            // Each close met on the way back must be paid off by one open. From the end of "f(a,
            // g(b)", the ")" raises depth to 1, the "(" of g brings it back to 0, and the "(" of f
            // is the match at column 1.
            if (ch == chClose) {
                ++depth;
            } else if (ch == chOpen) {
                if (depth == 0) {
                    *pln = ln;
                    *pich = i;
                    return true;
                }
                --depth;
            }
        }
    }
    return false;
}

int MoveUnmatched(Sw* psw, bool fForward, bool fBlock)
{
    Doc* pdoc = psw->pdoc;
    char chOpen = '(', chClose = ')';
    if (fBlock) {
        bool fMarkup = FMarkupLang(IlangAtSel(&psw->sel));
        chOpen = fMarkup ? '<' : '{';
        chClose = fMarkup ? '>' : '}';
    }
    int32_t ln, ich;
    ActiveEnd(psw, fForward ? 1 : -1, &ln, &ich);
    bool fFound;
    if (fForward) {
        // The forward search starts one position on, so a caret standing on a closing character
        // finds the next one out. Past the line's end it continues at the start of the next line,
        // and at the document's end it stays put.
        if (ich + 1 <= CchLine(pdoc, ln)) {
            ++ich;
        } else if (ln + 1 < pdoc->cln) {
            ++ln;
            ich = 0;
        }
        Sln sln;
        fFound = FindMatchingCharForward(pdoc, &ln, &ich, chOpen, chClose, &sln, 1);
    } else {
        // The backward search looks only before the caret, so a caret left on an opening character
        // by one call moves one level further out with the next.
        fFound = FFindUnmatchedOpen(pdoc, &ln, &ich, chOpen, chClose);
    }
    if (!fFound)
        return Fail();
    MoveTo(psw, ln, ich);
    return 0;
}

int MoveNextPlaceholder(Sw* psw)
{
    Doc* pdoc = psw->pdoc;
    int32_t lnFrom, ichFrom;
    ActiveEnd(psw, 1, &lnFrom, &ichFrom);
    for (int32_t c = 0; c <= pdoc->cln; ++c) {
        int32_t ln = (lnFrom + c) % std::max(1, pdoc->cln);
        Car car;
        if (FFindNextPlaceholder(pdoc, ln, c == 0 ? ichFrom : 0, &car)) {
            HistoryPushCurPos();
            SwSelectInLine(psw, ln, car.ichFirst, car.ichLim);
            // Marks the selection as a placeholder's. It is set after SwSelectInLine, so that
            // whatever the call does to the flags cannot undo it.
            psw->grf |= fSwPlaceholderSel;
            SwEnsurePosVisible(psw, ln, car.ichFirst);
            return 0;
        }
    }
    return Fail();
}

// Answers 0 or more for a movement it ran and -1 for an index it does not know; MoveCmd relies on
// the -1 to go on to the selections and jumps. Whether a movement extends the selection depends on
// the extend mode, which the caller sets beforehand.
int RunMovement(Sw* psw, int icmd)
{
    switch (icmd) {
    case cmdCursorUp: return MoveVertical(psw, -1);
    case cmdCursorDown: return MoveVertical(psw, 1);
    case cmdCursorLeft: return MoveChar(psw, false);
    case cmdCursorRight: return MoveChar(psw, true);
    case cmdWordLeft: return MoveWordLeft(psw, false);
    case cmdWordRight: return MoveWordRight(psw, false);
    case cmdFragmentLeft: return MoveWordLeft(psw, true);
    case cmdFragmentRight: return MoveWordRight(psw, true);
    case cmdBeginLine:
    case cmdEndLine: {
        int32_t ln, ich;
        ActiveEnd(psw, icmd == cmdEndLine ? 1 : -1, &ln, &ich);
        MoveTo(psw, ln, icmd == cmdEndLine ? CchLine(psw->pdoc, ln) : 0);
        return 0;
    }
    case cmdTopOfFile: return MoveTopOfFile(psw);
    case cmdBottomOfFile: return MoveBottomOfFile(psw);
    // The top line is limited to the last line of the document, in case the window still starts
    // below it.
    case cmdTopOfWindow: MoveTo(psw, std::min(psw->lnTop, std::max(0, psw->pdoc->cln - 1)), 0); return 0;
    case cmdBottomOfWindow: MoveTo(psw, LnLastFullRow(psw), 0); return 0;
    case cmdBlankLineUp: return MoveBlankLine(psw, -1);
    case cmdBlankLineDown: return MoveBlankLine(psw, 1);
    case cmdFunctionUp: return MoveFunction(psw, -1);
    case cmdFunctionDown: return MoveFunction(psw, 1);
    case cmdSmartHome: return MoveSmartHome(psw);
    case cmdSmartEnd: return MoveSmartEnd(psw);
    case cmdBackTab: return MoveBackTab(psw);
    case cmdBeginOfSelection: return CollapseTo(psw, false);
    case cmdEndOfSelection: return CollapseTo(psw, true);
    case cmdParenRight: return MoveUnmatched(psw, true, false);
    case cmdParenLeft: return MoveUnmatched(psw, false, false);
    case cmdBlockDown: return MoveUnmatched(psw, true, true);
    case cmdBlockUp: return MoveUnmatched(psw, false, true);
    case cmdNextPlaceholder: return MoveNextPlaceholder(psw);
    }
    return -1;
}

// ---- Selections ----

// The selection set again in a selection mode (words, paragraphs), which widens it.
int WidenSel(Sw* psw, int mode)
{
    // Works from a copy of the selection, so the call that replaces it does not read from what it
    // is changing. The mode is in force for this one call only, and later selections go by the old
    // one.
    Sel sel = psw->sel;
    int modeOld = SetSelMode(mode);
    SwSetSel(psw, sel.lnFirst, sel.ichFirst, sel.lnLast, sel.ichLim);
    SetSelMode(modeOld);
    return 0;
}

int SelectSentence(Sw* psw)
{
    Doc* pdoc = psw->pdoc;
    int32_t ln, ich;
    ActiveEnd(psw, -1, &ln, &ich);
    Sln sln;
    // Back to just after the period before (or the start of the paragraph), then over blanks.
    int32_t lnA = ln;
    // The -1 means that no start is found yet, and it keeps the loop going upward. Three things
    // end it: a period, a blank line above the caret's line, or the first line of the document.
    int ichA = -1;
    for (int32_t l = ln; l >= 0 && ichA < 0; --l) {
        DocFetchLine(pdoc, l, &sln);
        if (l != ln && FSlnBlank(&sln)) {
            lnA = l + 1;
            ichA = 0;
            break;
        }
        // On the caret's own line only the characters before the caret are looked at, so a period
        // at the caret ends this sentence and does not begin it.
        for (int i = (l == ln ? std::min<int>(ich, sln.cch) : sln.cch) - 1; i >= 0; --i) {
            if (sln.rgch[i] == '.') {
                lnA = l;
                ichA = i + 1;
                break;
            }
        }
        if (ichA < 0 && l == 0) {
            lnA = 0;
            ichA = 0;
        }
    }
    // Skips the blanks behind the period, going on to the next line when nothing else follows on
    // this one. The PosKey test stops it from starting on a line beyond the caret. In "One. Two."
    // with the caret at 6, the period at 3 gives 4 and the blank moves the start to 5.
    for (;;) {
        DocFetchLine(pdoc, lnA, &sln);
        while (ichA < sln.cch && FBlank(sln.rgch[ichA]))
            ++ichA;
        if (ichA < sln.cch || lnA + 1 >= pdoc->cln || PosKey(lnA + 1, 0) > PosKey(ln, ich))
            break;
        ++lnA;
        ichA = 0;
    }
    // Forward to the period that ends it (included), or the end of the paragraph.
    int32_t lnB = ln;
    int ichB = -1;
    for (int32_t l = ln; l < pdoc->cln && ichB < 0; ++l) {
        DocFetchLine(pdoc, l, &sln);
        if (l != ln && FSlnBlank(&sln)) {
            lnB = l - 1;
            ichB = CchLine(pdoc, lnB);
            break;
        }
        // The search forward includes the character at the caret. In the same example it finds the
        // period at 8, so the selection runs from 5 to 9.
        for (int i = l == ln ? ich : 0; i < sln.cch; ++i) {
            if (sln.rgch[i] == '.') {
                lnB = l;
                ichB = i + 1;
                break;
            }
        }
        if (ichB < 0 && l == pdoc->cln - 1) {
            lnB = l;
            ichB = sln.cch;
        }
    }
    // Character mode for this call, because a word or paragraph mode in force would widen the
    // exact bounds found above.
    int modeOld = SetSelMode(selmChars);
    SwSetSel(psw, lnA, ichA, lnB, ichB);
    SetSelMode(modeOld);
    return 0;
}

int SelectFunctionOrSymbol(Sw* psw)
{
    Doc* pdoc = psw->pdoc;
    // FFindSymbolAtLine needs the symbol list, so a document not parsed yet is parsed first.
    if (TglStateOfDoc(pdoc) < tglParsed)
        FParseDoc(pdoc, false, true);
    Tgl* ptgl = nullptr;
    int i = -1;
    if (!FFindSymbolAtLine(pdoc, psw->sel.lnFirst, &ptgl, &i) || !ptgl || i < 0)
        return Fail();
    Tgle* pe = PtgleAt(ptgl, i);
    HistoryPushCurPos();
    SwSelectLines(psw, pe->lnFirst, std::max(pe->lnFirst, pe->lnLast));
    SwEnsureLinesVisible(psw, pe->lnFirst, std::max(pe->lnFirst, pe->lnLast) - pe->lnFirst + 1, true);
    HistoryPushCurPos();
    return 0;
}

int SelectBlock(Sw* psw)
{
    Doc* pdoc = psw->pdoc;
    bool fMarkup = FMarkupLang(IlangAtSel(&psw->sel));
    const char rgpair[][2] = {{'(', ')'}, {'{', '}'}, {'<', '>'}};
    // The pairs are tried in the order given and the first that yields a block wins, so
    // parentheses go before braces. Angle brackets are tried only in markup languages, since
    // elsewhere they are mostly operators. When no pair fits, the function or symbol at the line
    // is selected.
    for (int k = 0; k < (fMarkup ? 3 : 2); ++k) {
        int32_t lnA, ichA, lnB, ichB;
        if (FSelectBraceBlock(pdoc, psw->sel.lnFirst, psw->sel.ichFirst, rgpair[k][0], rgpair[k][1], &lnA, &ichA,
                              &lnB, &ichB)) {
            int modeOld = SetSelMode(selmChars);
            SwSetSel(psw, lnA, ichA, lnB, ichB);
            SetSelMode(modeOld);
            return 0;
        }
    }
    return SelectFunctionOrSymbol(psw);
}

// From the active end to the document's start or end, that end shown.
int SelectToDocEnd(Sw* psw, bool fEnd)
{
    Doc* pdoc = psw->pdoc;
    int32_t ln, ich;
    ActiveEnd(psw, fEnd ? 1 : -1, &ln, &ich);
    HistoryPushCurPos();
    int32_t lnLast = std::max(0, pdoc->cln - 1);
    // The selection is given with both its ends, so it does not depend on the extend mode.
    // Character mode keeps it from being widened to words or lines.
    int modeOld = SetSelMode(selmChars);
    if (fEnd)
        SwSetSel(psw, ln, ich, lnLast, CchLine(pdoc, lnLast));
    else
        SwSetSel(psw, 0, 0, ln, ich);
    SetSelMode(modeOld);
    if (fEnd)
        SwEnsurePosVisible(psw, lnLast, CchLine(pdoc, lnLast));
    else
        SwEnsurePosVisible(psw, 0, 0);
    return 0;
}

// The text position under the mouse, false when it is over no text.
bool FMousePos(Sw* psw, int32_t* pln, int32_t* pich, int32_t* px)
{
    // The cursor position comes in screen coordinates and must be made relative to the window
    // before SwPosFromPoint can use it. *px is filled even when the point is over no text, but
    // stays unset when one of the two calls fails.
    POINT pt;
    if (!::GetCursorPos(&pt) || !::ScreenToClient(psw->hwnd, &pt))
        return false;
    *px = pt.x;
    return SwPosFromPoint(psw, pt.x, pt.y, pln, pich);
}

int SelectToMouse(Sw* psw, bool fNewColumn)
{
    int32_t ln, ich, x;
    if (!FMousePos(psw, &ln, &ich, &x))
        return Fail();
    // In column mode SwSetSel takes pixel x positions in place of character indexes. A new column
    // selection begins with no width at the mouse; an existing one keeps its first line and left
    // edge and gets the mouse as its other corner.
    if (fNewColumn || (psw->sel.flags & fSelRect)) {
        int modeOld = SetSelMode(selmColumn);
        if (fNewColumn)
            SwSetSel(psw, ln, x, ln, x);
        else
            SwSetSel(psw, psw->sel.lnFirst, psw->sel.xLeft, ln, x);
        SetSelMode(modeOld);
        return 0;
    }
    bool fExtend = FSelExtend();
    // Extend mode is on only for this call, so SwSetCaret moves the selection's end to the mouse
    // and keeps its anchor.
    SetSelExtend(true);
    SwSetCaret(psw, ln, ich);
    SetSelExtend(fExtend);
    return 0;
}

int RunSelection(Sw* psw, int icmd)
{
    Doc* pdoc = psw->pdoc;
    switch (icmd) {
    case cmdSelectAll: {
        int32_t lnLast = std::max(0, pdoc->cln - 1);
        int modeOld = SetSelMode(selmChars);
        SwSetSel(psw, 0, 0, lnLast, CchLine(pdoc, lnLast));
        SetSelMode(modeOld);
        return 0;
    }
    case cmdSelectLine: {
        const Sel& sel = psw->sel;
        int32_t lnLast = sel.lnLast > sel.lnFirst && sel.ichLim == 0 ? sel.lnLast - 1 : sel.lnLast;
        SwSelectLines(psw, sel.lnFirst, lnLast);
        return 0;
    }
    case cmdSelectWord: return WidenSel(psw, selmWords);
    case cmdSelectParagraph: return WidenSel(psw, selmParagraphs);
    case cmdSelectSentence: return SelectSentence(psw);
    case cmdSelectBlock: return SelectBlock(psw);
    case cmdSelectFunction: return SelectFunctionOrSymbol(psw);
    case cmdSelectToTop: return SelectToDocEnd(psw, false);
    case cmdSelectToEnd: return SelectToDocEnd(psw, true);
    case cmdSelectTo: return SelectToMouse(psw, false);
    case cmdMakeColumnSel: return SelectToMouse(psw, true);
    case cmdToggleExtend:
        SetSelExtend(!FSelExtend());
        StatusInvalidatePos();
        return 0;
    }
    return -1;
}

// ---- Changes ----

int GoToChange(Sw* psw, int dir)
{
    // Starts from the last selected line. LnNextChange first leaves the group of changed lines
    // there, so repeating the command goes from group to group.
    int32_t ln = LnNextChange(psw->pdoc, psw->sel.lnLast, dir);
    if (ln < 0) {
        BeepError();
        StatusMsg("No changes found.");
        return 1;
    }
    int kind = 0;
    KindOfLineChange(psw->pdoc, ln, &kind);
    SwSetCaret(psw, ln, 0);
    SwEnsureLineVisible(psw, ln);
    // The position goes up first: once it is shown for the new caret, no later update replaces
    // the message until the caret moves.
    StatusInvalidatePos();
    StatusUpdatePos();
    StatusMsg(kind == 2 ? "Deleted lines" : "New or edited lines");
    return 0;
}

// ---- Jumps ----

// The reference at the caret, false when no name stands there.
bool FNameRefAtCaret(Sw* psw, TagRef* pref)
{
    // Cleared first, so the fields tested below are not left over from an earlier use. Punctuation
    // and numbers are refused because no symbol can be looked up for them.
    ClearTagRef(pref);
    return FTagRefFromSw(pref, psw, false, true) && pref->szName[0] && pref->kind != refkPunct &&
           pref->kind != refkNumber;
}

// A reference looked up for one location within the types and jumped to: 0, 1 not found
// (reported), 2 the choice was cancelled.
int LookupAndJump(TagRef* pref, const Ttm* pttm, bool fBottomType)
{
    // A null pttm leaves the accepted and preferred types as the caller set them;
    // JumpToSymbolNamed uses this to search all types.
    if (pttm) {
        pref->ttmAccept = *pttm;
        pref->ttmPrefer = *pttm;
    }
    TagLoc loc;
    ClearTagLoc(&loc);
    if (!FTagRefLookupOne(pref, grfLookupSymbols, &loc)) {
        // A cancelled choice is kept apart from a failed lookup, so the user who cancelled gets no
        // "not found" report.
        if (loc.grf & fLocCancelled)
            return 2;
        ReportSymbolNotFound(pref);
        return 1;
    }
    if (fBottomType) {
        TagLoc locBase;
        // The walk to the base type runs on a copy. If it fails, loc is still the type that was
        // found, and the jump goes there.
        CopyTagLoc(&locBase, &loc);
        if (TluToBottomBaseType(&locBase, false, grfLookupSymbols))
            return TagLocJump(&locBase);
    }
    return TagLocJump(&loc);
}

int JumpToDefinition(Sw* psw)
{
    TagRef ref;
    if (!FNameRefAtCaret(psw, &ref)) {
        int32_t ln = psw->sel.lnFirst, ich = psw->sel.ichFirst;
        char ch = ChOfDoc(psw->pdoc, ln, ich);
        // The test for 0 is needed because strchr also finds the terminating zero of its string,
        // so at a place without a character it would report a bracket.
        if (!ch || !strchr("{}()[]", ch))
            return Fail();
        // Puts a bare caret at the start of the selection, since SelMatchAtCaret takes its
        // position from the caret.
        SwSetCaret(psw, ln, ich);
        return SelMatchAtCaret(true);
    }
    TagRef refLast;
    ClearTagRef(&refLast);
    TagLoc loc;
    ClearTagLoc(&loc);
    if (!FTagLocFromSwSel(psw, tagselDeclaration, true, true, 0, false, false, &refLast, &loc))
        return (loc.grf & fLocCancelled) ? 2 : 1;
    // The call above can succeed and still leave a location of type ttNotFound. The report uses
    // ref, the name read at the caret at the start.
    if (loc.info.tt == ttNotFound) {
        ReportSymbolNotFound(&ref);
        return 1;
    }
    return TagLocJump(&loc);
}

int JumpToCaller(Sw* psw)
{
    TagRef refLast;
    ClearTagRef(&refLast);
    TagLoc loc;
    ClearTagLoc(&loc);
    bool fFound = FTagLocFromSwSel(psw, tagselEnclosing, true, true, 0, false, false, &refLast, &loc) &&
                  loc.info.tt != ttNotFound;
    // The enclosing symbol is tried first and the name at the caret only after it. Both records
    // are cleared in between, so nothing from the failed attempt, such as a cancelled flag,
    // reaches the second one.
    if (!fFound) {
        ClearTagRef(&refLast);
        ClearTagLoc(&loc);
        fFound = FTagLocFromSwSel(psw, tagselDeclaration, true, true, 0, false, false, &refLast, &loc) &&
                 loc.info.tt != ttNotFound;
    }
    // Nothing found and a cancelled choice both give 2. FChooseCallerAndGo gets loc by address,
    // and the jump below goes to whatever loc holds after it.
    if (!fFound || !FChooseCallerAndGo(&loc, grfLookupSymbols))
        return 2;
    return TagLocJump(&loc);
}

int RunJump(Sw* psw, int icmd)
{
    TagRef ref;
    switch (icmd) {
    case cmdJumpToDefinition: return JumpToDefinition(psw);
    case cmdJumpToPrototype:
        // Without a name at the caret this ends with 2 and no beep, unlike the jump to the base
        // type below.
        if (!FNameRefAtCaret(psw, &ref))
            return 2;
        return LookupAndJump(&ref, &ttmPrototype, false);
    case cmdJumpToBaseType:
        if (!FNameRefAtCaret(psw, &ref))
            return Fail();
        return LookupAndJump(&ref, &ttmTypeName, true);
    case cmdJumpToCaller: return JumpToCaller(psw);
    }
    return -1;
}

// ---- Web search ----

enum : int { keySwFind = 10, keySwEngine = 11, keySwEdit = 12 };

int32_t SearchWebProc(DlgRunState* prs, int msg, int key, intptr_t p1, intptr_t p2)
{
    // p1 is a text buffer only in a row text request, so st may be written to only in that branch.
    // There p2 is the row's index.
    unsigned char* st = reinterpret_cast<unsigned char*>(p1);
    if (msg == dlgmRowCount) {
        if (key == keySwEngine)
            return WebSearchEngines::Count();
        if (key == keySwFind) {
            Stl* stl = PstlSearchHistory(ihistSearchStrings);
            return stl ? stl->count : 0;
        }
    } else if (msg == dlgmRowText) {
        char sz[256] = "";
        if (key == keySwEngine)
            WebSearchEngines::Get(static_cast<int>(p2), sz, nullptr);
        else if (key == keySwFind && PstlSearchHistory(ihistSearchStrings))
            GetStlSz(PstlSearchHistory(ihistSearchStrings), static_cast<int>(p2), sz);
        // The row text goes back with its length in the first byte and no terminator, which limits
        // it to 255 characters.
        size_t cch = std::min<size_t>(strlen(sz), 255);
        st[0] = static_cast<unsigned char>(cch);
        memcpy(st + 1, sz, cch);
        return 1;
    } else if (msg == dlgmCommand && key == keySwEdit) {
        // The engine editor runs on top of this dialog and may change the list, so the choice is
        // set again to the favorite's index afterwards; the old index could mean another engine or
        // none.
        RunCmd(cmdSearchEngines, 0);
        DlgSetItemValue(prs, keySwEngine, WebSearchEngines::IFavorite());
        return 1;
    }
    return 0;
}

int SearchWeb(Sw* psw)
{
    char szQuery[256] = "";
    if (psw && psw->pdoc) {
        const Sel& sel = psw->sel;
        // Only a selection within one line becomes the query. For several lines, a column or a
        // bare caret, the name of the current symbol is used. Without a window the query starts
        // empty.
        if (!FSelEmpty(&sel) && sel.lnFirst == sel.lnLast && !(sel.flags & fSelRect))
            DocGetLinePart(psw->pdoc, sel.lnFirst, sel.ichFirst, std::min(sel.ichLim, CchLine(psw->pdoc, sel.lnLast)),
                           szQuery);
        else
            GetCurSymbolName(szQuery, false);
    }
    static const DlgItem rgit[] = {
        {1, 2, 1, 14, "&Find:", ditLabel, 0, 0, 0, 0},
        {1, 17, 1, 40, nullptr, ditCombo, 0, keySwFind, 0, 256},
        {3, 2, 1, 14, "&Search Engine:", ditLabel, 0, 0, 0, 0},
        {3, 17, 1, 28, nullptr, ditChoice, 0, keySwEngine, 0, 0},
        {3, 46, 1, 11, "Edit...", ditButton, 0, keySwEdit, 0, 0},
        {1, 60, 1, 12, "Search", ditButton, difDefault | difEnds | difReadBack, dlgKeyOk, 0, 0},
        {3, 60, 1, 12, "Cancel", ditButton, difEnds, dlgKeyCancel, 0, 0},
        {5, 60, 1, 12, "Help", ditButton, 0, dlgKeyHelp, 0, 0},
        {0, 0, 0, 0, nullptr, ditEnd, 0, 0, 0, 0},
    };
    static const DlgTable dt = {0, 0, 7, 74, "Search Web", SearchWebProc, dlgfRowFirst, 0, rgit};
    // One value for each field, in the order of the table: the combo works on szQuery itself, and
    // the choice returns the index of the engine. szQuery has the 256 bytes that the combo's entry
    // states.
    intptr_t values[] = {reinterpret_cast<intptr_t>(szQuery), WebSearchEngines::IFavorite()};
    if (DlgRun(&dt, 0, values) != dlgKeyOk)
        return 2;
    char szName[256], szTemplate[256], szUrl[256];
    if (!WebSearchEngines::Get(static_cast<int>(values[1]), szName, szTemplate))
        return 1;
    // Remembered before the address is checked, so the chosen engine is offered first next time
    // even when this search goes no further.
    WebSearchEngines::SetFavorite(szName);
    // The template is the user's text: only a web address may come of it, never a path or program.
    if (!FCheckWebUrl(szTemplate))
        return 1;
    if (!FBuildSearchUrl(szTemplate, szQuery, szUrl)) {
        AlertWarning("The search URL is too long.");
        return 1;
    }
    return FOpenSearchUrl(szUrl) ? 0 : 1;
}

// ---- Search Engines: the list editor ----

enum : int { keyEngList = 20, keyEngNew = 21, keyEngEdit = 22, keyEngDelete = 23, keyEngDefaults = 24 };

WebSearchEngines::EngineList* plistEditing;   // the copy the running editor works on

void SortEngineList(WebSearchEngines::EngineList* plist)
{
    // Leading underscores and case are ignored, so "_Beta" sorts between "alpha" and "Gamma". The
    // stable sort keeps names that compare equal in the order they had.
    std::stable_sort(plist->begin(), plist->end(), [](const auto& a, const auto& b) {
        const char* pa = a.first.c_str();
        const char* pb = b.first.c_str();
        while (*pa == '_')
            ++pa;
        while (*pb == '_')
            ++pb;
        return _stricmp(pa, pb) < 0;
    });
}

// Ignores case, so "example" and "Example" are the same engine. Unlike the sort, it does count
// leading underscores.
int IEngineInList(const WebSearchEngines::EngineList& list, const char* szName)
{
    for (size_t i = 0; i < list.size(); ++i)
        if (!_stricmp(list[i].first.c_str(), szName))
            return static_cast<int>(i);
    return -1;
}

// Asks for an engine's name and URL until both are given; false when cancelled.
bool FAskEngine(const char* szTitle, char* szName, char* szUrl)
{
    // Both buffers are input and output: they show the text to edit and keep what was typed when
    // the prompt comes up again after a warning. Each caller passes 256 bytes.
    for (;;) {
        if (!FPromptTwoStrings(szTitle, "Search Engine Name:", szName, "URL Query Spec (use %S as the search term)",
                               szUrl))
            return false;
        if (FBlankSz(szName)) {
            AlertWarning("Please enter a name for the search engine.");
            continue;
        }
        if (FBlankSz(szUrl)) {
            AlertWarning("Please enter a URL string for the search engine query.");
            continue;
        }
        if (!strstr(szUrl, "%S") && !strstr(szUrl, "%s"))
            FAlertYesNo("The URL you entered is missing the %%S search term. OK to leave it missing?\n\nURL: %s", szUrl);
        return true;
    }
}

int32_t SearchEnginesProc(DlgRunState* prs, int msg, int key, intptr_t p1, intptr_t p2)
{
    WebSearchEngines::EngineList& list = *plistEditing;
    if (msg == dlgmRowCount && key == keyEngList)
        return static_cast<int32_t>(list.size());
    if (msg == dlgmRowText && key == keyEngList) {
        unsigned char* st = reinterpret_cast<unsigned char*>(p1);
        // Name and URL are parted by a tab. The pair can be longer than the 255 characters a row
        // can hold; the cut below then shortens only what is displayed, not the stored entry.
        char sz[600] = "";
        if (p2 >= 0 && p2 < static_cast<intptr_t>(list.size()))
            snprintf(sz, sizeof sz, "%s\t%s", list[p2].first.c_str(), list[p2].second.c_str());
        size_t cch = std::min<size_t>(strlen(sz), 255);
        st[0] = static_cast<unsigned char>(cch);
        memcpy(st + 1, sz, cch);
        return 1;
    }
    if (msg != dlgmCommand && msg != dlgmDoubleClick)
        return 0;
    // No selected row or an index past the end makes fRow false, and Edit and Delete then do
    // nothing. New and Use Defaults need no row.
    int row = static_cast<int>(DlgGetItemValue(prs, keyEngList));
    bool fRow = row >= 0 && row < static_cast<int>(list.size());
    if (key == keyEngNew) {
        char szName[256] = "", szUrl[256] = "";
        if (!FAskEngine("New Web Search Engine", szName, szUrl))
            return 1;
        int i = IEngineInList(list, szName);
        if (i >= 0) {
            if (!FAlertYesNo("The %s engine already exists in the list. Do you want to replace it?", szName))
                return 1;
            // The old entry goes before the new one is added, so a name stands in the list once.
            // The search by name after sorting is needed because the new entry, added at the end,
            // may now be anywhere.
            list.erase(list.begin() + i);
        }
        list.emplace_back(szName, szUrl);
        SortEngineList(&list);
        DlgRefillList(prs, keyEngList, IEngineInList(list, szName));
    } else if ((key == keyEngEdit || (msg == dlgmDoubleClick && key == keyEngList)) && fRow) {
        char szName[256], szUrl[256];
        snprintf(szName, sizeof szName, "%s", list[row].first.c_str());
        snprintf(szUrl, sizeof szUrl, "%s", list[row].second.c_str());
        if (!FAskEngine("Edit Web Search Engine", szName, szUrl))
            return 1;
        // The edited row is removed before the name is looked up; otherwise an unchanged name
        // would find the row itself. An entry found after that is another engine with the same
        // name, and the edited one takes its place.
        list.erase(list.begin() + row);
        int i = IEngineInList(list, szName);
        if (i >= 0)
            list.erase(list.begin() + i);
        list.emplace_back(szName, szUrl);
        SortEngineList(&list);
        DlgRefillList(prs, keyEngList, IEngineInList(list, szName));
    } else if (key == keyEngDelete && fRow) {
        list.erase(list.begin() + row);
        // Selects the row that moved up into the gap, or the new last one: deleting row 4 of five
        // gives min(4, 3) = 3. An emptied list gives -1, no row.
        DlgRefillList(prs, keyEngList, std::min(row, static_cast<int>(list.size()) - 1));
    } else if (key == keyEngDefaults) {
        if (!FAlertYesNo("Are you sure you want to reset all the Search Engines to defaults?"))
            return 1;
        // The built-in list without touching the stored one: Cancel must still discard it.
        WebSearchEngines::EngineList listKept = WebSearchEngines::CopyList();
        char szFavorite[256];
        WebSearchEngines::GetFavorite(szFavorite);
        // SetDefaults works on the stored list, so the defaults are made there, copied out, and
        // the kept list put back. The favorite is saved and restored as well, by name, and only
        // after its list is back in place.
        WebSearchEngines::SetDefaults();
        list = WebSearchEngines::CopyList();
        WebSearchEngines::ReplaceList(listKept);
        WebSearchEngines::SetFavorite(szFavorite);
        DlgRefillList(prs, keyEngList, 0);
    } else {
        return 0;
    }
    return 1;
}

int SearchEngines()
{
    static const DlgItem rgit[] = {
        {1, 2, 2, 72,
         "Use this to edit the Internet search engines used by the Search Web command. Each search engine has a "
         "URL specification that indicates the search text with %S.",
         ditLabel, 0, 0, 0, 0},
        {4, 2, 11, 56, nullptr, ditList, 0, keyEngList, 0, 0},
        {4, 60, 1, 14, "New...", ditButton, 0, keyEngNew, 0, 0},
        {6, 60, 1, 14, "Edit...", ditButton, 0, keyEngEdit, 0, 0},
        {8, 60, 1, 14, "Delete", ditButton, 0, keyEngDelete, 0, 0},
        {10, 60, 1, 14, "Use Defaults...", ditButton, 0, keyEngDefaults, 0, 0},
        {16, 34, 1, 12, "OK", ditButton, difDefault | difEnds | difReadBack, dlgKeyOk, 0, 0},
        {16, 48, 1, 12, "Cancel", ditButton, difEnds, dlgKeyCancel, 0, 0},
        {16, 62, 1, 12, "Help", ditButton, 0, dlgKeyHelp, 0, 0},
        {0, 0, 0, 0, nullptr, ditEnd, 0, 0, 0, 0},
    };
    static const DlgTable dt = {0, 0, 18, 76, "Search Engines", SearchEnginesProc, dlgfRowFirst, 0, rgit};
    WebSearchEngines::EngineList list = WebSearchEngines::CopyList();
    // The outer pointer is kept, so a run started inside another one gives the first its list
    // back. plistEditing points at a local variable and must be reset before this function
    // returns.
    WebSearchEngines::EngineList* plistOuter = plistEditing;
    plistEditing = &list;
    intptr_t values[] = {0};
    int key = DlgRun(&dt, 0, values);
    plistEditing = plistOuter;
    if (key != dlgKeyOk)
        return 2;
    // The stored list changes only here, after OK. Every edit before that was made on the copy, so
    // leaving early discards it.
    WebSearchEngines::ReplaceList(list);
    return 0;
}

}  // namespace

// Returns 0 for a command that is not one of these, which MoveCmd uses as its test. The two page
// commands become moves to the window's bottom and top, because MoveCmd has scrolled a page
// beforehand where needed.
int SelectMoveCommand(int icmd)
{
    switch (icmd) {
    case 145: return cmdCursorLeft;
    case 146: return cmdCursorRight;
    case 147: return cmdCursorUp;
    case 148: return cmdCursorDown;
    case 292: return cmdEndLine;
    case 313: return cmdWordLeft;
    case 314: return cmdWordRight;
    case 315: return cmdBeginLine;
    case cmdSelectPageDown: return cmdBottomOfWindow;
    case cmdSelectPageUp: return cmdTopOfWindow;
    }
    return 0;
}

int MoveCaretCmd(int icmd)
{
    Sw* psw = PswCurrent();
    if (!psw || !psw->pdoc)
        return 1;
    int r = RunMovement(psw, icmd);
    // The -1 for an unknown index means something only inside this file, so it becomes an ordinary
    // failure for outside callers.
    return r < 0 ? 1 : r;
}

int ScrollWindowCmd(Sw* psw, int icmd)
{
    if (!psw || !psw->pdoc)
        return 1;
    switch (icmd) {
    case cmdPageDown: {
        int32_t crow = CRowsFull(psw);
        // One row less than a page stays in view for orientation: 20 full rows scroll by 19. With
        // a single row the max still gives 1, so the command moves on.
        if (crow > 0)
            SwScrollLines(psw, std::max(1, crow - 1));
        return 0;
    }
    case cmdPageUp: {
        // Measured upward from the top line, because the lines above may have other heights than
        // those now shown. The result is negative, like dy.
        int32_t dy = -DyText(psw);
        int32_t dln = LinesForPixels(psw, psw->lnTop, &dy, nullptr);
        // A page keeps one line of overlap, except near the start: Page Up never stops short of the first line.
        if (dln < 0)
            SwScrollLines(psw, LnStepVisible(psw, psw->lnTop, dln) == 0 ? dln : std::min(-1, dln + 1));
        return 0;
    }
    case cmdScrollLineDown: SwScrollLines(psw, 1); return 0;
    case cmdScrollLineUp: SwScrollLines(psw, -1); return 0;
    case cmdHalfPageDown:
        // The count is fixed before the first scroll, since CRowsFull could give another number
        // once other rows are in view.
        for (int32_t i = 0, n = CRowsFull(psw) / 2; i < n; ++i)
            SwScrollLines(psw, 1);
        return 0;
    case cmdHalfPageUp: {
        int32_t dy = -DyText(psw) / 2;
        for (int32_t i = 0, n = -LinesForPixels(psw, psw->lnTop, &dy, nullptr); i < n; ++i)
            SwScrollLines(psw, -1);
        return 0;
    }
    case cmdScrollRight:
    case cmdScrollLeft: {
        HDC hdc = ::GetDC(nullptr);
        // A quarter of a logical inch, so the step looks alike at different screen scalings: 24
        // pixels at 96 dpi, 48 at 192.
        int dx = std::max(1, ::GetDeviceCaps(hdc, LOGPIXELSX) / 4);
        ::ReleaseDC(nullptr, hdc);
        SwScrollHLinked(psw, icmd == cmdScrollRight ? dx : -dx);
        return 0;
    }
    }
    return 1;
}

// The first highlight after the caret (or the last before it), wrapping; the highlights are made
// first when the window has none.
int StepReferenceHighlight(int icmd)
{
    Sw* psw = PswCurrent();
    // Tests the window itself, because MoveCmd calls this before its own check for a current
    // window.
    if (psw && psw->pdoc && CRefHilites(psw->prefHilite) == 0)
        FSwHighlightRefs(psw, 0);
    int c = psw && psw->pdoc ? CRefHilites(psw->prefHilite) : 0;
    if (c == 0) {
        BeepError();
        return 2;
    }
    // Line in the upper half and column in the lower, so one comparison orders positions by line
    // first. The cast to uint32_t keeps the column from spreading into the line's half.
    const int64_t posCaret = (int64_t{psw->sel.lnFirst} << 32) | uint32_t(psw->sel.ichFirst);
    auto pos = [&](int i) {
        const RefHilite* ph = PrefHiliteAt(psw->prefHilite, i);
        return (int64_t{ph->ln} << 32) | uint32_t(ph->ich);
    };
    int iTo = -1;
    if (icmd == cmdNextRefHighlight) {
        // Takes the first highlight past the caret, which is the nearest only if the highlights
        // are in document order. The strict comparison skips the one already selected, since its
        // start is the selection's start. With none left the search wraps to the other end.
        for (int i = 0; i < c && iTo < 0; ++i)
            if (pos(i) > posCaret)
                iTo = i;
        if (iTo < 0)
            iTo = 0;
    } else {
        for (int i = c - 1; i >= 0 && iTo < 0; --i)
            if (pos(i) < posCaret)
                iTo = i;
        if (iTo < 0)
            iTo = c - 1;
    }
    // Copied out of the list, so the calls below do not depend on the list staying as it is while
    // the selection changes.
    RefHilite h = *PrefHiliteAt(psw->prefHilite, iTo);
    SwSetSel(psw, h.ln, h.ich, h.ln, h.ich + h.cch);
    SwEnsurePosVisible(psw, h.ln, h.ich);
    return 0;
}

int32_t LnNextChange(Doc* pdoc, int32_t ln, int dir)
{
    if (!pdoc || pdoc->cln <= 0)
        return -1;
    const int32_t cln = pdoc->cln;
    int kind;
    ln = std::clamp(ln, 0, cln - 1);
    // Leaves the group of changed lines that ln stands in; without this the same line would be
    // returned again and again.
    while (ln >= 0 && ln < cln && KindOfLineChange(pdoc, ln, &kind))
        ln += dir;
    // Looks at each line at most once and wraps at both ends. With 10 lines and changes at 3, 4
    // and 8, going down from 3 passes 4 and finds 8; from 8 it wraps and finds 3. Going up from 8
    // finds 4, the last line of that group.
    for (int32_t c = 0; c < cln; ++c, ln += dir) {
        if (ln < 0)
            ln = cln - 1;
        else if (ln >= cln)
            ln = 0;
        if (KindOfLineChange(pdoc, ln, &kind))
            return ln;
    }
    return -1;
}

int MoveCmd(int icmd)
{
    switch (icmd) {
    case 480: case 481: case 702: case 703: case 704: case 706: case 806:
        return CmdNotAvailable(icmd);   // outlining comes with its own module
    // These commands come before the window test because they can do without one: Search Web
    // accepts a null window, the engine list needs none, and the highlight step checks for itself.
    case cmdSearchWeb: return SearchWeb(PswCurrent());
    case cmdSearchEngines: return SearchEngines();
    case cmdNextRefHighlight:
    case cmdPrevRefHighlight: return StepReferenceHighlight(icmd);
    }
    Sw* psw = PswCurrent();
    if (!psw || !psw->pdoc)
        return 1;
    switch (icmd) {
    case cmdPageDown: case cmdPageUp: case cmdScrollLineDown: case cmdScrollLineUp: case cmdHalfPageUp:
    case cmdHalfPageDown: case cmdScrollRight: case cmdScrollLeft:
        return ScrollWindowCmd(psw, icmd);
    case cmdNextChange: return GoToChange(psw, 1);
    case cmdPrevChange: return GoToChange(psw, -1);
    case cmdHighlightRefs:
        // A bare caret is widened to its word first, so the name to highlight is also selected.
        if (FSelEmpty(&psw->sel))
            WidenSel(psw, selmWords);
        SwHighlightRefsAtCaret(psw);
        return 0;
    }
    if (int icmdMove = SelectMoveCommand(icmd)) {
        // Select Page Down and Up first turn a page when the selection nears the window's edge.
        if (icmd == cmdSelectPageDown && psw->sel.lnLast >= LnLastFullRow(psw) - 3)
            ScrollWindowCmd(psw, cmdPageDown);
        else if (icmd == cmdSelectPageUp && psw->sel.lnFirst <= psw->lnTop + 3)
            ScrollWindowCmd(psw, cmdPageUp);
        // Switched on for this one move and then put back, so a Select command extends the
        // selection without leaving the user in extend mode.
        bool fExtend = FSelExtend();
        SetSelExtend(true);
        int r = RunMovement(psw, icmdMove);
        SetSelExtend(fExtend);
        return r;
    }
    // Each group is asked only while the ones before answered -1. An index that none of them knows
    // ends in CmdNotAvailable.
    int r = RunMovement(psw, icmd);
    if (r < 0)
        r = RunSelection(psw, icmd);
    if (r < 0)
        r = RunJump(psw, icmd);
    return r < 0 ? CmdNotAvailable(icmd) : r;
}


int JumpToSymbolNamed(const char* szName)
{
    if (!szName || !szName[0])
        return 1;
    Sw* psw = PswCurrent();
    TagRef ref;
    // The window only supplies the document the lookup starts from; without one the document is
    // null and the name is still looked up. An empty name was already turned away with 1.
    InitTagRefAllTypes(&ref, szName, 0, 0, psw ? psw->pdoc : nullptr, 0, -1);
    return LookupAndJump(&ref, nullptr, false);
}
