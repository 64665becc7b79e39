// compare.cpp: notices for the comparison and export layers.
#include "extras/compare.h"
#include "extras/diffwin.h"
#include "toolbox/erc.h"

void CompareForgetDoc(Doc* pdoc)
{
    if (DiffWin* pdw = DiffWin::Current())
        pdw->OnDocClosing(pdoc);
}

void CompareDocChanged(Doc* pdoc) { DiffWin::OnDocSymbolsChanged(pdoc); }

void ExportDocChanged(Doc* /*pdoc*/) {}

void ComparePanelsProjectChanged(int32_t /*iproj*/) {}
void ComparePanelsProjectClosing(int32_t /*iproj*/) {}

void ShowAndCompare(const char* szPath1, const char* szPath2)
{
    LogMsg("Compare requested: %s and %s", szPath1 ? szPath1 : "", szPath2 ? szPath2 : "");
}
