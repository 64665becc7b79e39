// dlgalert.cpp: message boxes.
#include "toolbox/dlgalert.h"
#include "toolbox/sound.h"
#include "toolbox/util.h"
#include "toolbox/winuni.h"
#include <windows.h>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {
volatile LONG cSuppress;
volatile LONG cSuppressedShown;
char szLastSuppressed[1024];
PfnAlertAnswer pfnAnswerForTest;

void NoteSuppressed(const char* sz)
{
    ::InterlockedIncrement(&cSuppressedShown);
    snprintf(szLastSuppressed, sizeof szLastSuppressed, "%s", sz);
}

// The box takes the focus away; it goes back to where it was if that window is still there.
int AlertBoxSz(const char* sz, UINT mb)
{
    HWND hwndFocus = ::GetFocus();
    int id = MessageBoxUtf8(::GetActiveWindow(), sz, "Corlith", mb);
    if (hwndFocus && ::IsWindow(hwndFocus))
        ::SetFocus(hwndFocus);
    return id;
}

void FormatAlert(char* sz, size_t cb, const char* szFormat, va_list ap)
{
    char szCut[cchFormatMax + 1];
    vsnprintf(sz, cb, CutLongFormat(szFormat ? szFormat : "", szCut), ap);
}
} // namespace

int AlertBox(const char* sz, int kind, int iDefault)
{
    if (pfnAnswerForTest)
        return pfnAnswerForTest(sz, kind, iDefault);
    UINT mb;
    switch (kind) {
    case kalertOkCancel: mb = MB_OKCANCEL | MB_ICONQUESTION; break;
    case kalertYesNo: mb = MB_YESNO | MB_ICONQUESTION; break;
    case kalertYesNoCancel: mb = MB_YESNOCANCEL | MB_ICONQUESTION; break;
    case kalertWarning: mb = MB_OK | MB_ICONWARNING; break;
    default: mb = MB_OK | MB_ICONINFORMATION; break;
    }
    if (iDefault == 1)
        mb |= MB_DEFBUTTON2;
    else if (iDefault == 2)
        mb |= MB_DEFBUTTON3;
    return AlertBoxSz(sz, mb);
}

void SetAlertAnswerForTest(PfnAlertAnswer pfn) { pfnAnswerForTest = pfn; }

bool FAlertYesNo(const char* szFormat, ...)
{
    if (FAlertsSuppressed())
        return true;
    char sz[512];
    va_list ap;
    va_start(ap, szFormat);
    FormatAlert(sz, sizeof sz, szFormat, ap);
    va_end(ap);
    return AlertBox(sz, kalertYesNo, 0) == IDYES;
}

const char* CutLongFormat(const char* szFormat, char (&szCopy)[cchFormatMax + 1])
{
    if (!szFormat || strnlen(szFormat, cchFormatMax) < (size_t)cchFormatMax)
        return szFormat;
    memcpy(szCopy, szFormat, cchFormatMax);
    szCopy[cchFormatMax] = 0;
    // An odd run of '%' at the cut would leave a half conversion.
    int cPct = 0;
    for (int i = cchFormatMax - 1; i >= 0 && szCopy[i] == '%'; --i)
        ++cPct;
    if (cPct & 1)
        szCopy[cchFormatMax - 1] = 0;
    return szCopy;
}

void SuppressAlerts() { ::InterlockedIncrement(&cSuppress); }
int ResumeAlerts() { return ::InterlockedDecrement(&cSuppress); }
bool FAlertsSuppressed() { return cSuppress > 0; }
int CAlertsSuppressedShown() { return cSuppressedShown; }
const char* SzLastSuppressedAlert() { return szLastSuppressed; }

int AlertWarning(const char* szFormat, ...)
{
    char szCut[cchFormatMax + 1];
    char sz[1024];
    va_list ap;
    va_start(ap, szFormat);
    vsnprintf(sz, sizeof sz, CutLongFormat(szFormat ? szFormat : "", szCut), ap);
    va_end(ap);
    if (FAlertsSuppressed() || FInBackgroundWork()) {
        NoteSuppressed(sz);
        return 0;
    }
    AlertBox(sz, kalertWarning, 0);
    return 0;
}

bool fTypedConfirmation = false;

bool FConfirmTypedYes(const char* szFormat, ...)
{
    if (FAlertsSuppressed())
        return false;
    char sz[512];
    va_list ap;
    va_start(ap, szFormat);
    FormatAlert(sz, sizeof sz, szFormat, ap);
    va_end(ap);
    if (fTypedConfirmation)
        BeepError();
    return AlertBox(sz, kalertYesNo, 1) == IDYES;
}
