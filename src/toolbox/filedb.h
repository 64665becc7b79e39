// filedb.h: record files: fixed-size records after a 512-byte header, with a free list of
// deleted records, a live marker in every record, a modified-since-clean-close flag and shared
// opens by reference count. Built on the open-file table (file.h): small files are mapped whole.
// UI thread only.
//
// Header (little-endian 32-bit words):
//   offset  field         meaning
//   0       magic         the kind of file, compared with the caller's at open
//   4       version       VersionWord of the program that last stamped the header
//   8       live count    live records
//   12      allocated     record slots in the file, live and free
//   16      free head     first free record, -2 when the list is empty
//   20      record size   bytes per record (at least 4)
//   24      keep length   nonzero: the file is never trimmed to its allocated records
//   28      flags         bit 0: modified and not yet cleanly closed; other bits 0
//   32      480 bytes     zero
// Record rn lies at 512 + rn * record size. Its first word is -3 when live; a free record holds
// the next free record there (-2 ends the list). Named records keep a zero-terminated name right
// after the first word.
//
// Nothing read from the file is trusted: a header whose record size differs from the caller's,
// whose live count passes the allocated one, whose records would end past 32-bit offsets or whose
// free head is out of range fails at open like a wrong magic (status fsBadMagic, "File is
// corrupted: %s."); so does a free link that is out of range or names a live record when an add
// takes it. Record numbers outside the allocated ones are refused everywhere.
#pragma once
#include <cstdint>
#include "toolbox/file.h"
#include "toolbox/xmldoc.h"

constexpr uint32_t cbFdbHeader = 512;
constexpr int32_t rnNil = -1;          // no record
constexpr int32_t rnFreeEnd = -2;      // ends the free list
constexpr uint32_t wRecLive = 0xFFFFFFFD;   // first word of a live record (-3)
constexpr uint32_t cRecFdbMax = 0xFFFFFF9B; // no add at or past this many allocated records
constexpr uint32_t grfFdbModified = 0x1;

// Kinds in use.
constexpr uint32_t magicProjectList = 2068;     // "PROJECTS.DB3", records of 776 bytes
constexpr uint32_t magicProjectFile = 1840;     // ".corproj", 328
constexpr uint32_t magicSymbolRecs = 1813;      // ".corp_sym", 180
constexpr uint32_t magicWordIndex = 4113;       // ".corp_xr", ".corp_xf", ".corp_xc", 2024
constexpr uint32_t magicEarlierProject = 4131;  // earlier-release project file, 312

// One open record file. Its handle is a pointer to it; owned by this module from the first open
// of its path to the close that drops its last reference.
struct Fdb {
    Fn          fn;          // the open-file table's number
    int32_t     cRec;        // live records
    int32_t     cRecAlloc;   // allocated records
    int32_t     rnFree;      // free-list head, rnFreeEnd when empty
    uint32_t    cbRec;       // bytes per record
    Fdb*        pfdbNext;    // next in the list of open record files
    uint32_t    grf;         // grfFdbModified
    VersionWord ver;         // writer version as read or last stamped
    uint32_t    magic;       // the kind
    uint32_t    keepLength;  // nonzero: never trimmed
    int32_t     cRef;        // opens sharing this descriptor
    bool        fReadOnly;   // opened read-only (or the file cannot be written)
    uint8_t*    pbScratch;   // one record, for PGetRec reads that span cache pages
};
typedef Fdb* Hfdb;
inline Fdb* PFromHandle(Hfdb h) { return h; }

// Filters take (handle, rn, record) and return nonzero to accept.
typedef int (*PfnRecFilter)(Hfdb h, int32_t rn, const void* pvRec);
// Progress of FRebuildFreeList: nonzero cancels.
typedef int (*PfnRecProgress)(int32_t rn);

// ---- Opening and closing ----

// Opens (fCreate: creates, replacing any file) a record file of the kind. Without fCreate an
// already open path gets the same handle, one more reference (a different magic or record size
// fails like a wrong magic). Null on failure with the file layer's error and status bits.
Hfdb HfdbOpen(const char* szPath, uint32_t magic, bool fCreate, uint32_t cbRec, bool fReadOnly);
Hfdb HfdbOpenRW(const char* szPath, uint32_t magic, bool fCreate, uint32_t cbRec);
// Opens; when the file is missing, or is not a record file of this kind (wrong magic, damaged
// header, too short), makes a new one and sets *pfCreated. The old bytes are first copied to
// "Backup of <name>-<UTC time><ext>" beside it; without that copy nothing is replaced. A file
// that cannot be opened or read for another reason (locked, unreadable) gives null.
Hfdb HfdbOpenOrCreate(const char* szPath, uint32_t magic, uint32_t cbRec, bool* pfCreated);
// Drops one reference; the last one stamps a modified file's header, trims and closes.
void CloseHfdb(Hfdb h);
// For a file held once: the header without stamping, closed without trimming (more references:
// drops one).
void CloseHfdbNoTrim(Hfdb h);
// Held once: deletes the file and frees the descriptor. Held more: drops one reference.
void DeleteHfdb(Hfdb h);

// ---- Header ----

int32_t     CRecOfHfdb(Hfdb h);
VersionWord VerOfHfdb(Hfdb h);
bool        FHfdbDirty(Hfdb h);
// Writes the header (fStamp: with the running program's version). 1 when written; a read-only
// file writes nothing and gives 1.
int  FWriteHfdbHeader(Hfdb h, bool fStamp);
void SetHfdbDirty(Hfdb h, bool fDirty);      // when it differs: header written and flushed (forced to the
                                             // disk when marking dirty)
int  FStampHfdbVersion(Hfdb h);
// Writes the header (stamped when modified), flushes and trims; 0 when a write or the flush
// failed (the modified flag then stays set, so the next open can tell).
int  FCommitHfdb(Hfdb h);
int  FCommitHfdbCopy(Hfdb h, const char* szPath);
void TrimHfdb(Hfdb h);

// ---- Records ----

// Reads record rn into pvRec (cbRec bytes). 0 for rn outside the allocated records, or on a read
// error (the record zero-filled, "File read error for %s" pending, a log line).
int  GetRec(Hfdb h, int32_t rn, void* pvRec);
bool FGetLiveRec(Hfdb h, int32_t rn, void* pvRec);
// The record's bytes, valid until the next file operation; null outside the allocated records
// or on a short read.
const void* PGetRec(Hfdb h, int32_t rn);
// The next live record after rn (start with -1) that the filter (may be null) accepts, read into
// pvRec; -1 at the end or on a read error.
int32_t RnNextRec(Hfdb h, int32_t rn, void* pvRec, PfnRecFilter pfn);
// The first accepted live record whose name equals szName ignoring case; -1 when none.
int32_t RnFindRecByName(Hfdb h, void* pvRec, const char* szName, PfnRecFilter pfn);
// Appends every accepted live record's name (cut to 255 bytes) from rnFirst on, its number as
// value, until an append fails.
void FillStbWithRecNames(HeapBlock* hstb, Hfdb h, void* pvRec, int32_t rnFirst, PfnRecFilter pfn);
// Adds a record (its first word becomes -3): a freed record first, else one at the end. The new
// number, or -1 (read-only file, no room within 32-bit offsets, write error, damaged free list).
int32_t RnAddRec(Hfdb h, void* pvRec);
// Writes over live record rn (its first word becomes -3). 1, or 0 for a read-only file, a record
// that is not live, or a write error.
int  FPutRec(Hfdb h, int32_t rn, void* pvRec);
// Puts live record rn on the free list. 1, or 0 when it is not live or cannot be written.
int  DeleteRec(Hfdb h, int32_t rn);
// Grows the file to hold cRec records (the allocated count is unchanged). 1, or 0 when that
// would pass 32-bit offsets or the file cannot grow (then the file is as it was).
int  FReserveRecs(Hfdb h, uint32_t cRec);
// Empties the file (cbRec nonzero: the new record size). 1 or 0.
int  FResetHfdb(Hfdb h, uint32_t cbRec);
// Recounts the live records and rebuilds the free list from the first words, after lowering the
// allocated count to what the file holds. 1, or 0 when cancelled or on an I/O error (nothing
// stored).
int  FRebuildFreeList(Hfdb h, PfnRecProgress pfn);
// Mapping limit: at most 400 MB, and more than 600 MB of address space left beside it.
bool FMappableSize(uint32_t cb);

int  CHfdbOpen();   // descriptors in the list (tests and diagnostics)
