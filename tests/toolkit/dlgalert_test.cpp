// Alerts: suppression defaults, the box kinds and answers, long formats and pending errors.
#include <gtest/gtest.h>
#include "testutil.h"
#include "toolkit_util.h"
#include "toolbox/dlgalert.h"
#include "toolbox/erc.h"
#include "toolbox/shellsvc.h"
#include "toolbox/util.h"
#include <cstring>
#include <string>

namespace {

// Carries data both ways: a test sets answer before the call, and RecordAlert fills in the rest
// for checking afterwards. An iDefault still at -1 means no alert reached the recorder.
struct SeenAlert {
    int cCalls = 0;
    std::string text;
    int kind = 0, iDefault = -1;
    int answer = IDOK;
} seen;

// Takes the place of the box once SetUp has installed it. The text is copied into a string, so the
// checks do not depend on how long sz stays valid.
int RecordAlert(const char* sz, int kind, int iDefault)
{
    ++seen.cCalls;
    seen.text = sz;
    seen.kind = kind;
    seen.iDefault = iDefault;
    return seen.answer;
}

class AlertTest : public ::testing::Test {
protected:
    // seen and the pending error are global, so both are reset here; otherwise one test's count or
    // error text would show up in the next.
    void SetUp() override
    {
        seen = SeenAlert{};
        SetAlertAnswerForTest(RecordAlert);
        ErcClear();
    }
    void TearDown() override
    {
        SetAlertAnswerForTest(nullptr);
        ErcClear();
    }
};

TEST_F(AlertTest, SuppressedQuestionsAnswerTheirDefaultsUnseen)
{
    // Precondition for the calls below: suppression is on unless an Unsuppressed object is alive.
    ASSERT_TRUE(FAlertsSuppressed());
    EXPECT_TRUE(FAlertOkCancel("q %d", 1));
    EXPECT_TRUE(FAlertYesNo("q %d", 2));
    EXPECT_FALSE(FAlertOkCancelDefCancel("q %d", 3));
    EXPECT_FALSE(FAlertYesNoDefNo("q %d", 4));
    EXPECT_TRUE(FAlertOkCancelText("q 5"));
    // The recorder was not reached, so the four defaults above came from the alert functions and
    // not from seen.answer.
    EXPECT_EQ(seen.cCalls, 0);
    // Yes/No/Cancel is still asked, as kind 4 with Yes the default.
    seen.answer = IDCANCEL;
    EXPECT_EQ(AlertYesNoCancel("Save %s?", "a.c"), 2);
    EXPECT_EQ(seen.cCalls, 1);
    EXPECT_EQ(seen.kind, kalertYesNoCancel);
    EXPECT_EQ(seen.iDefault, 0);
    EXPECT_EQ(seen.text, "Save a.c?");
}

TEST_F(AlertTest, ShownAlertsUseTheirKindDefaultAndAnswer)
{
    Unsuppressed un;
    // which picks the call in the switch below. The results of AlertYesNoCancel are 3 for Yes, 4
    // for No and 2 for Cancel; the row with IDOK shows that an answer the box does not offer also
    // counts as Cancel.
    struct Case {
        int which;
        int answer;
        int kind, iDefault;
        int result;
    } cases[] = {
        {0, IDOK, kalertOkCancel, 0, 1},      {0, IDCANCEL, kalertOkCancel, 0, 0},
        {1, IDOK, kalertOkCancel, 1, 1},      {1, IDCANCEL, kalertOkCancel, 1, 0},
        {2, IDYES, kalertYesNo, 0, 1},        {2, IDNO, kalertYesNo, 0, 0},
        {3, IDYES, kalertYesNo, 1, 1},        {3, IDNO, kalertYesNo, 1, 0},
        {4, IDYES, kalertYesNoCancel, 0, 3},  {4, IDNO, kalertYesNoCancel, 0, 4},
        {4, IDCANCEL, kalertYesNoCancel, 0, 2}, {4, IDOK, kalertYesNoCancel, 0, 2},
        {5, IDOK, kalertWarning, 0, 0},       {6, IDOK, kalertOk, 0, 0},
    };
    for (const Case& c : cases) {
        seen = SeenAlert{};
        seen.answer = c.answer;
        // No row expects -1, so a which without a case in the switch fails the check.
        int r = -1;
        switch (c.which) {
        case 0: r = FAlertOkCancel("x%s", "y"); break;
        case 1: r = FAlertOkCancelDefCancel("x%s", "y"); break;
        case 2: r = FAlertYesNo("x%s", "y"); break;
        case 3: r = FAlertYesNoDefNo("x%s", "y"); break;
        case 4: r = AlertYesNoCancel("x%s", "y"); break;
        case 5: r = AlertWarning("x%s", "y"); break;
        case 6: r = AlertInfo("x%s", "y"); break;
        }
        SCOPED_TRACE(c.which);
        EXPECT_EQ(r, c.result);
        EXPECT_EQ(seen.cCalls, 1);
        EXPECT_EQ(seen.kind, c.kind);
        EXPECT_EQ(seen.iDefault, c.iDefault);
        EXPECT_EQ(seen.text, "xy");
    }
}

TEST_F(AlertTest, NoticesAreRecordedNotShownWhileSuppressedOrInBackgroundWork)
{
    // The counter is not reset between tests, so only the rise from here is compared.
    int c0 = CAlertsSuppressedShown();
    EXPECT_EQ(AlertWarning("w %d", 1), 0);
    EXPECT_STREQ(SzLastSuppressedAlert(), "w 1");
    EXPECT_EQ(AlertInfo("i %d", 2), 0);
    EXPECT_STREQ(SzLastSuppressedAlert(), "i 2");
    {
        Unsuppressed un;
        // Suppression is lifted at this point, which leaves background work as the one reason for
        // not showing a box. The warning then returns 1, not the 0 it gives when suppressed or
        // shown.
        EnterBackgroundWork();
        EXPECT_EQ(AlertWarning("bg"), 1);
        EXPECT_TRUE(FAlertOkCancelText("bg question"));
        LeaveBackgroundWork();
    }
    EXPECT_EQ(CAlertsSuppressedShown(), c0 + 3);
    EXPECT_EQ(seen.cCalls, 0);
}

TEST_F(AlertTest, LongFormatIsCutOnACopyAndNeverWritten)
{
    // The format lies in a read-only page: any write to it faults.
    SYSTEM_INFO si;
    ::GetSystemInfo(&si);
    // Protection applies to whole pages, so the format gets a page of its own; making a shared one
    // read-only would break unrelated writes.
    char* pch = (char*)::VirtualAlloc(nullptr, si.dwPageSize, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    ASSERT_NE(pch, nullptr);
    std::string fmt(455, 'a');
    // 455 letters plus the 7 characters of "%-5d ta" make 462. The %s lies beyond the cut, so the
    // argument "s" goes unused, and 7 prints padded to five columns.
    fmt += "%-5d tail %s";   // the cut at 462 leaves "%-5d ta"
    fmt += std::string(600 - fmt.size(), 'b');
    memcpy(pch, fmt.c_str(), fmt.size() + 1);
    DWORD old;
    ASSERT_TRUE(::VirtualProtect(pch, si.dwPageSize, PAGE_READONLY, &old));

    Unsuppressed un;
    EXPECT_EQ(AlertWarning(pch, 7, "s"), 0);
    EXPECT_EQ(seen.text, std::string(455, 'a') + "7     ta");
    EXPECT_EQ(memcmp(pch, fmt.c_str(), fmt.size() + 1), 0);

    // A conversion cut in its middle is dropped rather than read half.
    struct Case {
        // The last characters kept before the cut. The "dzzzz" added after them lies past it, so a
        // cut one character late would turn "%" into a valid "%d".
        std::string tail;
        // What remains after formatting with 9. In "%%%" the first two signs pair up as a literal
        // percent and the third is left dangling, so it is dropped.
        std::string expect;
    } cases[] = {
        {"%", ""}, {"%-", ""}, {"%%", "%"}, {"x%l", "x"}, {"%d", "9"}, {"%%%", "%"},
    };
    for (const Case& c : cases) {
        std::string f = std::string(cchFormatMax - c.tail.size(), 'c') + c.tail + "dzzzz";
        char szCopy[cchFormatMax + 1];
        const char* szCut = CutLongFormat(f.c_str(), szCopy);
        char sz[600];
        snprintf(sz, sizeof sz, szCut, 9);
        EXPECT_EQ(std::string(sz), std::string(cchFormatMax - c.tail.size(), 'c') + c.expect) << c.tail;
    }
    ::VirtualFree(pch, 0, MEM_RELEASE);
}

TEST_F(AlertTest, WarningWithErrorAddsThePendingErrorCutOnACharacterBoundary)
{
    Unsuppressed un;
    AlertWarningWithError("Cannot save %s.", "a.c");
    EXPECT_EQ(seen.text, "Cannot save a.c.");
    ErcSet("Disk full on %s", "C:");
    AlertWarningWithError("Cannot save %s.", "a.c");
    EXPECT_EQ(seen.text, "Cannot save a.c.\n\nDisk full on C:");

    // A message of two-byte characters: the cut must not split one.
    std::string msg;
    for (int i = 0; i < 600; ++i)
        msg += "\xC3\xA9";
    // Set once for all four passes, so each alert has to leave the error pending. Its characters
    // take three bytes each, against two in the message.
    ErcSet("%s", "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC");
    for (int cbPad = 0; cbPad < 4; ++cbPad) {
        // Rounding down to even keeps the message's own characters whole. Pads 0 to 3 give 1016,
        // 1015, 1016 and 1015 bytes. With the two newlines and a limit of 1023, that leaves room
        // for 5 or 6 bytes of error text: one whole character (1021 in all) or two (1023).
        std::string m = std::string(cbPad, 'p') + msg.substr(0, (1016 - cbPad) & ~1);
        AlertWarningWithError("%s", m.c_str());
        SCOPED_TRACE(cbPad);
        EXPECT_LE(seen.text.size(), 1023u);
        EXPECT_GE(seen.text.size(), 1020u);
        // With this flag the conversion returns 0 when a sequence is incomplete, so a split
        // character at the end fails here.
        EXPECT_NE(::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, seen.text.c_str(), (int)seen.text.size(),
                                        nullptr, 0),
                  0);
        EXPECT_EQ(seen.text.find("\n\n\xE2\x82\xAC"), m.size());
    }
}

// ---- A real box under Wine, answered by a timer ----

struct BoxSeen {
    HWND hwnd = nullptr, hwndOwner = nullptr;
    std::wstring title;
    int ticks = 0;
} box;

// "#32770" is the system's window class for dialogs, message boxes included. Returning FALSE ends
// the enumeration at the first visible match.
BOOL CALLBACK FindBox(HWND hwnd, LPARAM)
{
    wchar_t wsz[64];
    if (::GetClassNameW(hwnd, wsz, 64) && !wcscmp(wsz, L"#32770") && ::IsWindowVisible(hwnd)) {
        box.hwnd = hwnd;
        return FALSE;
    }
    return TRUE;
}

// Runs while AlertYesNoCancel is still blocked, because the modal box's own message loop
// dispatches this thread's timer. Ticks that find no box just wait for the next one.
void CALLBACK AnswerNo(HWND, UINT, UINT_PTR id, DWORD)
{
    if (++box.ticks > 200) {   // 10 s: give up rather than hang
        ::KillTimer(nullptr, id);
        if (box.hwnd)
            ::PostMessageW(box.hwnd, WM_COMMAND, IDCANCEL, 0);
        return;
    }
    box.hwnd = nullptr;
    ::EnumThreadWindows(::GetCurrentThreadId(), FindBox, 0);
    if (!box.hwnd)
        return;
    wchar_t wsz[64] = {};
    ::GetWindowTextW(box.hwnd, wsz, 64);
    box.title = wsz;
    // Title and owner have to be read before the answer is posted, since the window is gone once
    // the box closes.
    box.hwndOwner = ::GetWindow(box.hwnd, GW_OWNER);
    ::KillTimer(nullptr, id);
    ::PostMessageW(box.hwnd, WM_COMMAND, IDNO, 0);
}

TEST_F(AlertTest, RealBoxIsTitledAndOwnedAndAnswered)
{
    SetAlertAnswerForTest(nullptr);
    HWND hwndMain = ::CreateWindowExW(0, L"STATIC", L"main", WS_POPUP | WS_VISIBLE, 10, 10, 300, 200, nullptr,
                                      nullptr, nullptr, nullptr);
    ASSERT_NE(hwndMain, nullptr);
    // The frame handle is a global shared with other tests. It is swapped only after the ASSERT
    // above, so an early exit cannot leave it changed.
    HWND hwndMainSaved = hwndMainFrame;
    hwndMainFrame = hwndMain;
    box = BoxSeen{};
    ::SetTimer(nullptr, 0, 50, AnswerNo);
    int r;
    {
        Unsuppressed un;
        r = AlertYesNoCancel("Save changes to %s?", "a.c");
    }
    hwndMainFrame = hwndMainSaved;
    EXPECT_EQ(r, 4);
    EXPECT_EQ(box.title, L"Corlith");
    EXPECT_EQ(box.hwndOwner, hwndMain);
    EXPECT_FALSE(FInModalState());
    ::DestroyWindow(hwndMain);
}

} // namespace
