// fake_commands.h: a command table, key map and status bar for the toolkit tests.
#pragma once
#include <cstdio>
#include <map>
#include <string>
#include <vector>
#include "toolbox/cmdsvc.h"
#include "toolbox/menu.h"

struct FakeCmd {
    const char* name;
    const char* desc;
    KeyCode kc1;   // shown as "Ctrl+" and the character
    uint32_t require, disable;
    const int32_t* sub;
};

class FakeCommands : public ICommandSource {
public:
    std::map<int, FakeCmd> cmds;
    std::string status = "(none)";
    int cUpdates = 0;            // UpdateCommandStates calls
    int cMenusAtUpdate = -1;     // the menu set's count at the last one
    bool fApplyMasks = false;    // updates grey the menus for state, as the shell does
    uint32_t state = 0;
    std::vector<bool> rgfGreyedNewest;   // the newest menu's items after the last update
    bool GetCmdName(int cmd, char* sz, int cb) override
    {
        auto it = cmds.find(cmd);
        snprintf(sz, cb, "%s", it == cmds.end() ? "" : it->second.name);
        return it != cmds.end();
    }
    void GetCmdDescription(int cmd, char* sz, int cb) override
    {
        auto it = cmds.find(cmd);
        snprintf(sz, cb, "%s", it == cmds.end() ? "" : it->second.desc);
    }
    void GetCmdMasks(int cmd, uint32_t* preq, uint32_t* pdis) override
    {
        *preq = cmds[cmd].require;
        *pdis = cmds[cmd].disable;
    }
    const int32_t* GetCmdSubmenu(int cmd) override { return cmds.count(cmd) ? cmds[cmd].sub : nullptr; }
    KeyCode KeyOfCmd(int cmd) override { return cmds.count(cmd) ? cmds[cmd].kc1 : 0; }
    void KeyDisplayText(KeyCode kc, char* sz, int cb) override { snprintf(sz, cb, "Ctrl+%c", (char)(kc & 0xFF)); }
    void StatusMsg(const char* sz) override { status = sz; }
    void UpdateCommandStates(HWND) override
    {
        ++cUpdates;
        cMenusAtUpdate = MenuSetCount();
        if (!fApplyMasks || MenuSetCount() == 0)
            return;
        UpdateMenuEnables(state, false);
        rgfGreyedNewest.clear();
        HMENU hmenu = PmdOfMenu(MenuSetCount() - 1)->hmenu;
        for (int i = 0; i < ::GetMenuItemCount(hmenu); ++i)
            rgfGreyedNewest.push_back((::GetMenuState(hmenu, (UINT)i, MF_BYPOSITION) & MF_GRAYED) != 0);
    }
};
