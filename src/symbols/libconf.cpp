// libconf.cpp: the configuration section of the imported libraries.
#include "symbols/libconf.h"
#include "symbols/libimport.h"
#include "toolbox/stl.h"

// Carries the import list for all projects between the configuration XML and memory, where reading
// hands a new list to SetGlobalImportedLibs and resetting hands it null.
int FWriteImportLibSection(ImportLibSection s, XmlNode* psection)
{
    if (s != ImportLibSection::ImportLibs)
        return 1;
    return FWriteImportList(PGlobalImportedLibs(), psection);
}

void ReadImportLibSection(ImportLibSection s, const XmlNode* psection)
{
    if (s != ImportLibSection::ImportLibs)
        return;
    Stl* stl = nullptr;
    // Without an "Imports" element stl stays null and the current list is kept.
    if (FReadImportList(&stl, psection) && stl)
        SetGlobalImportedLibs(stl);
}

void ResetImportLibSections() { SetGlobalImportedLibs(nullptr); }
