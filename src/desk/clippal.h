// clippal.h: the clip panel's change counter, raised when a clip changes.
#pragma once
#include <cstdint>

void ClipPanelNoteChange();
uint32_t ClipPanelChangeCount();

struct Doc;

// Loads a file as a clip: a ".CLI" file by its header ("[ClipInfo]", then "Name=", "Source=" and
// "Contents=" lines up to "[Data]", the clip's text after it) into a new clip document, any other
// file as a clip itself (Source "Clips folder", Contents "File"). Null when the file is already
// open, cannot be opened, or a document of the clip's name is open.
Doc* LoadClipFile(const char* szPath);
// Loads every file of the clips folder as a clip.
void ClipsReload();
