// ctxwin.cpp: the Context Window's side of project changes. The window does not exist yet, so
// it holds nothing of any project.
#include "search/search.h"

void ContextWindowProjectChanged(int32_t /*iproj*/) {}
