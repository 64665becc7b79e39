// printman.cpp: the printer DC of the default printer.
#include "toolbox/printman.h"
#include <cwchar>

namespace {
HDC hdcPrinter;
bool fPrinterLooked;   // a missing printer is not looked for again until FreePrinterDc
} // namespace

// The profile value reads "name,driver,port"; the DC needs only the name and driver.
HDC HdcPrinterEnsure()
{
    if (hdcPrinter || fPrinterLooked)
        return hdcPrinter;
    fPrinterLooked = true;
    wchar_t wsz[512];
    if (::GetProfileStringW(L"windows", L"device", L"", wsz, 512) == 0 || !wsz[0])
        return nullptr;
    wchar_t* pwchComma = wcschr(wsz, L',');
    if (!pwchComma)
        return nullptr;
    *pwchComma = 0;
    wchar_t* pwszDriver = pwchComma + 1;
    wchar_t* pwchPort = wcschr(pwszDriver, L',');
    if (pwchPort)
        *pwchPort = 0;
    hdcPrinter = ::CreateDCW(pwszDriver, wsz, nullptr, nullptr);
    return hdcPrinter;
}

HDC HdcPrinter() { return hdcPrinter; }

void FreePrinterDc()
{
    if (hdcPrinter)
        ::DeleteDC(hdcPrinter);
    hdcPrinter = nullptr;
    fPrinterLooked = false;
}
