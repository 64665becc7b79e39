// tok.cpp: the TOK tokenizer.
#include "lang/tok.h"
#include "display/stylesheet.h"
#include "doc/doc.h"
#include "doc/docfetch.h"
#include "lang/ctoken.h"
#include "lang/dlex.h"
#include "lang/langbase.h"
#include "toolbox/erc.h"
#include "toolbox/heap.h"
#include "toolbox/stl.h"
#include "toolbox/stlmult.h"
#include "toolbox/strings.h"
#include "toolbox/toker.h"
#include "toolbox/util.h"
#include <windows.h>
#include <algorithm>
#include <cstring>
#include <string>

// These messages are compared by address, as in szError == szTokEof, so code that raises or tests
// one must use these arrays themselves; an equal text from elsewhere would not match. SetPos and
// BackUp clear the first two, since moving the position makes them untrue.
const char szTokEof[] = "unexpected end of file";
const char szTokLimit[] = "exceeded probable limits";
const char szTokInterrupted[] = "user interrupted";
const char szTokTimedOut[] = "parser timed out";
const char szTokSyntax[] = "syntax";
const char szTokTyping[] = "Parse failed due to typing";

// The clock of FInputLookDue, held in a pointer so that it can be replaced. The parse time-out in
// FNextToken reads GetTickCount directly and does not follow a replacement.
uint32_t (*pfnTokTicks)() = []() -> uint32_t { return ::GetTickCount(); };

namespace {

// Reads made to re-synchronise inside an expansion stay out of the ring.
int cResyncDepth = 0;

// Text of one invocation's arguments beyond this length is dropped, while the search for the
// closing ")" goes on. The buffer is allocated one byte larger for the terminator.
constexpr int cchArgsMax = 4094;
constexpr int cArgsMax = 100;

// Blanks, control characters and bytes from 0x80 up start no token: the scan without a language
// scanner steps over them.
bool FTokChar(unsigned char ch) { return ch >= '!' && ch <= 0x7F; }
bool FSamePos(const TokPos& a, const TokPos& b) { return a.ln == b.ln && a.ich == b.ich && a.imac == b.imac; }
// The expansion index is left out on purpose: every token of an expansion carries the position of
// the macro name, so the whole expansion lies on one side of an end position.
bool FPosAtOrAfter(const TokPos& a, const TokPos& b) { return a.ln > b.ln || (a.ln == b.ln && a.ich >= b.ich); }
bool FOneChar(const unsigned char* st, char ch) { return st[0] == 1 && st[1] == static_cast<unsigned char>(ch); }

// "/*" minus "*/" outside strings, up to a "//".
int CommentBalance(const char* sz)
{
    int bal = 0;
    for (const char* p = sz; *p; ++p) {
        if (*p == '"') {
            for (++p; *p && *p != '"'; ++p)
                if (*p == '\\' && p[1])
                    ++p;
            // Stops here because the outer loop's ++p would otherwise step over the terminating
            // zero.
            if (!*p)
                break;
        } else if (p[0] == '/' && p[1] == '/') {
            break;
        } else if (p[0] == '/' && p[1] == '*') {
            ++bal;
            ++p;
        } else if (p[0] == '*' && p[1] == '/') {
            --bal;
            ++p;
        }
    }
    return bal;
}

bool FBlankText(const Sln& sln)
{
    for (int i = 0; i < sln.cch; ++i)
        if (sln.rgch[i] != ' ' && sln.rgch[i] != '\t')
            return false;
    return true;
}

// Makes a length-prefixed string that is also zero-terminated, cut to 255 bytes. The terminator
// follows the text, so a full token takes 257 bytes: length, 255 characters, zero.
void SetSt(unsigned char* st, const char* pch, int cch)
{
    if (cch > 255)
        cch = 255;
    if (cch < 0)
        cch = 0;
    st[0] = static_cast<unsigned char>(cch);
    memcpy(st + 1, pch, cch);
    st[cch + 1] = 0;
}

// Whether the string token's last quote closes it (not escaped by an odd run of backslashes).
bool FStringClosed(const char* pch, int cch, bool fVerbatim)
{
    // Steps over a prefix such as "@" or "L" to the opening quote.
    int ichQuote = 0;
    while (ichQuote < cch && pch[ichQuote] != '"')
        ++ichQuote;
    // A single quote character cannot be both the opening and the closing one, so at least two
    // characters are needed from the opening quote on.
    if (cch - ichQuote < 2 || pch[cch - 1] != '"')
        return false;
    if (fVerbatim)
        return true;
    int cBack = 0;
    // Counts the backslashes directly before the last quote: "a\" has one, so that quote is
    // escaped and the string is open; "a\\" has two, which escape each other, and the string is
    // closed.
    for (int i = cch - 2; i > ichQuote && pch[i] == '\\'; --i)
        ++cBack;
    return (cBack & 1) == 0;
}

// Lines budget scope: every skipping operation restores the caller's budget on every exit.
struct BudgetScope {
    TOK* ptok;
    int32_t clnOld, lnOld;
    // The old values are saved in the initialisers, before SetLineBudget overwrites them. lnLimit
    // is saved as well as the count because it is an absolute line: recomputing it on exit from
    // the position reached would extend the caller's budget.
    BudgetScope(TOK* p, int32_t cln) : ptok(p), clnOld(p->clnBudget), lnOld(p->lnLimit) { p->SetLineBudget(cln); }
    ~BudgetScope()
    {
        ptok->clnBudget = clnOld;
        ptok->lnLimit = lnOld;
    }
};

// PM_NOREMOVE leaves the key message in the queue, so the keystroke still reaches the message loop
// after the parse gives up.
bool FTypingPending()
{
    MSG msg;
    return ::PeekMessageW(&msg, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_NOREMOVE) != 0;
}

}  // namespace

// Zero means stop. Raise hands this value back, and the limit, interrupt and time-out checks go on
// reading when a callback returns nonzero.
int TokDefaultError(TOK*, const char*) { return 0; }

// Declared noexcept so that a null from the allocator makes "new TOK" yield null without running
// the constructor; PtokInit tests for that.
void* TOK::operator new(size_t cb) noexcept { return PvAlloc(static_cast<uint32_t>(cb)); }
void TOK::operator delete(void* pv) noexcept { FreePv(pv); }

TOK::TOK()
{
    sln.cch = 0;
    sln.rgch[0] = 0;
    tickStart = ::GetTickCount();
}

TOK::~TOK()
{
    // An end-of-input message is a normal way for a read to finish, so it is not left behind as
    // the last error. Other errors stay for the caller.
    if (ErcGetLast() == szTokEof)
        ErcClear();
    FreeHstl(stlExpansion);
}

int32_t LnDirectiveLast(Doc* pdoc, int32_t ln, int32_t ich)
{
    bool fInComment = false;
    for (;; ++ln, ich = 0) {
        // Views of the one fetch buffer: s is not read after the next line is fetched.
        std::string_view s = DocLineView(pdoc, ln);
        // Quote state starts afresh on each line, so a string left open does not hide a comment on
        // the next one.
        char chQuote = 0;
        for (size_t i = static_cast<size_t>(std::max(ich, 0)); i < s.size(); ++i) {
            char ch = s[i], chNext = i + 1 < s.size() ? s[i + 1] : 0;
            if (fInComment) {
                if (ch == '*' && chNext == '/') {
                    fInComment = false;
                    ++i;
                }
            } else if (chQuote) {
                if (ch == '\\')
                    ++i;
                else if (ch == chQuote)
                    chQuote = 0;
            } else if (ch == '"') {
                chQuote = ch;
            } else if (ch == '\'') {
                // A character literal, when it closes on the line: an apostrophe in the text of
                // "#error don't" opens nothing.
                size_t j = i + 1;
                while (j < s.size() && s[j] != '\'')
                    j += s[j] == '\\' ? 2 : 1;
                if (j < s.size())
                    i = j;
            } else if (ch == '/' && chNext == '/') {
                break;
            } else if (ch == '/' && chNext == '*') {
                fInComment = true;
                ++i;
            }
        }
        // Tested before the comment and backslash cases, because both would go on to a line that
        // the document does not have.
        if (ln + 1 >= pdoc->cln)
            return ln;
        if (fInComment)
            continue;
        size_t n = s.find_last_not_of(" \t");
        if (n == std::string_view::npos || s[n] != '\\')
            return ln;
        std::string_view next = DocLineView(pdoc, ln + 1);
        // A backslash followed by a blank line continues nothing; the directive ends on the line
        // with the backslash.
        if (next.find_first_not_of(" \t") == std::string_view::npos)
            return ln;
    }
}

// Brings a tokenizer to its starting state, allocating one when ptok is null; null comes back only
// when that allocation fails. Flags, limits, skip counters and the macro table are all reset, so
// callers set the document, language and macros after this call.
TOK* PtokInit(TOK* ptok, PfnTokError pfn)
{
    if (!ptok)
        ptok = new TOK;
    if (!ptok)
        return nullptr;
    // The expansion list belongs to the tokenizer and is freed before the pointer is cleared. The
    // macro table further down is only dropped, since the tokenizer borrows it.
    FreeHstl(ptok->stlExpansion);
    ptok->stlExpansion = nullptr;
    ptok->pos = {};
    ptok->posLast = {};
    ptok->kind = 0;
    ptok->szError = nullptr;
    ptok->grf = ftokSkipComments;
    ptok->pdocLine = nullptr;
    ptok->clnDoc = 0;
    // No line is buffered: -1 differs from every valid line number, so the first read loads its
    // line.
    ptok->lnBuf = -1;
    ptok->sln.cch = 0;
    ptok->sln.rgch[0] = 0;
    memset(ptok->rgposRing, 0, sizeof(ptok->rgposRing));
    ptok->iRing = 0;
    memset(&ptok->sr, 0, sizeof(ptok->sr));
    ptok->lnMacro = -1;
    ptok->ichMacro = 0;
    ptok->lnAfter = ptok->ichAfter = 0;
    ptok->stlMacros = nullptr;
    ptok->pfnError = pfn ? pfn : TokDefaultError;
    ptok->cInterval = ptok->cCountdown = 100;
    ptok->tickStart = ::GetTickCount();
    ptok->fInputLooked = false;
    ptok->msTimeout = 60000;
    ptok->lnEnd = -1;
    ptok->ichEnd = 0;
    ptok->clnBudget = 0;
    ptok->lnLimit = -1;
    ptok->cSkipDirectives = ptok->cSkipAngles = ptok->cSkipAttributes = ptok->cSuspendMacros = 0;
    ptok->angleMode = 0;
    ptok->fLangScan = false;
    ptok->lexLowBits = 0;
    ptok->lnHighest = -1;
    ptok->clnRead = 0;
    ptok->cDirectivesSkipped = 0;
    ptok->SetLanguage(1);
    // The callback is called once with a null message, the same form that ftokCallEveryToken uses
    // for each token; a callback must therefore accept null.
    ptok->pfnError(ptok, nullptr);
    return ptok;
}

// ---- Setting up ----

void TOK::SetDocPos(Doc* pdoc, int32_t ln, int32_t ich)
{
    // A column of ichNextLine or more stands for the start of the next line. The line number is
    // not raised beyond pdoc->cln, which is the end position.
    if (ich >= ichNextLine) {
        ich = 0;
        if (!pdoc || ln < pdoc->cln)
            ++ln;
    }
    pos = {ln, ich, pdoc, 0};
    posLast = pos;
}

void TOK::SetPos(const TokPos& p)
{
    // SetDocPos clears the expansion index, so it is put back afterwards. Such a position may lie
    // in an expansion that has since been replaced; FNextToken notices that and rebuilds it
    // through FResync.
    SetDocPos(p.pdoc, p.ln, p.ich);
    if (p.ich < ichNextLine)
        pos.imac = posLast.imac = p.imac;
    if (szError == szTokEof || szError == szTokLimit)
        szError = nullptr;
}

void TOK::SetLanguage(int ilangNew)
{
    ilang = ilangNew;
    plang = PlangOfIlang(ilangNew);
    // Chooses between the two ways FScanLine finds tokens: the language's own ScanToken, or
    // PchCTokenEnd with the special cases by language number.
    fLangScan = plang && plang->fLangScanner;
}

bool TOK::FSetMacroTable(Stl* stl)
{
    if (stl) {
        // The new list is allocated before anything is changed, so a failure leaves the old table
        // and expansion in use. A null table turns expansion off.
        Stl* stlNew = HstlNew(10);
        if (!stlNew)
            return false;
        FreeHstl(stlExpansion);
        stlExpansion = stlNew;
        // No expansion is current any more, so a position inside an old one is read again with the
        // new table.
        lnMacro = -1;
    }
    stlMacros = stl;
    if (stl)
        BuildMacroFilter();
    return true;
}

// A cheap test that spares most tokens the hash lookup: one bit for the length, one for the first
// byte. For "LIMIT", bit 5 of the lengths and, as "L" is 76, bit 12 of word 1 must both be set. A
// hit may still be no macro; a miss is certain for the table the filter was built from.
inline bool TOK::FMayBeMacro(const unsigned char* st)
{
    // The filter is rebuilt when the table or its entry count changes. Replacing a name while the
    // count stays the same is not noticed here; FSetMacroTable rebuilds it in any case.
    if (stlMacroFilter != stlMacros || cMacroFilter != stlMacros->count)
        BuildMacroFilter();
    return ((grfMacroLengths >> (st[0] < 63 ? st[0] : 63)) & 1) && ((rgfMacroFirst[st[1] >> 6] >> (st[1] & 63)) & 1);
}

void TOK::BuildMacroFilter()
{
    stlMacroFilter = stlMacros;
    cMacroFilter = stlMacros->count;
    grfMacroLengths = 0;
    memset(rgfMacroFirst, 0, sizeof rgfMacroFirst);
    for (int i = 0; i < stlMacros->count; ++i) {
        const unsigned char* stName = PstleAt(stlMacros, i)->st;
        // Lengths of 63 and more share the last bit, both here and in the test.
        grfMacroLengths |= 1ull << (stName[0] < 63 ? stName[0] : 63);
        const unsigned char ch = stName[0] ? stName[1] : 0;
        rgfMacroFirst[ch >> 6] |= 1ull << (ch & 63);
    }
}

void TOK::SetInterruptCheck(bool f, int c)
{
    SetFlag(ftokInterruptCheck, f);
    cInterval = c > 0 ? c : 100;
    cCountdown = cInterval;
    // Lets the first check after this call look at the input at once, whatever the time of the
    // previous look.
    fInputLooked = false;
}

bool TOK::FInputLookDue()
{
    const uint32_t tick = pfnTokTicks();
    // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFFFB to 5 gives
    // 10.
    if (fInputLooked && tick - tickInputLook < msTokInputLook)
        return false;
    fInputLooked = true;
    tickInputLook = tick;
    return true;
}

int32_t TOK::SetLineBudget(int32_t cln)
{
    int32_t old = clnBudget;
    clnBudget = cln > 0 ? cln : 0;
    lnLimit = clnBudget ? pos.ln + clnBudget : -1;
    return old;
}

int TOK::Raise(const char* szMsg)
{
    // Set before the callback runs, so the callback and the caller see the same reason.
    szError = szMsg;
    return pfnError(this, szMsg);
}

// ---- Lines ----

void TOK::MoveToNextLine()
{
    ++pos.ln;
    pos.ich = 0;
    pos.imac = 0;
}

// Buffers the line at pos, or the next one with something to read: blank lines and inactive lines
// are passed over and pos moves with them. On failure nothing is buffered and szError tells why.
bool TOK::FLoadLine()
{
    Doc* pdoc = pos.pdoc;
    for (;;) {
        if ((grf & ftokLimitCheck) && lnLimit >= 0 && pos.ln >= lnLimit) {
            if (!Raise(szTokLimit))
                return false;
            // The callback chose to go on, so the limit is lifted; otherwise each further line
            // would raise it again.
            lnLimit = -1;
        }
        if (!pdoc || pos.ln >= pdoc->cln || (lnEnd >= 0 && pos.ln > lnEnd)) {
            if (pdoc && pos.ln >= pdoc->cln) {
                // A position past the end is brought back to the start of the line after the last,
                // so end positions compare equal.
                pos.ln = pdoc->cln;
                pos.ich = 0;
                pos.imac = 0;
            }
            lnBuf = -1;
            pdocLine = nullptr;
            Raise(szTokEof);
            return false;
        }
        if (pos.ln < 0)
            pos.ln = 0;
        DocFetchLine(pdoc, pos.ln, &sln);
        bool fSkip = false;
        if (pdoc->dlex && (DlexLineFlags(pdoc->dlex, pos.ln) & dlfInactive)) {
            int bal = (grf & ftokSkipComments) ? CommentBalance(sln.rgch) : 0;
            if (bal != 0) {
                SlnFromSz(bal > 0 ? "/*" : "*/", &sln);
                pos.ich = 0;
            } else {
                fSkip = true;
            }
        } else if (FBlankText(sln)) {
            fSkip = true;
        }
        if (!fSkip)
            break;
        MoveToNextLine();
    }
    // lnBuf and pdocLine together say what the buffer holds. FNextToken relies on both, because
    // the same line number in another document is another line.
    lnBuf = pos.ln;
    pdocLine = pdoc;
    clnDoc = pdoc->cln;
    // Only lines beyond the highest one reached are counted, so backing up and reading again adds
    // nothing.
    if (pos.ln > lnHighest) {
        lnHighest = pos.ln;
        ++clnRead;
    }
    if (fLangScan) {
        InitScanRecord(&sr, pdoc, pos.ln, sln.rgch);
        sr.mode = scanReader;
        sr.ilang = ilang;
        // A null end makes FScanLine position the record before its first use on this line.
        sr.pchEnd = nullptr;
    }
    return true;
}

bool TOK::FLoadNextLine()
{
    MoveToNextLine();
    return FLoadLine();
}

// The end is exclusive: a token that starts at ichEnd on line lnEnd is already outside. A negative
// lnEnd means no end.
bool TOK::FCheckEnd(int32_t ln, int32_t ich)
{
    if (lnEnd >= 0 && (ln > lnEnd || (ln == lnEnd && ich >= ichEnd))) {
        Raise(szTokEof);
        return false;
    }
    return true;
}

// From ich in the buffered line on, across lines, past the next "*/".
bool TOK::FSkipBlockComment(int32_t ich)
{
    for (;;) {
        // The start is held to the line's length, so the search begins at the terminator at worst
        // and not behind it.
        const char* p = strstr(sln.rgch + (ich < sln.cch ? ich : sln.cch), "*/");
        if (p) {
            pos.ich = static_cast<int32_t>(p - sln.rgch) + 2;
            return true;
        }
        if (!FLoadNextLine())
            return false;
        ich = 0;
    }
}

// Works as FSkipBlockComment does, with ''' as the closing mark; the caller passes the column
// after the opening one.
bool TOK::FSkipToTripleQuote(int32_t ich)
{
    for (;;) {
        const char* p = strstr(sln.rgch + (ich < sln.cch ? ich : sln.cch), "'''");
        if (p) {
            pos.ich = static_cast<int32_t>(p - sln.rgch) + 3;
            return true;
        }
        if (!FLoadNextLine())
            return false;
        ich = 0;
    }
}

// The lines after a string left open: up to its closing quote.
bool TOK::FSkipMultiLineString(int32_t /*ich*/, bool fVerbatim)
{
    // Begins with the line after the current one, since the rest of the current line is already
    // the token's text. In a verbatim string a doubled quote is skipped as a pair; in others a
    // backslash takes the next character with it.
    for (;;) {
        if (!FLoadNextLine())
            return false;
        for (int i = 0; i < sln.cch; ++i) {
            char ch = sln.rgch[i];
            if (!fVerbatim && ch == '\\') {
                ++i;
                continue;
            }
            if (ch == '"') {
                if (fVerbatim && sln.rgch[i + 1] == '"') {
                    ++i;
                    continue;
                }
                pos.ich = i + 1;
                return true;
            }
        }
    }
}

// From a "<" at *pich: past its balancing ">", across lines.
bool TOK::FSkipAngleGroup(int32_t* pich)
{
    // Counts single characters, so ">>" closes two levels: in "<B<C>> x" the depth runs 1, 2, 1, 0
    // and reading goes on after the second ">". A "<" or ">" before "=" is taken as part of an
    // operator and not counted.
    int depth = 0;
    int32_t ich = *pich;
    for (;;) {
        for (; ich < sln.cch; ++ich) {
            char ch = sln.rgch[ich];
            char chNext = sln.rgch[ich + 1];
            if (ch == '<' && chNext != '=') {
                ++depth;
            } else if (ch == '>' && chNext != '=') {
                if (--depth == 0) {
                    *pich = ich + 1;
                    pos.ich = ich + 1;
                    return true;
                }
            }
        }
        if (!FLoadNextLine())
            return false;
        ich = 0;
    }
}

// Gives the column after the "]" that brings the depth back to 0. For "[A(1)] int x" the depth
// runs 1, 2, 1, 0 and the result is 6. A group that does not close on this line gives the line's
// end.
int32_t TOK::IchAttributeGroupEnd(int32_t ich)
{
    int depth = 0;
    for (; ich < sln.cch; ++ich) {
        char ch = sln.rgch[ich];
        if (ch == '[' || ch == '(')
            ++depth;
        else if ((ch == ']' || ch == ')') && --depth == 0 && ch == ']')
            return ich + 1;
    }
    return sln.cch;
}

// ---- Reading ----

bool TOK::FNextToken(unsigned char* st)
{
    // A token comes from one of two sources: the current macro expansion while pos.imac is above
    // 0, else the buffered line through FScanLine. pos is where the next read starts and posLast
    // where this token began. On false, szError tells the reason when a check or the line loader
    // raised one.
    st[0] = 0;
    st[1] = 0;
    szError = nullptr;
    if (grf & ftokCallEveryToken)
        pfnError(this, nullptr);
    // The input queue and the clock are looked at once per cInterval tokens, as doing so for each
    // token would be costly.
    if (--cCountdown <= 0) {
        cCountdown = cInterval > 0 ? cInterval : 100;
        // The order matters: the flag and the time since the last look are tested before the input
        // itself, and Raise comes last so that the callback hears only of a real interrupt.
        if ((grf & ftokInterruptCheck) && FInputLookDue() && FCheckInterrupt() && !Raise(szTokInterrupted))
            return false;
        if (msTimeout && ::GetTickCount() - tickStart >= msTimeout && !Raise(szTokTimedOut))
            return false;
    }
    if (pdocLine != pos.pdoc)
        lnBuf = -1;
    for (int cGuard = 0;; ++cGuard) {
        if (pos.imac > 0) {
            // Only one expansion is kept, known by the position of its macro name. A position with
            // an index that belongs to another name, or to an emptied list, cannot be served from
            // it.
            if (pos.ln != lnMacro || pos.ich != ichMacro || !stlExpansion || stlExpansion->count == 0) {
                // Rebuilding is tried on the first turn only, which keeps a position that cannot
                // be restored from looping here.
                if (cGuard > 0 || !FResync())
                    return false;
                if (pos.imac > 0 && (pos.ln != lnMacro || pos.ich != ichMacro)) {
                    // The expansion is gone (the table changed): go on after the name.
                    pos.imac = 0;
                }
                continue;
            }
            // Entry 0 was handed out by FExpandMacro, so this serves entries from 1 on. They are
            // not looked up in the macro table again, so a macro name inside an expansion comes
            // out as it stands.
            if (pos.imac < stlExpansion->count) {
                int32_t val;
                GetStlStAndValue(stlExpansion, pos.imac, st, &val);
                st[st[0] + 1] = 0;
                kind = val & 0xFF;
                posLast = pos;
                ++pos.imac;
                break;
            }
            // The expansion is used up: go on in the source after the whole invocation, its
            // arguments included.
            pos = {lnAfter, ichAfter, pos.pdoc, 0};
            continue;
        }
        if (pos.ln != lnBuf && !FLoadLine())
            return false;
        bool fGot = false;
        if (!FScanLine(st, &fGot))
            return false;
        if (fGot)
            break;
    }
    // The ring keeps token starts, not texts; BackUp returns to a position and the token is
    // scanned again. Rebuilding reads would push out positions the caller may still back up to.
    if (cResyncDepth == 0) {
        rgposRing[iRing] = posLast;
        iRing = (iRing + 1) % cTokRing;
    }
    return true;
}

// Scans the buffered line from the current character: a token (*pfGot), or nothing when the
// line ran out or the scan moved on to another line (the caller loops).
bool TOK::FScanLine(unsigned char* st, bool* pfGot)
{
    *pfGot = false;
    for (;;) {
        // Fetched anew on each turn, because the skips below may have loaded another line into the
        // buffer.
        const char* pchLine = sln.rgch;
        int32_t cch = sln.cch;
        int32_t ich = pos.ich < cch ? pos.ich : cch;
        int32_t ichEndTok = ich;
        int tokKind = 0;
        if (fLangScan && plang) {
            // The scan record is carried on only while it ends exactly at the current column of
            // this line. After a jump it is positioned afresh, so that the scanner's state fits
            // the place.
            if (sr.pchLine != pchLine || sr.ln != pos.ln || !sr.pchEnd || sr.pchEnd != pchLine + ich) {
                InitScanRecord(&sr, pos.pdoc, pos.ln, sln.rgch);
                sr.mode = scanReader;
                sr.ilang = ilang;
                PositionScanRecord(&sr, pos.ln, ich);
                // The caller's value replaces the low four bits of the scanner state; the other
                // bits stay as positioned.
                if (lexLowBits)
                    sr.stateOut = sr.stateIn = static_cast<uint16_t>((sr.stateIn & ~0xFu) | lexLowBits);
            }
            for (;;) {
                if (sr.pchEnd >= pchLine + cch || !*sr.pchEnd) {
                    ich = cch;
                    break;
                }
                sr.pchTok = sr.pchEnd;
                sr.stateIn = sr.stateOut;
                plang->ScanToken(&sr);
                // At least one byte is consumed per turn, so a scanner that does not advance
                // cannot hang the loop.
                if (sr.pchEnd <= sr.pchTok)
                    sr.pchEnd = sr.pchTok + 1;
                char ch0 = *sr.pchTok;
                if (sr.style == 0x8000 || ch0 == ' ' || ch0 == '\t' ||
                    ((grf & ftokSkipComments) && FCommentStyle(sr.style)))
                    continue;
                ich = static_cast<int32_t>(sr.pchTok - pchLine);
                ichEndTok = static_cast<int32_t>(sr.pchEnd - pchLine);
                tokKind = sr.style;
                break;
            }
        } else {
            while (ich < cch && !FTokChar(static_cast<unsigned char>(pchLine[ich]))) {
                if (ilang == 9 && (pchLine[ich] == 26 || pchLine[ich] == 4)) {
                    pos.ich = ich;
                    Raise(szTokEof);
                    return false;
                }
                ++ich;
            }
        }
        pos.ich = ich;
        if (ich >= cch) {
            // End of line.
            if (grf & ftokLineEnds) {
                // Under ftokLineEnds the end of a line is a token of its own, "\r", placed at the
                // line's length. Blank lines give none, because FLoadLine passes over them.
                SetSt(st, "\r", 1);
                posLast = {pos.ln, cch, pos.pdoc, 0};
                kind = 0;
                MoveToNextLine();
                *pfGot = true;
                return true;
            }
            MoveToNextLine();
            return true;
        }
        const char* p = pchLine + ich;
        // Tested on the token's first character, so a token that starts before the end is given
        // whole even if it reaches past it.
        if (!FCheckEnd(pos.ln, ich))
            return false;
        if (!fLangScan) {
            if (ilang == 9 && (strncmp(p, "__END__", 7) == 0 || strncmp(p, "__DATA__", 8) == 0)) {
                Raise(szTokEof);
                return false;
            }
            if (ilang == 20 && p[0] == '<' && p[1] == '?') {
                pos.ich = ich + (strncmp(p, "<?php", 5) == 0 ? 5 : 2);
                continue;
            }
            // "<<" and "<=" are operators and open no group.
            if (cSkipAngles > 0 && p[0] == '<' && p[1] != '<' && p[1] != '=') {
                int32_t ichG = ich;
                if (!FSkipAngleGroup(&ichG))
                    return false;
                continue;
            }
            if (cSkipAttributes > 0 && p[0] == '[') {
                pos.ich = IchAttributeGroupEnd(ich);
                continue;
            }
        }
        if (p[0] == '#') {
            // The whole line is dropped, whether or not directives are being skipped.
            if (ilang == 14 && (strncmp(p, "#region", 7) == 0 || strncmp(p, "#endregion", 10) == 0)) {
                MoveToNextLine();
                return true;
            }
            if (cSkipDirectives > 0) {
                ++cDirectivesSkipped;
                // Continuation lines and comments left open belong to the directive, so the jump
                // goes past its last line and not merely past this one.
                pos.ln = LnDirectiveLast(pos.pdoc, pos.ln, ich);
                MoveToNextLine();
                return true;
            }
        }
        if (!fLangScan)
            ichEndTok = static_cast<int32_t>(PchCTokenEnd(ilang, p, &tokKind, angleMode > 0) - pchLine);
        if (ichEndTok <= ich)
            ichEndTok = ich + 1;
        int32_t cchTok = ichEndTok - ich;
        bool fSkipCmt = (grf & ftokSkipComments) != 0;
        // Special first characters.
        if (p[0] == '#' && fSkipCmt && (ilang == 22 || ilang == 20)) {
            // A comment that runs to the end of the line still gives the line-end token, since
            // callers that read by lines depend on it.
            if (grf & ftokLineEnds) {
                SetSt(st, "\r", 1);
                posLast = {pos.ln, ich, pos.pdoc, 0};
                kind = 0;
                MoveToNextLine();
                *pfGot = true;
                return true;
            }
            MoveToNextLine();
            return true;
        }
        if (ilang == 22 && fSkipCmt && strncmp(p, "'''", 3) == 0) {
            if (!FSkipToTripleQuote(ich + 3))
                return false;
            continue;
        }
        if ((p[0] == ',' && (grf & ftokSkipCommas)) || (p[0] == ';' && (grf & ftokSkipSemis))) {
            pos.ich = ich + 1;
            continue;
        }
        if (ilang == 0 && p[0] == '-' && p[1] == '-') {
            MoveToNextLine();
            return true;
        }
        if (p[0] == '/' && fSkipCmt && (FLangCFamily(ilang) || ilang == 6 || ilang == 4)) {
            if (p[1] == '/') {
                // A backslash at the very end of a "//" comment carries it on to the next line, so
                // lines are loaded until one does not end that way.
                for (;;) {
                    bool fCont = sln.cch > 0 && sln.rgch[sln.cch - 1] == '\\';
                    if (!fCont)
                        break;
                    if (!FLoadNextLine())
                        return false;
                }
                MoveToNextLine();
                return true;
            }
            if (p[1] == '*') {
                if (!FSkipBlockComment(ich + 2))
                    return false;
                continue;
            }
        }
        // Decides whether "/" divides or opens a literal in language 13 by the last non-blank
        // character before it. At the start of the line or after punctuation other than ")", "]",
        // "_" and "$" it opens one. In "x = /a\/b/g;" the "=" leads to the token "/a\/b/g"; in "a
        // / b" the "a" makes it a division.
        if (ilang == 13 && p[0] == '/' && p[1] != '/' && p[1] != '*') {
            int32_t i = ich - 1;
            while (i >= 0 && (pchLine[i] == ' ' || pchLine[i] == '\t'))
                --i;
            unsigned char chPrev = i >= 0 ? static_cast<unsigned char>(pchLine[i]) : 0;
            bool fPunct = chPrev > ' ' && chPrev < 0x7F && !((chPrev | 0x20) >= 'a' && (chPrev | 0x20) <= 'z') &&
                          !(chPrev >= '0' && chPrev <= '9') && chPrev != '_' && chPrev != '$' && chPrev != ')' &&
                          chPrev != ']';
            if (i < 0 || fPunct) {
                int32_t j = ich + 1;
                // Escaped characters are stepped over in pairs. When no closing "/" follows on the
                // line, the token keeps the end found earlier.
                while (j < cch && pchLine[j] != '/') {
                    if (pchLine[j] == '\\' && j + 1 < cch)
                        ++j;
                    ++j;
                }
                if (j < cch) {
                    ++j;
                    if (j < cch && ((pchLine[j] | 0x20) >= 'a' && (pchLine[j] | 0x20) <= 'z'))
                        ++j;
                    ichEndTok = j;
                    cchTok = j - ich;
                }
            }
        }
        bool fString = p[0] == '"' || ((p[0] == '@' || p[0] == 'L') && p[1] == '"');
        // C#'s @"..." and the strings of Visual Basic and VHDL double their quotes; a backslash
        // escapes nothing there ("\" is a whole string).
        bool fVerbatim = (p[0] == '@' && ilang == 14) || ilang == 10 || ilang == 17;
        // For a string left open, the token is the part on this line, while pos moves on behind
        // the closing quote on a later line. The token is stored first because the skip overwrites
        // the line buffer.
        if (fString && !FStringClosed(p, cchTok, fVerbatim)) {
            SetSt(st, p, cchTok);
            posLast = {pos.ln, ich, pos.pdoc, 0};
            kind = tokkString;
            if (!FSkipMultiLineString(ich, fVerbatim))
                return false;
            *pfGot = true;
            return true;
        }
        // A backslash that ends the line joins it to the next one, so no line-end token is given
        // even under ftokLineEnds.
        if (ilang == 22 && p[0] == '\\' && ichEndTok >= cch) {
            MoveToNextLine();
            return true;
        }
        SetSt(st, p, cchTok);
        posLast = {pos.ln, ich, pos.pdoc, 0};
        pos.ich = ichEndTok;
        kind = tokKind;
        // Strings are not looked up, and nor is any name on a line whose first non-blank character
        // is "#", so directives are read as written.
        if (stlMacros && cSuspendMacros == 0 && tokKind != tokkString && FMayBeMacro(st)) {
            const char* pFirst = pchLine;
            while (*pFirst == ' ' || *pFirst == '\t')
                ++pFirst;
            if (*pFirst != '#') {
                char sz[256];
                // Copies the terminator that SetSt wrote along with the text, at most 256 bytes.
                memcpy(sz, st + 1, st[0] + 1);
                int imacro = IStlHashLookup(stlMacros, sz, true);
                if (imacro >= 0)
                    return FExpandMacro(imacro, ich, ichEndTok, st, pfGot);
            }
        }
        *pfGot = true;
        return true;
    }
}

namespace {

// Appends the tokens of a text (C scanner, blanks skipped) to the list; each value holds the
// token's kind in bits 0-7 and its offset in the text + 1 in the bits above.
bool FAppendTokensOf(Stl* stl, const char* sz)
{
    // In "x + y" the "y" has offset 4, so its value is (5 << 8) plus its kind. The added 1 leaves
    // 0 free to mean a token without an offset.
    const char* p = sz;
    while (*p) {
        if (*p == ' ' || *p == '\t') {
            ++p;
            continue;
        }
        int k = 0;
        const char* pEnd = PchCTokenEnd(1, p, &k, false);
        if (pEnd <= p)
            pEnd = p + 1;
        unsigned char st[256];
        SetSt(st, p, static_cast<int>(pEnd - p));
        if (!FAppendInStl(stl, st, k | (static_cast<int32_t>(p - sz + 1) << 8)))
            return false;
        p = pEnd;
    }
    return true;
}

// Joins the entry before iFirst with entry iFirst ("##").
bool FJoinEntries(Stl* stl, int iFirst)
{
    // There is nothing to join when "##" comes first or when the part after it gave no token.
    if (iFirst <= 0 || iFirst >= stl->count)
        return true;
    unsigned char st1[256], st2[256];
    int32_t v1, v2;
    GetStlStAndValue(stl, iFirst - 1, st1, &v1);
    GetStlStAndValue(stl, iFirst, st2, &v2);
    StAppendSt(st1, st2);
    // The joined entry keeps the value of the left one, kind and offset alike.
    if (!FPutStInStl(stl, iFirst - 1, st1, v1))
        return false;
    DeleteFromStl(stl, iFirst);
    return true;
}

// The expansion of macro imacro with the given arguments into stlOut (emptied first). Each
// value holds the token's kind in bits 0-7 and, for a token from an argument, its offset + 1
// in the bits above: within the argument, or within the caller's text when rgichArg gives
// each argument's offset there. Body tokens have 0 there.
bool FBuildExpansion(Stl* stlMacros, int imacro, char** rgszArg, const int32_t* rgichArg, int cArg, Stl* stlOut)
{
    EmptyStl(stlOut);
    uint8_t* rgpBuf[cMslePartsMax];
    int cParts = 0;
    uint8_t** rgp = PrgMsleParts(PstleAt(stlMacros, imacro), rgpBuf, &cParts);
    if (!rgp)
        return false;
    bool fOk = true;
    bool fJoin = false;
    // The parts from 1 on are the body: a value of 0 or more is the number of an argument, a
    // negative one marks a plain token. With the body "a*b" and the arguments 2 and 3, the values
    // 0, negative and 1 give "2", "*", "3".
    for (int k = 1; k < cParts && fOk; ++k) {
        int32_t val = ValOfMslePart(rgp[k]);
        const unsigned char* stPart = StOfMslePart(rgp[k]);
        if (stPart[0] == 2 && stPart[1] == '#' && stPart[2] == '#') {
            fJoin = true;
            continue;
        }
        int iFirst = stlOut->count;
        if (val >= 0 && val < cArg) {
            int iBefore = stlOut->count;
            fOk = FAppendTokensOf(stlOut, rgszArg[val]);
            if (fOk && rgichArg) {
                for (int i = iBefore; i < stlOut->count; ++i) {
                    Stle* pe = PstleAt(stlOut, i);
                    int32_t off = (pe->val >> 8) - 1;
                    // Moves the offset from the argument to the caller's text: a token at offset 1
                    // in an argument that starts at 5 lies at 6 and is stored as 7.
                    pe->val = (pe->val & 0xFF) | ((rgichArg[val] + off + 1) << 8);
                }
            }
        } else if (val >= 0) {
            // An argument the invocation did not give: nothing.
        } else {
            int k0 = stPart[0] && (stPart[1] == '"' || stPart[1] == '\'') ? tokkString : 0;
            fOk = FAppendInStl(stlOut, stPart, k0) != 0;
        }
        // Only the first token that this part added is joined to the one before: "a" ## x with "1
        // + 2" for x gives "a1", "+", "2".
        if (fOk && fJoin)
            fOk = FJoinEntries(stlOut, iFirst);
        fJoin = false;
    }
    if (rgp != rgpBuf)
        FreePv(rgp);
    return fOk;
}

// Splits "a, (b, c), d" (without the outer parentheses) at the commas of depth 0, in place.
int SplitArgs(char* sz, char** rgsz, int32_t* rgich, int cMax)
{
    // For "a, (b, c), d" the pieces are "a", " (b, c)" and " d" at offsets 0, 2 and 10; leading
    // blanks are kept. The pieces point into sz, which must outlive them. Arguments beyond cMax
    // are dropped.
    int c = 0;
    int depth = 0;
    char* pStart = sz;
    for (char* p = sz;; ++p) {
        if (*p == '"' || *p == '\'') {
            int k;
            const char* pEnd = PchCTokenEnd(1, p, &k, false);
            // One less than the token's end, because the loop's ++p follows; commas and brackets
            // inside quotes are thus not seen.
            p = const_cast<char*>(pEnd) - 1;
            continue;
        }
        if (*p == '(' || *p == '[' || *p == '{')
            ++depth;
        else if ((*p == ')' || *p == ']' || *p == '}') && depth > 0)
            --depth;
        if (!*p || (*p == ',' && depth == 0)) {
            if (c < cMax) {
                rgsz[c] = pStart;
                rgich[c] = static_cast<int32_t>(pStart - sz);
                ++c;
            }
            bool fEnd = !*p;
            *p = 0;
            if (fEnd)
                break;
            pStart = p + 1;
        }
    }
    // One blank piece means empty parentheses, which count as no argument.
    if (c == 1 && !*PchSkipBlanks(rgsz[0]))
        c = 0;
    return c;
}

}  // namespace

// The token just read names macro imacro: gathers its arguments, fills the expansion list and
// gives its first token (or goes on after an empty expansion).
bool TOK::FExpandMacro(int imacro, int32_t ichName, int32_t ichAfterName, unsigned char* st, bool* pfGot)
{
    *pfGot = false;
    int32_t lnName = pos.ln;
    int32_t val0;
    unsigned char stName[256];
    GetStlStAndValue(stlMacros, imacro, stName, &val0);
    MsleParts parts;
    int cParts = GetMslePartsAt(stlMacros, imacro, &parts);
    int32_t lnEndInv = lnName, ichEndInv = ichAfterName;
    char* szArgs = nullptr;
    char* rgszArg[cArgsMax];
    int32_t rgichArg[cArgsMax];
    int cArg = 0;
    // A value of 0 marks a macro without parameters: a "(" after its name is ordinary text and is
    // not consumed.
    if (val0 != 0) {
        // Look for "(" after blanks, across lines.
        int32_t ln = lnName;
        int32_t ich = ichAfterName;
        // The look ahead uses a copy of the line, because the buffer must still hold the name's
        // line when no "(" follows.
        Sln* psl = static_cast<Sln*>(PvAlloc(sizeof(Sln)));
        if (!psl) {
            Raise(ercLowMemory);
            return false;
        }
        memcpy(psl, &sln, sizeof(Sln));
        bool fFound = false;
        for (int cLines = 0; cLines < 1000;) {
            while (ich < psl->cch && (psl->rgch[ich] == ' ' || psl->rgch[ich] == '\t'))
                ++ich;
            if (ich < psl->cch) {
                fFound = psl->rgch[ich] == '(';
                break;
            }
            if (++ln >= pos.pdoc->cln)
                break;
            DocFetchLine(pos.pdoc, ln, psl);
            ich = 0;
            ++cLines;
        }
        if (fFound) {
            szArgs = static_cast<char*>(PvAlloc(cchArgsMax + 1));
            if (!szArgs) {
                FreePv(psl);
                Raise(ercLowMemory);
                return false;
            }
            int cchArgs = 0;
            int depth = 0;
            bool fClosed = false;
            ++ich;
            while (!fClosed) {
                while (ich < psl->cch) {
                    const char* p = psl->rgch + ich;
                    int k;
                    const char* pEnd = PchCTokenEnd(1, p, &k, false);
                    if (pEnd <= p)
                        pEnd = p + 1;
                    if (*p == '(') {
                        ++depth;
                    } else if (*p == ')' && k == 0) {
                        // The ")" that closes the invocation meets depth 0 and is left out of the
                        // argument text; the inner ones only lower the depth.
                        if (depth-- == 0) {
                            fClosed = true;
                            ich = static_cast<int32_t>(pEnd - psl->rgch);
                            break;
                        }
                    }
                    int n = static_cast<int>(pEnd - p);
                    if (cchArgs + n > cchArgsMax)
                        n = cchArgsMax - cchArgs;
                    memcpy(szArgs + cchArgs, p, n);
                    cchArgs += n;
                    ich = static_cast<int32_t>(pEnd - psl->rgch);
                }
                if (fClosed)
                    break;
                if (++ln >= pos.pdoc->cln)
                    break;
                DocFetchLine(pos.pdoc, ln, psl);
                ich = 0;
                // A line break inside the arguments becomes a blank, so that the words on either
                // side of it do not run together.
                if (cchArgs < cchArgsMax)
                    szArgs[cchArgs++] = ' ';
            }
            szArgs[cchArgs] = 0;
            if (fClosed) {
                // Moved only when the parentheses close. Otherwise the expansion gets no
                // arguments, and reading goes on right after the name with the "(" as an ordinary
                // token.
                lnEndInv = ln;
                ichEndInv = ich;
                cArg = SplitArgs(szArgs, rgszArg, rgichArg, cArgsMax);
            }
        }
        FreePv(psl);
    }
    bool fOk = true;
    if (cParts <= 1) {
        EmptyStl(stlExpansion);
    } else {
        fOk = FBuildExpansion(stlMacros, imacro, rgszArg, nullptr, cArg, stlExpansion);
    }
    // The argument pointers lead into this text, so it is freed only after the expansion has been
    // built from it.
    FreePv(szArgs);
    if (!fOk) {
        Raise(ercLowMemory);
        return false;
    }
    if (stlExpansion->count == 0) {
        // An empty expansion gives no token: pos goes behind the invocation and, with *pfGot still
        // false, FNextToken carries on from there.
        pos = {lnEndInv, ichEndInv, pos.pdoc, 0};
        return true;
    }
    // The name's position is the key by which FNextToken recognises this expansion as the current
    // one; lnAfter and ichAfter say where the source goes on after it.
    lnMacro = lnName;
    ichMacro = ichName;
    lnAfter = lnEndInv;
    ichAfter = ichEndInv;
    int32_t val;
    GetStlStAndValue(stlExpansion, 0, st, &val);
    st[st[0] + 1] = 0;
    kind = val & 0xFF;
    // The first token is recorded at the name itself with index 0, so backing up to it expands the
    // macro anew. pos has index 1, the entry the next read gives.
    posLast = {lnName, ichName, pos.pdoc, 0};
    pos = {lnName, ichName, pos.pdoc, 1};
    *pfGot = true;
    return true;
}

// The position lies inside an expansion that is no longer the current one: read it again
// from the macro name.
bool TOK::FResync()
{
    // With index 3, the position is set to the name and three tokens are read: the first rebuilds
    // the expansion, and afterwards the index is 3 again. The loop bound limits the work for a
    // very large index.
    int32_t imac = pos.imac;
    pos.imac = 0;
    unsigned char st[257];
    ++cResyncDepth;
    bool fOk = true;
    for (int32_t i = 0; i < imac && i < 1001; ++i) {
        if (!FNextToken(st)) {
            fOk = false;
            break;
        }
    }
    // Lowered on the failing path too; left raised, it would keep all later tokens out of the
    // ring.
    --cResyncDepth;
    return fOk;
}

// Goes back n tokens by the ring of recorded starts, at most cTokRing. The ring index goes back as
// well, so reading the tokens again fills the same slots.
void TOK::BackUp(int n)
{
    if (n < 1)
        return;
    if (n > cTokRing)
        n = cTokRing;
    // The remainder of a negative number is negative in C++, so cTokRing is added before the
    // second one: from slot 0, one step back is slot cTokRing - 1.
    iRing = ((iRing - n) % cTokRing + cTokRing) % cTokRing;
    pos = posLast = rgposRing[iRing];
    if (szError == szTokEof || szError == szTokLimit)
        szError = nullptr;
}

// Needs 256 bytes at sz for the longest token and its terminator.
bool TOK::FNextSz(char* sz)
{
    unsigned char st[257];
    bool f = FNextToken(st);
    memcpy(sz, st + 1, st[0]);
    sz[st[0]] = 0;
    return f;
}

bool TOK::FPeekToken(unsigned char* st)
{
    if (FNextToken(st)) {
        // Done only after a successful read, because a failed one adds no entry to the ring.
        BackUp(1);
        return true;
    }
    // The end of the input counts as a successful peek with an empty token, and its error is
    // cleared. A limit, an interrupt or a time-out still gives false.
    if (szError == szTokEof) {
        szError = nullptr;
        if (ErcGetLast() == szTokEof)
            ErcClear();
        st[0] = 0;
        st[1] = 0;
        return true;
    }
    return false;
}

// Compares with case, unlike FNextIs and FNextIsOrBack.
bool TOK::FPeekIs(const char* sz)
{
    unsigned char st[257];
    return FPeekToken(st) && strlen(sz) == st[0] && memcmp(st + 1, sz, st[0]) == 0;
}

// The token is consumed even when it is another one; the same holds for FNextIs. FNextIsOrBack
// puts it back.
bool TOK::FNextIsChar(char ch)
{
    unsigned char st[257];
    return FNextToken(st) && FOneChar(st, ch);
}

bool TOK::FExpectChar(char ch)
{
    unsigned char st[257];
    if (!FNextToken(st))
        return false;
    if (FOneChar(st, ch))
        return true;
    // The callback decides: with a nonzero answer the wrong token is accepted, and it has been
    // consumed either way.
    return Raise(szTokSyntax) != 0;
}

bool TOK::FNextIs(const char* szWord)
{
    unsigned char st[257];
    return FNextToken(st) && strlen(szWord) == st[0] && FEqualRgchNoCase(reinterpret_cast<char*>(st + 1), szWord, st[0]);
}

bool TOK::FNextIsOrBack(const char* szWord)
{
    unsigned char st[257];
    if (!FNextToken(st))
        return false;
    if (strlen(szWord) == st[0] && FEqualRgchNoCase(reinterpret_cast<char*>(st + 1), szWord, st[0]))
        return true;
    BackUp(1);
    return false;
}

// Gives the start of the next token, which may lie beyond pos when blanks, comments or line ends
// come first.
bool TOK::FPeekPos(TokPos* ppos)
{
    unsigned char st[257];
    if (!FNextToken(st))
        return false;
    *ppos = posLast;
    BackUp(1);
    return true;
}

bool TOK::FReadTokenAt(const TokPos& p, unsigned char* st)
{
    // Position and ring index are put back, so the caller's reading goes on undisturbed. posLast,
    // kind and szError stay those of the token read here.
    TokPos posSaved = pos;
    int iRingSaved = iRing;
    SetPos(p);
    bool f = FNextToken(st);
    pos = posSaved;
    iRing = iRingSaved;
    return f;
}

bool TOK::FPrevToken(unsigned char* st)
{
    // A look behind reads again what was read before, or, after a position was set, what a
    // search read ahead (the ring keeps its tokens): neither is a line the reader has reached.
    const int32_t lnHighestSaved = lnHighest, clnReadSaved = clnRead;
    BackUp(1);
    const bool f = FNextToken(st);
    lnHighest = lnHighestSaved;
    clnRead = clnReadSaved;
    if (!f)
        return false;
    // Backs up once more, so pos ends at the start of the token given and repeated calls walk
    // backwards one token at a time.
    BackUp(1);
    return true;
}

// Makes the token at p the last one read again, with its posLast and kind, while pos and the ring
// index stay as they were. It searches back through the ring; if p is not found, no token is read.
void TOK::RereadAt(const TokPos& p)
{
    TokPos posSaved = pos;
    int iRingSaved = iRing;
    for (int i = 0; i < 201 && !FSamePos(pos, p); ++i)
        BackUp(1);
    if (FSamePos(pos, p)) {
        unsigned char st[257];
        FNextToken(st);
    }
    pos = posSaved;
    iRing = iRingSaved;
}

void TOK::SkipRestOfLine()
{
    // Counts from the line of the last token and not from pos, which has already moved to the next
    // line after a line-end token.
    pos = {posLast.ln + 1, 0, posLast.pdoc ? posLast.pdoc : pos.pdoc, 0};
}

// True for an interrupt that ended the last read as well as for one found by asking now.
bool TOK::FInterrupted()
{
    return szError == szTokerInterrupt || szError == szTokInterrupted ||
           ((grf & ftokInterruptCheck) && FCheckInterrupt());
}

void TOK::FailDueToTyping()
{
    ErcClear();
    // The document's parse-failure reason, which the parse driver reads before trying again.
    if (pos.pdoc) {
        pos.pdoc->parseDeferral = const_cast<char*>(szTokTyping);
        pos.pdoc->tickParseDeferred = ::GetTickCount();
    }
    szError = szTokTyping;
}

// ---- Skipping and collecting ----

namespace {

// Appends a token's text to a collection buffer, a blank between two word characters; cut
// with "..." when full.
void AppendCollected(char* szText, int cbText, const unsigned char* st)
{
    if (!szText || cbText <= 0)
        return;
    int cch = static_cast<int>(strlen(szText));
    if (cch >= cbText - 1)
        return;
    auto fWord = [](unsigned char ch) { return ch >= 0x80 || ch == '_' || ch == '$' || ((ch | 0x20) >= 'a' && (ch | 0x20) <= 'z') || (ch >= '0' && ch <= '9'); };
    // "unsigned" and "int" become "unsigned int", while "a" and "+" become "a+". Bytes from 0x80
    // up count as word characters.
    bool fBlank = cch > 0 && fWord(static_cast<unsigned char>(szText[cch - 1])) && st[0] && fWord(st[1]);
    int need = st[0] + (fBlank ? 1 : 0);
    if (cch + need > cbText - 1) {
        if (cbText > 4) {
            // The dots and the terminator need 4 bytes. With 10 bytes holding "abcdefg", adding
            // "hij" would need 4 more characters, so the text is cut at 6 and becomes "abcdef...".
            int at = cbText - 4 < cch ? cbText - 4 : cch;
            strcpy(szText + at, "...");
        }
        return;
    }
    if (fBlank)
        szText[cch++] = ' ';
    memcpy(szText + cch, st + 1, st[0]);
    szText[cch + st[0]] = 0;
}

}  // namespace

// Expects the opening token to have been read already, hence the starting depth of 1. The closing
// token is consumed but not collected. A cln of 0 removes the line limit for the skip.
bool TOK::FSkipToMatching(char chOpen, char chClose, int32_t cln, char* szText, int cbText)
{
    BudgetScope bs(this, cln);
    if (szText && cbText > 0)
        szText[0] = 0;
    bool fAngle = chClose == '>';
    // Raised before the reads and lowered after the loop, which every outcome passes through; a
    // return between the two would leave the mode on.
    if (fAngle)
        ++angleMode;
    int depth = 1;
    bool fOk = false;
    unsigned char st[257];
    while (FNextToken(st)) {
        // A bracket in a token marked as a string does not change the depth.
        if (kind != tokkString) {
            if (FOneChar(st, chOpen)) {
                ++depth;
            } else if (FOneChar(st, chClose) && --depth == 0) {
                fOk = true;
                break;
            }
        }
        AppendCollected(szText, cbText, st);
    }
    if (fAngle)
        --angleMode;
    // With a key waiting, the failed skip is put down to typing, which marks the document as
    // deferred.
    if (!fOk && (grf & ftokInterruptCheck) && FTypingPending())
        FailDueToTyping();
    return fOk;
}

// Stops before the first token that is just ch, at any nesting, within 100 lines. The token is
// left for the next read.
bool TOK::FSkipToChar(char ch)
{
    BudgetScope bs(this, 100);
    unsigned char st[257];
    while (FNextToken(st)) {
        if (FOneChar(st, ch)) {
            BackUp(1);
            return true;
        }
    }
    return false;
}

bool TOK::FSkipToCharBalanced(char ch)
{
    BudgetScope bs(this, 100);
    unsigned char st[257];
    while (FNextToken(st)) {
        if (kind == tokkString)
            continue;
        // Only the first byte is compared, so "=" also stops at "==". The test comes before the
        // bracket test, so ch may itself be an opening bracket.
        if (st[0] && st[1] == static_cast<unsigned char>(ch)) {
            BackUp(1);
            return true;
        }
        if (st[0] == 1 && (st[1] == '(' || st[1] == '{' || st[1] == '[')) {
            char chClose = st[1] == '(' ? ')' : st[1] == '{' ? '}' : ']';
            // The nested skip sets its own budget from the line it starts on; the outer limit is
            // back in force when it returns.
            if (!FSkipToMatching(static_cast<char>(st[1]), chClose, 100, nullptr, 0))
                return false;
        }
    }
    return false;
}

// Looks for a whole token outside any brackets opened on the way, within 1000 lines, and leaves it
// unread.
bool TOK::FSkipToTokenBalanced(const char* sz, bool fCase)
{
    BudgetScope bs(this, 1000);
    int cch = static_cast<int>(strlen(sz));
    unsigned char st[257];
    while (FNextToken(st)) {
        if (kind == tokkString)
            continue;
        if (st[0] == cch && (fCase ? memcmp(st + 1, sz, cch) == 0 : FEqualRgchNoCase(reinterpret_cast<char*>(st + 1), sz, cch))) {
            BackUp(1);
            return true;
        }
        if (st[0] == 1 && (st[1] == '(' || st[1] == '{' || st[1] == '[')) {
            char chClose = st[1] == '(' ? ')' : st[1] == '{' ? '}' : ']';
            if (!FSkipToMatching(static_cast<char>(st[1]), chClose, 1000, nullptr, 0))
                return false;
        }
    }
    return false;
}

// Call it after the "{" has been read; it has no line limit.
bool TOK::FSkipBlock() { return FSkipToMatching('{', '}', 0, nullptr, 0); }

bool TOK::FSkipToWord(const char* sz1, const char* sz2, int32_t cln)
{
    BudgetScope bs(this, cln);
    unsigned char st[257];
    auto fIs = [&](const char* sz) {
        return sz && strlen(sz) == st[0] && FEqualRgchNoCase(reinterpret_cast<char*>(st + 1), sz, st[0]);
    };
    while (FNextToken(st)) {
        if (fIs(sz1) || fIs(sz2)) {
            BackUp(1);
            return true;
        }
    }
    // Running out of input or lines also counts as success, with the error cleared, so true does
    // not prove that a word was found; the next token tells. Either word may be null.
    if (szError == szTokEof || szError == szTokLimit) {
        if (ErcGetLast() == szError)
            ErcClear();
        szError = nullptr;
        return true;
    }
    return false;
}

// Collects text up to a stop character or posEnd and leaves the stopping token unread; *pchStop is
// 0 when posEnd ended it. Balanced with the stops ",)", the text "f(a,b), c" gives "f(a,b)" and
// stops at the second comma. szText, when given, must hold 256 bytes.
bool TOK::FCollectUntil(const char* szStops, char* pchStop, bool fBalanced, char* szText, const TokPos& posEnd)
{
    BudgetScope bs(this, 1000);
    if (szText)
        szText[0] = 0;
    *pchStop = 0;
    // Angle brackets are counted only when the caller stops at one of them; otherwise "<" and ">"
    // are plain text here.
    bool fAngles = fBalanced && (strchr(szStops, '<') || strchr(szStops, '>'));
    if (fAngles)
        ++angleMode;
    int depth = 0, depthAngle = 0;
    bool fOk = false;
    unsigned char st[257];
    while (FNextToken(st)) {
        if (FPosAtOrAfter(posLast, posEnd)) {
            BackUp(1);
            fOk = true;
            break;
        }
        if (st[0] == 1 && kind != tokkString) {
            char ch = static_cast<char>(st[1]);
            // The depth is judged before this token changes it, so an opening bracket can be a
            // stop itself, and the ")" of an inner group is not taken for one.
            bool fAtZero = !fBalanced || (depth == 0 && (!fAngles || depthAngle == 0));
            if (strchr(szStops, ch) && fAtZero) {
                BackUp(1);
                *pchStop = ch;
                fOk = true;
                break;
            }
            if (ch == '(' || ch == '[')
                ++depth;
            else if ((ch == ')' || ch == ']') && depth > 0)
                --depth;
            else if (fAngles && ch == '<')
                ++depthAngle;
            else if (fAngles && ch == '>' && depthAngle > 0)
                --depthAngle;
        }
        AppendCollected(szText, 256, st);
    }
    if (fAngles)
        --angleMode;
    return fOk;
}

// Joins the tokens with one blank each, so "x+1" becomes "x + 1". It stops before the first token
// that does not fit, so no token is cut. True also when the buffer is full or the input ends.
bool TOK::FCollectTextUntil(const TokPos& posEnd, char* szText, int cbText)
{
    BudgetScope bs(this, 0);
    szText[0] = 0;
    int cch = 0;
    unsigned char st[257];
    while (FNextToken(st)) {
        if (FPosAtOrAfter(posLast, posEnd)) {
            BackUp(1);
            return true;
        }
        int need = st[0] + (cch ? 1 : 0);
        if (cch + need > cbText - 1) {
            BackUp(1);
            return true;
        }
        if (cch)
            szText[cch++] = ' ';
        memcpy(szText + cch, st + 1, st[0]);
        cch += st[0];
        szText[cch] = 0;
    }
    return szError == szTokEof;
}

bool TOK::FSkipParenGroup()
{
    // A budget of 0 lifts the caller's line limit for the whole group; the scope restores it on
    // return.
    BudgetScope bs(this, 0);
    unsigned char st[257];
    if (!FNextToken(st))
        return false;
    // Without a "(" the token is put back, so the caller can try something else.
    if (!FOneChar(st, '(')) {
        BackUp(1);
        return false;
    }
    return FSkipToMatching('(', ')', 0, nullptr, 0);
}

bool TOK::FSkipOptionalParenGroup()
{
    unsigned char st[257];
    if (!FPeekToken(st))
        return false;
    if (FOneChar(st, '('))
        return FSkipParenGroup();
    // No group is fine too: true means that reading can go on after an optional group.
    return szError == nullptr;
}

// Skips any run of the given words, compared with case; unused places may be null. It stops before
// the first other token, and the end of the input counts as success.
bool TOK::FSkipWords(const char* sz1, const char* sz2, const char* sz3, const char* sz4)
{
    const char* rgsz[4] = {sz1, sz2, sz3, sz4};
    unsigned char st[257];
    for (;;) {
        if (!FNextToken(st))
            return szError == szTokEof;
        bool fMatch = false;
        for (const char* sz : rgsz)
            if (sz && strlen(sz) == st[0] && memcmp(sz, st + 1, st[0]) == 0)
                fMatch = true;
        if (!fMatch) {
            BackUp(1);
            return true;
        }
    }
}

// ---- Expanding the macros of a text ----

bool FExpandMacrosOnce(Stl* stlMacros, char* szText, int cchMax, TokPos* rgpos, bool* pfChanged)
{
    *pfChanged = false;
    // One pass over the text. rgpos holds a source position for each character of szText and is
    // rebuilt along with it. Names that come out of an expansion are not expanded here but wait
    // for the next pass. szText needs cchMax + 1 bytes.
    if (!stlMacros || stlMacros->count == 0)
        return true;
    int cchText = static_cast<int>(strlen(szText));
    char* szOut = static_cast<char*>(PvAlloc(cchMax + 1));
    TokPos* rgposOut = static_cast<TokPos*>(PvAlloc(sizeof(TokPos) * (cchMax + 1)));
    char* szArgs = static_cast<char*>(PvAlloc(cchText + 1));
    Stl* stlExp = HstlNew(10);
    // All four allocations are tested together, and the one cleanup at the end releases them on
    // every path.
    bool fOk = szOut && rgposOut && szArgs && stlExp;
    int cchOut = 0;
    auto put = [&](char ch, const TokPos& p) {
        // Characters beyond cchMax are dropped together with their positions, so text and
        // positions stay in step.
        if (cchOut < cchMax) {
            szOut[cchOut] = ch;
            rgposOut[cchOut] = p;
            ++cchOut;
        }
    };
    const char* p = szText;
    while (fOk && *p) {
        int k = 0;
        const char* pEnd = PchCTokenEnd(1, p, &k, false);
        if (pEnd <= p)
            pEnd = p + 1;
        int ich = static_cast<int>(p - szText);
        unsigned char ch0 = static_cast<unsigned char>(*p);
        bool fCand = ((ch0 | 0x20) >= 'a' && (ch0 | 0x20) <= 'z') || (ch0 >= '0' && ch0 <= '9') || ch0 == '$' ||
                     ch0 == '_' || ch0 == '~';
        int imacro = -1;
        // Longer words are copied unchanged, as the name buffer holds 255 characters and the
        // terminator.
        if (fCand && pEnd - p < 256) {
            char sz[256];
            memcpy(sz, p, pEnd - p);
            sz[pEnd - p] = 0;
            imacro = IStlHashLookup(stlMacros, sz, true);
        }
        if (imacro < 0) {
            for (const char* q = p; q < pEnd; ++q)
                put(*q, rgpos[q - szText]);
            p = pEnd;
            continue;
        }
        int32_t val0 = PstleAt(stlMacros, imacro)->val;
        const char* pAfter = pEnd;
        char* rgszArg[cArgsMax];
        int32_t rgichArg[cArgsMax];
        int cArg = 0;
        if (val0) {
            const char* q = pEnd;
            while (*q == ' ' || *q == '\t')
                ++q;
            if (*q == '(') {
                int depth = 0;
                const char* r = q + 1;
                while (*r) {
                    int kk;
                    const char* rEnd = PchCTokenEnd(1, r, &kk, false);
                    if (rEnd <= r)
                        rEnd = r + 1;
                    if (*r == '(')
                        ++depth;
                    else if (*r == ')' && kk == 0 && depth-- == 0)
                        break;
                    r = rEnd;
                }
                if (*r == ')') {
                    int cch = static_cast<int>(r - (q + 1));
                    memcpy(szArgs, q + 1, cch);
                    szArgs[cch] = 0;
                    cArg = SplitArgs(szArgs, rgszArg, rgichArg, cArgsMax);
                    for (int a = 0; a < cArg; ++a)
                        rgichArg[a] += static_cast<int32_t>(q + 1 - szText);
                    pAfter = r + 1;
                }
            }
        }
        fOk = FBuildExpansion(stlMacros, imacro, rgszArg, rgichArg, cArg, stlExp);
        if (!fOk)
            break;
        *pfChanged = true;
        for (int i = 0; i < stlExp->count; ++i) {
            Stle* pe = PstleAt(stlExp, i);
            int32_t off = (pe->val >> 8) - 1;
            // A blank keeps neighbouring tokens from running together into a new word when the
            // text is scanned again; it takes the position of the macro name.
            if (cchOut && szOut[cchOut - 1] != ' ')
                put(' ', rgpos[ich]);
            for (int c = 0; c < pe->st[0]; ++c) {
                // Characters from an argument keep the position where they were written; those of
                // the body get the position of the macro name.
                int src = off >= 0 ? off + c : ich;
                // A joined token is longer than the argument text it started from and may run past
                // the end of szText; such characters fall back to the macro name.
                if (src >= cchText)
                    src = ich;
                put(static_cast<char>(pe->st[c + 1]), rgpos[src]);
            }
        }
        if (stlExp->count && *pAfter && *pAfter != ' ')
            put(' ', rgpos[ich]);
        p = pAfter;
    }
    // The result is copied back only when the whole pass succeeded, so a failure leaves szText and
    // rgpos as they were.
    if (fOk) {
        memcpy(szText, szOut, cchOut);
        szText[cchOut] = 0;
        memcpy(rgpos, rgposOut, sizeof(TokPos) * cchOut);
    } else {
        *pfChanged = false;
    }
    FreePv(szOut);
    FreePv(rgposOut);
    FreePv(szArgs);
    FreeHstl(stlExp);
    return fOk;
}

// Repeats the pass until nothing changes: with A standing for B and B for 1, two passes change the
// text and the third ends the loop. The fixed count ends it for a macro whose expansion contains
// its own name, which would change on every pass.
bool FExpandLineMacros(Stl* stlMacros, char* szText, int cchMax, TokPos* rgpos)
{
    for (int pass = 0; pass < 21; ++pass) {
        bool fChanged = false;
        if (!FExpandMacrosOnce(stlMacros, szText, cchMax, rgpos, &fChanged))
            return false;
        if (!fChanged)
            break;
    }
    return true;
}
