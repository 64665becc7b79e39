// cmdsvc.h: what the toolkit asks of the command table, the key map and the status bar. The
// commands and shell modules install their answers at start-up; until then there are no
// commands and no keys, and status texts go nowhere. UI thread only.
#pragma once
#include <windows.h>
#include <cstdint>
#include "toolbox/keyinp.h"

class ICommandSource {
public:
    virtual ~ICommandSource() = default;
    // The display name (at most 255 bytes); false when the index is no command.
    virtual bool GetCmdName(int cmd, char* szBuf, int cbBuf) { (void)cmd; (void)cbBuf; szBuf[0] = 0; return false; }
    virtual void GetCmdDescription(int cmd, char* szBuf, int cbBuf) { (void)cmd; (void)cbBuf; szBuf[0] = 0; }
    virtual void GetCmdMasks(int cmd, uint32_t* pmaskRequire, uint32_t* pmaskDisable) { (void)cmd; *pmaskRequire = 0; *pmaskDisable = 0; }
    // The command list of a command that opens a submenu (ends at 0), null otherwise.
    virtual const int32_t* GetCmdSubmenu(int cmd) { (void)cmd; return nullptr; }
    virtual HBITMAP GetCmdBitmap(int cmd) { (void)cmd; return nullptr; }
    // The first key bound to the command, 0 when none, and a key's display text ("Ctrl+O").
    virtual KeyCode KeyOfCmd(int cmd) { (void)cmd; return 0; }
    // The default is the key's display name ("Ctrl+O").
    virtual void KeyDisplayText(KeyCode kc, char* szBuf, int cbBuf);
    // Status bar and command states.
    virtual void StatusMsg(const char* sz) { (void)sz; }
    virtual void StatusInvalidatePos() {}
    virtual void UpdateCommandStates(HWND hwnd) { (void)hwnd; }
    virtual bool FContextHelpMode() { return false; }
};

// The installed source; a default one (no commands) when none is set. Null restores the default.
ICommandSource* CommandSource();
void SetCommandSource(ICommandSource* psrc);
