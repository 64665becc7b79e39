// dlex.h: a document's lexer-state cache: per line the lexer state at the line's start and a word
// of line flags, the range of lines whose states are valid, and span lists (embedded-language
// sections and the like). Edits cut the valid range back instead of dropping the cache.
//
// Saved form (little-endian, at the caller's file position):
//   word  value
//   0     36, the header's size
//   1     20
//   2     20
//   3     the language's index (not compared when loading)
//   4     lnValidFrom
//   5     lnValidLim
//   6     1 when the per-line states follow, else 0
//   7     1 when the main span list follows, else 0
//   8     1 when span list 4 follows, else 0
// then, when present: the states as a Plex raw image of 4-byte entries {u16 state, u16 flags},
// the main span list, span list 4, each as a Spans image (doc/span.h); the main list's values are
// language indexes (0-25).
#pragma once
#include "doc/span.h"
#include <cstdint>

struct Doc;
struct Plex;
class Lang;
typedef int Fn;

// Line flags.
constexpr uint16_t dlfOpen = 0x1;        // with 0x8 clear: inactive for the variant test
constexpr uint16_t dlfInactive = 0x2;    // preprocessor code switched off
constexpr uint16_t dlfOpenClear = 0x8;
constexpr uint16_t dlfRegionStart = 0x400;

struct Dlex {
    Doc*     doc;              // the document
    Lang*    lang;             // the language it was made for
    int32_t  langChangeCount;  // the language's change count when made, -1 without a language
    int32_t  lnValidFrom;      // [from, lim): lines whose stored start states are valid
    int32_t  lnValidLim;
    Plex*    states;           // u32 per line: state in the low 16 bits, flags in the high 16
    int32_t  cSuspend;         // while above 0, edits and state changes are ignored
    Spans*   spansMain;        // embedded-language sections (values: language indexes)
    Spans*   spans2;           // the collapsible regions the parse driver builds (values: symbol types)
    Spans*   spans3;           // optional lists installed by their owners
    Spans*   spans4;
};

// A cache with one zeroed entry per document line; null when out of memory.
Dlex* PdlexNew(Doc* pdoc, Lang* plang);
Dlex* PdlexNewForDoc(Doc* pdoc);
void  FreeDlex(Dlex* pdlex);   // accepts null
void  DlexRebind(Dlex* pdlex, Doc* pdoc);
void  DlexReset(Dlex* pdlex);
void  DlexSetMainSpans(Dlex* pdlex, Spans* pspans);   // takes the list
void  DlexSetSpans4(Dlex* pdlex, Spans* pspans);
void  DlexSetRegions(Dlex* pdlex, Spans* pspans);
int   DlexSuspend(Dlex* pdlex);   // the new count
void  DlexResume(Dlex* pdlex);
int32_t CDlexLines(const Dlex* pdlex);   // entries stored
uint32_t DlexLineEntry(const Dlex* pdlex, int32_t ln);   // 0 beyond the stored lines
uint16_t DlexLineState(const Dlex* pdlex, int32_t ln);
uint16_t DlexLineFlags(const Dlex* pdlex, int32_t ln);
// The entry, after growing the states to the document's line count; null when ln stays beyond.
uint32_t* PDlexLineEntry(Dlex* pdlex, int32_t ln);
bool  FDlexLineOpen(const Dlex* pdlex, int32_t ln);
void  DlexSetLineFlags(Dlex* pdlex, int32_t ln, uint16_t flags);
void  DlexSetLineState(Dlex* pdlex, int32_t ln, uint16_t state);
bool  FDlexStateValid(const Dlex* pdlex, int32_t ln);
void  DlexInvalidateFrom(Dlex* pdlex, int32_t ln);
bool  FDlexSyncCount(Dlex* pdlex);
void  DlexClearRegionMarks(Dlex* pdlex);
void  DlexOnDocEdit(Dlex* pdlex, int kind, int32_t lnFirst, int32_t lnLast);   // nothing for null
// Only for built-in languages (index below 26): 0 otherwise. 1 when all was written.
int   FDlexSave(Dlex* pdlex, Fn fn);
// 1 and *ppdlex, or 0 with no cache left ("Damaged array image (%s)" pending for a refused image).
int   FDlexLoad(Dlex** ppdlex, Fn fn, Doc* pdoc);
// The language is being deleted: a cache made for it falls back to "None" and is reset.
void  DlexLangDeleted(Dlex* pdlex, Lang* plang);
// An embedded-language section: added to the main list, announced as a change (kind 5).
bool  FAddLangSpan(Dlex* pdlex, int32_t lnStart, int ichStart, int32_t lnEnd, int ichEnd, int ilang);
