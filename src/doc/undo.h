// undo.h: undo records of edit transactions. A record holds no text: it points at the saved line
// structure (block index, line lengths) in the document's own undo file, which is restored to
// undo the edit or to roll back a failed transaction.
#pragma once
#include "doc/doc.h"

// Undo kinds of the change list.
constexpr int kundoWhole = 0;
constexpr int kundoInsert = 1;
constexpr int kundoDelete = 2;
constexpr int kundoChange = 3;

// Records the document's state before the outermost transaction. 1 when recorded (or nothing
// is recorded while held), 0 when refused (no undo file, or undo space exhausted).
bool FBeginUndoRecord(Doc* pdoc);
void UndoNoteChange(Doc* pdoc, int kind, int32_t lnFirst, int32_t cln);
// Restores the latest record without asking: the rollback of a failed transaction.
bool RollbackEdit(Doc* pdoc);
void UndoHold(Doc* pdoc);
void UndoRelease(Doc* pdoc);
void DocDeleteAuxFile(Doc* pdoc);      // the undo file and records
int  CUndoRecords(const Doc* pdoc);
int  CUndoChanges(const Doc* pdoc);    // change entries of the latest record
