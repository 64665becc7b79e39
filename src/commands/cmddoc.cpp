// cmddoc.cpp: the file commands' idle operations, ahead of the file commands themselves.
#include "commands/cmddoc.h"

// Nothing can mark a document for deferred closing yet, so there is nothing to close.
void CloseDeferredDocs(int32_t /*wIgnored*/, bool /*fInterrupt*/) {}

// Documents are freed only by their close, which the file commands bring.
void UnloadIdleDocs(uint32_t /*msIdle*/, bool /*fInterrupt*/) {}

// No save procedure exists yet: nothing is written, and nothing failed.
int SaveAllDocs(int /*icmd*/, bool /*fSinceLastAutoSave*/) { return 0; }

// The reload commands bring the comparison; until then no document is reloaded.
bool CheckDocsChangedOutside(bool /*fFromIdle*/, bool /*fSkipAsked*/) { return true; }
