// cmdline.cpp: parsing and applying command lines.
#include "shell/cmdline.h"
#include "commands/cmd.h"
#include "commands/cmddoc.h"
#include "commands/cmdinfo.h"
#include "display/swmdi.h"
#include "doc/doc.h"
#include "doc/workspace.h"
#include "project/cmdproj.h"
#include "project/project.h"
#include "shell/hubinit.h"
#include "shell/main.h"
#include "toolbox/dlgalert.h"
#include "toolbox/erc.h"
#include "toolbox/filepath.h"
#include "toolbox/strings.h"
#include "toolbox/winuni.h"
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

void SplitCommandWords(char* sz, char** rgszWords, int* pcWords, int cWordsMax)
{
    int c = 0;
    char* pch = sz;
    for (;;) {
        while (*pch == ' ' || *pch == '\t')
            ++pch;
        if (!*pch || c >= cWordsMax)
            break;
        char* pchOut = pch;
        rgszWords[c++] = pch;
        for (;;) {
            char ch = *pch;
            if (ch == 0) {
                *pchOut = 0;
                break;
            }
            if (ch == ' ' || ch == '\t') {
                *pchOut = 0;
                ++pch;
                break;
            }
            if (ch != '"') {
                *pchOut++ = ch;
                ++pch;
                continue;
            }
            char* pchClose = strchr(pch + 1, '"');
            if (!pchClose) {
                // No closing quote: the word ends at it and the rest is further words.
                *pchOut = 0;
                ++pch;
                break;
            }
            size_t cch = pchClose - (pch + 1);
            memmove(pchOut, pch + 1, cch);
            pchOut += cch;
            pch = pchClose + 1;
        }
    }
    *pcWords = c;
}

void CmdLineArgs::Clear() { *this = CmdLineArgs{}; }

void CmdLineArgs::Parse(const char* sz)
{
    Clear();
    snprintf(szText, sizeof szText, "%s", sz ? sz : "");
    char* rgsz[cCmdLineWordsMax + 1];
    int c = 0;
    SplitCommandWords(szText, rgsz, &c, cCmdLineWordsMax + 1);
    for (int i = 1; i < c; ++i)
        rgszWords[cWords++] = rgsz[i];
}

namespace {

bool FOptionWord(const char* sz) { return sz[0] == '-' || sz[0] == '/'; }

}  // namespace

bool CmdLineArgs::FHasOption(const char* szName) const
{
    for (int i = 0; i < cWords; ++i)
        if (FOptionWord(rgszWords[i]) && FEqualSzNoCase(rgszWords[i] + 1, szName))
            return true;
    return false;
}

bool CmdLineArgs::FGetOptionArg(const char* szName, char* szBuf) const
{
    for (int i = 0; i + 1 < cWords; ++i) {
        if (FOptionWord(rgszWords[i]) && FEqualSzNoCase(rgszWords[i] + 1, szName)) {
            snprintf(szBuf, 256, "%s", rgszWords[i + 1]);
            return true;
        }
    }
    return false;
}

bool CmdLineArgs::FForwardToInstance() const
{
    if (cWords == 0 || FHasOption("ni"))
        return false;
    if (FHasOption("i"))
        return true;
    for (int i = 0; i < cWords; ++i) {
        const char* sz = rgszWords[i];
        if (FOptionWord(sz) || FHasExt(sz, ".corproj") || FHasExt(sz, ".corwork"))
            return false;
    }
    return true;
}

namespace {

struct ApplyState {
    int32_t lnPending = 0;
    bool fNoWorkspace = false;   // a ".corwork" argument or a project option
    bool fOpenedFiles = false;
    Doc* pdocFront = nullptr;
};

bool FHasFolderPart(const char* sz) { return strchr(sz, '\\') || strchr(sz, '/') || strchr(sz, ':'); }

void OpenFileArg(const char* szWord, const char* szStartDir, bool fFront, ApplyState* pst)
{
    if (!szWord[0])
        return;   // what an unclosed quote leaves names nothing
    // A name cut to fit would open, or offer to create, another file.
    char szArg[256], szFull[256] = "";
    if (strlen(szWord) < sizeof szArg) {
        strcpy(szArg, szWord);
        MakeFullPathInDir(szStartDir && szStartDir[0] ? szStartDir : ".", szArg, szFull);
    }
    if (!szFull[0]) {
        AlertWarning(ercPathTooLong, szWord);
        return;
    }
    if (FDirExists(szFull))
        return;   // the Project Window's folder browser does not exist yet
    if (FHasExt(szFull, ".corwork")) {
        if (!FFileFound(szFull, nullptr))
            AlertWarning("\"%s\" does not exist.", szFull);
        else
            FLoadWorkspace(szFull, true);
        pst->fNoWorkspace = true;
        return;
    }
    Doc* pdoc = PdocOpenInteractiveInProject(szFull, 0, 0, -1);
    if (!pdoc)
        return;
    pst->fOpenedFiles = true;
    SwShowDocAtPos(pdoc, pst->lnPending, 0);
    AddRecentFile(pdoc);
    pst->lnPending = 0;
    if (fFront)
        pst->pdocFront = pdoc;
    if (FHasFolderPart(szArg)) {
        char szDir[256];
        SplitPath(szFull, szDir, nullptr);
        if (szDir[0])
            FSetCurDir(szDir);
    }
}

void OpenProjectOption(const char* szName, const char* szStartDir, bool fRemember, ApplyState* pst)
{
    if (szStartDir && szStartDir[0])
        FSetCurDir(szStartDir);
    SetProjectNotRemembered(!fRemember);
    char sz[256];
    snprintf(sz, sizeof sz, "%s", szName);
    FOpenProjectAsCurrent(sz, true);
    pst->fNoWorkspace = true;
    UpdateAppTitle();
}

}  // namespace

int CmdLineArgs::Apply(bool fLoadWorkspace, const char* szStartDir)
{
    ApplyState st;
    bool fSync = false;
    for (int i = 0; i < cWords; ++i) {
        ClearOperationErrors();
        const char* sz = rgszWords[i];
        if (sz[0] == '+') {
            if (isdigit((unsigned char)sz[1])) {
                int n = atoi(sz + 1);
                st.lnPending = n < 1 ? 0 : n - 1;
            } else if (sz[1]) {
                OpenFileArg(sz + 1, szStartDir, true, &st);
            } else {
                AlertWarning("Line number or file name should follow '+'.");
            }
            continue;
        }
        if (!FOptionWord(sz)) {
            OpenFileArg(sz, szStartDir, false, &st);
            continue;
        }
        const char* szOpt = sz + 1;
        const char* szArg = i + 1 < cWords ? rgszWords[i + 1] : nullptr;
        if (!strcmp(szOpt, "?") || !strcmp(szOpt, "n") || !strcmp(szOpt, "ni") || !strcmp(szOpt, "i")
            || !strcmp(szOpt, "s") || !strcmp(szOpt, "restart") || !strncmp(szOpt, "reset", 5)) {
            // start-up options, carried out before
        } else if (!strcmp(szOpt, "c")) {
            if (szArg) {
                snprintf(szCommand, sizeof szCommand, "%s", szArg);
                ++i;
            }
        } else if (!strcmp(szOpt, "f")) {
            if (!szArg)
                AlertWarning("You must specify a symbol name with the /f option.");
            else
                ++i;   // symbol lookup comes with the lookup commands
        } else if (!strcmp(szOpt, "print")) {
            if (!szArg)
                AlertWarning("You must specify a file name with the /print option.");
            else
                ++i;   // printing comes with the print manager
        } else if (!strcmp(szOpt, "diff")) {
            if (i + 2 < cWords && !FOptionWord(rgszWords[i + 1]) && !FOptionWord(rgszWords[i + 2])) {
                fDiff = true;
                snprintf(szDiff1, sizeof szDiff1, "%s", rgszWords[i + 1]);
                snprintf(szDiff2, sizeof szDiff2, "%s", rgszWords[i + 2]);
                i += 2;
            } else if (szArg && !FOptionWord(szArg)) {
                ++i;
            }
        } else if (!strcmp(szOpt, "p") || !strcmp(szOpt, "pt")) {
            if (!szArg) {
                AlertWarning("You must specify a project name with the /p and /pt options.");
                break;
            }
            OpenProjectOption(szArg, szStartDir, !strcmp(szOpt, "p"), &st);
            ++i;
        } else if (!strcmp(szOpt, "pc")) {
            if (FCloseCurrentProject(true))
                SaveCurrentProjectRegistry();
        } else if (!strcmp(szOpt, "u") || !strcmp(szOpt, "ub")) {
            fSync = true;
        } else {
            AlertWarning("Invalid Option: %s", sz);
        }
    }
    if (fLoadWorkspace && !st.fNoWorkspace) {
        char szWork[256];
        GetProjWorkspacePath(iprojCurrent, szWork);
        // The line's own files are what the user asked for: the previous session's are not
        // opened beside them.
        if (FFileFound(szWork, nullptr))
            FLoadWorkspace(szWork, !st.fOpenedFiles);
    }
    if (st.pdocFront) {
        DocMoveToFront(st.pdocFront);
        SwShowDoc(st.pdocFront, -1);
    }
    if (fSync)
        RunCmd(135, cmdsrcMenu);
    return 1;
}

int RunCommandOrMacroByName(const char* szName)
{
    int icmd = szName && szName[0] ? IcmdFromName(szName) : 0;
    if (icmd)
        return RunCmd(icmd, cmdsrcMenu) ? 0 : 1;
    return 1;   // custom commands and macros by name come with their runners
}

int HandleExternalCommandRequest(const char* szCmdLine, const char* szDir)
{
    CmdLineArgs* pargs = new CmdLineArgs;
    pargs->Parse(szCmdLine);
    int ok = pargs->Apply(false, szDir);
    if (ok && pargs->szCommand[0])
        RunCommandOrMacroByName(pargs->szCommand);
    delete pargs;
    return ok;
}
