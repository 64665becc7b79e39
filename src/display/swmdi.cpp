// swmdi.cpp: the source-window list. Windows register here when they are created; the document
// notifications walk the windows that show the edited document.
#include "display/swmdi.h"
#include "doc/doc.h"
#include "doc/docfetch.h"
#include "toolbox/file.h"
#include "toolbox/shellsvc.h"
#include <windows.h>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

Sw* pswFirst;   // activation order: the first window is the current one

int CchTabOf(Sw* psw) { return psw->pdoc ? TabWidthOfDoc(psw->pdoc) : 4; }

// Display column after the character at ich of a line whose character at ich starts at col.
int ColAfter(const Sln& sln, int ich, int col, int cchTab)
{
    if (ich < sln.cch && sln.rgch[ich] == '\t')
        return (col / cchTab + 1) * cchTab;
    return col + 1;
}

// 0 blank, 1 identifier character, 2 anything else (a token of its own).
int ClassOfCh(char ch)
{
    auto b = static_cast<unsigned char>(ch);
    if (b == ' ' || b == '\t')
        return 0;
    if (b >= 0x80 || b == '_' || (b >= '0' && b <= '9') || ((b | 0x20) >= 'a' && (b | 0x20) <= 'z'))
        return 1;
    return 2;
}

}  // namespace

int IchTokenStart(Doc* pdoc, int32_t ln, int ich)
{
    if (ich < 0)
        return 0;
    Sln sln;
    DocFetchLine(pdoc, ln, &sln);
    if (ich >= sln.cch)
        return sln.cch;
    int cls = ClassOfCh(sln.rgch[ich]);
    if (cls == 2)
        return ich;
    while (ich > 0 && ClassOfCh(sln.rgch[ich - 1]) == cls)
        --ich;
    return ich;
}

int IchTokenEnd(Doc* pdoc, int32_t ln, int ich)
{
    Sln sln;
    DocFetchLine(pdoc, ln, &sln);
    if (ich < 0)
        ich = 0;
    if (ich >= sln.cch)
        return sln.cch;
    int cls = ClassOfCh(sln.rgch[ich]);
    if (cls == 2)
        return ich + 1;
    while (ich < sln.cch && ClassOfCh(sln.rgch[ich]) == cls)
        ++ich;
    return ich;
}

bool fSwScrollLinked;

Sw* PswFirst() { return pswFirst; }

void SwAddWindow(Sw* psw)
{
    SwRemoveWindow(psw);
    psw->next = pswFirst;
    pswFirst = psw;
    pdocCurrent = psw->pdoc;
}

void SwRemoveWindow(Sw* psw)
{
    for (Sw** pp = &pswFirst; *pp; pp = &(*pp)->next) {
        if (*pp == psw) {
            *pp = psw->next;
            psw->next = nullptr;
            break;
        }
    }
    if (!pswFirst || pdocCurrent == psw->pdoc)
        pdocCurrent = pswFirst ? pswFirst->pdoc : nullptr;
}

Sw* SwFindByDoc(Doc* pdoc)
{
    for (Sw* psw = pswFirst; psw; psw = psw->next)
        if (psw->pdoc == pdoc)
            return psw;
    return nullptr;
}

bool FDocShownInWindow(Doc* pdoc) { return SwFindByDoc(pdoc) != nullptr; }

// The nearest character boundary to x; beyond the text the line's length.
int SwIchFromX(Sw* psw, int32_t ln, int32_t x)
{
    Sln sln;
    DocFetchLine(psw->pdoc, ln, &sln);
    int dx = psw->dxChar > 0 ? psw->dxChar : 1;
    int64_t xRel = int64_t{x} - psw->xText + psw->xScroll;
    if (xRel <= 0)
        return 0;
    int cchTab = CchTabOf(psw);
    int col = 0;
    for (int ich = 0; ich < sln.cch; ++ich) {
        int colNext = ColAfter(sln, ich, col, cchTab);
        // Left of the middle of the character: the boundary before it.
        if (xRel * 2 < (int64_t{col} + colNext) * dx)
            return ich;
        col = colNext;
    }
    return sln.cch;
}

int32_t SwXOfIch(Sw* psw, int32_t ln, int ich)
{
    Sln sln;
    DocFetchLine(psw->pdoc, ln, &sln);
    int cchTab = CchTabOf(psw);
    int col = 0;
    for (int i = 0; i < ich; ++i)
        col = ColAfter(sln, i, col, cchTab);
    return psw->xText - psw->xScroll + col * (psw->dxChar > 0 ? psw->dxChar : 1);
}

bool SwShowDocSetCaret(Doc* pdoc, int32_t ln, int ich)
{
    Sw* psw = SwFindByDoc(pdoc);
    if (!psw)
        return false;
    SwAddWindow(psw);
    SelSetPos(&psw->sel, ln, ich, ln, ich);
    psw->sel.doc = pdoc;
    return true;
}

// The windows' line records come with the display; until then a window has nothing to repaint
// or shift.
void RepaintDocLines(Doc* /*pdoc*/, int /*kind*/, int32_t /*lnFirst*/, int32_t /*lnLast*/) {}
void SwInvalidateDocLines(Doc* /*pdoc*/, int32_t /*lnFirst*/, int32_t /*lnLast*/) {}
void SwShiftLineRecords(Doc* /*pdoc*/, int32_t /*ln*/, int32_t /*delta*/) {}
void SwAdjustScrollForLines(Doc* /*pdoc*/, int32_t /*ln*/, int32_t /*delta*/) {}

// Stored selection: the five range words, the document slot (0), the flags, the window slot (0)
// and the column block's two edges.
bool SwWriteDocState(Doc* pdoc, int fn)
{
    int32_t rgw[cbSwDocState / 4] = {};
    rgw[0] = -1;
    if (Sw* psw = SwFindByDoc(pdoc)) {
        const Sel& sel = psw->sel;
        int32_t rgwSw[] = {psw->lnTop, psw->xScroll, sel.lnFirst, sel.lnLast, sel.ichFirst, sel.ichLim, sel.fExtended,
                           0, static_cast<int32_t>(sel.flags), 0, sel.xLeft, sel.xRight};
        static_assert(sizeof rgwSw == sizeof rgw);
        memcpy(rgw, rgwSw, sizeof rgw);
    }
    return FWriteFn(fn, rgw, sizeof rgw);
}

// A window's height is the display's: until it is known, only the top line counts as on screen.
bool SwReadDocState(Doc* pdoc, int fn)
{
    int32_t rgw[cbSwDocState / 4];
    if (!FReadFn(fn, rgw, sizeof rgw))
        return false;
    Sw* pswFirstOfDoc = SwFindByDoc(pdoc);
    for (Sw* psw = pswFirst; psw; psw = psw->next) {
        if (psw->pdoc != pdoc)
            continue;
        if (psw != pswFirstOfDoc || rgw[0] == -1) {
            psw->refresh |= fSwRefreshResetTop;
            continue;
        }
        Sel& sel = psw->sel;
        sel.lnFirst = rgw[2];
        sel.lnLast = rgw[3];
        sel.ichFirst = rgw[4];
        sel.ichLim = rgw[5];
        sel.fExtended = rgw[6];
        sel.doc = pdoc;
        sel.flags = static_cast<uint32_t>(rgw[8]);
        sel.sw = (sel.flags & fSelRect) ? psw : nullptr;
        sel.xLeft = rgw[10];
        sel.xRight = rgw[11];
        if (sel.lnFirst != psw->lnTop) {
            psw->lnTop = rgw[0] < 0 ? 0 : rgw[0];
            psw->xScroll = rgw[1] < 0 ? 0 : rgw[1];
        }
        psw->refresh |= fSwRefreshAll;
    }
    return true;
}

void SwsResetTopLine(Doc* pdoc)
{
    for (Sw* psw = pswFirst; psw; psw = psw->next) {
        if (psw->pdoc != pdoc || !(psw->refresh & fSwRefreshResetTop))
            continue;
        if (psw->lnTop > LnLastOfDoc(pdoc))
            psw->lnTop = 0;
        psw->refresh &= ~fSwRefreshResetTop;
    }
}

// ---- Window layouts ----

namespace {

uint32_t IdOfDoc(const Doc* pdoc, const SwDocPair* rgpair, int cpair)
{
    for (int i = 0; i < cpair; ++i)
        if (rgpair[i].pdoc == pdoc)
            return rgpair[i].id;
    return 0;
}

}  // namespace

bool SwLayoutsWrite(int fn, const SwDocPair* rgpair, int cpair)
{
    std::vector<Sw*> mdi;
    for (Sw* psw = pswFirst; psw; psw = psw->next)
        if ((psw->flags & fSwMdi) && IdOfDoc(psw->pdoc, rgpair, cpair))
            mdi.push_back(psw);
    int32_t rgw[cbSwLayout / 4];
    for (size_t k = mdi.size(); k-- > 0;) {
        Sw* psw = mdi[k];
        const Sel& sel = psw->sel;
        memset(rgw, 0, sizeof rgw);
        rgw[0] = static_cast<int32_t>(k + 1);
        rgw[1] = static_cast<int32_t>(IdOfDoc(psw->pdoc, rgpair, cpair));
        rgw[10] = psw->xText;
        int32_t rgwSel[] = {sel.lnFirst, sel.lnLast, sel.ichFirst, sel.ichLim, sel.fExtended,
                            0, static_cast<int32_t>(sel.flags), 0, sel.xLeft, sel.xRight};
        memcpy(rgw + 12, rgwSel, sizeof rgwSel);
        rgw[22] = psw->lnTop;
        rgw[23] = psw->xScroll;
        if (!FWriteFn(fn, rgw, sizeof rgw))
            return false;
    }
    memset(rgw, 0, sizeof rgw);
    return FWriteFn(fn, rgw, sizeof rgw);
}

bool SwLayoutsRead(int fn, const SwDocPair* rgpair, int cpair, uint32_t /*verWriter*/, int* pcMapped)
{
    *pcMapped = 0;
    int32_t rgw[cbSwLayout / 4];
    for (;;) {
        if (!FReadFn(fn, rgw, sizeof rgw))
            return false;
        if (rgw[0] == 0)
            return true;
        for (int i = 0; i < cpair; ++i)
            if (rgw[1] != 0 && rgpair[i].id == static_cast<uint32_t>(rgw[1]) && rgpair[i].pdoc) {
                ++*pcMapped;
                break;
            }
    }
}

void SwHideAll()
{
    if (!hwndMdiClient)
        return;
    ::ShowWindow(hwndMdiClient, SW_HIDE);
    for (HWND hwnd = ::GetWindow(hwndMdiClient, GW_CHILD); hwnd; hwnd = ::GetWindow(hwnd, GW_HWNDNEXT))
        ::ShowWindow(hwnd, SW_HIDE);
    ::ShowWindow(hwndMdiClient, SW_SHOW);
}

void SwShowAll()
{
    if (!hwndMdiClient)
        return;
    for (HWND hwnd = ::GetWindow(hwndMdiClient, GW_CHILD); hwnd; hwnd = ::GetWindow(hwnd, GW_HWNDNEXT))
        ::ShowWindow(hwnd, SW_SHOWNA);
    if (HWND hwndActive = reinterpret_cast<HWND>(::SendMessageW(hwndMdiClient, WM_MDIGETACTIVE, 0, 0)))
        ::SetFocus(hwndActive);
}
