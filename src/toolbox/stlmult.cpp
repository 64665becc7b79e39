// stlmult.cpp: multi-string Stl entries.
#include "toolbox/stlmult.h"
#include "toolbox/erc.h"
#include "toolbox/strings.h"
#include <cstring>

namespace {

// One part put together from a C string: value, then the St.
struct PartBuf {
    // Large enough for the longest part: 4 value bytes, the length byte and 255 characters.
    uint8_t rgb[4 + 256];
    const uint8_t* Set(const char* sz, int32_t val)
    {
        memcpy(rgb, &val, 4);
        StCutFromSz(sz, rgb + 4);
        return rgb;
    }
};

// Byte 4 of a part is its string length; the 5 adds the value and that length byte, so "ab" makes
// a part of 7 bytes.
int CbOfPart(const uint8_t* pPart) { return pPart[4] + 5; }

// Builds each part in a stack buffer and passes pointers to them on, so the buffers must outlive
// the insertion call. There are four of them, hence c may be at most 4.
int FInsertSzParts(Stl* stl, int i, int c, const char* const* rgsz, const int32_t* rgval)
{
    PartBuf rgbuf[4];
    MsleDesc desc = {c, {}};
    for (int k = 0; k < c; ++k)
        desc.rgpPart[k] = rgbuf[k].Set(rgsz[k], rgval[k]);
    return FInsertMsleInStl(stl, i, &desc);
}

void GetSzParts(const Stl* stl, int i, int c, char* const* rgsz, int32_t* const* rgpval)
{
    MsleParts parts;
    GetMslePartsAt(stl, i, &parts);
    for (int k = 0; k < c; ++k) {
        if (k >= parts.count) {
            rgsz[k][0] = 0;
            continue;
        }
        const unsigned char* st = StOfMslePart(parts.rgpPart[k]);
        memcpy(rgsz[k], st + 1, st[0]);
        rgsz[k][st[0]] = 0;
        if (rgpval[k])
            *rgpval[k] = ValOfMslePart(parts.rgpPart[k]);
    }
}

// Walks the parts of an entry: pfn(part) for each whole part, at most cMax (< 0: no limit).
template <typename F>
int CWalkParts(const Stle* pstle, int cMax, F pfn)
{
    // Counts down the bytes left in the item while stepping from part to part, since an entry
    // stores no part count; the lengths alone tell where it ends.
    int cbLeft = CbOfPlvData(pstle);
    auto* p = (uint8_t*)pstle;
    int c = 0;
    // Five bytes is the smallest part, one with an empty string. With fewer left, the length byte
    // at offset 4 might lie outside the item.
    while ((cMax < 0 || c < cMax) && cbLeft >= 5) {
        int cb = CbOfPart(p);
        // A length that reaches past the item means these bytes are not a whole part, so the walk
        // stops without passing them to pfn.
        if (cb > cbLeft)
            break;
        pfn(c++, p);
        if (cb == cbLeft)
            break;
        cbLeft -= cb;
        p += cb;
    }
    return c;
}

// Shared by the second and third part comparisons; k counts from 0, so a part count of k or less
// means part k is absent.
int CompareMslePart(const void* pv1, const void* pv2, int k)
{
    MsleParts parts1, parts2;
    if (GetMsleParts((const Stle*)pv1, &parts1) <= k || GetMsleParts((const Stle*)pv2, &parts2) <= k)
        return -1;
    return CompareNameSt(StOfMslePart(parts1.rgpPart[k]), StOfMslePart(parts2.rgpPart[k]));
}

} // namespace

int FInsertMsleInStl(Stl* stl, int i, const MsleDesc* pdesc)
{
    if (FTraceMode())
        TraceCall(__FILE__, __LINE__, "FInsertMsleInStl", "");
    PlvPiece rgpiece[cMslePartsMax];
    int c = 0;
    // Gathers pieces until the count, the 30-part limit or a null pointer stops it; parts beyond
    // that point are left out without an error.
    for (; c < pdesc->count && c < cMslePartsMax && pdesc->rgpPart[c]; ++c)
        rgpiece[c] = {pdesc->rgpPart[c], CbOfPart(pdesc->rgpPart[c])};
    if (!InsertPiecesInPlv(stl, i, rgpiece, c))
        return 0;
    MarkStlHashStale(stl);
    return 1;
}

int FInsertSzPairInStl(Stl* stl, int i, const char* sz1, int32_t val1, const char* sz2, int32_t val2)
{
    const char* rgsz[] = {sz1, sz2};
    const int32_t rgval[] = {val1, val2};
    return FInsertSzParts(stl, i, 2, rgsz, rgval);
}

int FInsertSzTripleInStl(Stl* stl, int i, const char* sz1, int32_t val1, const char* sz2, int32_t val2,
                         const char* sz3, int32_t val3)
{
    const char* rgsz[] = {sz1, sz2, sz3};
    const int32_t rgval[] = {val1, val2, val3};
    return FInsertSzParts(stl, i, 3, rgsz, rgval);
}

int FInsertSzQuadInStl(Stl* stl, int i, const char* sz1, int32_t val1, const char* sz2, int32_t val2,
                       const char* sz3, int32_t val3, const char* sz4, int32_t val4)
{
    const char* rgsz[] = {sz1, sz2, sz3, sz4};
    const int32_t rgval[] = {val1, val2, val3, val4};
    return FInsertSzParts(stl, i, 4, rgsz, rgval);
}

int FReplaceWithSzTripleInStl(Stl* stl, int i, const char* sz1, int32_t val1, const char* sz2, int32_t val2,
                              const char* sz3, int32_t val3)
{
    // Inserting first means that a failure returns before the deletion, with the old entry not
    // removed.
    if (!FInsertSzTripleInStl(stl, i, sz1, val1, sz2, val2, sz3, val3))
        return 0;
    DeleteFromStl(stl, i + 1);
    return 1;
}

int FAppendPartToMsle(Stl* stl, int i, const unsigned char* st, int32_t val)
{
    if (i < 0 || i >= stl->count)
        return 0;
    MsleParts parts;
    if (GetMslePartsAt(stl, i, &parts) >= cMslePartsMax)
        return 0;
    PartBuf part;   // st may lie in this list's store, which growing moves
    memcpy(part.rgb, &val, 4);
    memcpy(part.rgb + 4, st, (size_t)st[0] + 1);
    // The old size must be read before the item grows, because it is the offset where the new part
    // goes. A 7-byte item given a 2-character string grows to 7 + 2 + 5 = 14 bytes, with the new
    // part at offset 7.
    int cbOld = CbOfPlvItem(stl, i);
    auto* pb = (uint8_t*)PvGrowPlvItem(stl, i, cbOld + st[0] + 5);
    if (!pb)
        return 0;
    memcpy(pb + cbOld, part.rgb, (size_t)st[0] + 5);
    MarkStlHashStale(stl);
    return 1;
}

int FAppendSzPartToMsle(Stl* stl, int i, const char* sz, int32_t val)
{
    unsigned char st[256];
    return FAppendPartToMsle(stl, i, StCutFromSz(sz, st), val);
}

void GetSzPairFromStl(const Stl* stl, int i, char* sz1, int32_t* pval1, char* sz2, int32_t* pval2)
{
    char* const rgsz[] = {sz1, sz2};
    int32_t* const rgpval[] = {pval1, pval2};
    GetSzParts(stl, i, 2, rgsz, rgpval);
}

void GetSzTripleFromStl(const Stl* stl, int i, char* sz1, int32_t* pval1, char* sz2, int32_t* pval2,
                        char* sz3, int32_t* pval3)
{
    char* const rgsz[] = {sz1, sz2, sz3};
    int32_t* const rgpval[] = {pval1, pval2, pval3};
    GetSzParts(stl, i, 3, rgsz, rgpval);
}

void GetSzQuadFromStl(const Stl* stl, int i, char* sz1, int32_t* pval1, char* sz2, int32_t* pval2,
                      char* sz3, int32_t* pval3, char* sz4, int32_t* pval4)
{
    char* const rgsz[] = {sz1, sz2, sz3, sz4};
    int32_t* const rgpval[] = {pval1, pval2, pval3, pval4};
    GetSzParts(stl, i, 4, rgsz, rgpval);
}

void GetMslePartSz(const Stl* stl, int i, int k, char* sz, int32_t* pval)
{
    MsleParts parts;
    // GetMslePartsAt fills parts as part of this test, but a negative k returns before it runs;
    // parts is read only after the test has passed.
    if (k < 0 || k >= GetMslePartsAt(stl, i, &parts)) {
        sz[0] = 0;
        if (pval)
            *pval = 0;
        return;
    }
    const unsigned char* st = StOfMslePart(parts.rgpPart[k]);
    memcpy(sz, st + 1, st[0]);
    sz[st[0]] = 0;
    if (pval)
        *pval = ValOfMslePart(parts.rgpPart[k]);
}

int GetMsleParts(const Stle* pstle, MsleParts* pparts)
{
    pparts->count = CWalkParts(pstle, cMslePartsMax, [&](int k, uint8_t* p) { pparts->rgpPart[k] = p; });
    return pparts->count;
}

int GetMslePartsAt(const Stl* stl, int i, MsleParts* pparts) { return GetMsleParts(PstleAt(stl, i), pparts); }

uint8_t** PrgMsleParts(const Stle* pstle, uint8_t** rgpBuf, int* pcParts)
{
    // Two walks over the same entry: the first only counts, so that the array can be sized, and
    // the second stores the pointers.
    int c = CWalkParts(pstle, -1, [](int, uint8_t*) {});
    // 29 parts still use the caller's buffer, 30 go to the heap. The caller has to compare the
    // result with rgpBuf to know whether it must be freed. The extra slot keeps the request above
    // zero bytes for an entry without parts.
    uint8_t** rgp = rgpBuf && c < cMslePartsMax ? rgpBuf : (uint8_t**)PvAllocCb((uint32_t)(c + 1) * sizeof(uint8_t*), true);
    *pcParts = rgp ? c : 0;
    if (rgp)
        CWalkParts(pstle, -1, [&](int k, uint8_t* p) { rgp[k] = p; });
    return rgp;
}

int CompareMsleSecond(const void* pv1, const void* pv2) { return CompareMslePart(pv1, pv2, 1); }
int CompareMsleThird(const void* pv1, const void* pv2) { return CompareMslePart(pv1, pv2, 2); }

void HashStlParts(const Stl* stl, uint32_t rgw[8])
{
    memset(rgw, 0, 8 * sizeof(uint32_t));
    // k runs on from one entry to the next. Its wrap from 255 to 0 does not disturb the cycle, as
    // 256 is a multiple of 8: part 255 goes to word 7 and the next to word 0. Only strings are
    // hashed, so a changed value leaves the signature as it was.
    uint8_t k = 0;
    for (int i = 0; i < stl->count; ++i) {
        MsleParts parts;
        GetMslePartsAt(stl, i, &parts);
        for (int p = 0; p < parts.count; ++p, ++k) {
            const unsigned char* st = StOfMslePart(parts.rgpPart[p]);
            rgw[k % 8] += HashRgch((const char*)st + 1, st[0]);
        }
    }
}

// ---- Text scanning helpers ----
int CharClassC(unsigned char ch)
{
    if (ch == ' ' || ch == '\t')
        return 0;
    if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '$' || ch == '_'
        || ch == '~' || ch >= 0x80)
        return 1;
    // Tab has already been classed as a blank above. NUL lands here as class 2, so a loop over one
    // class has to test for the end of the text itself.
    if (ch < 32 || ch == 127)
        return 2;
    return 3;
}

bool FBracketPunct(char ch)
{
    // strchr also finds the terminating NUL of its set, so without the first test the end of the
    // text would count as a bracket.
    return ch && strchr("(),;[]{}", ch) != nullptr;
}

int CharClassTok(unsigned char ch)
{
    // The bracket test has to come first, because CharClassC would put these characters in class 3
    // with the operators, and "();" would then be scanned as one token.
    return FBracketPunct((char)ch) ? 4 : CharClassC(ch);
}

bool FIdentCharC(char ch)
{
    return (unsigned char)ch < 0x80 && CharClassC((unsigned char)ch) == 1;
}

bool FSpaceOrTab(char ch) { return ch == ' ' || ch == '\t'; }

const char* PchSkipBlanks(const char* pch)
{
    while (FSpaceOrTab(*pch))
        pch++;
    return pch;
}

const char* PchToBlank(const char* pch)
{
    while (*pch && !FSpaceOrTab(*pch))
        pch++;
    return pch;
}

int IchToBlank(const char* sz, int ich)
{
    return (int)(PchToBlank(sz + ich) - sz);
}

int CchNonBlank(const char* sz)
{
    int c = 0;
    // Counts bytes, so a two-byte UTF-8 character adds 2.
    for (; *sz; sz++)
        c += !FSpaceOrTab(*sz);
    return c;
}

void CollapseBlanks(char* sz)
{
    // Output never overtakes input, since each step writes one character and reads at least one;
    // that is what allows working in place. Trailing blanks also shrink to one space: "  a   b  "
    // becomes "a b ".
    const char* pchIn = PchSkipBlanks(sz);
    char* pchOut = sz;
    while (*pchIn) {
        if (FSpaceOrTab(*pchIn)) {
            pchIn = PchSkipBlanks(pchIn);
            *pchOut++ = ' ';
        } else {
            *pchOut++ = *pchIn++;
        }
    }
    *pchOut = 0;
}

static bool FListSep(char ch) { return ch == ' ' || ch == '\t' || ch == ',' || ch == ';'; }

const char* PchToListSep(const char* pch)
{
    while (*pch && !FListSep(*pch))
        pch++;
    return pch;
}

const char* PchSkipListSeps(const char* pch)
{
    while (FListSep(*pch))
        pch++;
    return pch;
}

int FScanListWord(const char** ppch, char* szBuf, int cb)
{
    // Only blanks are skipped before the item, not commas, so ",a" first gives an empty item and
    // then "a". From "\"a b\", c" the first call yields "a b" and leaves *ppch at the c.
    const char* pch = PchSkipBlanks(*ppch);
    if (cb > 0)
        szBuf[0] = 0;
    if (!*pch)
        return 0;
    const char* pchFirst;
    const char* pchLim;
    const char* pchNext;
    if (*pch == '"') {
        pchFirst = pch + 1;
        pchLim = PchEndOfQuoted(pch);
        // An unclosed quote ends at the NUL, which must not be stepped over.
        pchNext = *pchLim ? pchLim + 1 : pchLim;
    } else {
        pchFirst = pch;
        pchLim = pchNext = PchToListSep(pch);
    }
    if (cb > 0)
        CopyRangeToSz(szBuf, cb, pchFirst, pchLim);
    *ppch = PchSkipListSeps(pchNext);
    return 1;
}

static bool FBlankOrNul(char ch) { return ch == ' ' || ch == '\t' || ch == 0; }

const char* PchBackOverBlanks(const char* pch, const char* pchMin)
{
    while (pch > pchMin && FBlankOrNul(*pch))
        pch--;
    return pch;
}

const char* PchBackToBlank(const char* pch, const char* pchMin)
{
    for (; pch >= pchMin; pch--) {
        if (*pch == ' ')
            return pch;
        if (*pch == '\t')
            return pch + 1;
        // Leaves before the decrement could form a pointer below pchMin.
        if (pch == pchMin)
            break;
    }
    return pchMin;
}

const char* PchStartOfTrailingBlanks(const char* pch, const char* pchMin)
{
    if (!FBlankOrNul(*pch))
        return pch;
    while (pch > pchMin && FBlankOrNul(pch[-1]))
        pch--;
    return pch;
}

// Words here are runs of non-blanks; blanks are ASCII, so stepping by bytes never splits a
// UTF-8 character.
const char* PchPrevWordStart(const char* pch, const char* pchMin)
{
    // Three passes: to the start of the current word, over the blanks before it, then to the start
    // of the word before those. In "ab cd ef" with pch at the f, they stop at offsets 6, 5 and 3.
    while (pch > pchMin && !FSpaceOrTab(pch[-1]))
        pch--;
    while (pch > pchMin && FSpaceOrTab(pch[-1]))
        pch--;
    while (pch > pchMin && !FSpaceOrTab(pch[-1]))
        pch--;
    return pch;
}

int IchWordStartBack(const char* sz, int ich)
{
    if (ich <= 0)
        return 0;
    // Moves to a character start first, so that the steps below go by whole characters even when
    // ich points into the middle of one.
    ich = (int)(PchUtf8CharStart(sz + ich, sz) - sz);
    while (ich > 0 && FBlankOrNul(sz[ich]))
        ich = IchPrevUtf8(sz, ich);
    // Still on a blank here means that the loop ran down to index 0 without finding a word.
    if (FBlankOrNul(sz[ich]))
        return 0;
    while (ich > 0) {
        int ichPrev = IchPrevUtf8(sz, ich);
        if (FSpaceOrTab(sz[ichPrev]))
            break;
        ich = ichPrev;
    }
    return ich;
}

const char* PchSkipToken(const char* pch)
{
    // c1 is read only when c is not the NUL, so an empty text is not read past its end. At the end
    // the result is pch itself, and a loop over tokens must test for that or it will not finish.
    char c = pch[0], c1 = c ? pch[1] : 0;
    if (!c)
        return pch;
    if (FBracketPunct(c))
        return pch + 1;
    if ((c == '-' && c1 == '>') || (c == ':' && c1 == ':'))
        return pch + 2;
    // Covers ">>", "<<", ">>=" and "<<="; reading pch[2] is allowed because c1 is known to be
    // non-zero.
    if ((c == '>' || c == '<') && c1 == c)
        return pch + (pch[2] == '=' ? 3 : 2);
    if (c == '<' && c1 == '>')
        return pch + 2;
    if ((c == '&' || c == '|' || c == '+' || c == '-') && c1 == c)
        return pch + 2;
    // Must precede the class scan below, where '~' counts as an identifier character and would
    // always join the name after it. "~Foo(" gives the 4 characters "~Foo", while "~x + 1" gives
    // just "~".
    if (c == '~') {
        // A destructor name: '~' and the identifier, when '(' follows it.
        const char* p = pch + 1;
        while (*p && *p != '~' && CharClassC((unsigned char)*p) == 1)
            p = PchNextUtf8(p);
        return p > pch + 1 && *p == '(' ? p : pch + 1;
    }
    if (c1 == '=' && strchr("&*+-/=^|", c))
        return pch + 2;
    // Whatever is left is a run of one class: an identifier, a number or adjoining punctuation.
    // "!=" is in none of the tests above and still comes out whole, because both characters are
    // class 3.
    int cls = CharClassTok((unsigned char)c);
    const char* p = pch;
    while (*p && CharClassTok((unsigned char)*p) == cls)
        p = PchNextUtf8(p);
    return p;
}

const char* PchSkipTokenBlanks(const char* pch)
{
    return PchSkipBlanks(PchSkipToken(pch));
}

int IchAfterTokenBlanks(const char* sz, int ich)
{
    return (int)(PchSkipTokenBlanks(sz + ich) - sz);
}

void GetTokenAt(const char* pch, char* szBuf)
{
    const char* pchLim = PchSkipToken(pch);
    // The cut moves back when byte 255 falls inside a character: with a three-byte character at
    // bytes 254 to 256 the token is cut to 254 bytes.
    if (pchLim - pch > 255)
        pchLim = PchUtf8CharStart(pch + 255, pch);
    CopyRangeToSz(szBuf, 256, pch, pchLim);
}

static bool FTwoCharOp(char ch1, char ch2)
{
    static const char* const rgszOp[] = {"->", "::", ">>", "<<", "<>", "&&", "||", "++", "--"};
    for (const char* szOp : rgszOp)
        if (szOp[0] == ch1 && szOp[1] == ch2)
            return true;
    return false;
}

// A '~' that PchSkipToken takes together with the name after it.
static bool FDestructorAt(const char* pch)
{
    // PchSkipToken takes more than one character at a '~' only when a name and then '(' follow, so
    // the length alone answers the question.
    return *pch == '~' && PchSkipToken(pch) > pch + 1;
}

const char* PchTokenStartEx(const char* pch, const char* pchMin, bool fAngleSingle)
{
    // A position at the end of the text, or on blanks after a token, belongs to the token before
    // it, so both are stepped over first.
    if (!*pch && pch > pchMin)
        pch--;
    while (pch > pchMin && FSpaceOrTab(*pch))
        pch--;
    pch = PchUtf8CharStart(pch, pchMin);
    char ch = *pch;
    // Zero at pchMin switches off the two-character tests below, which would otherwise return a
    // position before pchMin.
    char chPrev = pch > pchMin ? pch[-1] : 0;
    bool fAngle = ch == '<' || ch == '>';
    // Has to come before the pair test. At the second '>' of ">>" this returns that '>' alone when
    // fAngleSingle is set; otherwise the pair test returns the first one.
    if (FBracketPunct(ch) || (fAngleSingle && fAngle))
        return pch;
    if (chPrev && FTwoCharOp(chPrev, ch))
        return pch - 1;
    if (ch == '=' && chPrev && strchr("&*+-/=^|~", chPrev))
        return pch - 1;
    if (fAngle)
        return pch;
    if (ch == '~')
        return pch;
    // Walks back over characters of one class, the counterpart of the class run in PchSkipToken:
    // from the '=' of "!=" it reaches the '!'.
    int cls = CharClassTok((unsigned char)ch);
    while (pch > pchMin) {
        const char* pchPrev = PchPrevUtf8(pch, pchMin);
        if (CharClassTok((unsigned char)*pchPrev) != cls || (fAngleSingle && (*pchPrev == '<' || *pchPrev == '>')))
            break;
        // From the last letter of "~Foo(" the walk gets to the F and then includes the '~'; in "~x
        // + 1" the '~' is a separate token and the result is the x.
        if (*pchPrev == '~')
            return FDestructorAt(pchPrev) ? pchPrev : pch;
        pch = pchPrev;
    }
    return pch;
}

const char* PchTokenStart(const char* pch, const char* pchMin)
{
    return PchTokenStartEx(pch, pchMin, false);
}

bool FWordAt(const char* sz, const char* szName)
{
    size_t cch = strlen(szName);
    if (strncmp(sz, szName, cch) != 0)
        return false;
    // The empty name is accepted first, which also keeps szName[cch - 1] inside the string. "int"
    // fits "int x" but not "integer", while a name ending in punctuation, such as "->", fits
    // whatever comes next.
    return cch == 0 || CharClassC((unsigned char)szName[cch - 1]) != 1 || !sz[cch]
           || CharClassC((unsigned char)sz[cch]) != 1;
}

bool FTwoWordsAt(const char* sz, const char* szName1, const char* szName2)
{
    if (!FWordAt(sz, szName1))
        return false;
    // No blank is required between the two: "else" and "if" do not fit "elseif" because the first
    // word is rejected there, but "(" and "x" fit "(x".
    return FWordAt(PchSkipBlanks(sz + strlen(szName1)), szName2);
}

const char* PszFindWord(const char* sz, const char* szName)
{
    if (!*szName)
        return sz;
    // Resumes one byte after a rejected hit, not after the whole name, so overlapping occurrences
    // are tried too.
    for (const char* pch = strstr(sz, szName); pch; pch = strstr(pch + 1, szName))
        if (FWordAt(pch, szName))
            return pch;
    return nullptr;
}

const char* PchEndOfQuoted(const char* pch)
{
    char chQuote = *pch++;
    while (*pch && *pch != chQuote) {
        // The pch[1] test keeps a backslash at the very end of the text from carrying the scan
        // over the NUL.
        if (*pch == '\\' && pch[1])
            pch++;
        pch++;
    }
    return pch;
}

const char* PchEndOfQuotedRaw(const char* pch)
{
    char chQuote = *pch++;
    while (*pch && *pch != chQuote)
        pch++;
    return pch;
}

const char* PchAfterBracketGroup(const char* pch)
{
    // Starts at 1 because the opener is already behind pch. In "a[1])b" the depth goes to 2 and
    // back to 1 inside the index, then to 0 at the ')', and the result points at the b.
    int depth = 1;
    for (; *pch; pch++) {
        if (*pch == '(' || *pch == '[')
            depth++;
        else if ((*pch == ')' || *pch == ']') && --depth == 0)
            return pch + 1;
    }
    return pch;
}

// Backward from the closer at pch: depth 1 there, the match is the opener that brings it to 0.
static const char* PchOpenBack(const char* pch, const char* pchMin, const char* szOpen, const char* szClose)
{
    int depth = 1;
    while (pch > pchMin) {
        pch--;
        // strchr would match a NUL as well and count it as a closer, so the range from pchMin to
        // pch must lie within one string.
        if (strchr(szClose, *pch))
            depth++;
        else if (strchr(szOpen, *pch) && --depth == 0)
            return pch;
    }
    return pchMin;
}

const char* PchOpenBracketBack(const char* pch, const char* pchMin)
{
    return PchOpenBack(pch, pchMin, "([", ")]");
}

const char* PchOpenAngleBack(const char* pch, const char* pchMin)
{
    return PchOpenBack(pch, pchMin, "<", ">");
}

// Forward from the opener at pch to its closer; the end of the text when unmatched.
static const char* PchCloseOf(const char* pch, char chOpen, char chClose, bool fEsc)
{
    if (!*pch)
        return pch;
    int depth = 1;
    // Starts one past pch: the character there is taken as the opener without being checked.
    for (pch++; *pch; pch++) {
        if (fEsc && *pch == '\\') {
            // With a backslash as the last character there is nothing to hide; the NUL after it is
            // returned as for any unmatched opener.
            if (!pch[1])
                return pch + 1;
            pch++;
        } else if (*pch == chOpen) {
            depth++;
        } else if (*pch == chClose && --depth == 0) {
            return pch;
        }
    }
    return pch;
}

const char* PchCloseAngle(const char* pch) { return PchCloseOf(pch, '<', '>', false); }
const char* PchCloseParen(const char* pch) { return PchCloseOf(pch, '(', ')', false); }
const char* PchCloseParenEsc(const char* pch) { return PchCloseOf(pch, '(', ')', true); }

const char* PchAfterParenGroup(const char* pch)
{
    const char* pchClose = PchCloseParen(pch);
    // The closer is never NUL, so a NUL here can only mean that the text ended unmatched, and
    // there is nothing to step over.
    return *pchClose ? pchClose + 1 : pchClose;
}

const char* PchAfterParenGroupEsc(const char* pch)
{
    const char* pchClose = PchCloseParenEsc(pch);
    return *pchClose ? pchClose + 1 : pchClose;
}

static bool FQuoteCh(char ch) { return ch == '"' || ch == '\''; }

const char* PchTakeArg(const char* pch, char* szBuf, int cbBuf)
{
    if (FQuoteCh(*pch)) {
        const char* pchClose = PchEndOfQuoted(pch);
        CopyRangeToSz(szBuf, cbBuf, pch + 1, pchClose);
        return *pchClose ? pchClose + 1 : pchClose;
    }
    // Only a space ends an unquoted argument; a tab stays part of it.
    const char* pchLim = strchr(pch, ' ');
    if (!pchLim)
        pchLim = pch + strlen(pch);
    CopyRangeToSz(szBuf, cbBuf, pch, pchLim);
    return pchLim;
}

const char* PchOpenQuoteBefore(const char* sz, const char* pchLim)
{
    for (const char* pch = sz; pch < pchLim && *pch; pch++) {
        if (!FQuoteCh(*pch))
            continue;
        const char* pchClose = PchEndOfQuoted(pch);
        // A string that closes at or beyond pchLim is still open there. In "\"hi\" 'x" with pchLim
        // at the end, the first string is passed over and the apostrophe is returned.
        if (!*pchClose || pchClose >= pchLim)
            return pch;
        pch = pchClose;
    }
    return nullptr;
}

// No backslash rule: the strings unquoted here are mostly Windows paths, where "C:\dir\" ends
// with a backslash before its closing quote.
void UnquoteSz(char* sz)
{
    if (!FQuoteCh(*sz))
        return;
    const char* pchClose = PchEndOfQuotedRaw(sz);
    // The difference counts the opening quote too, hence the - 1. For "\"ab\"" the closer is at
    // offset 3 and 2 characters remain; a lone quote gives 0 and so an empty string. Text after
    // the closer is dropped.
    int cch = (int)(pchClose - sz) - 1;
    memmove(sz, sz + 1, (size_t)cch);
    sz[cch] = 0;
}

const char* PchFindOutsideQuotes(const char* sz, char ch)
{
    for (const char* pch = sz; *pch; pch++) {
        // Tested before the backslash and quote rules, so ch may itself be a quote or a backslash
        // and is still found.
        if (*pch == ch)
            return pch;
        if (*pch == '\\') {
            if (!pch[1])
                break;
            pch++;
        } else if (FQuoteCh(*pch)) {
            pch = PchEndOfQuoted(pch);
            // An unclosed string hides the rest of the text. Leaving here keeps the loop's
            // increment from going past the NUL.
            if (!*pch)
                break;
        }
    }
    return nullptr;
}

const char* PchFindUnescaped(const char* sz, char ch)
{
    for (const char* pch = sz; *pch; pch++) {
        // The escape rule comes before the comparison, unlike in PchFindOutsideQuotes, so a search
        // for the backslash itself finds only one that ends the text.
        if (*pch == '\\' && pch[1]) {
            pch++;
            continue;
        }
        if (*pch == ch)
            return pch;
    }
    return nullptr;
}

void QuoteSzIfNeeded(char* sz, int cbBuf, const char* szSet)
{
    int cch = (int)strlen(sz);
    if (cch == 0 || strchr(sz, '"') || strchr(szSet, '"') || !PchFindAnyOf(sz, szSet))
        return;
    // Two quotes and the NUL: a 5-character text needs 8 bytes.
    if (cch + 3 > cbBuf)
        return;
    memmove(sz + 1, sz, (size_t)cch);
    sz[0] = '"';
    sz[cch + 1] = '"';
    sz[cch + 2] = 0;
}

void EscapeSzForValue(const char* sz, char* szOut, int cbOut)
{
    int ib = 0;
    for (; *sz; sz++) {
        bool fEsc = *sz == '"' || *sz == '=' || *sz == '\\';
        // Counts the character, its backslash if any, and the NUL, so that an escaped pair is
        // never split. With cbOut 4, "a=b" becomes "a\=" and the b is left off.
        if (ib + 1 + fEsc >= cbOut)
            break;
        if (fEsc)
            szOut[ib++] = '\\';
        szOut[ib++] = *sz;
    }
    if (cbOut > 0)
        szOut[ib] = 0;
}

void UnescapeSz(const char* sz, char* szOut)
{
    while (*sz) {
        if (*sz == '\\') {
            // A lone backslash at the end is dropped.
            if (!sz[1])
                break;
            sz++;
        }
        *szOut++ = *sz++;
    }
    *szOut = 0;
}

void UnescapeTabs(const char* sz, char* szOut)
{
    while (*sz) {
        // Pairs of backslashes are taken first, so in "\\t" the t stays a letter and the result is
        // "\t" as two characters. Other sequences, such as "\n", are copied with their backslash.
        if (sz[0] == '\\' && sz[1] == '\\') {
            *szOut++ = '\\';
            sz += 2;
        } else if (sz[0] == '\\' && sz[1] == 't') {
            *szOut++ = '\t';
            sz += 2;
        } else {
            *szOut++ = *sz++;
        }
    }
    *szOut = 0;
}

// A tab at column c takes cchTab - c % cchTab columns. When the full run does not fit within
// cchMax, as many spaces as fit are inserted and the tab itself becomes one more; columns go
// on as if the tab had been expanded fully.
void ExpandTabsInSz(char* sz, int cchTab, int cchMax)
{
    if (cchTab <= 0)
        cchTab = 1;
    int cch = (int)strlen(sz);
    int col = 0;
    for (int i = 0; i < cch; i++) {
        if (sz[i] != '\t') {
            col++;
            continue;
        }
        // The spaces needed beyond the tab's own place: with tabs of 4 and a tab at column 2, 4 -
        // 2 - 1 = 1, so the tab becomes 2 spaces.
        int cExtra = cchTab - col % cchTab - 1;
        // Moved on before cExtra is clipped, which keeps later tab stops where full expansion
        // would put them.
        col += cExtra + 1;
        int cRoom = cchMax - cch;
        if (cExtra > cRoom)
            cExtra = cRoom > 0 ? cRoom : 0;
        memmove(sz + i + 1 + cExtra, sz + i + 1, cch - i);   // the NUL moves too
        memset(sz + i, ' ', cExtra + 1);
        cch += cExtra;
        // Goes past the spaces just written; the loop's own increment covers the one that replaced
        // the tab.
        i += cExtra;
    }
}

int CchIndentOfSz(const char* sz, int cchTab)
{
    if (cchTab <= 0)
        cchTab = 1;
    int col = 0;
    // With tabs of 4, a space and then a tab give 1 + 3 = 4, and a tab and then two spaces give 6.
    for (; FSpaceOrTab(*sz); sz++)
        col += *sz == '\t' ? cchTab - col % cchTab : 1;
    return col;
}

// Runs are taken per tab cell: "        x" with width 4 is two full cells and becomes two tabs,
// so the text looks the same before and after.
void TabifySz(char* sz, int cchTab)
{
    if (cchTab <= 0)
        cchTab = 1;
    char* pchOut = sz;
    char* pchRun = nullptr;   // first blank of the current cell's run in the output
    int col = 0;
    for (const char* pch = sz; *pch; pch++) {
        char ch = *pch;
        // A non-blank ends the run, so blanks on either side of it never merge. Columns advance by
        // bytes here.
        if (!FSpaceOrTab(ch)) {
            pchRun = nullptr;
            *pchOut++ = ch;
            col++;
            continue;
        }
        if (!pchRun)
            pchRun = pchOut;
        *pchOut++ = ch;
        col += ch == '\t' ? cchTab - col % cchTab : 1;
        // The tab stop closes the cell. With width 4, "ab  c" has two blanks in columns 2 and 3,
        // which are rewound and replaced by one tab. One blank alone stays as it is, so a single
        // space before a stop does not turn into a tab.
        if (col % cchTab == 0) {
            if (pchOut - pchRun > 1) {
                pchOut = pchRun;
                *pchOut++ = '\t';
            }
            pchRun = nullptr;
        }
    }
    *pchOut = 0;
}

int ColOfPch(const char* szLine, const char* pch, int cchTab)
{
    if (cchTab <= 0)
        cchTab = 1;
    const char* pchLim = pch - szLine > 255 ? szLine + 255 : pch;
    int col = 0;
    // Stops at the NUL as well, so a pch beyond the end of the line gives the column of the end.
    // In "a\tb" with tabs of 4, the b is at column 1 + 3 = 4.
    for (const char* p = szLine; p < pchLim && *p; p++)
        col += *p == '\t' ? cchTab - col % cchTab : 1;
    return col;
}
