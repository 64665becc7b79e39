// dlgalert.cpp: message boxes.
#include "toolbox/dlgalert.h"
#include "toolbox/util.h"
#include <windows.h>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

namespace {
volatile LONG cSuppress;
volatile LONG cSuppressedShown;
char szLastSuppressed[1024];
const wchar_t wszCaption[] = L"Corlith";

void NoteSuppressed(const char* sz)
{
    ::InterlockedIncrement(&cSuppressedShown);
    snprintf(szLastSuppressed, sizeof szLastSuppressed, "%s", sz);
}

int AlertBoxSz(const char* sz, UINT mb)
{
    int cwch = ::MultiByteToWideChar(CP_UTF8, 0, sz, -1, nullptr, 0);
    if (cwch <= 0)
        return 0;
    auto* wsz = new (std::nothrow) wchar_t[cwch];
    if (!wsz)
        return 0;
    ::MultiByteToWideChar(CP_UTF8, 0, sz, -1, wsz, cwch);
    HWND hwndFocus = ::GetFocus();
    int id = ::MessageBoxW(::GetActiveWindow(), wsz, wszCaption, mb);
    if (hwndFocus && ::IsWindow(hwndFocus))
        ::SetFocus(hwndFocus);
    delete[] wsz;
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
