// cmtline.cpp: the special-comment test of a line.
#include "lang/cmtline.h"
#include "lang/cmtset.h"
#include "lang/langbase.h"
#include "display/style.h"
#include <cstring>

namespace {

// The marker of the language's special comments: its first line-comment start; the C family
// scans its comments without a range set.
bool FSpecialMarker(const Lang* plang, char* szMarker)
{
    szMarker[0] = 0;
    if (!plang || !(plang->flags & flangCommentStyles))
        return false;
    if (FLangCFamily(plang->ilang)) {
        strcpy(szMarker, "//");
        return true;
    }
    for (int i = 0; i < CRanges(&plang->ranges); ++i) {
        const RangeRec* prr = PrangeAt(&plang->ranges, i);
        if (prr && KindOfRange(prr) == rngLine && FCommentStyle(prr->style) && prr->szStart[0]) {
            // At most 15 characters are taken, since the caller's buffer holds 16 with the
            // terminator.
            const size_t cch = strnlen(prr->szStart, 15);
            memcpy(szMarker, prr->szStart, cch);
            szMarker[cch] = 0;
            return true;
        }
    }
    return false;
}

bool FTextAfter(const char* pch)
{
    for (; *pch; ++pch)
        if (*pch != ' ' && *pch != '\t')
            return true;
    return false;
}

}  // namespace

bool FCommentLineQualifies(const Lang* plang, const char* szLine, int* pichMarker)
{
    char szMarker[16];
    if (pichMarker)
        *pichMarker = -1;
    if (!szLine || !FSpecialMarker(plang, szMarker))
        return false;
    const size_t cchMarker = strlen(szMarker);
    // Stepping by one character also tries overlapping markers: "///1 Title" fails at index 0 and
    // qualifies at index 1.
    for (const char* pch = strstr(szLine, szMarker); pch; pch = strstr(pch + 1, szMarker)) {
        const char* pchAfter = pch + cchMarker;
        // One digit from 1 to 4 directly after the marker: "//2 Title" fits, "//12 Title" and "//5
        // Title" do not.
        bool fHeading = pchAfter[0] >= '1' && pchAfter[0] <= '4' && !(pchAfter[1] >= '0' && pchAfter[1] <= '9');
        bool fToDo = pchAfter[0] && (strncmp(pchAfter + 1, "TODO:", 5) == 0 || strncmp(pchAfter + 1, "BUGBUG:", 7) == 0);
        // A heading needs text behind its digit, so "//1" alone fails; for the other two the word
        // itself is that text.
        if ((fHeading || fToDo) && FTextAfter(pchAfter + 1)) {
            if (pichMarker)
                *pichMarker = (int)(pch - szLine);
            return true;
        }
    }
    return false;
}
