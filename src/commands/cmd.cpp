// cmd.cpp: the command registry and running a command by its index.
#include "commands/cmd.h"
#include "commands/cmddoc.h"
#include "commands/cmdedit.h"
#include "commands/cmdhandlers.h"
#include "commands/cmdinfo.h"
#include "commands/customcmd.h"
#include "commands/cmdmisc.h"
#include "display/swdraw.h"
#include "doc/doc.h"
#include "doc/docedit.h"
#include "doc/typing.h"
#include "shell/config.h"
#include "shell/keymap.h"
#include "shell/main.h"
#include "shell/status.h"
#include "toolbox/bmp.h"
#include "toolbox/cmdsvc.h"
#include "toolbox/dd.h"
#include "toolbox/erc.h"
#include "toolbox/menu.h"
#include "toolbox/shellsvc.h"
#include "toolbox/sound.h"
#include "toolbox/stl.h"
#include "toolbox/strings.h"
#include "toolbox/toolbox.h"
#include <windows.h>
#include <cstdio>
#include <cstring>

namespace {

const char* const rgszCategory[cCmdCategories] = {
    "None", "All Commands", "File", "Edit", "Search", "Project", "Options", "View", "Windows", "Help",
    "Symbol", "Navigation", "Build", "Source Control", "Macro", "Custom Cmd", "User Tool", "Application",
    "Menu", "Toolbar", "FTP", "Outline", "File Compare", "Tools",
};

const int32_t rgStdCmdIds[cToolboxCommands] = {321, 332, 368, 42, 451, 457, 90, 91, 92, 87,
                                               496, 44, 0, 155, 480, 481, 478, 513, 33, 701};

struct CmdAlias {
    const char* szName;
    int32_t icmd;
};
// The first 44 name macro functions; the rest are earlier names of commands.
const CmdAlias CmdAliasTable[] = {
    {"STR_TRUNC", 267}, {"STR_MID", 268}, {"GET_CUR_SYMBOL", 271}, {"GET_SYM_LINE", 272},
    {"GETSYMLINE", 272}, {"ASCII", 304}, {"NEW_BUF", 195}, {"OPEN_BUF", 201}, {"CLOSE_BUF", 202},
    {"SAVE_BUF", 203}, {"SAVE_BUF_AS", 204}, {"SET_BUF_FOCUS", 205}, {"SETBUFFOCUS", 205},
    {"GET_BUF_FOCUS", 218}, {"GETBUFFOCUS", 218}, {"GET_BUF_LINE", 206}, {"PUT_BUF_LINE", 207},
    {"INS_BUF_LINE", 208}, {"APPEND_BUF_LINE", 209}, {"DEL_BUF_LINE", 210}, {"CUT_BUF_LINE", 211},
    {"GET_BUF_LINE_COUNT", 214}, {"GET_BUF_LINE_LEN", 215}, {"GET_BUF_NAME", 259},
    {"SET_BUF_SEL_STR", 262}, {"SET_BUF_INS", 275}, {"GET_BUF_LINE_CUR", 244}, {"GETBUFLNCUR", 244},
    {"GET_BUF_SEL_STR", 245}, {"GET_BUF_HANDLE", 200}, {"ISCTRLKEY", 301}, {"ISALTKEY", 302},
    {"NEW_WND", 227}, {"CLOSE_WND", 228}, {"GET_WND_HANDLE", 229}, {"GETWNDHANDLE", 229},
    {"GET_WND_FOCUS", 230}, {"GETWNDFOCUS", 230}, {"SET_WND_FOCUS", 231}, {"SETWNDFOCUS", 231},
    {"GET_WND_SEL_FIRST_LINE", 322}, {"GET_WND_SEL_LAST_LINE", 323}, {"GET_WND_SEL_FIRST_ICHAR", 324},
    {"GET_WND_SEL_LIM_ICHAR", 325}, {"Open_Files", 342}, {"Mark", 108}, {"Project-Wide Rename", 347},
    {"Revert", 142}, {"Project Options", 67}, {"Look Up References", 295}, {"Browse Global Symbols", 61},
    {"Tool Bar", 326}, {"Project Symbol Classes", 462}, {"Project Document Types", 467},
    {"Document Options", 69}, {"Clip Window Properties", 336}, {"Context Window Properties", 360},
    {"Symbol Window Properties", 445}, {"Project File List Properties", 448},
    {"Relation Window Properties", 449}, {"Relation Graph Properties", 456},
    {"Window List Properties", 637}, {"FTP Browser Properties", 689},
    {"Project Folder Browser Properties", 707}, {"Project Symbol List Properties", 708},
    {"Project Symbol Category List Properties", 709}, {"Project File Type List Properties", 739},
    {"Bookmarking Options", 752}, {"Keyword List", 428}, {"Open Project File List", 820},
    {"Save As HTML", 682}, {"File Types", 69}, {"Import Library Symbols", 737}, {"Rename", 34},
    {"Manage Themes", 839}, {"Project Symbol Window Options", 708}, {nullptr, 0},
};

Dd* ddAliases = nullptr;

// The user-command list: slots keep their positions; a free slot is reused lowest first.
struct UserCmdSlot {
    bool fUsed;
    AllocatedCmd ac;
};
UserCmdSlot rgUserCmd[cUserCmdSlots];
int cUserCmdSlotsUsed = 0;   // one past the highest slot ever used

PfnCmdSubmenu rgpfnSubmenu[cCmdRows];

const AllocatedCmd* PacOfCmd(int icmd)
{
    if (icmd < icmdUserFirst || icmd >= icmdUserFirst + cUserCmdSlots)
        return nullptr;
    const UserCmdSlot& slot = rgUserCmd[icmd - icmdUserFirst];
    return slot.fUsed ? &slot.ac : nullptr;
}

void CopyName(char* szTo, const char* szFrom)
{
    snprintf(szTo, cchCmdNameMax + 1, "%s", szFrom ? szFrom : "");
}

HMODULE hmodImages;   // null: the program's own resources

// The row's image with magenta turned into the menu colour, loaded on first use; a failed load
// is tried again next time.
HBITMAP HbmpOfRow(CmdRecord* prec)
{
    if (!prec->szImage || prec->hbmpCache)
        return prec->hbmpCache;
    HBITMAP hbmp = HbmpLoadScaled(hmodImages ? hmodImages : ::GetModuleHandleW(nullptr), prec->szImage);
    if (!hbmp)
        return nullptr;
    prec->hbmpCache = HbmpReplaceColor(hbmp, RGB(255, 0, 255), ::GetSysColor(COLOR_MENU));
    ::DeleteObject(hbmp);
    return prec->hbmpCache;
}

void RegistryCmdInfo(int icmd, CmdInfo* pinfo, char* szName)
{
    FillCmdInfo(icmd, pinfo, szName, false, true);
}

// The toolkit's view of the registry.
class CmdRegistrySource : public ICommandSource {
public:
    bool GetCmdName(int cmd, char* szBuf, int cbBuf) override
    {
        char sz[cchCmdNameMax + 1];
        CmdInfo info;
        FillCmdInfo(cmd, &info, sz, false, false);
        snprintf(szBuf, cbBuf, "%s", sz);
        return info.kind != 0;
    }
    void GetCmdDescription(int cmd, char* szBuf, int cbBuf) override
    {
        snprintf(szBuf, cbBuf, "%s", SzCmdDescription(cmd));
    }
    void GetCmdMasks(int cmd, uint32_t* pmaskRequire, uint32_t* pmaskDisable) override
    {
        ::GetCmdMasks(cmd, pmaskRequire, pmaskDisable);
    }
    const int32_t* GetCmdSubmenu(int cmd) override { return ::GetCmdSubmenu(cmd); }
    HBITMAP GetCmdBitmap(int cmd) override { return ::GetCmdBitmap(cmd); }
    KeyCode KeyOfCmd(int cmd) override { return ::KeyOfCmd(cmd); }
    void StatusMsg(const char* sz) override { ::StatusMsg("%s", sz ? sz : ""); }
    void StatusInvalidatePos() override { ::StatusInvalidatePos(); }
};
CmdRegistrySource registrySource;

int sourceRunning;
int icmdLastRun;
int cmdResultLast;
bool fMemoryReported;
// Commands queued by the running handler, taken last-in first-out.
constexpr int cPendingCmdsMax = 20;
int rgPendingCmd[cPendingCmdsMax];
int cPendingCmds;

void DropPendingCmd(int icmd);

}  // namespace

bool InitCmdTable()
{
    SetToolboxCommands(rgStdCmdIds);
    SetCmdSubmenuProvider(505, SpecialEditSubmenu);
    // Recent Files is a submenu from the start, even while the list is empty.
    SetCmdSubmenuProvider(504, RecentFilesSubmenu);
    if (!ddAliases) {
        ddAliases = DdNew(77, 0, 51);
        if (!ddAliases)
            return false;
        bool fOk = true;
        for (const CmdAlias* pa = CmdAliasTable; pa->icmd && fOk; ++pa)
            fOk = FDdInsert(ddAliases, pa->szName, &pa->icmd);
        // The hash is made now: made at the first lookup, a lookup while memory is short would
        // find no old name.
        if (!fOk || !FEnsureStlHash(ddAliases)) {
            FreeDd(ddAliases);
            ddAliases = nullptr;
            return false;
        }
    }
    SetCmdInfoSource(RegistryCmdInfo);
    SetCommandSource(&registrySource);
    return true;
}

const int32_t* StdCmdIds() { return rgStdCmdIds; }

void GetCmdCategoryName(int category, char* szBuf)
{
    strcpy(szBuf, category >= 0 && category < cCmdCategories ? rgszCategory[category] : "");
}

char* FillCmdInfo(int icmd, CmdInfo* pinfo, char* szName, bool fWithCategory, bool fStableName)
{
    *pinfo = CmdInfo{};
    if (szName)
        szName[0] = 0;
    if (icmd == icmdSeparator) {
        pinfo->icmd = icmdSeparator;
        pinfo->szDescription = "Separates items on menus.";
        if (szName)
            strcpy(szName, "---Menu Separator---");
        return szName;
    }
    // Below -1, from 4000, and free slots name nothing: nothing outside the list is read.
    if (icmd < 0 || icmd >= icmdUserFirst + cUserCmdSlots)
        return szName;
    const AllocatedCmd* pac = nullptr;
    int irow = icmd;
    if (icmd >= icmdUserFirst) {
        pac = PacOfCmd(icmd);
        if (!pac || pac->base < 0 || pac->base > icmdLast)
            return szName;
        irow = pac->base;
        pinfo->key = pac->key;
    } else if (icmd > icmdLast) {
        irow = icmdUnimplemented;
    }
    CmdRecord* prec = &CommandTable[irow];
    pinfo->icmd = irow;
    pinfo->flags = pac ? (prec->kind & fCmdSubmenu) : prec->kind;
    pinfo->maskDisable = prec->maskDisable;
    pinfo->maskRequire = prec->maskRequire;
    pinfo->context = prec->context;
    pinfo->szDescription = prec->szDescription;
    pinfo->szSignature = prec->szSignature;
    pinfo->pfnHandler = prec->pfnHandler;
    pinfo->hbmp = HbmpOfRow(prec);
    if (prec->szName[0] || prec->pfnHandler || pac)
        pinfo->kind = prec->context <= 1 ? cmdkCommand : cmdkPanel;
    if (!szName)
        return szName;
    if (pac && pac->base == cmdUserMacro)
        CopyName(szName, pac->szName);
    else if (!(pinfo->flags & fCmdFixedName) && GetDynamicCmdName(icmd, pinfo, fStableName, szName))
        ;
    else if (prec->szName[0])
        CopyName(szName, prec->szName);
    else if (pac)
        CopyName(szName, pac->szName);
    if (fWithCategory && szName[0] && prec->category > 1 && prec->category < cCmdCategories) {
        char sz[cchCmdNameMax + 1];
        snprintf(sz, sizeof sz, "%s: %s", rgszCategory[prec->category], szName);
        strcpy(szName, sz);
    }
    return szName;
}

void GetCmdName(int icmd, char* szBuf)
{
    CmdInfo info;
    FillCmdInfo(icmd, &info, szBuf, false, false);
}

const char* SzCmdDescription(int icmd)
{
    CmdInfo info;
    FillCmdInfo(icmd, &info, nullptr, false, false);
    return info.szDescription ? info.szDescription : "";
}

HBITMAP GetCmdBitmap(int icmd)
{
    CmdInfo info;
    FillCmdInfo(icmd, &info, nullptr, false, false);
    return info.hbmp;
}

void GetCmdMasks(int icmd, uint32_t* pmaskRequire, uint32_t* pmaskDisable)
{
    CmdInfo info;
    FillCmdInfo(icmd, &info, nullptr, false, false);
    *pmaskRequire = info.maskRequire;
    *pmaskDisable = info.maskDisable;
}

void SetCmdImageModuleForTest(HMODULE hmod) { hmodImages = hmod; }

void SetCmdSubmenuProvider(int icmd, PfnCmdSubmenu pfn)
{
    if (icmd >= 0 && icmd <= icmdLast)
        rgpfnSubmenu[icmd] = pfn;
}

const int32_t* GetCmdSubmenu(int icmd)
{
    CmdInfo info;
    FillCmdInfo(icmd, &info, nullptr, false, false);
    if (!(info.flags & fCmdSubmenu) || !rgpfnSubmenu[info.icmd])
        return nullptr;
    return rgpfnSubmenu[info.icmd](icmd);
}

void GetMenuPrefix(int n, bool fMnemonic, char* szBuf)
{
    if (n >= 0 && n <= 8)
        sprintf(szBuf, fMnemonic ? "&%d  " : "%d  ", n + 1);
    else if (n == 9)
        strcpy(szBuf, fMnemonic ? "1&0 " : "0  ");
    else if (n >= 10 && n <= 35)
        sprintf(szBuf, fMnemonic ? "&%c  " : "%c  ", 'A' + (n - 10));
    else
        strcpy(szBuf, "   ");
}

bool FCmdAllowedInState(const CmdInfo* pinfo, uint32_t state)
{
    if (pinfo->maskDisable & state)
        return false;
    return !pinfo->maskRequire || (pinfo->maskRequire & state);
}

bool FCmdEnabled(int icmd)
{
    CmdInfo info;
    FillCmdInfo(icmd, &info, nullptr, false, false);
    return info.pfnHandler && FCmdAllowedInState(&info, GetCmdStateBits());
}

int IcmdFromName(const char* szName)
{
    if (!szName || !szName[0])
        return 0;
    char szCustom[cchCmdNameMax + 1];
    if (FFindCustomCmd(szName, szCustom)) {
        int icmd = IcmdDefineUserCmd(szCustom);
        if (icmd)
            return icmd;
    }
    for (int i = 0; i < cCmdRows; ++i) {
        const CmdRecord& rec = CommandTable[i];
        if (!rec.pfnHandler || rec.context != 0 || !rec.szName[0])
            continue;
        char sz[cchCmdNameMax + 1];
        CopyName(sz, rec.szName);
        size_t cch = strlen(sz);
        while (cch && sz[cch - 1] == '.')
            sz[--cch] = 0;
        if (FEqualSzNoCase(sz, szName))
            return i;
    }
    int32_t icmd = 0;
    if (ddAliases && FDdLookup(ddAliases, szName, &icmd) && icmd > 0 && icmd <= icmdLast &&
        CommandTable[icmd].pfnHandler && CommandTable[icmd].context == 0)
        return icmd;
    return 0;
}

int IcmdFindUserCmd(const char* szName)
{
    if (!szName || !szName[0])
        return 0;
    for (int i = 0; i < cUserCmdSlotsUsed; ++i)
        if (rgUserCmd[i].fUsed && rgUserCmd[i].ac.base == cmdUserMacro && !strcmp(rgUserCmd[i].ac.szName, szName))
            return icmdUserFirst + i;
    return 0;
}

int IcmdDefineUserCmd(const char* szName)
{
    // A macro without a name could not be shown, saved or found again.
    if (!szName || !szName[0])
        return 0;
    int icmd = IcmdFindUserCmd(szName);
    if (icmd)
        return icmd;
    AllocatedCmd ac = {cmdUserMacro, 0, ""};
    if (strlen(szName) > (size_t)cchUserCmdNameMax)
        return 0;
    strcpy(ac.szName, szName);
    return IcmdAllocate(&ac);
}

int IcmdAllocate(const AllocatedCmd* pac)
{
    if (!pac || strnlen(pac->szName, sizeof pac->szName) > (size_t)cchUserCmdNameMax)
        return 0;
    for (int i = 0; i < cUserCmdSlots; ++i) {
        if (rgUserCmd[i].fUsed)
            continue;
        rgUserCmd[i].fUsed = true;
        rgUserCmd[i].ac = *pac;
        if (i >= cUserCmdSlotsUsed)
            cUserCmdSlotsUsed = i + 1;
        return icmdUserFirst + i;
    }
    return 0;
}

int IcmdFindAllocated(int base, int key)
{
    for (int i = 0; i < cUserCmdSlotsUsed; ++i)
        if (rgUserCmd[i].fUsed && rgUserCmd[i].ac.base == base && rgUserCmd[i].ac.key == key)
            return icmdUserFirst + i;
    return 0;
}

bool FNextAllocatedCmdOfBase(int base, int* ppos, AllocatedCmd* pac)
{
    // A position past the list (INT_MAX included) ends the walk rather than wrap round.
    if (*ppos >= cUserCmdSlotsUsed - 1)
        return false;
    for (int i = *ppos < 0 ? 0 : *ppos + 1; i < cUserCmdSlotsUsed; ++i) {
        if (rgUserCmd[i].fUsed && rgUserCmd[i].ac.base == base) {
            *ppos = i;
            if (pac)
                *pac = rgUserCmd[i].ac;
            return true;
        }
    }
    return false;
}

int GetAllocatedCmdKey(int icmd)
{
    const AllocatedCmd* pac = PacOfCmd(icmd);
    return pac ? pac->key : 0;
}

void RemoveAllocatedCmd(int icmd)
{
    if (!PacOfCmd(icmd))
        return;
    RemoveCommandFromMenus(icmd);
    // Its slot may soon hold another command, which a queued index would run instead.
    DropPendingCmd(icmd);
    // The main key map holds no bindings of its own yet (every key answers 0), so there is none
    // to delete.
    UserCmdSlot& slot = rgUserCmd[icmd - icmdUserFirst];
    slot.fUsed = false;
    slot.ac = AllocatedCmd{};
}

void RemoveAllocatedCmdsOfBase(int base)
{
    for (int i = 0; i < cUserCmdSlotsUsed; ++i)
        if (rgUserCmd[i].fUsed && rgUserCmd[i].ac.base == base)
            RemoveAllocatedCmd(icmdUserFirst + i);
}

bool FCmdInUse(int icmd)
{
    int imenu, pos;
    return FCmdPending(icmd) || FFindMenuCommand(icmd, &imenu, &pos);
}

void LogCmd(int icmd, const char* szPrefix)
{
    char sz[cchCmdNameMax + 1];
    GetCmdName(icmd, sz);
    LogMsg("%scommand: %s", szPrefix, sz);
}

namespace {

// The queue of one RunCmd. A handler that runs a command (a nested RunCmd) gets a queue of its
// own and the outer one back afterwards, and every way out of a run drops what its own queue
// still holds: a command left there would count as waiting (FCmdInUse) long after it was dropped.
struct PendingFrame {
    PendingFrame* pframeOuter;
    int rgSaved[cPendingCmdsMax];
    int cSaved;
};
PendingFrame* pframeRunning;
int cRunDepth;

// Takes the command out of every queue, the running one's and those of the runs it interrupted.
void DropPendingCmd(int icmd)
{
    auto drop = [icmd](int* rg, int* pc) {
        int cKept = 0;
        for (int i = 0; i < *pc; ++i)
            if (rg[i] != icmd)
                rg[cKept++] = rg[i];
        *pc = cKept;
    };
    drop(rgPendingCmd, &cPendingCmds);
    for (PendingFrame* pframe = pframeRunning; pframe; pframe = pframe->pframeOuter)
        drop(pframe->rgSaved, &pframe->cSaved);
}

class PendingScope {
public:
    PendingScope()
    {
        frame_.pframeOuter = pframeRunning;
        memcpy(frame_.rgSaved, rgPendingCmd, sizeof rgPendingCmd);
        frame_.cSaved = cRunDepth ? cPendingCmds : 0;
        pframeRunning = &frame_;
        cPendingCmds = 0;
        ++cRunDepth;
    }
    ~PendingScope()
    {
        memcpy(rgPendingCmd, frame_.rgSaved, sizeof rgPendingCmd);
        cPendingCmds = frame_.cSaved;
        pframeRunning = frame_.pframeOuter;
        --cRunDepth;
    }
    PendingScope(const PendingScope&) = delete;
    PendingScope& operator=(const PendingScope&) = delete;

private:
    PendingFrame frame_;
};

}  // namespace

bool RunCmd(int icmd, int source)
{
    if (AppRunState() != appRunNormal)
        return false;
    // Low memory is reported once for the whole operation, nested runs included.
    if (!cRunDepth)
        fMemoryReported = false;
    PendingScope scope;
    int ret = 0;
    for (;;) {
        CmdInfo info;
        char szName[cchCmdNameMax + 1];
        GetCmdInfo(icmd, &info, szName);
        // The frame's own commands run whatever table is installed.
        PfnCmdHandler pfn = info.pfnHandler;
        if (icmd == cmdExit || icmd == cmdExitWindows || icmd == cmdRestartWindows)
            pfn = FrameCmd;
        else if (!info.kind)
            return false;   // the index names no command
        else if (!pfn) {
            // A named row whose work nothing here does: said, not silently dropped.
            CmdNotAvailable(icmd);
            return false;
        }
        // A drag-line sequence holds its edit only over consecutive Drag Line commands.
        if (!FIsDragLineCmd(icmd))
            EndDragLineSequence();
        if (pfn != TypingCmd) {
            CommitTyping();
        }
        icmdLastRun = icmd;
        if (!FCmdAllowedInState(&info, GetCmdStateBits())) {
            if (source == cmdsrcMacro) {
                AlertWarning("Command is not enabled: %s", szName);
            } else if (!FReportLowMemory()) {
                BeepForAlert(5);
            }
            return false;
        }
        ErcClear();
        if (FUseLogFile() && (AdvancedExtraValues().LogCommands || FTraceMode()) &&
            (icmd < 7 || icmd > 10)) {
            LogCmd(icmd, "");
            ResetTraceBuffer();
        }
        int sourceWas = sourceRunning;
        sourceRunning = source;
        ret = pfn(icmd);
        cmdResultLast = ret;
        sourceRunning = sourceWas;
        if (icmd == cmdExit || icmd == 141)
            return true;
        if (FErcLowMemory()) {
            FreeMemoryForLowMemory();
            if (!fMemoryReported)
                ReportOutOfMemory();
            fMemoryReported = true;
            ErcClear();
            return false;
        }
        if (FLowOnMemory())
            FreeMemoryForLowMemory();
        ErcAlertPending();
        if (!FTypingPending() && EditDepthAll() == 0)
            SwUpdateAll();
        StampInput();
        // A handler that began closing or restarting the program ends the queue with it.
        if (!cPendingCmds || ret != 0 || FLowOnMemory() || AppRunState() != appRunNormal)
            break;
        icmd = rgPendingCmd[--cPendingCmds];
    }
    return ret == 0;
}

int PushPendingCmd(int icmd)
{
    int c = cPendingCmds;
    // Outside a run nothing would ever take it.
    if (cRunDepth && cPendingCmds < cPendingCmdsMax)
        rgPendingCmd[cPendingCmds++] = icmd;
    return c;
}

void DropPendingCmds() { cPendingCmds = 0; }

int LastCmdResult() { return cmdResultLast; }
int LastCmdRun() { return icmdLastRun; }

int CmdSourceRunning() { return sourceRunning; }

bool FCtrlClickedCmd()
{
    // No macro interpreter runs macros yet, so a menu or button command is never one a macro ran.
    return cRunDepth > 0 && sourceRunning == cmdsrcMenu && (::GetKeyState(VK_CONTROL) & 0x8000);
}

bool FCmdPending(int icmd)
{
    for (int i = 0; i < cPendingCmds; ++i)
        if (rgPendingCmd[i] == icmd)
            return true;
    // The queues of the runs a nested run interrupted wait too.
    for (const PendingFrame* pframe = pframeRunning; pframe; pframe = pframe->pframeOuter)
        for (int i = 0; i < pframe->cSaved; ++i)
            if (pframe->rgSaved[i] == icmd)
                return true;
    return false;
}
