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

}  // namespace

bool HtmlLinkTarget(const char* szTarget, const char* szFrom, char* szOut, int cbOut)
{
    if (cbOut <= 0)
        return false;
    szOut[0] = 0;
    if (!szTarget || !*szTarget)
        return false;
    std::vector<std::string> target = Components(szTarget);
    std::vector<std::string> from = Components(szFrom ? szFrom : "");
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
            // No common root (another drive or share): the whole path, slashed.
            for (const char* pch = szTarget; *pch; ++pch)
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
