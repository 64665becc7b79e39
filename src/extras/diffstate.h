// diffstate.h: the difference spans of one working copy of a file comparison and the map from
// the copy's lines (filler lines included) back to the compared document's lines. The document
// owns its state (Doc::compareState); edits move the spans (DocBroadcastEdit), the map stays as
// built until the next comparison. UI thread only.
#pragma once
#include "doc/span.h"
#include <cstdint>

struct Doc;

// Kinds of span.
constexpr int32_t DiffKindUnique = 1;    // lines only this file has
constexpr int32_t DiffKindFiller = 2;    // empty lines facing the other side's unique lines
constexpr int32_t DiffKindChanged = 3;   // lines the other side replaces by different ones

// One span: the generic extent (characters always 0), its kind in the extent's value, and the
// line count it was added with (never updated, so a changed block that grew is known).
struct DiffSpan {
    SpanEntry ext;     // lnStart, 0, lnEnd (one past the last line), 0, kind
    int32_t   cln;     // lines when added
};
static_assert(sizeof(DiffSpan) == 24);

struct DiffState {
    Doc*     doc;       // the working copy; not owned
    Spans*   spans;     // DiffSpan elements in line order, owned
    int32_t* rglnMap;   // copy line -> compared document line, lines 0..cln; null until built
    int32_t  clnMap;    // entries rglnMap holds

    int AddRange(int32_t kind, int32_t lnFirst, int32_t lnLast);   // index, or -1
    int AddCount(int32_t kind, int32_t lnFirst, int32_t cln);      // index, or -1
    int32_t* BuildLineMap();   // null when out of memory (MapLine then gives lines unchanged)
    int32_t MapLine(int32_t ln) const;
    int CSpans() const { return spans ? spans->Count() : 0; }
    DiffSpan* SpanAt(int i) const { return reinterpret_cast<DiffSpan*>(spans->At(i)); }
    DiffSpan* SpanHolding(int32_t ln) const;   // null when no span holds the line
    void Free();   // the spans and the map; the owner frees the record
};

// A state for pdoc with an empty span list; null, nothing kept, on any allocation failure.
DiffState* DiffStateNew(Doc* pdoc);
// Frees the state and its record; accepts null.
void DiffStateDelete(DiffState* pds);
// The document's state takes an edit notification (DocBroadcastEdit's listener).
void DiffStateOnDocEdit(DiffState* pds, int kind, int32_t lnFirst, int32_t lnLast);   // nothing for null
