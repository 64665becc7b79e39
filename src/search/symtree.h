// symtree.h: the symbol windows' trees built from documents' symbol lists.
#pragma once
#include <cstdint>

struct Doc;

// Marks every tree built from the document stale and frees its nodes. No symbol window
// exists yet, so no tree is built; the calls are counted for the callers' checks.
void InvalidateDocSymbolTrees(Doc* pdoc);
int32_t CSymbolTreeInvalidations();
// The project symbol panel and the symbol windows learn that a document's symbols changed; no
// panel or symbol window exists yet.
void ProjSymbolPanelDocChanged(Doc* pdoc);
void SymbolWindowsDocChanged(Doc* pdoc);
