// project.h: the open projects, as the document layer asks about them.
#pragma once
#include <cstdint>

extern int32_t iprojCurrent;      // the current project, -1 none

// Releases one use of an open project; nothing for -1 or a project that is not open.
void ProjRelease(int32_t iproj);
// The record number of the file in the project's file list, -1 when absent or no project.
int32_t RnProjFile(int32_t iproj, const char* szPath);
bool FProjOpen(int32_t iproj);
struct Iproj;
Iproj* PprojOf(int32_t iproj);         // the open-project record, null for -1 or a closed project
bool FProjReadOnly(int32_t iproj);     // the open project is read-only
// The open project's condition set and its own definitions list; null for a project that is not open.
struct CondSet;
struct Stl;
CondSet* PcondsetOfProj(int32_t iproj);
Stl* StlProjDefines(int32_t iproj);
constexpr int cProjSlots = 50;   // the open-project table
// The project's data folder (for token-macro files); false and "" when it is not open.
bool FProjDataDir(int32_t iproj, char* szDir);
