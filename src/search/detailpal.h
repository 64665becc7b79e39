// detailpal.h: the Context window ("ContextPanel" in its host "ContextPanelHost"), a docking panel
// that follows what the user looks at elsewhere and shows its declaration in an embedded
// read-only source view, unasked: in idle time, under a throttle, it asks one adaptor
// (DetailContext) per kind of window for the current item's locations, shows the first and lists
// them all when there are several. One panel per program. UI thread only.
//
// Configuration section "ContextWindow" (ContextWindowOptions):
//   attributes IsVisible, IsLocked, IsMonoFontView, ViewLineNumbers, ShowOverview (0 when
//              missing), PercentScale (clamped to 10..1000 when read; 100 when missing),
//              ShowBaseStructure (1 when missing), BackColor ("#rrggbb")
//   elements   ListDisplay (FontColor), TrackingOptions (tracktype, InComments, InStrings,
//              InAnyFile; {1, 0, 0, 0} when the element is missing)
#pragma once
#include <windows.h>
#include <cstdint>
#include "desk/desk.h"
#include "search/search.h"
#include "symbols/tag.h"
#include "toolbox/fontcolor.h"
#include "toolbox/listbx.h"

struct Doc;
struct Sw;
struct Tll;
struct XmlNode;
class DetailPal;
class SymListPal;

// Which symbol the Context and Relation windows follow.
struct TrackingOptions {
    int32_t tracktype;    // 0 off, 1 the symbol under the caret, 2 the enclosing function or class
    int32_t InComments;   // track inside comments
    int32_t InStrings;    // inside string constants
    int32_t InAnyFile;    // in every file type, not just parsed code
};
void SetTrackingDefaults(TrackingOptions* pto);   // {1, 0, 0, 0}

struct ContextWindowOptions {
    int32_t         IsVisible;
    int32_t         IsLocked;
    TrackingOptions tracking;
    FontColor       ListDisplay;
    COLORREF        BackColor;
    int32_t         FirstMatchOnly;      // the dialog's "Symbol Matching" choice; not stored
    int32_t         ShowBaseStructure;
    int32_t         ViewLineNumbers;
    int32_t         IsMonoFontView;
    int32_t         ShowOverview;
    int32_t         PercentScale;        // 10..1000

    void SetDefaults();
    bool WriteXml(XmlNode* psection) const;   // false when memory runs out
    void ReadXml(const XmlNode* psection);
};
ContextWindowOptions& ContextWindowOpts();
// The embedded view's default background (the panel background of the theme in force).
COLORREF CrContextDefaultBack();

// ---- Context sources ----

// Location flag set by the adaptors of file and symbol lists: the Context window does not open a
// large unopened file for such a location.
constexpr uint32_t fLocListItem = 0x4000;

// Two locations are the same: both or neither of type File, the same extent start and name
// position, the same path and qualified name ignoring case, the same level instances.
bool FSameTagLoc(const TagLoc* pa, const TagLoc* pb);

// How the Context window asks a kind of window for its selected item. The owner sets powner
// before every call and fInterruptible before GetLocations.
class DetailContext {
public:
    virtual ~DetailContext() = default;
    // Appends the current item's locations; true when this source claims the moment, even with
    // nothing appended.
    virtual bool GetLocations(Tll* ptll) = 0;
    // Kind text and description (each 256 bytes) for the panel's title and subtitle, from the
    // owner's current location.
    virtual void Describe(char* szKind, char* szDesc);
    virtual void OnDocClosing(Doc* /*pdoc*/) {}
    virtual void OnDocParsed(Doc* /*pdoc*/) {}
    virtual bool FUpdateDue() { return false; }

    DetailPal* powner = nullptr;
    bool       fInterruptible = false;
};

// Each adaptor claims while its window holds the focus (the completion list: while it shows) and
// its window answers for a selected item. The clip, relation, directory compare and snippet
// windows do not answer yet: their adaptors claim nothing.
class DetConWinPal : public DetailContext {
public:
    bool GetLocations(Tll* ptll) override;
    void Describe(char* szKind, char* szDesc) override;
};
class DetConClip : public DetailContext {
public:
    bool GetLocations(Tll*) override { return false; }
};
class DetConBookPal : public DetailContext {
public:
    bool GetLocations(Tll* ptll) override;
    void Describe(char* szKind, char* szDesc) override;
};
class DetConAutoComp : public DetailContext {
public:
    bool GetLocations(Tll* ptll) override;
};
class DetConRelPal : public DetailContext {
public:
    bool GetLocations(Tll*) override { return false; }
};
class DetConDirDiff : public DetailContext {
public:
    bool GetLocations(Tll*) override { return false; }
};
class DetConSmw : public DetailContext {
public:
    bool GetLocations(Tll* ptll) override;
};
// The folder browser and the project lists deliver no folder and no file of document type 0;
// their locations carry fLocListItem.
class DetConProjFileBrowser : public DetailContext {
public:
    bool GetLocations(Tll* ptll) override;
    void Describe(char* szKind, char* szDesc) override;
};
// Panel kinds: 0 Project File List, 2 File Type, 3 Symbol Categories, 4 Symbol List; 1 none.
class DetConSymListPal : public DetailContext {
public:
    explicit DetConSymListPal(int32_t kindIn) : kind(kindIn) {}
    bool GetLocations(Tll* ptll) override;
    void Describe(char* szKind, char* szDesc) override;
    SymListPal* Ppal() const;   // the panel of the kind, null when none
    int32_t kind;
};
class DetConTemplate : public DetailContext {
public:
    bool GetLocations(Tll*) override { return false; }
};

// The list of several locations above or beside the view.
class LbTll : public ListBox {
public:
    const Tll* ptll = nullptr;
    int32_t GetCount() override;
    int32_t GetItemText(int item, int colId, char* szBuf) override;
    int32_t GetIcon(int item) override;
};

// ---- The panel ----

constexpr int cHistoryMax = 20;
constexpr int cContextSourcesMax = 20;
constexpr int64_t cbShowFromListMax = 1048576;   // larger unopened files are not shown from a list

class DetailPal : public Desk::Palette {
public:
    DetailPal();
    ~DetailPal() override;

    // The panel (not yet in a host), or null when any part of it cannot be made.
    static DetailPal* Create();
    static DetailPal* Get();   // null when there is none

    void Update(bool fAll, bool fIdle) override;
    void UpdateCommandStates() override;
    void ShowHelp() override;
    LRESULT OnSize(UINT kind, int cx, int cy) override;
    LRESULT OnCommand(int code, int id, HWND hwndCtl) override;

    // At least 1,000 ms (1,500 while typed characters wait) since the last pass, and the last
    // producing source wants another.
    bool FUpdateDue();
    // Shows a location: 1 when shown or nothing needed doing, 0 on failure.
    int  ShowCode(TagLoc* ploc, bool fAddToHistory);
    void ShowEmpty();
    // The location the commands act on: the list's selected row when the list shows, else the
    // shown location when it has a name. False (out cleared) otherwise.
    bool FGetCurrentLoc(TagLoc* plocOut);
    void UpdateTitles();
    void OnDocClosing(Doc* pdoc);
    void OnDocParsed(Doc* pdoc);
    void SetDirty() { fDirty = true; }
    void ReleaseShownDoc();
    void ApplyViewOptions();
    void ApplyOptions();   // back colour, view options, overview, list font; repaint
    void Layout();
    bool AddSource(DetailContext* pdc);
    // Mouse buttons and the cursor of the embedded view: true when handled.
    bool OnMouse(UINT msg, WPARAM wParam, LPARAM lParam);
    void SetMouseCursor(int x, int y);
    void GoHistory(int delta);
    int  DoCommand(int icmd);

    Sw*      psw = nullptr;            // the embedded view
    bool     fCompleted = true;        // the last pass ran to its end
    uint32_t tickLastUpdate = 0;
    bool     fDirty = true;
    bool     fInterruptible = false;
    TagLoc   locShown = {};
    Tll*     ptllShown = nullptr;      // the displayed list
    LbTll*   plb = nullptr;
    SadInfo  rgHistory[cHistoryMax] = {};
    int32_t  iHistory = -1;            // cursor
    int32_t  iHistoryMax = 0;          // entries used
    DetailContext* rgpdc[cContextSourcesMax] = {};
    int32_t  cSources = 0;
    DetailContext* pdcLast = nullptr;  // the source that produced the last result
    Tll*     ptllResult = nullptr;     // the running pass's result
    int32_t  cShowLoads = 0;           // documents put into the view (for tests)
};

// The panel in its host, docked at the bottom when made here; false when either fails.
bool FEnsureContextWindow();
void SetContextWindowVisible(bool fOn);
// The commands routed to the Context window; beeps and returns 1 when there is none.
int  ContextWindowCmd(int icmd);
// The options dialog: 0 on OK, 2 on Cancel.
int  ContextWindowOptionsDialog();
void ApplyContextWindowOptions(const ContextWindowOptions* popts);

bool FContextWindowUpdateDue();

// Log lines "Context Window: %s" (255 characters, "%" as "_") when LogContextWindow is set.
void LogContextWindow(const char* szFormat, ...);

// Test seams: the clock of the pass and the time since the last input (null: the real ones); a
// hook seeing every log text whether logging is on or not.
void SetContextClockForTest(DWORD (*pfnTick)(), uint32_t (*pfnMsSinceInput)());
void SetContextLogHookForTest(void (*pfn)(const char* sz));
DWORD ContextTick();
