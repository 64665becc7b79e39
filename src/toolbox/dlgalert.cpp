// dlgalert.cpp: message boxes.
#include "toolbox/dlgalert.h"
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
} // namespace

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
    AlertBoxSz(sz, MB_OK | MB_ICONWARNING);
    return 0;
}
