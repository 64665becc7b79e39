// libimport.h: the imported-library lists: pairs {library path, import project path} in the
// user's order, one for all projects (kept in the configuration) and one per project (in its
// settings); lookups search the import projects after the current project. UI thread only.
#pragma once

struct Stl;

// The list for all projects; null while there is none.
Stl* PGlobalImportedLibs();
// Takes the list (null: none), frees the one before, and empties the lookup caches.
void SetGlobalImportedLibs(Stl* stl);
// The import project of pair i (256-byte buffer; "" outside the list).
void GetImportedLibProject(const Stl* stl, int i, char* szOut);

// Commands 737 (the list for all projects) and 780 (the current project's list).
int ImportExternalSymbolsCmd(int icmd);
