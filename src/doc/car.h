// car.h: positions (LnIch) and character ranges (Car) in a document, and the split of a range
// into a partial first line, whole lines and a partial last line for the line operations.
//
// Conventions: an ichLim of ichCarEol (beyond the longest line) means to the end of the line
// with its line end; a range that ends at index 0 of a later line means the same for the line
// before (CarNormalize turns the one into the other). Ranges are kept ordered: the first
// position never comes after the last. The operations that take a document only read its line
// count and line lengths.
#pragma once
#include <cstdint>

struct Doc;
struct Sel;

constexpr int ichCarEol = 4096;   // ichLim: to the end of the line, its line end included

struct LnIch {
    int32_t ln;    // 0-based line
    int32_t ich;   // byte index in the line's text
};

struct Car {
    int32_t lnFirst;     // first line
    int32_t lnLast;      // last line
    int32_t ichFirst;    // start index in the first line
    int32_t ichLim;      // end index in the last line (exclusive); ichCarEol for the whole line
    int32_t fExtended;   // nonzero when the range is not empty
};

// A range split against a document.
struct CarParts {
    int32_t lnPart;        // line of the partial first line, -1 for none
    int32_t ichPartFrom;   // start of the part in that line
    int32_t ichPartTo;     // end of the part; ichCarEol for to the end with the line end
    int32_t lnWhole;       // first line taken whole (with its line end), -1 for none
    int32_t clnWhole;      // number of whole lines
    int32_t lnTail;        // line of the partial last line, -1 for none
    int32_t ichTail;       // end of the part in that line (the part starts at index 0)
};

// ---- Positions ----
LnIch* SetLnIch(LnIch* ppos, int32_t ln, int32_t ich);   // returns ppos
// Negative, 0 or positive as (ln1, ich1) comes before, at or after (ln2, ich2): the line
// difference, else the index difference (held to the int range, so the sign is always right).
int  CmpLnIch(int32_t ln1, int32_t ich1, int32_t ln2, int32_t ich2);
bool FLnIchAtOrAfter(int32_t ln1, int32_t ich1, int32_t ln2, int32_t ich2);   // (ln2, ich2) is not after (ln1, ich1)
// ln x 4092 + min(ich, 4092): one number that orders positions. 64-bit, as past 524,799 lines
// the key no longer fits 32 bits.
int64_t PosKey(int32_t ln, int32_t ich);
LnIch* LnIchEndOfDoc(LnIch* ppos, Doc* pdoc);     // (cln, 0); returns ppos
// A negative line gives (0, 0), a line at or after cln gives (cln, 0); returns ppos.
LnIch* LnIchClampToDoc(LnIch* ppos, Doc* pdoc);

// ---- Ranges ----
inline bool FCarEmpty(const Car* pcar) { return pcar->lnFirst == pcar->lnLast && pcar->ichFirst == pcar->ichLim; }
// lnLast - lnFirst, plus 1 when ichLim is not 0 or the range lies on one line; never below 0.
int  CLinesOfCar(const Car* pcar);
// The end lies on the last line (or after it) and ichLim reaches that line's text length.
bool FCarReachesDocEnd(const Car* pcar, Doc* pdoc);
// Byte offsets of both ends counted through the stored line lengths. An index past its line's
// stored length (ichCarEol among them) counts as that length: the end of the line with its line end.
void CarToOffsets(const Car* pcar, Doc* pdoc, int64_t* pibFirst, int64_t* pibLim);
// Non-empty ranges only: an end at index 0 of a later line becomes the end (ichCarEol) of the
// line before; then, when the range spans lines, a start past the first line's text moves to
// the start of the next line. fExtended is recomputed.
void CarNormalize(Car* pcar, Doc* pdoc);
// Splits a normalised copy of the range into its parts (all -1 and 0 for an empty range).
void CarSplit(const Car* pcar, Doc* pdoc, CarParts* pparts);
// CarSplit; an empty range gives a partial first line of no characters at the caret.
void CarSplitOrCaret(const Car* pcar, Doc* pdoc, CarParts* pparts);
// After delta lines were inserted (positive) or deleted (negative) at ln (first limited to the
// last line): a range with an end line in [ln, ln + |delta|] collapses to the empty range at
// (ln, 0); otherwise each end line at or after ln moves by delta. Returns ln + |delta|.
int32_t CarAdjustLines(Car* pcar, Doc* pdoc, int32_t ln, int32_t delta);
// Limits the lines to the document's last line (a range that starts after it collapses to that
// line's start) and the indexes to the line lengths: stored lengths (line end included) for a
// non-empty range, text lengths for an empty one; 0 in a document without lines. Returns fExtended.
int32_t CarClampToDoc(Car* pcar, Doc* pdoc);
// The part of the range inside lines lnFrom..lnTo into *pcarOut, normalised: an end the window
// cuts off starts at index 0 or ends one past its line's text. True when that part is not
// empty; a range wholly outside (or lnFrom > lnTo) gives an all-zero *pcarOut and false.
bool FCarIntersectLines(const Car* pcar, Doc* pdoc, int32_t lnFrom, int32_t lnTo, Car* pcarOut);

// ---- Selections ----
// Sets the range of a selection (ends given end first are swapped), clears its column-block flag
// and sets fExtended when the two positions differ.
void SelSetPos(Sel* psel, int32_t lnFirst, int32_t ichFirst, int32_t lnLast, int32_t ichLim);
