// keymap.h: the key maps: which command a key or mouse code runs. One global map serves the
// source windows and the main window; a panel may make its own map current for a while.
// UI thread only.
//
// A map is a list of {command, key code} entries in list order; a key may appear more than once
// (the earlier entry wins) and a command may have several keys. Codes are stored case-folded
// (KeyCodeUpper), so "a" and "A" bind alike.
#pragma once
#include <cstdint>
#include "toolbox/file.h"
#include "toolbox/keyinp.h"
#include "toolbox/stl.h"
#include "toolbox/toolbox.h"

struct HeapBlock;
struct XmlNode;

struct KeyBinding {
    int32_t cmd;
    KeyCode kc;
};

// count entries in the block; an empty map keeps a block with room for one entry (null only
// for a map never initialised or freed).
struct KeyMapList {
    int32_t    count;
    HeapBlock* h;
};

constexpr int cmdEscape = 2;       // Esc's command when the map binds it to nothing
constexpr int cmdClick = 31;       // the left click the source windows handle themselves
constexpr int keyMapStandard = 1, keyMapClassic = 2;
constexpr int cStandardKeyMap = 208, cClassicKeyMap = 209;

KeyMapList* GlobalKeyMap();

// The command bound to kc, 0 when none. Without fAllowPrintable the plain characters 32-126 give
// 0 at once. The first entry with the folded code wins; with none, keypad *, +, - and / give the
// commands that insert their characters.
int32_t CmdOfKeyInMap(const KeyMapList* pmap, KeyCode kc, bool fAllowPrintable);
int32_t CmdOfKey(KeyCode kc);            // the current map, printable keys not allowed
KeyCode KeyOfCmd(int32_t cmd);           // the current map's first key of cmd, 0 when none
// The display names ("Ctrl+F6") of every key of cmd, in list order; the caller frees the list.
// Null when it cannot be made.
Stl* KeyNamesOfCommand(const KeyMapList* pmap, int32_t cmd);

int KeyMapFindKey(const KeyMapList* pmap, KeyCode kc);   // first entry of the folded code, or -1
KeyBinding KeyMapEntry(const KeyMapList* pmap, int i);   // {0, 0} outside the list
// The next entry after pos with cmd (pos -1 starts at the beginning); -1 when none.
int KeyMapNextOfCommand(const KeyMapList* pmap, int32_t cmd, int pos);

// Insertions go to the front; one that cannot grow the block is skipped (false). Each change
// refreshes the shortcut text menus show for the command.
bool KeyMapInsert(KeyMapList* pmap, int32_t cmd, KeyCode kc);
bool KeyMapBind(KeyMapList* pmap, int32_t cmd, KeyCode kc);   // drops the key's first entry first
void KeyMapDeleteEntry(KeyMapList* pmap, int i);
bool KeyMapUnbindCommand(KeyMapList* pmap, int32_t cmd);      // true when cmd had an entry
// For each entry of other in order: the key's first entry is dropped and the new one inserted.
void KeyMapMerge(KeyMapList* pmap, const KeyMapList* pother);

// which keyMapClassic: the classic map; any other value the standard map. False when memory
// runs out (the map is then left as it was).
bool KeyMapSetBuiltIn(KeyMapList* pmap, int which);
bool KeyMapSetFromArray(KeyMapList* pmap, const KeyBinding* rgkb, int count);
bool KeyMapCopy(KeyMapList* pdst, const KeyMapList* psrc);
void KeyMapTakeOver(KeyMapList* pdst, KeyMapList* psrc);     // psrc is left empty, with no block
void KeyMapClear(KeyMapList* pmap);
bool KeyMapInit(KeyMapList* pmap);                           // an empty map
void KeyMapFree(KeyMapList* pmap);

// True when some entry binds the right click (0x200001, or 0x208001 with the select flag).
bool MapBindsRightClick(const KeyMapList* pmap);
// Makes pmap current (null: the global map); the previous one.
KeyMapList* SetCurrentKeyMap(KeyMapList* pmap);
KeyMapList* CurrentKeyMap();

// The Keymaps section: child "Main", one "item" per entry {Command, Keycode, Allocated="1" for
// user commands}. Writing: 1, or 0 when memory runs out. Reading: 0 without "Main" (the map
// unchanged); a "Main" without items leaves it unchanged too. Items are kept in file order; an
// item whose key or command gives nothing is dropped and logged. The click command then goes in
// front for the left click and double click, Esc gets the Escape command when it has none, and
// maps of older versions are converted.
int WriteKeyMap(const KeyMapList* pmap, XmlNode* pelement);
int ReadKeyMap(KeyMapList* pmap, const XmlNode* pelement);

// The key-map block of a version 3 configuration file, at the file's position: a 32-bit count,
// count {command, key code} pairs, then for each user command among them (2000-3999) in order its
// name as an St. User commands are found or made by name; an entry whose name gives no command is
// dropped. The codes are converted (ConvertVersion3KeyCodes). 1 with the block in *pmap (its old
// entries replaced); 0 when the block is damaged or short, or memory runs out, with *pmap unchanged.
int ReadVersion3KeyMap(KeyMapList* pmap, Fn fn);
// The old code layout to today's, then every mouse binding of "Jump To Definition" dropped.
void ConvertVersion3KeyCodes(KeyMapList* pmap);

// Start-up: the global map gets the standard map and becomes current; the toolbox's key lookup
// answers from it.
void InitKeyMaps();
// Test seam: the bindings CmdOfKey answers from instead of the current map (null: the map).
void SetKeyBindingsForTest(PfnCmdOfKey pfn);
