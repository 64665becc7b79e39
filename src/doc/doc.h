// doc.h: the document record and the list of open documents.
// A document keeps no text in memory: each line stays in the file it was last written to (its
// backing file, or the process-wide append-only swap file) and the document holds only a
// 16-bit stored length per line and a block index of runs. UI thread only: the list, the
// counters and the caches are unguarded globals.
//
// Block index entry (16 bytes, little-endian; undo and recovery files store them as they are):
//   offset  size  field
//   0       4     lnFirst (i32): first line of the run, the Rgl key
//   4       4     bits (u32): 0x1 pending line, 0x4 left out of run-copy saves, 0x8 written by
//                 an edit, 0x10 cleared on split or copy, 0x20 the last line has no line end,
//                 0x40 that line's stored bytes end with a CR LF that is not its text,
//                 bits 8-23 the file's Fn
//   8       4     offset (u32): byte offset of the run's first line in that file
//   12      4     generation (u32): low 16 bits, the save generation when written
// The last entry is a terminator whose lnFirst is the line count.
#pragma once
#include "toolbox/heap.h"
#include "toolbox/file.h"
#include "doc/rgl.h"
#include <cstdint>

struct Tgl;
struct Lang;
struct Dlex;
struct MarkList;
struct Plex;
struct Stl;
struct DocTextView;
struct DocAppend;
struct DiffState;
struct CustomCmdRun;

constexpr int cchLineMax = 4092;          // longest line the editor keeps, in bytes
constexpr uint16_t cbStoredHuge = 65535;  // stored length of a line of 65535 bytes or more
constexpr int32_t lnWholeDoc = 2147483646;

struct DocRun {
    int32_t  lnFirst;      // first line of the run (the Rgl key)
    uint32_t bits;         // runXxx flags and the file number in bits 8-23
    uint32_t offset;       // byte offset of lnFirst in that file
    uint32_t generation;   // low 16 bits: the save generation when written
};
static_assert(sizeof(DocRun) == 16);

constexpr uint32_t runPending = 0x1;      // the first line is the pending line held in memory
constexpr uint32_t runNoCopySave = 0x4;   // left out when saving by copying runs
constexpr uint32_t runChanged = 0x8;      // written by an edit, not read from the document's file
constexpr uint32_t runUnsplit = 0x10;     // cleared when a run is split or copied
constexpr uint32_t runSplitEnd = 0x20;    // the run's last line is a piece of a longer line cut at
                                          // load: it has no line end of its own
constexpr uint32_t runPieceEol = 0x40;    // with runSplitEnd: that piece was written by an edit, so
                                          // its stored bytes end with the CR LF every edited line
                                          // gets (a piece read from its file has none)
inline Fn FnOfRun(const DocRun* prun) { return static_cast<Fn>((prun->bits >> 8) & 0xFFFF); }
inline void SetFnOfRun(DocRun* prun, Fn fn)
{
    prun->bits = (prun->bits & ~0xFFFF00u) | ((static_cast<uint32_t>(fn) & 0xFFFF) << 8);
}

// Document flags (Doc::flags).
constexpr uint32_t fDocDirty = 0x1;
constexpr uint32_t fDocFinalEol = 0x2;
constexpr uint32_t fDocGenerated = 0x4;
constexpr uint32_t fDocNonAscii = 0x8;
constexpr uint32_t fDocNoSave = 0x10;
constexpr uint32_t fDocClip = 0x40;
constexpr uint32_t fDocMacroFile = 0x80;
constexpr uint32_t fDocShownDirty = 0x100;      // fDocDirty as the captions last showed it
constexpr uint32_t fDocHidden = 0x200;
constexpr uint32_t fDocCmdOutput = 0x800;
constexpr uint32_t fDocSearchResults = 0x1000;
constexpr uint32_t fDocForeignLines = 0x2000;
constexpr uint32_t fDocLinesCopiedOut = 0x4000;
constexpr uint32_t fDocPrivateCopy = 0x8000;
constexpr uint32_t fDocHugeLine = 0x10000;
constexpr uint32_t fDocReadOnly = 0x20000;
constexpr uint32_t fDocColumnBlock = 0x40000;   // a buffer holding a column block, line by line
constexpr uint32_t fDocTokenMacros = 0x200000;
constexpr uint32_t fDocOpenMark = 0x400000;
constexpr uint32_t fDocEofChar = 0x800000;
constexpr uint32_t fDocRecovered = 0x1000000;
constexpr uint32_t fDocNamedOutput = 0x2000000;
constexpr uint32_t fDocShownReadOnly = 0x4000000; // fDocReadOnly as the captions last showed it
constexpr uint32_t fDocVirtualFile = 0x8000000;
constexpr uint32_t fDocScratch = 0x10000000;
constexpr uint32_t fDocProjFileStale = 0x20000000;
constexpr uint32_t fDocPlaceholderRuns = 0x40000000;
constexpr uint32_t fDocCompareCopy = 0x80000000;
// Doc::flags2.
constexpr uint32_t fDoc2Snippet = 0x1;
constexpr uint32_t fDoc2LongLines = 0x4;
constexpr uint32_t fDoc2ReadError = 0x100;   // a line could not be read: saving over the file is refused
constexpr uint32_t fDoc2UnsplitLines = 0x200; // some stored line has no line end of its own (split at load)
constexpr uint32_t fDoc2Parsing = 0x400;     // the parse driver is parsing it (no re-entry)

// The binding of a document to a snippet being edited (owned by the snippet layer).
struct SnippetBinding {
    int32_t id;         // snippet id, 0 for none
    char*   szName;     // the snippet's strings (allocator blocks), null for none
    char*   szText;
};

struct Doc {
    Doc*        next;            // next document in the open list
    int32_t     cln;             // number of lines
    Fn          fnBacking;       // backing file, -1 for none (all lines in the swap file)
    HeapBlock*  hstPath;         // St: full path, the document's name
    int32_t     lineEndKind;     // 0 undetermined, 1 CR LF, 2 LF, 3 CR
    uint32_t    flags;           // fDocXxx
    uint32_t    flags2;          // fDoc2Xxx
    HeapBlock*  hrglBlocks;      // block index (Rgl of DocRun)
    HeapBlock*  hLineLengths;    // u16 stored length per line, line end included
    int32_t     editDepth;       // nesting of the edit transaction open on this document
    int32_t     iproj;           // project, -1 none
    int32_t     rnFile;          // record number in the project's file records, -1 none
    int32_t     nameHash;        // hash of the path's lookup key (its file identity when rooted)
    Tgl*        tgl;             // symbol list, null until parsed
    int32_t     fPagesCurrent;   // print layer: pages are current; every edit clears it
    int32_t     ilang;           // language index
    Lang*       lang;            // language object of ilang (not owned)
    Dlex*       dlex;            // lexer-state cache
    int32_t     idoctype;        // document type index
    int32_t     parsePatternId;  // the document type's parse-pattern setting
    CustomCmdRun* cmdRun;        // custom command whose output this shows, while it runs (not owned)
    HeapBlock*  hstOutputFile;   // St: capture file of command output, deleted on close
    MarkList*   mrkl[3];         // marks by kind
    Fn          fnUndo;          // undo file, -1 none
    void*       undoRecords;     // undo record list (the undo layer's)
    int32_t     iUndo;           // next record undo restores, plus one
    void*       undoOpen;        // the open transaction's record (the undo layer's), null for none
    char*       szClipOrigin;    // clip source: origin and kind (allocator blocks), null for none
    char*       szClipKind;
    HeapBlock*  hDocTypeOverride;  // per-document type options (a DocTypeOptions), null for none
    int32_t     undoHold;        // undo hold count
    FileStamp   stampLoaded;     // the user's file when last loaded or saved
    FileStamp   stampAsked;      // last outside change the user was asked about
    int32_t     saveGeneration;  // +1 per save; 0 after a reload or a save under a new name
    Plex*       pages;           // print layer's page list
    int32_t     docId;           // unique across sessions and instances; 0 for a transient document
    Stl*        stlTokenMacros;  // token macros read for this document
    int32_t     changeCount;     // 1 when created, +1 per edit notification
    int32_t     genUndoWarned;   // undo: generation last accepted for undoing saved changes
    void*       parseDeferral;   // parse driver's deferral state
    uint32_t    tickParseDeferred;
    uint32_t    tickLastUse;     // created, opened or last used
    int32_t     viewHolds;       // holds by viewers; never unloaded while held
    int32_t     symbolHolds;     // holds on tgl; no re-parse while nonzero
    char*       ftpSite;         // remote origin (allocator blocks), null for none
    char*       ftpRemotePath;
    DiffState*  compareState;    // a compared working copy's spans and line map, freed with it
    uint32_t    tickReadOnlyChecked;
    int32_t     codePage;        // code page, + 0x100000 with a byte-order mark
    SnippetBinding snippet;      // owned by the snippet layer
    DocTextView* textView;       // text view with its holds and staleness
    int32_t     textViewHolds;
    int32_t     fTextViewStale;
    DocAppend*  pappend;         // a bulk append's lines not yet in the swap file, null none
    int32_t     lnAppendFirst;
    int32_t     lnAppendNext;
};

// ---- Globals ----
extern Doc* pdocFirst;          // the open list, newest first
extern int  cDocsOpen;
extern Doc* pdocClipboard;      // the "System Clipboard" buffer, null for none
extern Doc* pdocCurrent;        // the document of the active source window, null for none
Fn   FnSwap();                  // the swap file, -1 before the shell made it
void SetFnSwap(Fn fn);

// ---- Creation and destruction ----
// New document of one empty line (CR LF appended to the swap file, or with fOwnFile to a new
// temporary file that becomes its backing file and name, fScratch). Null, nothing left, on failure.
// A transient document (read for one pass and freed, never shown) takes no DocID: its docId is 0.
Doc* PdocCreate(const char* szName, bool fOwnFile, bool fTransient = false);
Doc* PdocNew(const char* szName);
Doc* PdocNewCopy(Doc* pdocSrc, const char* szName, bool fOwnFile);
Doc* PdocNewScratch(const char* szDisplayName);
void DocFree(Doc* pdoc, bool fDeleteFile);

// ---- List and lookup ----
// The document of the file a path names, however spelled (FFileIdentity: case, short names,
// "\\?\", doubled separators); a name that is no rooted path matches ignoring case only. Null
// for "" or none.
Doc* PdocFromPath(const char* szPath);
Doc* PdocOtherOfFile(const Doc* pdoc, const char* szPath);   // the same, passing over pdoc
bool FSameDocPath(const char* szPath1, const char* szPath2);  // both name one document's file
Doc* PdocFromStPath(const unsigned char* st);
Doc* PdocFromOutputFile(const char* szPath);
Doc* PdocFromDocId(int32_t docId);
Doc* PdocFromProjFile(int32_t iproj, int32_t rnFile);
bool FDocIterNext(Doc** ppdoc);                 // *ppdoc null starts at the head
Doc* PdocFirstVisibleOther(Doc* pdoc);
void DocMoveToFront(Doc* pdoc);
// The persistent "DocID" counter under the per-user Data key; guarded across instances.
void    DocIdInit();
int32_t DocIdNext();
// A persistent counter under the per-user Data key ("DocID", "MarkID"), read, raised by n and
// written back under the one lock that every instance shares; the first of the n new values.
int32_t RegCounterTake(const char* szValue, int32_t n, int32_t* pmirror);
void    RegCounterInit(const char* szValue, int32_t* pmirror);   // 0 written when missing
void DocProjectRelease(Doc* pdoc);
bool FDocCanUnload(Doc* pdoc, uint32_t msIdle);
bool FDocEditableUserFile(const Doc* pdoc);
// Still in the open list: a pointer kept by a view or a list may outlive its document.
bool FDocStillOpen(const Doc* pdoc);
inline bool FDocSpecial(const Doc* pdoc) { return !FDocEditableUserFile(pdoc); }
bool FDocUnnamedSearchResults(const Doc* pdoc);
bool FDocHasBookmarks(Doc* pdoc);
bool FDocCountsAsUserChange(const Doc* pdoc);

// ---- Accessors ----
int32_t LnLastOfDoc(const Doc* pdoc);           // cln - 1, at least 0
void GetDocPath(const Doc* pdoc, char* szBuf);  // 256-byte buffer; "" for null
void GetDocPathSt(const Doc* pdoc, unsigned char* st);
bool FDocSetPath(Doc* pdoc, const char* szPath);  // false (name unchanged) when memory is short
inline void DocSetPath(Doc* pdoc, const char* szPath) { FDocSetPath(pdoc, szPath); }
void GetDocOutputFile(const Doc* pdoc, char* szBuf);
void DocSetOutputFile(Doc* pdoc, const char* szPath);   // null or "" clears
void DocSetOutputFileSt(Doc* pdoc, const unsigned char* st);
void DocSetFtpOrigin(Doc* pdoc, const char* szSite, const char* szRemotePath);
void DocSetClipSource(Doc* pdoc, const char* szOrigin, const char* szKind);
void GetClipSourceParts(const Doc* pdoc, char* szOrigin, char* szKind);   // 256-byte buffers
void SetClipSourceParts(Doc* pdoc, const char* szOrigin, const char* szKind);
inline int32_t CodePageOfDoc(const Doc* pdoc) { return pdoc->codePage; }
inline void DocSetCodePage(Doc* pdoc, int32_t cp) { pdoc->codePage = cp; }
// Sets or clears bits of a flag word.
inline void SetFlagBits(uint32_t* pgrf, uint32_t bits, bool fOn) { *pgrf = fOn ? *pgrf | bits : *pgrf & ~bits; }
void DocSetVirtualFile(Doc* pdoc, bool f);
void DocSetOpenMark(Doc* pdoc, bool f);
void DocSetScratch(Doc* pdoc, bool f);
void DocSetNoSave(Doc* pdoc, bool f);
void DocSetHidden(Doc* pdoc, bool f);
void DocSetSnippet(Doc* pdoc, bool f);
inline void DocLockSymbols(Doc* pdoc) { ++pdoc->symbolHolds; }
inline void DocUnlockSymbols(Doc* pdoc) { if (pdoc->symbolHolds > 0) --pdoc->symbolHolds; }
inline int32_t DocSymbolHolds(const Doc* pdoc) { return pdoc->symbolHolds; }
inline void DocHoldView(Doc* pdoc) { ++pdoc->viewHolds; }
inline void DocReleaseView(Doc* pdoc) { if (pdoc->viewHolds > 0) --pdoc->viewHolds; }
inline int32_t DocChangeCount(const Doc* pdoc) { return pdoc->changeCount; }
inline Dlex* PdlexOfDoc(const Doc* pdoc) { return pdoc->dlex; }
inline Lang* PlangOfDoc(const Doc* pdoc) { return pdoc->lang; }
void DocFreeMarkLists(Doc* pdoc);
int  TabWidthOfDoc(const Doc* pdoc);
struct DocTypeOptions;
struct ProjRec;
// The document type's options, or the document's own copy of them when it has one.
void DocTypeOptionsOfDoc(const Doc* pdoc, DocTypeOptions* pdt);
ProjRec* PprojOfDoc(const Doc* pdoc);       // null for -1

// ---- Block index and lengths (shared by fetch, edit and load) ----
inline DocRun* PrunOfDoc(Doc* pdoc, int irun) { return reinterpret_cast<DocRun*>(PbRglEntry(pdoc->hrglBlocks, irun)); }
inline int CrunOfDoc(Doc* pdoc) { return CrglOf(pdoc->hrglBlocks); }   // the terminator included
inline uint16_t* PcbLines(Doc* pdoc) { return static_cast<uint16_t*>(pdoc->hLineLengths->pv); }
int CLineSlots(Doc* pdoc);                        // capacity of the length array in lines
