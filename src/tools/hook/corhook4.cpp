// corhook4: the console program through which the editor runs a custom command.
#include "tools/hook/hook.h"
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <cstdio>
#include <string>
#include <vector>

int wmain(int argc, wchar_t** wargv)
{
    // Exact bytes on both streams: the console and the editor's capture see LF as written.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    std::vector<std::string> args;
    std::vector<char*> argv;
    for (int i = 0; i < argc; i++) {
        int cb = ::WideCharToMultiByte(CP_UTF8, 0, wargv[i], -1, nullptr, 0, nullptr, nullptr);
        std::string s(cb > 0 ? cb : 1, '\0');
        if (cb > 0)
            ::WideCharToMultiByte(CP_UTF8, 0, wargv[i], -1, s.data(), cb, nullptr, nullptr);
        args.push_back(s);
    }
    for (std::string& s : args)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    return HookMain(argc, argv.data());
}
