// cmd.h: the command registry (the command table, its categories and old names, the user
// commands) and running a command by its index. UI thread only.
//
// A command index: 0 none, 1-864 a table row, 865-1999 row 370 ("Unimplemented Command"),
// 2000-3999 a user command (slot index - 2000), -1 the menu separator; anything else names no
// command.
#pragma once
#include "commands/cmdinfo.h"
#include <windows.h>
#include <cstdint>

constexpr int icmdSeparator = -1;
constexpr int icmdUnimplemented = 370;
constexpr int icmdUserFirst = 2000;
constexpr int cUserCmdSlots = 2000;   // user commands 2000..3999
constexpr int cCmdCategories = 24;
constexpr int cchUserCmdNameMax = 246;
// Bases of user commands.
constexpr int cmdUserMacro = 32, cmdUserWindow = 114, cmdUserRun = 136, cmdUserRelation = 498,
              cmdUserRecentFile = 503, cmdUserSnippet = 828, cmdUserTheme = 844;

// One row of the command table. Only the macro-name link and the image cache change at run time.
struct CmdRecord {
    uint32_t      maskDisable;
    uint32_t      maskRequire;
    const char*   szName;          // never null; "" for unnamed rows
    const char*   szDescription;   // may be null
    int32_t       category;
    int32_t       context;         // 0 the editor, 1 macro text only, 2.. a panel
    uint32_t      kind;            // fCmdFixedName, fCmdSubmenu
    PfnCmdHandler pfnHandler;      // null: nothing to run
    int32_t       icmdMacroNext;   // the macro interpreter's name-hash chain
    const char*   szSignature;     // macro argument letters (i, s, v), or null
    const char*   szImage;         // toolbar bitmap resource name, or null
    HBITMAP       hbmpCache;       // the loaded image (menu colour behind it), kept until exit
};
extern CmdRecord CommandTable[cCmdRows];

// One user command: its base row, a key whose meaning depends on the base, and a name.
struct AllocatedCmd {
    int32_t base;
    int32_t key;
    char    szName[cchUserCmdNameMax + 1];
};

// Start-up: hands the toolkit its standard commands, builds the old-name list and installs the
// registry as the table every module reads (GetCmdInfo, CommandSource). False when the list
// cannot be made.
bool InitCmdTable();
// The standard-command slots handed to the toolkit (20 entries).
const int32_t* StdCmdIds();

void GetCmdCategoryName(int category, char* szBuf);   // "" for one outside 0..23
// Fills the record and, when szName (256 bytes) is given, the name; an index that names no
// command gives an empty record and "". Returns szName.
char* FillCmdInfo(int icmd, CmdInfo* pinfo, char* szName, bool fWithCategory, bool fStableName);
void GetCmdName(int icmd, char* szBuf);                       // the display name
const char* SzCmdDescription(int icmd);                       // "" when none
HBITMAP GetCmdBitmap(int icmd);                               // null when none
// Test seam: the module toolbar images are loaded from (null: the program's own).
void SetCmdImageModuleForTest(HMODULE hmod);
void GetCmdMasks(int icmd, uint32_t* pmaskRequire, uint32_t* pmaskDisable);
// A submenu row's command list (ends at 0), from the provider its owner installs; null otherwise.
typedef const int32_t* (*PfnCmdSubmenu)(int icmd);
void SetCmdSubmenuProvider(int icmd, PfnCmdSubmenu pfn);
const int32_t* GetCmdSubmenu(int icmd);
// The menu prefix of a zero-based position: "&1  ".."&9  ", "1&0 ", "&A  ".."&Z  ", then three
// blanks; without mnemonics the same without the ampersands.
void GetMenuPrefix(int n, bool fMnemonic, char* szBuf);

// Enable tests against a CmdState word.
bool FCmdAllowedInState(const CmdInfo* pinfo, uint32_t state);
bool FCmdEnabled(int icmd);

// Names to indices: context-0 rows with a handler (case and trailing dots ignored), then the old
// names; a custom command's name gives its user command. 0 when nothing is found.
int IcmdFromName(const char* szName);

// User commands.
int  IcmdDefineUserCmd(const char* szName);   // the base-32 command of that name, made when new; 0 for ""
int  IcmdFindUserCmd(const char* szName);     // case-sensitive; 0 when none or for ""
int  IcmdAllocate(const AllocatedCmd* pac);   // lowest free slot; 0 when full or the name is too long
int  IcmdFindAllocated(int base, int key);
bool FNextAllocatedCmdOfBase(int base, int* ppos, AllocatedCmd* pac);   // start with *ppos -1
int  GetAllocatedCmdKey(int icmd);
void RemoveAllocatedCmd(int icmd);   // off every menu and every queue of the run path; frees the slot
void RemoveAllocatedCmdsOfBase(int base);
bool FCmdInUse(int icmd);

// Writes "<prefix>command: <name>" to the trace log.
void LogCmd(int icmd, const char* szPrefix);

// Runs the command icmd from the source (0 menus and buttons, 1 keys, 2 macros, 3 DDE), then the
// commands its handler queued, last queued first, while each succeeds: true when the last handler
// returned 0 (a row without a handler counts as done). False when the index names no command,
// the command is not enabled (beeps; from a macro alerts), or memory ran low (reported once, and
// nothing queued runs). Nothing runs unless the program is running (AppState 1), queued commands
// included. A handler that runs a command runs it with a queue of its own; its own queue waits
// meanwhile.
bool RunCmd(int icmd, int source);
// Queues a command to run after the running handler; dropped when 20 wait or when no command
// runs. The count before.
int PushPendingCmd(int icmd);
// Drops what the running handler has queued so far (a nested command's queue stays its own).
void DropPendingCmds();
int LastCmdResult();   // the last handler's result
int LastCmdRun();
// The command waits in the run path's stack of pending commands (of any run in progress).
bool FCmdPending(int icmd);
// The source of the command running now (0 when none runs).
int CmdSourceRunning();
// The running command came from a menu or a button with the Ctrl key down (handlers offer
// their variant then).
bool FCtrlClickedCmd();
