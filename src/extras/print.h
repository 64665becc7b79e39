// print.h: the page layout that printing computes and the status bar shows. Printing comes
// later; until then no document has pages. UI thread only.
#pragma once
#include <cstdint>

struct Doc;

// The page index of a line, laid out first when fPaginate; -1 when the document has no layout.
int32_t PageOfLine(Doc* pdoc, int32_t ln, bool fPaginate);
// Test seam: a page table standing in for the printer's layout (null: none again).
void SetPageTableForTest(int32_t (*pfn)(Doc* pdoc, int32_t ln));

// Prints the document (with the Print dialog when fDialog): true when it was printed. No print
// manager exists: nothing is printed, the log says so, false.
bool FPrintDoc(Doc* pdoc, bool fDialog);
// Test seam: stands in for the print manager (null: none again).
void SetPrintDocForTest(bool (*pfn)(Doc* pdoc, bool fDialog));
// Prints a file: its document found, or opened in the current project, printed (with the Print
// dialog when fDialog) and closed again when it was not open before. False when it could not be
// opened or was not printed.
bool PrintFile(const char* szPath, bool fDialog);
