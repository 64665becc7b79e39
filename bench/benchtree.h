// benchtree.h: the files of a source tree, for the benchmarks that build projects of one.
#pragma once
#include <windows.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

inline std::string BenchUtf8(const wchar_t* wsz)
{
    char sz[1024];
    int cb = ::WideCharToMultiByte(CP_UTF8, 0, wsz, -1, sz, sizeof sz, nullptr, nullptr);
    return cb > 0 ? std::string(sz) : std::string();
}

// Every file under wdir, as UTF-8 paths of at most 255 bytes (a project's limit); the longer
// ones are counted in *pcLong and left out.
inline void CollectBenchTree(const std::wstring& wdir, std::vector<std::string>* ppaths, int* pcLong)
{
    WIN32_FIND_DATAW fd;
    HANDLE h = ::FindFirstFileW((wdir + L"\\*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE)
        return;
    do {
        std::wstring name = fd.cFileName;
        if (name == L"." || name == L"..")
            continue;
        std::wstring wpath = wdir + L"\\" + name;
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            CollectBenchTree(wpath, ppaths, pcLong);
            continue;
        }
        std::string path = BenchUtf8(wpath.c_str());
        if (path.empty() || path.size() > 255)
            ++*pcLong;
        else
            ppaths->push_back(path);
    } while (::FindNextFileW(h, &fd));
    ::FindClose(h);
}

// The files under szRoot (a full UTF-8 path), with a line saying how many.
inline std::vector<std::string> BenchTreeFiles(const char* szRoot)
{
    std::vector<std::string> paths;
    int cLong = 0;
    wchar_t wszRoot[256];
    if (::MultiByteToWideChar(CP_UTF8, 0, szRoot, -1, wszRoot, 256) > 0)
        CollectBenchTree(wszRoot, &paths, &cLong);
    printf("tree %s: %zu files (%d paths past 255 bytes left out)\n", szRoot, paths.size(), cLong);
    return paths;
}

// Keeps the first szMax files of ppaths (a MAXFILES argument; null, empty or 0: all), saying so.
inline void KeepFirstBenchFiles(std::vector<std::string>* ppaths, const char* szMax)
{
    long cMax = szMax ? atol(szMax) : 0;
    if (cMax > 0 && (size_t)cMax < ppaths->size()) {
        ppaths->resize((size_t)cMax);
        printf("the first %ld files only (MAXFILES)\n", cMax);
    }
}

// A path under szRoot as the peers name it: relative, "/" between folders.
inline std::string BenchRelPath(const char* szRoot, const std::string& path)
{
    size_t cchRoot = strlen(szRoot);
    std::string rel = path.size() > cchRoot ? path.substr(cchRoot + 1) : path;
    for (char& ch : rel)
        if (ch == '\\')
            ch = '/';
    return rel;
}

// Writes the paths, each as BenchRelPath gives it, one a line, for peers that index the same
// files; false when the file cannot be written.
inline bool FWriteBenchFileList(const char* szFile, const char* szRoot, const std::vector<std::string>& paths)
{
    FILE* pf = fopen(szFile, "wb");
    if (!pf)
        return false;
    for (const std::string& p : paths)
        fprintf(pf, "%s\n", BenchRelPath(szRoot, p).c_str());
    fclose(pf);
    return true;
}
