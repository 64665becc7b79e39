// macevent.h: macro events queued for the event handlers.
#pragma once

struct Doc;

// Queues "DocumentChanged" with "sFile" = the document's path when handlers are enabled.
void FireDocumentChanged(Doc* pdoc);
int  CMacroEventsQueued();
void SetMacroEventsEnabled(bool fOn);
