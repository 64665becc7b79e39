// refhilite.h: the references of a symbol within one document, as the spans a source window
// highlights. UI thread only.
#pragma once
#include "toolbox/plex.h"
#include <cstdint>

struct Doc;
struct SadInfo;

constexpr int32_t styleRefHighlight = 120;

// One highlighted reference: where its name stands, its length in bytes and the style to paint.
struct RefHilite {
    int32_t ln, ich, cch, style;
};
struct RefHilites {
    Plex spans{sizeof(RefHilite), 16, false};   // of RefHilite, in document order
};
inline int CRefHilites(const RefHilites* p) { return p ? p->spans.count : 0; }
inline const RefHilite* PrefHiliteAt(const RefHilites* p, int i) { return (const RefHilite*)p->spans.At(i); }

// Replaces the spans with the references of the symbol found in pdoc, in document order. False
// (spans emptied) when interrupted, out of memory (error pending) or the name cannot be searched.
bool FCollectRefHilites(const SadInfo* ptarget, Doc* pdoc, bool fInterruptible, RefHilites* pspans);
// Edits move the spans with their lines: delta lines inserted (delta > 0) or deleted at line at;
// spans on deleted lines, and on lines changed in place (their columns may no longer hold), go.
void RefHilitesOnLinesMoved(RefHilites* pspans, int32_t at, int32_t delta);
void RefHilitesDropLines(RefHilites* pspans, int32_t lnFirst, int32_t lnLast);
