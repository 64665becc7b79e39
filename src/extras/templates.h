// templates.h: code snippets, as the document layer calls them.
#pragma once
#include <cstdint>

struct SnippetBinding;

void SnippetBindingFree(SnippetBinding* pbinding);   // frees its strings
struct Doc;
// The snippet bound to the document takes a copy of its text; true. Without a snippet layer a
// document has no snippet to save into, so false with the error pending.
bool FSnippetTakeDoc(Doc* pdoc);
void SnippetPanelChanged();          // the snippet panel's change counter + 1
// The snippets in force again: the global ones and the project's (-1: none).
void ReloadSnippets(int32_t iproj);
uint32_t SnippetPanelChangeCount();
