// projdb.h: a project's symbol records: the 180-byte records in per-file chains, the merge that
// brings a file's records and both index pairs in line with its parsed symbol list, the removal of
// a file's symbols, and the record source the symbol layer reads them through. UI thread only.
//
// Symbol record (180 bytes, ".corp_sym", record file of kind 1813, read and written as it lies):
//   0 live marker, 4 name length (<= 79), 5 name, 84 name line, 88 name character, 92 first line,
//   96 first character, 100 last line, 104 last character, 108 metrics, 112 metrics 2, 116 0,
//   120 next (-2 ends), 124 parent (-2 top level), 128 first child (-2 none), 132 file record,
//   136 parser value B, 140 type word (bits 0-7 type, 8-15 attribute, 16-23 instance, 24 hidden,
//   25 reclaim, 26 local, 27-28 record bits), 144 more flags (0-7 parser value A, 8-15 language,
//   16 virtual), 148 reserved.
//
// Chains: a file record's first symbol heads the chain of its top-level records, linked by next;
// a record's first child heads the chain of its children, each child's parent pointing back. New
// records enter at the head of their chain. A record's qualified name follows its parent links.
//
// Nothing read is trusted: every walk takes only live records whose name length is at most 79,
// whose links are -2 or inside the file and whose parent is the chain's, stops at a record it has already visited or after as many
// records as the file holds ("File is corrupted: %s." and the project marked damaged), and ends a
// chain at a record of another file (both files' write times zeroed, so both are parsed again).
#pragma once
#include <cstdint>

struct Doc;
struct Tgl;
struct Tix;
struct Fdb;
struct Sad;
struct TagRef;
struct Tll;
struct Ttm;

#pragma pack(push, 1)
struct SymRec {
    uint32_t live;
    uint8_t  cchName;
    char     rgchName[79];
    int32_t  lnName, ichName, lnFirst, ichFirst, lnLast, ichLast;
    uint32_t metrics[2];
    uint32_t reserved;
    int32_t  rnNext, rnParent, rnFirstChild, rnFile;
    int32_t  parserB;
    uint32_t typeWord;
    uint32_t moreFlags;
    uint8_t  reserved2[32];
};
#pragma pack(pop)
static_assert(sizeof(SymRec) == 180);

constexpr int32_t rnChainEnd = -2;

inline int TtOfSymRec(const SymRec* prec) { return prec->typeWord & 0xFF; }
inline int InstOfSymRec(const SymRec* prec) { return (prec->typeWord >> 16) & 0xFF; }
inline int LangOfSymRec(const SymRec* prec) { return (prec->moreFlags >> 8) & 0xFF; }

// Where records come from: an open project's record file, or a test's table.
struct SymRecSource {
    void* ctx;
    // Reads record rn into *prec; false on a read failure.
    bool (*pfnRead)(void* ctx, int32_t rn, SymRec* prec);
};

// The open project's record source (its ".corp_sym"); false when the project is not open or
// has no symbol records.
bool FSymRecSourceOfProj(int32_t iproj, SymRecSource* psrc);
// The project's id: its record number in the project list file; -1 when it is not open or has none.
int32_t ProjIdOf(int32_t iproj);
// The slot of the open project with that id, or -1.
int32_t IprojOpenWithId(int32_t projectId);
// The first symbol record of a file record of an open project; rnChainEnd when it has none or
// the project is not open.
int32_t RnFirstSymbolOfFile(int32_t iproj, int32_t rnFile);

// ---- The merge ----

// Language 19 (XML): its files are never merged.
bool FLangNotStored(int ilang);
// Brings the records of the document's file in line with its symbol list (parsed first when
// stale): unchanged records are neither written nor re-indexed. False for a held project, a
// document outside a project, a failed parse, a damaged chain (the error pending) or an interrupt
// (the chain then consistent as far as it got). XML: true, nothing stored.
bool FMergeDocSymbols(Doc* pdoc, bool fInterruptible);

// What one merge shares between its levels.
struct SymMerge {
    int32_t  iproj;
    Fdb*     hfdb;            // ".corp_sym"
    Tix*     ptixSym;         // ".corp_xs" pair, entered with flags 1; null: not kept
    Tix*     ptixAux;         // ".corp_xa" pair, entered with grfIndex; null: not kept
    uint32_t grfIndex;        // 2 members, 4 fragments (GetProjIndexFlags)
    int32_t  rnFile;          // the file's record in ".corproj"
    int      ilang;           // the list's language
    uint32_t rgwTtmStored[8]; // types whose children are stored (a Ttm)
    bool     fInterruptible;
    const char* szDocPath;    // for the index-full message
    // Out:
    bool     fChanged;        // a record was added, deleted or rewritten
    bool     fInterrupted;
    bool     fFailed;         // a write failed or the file is damaged (the error pending)
    int32_t  rnForeignFile;   // a chain ran into a record of this other file, -1 none
    uint32_t metricsLow, metricsHigh, metricsB;   // the file's metric sums as they grow
    struct SymWalk* pwalk;    // the records visited so far
};
// One level: the chain from *prnHead against ptgl (null: no list, the chain is deleted). Matched
// records are updated where they differ, unmatched ones deleted with their subtrees, unmatched
// entries added at the head (*prnHead follows).
bool FMergeSymbolLevel(SymMerge* pm, int depth, Tgl* ptgl, int32_t rnParent, int32_t* prnHead);
// The entries of the level that were not matched become records at the head of the chain.
bool FAddSymbolRecords(SymMerge* pm, int depth, Tgl* ptgl, int32_t rnParent, int32_t* prnHead);
// Deletes record rn (read into *prec), its children first, with their index entries. False when a
// child could not be deleted (the record then keeps the rest of its children) or a walk fails.
bool FDeleteSymbolTree(Tix* ptixSym, Tix* ptixAux, Fdb* hfdb, int32_t rn, SymRec* prec);
// Takes the file's chain off its record and deletes it. An interrupt (*pfInterrupted set) or a
// failure puts the rest of the chain back and gives false.
bool FRemoveFileSymbols(int32_t iproj, int32_t rnFile, bool fInterruptible, bool* pfInterrupted = nullptr);
// Reads record rn and then its parent; false when either cannot be read or it has none.
bool FReadParentRecord(Fdb* hfdb, int32_t rn, SymRec* precParent, SymRec* prec);
// With the verbose option: "Project: %d symbols, %d index entries, %d files".
void LogProjCounts(int32_t iproj);
// The project's symbol data cannot be trusted: its symbol records stay marked as not cleanly
// closed, so that the next open asks to rebuild.
void MarkProjDamaged(int32_t iproj);

// ---- Searching the records by name ----

constexpr int cProjPrefixResultsMax = 300;   // a name search stops once it has more than this
constexpr int cProjMemberResultsMax = 50;    // a member search likewise

// The declarations of the reference's name in the project's records, appended to ptll. An
// include reference gives its file: one File location for a name with a folder (made full from
// the referring document's folder, else the source root), else one for every project file of
// that name. With grfLookupSymbols (bit 0) the symbols follow: an exact name through
// ProjSearchMembers, a prefix through the ".corp_xs" pair (at most 301 locations). False, with
// nothing promised, when interrupted (grf bit 8), when a record or the index cannot be read
// ("File read error" pending, "ProjSearchSymbols - read error in %s" logged) or when the list
// cannot grow.
bool ProjSearchSymbols(int32_t iproj, TagRef* pref, uint32_t grf, Tll* ptll);
// The records of the qualified name's last level: for one level the top-level records of that
// name (".corp_xs") and every member of that name (".corp_xa"), for more levels the records of
// the whole qualified name. Taken when the type is in *pttm (hidden records never); with
// fMatchCase the record's own name must equal the name byte for byte; of each placeholder type
// only the first record, unless fAllMatches and *pttm2 holds Class Placeholder; a second Package
// or Namespace ends the search; ttContainer >= 0 asks the parent's type class to equal it. Stops once more than 50 were appended. False as ProjSearchSymbols.
bool ProjSearchMembers(int32_t iproj, const Sad* pqual, const Ttm* pttm, const Ttm* pttm2, Tll* ptll,
                       bool fInterruptible, bool fMatchCase, bool fAllMatches, int ttContainer);
