// cmdtag.h: the symbol commands (browsing a file's and the project's symbols, Symbol Info, the
// Call Tree, the symbol-type filter, jumping to and inserting symbols, symbol list files) and
// the display names of the symbol types. UI thread only.
#pragma once
#include "symbols/ttm.h"
#include <cstdint>

struct Cot;
struct TagLoc;
struct Srl;

// ---- Type names ----
// The singular name into szBuf (at least 32 bytes): 0-62, 180 and 181; "" for any other code.
void GetTagTypeName(int tt, char* szBuf);
void GetTagTypePluralName(int tt, char* szBuf);   // "" outside 0-62
const char* SzTagTypeName(int tt);         // the same as a constant text
const char* SzTagTypePluralName(int tt);
// The type 0-62 whose singular name equals sz ignoring case; -1 when none.
int TagTypeFromName(const char* sz);

// ---- The symbol-type filter table: 46 entries in display order, the last "Locals inside
// functions" (180); the 45 before it are real types ----
constexpr int cFilterTableEntries = 46;
int CFilterTypes();                 // 45
int FilterTypeAt(int i);            // -1 outside the table
int FilterIndexOfType(int tt);      // -1 when absent
// Edits the mask with the "Symbol Type Filter" check list: 0 accepted (the mask is the checked
// types, placeholders following their classes), 2 cancelled, 1 when the list cannot be made.
int TtmFilterDlg(Ttm* pttm);

// The symbol commands' filter settings: two type masks and seven words, saved as one section of
// the workspace file. ttmFirst is the local browser's mask, ttmSecond the project browser's.
struct SymbolFilter {
    Ttm     ttmFirst;
    Ttm     ttmSecond;
    int32_t rgw[7];   // word 0 bit 0 is set by the reset
};
static_assert(sizeof(SymbolFilter) == 92);
extern SymbolFilter symbolFilter;
// The start-up reset: both masks the default filter, word 0 = 1, the other words 0.
void SymbolFilterReset(SymbolFilter* pfilter);

// ---- Commands and their pieces ----
constexpr int cmdSymbolInfo = 82, cmdBrowseLocalSymbols = 105, cmdCallTree = 433, cmdBrowseProjectSymbols = 840,
              cmdImportExternalSymbols = 737, cmdImportExternalSymbolsForProject = 780;

// When more than maxStale files of the current project (-1: more than 5 % of them) wait for
// synchronising, asks whether to synchronise first: Yes synchronises, No goes on; false for
// Cancel.
bool FSyncPromptBeforeBrowse(int maxStale);
// Shows the location in a source window with its name selected, the caret position before and
// after on the navigation history: 0, or 1 when its document cannot be loaded.
int  TagLocJump(TagLoc* ploc);
// Inserts the location's declaration at the caret ("operator" dropped from the front for the
// C family and C#). 0 inserted, 1 failed; *pcchOut (may be null) gets the length inserted.
int  InsertDeclText(TagLoc* ploc, int* pcchOut);

extern const char szSymListDoc[];   // "SymList.txt"
// "SymList.txt" with one line per name and an empty line, shown unchanged; 0, 1 failed, 2 the
// user cancelled the replace question.
int  WriteSymbolListFile(const char* const* rgszNames, int cNames);
// The listed symbols of the project browser's list (or, with fDump, every entry of the project's
// index) into "SymList.txt"; 0, 1 failed (a read error: "File read error"), 2 cancelled.
int  WriteProjectSymbolList(Cot* pcot, int32_t iproj, bool fDump);
// One row of the project list file: name and file padded or cut to 50 characters (whole
// characters, never bytes), " : " between, then the line. szOut holds 512 bytes.
void FormatSymListRow(const char* szName, const char* szFile, const char* szLine, char* szOut);

int  CmdBrowseLocalFileSymbols();
int  CmdBrowseProjectSymbols();
int  BrowseProjectSymbols(const char* szFilter);
int  CmdSymbolInfo();
int  CmdCallTree();
// The Call Tree's list: the callees of the name to the levels (0 counts as 1); false when the
// name is not found or the build fails.
bool FBuildCallTree(const char* szName, int levels, bool fExpandDuplicates, Srl** ppsrlOut);
