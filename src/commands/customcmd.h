// customcmd.h: the record of a custom command started for a document, as the document layer and
// closing all files see it. A document's command runs while its handle exists and the stopped
// bit is clear.
#pragma once
#include <cstdint>

struct Doc;

constexpr uint32_t fCmdRunStopped = 0x4;

struct CustomCmdRun {
    uint32_t flags;    // fCmdRunXxx
    Doc*     pdocOut;  // the document showing its output
};

bool FCustomCmdRunning(const Doc* pdoc);   // the document's captured command still runs
bool FCapturedCmdsRunning();               // any open document's does

// The custom command of that name (case ignored): true and its exact name (256 bytes). The
// definitions are looked up by the finder their list installs; none is defined without one.
typedef bool (*PfnFindCustomCmd)(const char* szName, char* szFound);
void SetCustomCmdFinder(PfnFindCustomCmd pfn);
bool FFindCustomCmd(const char* szName, char* szFound);
