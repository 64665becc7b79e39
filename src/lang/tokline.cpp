// tokline.cpp: the base class's scanner, line formatting, lexer states and filtered reading.
#include "lang/tokline.h"
#include "lang/dlex.h"
#include "lang/langbase.h"
#include "display/stylesheet.h"
#include "doc/doc.h"
#include "doc/docfetch.h"
#include "doc/sln.h"
#include "toolbox/stlmult.h"
#include "toolbox/strings.h"
#include <algorithm>
#include <cstring>

namespace {

// Line buffers here are this size and zero-terminated, so one line gives at most cbLineBuf - 1
// characters to the scanner.
constexpr int cbLineBuf = cbSlnText;
constexpr int clnParenLookahead = 19;

bool FDigit(char ch) { return ch >= '0' && ch <= '9'; }
bool FHexDigit(char ch) { return FDigit(ch) || (ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F'); }
bool FOctDigit(char ch) { return ch >= '0' && ch <= '7'; }
bool FBlank(char ch) { return ch == ' ' || ch == '\t'; }

// The language object attached to the document wins; otherwise the language is looked up by its
// index, with 0 standing in for a null document. Callers still test the result for null.
Lang* PlangOfDocAny(Doc* pdoc)
{
    if (pdoc && pdoc->lang)
        return pdoc->lang;
    return PlangOfIlang(pdoc ? pdoc->ilang : 0);
}

// The cache of the document, when it was made for this language.
Dlex* PdlexFor(Doc* pdoc, Lang* plang)
{
    // Cached line states hold range indexes, which mean something only in the range set of the
    // language that produced them. A cache made for another language is therefore treated as
    // absent.
    Dlex* pdlex = pdoc ? pdoc->dlex : nullptr;
    return (pdlex && pdlex->lang == plang) ? pdlex : nullptr;
}

void FetchLine(Doc* pdoc, int32_t ln, char* szBuf)
{
    int cch = 0;
    DocFetchRaw(pdoc, ln, szBuf, &cch);
    // The clamp keeps the terminator inside the buffer whatever length comes back; a negative
    // length gives an empty line.
    szBuf[std::clamp(cch, 0, cbLineBuf - 1)] = 0;
}

bool FOnlyBlanksBefore(const char* pchLine, const char* pch)
{
    for (const char* p = pchLine; p < pch; ++p)
        if (!FBlank(*p))
            return false;
    return true;
}

bool FOnlyBlanksFrom(const char* pch)
{
    for (; *pch; ++pch)
        if (!FBlank(*pch))
            return false;
    return true;
}

// strnlen stops at cchMax, so a string that fills its whole field without a terminator is still
// measured correctly.
int CchOf(const char* sz, int cchMax) { return static_cast<int>(strnlen(sz, cchMax)); }

// A range whose index goes into the state word must have one of the 3-bit indexes; a line range
// that styles its delimiters ends within its one token and records nothing.
bool FRangeUsable(const RangeRec* prr, int i)
{
    return i < 8 || (KindOfRange(prr) == rngLine && (prr->flags & rngStyleDelim));
}

// The longest start string among the usable ranges (the first of equal length), or -1.
int IRangeLongestUsable(const RangeSet* prs, const char* pchLine, const char* pch)
{
    int iBest = -1;
    int cchBest = -1;
    for (int i = 0; i < CRanges(prs); ++i) {
        const RangeRec* prr = PrangeAt(prs, i);
        if (!FRangeUsable(prr, i) || !FRangeStartsAt(prs, i, pchLine, pch, static_cast<int>(pch - pchLine)))
            continue;
        int cch = CchOf(prr->szStart, 16);
        if (cch > cchBest) {
            iBest = i;
            cchBest = cch;
        }
    }
    return iBest;
}

// Tries to open a range at pchTok and returns false when none starts there, which sends
// ScanTokenGeneric on to ScanOutside. On success it also rewrites stateIn, so that callers see the
// opening token as part of the range it opens.
bool FScanRangeStart(Lang* plang, ScanRec* psr)
{
    const RangeSet* prs = &plang->ranges;
    const char* pch = psr->pchTok;
    int i = IRangeLongestUsable(prs, psr->pchLine, pch);
    if (i < 0)
        return false;
    const RangeRec* prr = PrangeAt(prs, i);
    int cchStart = CchOf(prr->szStart, 16);
    const char* pchAfter = pch + cchStart;
    uint16_t stateOrig = psr->stateIn;
    if (KindOfRange(prr) == rngLine) {
        int style = prr->style;
        // A range with an empty start string has no delimiter to give as a token of its own, and a
        // zero-length token would stop the scan, so the rest of the line is taken at once.
        bool fWhole = (prr->flags & rngStyleDelim) || cchStart == 0;
        if ((plang->flags & flangCommentStyles) && style == styCommentLine) {
            // One digit from 1 to 4 directly after the start string makes a heading. With the
            // start "//", "//2 Setup" gets styHeading1 + 1, while "//12" fails the second digit
            // test and stays an ordinary comment.
            if (pchAfter[0] >= '1' && pchAfter[0] <= '4' && !FDigit(pchAfter[1])) {
                style = styHeading1 + (pchAfter[0] - '1');
                fWhole = true;
            } else if (pchAfter[0] && (strncmp(pchAfter + 1, "TODO:", 5) == 0 || strncmp(pchAfter + 1, "BUGBUG:", 7) == 0)) {
                style = styToDo;
                fWhole = true;
            } else if (!FOnlyBlanksBefore(psr->pchLine, pch)) {
                style = styCommentRight;
            }
        }
        psr->stateIn = WithRange(stateOrig, 1, i);
        if (fWhole) {
            psr->pchEnd = pch + strlen(pch);
            psr->style = style;
            // The token reaches the end of the line, so the range is already over and the state
            // goes back to what it was before the start string.
            psr->stateOut = stateOrig;
        } else {
            psr->pchEnd = pchAfter;
            psr->style = styDelimiter;
            // The range stays open after its delimiter; the next call goes to ScanInside, which
            // takes the rest of the line and closes it. If nothing follows the delimiter,
            // StateAtLineEnd does the closing.
            psr->stateOut = WithRange(stateOrig, 1, i);
        }
        return true;
    }
    psr->stateIn = psr->stateOut = WithRange(stateOrig, 1, i);
    psr->pchEnd = pchAfter;
    if (!(prr->flags & rngStyleDelim)) {
        psr->style = styDelimiter;
        return true;
    }
    psr->style = prr->style;
    // Finding the end of a nesting range needs the depth count kept by ScanInside, so this token
    // covers just the start string and leaves the range open at depth 1.
    if (prr->flags & rngNest)
        return true;
    // A range that doesn't nest and closes on the same line becomes one token, from start string
    // through end string. Without an end on this line the token is the start string alone, and the
    // state carries the range on.
    const char* pchClose = PchFindRangeEnd(prs, prr, psr->pchLine, pchAfter, prr->szEnd);
    if (pchClose) {
        psr->pchEnd = pchClose + CchOf(prr->szEnd, 16);
        psr->stateOut = WithRange(stateOrig, 0, 0);
        if ((plang->flags & flangCommentStyles) && FCommentStyle(prr->style) &&
            !FOnlyBlanksBefore(psr->pchLine, pch) && FOnlyBlanksFrom(psr->pchEnd))
            psr->style = styCommentRight;
    }
    return true;
}

// Scans one token of plain code. ScanTokenGeneric tries range starts first, so a quote gets to the
// delimiter case below only when no range of the language begins with it at this place.
void ScanOutside(Lang* plang, ScanRec* psr)
{
    const char* pch = psr->pchTok;
    const uint32_t grf = plang->flags;
    const bool fNumbers = (grf & flangNumbers) != 0;
    const char ch = *pch;
    const char* p = pch;
    switch (ch) {
    case ' ':
    case '\t':
        while (FBlank(*p))
            ++p;
        psr->pchEnd = p;
        psr->style = styBlanks;
        return;
    case '"': case '\'': case ',': case ';': case '[': case ']': case '{': case '}':
        psr->pchEnd = pch + 1;
        psr->style = styDelimiter;
        return;
    case '(': case ')':
        psr->pchEnd = pch + 1;
        // Parentheses have a style of their own because ClassifyToken recognises them by it when
        // it counts depth.
        psr->style = styParens;
        return;
    default:
        break;
    }
    if (ch == '$' && FDigit(pch[1]) && (grf & flangMotorolaHex) && fNumbers) {
        for (p = pch + 1; FHexDigit(*p); ++p) {}
        psr->pchEnd = p;
        psr->style = styNumber;
        return;
    }
    if (ch == '&' && fNumbers && pch[1] && pch[2]) {
        char chKind = pch[1];
        if ((chKind == 'H' || chKind == 'h') && (grf & flangBasicHex)) {
            for (p = pch + 2; FHexDigit(*p); ++p) {}
            psr->pchEnd = p;
            psr->style = styNumber;
            return;
        }
        if ((chKind == 'O' || chKind == 'o') && (grf & flangBasicOctal)) {
            for (p = pch + 2; FOctDigit(*p); ++p) {}
            psr->pchEnd = p;
            psr->style = styNumber;
            return;
        }
    }
    if (fNumbers) {
        p = pch;
        // A sign directly before a digit belongs to the number, so "x-1" is scanned as "x" and
        // "-1".
        if ((ch == '+' || ch == '-') && FDigit(p[1]))
            ++p;
        if (FDigit(*p)) {
            if (*p == '0' && (p[1] == 'x' || p[1] == 'X') && (grf & flangCHex)) {
                for (p += 2; FHexDigit(*p); ++p) {}
            } else {
                // The base is known only from a suffix, so the octal run and the hex run are both
                // measured from the same first digit, and the character that ends each decides.
                // For "0FFH" the octal run stops at "F", the hex run stops at "H", and the token
                // ends after the "H".
                const char* q = p;
                while (FOctDigit(*q))
                    ++q;
                const char* r = p;
                while (FHexDigit(*r))
                    ++r;
                if (((*q == 'O' || *q == 'o') && (grf & flangIntelOctal)) || ((*q == 'Q' || *q == 'q') && (grf & flangQOctal))) {
                    p = q + 1;
                } else if ((*r == 'H' || *r == 'h') && (grf & flangIntelHex)) {
                    p = r + 1;
                } else {
                    // Digits, dots and exponents are accepted in any order and number, so "1.5e-3"
                    // is one token and so is "1.2.3". A sign is taken only directly after the
                    // exponent letter.
                    for (;;) {
                        if (FDigit(*p) || *p == '.') {
                            ++p;
                        } else if (*p == 'e' || *p == 'E') {
                            ++p;
                            if (*p == '+' || *p == '-')
                                ++p;
                        } else {
                            break;
                        }
                    }
                }
            }
            psr->pchEnd = p;
            psr->style = styNumber;
            return;
        }
    }
    psr->pchEnd = plang->PchEndOfWordRun(pch);
    psr->style = styDefault;
}

// Continues a range that was open before this token. Unless one of the branches below changes it,
// stateOut stays equal to stateIn, as set by ScanTokenGeneric, and the range runs on.
void ScanInside(Lang* plang, ScanRec* psr, const RangeRec* prr)
{
    const RangeSet* prs = &plang->ranges;
    const char* pch = psr->pchTok;
    int depth = RangeDepthOf(psr->stateIn);
    int iRange = RangeIndexOf(psr->stateIn);
    psr->style = prr->style;
    if (KindOfRange(prr) == rngLine) {
        psr->pchEnd = pch + strlen(pch);
        psr->stateOut = WithRange(psr->stateIn, 0, 0);
        return;
    }
    const char* pchClose = PchFindRangeEnd(prs, prr, psr->pchLine, pch, prr->szEnd);
    const char* pchOpen = (prr->flags & rngNest) ? PchFindRangeEnd(prs, prr, psr->pchLine, pch, prr->szStart) : nullptr;
    // With no delimiter ahead, the rest of the line belongs to the range and the depth does not
    // change.
    if ((!pchClose && !pchOpen) || pchClose == pchOpen) {
        psr->pchEnd = pch + strlen(pch);
        return;
    }
    const bool fStyleDelim = (prr->flags & rngStyleDelim) != 0;
    if (pchOpen && (!pchClose || pchOpen < pchClose)) {
        const char* pchAfter = pchOpen + CchOf(prr->szStart, 16);
        // When delimiters are not styled with the range, the text before one ends here as its own
        // token. The next call then finds the delimiter right at pchTok and falls through to
        // handle it.
        if (!fStyleDelim && pchOpen > pch) {
            psr->pchEnd = pchOpen;
            return;
        }
        int d = std::min(depth + 1, 7);
        // Raising stateIn as well gives the inner start string the depth of the level it opens.
        psr->stateIn = WithRange(psr->stateIn, d, iRange);
        psr->stateOut = WithRange(psr->stateOut, d, iRange);
        psr->pchEnd = pchAfter;
        if (!fStyleDelim)
            psr->style = styDelimiter;
        return;
    }
    const char* pchAfter = pchClose + CchOf(prr->szEnd, 16);
    if (!fStyleDelim && pchClose > pch) {
        psr->pchEnd = pchClose;
        return;
    }
    int d = depth - 1;
    // An end string leaves the enclosing level open while the depth is still above 0; at 0 both
    // depth and index are cleared, so the next token is scanned as plain code.
    psr->stateOut = d > 0 ? WithRange(psr->stateOut, d, iRange) : WithRange(psr->stateOut, 0, 0);
    psr->pchEnd = pchAfter;
    if (!fStyleDelim)
        psr->style = styDelimiter;
}

// The deepest parenthesis depth reached from a "(" just scanned, over the rest of its line and
// at most the next 19 active lines, until the depth is back at 0.
int ParenLevelFrom(Lang* plang, const ScanRec* psrOpen)
{
    // The caller has already counted the "(" in stateOut, so the result is at least 1. For
    // "(a(b)c)" the depths seen are 1, 2, 1, 0 and the result is 2.
    int depthMax = ParenDepthOf(psrOpen->stateOut);
    ScanRec sr = *psrOpen;
    // In this mode ClassifyToken counts parentheses without asking for their level, which keeps it
    // from calling back into this function. The work is done on a copy, so the caller's record is
    // not moved.
    sr.mode = scanParens;
    sr.stateIn = sr.stateOut;
    sr.pchTok = sr.pchEnd;
    char szBuf[cbLineBuf];
    Dlex* pdlex = PdlexFor(psrOpen->pdoc, plang);
    int cLines = 0;
    for (;;) {
        while (*sr.pchTok) {
            plang->ClassifyToken(&sr);
            if (sr.pchEnd <= sr.pchTok)
                break;
            int d = ParenDepthOf(sr.stateOut);
            depthMax = std::max(depthMax, d);
            if (d == 0)
                return depthMax;
            sr.stateIn = sr.stateOut;
            sr.pchTok = sr.pchEnd;
        }
        if (!sr.pdoc)
            return depthMax;
        int32_t ln = sr.ln + 1;
        while (ln < sr.pdoc->cln && pdlex && (DlexLineFlags(pdlex, ln) & dlfInactive))
            ++ln;
        // Inactive lines passed over above don't count towards the limit. If the limit or the end
        // of the document comes before the matching ")", the deepest depth seen so far is the
        // answer.
        if (ln >= sr.pdoc->cln || ++cLines > clnParenLookahead)
            return depthMax;
        FetchLine(sr.pdoc, ln, szBuf);
        sr.ln = ln;
        sr.pchLine = sr.pchTok = szBuf;
        sr.stateIn = StateAtLineEnd(plang, sr.stateIn);
    }
}

// The range is checked as well as the style because the quotes of a string range may be separate
// tokens with styDelimiter; they still belong to the string.
bool FStringToken(const RangeRec* prr, int style) { return style == styString || (prr && prr->style == styString); }

}  // namespace

// ---- Scan records ----

void InitScanRecord(ScanRec* psr, Doc* pdoc, int32_t ln, const char* pchLine)
{
    // Zeroing leaves the lexer states at 0, meaning outside any range. The record only points into
    // pchLine, so the text must outlive it, and callers set mode and stateIn afterwards where they
    // need other values.
    memset(psr, 0, sizeof(*psr));
    psr->pdoc = pdoc;
    psr->ln = ln;
    psr->pchLine = psr->pchTok = psr->pchEnd = pchLine;
    psr->ilang = pdoc ? pdoc->ilang : 0;
}

void PositionScanRecord(ScanRec* psr, int32_t ln, int ich)
{
    // The record must already point at the text of line ln: this call moves the position and
    // computes the state but fetches no text.
    int cch = static_cast<int>(strlen(psr->pchLine));
    ich = std::clamp(ich, 0, cch);
    psr->ln = ln;
    psr->pchTok = psr->pchEnd = psr->pchLine + ich;
    psr->stateIn = psr->stateOut = LexStateAt(psr->pdoc, ln, ich);
}

void PositionScanRecordAtLine(ScanRec* psr, int32_t ln) { PositionScanRecord(psr, ln, 0); }

void ScanPlainToken(ScanRec* psr)
{
    const char* pch = psr->pchTok;
    psr->stateOut = psr->stateIn;
    psr->style = styDefault;
    if (!*pch) {
        psr->pchEnd = pch;
        return;
    }
    const char* p = pch;
    if (FBlank(*p)) {
        while (FBlank(*p))
            ++p;
    } else {
        p = PchSkipToken(pch);
        // A token of non-blank text must be at least one character long, or the loops that walk a
        // line would stop early.
        if (p <= pch)
            p = pch + 1;
    }
    psr->pchEnd = p;
}

// Turns the state after a line's last token into the state at the start of the next line.
// Multi-line ranges carry over; line ranges and indexes with no range behind them are closed. Code
// that walks from line to line has to pass through here.
uint16_t StateAtLineEnd(Lang* plang, uint16_t state)
{
    if (RangeDepthOf(state) == 0)
        return state;
    const RangeRec* prr = plang ? PrangeAt(&plang->ranges, RangeIndexOf(state)) : nullptr;
    // The C family's scanner closes its line comments itself and leaves one open only when a
    // backslash continues it on the next line.
    if (prr && KindOfRange(prr) == rngLine && dynamic_cast<LangC*>(plang))
        return state;
    if (!prr || KindOfRange(prr) == rngLine)
        return WithRange(state, 0, 0);
    return state;
}

void ScanTokenGeneric(Lang* plang, ScanRec* psr)
{
    const char* pch = psr->pchTok;
    if (!*pch) {
        psr->pchEnd = pch;
        psr->stateOut = psr->stateIn;
        return;
    }
    // Without a language index or syntax scanning, text is split into blanks and plain tokens and
    // no range is opened.
    if (psr->ilang == 0 || !(plang->flags & flangSyntax)) {
        ScanPlainToken(psr);
        return;
    }
    // Set before any branch, so that the scanners below need to touch stateOut only when a token
    // opens, closes or nests a range.
    psr->stateOut = psr->stateIn;
    psr->style = styDefault;
    if (RangeDepthOf(psr->stateIn) > 0) {
        const RangeRec* prr = PrangeAt(&plang->ranges, RangeIndexOf(psr->stateIn));
        if (prr) {
            ScanInside(plang, psr, prr);
            return;
        }
        // A state whose range is gone (the ranges changed under it) reads as outside.
        psr->stateIn = psr->stateOut = WithRange(psr->stateIn, 0, 0);
    }
    if (!FScanRangeStart(plang, psr))
        ScanOutside(plang, psr);
}

// ---- The base class's operations ----

void Lang::ScanToken(ScanRec* psr) { ScanTokenGeneric(this, psr); }
// The state passes through unchanged, so text in such a language never opens a range.
void LangNonProgram::ScanToken(ScanRec* psr) { ScanPlainToken(psr); }

// Runs the language's scanner, then adds what depends on context: parenthesis depth and level, and
// keyword styles when displaying. Callers that track parentheses must use this and not ScanToken.
void Lang::ClassifyToken(ScanRec* psr)
{
    ScanToken(psr);
    // Any text left on the line must yield a token of at least one character; an empty token comes
    // back only at the terminator.
    if (psr->pchEnd <= psr->pchTok) {
        if (*psr->pchTok) {
            psr->pchEnd = PchSkipToken(psr->pchTok);
            if (psr->pchEnd <= psr->pchTok)
                psr->pchEnd = psr->pchTok + 1;
        }
        return;
    }
    if (psr->style == styParens && FSwParenColoring()) {
        if (*psr->pchTok == '(') {
            int d = std::min(ParenDepthOf(psr->stateIn) + 1, 7);
            // The depth goes into stateIn too, so that a "(" and its matching ")" carry the same
            // number there. In "(a)" both have depth 1 in stateIn, and only the ")" lowers
            // stateOut to 0.
            psr->stateIn = WithParenDepth(psr->stateIn, d);
            psr->stateOut = WithParenDepth(psr->stateOut, d);
            if (psr->mode != scanDisplay && psr->mode != scanStates) {
                // The look-ahead over following lines is costly and its result is wanted only for
                // display and for cached states; the other modes clear the level.
                psr->stateOut = WithParenLevel(psr->stateOut, 0);
            } else if (psr->stateIn < 0x2000) {
                int level = ParenLevelFrom(this, psr);
                psr->stateIn = WithParenLevel(psr->stateIn, level);
                psr->stateOut = WithParenLevel(psr->stateOut, level);
            }
        } else {
            // An unmatched ")" leaves the depth at 0 instead of going negative.
            int d = std::max(ParenDepthOf(psr->stateOut) - 1, 0);
            psr->stateOut = WithParenDepth(psr->stateOut, d);
            // Once the outermost parenthesis closes, its level must not leak into the next group
            // on the line or below.
            if (d == 0)
                psr->stateOut = WithParenLevel(psr->stateOut, 0);
        }
        return;
    }
    // Keyword styles don't affect the state, so modes that only track it skip the lookup.
    if (psr->mode != scanDisplay || psr->ilang == 0 || !(flags & flangSyntax))
        return;
    // Text inside a range (comments, strings) is never a keyword.
    if (psr->style == styBlanks || FCommentStyle(psr->style) || RangeDepthOf(psr->stateIn) > 0 ||
        RangeDepthOf(psr->stateOut) > 0)
        return;
    char szTok[256];
    CopyRangeToSz(szTok, sizeof(szTok), psr->pchTok, psr->pchEnd);
    Lang* plangAt = this;
    if (psr->pdoc) {
        // The language at this position can differ from the document's own, in which case the
        // keywords of that other language apply. If there is none, or the word isn't a keyword,
        // the scanner's style stands.
        int ilangAt = LangAtPos(psr->pdoc, psr->ln, static_cast<int>(psr->pchTok - psr->pchLine));
        if (ilangAt != ilang)
            plangAt = PlangOfIlang(ilangAt);
    }
    int style;
    if (plangAt && plangAt->FKeywordStyle(szTok, &style))
        psr->style = style;
}

// The order of the tests matters: tab must be caught before the control characters, and the
// terminator must be caught as a control character before strchr, which would otherwise find it at
// the end of its string.
int Lang::CharClass(char ch)
{
    unsigned char uch = static_cast<unsigned char>(ch);
    if (ch == ' ' || ch == '\t')
        return 0;
    // Bytes from 0x80 up count as word characters, so the bytes of a UTF-8 character stay together
    // with the letters around it.
    if (uch >= 0x80 || (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'))
        return 1;
    if (uch < 0x20 || uch == 0x7F)
        return 2;
    if (strchr("(),;[]{}", ch))
        return 4;
    return 3;
}

namespace {

// The first characters of a language's ranges, one bit each.
struct RangeStarts {
    // A 256-bit set: the upper three bits of the byte choose the word and the lower five the bit.
    // "/" is 47, so it sits in word 1, bit 15.
    uint32_t rgw[8] = {};
    explicit RangeStarts(const RangeSet* prs)
    {
        for (int i = 0; i < CRanges(prs); ++i)
            if (const auto uch = static_cast<unsigned char>(PrangeAt(prs, i)->szStart[0]))
                rgw[uch >> 5] |= 1u << (uch & 31);
    }
    bool FHas(char ch) const
    {
        const auto uch = static_cast<unsigned char>(ch);
        return uch && ((rgw[uch >> 5] >> (uch & 31)) & 1);
    }
};

int ClassOfCharWithStarts(Lang* plang, const RangeStarts& starts, char ch)
{
    // Characters that may start a range come before the language's extra identifier characters, so
    // a character in both sets still ends a word and the scanner gets to test for a range there.
    if (ch == '"' || ch == '\'' || starts.FHas(ch))
        return 5;
    if (ch && strchr(plang->szIdentExtra, ch))
        return 1;
    return plang->CharClass(ch);
}

}  // namespace

int Lang::ClassOfCharForWords(char ch) { return ClassOfCharWithStarts(this, RangeStarts(&ranges), ch); }

const char* Lang::PchEndOfWordRun(const char* pch)
{
    if (!*pch)
        return pch;
    // The ranges' first characters are gathered once for the run, not again for each character.
    const RangeStarts starts(&ranges);
    int cls = ClassOfCharWithStarts(this, starts, *pch);
    // Separators and possible range starts stand alone. If "/" starts a range but no range opens
    // here, "a/b" gives "a", "/" and "b".
    if (cls == 4 || cls == 5)
        return pch + 1;
    const char* p = pch;
    while (*p && ClassOfCharWithStarts(this, starts, *p) == cls)
        p += (static_cast<unsigned char>(*p) >= 0x80) ? CbUtf8Char(p) : 1;
    return p;
}

// Expects a list prepared by InitRunList. The starting state comes from the lines above, then each
// token becomes a run and hands its stateOut to the next. Text beyond cRunsMax runs gets no run of
// its own.
void Lang::FormatLine(RunList* prl)
{
    ScanRec sr;
    InitScanRecord(&sr, prl->pdoc, prl->ln, prl->pchLine);
    if (prl->pdoc)
        GetLexState(prl->pdoc, prl->ln, 0, &sr.stateIn);
    sr.mode = scanDisplay;
    while (*sr.pchTok && prl->cRuns < cRunsMax) {
        ClassifyToken(&sr);
        if (sr.pchEnd <= sr.pchTok)
            break;
        FAppendRun(prl, sr.pchTok, static_cast<int>(sr.pchEnd - sr.pchTok), sr.style);
        sr.stateIn = sr.stateOut;
        sr.pchTok = sr.pchEnd;
    }
    CloseRunList(prl);
}

// Finds the state by scanning forward from the nearest useful cached line, or from the top of the
// document, and stores the start state of each further line on the way. A position inside a token
// yields the state after that token, because tokens are scanned whole.
void Lang::GetLexState(Doc* pdoc, int32_t ln, int ich, uint16_t* pstate)
{
    *pstate = 0;
    if (!pdoc || pdoc->cln <= 0 || pdoc->ilang == 0)
        return;
    ln = std::clamp(ln, 0, pdoc->cln - 1);
    if (ln == 0 && ich <= 0)
        return;
    Dlex* pdlex = PdlexFor(pdoc, this);
    int32_t lnStart = 0;
    uint16_t state = 0;
    if (pdlex && pdlex->lnValidFrom < pdlex->lnValidLim && pdlex->lnValidFrom <= ln) {
        lnStart = std::min(ln, pdlex->lnValidLim - 1);
        state = DlexLineState(pdlex, lnStart);
    } else if (pdlex && !FDlexStateValid(pdlex, 0)) {
        DlexSetLineState(pdlex, 0, 0);
    }
    char szBuf[cbLineBuf];
    ScanRec sr;
    for (int32_t l = lnStart; l <= ln; ++l) {
        FetchLine(pdoc, l, szBuf);
        InitScanRecord(&sr, pdoc, l, szBuf);
        // This mode still computes parenthesis levels, so a line formatted from a cached state
        // sees the level of a group opened above it.
        sr.mode = scanStates;
        sr.stateIn = state;
        // Only the target line stops early; with ich at 0 it is not scanned at all and its start
        // state is returned.
        const char* pchStop = (l == ln) ? szBuf + std::clamp(ich, 0, static_cast<int>(strlen(szBuf))) : nullptr;
        while (*sr.pchTok) {
            if (pchStop && sr.pchTok >= pchStop)
                break;
            ClassifyToken(&sr);
            if (sr.pchEnd <= sr.pchTok)
                break;
            sr.stateIn = sr.stateOut;
            sr.pchTok = sr.pchEnd;
        }
        state = sr.stateIn;
        if (l < ln) {
            state = StateAtLineEnd(this, state);
            if (pdlex)
                DlexSetLineState(pdlex, l + 1, state);
        }
    }
    *pstate = state;
}

bool Lang::IsInComment(Doc* pdoc, int32_t ln, int ich)
{
    if (!pdoc || ln < 0 || ln >= pdoc->cln)
        return false;
    char szBuf[cbLineBuf];
    FetchLine(pdoc, ln, szBuf);
    RunList rl;
    InitRunList(&rl, pdoc, ln, szBuf);
    FormatLine(&rl);
    int cch = static_cast<int>(strlen(szBuf));
    // At or past the end of the text the index is that of the closing entry, which repeats the
    // last run's style, so the end of a line that finishes in a comment counts as being in it.
    int i = RunIndexAt(&rl, szBuf + std::clamp(ich, 0, cch));
    return FCommentStyle(rl.rgrun[i].style);
}

bool Lang::BeginFilteredRead(Doc* pdoc, int32_t ln, uint32_t grf, FilteredReader* prd)
{
    if (!pdoc)
        return false;
    if (grf & frdSkipInactive) {
        // Skipping inactive lines needs their flags. While symbols are held no new scan is
        // started, and an existing cache has to do; otherwise the whole document is scanned first,
        // and a failed scan fails the read.
        if (DocSymbolHolds(pdoc) > 0) {
            if (!pdoc->dlex)
                return false;
        } else if (!PreScan(pdoc, 0, 0, LnLastOfDoc(pdoc), 0, prd->fInterrupt)) {
            return false;
        }
    }
    // A reader continued with the same document, options and language keeps its state if asked for
    // its next line or for the one it read last. Other positions need the state worked out again.
    if (prd->pdoc == pdoc && prd->grf == grf && prd->plang == this) {
        if (ln == prd->ln)
            return true;
        if (ln == prd->lnSaved) {
            prd->ln = ln;
            prd->state = prd->stateSaved;
            return true;
        }
    }
    prd->pdoc = pdoc;
    prd->cln = pdoc->cln;
    prd->grf = grf;
    prd->plang = this;
    prd->ln = ln;
    prd->lnSaved = -1;
    prd->state = 0;
    // The state matters only when comments are told apart from code; a raw read skips the cost of
    // finding it.
    if (grf & (frdStripComments | frdCommentsOnly))
        GetLexState(pdoc, ln, 0, &prd->state);
    return true;
}

// Returns the next line that still has something to show after filtering. Removed text is
// overwritten in place and not cut out, so columns in the result match the document.
bool Lang::ReadFilteredLine(FilteredReader* prd, int32_t* pln, Sln* psln)
{
    Doc* pdoc = prd->pdoc;
    if (!pdoc)
        return false;
    const bool fFilter = (prd->grf & (frdStripComments | frdCommentsOnly)) != 0;
    const bool fCommentsOnly = (prd->grf & frdCommentsOnly) != 0;
    const bool fBlankStrings = (prd->grf & frdBlankStrings) != 0;
    Dlex* pdlex = pdoc->dlex;
    char szScan[cbLineBuf];
    // The smaller of the two counts ends the read, so lines added after the reader was set up are
    // not reached and a shortened document is not overrun.
    while (prd->ln >= 0 && prd->ln < std::min(prd->cln, pdoc->cln)) {
        int32_t ln = prd->ln;
        if ((prd->grf & frdSkipInactive) && pdlex) {
            uint16_t f = DlexLineFlags(pdlex, ln);
            bool fInactive = (prd->grf & frdInactiveVariant) ? ((f & dlfOpen) && !(f & dlfOpenClear)) : (f & dlfInactive) != 0;
            if (fInactive) {
                // The lexer state is left alone here, so the text of a skipped line cannot open or
                // close a comment for the lines after it.
                ++prd->ln;
                continue;
            }
        }
        DocFetchLine(pdoc, ln, psln);
        // Without a comment filter each line is returned as it stands, blank ones included.
        if (!fFilter) {
            *pln = ln;
            prd->lnSaved = ln;
            prd->stateSaved = prd->state;
            ++prd->ln;
            return true;
        }
        // Scan a copy: escapes look back at characters that the filter may already have replaced.
        memcpy(szScan, psln->rgch, psln->cch);
        szScan[psln->cch] = 0;
        ScanRec sr;
        InitScanRecord(&sr, pdoc, ln, szScan);
        sr.mode = scanReader;
        sr.stateIn = prd->state;
        bool fAny = false;
        while (*sr.pchTok) {
            // Keywords and parentheses don't matter here, so the plain scanner is used, and the
            // rule that each token moves forward has to be repeated below.
            ScanToken(&sr);
            if (sr.pchEnd <= sr.pchTok) {
                sr.pchEnd = PchSkipToken(sr.pchTok);
                if (sr.pchEnd <= sr.pchTok)
                    sr.pchEnd = sr.pchTok + 1;
            }
            // Uses stateIn as the scanner may have rewritten it, so the start string counts as
            // part of the range it opens.
            const RangeRec* prr = RangeDepthOf(sr.stateIn) > 0 ? PrangeAt(&ranges, RangeIndexOf(sr.stateIn)) : nullptr;
            bool fString = FStringToken(prr, sr.style);
            bool fComment;
            if (prr)
                fComment = !(prr->flags & rngParseInside) && (!fString || fBlankStrings);
            else
                fComment = FCommentStyle(sr.style);
            // Text is overwritten when it is not the kind wanted. Stripping comments, a comment
            // gives true against false and is filled while code is kept; with comments only, code
            // gives false against true and is filled.
            bool fFill = (fBlankStrings && fString) || fComment != fCommentsOnly;
            char* pchOut = psln->rgch + (sr.pchTok - szScan);
            for (const char* p = sr.pchTok; p < sr.pchEnd; ++p, ++pchOut) {
                // When filling with blanks, a tab stays a tab so that the text after it keeps its
                // place on the screen.
                if (fFill && !(*p == '\t' && prd->chFill == ' '))
                    *pchOut = prd->chFill;
                if (!FBlank(*pchOut))
                    fAny = true;
            }
            sr.stateIn = sr.stateOut;
            sr.pchTok = sr.pchEnd;
        }
        // Remembering the state from before this line is what lets BeginFilteredRead step back one
        // line without scanning again.
        prd->lnSaved = ln;
        prd->stateSaved = prd->state;
        prd->state = StateAtLineEnd(this, sr.stateIn);
        ++prd->ln;
        // Lines left with only blanks are passed over, including lines that were blank to begin
        // with. A fill character other than a blank counts as content, so a fully filled line is
        // then returned.
        if (fAny) {
            *pln = ln;
            return true;
        }
    }
    return false;
}

// ---- Run lists ----

void InitRunList(RunList* prl, Doc* pdoc, int32_t ln, const char* pchLine)
{
    prl->pdoc = pdoc;
    prl->ln = ln;
    prl->pchLine = pchLine;
    prl->cRuns = 0;
    // Entry 0 is valid even with no runs, so a lookup on an empty list finds a zero-length run
    // with style -1.
    prl->rgrun[0] = Run{pchLine, 0, -1};
}

bool FAppendRun(RunList* prl, const char* pch, int cch, int style)
{
    if (prl->cRuns >= cRunsMax)
        return false;
    prl->rgrun[prl->cRuns++] = Run{pch, cch, style};
    return true;
}

void CloseRunList(RunList* prl)
{
    if (prl->cRuns == 0) {
        prl->rgrun[0] = Run{prl->pchLine, 0, -1};
        return;
    }
    const Run& last = prl->rgrun[prl->cRuns - 1];
    // The closing entry sits one past the last run, so rgrun needs room for cRunsMax + 1 entries.
    prl->rgrun[prl->cRuns] = Run{last.pch + last.cch, 0, last.style};
}

int RunIndexAt(const RunList* prl, const char* pch)
{
    for (int i = 0; i < prl->cRuns; ++i)
        if (pch >= prl->rgrun[i].pch && pch < prl->rgrun[i].pch + prl->rgrun[i].cch)
            return i;
    // A position in no run gets the index of the closing entry, which callers may read once
    // CloseRunList has been called.
    return prl->cRuns;
}

void FormatLineRuns(RunList* prl, Doc* pdoc, int32_t ln, char* szBuf)
{
    // The runs point into szBuf, so it must hold cbLineBuf characters and stay unchanged as long
    // as the list is used.
    FetchLine(pdoc, ln, szBuf);
    InitRunList(prl, pdoc, ln, szBuf);
    if (Lang* plang = PlangOfDocAny(pdoc))
        plang->FormatLine(prl);
    else
        CloseRunList(prl);
}

int FormatWholeLineRuns(RunList* prl, Doc* pdoc, int32_t ln, char* szBuf)
{
    int cch = 0;
    DocFetchRaw(pdoc, ln, szBuf, &cch);
    cch = std::clamp(cch, 0, cbLineBuf - 1);
    // The scanner reads a C string; the window shows a NUL byte as a blank and so does this.
    for (char* pch = static_cast<char*>(memchr(szBuf, 0, static_cast<size_t>(cch))); pch;
         pch = static_cast<char*>(memchr(pch, 0, static_cast<size_t>(szBuf + cch - pch))))
        *pch = ' ';
    szBuf[cch] = 0;
    InitRunList(prl, pdoc, ln, szBuf);
    if (Lang* plang = PlangOfDocAny(pdoc))
        plang->FormatLine(prl);
    else
        CloseRunList(prl);
    return cch;
}

// ---- Through the document's language ----

uint16_t LexStateAt(Doc* pdoc, int32_t ln, int ich)
{
    uint16_t state = 0;
    if (Lang* plang = PlangOfDocAny(pdoc))
        plang->GetLexState(pdoc, ln, ich, &state);
    return state;
}

bool FIsInComment(Doc* pdoc, int32_t ln, int ich)
{
    Lang* plang = PlangOfDocAny(pdoc);
    return plang && plang->IsInComment(pdoc, ln, ich);
}

bool FLineStartsInComment(Doc* pdoc, int32_t ln)
{
    Lang* plang = PlangOfDocAny(pdoc);
    if (!plang)
        return false;
    uint16_t state = LexStateAt(pdoc, ln, 0);
    const RangeRec* prr = RangeDepthOf(state) ? PrangeAt(&plang->ranges, RangeIndexOf(state)) : nullptr;
    // Only multi-line ranges count. A C line comment continued by a backslash also leaves its
    // range open, but that is a line range and gives false here.
    return prr && KindOfRange(prr) == rngMulti && FCommentStyle(prr->style);
}

// The range check comes first because the cast to char would fold larger values onto unrelated
// characters.
bool FIdentCharW(Lang* plang, uint16_t wch) { return wch < 128 && plang && plang->IsIdentChar(static_cast<char>(wch)); }

const char* PchEndOfClassRun(Lang* plang, const char* pch)
{
    if (!*pch)
        return pch;
    // Unlike PchEndOfWordRun, this ignores range starts and the language's extra identifier
    // characters and goes by CharClass alone.
    int cls = plang->CharClass(*pch);
    if (cls == 4 || cls == 5)
        return pch + 1;
    const char* p = pch;
    while (*p && plang->CharClass(*p) == cls)
        ++p;
    return p;
}

void BlankOutText(char* pchFrom, char* pchTo)
{
    // Line breaks survive, so text spanning several lines keeps its line structure; pchTo itself
    // is not touched.
    for (char* p = pchFrom; p < pchTo; ++p)
        if (*p != '\r' && *p != '\n')
            *p = ' ';
}

// ---- Filtered reading ----

void InitFilteredReader(FilteredReader* prd)
{
    // Must run before the first BeginFilteredRead, which compares the reader's old fields to
    // decide whether it can continue. A null document and a saved line of -1 make that first
    // comparison fail.
    memset(prd, 0, sizeof(*prd));
    prd->lnSaved = -1;
    prd->chFill = ' ';
}

bool BeginFilteredRead(Doc* pdoc, int32_t ln, bool fStripComments, bool fCommentsOnly, bool fSkipInactive,
                       bool fBlankStrings, bool fInactiveVariant, bool fInterrupt, char chFill,
                       FilteredReader* prd)
{
    Lang* plang = PlangOfDocAny(pdoc);
    if (!plang)
        return false;
    uint32_t grf = (fStripComments ? frdStripComments : 0) | (fCommentsOnly ? frdCommentsOnly : 0) |
                   (fSkipInactive ? frdSkipInactive : 0) | (fBlankStrings ? frdBlankStrings : 0) |
                   (fInactiveVariant ? frdInactiveVariant : 0);
    // Both fields are set before the call because the language's method reads fInterrupt from the
    // reader when it scans for inactive lines.
    prd->chFill = chFill;
    prd->fInterrupt = fInterrupt;
    return plang->BeginFilteredRead(pdoc, ln, grf, prd);
}

bool ReadFilteredLine(FilteredReader* prd, int32_t* pln, Sln* psln)
{
    // A cleared reader on which no read was successfully begun has no language and simply reports
    // the end.
    return prd->plang && prd->plang->ReadFilteredLine(prd, pln, psln);
}

bool ReadFilteredSz(FilteredReader* prd, int32_t* pln, char* szBuf)
{
    Sln sln;
    if (!ReadFilteredLine(prd, pln, &sln))
        return false;
    // szBuf needs room for the line and its terminator; it is left untouched when there is no
    // further line.
    memcpy(szBuf, sln.rgch, sln.cch);
    szBuf[sln.cch] = 0;
    return true;
}
