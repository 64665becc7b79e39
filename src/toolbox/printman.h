// printman.h: the print manager's printer device context. UI thread only.
#pragma once
#include <windows.h>

// The default printer's DC (from the "device" value of the system profile), made on first need
// and kept; null when there is no printer.
HDC  HdcPrinterEnsure();
HDC  HdcPrinter();          // the DC made so far, or null
void FreePrinterDc();
