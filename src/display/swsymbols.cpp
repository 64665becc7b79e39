// swsymbols.cpp: symbol-list change notes to the source windows.
#include "display/swsymbols.h"
#include "display/swmdi.h"
#include "doc/doc.h"

namespace {
int32_t cNotes;
}

void SwsNoteSymbolListChanged(Doc* /*pdoc*/, Tgl* /*ptgl*/, int /*flag*/) { ++cNotes; }
int32_t CSymbolListNotes() { return cNotes; }

void ClearSwSymbolCache(Sw* psw)
{
    if (psw)
        SwInvalidate(psw);
}

void SwRedrawSymbols(Doc* pdoc)
{
    if (pdoc)
        SwInvalidateDocLines(pdoc, 0, pdoc->cln);
}
