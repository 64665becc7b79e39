// holdfile.cpp: a second process that holds a file open, sharing nothing, until its standard
// input ends. Run as "holdfile FILE": it opens FILE, writes "held" (or "failed" and exits 1) to
// standard output, then reads its input to the end, closes the file and exits 0.
#include <windows.h>
#include <cstdio>

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2) {
        fputs("usage: holdfile FILE\n", stderr);
        return 2;
    }
    HANDLE h = ::CreateFileW(argv[1], GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                             nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        fputs("failed\n", stdout);
        fflush(stdout);
        return 1;
    }
    fputs("held\n", stdout);
    fflush(stdout);
    HANDLE hIn = ::GetStdHandle(STD_INPUT_HANDLE);
    char buf[64];
    DWORD cb;
    while (::ReadFile(hIn, buf, sizeof buf, &cb, nullptr) && cb > 0) {
    }
    ::CloseHandle(h);
    return 0;
}
