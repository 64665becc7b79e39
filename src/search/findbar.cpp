// findbar.cpp: the find bar's and the project search bar's idle side, and the search statistics.
// Neither bar exists yet, so their steps have nothing to do (the statistics are searcher's).
#include "search/search.h"

void FindBarIdleStep() {}
void SearchProjIdleStep() {}
bool FFocusInSearchBars() { return false; }

