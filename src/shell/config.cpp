// config.cpp: the preference records.
#include "shell/config.h"

namespace {

FileOptions    fileOptions;
EditingOptions editingOptions;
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
