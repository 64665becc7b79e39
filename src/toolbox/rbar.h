// rbar.h: the main window's rebar: a host window "cor_Rebar" holding a common rebar with one band
// per toolbar of a static definition table; the band layout (order, widths, visibility, row
// starts) is captured, saved as XML under a named element and restored. Toolbar buttons send
// their commands through the host to its parent. UI thread only.
#pragma once
#include <windows.h>
#include <cstdint>
#include "toolbox/toolbar.h"

struct XmlNode;

// One toolbar of the definition table (static data of the shell). A row with id -2 is a row
// break: the toolbar after it starts a new row in the default layout.
struct ToolbarDef {
    const char* szName;           // as saved in the layout; "" for a row break
    int32_t idBand;               // 0..; -2 for a row break
    const ToolbarButton* rgbtn;   // null for a row break
    int32_t cmdShowHide;          // the command that shows or hides the band
    bool fShownByDefault;
};
const int32_t idBandRowBreak = -2;

const uint32_t tblVisible = 0x1, tblNewRow = 0x2;
struct ToolbarBandLayout {
    int32_t idBand;
    int32_t width;     // pixels; 0 = default
    int32_t ordinal;   // place in the rebar
    uint32_t flags;    // tbl...
};

const int cLayoutBandsMax = 100;
const int cRebarBandsMax = 50;     // a loaded layout keeps at most this many bands
const uint32_t tlfFlat = 0x1, tlfBackdrop = 0x2;
struct ToolbarLayout {
    int32_t cBands = 0;
    ToolbarBandLayout rgband[cLayoutBandsMax] = {};
    uint32_t flags = 0;   // tlf...; not saved

    // Under the child szElement of pnodeParent: "Toolbars" with one "Toolbar" per band (Name,
    // Width, Ordinal, IsVisible, NewRow). 1, or 0 when memory ran out.
    int SaveXml(XmlNode* pnodeParent, const char* szElement, const ToolbarDef* rgdef, int cdef) const;
    // 0 (layout untouched) when the element or its "Toolbars" child is missing. Names are looked
    // up ignoring case; a name no toolbar has, a toolbar named a second time and every element
    // after the 50th are dropped with a log line. 1 otherwise, also for no bands.
    int LoadXml(const XmlNode* pnodeParent, const char* szElement, const ToolbarDef* rgdef, int cdef);
};

struct RebarBand {
    int32_t idBand;
    Toolbar* ptb;
    bool fOwnBreak;   // the band starts a row of its own accord
    bool fBorrowed;   // it starts one for hidden bands before it that do
};
struct Rebar {
    HWND hwndHost = nullptr;
    HWND hwndRebar = nullptr;
    bool fFlat = false;
    bool fBackdrop = false;
    const ToolbarDef* rgdef = nullptr;
    int cdef = 0;
    int cBands = 0;
    RebarBand rgband[cRebarBandsMax] = {};
};

// Registers "cor_Rebar" and the rebar and bar classes; 0 (with the message raised) when the
// common controls are older than 4.70.
int FRegisterRebarClass();
Rebar* RebarCreateDefault(HWND hwndParent, const ToolbarDef* rgdef, int cdef, bool fFlat, bool fBackdrop);
Rebar* RebarCreate(HWND hwndParent, const ToolbarDef* rgdef, int cdef, const ToolbarLayout* playout);
// Appends, hidden or shown by its default, every toolbar of the table that has no band yet.
void RebarAddMissingToolbars(Rebar* prb);
int  RebarGetLayout(const Rebar* prb, ToolbarLayout* playout);   // 0 when the rebar has no rows
void RebarShow(Rebar* prb, bool fShow);
void RebarFitParent(Rebar* prb);
void RebarGetRect(const Rebar* prb, RECT* prc);   // the host in its parent's client coordinates
void RebarRedraw(Rebar* prb);
void RebarDestroy(Rebar* prb);                    // the record goes with the host
void RebarSetBackColor(Rebar* prb, COLORREF cr);
void RebarShowToolbar(Rebar* prb, int idBand, bool fShow);
bool FRebarToolbarVisible(const Rebar* prb, int idBand);   // false also without a band
int  IBandOfToolbar(const Rebar* prb, int idBand);          // -1 without a band
void RebarCheckButton(Rebar* prb, int idBand, int cmd, bool fSet);
void RebarSetBackdrop(Rebar* prb, bool fBackdrop);

extern const char ercComctlTooOld[];
