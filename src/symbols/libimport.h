// libimport.h: the imported-library lists and the import of library symbols. A list pairs each
// library (a .NET assembly, a Java jar or class, a folder of them, a source tree or another
// project) with its import project, in the user's order: one list for all projects (kept in the
// configuration) and one per project (in its settings). Lookups search the import projects after
// the current project. The import drives the reflection programs (reflector.exe,
// reflector64.exe, and java.exe found on the PATH running the class "reflector"), which write
// source files into the import project's folder. UI thread only.
//
// Stored form (configuration section and project settings): a child "Imports" holding the list
// "ImportedLibs", one "item" per pair with the attributes "LibraryFile" and "LibraryProject"; an
// item lacking either, or with one longer than 255 bytes, is skipped.
//
// Nothing outside the projects folder is created or deleted: an import project's name is one
// file-name component, and a pair whose project lies elsewhere keeps its files.
#pragma once
#include <cstdint>

struct Stl;
struct XmlNode;

// ---- The lists ----

// The list for all projects; null while there is none.
Stl* PGlobalImportedLibs();
// Takes the list (null: none), frees the one before, and empties the lookup caches.
void SetGlobalImportedLibs(Stl* stl);
// The import project and the library of pair i (256-byte buffers; "" outside the list).
void GetImportedLibProject(const Stl* stl, int i, char* szOut);
void GetImportedLibLibrary(const Stl* stl, int i, char* szOut);
// The pair of the library path (ignoring case); -1 when none.
int  IImportedLib(const Stl* stl, const char* szLibrary);
// Inserts a pair at the position (clamped; -1 appends) and rebuilds the list text. False when
// memory runs out.
bool FInsertImportPair(Stl* stl, int pos, const char* szLibrary, const char* szProject);
// The list's project paths, each in double quotes, joined by ";" (cbOut bytes, cut on a whole
// path). Every change of a list rebuilds it and empties the lookup caches.
void GetImportListText(const Stl* stl, char* szOut, int cbOut);
void RebuildImportListText(const Stl* stl);
const char* SzGlobalImportListText();
// The stored form under pparent; reading without "Imports" leaves *pstl as it was.
int  FWriteImportList(const Stl* stl, XmlNode* pparent);
int  FReadImportList(Stl** pstl, const XmlNode* pparent);

// ---- Names and paths ----

// The import project's name for a library (the given name when not null): the library path
// without its extension, made relative to the well-known folders and a valid file name; a new
// GUID text when it is longer than 120 characters, is empty, holds "..", or names a device.
void ImportProjectName(const char* szLibrary, const char* szGiven, char* szOut);
// The projects folder + "_import_" + name + "\" + "_import_" + name (no extension). False when
// that does not fit or does not lie inside the projects folder.
bool ImportProjectPath(const char* szLibrary, const char* szGiven, char* szOut);
// The path lies inside the projects folder (after "." and ".." steps are resolved).
bool FPathInsideProjectsDir(const char* szPath);

// ---- Importing ----

extern const char ercReflectionError[];     // "Reflection error"
extern const char ercCannotLaunchReflector[];   // "Cannot launch reflector tool"
extern const char ercOperationCanceled[];   // "Operation Canceled"

// One library file into an open import project (its source folder receives the reflected
// sources, which are then added and synchronised). 1, or 0 with the pending error.
int  ReflectLibrary(const char* szLibrary, int32_t iproj);
// Every file of the mask in the folder tree; files failing with "Reflection error" are skipped.
int  ImportDirTree(const char* szFolder, int32_t iproj, const char* szMask);
// A library file or a folder of them (mask) into its import project, the pair then inserted at
// the position (an earlier pair of the library replaced). Importing again builds the new project
// aside and swaps it in only when it succeeded: a failure keeps the old project and pair.
// 1, or 0 (the pending error shown once).
int  ImportLibrary(Stl* stl, const char* szLibrary, const char* szMask, int pos);
int  ImportSourceTree(Stl* stl, const char* szFolder, const char* szName, int pos);
// The INCLUDE path's checked directories, each a source tree at position 0.
int  ImportIncludePath(Stl* stl);
// The INCLUDE text split into directories: at ";", characters below a blank dropped, blank
// parts skipped.
void SplitIncludePath(const char* szInclude, Stl* stlOut);
// Removes the pair; with szProject's name beginning "_import_" and inside the projects folder
// its files go too (asked with fAsk: Yes deletes, No keeps, Cancel gives 0). Refused (0) while
// the project is open.
int  RemoveImport(Stl* stl, const char* szLibrary, const char* szProject, bool fAsk);
// The Info text of pair i (1024 bytes).
void ImportInfoText(const Stl* stl, int i, char* szOut);
// Asks for and imports a library of the kind (0-7) at the position: 1 imported, 0 failed or
// nothing chosen.
int  ImportByKind(Stl* stl, int kind, int pos);
// The "Add External Symbols" chooser: the kind chosen, -1 for Cancel.
int  AddExternalSymbolsDialog();
// The list dialog: 0 after OK, 2 after Cancel (the list as it was).
int  ImportListDialog(Stl* stl, const char* szTitle);
// Commands 737 (the list for all projects) and 780 (the current project's list).
int  ImportExternalSymbolsCmd(int icmd);

// ---- Test seams ----
// Stands for the file, folder and text questions of ImportByKind and ImportIncludePath (kind 0-6
// a path, 7 the INCLUDE text in szPath, 1024 bytes): true when answered. szPath comes holding
// the folder the dialog would start in, when there is one. Null: the dialogs.
typedef bool (*PfnImportAsk)(int kind, const char* szTitle, char* szPath);
void SetImportAskForTest(PfnImportAsk pfn);
// The folder the reflectors are run from (null: the program's folder).
void SetReflectorDirForTest(const char* szDir);
