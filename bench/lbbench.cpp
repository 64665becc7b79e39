// lbbench: the owner-data list over 1,000,000 rows beside the system's list view in owner-data
// report mode over the same rows, in the same run: creation to first paint, a page on with its
// paint, and a jump to the end (and back) with its paint. Goal: each under one frame (16 ms).
// Then the keys on the same list (Page Down, End and Home with their paints, a two-letter
// type-ahead) beside the list view's own paging by key, a fragment filter over every row, and
// how soon that filter gives way to a pending key (goal: within 50 ms). Prints figures; asserts
// nothing.
#include "benchclock.h"
#include "toolbox/dlgalert.h"
#include "toolbox/draw.h"
#include "toolbox/keyinp.h"
#include "toolbox/heap.h"
#include "toolbox/listbox.h"
#include "toolbox/screen.h"
#include "toolbox/util.h"
#include <windows.h>
#include <commctrl.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

const int cRows = 1000000;
const int dxList = 500, dyList = 600;
HWND hwndHost;

void RowText(int item, char* sz) { sprintf(sz, "row %d of the bench list, a text of some length", item); }

int32_t ListAnswer(LbNotify* pn)
{
    switch (pn->code) {
    case lbrCount: return cRows;
    case lbrText: {
        char sz[256];
        RowText((int)pn->item, sz);
        int cb = (int)strlen(sz);
        memcpy((char*)pn->w[0], sz, cb + 1);
        return cb;
    }
    case lbrKey: return 1;
    }
    return 0;
}

LRESULT CALLBACK HostProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_NOTIFY) {
        NMLVDISPINFOW* pdi = (NMLVDISPINFOW*)lParam;
        if (pdi->hdr.code == LVN_GETDISPINFOW && (pdi->item.mask & LVIF_TEXT)) {
            char sz[256];
            RowText(pdi->item.iItem, sz);
            ::MultiByteToWideChar(CP_UTF8, 0, sz, -1, pdi->item.pszText, pdi->item.cchTextMax);
        }
        return 0;
    }
    return ::DefWindowProcW(hwnd, msg, wParam, lParam);
}

void Pump()
{
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Milliseconds of fn, the median of n runs.
template <typename F> double MsMedian(int n, F fn)
{
    std::vector<double> v;
    for (int i = 0; i < n; ++i) {
        double t0 = SecondsNow();
        fn(i);
        ::GdiFlush();
        v.push_back((SecondsNow() - t0) * 1000.0);
    }
    return Median(v);
}

void Row(const char* szName, double ms) { printf("%-58s %9.3f ms\n", szName, ms); }

HWND CreateOwnList()
{
    LbOptions lo;
    LbInitOptions(&lo);
    lo.pfnNotify = ListAnswer;
    RECT rc = {0, 0, dxList, dyList};
    return HwndLbCreate(hwndHost, &rc, &lo, true);
}

HWND CreateListView()
{
    HWND hwnd = ::CreateWindowExW(0, WC_LISTVIEWW, L"", WS_CHILD | WS_VISIBLE | WS_BORDER | LVS_REPORT | LVS_OWNERDATA,
                                  dxList + 10, 0, dxList, dyList, hwndHost, nullptr, nullptr, nullptr);
    LVCOLUMNW col = {};
    col.mask = LVCF_WIDTH | LVCF_TEXT;
    col.cx = dxList - 30;
    col.pszText = const_cast<wchar_t*>(L"Rows");
    ::SendMessageW(hwnd, LVM_INSERTCOLUMNW, 0, (LPARAM)&col);
    ::SendMessageW(hwnd, LVM_SETITEMCOUNT, cRows, LVSICF_NOINVALIDATEALL);
    return hwnd;
}

} // namespace

int main()
{
    SuppressAlerts();
    FHeapInit();
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_LISTVIEW_CLASSES};
    ::InitCommonControlsEx(&icc);
    FInitUtils(nullptr);
    if (!FInitScreen(nullptr) || !FLbRegisterClass()) {
        printf("no screen\n");
        return 1;
    }
    WNDCLASSW wc = {};
    wc.lpfnWndProc = HostProc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = L"lbbench_host";
    ::RegisterClassW(&wc);
    hwndHost = ::CreateWindowExW(0, L"lbbench_host", L"lbbench", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0,
                                 2 * dxList + 20, dyList + 10, nullptr, nullptr, nullptr, nullptr);
    Pump();
    printf("1,000,000 rows, a list %d x %d pixels; median of the runs\n", dxList, dyList);

    HWND hwndOwn = nullptr, hwndView = nullptr;
    Row("cor_Listbox: creation to first paint", MsMedian(9, [&](int) {
        if (hwndOwn)
            ::DestroyWindow(hwndOwn);
        hwndOwn = CreateOwnList();
        ::UpdateWindow(hwndOwn);
    }));
    Row("cor_Listbox: creation alone", MsMedian(9, [&](int) {
        if (hwndOwn)
            ::DestroyWindow(hwndOwn);
        hwndOwn = CreateOwnList();
    }));
    ::UpdateWindow(hwndOwn);
    Row("SysListView32 (owner data): creation to first paint", MsMedian(9, [&](int) {
        if (hwndView)
            ::DestroyWindow(hwndView);
        hwndView = CreateListView();
        ::UpdateWindow(hwndView);
    }));
    Pump();

    int whole = dyList / std::max(1, DyLbRow(hwndOwn));
    Row("cor_Listbox: LB_SETTOPINDEX a page on, with its paint", MsMedian(41, [&](int i) {
        ::SendMessageW(hwndOwn, LB_SETTOPINDEX, (WPARAM)((i + 1) * whole), 0);
        ::UpdateWindow(hwndOwn);
    }));
    RECT rcItem = {LVIR_BOUNDS, 0, 0, 0};
    ::SendMessageW(hwndView, LVM_GETITEMRECT, 0, (LPARAM)&rcItem);
    int dyView = std::max<int>(1, rcItem.bottom - rcItem.top);
    Row("SysListView32: a page on (LVM_SCROLL), with its paint", MsMedian(41, [&](int) {
        ::SendMessageW(hwndView, LVM_SCROLL, 0, (dyList / dyView) * dyView);
        ::UpdateWindow(hwndView);
    }));
    Row("cor_Listbox: LB_SETTOPINDEX to the end and back, with paints", MsMedian(21, [&](int i) {
        ::SendMessageW(hwndOwn, LB_SETTOPINDEX, (WPARAM)(i % 2 ? 0 : cRows - 1), 0);
        ::UpdateWindow(hwndOwn);
    }));
    Row("SysListView32: to the end and back (LVM_ENSUREVISIBLE), with paints", MsMedian(21, [&](int i) {
        ::SendMessageW(hwndView, LVM_ENSUREVISIBLE, (WPARAM)(i % 2 ? 0 : cRows - 1), FALSE);
        ::UpdateWindow(hwndView);
    }));
    // The same page painted into a memory bitmap: the control's own share of a paint.
    HDC hdcScreen = ::GetDC(nullptr);
    HDC hdcMem = ::CreateCompatibleDC(hdcScreen);
    HBITMAP hbmp = ::CreateCompatibleBitmap(hdcScreen, dxList, dyList);
    HGDIOBJ hold = ::SelectObject(hdcMem, hbmp);
    Row("cor_Listbox: a page painted into a memory bitmap", MsMedian(41, [&](int) {
        ::SendMessageW(hwndOwn, WM_PRINTCLIENT, (WPARAM)hdcMem, PRF_CLIENT);
    }));
    Row("SysListView32: a page painted into a memory bitmap", MsMedian(41, [&](int) {
        ::SendMessageW(hwndView, WM_PRINTCLIENT, (WPARAM)hdcMem, PRF_CLIENT);
    }));
    // Keys: the list's own step, smooth scrolling off (its animation is paced by design).
    SetSmoothScrollOptions(false, false);
    ::SetFocus(hwndOwn);
    ::SendMessageW(hwndOwn, LB_SETCURSEL, 0, 0);
    ::SendMessageW(hwndOwn, LB_SETTOPINDEX, 0, 0);
    Row("cor_Listbox: Page Down key, with its paint", MsMedian(41, [&](int) {
        ::SendMessageW(hwndOwn, msgCommandKey, kcNonChar | VK_NEXT, 0);
        ::UpdateWindow(hwndOwn);
    }));
    Row("cor_Listbox: End key then Home key, with paints", MsMedian(21, [&](int i) {
        ::SendMessageW(hwndOwn, msgCommandKey, kcNonChar | (i % 2 ? VK_HOME : VK_END), 0);
        ::UpdateWindow(hwndOwn);
    }));
    Row("cor_Listbox: two-letter type-ahead, with its paint", MsMedian(21, [&](int) {
        ::SendMessageW(hwndOwn, msgCommandKey, 'r', 0);
        ::SendMessageW(hwndOwn, msgCommandKey, 'o', 0);
        ::UpdateWindow(hwndOwn);
    }));
    ::SetFocus(hwndView);
    Row("SysListView32: Page Down key (WM_KEYDOWN), with its paint", MsMedian(41, [&](int) {
        ::SendMessageW(hwndView, WM_KEYDOWN, VK_NEXT, 0);
        ::SendMessageW(hwndView, WM_KEYUP, VK_NEXT, 0);
        ::UpdateWindow(hwndView);
    }));
    Row("SysListView32: End key then Home key, with paints", MsMedian(21, [&](int i) {
        ::SendMessageW(hwndView, WM_KEYDOWN, i % 2 ? VK_HOME : VK_END, 0);
        ::SendMessageW(hwndView, WM_KEYUP, i % 2 ? VK_HOME : VK_END, 0);
        ::UpdateWindow(hwndView);
    }));
    Pump();
    Row("cor_Listbox: fragment filter over every row (none kept)", MsMedian(3, [&](int) {
        FLbFilterText(hwndOwn, "zebra", 4);
    }));
    Row("cor_Listbox: the same filter with a key pending: until it gives way", MsMedian(5, [&](int) {
        ::PostMessageW(hwndOwn, WM_KEYDOWN, 'X', 0);
        FLbFilterText(hwndOwn, "zebra", 0);
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) {
        }
    }));
    ::SelectObject(hdcMem, hold);
    ::DeleteObject(hbmp);
    ::DeleteDC(hdcMem);
    ::ReleaseDC(nullptr, hdcScreen);
    ::DestroyWindow(hwndHost);
    return 0;
}
