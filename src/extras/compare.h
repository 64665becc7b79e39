// compare.h: what the document, parse and project layers tell the comparison and export layers.
#pragma once
#include <cstdint>

struct Doc;
// A document is being freed: a comparison that holds it lets it go.
void CompareForgetDoc(Doc* pdoc);
// The document's symbols changed: a comparison whose left copy it is rebuilds its rows.
void CompareDocChanged(Doc* pdoc);
// An export in progress learns that one of its documents changed; none runs yet.
void ExportDocChanged(Doc* pdoc);
// The compare panels learn that a project changed or closes; no compare panel exists yet.
void ComparePanelsProjectChanged(int32_t iproj);
void ComparePanelsProjectClosing(int32_t iproj);
// Compares two files side by side in the compare windows. They do not exist: the request is
// logged and nothing opens.
void ShowAndCompare(const char* szPath1, const char* szPath2);
