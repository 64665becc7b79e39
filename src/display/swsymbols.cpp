// swsymbols.cpp: symbol-list change notes to the source windows.
#include "display/swsymbols.h"

namespace {
int32_t cNotes;
}

void SwsNoteSymbolListChanged(Doc* /*pdoc*/, Tgl* /*ptgl*/, int /*flag*/) { ++cNotes; }
int32_t CSymbolListNotes() { return cNotes; }
