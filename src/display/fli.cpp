// fli.cpp: the current formatted-line record and its small queries.
#include "display/fli.h"

namespace {
Fli g_fli;
}

Fli* PfliCur() { return &g_fli; }

int IchSourceOfRun(const Fli* pfli, int irun)
{
    int ich = 0;
    for (int i = 0; i < irun && i < pfli->crun; i++)
        ich += pfli->rgrun[i].cchSource;
    return ich;
}

int IchDisplayOfRun(const Fli* pfli, int irun)
{
    int ich = 0;
    for (int i = 0; i < irun && i < pfli->crun; i++)
        ich += pfli->rgrun[i].cchDisplay;
    return ich;
}
