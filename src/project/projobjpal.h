// projobjpal.h: ProjObjectPal, the base of the project panels that show a panel tree (pwlist.h):
// File Types, Symbols and Symbol Categories; and LbProjObj, its list box, which answers rows
// from the tree only while its list and text stamps agree, and nothing while the project is
// rebuilt. UI thread only.
#pragma once
#include "desk/symlistpal.h"
#include "toolbox/listbx.h"
#include "project/pwlist.h"

struct ProjSymbolOptions;

class ProjObjectPal;

// Right-aligned cells and header title.
constexpr int32_t lbcfAlignRight = 0x10 | 0x40;

class LbProjObj : public ListBox {
public:
    ProjObjectPal* ppal = nullptr;
    int32_t iproj = -1;
    PanelTree* ptree = nullptr;     // the panel's; not owned
    char szFilterLast[256] = "";    // the filter text last applied
    bool fFragmentLast = false;     // its modes
    bool fMemberLast = false;
    int  rowSelect = -1;            // to select after filtering
    int32_t cListStamp = 0, cTextStamp = 0;

    bool FUsable() const;
    int32_t GetCount() override;
    int32_t GetItemText(int item, int colId, char* szBuf) override;
    int32_t GetKeyText(int item, int colId, char* szBuf) override;
    int32_t GetIcon(int item) override;
    int32_t GetColumnTitle(int colId, char* szBuf) override;
    void    OnColumnClick(int colId) override;
    int32_t GetLevel(int item) override;
    int32_t Expand(int item, int fAllLevels) override;
    int32_t Collapse(int item) override;
    int32_t GetExpandState(int item) override;
    int32_t NextAtLevel(int item, int level) override;
    int32_t OnFilterText(const char* szText, int flag) override;
    // The list's search is on: an expression, or a text with the member or fragment mode.
    bool FSearching() const;
    char szRex[256] = "";           // the "?" search's expression
};

class ProjObjectPal : public SymListPal {
public:
    ~ProjObjectPal() override;

    // The panel's window, tree and list; null (the panel destroyed) on failure.
    ProjObjectPal* CreatePanel(int32_t iprojIn, int kind, const char* szNameIn, const char* szTitleIn,
                               const int32_t* rgcmdContextIn, const ToolbarButton* rgbtn);
    // Unless forced, nothing while the list is not stale; else FillList. False when that fails.
    bool UpdateList(const char* szFilter, bool fForce);
    void ActivatePanel();
    // Replaces the tree (taking it); with fKeepExpansion the first 50 expanded rows and the sort
    // carry over.
    void SetList(PanelTree* ptreeNew, bool fKeepExpansion);

    // What each panel supplies.
    virtual bool FFillList(const char* szFilter) = 0;
    virtual void OnActivated() {}
    virtual void BuildColumns() = 0;
    virtual void UpdateTitle();

    // Win and panel operations.
    LRESULT OnActivate(WPARAM wp, LPARAM lp) override;
    LRESULT OnCommand(int code, int id, HWND hwndCtl) override;
    LRESULT OnCommandKey(KeyCode kc) override;
    int  OpenItem(int row, const char* szFilter) override;
    int  DropFiles(HDROP hdrop) override;
    void MarkListChanged() override;

    // SymListPal.
    int  GetItem(int row, const char* szFilter, TagLoc* ploc) override;
    void SetProject(int32_t iprojIn) override;
    void ProjectChanged(int32_t iprojIn) override;
    void ProjectClosed(int32_t iprojIn) override;
    int  DocTypeOfCurrentRow() override;

    // Columns shared by the panels: the stretch column, then file, metric and the file columns.
    void AddColumn(int id, int inches4, bool fStretch, bool fRight);
    // The tree's column flags and metric (columns rebuilt only when the flags changed), the list
    // font and colours, nothing selected.
    void ApplyTreeOptions(uint32_t grf, int metric, const FontColor& fc);
    // The name column colName, then the file and metric columns the symbol options ask for.
    void BuildSymbolColumns(int colName, const ProjSymbolOptions& o, bool fHeaderAlways);
    void ApplySymbolOptions(const ProjSymbolOptions& o);
    void NoteListStamps();

    PanelTree* ptree = nullptr;     // owned
    LbProjObj* plbo = nullptr;      // owned by its window
    int  kindTree = 0;
    char szLastLookup[256] = "";    // the text last looked up as a symbol name
};

// The list's font and colours from a panel's options.
void ApplyListFontColor(ListerPalette* ppal, const FontColor& fc);

// The rows 1, 2, 3... of a tree whose nodes carry the expanded mark (at most 50), for tests.
int CExpandedPanelRows(const PanelTree* ptree);

// The symbol panels' tree column flags from their options.
uint32_t GrfSymbolTreeOptions(const ProjSymbolOptions& o);

// Adds each file named in a drop to project iproj; the drop itself is left to the caller.
void AddDroppedFilesToProj(HDROP hdrop, int32_t iproj);

struct DlgRunState;

// The options dialog of the Symbols and Categories panels: "File", "Code Metrics:" with its
// metric, "Symbol Types..." (pfnTypesAccepted runs when the mask was accepted), "Font & Color...".
// OK stores the values in *popt (the caller applies them): 0; Cancel leaves *popt: 2.
int RunProjSymbolOptionsDlg(const char* szTitle, ProjSymbolOptions* popt, ProjObjectPal* ppal,
                            void (*pfnTypesAccepted)(const Ttm&));
// The options dialog of the File List and File Types panels: directory, size, date, metrics and
// the metric in rgv (in and out); *pfc gets an accepted font. 0 OK, 2 Cancel.
int RunProjFileOptionsDlg(const char* szTitle, int posKey, int32_t* rgv, FontColor* pfc, ListerPalette* ppal);
