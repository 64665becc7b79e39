// undo.h: undo and redo of edit transactions. A record holds no text: it points at the saved line
// structure (block index, line lengths), window state and mark lists in the document's own undo
// file. Restoring a record undoes the edit, redoes it, or rolls back a failed transaction; the
// line changes of the record are then replayed to the listeners of edit notifications.
//
// Saved state, appended to the undo file at the record's offset (little-endian):
//   u32 byte count, then the block index block (the Rgl, byte for byte)
//   u32 line count, then that many u16 line lengths
//   48 bytes of window state (FWriteDocWindowState)
//   the three mark lists, each as a mark-list image
// Records from the undo position on are the redo chain; a new record drops it.
#pragma once
#include "doc/doc.h"

// Undo kinds of the change list.
constexpr int kundoWhole = 0;
constexpr int kundoInsert = 1;
constexpr int kundoDelete = 2;
constexpr int kundoChange = 3;

// Records the document's state before the outermost transaction. True when recorded (or nothing
// is recorded while held); false when refused: no undo file or list, or undo space exhausted and
// the user declined emptying the list.
bool FBeginUndoRecord(Doc* pdoc);
// Ends the outermost transaction's record (after its rollback when fRolledBack): a record of a
// transaction that changed nothing goes, and the redo chain it found comes back.
void EndUndoRecord(Doc* pdoc, bool fRolledBack);
void UndoNoteChange(Doc* pdoc, int kind, int32_t lnFirst, int32_t cln);
void SetUndoRecordName(Doc* pdoc, const char* szName);   // names the latest record (cut to 255)
const char* SzUndoRecordName(const Doc* pdoc, int i);     // "" out of range
// Undo and redo one record. False when refused (blocked, an open transaction, nothing to do, the
// saved-changes question declined) or when the saved state could not be read back (the document
// then stays as it was).
bool FUndo(Doc* pdoc);
bool FRedo(Doc* pdoc);
bool FCanUndo(Doc* pdoc);
bool FCanRedo(Doc* pdoc);
// Restores the latest record without asking: the rollback of a failed transaction.
bool RollbackEdit(Doc* pdoc);
void UndoHold(Doc* pdoc);
void UndoRelease(Doc* pdoc);
// Nestable suspension of the document's undo recording: edits in between make no records.
inline void DocSuspendUndo(Doc* pdoc) { UndoHold(pdoc); }
inline void DocResumeUndo(Doc* pdoc) { UndoRelease(pdoc); }
// Copies to the swap file the bytes of file fn that the saved states of records made while the
// document had foreign lines point at, and points those states there. False when a copy or a
// rewrite failed (the states already rewritten stay rewritten).
bool UndoRelocateRuns(Doc* pdoc, Fn fn);
void DocDeleteAuxFile(Doc* pdoc);      // the undo file and records
int  CUndoRecords(const Doc* pdoc);
int  CUndoChanges(const Doc* pdoc);    // change entries of the latest record
int  IUndoOf(const Doc* pdoc);         // the undo position (records that can be undone)

// The commands, on the current document: undo or redo once, or while possible.
constexpr int kcmdUndo = 0;
constexpr int kcmdUndoAll = 1;
void UndoCmd(int cmd);
void RedoCmd(int cmd);   // kcmdUndo: "Redo"; kcmdUndoAll: "Redo All"

// Test seams. The undo file's size limit (0: the real one); the next write of a saved state that
// fails (after nSucceed more writes succeed, -1 off); a listener of each replayed change
// (kind: the edit kind sent, kedWhole for a whole-document replay).
void SetUndoFileLimitForTest(uint32_t cbMax);
void SetUndoWriteFailForTest(int nSucceed);
typedef void (*PfnUndoReplay)(Doc* pdoc, int kind, int32_t ln, int32_t cln);
void SetUndoReplayObserverForTest(PfnUndoReplay pfn);
