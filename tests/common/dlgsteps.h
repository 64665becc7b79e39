// dlgsteps.h: driving a modal dialog from a test: steps run one per timer tick against the current
// dialog while the code under test runs it; after 4 s the dialog is closed so a test never hangs.
#pragma once
#include <gtest/gtest.h>
#include "toolbox/dlg.h"
#include "toolbox/dlgutil.h"
#include "toolbox/listbox.h"
#include "toolbox/plex.h"
#include <functional>
#include <string>
#include <utility>
#include <vector>

using DlgStep = std::function<void(DlgRunState*)>;

// A list's selected rows, sorted.
inline std::vector<int> LbSelectedRows(HWND hwndList)
{
    std::vector<int> v;
    Plex* ppl = HplexLbSelection(hwndList);
    for (int i = 0; ppl && i < ppl->count; ++i)
        v.push_back(*(int32_t*)PInPl(ppl, i));
    FreeHpl(ppl);
    return v;
}

// The text the dialog gives row `row` of its owner-data list, as the list asks it (request lbrText).
inline std::string DlgListRowText(DlgRunState* prs, HWND hwndList, int row)
{
    char sz[256] = "";
    LbNotify n = {};
    n.code = lbrText;
    n.id = ::GetDlgCtrlID(hwndList);
    n.hwnd = hwndList;
    n.item = row;
    n.w[0] = (intptr_t)sz;
    ::SendMessageW(prs->hwnd, msgLbRequest, lbrText, (LPARAM)&n);
    return sz;
}

// Types wsz as Unicode key strokes, then Enter when fEnter.
inline void TypeUnicode(const std::wstring& wsz, bool fEnter = false)
{
    std::vector<INPUT> v;
    for (wchar_t wch : wsz)
        for (bool fUp : {false, true}) {
            INPUT in = {};
            in.type = INPUT_KEYBOARD;
            in.ki.wScan = wch;
            in.ki.dwFlags = KEYEVENTF_UNICODE | (fUp ? KEYEVENTF_KEYUP : 0);
            v.push_back(in);
        }
    for (bool fUp : {false, true}) {
        INPUT in = {};
        in.type = INPUT_KEYBOARD;
        in.ki.wVk = VK_RETURN;
        in.ki.dwFlags = fUp ? KEYEVENTF_KEYUP : 0;
        if (fEnter)
            v.push_back(in);
    }
    ::SendInput((UINT)v.size(), v.data(), sizeof(INPUT));
}

inline std::vector<DlgStep> gDlgSteps;
inline size_t iDlgStep;
inline int cDlgTicks;

inline void CALLBACK DlgStepTimer(HWND, UINT, UINT_PTR, DWORD)
{
    DlgRunState* prs = PdlgCurrent();
    if (!prs || !prs->hwnd)
        return;
    if (++cDlgTicks > 400) {
        ::DestroyWindow(prs->hwnd);
        return;
    }
    if (iDlgStep < gDlgSteps.size())
        gDlgSteps[iDlgStep++](prs);
}

// Runs run() (which shows a modal dialog) with the steps; every step must have run.
template <class F>
auto RunWithDlgSteps(std::vector<DlgStep> steps, F&& run)
{
    gDlgSteps = std::move(steps);
    iDlgStep = 0;
    cDlgTicks = 0;
    UINT_PTR id = ::SetTimer(nullptr, 0, 10, DlgStepTimer);
    auto r = run();
    ::KillTimer(nullptr, id);
    EXPECT_EQ(iDlgStep, gDlgSteps.size()) << "steps left over";
    return r;
}

// The dialog item of a key.
inline HWND HwndOfDlgKey(DlgRunState* prs, int key)
{
    return ::GetDlgItem(prs->hwnd, idDlgItemFirst + DlgIndexFromKey(prs, key));
}

// Sends the item of the key the notification (a click unless told).
inline void PressDlgKey(DlgRunState* prs, int key, int code = BN_CLICKED)
{
    int id = idDlgItemFirst + DlgIndexFromKey(prs, key);
    ::SendMessageW(prs->hwnd, WM_COMMAND, MAKEWPARAM(id, code), (LPARAM)::GetDlgItem(prs->hwnd, id));
}

// The dialog engine with the list control registered, for dialogs that hold lists.
inline bool FStartDlgsWithList()
{
    DlgInit(::GetModuleHandleW(nullptr));
    return DlgRegisterClasses(::GetModuleHandleW(nullptr)) && FLbRegisterClass();
}
