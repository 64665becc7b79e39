// config.cpp: the preference records.
#include "shell/config.h"
#include "commands/cmdhandlers.h"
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

}  // namespace

FileOptions&    FileOpts() { return fileOptions; }
EditingOptions& EditOpts() { return editingOptions; }
ParsingOptions& ParseOpts() { return parsingOptions; }
ProjectDefaults& ProjDefaults() { return projectDefaults; }
ProjectSyncOptions& ProjSyncOpts() { return projectSyncOptions; }
LookupPreferences& LookupPrefs() { return lookupPreferences; }

void ResetPreferences()
{
    fileOptions = FileOptions();
    editingOptions = EditingOptions();
    parsingOptions = ParsingOptions();
    projectDefaults = ProjectDefaults();
    projectSyncOptions = ProjectSyncOptions();
    lookupPreferences = LookupPreferences();
}

namespace {

bool fConfigDirty;
bool (*pfnConfigWriter)();

}  // namespace

void SetConfigDirty() { fConfigDirty = true; }
bool FConfigDirty() { return fConfigDirty; }
void SetConfigWriterForTest(bool (*pfn)()) { pfnConfigWriter = pfn; }

bool FSaveConfigIfDirty()
{
    if (!fConfigDirty)
        return true;
    // The configuration files are written by the section table, which does not exist yet: until
    // then the flag stays, so nothing changed is ever taken for saved.
    if (!pfnConfigWriter || !pfnConfigWriter())
        return false;
    fConfigDirty = false;
    return true;
}

int32_t AppRunState() { return appRunState; }
void SetAppRunState(int32_t state) { appRunState = state; }

// ---- The lookup record in XML ----

namespace {

const char szLookupSection[] = "LookupPreferences";
const char szSymbolPathKey[] = "ProjectSymbolPathPath";

struct FlagKey {
    const char* szName;
    int32_t LookupPreferences::*pField;
    int32_t nAbsent;
};
const FlagKey rgLookupFlags[] = {
    {"SearchProjectPath", &LookupPreferences::SearchProjectPath, 0},
    {"SearchImportLibs", &LookupPreferences::SearchImportLibs, 1},
    {"AlwaysSearchProjectPath", &LookupPreferences::AlwaysSearchProjectPath, 0},
    {"ParseBeforeLookup", &LookupPreferences::ParseBeforeLookup, 0},
    {"SearchOnlyProjectFiles", &LookupPreferences::SearchOnlyProjectFiles, 0},
    {"MatchAllLanguages", &LookupPreferences::MatchAllLanguages, 0},
};

}  // namespace

bool FWriteLookupPrefsXml(const LookupPreferences& prefs, XmlNode* pnodeParent)
{
    XmlNode* pnode = pnodeParent ? pnodeParent->AddChild(szLookupSection) : nullptr;
    if (!pnode)
        return false;
    for (const FlagKey& key : rgLookupFlags)
        if (!pnode->FAddAttrInt(key.szName, prefs.*key.pField ? 1 : 0))
            return false;
    return pnode->FAddAttr(szSymbolPathKey, prefs.ProjectSymbolPathPath) != 0;
}

void ReadLookupPrefsXml(LookupPreferences* pprefs, const XmlNode* pnodeParent)
{
    const XmlNode* pnode = pnodeParent ? pnodeParent->FindChild(szLookupSection) : nullptr;
    if (!pnode || !pnode->attrs)
        return;
    for (const FlagKey& key : rgLookupFlags) {
        int32_t n = key.nAbsent;
        pnode->FGetAttrIntOr(key.szName, &n, key.nAbsent);
        pprefs->*key.pField = n != 0;
    }
    const XmlNode* pattr = pnode->FindAttr(szSymbolPathKey);
    if (pattr && pattr->value && strlen(pattr->value) <= (size_t)cchSymbolPathMax)
        strcpy(pprefs->ProjectSymbolPathPath, pattr->value);
    else if (pattr && !pattr->value)
        pprefs->ProjectSymbolPathPath[0] = 0;
}

int MenuLayoutCmd(int icmd) { return CmdNotAvailable(icmd); }
