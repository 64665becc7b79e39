// dlg.h: the dialog engine. A dialog is a DlgTable: a constant header and items ended by an
// item of type 100, with positions in character units. The engine copies the table into a
// DlgRunState, chooses access keys and builds an in-memory dialog template. UI thread only.
//
// Units: a coordinate 0..99 counts whole columns or rows; above 99 (compared unsigned) it counts
// hundredths. A column is 4 dialog units, a row 11. Coordinates are stored row first
// (y, x, cy, cx) unless the table's flags say column first (dlgfColumnFirst without dlgfRowFirst).
// Item controls have the identifiers 1000 + item index; keys 1, 2 and 6 are OK, Cancel and Help.
// The table is never stored: title, procedure, items and texts are full pointers.
#pragma once
#include <windows.h>
#include <cstdint>
#include <vector>

struct DlgRunState;

// The table's dialog procedure: (run state, message, item key, p1, p2).
typedef int32_t (*DlgProc)(DlgRunState* prs, int msg, int key, intptr_t p1, intptr_t p2);

// Dialog flags.
const uint32_t dlgfCaption = 0x1;        // a caption even without a title
const uint32_t dlgfRowFirst = 0x2;       // coordinates row first (the default)
const uint32_t dlgfKeepPos = 0x4;        // x and y as stored, no placement
const uint32_t dlgfBelowCurrent = 0x8;   // just below the current dialog
const uint32_t dlgfDisableMain = 0x10;   // modeless pumping disables the main window
const uint32_t dlgfColumnFirst = 0x20;   // coordinates column first
const uint32_t dlgfHidden = 0x40;        // starts hidden until DlgShow
const uint32_t dlgfSizing = 0x100;       // sizing border; the remembered size is restored too

// Item types.
enum DlgItemType : int32_t {
    ditNone = 0, ditEdit = 1, ditLabel = 2, ditButton = 3, ditCheck = 4, ditRadioGroup = 5, ditRadio = 6,
    ditList = 7, ditGroupBox = 8, ditUser = 9, ditIcon = 10, ditSeparator = 11, ditVSeparator = 12,
    ditBox = 13, ditValueText = 14, ditChoice = 15, ditCombo = 16, ditLink = 17, ditTabs = 18, ditEnd = 100,
};

// Item flags (their meaning depends on the type).
const uint32_t difDefault = 0x1;          // button: the default button
const uint32_t difEnds = 0x2;             // button: ends the dialog with its key
const uint32_t difReadBack = 0x4;         // button: read values before ending; value text: read back
const uint32_t difCentre = 0x8;           // label, value text: centred; list: double click = default
const uint32_t difExtentHeight = 0x10;
const uint32_t difKeepHeight = 0x20;      // button: no enlargement
const uint32_t difSigned = 0x100;         // edit: signed number
const uint32_t difUnsigned = 0x200;       // edit: unsigned number
const uint32_t difSetByProgram = 0x400;   // edit, combos; list: multiple selection
const uint32_t difSorted = 0x800;
const uint32_t difBold = 0x1000;
const uint32_t difDisabled = 0x8000;
const uint32_t difRight = 0x10000;
const uint32_t difPlainEdit = 0x20000;
const uint32_t difPassword = 0x40000;
const uint32_t difWantReturn = 0x80000;
const uint32_t difMono = 0x100000;
const uint32_t difReadOnly = 0x80000000;

const int idDlgItemFirst = 1000;   // control identifier of item 0
const int dlgKeyOk = 1, dlgKeyCancel = 2, dlgKeyHelp = 6;

struct DlgItem {
    int32_t y, x, cy, cx;   // row first; column first keeps x, y, cx, cy in these slots
    const char* text;       // UTF-8 text of the control, or null
    int32_t type;           // DlgItemType
    uint32_t flags;         // dif* flags
    int32_t key;            // how the procedure and callers name the item
    int32_t value;          // current value; numeric edits: the lower bound
    int32_t extra;          // text buffer size; upper bound; radio group: last button; radio: group
};

struct DlgTable {
    int32_t y, x, cy, cx;   // the dialog's position and size, same order as the items'
    const char* title;      // UTF-8, or null
    DlgProc proc;           // or null
    uint32_t flags;         // dlgf* flags
    int32_t posKey;         // key of the remembered position; 0 for none
    const DlgItem* items;   // ended by an item of type ditEnd
};

// The running copy of a table.
struct DlgRunState {
    HWND hwnd = nullptr;
    HGLOBAL hTemplate = nullptr;     // movable block holding the template
    DLGTEMPLATE* pTemplate = nullptr;   // hTemplate locked
    int cItems = 0;                  // items before the end item
    int iDefault = -1;               // default push button, -1 for none
    intptr_t* values = nullptr;      // the caller's value array
    uint32_t state = 0;
    void* user = nullptr;            // the procedure's own pointer
    void* sheet = nullptr;           // the property sheet of a page
    std::vector<uint8_t> accessKeys;   // per item: offset of its access key in its text, 255 none
    bool fEndRequested = false;
    int endResult = 0;
    DlgTable header = {};
    std::vector<DlgItem> items;      // copied, ended by ditEnd

    DlgRunState() = default;
    DlgRunState(const DlgRunState&) = delete;
    DlgRunState& operator=(const DlgRunState&) = delete;
    ~DlgRunState();
};

// A run state copied from pdt with the caller's values; null when the table is null.
DlgRunState* PrsNewFromTable(const DlgTable* pdt, intptr_t* values);

// Chooses the access keys of the run state's items (prs->accessKeys).
void DlgAssignAccessKeys(DlgRunState* prs);
// Builds the template of the run state (access keys included); false when memory runs out.
// fChild makes a property-sheet page.
bool DlgBuildTemplate(DlgRunState* prs, bool fChild);
// Bytes of the template built last for prs (0 before).
size_t CbDlgTemplate(const DlgRunState* prs);

// The dialog font: the system message font and its bold variant; face and points for templates.
bool DlgInit(HINSTANCE hinst);
void DlgFreeFont();
HFONT HfontDlg();
HFONT HfontDlgBold();
// Test seam: the face and point size the templates name (null face: the measured font again).
void SetDlgTemplateFontForTest(const wchar_t* wszFace, int points);

// Named system icons: "application", "question", "warning", "error", "information"; else null.
HICON DlgIconFromName(const char* sz);
// True when sz is null, empty or only spaces and tabs.
bool FBlankSz(const char* sz);
// Copies sz into szOut (cbOut bytes) with each "&" doubled, cut whole at the buffer's end.
void DlgDoubleAmpersands(const char* sz, char* szOut, int cbOut);
