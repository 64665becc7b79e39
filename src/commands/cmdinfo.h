// cmdinfo.h: what the rest of the editor reads of the command table: a command's kind, handler
// and name by its index. The table itself belongs to the command registry; until it exists the
// table is empty, and a provider can be installed in its place (the tests' small tables).
#pragma once
#include <cstdint>

constexpr int icmdFirst = 1;
constexpr int icmdLast = 864;
constexpr int cchCmdNameMax = 255;
constexpr int32_t cmdkCommand = 1;     // an ordinary command, runnable from a macro

typedef void (*PfnCmdHandler)();

struct CmdInfo {
    int32_t       kind;        // cmdkXxx, 0 for an unused index
    PfnCmdHandler pfnHandler;  // null when the command has none
};

// Fills the record and the name (a 256-byte buffer) of the command icmd; an index outside
// icmdFirst..icmdLast, or one the table does not hold, gives kind 0, no handler and "".
void GetCmdInfo(int icmd, CmdInfo* pinfo, char* szName);

// The provider GetCmdInfo asks (with its outputs already cleared); null restores the empty table.
typedef void (*PfnCmdInfoSource)(int icmd, CmdInfo* pinfo, char* szName);
void SetCmdInfoSource(PfnCmdInfoSource pfn);
