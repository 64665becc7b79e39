// dlgcomstock.cpp: the stock prompt dialogs (item tables run by the dialog engine).
#include "toolbox/dlgcom.h"
#include "toolbox/dlg.h"
#include "toolbox/dlgalert.h"
#include "toolbox/dlgutil.h"
#include "toolbox/filepath.h"
#include "toolbox/heap.h"
#include "toolbox/sound.h"
#include "toolbox/strings.h"
#include "toolbox/winuni.h"
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
// Runs the stock prompts by handing the dialog engine a constant item table and an array of
// values. The array has one entry for each text or edit item, in table order; buttons and fixed
// labels take none, so a table and its array must be changed together. OK reads the fields back
// into the caller's buffers, and the prompts that insist on an answer run again while it is empty.
// Two statics are shared: the strict-confirmation option and the default folder of the running
// path prompt.
bool fStrictConfirmations;

// Keys need to differ only within one table. keyPrompt and keyBrowse are both 10, so the path
// prompt, which has a Browse button, gives its text keyPrompt2 instead.
const int keyPrompt = 10, keyEdit = 11, keyPrompt2 = 12, keyEdit2 = 13, keyBrowse = 10, keyYesEdit = 20;
const int cbText = 256;

// Row first: row, column, rows, columns (above 99: hundredths).
const DlgItem rgitPrompt[] = {
    {0, 45, 1, 15, "OK", ditButton, difDefault | difEnds | difReadBack, dlgKeyOk, 0, 0},
    {2, 45, 1, 15, "Cancel", ditButton, difEnds, dlgKeyCancel, 0, 0},
    {0, 2, 2, 40, nullptr, ditValueText, 0, keyPrompt, 0, 0},
    {2, 2, 1, 40, nullptr, ditEdit, 0, keyEdit, 0, cbText},
    {0, 0, 0, 0, nullptr, ditEnd, 0, 0, 0, 0},
};
// The size follows the items' convention: 450 is 4.5 rows, while 62 is plain columns.
const DlgTable dtPrompt = {0, 0, 450, 62, szProductName, nullptr, dlgfRowFirst, 0, rgitPrompt};

int32_t PathPromptProc(DlgRunState* prs, int msg, int key, intptr_t, intptr_t);
// Browse lacks difEnds, so pressing it leaves the dialog open and the work falls to
// PathPromptProc.
const DlgItem rgitPathPrompt[] = {
    {0, 74, 1, 15, "OK", ditButton, difDefault | difEnds | difReadBack, dlgKeyOk, 0, 0},
    {2, 74, 1, 15, "Cancel", ditButton, difEnds, dlgKeyCancel, 0, 0},
    {0, 2, 2, 70, nullptr, ditValueText, 0, keyPrompt2, 0, 0},
    {2, 2, 1, 60, nullptr, ditEdit, 0, keyEdit, 0, cbText},
    {2, 63, 1, 10, "Browse...", ditButton, 0, keyBrowse, 0, 0},
    {0, 0, 0, 0, nullptr, ditEnd, 0, 0, 0, 0},
};
const DlgTable dtPathPrompt = {0, 0, 450, 90, szProductName, PathPromptProc, dlgfRowFirst, 0, rgitPathPrompt};

// difWantReturn lets Enter start a new line in the field instead of pressing the default button.
// The field's 1024 bytes are what FPromptText's callers must provide.
const DlgItem rgitTextPrompt[] = {
    {0, 65, 1, 15, "OK", ditButton, difDefault | difEnds | difReadBack, dlgKeyOk, 0, 0},
    {2, 65, 1, 15, "Cancel", ditButton, difEnds, dlgKeyCancel, 0, 0},
    {0, 2, 3, 60, nullptr, ditValueText, 0, keyPrompt, 0, 0},
    {3, 2, 10, 60, nullptr, ditEdit, difWantReturn, keyEdit, 0, 1024},
    {0, 0, 0, 0, nullptr, ditEnd, 0, 0, 0, 0},
};
const DlgTable dtTextPrompt = {0, 0, 14, 82, szProductName, nullptr, dlgfRowFirst, 0, rgitTextPrompt};

const DlgItem rgitTwoPrompts[] = {
    {0, 65, 1, 15, "OK", ditButton, difDefault | difEnds | difReadBack, dlgKeyOk, 0, 0},
    {2, 65, 1, 15, "Cancel", ditButton, difEnds, dlgKeyCancel, 0, 0},
    {0, 2, 2, 40, nullptr, ditValueText, 0, keyPrompt, 0, 0},
    {1, 2, 1, 60, nullptr, ditEdit, 0, keyEdit, 0, cbText},
    {3, 2, 2, 40, nullptr, ditValueText, 0, keyPrompt2, 0, 0},
    {4, 2, 1, 60, nullptr, ditEdit, 0, keyEdit2, 0, cbText},
    {0, 0, 0, 0, nullptr, ditEnd, 0, 0, 0, 0},
};
// 650 is 6.5 rows, which leaves room below the second field at row 4.
const DlgTable dtTwoPrompts = {0, 0, 650, 82, szProductName, nullptr, dlgfRowFirst, 0, rgitTwoPrompts};

// The second text item is filled with a fixed "Password:" by FPromptLogin; only the first comes
// from the caller.
const DlgItem rgitLogin[] = {
    {0, 45, 1, 15, "OK", ditButton, difDefault | difEnds | difReadBack, dlgKeyOk, 0, 0},
    {2, 45, 1, 15, "Cancel", ditButton, difEnds, dlgKeyCancel, 0, 0},
    {0, 2, 2, 40, nullptr, ditValueText, 0, keyPrompt, 0, 0},
    {1, 2, 1, 40, nullptr, ditEdit, 0, keyEdit, 0, cbText},
    {3, 2, 2, 40, nullptr, ditValueText, 0, keyPrompt2, 0, 0},
    {4, 2, 1, 40, nullptr, ditEdit, difPassword, keyEdit2, 0, cbText},
    {0, 0, 0, 0, nullptr, ditEnd, 0, 0, 0, 0},
};
const DlgTable dtLogin = {0, 0, 650, 62, szProductName, nullptr, dlgfRowFirst, 0, rgitLogin};

int32_t TypedYesProc(DlgRunState* prs, int msg, int key, intptr_t, intptr_t);
// Neither button is marked as default, because TypedYesProc moves the default as the user types.
// The label's text stands in the table, so only the prompt and the field take values.
const DlgItem rgitTypedYes[] = {
    {0, 65, 1, 15, "Yes", ditButton, difEnds | difReadBack, dlgKeyOk, 0, 0},
    {2, 65, 1, 15, "No", ditButton, difEnds, dlgKeyCancel, 0, 0},
    {0, 2, 5, 60, nullptr, ditValueText, 0, keyPrompt, 0, 0},
    {5, 2, 2, 60, "Confirm by typing 'yes' below:", ditLabel, 0, 0, 0, 0},
    {6, 2, 1, 10, nullptr, ditEdit, 0, keyYesEdit, 0, cbText},
    {0, 0, 0, 0, nullptr, ditEnd, 0, 0, 0, 0},
};
const DlgTable dtTypedYes = {0, 0, 8, 82, szProductName, TypedYesProc, dlgfRowFirst, 0, rgitTypedYes};

// The text box shows a text of any length; nothing is read back from its read-only field.
const DlgItem rgitTextBox[] = {
    {0, 63, 1, 15, "OK", ditButton, difDefault | difEnds, dlgKeyOk, 0, 0},
    {0, 2, 1, 60, nullptr, ditValueText, 0, keyPrompt, 0, 0},
    {2, 2, 13, 60, nullptr, ditEdit, difReadOnly, keyEdit, 0, cbText},
    {0, 0, 0, 0, nullptr, ditEnd, 0, 0, 0, 0},
};
const DlgTable dtTextBox = {0, 0, 16, 80, szProductName, nullptr, dlgfRowFirst, 0, rgitTextBox};

// The running path prompt's default folder (prompts do not nest in themselves).
const char* szPathDefaultFolder;

// The shared tables are const, so a title goes into a copy. The copy holds pointers only: the
// title must last until the dialog ends, and the items are still the shared ones. A null title
// keeps the product name.
DlgTable TableWithTitle(const DlgTable& dt, const char* szTitle)
{
    DlgTable t = dt;
    if (szTitle)
        t.title = szTitle;
    return t;
}

int32_t PathPromptProc(DlgRunState* prs, int msg, int key, intptr_t, intptr_t)
{
    if (msg != dlgmCommand || key != keyBrowse)
        return 1;
    char sz[256];
    // Reads what is in the field now; the caller's buffer is not updated until OK.
    DlgGetItemText(prs, keyEdit, sz);
    char szStart[256];
    // The closing backslash marks the whole text as a folder: "C:\tools" goes in as "C:\tools\",
    // since otherwise "tools" would pass for a file name. Anything typed that is not an existing
    // folder falls back to the default folder, or to the current one if that is null.
    if (FDirExists(sz))
        snprintf(szStart, sizeof szStart, "%s\\", sz);
    else
        snprintf(szStart, sizeof szStart, "%s\\", szPathDefaultFolder ? szPathDefaultFolder : ".");
    // szStart is both the starting folder and the result. On cancel the typed text stays
    // untouched.
    if (FChooseOpenFiles("Browse for File", nullptr, ".exe", szStart, nullptr, true, nullptr))
        DlgSetItemText(prs, keyEdit, szStart);
    return 1;
}

int32_t TypedYesProc(DlgRunState* prs, int msg, int, intptr_t, intptr_t)
{
    // Runs at the start and after each command, so Yes is enabled only while the field matches,
    // and Enter means No until then.
    if (msg == dlgmInit || msg == dlgmCommand) {
        bool fYes = FDlgItemTextEquals(prs, keyYesEdit, "yes");
        DlgEnableItem(prs, dlgKeyOk, fYes);
        DlgSetDefaultButton(prs, fYes ? dlgKeyOk : dlgKeyCancel);
    }
    return 1;
}

// Runs a one-field prompt until its answer is not empty; false when cancelled.
bool FRunUntilAnswered(const DlgTable* pdt, intptr_t* values, char* szAnswer, bool fAllowEmpty)
{
    // szAnswer must be the same buffer that values points to, as the test below looks at what OK
    // read back into it. Cancel is the only way out while an empty answer is not allowed.
    for (;;) {
        if (DlgRun(pdt, sizeof *pdt, values) != dlgKeyOk)
            return false;
        if (fAllowEmpty || szAnswer[0])
            return true;
    }
}
} // namespace

void SetStrictConfirmations(bool f) { fStrictConfirmations = f; }

bool FPromptString(const char* szTitle, const char* szPrompt, char* szBuf)
{
    DlgTable dt = TableWithTitle(dtPrompt, szTitle);
    // szBuf goes in as well as out: its text on entry is what the field first shows, so it must be
    // terminated.
    intptr_t values[] = {(intptr_t)(szPrompt ? szPrompt : ""), (intptr_t)szBuf};
    return FRunUntilAnswered(&dt, values, szBuf, false);
}

bool FPromptStringUntitled(const char* szPrompt, char* szBuf) { return FPromptString(nullptr, szPrompt, szBuf); }

// The text is not validated and the prompt is not repeated: atoi turns "12abc" into 12, and an
// empty or wordy answer into 0. Cancel leaves *pn alone.
bool FPromptNumber(const char* szPrompt, int* pn)
{
    char sz[cbText];
    snprintf(sz, sizeof sz, "%d", *pn);
    intptr_t values[] = {(intptr_t)(szPrompt ? szPrompt : ""), (intptr_t)sz};
    if (DlgRun(&dtPrompt, sizeof dtPrompt, values) != dlgKeyOk)
        return false;
    *pn = atoi(sz);
    return true;
}

bool FPromptPath(const char* szTitle, const char* szPrompt, char* szBuf, const char* szDefaultFolder)
{
    DlgTable dt = TableWithTitle(dtPathPrompt, szTitle);
    intptr_t values[] = {(intptr_t)(szPrompt ? szPrompt : ""), (intptr_t)szBuf};
    // The dialog procedure gets no argument for the folder, so it travels in a static. The earlier
    // value is put back whether the prompt was answered or cancelled, so no pointer to the
    // caller's string stays behind.
    const char* szOuter = szPathDefaultFolder;
    szPathDefaultFolder = szDefaultFolder;
    bool f = FRunUntilAnswered(&dt, values, szBuf, false);
    szPathDefaultFolder = szOuter;
    return f;
}

bool FPromptText(const char* szPrompt, char* szBuf, bool fAllowEmpty)
{
    intptr_t values[] = {(intptr_t)(szPrompt ? szPrompt : ""), (intptr_t)szBuf};
    // No title is taken, so the constant table is used directly without a copy.
    return FRunUntilAnswered(&dtTextPrompt, values, szBuf, fAllowEmpty);
}

bool FPromptTwoStrings(const char* szTitle, const char* szPrompt1, char* szBuf1, const char* szPrompt2, char* szBuf2)
{
    DlgTable dt = TableWithTitle(dtTwoPrompts, szTitle);
    intptr_t values[] = {(intptr_t)(szPrompt1 ? szPrompt1 : ""), (intptr_t)szBuf1,
                         (intptr_t)(szPrompt2 ? szPrompt2 : ""), (intptr_t)szBuf2};
    // Runs once only: empty answers are accepted here, and callers that need text must check both
    // buffers.
    return DlgRun(&dt, sizeof dt, values) == dlgKeyOk;
}

bool FPromptLogin(const char* szTitle, const char* szPrompt, char* szUser, char* szPassword)
{
    DlgTable dt = TableWithTitle(dtLogin, szTitle);
    intptr_t values[] = {(intptr_t)(szPrompt ? szPrompt : ""), (intptr_t)szUser, (intptr_t)"Password:",
                         (intptr_t)szPassword};
    // As with the two-string prompt, an empty user name or password still returns true.
    return DlgRun(&dt, sizeof dt, values) == dlgKeyOk;
}

bool FConfirmTypedYes(const char* szFormat, ...)
{
    char sz[256];
    va_list ap;
    va_start(ap, szFormat);
    // The message is formatted once, before the choice of dialog, so both forms show the same
    // text, limited to this 256-byte buffer.
    FormatAlert(sz, sizeof sz, szFormat, ap);
    va_end(ap);
    if (!fStrictConfirmations)
        return FAlertYesNoDefNo("%s", sz);
    BeepError();
    char szTyped[cbText] = "";
    intptr_t values[] = {(intptr_t)sz, (intptr_t)szTyped};
    if (DlgRun(&dtTypedYes, sizeof dtTypedYes, values) != dlgKeyOk)
        return false;
    // The text read back is tested again, so the answer rests on the typed word and not only on
    // the button having been enabled.
    return FEqualSzNoCase(szTyped, "yes");
}

int ShowTextBox(const char* szCaption, const char* szText)
{
    // The cast drops const, which is acceptable because this table's OK has no difReadBack and its
    // field is read-only.
    intptr_t values[] = {(intptr_t)(szCaption ? szCaption : ""), (intptr_t)(szText ? szText : "")};
    return DlgRun(&dtTextBox, sizeof dtTextBox, values);
}
