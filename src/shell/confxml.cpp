// confxml.cpp: the configuration files, the section table and its dispatch.
#include "shell/confxml.h"
#include "shell/main.h"
#include "commands/customconf.h"
#include "desk/deskconf.h"
#include "doc/doclang.h"
#include "display/overconf.h"
#include "display/stymain.h"
#include "extras/extconf.h"
#include "lang/cond.h"
#include "lang/langman.h"
#include "project/project.h"
#include "project/projpanels.h"
#include "search/srchconf.h"
#include "shell/applyopts.h"
#include "shell/config.h"
#include "shell/dta.h"
#include "shell/hubinit.h"
#include "shell/idle.h"
#include "shell/keyconf.h"
#include "shell/menuconf.h"
#include "symbols/libconf.h"
#include "toolbox/dlgalert.h"
#include "toolbox/erc.h"
#include "toolbox/file.h"
#include "toolbox/filepath.h"
#include "toolbox/heap.h"
#include "toolbox/pageconf.h"
#include "toolbox/strings.h"
#include "toolbox/toolbox.h"
#include "toolbox/xmldoc.h"
#include "toolbox/xmlfile.h"
#include "toolbox/xmlkeep.h"
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

// Keeps the settings in XML files, divided into the sections of this table, whose row number
// serves as section index, mask bit and switch case. The master document in memory says where
// sections live: all in one override file, or each in a part file of its own choice. A load goes
// from LoadConfiguration through LoadFromMaster and ReadSectionFrom to ReadConfigSection; a save
// builds the complete document first with WriteConfigSection and only then writes files. The
// shared master state links the two: files that could not be read, a load that ran short and
// refused custom commands all limit what a later save may write. The display part functions at the
// end reuse the same section readers and writers to move only fonts, colours and styles.
const ConfigSection rgConfigSections[cConfigSections] = {
    {"GeneralPreferences", "General options", "config_all.xml"},
    {"DisplayPreferences", "Display options", "config_all.xml"},
    {"EditingPreferences", "Typing and editing options", "config_all.xml"},
    {"SyntaxFormatting", "Syntax Formatting options", "config_all.xml"},
    {"SyntaxDecorations", "Syntax Decoration options", "config_all.xml"},
    {"DisplayColors", "Colors of various UI items", "config_all.xml"},
    {"FilePreferences", "File handling options", "config_all.xml"},
    {"LookupPreferences", "Symbol definition lookup options", "config_all.xml"},
    {"Menus", "Menu contents", "config_all.xml"},
    {"Keymaps", "Key bindings", "config_all.xml"},
    {"CustomCommands", "Defined Custom Commands", "config_all.xml"},
    {"FileTypes", "Defined File Types", "config_all.xml"},
    {"Styles", "Style Properties", "config_all.xml"},
    {"FTPSites", "Defined FTP host sites", "config_all.xml"},
    {"RemoteAccess", "Remote Desktop / Terminal Server options", "config_all.xml"},
    {"ProjectSync", "Project file synchronization options", "config_all.xml"},
    {"ProjectDefaults", "Default project settings for new projects", "config_all.xml"},
    {"Logging", "Log file settings", "config_all.xml"},
    {"Languages", "Settings for built-in and custom languages", "config_all.xml"},
    {"ParsingOptions", "Misc language parser options", "config_all.xml"},
    {"Search", "Searching options", "config_all.xml"},
    {"SearchWeb", "Web Searching options", "config_all.xml"},
    {"Toolbars", "Toolbar contents", "config_all.xml"},
    {"PrintPageSetup", "Page Setup settings", "config_all.xml"},
    {"ProjectReport", "Project Report options", "config_all.xml"},
    {"SymbolPane", "Symbol Window pane options", "config_all.xml"},
    {"ImportLibs", "Imported libraries for external symbols", "config_all.xml"},
    {"ParseConditions", "Conditional compilation definitions", "config_all.xml"},
    {"SourceFormatter", "Source Formatter presets", "config_all.xml"},
    {"HtmlExport", "HTML exporting options", "config_all.xml"},
    {"BookmarkWindow", "Bookmark Window options", "config_all.xml"},
    {"SnippetWindow", "Snippet Window options", "config_all.xml"},
    {"ClipWindow", "Clip Window options", "config_all.xml"},
    {"ContextWindow", "Context Window options", "config_all.xml"},
    {"DirectoryCompareWindow", "Directory Compare options", "config_all.xml"},
    {"FileCompareWindow", "File Compare options", "config_all.xml"},
    {"ProjectFileWindow", "Project File List panel options", "config_all.xml"},
    {"ProjectFileTypeWindow", "Project File Type panel options", "config_all.xml"},
    {"ProjectFolderWindow", "Project Folder Browser panel options", "config_all.xml"},
    {"ProjectSymbolWindow", "Project Symbol List panel options", "config_all.xml"},
    {"ProjectSymbolTypeWindow", "Project Symbol Type panel optins", "config_all.xml"},
    {"WindowListWindow", "Window list panel options", "config_all.xml"},
    {"RelationWindow", "Relation Window settings", "config_all.xml"},
    {"FTPWindow", "FTP Browser panel settings", "config_all.xml"},
};

const char szConfigMasterName[] = "config_master.xml";
const char szConfigCannotLoad[] = "cannot load configuration";

namespace {

const char szConfigRoot[] = "CorlithConfiguration";
const char szMasterRoot[] = "CorlithMasterConfiguration";
const char szMakerAddress[] = "https://corlith.example/";
const char szNotSavedOver[] =
    "%s cannot be read. Corlith keeps the settings in force and will not save over the file while it runs.";

// Each value is the index of its row in rgConfigSections and its bit in the section masks, so both
// lists must be kept in the same order. The display parts also depend on rowBookmarkWindow to
// rowFtpWindow being one unbroken run.
enum Row {
    rowGeneral = 0, rowDisplay, rowEditing, rowSyntaxFormatting, rowSyntaxDecorations, rowColors, rowFile,
    rowLookup, rowMenus, rowKeymaps, rowCustomCommands, rowFileTypes, rowStyles, rowFtpSites, rowRemoteAccess,
    rowProjectSync, rowProjectDefaults, rowLogging, rowLanguages, rowParsing, rowSearch, rowSearchWeb,
    rowToolbars, rowPageSetup, rowProjectReport, rowSymbolPane, rowImportLibs, rowParseConditions,
    rowSourceFormatter, rowHtmlExport, rowBookmarkWindow, rowSnippetWindow, rowClipWindow, rowContextWindow,
    rowDirCompareWindow, rowFileCompareWindow, rowProjectFileWindow, rowProjectFileTypeWindow,
    rowProjectFolderWindow, rowProjectSymbolWindow, rowProjectSymbolTypeWindow, rowWindowListWindow,
    rowRelationWindow, rowFtpWindow,
};
// Catches a row added to only one of the two lists. It compares the count alone, so two rows in a
// different order would still compile.
static_assert(rowFtpWindow == cConfigSections - 1);

// Lets unique_ptr hold XML trees, which are released through their own Delete method.
struct XmlDel {
    void operator()(XmlNode* p) const
    {
        if (p)
            p->Delete();
    }
};

// The state of the configuration files for this run. It owns the master document; a null pdoc
// means that neither loading through the master nor saving through it is possible.
struct Master {
    XmlNode* pdoc = nullptr;
    // The file's stamp when the master was last read or written; a different one on disk makes
    // EnsureMasterConfig read it again.
    FileStamp stamp = {};
    // Empty when the settings folder's path is too long; callers test for that before they use the
    // master.
    char szPath[256] = "";
    // Set as soon as a file name with a prefix is resolved, even if it falls back to the master's
    // folder, and cleared at the start of each load through the master.
    bool fProjectPartsUsed = false;
    // The override file is backed up once per run, before the first save over it; later saves
    // leave that backup as it is.
    bool fOverrideBackedUp = false;
    bool fResetRequested = false;
    // Files found unreadable or refused this run: never written over. Compared ignoring case.
    std::vector<std::string> rgstrBlocked;
    bool fSaveFailed = false;          // the last save did not reach every file
    // The last load from the master's files ran out of memory: what it left out would be lost if
    // the files were saved, so they are not, until a load completes.
    bool fLoadShort = false;
    bool fPathWarned = false;
    // When the last failed save was tried. It has a meaning only while fSaveFailed is set.
    DWORD tickSaveFailed = 0;
    // Custom commands a user refused from a project's part file: written back there unchanged.
    std::string strRefusedCustomFile;
    XmlKept keptRefusedCustom;
} master;

// After a failed save, idle time waits this many milliseconds, one minute, before it tries again.
constexpr DWORD msRetrySave = 60000;

// Null outside tests; when set, they replace the real writing and copying of files.
PfnConfigWrite pfnWriteForTest;
PfnConfigCopy pfnCopyForTest;

// The sections do not fit in one 32-bit mask, so rows from 32 on go to the high one:
// rowFileCompareWindow is 35 and is bit 3 of maskHigh.
bool FMaskHas(uint32_t maskLow, uint32_t maskHigh, int i)
{
    return i < 32 ? (maskLow >> i) & 1 : (maskHigh >> (i - 32)) & 1;
}

// Every write of a configuration document in this code passes here, so the check that protects the
// master covers explicit paths as well as part files. The master's own document is let through by
// comparing pointers.
int FWriteDoc(const XmlNode* pdoc, const char* szPath)
{
    // A master naming itself as a configuration file would lose the master.
    if (pdoc != master.pdoc && master.szPath[0] && FEqualSzNoCase(szPath, master.szPath)) {
        LogWarning("The master configuration file cannot also hold sections: %s", szPath);
        return 0;
    }
    return pfnWriteForTest ? pfnWriteForTest(pdoc, szPath) : pdoc->FWriteFile(szPath);
}

int FCopyConfigFile(const char* szFrom, const char* szTo)
{
    return pfnCopyForTest ? pfnCopyForTest(szFrom, szTo) : FCopyFile(szFrom, szTo);
}

bool FBlocked(const char* szPath)
{
    for (const std::string& str : master.rgstrBlocked)
        if (FEqualSzNoCase(str.c_str(), szPath))
            return true;
    return false;
}

// Marks the file as not to be saved over, with one warning naming it (szWarning null: the
// version check already said why).
void Block(const char* szPath, const char* szWarning)
{
    // Already listed, so already reported: a file that fails at each load does not raise the alert
    // each time.
    if (FBlocked(szPath))
        return;
    master.rgstrBlocked.emplace_back(szPath);
    LogWarning("Configuration file not saved over in this run: %s", szPath);
    if (szWarning)
        AlertWarning(szWarning, szPath);
}

// A file that reads again in the same run may be saved over.
void Unblock(const char* szPath)
{
    for (size_t i = 0; i < master.rgstrBlocked.size(); ++i)
        if (FEqualSzNoCase(master.rgstrBlocked[i].c_str(), szPath)) {
            // The erase invalidates the loop's position, but the return ends the loop at once. One
            // entry is enough, as Block does not add a path twice.
            master.rgstrBlocked.erase(master.rgstrBlocked.begin() + i);
            return;
        }
}

// Reads a configuration or master file. Null when it is missing (*pfDamaged false) or cannot be
// read whole (*pfDamaged true): text cut off before its root closes counts as unreadable, since
// what it lost would be lost again at the next save. The master keeps its comments: it is
// written back from what was read.
XmlNode* PdocReadWhole(const char* szPath, bool* pfDamaged, bool fKeepComments = false)
{
    *pfDamaged = false;
    // A missing file is a normal case, so the error state is cleared and no damage is reported;
    // callers may create such a file but must not write over a damaged one.
    if (!FFileExists(szPath)) {
        ErcClear();
        return nullptr;
    }
    XmlNode* pdoc = fKeepComments ? XmlReadFileKeepingComments(szPath) : XmlReadFile(szPath);
    ErcClear();
    // An ichEnd of 0 marks a root whose end was not found. What was read of it is thrown away.
    if (pdoc && pdoc->ichEnd == 0) {
        pdoc->Delete();
        pdoc = nullptr;
    }
    *pfDamaged = pdoc == nullptr;
    return pdoc;
}

// Shared by the complete document and each part file, so that both carry the version information
// and comments in the same form.
void AddConfigDocHead(XmlNode* proot)
{
    proot->SetDocVersion(VerConfigMinReader);
    proot->AddComment("This is a Corlith configuration file.");
    proot->AddComment(szMakerAddress);
}

XmlNode* PdocNewConfig()
{
    XmlNode* proot = XmlNode::Create(szConfigRoot);
    if (proot) {
        AddConfigDocHead(proot);
        proot->AddComment("");
    }
    return proot;
}

// ---- The master file ----

XmlNode* PdocDefaultMaster()
{
    // Builds the master used when there is none to read. It names config_all.xml as the override
    // file, so by default all sections share one file. Null means memory ran out; a half-built
    // tree is deleted first.
    XmlNode* proot = XmlNode::Create(szMasterRoot);
    if (!proot)
        return nullptr;
    proot->SetDocVersion(VerConfigMinReader);
    for (const char* sz : {"This is a Master configuration file.",
                           "It tells Corlith where to store and get configuration settings.", "", "Options:",
                           "If OverrideWithFile contains a file name, then all config parts are retained in that one file.",
                           "If OverrideWidthFile is '0' or empty, then ConfigurationParts section is used."})
        proot->AddComment(sz);
    XmlNode* popts = proot->AddChild("Options");
    if (!popts || !popts->FAddAttr("OverrideWithFile", "config_all.xml")) {
        proot->Delete();
        return nullptr;
    }
    for (const char* sz : {"", "ConfigurationParts tells Corlith where to store and get individual parts",
                           "of the configuration. Each element contains a file name attribute.",
                           "The same file can appear in multiple parts, which means the file will", "contains multiple parts.",
                           "", "Special Values:    ",
                           "Prefix with 'project_source:' the file is relative to the project source directory.",
                           "Prefix with 'project_data:' the file is relative to the project data directory."})
        proot->AddComment(sz);
    // Left empty here: EnsureMasterConfig adds a row for each section, for this document as for
    // one read from disk.
    if (!proot->AddChild("ConfigurationParts")) {
        proot->Delete();
        return nullptr;
    }
    return proot;
}

// Compares the root's name exactly, case included, so a readable XML file of another kind is not
// taken as a master.
bool FMasterRootOk(const XmlNode* pdoc) { return pdoc && strcmp(pdoc->Root()->name, szMasterRoot) == 0; }

void RecordMasterStamp()
{
    // Without a stamp the record is zeroed, so that a real stamp obtained later counts as a
    // change.
    if (!FGetFileStamp(master.szPath, &master.stamp))
        master.stamp = {};
}

void WriteMaster()
{
    // A master that could not be read stays untouched on disk while the default one is used from
    // memory.
    if (FBlocked(master.szPath))
        return;
    // The stamp is recorded after the write; otherwise our own save would look like a change made
    // by someone else and cause another read.
    if (FWriteDoc(master.pdoc, master.szPath))
        RecordMasterStamp();
    else
        ErcClear();
}

// Makes sure a master document is in memory, re-read when the file changed on disk.
void EnsureMasterConfig()
{
    // The path is worked out at each call, so the checks below always concern the present settings
    // folder.
    ConfigMasterPath(master.szPath);
    if (!master.szPath[0]) {
        // The settings folder is too long a path: the names would resolve against whatever the
        // current folder is.
        if (master.pdoc) {
            // The document goes as well, since a null pdoc is what later steps test to stop
            // loading and saving through the master.
            master.pdoc->Delete();
            master.pdoc = nullptr;
        }
        if (!master.fPathWarned)
            LogWarning("The settings folder's path is too long for %s; the configuration is not loaded or saved", szConfigMasterName);
        master.fPathWarned = true;
        return;
    }
    if (!master.pdoc) {
        bool fDamaged;
        XmlNode* pdoc = PdocReadWhole(master.szPath, &fDamaged, true);
        // A file that parses but has another root is treated like a damaged one: it is blocked and
        // not replaced by the default.
        if (pdoc && !FMasterRootOk(pdoc)) {
            pdoc->Delete();
            pdoc = nullptr;
            fDamaged = true;
        }
        if (pdoc) {
            master.pdoc = pdoc;
            RecordMasterStamp();
        } else {
            // Work continues with the default master in memory whether the file was missing or
            // damaged; only a missing one is then written to disk.
            master.pdoc = PdocDefaultMaster();
            if (!master.pdoc)
                return;
            // A hand-edited master that does not read is the user's: it is not replaced.
            if (fDamaged)
                Block(master.szPath, szNotSavedOver);
            else
                WriteMaster();
        }
    } else {
        FileStamp stamp;
        // If no stamp can be had, for example because the file has been deleted, the document in
        // memory simply stays in use.
        if (FGetFileStamp(master.szPath, &stamp) && !FEqualFileStamps(&stamp, &master.stamp)) {
            bool fDamaged;
            XmlNode* pdoc = PdocReadWhole(master.szPath, &fDamaged, true);
            // The old document is deleted only once the new one has proved usable, so a bad edit
            // on disk never leaves the run without a master.
            if (pdoc && FMasterRootOk(pdoc)) {
                master.pdoc->Delete();
                master.pdoc = pdoc;
            } else {
                if (pdoc)
                    pdoc->Delete();
                LogWarning("%s no longer reads; the master configuration in memory stays in use", master.szPath);
            }
            // Taken over even if the read failed, so that one bad edit is warned about once and
            // not at each call. The stamp dates from before the read, so a write during the read
            // shows up as a new change next time.
            master.stamp = stamp;
        }
    }
    XmlNode* pparts = master.pdoc->FindChild("ConfigurationParts");
    if (!pparts)
        return;
    // A master that lacks some rows gets them with their default file, since a section without a
    // row would be neither loaded nor saved in parts mode. Rows that exist are left alone, and the
    // file is rewritten only if something was added.
    bool fAdded = false;
    for (const ConfigSection& sect : rgConfigSections) {
        if (pparts->FindChild(sect.szElement))
            continue;
        XmlNode* p = pparts->AddChild(sect.szElement);
        if (p && p->FAddAttr("file", sect.szDefaultFile))
            fAdded = true;
    }
    if (fAdded)
        WriteMaster();
}

// A file name attribute of the master; one longer than a path is refused, never cut, since the
// cut name could be another file's.
bool FGetFileNameAttr(const XmlNode* pnode, const char* szAttr, char* szOut)
{
    // The output is emptied first, so on false the caller holds an empty name. Buffers must take
    // 256 characters: up to 255 and the closing zero.
    szOut[0] = 0;
    const XmlNode* pattr = pnode ? pnode->FindAttr(szAttr) : nullptr;
    if (!pattr || !pattr->value)
        return false;
    if (strlen(pattr->value) > 255) {
        LogWarning("Configuration file name too long: %.60s...", pattr->value);
        return false;
    }
    strcpy(szOut, pattr->value);
    return szOut[0] != 0;
}

// The override file, resolved; false and "" when parts are used.
bool FGetOverrideFile(char* szOut, bool fCreate, bool* pfProject)
{
    szOut[0] = 0;
    *pfProject = false;
    const XmlNode* popts = master.pdoc ? master.pdoc->FindChild("Options") : nullptr;
    char sz[256];
    // A missing attribute, an empty one and "0" all mean that the sections are kept in their part
    // files.
    if (!FGetFileNameAttr(popts, "OverrideWithFile", sz) || strcmp(sz, "0") == 0)
        return false;
    // The name may resolve to nothing, when no folder can be found for it; the result is then
    // false and the part files are used.
    ResolvePartFileName(sz, fCreate, pfProject);
    strcpy(szOut, sz);
    return szOut[0] != 0;
}

// Gives the name as it stands in the master, prefix included; the caller still has to pass it
// through ResolvePartFileName.
bool FPartFileOfRow(int isect, char* szOut)
{
    const XmlNode* pparts = master.pdoc ? master.pdoc->FindChild("ConfigurationParts") : nullptr;
    const XmlNode* prow = pparts ? pparts->FindChild(rgConfigSections[isect].szElement) : nullptr;
    return FGetFileNameAttr(prow, "file", szOut);
}

// ---- Reading into a section with the project-file question ----

// Custom commands run programs (at every save, with "AtPostSave"): a set that comes with a
// project's files is taken only when the user says so.
bool FAcceptProjectCustomCommands(const char* szPath)
{
    // With alerts suppressed the question cannot be put, and no answer counts as a refusal.
    if (FAlertsSuppressed()) {
        LogWarning("Custom commands of %s were not loaded: alerts are suppressed", szPath);
        return false;
    }
    return FAlertYesNoDefNo("The project file %s defines custom commands, which can run programs.\n\n"
                            "Do you want to load these custom commands?", szPath);
}

void ReadSectionFrom(int isect, const XmlNode* psection, const char* szPath, bool fFromProject)
{
    // Handles the two sections that need the user's consent when they come from a project's file,
    // and passes all others straight to ReadConfigSection.
    if (isect == rowCustomCommands && fFromProject) {
        if (!FAcceptProjectCustomCommands(szPath)) {
            master.strRefusedCustomFile = szPath;
            // The refused element is kept with its path so that the next save can write it back.
            // Without this, the save would put the commands in force into the project's file and
            // the project's own set would be lost.
            master.keptRefusedCustom.FKeep(psection);
            return;
        }
        // Once accepted, the set is in force and is saved in the normal way; a kept copy for the
        // same file would otherwise overwrite it at the next save.
        if (FEqualSzNoCase(master.strRefusedCustomFile.c_str(), szPath)) {
            master.strRefusedCustomFile.clear();
            master.keptRefusedCustom.Clear();
        }
    }
    // A diff command from a project's files is asked about (it runs at every comparison).
    if (isect == rowFileCompareWindow && fFromProject) {
        // Called directly because ReadConfigSection has no path to pass on; the path is what tells
        // the reader that the section comes from a project's file.
        ReadExtrasSection(ExtrasSection::FileCompareWindow, psection, szPath);
        return;
    }
    ReadConfigSection(isect, psection, 1);
}

// After a load: a sheet from before all built-in styles existed gets the missing ones, and every
// name that refers to a style is looked up again.
void FixStyleReferences()
{
    // Missing styles are added before StylesChanged, so that names which refer to them can be
    // found. Marking the settings as changed gets the added styles saved.
    if (FRestoreBuiltinStyles())
        SetConfigDirty();
    StylesChanged();
    RepaintAllSourceWindows();
}

// The element of a refused custom-command set, in place of the built one, for its own file.
void SwapInRefusedCustom(XmlNode* psection, const char* szPath)
{
    // Only the file the set was refused from gets it back; a save to another file keeps the
    // commands in force.
    if (!master.keptRefusedCustom.FHolds() || !FEqualSzNoCase(master.strRefusedCustomFile.c_str(), szPath))
        return;
    // The built contents, children and attributes alike, are cleared first so that nothing of the
    // set in force is mixed with the project's own. The loop relies on Delete unlinking the node
    // from its parent.
    while (psection->firstChild)
        psection->firstChild->Delete();
    if (psection->attrs) {
        psection->attrs->Delete();
        psection->attrs = nullptr;
    }
    master.keptRefusedCustom.FWriteInto(psection);
}

}  // namespace

// ---- Paths ----

void ConfigMasterPath(char* szOut)
{
    // The result is empty when folder and name together are too long for a path, which
    // EnsureMasterConfig tests for.
    char szDir[256];
    GetSettingsDir(szDir);
    MakePath(szDir, szConfigMasterName, szOut);
}

void ResolvePartFileName(char* szName, bool fCreate, bool* pfProject)
{
    *pfProject = false;
    // Replaces the name in place, so szName must be a buffer of 256 characters. With a project
    // open, "project_data:keys.xml" becomes keys.xml in the project's data folder if fCreate is
    // set or the file exists there; otherwise it becomes keys.xml in the master's folder. A save
    // can thus start a project file, while a load falls back to the common one.
    char szPrefix[256] = "", szFile[256];
    const char* pchColon = strchr(szName, ':');
    // A colon at index 1 is a drive letter, as in "C:\a.xml", and not a prefix; a prefix has at
    // least two characters.
    if (pchColon && pchColon - szName >= 2) {
        snprintf(szPrefix, sizeof szPrefix, "%.*s", (int)(pchColon - szName), szName);
        snprintf(szFile, sizeof szFile, "%s", pchColon + 1);
        master.fProjectPartsUsed = true;
    } else {
        snprintf(szFile, sizeof szFile, "%s", szName);
    }
    char szOut[256] = "";
    // An unknown prefix, or no open project, leads to the fallback below with the prefix already
    // removed from the name.
    if (szPrefix[0] && iprojCurrent >= 0
        && (FEqualSzNoCase(szPrefix, "project_source") || FEqualSzNoCase(szPrefix, "project_data"))) {
        char szDir[256];
        if (FEqualSzNoCase(szPrefix, "project_source"))
            GetProjSourceDir(iprojCurrent, szDir);
        else
            GetProjDataDir(iprojCurrent, szDir);
        if (szDir[0]) {
            MakeFullPathInDir(szDir, szFile, szOut);
            if (szOut[0] && (fCreate || FFileExists(szOut))) {
                strcpy(szName, szOut);
                *pfProject = true;
                return;
            }
        }
    }
    char szMasterDir[256];
    ConfigMasterPath(szOut);
    SplitPath(szOut, szMasterDir, nullptr);
    // szOut held the master's path only to split off its folder. It is emptied so that, if nothing
    // is resolved below, the caller gets an empty name and not the master itself.
    szOut[0] = 0;
    // With no master folder a relative name would end up in whatever folder is current, so only an
    // absolute one is resolved then.
    if (szMasterDir[0] || FAbsolutePath(szFile))
        MakeFullPathInDir(szMasterDir, szFile, szOut);
    ErcClear();
    strcpy(szName, szOut);
}

bool FProjectPartsUsed() { return master.fProjectPartsUsed; }

void ConfigOverridePath(char* szOut)
{
    // Gives an empty path when the sections are kept in part files.
    EnsureMasterConfig();
    bool fProject;
    FGetOverrideFile(szOut, false, &fProject);
}

int BackupOverrideFile(char* szOut)
{
    szOut[0] = 0;
    EnsureMasterConfig();
    char szFile[256];
    bool fProject;
    // There is nothing to back up in parts mode or before the override file was first saved; both
    // give 0 and an empty path.
    if (!FGetOverrideFile(szFile, false, &fProject) || !FFileExists(szFile))
        return 0;
    char szDir[256], szName[256], szBackupName[300], szBackup[256];
    SplitPath(szFile, szDir, szName);
    // Named differently from the "Backup of" copy that SaveConfiguration makes, so the first save
    // after a reset does not replace this one.
    snprintf(szBackupName, sizeof szBackupName, "Backup-%s", szName);
    MakePath(szDir, szBackupName, szBackup);
    // An empty path means that the longer name no longer fits; this is tested before anything is
    // deleted.
    if (!szBackup[0])
        return 0;
    FDeleteFile(szBackup);
    if (!FCopyConfigFile(szFile, szBackup))
        return 0;
    strcpy(szOut, szBackup);
    return 1;
}

void SectionElementName(int isect, char* szOut)
{
    strcpy(szOut, isect >= 0 && isect < cConfigSections ? rgConfigSections[isect].szElement : "");
}

int SectionIndexOfElement(const char* szName, uint32_t maskLow, uint32_t maskHigh)
{
    // The match is exact, case included. A known section outside the masks gives -1 just as an
    // unknown element does, so callers need no mask test of their own.
    if (!szName)
        return -1;
    // DocumentTypes is accepted as a second name for the FileTypes section.
    if (strcmp(szName, "DocumentTypes") == 0)
        return rowFileTypes;
    for (int i = 0; i < cConfigSections; ++i)
        if (strcmp(szName, rgConfigSections[i].szElement) == 0)
            return FMaskHas(maskLow, maskHigh, i) ? i : -1;
    return -1;
}

void SectionsInDoc(const XmlNode* pdoc, uint32_t* pmaskLow, uint32_t* pmaskHigh)
{
    *pmaskLow = *pmaskHigh = 0;
    for (const XmlNode* p = pdoc ? pdoc->Root()->firstChild : nullptr; p; p = p->next) {
        // Full masks let each known section through. Row 35 sets bit 3 of the high mask; an
        // element that is no section gives -1 and sets nothing.
        int i = SectionIndexOfElement(p->name, maskConfigAll, maskConfigAll);
        if (i >= 32)
            *pmaskHigh |= 1u << (i - 32);
        else if (i >= 0)
            *pmaskLow |= 1u << i;
    }
}

uint32_t DocAppVer(const XmlNode* pnode)
{
    VersionWord ver = 0;
    // 0 stands for both no document and no usable AppVer attribute.
    if (!pnode || !pnode->Root()->FGetAttrVersion("AppVer", &ver))
        return 0;
    return ver;
}

namespace {

// The version check; with fAlert false it only answers (a file already warned about).
int FCheckConfigDoc(const XmlNode* pdoc, bool fAlert)
{
    const XmlNode* proot = pdoc->Root();
    char szFile[256];
    pdoc->GetDocFileName(szFile);
    VersionWord verApp = 0, verMin = 0;
    const char* szErc = nullptr;
    // A document that sets no minimum reader is open to any program version, so 0 is used and the
    // comparison below cannot refuse it.
    if (!proot->FGetAttrVersion("AppVerMinReader", &verMin))
        verMin = 0;
    // The first reason found is the one reported: not a configuration file at all, then written
    // for a newer program, then too old to be read.
    if (strcmp(proot->name, szConfigRoot) != 0 || !proot->FGetAttrVersion("AppVer", &verApp))
        szErc = ercXmlNotValidFile;
    else if (VerProgram < verMin)
        szErc = ercXmlNewerVersion;
    else if (verApp < VerConfigMinReader)
        szErc = ercXmlOlderVersion;
    // The alert does not affect the result, so a file already blocked is refused again without a
    // second message.
    if (szErc && fAlert)
        AlertWarning(szErc, szFile, "configuration");
    return szErc == nullptr;
}

}  // namespace

int ValidateConfigurationDoc(const XmlNode* pdoc) { return FCheckConfigDoc(pdoc, true); }

// ---- Section dispatch ----

int WriteConfigSection(int isect, XmlNode* p)
{
    // A result of 0 makes BuildConfigurationDoc drop the complete document, so a writer must
    // return it only on a real failure. Writers that cannot report one are covered by the heap
    // count taken there.
    switch (isect) {
    case rowGeneral: return FWriteGeneralPrefsXml(p);
    // Two writers share this element; ReadDisplayExtras separates their items again on reading.
    case rowDisplay: return FWriteDisplayOptionsXml(p) && FWriteOverviewSection(OverviewSection::DisplayExtras, p);
    case rowEditing: return FWriteEditingPrefsXml(p);
    case rowSyntaxFormatting: return FWriteSyntaxFormattingXml(p);
    case rowSyntaxDecorations: return FWriteSyntaxDecorationsXml(p);
    case rowColors: return FWriteColorsXml(p);
    case rowFile: return FWriteFilePrefsXml(p);
    case rowLookup: return FWriteLookupSectionXml(p);
    case rowMenus: return FWriteMenuSection(MenuSection::Menus, p);
    case rowKeymaps: return FWriteKeysSection(KeySection::Keymaps, p);
    case rowCustomCommands: return FWriteCustomCmdSection(CustomCmdSection::CustomCommands, p);
    case rowFileTypes: return WriteDocTypesXml(p);
    case rowStyles: return FWriteStylesSection(p);
    case rowFtpSites: return FWriteExtrasSection(ExtrasSection::FtpSites, p);
    case rowRemoteAccess: return WriteRemoteAccessPrefs(p, &remoteAccessPrefs);
    case rowProjectSync: return FWriteProjectSyncXml(p);
    case rowProjectDefaults: return FWriteProjectDefaultsXml(p);
    case rowLogging: return FWriteLoggingXml(p);
    case rowLanguages: SaveLangsXml(p, -1); return 1;
    case rowParsing: return FWriteParsingPrefsXml(p);
    case rowSearch: {
        if (!FWriteSearchPrefsXml(p))
            return 0;
        XmlNode* pdlg = p->AddChild("SearchDialogs");
        // A child that could not be added is not reported here; a failed allocation behind it
        // shows in the heap count of BuildConfigurationDoc.
        return !pdlg || FWriteSearchSection(SearchSection::SearchDialogs, pdlg);
    }
    case rowSearchWeb: return FWriteSearchSection(SearchSection::SearchWeb, p);
    case rowToolbars: return FWriteMenuSection(MenuSection::MainToolbar, p);
    case rowPageSetup: return FWritePageSetupSection(PageSetupSection::PrintPageSetup, p);
    case rowProjectReport: return FWriteProjectReportXml(p);
    case rowSymbolPane: return FWriteSearchSection(SearchSection::SymbolPane, p);
    case rowImportLibs: return FWriteImportLibSection(ImportLibSection::ImportLibs, p);
    // The result is judged by whether the child element is there afterwards.
    case rowParseConditions: WriteCondSetXml(&condGlobal, p, "GlobalConditions"); return p->FindChild("GlobalConditions") != nullptr;
    case rowSourceFormatter: return FWriteExtrasSection(ExtrasSection::SourceFormatter, p);
    case rowHtmlExport: return FWriteExtrasSection(ExtrasSection::HtmlExport, p);
    case rowBookmarkWindow: return FWriteDeskSection(DeskSection::BookmarkWindow, p);
    case rowSnippetWindow: return FWriteExtrasSection(ExtrasSection::SnippetWindow, p);
    case rowClipWindow: return FWriteDeskSection(DeskSection::ClipWindow, p);
    case rowContextWindow: return FWriteSearchSection(SearchSection::ContextWindow, p);
    case rowDirCompareWindow: return FWriteExtrasSection(ExtrasSection::DirectoryCompareWindow, p);
    case rowFileCompareWindow: return FWriteExtrasSection(ExtrasSection::FileCompareWindow, p);
    case rowProjectFileWindow: return FWriteProjPanelSection(ProjPanelSection::FileList, p);
    case rowProjectFileTypeWindow: return FWriteProjPanelSection(ProjPanelSection::FileTypes, p);
    case rowProjectFolderWindow: return FWriteProjPanelSection(ProjPanelSection::FolderBrowser, p);
    case rowProjectSymbolWindow: return FWriteProjPanelSection(ProjPanelSection::SymbolList, p);
    case rowProjectSymbolTypeWindow: return FWriteProjPanelSection(ProjPanelSection::SymbolTypes, p);
    case rowWindowListWindow: return FWriteDeskSection(DeskSection::WindowListWindow, p);
    case rowRelationWindow: return FWriteSearchSection(SearchSection::RelationWindow, p);
    case rowFtpWindow: return FWriteExtrasSection(ExtrasSection::FtpWindow, p);
    default: return 0;
    }
}

namespace {

// The display section's elements other than the display record, for their owners.
void ReadDisplayExtras(const XmlNode* p)
{
    // Collects copies of the items under a temporary element of the same name, so that the
    // overview reader never sees the display record.
    std::unique_ptr<XmlNode, XmlDel> prest(XmlNode::Create(p->name));
    if (!prest)
        return;
    for (const XmlNode* pchild = p->firstChild; pchild; pchild = pchild->next) {
        if (strcmp(pchild->name, "GeneralDisplayOptions") == 0 || pchild->name[0] == '$')
            continue;
        XmlNode* pcopy = XmlCloneTree(pchild);
        // Leaves before the reader is called, so a shortage of memory keeps the present options
        // rather than applying half of the new ones.
        if (!pcopy)
            return;
        prest->AppendChild(pcopy);
    }
    ReadOverviewSection(OverviewSection::DisplayExtras, prest.get());
}

}  // namespace

void ReadConfigSection(int isect, const XmlNode* p, int fFromFile)
{
    (void)fFromFile;   // for the custom-command reader, once it reads
    // Each case matches one in WriteConfigSection, and a section added to one needs adding to the
    // other. An unknown index is ignored.
    switch (isect) {
    case rowGeneral: ReadGeneralPrefsXml(p); ApplyGeneralPrefs(); break;
    case rowDisplay:
        ReadDisplayExtras(p);
        // The options go back to their defaults before the read, so that an item the file leaves
        // out gets its default and not the previous setting. They are applied once, when the
        // record is complete.
        ResetDisplayOptions(&DisplayOpts());
        ReadDisplayOptionsXml(p);
        ApplyDisplayOptions();
        break;
    case rowEditing: ReadEditingPrefsXml(p); break;
    case rowSyntaxFormatting: ReadSyntaxFormattingXml(p); break;
    case rowSyntaxDecorations: ReadSyntaxDecorationsXml(p); break;
    case rowColors: ReadColorsXml(p); break;
    case rowFile: ReadFilePrefsXml(p); break;
    case rowLookup: ReadLookupSectionXml(p); break;
    case rowMenus: ReadMenuSection(MenuSection::Menus, p); break;
    case rowKeymaps: ReadKeysSection(KeySection::Keymaps, p); break;
    case rowCustomCommands: ReadCustomCmdSection(CustomCmdSection::CustomCommands, p); break;
    case rowFileTypes: ReadDocTypesXml(p, false); break;
    case rowStyles: ReadStylesSection(p); break;
    case rowFtpSites: ReadExtrasSection(ExtrasSection::FtpSites, p); break;
    case rowRemoteAccess:
        // The scale is applied only after a successful read; otherwise the present one stays.
        if (FReadRemoteAccessPrefs(p, &remoteAccessPrefs))
            ApplyRemoteScale(&remoteAccessPrefs);
        break;
    case rowProjectSync: ReadProjectSyncXml(p); break;
    case rowProjectDefaults: ReadProjectDefaultsXml(p); break;
    case rowLogging: ReadLoggingXml(p); break;
    case rowLanguages: FLoadLangsXml(p); break;
    case rowParsing: ReadParsingPrefsXml(p); break;
    case rowSearch:
        ReadSearchPrefsXml(p);
        // The dialogs have a child element of their own inside the section, as the writer made it;
        // a file without it leaves them unchanged.
        if (const XmlNode* pdlg = p->FindChild("SearchDialogs"))
            ReadSearchSection(SearchSection::SearchDialogs, pdlg);
        break;
    case rowSearchWeb: ReadSearchSection(SearchSection::SearchWeb, p); break;
    case rowToolbars: ReadMenuSection(MenuSection::MainToolbar, p); break;
    case rowPageSetup: ReadPageSetupSection(PageSetupSection::PrintPageSetup, p); break;
    case rowProjectReport: ReadProjectReportXml(p); break;
    case rowSymbolPane: ReadSearchSection(SearchSection::SymbolPane, p); break;
    case rowImportLibs: ReadImportLibSection(ImportLibSection::ImportLibs, p); break;
    case rowParseConditions:
        // The change is announced only when conditions were really read, which spares the work
        // that hangs on it.
        if (FReadCondSetXml(&condGlobal, p, "GlobalConditions", false))
            ConditionsChanged(&condGlobal);
        break;
    case rowSourceFormatter: ReadExtrasSection(ExtrasSection::SourceFormatter, p); break;
    case rowHtmlExport: ReadExtrasSection(ExtrasSection::HtmlExport, p); break;
    case rowBookmarkWindow: ReadDeskSection(DeskSection::BookmarkWindow, p); break;
    case rowSnippetWindow: ReadExtrasSection(ExtrasSection::SnippetWindow, p); break;
    case rowClipWindow: ReadDeskSection(DeskSection::ClipWindow, p); break;
    case rowContextWindow: ReadSearchSection(SearchSection::ContextWindow, p); break;
    case rowDirCompareWindow: ReadExtrasSection(ExtrasSection::DirectoryCompareWindow, p); break;
    case rowFileCompareWindow: ReadExtrasSection(ExtrasSection::FileCompareWindow, p); break;
    case rowProjectFileWindow: ReadProjPanelSection(ProjPanelSection::FileList, p); break;
    case rowProjectFileTypeWindow: ReadProjPanelSection(ProjPanelSection::FileTypes, p); break;
    case rowProjectFolderWindow: ReadProjPanelSection(ProjPanelSection::FolderBrowser, p); break;
    case rowProjectSymbolWindow: ReadProjPanelSection(ProjPanelSection::SymbolList, p); break;
    case rowProjectSymbolTypeWindow: ReadProjPanelSection(ProjPanelSection::SymbolTypes, p); break;
    case rowWindowListWindow: ReadDeskSection(DeskSection::WindowListWindow, p); break;
    case rowRelationWindow: ReadSearchSection(SearchSection::RelationWindow, p); break;
    case rowFtpWindow: ReadExtrasSection(ExtrasSection::FtpWindow, p); break;
    default: break;
    }
}

// ---- Documents ----

XmlNode* BuildConfigurationDoc(uint32_t maskLow, uint32_t maskHigh)
{
    // Some writers (the version attributes, comments, languages) cannot report running out of
    // memory: a request that failed on the way means the document may be short.
    int32_t cFailures = CHeapFailures();
    std::unique_ptr<XmlNode, XmlDel> pdoc(PdocNewConfig());
    if (!pdoc)
        return nullptr;
    // The document is complete or not returned at all. SaveConfiguration depends on this, because
    // it opens no file until it has the whole document.
    for (int i = 0; i < cConfigSections; ++i) {
        if (!FMaskHas(maskLow, maskHigh, i))
            continue;
        XmlNode* p = pdoc->AddChild(rgConfigSections[i].szElement);
        // A section cut short would lose its settings in the file: nothing is written then.
        if (!p || !WriteConfigSection(i, p))
            return nullptr;
    }
    if (FHeapShortSince(cFailures))
        return nullptr;
    // Ownership passes to the caller, who must Delete the tree.
    return pdoc.release();
}

namespace {

int ApplyDoc(XmlNode* pdoc, uint32_t maskLow, uint32_t maskHigh, bool fFromProject)
{
    char szFile[256];
    pdoc->GetDocFileName(szFile);
    // The alert is left out for a file that is already blocked, as the user has been told about
    // it. On refusal no section has been read.
    if (!FCheckConfigDoc(pdoc, !FBlocked(szFile)))
        return 0;
    // The file has now been read whole and accepted, so an earlier block no longer has a reason.
    Unblock(szFile);
    // Reading the display section resets the syntax formatting and decorations as well: it goes
    // first, so that a hand-edited file listing those sections before it keeps their values.
    for (bool fDisplay : {true, false})
        for (const XmlNode* p = pdoc->Root()->firstChild; p; p = p->next) {
            int i = SectionIndexOfElement(p->name, maskLow, maskHigh);
            // In a file listing SyntaxFormatting and then DisplayPreferences, the first pass reads
            // only DisplayPreferences and the second only SyntaxFormatting. Elements that are no
            // section, or are outside the masks, have -1 and are read in neither.
            if (i >= 0 && (i == rowDisplay) == fDisplay)
                ReadSectionFrom(i, p, szFile, fFromProject);
        }
    // Comes after the last section because names may refer to styles that a later section of the
    // file defines.
    FixStyleReferences();
    return 1;
}

}  // namespace

int ApplyConfigurationDoc(XmlNode* pdoc, uint32_t maskLow, uint32_t maskHigh)
{
    // A document handed in by a caller does not count as a project's file, so its custom commands
    // are read without a question.
    return pdoc ? ApplyDoc(pdoc, maskLow, maskHigh, false) : 0;
}

// ---- Saving ----

int SaveConfiguration(const char* szPath, uint32_t maskLow, uint32_t maskHigh)
{
    EnsureMasterConfig();
    // Built before any path is looked at: if a section cannot be written, every file on disk stays
    // as it was.
    std::unique_ptr<XmlNode, XmlDel> pdoc(BuildConfigurationDoc(maskLow, maskHigh));
    if (!pdoc)
        return 0;
    // An explicit path goes past the blocked list and the short-load check, since those concern
    // the files named by the master.
    if (szPath && szPath[0])
        return FWriteDoc(pdoc.get(), szPath);
    if (!master.pdoc)
        return 0;
    // Reports success although nothing is written, so that SaveConfigurationIfModified clears its
    // flag and does not try again every minute. A blocked override file is treated the same way
    // below.
    if (master.fLoadShort)
        return 1;

    char szOverride[256];
    bool fProject;
    // fCreate is set so that a name with a project prefix leads to the project's folder even
    // before the file exists there.
    if (FGetOverrideFile(szOverride, true, &fProject)) {
        if (FBlocked(szOverride))
            return 1;
        if (!master.fOverrideBackedUp && FFileExists(szOverride)) {
            char szDir[256], szName[256], szBackupName[300], szBackup[256];
            SplitPath(szOverride, szDir, szName);
            snprintf(szBackupName, sizeof szBackupName, "Backup of %s", szName);
            MakePath(szDir, szBackupName, szBackup);
            if (szBackup[0]) {
                FDeleteFile(szBackup);
                // A backup that fails is tried again at the next save.
                if (FCopyConfigFile(szOverride, szBackup))
                    master.fOverrideBackedUp = true;
            }
            // A failed backup does not stop the save, so its error must not remain set as though
            // the save had failed.
            ErcClear();
        }
        // BuildConfigurationDoc checked the heap before the refused commands were copied in, so
        // this step needs a count of its own.
        int32_t cFailures = CHeapFailures();
        if (XmlNode* p = pdoc->FindChild(rgConfigSections[rowCustomCommands].szElement))
            SwapInRefusedCustom(p, szOverride);
        if (FHeapShortSince(cFailures))
            return 0;
        return FWriteDoc(pdoc.get(), szOverride);
    }

    // One file to be written and the document collected for it.
    struct Part {
        std::string strPath;
        std::unique_ptr<XmlNode, XmlDel> pdoc;
    };
    std::vector<Part> rgpart;
    int32_t cFailures = CHeapFailures();
    for (int i = 0; i < cConfigSections; ++i) {
        char szFile[256];
        // A section whose row names no file is left out of the save.
        if (!FMaskHas(maskLow, maskHigh, i) || !FPartFileOfRow(i, szFile))
            continue;
        ResolvePartFileName(szFile, true, &fProject);
        XmlNode* psection = pdoc->FindChild(rgConfigSections[i].szElement);
        if (!psection || !szFile[0])
            continue;
        Part* ppart = nullptr;
        // Sections that share a file must end up in one document, or the second write would wipe
        // out the first. If Menus and Keymaps both name keys.xml, the second one finds the part
        // made by the first, ignoring case.
        for (Part& part : rgpart)
            if (FEqualSzNoCase(part.strPath.c_str(), szFile))
                ppart = &part;
        if (!ppart) {
            XmlNode* proot = XmlNode::Create(szConfigRoot);
            if (!proot)
                return 0;
            AddConfigDocHead(proot);
            rgpart.push_back({szFile, std::unique_ptr<XmlNode, XmlDel>(proot)});
            // The pointer is fetched after the push and used only in this round of the loop,
            // because a later push may move the vector's elements.
            ppart = &rgpart.back();
        }
        // Moves the element out of the complete document instead of copying it. psection stays the
        // same node, so the swap below works on it in its new place.
        psection->MoveTo(ppart->pdoc.get());
        if (i == rowCustomCommands)
            SwapInRefusedCustom(psection, szFile);
    }
    // A part's head may have come out short.
    if (FHeapShortSince(cFailures))
        return 0;
    // One failed file does not stop the others. The 0 keeps the settings marked as changed, and
    // the next try writes all the parts again.
    int fOk = 1;
    for (Part& part : rgpart) {
        // A blocked file is passed over without counting as a failure, since trying again would
        // not help.
        if (FBlocked(part.strPath.c_str()))
            continue;
        if (!FWriteDoc(part.pdoc.get(), part.strPath.c_str())) {
            LogWarning("Cannot write configuration part file %s", part.strPath.c_str());
            ErcClear();
            fOk = 0;
        }
    }
    return fOk;
}

// ---- Loading ----

namespace {

int LoadFromMaster(uint32_t maskLow, uint32_t maskHigh)
{
    // Cleared first because resolving the names below sets it again; afterwards it tells whether
    // this load met a project prefix.
    master.fProjectPartsUsed = false;
    char szOverride[256];
    bool fProject;
    // fCreate is false, so a project file that does not exist gives way to the file of that name
    // in the master's folder.
    if (FGetOverrideFile(szOverride, false, &fProject)) {
        LogMsg("loading config file %s", szOverride);
        bool fDamaged;
        std::unique_ptr<XmlNode, XmlDel> pdoc(PdocReadWhole(szOverride, &fDamaged));
        if (!pdoc) {
            // Only a damaged file is blocked. A missing one also ends the load with 0, but a later
            // save may create it.
            if (fDamaged)
                Block(szOverride, szNotSavedOver);
            return 0;
        }
        // No warning text is passed, as the version check has already raised its alert. The load
        // still counts as done, and the block keeps the refused file from being replaced.
        if (!ApplyDoc(pdoc.get(), maskLow, maskHigh, fProject))
            Block(szOverride, nullptr);
        return 1;
    }

    // A file already tried in this load. A null pdoc records that it was missing or refused, so
    // that later sections naming it do not read it again.
    struct Part {
        std::string strPath;
        std::unique_ptr<XmlNode, XmlDel> pdoc;
    };
    std::vector<Part> rgpart;
    // The table order puts the display section, row 1, before syntax formatting and decorations,
    // rows 3 and 4. That is needed because reading the display section resets those two; ApplyDoc
    // needs two passes for the same result.
    for (int i = 0; i < cConfigSections; ++i) {
        char szFile[256];
        if (!FMaskHas(maskLow, maskHigh, i) || !FPartFileOfRow(i, szFile))
            continue;
        ResolvePartFileName(szFile, false, &fProject);
        if (!szFile[0])
            continue;
        Part* ppart = nullptr;
        for (Part& part : rgpart)
            if (FEqualSzNoCase(part.strPath.c_str(), szFile))
                ppart = &part;
        if (!ppart) {
            bool fDamaged;
            XmlNode* ppartDoc = PdocReadWhole(szFile, &fDamaged);
            if (ppartDoc) {
                LogMsg("Loading config part file %s", szFile);
                VersionWord verMin = 0;
                if (!ppartDoc->FGetAttrVersion("AppVerMinReader", &verMin))
                    verMin = 0;
                if (strcmp(ppartDoc->name, szConfigRoot) != 0 || VerProgram < verMin) {
                    // Not ours to read, or a later version's: neither read nor saved over.
                    ppartDoc->Delete();
                    ppartDoc = nullptr;
                    // Treated as damaged from here on, so that it goes down the same path as a
                    // file that cannot be read and gets blocked.
                    fDamaged = true;
                }
            }
            if (fDamaged)
                Block(szFile, szNotSavedOver);
            else if (ppartDoc)
                Unblock(szFile);
            rgpart.push_back({szFile, std::unique_ptr<XmlNode, XmlDel>(ppartDoc)});
            ppart = &rgpart.back();
        }
        // A section whose file is not usable, or whose element is not in it, keeps the settings in
        // force.
        if (!ppart->pdoc)
            continue;
        if (const XmlNode* psection = ppart->pdoc->FindChild(rgConfigSections[i].szElement))
            ReadSectionFrom(i, psection, szFile, fProject);
    }
    FixStyleReferences();
    return 1;
}

}  // namespace

int LoadConfiguration(const char* szPath, uint32_t maskLow, uint32_t maskHigh)
{
    // What the menus show is sent again from the settings loaded.
    ResetMenuStateCache();
    // Taken before the master is read, so that a shortage of memory there counts against this load
    // too.
    int32_t cFailures = CHeapFailures();
    EnsureMasterConfig();
    if (szPath && szPath[0]) {
        LogMsg("Loading config file %s", szPath);
        bool fDamaged;
        std::unique_ptr<XmlNode, XmlDel> pdoc(PdocReadWhole(szPath, &fDamaged));
        if (!pdoc)
            return 0;
        // Running out of memory here only makes the result 0. fLoadShort stays as it is, because
        // the files named by the master were not the ones being read.
        return ApplyDoc(pdoc.get(), maskLow, maskHigh, false) && !FHeapShortSince(cFailures);
    }
    // There is no settings folder to load from; EnsureMasterConfig has already logged why.
    if (!master.szPath[0])
        return 0;
    int fOk = LoadFromMaster(maskLow, maskHigh);
    // Overrides the result of the load: even when it reported success, some sections may lack
    // values, and saving them would lose those values from the files. The warning is logged only
    // when the flag is first set.
    if (!master.pdoc || FHeapShortSince(cFailures)) {
        if (!master.fLoadShort)
            LogWarning("The configuration did not load whole for lack of memory; its files are not saved over in this run");
        master.fLoadShort = true;
        return 0;
    }
    // Only a load of all sections proves that nothing is missing any more; a partial one may not
    // touch the section that came out short.
    if (maskLow == maskConfigAll && maskHigh == maskConfigAll)
        master.fLoadShort = false;
    return fOk;
}

// ---- Start-up, project changes and save points ----

void SetConfigResetRequested(bool fOn) { master.fResetRequested = fOn; }

int LoadConfigurationAtStart()
{
    if (master.fResetRequested) {
        // Cleared at once, so the request holds for one start only.
        master.fResetRequested = false;
        LogMsg("Resetting configuration");
        char szBackup[256];
        if (BackupOverrideFile(szBackup))
            AlertInfo("The Default Configuration has been loaded because the Reset option was used to start Corlith.\n\n"
                      "The original configuration file was copied to %s",
                      szBackup);
        // Nothing is loaded on a reset, so the settings already in memory stay in force. Marking
        // them as changed makes the next save point write them over the old file, which is why the
        // backup is taken first.
        SetConfigDirty();
        return 1;
    }
    LogMsg("Loading config...");
    if (LoadConfiguration(nullptr, maskConfigAll, maskConfigAll)) {
        // What is in memory now comes from the files, so marks set while reading are dropped and
        // an unchanged run saves nothing.
        ClearConfigDirty();
        DocsSettingsChanged();
        return 1;
    }
    LogError("%s", szConfigCannotLoad);
    return 0;
}

void SaveConfigurationIfModified()
{
    if (!FConfigDirty())
        return;
    // A save that did not reach its files keeps the flag, so that a later save point tries again:
    // at idle time not before a while has passed, at the close at once.
    DWORD tick = IdleNow();
    // The unsigned subtraction holds when the tick counter wraps: a failure at 4294966296 and a
    // tick of 1000 give 2000 ms. In any run state other than normal the wait is skipped.
    if (master.fSaveFailed && AppRunState() == appRunNormal && tick - master.tickSaveFailed < msRetrySave)
        return;
    // Success includes files that were passed over because they are blocked, so these do not keep
    // the settings marked as changed.
    master.fSaveFailed = !SaveConfiguration(nullptr, maskConfigAll, maskConfigAll);
    if (master.fSaveFailed) {
        master.tickSaveFailed = tick;
        ErcClear();
    } else {
        ClearConfigDirty();
    }
}

// ---- The defaults pass ----

void ResetConfigurationDefaults()
{
    // Puts each group of settings back in memory without touching any file; the mark at the end
    // lets the next save point write the result. Records are reset before the step that applies
    // them, such as the preference records before ApplyGeneralPrefs.
    LogInitStage("config");
    ResetMenuSections();
    ResetImportLibSections();
    InitRemoteAccessPrefs(&remoteAccessPrefs);
    ResetPreferenceRecords();
    ApplyGeneralPrefs();
    ResetOverviewSections();
    ResetExtrasSections();
    ResetDeskSections();
    ResetSearchSections();
    ResetProjPanelSections();
    ApplyDisplayOptions();
    ResetStyleSheet();
    ResetKeysSections();
    SetDefaultDocTypes();
    ResetCustomCmdSections();
    ResetPageSetupSections();
    // The global conditions are rebuilt only if they had been set up already; the old list is
    // cleared first so that it is released before the new one is made.
    if (condGlobal.stl) {
        ClearCondSet(&condGlobal);
        FInitGlobalConditions();
    }
    // A set of commands refused earlier is forgotten too, so SwapInRefusedCustom has nothing to
    // put back after a reset.
    master.strRefusedCustomFile.clear();
    master.keptRefusedCustom.Clear();
    SetConfigDirty();
}

// ---- Test seams ----

void SetConfigWriteForTest(PfnConfigWrite pfn) { pfnWriteForTest = pfn; }
void SetConfigCopyForTest(PfnConfigCopy pfn) { pfnCopyForTest = pfn; }

void ResetConfigStateForTest()
{
    // Deletes the master document so that the next use reads it from disk again. tickSaveFailed
    // can stay, since it is looked at only while fSaveFailed is set.
    if (master.pdoc)
        master.pdoc->Delete();
    master.pdoc = nullptr;
    master.stamp = {};
    master.fProjectPartsUsed = master.fOverrideBackedUp = master.fResetRequested = master.fSaveFailed = false;
    master.fLoadShort = false;
    master.rgstrBlocked.clear();
    master.strRefusedCustomFile.clear();
    master.keptRefusedCustom.Clear();
}

// ---- Display parts (visual themes) ----

namespace {

// The range test relies on the order of Row: 30 to 43 are all windows and panels. The symbol pane
// is row 25, outside that run, and is named separately.
bool FPanelRow(int isect) { return isect == rowSymbolPane || (isect >= rowBookmarkWindow && isect <= rowFtpWindow); }

bool FHasDisplayPart(int isect)
{
    // Three sections with rules of their own, and the panels, which share one rule. For any other
    // section the display part functions do nothing.
    return isect == rowDisplay || isect == rowColors || isect == rowStyles || FPanelRow(isect);
}

bool FNamed(const XmlNode* p, const char* sz) { return p->name && strcmp(p->name, sz) == 0; }

// The visual items of a panel's section: its list font and colours, and any font or colour it
// stores beside them (the context window's and file compare's source background).
bool FPanelVisualName(const char* szName)
{
    // Part of a name is enough, case included: "BackColor" or "ListFont" would count as visual,
    // "Width" would not.
    return szName && (strcmp(szName, "ListDisplay") == 0 || strcmp(szName, "DefaultRelationOptions") == 0
                      || strstr(szName, "Color") || strstr(szName, "Font"));
}

// The display section's items other than the display record and the panel font: the overview
// scroll bar and pane options.
bool FOverviewItemName(const char* szName)
{
    // The panel font is left out because it travels with the colours section in a display part,
    // not with the display section.
    return szName && strcmp(szName, "GeneralDisplayOptions") != 0 && strcmp(szName, "DefaultPanelFontAndColor") != 0
           && szName[0] != '$';
}

bool FVisualItem(int isect, const XmlNode* p)
{
    return isect == rowDisplay ? FOverviewItemName(p->name) : FPanelVisualName(p->name);
}

// Attributes are kept as a list of nodes under a holder node, and a node without attributes has no
// holder.
XmlNode* PattrFirst(const XmlNode* p) { return p->attrs ? p->attrs->firstChild : nullptr; }

using XmlPtrC = std::unique_ptr<XmlNode, XmlDel>;

// The section as its owner writes it now (the display section: only its extras).
XmlNode* PnodeCurrentSection(int isect)
{
    // Makes a fresh element and has the owner fill it, which gives the present state without
    // keeping a second record of it. The caller owns the result; null means it could not be
    // written whole.
    XmlPtrC p(XmlNode::Create(rgConfigSections[isect].szElement));
    if (!p)
        return nullptr;
    int fOk = isect == rowDisplay ? FWriteOverviewSection(OverviewSection::DisplayExtras, p.get())
                                  : WriteConfigSection(isect, p.get());
    return fOk ? p.release() : nullptr;
}

void ReadCurrentSection(int isect, const XmlNode* p)
{
    // The counterpart of PnodeCurrentSection, so it must make the same exception: sending the
    // extras alone through ReadConfigSection would reset all the other display options.
    if (isect == rowDisplay)
        ReadOverviewSection(OverviewSection::DisplayExtras, p);
    else
        ReadConfigSection(isect, p, 0);
}

// Removes from pnode the visual items (all of them, or only those pnodeLike also holds).
void RemoveVisualItems(int isect, XmlNode* pnode, const XmlNode* pnodeLike)
{
    for (XmlNode* p = PattrFirst(pnode); p;) {
        // The next node is fetched before a possible Delete, which takes the present one out of
        // the list.
        XmlNode* pnext = p->next;
        // Attributes of the display section are left alone, as its visual items are child elements
        // only.
        if (isect != rowDisplay && FVisualItem(isect, p) && (!pnodeLike || pnodeLike->FindAttr(p->name)))
            p->Delete();
        p = pnext;
    }
    for (XmlNode* p = pnode->firstChild; p;) {
        XmlNode* pnext = p->next;
        if (FVisualItem(isect, p) && (!pnodeLike || pnodeLike->FindChild(p->name)))
            p->Delete();
        p = pnext;
    }
}

}  // namespace

int WriteSectionDisplayPart(int isect, XmlNode* pparent)
{
    // A section without a display part counts as success, so a caller may run through all sections
    // without sorting them first.
    if (isect < 0 || isect >= cConfigSections || !FHasDisplayPart(isect))
        return 1;
    XmlNode* ppart = pparent->AddChild(rgConfigSections[isect].szElement);
    if (!ppart)
        return 0;
    // The default panel font and colour is stored with the colours and read back from there by
    // ReadSectionDisplayPart.
    if (isect == rowColors)
        return FWriteColorsXml(ppart) && DefaultPanelFontColor().WriteXml("DefaultPanelFontAndColor", ppart);
    if (isect == rowStyles)
        return FWriteStylesSection(ppart);
    // The panel's owner writes its full section to a temporary element, from which only the visual
    // attributes and children are copied; sizes and other settings do not get into the part.
    XmlPtrC pcur(PnodeCurrentSection(isect));
    if (!pcur)
        return 0;
    for (const XmlNode* p = PattrFirst(pcur.get()); p; p = p->next)
        if (isect != rowDisplay && FVisualItem(isect, p) && !ppart->FAddAttr(p->name, p->value))
            return 0;
    for (const XmlNode* p = pcur->firstChild; p; p = p->next) {
        if (!FVisualItem(isect, p))
            continue;
        XmlNode* pcopy = XmlCloneTree(p);
        if (!pcopy)
            return 0;
        ppart->AppendChild(pcopy);
    }
    return 1;
}

void ReadSectionDisplayPart(int isect, const XmlNode* pparent)
{
    // A section that is not in the part is left as it is, and so is one with no display part.
    if (isect < 0 || isect >= cConfigSections || !FHasDisplayPart(isect) || !pparent)
        return;
    const XmlNode* ppart = pparent->FindChild(rgConfigSections[isect].szElement);
    if (!ppart)
        return;
    if (isect == rowColors) {
        // A part without colour items keeps the colour table in force; the panel font is still
        // read from it.
        if (ppart->FindChild("Item"))
            ReadColorsXml(ppart);
        DefaultPanelFontColor().ReadXml("DefaultPanelFontAndColor", ppart);
        return;
    }
    if (isect == rowStyles) {
        ReadStylesSection(ppart);
        return;
    }
    // The theme's items take the place of the section's own; its other settings stay.
    XmlPtrC pcur(PnodeCurrentSection(isect));
    if (!pcur)
        return;
    // Only items that the part supplies are removed. If it holds ListDisplay and no other visual
    // item, ListDisplay is replaced and a colour the panel stores beside it stays.
    RemoveVisualItems(isect, pcur.get(), ppart);
    for (const XmlNode* p = PattrFirst(ppart); p; p = p->next)
        if (isect != rowDisplay && FVisualItem(isect, p))
            pcur->FSetAttr(p->name, p->value);
    for (const XmlNode* p = ppart->firstChild; p; p = p->next) {
        if (!FVisualItem(isect, p))
            continue;
        if (XmlNode* pcopy = XmlCloneTree(p))
            pcur->AppendChild(pcopy);
    }
    // The merged section goes through the normal reader. Settings that are not visual were written
    // out a moment ago and come back with the same values.
    ReadCurrentSection(isect, pcur.get());
}

void ResetSectionDisplayPart(int isect)
{
    // Colours and styles have reset functions of their own, so they do not need the detour through
    // a written section that the panels take.
    if (isect == rowColors) {
        ColorTable ct;
        ResetColorTable(&ct);
        InstallColorTable(&ct, true);
        DefaultPanelFontColor().InitDefault();
        return;
    }
    if (isect == rowStyles) {
        ResetStyleSheet();
        return;
    }
    if (isect < 0 || isect >= cConfigSections || !FHasDisplayPart(isect))
        return;
    // Without their stored fonts and colours the owners take their defaults.
    XmlPtrC pcur(PnodeCurrentSection(isect));
    if (!pcur)
        return;
    // With no element to compare against, all visual items go, whereas reading a part removes only
    // those it replaces.
    RemoveVisualItems(isect, pcur.get(), nullptr);
    ReadCurrentSection(isect, pcur.get());
}

// ReadSectionDisplayPart does not look up style names again itself, so a caller that reads several
// parts can do it once after the last.
void FixConfigStyleReferences() { FixStyleReferences(); }
