// config.cpp: the preference records, their XML elements, the colour table and the modified flag.
#include "shell/config.h"
#include "commands/cmd.h"
#include "commands/cmdhandlers.h"
#include "commands/macevent.h"
#include "project/project.h"
#include "search/find.h"
#include "shell/applyopts.h"
#include "shell/confattr.h"
#include "toolbox/shellsvc.h"
#include "toolbox/util.h"
#include "symbols/ttm.h"
#include "toolbox/dlg.h"
#include "toolbox/codepage.h"
#include "toolbox/dlgcom.h"
#include "toolbox/erc.h"
#include "toolbox/listbox.h"
#include "toolbox/rex.h"
#include "toolbox/screen.h"
#include "toolbox/xmldoc.h"
#include <cstring>

namespace {

FileOptions    fileOptions;
EditingOptions editingOptions;
int32_t        appRunState = appRunNormal;
ParsingOptions parsingOptions;
ProjectDefaults projectDefaults;
ProjectSyncOptions projectSyncOptions;
LookupPreferences lookupPreferences;
GeneralPreferences generalPreferences;
SearchPreferences searchPreferences;
LoggingOptions loggingOptions;
ProjectReportOptions projectReportOptions;
ColorTable colorTable;
// False until colorTable holds real colours. CurrentColors fills the table on first use while this
// is false, so code that fills it another way must set this too or its colours are overwritten.
bool fColorsSet;

bool fConfigDirty;
// Nesting depth of SuspendConfigDirty. While it is above zero, neither SetConfigDirty nor
// ClearConfigDirty touches fConfigDirty.
int  cSuspendDirty;

}  // namespace

// These return the live records, so a caller's write takes effect at once but does not mark the
// configuration modified; that needs a separate SetConfigDirty.
FileOptions&    FileOpts() { return fileOptions; }
EditingOptions& EditOpts() { return editingOptions; }
ParsingOptions& ParseOpts() { return parsingOptions; }
ProjectDefaults& ProjDefaults() { return projectDefaults; }
ProjectSyncOptions& ProjSyncOpts() { return projectSyncOptions; }
LookupPreferences& LookupPrefs() { return lookupPreferences; }
GeneralPreferences& GeneralPrefs() { return generalPreferences; }
SearchPreferences& SearchPrefs() { return searchPreferences; }
LoggingOptions& LoggingOpts() { return loggingOptions; }
ProjectReportOptions& ProjReportOpts() { return projectReportOptions; }

int32_t AppRunState() { return appRunState; }
void SetAppRunState(int32_t state) { appRunState = state; }

// ---- The modified flag ----

void SetConfigDirty()
{
    // A change reported while suspended is dropped, not remembered for the resume. After two
    // suspends and one resume the depth is still 1, so this still does nothing.
    if (cSuspendDirty <= 0)
        fConfigDirty = true;
}
void SuspendConfigDirty() { ++cSuspendDirty; }
void ResumeConfigDirty()
{
    // A resume without a matching suspend is ignored; a negative depth would swallow the next
    // suspend.
    if (cSuspendDirty > 0)
        --cSuspendDirty;
}
bool FConfigDirty() { return fConfigDirty; }
void ClearConfigDirty()
{
    // Clearing is held back too, so a flag that was set before the suspension survives it.
    if (cSuspendDirty <= 0)
        fConfigDirty = false;
}

// ---- Record tables, in written order ----

namespace {

using FA = IntAttr<FileOptions>;
// Row order is the order in the written element. The third column is the value for an absent
// attribute, which can differ from the record's default: an element that has other attributes but
// no BackupAgingDays turns 365 into 0, while SavePromptOnModified becomes 1.
const FA rgFileAttrs[] = {
    {"ShareFiles", &FileOptions::ShareFiles, 0, true},
    {"ReloadFiles", &FileOptions::ReloadFiles, 0, true},
    {"PromptReload", &FileOptions::PromptReload, 0, true},
    {"UseEofChar", &FileOptions::UseEofChar, 0, true},
    {"MakeBackup", &FileOptions::MakeBackup, 0, true},
    {"CleanupBackup", &FileOptions::CleanupBackup, 0, true},
    {"BackupAgingDays", &FileOptions::BackupAgingDays, 0, false, RangeOf(0, 16000)},
    {"SaveAllPromptEach", &FileOptions::SaveAllPromptEach, 0, true},
    {"SaveAllNoPrompt", &FileOptions::SaveAllNoPrompt, 0, true},
    {"SaveOnInactive", &FileOptions::SaveOnInactive, 0, true},
    {"SaveKeepsUndo", &FileOptions::SaveKeepsUndo, 0, true},
    {"SaveOverRO", &FileOptions::SaveOverRO, 0, true},
    {"SavePromptOnModified", &FileOptions::SavePromptOnModified, 1, true},
    {"TrimWhiteSpace", &FileOptions::TrimWhiteSpace, 0, true},
    {"EditReadOnly", &FileOptions::EditReadOnly, 0, true},
    {"ConfirmDelete", &FileOptions::ConfirmDelete, 0, true},
    {"BlockBinaryFiles", &FileOptions::BlockBinaryFiles, 0, true},
    {"OpenBackupsAsReadOnly", &FileOptions::OpenBackupsAsReadOnly, 1, true},
    {"DefaultFileFormat", &FileOptions::DefaultFileFormat, 0, false, RangeOf(1, 3)},
    {"DefaultEncoding", &FileOptions::DefaultEncoding, 65001, false, {INT32_MIN, INT32_MAX, FCodePageConvertible}},
};

using EA = IntAttr<EditingOptions>;
// The editing flags are split in two because the writer puts the SelectAfterPaste enumeration
// between the halves; joining them would change the written order.
const EA rgEditAttrsA[] = {
    {"UseLineInsertSelection", &EditingOptions::UseLineInsertSelection, 0, true},
    {"DragAndDropEdit", &EditingOptions::DragAndDropEdit, 0, true},
    {"BounceParens", &EditingOptions::BounceParens, 0, true},
    {"KeepCursorInWindow", &EditingOptions::KeepCursorInWindow, 0, true},
    {"UseBlockCursor", &EditingOptions::UseBlockCursor, 0, true},
    {"UseSmartTab", &EditingOptions::UseSmartTab, 0, true},
    {"TabIndentsLine", &EditingOptions::TabIndentsLine, 0, true},
    {"TabReplacesSelection", &EditingOptions::TabReplacesSelection, 0, true},
    {"IndentPreprocStatments", &EditingOptions::IndentPreprocStatments, 0, true},
    {"UseSmartPaste", &EditingOptions::UseSmartPaste, 0, true},
    {"SelectLinesAfterPaste", &EditingOptions::SelectLinesAfterPaste, 0, true},
};
const EA rgEditAttrsB[] = {
    {"UseAutoComplete", &EditingOptions::UseAutoComplete, 0, true},
    {"AutoCompleteDetailMode", &EditingOptions::AutoCompleteDetailMode, 0, true},
    {"AutoCompleteInsertParams", &EditingOptions::AutoCompleteInsertParams, 0, true},
    {"AutoCompleteInComments", &EditingOptions::AutoCompleteInComments, 0, true},
    {"AutoCompleteCaseSens", &EditingOptions::AutoCompleteCaseSens, 0, true},
    {"AutoCompleteTabCompletes", &EditingOptions::AutoCompleteTabCompletes, 0, true},
    {"AutoCompleteSpaceAfterFunction", &EditingOptions::AutoCompleteSpaceAfterFunction, 0, true},
    {"AutoCompleteSpaceBetweenParams", &EditingOptions::AutoCompleteSpaceBetweenParams, 0, true},
    {"ListboxFilterFragments", &EditingOptions::ListboxFilterFragments, 0, true},
    {"ListBoxFilterMembers", &EditingOptions::ListBoxFilterMembers, 0, true},
};
// The position of a name is the value kept in SelectAfterPaste, so "End" is 1. Reordering the
// names would change the meaning of stored settings.
const char* const rgszSelectAfterPaste[] = {"Start", "End", "PastedText", nullptr};

using GA = IntAttr<GeneralPreferences>;
// These rows are both written and read through the table. The help paths follow them in the
// element, then the attributes of the second table.
const GA rgGeneralAttrsA[] = {
    {"OpenDlgProjOnly", &GeneralPreferences::OpenDlgProjOnly, 0, true},
    {"UseGlobalConfig", &GeneralPreferences::UseGlobalConfig, 0, true},
    {"SleepInBackground", &GeneralPreferences::SleepInBackground, 0, true},
    {"UseSourceTips", &GeneralPreferences::UseSourceTips, 0, true},
    {"UseVerboseSourceTips", &GeneralPreferences::UseVerboseSourceTips, 0, true},
    {"StrictConfirmations", &GeneralPreferences::StrictConfirmations, 0, true},
    {"SaveRecoveryInSeconds", &GeneralPreferences::SaveRecoveryInSeconds, 0, false, RangeOf(1, 100000)},
    {"KeepDlgWithAppMonitor", &GeneralPreferences::KeepDlgWithAppMonitor, 0, true},
    {"EnableEvents", &GeneralPreferences::EnableEvents, 0, true},
};
// Used for reading only. FWriteGeneralPrefsXml writes these three by hand because RelaxNetwork is
// left out when it is not set, so a new row here also needs a line there.
const GA rgGeneralAttrsB[] = {
    {"CheckForUpdates", &GeneralPreferences::CheckForUpdates, 1, true},
    {"MouseWheelScaling", &GeneralPreferences::MouseWheelScaling, 1, true},
    {"RelaxNetwork", &GeneralPreferences::RelaxNetwork, 0, true},
};

using PA = IntAttr<ParsingOptions>;
const PA rgParseAttrs[] = {
    {"ParseCOMMacros", &ParsingOptions::fComMacros, 0, true},
    {"IgnoreNamespaces", &ParsingOptions::fIgnoreNamespaces, 0, true},
    {"IgnoreJavaPackages", &ParsingOptions::fIgnorePackages, 0, true},
    {"SupportMicrochipC", &ParsingOptions::fMicrochipC, 0, true},
};

using SA = IntAttr<ProjectSyncOptions>;
// RunEveryMinutes accepts any non-negative number here, so a large value is not refused as out of
// range; ReadProjectSyncXml lowers it to cMinutesMax afterwards.
const SA rgSyncAttrs[] = {
    {"NoWarnings", &ProjectSyncOptions::NoWarnings, 0, true},
    {"RunInBackground", &ProjectSyncOptions::RunInBackground, 0, true},
    {"RunEveryMinutes", &ProjectSyncOptions::RunEveryMinutes, 0, false, RangeOf(0, INT32_MAX)},
    {"AddNewFiles", &ProjectSyncOptions::AddNewFiles, 0, true},
    {"RemoveOldFiles", &ProjectSyncOptions::RemoveOldFiles, 0, true},
    {"SyncOnStartup", &ProjectSyncOptions::SyncOnStartup, 0, true},
};

using DA = IntAttr<ProjectDefaults>;
const DA rgProjDefAttrs[] = {
    {"BrowseFunctionLocals", &ProjectDefaults::BrowseFunctionLocals, 0, true},
    {"BrowseMemberNames", &ProjectDefaults::BrowseMemberNames, 0, true},
    {"BrowseFragments", &ProjectDefaults::BrowseFragments, 0, true},
    {"UseMasterFileList", &ProjectDefaults::UseMasterFileList, 0, true},
};

using LA = IntAttr<LoggingOptions>;
// CheckingLevel gives no range and so takes rangeAnyInt: any 32-bit integer is accepted.
const LA rgLogAttrs[] = {
    {"UseLogFile", &LoggingOptions::UseLogFile, 0, true},
    {"CheckingLevel", &LoggingOptions::CheckingLevel, 0, false},
    {"LogUserCommands", &LoggingOptions::LogUserCommands, 0, true},
    {"LogUserFileNames", &LoggingOptions::LogUserFileNames, 0, true},
    {"ShowAssertMsgs", &LoggingOptions::ShowAssertMsgs, 0, true},
};

using RA = IntAttr<ProjectReportOptions>;
const RA rgReportAttrs[] = {
    {"ListFileSize", &ProjectReportOptions::ListFileSize, 0, true},
    {"ListLineCount", &ProjectReportOptions::ListLineCount, 0, true},
    {"ListFileDate", &ProjectReportOptions::ListFileDate, 0, true},
    {"ListSymbols", &ProjectReportOptions::ListSymbols, 0, true},
    {"ListSymbolLine", &ProjectReportOptions::ListSymbolLine, 0, true},
    {"ListParams", &ProjectReportOptions::ListParams, 0, true},
    {"SortBySymbolName", &ProjectReportOptions::SortBySymbolName, 0, true},
};

using QA = IntAttr<SearchPreferences>;
const QA rgSearchAttrs[] = {
    {"LoadSelectionIntoDialog", &SearchPreferences::LoadSelectionIntoDialog, 0, true},
    {"SelectAfterReplacing", &SearchPreferences::SelectAfterReplacing, 0, true},
    {"JumpToFirstResult", &SearchPreferences::JumpToFirstResult, 0, true},
};
// The position is the value of SearchResultsChange: 0 prompts, 1 replaces, 2 appends.
const char* const rgszResultsChange[] = {"prompt", "replace", "append", nullptr};


// Minutes between background checks: the period is counted in 32-bit milliseconds.
constexpr int32_t cMinutesMax = 71582;

}  // namespace

// ---- General ----

int FWriteGeneralPrefsXml(XmlNode* p)
{
    const GeneralPreferences& g = generalPreferences;
    if (!FWriteIntAttrs(p, g, rgGeneralAttrsA) || !p->FAddAttr("WinHelpPath", g.WinHelpPath)
        || !p->FAddAttr("HTMLHelpPath", g.HTMLHelpPath))
        return 0;
    if (!p->FAddAttrInt("CheckForUpdates", g.CheckForUpdates != 0) || !p->FAddAttrInt("MouseWheelScaling", g.MouseWheelScaling != 0))
        return 0;
    // Leaving the attribute out loses nothing, since its row in rgGeneralAttrsB reads an absent
    // RelaxNetwork as 0.
    return !g.RelaxNetwork || p->FAddAttrInt("RelaxNetwork", 1);
}

// Fills the record only. The confirmation, dialog and macro event settings take effect when
// ApplyGeneralPrefs is called.
void ReadGeneralPrefsXml(const XmlNode* p)
{
    GeneralPreferences& g = generalPreferences;
    // False means the element is missing or has no attributes; the whole record then stays as it
    // was. Past this point p is known to be non-null.
    if (!FReadIntAttrs(p, &g, rgGeneralAttrsA))
        return;
    FReadIntAttrs(p, &g, rgGeneralAttrsB);
    // The limit counts characters without the terminator: 255 fits the 256-byte fields. A longer
    // path is ignored rather than cut.
    FReadTextAttr(p, "WinHelpPath", g.WinHelpPath, 255);
    FReadTextAttr(p, "HTMLHelpPath", g.HTMLHelpPath, 255);
}

// Pushes three settings to modules that hold their own copy of the state. Call it after the record
// changes, whether by reading or by direct assignment.
void ApplyGeneralPrefs()
{
    SetStrictConfirmations(generalPreferences.StrictConfirmations != 0);
    DlgSetKeepWithAppMonitor(generalPreferences.KeepDlgWithAppMonitor != 0);
    SetMacroEventsEnabled(generalPreferences.EnableEvents != 0);
}

// ---- Editing ----

int FWriteEditingPrefsXml(XmlNode* p)
{
    const EditingOptions& e = editingOptions;
    // The chain stops at the first failed write and yields 0, which can leave the element partly
    // filled.
    return FWriteIntAttrs(p, e, rgEditAttrsA) && p->FAddAttrEnum("SelectAfterPaste", e.SelectAfterPaste, rgszSelectAfterPaste)
        && FWriteIntAttrs(p, e, rgEditAttrsB);
}

void ReadEditingPrefsXml(const XmlNode* p)
{
    EditingOptions& e = editingOptions;
    if (!FReadIntAttrs(p, &e, rgEditAttrsA))
        return;
    FReadIntAttrs(p, &e, rgEditAttrsB);
    // Starts from the current value and is copied back only on success, so a missing or unknown
    // name keeps the present setting.
    int i = e.SelectAfterPaste;
    if (p->FGetAttrEnumKeep("SelectAfterPaste", &i, rgszSelectAfterPaste))
        e.SelectAfterPaste = i;
    // The list box code is told directly, so the filter setting works as soon as the element is
    // read. An element without attributes has returned before this and leaves the list boxes
    // alone.
    LbSetFilterFragments(e.ListboxFilterFragments != 0);
}

// ---- File ----

int FWriteFilePrefsXml(XmlNode* p)
{
    char szCmd[256] = "";
    // The action is stored by command name, not by number. Both 0 and the initial -1 mean no named
    // command and are written as an empty text.
    if (fileOptions.FileOpenAction > 0)
        GetCmdName(fileOptions.FileOpenAction, szCmd);
    return FWriteIntAttrs(p, fileOptions, rgFileAttrs) && p->FAddAttr("FileOpenAction", szCmd);
}

void ReadFilePrefsXml(const XmlNode* p)
{
    if (!FReadIntAttrs(p, &fileOptions, rgFileAttrs))
        return;
    char szCmd[256];
    // When the attribute cannot be read the current action stays; an empty text, by contrast, sets
    // it to 0 below.
    if (p->FGetAttr("FileOpenAction", szCmd, 255)) {
        // Names are written as shown, "..." included; the registry matches them without.
        size_t cch = strlen(szCmd);
        // Removes every trailing dot, so "Open..." becomes "Open". The test of cch stops the loop
        // before index -1 when the text is empty or all dots.
        while (cch && szCmd[cch - 1] == '.')
            szCmd[--cch] = 0;
        // An empty name gives 0, which FWriteFilePrefsXml writes as an empty text again, so "no
        // action" survives a save and a load.
        fileOptions.FileOpenAction = szCmd[0] ? IcmdFromName(szCmd) : 0;
    }
}

// ---- Parsing ----

int FWriteParsingPrefsXml(XmlNode* psection)
{
    // The attributes go on a child element, not on the section itself; the reader looks for the
    // same child name.
    XmlNode* p = psection->AddChild("ParsingPreferences");
    return p && FWriteIntAttrs(p, parsingOptions, rgParseAttrs)
        && p->FAddAttr("DefaultHTMLScriptLanguage", parsingOptions.DefaultHTMLScriptLanguage);
}

void ReadParsingPrefsXml(const XmlNode* psection)
{
    // A missing section or child gives a null pointer here, which FReadIntAttrs takes as "nothing
    // to read", so the record is kept.
    const XmlNode* p = psection ? psection->FindChild("ParsingPreferences") : nullptr;
    if (!FReadIntAttrs(p, &parsingOptions, rgParseAttrs))
        return;
    FReadTextAttr(p, "DefaultHTMLScriptLanguage", parsingOptions.DefaultHTMLScriptLanguage, 255);
    // Also catches an absent attribute while the record still has its initial empty text, so after
    // a successful read the language is never empty.
    if (!parsingOptions.DefaultHTMLScriptLanguage[0])
        strcpy(parsingOptions.DefaultHTMLScriptLanguage, "JavaScript");
}

// ---- Project synchronisation and new-project defaults ----

int FWriteProjectSyncXml(XmlNode* p) { return FWriteIntAttrs(p, projectSyncOptions, rgSyncAttrs); }

void ReadProjectSyncXml(const XmlNode* p)
{
    if (!FReadIntAttrs(p, &projectSyncOptions, rgSyncAttrs))
        return;
    // Values above cMinutesMax are lowered, not refused. At 60000 ms a minute, 71582 minutes is
    // 4294920000 ms, which fits in unsigned 32 bits (at most 4294967295); one minute more would be
    // 4294980000 and wrap to a very short period.
    int32_t& n = projectSyncOptions.RunEveryMinutes;
    n = n < 0 ? 0 : n > cMinutesMax ? cMinutesMax : n;
}

int FWriteProjectDefaultsXml(XmlNode* p)
{
    const ProjectDefaults& d = projectDefaults;
    return FWriteIntAttrs(p, d, rgProjDefAttrs) && p->FAddAttr("SourceDir", d.SourceDir)
        && p->FAddAttr("BackupDir", d.BackupDir) && p->FAddAttr("MasterFileList", d.MasterFileList);
}

void ReadProjectDefaultsXml(const XmlNode* p)
{
    ProjectDefaults& d = projectDefaults;
    if (!FReadIntAttrs(p, &d, rgProjDefAttrs))
        return;
    // A fresh record serves as the source of the default texts, so they are stated only once, in
    // config.h.
    const ProjectDefaults def;
    struct {
        const char* szName;
        char* sz;
        const char* szDefault;
    } rg[] = {{"SourceDir", d.SourceDir, def.SourceDir},
              {"BackupDir", d.BackupDir, def.BackupDir},
              {"MasterFileList", d.MasterFileList, def.MasterFileList}};
    for (auto& t : rg) {
        // The result is not needed: an absent or overlong text leaves the old one, and the next
        // test handles an empty one whatever its origin. A stored SourceDir of "" ends up as ".".
        FReadTextAttr(p, t.szName, t.sz, 255);
        if (!t.sz[0])
            strcpy(t.sz, t.szDefault);
    }
}

// ---- Logging ----

int FWriteLoggingXml(XmlNode* p)
{
    // The log's actual state is copied into the record first, so the file tells whether the log is
    // in use now. A change made to UseLogFile alone, without EnableLogFile, is overwritten here.
    loggingOptions.UseLogFile = FUseLogFile();
    return FWriteIntAttrs(p, loggingOptions, rgLogAttrs);
}

void ReadLoggingXml(const XmlNode* p)
{
    if (!FReadIntAttrs(p, &loggingOptions, rgLogAttrs))
        return;
    // ver starts at 0 and a missing version counts as old. The low part is a build number in hex,
    // 0x55 being 85, so documents before build 85 turn the log on even if their own attribute says
    // "0".
    VersionWord ver = 0;
    if (!p->Root()->FGetAttrVersion("AppVer", &ver) || ver < 0x04000055)
        loggingOptions.UseLogFile = 1;
    // Must follow the version test, so that the log is switched by the final value and not by the
    // one just read.
    EnableLogFile(loggingOptions.UseLogFile != 0);
}

// ---- Project report ----

namespace {

// The record's own initialiser leaves the symbol-type set empty, so the set is filled here from
// the default filter without types 180 and 181. Assigning ProjectReportOptions() alone would list
// no symbol types.
void ResetProjectReport(ProjectReportOptions* pro)
{
    *pro = ProjectReportOptions();
    Ttm ttm = ttmDefaultFilter;
    TtmRemove(&ttm, 180);
    TtmRemove(&ttm, 181);
    memcpy(pro->rgwTypes, ttm.rgw, sizeof ttm.rgw);
}

}  // namespace

int FWriteProjectReportXml(XmlNode* p)
{
    Ttm ttm;
    // The record keeps only the raw words of the set, so they are moved into a Ttm for writing.
    // The copy size comes from Ttm, so rgwTypes must stay as large as its rgw.
    memcpy(ttm.rgw, projectReportOptions.rgwTypes, sizeof ttm.rgw);
    return FWriteIntAttrs(p, projectReportOptions, rgReportAttrs) && TtmWriteXml(&ttm, p);
}

void ReadProjectReportXml(const XmlNode* p)
{
    // The version is looked up before the attributes are tested, so p must not be null here.
    // Documents without a version, or up to and including 0x04000029, get the default report
    // whatever their attributes say.
    VersionWord ver = 0;
    if (!p->Root()->FGetAttrVersion("AppVer", &ver) || ver <= 0x04000029) {
        ResetProjectReport(&projectReportOptions);
        return;
    }
    if (!FReadIntAttrs(p, &projectReportOptions, rgReportAttrs))
        return;
    // Without this child the present set is kept. The set is read into a local Ttm and then
    // replaces the old one whole; the two are not merged.
    if (p->FindChild("SymbolTypes")) {
        Ttm ttm;
        TtmReadXml(&ttm, p);
        memcpy(projectReportOptions.rgwTypes, ttm.rgw, sizeof ttm.rgw);
    }
}

// ---- Search ----

int FWriteSearchPrefsXml(XmlNode* p)
{
    const SearchPreferences& s = searchPreferences;
    return FWriteIntAttrs(p, s, rgSearchAttrs) && p->FAddAttrEnum("SearchResultsChange", s.SearchResultsChange, rgszResultsChange)
        && p->FAddAttrEnum("DefaultRegexType", s.DefaultRegexType, rgszRegexType);
}

void ReadSearchPrefsXml(const XmlNode* p)
{
    SearchPreferences& s = searchPreferences;
    if (!FReadIntAttrs(p, &s, rgSearchAttrs))
        return;
    // Unlike SelectAfterPaste, both enumerations pass 0 as their fallback, so they do not keep the
    // previous choice: SearchResultsChange falls back to "prompt".
    int i = 0;
    p->FGetAttrEnumOr("SearchResultsChange", &i, rgszResultsChange, 0);
    s.SearchResultsChange = i;
    i = 0;
    p->FGetAttrEnumOr("DefaultRegexType", &i, rgszRegexType, 0);
    // The list position goes through ValidRexType before it is stored, and the list boxes are then
    // given the stored type, so record and list boxes agree.
    s.DefaultRegexType = ValidRexType(i);
    LbSetSearchEngine(s.DefaultRegexType);
}

// ---- Lookup ----

namespace {

const char szLookupSection[] = "LookupPreferences";
// The doubled "Path" is the stored spelling. Reader and writer share this constant; changing it
// would make symbol paths in existing files read as absent.
const char szSymbolPathKey[] = "ProjectSymbolPathPath";

using KA = IntAttr<LookupPreferences>;
// SearchImportLibs is the one row that reads as 1 when absent; an element that does not mention it
// still searches the imported libraries.
const KA rgLookupFlags[] = {
    {"SearchProjectPath", &LookupPreferences::SearchProjectPath, 0, true},
    {"SearchImportLibs", &LookupPreferences::SearchImportLibs, 1, true},
    {"AlwaysSearchProjectPath", &LookupPreferences::AlwaysSearchProjectPath, 0, true},
    {"ParseBeforeLookup", &LookupPreferences::ParseBeforeLookup, 0, true},
    {"SearchOnlyProjectFiles", &LookupPreferences::SearchOnlyProjectFiles, 0, true},
    {"MatchAllLanguages", &LookupPreferences::MatchAllLanguages, 0, true},
};

}  // namespace

namespace {

int FWriteLookupAttrs(const LookupPreferences& prefs, XmlNode* pnode)
{
    return FWriteIntAttrs(pnode, prefs, rgLookupFlags) && pnode->FAddAttr(szSymbolPathKey, prefs.ProjectSymbolPathPath);
}

// Works on the record it is given, yet a changed symbol path marks the program's configuration
// modified even when that record is a caller's own.
void ReadLookupAttrs(LookupPreferences* pprefs, const XmlNode* pnode)
{
    if (!FReadIntAttrs(pnode, pprefs, rgLookupFlags))
        return;
    // The old path is kept for comparison. Only a path that really differs sets the modified flag;
    // reading the same text again, or changing flags alone, does not.
    char szOld[cchSymbolPathMax + 1];
    strcpy(szOld, pprefs->ProjectSymbolPathPath);
    if (FReadTextAttr(pnode, szSymbolPathKey, pprefs->ProjectSymbolPathPath, cchSymbolPathMax)
        && strcmp(szOld, pprefs->ProjectSymbolPathPath) != 0)
        SetConfigDirty();
}

}  // namespace

bool FWriteLookupPrefsXml(const LookupPreferences& prefs, XmlNode* pnodeParent)
{
    XmlNode* pnode = pnodeParent ? pnodeParent->AddChild(szLookupSection) : nullptr;
    return pnode && FWriteLookupAttrs(prefs, pnode);
}

void ReadLookupPrefsXml(LookupPreferences* pprefs, const XmlNode* pnodeParent)
{
    // A null parent or a missing section is passed on as null, which leaves the record unchanged.
    ReadLookupAttrs(pprefs, pnodeParent ? pnodeParent->FindChild(szLookupSection) : nullptr);
}

// Here the attributes sit on the section element itself, with no "LookupPreferences" child, so the
// two forms cannot read each other's element.
int FWriteLookupSectionXml(XmlNode* psection) { return FWriteLookupAttrs(lookupPreferences, psection); }
void ReadLookupSectionXml(const XmlNode* psection) { ReadLookupAttrs(&lookupPreferences, psection); }

// ---- Colours ----

namespace {

// One colour: its name in the file, its name for the user, and its defaults with more than 256
// screen colours and with fewer.
struct ColorName {
    const char* szStored;
    const char* szDisplay;
    COLORREF crMany;
    COLORREF crFew;
};
// A COLORREF holds red in the lowest byte: Rgb(0xdb, 0xe2, 0xea) is 0x00eae2db.
constexpr COLORREF Rgb(int r, int g, int b) { return RGB(r, g, b); }
// The row position is the colour number used throughout, so rows cannot be moved or inserted
// without changing every index. The last two rows have no names and are reached by number only.
// The zeros for the application background are placeholders that ResetColorTable replaces.
const ColorName rgColorNames[cColorTable] = {
    {"WindowBackground", "Window Background", Rgb(0xff, 0xff, 0xff), Rgb(0xff, 0xff, 0xff)},
    {"DefaultText", "Default Text", Rgb(0, 0, 0), Rgb(0, 0, 0)},
    {"ChangeMarks", "Change Marks", Rgb(0xff, 0xff, 0), Rgb(0xff, 0xff, 0)},
    {"SavedChangeMarks", "Saved Change Marks", Rgb(0xbd, 0xdd, 0xba), Rgb(0, 0xff, 0)},
    {"EndofFile", "End of File", Rgb(0xc0, 0xc0, 0xc0), Rgb(0xc0, 0xc0, 0xc0)},
    {"SelectionText", "Selection Text", Rgb(0xff, 0xff, 0xff), Rgb(0xff, 0xff, 0xff)},
    {"SelectionBackground", "Selection Background", Rgb(0, 0, 0x80), Rgb(0, 0, 0x80)},
    {"CurrentLineText", "Current Line Text", Rgb(0, 0, 0), Rgb(0, 0, 0)},
    {"CurrentLineBackground", "Current Line Background", Rgb(0xc0, 0xc0, 0xc0), Rgb(0xc0, 0xc0, 0xc0)},
    {"PrintedWindowBackground", "Printed Window Background", Rgb(0xff, 0xff, 0xff), Rgb(0xff, 0xff, 0xff)},
    {"PrintedDefaultText", "Printed Default Text", Rgb(0, 0, 0), Rgb(0, 0, 0)},
    {"SelectionBar", "Selection Bar", Rgb(0xe6, 0xe6, 0xe6), Rgb(0xff, 0xff, 0xff)},
    {"ApplicationBackground", "Application Background", 0, 0},
    {"FrameText", "Frame and Panel Text", Rgb(0, 0, 0), Rgb(0, 0, 0)},
    {"FrameBackground", "Frame and Panel Background", Rgb(0xdb, 0xe2, 0xea), Rgb(0xc0, 0xc0, 0xc0)},
    {"CurrentLineIndicator", "Current Line Indicator", Rgb(0xe6, 0xe6, 0xe6), Rgb(0x80, 0x80, 0x80)},
    {nullptr, nullptr, Rgb(0, 0, 0), Rgb(0xc0, 0xc0, 0xc0)},
    {nullptr, nullptr, Rgb(0xff, 0xff, 0xff), Rgb(0, 0, 0)},
};
// Must stay the position of the "ApplicationBackground" row, whose default comes from the system.
constexpr int icrAppBackground = 12;
// The stored colours, in written order.
const int rgicrStored[] = {1, 0, 11, 10, 9, 2, 3, 15, 4, 12, 13, 14};

// Fills the table on first use, so a colour can be asked for before any configuration has been
// read.
const ColorTable& CurrentColors()
{
    if (!fColorsSet) {
        ResetColorTable(&colorTable);
        fColorsSet = true;
    }
    return colorTable;
}

// Marks the whole main window for repainting, background included. Before that window exists there
// is nothing to repaint and the call does nothing.
void RefreshColors(bool fTwice)
{
    for (int i = 0; i < (fTwice ? 2 : 1); ++i)
        if (hwndMainFrame)
            ::InvalidateRect(hwndMainFrame, nullptr, TRUE);
}

}  // namespace

// Gives write access to a table that is sure to be filled. Writing through it neither marks the
// configuration modified nor repaints; SetColor does both.
ColorTable& Colors()
{
    CurrentColors();
    return colorTable;
}

void ResetColorTable(ColorTable* pct)
{
    bool fMany = FMoreThan256Colors();
    // Only the reported count depends on the screen; the loop below fills all 18 entries either
    // way.
    pct->cColors = fMany ? 18 : 17;
    for (int i = 0; i < cColorTable; ++i)
        pct->rgcr[i] = fMany ? rgColorNames[i].crMany : rgColorNames[i].crFew;
    // Comes after the loop because it replaces the table's 0 with the current system colour.
    pct->rgcr[icrAppBackground] = ::GetSysColor(COLOR_APPWORKSPACE);
}

COLORREF GetColor(int icr) { return icr >= 0 && icr < cColorTable ? CurrentColors().rgcr[icr] : 0; }

void ColorDisplayName(int icr, char* szOut)
{
    const char* sz = icr >= 0 && icr < cColorTable ? rgColorNames[icr].szDisplay : nullptr;
    strcpy(szOut, sz ? sz : "");
}

int ColorIndexOfName(const char* szName)
{
    // Searches the stored colours only, with exact case: "SelectionText" has a row but is not in
    // rgicrStored, so it gives -1. Each index in that list must have a stored name, as strcmp
    // cannot take null.
    for (int icr : rgicrStored)
        if (szName && strcmp(szName, rgColorNames[icr].szStored) == 0)
            return icr;
    return -1;
}

void SetColor(int icr, COLORREF cr)
{
    if (icr < 0 || icr >= cColorTable)
        return;
    // Goes through Colors() so that the defaults are filled in first. Written straight into an
    // unfilled table, the new colour would be lost when the next reader filled it.
    Colors().rgcr[icr] = cr;
    SetConfigDirty();
    RefreshColors(false);
}

void InstallColorTable(const ColorTable* pct, bool fRefreshTwice)
{
    // The table is copied, so the caller's may be a local one. The configuration is not marked
    // modified, which lets ReadColorsXml use this while loading.
    colorTable = *pct;
    fColorsSet = true;
    RefreshColors(fRefreshTwice);
}

int FWriteColorsXml(XmlNode* psection)
{
    for (int icr : rgicrStored) {
        XmlNode* p = psection->AddChild("Item");
        // GetColor fills the table if needed, so a save before any colour was used writes the
        // defaults. A failure can leave some items already added.
        if (!p || !p->FAddAttr("Name", rgColorNames[icr].szStored) || !p->FAddAttrColor("Color", GetColor(icr)))
            return 0;
    }
    return 1;
}

void ReadColorsXml(const XmlNode* psection)
{
    // Building on defaults means that a colour missing from the section returns to its default
    // instead of keeping its current value, and the live table changes in one step at the end.
    ColorTable ct;
    ResetColorTable(&ct);
    for (const XmlNode* p = psection->firstChild; p; p = p->next) {
        char szName[64];
        // Other elements and items without a name are skipped, so they do not spoil the rest of
        // the section.
        if (strcmp(p->name, "Item") != 0 || !p->FGetAttr("Name", szName, 63))
            continue;
        int icr = ColorIndexOfName(szName);
        COLORREF cr;
        // An unknown name or an unreadable colour leaves the default in place. When a name occurs
        // twice, the later item wins.
        if (icr >= 0 && p->FGetAttrColor("Color", &cr))
            ct.rgcr[icr] = cr;
    }
    InstallColorTable(&ct, true);
}

// ---- The defaults ----

void ResetPreferenceRecords()
{
    fileOptions = FileOptions();
    // The initialiser's -1 cannot name a command, so the real default is looked up by name here.
    fileOptions.FileOpenAction = IcmdFromName("Project File List");
    // This also returns fBrowserMode and undoLevels to 0, although they are not stored in the
    // configuration.
    editingOptions = EditingOptions();
    parsingOptions = ParsingOptions();
    lookupPreferences = LookupPreferences();
    searchPreferences = SearchPreferences();
    // The list boxes keep their own engine setting and must be told of the reset.
    LbSetSearchEngine(searchPreferences.DefaultRegexType);
    generalPreferences = GeneralPreferences();
    // These defaults depend on the running program, not on constants: this one is 1 only while a
    // project is current, BrowseFragments follows FLargeMemory, and UseLogFile takes the log's
    // present state, so a reset does not switch the log. ApplyGeneralPrefs is not called here.
    generalPreferences.OpenDlgProjOnly = iprojCurrent >= 0;
    projectSyncOptions = ProjectSyncOptions();
    projectDefaults = ProjectDefaults();
    projectDefaults.BrowseFragments = FLargeMemory();
    loggingOptions = LoggingOptions();
    loggingOptions.UseLogFile = FUseLogFile();
    ResetProjectReport(&projectReportOptions);
    // The table is filled directly, so the flag is set by hand; no repaint is requested, unlike
    // InstallColorTable.
    ResetColorTable(&colorTable);
    fColorsSet = true;
    ResetDisplayOptions(&DisplayOpts());
}
