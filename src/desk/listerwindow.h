// listerwindow.h: ListerPalette, the base of every panel that shows one list with a filter box
// above it. It adds to the panel a ListBox (made by the derived panel), the filter box (a
// CorEditBox made here) with a grey hint naming the key of a command, the keys routed between the
// box, the list and the panel, the list's font and colours and the list's saved columns. The
// derived panel supplies the rows and decides what the filter text means. UI thread only.
//
// Settings (under the panel's "Panel" element): what Desk::Palette writes, then the list's
// "Columns" (LbColumnSet, only for two or more columns).
#pragma once
#include "desk/desk.h"
#include "toolbox/fontcolor.h"
#include "toolbox/listbox.h"

class CorEditBox;
class ListBox;
struct Plex;

// What the base asks of the derived panel.
class IListerPalette {
public:
    // The user chose a row (Enter or a double click); nonzero finishes the pick.
    virtual int  OpenItem(int row, const char* szFilter) { (void)row, (void)szFilter; return 1; }
    virtual int  DropFiles(HDROP hdrop) { (void)hdrop; return 0; }
    virtual void FilterTextChanged() {}
    virtual void ApplyFilterChoice() {}
    // Other parts of the program say the panel's data changed.
    virtual void MarkListChanged() {}

protected:
    ~IListerPalette() = default;
};

// Lister flags.
const uint32_t lfFilterShown = 0x1, lfFilterDropDown = 0x2, lfTypeAhead = 0x4, lfDefault5 = 0x20;

struct ListerOptions {
    LbOptions lbo;          // the list's creation options (the defaults; panels make their own)
    int32_t   one = 1;
    uint32_t  flags = 0;    // lf...
    int32_t   reserved[2] = {};
    int32_t   dpiX = 96, dpiY = 96;
    FontColor fc = {};      // list text and background colours and the list font
    int32_t   reserved2[2] = {};
    int32_t   dpiX2 = 192;
};

class ListerPalette : public Desk::Palette, public IListerPalette {
public:
    ListerPalette();
    ~ListerPalette() override;

    // The panel window (Desk::Palette::Create), then the filter box, hidden until laid out. Null
    // when either fails; the caller deletes the object.
    ListerPalette* Create(const char* szName, const char* szTitle, int flags);
    // The list made by the derived panel: font, colours and theme borders applied, shown, laid out.
    void SetListBox(ListBox* plb);

    // Filter box and hint.
    void SetCueText(const char* sz);
    void SetCueCommand(int cmd);
    void RefreshCue();
    void ShowFilter(bool fShow);
    void GetFilterText(char* szBuf);   // 256 bytes
    void SetFilterText(const char* sz);
    void ClearFilter();
    void GetChoice(int* prow, char* szText);   // 256 bytes, trimmed

    // List helpers.
    void SelectItem(int row);
    Plex* HplexSelection();
    void SelectAll();
    int  EditFontAndColor();
    int  SyncSelectionToFilter(bool fTyping);
    void ActivateWithFilter();
    void FinishOpen();
    void OnFilterNotify(int code);

    // Win.
    LRESULT OnSize(UINT kind, int cx, int cy) override;
    LRESULT OnCommand(int code, int id, HWND hwndCtl) override;
    LRESULT OnCommandKey(KeyCode kc) override;
    LRESULT OnCtlColorEdit(HDC hdc, HWND hwndCtl) override;
    LRESULT OnDropFiles(HDROP hdrop, int cFiles) override;

    // Desk::IPalette.
    void Update(bool fAll, bool fIdle) override;
    bool PreTranslateMessage(MSG* pmsg) override;
    void SaveSettings(XmlNode* pnode) override;
    bool LoadSettings(const XmlNode* pnode) override;
    void OnHostActivate(bool fActive) override;

    HWND HwndList() const;
    HWND HwndFilter() const;

    ListerOptions opts;
    ListBox*    plb = nullptr;       // owned by its window
    CorEditBox* pfilter = nullptr;   // owned by its window
    int32_t     cFilterChanges = -1;
    int32_t     cSynced = -1;
    char*       szCue = nullptr;     // owned
    int32_t     cmdCue = 0;
    KeyCode     kcCue = 0;           // the key the hint was last built with
    HBRUSH      hbrFilter = nullptr; // the filter box's background brush; owned

private:
    void OpenStep();
};

// Control id of the "List Settings..." command.
const int cmdListSettings = 701;
