// projpals.cpp: the project panels' host. Until the panels exist no panel shows a project.
#include "project/projpals.h"
#include "project/projfilebrowser.h"

void NotifyProjectChanged(int32_t iproj) { ProjFileBrowserProjectChanged(iproj); }
void NotifyProjectClosed(int32_t iproj) { ProjFileBrowserProjectClosed(iproj); }

namespace {
int32_t iprojOfPanels = -1;
}

void SetProjectOfPanels(int32_t iproj)
{
    iprojOfPanels = iproj;
    ProjFileBrowserSetProject(iproj);
}
void ShowProjectHost(bool /*fShow*/) {}
