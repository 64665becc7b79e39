// projconf.h: a project's settings, their defaults, their settings file and the scan for the
// conditional-compilation variables a project's sources use. UI thread only.
//
// Settings file: the base path + ".corproj_settings.xml", root `ProjectSettings` whose AppVer and
// AppVerMinReader are both 4.00.0034; children in this order, booleans and texts as element
// values: GlobalConfiguration, GlobalWorkspace, LocalsInDb, IndexMembers, IndexFragments,
// UseMasterFileList, SourceDir (relative to the data folder), BackupDir, MasterFileList,
// IsImportProject, Imports (the list "ImportedLibs", items with LibraryFile and LibraryProject),
// ParseConditions. Reading trusts no text: a text over 255 bytes is taken as absent, a boolean
// that is not a number keeps its value.
#pragma once
#include <cstdint>
#include "toolbox/xmldoc.h"

struct ProjRec;
struct Stl;

constexpr VersionWord verProjSettings = 0x04000022;   // 4.00.0034

struct ProjSettings {
    int32_t GlobalConfiguration;   // the global configuration rather than the project's own
    int32_t GlobalWorkspace;       // the global workspace rather than the project's ".corwork"
    int32_t fReserved;             // always 1
    int32_t fSearchIndex;          // always 1: the project's search index exists only while set
    int32_t LocalsInDb;            // local symbols go into the symbol records
    int32_t IndexMembers;          // members enter the ".corp_xa" index
    int32_t IndexFragments;        // name fragments enter the ".corp_xa" index
    int32_t IsImportProject;       // the project holds imported library symbols
    int32_t UseMasterFileList;     // the file list follows a master file list
    char    SourceDir[256];        // source root: full path while open, relative to the data folder on disk
    char    BackupDir[256];        // may hold path variables
    char    MasterFileList[256];   // may hold path variables
    Stl*    stlImportedLibs;       // pairs {library file, import project}; owned
    int32_t lastWord;              // zero
};

// The defaults (the configuration's new-project defaults); the imported-libraries list emptied
// and made again: false when that fails.
bool ResetProjSettings(ProjSettings* pps);
void FreeProjSettings(ProjSettings* pps);   // the list; the object stays
void SetProjSettingsFromOldFlags(ProjSettings* pps, uint32_t grfOld);
void WriteProjSettingsXml(const ProjSettings* pps, XmlNode* pnode);
bool ReadProjSettingsXml(ProjSettings* pps, const XmlNode* pnode);   // false: the list is unreadable
void GetProjSettingsPath(const ProjRec* pproj, char* szOut);
// The file read and checked as a project settings document; null (with the check's message)
// when it is missing, damaged, of another kind or needs a newer reader.
XmlNode* PxmlReadProjSettings(const char* szPath);
XmlNode* PxmlReadProjSettings(const ProjRec* pproj);
XmlNode* PxmlBuildProjSettings(ProjRec* pproj);
// Writes the settings file. A file refused when it was read is left alone (true).
bool FSaveProjSettings(ProjRec* pproj);
// Reads the settings file into the project: false, with the defaults kept, when it is missing
// or refused (a refused file is then never written over; the log says why once).
bool FReloadProjSettings(int32_t iproj);
bool FInitProjSettings(int32_t iproj);   // defaults, the data folder as source root, empty conditions
// The sorted list (case-sensitive) of the names tested by "#if", "#ifdef", "#ifndef" and "#elif"
// lines of the project's C-family files, include guards left out. *pstl null when cancelled.
bool FScanConditionVariables(int32_t iproj, Stl** pstl);
// Each name of such a list looked up as a symbol where the current window's caret stands (a C
// reference without a window): a Macro gets the value "1"; a Constant whose declaration line
// begins with "#" gets the token after the directive word and the name ("(" passed over) when
// it begins with a digit, else "1". The value becomes the entry's second part (a stale one
// replaced); names not found keep none. False when cancelled or when an entry cannot grow.
bool FResolveConditionValues(Stl* stl);
// One line's contribution to that list (the scan's inner step); szNext is the first non-blank
// line after it (for the include-guard test), or null.
bool FScanConditionLine(const char* szLine, const char* szNext, Stl* stl);
