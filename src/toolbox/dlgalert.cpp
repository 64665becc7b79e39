// dlgalert.cpp: message boxes.
#include "toolbox/dlgalert.h"
#include "toolbox/sound.h"
#include "toolbox/dlg.h"
#include "toolbox/dlgutil.h"
#include "toolbox/erc.h"
#include "toolbox/shellsvc.h"
#include "toolbox/util.h"
#include "toolbox/winuni.h"
#include <windows.h>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {
// Nesting count raised by SuppressAlerts and lowered by ResumeAlerts. Alerts count as suppressed
// while it is above zero, so every raise needs exactly one matching lowering.
volatile LONG cSuppress;
volatile LONG cSuppressedShown;
char szLastSuppressed[1024];
PfnAlertAnswer pfnAnswerForTest;
char szLastTitle[256];

// Also called for notices withheld in background work, so the count covers both cases. Only the
// newest text is kept, cut to 1023 bytes.
void NoteSuppressed(const char* sz)
{
    ::InterlockedIncrement(&cSuppressedShown);
    snprintf(szLastSuppressed, sizeof szLastSuppressed, "%s", sz);
}


// sz must be a real array, since sizeof on a pointer would give the pointer's size. It has to
// expand inside the variadic function itself, because va_start needs that function's last named
// parameter.
#define FORMAT_ALERT(sz, szFormat)                \
    do {                                          \
        va_list ap;                               \
        va_start(ap, szFormat);                   \
        FormatAlert(sz, sizeof sz, szFormat, ap); \
        va_end(ap);                               \
    } while (0)

// A notice: recorded instead of shown while suppressed (0) or in background work (1).
int Notice(const char* sz, int kind)
{
    // Tested before background work, so the result is 0 when both hold.
    if (FAlertsSuppressed()) {
        NoteSuppressed(sz);
        return 0;
    }
    if (FInBackgroundWork()) {
        NoteSuppressed(sz);
        return 1;
    }
    AlertBox(sz, kind, 0);
    return 0;
}

// sz was cut to cb bytes: drops a last character left incomplete. Only a real lead byte at most
// three bytes back counts, so a run of stray continuation bytes is not cut away whole.
void DropPartialCharacter(char* sz, size_t cb)
{
    // Steps back over at most three continuation bytes to reach a possible lead. With cb 5 and
    // "abc" followed by E2 82, i goes from 5 to 4 and the lead is E2 at index 3. It needs 3 bytes,
    // 3 + 3 exceeds 5, and the text is ended at index 3.
    size_t i = cb;
    while (i > 0 && cb - i < 3 && ((unsigned char)sz[i - 1] & 0xC0) == 0x80)
        --i;
    if (i == 0)
        return;
    unsigned char lead = (unsigned char)sz[i - 1];
    // ASCII, or still a continuation byte after three steps: there is no cut character to remove.
    if (lead < 0xC0)
        return;
    size_t cbChar = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    // A character that ends exactly at cb is complete and stays, such as C3 A9 in the last two
    // bytes.
    if (i - 1 + cbChar > cb)
        sz[i - 1] = 0;
}

// Cuts sz to at most cbMax bytes without splitting a UTF-8 sequence.
void CutUtf8(char* sz, size_t cbMax)
{
    if (strlen(sz) <= cbMax)
        return;
    sz[cbMax] = 0;
    DropPartialCharacter(sz, cbMax);
}
} // namespace

void FormatAlert(char* sz, size_t cb, const char* szFormat, va_list ap)
{
    // Without room for a terminator nothing may be written, and cb - 1 below would wrap around.
    if (cb == 0)
        return;
    // CutLongFormat may return a pointer into this buffer, so it has to live until vsnprintf is
    // done.
    char szCut[cchFormatMax + 1];
    // vsnprintf returns the length the full text would have had, so a result of cb or more means
    // it was cut.
    int cch = vsnprintf(sz, cb, CutLongFormat(szFormat ? szFormat : "", szCut), ap);
    // A long argument is cut at the buffer's end: not in the middle of a character.
    if (cch >= (int)cb)
        DropPartialCharacter(sz, cb - 1);
    else if (cch < 0)
        sz[0] = 0;
}

int AlertBox(const char* sz, int kind, int iDefault) { return AlertBoxTitled(sz, "Corlith", kind, iDefault); }

const char* SzLastAlertTitle() { return szLastTitle; }

int AlertBoxTitled(const char* sz, const char* szTitle, int kind, int iDefault)
{
    // Recorded before the test hook runs, so a test can read the caption too. The box is given
    // this copy, which limits captions to 255 bytes.
    snprintf(szLastTitle, sizeof szLastTitle, "%s", szTitle ? szTitle : "");
    // With a hook set no window appears, and neither the modal state nor the focus is touched.
    if (pfnAnswerForTest)
        return pfnAnswerForTest(sz, kind, iDefault);
    UINT mb;
    switch (kind) {
    case kalertWarnOkCancel: mb = MB_OKCANCEL | MB_ICONWARNING; break;
    case kalertWarnYesNoCancel: mb = MB_YESNOCANCEL | MB_ICONWARNING; break;
    case kalertOkCancel: mb = MB_OKCANCEL | MB_ICONQUESTION; break;
    case kalertYesNo: mb = MB_YESNO | MB_ICONQUESTION; break;
    case kalertYesNoCancel: mb = MB_YESNOCANCEL | MB_ICONQUESTION; break;
    case kalertWarning: mb = MB_OK | MB_ICONWARNING; break;
    // Takes kalertOk and any unknown kind.
    default: mb = MB_OK | MB_ICONINFORMATION; break;
    }
    // Any other index leaves the first button as the default.
    if (iDefault == 1)
        mb |= MB_DEFBUTTON2;
    else if (iDefault == 2)
        mb |= MB_DEFBUTTON3;
    HWND hwndOwner = HwndDlgOwner();
    // Has to be read before the box opens and takes the focus.
    HWND hwndFocus = ::GetFocus();
    EnterModalState();
    int id = MessageBoxUtf8(hwndOwner, sz, szLastTitle, mb);
    LeaveModalState();
    // The box takes the focus away; it goes back to where it was if that window is still there.
    if (hwndFocus && ::IsWindow(hwndFocus))
        ::SetFocus(hwndFocus);
    return id;
}

void SetAlertAnswerForTest(PfnAlertAnswer pfn) { pfnAnswerForTest = pfn; }

bool FAlertOkCancel(const char* szFormat, ...)
{
    // Returns before formatting, so the arguments are not read at all.
    if (FAlertsSuppressed())
        return true;
    char sz[512];
    FORMAT_ALERT(sz, szFormat);
    return AlertBox(sz, kalertOkCancel, 0) == IDOK;
}

bool FAlertOkCancelDefCancel(const char* szFormat, ...)
{
    if (FAlertsSuppressed())
        return false;
    char sz[512];
    FORMAT_ALERT(sz, szFormat);
    // Index 1 makes Cancel the default button, in line with the false returned while suppressed.
    return AlertBox(sz, kalertOkCancel, 1) == IDOK;
}

bool FAlertYesNo(const char* szFormat, ...)
{
    if (FAlertsSuppressed())
        return true;
    char sz[512];
    FORMAT_ALERT(sz, szFormat);
    return AlertBox(sz, kalertYesNo, 0) == IDYES;
}

bool FAlertYesNoDefNo(const char* szFormat, ...)
{
    if (FAlertsSuppressed())
        return false;
    char sz[512];
    FORMAT_ALERT(sz, szFormat);
    return AlertBox(sz, kalertYesNo, 1) == IDYES;
}

bool FAlertOkCancelText(const char* szText)
{
    if (FAlertsSuppressed() || FInBackgroundWork())
        return true;
    // The text is passed on without a local buffer, so the 511-byte limit of the formatted
    // questions does not apply and percent signs stay literal.
    return AlertBox(szText ? szText : "", kalertOkCancel, 0) == IDOK;
}

int AlertYesNoCancel(const char* szFormat, ...)
{
    char sz[512];
    FORMAT_ALERT(sz, szFormat);
    // Yes and No are mapped to 3 and 4, the same values the Yes and No buttons of rgitYesNoAll
    // carry.
    switch (AlertBox(sz, kalertYesNoCancel, 0)) {
    case IDYES: return 3;
    case IDNO: return 4;
    default: return 2;
    }
}

int AlertWarning(const char* szFormat, ...)
{
    char sz[1024];
    FORMAT_ALERT(sz, szFormat);
    return Notice(sz, kalertWarning);
}

int AlertInfo(const char* szFormat, ...)
{
    char sz[1024];
    FORMAT_ALERT(sz, szFormat);
    return Notice(sz, kalertOk);
}

void AlertWarningWithError(const char* szFormat, ...)
{
    // Holds both full texts, the two line breaks and the terminator (1023 + 2 + 1023 + 1 = 2049),
    // so joining cuts nothing and the only cut of the joined text is the one by CutUtf8.
    char sz[1024 + 2 + 1024];
    char szMsg[1024];
    FORMAT_ALERT(szMsg, szFormat);
    char szErr[1024];
    if (FGetErcText(szErr, sizeof szErr))
        snprintf(sz, sizeof sz, "%s\n\n%s", szMsg, szErr);
    else
        snprintf(sz, sizeof sz, "%s", szMsg);
    // 1023 bytes plus the terminator also just fill szLastSuppressed, so the record keeps the
    // whole text.
    CutUtf8(sz, 1023);
    Notice(sz, kalertWarning);
}

namespace {
const int keyMessage = 11;
// These reach the callers of AlertYesNoAll and AlertTryAgain as results, so changing a number
// changes what they must test for.
const int keyYesAll = 7, keyNoAll = 8, keyTryAgain = 9, keyContinue = 10;
const DlgItem rgitYesNoAll[] = {
    {0, 2, 6, 60, nullptr, ditValueText, 0, keyMessage, 0, 0},
    {6, 2, 1, 15, "&Yes", ditButton, difDefault | difEnds, 3, 0, 0},
    {6, 19, 1, 15, "&No", ditButton, difEnds, 4, 0, 0},
    {6, 36, 1, 15, "Yes to &All", ditButton, difEnds, keyYesAll, 0, 0},
    {6, 53, 1, 15, "N&o to All", ditButton, difEnds, keyNoAll, 0, 0},
    {0, 0, 0, 0, nullptr, ditEnd, 0, 0, 0, 0},
};
// difDefault here and in the table above only matters when the caller passes 0 as default key;
// otherwise ButtonAlertProc sets the default at init.
const DlgItem rgitTryAgain[] = {
    {0, 2, 4, 69, nullptr, ditValueText, 0, keyMessage, 0, 0},
    {4, 2, 1, 15, "Cancel", ditButton, difEnds, dlgKeyCancel, 0, 0},
    {4, 19, 1, 15, "&Try Again", ditButton, difDefault | difEnds, keyTryAgain, 0, 0},
    {4, 36, 1, 15, "C&ontinue", ditButton, difEnds, keyContinue, 0, 0},
    {0, 0, 0, 0, nullptr, ditEnd, 0, 0, 0, 0},
};

// The title and default button of the item-table alert being shown.
const char* szButtonAlertTitle;
int keyButtonAlertDefault;

int32_t ButtonAlertProc(DlgRunState* prs, int msg, int, intptr_t, intptr_t)
{
    if (msg == dlgmInit) {
        // A null title leaves the table's "Corlith" in place.
        if (szButtonAlertTitle)
            DlgSetTitle(prs, szButtonAlertTitle);
        if (keyButtonAlertDefault)
            DlgSetDefaultButton(prs, keyButtonAlertDefault);
    }
    return 1;
}

// Runs one of the button alerts; while alerts are suppressed the default key answers unseen.
int RunButtonAlert(const DlgItem* rgit, int cy, const char* szTitle, const char* szMessage, int keyDefault)
{
    if (FAlertsSuppressed())
        return keyDefault;
    DlgTable dt = {0, 0, cy, 71, "Corlith", ButtonAlertProc, dlgfRowFirst, 0, rgit};
    intptr_t values[] = {(intptr_t)(szMessage ? szMessage : "")};
    // ButtonAlertProc reads its title and default key from these globals. Saving and restoring
    // them lets another button alert run inside DlgRun without disturbing the outer one's values.
    const char* szTitleOuter = szButtonAlertTitle;
    int keyOuter = keyButtonAlertDefault;
    szButtonAlertTitle = szTitle;
    keyButtonAlertDefault = keyDefault;
    int r = DlgRun(&dt, sizeof dt, values);
    szButtonAlertTitle = szTitleOuter;
    keyButtonAlertDefault = keyOuter;
    return r;
}
} // namespace

int AlertYesNoAll(const char* szTitle, const char* szMessage, int keyDefault)
{
    int r = RunButtonAlert(rgitYesNoAll, 8, szTitle, szMessage, keyDefault);
    return r == 3 || r == keyYesAll || r == keyNoAll ? r : 4;   // closing counts as No
}

int AlertTryAgain(const char* szTitle, const char* szMessage, int keyDefault)
{
    int r = RunButtonAlert(rgitTryAgain, 6, szTitle, szMessage, keyDefault);
    // Whatever is not one of the two other buttons counts as Cancel, including an unknown default
    // key returned while suppressed.
    return r == keyTryAgain || r == keyContinue ? r : dlgKeyCancel;
}

const char* CutLongFormat(const char* szFormat, char (&szCopy)[cchFormatMax + 1])
{
    // 461 characters or fewer come back as the caller's own pointer, while 462 or more go through
    // the copy. strnlen stops at the limit, so a very long format is not scanned to its end.
    if (!szFormat || strnlen(szFormat, cchFormatMax) < (size_t)cchFormatMax)
        return szFormat;
    memcpy(szCopy, szFormat, cchFormatMax);
    szCopy[cchFormatMax] = 0;
    // A conversion cut in its middle ("%", "%-5", "%l") would read a half specification: it goes.
    for (int i = 0; szCopy[i]; ++i) {
        if (szCopy[i] != '%')
            continue;
        // Both signs of "%%" are skipped together, or the second would be taken for the start of a
        // conversion. If the cut falls between them, the lone "%" is dropped below.
        if (szCopy[i + 1] == '%') {
            ++i;
            continue;
        }
        int j = i + 1;
        // The terminator is tested first because strchr also finds the terminating zero of its
        // list, and the scan would run past the copy's end. For "%-5d" it stops at "d"; for a
        // trailing "%-5" it reaches the end and the text is ended at the "%".
        while (szCopy[j] && strchr("-+ #0123456789.*hlLqjztI", szCopy[j]))
            ++j;
        if (!szCopy[j]) {
            szCopy[i] = 0;
            break;
        }
        // Continues after the conversion letter.
        i = j;
    }
    return szCopy;
}

void SuppressAlerts() { ::InterlockedIncrement(&cSuppress); }
// Uses the value returned by the decrement itself, so the count reported is the one this call
// produced.
int ResumeAlerts() { return ::InterlockedDecrement(&cSuppress); }
bool FAlertsSuppressed() { return cSuppress > 0; }
int CAlertsSuppressedShown() { return cSuppressedShown; }
const char* SzLastSuppressedAlert() { return szLastSuppressed; }
