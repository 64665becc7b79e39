// cmddoc.h: the file commands' operations that the idle pass runs: deferred closing, unloading
// idle documents, the save on deactivation and the check for files changed by other programs.
// The file commands come next; until then nothing is marked for deferred closing, nothing is
// unloaded, saved or reloaded here. UI thread only.
#pragma once
#include <cstdint>

// Closes every document marked for deferred closing, stopping at input when fInterrupt.
void CloseDeferredDocs(int32_t wIgnored, bool fInterrupt);
// Frees clean documents that no window shows and nobody used for msIdle; stops at input when
// fInterrupt.
void UnloadIdleDocs(uint32_t msIdle, bool fInterrupt);
// Save All (icmd 89) and Save All Quietly (256, also the save on deactivation): 0, or 2 when a save
// failed or was cancelled.
constexpr int cmdSaveAllQuietly = 256;
int SaveAllDocs(int icmd, bool fSinceLastAutoSave);
// Compares the open documents with their files and reloads; false when interrupted.
bool CheckDocsChangedOutside(bool fFromIdle, bool fSkipAsked);
