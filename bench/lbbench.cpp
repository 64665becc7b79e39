// lbbench: the owner-data list over 1,000,000 rows beside the system's list view in owner-data
// report mode over the same rows, in the same run: creation to first paint, a page on with its
// paint, and a jump to the end (and back) with its paint. Goal: each under one frame (16 ms).
// Then the keys on the same list (Page Down, End and Home with their paints, a two-letter
// type-ahead) beside the list view's own paging by key, a fragment filter over every row, and
// how soon that filter gives way to a pending key (goal: within 50 ms). The same for a filter
// that keeps every row, with the key arriving at several moments of its work: while it reads the
// rows, as the last row is read, midway through the sort, and between its last two checks for
// input (the copy, just before the install). Prints figures; asserts nothing.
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
// Row texts asked for, and when (seconds) the last row was.
int cTextsRead;
double tLastRowRead;

// A key posted to hwndKey as a user's key arrives, in the middle of the work: by the owner when
// row rowPostAt is read, or by a thread msPostDelay after check number checkPostAt (so between
// that check and the next). tPosted records when it went.
HWND hwndKey;
int rowPostAt = -1, checkPostAt = -1, cChecksSeen;
double msPostDelay, tPostAt, tPosted;
HANDLE hevGo, hevPosted;

void PostKey()
{
    tPosted = SecondsNow();
    ::PostMessageW(hwndKey, WM_KEYDOWN, 'X', 0);
}

void RowText(int item, char* sz) { sprintf(sz, "row %d of the bench list, a text of some length", item); }

int32_t ListAnswer(LbNotify* pn)
{
    switch (pn->code) {
    case lbrCount: return cRows;
    case lbrText: {
        ++cTextsRead;
        if (pn->item == cRows - 1)
            tLastRowRead = SecondsNow();
        if (pn->item == rowPostAt)
            PostKey();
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

// Where a filter stands at each of its checks for input: seconds since tFilterStart, rows read.
double tFilterStart;
std::vector<double> rgtCheck;
std::vector<int> rgcReadAtCheck;
bool FObserveCheck()
{
    rgtCheck.push_back(SecondsNow() - tFilterStart);
    rgcReadAtCheck.push_back(cTextsRead);
    return false;   // watches only: the queue answers as always
}

DWORD WINAPI PostKeyThread(void*)
{
    for (;;) {
        ::WaitForSingleObject(hevGo, INFINITE);
        while (SecondsNow() < tPostAt) {
        }
        PostKey();
        ::SetEvent(hevPosted);
    }
}

bool FPostAtCheck()
{
    if (++cChecksSeen == checkPostAt) {
        tPostAt = SecondsNow() + msPostDelay / 1000.0;
        ::SetEvent(hevGo);
    }
    return false;
}

void DropKeys()
{
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) {
    }
    ClearInterrupt();
}

// Milliseconds from the key posted (as set up by rowPostAt or checkPostAt) until the filter of
// szText over hwnd gives way (or ends), the median of n runs; each run starts from the
// unfiltered list.
double MsUntilAnswered(HWND hwnd, const char* szText, int n)
{
    std::vector<double> v;
    for (int i = 0; i < n; ++i) {
        FLbFilterText(hwnd, "", 4);
        DropKeys();
        hwndKey = hwnd;
        tPosted = 0;
        cChecksSeen = 0;
        ::ResetEvent(hevPosted);
        if (checkPostAt > 0)
            SetInterruptCheckForTest(FPostAtCheck);
        FLbFilterText(hwnd, szText, 0);
        double tEnd = SecondsNow();
        SetInterruptCheckForTest(nullptr);
        if (checkPostAt > 0 && cChecksSeen >= checkPostAt)
            ::WaitForSingleObject(hevPosted, INFINITE);
        // A key that came after the end waited for nothing.
        v.push_back(tPosted > 0 ? std::max(0.0, tEnd - tPosted) * 1000.0 : 0.0);
        DropKeys();
    }
    return Median(v);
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
    // A filter that keeps every row: reading, then sorting, copying and installing a million rows.
    Row("cor_Listbox: fragment filter keeping every row", MsMedian(3, [&](int) {
        FLbFilterText(hwndOwn, "", 4);
        FLbFilterText(hwndOwn, "row", 4);
    }));
    // Where its work stands in time, from its checks for input (watched, not answered).
    FLbFilterText(hwndOwn, "", 4);
    DropKeys();
    rgtCheck.clear(), rgcReadAtCheck.clear();
    cTextsRead = 0;
    SetInterruptCheckForTest(FObserveCheck);
    tFilterStart = SecondsNow();
    FLbFilterText(hwndOwn, "row", 0);
    double msWhole = (SecondsNow() - tFilterStart) * 1000.0;
    double msLastRead = (tLastRowRead - tFilterStart) * 1000.0;
    SetInterruptCheckForTest(nullptr);
    size_t cChecks = rgtCheck.size();
    Row("cor_Listbox: filter keeping every row: its reading ends at", msLastRead);
    Row("cor_Listbox: filter keeping every row: its last check for input at",
        cChecks ? rgtCheck[cChecks - 1] * 1000.0 : 0.0);
    Row("cor_Listbox: filter keeping every row: its whole time, watched", msWhole);
    printf("%-58s %9d\n", "cor_Listbox: filter keeping every row: checks for input", (int)cChecks);
    // The checks after the reading: the sort's first, then its middle by time, and the one
    // before the last (the copy, with the install after the last).
    size_t firstAfter = 0;
    while (firstAfter < cChecks && rgcReadAtCheck[firstAfter] < cRows)
        ++firstAfter;
    double tLast = cChecks ? rgtCheck[cChecks - 1] : 0;
    double tMidSort = ((firstAfter < cChecks ? rgtCheck[firstAfter] : tLast) + tLast) / 2;
    size_t midSort = firstAfter;
    while (midSort + 1 < cChecks && rgtCheck[midSort] < tMidSort)
        ++midSort;
    hevGo = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
    hevPosted = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ::CloseHandle(::CreateThread(nullptr, 0, PostKeyThread, nullptr, 0, nullptr));
    auto gap = [&](size_t i) { return i + 1 < cChecks ? (rgtCheck[i + 1] - rgtCheck[i]) * 500.0 : 0.0; };
    struct {
        const char* szName;
        int row;      // the key goes as this row is read, or
        size_t check; // between this check (0-based) and the next
    } rgpoint[] = {
        {"cor_Listbox: key posted with half the rows read: until answered", cRows / 2 + 25, 0},
        {"cor_Listbox: key posted as the last row is read: until answered", cRows - 1, 0},
        {"cor_Listbox: key posted midway through the sort: until answered", -1, midSort},
        {"cor_Listbox: key posted in the copy, before install: until answered", -1, cChecks > 1 ? cChecks - 2 : 0},
    };
    for (const auto& p : rgpoint) {
        rowPostAt = p.row;
        checkPostAt = p.row < 0 ? (int)p.check + 1 : -1;
        msPostDelay = p.row < 0 ? gap(p.check) : 0;
        Row(p.szName, MsUntilAnswered(hwndOwn, "row", 5));
    }
    rowPostAt = checkPostAt = -1;
    ::SelectObject(hdcMem, hold);
    ::DeleteObject(hbmp);
    ::DeleteDC(hdcMem);
    ::ReleaseDC(nullptr, hdcScreen);
    ::DestroyWindow(hwndHost);
    return 0;
}
