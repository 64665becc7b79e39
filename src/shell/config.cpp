// config.cpp: the preference records.
#include "shell/config.h"

namespace {

FileOptions    fileOptions;
EditingOptions editingOptions;
int32_t        appRunState = appRunNormal;
ParsingOptions parsingOptions;

}  // namespace

FileOptions&    FileOpts() { return fileOptions; }
EditingOptions& EditOpts() { return editingOptions; }
ParsingOptions& ParseOpts() { return parsingOptions; }

void ResetPreferences()
{
    fileOptions = FileOptions();
    editingOptions = EditingOptions();
    parsingOptions = ParsingOptions();
}

int32_t AppRunState() { return appRunState; }
void SetAppRunState(int32_t state) { appRunState = state; }
