// drawbuf.cpp: the nesting off-screen buffer and region helpers.
#include "toolbox/draw.h"
#include "toolbox/screen.h"
#include "toolbox/shellsvc.h"
#include "toolbox/util.h"
#include <cmath>

namespace {
int cDblBufCopies;
int64_t cpxBitmapMaxForTest;   // 0: only the system limits a buffer's bitmap
} // namespace

int CDblBufCopiesForTest() { return cDblBufCopies; }
void SetDblBufMaxPixelsForTest(int64_t cpx) { cpxBitmapMaxForTest = cpx; }

void DblBuf::Init()
{
    nesting = 0;
    hdcTarget = nullptr;
    hdcMem = nullptr;
    hbmp = nullptr;
    hbmpPrev = nullptr;
    area = Xywh{};
    fOff = false;
    nestingDirect = 0;
}

namespace {
// The part of rc the target can show: a buffer beyond its clip box would hold pixels that never
// reach the screen (a huge rectangle would cost seconds and gigabytes). A target whose clip box
// cannot be read keeps rc whole. False when nothing of rc shows.
bool FShownPart(HDC hdcTarget, const RECT& rc, Rc* prcOut)
{
    RECT rcClip;
    int kind = hdcTarget ? ::GetClipBox(hdcTarget, &rcClip) : ERROR;
    if (kind == NULLREGION)
        return false;
    if (kind == ERROR)
        rcClip = rc;
    RECT rcShown;
    if (!::IntersectRect(&rcShown, &rc, &rcClip))
        return false;
    *prcOut = Rc(rcShown);
    return true;
}

HBITMAP HbmpForBuffer(HDC hdcTarget, int cx, int cy)
{
    if (cpxBitmapMaxForTest > 0 && (int64_t)cx * cy > cpxBitmapMaxForTest)
        return nullptr;
    return ::CreateCompatibleBitmap(hdcTarget, cx, cy);
}

// Makes the memory DC and bitmap over rc for a first level; false leaves buffering off.
bool FStartBuffer(DblBuf* pb, HDC hdcTarget, bool fCopy, const RECT* prc)
{
    int cx = prc->right - prc->left, cy = prc->bottom - prc->top;
    if (cx <= 0 || cy <= 0 || !hdcTarget)
        return false;
    HDC hdcMem = ::CreateCompatibleDC(hdcTarget);
    if (!hdcMem)
        return false;
    HBITMAP hbmp = HbmpForBuffer(hdcTarget, cx, cy);
    if (!hbmp) {
        ::DeleteDC(hdcMem);
        return false;
    }
    pb->hdcMem = hdcMem;
    pb->hbmp = hbmp;
    pb->hbmpPrev = ::SelectObject(hdcMem, hbmp);
    Rc(*prc).GetXywh(&pb->area);
    if (fCopy)
        ::BitBlt(hdcMem, 0, 0, cx, cy, hdcTarget, prc->left, prc->top, SRCCOPY);
    if (prc->left != 0 || prc->top != 0)
        ::SetViewportOrgEx(hdcMem, -prc->left, -prc->top, nullptr);
    return true;
}

// Between the memory bitmap and the target, over the buffered area (fToTarget: the picture goes
// out; otherwise the target's picture comes back in).
void BlitArea(DblBuf* pb, bool fToTarget)
{
    ::SetViewportOrgEx(pb->hdcMem, 0, 0, nullptr);
    const Xywh& a = pb->area;
    if (fToTarget)
        ::BitBlt(pb->hdcTarget, a.x, a.y, a.dx, a.dy, pb->hdcMem, 0, 0, SRCCOPY);
    else
        ::BitBlt(pb->hdcMem, 0, 0, a.dx, a.dy, pb->hdcTarget, a.x, a.y, SRCCOPY);
    ::SetViewportOrgEx(pb->hdcMem, -a.x, -a.y, nullptr);
}

void CopyToTarget(DblBuf* pb)
{
    BlitArea(pb, true);
    ::GdiFlush();
    ++cDblBufCopies;
}

// Moves the picture so far into a bitmap over the larger rc; the memory DC stays the same, since
// outer levels still draw into it. False when the bitmap cannot be made.
bool FGrowBuffer(DblBuf* pb, bool fCopy, const Rc& rc)
{
    int cx = rc.Dx(), cy = rc.Dy();
    HBITMAP hbmpBig = HbmpForBuffer(pb->hdcTarget, cx, cy);
    HDC hdcTmp = hbmpBig ? ::CreateCompatibleDC(pb->hdcTarget) : nullptr;
    if (!hdcTmp) {
        if (hbmpBig)
            ::DeleteObject(hbmpBig);
        return false;
    }
    HGDIOBJ hOld = ::SelectObject(hdcTmp, hbmpBig);
    if (fCopy)
        ::BitBlt(hdcTmp, 0, 0, cx, cy, pb->hdcTarget, rc.left, rc.top, SRCCOPY);
    ::SetViewportOrgEx(pb->hdcMem, 0, 0, nullptr);
    ::BitBlt(hdcTmp, pb->area.x - rc.left, pb->area.y - rc.top, pb->area.dx, pb->area.dy, pb->hdcMem, 0, 0, SRCCOPY);
    ::SelectObject(hdcTmp, hOld);
    ::DeleteDC(hdcTmp);
    ::SelectObject(pb->hdcMem, hbmpBig);
    ::DeleteObject(pb->hbmp);
    pb->hbmp = hbmpBig;
    rc.GetXywh(&pb->area);
    ::SetViewportOrgEx(pb->hdcMem, -pb->area.x, -pb->area.y, nullptr);
    return true;
}

void FreeBuffer(DblBuf* pb)
{
    if (pb->hdcMem) {
        ::SelectObject(pb->hdcMem, pb->hbmpPrev);
        ::DeleteDC(pb->hdcMem);
    }
    if (pb->hbmp)
        ::DeleteObject(pb->hbmp);
    pb->hdcMem = nullptr;
    pb->hbmp = nullptr;
    pb->hbmpPrev = nullptr;
    pb->nestingDirect = 0;
}

// A level has closed: once the level that drew straight to the target is gone, the outer levels
// go on over the target's picture, which holds what it drew.
void LeaveDirectLevels(DblBuf* pb)
{
    if (pb->nestingDirect > pb->nesting) {
        pb->nestingDirect = 0;
        if (pb->nesting > 0)
            BlitArea(pb, false);
    }
}
} // namespace

HDC DblBuf::Begin(HDC hdcTargetNew, HWND hwnd, bool fCopy, const RECT* prc)
{
    Rc rc = prc ? Rc(*prc) : Rc();
    if (nesting > 0) {
        ++nesting;
        if (!hdcMem || hdcTargetNew != hdcMem || nestingDirect)
            return hdcTargetNew;
        // A level that reaches beyond the buffered area grows it to cover both, so that nothing it
        // draws there is lost; what lies in neither comes from the target whatever fCopy says.
        Rc rcArea, rcShown, rcBoth;
        area.GetRc(&rcArea);
        if (FShownPart(hdcTarget, rc, &rcShown) && !rcArea.FContains(rcShown)) {
            ::UnionRect(&rcBoth, &rcArea, &rcShown);
            if (!FGrowBuffer(this, fCopy || !::EqualRect(&rcBoth, &rcShown), rcBoth)) {
                // No larger bitmap: this level draws straight to the target, over what is
                // buffered so far.
                BlitArea(this, true);
                nestingDirect = nesting;
                return hdcTarget;
            }
        }
        return hdcMem;
    }
    hdcTarget = hdcTargetNew;
    nesting = 1;
    nestingDirect = 0;
    if (fOff || (!FDblBufferAllowed() && rc.Area() > 40LL * screenInfo.dpiX * screenInfo.dpiX))
        return hdcTargetNew;
    if (screenInfo.cMonitors > 1 && !hwnd) {
        RECT rcWork;
        GetWorkAreaOfRect(&rc, &rcWork);
        if (!Rc(rcWork).FContains(rc))
            return hdcTargetNew;
    }
    Rc rcShown;
    if (!FShownPart(hdcTargetNew, rc, &rcShown) || !FStartBuffer(this, hdcTargetNew, fCopy, &rcShown))
        return hdcTargetNew;
    return hdcMem;
}

HDC DblBuf::BeginClient(HDC hdcTargetNew, HWND hwnd, bool fCopy)
{
    RECT rc;
    if (hwnd)
        ::GetClientRect(hwnd, &rc);
    else
        GetPrimaryWorkArea(&rc);
    return Begin(hdcTargetNew, hwnd, fCopy, &rc);
}

HDC DblBuf::End(bool fAll)
{
    if (nesting <= 0)
        return hdcTarget;
    --nesting;
    if (nesting > 0 && !fAll) {
        if (hbmp)
            LeaveDirectLevels(this);
        return hdcTarget;
    }
    nesting = 0;
    // With a level still drawing straight to the target, the target holds the newer picture.
    if (hbmp && !nestingDirect)
        CopyToTarget(this);
    FreeBuffer(this);
    return hdcTarget;
}

void DblBuf::Discard(bool fAll)
{
    if (nesting <= 0)
        return;
    --nesting;
    if (nesting > 0 && !fAll) {
        if (hbmp)
            LeaveDirectLevels(this);   // what went straight to the target cannot be taken back
        return;
    }
    nesting = 0;
    FreeBuffer(this);
}

void DblBuf::Flush()
{
    if (nesting > 0)
        End(true);
}

void DblBuf::Copy()
{
    if (hbmp && !nestingDirect)
        CopyToTarget(this);
    else if (hbmp)
        ::GdiFlush();
}

// ---- Regions ----

HRGN HrgnThickLine(int x1, int y1, int x2, int y2, int halfWidth)
{
    POINT rgpt[4];
    bool fSteep = std::abs((int64_t)y2 - y1) > std::abs((int64_t)x2 - x1);
    int dx = fSteep ? halfWidth : 0, dy = fSteep ? 0 : halfWidth;
    rgpt[0] = {x1 - dx, y1 - dy};
    rgpt[1] = {x1 + dx, y1 + dy};
    rgpt[2] = {x2 + dx, y2 + dy};
    rgpt[3] = {x2 - dx, y2 - dy};
    return ::CreatePolygonRgn(rgpt, 4, WINDING);
}

bool FPointNearLine(int x, int y, int x1, int y1, int x2, int y2, int halfWidth)
{
    if (x1 != x2 && y1 != y2) {
        Rc rcBox;
        rcBox.SetFromPoints(x1, y1, x2, y2);
        if (!rcBox.FContainsPoint(x, y))
            return false;
    }
    HRGN hrgn = HrgnThickLine(x1, y1, x2, y2, halfWidth);
    if (!hrgn)
        return false;
    bool f = ::PtInRegion(hrgn, x, y) != 0;
    ::DeleteObject(hrgn);
    return f;
}

HRGN HrgnFromRect(const RECT* prc) { return ::CreateRectRgnIndirect(prc); }

void GetRgnBounds(HRGN hrgn, RECT* prc)
{
    if (!hrgn || ::GetRgnBox(hrgn, prc) == ERROR)
        *prc = RECT{};
}

int CombineRgnDiff(HRGN hrgnDst, HRGN hrgnA, HRGN hrgnB) { return ::CombineRgn(hrgnDst, hrgnA, hrgnB, RGN_DIFF); }
int CombineRgnUnion(HRGN hrgnDst, HRGN hrgnA, HRGN hrgnB) { return ::CombineRgn(hrgnDst, hrgnA, hrgnB, RGN_OR); }
