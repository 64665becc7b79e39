// toolbox.h: process-wide settings that higher layers hand down at start-up, so that toolbox code
// does not depend on them: the program and user-data folders, a table of command indices, the
// version record, the remote-access display preferences, the key-map lookup; and the low-level
// opening, locking and closing of the trace log file. UI thread only, except the log-file calls
// (under the log lock of erc.cpp).
#pragma once
#include <cstdint>
#include "toolbox/keyinp.h"
#include "toolbox/xmldoc.h"

// ---- Folders and commands ----

void SetToolboxProgramDir(const char* szDir);     // copies at most 255 bytes
void SetToolboxUserDataDir(const char* szDir);
const char* SzToolboxProgramDir();                // "" until set
const char* SzToolboxUserDataDir();

constexpr int cToolboxCommands = 20;
// The command indices of the command layer; entries 6 to 9 are cut, copy, paste and undo.
constexpr int icmdToolboxCut = 6, icmdToolboxCopy = 7, icmdToolboxPaste = 8, icmdToolboxUndo = 9;
void SetToolboxCommands(const int32_t* rgcmd);    // cToolboxCommands entries
int32_t CmdOfToolboxEntry(int i);                 // 0 for an entry outside the table

// The shell's key map, installed by the shell: the command bound to a key, 0 when none. Null (no
// key map loaded) answers 0.
typedef int32_t (*PfnCmdOfKey)(KeyCode kc);
void SetKeyMapLookup(PfnCmdOfKey pfn);
int32_t CmdBoundToKey(KeyCode kc);   // through the installed lookup; 0 without one
// The standard editing key for a key bound to the cut, copy, paste or undo command (Ctrl+X,
// Ctrl+C, Ctrl+V, Ctrl+Z); any other key unchanged, an unbound one too.
KeyCode KeyForEditControl(KeyCode kc);

// ---- Version ----

// The build date text and the program's version word (defaults: this build's date, VerProgram).
void SetToolboxVersion(const char* szBuildDate, VersionWord ver);
void FormatVersionText(char* szBuf, int cbBuf);     // "Version %d.%02d.%04d Built on %s"
void FormatProgramVersion(char* szBuf, int cbBuf);  // "%d.%02d.%04d"

// ---- Remote-access display preferences ----

struct RemoteAccessPrefs {
    int32_t fNoTransparent;     // "NoTransparent", default 1
    int32_t fNoLogoGraphics;    // "NoLogoGraphics", default 1
    int32_t fNoGradients;       // "NoGradients", default 0
    int32_t fNoAnimation;       // "NoAnimation", default 1
    int32_t fNoThemes;          // "NoThemes", default 0
    int32_t fNoSmoothScroll;    // "NoSmoothScroll", default 1
    int32_t fNoDropShadowText;  // "NoDropShadowText", default 0
    int32_t scalePercent;       // "ScalePercent", default 100
    int32_t fNoDblBuffer;       // "NoDblBuffer", default 0
};
extern RemoteAccessPrefs remoteAccessPrefs;   // the process's record

void InitRemoteAccessPrefs(RemoteAccessPrefs* prap);
// Adds the child "RemoteAccessPreferences" to the node: the switches as 0/1, the scale as a number.
// 1, or 0 when memory ran out.
int  WriteRemoteAccessPrefs(XmlNode* pnode, const RemoteAccessPrefs* prap);
// 0 when the node has no "RemoteAccessPreferences" child (the record keeps its values); else each
// attribute present with a valid value (a switch 0 or 1, the scale 10-1000) replaces its field,
// and 1.
int  FReadRemoteAccessPrefs(const XmlNode* pnode, RemoteAccessPrefs* prap);
void ApplyRemoteScale(const RemoteAccessPrefs* prap);   // the drawing layer's scale

// ---- The trace log file ----

// Opens szPath read-write in binary mode (created when missing), not inherited by children, and
// locks bytes 0 to 2,147,483,646 without waiting. The descriptor positioned at the end, or -1
// (another instance holds the lock, or the file cannot be opened).
int  FdOpenLogFile(const char* szPath);
void CloseLogFd(int fd);                          // unlocks (keeping the position) and closes
bool FWriteLogText(int fd, const char* sz);       // the text and CR LF; true when all was written
bool FWriteLogBytes(int fd, const char* pch, int cch);
