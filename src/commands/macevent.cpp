// macevent.cpp: the queue of macro events (at most 100), drained by the event handlers.
#include "commands/macevent.h"
#include "doc/doc.h"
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

void QueueEvent(const char* szName, Doc* pdoc)
{
    if (!fEventsEnabled || events.size() >= cEventsMax)
        return;
    char szPath[256];
    GetDocPath(pdoc, szPath);
    events.push_back({szName, szPath});
}

}  // namespace

void FireDocumentChanged(Doc* pdoc) { QueueEvent("DocumentChanged", pdoc); }
int  CMacroEventsQueued() { return static_cast<int>(events.size()); }
void SetMacroEventsEnabled(bool fOn) { fEventsEnabled = fOn; }
