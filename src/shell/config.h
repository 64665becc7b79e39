// config.h: the program-wide preference records that the configuration sections store, their
// defaults, their XML elements and the configuration's modified flag. UI thread only.
//
// Attribute rules of every record's element: flags and integers are decimal text ("0"/"1" for
// flags); when the element carries no attribute at all nothing changes; otherwise a flag or
// integer that is absent reads as 0 unless its record gives another absent value. Texts keep
// their value when absent or longer than their room.
#pragma once
#include <windows.h>
#include <cstdint>

struct XmlNode;

// File handling ("FilePreferences").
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
    int32_t SavePromptOnModified = 1;   // absent: 1
    int32_t TrimWhiteSpace = 0;
    int32_t EditReadOnly = 0;
    int32_t ConfirmDelete = 1;
    int32_t BlockBinaryFiles = 1;
    int32_t OpenBackupsAsReadOnly = 1;  // absent: 1
    int32_t DefaultFileFormat = 1;      // line ends: 1 CR LF, 2 LF, 3 CR
    int32_t DefaultEncoding = 65001;    // a code page; absent: 65001
    int32_t FileOpenAction = -1;        // the open action's command; -1 until the defaults pass names it
};

// Typing and editing ("EditingPreferences").
struct EditingOptions {
    int32_t fBrowserMode = 0;          // "Browser Mode": file-backed user documents are not edited (not stored here)
    int32_t undoLevels = 0;            // 0 = no limit (not stored here)
    int32_t UseLineInsertSelection = 0;
    int32_t DragAndDropEdit = 1;
    int32_t BounceParens = 1;          // a typed closing bracket shows its match for a moment
    int32_t KeepCursorInWindow = 1;
    int32_t UseBlockCursor = 0;
    int32_t UseSmartTab = 0;
    int32_t TabIndentsLine = 0;
    int32_t TabReplacesSelection = 1;
    int32_t IndentPreprocStatments = 0;
    int32_t UseSmartPaste = 1;
    int32_t SelectLinesAfterPaste = 1;
    int32_t SelectAfterPaste = 1;      // 0 "Start" caret at the start, 1 "End", 2 "PastedText" selected
    int32_t UseAutoComplete = 1;
    int32_t AutoCompleteDetailMode = 1;
    int32_t AutoCompleteInsertParams = 1;
    int32_t AutoCompleteInComments = 0;
    int32_t AutoCompleteCaseSens = 0;
    int32_t AutoCompleteTabCompletes = 0;
    int32_t AutoCompleteSpaceAfterFunction = 0;
    int32_t AutoCompleteSpaceBetweenParams = 1;
    int32_t ListboxFilterFragments = 1;
    int32_t ListBoxFilterMembers = 1;
};

// The application's run state: 1 while it runs normally, 2 while all files are being closed,
// 5 after an exit request. Typing starts only in state 1.
constexpr int32_t appRunNormal = 1;
int32_t AppRunState();
void    SetAppRunState(int32_t state);

// The special language options ("ParsingOptions" section, child "ParsingPreferences"). The
// C-family parser and the C pre-scan read them at every use, so a change takes effect with the
// next parse.
struct ParsingOptions {
    int32_t fComMacros = 1;            // "ParseCOMMacros"
    int32_t fIgnoreNamespaces = 0;     // "IgnoreNamespaces"
    int32_t fIgnorePackages = 1;       // "IgnoreJavaPackages"
    int32_t fMicrochipC = 0;           // "SupportMicrochipC"
    char    DefaultHTMLScriptLanguage[256] = "";   // a language name; empty from a file: "JavaScript"
};

// New-project defaults ("ProjectDefaults"). Empty texts after reading take their defaults.
struct ProjectDefaults {
    int32_t BrowseFunctionLocals = 0;
    int32_t BrowseMemberNames = 1;
    int32_t BrowseFragments = 1;
    int32_t UseMasterFileList = 0;
    char    SourceDir[256] = ".";
    char    BackupDir[256] = "%PROJECT_DATA_DIR%\\Backup";
    char    MasterFileList[256] = "%PROJECT_SOURCE_DIR%\\%PROJECT_NAME%_filelist.txt";
};

// Background synchronisation ("ProjectSync").
struct ProjectSyncOptions {
    int32_t NoWarnings = 1;
    int32_t RunInBackground = 1;       // added files are only recorded; the background pass parses them
    int32_t RunEveryMinutes = 60;
    int32_t AddNewFiles = 0;
    int32_t RemoveOldFiles = 0;
    int32_t SyncOnStartup = 1;
};

// Symbol lookup options ("LookupPreferences").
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

// General options ("GeneralPreferences").
struct GeneralPreferences {
    int32_t OpenDlgProjOnly = 0;       // the defaults pass sets 1 when a project is current
    int32_t UseGlobalConfig = 1;
    int32_t SleepInBackground = 1;
    int32_t UseSourceTips = 1;
    int32_t UseVerboseSourceTips = 1;
    int32_t StrictConfirmations = 1;
    int32_t SaveRecoveryInSeconds = 15;
    int32_t KeepDlgWithAppMonitor = 0;
    int32_t EnableEvents = 0;
    char    WinHelpPath[256] = "";
    char    HTMLHelpPath[256] = "";
    int32_t CheckForUpdates = 1;       // absent: 1
    int32_t MouseWheelScaling = 1;     // absent: 1
    int32_t RelaxNetwork = 0;          // written only when set
    // Not stored: the marker the tokenizer recognises at the start of a line, and two numbers.
    char    szMarker[8] = "$cor$";
    int32_t cchMarker = 5;
    int32_t nUnstored1 = 1000;
    int32_t nUnstored2 = 1;
};

// Search preferences (attributes of the "Search" section).
struct SearchPreferences {
    int32_t LoadSelectionIntoDialog = 1;
    int32_t SelectAfterReplacing = 1;
    int32_t JumpToFirstResult = 0;
    int32_t SearchResultsChange = 0;   // 0 "prompt", 1 "replace", 2 "append"
    int32_t DefaultRegexType = 0;      // engine types 0-3
};

// Log options ("Logging").
struct LoggingOptions {
    int32_t UseLogFile = 0;
    int32_t CheckingLevel = 0;
    int32_t LogUserCommands = 0;
    int32_t LogUserFileNames = 0;
    int32_t ShowAssertMsgs = 0;
};

// Project report options ("ProjectReport"), then the symbol types listed.
struct ProjectReportOptions {
    int32_t ListFileSize = 1;
    int32_t ListLineCount = 0;
    int32_t ListFileDate = 1;
    int32_t ListSymbols = 1;
    int32_t ListSymbolLine = 1;
    int32_t ListParams = 0;
    int32_t SortBySymbolName = 1;
    uint32_t rgwTypes[8] = {};         // a 256-bit symbol-type set
};

FileOptions&        FileOpts();
LookupPreferences&  LookupPrefs();
EditingOptions&     EditOpts();
ParsingOptions&     ParseOpts();
ProjectDefaults&    ProjDefaults();
ProjectSyncOptions& ProjSyncOpts();
GeneralPreferences& GeneralPrefs();
SearchPreferences&  SearchPrefs();
LoggingOptions&     LoggingOpts();
ProjectReportOptions& ProjReportOpts();

// ---- Record elements (the section element itself is passed; write adds attributes and
// children to it, read takes them from it). Writers return 0 when memory runs out. ----
int  FWriteGeneralPrefsXml(XmlNode* psection);
void ReadGeneralPrefsXml(const XmlNode* psection);
int  FWriteEditingPrefsXml(XmlNode* psection);
void ReadEditingPrefsXml(const XmlNode* psection);
int  FWriteFilePrefsXml(XmlNode* psection);
void ReadFilePrefsXml(const XmlNode* psection);
int  FWriteParsingPrefsXml(XmlNode* psection);      // child "ParsingPreferences"
void ReadParsingPrefsXml(const XmlNode* psection);
int  FWriteProjectSyncXml(XmlNode* psection);
void ReadProjectSyncXml(const XmlNode* psection);
int  FWriteProjectDefaultsXml(XmlNode* psection);
void ReadProjectDefaultsXml(const XmlNode* psection);
int  FWriteLoggingXml(XmlNode* psection);
void ReadLoggingXml(const XmlNode* psection);       // older documents turn the log on
int  FWriteProjectReportXml(XmlNode* psection);
void ReadProjectReportXml(const XmlNode* psection); // documents of 4.00.0041 and older reset it
int  FWriteSearchPrefsXml(XmlNode* psection);
void ReadSearchPrefsXml(const XmlNode* psection);
// The lookup record is one level down: its element "LookupPreferences" under pnodeParent. A
// flag that is absent reads as 0, SearchImportLibs as 1; a symbol path that is absent or longer
// than its room stays as it was; replacing it marks the configuration modified.
bool FWriteLookupPrefsXml(const LookupPreferences& prefs, XmlNode* pnodeParent);
void ReadLookupPrefsXml(LookupPreferences* pprefs, const XmlNode* pnodeParent);
// The same attributes on the section element itself, for the program's record.
int  FWriteLookupSectionXml(XmlNode* psection);
void ReadLookupSectionXml(const XmlNode* psection);

// Makes the general record take effect (confirmations, dialog monitor, macro events).
void ApplyGeneralPrefs();

// ---- Colours ----
constexpr int cColorTable = 18;
struct ColorTable {
    int32_t  cColors;                 // 18 with more than 256 colours, else 17
    COLORREF rgcr[cColorTable];
};
ColorTable& Colors();
COLORREF GetColor(int icr);            // 0-17; black outside
void ColorDisplayName(int icr, char* szOut);   // "" for a colour without one (256 bytes)
int  ColorIndexOfName(const char* szName);     // among the twelve stored names, else -1
void ResetColorTable(ColorTable* pct);
void SetColor(int icr, COLORREF cr);   // marks the configuration modified
void InstallColorTable(const ColorTable* pct, bool fRefreshTwice);
int  FWriteColorsXml(XmlNode* psection);        // the twelve stored "Item" elements
void ReadColorsXml(const XmlNode* psection);    // into a default table, then installed

// ---- The modified flag ----
void SetConfigDirty();                 // nothing while suspended
void SuspendConfigDirty();
void ResumeConfigDirty();
bool FConfigDirty();
void ClearConfigDirty();

// The defaults pass: every configuration block back to its defaults, the display record applied,
// and the configuration marked modified (unless suspended).
void ResetConfigurationDefaults();
// The preference records alone back to their defaults (part of the pass above).
void ResetPreferenceRecords();
