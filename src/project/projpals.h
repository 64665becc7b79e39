// projpals.h: the project panels' host, as the project core tells it of project changes.
// No project panel exists yet, so there is nothing to refresh. UI thread only.
#pragma once
#include <cstdint>

void NotifyProjectChanged(int32_t iproj);   // panels showing the project rebuild their lists
void NotifyProjectClosed(int32_t iproj);    // panels showing the project let it go
// The project the panels show (-1 none), and the panel host shown or hidden with the project.
void SetProjectOfPanels(int32_t iproj);
void ShowProjectHost(bool fShow);
