// rex.cpp: the REX front end, the PCRE engine and replacement templates.
#include "toolbox/rex.h"
#include "toolbox/bytescan.h"
#include "toolbox/strings.h"
#include <pcre.h>
#include <cstring>
#include <new>

// Compiles search patterns, runs them forward or backward over a byte buffer and builds
// replacement text from the result. FNewRex picks the engine object and compiles it; FMatchRex
// then drops the previous result, lets the engine search from ichStart and copies the match and
// its groups out of the text, so they survive later edits to it. A replacement template is parsed
// once into parts, then measured and expanded against each match. Since a match overwrites
// ichStart with the place it was found, callers set the position again with SetRexIch before each
// new search.
const char ercRexSyntax[] = "Error in regular expression.";
const char ercRexPcre[] = "Error in regular expression: '%s' at position %d";

namespace {

// Patterns come from files and custom commands: bound PCRE's backtracking so that no pattern
// can hang the editor. Hitting a limit counts as no match.
constexpr unsigned long cPcreMatchLimit = 5000000;
// PCRE's interpreter can recurse on the thread's stack, so this bounds the depth separately from
// the number of steps.
constexpr unsigned long cPcreRecursionLimit = 4000;
constexpr unsigned long cStepsShareMin = 1000;  // a backward search's least first try per start
// One pair per group plus the whole match, and PCRE's third of work space.
constexpr int covPcre = (cRexGroupMax + 1) * 3;

void* PvPcreAlloc(size_t cb)
{
    // The allocator takes a 32-bit count. Larger requests are refused before the cast, which could
    // otherwise hand PCRE a block smaller than it asked for.
    return cb > 0x7fffffff ? nullptr : PvAllocCb((uint32_t)cb, false);
}

void PcreFree(void* pv) { FreePv(pv); }

void SetPcreHooks()
{
    // These hooks are global to PCRE and must be set as a pair before compiling, so that each
    // block is released by the partner of the function that allocated it.
    pcre_malloc = PvPcreAlloc;
    pcre_free = PcreFree;
}

void FreeMatchTexts(REX* prex)
{
    // A short match lives in the object's own rgchMatch, which must not go to FreePv.
    if (prex->pchMatch && prex->pchMatch != prex->rgchMatch)
        FreePv(prex->pchMatch);
    prex->pchMatch = nullptr;
    // Called before every match: most groups hold nothing.
    for (RexGroup& g : prex->rggroup)
        if (g.sz) {
            FreePv(g.sz);
            g.sz = nullptr;
        }
}

// A match of zero or one byte that sits on a CR LF takes the whole line end.
void ExtendOverCrLf(const char* pch, int cch, int ichStart, int* pichEnd)
{
    // In "ab\r\n" an empty match at 2 becomes 2..4, and so does one that took only the CR. A group
    // that took no part has start -1 and is left alone.
    if (ichStart >= 0 && *pichEnd - ichStart <= 1 && ichStart + 1 < cch && pch[ichStart] == '\r' &&
        pch[ichStart + 1] == '\n')
        *pichEnd = ichStart + 2;
}

}  // namespace

REX::REX(int32_t rexTypeIn) : rexType(rexTypeIn), grf(grfRexForward), ichStart(0), ichEnd(0), szPattern(nullptr),
    cLineEnd(0), cGroup(0), cItem(1), pchMatch(nullptr), fMultiLine(false)
{
    // -1 marks a group that took no part, as opposed to one that matched empty text.
    for (RexGroup& g : rggroup)
        g = {-1, -1, nullptr};
    for (RexItem& it : rgitem)
        it = {ritEnd, 0, 0, nullptr};
}

REX::~REX()
{
    FreeMatchTexts(this);
    FreePv(szPattern);
    for (RexItem& it : rgitem)
        FreePv(it.sz);
}

void REX::SetMultiLine()
{
    // cLineEnd must be set before this runs. A leading "^" or trailing "$" wins over everything
    // else: "a\nb$" contains a line end but still gives false.
    size_t cch = strlen(szPattern);
    if (szPattern[0] == '^' || (cch > 0 && szPattern[cch - 1] == '$'))
        fMultiLine = false;
    else
        fMultiLine = cLineEnd > 0 || rexType == rexOwnMulti || rexType == rexPcreMulti;
}

RexPcre::~RexPcre()
{
    // This also releases any JIT code. The plain block that Compile makes when studying yields
    // nothing can go the same way, because it came from pcre_malloc.
    if (pextra)
        pcre_free_study((pcre_extra*)pextra);
    if (ppcre)
        pcre_free(ppcre);
}

int RexPcre::Compile()
{
    // Results are -1 for a bad pattern, with the error text set, 0 for lack of memory and 1 for
    // success.
    if (!szPattern[0]) {
        ErcSet(ercRexSyntax);
        return -1;
    }
    int options = (grf & grfRexIgnoreCase) ? PCRE_CASELESS : 0;
    if (rexType == rexPcreMulti)
        options |= PCRE_MULTILINE | PCRE_DOTALL | PCRE_NEWLINE_CRLF;
    SetPcreHooks();
    int errcode = 0, ichErr = 0;
    const char* szErr = nullptr;
    pcre* p = pcre_compile2(szPattern, options, &errcode, &szErr, &ichErr, nullptr);
    if (!p) {
        if (errcode == 21)   // PCRE's "failed to get memory"
            return 0;
        ErcSet(ercRexPcre, szPattern, ichErr);
        return -1;
    }
    // The object owns the compiled pattern from here on, so the later early returns leave its
    // release to the destructor.
    ppcre = p;
    // Every capturing group counts, nested ones too: references \1..\9 follow PCRE's numbering.
    int cCapture = 0;
    if (pcre_fullinfo(p, nullptr, PCRE_INFO_CAPTURECOUNT, &cCapture) != 0)
        cCapture = 0;
    cGroup = cCapture < cRexGroupMax ? cCapture : cRexGroupMax;
    // Studied and compiled to machine code where PCRE's JIT can take the pattern; the interpreter
    // runs the rest (and every anchored start of a backward search).
    const char* szStudyErr = nullptr;
    pcre_extra* px = pcre_study(p, PCRE_STUDY_JIT_COMPILE, &szStudyErr);
    // A null result without an error text only means that studying found nothing to add. The match
    // limits still need a block to live in, so a zeroed one is made.
    if (!px) {
        if (szStudyErr)
            return 0;   // out of memory while studying
        px = (pcre_extra*)pcre_malloc(sizeof(pcre_extra));
        if (!px)
            return 0;
        memset(px, 0, sizeof *px);
    }
    // The flags tell PCRE which fields are filled in; they are added to those that studying set,
    // or its data and machine code would be ignored.
    px->flags |= PCRE_EXTRA_MATCH_LIMIT | PCRE_EXTRA_MATCH_LIMIT_RECURSION;
    px->match_limit = cPcreMatchLimit;
    px->match_limit_recursion = cPcreRecursionLimit;
    pextra = px;
    // This looks for the two characters backslash and n as typed in the pattern, not for a line
    // feed byte.
    cLineEnd = strstr(szPattern, "\\n") ? 1 : 0;
    SetMultiLine();
    // Printable ASCII without any character that PCRE reads as syntax.
    cchLiteral = 0;
    size_t cch = strlen(szPattern);
    // A pattern that is plain text is kept in szLiteral as well, so that Match can rule out places
    // with a byte scan before running PCRE. Zero in cchLiteral turns that off.
    bool fLiteral = cch < sizeof szLiteral;
    for (size_t i = 0; fLiteral && i < cch; i++) {
        unsigned char ch = (unsigned char)szPattern[i];
        fLiteral = ch > ' ' && ch < 0x7F && !strchr("\\^$.[]|()?*+{}#", ch);
    }
    if (fLiteral) {
        for (size_t i = 0; i < cch; i++) {
            char ch = szPattern[i];
            // Under ignore-case the copy is held in upper case, and the scans are passed the same
            // flag.
            szLiteral[i] = (grf & grfRexIgnoreCase) && ch >= 'a' && ch <= 'z' ? (char)(ch - 'a' + 'A') : ch;
        }
        szLiteral[cch] = 0;
        cchLiteral = (int)cch;
    }
    return 1;
}

// Errors and the recursion limit count as no match.
int RexPcre::ExecAt(const char* pch, int cch, int ich, bool fAnchored, int* rgov, int cov,
                    unsigned long cStepMax) const
{
    // The limits are changed in a local copy, so one call's budget does not carry over to the
    // next. A cStepMax of 0 keeps the limit set by Compile. The result is the number of valid
    // offset pairs, 0 for no match, or -1 when the step limit ran out, which a backward search
    // answers with another try.
    pcre_extra extra = *(const pcre_extra*)pextra;
    if (cStepMax)
        extra.match_limit = cStepMax;
    int rc = pcre_exec((const pcre*)ppcre, &extra, pch, cch, ich, fAnchored ? PCRE_ANCHORED : 0, rgov, cov);
    if (rc == PCRE_ERROR_JIT_STACKLIMIT) {
        // Machine code has a fixed stack; the interpreter, with its recursion limit, decides.
        extra.flags &= ~(unsigned long)PCRE_EXTRA_EXECUTABLE_JIT;
        rc = pcre_exec((const pcre*)ppcre, &extra, pch, cch, ich, fAnchored ? PCRE_ANCHORED : 0, rgov, cov);
    }
    if (rc == 0)
        rc = cov / 3;   // more groups than the vector holds: the ones it holds are valid
    if (rc == PCRE_ERROR_MATCHLIMIT)
        return -1;
    return rc > 0 ? rc : 0;
}

// Backward searches try each start offset from the position down, anchored there, so the match
// found is the last one that starts before the position; the subject stays the whole text so
// that look-ahead and "$" see what follows.
// All the starts of a backward search share one step budget, or a pattern that backtracks would
// spend the limit once per start. Each start first runs with an even share of the budget; one
// that needs more runs again with doubled limits, each charged in full, until the budget is gone.
int RexPcre::Match(const char* pch, int cch)
{
    static const char szCrLf[] = "\r\n";
    if (cch == 0) {
        pch = szCrLf;
        cch = 2;
    }
    int rgov[covPcre];
    bool fForward = grf & grfRexForward;
    int ich = ichStart;
    unsigned long cStepsLeft = cPcreMatchLimit;
    for (;;) {
        int rc = 0;
        if (fForward) {
            if (ich < 0)
                ich = 0;
            // A forward search starting at the end finds nothing, not even an empty match; this
            // also ends a replace-all loop that has consumed the text.
            if (ich >= cch)
                return 0;
            // Only the presence of the text matters here; PCRE still determines the match itself.
            if (cchLiteral && IchFindBytes(pch, cch, ich, szLiteral, cchLiteral, (grf & grfRexIgnoreCase) != 0) < 0)
                return 0;
            rc = ExecAt(pch, cch, ich, false, rgov, covPcre);
        } else {
            if (ich > cch)
                ich = cch;
            // From position 1000 the share is 5000000 / 1000 = 5000 steps per start. From 100000
            // it would be 50 and is raised to 1000. Position 0 has no starts to try, and the test
            // keeps it from dividing by zero.
            unsigned long cShare = ich > 0 ? cStepsLeft / (unsigned long)ich : cStepsLeft;
            if (cShare < cStepsShareMin)
                cShare = cStepsShareMin;
            for (int ichTry = ich - 1; ichTry >= 0 && !rc && cStepsLeft; ichTry--) {
                // Plain text matches only where it starts.
                if (cchLiteral &&
                    (ichTry = IchFindBytesBack(pch, cch, ichTry, szLiteral, cchLiteral, (grf & grfRexIgnoreCase) != 0)) < 0)
                    break;
                rc = ExecAt(pch, cch, ichTry, true, rgov, covPcre, cShare);
                // The first run is not charged. With a share of 5000 the retries get 10000, 20000
                // and 40000 steps, leaving 4930000 of the full budget; the last retry gets
                // whatever remains.
                for (unsigned long cSteps = cShare; rc < 0 && cStepsLeft;) {
                    cSteps = cSteps * 2 < cStepsLeft ? cSteps * 2 : cStepsLeft;
                    cStepsLeft -= cSteps;
                    rc = ExecAt(pch, cch, ichTry, true, rgov, covPcre, cSteps);
                }
                // The budget ran out with this start undecided. Going on to earlier starts could
                // report a match that is not the last one, so the search gives up.
                if (rc < 0)
                    return 0;
            }
        }
        if (rc <= 0)
            return 0;
        int ichM = rgov[0], ichE = rgov[1];
        ExtendOverCrLf(pch, cch, ichM, &ichE);
        // A match that is not a whole word restarts the search past its start, or strictly before
        // it when going backward, so each round makes progress. The step budget is not refilled.
        if ((grf & grfRexWholeWord) && !FWholeWordAt(pch, ichM, ichE)) {
            ich = fForward ? ichM + 1 : ichM;
            continue;
        }
        ichStart = ichM;
        ichEnd = ichE;
        for (int i = 0; i < cRexGroupMax; i++) {
            RexGroup& g = rggroup[i];
            g.ichStart = g.ichEnd = -1;
            // Pair 0 is the whole match, so group i sits in pair i + 1. For "(a)|(b)" on "b" the
            // first group stays at -1 and the second gets 0..1.
            if (i + 1 < rc && rgov[2 * (i + 1)] >= 0) {
                g.ichStart = rgov[2 * (i + 1)];
                g.ichEnd = rgov[2 * (i + 1) + 1];
                ExtendOverCrLf(pch, cch, g.ichStart, &g.ichEnd);
            }
        }
        return 1;
    }
}

int FNewRex(int32_t rexType, const char* szPattern, bool fRegex, bool fIgnoreCase, bool fWholeWord, REX** pprex)
{
    *pprex = nullptr;
    // A plain text search uses the program's own engine whatever type was asked for.
    if (!fRegex)
        rexType = rexOwn;
    if (rexType > rexPcreMulti)
        return 0;
    REX* prex = (rexType == rexPcre || rexType == rexPcreMulti) ? (REX*)new (std::nothrow) RexPcre(rexType)
                                                                  : (REX*)new (std::nothrow) RexCor(rexType);
    if (!prex)
        return 0;
    size_t cb = strlen(szPattern) + 1;
    // The object keeps its own copy of the pattern. The copy and the flags must both be in place
    // before Compile, which reads them from the object.
    prex->szPattern = (char*)PvAllocCb((uint32_t)cb, false);
    if (!prex->szPattern) {
        delete prex;
        return 0;
    }
    memcpy(prex->szPattern, szPattern, cb);
    prex->grf = grfRexForward | (fIgnoreCase ? (uint32_t)grfRexIgnoreCase : 0u) | (fWholeWord ? (uint32_t)grfRexWholeWord : 0u) |
                (fRegex ? (uint32_t)grfRexSyntax : 0u);
    int res = prex->Compile();
    // Deleting the object also frees whatever a partly finished Compile left in it; *pprex stays
    // null.
    if (res < 1) {
        delete prex;
        return res < 0 ? -1 : 0;
    }
    *pprex = prex;
    return 1;
}

void SetRexIch(REX* prex, int ich) { prex->ichStart = ich; }
void AdvanceRexIch(REX* prex) { prex->ichStart++; }

void SetRexForward(REX* prex, bool fForward)
{
    prex->grf = fForward ? (prex->grf | grfRexForward) : (prex->grf & ~grfRexForward);
}

namespace {

// Copies pch[ichStart..ichEnd), kept inside the text (an engine may report offsets on a stand-in
// for an empty text).
char* PchCopyRange(const char* pch, int cch, int ichS, int ichE, char* pchInline, int cbInline, bool fTerminate)
{
    if (ichS < 0)
        ichS = 0;
    if (ichE > cch)
        ichE = cch;
    // A range that begins past the clamped end counts as empty, so offsets 0..2 on an empty text
    // give an empty string.
    int cb = ichE > ichS ? ichE - ichS : 0;
    // The inline buffer is used only when the text and a NUL both fit; otherwise the result is a
    // block the caller must free.
    char* p = (cb + 1 <= cbInline && pchInline) ? pchInline : (char*)PvAllocCb((uint32_t)cb + 1, false);
    if (!p)
        return nullptr;
    memcpy(p, pch + ichS, cb);
    // Without fTerminate a text too long for the inline buffer gets no NUL, so pchMatch must be
    // read by its length and not as a string.
    if (fTerminate || cb < cbInline)
        p[cb] = 0;
    return p;
}

}  // namespace

bool FMatchRex(REX* prex, const char* pch, int cch)
{
    // The texts of the last match go first, whatever the outcome; pointers taken from an earlier
    // match are dead after this call.
    FreeMatchTexts(prex);
    if (!prex->Match(pch, cch))
        return false;
    prex->pchMatch = PchCopyRange(pch, cch, prex->ichStart, prex->ichEnd, prex->rgchMatch, cbRexMatchInline, false);
    if (!prex->pchMatch)
        return false;
    for (int i = 0; i < prex->cGroup && i < cRexGroupMax; i++) {
        RexGroup& g = prex->rggroup[i];
        // A group that took no part keeps a null sz, while one that matched nothing gets an empty
        // string.
        if (g.ichStart < 0 || g.ichEnd < g.ichStart)
            continue;
        g.sz = PchCopyRange(pch, cch, g.ichStart, g.ichEnd, nullptr, 0, true);
        if (!g.sz) {
            // Running out of memory looks like no match to the caller, so no half-filled set of
            // groups is left behind.
            FreeMatchTexts(prex);
            return false;
        }
    }
    return true;
}

bool FMatchRexSt(REX* prex, const unsigned char* st)
{
    char sz[256];
    // The first byte is the length. The cap of 254 leaves room in sz for the NUL.
    int cch = st[0] > 254 ? 254 : st[0];
    memcpy(sz, st + 1, cch);
    sz[cch] = 0;
    return FMatchRex(prex, sz, cch);
}

void GetRexMatch(const REX* prex, int* pichStart, int* pichEnd)
{
    *pichStart = prex->ichStart;
    *pichEnd = prex->ichEnd;
}

int CGroupsOfRex(const REX* prex) { return prex->cGroup; }
RexGroup* PgroupsOfRex(REX* prex) { return prex->rggroup; }

bool FRexIsLiteral(const REX* prex)
{
    // Two items mean one string followed by the end item, so the pattern has nothing but fixed
    // text.
    return (prex->rexType == rexOwn || prex->rexType == rexOwnMulti) && prex->cItem == 2 &&
           prex->rgitem[0].type == ritString;
}

int CchRexRequiredText(const REX* prex, char* szBuf, int cchMax, bool* pfUpper)
{
    // Finds a text that must occur in each match, so that a caller can rule out a buffer with a
    // plain scan; 0 means there is none to use. szBuf needs cchMax + 1 bytes.
    szBuf[0] = 0;
    *pfUpper = (prex->grf & grfRexIgnoreCase) != 0;
    const char* sz = nullptr;
    int cch = 0;
    if (prex->rexType == rexPcre || prex->rexType == rexPcreMulti) {
        sz = static_cast<const RexPcre*>(prex)->SzLiteral(&cch);
    } else {
        // Items run in sequence: every one not under a repetition takes part in each match.
        for (int i = 0; i < prex->cItem && prex->rgitem[i].type != ritEnd; i++) {
            const RexItem& item = prex->rgitem[i];
            // A repetition item stands before the item it repeats, so both are passed over.
            if (item.type == ritStar || item.type == ritPlus) {
                i++;
                continue;
            }
            // For a string item chHigh is its length. The longest string wins, so strings "ab" and
            // "cdef" give "cdef".
            if (item.type == ritString && item.chHigh > cch) {
                sz = item.sz;
                cch = item.chHigh;
            } else if (item.type == ritChar && cch == 0) {
                // A single character serves only while nothing else is found. It is parked in
                // szBuf itself, which is why the final copy has to be a memmove.
                szBuf[0] = (char)item.chLow;
                sz = szBuf;
                cch = 1;
            }
        }
    }
    // A text longer than cchMax is refused, not shortened, and so is one containing a line end or
    // a NUL.
    if (cch <= 0 || cch > cchMax || !sz || memchr(sz, '\r', (size_t)cch) || memchr(sz, '\n', (size_t)cch) ||
        memchr(sz, 0, (size_t)cch))
        return szBuf[0] = 0;
    memmove(szBuf, sz, (size_t)cch);
    szBuf[cch] = 0;
    return cch;
}

void GetRexLiteral(const REX* prex, char* szBuf, int cbBuf)
{
    if (cbBuf <= 0)
        return;
    szBuf[0] = 0;
    if (FRexIsLiteral(prex))
        SzAppendMax(szBuf, prex->rgitem[0].sz, cbBuf - 1);
}

void GetRexPattern(const REX* prex, char* szBuf, int cbBuf)
{
    if (cbBuf > 0) {
        szBuf[0] = 0;
        SzAppendMax(szBuf, prex->szPattern, cbBuf - 1);
    }
}

bool FRexMultiLine(const REX* prex) { return prex->fMultiLine; }
int32_t ValidRexType(int32_t n) { return n >= 0 && n <= 3 ? n : 0; }

// Replacement templates.

void FreeRexReplacement(RexRepl* prepl)
{
    for (int i = 0; i < prepl->cPart; i++)
        if (prepl->rgpart[i].kind == rrkLiteral)
            FreePh(&prepl->rgpart[i].hst);
    prepl->cPart = 0;
}

namespace {

bool FAddReplPart(RexRepl* prepl, int32_t kind, int32_t iGroup, const char* pchLit, int cchLit)
{
    if (prepl->cPart >= cRexReplPartMax)
        return false;
    RexReplPart part = {kind, iGroup, nullptr};
    // A literal is stored behind a one-byte length, hence the limit of 255 bytes.
    if (kind == rrkLiteral) {
        if (cchLit > 255)
            return false;
        part.hst = HAlloc((uint32_t)cchLit + 1);
        if (!part.hst)
            return false;
        auto* st = (unsigned char*)PvOfH(part.hst);
        st[0] = (unsigned char)cchLit;
        memcpy(st + 1, pchLit, cchLit);
    }
    prepl->rgpart[prepl->cPart++] = part;
    return true;
}

}  // namespace

int FParseRexReplacement(RexRepl* prepl, const char* szRepl, bool fEscapes)
{
    prepl->fLineEnd = 0;
    // Old parts are not freed here, so a template used before must first go through
    // FreeRexReplacement.
    prepl->cPart = 0;
    if (!fEscapes) {
        int cch = (int)strlen(szRepl);
        if (cch > 0 && !FAddReplPart(prepl, rrkLiteral, 0, szRepl, cch))
            return 0;
        return 1;
    }
    char rgchRun[256];
    int cchRun = 0;
    auto addLit = [&](char ch) {
        // A run of literal text over 255 bytes makes the whole parse fail; it is not split into
        // several parts.
        if (cchRun >= 255)
            return false;
        rgchRun[cchRun++] = ch;
        return true;
    };
    auto flush = [&]() {
        bool f = cchRun == 0 || FAddReplPart(prepl, rrkLiteral, 0, rgchRun, cchRun);
        cchRun = 0;
        return f;
    };
    bool fOk = true;
    for (const char* pch = szRepl; *pch && fOk; pch++) {
        if (*pch != '\\') {
            fOk = addLit(*pch);
            continue;
        }
        char ch = *++pch;
        if (!ch)
            break;   // a backslash at the end is dropped
        // Pending text is flushed before a reference is added to keep the parts in order: "a\1b\n"
        // becomes literal "a", group 0, then literal "b" with CR LF.
        if (ch >= '1' && ch <= '9')
            fOk = flush() && FAddReplPart(prepl, rrkGroup, ch - '1', nullptr, 0);
        else if (ch == 'm')
            fOk = flush() && FAddReplPart(prepl, rrkMatch, 0, nullptr, 0);
        else if (ch == 'n') {
            prepl->fLineEnd = 1;
            fOk = addLit('\r') && addLit('\n');
        } else if (ch == 's')
            fOk = addLit(' ');
        else if (ch == 't')
            fOk = addLit('\t');
        else
            fOk = addLit(ch);
    }
    if (fOk)
        fOk = flush();
    if (!fOk) {
        FreeRexReplacement(prepl);
        return 0;
    }
    return 1;
}

namespace {

int CchMatch(const REX* prex)
{
    return prex->pchMatch && prex->ichEnd > prex->ichStart ? prex->ichEnd - prex->ichStart : 0;
}

const char* SzGroupText(const REX* prex, int iGroup)
{
    // References to groups the pattern does not have, or that took no part, give null and expand
    // to nothing.
    if (iGroup < 0 || iGroup >= prex->cGroup || iGroup >= cRexGroupMax)
        return nullptr;
    return prex->rggroup[iGroup].sz;
}

}  // namespace

int CchRexReplacement(const REX* prex, const RexRepl* prepl)
{
    int cch = 0;
    for (int i = 0; i < prepl->cPart; i++) {
        const RexReplPart& part = prepl->rgpart[i];
        if (part.kind == rrkLiteral)
            cch += ((const unsigned char*)PvOfH(part.hst))[0];
        else if (part.kind == rrkMatch)
            cch += CchMatch(prex);
        else if (const char* sz = SzGroupText(prex, part.iGroup))
            cch += (int)strlen(sz);
    }
    return cch;
}

int FExpandRexReplacement(const REX* prex, const RexRepl* prepl, bool fPreserveCase, char** psz, int* pcch)
{
    // The buffer is sized by CchRexReplacement, so both functions must treat each kind of part
    // alike. Groups are measured with strlen in both, so their text ends at its first NUL.
    int cch = CchRexReplacement(prex, prepl);
    char* sz = (char*)PvAllocCb((uint32_t)cch + 1, false);
    if (!sz)
        return 0;
    int cchMatch = CchMatch(prex);
    char* pch = sz;
    for (int i = 0; i < prepl->cPart; i++) {
        const RexReplPart& part = prepl->rgpart[i];
        if (part.kind == rrkLiteral) {
            const auto* st = (const unsigned char*)PvOfH(part.hst);
            for (int ich = 0; ich < st[0]; ich++) {
                char ch = (char)st[1 + ich];
                if (fPreserveCase && cchMatch > 0) {
                    // Each literal byte takes its case from the match byte at the same place, or
                    // from the last one when the match is shorter. "bars" replacing "Foo" gives
                    // "Bars", and replacing "FOO" gives "BARS". Counting restarts with each
                    // literal part, and letters are only ever raised.
                    char chM = prex->pchMatch[ich < cchMatch ? ich : cchMatch - 1];
                    if (chM >= 'A' && chM <= 'Z' && ch >= 'a' && ch <= 'z')
                        ch = (char)(ch - 'a' + 'A');
                }
                *pch++ = ch;
            }
        } else if (part.kind == rrkMatch) {
            memcpy(pch, prex->pchMatch, cchMatch);
            pch += cchMatch;
        } else if (const char* szG = SzGroupText(prex, part.iGroup)) {
            size_t cb = strlen(szG);
            memcpy(pch, szG, cb);
            pch += cb;
        }
    }
    *pch = 0;
    *psz = sz;
    *pcch = cch;
    return 1;
}

int FReplaceRexMatch(const REX* prex, const RexRepl* prepl, bool fPreserveCase, char* sz, int* pcch, int* pich,
                     int ichMatchEnd, int cbBuf)
{
    // On entry *pich is the start of the match; on success it is the offset just after the
    // inserted text. On failure the text and both counts stay unchanged.
    int ich = *pich, cch = *pcch;
    if (ich < 0 || ich > ichMatchEnd || ichMatchEnd > cch)
        return 0;
    char* szExp;
    int cchExp;
    if (!FExpandRexReplacement(prex, prepl, fPreserveCase, &szExp, &cchExp))
        return 0;
    // Replacing 2..3 of a 5-byte text with 3 bytes gives 5 - 1 + 3 = 7.
    int cchNew = cch - (ichMatchEnd - ich) + cchExp;
    // A new length equal to cbBuf is refused as well, because the NUL needs a byte.
    if (cchNew >= cbBuf) {
        FreePv(szExp);
        return 0;
    }
    // The tail must move before the expansion is written, or a longer expansion would overwrite
    // it.
    memmove(sz + ich + cchExp, sz + ichMatchEnd, cch - ichMatchEnd);
    memcpy(sz + ich, szExp, cchExp);
    sz[cchNew] = 0;
    FreePv(szExp);
    *pich = ich + cchExp;
    *pcch = cchNew;
    return 1;
}

int FRexFind(const char* szPattern, int32_t rexType, bool fIgnoreCase, const char* sz, int* pichStart, int* pichEnd)
{
    REX* prex;
    // A pattern that fails to compile gives the same 0 as no match, and the output offsets are
    // left untouched.
    if (FNewRex(rexType, szPattern, true, fIgnoreCase, false, &prex) != 1)
        return 0;
    SetRexIch(prex, 0);
    bool f = FMatchRex(prex, sz, (int)strlen(sz));
    if (f)
        GetRexMatch(prex, pichStart, pichEnd);
    delete prex;
    return f ? 1 : 0;
}

namespace {

int ReplaceLoop(const char* szPattern, const char* szRepl, int32_t rexType, bool fIgnoreCase, bool fWholeWord,
                bool fRegex, bool fEscapes, bool fPreserveCase, bool fAll, char* sz, int cbBuf, bool* pfReplaced)
{
    *pfReplaced = false;
    REX* prex;
    if (FNewRex(rexType, szPattern, fRegex, fIgnoreCase, fWholeWord, &prex) != 1)
        return 0;
    RexRepl repl;
    if (!FParseRexReplacement(&repl, szRepl, fEscapes)) {
        delete prex;
        return 0;
    }
    int cch = (int)strlen(sz);
    int ich = 0, ichPrevEnd = 0;
    bool fFound = false;
    for (;;) {
        // The search resumes behind the inserted text, so replacing "a" with "aa" does not feed on
        // its own output.
        SetRexIch(prex, ich);
        if (!FMatchRex(prex, sz, cch) || prex->ichStart < ichPrevEnd)
            break;
        fFound = true;
        int ichM = prex->ichStart, ichE = prex->ichEnd;
        int ichAfter = ichM;
        // When the result no longer fits, the loop stops but earlier replacements stay in the
        // text.
        if (!FReplaceRexMatch(prex, &repl, fPreserveCase, sz, &cch, &ichAfter, ichE, cbBuf))
            break;
        *pfReplaced = true;
        if (!fAll)
            break;
        // After an empty match step past the next byte, or the same empty match comes back forever.
        ich = ichE == ichM ? ichAfter + 1 : ichAfter;
        ichPrevEnd = ich;
    }
    FreeRexReplacement(&repl);
    delete prex;
    // The result tells whether anything matched, even if the replacement did not fit; *pfReplaced
    // tells whether the text changed.
    return fFound ? 1 : 0;
}

}  // namespace

int FRexReplaceAll(const char* szPattern, const char* szRepl, int32_t rexType, bool fIgnoreCase, bool fEscapes,
                   char* sz, int cbBuf)
{
    bool fReplaced;
    // Case is carried over only when ignoring it: a case-sensitive match already has the case the
    // pattern asked for, and upper-casing the literal there would mangle expansions such as a
    // project name put in for "%PROJECT_NAME%".
    return ReplaceLoop(szPattern, szRepl, rexType, fIgnoreCase, false, true, fEscapes, fIgnoreCase, true, sz, cbBuf,
                       &fReplaced);
}

int FRexReplaceFirst(const char* szPattern, const char* szRepl, int32_t rexType, uint32_t grfOpt, char* sz, int cbBuf)
{
    bool fReplaced;
    // The option bits are 0x1 ignore case, 0x2 whole word, 0x4 regular expression and 0x8 escapes
    // in the replacement. The loop's own result is dropped because callers here want to know
    // whether the text changed.
    ReplaceLoop(szPattern, szRepl, rexType, grfOpt & 0x1, grfOpt & 0x2, grfOpt & 0x4, grfOpt & 0x8, false, false, sz,
                cbBuf, &fReplaced);
    return fReplaced ? 1 : 0;
}
