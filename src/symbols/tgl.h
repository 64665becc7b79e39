// tgl.h: a document's symbol list (Tgl) and its entries (Tgle): a tree of lists in which an entry
// that contains other symbols owns a child list of the same kind. Filled by the parsers, shifted
// and marked stale by document edits, saved in the parse cache. UI thread only.
//
// Two vocabularies call the same operations: the language layer's names are declared next to
// the list's own. Where they clash: TglTransferEntry moves an entry to another list, and
// TglInsertEntry (the parsers' TglMoveEntry) inserts a prepared entry.
//
// Stored block (little-endian, inside the parse cache):
//   0    u32 x 5   version word of the writer, format 0x4000019, 20, 148, 156
//   then the list (below), recursively for child lists without the block header.
// A list: a 148-byte header, count u32 item offsets, cbUsed bytes of item store; then the
// string table (Stl image) when present, the cached base/import relation list when present, then
// for each entry in order its child list, its relation list and its heap block when present.
//   header  0 count, 4 capacity, 8 cbElement 4, 12 grow step, 16 0, 20 0, 24 flags, 28 cbUsed,
//           32 cbStore, 36 0, 40 0, 44 depth, 48 parent slot 0, 52 parent id, 56 -1, 60 0,
//           64 document slot 0, 68 last added, 72 tracked index, 76 string table 1/0,
//           80 relation list 1/0, 84 state, 88 line index 0, 92 next id, 96 id of the last string,
//           100 document stamp, 104 change count, 108 language, 112 0, 116-124 -1, 128-140 0,
//           144 options
//   item    u32 length n (77 + name length), then the entry: 0 id, 4 first line, 8 first char,
//           12 last line, 16 last char, 20 line count, 24 name line, 28 name char, 32 type,
//           33 attribute, 34 instance, 35 flags, 36 parser value A, 40 parser value B,
//           44 child list 1/0, 48 added before, 52 heap block 1/0, 56 relation list 1/0,
//           60 string index, 62 source name length, 64 metrics, 68 metrics 2, 72 language,
//           76 name length (at most 79), 77 name
//   heap block: u32 size (596), then a SadInfo.
#pragma once
#include "symbols/ttm.h"
#include "toolbox/plex.h"
#include <cstdint>
#include <vector>

struct Doc;
struct Stl;
struct Srl;
struct Sad;
struct XmlNode;
struct Tgl;
struct SymRec;

constexpr int cchTgleNameMax = 79;
constexpr int cbTgleFixed = 76;
constexpr int cbTgleStoredMax = 156;
constexpr int cbTglHeaderStored = 148;
constexpr uint32_t verTglFormat = 0x4000019;
Tgl* const ptglNoLocals = reinterpret_cast<Tgl*>(-1);   // child marker: no local list can be had

// Flag bits (Tgle::flags, bits 24-31 of the word at offset 32).
constexpr uint8_t fTgleRecBits = 0x03;     // bits 24-25: record type-word bits 27-28
constexpr uint8_t fTgleCaseLabel = 0x04;   // bit 26
constexpr uint8_t fTgleLocal = 0x08;       // bit 27: added inside the first nesting region
constexpr uint8_t fTgleHidden = 0x10;      // bit 28: skipped by position searches
constexpr uint8_t fTgleStale = 0x40;       // bit 30: lies in an edited or shifted range
constexpr uint8_t fTgleVirtual = 0x80;     // bit 31: second region, or the document is in a project

struct Tgle {
    uint32_t id;             // unique within the list
    int32_t  lnFirst, ichFirst, lnLast, ichLast;
    int32_t  cln;            // line count of the extent; 0 while open
    int32_t  lnName, ichName;
    uint8_t  tt;             // symbol type
    uint8_t  attr;           // the adder's attribute byte
    uint8_t  inst;           // instance number among same-name entries
    uint8_t  flags;          // fTgleXxx
    uint32_t parserA;
    int32_t  parserB;
    Tgl*     child;          // child list, null, or ptglNoLocals
    int32_t  iAddedBefore;   // the list's last-added index when this was inserted
    void*    pinfo;          // owned SadInfo of the container (a heap allocation), or null
    Srl*     srl;            // owned relation list, or null
    uint16_t istr;           // group number: its name's index in the list's stl, 0xFFFF none
    uint16_t cchSource;      // name length as written in the source
    uint32_t metrics[2];
    int32_t  ilang;          // -1: the list's language
    uint8_t  cchName;        // at most 79
    char     rgchName[cchTgleNameMax + 1];   // levels separated by byte 2; not terminated in the store

    const unsigned char* StName() const { return &cchName; }
};

struct Tgl {
    Plex      entries;       // of Tgle, sorted by name then instance
    int32_t   depth;         // 0 for a document's outermost list
    Tgl*      parent;        // list holding the parent entry, null outermost
    uint32_t  idParent;      // the parent entry's id
    int32_t   iParentCached; // -1 when not known
    int32_t   cchgParentCached;
    Doc*      doc;
    int32_t   iLastAdded;    // -1 none
    int32_t   iTracked;      // -1 none; moves up when an entry is inserted at or before it
    Stl*      stl;           // group names (qualifiers), each value the group's type; made on first use
    Srl*      srlBases;      // cached bases and imports, or null
    int32_t   state;         // tglStaleState, tglFromRecords, tglParsed
    Plex*     lineIndex;     // entry indices sorted by name line, or null
    uint32_t  idNext;        // starts at 1
    uint32_t  idLastString;
    int32_t   stampDoc;      // the document's change count when built
    int32_t   cchg;          // change count
    int32_t   ilang;
    int32_t   lnCacheFirst, lnCacheLim, iCache;   // last entry-at-line answer; -1 invalid
    uint32_t  grfOptions;    // bit 0: names must be unique
    // In memory only: a list filled in bulk keeps its entries in the order added until the bulk
    // ends (TglBeginBulk).
    struct TglNames* pnames; // its name index while it is so filled, null otherwise
    Tgl*      ptglBulkPrev;  // the other lists so filled
    Tgl*      ptglBulkNext;
};

constexpr int32_t tglStaleState = 0, tglFromRecords = 1, tglParsed = 2;
constexpr uint32_t fTglUniqueNames = 1;

inline int   CTgle(const Tgl* ptgl) { return ptgl ? ptgl->entries.count : 0; }
inline Tgle* PtgleAt(const Tgl* ptgl, int i) { return (Tgle*)ptgl->entries.At(i); }
inline bool  FTglChild(const Tgl* ptgl) { return ptgl && ptgl != ptglNoLocals; }

// ---- Creation and ownership ----
Tgl* TglNew(Doc* pdoc);                 // null when out of memory
void FreeTgl(Tgl* ptgl);                // accepts null and ptglNoLocals
void TglEmpty(Tgl* ptgl);
// Room for c entries without adding any (a parse that expects about c), so that the block is not
// grown step by step; false (nothing pending) when the room cannot be had.
bool TglReserve(Tgl* ptgl, int c);
void TglClear(Tgl* ptgl);               // TglEmpty, state 0, symbol trees told
inline void TglReset(Tgl* ptgl) { if (ptgl) TglClear(ptgl); }
Tgl* TglCopy(const Tgl* ptgl, Doc* pdoc);   // deep, no parent; heap blocks not copied; null when out of memory
inline Tgl* TglCopyForDoc(const Tgl* ptgl, Doc* pdoc) { return TglCopy(ptgl, pdoc); }
Tgl* TglChildList(Tgl* ptgl, int i);    // created when missing; null when out of memory
// Makes ptglChild entry i's child; a list that holds ptgl (or ptgl itself) is not attached.
void TglAttachChild(Tgl* ptgl, int i, Tgl* ptglChild);
inline void TglSetChildList(Tgl* ptgl, int i, Tgl* ptglChild) { TglAttachChild(ptgl, i, ptglChild); }
void TglDetach(Tgl* ptgl);              // no parent, depth 0

// ---- Nesting regions ----
void TglEnterRegionA();
void TglLeaveRegionA();
void TglResetRegionA();
void TglEnterRegionB();
void TglLeaveRegionB();
inline void TglEnterLocal() { TglEnterRegionA(); }
inline void TglLeaveLocal() { TglLeaveRegionA(); }
inline void TglResetLocal() { TglResetRegionA(); }
inline void TglEnterVirtual() { TglEnterRegionB(); }
inline void TglLeaveVirtual() { TglLeaveRegionB(); }

// ---- Filling in bulk ----
// Between TglBeginBulk and the TglEndBulk that closes the outermost bulk, a list that has grown
// past a few entries takes further entries at its end instead of at their place in name order,
// and is sorted once when the bulk ends: a parse of n symbols costs n log n instead of n * n.
// The sorted result, the instance numbers and the refusals are those of sorted insertion; rows
// stay put as entries are added. The name searches serve such a list meanwhile.
void TglBeginBulk();
void TglEndBulk();
struct TglBulk {
    TglBulk() { TglBeginBulk(); }
    ~TglBulk() { TglEndBulk(); }
    TglBulk(const TglBulk&) = delete;
    TglBulk& operator=(const TglBulk&) = delete;
};
// The list in name order now, when it is being filled in bulk (its rows change).
void TglSortBulk(Tgl* ptgl);
inline bool FTglInBulk(const Tgl* ptgl) { return ptgl && ptgl->pnames; }
// Rows moved or walked over by the adds, deletes and sorts so far: what building lists costs.
extern int64_t cTglRowsMoved;
// For the searches, on a list filled in bulk: the row named st with the instance (255: the first
// in name order), or -1; the row of an id, or -1.
int  TglBulkRowNamed(const Tgl* ptgl, const unsigned char* st, int inst);
int  TglBulkRowOfId(const Tgl* ptgl, uint32_t id);

// ---- Adding (1 inserted, 0 refused or out of memory with the list unchanged) ----
void InitTgle(Tgle* pe);
void TgleSetName(Tgle* pe, const char* sz);   // at most 79 bytes (whole UTF-8 characters)
int  TglAddSymbol(Tgl* ptgl, int tt, const char* szName, int cchSource, int32_t lnFirst, int32_t ichFirst,
                  int32_t lnLast, int32_t ichLast, int32_t lnName, int32_t ichName, bool fAllowDups);
int  TglAddSymbolSpan(Tgl* ptgl, const char* szName, int32_t lnFirst, int32_t ichFirst, int32_t lnLast,
                      int32_t ichLast, int tt);
int  TglAddSymbolIfNew(Tgl* ptgl, const char* szName, int32_t lnFirst, int32_t ichFirst, int32_t lnLast,
                       int32_t ichLast, int tt);
int  TglInsertEntry(Tgl* ptgl, const Tgle* pe);   // a copy of the prepared entry; duplicates allowed
inline int TglMoveEntry(Tgl* ptgl, const Tgle* pe) { return TglInsertEntry(ptgl, pe); }
int  TglAppendEntry(Tgl* ptgl, const Tgle* pe);   // next id, at the end, no rules
int  TglAddParseError(Tgl* ptgl, Doc* pdoc, const char* szMsg, int32_t lnFirst, int32_t ichFirst,
                      int32_t lnLast, int32_t ichLast);
int  TglAddInChild(Tgl* ptgl, int i, int tt, const char* szName, int32_t lnFirst, int32_t ichFirst,
                   int32_t lnLast, int32_t ichLast, int32_t lnName, int32_t ichName, bool fHidden);
inline int TglAddChild(Tgl* ptgl, int i, int tt, const char* szName, int32_t lnFirst, int32_t ichFirst,
                       int32_t lnLast, int32_t ichLast, int32_t lnName, int32_t ichName)
{
    return TglAddInChild(ptgl, i, tt, szName, lnFirst, ichFirst, lnLast, ichLast, lnName, ichName, false);
}
inline int TglAddChildFlagged(Tgl* ptgl, int i, int tt, const char* szName, int32_t lnFirst, int32_t ichFirst,
                              int32_t lnLast, int32_t ichLast, int32_t lnName, int32_t ichName, int flag)
{
    return TglAddInChild(ptgl, i, tt, szName, lnFirst, ichFirst, lnLast, ichLast, lnName, ichName, flag & 1);
}
int  TglAddQualified(Tgl* ptgl, int tt, const char* szDotted, int32_t lnFirst, int32_t ichFirst, int32_t lnLast,
                     int32_t ichLast, int32_t lnName, int32_t ichName);
// Each level of the dotted path a copy of pe in the child list of the level before; ptglChild
// (when given) becomes the last level's child list. Nothing is kept on failure.
int  TglAddPath(Tgl* ptgl, const Tgle* pe, const char* szPath, Tgl* ptglChild);
inline int TglAddGroupEntry(Tgl* ptgl, const Tgle* pe, const char* szName, Tgl* ptglChild)
{
    return TglAddPath(ptgl, pe, szName, ptglChild);
}
int  TglAddAlias(Tgl* ptgl, const char* szAlias, const char* szTarget, int32_t lnAlias, int32_t ichAlias,
                 int32_t lnTarget, int32_t ichTarget);
// The word ending before pchEnd (blanks, then name characters, back to pchText), spanning
// lnFirst to lnFirst + cln; an empty word adds nothing and gives 1.
int  TglAddWordBefore(Tgl* ptgl, int tt, int32_t lnFirst, int32_t cln, int32_t lnName, const char* pchText,
                      const char* pchEnd);
// One HTML or XML Element (34) per node, named by the node, recursively into child lists, with
// extents from the nodes' byte offsets in the document's text: as stored (line ends included),
// or, given rgibLine (one offset per document line), in a text whose line ln starts at
// rgibLine[ln]. Nodes named "!...", "?..." or "$..." (markup and the program's own) are left out
// unless fEveryName (JSON keys may start with anything). 0 when interrupted (every 50 nodes) or
// out of memory.
int  TglAddXmlTree(Tgl* ptgl, const XmlNode* pnode, Doc* pdoc, bool fCheckInterrupt,
                   const int64_t* rgibLine = nullptr, bool fEveryName = false);
inline int TglBuildFromXml(Tgl* ptgl, const XmlNode* pnode, Doc* pdoc, bool f, const int64_t* rgibLine = nullptr,
                           bool fEveryName = false)
{
    return TglAddXmlTree(ptgl, pnode, pdoc, f, rgibLine, fEveryName);
}
int  TglTransferEntry(Tgl* ptgl, int i, Tgl* ptglTo);   // moves entry i; 0, nothing deleted, on failure
int  TglCopyEntries(Tgl* ptglFrom, Tgl* ptglTo, bool fHidden);
inline int TglMergeInto(Tgl* ptglFrom, Tgl* ptglTo, int flag) { return TglCopyEntries(ptglFrom, ptglTo, flag & 1); }
void TglDeleteEntry(Tgl* ptgl, int i);
void TglRollBack(Tgl* ptgl, int i);      // deletes the entries added after i
inline void TglTruncateAfter(Tgl* ptgl, int i) { TglRollBack(ptgl, i); }
void TglSort(Tgl* ptgl);
int  CompareTgle(const void* pv1, const void* pv2);
// Closes the open extent of the entry added last at ln; its new end line, or -1.
int32_t TglCloseLastExtent(Tgl* ptgl, int32_t ln);
// An entry from a project symbol record.
void TgleFromSymbolRecord(const SymRec* prec, Tgle* pe);
inline void ConvertSymbolRecord(const SymRec* prec, Tgle* pe) { TgleFromSymbolRecord(prec, pe); }
int  TglSetEntryString(Tgl* ptgl, int i, const char* sz, int32_t val);
inline int TglSetContainerRef(Tgl* ptgl, int i, const char* szQual, int ttPlaceholder)
{
    return TglSetEntryString(ptgl, i, szQual, ttPlaceholder);
}

// ---- Edits (the document's notifications) ----
void TglShiftLines(Tgl* ptgl, int32_t ln, int32_t delta, int depth);
void TglOnEdit(Tgl* ptgl, int kind, int32_t lnFirst, int32_t lnLast);
inline void TglOnDocEdit(Tgl* ptgl, int kind, int32_t lnFirst, int32_t lnLast) { if (ptgl) TglOnEdit(ptgl, kind, lnFirst, lnLast); }
void TglMarkStale(Tgl* ptgl, int32_t lnFirst, int32_t lnLast);

// ---- Queries ----
int  FTglFindByName(const Tgl* ptgl, const unsigned char* stName, int inst, int* pi);
int  FTglFindName(const Tgl* ptgl, const char* szName, int inst, int* pi);
int  FTglFindTyped(const Tgl* ptgl, const unsigned char* stName, int inst, const Ttm* pttm, bool fDataMembers,
                   int* pi);
// The same walk going on after entry iAfter: instance numbers wrap, so a name and instance may
// stand for more than one entry.
int  FTglFindTypedAfter(const Tgl* ptgl, const unsigned char* stName, int inst, const Ttm* pttm,
                        bool fDataMembers, int iAfter, int* pi);
// The lists the address's qualifier (every level but the last) leads to, up to cMax of them: a
// class and the placeholder holding its members defined outside it share a name, and so do a
// namespace written twice. -1 when interrupted.
int  CTglListsOfQualifier(Tgl* ptgl, const Sad* psad, bool fParseBodies, bool fInterruptible, bool fExact,
                          Tgl** rgptgl, int cMax);
// The entry matching the address's last level, levels followed through the child lists.
int  FTglResolveSad(Tgl* ptgl, const Sad* psad, bool fParseBodies, bool fInterruptible, bool fExact,
                    Tgl** pptglOut, int* piOut);
int  TglFindEnclosing(Doc* pdoc, int32_t ln, int32_t ich, const Ttm* pttm, Tgl** pptglOut);
bool FFindSymbolAtLine(Doc* pdoc, int32_t ln, Tgl** pptglOut, int* piOut);
// TglFindEnclosing, falling back to the entry at the line in the document's list.
int  TglFindEnclosingOrAt(Doc* pdoc, int32_t ln, int32_t ich, const Ttm* pttm, Tgl** pptglOut);
bool FTglBlockAtLine(Doc* pdoc, int32_t ln, int32_t* plnFirst, int32_t* plnLast);   // the outline block
bool FTglTreeValid(const Doc* pdoc, const Tgl* ptgl);   // document, list and the document's list present
bool FTglEnclosingName(Doc* pdoc, int32_t ln, int32_t ich, char* szOut, const Ttm* pttm);
int  TglEntryAtLine(Tgl* ptgl, int32_t ln);
int  TglEntryAtName(const Tgl* ptgl, int32_t ln, int32_t ich);
// Through the name-line index (built on first use, dropped at every change): the innermost entry
// holding the line; a Type Definition right after a Structure holding it gives the Structure.
int  TglEntryAtLineSorted(Tgl* ptgl, int32_t ln);
int  TglSmallestAt(const Tgl* ptgl, int32_t ln, int32_t ich);
// The smallest entry that pfnAccept takes whose range holds the position (fByLine: any column of
// its first and last line), or -1; -1 too when fInterruptible and interrupted.
int  TglSmallestWhere(const Tgl* ptgl, int32_t ln, int32_t ich, bool fByLine, bool fInterruptible,
                      bool (*pfnAccept)(const Tgle*));
// Nearest entry of a mask type starting after ln (dir 0) or before it (1); dir 2: that one's end
// line. Child lists of ttmScope entries are searched too. The line, -1 when none.
int32_t TglNearest(const Tgl* ptgl, int32_t ln, int dir, const Ttm* pttm, const Tgl** pptglOut, int* piOut);
inline int32_t TglFindAtPos(const Tgl* ptgl, int32_t ln, int dir, const Tgl** pptglOut, int* piOut, const Ttm* pttm)
{
    return TglNearest(ptgl, ln, dir, pttm, pptglOut, piOut);
}
int32_t TglNextSymbolLine(const Tgl* ptgl, int32_t ln, int dir, int* piOut, const Ttm* pttm);   // own entries
struct TglPos {
    const Tgl* ptgl;
    int32_t i;
};
// One slot per document line (the document's line count), filled at each mask entry's first line.
// The caller frees the array with FreePv. Null when out of memory or interrupted.
TglPos* TglLineTable(const Tgl* ptgl, const Ttm* pttm, int32_t* pcln, bool fInterruptible);
// What TglLineTable's filled slots hold, in line order, without a slot for every line: *prg is
// emptied first and keeps its room. False when interrupted (*prg then holds what was found).
bool FTglFirstLineEntries(const Tgl* ptgl, const Ttm* pttm, std::vector<TglPos>* prg, bool fInterruptible);
inline TglPos* TglCollectOfTypes(const Tgl* ptgl, const Ttm* pttm, int32_t* pcln, bool fInterruptible)
{
    return TglLineTable(ptgl, pttm, pcln, fInterruptible);
}
int  ItgleParent(const Tgl* ptgl);
Tgle* TglParentEntry(const Tgl* ptgl);
Tgl* TglOutermost(Tgl* ptgl);
inline Tgl* TglRoot(Tgl* ptgl) { return TglOutermost(ptgl); }
int  TglDepth(const Tgl* ptgl);
int  TglFindAncestor(Tgl* ptgl, int i, const Ttm* pttm, Tgl** pptglOut);
bool FTglIsAncestor(Tgl* ptglA, int iA, Tgl* ptglB, int iB);   // A encloses B
bool FTglCommonAncestor(Tgl* ptglA, int iA, Tgl* ptglB, int iB, Tgl** pptglOut, int* piOut);
void TglBlockRange(Tgl* ptgl, int i, int32_t* plnFirst, int32_t* plnLast);
bool FTglHasCaptureDefault(const Tgl* ptgl);
int  TglRowOfId(const Tgl* ptgl, uint32_t id);
Tgle* TglLastAdded(const Tgl* ptgl);
bool FTgleSameSymbol(const Tgle* pa, const Tgle* pb);
void TgleNameEnd(const Tgle* pe, int32_t* pln, int32_t* pich);
bool FTgleOverlaps(const Tgle* pe, int32_t lnFirst, int32_t lnLast);
int  CbCopyTgle(const Tgl* ptgl, int i, void* pvBuf);     // entry i into pvBuf (sizeof(Tgle)); its stored length
void TglEntryName(const Tgl* ptgl, int i, char* szOut);   // byte-2 separators as "."
bool FTglEqual(const Tgl* pa, const Tgl* pb);
inline bool FSameSymbols(const Tgl* pa, const Tgl* pb) { return FTglEqual(pa, pb); }
// The relation list of the file's base classes and imported packages, owned by the list (reused
// while caching is on, rebuilt at every call otherwise); null when interrupted or out of memory.
Srl* TglBaseImports(Tgl* ptgl, bool fInterruptible);
extern bool fLookupCaching;   // the symbol-list caching option

// ---- Setters ----
void TglSetDepth(Tgl* ptgl, int depth);   // and the child lists below
void TglSetLanguage(Tgl* ptgl, int ilang);
inline void TglSetLang(Tgl* ptgl, int ilang) { TglSetLanguage(ptgl, ilang); }
void TglSetFlagBit31(Tgl* ptgl, bool f);
inline void TglMarkProject(Tgl* ptgl, bool f) { TglSetFlagBit31(ptgl, f); }
void TglSetHidden(Tgl* ptgl, bool f);
inline void TglSetSyntheticAll(Tgl* ptgl, bool f) { TglSetHidden(ptgl, f); }
inline int32_t TglSetState(Tgl* ptgl, int32_t state) { return ptgl->state = state; }
inline void TglSetDocChange(Tgl* ptgl, int32_t stamp) { ptgl->stampDoc = stamp; }
void TglDropCaches(Tgl* ptgl);

// ---- Saving and loading ----
int  TglSave(const Tgl* ptgl, Fn fn);
// The list, or null (nothing left allocated, the error pending) when the block is refused.
Tgl* TglLoad(Fn fn, Doc* pdoc);
inline int TglWrite(const Tgl* ptgl, Fn fn) { return TglSave(ptgl, fn); }
inline bool TglRead(Tgl** pptgl, Fn fn, Doc* pdoc) { *pptgl = TglLoad(fn, pdoc); return *pptgl != nullptr; }
extern const char ercTglBadBlock[];   // "Damaged symbol list (%s)"

// ---- Symbol-tree helpers ----
int  DirectiveKindOfTgle(const Tgle* pe);   // by the first word: "if" (and "ifdef", "ifndef") 1, "else"/"elif" 2, "endif" 3, else 0
constexpr uint32_t grfSymTreeDefault = 0x2C01;
