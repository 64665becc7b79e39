// print.cpp: the page layout, while printing does not exist.
#include "extras/print.h"
#include "commands/cmddoc.h"
#include "doc/doc.h"
#include "toolbox/erc.h"

namespace {
// Answers page and print requests through two replaceable function pointers; while they are null,
// lines have no page and printing logs a warning and fails.
int32_t (*pfnPageOfLineTest)(Doc* pdoc, int32_t ln);
bool (*pfnPrintDocTest)(Doc* pdoc, bool fDialog);
}

int32_t PageOfLine(Doc* pdoc, int32_t ln, bool /*fPaginate*/)
{
    return pfnPageOfLineTest ? pfnPageOfLineTest(pdoc, ln) : -1;
}

void SetPageTableForTest(int32_t (*pfn)(Doc* pdoc, int32_t ln)) { pfnPageOfLineTest = pfn; }

void SetPrintDocForTest(bool (*pfn)(Doc* pdoc, bool fDialog)) { pfnPrintDocTest = pfn; }

bool FPrintDoc(Doc* pdoc, bool fDialog)
{
    if (pfnPrintDocTest)
        return pfnPrintDocTest(pdoc, fDialog);
    char szPath[256];
    GetDocPath(pdoc, szPath);
    LogWarning("Printing is not available: %s", szPath);
    return false;
}

bool PrintFile(const char* szPath, bool fDialog)
{
    Doc* pdoc = PdocFromPath(szPath);
    bool fWasOpen = pdoc != nullptr;
    if (!pdoc)
        pdoc = PdocOpenInteractiveInProject(szPath, 0, 0, -1);
    if (!pdoc)
        return false;
    bool fOk = FPrintDoc(pdoc, fDialog);
    // The path is looked up again because the document may have been closed during printing: pdoc
    // is closed only if it is still the open one, and never when it was open before.
    if (!fWasOpen && PdocFromPath(szPath) == pdoc)
        FCloseDocNoAsk(pdoc);
    return fOk;
}
