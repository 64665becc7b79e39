// langbase.h: the language object operations that documents call.
#pragma once
#include <cstdint>

struct Lang;
struct Doc;

// Nothing for a null language.
void LangOnDocEdit(Lang* plang, int kind, Doc* pdoc, int32_t lnFirst, int32_t lnLast);
void LangOnDocClose(Lang* plang, Doc* pdoc);
