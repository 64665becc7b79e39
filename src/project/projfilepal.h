// projfilepal.h: the Project File List ("ProjectFilePanel", the host's first place): the
// project's files, or one directory's, matching a scope pattern, with optional directory, size,
// date and metric columns, a filter box that selects by type-ahead, and a drop-down of scopes.
// Typing a file name and Enter opens it, a pattern narrows the list, a folder switches to it.
// UI thread only.
#pragma once
#include "desk/symlistpal.h"
#include "toolbox/listbx.h"
#include "project/lif.h"

struct ProjFileListOptions;
class ProjFilePal;

class LbProjFile : public ListBox {
public:
    ProjFilePal* ppal = nullptr;
    int32_t GetCount() override;
    int32_t GetItemText(int item, int colId, char* szBuf) override;
    int32_t GetIcon(int item) override;
    int32_t GetColumnTitle(int colId, char* szBuf) override;
    void    OnColumnClick(int colId) override;
};

class ProjFilePal : public SymListPal {
public:
    ProjFilePal();
    ~ProjFilePal() override;
    static ProjFilePal* Get();

    // Win and panel operations.
    LRESULT OnActivate(WPARAM wp, LPARAM lp) override;
    LRESULT OnCommand(int code, int id, HWND hwndCtl) override;
    void Update(bool fAll, bool fIdle) override;
    bool LoadSettings(const XmlNode* pnode) override;
    void OnHostActivate(bool fActive) override;
    void ShowHelp() override;
    int  OpenItem(int row, const char* szFilter) override;
    int  DropFiles(HDROP hdrop) override;
    void ApplyFilterChoice() override;
    int  GetItem(int row, const char* szFilter, TagLoc* ploc) override;
    void SetProject(int32_t iprojNew) override;
    void ProjectClosed(int32_t iprojIn) override;

    bool FRebuildList(bool fInterruptible);
    void UpdateListTitle();
    void ApplyScope(const char* szScope);
    // Enter on a text or a row: true when the panel took it (a scope or a folder), false for the
    // caller to open.
    bool FGoToText(int row, const char* szText);
    int  OpenRowOrText(int row, const char* szText);
    void RefreshDropDown();
    void BuildColumns();
    void SetOptions(const ProjFileListOptions& opt);
    // The full path of a row (256 bytes); false outside the list.
    bool FRowPath(int row, char* szPath, bool* pfFolder) const;
    void SelectCurrentDocRow();

    Hlif plif = nullptr;            // owned
    bool fDirMode = false;          // one directory's files instead of the project's
    char szDir[256] = "";           // the directory of directory mode
    char szScope[256] = "";         // a pattern, "**" all project files, "." the current directory
    LbProjFile* plbf = nullptr;     // owned by its window
};

ProjFilePal* ProjFilePalNew(int32_t iproj);   // null when one exists or on failure
bool FEnsureProjFilePal();
bool FProjFilePalVisible();
// The selected row's path of the File List while it holds the keyboard focus; false otherwise.
bool FFocusedProjFilePath(char* szPath);
// "Project File List" (460), "Activate Project File List" (817) and its options (448): 0 done,
// 1 failed, 2 cancelled.
int ProjFilePalCmd(int icmd);
