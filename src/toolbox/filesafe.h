// filesafe.h: writing a whole file so that it always holds either its complete old bytes or its
// complete new bytes, however the write ends (a failure, a full disk, the process killed).
// Every writer of a user's file or of the editor's own state that rewrites a file whole uses it.
// UI thread only (the open-file table is not locked).
//
// The new bytes go to a temporary file "~cor-XXXXXXXX.saving" in the target's own folder (named
// through the folder's short form when the long one leaves no room for it), are
// forced to the disk and then take the target's place in one step (ReplaceFileW, which keeps the
// target's attributes; MoveFileExW replacing, write-through, where that fails, for example when
// the target does not exist yet; and always under Wine, whose ReplaceFileW is two moves, with no
// file at all between them). While a write runs, a marker "~cor-XXXXXXXX.pending" naming its
// temporary file sits in the journal folder, held open by the writer; a temporary file left by a
// killed process is found through its marker at the next start and removed. Nothing else is ever
// removed: only a file of the temporary form that a marker names.
#pragma once
#include "toolbox/file.h"
#include <type_traits>

extern const char ercCannotReplaceFile[];   // "Cannot replace file: %s"

// Writes the new contents into fn (a new empty file, position 0, read-write in the file table);
// its recorded size when the writer returns is the file's size. 1, or 0 to give the write up
// (with the error pending when the writer has one).
typedef int (*PfnWriteNewFile)(Fn fn, void* pvUser);

// Replaces the file at szPath (created when missing) by what pfnWrite writes. 1 when szPath holds
// the new bytes. 0 when any step failed, the writer included: szPath is untouched, the temporary
// file is gone, the error is pending (the writer's own, else the failing step's, with the path)
// and GetLastError gives the system's code of the failing step (ERROR_SHARING_VIOLATION when the
// file table itself holds szPath open).
int FWriteFileSafely(const char* szPath, PfnWriteNewFile pfnWrite, void* pvUser);

// The same with any callable taking the Fn and returning nonzero on success.
template <class F>
int FWriteFileSafely(const char* szPath, F&& fWrite)
{
    using T = std::remove_reference_t<F>;
    return FWriteFileSafely(
        szPath, [](Fn fn, void* pv) { return (*static_cast<T*>(pv))(fn) ? 1 : 0; },
        const_cast<void*>(static_cast<const void*>(&fWrite)));
}

// The folder of the pending-write markers (the program's temporary folder); none (empty or null):
// no markers are written and leftovers cannot be found.
void SetSafeWriteJournalDir(const char* szDir);
// Removes the temporary files of writes that never ended (their process was killed): each marker
// in the journal folder that no running write holds is deleted together with the temporary file
// it names. The count of temporary files removed.
int  CSweepSafeWriteLeftovers();
// True when the last component of the path has the temporary form "~cor-XXXXXXXX.saving".
bool FSafeWriteTempName(const char* szPath);

// Test seam: called at each step of a write with the temporary file's Fn (fnNil once it is
// closed) and path; false makes that step fail as a system call would (ERROR_WRITE_FAULT), except
// after swsReplaced, when the target holds the new bytes already.
enum SafeWriteStep { swsCreated, swsWritten, swsFlushed, swsClosed, swsReplaced };
typedef bool (*PfnSafeWriteStep)(int step, Fn fn, const char* szTemp);
void SetSafeWriteStepHookForTest(PfnSafeWriteStep pfn);
