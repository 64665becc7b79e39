// Property sheets of table pages, driven by sheet messages from a timer.
#include <gtest/gtest.h>
#include "toolkit_util.h"
#include "toolbox/dlgalert.h"
#include "toolbox/dlgprop.h"
#include "toolbox/heap.h"
#include "toolbox/winuni.h"
#include <commctrl.h>
#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

namespace {

// Runs real property sheets built from dialog tables and checks the result, 1 after an accepted OK
// and 2 after Cancel or when no sheet could be made. DlgRunPropSheet does not return while the
// sheet is up, so Run first starts a 50 ms timer, and each tick hands the sheet's window to the
// next step, which switches pages, edits fields or presses a button. A step has to close the
// sheet, or the tick limit does. The page procedures record their messages in logs and refuse when
// a test has set a flag there.
const DlgItem rgitPage[] = {
    {1, 1, 1, 20, "Name", ditLabel, 0, 10, 0, 0},
    {2, 1, 1, 10, "Press", ditButton, 0, 11, 0, 0},
    {0, 0, 0, 0, nullptr, ditEnd, 0, 0, 0, 0},
};

// What each page's procedures were asked, and how they answer.
struct PageLog {
    std::vector<int> msgs;      // page procedure messages
    int cLeaveAsked = 0;        // DlgProc message 6
    bool fRefusePrepare = false, fRefuseLeave = false, fRefuseAccept = false;
} logs[2];

// Zero refuses the preparation or the accept; other messages are only logged. The log is found
// through the table's posKey, so pages sharing a table share a log.
int PageProc(PropSheetPage* ppg, int msg, intptr_t, intptr_t)
{
    PageLog& log = logs[ppg->table->posKey];
    log.msgs.push_back(msg);
    if (msg == pgmPrepare)
        return !log.fRefusePrepare;
    if (msg == pgmAccept)
        return !log.fRefuseAccept;
    return 1;
}

int32_t PageDlg(DlgRunState* prs, int msg, int, intptr_t, intptr_t)
{
    PageLog& log = logs[prs->header.posKey];
    if (msg == 6) {
        ++log.cLeaveAsked;
        return !log.fRefuseLeave;
    }
    return 1;
}

// The page's table carries its log index in posKey (pages have no position of their own).
const DlgTable dtPage0 = {0, 0, 6, 40, nullptr, PageDlg, dlgfRowFirst, 0, rgitPage};
const DlgTable dtPage1 = {0, 0, 6, 40, nullptr, PageDlg, dlgfRowFirst, 1, rgitPage};

// A page with a number field bounded to 0..100.
const DlgItem rgitNumber[] = {
    {1, 1, 1, 10, "Count", ditLabel, 0, 10, 0, 0},
    {1, 12, 1, 10, nullptr, ditEdit, difSigned, 12, 0, 100},
    {0, 0, 0, 0, nullptr, ditEnd, 0, 0, 0, 0},
};
// Carries posKey 0, so it logs as the first page when it replaces that page's table.
const DlgTable dtNumber = {0, 0, 6, 40, nullptr, PageDlg, dlgfRowFirst, 0, rgitNumber};

// Steps run by a timer, one per tick while a sheet is up; a safety Cancel after 10 s.
std::vector<std::function<void(HWND)>> steps;
size_t iStep;
int cTicks;
// Starts at a value that is neither a page index nor the -1 for a page not found. It is not reset
// between tests, so a test records it before checking it.
int iCurAfterSteps = -2;

void CALLBACK RunSteps(HWND, UINT, UINT_PTR id, DWORD)
{
    HWND hwnd = HwndCurrentSheet();
    // 200 ticks of 50 ms make the 10 seconds.
    if (++cTicks > 200) {
        ::KillTimer(nullptr, id);
        if (hwnd)
            PropSheet_PressButton(hwnd, PSBTN_CANCEL);
        return;
    }
    // A tick may come before the sheet exists; the step is kept for a later one.
    if (!hwnd)
        return;
    if (iStep < steps.size()) {
        // The index moves on before the step runs. If the step pumps messages, a nested tick
        // therefore takes the next step and not the same one again.
        steps[iStep++](hwnd);
        return;
    }
    ::KillTimer(nullptr, id);
}

int CurIndex(HWND hwnd) { return PropSheet_HwndToIndex(hwnd, PropSheet_GetCurrentPageHwnd(hwnd)); }

class PropSheetTest : public ScreenTest {
protected:
    PropSheet sheet;
    void SetUp() override
    {
        ScreenTest::SetUp();
        DlgInit(::GetModuleHandleW(nullptr));
        logs[0] = PageLog{};
        logs[1] = PageLog{};
        PropSheetInit(&sheet);
        sheet.count = 2;
        sheet.pages[0] = PropSheetPage{PageProc, sizeof dtPage0, &dtPage0, nullptr, nullptr, "First", nullptr, 0, nullptr, nullptr};
        sheet.pages[1] = PropSheetPage{PageProc, sizeof dtPage1, &dtPage1, nullptr, nullptr, "Second", nullptr, 0, nullptr, nullptr};
        steps.clear();
        iStep = 0;
        cTicks = 0;
    }
    // Expects iStep and cTicks to be zero, so a test that runs a second sheet resets both itself.
    int Run()
    {
        ::SetTimer(nullptr, 0, 50, RunSteps);
        return DlgRunPropSheet(&sheet);
    }
};

TEST_F(PropSheetTest, InitClearsAndNamesTheSheet)
{
    EXPECT_STREQ(sheet.caption, "Corlith");
    PropSheet blank;
    // Filled with nonzero bytes, so that the zeros found afterwards, up to the last of the 30
    // pages, must come from the initialisation.
    memset(&blank, 0x5A, sizeof blank);
    PropSheetInit(&blank);
    EXPECT_EQ(blank.count, 0);
    EXPECT_EQ(blank.pages[29].pfn, nullptr);
    EXPECT_EQ(blank.lastPage, 0);
}

TEST_F(PropSheetTest, OkOnTheSecondPageAcceptsAndRecordsIt)
{
    steps = {
        [](HWND h) { PropSheet_SetCurSel(h, nullptr, 1); },
        [](HWND h) { iCurAfterSteps = CurIndex(h); PropSheet_PressButton(h, PSBTN_OK); },
    };
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(iCurAfterSteps, 1);
    EXPECT_EQ(sheet.lastPage, 1);
    // The switch to the second page asked the first one once; OK pressed on the second page does
    // not ask it again.
    EXPECT_EQ(logs[0].cLeaveAsked, 1);
    for (const PageLog& log : logs) {
        EXPECT_EQ(log.msgs.front(), pgmPrepare);
        EXPECT_NE(std::find(log.msgs.begin(), log.msgs.end(), pgmCreate), log.msgs.end());
        EXPECT_NE(std::find(log.msgs.begin(), log.msgs.end(), pgmAccept), log.msgs.end());
    }
    EXPECT_EQ(sheet.pages[0].prs, nullptr);   // freed with the sheet
    EXPECT_NE(sheet.pages[0].hwndSheet, nullptr);
}

TEST_F(PropSheetTest, APageRefusingToBeLeftKeepsIt)
{
    logs[0].fRefuseLeave = true;
    steps = {
        [](HWND h) { PropSheet_SetCurSel(h, nullptr, 1); },
        [](HWND h) { iCurAfterSteps = CurIndex(h); PropSheet_PressButton(h, PSBTN_CANCEL); },
    };
    EXPECT_EQ(Run(), 2);
    EXPECT_EQ(iCurAfterSteps, 0);
    EXPECT_EQ(sheet.lastPage, 0);
    EXPECT_NE(std::find(logs[0].msgs.begin(), logs[0].msgs.end(), pgmCancel), logs[0].msgs.end());
}

TEST_F(PropSheetTest, LeavingAPageWithANumberOutOfRangeKeepsIt)
{
    intptr_t values[1] = {50};
    // The page now has an edit field that starts at 50. Text 500 makes the first switch fail with
    // one alert and index 0 stays current; 70 lets the second switch through, and OK stores it in
    // values[0].
    sheet.pages[0].table = &dtNumber;
    sheet.pages[0].values = values;
    int cAlerts = CAlertsSuppressedShown();
    steps = {
        [](HWND h) { SetDlgItemTextUtf8(PropSheet_GetCurrentPageHwnd(h), idDlgItemFirst + 1, "500"); },
        [](HWND h) { PropSheet_SetCurSel(h, nullptr, 1); },
        [](HWND h) { iCurAfterSteps = CurIndex(h); },
        [](HWND h) { SetDlgItemTextUtf8(PropSheet_GetCurrentPageHwnd(h), idDlgItemFirst + 1, "70"); },
        [](HWND h) { PropSheet_SetCurSel(h, nullptr, 1); },
        [](HWND h) { PropSheet_PressButton(h, PSBTN_OK); },
    };
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(iCurAfterSteps, 0);
    EXPECT_EQ(CAlertsSuppressedShown(), cAlerts + 1);
    EXPECT_STREQ(SzLastSuppressedAlert(), "Number must be between 0 and 100.");
    EXPECT_EQ(values[0], 70);
    EXPECT_EQ(sheet.lastPage, 1);
}

TEST_F(PropSheetTest, AcceptRefusedKeepsTheSheetOpen)
{
    logs[0].fRefuseAccept = true;
    steps = {
        [](HWND h) { PropSheet_PressButton(h, PSBTN_OK); },
        [](HWND h) { iCurAfterSteps = CurIndex(h); PropSheet_PressButton(h, PSBTN_CANCEL); },
    };
    EXPECT_EQ(Run(), 2);
    // A current page can still be read on the tick after OK, so the refusal left the sheet
    // standing.
    EXPECT_EQ(iCurAfterSteps, 0);   // still up after OK
}

TEST_F(PropSheetTest, RefusedPreparationOrTooManyPagesMakeNoSheet)
{
    logs[1].fRefusePrepare = true;
    // Called without Run, as no sheet comes up for a step to act on. The first page was already
    // prepared when the second refused, and what was made for it must be released.
    EXPECT_EQ(DlgRunPropSheet(&sheet), 2);
    EXPECT_EQ(logs[0].msgs, std::vector<int>{pgmPrepare});   // never created
    EXPECT_EQ(sheet.pages[0].prs, nullptr);
    EXPECT_EQ(sheet.pages[0].wszTitle, nullptr);

    logs[1] = PageLog{};
    // One more than the 30 a sheet can hold. Such a count, like zero, is turned down before a page
    // is asked anything.
    sheet.count = 31;
    EXPECT_EQ(DlgRunPropSheet(&sheet), 2);
    sheet.count = 0;
    EXPECT_EQ(DlgRunPropSheet(&sheet), 2);
    EXPECT_TRUE(logs[1].msgs.empty());
}


TEST_F(PropSheetTest, TheSheetComesBackWhereItWasLeft)
{
    // Both runs share this nonzero key, under which the sheet's place is found again.
    sheet.posKey = 4711;
    // Static, because the steps capture nothing and can reach only objects of static lifetime.
    static RECT rcFirst, rcSeen;
    steps = {
        [](HWND h) {
            ::GetWindowRect(h, &rcFirst);
            ::SetWindowPos(h, nullptr, rcFirst.left + 31, rcFirst.top + 17, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        },
        [](HWND h) { PropSheet_PressButton(h, PSBTN_CANCEL); },
    };
    EXPECT_EQ(Run(), 2);
    steps = {[](HWND h) { ::GetWindowRect(h, &rcSeen); PropSheet_PressButton(h, PSBTN_CANCEL); }};
    iStep = 0;
    cTicks = 0;
    EXPECT_EQ(Run(), 2);
    EXPECT_EQ(rcSeen.left, rcFirst.left + 31);
    EXPECT_EQ(rcSeen.top, rcFirst.top + 17);
}

// Pages made in a font larger than the sheet's own still fit whole, on every page shown.
TEST_F(PropSheetTest, PagesInALargerFontFitInTheSheet)
{
    SetDlgTemplateFontForTest(L"Tahoma", 16);
    static int cChecked;
    // An ASSERT inside check leaves only the lambda, not the test. The count of 2 at the end shows
    // that both pages were checked to the end.
    cChecked = 0;
    static auto check = [](HWND h) {
        HWND hwndPage = PropSheet_GetCurrentPageHwnd(h);
        DlgRunState* prs = (DlgRunState*)::GetWindowLongPtrW(hwndPage, DWLP_USER);
        ASSERT_TRUE(prs);
        // The template's size is in dialog units, and MapDialogRect turns it into pixels using the
        // page's own font, which is what makes the larger font count.
        RECT rcNeed = {0, 0, prs->pTemplate->cx, prs->pTemplate->cy};
        ::MapDialogRect(hwndPage, &rcNeed);
        RECT rcPage, rcOk, rcSheet;
        ::GetClientRect(hwndPage, &rcPage);
        EXPECT_GE(rcPage.right, rcNeed.right);
        EXPECT_GE(rcPage.bottom, rcNeed.bottom);
        ::GetWindowRect(hwndPage, &rcPage);
        ::GetWindowRect(::GetDlgItem(h, IDOK), &rcOk);
        ::GetWindowRect(h, &rcSheet);
        EXPECT_LE(rcPage.bottom, rcOk.top);
        EXPECT_LE(rcPage.right, rcSheet.right);
        ++cChecked;
    };
    steps = {
        [](HWND h) { check(h); },
        [](HWND h) { PropSheet_SetCurSel(h, nullptr, 1); },
        [](HWND h) { check(h); PropSheet_PressButton(h, PSBTN_CANCEL); },
    };
    EXPECT_EQ(Run(), 2);
    // The font setting outlives the sheet, so it is put back for the tests that follow.
    SetDlgTemplateFontForTest(nullptr, 0);
    EXPECT_EQ(cChecked, 2);
}

// The fullest sheet: 30 pages are made, the last is reached and accepted; a negative count is none.
TEST_F(PropSheetTest, ThirtyPagesRunAndAStartPastTheEndOpensTheFirst)
{
    sheet.count = cPropPagesMax;
    // The two tables alternate, so the 30 pages write to just two logs.
    for (int i = 0; i < cPropPagesMax; ++i)
        sheet.pages[i] = PropSheetPage{PageProc, sizeof dtPage0, i % 2 ? &dtPage1 : &dtPage0, nullptr, nullptr,
                                       "Page", nullptr, 0, nullptr, nullptr};
    sheet.startPage = 99;
    steps = {[](HWND h) { iCurAfterSteps = CurIndex(h); },
             [](HWND h) { PropSheet_SetCurSel(h, nullptr, cPropPagesMax - 1); },
             [](HWND h) { PropSheet_PressButton(h, PSBTN_OK); }};
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(iCurAfterSteps, 0);
    EXPECT_EQ(sheet.lastPage, cPropPagesMax - 1);
    for (int i = 0; i < cPropPagesMax; ++i) {
        EXPECT_EQ(sheet.pages[i].prs, nullptr);
        EXPECT_EQ(sheet.pages[i].wszTitle, nullptr);
    }
    sheet.count = -1;
    EXPECT_EQ(DlgRunPropSheet(&sheet), 2);
}

// A failure at each allocation of the pages' making: no sheet, 2, nothing left behind.
TEST_F(PropSheetTest, AFailureAtEachAllocationMakesNoSheet)
{
    int cFailed = 0;
    // Lets n allocations succeed, then fails two in a row.
    for (int n = 0; n < 6; ++n) {
        logs[0] = PageLog{};
        int cBlocks = CHeapBlocks();
        SetHeapFailCountdown(n, 2);
        // With a larger n the sheet may come up after all, and this step closes it. Cancel gives 2
        // as well, so the result alone does not tell the cases apart.
        steps = {[](HWND h) { PropSheet_PressButton(h, PSBTN_CANCEL); }};
        iStep = 0;
        cTicks = 0;
        int r = Run();
        SetHeapFailCountdown(0, 0);
        EXPECT_EQ(r, 2);
        // Counts a round as failed when the first page was never created, whether its log stops
        // after the preparation or holds other messages. At least one such round is required
        // below.
        if (logs[0].msgs.size() == 1 || std::find(logs[0].msgs.begin(), logs[0].msgs.end(), pgmCreate) == logs[0].msgs.end())
            ++cFailed;
        EXPECT_EQ(sheet.pages[0].prs, nullptr);
        EXPECT_EQ(sheet.pages[1].wszTitle, nullptr);
        EXPECT_EQ(CHeapBlocks(), cBlocks);
    }
    EXPECT_GT(cFailed, 0);
}

} // namespace
