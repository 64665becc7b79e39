// cmdfile.h: the file commands as the document layer calls them.
#pragma once
#include <cstdint>

struct Doc;

// Opens a file as a document in the current project (the open document of that path when there
// is one); null when it cannot be opened, after saying so.
Doc* PdocOpenInteractiveInProject(const char* szPath, int32_t reserved1, int32_t reserved2, int32_t codePage);

// The record of a custom command started for a document (the command layer's): bit 2 of grf says
// the command has stopped.
struct CustomCmdRun {
    uint32_t grf;
    Doc*     pdocOutput;
};
constexpr uint32_t fCmdRunStopped = 0x4;
inline bool FCustomCmdRunning(const CustomCmdRun* prun) { return prun && !(prun->grf & fCmdRunStopped); }
// Closes the document without asking to save. No window shows documents yet, so closing frees it.
bool FCloseDocNoAsk(Doc* pdoc);
