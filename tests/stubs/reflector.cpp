// reflector.cpp: the stand-in reflection program the import tests run as reflector.exe,
// reflector64.exe and java.exe. Its last argument is the output folder, the one before it the
// library. It writes one source file named after the library into the folder ("*.cs", or
// "*.java" when run as java.exe) holding its own command line, then exits with the code the
// environment variable COR_STUB_<NAME>_EXIT gives (NAME: REFLECTOR, REFLECTOR64 or JAVA; 0 when
// unset); "hang" sleeps until it is ended, before writing anything. Run as "--hold FILE" it
// opens the file sharing nothing and sleeps until it is ended: a second process holding a file.
#include <windows.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

namespace {

std::string Utf8(const wchar_t* wsz)
{
    char sz[1024];
    int cb = ::WideCharToMultiByte(CP_UTF8, 0, wsz, -1, sz, sizeof sz, nullptr, nullptr);
    return cb > 0 ? std::string(sz) : std::string();
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    wchar_t wszSelf[MAX_PATH];
    ::GetModuleFileNameW(nullptr, wszSelf, MAX_PATH);
    const wchar_t* pwchName = wcsrchr(wszSelf, L'\\');
    std::wstring name = pwchName ? pwchName + 1 : wszSelf;
    size_t ichDot = name.rfind(L'.');
    if (ichDot != std::wstring::npos)
        name.resize(ichDot);
    if (argc == 3 && wcscmp(argv[1], L"--hold") == 0) {
        HANDLE h = ::CreateFileW(argv[2], GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            return 4;
        for (;;)
            ::Sleep(1000);
    }
    bool fJava = _wcsicmp(name.c_str(), L"java") == 0;
    std::wstring var = L"COR_STUB_";
    for (wchar_t wch : name)
        var += (wchar_t)towupper(wch);
    var += L"_EXIT";
    wchar_t wszCode[32] = L"";
    ::GetEnvironmentVariableW(var.c_str(), wszCode, 32);
    if (wcscmp(wszCode, L"hang") == 0)
        for (;;)
            ::Sleep(1000);
    if (argc < 3)
        return 2;
    std::wstring lib = argv[argc - 2], out = argv[argc - 1];
    size_t ichSlash = lib.find_last_of(L"\\/");
    std::wstring base = ichSlash == std::wstring::npos ? lib : lib.substr(ichSlash + 1);
    ichDot = base.rfind(L'.');
    if (ichDot != std::wstring::npos)
        base.resize(ichDot);
    std::wstring path = out + L"\\" + base + (fJava ? L".java" : L".cs");
    FILE* pf = _wfopen(path.c_str(), L"wb");
    if (!pf)
        return 3;
    std::string cls = Utf8(base.c_str());
    for (char& ch : cls)
        if (!isalnum((unsigned char)ch))
            ch = '_';
    fprintf(pf, "// %s\r\n", Utf8(::GetCommandLineW()).c_str());
    fprintf(pf, "public class %s {\r\n    public int %sValue() { return 1; }\r\n}\r\n", cls.c_str(), cls.c_str());
    fclose(pf);
    return _wtoi(wszCode);
}
