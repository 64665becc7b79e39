// docmatch.cpp: search options and the document matcher.
#include "search/search.h"
#include "doc/doc.h"
#include "doc/docfetch.h"
#include "doc/doctext.h"
#include "doc/sln.h"
#include "toolbox/rex.h"
#include <cstdio>
#include <cstring>

namespace {

// Finds the next match of a pattern within a range of document lines, and holds one shared set of
// search options. InitDocMatcher zeroes a matcher, SetDocMatcher binds it to options and an
// expression, FFindNextMatch is then called for each match, and FreeDocMatcher ends its use.
// FFindNextMatch clips the range, then tests line by line or, for an expression that can span
// lines, runs once over the range's joined text. The caller passes the start position on each
// call, as DocMatcher is not advanced by a match.
SearchOptions optGlobal = {0, 0, rexOwn, 1, 0, 0, 3, 1, 0, 0, 0};

// The match in one line's text from ich on.
bool FMatchInLine(DocMatcher* pm, Doc* pdoc, int32_t ln, int ich, DocMatch* pmatch)
{
    Sln sln;
    DocFetchLine(pdoc, ln, &sln);
    // A start equal to cch is still tried, so an empty match at the line's end can be found.
    if (ich > sln.cch)
        return false;
    SetRexIch(pm->prex, ich);
    if (!FMatchRex(pm->prex, sln.rgch, sln.cch))
        return false;
    int ichStart, ichEnd;
    GetRexMatch(pm->prex, &ichStart, &ichEnd);
    *pmatch = {ln, ln, ichStart, ichEnd, -1, 0, 0};
    if (CGroupsOfRex(pm->prex) > 0) {
        const RexGroup& g = PgroupsOfRex(pm->prex)[0];
        // A first group without a valid span leaves lnGroup at -1, and the match itself still
        // counts.
        if (g.ichStart >= 0 && g.ichEnd >= g.ichStart) {
            pmatch->lnGroup = ln;
            pmatch->ichGroupStart = g.ichStart;
            pmatch->ichGroupEnd = g.ichEnd;
        }
    }
    return true;
}

// A pattern that may span lines runs over the text of the whole line range.
bool FMatchInText(DocMatcher* pm, Doc* pdoc, int32_t lnStart, int32_t lnEnd, int32_t ln, int ich, DocMatch* pmatch)
{
    const char* pch;
    int32_t cch;
    if (!FDocTextViewGetRange(pdoc, lnStart, 0, lnEnd + 1, 0, &pch, &cch))
        return false;
    DocTextView* pv = pdoc->textView;
    // The expression works in offsets into the joined text, so the start is converted here and the
    // results are converted back to line and column below.
    int32_t ibFrom = IbOfTextPos(pv, ln, ich);
    if (ibFrom > cch)
        return false;
    SetRexIch(pm->prex, ibFrom);
    if (!FMatchRex(pm->prex, pch, cch))
        return false;
    int ibStart, ibEnd;
    GetRexMatch(pm->prex, &ibStart, &ibEnd);
    LnIch posStart, posEnd;
    DocPosOfTextOffset(&posStart, pdoc, ibStart);
    DocPosOfTextOffset(&posEnd, pdoc, ibEnd);
    *pmatch = {posStart.ln, posEnd.ln, posStart.ich, posEnd.ich, -1, 0, 0};
    if (CGroupsOfRex(pm->prex) > 0) {
        const RexGroup& g = PgroupsOfRex(pm->prex)[0];
        if (g.ichStart >= 0 && g.ichEnd >= g.ichStart) {
            LnIch gs, ge;
            DocPosOfTextOffset(&gs, pdoc, g.ichStart);
            DocPosOfTextOffset(&ge, pdoc, g.ichEnd);
            // A group that takes a line end does not lie on one line.
            bool fOneLine = gs.ln == ge.ln && memchr(pch + g.ichStart, '\n', g.ichEnd - g.ichStart) == nullptr;
            if (fOneLine) {
                pmatch->lnGroup = gs.ln;
                pmatch->ichGroupStart = gs.ich;
                pmatch->ichGroupEnd = ge.ich;
            }
        }
    }
    return true;
}

}  // namespace

void InitSearchOptions(SearchOptions* popt, int kind)
{
    *popt = SearchOptions{};
    popt->kind = kind;
    popt->rexType = rexOwn;
    popt->fIgnoreCase = 1;
    popt->cContextLines = 3;
    popt->WrapAround = 1;
}

void NormaliseSearchOptions(SearchOptions* popt)
{
    popt->rexType = ValidRexType(popt->rexType);
    if (popt->cContextLines < 1)
        popt->cContextLines = 1;
    if (popt->cContextLines > 300)
        popt->cContextLines = 300;
}

SearchOptions* PsearchOptionsGlobal() { return &optGlobal; }

int SearchResultsReuse() { return optGlobal.reuseResults; }

// Must come before the first SetDocMatcher, which calls FreeDocMatcher and so reads fOwnRex and
// prex.
void InitDocMatcher(DocMatcher* pm) { memset(pm, 0, sizeof(*pm)); }

bool SetDocMatcher(DocMatcher* pm, const SearchOptions* popt, const char* szPattern, REX* prex, Doc* pdoc)
{
    FreeDocMatcher(pm);
    // Only the pointer is kept, so the options must outlive their use through the matcher.
    pm->popt = popt;
    snprintf(pm->szPattern, sizeof pm->szPattern, "%s", szPattern ? szPattern : "");
    pm->pdoc = pdoc;
    if (prex) {
        // A passed expression is borrowed: fOwnRex stays false and FreeDocMatcher will not delete
        // it.
        pm->prex = prex;
        return true;
    }
    REX* prexNew = nullptr;
    // rexType counts only when fRegex is set. On failure prex stays null, and FFindNextMatch then
    // finds nothing.
    if (FNewRex(popt->fRegex ? popt->rexType : rexOwn, pm->szPattern, popt->fRegex != 0, popt->fIgnoreCase != 0,
                popt->fWholeWord != 0, &prexNew) != 1)
        return false;
    pm->prex = prexNew;
    pm->fOwnRex = true;
    return true;
}

bool FFindNextMatch(DocMatcher* pm, Doc* pdoc, int32_t lnStart, int32_t lnEnd, int32_t ln, int ich, DocMatch* pmatch)
{
    if (!pm->prex || !pdoc)
        return false;
    SetRexForward(pm->prex, true);
    // lnEnd is inclusive. With cln 10, a passed 50 becomes 9; with cln 0 it becomes -1 and the
    // search ends below.
    if (lnEnd > pdoc->cln - 1)
        lnEnd = pdoc->cln - 1;
    if (ln < lnStart) {
        ln = lnStart;
        ich = 0;
    }
    if (ich < 0)
        ich = 0;
    if (ln > lnEnd)
        return false;
    if (FRexMultiLine(pm->prex))
        return FMatchInText(pm, pdoc, lnStart, lnEnd, ln, ich, pmatch);
    // ich applies to the first line only; later lines are searched from column 0.
    for (; ln <= lnEnd; ++ln, ich = 0)
        if (FMatchInLine(pm, pdoc, ln, ich, pmatch))
            return true;
    return false;
}

void FreeDocMatcher(DocMatcher* pm)
{
    if (pm->fOwnRex)
        delete pm->prex;
    // Clearing both fields lets a repeated call delete nothing.
    pm->prex = nullptr;
    pm->fOwnRex = false;
}
