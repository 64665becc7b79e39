// keymap.cpp: key maps, their configuration section and the built-in maps.
#include "shell/keymap.h"
#include "commands/cmd.h"
#include "shell/config.h"
#include "shell/confxml.h"
#include "toolbox/erc.h"
#include "toolbox/heap.h"
#include "toolbox/menu.h"
#include "toolbox/strings.h"
#include "toolbox/xmldoc.h"
#include <cstdio>
#include <cstring>

namespace {

// The built-in maps, in list order (command index, key code).
const KeyBinding rgkmeStandard[] = {
    {763, 0x170070},   // Ctrl+Shift+F1: Load Layout A
    {764, 0x170071},   // Ctrl+Shift+F2: Load Layout B
    {765, 0x170072},   // Ctrl+Shift+F3: Load Layout C
    {766, 0x170073},   // Ctrl+Shift+F4: Load Layout D
    {33, 0x100070},   // F1: Help...
    {152, 0x100071},   // F2: Select Next Window
    {150, 0x100072},   // F3: Search Backward
    {42, 0x100073},   // F4: Search Forward
    {66, 0x100074},   // F5: Go To Line...
    {41, 0x100075},   // F6: Tile Two Windows
    {818, 0x100076},   // F7: Activate Project Symbol List
    {430, 0x100077},   // F8: Highlight Word
    {97, 0x100078},   // F9: Indent Left
    {98, 0x100079},   // F10: Indent Right
    {845, 0x10007A},   // F11: Full Screen
    {427, 0x10007B},   // F12: Incremental Search...
    {628, 0x18007B},   // Alt+F12: Mono Font View
    {288, 0x180070},   // Alt+F1: SDK Help...
    {24, 0x180073},   // Alt+F4: Exit
    {110, 0x180074},   // Alt+F5: New Window
    {153, 0x180075},   // Alt+F6: Close Window
    {290, 0x180076},   // Alt+F7: Sort Symbol Window
    {291, 0x180077},   // Alt+F8: Symbol Window
    {155, 0x180079},   // Alt+F10: Zoom Window
    {113, 0x130070},   // Shift+F1: Select Previous Window
    {152, 0x130071},   // Shift+F2: Select Next Window
    {278, 0x130072},   // Shift+F3: Search Backward for Selection
    {277, 0x130073},   // Shift+F4: Search Forward for Selection
    {128, 0x130074},   // Shift+F5: Select Word
    {130, 0x130075},   // Shift+F6: Select Line
    {129, 0x130076},   // Shift+F7: Select Sentence
    {778, 0x7003B},   // Ctrl+Shift+;: Select Next Snippet Placeholder
    {784, 0xC0053},   // Ctrl+Alt+S: Activate Snippet Window
    {54, 0x130079},   // Shift+F10: Show File Status
    {310, 0x140070},   // Ctrl+F1: Start Recording
    {311, 0x140071},   // Ctrl+F2: Stop Recording
    {312, 0x140072},   // Ctrl+F3: Play Recording
    {153, 0x140073},   // Ctrl+F4: Close Window
    {152, 0x140075},   // Ctrl+F6: Select Next Window
    {155, 0x140079},   // Ctrl+F10: Zoom Window
    {87, 0x4005A},   // Ctrl+Z: Undo
    {87, 0x80008},   // Alt+BackSpace: Undo
    {88, 0x40059},   // Ctrl+Y: Redo
    {90, 0x40058},   // Ctrl+X: Cut
    {91, 0x40043},   // Ctrl+C: Copy
    {92, 0x40056},   // Ctrl+V: Paste
    {92, 0x83002D},   // Shift+Ins: Paste
    {90, 0x83002E},   // Shift+Del: Cut
    {44, 0x40041},   // Ctrl+A: Select All
    {27, 0x80000},   // Alt alone (0x80000): Activate Menu Bar
    {118, 0x80046},   // Alt+F: Activate File Menu
    {119, 0x80045},   // Alt+E: Activate Edit Menu
    {120, 0x80053},   // Alt+S: Activate Search Menu
    {121, 0x80050},   // Alt+P: Activate Project Menu
    {122, 0x80057},   // Alt+W: Activate Window Menu
    {284, 0x80048},   // Alt+H: Activate Help Menu
    {283, 0x8004F},   // Alt+O: Activate Options Menu
    {343, 0x80056},   // Alt+V: Activate View Menu
    {143, 0x8002D},   // Alt+-: Activate System Doc Menu
    {373, 0x80020},   // Alt+Space: Activate System Menu
    {634, 0x8004B},   // Alt+K: Activate Work Menu
    {734, 0x80054},   // Alt+T: Activate Tools Menu
    {292, 0x830023},   // Shift+End: Select To End Of Line
    {315, 0x830024},   // Shift+Home: Select To Start Of Line
    {313, 0x870025},   // Ctrl+Shift+Left: Select Word Left
    {314, 0x870027},   // Ctrl+Shift+Right: Select Word Right
    {145, 0x830025},   // Shift+Left: Select Char Left
    {146, 0x830027},   // Shift+Right: Select Char Right
    {147, 0x830026},   // Shift+Up: Select Line Up
    {148, 0x830028},   // Shift+Down: Select Line Down
    {361, 0x830022},   // Shift+PgDn: Select Page Down
    {361, 0xC30022},   // Shift+(KeyPad) PgDn: Select Page Down
    {362, 0x830021},   // Shift+PgUp: Select Page Up
    {362, 0xC30021},   // Shift+(KeyPad) PgUp: Select Page Up
    {253, 0x870024},   // Ctrl+Shift+Home: Select To Top Of File
    {254, 0x870023},   // Ctrl+Shift+End: Select To End Of File
    {12, 0x800021},   // PgUp: Page Up
    {12, 0xC00021},   // (KeyPad) PgUp: Page Up
    {11, 0x800022},   // PgDn: Page Down
    {11, 0xC00022},   // (KeyPad) PgDn: Page Down
    {36, 0x840022},   // Ctrl+PgDn: Scroll Half Page Down
    {36, 0xC40022},   // Ctrl+(KeyPad) PgDn: Scroll Half Page Down
    {36, 0x40002A},   // (KeyPad) *: Scroll Half Page Down
    {35, 0x840021},   // Ctrl+PgUp: Scroll Half Page Up
    {35, 0xC40021},   // Ctrl+(KeyPad) PgUp: Scroll Half Page Up
    {35, 0x40002F},   // (KeyPad) /: Scroll Half Page Up
    {26, 0x880026},   // Alt+Up: Scroll Line Up
    {25, 0x880028},   // Alt+Down: Scroll Line Down
    {124, 0x880025},   // Alt+Left: Scroll Left
    {123, 0x880027},   // Alt+Right: Scroll Right
    {18, 0x840024},   // Ctrl+Home: Top Of File
    {18, 0xC40024},   // Ctrl+(KeyPad) Home: Top Of File
    {21, 0x840023},   // Ctrl+End: Bottom Of File
    {21, 0xC40023},   // Ctrl+(KeyPad) End: Bottom Of File
    {17, 0x800024},   // Home: Beginning Of Line
    {19, 0xC00024},   // (KeyPad) Home: Top Of Window
    {20, 0x800023},   // End: End Of Line
    {22, 0xC00023},   // (KeyPad) End: Bottom Of Window
    {7, 0x800026},   // Up: Cursor Up
    {7, 0xC00026},   // (KeyPad) Up: Cursor Up
    {8, 0x800028},   // Down: Cursor Down
    {8, 0xC00028},   // (KeyPad) Down: Cursor Down
    {9, 0x800025},   // Left: Cursor Left
    {9, 0xC00025},   // (KeyPad) Left: Cursor Left
    {10, 0x800027},   // Right: Cursor Right
    {10, 0xC00027},   // (KeyPad) Right: Cursor Right
    {13, 0x840025},   // Ctrl+Left: Word Left
    {14, 0x840027},   // Ctrl+Right: Word Right
    {158, 0x40002D},   // (KeyPad) -: Function Up
    {159, 0x40002B},   // (KeyPad) +: Function Down
    {131, 0x4002D},   // Ctrl+-: Select Block
    {132, 0x8003D},   // Alt+=: Select Match
    {486, 0x48002B},   // Alt+(KeyPad) +: Go To Next Change
    {487, 0x48002D},   // Alt+(KeyPad) -: Go To Previous Change
    {161, 0x8005D},   // Alt+]: Jump To Match
    {38, 0x40039},   // Ctrl+9: Paren Left
    {37, 0x40030},   // Ctrl+0: Paren Right
    {39, 0x7005B},   // Ctrl+Shift+[: Block Up
    {40, 0x7005D},   // Ctrl+Shift+]: Block Down
    {129, 0x4002E},   // Ctrl+.: Select Sentence
    {149, 0xC005D},   // Ctrl+Alt+]: End Of Selection
    {160, 0xC005B},   // Ctrl+Alt+[: Beginning Of Selection
    {107, 0x8004D},   // Alt+M: Go Back Toggle
    {43, 0x8002C},   // Alt+,: Go Back
    {106, 0x8002E},   // Alt+.: Go Forward
    {43, 0x200008},   // mouse 0x200008: Go Back
    {106, 0x200010},   // mouse 0x200010: Go Forward
    {309, 0x4005C},   // Ctrl+\: Repeat Typing
    {56, 0x4004E},   // Ctrl+N: New
    {57, 0x4004F},   // Ctrl+O: Open...
    {58, 0x40057},   // Ctrl+W: Close
    {117, 0x70057},   // Ctrl+Shift+W: Close All
    {104, 0x7004E},   // Ctrl+Shift+N: Next File...
    {59, 0x40053},   // Ctrl+S: Save
    {89, 0xC0041},   // Ctrl+Alt+A: Save All
    {60, 0x70053},   // Ctrl+Shift+S: Save As...
    {142, 0x7004F},   // Ctrl+Shift+O: Reload File
    {818, 0x80047},   // Alt+G: Activate Project Symbol List
    {329, 0x8004C},   // Alt+L: Activate Symbol Window
    {100, 0x40052},   // Ctrl+R: Renumber...
    {62, 0x40046},   // Ctrl+F: Search...
    {125, 0x70046},   // Ctrl+Shift+F: Search Files...
    {295, 0x4002F},   // Ctrl+/: Lookup References...
    {856, 0xC0057},   // Ctrl+Alt+W: Search Web...
    {814, 0xB0046},   // Alt+Shift+F: Activate Search Bar
    {823, 0xB0050},   // Alt+Shift+P: Activate Project Search Bar
    {63, 0x40048},   // Ctrl+H: Replace...
    {126, 0x70048},   // Ctrl+Shift+H: Replace Files...
    {66, 0x40047},   // Ctrl+G: Go To Line...
    {84, 0x4004C},   // Ctrl+L: Jump To Link
    {46, 0x130078},   // Shift+F9: Go To Next Link
    {405, 0x130077},   // Shift+F8: Go To Previous Link
    {47, 0x7004C},   // Ctrl+Shift+L: Go To First Link
    {86, 0x4003D},   // Ctrl+=: Jump To Definition
    {493, 0x8002D},   // Alt+-: Jump To Prototype...
    {441, 0x80030},   // Alt+0: Jump To Base Type
    {618, 0xC0043},   // Ctrl+Alt+C: Jump To Caller
    {23, 0x80002D},   // Ins: Toggle Insert Mode
    {108, 0x4004D},   // Ctrl+M: Bookmark...
    {85, 0x7004D},   // Ctrl+Shift+M: Selection History...
    {82, 0x8002F},   // Alt+/: Symbol Info...
    {417, 0x40009},   // Ctrl+Tab: Last Window
    {417, 0x70009},   // Ctrl+Shift+Tab: Last Window
    {69, 0x80059},   // Alt+Y: File Type Options...
    {347, 0x40027},   // Ctrl+': Smart Rename...
    {779, 0x40045},   // Ctrl+E: Complete Snippet
    {411, 0x40038},   // Ctrl+8: Complete Symbol
    {427, 0x4002C},   // Ctrl+,: Incremental Search...
    {74, 0xB004E},   // Alt+Shift+N: New Project...
    {75, 0xB0050},   // Alt+Shift+P: Open Project...
    {76, 0xB0057},   // Alt+Shift+W: Close Project
    {78, 0xB0041},   // Alt+Shift+A: Add File...
    {79, 0xB0052},   // Alt+Shift+R: Remove File...
    {116, 0xB0053},   // Alt+Shift+S: Synchronize Files...
    {4, 0x8},   // BackSpace: Backspace
    {4, 0x30008},   // Shift+BackSpace: Backspace
    {15, 0x80002E},   // Del: Delete Character
    {15, 0xC0002E},   // (KeyPad) Del: Delete Character
    {102, 0x4004B},   // Ctrl+K: Copy Line
    {255, 0x7004B},   // Ctrl+Shift+K: Copy Line Right
    {101, 0x40050},   // Ctrl+P: Paste Line
    {16, 0x40055},   // Ctrl+U: Cut Line
    {94, 0x40049},   // Ctrl+I: Insert Line
    {30, 0x4003B},   // Ctrl+;: Cut Line Right
    {28, 0x4002C},   // Ctrl+,: Cut Word
    {95, 0x40020},   // Ctrl+Space: Insert Line Before Next
    {96, 0x4004A},   // Ctrl+J: Join Lines
    {137, 0x4000D},   // Ctrl+Enter: Insert New Line
    {344, 0x70058},   // Ctrl+Shift+X: Cut To Clip...
    {103, 0x84002E},   // Ctrl+Del: Copy To Clip...
    {53, 0x84002D},   // Ctrl+Ins: Paste From Clip...
    {157, 0x80044},   // Alt+D: Restore Lines
    {436, 0x840026},   // Ctrl+Up: Drag Line Up
    {437, 0x840028},   // Ctrl+Down: Drag Line Down
    {109, 0xC0020},   // Ctrl+Alt+Space: Redraw Screen
    {91, 0x200003},   // mouse 0x200003: Copy
    {134, 0x230002},   // Shift+mouse 0x230002: Select To
    {151, 0x280002},   // Alt+mouse 0x280002: Make Column Selection
    {82, 0x248001},   // Ctrl+mouse 0x248001: Symbol Info...
    {3, 0xD},   // Enter: Enter
    {3, 0xD},   // Enter: Enter
    {3, 0x40000D},   // (KeyPad) Enter: Enter
    {2, 0x1B},   // Esc: (Escape command, row 2)
    {5, 0x9},   // Tab: Tab
    {6, 0x30009},   // Shift+Tab: Back Tab
    {488, 0xC0009},   // Ctrl+Alt+Tab: Simple Tab
    {31, 0x200002},   // mouse 0x200002: (click command, row 31)
    {31, 0x204002},   // mouse 0x204002: (click command, row 31)
};
const KeyBinding rgkmeClassic[] = {
    {763, 0x170070},   // Ctrl+Shift+F1: Load Layout A
    {764, 0x170071},   // Ctrl+Shift+F2: Load Layout B
    {765, 0x170072},   // Ctrl+Shift+F3: Load Layout C
    {766, 0x170073},   // Ctrl+Shift+F4: Load Layout D
    {33, 0x100070},   // F1: Help...
    {152, 0x100071},   // F2: Select Next Window
    {150, 0x100072},   // F3: Search Backward
    {42, 0x100073},   // F4: Search Forward
    {66, 0x100074},   // F5: Go To Line...
    {41, 0x100075},   // F6: Tile Two Windows
    {818, 0x100076},   // F7: Activate Project Symbol List
    {97, 0x100078},   // F9: Indent Left
    {98, 0x100079},   // F10: Indent Right
    {845, 0x10007A},   // F11: Full Screen
    {427, 0x10007B},   // F12: Incremental Search...
    {628, 0x18007B},   // Alt+F12: Mono Font View
    {24, 0x180073},   // Alt+F4: Exit
    {110, 0x180074},   // Alt+F5: New Window
    {153, 0x180075},   // Alt+F6: Close Window
    {155, 0x180079},   // Alt+F10: Zoom Window
    {277, 0x130073},   // Shift+F4: Search Forward for Selection
    {128, 0x130074},   // Shift+F5: Select Word
    {130, 0x130075},   // Shift+F6: Select Line
    {129, 0x130076},   // Shift+F7: Select Sentence
    {778, 0x7003B},   // Ctrl+Shift+;: Select Next Snippet Placeholder
    {784, 0xC0053},   // Ctrl+Alt+S: Activate Snippet Window
    {54, 0x130079},   // Shift+F10: Show File Status
    {310, 0x140070},   // Ctrl+F1: Start Recording
    {311, 0x140071},   // Ctrl+F2: Stop Recording
    {312, 0x140072},   // Ctrl+F3: Play Recording
    {153, 0x140073},   // Ctrl+F4: Close Window
    {152, 0x140075},   // Ctrl+F6: Select Next Window
    {27, 0x80000},   // Alt alone (0x80000): Activate Menu Bar
    {313, 0x870025},   // Ctrl+Shift+Left: Select Word Left
    {314, 0x870027},   // Ctrl+Shift+Right: Select Word Right
    {145, 0x830025},   // Shift+Left: Select Char Left
    {146, 0x830027},   // Shift+Right: Select Char Right
    {147, 0x830026},   // Shift+Up: Select Line Up
    {148, 0x830028},   // Shift+Down: Select Line Down
    {361, 0x830022},   // Shift+PgDn: Select Page Down
    {361, 0xC30022},   // Shift+(KeyPad) PgDn: Select Page Down
    {362, 0x830021},   // Shift+PgUp: Select Page Up
    {362, 0xC30021},   // Shift+(KeyPad) PgUp: Select Page Up
    {253, 0x870024},   // Ctrl+Shift+Home: Select To Top Of File
    {254, 0x870023},   // Ctrl+Shift+End: Select To End Of File
    {12, 0x800021},   // PgUp: Page Up
    {12, 0xC00021},   // (KeyPad) PgUp: Page Up
    {11, 0x800022},   // PgDn: Page Down
    {11, 0xC00022},   // (KeyPad) PgDn: Page Down
    {36, 0x40002A},   // (KeyPad) *: Scroll Half Page Down
    {35, 0x40002F},   // (KeyPad) /: Scroll Half Page Up
    {18, 0x840024},   // Ctrl+Home: Top Of File
    {18, 0xC40024},   // Ctrl+(KeyPad) Home: Top Of File
    {21, 0x840023},   // Ctrl+End: Bottom Of File
    {21, 0xC40023},   // Ctrl+(KeyPad) End: Bottom Of File
    {17, 0x800024},   // Home: Beginning Of Line
    {19, 0xC00024},   // (KeyPad) Home: Top Of Window
    {20, 0x800023},   // End: End Of Line
    {22, 0xC00023},   // (KeyPad) End: Bottom Of Window
    {7, 0x800026},   // Up: Cursor Up
    {7, 0xC00026},   // (KeyPad) Up: Cursor Up
    {8, 0x800028},   // Down: Cursor Down
    {8, 0xC00028},   // (KeyPad) Down: Cursor Down
    {9, 0x800025},   // Left: Cursor Left
    {9, 0xC00025},   // (KeyPad) Left: Cursor Left
    {10, 0x800027},   // Right: Cursor Right
    {10, 0xC00027},   // (KeyPad) Right: Cursor Right
    {158, 0x40002D},   // (KeyPad) -: Function Up
    {159, 0x40002B},   // (KeyPad) +: Function Down
    {131, 0x4002D},   // Ctrl+-: Select Block
    {161, 0x8005D},   // Alt+]: Jump To Match
    {38, 0x40039},   // Ctrl+9: Paren Left
    {37, 0x40030},   // Ctrl+0: Paren Right
    {39, 0x7005B},   // Ctrl+Shift+[: Block Up
    {40, 0x7005D},   // Ctrl+Shift+]: Block Down
    {129, 0x4002E},   // Ctrl+.: Select Sentence
    {149, 0xC005D},   // Ctrl+Alt+]: End Of Selection
    {160, 0xC005B},   // Ctrl+Alt+[: Beginning Of Selection
    {43, 0x200008},   // mouse 0x200008: Go Back
    {106, 0x200010},   // mouse 0x200010: Go Forward
    {309, 0x4005C},   // Ctrl+\: Repeat Typing
    {329, 0x8004C},   // Alt+L: Activate Symbol Window
    {295, 0x4002F},   // Ctrl+/: Lookup References...
    {46, 0x130078},   // Shift+F9: Go To Next Link
    {493, 0x8002D},   // Alt+-: Jump To Prototype...
    {441, 0x80030},   // Alt+0: Jump To Base Type
    {618, 0xC0043},   // Ctrl+Alt+C: Jump To Caller
    {108, 0x4004D},   // Ctrl+M: Bookmark...
    {82, 0x8002F},   // Alt+/: Symbol Info...
    {417, 0x40009},   // Ctrl+Tab: Last Window
    {417, 0x70009},   // Ctrl+Shift+Tab: Last Window
    {347, 0x40027},   // Ctrl+': Smart Rename...
    {411, 0x40038},   // Ctrl+8: Complete Symbol
    {427, 0x4002C},   // Ctrl+,: Incremental Search...
    {75, 0xB0050},   // Alt+Shift+P: Open Project...
    {78, 0xB0041},   // Alt+Shift+A: Add File...
    {79, 0xB0052},   // Alt+Shift+R: Remove File...
    {4, 0x8},   // BackSpace: Backspace
    {4, 0x30008},   // Shift+BackSpace: Backspace
    {15, 0x80002E},   // Del: Delete Character
    {15, 0xC0002E},   // (KeyPad) Del: Delete Character
    {102, 0x4004B},   // Ctrl+K: Copy Line
    {255, 0x7004B},   // Ctrl+Shift+K: Copy Line Right
    {101, 0x40050},   // Ctrl+P: Paste Line
    {94, 0x40049},   // Ctrl+I: Insert Line
    {96, 0x4004A},   // Ctrl+J: Join Lines
    {137, 0x4000D},   // Ctrl+Enter: Insert New Line
    {103, 0x84002E},   // Ctrl+Del: Copy To Clip...
    {53, 0x84002D},   // Ctrl+Ins: Paste From Clip...
    {157, 0x80044},   // Alt+D: Restore Lines
    {436, 0x840026},   // Ctrl+Up: Drag Line Up
    {437, 0x840028},   // Ctrl+Down: Drag Line Down
    {109, 0xC0020},   // Ctrl+Alt+Space: Redraw Screen
    {91, 0x200003},   // mouse 0x200003: Copy
    {134, 0x230002},   // Shift+mouse 0x230002: Select To
    {151, 0x280002},   // Alt+mouse 0x280002: Make Column Selection
    {82, 0x248001},   // Ctrl+mouse 0x248001: Symbol Info...
    {3, 0xD},   // Enter: Enter
    {3, 0xD},   // Enter: Enter
    {3, 0x40000D},   // (KeyPad) Enter: Enter
    {2, 0x1B},   // Esc: (Escape command, row 2)
    {5, 0x9},   // Tab: Tab
    {6, 0x30009},   // Shift+Tab: Back Tab
    {488, 0xC0009},   // Ctrl+Alt+Tab: Simple Tab
    {31, 0x200002},   // mouse 0x200002: (click command, row 31)
    {31, 0x204002},   // mouse 0x204002: (click command, row 31)
    {159, 0x840022},   // Ctrl+PgDn: Function Down
    {158, 0x840021},   // Ctrl+PgUp: Function Up
    {486, 0x870022},   // Ctrl+Shift+PgDn: Go To Next Change
    {487, 0x870021},   // Ctrl+Shift+PgUp: Go To Previous Change
    {11, 0x40043},   // Ctrl+C: Page Down
    {12, 0x40052},   // Ctrl+R: Page Up
    {36, 0x4004E},   // Ctrl+N: Scroll Half Page Down
    {35, 0x40055},   // Ctrl+U: Scroll Half Page Up
    {25, 0x4005A},   // Ctrl+Z: Scroll Line Down
    {26, 0x40057},   // Ctrl+W: Scroll Line Up
    {124, 0x840025},   // Ctrl+Left: Scroll Left
    {123, 0x840027},   // Ctrl+Right: Scroll Right
    {7, 0x40045},   // Ctrl+E: Cursor Up
    {8, 0x40058},   // Ctrl+X: Cursor Down
    {9, 0x40053},   // Ctrl+S: Cursor Left
    {10, 0x40044},   // Ctrl+D: Cursor Right
    {17, 0x4005B},   // Ctrl+[: Beginning Of Line
    {20, 0x4005D},   // Ctrl+]: End Of Line
    {13, 0x40041},   // Ctrl+A: Word Left
    {14, 0x40046},   // Ctrl+F: Word Right
    {107, 0x4004C},   // Ctrl+L: Go Back Toggle
    {43, 0x40042},   // Ctrl+B: Go Back
    {106, 0x40056},   // Ctrl+V: Go Forward
    {46, 0x80054},   // Alt+T: Go To Next Link
    {132, 0x4003D},   // Ctrl+=: Select Match
    {46, 0x880027},   // Alt+Right: Go To Next Link
    {405, 0x880025},   // Alt+Left: Go To Previous Link
    {27, 0x80008},   // Alt+BackSpace: Activate Menu Bar
    {118, 0xC0046},   // Ctrl+Alt+F: Activate File Menu
    {119, 0xC0045},   // Ctrl+Alt+E: Activate Edit Menu
    {120, 0xC0053},   // Ctrl+Alt+S: Activate Search Menu
    {121, 0xC0050},   // Ctrl+Alt+P: Activate Project Menu
    {122, 0xC0057},   // Ctrl+Alt+W: Activate Window Menu
    {284, 0xC0048},   // Ctrl+Alt+H: Activate Help Menu
    {283, 0xC004F},   // Ctrl+Alt+O: Activate Options Menu
    {343, 0xC0056},   // Ctrl+Alt+V: Activate View Menu
    {634, 0xC004B},   // Ctrl+Alt+K: Activate Work Menu
    {734, 0xC0054},   // Ctrl+Alt+T: Activate Tools Menu
    {88, 0x80059},   // Alt+Y: Redo
    {56, 0x8004E},   // Alt+N: New
    {57, 0x8004F},   // Alt+O: Open...
    {58, 0x80057},   // Alt+W: Close
    {117, 0xB0057},   // Alt+Shift+W: Close All
    {71, 0x80050},   // Alt+P: Preferences...
    {59, 0x80053},   // Alt+S: Save
    {89, 0x80041},   // Alt+A: Save All
    {60, 0xB0053},   // Alt+Shift+S: Save As...
    {142, 0xB004F},   // Alt+Shift+O: Reload File
    {100, 0x80052},   // Alt+R: Renumber...
    {62, 0x80046},   // Alt+F: Search...
    {125, 0xB0046},   // Alt+Shift+F: Search Files...
    {856, 0x70057},   // Ctrl+Shift+W: Search Web...
    {814, 0x70046},   // Ctrl+Shift+F: Activate Search Bar
    {63, 0x80048},   // Alt+H: Replace...
    {126, 0xB0048},   // Alt+Shift+H: Replace Files...
    {66, 0x80047},   // Alt+G: Go To Line...
    {84, 0x880026},   // Alt+Up: Jump To Link
    {24, 0x80051},   // Alt+Q: Exit
    {86, 0x8003D},   // Alt+=: Jump To Definition
    {23, 0x88002D},   // Alt+Ins: Toggle Insert Mode
    {85, 0x8004D},   // Alt+M: Selection History...
    {779, 0x40051},   // Ctrl+Q: Complete Snippet
    {116, 0xB0055},   // Alt+Shift+U: Synchronize Files...
    {87, 0x80055},   // Alt+U: Undo
    {90, 0x80058},   // Alt+X: Cut
    {91, 0x80043},   // Alt+C: Copy
    {92, 0x80056},   // Alt+V: Paste
    {92, 0x80002D},   // Ins: Paste
    {92, 0xC0002D},   // (KeyPad) Ins: Paste
    {16, 0x40059},   // Ctrl+Y: Cut Line
    {30, 0x40048},   // Ctrl+H: Cut Line Right
    {28, 0x40054},   // Ctrl+T: Cut Word
    {95, 0x4004F},   // Ctrl+O: Insert Line Before Next
    {15, 0x40047},   // Ctrl+G: Delete Character
    {105, 0x100077},   // F8: Browse Local File Symbols...
    {152, 0x180071},   // Alt+F2: Select Next Window
    {44, 0x130070},   // Shift+F1: Select All
    {133, 0x130071},   // Shift+F2: Select Function or Symbol
    {131, 0x130072},   // Shift+F3: Select Block
    {430, 0x130077},   // Shift+F8: Highlight Word
    {155, 0x80020},   // Alt+Space: Zoom Window
    {152, 0x40020},   // Ctrl+Space: Select Next Window
    {153, 0x140073},   // Ctrl+F4: Close Window
};

static_assert(sizeof rgkmeStandard / sizeof rgkmeStandard[0] == cStandardKeyMap);
static_assert(sizeof rgkmeClassic / sizeof rgkmeClassic[0] == cClassicKeyMap);

constexpr int cmdInsertSlash = 622, cmdInsertStar = 623, cmdInsertMinus = 624, cmdInsertPlus = 625;
constexpr int cmdJumpToDefinition = 86;

KeyMapList kmlGlobal;
KeyMapList* pkmlCurrent = &kmlGlobal;
PfnCmdOfKey pfnBindingsForTest;

KeyBinding* Rgkb(const KeyMapList* pmap) { return pmap->h ? (KeyBinding*)pmap->h->pv : nullptr; }

KeyCode KcFold(KeyCode kc) { return KeyCodeUpper(kc); }

// Room for count + 1 entries (an empty map keeps room for one).
bool FEnsureRoom(KeyMapList* pmap, int count)
{
    uint32_t cb = (uint32_t)(count + 1) * sizeof(KeyBinding);
    if (!pmap->h) {
        pmap->h = HAlloc(cb);
        pmap->count = 0;
        return pmap->h != nullptr;
    }
    return FResizeH(pmap->h, cb, false) != 0;
}

// Replaces the map's entries by a copy of rgkb; the map unchanged when memory runs out.
bool FSetEntries(KeyMapList* pmap, const KeyBinding* rgkb, int count)
{
    if (count < 0)
        return false;
    HeapBlock* h = HAlloc((uint32_t)(count + 1) * sizeof(KeyBinding));
    if (!h)
        return false;
    KeyBinding* rg = (KeyBinding*)h->pv;
    for (int i = 0; i < count; ++i)
        rg[i] = KeyBinding{rgkb[i].cmd, KcFold(rgkb[i].kc)};
    int32_t countOld = pmap->count;
    KeyBinding* rgOld = Rgkb(pmap);
    for (int i = 0; i < countOld; ++i)
        InvalidateMenusOfCommand(rgOld[i].cmd);
    FreeH(pmap->h);
    pmap->h = h;
    pmap->count = count;
    for (int i = 0; i < count; ++i)
        InvalidateMenusOfCommand(rg[i].cmd);
    return true;
}

// A row found by its exact name, for rows the registry's lookup passes over (no handler yet):
// their bindings must survive a save and a read.
int IcmdOfRowName(const char* szName)
{
    for (int i = 1; i < cCmdRows; ++i) {
        const CmdRecord& rec = CommandTable[i];
        if (rec.context == 0 && rec.szName[0] && FEqualSzNoCase(rec.szName, szName))
            return i;
    }
    return 0;
}

// The registry is asked without the name's trailing dots, as it expects.
int IcmdOfName(const char* szName)
{
    char sz[256];
    snprintf(sz, sizeof sz, "%s", szName);
    for (size_t cch = strlen(sz); cch && sz[cch - 1] == '.';)
        sz[--cch] = 0;
    int icmd = IcmdFromName(sz);
    return icmd ? icmd : IcmdOfRowName(szName);
}

int IcmdOfItemName(char* szName, bool fAllocated)
{
    if (fAllocated)
        return IcmdDefineUserCmd(szName);
    TrimBlanks(szName);
    return szName[0] ? IcmdOfName(szName) : 0;
}

void RemoveMouseBindingsOf(KeyMapList* pmap, int32_t cmd)
{
    for (int i = pmap->count - 1; i >= 0; --i) {
        KeyBinding kb = Rgkb(pmap)[i];
        if (kb.cmd == cmd && (kb.kc & kcMouse))
            KeyMapDeleteEntry(pmap, i);
    }
}

// Every entry of cmd removed, then cmd bound to kc.
void RebindCommand(KeyMapList* pmap, int32_t cmd, KeyCode kc)
{
    if (!cmd)
        return;
    KeyMapUnbindCommand(pmap, cmd);
    KeyMapBind(pmap, cmd, kc);
}

constexpr VersionWord Ver4(int build) { return 0x04000000u | (VersionWord)build; }

void ConvertOlderKeyMap(KeyMapList* pmap, VersionWord ver)
{
    if (ver == Ver4(70) || ver == Ver4(71)) {
        RebindCommand(pmap, IcmdOfName("Select To"), 0x230002);
        RebindCommand(pmap, IcmdOfName("Make Column Selection"), 0x280002);
        SetConfigDirty();
    }
    const KeyCode kcAltG = kcAlt | 'G';
    int icmdBrowse = IcmdOfName("Browse Project Symbols...");
    if (ver <= Ver4(81) && icmdBrowse && CmdOfKeyInMap(pmap, kcAltG, true) == icmdBrowse) {
        KeyMapDeleteEntry(pmap, KeyMapFindKey(pmap, kcAltG));
        KeyMapInsert(pmap, IcmdOfName("Activate Project Symbol List"), kcAltG);
        SetConfigDirty();
    }
    if (ver <= Ver4(85)) {
        RemoveMouseBindingsOf(pmap, cmdJumpToDefinition);
        int icmdInfo = IcmdOfName("Symbol Info...");
        RemoveMouseBindingsOf(pmap, icmdInfo);
        KeyMapBind(pmap, icmdInfo, 0x248001);
        SetConfigDirty();
    }
}

}  // namespace

KeyMapList* GlobalKeyMap() { return &kmlGlobal; }
KeyMapList* CurrentKeyMap() { return pkmlCurrent; }

KeyMapList* SetCurrentKeyMap(KeyMapList* pmap)
{
    KeyMapList* pprev = pkmlCurrent;
    pkmlCurrent = pmap ? pmap : &kmlGlobal;
    return pprev;
}

int32_t CmdOfKeyInMap(const KeyMapList* pmap, KeyCode kc, bool fAllowPrintable)
{
    if (!fAllowPrintable && kc >= 32 && kc <= 126)
        return 0;
    int i = KeyMapFindKey(pmap, kc);
    if (i >= 0)
        return Rgkb(pmap)[i].cmd;
    switch (kc) {
    case kcKeypad | '*': return cmdInsertStar;
    case kcKeypad | '+': return cmdInsertPlus;
    case kcKeypad | '-': return cmdInsertMinus;
    case kcKeypad | '/': return cmdInsertSlash;
    }
    return 0;
}

int32_t CmdOfKey(KeyCode kc)
{
    if (pfnBindingsForTest)
        return pfnBindingsForTest(kc);
    return CmdOfKeyInMap(pkmlCurrent, kc, false);
}

KeyCode KeyOfCmd(int32_t cmd)
{
    int i = KeyMapNextOfCommand(pkmlCurrent, cmd, -1);
    return i >= 0 ? Rgkb(pkmlCurrent)[i].kc : 0;
}

Stl* KeyNamesOfCommand(const KeyMapList* pmap, int32_t cmd)
{
    Stl* stl = HstlNew(4);
    if (!stl)
        return nullptr;
    for (int i = KeyMapNextOfCommand(pmap, cmd, -1); i >= 0; i = KeyMapNextOfCommand(pmap, cmd, i)) {
        char sz[cbKeyCodeName];
        if (!FAppendSzInStl(stl, KeyCodeName(Rgkb(pmap)[i].kc, sz), 0)) {
            FreeHstl(stl);
            return nullptr;
        }
    }
    return stl;
}

int KeyMapFindKey(const KeyMapList* pmap, KeyCode kc)
{
    KeyCode kcf = KcFold(kc);
    const KeyBinding* rg = Rgkb(pmap);
    for (int i = 0; i < pmap->count; ++i)
        if (rg[i].kc == kcf)
            return i;
    return -1;
}

KeyBinding KeyMapEntry(const KeyMapList* pmap, int i)
{
    return i >= 0 && i < pmap->count ? Rgkb(pmap)[i] : KeyBinding{0, 0};
}

int KeyMapNextOfCommand(const KeyMapList* pmap, int32_t cmd, int pos)
{
    const KeyBinding* rg = Rgkb(pmap);
    for (int i = pos < 0 ? 0 : pos + 1; i < pmap->count; ++i)
        if (rg[i].cmd == cmd)
            return i;
    return -1;
}

bool KeyMapInsert(KeyMapList* pmap, int32_t cmd, KeyCode kc)
{
    if (!FEnsureRoom(pmap, pmap->count + 1))
        return false;
    KeyBinding* rg = Rgkb(pmap);
    memmove(rg + 1, rg, (size_t)pmap->count * sizeof(KeyBinding));
    rg[0] = KeyBinding{cmd, KcFold(kc)};
    ++pmap->count;
    InvalidateMenusOfCommand(cmd);
    return true;
}

bool KeyMapBind(KeyMapList* pmap, int32_t cmd, KeyCode kc)
{
    int i = KeyMapFindKey(pmap, kc);
    if (i >= 0)
        KeyMapDeleteEntry(pmap, i);
    return KeyMapInsert(pmap, cmd, kc);
}

void KeyMapDeleteEntry(KeyMapList* pmap, int i)
{
    if (i < 0 || i >= pmap->count)
        return;
    KeyBinding* rg = Rgkb(pmap);
    int32_t cmd = rg[i].cmd;
    memmove(rg + i, rg + i + 1, (size_t)(pmap->count - i - 1) * sizeof(KeyBinding));
    --pmap->count;
    InvalidateMenusOfCommand(cmd);
}

bool KeyMapUnbindCommand(KeyMapList* pmap, int32_t cmd)
{
    bool fAny = false;
    for (int i = pmap->count - 1; i >= 0; --i)
        if (Rgkb(pmap)[i].cmd == cmd) {
            KeyMapDeleteEntry(pmap, i);
            fAny = true;
        }
    return fAny;
}

void KeyMapMerge(KeyMapList* pmap, const KeyMapList* pother)
{
    if (pmap == pother)
        return;
    for (int i = 0; i < pother->count; ++i) {
        KeyBinding kb = Rgkb(pother)[i];
        KeyMapBind(pmap, kb.cmd, kb.kc);
    }
}

bool KeyMapSetBuiltIn(KeyMapList* pmap, int which)
{
    if (which == keyMapClassic)
        return FSetEntries(pmap, rgkmeClassic, cClassicKeyMap);
    return FSetEntries(pmap, rgkmeStandard, cStandardKeyMap);
}

bool KeyMapSetFromArray(KeyMapList* pmap, const KeyBinding* rgkb, int count)
{
    return FSetEntries(pmap, rgkb, count);
}

bool KeyMapCopy(KeyMapList* pdst, const KeyMapList* psrc)
{
    if (pdst == psrc)
        return true;
    return FSetEntries(pdst, Rgkb(psrc), psrc->count);
}

void KeyMapTakeOver(KeyMapList* pdst, KeyMapList* psrc)
{
    if (pdst == psrc)
        return;
    KeyMapFree(pdst);
    *pdst = *psrc;
    psrc->count = 0;
    psrc->h = nullptr;
    for (int i = 0; i < pdst->count; ++i)
        InvalidateMenusOfCommand(Rgkb(pdst)[i].cmd);
}

void KeyMapClear(KeyMapList* pmap)
{
    while (pmap->count)
        KeyMapDeleteEntry(pmap, pmap->count - 1);
    FEnsureRoom(pmap, 0);
}

bool KeyMapInit(KeyMapList* pmap)
{
    pmap->count = 0;
    pmap->h = HAlloc(sizeof(KeyBinding));
    return pmap->h != nullptr;
}

void KeyMapFree(KeyMapList* pmap)
{
    FreePh(&pmap->h);
    pmap->count = 0;
}

bool MapBindsRightClick(const KeyMapList* pmap)
{
    const KeyBinding* rg = Rgkb(pmap);
    for (int i = 0; i < pmap->count; ++i)
        if (rg[i].kc == (kcMouse | kcMouseRight) || rg[i].kc == (kcMouse | kcMouseSelect | kcMouseRight))
            return true;
    return false;
}

int WriteKeyMap(const KeyMapList* pmap, XmlNode* pelement)
{
    XmlNode* pmain = pelement->AddChild("Main");
    if (!pmain)
        return 0;
    for (int i = 0; i < pmap->count; ++i) {
        KeyBinding kb = Rgkb(pmap)[i];
        char szName[256];
        CmdInfo info;
        FillCmdInfo(kb.cmd, &info, szName, false, true);
        if (!szName[0])
            continue;
        XmlNode* pitem = pmain->AddChild("item");
        if (!pitem || !pitem->FAddAttr("Command", szName) || !pitem->FAddAttrKeyCode("Keycode", kb.kc))
            return 0;
        if (kb.cmd >= icmdUserFirst && !pitem->FAddAttr("Allocated", "1"))
            return 0;
    }
    return 1;
}

int ReadKeyMap(KeyMapList* pmap, const XmlNode* pelement)
{
    const XmlNode* pmain = pelement->FindChild("Main");
    if (!pmain)
        return 0;
    if (!pmain->FindChild("item"))
        return 1;
    KeyMapList kml = {0, nullptr};
    if (!KeyMapInit(&kml))
        return 0;
    for (const XmlNode* pitem = pmain->firstChild; pitem; pitem = pitem->next) {
        if (strcmp(pitem->name, "item") != 0)
            continue;
        char szCmd[256] = "", szKey[256] = "";
        pitem->FGetAttr("Command", szCmd, 255);
        pitem->FGetAttr("Keycode", szKey, 255);
        KeyCode kc = KeyCodeFromText(szKey);
        if (!kc) {
            LogWarning("Key map: \"%s\" names no key (command \"%s\"); entry dropped", szKey, szCmd);
            continue;
        }
        int icmd = IcmdOfItemName(szCmd, pitem->FindAttr("Allocated") != nullptr);
        if (!icmd) {
            LogWarning("Key map: no command \"%s\" (key \"%s\"); entry dropped", szCmd, szKey);
            continue;
        }
        // Appended, so that the file's order is kept and a write and a read give the same map.
        // Short of memory the map stays as it was rather than losing bindings at the next save.
        if (!FEnsureRoom(&kml, kml.count + 1)) {
            KeyMapFree(&kml);
            return 0;
        }
        Rgkb(&kml)[kml.count++] = KeyBinding{icmd, KcFold(kc)};
    }
    int iEsc = KeyMapFindKey(&kml, 27);
    bool fOk = KeyMapInsert(&kml, cmdClick, kcMouse | kcMouseLeft)
               && KeyMapInsert(&kml, cmdClick, kcMouse | kcMouseDouble | kcMouseLeft)
               && ((iEsc >= 0 && Rgkb(&kml)[iEsc].cmd != 0) || KeyMapInsert(&kml, cmdEscape, 27));
    if (!fOk) {
        KeyMapFree(&kml);
        return 0;
    }
    ConvertOlderKeyMap(&kml, DocAppVer(pelement));
    KeyMapTakeOver(pmap, &kml);
    return 1;
}

int ReadVersion3KeyMap(KeyMapList* pmap, Fn fn)
{
    int32_t count;
    if (!FReadFn(fn, &count, sizeof count))
        return 0;
    uint32_t cbLeft = CbOfFn(fn) > PosOfFn(fn) ? CbOfFn(fn) - PosOfFn(fn) : 0;
    // A damaged count must not size a block the file cannot fill.
    if (count < 0 || (uint64_t)count * sizeof(KeyBinding) > cbLeft) {
        LogWarning("Version 3 key map: %d entries do not fit the %u bytes that follow", count, cbLeft);
        return 0;
    }
    KeyMapList kml = {0, HAlloc((uint32_t)(count + 1) * sizeof(KeyBinding))};
    if (!kml.h)
        return 0;
    KeyBinding* rg = Rgkb(&kml);
    if (count && !FReadFn(fn, rg, (uint32_t)count * sizeof(KeyBinding))) {
        KeyMapFree(&kml);
        return 0;
    }
    kml.count = count;
    auto FUser = [](int32_t cmd) { return cmd >= icmdUserFirst && cmd < icmdUserFirst + cUserCmdSlots; };
    int cUser = 0;
    for (int i = 0; i < count; ++i)
        cUser += FUser(rg[i].cmd);
    // Every name is read once before any command is made, so that a block cut in its names
    // makes none; then again from the same place.
    uint32_t posNames = PosOfFn(fn);
    for (int j = 0; j < cUser; ++j) {
        unsigned char st[256];
        if (!FReadStFromFn(fn, st)) {
            KeyMapFree(&kml);
            return 0;
        }
    }
    SeekFn(fn, posNames);
    auto DropEntry = [&](int* pi) {
        memmove(rg + *pi, rg + *pi + 1, (size_t)(kml.count - *pi - 1) * sizeof(KeyBinding));
        --kml.count;
        --*pi;
    };
    for (int i = 0; i < kml.count; ++i) {
        if (!FUser(rg[i].cmd)) {
            // A pair of a damaged block that names no command or no key binds nothing.
            if (rg[i].cmd <= 0 || rg[i].cmd >= icmdUserFirst || rg[i].kc == 0)
                DropEntry(&i);
            continue;
        }
        unsigned char st[256];
        if (!FReadStFromFn(fn, st)) {
            KeyMapFree(&kml);
            return 0;
        }
        char sz[256];
        memcpy(sz, st + 1, st[0]);
        sz[st[0]] = 0;
        rg[i].cmd = IcmdDefineUserCmd(sz);
        if (!rg[i].cmd) {
            LogWarning("Version 3 key map: no user command \"%s\"; entry dropped", sz);
            DropEntry(&i);
        }
    }
    ConvertVersion3KeyCodes(&kml);
    KeyMapTakeOver(pmap, &kml);
    return 1;
}

void ConvertVersion3KeyCodes(KeyMapList* pmap)
{
    KeyBinding* rg = Rgkb(pmap);
    for (int i = 0; i < pmap->count; ++i) {
        uint32_t kcOld = rg[i].kc;
        uint32_t kc = (kcOld & 0xFF) | ((kcOld & ~0xFFu) << 8);
        if ((kcOld & 0x2000) && (kcOld & 0x80))
            kc += 0x8000;
        if ((kcOld & 0x2000) && (kcOld & 0x40))
            kc += 0x4000;
        rg[i].kc = KcFold(kc);
    }
    RemoveMouseBindingsOf(pmap, cmdJumpToDefinition);
}

void InitKeyMaps()
{
    if (!kmlGlobal.h)
        KeyMapSetBuiltIn(&kmlGlobal, keyMapStandard);
    pkmlCurrent = &kmlGlobal;
    SetKeyMapLookup(CmdOfKey);
}

void SetKeyBindingsForTest(PfnCmdOfKey pfn) { pfnBindingsForTest = pfn; }
