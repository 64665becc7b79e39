// config.cpp: the preference records.
#include "shell/config.h"

namespace {

FileOptions    fileOptions;
EditingOptions editingOptions;

}  // namespace

FileOptions&    FileOpts() { return fileOptions; }
EditingOptions& EditOpts() { return editingOptions; }

void ResetPreferences()
{
    fileOptions = FileOptions();
    editingOptions = EditingOptions();
}
