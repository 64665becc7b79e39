// compare.h: per-document comparison state, as the document layer calls it.
#pragma once
#include <cstdint>

struct CompareState;

void CompareStateFree(CompareState* pcs);   // accepts null
void CompareStateOnDocEdit(CompareState* pcs, int kind, int32_t lnFirst, int32_t lnLast);   // nothing for null
