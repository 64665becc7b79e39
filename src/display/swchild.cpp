// swchild.cpp: embedded source windows.
#include "display/swchild.h"
#include "display/sw.h"
#include "display/swmdi.h"
#include "doc/doc.h"

namespace {

Doc* pdocEmpty;

// A slot is free while psw is null. SetSwChildMouseOwner keeps at most one slot per window, so a
// lookup can stop at the first match.
struct MouseOwner {
    Sw*             psw;
    PfnSwChildMouse pfn;
    void*           pvOwner;
};
MouseOwner rgowner[4];


}  // namespace

Doc* PdocEmbeddedEmpty()
{
    // The cached pointer may outlive its document, so it is checked before reuse; a closed one is
    // replaced by a fresh scratch document.
    if (pdocEmpty && FDocStillOpen(pdocEmpty))
        return pdocEmpty;
    pdocEmpty = PdocNewScratch("$embedded_empty");
    return pdocEmpty;
}

Sw* SwCreateChild(HWND hwndParent, const RECT* prc, Doc* pdoc, uint32_t grf)
{
    if (!hwndParent || !FRegisterSwClass())
        return nullptr;
    if (!pdoc && !(pdoc = PdocEmbeddedEmpty()))
        return nullptr;
    // Remembered because making the window can change the current one. It is put back at the end
    // unless it has left the window list meanwhile.
    Sw* pswPrev = PswCurrent();
    Sw* psw = SwNew(pdoc, false);
    if (!psw)
        return nullptr;
    psw->grf |= fSwReadOnlyKeys;
    psw->fMouseSel = 0;
    psw->dxMargin = psw->xText = 4;
    RECT rc = prc ? *prc : RECT{0, 0, 1, 1};
    DWORD style = WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_TABSTOP;
    HWND hwnd = ::CreateWindowExW((grf & fSwChildEdge) ? WS_EX_STATICEDGE : 0, L"cor_Sw", L"sw_child", style, rc.left,
                                  rc.top, rc.right - rc.left, rc.bottom - rc.top, hwndParent, nullptr,
                                  ::GetModuleHandleW(nullptr), psw);
    if (!hwnd) {
        // A window that failed in its creation message has freed nothing: the record goes here.
        if (FSwListed(psw) && !psw->hwnd)
            SwFree(psw);
        return nullptr;
    }
    if (PswCurrent() != pswPrev && (!pswPrev || FSwListed(pswPrev)))
        SetCurSw(pswPrev);
    return psw;
}

void SwDestroyChild(Sw* psw)
{
    // The slot is cleared before the record goes, so the table never holds a pointer to a freed
    // window. A null psw matches a free slot, which merely stays empty.
    SetSwChildMouseOwner(psw, nullptr, nullptr);
    if (psw && FSwListed(psw)) {
        if (psw->hwnd)
            ::DestroyWindow(psw->hwnd);
        else
            SwFree(psw);
    }
    // The shared empty document lives only while a view shows it: a closed chooser leaves no
    // document open behind it.
    if (pdocEmpty && FDocStillOpen(pdocEmpty) && !FDocHasWindow(pdocEmpty))
        DocFree(pdocEmpty, false);
    if (pdocEmpty && !FDocStillOpen(pdocEmpty))
        pdocEmpty = nullptr;
}

void SetSwChildMouseOwner(Sw* psw, PfnSwChildMouse pfn, void* pvOwner)
{
    for (MouseOwner& o : rgowner)
        if (o.psw == psw) {
            o = pfn ? MouseOwner{psw, pfn, pvOwner} : MouseOwner{};
            return;
        }
    if (!pfn)
        return;
    // With all four slots taken the request is dropped and the window keeps its own mouse
    // handling.
    for (MouseOwner& o : rgowner)
        if (!o.psw) {
            o = MouseOwner{psw, pfn, pvOwner};
            return;
        }
}

bool FSwChildMouse(Sw* psw, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // The message range covers press, release and double-click of the left, right and middle
    // buttons; WM_MOUSEMOVE lies just below it and the wheel above.
    bool fMouse = (msg >= WM_LBUTTONDOWN && msg <= WM_MBUTTONDBLCLK) || (msg == WM_SETCURSOR && LOWORD(lParam) == HTCLIENT);
    if (!psw || !fMouse)
        return false;
    for (const MouseOwner& o : rgowner)
        if (o.psw == psw && o.pfn)
            return o.pfn(o.pvOwner, psw, msg, wParam, lParam);
    return false;
}
