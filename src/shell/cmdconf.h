// cmdconf.h: the Project Settings dialog (the current project's settings, or the defaults of new
// projects while none is open) and its form for a project being created. UI thread only.
#pragma once

struct NewProjectOptions;

int  RunProjectSettings();                           // 0 stored, 2 cancelled
int  RunNewProjectSettings(NewProjectOptions* popt); // 0 stored in *popt, 2 cancelled
// The folder exists, or is made after asking; false (after the message) otherwise.
bool FEnsureFolder(const char* szDir);
