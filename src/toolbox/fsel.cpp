// fsel.cpp: folder listings.
#include "toolbox/fsel.h"
#include "toolbox/filepath.h"
#include "toolbox/stldata.h"
#include "toolbox/util.h"
#include "toolbox/winuni.h"
#include <shellapi.h>
#include <cstring>

namespace {

bool FUtf8OfWsz(const wchar_t* wsz, char* sz, int cb)
{
    return ::WideCharToMultiByte(CP_UTF8, 0, wsz, -1, sz, cb, nullptr, nullptr) > 0;
}

FselEntry FselEntryOf(const WIN32_FIND_DATAW& fd)
{
    FselEntry entry = {};
    entry.attrs = (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY ? fseDirectory : 0)
                  | (fd.dwFileAttributes & FILE_ATTRIBUTE_READONLY ? fseReadOnly : 0);
    entry.cbSize = fd.nFileSizeLow;
    entry.ftWrite = fd.ftLastWriteTime;
    return entry;
}

}  // namespace

Stl* HstlFileList(const char* szDir, const char* szPattern, bool fYield, PfnFselFilter pfnFilter, uint32_t attrMask,
                  bool fParent, bool fFullPaths, bool fIcons)
{
    if (!szDir || !szDir[0] || !FDirExists(szDir))
        return nullptr;
    char szSpec[600];
    MakePath(szDir, szPattern && szPattern[0] ? szPattern : "*", szSpec);
    Stl* stl = HstlNew(16);
    if (!stl)
        return nullptr;
    BeginWaitCursor();
    WszArg wszSpec(szSpec);
    WIN32_FIND_DATAW fd;
    HANDLE hfind = ::FindFirstFileW(wszSpec.Wsz(), &fd);
    int cSeen = 0;
    bool fGiveUp = false;
    while (hfind != INVALID_HANDLE_VALUE) {
        char szName[256];
        bool fTake = !(fd.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) && FUtf8OfWsz(fd.cFileName, szName, sizeof szName)
                     && !FDotOrDotDot(szName) && (!attrMask || (fd.dwFileAttributes & attrMask));
        if (fTake) {
            FselEntry entry = FselEntryOf(fd);
            bool fStop = false;
            if (pfnFilter && !pfnFilter(szDir, szName, &entry)) {
                fStop = (entry.attrs & fseStop) != 0;
                fTake = false;
            }
            if (fStop)
                break;
        }
        if (fTake) {
            char szText[600];
            if (fFullPaths)
                MakePath(szDir, szName, szText);
            else
                strcpy(szText, szName);
            FselEntry entry = FselEntryOf(fd);
            if (fIcons) {
                SHFILEINFOW sfi = {};
                WszArg wszName(szText);
                if (::SHGetFileInfoW(wszName.Wsz(), entry.attrs & fseDirectory ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL,
                                     &sfi, sizeof sfi, SHGFI_SYSICONINDEX | SHGFI_SMALLICON | SHGFI_USEFILEATTRIBUTES)) {
                    entry.iIcon = sfi.iIcon;
                    if (sfi.hIcon)
                        ::DestroyIcon(sfi.hIcon);
                }
            }
            int i = 0;
            FFindSzInSortedStl(stl, szText, &i);
            // A path longer than an entry holds is left out rather than listed cut.
            if (strlen(szText) <= 255 && !FInsertSzDataInStl(stl, i, szText, 0, &entry, sizeof entry))
                break;
        }
        if (fYield && ++cSeen % 100 == 0 && FCheckInterrupt()) {
            fGiveUp = true;
            break;
        }
        if (!::FindNextFileW(hfind, &fd))
            break;
    }
    if (hfind != INVALID_HANDLE_VALUE)
        ::FindClose(hfind);
    if (!fGiveUp && fParent && !FIsPathRoot(szDir)) {
        FselEntry entry = {};
        entry.attrs = fseDirectory | fseParent;
        FInsertSzDataInStl(stl, 0, "..", 0, &entry, sizeof entry);
    }
    EndWaitCursor();
    if (fGiveUp) {
        FreeHstl(stl);
        return nullptr;
    }
    return stl;
}

Stl* HstlDirFiles(const char* szDir, const char* szPattern, bool fYield, PfnFselFilter pfnFilter)
{
    return HstlFileList(szDir, szPattern, fYield, pfnFilter, 0, true, false, false);
}

void GetFselEntry(const Stl* stl, int i, char* szName, FselEntry* pentry)
{
    FselEntry entry = {};
    PvGetSzDataFromStl(stl, i, szName, &entry);
    if (pentry)
        *pentry = entry;
}
