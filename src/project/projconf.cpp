// projconf.cpp: project settings, the settings file and the condition-variable scan.
#include "project/projconf.h"
#include "symbols/libimport.h"
#include "doc/docfetch.h"
#include "doc/docload.h"
#include "project/project.h"
#include "shell/config.h"
#include "display/swmdi.h"
#include "shell/dta.h"
#include "symbols/lookup.h"
#include "symbols/tag.h"
#include "symbols/tagsel.h"
#include "symbols/tll.h"
#include "toolbox/dlgalert.h"
#include "toolbox/erc.h"
#include "toolbox/filepath.h"
#include "toolbox/stl.h"
#include "toolbox/stlmult.h"
#include "toolbox/stlxml.h"
#include "toolbox/strings.h"
#include "toolbox/winuni.h"
#include "toolbox/xmlfile.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The two texts stand in for BackupDir and MasterFileList when ReadProjSettingsXml finds no usable
// element for them; a new project gets its texts from ProjDefaults in ResetProjSettings.
const char szBackupDefault[] = "%PROJECT_DATA_DIR%\\Backup";
const char szMasterListDefault[] = "%PROJECT_SOURCE_DIR%\\%PROJECT_NAME%_filelist.txt";

// The boolean keys in writing order; IsImportProject follows the texts.
struct BoolKey {
    const char* szName;
    int32_t ProjSettings::*pfield;
};
// One table drives both WriteProjSettingsXml and ReadProjSettingsXml, so a row added here is
// written and read alike; the row order is the element order in the file.
const BoolKey rgBoolKey[] = {
    {"GlobalConfiguration", &ProjSettings::GlobalConfiguration},
    {"GlobalWorkspace", &ProjSettings::GlobalWorkspace},
    {"LocalsInDb", &ProjSettings::LocalsInDb},
    {"IndexMembers", &ProjSettings::IndexMembers},
    {"IndexFragments", &ProjSettings::IndexFragments},
    {"UseMasterFileList", &ProjSettings::UseMasterFileList},
};

// A child's value when the child exists and its text fits 255 bytes; null otherwise.
const char* SzKeyValue(const XmlNode* pnode, const char* szName)
{
    const XmlNode* pchild = pnode->FindChild(szName);
    if (!pchild)
        return nullptr;
    // An element without text counts as present and empty, which ReadText stores as "" where a
    // missing element would bring the default.
    const char* sz = pchild->value ? pchild->value : "";
    // The limit is what makes the plain strcpy calls of the readers fit their 256-byte fields.
    return strlen(sz) <= 255 ? sz : nullptr;
}

// The whole text must be a decimal number: "2" stores 1 and "0" stores 0, while "", "yes" and "1x"
// leave the field as it was.
void ReadBool(const XmlNode* pnode, const char* szName, int32_t* pf)
{
    const char* sz = SzKeyValue(pnode, szName);
    if (!sz)
        return;
    char* pchEnd;
    long n = strtol(sz, &pchEnd, 10);
    if (pchEnd != sz && !*pchEnd)
        *pf = n != 0;
}

// The text when present and fitting, else szAbsent (null: the current text stays).
void ReadText(const XmlNode* pnode, const char* szName, char* szField, const char* szAbsent)
{
    const char* sz = SzKeyValue(pnode, szName);
    if (sz)
        strcpy(szField, sz);
    else if (szAbsent)
        strcpy(szField, szAbsent);
}

// On false szOut is "", for a project without a base path or a joined path over 255 bytes.
// GetProjSettingsPath drops the result, so its callers must test for the empty path instead.
bool FBasePathWithExt(const ProjRec* pproj, const char* szExt, char* szOut)
{
    szOut[0] = 0;
    if (!pproj->szBasePath[0] || strlen(pproj->szBasePath) + strlen(szExt) > 255)
        return false;
    snprintf(szOut, 256, "%s%s", pproj->szBasePath, szExt);
    return true;
}

bool FCFamilyScanLang(int ilang) { return ilang == 1 || ilang == 3 || ilang == 14 || ilang == 21; }

// A digit is no word start but continues a word. FScanConditionLine relies on the difference to
// tell numbers from names.
bool FWordStart(char ch) { return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || ch == '$' || ch == '_' || ch == '~'; }
bool FWordChar(char ch) { return FWordStart(ch) || (ch >= '0' && ch <= '9'); }

// The word at pch (letters, digits, "$", "_", "~"; at most 255) into szWord; past it.
const char* PchReadWord(const char* pch, char* szWord)
{
    int cch = 0;
    while (FWordChar(*pch)) {
        // Characters past 255 are consumed without being stored, so the tail of a long word is not
        // read as a second word.
        if (cch < 255)
            szWord[cch++] = *pch;
        ++pch;
    }
    szWord[cch] = 0;
    return pch;
}

// The line is "#define" followed by szName as its first word.
bool FDefinesName(const char* szLine, const char* szName)
{
    // Blanks may stand before and after the "#". The name is compared as a whole word and by case:
    // "# define FOO_H 1" defines FOO_H, but neither FOO nor foo_h.
    const char* pch = PchSkipBlanks(szLine);
    if (*pch != '#')
        return false;
    pch = PchSkipBlanks(pch + 1);
    char szWord[256];
    pch = PchReadWord(pch, szWord);
    if (strcmp(szWord, "define") != 0)
        return false;
    PchReadWord(PchSkipBlanks(pch), szWord);
    return strcmp(szWord, szName) == 0;
}

}  // namespace

bool ResetProjSettings(ProjSettings* pps)
{
    const ProjectDefaults& defs = ProjDefaults();
    // The list goes before the assignment below clears its pointer, which would otherwise leak it.
    // The pointer must therefore be initialised before the first call.
    FreeHstl(pps->stlImportedLibs);
    *pps = ProjSettings{};
    pps->GlobalConfiguration = 1;
    pps->fReserved = 1;
    pps->fSearchIndex = 1;
    pps->IndexMembers = defs.BrowseFunctionLocals;
    pps->IndexFragments = defs.BrowseFragments;
    pps->UseMasterFileList = defs.UseMasterFileList;
    snprintf(pps->SourceDir, 256, "%s", defs.SourceDir);
    snprintf(pps->BackupDir, 256, "%s", defs.BackupDir);
    snprintf(pps->MasterFileList, 256, "%s", defs.MasterFileList);
    pps->stlImportedLibs = HstlNew(4);
    // The other fields already hold their defaults when the list cannot be made.
    return pps->stlImportedLibs != nullptr;
}

void FreeProjSettings(ProjSettings* pps) { FreePhstl(&pps->stlImportedLibs); }

// Only the fields with a bit here are replaced; UseMasterFileList, the texts and the import list
// keep their values. For example 0x02000011 (bits 0, 4 and 25) sets GlobalConfiguration,
// LocalsInDb and IndexMembers and zeroes the other three.
void SetProjSettingsFromOldFlags(ProjSettings* pps, uint32_t grfOld)
{
    pps->GlobalConfiguration = (grfOld >> 0) & 1;
    pps->GlobalWorkspace = (grfOld >> 1) & 1;
    pps->LocalsInDb = (grfOld >> 4) & 1;
    pps->IndexMembers = (grfOld >> 25) & 1;
    pps->IndexFragments = (grfOld >> 26) & 1;
    pps->IsImportProject = (grfOld >> 27) & 1;
    pps->fReserved = 1;
    pps->fSearchIndex = 1;
}

// SourceDir is written as it stands; PxmlBuildProjSettings puts the relative form there for the
// duration of the call.
void WriteProjSettingsXml(const ProjSettings* pps, XmlNode* pnode)
{
    for (const BoolKey& key : rgBoolKey)
        pnode->AddChildInt(key.szName, pps->*key.pfield);
    pnode->AddChildText("SourceDir", pps->SourceDir);
    pnode->AddChildText("BackupDir", pps->BackupDir);
    pnode->AddChildText("MasterFileList", pps->MasterFileList);
    pnode->AddChildInt("IsImportProject", pps->IsImportProject);
    FWriteImportList(pps->stlImportedLibs, pnode);
}

// A boolean missing from the file keeps what pps held before, so the caller fills in the defaults
// first. The result speaks for the import list alone; the other fields are set even when it is
// false.
bool ReadProjSettingsXml(ProjSettings* pps, const XmlNode* pnode)
{
    for (const BoolKey& key : rgBoolKey)
        ReadBool(pnode, key.szName, &(pps->*key.pfield));
    ReadBool(pnode, "IsImportProject", &pps->IsImportProject);
    // A file without the key means off. Without this step the project would keep the new-project
    // default that ResetProjSettings took from the configuration.
    if (!pnode->FindChild("UseMasterFileList"))
        pps->UseMasterFileList = 0;
    const char* szSource = SzKeyValue(pnode, "SourceDir");
    // RelativeHomeDir is the second choice, also taken when SourceDir is empty or longer than 255
    // bytes. With neither usable the root is ".", which FReloadProjSettings resolves against the
    // data folder.
    if (!szSource || !szSource[0])
        szSource = SzKeyValue(pnode, "RelativeHomeDir");
    strcpy(pps->SourceDir, szSource && szSource[0] ? szSource : ".");
    ReadText(pnode, "BackupDir", pps->BackupDir, szBackupDefault);
    ReadText(pnode, "MasterFileList", pps->MasterFileList, szMasterListDefault);
    return FReadImportList(&pps->stlImportedLibs, pnode) != 0;
}

void GetProjSettingsPath(const ProjRec* pproj, char* szOut) { FBasePathWithExt(pproj, ".corproj_settings.xml", szOut); }

// The caller owns the tree returned and must Delete it; a tree that fails the version check is
// deleted here.
XmlNode* PxmlReadProjSettings(const char* szPath)
{
    if (!szPath[0] || !FFileExists(szPath))
        return nullptr;
    XmlNode* pxml = XmlReadFile(szPath);
    if (!pxml)
        return nullptr;
    if (!pxml->FCheckDocVersion("ProjectSettings", "project settings", verProjSettings)) {
        pxml->Delete();
        return nullptr;
    }
    return pxml;
}

XmlNode* PxmlReadProjSettings(const ProjRec* pproj)
{
    char szPath[256];
    GetProjSettingsPath(pproj, szPath);
    return PxmlReadProjSettings(szPath);
}

// The project is not const because its SourceDir is swapped for the relative form while the tree
// is filled and put back afterwards. The caller owns the tree.
XmlNode* PxmlBuildProjSettings(ProjRec* pproj)
{
    XmlNode* proot = XmlNode::Create("ProjectSettings");
    if (!proot)
        return nullptr;
    if (!proot->FAddAttrVersion("AppVer", verProjSettings) || !proot->FAddAttrVersion("AppVerMinReader", verProjSettings)) {
        proot->Delete();
        return nullptr;
    }
    // The file holds the root relative to the data folder, so that a moved data folder keeps it.
    char szSaved[256];
    strcpy(szSaved, pproj->settings.SourceDir);
    if (pproj->szDataDir[0] && szSaved[0]) {
        char szRel[256];
        MakeRelativePath(pproj->szDataDir, szSaved, szRel);
        // When no relative form comes back, the full path stays and is written.
        if (szRel[0])
            strcpy(pproj->settings.SourceDir, szRel);
    }
    WriteProjSettingsXml(&pproj->settings, proot);
    strcpy(pproj->settings.SourceDir, szSaved);
    // Only the project's own conditions are stored, not the merged set.
    WriteParseConditionsXml(&pproj->condsOwn, proot);
    return proot;
}

namespace {

// The file's stamp from its attributes: one question to the system, where a directory search
// costs a millisecond under Wine.
bool FStampOfAttributes(const char* szPath, FileStamp* pstamp)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    WszArg wsz(szPath);
    wsz.ExtendLongPath();   // "aux.h" is the file, not the device
    if (!::GetFileAttributesExW(wsz.Wsz(), GetFileExInfoStandard, &data))
        return false;
    // The two 32-bit halves join into one 64-bit time, the form in which FileStamp values are
    // compared.
    pstamp->ftLastWrite = data.ftLastWriteTime.dwLowDateTime | ((uint64_t)data.ftLastWriteTime.dwHighDateTime << 32);
    pstamp->cb = data.nFileSizeLow;
    return true;
}

}  // namespace

bool FSaveProjSettings(ProjRec* pproj)
{
    if (pproj->fSettingsRefused)
        return true;
    char szPath[256];
    GetProjSettingsPath(pproj, szPath);
    if (!szPath[0])
        return false;
    XmlNode* pxml = PxmlBuildProjSettings(pproj);
    if (!pxml)
        return false;
    // Every flush comes here: the file is written again only when its text would change, or
    // when the file is no longer the one written last (gone, or written by someone else).
    const int cbText = pxml->CbWrite(0);
    // Without this block, for want of memory or because of the size, the comparison is skipped and
    // the file is written unconditionally.
    HeapBlock* hText = cbText > 0 && cbText < INT32_MAX ? HAlloc((uint32_t)cbText) : nullptr;
    if (hText)
        pxml->PchWrite(0, (char*)hText->pv);
    FileStamp stamp;
    HeapBlock* hWas = pproj->hSettingsWritten;
    // The cheap tests come first: equal sizes, which also keep memcmp inside both blocks, then
    // equal bytes, and only then the question to the disk. A zero write time never counts as a
    // match.
    if (hText && hWas && hWas->cb == hText->cb && memcmp(hWas->pv, hText->pv, hText->cb) == 0 &&
        FStampOfAttributes(szPath, &stamp) && stamp.ftLastWrite && FEqualFileStamps(&stamp, &pproj->stampSettingsWritten)) {
        FreeH(hText);
        pxml->Delete();
        return true;
    }
    if (!hText && cbText > 0)
        ErcClearLowMemory();   // the comparison only saves time: without it the file is written
    bool fOk = pxml->FWriteFile(szPath) != 0;
    pxml->Delete();
    // The remembered text is dropped whether or not the write succeeded: after a failed write the
    // file's content is unknown, and the next save must not skip it.
    FreePh(&pproj->hSettingsWritten);
    // The project takes over hText only together with the stamp of the file just written. If the
    // stamp cannot be had, nothing is remembered and the next save writes again.
    if (fOk && hText && FStampOfAttributes(szPath, &pproj->stampSettingsWritten))
        pproj->hSettingsWritten = hText;
    else
        FreeH(hText);
    return fOk;
}

bool FReloadProjSettings(int32_t iproj)
{
    ProjRec* pproj = PprojOf(iproj);
    if (!pproj)
        return false;
    char szPath[256];
    GetProjSettingsPath(pproj, szPath);
    // A missing file does not set fSettingsRefused, so a later FSaveProjSettings may create it.
    if (!szPath[0] || !FFileExists(szPath))
        return false;
    XmlNode* pxml = PxmlReadProjSettings(szPath);
    if (!pxml) {
        // A file this program cannot read (newer, of another kind, damaged) is kept for the
        // program that wrote it; the project runs on its defaults.
        char szWhy[512] = "";
        // The reason logged is the pending error's text, else the last suppressed alert, else
        // empty.
        if (!FGetErcText(szWhy, sizeof szWhy) && CAlertsSuppressedShown())
            snprintf(szWhy, sizeof szWhy, "%s", SzLastSuppressedAlert());
        LogWarning("Project settings not used, the file is left as it is: %s (%s)", szPath, szWhy);
        pproj->fSettingsRefused = 1;
        return false;
    }
    // An unreadable import list does not stop the load: conditions and source root are still
    // taken, and false is returned at the end.
    bool fOk = ReadProjSettingsXml(&pproj->settings, pxml);
    if (pxml->FindChild("ParseConditions")) {
        CondSet cs;
        ZeroCondSet(&cs);
        if (FReadParseConditionsXml(&cs, pxml, false)) {
            // The old conditions are released only once the new ones have been read, so an
            // unreadable section leaves them in force. The assignment hands the contents of cs to
            // the project; clearing cs afterwards would take them away again.
            ClearCondSet(&pproj->condsOwn);
            pproj->condsOwn = cs;
        }
    }
    char szFull[256];
    MakeFullPathInDir(pproj->szDataDir, pproj->settings.SourceDir, szFull);
    if (!szFull[0]) {
        // A root whose full path does not fit cannot be used relative either: every file
        // path is joined to it.
        LogWarning("Project source folder too long, the data folder is used: %s", pproj->settings.SourceDir);
        strcpy(szFull, pproj->szDataDir);
    }
    CutTrailingBackslash(szFull);
    // From here on SourceDir is a full path, as the rest of the program expects of an open
    // project.
    strcpy(pproj->settings.SourceDir, szFull);
    pxml->Delete();
    return fOk;
}

bool FInitProjSettings(int32_t iproj)
{
    ProjRec* pproj = PprojOf(iproj);
    if (!pproj || !ResetProjSettings(&pproj->settings))
        return false;
    // The data folder replaces the configured SourceDir default that ResetProjSettings has just
    // stored.
    strcpy(pproj->settings.SourceDir, pproj->szDataDir);
    // Clearing comes before zeroing, since zeroing first would lose track of what the sets hold.
    // Both sets must therefore be in a valid state on entry.
    ClearCondSet(&pproj->condsOwn);
    ClearCondSet(&pproj->condsMerged);
    ZeroCondSet(&pproj->condsOwn);
    ZeroCondSet(&pproj->condsMerged);
    return true;
}

// False means only that the list could not grow; a line that is no condition gives true and adds
// nothing. For "#if defined(FOO) && BAR > 0x10" the names added are FOO and BAR.
bool FScanConditionLine(const char* szLine, const char* szNext, Stl* stl)
{
    const char* pch = PchSkipBlanks(szLine);
    if (*pch != '#')
        return true;
    pch = PchSkipBlanks(pch + 1);
    char szDirective[256];
    pch = PchReadWord(pch, szDirective);
    // The two-letter prefix covers "if", "ifdef" and "ifndef" in one test.
    if (strncmp(szDirective, "if", 2) != 0 && strcmp(szDirective, "elif") != 0)
        return true;
    bool fIfndef = strcmp(szDirective, "ifndef") == 0;
    while (*pch) {
        if (pch[0] == '/' && (pch[1] == '/' || pch[1] == '*'))
            break;
        if (!FWordStart(*pch)) {
            // A number or operator: passed over whole, so "0x1F" yields no word "x1F".
            if (FWordChar(*pch))
                while (FWordChar(*pch))
                    ++pch;
            else
                ++pch;
            continue;
        }
        char szWord[256];
        pch = PchReadWord(pch, szWord);
        if (strcmp(szWord, "defined") == 0)
            continue;
        // "#ifndef FOO_H" followed by "#define FOO_H" is an include guard and adds nothing;
        // followed by any other line, FOO_H is added.
        if (fIfndef && szNext && FDefinesName(szNext, szWord))
            continue;
        int i;
        // A failed find leaves in i the place where the word belongs, so inserting there keeps the
        // list sorted and each name in it once.
        if (!FFindSzInSortedStlCase(stl, szWord, &i) && !FInsertSzInStl(stl, i, szWord, 0))
            return false;
    }
    return true;
}

// Cancelling returns true with *pstl null; false stands for a project that is not open or memory
// that ran out. On success the caller owns the list.
bool FScanConditionVariables(int32_t iproj, Stl** pstl)
{
    *pstl = nullptr;
    ProjRec* pproj = PprojIfOpen(iproj);
    if (!pproj || !pproj->hfdbProj)
        return false;
    Stl* stl = HstlNew(100);
    if (!stl)
        return false;
    BeginProgressCancel(0, CRecOfHfdb(pproj->hfdbProj), "Scanning for uses of conditional variables...");
    bool fOk = true, fCancel = false;
    int cDone = 0;
    // The callback answers true to end the walk and false to go on to the next file, so a skipped
    // file returns false.
    RnWalkFileRecs(pproj->hfdbProj, -1, [&](int32_t, const FileRec& rec) {
        if (FProgressUpdate(++cDone)) {
            fCancel = true;
            return true;
        }
        char szPath[256];
        GetProjFileFullPath(iproj, &rec, szPath);
        if (!szPath[0] || !FCFamilyScanLang(LangIdOfFile(szPath)))
            return false;
        Doc* pdoc = PdocFromPath(szPath);
        // A document that was already open is read as it is and left open; only one opened here is
        // freed below. A file that cannot be opened is skipped without failing the scan.
        bool fOpened = !pdoc;
        if (fOpened && !(pdoc = PdocOpen(szPath, iproj, false)))
            return false;
        std::string line, after;
        for (int32_t ln = 0; fOk && ln < pdoc->cln; ++ln) {
            DocLineText(pdoc, ln, &line);
            const char* szAfter = nullptr;
            const char* pch = PchSkipBlanks(line.c_str());
            if (*pch == '#' && strncmp(PchSkipBlanks(pch + 1), "ifndef", 6) == 0) {
                // The include-guard test looks at the first non-blank line after it.
                for (int32_t lnNext = ln + 1; lnNext < pdoc->cln && !szAfter; ++lnNext) {
                    // szAfter points into this string, so the loop must stop at the first hit:
                    // fetching another line would overwrite the text before FScanConditionLine
                    // reads it.
                    DocLineText(pdoc, lnNext, &after);
                    if (*PchSkipBlanks(after.c_str()))
                        szAfter = after.c_str();
                }
            }
            fOk = FScanConditionLine(line.c_str(), szAfter, stl);
        }
        if (fOpened)
            DocFree(pdoc, false);
        return !fOk;
    });
    EndProgress();
    if (fCancel || !fOk) {
        FreeHstl(stl);
        return fCancel;
    }
    *pstl = stl;
    return true;
}

namespace {

constexpr int ilangCondLookup = 1;   // conditions are C's: a reference without a window is C

// The value a #define line gives its name: the token after the directive word and the name
// when it begins with a digit, else "1". Empty when the line is no directive.
void ValueOfDefineLine(const std::string& line, char* szOut)
{
    // Traced for "#define SIZE (64) // x": the directive and SIZE are passed, then the blank and
    // "(", and the token ends at ")", giving "64". "#define MODE fast" and "#define FLAG" both
    // give "1".
    szOut[0] = 0;
    const char* pch = PchSkipBlanks(line.c_str());
    if (*pch != '#')
        return;
    pch = PchSkipBlanks(pch + 1);
    while ((*pch >= 'a' && *pch <= 'z') || (*pch >= 'A' && *pch <= 'Z'))
        ++pch;
    pch = PchSkipBlanks(pch);
    while (*pch && *pch != ' ' && *pch != '\t' && *pch != '(')
        ++pch;
    while (*pch == ' ' || *pch == '\t' || *pch == '(')
        ++pch;
    const char* pchLim = pch;
    while (*pchLim && *pchLim != ' ' && *pchLim != '\t' && *pchLim != ')' && *pchLim != ',' &&
           !(pchLim[0] == '/' && (pchLim[1] == '/' || pchLim[1] == '*')))
        ++pchLim;
    if (*pch >= '0' && *pch <= '9')
        snprintf(szOut, 256, "%.*s", (int)(pchLim - pch), pch);
    else
        strcpy(szOut, "1");
}

// The value of one name, "" when it resolves to none. False when the lookup was cut short.
bool FResolveOneValue(const char* szName, char* szValue)
{
    szValue[0] = 0;
    Sw* psw = PswCurrent();
    Doc* pdoc = psw ? psw->pdoc : nullptr;
    int32_t ln = psw ? psw->sel.lnFirst : 0, ich = psw ? psw->sel.ichFirst : 0;
    TagRef ref;
    InitTagRefAllTypes(&ref, szName, ln, ich, pdoc, 0, pdoc ? -1 : ilangCondLookup);
    TagRefSetQualName(&ref, szName);
    Tll* ptll = TllCreate();
    if (!ptll)
        return false;
    const uint32_t grf = grfLookupSymbols | grfLookupQuiet;
    bool fOk = FTagRefSearchSources(&ref, grf, ptll) && FTagRefFilterResults(ptll, &ref, grf, false, false);
    if (fOk && CTll(ptll) > 0) {
        // The list's current entry is used when its index is valid, else the first; further
        // matches are ignored.
        TagLoc* ploc = PlocAt(ptll, ptll->iCur >= 0 && ptll->iCur < CTll(ptll) ? ptll->iCur : 0);
        // A macro counts as "1" without its declaration being opened; only a constant's line is
        // read for a value.
        if (ploc->info.tt == ttMacro) {
            strcpy(szValue, "1");
        } else if (ploc->info.tt == ttConstant && (ploc->doc || FTagLocOpenDoc(ploc))) {
            std::string line;
            DocLineText(ploc->doc, ploc->info.lnName, &line);
            ValueOfDefineLine(line, szValue);
            TagLocReleaseDoc(ploc);
        }
    }
    FreeTll(ptll);
    return fOk;
}

}  // namespace

bool FResolveConditionValues(Stl* stl)
{
    if (!stl)
        return false;
    BeginProgressCancel(0, stl->count, "Attempting to resolve current values of conditions...");
    bool fOk = true;
    for (int i = 0; fOk && i < stl->count; ++i) {
        char szName[256], szOld[256], szValue[256];
        int32_t val = 0;
        GetSzPairFromStl(stl, i, szName, &val, szOld, nullptr);
        ProgressText("Attempting to resolve current value of %s", szName);
        // Cancelling keeps the values already replaced; the entries from i on stay as they were.
        if (FProgressUpdate(i)) {
            fOk = false;
            break;
        }
        if (!FResolveOneValue(szName, szValue)) {
            ErcClear();   // a lookup that could not finish resolves nothing
            continue;
        }
        // With no value before or now there is nothing to change. An old value with no new one
        // goes on, so that the stale text is replaced by an empty one.
        if (!szValue[0] && !szOld[0])
            continue;
        // The entry again with its new value part; its place (and so the list's order) stays.
        if (!FInsertSzPairInStl(stl, i, szName, val, szValue, 0)) {
            fOk = false;
            break;
        }
        // The new entry at i has pushed the old one to i + 1. Inserting before deleting means a
        // failed insert loses nothing, and the count is back to what it was before the loop moves
        // on.
        DeleteFromStl(stl, i + 1);
    }
    EndProgress();
    return fOk;
}
