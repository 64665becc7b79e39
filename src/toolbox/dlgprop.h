// dlgprop.h: several dialog tables shown as the pages of one system property sheet, run modally,
// with the page last shown remembered. The records hold pointers and live in memory only.
// UI thread only.
#pragma once
#include <windows.h>
#include <cstdint>
#include "toolbox/dlg.h"

const int cPropPagesMax = 30;

struct PropSheetPage;
// The page procedure: (page, message, 0, 0). Messages: 2 prepare (false fails the whole sheet),
// 1 the system creates the page (true lets it), 7 the page is released, 4 the sheet was cancelled,
// 5 the sheet was accepted (true accepts, false keeps the sheet open).
typedef int (*PfnPageProc)(PropSheetPage* ppg, int msg, intptr_t p1, intptr_t p2);
const int pgmCreate = 1, pgmPrepare = 2, pgmCancel = 4, pgmAccept = 5, pgmRelease = 7;

struct PropSheetPage {
    PfnPageProc pfn;        // the page procedure, or null (every message answered true)
    int32_t cbTable;        // byte size of the page's table
    const DlgTable* table;  // the page's dialog table
    intptr_t* values;       // the page's value array
    void* reserved;
    const char* title;      // UTF-8 tab title
    DlgRunState* prs;       // set by the sheet: the page's run state
    int32_t sheetKey;       // set by the sheet: its position key
    HWND hwndSheet;         // set by the sheet after creation
    wchar_t* wszTitle;      // set and freed by the sheet
};

struct PropSheet {
    uint32_t flags;         // bit 0: an Apply Now button
    int32_t count;          // pages (at most 30)
    PropSheetPage pages[cPropPagesMax];
    int32_t startPage;      // index of the page shown first
    const char* caption;    // UTF-8; the product name after PropSheetInit
    int32_t posKey;         // key of the sheet's remembered position
    int32_t lastPage;       // set on return: the page that was current, else the start page
};
const uint32_t psfApplyNow = 0x1;

// Clears the record and sets the caption to the product name.
void PropSheetInit(PropSheet* psh);
// Runs the sheet modally: 1 when accepted, 2 when cancelled or when it cannot be made (a page
// refusing to prepare, more than 30 or no pages). Stores the last page.
int  DlgRunPropSheet(PropSheet* psh);
// Asks the current page's sheet to press OK (key 1) or Cancel (any other key).
void DlgPressSheetButton(int key);
// The window of the sheet running now, or null.
HWND HwndCurrentSheet();
