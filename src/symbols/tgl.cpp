// tgl.cpp: symbol lists. Documents have none until the parsers make them; the document layer's
// calls are already in place, and a null list takes no notification.
#include "symbols/tgl.h"

void FreeTgl(Tgl* /*ptgl*/) {}
void TglOnDocEdit(Tgl* /*ptgl*/, int /*kind*/, int32_t /*lnFirst*/, int32_t /*lnLast*/) {}
void TglShiftLines(Tgl* /*ptgl*/, int32_t /*ln*/, int32_t /*delta*/, int /*depth*/) {}
