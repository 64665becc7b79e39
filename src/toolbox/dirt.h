// dirt.h: trees of folders along a path, for folder choosers and the file browser: the root, then
// at each level every subfolder of the folder above, sorted by name, the one on the path marked,
// down to the path's last folder; further levels are added when a node is expanded.
// Also three small string helpers. UI thread only: the walks change the current directory.
//
// Folder node, 272 bytes: the tree list's node header (12 bytes), then
//   12   u32        flags: grfDirtNoSubdirs, grfDirtOnPath, grfDirtUnprobed
//   16   char[256]  the folder's name, zero-terminated, whole (the root node: the root text, "C:\")
#pragma once
#include <cstdint>
#include "toolbox/trl.h"

constexpr uint32_t grfDirtNoSubdirs = 0x1;   // no subfolders: cannot be expanded
constexpr uint32_t grfDirtOnPath = 0x2;      // lies on the path the tree was built for
constexpr uint32_t grfDirtUnprobed = 0x4;    // not yet asked whether it has subfolders

struct DirtNode {
    TrlNode  node;          // level, order, serial
    uint32_t grf;           // grfDirt... flags
    char     szName[256];   // the folder's name
};
static_assert(sizeof(DirtNode) == 272, "folder nodes are 272 bytes");

inline DirtNode* PDirtNode(const Trl* trl, int i) { return (DirtNode*)trl->At(i); }

Trl* HtrlNewDirTree();   // null when out of memory; FreeTrl
// The tree of szPath and *piNode the node of its last folder; null when a folder of the path is
// not found, the path has no root, or memory runs out. The current directory is as it was.
// Nodes whose children were filled are marked expanded. The path's own folders are not probed for
// subfolders (a probe of a folder of files reads it whole): the last one shows as expandable until
// it is read.
Trl* HtrlDirTreeOfPath(const char* szPath, int* piNode);
// Expands node i to the depth (the tree list's expansion walk) under the wait cursor: each node
// gets its subfolders as children, sorted. Esc (FUserCancel, asked every 100 folders) stops the
// walk, keeping the folders read; a folder below node i that cannot be read is left empty. *pcAdded
// the nodes added; 0 when node i's folder could not be read or the walk was stopped. The current
// directory is left at the last folder read.
int  FExpandDirNode(Trl* trl, int i, int depth, int* pcAdded);
// Whether node i's folder has no subfolders, so cannot be expanded. Nodes are probed when first
// asked (a tree shows a few of its nodes; probing every sibling along a path is slow).
bool FDirtNodeNoSubdirs(Trl* trl, int i);
// The full path of node i into a 256-byte buffer ("" when it does not fit).
void GetDirtNodePath(const Trl* trl, int i, char* szBuf);
// The node whose chain of names from the root equals the path's components, ignoring case; -1.
int  InodeOfPath(const Trl* trl, const char* szPath);

// Copies at most cchMax bytes of sz and a zero (szBuf holds cchMax + 1); the count copied.
int   CchCopySz(const char* sz, char* szBuf, int cchMax);
char* SzCopy255(const char* sz, char* szBuf);   // szBuf holds 256; returns it
const char* PchFindCharOrEnd(const char* sz, char ch);
inline char* PchFindCharOrEnd(char* sz, char ch) { return const_cast<char*>(PchFindCharOrEnd((const char*)sz, ch)); }
