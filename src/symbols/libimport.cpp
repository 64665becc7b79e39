// libimport.cpp: the imported-library lists and the import of library symbols.
#include "symbols/libimport.h"
#include "commands/cmdhandlers.h"
#include "commands/pathsearch.h"
#include "project/project.h"
#include "project/projset.h"
#include "project/projsync.h"
#include "shell/config.h"
#include "shell/hubinit.h"
#include "symbols/tag.h"
#include "toolbox/dlg.h"
#include "toolbox/dlgalert.h"
#include "toolbox/dlgcom.h"
#include "toolbox/dlgutil.h"
#include "toolbox/erc.h"
#include "toolbox/file.h"
#include "toolbox/filepath.h"
#include "toolbox/fileprim.h"
#include "toolbox/filedb.h"
#include "toolbox/stl.h"
#include "toolbox/stlmult.h"
#include "toolbox/strings.h"
#include "toolbox/textlist.h"
#include "toolbox/util.h"
#include "toolbox/winuni.h"
#include "toolbox/xmldoc.h"
#include <windows.h>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// Keeps lists that pair a library path with the project holding its symbols, and fills such
// projects from assemblies, Java classes or source trees. ImportByKind asks for a path and passes
// it to ImportLibrary or ImportSourceTree, or just lists an existing project. Those two prepare a
// project with FCreateImportProject, fill and close it, let FFinishImportProject swap it into
// place, and add the pair only when that succeeds. A changed list needs RebuildImportListText,
// which renews the cached text and flushes the lookup caches. Failures travel as a pending error,
// which callers read to decide whether to go on or to alert.
const char ercReflectionError[] = "Reflection error";
const char ercCannotLaunchReflector[] = "Cannot launch reflector tool";
const char ercOperationCanceled[] = "Operation Canceled";

namespace {

// Owned here: SetGlobalImportedLibs frees the old list when another takes its place. Null means no
// list, until ImportExternalSymbolsCmd makes one.
Stl* stlGlobalImports;
// The text of stlGlobalImports as TextOfList builds it, renewed when RebuildImportListText is
// given that list.
std::string szGlobalListText;
// When set, it answers in place of the file and folder choosers and of the include path prompt.
PfnImportAsk pfnAskForTest;
std::string reflectorDirForTest;

// Starts the names of both the folder and the project an import makes; RemoveImport looks for it
// before it offers to delete files.
const char szImportPrefix[] = "_import_";
const char ercImportCreate[] =
    "There was an error creating the import project: %s\n\nPlease exit any other instances of Corlith and try again.";

// Joins the project paths, not the library paths, each in quotes with semicolons between:
// "C:\p\a";"C:\p\b". A null or empty list gives an empty string.
std::string TextOfList(const Stl* stl)
{
    std::string s;
    for (int i = 0; stl && i < stl->count; ++i) {
        char sz[256];
        GetImportedLibProject(stl, i, sz);
        if (i)
            s += ";";
        s += "\"" + std::string(sz) + "\"";
    }
    return s;
}

}  // namespace

// ---- The lists ----

Stl* PGlobalImportedLibs() { return stlGlobalImports; }

void SetGlobalImportedLibs(Stl* stl)
{
    // Handing back the current list must not free it. The cached text is not rebuilt in this case,
    // so a list changed in place needs its own call of RebuildImportListText.
    if (stl == stlGlobalImports)
        return;
    FreeHstl(stlGlobalImports);
    stlGlobalImports = stl;
    // Comes after the assignment, because RebuildImportListText renews the cached text only for
    // the list the global pointer names.
    RebuildImportListText(stl);
}

// Gives "" for a null list or an index out of range, so a caller may pass a row number unchecked.
// szOut must hold 256 bytes.
void GetImportedLibProject(const Stl* stl, int i, char* szOut)
{
    szOut[0] = 0;
    if (!stl || i < 0 || i >= stl->count)
        return;
    char szLib[256];
    GetSzPairFromStl(stl, i, szLib, nullptr, szOut, nullptr);
}

void GetImportedLibLibrary(const Stl* stl, int i, char* szOut)
{
    szOut[0] = 0;
    if (!stl || i < 0 || i >= stl->count)
        return;
    char szProj[256];
    GetSzPairFromStl(stl, i, szOut, nullptr, szProj, nullptr);
}

int IImportedLib(const Stl* stl, const char* szLibrary)
{
    // A path without a canonical form leaves an error of its own: not the caller's.
    bool fPendingBefore = FErcPending();
    // Remembered so that the cleanup at the end cannot wipe out an error that was pending before
    // the search.
    int iFound = -1;
    for (int i = 0; stl && i < stl->count && iFound < 0; ++i) {
        char sz[256];
        // The text comparison comes first, so FSameFile is asked only about paths that are spelled
        // differently.
        GetImportedLibLibrary(stl, i, sz);
        // One library named two ways ("lib\..\a.dll", another case) is one pair: both would
        // name the same import project.
        if (FEqualSzNoCase(sz, szLibrary) || FSameFile(sz, szLibrary))
            iFound = i;
    }
    if (!fPendingBefore)
        ErcClear();
    return iFound;
}

bool FInsertImportPair(Stl* stl, int pos, const char* szLibrary, const char* szProject)
{
    if (!stl)
        return false;
    // A position outside the list means the end: with 3 pairs both -1 and 7 become 3.
    if (pos < 0 || pos > stl->count)
        pos = stl->count;
    bool fOk = FInsertSzPairInStl(stl, pos, szLibrary, 0, szProject, 0) != 0;
    RebuildImportListText(stl);
    return fOk;
}

void GetImportListText(const Stl* stl, char* szOut, int cbOut)
{
    std::string s = TextOfList(stl);
    // A text of exactly cbOut characters is already too long, since the terminating NUL needs a
    // byte.
    if ((int)s.size() >= cbOut) {
        // Cuts between entries, never inside a path. The search is for a semicolon followed by a
        // quote because a file name may itself contain a semicolon. For "C:\a";"C:\b", 13
        // characters, and cbOut 10, the separator at index 6 is found and the first entry remains.
        // If not even the first entry fits, the text is empty.
        size_t ich = s.rfind(";\"", cbOut - 1);
        s = ich == std::string::npos ? "" : s.substr(0, ich);
    }
    snprintf(szOut, cbOut, "%s", s.c_str());
}

// To be called after a list has changed. The cached text belongs to the global list alone, but the
// lookup caches are flushed whichever list is given.
void RebuildImportListText(const Stl* stl)
{
    if (stl == stlGlobalImports)
        szGlobalListText = TextOfList(stl);
    SdbcFlushLookupCaches();
}

const char* SzGlobalImportListText() { return szGlobalListText.c_str(); }

int FWriteImportList(const Stl* stl, XmlNode* pparent)
{
    XmlNode* pimports = pparent->AddChild("Imports");
    if (!pimports)
        return 0;
    XmlNode* plist = pimports->AddChild("ImportedLibs");
    if (!plist)
        return 0;
    // A null list adds no items, yet the two elements exist by now, so FReadImportList reads back
    // an empty list and does not take its early return.
    for (int i = 0; stl && i < stl->count; ++i) {
        char szLib[256], szProj[256];
        GetSzPairFromStl(stl, i, szLib, nullptr, szProj, nullptr);
        XmlNode* pitem = plist->AddChild("item");
        if (!pitem || !pitem->FAddAttr("LibraryFile", szLib) || !pitem->FAddAttr("LibraryProject", szProj))
            return 0;
    }
    return 1;
}

// Builds the new list completely before it frees the one in *pstl, so a failure leaves the
// caller's list as it was. *pstl must therefore be null or a list the caller owns.
int FReadImportList(Stl** pstl, const XmlNode* pparent)
{
    const XmlNode* pimports = pparent ? pparent->FindChild("Imports") : nullptr;
    // No "Imports" element is a success that leaves *pstl alone, which a caller can tell from an
    // empty list.
    if (!pimports)
        return 1;
    Stl* stl = HstlNew(8);
    if (!stl)
        return 0;
    if (const XmlNode* plist = pimports->FindChild("ImportedLibs"))
        for (const XmlNode* pitem = plist->firstChild; pitem; pitem = pitem->next) {
            if (!pitem->name || strcmp(pitem->name, "item") != 0)
                continue;
            char* szLib = nullptr;
            char* szProj = nullptr;
            bool fBoth = pitem->FGetAttrDup("LibraryFile", &szLib) && pitem->FGetAttrDup("LibraryProject", &szProj);
            // Paths are read back into buffers of 256 bytes, so a longer one is skipped, as is an
            // item with an absent or empty attribute. Such an item does not fail the read.
            bool fFits = fBoth && szLib[0] && szProj[0] && strlen(szLib) <= 255 && strlen(szProj) <= 255;
            if (fFits && !FInsertSzPairInStl(stl, -1, szLib, 0, szProj, 0)) {
                FreePv(szLib);
                FreePv(szProj);
                FreeHstl(stl);
                return 0;
            }
            FreePv(szLib);
            FreePv(szProj);
        }
    FreeHstl(*pstl);
    *pstl = stl;
    // A list being read for the global setting is not yet the global one here; its text is built
    // when SetGlobalImportedLibs takes it.
    RebuildImportListText(stl);
    return 1;
}

// ---- Names and paths ----

namespace {

bool FFullPath(const char* szPath, char* szOut)
{
    WszArg wsz(szPath);
    wchar_t rgwch[MAX_PATH];
    DWORD cwch = ::GetFullPathNameW(wsz.Wsz(), MAX_PATH, rgwch, nullptr);
    // When the buffer is too small, GetFullPathNameW returns the size it needs, so a value of
    // MAX_PATH or more is a failure and not a length.
    if (!cwch || cwch >= MAX_PATH)
        return false;
    // One wide character can take several bytes in UTF-8, so the length is tested again after the
    // conversion. 255 bytes and the NUL fill the caller's 256.
    int cb = CbUtf8FromRgwch(rgwch, (int)cwch, szOut, 255);
    if (cb <= 0 || cb > 255)
        return false;
    szOut[cb] = 0;
    return true;
}

void NewGuidName(char* szOut)
{
    // Without a GUID the tick count, as eight hex digits, serves as the name.
    if (!FNewGuidText(szOut, false))
        snprintf(szOut, 256, "%08lX", (unsigned long)::GetTickCount());
}

}  // namespace

// Tells whether a path lies strictly below the projects folder; the tree deletions here depend on
// it. Both sides are made full paths first, so a path that climbs out with ".." is judged by where
// it really leads. A path that cannot be resolved counts as outside.
bool FPathInsideProjectsDir(const char* szPath)
{
    char szDir[256], szFull[256], szDirFull[256];
    GetProjectsDir(szDir);
    if (!szDir[0] || !FFullPath(szPath, szFull) || !FFullPath(szDir, szDirFull))
        return false;
    CutTrailingBackslash(szDirFull);
    // The length test rejects the projects folder itself: for "C:\P", 4 characters, "C:\P\" with 5
    // fails and "C:\P\a" with 6 passes.
    return FPathInDir(szDirFull, szFull) && strlen(szFull) > strlen(szDirFull) + 1;
}

// Makes a name that can stand as one path component, from the given name or else from the library
// path. Whatever cannot be used ends in a generated name, so szOut is not left empty.
void ImportProjectName(const char* szLibrary, const char* szGiven, char* szOut)
{
    char sz[256];
    if (szGiven && szGiven[0]) {
        snprintf(sz, sizeof sz, "%s", szGiven);
    } else {
        snprintf(sz, sizeof sz, "%s", szLibrary);
        CutTrailingBackslash(sz);
        // Only a file loses its extension; a folder such as "v4.0" would otherwise lose part of
        // its name.
        if (!FIsDirectory(sz))
            RemoveExt(sz, nullptr);
    }
    szOut[0] = 0;
    // A longer text leaves szOut empty, and the test at the end then generates a name.
    if (strlen(sz) <= 120)
        LibraryFileNameFromPath(sz, szOut);
    // The system drops trailing dots and blanks from a file name.
    for (size_t cch = strlen(szOut); cch && (szOut[cch - 1] == '.' || szOut[cch - 1] == ' ');)
        szOut[--cch] = 0;
    // The name is pasted into a path, so separators, a colon or ".." would lead to another place,
    // and a device name cannot be a file. A name made of dots alone was trimmed to nothing above
    // and is caught here too.
    if (!szOut[0] || strlen(szOut) > 120 || strstr(szOut, "..") || strchr(szOut, '\\') || strchr(szOut, '/') ||
        strchr(szOut, ':') || FPathNamesDevice(szOut))
        NewGuidName(szOut);
}

bool ImportProjectPath(const char* szLibrary, const char* szGiven, char* szOut)
{
    char szName[256], szDir[256];
    ImportProjectName(szLibrary, szGiven, szName);
    GetProjectsDir(szDir);
    CutTrailingBackslash(szDir);
    // Each project gets a folder of its own name: for the name "foo" the path ends in
    // "\_import_foo\_import_foo". RemoveImport recognises this layout when it deletes the folder.
    std::string path = std::string(szDir) + "\\" + szImportPrefix + szName + "\\" + szImportPrefix + szName;
    szOut[0] = 0;
    // The path is assembled in a std::string and measured before the copy, so a long one is
    // refused, not cut to a different path.
    if (!szDir[0] || (int)path.size() >= cchProjBasePathMax || !FPathInsideProjectsDir(path.c_str()))
        return false;
    snprintf(szOut, 256, "%s", path.c_str());
    return true;
}

// ---- Running the reflectors ----

namespace {

void GetReflectorDir(char* szOut)
{
    if (!reflectorDirForTest.empty())
        snprintf(szOut, 256, "%s", reflectorDirForTest.c_str());
    else
        GetProgramDir(szOut);
    CutTrailingBackslash(szOut);
}

// Results of RunReflector; the exit code it hands back has a meaning only with runDone.
constexpr int runFailed = 0, runDone = 1, runCancelled = 2;

// Starts the command line hidden and waits for it, polling the progress display's Cancel; a
// cancel ends the child and waits for it to go.
int RunReflector(const char* szCmdLine, DWORD* pdwExit)
{
    *pdwExit = 0;
    WszArg wsz(szCmdLine);
    // CreateProcessW may write into its command line, so it gets a modifiable copy.
    std::wstring line = wsz.Wsz();
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION pi = {};
    // With no application name the program is taken from the start of the command line, which is
    // why ReflectLibrary puts the program path in quotes.
    if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi))
        return runFailed;
    ::CloseHandle(pi.hThread);
    int result = runDone;
    for (;;) {
        // The wait ends after 50 ms at the latest, so Cancel is polled about twenty times a second
        // while the child runs.
        DWORD w = ::WaitForSingleObject(pi.hProcess, 50);
        if (w == WAIT_OBJECT_0)
            break;
        // A failed wait is treated like a cancel; otherwise the loop would spin on a handle it
        // cannot wait for.
        if (w == WAIT_FAILED || FCheckCancel(-1)) {
            ::TerminateProcess(pi.hProcess, 1);
            ::WaitForSingleObject(pi.hProcess, INFINITE);
            result = runCancelled;
            break;
        }
    }
    if (result == runDone)
        ::GetExitCodeProcess(pi.hProcess, pdwExit);
    ::CloseHandle(pi.hProcess);
    return result;
}

bool FExtIn(const char* szPath, const char* szA, const char* szB) { return FHasExt(szPath, szA) || FHasExt(szPath, szB); }

}  // namespace

// Runs the external tool that writes source files for the library into the project's source
// folder, then adds those files and synchronizes the project. Returns 1 when done, and also for an
// extension no tool handles. Each return of 0 sets an error, by which ImportDirTree decides
// whether the rest of a tree can go on.
int ReflectLibrary(const char* szLibrary, int32_t iproj)
{
    bool fNet = FExtIn(szLibrary, ".dll", ".exe"), fJava = FExtIn(szLibrary, ".jar", ".class");
    if (!fNet && !fJava)
        return 1;
    char szOut[256], szDir[256];
    GetProjSourceDir(iproj, szOut);
    // The path ends up before a closing quote, and a backslash there would be read as escaping the
    // quote.
    CutTrailingBackslash(szOut);
    GetReflectorDir(szDir);
    std::string cmd;
    if (fJava) {
        char szJava[256];
        if (!FindOnPath("java", szJava)) {
            AlertWarning("%s", "java.exe could not be found. Make sure your PATH environment variable points to java.exe.");
            ErcSet(ercCannotLaunchReflector);
            return 0;
        }
        cmd = std::string("\"") + szJava + "\" -classpath \"" + szDir + "\" reflector";
    } else {
        cmd = std::string("\"") + szDir + "\\reflector.exe\"";
    }
    std::string args = std::string(" \"") + szLibrary + "\" \"" + szOut + "\"";
    BeginProgressCancel(0, 0, "Importing from %s...", szLibrary);
    DWORD dwExit = 0;
    std::string line = cmd + args;
    int run = RunReflector(line.c_str(), &dwExit);
    // Exit codes 0 and 1000 count as success. With another code the .NET tool has run but did not
    // manage the library, so the second tool gets the same arguments; a launch failure or a cancel
    // is not retried.
    if (run == runDone && fNet && dwExit != 0 && dwExit != 1000) {
        line = std::string("\"") + szDir + "\\reflector64.exe\"" + args;
        run = RunReflector(line.c_str(), &dwExit);
    }
    EndProgress();
    // Judges the last run, and line holds the command of that run, so the message shows what was
    // really started.
    if (run == runFailed) {
        AlertWarning("Corlith was unable to launch the library reflection tool.\n\nCommand Line = %s", line.c_str());
        ErcSet(ercCannotLaunchReflector);
        return 0;
    }
    if (run == runCancelled) {
        ErcSet(ercOperationCanceled);
        return 0;
    }
    if (dwExit != 0 && dwExit != 1000) {
        // The log gets each failure, while an alert is shown for Java and for code 1004 only.
        LogError("Reflection error: %s - Error code: %d", szLibrary, (int)dwExit);
        if (fJava)
            AlertWarning("There was a reflection error or a problem running the library reflection tool. Error code: "
                         "%d\n\nCommand Line = %s",
                         (int)dwExit, line.c_str());
        else if (dwExit == 1004)
            AlertWarning("%s", "A file I/O error occured while loading the .NET assembly.");
        ErcMarkReported(ErcSet(ercReflectionError));
        return 0;
    }
    int32_t cBefore = CFilesOfProj(iproj);
    // Success means that the project has grown: with 5 files before and 5 after, nothing was added
    // and the import counts as canceled.
    bool fAdded = FAddWildcardFilesToProj(iproj, fJava ? "*.java" : "*.cs") && CFilesOfProj(iproj) > cBefore;
    if (!fAdded) {
        FFlushProject(iproj);
        ErcSet(ercOperationCanceled);
        return 0;
    }
    FSyncProject(iproj, false, false, true, false, true);
    return 1;
}

namespace {

// Matching files under the folder (not hidden folders), each handed to pfn until it fails.
template <typename F>
bool FWalkTree(const std::string& dir, const char* szMask, int depth, F pfn)
{
    WIN32_FIND_DATAA fd;
    // The first pass hands out the files that match the mask. Folders need the second pass with
    // "*" below, because their names seldom match a mask such as "*.dll".
    HANDLE h = FindFirstFileUtf8((dir + "\\" + szMask).c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !pfn(dir + "\\" + fd.cFileName)) {
                ::FindClose(h);
                return false;
            }
        } while (FindNextFileUtf8(h, &fd));
        ::FindClose(h);
    }
    // Bounds the recursion without failing the walk: a folder at depth 65 still has its files
    // handed out, but is not searched for subfolders.
    if (depth > 64)
        return true;
    h = FindFirstFileUtf8((dir + "\\*").c_str(), &fd);
    // A folder that cannot be listed counts as one without subfolders, so the walk goes on
    // elsewhere.
    if (h == INVALID_HANDLE_VALUE)
        return true;
    bool fOk = true;
    do {
        // "." and ".." must be left out, or the walk would enter the same folder again. A false
        // result from below ends this loop and those of the callers.
        if ((fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !(fd.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) &&
            !FDotOrDotDot(fd.cFileName))
            fOk = FWalkTree(dir + "\\" + fd.cFileName, szMask, depth + 1, pfn);
    } while (fOk && FindNextFileUtf8(h, &fd));
    ::FindClose(h);
    return fOk;
}

}  // namespace

int ImportDirTree(const char* szFolder, int32_t iproj, const char* szMask)
{
    std::string root(szFolder);
    // Stops at 3 characters so that a drive root such as "C:\" keeps its backslash.
    while (root.size() > 3 && root.back() == '\\')
        root.pop_back();
    BeginProgressCancel(0, 0, "Counting files in %s...", szFolder);
    int c = 0;
    // Counts first, so that the second walk can show its progress against a total. The lambda is
    // copied down the recursion but counts through a reference, so c adds up over all folders.
    FWalkTree(root, szMask, 0, [&](const std::string&) { return ++c, true; });
    EndProgress();
    BeginProgressCancel(0, c, "Importing files from %s...", szFolder);
    ProjBeginBatch(iproj);
    int i = 0;
    // A failing callback only ends the walk, so ProjEndBatch and EndProgress below still run and
    // match their begin calls.
    bool fOk = FWalkTree(root, szMask, 0, [&](const std::string& path) {
        SetProgressPos(i++);
        if (ReflectLibrary(path.c_str(), iproj))
            return true;
        // One library the tool could not read does not stop the tree: its error is cleared and the
        // next file follows. Anything else, such as a cancel or a tool that cannot be started,
        // would hit the remaining files as well and ends the walk.
        if (ErcGetLast() != ercReflectionError)
            return false;
        ErcClear();
        return true;
    });
    ProjEndBatch(iproj);
    EndProgress();
    return fOk ? 1 : 0;
}

// ---- Import projects ----

namespace {

// Deletes a folder tree only inside the projects folder.
void DeleteTreeInside(const char* szDir)
{
    if (FPathInsideProjectsDir(szDir) && FDirExists(szDir))
        FDeleteDirTree(szDir);
}

// Drops the last component: "C:\P\_import_a\_import_a" gives "C:\P\_import_a".
void FolderOfBase(const char* szBase, char* szOut)
{
    snprintf(szOut, 256, "%s", szBase);
    if (char* pch = strrchr(szOut, '\\'))
        *pch = 0;
}

// Drops the project list's record of a base path (its files are gone or moved).
void ForgetListRecord(const char* szBase)
{
    char sz[256];
    snprintf(sz, sizeof sz, "%s", szBase);
    int32_t rn = RnProjFromPath(sz);
    if (rn < 0)
        return;
    if (Hfdb hfdb = HfdbOpenProjectsDb()) {
        DeleteRec(hfdb, rn);
        FCommitHfdb(hfdb);
        CloseHfdb(hfdb);
    }
}

// Where a new import project is built: the final place, or beside it when one is there already.
struct ImportTarget {
    char szBase[256];    // the final base path
    char szBuild[256];   // where it is built now
    bool fReplace;       // an old project of szBase is swapped out on success
};

// The steps before an import: the project closed or refused, the replace question, the folders
// and the empty import project made. False (said) when it cannot go on; *pfAsked... the caller
// gives up quietly when the user said No.
bool FCreateImportProject(const char* szBase, const char* szSourceDir, ImportTarget* pt)
{
    // Until an old project is found, the build place and the final place are the same.
    snprintf(pt->szBase, sizeof pt->szBase, "%s", szBase);
    snprintf(pt->szBuild, sizeof pt->szBuild, "%s", szBase);
    pt->fReplace = false;
    int32_t iproj = IprojFromBasePath(szBase);
    if (iproj >= 0) {
        // The current project is refused, while any other open project is closed, as its files may
        // be about to be replaced.
        if (iproj == iprojCurrent) {
            AlertWarning("%s", "You are trying to import into the current project. Please close the current project "
                               "before importing.");
            return false;
        }
        ProjClose(iproj, false);
    }
    char szCorproj[256];
    MakePathWithExt(szBase, ".corproj", szCorproj);
    // The project file decides whether this is a replacement; a folder without one is simply used.
    if (FFileExists(szCorproj)) {
        if (!FAlertYesNoDefNo("There already is an import library project with the same name: %s\n\nDo you want to "
                              "replace it?",
                              szBase))
            return false;
        pt->fReplace = true;
        char szDir[256], szName[256];
        SplitPath(szBase, szDir, szName);
        CutTrailingBackslash(szDir);
        // The replacement is built in a sibling folder, "C:\P\_import_a.new\_import_a" for
        // "C:\P\_import_a\_import_a", so the old project stays in place until the import has
        // succeeded.
        std::string aside = std::string(szDir) + ".new\\" + szName;
        if ((int)aside.size() >= cchProjBasePathMax) {
            AlertWarning(ercImportCreate, szBase);
            return false;
        }
        snprintf(pt->szBuild, sizeof pt->szBuild, "%s", aside.c_str());
        char szAsideDir[256];
        FolderOfBase(pt->szBuild, szAsideDir);
        // Clears what an earlier import may have left under the same ".new" name, in the project
        // list and on disk.
        ForgetListRecord(pt->szBuild);
        DeleteTreeInside(szAsideDir);
    }
    char szFolder[256];
    FolderOfBase(pt->szBuild, szFolder);
    // A library import gives no source folder, so its generated sources go beside the project. A
    // replacement starts with its own folder too, and ImportSourceTree points it at the real one
    // after opening it.
    const char* szSource = pt->fReplace || !szSourceDir ? szFolder : szSourceDir;
    // The location tests come first in the chain, so no folder is made for a path outside the
    // projects folder.
    bool fOk = FPathInsideProjectsDir(pt->szBuild) && FPathInsideProjectsDir(szFolder) &&
               (FDirExists(szFolder) || FMakeDirPath(szFolder)) && (FDirExists(szSource) || FMakeDirPath(szSource)) &&
               FMakeImportProject(pt->szBuild, szSource);
    if (!fOk) {
        AlertWarning(ercImportCreate, szBase);
        if (pt->fReplace) {
            DeleteTreeInside(szFolder);
            ForgetListRecord(pt->szBuild);
        }
        return false;
    }
    return true;
}

// After the import: a project built aside replaces the old one (the old folder removed, the new
// one moved into its place); a failure removes what was built aside and keeps the old project.
bool FFinishImportProject(const ImportTarget* pt, bool fSucceeded)
{
    // A project built at its final place needs no swap, so the result of the import is passed on
    // unchanged.
    if (!pt->fReplace)
        return fSucceeded;
    char szAsideDir[256], szDir[256];
    FolderOfBase(pt->szBuild, szAsideDir);
    FolderOfBase(pt->szBase, szDir);
    // The ".new" folder is about to be moved or deleted, so its record goes in either case.
    ForgetListRecord(pt->szBuild);
    if (!fSucceeded) {
        DeleteTreeInside(szAsideDir);
        return false;
    }
    if (!DeleteProjectFiles(pt->szBase)) {
        AlertWarning(ercImportCreate, pt->szBase);
        DeleteTreeInside(szAsideDir);
        return false;
    }
    DeleteTreeInside(szDir);
    // A move cannot put a folder where one still exists, so an old folder that was not completely
    // removed counts as a failure too.
    if (FDirExists(szDir) || !MoveFileUtf8(szAsideDir, szDir)) {
        AlertWarning(ercImportCreate, pt->szBase);
        DeleteTreeInside(szAsideDir);
        return false;
    }
    return true;
}

// The pair of the library goes to the position (an earlier pair of it replaced).
void PutPair(Stl* stl, const char* szLibrary, const char* szProject, int pos)
{
    int iOld = IImportedLib(stl, szLibrary);
    if (iOld >= 0) {
        DeleteFromStl(stl, iOld);
        // Removing the old pair shifts the later ones down. With the old pair at 1 and pos 3, pos
        // becomes 2 and the new pair still lands before the same neighbour; -1 is left alone and
        // means the end.
        if (pos > iOld)
            --pos;
    }
    FInsertImportPair(stl, pos, szLibrary, szProject);
}

}  // namespace

// Imports one library file or a folder tree into an import project and lists the pair. Returns 0
// both on failure and when the user declines the replacement, and leaves the list alone then.
int ImportLibrary(Stl* stl, const char* szLibrary, const char* szMask, int pos)
{
    char szBase[256];
    if (!ImportProjectPath(szLibrary, nullptr, szBase)) {
        AlertWarning(ercImportCreate, szLibrary);
        return 0;
    }
    ImportTarget target;
    if (!FCreateImportProject(szBase, nullptr, &target))
        return 0;
    bool fCreated = false;
    // Opens the build path, which is the ".new" one for a replacement, not szBase.
    int32_t iproj = IprojOpenOrRecreate(target.szBuild, &fCreated);
    bool fOk = iproj >= 0;
    if (fOk) {
        if (FIsDirectory(szLibrary))
            fOk = ImportDirTree(szLibrary, iproj, szMask && szMask[0] ? szMask : "*.dll") != 0;
        else
            fOk = ReflectLibrary(szLibrary, iproj) != 0;
        // Closed before the finish step, which may move or delete the project's files.
        ProjClose(iproj, false);
    }
    // Taken before the finish step, whose file work may change the pending error.
    Erc erc = ErcGetLast();
    bool fSwapped = FFinishImportProject(&target, fOk);
    if (fSwapped) {
        // The pair names the final path, since the build path no longer exists after a swap.
        PutPair(stl, szLibrary, szBase, pos);
        return 1;
    }
    if (fOk)
        return 0;   // the swap said why
    // ReflectLibrary has already logged and marked a reflection error, so it is not alerted again.
    if (erc && erc != ercReflectionError)
        ErcAlertPending();
    return 0;
}

// Runs no reflector: the project refers to the source files where they are, with szFolder as its
// source folder.
int ImportSourceTree(Stl* stl, const char* szFolder, const char* szName, int pos)
{
    if (!FDirExists(szFolder)) {
        AlertWarning("Directory does not exist: %s", szFolder);
        return 0;
    }
    char szBase[256];
    if (!ImportProjectPath(szFolder, szName, szBase)) {
        AlertWarning(ercImportCreate, szFolder);
        return 0;
    }
    ImportTarget target;
    if (!FCreateImportProject(szBase, szFolder, &target))
        return 0;
    bool fCreated = false;
    int32_t iproj = IprojOpenOrRecreate(target.szBuild, &fCreated);
    bool fOk = false;
    if (iproj >= 0) {
        // A replacement was created with its own ".new" folder as source folder, so it must be
        // redirected before files are added by wildcard.
        if (target.fReplace)
            ChangeProjSourceDir(iproj, szFolder);
        BeginProgressCancel(0, 0, "Importing from %s...", szFolder);
        int32_t cBefore = CFilesOfProj(iproj);
        fOk = FAddWildcardFilesToProj(iproj, nullptr) && CFilesOfProj(iproj) > cBefore;
        if (fOk)
            FSyncProject(iproj, false, false, true, false, true);
        EndProgress();
        ProjClose(iproj, false);
    }
    // Gives the alert below an error to show when the steps above failed without leaving one.
    if (!fOk && !FErcPending())
        ErcSet(ercOperationCanceled);
    // Must run after a failure as well, because it removes the project built aside.
    if (!FFinishImportProject(&target, fOk))
        fOk = false;
    if (!fOk) {
        ErcAlertPending();
        return 0;
    }
    PutPair(stl, szFolder, szBase, pos);
    return 1;
}

// Splits at semicolons, trims blanks and drops empty parts: "A; B ;;C" gives A, B and C. Each gets
// the value 1, which ImportIncludePath reads as a set check mark.
void SplitIncludePath(const char* szInclude, Stl* stlOut)
{
    std::string part;
    auto flush = [&] {
        size_t a = part.find_first_not_of(' '), b = part.find_last_not_of(' ');
        if (a != std::string::npos)
            FAppendSzInStl(stlOut, part.substr(a, b - a + 1).c_str(), 1);
        part.clear();
    };
    for (const char* pch = szInclude; *pch; ++pch) {
        if (*pch == ';')
            flush();
        else if ((unsigned char)*pch >= ' ')
            part += *pch;
    }
    // The last directory usually has no semicolon after it.
    flush();
}

namespace {

// Kinds 3, 4 and 6 choose a folder, the others a file. szPath must hold 256 bytes and be set by
// the caller, since it is left as it is when there is no start folder.
bool FAsk(int kind, const char* szTitle, const char* szFilter, const char* szStartDir, char* szPath)
{
    if (pfnAskForTest) {
        if (szStartDir)
            snprintf(szPath, 256, "%s", szStartDir);
        return pfnAskForTest(kind, szTitle, szPath);
    }
    if (kind == 3 || kind == 4 || kind == 6) {
        if (szStartDir)
            snprintf(szPath, 256, "%s", szStartDir);
        return FChooseFolder(szTitle, szPath);
    }
    // The closing backslash marks the text as a folder with no file name yet.
    if (szStartDir)
        snprintf(szPath, 256, "%s\\", szStartDir);
    return FChooseOpenFile(szTitle, szFilter, nullptr, szPath);
}

}  // namespace

int ImportIncludePath(Stl* stl)
{
    char szText[1024] = "";
    // The environment variable only fills in the prompt; the user may change the text or paste
    // another.
    FGetEnvVar("INCLUDE", szText, sizeof szText);
    if (pfnAskForTest) {
        if (!pfnAskForTest(7, "Import from Include Path", szText))
            return 0;
    } else if (!FPromptText("Please enter or paste the INCLUDE path. This can be any path list delimited with "
                            "semi-colons. Source files in the path will be scanned for symbols.",
                            szText, false)) {
        return 0;
    }
    if (!szText[0])
        return 0;
    TextListDesc desc;
    TextListInit(&desc);
    desc.flags = txlCheckBoxes | txlCancel | txlAllNone | txlDescription;
    desc.szTitle = "Import from Include Path";
    desc.szItemName = "Directory";
    desc.szDescription = "Checkmark the directories you wish to scan for files containing symbol declarations.";
    desc.stl = HstlNew(8);
    if (!desc.stl)
        return 0;
    SplitIncludePath(szText, desc.stl);
    int result = 0;
    if (FTextListEdit(&desc)) {
        result = 1;
        // Goes backwards because each import inserts its pair at position 0: for A, B and C the
        // order of insertion is C, B, A, and the list ends up as A, B, C.
        for (int i = desc.stl->count - 1; i >= 0; --i) {
            char szDir[256];
            int32_t val;
            GetStlSzAndValue(desc.stl, i, szDir, &val);
            // A directory without a check mark is skipped.
            if (val <= 0)
                continue;
            char szName[256];
            LibraryFileNameFromPath(szDir, szName);
            if (!ImportSourceTree(stl, szDir, szName, 0)) {
                result = 0;
                break;
            }
        }
    }
    FreeHstl(desc.stl);
    return result;
}

int RemoveImport(Stl* stl, const char* szLibrary, const char* szProject, bool fAsk)
{
    char szBase[256];
    snprintf(szBase, sizeof szBase, "%s", szProject);
    // A project listed through ImportByKind carries its ".corproj" extension, while the base paths
    // compared below have none.
    CmpRemoveExt(szBase, ".corproj");
    // An open project is refused before anything changes; ListCallback therefore closes it first,
    // unless it is the current one.
    if (IprojFromBasePath(szBase) >= 0)
        return 0;
    char szDir[256], szName[256];
    SplitPath(szBase, szDir, szName);
    // Files are offered for deletion only when both the name prefix and the location show an
    // import project. An ordinary project that was merely listed just leaves the list.
    bool fImport = FPrefixSzNoCase(szName, szImportPrefix) && FPathInsideProjectsDir(szBase);
    if (fImport) {
        bool fDelete = true;
        if (fAsk) {
            int answer = AlertYesNoCancel("The import library will be removed from the list:\n%s\n\nDo you want to "
                                          "also delete the Corlith library data files?",
                                          szLibrary);
            // Answer 2 gives up with nothing changed, 3 deletes the files too, and any other
            // answer removes only the list entry.
            if (answer == 2)
                return 0;
            fDelete = answer == 3;
        }
        if (fDelete) {
            DeleteProjectFiles(szBase);
            CutTrailingBackslash(szDir);
            // The folder the import made for the project, with the reflected sources in it.
            char szFolderName[256];
            SplitPath(szDir, nullptr, szFolderName);
            // Deletes the folder only if it bears the project's own name, as ImportProjectPath
            // lays it out; a folder shared with other projects has another name.
            if (FEqualSzNoCase(szFolderName, szName))
                DeleteTreeInside(szDir);
        }
    }
    int i = IImportedLib(stl, szLibrary);
    if (i >= 0)
        DeleteFromStl(stl, i);
    RebuildImportListText(stl);
    return 1;
}

// Describes one pair for the Info button; szOut must hold 1024 bytes. A project that cannot be
// opened is shown with counts of 0.
void ImportInfoText(const Stl* stl, int i, char* szOut)
{
    char szLib[256], szProj[256];
    GetImportedLibLibrary(stl, i, szLib);
    GetImportedLibProject(stl, i, szProj);
    int32_t cSym = 0, cAux = 0, cFiles = 0;
    // Looking at a list entry should not bring up error boxes, so alerts are held back while the
    // project is opened and the leftover error is cleared afterwards.
    SuppressAlerts();
    int32_t iproj = IprojOpenProjectReadOnly(szProj, false);
    if (iproj >= 0) {
        GetProjCounts(iproj, &cSym, &cAux, &cFiles);
        ProjRelease(iproj);
    }
    ResumeAlerts();
    ErcClear();
    // Equal paths mark a project that was listed directly, because ImportByKind stores the same
    // path in both halves.
    if (FEqualSzNoCase(szLib, szProj))
        snprintf(szOut, 1024,
                 "Symbols are being imported from the following Corlith project:\n\n%s\n\nContains %d files and %d "
                 "symbols.",
                 szProj, cFiles, cSym);
    else if (FIsDirectory(szLib))
        snprintf(szOut, 1024,
                 "Symbols were imported from a directory tree.\n\nSource directory: %s\n\nImport-Project location: "
                 "%s\n\nContains %d files and %d symbols.",
                 szLib, szProj, cFiles, cSym);
    else
        snprintf(szOut, 1024,
                 "Symbols were imported from a single library file.\n\nOriginal library file: %s\n\nImport-Project "
                 "location: %s\n\nContains %d files and %d symbols.",
                 szLib, szProj, cFiles, cSym);
}

// Runs the import chosen in AddExternalSymbolsDialog, with kind from 0 to 7. Returns 0 when the
// user backs out, when the import fails or for an unknown kind. Kind 7 takes no position, since
// ImportIncludePath inserts at the front.
int ImportByKind(Stl* stl, int kind, int pos)
{
    char szWin[256], szPf[256], szNet[256], szJava[256];
    GetShellDir(ShellDir::Windows, szWin);
    GetShellDir(ShellDir::ProgramFiles, szPf);
    MakePath(szWin, "Microsoft.NET\\Framework", szNet);
    // A start folder that does not exist is replaced by its parent location, for Java below as
    // well.
    if (!FDirExists(szNet))
        snprintf(szNet, sizeof szNet, "%s", szWin);
    MakePath(szPf, "Java", szJava);
    if (!FDirExists(szJava))
        snprintf(szJava, sizeof szJava, "%s", szPf);
    char szPath[256] = "";
    switch (kind) {
    case 0:
        // The filter is a list of strings with a NUL after each; the literal's own NUL adds the
        // empty string that ends the list.
        if (!FAsk(0, "Import Library File Symbols", ".Net Assemblies (*.dll;*.exe)\0*.dll;*.exe\0", nullptr, szPath))
            return 0;
        return ImportLibrary(stl, szPath, nullptr, pos);
    case 1:
        if (!FAsk(1, "Import .NET Assembly file", ".Net Assemblies (*.dll)\0*.dll\0", nullptr, szPath))
            return 0;
        return ImportLibrary(stl, szPath, nullptr, pos);
    case 2:
        if (!FAsk(2, "Import Java JAR file", "Java (*.jar)\0*.jar\0", szJava, szPath))
            return 0;
        return ImportLibrary(stl, szPath, nullptr, pos);
    case 3:
    case 4: {
        const char* szStart = kind == 3 ? szNet : szJava;
        // Accepting the start folder itself would take in all installed versions, so that choice
        // needs a confirmation, and "No" leads back to the chooser.
        for (;;) {
            if (!FAsk(kind, kind == 3 ? "Import Tree of .NET Assemblies" : "Import Tree of Java Classes", nullptr,
                      szStart, szPath))
                return 0;
            char szA[256], szB[256];
            snprintf(szA, sizeof szA, "%s", szPath);
            snprintf(szB, sizeof szB, "%s", szStart);
            // Without this, "C:\Java\" and "C:\Java" would compare as different folders and the
            // question would be skipped.
            CutTrailingBackslash(szA);
            CutTrailingBackslash(szB);
            if (!FEqualSzNoCase(szA, szB))
                break;
            bool fAll = kind == 3 ? FAlertYesNoDefNo("%s", "Are you sure you want to import symbols from ALL versions "
                                                           "of the Framework? Some symbols may be duplicated. If not, "
                                                           "click 'No' and select a specific version subdirectory.")
                                  : FAlertYesNoDefNo("%s", "Are you sure you want to import symbols from ALL versions "
                                                           "of the JRE? Some symbols may be duplicated. If not, click "
                                                           "'No' and select a specific version subdirectory.");
            if (fAll)
                break;
        }
        return ImportLibrary(stl, szPath, kind == 3 ? "*.dll" : "*.class", pos);
    }
    case 5: {
        char szDir[256];
        GetProjectsDir(szDir);
        if (!FAsk(5, "Import Corlith Project Symbols", "Corlith Project Files (*.corproj)\0*.corproj\0", szDir, szPath))
            return 0;
        if (!FHasExt(szPath, ".corproj"))
            return 0;
        // A project already in the list keeps its place, and the request counts as done.
        int iOld = IImportedLib(stl, szPath);
        if (iOld >= 0)
            return 1;
        // No project is built here: the chosen one stands as both library and project.
        return FInsertImportPair(stl, pos, szPath, szPath) ? 1 : 0;
    }
    case 6: {
        if (!FAsk(6, "Locate the directory containing source files", nullptr, nullptr, szPath))
            return 0;
        char szName[256];
        LibraryFileNameFromPath(szPath, szName);
        return ImportSourceTree(stl, szPath, szName, pos);
    }
    case 7: return ImportIncludePath(stl);
    }
    return 0;
}

namespace {

// Button keys are this value plus the import kind: 100 to 107 for kinds 0 to 7.
constexpr int keyKindFirst = 100;

int32_t AddProc(DlgRunState* prs, int msg, int key, intptr_t, intptr_t)
{
    if (msg == dlgmCommand && key >= keyKindFirst && key < keyKindFirst + 8)
        DlgEndWith(prs, key);
    return 0;
}

}  // namespace

int AddExternalSymbolsDialog()
{
    // The rows are not in the order of the kinds, so a button must carry its kind in its key:
    // "Import from another Corlith project" ends the dialog with 105, kind 5.
    const DlgItem rgit[] = {
        {0, 2, 4, 66,
         "This will import symbols from external libraries and source files. Imported symbols are placed in a Corlith "
         "Import Library project.\n\nPlease select the library symbols you want to import below.",
         ditLabel, 0, 0, 0, 0},
        {4, 2, 1, 66, nullptr, ditSeparator, 0, 0, 0, 0},
        {5, 2, 1, 66, "Import from an INCLUDE path", ditButton, 0, keyKindFirst + 7, 0, 0},
        {6, 2, 1, 66, "Import from a source code tree", ditButton, 0, keyKindFirst + 6, 0, 0},
        {7, 2, 1, 66, "Import a directory tree of .NET assemblies", ditButton, 0, keyKindFirst + 3, 0, 0},
        {8, 2, 1, 66, "Import a Java jar file", ditButton, 0, keyKindFirst + 2, 0, 0},
        {9, 2, 1, 66, "Import a directory tree of Java classes", ditButton, 0, keyKindFirst + 4, 0, 0},
        {10, 2, 1, 66, "Import from another Corlith project", ditButton, 0, keyKindFirst + 5, 0, 0},
        {11, 2, 1, 66, "Import single file - .NET dll or exe, Java jar or class file", ditButton, 0, keyKindFirst, 0, 0},
        {13, 54, 1, 14, "Cancel", ditButton, difEnds, dlgKeyCancel, 0, 0},
        {0, 0, 0, 0, nullptr, ditEnd, 0, 0, 0, 0},
    };
    const DlgTable dt = {0, 0, 15, 70, "Add External Symbols", AddProc, dlgfRowFirst, 0, rgit};
    intptr_t values[4] = {};
    int key = DlgRun(&dt, 0, values);
    // Cancel or any other way out gives -1, which ListCallback takes as no choice.
    return key >= keyKindFirst && key < keyKindFirst + 8 ? key - keyKindFirst : -1;
}

namespace {

struct ListRun {
    Stl* stl;   // the pairs (the text list shows a copy of the library paths)
};
// How ListCallback finds the pairs being edited; null while no list dialog runs. It points at a
// local of ImportListDialog, which restores the former value afterwards.
ListRun* plrRunning;

// Makes one row per pair in the same order, because ListCallback uses the chosen row as an index
// into the pairs. Paths under the program folder are shown relative to it; the pairs themselves
// keep the full path.
void ListRows(const Stl* stl, Stl* stlRows)
{
    EmptyStl(stlRows);
    char szBase[256];
    GetProgramDir(szBase);
    for (int i = 0; stl && i < stl->count; ++i) {
        char szLib[256], szShown[256];
        GetImportedLibLibrary(stl, i, szLib);
        MakeRelativePath(szBase, szLib, szShown);
        FAppendSzInStl(stlRows, szBase[0] && FPathInDir(szBase, szLib) ? szShown : szLib, 0);
    }
}

int32_t ListCallback(TextListDesc* pdesc, DlgRunState* prs, int event, int key, intptr_t, intptr_t, int32_t* presult)
{
    ListRun* plr = plrRunning;
    if (!plr || event != dlgmCommand)
        return 0;
    // The first chosen row, or negative when none is; Add then appends, while Delete and Info do
    // nothing.
    int i = ITextListFirstChosen(pdesc, prs);
    switch (key) {
    case txkAdd: {
        int kind = AddExternalSymbolsDialog();
        if (kind >= 0 && ImportByKind(plr->stl, kind, i)) {
            Stl* stlRows = HstlNew(8);
            if (stlRows) {
                ListRows(plr->stl, stlRows);
                // Selects the new pair: it stands at the chosen row, or last when it was appended.
                pdesc->selection = i < 0 ? stlRows->count - 1 : i;
                TextListSetList(pdesc, prs, stlRows);
            }
        }
        *presult = 0;
        return 1;
    }
    case txkDelete: {
        if (i < 0)
            return 1;
        char szLib[256], szProj[256];
        GetImportedLibLibrary(plr->stl, i, szLib);
        GetImportedLibProject(plr->stl, i, szProj);
        char szBase[256];
        snprintf(szBase, sizeof szBase, "%s", szProj);
        CmpRemoveExt(szBase, ".corproj");
        int32_t iproj = IprojFromBasePath(szBase);
        // RemoveImport refuses an open project, so one opened in the background is closed first.
        // The current project stays open, and its removal is refused.
        if (iproj >= 0 && iproj != iprojCurrent)
            ProjClose(iproj, false);
        if (RemoveImport(plr->stl, szLib, szProj, true)) {
            Stl* stlRows = HstlNew(8);
            if (stlRows) {
                ListRows(plr->stl, stlRows);
                // Deleting the last of 3 rows leaves 2, so selection 2 moves to 1; with no rows
                // left it becomes -1.
                pdesc->selection = i < stlRows->count ? i : stlRows->count - 1;
                TextListSetList(pdesc, prs, stlRows);
            }
        }
        *presult = 0;
        return 1;
    }
    case txkProperties: {
        if (i < 0)
            return 1;
        char sz[1024];
        ImportInfoText(plr->stl, i, sz);
        AlertInfo("%s", sz);
        *presult = 0;
        return 1;
    }
    }
    return 0;
}

}  // namespace

int ImportListDialog(Stl* stl, const char* szTitle)
{
    // Add and Delete change stl at once while the dialog is open, so this copy is what Cancel goes
    // back to.
    Stl* stlCopy = HstlCopy(stl);
    if (!stlCopy)
        return 2;
    TextListDesc desc;
    TextListInit(&desc);
    desc.flags = txlAdd | txlDelete | txlProperties | txlCancel | txlDescription;
    desc.szTitle = szTitle;
    desc.szItemName = "Imported Libraries";
    desc.szProperties = "Info...";
    desc.szDescription = "Import External Symbols\n\nYou can import symbol information from external sources, such as "
                         ".NET assemblies, Java classes, C/C++ header files, and other source trees. Symbols are used "
                         "for auto-completion, showing definitions, and syntax formatting.";
    desc.pfn = ListCallback;
    desc.stl = HstlNew(8);
    if (!desc.stl) {
        FreeHstl(stlCopy);
        return 2;
    }
    ListRows(stl, desc.stl);
    ListRun lr = {stl};
    ListRun* plrSaved = plrRunning;
    plrRunning = &lr;
    int fOk = FTextListEdit(&desc);
    plrRunning = plrSaved;
    int result = 0;
    if (fOk) {
        // Holding Ctrl while confirming also switches to the project of the selected library.
        if ((::GetKeyState(VK_CONTROL) & 0x8000) && desc.selection >= 0 && desc.selection < stl->count) {
            char szProj[256];
            GetImportedLibProject(stl, desc.selection, szProj);
            SwitchToProjectFile(szProj);
        }
    } else {
        // Restores the pairs from before the dialog. The pointer is cleared because the copy has
        // been handed over and must not be freed below.
        StlMoveFrom(stl, stlCopy);
        stlCopy = nullptr;
        result = 2;
    }
    FreeHstl(stlCopy);
    FreeHstl(desc.stl);
    // Needed after Cancel as well, since the imports made meanwhile had rebuilt the text from
    // pairs that are now gone.
    RebuildImportListText(stl);
    return result;
}

int ImportExternalSymbolsCmd(int icmd)
{
    // Command 780 edits the list of the current project if there is one and it can be written;
    // otherwise the list for all projects is edited.
    bool fProject = icmd == 780 && iprojCurrent >= 0 && !FProjReadOnly(iprojCurrent);
    Stl* stl = nullptr;
    char szTitle[300];
    if (fProject) {
        stl = PImportedLibsOfProj(iprojCurrent);
        char szName[256];
        GetProjDisplayName(iprojCurrent, szName);
        snprintf(szTitle, sizeof szTitle, "Import External Symbols for %s Project", szName);
    } else {
        // ImportListDialog reads the list's count and copies it, so it needs a real list even when
        // nothing has been imported yet.
        if (!stlGlobalImports)
            stlGlobalImports = HstlNew(8);
        stl = stlGlobalImports;
        snprintf(szTitle, sizeof szTitle, "%s", "Import External Symbols (For All Projects)");
    }
    if (!stl)
        return 1;
    int result = ImportListDialog(stl, szTitle);
    // A canceled dialog has put the project's list back, so the project is marked as changed only
    // after a confirmed one.
    if (fProject && result == 0)
        ProjSetDirty(iprojCurrent, true);
    SetConfigDirty();
    return result;
}

// Null brings the real dialogs back.
void SetImportAskForTest(PfnImportAsk pfn) { pfnAskForTest = pfn; }
// Null or an empty string makes GetReflectorDir use the program folder again.
void SetReflectorDirForTest(const char* szDir) { reflectorDirForTest = szDir ? szDir : ""; }
