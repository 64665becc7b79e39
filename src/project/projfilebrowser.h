// projfilebrowser.h: the Project Folder Browser ("ProjectFolderPanel"), the file browser as one of
// the project panels: it starts in the project's source folder, is titled after the folder it
// shows, follows the current file, and runs file commands on its selection (open, new, rename,
// delete, remove from the project, search, print, compare, show in Explorer). At most one exists;
// it is the fifth place of the project panel host. UI thread only.
//
// Configuration section ProjectFolderWindow ("config_all.xml"): attributes ShowFileSize,
// ShowFileDate, AutoLayout, SplitPercent (20..80), SelectCurFile; element ListDisplay (FontColor).
// An attribute missing from an element that has others reads 0 (SplitPercent 50); an element
// without attributes keeps the defaults; a value out of range reads as its default.
#pragma once
#include "project/filebrowser.h"
#include "project/projpals.h"
#include "toolbox/keyinp.h"

struct TagLoc;
struct XmlNode;

// The options of the Project Folder Browser: the defaults, and the live record.
BrowserOptions& ProjFolderOpts();
void ResetProjFolderOpts();
// The section's contents: the live panel's values first when it exists. 1, or 0 out of memory.
int  FWriteProjFolderSection(XmlNode* psection);
// Reads the section into the options and applies them to the panel when it exists.
void ReadProjFolderSection(const XmlNode* psection);

class ProjFileBrowser : public FileBrowser, public IProjFolderPlace {
public:
    explicit ProjFileBrowser(int32_t iprojIn);   // takes the fifth place
    ~ProjFileBrowser() override;                 // leaves it

    // IProjFolderPlace: what the panel host tells the browser.
    void SetPanelProject(int32_t iprojIn) override;
    void OnPanelProjectChanged(int32_t iprojIn) override;
    void OnPanelProjectClosed(int32_t iprojIn) override;
    void RefreshPanel() override { Refresh(); }

    LRESULT OnCommand(int code, int id, HWND hwndCtl) override;
    void Update(bool fAll, bool fIdle) override;
    void ShowHelp() override;
    void OnBrowserChanged(int kind) override;
    bool FOpenSelection() override;

    // The selected path as a File location of the panel's project (type 24 for a folder); false
    // when nothing is selected.
    bool FGetSelectedLocation(TagLoc* ploc);
    // The panel's own commands on the selection; false for a command that is not one of them.
    bool FDoCommand(int cmd, int* presult);
    void RequestRefresh() { ++cRefreshRequests; }

    int32_t iproj = -1;            // the project it serves, -1 none
    int32_t cRefreshRequests = 0;  // asked for ...
    int32_t cRefreshDone = 0;      // ... and done
    KeyCode kcHint = (KeyCode)-1;  // the key last named in the box's hint
    bool    fGoToProjectDir = true;

private:
    int CmdOpen();
    int CmdRemoveFromProject();
    int CmdNewFile();
    int CmdDelete();
    int CmdRename();
    int CmdSearchFiles();
    int CmdPrint();
    int CmdCompare();
    int CmdShowInExplorer();
};

ProjFileBrowser* PprojFileBrowser();   // the host's fifth place, null when none
// A browser for the project (-1: none) in the current project's source folder (the current
// directory without one); null on failure or when one exists.
ProjFileBrowser* ProjFileBrowserNew(int32_t iprojIn);
// Makes the browser for the current project when there is none and adds it to the panel host;
// true when it exists.
bool FEnsureProjFileBrowser();
void ShowProjFileBrowser(bool fShow);
void ActivateProjFileBrowser();
int  CmdToggleProjFileBrowser();     // "Project Folder Browser" (466): 0, or 2 when not made
int  CmdProjFileBrowserOptions();    // "Project Folder Browser Options..." (707)
// Add File's start: the browser's selected file while the browser has the focus; false when it
// does not, or the path is a folder.
bool FProjFileBrowserStartPath(char* szPath);

constexpr int cmdProjFileBrowser = 466, cmdProjFileBrowserOptions = 707;

// Test seams: where "Show File in Explorer..." hands its path (null: ShowInExplorer), and the
// Search Files dialog "Search Files..." runs on its table (null: SearchFilesDlg; takes the table).
struct HeapBlock;
void SetShowInExplorerForTest(bool (*pfn)(const char* szPath));
void SetSearchFilesForTest(int (*pfn)(HeapBlock* hstb));
