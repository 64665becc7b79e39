// find.cpp: the document search engine: the line search forward and backward, the whole-text
// search of patterns that span lines (through the document matcher), wrapping once around the
// document's end, and the search over the lines a window shows.
#include "search/find.h"
#include "display/outline.h"
#include "display/sw.h"
#include "doc/doc.h"
#include "doc/docfetch.h"
#include "doc/sel.h"
#include "doc/sln.h"
#include "shell/status.h"
#include "toolbox/dlgalert.h"
#include "toolbox/keyinp.h"
#include "toolbox/rex.h"
#include "toolbox/util.h"
#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr int32_t clnCancelForward = 100;   // lines between cancellation checks, forward
constexpr int32_t clnCancelBackward = 40;   // and backward

void SetHit(Sel* psel, Doc* pdoc, int32_t lnFirst, int32_t ichFirst, int32_t lnLast, int32_t ichLim)
{
    memset(psel, 0, sizeof(*psel));
    psel->lnFirst = lnFirst;
    psel->ichFirst = ichFirst;
    psel->lnLast = lnLast;
    psel->ichLim = ichLim;
    psel->fExtended = lnFirst != lnLast || ichFirst != ichLim;
    psel->doc = pdoc;
}

// An empty line reaches the expression as a line end, whose offsets lie past the line's text.
void ClampToLine(int cch, int* pichStart, int* pichEnd)
{
    *pichStart = std::min(*pichStart, cch);
    *pichEnd = std::min(*pichEnd, cch);
}

}  // namespace

void SearchRun::Init()
{
    memset(this, 0, sizeof(*this));
    InitSearchOptions(&opt, 0);
}

int SearchRun::Setup(const SearchOptions* popt, const char* szPatternIn, REX* prexIn, Doc* pdocResultsIn)
{
    Free();
    opt = *popt;
    snprintf(szPattern, sizeof szPattern, "%s", szPatternIn ? szPatternIn : "");
    pdocResults = pdocResultsIn;
    // None of the options a lexical filter serves exists yet.
    grf &= ~fSearchLexFilter;
    if (prexIn) {
        prex = prexIn;
    } else {
        REX* prexNew = nullptr;
        if (FNewRex(opt.fRegex ? opt.rexType : rexOwn, szPattern, opt.fRegex != 0, opt.fIgnoreCase != 0,
                    opt.fWholeWord != 0, &prexNew) != 1)
            return -1;
        prex = prexNew;
        fOwnRex = true;
    }
    return (grf & fSearchLexFilter) ? 1 : 0;
}

void SearchRun::Free()
{
    if (fOwnRex)
        delete prex;
    prex = nullptr;
    fOwnRex = false;
}

// The status line names the search while it runs; a background run leaves it alone.
void SearchRun::BeginStatus()
{
    if (grf & fSearchBackground)
        return;
    StatusMsg("Searching for %s", szPattern[0] == '?' ? szPattern + 1 : szPattern);
    StatusSuspend();
}

void SearchRun::EndStatus()
{
    if (!(grf & fSearchBackground))
        StatusResume();
}

bool SearchRun::Find(Doc* pdoc, int32_t lnLower, int32_t ln, int32_t ich, Sel* psel)
{
    if (opt.FindBackward)
        return FindBack(pdoc, lnLower, ln, ich, psel);
    return FindForward(pdoc, ln, ich, pdoc ? pdoc->cln : 0, psel);
}

bool SearchRun::FindForward(Doc* pdoc, int32_t ln, int32_t ich, int32_t lnEnd, Sel* psel)
{
    fInterrupted = false;
    if (!prex || !pdoc)
        return false;
    lnEnd = std::min(lnEnd, pdoc->cln);
    if (ln < 0)
        ln = ich = 0;
    if (ich < 0)
        ich = 0;
    BeginStatus();
    bool fBuffer = FRexMultiLine(prex) && !opt.FindNonMatch && !opt.FindOnePerLine;
    auto search = [&](int32_t lnFrom, int32_t ichFrom) {
        return fBuffer ? FindBuffer(pdoc, lnFrom, ichFrom, lnEnd, psel) : FindLines(pdoc, lnFrom, ichFrom, lnEnd, psel);
    };
    bool fFound = search(ln, ich);
    // Once around, from the document's start: a match before the start is the next one then.
    if (!fFound && !fInterrupted && opt.WrapAround && (ln != 0 || ich != 0) && lnEnd == pdoc->cln && pdoc->cln > 0) {
        fFound = search(0, 0);
        if (fFound && fBuffer && PosKey(psel->lnFirst, psel->ichFirst) >= PosKey(ln, ich))
            fFound = false;   // the text after the start was searched already
    }
    EndStatus();
    return fFound;
}

bool SearchRun::FindLines(Doc* pdoc, int32_t ln, int32_t ich, int32_t lnEnd, Sel* psel)
{
    if (ich >= ichSearchLineEnd) {
        ++ln;
        ich = 0;
    }
    SetRexForward(prex, true);
    Sln sln;
    for (int32_t c = 0; ln < lnEnd; ++ln, ich = 0, ++c) {
        if (c > 0 && c % clnCancelForward == 0 &&
            ((grf & fSearchBackground) ? FCheckInterruptIf(true) : FCheckCancel(-1))) {
            fInterrupted = true;
            return false;
        }
        DocFetchLine(pdoc, ln, &sln);
        int ichFrom = std::min<int>(ich, sln.cch);
        SetRexIch(prex, ichFrom);
        bool fMatch = ich <= sln.cch && FMatchRex(prex, sln.rgch, sln.cch);
        if (fMatch == (opt.FindNonMatch != 0))
            continue;
        cGroups = 0;
        if (opt.FindNonMatch) {
            SetHit(psel, pdoc, ln, ichFrom, ln, ichFrom);
            return true;
        }
        int ichStart, ichEnd;
        GetRexMatch(prex, &ichStart, &ichEnd);
        ClampToLine(sln.cch, &ichStart, &ichEnd);
        SetHit(psel, pdoc, ln, ichStart, ln, ichEnd);
        KeepLineGroups(ln, sln.cch);
        return true;
    }
    return false;
}

// The groups of a match on line ln, as the expression left them, within the line's cch bytes.
void SearchRun::KeepLineGroups(int32_t ln, int cch)
{
    cGroups = std::min(CGroupsOfRex(prex), cSearchGroupsMax);
    const RexGroup* rg = PgroupsOfRex(prex);
    for (int i = 0; i < cGroups; ++i) {
        bool fPart = rg[i].ichStart >= 0 && rg[i].ichEnd >= rg[i].ichStart;
        int ichStart = rg[i].ichStart, ichEnd = rg[i].ichEnd;
        ClampToLine(cch, &ichStart, &ichEnd);
        rggroup[i] = fPart ? Car{ln, ln, ichStart, ichEnd, 1} : Car{ln, ln, 0, 0, 0};
    }
}

// A pattern that may span lines runs over the text of the lines from the start to the end.
bool SearchRun::FindBuffer(Doc* pdoc, int32_t ln, int32_t ich, int32_t lnEnd, Sel* psel)
{
    if (ich >= ichSearchLineEnd) {
        ++ln;
        ich = 0;
    }
    if (ln >= lnEnd)
        return false;
    DocMatcher dm;
    InitDocMatcher(&dm);
    DocMatch m;
    bool fFound = SetDocMatcher(&dm, &opt, szPattern, prex, pdoc) &&
                  FFindNextMatch(&dm, pdoc, ln, lnEnd - 1, ln, ich, &m);
    FreeDocMatcher(&dm);
    if (!fFound)
        return false;
    // An empty text reaches the expression as a line end; a match over it stays in the document.
    if (m.lnEnd > pdoc->cln - 1) {
        m.lnEnd = pdoc->cln - 1;
        m.ichEnd = CchLineOfDoc(pdoc, m.lnEnd);
        if (PosKey(m.lnStart, m.ichStart) > PosKey(m.lnEnd, m.ichEnd))
            m.lnStart = m.lnEnd, m.ichStart = m.ichEnd;
    }
    SetHit(psel, pdoc, m.lnStart, m.ichStart, m.lnEnd, m.ichEnd);
    cGroups = 0;
    if (m.lnGroup >= 0) {
        cGroups = 1;
        rggroup[0] = Car{m.lnGroup, m.lnGroup, m.ichGroupStart, m.ichGroupEnd, 1};
    }
    return true;
}

bool SearchRun::FindBack(Doc* pdoc, int32_t lnLower, int32_t ln, int32_t ich, Sel* psel)
{
    fInterrupted = false;
    if (!prex || !pdoc || pdoc->cln <= 0)
        return false;
    int32_t lnLast = pdoc->cln - 1;
    // A start past the last line is the end of the text: the last line is searched whole.
    if (ln > lnLast)
        ich = ichSearchLineEnd;
    ln = std::clamp(ln, 0, lnLast);
    lnLower = std::max(lnLower, 0);
    ich = std::max(ich, 0);
    BeginStatus();
    bool fFound = FindBackOnce(pdoc, lnLower, ln, ich, -1, 0, psel);
    // Once around, from the end of the last line down to the start.
    bool fAtEnd = ln == lnLast && ich >= CchLineOfDoc(pdoc, lnLast);
    if (!fFound && !fInterrupted && opt.WrapAround && !fAtEnd && lnLower == 0)
        fFound = FindBackOnce(pdoc, 0, lnLast, ichSearchLineEnd, ln, ich, psel);
    SetRexForward(prex, true);
    EndStatus();
    return fFound;
}

// Lines from ln down to lnLower; a hit must start at or after (lnStop, ichStop).
bool SearchRun::FindBackOnce(Doc* pdoc, int32_t lnLower, int32_t ln, int32_t ich, int32_t lnStop, int32_t ichStop,
                             Sel* psel)
{
    SetRexForward(prex, false);
    Sln sln;
    for (int32_t c = 0; ln >= lnLower && ln >= lnStop; --ln, ich = ichSearchLineEnd, ++c) {
        if (c > 0 && c % clnCancelBackward == 0 && FUserCancel()) {
            StatusCanceled();
            fInterrupted = true;
            return false;
        }
        DocFetchLine(pdoc, ln, &sln);
        int ichFrom = std::min<int>(ich, sln.cch);
        SetRexIch(prex, ichFrom);
        bool fMatch = FMatchRex(prex, sln.rgch, sln.cch);
        if (fMatch == (opt.FindNonMatch != 0))
            continue;
        int ichStart = ichFrom, ichEnd = ichFrom;
        if (fMatch) {
            GetRexMatch(prex, &ichStart, &ichEnd);
            ClampToLine(sln.cch, &ichStart, &ichEnd);
        }
        if (ln == lnStop && ichStart < ichStop)
            return false;
        cGroups = 0;
        SetHit(psel, pdoc, ln, ichStart, ln, ichEnd);
        if (fMatch)
            KeepLineGroups(ln, sln.cch);
        return true;
    }
    return false;
}

// Each pass resumes past the hidden lines it met, so it ends; wrapping is done here, once, and
// not by every resumed search.
bool SearchRun::FindVisible(Sw* psw, int32_t lnLower, int32_t ln, int32_t ich, Sel* psel)
{
    fInterrupted = false;
    if (!psw || !psw->pdoc)
        return false;
    Doc* pdoc = psw->pdoc;
    const OutlineState* pos = psw->poutline;
    if (COutlineBlocks(pos) == 0)
        return Find(pdoc, lnLower, ln, ich, psel);
    bool fBack = opt.FindBackward != 0;
    int32_t fWrap = opt.WrapAround;
    opt.WrapAround = 0;
    int32_t cln = pdoc->cln;
    bool fFound = false;
    for (int pass = 0; pass < 2 && !fFound && !fInterrupted; ++pass) {
        int32_t lnCur = ln, ichCur = ich;
        if (pass == 1) {
            if (!fWrap || cln <= 0)
                break;
            if (fBack) {
                bool fAtEnd = ln > cln - 1 || (ln == cln - 1 && ich >= CchLineOfDoc(pdoc, cln - 1));
                if (fAtEnd || lnLower != 0)
                    break;
                lnCur = cln - 1;
                ichCur = ichSearchLineEnd;
            } else {
                if (ln <= 0 && ich <= 0)
                    break;
                lnCur = ichCur = 0;
            }
        }
        while (Find(pdoc, lnLower, lnCur, ichCur, psel)) {
            if (!FOutlineLineHidden(pos, psel->lnFirst)) {
                fFound = true;
                break;
            }
            int32_t counted = 0;
            if (fBack) {
                lnCur = OutlineStepBackward(pos, psel->lnFirst, 1, &counted);
                ichCur = ichSearchLineEnd;
            } else {
                lnCur = OutlineStepForward(pos, psel->lnFirst, 1, &counted);
                ichCur = 0;
            }
            if (counted == 0)
                break;
        }
    }
    opt.WrapAround = fWrap;
    return fFound;
}
