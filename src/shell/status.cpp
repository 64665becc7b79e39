// status.cpp: the status bar window, its texts and the caret position display.
#include "shell/status.h"
#include "commands/cmd.h"
#include "commands/cmdhandlers.h"
#include "commands/macevent.h"
#include "display/swmdi.h"
#include "doc/doc.h"
#include "doc/docfetch.h"
#include "doc/sln.h"
#include "doc/typing.h"
#include "shell/applyopts.h"
#include "shell/config.h"
#include "shell/dta.h"
#include "shell/idle.h"
#include "shell/main.h"
#include "toolbox/codepage.h"
#include "toolbox/draw.h"
#include "toolbox/file.h"
#include "toolbox/filepath.h"
#include "toolbox/heap.h"
#include "toolbox/screen.h"
#include "toolbox/shellsvc.h"
#include "toolbox/strings.h"
#include "toolbox/util.h"
#include "toolbox/win.h"
#include "toolbox/winuni.h"
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// Keeps the texts of a status bar and paints them into a child window of the frame. Messages and
// the caret position share szMain: StatusMsg writes it at once, while StatusUpdatePos, called at
// idle, rewrites it only when something in its cache has changed, so a message stays until the
// caret, scrolling or document state moves on. Counters and a mode at file level decide which
// writer may act. The texts live outside the window object, so they are kept even while no window
// exists. Painting and hit testing both take their rectangles from ComputeStatusPanes and
// therefore agree.
const wchar_t wszStatusClass[] = L"cor_statusbar";
constexpr DWORD msPosSpacing = 250;
constexpr int idPopupTimer = 1;

// All the buffers have one size, the text limit plus a terminator, which is what allows the plain
// strcpy calls between them.
char szMain[cchStatusTextMax + 1], szMainSaved[cchStatusTextMax + 1], szInfo[cchStatusTextMax + 1];
bool fMainSaved;
COLORREF rgbMain, rgbInfo;
// Nesting depths. Above zero, cSuspend blocks main pane messages and position updates, cLock
// blocks the second pane, and cBusy marks a running wait display.
int cSuspend, cLock, cBusy;
int modePos = 1;   // 1 the caret, 2 hold the message, 3 a given window's position
// Starts at the largest value so that the first ShowHeapStatus call sees a difference and writes
// its text.
uint32_t cbHeapShown = UINT32_MAX;
DWORD (*pfnClock)();

// The values the last position text was built from and the time it was built. StatusUpdatePos
// trusts them only while fValid is set.
struct PosCache {
    Doc* pdoc;
    int32_t ln, ich, lnTop;
    int32_t clnSel;   // lines the selection spans: growing it from the caret moves no position
    bool fReadOnly;
    int32_t codePage;
    DWORD tick;
    bool fValid;
} cache;
// Used in mode 3 only. The pointer can outlive its window, so StatusUpdatePos looks for it among
// the open windows before reading through it.
Sw* pswGiven;
int32_t lnGiven, ichGiven;

DWORD Now() { return pfnClock ? pfnClock() : ::GetTickCount(); }

// Copies at most cchStatusTextMax bytes, never cutting a UTF-8 sequence.
void CopyPaneText(char* szTo, const char* szFrom)
{
    // The scan stops one byte past the limit, which is enough to tell a text that fits from one
    // that must be cut. If a two-byte character occupies bytes 254 and 255, the cut falls at 254.
    size_t cb = strnlen(szFrom, cchStatusTextMax + 1);
    if (cb > (size_t)cchStatusTextMax)
        cb = PchUtf8CharStart(szFrom + cchStatusTextMax, szFrom) - szFrom;   // a whole character
    memcpy(szTo, szFrom, cb);
    szTo[cb] = 0;
}

void FormatPane(char* szTo, const char* szFormat, va_list ap)
{
    // Formatting stops at 512 bytes, and CopyPaneText then shortens the result to the pane limit.
    // A null format gives an empty text.
    char sz[513];
    if (!szFormat)
        sz[0] = 0;
    else
        vsnprintf(sz, sizeof sz, szFormat, ap);
    CopyPaneText(szTo, sz);
}

class StatusBar;
StatusBar* pbar;

// Keeps no copy of the texts or modes: each paint reads them afresh, so code that changes one must
// also call Repaint.
class StatusBar : public Win {
public:
    ~StatusBar() override
    {
        // Guards against a dangling pbar when the object goes by another way than
        // DestroyStatusBar. An object that was never published leaves pbar alone.
        if (pbar == this)
            pbar = nullptr;
    }
    LRESULT OnLButtonUp(UINT, int, int) override
    {
        ClosePopup();
        return 0;
    }
    LRESULT OnLButtonDblClk(UINT, int x, int y) override
    {
        int pane = PaneAt(x, y);
        if (pane == 2)
            RunCmd(23, cmdsrcMenu);
        else if (pane == 3)
            RunCmd(772, cmdsrcMenu);
        return 0;
    }
    LRESULT OnContextMenu(HWND, int x, int y) override
    {
        // The menu is placed in screen coordinates but PaneAt expects client ones, so only this
        // copy is converted.
        POINT pt = {x, y};
        ::ScreenToClient(hwnd, &pt);
        int pane = PaneAt(pt.x, pt.y);
        if (pane != 2 && pane != 3)
            return 0;
        const wchar_t* wsz = pane == 3 ? (EditOpts().fBrowserMode ? L"Disable Browser Mode" : L"Enable Browser Mode")
                                       : (FOvertypeMode() ? L"Switch to Insertion Mode" : L"Switch to Overstrike Mode");
        HMENU hmenu = ::CreatePopupMenu();
        ::AppendMenuW(hmenu, MF_STRING, 1, wsz);
        // TPM_RETURNCMD hands the choice back here instead of posting a command; 0 means the menu
        // was dismissed, and nothing runs.
        int id = ::TrackPopupMenu(hmenu, TPM_RETURNCMD | TPM_NONOTIFY, x, y, 0, hwnd, nullptr);
        ::DestroyMenu(hmenu);
        if (id == 1)
            RunCmd(pane == 3 ? 772 : 23, cmdsrcMenu);
        return 0;
    }
    LRESULT OnTimer(UINT_PTR id) override
    {
        if (id == idPopupTimer)
            ClosePopup();
        return 0;
    }
    // PaintBar fills the whole rectangle, so erasing first would only add flicker.
    LRESULT OnEraseBkgnd(HDC) override { return 1; }
    LRESULT Paint(HDC hdc, const RECT*, bool) override
    {
        // The paint DC is already the window's double buffer.
        RECT rc;
        ::GetClientRect(hwnd, &rc);
        PaintBar(hdc, &rc);
        return 0;
    }
    LRESULT OnPrintClient(HDC hdc, UINT) override
    {
        RECT rc;
        ::GetClientRect(hwnd, &rc);
        PaintBar(hdc, &rc);
        return 0;
    }
    HWND hwndPopup = nullptr;

private:
    void ClosePopup()
    {
        ::KillTimer(hwnd, idPopupTimer);
        // The window may already have been destroyed, so the handle is tested before use and
        // cleared afterwards in either case.
        if (hwndPopup && ::IsWindow(hwndPopup))
            ::DestroyWindow(hwndPopup);
        hwndPopup = nullptr;
    }
    int PaneAt(int x, int y)
    {
        RECT rc;
        ::GetClientRect(hwnd, &rc);
        StatusPanes panes;
        ComputeStatusPanes(&rc, screenInfo.dpiX, screenInfo.dyUiText, screenInfo.dxUiAveChar, &panes);
        POINT pt = {x, y};
        // In a narrow bar the panes can overlap, so the small right-hand panes are tried before
        // the wide ones. Returns -1 for the gaps between panes.
        for (int i = 3; i >= 0; --i)
            if (::PtInRect(&panes.rgrc[i], pt))
                return i;
        return -1;
    }
    // Centred text uses the full width of the pane and ignores xText; other text starts at xText.
    // DT_NOPREFIX keeps an ampersand in a message visible, and text that is too long ends in an
    // ellipsis.
    static void DrawPaneText(HDC hdc, const char* sz, const RECT* prcPane, int xText, int yText, bool fCentre)
    {
        WszArg wsz(sz);
        RECT rc = *prcPane;
        rc.top = yText;
        if (!fCentre)
            rc.left = xText;
        ::DrawTextW(hdc, wsz.Wsz(), -1, &rc,
                    DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS | (fCentre ? DT_CENTER : DT_LEFT));
    }
    static void PaintBar(HDC hdc, const RECT* prc)
    {
        COLORREF rgbBack = GetFrameBackColor();
        if (FCanUseGradients())
            GradientFillV(hdc, prc, RGB(255, 255, 255), rgbBack);
        else {
            HBRUSH hbr = ::CreateSolidBrush(rgbBack);
            ::FillRect(hdc, prc, hbr);
            ::DeleteObject(hbr);
        }
        RECT rcTop = {prc->left, prc->top, prc->right, prc->top + 1};
        HBRUSH hbrLine = ::CreateSolidBrush(screenInfo.rgbBtnShadow);
        ::FillRect(hdc, &rcTop, hbrLine);
        ::DeleteObject(hbrLine);
        StatusPanes panes;
        ComputeStatusPanes(prc, screenInfo.dpiX, screenInfo.dyUiText, screenInfo.dxUiAveChar, &panes);
        for (int i = 0; i < 4; ++i) {
            RECT rc = panes.rgrc[i];
            // ComputeStatusPanes may give a pane no width in a narrow window; an edge needs at
            // least two pixels each way.
            if (rc.right - rc.left < 2 || rc.bottom - rc.top < 2)
                continue;   // the "BRO" pane only when it fits
            ::DrawEdge(hdc, &rc, BDR_SUNKENOUTER, BF_RECT);
        }
        // The previous font is kept and selected again at the end, because the DC belongs to the
        // caller.
        HFONT hfontOld = (HFONT)::SelectObject(hdc, screenInfo.hfontUi ? screenInfo.hfontUi : ::GetStockObject(DEFAULT_GUI_FONT));
        ::SetBkMode(hdc, TRANSPARENT);
        ::SetTextColor(hdc, rgbMain);
        DrawPaneText(hdc, szMain, &panes.rgrc[0], panes.rgxText[0], panes.yText, false);
        ::SetTextColor(hdc, rgbInfo);
        DrawPaneText(hdc, szInfo, &panes.rgrc[1], panes.rgxText[1], panes.yText, false);
        ::SetTextColor(hdc, rgbMain);
        DrawPaneText(hdc, FOvertypeMode() ? "OVR" : "INS", &panes.rgrc[2], 0, panes.yText, true);
        if (EditOpts().fBrowserMode)
            DrawPaneText(hdc, "BRO", &panes.rgrc[3], 0, panes.yText, true);
        ::SelectObject(hdc, hfontOld);
    }
};

void Repaint()
{
    if (pbar && pbar->hwnd)
        ::InvalidateRect(pbar->hwnd, nullptr, FALSE);
}

void SetMainText(const char* sz)
{
    // The comparison is made on the shortened text, so two long messages that differ only past the
    // limit count as the same and cause no event or repaint.
    char szNew[cchStatusTextMax + 1];
    CopyPaneText(szNew, sz);
    if (!strcmp(szNew, szMain))
        return;
    strcpy(szMain, szNew);
    // An empty text changes the pane but raises no update event.
    if (szMain[0])
        FireStatusbarUpdate(szMain);
    // The window's text is the message too, for screen readers and tools that read it.
    if (pbar && pbar->hwnd)
        SetWindowTextUtf8(pbar->hwnd, szMain);
    Repaint();
}

// Clears fValid with the rest, so the next StatusUpdatePos rebuilds the text even if the caret has
// not moved.
void ForgetCache() { cache = PosCache{}; }

// The column of an index: tabs expanded by the tab width.
int ColumnOf(Doc* pdoc, int32_t ln, int ich, int tabWidth)
{
    if (!pdoc || pdoc->cln <= 0 || ln < 0 || ln >= pdoc->cln)
        return ich;
    // One static buffer serves every call, so this function must not be entered again or from a
    // second thread while it runs.
    static Sln sln;
    DocFetchLine(pdoc, ln, &sln);
    int col = 0;
    // The result is zero-based. With tab width 4 and the line "ab", tab, "c", index 3 counts a and
    // b to 2, then the tab adds 4 - 2 % 4 = 2, giving 4, which is shown as Col 5.
    for (int i = 0; i < ich && i < sln.cch; ++i) {
        if (sln.rgch[i] == '\t' && tabWidth > 0)
            col += tabWidth - col % tabWidth;
        else if (((unsigned char)sln.rgch[i] & 0xC0) != 0x80)
            ++col;   // one column per character, not per UTF-8 byte
    }
    // A caret beyond the end of the line counts one column for each position past it.
    if (ich > sln.cch)
        col += ich - sln.cch;
    return col;
}

}  // namespace

bool CreateStatusBar()
{
    // Without a main frame nothing is created and the result is false; with an existing bar only
    // the colours are reset.
    if (!pbar && hwndMainFrame) {
        if (!FRegisterWinClass(wszStatusClass, CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS, nullptr, nullptr, nullptr, 0))
            return false;
        StatusBar* p = new StatusBar;
        RECT rc = {0, 0, 0, 0};
        // pbar is set only after the window exists, so a failed creation leaves no half-made bar
        // behind. The window starts hidden because WS_VISIBLE is not given.
        if (!p->CreateRc(wszStatusClass, "Status", &rc, WS_CHILD | WS_CLIPSIBLINGS, 0, hwndMainFrame)) {
            delete p;
            return false;
        }
        pbar = p;
    }
    rgbMain = rgbInfo = GetFrameTextColor();
    return pbar != nullptr;
}

HWND HwndStatusBar() { return pbar ? pbar->hwnd : nullptr; }

void DestroyStatusBar()
{
    if (HwndStatusBar())
        ::DestroyWindow(pbar->hwnd);
    pbar = nullptr;
}

// The text goes through SetMainText, so repeating the message already shown costs no repaint.
void StatusMsg(const char* szFormat, ...)
{
    if (cSuspend > 0)
        return;
    char sz[cchStatusTextMax + 1];
    va_list ap;
    va_start(ap, szFormat);
    FormatPane(sz, szFormat, ap);
    va_end(ap);
    SetMainText(sz);
}

void StatusInfoMsg(const char* szFormat, ...)
{
    if (cLock > 0)
        return;
    if (!szFormat) {
        // Clearing an already empty pane does not repaint, so repeated clearing is cheap.
        if (szInfo[0]) {
            szInfo[0] = 0;
            Repaint();
        }
        return;
    }
    va_list ap;
    va_start(ap, szFormat);
    FormatPane(szInfo, szFormat, ap);
    va_end(ap);
    Repaint();
}

void StatusClearInfo() { StatusInfoMsg(nullptr); }

void StatusClear()
{
    if (cSuspend > 0)
        return;
    szMain[0] = szInfo[0] = 0;
    // UpdateWindow paints at once rather than waiting for the message loop.
    if (HwndStatusBar()) {
        ::InvalidateRect(pbar->hwnd, nullptr, FALSE);
        ::UpdateWindow(pbar->hwnd);
    }
}

void StatusCanceled() { StatusMsg("Canceled"); }
void StatusSuspend() { ++cSuspend; }
void StatusResume()
{
    // A resume without a matching suspend is ignored. When the last one ends, the cache is dropped
    // so that the position is written again even if the caret stayed put.
    if (cSuspend > 0 && --cSuspend == 0)
        ForgetCache();
}
void StatusLockInfo() { ++cLock; }
void StatusUnlockInfo()
{
    if (cLock > 0)
        --cLock;
}

void StatusBeginBusy(const char* szText)
{
    // Only the outermost call saves the text and shows the wait cursor; the text of a nested call
    // is ignored.
    if (cBusy++ == 0) {
        strcpy(szMainSaved, szMain);
        fMainSaved = true;
        StatusMsg("%s", szText ? szText : "");
        BeginWaitCursor();
    }
}

void StatusEndBusy()
{
    // An end without a begin does nothing, so the count cannot go negative and the wait cursor
    // stays balanced.
    if (cBusy <= 0)
        return;
    if (--cBusy == 0) {
        EndWaitCursor();
        StatusMsg("%s", fMainSaved ? szMainSaved : "");
        fMainSaved = false;
    }
}

void StatusShowPos()
{
    // The cache is dropped only on a change of mode; calling this repeatedly in mode 1 does not
    // force the text to be rebuilt.
    if (modePos != 1) {
        modePos = 1;
        ForgetCache();
    }
}

void StatusHold()
{
    // Mode 2 makes StatusUpdatePos return early, so the message stays until another mode is set.
    // The emptied cache then lets the position replace it.
    ForgetCache();
    modePos = 2;
}

// ln and ich are zero-based, and ich is a byte index. The update is tried at once but still obeys
// suspension and the 250 ms spacing.
void StatusShowPosOf(Sw* psw, int32_t ln, int ich)
{
    modePos = 3;
    pswGiven = psw;
    lnGiven = ln;
    ichGiven = ich;
    StatusUpdatePos();
}

void StatusInvalidatePos()
{
    cache.pdoc = nullptr;
    cache.tick = 0;
    // Clearing this flag is what counts: both early returns in StatusUpdatePos require it, so the
    // next call passes the spacing and the comparison.
    cache.fValid = false;
}

void StatusUpdatePos()
{
    if (!DisplayOpts().StatusBar)
        return;
    // Called at every idle pass: a repaint here when nothing changed would wake the loop for
    // the next pass, and so on without end.
    if (cSuspend > 0 || modePos == 2)
        return;
    if (modePos == 3) {
        // The window given may have closed since.
        Sw* pswOpen = PswFirst();
        // Only the pointer is compared here, so a closed window is never read.
        while (pswOpen && pswOpen != pswGiven)
            pswOpen = pswOpen->pswNext;
        if (!pswOpen) {
            // Its line belongs to no window left: the caret of the current one shows again.
            pswGiven = nullptr;
            modePos = 1;
        }
    }
    Sw* psw = modePos == 3 && pswGiven ? pswGiven : PswCurrent();
    Doc* pdoc = psw ? psw->pdoc : pdocCurrent;
    if (!pdoc) {
        // With no document the pane is emptied directly, and repainted only if there was text;
        // otherwise every idle pass would repaint.
        if (szMain[0] || szInfo[0]) {
            szMain[0] = szInfo[0] = 0;
            Repaint();
        }
        ForgetCache();
        return;
    }
    int32_t ln = 0, ich = 0, clnSel = 1;
    if (modePos == 3) {
        ln = lnGiven;
        ich = ichGiven;
    } else if (psw) {
        ln = psw->sel.lnFirst;
        ich = psw->sel.ichFirst;
        clnSel = psw->sel.lnLast - psw->sel.lnFirst + 1;
    }
    int32_t lnTop = psw ? psw->lnTop : 0;
    bool fReadOnly = (pdoc->flags & fDocReadOnly) != 0;
    DWORD now = Now();
    // The unsigned difference stays right when the clock wraps: from 0xFFFFFFF0 to 0x10 is 32 ms.
    // A change skipped here is not stored, so a later pass still finds it. Another document does
    // not wait.
    if (cache.fValid && cache.pdoc == pdoc && now - cache.tick < msPosSpacing)
        return;
    // This is also what lets a StatusMsg text survive idle passes: while these values match, the
    // pane is left alone.
    if (cache.fValid && cache.pdoc == pdoc && cache.ln == ln && cache.ich == ich && cache.lnTop == lnTop
        && cache.clnSel == clnSel && cache.fReadOnly == fReadOnly && cache.codePage == pdoc->codePage)
        return;
    cache = PosCache{pdoc, ln, ich, lnTop, clnSel, fReadOnly, pdoc->codePage, now, true};
    char sz[600];
    int cb = 0;
    // snprintf returns the length it wanted, so cb can pass the buffer size once a text is cut.
    // The test then stops later pieces, whose remaining size would otherwise wrap around.
    auto add = [&](const char* szFormat, auto... args) {
        if (cb < (int)sizeof sz)
            cb += snprintf(sz + cb, sizeof sz - cb, szFormat, args...);
    };
    if (pdoc->flags & fDocClip) {
        add("%d lines; %ld bytes  %s", (int)pdoc->cln, (long)CbOfDoc(pdoc), pdoc->szClipOrigin ? pdoc->szClipOrigin : "");
    } else {
        DocTypeOptions dt;
        GetDocType(pdoc->idoctype, &dt);
        int col = pdoc->cln > 0 ? ColumnOf(pdoc, ln, ich, dt.TabWidth) : 0;
        add("Line %d", (int)ln + 1);
        add("  Col %d  ", col + 1);
        if (clnSel > 1)
            add("(%d lines) ", (int)clnSel);
        if (fReadOnly)
            add("[R/O]  ");
        // The name of the enclosing symbol comes with the symbol display of the windows.
        if (pdoc->codePage) {
            char szCp[256];
            GetCodePageName(pdoc->codePage, szCp);
            if (szCp[0])
                add(" [%s]", szCp);
        }
    }
    SetMainText(sz);
}

void ShowHeapStatus()
{
    uint32_t cb = CbHeapAllocated();
    // Without this test each call would format and repaint the same figures.
    if (cb == cbHeapShown)
        return;
    cbHeapShown = cb;
    char szCb[32];
    SzFromUThousands(cb, szCb);
    StatusInfoMsg("handles=%d, alloced=%s", (int)CHeapBlocks(), szCb);
}

namespace {

// Returns the former colour so that a caller can put it back later.
COLORREF SwapPaneColor(COLORREF* prgbPane, COLORREF rgb)
{
    COLORREF rgbOld = *prgbPane;
    *prgbPane = rgb;
    Repaint();
    return rgbOld;
}

}  // namespace

COLORREF SetMainPaneColor(COLORREF rgb) { return SwapPaneColor(&rgbMain, rgb); }

COLORREF SetInfoPaneColor(COLORREF rgb) { return SwapPaneColor(&rgbInfo, rgb); }

bool FStatusBarVisible() { return DisplayOpts().StatusBar != 0; }

void SetStatusBarVisible(bool fOn)
{
    // The option is stored before the layout because GetStatusBarRect reads it to decide whether
    // the strip has any height.
    if (DisplayOpts().StatusBar != (int32_t)fOn) {
        DisplayOpts().StatusBar = fOn;
        SetConfigDirty();
    }
    modePos = 1;
    ForgetCache();
    LayoutMainFrame();
    if (HwndStatusBar())
        ::ShowWindow(pbar->hwnd, fOn ? SW_SHOWNA : SW_HIDE);
}

int StatusBarHeight()
{
    // A text height of 16 gives 16 + 8 = 24, and 13 gives 13 + 7 = 20. Heights below 4 count as 4.
    int h = MaxInt(screenInfo.dyUiText, 4);
    return h + (h + 1) / 2;
}

void GetStatusBarRect(const RECT* prcClient, RECT* prc)
{
    if (!FStatusBarVisible() || !HwndStatusBar()) {
        *prc = RECT{prcClient->left, prcClient->bottom, prcClient->right, prcClient->bottom};
        return;
    }
    // In a frame shorter than the bar the strip begins at the client top instead of above it.
    int top = MaxInt(prcClient->top, (int)prcClient->bottom - StatusBarHeight());
    *prc = RECT{prcClient->left, top, prcClient->right, prcClient->bottom};
}

const char* SzStatusMainText() { return szMain; }
const char* SzStatusInfoText() { return szInfo; }

// Example: client 1000 by 24, DPI 96, text height 16, average character 6. Then w = 12, e = 30 and
// f = 892, halved to 446. The main pane spans 12 to 446, the second 458 to 904, "BRO" 928 to 958
// and "INS" 958 to 988; text starts at y 6.
void ComputeStatusPanes(const RECT* prcClient, int dpiX, int dyText, int dxAveChar, StatusPanes* pp)
{
    int h = MaxInt(dyText, 4);
    int top = prcClient->top + h / 4, bottom = prcClient->bottom - h / 4;
    int w = dpiX / 8, d = dxAveChar, e = 5 * d;
    int width = prcClient->right - prcClient->left;
    int f = width - 4 * w - 2 * e;
    // A wide bar gives the main pane about half of f, a narrow one about two thirds. At width 500
    // in the same example f is 392, not above 480, so it loses 131 and becomes 261.
    if (16 * e < f)
        f -= (f + 1) / 2;
    else
        f -= (2 * f + 3) / 6;
    int left = prcClient->left;
    int yText = top + (h / 4 + 1) / 2;
    top += 1;
    pp->yText = yText;
    pp->rgrc[0] = RECT{left + w, top, left + f, bottom};
    pp->rgxText[0] = left + 2 * w;
    pp->rgrc[1] = RECT{left + f + w, top, prcClient->right - 10 * d - 3 * w, bottom};
    pp->rgxText[1] = pp->rgrc[1].left + w;
    int rightIns = prcClient->right - w;
    pp->rgrc[2] = RECT{rightIns - e, top, rightIns, bottom};
    pp->rgrc[3] = RECT{rightIns - 2 * e, top, rightIns - e, bottom};
    pp->rgxText[2] = (pp->rgrc[2].left + pp->rgrc[2].right) / 2;
    pp->rgxText[3] = (pp->rgrc[3].left + pp->rgrc[3].right) / 2;
    // In a very narrow window a right edge can fall left of its left edge. Such a pane becomes
    // empty, so it is neither hit nor framed.
    for (RECT& rc : pp->rgrc)
        if (rc.right < rc.left)
            rc.right = rc.left;
}

// Returns 0 when the command was carried out and 1 when there is no current document.
int StatusCmd(int icmd)
{
    if (icmd == 327) {
        SetStatusBarVisible(!FStatusBarVisible());
        return 0;
    }
    if (icmd != 54)
        return CmdNotAvailable(icmd);
    Doc* pdoc = pdocCurrent;
    if (!pdoc)
        return 1;
    char sz[600];
    int cb = snprintf(sz, sizeof sz, "%d lines; %ld bytes", (int)pdoc->cln, (long)CbOfDoc(pdoc));
    if (pdoc->codePage) {
        char szCp[256];
        GetCodePageName(pdoc->codePage, szCp);
        if (szCp[0])
            cb += snprintf(sz + cb, sizeof sz - cb, " [%s]", szCp);
    }
    char szPath[256];
    GetDocPath(pdoc, szPath);
    // Tested before the attributes, so these are read only for a file that exists. The result
    // looks like "120 lines; 4096 bytes [Read Only] [Modified]".
    bool fNoFile = pdoc->fnBacking == fnNil || !szPath[0] || !FFileExists(szPath);
    if (fNoFile)
        cb += snprintf(sz + cb, sizeof sz - cb, " [New File]");
    else if (GetFileAttributesUtf8(szPath) & FILE_ATTRIBUTE_READONLY)
        cb += snprintf(sz + cb, sizeof sz - cb, " [Read Only]");
    if (pdoc->flags & fDocDirty)
        snprintf(sz + cb, sizeof sz - cb, " [Modified]");
    // Passed as an argument, not as the format, so a percent sign in the text is printed as it
    // stands.
    StatusMsg("%s", sz);
    return 0;
}

int CmdToggleInsertMode()
{
    // The pane's label is not stored but chosen during painting, so a repaint is enough to show
    // the new mode.
    SetTypingMode(!FOvertypeMode());
    Repaint();
    return 0;
}

void SetStatusClockForTest(DWORD (*pfn)()) { pfnClock = pfn; }
