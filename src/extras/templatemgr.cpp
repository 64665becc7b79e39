// templatemgr.cpp: the program's snippet library, its files and options, the built-in snippets,
// the snippets offered to completion and the snippet menu.
#include "extras/templatemgr.h"
#include "commands/cmd.h"
#include "display/swedit.h"
#include "display/swmdi.h"
#include "doc/doc.h"
#include "project/project.h"
#include "shell/hubinit.h"
#include "symbols/tag.h"
#include "symbols/tll.h"
#include "toolbox/erc.h"
#include "toolbox/filepath.h"
#include "toolbox/menu.h"
#include "toolbox/strings.h"
#include "toolbox/xmldoc.h"
#include <cstdio>
#include <cstring>

namespace {

// Owns the program's one snippet list and moves snippets between it, the global file and the
// current project's file. FInit must run first; until then the list is null and there are no
// snippets to save, offer or insert. The list has a change count per storage and this code a saved
// count for each; a save writes only when the two differ, so a load or removal that should not
// cause a write has to take the new count. Completion and the menu read the same list: menu
// commands name a snippet by its position, completion entries by its serial.
TemplateList* plistProgram;
char szSnippetDirConfigured[256];
// The list's global change count as of the last load or save; equal counts mean there is nothing
// to write.
int32_t cGlobalSaved = -1;
int32_t cProjectSaved = -1;
// The global file that failed to load: never written over in this run.
bool fGlobalRefused;
SnippetOptions snippetOptions = {1, 1};
// Thirty entries: the activate command, the separator, up to 27 snippet commands and the closing
// 0. GetSnippetCmdList hands out this array itself, so a later call overwrites an earlier result.
int32_t rgSnippetMenu[2 + cSnippetMenuMax + 1];

constexpr int cmdActivateSnippetWindow = 784;

struct Builtin {
    const char* name;
    const char* description;
    const char* language;
    int startOnNewLine;
    const char* text;
};
// AddBuiltins copies these strings. The date and time snippets have startOnNewLine 0 and can be
// offered in mid-line; the others only at a line's start.
const Builtin rgBuiltin[] = {
    {"date", "insert today's date", "All", 0, "$date$"},
    {"time", "insert the current time", "All", 0, "$time$"},
    {"for", "for loop", "All with { }", 1, "for ($i$ = 0; $i$ < $lim$; ++$i$)\n\t{\n\t$end$\n\t}\n"},
    {"if", "if block", "All with { }", 1, "if ($i$)\n\t{\n\t$end$\n\t}\n"},
    {"ife", "if-else block", "All with { }", 1, "if ($i$)\n\t{\n\t$trueblock$\n\t}\nelse\n\t{\n\t$falseblock$\n\t}\n"},
    {"ifsur", "surround with if block", "All with { }", 1, "if ($i$)\n\t{\n\t$selection$\n\t}\n"},
};

bool FSetSz(char** psz, const char* sz)
{
    char* szNew = SzDup(sz);
    if (!szNew)
        return false;
    FreePv(*psz);
    *psz = szNew;
    return true;
}

// The loaded global snippets take the place of the ones in the program's list.
void TakeGlobalsFrom(TemplateList* pfrom)
{
    plistProgram->RemoveStorage(storageGlobal);
    for (Template& t : *pfrom) {
        // The strings change hands: the copy holds them, the source's pointers are nulled so that
        // pfrom's destructor cannot free them a second time, and Add then takes them or frees
        // them.
        Template copy = t;
        t.name = t.description = t.text = t.language = nullptr;
        plistProgram->Add(&copy);
    }
    pfrom->Empty();
    plistProgram->BumpChangeCount(storageGlobal);
}

}  // namespace

SnippetOptions& SnippetOpts() { return snippetOptions; }
void SetSnippetOptionDefaults() { snippetOptions = {1, 1}; }

int FWriteSnippetOptions(XmlNode* psection)
{
    XmlNode* p = psection->AddChild("SnippetOptions");
    return p && p->FAddAttrInt("UseAutoComplete", snippetOptions.UseAutoComplete) &&
           p->FAddAttrInt("EnableVariables", snippetOptions.EnableVariables);
}

void ReadSnippetOptions(const XmlNode* psection)
{
    const XmlNode* p = psection ? psection->FindChild("SnippetOptions") : nullptr;
    if (!p)
        return;
    snippetOptions.UseAutoComplete = p->GetAttrIntOr("UseAutoComplete", 0) ? 1 : 0;
    snippetOptions.EnableVariables = p->GetAttrIntOr("EnableVariables", 1) ? 1 : 0;
}

TemplateList* PtemplateListProgram() { return plistProgram; }

void GetStorageName(int storage, char* szOut)
{
    strcpy(szOut, storage == storageGlobal ? "Global" : storage == storageProject ? "Project" : "");
}

// ---- The manager ----

namespace SnippetMgr {

bool FInit()
{
    if (!plistProgram)
        plistProgram = PtemplateListCreate();
    if (!plistProgram)
        return false;
    fGlobalRefused = false;
    // The result is not looked at: without a global file, or with a bad one, the program starts
    // all the same.
    FLoadGlobalSnippets();
    SetCmdSubmenuProvider(829, GetSnippetCmdList);
    return true;
}

void Shutdown()
{
    delete plistProgram;
    plistProgram = nullptr;
    cGlobalSaved = cProjectSaved = -1;
}

void SetSnippetDir(const char* szDir) { snprintf(szSnippetDirConfigured, sizeof szSnippetDirConfigured, "%s", szDir ? szDir : ""); }

void GetSnippetDir(char* szOut)
{
    if (szSnippetDirConfigured[0] && FDirExists(szSnippetDirConfigured)) {
        snprintf(szOut, 256, "%s", szSnippetDirConfigured);
        return;
    }
    char szUser[256], szDir[512];
    GetUserDataDir(szUser);
    MakePath(szUser, "Snippets", szDir);
    if (FDirExists(szDir) || FMakeDir(szDir))
        snprintf(szOut, 256, "%s", szDir);
    else
        snprintf(szOut, 256, "%s", szUser);
}

void GetGlobalSnippetPath(char* szOut)
{
    char szDir[256], szName[64], szPath[512];
    GetSnippetDir(szDir);
    snprintf(szName, sizeof szName, "global%s", ".snippets.xml");
    MakePath(szDir, szName, szPath);
    snprintf(szOut, 256, "%s", szPath);
}

bool FGetProjectSnippetPath(char* szOut)
{
    szOut[0] = 0;
    if (iprojCurrent < 0)
        return false;
    char szDir[256], szProj[256], szName[300], szPath[600];
    GetProjDataDir(iprojCurrent, szDir);
    GetProjName(iprojCurrent, szProj);
    if (!szDir[0] || !szProj[0])
        return false;
    snprintf(szName, sizeof szName, "%s.snippets.xml", szProj);
    MakePath(szDir, szName, szPath);
    snprintf(szOut, 256, "%s", szPath);
    return true;
}

bool FGlobalFileRefused() { return fGlobalRefused; }

bool FLoadGlobalSnippets()
{
    if (!plistProgram)
        return false;
    char szPath[256];
    GetGlobalSnippetPath(szPath);
    if (!FFileExists(szPath))
        return false;
    TemplateList* pnew = PtemplateListCreate();
    if (!pnew)
        return false;
    bool fOk = pnew->FLoadFile(szPath, storageGlobal);
    if (fOk) {
        TakeGlobalsFrom(pnew);
        fGlobalRefused = false;
    } else {
        fGlobalRefused = true;
        LogWarning("The snippet file %s was not loaded; it is kept as it is", szPath);
    }
    delete pnew;
    // TakeGlobalsFrom moved the change count; without this line the next save would write back
    // what was just read.
    cGlobalSaved = plistProgram->cGlobalChange;
    return fOk;
}

bool FSaveGlobalSnippets()
{
    // The count is tested before the refusal, so an unchanged list is a success even when the file
    // was refused; only changes that cannot be stored give false.
    if (!plistProgram || plistProgram->cGlobalChange == cGlobalSaved)
        return true;
    if (fGlobalRefused)
        return false;
    char szPath[256];
    GetGlobalSnippetPath(szPath);
    if (!plistProgram->FSaveFile(szPath, storageGlobal))
        return false;
    // Only after the write succeeded, so that a failed save is tried again at the next call.
    cGlobalSaved = plistProgram->cGlobalChange;
    return true;
}

bool FLoadProjectSnippets()
{
    if (!plistProgram)
        return false;
    char szPath[256];
    bool fOk = FGetProjectSnippetPath(szPath) && plistProgram->FLoadFile(szPath, storageProject);
    // Loading raises the count; taking it here marks the snippets as already saved.
    cProjectSaved = plistProgram->cProjectChange;
    return fOk;
}

void ReloadProjectSnippets()
{
    if (!plistProgram)
        return;
    cProjectSaved = plistProgram->cProjectChange - 1;
    FLoadProjectSnippets();
}

bool FSaveProjectSnippets()
{
    if (!plistProgram || plistProgram->cProjectChange == cProjectSaved)
        return true;
    char szPath[256];
    if (!FGetProjectSnippetPath(szPath) || !plistProgram->FSaveFile(szPath, storageProject))
        return false;
    cProjectSaved = plistProgram->cProjectChange;
    return true;
}

void RemoveProjectSnippets()
{
    if (!plistProgram)
        return;
    // Each removal raises the project count, so a save after this alone would write the project's
    // file without its snippets. DropProjectSnippets and SnippetsProjectClosing therefore take the
    // new count afterwards.
    plistProgram->RemoveStorage(storageProject);
}

void DropProjectSnippets()
{
    RemoveProjectSnippets();
    if (plistProgram)
        cProjectSaved = plistProgram->cProjectChange;
}

// Adds without looking for an existing copy, so a second call would double the built-ins;
// ResetGlobalSnippets empties the global storage first. When memory runs out it stops, and the
// ones added so far stay.
void AddBuiltins()
{
    if (!plistProgram)
        return;
    for (const Builtin& b : rgBuiltin) {
        Template t{};
        if (!t.FInitDefaults())
            return;
        bool fOk = FSetSz(&t.name, b.name) && FSetSz(&t.description, b.description) &&
                   FSetSz(&t.language, b.language) && FSetSz(&t.text, b.text);
        t.startOnNewLine = b.startOnNewLine;
        if (!fOk) {
            t.FreeStrings();
            return;
        }
        plistProgram->Add(&t);
    }
}

void ResetGlobalSnippets()
{
    if (!plistProgram)
        return;
    plistProgram->RemoveStorage(storageGlobal);
    AddBuiltins();
}

}  // namespace SnippetMgr

// Only the sign of iproj is used: the path comes from iprojCurrent, so that must already name the
// new project.
void ReloadSnippets(int32_t iproj)
{
    if (iproj >= 0)
        SnippetMgr::ReloadProjectSnippets();
    else
        SnippetMgr::DropProjectSnippets();
}

void SnippetsProjectClosing()
{
    // Saving has to come before the removal, since it writes what is in the list. A failed save is
    // only logged, and the snippets are removed anyway.
    if (!SnippetMgr::FSaveProjectSnippets())
        LogWarning("The project's snippets could not be saved");
    SnippetMgr::RemoveProjectSnippets();
    if (plistProgram)
        cProjectSaved = plistProgram->cProjectChange;
}

// ---- Completion ----

// The prefix is compared over its own length, but never past the name's end: a prefix longer
// than the name never matches.
int AddSnippetCompletions(Tll* ptll, const char* szPrefix, int ilang, bool fAtLineStart)
{
    if (!plistProgram || !ptll)
        return 0;
    size_t cchPrefix = strlen(szPrefix ? szPrefix : "");
    int c = 0;
    for (const Template& t : *plistProgram) {
        if (!t.enabled || (t.startOnNewLine && !fAtLineStart))
            continue;
        if (cchPrefix && (strlen(t.name) < cchPrefix || _strnicmp(t.name, szPrefix, cchPrefix) != 0))
            continue;
        if (ilang != -1 && !t.FMatchesLanguage(ilang))
            continue;
        TagLoc loc;
        t.ToTagLoc(&loc);
        if (FAddToTll(ptll, &loc))
            ++c;
    }
    return c;
}

// ---- The menu ----

const int32_t* GetSnippetCmdList(int /*icmd*/)
{
    int n = 0;
    rgSnippetMenu[n++] = cmdActivateSnippetWindow;
    rgSnippetMenu[n++] = -1;
    int cSnippets = plistProgram ? plistProgram->Count() : 0;
    for (int pos = 0; pos < cSnippets && pos < cSnippetMenuMax; ++pos) {
        // A command once allocated for a position is used again, so opening the menu repeatedly
        // makes no new ones. The command stands for the position: after the list changes it
        // inserts whatever snippet is there then.
        int icmd = IcmdFindAllocated(cmdInsertSnippetN, pos);
        if (!icmd) {
            AllocatedCmd ac = {cmdInsertSnippetN, pos, ""};
            icmd = IcmdAllocate(&ac);
        }
        if (icmd)
            rgSnippetMenu[n++] = icmd;
    }
    rgSnippetMenu[n] = 0;
    return rgSnippetMenu;
}

bool FSnippetCmdName(int pos, char* szOut, int cchMax)
{
    szOut[0] = 0;
    if (!plistProgram || pos < 0 || pos >= plistProgram->Count())
        return false;
    const Template* p = plistProgram->At(pos);
    int cb = 0;
    // An ampersand of the name is doubled so that it shows.
    for (const char* pch = p->name; *pch && cb + 2 <= cchMax; ++pch) {
        // The loop asks for room for two characters each time, so a doubled ampersand is never cut
        // in half: "R&D" becomes "R&&D".
        if (*pch == '&')
            szOut[cb++] = '&';
        szOut[cb++] = *pch;
    }
    szOut[cb] = 0;
    return cb > 0;
}

// Returns 0 when the snippet went in, else 1. The position is checked against the present list,
// which may have become shorter since the menu was built.
int CmdInsertSnippetN(int icmd)
{
    int pos = GetAllocatedCmdKey(icmd);
    Sw* psw = PswCurrent();
    if (!plistProgram || !psw || !psw->pdoc || pos < 0 || pos >= plistProgram->Count())
        return 1;
    if (!plistProgram->At(pos)->InsertInCurrentWindow())
        return 1;
    SwUpdate(psw);
    return 0;
}
