// compare.cpp: notices for the comparison and export layers.
#include "extras/compare.h"
#include "extras/diffwin.h"
#include "toolbox/erc.h"

namespace {
// Static storage starts this null, so no hook runs until SetCompareRequestForTest sets one.
PfnCompareRequest pfnCompareRequestTest;
}

void CompareForgetDoc(Doc* pdoc)
{
    if (DiffWin* pdw = DiffWin::Current())
        pdw->OnDocClosing(pdoc);
}

// Static call with no Current() test here, unlike CompareForgetDoc: OnDocSymbolsChanged itself has
// to cope when no comparison is open.
void CompareDocChanged(Doc* pdoc) { DiffWin::OnDocSymbolsChanged(pdoc); }

void ExportDocChanged(Doc* /*pdoc*/) {}

void ComparePanelsProjectChanged(int32_t /*iproj*/) {}
void ComparePanelsProjectClosing(int32_t /*iproj*/) {}

void ShowAndCompare(const char* szPath1, const char* szPath2)
{
    // The hook runs in addition to the log line, and a null path reaches both as "", since %s must
    // not get a null pointer.
    if (pfnCompareRequestTest)
        pfnCompareRequestTest("compare", szPath1 ? szPath1 : "", szPath2 ? szPath2 : "");
    LogMsg("Compare requested: %s and %s", szPath1 ? szPath1 : "", szPath2 ? szPath2 : "");
}

int CompareFilesDialog(const char* szPath)
{
    if (pfnCompareRequestTest)
        pfnCompareRequestTest("dialog", szPath ? szPath : "", "");
    LogMsg("Compare Files requested: %s", szPath ? szPath : "");
    return 2;
}

void SetCompareRequestForTest(PfnCompareRequest pfn) { pfnCompareRequestTest = pfn; }
