// drawbuf.cpp: the nesting off-screen buffer and region helpers.
#include "toolbox/draw.h"
#include "toolbox/screen.h"
#include "toolbox/shellsvc.h"
#include "toolbox/util.h"
#include <cmath>

namespace {
int cDblBufCopies;
} // namespace

int CDblBufCopiesForTest() { return cDblBufCopies; }

void DblBuf::Init()
{
    nesting = 0;
    hdcTarget = nullptr;
    hdcMem = nullptr;
    hbmp = nullptr;
    hbmpPrev = nullptr;
    area = Xywh{};
    fOff = false;
}

namespace {
// Makes the memory DC and bitmap over rc for a first level; false leaves buffering off.
bool FStartBuffer(DblBuf* pb, HDC hdcTarget, bool fCopy, const RECT* prc)
{
    int cx = prc->right - prc->left, cy = prc->bottom - prc->top;
    if (cx <= 0 || cy <= 0 || !hdcTarget)
        return false;
    HDC hdcMem = ::CreateCompatibleDC(hdcTarget);
    if (!hdcMem)
        return false;
    HBITMAP hbmp = ::CreateCompatibleBitmap(hdcTarget, cx, cy);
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

void CopyToTarget(DblBuf* pb)
{
    ::SetViewportOrgEx(pb->hdcMem, 0, 0, nullptr);
    ::BitBlt(pb->hdcTarget, pb->area.x, pb->area.y, pb->area.dx, pb->area.dy, pb->hdcMem, 0, 0, SRCCOPY);
    ::GdiFlush();
    ++cDblBufCopies;
    if (pb->area.x != 0 || pb->area.y != 0)
        ::SetViewportOrgEx(pb->hdcMem, -pb->area.x, -pb->area.y, nullptr);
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
}
} // namespace

HDC DblBuf::Begin(HDC hdcTargetNew, HWND hwnd, bool fCopy, const RECT* prc)
{
    Rc rc = prc ? Rc(*prc) : Rc();
    if (nesting > 0) {
        ++nesting;
        if (!hdcMem || hdcTargetNew != hdcMem)
            return hdcTargetNew;
        // A larger area on the memory DC: the picture so far moves into a bigger bitmap and
        // the memory DC stays the same, since outer levels still draw into it.
        Rc rcArea;
        area.GetRc(&rcArea);
        if (rc.FContains(rcArea) && rc.FDiffersFromXywh(area)) {
            int cx = rc.Dx(), cy = rc.Dy();
            HBITMAP hbmpBig = ::CreateCompatibleBitmap(hdcTarget, cx, cy);
            HDC hdcTmp = hbmpBig ? ::CreateCompatibleDC(hdcTarget) : nullptr;
            if (hdcTmp) {
                HGDIOBJ hOld = ::SelectObject(hdcTmp, hbmpBig);
                if (fCopy)
                    ::BitBlt(hdcTmp, 0, 0, cx, cy, hdcTarget, rc.left, rc.top, SRCCOPY);
                ::SetViewportOrgEx(hdcMem, 0, 0, nullptr);
                ::BitBlt(hdcTmp, area.x - rc.left, area.y - rc.top, area.dx, area.dy, hdcMem, 0, 0, SRCCOPY);
                ::SelectObject(hdcTmp, hOld);
                ::DeleteDC(hdcTmp);
                ::SelectObject(hdcMem, hbmpBig);
                ::DeleteObject(hbmp);
                hbmp = hbmpBig;
                rc.GetXywh(&area);
            } else if (hbmpBig) {
                ::DeleteObject(hbmpBig);
            }
            ::SetViewportOrgEx(hdcMem, -area.x, -area.y, nullptr);
        }
        return hdcMem;
    }
    hdcTarget = hdcTargetNew;
    nesting = 1;
    if (fOff || (!FDblBufferAllowed() && rc.Area() > 40LL * screenInfo.dpiX * screenInfo.dpiX))
        return hdcTargetNew;
    if (screenInfo.cMonitors > 1 && !hwnd) {
        RECT rcWork;
        GetWorkAreaOfRect(&rc, &rcWork);
        if (!Rc(rcWork).FContains(rc))
            return hdcTargetNew;
    }
    if (!FStartBuffer(this, hdcTargetNew, fCopy, &rc))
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
    if (nesting > 0 && !fAll)
        return hdcTarget;
    nesting = 0;
    if (hbmp)
        CopyToTarget(this);
    FreeBuffer(this);
    return hdcTarget;
}

void DblBuf::Discard(bool fAll)
{
    if (nesting <= 0)
        return;
    --nesting;
    if (nesting > 0 && !fAll)
        return;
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
    if (hbmp)
        CopyToTarget(this);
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
