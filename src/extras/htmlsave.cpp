// htmlsave.cpp: link targets of the HTML export.
#include "extras/htmlsave.h"
#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<std::string> Components(const char* sz)
{
    std::vector<std::string> parts;
    std::string cur;
    for (const char* pch = sz; *pch; ++pch) {
        if (*pch == '\\' || *pch == '/') {
            if (!cur.empty())
                parts.push_back(cur);
            cur.clear();
        } else {
            cur += *pch;
        }
    }
    if (!cur.empty())
        parts.push_back(cur);
    return parts;
}

// Windows file names compare without case (ASCII letters; other bytes as they are).
bool FSameComponent(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char ca = a[i], cb = b[i];
        if (ca >= 'A' && ca <= 'Z')
            ca = static_cast<char>(ca - 'A' + 'a');
        if (cb >= 'A' && cb <= 'Z')
            cb = static_cast<char>(cb - 'A' + 'a');
        if (ca != cb)
            return false;
    }
    return true;
}

// Long-path forms name the same files: "\\?\C:\x" is "C:\x", "\\?\UNC\srv\x" is "\\srv\x".
std::string PathWithoutLongPrefix(const char* sz)
{
    if (_strnicmp(sz, "\\\\?\\UNC\\", 8) == 0)
        return std::string("\\\\") + (sz + 8);
    if (strncmp(sz, "\\\\?\\", 4) == 0)
        return std::string(sz + 4);
    return sz;
}

}  // namespace

bool HtmlLinkTarget(const char* szTarget, const char* szFrom, char* szOut, int cbOut)
{
    if (cbOut <= 0)
        return false;
    szOut[0] = 0;
    if (!szTarget || !*szTarget)
        return false;
    std::string pathTarget = PathWithoutLongPrefix(szTarget);
    std::vector<std::string> target = Components(pathTarget.c_str());
    std::vector<std::string> from = Components(PathWithoutLongPrefix(szFrom ? szFrom : "").c_str());
    std::string out;
    if (target.empty())
        return false;
    if (from.empty()) {
        out = target.back();
    } else {
        from.pop_back();   // the exported file's folder
        size_t k = 0;
        while (k < from.size() && k + 1 < target.size() && FSameComponent(from[k], target[k]))
            ++k;
        if (k == 0) {
            // No common root (another drive or share): the whole path as a file URL; "D:/x"
            // alone would read as a URL of scheme "d".
            const char* pch = pathTarget.c_str();
            bool fDrive = ((pch[0] | 0x20) >= 'a' && (pch[0] | 0x20) <= 'z') && pch[1] == ':';
            bool fShare = (pch[0] == '\\' || pch[0] == '/') && (pch[1] == '\\' || pch[1] == '/');
            out = fDrive ? "file:///" : fShare ? "file:" : "";
            for (; *pch; ++pch)
                out += *pch == '\\' ? '/' : *pch;
        } else {
            for (size_t i = k; i < from.size(); ++i)
                out += "../";
            for (size_t i = k; i < target.size(); ++i) {
                out += target[i];
                if (i + 1 < target.size())
                    out += '/';
            }
        }
    }
    if (static_cast<int>(out.size()) >= cbOut)
        return false;
    memcpy(szOut, out.c_str(), out.size() + 1);
    return true;
}
