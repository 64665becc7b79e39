// appupdate.cpp: the update checker's start-up step.
#include "shell/appupdate.h"

bool AppUpdater::FInit(bool /*fReset*/) { return true; }
void AppUpdater::IdleCheck() {}
