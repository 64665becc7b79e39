// button.cpp: control wrappers.
#include "toolbox/button.h"
#include "toolbox/dlg.h"
#include "toolbox/strings.h"
#include <new>
#include <vector>

// Puts C++ objects in front of system controls by replacing the window procedure, and creates push
// buttons and check boxes wrapped that way. Attach first lets go of a window held before, then
// works out which procedure to forward to, and finally points the new window at this object.
// PwrapCreate makes the object and the control, joins them through Attach and undoes both on
// failure, so the public creators return a bound wrapper or null.
int WinWrapper::Attach(HWND hwndNew, WNDPROC procPrev)
{
    if (!hwndNew)
        return 0;
    if (hwnd && hwnd != hwndNew) {
        HWND hwndOld = hwnd;
        ::SetWindowLongPtrW(hwndOld, GWLP_USERDATA, 0);
        if (prevProc)
            ::SetWindowLongPtrW(hwndOld, GWLP_WNDPROC, (LONG_PTR)prevProc);
        // Cleared before the window is destroyed; with the user data and the procedure already
        // reset, the destroy messages go to the control and not to this object.
        hwnd = nullptr;
        ::DestroyWindow(hwndOld);
    }
    WNDPROC procCurrent = (WNDPROC)::GetWindowLongPtrW(hwndNew, GWLP_WNDPROC);
    if (!procPrev) {
        procPrev = procCurrent;
        // A window another object holds: take over the procedure that object forwarded to, and
        // unbind it, so the control keeps its behaviour and the other object lets it go.
        if (procCurrent == WinThunkProc) {
            auto pwinOther = (Win*)::GetWindowLongPtrW(hwndNew, GWLP_USERDATA);
            if (pwinOther && pwinOther != this) {
                procPrev = pwinOther->prevProc;
                pwinOther->hwnd = nullptr;
            } else if (pwinOther == this) {
                // Rebinding the same window finds WinThunkProc installed. Storing that as prevProc
                // would make forwarding call itself without end, so the earlier procedure is kept.
                procPrev = prevProc;
            }
        }
    }
    // The members are set before the procedure is switched, so a message that arrives straight
    // afterwards finds the object ready to forward.
    hwnd = hwndNew;
    prevProc = procPrev;
    ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, (LONG_PTR)this);
    ::SetWindowLongPtrW(hwnd, GWLP_WNDPROC, (LONG_PTR)WinThunkProc);
    OnCreated();
    return 1;
}

void Checkbox::SetCheck(int f) { ::SendMessageW(hwnd, BM_SETCHECK, f ? BST_CHECKED : BST_UNCHECKED, 0); }
// The mixed state reads as 0, because just BST_CHECKED counts.
int Checkbox::GetCheck() { return ::SendMessageW(hwnd, BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0; }

namespace {
template <typename T> T* PwrapCreate(HWND hwndParent, const RECT* prc, bool fVisible, const char* szText, int id, DWORD kind)
{
    auto pw = new (std::nothrow) T;
    if (!pw)
        return nullptr;
    RECT rc = prc ? *prc : RECT{0, 0, 1, 1};
    std::vector<wchar_t> wsz(1024);
    CchWszFromSz(szText ? szText : "", wsz.data(), (int)wsz.size());
    DWORD style = WS_CHILD | kind | (fVisible ? WS_VISIBLE : 0);
    HWND hwndCtl = ::CreateWindowExW(0, L"BUTTON", wsz.data(), style, rc.left, rc.top, rc.right - rc.left,
                                     rc.bottom - rc.top, hwndParent, (HMENU)(INT_PTR)id, ::GetModuleHandleW(nullptr), nullptr);
    // A control that cannot be bound is destroyed before the object is deleted, so neither is left
    // behind.
    if (!hwndCtl || !pw->Attach(hwndCtl, nullptr)) {
        if (hwndCtl)
            ::DestroyWindow(hwndCtl);
        delete pw;
        return nullptr;
    }
    ::SendMessageW(hwndCtl, WM_SETFONT, (WPARAM)HfontDlg(), 0);
    return pw;
}
} // namespace

Button* CreateButton(HWND hwndParent, const RECT* prc, bool fVisible, const char* szText, int id)
{
    return PwrapCreate<Button>(hwndParent, prc, fVisible, szText, id, BS_PUSHBUTTON);
}

Checkbox* CreateCheckbox(HWND hwndParent, const RECT* prc, bool fVisible, const char* szText, int id)
{
    return PwrapCreate<Checkbox>(hwndParent, prc, fVisible, szText, id, BS_AUTOCHECKBOX);
}

Button* CreateButtonIn(Win* pwinParent, const RECT* prc, bool fVisible, const char* szText, int id)
{
    return CreateButton(pwinParent->hwnd, prc, fVisible, szText, id);
}

Checkbox* CreateCheckboxIn(Win* pwinParent, const RECT* prc, bool fVisible, const char* szText, int id)
{
    return CreateCheckbox(pwinParent->hwnd, prc, fVisible, szText, id);
}
