// findbar.cpp: the find bar's and the project search bar's idle side, and the search statistics.
// Neither bar exists yet and no statistics are kept, so their steps have nothing to do.
#include "search/search.h"
#include <cstdio>

void FindBarIdleStep() {}
void SearchProjIdleStep() {}
bool FFocusInSearchBars() { return false; }

void SearchStatsText(char* szOut, int cch)
{
    if (cch > 0)
        snprintf(szOut, cch, "%d%% skips;  %d%% false finds; %d searched; %d found", 0, 0, 0, 0);
}
