// dlex.cpp: lexer-state caches. Documents have none until the line formatter makes them.
#include "lang/dlex.h"

void FreeDlex(Dlex* /*pdlex*/) {}
void DlexOnDocEdit(Dlex* /*pdlex*/, int /*kind*/, int32_t /*lnFirst*/, int32_t /*lnLast*/) {}
