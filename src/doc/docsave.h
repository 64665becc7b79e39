// docsave.h: writing documents back to disk (own name, new name, rename), backups of the
// previous contents, the captions and titles of documents, and the special documents: output
// buffers, search results, clips and files that came from an FTP site. UI thread only.
#pragma once
#include "doc/doc.h"

// ---- Writing text ----
// The document's text into fn from offset 0 in the encoding given; the size is set to what was
// written. 1 or 0 (error pending).
int FDocWriteText(Doc* pdoc, Fn fn, int lineEndKind, int32_t codePage);
int FDocWriteRuns(Doc* pdoc, Fn fn, int32_t codePage);
int FDocWriteLines(Doc* pdoc, Fn fn, int lineEndKind, int32_t codePage);
// Writes the document over the file at szPath; afterwards the document reads a private copy, is
// clean, and its save generation has risen.
int FDocWriteFile(Doc* pdoc, const char* szPath, int lineEndKind);

// ---- Saving ----
int  FDocSave(Doc* pdoc, const char* szPath, int lineEndKind, bool fDeferSync);
int  FDocSaveAs(Doc* pdoc, const char* szPath, bool fOfferProject, int lineEndKind);
void DocNoteSaved(Doc* pdoc);
int  FDocSaveSnippet(Doc* pdoc);
int  FDocRename(Doc* pdoc, const char* szPath);
// Test seam: the save writers fail once this many bytes were written (-1: never).
void SetSaveWriteLimitForTest(int64_t cb);

// ---- Backups ----
// "<folder>\<base>(<n>)<ext>", the first n from the tick count's low 13 bits that names no file.
void MakeBackupName(const char* szFolder, const char* szName, char* szOut);
void BackupPathOfFile(const char* szPath, char* szOut);   // "" when no backup folder is set
void KeepBackup(const char* szTempPath, const char* szPath);
bool FBackupFormName(const char* szName);   // "<base>(<digits>)<ext>"
// Deletes the old backups this editor made (noted when made, in the user's data folder), never
// another file of the backup folder. 0 when interrupted.
int  FPurgeOldBackups(bool fInterruptible);
// Test seam: the purge's present moment (null: the system clock).
void SetPurgeNowForTest(const FILETIME* pft);
// The noted backups of szOldDir that are now in szNewDir (moved with the folder) are noted there.
void NoteBackupsMoved(const char* szOldDir, const char* szNewDir);
void DocGetFileStamp(Doc* pdoc, FileStamp* pstamp);
void DocTouchFile(Doc* pdoc);

// ---- Captions and titles (256-byte buffers) ----
void GetDocCaption(Doc* pdoc, char* szOut, bool fFull);
void GetDocDisplayName(Doc* pdoc, char* szOut);
void GetDocTitleMarked(Doc* pdoc, char* szOut, bool fMarks, bool fHtml, bool fFull);
void GetDocTitle(Doc* pdoc, char* szOut);
void GetDocWindowTitle(Doc* pdoc, char* szOut);
void GetClipSource(Doc* pdoc, char* szOut);
extern bool fShowReadOnlyFileMarks;   // the source windows' option

// ---- Special documents ----
Doc* PdocOutputBuffer(const char* szName, bool fAllowCurrent, bool fNoPrompt, bool fClear);
Doc* PdocGetOutputBuffer(const char* szName, bool fAllowCurrent, bool fClear);
Doc* FChooseReplaceOrAppend(Doc* pdoc, const char* szName, bool fAllowCurrent);
// Test seam: the Replace / Append / Cancel answer (11, 12, 2) of the reuse question; 0 asks.
void SetReplaceOrAppendAnswerForTest(int key);
void DocCloseAndDeleteOutput(Doc* pdoc);
bool FDocCmdRunning(const Doc* pdoc);
bool FAnyCmdRunning();
void DocMakeClip(Doc* pdoc);
void DocUnmakeClip(Doc* pdoc);
void DocSetGenerated(Doc* pdoc);
void DocSetFinalEol(Doc* pdoc, bool f);
int  FDocUploadToFtp(Doc* pdoc);
Doc* PdocDownloadFromFtp(const char* szSite, const char* szRemoteFolder, const char* szFileName);
// The local path of a downloaded file: the remote name reduced to one valid file name in the
// temporary folder. False for a name with nothing left.
bool FFtpLocalPath(const char* szFileName, char* szOut);
