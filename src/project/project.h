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
// The name of an open project into szBuf (256 bytes); "" for -1 or a project that is not open.
void GetProjName(int32_t iproj, char* szBuf);
// Opens the named project and makes it current; 0 when opened. The table holds no project, so
// no name can be opened: -1.
int FOpenProjectAsCurrent(const char* szName, uint32_t flags);
