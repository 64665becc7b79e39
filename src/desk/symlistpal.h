// symlistpal.h: SymListPal, the base of the panels whose rows are the files and symbols of one
// project (the project panels). Every row can be turned into a symbol location; on that the base
// builds opening a row, the bookkeeping that tells a panel when its rows are stale, and the panel
// commands that act on the selected files or symbols. UI thread only.
//
// A row whose location has the type File (20) is a file, Directory (24) a folder; the location's
// path names it.
#pragma once
#include "desk/listerwindow.h"
#include "symbols/tag.h"
#include <vector>

// What a project panel answers about its rows and its project. The Context and Relation windows
// ask a focused panel for its current symbol through it; the project panels' host tells it of
// project changes.
class ISymListPal {
public:
    // The current row's location (the filter text as its text); nonzero when it has one.
    virtual int  GetCurrentItem(TagLoc* ploc) = 0;
    // The location of a row; nonzero when the row has one. Every derived panel supplies it.
    virtual int  GetItem(int row, const char* szFilter, TagLoc* ploc) = 0;
    // Jumps to the row's location; 1 when the jump succeeded.
    virtual int  OpenRow(int row, const char* szFilter) = 0;
    // A File or Directory row: its path (256 bytes), *pfFolder for a folder, 1; 0 for other rows.
    virtual int  GetRowFile(int row, char* szPath, bool* pfFolder) = 0;
    // A panel command (the command table's index); 1 when the panel handled it.
    virtual int  DoCommand(int icmd) = 0;
    // GetCurrentItem, only while the panel is visible and holds the keyboard focus.
    virtual int  GetFocusedItem(TagLoc* ploc) = 0;
    virtual void SetProject(int32_t iproj) = 0;
    virtual void ProjectChanged(int32_t iproj) = 0;   // the rows go stale when it is the panel's
    virtual void ProjectClosed(int32_t iproj) = 0;    // the panel's own: no project, empty filter and list
    virtual void ProjectOpened(int32_t iproj) = 0;
    virtual void MarkItemsChanged() = 0;              // configuration or symbol data changed
    // 1 when the rows must be built again: a change was counted, the project's change stamp or the
    // document types moved since NoteBuilt.
    virtual int  FNeedsRebuild() = 0;
    // The document type of the current row's file; 0 without one or for a folder.
    virtual int  DocTypeOfCurrentRow() = 0;

protected:
    ~ISymListPal() = default;
};

class SymListPal : public ListerPalette, public ISymListPal {
public:
    SymListPal() = default;
    ~SymListPal() override = default;

    // ISymListPal (GetItem stays the derived panel's).
    int  GetCurrentItem(TagLoc* ploc) override;
    int  OpenRow(int row, const char* szFilter) override;
    int  GetRowFile(int row, char* szPath, bool* pfFolder) override;
    int  DoCommand(int icmd) override;
    int  GetFocusedItem(TagLoc* ploc) override;
    void SetProject(int32_t iprojNew) override;
    void ProjectChanged(int32_t iprojChanged) override;
    void ProjectClosed(int32_t iprojClosed) override;
    void ProjectOpened(int32_t iprojOpened) override;
    void MarkItemsChanged() override { ++cChanges; }
    int  FNeedsRebuild() override;
    int  DocTypeOfCurrentRow() override;

    // IListerPalette: the same count as MarkItemsChanged.
    void MarkListChanged() override { ++cChanges; }

    // Right after the derived panel built its rows: FNeedsRebuild answers 0 until the next change.
    void NoteBuilt();
    // GetRowFile for the list's current row; 0 without a current row.
    int  GetCurrentRowFile(char* szPath, bool* pfFolder);
    // The text of the first two selected symbols, each in a scratch document "%s in %s", compared
    // side by side. 1 done; 0 after a warning.
    int  CompareSelected();

    int32_t iproj = -1;          // the project whose rows the panel shows, -1 none
    int32_t cChanges = -1;       // counted by every event that makes the rows stale
    int32_t cBuilt = 0;          // cChanges when the rows were last built
    int32_t projStamp = -1;      // the project's change count then; -1 without a project
    int32_t docTypeStamp = -1;   // the document types' change count then

protected:
    std::vector<int> SelectedRows();
    // The panel's own update at once, after a command changed its project or files.
    void UpdateNow();

private:
    int  CmdRemoveFiles();
    int  CmdNewFile();
    int  CmdDeleteFiles();
    int  CmdRename();
    int  CmdSearchFiles();
    int  CmdPrintFiles();
};
