// cmdline.cpp: parsing and applying command lines.
#include "shell/cmdline.h"
#include "commands/cmd.h"
#include "commands/cmddoc.h"
#include "commands/cmdsel.h"
#include "extras/compare.h"
#include "toolbox/dlg.h"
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
#include "desk/clippal.h"
#include "extras/print.h"
#include "project/projfile.h"
#include "toolbox/file.h"
#include "toolbox/shellsvc.h"
#include "shell/config.h"
#include <dde.h>
#include <algorithm>
#include <vector>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Turns a command line into actions and lets other programs on the desktop drive the editor by
// DDE. Parse copies the text and splits it here in place; Apply then walks the words from left to
// right, opening files and carrying out options, and leaves the session's workspace, the symbol
// jump, the front document and the comparison until the words are done. The requests given to
// SetResetRequests must be in place before Apply runs, since it reads them. DDE text takes its own
// route: a client is registered on initiate, its execute block is decoded, split into bracketed
// groups, run and acknowledged.
void SplitCommandWords(char* sz, char** rgszWords, int* pcWords, int cWordsMax)
{
    int c = 0;
    char* pch = sz;
    for (;;) {
        // Blanks are skipped before the limit is tested, so words beyond cWordsMax are dropped
        // without notice, and trailing blanks make no empty word.
        while (*pch == ' ' || *pch == '\t')
            ++pch;
        if (!*pch || c >= cWordsMax)
            break;
        // pchOut writes while pch reads in the same buffer. It can't overtake pch because removed
        // quotes only shorten the word: a"b c"d becomes ab cd, two characters less.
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
                // Stepping over the lone quote guarantees progress. With x"y z the words are x, y
                // and z; a quote at the start of a word leaves an empty word before the rest,
                // which OpenFileArg ignores.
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

// The words are pointers into this object's own szText, so a copied CmdLineArgs would still point
// into the one it was copied from. The text has to live as long as the words are used.
void CmdLineArgs::Parse(const char* sz)
{
    Clear();
    snprintf(szText, sizeof szText, "%s", sz ? sz : "");
    // A text of 4095 characters still fits with its terminator; from 4096 on the cut applies.
    if (sz && strlen(sz) >= sizeof szText) {
        // Cut where the text ends, the last word may be a name cut short, which would open another
        // file: the line ends instead at the last blank outside quotes, and that word goes whole.
        size_t ichCut = 0;
        bool fQuoted = false;
        for (size_t ich = 0; szText[ich]; ++ich)
            if (szText[ich] == '"')
                fQuoted = !fQuoted;
            else if (!fQuoted && (szText[ich] == ' ' || szText[ich] == '\t'))
                ichCut = ich;
        szText[ichCut] = 0;
        LogWarning("Command line too long: cut after %u bytes", (unsigned)ichCut);
    }
    // One slot more than the object keeps, for the program name that the loop below skips; thus up
    // to 300 real words survive and cWords can't pass the end of rgszWords.
    char* rgsz[cCmdLineWordsMax + 1];
    int c = 0;
    SplitCommandWords(szText, rgsz, &c, cCmdLineWordsMax + 1);
    for (int i = 1; i < c; ++i)
        rgszWords[cWords++] = rgsz[i];
}

namespace {

// A name beginning with a slash, such as /src/a.c, counts as an option too. An empty word and one
// starting with '+' do not.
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
    // The bound leaves out the last word, so an option with nothing after it gives false and szBuf
    // is left untouched. The next word is taken even if it looks like an option itself, and is cut
    // at 255 characters.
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
    // Tested before "i", so "ni" wins when both are given.
    if (cWords == 0 || FHasOption("ni"))
        return false;
    if (FHasOption("i"))
        return true;
    for (int i = 0; i < cWords; ++i) {
        const char* sz = rgszWords[i];
        // Words starting with '+' pass this test, so a line such as +12 a.c can still be handed
        // over.
        if (FOptionWord(sz) || FHasExt(sz, ".corproj") || FHasExt(sz, ".corwork"))
            return false;
    }
    return true;
}

namespace {
// Outlives start-up: command lines handed over later are applied under the same requests until
// SetResetRequests replaces them. Only fSkipProject and fWorkspace are read by the code here.
ResetRequests resetRequests;
}  // namespace

void SetResetRequests(const ResetRequests& req) { resetRequests = req; }

bool FRunResetDialog(ResetRequests* preq)
{
    enum { rkText = 10, rkProject, rkConfig, rkLayout, rkWorkspace };
    const DlgItem rgit[] = {
        {1, 2, 2, 95,
         "Corlith is starting up. Select options below to restore items to defaults, or to prevent previous files "
         "from loading.",
         ditLabel, 0, rkText, 0, 0},
        {3, 2, 1, 95, nullptr, ditSeparator, 0, 0, 0, 0},
        {4, 2, 2, 95,
         "Do not open the previous &Project. No project, or project files will be opened. You can still use Project "
         "> Open Project later to open the project.",
         ditCheck, 0, rkProject, 0, 0},
        {6, 2, 2, 95,
         "Reset the &Configuration settings. This resets most options to defaults, and backs up your current "
         "settings. You can use Options > Load Configuation later to load a saved configuration file.",
         ditCheck, 0, rkConfig, 0, 0},
        {8, 2, 2, 95,
         "Reset the Window &Layout. This resets the docked and floating panels to their default positions, and backs "
         "up your current layout file. You can use View > Load Layout later to load a saved layout file.",
         ditCheck, 0, rkLayout, 0, 0},
        {10, 2, 2, 95,
         "Do not open the files that were open in the last session. This resets session information such as text "
         "input history, and dialog box positions.",
         ditCheck, 0, rkWorkspace, 0, 0},
        {13, 57, 1, 12, "Start", ditButton, difEnds | difReadBack | difDefault, dlgKeyOk, 0, 0},
        {13, 71, 1, 12, "Exit", ditButton, difEnds, dlgKeyCancel, 0, 0},
        {13, 85, 1, 12, "Help", ditButton, 0, dlgKeyHelp, 0, 0},
        {0, 0, 0, 0, nullptr, ditEnd, 0, 0, 0, 0},
    };
    const DlgTable dt = {0, 0, 15, 99, "Corlith Reset", nullptr, dlgfRowFirst, 0, rgit};
    // Filled in the order of the ditCheck items in rgit, so moving, adding or removing a check box
    // means changing the indexes below as well.
    intptr_t values[4] = {};   // the check boxes, the items that take values
    if (DlgRun(&dt, 0, values) != dlgKeyOk)
        return false;
    // Or-ing keeps a request that was already set, for instance by a reset option, even if its box
    // was left unticked. On Exit nothing in *preq changes.
    preq->fSkipProject |= values[0] != 0;
    preq->fConfig |= values[1] != 0;
    preq->fLayout |= values[2] != 0;
    preq->fWorkspace |= values[3] != 0;
    return true;
}

namespace {

// What one word leaves for later words, or for the steps after the loop, within a single Apply
// call.
struct ApplyState {
    char szSymbol[256] = "";   // the "f" option's symbol
    // Zero-based line for the next file opened: +12 stores 11.
    int32_t lnPending = 0;
    bool fNoWorkspace = false;   // a ".corwork" argument or a project option
    bool fOpenedFiles = false;
    Doc* pdocFront = nullptr;
};

bool FHasFolderPart(const char* sz) { return strchr(sz, '\\') || strchr(sz, '/') || strchr(sz, ':'); }

// Opens the file as a file argument, prints it and closes it without asking.
void PrintFileArg(const char* szWord, const char* szStartDir)
{
    // Left empty when the word doesn't fit, so the single test below reports both that case and a
    // full path that could not be made.
    char szFull[256] = "";
    if (strlen(szWord) < sizeof szFull)
        MakeFullPathInDir(szStartDir && szStartDir[0] ? szStartDir : ".", szWord, szFull);
    if (!szFull[0]) {
        AlertWarning(ercPathTooLong, szWord);
        return;
    }
    // Looked up first to tell a document the user already had open from one opened just for
    // printing; only the latter is closed at the end, whether or not printing succeeded.
    Doc* pdocOpen = PdocFromPath(szFull);
    Doc* pdoc = pdocOpen ? pdocOpen : PdocOpenInteractiveInProject(szFull, 0, 0, -1);
    if (!pdoc)
        return;
    FPrintDoc(pdoc, false);
    if (!pdocOpen)
        FCloseDoc(pdoc, false);
}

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
    // Tested before the open below, so a folder given as an argument does nothing and shows no
    // message.
    if (FDirExists(szFull))
        return;   // the Project Window's folder browser does not exist yet
    if (FHasExt(szFull, ".corwork")) {
        if (!FFileFound(szFull, nullptr))
            AlertWarning("\"%s\" does not exist.", szFull);
        else if (!resetRequests.fWorkspace)
            FLoadWorkspace(szFull, true);
        // Set even when the file is missing or was skipped because of the reset request: naming a
        // workspace replaces the previous session's in either case.
        pst->fNoWorkspace = true;
        return;
    }
    // A bare name with a project current: the start folder's file, else the project's symbol.
    if (!FHasFolderPart(szArg) && iprojCurrent >= 0 && !FFileFound(szFull, nullptr)) {
        JumpToSymbolNamed(szArg);
        // A symbol jump counts as an opened file, so Apply will not bring back the previous
        // session's files beside it.
        pst->fOpenedFiles = true;
        return;
    }
    Doc* pdoc = PdocOpenInteractiveInProject(szFull, 0, 0, -1);
    if (!pdoc)
        return;
    pst->fOpenedFiles = true;
    SwShowDocAtPos(pdoc, pst->lnPending, 0);
    AddRecentFile(pdoc);
    // A line number serves one opened file: with +12 a.c b.c, a.c is shown at line index 11 and
    // b.c at 0.
    pst->lnPending = 0;
    if (fFront)
        pst->pdocFront = pdoc;
    // Only a word that itself named a folder moves the current directory; a bare name leaves it
    // alone. szArg is tested because szFull is a full path in both cases.
    if (FHasFolderPart(szArg)) {
        char szDir[256];
        SplitPath(szFull, szDir, nullptr);
        if (szDir[0])
            FSetCurDir(szDir);
    }
}

void OpenProjectOption(const char* szName, const char* szStartDir, bool fRemember, ApplyState* pst)
{
    // Has to precede the open, so that the caller's folder is current while the project name is
    // being used.
    if (szStartDir && szStartDir[0])
        FSetCurDir(szStartDir);
    // Set before the open as well. "p" arrives here with fRemember true and "pt" with false.
    SetProjectNotRemembered(!fRemember);
    char sz[256];
    snprintf(sz, sizeof sz, "%s", szName);
    FOpenProjectAsCurrent(sz, true);
    // Set whether or not the project opened, since the result of the open is not tested; the
    // loading step at the end of Apply is then skipped.
    pst->fNoWorkspace = true;
    UpdateAppTitle();
}

}  // namespace

// Options that take an argument advance i past it, otherwise the argument would be handled again
// as a file. The "c" name is only stored in szCommand; running it is up to the caller.
int CmdLineArgs::Apply(bool fLoadWorkspace, const char* szStartDir)
{
    ApplyState st;
    bool fSync = false;
    for (int i = 0; i < cWords; ++i) {
        // Done for each word, so that errors left by one argument are not still pending when the
        // next is handled.
        ClearOperationErrors();
        const char* sz = rgszWords[i];
        if (sz[0] == '+') {
            if (isdigit((unsigned char)sz[1])) {
                int n = atoi(sz + 1);
                // Turns the one-based number into a zero-based line: +12 gives 11, while +0 gives
                // 0 instead of a negative line.
                st.lnPending = n < 1 ? 0 : n - 1;
            } else if (sz[1]) {
                // Opens like a plain file word but also asks for the front; with several such
                // words the last one opened wins.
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
        // These must be accepted here or they would end in the "Invalid Option" message below. The
        // last test compares five characters only, so words that merely begin with "reset" match
        // too.
        if (!strcmp(szOpt, "?") || !strcmp(szOpt, "n") || !strcmp(szOpt, "ni") || !strcmp(szOpt, "i")
            || !strcmp(szOpt, "s") || !strcmp(szOpt, "restart") || !strncmp(szOpt, "reset", 5)) {
            // start-up options, carried out before
        } else if (!strcmp(szOpt, "c")) {
            if (szArg) {
                snprintf(szCommand, sizeof szCommand, "%s", szArg);
                ++i;
            }
        } else if (!strcmp(szOpt, "f")) {
            if (!szArg) {
                AlertWarning("You must specify a symbol name with the /f option.");
            } else {
                snprintf(st.szSymbol, sizeof st.szSymbol, "%s", szArg);
                ++i;
            }
        } else if (!strcmp(szOpt, "print")) {
            if (!szArg) {
                AlertWarning("You must specify a file name with the /print option.");
            } else {
                PrintFileArg(szArg, szStartDir);
                ++i;
            }
        } else if (!strcmp(szOpt, "diff")) {
            // Both names must be present and neither may look like an option. For /diff a.c b.c, i
            // is 0 and cWords 3, so 2 < 3 holds and i moves to the second name.
            if (i + 2 < cWords && !FOptionWord(rgszWords[i + 1]) && !FOptionWord(rgszWords[i + 2])) {
                fDiff = true;
                snprintf(szDiff1, sizeof szDiff1, "%s", rgszWords[i + 1]);
                snprintf(szDiff2, sizeof szDiff2, "%s", rgszWords[i + 2]);
                i += 2;
            } else if (szArg && !FOptionWord(szArg)) {
                // A lone name after "diff" is skipped, so that it isn't opened as an ordinary
                // file; no comparison follows.
                ++i;
            }
        } else if ((!strcmp(szOpt, "p") || !strcmp(szOpt, "pt") || !strcmp(szOpt, "pc"))
                   && resetRequests.fSkipProject) {
            LogMsg("Option %s not carried out: the Reset dialog asked not to open the previous project", sz);
            if (strcmp(szOpt, "pc") && szArg)
                ++i;
        } else if (!strcmp(szOpt, "p") || !strcmp(szOpt, "pt")) {
            if (!szArg) {
                AlertWarning("You must specify a project name with the /p and /pt options.");
                // A missing argument means this was the last word, so leaving the loop loses
                // nothing and the steps after it still run.
                break;
            }
            OpenProjectOption(szArg, szStartDir, !strcmp(szOpt, "p"), &st);
            ++i;
        } else if (!strcmp(szOpt, "pc")) {
            // fNoWorkspace is not set here, so the session step below still runs, with whatever
            // iprojCurrent is after the close.
            if (FCloseCurrentProject(true))
                SaveCurrentProjectRegistry();
        } else if (!strcmp(szOpt, "u") || !strcmp(szOpt, "ub")) {
            // Only noted, so the command runs once, after the files and projects of the whole line
            // are in place, however often the option appears.
            fSync = true;
        } else {
            AlertWarning("Invalid Option: %s", sz);
        }
    }
    if (fLoadWorkspace && !st.fNoWorkspace) {
        if (resetRequests.fWorkspace) {
            AlertInfo("The files from your previous session were not opened because the Reset option was used to "
                      "start Corlith.");
        } else {
            char szWork[256];
            // Asked for after the loop, so it reflects a project that the options closed on the
            // way.
            GetProjWorkspacePath(iprojCurrent, szWork);
            // The line's own files (or a symbol to jump to) are what the user asked for: the
            // previous session's are not opened beside them.
            if (FFileFound(szWork, nullptr))
                FLoadWorkspace(szWork, !st.fOpenedFiles && !st.szSymbol[0]);
        }
    }
    if (st.szSymbol[0])
        JumpToSymbolNamed(st.szSymbol);
    // Comes after the workspace load and the symbol jump, so a file given as +name is shown over
    // what those two brought up.
    if (st.pdocFront) {
        DocMoveToFront(st.pdocFront);
        SwShowDoc(st.pdocFront, -1);
    }
    if (fSync)
        RunCmd(135, cmdsrcMenu);
    if (fDiff)
        ShowAndCompare(szDiff1, szDiff2);
    return 1;
}

int RunCommandOrMacroByName(const char* szName, int source)
{
    if (!szName || !szName[0])
        return 1;
    // Built-in names are tried first, so a custom command bearing the same name is not reached
    // from here. An index of 0 means not found.
    int icmd = IcmdFromName(szName);
    if (!icmd)
        icmd = IcmdFindUserCmd(szName);
    if (!icmd)
        return 1;   // macros by name come with their runner
    // A custom command starts programs and a macro may do anything the user can: another
    // program's wish alone does not run one.
    if (icmd >= icmdUserFirst && source == cmdsrcDde
        && !FAlertYesNoDefNo("A program asks to run \"%s\".\n\nRun it?", szName)) {
        LogMsg("DDE: running \"%s\" refused", szName);
        return 2;
    }
    return RunCmd(icmd, source) ? 0 : 1;
}

// The text must begin with a program name, because Parse drops the first word: given a.c b.c, only
// b.c would be opened. The "c" command runs after Apply, so it finds the line's files already
// open.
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

// ---- DDE ----

namespace {

constexpr int cmdCloseFile = 58;

std::string Utf8FromWide(const wchar_t* wsz)
{
    // With a length of -1 the size includes the terminator, so 1 means empty text and 0 a failed
    // conversion; both return an empty string. For "ab" cb is 3, and the final resize drops the
    // terminator to leave 2.
    int cb = ::WideCharToMultiByte(CP_UTF8, 0, wsz, -1, nullptr, 0, nullptr, nullptr);
    if (cb <= 1)
        return std::string();
    std::string str(cb, '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wsz, -1, str.data(), cb, nullptr, nullptr);
    str.resize(cb - 1);
    return str;
}

std::vector<HWND> ddeClients;   // windows a conversation was started with
bool fInDdeExecute;             // an alert's modal loop may deliver the next execute

// A client can vanish without sending WM_DDE_TERMINATE, and Windows may give its handle value to a
// new window later, which would then pass for a registered client.
void PruneDdeClients()
{
    ddeClients.erase(std::remove_if(ddeClients.begin(), ddeClients.end(), [](HWND h) { return !::IsWindow(h); }),
                     ddeClients.end());
}

bool FDdeClient(HWND hwnd) { return std::find(ddeClients.begin(), ddeClients.end(), hwnd) != ddeClients.end(); }

// The extension of a name (".c" of "x.c" or of ".c"); empty when none or when it is no plain one.
void GetDdeNewExt(const char* szArg, char* szExt)
{
    szExt[0] = 0;
    const char* pchDot = strrchr(szArg, '.');
    // The dot must belong to the name and not to a folder: in a.b\c the text from the last dot
    // holds a backslash, so there is no extension. At most 32 characters, dot included, fit the
    // caller's 40-byte buffer.
    if (!pchDot || strpbrk(pchDot, "\\/:*?\"<>|") || strlen(pchDot) > 32)
        return;
    strcpy(szExt, pchDot);
}

// Clip files are loaded only from the clips folder, as ".CLI" files: a path from another program
// names nothing else.
bool FLoadClipFromDde(const char* szArg)
{
    char szDir[256], szFull[256] = "", szDirOfFile[256];
    GetClipsDir(szDir);
    if (strlen(szArg) < sizeof szFull)
        MakeFullPath(szArg, szFull);
    if (!szDir[0] || !szFull[0] || !FHasExt(szFull, ".CLI")) {
        LogWarning("DDE: LOADCLIP refused for %s", szArg);
        return false;
    }
    SplitPath(szFull, szDirOfFile, nullptr);
    // Compares the folder of the full path, not the text as sent, and wants the clips folder
    // itself: a file in a subfolder is refused.
    if (!FSameFile(szDirOfFile, szDir)) {
        LogWarning("DDE: LOADCLIP refused outside the clips folder: %s", szArg);
        return false;
    }
    return LoadClipFile(szFull) != nullptr;
}

enum DdeResult { ddeGoOn, ddeStop };

// ddeStop ends the whole execute string, while ddeGoOn lets the next group run. A command that
// needs a current document or project and finds none counts as done, and so does an unknown name.
DdeResult RunDdeCommand(const std::string& name, const std::string& arg)
{
    char sz[256];
    // Refused rather than cut, as a shortened path could name another file; 255 characters is the
    // longest argument accepted.
    if (arg.size() >= sizeof sz) {
        AlertWarning(ercPathTooLong, arg.c_str());
        return ddeStop;
    }
    strcpy(sz, arg.c_str());
    const char* szName = name.c_str();
    LogMsg("DDE: %s(%s)", szName, sz);
    if (FEqualSzNoCase(szName, "OPEN"))
        return OpenFileByName(sz, false, true, nullptr, -1) == 0 ? ddeGoOn : ddeStop;
    if (FEqualSzNoCase(szName, "PRINT")) {
        if (!pdocCurrent)
            return ddeGoOn;
        return FPrintDoc(pdocCurrent, false) ? ddeGoOn : ddeStop;
    }
    if (FEqualSzNoCase(szName, "CLOSE")) {
        if (!pdocCurrent)
            return ddeGoOn;
        return RunCmd(cmdCloseFile, cmdsrcDde) ? ddeGoOn : ddeStop;
    }
    if (FEqualSzNoCase(szName, "NEW")) {
        char szExt[40];
        // Only the extension of the argument is used: c:\x\a.c passes on just ".c".
        GetDdeNewExt(sz, szExt);
        return NewFileNamed(szExt, false) == 0 ? ddeGoOn : ddeStop;
    }
    if (FEqualSzNoCase(szName, "EXIT") || FEqualSzNoCase(szName, "QUIT")) {
        // Posted: the acknowledgement goes out before the close asks its questions.
        if (hwndMainFrame)
            ::PostMessageW(hwndMainFrame, WM_CLOSE, 0, 0);
        return ddeGoOn;
    }
    if (FEqualSzNoCase(szName, "INSERT")) {
        if (!pdocCurrent)
            return ddeGoOn;
        return InsertFileAtSelection(sz) == 0 ? ddeGoOn : ddeStop;
    }
    if (FEqualSzNoCase(szName, "PROJ_ADDFILE")) {
        if (iprojCurrent < 0)
            return ddeGoOn;
        char szFull[256];
        MakeFullPath(sz, szFull);
        // An empty szFull means no full path could be made; that stops the string, as a failed add
        // does.
        return szFull[0] && FAddFileToProj(iprojCurrent, szFull) ? ddeGoOn : ddeStop;
    }
    if (FEqualSzNoCase(szName, "PROJ_REMOVEFILE")) {
        if (iprojCurrent < 0)
            return ddeGoOn;
        char szFull[256];
        MakeFullPath(sz, szFull);
        return szFull[0] && FRemoveProjectFile(iprojCurrent, szFull) ? ddeGoOn : ddeStop;
    }
    if (FEqualSzNoCase(szName, "LOADCLIP"))
        return FLoadClipFromDde(sz) ? ddeGoOn : ddeStop;
    // The source must be passed on: it is what makes RunCommandOrMacroByName ask before a custom
    // command. A refusal returns 2 and so stops the remaining groups.
    if (FEqualSzNoCase(szName, "RUNCMD"))
        return RunCommandOrMacroByName(sz, cmdsrcDde) == 0 ? ddeGoOn : ddeStop;
    return ddeGoOn;
}

}  // namespace

// Groups are parsed and run one at a time, so those ahead of a malformed one have already taken
// effect when the syntax error is returned.
WORD DdeRunExecuteString(const char* szExec, int* pcGroups)
{
    int cGroupsLocal;
    int& cGroups = pcGroups ? *pcGroups : cGroupsLocal;
    cGroups = 0;
    const char* pch = szExec;
    // Text that doesn't continue with '[' ends the run as done, so an empty string is acknowledged
    // with 0 groups.
    while (*pch == '[') {
        const char* pchOpen = strchr(pch + 1, '(');
        const char* pchBracket = strchr(pch + 1, ']');
        // The parenthesis must open before the bracket closes; otherwise [A][B(x)] would take
        // "A][B" as a name. A group without parentheses is therefore malformed.
        if (!pchOpen || (pchBracket && pchBracket < pchOpen))
            goto LSyntax;
        {
            std::string name(pch + 1, pchOpen - (pch + 1));
            const char* pchArg = pchOpen + 1;
            const char* pchClose;
            std::string arg;
            // Quotes let an argument contain ')': [OPEN("a(1).c")] gives a(1).c. Unquoted, the
            // argument would end at the first ')' as a(1 and the '.' after it would fail the ']'
            // test.
            if (*pchArg == '"') {
                const char* pchQuote = strchr(pchArg + 1, '"');
                if (!pchQuote || pchQuote[1] != ')')
                    goto LSyntax;
                arg.assign(pchArg + 1, pchQuote - (pchArg + 1));
                pchClose = pchQuote + 1;
            } else {
                pchClose = strchr(pchArg, ')');
                if (!pchClose)
                    goto LSyntax;
                arg.assign(pchArg, pchClose - pchArg);
            }
            if (pchClose[1] != ']')
                goto LSyntax;
            ClearOperationErrors();
            // Counted before it runs, so a group that then stops the string is included in
            // *pcGroups.
            ++cGroups;
            // The client is still told ddeAckDone here; the status separates well-formed text from
            // malformed text, not success from failure.
            if (RunDdeCommand(name, arg) != ddeGoOn)
                return ddeAckDone;
            pch = pchClose + 2;
        }
    }
    return ddeAckDone;
LSyntax:
    AlertInfo("DDE Exec syntax error: %s", szExec);
    return ddeAckSyntaxError;
}

bool FReadDdeExecuteText(HGLOBAL hCommands, bool fUnicode, std::string* pstr)
{
    pstr->clear();
    SIZE_T cb = hCommands ? ::GlobalSize(hCommands) : 0;
    if (!cb)
        return false;
    const void* pv = ::GlobalLock(hCommands);
    if (!pv)
        return false;
    bool fOk = false;
    // The search for the terminator never goes past the block or the limit. For UTF-16 the 65536
    // bytes are 32768 units, so the longest text is 32767.
    SIZE_T cbLook = cb < cbDdeExecuteMax ? cb : cbDdeExecuteMax;
    if (fUnicode) {
        const wchar_t* pwch = static_cast<const wchar_t*>(pv);
        SIZE_T cch = cbLook / sizeof(wchar_t), ich = 0;
        while (ich < cch && pwch[ich])
            ++ich;
        if (ich < cch) {
            std::wstring w(pwch, ich);
            *pstr = Utf8FromWide(w.c_str());
            fOk = true;
        }
    } else {
        const char* pch = static_cast<const char*>(pv);
        const void* pvNul = memchr(pch, 0, cbLook);
        if (pvNul) {
            int cch = (int)(static_cast<const char*>(pvNul) - pch);
            // One UTF-16 unit per byte is enough room, since ANSI text doesn't grow in units when
            // converted; the resize below trims what multibyte characters leave unused.
            std::wstring w(cch, L'\0');
            int cw = cch ? ::MultiByteToWideChar(CP_ACP, 0, pch, cch, w.data(), cch) : 0;
            w.resize(cw > 0 ? cw : 0);
            // Empty text is valid, although MultiByteToWideChar isn't called for it and cw is 0;
            // for other text 0 means the conversion failed.
            fOk = cch == 0 || cw > 0;
            if (fOk)
                *pstr = Utf8FromWide(w.c_str());
        }
    }
    ::GlobalUnlock(hCommands);
    return fOk;
}

LRESULT OnDdeInitiate(HWND hwndFrame, HWND hwndClient, LPARAM lParam)
{
    // The low word is the application atom. The topic in the high word is not examined, and a
    // request that names no application gets no answer.
    ATOM atomApp = LOWORD(lParam);
    wchar_t wszApp[64] = L"";
    if (!atomApp || !::GlobalGetAtomNameW(atomApp, wszApp, 64) || ::lstrcmpiW(wszApp, L"Corlith") != 0)
        return 0;
    if (!FWindowOfThisUser(hwndClient) || hwndClient == hwndFrame) {
        DWORD pid = 0;
        ::GetWindowThreadProcessId(hwndClient, &pid);
        LogWarning("DDE conversation refused: the client is not of this user (process %u)", (unsigned)pid);
        return 0;
    }
    PruneDdeClients();
    // The reply carries atoms of its own; those in the WM_DDE_INITIATE message belong to the
    // client.
    ATOM atomReplyApp = ::GlobalAddAtomW(L"Corlith");
    ATOM atomReplyTopic = ::GlobalAddAtomW(L"");
    // A client that does not answer must not hang the frame.
    DWORD_PTR result;
    if (!::SendMessageTimeoutW(hwndClient, WM_DDE_ACK, (WPARAM)hwndFrame, MAKELPARAM(atomReplyApp, atomReplyTopic),
                               SMTO_ABORTIFHUNG, 2000, &result)) {
        LogWarning("DDE conversation dropped: the client did not take the acknowledgement");
        return 0;
    }
    // Registered only once the acknowledgement was delivered, and once per window, so a client
    // that initiates twice is still a single entry and one terminate removes it.
    if (!FDdeClient(hwndClient))
        ddeClients.push_back(hwndClient);
    return 0;
}

void OnDdeTerminate(HWND hwndFrame, HWND hwndClient)
{
    if (!FDdeClient(hwndClient))
        return;
    // Removed before the answer is posted: if the client replies with another WM_DDE_TERMINATE, it
    // is unknown by then and the exchange ends.
    ddeClients.erase(std::find(ddeClients.begin(), ddeClients.end(), hwndClient));
    if (::IsWindow(hwndClient))
        ::PostMessageW(hwndClient, WM_DDE_TERMINATE, (WPARAM)hwndFrame, 0);
}

void DdeExecute(HWND hwndClient, HWND hwndFrame, HGLOBAL hCommands)
{
    if (!FDdeClient(hwndClient)) {
        DWORD pid = 0;
        ::GetWindowThreadProcessId(hwndClient, &pid);
        LogWarning("DDE execute dropped: no conversation with that window (process %u)", (unsigned)pid);
        return;
    }
    WORD status;
    std::string text;
    // Under a modal dialog (an alert's loop delivers posted messages) a command would close or
    // replace what the dialog works on: the client is told to come back later.
    if (fInDdeExecute || FInModalState() || AppRunState() != appRunNormal) {
        status = ddeAckBusy;
    } else if (!FReadDdeExecuteText(hCommands, ::IsWindowUnicode(hwndClient) != 0, &text)) {
        LogWarning("DDE execute dropped: unreadable, too long or without a terminator");
        status = ddeAckRefused;
    } else {
        // Set only around the run itself, so an execute that arrives in a nested message loop
        // meanwhile gets ddeAckBusy instead of starting inside this one.
        fInDdeExecute = true;
        status = DdeRunExecuteString(text.c_str());
        fInDdeExecute = false;
    }
    // The command block goes back to the client with the acknowledgement. The packed lParam
    // becomes the receiver's to free once posted; if the window is gone or the post fails, it must
    // be freed here.
    LPARAM lp = ::PackDDElParam(WM_DDE_ACK, status, reinterpret_cast<UINT_PTR>(hCommands));
    if (!::IsWindow(hwndClient) || !::PostMessageW(hwndClient, WM_DDE_ACK, (WPARAM)hwndFrame, lp))
        ::FreeDDElParam(WM_DDE_ACK, lp);
}

int CDdeConversations()
{
    // Windows closed without a terminate would otherwise still be counted.
    PruneDdeClients();
    return (int)ddeClients.size();
}
