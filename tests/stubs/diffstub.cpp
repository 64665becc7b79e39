// diffstub.cpp: stand-ins for the line-difference tool in the comparison tests.
//   diffstub sleep MS ARGS...   sleeps MS milliseconds, then runs the real tool on ARGS
//   diffstub garbage A B        prints text that is no normal diff, exits 0
//   diffstub lie A B            prints well-formed commands that do not fit the files, exits 0
//   diffstub fail A B           prints a message and exits -1
//   diffstub nul A B            prints a command with a NUL byte in it, exits 0
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <wchar.h>
#include "tools/diff/difftool.h"

int wmain(int argc, wchar_t** argv)
{
    _setmode(_fileno(stdout), _O_BINARY);
    if (argc < 2)
        return -1;
    if (!wcscmp(argv[1], L"sleep") && argc >= 3) {
        ::Sleep((DWORD)_wtoi(argv[2]));
        argv[2] = argv[0];
        return DiffToolMain(argc - 2, argv + 2, stdout, stderr);
    }
    if (!wcscmp(argv[1], L"garbage")) {
        fputs("Comparing files\n5q7\n", stdout);
        return 0;
    }
    if (!wcscmp(argv[1], L"lie")) {
        fputs("1a2,3\n40,41d39\n", stdout);
        return 0;
    }
    if (!wcscmp(argv[1], L"nul")) {
        fwrite("1c1\0\n", 1, 5, stdout);
        return 0;
    }
    if (!wcscmp(argv[1], L"fail")) {
        fputs("diffstub: failed\n", stderr);
        return -1;
    }
    return -1;
}
