// symtree.h: the symbol windows' trees built from documents' symbol lists.
#pragma once
#include <cstdint>

struct Doc;

// Marks every tree built from the document stale and frees its nodes. No symbol window
// exists yet, so no tree is built; the calls are counted for the callers' checks.
void InvalidateDocSymbolTrees(Doc* pdoc);
int32_t CSymbolTreeInvalidations();
