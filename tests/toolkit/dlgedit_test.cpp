// The typed-string history: adding, the key cycle on a real edit, password fields, the saved image.
#include <gtest/gtest.h>
#include "toolkit_util.h"
#include "testutil.h"
#include "toolbox/dlgedit.h"
#include "toolbox/erc.h"
#include "toolbox/file.h"
#include "toolbox/stb.h"
#include "toolbox/winuni.h"
#include <string>
#include <vector>

namespace {

// Every test starts from an empty list and leaves one behind, because the history outlives the
// fixture object.
class HistoryTest : public ::testing::Test {
protected:
    void SetUp() override { DlgHistoryClear(); }
    void TearDown() override { DlgHistoryClear(); }
};

TEST_F(HistoryTest, AddKeepsNineteenMostRecentAndExchangesARepeat)
{
    DlgHistoryAddSz("a");   // one character: never stored
    DlgHistoryAddSz("");
    EXPECT_EQ(CDlgHistory(), 0);
    // Of t0 to t24 the 19 latest remain, which is t24 down to t6.
    for (int i = 0; i < 25; ++i)
        DlgHistoryAddSz(("t" + std::to_string(i)).c_str());
    std::vector<std::string> expect;
    for (int i = 24; i >= 6; --i)
        expect.push_back("t" + std::to_string(i));
    EXPECT_EQ(DlgHistoryEntries(), expect);

    DlgHistoryClear();
    for (const char* sz : {"aa", "bb", "cc"})
        DlgHistoryAddSz(sz);
    // The list is {cc, bb, aa} at this point, so the exchange swaps its two ends and leaves "bb"
    // in the middle.
    DlgHistoryAddSz("aa");   // exchanged with the first, not moved
    EXPECT_EQ(DlgHistoryEntries(), (std::vector<std::string>{"aa", "bb", "cc"}));
    DlgHistoryAddSz("bb");
    EXPECT_EQ(DlgHistoryEntries(), (std::vector<std::string>{"bb", "aa", "cc"}));
    // Compared byte for byte: case counts.
    DlgHistoryAddSz("CC");
    EXPECT_EQ(DlgHistoryEntries().size(), 4u);
    // Cut at 255 bytes.
    DlgHistoryAddSz(std::string(300, 'x').c_str());
    EXPECT_EQ(DlgHistoryEntries()[0], std::string(255, 'x'));
}

// A parent window that counts the edit-change notifications it gets.
int cEditChanges;
// An edit control reports a change to its parent through WM_COMMAND, with the notification code in
// the high word of wParam.
LRESULT CALLBACK ParentProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_COMMAND && HIWORD(wParam) == EN_CHANGE)
        ++cEditChanges;
    return ::DefWindowProcW(hwnd, msg, wParam, lParam);
}

class HistoryEditTest : public HistoryTest {
protected:
    HWND hwndParent = nullptr;
    void SetUp() override
    {
        HistoryTest::SetUp();
        // The class stays registered after the first test, so later registrations fail harmlessly
        // and their result is ignored. A missing class would show up as a null parent window
        // below.
        WNDCLASSW wc = {};
        wc.lpfnWndProc = ParentProc;
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.lpszClassName = L"HistoryTestParent";
        ::RegisterClassW(&wc);
        hwndParent = ::CreateWindowExW(0, L"HistoryTestParent", L"", WS_POPUP, 0, 0, 300, 100, nullptr, nullptr,
                                       wc.hInstance, nullptr);
        ASSERT_NE(hwndParent, nullptr);
        // The counter is a global, so it would otherwise carry over from the previous test.
        cEditChanges = 0;
    }
    void TearDown() override
    {
        ::DestroyWindow(hwndParent);
        HistoryTest::TearDown();
    }
    // For a child window the menu argument carries the control's id. The field is destroyed
    // together with the parent.
    HWND Edit(DWORD style, int id)
    {
        HWND hwnd = ::CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE | style, 0, 0, 200, 20, hwndParent,
                                      (HMENU)(INT_PTR)id, nullptr, nullptr);
        DlgEditSubclass(hwnd, false);
        return hwnd;
    }
    // Focus messages are sent straight to the field, so the test does not depend on which window
    // really has the focus. The text must be set before WM_KILLFOCUS, since leaving the field is
    // what stores it.
    static void Type(HWND hwnd, const char* sz)
    {
        ::SendMessageW(hwnd, WM_SETFOCUS, 0, 0);
        SetWindowTextUtf8(hwnd, sz);
        ::SendMessageW(hwnd, WM_KILLFOCUS, 0, 0);
    }
    // The lParam follows the WM_KEYDOWN layout: repeat count 1, a scan code from bit 16 and the
    // extended-key flag in bit 24. The same scan code goes out for Up and Down; the two differ in
    // vk.
    static void Key(HWND hwnd, UINT vk) { ::SendMessageW(hwnd, WM_KEYDOWN, vk, 1 | (0x48 << 16) | (1 << 24)); }
    static std::string Text(HWND hwnd)
    {
        // Room for the longest history entry, 255 bytes, and its terminator.
        char sz[256];
        GetWindowTextUtf8(hwnd, sz, sizeof sz);
        return sz;
    }
};

TEST_F(HistoryEditTest, UpAndDownCycleThroughWhatWasTyped)
{
    HWND hwnd = Edit(ES_AUTOHSCROLL, 1000);
    Type(hwnd, "ab");
    Type(hwnd, "cd");
    Type(hwnd, "x");   // too short to keep
    EXPECT_EQ(DlgHistoryEntries(), (std::vector<std::string>{"cd", "ab"}));
    SetWindowTextUtf8(hwnd, "");
    // Reset after the field is emptied, because setting the text can itself notify the parent and
    // would hide a missing notification from the key.
    cEditChanges = 0;
    // The empty text is too short to be added, so the list stays {cd, ab} and its first entry
    // appears without a rotation.
    Key(hwnd, VK_UP);
    EXPECT_EQ(Text(hwnd), "cd");
    EXPECT_GT(cEditChanges, 0);   // the parent hears of the new text
    // Now the field shows the first entry, so "cd" goes to the end and "ab" comes up.
    Key(hwnd, VK_UP);
    EXPECT_EQ(Text(hwnd), "ab");
    DWORD selStart = 0, selEnd = 0;
    ::SendMessageW(hwnd, EM_GETSEL, (WPARAM)&selStart, (LPARAM)&selEnd);
    // The new text is selected from start to end, so typing would replace it.
    EXPECT_EQ(selStart, 0u);
    EXPECT_EQ(selEnd, 2u);
    Key(hwnd, VK_DOWN);   // the last comes first again
    EXPECT_EQ(Text(hwnd), "cd");
    // A text not yet in the history goes in first, and being first it rotates to the end.
    SetWindowTextUtf8(hwnd, "ef");
    // "ef" is added to {cd, ab}, giving {ef, cd, ab}, and then moves to the end because it is the
    // text being shown.
    Key(hwnd, VK_UP);
    EXPECT_EQ(Text(hwnd), "cd");
    EXPECT_EQ(DlgHistoryEntries(), (std::vector<std::string>{"cd", "ab", "ef"}));
    // The same through the key code message.
    ::SendMessageW(hwnd, msgCommandKey, 0x800026, 0);
    EXPECT_EQ(Text(hwnd), "ab");
}

// A long text is kept as its longest start of whole characters within 255 bytes.
TEST_F(HistoryEditTest, LongTextIsKeptCutOnACharacter)
{
    HWND hwnd = Edit(ES_AUTOHSCROLL, 1000);
    const std::string sGrin = "\xF0\x9F\x98\x80";
    std::string sGrins;
    for (int i = 0; i < 130; ++i)
        sGrins += sGrin;
    // The cases put the limit at different places in a character. In the first, 63 four-byte
    // characters take 252 bytes and a 64th would end at 256; in the last, 254 letters leave one
    // byte, too little for a two-byte character. Plain letters fill all 255.
    struct Case {
        std::string typed, kept;
    } rgcase[] = {
        {sGrins, sGrins.substr(0, 252)},
        {std::string(254, 'a') + sGrin, std::string(254, 'a')},
        {std::string(253, 'b') + sGrin, std::string(253, 'b')},
        {std::string(300, 'c'), std::string(255, 'c')},
        {std::string(254, 'd') + "\xC3\xA9", std::string(254, 'd')},
    };
    for (const Case& c : rgcase) {
        // Without clearing, earlier cases would remain in the list and the check for a single
        // entry would fail.
        DlgHistoryClear();
        Type(hwnd, c.typed.c_str());
        std::vector<std::string> entries = DlgHistoryEntries();
        ASSERT_EQ(entries.size(), 1u);
        // Compared inside EXPECT_TRUE so that a failure prints the length instead of two long
        // strings.
        EXPECT_TRUE(entries[0] == c.kept) << entries[0].size() << " bytes";
    }
}

TEST_F(HistoryEditTest, PasswordAndReadOnlyFieldsNeitherFeedNorShowTheHistory)
{
    HWND hwndName = Edit(ES_AUTOHSCROLL, 1000);
    HWND hwndPassword = Edit(ES_AUTOHSCROLL | ES_PASSWORD, 1001);
    HWND hwndRo = Edit(ES_AUTOHSCROLL | ES_READONLY, 1002);
    Type(hwndName, "user");
    Type(hwndPassword, "secret");
    Type(hwndRo, "shown");
    // Adding the field's text by direct call must be refused as well, not just the storing on
    // focus loss.
    DlgHistoryAddWindowText(hwndPassword);
    EXPECT_EQ(DlgHistoryEntries(), (std::vector<std::string>{"user"}));
    // The field is emptied while "user" is in the history, so a key wrongly accepted here would
    // have something to show.
    SetWindowTextUtf8(hwndPassword, "");
    Key(hwndPassword, VK_UP);
    ::SendMessageW(hwndPassword, msgCommandKey, 0x800026, 0);
    EXPECT_EQ(Text(hwndPassword), "");
    Key(hwndRo, VK_UP);
    EXPECT_EQ(Text(hwndRo), "shown");
}

// ---- The saved block ----

class HistoryFileTest : public HistoryTest {
protected:
    TempDir dir;
    std::string path = dir / "ws.bin";
    std::string Image()
    {
        DeleteFileUtf8(path.c_str());
        int fn = OpenFnRW(path.c_str(), true);
        EXPECT_GE(fn, 0);
        EXPECT_TRUE(DlgHistorySave(fn));
        // A known word written right after the block. Load reads it back to prove that the block
        // was consumed to its exact end, as whatever follows it in the file depends on that.
        uint32_t trailer = 0x12345678;
        FWriteFn(fn, &trailer, 4);
        CloseFn(fn);
        std::string data;
        EXPECT_TRUE(FReadWholeFile(path, &data));
        return data;
    }
    // Loads an image followed by the trailer word; the trailer must be read next when the image's
    // own size word is sound.
    void Load(const std::string& data, bool fTrailerExpected)
    {
        ASSERT_TRUE(FWriteWholeFile(path, data));
        int fn = OpenFnRW(path.c_str(), false);
        ASSERT_GE(fn, 0);
        // True is expected for damaged blocks too; a refusal shows up as an unchanged list, not as
        // an error.
        EXPECT_TRUE(DlgHistoryLoad(fn));
        EXPECT_FALSE(FErcPending());
        if (fTrailerExpected) {
            uint32_t trailer = 0;
            EXPECT_TRUE(FReadFn(fn, &trailer, 4));
            EXPECT_EQ(trailer, 0x12345678u);
        }
        CloseFn(fn);
    }
};

TEST_F(HistoryFileTest, BlockRoundTripsAndDamagedBlocksKeepTheCurrentList)
{
    for (const char* sz : {"first", "second", "third"})
        DlgHistoryAddSz(sz);
    std::vector<std::string> saved = DlgHistoryEntries();
    std::string image = Image();
    DlgHistoryClear();
    // A different entry is put in first, so the comparison also proves that a sound block replaces
    // the list instead of adding to it.
    DlgHistoryAddSz("current");
    Load(image, true);
    EXPECT_EQ(DlgHistoryEntries(), saved);

    DlgHistoryClear();
    DlgHistoryAddSz("current");
    std::vector<std::string> current = DlgHistoryEntries();
    // Removes the four-byte trailer, so each prefix tried below is a block cut short, from an
    // empty file to one lacking its last byte.
    std::string block = image.substr(0, image.size() - 4);
    for (size_t cb = 0; cb < block.size(); ++cb) {
        SCOPED_TRACE(cb);
        Load(block.substr(0, cb), false);
        EXPECT_EQ(DlgHistoryEntries(), current);
    }
    // Damaged header words: count, capacity, used, and the size word itself.
    for (size_t off : {4u, 5u, 8u, 12u, 0u, 2u}) {
        SCOPED_TRACE(off);
        std::string bad = image;
        bad[off] = (char)0x7F;
        // The trailer can be located while the size word in the first four bytes is intact, so it
        // is not checked for offsets 0 and 2.
        Load(bad, off >= 4);
        EXPECT_EQ(DlgHistoryEntries(), current);
    }
    // Any single byte changed: never a crash, always true, at most 19 entries of real strings.
    for (size_t off = 4; off < block.size(); ++off) {
        std::string bad = image;
        bad[off] = (char)(bad[off] ^ 0xA5);
        Load(bad, true);
        EXPECT_LE(CDlgHistory(), cDlgHistoryMax);
    }
}

TEST_F(HistoryFileTest, MoreThanNineteenEntriesAreRefused)
{
    // A sound string table of 20 entries is still not a history.
    HeapBlock* h = HstbNewForCount(20);
    ASSERT_NE(h, nullptr);
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(FAppendSzToStb(h, ("e" + std::to_string(i)).c_str(), 0));
    DeleteFileUtf8(path.c_str());
    int fn = OpenFnRW(path.c_str(), true);
    ASSERT_GE(fn, 0);
    // Written as a plain string table, bypassing the history and its limit of 19, which could not
    // produce such a block itself.
    ASSERT_TRUE(FWriteStbToFn(h, fn));
    uint32_t trailer = 0x12345678;
    FWriteFn(fn, &trailer, 4);
    CloseFn(fn);
    FreeH(h);
    std::string data;
    ASSERT_TRUE(FReadWholeFile(path, &data));
    DlgHistoryAddSz("current");
    // The size word is sound, so the refused block must still be read past in full, leaving the
    // trailer next.
    Load(data, true);
    EXPECT_EQ(DlgHistoryEntries(), (std::vector<std::string>{"current"}));
}

} // namespace
