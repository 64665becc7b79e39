// macevent.cpp: the queue of macro events (at most 100), drained by the event handlers.
#include "commands/macevent.h"
#include "commands/cmdhandlers.h"
#include "doc/doc.h"
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct MacroEvent {
    std::string name;    // the event, e.g. "DocumentChanged"
    std::string sFile;   // its "sFile" argument
};

bool fEventsEnabled;
std::vector<MacroEvent> events;
constexpr size_t cEventsMax = 100;

void QueueEventPath(const char* szName, const char* szPath)
{
    if (!fEventsEnabled || events.size() >= cEventsMax)
        return;
    events.push_back({szName, szPath});
}

void QueueEvent(const char* szName, Doc* pdoc)
{
    char szPath[256];
    GetDocPath(pdoc, szPath);
    QueueEventPath(szName, szPath);
}

}  // namespace

void FireDocumentChanged(Doc* pdoc) { QueueEvent("DocumentChanged", pdoc); }
void FireProjectOpen(const char* szBasePath) { QueueEventPath("ProjectOpen", szBasePath); }
void FireProjectClose(const char* szBasePath) { QueueEventPath("ProjectClose", szBasePath); }
int  CMacroEventsQueued() { return static_cast<int>(events.size()); }
void SetMacroEventsEnabled(bool fOn) { fEventsEnabled = fOn; }
bool FMacroEventsEnabled() { return fEventsEnabled; }
void FireDocumentSave(Doc* /*pdoc*/, const char* szPath) { QueueEventPath("DocumentSave", szPath); }
void FireDocumentSaveComplete(Doc* pdoc) { QueueEvent("DocumentSaveComplete", pdoc); }
void FireDocumentNew(Doc* pdoc) { QueueEvent("DocumentNew", pdoc); }
void FireDocumentOpen(Doc* pdoc) { QueueEvent("DocumentOpen", pdoc); }
void FireDocumentClose(Doc* pdoc) { QueueEvent("DocumentClose", pdoc); }
// A drag or a held key moves the selection many times between two drains; one queued notice per
// document tells a handler all it can read (the selection as it is now), and a storm of them must
// not fill the queue and crowd out the saves and closes behind it.
void FireDocumentSelectionChanged(Doc* pdoc)
{
    char szPath[256];
    GetDocPath(pdoc, szPath);
    for (const MacroEvent& ev : events)
        if (ev.name == "DocumentSelectionChanged" && ev.sFile == szPath)
            return;
    QueueEventPath("DocumentSelectionChanged", szPath);
}
void FireStatusbarUpdate(const char* szMessage) { QueueEventPath("StatusbarUpdate", szMessage ? szMessage : ""); }

bool FMacroEventAt(int i, char* szName, char* szFile)
{
    if (i < 0 || static_cast<size_t>(i) >= events.size())
        return false;
    snprintf(szName, 256, "%s", events[i].name.c_str());
    snprintf(szFile, 256, "%s", events[i].sFile.c_str());
    return true;
}

void ClearMacroEvents() { events.clear(); }
void RunQueuedMacEvents(bool /*fStopAtInput*/) {}

int EventHandlersCmd(int icmd) { return CmdNotAvailable(icmd); }
