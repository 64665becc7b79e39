// print.cpp: the page layout, while printing does not exist.
#include "extras/print.h"
#include "doc/doc.h"
#include "toolbox/erc.h"

namespace {
int32_t (*pfnPageOfLineTest)(Doc* pdoc, int32_t ln);
}

int32_t PageOfLine(Doc* pdoc, int32_t ln, bool /*fPaginate*/)
{
    return pfnPageOfLineTest ? pfnPageOfLineTest(pdoc, ln) : -1;
}

void SetPageTableForTest(int32_t (*pfn)(Doc* pdoc, int32_t ln)) { pfnPageOfLineTest = pfn; }

bool FPrintDoc(Doc* pdoc, bool /*fDialog*/)
{
    char szPath[256];
    GetDocPath(pdoc, szPath);
    LogWarning("Printing is not available: %s", szPath);
    return false;
}
