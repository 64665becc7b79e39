// dclwriter.h: the declaration file (".cdcl") of a source file: one declaration plus ";" per
// function and the preprocessor conditional lines around them, in the order of their first
// lines, written beside the source file. UI thread only.
#pragma once
#include <vector>
#include <string>

struct Doc;

// The lines the declaration file of the document holds (empty when its symbols cannot be had).
// False when the symbol list cannot be brought up to date.
bool FDclLines(Doc* pdoc, std::vector<std::string>* plines);
// The declaration file's path: the document's with its extension replaced by ".cdcl" (appended
// when it has none); "" when that does not fit in 255 characters.
void DclPathOf(Doc* pdoc, char* szOut);
// Writes the declaration file of the document: 0 written or nothing to write (no file is made),
// 1 when it cannot be written (said: an open declaration file with unsaved changes is left
// alone, a failed save shows its error).
int DclWriteFile(Doc* pdoc);
