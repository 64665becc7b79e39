// config.h: the program-wide preference records that documents and editing read.
#pragma once
#include <cstdint>

// File options ("FileOptions" section), with their defaults.
struct FileOptions {
    int32_t ShareFiles = 1;
    int32_t ReloadFiles = 1;
    int32_t PromptReload = 1;
    int32_t UseEofChar = 0;
    int32_t MakeBackup = 1;
    int32_t CleanupBackup = 1;
    int32_t BackupAgingDays = 365;
    int32_t SaveAllPromptEach = 0;
    int32_t SaveAllNoPrompt = 0;
    int32_t SaveOnInactive = 0;
    int32_t SaveKeepsUndo = 1;
    int32_t SaveOverRO = 0;
    int32_t SavePromptOnModified = 1;
    int32_t TrimWhiteSpace = 0;
    int32_t EditReadOnly = 0;
    int32_t ConfirmDelete = 1;
    int32_t BlockBinaryFiles = 1;
    int32_t OpenBackupsAsReadOnly = 1;
    int32_t DefaultFileFormat = 1;     // line ends: 1 CR LF, 2 LF, 3 CR
    int32_t DefaultEncoding = 65001;   // a code page
};

// The editing state the document layer reads.
struct EditingOptions {
    int32_t fBrowserMode = 0;          // "Browser Mode": file-backed user documents are not edited
    int32_t undoLevels = 0;            // general preference; 0 = no limit
    int32_t BounceParens = 1;          // a typed closing bracket shows its match for a moment
    int32_t UseSmartTab = 1;
    int32_t TabIndentsLine = 0;
    int32_t TabReplacesSelection = 1;
    int32_t IndentPreprocStatments = 0;
    int32_t UseSmartPaste = 1;
    int32_t SelectLinesAfterPaste = 0;
    int32_t SelectAfterPaste = 1;      // 0 caret at the start, 1 at the end, 2 the text selected
    int32_t AutoCompleteInsertParams = 1;
    int32_t AutoCompleteTabCompletes = 1;
};

// The application's run state: 1 while it runs normally, 2 while all files are being closed,
// 5 after an exit request. Typing starts only in state 1.
constexpr int32_t appRunNormal = 1;
int32_t AppRunState();
void    SetAppRunState(int32_t state);

// The special language options ("ParsingOptions" section). The C-family parser and the C
// pre-scan read them at every use, so a change takes effect with the next parse.
struct ParsingOptions {
    int32_t fIgnoreNamespaces = 0;     // "Ignore namespace declarations"
    int32_t fComMacros = 0;            // "Parse standard COM macros"
    int32_t fIgnorePackages = 0;       // "Ignore package declarations"
    int32_t fMicrochipC = 0;           // "Support Microchip C extensions"
};

// New-project defaults ("ProjectDefaults" section).
struct ProjectDefaults {
    int32_t BrowseFunctionLocals = 0;
    int32_t BrowseMemberNames = 1;
    int32_t BrowseFragments = 1;
    int32_t UseMasterFileList = 0;
    char    SourceDir[256] = ".";
    char    BackupDir[256] = "%PROJECT_DATA_DIR%\\Backup";
    char    MasterFileList[256] = "%PROJECT_SOURCE_DIR%\\%PROJECT_NAME%_filelist.txt";
};

// Background synchronisation ("ProjectSync" section).
struct ProjectSyncOptions {
    int32_t NoWarnings = 1;
    int32_t RunInBackground = 1;       // added files are only recorded; the background pass parses them
    int32_t RunEveryMinutes = 60;
    int32_t AddNewFiles = 0;
    int32_t RemoveOldFiles = 0;
    int32_t SyncOnStartup = 1;
};

// Symbol lookup options ("LookupPreferences" section), with their defaults.
constexpr int cchSymbolPathMax = 2559;
struct LookupPreferences {
    int32_t SearchProjectPath = 1;        // search the projects of the symbol path at all
    int32_t SearchImportLibs = 1;         // search the projects of the imported libraries
    int32_t AlwaysSearchProjectPath = 0;  // even when results were found
    int32_t ParseBeforeLookup = 0;        // parse open documents and unparsed bodies first
    int32_t SearchOnlyProjectFiles = 0;   // with a current project, skip other projects' documents
    int32_t MatchAllLanguages = 0;        // no language-family filter
    // "ProjectSymbolPathPath": project names or paths separated by blanks, commas or semicolons,
    // quoted items may hold blanks.
    char ProjectSymbolPathPath[cchSymbolPathMax + 1] = {};
};

// The "LookupPreferences" element: the record's keys as its attributes, flags as "0"/"1". The
// write adds the element to pnodeParent (false when memory runs out). The read takes the
// element under pnodeParent, when there is one with attributes: a flag that is absent reads as
// 0, SearchImportLibs as 1; a symbol path that is absent or longer than its room stays as it was.
struct XmlNode;
bool FWriteLookupPrefsXml(const LookupPreferences& prefs, XmlNode* pnodeParent);
void ReadLookupPrefsXml(LookupPreferences* pprefs, const XmlNode* pnodeParent);

FileOptions&    FileOpts();
LookupPreferences& LookupPrefs();
EditingOptions& EditOpts();
ParsingOptions& ParseOpts();
ProjectDefaults&    ProjDefaults();
ProjectSyncOptions& ProjSyncOpts();
void ResetPreferences();               // every record back to its defaults

// The configuration's modified flag: any change to a stored setting sets it; the idle pass, a
// project change and the shutdown save it.
void SetConfigDirty();
bool FConfigDirty();
// Writes the configuration when it is modified; the flag is cleared only when the write worked.
bool FSaveConfigIfDirty();
// The writer of the configuration files (null: the configuration layer's). True when written.
void SetConfigWriterForTest(bool (*pfn)());
