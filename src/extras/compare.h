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
// The Compare Files dialog with szPath as its first file: 0 compared, 2 closed. The dialog does
// not exist yet: the request is logged, 2.
int CompareFilesDialog(const char* szPath);
// Test seam: sees each request, ShowAndCompare's as ("compare", name, name) and
// CompareFilesDialog's as ("dialog", path, "") (null: none).
typedef void (*PfnCompareRequest)(const char* szWhat, const char* sz1, const char* sz2);
void SetCompareRequestForTest(PfnCompareRequest pfn);
