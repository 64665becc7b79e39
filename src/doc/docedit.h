// docedit.h: edit transactions, edit notifications, edit errors, the pending line and the run
// helpers shared by the line operations. Every change to a document's lines happens between
// FDocBeginEdit and FDocEndEdit and is announced once through DocNoteEdit; an error raised inside
// is reported, and the transaction rolled back, when the outermost transaction ends.
#pragma once
#include "doc/doc.h"
#include "doc/sln.h"

// Edit error codes.
constexpr int ercEditTooManyLines = 1;
constexpr int ercEditOutOfMemory = 2;
constexpr int ercEditNotAllowed = 3;
constexpr int ercEditNoUndoSpace = 4;
constexpr int ercEditMacroRunning = 5;
constexpr int ercEditReadOnly = 6;
constexpr int ercEditBrowseMode = 7;
constexpr int ercEditJoinTooLong = 8;
constexpr int ercEditSwapFull = 9;      // the swap file reached its 4 GB offsets
constexpr int ercEditInsertTooLong = 10; // an insertion would pass the line limit
constexpr int ercEditFileError = 11;    // a swap or staging file could not be written (or read):
                                        // reported with the file layer's own text

// Edit kinds of the notifications.
constexpr int kedInsert = 1;
constexpr int kedDelete = 2;
constexpr int kedWhole = 4;
constexpr int kedChange = 5;

constexpr int32_t clnDocMax = 2147483638;

// ---- Transactions ----
bool FDocBeginEdit(Doc* pdoc);
bool FDocEndEdit(Doc* pdoc);        // true when no error is pending
bool FDocEditRefused(Doc* pdoc);    // records the refusal (codes 6, 5, 7)
bool FDocEditBlocked(Doc* pdoc);    // the same tests, recording nothing
bool FDocIdleEditable(Doc* pdoc);
void SetBrowseModeSuspended(bool f);   // DocClear's refusal check ignores Browse Mode
bool FDocNoFailedEdit(Doc* pdoc);
int  EditDepthAll();
bool FInReplaceLine();
void SetInReplaceLine(bool f);
bool FAnyDocModified();
void SetAnyDocModified(bool f);

// ---- Errors ----
const char* SzEditErrorMessage(int code);   // "" for an unknown code
void SetEditError(int code, Doc* pdoc);     // pdoc null names no document
// Records ercEditFileError with the file layer's pending text ("File write error for %s" naming
// fn when there is none).
void SetEditFileError(Fn fn, Doc* pdoc);
void ClearEditError();
bool FEditErrorPending();
int  EditErrorCode();
const char* SzEditErrorDoc();
void ReportEditError();                     // shows "%s\n\n%s" (message, path) as a warning
Doc* DocEditedNow();
bool FDocReserveLines(Doc* pdoc, int32_t n);
// Spare lines the length array keeps beyond cln lines when it grows (an eighth, at least 500);
// it shrinks only when more than twice that is spare.
int32_t ClnLengthSlack(int64_t cln);

// ---- Notifications ----
void DocNoteEdit(Doc* pdoc, int kind, int32_t lnFirst, int32_t lnLast);
void DocBroadcastEdit(Doc* pdoc, int kind, int32_t lnFirst, int32_t lnLast);
// Undo and redo: the whole-document notice of a restored line structure, then each replayed
// change (cln lines at ln; kedWhole for one change of everything). With fReplayFollows the
// restore notice leaves line-following state (window folds) to the replayed changes;
// FDocRestoreReplayFollows says so while that notice goes out.
void DocBroadcastRestore(Doc* pdoc, bool fReplayFollows);
bool FDocRestoreReplayFollows();
void DocBroadcastReplay(Doc* pdoc, int kind, int32_t ln, int32_t cln);
void DocNoteLineCount(Doc* pdoc, int32_t ln, int32_t delta);
void DocSetDirty(Doc* pdoc);
void DocClearDirty(Doc* pdoc);
void SuspendClipboardSync();
void ResumeClipboardSync();
bool FClipboardSyncSuspended();

// ---- Pending line ----
// Fetches line ln into psln and makes it the pending line, held in memory. Refused (code 3) for a
// line outside the document; another pending line is flushed first (false when that fails).
bool FDocBeginPendingLine(Doc* pdoc, int32_t ln, Sln* psln);
void DocPendingLineChanged(const Sln* psln);
// Writes the pending line to the swap file and forgets it; a pending line whose run is gone (the
// lines were built again) is forgotten unwritten. False when the write fails.
bool FDocFlushPendingLine();
void DocClearPendingLine();
// A restored structure whose run at ln is marked pending takes psln as that pending line (after
// a recovery, before its files are renumbered). False, nothing changed, when no run starts at ln
// marked so, its stored length is not the text's plus the line end, or another line is pending.
bool FDocAdoptPendingLine(Doc* pdoc, int32_t ln, const Sln* psln);
Doc* DocPending();
int32_t LnPending();
const Sln* PslnPending();

// ---- Runs ----
int  IrunStartAt(Doc* pdoc, int32_t ln);    // -1 when memory is short
bool FDocMergeRun(Doc* pdoc, int irun);
// Line ln, the first of run irun, which holds more lines, was written again at offset ib of the
// swap file (cb bytes, line end included): when run irun - 1 ends at ib (FDocMergeRun's test),
// the line becomes that run's last and run irun starts at ln + 1; the caller then stores the
// line's new length. False, nothing changed, otherwise.
bool FDocLineJoinsRunBefore(Doc* pdoc, int irun, uint32_t ib, uint32_t cb);
// A run of edited lines from line ln at offset ib of the swap file, in the document's save
// generation.
DocRun SwapRunAt(const Doc* pdoc, int32_t ln, uint32_t ib);
// Forgets what merges learnt of the swap file's runs: called when another swap file takes over.
void ForgetRunReach();
// Appends the bytes and CR LF at the end of file fn; the offset written, or false with the edit
// error recorded, naming pdoc (may be null): a write failure, or an end past 32-bit offsets.
bool FAppendLineToFile(Fn fn, Doc* pdoc, const char* pch, int cch, uint32_t* pib);
// The same for cb bytes as they stand.
bool FAppendBytesToFile(Fn fn, Doc* pdoc, const void* pv, uint32_t cb, uint32_t* pib);
inline bool FAppendLineToSwap(const char* pch, int cch, uint32_t* pib)
{
    return FAppendLineToFile(FnSwap(), nullptr, pch, cch, pib);
}
// Makes runs start at ln and at ln + n; false when memory is short.
bool FDocRunsStartAt(Doc* pdoc, int32_t ln, int32_t n, int* pirunFirst, int* pirunLim);
bool FDocMoveRunsOfFile(Doc* pdoc, Fn fn);
bool FMoveSharedRuns(Fn fn, Doc* pdocExcept);
void DocRepointRuns(Fn fnOld, Fn fnNew);
// The runs-shared mark of a file: runs of it were copied into another document.
void SetFileRunsShared(Fn fn, bool fShared);
bool FFileRunsShared(Fn fn);
void DocsRenumberFiles(const Fn* mapFn, int cMap);
