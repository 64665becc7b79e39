// compare.h: per-document comparison state, as the document layer calls it.
#pragma once
#include <cstdint>

struct CompareState;

void CompareStateFree(CompareState* pcs);   // accepts null
void CompareStateOnDocEdit(CompareState* pcs, int kind, int32_t lnFirst, int32_t lnLast);   // nothing for null
struct Doc;
// The document's symbols changed: its compare state is reset. Nothing while no comparison holds it.
void CompareDocChanged(Doc* pdoc);
// An export in progress learns that one of its documents changed; none runs yet.
void ExportDocChanged(Doc* pdoc);
// The compare panels learn that a project changed or closes; no compare panel exists yet.
void ComparePanelsProjectChanged(int32_t iproj);
void ComparePanelsProjectClosing(int32_t iproj);
// Compares two files side by side in the compare windows. They do not exist: the request is
// logged and nothing opens.
void ShowAndCompare(const char* szPath1, const char* szPath2);
