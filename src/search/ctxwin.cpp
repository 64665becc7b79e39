// ctxwin.cpp: the Context Window's side of project changes and of idle time. The window does not
// exist yet, so it holds nothing of any project and is never shown.
#include "search/search.h"

void ContextWindowProjectChanged(int32_t /*iproj*/) {}
void RelationWindowsProjectChanged(int32_t /*iproj*/) {}
bool FContextWindowVisible() { return false; }
void ContextWindowIdleUpdate(bool /*fStopAtInput*/) {}
