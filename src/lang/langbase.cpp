// langbase.cpp: language objects. Documents carry none until the language table binds them.
#include "lang/langbase.h"

void LangOnDocEdit(Lang* /*plang*/, int /*kind*/, Doc* /*pdoc*/, int32_t /*lnFirst*/, int32_t /*lnLast*/) {}
void LangOnDocClose(Lang* /*plang*/, Doc* /*pdoc*/) {}
