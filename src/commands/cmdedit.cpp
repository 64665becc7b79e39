// cmdedit.cpp: the editing commands. Each works on the current window's document and selection
// and changes lines only inside an edit transaction, whose refusal (read-only, browse mode, a
// running macro) makes it fail with the document's own message.
#include "commands/cmdedit.h"
#include "commands/cmd.h"
#include "commands/cmdhandlers.h"
#include "display/outline.h"
#include "display/swedit.h"
#include "doc/doc.h"
#include "doc/docedit.h"
#include "doc/docfetch.h"
#include "doc/doclines.h"
#include "doc/docsel.h"
#include "doc/paste.h"
#include "doc/typing.h"
#include "shell/config.h"
#include "shell/dta.h"
#include "shell/hubinit.h"
#include "shell/status.h"
#include "toolbox/codepage.h"
#include "toolbox/dlg.h"
#include "toolbox/dlgalert.h"
#include "toolbox/dlgcom.h"
#include "toolbox/draw.h"
#include "toolbox/sound.h"
#include "toolbox/stlmult.h"
#include "toolbox/strings.h"
#include "toolbox/util.h"
#include <windows.h>
#include <objbase.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

int cTypingOpen = 0;

// Command indexes of this module.
constexpr int cmdCutLine = 16, cmdCutWord = 28, cmdCutLineLeft = 29, cmdCutLineRight = 30,
              cmdReformParagraph = 80, cmdCut = 90, cmdCopy = 91, cmdPaste = 92, cmdCutWordLeft = 93,
              cmdInsertLine = 94, cmdInsertLineBeforeNext = 95, cmdJoinLines = 96, cmdPasteLine = 101,
              cmdCopyLine = 102, cmdCutOrPaste = 127, cmdInsertNewLine = 137, cmdRestoreLines = 157,
              cmdDuplicate = 248, cmdCopyLineRight = 255, cmdDragLineUp = 436, cmdDragLineDown = 437,
              cmdDragLineUpMore = 438, cmdDragLineDownMore = 439, cmdSpecialEdit = 505, cmdUppercase = 506,
              cmdLowercase = 507, cmdToggleCase = 508, cmdInsertAscii = 509, cmdDeleteLine = 649,
              cmdSpacesToTabs = 651, cmdTabsToSpaces = 652, cmdSlideInText = 653, cmdTrimWhitespace = 661,
              cmdShowInExplorer = 804, cmdCopyFilePath = 805, cmdCommentLines = 841, cmdUncommentLines = 842,
              cmdInsertGuid = 846, cmdGoBack = 43, cmdToggleInsert = 23;

constexpr int cchRightMarginDefault = 80;   // when the document type gives no right margin

// The open drag-line sequence: the document whose edit it holds.
Doc* pdocDragSeq;

// Insert ASCII's remembered radix (0 auto, 10, 16, 8) and code text.
int radixAscii = 0;
char szAsciiCode[32];

const char szLineTooLong[] =
    "Some lines were left as they were: the change would make them longer than 4092 characters.";

const char szParagraphTooLong[] =
    "The paragraph was left as it was: it holds a line longer than 4092 characters.";

Sw* PswEditable()
{
    Sw* psw = PswCurrent();
    return psw && psw->pdoc ? psw : nullptr;
}

// The last line a selection covers: one ending at index 0 of a later line leaves that line out.
int32_t LnLastOfSel(const Sel* psel, Doc* pdoc)
{
    int32_t ln = psel->lnLast;
    if (ln > psel->lnFirst && psel->ichLim == 0 && !(psel->flags & fSelRect))
        --ln;
    return std::clamp(ln, 0, std::max(0, pdoc->cln - 1));
}

int32_t LnFirstOfSel(const Sel* psel, Doc* pdoc) { return std::clamp(psel->lnFirst, 0, std::max(0, pdoc->cln - 1)); }

// A line longer than a document line is held in pieces: the line commands work on the file's
// lines, from the first piece of the one holding lnFirst to the last piece of the one holding
// lnLast.
void FileLinesOf(Doc* pdoc, int32_t* plnFirst, int32_t* plnLast)
{
    int32_t lnA, lnB;
    FileLineAround(pdoc, *plnFirst, plnFirst, &lnB);
    FileLineAround(pdoc, std::max(*plnLast, *plnFirst), &lnA, plnLast);
}

int32_t LnFileLineFirst(Doc* pdoc, int32_t ln)
{
    int32_t lnFirst, lnLast;
    FileLineAround(pdoc, ln, &lnFirst, &lnLast);
    return lnFirst;
}

int32_t LnFileLineLast(Doc* pdoc, int32_t ln)
{
    int32_t lnFirst, lnLast;
    FileLineAround(pdoc, ln, &lnFirst, &lnLast);
    return lnLast;
}

// Line ln holds more than a line buffer (a piece of a CR file lengthened by LF bytes).
bool FLongerThanALine(Doc* pdoc, int32_t ln)
{
    if (CbStoredLine(pdoc, ln) <= cchSlnMax)
        return false;
    std::string text;
    DocFileLineText(pdoc, ln, ln, &text);
    return text.size() > static_cast<size_t>(cchSlnMax);
}

// Line ln starts a line of the file (no piece runs on into it).
bool FStartsFileLine(Doc* pdoc, int32_t ln) { return ln <= 0 || ln >= pdoc->cln || !FDocLineIsPiece(pdoc, ln - 1); }

// A stream selection from the start of a file line over the end of its last (an end past the
// text of any of a line's pieces takes in the line's end).
bool FWholeLineSel(const Sel* psel, Doc* pdoc)
{
    if (!psel->fExtended || (psel->flags & fSelRect) || psel->ichFirst != 0 || !FStartsFileLine(pdoc, psel->lnFirst))
        return false;
    if (psel->ichLim == 0 && psel->lnLast > psel->lnFirst)
        return FStartsFileLine(pdoc, psel->lnLast);
    return psel->ichLim >= CchLineOfDoc(pdoc, psel->lnLast) && psel->ichLim >= ichCarEol;
}

int IndentWidthOf(const DocTypeOptions& dt)
{
    if (dt.IndentWidth > 0)
        return dt.IndentWidth;
    return dt.TabWidth > 0 ? dt.TabWidth : 4;
}

int TabWidthOf(const DocTypeOptions& dt) { return dt.TabWidth > 0 ? dt.TabWidth : 4; }

// The display column of ich in the line (tabs to the next multiple of cchTab).
int ColOfIch(const Sln& sln, int ich, int cchTab)
{
    int col = 0;
    for (int i = 0; i < ich && i < sln.cch; ++i)
        col = sln.rgch[i] == '\t' ? (col / cchTab + 1) * cchTab : col + 1;
    return col;
}

// Which ends of the window's selection stand past the text of their lines (an extended
// selection's end there takes in the line end), read before a change that may shorten lines.
struct SelPast {
    bool fFirst, fLim;
};
SelPast SelPastOf(Sw* psw)
{
    const Sel& sel = psw->sel;
    return {sel.ichFirst > CchLineOfDoc(psw->pdoc, sel.lnFirst), sel.ichLim > CchLineOfDoc(psw->pdoc, sel.lnLast)};
}

// A selection kept over a change that shortened its lines, set in the window: an end that stood
// in the text ends at most at the text's end now, one past it still takes in the line end.
void SetSelClampedToLines(Sw* psw, const Sel& sel, SelPast past)
{
    if (sel.flags & fSelRect) {
        Sel selSet = sel;
        SwSetSelFromSel(psw, &selSet);
        return;
    }
    auto clamp = [&](int32_t ln, int32_t ich, bool fPast) {
        if (ich >= ichCarEol)
            return ich;
        if (fPast && sel.fExtended)
            return static_cast<int32_t>(ichCarEol);
        return std::min<int32_t>(ich, CchLineOfDoc(psw->pdoc, ln));
    };
    Sel selSet = sel;
    SelSetPos(&selSet, sel.lnFirst, clamp(sel.lnFirst, sel.ichFirst, past.fFirst), sel.lnLast,
              clamp(sel.lnLast, sel.ichLim, past.fLim));
    SwSetSelFromSel(psw, &selSet);
}

// ---- Clipboard ----

bool FCopySel(const Sel* psel)
{
    if (!pdocClipboard || !psel->doc)
        return false;
    return FCopySelToDoc(pdocClipboard, psel);
}

int CutCmd(Sw* psw)
{
    Sel sel = psw->sel;
    if (!FCopySel(&sel))
        return 1;
    if (!SelDeleteText(&sel))
        return 1;
    SwSetSelFromSel(psw, &sel);
    SwEnsurePosVisible(psw, sel.lnFirst, sel.ichFirst);
    return 0;
}

int PasteCmd(Sw* psw)
{
    if (!pdocClipboard)
        return 1;
    Sel sel = psw->sel;
    return FPasteDocAtSel(pdocClipboard, &sel) ? 0 : 1;
}

int DuplicateCmd(Sw* psw)
{
    Doc* pdoc = psw->pdoc;
    Sel sel = psw->sel;
    int32_t ln = sel.lnLast;
    int ich = std::min<int>(sel.ichLim, CchLineOfDoc(pdoc, ln));
    bool fAfterLast = false;
    if (FWholeLineSel(&sel, pdoc)) {
        // Whole lines of the file: the copy goes in after the last piece of the last.
        int32_t lnFirst = sel.lnFirst, lnLast = sel.ichLim == 0 ? sel.lnLast - 1 : sel.lnLast;
        FileLinesOf(pdoc, &lnFirst, &lnLast);
        ln = lnLast + 1;
        ich = 0;
        fAfterLast = ln >= pdoc->cln;
        if (sel.ichLim == 0)
            SelSetPos(&sel, lnFirst, 0, ln, 0);
        else
            SelSetPos(&sel, lnFirst, 0, lnLast, ichCarEol);
    }
    if (!FCopySel(&sel))
        return 1;
    if (fAfterLast) {
        // Whole lines at the document's end go in as lines after the last one: a paste at the end
        // of the last line's text would join it.
        Sel selClip{};
        selClip.doc = pdocClipboard;
        int32_t lnClipLast = std::max(0, pdocClipboard->cln - 1);
        SelSetPos(&selClip, 0, 0, lnClipLast, ichCarEol);
        if (!DocInsertSelText(pdoc, pdoc->cln, 0, &selClip))
            return 1;
        int32_t lnEnd = std::max(0, pdoc->cln - 1);
        SwSetSel(psw, lnEnd, CchLineOfDoc(pdoc, lnEnd), lnEnd, CchLineOfDoc(pdoc, lnEnd));
        SwScrollToLine(psw, lnEnd, false);
        return 0;
    }
    SwSetSel(psw, ln, ich, ln, ich);
    // The copy keeps its text as it is: smart paste would re-indent it to its new place.
    Sel selAt = psw->sel;
    Sel selOut = selAt;
    if (!FPasteDoc(pdocClipboard, &selAt, false, false, &selOut))
        return 1;
    SwSetSelFromSel(psw, &selOut);
    SwScrollToLine(psw, selOut.lnLast, false);
    return 0;
}

int CopyLineCmd(Sw* psw)
{
    Doc* pdoc = psw->pdoc;
    const Sel& sel = psw->sel;
    int32_t lnFirst = LnFirstOfSel(&sel, pdoc);
    int32_t lnLast = std::clamp(sel.lnLast, lnFirst, std::max(0, pdoc->cln - 1));
    bool fPastEnd = sel.fExtended && sel.ichFirst == 0 && sel.ichLim > CchLineOfDoc(pdoc, lnLast);
    FileLinesOf(pdoc, &lnFirst, &lnLast);
    int32_t lnNext = lnLast + 1 + std::max(0, OutlineHiddenAt(psw->poutline, lnLast));
    if (lnNext >= pdoc->cln)
        SwSetSel(psw, lnFirst, 0, pdoc->cln - 1, ichCarEol);
    else if (fPastEnd)
        SwSetSel(psw, lnFirst, 0, LnFileLineLast(pdoc, lnNext), ichCarEol);
    else
        SwSetSel(psw, lnFirst, 0, lnNext, 0);
    SwEnsureLineVisible(psw, std::min(lnNext, pdoc->cln - 1));
    return FCopySel(&psw->sel) ? 0 : 1;
}

int PasteLineCmd(Sw* psw)
{
    if (!pdocClipboard)
        return 1;
    // The deletion and the paste are one step to undo.
    Doc* pdoc = psw->pdoc;
    if (!FDocBeginEdit(pdoc))
        return 1;
    Sel sel = psw->sel;
    bool fOk = true;
    if (sel.fExtended) {
        fOk = SelDeleteText(&sel);
        if (fOk)
            SwSetSelFromSel(psw, &sel);
    }
    if (fOk) {
        // Before the line of the file, not between its pieces.
        int32_t ln = LnFileLineFirst(pdoc, sel.lnFirst);
        SwSetSel(psw, ln, 0, ln, 0);
        Sel selAt = psw->sel;
        fOk = FPasteDocAtSel(pdocClipboard, &selAt);
    }
    return FDocEndEdit(pdoc) && fOk ? 0 : 1;
}

// Changes the selection as a cut-line command says, then cuts. An empty range cuts nothing.
int CutRangeCmd(Sw* psw, int icmd)
{
    Doc* pdoc = psw->pdoc;
    const Sel sel = psw->sel;
    int32_t lnFirst = LnFirstOfSel(&sel, pdoc);
    int32_t lnLast = std::clamp(sel.lnLast, lnFirst, std::max(0, pdoc->cln - 1));
    switch (icmd) {
    case cmdCutLine:
        FileLinesOf(pdoc, &lnFirst, &lnLast);
        SwSetSel(psw, lnFirst, 0, lnLast, ichCarEol);
        break;
    case cmdCutWord:
        if (!sel.fExtended) {
            int cch = CchLineOfDoc(pdoc, lnLast);
            if (sel.ichLim >= cch) {
                if (lnLast + 1 >= pdoc->cln)
                    return 0;
                SwSetSel(psw, sel.lnFirst, sel.ichFirst, lnLast + 1, 0);   // the line end is the next token
            } else {
                SwSetSel(psw, sel.lnFirst, sel.ichFirst, lnLast, IchNextWordStart(pdoc, lnLast, sel.ichLim));
            }
        }
        break;
    case cmdCutWordLeft:
        if (!sel.fExtended) {
            if (sel.ichFirst <= 0)
                return 0;
            int ich = std::min<int>(sel.ichFirst, CchLineOfDoc(pdoc, lnFirst));
            SwSetSel(psw, lnFirst, IchTokenStart(pdoc, lnFirst, ich - 1), lnFirst, ich);
        }
        break;
    case cmdCutLineLeft:
        SwSetSel(psw, LnFileLineFirst(pdoc, lnFirst), 0, lnFirst, sel.ichFirst);
        break;
    case cmdCutLineRight:
        lnLast = LnFileLineLast(pdoc, lnLast);
        SwSetSel(psw, sel.lnFirst, sel.ichFirst, lnLast, CchLineOfDoc(pdoc, lnLast));
        break;
    }
    if (!psw->sel.fExtended)
        return 0;
    return CutCmd(psw);
}

int DeleteLineCmd(Sw* psw)
{
    Doc* pdoc = psw->pdoc;
    int32_t lnFirst = LnFirstOfSel(&psw->sel, pdoc);
    int32_t lnLast = LnLastOfSel(&psw->sel, pdoc);
    FileLinesOf(pdoc, &lnFirst, &lnLast);
    if (!FDocBeginEdit(pdoc))
        return 1;
    bool fOk = FDocDeleteLines(pdoc, lnFirst, lnLast - lnFirst + 1);
    if (!FDocEndEdit(pdoc) || !fOk)
        return 1;
    int32_t ln = std::min(lnFirst, std::max(0, pdoc->cln - 1));
    SwSetSel(psw, ln, 0, ln, 0);
    return 0;
}

int CopyFilePathCmd(Sw* psw)
{
    char szPath[256];
    GetDocPath(psw->pdoc, szPath);
    if (!szPath[0])
        return 1;
    return SetClipboardLine(szPath) ? 0 : 1;
}

int ShowInExplorerCmd(Sw* psw)
{
    char szPath[256];
    GetDocPath(psw->pdoc, szPath);
    return szPath[0] && ShowInExplorer(szPath) ? 0 : 1;
}

// ---- Line inserts ----

int InsertLineCmd(Sw* psw, int icmd)
{
    Doc* pdoc = psw->pdoc;
    if (!FDocBeginEdit(pdoc))
        return 1;
    bool fOk = true;
    if (icmd == cmdInsertLine) {
        int32_t ln = psw->sel.lnFirst;
        SwSetSel(psw, ln, psw->sel.ichFirst, ln, psw->sel.ichFirst);
        // Above the line of the file, not between its pieces.
        if (ln > 0 && ln < pdoc->cln)
            ln = LnFileLineFirst(pdoc, ln);
        fOk = FInsertIndentedLine(pdoc, std::clamp(ln, 0, pdoc->cln), ln) != 0;
    } else if (icmd == cmdInsertLineBeforeNext) {
        int32_t ln = psw->sel.lnLast;
        fOk = FEnsureLine(pdoc);
        ln = LnFileLineLast(pdoc, std::clamp(ln, 0, std::max(0, pdoc->cln - 1)));
        if (fOk) {
            Sln sln, slnNew;
            DocFetchLine(pdoc, ln, &sln);
            int ichCaret = 0;
            SplitLineWithIndent(pdoc, ln, &sln, &slnNew, sln.cch, true, &ichCaret);
            fOk = FDocInsertLineAt(pdoc, ln + 1, &slnNew);
            if (fOk)
                SwSetSel(psw, ln + 1, slnNew.cch, ln + 1, slnNew.cch);
        }
    } else {
        int32_t ln = psw->sel.lnFirst;
        int ich = std::min<int>(psw->sel.ichFirst, CchLineOfDoc(pdoc, ln));
        if (ln >= 0 && ln < pdoc->cln && FLongerThanALine(pdoc, ln)) {
            // A piece that LF bytes of a CR file made longer than a line: the line of the file is
            // split as one text.
            int32_t lnA, lnB;
            FileLineAround(pdoc, ln, &lnA, &lnB);
            std::string text;
            std::vector<size_t> ibStarts;
            DocFileLineText(pdoc, lnA, lnB, &text, &ibStarts);
            size_t ib = std::min(ibStarts[static_cast<size_t>(ln - lnA)] + static_cast<size_t>(ich), text.size());
            int32_t lnBNow = lnB;
            Sln slnEmpty;
            SetSlnCch(&slnEmpty, 0);
            fOk = FDocReplaceFileLine(pdoc, lnA, lnB, text.data(), ib, &lnBNow) &&
                  FDocInsertLineAt(pdoc, lnBNow + 1, &slnEmpty) &&
                  FDocReplaceFileLine(pdoc, lnBNow + 1, lnBNow + 1, text.data() + ib, text.size() - ib);
        } else {
            fOk = FDocSplitLine(pdoc, ln, ich, true);
        }
        if (fOk)
            SwSetSel(psw, ln, ich, ln, ich);
    }
    if (!FDocEndEdit(pdoc) || !fOk)
        return 1;
    SwEnsurePosVisible(psw, psw->sel.lnFirst, psw->sel.ichFirst);
    return 0;
}

// ---- Indentation ----

// The caret's index on the first line follows the change there; an extended selection becomes
// its whole lines.
void SelAfterLineEdit(Sw* psw, const Sel& selWas, int32_t lnFirst, int32_t lnLast, int dichFirst)
{
    if (selWas.fExtended) {
        SwSetSel(psw, lnFirst, 0, lnLast, ichCarEol);
    } else {
        int ich = std::max(0, selWas.ichFirst + dichFirst);
        ich = std::min(ich, CchLineOfDoc(psw->pdoc, selWas.lnFirst));
        SwSetSel(psw, selWas.lnFirst, ich, selWas.lnFirst, ich);
    }
}

// ---- Commenting ----

// Rewrites the file lines from the one holding lnFirst to the one holding lnLast in one
// transaction. fn edits a line's whole text: 1 stores it (with the caret's shift when it is the
// selection's first line), 0 leaves it, -1 stops with the edit error it recorded. A line within
// the line limit may not pass it (the command fails, changing nothing); a longer one, held in
// pieces, is cut in pieces again. The selection is then placed as after a line edit.
template <class F>
int EditSelLines(Sw* psw, const Sel& selWas, int32_t lnFirst, int32_t lnLast, F fn)
{
    Doc* pdoc = psw->pdoc;
    FileLinesOf(pdoc, &lnFirst, &lnLast);
    if (!FDocBeginEdit(pdoc))
        return 1;
    bool fOk = true;
    int dichFirst = 0;
    std::string text;
    for (int32_t ln = lnFirst; ln <= lnLast && fOk;) {
        int32_t lnA, lnB;
        FileLineAround(pdoc, ln, &lnA, &lnB);
        DocFileLineText(pdoc, lnA, lnB, &text);
        size_t cchWas = text.size();
        int d = 0;
        int r = fn(lnA, &text, &d);
        if (r < 0) {
            fOk = false;
            break;
        }
        if (r > 0) {
            if (cchWas <= static_cast<size_t>(cchSlnMax) && text.size() > static_cast<size_t>(cchSlnMax)) {
                SetEditError(ercEditInsertTooLong, pdoc);
                fOk = false;
                break;
            }
            int32_t lnBNow = lnB;
            fOk = FDocReplaceFileLine(pdoc, lnA, lnB, text.data(), text.size(), &lnBNow);
            lnLast += lnBNow - lnB;
            lnB = lnBNow;
            if (lnA == selWas.lnFirst)
                dichFirst = d;
        }
        ln = lnB + 1;
    }
    if (!FDocEndEdit(pdoc) || !fOk)
        return 1;
    SelAfterLineEdit(psw, selWas, lnFirst, lnLast, dichFirst);
    return 0;
}

int CommentCmd(Sw* psw, bool fComment)
{
    Doc* pdoc = psw->pdoc;
    char szPrefix[4];
    int cchPrefix = CommentPrefixOfLang(pdoc->ilang, szPrefix);
    if (!cchPrefix)
        return 1;
    const Sel selWas = psw->sel;
    int32_t lnFirst = LnFirstOfSel(&selWas, pdoc);
    int32_t lnLast = selWas.fExtended ? LnLastOfSel(&selWas, pdoc) : lnFirst;
    return EditSelLines(psw, selWas, lnFirst, lnLast, [&](int32_t ln, std::string* ps, int* pd) {
        if (fComment) {
            ps->insert(0, szPrefix);
            *pd = cchPrefix;
            return 1;
        }
        size_t ich = 0;
        while (ich < ps->size() && FSpaceOrTab((*ps)[ich]))
            ++ich;
        if (ps->compare(ich, static_cast<size_t>(cchPrefix), szPrefix) != 0)
            return 0;
        ps->erase(ich, static_cast<size_t>(cchPrefix));
        if (ln == selWas.lnFirst && selWas.ichFirst > static_cast<int>(ich))
            *pd = -std::min(cchPrefix, selWas.ichFirst - static_cast<int>(ich));
        return 1;
    });
}

// ---- Per-line conversions over the selection ----

enum class Conv { upper, lower, toggle, spacesToTabs, tabsToSpaces, slideIn };

struct ConvWalk {
    Conv conv;
    int cchTab;
    int colSlide;            // Slide In: the column the text goes in at
    const char* szSlide;     // Slide In: the text
    bool fFailed;            // a line could not be replaced
    bool fInterrupted;
    int cTooLong;            // lines left as they were: the result would pass the limit
    int32_t cLines;
};

// The display column of byte ich of a line's text (tabs to the next multiple of cchTab).
int ColOfText(const std::string& s, size_t ich, int cchTab)
{
    int col = 0;
    for (size_t i = 0; i < ich && i < s.size(); ++i)
        col = s[i] == '\t' ? (col / cchTab + 1) * cchTab : col + 1;
    return col;
}

void ChangeCase(Conv conv, std::string* ps, size_t ichFrom, size_t ichTo)
{
    for (size_t i = ichFrom; i < ichTo && i < ps->size(); ++i) {
        unsigned char ch = static_cast<unsigned char>((*ps)[i]);
        if (ch >= 0x80)
            continue;   // bytes of multi-byte characters stay
        bool fUpper = ch >= 'A' && ch <= 'Z', fLower = ch >= 'a' && ch <= 'z';
        if (fLower && (conv == Conv::upper || conv == Conv::toggle))
            (*ps)[i] = static_cast<char>(ch - 'a' + 'A');
        else if (fUpper && (conv == Conv::lower || conv == Conv::toggle))
            (*ps)[i] = static_cast<char>(ch - 'A' + 'a');
    }
}

// Runs of blanks from ichFrom on become tabs where they reach a tab stop.
std::string TabifiedFrom(const std::string& line, size_t ichFrom, int cchTab)
{
    std::string s = line.substr(0, ichFrom);
    int col = ColOfText(line, ichFrom, cchTab);
    size_t i = ichFrom;
    while (i < line.size()) {
        if (line[i] != ' ') {
            char ch = line[i++];
            s += ch;
            col = ch == '\t' ? (col / cchTab + 1) * cchTab : col + 1;
            continue;
        }
        size_t j = i;
        while (j < line.size() && line[j] == ' ')
            ++j;
        int colEnd = col + static_cast<int>(j - i);
        // A run of two blanks or more takes a tab for every stop it reaches, the first one too
        // when a single blank reaches it; a lone blank stays.
        if (j - i >= 2) {
            while ((col / cchTab + 1) * cchTab <= colEnd) {
                s += '\t';
                col = (col / cchTab + 1) * cchTab;
            }
        }
        s.append(static_cast<size_t>(colEnd - col), ' ');
        col = colEnd;
        i = j;
    }
    return s;
}

// Tabs from ichFrom on become blanks to the next stop.
std::string UntabifiedFrom(const std::string& line, size_t ichFrom, int cchTab)
{
    std::string s = line.substr(0, ichFrom);
    int col = ColOfText(line, ichFrom, cchTab);
    for (size_t i = ichFrom; i < line.size(); ++i) {
        if (line[i] == '\t') {
            int colNext = (col / cchTab + 1) * cchTab;
            s.append(static_cast<size_t>(colNext - col), ' ');
            col = colNext;
        } else {
            s += line[i];
            ++col;
        }
    }
    return s;
}

// Slide In: the text at the column, short lines padded with blanks.
std::string SlidInto(const std::string& line, int col, const char* sz, int cchTab)
{
    size_t ich = static_cast<size_t>(std::max(0, IchFromCol(line.data(), static_cast<int>(line.size()), col, cchTab)));
    int colAt = ColOfText(line, ich, cchTab);
    std::string ins;
    if (ich >= line.size() && colAt < col)
        ins.append(static_cast<size_t>(col - colAt), ' ');
    ins += sz;
    std::string s = line;
    s.insert(ich, ins);
    return s;
}

// Converts bytes [ichFrom, ichTo) of the file line held in lnA..lnB (the blank and tab
// conversions and Slide In take it from ichFrom on); *plnB follows the pieces it is held in.
void ConvertFileLine(Doc* pdoc, ConvWalk* pw, int32_t lnA, int32_t* plnB, size_t ichFrom, size_t ichTo)
{
    std::string text;
    DocFileLineText(pdoc, lnA, *plnB, &text);
    ichFrom = std::min(ichFrom, text.size());
    ichTo = std::clamp(ichTo, ichFrom, text.size());
    std::string s = text;
    switch (pw->conv) {
    case Conv::upper:
    case Conv::lower:
    case Conv::toggle: ChangeCase(pw->conv, &s, ichFrom, ichTo); break;
    case Conv::spacesToTabs: s = TabifiedFrom(text, ichFrom, pw->cchTab); break;
    case Conv::tabsToSpaces: s = UntabifiedFrom(text, ichFrom, pw->cchTab); break;
    case Conv::slideIn: s = SlidInto(text, pw->colSlide, pw->szSlide, pw->cchTab); break;
    }
    if (s == text)
        return;
    // A line within the limit stays within it; a longer one is held in pieces already.
    if (text.size() <= static_cast<size_t>(cchSlnMax) && s.size() > static_cast<size_t>(cchSlnMax)) {
        ++pw->cTooLong;
        return;
    }
    if (!FDocReplaceFileLine(pdoc, lnA, *plnB, s.data(), s.size(), plnB))
        pw->fFailed = true;
}

// A column block: each document line's own columns.
int ConvertColumnLine(const Sel* psel, void* pv, int32_t ln, Sln* /*psln*/, int ichFrom, int ichTo)
{
    auto* pw = static_cast<ConvWalk*>(pv);
    if ((++pw->cLines & 0xFF) == 0 && FCheckInterrupt()) {
        pw->fInterrupted = true;
        return 0;
    }
    // A piece of a CR file that LF bytes made longer than a line has no columns past it.
    if (FLongerThanALine(psel->doc, ln)) {
        ++pw->cTooLong;
        return 1;
    }
    ConvertFileLine(psel->doc, pw, ln, &ln, static_cast<size_t>(std::max(0, ichFrom)),
                    static_cast<size_t>(std::max(0, ichTo)));
    return pw->fFailed ? 0 : 1;
}

// Byte offset of document position (ln, ich) in the text of the file line starting at lnA; an
// index past the text of its piece is the end of the file line when fEol (the end of a selection
// taking in the line's end), else the end of that piece.
size_t IbInFileLine(Doc* pdoc, int32_t lnA, int32_t ln, int ich, bool fEol)
{
    std::string text;
    std::vector<size_t> ibStarts;
    int32_t lnFirst, lnLast;
    FileLineAround(pdoc, lnA, &lnFirst, &lnLast);
    DocFileLineText(pdoc, lnFirst, lnLast, &text, &ibStarts);
    size_t i = static_cast<size_t>(ln - lnFirst);
    size_t ibEnd = i + 1 < ibStarts.size() ? ibStarts[i + 1] : text.size();
    if (fEol && ich > 0 && static_cast<size_t>(ich) > ibEnd - ibStarts[i])
        return text.size();
    return std::min(ibStarts[i] + static_cast<size_t>(std::max(0, ich)), ibEnd);
}

// A stream selection or caret, line of the file by line: the first from the selection's start,
// the last up to its end, every line of the file whole between; a selection ending at the start
// of a file line leaves that line out.
void ConvertStreamSel(const Sel* psel, ConvWalk* pw)
{
    Doc* pdoc = psel->doc;
    if (pdoc->cln <= 0 || psel->lnFirst >= pdoc->cln)
        return;
    int32_t lnFirst = std::max(0, psel->lnFirst);
    int32_t lnEnd = std::min(psel->lnLast, pdoc->cln - 1);
    bool fCaret = FCarEmpty(psel);
    int32_t lnA, lnB;
    FileLineAround(pdoc, lnFirst, &lnA, &lnB);
    size_t ibFrom = IbInFileLine(pdoc, lnA, lnFirst, psel->ichFirst, false);
    int32_t lnEndA, lnEndB;
    FileLineAround(pdoc, std::max(lnEnd, lnFirst), &lnEndA, &lnEndB);
    size_t ibTo = fCaret ? ibFrom : IbInFileLine(pdoc, lnEndA, std::max(lnEnd, lnFirst), psel->ichLim, true);
    if (psel->lnLast >= pdoc->cln)
        ibTo = std::string::npos;
    int32_t dln = 0;   // lines the pieces cut again added
    for (int32_t ln = lnA; ln <= lnEndB + dln;) {
        if ((++pw->cLines & 0xFF) == 0 && FCheckInterrupt()) {
            pw->fInterrupted = true;
            return;
        }
        int32_t lnFirstHere, lnLastHere;
        FileLineAround(pdoc, ln, &lnFirstHere, &lnLastHere);
        bool fFirst = lnFirstHere == lnA, fLast = lnFirstHere == lnEndA + dln;
        size_t ichFrom = fFirst ? ibFrom : 0;
        size_t ichTo = fLast ? ibTo : std::string::npos;
        if (fLast && !fFirst && ichTo == 0)
            return;
        int32_t lnLastWas = lnLastHere;
        ConvertFileLine(pdoc, pw, lnFirstHere, &lnLastHere, ichFrom, ichTo);
        if (pw->fFailed || fLast)
            return;
        dln += lnLastHere - lnLastWas;
        ln = lnLastHere + 1;
    }
}

int ConvertCmd(Sw* psw, Conv conv, const char* szSlide)
{
    Doc* pdoc = psw->pdoc;
    DocTypeOptions dt;
    SelDocTypeOptions(&psw->sel, &dt);
    const Sel selWas = psw->sel;
    const SelPast past = SelPastOf(psw);
    bool fLines = FWholeLineSel(&selWas, pdoc);
    int32_t clnWas = pdoc->cln;
    ConvWalk walk = {conv, TabWidthOf(dt), 0, szSlide, false, false, 0, 0};
    if (conv == Conv::slideIn && pdoc->cln > 0) {
        int32_t lnA, lnB;
        int32_t ln = std::clamp(selWas.lnFirst, 0, pdoc->cln - 1);
        FileLineAround(pdoc, ln, &lnA, &lnB);
        std::string text;
        DocFileLineText(pdoc, lnA, lnB, &text);
        walk.colSlide = ColOfText(text, IbInFileLine(pdoc, lnA, ln, selWas.ichFirst, false), walk.cchTab);
    }
    if (!FDocBeginEdit(pdoc))
        return 1;
    if (selWas.flags & fSelRect)
        SelForEachLine(&selWas, &walk, ConvertColumnLine, true);
    else
        ConvertStreamSel(&selWas, &walk);
    bool fOk = FDocEndEdit(pdoc) && !walk.fFailed;
    if (fLines) {
        int32_t lnFirst = selWas.lnFirst, lnLast = LnLastOfSel(&selWas, pdoc) + (pdoc->cln - clnWas);
        FileLinesOf(pdoc, &lnFirst, &lnLast);
        SwSetSel(psw, lnFirst, 0, lnLast, ichCarEol);
    } else {
        SetSelClampedToLines(psw, selWas, past);
    }
    if (walk.cTooLong)
        AlertWarning("%s", szLineTooLong);
    if (!fOk)
        return 1;
    return walk.fInterrupted ? 2 : 0;
}

// "\t" stands for a tab and "\\" for a backslash.
void UnescapeSlideText(const char* sz, char* szOut, size_t cbOut)
{
    size_t o = 0;
    for (; *sz && o + 1 < cbOut; ++sz) {
        if (sz[0] == '\\' && sz[1] == 't') {
            szOut[o++] = '\t';
            ++sz;
        } else if (sz[0] == '\\' && sz[1] == '\\') {
            szOut[o++] = '\\';
            ++sz;
        } else {
            szOut[o++] = *sz;
        }
    }
    szOut[o] = 0;
}

int SlideInCmd(Sw* psw)
{
    char sz[256] = "";
    if (!FPromptString("Slide In Text", "Text to Insert:", sz))
        return 2;
    char szText[256];
    UnescapeSlideText(sz, szText, sizeof szText);
    return ConvertCmd(psw, Conv::slideIn, szText);
}

// ---- Joining and reforming ----

int JoinLinesCmd(Sw* psw)
{
    Doc* pdoc = psw->pdoc;
    int32_t lnFirst = LnFirstOfSel(&psw->sel, pdoc);
    int32_t lnLast = LnLastOfSel(&psw->sel, pdoc);
    // Lines of the file join: the pieces of one are no lines to join.
    int cJoins = 0;
    FileLinesOf(pdoc, &lnFirst, &lnLast);
    for (int32_t ln = lnFirst; ln <= lnLast; ln = LnFileLineLast(pdoc, ln) + 1)
        ++cJoins;
    cJoins = std::max(1, cJoins - 1);
    if (LnFileLineLast(pdoc, lnFirst) + 1 >= pdoc->cln)
        return 0;
    if (!FDocBeginEdit(pdoc))
        return 1;
    bool fOk = true;
    int ichJoin = -1;
    for (int i = 0; i < cJoins && fOk && LnFileLineLast(pdoc, lnFirst) + 1 < pdoc->cln; ++i) {
        // A line held in pieces is past the limit a join keeps to.
        int32_t lnFirstEnd = LnFileLineLast(pdoc, lnFirst);
        int32_t lnSecondEnd = LnFileLineLast(pdoc, lnFirstEnd + 1);
        if ((lnFirstEnd > lnFirst || lnSecondEnd > lnFirstEnd + 1) && CchLineOfDoc(pdoc, lnFirst) > 0) {
            SetEditError(ercEditJoinTooLong, pdoc);
            fOk = false;
            break;
        }
        Sln sln;
        DocFetchLine(pdoc, lnFirst + 1, &sln);
        fOk = FDocJoinLines(pdoc, lnFirst, &sln, true);
        if (fOk && ichJoin < 0)
            ichJoin = CchLineOfDoc(pdoc, lnFirst) - (sln.cch - static_cast<int>(strspn(sln.rgch, " \t")));
    }
    if (!FDocEndEdit(pdoc) || !fOk)
        return 1;
    ichJoin = std::clamp(ichJoin, 0, CchLineOfDoc(pdoc, lnFirst));
    SwSetSel(psw, lnFirst, ichJoin, lnFirst, ichJoin);
    return 0;
}

int WidthOfLine(const Sln& sln, int cchTab) { return ColOfIch(sln, sln.cch, cchTab); }

int ReformParagraphCmd(Sw* psw)
{
    Doc* pdoc = psw->pdoc;
    DocTypeOptions dt;
    SelDocTypeOptions(&psw->sel, &dt);
    int cchTab = TabWidthOf(dt);
    int colMargin = dt.MarginWidth > 0 ? dt.MarginWidth : cchRightMarginDefault;
    int32_t lnA = LnFirstOfSel(&psw->sel, pdoc);
    int32_t lnB = psw->sel.fExtended ? LnLastOfSel(&psw->sel, pdoc) : lnA;
    if (FLineIsBlank(pdoc, lnA) && FLineIsBlank(pdoc, lnB))
        return 0;
    while (lnA > 0 && !FLineIsBlank(pdoc, lnA - 1))
        --lnA;
    while (lnB + 1 < pdoc->cln && !FLineIsBlank(pdoc, lnB + 1))
        ++lnB;
    // Its lines are joined and cut as document lines: a line held in pieces is left as it was.
    FileLinesOf(pdoc, &lnA, &lnB);
    for (int32_t ln = lnA; ln < lnB; ++ln) {
        if (FDocLineIsPiece(pdoc, ln)) {
            AlertWarning("%s", szParagraphTooLong);
            return 1;
        }
    }
    if (!FDocBeginEdit(pdoc))
        return 1;
    bool fOk = true;
    int32_t ln = lnA;
    // Every step joins a line (fewer lines) or moves on: the bound only guards against a cut
    // point that makes no progress.
    for (int64_t cSteps = 0; fOk && ln <= lnB && cSteps < 4 * int64_t{pdoc->cln} + 16; ++cSteps) {
        Sln sln;
        DocFetchLine(pdoc, ln, &sln);
        int width = WidthOfLine(sln, cchTab);
        if (width < colMargin && ln < lnB) {
            Sln slnNext;
            DocFetchLine(pdoc, ln + 1, &slnNext);
            if (FSlnBlank(&slnNext)) {
                ++ln;
                continue;
            }
            int cchWas = sln.cch;
            fOk = FDocJoinLines(pdoc, ln, &slnNext, true);
            --lnB;
            if (fOk && WidthOfLine(sln, cchTab) == width && CchLineOfDoc(pdoc, ln) == cchWas)
                ++ln;
            continue;
        }
        if (width > colMargin) {
            int ichMargin = IchFromCol(sln.rgch, sln.cch, colMargin, cchTab);
            int ichCut = IchWrapPoint(&sln, ichMargin);
            if (ichCut > 0 && ichCut < sln.cch) {
                Sln slnTail;
                memcpy(slnTail.rgch, sln.rgch + ichCut, static_cast<size_t>(sln.cch - ichCut));
                SetSlnCch(&slnTail, sln.cch - ichCut);
                int cchKeep = ichCut;
                while (cchKeep > 0 && FSpaceOrTab(sln.rgch[cchKeep - 1]))
                    --cchKeep;
                SetSlnCch(&sln, cchKeep);
                int cchLead = static_cast<int>(strspn(slnTail.rgch, " \t"));
                DeleteFromSln(&slnTail, 0, cchLead);
                fOk = FDocReplaceLine(pdoc, ln, &sln) && FDocInsertLineAt(pdoc, ln + 1, &slnTail);
                ++lnB;
            }
        }
        ++ln;
    }
    if (!FDocEndEdit(pdoc) || !fOk)
        return 1;
    lnB = std::clamp(lnB, 0, std::max(0, pdoc->cln - 1));
    SwRepaintPending(psw);
    int ich = CchLineOfDoc(pdoc, lnB);
    SwSetSel(psw, lnB, ich, lnB, ich);
    SwEnsurePosVisible(psw, lnB, ich);
    return 0;
}

// ---- Drag Line ----

// Moves lines [ln, ln + n) to stand before line lnTo (outside them, original numbering). The
// lines go as copies of their runs: every byte and the pieces of a long line stay.
bool FMoveLines(Doc* pdoc, int32_t ln, int32_t n, int32_t lnTo)
{
    if (!FDocCopyLines(pdoc, ln, n, pdoc, lnTo, 0))
        return false;
    return FDocDeleteLines(pdoc, lnTo <= ln ? ln + n : ln, n);
}

// A target inside a line held in pieces moves past its last piece (fDown) or before its first.
int32_t LnDragTarget(Doc* pdoc, int32_t lnTarget, bool fDown)
{
    if (lnTarget <= 0 || lnTarget >= pdoc->cln || FStartsFileLine(pdoc, lnTarget))
        return lnTarget;
    return fDown ? LnFileLineLast(pdoc, lnTarget) + 1 : LnFileLineFirst(pdoc, lnTarget);
}

int DragLineCmd(Sw* psw, int icmd)
{
    Doc* pdoc = psw->pdoc;
    EndDragLineSequenceUnlessOn(pdoc);
    int32_t lnFirst = LnFirstOfSel(&psw->sel, pdoc);
    int32_t lnLast = LnLastOfSel(&psw->sel, pdoc);
    FileLinesOf(pdoc, &lnFirst, &lnLast);
    int32_t n = lnLast - lnFirst + 1;
    int32_t q = std::max(1, (SwBottomLine(psw) - psw->lnTop + 1) / 4);
    int32_t lnTarget = 0;
    switch (icmd) {
    case cmdDragLineUp: lnTarget = LnDragTarget(pdoc, lnFirst - 1, false); break;
    case cmdDragLineDown: lnTarget = LnDragTarget(pdoc, lnLast + 2, true); break;
    case cmdDragLineUpMore: lnTarget = LnDragTarget(pdoc, lnFirst - q, false); break;
    default: lnTarget = LnDragTarget(pdoc, q > 1 ? lnLast + q : lnLast + 2, true); break;
    }
    // Standing before the line count is the end of the document: a block goes below the last line.
    if (lnTarget < 0 || lnTarget > pdoc->cln || pdoc->cln <= 0) {
        BeepError();
        return 1;
    }
    if (!pdocDragSeq) {
        if (!FDocBeginEdit(pdoc))
            return 1;
        pdocDragSeq = pdoc;
    }
    // The lines between the block and the target move the other way when they are fewer.
    bool fOk;
    int32_t lnNewFirst;
    if (lnTarget < lnFirst) {
        int32_t m = lnFirst - lnTarget;
        fOk = m <= n ? FMoveLines(pdoc, lnTarget, m, lnLast + 1) : FMoveLines(pdoc, lnFirst, n, lnTarget);
        lnNewFirst = lnTarget;
    } else {
        int32_t m = lnTarget - lnLast - 1;
        fOk = m <= n ? FMoveLines(pdoc, lnLast + 1, m, lnFirst) : FMoveLines(pdoc, lnFirst, n, lnTarget);
        lnNewFirst = lnTarget - n;
    }
    if (!fOk || FEditErrorPending()) {
        // The failed move goes back with the whole sequence.
        EndDragLineSequence();
        return 1;
    }
    SwSetSel(psw, lnNewFirst, 0, lnNewFirst + n - 1, ichCarEol);
    SkipNextSmoothScroll();
    SwEnsureLinesVisible(psw, lnNewFirst, n, true);
    // The run path leaves the windows alone while the sequence's edit is open: this one shows
    // the move now.
    SwUpdate(psw);
    return 0;
}

// ---- Insert ASCII and GUID ----

const DlgItem rgitInsertAscii[] = {
    {0, 34, 1, 12, "OK", ditButton, difDefault | difEnds | difReadBack, dlgKeyOk, 0, 0},
    {2, 34, 1, 12, "Cancel", ditButton, difEnds, dlgKeyCancel, 0, 0},
    {4, 34, 1, 12, "Help", ditButton, 0, dlgKeyHelp, 0, 0},
    {0, 1, 6, 15, "Radix", ditGroupBox, 0, 0, 0, 0},
    {0, 0, 0, 0, nullptr, ditRadioGroup, 0, 10, 0, 0},
    {1, 2, 1, 12, "Auto", ditRadio, 0, 12, 0, 0},
    {2, 2, 1, 12, "Decimal", ditRadio, 0, 13, 0, 0},
    {3, 2, 1, 12, "Hex", ditRadio, 0, 14, 0, 0},
    {4, 2, 1, 12, "Octal", ditRadio, 0, 15, 0, 0},
    {0, 17, 6, 16, "Insert", ditGroupBox, 0, 0, 0, 0},
    {1, 18, 1, 14, "Character Code:", ditLabel, 0, 0, 0, 0},
    {2, 18, 1, 14, "", ditEdit, 0, 11, 0, sizeof szAsciiCode},
    {0, 0, 0, 0, nullptr, ditEnd, 0, 0, 0, 0},
};
const DlgTable dtInsertAscii = {0, 0, 700, 47, "Insert ASCII", nullptr, dlgfCaption, 0, rgitInsertAscii};

constexpr int rgRadixOfChoice[] = {0, 10, 16, 8};

int ChoiceOfRadix(int radix)
{
    for (int i = 0; i < 4; ++i)
        if (rgRadixOfChoice[i] == radix)
            return i;
    return 0;
}

// The code of the character at the selection's start: its byte in the document's code page, or
// its Unicode value in a Unicode document; -1 when it has none.
int CodeAtSel(const Sel* psel)
{
    Doc* pdoc = psel->doc;
    Sln sln;
    DocFetchLine(pdoc, psel->lnFirst, &sln);
    if (psel->ichFirst >= sln.cch)
        return -1;
    const char* pch = sln.rgch + psel->ichFirst;
    int cb = std::max(1, CbUtf8CharMax(pch, sln.cch - psel->ichFirst));
    wchar_t wsz[2];
    int cwch = ::MultiByteToWideChar(CP_UTF8, 0, pch, cb, wsz, 2);
    if (cwch != 1)
        return -1;
    int cp = CodePageOfDoc(pdoc);
    if (FUnicodeCodePage(cp))
        return wsz[0];
    char ch[4];
    BOOL fDefault = FALSE;
    int cbOut = ::WideCharToMultiByte(cp == 0 ? CP_ACP : static_cast<UINT>(cp), 0, wsz, 1, ch, sizeof ch, nullptr,
                                      &fDefault);
    return cbOut == 1 && !fDefault ? static_cast<unsigned char>(ch[0]) : -1;
}

// Reads a code: auto takes "0x" hex, "0" and a digit octal, else decimal; a leading "-" is
// allowed (and then refused by the caller). False when it is no number.
bool FParseCode(const char* sz, int radix, long* pn)
{
    while (*sz == ' ' || *sz == '\t')
        ++sz;
    bool fNeg = *sz == '-';
    if (fNeg)
        ++sz;
    int base = radix;
    if (radix == 0) {
        if (sz[0] == '0' && (sz[1] == 'x' || sz[1] == 'X')) {
            base = 16;
            sz += 2;
        } else if (sz[0] == '0' && sz[1] >= '0' && sz[1] <= '9') {
            base = 8;
            ++sz;
        } else {
            base = 10;
        }
    }
    if (!*sz)
        return false;
    long n = 0;
    for (const char* p = sz; *p; ++p) {
        if (*p == ' ' || *p == '\t') {
            for (const char* r = p; *r; ++r)
                if (*r != ' ' && *r != '\t')
                    return false;
            break;
        }
        int d;
        if (*p >= '0' && *p <= '9')
            d = *p - '0';
        else if (*p >= 'a' && *p <= 'f')
            d = *p - 'a' + 10;
        else if (*p >= 'A' && *p <= 'F')
            d = *p - 'A' + 10;
        else
            return false;
        if (d >= base)
            return false;
        n = n * base + d;
        if (n > 0xFFFFF)
            n = 0xFFFFF;   // far past 255: refused all the same
    }
    *pn = fNeg ? -n : n;
    return true;
}

int InsertAsciiCmd(Sw* psw)
{
    if (psw->sel.fExtended) {
        int code = CodeAtSel(&psw->sel);
        if (code >= 0) {
            if (radixAscii == 16)
                snprintf(szAsciiCode, sizeof szAsciiCode, "%X", code);
            else if (radixAscii == 8)
                snprintf(szAsciiCode, sizeof szAsciiCode, "%o", code);
            else
                snprintf(szAsciiCode, sizeof szAsciiCode, "%d", code);
        }
    }
    char sz[sizeof szAsciiCode];
    snprintf(sz, sizeof sz, "%s", szAsciiCode);
    intptr_t values[] = {ChoiceOfRadix(radixAscii), reinterpret_cast<intptr_t>(sz)};
    if (DlgRun(&dtInsertAscii, sizeof dtInsertAscii, values) != dlgKeyOk)
        return 2;
    radixAscii = rgRadixOfChoice[std::clamp<intptr_t>(values[0], 0, 3)];
    snprintf(szAsciiCode, sizeof szAsciiCode, "%s", sz);
    return InsertCharCode(sz, radixAscii);
}

int InsertGuidCmd(Sw* psw)
{
    GUID g;
    if (FAILED(::CoCreateGuid(&g)))
        return 1;
    char sz[40];
    snprintf(sz, sizeof sz, "{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", static_cast<unsigned long>(g.Data1),
             g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6],
             g.Data4[7]);
    int32_t ln = psw->sel.lnFirst, ich = psw->sel.ichFirst;
    Sel sel = psw->sel;
    if (!FPasteSzAtSel(&sel, sz))
        return 1;
    SwSetSel(psw, ln, ich, ln, ich + static_cast<int>(strlen(sz)));
    return 0;
}

const int32_t rgSpecialEdit[] = {841, 842, -1, 506, 507, 508, -1, 651, 652, -1, 846, 509, 653, 80, 648, -1, 98, 97, 0};

}  // namespace

void CmdRecBeginTyping(int /*cmd*/) { ++cTypingOpen; }
void CmdRecEndTyping() { cTypingOpen = std::max(0, cTypingOpen - 1); }
int  CmdRecNoteCommand(int /*cmd*/) { return cTypingOpen; }
void CmdRecAddChar(int /*ch*/) {}
void CmdRecAddTypingChar(int /*value*/) {}
void CmdRecAddTypingStep(int /*value*/) {}
void CmdRecFlushTyping() {}
int  CmdRecTypingDepth() { return cTypingOpen; }

int CommentPrefixOfLang(int ilang, char* szBuf)
{
    const char* sz = "";
    switch (ilang) {
    case 1: case 3: case 4: case 6: case 7: case 12: case 13: case 14: case 20: case 21: sz = "//"; break;
    case 10: sz = "'"; break;
    case 22: sz = "#"; break;
    }
    strcpy(szBuf, sz);
    return static_cast<int>(strlen(sz));
}

bool FLineIsBlank(Doc* pdoc, int32_t ln)
{
    if (!pdoc || ln < 0 || ln >= pdoc->cln)
        return true;
    Sln sln;
    DocFetchLine(pdoc, ln, &sln);
    return FSlnBlank(&sln);
}

bool SetClipboardLine(const char* sz)
{
    if (!pdocClipboard)
        return false;
    SetFlagBits(&pdocClipboard->flags, fDocFinalEol | fDocColumnBlock, false);
    return DocSetText(pdocClipboard, sz ? sz : "") && !FEditErrorPending();
}

int IndentSelLines(Sw* psw, bool fRight)
{
    Doc* pdoc = psw->pdoc;
    DocTypeOptions dt;
    SelDocTypeOptions(&psw->sel, &dt);
    int cchIndent = IndentWidthOf(dt);
    bool fPreproc = EditOpts().IndentPreprocStatments != 0;
    const Sel selWas = psw->sel;
    int32_t lnFirst = LnFirstOfSel(&selWas, pdoc);
    int32_t lnLast = LnLastOfSel(&selWas, pdoc);
    return EditSelLines(psw, selWas, lnFirst, lnLast, [&](int32_t, std::string* ps, int* pd) {
        if (ps->empty())
            return 0;
        if (fRight) {
            if ((*ps)[0] == '#' && !fPreproc)
                return 0;
            // A line at the limit takes the whole indent or none of it (EditSelLines refuses).
            if (dt.ExpandTabs)
                ps->insert(0, static_cast<size_t>(cchIndent), ' ');
            else
                ps->insert(0, 1, '\t');
            *pd = dt.ExpandTabs ? cchIndent : 1;
            return 1;
        }
        size_t n = 0;
        if ((*ps)[0] == '\t')
            n = 1;
        else
            while (n < static_cast<size_t>(cchIndent) && n < ps->size() && (*ps)[n] == ' ')
                ++n;
        if (n == 0)
            return 0;
        ps->erase(0, n);
        *pd = -static_cast<int>(n);
        return 1;
    });
}

int FInsertIndentedLine(Doc* pdoc, int32_t ln, int32_t lnRef)
{
    if (!pdoc)
        return 0;
    DocTypeOptions dt;
    DocTypeOptionsOfDoc(pdoc, &dt);
    Sln sln;
    SetSlnCch(&sln, 0);
    if (dt.AutoIndentMode != 0) {
        int32_t lnFrom = std::max(0, lnRef);
        while (lnFrom < pdoc->cln && FLineIsBlank(pdoc, lnFrom))
            ++lnFrom;
        if (lnFrom < pdoc->cln) {
            Sln slnRef;
            DocFetchLine(pdoc, lnFrom, &slnRef);
            int cch = 0;
            while (cch < slnRef.cch && FSpaceOrTab(slnRef.rgch[cch]))
                ++cch;
            char szIndent[cbSlnText];
            memcpy(szIndent, slnRef.rgch, static_cast<size_t>(cch));
            szIndent[cch] = 0;
            int cchTab = TabWidthOf(dt);
            int col = CchIndentOfSz(szIndent, cchTab);
            if (dt.ExpandTabs) {
                SlnInsertRepeated(&sln, 0, ' ', col);
            } else {
                SlnInsertRepeated(&sln, 0, '\t', col / cchTab);
                SlnInsertRepeated(&sln, sln.cch, ' ', col % cchTab);
            }
        }
    }
    if (!FDocBeginEdit(pdoc))
        return 0;
    bool fOk = FDocInsertLineAt(pdoc, std::clamp(ln, 0, pdoc->cln), &sln);
    if (!FDocEndEdit(pdoc) || !fOk)
        return 0;
    Sw* psw = PswCurrent();
    if (psw && psw->pdoc == pdoc) {
        SwSetSel(psw, ln, sln.cch, ln, sln.cch);
        SwEnsurePosVisible(psw, ln, sln.cch);
    }
    return 1;
}

bool FIsDragLineCmd(int icmd) { return icmd >= cmdDragLineUp && icmd <= cmdDragLineDownMore; }
bool FDragLineSequenceOpen() { return pdocDragSeq != nullptr; }

void EndDragLineSequence()
{
    Doc* pdoc = pdocDragSeq;
    if (!pdoc)
        return;
    pdocDragSeq = nullptr;
    // A document freed meanwhile took its edit with it.
    for (Doc* p = nullptr; FDocIterNext(&p);) {
        if (p == pdoc) {
            FDocEndEdit(pdoc);
            return;
        }
    }
}

void ForgetDragLineDoc(Doc* pdoc)
{
    if (!pdoc || pdoc != pdocDragSeq)
        return;
    pdocDragSeq = nullptr;
    FDocEndEdit(pdoc);
}

void EndDragLineSequenceUnlessOn(Doc* pdoc)
{
    if (pdocDragSeq && pdocDragSeq != pdoc)
        EndDragLineSequence();
}

const int32_t* SpecialEditSubmenu(int /*icmd*/) { return rgSpecialEdit; }

int InsertCharCode(const char* szCode, int radix)
{
    Sw* psw = PswEditable();
    if (!psw)
        return 1;
    long code = 0;
    if (!FParseCode(szCode ? szCode : "", radix, &code) || code < 0 || code > 255)
        return 2;
    // A NUL or a line end byte would break the line apart: no character to insert.
    if (code == 0 || code == '\r' || code == '\n')
        return 2;
    wchar_t wch = static_cast<wchar_t>(code);
    if (code >= 0x80) {
        int cp = CodePageOfDoc(psw->pdoc);
        if (!FUnicodeCodePage(cp)) {
            char b = static_cast<char>(code);
            UINT cpWin = cp == 0 ? CP_ACP : static_cast<UINT>(cp);
            if (::MultiByteToWideChar(cpWin, MB_ERR_INVALID_CHARS, &b, 1, &wch, 1) != 1)
                return 2;   // a lead byte, or a byte the code page leaves undefined
        }
    }
    char sz[8];
    int cb = ::WideCharToMultiByte(CP_UTF8, 0, &wch, 1, sz, sizeof sz - 1, nullptr, nullptr);
    if (cb <= 0)
        return 2;
    sz[cb] = 0;
    Sel sel = psw->sel;
    return FPasteSzAtSel(&sel, sz) ? 0 : 1;
}

int EditCmd(int icmd)
{
    if (icmd == cmdSpecialEdit)
        return 0;
    Sw* psw = PswEditable();
    if (!psw)
        return 1;
    switch (icmd) {
    case cmdToggleInsert: return CmdToggleInsertMode();
    case cmdCut: return CutCmd(psw);
    case cmdCopy: return FCopySel(&psw->sel) ? 0 : 1;
    case cmdPaste: return PasteCmd(psw);
    case cmdCutOrPaste: return psw->sel.fExtended ? CutCmd(psw) : PasteCmd(psw);
    case cmdDuplicate: return DuplicateCmd(psw);
    case cmdCopyLine: return CopyLineCmd(psw);
    case cmdCopyLineRight: {
        int32_t ln = LnFileLineLast(psw->pdoc, std::clamp(psw->sel.lnLast, 0, std::max(0, psw->pdoc->cln - 1)));
        SwSetSel(psw, psw->sel.lnFirst, psw->sel.ichFirst, ln, CchLineOfDoc(psw->pdoc, ln));
        return FCopySel(&psw->sel) ? 0 : 1;
    }
    case cmdPasteLine: return PasteLineCmd(psw);
    case cmdCopyFilePath: return CopyFilePathCmd(psw);
    case cmdShowInExplorer: return ShowInExplorerCmd(psw);
    case cmdCutLine:
    case cmdCutWord:
    case cmdCutWordLeft:
    case cmdCutLineLeft:
    case cmdCutLineRight: return CutRangeCmd(psw, icmd);
    case cmdDeleteLine: return DeleteLineCmd(psw);
    case cmdInsertLine:
    case cmdInsertLineBeforeNext:
    case cmdInsertNewLine: return InsertLineCmd(psw, icmd);
    case cmdTrimWhitespace: {
        SelPast past = SelPastOf(psw);
        if (!FDocTrimTrailingBlanks(psw->pdoc))
            return 2;
        const Sel sel = psw->sel;
        SetSelClampedToLines(psw, sel, past);
        return 0;
    }
    case cmdRestoreLines: return FDocRevertLines(psw->pdoc, psw->sel.lnFirst) ? 0 : 2;
    case cmdInsertGuid: return InsertGuidCmd(psw);
    case cmdIndentLeft: return IndentSelLines(psw, false);
    case cmdIndentRight: return IndentSelLines(psw, true);
    case cmdCommentLines: return CommentCmd(psw, true);
    case cmdUncommentLines: return CommentCmd(psw, false);
    case cmdUppercase: return ConvertCmd(psw, Conv::upper, nullptr);
    case cmdLowercase: return ConvertCmd(psw, Conv::lower, nullptr);
    case cmdToggleCase: return ConvertCmd(psw, Conv::toggle, nullptr);
    case cmdSpacesToTabs: return ConvertCmd(psw, Conv::spacesToTabs, nullptr);
    case cmdTabsToSpaces: return ConvertCmd(psw, Conv::tabsToSpaces, nullptr);
    case cmdSlideInText: return SlideInCmd(psw);
    case cmdJoinLines: return JoinLinesCmd(psw);
    case cmdReformParagraph: return ReformParagraphCmd(psw);
    case cmdDragLineUp:
    case cmdDragLineDown:
    case cmdDragLineUpMore:
    case cmdDragLineDownMore: return DragLineCmd(psw, icmd);
    case cmdInsertAscii: return InsertAsciiCmd(psw);
    }
    return CmdNotAvailable(icmd);
}

// The keys the typing engine handles; the run path knows this handler by identity and commits no
// typing before it. Smart Tab and Simple Tab type a tab with Smart Tab forced on or off.
int TypingCmd(int icmd)
{
    if (icmd == cmdBackspace && EditOpts().fBrowserMode) {
        Sw* psw = PswCurrent();
        if (psw && psw->pdoc && FSwMdiPlain(psw))
            return RunCmd(cmdGoBack, CmdSourceRunning()) ? 0 : 1;
    }
    if (icmd == 485 || icmd == 488) {
        int32_t fWas = EditOpts().UseSmartTab;
        EditOpts().UseSmartTab = icmd == 485;
        int r = TypingCommand(cmdTab) ? 0 : 1;
        EditOpts().UseSmartTab = fWas;
        return r;
    }
    return TypingCommand(icmd) ? 0 : 1;
}

