// fsel.h: folder listings for file choosers and path completion: the entries of a folder that
// match a pattern, each with its attributes, size, time and icon, sorted by name. UI thread only.
#pragma once
#include <windows.h>
#include <cstdint>
#include "toolbox/stl.h"

// The data block of a listing entry (24 bytes after the entry's text).
const uint32_t fseDirectory = 0x1, fseReadOnly = 0x2, fseParent = 0x4, fseStop = 0x8;
#pragma pack(push, 4)
struct FselEntry {
    uint32_t attrs;      // fse...
    uint32_t cbSize;     // low part of the size
    FILETIME ftWrite;
    int32_t iIcon;       // in the system image list; 0 when not asked for
    int32_t reserved;
};
#pragma pack(pop)
static_assert(sizeof(FselEntry) == 24, "listing entries carry 24 bytes");

// (folder, name, entry in and out): non-zero to list it; setting fseStop ends the listing.
typedef int (*PfnFselFilter)(const char* szDir, const char* szName, FselEntry* pentry);

// Attribute masks: only entries sharing a FILE_ATTRIBUTE_ bit with a non-zero mask are taken.
// Hidden entries, "." and ".." are never listed. With fYield, pending input after any 100
// entries gives up (null). With fParent a ".." entry comes first except in a drive root.
// Null when the folder cannot be read or memory runs out.
Stl* HstlFileList(const char* szDir, const char* szPattern, bool fYield, PfnFselFilter pfnFilter, uint32_t attrMask,
                  bool fParent, bool fFullPaths, bool fIcons);
Stl* HstlDirFiles(const char* szDir, const char* szPattern, bool fYield, PfnFselFilter pfnFilter);
void GetFselEntry(const Stl* stl, int i, char* szName, FselEntry* pentry);   // 256-byte name
