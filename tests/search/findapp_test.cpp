// findapp_test.cpp: the search commands in the built corlith4 under the system's input: Search and
// Search Forward select what Delete then removes, Replace confirmed by keys, Search Files over the
// folder's files into the results window, Jump To Link and Go To Next Link over its lines, Highlight
// Word painting a word's cells and taking them back; every file saved, Alt+F4, the files read back.
#include <gtest/gtest.h>
#include <windows.h>
#include "testutil.h"
#include "apprun.h"
#include "screenshot.h"
#include <cstdio>
#include <string>
#include <vector>

namespace {

const wchar_t wszAppData[] = L"SOFTWARE\\Tamberlyn\\Corlith\\4.0\\Data";

// The field with the focus emptied by keys, then the text typed.
void TypeOver(const char* sz)
{
    Chord(VK_END);
    Chord(VK_HOME, false, false, true);
    Chord(VK_DELETE);
    Type(sz);
}

std::string TextOfWindow(HWND hwnd)
{
    wchar_t wsz[512] = L"";
    ::SendMessageTimeoutW(hwnd, WM_GETTEXT, 512, (LPARAM)wsz, SMTO_ABORTIFHUNG, 5000, nullptr);
    return Utf8FromWsz(wsz);
}

// The caption of the focus's window or of the nearest window around it that has one.
std::string CaptionOfFocus(HWND hwndFrame)
{
    for (HWND hwnd = HwndFocusOf(hwndFrame); hwnd && hwnd != hwndFrame; hwnd = ::GetParent(hwnd)) {
        std::string s = TextOfWindow(hwnd);
        if (!s.empty())
            return s;
    }
    return "";
}

// The access key of the dialog's button captioned sz (its "&" letter), 0 when none.
WORD AccessKeyOf(HWND hwndDlg, const std::string& sz)
{
    for (HWND h = ::GetWindow(hwndDlg, GW_CHILD); h; h = ::GetWindow(h, GW_HWNDNEXT)) {
        std::string text = TextOfWindow(h), plain;
        char chKey = 0;
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '&' && i + 1 < text.size()) {
                chKey = text[++i];
                plain += chKey;
            } else
                plain += text[i];
        }
        if (plain == sz && chKey)
            return (WORD)toupper((unsigned char)chKey);
    }
    return 0;
}

// The pixels of a window's client area as the screen shows them (0x00RRGGBB), with its size.
struct Shot {
    int dx = 0, dy = 0;
    std::vector<uint32_t> px;
    int Count(COLORREF cr) const
    {
        const uint32_t want = (GetRValue(cr) << 16) | (GetGValue(cr) << 8) | GetBValue(cr);
        int c = 0;
        for (uint32_t p : px)
            c += (p & 0xffffff) == want;
        return c;
    }
};
Shot ShotOf(HWND hwnd)
{
    Shot shot;
    RECT rc;
    ::GetClientRect(hwnd, &rc);
    POINT pt = {0, 0};
    ::ClientToScreen(hwnd, &pt);
    shot.dx = rc.right, shot.dy = rc.bottom;
    if (shot.dx <= 0 || shot.dy <= 0)
        return shot;
    HDC hdcScreen = ::GetDC(nullptr);
    HDC hdc = ::CreateCompatibleDC(hdcScreen);
    BITMAPINFO bmi = {};
    bmi.bmiHeader.biSize = sizeof bmi.bmiHeader;
    bmi.bmiHeader.biWidth = shot.dx;
    bmi.bmiHeader.biHeight = -shot.dy;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    void* pv = nullptr;
    HBITMAP hbmp = ::CreateDIBSection(hdc, &bmi, DIB_RGB_COLORS, &pv, nullptr, 0);
    HGDIOBJ hOld = ::SelectObject(hdc, hbmp);
    ::BitBlt(hdc, 0, 0, shot.dx, shot.dy, hdcScreen, pt.x, pt.y, SRCCOPY);
    ::GdiFlush();
    shot.px.assign((const uint32_t*)pv, (const uint32_t*)pv + shot.dx * shot.dy);
    ::SelectObject(hdc, hOld);
    ::DeleteObject(hbmp);
    ::DeleteDC(hdc);
    ::ReleaseDC(nullptr, hdcScreen);
    return shot;
}

// Keeps the shot as a bitmap file.
bool FSaveShot(const Shot& shot, const std::string& path)
{
    BITMAPFILEHEADER bfh = {};
    BITMAPINFOHEADER bih = {};
    bih.biSize = sizeof bih;
    bih.biWidth = shot.dx;
    bih.biHeight = -shot.dy;
    bih.biPlanes = 1;
    bih.biBitCount = 32;
    bfh.bfType = 0x4D42;
    bfh.bfOffBits = sizeof bfh + sizeof bih;
    bfh.bfSize = bfh.bfOffBits + (DWORD)(shot.px.size() * 4);
    std::string data((const char*)&bfh, sizeof bfh);
    data.append((const char*)&bih, sizeof bih);
    data.append((const char*)shot.px.data(), shot.px.size() * 4);
    return FWriteWholeFile(path, data);
}

}  // namespace

TEST(FindApp, SearchReplaceSearchFilesLinksAndHighlightsByKeys)
{
    ASSERT_TRUE(FFileExists(AppExe())) << AppExe();
    TempDir dir, settings, data;
    dir.Make("a.c", "a needle b\r\nold one\r\nc needle d\r\nold two\r\n");
    dir.Make("b.c", "needle first\r\nplain\r\nneedle second\r\n");
    ASSERT_TRUE(FSetAppDirs(settings.Path(), data.Path()));
    // A project an earlier test left current would be reopened at the start.
    ::RegDeleteKeyValueW(HKEY_CURRENT_USER, wszAppData, L"CurrentProject");
    DeleteLeftRecoveryFiles();

    PROCESS_INFORMATION pi = {};
    ASSERT_TRUE(FStartApp("-ni a.c", dir.Path(), &pi));
    HWND hwndFrame = nullptr;
    for (DWORD t0 = ::GetTickCount(); !hwndFrame && ::GetTickCount() - t0 < 30000; ::Sleep(50))
        hwndFrame = HwndAppFrame(pi.dwProcessId);
    DWORD code = 1000;
    bool fReplaceAsked = false, fFilesDlg = false;
    WORD keySelectAll = 0, keySearch = 0;
    std::string captionAfterJump, captionAfterNext;
    int cHighlightBefore = -1, cHighlightOn = -1, cHighlightOff = -1;
    Shot shotResults;
    if (hwndFrame) {
        ::WaitForInputIdle(pi.hProcess, 10000);
        ::SetForegroundWindow(hwndFrame);
        for (DWORD t0 = ::GetTickCount(); !HwndFocusSw(hwndFrame) && ::GetTickCount() - t0 < 10000;)
            ::Sleep(50);
        Settle(hwndFrame);
        // Search for "needle": the first match is selected, Delete takes it; F4 the second.
        Chord('F', true);
        HwndWaitTitled(pi.dwProcessId, L"Search", 5000);
        TypeOver("needle");
        Chord(VK_RETURN);
        Settle(hwndFrame);
        Chord(VK_DELETE);
        Settle(hwndFrame);
        Chord(VK_F4);
        Settle(hwndFrame);
        Chord(VK_DELETE);
        Settle(hwndFrame);
        // Replace "old" by "new", each question answered Yes by its key.
        Chord('H', true);
        HwndWaitTitled(pi.dwProcessId, L"Replace", 5000);
        TypeOver("old");
        Chord(VK_TAB);
        TypeOver("new");
        Chord(VK_RETURN);
        for (int i = 0; i < 2; ++i) {
            HWND hwndAsk = HwndWaitTitled(pi.dwProcessId, L"Replace ? ", 5000);
            HWND hwndYes = hwndAsk ? ::GetDlgItem(hwndAsk, 1000) : nullptr;
            for (DWORD t0 = ::GetTickCount(); hwndYes && !::IsWindowEnabled(hwndYes) && ::GetTickCount() - t0 < 5000;)
                ::Sleep(30);
            fReplaceAsked = hwndYes != nullptr;
            Chord('Y');
            ::Sleep(300);
        }
        Settle(hwndFrame);
        // Search Files: the folder's files chosen by Select All's key, then Search's.
        Chord('F', true, false, true);
        HWND hwndFiles = HwndWaitTitled(pi.dwProcessId, L"Search Files", 5000);
        fFilesDlg = hwndFiles != nullptr;
        if (hwndFiles) {
            keySelectAll = AccessKeyOf(hwndFiles, "Select All");
            keySearch = AccessKeyOf(hwndFiles, "Search");
            TypeOver("needle");
            Chord(keySelectAll, false, true);
            ::Sleep(200);
            Chord(keySearch, false, true);
        }
        Settle(hwndFrame);
        ::Sleep(500);
        HWND hwndResults = HwndFocusSw(hwndFrame);
        if (hwndResults) {
            shotResults = ShotOf(::GetParent(hwndResults) ? ::GetParent(hwndResults) : hwndResults);
            FSaveShot(shotResults, ShotPath("findapp_results.bmp"));
            // A click on the results, then the first match line and Jump To Link.
            RECT rc;
            ::GetClientRect(hwndResults, &rc);
            POINT pt = {rc.right / 2, 4};
            ::ClientToScreen(hwndResults, &pt);
            ::SetCursorPos(pt.x, pt.y);
            INPUT in[2] = {};
            in[0].type = in[1].type = INPUT_MOUSE;
            in[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
            in[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
            ::SendInput(2, in, sizeof(INPUT));
            Settle(hwndFrame);
            Chord(VK_HOME, true);
            Chord(VK_DOWN);
            Chord('L', true);
            Settle(hwndFrame);
            captionAfterJump = CaptionOfFocus(hwndFrame);
            Chord(VK_HOME);
            Type("#");
            Settle(hwndFrame);
            Chord(VK_F9, false, false, true);   // Go To Next Link
            Settle(hwndFrame);
            captionAfterNext = CaptionOfFocus(hwndFrame);
            Chord(VK_HOME);
            Type("#");
            Chord(VK_UP);
            Settle(hwndFrame);
            // Highlight Word on "plain" (the marked lines are directives now): its cells take the
            // "Highlight" background, then lose it.
            HWND hwndB = HwndFocusSw(hwndFrame);
            const COLORREF crHighlight = RGB(255, 255, 0);   // the link marks in the margin have it too
            cHighlightBefore = hwndB ? ShotOf(hwndB).Count(crHighlight) : -1;
            Chord(VK_F8);
            Settle(hwndFrame);
            ::Sleep(300);
            cHighlightOn = hwndB ? ShotOf(hwndB).Count(crHighlight) : -1;
            FSaveShot(ShotOf(hwndB), ShotPath("findapp_highlight.bmp"));
            Chord(VK_F8);
            Settle(hwndFrame);
            ::Sleep(300);
            cHighlightOff = hwndB ? ShotOf(hwndB).Count(crHighlight) : -1;
            // Save b.c, then a.c.
            Chord('S', true);
            Settle(hwndFrame);
            for (int i = 0; i < 3 && CaptionOfFocus(hwndFrame).find("a.c") == std::string::npos; ++i) {
                Chord(VK_F6, true);
                Settle(hwndFrame);
            }
            Chord('S', true);
            Settle(hwndFrame);
        }
        // The results buffer is not asked about; anything else would be answered No.
        code = DwCloseAppByKeys(pi);
    }
    EndAppRun(pi);
    ClearAppDirs();

    ASSERT_NE(hwndFrame, nullptr);
    EXPECT_TRUE(fReplaceAsked);
    EXPECT_TRUE(fFilesDlg);
    EXPECT_NE(keySelectAll, 0);
    EXPECT_NE(keySearch, 0);
    EXPECT_GT(shotResults.dx, 0) << "the results window had the focus";
    EXPECT_NE(captionAfterJump.find("b.c"), std::string::npos) << captionAfterJump;
    EXPECT_NE(captionAfterNext.find("b.c"), std::string::npos) << captionAfterNext;
    EXPECT_GE(cHighlightBefore, 0);
    EXPECT_GT(cHighlightOn - cHighlightBefore, 200) << "the word's cells painted";
    EXPECT_EQ(cHighlightOff, cHighlightBefore);
    EXPECT_EQ(code, 0u);
    std::string a, b;
    ASSERT_TRUE(FReadWholeFile(dir / "a.c", &a));
    ASSERT_TRUE(FReadWholeFile(dir / "b.c", &b));
    EXPECT_EQ(a, "a  b\r\nnew one\r\nc  d\r\nnew two\r\n");
    EXPECT_EQ(b, "#needle first\r\nplain\r\n#needle second\r\n");
}
