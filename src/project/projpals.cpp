// projpals.cpp: the Project Window's host, its places and broadcasts, and its two commands.
#include "project/projpals.h"
#include "desk/desk.h"
#include "desk/desklay.h"
#include "desk/symlistpal.h"
#include "project/project.h"
#include "project/projdoctpal.h"
#include "project/projfilebrowser.h"
#include "project/projfilepal.h"
#include "project/projsympal.h"
#include "project/projsymtypepal.h"
#include "toolbox/screen.h"
#include "toolbox/util.h"
#include <cstdio>

namespace {

// Keeps the table of project panels and the host window that holds them. The setters put panels
// into the place tables, and the broadcasts, refreshes and toggles look them up there, passing
// over empty places. PprojHost makes the host on demand and fills it through the panels' ensure
// functions, while FAddProjectPanel puts a single panel into it. The project number stored here
// drives the host title and is handed to the panels by SetProjectOfPanels.
constexpr char szHostName[] = "ProjectPanelHost";
constexpr int cmdProjectWindow = 289, cmdActivateProjectWindow = 328;

int32_t iprojOfPanels = -1;
// Sized by the fifth place's index, so it has four entries, 0 to 3. The folder browser is no
// SymListPal and keeps its own two pointers below.
SymListPal* rgplistPlace[placeProjFolderBrowser];
Desk::Palette* ppalFolderPlace;
IProjFolderPlace* pifFolderPlace;
bool (*pfnEnsureFolderBrowser)();
int cFilling;   // PprojHost filling a new host: the panels' own adds find it made

Desk::Floater* PhostFindOrMake()
{
    if (!deskMgr.fInited)
        return nullptr;
    if (Desk::Floater* p = deskMgr.FindHost(szHostName))
        return p;
    RECT rc = {ScaleToDpi(100), ScaleToDpi(100), ScaleToDpi(650), ScaleToDpi(600)};
    if (!Desk::Floater::FindOrCreateHost(szHostName, "Project", &rc, nullptr))
        return nullptr;
    return deskMgr.FindHost(szHostName);
}

} // namespace

void SetProjectListPlace(int place, SymListPal* ppal)
{
    if (place >= 0 && place < placeProjFolderBrowser)
        rgplistPlace[place] = ppal;
}

SymListPal* PprojListPlace(int place)
{
    return place >= 0 && place < placeProjFolderBrowser ? rgplistPlace[place] : nullptr;
}

// Clearing the panel also drops the interface, so the broadcasts need to test only pifFolderPlace.
void SetProjectFolderPlace(Desk::Palette* ppal, IProjFolderPlace* pif)
{
    ppalFolderPlace = ppal;
    pifFolderPlace = ppal ? pif : nullptr;
}

Desk::Palette* PpalProjectPlace(int place)
{
    if (place == placeProjFolderBrowser)
        return ppalFolderPlace;
    return PprojListPlace(place);
}

void SetProjFolderBrowserCreator(bool (*pfnEnsure)()) { pfnEnsureFolderBrowser = pfnEnsure; }

Desk::Floater* PprojHostIfAny() { return deskMgr.fInited ? deskMgr.FindHost(szHostName) : nullptr; }

// A host found by name is returned at once, even while it is still being filled. If none is found
// during filling, the answer is null, which keeps a panel's ensure function from starting a second
// fill.
Desk::Floater* PprojHost()
{
    if (Desk::Floater* p = PprojHostIfAny())
        return p;
    if (cFilling > 0)
        return nullptr;
    Desk::Floater* phost = PhostFindOrMake();
    if (!phost)
        return nullptr;
    ++cFilling;
    // Results are ignored: a panel that cannot be made leaves the host with the others.
    FEnsureProjFilePal();
    FEnsureProjSymPal();
    if (pfnEnsureFolderBrowser)
        pfnEnsureFolderBrowser();
    else
        FEnsureProjFileBrowser();
    FEnsureProjSymTypePal();
    --cFilling;
    UpdateProjectHostTitle();
    // Looked up again, because the ensure functions ran in between and phost may no longer be
    // current.
    return PprojHostIfAny();
}

void UpdateProjectHostTitle()
{
    Desk::Floater* phost = PprojHostIfAny();
    if (!phost)
        return;
    // Gives "No Project" when no project is set or the set one is not open. The name takes at most
    // 255 characters and " Project" 8 more, so 300 bytes hold the title.
    char szName[256] = "No";
    if (iprojOfPanels >= 0 && PprojIfOpen(iprojOfPanels))
        GetProjDisplayName(iprojOfPanels, szName);
    char szTitle[300];
    snprintf(szTitle, sizeof szTitle, "%s Project", szName);
    phost->SetTitle(szTitle, true);
}

bool FAddProjectPanel(Desk::Palette* ppal, int32_t iproj)
{
    if (!ppal || !ppal->hwnd)
        return false;
    // Uses PhostFindOrMake rather than PprojHost, so adding one panel does not make all the
    // others.
    Desk::Floater* phost = PhostFindOrMake();
    if (!phost)
        return false;
    // A panel already in this host skips the capacity test and is only shown again, so repeated
    // calls succeed even when the host is full.
    if (ppal->phost != phost) {
        if (phost->cPanels >= Desk::cPanelsMax)
            return false;
        if (!phost->AddPanel(ppal, true))
            return false;
    }
    (void)iproj;
    UpdateProjectHostTitle();
    ppal->Show(true);
    return true;
}

void DockProjectHost() { deskMgr.DockHostByName(szHostName, 2); }

bool FProjectHostVisible()
{
    Desk::Floater* phost = PprojHostIfAny();
    return phost && phost->hwnd && ::IsWindowVisible(phost->hwnd);
}

void ShowProjectHost(bool fShow)
{
    if (!fShow) {
        if (Desk::Floater* phost = PprojHostIfAny())
            phost->ShowHost(false);
        return;
    }
    // Only a host already made: a new floating host made while a project opens took the keys
    // from the frame, and the idle pass stopped with them.
    if (Desk::Floater* phost = PprojHostIfAny()) {
        UpdateProjectHostTitle();
        phost->ShowHost(true);
    }
}

int ProjectWindowCmd(int icmd)
{
    // Must be read before PprojHost, which may make the host and show panels in it. With no host
    // yet this is false, so the toggle below shows the new window instead of hiding it.
    bool fWasVisible = FProjectHostVisible();
    Desk::Floater* phost = PprojHost();
    if (!phost)
        return 1;
    if (icmd == cmdProjectWindow) {
        phost->ShowHost(!fWasVisible);
        deskMgr.MarkLayoutChanged();
        return 0;
    }
    if (icmd != cmdActivateProjectWindow)
        return 1;
    phost->ShowHost(true);
    // Without an active panel, a floating host is activated itself; a docked one is left alone.
    if (Desk::Palette* ppal = phost->ActivePanel())
        ppal->Activate();
    else if (phost->hwnd && !phost->FIsDocked())
        ::SetActiveWindow(phost->hwnd);
    return 0;
}

int ToggleProjectPanel(int place, bool (*pfnEnsure)())
{
    Desk::Palette* p = PpalProjectPlace(place);
    if (p && p->FIsVisible()) {
        p->Show(false);
        return 0;
    }
    HWND hwndFocus = ::GetFocus();
    // The order matters: filling a new host may already make the panel, pfnEnsure then covers one
    // still lacking, and the place is read again because p may have been null before.
    if (!PprojHost() || !pfnEnsure() || !(p = PpalProjectPlace(place)))
        return 1;
    p->Activate();
    p->Update(true, false);
    // Activate may have taken the focus. The old window is checked first, since it may have been
    // destroyed meanwhile.
    if (p->FIsVisible() && hwndFocus && ::IsWindow(hwndFocus))
        ::SetFocus(hwndFocus);
    return 0;
}

void SetProjectOfPanels(int32_t iproj)
{
    iprojOfPanels = iproj;
    for (SymListPal* p : rgplistPlace)
        if (p)
            p->SetProject(iproj);
    if (pifFolderPlace)
        pifFolderPlace->SetPanelProject(iproj);
    UpdateProjectHostTitle();
}

int32_t ProjectOfPanels()
{
    // Reads the panel's own number, not iprojOfPanels, so without a File List the answer is -1
    // even when a project is set.
    SymListPal* p = rgplistPlace[placeProjFileList];
    return p ? p->iproj : -1;
}

void NotifyProjectChanged(int32_t iproj)
{
    for (SymListPal* p : rgplistPlace)
        if (p)
            p->ProjectChanged(iproj);
    if (pifFolderPlace)
        pifFolderPlace->OnPanelProjectChanged(iproj);
}

void NotifyProjectClosed(int32_t iproj)
{
    // Closing another project keeps the number and thus the title; closing the shown one ends in
    // "No Project".
    if (iproj == iprojOfPanels)
        iprojOfPanels = -1;
    for (SymListPal* p : rgplistPlace)
        if (p)
            p->ProjectClosed(iproj);
    if (pifFolderPlace)
        pifFolderPlace->OnPanelProjectClosed(iproj);
    UpdateProjectHostTitle();
}

bool UpdateProjectPanels(bool fForce, bool fCheckInterrupt)
{
    for (int place = 0; place < cProjPanelPlaces; ++place) {
        // The first place is updated before any interrupt is looked for, so each pass makes some
        // progress. With an interrupt pending from the start, place 0 is updated and the pass
        // stops at place 1.
        if (place > 0 && fCheckInterrupt && FCheckInterrupt())
            return false;
        if (Desk::Palette* ppal = PpalProjectPlace(place))
            ppal->Update(fForce, fCheckInterrupt);
    }
    return true;
}

void RefreshProjectPanels()
{
    if (SymListPal* p = rgplistPlace[placeProjFileList]) {
        p->ProjectChanged(iprojCurrent);
        p->MarkListChanged();
        p->Update(true, false);
    }
    if (pifFolderPlace)
        pifFolderPlace->RefreshPanel();
}

void ClearProjectPanelFilters()
{
    if (SymListPal* p = rgplistPlace[placeProjFileList]) {
        p->ProjectChanged(p->iproj);
        p->ClearFilter();
        p->SelectItem(-1);
    }
    for (int place : {placeProjFileTypes, placeProjSymbols, placeProjSymbolTypes})
        if (SymListPal* p = rgplistPlace[place]) {
            p->ClearFilter();
            p->SelectItem(-1);
        }
}
