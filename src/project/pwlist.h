// pwlist.h: the project panels' trees: a tree list of nodes for symbol-type groups, symbols,
// document types and files, the builders that fill a node's children on demand from the
// project's file index, symbol records and symbol index, the node texts, the sort types and
// the stored sort choice of a panel. UI thread only (a sort keeps its state in process-wide
// variables).
//
// Header (84 bytes): the tree list's 56, then kind, project, sort type, invert, sort level,
// metric selector and the option bits.
// Node (36 bytes): node word, order and serial (the tree list's), then
//   12  kind: 0 symbol-type group, 1 symbol, 2 document type, 3 file
//   16  data: kind 0 the count in bits 0-23 and the symbol type in 24-31; kind 1 the symbol
//       record in bits 0-23 and the type in 24-31; kind 2 the document type in bits 0-9;
//       kind 3 the file's index word
//   20  kind 1: the last three words of the symbol's index entry (metrics, flags, prefix)
//   32  the build order: the node's place when it was built
//
// Sort types: 0 relative path of the (symbol's) file, 1 folder part of the stored path with ".."
// first, 2 file size, 3 file write time, 4 the chosen metric (symbols by their index metrics
// with ties in build order, files by their records' metrics, other nodes keep their place),
// 6 and 7 the build order, 5 and any other the node texts. Invert reverses the order.
#pragma once
#include <cstdint>
#include "symbols/tira.h"
#include "toolbox/trl.h"

struct Stl;
struct TagLoc;
struct XmlNode;

constexpr int kindPanelTypeGroup = 0, kindPanelSymbol = 1, kindPanelDocType = 2, kindPanelFile = 3;
constexpr int treePanelFileTypes = 2, treePanelSymbolTypes = 3, treePanelSymbols = 4;
constexpr int cbPanelTreeHeader = cbTrlHeaderMin + 28;

// Option bits of a tree (the panels choose which they set).
constexpr uint32_t fPanelShowPath = 0x1;      // symbols: a tab and the file's relative path
constexpr uint32_t fPanelShowMetric = 0x2;    // symbols and files: a tab and the metric
constexpr uint32_t fPanelNameFolder = 0x4;    // files: name, a tab and the folder
constexpr uint32_t fPanelShowSize = 0x8;      // files: a tab and the size
constexpr uint32_t fPanelShowDate = 0x10;     // files: a tab and the write date

// Expansion options.
constexpr uint32_t fPanelExpandInterrupt = 0x1;   // the interrupt test may stop a long build
constexpr uint32_t fPanelExpandMembers = 0x2;     // member entries of the index are shown too

struct PanelTree : Trl {
    int32_t  kind;       // treePanel...
    int32_t  iproj;      // -1 none
    int32_t  sortType;
    int32_t  fInvert;
    int32_t  levelSort;
    int32_t  metric;     // the metric selector (comet.h)
    uint32_t grfOptions; // fPanel...
};
// The header the tree list allocates: the fields above behind the tree list's own, with whatever
// alignment the compiler gives them.
constexpr int cbPanelTreeHeaderMem = (int)(sizeof(PanelTree) - sizeof(Plex)) + cbPlexHeader;
static_assert(cbPanelTreeHeaderMem >= cbPanelTreeHeader);

struct PanelNode : TrlNode {
    int32_t  kind;
    uint32_t data;
    uint32_t rgwIndex[3];
    int32_t  orderBuild;
};
static_assert(sizeof(PanelNode) == 36);

inline PanelNode* PpanelNode(const PanelTree* ptree, int row) { return (PanelNode*)ptree->At(row); }
inline int32_t RnOfPanelSymbol(const PanelNode* pnode) { return (int32_t)(pnode->data & 0xFFFFFF); }
inline int TtOfPanelNode(const PanelNode* pnode) { return (int)(pnode->data >> 24); }

// The stored sort choice of a panel.
struct PanelSortOptions {
    int32_t sortType;
    int32_t fInvert;
    int32_t reserved;   // 0 when loaded
};

PanelTree* HtrlNewPanelTree(int32_t iproj, int kind, int room);   // null when out of memory
void FreePanelTree(PanelTree* ptree);                              // accepts null
// Adds a node at the end (at the level); its build order is its place among the nodes.
PanelNode* PpanelAddNode(PanelTree* ptree, int level, int kind, uint32_t data);
// Fills the node's children through the tree list's expansion; *pcAdded (may be null) gets how
// many nodes were added. False when stopped or on an index error (nothing added then).
bool FExpandPanelNode(PanelTree* ptree, int row, int32_t iproj, int* pcAdded, uint32_t grfExpand);

// The type already in force: nothing (false) unless toggling, which flips invert; a new type
// sorts ascending. Kinds 2 and 3 sort level 1, kind 4 level 0.
bool FSetPanelTreeSort(PanelTree* ptree, int sortType, bool fToggle);
// Sorts the nodes of the level within their parents. Outside background work a cancel
// (tested every 51st comparison) leaves the tree as it was with its previous sort (false).
bool SortPanelTree(PanelTree* ptree, int sortType, bool fInvert, int level);
// Test seam: the cancel test of sorts (null: the user's Esc).
void SetPanelSortCancelForTest(bool (*pfn)());

// The node's text (256 bytes); fForSort leaves out what a sort must not compare.
void FormatPanelNodeText(const PanelTree* ptree, const PanelNode* pnode, char* szOut, bool fForSort);
void FormatSymbolNodeText(int32_t iproj, const PanelTree* ptree, const PanelNode* pnode, char* szOut,
                          bool fNameOnly, bool fNameFromIndex);
void GetNodeFileRelPath(int32_t iproj, const PanelTree* ptree, const PanelNode* pnode, char* szOut);
bool FGetNodeLocation(const PanelTree* ptree, int32_t iproj, int row, TagLoc* ploc);
bool FGetNodeSymbolRecord(const PanelTree* ptree, int32_t iproj, int row, SymRec* prec);
// The first symbol node of the record; -1 when none or when stopped (interruptible: tested on
// every 201st node).
int RowOfSymbolRecord(const PanelTree* ptree, int32_t rn, bool fInterruptible);
// Every ".corp_xs" entry of the type by qualified name: sorted, each name once, the 16-byte
// entry as data. False on an index error or when memory runs out.
bool FSymbolsOfType(int32_t iproj, int tt, Stl** pstl);
// A read error in a walk of the index: logged, the index marked damaged, "File read error" pending.
struct Tix;
void ReportEnumerationError(Tix* ptix);

void FormatFileMetric(const uint32_t* rgwMetrics, int metric, char* szOut);   // "" when 0
void FormatSymbolMetric(uint32_t wMetrics, int metric, char* szOut);
void GetMetricSortName(int sortType, bool fInvert, char* szOut);
int  RelationSortOfPanelSort(int sortType, bool fInvert);

void SaveSortOptionsXml(const PanelSortOptions* popt, XmlNode* pnode, const char* szElement);
void LoadSortOptionsXml(PanelSortOptions* popt, const XmlNode* pnode, const char* szElement);
int  CompareFileTypeNodes(const void* pv1, const void* pv2);
