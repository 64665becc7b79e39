// langsear.cpp: the "Search Results" language: each search run's heading line gives a symbol.
#include "lang/langbase.h"
#include "lang/langprop.h"

namespace {

constexpr int ttSearchResult = 15;
const char szHeadingMatches[] = "^---- \\(.*\\) Matches ";
const char szHeadingErrors[] = "^---- \\(.* Search Errors Encountered\\)";

}  // namespace

bool LangSearch::Init(const char* szDisplayName, int ilangWant)
{
    if (!LangInternal::Init(szDisplayName, ilangWant))
        return false;
    // Cleared only once the base Init has succeeded; a failed base Init returns first and leaves
    // the three settings below unmade.
    flags &= ~flangSyntax;
    kind = langkBuiltin;
    fContainsSource = 0;
    return true;
}

bool LangSearch::ParseFile(Tgl* ptgl, Doc* pdoc, int32_t lnFirst, int, int32_t lnLast, int, bool fInterrupt)
{
    // Both passes cover the same lines and give the same symbol type; the second runs only if the
    // first returned true.
    return FParseByPattern(this, ptgl, pdoc, lnFirst, lnLast, fInterrupt, szHeadingMatches, 0, ttSearchResult) &&
           FParseByPattern(this, ptgl, pdoc, lnFirst, lnLast, fInterrupt, szHeadingErrors, 0, ttSearchResult);
}
