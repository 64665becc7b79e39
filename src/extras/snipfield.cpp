// snipfield.cpp: finding snippet variable fields in a line.
#include "extras/snipfield.h"
#include "extras/doctemplate.h"

bool SnippetFieldAt(Doc* pdoc, int32_t ln, int ich, Car* pcar) { return FFindNextPlaceholder(pdoc, ln, ich, pcar); }
