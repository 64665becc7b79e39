// swedit.cpp: the window calls of the typing and paste code.
#include "display/swedit.h"
#include "commands/cmdhandlers.h"
#include "doc/car.h"
#include "doc/doc.h"
#include "doc/docfetch.h"
#include "lang/tokline.h"
#include "toolbox/sound.h"
#include <algorithm>

namespace {

constexpr int32_t clnRowsDefault = 30;
constexpr int32_t clnMatchScanMax = 5000;   // lines the bracket match looks through each way

char ChPartner(char ch)
{
    switch (ch) {
    case '(': return ')';
    case ')': return '(';
    case '[': return ']';
    case ']': return '[';
    case '{': return '}';
    case '}': return '{';
    default: return 0;
    }
}

bool FOpener(char ch) { return ch == '(' || ch == '[' || ch == '{'; }

}  // namespace

void SwSetSel(Sw* psw, int32_t lnFirst, int32_t ichFirst, int32_t lnLast, int32_t ichLim)
{
    if (!psw)
        return;
    psw->sel.doc = psw->pdoc;
    psw->sel.sw = nullptr;
    SelSetPos(&psw->sel, lnFirst, ichFirst, lnLast, ichLim);
}

void SwSetSelFromSel(Sw* psw, const Sel* psel)
{
    if (!psw || !psel)
        return;
    psw->sel = *psel;
    psw->sel.doc = psw->pdoc;
}

void CurSwSetCaret(int32_t ln, int32_t ich) { SwSetSel(PswCurrent(), ln, ich, ln, ich); }
void CurSwSetSel(int32_t lnFirst, int32_t ichFirst, int32_t lnLast, int32_t ichLim)
{
    SwSetSel(PswCurrent(), lnFirst, ichFirst, lnLast, ichLim);
}
void CurSwSelectLines(int32_t lnFirst, int32_t lnLast) { CurSwSetSel(lnFirst, 0, lnLast, ichCarEol); }

int32_t SwBottomLine(Sw* psw)
{
    if (!psw)
        return 0;
    if (psw->crow > 0)
        return std::max(psw->lnTop, LnAfterLastRow(psw) - 1);
    int32_t crow = clnRowsDefault;
    if (psw->hwnd && psw->rcText.bottom > psw->rcText.top)
        crow = std::max<int32_t>(1, (psw->rcText.bottom - psw->rcText.top) / DySwLine(psw));
    return psw->lnTop + crow - 1;
}

void SwScrollToLine(Sw* psw, int32_t ln, bool fCentre)
{
    if (!psw || ln < 0)
        return;
    int32_t lnBottom = SwBottomLine(psw);
    if (ln >= psw->lnTop && ln <= lnBottom)
        return;
    int32_t crow = lnBottom - psw->lnTop + 1;
    psw->lnTop = std::max(0, fCentre ? ln - crow / 2 : ln < psw->lnTop ? ln : ln - crow + 1);
    // The rows showed the old top: painting lays them out again.
    if (psw->crow > 0) {
        FSwSetRowCount(psw, 0);
        SwInvalidate(psw);
    }
}

void CurSwScrollToCaret()
{
    Sw* psw = PswCurrent();
    if (psw)
        SwScrollToLine(psw, psw->sel.lnFirst, false);
}

void SwShowCaretAt(Sw* /*psw*/, int32_t /*ln*/, int /*ich*/) {}
void SwHighlightRefsAtCaret(Sw* /*psw*/) {}
void SwEndTypingState(Sw* /*psw*/, int /*flag*/) {}
bool FSwCanEditLine(Sw* /*psw*/, int32_t /*ln*/) { return true; }
bool FSwLeadByteAt(Sw* /*psw*/, int32_t /*ln*/, int /*ich*/, unsigned char /*b*/) { return false; }
bool FSwMdiPlain(Sw* psw) { return FSwPlainMdi(psw); }
bool FSwInSnippetMode(Sw* /*psw*/) { return false; }

// Looks for the partner of the bracket just before the caret (else at it), counting nesting,
// through at most clnMatchScanMax lines each way.
int SelectMatchingAtCaret()
{
    Sw* psw = PswCurrent();
    if (!psw || !psw->pdoc)
        return 1;
    Doc* pdoc = psw->pdoc;
    int32_t ln = psw->sel.lnFirst;
    if (ln < 0 || ln >= pdoc->cln)
        return 1;
    Sln sln;
    DocFetchLine(pdoc, ln, &sln);
    int ich = psw->sel.ichFirst;
    if (ich >= sln.cch) {
        BeepError();
        return 1;
    }
    if (!ChPartner(sln.rgch[ich]) && ich > 0 && ChPartner(sln.rgch[ich - 1]))
        --ich;
    char ch = sln.rgch[ich];
    char chOther = ChPartner(ch);
    if (!chOther)
        return 1;
    int dir = FOpener(ch) ? 1 : -1;
    int depth = 0;
    int32_t lnAt = ln;
    int i = ich;
    for (int32_t cln = 0; cln <= clnMatchScanMax;) {
        for (; i >= 0 && i < sln.cch; i += dir) {
            if (sln.rgch[i] == ch)
                ++depth;
            else if (sln.rgch[i] == chOther && --depth == 0) {
                SwSetSel(psw, lnAt, i, lnAt, i + 1);
                return 0;
            }
        }
        lnAt += dir;
        ++cln;
        if (lnAt < 0 || lnAt >= pdoc->cln)
            break;
        DocFetchLine(pdoc, lnAt, &sln);
        i = dir > 0 ? 0 : sln.cch - 1;
    }
    return 1;
}

int MouseSelCmd(int icmd) { return CmdNotAvailable(icmd); }
