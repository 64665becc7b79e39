// srl.h: relation lists (Srl): a root symbol and the symbols related to it, kept as a tree list
// of 640-byte entries. This module holds the list itself: creation, entries, line shifts,
// copies and the stored image that symbol lists embed.
//
// Stored image (little-endian):
//   0    28   the array header: count, capacity, 640, grow step, 0, 0, flags
//   28   28   the tree-list fields: order-dirty, 640, 72, last serial, 0 x 3
//   56   16   sort mode, window word, reserved, relation type
//   72   640 x count   entries, each:
//        0 node word (level in bits 0-9, bit 10 expanded), 4 order, 8 serial, 12 SadInfo (596),
//        608 line, 612 column, 616 relation added by, 620 relation expanded by,
//        624 child list slot (1 present, 0 absent), 628 window word, 632 repeat, 636 resolved
//   then, for each entry whose slot is 1, its child list in the same form.
#pragma once
#include "symbols/sad.h"
#include "symbols/ttm.h"
#include "toolbox/erc.h"
#include "toolbox/plex.h"
#include <windows.h>

struct Srl;
struct Tgl;
struct TagLoc;
struct XmlNode;
struct Stl;
struct Doc;

struct Srle {
    uint32_t node;          // level in bits 0-9, bit 10 expanded
    uint32_t order;
    uint32_t serial;
    SadInfo  info;          // the related symbol
    int32_t  ln;            // where the relation occurs
    int32_t  col;
    int32_t  relAdded;      // relation type by which it was added
    int32_t  relExpanded;   // relation type by which its children were expanded
    Srl*     srlChild;      // own child list, or null
    int32_t  word;
    int32_t  fRepeat;
    int32_t  fResolved;
};

struct Srl {
    Plex     entries;       // of Srle
    int32_t  fOrderDirty;
    uint32_t serialLast;
    int32_t  sortMode;
    int32_t  windowWord;
    int32_t  reserved;
    int32_t  relType;
};

constexpr int cbSrleStored = 640;
constexpr int cbSrlHeaderStored = 72;

// Relation types: how an entry was added and how its children were expanded.
enum : int32_t {
    relNone = 0, relCalls = 1, relContents = 2, relProperties = 3, relMemberFunctions = 4, relTypesUsed = 5,
    relDerivedClasses = 6, relBaseClasses = 7, relInheritance = 8, relFriends = 9, relReferences = 10,
    relRefByFunctions = 11, relRefByModules = 12, relRefByFiles = 13, relRefByTypes = 14, relRefByClasses = 15,
    relTypeOf = 16, relContainer = 17, relMemberClasses = 18, relMemberTypes = 19, relCallsAndCallers = 20,
};
constexpr int cRelationTypes = 21;

Srl*  SrlNew();                         // empty, sort mode 0, window word 1; null when out of memory
void  FreeSrl(Srl* psrl);               // with every entry's own child list; accepts null
int   CSrle(const Srl* psrl);
Srle* PsrleAt(const Srl* psrl, int i);
// Appends an entry for the symbol at the level; the entry, or null when out of memory or the
// level is outside 0-levelSrleMax.
Srle* PsrleAppend(Srl* psrl, const SadInfo* pinfo, int level, int relAdded);
Srl*  PsrlCopy(const Srl* psrl);        // deep copy; null when out of memory (nothing left)
// Entries at or after ln move by delta (capped at the largest line); child lists follow.
void  SrlShiftLines(Srl* psrl, int32_t ln, int32_t delta);
int   FWriteSrl(const Srl* psrl, Fn fn);
// Reads an image; the list, or null with nothing left allocated. cbLimit bounds what it may
// read; depth bounds the nesting of child lists. A list whose first entry is not at level 0, whose
// entry lies more than one level below the one before, or that names a relation outside 0-20 is
// refused.
Srl*  PsrlRead(Fn fn, uint32_t cbLimit, int depth);
// The same at the file's position: false when a write fails; false, *ppsrl null, when the image
// cannot be read back whole.
bool  FSrlSave(const Srl* psrl, Fn fn);
bool  FSrlLoad(Srl** ppsrl, Fn fn);

// ---- Relation names and the per-kind rules ----
void GetRelationTypeName(int rel, char* szOut);   // 32 bytes; "None" outside 0-20
int  RelationTypeFromName(const char* szName);    // case-insensitive; 0 when unknown

// The relation by which an entry of each kind is expanded.
struct ViewRelationRules {
    int32_t forTypes;
    int32_t forFunctions;
    int32_t forVariables;
    int32_t forClasses;
    int32_t forFiles;
    int32_t reserved[3];
};
void ViewRelationRulesInit(ViewRelationRules* prules);
// The element "ViewRelationRules" with the five keys as attributes, each a relation's name.
int  ViewRelationRulesWriteXml(const ViewRelationRules* prules, XmlNode* pParent);
// False when the element is missing (the rules untouched); else the defaults, then each key present.
bool ViewRelationRulesReadXml(ViewRelationRules* prules, const XmlNode* pParent);
int  DefaultRelationOf(const TagLoc* ploc, const ViewRelationRules* prules);

// ---- Sorting and editing ----
// Modes: 0 none, 1 position, 2 name, 3 name descending, 4 the owner window's metric, 5 the same
// descending, 6 file path, 7 file path descending. Only siblings change places.
void SrlSetSort(Srl* psrl, int mode, int window);         // stores both; sorts the whole list unless 0
void SrlSortRange(Srl* psrl, int i, int mode, int window);   // the children of entry i
// The metric an owner window's column shows, asked by modes 4 and 5 (null: the window word is the
// metric itself).
typedef int (*PfnSrlWindowMetric)(int window);
void SetSrlWindowMetric(PfnSrlWindowMetric pfn);

// Puts the location in place of entry i at the level, keeping the entry's relations, marks and
// child list. False when i or the level is out of range.
bool FSrlReplaceEntry(Srl* psrl, int i, const TagLoc* ploc, int level);
void SrlDeleteEntry(Srl* psrl, int i);                 // with its subtree and child lists
void SrlDeleteEntries(Srl* psrl, int i, int c);        // c entries from i, each with its subtree
void SrlDeleteInRange(Srl* psrl, int32_t lnFirst, int32_t lnLast);   // extents overlapping the lines
void SrlSetEntryWord(Srl* psrl, int i, int32_t value);
int  ISrleParent(const Srl* psrl, int i);              // -1 for a root
int  ISrleAfterSubtree(const Srl* psrl, int i);        // the count when the subtree runs to the end

// The entry's symbol as a location, with its document when open. False when i is out of range.
bool TagLocFromSrle(const Srl* psrl, int i, TagLoc* ploc);
// Where the relation occurs: for an entry added by a relation inside its parent (Calls, Types
// Used, Base Classes, Friends, Type of) the parent symbol naming the entry; for one inside the
// entry (Derived Classes, Inheritance, References, Referenced by, Container) the entry naming the
// parent. That location is a Reference whose cln holds the line offset and whose container is
// the named symbol; *pttOut the type it had before. Other entries give their own symbol.
bool TagLocOfSrleRef(const Srl* psrl, int i, TagLoc* ploc, int* pttOut);
// The display name (256 bytes); with fSuffix a root gets " Calls" or " Callers" by its expansion.
void SrleDisplayName(const Srle* pe, char* szOut, bool fSuffix);
// Shows the hover tip of the entry's symbol at (x, y) of the window; the tip, or null when the
// symbol has none.
HWND SrleShowTip(HWND hwnd, const Srl* psrl, int i, int x, int y);

// ---- Entries as a tree, resolution and contents (what the lookups' base lists need) ----
constexpr uint32_t fSrleExpanded = 0x400;   // bit 10 of the node word
constexpr int levelSrleMax = 0x3FF;         // bits 0-9: no entry goes deeper, none is expanded there
inline int LevelOfSrle(const Srle* pe) { return (int)(pe->node & 0x3FF); }
bool FSameSrlSymbol(const SadInfo* pa, const SadInfo* pb);   // type, levels, name, last instance, ids

// Inserts an entry for the symbol at i (below 0: the end) at the level. An entry repeating a
// sibling just before it is marked repeat and expanded (with fRefuseRepeat nothing is added); one
// repeating its parent is not added, unless fUnderItself (a function among its own callers),
// when it goes in marked repeat and expanded; with fDropIfAncestor one repeating any other
// ancestor is removed again. The entry, or null (nothing added, a level outside 0-levelSrleMax,
// or out of memory with the error pending).
Srle* PsrleAdd(Srl* psrl, int i, const SadInfo* pinfo, int level, bool fDropIfAncestor, bool fRefuseRepeat,
               bool fUnderItself = false);
inline Srle* PsrleAddNoRepeat(Srl* psrl, int i, const SadInfo* pinfo, int level, bool fDropIfAncestor)
{
    return PsrleAdd(psrl, i, pinfo, level, fDropIfAncestor, true);
}
bool  FSrleRepeatsAncestor(const Srl* psrl, int i);
// A new list holding the symbol, resolved, as its root; null (nothing kept) when it cannot be
// added or resolved.
Srl*  PsrlNewWithRoot(const SadInfo* pinfo, uint32_t grfLookup, Tgl* ptglScope);
// A prototype, placeholder, reference, alias or external entry is replaced by its target (marked
// resolved); one whose target cannot be found is deleted. Placeholder and namespace entries get
// the instance 255 (any) on their last level. False when deleted or interrupted.
bool  FResolveSrle(Srl* psrl, int i, uint32_t grfLookup, Tgl* ptglScope);
// The declaration such an entry stands for, looked up quietly from the entry's own position.
bool  TagLocResolveTarget(const SadInfo* pinfo, uint32_t grfLookup, TagLoc* plocOut, Tgl* ptglScope);
// Forgets the targets resolved during a lookup; the outermost lookup calls it as it ends.
void  ForgetResolvedTargets();
bool  FTypeRefResolving();   // a type reference is being resolved
bool  FAliasResolving();     // an alias is being resolved

// ---- Expansion ----

// A code-metric filter: callables whose metric value lies in [min, max] (max 0: no upper bound).
struct SrlMetricFilter {
    int32_t  metric;   // 0: no filter
    uint32_t min, max;
};

// SrlExpand::grfExpand.
constexpr uint32_t fSrlExpandDuplicates = 0x1;   // copy the subtree of an identical expansion
constexpr uint32_t fSrlDropRepeats = 0x2;        // drop entries that repeat an ancestor
constexpr uint32_t fSrlInterruptible = 0x4;
constexpr uint32_t fSrlShowProgress = 0x8;
// SrlExpand::grfOptions.
constexpr uint32_t fSrlFromRecords = 0x1;        // contents from the project's records even when open
constexpr uint32_t fSrlTypeOfMode = 0x2;
constexpr uint32_t fSrlAddFiles = 0x4;           // Referenced by Modules and Files
constexpr uint32_t fSrlKeepDuplicateRefs = 0x8;
constexpr uint32_t fSrlReuseExpansions = 0x10;

// One expansion run's parameters.
struct SrlExpand {
    Ttm      ttmShow;        // types that may be added
    uint32_t grfLookup;      // for the lookups of the run
    bool     fInterruptible; // mirrors fSrlInterruptible for the contents helpers
    Tgl*     ptglScope;      // used when resolving entries, or null
    uint32_t grfExpand;      // fSrlExpandDuplicates ...
    int32_t  depth;          // levels below the start entry that are expanded
    int32_t  levelBase;      // the start entry's level (set by the walk)
    ViewRelationRules rules;
    uint32_t grfOptions;     // fSrlFromRecords ...
    SrlMetricFilter filter;  // applied to callees
    const Stl* stlExclude;   // display names neither expanded nor added, or null
    bool     fExcludeMacros; // Macro callees are not added
    bool     fIndexErrorShown;   // an index read error was reported in this run
};
void SrlExpandInit(SrlExpand* pex);   // all types, lookup flags 0x1, reuse allowed, default rules
// Adds the contained symbols of the location (types of ttmShow, no #-Directive) at i (below 0:
// the end) at the level, relation Contents: from its open document's list, else from its
// project's symbol records. False when interrupted or out of memory; nothing to add is success.
bool  FAddContentsOfLoc(const TagLoc* ploc, Srl* psrl, int i, int level, const SrlExpand* pex);

// Expands entry i: the callback of every relation expansion. False when interrupted or failed.
bool RelationCallback(Srl* psrl, int i, SrlExpand* pex);
// Every unexpanded entry of i's subtree less than depth levels below i, children visited as they
// come; with progress shown a Cancel ends it. False when interrupted, cancelled or failed.
bool FExpandSrl(Srl* psrl, int i, SrlExpand* pex);
bool FExpandContents(Srl* psrl, int i, SrlExpand* pex);
bool FExpandCalls(Srl* psrl, int i, SrlExpand* pex);
// Adds the functions the located function calls below entry i (relation Calls).
bool FScanCalls(Srl* psrl, int i, const TagLoc* ploc, const SrlExpand* pex);
bool FExpandMemberFunctions(const TagLoc* ploc, Srl* psrl, int i, int level, SrlExpand* pex);
// The symbols that hold the entry's references (types of ttmShow, not excluded; repeats only with
// fSrlKeepDuplicateRefs), relation References with the line and column; with fSrlAddFiles their
// files instead, each once, relation Referenced by Files. False when interrupted.
bool FExpandReferences(Srl* psrl, int i, SrlExpand* pex);
bool FExpandDerivedClasses(Srl* psrl, int i, SrlExpand* pex);
// The derived-class scans: each adds, at *piAt and the level, the holders of Base Class
// References that lead to the class. False when interrupted or the index cannot be read.
bool FScanDocsForBaseRefs(Srl* psrl, SrlExpand* pex, int* piAt, int level, const SadInfo* pinfoClass);
bool FScanTglForBaseRefs(const Tgl* ptgl, Srl* psrl, SrlExpand* pex, int* piAt, int level, const SadInfo* pinfoClass);
bool FScanIndexForBaseRefs(Srl* psrl, SrlExpand* pex, int* piAt, int level, const SadInfo* pinfoClass);
// The reference at ploc leads to the class: its holder is added as a derived class.
bool FCheckDerivedClass(Srl* psrl, SrlExpand* pex, int* piAt, int level, const TagLoc* ploc, const SadInfo* pinfoHolder,
                        const SadInfo* pinfoClass);
bool FExpandContainer(Srl* psrl, int i, SrlExpand* pex);
// With the relation cache on, reuse allowed and every type shown: when another expanded entry,
// not an ancestor, is the same symbol, entry i is marked expanded and (with duplicates expanded)
// gets a copy of the twin's subtree. True when it was reused.
bool FReuseIdenticalExpansion(Srl* psrl, SrlExpand* pex, int i, const SadInfo* pinfo);
int  IFindExpandedTwin(const Srl* psrl, const SadInfo* pinfo, int i);   // -1 when none
void CopyTwinSubtree(Srl* psrl, const SrlExpand* pex, int i, int level, int iTwin);
int  CSrlBodyScans();   // function bodies scanned for calls so far
// A parse that failed leaves the expansion going without that file; "Low Memory" stays pending so
// that the walk can tell a short tree from a whole one.
inline void ErcClearParseFailure()
{
    if (!FErcLowMemory())
        ErcClear();
}

// The declaration enclosing a line of a project file, else the file at that line. False when
// the file cannot be had or the parse was interrupted.
bool TagLocFromFileLine(const char* szPath, int32_t ln, TagLoc* ploc, bool fInterruptible);
// The same for the source link at or before a line of a Search Results document.
bool FTagLocFromResultLine(Doc* pdoc, int32_t ln, TagLoc* ploc, bool fInterruptible);

// ---- Building ----
constexpr int cRelationBuildsMax = 4;   // nested builds
extern const char szRelationTooDeep[];  // "Symbol relationship hiearchy is too deep for complete calculation."

// A build's arguments in one record.
struct SrlBuild {
    SadInfo  sad;                 // the root symbol
    int32_t  relation;
    int32_t  depth;
    bool     fExpandDuplicates;
    uint32_t grfLookup;           // 0x100 interruptible; 0x100, 0x800 or 0x20000 hide the progress
    ViewRelationRules rules;      // a rule of 20 expands an entry by the relation it was added with
    Ttm      ttmShow;
    SrlMetricFilter filter;
    const Stl* stlExclude;        // display names neither expanded nor added, or null
    bool     fExcludeMacros;
    bool     fKeepDuplicateRefs;
    int32_t  sortMode, sortWindow;
};
// Every type shown, lookup flags 0x1, default rules, no filter, no exclude list, no sorting.
void SrlBuildInit(SrlBuild* pb, const SadInfo* pinfo, int relation, int depth);
// A new list for the symbol expanded by the relation to the depth (*ppsrlOut). False, nothing
// kept, for relation 0, an unresolvable root, a fifth nested build, a cancel or a failure.
bool FBuildRelationLinks(const SadInfo* pinfo, Srl** ppsrlOut, int relation, int depth, bool fExpandDuplicates,
                         uint32_t grfLookup, const ViewRelationRules* prules, const Ttm* pttmShow,
                         const SrlMetricFilter* pfilter, const Stl* stlExclude, bool fExcludeMacros,
                         bool fKeepDuplicateRefs, int sortMode, int sortWindow);
// Calls and Callers: the callee tree, then the caller tree; other relations as above.
bool FBuildRelation(const SrlBuild* pb, Srl** ppsrlOut);
// Expands one entry to a depth with a build's parameters (pb->sad and pb->relation unused; no
// reuse of identical expansions).
bool FExpandSrlEntry(Srl* psrl, int i, const SrlBuild* pb, bool fDropRepeats);
bool FRelationBuildActive();
int  CRelationBuildsNested();
