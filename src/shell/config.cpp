// config.cpp: the preference records.
#include "shell/config.h"

namespace {

FileOptions    fileOptions;
EditingOptions editingOptions;
int32_t        appRunState = appRunNormal;
ParsingOptions parsingOptions;
ProjectDefaults projectDefaults;
ProjectSyncOptions projectSyncOptions;
LookupPreferences lookupPreferences;

}  // namespace

FileOptions&    FileOpts() { return fileOptions; }
EditingOptions& EditOpts() { return editingOptions; }
ParsingOptions& ParseOpts() { return parsingOptions; }
ProjectDefaults& ProjDefaults() { return projectDefaults; }
ProjectSyncOptions& ProjSyncOpts() { return projectSyncOptions; }
LookupPreferences& LookupPrefs() { return lookupPreferences; }

void ResetPreferences()
{
    fileOptions = FileOptions();
    editingOptions = EditingOptions();
    parsingOptions = ParsingOptions();
    projectDefaults = ProjectDefaults();
    projectSyncOptions = ProjectSyncOptions();
    lookupPreferences = LookupPreferences();
}

int32_t AppRunState() { return appRunState; }
void SetAppRunState(int32_t state) { appRunState = state; }
