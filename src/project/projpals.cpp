// projpals.cpp: the project panels' host. Until the panels exist no panel shows a project.
#include "project/projpals.h"

void NotifyProjectChanged(int32_t /*iproj*/) {}
void NotifyProjectClosed(int32_t /*iproj*/) {}
