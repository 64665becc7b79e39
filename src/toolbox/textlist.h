// textlist.h: the reusable "Text List" dialog for viewing and editing a list of strings in place
// (add, delete, rename, check, reorder, import and export rows), described by a TextListDesc;
// Cancel puts the list back as it was. UI thread only.
#pragma once
#include "toolbox/dlg.h"
#include "toolbox/stl.h"
#include <cstdint>

struct Plex;
struct TextListDesc;

// (descriptor, dialog, event, key, p1, p2, result out): non-zero when the caller handled the
// event, with *presult the dialog procedure's answer. Event 2 with key 50 follows each button
// update.
typedef int32_t (*PfnTextListCallback)(TextListDesc* pdesc, DlgRunState* prs, int event, int key, intptr_t p1,
                                       intptr_t p2, int32_t* presult);

// Flags.
const uint32_t txlModified = 0x1, txlProperties = 0x2, txlEdit = 0x4, txlCheckBoxes = 0x8, txlTriState = 0x10,
               txlAdd = 0x20, txlDelete = 0x40, txlAllNone = 0x80, txlHelp = 0x100, txlMultiSelect = 0x200,
               txlCancel = 0x400, txlHeader = 0x800, txlCustom = 0x1000, txlCustomEnds = 0x2000,
               txlDoubleClickOk = 0x4000, txlProgress = 0x8000, txlMoveUpDown = 0x10000, txlDescription = 0x20000,
               txlImportExport = 0x80000;

// Item keys of the dialog.
enum : int {
    txkOk = 1, txkCancel = 2, txkHelp = 6, txkAdd = 20, txkDelete = 21, txkLabel = 22, txkList = 23, txkAll = 24,
    txkNone = 25, txkProperties = 26, txkCustom = 27, txkMoveUp = 28, txkMoveDown = 29, txkDescription = 30,
    txkImport = 32, txkExport = 33, txkEdit = 34, txkButtonsUpdated = 50,
};

struct TextListDesc {
    uint32_t flags;
    const char* szTitle;
    const char* szItemName;      // the label is "%s:", the add prompt "New %s:"
    const char* szHelpTopic;     // or null
    const char* szCustom;        // the custom button's text
    Stl* stl;                    // the list edited: text and value (the check state) per row
    int32_t keyEnd;              // the button that ended the last run
    PfnTextListCallback pfn;
    int32_t selection;           // row selected at start and after OK; -1 none
    int32_t cColumns;            // below 2: one column
    int32_t dxFirstColumn;       // 0: all columns equal
    Stl* stlColumnTitles;        // or null
    const char* szDescription;
    int32_t posKey;
    const char* szOk;            // replacement texts, or null
    const char* szProperties;
    const char* szAdd;
    struct _IMAGELIST* himl;     // the rows' icons (the caller keeps the list), or null
    int32_t (*pfnRowImage)(int32_t row);   // a row's image in himl, -1 none
};

void TextListInit(TextListDesc* pdesc);   // cleared, flags 0x560, selection -1
// 1 after OK (or Continue), 0 after Cancel (or Close, or when the list could not be copied).
int FTextListEdit(TextListDesc* pdesc);
// The chosen rows (checked rows in check-box mode, else the selected ones): a new Plex of 32-bit
// rows, or null when memory runs out.
Plex* HplTextListChosen(TextListDesc* pdesc, DlgRunState* prs);
int  ITextListFirstChosen(TextListDesc* pdesc, DlgRunState* prs);   // -1 for none
bool FTextListHasChoice(TextListDesc* pdesc, DlgRunState* prs);
// The descriptor takes stl (its old list is freed); a running dialog's list is refilled with the
// descriptor's selection.
void TextListSetList(TextListDesc* pdesc, DlgRunState* prs, Stl* stl);
void TextListRefill(DlgRunState* prs, int row);
void TextListUpdateButtons(TextListDesc* pdesc, DlgRunState* prs);
