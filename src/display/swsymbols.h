// swsymbols.h: source windows learning that a document's symbol list changed.
#pragma once
#include <cstdint>

struct Doc;
struct Tgl;

// Marks the source windows showing the document for repaint after its list gained a list of
// local symbols. No source window shows documents yet: the notes are counted.
void SwsNoteSymbolListChanged(Doc* pdoc, Tgl* ptgl, int flag);
int32_t CSymbolListNotes();
struct Sw;
// The window drops its cached symbol references, and redraws what depends on the symbols.
void ClearSwSymbolCache(Sw* psw);
void SwRedrawSymbols(Doc* pdoc);   // every window showing the document
