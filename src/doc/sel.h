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
constexpr uint32_t fSelIndentedLine = 0x2;    // the caret stands on a line still to be made,
                                              // with its indentation, when text arrives
constexpr uint32_t fSelLineHighlight = 0x4;   // source windows paint its lines highlighted whole

// The range comes first, as a Car, so a selection goes to the range operations as it is.
struct Sel : Car {
    Doc*     doc;      // the document
    uint32_t flags;    // fSelXxx
    Sw*      sw;       // column block only: the window xLeft and xRight refer to
    int32_t  xLeft;    // column block only: left edge, a pixel x in that window
    int32_t  xRight;   // column block only: right edge
};

// ---- Constructors: a new selection (the caller frees it with FreePv), null when out of memory ----
Sel* PselNew(Doc* pdoc, int32_t lnFirst, int32_t ichFirst, int32_t lnLast, int32_t ichLim);
Sel* PselCaret(Doc* pdoc, int32_t ln, int32_t ich);
// (0, 0) to the end of the last line, its line end included when the document ends with one;
// a document without lines gives the empty range at (0, 0).
Sel* PselWholeDoc(Doc* pdoc);
Sel* PselFromCar(Doc* pdoc, const Car* pcar);
Sel* PselEmptyOf(Doc* pdoc);
Sel* PselDup(const Sel* psel);
// The part inside lines lnFrom..lnTo, or null when there is none; a column block stays one.
Sel* PselClipToLines(const Sel* psel, int32_t lnFrom, int32_t lnTo);

// ---- Setters ----
void SelCopy(const Sel* pselFrom, Sel* pselTo);
void SelGetCar(const Sel* psel, Car* pcar);
int32_t SelSetRange(Sel* psel, const Car* pcarOther);   // fExtended
void SelSetColumn(Sel* psel, int32_t lnFirst, int32_t xLeft, int32_t lnLast, int32_t xRight, Sw* psw);
// A stream range from pos over cch characters of stored line lengths; the last line. fExtended
// is left to the caller.
int32_t SelSetByLength(Sel* psel, Doc* pdoc, LnIch pos, int64_t cch);
void SelMoveTo(Sel* psel, int32_t ln, int32_t ich, bool fWholeLines);
int32_t SelAdjustLines(Sel* psel, int32_t ln, int32_t delta);   // CarAdjustLines' result
int32_t SelClampToDoc(Sel* psel);                               // fExtended
void SelScaleColumns(Sel* psel, Sw* pswFrom, int num, Sw* pswTo, int den);
void SelShiftColumns(Sel* psel, int32_t dx);
Sw*  SelWindow(const Sel* psel);   // a column block's window, else the topmost showing the document

// ---- Predicates ----
inline bool FSelEmpty(const Sel* psel) { return FCarEmpty(psel); }
bool FSelContainsPos(const Sel* psel, int32_t ln, int32_t ich);   // the end is exclusive
bool FPosInRange(int32_t ln, int32_t ich, int32_t ln1, int32_t ich1, int32_t ln2, int32_t ich2);
bool FSelIsLineBlock(const Sel* psel);
bool FSelSpansLines(const Sel* psel);
bool FSelInOneLine(const Sel* psel);
bool FSelReachesLineEnd(const Sel* psel);
bool FSelWholeLinesToEnd(const Sel* psel);
bool FSelEqual(const Sel* psel, const Sel* pselOther);
bool FSelIsOneToken(const Sel* psel);
bool FSelInOneToken(const Sel* psel);
