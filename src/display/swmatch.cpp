// swmatch.cpp: directive partners, read from the document's text.
#include "display/swmatch.h"
#include "doc/doc.h"
#include "doc/docfetch.h"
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

// The directive begins with the keyword: a longer word that starts with it counts too.
bool FBeginsWith(const char* p, const char* szKeyword, bool fIgnoreCase)
{
    size_t cch = strlen(szKeyword);
    return (fIgnoreCase ? _strnicmp(p, szKeyword, cch) : strncmp(p, szKeyword, cch)) == 0;
}

// kind 0 conditional, 1 region, 2 pragma region: +1 opens, -1 closes, 0 neither. "#else" and
// "#elif" are neither: they sit inside the block they continue.
int Role(const std::string& s, int kind)
{
    const char* p = PchDirective(s);
    if (!p)
        return 0;
    switch (kind) {
    case 0:
        return FBeginsWith(p, "if", true) ? +1 : FBeginsWith(p, "endif", true) ? -1 : 0;
    case 1:
        return FBeginsWith(p, "region", false) ? +1 : FBeginsWith(p, "endregion", false) ? -1 : 0;
    default: {
        if (!FBeginsWith(p, "pragma", false) || (p[6] != ' ' && p[6] != '\t'))
            return 0;
        const char* pWord = p + 6;
        while (*pWord == ' ' || *pWord == '\t')
            ++pWord;
        return FBeginsWith(pWord, "region", false) ? +1 : FBeginsWith(pWord, "endregion", false) ? -1 : 0;
    }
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
