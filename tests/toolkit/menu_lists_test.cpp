// Menus from command lists a caller may well hand in: counted lists with placeholders, empty
// lists, and long lists full of duplicates.
#include <gtest/gtest.h>
#include "toolkit_util.h"
#include "fake_commands.h"
#include "toolbox/cmdsvc.h"
#include "toolbox/mdi.h"
#include "toolbox/menu.h"
#include "toolbox/shellsvc.h"
#include <algorithm>
#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// Hands the menu module awkward command lists and checks that its own records and the real Windows
// menus agree on items, order and states. Each test builds menus on a plain frame without an MDI
// client, with names coming from the FakeCommands that SetUp installs before MenuSetInit.
// GuardedList makes reading past a counted list fault at once, and EscWatchdog ends a pop-up that
// waits when it should have returned. TearDown clears the bar while frame and command source still
// exist, then resets the shared globals.
class MenuListsTest : public ScreenTest {
protected:
    FakeCommands fake;
    HWND hwndFrame = nullptr;
    void SetUp() override
    {
        ScreenTest::SetUp();
        WNDCLASSW wc = {};
        // The default procedure is enough, as these tests read menus and never look at the frame's
        // messages.
        wc.lpfnWndProc = ::DefWindowProcW;
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.lpszClassName = L"corTestMenuFrame";
        ::RegisterClassW(&wc);
        hwndFrame = ::CreateWindowExW(0, L"corTestMenuFrame", L"frame", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr,
                                      nullptr, wc.hInstance, nullptr);
        ASSERT_TRUE(hwndFrame);
        hwndMainFrame = hwndFrame;
        ::SetMenu(hwndFrame, ::CreateMenu());
        SetCommandSource(&fake);
        MenuSetInit();
    }
    void TearDown() override
    {
        ClearMenuBar();
        SetCommandSource(nullptr);
        ::DestroyWindow(hwndFrame);
        hwndMainFrame = nullptr;
        ScreenTest::TearDown();
    }
};

// The words of a list placed at the very end of a page whose next page cannot be read, so that
// reading one word past them faults.
class GuardedList {
public:
    explicit GuardedList(const std::vector<int32_t>& words)
    {
        SYSTEM_INFO si;
        ::GetSystemInfo(&si);
        cbPage_ = si.dwPageSize;
        base_ = static_cast<char*>(::VirtualAlloc(nullptr, 2 * cbPage_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        // VirtualProtect fails unless it is given somewhere to store the old protection, even
        // though it is not used here.
        DWORD old;
        ::VirtualProtect(base_ + cbPage_, cbPage_, PAGE_NOACCESS, &old);
        // Counted back from the page boundary: four words start 16 bytes before it, so a fifth
        // would be the first bytes of the unreadable page.
        p_ = reinterpret_cast<int32_t*>(base_ + cbPage_) - words.size();
        std::copy(words.begin(), words.end(), p_);
    }
    // MEM_RELEASE takes the base address and a size of 0 and gives back both pages, so the pointer
    // from Words() is valid only while the object lives.
    ~GuardedList() { ::VirtualFree(base_, 0, MEM_RELEASE); }
    const int32_t* Words() const { return p_; }

private:
    char* base_ = nullptr;
    size_t cbPage_ = 0;
    int32_t* p_ = nullptr;
};

TEST_F(MenuListsTest, ACountedListIsReadNoFurtherThanItsCount)
{
    fake.cmds[1] = {"One", "", 0, 0, 0, nullptr};
    fake.cmds[3] = {"Three", "", 0, 0, 0, nullptr};
    // There is no closing zero, so the count of 4 is all that tells AddMenu where to stop.
    GuardedList list({1, -2, -2, 3});
    ASSERT_EQ(AddMenu("Counted", 4, list.Words()), 1);
    ASSERT_EQ(MenuItemCount(0), 2) << "placeholders are left out";
    EXPECT_EQ(CmdOfMenuItem(0, 0), 1);
    // Positions count real items: the 3 is the fourth word of the list but the second item of the
    // menu.
    EXPECT_EQ(CmdOfMenuItem(0, 1), 3);
    // The only real command is the last word, so stopping early would lose it and reading on would
    // fault.
    GuardedList other({-2, 1});
    ASSERT_TRUE(SetMenuCommands(0, other.Words(), 2));
    EXPECT_EQ(MenuItemCount(0), 1);
    EXPECT_EQ(::GetMenuItemCount(PmdOfMenu(0)->hmenu), 1);
}

// Presses Esc once if a pop-up is still tracking after a while, and says so.
class EscWatchdog {
public:
    EscWatchdog()
        : thread_([this] {
              // Waits about a second and a half in steps of 10 ms, so Finish never has to wait
              // long for the thread.
              for (int i = 0; i < 150 && !fDone_; ++i)
                  ::Sleep(10);
              if (fDone_)
                  return;
              fPressed_ = true;
              ::EndMenu();
          })
    {
    }
    ~EscWatchdog() { Finish(); }
    // Can be called again, as the destructor does after a test has called it: a joined thread is
    // not joined twice. The result is read after the join and is therefore final.
    bool Finish()
    {
        fDone_ = true;
        if (thread_.joinable())
            thread_.join();
        return fPressed_;
    }

private:
    // Declared before thread_ because members are initialised in this order, and the thread reads
    // the flags as soon as it starts.
    std::atomic<bool> fDone_{false}, fPressed_{false};
    std::thread thread_;
};

TEST_F(MenuListsTest, EmptyListsGiveEmptyMenusThatNeverWait)
{
    const int32_t rgEmpty[] = {0};
    const int32_t rgPlaceholders[] = {-2, -2, 0};
    ASSERT_EQ(AddMenu("Empty", -1, rgEmpty), 1);
    ASSERT_EQ(AddMenu("Null", -1, nullptr), 1);
    // A count of 0 gives an empty menu even though the list has words in it.
    ASSERT_EQ(AddMenu("Zero", 0, rgPlaceholders), 1);
    ASSERT_EQ(AddMenu("Placeholders", -1, rgPlaceholders), 1);
    for (int m = 0; m < 4; ++m) {
        EXPECT_EQ(MenuItemCount(m), 0) << m;
        // An empty list still gets a menu handle and its place on the bar.
        ASSERT_TRUE(PmdOfMenu(m)->hmenu) << m;
        EXPECT_EQ(::GetMenuItemCount(PmdOfMenu(m)->hmenu), 0) << m;
    }
    EXPECT_EQ(::GetMenuItemCount(HmenuFrame()), 4);
    int32_t rg[1];
    // Starts at -1 so that a count left unwritten would show.
    int count = -1;
    GetMenuCommands(0, rg, &count);
    EXPECT_EQ(count, 0);
    UpdateMenuEnables(0x1, false);
    // With MF_POPUP the low word is the position of a submenu and not a command id, so there is no
    // status text to show.
    MenuSelectStatus(MAKEWPARAM(0, MF_POPUP), PmdOfMenu(0)->hmenu);
    EXPECT_EQ(fake.status, "");

    ::SetForegroundWindow(hwndFrame);
    {
        EscWatchdog dog;
        EXPECT_EQ(ShowMenuItems(nullptr, 0, hwndFrame), 0);
        // False means that the call came back before the watchdog had to step in.
        EXPECT_FALSE(dog.Finish()) << "an empty pop-up returned by itself";
    }
    {
        EscWatchdog dog;
        EXPECT_EQ(PopupCommandMenu(hwndFrame, rgPlaceholders, true), 0);
        EXPECT_FALSE(dog.Finish());
    }
    EXPECT_EQ(MenuSetCount(), 4);
    EXPECT_FALSE(FPopupMenuActive());
}

TEST_F(MenuListsTest, LongListsWithDuplicatesKeepEveryItemAndLetter)
{
    const int cCmds = 40;
    std::vector<std::string> names;
    for (int i = 0; i < cCmds; ++i)
        names.push_back((i % 3 ? "Item " : "Other ") + std::to_string(i));
    // A loop of its own, run once names is complete: growing the vector could move the strings and
    // leave the stored pointers dangling.
    for (int i = 0; i < cCmds; ++i)
        fake.cmds[100 + i] = {names[static_cast<size_t>(i)].c_str(), "", 0, 0, 0, nullptr};
    std::vector<int32_t> rg;
    // Every fiftieth entry is a separator, 60 in all; the others run through the 40 ids again and
    // again.
    for (int i = 0; i < 3000; ++i)
        rg.push_back(i % 50 == 49 ? -1 : 100 + i % cCmds);
    rg.push_back(0);
    ASSERT_EQ(AddMenu("Long", -1, rg.data()), 1);
    HMENU hmenu = PmdOfMenu(0)->hmenu;
    ASSERT_EQ(::GetMenuItemCount(hmenu), 3000);
    std::vector<int32_t> back(3000);
    int count = 0;
    GetMenuCommands(0, back.data(), &count);
    ASSERT_EQ(count, 3000);
    EXPECT_TRUE(std::equal(back.begin(), back.end(), rg.begin()));

    // No letter marks two items, and a text has one "&" at most.
    std::set<wchar_t> letters;
    for (int pos = 0; pos < 3000; ++pos) {
        wchar_t wsz[300] = L"";
        ::GetMenuStringW(hmenu, static_cast<UINT>(pos), wsz, 300, MF_BYPOSITION);
        std::wstring s = wsz;
        size_t amp = s.find(L'&');
        // Separators have no mark, nor do items for which no letter was left.
        if (amp == std::wstring::npos)
            continue;
        EXPECT_EQ(s.find(L'&', amp + 1), std::wstring::npos) << pos;
        // Letters are compared in upper case because Windows ignores case when a menu letter is
        // typed.
        EXPECT_TRUE(letters.insert(towupper(s[amp + 1])).second) << "letter of item " << pos << " taken twice";
    }
    EXPECT_LE(letters.size(), 26u);

    // Every copy of a command follows its states; removing it takes every copy.
    CheckMenuCommand(105, true);
    EnableMenuCommand(107, false);
    for (int pos = 0; pos < 3000; ++pos) {
        if (rg[static_cast<size_t>(pos)] == -1)
            continue;
        UINT st = ::GetMenuState(hmenu, static_cast<UINT>(pos), MF_BYPOSITION);
        ASSERT_EQ((st & MF_CHECKED) != 0, rg[static_cast<size_t>(pos)] == 105) << pos;
        ASSERT_EQ((st & MF_GRAYED) != 0, rg[static_cast<size_t>(pos)] == 107) << pos;
    }
    RemoveCommandFromMenus(105);
    // Removing a command changes the lists, and the Windows menu follows with this rebuild. The
    // handle is fetched again afterwards, as the old one may be gone.
    ASSERT_TRUE(RebuildMenuIfDirty(0));
    hmenu = PmdOfMenu(0)->hmenu;
    // Id 105 stands at every i with i % 40 == 5, which is 75 times and never on a separator, so
    // 2925 entries remain.
    int cLeft = static_cast<int>(std::count_if(rg.begin(), rg.end() - 1, [](int32_t e) { return e != 105; }));
    EXPECT_EQ(MenuItemCount(0), cLeft);
    EXPECT_EQ(::GetMenuItemCount(hmenu), cLeft);
    // -1 means that no menu holds the command any more.
    EXPECT_EQ(IMenuOfCommand(105), -1);
}

}  // namespace

namespace {

std::wstring BarText(int pos)
{
    wchar_t wsz[100] = L"";
    ::GetMenuStringW(HmenuFrame(), static_cast<UINT>(pos), wsz, 100, MF_BYPOSITION);
    return wsz;
}

// A menu name longer than its 32 bytes keeps whole characters.
TEST_F(MenuListsTest, LongMenuNamesAreCutOnCharacterBoundaries)
{
    const int32_t rg[] = {0};
    std::string e20;
    for (int i = 0; i < 20; ++i)
        e20 += "\xC3\xA9";   // 40 bytes of two-byte characters
    ASSERT_EQ(AddMenu(e20.c_str(), -1, rg), 1);
    ASSERT_EQ(AddMenu(("&" + e20).c_str(), -1, rg), 1);
    // One of the 32 bytes is for the closing zero. Fifteen characters take 30 of the other 31, and
    // a sixteenth would be cut in half.
    EXPECT_EQ(BarText(0), std::wstring(15, L'\u00E9'));
    // The "&" uses the byte that was left over: 1 + 30 = 31, so the same fifteen characters still
    // fit.
    EXPECT_EQ(BarText(1), L"&" + std::wstring(15, L'\u00E9'));
}

}  // namespace
