// clippal.cpp: the clip panel's change counter and loading the clips folder.
#include "desk/clippal.h"
#include "doc/doc.h"
#include "doc/docfetch.h"
#include "doc/docload.h"
#include "doc/doclines.h"
#include "doc/sln.h"
#include "project/project.h"
#include "shell/hubinit.h"
#include "toolbox/util.h"
#include "toolbox/winuni.h"
#include <windows.h>
#include <cstdio>
#include <cstring>

namespace {

// The count wraps at 2^32, so a reader can only tell a change by comparing for inequality with a
// value it kept.
uint32_t cClipChanges;

}  // namespace

void ClipPanelNoteChange() { ++cClipChanges; }
uint32_t ClipPanelChangeCount() { return cClipChanges; }

namespace {

// The header value after its prefix, or null when the line does not start with it.
const char* PszAfter(const Sln& sln, const char* szPrefix)
{
    size_t cch = strlen(szPrefix);
    // The length test comes first, so memcmp stays within the line. The result points into sln and
    // lasts until the next fetch; a bare "Name=" gives an empty value, not null.
    return sln.cch >= cch && memcmp(sln.rgch, szPrefix, cch) == 0 ? sln.rgch + cch : nullptr;
}

Doc* PdocReadClipFile(Doc* pdocFile, const char* szPath)
{
    Sln sln;
    if (pdocFile->cln < 1 || (DocFetchLine(pdocFile, 0, &sln), strcmp(sln.rgch, "[ClipInfo]") != 0))
        return nullptr;
    char szName[256] = "", szSource[256] = "", szContents[256] = "";
    int32_t ln = 1;
    for (; ln < pdocFile->cln; ++ln) {
        DocFetchLine(pdocFile, ln, &sln);
        // The break leaves ln on the "[Data]" line, which the copy below relies on. Unknown header
        // lines are skipped, and a repeated one overrides the earlier.
        if (strcmp(sln.rgch, "[Data]") == 0)
            break;
        if (const char* psz = PszAfter(sln, "Name="))
            snprintf(szName, sizeof szName, "%s", psz);
        else if (const char* psz2 = PszAfter(sln, "Source="))
            snprintf(szSource, sizeof szSource, "%s", psz2);
        else if (const char* psz3 = PszAfter(sln, "Contents="))
            snprintf(szContents, sizeof szContents, "%s", psz3);
    }
    if (ln >= pdocFile->cln)
        return nullptr;
    if (!szName[0])
        snprintf(szName, sizeof szName, "%s", szPath);
    // A clip of that name is open already (a recovered one among them): it stays the clip.
    if (PdocFromPath(szName))
        return nullptr;
    Doc* pdoc = PdocNew(szName);
    if (!pdoc)
        return nullptr;
    pdoc->flags |= fDocClip;
    int32_t n = pdocFile->cln - (ln + 1);
    if (n > 0 && !FDocCopyLines(pdocFile, ln + 1, n, pdoc, 0, pdoc->cln)) {
        DocFree(pdoc, false);
        return nullptr;
    }
    SetFlagBits(&pdoc->flags, fDocFinalEol, pdocFile->flags & fDocFinalEol);
    // Cleared after the text is copied in, so that a freshly loaded clip does not count as edited.
    pdoc->flags &= ~fDocDirty;
    SetClipSourceParts(pdoc, szSource, szContents);
    return pdoc;
}

}  // namespace

Doc* LoadClipFile(const char* szPath)
{
    if (PdocFromPath(szPath))
        return nullptr;
    Doc* pdocFile = PdocOpen(szPath, iprojCurrent, false);
    if (!pdocFile)
        return nullptr;
    const char* pszExt = strrchr(szPath, '.');
    Doc* pdoc = pdocFile;
    if (pszExt && lstrcmpiA(pszExt, ".CLI") == 0) {
        pdoc = PdocReadClipFile(pdocFile, szPath);
        // The file document only served as a source: its text has been copied, so it goes whether
        // or not a clip came of it.
        DocFree(pdocFile, false);
    } else {
        pdoc->flags |= fDocClip;
        SetClipSourceParts(pdoc, "Clips folder", "File");
    }
    ClipPanelNoteChange();
    return pdoc;
}

void ClipsReload()
{
    char szDir[256], szPattern[300];
    GetClipsDir(szDir);
    snprintf(szPattern, sizeof szPattern, "%s\\*.*", szDir);
    WIN32_FIND_DATAA fd;
    HANDLE hFind = FindFirstFileUtf8(szPattern, &fd);
    if (hFind == INVALID_HANDLE_VALUE)
        return;
    do {
        char szPath[300];
        snprintf(szPath, sizeof szPath, "%s\\%s", szDir, fd.cFileName);
        // The pattern also finds "." and "..", which the directory test drops. A path cut to fit
        // szPath is 299 bytes long and fails the length test too.
        if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && strlen(szPath) < 256)
            LoadClipFile(szPath);
    } while (FindNextFileUtf8(hFind, &fd));
    FindClose(hFind);
}
