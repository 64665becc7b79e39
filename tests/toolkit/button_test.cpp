// Control wrappers over BUTTON controls, and the animation ghost.
#include <gtest/gtest.h>
#include "toolkit_util.h"
#include "toolbox/button.h"
#include "toolbox/dlg.h"
#include "toolbox/ghostwin.h"
#include "toolbox/screen.h"
#include <random>
#include <string>

namespace {

// Gives each test a fresh, never shown popup to hold its child controls. Children still alive at
// the end of a test are destroyed along with it in TearDown, so tests need not remove them one by
// one.
class ButtonTest : public ScreenTest {
protected:
    Win* pwinParent = nullptr;
    void SetUp() override
    {
        ScreenTest::SetUp();
        pwinParent = new Win;
        RECT rc = {0, 0, 300, 200};
        ASSERT_TRUE(pwinParent->CreateRc(nullptr, "", &rc, WS_POPUP, 0, nullptr));
    }
    void TearDown() override
    {
        pwinParent->DestroySelf();
        ScreenTest::TearDown();
    }
};

// Reads the caption as UTF-16 and returns it as UTF-8, so it compares directly with the byte
// strings the tests pass in. Meant for short captions: at most 63 UTF-16 units are read, and the
// result must fit 128 bytes with its NUL.
std::string TextOf(HWND hwnd)
{
    wchar_t wsz[64];
    ::GetWindowTextW(hwnd, wsz, 64);
    char sz[128];
    ::WideCharToMultiByte(CP_UTF8, 0, wsz, -1, sz, sizeof sz, nullptr, nullptr);
    return sz;
}

TEST_F(ButtonTest, CreatedControls)
{
    RECT rc = {5, 6, 85, 30};
    Button* pbtn = CreateButtonIn(pwinParent, &rc, true, "O\xC3\xA9k", 1001);
    ASSERT_NE(pbtn, nullptr);
    HWND hwnd = pbtn->hwnd;
    wchar_t wszClass[32];
    ::GetClassNameW(hwnd, wszClass, 32);
    EXPECT_EQ(_wcsicmp(wszClass, L"BUTTON"), 0);
    EXPECT_EQ(::GetDlgCtrlID(hwnd), 1001);
    EXPECT_EQ(::GetParent(hwnd), pwinParent->hwnd);
    EXPECT_EQ(TextOf(hwnd), "O\xC3\xA9k");
    EXPECT_EQ((HFONT)::SendMessageW(hwnd, WM_GETFONT, 0, 0), HfontDlg());
    EXPECT_NE(HfontDlg(), nullptr);
    EXPECT_TRUE(::GetWindowLongW(hwnd, GWL_STYLE) & WS_VISIBLE);
    // The low four style bits hold the button type. BS_PUSHBUTTON is 0, so this shows that no
    // other type was set.
    EXPECT_EQ(::GetWindowLongW(hwnd, GWL_STYLE) & 0xF, BS_PUSHBUTTON);

    Checkbox* pchk = CreateCheckbox(pwinParent->hwnd, nullptr, false, "Check", 1002);
    ASSERT_NE(pchk, nullptr);
    // Type 3 is BS_AUTOCHECKBOX, the kind that toggles itself when clicked; the BM_CLICK check
    // below depends on it.
    EXPECT_EQ(::GetWindowLongW(pchk->hwnd, GWL_STYLE) & 0xF, 3);
    EXPECT_FALSE(::GetWindowLongW(pchk->hwnd, GWL_STYLE) & WS_VISIBLE);
    pchk->Show(true);
    EXPECT_TRUE(::GetWindowLongW(pchk->hwnd, GWL_STYLE) & WS_VISIBLE);
    // A nonzero value other than 1 must still read back as plain checked, both from the control
    // and through GetCheck.
    pchk->SetCheck(2);
    EXPECT_EQ(::SendMessageW(pchk->hwnd, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(pchk->GetCheck(), 1);
    pchk->SetCheck(0);
    EXPECT_EQ(pchk->GetCheck(), 0);
    // The control keeps its own behaviour through the wrapper: a click toggles it.
    ::SendMessageW(pchk->hwnd, BM_CLICK, 0, 0);
    EXPECT_EQ(pchk->GetCheck(), 1);

    EXPECT_EQ(CreateButton((HWND)(INT_PTR)0x1234, &rc, true, "x", 1), nullptr);   // no such parent
}

// Counts WM_NCDESTROY reaching a BUTTON's own procedure.
WNDPROC procButton;
int cNcDestroy;
LRESULT CALLBACK CountingButtonProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_NCDESTROY)
        ++cNcDestroy;
    return ::CallWindowProcW(procButton, hwnd, msg, wParam, lParam);
}

int cWrapperDeleted;
// Its destructor is the only thing that raises the count, so the count tells deletion of the
// object apart from destruction of its window. Tests zero the counter themselves.
class CountedWrapper : public WinWrapper {
public:
    ~CountedWrapper() override { ++cWrapperDeleted; }
};

// Puts the counting procedure in before any wrapper attaches, so a wrapper's prevProc can be
// compared with a known address. procButton is shared by all these buttons, which works because
// each starts with the same BUTTON class procedure.
HWND HwndCountingButton(HWND hwndParent)
{
    HWND hwnd = ::CreateWindowExW(0, L"BUTTON", L"b", WS_CHILD, 0, 0, 10, 10, hwndParent, nullptr, nullptr, nullptr);
    procButton = (WNDPROC)::SetWindowLongPtrW(hwnd, GWLP_WNDPROC, (LONG_PTR)CountingButtonProc);
    return hwnd;
}

TEST_F(ButtonTest, AttachAndDestroy)
{
    cNcDestroy = 0;
    cWrapperDeleted = 0;
    // On the heap because the object is deleted when its window is destroyed; pw must not be used
    // after the last DestroyWindow below.
    auto pw = new CountedWrapper;
    EXPECT_EQ(pw->Attach(nullptr, nullptr), 0);
    HWND hwndA = HwndCountingButton(pwinParent->hwnd);
    ASSERT_EQ(pw->Attach(hwndA, nullptr), 1);
    EXPECT_EQ(pw->prevProc, (WNDPROC)CountingButtonProc);
    // prevProc has to stay the control's procedure. Saving the currently installed one on a rebind
    // would make the wrapper forward messages to itself without end.
    ASSERT_EQ(pw->Attach(hwndA, nullptr), 1);   // the same window: rebinds
    EXPECT_EQ(pw->prevProc, (WNDPROC)CountingButtonProc);
    EXPECT_TRUE(::IsWindow(hwndA));

    HWND hwndB = HwndCountingButton(pwinParent->hwnd);
    ASSERT_EQ(pw->Attach(hwndB, nullptr), 1);
    EXPECT_FALSE(::IsWindow(hwndA));   // the first window is destroyed, with its own procedure
    EXPECT_EQ(cNcDestroy, 1);
    EXPECT_EQ(cWrapperDeleted, 0);
    EXPECT_EQ(pw->hwnd, hwndB);

    ::DestroyWindow(hwndB);
    EXPECT_EQ(cWrapperDeleted, 1);
    EXPECT_EQ(cNcDestroy, 2);   // the control's procedure saw it after the object was gone
}

TEST_F(ButtonTest, TakingOverAWindowAnotherObjectHolds)
{
    cWrapperDeleted = 0;
    HWND hwnd = HwndCountingButton(pwinParent->hwnd);
    auto pwFirst = new CountedWrapper;
    ASSERT_EQ(pwFirst->Attach(hwnd, nullptr), 1);
    // The window changes hands without being destroyed: the first wrapper is left alive with no
    // window, so the later DestroyWindow deletes only the second and the count is 1.
    auto pwSecond = new CountedWrapper;
    ASSERT_EQ(pwSecond->Attach(hwnd, nullptr), 1);
    EXPECT_EQ(pwSecond->prevProc, (WNDPROC)CountingButtonProc);   // the control's own, not the thunk
    EXPECT_EQ(pwFirst->hwnd, nullptr);
    ::SendMessageW(hwnd, BM_SETCHECK, BST_CHECKED, 0);   // still reaches the control
    ::DestroyWindow(hwnd);
    EXPECT_EQ(cWrapperDeleted, 1);
    pwFirst->DestroySelf();   // it holds no window: deleted directly
    EXPECT_EQ(cWrapperDeleted, 2);
}

TEST_F(ButtonTest, GhostPaintsGreyWithoutABitmap)
{
    GhostWin* pghost = GhostWinNew();
    ASSERT_NE(pghost, nullptr);
    wchar_t wszClass[32];
    ::GetClassNameW(pghost->hwnd, wszClass, 32);
    EXPECT_STREQ(wszClass, L"cor_ghostwin");
    EXPECT_EQ(::GetClassLongW(pghost->hwnd, GCL_STYLE), (DWORD)(CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS | CS_SAVEBITS));
    EXPECT_EQ(pghost->transparency, 70);
    EXPECT_TRUE(::GetWindowLongW(pghost->hwnd, GWL_EXSTYLE) & WS_EX_LAYERED);
    ::SetWindowPos(pghost->hwnd, nullptr, 0, 0, 20, 10, SWP_NOZORDER | SWP_NOACTIVATE);
    DibCanvas canvas(20, 10);
    RECT rc = {0, 0, 20, 10};
    pghost->Paint(canvas.Hdc(), &rc, false);
    // 20 x 10 = 200, so every pixel of the canvas was painted.
    EXPECT_EQ(canvas.Count(RGB(192, 192, 192)), 200);

    // With a bitmap: stretched over the client area.
    DibCanvas src(2, 1, RGB(255, 0, 0));
    HBITMAP hbmp = ::CreateCompatibleBitmap(src.Hdc(), 2, 1);
    HDC hdcMem = ::CreateCompatibleDC(src.Hdc());
    // hOld goes back in before the bitmap is used elsewhere, since a bitmap can be selected into
    // only one DC at a time.
    HGDIOBJ hOld = ::SelectObject(hdcMem, hbmp);
    ::BitBlt(hdcMem, 0, 0, 2, 1, src.Hdc(), 0, 0, SRCCOPY);
    ::SelectObject(hdcMem, hOld);
    ::DeleteDC(hdcMem);
    pghost->SetBitmap(hbmp);
    pghost->Paint(canvas.Hdc(), &rc, false);
    // The source has just 2 pixels; 200 red ones mean it was stretched, not copied.
    EXPECT_EQ(canvas.Count(RGB(255, 0, 0)), 200);
    // The ghost goes first, so it never holds a deleted bitmap handle; the test keeps ownership of
    // hbmp and deletes it.
    pghost->DestroySelf();
    ::DeleteObject(hbmp);
}

} // namespace

namespace {

// Kept outside the wrappers so that a test can ask about one after its deletion without touching
// freed memory. Indexed by wrapper, so it needs at least cWrap entries.
bool rgfWrapperGone[6];

class TrackedWrapper : public WinWrapper {
public:
    int index;
    explicit TrackedWrapper(int i) : index(i) {}
    ~TrackedWrapper() override { rgfWrapperGone[index] = true; }
};

// Random attaches, takeovers, destructions and clicks against a plain model of who holds which
// window: objects are deleted exactly when their window goes, and a control keeps its own
// behaviour (a click toggles the check box) through every takeover.
TEST_F(ButtonTest, RandomAttachAgainstAModel)
{
    const int cWin = 5, cWrap = 6;
    // The fixed seed repeats the same sequence on each run, so the round and step in a failure
    // message are enough to find it again.
    std::mt19937 rng(102);
    for (int round = 0; round < 20; ++round) {
        HWND rghwnd[cWin];
        bool rgfAlive[cWin], rgfChecked[cWin];
        // rgowner and rgheld mirror each other: rgowner[j] == w exactly when rgheld[w] == j, and
        // -1 means none. Each case below must update both.
        int rgowner[cWin];
        for (int j = 0; j < cWin; ++j) {
            rghwnd[j] = ::CreateWindowExW(0, L"BUTTON", L"c", WS_CHILD | BS_AUTOCHECKBOX, 0, 0, 20, 20,
                                          pwinParent->hwnd, nullptr, nullptr, nullptr);
            ASSERT_NE(rghwnd[j], nullptr);
            rgfAlive[j] = true, rgfChecked[j] = false, rgowner[j] = -1;
        }
        TrackedWrapper* rgpw[cWrap];
        int rgheld[cWrap];
        for (int w = 0; w < cWrap; ++w) {
            rgpw[w] = new TrackedWrapper(w);
            rgfWrapperGone[w] = false;
            rgheld[w] = -1;
        }
        for (int step = 0; step < 60; ++step) {
            int w = rng() % cWrap, j = rng() % cWin;
            switch (rng() % 3) {
            case 0:   // attach
                // Neither a deleted wrapper nor a destroyed window is replaced within a round, so
                // such a step changes nothing.
                if (rgfWrapperGone[w] || !rgfAlive[j])
                    break;
                ASSERT_EQ(rgpw[w]->Attach(rghwnd[j], nullptr), 1);
                // Moving to another window destroys the old one but keeps the wrapper. If w held 2
                // and now attaches to 4, window 2 dies; attaching to 2 again destroys nothing.
                if (rgheld[w] >= 0 && rgheld[w] != j) {
                    rgfAlive[rgheld[w]] = false;
                    rgowner[rgheld[w]] = -1;
                }
                // The previous holder loses the window but lives on. This must read rgowner[j]
                // before the line below overwrites it.
                if (rgowner[j] >= 0 && rgowner[j] != w)
                    rgheld[rgowner[j]] = -1;
                rgowner[j] = w;
                rgheld[w] = j;
                break;
            case 1:   // destroy a window
                if (!rgfAlive[j])
                    break;
                ::DestroyWindow(rghwnd[j]);
                rgfAlive[j] = false;
                if (rgowner[j] >= 0) {
                    ASSERT_TRUE(rgfWrapperGone[rgowner[j]]) << round << " " << step;
                    rgheld[rgowner[j]] = -1;
                    rgowner[j] = -1;
                }
                break;
            case 2:   // click
                if (!rgfAlive[j])
                    break;
                ::SendMessageW(rghwnd[j], BM_CLICK, 0, 0);
                rgfChecked[j] = !rgfChecked[j];
                break;
            }
            // Every window is checked after each step, not just the chosen one, so a side effect
            // on another window shows at once.
            for (int k = 0; k < cWin; ++k) {
                ASSERT_EQ(::IsWindow(rghwnd[k]) != 0, rgfAlive[k]) << round << " " << step << " " << k;
                if (rgfAlive[k]) {
                    ASSERT_EQ(::SendMessageW(rghwnd[k], BM_GETCHECK, 0, 0) == BST_CHECKED, rgfChecked[k]);
                }
            }
            for (int v = 0; v < cWrap; ++v) {
                // The pointer of a deleted wrapper dangles, so only live ones are read; one
                // without a window must hold null.
                if (!rgfWrapperGone[v]) {
                    ASSERT_EQ(rgpw[v]->hwnd, rgheld[v] >= 0 ? rghwnd[rgheld[v]] : nullptr) << round << " " << step;
                }
            }
        }
        for (int j = 0; j < cWin; ++j)
            if (rgfAlive[j])
                ::DestroyWindow(rghwnd[j]);
        for (int w = 0; w < cWrap; ++w) {
            // rgheld was not updated by the final destructions, so it still names the wrappers
            // that had a window and must have gone with it. The rest hold none and are deleted by
            // DestroySelf.
            if (rgheld[w] >= 0) {
                ASSERT_TRUE(rgfWrapperGone[w]);
            }
            if (!rgfWrapperGone[w])
                rgpw[w]->DestroySelf();
            ASSERT_TRUE(rgfWrapperGone[w]);
        }
    }
}

} // namespace
