// projpals.h: the Project Window: one host ("ProjectPanelHost") with five panel places (File List,
// File Types, Symbols, Symbol Categories, Folder Browser), the project they show, and the
// broadcasts through which the project core tells them of project changes. A panel's constructor
// takes its place and its destructor clears it; at most one panel of each kind. UI thread only.
#pragma once
#include <cstdint>

namespace Desk {
class Floater;
class Palette;
}
class SymListPal;

enum ProjPanelPlace { placeProjFileList, placeProjFileTypes, placeProjSymbols, placeProjSymbolTypes,
                      placeProjFolderBrowser, cProjPanelPlaces };

// What the host asks of the panel in the fifth place, which is no symbol list.
class IProjFolderPlace {
public:
    virtual void SetPanelProject(int32_t iproj) = 0;      // take it, refresh, go to its directory
    virtual void OnPanelProjectChanged(int32_t iproj) = 0;
    virtual void OnPanelProjectClosed(int32_t iproj) = 0;
    virtual void RefreshPanel() = 0;

protected:
    ~IProjFolderPlace() = default;
};

// The four list places hold symbol lists; the fifth a panel with its own interface.
void SetProjectListPlace(int place, SymListPal* ppal);   // null clears it
SymListPal* PprojListPlace(int place);                    // null when empty or not a list place
void SetProjectFolderPlace(Desk::Palette* ppal, IProjFolderPlace* pif);
Desk::Palette* PpalProjectPlace(int place);
// The creator the host calls for the fifth place while filling a new host (null: none).
void SetProjFolderBrowserCreator(bool (*pfnEnsure)());

// The host, made and filled when missing (File List, Symbols, Folder Browser, Categories); null
// when the desk is not up or a window cannot be made.
Desk::Floater* PprojHost();
Desk::Floater* PprojHostIfAny();
// Adds the panel to the host (20 panels at most), titles the host "%s Project" and shows the
// panel. False when the host cannot be had or is full.
bool FAddProjectPanel(Desk::Palette* ppal, int32_t iproj);
void DockProjectHost();   // at the desk's right edge
bool FProjectHostVisible();
void ShowProjectHost(bool fShow);   // shows the host only when it has been made
void UpdateProjectHostTitle();
// A panel's own toggle: visible -> hidden, else made when needed (pfnEnsure) and shown, the focus
// returned where it was. 0 done, 1 when the panel cannot be had.
int ToggleProjectPanel(int place, bool (*pfnEnsure)());
// "Project Window" (289) and "Activate Project Window" (328): 0 done, 1 failed.
int ProjectWindowCmd(int icmd);

void SetProjectOfPanels(int32_t iproj);      // the project the panels show (-1 none)
int32_t ProjectOfPanels();                   // the File List's project, else -1
void NotifyProjectChanged(int32_t iproj);    // panels showing the project rebuild their lists
void NotifyProjectClosed(int32_t iproj);     // panels showing the project let it go
// Every panel's update in place order; with fCheckInterrupt a pending interrupt between two
// panels stops the pass (false).
bool UpdateProjectPanels(bool fForce, bool fCheckInterrupt);
void RefreshProjectPanels();                 // the File List rebuilt now, the folder browser refreshed
void ClearProjectPanelFilters();
