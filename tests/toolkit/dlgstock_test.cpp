// The stock dialogs and the button alerts, driven by messages from a timer.
#include <gtest/gtest.h>
#include "toolkit_util.h"
#include "toolbox/dlg.h"
#include "toolbox/dlgalert.h"
#include "toolbox/dlgcom.h"
#include "toolbox/dlgedit.h"
#include "toolbox/dlgutil.h"
#include "toolbox/winuni.h"
#include <functional>
#include <string>
#include <vector>

namespace {

// One step per tick while a dialog is up; a safety Cancel after 10 s.
std::vector<std::function<void(DlgRunState*)>> steps;
// Index of the next step to run, reset by Drive and advanced by RunSteps.
size_t iStep;
int cTicks;

// Runs inside the dialog's own message loop, which dispatches the timer. Ticks with no dialog
// window up use up no step, so a sequence waits for its dialog and can go on into the next one.
void CALLBACK RunSteps(HWND, UINT, UINT_PTR id, DWORD)
{
    DlgRunState* prs = PdlgCurrent();
    bool fUp = prs && prs->hwnd && ::IsWindow(prs->hwnd);
    // Ticks count even while no dialog is up, so the timer also ends if none ever appears.
    if (++cTicks > 200) {
        ::KillTimer(nullptr, id);
        if (fUp)
            ::PostMessageW(prs->hwnd, WM_COMMAND, IDCANCEL, 0);
        return;
    }
    if (!fUp)
        return;
    // The index moves on before the step's body runs, so a step that dispatches messages itself
    // cannot be started twice.
    if (iStep < steps.size())
        steps[iStep++](prs);
    else
        ::KillTimer(nullptr, id);
}

// Call this just before the blocking dialog call: it only arms the timer and returns. The steps
// capture nothing, so they hand results back through variables at namespace scope.
void Drive(std::vector<std::function<void(DlgRunState*)>> v)
{
    steps = std::move(v);
    iStep = 0;
    cTicks = 0;
    ::SetTimer(nullptr, 0, 50, RunSteps);
}

// Posts the click instead of sending it, so the step and the timer callback return before the
// dialog acts on it.
void Press(DlgRunState* prs, int key)
{
    int i = DlgIndexFromKey(prs, key);
    // A failure leaves only this function: nothing is posted, and the dialog stays up until a
    // later step or the tick limit ends it.
    ASSERT_GE(i, 0);
    ::PostMessageW(prs->hwnd, WM_COMMAND, MAKEWPARAM(idDlgItemFirst + i, BN_CLICKED),
                   (LPARAM)HwndDlgItem(prs, key));
}

class StockTest : public ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        DlgInit(::GetModuleHandleW(nullptr));
        DlgRegisterClasses(::GetModuleHandleW(nullptr));
        DlgHistoryClear();
    }
    void TearDown() override
    {
        // Reset here so that a test left early by a fatal assertion does not pass strict mode on
        // to the next one.
        SetStrictConfirmations(false);
        DlgHistoryClear();
        ScreenTest::TearDown();
    }
};

std::vector<std::string> seenTitles;
void NoteTitle(DlgRunState* prs)
{
    char sz[256];
    GetWindowTextUtf8(prs->hwnd, sz, sizeof sz);
    seenTitles.push_back(sz);
}

TEST_F(StockTest, PromptStringAsksAgainWhileTheAnswerIsEmpty)
{
    char sz[256] = "old";
    seenTitles.clear();
    // The first OK comes with an empty field, so the third step must still find a dialog with the
    // same title to take "abc".
    Drive({
        [](DlgRunState* p) { NoteTitle(p); DlgSetItemText(p, 11, ""); },
        [](DlgRunState* p) { Press(p, dlgKeyOk); },
        [](DlgRunState* p) { NoteTitle(p); DlgSetItemText(p, 11, "abc"); },
        [](DlgRunState* p) { Press(p, dlgKeyOk); },
    });
    EXPECT_TRUE(FPromptString("Rename", "New name:", sz));
    EXPECT_STREQ(sz, "abc");
    EXPECT_EQ(seenTitles, (std::vector<std::string>{"Rename", "Rename"}));

    Drive({[](DlgRunState* p) { DlgSetItemText(p, 11, "zzz"); }, [](DlgRunState* p) { Press(p, dlgKeyCancel); }});
    EXPECT_FALSE(FPromptStringUntitled("Name:", sz));
    // Cancel drops the typed "zzz" and leaves the earlier answer in the buffer.
    EXPECT_STREQ(sz, "abc");

    int n = 42;
    Drive({[](DlgRunState* p) { NoteTitle(p); }, [](DlgRunState* p) { DlgSetItemText(p, 11, "-17"); },
           [](DlgRunState* p) { Press(p, dlgKeyOk); }});
    EXPECT_TRUE(FPromptNumber("Count:", &n));
    EXPECT_EQ(n, -17);
    EXPECT_EQ(seenTitles.back(), "Corlith");
}

// The multi-line prompt takes up to 1023 bytes whole, lines and pairs outside the basic plane
// included; a longer text loses only whole characters at its end.
TEST_F(StockTest, PromptTextTakesItsWholeBuffer)
{
    // Static, so the lambda below can use it without a capture.
    static std::string sTyped;
    std::string sLine = std::string(60, 'L') + "\xF0\x9F\x98\x80" "\r\n";   // 66 bytes
    for (int i = 0; i < 15; ++i)
        sTyped += sLine;   // 990 bytes
    sTyped += std::string(31, 'e') + "\xF0\x9F\x98\x80";   // 1025: the last pair does not fit
    char sz[1024];
    Drive({[](DlgRunState* p) { DlgSetItemText(p, 11, sTyped.c_str()); },
           [](DlgRunState* p) { Press(p, dlgKeyOk); }});
    ASSERT_TRUE(FPromptText("Notes:", sz, false));
    // 990 + 31 = 1021 bytes are in before the last character. Its 4 bytes would make 1025, over
    // the 1023 that fit beside the terminator, so it goes whole.
    EXPECT_TRUE(std::string(sz) == sTyped.substr(0, 1021)) << strlen(sz) << " bytes";
    // Empty answers only when allowed.
    Drive({[](DlgRunState* p) { DlgSetItemText(p, 11, ""); }, [](DlgRunState* p) { Press(p, dlgKeyOk); }});
    ASSERT_TRUE(FPromptText("Notes:", sz, true));
    EXPECT_STREQ(sz, "");
}

bool fYesEnabled[2];
// A trailing blank keeps the button disabled while capitals are accepted. The press on the
// disabled button must do nothing, or the next steps would have no dialog to type "YES" into.
TEST_F(StockTest, TypedConfirmationNeedsExactlyYes)
{
    SetStrictConfirmations(true);
    Drive({
        [](DlgRunState* p) { DlgSetItemText(p, 20, "yes "); },
        [](DlgRunState* p) { fYesEnabled[0] = FDlgItemEnabled(p, dlgKeyOk); Press(p, dlgKeyOk); },   // ignored
        [](DlgRunState* p) { DlgSetItemText(p, 20, "YES"); },
        [](DlgRunState* p) { fYesEnabled[1] = FDlgItemEnabled(p, dlgKeyOk); Press(p, dlgKeyOk); },
    });
    EXPECT_TRUE(FConfirmTypedYes("Delete %d files?", 3));
    EXPECT_FALSE(fYesEnabled[0]);
    EXPECT_TRUE(fYesEnabled[1]);

    Drive({[](DlgRunState* p) { DlgSetItemText(p, 20, "yes "); }, [](DlgRunState* p) { Press(p, dlgKeyCancel); }});
    EXPECT_FALSE(FConfirmTypedYes("Delete?"));

    // Without strict confirmations it is the plain question, No unseen while suppressed.
    SetStrictConfirmations(false);
    EXPECT_FALSE(FConfirmTypedYes("Delete?"));
}

DWORD stylePassword;
TEST_F(StockTest, LoginHidesThePasswordAndKeepsItOutOfTheHistory)
{
    char szUser[256] = "", szPassword[256] = "";
    Drive({
        [](DlgRunState* p) {
            // Read while the dialog is up, since the control is gone once the prompt returns.
            stylePassword = (DWORD)::GetWindowLongPtrW(HwndDlgItem(p, 13), GWL_STYLE);
            ::SetFocus(HwndDlgItem(p, 11));
            DlgSetItemText(p, 11, "alice");
            ::SetFocus(HwndDlgItem(p, 13));
            // Focus then goes back to field 11, so the password field has lost the focus with its
            // text in it before OK is pressed.
            DlgSetItemText(p, 13, "s3cret");
            ::SetFocus(HwndDlgItem(p, 11));
        },
        [](DlgRunState* p) { Press(p, dlgKeyOk); },
    });
    EXPECT_TRUE(FPromptLogin("Log in", "User name:", szUser, szPassword));
    EXPECT_STREQ(szUser, "alice");
    EXPECT_STREQ(szPassword, "s3cret");
    EXPECT_TRUE(stylePassword & ES_PASSWORD);
    // Finding the user name shows that the history was being filled; otherwise an empty one would
    // pass the password check.
    bool fName = false;
    for (int i = 0; i < CDlgHistory(); ++i) {
        char sz[256];
        GetDlgHistoryEntry(i, sz);
        EXPECT_STRNE(sz, "s3cret");
        fName |= !strcmp(sz, "alice");
    }
    EXPECT_TRUE(fName);
}

int cchShown;
TEST_F(StockTest, TextBoxLeavesALongTextWhole)
{
    std::string text;
    for (int i = 0; i < 100; ++i)
        text += "line " + std::to_string(i) + " of the text\r\n";
    text.resize(2000, 'x');
    std::vector<char> buf(text.begin(), text.end());
    buf.push_back(0);
    Drive({[](DlgRunState* p) { cchShown = ::GetWindowTextLengthW(HwndDlgItem(p, 11)); },
           [](DlgRunState* p) { Press(p, dlgKeyOk); }});
    EXPECT_EQ(ShowTextBox("Details", buf.data()), dlgKeyOk);
    // The caller's buffer must come back unchanged. The text is plain ASCII, so the control's
    // length in UTF-16 units equals the byte count.
    EXPECT_EQ(std::string(buf.data()), text);
    EXPECT_EQ(cchShown, 2000);
}

TEST_F(StockTest, ButtonAlertsTakeTheirTitleDefaultAndAnswer)
{
    ResumeAlerts();
    seenTitles.clear();
    Drive({[](DlgRunState* p) { NoteTitle(p); Press(p, 7); }});
    // The pressed key 7 differs from the default 4, so the result can only come from the button.
    EXPECT_EQ(AlertYesNoAll("Replace", "Replace a.c?", 4), 7);
    EXPECT_EQ(seenTitles, std::vector<std::string>{"Replace"});
    Drive({[](DlgRunState* p) { ::PostMessageW(p->hwnd, WM_CLOSE, 0, 0); }});
    EXPECT_EQ(AlertYesNoAll("Replace", "Replace b.c?", 3), 4);   // closing is No
    Drive({[](DlgRunState* p) { Press(p, 10); }});
    EXPECT_EQ(AlertTryAgain("Save", "Disk full.", 9), 10);
    SuppressAlerts();
    // While suppressed, the alerts return the default passed as the last argument, with no steps
    // needed.
    EXPECT_EQ(AlertYesNoAll("Replace", "unseen", 8), 8);
    EXPECT_EQ(AlertTryAgain("Save", "unseen", 9), 9);
}

} // namespace
