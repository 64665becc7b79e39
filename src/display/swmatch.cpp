// swmatch.cpp: directive partners, read from the document's text.
#include "display/swmatch.h"
#include "doc/doc.h"
#include "doc/docfetch.h"
#include "toolbox/stlmult.h"
#include <cctype>
#include <cstring>
#include <string>

namespace {

// The text after "#" and blanks on a directive line, or null.
const char* PchDirective(const std::string& s)
{
    const char* p = s.c_str();
    while (*p == ' ' || *p == '\t')
        ++p;
    if (*p != '#')
        return nullptr;
    ++p;
    while (*p == ' ' || *p == '\t')
        ++p;
    return p;
}

bool FWordIs(const char* p, const char* szWord, bool fIgnoreCase)
{
    size_t cch = strlen(szWord);
    if ((fIgnoreCase ? _strnicmp(p, szWord, cch) : strncmp(p, szWord, cch)) != 0)
        return false;
    return !(isalnum(static_cast<unsigned char>(p[cch])) || p[cch] == '_');
}

// kind 0 conditional, 1 region, 2 pragma region: +1 opens, -1 closes, 0 neither.
int Role(const std::string& s, int kind)
{
    const char* p = PchDirective(s);
    if (!p)
        return 0;
    switch (kind) {
    case 0:
        if (_strnicmp(p, "if", 2) == 0)
            return +1;
        return FWordIs(p, "endif", true) ? -1 : 0;
    case 1:
        return FWordIs(p, "region", false) ? +1 : FWordIs(p, "endregion", false) ? -1 : 0;
    default:
        return FTwoWordsAt(p, "pragma", "region") ? +1 : FTwoWordsAt(p, "pragma", "endregion") ? -1 : 0;
    }
}

bool FMatch(Doc* pdoc, int32_t* pln, int dir, int kind)
{
    if (!pdoc || !pln || *pln < 0 || *pln >= pdoc->cln)
        return false;
    std::string s;
    int depth = 1;
    for (int32_t ln = *pln + dir; ln >= 0 && ln < pdoc->cln; ln += dir) {
        DocLineText(pdoc, ln, &s);
        int role = Role(s, kind);
        if (role == 0)
            continue;
        depth += role == dir ? 1 : -1;
        if (depth == 0) {
            *pln = ln;
            return true;
        }
    }
    return false;
}

}  // namespace

bool FindConditionalMatch(Doc* pdoc, int32_t* pln, int dir) { return FMatch(pdoc, pln, dir, 0); }
bool FindRegionMatch(Doc* pdoc, int32_t* pln, int dir) { return FMatch(pdoc, pln, dir, 1); }
bool FindPragmaRegionMatch(Doc* pdoc, int32_t* pln, int dir) { return FMatch(pdoc, pln, dir, 2); }
