// complete.cpp: completion state and the search helpers of the typing code.
#include "search/complete.h"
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

bool AutoCompleteSpaceAfterFunction = false;
bool AutoCompleteSpaceBetweenParams = false;

bool FCompletionListVisible() { return false; }
void CompletionHide() {}
void CompletionRefresh() {}
void CompletionAccept() {}

int ReplaceAllInDoc(Doc* pdoc, const char* szOld, const char* szNew)
{
    if (!pdoc || !szOld || !*szOld || !szNew)
        return -1;
    int cchOld = static_cast<int>(strlen(szOld));
    int cchNew = static_cast<int>(strlen(szNew));
    if (!FDocBeginEdit(pdoc))
        return -1;
    int cReplaced = 0;
    bool fOk = true;
    for (int32_t ln = 0; ln < pdoc->cln && fOk; ++ln) {
        Sln sln;
        DocFetchLine(pdoc, ln, &sln);
        bool fChanged = false;
        for (int ich = 0; ich + cchOld <= sln.cch;) {
            if (memcmp(sln.rgch + ich, szOld, static_cast<size_t>(cchOld)) != 0) {
                ++ich;
                continue;
            }
            if (sln.cch - cchOld + cchNew > cchSlnMax) {
                fOk = false;
                break;
            }
            SlnReplace(&sln, ich, cchOld, szNew, cchNew);
            ich += cchNew;
            ++cReplaced;
            fChanged = true;
        }
        if (fOk && fChanged && !FDocReplaceLine(pdoc, ln, &sln))
            fOk = false;
    }
    if (!fOk) {
        if (!FEditErrorPending())
            SetEditError(ercEditInsertTooLong, pdoc);
        FDocEndEdit(pdoc);
        return -2;
    }
    return FDocEndEdit(pdoc) ? cReplaced : -2;
}

int IchSkipBlanks(const char* sz, int ich)
{
    while (sz[ich] == ' ' || sz[ich] == '\t')
        ++ich;
    return ich;
}

bool FFindMatchingBrace(Doc* pdoc, int32_t* pln, int* pich, char chOpen, char chClose, Sln* psln)
{
    int32_t ln = *pln;
    if (!pdoc || ln < 0 || ln >= pdoc->cln)
        return false;
    int depth = 0;
    for (int32_t cln = 0; ln >= 0 && cln < clnBraceScanMax; --ln, ++cln) {
        DocFetchLine(pdoc, ln, psln);
        int ichEnd = cln == 0 ? std::min<int>(*pich, psln->cch - 1) : psln->cch - 1;
        // Quoted runs of the line are skipped: find them from the start.
        bool rgfQuoted[cbSlnText] = {};
        for (int i = 0, fIn = 0; i < psln->cch; ++i) {
            char ch = psln->rgch[i];
            if (ch == '\\' && fIn) {
                rgfQuoted[i] = true;
                if (i + 1 < psln->cch)
                    rgfQuoted[++i] = true;
                continue;
            }
            if (ch == '"') {
                rgfQuoted[i] = true;
                fIn = !fIn;
                continue;
            }
            rgfQuoted[i] = fIn != 0;
        }
        for (int i = ichEnd; i >= 0; --i) {
            if (rgfQuoted[i])
                continue;
            if (psln->rgch[i] == chClose)
                ++depth;
            else if (psln->rgch[i] == chOpen && --depth == 0) {
                *pln = ln;
                *pich = i;
                return true;
            }
        }
    }
    return false;
}
