// span.h: Spans, the position ranges of one document with a 32-bit value each, kept in order of
// their starts and shifted as lines are inserted and deleted. Owned by the outlines, embedded
// sections, comparisons and the lexer-state cache, which saves the list with its stream.
// UI thread only.
//
// Elements are SpanEntry records or larger ones that begin with the same extent (a comparison's
// spans carry a kind and a count after it); the lexer-state cache's saved lists hold SpanEntry.
//
// Saved image (Spans::Save), little-endian, at the file's position:
//   offset  size        field
//   0       4           tag word (u32)
//   4       4           element size (u32): 20
//   8       28          Plex raw image header (plex.h)
//   36      count x 20  entries: lnStart, ichStart, lnEnd, ichEnd, value (i32 each)
#pragma once
#include "doc/car.h"
#include "toolbox/plex.h"
#include <cstddef>
#include <cstdint>
#include <new>

struct Doc;

// A span holds p when (lnStart, ichStart) <= p < (lnEnd, ichEnd).
struct SpanEntry {
    int32_t lnStart;
    int32_t ichStart;
    int32_t lnEnd;
    int32_t ichEnd;
    int32_t value;     // the owner's
};
static_assert(sizeof(SpanEntry) == 20);

// By start line, then start character.
int CompareSpanStarts(const void* pv1, const void* pv2);

class Spans {
public:
    Spans(Doc* pdoc, int capacity, int cbElement = sizeof(SpanEntry));
    virtual ~Spans();
    Spans(const Spans&) = delete;
    Spans& operator=(const Spans&) = delete;
    static void* operator new(size_t cb, const std::nothrow_t&) noexcept;
    static void operator delete(void* pv) noexcept;

    Spans* Clone() const;                          // null on failure
    // pentry points at a whole element (ElementSize bytes).
    int Append(const SpanEntry* pentry);           // its index, -1 when out of memory
    int Insert(const SpanEntry* pentry);           // in start order; its index, -1 when out of memory
    SpanEntry* FindAt(LnIch pos);                  // the span found by start that holds pos
    SpanEntry* FindInnermost(LnIch pos);           // the smallest holding pos; (0, 0) gives null
    SpanEntry* FindStartingAt(LnIch pos);          // (0, 0) gives null
    SpanEntry* FindExact(LnIch start, LnIch end);
    void ShiftLines(int32_t ln, int32_t delta);
    void OnDocEdit(int kind, int32_t lnFirst, int32_t lnLast);
    bool Save(Fn fn) const;
    bool LoadEntries(Fn fn);   // replaces the entries by a Plex image; false when it is damaged

    int Count() const { return pl_.count; }
    int ElementSize() const { return pl_.cbElement; }
    SpanEntry* At(int i) const { return static_cast<SpanEntry*>(pl_.At(i)); }
    bool FValid() const { return pl_.hBlock != nullptr; }

    Doc*       doc;        // the document whose positions the entries refer to
    uint32_t   tag = 1;    // the owner's; saved and loaded with the list

private:
    void DeleteAt(int i);
    Plex       pl_;        // SpanEntry elements
    SpanEntry* pCache_ = nullptr;   // last FindInnermost result
};

// Room for max(capacity, 16) elements of cbElement bytes (at least a SpanEntry); null on failure.
Spans* PspansNew(Doc* pdoc, int capacity, int cbElement = sizeof(SpanEntry));
// Reads a saved list for pdoc into *ppOwner (a list held there before is freed). False, with
// nothing made, on a short or damaged image.
bool PspansLoad(Spans** ppOwner, Fn fn, Doc* pdoc);
