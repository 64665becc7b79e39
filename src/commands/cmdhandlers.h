// cmdhandlers.h: the command handlers the command table names. Each takes its command index and
// returns 0 done, 1 failed, 2 cancelled; the macro built-ins (MacXxxFunc) return non-zero for
// success. Each is defined in the module that owns its commands; where that subsystem is not
// built yet the handler says "Command not available." and fails.
#pragma once

// shell/main: the frame's commands, and the stub for commands no subsystem runs.
int FrameCmd(int icmd);
int CmdNotAvailable(int icmd);
// shell modules.
int StatusCmd(int icmd);       // shell/status
int HelpCmd(int icmd);         // shell/help
int PrefCmd(int icmd);         // shell/cmdpref
int ThemeCmd(int icmd);        // shell/cortheme
int MenuLayoutCmd(int icmd);   // shell/config
int AssignCmd(int icmd);       // shell/cmdconf
// commands modules.
int FileCmd(int icmd);         // commands/cmddoc
int EditCmd(int icmd);         // commands/cmdedit
int TypingCmd(int icmd);       // commands/cmdedit: the keys the typing engine handles
int ProtoCmd(int icmd);        // commands/cmdsymop
int MoveCmd(int icmd);         // commands/cmdsel
int LinkCmd(int icmd);         // commands/cmdmark
int OutlineCmd(int icmd);      // commands/cmdoutline: expanding and collapsing blocks, nesting lines
int WindowCmd(int icmd);       // commands/cmdwind
int MacroOpCmd(int icmd);      // commands/macinter
int MacBufFunc(int icmd);      // commands/macfunc
int MacWndFunc(int icmd);
int MacProjFunc(int icmd);
int MacStrFunc(int icmd);
int MacSymFunc(int icmd);
int EventHandlersCmd(int icmd);   // commands/macevent
int MacroCmd(int icmd);        // commands/cmdmacro
int RecordCmd(int icmd);       // commands/record
int CustomCmdHandler(int icmd);   // commands/customcmd
int FileTypeCmd(int icmd);     // commands/cmdlang
int LangCmd(int icmd);
int MiscCmd(int icmd);         // commands/cmdmisc
// display modules.
int MouseSelCmd(int icmd);     // display/swedit
int StyleCmd(int icmd);        // display/stylesheet
int OverviewCmd(int icmd);     // display/overview
// document model.
int UndoRowCmd(int icmd);      // doc/undo: Undo, Undo All
int RedoRowCmd(int icmd);      // Redo, Redo All
int HistoryCmd(int icmd);      // doc/history: Go Back, Go Forward, Go Back Toggle
// the other subsystems.
int SymbolCmd(int icmd);       // symbols/cmdtag
int ProjectCmd(int icmd);      // project/project
int SearchCmd(int icmd);       // search/cmdfind
int ContextWindowCmd(int icmd); // search/detailpal
int RefSearchCmd(int icmd);    // search/searchproj: Lookup References, Smart Rename, Search Project
int PanelCmd(int icmd);        // desk/deskcmd
int ExtrasCmd(int icmd);       // extras/extcmd
