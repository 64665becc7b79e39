// symtree.cpp: symbol-window trees. None is built until the symbol window exists.
#include "search/symtree.h"

namespace {
int32_t cInvalidations;
}

void InvalidateDocSymbolTrees(Doc* /*pdoc*/) { ++cInvalidations; }
int32_t CSymbolTreeInvalidations() { return cInvalidations; }

void ProjSymbolPanelDocChanged(Doc* /*pdoc*/) {}

void SymbolWindowsDocChanged(Doc* /*pdoc*/) {}
