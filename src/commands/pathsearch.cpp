// pathsearch.cpp: finding a program on the PATH.
#include "commands/pathsearch.h"
#include "toolbox/filepath.h"
#include "toolbox/winuni.h"
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

bool FindOnPath(const char* szName, char* szOut)
{
    szOut[0] = 0;
    if (!szName || !szName[0] || !FBareFileName(szName))
        return false;
    char szFile[256];
    snprintf(szFile, sizeof szFile, "%s", szName);
    if (!FHasExt(szFile, ".exe"))
        AppendExt(szFile, ".exe");
    // An environment value holds at most 32767 UTF-16 units, 3 bytes each in UTF-8 at most.
    std::vector<char> path(3 * 32768);
    if (!GetEnvironmentVariableUtf8("PATH", path.data(), (DWORD)path.size()))
        return false;
    for (char* pch = path.data(); *pch;) {
        char* pchEnd = strchr(pch, ';');
        size_t cch = pchEnd ? (size_t)(pchEnd - pch) : strlen(pch);
        std::string dir(pch, cch);
        pch += cch + (pchEnd ? 1 : 0);
        while (!dir.empty() && (dir.back() == ' ' || dir.back() == '\t'))
            dir.pop_back();
        size_t ich = dir.find_first_not_of(" \t");
        dir = ich == std::string::npos ? "" : dir.substr(ich);
        if (dir.size() >= 2 && dir.front() == '"' && dir.back() == '"')
            dir = dir.substr(1, dir.size() - 2);
        // "C:bin" is relative to that drive's current folder: only "C:\..." and "\\server\..." count.
        bool fRooted = dir.size() >= 3 && dir[1] == ':' && dir[2] == '\\';
        if (dir.empty() || dir.size() > 240 || !FAbsolutePath(dir.c_str()) || (dir[0] != '\\' && !fRooted))
            continue;
        char szCand[256];
        MakePath(dir.c_str(), szFile, szCand);
        if (FFileExists(szCand)) {
            snprintf(szOut, 256, "%s", szCand);
            return true;
        }
    }
    return false;
}
