// compare.cpp: comparison state. Documents carry none until a comparison runs.
#include "extras/compare.h"
#include "toolbox/erc.h"

void CompareStateFree(CompareState* /*pcs*/) {}
void CompareStateOnDocEdit(CompareState* /*pcs*/, int /*kind*/, int32_t /*lnFirst*/, int32_t /*lnLast*/) {}

void CompareDocChanged(Doc* /*pdoc*/) {}

void ExportDocChanged(Doc* /*pdoc*/) {}

void ComparePanelsProjectChanged(int32_t /*iproj*/) {}
void ComparePanelsProjectClosing(int32_t /*iproj*/) {}

void ShowAndCompare(const char* szPath1, const char* szPath2)
{
    LogMsg("Compare requested: %s and %s", szPath1 ? szPath1 : "", szPath2 ? szPath2 : "");
}
