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

typedef int Fn;   // open file number (file.h)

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

// Messages of the dialog procedure (besides the list requests). dlgmRowIcon: a row's image in
// the list's image list (p1 the request, p2 the row), -1 none.
enum DlgMessage : int {
    dlgmInit = 0, dlgmClose = 1, dlgmCommand = 2, dlgmDoubleClick = 4, dlgmActivate = 5, dlgmPageLeave = 6,
    dlgmKillFocus = 7, dlgmSize = 8, dlgmRowText = 11, dlgmRowCount = 12, dlgmRowIcon = 18, dlgmUserPaint = 22,
    dlgmUserKey = 24,
    dlgmUserSetValue = 25, dlgmUserGetValue = 26, dlgmUserSize = 27, dlgmUserFocus = 28, dlgmIdle = 100,
    dlgmWindowMessage = 255,
};

// The record message 255 points to; set *pfHandled to make the window procedure return wParam.
struct DlgWindowMsg {
    HWND hwnd;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};

// DlgRunState::state bits.
const uint32_t dlgsEndByDestroy = 0x1;   // ended by destroying the window (every run here)
const uint32_t dlgsDepthMask = 0x3C;     // depth of dialog-procedure calls in progress, 0..15
const uint32_t dlgsDepthOne = 0x4;
const uint32_t dlgsHelpHandled = 0x40;
const uint32_t dlgsBound = 0x80;         // the window procedure is the engine's
const uint32_t dlgsFreeLater = 0x100;    // the window went while a call was in progress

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
    int* pResult = nullptr;          // where a modal run wants the result
    bool* pfGone = nullptr;          // set when the window goes during creation
    int cCalls = 0;                  // procedure calls and engine handlers in progress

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
HINSTANCE HinstDlg();   // the instance given to DlgInit (the program's when none)
void DlgFreeFont();
HFONT HfontDlg();
HFONT HfontDlgBold();
HFONT HfontDlgTabs();   // made from the dialog font's description (property-sheet tabs); null before DlgInit
// The dialog font's metrics, measured by DlgInit (or on first use): average character width and
// line height (height plus external leading).
int DxDlgAveChar();
int DyDlgLine();
// Of any font: average width less overhang, height, internal leading, height less internal
// leading, overhang. False (all 0) when the font cannot be measured.
struct DlgFontMetrics {
    int dxAve, dyHeight, dyInternalLeading, dyNoLeading, dxOverhang;
};
bool DlgMeasureFont(HFONT hfont, DlgFontMetrics* pm);
void DlgGetBaseUnits(int* pdx, int* pdy);   // the dialog font's dxAve and dyHeight
int  DyDlgChar();                           // the dialog font's height
// Test seam: the face and point size the templates name (null face: the measured font again).
void SetDlgTemplateFontForTest(const wchar_t* wszFace, int points);

// Named system icons: "application", "question", "warning", "error", "information"; else null.
HICON DlgIconFromName(const char* sz);
// A length-prefixed text (one length byte; null: the empty text) as a zero-terminated one in sz,
// which holds st[0] + 1 bytes (256 for any). Returns sz.
char* SzFromSt(const unsigned char* st, char* sz);
// The same in place: the characters move down one byte over the length byte. Returns the text.
char* SzFromStInPlace(unsigned char* st);
// True when sz is null, empty or only spaces and tabs.
bool FBlankSz(const char* sz);
// Copies sz into szOut (cbOut bytes) with each "&" doubled, cut whole at the buffer's end.
void DlgDoubleAmpersands(const char* sz, char* szOut, int cbOut);

// ---- Running dialogs ----
// A run state lives until its window is destroyed: after a run has ended, its pointer is gone.

// Runs the dialog modally: the key that ended it, or 2 when it could not be created or was
// closed by its close box or Cancel. cb is the table's byte size (unused: the end item counts).
int DlgRun(const DlgTable* pdt, int cb, intptr_t* values);
int DlgRunWithProc(const DlgTable* pdt, int cb, intptr_t* values, DlgProc proc);
// Creates the dialog modeless, owned by hwndParent, and pumps it; null on failure.
DlgRunState* DlgRunModeless(const DlgTable* pdt, int cb, intptr_t* values, HWND hwndParent);
// Dispatches the thread's pending messages once; the dialog's result when it ended meanwhile
// (then prs is gone), else the key of an item pressed meanwhile that kept it open, else 0.
int DlgPump(DlgRunState* prs);
// The same for up to ms milliseconds; fHoldOthers keeps other windows' messages for later.
int DlgPumpFor(DlgRunState* prs, int ms, bool fHoldOthers);
// Message 2 with key 2, then message 1, then the window goes.
void DlgDestroyModeless(DlgRunState* prs);
// Idle work of the current dialog: message 100 and the list tip.
void DlgIdle(HWND hwnd);
// The dialog started or activated last, null when none.
DlgRunState* PdlgCurrent();
void DlgSetCurrent(DlgRunState* prs);   // property-sheet pages, and restoring after a sheet
// Set when a dialog ends; runs that can end dialogs of others save and restore it.
bool DlgEndedFlag();
void DlgSetEndedFlag(bool f);

// Values in and out (see the value array in the tables above).
void DlgSetValues(DlgRunState* prs, intptr_t* values);
// False when a number is out of its bounds (warned, its text selected, the lower bound stored).
bool FDlgGetValues(DlgRunState* prs, intptr_t* values, bool fReadTexts);
intptr_t DlgGetItemValue(DlgRunState* prs, int key);   // 0 for an unknown key
void DlgSetItemValue(DlgRunState* prs, int key, intptr_t value);
// A control's text as UTF-8 in at most cb bytes with the terminator: the whole text, or its
// longest start of whole characters that fits; its length.
int CbControlText(HWND__* hwnd, char* sz, int cb);
// A window's UTF-16 text, whole up to cwchMax units. Out of memory, only what the inline buffer
// holds is read; a read that stops inside a surrogate pair leaves the pair out.
class WindowTextW {
public:
    WindowTextW(HWND hwnd, int cwchMax);
    ~WindowTextW();
    WindowTextW(const WindowTextW&) = delete;
    WindowTextW& operator=(const WindowTextW&) = delete;
    const wchar_t* Pwch() const { return pwchHeap ? pwchHeap : rgwch; }
    int Cwch() const { return cwch; }
    bool FWhole() const { return fWhole; }   // false when only a start of the text was read

private:
    static const int cwchInline = 256;
    wchar_t rgwch[cwchInline];
    wchar_t* pwchHeap = nullptr;   // the text when it does not fit inline
    int cwch = 0;                  // units read
    bool fWhole = true;            // the whole text was asked for (not cut by cwchMax or memory)
};
// Limits item i, a text edit or editable combo, to what its buffer (the item's extra bytes, 256
// when 0) keeps, and cuts a text that no longer fits.
void DlgLimitItemText(DlgRunState* prs, int i);

// ---- Remembered positions ----
// A Plex image (28-byte header, pointer slots 0) of 36-byte little-endian records:
//   0 key, 4 left, 8 top, 12 right, 16 bottom (the dialog's window in screen pixels),
//   20 left, 24 top, 28 right, 32 bottom (its owner's window when it was stored).
const int cbDlgPosRecord = 36;
// At fn's position. Saving without a list succeeds and writes nothing; loading replaces the list
// when the element size is 36, drops other images, and fails (list kept) when it cannot be read.
bool DlgSavePositions(Fn fn);
bool DlgLoadPositions(Fn fn);
// The same image in memory, for files that keep it as a block: its size (0 without a list), the
// bytes written (0 when cb is too small), and the reader of a block of exactly cb bytes.
int  CbDlgPositionsImage();
int  CbWriteDlgPositions(uint8_t* pb, int cb);
bool FReadDlgPositions(const uint8_t* pb, int cb);
int  CDlgPositions();   // records held
void DlgInitPositions();   // an empty list (DlgInit makes it)
void DlgFreePositions();   // forgets the list (shutdown)
void DlgSetKeepWithAppMonitor(bool f);
// A window placed and remembered as a dialog under key (property sheets, which are not run from
// a table): restoring fits it to the main window, then moves it to the record when its owner has
// not moved since; storing records it and its owner.
void DlgRestoreWindowPosition(HWND hwnd, int key);
void DlgStoreWindowPosition(HWND hwnd, int key);

// Closes the splash window and the list tip; the last active pop-up of the main window (null
// without one). Dialogs, alerts and system dialogs are owned by it.
HWND HwndDlgOwner();

// Registers "cor_dlg", "HLINE" and "USERITEM"; false when one fails.
bool DlgRegisterClasses(HINSTANCE hinst);
// The engine's procedure for dialogs made from run-state templates, and the run state given to
// it at creation (a page record in the shape property sheets use: PROPSHEETPAGE whose lParam is
// eight pointer-sized words, the run state in the seventh).
INT_PTR CALLBACK DlgEngineProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
DlgRunState* PrsFromCreateParam(LPARAM lParam);
// Calls the table's procedure with the depth raised; 0 without one.
int32_t DlgCallProc(DlgRunState* prs, int msg, int key, intptr_t p1, intptr_t p2);
