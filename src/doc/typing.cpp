// typing.cpp: the typing batch, character insertion with pairing, word wrap and smart braces,
// the editing keys and smart indentation of new lines.
#include "doc/typing.h"
#include "commands/cmdedit.h"
#include "display/stylesheet.h"
#include "display/swedit.h"
#include "doc/doc.h"
#include "doc/docedit.h"
#include "doc/docfetch.h"
#include "doc/doclines.h"
#include "doc/docsel.h"
#include "doc/paste.h"
#include "doc/sel.h"
#include "extras/snipfield.h"
#include "extras/templatemgr.h"
#include "lang/tlu.h"
#include "search/autocomp.h"
#include "symbols/sad.h"
#include "symbols/tag.h"
#include "symbols/ttm.h"
#include "toolbox/dlgalert.h"
#include "lang/langbase.h"
#include "lang/tokline.h"
#include "search/complete.h"
#include "shell/config.h"
#include "shell/dta.h"
#include "toolbox/erc.h"
#include "toolbox/heap.h"
#include "toolbox/sound.h"
#include "toolbox/stlmult.h"
#include "toolbox/strings.h"
#include "display/format.h"
#include <windows.h>
#include <algorithm>
#include <cstring>
#include <string>

namespace {

constexpr int ilangVB = 10;
constexpr int ilangHtml = 8;

// One batch of typing at a time. psw and pdoc are set together when a batch starts and cleared
// together when it is committed or dropped, so a null psw means the other batch fields are
// leftovers.
struct TypingState {
    Sw*      psw = nullptr;      // pending window, null when no batch is pending
    Doc*     pdoc = nullptr;
    // Edits are made in this buffer first. The document learns of them through Publish, so each
    // change needs a Publish before the line is flushed or looked up through the document.
    Sln      sln{};              // the caret line while pending
    DocTypeOptions dt{};         // options in effect when the batch started
    bool     fOvertype = false;
    // Where the typed text begins, noted after a selection was deleted. The commit measures the
    // text typed over a snippet variable from here.
    LnIch    posStart{};
    // The selected $name$ the batch replaced, with both dollar signs. It is empty when the batch
    // did not start on one.
    char     szSnippetVar[256] = {};
    uint32_t tickLast = 0;
    // While this is above 0, FFlushTyping returns at once and the batch stays pending.
    int      cHold = 0;
    // Above 0 while a batch is being started or committed; FNotInTypingFlush reports it.
    int      depthCommit = 0;
    wchar_t  wchHigh = 0;        // the first half of a surrogate pair, waiting for its second
    Sw*      pswHigh = nullptr;  // the window it was typed in (compared, never followed)
};

TypingState ts;
// A negative value means the built-in pauses of Bounce; 0 skips the pause.
int msBouncePause = -1;

bool FBlank(char ch) { return ch == ' ' || ch == '\t'; }

// On a blank line this is the whole length, so an index equal to cch tells callers there is no
// text.
int CchLeading(const Sln* psln)
{
    int cch = 0;
    while (cch < psln->cch && FBlank(psln->rgch[cch]))
        ++cch;
    return cch;
}

// Gives 0 for a blank line, so callers can compare the result with a character without a separate
// test.
char ChFirst(const Sln* psln)
{
    int i = CchLeading(psln);
    return i < psln->cch ? psln->rgch[i] : 0;
}

char ChLast(const Sln* psln)
{
    int i = psln->cch;
    while (i > 0 && FBlank(psln->rgch[i - 1]))
        --i;
    return i > 0 ? psln->rgch[i - 1] : 0;
}

// A tab moves on to the next multiple of cchTab: with width 4, "ab" and a tab end at column 4, and
// the character after it at 5. cchTab must be above 0, because it is a divisor.
int ColOfIch(const Sln* psln, int ich, int cchTab)
{
    int col = 0;
    for (int i = 0; i < ich && i < psln->cch; ++i)
        col = psln->rgch[i] == '\t' ? (col / cchTab + 1) * cchTab : col + 1;
    return col;
}

// Falls back to 4, so code that divides by the width does not meet 0.
int TabOf(const DocTypeOptions& dt) { return dt.TabWidth > 0 ? dt.TabWidth : 4; }

// Asks for the language at the position, not just the document's own, so callers pass the exact
// line and index they decide about.
int IlangAt(Doc* pdoc, int32_t ln, int ich) { return pdoc ? LangAtPos(pdoc->ilang, pdoc, ln, ich) : 0; }

// In these languages a wrapped "//" comment goes on with "// " on the new line.
bool FLangWrapsComments(int ilang)
{
    switch (ilang) {
    case 1: case 3: case 4: case 6: case 7: case 12: case 13: case 14: case 20: case 21: return true;
    default: return false;
    }
}

bool FMarkup(int ilang) { return ilang == ilangHtml || ilang == ilangXml; }

// l lies inside a quoted run of the line (single or double quotes; closed runs skipped).
bool FInQuote(const Sln* psln, int l)
{
    char q = 0;
    for (int i = 0; i < l && i < psln->cch; ++i) {
        char ch = psln->rgch[i];
        if (q) {
            // A backslash inside quotes skips the next character, so \" does not close the run.
            if (ch == '\\')
                ++i;
            else if (ch == q)
                q = 0;
        } else if (ch == '"' || ch == '\'') {
            q = ch;
        }
    }
    return q != 0;
}

// A "//" outside quotes before ich that the language reports as a comment.
bool FInLineComment(Doc* pdoc, int32_t ln, const Sln* psln, int ich)
{
    if (!FLangIsInComment(IlangAt(pdoc, ln, ich), pdoc, ln, ich))
        return false;
    // Each "//" is tested against the quotes before it, so the slashes in "a//b" do not count,
    // while a later pair outside the string does.
    for (int i = 0; i + 1 < ich && i + 1 < psln->cch; ++i)
        if (psln->rgch[i] == '/' && psln->rgch[i + 1] == '/' && !FInQuote(psln, i))
            return true;
    return false;
}

// The leading blanks of line ln as text, retabbed: spaces with fExpand, else tabs where whole
// tab cells are.
void IndentTextOf(Doc* pdoc, int32_t ln, const DocTypeOptions& dt, char* szOut)
{
    // szOut needs room for cchSlnMax characters and the terminator. With tab width 4, an
    // indentation of 10 columns becomes two tabs and two spaces, or ten spaces with ExpandTabs.
    Sln sln;
    DocFetchLine(pdoc, ln, &sln);
    int cch = CchLeading(&sln);
    int col = ColOfIch(&sln, cch, TabOf(dt));
    int i = 0;
    if (!dt.ExpandTabs)
        for (; col >= TabOf(dt) && i < cchSlnMax; col -= TabOf(dt))
            szOut[i++] = '\t';
    for (; col > 0 && i < cchSlnMax; --col)
        szOut[i++] = ' ';
    szOut[i] = 0;
}

// One indent unit at the end of an indentation text.
void AppendIndentUnit(char* szIndent, const DocTypeOptions& dt)
{
    int cch = static_cast<int>(strlen(szIndent));
    // Without room for a full unit the text is left as it was.
    if (cch + TabOf(dt) >= cchSlnMax)
        return;
    if (!dt.ExpandTabs) {
        szIndent[cch++] = '\t';
    } else {
        // Existing tabs are expanded first, so that the length equals the column and the remainder
        // below is right.
        ExpandTabsInSz(szIndent, TabOf(dt), cchSlnMax);
        cch = static_cast<int>(strlen(szIndent));
        // Fills up to the next tab stop: a length of 6 with width 4 adds 2 spaces, a length of 8
        // adds 4.
        int n = TabOf(dt) - cch % TabOf(dt);
        while (n-- > 0)
            szIndent[cch++] = ' ';
    }
    szIndent[cch] = 0;
}

// The first word of a line after its indentation.
void FirstWordOf(const Sln* psln, int ilang, char* szWord)
{
    // szWord must hold 256 bytes, since the word is cut at 255. A line that begins with another
    // kind of character, such as a brace, gives an empty word.
    int i = CchLeading(psln);
    int j = i;
    while (j < psln->cch && j - i < 255 &&
           (FLangIdentChar(ilang, psln->rgch[j]) || FIdentCharC(psln->rgch[j])))
        ++j;
    memcpy(szWord, psln->rgch + i, static_cast<size_t>(j - i));
    szWord[j - i] = 0;
}

// 0 when the line has no first word. FindIndentReferenceLine acts on the kinds 1 and 2.
int IndentKindOfLine(Doc* pdoc, int32_t ln, const Sln* psln)
{
    char szWord[256];
    int ilang = IlangAt(pdoc, ln, CchLeading(psln));
    FirstWordOf(psln, ilang, szWord);
    return szWord[0] ? LangIndentKindOfWord(ilang, szWord) : 0;
}

// A code line: stripped of comments and strings, not blank, not starting inside a comment.
bool FCodeLine(Doc* pdoc, int32_t ln, Sln* psln)
{
    // psln is overwritten even when the result is false, and it holds the stripped text, not the
    // document's.
    DocFetchLine(pdoc, ln, psln);
    StripCommentsAndStrings(psln);
    return !FSlnBlank(psln) && !FormatLineStartsInComment(pdoc, ln);
}

// Searches upward from the line above ln. On success psln holds the stripped text of the line
// found; -1 means there is no code above.
int32_t LnPrevCode(Doc* pdoc, int32_t ln, Sln* psln)
{
    for (int32_t l = ln - 1; l >= 0; --l)
        if (FCodeLine(pdoc, l, psln))
            return l;
    return -1;
}

// After a line above lnStart ended a statement or opened a block: the first code line between
// them, else lnStart unless it is blank or opens a brace, else the examined line.
int32_t LnBetween(Doc* pdoc, int32_t lnExamined, int32_t lnStart)
{
    Sln sln;
    for (int32_t l = lnExamined + 1; l < lnStart; ++l)
        if (FCodeLine(pdoc, l, &sln))
            return l;
    DocFetchLine(pdoc, lnStart, &sln);
    return FSlnBlank(&sln) || ChFirst(&sln) == '{' ? lnExamined : lnStart;
}

// ---- The batch ----

Sw* PswCur() { return PswCurrent(); }

// The batch goes on only while the caret stays on its line: a caret moved without a commit
// would otherwise have the buffer written over another line.
bool FBatchOnCurrent()
{
    Sw* psw = PswCur();
    // The order matters: psw is followed only after it was found equal to a non-null ts.psw, and
    // LnPending is compared only once the pending line is known to belong to this document.
    return ts.psw && psw == ts.psw && ts.pdoc == psw->pdoc && DocPending() == ts.pdoc && !psw->sel.fExtended &&
           psw->sel.lnFirst == LnPending();
}

int32_t LnCaret() { return ts.psw->sel.lnFirst; }
// Clamped to the buffer, so the index can be used on ts.sln directly.
int IchCaret() { return std::clamp(ts.psw->sel.ichFirst, 0, static_cast<int>(ts.sln.cch)); }

void SetCaret(int32_t ln, int ich) { SwSetSel(ts.psw, ln, ich, ln, ich); }

// The document works from what was last published, so line lookups made by the language and
// indentation helpers depend on this call.
void Publish() { DocPendingLineChanged(&ts.sln); }

// Pins line ln as the pending line again (after structural edits).
bool FRepin(int32_t ln)
{
    // On success the batch's buffer stands for line ln, so indices kept from the former line must
    // be worked out again by the caller.
    return FDocBeginPendingLine(ts.pdoc, ln, &ts.sln);
}

// A failed step: commit what exists; the keystroke did not type.
int FailTyping()
{
    // ts.psw is still set here, so the flush also closes the edit the batch opened.
    FFlushTyping(true);
    return 0;
}

void BeepKind(int kind) { BeepForAlert(kind); }

// Pairing: true when it handled the character at *pl.
bool FAutoPair(wchar_t wch, int* pl)
{
    // False leaves the character to the ordinary typing path. True means the buffer and *pl are
    // already as they should be, including the cases where just the caret moves.
    if (wch > 0x7F)
        return false;
    char ch = static_cast<char>(wch);
    Sln* psln = &ts.sln;
    int l = *pl;
    // 0 stands for the line's end here and for its start in chPrev, so the tests below need no
    // bounds checks.
    char chNext = l < psln->cch ? psln->rgch[l] : 0;
    char chPrev = l > 0 ? psln->rgch[l - 1] : 0;
    int ilang = IlangAt(ts.pdoc, LnCaret(), l);
    bool fMarkup = FMarkup(ilang);
    // A bracket typed directly in front of a word gets no partner: '(' before "foo" stays single,
    // while at the end of the line or before a blank, ')', ',' or ';' it becomes "()".
    bool fNextOk = chNext == 0 || FBlank(chNext) || chNext == ')' || chNext == ',' || chNext == ';';
    auto insertPair = [&](char chOpen, char chClose) {
        // With room for just one more character the pair is refused, and the typed one can still
        // go in alone.
        if (psln->cch + 2 > cchSlnMax)
            return false;
        char rg[2] = {chOpen, chClose};
        // Both characters go in at once and the caret ends between them: "f" with l = 1 becomes
        // "f()" with the caret at 2.
        SlnReplace(psln, l, 0, rg, 2);
        *pl = l + 1;
        return true;
    };
    // Leaves the text alone and moves past the character already there, so typing "f(" and then
    // ")" gives "f()" and not "f())".
    auto stepOver = [&] {
        *pl = l + 1;
        return true;
    };
    switch (ch) {
    case ')':
    case ']':
        return chNext == ch ? stepOver() : false;
    case '>':
        return fMarkup && chNext == '>' ? stepOver() : false;
    case '(':
        if (FInQuote(psln, l) || !fNextOk)
            return false;
        return insertPair('(', ')');
    case '[':
        // Unlike '(', this pairs whatever the next character is.
        return FInQuote(psln, l) ? false : insertPair('[', ']');
    case '"':
        // A quote after a backslash is an escaped one and is typed alone.
        if (chPrev == '\\')
            return false;
        if (chNext == '"')
            return stepOver();
        // In ilangVB neither the quotes before the caret nor the next character are looked at.
        if (ilang == ilangVB || (!FInQuote(psln, l) && fNextOk))
            return insertPair('"', '"');
        return false;
    case '\'':
        if (ilang == ilangVB || chPrev == '\\')
            return false;
        // Keeps a quote between digits single, so 1'000 comes out as typed.
        if ((ilang == 1 || ilang == 3) && chPrev >= '0' && chPrev <= '9')
            return false;
        if (chNext == '\'')
            return stepOver();
        // OR with 0x20 folds capitals to small letters, so one range covers both. A quote after a
        // letter is taken as an apostrophe, as in don't, and gets no partner.
        if (((chPrev | 0x20) >= 'a' && (chPrev | 0x20) <= 'z') || FInQuote(psln, l))
            return false;
        return insertPair('\'', '\'');
    case '<':
        if (!fMarkup || chNext == '>')
            return false;
        return insertPair('<', '>');
    case '/': {
        if (!fMarkup || FInQuote(psln, l))
            return false;
        // Closes a tag before its '>': in "<br>" with l = 3 the text becomes "<br/>" and the caret
        // goes to 5, past the '>'. Right after '<' this is skipped, so that "</" can be typed
        // inside "<>".
        if (chNext == '>' && chPrev != '<') {
            if (psln->cch + 1 > cchSlnMax)
                return false;
            SlnInsertCh(psln, l, '/');
            *pl = l + 2;
            return true;
        }
        // An existing "/>" is stepped over as one unit.
        if (chNext == '/' && l + 1 < psln->cch && psln->rgch[l + 1] == '>') {
            *pl = l + 2;
            return true;
        }
        return false;
    }
    default:
        return false;
    }
}

// Word wrap before typing at l; the batch moves to the new line when it wraps.
bool FWordWrap(int* pl)
{
    // True also means that no wrap was needed; false is kept for a document step that failed.
    // After a wrap, *pl and the caret's line are new, so the caller must read both again.
    const DocTypeOptions& dt = ts.dt;
    int l = *pl;
    if (!dt.WordWrap || l <= 0)
        return true;
    // Column and margin are taken in the same unit: pixels from the text's left edge in pixel
    // layout, else character columns.
    int col = dt.fPixelLayout && ts.psw->dxChar > 0 ? SwXOfIch(ts.psw, LnCaret(), l) - ts.psw->xText
                                                     : ColOfIch(&ts.sln, l, TabOf(dt));
    int colMargin = dt.fPixelLayout && ts.psw->dxChar > 0 ? dt.MarginWidth * ts.psw->dxChar : dt.MarginWidth;
    if (col < colMargin)
        return true;
    int w = IchWrapPoint(&ts.sln, l);
    // A cut at either end of the line would move everything or nothing, so the line is left to
    // grow past the margin.
    if (w <= 0 || w >= ts.sln.cch)
        return true;
    Doc* pdoc = ts.pdoc;
    int32_t ln = LnCaret();
    // Decided while the line is still whole; once it is cut at w, the buffer no longer holds the
    // text being asked about.
    bool fComment = FLangWrapsComments(IlangAt(pdoc, ln, w)) && FInLineComment(pdoc, ln, &ts.sln, w);
    // The tail is built from this copy, because the buffer is cut to the first part before that.
    Sln slnOld = ts.sln;
    SetSlnCch(&ts.sln, w);
    Publish();
    // The shortened first part must be in the document before the tail is inserted below it.
    if (!FDocFlushPendingLine())
        return false;
    Sln slnNew;
    int cchIndent = 0;
    BuildSplitTail(pdoc, &slnOld, w, true, &slnNew, &cchIndent);
    int ichFrom = w;
    // Blanks at the cut are not counted as moved text when the new line is indented.
    if (cchIndent > 0 || dt.AutoIndentMode != 0)
        while (ichFrom < slnOld.cch && FBlank(slnOld.rgch[ichFrom]))
            ++ichFrom;
    // The caret keeps its distance from the moved text: with l = 14, the tail starting at 10 and
    // an indent of 4, it lands at 8. A caret inside the skipped blanks goes to the start of the
    // text.
    int ichCaret = cchIndent + std::max(0, l - ichFrom);
    // The comment mark goes after the indentation, and the caret moves by its three characters,
    // only if it could be inserted.
    if (fComment && CchInsertSzInSln(&slnNew, cchIndent, "// ") > 0)
        ichCaret += 3;
    if (!FDocInsertSplitTail(pdoc, ln, &slnNew) || !FRepin(ln + 1))
        return false;
    SetCaret(ln + 1, ichCaret);
    SwUpdate(ts.psw);
    *pl = ichCaret;
    return true;
}

// '{' and '}' typed on a blank line with smart indentation. True when handled.
bool FSmartBrace(char ch, int* pl)
{
    const DocTypeOptions& dt = ts.dt;
    int32_t ln = LnCaret();
    // Anything but a lone brace on a blank line returns false and is typed in the ordinary way.
    if ((ch != '{' && ch != '}') || dt.AutoIndentMode != 2 || !FSlnBlank(&ts.sln) ||
        !FLangSmartIndent(IlangAt(ts.pdoc, ln, *pl)))
        return false;
    if (ts.sln.cch + 1 > cchSlnMax)
        return false;
    int l = *pl;
    if (ch == '}') {
        // The closing brace is put in and published before the search, because the reference line
        // is found by matching the '}' that ends this very line.
        SlnInsertCh(&ts.sln, l, '}');
        Publish();
    }
    int32_t lnRef = FindIndentReferenceLine(ts.pdoc, ln);
    if (lnRef < 0) {
        // The '}' is in the buffer already, so it must be reported as handled or it would be typed
        // a second time.
        if (ch == '}') {
            *pl = l + 1;
            return true;
        }
        return false;
    }
    if (lnRef == ln && ch == '}') {
        // No opening brace to line up with: the brace stays as typed.
        *pl = l + 1;
        return true;
    }
    char szIndent[cbSlnText];
    // The brace takes the reference line's indentation, with one more unit when the option for
    // that brace asks for it.
    IndentTextOf(ts.pdoc, lnRef, dt, szIndent);
    if ((ch == '{' && dt.IndentOpenBrace) || (ch == '}' && dt.IndentCloseBrace))
        AppendIndentUnit(szIndent, dt);
    if (ch == '}') {
        // The line is its indentation and the brace.
        int cchIndent = static_cast<int>(strlen(szIndent));
        // The old blanks are dropped, so the line holds nothing but the new indentation and the
        // brace: with a reference indented by 4 spaces it becomes "    }" with the caret at 5.
        SetSlnCch(&ts.sln, 0);
        CchInsertSzInSln(&ts.sln, 0, szIndent);
        SlnInsertCh(&ts.sln, cchIndent, '}');
        *pl = cchIndent + 1;
        return true;
    }
    int cchIndent = static_cast<int>(strlen(szIndent));
    SetSlnCch(&ts.sln, 0);
    CchInsertSzInSln(&ts.sln, 0, szIndent);
    if (ts.sln.cch + 1 > cchSlnMax)
        return false;
    SlnInsertCh(&ts.sln, cchIndent, '{');
    *pl = cchIndent + 1;
    return true;
}

// Shows the partner of a closing bracket for a moment by selecting it, then puts the caret and the
// top line back. The caller has published the line and set the caret behind the bracket by then,
// and the search depends on both.
void Bounce(char ch)
{
    int ilang = IlangAt(ts.pdoc, LnCaret(), 0);
    if (!(ch == ')' || ch == ']' || ch == '}' || (ch == '>' && ilang == ilangHtml)) || !EditOpts().BounceParens)
        return;
    Sw* psw = ts.psw;
    int32_t ln = LnCaret();
    int l = IchCaret();
    if (l <= 0)
        return;
    // The style is taken at the bracket just typed, so one in a comment is not matched.
    int isty = SwStyleAt(psw, ln, l - 1);
    if (FCommentStyle(isty) || isty == 5)
        return;
    // Held until the caret is back, so the lookup makes no sound; each path from here must reach
    // ResumeBeeps.
    SuspendBeeps();
    // The match is looked up from the caret, so the caret is first put on the bracket.
    SetCaret(ln, l - 1);
    if (SelectMatchingAtCaret() == 0) {
        // Worked out before scrolling, which would make the partner visible. It also picks the
        // longer pause of 500 ms over 333.
        bool fOffScreen = psw->sel.lnFirst < psw->lnTop || psw->sel.lnFirst > SwBottomLine(psw);
        int32_t lnTopWas = psw->lnTop;
        if (fOffScreen)
            SwScrollToLine(psw, psw->sel.lnFirst, false);
        // Draws the selection before the thread sleeps; without this the pause would pass with
        // nothing to see.
        SwUpdate(psw);
        int ms = msBouncePause >= 0 ? msBouncePause : fOffScreen ? 500 : 333;
        if (ms > 0)
            Sleep(static_cast<DWORD>(ms));
        psw->lnTop = lnTopWas;
    }
    SetCaret(ln, l);
    ResumeBeeps();
}

// After a snippet insertion Tab steps to the next placeholder after the caret on its line;
// with none left there the window leaves that mode. True when it acted.
bool FSnippetTab(Sw* psw)
{
    if (!FSwInSnippetMode(psw) || !psw->pdoc || psw->sel.lnFirst != psw->sel.lnLast)
        return false;
    // The batch belongs to the caret's place, so it is committed before the selection moves.
    CommitTyping();
    Car car;
    int32_t ln = psw->sel.lnFirst;
    // With a selection the search starts at its end, so the placeholder selected now is passed
    // over.
    if (!SnippetFieldAt(psw->pdoc, ln, psw->sel.fExtended ? psw->sel.ichLim : psw->sel.ichFirst, &car)) {
        // The mode ends but the key is not used up: TypeChar goes on to the other meanings of Tab.
        psw->grf &= ~fSwSnippetFields;
        return false;
    }
    SwSetSel(psw, car.lnFirst, car.ichFirst, car.lnLast, car.ichLim);
    psw->grf |= fSwPlaceholderSel;
    return true;
}

// The smart Tab. True when it acted.
bool FSmartTab(Sw* psw)
{
    if (!EditOpts().UseSmartTab || !psw->pdoc)
        return false;
    Doc* pdoc = psw->pdoc;
    int32_t ln = psw->sel.lnFirst;
    if (!FLangAllowSmartTab(IlangAt(pdoc, ln, psw->sel.ichFirst)))
        return false;
    // A selection over several lines or of whole lines is left to the indent step.
    if (psw->sel.fExtended && (psw->sel.lnFirst != psw->sel.lnLast || FSelIsLineBlock(&psw->sel)))
        return false;
    if (ln < 0 || ln >= pdoc->cln)
        return false;
    Sln sln;
    DocFetchLine(pdoc, ln, &sln);
    int ich = std::clamp(psw->sel.ichLim, 0, static_cast<int>(sln.cch));
    int iAfter = IchSkipBlanks(sln.rgch, ich);
    bool fBeforeComment = iAfter + 1 < sln.cch && sln.rgch[iAfter] == '/' && sln.rgch[iAfter + 1] == '/';
    // With no code after the caret, Tab can just go back to the first snippet field, searched from
    // the start of the line.
    if (iAfter >= sln.cch || fBeforeComment) {
        Car car;
        if (FSwInSnippetMode(psw) && SnippetFieldAt(pdoc, ln, 0, &car)) {
            CommitTyping();
            SwSetSel(psw, car.lnFirst, car.ichFirst, car.lnLast, car.ichLim);
            return true;
        }
        return false;
    }
    if (ChFirst(&sln) == '#' || FLangIsInComment(IlangAt(pdoc, ln, ich), pdoc, ln, ich))
        return false;
    // Inside a parenthesised argument list: an open '(' before the caret on the line.
    int depth = 0;
    bool fInArgs = false;
    // Scans backward and lets each ')' cancel one '('. In "f(a(b), " the inner pair cancels out
    // and the '(' after f is found at depth 0. Just this line is searched, so an argument list
    // opened further up does not count.
    for (int i = ich - 1; i >= 0; --i) {
        if (sln.rgch[i] == ')')
            ++depth;
        else if (sln.rgch[i] == '(' && depth-- == 0) {
            fInArgs = true;
            break;
        }
    }
    if (!fInArgs)
        return false;
    // The rest of the word under the caret is skipped, so the decision rests on the character that
    // follows it.
    int i = ich;
    while (i < sln.cch && (FIdentCharC(sln.rgch[i]) || FLangIdentChar(IlangAt(pdoc, ln, i), sln.rgch[i])))
        ++i;
    i = IchSkipBlanks(sln.rgch, i);
    if (i >= sln.cch)
        return false;
    // Committed only now that Tab is certain to act; the earlier returns leave the batch running.
    CommitTyping();
    char ch = sln.rgch[i];
    // Selects the next argument: in "f(a, b)" with the caret at 2 the comma is found at 3, iFrom
    // becomes 5 and iTo 6, so "b" is selected. An empty argument gives a bare caret.
    if (ch == '(' || ch == ',') {
        int iFrom = IchSkipBlanks(sln.rgch, i + 1);
        int iTo = iFrom;
        // d counts brackets opened inside the argument, so the comma in "g(x, y)" does not end it.
        for (int d = 0; iTo < sln.cch; ++iTo) {
            char c = sln.rgch[iTo];
            if (c == '(')
                ++d;
            else if ((c == ')' || c == ',') && d == 0)
                break;
            else if (c == ')')
                --d;
        }
        while (iTo > iFrom && FBlank(sln.rgch[iTo - 1]))
            --iTo;
        SwSetSel(psw, ln, iFrom, ln, iTo);
    } else if (ch == ')') {
        // Leaves the argument list by stepping past its closing bracket.
        SwSetSel(psw, ln, i + 1, ln, i + 1);
    } else if (ch == ';') {
        SwSetSel(psw, ln, i, ln, i);
    } else {
        int iTo = IchTokenEnd(pdoc, ln, i);
        SwSetSel(psw, ln, i, ln, iTo);
    }
    return true;
}

// True when Tab was spent on indenting; on false the caller types a tab character.
bool FIndentRightForTab(Sw* psw)
{
    Doc* pdoc = psw->pdoc;
    Sel* psel = &psw->sel;
    bool fIndent = false;
    // With this option a line that is not empty is indented wherever the caret stands, selection
    // or not.
    if (EditOpts().TabIndentsLine) {
        fIndent = psel->lnFirst >= 0 && psel->lnFirst < pdoc->cln && CchLineOfDoc(pdoc, psel->lnFirst) > 0;
    } else if (psel->fExtended) {
        // Part of one line is not indented. Unless Tab may replace it, the selection shrinks to
        // its start, so the tab typed next does not delete it.
        if (FSelInOneLine(psel) && !FSelIsLineBlock(psel)) {
            if (!EditOpts().TabReplacesSelection)
                SwSetSel(psw, psel->lnFirst, psel->ichFirst, psel->lnFirst, psel->ichFirst);
            return false;
        }
        fIndent = true;
    }
    if (!fIndent)
        return false;
    CommitTyping();
    IndentSelLines(psw, true);
    return true;
}

// A character outside the 16-bit range, as its four UTF-8 bytes at l (overtype: in place of the
// character there). The bytes typed, 0 when the line has no room.
int CchTypeSupplementary(Sln* psln, int l, uint32_t cp, bool fOvertype)
{
    // The lead byte holds the top three bits and each later byte six: 0x1F600 becomes F0 9F 98 80.
    char sz[5] = {static_cast<char>(0xF0 | (cp >> 18)), static_cast<char>(0x80 | ((cp >> 12) & 0x3F)),
                  static_cast<char>(0x80 | ((cp >> 6) & 0x3F)), static_cast<char>(0x80 | (cp & 0x3F)), 0};
    int cbOld = fOvertype && l < psln->cch ? CbUtf8CharMax(psln->rgch + l, psln->cch - l) : 0;
    // The bytes about to be overwritten count as free room, and the check comes before anything is
    // deleted, so a refusal leaves the line intact.
    if (psln->cch - cbOld + 4 > cchSlnMax)
        return 0;
    DeleteFromSln(psln, l, cbOld);
    return CchInsertSzInSln(psln, l, sz);
}

// cp: the character, beyond 0xFFFF for a completed surrogate pair (wch is then its second half).
int TypeCharCore(wchar_t wch, uint32_t cp)
{
    int l = IchCaret();
    // Wrapping comes first because it can change both the line and l; ln is read only after it.
    if (!FWordWrap(&l))
        return FailTyping();
    int32_t ln = LnCaret();
    if (ts.sln.cch >= cchSlnMax) {
        BeepKind(5);
        return 0;
    }
    const DocTypeOptions& dt = ts.dt;
    bool fDone = false;
    // Spaces fill up to the next tab stop: at column 6 with width 4, n is 2. In pixel layout a
    // real tab goes in instead.
    if (wch == '\t' && dt.ExpandTabs && !dt.fPixelLayout) {
        int n = TabOf(dt) - ColOfIch(&ts.sln, l, TabOf(dt)) % TabOf(dt);
        // Limited to the room left on the line; in overtype the characters being replaced add to
        // that room.
        n = std::min(n, cchSlnMax - ts.sln.cch + (ts.fOvertype ? std::min(n, ts.sln.cch - l) : 0));
        if (ts.fOvertype)
            DeleteFromSln(&ts.sln, l, std::min(n, ts.sln.cch - l));
        SlnInsertRepeated(&ts.sln, l, ' ', n);
        l += n;
        fDone = true;
    } else if (wch < 0x80 && FSmartBrace(static_cast<char>(wch), &l)) {
        fDone = true;
    } else if (cp <= 0xFFFF && dt.AutoInsertPairs && FAutoPair(wch, &l)) {
        fDone = true;
    }
    if (!fDone) {
        int cb = cp > 0xFFFF ? CchTypeSupplementary(&ts.sln, l, cp, ts.fOvertype)
                 : ts.fOvertype && l < ts.sln.cch ? CchReplaceUtf8Char(&ts.sln, l, wch)
                                                  : CchInsertUtf8Char(&ts.sln, l, wch);
        // No room for the character's bytes: nothing is published and the caret stays.
        if (cb <= 0) {
            BeepKind(5);
            return 0;
        }
        l += cb;
    }
    // The order counts: the document gets the new text first, then the caret is set and the window
    // drawn, and Bounce comes last because it moves the caret for a while and relies on the line
    // as published.
    Publish();
    SetCaret(ln, l);
    SwUpdate(ts.psw);
    SwShowCaretAt(ts.psw, ln, l);
    if (wch < 0x80)
        Bounce(static_cast<char>(wch));
    // The recorder takes 16-bit units, so the first half is worked out again: 0x1F600 less 0x10000
    // is 0xF600, shifted right by 10 it is 0x3D, which gives 0xD83D. wch then supplies the second
    // half.
    if (cp > 0xFFFF) {
        wchar_t wchFirst = static_cast<wchar_t>(0xD800 + ((cp - 0x10000) >> 10));
        CmdRecAddChar(wchFirst);
        if (FRecordingCmds())
            CmdRecAddTypingChar(wchFirst);
    }
    CmdRecAddChar(wch);
    if (FRecordingCmds() && wch != '\t')
        CmdRecAddTypingChar(wch);
    return 1;
}

int Backspace()
{
    Doc* pdoc = ts.pdoc;
    int32_t ln = LnCaret();
    int i = IchCaret();
    if (i == 0) {
        if (ln == 0) {
            BeepError();
            return 0;
        }
        int cchPrev = CchLineOfDoc(pdoc, ln - 1);
        // Refused before anything changes when the joined text would reach the line limit.
        if (cchPrev + ts.sln.cch >= cchSlnMax) {
            BeepKind(5);
            return 0;
        }
        // The joined tail comes from this copy. The flush ends the pending state first, and the
        // line above is pinned only after the join has removed this one.
        Sln sln = ts.sln;
        if (!FDocFlushPendingLine() || !FDocJoinLines(pdoc, ln - 1, &sln, false) || !FRepin(ln - 1))
            return FailTyping();
        SetCaret(ln - 1, cchPrev);
        return 1;
    }
    Sln* psln = &ts.sln;
    // For a two-byte character the second byte goes here and the lead byte through the deletion
    // below, so one key press removes both.
    if (i >= 2 && FSwLeadByteAt(ts.psw, ln, i - 2, static_cast<unsigned char>(psln->rgch[i - 2]))) {
        DeleteFromSln(psln, i - 1, 1);
        --i;
    }
    // Between an empty pair, as in "f(|)", the closing half goes here and the opening half below,
    // undoing in one step what pairing put in.
    if (ts.dt.AutoInsertPairs && i < psln->cch) {
        char a = psln->rgch[i - 1], b = psln->rgch[i];
        bool fPair = (a == '(' && b == ')') || (a == '[' && b == ']') || (a == '"' && b == '"') ||
                     (a == '\'' && b == '\'') || (a == '<' && b == '>' && FMarkup(IlangAt(pdoc, ln, i)));
        if (fPair)
            DeleteFromSln(psln, i, 1);
    }
    int iStart = IchPrevUtf8(psln->rgch, i);
    DeleteFromSln(psln, iStart, i - iStart);
    Publish();
    SetCaret(ln, iStart);
    return 1;
}

int DeleteChar()
{
    Doc* pdoc = ts.pdoc;
    int32_t ln = LnCaret();
    int i = IchCaret();
    Sln* psln = &ts.sln;
    if (i >= psln->cch) {
        if (ln + 1 >= pdoc->cln) {
            BeepKind(5);
            return 0;
        }
        Sln slnNext;
        // The line below is read before the structural edit that merges it into this one.
        DocFetchLine(pdoc, ln + 1, &slnNext);
        if (psln->cch + slnNext.cch >= cchSlnMax) {
            BeepKind(5);
            return 0;
        }
        if (!FDocFlushPendingLine() || !FDocJoinLines(pdoc, ln, &slnNext, false) || !FRepin(ln))
            return FailTyping();
        SetCaret(ln, i);
        return 1;
    }
    // Two bytes after a lead byte, else the whole UTF-8 character; the deletion is then held to
    // what the line has left.
    int cb = FSwLeadByteAt(ts.psw, ln, i, static_cast<unsigned char>(psln->rgch[i])) ? 2
                                                                                       : IchNextUtf8(psln->rgch, i, psln->cch) - i;
    DeleteFromSln(psln, i, std::min(cb, psln->cch - i));
    Publish();
    SetCaret(ln, i);
    return 1;
}

int Enter(bool fWasPending)
{
    Doc* pdoc = ts.pdoc;
    if (FCompletionListVisible()) {
        CompletionAccept();
        return 1;
    }
    int32_t ln = LnCaret();
    // Here Enter only moves to the start of the next line and inserts nothing; on the last line it
    // goes to that line's start.
    if (!ts.dt.EnterKeyIsEOL) {
        int32_t lnNext = std::min(ln + 1, pdoc->cln - 1);
        CommitTyping();
        CurSwSetCaret(lnNext, 0);
        return 1;
    }
    if (fWasPending && pdoc->ilang != 0) {
        // Each line of a language document gets its own undo step.
        if (!FDocFlushPendingLine())
            return FailTyping();
        // A step that failed was rolled back: the buffer no longer matches the document.
        if (!FDocEndEdit(pdoc) || !FDocBeginEdit(pdoc)) {
            // The batch is dropped without a flush, which would write the stale buffer.
            ts.psw = nullptr;
            ts.pdoc = nullptr;
            CmdRecEndTyping();
            return 0;
        }
        if (!FRepin(ln))
            return FailTyping();
    }
    int i = IchCaret();
    if (i > 0) {
        Sln slnNew;
        int ichCaret = 0;
        // Cuts ts.sln to the part before the caret and builds the tail, so the cut line must be
        // published before the tail goes in below it.
        SplitLineWithIndent(pdoc, ln, &ts.sln, &slnNew, i, true, &ichCaret);
        Publish();
        if (!FDocInsertSplitTail(pdoc, ln, &slnNew) || !FRepin(ln + 1))
            return FailTyping();
        SetCaret(ln + 1, ichCaret);
    } else {
        // At column 0 an empty line goes in above, and the text moves down with its indentation as
        // it was.
        Sln slnEmpty;
        SetSlnCch(&slnEmpty, 0);
        if (!FDocInsertLineAt(pdoc, ln, &slnEmpty))
            return FailTyping();
        SetCaret(ln + 1, 0);
    }
    SwScrollToLine(ts.psw, LnCaret(), false);
    return 1;
}

}  // namespace

// ---- Batch ----

bool FTypingPending() { return ts.psw != nullptr; }
Sw*  PswTyping() { return ts.psw; }
bool FOvertypeMode() { return ts.fOvertype; }
void TypingTouch() { ts.tickLast = GetTickCount(); }
uint32_t TickLastTyping() { return ts.tickLast; }
void HoldTypingFlush() { ++ts.cHold; }
// Stops at 0, so an extra release does not cancel a later hold.
void ReleaseTypingFlush() { ts.cHold = std::max(0, ts.cHold - 1); }
bool FNotInTypingFlush() { return ts.depthCommit == 0; }
void SetBouncePauseForTest(int ms) { msBouncePause = ms; }

// Drops the batch without writing anything to the document.
void TypingForgetDoc(Doc* pdoc)
{
    if (pdoc && ts.pdoc == pdoc) {
        ts.psw = nullptr;
        ts.pdoc = nullptr;
        ts.szSnippetVar[0] = 0;
    }
}

void SetTypingMode(bool fOvertype)
{
    // A batch runs in one mode from start to end, so the pending one is finished first.
    CommitTyping();
    ts.fOvertype = fOvertype;
}

// Returns 1 also when nothing is pending or the flush is held, so 1 does not prove that the batch
// has ended. With fEndEdit false the line is written but the document's edit stays open.
int FFlushTyping(bool fEndEdit)
{
    if (ts.cHold > 0)
        return 1;
    if (!ts.psw)
        return 1;
    Doc* pdoc = ts.pdoc;
    ++ts.depthCommit;
    // Cleared before any document call, so a commit asked for from inside those calls finds no
    // batch and returns.
    ts.psw = nullptr;
    ts.pdoc = nullptr;
    int r = 1;
    if (DocPending() == pdoc && !FDocFlushPendingLine())
        r = 0;
    // FDocEndEdit stands first in the expression so that the edit is closed even when the flush
    // failed.
    if (fEndEdit && pdoc && pdoc->editDepth > 0)
        r = FDocEndEdit(pdoc) && r;
    CmdRecFlushTyping();
    CmdRecEndTyping();
    if (ts.szSnippetVar[0] && pdoc && r) {
        // The text typed over the variable replaces it everywhere.
        Sw* psw = PswCurrent();
        // Trusted only while the caret is still on the starting line and past the starting point,
        // since the typed text is taken as all that lies between the two.
        if (psw && psw->pdoc == pdoc && psw->sel.lnFirst == ts.posStart.ln && psw->sel.ichFirst > ts.posStart.ich) {
            Sln sln;
            DocFetchLine(pdoc, ts.posStart.ln, &sln);
            // With the batch started at index 4 and the caret now at 7, the three characters from
            // 4 on replace the variable.
            int cch = std::min<int>(psw->sel.ichFirst, sln.cch) - ts.posStart.ich;
            char szNew[cbSlnText];
            memcpy(szNew, sln.rgch + ts.posStart.ich, static_cast<size_t>(std::max(cch, 0)));
            szNew[std::max(cch, 0)] = 0;
            DocTypeOptions dt;
            DocTypeOptionsOfDoc(pdoc, &dt);
            if (dt.AllowSnippets && szNew[0])
                ReplaceAllInDoc(pdoc, ts.szSnippetVar, szNew);
        }
    }
    ts.szSnippetVar[0] = 0;
    --ts.depthCommit;
    return r;
}

// Typing needs a line to pin, so an empty document gets one blank line; only a null document or a
// failed insertion gives false.
bool FEnsureLine(Doc* pdoc)
{
    if (!pdoc || pdoc->cln > 0)
        return pdoc != nullptr;
    Sln sln;
    SetSlnCch(&sln, 0);
    return FDocInsertLineAt(pdoc, 0, &sln);
}

int FStartTypingBatch()
{
    Sw* psw = PswCur();
    if (!psw || !psw->pdoc || AppRunState() != appRunNormal)
        return 0;
    if (!FSwCanEditLine(psw, psw->sel.lnFirst)) {
        BeepError();
        return 0;
    }
    // Raised over the commit of the former batch and the whole preparation; each return from here
    // on must lower it again.
    ++ts.depthCommit;
    CommitTyping();
    Doc* pdoc = psw->pdoc;
    if (!FDocBeginEdit(pdoc)) {
        --ts.depthCommit;
        return 0;
    }
    ts.psw = psw;
    ts.pdoc = pdoc;
    ts.szSnippetVar[0] = 0;
    psw->sel.doc = pdoc;
    // Taken once, so the whole batch works with the same options.
    SelDocTypeOptions(&psw->sel, &ts.dt);
    SwEndTypingState(psw, 0);
    bool fOk = FEnsureLine(pdoc);
    Sel* psel = &psw->sel;
    if (fOk && psel->fExtended) {
        // For a rectangular selection the first index is worked out from its left edge on the
        // first line, since that is where typing goes on.
        if (psel->flags & fSelRect) {
            int ich = psel->sw ? SwIchFromX(psel->sw, psel->lnFirst, psel->xLeft) : psel->ichFirst;
            psel->ichFirst = ich;
        }
        // The variable's name is copied before the deletion below removes it. Both dollar signs
        // must be there and the length must fit the 256-byte buffer with its terminator.
        if (FSelIsOneToken(psel)) {
            Sln sln;
            DocFetchLine(pdoc, psel->lnFirst, &sln);
            int cch = psel->ichLim - psel->ichFirst;
            if (cch >= 2 && cch < 256 && sln.rgch[psel->ichFirst] == '$' && sln.rgch[psel->ichLim - 1] == '$') {
                memcpy(ts.szSnippetVar, sln.rgch + psel->ichFirst, static_cast<size_t>(cch));
                ts.szSnippetVar[cch] = 0;
            }
        }
        fOk = SelDeleteText(psel) != 0;
        psel->flags &= ~fSelRect;
        // Overtype replaces the character at the caret. The space gives the first typed character
        // something to replace, so the text after the deleted selection stays whole.
        if (fOk && ts.fOvertype) {
            int32_t ln = psel->lnFirst;
            int ich = psel->ichFirst;
            fOk = FPasteSzAtSel(psel, " ");
            SwSetSel(psw, ln, ich, ln, ich);
        }
    }
    // The caret may stand below the last line; a blank line is added there to type on.
    if (fOk && psel->lnFirst >= pdoc->cln) {
        Sln sln;
        SetSlnCch(&sln, 0);
        fOk = FDocInsertLineAt(pdoc, pdoc->cln, &sln);
        SwSetSel(psw, pdoc->cln - 1, 0, pdoc->cln - 1, 0);
    }
    if (fOk && (psel->flags & fSelIndentedLine)) {
        // Cleared first, so the indented line is inserted once and not for each later batch.
        psel->flags &= ~fSelIndentedLine;
        fOk = FInsertIndentedLine(pdoc, psel->lnFirst, psel->lnFirst) != 0;
    }
    if (fOk) {
        int32_t ln = std::clamp(psel->lnFirst, 0, pdoc->cln - 1);
        SwScrollToLine(psw, ln, false);
        CmdRecBeginTyping(cmdTyping);
        ts.posStart = LnIch{ln, psel->ichFirst};
        // Pinned last: the steps above add and remove lines, and the buffer must match the final
        // one. The caret is then held to that line's length.
        fOk = FRepin(ln);
        if (fOk)
            SwSetSel(psw, ln, std::min<int>(psel->ichFirst, ts.sln.cch), ln, std::min<int>(psel->ichFirst, ts.sln.cch));
    }
    --ts.depthCommit;
    if (!fOk) {
        // ts.psw is already set, so this closes the edit opened above and clears the half-started
        // batch.
        FFlushTyping(true);
        return 0;
    }
    return 1;
}

int TypeChar(uint32_t keyCode)
{
    Sw* psw = PswCur();
    if (!psw || !psw->pdoc)
        return 0;
    // Typed text is never part of a drag-line sequence's edit.
    EndDragLineSequence();
    SwRepaintPending(psw);
    wchar_t wch = static_cast<wchar_t>(keyCode & 0xFFFF);
    if (wch == 27)
        return 0;
    // The clipboard document takes no typing; the same test stands in TypingCommand for the
    // editing keys.
    if (psw->pdoc == pdocClipboard) {
        BeepKind(3);
        return 0;
    }
    if ((keyCode & grfKeyNotTyped) || (wch < 32 && wch != '\t') || wch == 255)
        return 0;
    if (FCompletionListVisible()) {
        if (wch == '\t' && EditOpts().AutoCompleteTabCompletes) {
            CompletionAccept();
            return 1;
        }
        // A character that cannot belong to a name ends the completion and is still typed below.
        if (wch == ' ' || wch == '\t' || wch > 0x7F ||
            !FLangIdentChar(IlangAt(psw->pdoc, psw->sel.lnFirst, psw->sel.ichFirst), static_cast<char>(wch)))
            CompletionHide();
    }
    if (EditOpts().fBrowserMode && wch == ' ' && FSwMdiPlain(psw))
        return 0;   // the jump to the definition has no symbol database to ask yet
    if (wch == '\t') {
        // Tried in this order, and the first that acts uses up the key; if none does, the tab is
        // typed like another character.
        if (FSnippetTab(psw) || FSmartTab(psw) || FIndentRightForTab(psw))
            return 1;
    } else if (wch == ' ' && !FTypingPending() && FIndentLinesBySpace()) {
        return 1;
    }
    // A character beyond 16 bits comes as two halves: the first waits for the second, and a
    // half without its partner is not typed (it is no character of its own).
    // A half typed in another window is no partner.
    wchar_t wchHigh = ts.pswHigh == psw ? ts.wchHigh : 0;
    // Taken out before the checks, so a waiting half survives for just the one character that
    // follows it.
    ts.wchHigh = 0;
    ts.pswHigh = nullptr;
    if (wch >= 0xD800 && wch <= 0xDBFF) {
        ts.wchHigh = wch;
        ts.pswHigh = psw;
        // Counts as handled although nothing shows yet; no batch is started for a first half
        // alone.
        return 1;
    }
    uint32_t cp = wch;
    if (wch >= 0xDC00 && wch <= 0xDFFF) {
        if (!wchHigh)
            return 0;
        // Each half carries ten bits: D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        cp = 0x10000 + ((static_cast<uint32_t>(wchHigh) - 0xD800) << 10) + (wch - 0xDC00);
    }
    if (!FBatchOnCurrent() && !FStartTypingBatch())
        return 0;
    TypingTouch();
    return TypeCharCore(wch, cp);
}

// Relies on the keypad commands having consecutive numbers from slash to plus.
bool FTypingCmd(int cmd) { return cmd == cmdTab || (cmd >= cmdKeypadSlash && cmd <= cmdKeypadPlus); }

int TypingCommand(int cmd)
{
    // An editing key between two halves parts them, so the waiting one is dropped.
    if (cmd == cmdEnter || cmd == cmdBackspace || cmd == cmdDeleteChar)
        ts.wchHigh = 0;
    switch (cmd) {
    case cmdTab: return TypeChar('\t');
    case cmdKeypadSlash: return TypeChar('/');
    case cmdKeypadStar: return TypeChar('*');
    case cmdKeypadMinus: return TypeChar('-');
    case cmdKeypadPlus: return TypeChar('+');
    case cmdEnter:
    case cmdBackspace:
    case cmdDeleteChar: break;
    default: return 0;
    }
    Sw* psw = PswCur();
    if (!psw || !psw->pdoc)
        return 0;
    if (psw->pdoc == pdocClipboard) {
        BeepKind(3);
        return 0;
    }
    // Read before a batch is started, which would make it true; Enter needs to know whether there
    // was earlier typing to close off.
    bool fWasPending = FBatchOnCurrent();
    if (!fWasPending) {
        // Kept from before the start of the batch, because starting it deletes the selection.
        bool fExtended = psw->sel.fExtended != 0;
        if (!FStartTypingBatch())
            return 0;
        // The selection is gone already, and that is all these two keys do with one.
        if (fExtended && (cmd == cmdBackspace || cmd == cmdDeleteChar))
            return 1;
    }
    TypingTouch();
    switch (cmd) {
    case cmdEnter: return Enter(fWasPending);
    case cmdBackspace: return Backspace();
    default: return DeleteChar();
    }
}

// Returns 0 for success and 1 for failure, the reverse of the other functions here that return
// int.
int FInsertTextAtCaret(const char* sz)
{
    Sw* psw = PswCur();
    if (!psw || !psw->pdoc)
        return 1;
    CommitTyping();
    Doc* pdoc = psw->pdoc;
    if (!FDocBeginEdit(pdoc))
        return 1;
    psw->sel.doc = pdoc;
    bool fOk = FPasteSzAtSel(&psw->sel, sz);
    // The edit is closed first, so it ends even when the paste failed.
    return FDocEndEdit(pdoc) && fOk ? 0 : 1;
}

void TakeTypingPlaceholder(char* szOut)
{
    snprintf(szOut, 256, "%s", ts.szSnippetVar);
    // Cleared so that the coming commit does not replace the variable throughout the document
    // itself. szOut must hold 256 bytes.
    ts.szSnippetVar[0] = 0;
}

namespace {

// The parameter list after the name: from the first '(' up to its ')' at depth 0; false when
// the declaration text has none.
bool FParamListOf(const char* szDecl, std::string* pparams)
{
    const char* pch = strchr(szDecl, '(');
    if (!pch)
        return false;
    // Counts nesting, so "f(int (*g)(int), int n)" gives everything from the first bracket to the
    // last one, not just up to the first ')'.
    int depth = 0;
    const char* p = pch;
    for (; *p; ++p) {
        if (*p == '(')
            ++depth;
        else if (*p == ')' && --depth == 0)
            break;
    }
    if (!*p)
        return false;
    pparams->assign(pch, p + 1);
    return true;
}

}  // namespace

void CompletionInsert(const TagLoc* ploc, bool fParams, char* szOut)
{
    if (szOut)
        szOut[0] = 0;
    Sw* psw = PswCur();
    if (!psw || !psw->pdoc || !ploc)
        return;
    CommitTyping();
    Doc* pdoc = psw->pdoc;
    int32_t ln = psw->sel.lnFirst;
    if (ln < 0 || ln >= pdoc->cln)
        return;
    char szName[256];
    GetSadLastLevel(&ploc->info.sad, szName);
    // The partly typed word before the caret is what the completion replaces.
    Sln sln;
    DocFetchLine(pdoc, ln, &sln);
    // A selection is replaced as it stands; without one, the identifier characters before the
    // caret are taken as the partly typed name.
    int ichCaret = std::min<int>(psw->sel.fExtended ? psw->sel.ichLim : psw->sel.ichFirst, sln.cch);
    int ichStart = psw->sel.fExtended ? std::min<int>(psw->sel.ichFirst, sln.cch) : ichCaret;
    if (!psw->sel.fExtended)
        while (ichStart > 0 && FLangIdentChar(IlangAt(pdoc, ln, ichStart - 1), sln.rgch[ichStart - 1]))
            --ichStart;
    if (ploc->info.tt == ttSnippet) {
        TemplateList* plist = PtemplateListProgram();
        const Template* ptmpl = plist ? plist->FindForLoc(ploc) : nullptr;
        if (!ptmpl || !FDocBeginEdit(pdoc))
            return;
        // The typed name goes; the snippet and its variables are one step with it.
        bool fOk = true;
        if (ichStart < ichCaret) {
            Car car{ln, ln, ichStart, ichCaret, 1};
            fOk = FDocDeleteRange(pdoc, &car);
            SwSetSel(psw, ln, ichStart, ln, ichStart);
        }
        fOk = fOk && ptmpl->InsertInCurrentWindow();
        // Closed whether or not the insertion worked, and success needs both.
        fOk = FDocEndEdit(pdoc) && fOk;
        if (fOk && szOut)
            snprintf(szOut, 256, "%s", szName);
        return;
    }
    // "operator+" chosen after "." or "->" is a call of the operator: the member access goes.
    int ilangHere = IlangAt(pdoc, ln, ichStart);
    // In "a.op" the name starts at 2; moving the start back to 1 takes in the dot, so the result
    // reads "aoperator+" without the member access. For "->" two characters go.
    if (strncmp(szName, "operator", 8) == 0 && (ilangHere == 1 || ilangHere == 3 || ilangHere == 14 || ilangHere == 21)) {
        if (ichStart >= 1 && sln.rgch[ichStart - 1] == '.')
            ichStart -= 1;
        else if (ichStart >= 2 && sln.rgch[ichStart - 1] == '>' && sln.rgch[ichStart - 2] == '-')
            ichStart -= 2;
    }
    // The typed part is selected so that the paste below replaces it in the same edit.
    SwSetSel(psw, ln, ichStart, ln, ichCaret);
    std::string text = szName;
    std::string params;
    int ichAfter = ichCaret;
    while (ichAfter < sln.cch && (sln.rgch[ichAfter] == ' ' || sln.rgch[ichAfter] == '\t'))
        ++ichAfter;
    bool fFunction = ploc->info.tt < cTt && FTtmHasType(&ttmFunctionOrProto, ploc->info.tt);
    // A bracket already standing after the name, blanks aside, means the call has its arguments,
    // so none are added.
    if (fParams && EditOpts().AutoCompleteInsertParams && fFunction && (ichAfter >= sln.cch || sln.rgch[ichAfter] != '(')) {
        char szDecl[1024];
        // A signature that cannot be had just leaves the parameters out, without a message.
        SuppressAlerts();
        bool fDecl = FGetSymbolSignature(ploc, szDecl, sizeof szDecl, false, false);
        ResumeAlerts();
        if (fDecl && FParamListOf(szDecl, &params))
            text += (FAutoCompleteSpaceAfterFunction() ? " " : "") + params;
        else
            params.clear();
    }
    if (text.size() > 255)
        text.resize(255);
    if (FInsertTextAtCaret(text.c_str()) != 0)
        return;
    if (szOut)
        snprintf(szOut, 256, "%s", szName);
    // More than two characters means there is something between the brackets; for "()" the caret
    // stays after the inserted text.
    if (params.size() > 2) {
        // The first parameter is selected, up to its comma or the closing bracket.
        int ichOpen = ichStart + static_cast<int>(text.size() - params.size()) + 1;
        int depth = 0, ich = ichOpen;
        const char* pch = params.c_str() + 1;
        for (; *pch; ++pch, ++ich) {
            // Commas inside nested brackets belong to the first parameter, so "map<int, int> m" is
            // selected whole.
            if (*pch == '(' || *pch == '<' || *pch == '[')
                ++depth;
            else if ((*pch == ')' || *pch == '>' || *pch == ']') && depth > 0)
                --depth;
            else if ((*pch == ',' || *pch == ')') && depth == 0)
                break;
        }
        SwSetSel(psw, ln, ichOpen, ln, ich);
    }
}

bool FIndentLinesBySpace()
{
    Sw* psw = PswCur();
    if (!psw || !psw->pdoc || !FSelIsLineBlock(&psw->sel) || (psw->sel.flags & fSelRect))
        return false;
    Doc* pdoc = psw->pdoc;
    Car car = psw->sel;
    int32_t lnLast = car.lnLast;
    // A selection that ends at column 0 does not include that last line.
    if (lnLast > car.lnFirst && car.ichLim == 0)
        --lnLast;
    lnLast = std::min(lnLast, pdoc->cln - 1);
    if (!FDocBeginEdit(pdoc))
        return false;
    for (int32_t ln = car.lnFirst; ln <= lnLast; ++ln) {
        Sln sln;
        DocFetchLine(pdoc, ln, &sln);
        // A full line has no room for the space and is passed over; the others still move.
        if (sln.cch >= cchSlnMax)
            continue;
        SlnInsertCh(&sln, 0, ' ');
        if (!FDocReplaceLine(pdoc, ln, &sln))
            break;
    }
    FDocEndEdit(pdoc);
    // Selects the whole lines again, so the next space can indent them further.
    SwSetSel(psw, car.lnFirst, 0, lnLast, ichCarEol);
    return true;
}

// ---- Line helpers ----

void SplitLineWithIndent(Doc* pdoc, int32_t ln, Sln* psln, Sln* pslnNew, int ich, bool fIndent, int* pichCaret)
{
    int cchIndent = 0;
    // Built before psln is cut, while the text after ich is still there. On return psln is the
    // first part, pslnNew the second, and *pichCaret the length of the second's indentation.
    BuildSplitTail(pdoc, psln, ich, fIndent, pslnNew, &cchIndent);
    ich = std::clamp(ich, 0, static_cast<int>(psln->cch));
    SetSlnCch(psln, ich);
    *pichCaret = cchIndent;
    DocTypeOptions dt;
    DocTypeOptionsOfDoc(pdoc, &dt);
    if (fIndent && dt.AutoIndentMode == 2 && FLangSmartIndent(IlangAt(pdoc, ln, ich)) &&
        !FLangIsInComment(IlangAt(pdoc, ln, ich), pdoc, ln, ich)) {
        Sln slnCur = *psln;
        StripCommentsAndStrings(&slnCur);
        char chLast = ChLast(&slnCur);
        bool fEnds = chLast == ';' || chLast == '}' || ChFirst(&slnCur) == '#' || FSlnBlank(&slnCur);
        // A preprocessor line counts as ended through its '#', but not when a backslash continues
        // it on the next line.
        if (chLast == '\\')
            fEnds = false;
        // The split line stands in the document as its first part while the reference is found.
        bool fPendingHere = DocPending() == pdoc && LnPending() == ln;
        if (fPendingHere)
            DocPendingLineChanged(psln);
        int32_t lnRef = FindIndentReferenceLine(pdoc, ln);
        // The line is its own reference when it opens something, for example with '{' or with a
        // word of kind 1 or 2; what follows is then indented one unit further.
        bool fSelf = lnRef == ln && ChFirst(&slnCur) != '#';
        // A statement that is still unfinished and does not refer to itself keeps the plain
        // indentation BuildSplitTail gave.
        if (lnRef >= 0 && (fEnds || fSelf)) {
            char szIndent[cbSlnText];
            IndentTextOf(pdoc, lnRef, dt, szIndent);
            if (fSelf && !fEnds)
                AppendIndentUnit(szIndent, dt);
            int cchOld = CchLeading(pslnNew);
            int cchNew = static_cast<int>(strlen(szIndent));
            // Replaces only the tail's leading blanks, and keeps the former indentation if the new
            // one would not fit.
            if (pslnNew->cch - cchOld + cchNew <= cchSlnMax) {
                SlnReplace(pslnNew, 0, cchOld, szIndent, cchNew);
                *pichCaret = cchNew;
            }
        }
    }
    // A first part of nothing but blanks is emptied, so Enter leaves no stray blanks behind.
    if (FSlnBlank(psln))
        SetSlnCch(psln, 0);
}

// Works in place. Block comments and string contents become spaces, so the remaining characters
// keep their indices and a position found here is good for the real line too; a "//" comment is
// cut off.
void StripCommentsAndStrings(Sln* psln)
{
    char* pch = psln->rgch;
    int cch = psln->cch;
    for (int i = 0; i < cch; ++i) {
        char ch = pch[i];
        if (ch == '/' && i + 1 < cch && pch[i + 1] == '/') {
            SetSlnCch(psln, i);
            return;
        }
        if (ch == '/' && i + 1 < cch && pch[i + 1] == '*') {
            int j = i + 2;
            while (j + 1 < cch && !(pch[j] == '*' && pch[j + 1] == '/'))
                ++j;
            // A comment not closed on this line is blanked to the line's end.
            int jEnd = j + 1 < cch ? j + 2 : cch;
            memset(pch + i, ' ', static_cast<size_t>(jEnd - i));
            i = jEnd - 1;
            continue;
        }
        if (ch == '"' || ch == '\'') {
            int j = i + 1;
            while (j < cch && pch[j] != ch) {
                // A backslash is blanked together with the character after it, so \" does not end
                // the string. The quotes themselves stay.
                if (pch[j] == '\\' && j + 1 < cch)
                    pch[j++] = ' ';
                pch[j++] = ' ';
            }
            i = j;
        }
    }
}

// The distance from the last tab stop: column 6 with width 4 gives 2.
int SlnColumnMod(const Sln* psln, int ich, int cchTab)
{
    if (ich <= 0)
        return 0;
    if (cchTab <= 0)
        cchTab = 4;
    return ColOfIch(psln, ich, cchTab) % cchTab;
}

// Only the indentation is expanded and tabified again: tabs and runs of spaces further on may
// be inside strings, and the line's text must come out as it went in.
void ReindentSln(Sln* psln, int colOld, int colNew, int cchTab, bool fKeepSpaces)
{
    if (colOld == colNew)
        return;
    if (cchTab <= 0)
        cchTab = 4;
    int cchLead = CchLeading(psln);
    int colLead = ColOfIch(psln, cchLead, cchTab);
    // Held to the actual indentation, so a shift to the left cannot take away more than is there.
    colOld = std::clamp(colOld, 0, colLead);
    int cchRest = psln->cch - cchLead;
    // Moves by the difference: an indentation of 8 with colOld 4 and colNew 8 becomes 12. The
    // upper bound leaves room for the rest of the text.
    int col = std::clamp(colLead + colNew - colOld, 0, cchSlnMax - cchRest);
    // The line is put together in a second buffer, since a longer indentation written in place
    // would run over the text being moved.
    char rgch[cbSlnText];
    int cch = 0;
    if (!fKeepSpaces)
        for (; col >= cchTab; col -= cchTab)
            rgch[cch++] = '\t';
    for (; col > 0; --col)
        rgch[cch++] = ' ';
    memcpy(rgch + cch, psln->rgch + cchLead, static_cast<size_t>(cchRest));
    memcpy(psln->rgch, rgch, static_cast<size_t>(cch + cchRest));
    SetSlnCch(psln, cch + cchRest);
}

// Finds the line whose indentation the code at lnStart should follow. It gives -1 for a null
// document or a line out of range, and 0 when the search reaches the top without a decision. It
// reads lnStart through the document, so a pending buffer must be published first.
int32_t FindIndentReferenceLine(Doc* pdoc, int32_t lnStart)
{
    if (!pdoc || lnStart < 0 || lnStart >= pdoc->cln)
        return -1;
    DocTypeOptions dt;
    DocTypeOptionsOfDoc(pdoc, &dt);
    Sln sln;
    DocFetchLine(pdoc, lnStart, &sln);
    if (ChFirst(&sln) == '{' && !dt.IndentOpenBrace)
        return lnStart;
    for (int32_t ln = lnStart; ln >= 0; --ln) {
        if (!FCodeLine(pdoc, ln, &sln))
            continue;
        if (ChFirst(&sln) == '#')
            return ln;
        char chLast = ChLast(&sln);
        if (chLast == '}') {
            // Finds the brace in the stripped text; its index is valid for the document's line
            // because stripping keeps positions.
            int i = sln.cch - 1;
            while (i > 0 && sln.rgch[i] != '}')
                --i;
            int32_t lnMatch = ln;
            Sln slnWork;
            // Without a partner the line itself is returned, which FSmartBrace reads as nothing to
            // line up with.
            if (!FFindMatchingBrace(pdoc, &lnMatch, &i, '{', '}', &slnWork))
                return ln;
            DocFetchLine(pdoc, lnMatch, &slnWork);
            // An opening brace at the start of its line leads to the code line above it: for "if
            // (x)", "{", "}" the reference is the "if" line. With "if (x) {" the brace's own line
            // is used.
            if (ChFirst(&slnWork) == '{') {
                int32_t lnPrev = LnPrevCode(pdoc, lnMatch, &slnWork);
                return lnPrev >= 0 ? lnPrev : lnMatch;
            }
            return lnMatch;
        }
        // lnStart itself is left out of this test and the '{' one, so an ended line is judged by
        // what stands above it.
        if (ln < lnStart && (chLast == ':' || chLast == ';')) {
            Sln slnPrev;
            int32_t lnPrev = LnPrevCode(pdoc, ln, &slnPrev);
            // A statement directly below a line of kind 1 was that line's body, so the next line
            // goes back to the header's indentation.
            if (lnPrev >= 0 && IndentKindOfLine(pdoc, lnPrev, &slnPrev) == 1)
                return lnPrev;
            return LnBetween(pdoc, ln, lnStart);
        }
        if (ln < lnStart && chLast == '{')
            return LnBetween(pdoc, ln, lnStart);
        int kind = IndentKindOfLine(pdoc, ln, &sln);
        if (kind == 1 || kind == 2)
            return ln;
    }
    return 0;
}

// Returns the index where the new line's text starts; a result equal to the line's length means
// there is nothing to cut, which FWordWrap checks.
int IchWrapPoint(const Sln* psln, int l)
{
    char sz[cbSlnText];
    memcpy(sz, psln->rgch, psln->cch);
    sz[psln->cch] = 0;
    l = std::clamp(l, 0, static_cast<int>(psln->cch));
    int w = IchWordStartBack(sz, l);
    int i = 0;
    while (i < w && FBlank(sz[i]))
        ++i;
    if (i >= w) {
        // Only blanks before the word: cut after it and the blanks that follow.
        w = l;
        while (w < psln->cch && !FBlank(sz[w]))
            ++w;
        while (w < psln->cch && FBlank(sz[w]))
            ++w;
    }
    return w;
}
