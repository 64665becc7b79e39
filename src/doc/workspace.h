// workspace.h: workspace files (".corwork") and crash-recovery files (".cor_recovery"), one binary
// format: a 1056-byte header and the sections of the subsystems, then one 1612-byte record per
// document with its trailing data. A recovery file also carries each modified document's block
// index and line lengths, which point into the swap file named in its header. UI thread only.
//
// Header (little-endian): 0 magic 2051, 4 writer version, 8 oldest reader, 12 flags (bit 0
// recovery, bit 1 scroll link, bit 2 browser mode), 16 swap-file number, 20 swap path, 276
// project name, 532 current document, 788 record count, 792 window count, 812 history-mark
// counter, 928.. section offsets and lengths. Every number read is checked against the file.
#pragma once
#include "toolbox/file.h"
#include <cstdint>

constexpr uint32_t magicWorkspace = 2051;
constexpr uint32_t verWorkspaceMinReader = 0x4000015;
constexpr int cbWorkspaceHeader = 1056;
constexpr int cbWorkspaceRecord = 1612;
constexpr uint32_t fwsRecovery = 0x1;
constexpr uint32_t fwsScrollLinked = 0x2;
constexpr uint32_t fwsBrowserMode = 0x4;

// Writes the whole file at fn (emptied first). 1 when written; 0 on a write error or, with
// fInterruptible, when input is pending.
// szTarget: the file the bytes are for when fn is its temporary stand-in (null: fn's own file).
int FWriteWorkspace(Fn fn, bool fRecovery, bool fInterruptible, const char* szTarget = nullptr);
// Reads a file written by FWriteWorkspace; with fOpenDocuments its documents are found or opened
// (recovery: their unsaved line structure restored). 1 when read; 0, nothing changed where the
// file does not hold together, otherwise.
int FReadWorkspace(Fn fn, bool fRecovery, bool fOpenDocuments);
int FWriteWorkspaceFile(const char* szPath);
int FLoadWorkspace(const char* szPath, bool fOpenDocuments);

// The recovery checkpoint. Skipped (1) while held; 0 when the file could not be written.
int  FWriteRecoveryFile(bool fInterruptible);   // fInterruptible: input gives the checkpoint up
int  FCheckpointRecovery(bool fInterruptible);   // only when a user document changed since the last one
void RecoveryHold();
void RecoveryRelease();
void GetRecoveryFilePath(char* szBuf);     // 256 bytes; "" before the first checkpoint

struct RecoveryState {
    bool fFound;        // a previous run's file was taken
    bool fSkipped;      // the user chose to skip recovery this time
    char szPath[256];   // the file taken
};
// Looks for another run's "*.cor_recovery" in the temporary folder that no running instance holds
// open, asks, and opens it with the swap file it names. 1 when a recovery is to follow.
int  FCheckRecoveryAtStart(RecoveryState* pstate);
int  FRecoverAtStart();
void CloseRecoveryFile();   // shutdown: deletes this run's file, the working copies kept for it, an unread placeholder

// Closes every document, writing the recovery file (fKeepForRecovery) or the workspace file
// first. 1 when all were closed; on failure every document keeps its former fNoSave.
int  FCloseAllFiles(bool fKeepForRecovery, bool fAskSave);
void SetWorkspaceFilePath(const char* szPath);   // the file FCloseAllFiles writes; "" none
void GetWorkspaceFilePath(char* szBuf);          // 256 bytes

// Start-up: clears the state that sections 4 to 7 restore (search strings, recorder).
void ResetWorkspaceState();

// The edit-box history section holds the dialog fields' shared history; tests may put their own
// writer and reader (null writes it empty, length 0, and reads nothing). The reader gets the
// file at the section.
typedef bool (*PfnWorkspaceSection)(Fn fn);
void SetEditHistorySectionHandlers(PfnWorkspaceSection pfnWrite, PfnWorkspaceSection pfnRead);

struct SymbolFilter;
// The symbol filter of a file from an older writer gets the types added since (by writer version).
void RepairSymbolFilter(SymbolFilter* pfilter, uint32_t verWriter);

// True for a path in the temporary folder of the temporary-file name form: only such paths read
// from a workspace or recovery file are ever deleted.
bool FTempFormPath(const char* szPath);

// Test seam: the next recovery checkpoint fails.
void SetRecoveryWriteFailForTest(bool f);
