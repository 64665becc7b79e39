// complete.cpp: completion state and the search helpers of the typing code.
#include "search/complete.h"
#include "search/find.h"
#include "toolbox/rex.h"
#include "doc/doc.h"
#include "doc/docedit.h"
#include "doc/docfetch.h"
#include "doc/doclines.h"
#include "doc/sln.h"
#include <algorithm>
#include <cstring>

namespace {

constexpr int32_t clnBraceScanMax = 10000;   // lines the brace match looks back through

}  // namespace

int ReplaceAllInDoc(Doc* pdoc, const char* szOld, const char* szNew)
{
    if (!pdoc || !szOld || !*szOld || !szNew)
        return -1;
    return ReplaceInDoc(pdoc, szOld, szNew, 0, pdoc->cln, false, rexOwn, false, false, false);
}

int IchSkipBlanks(const char* sz, int ich)
{
    while (sz[ich] == ' ' || sz[ich] == '\t')
        ++ich;
    return ich;
}

bool FFindMatchingBrace(Doc* pdoc, int32_t* pln, int* pich, char chOpen, char chClose, Sln* psln)
{
    int32_t ich = *pich;
    if (!FindMatchingCharBackward(pdoc, pln, &ich, chOpen, chClose, psln, 0, clnBraceScanMax))
        return false;
    *pich = ich;
    return true;
}
