// tag.h: symbol locations (TagLoc): a located symbol with where its data came from, the
// document holding it, and for members the container apart from the lexical parent.
// In memory only (lists of locations are never stored); the pointer fields are full pointers.
#pragma once
#include "symbols/sad.h"
#include "symbols/ttm.h"

struct Doc;
struct Tgl;
struct Tgle;
struct Srl;

struct TagLoc {
    SadInfo  info;          // the symbol
    Doc*     doc;           // the document holding it when open, or null
    int32_t  kind;          // 1 from a document's symbol list, 2 from the project's records
    int32_t  version;       // the document's edit stamp (1) or the project's change count (2)
    uint32_t grf;           // fLocXxx
    int32_t  parserB;       // the entry's second parser value
    SadInfo  container;     // the container apart from the lexical parent, or cleared
    Tgl*     tgl;           // the list the location came from, or null
    uint32_t idEntry;       // the entry's id in that list
    int32_t  spare;
};

constexpr int32_t kindLocFromList = 1;
constexpr int32_t kindLocFromRecords = 2;
constexpr uint32_t fLocKeepDoc = 0x1;         // keep the document open when the location is released
constexpr uint32_t fLocOpenedDoc = 0x8;       // the document was opened for this location
constexpr uint32_t fLocReadOnlyDoc = 0x40;    // its project is held or read-only: the document opens read-only
constexpr uint32_t fLocHidden = 0x200;        // hidden entry, or record flag bit 24
constexpr uint32_t fLocNoLargeFiles = 0x400;  // do not open files larger than 512000 bytes
constexpr uint32_t cbLargeFile = 512000;

void ClearSadInfo(SadInfo* pinfo);
void CopySadInfo(SadInfo* pdst, const SadInfo* psrc);
void ClearTagLoc(TagLoc* ploc);
void CopyTagLoc(TagLoc* pdst, const TagLoc* psrc);
void SetTagLocSadInfo(TagLoc* ploc, const SadInfo* pinfo);
bool TagLocEqual(const TagLoc* pa, const TagLoc* pb);

// The entry's name and instance, its parents prepended unless its type is in ttmUnqualified.
void SetSadFromTgle(const Tgl* ptgl, int i, Sad* psad);
// Cleared, the document's path and project ids, then SetSadFromTgle.
void SadFromTgle(const Tgl* ptgl, int i, Sad* psad);
// The location of entry i of ptgl (ptgl null: cleared address, language of szPath's file type).
// Non-zero when the document is parsed (the list reference is set).
int  TagLocFromTgle(TagLoc* ploc, const Tgl* ptgl, int i, const char* szPath = nullptr);
void SadInfoFromTgle(SadInfo* pinfo, const Tgl* ptgl, int i);
// A File (20) location: the open document of the path; one level holding the path.
void TagLocFromFile(TagLoc* ploc, const char* szPath, int32_t iproj, bool fRelative);

void GetTagLocStartPos(const TagLoc* ploc, int32_t* pln, int32_t* pich, Doc** ppdoc);
void GetTagLocNamePos(const TagLoc* ploc, int32_t* pln, int32_t* pich, Doc** ppdoc);
const char* TagLocPath(const TagLoc* ploc);
void TagLocDisplayName(const TagLoc* ploc, char* szOut);   // 256 bytes
void TagLocDisplayPath(const TagLoc* ploc, char* szOut);   // 256 bytes, abbreviated to 40
bool FTagLocFunctionLike(const TagLoc* ploc);
void TagLocTrace(const TagLoc* ploc);

// FTagLocLoadDoc (tagdoc.h), except that a file that is not open and is larger than 512000 bytes
// is refused under fLocNoLargeFiles: 0.
int  TagLocLoadDoc(TagLoc* ploc);
inline bool FTagLocOpenDoc(TagLoc* ploc) { return TagLocLoadDoc(ploc) != 0; }
// Closes a document opened for the location alone (not kept, not shown, not modified); clears bit 3.
void TagLocReleaseDoc(TagLoc* ploc);
// Closes the location's document, however it was opened, when it is still open, not kept for the
// location and can go without asking: unmodified, a file's, in no window, held by no viewer or
// symbol user and in no edit. The document pointer and bit 3 are then cleared.
void TagLocCloseDocIfIdle(TagLoc* ploc);
// The enclosing symbol's location; false for a File or when there is none.
bool FTagLocParent(const TagLoc* ploc, TagLoc* plocParent);

// The location's contained symbols of the mask's types as a relation list (deep: all levels):
// for a location from an open document's list, its entry's child list. 0, and no list, when
// nothing is found (a location from project records needs the project's relation lists).
int  FTagLocListContents(const TagLoc* ploc, const Ttm* pttm, Srl** ppsrl, bool fDeep, bool fInterruptible);
Srl* TagLocBaseClasses(const TagLoc* ploc, uint32_t grfLookup);   // its Base Class References, or null
// The last level of the first Type Reference among its contents, separators as dots.
bool FTagLocTypeRefName(const TagLoc* ploc, char* szOut);
inline void TagLocTypeRefName(const TagLoc* ploc, char* szOut) { FTagLocTypeRefName(ploc, szOut); }

// ---- Locations from project symbol records (see project/projdb.h) ----
struct SymRec;
struct SymRecSource;
// One level with the record's name and instance, parents prepended (at most 20 followed):
// 0 with "File read error" and an empty address on a read failure or a longer or looping chain.
int  SadFromSymbolRecord(const SymRec* prec, const SymRecSource* psrc, Sad* psad);
int  SadFromRecord(int32_t iproj, int32_t rn, const SymRec* prec, const SymRecSource* psrc, Sad* psad);
int  TagLocFromDbRecord(TagLoc* ploc, int32_t iproj, int32_t rn, const SymRec* prec, const SymRecSource* psrc);
void RecordDisplayName(const SymRec* prec, const SymRecSource* psrc, char* szOut);
// The qualifier, ": " and the name line's text (blanks collapsed, 255 bytes) of a record whose
// document can be had; 0 otherwise and for function-like records (their text is built by the
// language from the source tokens).
int  RecordDeclarationText(const SymRec* prec, const SymRecSource* psrc, int32_t iproj, int32_t rn, char* szOut);

// ---- Lookup cache entry points (the lookup engine's result caches) ----
void SdbcFlushLookupCaches();
void SdbcOnDocChanged(Doc* pdoc);
inline void DocSymbolsHook(Doc* pdoc) { SdbcOnDocChanged(pdoc); }
void SdbcFreeLookupCaches();
int  CSdbcFlushes();   // flushes so far
