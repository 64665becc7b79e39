// Callers' abuse of the history and the alerts: random operations against a plain model, damaged
// saved blocks, long and badly encoded outside texts.
#include <gtest/gtest.h>
#include "toolkit_util.h"
#include "testutil.h"
#include "toolbox/dlgalert.h"
#include "toolbox/dlgedit.h"
#include "toolbox/erc.h"
#include "toolbox/file.h"
#include "toolbox/winuni.h"
#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

// A text as the history keeps it: 255 bytes at most, never part of a character.
std::string Kept(std::string s)
{
    // A text of up to 255 bytes comes back as it is, which also guarantees that s[255] exists in
    // the loop below.
    if (s.size() <= 255)
        return s;
    // s[cb] is the first byte to be dropped. While it is a continuation byte the cut would split a
    // character, so it steps back to that character's lead byte. For 80 four-byte characters,
    // index 255 is the last byte of the 64th, and the cut moves to 252.
    size_t cb = 255;
    while (cb > 0 && ((unsigned char)s[cb] & 0xC0) == 0x80)
        --cb;
    return s.substr(0, cb);
}

// The history as callers expect it: most recent first, a repeat exchanged with the first entry,
// texts under two bytes ignored, 19 entries at most.
struct HistoryModel {
    // Most recent entry first; the tests compare it directly with DlgHistoryEntries().
    std::vector<std::string> v;
    void Add(std::string s)
    {
        // Cutting comes before the length test and the lookup, so a 300-byte text added twice
        // matches its stored 255-byte form.
        s = Kept(s);
        if (s.size() < 2)
            return;
        auto it = std::find(v.begin(), v.end(), s);
        if (it != v.end()) {
            // A repeat trades places with the first entry and the others stay put: adding "aa" to
            // {cc, bb, aa} gives {aa, bb, cc}. Moving it to the front would give {aa, cc, bb}.
            std::iter_swap(v.begin(), it);
            return;
        }
        v.insert(v.begin(), s);
        if (v.size() > (size_t)cDlgHistoryMax)
            v.pop_back();
    }
    // Up or Down in a field holding text; returns the field's new text.
    std::string Key(const std::string& text, bool fUp)
    {
        // An unknown text is added first, so it is in front when the rotation is decided. With
        // {cd, ab} and "ef", Up goes through {ef, cd, ab} to {cd, ab, ef} and returns "cd". A text
        // under two bytes is not added, so nothing rotates and the current first entry is
        // returned.
        if (std::find(v.begin(), v.end(), text) == v.end())
            Add(text);
        if (v.empty())
            return text;
        // Rotation happens when the field already shows the first entry. Up sends that entry to
        // the end; Down works on reverse iterators and brings the last entry to the front.
        if (v[0] == text) {
            if (fUp)
                std::rotate(v.begin(), v.begin() + 1, v.end());
            else
                std::rotate(v.rbegin(), v.rbegin() + 1, v.rend());
        }
        return v[0];
    }
};

// The history is shared by the whole process, so it is cleared both before and after a test to
// keep entries from leaking between tests.
class CallerHistoryTest : public ::testing::Test {
protected:
    HWND hwndParent = nullptr;
    void SetUp() override
    {
        DlgHistoryClear();
        hwndParent = ::CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 300, 100, nullptr, nullptr,
                                       ::GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(hwndParent, nullptr);
    }
    void TearDown() override
    {
        ::DestroyWindow(hwndParent);
        DlgHistoryClear();
    }
    // The field is a child of hwndParent and is destroyed with it in TearDown, so callers don't
    // free it.
    HWND Edit(DWORD style)
    {
        HWND hwnd = ::CreateWindowExW(0, L"EDIT", L"", WS_CHILD | ES_AUTOHSCROLL | style, 0, 0, 200, 20,
                                      hwndParent, (HMENU)(INT_PTR)1000, nullptr, nullptr);
        DlgEditSubclass(hwnd, false);
        return hwnd;
    }
    // The field's whole text.
    static std::string Text(HWND hwnd)
    {
        wchar_t wsz[2048];
        int cwch = ::GetWindowTextW(hwnd, wsz, 2048);
        // Four bytes per UTF-16 unit is more than UTF-8 needs. The extra byte keeps the size above
        // zero for an empty field, because a size of zero would turn the conversion into a length
        // query.
        std::string s(4 * cwch + 1, '\0');
        int cb = ::WideCharToMultiByte(CP_UTF8, 0, wsz, cwch, s.data(), (int)s.size(), nullptr, nullptr);
        s.resize(cb > 0 ? cb : 0);
        return s;
    }
};

TEST_F(CallerHistoryTest, RandomAddsKeysAndPasswordsFollowThePlainModel)
{
    HWND hwnd = Edit(0);
    HWND hwndPassword = Edit(ES_PASSWORD);
    ASSERT_TRUE(hwnd && hwndPassword);
    // With a fixed seed the sequence is the same on every run, so the step number in a failure
    // trace is enough to reproduce it.
    std::mt19937 rng(19);
    // A small pool so that repeats, one-byte and empty texts are frequent; one long text.
    std::vector<std::string> pool = {"", "a", "b", "\xC3\xA9", "ab", "ba", "abc", "x y", std::string(300, 'L'),
                                     std::string(255, 'M'), std::string(1, 'p')};
    for (int i = 0; i < 150; ++i)
        pool.back() += "\xC3\xA9";   // 301 bytes of two-byte characters after one byte
    pool.push_back("");
    for (int i = 0; i < 80; ++i)
        pool.back() += "\xF0\x9F\x98\x80";
    // Thirty more distinct texts exceed the 19 entries kept, so dropping the oldest is exercised
    // too.
    for (int i = 0; i < 30; ++i)
        pool.push_back("t" + std::to_string(i));
    HistoryModel model;
    for (int step = 0; step < 3000; ++step) {
        SCOPED_TRACE(step);
        const std::string& s = pool[rng() % pool.size()];
        switch (rng() % 8) {
        case 0:
        case 1:
            DlgHistoryAddSz(s.c_str());
            model.Add(s);
            break;
        case 2:   // typed into a field and left
            SetWindowTextUtf8(hwnd, s.c_str());
            ::SendMessageW(hwnd, WM_KILLFOCUS, 0, 0);
            model.Add(s);
            break;
        case 3:
        case 4: {
            bool fUp = rng() % 2;
            // Two times out of three the field keeps what it showed before, so successive key
            // presses continue a cycle.
            if (rng() % 3 == 0)
                SetWindowTextUtf8(hwnd, s.c_str());
            // The expectation is computed before the key is sent, since the key replaces the
            // field's text. Kept matters because the field may hold 300 bytes where the history
            // holds 255; uncut, the text would not equal the first entry and the model would not
            // rotate.
            std::string expect = model.Key(Kept(Text(hwnd)), fUp);
            ASSERT_TRUE(DlgHistoryKey(hwnd, fUp ? 0x800026 : 0x800028));
            ASSERT_EQ(Text(hwnd), expect);
            break;
        }
        case 5:   // a password field: typed, left, keyed; nothing of it is kept or shown
            SetWindowTextUtf8(hwndPassword, s.c_str());
            ::SendMessageW(hwndPassword, WM_KILLFOCUS, 0, 0);
            DlgHistoryAddWindowText(hwndPassword);
            EXPECT_FALSE(DlgHistoryKey(hwndPassword, 0x800026));
            ::SendMessageW(hwndPassword, msgCommandKey, 0x800028, 0);
            // The field must still hold the full text, even one beyond 255 bytes, and the model is
            // left untouched.
            ASSERT_EQ(Text(hwndPassword), s);
            break;
        case 6:
            // Clearing happens in about one step of 160, which leaves the list time to fill up in
            // between.
            if (rng() % 20 == 0) {
                DlgHistoryClear();
                model.v.clear();
            }
            break;
        default: {
            char sz[256];
            // The index runs from -3 to 21. The cast comes before the subtraction because the
            // generator's result is unsigned and would wrap below zero.
            GetDlgHistoryEntry((int)(rng() % 25) - 3, sz);   // out of range answers empty
            break;
        }
        }
        // Checked after every step, reads and password steps included, so the first divergence
        // stops the test at the operation that caused it.
        ASSERT_EQ(DlgHistoryEntries(), model.v);
    }
}

// ---- A damaged saved block never leaves a list that later work breaks ----

class CallerHistoryFileTest : public CallerHistoryTest {
protected:
    // Declared before path, whose initializer uses it.
    TempDir dir;
    std::string path = dir / "ws.bin";
    std::string Save()
    {
        // Deleting the old file ensures that no tail of an earlier, longer block ends up in the
        // image. The checks here are EXPECT because ASSERT can't be used in a function that
        // returns a value.
        DeleteFileUtf8(path.c_str());
        int fn = OpenFnRW(path.c_str(), true);
        EXPECT_GE(fn, 0);
        EXPECT_TRUE(DlgHistorySave(fn));
        CloseFn(fn);
        std::string data;
        EXPECT_TRUE(FReadWholeFile(path, &data));
        return data;
    }
    void Load(const std::string& data)
    {
        ASSERT_TRUE(FWriteWholeFile(path, data));
        int fn = OpenFnRW(path.c_str(), false);
        ASSERT_GE(fn, 0);
        // Damage is not reported as a failure: loading must return true and leave no error
        // pending, whatever the block holds.
        EXPECT_TRUE(DlgHistoryLoad(fn));
        EXPECT_FALSE(FErcPending());
        CloseFn(fn);
    }
};

TEST_F(CallerHistoryFileTest, MutatedBlocksLoadIntoAListThatStillWorks)
{
    for (const char* sz : {"first", "second", "third entry", "4th"})
        DlgHistoryAddSz(sz);
    std::string image = Save();
    const unsigned char rgb[] = {0x00, 0xFF};
    for (size_t off = 0; off < image.size(); ++off) {
        // Three variants per byte: 0x00, 0xFF and, when iv reaches 2, the byte XORed with 0xA5.
        // The first two may equal the original byte, and such an unchanged image is skipped.
        for (int iv = 0; iv <= (int)sizeof rgb; ++iv) {
            std::string bad = image;
            bad[off] = iv < (int)sizeof rgb ? (char)rgb[iv] : (char)(bad[off] ^ 0xA5);
            if (bad == image)
                continue;
            SCOPED_TRACE(testing::Message() << "offset " << off << " byte " << (int)(unsigned char)bad[off]);
            // A damaged block may be refused, leaving "current", or accepted with altered entries.
            // Both outcomes pass as long as the resulting list is within bounds and usable.
            DlgHistoryClear();
            DlgHistoryAddSz("current");
            Load(bad);
            std::vector<std::string> loaded = DlgHistoryEntries();
            ASSERT_LE(loaded.size(), (size_t)cDlgHistoryMax);
            for (const std::string& s : loaded)
                ASSERT_LE(s.size(), 255u);
            // Whatever was taken saves and loads back the same.
            std::string again = Save();
            // Emptied so that the entries compared below must come from the file and not from what
            // was still in memory.
            DlgHistoryClear();
            Load(again);
            ASSERT_EQ(DlgHistoryEntries(), loaded);
            // And the list goes on working: adding and cycling keep their order.
            HistoryModel model{loaded};
            // Twenty-one additions push out everything that was loaded, leaving n20 down to n2, so
            // dropping entries that came from the damaged block is tested as well.
            for (int i = 0; i < 21; ++i) {
                std::string s = "n" + std::to_string(i);
                DlgHistoryAddSz(s.c_str());
                model.Add(s);
            }
            ASSERT_EQ(DlgHistoryEntries(), model.v);
        }
    }
}

// ---- Alert texts from outside ----

struct Seen {
    std::string text;
} seen;

// Answers in place of a user and copies the text, so a test can inspect it after the alert call
// has returned.
int RecordAlert(const char* sz, int, int)
{
    seen.text = sz;
    return IDOK;
}

bool FWholeCharacters(const std::string& s)
{
    for (size_t i = 0; i < s.size();) {
        unsigned char c = (unsigned char)s[i];
        // The lead byte gives the character's length; 0 marks a byte that cannot start one, such
        // as a stray 0x80. A length running past the end means the last character was cut.
        size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        if (!n || i + n > s.size())
            return false;
        for (size_t k = 1; k < n; ++k)
            if (((unsigned char)s[i + k] & 0xC0) != 0x80)
                return false;
        i += n;
    }
    return true;
}

class CallerAlertTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        seen = Seen{};
        SetAlertAnswerForTest(RecordAlert);
        ErcClear();
    }
    void TearDown() override
    {
        SetAlertAnswerForTest(nullptr);
        ErcClear();
    }
};

TEST_F(CallerAlertTest, LongOutsideTextsAreCutOnACharacterBoundary)
{
    Unsuppressed unsuppressed;
    const char* rgszChar[] = {"\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80"};
    for (const char* szChar : rgszChar) {
        // Leads of 0 to 3 bytes shift the characters against the cut, so it falls at different
        // places inside them.
        for (size_t cchLead = 0; cchLead < 4; ++cchLead) {
            for (size_t cch : {600u, 4000u}) {
                std::string text(cchLead, 'a');
                while (text.size() < cch)
                    text += szChar;
                SCOPED_TRACE(testing::Message() << strlen(szChar) << "-byte, lead " << cchLead << ", " << cch);
                FAlertYesNo("%s", text.c_str());
                EXPECT_TRUE(FWholeCharacters(seen.text));
                // At most three bytes are given up to keep a character whole. With four-byte
                // characters, lead 0 ends at 508 and lead 3 at exactly 511.
                EXPECT_GE(seen.text.size(), 508u);
                EXPECT_LE(seen.text.size(), 511u);
                AlertWarning("Cannot open %s%%", text.c_str());
                EXPECT_TRUE(FWholeCharacters(seen.text));
                // The 600-byte text with its 12-byte prefix and the percent sign fits and must
                // arrive complete. The 4000-byte one is cut within three bytes of 1023: four-byte
                // characters with lead 0 end at 12 + 1008 = 1020.
                if (cch > 1024) {
                    EXPECT_GE(seen.text.size(), 1020u);
                    EXPECT_LE(seen.text.size(), 1023u);
                } else {
                    EXPECT_EQ(seen.text, "Cannot open " + text + "%");
                }
                EXPECT_EQ(AlertYesNoCancel("%s", text.c_str()), 2);
                EXPECT_TRUE(FWholeCharacters(seen.text));
            }
        }
    }
    // Percent signs and NUL bytes of outside text stay text.
    std::string text = "100%s %n %d";
    FAlertOkCancel("%s", text.c_str());
    EXPECT_EQ(seen.text, text);
    // The argument is a C string, so the text ends at the embedded NUL and the "%s" behind it is
    // not shown.
    const char rgch[] = "ab\0%s";
    AlertWarning("%s", rgch);
    EXPECT_EQ(seen.text, "ab");
}

TEST_F(CallerAlertTest, BadlyEncodedTextIsNotCutAway)
{
    // Stray continuation bytes are not a character to keep whole: the text stays at its length.
    Unsuppressed unsuppressed;
    std::string text(4000, '\x80');
    FAlertYesNo("%s", text.c_str());
    // Stepping back in search of a lead byte would find none here and discard the whole text, so
    // the full 511 bytes are required.
    EXPECT_EQ(seen.text.size(), 511u);
    AlertWarning("%s", text.c_str());
    EXPECT_GE(seen.text.size(), 1020u);
    ErcSet("%s", text.c_str());
    // The 600 letters alone could not reach 1020 bytes, so the pending error's text must be part
    // of the alert.
    AlertWarningWithError("%s", std::string(600, 'a').c_str());
    EXPECT_GE(seen.text.size(), 1020u);
}

} // namespace
