// dlex.h: a document's lexer-state cache, as the document layer calls it.
#pragma once
#include <cstdint>

struct Dlex;

void FreeDlex(Dlex* pdlex);   // accepts null
void DlexOnDocEdit(Dlex* pdlex, int kind, int32_t lnFirst, int32_t lnLast);   // nothing for null
