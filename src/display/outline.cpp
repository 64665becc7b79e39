// outline.cpp: the collapsed-outline queries of the formatter.
#include "display/outline.h"

namespace {
PfnOutlineHidden g_pfnHidden = nullptr;
}

void SetOutlineHiddenHook(PfnOutlineHidden pfn) { g_pfnHidden = pfn; }

int OutlineHiddenAt(const OutlineState* poutline, int32_t ln)
{
    if (g_pfnHidden)
        return g_pfnHidden(poutline, ln);
    // No window collapses blocks yet.
    (void)poutline;
    (void)ln;
    return 0;
}
