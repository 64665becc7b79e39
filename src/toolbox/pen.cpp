// pen.cpp: the pen cache, a singly linked list in most-recently-used order.
#include "toolbox/pen.h"
#include "toolbox/heap.h"

namespace {
// One cached pen. The record owns hpen until FreePenCache, and style, rgb and width together form
// the lookup key.
struct PenRec {
    PenRec*  next;
    HPEN     hpen;
    int      style;
    COLORREF rgb;
    int      width;
};
PenRec* ppenrecHead;
int cPenRec;
bool fPenCreateFail;
} // namespace

HPEN HpenCached(int style, COLORREF rgb, int width)
{
    // pp trails one link behind p, so a hit is unlinked the same way at the head as further down.
    PenRec** pp = &ppenrecHead;
    for (PenRec* p = ppenrecHead; p; pp = &p->next, p = p->next) {
        if (p->style == style && p->rgb == rgb && p->width == width) {
            *pp = p->next;
            p->next = ppenrecHead;
            ppenrecHead = p;
            return p->hpen;
        }
    }
    HPEN hpen = fPenCreateFail ? nullptr : ::CreatePen(style, width, rgb);
    // A failure leaves no record, so the next request for these values tries CreatePen again.
    if (!hpen)
        return (HPEN)::GetStockObject(BLACK_PEN);
    auto p = (PenRec*)PvAlloc(sizeof(PenRec));
    // Without a record FreePenCache could not find the new pen, so it is destroyed at once.
    if (!p) {
        ::DeleteObject(hpen);
        return (HPEN)::GetStockObject(BLACK_PEN);
    }
    *p = PenRec{ppenrecHead, hpen, style, rgb, width};
    ppenrecHead = p;
    ++cPenRec;
    return hpen;
}

HGDIOBJ SelectPenColor(HDC hdc, COLORREF rgb) { return ::SelectObject(hdc, HpenCached(PS_SOLID, rgb, 1)); }
HGDIOBJ SelectPenColorWidth(HDC hdc, COLORREF rgb, int width)
{
    return ::SelectObject(hdc, HpenCached(PS_SOLID, rgb, width));
}

void FreePenCache()
{
    while (ppenrecHead) {
        PenRec* p = ppenrecHead;
        // The head moves on first, since p->next cannot be read once p is freed.
        ppenrecHead = p->next;
        ::DeleteObject(p->hpen);
        FreePv(p);
    }
    cPenRec = 0;
}

int CPensCached() { return cPenRec; }
void SetPenCreateFailForTest(bool f) { fPenCreateFail = f; }
