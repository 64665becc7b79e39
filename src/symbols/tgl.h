// tgl.h: a document's symbol list, as the document layer calls it.
#pragma once
#include <cstdint>

struct Tgl;

void FreeTgl(Tgl* ptgl);     // accepts null
// A document's edit notification; nothing for a null list.
void TglOnDocEdit(Tgl* ptgl, int kind, int32_t lnFirst, int32_t lnLast);
// Shifts entries at or after ln by delta; nothing for a null list.
void TglShiftLines(Tgl* ptgl, int32_t ln, int32_t delta, int depth);
