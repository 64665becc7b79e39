// sel.h: the selection record. A selection is a range of one document: a stream range, or a
// column block whose edges are pixel positions in one source window. Every source window owns
// one (its caret is an empty selection). Allocated by the program's allocator, freed by the caller.
//
// Invariants: the first position is never after the last; fExtended is 1 exactly when the two
// positions differ (after every constructor and setter except SelSetByLength). In a column block
// ichFirst and ichLim are the indexes xLeft and xRight give on lnFirst and lnLast; the lines in
// between are worked out again from the pixel edges. Positions compare by PosKey (car.h).
#pragma once
#include "doc/car.h"
#include <cstdint>

struct Doc;
struct Sw;

// Sel::flags.
constexpr uint32_t fSelRect = 0x1;            // column block
constexpr uint32_t fSelLineHighlight = 0x4;   // source windows paint its lines highlighted whole

// The range comes first, as a Car, so a selection goes to the range operations as it is.
struct Sel : Car {
    Doc*     doc;      // the document
    uint32_t flags;    // fSelXxx
    Sw*      sw;       // column block only: the window xLeft and xRight refer to
    int32_t  xLeft;    // column block only: left edge, a pixel x in that window
    int32_t  xRight;   // column block only: right edge
};
