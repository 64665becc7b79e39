// projpals.cpp: the project panels' host. Until the panels exist no panel shows a project.
#include "project/projpals.h"

void NotifyProjectChanged(int32_t /*iproj*/) {}
void NotifyProjectClosed(int32_t /*iproj*/) {}

namespace {
int32_t iprojOfPanels = -1;
}

void SetProjectOfPanels(int32_t iproj) { iprojOfPanels = iproj; }
void ShowProjectHost(bool /*fShow*/) {}
