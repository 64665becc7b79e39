// The common dialogs, filled in and confirmed (or cancelled) by a timer.
#include <gtest/gtest.h>
#include "testutil.h"
#include "toolkit_util.h"
#include "toolbox/dlgalert.h"
#include "toolbox/dlgcom.h"
#include "toolbox/font.h"
#include "toolbox/screen.h"
#include "toolbox/stl.h"
#include "toolbox/winuni.h"
#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>
#include <algorithm>
#include <functional>
#include <cstring>
#include <string>
#include <vector>

namespace {

// What the timer does once the dialog is up: the file name to type (none: only press the button)
// and the button.
struct Driver {
    std::wstring input;
    bool fInput = false;
    int idButton = IDOK;
    int ticks = 0;
    bool fDone = false;
    std::wstring selWanted;   // folder browser: confirm only once its tree shows this folder
    std::wstring selSeen;     // what its tree showed last, for the failure message
    int maxTicks = 300;       // 15 s: cancel rather than hang
    std::function<void(HWND)> onUp;   // runs once the dialog is up, before the button is pressed
} drv;

// The text of the folder browser's selected tree item; "" while there is none.
std::wstring TreeSelectionText(HWND hdlg)
{
    HWND hwndTree = ::FindWindowExW(hdlg, nullptr, L"SysTreeView32", nullptr);
    if (!hwndTree)
        return L"";
    HTREEITEM hti = (HTREEITEM)::SendMessageW(hwndTree, TVM_GETNEXTITEM, TVGN_CARET, 0);
    if (!hti)
        return L"";
    wchar_t wsz[MAX_PATH] = L"";
    TVITEMW tvi{};
    tvi.mask = TVIF_TEXT;
    tvi.hItem = hti;
    tvi.pszText = wsz;
    tvi.cchTextMax = MAX_PATH;
    ::SendMessageW(hwndTree, TVM_GETITEMW, 0, (LPARAM)&tvi);
    return wsz;
}

HWND HwndDialogUp()
{
    HWND hwndFound = nullptr;
    ::EnumThreadWindows(
        ::GetCurrentThreadId(),
        [](HWND hwnd, LPARAM lp) -> BOOL {
            wchar_t wsz[16];
            if (::IsWindowVisible(hwnd) && ::GetClassNameW(hwnd, wsz, 16) && !wcscmp(wsz, L"#32770")) {
                *(HWND*)lp = hwnd;
                return FALSE;
            }
            return TRUE;
        },
        (LPARAM)&hwndFound);
    return hwndFound;
}

void CALLBACK DriveDialog(HWND, UINT, UINT_PTR id, DWORD)
{
    HWND hdlg = HwndDialogUp();
    if (++drv.ticks > drv.maxTicks) {
        ::KillTimer(nullptr, id);
        if (hdlg)
            ::PostMessageW(hdlg, WM_COMMAND, IDCANCEL, 0);
        return;
    }
    if (!hdlg || drv.fDone)
        return;
    // The browser selects its start folder after it shows, later under load.
    if (!drv.selWanted.empty() && (drv.selSeen = TreeSelectionText(hdlg)) != drv.selWanted)
        return;
    if (drv.fInput) {
        ::SendMessageW(hdlg, CDM_SETCONTROLTEXT, 0x47C /* cmb13 */, (LPARAM)drv.input.c_str());
        ::SendMessageW(hdlg, CDM_SETCONTROLTEXT, 0x480 /* edt1 */, (LPARAM)drv.input.c_str());
    }
    if (drv.onUp)
        drv.onUp(hdlg);
    drv.fDone = true;
    ::KillTimer(nullptr, id);
    ::PostMessageW(hdlg, WM_COMMAND, drv.idButton, 0);
}

void Drive(const std::wstring& input, bool fInput, int idButton)
{
    drv = Driver{};
    drv.input = input;
    drv.fInput = fInput;
    drv.idButton = idButton;
    ::SetTimer(nullptr, 0, 50, DriveDialog);
}

class ComDlgTest : public ::testing::Test {
protected:
    TempDir dir;
    void TearDown() override { SetOpenFilesBufferForTest(0); }
};

TEST_F(ComDlgTest, SaveFileGivesThePathInItsFolder)
{
    char szPath[256];
    snprintf(szPath, sizeof szPath, "%s\\old.txt", dir.Path().c_str());
    int iFilter = 2;
    Drive(L"new.txt", true, IDOK);
    ASSERT_TRUE(FChooseSaveFile(nullptr, "Text\0*.txt\0All\0*.*\0", ".txt", szPath, &iFilter));
    EXPECT_EQ(std::string(szPath), dir / "new.txt");
    EXPECT_EQ(iFilter, 2);
    // Cancelled: the path stays.
    Drive(L"", false, IDCANCEL);
    EXPECT_FALSE(FChooseSaveFile("Save", nullptr, nullptr, szPath, nullptr));
    EXPECT_EQ(std::string(szPath), dir / "new.txt");
}

TEST_F(ComDlgTest, OpenFilesAddsFullPathsAndRefusesASelectionThatDoesNotFit)
{
    for (const char* sz : {"a.c", "b.c", "c"})
        dir.Make(sz, "x");
    char szPath[256];
    snprintf(szPath, sizeof szPath, "%s\\a.c", dir.Path().c_str());
    Stl* stl = HstlNew(4);
    ASSERT_NE(stl, nullptr);
    Drive(L"\"a.c\" \"b.c\" \"c\"", true, IDOK);
    ASSERT_TRUE(FChooseOpenFiles(nullptr, nullptr, ".h", szPath, stl, false, nullptr));
    std::vector<std::string> got;
    for (int i = 0; i < stl->count; ++i) {
        char sz[256];
        GetStlSz(stl, i, sz);
        got.push_back(sz);
    }
    std::sort(got.begin(), got.end());
    // The name without an extension gets the default one.
    EXPECT_EQ(got, (std::vector<std::string>{dir / "a.c", dir / "b.c", dir / "c.h"}));

    // One file: its path unchanged.
    EmptyStl(stl);
    Drive(L"b.c", true, IDOK);
    ASSERT_TRUE(FChooseOpenFiles(nullptr, nullptr, nullptr, szPath, stl, true, nullptr));
    ASSERT_EQ(stl->count, 1);
    char sz[256];
    GetStlSz(stl, 0, sz);
    EXPECT_EQ(std::string(sz), dir / "b.c");

    // A buffer too small for the three: refused whole, with a message.
    EmptyStl(stl);
    SetOpenFilesBufferForTest((int)dir.Path().size() + 8);
    int cAlerts = CAlertsSuppressedShown();
    Drive(L"\"a.c\" \"b.c\" \"c\"", true, IDOK);
    EXPECT_FALSE(FChooseOpenFiles(nullptr, nullptr, nullptr, szPath, stl, false, nullptr));
    EXPECT_EQ(stl->count, 0);
    EXPECT_EQ(CAlertsSuppressedShown(), cAlerts + 1);
    EXPECT_NE(std::string(SzLastSuppressedAlert()).find("Too many files"), std::string::npos);
    FreeHstl(stl);
}

TEST_F(ComDlgTest, OpenFileWithoutListAppendsTheDefaultExtension)
{
    dir.Make("noext", "x");
    char szPath[256];
    snprintf(szPath, sizeof szPath, "%s\\", dir.Path().c_str());
    Drive(L"noext", true, IDOK);
    ASSERT_TRUE(FChooseOpenFiles("Pick", nullptr, "txt", szPath, nullptr, true, nullptr));
    EXPECT_EQ(std::string(szPath), dir / "noext.txt");

    // A choice whose path passes 255 bytes, by itself or with the extension, is refused whole.
    for (size_t cbPath : {258u, 253u}) {
        std::string name(cbPath - dir.Path().size() - 1, 'n');
        if (cbPath == 258)
            name.replace(name.size() - 2, 2, ".c");
        dir.Make(name, "x");
        snprintf(szPath, sizeof szPath, "%s\\", dir.Path().c_str());
        Drive(WszFromUtf8(name), true, IDOK);
        EXPECT_FALSE(FChooseOpenFiles("Pick", nullptr, "txt", szPath, nullptr, false, nullptr)) << cbPath;
        EXPECT_EQ(std::string(szPath), dir.Path() + "\\") << cbPath;
    }
}

TEST_F(ComDlgTest, CancelledColorLeavesTheColour)
{
    COLORREF rgb = RGB(1, 2, 3);
    Drive(L"", false, IDCANCEL);
    EXPECT_FALSE(FChooseColor(&rgb));
    EXPECT_EQ(rgb, RGB(1, 2, 3));
    Drive(L"", false, IDOK);
    EXPECT_TRUE(FChooseColor(&rgb));
    EXPECT_EQ(rgb, RGB(1, 2, 3));   // confirmed unchanged
}

// The font dialog shows the description under the caller's title and gives back what was
// chosen, keeping the layout flag no font carries and the effects the dialog does not show.
class FontDialogTest : public ScreenTest {};

std::string TextOf(HWND hwnd)
{
    char sz[256] = "";
    GetWindowTextUtf8(hwnd, sz, sizeof sz);
    return sz;
}

TEST_F(FontDialogTest, DescriptionGoesThroughTheFontDialog)
{
    FontDesc desc;
    FontDescInit(&desc, "Tahoma", 10, true, false);
    desc.grfStyle |= grfFontMonoLayout | grfFontUnderline;
    const FontDesc descBefore = desc;
    std::string sTitle, sFace, sSize;
    Drive(L"", false, IDOK);
    drv.onUp = [&](HWND hdlg) {
        sTitle = TextOf(hdlg);
        sFace = TextOf(::GetDlgItem(hdlg, 0x470 /* cmb1 */));
        sSize = TextOf(::GetDlgItem(hdlg, 0x472 /* cmb3 */));
    };
    ASSERT_TRUE(FChooseFontDesc("Editor Font", deviceScreen, &desc));
    EXPECT_EQ(sTitle, "Editor Font");
    EXPECT_EQ(sFace, "Tahoma");
    EXPECT_EQ(sSize, "10");
    EXPECT_STREQ(desc.szFace, "Tahoma");
    EXPECT_EQ(desc.qpSize, 40);
    EXPECT_EQ(desc.grfStyle, grfFontBold | grfFontMonoLayout | grfFontUnderline);

    // Another size typed in: the description takes it.
    Drive(L"", false, IDOK);
    drv.onUp = [&](HWND hdlg) {
        sTitle = TextOf(hdlg);
        HWND hwndSize = ::GetDlgItem(hdlg, 0x472);
        ::SendMessageW(hwndSize, CB_SELECTSTRING, (WPARAM)-1, (LPARAM)L"14");
        ::SendMessageW(hdlg, WM_COMMAND, MAKEWPARAM(0x472, CBN_SELCHANGE), (LPARAM)hwndSize);
    };
    ASSERT_TRUE(FChooseFontDesc(nullptr, deviceScreen, &desc));
    EXPECT_NE(sTitle, "Editor Font");   // the system's own title
    EXPECT_STREQ(desc.szFace, "Tahoma");
    EXPECT_EQ(desc.qpSize, 56);
    EXPECT_EQ(desc.grfStyle, grfFontBold | grfFontMonoLayout | grfFontUnderline);

    // Cancelled: the description stays as it was.
    desc = descBefore;
    Drive(L"", false, IDCANCEL);
    drv.onUp = [](HWND hdlg) { ::SetDlgItemTextW(hdlg, 0x472, L"20"); };
    EXPECT_FALSE(FChooseFontDesc("Editor Font", deviceScreen, &desc));
    EXPECT_EQ(memcmp(&desc, &descBefore, sizeof desc), 0);
}

TEST_F(ComDlgTest, NearestExistingFolder)
{
    std::string sub = dir / "sub";
    ASSERT_TRUE(::CreateDirectoryW(WszFromUtf8(sub).c_str(), nullptr));
    struct Case {
        std::string path, expect;
    } cases[] = {
        {sub, sub},
        {sub + "\\missing\\deeper", sub},
        {dir / "gone\\x.txt", dir.Path()},
        {"C:\\", "C:\\"},
        {"Q:\\no\\such", "Q:\\no\\such"},
        {"relative-missing", "relative-missing"},
    };
    for (const Case& c : cases) {
        char sz[256];
        GetNearestExistingFolder(c.path.c_str(), sz);
        EXPECT_EQ(std::string(sz), c.expect) << c.path;
    }
}

// What the folder browser was asked to select, seen on its way in: the tree walk that follows is
// the browser's own and under some Wine set-ups never reaches the folder.
std::vector<std::wstring> selectionsAsked;

LRESULT CALLBACK RecordSelection(int code, WPARAM wp, LPARAM lp)
{
    const CWPSTRUCT* pcwp = (const CWPSTRUCT*)lp;
    if (code == HC_ACTION && pcwp->message == BFFM_SETSELECTIONW && pcwp->wParam && pcwp->lParam)
        selectionsAsked.push_back((const wchar_t*)pcwp->lParam);
    return ::CallNextHookEx(nullptr, code, wp, lp);
}

TEST_F(ComDlgTest, FolderBrowserOpensAtTheNearestExistingParent)
{
    std::string sub = dir / "sub";
    ASSERT_TRUE(::CreateDirectoryW(WszFromUtf8(sub).c_str(), nullptr));
    char szPath[256];
    snprintf(szPath, sizeof szPath, "%s\\missing\\deeper", sub.c_str());
    Drive(L"", false, IDOK);
    drv.selWanted = L"sub";
    drv.maxTicks = 200;
    selectionsAsked.clear();
    HHOOK hhook = ::SetWindowsHookExW(WH_CALLWNDPROC, RecordSelection, nullptr, ::GetCurrentThreadId());
    ASSERT_NE(hhook, nullptr);
    bool fChosen = FChooseFolder("Pick a folder", szPath);
    ::UnhookWindowsHookEx(hhook);
    ASSERT_EQ(selectionsAsked.size(), 1u);
    EXPECT_EQ(selectionsAsked[0], WszFromUtf8(sub));
    if (!fChosen && drv.selSeen != L"sub")
        GTEST_SKIP() << "the browser's tree stopped at \"" << Utf8FromWsz(drv.selSeen) << "\"";
    ASSERT_TRUE(fChosen);
    EXPECT_EQ(std::string(szPath), sub);
}

} // namespace
