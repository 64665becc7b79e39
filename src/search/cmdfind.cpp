// cmdfind.cpp: the search commands and dialogs, the current search pattern, Go To Line, Renumber
// and Highlight Word.
#include "search/cmdfind.h"
#include "search/autocomp.h"
#include "search/cmdsmw.h"
#include "commands/cmd.h"
#include "commands/cmdhandlers.h"
#include "commands/cmdopen.h"
#include "display/format.h"
#include "display/sw.h"
#include "display/swmdi.h"
#include "display/swscroll.h"
#include "display/swsel.h"
#include "doc/doc.h"
#include "doc/docedit.h"
#include "doc/docfetch.h"
#include "doc/doclines.h"
#include "doc/history.h"
#include "doc/sel.h"
#include "doc/sln.h"
#include "project/project.h"
#include "search/find.h"
#include "search/searcher.h"
#include "project/stbfile.h"
#include "toolbox/file.h"
#include "toolbox/filepath.h"
#include "toolbox/stb.h"
#include "doc/docsave.h"
#include "search/sthist.h"
#include "shell/config.h"
#include "shell/keymap.h"
#include "shell/keywords.h"
#include "shell/main.h"
#include "shell/status.h"
#include "symbols/tagsel.h"
#include "toolbox/dlg.h"
#include "toolbox/dlgalert.h"
#include "toolbox/dlgedit.h"
#include "toolbox/dlgutil.h"
#include "toolbox/erc.h"
#include "toolbox/heap.h"
#include "toolbox/keyinp.h"
#include "toolbox/plex.h"
#include "toolbox/rex.h"
#include "toolbox/sound.h"
#include "toolbox/stl.h"
#include "toolbox/strings.h"
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// Carries out the search, replace, go-to-line, renumber and highlight commands that SearchCmd
// dispatches by number. The search and replace dialogs work on a copy of the global options, then
// store the history, the pattern and the changed options before a search starts. The pattern and
// replacement live in searchStrings as length-prefixed strings. searchState carries what must
// outlive a dialog: a pending line range, the literal flag and the carry flag. A search in one
// window goes from SearchFromCaret to FindAndSelect. A run over files starts from a FileRunRequest
// once its dialog has closed.
SearchState searchState = {0, 0, false, 0, false, nullptr, patOriginTyped};
// PatternComboEvent recognises this row by comparing the field's whole text with it, so the row
// that FillPatternHistory hands out has to be this same string, blanks and brackets included.
const char szWordUnderCursor[] = "< word under cursor >";

namespace {

// The two direction commands are also compared with what CmdOfKey returns in DlgKeysHook, so these
// values have to agree with the numbers the key map uses, not only with the cases in SearchCmd.
enum : int {
    cmdSearchForward = 42, cmdSearchDlg = 62, cmdReplaceDlg = 63, cmdGoToLine = 66, cmdRenumber = 100,
    cmdSearchFiles = 125, cmdReplaceFiles = 126, cmdSearchBackward = 150, cmdSearchSelForward = 277,
    cmdSearchSelBackward = 278, cmdLoadSearchString = 279, cmdHighlightWord = 430, cmdClearHighlights = 483,
    cmdResultsOptions = 796,
};

// Item keys of the search dialogs.
enum : int {
    // A key has to be unique within one dialog only: 34 is the whole-words box here and the
    // container box in the results options. Handlers are shared between dialogs, so an item with
    // the same role keeps the same key in each of them.
    keyFiles = 17, keyWholeFileButton = 82, keyPattern = 12, keyReplacement = 22, keyCase = 13, keyRegex = 14,
    keyWrap = 16, keySelectMatch = 21, keyWholeWords = 34, keyRegexType = 40, keyDirection = 19, keySelection = 20,
    keyWholeFile = 24, keyConfirm = 23, keyOnePerLine = 29, keyPreserveCase = 35, keyNonMatch = 25,
    keySkipDead = 36, keySkipComments = 37, keyOnlyComments = 38, keyResultsOptions = 39, keyConfirmFile = 30,
    keyReadOnly = 41, keyProjectWide = 86, keySubdirs = 94, keyForward = 191, keyBackward = 192,
};

// Both hooks stay null until another module sets them, and their callers here test for that. They
// let this code reach the find bar and the project search without including either.
void (*pfnFindBarPattern)(const char*);
int (*pfnSearchProjectDlg)();

// The first byte of st is the length, so {3,'a','b','c'} becomes "abc". The length can reach 255,
// and sz therefore needs room for 256 bytes.
char* SzOfSt(const unsigned char* st, char* sz)
{
    memcpy(sz, st + 1, st[0]);
    sz[st[0]] = 0;
    return sz;
}

void StoreSt(unsigned char* st, const char* sz)
{
    // One length byte holds at most 255. A longer text is cut before the conversion, and at a
    // character boundary, so that the stored pattern does not end in half a UTF-8 sequence.
    char szCut[256];
    CopyUtf8Cut(szCut, sz, (int)strlen(sz), 255);
    StCutFromSz(szCut, st);
}

void AnswerRowText(intptr_t p1, const char* sz)
{
    // For a row-text query the dialog passes its answer buffer in p1, and it expects a
    // length-prefixed string there rather than a terminated one.
    unsigned char* st = (unsigned char*)p1;
    StCutFromSz(sz, st);
}

// Whole lines are what a "Selection" scope means: a column block, several lines, or one line
// taken from its start to its end.
bool FSelCoversLines(Sw* psw)
{
    if (!psw || !psw->pdoc || FSelEmpty(&psw->sel))
        return false;
    const Sel& sel = psw->sel;
    if (sel.flags & fSelRect)
        return true;
    // Two partly selected lines are enough. The scope works on whole lines, and SelLines later
    // widens such a selection to them.
    if (sel.lnLast > sel.lnFirst)
        return true;
    // On a line of 10 characters a selection from 0 to 10 counts and one from 0 to 9 does not. The
    // >= also accepts a limit that lies past the text.
    return sel.ichFirst == 0 && sel.ichLim >= CchLineOfDoc(psw->pdoc, sel.lnFirst);
}

// The lines of the window's selection as a half-open range; a stream selection that ends at the
// start of a line leaves that line out.
void SelLines(Sw* psw, int32_t* plnFirst, int32_t* plnEnd)
{
    const Sel& sel = psw->sel;
    *plnFirst = sel.lnFirst;
    *plnEnd = sel.lnLast + 1;
    if (!(sel.flags & fSelRect) && sel.lnLast > sel.lnFirst && sel.ichLim == 0)
        *plnEnd = sel.lnLast;
}

}  // namespace

// ---- The current pattern ----

void SetFindBarPatternHook(void (*pfn)(const char*)) { pfnFindBarPattern = pfn; }
void SetSearchProjectDlg(int (*pfn)()) { pfnSearchProjectDlg = pfn; }

// A null pattern is stored as empty, while a null replacement leaves the stored one as it was.
// fLiteral is not touched, so a caller has to set it as well, or the new pattern is read the way
// the previous one was.
void SetSearchPattern(const char* szPattern, const char* szReplace, int32_t origin)
{
    StoreSt(searchStrings.stPattern, szPattern ? szPattern : "");
    if (szReplace)
        StoreSt(searchStrings.stReplace, szReplace);
    searchState.origin = origin;
    if (pfnFindBarPattern) {
        // The hook gets the pattern as stored, which may be shorter than szPattern, so that the
        // find bar shows what will really be searched for.
        char sz[256];
        pfnFindBarPattern(SzOfSt(searchStrings.stPattern, sz));
    }
}

// szOut must hold 256 bytes, the longest stored string and its terminator.
void GetSearchPattern(char* szOut) { SzOfSt(searchStrings.stPattern, szOut); }
void GetSearchReplacement(char* szOut) { SzOfSt(searchStrings.stReplace, szOut); }

// Takes text from the first selected line only, or the token at the caret when nothing is
// selected. szOut must hold cchMax + 1 bytes: callers pass 255 for a buffer of 256. The result is
// false, with szOut empty, when there is no text to give.
bool SelTextOrWordAtCaret(Doc* pdoc, const Sel* psel, char* szOut, int cchMax, bool fCollapse)
{
    szOut[0] = 0;
    if (!pdoc || !psel || psel->lnFirst < 0 || psel->lnFirst >= pdoc->cln)
        return false;
    std::string line;
    DocLineText(pdoc, psel->lnFirst, &line);
    int ichFirst, ichLim;
    if (!FSelEmpty(psel)) {
        ichFirst = std::min<int>(psel->ichFirst, (int)line.size());
        // A selection that runs on to later lines is cut at the end of its first one: from column
        // 5 of a 20-character line into the next line gives columns 5 to 20.
        ichLim = psel->lnLast > psel->lnFirst || psel->ichLim > (int)line.size() ? (int)line.size() : psel->ichLim;
        if (psel->flags & fSelRect) {
            // A column block is kept as x positions, which have to be turned into character
            // columns for this very line. Without a window to measure with, the stream columns
            // computed above stand.
            Sw* psw = psel->sw;
            if (psw) {
                ichFirst = SwIchFromX(psw, psel->lnFirst, psel->xLeft);
                ichLim = SwIchFromX(psw, psel->lnFirst, psel->xRight);
            }
        }
    } else {
        // IchTokenEnd is asked from the token's start and not from the caret, so a caret in the
        // middle of a word still yields the whole word.
        ichFirst = IchTokenStart(pdoc, psel->lnFirst, psel->ichFirst);
        ichLim = IchTokenEnd(pdoc, psel->lnFirst, ichFirst);
    }
    // A limit left of the start would become a huge length once cast to size_t; the max turns that
    // case into an empty text.
    ichLim = std::max(ichFirst, std::min<int>(ichLim, (int)line.size()));
    std::string text = line.substr((size_t)ichFirst, (size_t)(ichLim - ichFirst));
    if (fCollapse) {
        std::string s;
        for (char ch : text) {
            bool fBlank = ch == ' ' || ch == '\t';
            // Skipping a blank while s is empty drops the leading ones, and skipping it after a
            // space folds a run into one. A tab, "foo", three blanks and "bar" come out as "foo
            // bar" once the loop below has cut the tail.
            if (fBlank && (s.empty() || s.back() == ' '))
                continue;
            s += fBlank ? ' ' : ch;
        }
        while (!s.empty() && s.back() == ' ')
            s.pop_back();
        text = s;
    }
    CopyUtf8Cut(szOut, text.c_str(), (int)text.size(), cchMax);
    return szOut[0] != 0;
}

bool LoadWordAtCaret(char* szOut, bool fSelect, bool fCollapse, int cchMax)
{
    szOut[0] = 0;
    Sw* psw = PswCurrent();
    if (!psw || !psw->pdoc)
        return false;
    if (!SelTextOrWordAtCaret(psw->pdoc, &psw->sel, szOut, cchMax, fCollapse))
        return false;
    // Only a bare caret is widened to its token; a selection the user made is kept. A forward
    // search then starts at the token's end, so it does not find the word it was taken from.
    if (fSelect && FSelEmpty(&psw->sel)) {
        int32_t ln = psw->sel.lnFirst;
        int ichFirst = IchTokenStart(psw->pdoc, ln, psw->sel.ichFirst);
        SwSetSel(psw, ln, ichFirst, ln, IchTokenEnd(psw->pdoc, ln, ichFirst));
    }
    return true;
}

// The selection or the word at the caret wins over the stored pattern when the preference allows
// it. szOut must hold 256 bytes, because the stored pattern may fill them.
void GetInitialPattern(char* szOut)
{
    szOut[0] = 0;
    Sw* psw = PswCurrent();
    if (SearchPrefs().LoadSelectionIntoDialog && psw && psw->pdoc) {
        char sz[256];
        // Text that is blank or shorter than two bytes is passed over, so a caret on a lone
        // bracket or a one-letter name brings back the last pattern instead.
        if (SelTextOrWordAtCaret(psw->pdoc, &psw->sel, sz, 235, false) && !FBlankSz(sz) && strlen(sz) >= 2) {
            strcpy(szOut, sz);
            return;
        }
    }
    GetSearchPattern(szOut);
}

void LoadSearchPattern(const char* sz)
{
    DlgHistoryAddSz(sz);
    SetSearchPattern(sz, nullptr, patOriginTyped);
    // With the literal flag cleared, the UseRegexp option decides again how the pattern is read,
    // even after a search for selected text.
    searchState.fLiteral = false;
}

// ---- Finding from the caret ----

namespace {

// The Search options as a search in one file uses them: never through the lexical filters.
SearchOptions OneFileOptions()
{
    // This is a copy, so the filters set for searches over files keep their values in the global
    // options.
    SearchOptions opt = *PsearchOptionsGlobal();
    opt.SkipComments = opt.OnlyComments = opt.FindExactReference = opt.SkipDeadCode = opt.SkipStrings = 0;
    // SearchMethod and UseRegexp have to agree. A caller that turns regular expressions off
    // afterwards, as for a literal pattern, must reset both.
    opt.SearchMethod = opt.UseRegexp ? smRegex : smSimple;
    return opt;
}

}  // namespace

// Searches the current window from (ln, ich) and moves the selection to the match. Returns 1 when
// found, 0 when not found or when there is no window or pattern, and -1 when the pattern cannot be
// compiled or the run cannot be set up. fSilent keeps beeps, alerts and status text away.
int FindAndSelect(const char* szPattern, int32_t ln, int32_t ich, int32_t lnEnd, bool fSmartCase, bool fSilent)
{
    Sw* psw = PswCurrent();
    if (!psw || !psw->pdoc || !szPattern || !*szPattern)
        return 0;
    SearchOptions opt = OneFileOptions();
    // The literal flag outranks the option, so selected text such as "p[i]" is matched character
    // by character even while regular expressions are switched on.
    bool fRegex = opt.UseRegexp && !searchState.fLiteral;
    if (!fRegex)
        opt.UseRegexp = 0, opt.SearchMethod = smSimple;
    // Smart case can only make the search stricter: it turns IgnoreCase off for a pattern that
    // FSmartCaseSensitive picks out, and does not turn it on when the option is off.
    bool fIgnoreCase = opt.IgnoreCase && !(fSmartCase && FSmartCaseSensitive(szPattern));
    opt.IgnoreCase = fIgnoreCase;
    REX* prex = nullptr;
    // Once made, prex belongs to this method, which deletes it after the run or when Setup fails.
    if (FNewRex(ValidRexType(opt.RegexType), szPattern, fRegex, fIgnoreCase, opt.FindWholeWords != 0, &prex) != 1) {
        if (!fSilent) {
            // An error already recorded is shown with its own text, and the plain beep stands in
            // when there is none. A silent call clears the error instead, so it does not turn up
            // at some later command.
            if (FErcPending())
                ErcAlertPending();
            else
                BeepError();
        } else
            ErcClear();
        return -1;
    }
    SearchRun run;
    run.Init();
    if (run.Setup(&opt, szPattern, prex, nullptr) < 0) {
        delete prex;
        if (!fSilent)
            ErcAlertPending();
        return -1;
    }
    Doc* pdoc = psw->pdoc;
    Sel sel = {};
    bool fFound;
    // lnEnd equal to the line count means no limit. Only a smaller value marks a range of lines.
    bool fRange = lnEnd < pdoc->cln;
    if (fRange && !opt.FindBackward)
        fFound = run.FindForward(pdoc, ln, ich, lnEnd, &sel);
    else {
        // Wrapping would carry a backward search out of the range, so it is switched off in the
        // run's own options. The range's first line is passed on as the lower bound in its place.
        if (fRange)
            run.opt.WrapAround = 0;
        fFound = run.FindVisible(psw, fRange ? searchState.lnRangeFirst : 0, ln, ich, &sel);
    }
    run.Free();
    delete prex;
    if (!fFound) {
        if (!fSilent) {
            StatusMsg("Pattern not Found");
            BeepForAlert(5);
        }
        return 0;
    }
    // The position is pushed before and after the move, so the history holds both where the search
    // started and where it landed. A failed search has returned by now and leaves the history
    // alone.
    HistoryPushCurPos();
    // Without Select When Found, or when the match is not extended, only the caret moves, to the
    // start of the match.
    if (opt.SelectMatch && sel.fExtended)
        SwSetSel(psw, sel.lnFirst, sel.ichFirst, sel.lnLast, sel.ichLim);
    else
        SwSetSel(psw, sel.lnFirst, sel.ichFirst, sel.lnFirst, sel.ichFirst);
    SwEnsurePosVisible(psw, sel.lnFirst, sel.ichFirst);
    HistoryPushCurPos();
    return 1;
}

// Returns -2 without a window, otherwise what FindAndSelect gives. The direction comes from the
// global options, so a command has to store FindBackward before it calls this.
int SearchFromCaret(bool fSmartCase, bool fSilent)
{
    Sw* psw = PswCurrent();
    if (!psw || !psw->pdoc)
        return -2;
    char szPattern[256];
    GetSearchPattern(szPattern);
    Doc* pdoc = psw->pdoc;
    const Sel& sel = psw->sel;
    bool fBack = PsearchOptionsGlobal()->FindBackward != 0;
    int32_t ln, ich, lnEnd = pdoc->cln;
    // A positive lnRangeEnd means that a dialog left a range of lines for the next search. It
    // serves one search only.
    if (searchState.lnRangeEnd > 0) {
        int32_t lnFirst = std::clamp(searchState.lnRangeFirst, 0, std::max(pdoc->cln - 1, 0));
        lnEnd = std::clamp(searchState.lnRangeEnd, lnFirst, pdoc->cln);
        // lnRangeFirst has to stay set until FindAndSelect returns, which reads it as the lower
        // bound of a backward search. lnRangeEnd is cleared first, so the range cannot be taken a
        // second time.
        searchState.lnRangeFirst = lnFirst;
        searchState.lnRangeEnd = 0;
        ln = fBack ? std::max(lnEnd - 1, lnFirst) : lnFirst;
        ich = fBack ? ichSearchLineEnd : 0;
        int r = FindAndSelect(szPattern, ln, ich, lnEnd, fSmartCase, fSilent);
        searchState.lnRangeFirst = 0;
        return r;
    }
    if (fBack) {
        ln = sel.lnFirst, ich = sel.ichFirst;
    } else {
        ln = sel.lnLast, ich = sel.ichLim;
        // A bare caret steps one column on, so that a match starting right at it is not found
        // again: from column 5 the search starts at 6. After a selection it goes on at the
        // selection's end without the step.
        if (FSelEmpty(&sel))
            ++ich;
        // The step may have passed the end of the text: column 6 on a line of 5 characters.
        // ichSearchLineEnd then stands for the line's end instead of a column that does not exist.
        if (ich >= ichCarEol || ich > CchLineOfDoc(pdoc, ln))
            ich = ichSearchLineEnd;
    }
    return FindAndSelect(szPattern, ln, ich, lnEnd, fSmartCase, fSilent);
}

// ---- Dialog helpers ----

bool FillRegexTypeList(int msg, intptr_t p1, intptr_t p2, int32_t* presult)
{
    // Answers the row queries of the syntax list. True means the query was handled and *presult is
    // what the dialog procedure has to return. rgszRegexType ends with a null pointer, so the rows
    // are counted up to it, and a row outside the list gets an empty text.
    if (msg == dlgmRowCount) {
        int c = 0;
        while (rgszRegexType[c])
            ++c;
        *presult = c;
        return true;
    }
    if (msg == dlgmRowText) {
        int c = 0;
        while (rgszRegexType[c])
            ++c;
        AnswerRowText(p1, p2 >= 0 && p2 < c ? rgszRegexType[p2] : "");
        *presult = 1;
        return true;
    }
    return false;
}

// Row 0 is the word-under-cursor entry, which shifts the history by one: with 3 stored strings
// there are 4 rows, and row 3 reads entry 2. Without a history list the count is 0 and only the
// first row remains.
bool FillPatternHistory(int msg, intptr_t p1, intptr_t p2, int32_t* presult)
{
    Stl* stl = PstlSearchHistory(ihistSearchStrings);
    int c = stl ? stl->count : 0;
    if (msg == dlgmRowCount) {
        *presult = 1 + c;
        return true;
    }
    if (msg == dlgmRowText) {
        char sz[256] = "";
        if (p2 == 0)
            strcpy(sz, szWordUnderCursor);
        else if (p2 > 0 && p2 <= c)
            GetStlSz(stl, (int)p2 - 1, sz);
        AnswerRowText(p1, sz);
        *presult = 1;
        return true;
    }
    return false;
}

namespace {

// A pattern combo's own events: the "< word under cursor >" row becomes that word, and opening the
// list first keeps the text in the history.
void PatternComboEvent(DlgRunState* prs, int key)
{
    char sz[256];
    DlgGetItemText(prs, key, sz);
    if (!strcmp(sz, szWordUnderCursor)) {
        // LoadWordAtCaret empties szWord when the caret is on no word, and the field then becomes
        // empty too. The cut at 59 bytes fits the buffer of 64.
        char szWord[64];
        LoadWordAtCaret(szWord, false, true, 59);
        DlgSetItemText(prs, key, szWord);
    }
}

bool FPatternComboMessage(DlgRunState* prs, int msg, intptr_t p1)
{
    // Only watches for a list about to open. It returns false in that case as well, so the message
    // still gets its normal handling.
    if (msg != dlgmWindowMessage)
        return false;
    const DlgWindowMsg* pm = (const DlgWindowMsg*)p1;
    if (pm->msg != WM_COMMAND || HIWORD(pm->wParam) != CBN_DROPDOWN)
        return false;
    // Control ids are the item's index plus idDlgItemFirst, so the subtraction gives the index.
    // Ids outside the table give a null item, which is tested next.
    int i = (int)LOWORD(pm->wParam) - idDlgItemFirst;
    DlgItem* pit = DlgItemAt(prs, i);
    if (!pit || (pit->key != keyPattern && pit->key != keyReplacement))
        return false;
    char sz[256];
    DlgGetItemText(prs, pit->key, sz);
    // The list is rebuilt only when AddSearchHistory reports true, and the placeholder text itself
    // is kept out of the history.
    if (strcmp(sz, szWordUnderCursor) && AddSearchHistory(sz)) {
        // The list shows the history as it is now.
        ::SendMessageW(HwndDlgItem(prs, pit->key), CB_RESETCONTENT, 0, 0);
        // The rows are added by number and not as strings, which suits a combo that stores item
        // data and asks for each text through dlgmRowText. The count has to come from
        // FillPatternHistory so that it includes row 0.
        int32_t c = 0;
        FillPatternHistory(dlgmRowCount, 0, 0, &c);
        for (int row = 0; row < c; ++row)
            ::SendMessageW(HwndDlgItem(prs, pit->key), CB_ADDSTRING, 0, (LPARAM)row);
        // CB_RESETCONTENT also clears the edit field, so the text read before it is put back.
        DlgSetItemText(prs, pit->key, sz);
    }
    return false;
}

// While a Search or Replace dialog runs, the keys of Search Forward and Search Backward set the
// direction and press the default button, whatever control has the focus.
DlgRunState* prsKeysDlg;
// Kept at file level because the hook procedure needs it for CallNextHookEx. RunSearchDlg saves
// the outer value, so a dialog run inside another one leaves the outer hook's handle in place.
HHOOK hhookDlgKeys;

LRESULT CALLBACK DlgKeysHook(int code, WPARAM wParam, LPARAM lParam)
{
    MSG* pmsg = (MSG*)lParam;
    // PM_REMOVE matters: a message that is only peeked at stays in the queue and passes here
    // again, and the key would then press the button twice. Messages for windows outside the
    // dialog are left alone.
    if (code == HC_ACTION && wParam == PM_REMOVE && prsKeysDlg && prsKeysDlg->hwnd && pmsg->message == WM_KEYDOWN &&
        (pmsg->hwnd == prsKeysDlg->hwnd || ::IsChild(prsKeysDlg->hwnd, pmsg->hwnd))) {
        int icmd = CmdOfKey(KeyCodeFromKeyDown(pmsg->wParam, pmsg->lParam));
        if (icmd == cmdSearchForward || icmd == cmdSearchBackward) {
            DlgRunState* prs = prsKeysDlg;
            // The Replace dialog has no direction item. There the key only presses the default
            // button.
            if (DlgIndexFromKey(prs, keyDirection) >= 0)
                DlgSetItemValue(prs, keyDirection, icmd == cmdSearchBackward ? 1 : 0);
            if (prs->iDefault >= 0) {
                // The click is posted, not sent, so the dialog handles it from its message loop
                // after the hook has returned.
                int id = idDlgItemFirst + prs->iDefault;
                ::PostMessageW(prs->hwnd, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)::GetDlgItem(prs->hwnd, id));
            }
            // The key has done its work; as WM_NULL the message does nothing more in the control
            // that has the focus.
            pmsg->message = WM_NULL;
        }
    }
    return ::CallNextHookEx(hhookDlgKeys, code, wParam, lParam);
}

// The pattern field has text: the buttons that search are usable.
void EnableSearchButtons(DlgRunState* prs)
{
    bool f = !FDlgItemTextEmpty(prs, keyPattern);
    DlgEnableItem(prs, dlgKeyOk, f);
    // The procedure serves the Replace dialog too, which lacks this button. The type test keeps
    // the call to a real push button with this key.
    if (FDlgHasItem(prs, keyWholeFileButton) && DlgItemAt(prs, DlgIndexFromKey(prs, keyWholeFileButton))->type == ditButton)
        DlgEnableItem(prs, keyWholeFileButton, f);
}

// Scope boxes of one Search or Replace dialog: each clears the ones it cannot go with.
void ScopeBoxClicked(DlgRunState* prs, int key)
{
    // Unticking a box changes no other one; only a box that was just switched on clears its
    // rivals.
    if (!DlgGetItemValue(prs, key))
        return;
    if (key == keyWrap)
        DlgSetItemValue(prs, keyWholeFile, 0);
    else if (key == keySelection) {
        DlgSetItemValue(prs, keyWholeFile, 0);
        DlgSetItemValue(prs, keyWrap, 0);
    } else if (key == keyWholeFile) {
        DlgSetItemValue(prs, keySelection, 0);
        DlgSetItemValue(prs, keyWrap, 0);
    }
}

// Serves both the Search and the Replace dialog. The row queries of the lists are answered first
// with their own return value, then an opening combo is handled, and only after that come the
// dialog's events.
int32_t SearchDlgProc(DlgRunState* prs, int msg, int key, intptr_t p1, intptr_t p2)
{
    int32_t result = 0;
    if (key == keyRegexType && FillRegexTypeList(msg, p1, p2, &result))
        return result;
    if ((key == keyPattern || key == keyReplacement) && FillPatternHistory(msg, p1, p2, &result))
        return result;
    if (FPatternComboMessage(prs, msg, p1))
        return 0;
    switch (msg) {
    case dlgmInit:
        // From here on DlgKeysHook acts for this dialog. The hook is installed before the dialog
        // exists and does nothing until this pointer is set.
        prsKeysDlg = prs;
        EnableSearchButtons(prs);
        break;
    case dlgmCommand:
        if (key == keyPattern || key == keyReplacement) {
            PatternComboEvent(prs, key);
            // Has to follow PatternComboEvent, which may have replaced the placeholder by an empty
            // word; the buttons must go by the text that is left.
            EnableSearchButtons(prs);
        } else if (key == keyWrap || key == keySelection || key == keyWholeFile)
            ScopeBoxClicked(prs, key);
        break;
    case dlgmClose:
        // The test keeps a closing dialog from dropping the registration of another one that has
        // taken over the pointer.
        if (prsKeysDlg == prs)
            prsKeysDlg = nullptr;
        break;
    }
    return 0;
}

// Runs one of the Search and Replace dialogs with the direction keys hooked.
int RunSearchDlg(const DlgTable* pdt, intptr_t* values)
{
    // Both globals are saved and put back, so one of these dialogs can run on top of another. The
    // hook covers the current thread only, and if it cannot be installed the dialog runs without
    // the direction keys.
    DlgRunState* prsOuter = prsKeysDlg;
    HHOOK hhookOuter = hhookDlgKeys;
    hhookDlgKeys = ::SetWindowsHookExW(WH_GETMESSAGE, DlgKeysHook, nullptr, ::GetCurrentThreadId());
    int key = DlgRun(pdt, 0, values);
    if (hhookDlgKeys)
        ::UnhookWindowsHookEx(hhookDlgKeys);
    hhookDlgKeys = hhookOuter;
    prsKeysDlg = prsOuter;
    return key;
}

// Stores the edited options: the configuration is changed only when a word differs.
void StoreSearchOptions(const SearchOptions& opt)
{
    // Comparing first keeps an OK without any change from marking the configuration as needing to
    // be saved.
    SearchOptions* popt = PsearchOptionsGlobal();
    if (!FSearchOptionsEqual(popt, &opt)) {
        *popt = opt;
        SetConfigDirty();
    }
}

// ---- The Search dialog ----

const DlgItem rgitSearch[] = {
    {1, 62, 1, 14, "Search", ditButton, difDefault | difEnds | difReadBack, dlgKeyOk, 0, 0},
    {3, 62, 1, 14, "Cancel", ditButton, difEnds, dlgKeyCancel, 0, 0},
    {5, 62, 1, 14, "Whole File", ditButton, difEnds | difReadBack, keyWholeFileButton, 0, 0},
    {7, 62, 1, 14, "&Files...", ditButton, difEnds | difReadBack, keyFiles, 0, 0},
    {9, 62, 1, 14, "Help", ditButton, 0, dlgKeyHelp, 0, 0},
    {1, 2, 1, 8, "F&ind:", ditLabel, 0, 0, 0, 0},
    {1, 10, 1, 49, nullptr, ditCombo, 0, keyPattern, 0, 256},
    {3, 2, 9, 32, "Options", ditGroupBox, 0, 0, 0, 0},
    {4, 3, 1, 30, "Case Sensitive", ditCheck, 0, keyCase, 0, 0},
    {5, 3, 1, 30, "Use Regular Expressions", ditCheck, 0, keyRegex, 0, 0},
    {6, 3, 1, 30, "Wrap Around", ditCheck, 0, keyWrap, 0, 0},
    {7, 3, 1, 30, "Select When Found", ditCheck, 0, keySelectMatch, 0, 0},
    {8, 3, 1, 30, "Whole Words Only", ditCheck, 0, keyWholeWords, 0, 0},
    {9, 3, 1, 30, "Regular Expression Syntax:", ditLabel, 0, 0, 0, 0},
    {10, 3, 1, 30, nullptr, ditChoice, 0, keyRegexType, 0, 0},
    {3, 36, 9, 23, "Search", ditGroupBox, 0, 0, 0, 0},
    {0, 0, 0, 0, nullptr, ditRadioGroup, 0, keyDirection, 0, 0},
    {4, 37, 1, 20, "Forward", ditRadio, 0, keyForward, 0, 0},
    {5, 37, 1, 20, "Backward", ditRadio, 0, keyBackward, 0, 0},
    {6, 37, 1, 20, nullptr, ditSeparator, 0, 0, 0, 0},
    {7, 37, 1, 20, "Selection", ditCheck, 0, keySelection, 0, 0},
    {8, 37, 1, 20, "Whole File", ditCheck, 0, keyWholeFile, 0, 0},
    {0, 0, 0, 0, nullptr, ditEnd, 0, 0, 0, 0},
};
// The values array in SearchDlgCmd follows the value-holding items of rgitSearch in table order.
// Labels, buttons and single radios take no slot, while the radio group takes one, the index of
// the chosen radio. Moving or adding an item here means changing the array and its indexes there.
const DlgTable dtSearch = {0, 0, 13, 78, "Search", SearchDlgProc, dlgfRowFirst, 0, rgitSearch};

// Returns 2 when the dialog was cancelled, 0 when the search succeeded or the Files dialog was
// queued, and 1 when nothing was found or no window is open.
int SearchDlgCmd()
{
    Sw* psw = PswCurrent();
    searchState.icmdDialog = cmdSearchDlg;
    SearchOptions opt = *PsearchOptionsGlobal();
    char szPattern[256];
    GetInitialPattern(szPattern);
    bool fSel = FSelCoversLines(psw);
    // Slot 7 is the direction and starts at 0, Forward, whatever FindBackward says; the dialog
    // does not reopen in the direction of the last search. IgnoreCase appears inverted, since the
    // box asks for case sensitivity.
    intptr_t values[] = {(intptr_t)szPattern, !opt.IgnoreCase, opt.UseRegexp, opt.WrapAround, opt.SelectMatch,
                         opt.FindWholeWords, ValidRexType(opt.RegexType), 0, fSel, 0};
    int key = RunSearchDlg(&dtSearch, values);
    if (key != dlgKeyOk && key != keyWholeFileButton && key != keyFiles)
        return 2;
    AddSearchHistory(szPattern);
    SetSearchPattern(szPattern, nullptr, patOriginTyped);
    // A pattern from the dialog follows its Use Regular Expressions box, so a literal flag left by
    // a search for selected text has to go.
    searchState.fLiteral = false;
    opt.IgnoreCase = !values[1];
    opt.UseRegexp = values[2] != 0;
    opt.WrapAround = values[3] != 0;
    opt.SelectMatch = values[4] != 0;
    opt.FindWholeWords = values[5] != 0;
    opt.RegexType = ValidRexType((int32_t)values[6]);
    opt.FindBackward = values[7] != 0;
    StoreSearchOptions(opt);
    bool fSelection = values[8] != 0, fWholeFile = values[9] != 0;
    // Asked for again, since another window may have become current while the dialog ran, and the
    // old pointer could be out of date.
    psw = PswCurrent();
    // Only stored here. SearchFromCaret uses the range up, or one of the two buttons below takes
    // it or drops it.
    if (fSelection && psw && psw->pdoc && !FSelEmpty(&psw->sel))
        SelLines(psw, &searchState.lnRangeFirst, &searchState.lnRangeEnd);
    if (key == keyFiles) {
        searchState.lnRangeEnd = 0;
        // The flag makes RunFileDlg start with the pattern just stored; otherwise it could pick up
        // the selection in the window instead. The range is cleared above because it has no
        // meaning across files. Queuing the command lets this one finish first.
        searchState.fCarry = true;
        PushPendingCmd(cmdSearchFiles);
        return 0;
    }
    if (key == keyWholeFileButton) {
        // An end of -1 tells ListWholeFileMatches to go to the end of the text; with Selection
        // ticked the stored range narrows the listing. The range is cleared afterwards so that the
        // next caret search does not pick it up.
        int32_t lnFirst = 0, lnEnd = -1;
        if (searchState.lnRangeEnd > 0)
            lnFirst = searchState.lnRangeFirst, lnEnd = searchState.lnRangeEnd;
        searchState.lnRangeEnd = 0;
        return ListWholeFileMatches(psw ? psw->pdoc : nullptr, szPattern, lnFirst, lnEnd);
    }
    if (!psw || !psw->pdoc)
        return 1;
    if (fWholeFile) {
        if (opt.FindBackward) {
            int32_t ln = std::max(psw->pdoc->cln - 1, 0);
            SwSetSel(psw, ln, CchLineOfDoc(psw->pdoc, ln), ln, CchLineOfDoc(psw->pdoc, ln));
        } else
            SwSetSel(psw, 0, 0, 0, 0);
        if (!opt.FindBackward)
            return FindAndSelect(szPattern, 0, 0, psw->pdoc->cln, false, false) == 1 ? 0 : 1;
    }
    return SearchFromCaret(false, false) == 1 ? 0 : 1;
}

// ---- The Replace dialog ----

const DlgItem rgitReplace[] = {
    {1, 62, 1, 14, "Replace", ditButton, difDefault | difEnds | difReadBack, dlgKeyOk, 0, 0},
    {3, 62, 1, 14, "Cancel", ditButton, difEnds, dlgKeyCancel, 0, 0},
    {5, 62, 1, 14, "Files...", ditButton, difEnds | difReadBack, keyFiles, 0, 0},
    {7, 62, 1, 14, "Help", ditButton, 0, dlgKeyHelp, 0, 0},
    {1, 2, 1, 8, "Old:", ditLabel, 0, 0, 0, 0},
    {1, 10, 1, 49, nullptr, ditCombo, 0, keyPattern, 0, 256},
    {3, 2, 1, 8, "New:", ditLabel, 0, 0, 0, 0},
    {3, 10, 1, 49, nullptr, ditCombo, 0, keyReplacement, 0, 256},
    {5, 2, 10, 32, "Options", ditGroupBox, 0, 0, 0, 0},
    {6, 3, 1, 30, "Case Sensitive", ditCheck, 0, keyCase, 0, 0},
    {7, 3, 1, 30, "Use Regular Expressions", ditCheck, 0, keyRegex, 0, 0},
    {8, 3, 1, 30, "Wrap Around", ditCheck, 0, keyWrap, 0, 0},
    {9, 3, 1, 30, "One Occurrence/Line", ditCheck, 0, keyOnePerLine, 0, 0},
    {10, 3, 1, 30, "Whole Words Only", ditCheck, 0, keyWholeWords, 0, 0},
    {11, 3, 1, 30, "Preserve Old Case", ditCheck, 0, keyPreserveCase, 0, 0},
    {12, 3, 1, 30, "Regular Expression Syntax:", ditLabel, 0, 0, 0, 0},
    {13, 3, 1, 30, nullptr, ditChoice, 0, keyRegexType, 0, 0},
    {5, 36, 4, 23, "Search", ditGroupBox, 0, 0, 0, 0},
    {6, 37, 1, 20, "Selection", ditCheck, 0, keySelection, 0, 0},
    {7, 37, 1, 20, "Whole File", ditCheck, 0, keyWholeFile, 0, 0},
    {10, 37, 1, 22, "Confirm Replacements", ditCheck, 0, keyConfirm, 0, 0},
    {0, 0, 0, 0, nullptr, ditEnd, 0, 0, 0, 0},
};
// ReplaceDlgCmd relies on the order of rgitReplace just as the Search dialog does on its table:
// pattern, replacement, six check boxes, the syntax, the two scope boxes, then the confirmation,
// twelve slots in all.
const DlgTable dtReplace = {0, 0, 16, 78, "Replace", SearchDlgProc, dlgfRowFirst, 0, rgitReplace};

}  // namespace

// Replaces in lines [lnFirst, lnEnd) and returns the number of replacements, or -1 when the run
// cannot be set up, the edit cannot begin or the replacement text is bad. *pfStopped is true when
// a pass ended early, so a caller can tell a stop from a text without matches.
int ReplaceLinesOfDoc(Doc* pdoc, const SearchOptions* popt, const char* szPattern, const char* szReplace,
                      int32_t lnFirst, int32_t lnEnd, bool fWrap, bool* pfStopped)
{
    *pfStopped = false;
    SearchOptions opt = *popt;
    opt.SkipComments = opt.OnlyComments = opt.FindExactReference = opt.SkipDeadCode = opt.SkipStrings = 0;
    opt.SearchMethod = opt.UseRegexp ? smRegex : smSimple;
    SearchRun run;
    run.Init();
    if (run.SetupReplace(&opt, szPattern, szReplace, nullptr, nullptr) < 0) {
        ErcAlertPending();
        return -1;
    }
    // Both passes run inside this one edit. From here on FDocEndEdit has to be reached, also after
    // a pass that failed, which is why a failure only clears fOk and does not return.
    if (!FDocBeginEdit(pdoc)) {
        run.Free();
        return -1;
    }
    bool fOk = run.ReplaceInRange(pdoc, lnFirst, lnEnd) != 0;
    // Around: the lines before the start, which the first pass left where they were.
    if (fOk && fWrap && lnFirst > 0)
        fOk = run.ReplaceInRange(pdoc, 0, lnFirst) != 0;
    FDocEndEdit(pdoc);
    *pfStopped = !fOk;
    run.Free();
    // A bad replacement text is found out during the run, not at setup, and it outranks the count.
    return run.fBadReplacement ? -1 : run.cMatches;
}

namespace {

int ReplaceDlgCmd()
{
    Sw* psw = PswCurrent();
    searchState.icmdDialog = cmdReplaceDlg;
    SearchOptions opt = *PsearchOptionsGlobal();
    char szPattern[256], szReplace[256];
    GetInitialPattern(szPattern);
    GetSearchReplacement(szReplace);
    bool fSel = FSelCoversLines(psw);
    // Wrap starts unticked each time, and its answer stays in a local, so it does not alter the
    // Wrap Around option that the Search dialog shows. Exactly one of Selection and Whole File
    // starts ticked, depending on whether the selection covers whole lines.
    intptr_t values[] = {(intptr_t)szPattern, (intptr_t)szReplace, !opt.IgnoreCase, opt.UseRegexp, 0,
                         opt.FindOnePerLine, opt.FindWholeWords, opt.ReplacePreserveCase, ValidRexType(opt.RegexType),
                         fSel, !fSel, opt.ReplaceConfirm};
    int key = RunSearchDlg(&dtReplace, values);
    if (key != dlgKeyOk && key != keyFiles)
        return 2;
    AddSearchHistory(szPattern);
    AddSearchHistory(szReplace);
    SetSearchPattern(szPattern, szReplace, patOriginTyped);
    searchState.fLiteral = false;
    opt.IgnoreCase = !values[2];
    opt.UseRegexp = values[3] != 0;
    bool fWrap = values[4] != 0;
    opt.FindOnePerLine = values[5] != 0;
    opt.FindWholeWords = values[6] != 0;
    opt.ReplacePreserveCase = values[7] != 0;
    opt.RegexType = ValidRexType((int32_t)values[8]);
    bool fSelection = values[9] != 0, fWholeFile = values[10] != 0;
    opt.ReplaceConfirm = values[11] != 0;
    StoreSearchOptions(opt);
    if (key == keyFiles) {
        searchState.fCarry = true;
        PushPendingCmd(cmdReplaceFiles);
        return 0;
    }
    psw = PswCurrent();
    if (!psw || !psw->pdoc || !szPattern[0])
        return 1;
    Doc* pdoc = psw->pdoc;
    // Copied because the replacements can change the window's selection, and the old one is needed
    // below to restore it.
    Sel selWas = psw->sel;
    int32_t lnFirst, lnEnd;
    // With no usable selection and Whole File off, the run starts at the beginning of the caret's
    // line, not at the caret's column, and goes to the end of the text.
    if (fSelection && !FSelEmpty(&psw->sel))
        SelLines(psw, &lnFirst, &lnEnd);
    else if (fWholeFile)
        lnFirst = 0, lnEnd = pdoc->cln;
    else
        lnFirst = psw->sel.lnFirst, lnEnd = pdoc->cln;
    int32_t clnBefore = pdoc->cln;
    bool fStopped = false;
    // Wrapping only makes sense when the run started at the caret. Selection must not leave its
    // lines, and Whole File has covered everything in the first pass.
    int c = ReplaceLinesOfDoc(pdoc, &opt, szPattern, szReplace, lnFirst, lnEnd, fWrap && !fWholeFile && !fSelection,
                              &fStopped);
    // The listing test guards against a window that was closed while the replacements ran.
    if (SearchPrefs().SelectAfterReplacing && FSwListed(psw)) {
        if (!FSelEmpty(&selWas) && (selWas.lnLast > selWas.lnFirst || (selWas.flags & fSelRect))) {
            int32_t lnLast = std::max(selWas.lnFirst, selWas.lnLast + pdoc->cln - clnBefore);
            if (!(selWas.flags & fSelRect) && selWas.ichLim == 0 && lnLast > selWas.lnFirst)
                --lnLast;
            SwSelectLines(psw, selWas.lnFirst, std::min(lnLast, std::max(pdoc->cln - 1, 0)));
        } else {
            // The old caret may lie past the end of a text that has become shorter, so the line is
            // limited first and then the column, by the length of that line.
            int32_t ln = std::min(selWas.lnFirst, std::max(pdoc->cln - 1, 0));
            int ich = std::min<int>(selWas.ichFirst, CchLineOfDoc(pdoc, ln));
            SwSetSel(psw, ln, ich, ln, ich);
        }
        SwEnsurePosVisible(psw, psw->sel.lnFirst, psw->sel.ichFirst);
    }
    // After the caret moved: the position shown for the move does not replace the count.
    StatusInvalidatePos();
    StatusUpdatePos();
    if (c > 0)
        StatusMsg("%d replacements", c);
    else if (c == 0)
        StatusMsg("No replacements");
    // A run stopped before its first replacement counts as cancelled, 2. One stopped after some
    // replacements returns 0, since the text has changed.
    return c < 0 ? 1 : fStopped && c == 0 ? 2 : 0;
}

// ---- Search Files and Replace Files ----

// The state of one file dialog's run, for its callbacks.
struct FileDlgRun {
    bool fReplace = false;
    // Set by FileDlgAccept alone. RunFileDlg goes by it and not only by the returned key, because
    // the request is filled in only on that path.
    bool fAccepted = false;
    FileRunRequest req;
    // The options the dialog started from. FileDlgAccept lays the boxes over a copy of them, so
    // settings without a box in the dialog, such as the result columns, reach the request as well.
    SearchOptions optStart;
    bool fProjectWideStart = false;
    char szPattern[256] = "";
    char szReplace[256] = "";
};
// FileDlgAccept gets no context argument, so the run is reached through this pointer. RunFileDlg
// sets it for the time of the dialog and then puts the previous value back.
FileDlgRun* pfdrCur;

// The Search button has no difEnds, unlike Close. A click goes to FileDlgAccept, which may refuse
// an empty pattern and leave the dialog open, and which ends it itself once the request is
// complete.
const DlgItem rgitSearchFiles[] = {
    {1, 66, 1, 14, "Search", ditButton, difDefault, flkMain, 0, 0},
    {3, 66, 1, 14, "Select All", ditButton, 0, flkSelectAll, 0, 0},
    {5, 66, 1, 14, "Show &Dirs", ditButton, 0, flkShowDirs, 0, 0},
    {7, 66, 1, 14, "Close", ditButton, difEnds, flkClose, 0, 0},
    {9, 66, 1, 14, "Browse...", ditButton, 0, flkBrowse, 0, 0},
    {11, 66, 1, 14, "Help", ditButton, 0, flkHelp, 0, 0},
    {0, 2, 1, 62, "", ditLabel, 0, flkDirLabel, 0, 0},
    {1, 2, 1, 11, "Find:", ditLabel, 0, 0, 0, 0},
    {1, 13, 1, 51, nullptr, ditCombo, 0, keyPattern, 0, 256},
    {3, 2, 1, 11, "&File Name:", ditLabel, 0, 0, 0, 0},
    {3, 13, 1, 51, nullptr, ditEdit, 0, flkName, 0, 256},
    {5, 2, 10, 30, nullptr, ditList, difCentre | difBold, flkList, 0, 0},
    {5, 34, 13, 30, "Options", ditGroupBox, 0, 0, 0, 0},
    {6, 35, 1, 28, "Project Wide", ditCheck, 0, keyProjectWide, 0, 0},
    {7, 35, 1, 28, "Include Subdirectories", ditCheck, 0, keySubdirs, 0, 0},
    {8, 35, 1, 28, "Case Sensitive", ditCheck, 0, keyCase, 0, 0},
    {9, 35, 1, 28, "Use Regular Expressions", ditCheck, 0, keyRegex, 0, 0},
    {10, 35, 1, 28, "Find Non-Matching", ditCheck, 0, keyNonMatch, 0, 0},
    {11, 35, 1, 28, "Whole Words Only", ditCheck, 0, keyWholeWords, 0, 0},
    {12, 35, 1, 28, "Skip Inactive Code", ditCheck, 0, keySkipDead, 0, 0},
    {13, 35, 1, 28, "Skip Comments", ditCheck, 0, keySkipComments, 0, 0},
    {14, 35, 1, 28, "Search Only Comments", ditCheck, 0, keyOnlyComments, 0, 0},
    {15, 35, 1, 28, "Regular Expression Syntax:", ditLabel, 0, 0, 0, 0},
    {16, 35, 1, 28, nullptr, ditChoice, 0, keyRegexType, 0, 0},
    {15, 2, 3, 30, "Search Results", ditGroupBox, 0, 0, 0, 0},
    {16, 3, 1, 26, "Include in Results...", ditButton, 0, keyResultsOptions, 0, 0},
    {0, 0, 0, 0, nullptr, ditEnd, 0, 0, 0, 0},
};
// The procedure is null because FileDlgItem is handed to RunFileListDlgVariant instead, next to
// the file list's own handling.
const DlgTable dtSearchFiles = {0, 0, 19, 81, "Search Files", nullptr, dlgfRowFirst, 0, rgitSearchFiles};

const DlgItem rgitReplaceFiles[] = {
    {1, 66, 1, 14, "Replace", ditButton, difDefault, flkMain, 0, 0},
    {3, 66, 1, 14, "Select All", ditButton, 0, flkSelectAll, 0, 0},
    {5, 66, 1, 14, "Show &Dirs", ditButton, 0, flkShowDirs, 0, 0},
    {7, 66, 1, 14, "Cancel", ditButton, difEnds, flkClose, 0, 0},
    {9, 66, 1, 14, "Help", ditButton, 0, flkHelp, 0, 0},
    {11, 66, 1, 14, "Browse...", ditButton, 0, flkBrowse, 0, 0},
    {0, 2, 1, 62, "", ditLabel, 0, flkDirLabel, 0, 0},
    {1, 2, 1, 11, "Old:", ditLabel, 0, 0, 0, 0},
    {1, 13, 1, 51, nullptr, ditCombo, 0, keyPattern, 0, 256},
    {2, 2, 1, 11, "New:", ditLabel, 0, 0, 0, 0},
    {2, 13, 1, 51, nullptr, ditCombo, 0, keyReplacement, 0, 256},
    {3, 2, 1, 11, "&File Name:", ditLabel, 0, 0, 0, 0},
    {3, 13, 1, 51, nullptr, ditEdit, 0, flkName, 0, 256},
    {5, 2, 14, 30, nullptr, ditList, difCentre | difBold, flkList, 0, 0},
    {5, 34, 18, 30, "Options", ditGroupBox, 0, 0, 0, 0},
    {6, 35, 1, 28, "Project Wide", ditCheck, 0, keyProjectWide, 0, 0},
    {7, 35, 1, 28, "Include Subdirectories", ditCheck, 0, keySubdirs, 0, 0},
    {8, 35, 1, 28, "Case Sensitive", ditCheck, 0, keyCase, 0, 0},
    {9, 35, 1, 28, "Use Regular Expressions", ditCheck, 0, keyRegex, 0, 0},
    {10, 35, 1, 28, "One Occurrence/Line", ditCheck, 0, keyOnePerLine, 0, 0},
    {11, 35, 1, 28, "Whole Words Only", ditCheck, 0, keyWholeWords, 0, 0},
    {12, 35, 1, 28, "Skip Inactive Code", ditCheck, 0, keySkipDead, 0, 0},
    {13, 35, 1, 28, "Skip Comments", ditCheck, 0, keySkipComments, 0, 0},
    {14, 35, 1, 28, "Search Only Comments", ditCheck, 0, keyOnlyComments, 0, 0},
    {15, 35, 1, 28, "Preserve Old Case", ditCheck, 0, keyPreserveCase, 0, 0},
    {16, 35, 1, 28, "Confirm Each Replacement", ditCheck, 0, keyConfirm, 0, 0},
    {17, 35, 1, 28, "Confirm Each File", ditCheck, 0, keyConfirmFile, 0, 0},
    {18, 35, 2, 28, "Include Read-Only Files (keep buffers open)", ditCheck, 0, keyReadOnly, 0, 0},
    {20, 35, 1, 28, "Regular Expression Syntax:", ditLabel, 0, 0, 0, 0},
    {21, 35, 1, 28, nullptr, ditChoice, 0, keyRegexType, 0, 0},
    {0, 0, 0, 0, nullptr, ditEnd, 0, 0, 0, 0},
};
const DlgTable dtReplaceFiles = {0, 0, 23, 81, "Replace Files", nullptr, dlgfRowFirst, 0, rgitReplaceFiles};

// The options as the file dialog shows them, and back.
void SetFileDlgOptions(DlgRunState* prs, const SearchOptions& opt)
{
    // Serves both file dialogs, so some keys set here are missing from one of them: Find
    // Non-Matching from Replace, Confirm and One Occurrence/Line from Search. It counts on
    // DlgSetItemValue letting an absent key pass.
    DlgSetItemValue(prs, keyCase, !opt.IgnoreCase);
    DlgSetItemValue(prs, keyRegex, opt.UseRegexp);
    DlgSetItemValue(prs, keyNonMatch, opt.FindNonMatch);
    DlgSetItemValue(prs, keyWholeWords, opt.FindWholeWords);
    DlgSetItemValue(prs, keySkipDead, opt.SkipDeadCode);
    DlgSetItemValue(prs, keySkipComments, opt.SkipComments);
    // The two comment filters exclude each other. If the stored options have both on, Skip
    // Comments wins in the dialog.
    DlgSetItemValue(prs, keyOnlyComments, opt.SkipComments ? 0 : opt.OnlyComments);
    DlgSetItemValue(prs, keyRegexType, ValidRexType(opt.RegexType));
    DlgSetItemValue(prs, keyOnePerLine, opt.FindOnePerLine);
    DlgSetItemValue(prs, keyPreserveCase, opt.ReplacePreserveCase);
    DlgSetItemValue(prs, keyConfirm, opt.ReplaceConfirm);
    DlgSetItemValue(prs, keyConfirmFile, opt.ReplaceConfirmFile);
    DlgSetItemValue(prs, keyReadOnly, opt.ReplaceInReadOnlyFiles);
    DlgSetItemValue(prs, keySubdirs, opt.FindSubdirs);
}

void GetFileDlgOptions(DlgRunState* prs, bool fReplace, SearchOptions* popt)
{
    popt->IgnoreCase = !DlgGetItemValue(prs, keyCase);
    popt->UseRegexp = DlgGetItemValue(prs, keyRegex) != 0;
    popt->FindWholeWords = DlgGetItemValue(prs, keyWholeWords) != 0;
    popt->SkipDeadCode = DlgGetItemValue(prs, keySkipDead) != 0;
    popt->SkipComments = DlgGetItemValue(prs, keySkipComments) != 0;
    popt->OnlyComments = DlgGetItemValue(prs, keyOnlyComments) != 0;
    popt->RegexType = ValidRexType((int32_t)DlgGetItemValue(prs, keyRegexType));
    popt->FindSubdirs = DlgGetItemValue(prs, keySubdirs) != 0;
    // Items that only one dialog has are read only for that dialog. Reading the others would write
    // a meaningless value over an option this dialog does not show.
    if (fReplace) {
        popt->FindOnePerLine = DlgGetItemValue(prs, keyOnePerLine) != 0;
        popt->ReplacePreserveCase = DlgGetItemValue(prs, keyPreserveCase) != 0;
        popt->ReplaceConfirm = DlgGetItemValue(prs, keyConfirm) != 0;
        popt->ReplaceConfirmFile = DlgGetItemValue(prs, keyConfirmFile) != 0;
        popt->ReplaceInReadOnlyFiles = DlgGetItemValue(prs, keyReadOnly) != 0;
    } else
        popt->FindNonMatch = DlgGetItemValue(prs, keyNonMatch) != 0;
    // Neither filter has a box here, so both are switched off; otherwise a value set elsewhere
    // would narrow the search unseen.
    popt->SkipStrings = 0;
    popt->FindExactReference = 0;
}

bool FHasWildcards(const char* sz) { return strpbrk(sz, "*?") != nullptr; }

// Key 1: the chosen entries (or the one file named) and the options are taken, and the dialog
// ends; the run goes on after it.
int FileDlgAccept(int key, const char* szPath, const Plex* pplRows)
{
    FileDlgRun* pfdr = pfdrCur;
    DlgRunState* prs = PdlgCurrent();
    // Returns 2 for a key that is not the main button, 1 when the input is refused and the dialog
    // stays open, and 0 when the request is complete.
    if (!pfdr || !prs || key != flkMain)
        return 2;
    DlgGetItemText(prs, keyPattern, pfdr->szPattern);
    if (!pfdr->szPattern[0]) {
        BeepError();
        return 1;
    }
    if (pfdr->fReplace)
        DlgGetItemText(prs, keyReplacement, pfdr->szReplace);
    FileRunRequest& req = pfdr->req;
    // Taken from optStart and not from the global options, so changes made through Include in
    // Results are part of this run.
    req.opt = pfdr->optStart;
    GetFileDlgOptions(prs, pfdr->fReplace, &req.opt);
    req.entries.clear();
    req.fSingleFile = false;
    char szName[256];
    DlgGetItemText(prs, flkName, szName);
    // A name with * or ? is a filter for the run. A plain name is no filter; it arrives as szPath
    // and counts below only when no row was chosen.
    req.szFileSpec = FHasWildcards(szName) ? szName : "";
    // The list's "." and ".." rows are ways to move, not folders to search.
    char szHere[256], szUp[256];
    MakeFullPath(".", szHere);
    MakeFullPath("..", szUp);
    for (int i = 0; pplRows && i < pplRows->count; ++i) {
        char sz[256];
        // pplRows holds row numbers, not paths. FileListPathAt supplies the path and tells files
        // from folders, which becomes the entry's fFolder.
        int32_t row = *(const int32_t*)pplRows->At(i);
        bool fFile = FileListPathAt(row, sz);
        if (!sz[0] || (!fFile && (FSameFile(sz, szHere) || FSameFile(sz, szUp))))
            continue;
        req.entries.push_back({sz, !fFile});
    }
    // The file typed by name is used only when the list gave no entry. fSingleFile then lets
    // RunSearchFiles search it directly, without building a file list.
    if (req.entries.empty()) {
        if (!szPath || !szPath[0]) {
            BeepError();
            return 1;
        }
        req.entries.push_back({szPath, false});
        req.fSingleFile = true;
    }
    // The preference remembers the box for the next file dialog. RunFileDlg relies on this when it
    // decides whether to restore the old value.
    GeneralPrefs().OpenDlgProjOnly = DlgGetItemValue(prs, keyProjectWide) != 0 ? 1 : 0;
    pfdr->fAccepted = true;
    DlgEndWith(prs, flkMain);
    return 0;
}

int32_t FileDlgItem(DlgRunState* prs, int msg, int key, intptr_t p1, intptr_t p2)
{
    FileDlgRun* pfdr = pfdrCur;
    int32_t result = 0;
    // Also covers messages that arrive while no run is set up; the rest of the procedure reads the
    // run freely.
    if (!pfdr)
        return 0;
    if (key == keyRegexType && FillRegexTypeList(msg, p1, p2, &result))
        return result;
    if ((key == keyPattern || key == keyReplacement) && FillPatternHistory(msg, p1, p2, &result))
        return result;
    if (FPatternComboMessage(prs, msg, p1))
        return 0;
    switch (msg) {
    case dlgmInit:
        // The options go in before the exclusion test below, since they set Include
        // Subdirectories, which has to give way when Project Wide is on.
        SetFileDlgOptions(prs, pfdr->optStart);
        DlgSetItemText(prs, keyPattern, pfdr->szPattern);
        if (pfdr->fReplace)
            DlgSetItemText(prs, keyReplacement, pfdr->szReplace);
        // "Project Wide" and "Include Subdirectories" exclude each other.
        if (DlgGetItemValue(prs, keyProjectWide))
            DlgSetItemValue(prs, keySubdirs, 0);
        DlgFocusItem(prs, keyPattern);
        break;
    case dlgmCommand:
        switch (key) {
        case keyPattern:
        case keyReplacement:
            PatternComboEvent(prs, key);
            break;
        case keyProjectWide:
            if (DlgGetItemValue(prs, keyProjectWide))
                DlgSetItemValue(prs, keySubdirs, 0);
            break;
        case keySubdirs:
            // Clearing Project Wide from here is not a click on it, so the file list is told with
            // FileListItemEvent; without that it would go on showing the project's files.
            if (DlgGetItemValue(prs, keySubdirs) && DlgGetItemValue(prs, keyProjectWide)) {
                DlgSetItemValue(prs, keyProjectWide, 0);
                FileListItemEvent(prs, flkProjectWide);
            }
            break;
        case keySkipComments:
            if (DlgGetItemValue(prs, keySkipComments))
                DlgSetItemValue(prs, keyOnlyComments, 0);
            break;
        case keyOnlyComments:
            if (DlgGetItemValue(prs, keyOnlyComments))
                DlgSetItemValue(prs, keySkipComments, 0);
            break;
        case keyResultsOptions:
            // Edits the run's starting options, not the global ones, so the choice is stored only
            // if the dialog is then accepted.
            EditResultsOptions(&pfdr->optStart, "Search Files");
            break;
        }
        break;
    }
    return 0;
}

// Runs the Search Files (fReplace false) or Replace Files dialog; hstbEntries (taken, may be null) a
// prepared list to show. Key 1 when the dialog took a request into *pfdr, else 2.
int RunFileDlg(bool fReplace, HeapBlock* hstbEntries, FileDlgRun* pfdr)
{
    pfdr->fReplace = fReplace;
    pfdr->optStart = *PsearchOptionsGlobal();
    // The flag is set when the Search or Replace dialog hands over to this one, and it holds for
    // one opening. The pattern just typed there then wins over the selection.
    if (searchState.fCarry) {
        GetSearchPattern(pfdr->szPattern);
        searchState.fCarry = false;
    } else
        GetInitialPattern(pfdr->szPattern);
    GetSearchReplacement(pfdr->szReplace);
    // "Project Wide" is the file list's own item (the same key), so that the list follows it.
    static_assert((int)keyProjectWide == (int)flkProjectWide);
    const DlgTable& dt = fReplace ? dtReplaceFiles : dtSearchFiles;
    FileDlgRun* pfdrOuter = pfdrCur;
    pfdrCur = pfdr;
    HeapBlock* hstb = hstbEntries;
    // A prepared list would be overlaid by the project's files, so Project Wide is off while it is
    // shown. The old value comes back on cancel; on accept FileDlgAccept has already stored the
    // user's own choice.
    int32_t prefWas = GeneralPrefs().OpenDlgProjOnly;
    if (hstbEntries)
        GeneralPrefs().OpenDlgProjOnly = 0;
    int key = RunFileListDlgVariant(&dt, nullptr, hstb ? &hstb : nullptr, false, true, true, nullptr, FileDlgAccept,
                                    nullptr, FileDlgItem, nullptr);
    if (hstbEntries) {
        // The dialog got the address of hstb and may have put another list there, so the local is
        // freed and not hstbEntries. A caller must not use its list after this.
        FreeFileList(hstb);
        if (!pfdr->fAccepted)
            GeneralPrefs().OpenDlgProjOnly = prefWas;
    }
    pfdrCur = pfdrOuter;
    return pfdr->fAccepted ? key : 2;
}

}  // namespace

int SearchFilesDlg(HeapBlock* hstbEntries)
{
    // Returns 2 when cancelled, otherwise the result of the run. The pattern and the options are
    // stored before the run starts, so they survive a run that is interrupted.
    searchState.icmdDialog = cmdSearchFiles;
    FileDlgRun fdr;
    if (RunFileDlg(false, hstbEntries, &fdr) != flkMain)
        return 2;
    AddSearchHistory(fdr.szPattern);
    SetSearchPattern(fdr.szPattern, nullptr, patOriginTyped);
    searchState.fLiteral = false;
    StoreSearchOptions(fdr.req.opt);
    fdr.req.szPattern = fdr.szPattern;
    return RunSearchFiles(fdr.req);
}

int ReplaceFilesDlg(HeapBlock* hstbEntries)
{
    searchState.icmdDialog = cmdReplaceFiles;
    FileDlgRun fdr;
    if (RunFileDlg(true, hstbEntries, &fdr) != flkMain)
        return 2;
    AddSearchHistory(fdr.szPattern);
    AddSearchHistory(fdr.szReplace);
    // Unlike Search Files, this passes the replacement on too, even an empty one, so that a
    // replacement that deletes is remembered as such.
    SetSearchPattern(fdr.szPattern, fdr.szReplace, patOriginTyped);
    searchState.fLiteral = false;
    StoreSearchOptions(fdr.req.opt);
    fdr.req.szPattern = fdr.szPattern;
    fdr.req.szReplace = fdr.szReplace;
    return RunReplaceFiles(fdr.req);
}

// ---- Search Results Options ----

namespace {

// Some of these values repeat search dialog keys with another meaning, so they may be used only
// with the items of rgitResults and in ResultsOptionsProc.
enum : int { keyResContainer = 34, keyResFile = 31, keyResLine = 32, keyResText = 33, keyResLinks = 35,
             keyResNormalize = 36, keyResLabel = 50 };

int32_t ResultsOptionsProc(DlgRunState* prs, int msg, int key, intptr_t, intptr_t)
{
    // When a click on the file, line or text box leaves all four columns off, the file name comes
    // back on, as a result line without any column would be empty.
    if (msg == dlgmCommand && (key == keyResFile || key == keyResLine || key == keyResText)) {
        bool fAny = false;
        for (int k : {keyResFile, keyResLine, keyResText, keyResContainer})
            fAny = fAny || DlgGetItemValue(prs, k) != 0;
        if (!fAny)
            DlgSetItemValue(prs, keyResFile, 1);
    }
    return 0;
}

const DlgItem rgitResults[] = {
    {1, 52, 1, 12, "OK", ditButton, difDefault | difEnds | difReadBack, dlgKeyOk, 0, 0},
    {3, 52, 1, 12, "Cancel", ditButton, difEnds, dlgKeyCancel, 0, 0},
    {5, 52, 1, 12, "Help", ditButton, 0, dlgKeyHelp, 0, 0},
    {1, 2, 3, 48, "", ditLabel, 0, keyResLabel, 0, 0},
    {4, 2, 1, 48, "Include name of container function or class", ditCheck, 0, keyResContainer, 0, 0},
    {5, 2, 1, 48, "Include file names", ditCheck, 0, keyResFile, 0, 0},
    {6, 2, 1, 48, "Include line numbers", ditCheck, 0, keyResLine, 0, 0},
    {7, 2, 1, 48, "Include line text", ditCheck, 0, keyResText, 0, 0},
    {8, 2, 1, 48, "Create Source Links", ditCheck, 0, keyResLinks, 0, 0},
    {9, 2, 1, 48, "Normalize file names", ditCheck, 0, keyResNormalize, 0, 0},
    {0, 0, 0, 0, nullptr, ditEnd, 0, 0, 0, 0},
};

}  // namespace

int EditResultsOptions(SearchOptions* popt, const char* szCommandName)
{
    char szText[300];
    snprintf(szText, sizeof szText,
             "These options control what information is included in the Search Results for the %s command.",
             szCommandName ? szCommandName : "");
    // The table is copied because the label's text differs with each call. Index 3 is that label,
    // so an item inserted before it in rgitResults would get the text instead. The copy and szText
    // both have to live until DlgRun returns.
    std::vector<DlgItem> items(std::begin(rgitResults), std::end(rgitResults));
    items[3].text = szText;
    DlgTable dt = {0, 0, 11, 66, "Search Results Options", ResultsOptionsProc, dlgfRowFirst, 0, items.data()};
    // The slots follow the check boxes of rgitResults from top to bottom, and the assignments
    // after the dialog use the same order.
    intptr_t values[] = {popt->ResultContainer, popt->ResultFileName, popt->ResultLineNumber, popt->ResultLineText,
                         popt->ResultSourceLinks, popt->ResultNormalizeFileNames};
    if (DlgRun(&dt, 0, values) != dlgKeyOk)
        return 2;
    SearchOptions opt = *popt;
    opt.ResultContainer = values[0] != 0;
    opt.ResultFileName = values[1] != 0;
    opt.ResultLineNumber = values[2] != 0;
    opt.ResultLineText = values[3] != 0;
    opt.ResultSourceLinks = values[4] != 0;
    opt.ResultNormalizeFileNames = values[5] != 0;
    // An OK without a change returns 2 like a cancel, so 0 means that *popt really changed;
    // SearchCmd marks the configuration on that result alone.
    if (FSearchOptionsEqual(&opt, popt))
        return 2;
    *popt = opt;
    return 0;
}

// ---- Go To Line ----

namespace {

// The "Go To Line" dialog, preset to the caret's line (1-based); the caret goes to the start of
// the line entered, a line past the end meaning the last.
int GoToLineCmd()
{
    Sw* psw = PswCurrent();
    if (!psw || !psw->pdoc)
        return 1;
    static const DlgItem rgit[] = {
        {1, 2, 1, 12, "Go to Line:", ditLabel, 0, 0, 0, 0},
        {1, 15, 1, 14, nullptr, ditEdit, difUnsigned, 10, 1, 2147483647},
        {3, 4, 1, 11, "OK", ditButton, difDefault | difEnds | difReadBack, dlgKeyOk, 0, 0},
        {3, 17, 1, 11, "Cancel", ditButton, difEnds, dlgKeyCancel, 0, 0},
        {0, 0, 0, 0, nullptr, ditEnd, 0, 0, 0, 0},
    };
    static const DlgTable dt = {0, 0, 5, 31, "Go To Line", nullptr, dlgfRowFirst, 0, rgit};
    intptr_t values[] = {psw->sel.lnFirst + 1};
    if (DlgRun(&dt, 0, values) != dlgKeyOk)
        return 2;
    // The dialog may have let another window become current meanwhile.
    psw = PswCurrent();
    if (!psw || !psw->pdoc)
        return 1;
    int64_t line = static_cast<uint32_t>(values[0]);
    // Turns the 1-based entry into a line index and keeps it inside the text: 120 in a text of 100
    // lines gives 99, and 0 gives 0. The arithmetic is 64-bit, so a large entry cannot become
    // negative. The inner max covers an empty text.
    int32_t ln = static_cast<int32_t>(std::clamp<int64_t>(line - 1, 0, std::max(0, psw->pdoc->cln - 1)));
    HistoryPushCurPos();
    SwScrollToLine(psw, ln, true);
    SwSetSel(psw, ln, 0, ln, 0);
    // The anchor moves along with the caret; left at the old place, a later extension of the
    // selection would start from there.
    SetSelAnchor(ln, 0);
    HistoryPushCurPos();
    return 0;
}

}  // namespace

// ---- Renumber ----

int CchParseNumber(const char* pch, int cch, int64_t* pn, int* pradix)
{
    *pn = 0;
    *pradix = 10;
    // Returns the number of characters the number takes, 0 when the text does not start with a
    // digit; a sign is the caller's affair. "0x1F" gives 31, radix 16, length 4, and "017" gives
    // 15, radix 8, length 3.
    if (cch <= 0 || pch[0] < '0' || pch[0] > '9')
        return 0;
    int i = 0, radix = 10;
    // The prefix counts only with a hex digit after it. In "0xg" the number is the plain 0, of
    // length 1, and the rest stays text.
    if (cch >= 3 && pch[0] == '0' && (pch[1] == 'x' || pch[1] == 'X') && isxdigit((unsigned char)pch[2]))
        radix = 16, i = 2;
    else if (cch >= 2 && pch[0] == '0' && pch[1] >= '0' && pch[1] <= '9')
        radix = 8, i = 1;
    uint64_t n = 0;
    for (; i < cch; ++i) {
        int d;
        char ch = pch[i];
        if (ch >= '0' && ch <= '9')
            d = ch - '0';
        else if (radix == 16 && isxdigit((unsigned char)ch))
            d = (tolower((unsigned char)ch) - 'a') + 10;
        else
            break;
        if (d >= radix)
            break;
        // From 2^60 on further digits are consumed but no longer added. Below that even n * 16 +
        // 15 fits in 64 bits, so n cannot wrap, and the returned length still covers the whole
        // number.
        if (n < (uint64_t)1 << 60)
            n = n * (uint64_t)radix + (uint64_t)d;
    }
    *pn = (int64_t)n;
    *pradix = radix;
    return i;
}

void FormatNumber(int64_t n, int radix, char* szOut)
{
    // szOut needs 32 bytes. The prefixes are the ones CchParseNumber recognises: 31 in radix 16
    // becomes 0x1f, and 0 in radix 8 becomes 00, which reads back as octal. In octal and hex a
    // negative number appears as its 64-bit pattern.
    if (radix == 8)
        snprintf(szOut, 32, "0%llo", (unsigned long long)n);
    else if (radix == 16)
        snprintf(szOut, 32, "0x%llx", (unsigned long long)n);
    else
        snprintf(szOut, 32, "%lld", (long long)n);
}

namespace {

// Bytes from 0x80 up belong to UTF-8 characters and count as letters, so a digit after an accented
// letter is part of a name.
bool FIdentCh(char ch) { return isalnum((unsigned char)ch) || ch == '_' || (unsigned char)ch >= 0x80; }

}  // namespace

int RenumberSel(Sw* psw, const Sel* psel, int radix, int mode, int64_t nStart, int64_t nOffset, int* pcLong)
{
    *pcLong = 0;
    // Returns the number of lines rewritten, or -1 on failure; *pcLong receives the lines skipped
    // as too long. The text comes from the selection and not from psw, which may be null or show
    // another document.
    Doc* pdoc = psel->doc;
    if (!pdoc)
        return -1;
    int32_t lnFirst = psel->lnFirst, lnLast = std::min(psel->lnLast, pdoc->cln - 1);
    bool fWhole = FSelEmpty(psel);
    if (fWhole)
        lnFirst = 0, lnLast = pdoc->cln - 1;
    // Marks a counter that has no value yet. In the automatic mode the first number met replaces
    // it, so that number keeps its value and the later ones count on from it.
    const int64_t nUnset = 2147483647;
    int64_t counter = mode == renumStartAt ? nStart : nUnset;
    if (!FDocBeginEdit(pdoc))
        return -1;
    int cRewritten = 0;
    bool fFailed = false;
    // Static line buffers, shared by every call, so this must not be entered again while it runs.
    static Sln sln, slnNew;
    for (int32_t ln = lnFirst; ln <= lnLast && !fFailed; ++ln) {
        DocFetchLine(pdoc, ln, &sln);
        int ichFrom = 0, ichTo = sln.cch;
        if (!fWhole) {
            if (psel->flags & fSelRect) {
                // The same x position falls on different characters in different lines, for
                // instance after a tab, so the block's columns are worked out anew for each line.
                // The window that made the block is preferred over psw.
                Sw* pswCol = psel->sw ? psel->sw : psw;
                if (pswCol) {
                    ichFrom = SwIchFromX(pswCol, ln, psel->xLeft);
                    ichTo = SwIchFromX(pswCol, ln, psel->xRight);
                }
            } else {
                if (ln == psel->lnFirst)
                    ichFrom = psel->ichFirst;
                // ichCarEol as the limit means that the selection takes in the line's end, and
                // then the whole line length set above applies.
                if (ln == psel->lnLast && psel->ichLim < ichCarEol)
                    ichTo = psel->ichLim;
            }
        }
        ichFrom = std::clamp<int>(ichFrom, 0, sln.cch);
        ichTo = std::clamp<int>(ichTo, ichFrom, sln.cch);
        std::string out(sln.rgch, (size_t)ichFrom);
        bool fAny = false;
        // Counting goes on in a local copy, and counter takes it over only once the line is dealt
        // with.
        int64_t counterLine = counter;
        for (int ich = ichFrom; ich < ichTo;) {
            char ch = sln.rgch[ich];
            // A digit inside a name is left alone: in "x86[10]" only the 10 counts. The look back
            // uses the original line and also sees the character just before the selection.
            if (ch >= '0' && ch <= '9' && !(ich > 0 && FIdentCh(sln.rgch[ich - 1]))) {
                int64_t n;
                int radixOwn;
                // The length ends at ichTo, so digits beyond the selection are not read as part of
                // the number and are appended unchanged later.
                int cchNum = CchParseNumber(sln.rgch + ich, ichTo - ich, &n, &radixOwn);
                int64_t nNew;
                if (mode == renumOffset)
                    nNew = n + nOffset;
                else {
                    if (counterLine == nUnset)
                        counterLine = n;
                    // With a start of 10, "a 3 b 7" becomes "a 10 b 11". In the automatic mode "5,
                    // 9, 2" becomes "5, 6, 7".
                    nNew = counterLine++;
                }
                char sz[32];
                // A radix of 0 keeps the notation each number had, so hex and decimal numbers in
                // one line stay as they are written.
                FormatNumber(nNew, radix ? radix : radixOwn, sz);
                out += sz;
                ich += cchNum;
                fAny = true;
                continue;
            }
            out += ch;
            ++ich;
        }
        // Lines without a number are not written back, so they do not count as rewritten.
        if (!fAny)
            continue;
        out.append(sln.rgch + ichTo, (size_t)(sln.cch - ichTo));
        if ((int)out.size() > cchSearchLineMax) {
            // The line stays as it was; its numbers still count, so the later ones follow on.
            ++*pcLong;
            counter = counterLine;
            continue;
        }
        counter = counterLine;
        memcpy(slnNew.rgch, out.data(), out.size());
        SetSlnCch(&slnNew, (int)out.size());
        if (!FDocReplaceLine(pdoc, ln, &slnNew))
            fFailed = true;
        else
            ++cRewritten;
    }
    // Reached after a failed line too, since the edit was begun and has to be ended. The result is
    // used: an edit that does not end well also gives -1.
    bool fEnded = FDocEndEdit(pdoc);
    // The changed numbers may have other lengths and the old columns no longer fit, so a stream
    // selection is widened to whole lines. A column block and a bare caret are not touched.
    if (!fFailed && fEnded && psw && !fWhole && !(psel->flags & fSelRect) && psw->pdoc == pdoc)
        SwSelectLines(psw, lnFirst, lnLast);
    return fFailed || !fEnded ? -1 : cRewritten;
}

namespace {

// The value of keyNumbers is the index of the chosen radio, and it is passed to RenumberSel as the
// mode. The radios therefore have to stand in the order of renumAuto, renumStartAt and
// renumOffset.
enum : int { keyRadix = 10, keyNumbers = 11, keyStartAt = 12, keyOffset = 13 };

int32_t RenumberProc(DlgRunState* prs, int msg, int key, intptr_t, intptr_t)
{
    if (msg == dlgmCommand) {
        if (key == keyStartAt || key == keyOffset) {
            DlgItem* pit = DlgItemAt(prs, DlgIndexFromKey(prs, key));
            // Only typing by the user should move the choice; a change made by the program carries
            // difSetByProgram. A field that has been emptied puts the choice back to Auto.
            if (pit && !(pit->flags & difSetByProgram)) {
                int choice = FDlgItemTextEmpty(prs, key) ? renumAuto : key == keyStartAt ? renumStartAt : renumOffset;
                if (DlgGetItemValue(prs, keyNumbers) != choice)
                    DlgSetItemValue(prs, keyNumbers, choice);
            }
        } else if (key == keyNumbers) {
            int choice = (int)DlgGetItemValue(prs, keyNumbers);
            if (choice == renumStartAt)
                DlgFocusItem(prs, keyStartAt);
            else if (choice == renumOffset)
                DlgFocusItem(prs, keyOffset);
        } else if (key == dlgKeyOk) {
            // Only the field that the choice uses is checked. "-0x10 " passes, with its sign and
            // trailing blank, while "12a" and an empty field are refused.
            int choice = (int)DlgGetItemValue(prs, keyNumbers);
            if (choice == renumStartAt || choice == renumOffset) {
                int k = choice == renumStartAt ? keyStartAt : keyOffset;
                char sz[64];
                DlgGetItemText(prs, k, sz);
                const char* pch = sz;
                while (*pch == ' ' || *pch == '\t')
                    ++pch;
                bool fNeg = *pch == '-';
                int64_t n;
                int radix;
                // fNeg is 0 or 1 and steps over the sign, which CchParseNumber would not accept.
                int cch = CchParseNumber(pch + fNeg, (int)strlen(pch + fNeg), &n, &radix);
                const char* pchEnd = pch + fNeg + cch;
                while (*pchEnd == ' ' || *pchEnd == '\t')
                    ++pchEnd;
                if (cch == 0 || *pchEnd) {
                    AlertWarning("Not a valid number: %s", sz);
                    DlgFocusItem(prs, k);
                    // The OK button ends the dialog by its flags; this call holds it open so that
                    // the number can be corrected.
                    DlgKeepOpen(prs);
                }
            }
        }
    }
    return 0;
}

const DlgItem rgitRenumber[] = {
    {1, 36, 1, 12, "OK", ditButton, difDefault | difEnds | difReadBack, dlgKeyOk, 0, 0},
    {3, 36, 1, 12, "Cancel", ditButton, difEnds, dlgKeyCancel, 0, 0},
    {5, 36, 1, 12, "Help", ditButton, 0, dlgKeyHelp, 0, 0},
    {0, 1, 6, 13, "Radix", ditGroupBox, 0, 0, 0, 0},
    {0, 0, 0, 0, nullptr, ditRadioGroup, 0, keyRadix, 0, 0},
    {1, 2, 1, 11, "Auto", ditRadio, 0, 60, 0, 0},
    {2, 2, 1, 11, "Decimal", ditRadio, 0, 61, 0, 0},
    {3, 2, 1, 11, "Hex", ditRadio, 0, 62, 0, 0},
    {4, 2, 1, 11, "Octal", ditRadio, 0, 63, 0, 0},
    {0, 15, 6, 20, "Numbers", ditGroupBox, 0, 0, 0, 0},
    {0, 0, 0, 0, nullptr, ditRadioGroup, 0, keyNumbers, 0, 0},
    {1, 16, 1, 9, "Auto", ditRadio, 0, 64, 0, 0},
    {2, 16, 1, 9, "Start at", ditRadio, 0, 65, 0, 0},
    {3, 16, 1, 9, "Offset", ditRadio, 0, 66, 0, 0},
    {2, 26, 1, 8, "", ditEdit, 0, keyStartAt, 0, 21},
    {3, 26, 1, 8, "", ditEdit, 0, keyOffset, 0, 21},
    {0, 0, 0, 0, nullptr, ditEnd, 0, 0, 0, 0},
};
const DlgTable dtRenumber = {0, 0, 7, 50, "Renumber", RenumberProc, dlgfRowFirst, 0, rgitRenumber};

// Indexed by the radio chosen under Radix, in the order Auto, Decimal, Hex, Octal. The 0 makes
// RenumberSel keep each number's own radix.
constexpr int rgRadixOfChoice[] = {0, 10, 16, 8};

int64_t NumberOfField(const char* sz)
{
    // The text needs no check here: RenumberProc has refused a bad number in the field that is
    // used, and the field that is not used simply yields 0 or an ignored value.
    while (*sz == ' ' || *sz == '\t')
        ++sz;
    bool fNeg = *sz == '-';
    int64_t n = 0;
    int radix;
    CchParseNumber(sz + fNeg, (int)strlen(sz + fNeg), &n, &radix);
    return fNeg ? -n : n;
}

int RenumberCmd()
{
    Sw* psw = PswCurrent();
    if (!psw || !psw->pdoc)
        return 1;
    // The two choices last until the program ends and change only on OK. The number fields start
    // empty each time.
    static int choiceRadix = 0, choiceNumbers = 0;
    char szStart[24] = "", szOffset[24] = "";
    intptr_t values[] = {choiceRadix, choiceNumbers, (intptr_t)szStart, (intptr_t)szOffset};
    if (DlgRunWithProc(&dtRenumber, 0, values, RenumberProc) != dlgKeyOk)
        return 2;
    choiceRadix = (int)values[0];
    choiceNumbers = (int)values[1];
    psw = PswCurrent();
    if (!psw || !psw->pdoc)
        return 1;
    // A copy, since RenumberSel sets the window's selection and must not change the one it is
    // reading from.
    Sel sel = psw->sel;
    int cLong = 0;
    int c = RenumberSel(psw, &sel, rgRadixOfChoice[std::clamp(choiceRadix, 0, 3)], choiceNumbers,
                        NumberOfField(szStart), NumberOfField(szOffset), &cLong);
    if (c < 0)
        return 1;
    if (cLong > 0)
        AlertWarning("%d lines were left as they were: renumbered they would pass %d characters.", cLong,
                     cchSearchLineMax);
    return 0;
}

// ---- Highlight Word ----

// Formatted lines are cached with their word styles: the cache goes before the windows repaint.
void RefreshHighlights()
{
    FormatResetCache();
    SwRefreshAll(false);
}

int HighlightWordCmd()
{
    Sw* psw = PswCurrent();
    if (!psw || !psw->pdoc)
        return 1;
    char sz[80];
    GetCurSymbolName(sz, false);
    size_t cch = strlen(sz);
    // Trailing blanks are cut because the word list is searched by the exact text.
    while (cch > 0 && (sz[cch - 1] == ' ' || sz[cch - 1] == '\t'))
        sz[--cch] = 0;
    if (!cch || !FIdentCh(sz[0]) || isdigit((unsigned char)sz[0])) {
        BeepError();
        return 1;
    }
    // The command is a toggle: if the word was in the list it is now removed, and only otherwise
    // is it added. When adding fails nothing has changed, and the repaint is skipped.
    if (!RemoveHighlightWord(sz) && !AddHighlightWord(sz, styHighlightWord))
        return 1;
    RefreshHighlights();
    return 0;
}

// 277 and 278: the selection or the word at the caret, selected, is the pattern, taken literally.
int SearchForSelectionCmd(bool fBackward)
{
    Sw* psw = PswCurrent();
    if (!psw || !psw->pdoc)
        return 1;
    char sz[4096];
    // Asks for the word to be selected too, so that a forward search goes on after it and a
    // backward one before it. Blanks are kept as they are, since the text has to match literally.
    if (!LoadWordAtCaret(sz, true, false, 4095)) {
        BeepError();
        return 1;
    }
    // The pattern holds 255 bytes: the cut falls on a whole character.
    char szPattern[256];
    CopyUtf8Cut(szPattern, sz, (int)strlen(sz), 255);
    AddSearchHistory(szPattern);
    SetSearchPattern(szPattern, nullptr, patOriginDocument);
    // Has to be set before the search below, which reads it to decide between plain text and a
    // regular expression.
    searchState.fLiteral = true;
    PsearchOptionsGlobal()->FindBackward = fBackward;
    return SearchFromCaret(false, false) == 1 ? 0 : 1;
}

// Stores the pattern without searching or touching the selection; the direction commands use it
// afterwards. It stays literal until a dialog or LoadSearchPattern sets a new one.
int LoadSearchStringCmd()
{
    char sz[4096];
    if (!LoadWordAtCaret(sz, false, false, 4095)) {
        BeepError();
        return 1;
    }
    char szPattern[256];
    CopyUtf8Cut(szPattern, sz, (int)strlen(sz), 255);
    DlgHistoryAddSz(szPattern);
    SetSearchPattern(szPattern, nullptr, patOriginDocument);
    searchState.fLiteral = true;
    return 0;
}

int SearchDirectionCmd(bool fBackward)
{
    // The first byte is the length, so 0 means that no pattern is stored. Without this test
    // FindAndSelect would return 0 silently, with no word to the user.
    if (!searchStrings.stPattern[0]) {
        StatusMsg("No search pattern specified");
        BeepError();
        return 1;
    }
    PsearchOptionsGlobal()->FindBackward = fBackward;
    return SearchFromCaret(false, false) == 1 ? 0 : 1;
}

}  // namespace

int SearchCmd(int icmd)
{
    switch (icmd) {
    case 411:   // Complete Symbol
    case 779:   // Complete Snippet
        return CmdCompleteSymbol(icmd);
    case cmdSearchForward: return SearchDirectionCmd(false);
    case cmdSearchBackward: return SearchDirectionCmd(true);
    case cmdSearchDlg: return SearchDlgCmd();
    case cmdReplaceDlg: return ReplaceDlgCmd();
    case cmdGoToLine: return GoToLineCmd();
    case cmdRenumber: return RenumberCmd();
    case cmdSearchFiles:
        // A Ctrl-click opens the project search when a project is open and its dialog is
        // registered. Commands started by key are left out, since Ctrl may be held as part of the
        // shortcut.
        if (CmdSourceRunning() != cmdsrcKey && FCtrlClickedCmd() && iprojCurrent >= 0 && pfnSearchProjectDlg)
            return pfnSearchProjectDlg();
        return SearchFilesDlg(nullptr);
    case cmdReplaceFiles: return ReplaceFilesDlg(nullptr);
    case cmdSearchSelForward: return SearchForSelectionCmd(false);
    case cmdSearchSelBackward: return SearchForSelectionCmd(true);
    case cmdLoadSearchString: return LoadSearchStringCmd();
    case cmdHighlightWord: return HighlightWordCmd();
    case cmdClearHighlights:
        FreeHighlightWords();
        RefreshHighlights();
        return 0;
    case cmdResultsOptions:
        if (EditResultsOptions(PsearchOptionsGlobal(), "Search Files") == 0)
            SetConfigDirty();
        return 0;
    }
    // Numbers without a case above get a second chance with the symbol window before the command
    // is reported as not available.
    if (FSymbolWindowCmd(icmd))
        return SymbolWindowCmd(icmd);
    return CmdNotAvailable(icmd);
}

// ---- The runs over files ----

namespace {

// The chosen entries as a file-name table of full paths, folders marked as the loops know them.
HeapBlock* HstbOfEntries(const std::vector<FileRunEntry>& entries)
{
    // The entries keep their order, so entry i of the vector is entry i of the table; the callers
    // count on this when they build their index lists. The caller frees the result. If one name
    // cannot be added, the partial table is freed and null returned.
    HeapBlock* hstb = HstbNewForCount((uint32_t)entries.size() + 1);
    if (!hstb)
        return nullptr;
    for (const FileRunEntry& e : entries)
        if (!FAppendSzToStb(hstb, e.path.c_str(), e.fFolder ? valStbFolder : -1)) {
            FreeFileList(hstb);
            return nullptr;
        }
    return hstb;
}

bool FIsResultsBuffer(const char* szPath)
{
    char szResults[256];
    GetSearchResultsPath(szResults);
    return FSameFile(szPath, szResults);
}

}  // namespace

int RunSearchFiles(const FileRunRequest& req)
{
    if (req.entries.empty())
        return 1;
    // The results buffer receives the matches while the run goes on, so searching it would mean
    // reading a text that the run itself is changing.
    if (req.fSingleFile && FIsResultsBuffer(req.entries[0].path.c_str())) {
        AlertWarning("Can't search %s.", req.entries[0].path.c_str());
        return 1;
    }
    SearchOptions opt = req.opt;
    NormalizeSearchOptions(&opt);
    int32_t lnHeader = -1;
    // Opened before Setup, which needs it as the place to write to. From here on FinishResults
    // gets the header line on the way out, also when Setup fails.
    Doc* pdocResults = OpenSearchResults(req.szPattern.c_str(), &lnHeader);
    if (!pdocResults)
        return 2;
    SearchRun run;
    run.Init();
    if (run.Setup(&opt, req.szPattern.c_str(), nullptr, pdocResults) < 0) {
        ErcAlertPending();
        run.FinishResults(pdocResults, lnHeader);
        run.Free();
        return 1;
    }
    snprintf(run.szFileSpec, sizeof run.szFileSpec, "%s", req.szFileSpec.c_str());
    bool fOk;
    if (req.fSingleFile) {
        // The one file named counts for the summary as a list of one.
        int32_t cBefore = run.cMatches;
        fOk = run.SearchFile(req.entries[0].path.c_str());
        run.cFilesSearched = 1;
        run.cFilesMatched = run.cMatches > cBefore ? 1 : 0;
    } else {
        HeapBlock* hstb = HstbOfEntries(req.entries);
        if (!hstb) {
            run.Free();
            return 1;
        }
        // An index list that names every entry once, 0 to size - 1, as the file loop works on a
        // choice out of a table.
        std::vector<int32_t> rgi(req.entries.size());
        for (size_t i = 0; i < rgi.size(); ++i)
            rgi[i] = (int32_t)i;
        fOk = run.SearchFileIndexes(rgi.data(), (int)rgi.size(), hstb);
        FreeFileList(hstb);
    }
    // A run that stopped without being short of memory was stopped by the user. This gives 2,
    // while low memory gives 1. The flag is read before Free.
    bool fCancelled = !fOk && !run.fLowMemory;
    run.FinishResults(pdocResults, lnHeader);
    run.Free();
    return fCancelled ? 2 : fOk ? 0 : 1;
}

int RunReplaceFiles(const FileRunRequest& req)
{
    // Returns 0 when the run went through, 2 when it was interrupted and 1 for any other failure.
    // The message with the count appears in each of these cases once the run has started, since an
    // interrupted run may have replaced something.
    if (req.entries.empty())
        return 1;
    SearchOptions opt = req.opt;
    opt.SearchMethod = opt.UseRegexp ? smRegex : smSimple;
    SearchRun run;
    run.Init();
    if (run.SetupReplace(&opt, req.szPattern.c_str(), req.szReplace.c_str(), nullptr, nullptr) < 0) {
        ErcAlertPending();
        run.Free();
        return 1;
    }
    snprintf(run.szFileSpec, sizeof run.szFileSpec, "%s", req.szFileSpec.c_str());
    HeapBlock* hstb = HstbOfEntries(req.entries);
    if (!hstb) {
        run.Free();
        return 1;
    }
    std::vector<int32_t> rgi(req.entries.size());
    for (size_t i = 0; i < rgi.size(); ++i)
        rgi[i] = (int32_t)i;
    int f = run.ReplaceFileIndexes(rgi.data(), (int)rgi.size(), hstb);
    FreeFileList(hstb);
    if (run.cMatches > 0)
        StatusMsg("%d replacements", run.cMatches);
    else
        StatusMsg("No replacements");
    // The errors are kept during the run and written out together at its end, so this has to come
    // before Free.
    run.WriteErrors();
    bool fCancelled = !f && run.fInterrupted;
    run.Free();
    return f ? 0 : fCancelled ? 2 : 1;
}

int ListWholeFileMatches(Doc* pdoc, const char* szPattern, int32_t lnFirst, int32_t lnEnd)
{
    if (!pdoc)
        return 1;
    // The matches are written into the results buffer, so that buffer cannot be the text that is
    // being read.
    if (pdoc->flags & fDocSearchResults) {
        char szTitle[256];
        GetDocTitle(pdoc, szTitle);
        AlertWarning("Can't search %s.", szTitle);
        return 1;
    }
    SearchOptions opt = OneFileOptions();
    if (searchState.fLiteral)
        opt.UseRegexp = 0, opt.SearchMethod = smSimple;
    NormalizeSearchOptions(&opt);
    // Repeated after NormalizeSearchOptions, so that the filters are off whatever that call did to
    // the copy.
    opt.SkipComments = opt.OnlyComments = opt.FindExactReference = opt.SkipDeadCode = opt.SkipStrings = 0;
    int32_t lnHeader = -1;
    Doc* pdocResults = OpenSearchResults(szPattern, &lnHeader);
    if (!pdocResults)
        return 2;
    SearchRun run;
    run.Init();
    if (run.Setup(&opt, szPattern, nullptr, pdocResults) < 0) {
        ErcAlertPending();
        run.FinishResults(pdocResults, lnHeader);
        run.Free();
        return 1;
    }
    // Takes both -1, meaning the whole text, and an end that lies past the last line.
    if (lnEnd < 0 || lnEnd > pdoc->cln)
        lnEnd = pdoc->cln;
    // One edit of the buffer for the whole listing: each edit begun alone would copy the
    // buffer's marks, one source link a line, again.
    bool fEdit = FDocBeginEdit(pdocResults);
    bool fOk = run.ListMatches(pdoc, std::max(lnFirst, 0), lnEnd);
    // If the edit could not begin, the listing still ran, and there is nothing to end. FDocEndEdit
    // stands first in the condition, so it is called even when the listing failed.
    if (fEdit)
        fOk = FDocEndEdit(pdocResults) && fOk;
    run.cFilesSearched = 1;
    run.cFilesMatched = run.cMatches > 0 ? 1 : 0;
    run.FinishResults(pdocResults, lnHeader);
    unsigned cMatches = (unsigned)run.cMatches;
    run.Free();
    StatusInvalidatePos();
    StatusUpdatePos();
    StatusMsg("%u Matches", cMatches);
    return fOk ? 0 : 1;
}
