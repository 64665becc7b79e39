// cmdinfo.h: what the rest of the editor reads of the command table: a command's record and name
// by its index. The table belongs to the command registry, which installs itself as the provider
// at start-up; until then the table is empty, and tests install small tables in its place.
#pragma once
#include <windows.h>
#include <cstdint>

constexpr int icmdFirst = 1;
constexpr int icmdLast = 864;
constexpr int cCmdRows = 865;
constexpr int cchCmdNameMax = 255;
// Kinds as callers tell commands apart: 0 no command at that index.
constexpr int32_t cmdkCommand = 1;   // of the editor or a macro built-in: runnable from a macro
constexpr int32_t cmdkPanel = 2;     // acts on a panel, run by the panel itself
// Flags.
constexpr uint32_t fCmdFixedName = 0x1;   // the name is never computed at run time
constexpr uint32_t fCmdSubmenu = 0x2;

// 0 done, 1 failed, 2 cancelled (macro built-ins: non-zero success).
typedef int (*PfnCmdHandler)(int icmd);

struct CmdInfo {
    int32_t       kind;          // cmdkXxx
    PfnCmdHandler pfnHandler;    // null when the command has none
    int32_t       icmd;          // the row; a user command's base row; -1 the separator
    uint32_t      maskDisable;   // CmdState bits any of which disables it
    uint32_t      maskRequire;   // CmdState bits one of which must be set (0: none)
    int32_t       context;
    uint32_t      flags;         // fCmdXxx
    int32_t       key;           // a user command's key, else 0
    const char*   szDescription;
    const char*   szSignature;   // macro argument letters, or null
    HBITMAP       hbmp;          // toolbar image, or null
};

// Fills the record and the name (a 256-byte buffer) of the command icmd as written to files; an
// index the table does not hold gives an empty record (kind 0, no handler) and "".
void GetCmdInfo(int icmd, CmdInfo* pinfo, char* szName);

// The provider GetCmdInfo asks (with its outputs already cleared); null restores the empty table.
typedef void (*PfnCmdInfoSource)(int icmd, CmdInfo* pinfo, char* szName);
void SetCmdInfoSource(PfnCmdInfoSource pfn);
PfnCmdInfoSource CmdInfoSource();
