// lif.h: file lists (Hlif): entries with size, date and metrics for display and sorting, either
// the files of a project or the files and folders of one directory. UI thread only (a sort
// keeps its state in process-wide variables).
//
// Entry (a Plv item, unaligned; read and written through LifEntry):
//   offset  width  field
//   0       4      flags: bit 0 folder, bit 1 project file entry
//   4       4      position in the project's file index (project lists), else 0
//   8       4      ".corproj" record number (project lists), -1 for directory entries
//   12      4      size in bytes
//   16      8      last-write FILETIME
//   24      4      metrics A of the file record (project lists)
//   28      4      metrics B
//   32      ...    zero-terminated name: the full path (project lists) or the found name
//
// Sort orders (ties go to the next rule; names compare by CompareNameSz):
//   0 ascending: directory lists by name, ".." first; project lists by index position
//   1 descending: directory lists by name descending, ".." first; project lists by position descending
//   2 ".." first, folder part, file-name part      3 the exact reverse of 2
//   4 files first, size up, ".." first, name       5 files first, size down, name down, ".." last
//   6 files first, time up, ".." first, name       7 files first, time down
//   8 files first, metric up, size up, name        9 files first, metric down, size down, name down
#pragma once
#include <cstdint>
#include "toolbox/plexvar.h"

constexpr uint32_t flifFolder = 0x1;
constexpr uint32_t flifProjFile = 0x2;
constexpr int cLifOrders = 10;
constexpr int cbLifEntryFixed = 32;

struct Lif : Plv {
    int32_t order;   // the sort order in force
    int32_t iproj;   // the project of a project list, -1 for a directory list
};
typedef Lif* Hlif;
constexpr int cbLifHeader = cbPlvHeader + 8;

struct LifEntry {
    uint32_t flags;
    int32_t  pos;
    int32_t  rn;
    uint32_t cb;
    uint64_t ftWrite;
    uint32_t metricsA, metricsB;
};
static_assert(sizeof(LifEntry) == cbLifEntryFixed);

// Gives false to leave an entry out; the name is the entry's.
typedef bool (*PfnLifFilter)(const LifEntry* pe, const char* szName);

Hlif HlifNew();                 // an empty directory-style list; null when out of memory
void FreeLif(Hlif hlif);        // accepts null
inline int CLif(const Lif* plif) { return plif ? plif->count : 0; }
void GetLifEntry(const Lif* plif, int row, LifEntry* pe);   // zero outside the list
const char* SzOfLifRow(const Lif* plif, int row);           // inside the list until its next change
// Appends (or, sorted, inserts at its name's place) an entry; false when out of memory.
bool FAddLifEntry(Lif* plif, const LifEntry* pe, const char* szName, bool fSorted);

// The files of a project whose file-name part matches the pattern list (empty: all), in index
// order or sorted by name. Records of size 0 get their size and time from the disk, stored back.
// Null for a project that is not open, when memory runs out or when the interrupt test fired
// (tested every 20 positions when interruptible).
Hlif HlifProjectFileList(const char* szPatterns, int32_t iproj, bool fInterruptible, bool fSorted,
                         PfnLifFilter pfnFilter);
// The files and folders of a folder, which becomes the current directory: each word of the spec
// (empty: files of known document types), then every folder, sorted by name, case-equal names
// once, ".." first unless the folder is a drive root. An empty list when the folder is missing.
Hlif HlifDirFileList(const char* szDir, const char* szSpec, PfnLifFilter pfnFilter);

// Sorts by the order (0-9) and the metric; the order in force does nothing (false) unless
// toggling, which flips it between ascending and descending (even n <-> n + 1).
bool FSortFileList(Lif* plif, int order, int metric, bool fToggle);
void GetSortOrderName(int order, char* szOut);   // 256 bytes; "" outside 0-9

void GetFileListRelPath(const Lif* plif, int row, char* szOut);   // relative to the project's source root
void GetFileListItem(const Lif* plif, int row, char* szName, bool* pfFolder);
int32_t RnOfFileListRow(const Lif* plif, int row);                // -1 outside the list
int RowOfFileListRecord(const Lif* plif, int32_t rn);             // -1 when none
int RowOfFileListName(const Lif* plif, const char* szPath);       // case ignored; -1 when none
