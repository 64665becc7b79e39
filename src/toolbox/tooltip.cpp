// tooltip.cpp: the tip window and the markup renderer.
#include "toolbox/tooltip.h"
#include <commctrl.h>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "toolbox/color.h"
#include "toolbox/draw.h"
#include "toolbox/font.h"
#include "toolbox/screen.h"
#include "toolbox/util.h"
#include "toolbox/winuni.h"

// Shows small popup tips and draws their text, which may carry simple tags for line breaks, rules,
// fonts and colour. PchNextTipToken splits the text into tokens, and DrawMarkupText walks them
// either to measure or to draw, so both give the same layout. To show a tip, FCalcTipRect measures
// the text and places the rectangle, then HwndCreateTipPainted creates the window with the text as
// its title, from which TipPaint reads it back. A tip hides itself after its lifetime, on a click
// or when the mouse leaves, but it is not destroyed here: that remains with the owner of the
// window.
const wchar_t wszTipClass[] = L"cor_Tip";

namespace {
const COLORREF rgbTipBack = RGB(235, 235, 235);
const UINT msTipLifetimeDefault = 5000;
const UINT_PTR idTimerTip = 1;
UINT msTipLifetime = msTipLifetimeDefault;
bool fTipClassRegistered;

// The two window words of a tip.
const int iwwPainter = 0;
// Byte offsets into the window's extra memory; FRegisterTipClass reserves two LONG_PTRs for them.
const int iwwData = sizeof(LONG_PTR);

// Carries the painter and its data through CreateWindowExW. It lives on the creator's stack and is
// read only during WM_NCCREATE.
struct TipCreate {
    TipPainter pfn;
    LONG_PTR   data;
};

// The index of an entry is its tag number, so the order must agree with the tipTag constants.
// Entry 0 is no tag, and the search starts at 1. The spellings must be lower case, as FMatchNoCase
// lowers only the text's side.
const char* const rgszTag[] = {
    nullptr, "<br>", "<hr>", "<f1>", "</f1>", "<f2>", "</f2>", "<f3>", "</f3>",
    "<fmono>", "</fmono>", "<b>", "</b>", "<i>", "</i>", "<c-red>", "</c>",
};
const int cTags = sizeof rgszTag / sizeof rgszTag[0];

bool FMatchNoCase(const char* pch, const char* sz, int cb)
{
    for (int i = 0; i < cb; ++i) {
        unsigned char a = (unsigned char)pch[i], b = (unsigned char)sz[i];
        if (a >= 'A' && a <= 'Z')
            a = (unsigned char)(a - 'A' + 'a');
        // A terminator in either string ends the comparison as a mismatch, so the text is not read
        // past its end.
        if (a != b || !b)
            return false;
    }
    return sz[cb] == 0;
}

// The run pch..pch+cb cut at the run limit, on a UTF-8 character boundary.
int CbRunCut(const char* pch, int cb)
{
    if (cb <= cbTipRunMax)
        return cb;
    // The byte at the cut shows whether it splits a character: while it is a continuation byte the
    // cut moves back, so a two-byte character across the limit goes whole into the next run.
    cb = cbTipRunMax;
    while (cb > 0 && ((unsigned char)pch[cb] & 0xC0) == 0x80)
        --cb;
    return cb > 0 ? cb : cbTipRunMax;   // no boundary at all: not UTF-8, cut where it falls
}

const char* PchRunEnd(const char* pch, const char* szStops)
{
    // The terminator is tested first because strchr would also find it in szStops.
    while (*pch && !strchr(szStops, *pch))
        ++pch;
    return pch;
}

const char* PchText(const char* pch, const char* pchEnd, TipToken* ptok)
{
    ptok->tag = tipTagText;
    ptok->pch = pch;
    // If the run was cut, the returned position is the cut, and the next call goes on with the
    // remainder.
    ptok->cb = CbRunCut(pch, (int)(pchEnd - pch));
    return pch + ptok->cb;
}
} // namespace

// The caller must stop at the terminator: there the token would be empty and the position would
// not advance. Anywhere else at least one byte is consumed, so a loop over the text ends.
const char* PchNextTipToken(const char* pch, TipToken* ptok)
{
    if (*pch == '\n') {
        *ptok = TipToken{tipTagBr, pch, 1};
        return pch + 1;
    }
    if (*pch == '&') {
        static const struct { const char* sz; const char* szText; } rgent[] = {{"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}};
        for (auto& ent : rgent) {
            int cb = (int)strlen(ent.sz);
            // The token then points at the replacement character in the static table, not into the
            // text, so tok.pch cannot be used to find the source position.
            if (FMatchNoCase(pch, ent.sz, cb)) {
                *ptok = TipToken{tipTagText, ent.szText, 1};
                return pch + cb;
            }
        }
        // An '&' that begins no known entity stays with the text after it, since DrawMarkupText
        // looks for it as the first character of a label's run.
        return PchText(pch, PchRunEnd(pch + 1, "<\n"), ptok);
    }
    if (*pch == '<') {
        int cbTag = 0;
        // The search is kept short because the longest tag, "</fmono>", has 8 bytes. Without a '>'
        // in reach cbTag stays 0 and the '<' is plain text.
        for (int i = 1; i <= 10 && pch[i]; ++i)
            if (pch[i] == '>') {
                cbTag = i + 1;
                break;
            }
        for (int tag = 1; cbTag && tag < cTags; ++tag)
            if (FMatchNoCase(pch, rgszTag[tag], cbTag)) {
                *ptok = TipToken{tag, pch, cbTag};
                return pch + cbTag;
            }
        // An unknown tag is shown as written: "<xyz>" comes out as the run "<xyz" and then the run
        // ">".
        return PchText(pch, PchRunEnd(pch + 1, "<>&\n"), ptok);
    }
    return PchText(pch, PchRunEnd(pch, "<&\n"), ptok);
}

namespace {
struct MarkupState {
    HDC      hdc;
    FontDesc descBase;   // the font at entry, with the sizes, bold and italic applied
    bool     fMono;
    HFONT    hfontEntry;
};

void SelectMarkupFont(MarkupState* pst)
{
    // Works on a copy, so the face at entry remains in descBase and "</fmono>" brings it back.
    FontDesc desc = pst->descBase;
    if (pst->fMono)
        snprintf(desc.szFace, sizeof desc.szFace, "%s", "Consolas");
    ::SelectObject(pst->hdc, HfontCached(0, &desc));
}
} // namespace

// Lays the text out from the rectangle's top-left corner and breaks lines only at tags and line
// ends; there is no wrapping. When measuring, prc's right and bottom become the extent of the
// text; when drawing, prc is the clipping area. Font changes are selected while measuring too,
// since the widths depend on them. The entry font and text colour are restored at the end.
void DrawMarkupText(HDC hdc, RECT* prc, const char* szText, bool fMeasure, int options)
{
    MarkupState st = {hdc, {}, false, (HFONT)::GetCurrentObject(hdc, OBJ_FONT)};
    FontDescFromHfont(st.hfontEntry, deviceScreen, &st.descBase);
    TEXTMETRICW tm = {};
    ::GetTextMetricsW(hdc, &tm);
    const int dyFont = tm.tmHeight;
    // The height of a line without text, so consecutive breaks leave a gap and not a full blank
    // line: with a font 16 high, "a<br><br>b" puts b at 16 + 5 = 21.
    const int dyGap = dyFont / 3;
    const int dpiY = screenInfo.dpiY > 0 ? screenInfo.dpiY : 96;
    // The entry font's height in quarter points: 16 pixels at 96 DPI give 16 * 288 / 96 = 48, or
    // 12 points. "<f2>" adds 8, for 14 points, and "<f3>" adds 16, for 16 points.
    const int qpBase = MulDiv(dyFont, 72 * 4, dpiY);
    const COLORREF rgbEntry = ::GetTextColor(hdc);
    if (fMeasure) {
        prc->right = prc->left;
        prc->bottom = prc->top;
    }
    int x = prc->left, y = prc->top, dyLine = dyGap;
    bool fFontChanged = false;
    WszArg wsz;
    for (const char* pch = szText ? szText : ""; *pch;) {
        TipToken tok;
        pch = PchNextTipToken(pch, &tok);
        switch (tok.tag) {
        case tipTagText: {
            const char* pchRun = tok.pch;
            int cbRun = tok.cb;
            const wchar_t* pwch = wsz.Convert(pchRun, cbRun);
            int cwch = wsz.CwchConverted();
            SIZE size = {};
            // With labels on, DrawTextW takes the '&' as a mnemonic mark and does not draw it, so
            // it is left out of the width. ExtTextOutW below would draw it as a character.
            if ((options & markupLabels) && cbRun > 1 && pchRun[0] == '&')
                ::GetTextExtentPoint32W(hdc, pwch + 1, cwch - 1, &size);
            else
                ::GetTextExtentPoint32W(hdc, pwch, cwch, &size);
            if (!fMeasure) {
                if (options & markupLabels) {
                    RECT rcRun = {x, y, prc->right, prc->bottom};
                    ::DrawTextW(hdc, pwch, cwch, &rcRun, DT_SINGLELINE | DT_TOP | DT_LEFT);
                } else {
                    ::ExtTextOutW(hdc, x, y, ETO_CLIPPED, prc, pwch, (UINT)cwch, nullptr);
                }
            }
            // The tallest run sets the line's height. Runs share the same top, so a smaller font
            // beside a larger one is aligned by its top and not by its baseline.
            if (size.cy > dyLine)
                dyLine = size.cy;
            x += size.cx;
            if (fMeasure) {
                if (x > prc->right)
                    prc->right = x;
                if (y + dyLine > prc->bottom)
                    prc->bottom = y + dyLine;
            }
            break;
        }
        case tipTagBr:
            // A break does not extend the measured bottom, so one at the very end of the text adds
            // no height.
            x = prc->left;
            y += dyLine;
            dyLine = dyGap;
            break;
        case tipTagHr:
            // The rule first ends the current line, then takes a band dyGap high with the line in
            // its middle. It adds no width when measuring, and without the pen only the space
            // remains.
            x = prc->left;
            y += dyLine;
            if (fMeasure) {
                if (y + dyGap > prc->bottom)
                    prc->bottom = y + dyGap;
            } else if (screenInfo.hpenLightGray) {
                HGDIOBJ hpenOld = ::SelectObject(hdc, screenInfo.hpenLightGray);
                ::MoveToEx(hdc, prc->left, y + dyGap / 2, nullptr);
                ::LineTo(hdc, prc->right, y + dyGap / 2);
                ::SelectObject(hdc, hpenOld);
            }
            y += dyGap;
            dyLine = dyGap;
            break;
        // Sizes do not nest: any of these returns to the entry size, so "</f3>" inside "<f2>" does
        // not go back to the larger size. Bold, italic and the monospaced face are kept.
        case tipTagF1: case tipTagF1End: case tipTagF2End: case tipTagF3End:
            st.descBase.qpSize = (uint16_t)qpBase;
            SelectMarkupFont(&st), fFontChanged = true;
            break;
        case tipTagF2:
            st.descBase.qpSize = (uint16_t)(qpBase + 8);
            SelectMarkupFont(&st), fFontChanged = true;
            break;
        case tipTagF3:
            st.descBase.qpSize = (uint16_t)(qpBase + 16);
            SelectMarkupFont(&st), fFontChanged = true;
            break;
        case tipTagMono: case tipTagMonoEnd:
            st.fMono = tok.tag == tipTagMono;
            SelectMarkupFont(&st), fFontChanged = true;
            break;
        case tipTagBold: case tipTagBoldEnd:
            st.descBase.grfStyle = tok.tag == tipTagBold ? (st.descBase.grfStyle | grfFontBold) : (st.descBase.grfStyle & ~grfFontBold);
            SelectMarkupFont(&st), fFontChanged = true;
            break;
        case tipTagItalic: case tipTagItalicEnd:
            st.descBase.grfStyle = tok.tag == tipTagItalic ? (st.descBase.grfStyle | grfFontItalic) : (st.descBase.grfStyle & ~grfFontItalic);
            SelectMarkupFont(&st), fFontChanged = true;
            break;
        case tipTagRed:
            ::SetTextColor(hdc, RGB(255, 0, 0));
            break;
        case tipTagColorEnd:
            // Only "<c-red>" changes the colour, so the colour before it is the one at entry.
            ::SetTextColor(hdc, rgbEntry);
            break;
        }
    }
    // The entry font goes back only if a tag replaced it.
    if (fFontChanged)
        ::SelectObject(hdc, st.hfontEntry);
    ::SetTextColor(hdc, rgbEntry);
}

void MeasureMarkupText(SIZE* psize, HDC hdc, const char* szText, int options)
{
    // Measured from the origin, so right and bottom are the width and height; null or empty text
    // gives 0 by 0. The font selected in hdc is the base font.
    RECT rc = {0, 0, 0, 0};
    DrawMarkupText(hdc, &rc, szText, true, options);
    psize->cx = rc.right;
    psize->cy = rc.bottom;
}

void DrawMarkupTextAt(HDC hdc, int x, int y, const char* szText, int options)
{
    // A box large enough that ordinary text is not clipped. A "<hr>" is drawn across its full
    // width, so such text needs DrawMarkupText with a real rectangle.
    RECT rc = {x, y, x + 10000, y + 10000};
    DrawMarkupText(hdc, &rc, szText, false, options);
}

// ---- The tip window ----

namespace {
void InitBarClasses()
{
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_COOL_CLASSES | ICC_BAR_CLASSES};
    ::InitCommonControlsEx(&icc);
}

std::vector<char> TipText(HWND hwnd)
{
    int cwch = ::GetWindowTextLengthW(hwnd);
    // A UTF-16 unit takes at most 3 bytes in UTF-8, and a surrogate pair 4 for its two units, so
    // 10 units need at most 30 bytes and the terminator.
    std::vector<char> rgch((size_t)cwch * 3 + 1, 0);
    GetWindowTextUtf8(hwnd, rgch.data(), (int)rgch.size());
    return rgch;
}

void TipPaint(HWND hwnd, HDC hdc)
{
    std::vector<char> text = TipText(hwnd);
    auto pfn = (TipPainter)::GetWindowLongPtrW(hwnd, iwwPainter);
    // A custom painter takes over the whole client area, background included, because
    // WM_ERASEBKGND erases nothing.
    if (pfn) {
        pfn(hwnd, hdc, text.data(), ::GetWindowLongPtrW(hwnd, iwwData));
        return;
    }
    RECT rc;
    ::GetClientRect(hwnd, &rc);
    DblBuf buf;
    buf.Init();
    HDC hdcBuf = buf.BeginClient(hdc, hwnd, false);
    if (FCanUseGradients()) {
        // A quarter of an inch, 24 pixels at 96 DPI, fades into the back colour. A tip no higher
        // than the band has no rest to fill.
        int dyBand = (screenInfo.dpiY > 0 ? screenInfo.dpiY : 96) / 4;
        RECT rcBand = {rc.left, rc.top, rc.right, rc.top + dyBand};
        GradientFillV(hdcBuf, &rcBand, RgbScale(rgbTipBack, 120), rgbTipBack);
        RECT rcRest = {rc.left, rcBand.bottom, rc.right, rc.bottom};
        if (rcRest.bottom > rcRest.top)
            FillRectColor(hdcBuf, &rcRest, rgbTipBack);
    } else {
        FillRectColor(hdcBuf, &rc, rgbTipBack);
    }
    // This inset goes with the margins in FCalcTipRect: 2 pixels on each side and a 1 pixel border
    // make the 6 added there to the width, 1 above and below and the border the 4 added to the
    // height.
    RECT rcText = {rc.left + 2, rc.top + 1, rc.right - 2, rc.bottom - 1};
    // Must be the font that FCalcTipRect measures with, or the text no longer fits the window.
    HGDIOBJ hfontOld = ::SelectObject(hdcBuf, screenInfo.hfontUi ? screenInfo.hfontUi : ::GetStockObject(DEFAULT_GUI_FONT));
    COLORREF rgbOld = ::SetTextColor(hdcBuf, ::GetSysColor(COLOR_INFOTEXT));
    int bkOld = ::SetBkMode(hdcBuf, TRANSPARENT);
    DrawMarkupText(hdcBuf, &rcText, text.data(), false, 0);
    ::SetBkMode(hdcBuf, bkOld);
    ::SetTextColor(hdcBuf, rgbOld);
    ::SelectObject(hdcBuf, hfontOld);
    buf.End(true);
}

void TipNcPaint(HWND hwnd)
{
    RECT rc;
    ::GetWindowRect(hwnd, &rc);
    ::OffsetRect(&rc, -rc.left, -rc.top);
    HDC hdc = ::GetWindowDC(hwnd);
    if (!hdc)
        return;
    HPEN hpen = ::CreatePen(PS_SOLID, 1, RgbScaleValue(RgbScaleSaturation(rgbTipBack, 130), 80));
    HGDIOBJ hpenOld = ::SelectObject(hdc, hpen);
    // With the null brush Rectangle draws only the outline and leaves the client area alone.
    HGDIOBJ hbrOld = ::SelectObject(hdc, ::GetStockObject(NULL_BRUSH));
    ::Rectangle(hdc, rc.left, rc.top, rc.right, rc.bottom);
    ::SelectObject(hdc, hbrOld);
    ::SelectObject(hdc, hpenOld);
    ::DeleteObject(hpen);
    ::ReleaseDC(hwnd, hdc);
}

// The timer would keep firing, so it is stopped along with the hiding. Nothing here starts it
// again: a tip shown once more by its owner has no time limit.
void HideTip(HWND hwnd)
{
    ::KillTimer(hwnd, idTimerTip);
    ::ShowWindow(hwnd, SW_HIDE);
}

LRESULT CALLBACK TipWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_NCCREATE: {
        // Stored this early so that the painter is in place before any painting. The message goes
        // on to DefWindowProcW, which sets the title that TipText reads and lets the creation
        // proceed.
        auto* ptc = (const TipCreate*)((CREATESTRUCTW*)lParam)->lpCreateParams;
        ::SetWindowLongPtrW(hwnd, iwwPainter, ptc ? (LONG_PTR)ptc->pfn : 0);
        ::SetWindowLongPtrW(hwnd, iwwData, ptc ? ptc->data : 0);
        break;
    }
    case WM_CREATE:
        ::SetTimer(hwnd, idTimerTip, msTipLifetime, nullptr);
        return 0;
    case WM_TIMER:
        if (wParam == idTimerTip) {
            HideTip(hwnd);
            return 0;
        }
        break;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MOUSELEAVE:
    case WM_ACTIVATEAPP:
        HideTip(hwnd);
        return 0;
    case WM_MOUSEMOVE: {
        // A leave request is good for one WM_MOUSELEAVE only, so it is renewed on each move.
        TRACKMOUSEEVENT tme = {sizeof tme, TME_LEAVE, hwnd, 0};
        ::TrackMouseEvent(&tme);
        return 0;
    }
    case WM_MOUSEACTIVATE:
        // A click must not take the activation from the working window; the button message still
        // arrives and hides the tip.
        return MA_NOACTIVATE;
    case WM_ERASEBKGND:
        // Claims the background as erased, since painting covers the client area anyway; erasing
        // first would flicker.
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC hdc = ::BeginPaint(hwnd, &ps);
        TipPaint(hwnd, hdc);
        ::EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_PRINTCLIENT:
        TipPaint(hwnd, (HDC)wParam);
        return 0;
    case WM_NCPAINT: {
        // The default drawing comes first, so that TipNcPaint's coloured frame covers the system
        // border.
        LRESULT lr = ::DefWindowProcW(hwnd, msg, wParam, lParam);
        TipNcPaint(hwnd);
        return lr;
    }
    case WM_DESTROY:
        ::KillTimer(hwnd, idTimerTip);
        ::SetWindowLongPtrW(hwnd, iwwPainter, 0);
        ::SetWindowLongPtrW(hwnd, iwwData, 0);
        return 0;
    }
    return ::DefWindowProcW(hwnd, msg, wParam, lParam);
}
} // namespace

// Affects only tips created afterwards, as the timer is set in WM_CREATE; 0 restores the 5
// seconds.
void SetTipLifetimeForTest(UINT ms) { msTipLifetime = ms ? ms : msTipLifetimeDefault; }

bool FRegisterTipClass()
{
    InitBarClasses();
    if (fTipClassRegistered)
        return true;
    WNDCLASSW wc = {};
    wc.style = CS_SAVEBITS | CS_CLASSDC | CS_DBLCLKS;
    wc.lpfnWndProc = TipWndProc;
    wc.cbWndExtra = 2 * sizeof(LONG_PTR);
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = wszTipClass;
    // A class that already exists counts as success, and later calls then skip the registration.
    if (!::RegisterClassW(&wc) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return false;
    fTipClassRegistered = true;
    return true;
}

bool FCalcTipRect(const char* szText, int x, int y, int placement, RECT* prc)
{
    *prc = RECT{0, 0, 0, 0};
    if (!szText || !szText[0])
        return false;
    RECT rcWork;
    GetWorkAreaAtPoint(x, y, &rcWork);
    // Only a DC obtained from GetDC is released below; the shared scratch DC just gets its old
    // font back.
    HDC hdc = screenInfo.hdcScratch ? screenInfo.hdcScratch : ::GetDC(nullptr);
    HGDIOBJ hfontOld = ::SelectObject(hdc, screenInfo.hfontUi ? screenInfo.hfontUi : ::GetStockObject(DEFAULT_GUI_FONT));
    SIZE size;
    MeasureMarkupText(&size, hdc, szText, 0);
    ::SelectObject(hdc, hfontOld);
    if (hdc != screenInfo.hdcScratch)
        ::ReleaseDC(nullptr, hdc);
    const int dpiX = screenInfo.dpiX > 0 ? screenInfo.dpiX : 96;
    const int dx = size.cx + 6, dy = size.cy + 4;
    int left;
    // With x = 400, a tip 200 wide and 96 DPI, the right placement starts at 424, the left one at
    // 400 - 24 - 200 = 176, and the default at 350, a quarter of the tip before the point. The
    // limit on the right leaves 3 pixels to the edge of the work area.
    if (placement == tipRightOfPoint)
        left = MinInt(MaxInt(2, x + dpiX / 4), rcWork.right - dx - 3);
    else if (placement == tipLeftOfPoint)
        left = MaxInt(2, x - dpiX / 4 - dx);
    else
        left = MinInt(MaxInt(2, x - dx / 4), rcWork.right - dx - 3);
    // Below the point, but raised near the bottom: the 7 is the 4 of margin in dy and 3 pixels
    // kept free.
    int top = MinInt(y + 16, rcWork.bottom - size.cy - 7);
    RECT rc = {left, top, left + dx, top + dy};
    // Inside the work area; a tip larger than it keeps its top-left corner in.
    if (rc.right > rcWork.right)
        ::OffsetRect(&rc, rcWork.right - rc.right, 0);
    if (rc.left < rcWork.left)
        ::OffsetRect(&rc, rcWork.left - rc.left, 0);
    if (rc.bottom > rcWork.bottom)
        ::OffsetRect(&rc, 0, rcWork.bottom - rc.bottom);
    if (rc.top < rcWork.top)
        ::OffsetRect(&rc, 0, rcWork.top - rc.top);
    *prc = rc;
    return true;
}

HWND HwndCreateTipPainted(HWND hwndParent, const char* szText, const RECT* prc, TipPainter pfn)
{
    // Returns null for null or empty text, so callers need not test it first.
    if (!szText || !szText[0] || !FRegisterTipClass())
        return nullptr;
    TipCreate tc = {pfn, 0};
    WszArg wsz(szText);
    // For a popup the parent argument becomes the owner: the tip stays above it and is destroyed
    // with it. The window is created hidden and shown by SetWindowPos, which can do so without
    // activating it.
    HWND hwnd = ::CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, wszTipClass, wsz.Wsz(), WS_POPUP | WS_BORDER,
                                  prc->left, prc->top, prc->right - prc->left, prc->bottom - prc->top, hwndParent,
                                  nullptr, ::GetModuleHandleW(nullptr), &tc);
    if (!hwnd)
        return nullptr;
    ::SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    ::UpdateWindow(hwnd);
    return hwnd;
}

HWND HwndCreateTip(HWND hwndParent, const char* szText, const RECT* prc)
{
    // A null painter selects the built-in markup drawing in TipPaint.
    return HwndCreateTipPainted(hwndParent, szText, prc, nullptr);
}

HWND HwndShowTipAligned(HWND hwndParent, const char* szText, int x, int y, int placement)
{
    RECT rc;
    // Fails only for null or empty text; otherwise the rectangle is in screen coordinates, as x
    // and y must be.
    if (!FCalcTipRect(szText, x, y, placement, &rc))
        return nullptr;
    return HwndCreateTip(hwndParent, szText, &rc);
}

HWND HwndShowTip(HWND hwndParent, const char* szText, int x, int y)
{
    return HwndShowTipAligned(hwndParent, szText, x, y, tipDefault);
}
