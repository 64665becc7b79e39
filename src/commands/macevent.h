// macevent.h: macro events queued for the event handlers.
#pragma once

struct Doc;

// Queues "DocumentChanged" with "sFile" = the document's path when handlers are enabled.
void FireDocumentChanged(Doc* pdoc);
// "DocumentSave" with "sFile" = the path being saved to, and "DocumentSaveComplete" after it.
void FireDocumentSave(Doc* pdoc, const char* szPath);
void FireDocumentSaveComplete(Doc* pdoc);
// "DocumentNew", "DocumentOpen" and "DocumentClose" with "sFile" = the document's path.
void FireDocumentNew(Doc* pdoc);
void FireDocumentOpen(Doc* pdoc);
void FireDocumentClose(Doc* pdoc);
// "DocumentSelectionChanged" with "sFile" = the document's path: the current window's selection moved.
void FireDocumentSelectionChanged(Doc* pdoc);
// "StatusbarUpdate" with "sMessage" = the text (kept in the argument slot of "sFile").
void FireStatusbarUpdate(const char* szMessage);
// "ProjectOpen" and "ProjectClose" with "sFile" = the project's base path.
void FireProjectOpen(const char* szBasePath);
void FireProjectClose(const char* szBasePath);
// The queued event i (0 oldest): its name and "sFile" (256-byte buffers); false past the end.
bool FMacroEventAt(int i, char* szName, char* szFile);
void ClearMacroEvents();
int  CMacroEventsQueued();
void SetMacroEventsEnabled(bool fOn);
bool FMacroEventsEnabled();
// The idle pass's step: runs the handlers of the queued events, stopping at input when asked.
// Handlers are found by the macro interpreter; until it looks them up the queue is left as it is.
void RunQueuedMacEvents(bool fStopAtInput);
