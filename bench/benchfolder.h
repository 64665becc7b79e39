// benchfolder.h: a folder of many files for the listing benchmarks, made from the Linux side when
// Wine lets it (much faster), and a plain FindFirstFileW walk to compare listings with.
#pragma once
#include "benchclock.h"
#include <windows.h>
#include <cstdio>
#include <string>

inline const wchar_t* const rgwszExt[] = {L".c", L".h", L".cpp", L".txt", L".md", L".py", L".xml", L".bin"};

// Under Wine each file made through Windows looks the folder through first, so 20,000 take
// minutes: the Linux side makes them when it can. The same names and sizes either way.
inline bool FMakeFolderOnHost(const std::wstring& dir, int cFiles)
{
    typedef char*(CDECL * PfnUnixName)(const wchar_t*);
    auto pfn = (PfnUnixName)(void*)::GetProcAddress(::GetModuleHandleW(L"kernel32"), "wine_get_unix_file_name");
    char* szUnix = pfn ? pfn(dir.c_str()) : nullptr;
    if (!szUnix)
        return false;
    std::string unix = szUnix;
    ::HeapFree(::GetProcessHeap(), 0, szUnix);
    char szScript[1024];
    snprintf(szScript, sizeof szScript,
             "import os\n"
             "d = '%s'\n"
             "x = ['.c', '.h', '.cpp', '.txt', '.md', '.py', '.xml', '.bin']\n"
             "for i in range(%d):\n"
             "    f = open(d + '/file%%05d' %% ((i * 7919) %% %d) + x[i %% 8], 'wb')\n"
             "    f.truncate((i * 37) %% 100000)\n"
             "    f.close()\n"
             "open(d + '/.done', 'w').close()\n",
             unix.c_str(), cFiles, cFiles);
    std::wstring wscript = L"/usr/bin/python3 -c \"";
    for (const char* pch = szScript; *pch; pch++)
        wscript += *pch == '"' ? L'\'' : (wchar_t)(unsigned char)*pch;
    wscript += L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    // Wine starts a Linux program without a process handle and leaves the rest of pi as it
    // finds it: closing those values would close some other handle of ours (stdout, say).
    PROCESS_INFORMATION pi = {};
    if (!::CreateProcessW(L"/usr/bin/python3", wscript.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return false;
    if (pi.hProcess) {
        ::CloseHandle(pi.hThread);
        ::CloseHandle(pi.hProcess);
    }
    std::wstring done = dir + L"\\.done";
    for (int k = 0; k < 6000; k++) {
        if (::GetFileAttributesW(done.c_str()) != INVALID_FILE_ATTRIBUTES)
            return ::DeleteFileW(done.c_str()) != 0;
        ::Sleep(10);
    }
    return false;
}

// cFiles files of several kinds and sizes (set, not written).
inline bool FMakeFolder(const std::wstring& dir, int cFiles)
{
    if (!::CreateDirectoryW(dir.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS)
        return false;
    if (FMakeFolderOnHost(dir, cFiles))
        return true;
    for (int i = 0; i < cFiles; i++) {
        wchar_t wsz[64];
        swprintf(wsz, 64, L"\\file%05d%ls", (i * 7919) % cFiles, rgwszExt[i % 8]);
        HANDLE h = ::CreateFileW((dir + wsz).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            return false;
        LARGE_INTEGER cb;
        cb.QuadPart = (i * 37) % 100000;
        ::SetFilePointerEx(h, cb, nullptr, FILE_BEGIN);
        ::SetEndOfFile(h);
        ::CloseHandle(h);
    }
    return true;
}

inline void RemoveFolder(const std::wstring& dir)
{
    WIN32_FIND_DATAW fd;
    HANDLE h = ::FindFirstFileW((dir + L"\\*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do
            ::DeleteFileW((dir + L"\\" + fd.cFileName).c_str());
        while (::FindNextFileW(h, &fd));
        ::FindClose(h);
    }
    ::RemoveDirectoryW(dir.c_str());
}

inline double MsWalk(const std::wstring& dir, int* pc)
{
    double t0 = SecondsNow();
    WIN32_FIND_DATAW fd;
    int c = 0;
    HANDLE h = ::FindFirstFileW((dir + L"\\*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do
            c++;
        while (::FindNextFileW(h, &fd));
        ::FindClose(h);
    }
    *pc = c;
    return (SecondsNow() - t0) * 1000;
}

