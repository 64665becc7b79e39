// rexown.cpp: the own pattern language. A pattern compiles into a flat item list that is
// matched left to right; repetitions never give back what they took.
#include "toolbox/rex.h"
#include "toolbox/bytescan.h"
#include "toolbox/strings.h"
#include <cstring>

namespace {

// Operators of the translated pattern; ordinary bytes stay below 256.
constexpr int16_t opStart = 256, opEol = 257, opAny = 258, opStar = 259, opPlus = 260, opClassOpen = 261,
                  opClassClose = 262, opGroupOpen = 263, opGroupClose = 264, opLineEnd = 265, opBlank = 266,
                  opNegate = 267, opRange = 268;

// Folds ASCII letters only; bytes from 0x80 up pass unchanged, so ignoring case has no effect on
// them.
inline unsigned char ChUpper(unsigned char ch) { return ch >= 'a' && ch <= 'z' ? (unsigned char)(ch - 32) : ch; }
inline bool FBlank(unsigned char ch) { return ch == ' ' || ch == '\t'; }
inline bool FGroupMark(int32_t type) { return type == ritOpen || type == ritClose; }

// Translates szPattern into operators and bytes; false on a misplaced "^".
bool FTranslate(const char* sz, int16_t* rgop, int* pcop)
{
    // One pattern byte yields at most one entry, so rgop needs no more room than the pattern's
    // length, which Compile has already limited.
    int cop = 0;
    bool fInClass = false, fClassFirst = false;
    for (int ich = 0; sz[ich]; ich++) {
        unsigned char ch = (unsigned char)sz[ich];
        int16_t op = ch;
        // The flag lives for exactly one byte after "[", so "[^a]" negates while the "^" in "[a^]"
        // stays an ordinary member.
        bool fFirst = fClassFirst;
        fClassFirst = false;
        if (ch == '\\') {
            unsigned char chE = (unsigned char)sz[++ich];
            // A lone backslash at the end is dropped: leaving the loop here keeps ich from
            // stepping past the NUL.
            if (!chE)
                break;
            switch (chE) {
            // Groups cannot stand inside a class, so an escaped parenthesis there is just the
            // character.
            case '(': op = fInClass ? '(' : opGroupOpen; break;
            case ')': op = fInClass ? ')' : opGroupClose; break;
            case 'n': case 'r': op = opLineEnd; break;
            case 's': op = ' '; break;
            case 't': op = '\t'; break;
            case 'w': op = opBlank; break;
            default: op = chE; break;
            }
        } else if (fInClass) {
            if (ch == '^' && fFirst)
                op = opNegate;
            else if (ch == ']') {
                op = opClassClose;
                fInClass = false;
            } else if (ch == '-')
                op = opRange;
        } else {
            switch (ch) {
            case '^':
                if (ich != 0)
                    return false;
                op = opStart;
                break;
            case '$': op = opEol; break;
            case '.': op = opAny; break;
            case '*': op = opStar; break;
            case '+': op = opPlus; break;
            case '[':
                op = opClassOpen;
                fInClass = fClassFirst = true;
                break;
            // A "]" with no class open still becomes an operator, which Compile then rejects; a
            // literal one is written "\]".
            case ']': op = opClassClose; break;
            default: break;
            }
        }
        rgop[cop++] = op;
    }
    *pcop = cop;
    return true;
}

}  // namespace

RexCor::~RexCor() = default;

// 1 added; 0 the list is full or out of memory.
int RexCor::AddItem(int32_t type, int32_t chLow, int32_t chHigh, const char* pchSz, int cchSz)
{
    if (cItem >= cRexItemMax)
        return 0;
    // The text is copied before the list is touched, so a failed allocation leaves the list intact
    // and still terminated.
    RexItem item = {type, chLow, chHigh, nullptr};
    if (pchSz && !(item.sz = SzDupRgch(pchSz, cchSz)))
        return 0;
    // cItem counts the terminator, so the new item takes the terminator's slot and a fresh one
    // follows. With cItem 1, the item goes to index 0, the terminator to index 1, and cItem
    // becomes 2.
    rgitem[cItem - 1] = item;
    rgitem[cItem] = {ritEnd, 0, 0, nullptr};
    cItem++;
    if (!FGroupMark(type))
        fSignificant = true;
    return 1;
}

// Items are appended with no reset, so this must start from a list that holds nothing but the
// terminator. Plain text becomes a single item; with grfRexSyntax set, the pattern is first
// translated into operators, then cut into literal runs and operator items.
int RexCor::Compile()
{
    int cchPattern = (int)strlen(szPattern);
    if (cchPattern == 0 || cchPattern > cchRexPatternMax) {
        ErcSet(ercRexSyntax);
        return -1;
    }
    bool fIgnore = grf & grfRexIgnoreCase;
    if (!(grf & grfRexSyntax)) {
        char sz[cchRexPatternMax + 1];
        // Matching folds only the searched text, so the pattern has to be stored in upper case
        // here. The loop runs to cchPattern inclusive to copy the NUL as well.
        for (int ich = 0; ich <= cchPattern; ich++)
            sz[ich] = fIgnore ? (char)ChUpper((unsigned char)szPattern[ich]) : szPattern[ich];
        // The byte is sign-extended because FMatchOne compares signed values: 0xE4 is stored as
        // -28 and would never equal 228.
        if (cchPattern == 1)
            return AddItem(ritChar, (int8_t)sz[0], 0, nullptr, 0);
        return AddItem(ritString, 0, cchPattern, sz, cchPattern);
    }

    int16_t rgop[cchRexPatternMax + 1];
    int cop = 0;
    if (!FTranslate(szPattern, rgop, &cop)) {
        ErcSet(ercRexSyntax);
        return -1;
    }
    // Folding has to wait until after translation: done on the raw pattern it would turn "\n" into
    // "\N", which means a plain N. Operators are skipped because the cast would cut them to a
    // byte, opPlus (260) to 4.
    if (fIgnore)
        for (int i = 0; i < cop; i++)
            if (rgop[i] < 256)
                rgop[i] = ChUpper((unsigned char)rgop[i]);

    char rgchRun[cchRexPatternMax + 1];
    int cchRun = 0, cOpen = 0, cClose = 0;
    // Turns the first cch bytes of the run into one item; a length of 0 adds nothing and still
    // succeeds. The caller resets cchRun.
    auto flushRun = [&](int cch) -> int {
        int res = 1;
        if (cch == 1)
            res = AddItem(ritChar, (int8_t)rgchRun[0], 0, nullptr, 0);
        else if (cch > 1)
            res = AddItem(ritString, 0, cch, rgchRun, cch);
        return res;
    };
    auto syntaxError = [&]() {
        ErcSet(ercRexSyntax);
        return -1;
    };
    for (int i = 0; i < cop; i++) {
        int16_t op = rgop[i];
        if (op < 256) {
            rgchRun[cchRun++] = (char)op;
            continue;
        }
        // An operator ends the literal run; a repetition takes only its last byte.
        if ((op == opStar || op == opPlus) && cchRun >= 2) {
            // For "ab*" the run "ab" is split: "a" becomes an item of its own here, then "b" is
            // moved to the front of the run and flushed below as the item the star repeats.
            if (!flushRun(cchRun - 1))
                return 0;
            rgchRun[0] = rgchRun[cchRun - 1];
            cchRun = 1;
        }
        if (!flushRun(cchRun))
            return 0;
        cchRun = 0;
        int res = 1;
        switch (op) {
        case opStart: res = AddItem(ritStart, 0, 0, nullptr, 0); break;
        case opEol: res = AddItem(ritEol, 0, 0, nullptr, 0); break;
        case opAny: res = AddItem(ritAny, 0, 0, nullptr, 0); break;
        case opLineEnd:
            cLineEnd++;
            res = AddItem(ritLineEnd, 0, 0, nullptr, 0);
            break;
        case opBlank: res = AddItem(ritBlank, 0, 0, nullptr, 0); break;
        case opGroupOpen:
            cOpen++;
            res = AddItem(ritOpen, 0, 0, nullptr, 0);
            break;
        case opGroupClose:
            cClose++;
            res = AddItem(ritClose, 0, 0, nullptr, 0);
            break;
        case opStar:
        case opPlus: {
            // Only the terminator is in the list, so there is nothing to repeat, as in a pattern
            // that begins with "*".
            if (cItem < 2)
                return syntaxError();
            if (cItem >= cRexItemMax)
                return 0;
            // The repetition goes in front of the item it repeats.
            memmove(&rgitem[cItem - 1], &rgitem[cItem - 2], 2 * sizeof(RexItem));
            rgitem[cItem - 2] = {op == opStar ? ritStar : ritPlus, 0, 0, nullptr};
            cItem++;
            break;
        }
        case opClassClose: return syntaxError();
        case opClassOpen: {
            int j = i + 1;
            bool fNegate = j < cop && rgop[j] == opNegate;
            if (fNegate)
                j++;
            int jFirst = j;
            // Finds the closing bracket first, so the checks below can look at the whole class; a
            // class that never closes is an error.
            while (j < cop && rgop[j] != opClassClose)
                j++;
            if (j >= cop)
                return syntaxError();
            int jEnd = j;
            // The loop's own increment then carries on behind the closing bracket.
            i = jEnd;
            // A bare "-" at either edge is an error; a literal one is written "\-". This also
            // guarantees that a "-" found after a member has an upper bound behind it, so reading
            // rgop[k + 2] below stays inside the class.
            if (jEnd > jFirst && (rgop[jFirst] == opRange || rgop[jEnd - 1] == opRange))
                return syntaxError();
            // A class that is one single range, such as "[a-f]", is kept as two bounds. Anything
            // more is spelled out as a set: "[a-fx]" becomes "abcdefx".
            if (jEnd - jFirst == 3 && rgop[jFirst + 1] == opRange && rgop[jFirst] < 256 && rgop[jFirst + 2] < 256) {
                // Bounds are ordered as signed bytes, the same way FMatchOne compares them, so
                // bytes from 0x80 up sort below ASCII and a range from "a" up to 0xE4 is refused
                // as reversed.
                int32_t lo = (int8_t)rgop[jFirst], hi = (int8_t)rgop[jFirst + 2];
                if (hi < lo)
                    return syntaxError();
                res = AddItem(fNegate ? ritNotRange : ritRange, lo, hi, nullptr, 0);
                break;
            }
            char rgchSet[256];
            int cchSet = 0;
            auto addMember = [&](int ch) {
                if (cchSet >= 255)
                    return false;
                rgchSet[cchSet++] = (char)ch;
                return true;
            };
            for (int k = jFirst; k < jEnd; k++) {
                int16_t m = rgop[k];
                bool fOk = true;
                if (k + 1 < jEnd && rgop[k + 1] == opRange) {
                    int16_t mHigh = rgop[k + 2];
                    if (m >= 256 || mHigh >= 256)
                        return syntaxError();
                    int lo = (int8_t)m, hi = (int8_t)mHigh;
                    if (hi < lo)
                        return syntaxError();
                    // The counter is an int, so a range that ends at 127 stops instead of wrapping
                    // around.
                    for (int ch = lo; ch <= hi && fOk; ch++)
                        fOk = addMember((unsigned char)ch);
                    // Together with the loop's increment this skips all three entries of the
                    // range. In "[a-b-c]" the second "-" is then met as a member and refused.
                    k += 2;
                } else if (m == opLineEnd)
                    fOk = addMember('\r') && addMember('\n');
                else if (m == opBlank)
                    fOk = addMember(' ') && addMember('\t');
                else if (m < 256)
                    fOk = addMember(m);
                else
                    return syntaxError();
                if (!fOk)
                    return syntaxError();
            }
            res = AddItem(fNegate ? ritNotSet : ritSet, 0, 0, rgchSet, cchSet);
            break;
        }
        default: return syntaxError();
        }
        if (!res)
            return 0;
    }
    if (!flushRun(cchRun))
        return 0;
    if (cItem < 2 || cOpen != cClose)
        return syntaxError();
    // Groups beyond the limit still take part in matching; only their offsets go unrecorded.
    cGroup = cOpen < cRexGroupMax ? cOpen : cRexGroupMax;
    SetMultiLine();
    return 1;
}

// Tests one item at ich and returns the bytes it takes in *pcch, which means something only when
// the result is true: the single-byte cases set it to 1 before they compare.
bool RexCor::FMatchOne(const RexItem& item, const char* pch, int cch, int ich, int* pcch) const
{
    bool fIgnore = grf & grfRexIgnoreCase;
    *pcch = 0;
    // At the end of the text "$" and group marks still match, taking nothing, and no byte is read.
    // A line-end escape fails here because it needs a real line end.
    if (ich >= cch)
        return item.type == ritEol || FGroupMark(item.type);
    unsigned char ch = (unsigned char)pch[ich];
    if (fIgnore)
        ch = ChUpper(ch);
    int chSigned = (int8_t)ch;
    switch (item.type) {
    case ritString: {
        int cchLit = item.chHigh;
        if (cchLit > cch - ich)
            return false;
        for (int k = 0; k < cchLit; k++) {
            unsigned char chT = (unsigned char)pch[ich + k];
            if ((fIgnore ? ChUpper(chT) : chT) != (unsigned char)item.sz[k])
                return false;
        }
        *pcch = cchLit;
        return true;
    }
    case ritChar: *pcch = 1; return chSigned == item.chLow;
    case ritRange: *pcch = 1; return chSigned >= item.chLow && chSigned <= item.chHigh;
    case ritNotRange: *pcch = 1; return !(chSigned >= item.chLow && chSigned <= item.chHigh);
    case ritSet: *pcch = 1; return strchr(item.sz, ch) != nullptr;
    case ritNotSet: *pcch = 1; return strchr(item.sz, ch) == nullptr;
    case ritEol:
    // A "$" that stands before a line end takes that line end into the match.
    case ritLineEnd: *pcch = CchLineEndAt(pch + ich); return *pcch > 0;
    case ritAny: {
        int cchEol = CchLineEndAt(pch + ich);
        // The "." takes a line end as one unit, but only when the pattern may run over lines.
        if (cchEol && !fMultiLine)
            return false;
        *pcch = cchEol ? cchEol : 1;
        return true;
    }
    case ritBlank: *pcch = 1; return FBlank(ch);
    case ritOpen:
    case ritClose: return true;
    default: return false;
    }
}

// Matches the items from iItem at ich; records groups into rggroupOut unless it is null.
bool RexCor::FMatchSeq(const char* pch, int cch, int iItem, int ich, RexGroup* rggroupOut, int* pichEnd) const
{
    // An open mark fills the start of the current slot; the close mark fills its end and moves on
    // to the next slot.
    int kGroup = 0;
    auto record = [&](int32_t type, int ichAt) {
        if (!rggroupOut || kGroup >= cRexGroupMax)
            return;
        if (type == ritOpen)
            rggroupOut[kGroup].ichStart = ichAt;
        else
            rggroupOut[kGroup++].ichEnd = ichAt;
    };
    int dummy;
    for (int i = iItem; rgitem[i].type != ritEnd; i++) {
        const RexItem& item = rgitem[i];
        int cchItem;
        if (item.type == ritStart) {
            if (ich != 0)
                return false;
            continue;
        }
        if (item.type == ritStar || item.type == ritPlus) {
            const RexItem& rep = rgitem[i + 1];
            // ".*b" on "aabab" stops at the first "b" and matches "aab". "[ab]*b" on "aab" finds
            // nothing, because the set also takes the final "b" and never gives it back.
            bool fLazyStop = rep.type == ritAny || FGroupMark(rep.type);
            // With nothing after it the repetition takes all it can: a trailing ".*" runs to the line end.
            bool fRest = rgitem[i + 2].type != ritEnd;
            int cIter = 0;
            for (;;) {
                // "One or more" takes its first iteration before it may stop.
                bool fMayStop = fRest && (item.type == ritStar || cIter > 0);
                if (!FMatchOne(rep, pch, cch, ich, &cchItem))
                    break;
                // Only "." and group marks stop as soon as the rest matches; others take all they can.
                if (fMayStop && fLazyStop && FMatchSeq(pch, cch, i + 2, ich, nullptr, &dummy))
                    break;
                cIter++;
                if (FGroupMark(rep.type) && cIter == 1)
                    record(rep.type, ich);
                // An item that takes no bytes, such as a group mark or "$" at the end of the text,
                // would match here forever.
                if (cchItem == 0)
                    break;
                ich += cchItem;
            }
            if (item.type == ritPlus && cIter == 0)
                return false;
            // Skips the repeated item as well; the loop's increment has only the repetition mark
            // covered.
            i++;
            continue;
        }
        if (!FMatchOne(item, pch, cch, ich, &cchItem))
            return false;
        if (FGroupMark(item.type))
            record(item.type, ich);
        ich += cchItem;
    }
    *pichEnd = ich;
    return true;
}

// Tries the whole sequence at ich; on success sets the match and its groups.
bool RexCor::FMatchAt(const char* pch, int cch, int ich)
{
    // Offsets are collected in a local array, so a failed attempt leaves the previous ones in
    // rggroup alone. The sz copies are not touched here.
    RexGroup rg[cRexGroupMax];
    for (RexGroup& g : rg)
        g = {-1, -1, nullptr};
    int ichE;
    if (!FMatchSeq(pch, cch, 0, ich, rg, &ichE))
        return false;
    ichStart = ich;
    ichEnd = ichE;
    for (int k = 0; k < cRexGroupMax; k++) {
        rggroup[k].ichStart = rg[k].ichStart;
        rggroup[k].ichEnd = rg[k].ichEnd;
    }
    return true;
}

int RexCor::Match(const char* pch, int cch)
{
    // A pattern of group marks alone would match empty text at every position, so it never
    // matches.
    if (!fSignificant)
        return 0;
    bool fForward = grf & grfRexForward;
    bool fWhole = grf & grfRexWholeWord;
    bool fIgnore = grf & grfRexIgnoreCase;
    const RexItem& first = rgitem[0];
    // Clears offsets of an earlier match; the literal shortcut below never fills them in.
    for (RexGroup& g : rggroup)
        g.ichStart = g.ichEnd = -1;
    // Reads the member offsets, so ichStart and ichEnd must already describe the candidate when
    // this is called.
    auto wholeOk = [&]() { return !fWhole || FWholeWordAt(pch, ichStart, ichEnd); };

    // A pattern that is just "$" is answered directly. Forward it fails once the position has
    // reached the end, and backward it matches only from there. For a multi-line forward search
    // "ab\r\n" gives 2 to 4, the line end itself; otherwise the match is empty at cch.
    if (first.type == ritEol && cItem == 2) {
        if (fForward ? ichStart >= cch : ichStart != cch)
            return 0;
        ichStart = cch;
        if (fForward && fMultiLine && cch > 0) {
            if (cch >= 2 && pch[cch - 2] == '\r' && pch[cch - 1] == '\n')
                ichStart -= 2;
            else if (pch[cch - 1] == '\r' || pch[cch - 1] == '\n')
                ichStart -= 1;
        }
        ichEnd = cch;
        return 1;
    }
    // "^" can hold only at offset 0, so one attempt settles it; a backward search or a position
    // past 0 finds nothing.
    if (first.type == ritStart) {
        if (!fForward || ichStart > 0)
            return 0;
        if (!FMatchAt(pch, cch, 0))
            return 0;
        return wholeOk() ? 1 : 0;
    }

    if (fForward) {
        int ich = ichStart < 0 ? 0 : ichStart;
        // For a lone literal the byte search has already proved the match, so FMatchAt is not
        // needed.
        bool fLiteralOnly = cItem == 2 && (first.type == ritString || first.type == ritChar);
        char szChar[2] = {(char)first.chLow, 0};
        const char* szLit = first.type == ritString ? first.sz : szChar;
        int cchLit = first.type == ritString ? first.chHigh : 1;
        while (ich < cch) {
            // A repetition stands in front of its item, so a literal in first place is always
            // required and the search may jump straight to its next occurrence. In "a*b" the first
            // item is the star, and every position is tried.
            if (first.type == ritString || first.type == ritChar) {
                ich = IchFindBytes(pch, cch, ich, szLit, cchLit, fIgnore);
                if (ich < 0)
                    return 0;
            }
            bool fHit;
            if (fLiteralOnly) {
                ichStart = ich;
                ichEnd = ich + cchLit;
                fHit = true;
            } else {
                fHit = FMatchAt(pch, cch, ich);
            }
            if (fHit) {
                if (wholeOk())
                    return 1;
                // A hit that is not a whole word is passed over entirely: one at 0 to 3 resumes at
                // 3. An empty hit moves on by one byte so that the loop ends.
                ich = ichEnd > ich ? ichEnd : ich + 1;
                continue;
            }
            ich++;
        }
        return 0;
    }

    // Backward, a match must start before the search position, though it may reach beyond it: from
    // position 5 the first start tried is 4.
    int ich = (ichStart > cch ? cch : ichStart) - 1;
    const bool fLeadText = first.type == ritString || first.type == ritChar;
    char szChar[2] = {(char)first.chLow, 0};
    while (ich >= 0) {
        // A match can only start where its leading text stands.
        if (fLeadText && (ich = IchFindBytesBack(pch, cch, ich, first.type == ritString ? first.sz : szChar,
                                                 first.type == ritString ? first.chHigh : 1, fIgnore)) < 0)
            return 0;
        if (FMatchAt(pch, cch, ich)) {
            if (wholeOk())
                return 1;
        }
        ich--;
    }
    return 0;
}
