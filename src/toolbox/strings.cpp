// strings.cpp: string forms, bounded edits, the name order, hashes, number text, UTF-8 stepping
// and the conversions at the system boundary.
#include "toolbox/strings.h"
#include <windows.h>
#include <cstring>

namespace {

// True for 10xxxxxx, the bytes 0x80 to 0xBF that stand second to fourth in a UTF-8 sequence.
// ASCII, lead bytes and the NUL fail the test, so a scan over continuation bytes stops at the end
// of a text by itself.
inline bool FCont(uint8_t b) { return (b & 0xC0) == 0x80; }

// Length a byte announces as the start of a sequence; 1 for ASCII and continuation bytes.
inline int CbAnnounced(uint8_t b)
{
    if (b < 0xC0)
        return 1;
    // Only the top bits decide: 0xC3 announces 2 bytes, 0xE2 announces 3 and 0xF0 announces 4.
    // Whether that many continuation bytes really follow is left to CbUtf8CharMax.
    if (!(b & 0x20))
        return 2;
    return (b & 0x10) ? 4 : 3;
}

// Folds ASCII only. The bytes of longer UTF-8 sequences pass unchanged, so a case-blind comparison
// takes them as they are and does not depend on the locale.
inline char ChLower(char ch) { return (ch >= 'A' && ch <= 'Z') ? (char)(ch + 32) : ch; }
inline bool FUpper(char ch) { return ch >= 'A' && ch <= 'Z'; }
inline bool FLetter(char ch) { return FUpper(ch) || (ch >= 'a' && ch <= 'z'); }
inline bool FBlank(char ch) { return ch == ' ' || ch == '\t'; }
inline bool FPunctAscii(char ch) { return ch > ' ' && ch < 0x7F && !FLetter(ch) && !(ch >= '0' && ch <= '9'); }
inline int  CchOf(const char* sz) { return (int)strlen(sz); }
// Reads at most cchMax bytes, so sz needs no NUL within that range. A negative cchMax gives 0
// instead of becoming a huge size_t; the append functions count on this when the target is already
// longer than its limit.
inline int  CchOfMax(const char* sz, int cchMax) { return cchMax > 0 ? (int)strnlen(sz, (size_t)cchMax) : 0; }
inline int  Min(int a, int b) { return a < b ? a : b; }

// Appends cch bytes (already cut to what the caller allows) within cchMax.
char* AppendRgchMax(char* sz, const char* pch, int cch, int cchMax)
{
    int cchSz = CchOf(sz);
    // cchMax counts text without the NUL, so the buffer needs cchMax + 1 bytes. With 5 characters
    // in sz, cchMax 8 and cch 10, three bytes are added. A text at or over the limit stays as it
    // is.
    int cchAdd = Min(cch, cchMax - cchSz);
    if (cchAdd <= 0)
        return sz;
    memmove(sz + cchSz, pch, (size_t)cchAdd);
    sz[cchSz + cchAdd] = 0;
    return sz;
}

// Moves the text from ich on up to open a gap for cch bytes, cut so that the text stays within
// cchMax. The gap's size: 0 when ich is outside the text or the text is already too long.
int CchOpenGap(char* sz, int ich, int cch, int cchMax)
{
    if (ich < 0 || cch <= 0)
        return 0;
    int cchSz = CchOf(sz);
    if (ich > cchSz || cchSz > cchMax)
        return 0;
    int cchIns = Min(cch, cchMax - cchSz);
    if (cchIns <= 0)
        return 0;
    // The tail moves together with its NUL, hence the + 1. The insertion is cut, not the old text:
    // "abcdef" with ich 2, cch 5 and cchMax 8 opens a gap of 2. The gap still holds old bytes
    // until the caller fills it.
    memmove(sz + ich + cchIns, sz + ich, (size_t)(cchSz - ich + 1));
    return cchIns;
}

// Start of the character holding pch, looking no further back than pchMin nor further forward
// than pchLim. A lead byte owns pch only when its whole sequence reaches over pch.
const char* PchCharStartLim(const char* pch, const char* pchMin, const char* pchLim)
{
    if (!FCont((uint8_t)*pch))
        return pch;
    for (int j = 1; j <= 3 && pch - pchMin >= j; ++j) {
        uint8_t b = (uint8_t)pch[-j];
        if (FCont(b))
            continue;
        // In E2 82 AC with pch on AC, j is 2 and the sequence length 3 reaches over pch, so the
        // lead is returned. In C3 A9 A9 with pch on the last byte, length 2 does not reach it, and
        // the stray byte counts as its own character.
        return CbUtf8CharMax(pch - j, (int)(pchLim - (pch - j))) > j ? pch - j : pch;
    }
    return pch;
}

// ---- the name order ----

enum class NameCmp { fold, caseSigned, caseUnsigned };

inline int DiffNameCh(uint8_t b1, uint8_t b2, NameCmp nc)
{
    // The two case-sensitive modes differ only for bytes of 0x80 and above. Against 'a', 0xC3
    // gives -61 - 97 = -158 when signed and 195 - 97 = 98 when unsigned.
    switch (nc) {
    case NameCmp::fold:
        return CompareCharFold((char)b1, (char)b2);
    case NameCmp::caseSigned:
        return (int)(int8_t)b1 - (int)(int8_t)b2;
    case NameCmp::caseUnsigned:
        break;
    }
    return (int)b1 - (int)b2;
}

// Counted core of every name comparison; bytes beyond a count compare as 0.
int CompareNameRgch(const uint8_t* pch1, int cch1, const uint8_t* pch2, int cch2, NameCmp nc)
{
    // A shortcut: when neither name starts with an underscore and the first bytes differ, the loop
    // below would return the same difference at i = 0.
    if (cch1 > 0 && cch2 > 0 && pch1[0] != '_' && pch2[0] != '_') {
        int d = DiffNameCh(pch1[0], pch2[0], nc);
        if (d)
            return d;
    }
    int cUnder1 = 0, cUnder2 = 0;
    while (cUnder1 < cch1 && pch1[cUnder1] == '_')
        ++cUnder1;
    while (cUnder2 < cch2 && pch2[cUnder2] == '_')
        ++cUnder2;
    const uint8_t* pchRest1 = pch1 + cUnder1;
    const uint8_t* pchRest2 = pch2 + cUnder2;
    int cchRest1 = cch1 - cUnder1, cchRest2 = cch2 - cUnder2;
    int cchShorter = Min(cchRest1, cchRest2);
    // The loop runs one step past the shorter rest, so its end compares as 0 with the longer one's
    // next byte. "ab" against "abc" gives 0 - 67 = -67 in fold mode, because 'c' is folded to 'C'
    // there.
    for (int i = 0; i <= cchShorter; ++i) {
        uint8_t b1 = i < cchRest1 ? pchRest1[i] : 0;
        uint8_t b2 = i < cchRest2 ? pchRest2[i] : 0;
        int d = DiffNameCh(b1, b2, nc);
        if (d)
            return d;
    }
    // Leading underscores count only when the rests are equal: "foo" comes before "_foo", and
    // "_foo" before "__foo". Names thus compare as equal only when their underscore counts match
    // too.
    return cUnder1 - cUnder2;
}

inline const uint8_t* Pb(const char* sz) { return (const uint8_t*)sz; }

// Decimal digits of u, grouped by chSep from the right, into szOut (cbSzNumber bytes).
char* SzFromU64Sep(uint64_t u, bool fNeg, char chSep, char* szOut)
{
    char rgch[cbSzNumber];
    int ich = (int)sizeof rgch;
    rgch[--ich] = 0;
    int cDigits = 0;
    // Digits are written from the end of the buffer backwards, and the loop runs at least once so
    // that 0 gives "0". For 1234567 a separator goes in before the 4 and before the 1, when
    // cDigits is 3 and 6. The largest 64-bit value with separators takes 27 bytes including the
    // NUL.
    do {
        if (chSep && cDigits && cDigits % 3 == 0)
            rgch[--ich] = chSep;
        rgch[--ich] = (char)('0' + u % 10);
        u /= 10;
        ++cDigits;
    } while (u);
    if (fNeg)
        rgch[--ich] = '-';
    memcpy(szOut, rgch + ich, sizeof rgch - (size_t)ich);
    return szOut;
}

// The cast through int8_t fixes the sign of bytes from 0x80 up whatever the compiler's plain char
// is: 0xC3 adds -61. The sum wraps modulo 2^32.
inline uint32_t HashStep(uint32_t h, char ch) { return h * 33 + (uint32_t)(int32_t)(int8_t)ch; }

} // namespace

// ---- Copies and heap strings ----

char* SzDup(const char* sz)
{
    // Null comes back both for a null sz and when memory runs out. A caller that must tell these
    // apart has to test sz itself, as AssignSzCopy does.
    if (!sz)
        return nullptr;
    size_t cb = strlen(sz) + 1;
    char* szNew = (char*)PvAllocNoZero((uint32_t)cb);
    if (szNew)
        memcpy(szNew, sz, cb);
    return szNew;
}

char* SzDupRgch(const char* pch, int cch)
{
    if (cch < 0)
        cch = 0;
    // No NUL is written here; the text ends properly because PvAlloc hands out zeroed memory.
    // Switching to PvAllocNoZero would need an explicit terminator. pch itself need not be
    // terminated.
    char* sz = (char*)PvAlloc((uint32_t)cch + 1);
    if (sz && cch)
        memcpy(sz, pch, (size_t)cch);
    return sz;
}

char* SzAllocEmpty(int cch)
{
    return (char*)PvAlloc((uint32_t)(cch < 0 ? 0 : cch) + 1);
}

void FreePsz(char** psz)
{
    FreePv(*psz);
    *psz = nullptr;
}

int AssignSzCopy(char** psz, const char* sz)
{
    char* szNew = nullptr;
    // The copy is made before the old string is freed. So a failure leaves *psz untouched, and sz
    // may even point into the old string. A null sz is no failure: it frees the old string and
    // sets *psz to null.
    if (sz && !(szNew = SzDup(sz)))
        return 0;
    FreePv(*psz);
    *psz = szNew;
    return 1;
}

char* SzDupOrBuf(const char* sz, char* szBuf, int cchMax)
{
    size_t cch = strlen(sz);
    // cchMax excludes the NUL, so szBuf must hold cchMax + 1 bytes. The result is either szBuf or
    // a new heap string; the caller has to compare it with szBuf to know whether there is
    // something to free.
    if (szBuf && cchMax >= 0 && cch <= (size_t)cchMax) {
        memmove(szBuf, sz, cch + 1);
        return szBuf;
    }
    return SzDup(sz);
}

HeapBlock* HDupSz(const char* sz)
{
    return HAllocCopy((uint32_t)strlen(sz) + 1, sz);
}

HeapBlock* HstFromSz(const char* sz)
{
    // Text beyond cchSzMax is dropped so that the count fits the length byte. The block holds just
    // that byte and the text, with no NUL behind it.
    int cch = CchOfMax(sz, cchSzMax);
    HeapBlock* h = HAlloc((uint32_t)cch + 1);
    if (h) {
        uint8_t* st = (uint8_t*)h->pv;
        st[0] = (uint8_t)cch;
        memcpy(st + 1, sz, (size_t)cch);
    }
    return h;
}

HeapBlock* HDupSt(const unsigned char* st)
{
    return HAllocCopy((uint32_t)st[0] + 1, st);
}

HeapBlock* HstzFromSz(const char* sz)
{
    int cch = CchOfMax(sz, cchSzMax);
    HeapBlock* h = HAlloc((uint32_t)cch + 2);  // zero-filled: the NUL is there
    if (h) {
        uint8_t* st = (uint8_t*)h->pv;
        st[0] = (uint8_t)cch;
        memcpy(st + 1, sz, (size_t)cch);
    }
    return h;
}

unsigned char* StCutFromSz(const char* sz, unsigned char* st)
{
    int cch = sz ? CchOfMax(sz, cchSzMax) : 0;
    st[0] = (unsigned char)cch;
    if (cch)
        memcpy(st + 1, sz, (size_t)cch);
    return st;
}

unsigned char* StFromSzInPlace(char* sz)
{
    int cch = CchOfMax(sz, cchSzMax);
    // The text moves up one byte and the length takes the first place: "abc" and its NUL become 3,
    // 'a', 'b', 'c'. The result fills no more than the original buffer because the NUL gives up
    // its byte.
    memmove(sz + 1, sz, (size_t)cch);
    sz[0] = (char)cch;
    return (unsigned char*)sz;
}

unsigned char* StFromSzInPlaceAll(char* sz)
{
    size_t cch = strlen(sz);
    // Unlike StFromSzInPlace, all of the text moves up, even what lies beyond cchSzMax; only the
    // length byte is capped. The bytes behind the counted part are kept.
    memmove(sz + 1, sz, cch);
    sz[0] = (char)(cch > cchSzMax ? cchSzMax : cch);
    return (unsigned char*)sz;
}

unsigned char* StAppendSt(unsigned char* st, const unsigned char* st2)
{
    // st must have room for cchSzMax bytes after its length byte; what does not fit of st2 is
    // dropped. The length is updated after the move, so a string can be appended to itself.
    int cchAdd = Min(st2[0], cchSzMax - st[0]);
    if (cchAdd > 0) {
        memmove(st + 1 + st[0], st2 + 1, (size_t)cchAdd);
        st[0] = (unsigned char)(st[0] + cchAdd);
    }
    return st;
}

char* SzAppendMax(char* sz, const char* szAdd, int cchMax)
{
    // szAdd is measured only as far as there is room, so a very long text is not walked to its
    // end. Negative room counts as none.
    int cchRoom = cchMax - CchOf(sz);
    return AppendRgchMax(sz, szAdd, CchOfMax(szAdd, cchRoom), cchMax);
}

char* SzAppendStMax(char* sz, const unsigned char* st, int cchMax)
{
    return AppendRgchMax(sz, (const char*)st + 1, st[0], cchMax);
}

char* SzAppendPrefixMax(char* sz, const char* szAdd, int cchAdd, int cchMax)
{
    int cchRoom = Min(cchAdd, cchMax - CchOf(sz));
    return AppendRgchMax(sz, szAdd, CchOfMax(szAdd, cchRoom), cchMax);
}

char* SzCatPair255(char* szBuf, const char* sz1, const char* sz2)
{
    int cch1 = CchOfMax(sz1, cchSzMax);
    // sz1 may be szBuf itself. sz2 is read after this copy, so it must lie outside the bytes the
    // copy overwrites.
    memmove(szBuf, sz1, (size_t)cch1);
    szBuf[cch1] = 0;
    return SzAppendMax(szBuf, sz2, cchSzMax);
}

void AppendSzWithSemicolon(char* sz, const char* szAdd, int cchMax)
{
    // The separator goes in only between entries: an empty sz takes "a" alone, and "b" then makes
    // it "a; b".
    if (*sz)
        SzAppendMax(sz, "; ", cchMax);
    SzAppendMax(sz, szAdd, cchMax);
}

int InsertRgchAt(char* sz, int ich, const char* pch, int cch, int cchMax)
{
    int cchIns = CchOpenGap(sz, ich, cch, cchMax);
    // The tail has already moved by now, so pch must not point into sz: the bytes there may have
    // changed place.
    if (cchIns)
        memcpy(sz + ich, pch, (size_t)cchIns);
    return cchIns;
}

int InsertSzAt(char* sz, int ich, const char* szIns, int cchMax)
{
    return InsertRgchAt(sz, ich, szIns, CchOf(szIns), cchMax);
}

int InsertCharsAt(char* sz, int ich, char ch, int cch, int cchMax)
{
    int cchIns = CchOpenGap(sz, ich, cch, cchMax);
    if (cchIns)
        memset(sz + ich, ch, (size_t)cchIns);
    return cchIns;
}

void DeleteCharAt(char* sz, int ich) { DeleteCharsFromSz(sz, ich, 1); }

void DeleteCharsFromSz(char* sz, int ich, int cch)
{
    if (ich < 0 || cch <= 0)
        return;
    int cchSz = CchOf(sz);
    if (ich >= cchSz)
        return;
    // A count running past the end is cut to the tail. "abcdef" with ich 2 and cch 10 deletes 4
    // characters, and the move then carries only the NUL, leaving "ab".
    int cchDel = Min(cch, cchSz - ich);
    memmove(sz + ich, sz + ich + cchDel, (size_t)(cchSz - ich - cchDel + 1));
}

void DeleteCharFromStz(unsigned char* stz, int ich)
{
    int cch = stz[0];
    if (ich < 0 || ich >= cch)
        return;
    memmove(stz + 1 + ich, stz + 2 + ich, (size_t)(cch - ich));  // the NUL moves along
    stz[0] = (unsigned char)(cch - 1);
}

void DeleteCharsFromStz(unsigned char* stz, int ich, int cch)
{
    char* sz = (char*)stz + 1;
    DeleteCharsFromSz(sz, ich, cch);
    // The deletion goes by the NUL, not by the length byte, so the length is measured anew and
    // capped. This also holds for a text that is longer than its length byte can say.
    size_t cchNew = strlen(sz);
    stz[0] = (unsigned char)(cchNew > cchSzMax ? cchSzMax : cchNew);
}

void TruncateSz(char* sz, int cch)
{
    // The bounded measure comes first because writing at sz[cch] unasked could hit memory beyond a
    // short text's buffer.
    if (cch >= 0 && (int)strnlen(sz, (size_t)cch + 1) > cch)
        sz[cch] = 0;
}

// Only a text longer than ich is cut: one that fits keeps all its characters. The dots start
// at a character boundary so that no half UTF-8 sequence stands before them.
void TruncateSzWithEllipsis(char* sz, int ich)
{
    if (ich <= 3 || (int)strnlen(sz, (size_t)ich + 1) <= ich)
        return;
    // The result has at most ich bytes, dots included: "abcdefghij" with ich 8 becomes "abcde...".
    // If byte ich - 3 lies inside a UTF-8 sequence, the dots start at its lead byte and the result
    // is shorter.
    int ichDots = (int)(PchUtf8CharStart(sz + ich - 3, sz) - sz);
    memcpy(sz + ichDots, "...", 3);
    sz[ichDots + 3] = 0;
}

void TruncateStWithEllipsis(unsigned char* st, int ich)
{
    int cch = st[0];
    if (ich <= 3 || ich >= cch)
        return;
    char* pch = (char*)st + 1;
    // A counted string has no NUL to stop the forward look, so the end of the counted text is
    // passed as the limit.
    int ichDots = (int)(PchCharStartLim(pch + ich - 3, pch, pch + cch) - pch);
    memcpy(pch + ichDots, "...", 3);
    st[0] = (unsigned char)(ichDots + 3);
}

char* FillSz(char* sz, char ch, int cch)
{
    if (cch < 0)
        cch = 0;
    memset(sz, ch, (size_t)cch);
    sz[cch] = 0;
    return sz;
}

char* FillSzMax(char* sz, char ch, int cch, int cbBuf)
{
    if (cbBuf <= 0)
        return sz;
    return FillSz(sz, ch, Min(cch, cbBuf - 1));
}

int CopyRangeToSz(char* szBuf, int cbBuf, const char* pchFirst, const char* pchLim)
{
    if (cbBuf <= 0)
        return 0;
    // cbBuf is the whole buffer size including the NUL, unlike the cchMax of the append functions.
    // A pchLim at or before pchFirst gives an empty string.
    int cch = pchLim > pchFirst ? (int)Min((int)(pchLim - pchFirst), cbBuf - 1) : 0;
    memmove(szBuf, pchFirst, (size_t)cch);
    szBuf[cch] = 0;
    return cch;
}

int CopySzMax(char* szBuf, int cbBuf, const char* sz)
{
    if (!sz)
        sz = "";
    return CopyRangeToSz(szBuf, cbBuf, sz, sz + strnlen(sz, cbBuf > 0 ? (size_t)cbBuf - 1 : 0));
}

void ReplaceChar(char* sz, char chOld, char chNew)
{
    if (!chOld)
        return;
    // With chNew 0 the walk goes on behind each hit, so "a|b|c" with '|' replaced becomes three
    // terminated strings in a row.
    for (; *sz; ++sz)
        if (*sz == chOld)
            *sz = chNew;
}

void RemoveCharsInSet(char* sz, const char* szSet)
{
    // pchTo never gets ahead of pch, so the text can be compacted in place without losing unread
    // characters.
    char* pchTo = sz;
    for (const char* pch = sz; *pch; ++pch)
        if (!strchr(szSet, *pch))
            *pchTo++ = *pch;
    *pchTo = 0;
}

void BlanksToUnderscores(char* sz)
{
    for (; *sz; ++sz)
        if (FBlank(*sz))
            *sz = '_';
}

void StripTrailingDots(char* sz)
{
    int cch = CchOf(sz);
    while (cch > 0 && sz[cch - 1] == '.')
        sz[--cch] = 0;
}

void CopySzStripDots(char* szDst, const char* szSrc, int cchMax)
{
    int cch = CchOfMax(szSrc, cchMax);
    memmove(szDst, szSrc, (size_t)cch);
    szDst[cch] = 0;
    // Stripping follows the cut, so dots that only the cut brought to the end go too: "ab..cd"
    // with cchMax 4 becomes "ab".
    StripTrailingDots(szDst);
}

void CopySzStripTrailingPunct(char* szDst, const char* szSrc, int cchMax)
{
    int cch = CchOfMax(szSrc, cchMax);
    memmove(szDst, szSrc, (size_t)cch);
    szDst[cch] = 0;
    // The first character always stays, even if it is punctuation. An underscore ends the
    // stripping and is kept.
    for (int ich = cch - 1; ich > 0; --ich) {
        char ch = szDst[ich];
        if (ch == '_' || !FPunctAscii(ch))  // bytes of 0x80 and above are no punctuation
            break;
        szDst[ich] = 0;
        // At most one '$' is removed, and nothing before it: "foo$%" becomes "foo", while "foo$$"
        // becomes "foo$".
        if (ch == '$')
            break;
    }
}

void TrimTrailingBlanks(char* sz)
{
    int cch = CchOf(sz);
    while (cch > 0 && FBlank(sz[cch - 1]))
        sz[--cch] = 0;
}

void TrimBlanks(char* sz)
{
    // Trailing blanks go first, so a text of nothing but blanks is already empty here and the
    // search for the first character stops at its NUL.
    TrimTrailingBlanks(sz);
    int ichFirst = 0;
    while (FBlank(sz[ichFirst]))
        ++ichFirst;
    if (ichFirst)
        memmove(sz, sz + ichFirst, strlen(sz + ichFirst) + 1);
}

// ---- Comparisons and tests ----

bool FEqualStSz(const unsigned char* st, const char* sz)
{
    int cch = st[0];
    // The test for the end of sz is needed because st may contain a zero byte, which would
    // otherwise match the NUL and let the loop read on behind sz.
    for (int i = 0; i < cch; ++i)
        if (!sz[i] || sz[i] != (char)st[1 + i])
            return false;
    return sz[cch] == 0;
}

bool FEqualStSzNoCase(const unsigned char* st, const char* sz)
{
    int cch = st[0];
    for (int i = 0; i < cch; ++i)
        if (!sz[i] || ChLower(sz[i]) != ChLower((char)st[1 + i]))
            return false;
    return sz[cch] == 0;
}

bool FStBeginsWithSz(const unsigned char* st, const char* sz)
{
    int cch = st[0];
    for (int i = 0; sz[i]; ++i)
        if (i >= cch || sz[i] != (char)st[1 + i])
            return false;
    return true;
}

bool FPrefixStNameNoCase(const unsigned char* st1, const unsigned char* st2)
{
    const char* pch1 = (const char*)st1 + 1;
    const char* pch2 = (const char*)st2 + 1;
    int cch1 = st1[0], cch2 = st2[0];
    // Leading underscores count on neither side, so "_foo" is a prefix of "foobar" and of
    // "__Foobar". A first name of underscores alone is a prefix of everything.
    while (cch1 > 0 && *pch1 == '_')
        ++pch1, --cch1;
    while (cch2 > 0 && *pch2 == '_')
        ++pch2, --cch2;
    if (cch1 > cch2)
        return false;
    for (int i = 0; i < cch1; ++i)
        if (ChLower(pch1[i]) != ChLower(pch2[i]))
            return false;
    return true;
}

bool FPrefixNameNoCase(const char* sz1, const char* sz2)
{
    while (*sz1 == '_')
        ++sz1;
    while (*sz2 == '_')
        ++sz2;
    for (; *sz1; ++sz1, ++sz2)
        if (ChLower(*sz1) != ChLower(*sz2))  // the end of sz2 (0) never matches
            return false;
    return true;
}

bool FEqualWordNoCase(const char* szText, const char* szName)
{
    int i = 0;
    // Compares the text up to its first blank with the whole name: "Open file" matches "open" but
    // not "opening". A name that is too short fails at its NUL, so it is not read past its end.
    for (; szText[i] && !FBlank(szText[i]); ++i)
        if (ChLower(szText[i]) != ChLower(szName[i]))
            return false;
    return szName[i] == 0;
}

bool FSuffixSzNoCase(const char* sz, const char* szSuffix)
{
    size_t cch = strlen(sz), cchSuffix = strlen(szSuffix);
    if (cchSuffix > cch)
        return false;
    const char* pch = sz + cch - cchSuffix;
    for (size_t i = 0; i < cchSuffix; ++i)
        if (ChLower(pch[i]) != ChLower(szSuffix[i]))
            return false;
    return true;
}

bool FMixedCase(const char* sz)
{
    if (!*sz)
        return false;
    // Each later letter is measured against the case of the first character: "Foo" and "fOO" are
    // mixed, "FOO" and "foo" are not. Digits and signs after the first place are passed over.
    bool fUpperFirst = FUpper(sz[0]);
    for (const char* pch = sz + 1; *pch; ++pch)
        if (FLetter(*pch) && FUpper(*pch) != fUpperFirst)
            return true;
    return false;
}

int CchCommonPrefix(const char* sz1, const char* sz2)
{
    int i = 0;
    while (sz1[i] && sz1[i] == sz2[i])
        ++i;
    return i;
}

int CchCommonPrefixNoCase(const char* sz1, const char* sz2)
{
    int i = 0;
    while (sz1[i] && ChLower(sz1[i]) == ChLower(sz2[i]))
        ++i;
    return i;
}

int CchCommonPrefixRgch(const char* pch, int cch, const char* sz)
{
    int i = 0;
    while (i < cch && sz[i] && pch[i] == sz[i])
        ++i;
    return i;
}

int IchOfChar(const char* pch, int cch, char ch)
{
    for (int i = 0; i < cch; ++i)
        if (pch[i] == ch)
            return i;
    return -1;
}

int IchOfCharNoCase(const char* pch, int cch, char ch)
{
    char chLower = ChLower(ch);
    for (int i = 0; i < cch; ++i)
        if (ChLower(pch[i]) == chLower)
            return i;
    return -1;
}

const char* PchFindCharNoCase(const char* sz, char ch)
{
    char chLower = ChLower(ch);
    for (; *sz; ++sz)
        if (ChLower(*sz) == chLower)
            return sz;
    return nullptr;
}

const char* PchFindAnyOf(const char* sz, const char* szSet)
{
    return strpbrk(sz, szSet);
}

const char* PszFindSzBefore(const char* szText, const char* szFind, char chStop)
{
    // A match must end before the first chStop: "cd" is not found in "ab=cd" with '='. With chStop
    // 0, or when it does not occur, the whole text is searched. An empty szFind matches at the
    // start.
    const char* pchStop = chStop ? strchr(szText, chStop) : nullptr;
    size_t cchText = pchStop ? (size_t)(pchStop - szText) : strlen(szText);
    size_t cchFind = strlen(szFind);
    if (cchFind > cchText)
        return nullptr;
    for (size_t i = 0; i + cchFind <= cchText; ++i)
        if (memcmp(szText + i, szFind, cchFind) == 0)
            return szText + i;
    return nullptr;
}

const uint16_t* PwFindWord(const uint16_t* pw, int cw, uint16_t w)
{
    for (int i = 0; i < cw; ++i)
        if (pw[i] == w)
            return pw + i;
    return nullptr;
}

int CompareCharFold(char ch1, char ch2)
{
    int b1 = (uint8_t)ch1, b2 = (uint8_t)ch2;
    // Subtracting 32 is needed only when one side is 'a' or above and the other is below: 'a'
    // against 'A' gives 65 - 65 = 0, while two lower-case letters differ by the right amount
    // already. '{' to '~' fold onto '[' to '^' in the same way. Bytes from 0x80 up are negative as
    // int8_t, so they are not shifted and sort last.
    if ((int8_t)ch1 >= 'a' && (int8_t)ch2 < 'a')
        b1 -= 32;
    else if ((int8_t)ch2 >= 'a' && (int8_t)ch1 < 'a')
        b2 -= 32;
    return b1 - b2;
}

int CompareNameSz(const char* sz1, const char* sz2)
{
    return CompareNameRgch(Pb(sz1), CchOf(sz1), Pb(sz2), CchOf(sz2), NameCmp::fold);
}

int CompareNameSt(const unsigned char* st1, const unsigned char* st2)
{
    return CompareNameRgch(st1 + 1, st1[0], st2 + 1, st2[0], NameCmp::fold);
}

int CompareNameSzCase(const char* sz1, const char* sz2)
{
    return CompareNameRgch(Pb(sz1), CchOf(sz1), Pb(sz2), CchOf(sz2), NameCmp::caseSigned);
}

int CompareNameStCase(const unsigned char* st1, const unsigned char* st2)
{
    // Bytes from 0x80 up sort after ASCII here but before it in CompareNameSzCase. A list sorted
    // with one of the two must not be searched with the other.
    return CompareNameRgch(st1 + 1, st1[0], st2 + 1, st2[0], NameCmp::caseUnsigned);
}

int ComparePrefixName(const char* szPrefix, const char* sz)
{
    // The underscores go before the text is cut to the prefix's length: "_foobar" begins with
    // "foo", and the keys that begin with a name stay one run in the name order.
    szPrefix += strspn(szPrefix, "_");
    sz += strspn(sz, "_");
    int cchPrefix = CchOf(szPrefix);
    // sz is cut to the prefix's length, so any longer name that begins with it gives 0: "foo"
    // against "_foobar" compares "foo" with "foo". A shorter name still differs, as "foo" against
    // "fo" gives 79.
    return CompareNameRgch(Pb(szPrefix), cchPrefix, Pb(sz), CchOfMax(sz, cchPrefix), NameCmp::fold);
}

// ---- Hashes ----

uint32_t HashRgch(const char* pch, int cch)
{
    uint32_t h = 5381;
    for (int i = 0; i < cch; ++i)
        h = HashStep(h, pch[i]);
    return h;
}

uint32_t HashRgchNoCase(const char* pch, int cch)
{
    uint32_t h = 5381;
    for (int i = 0; i < cch; ++i)
        h = HashStep(h, (char)(pch[i] | 0x20));
    return h;
}

uint32_t HashStNoCase(const unsigned char* st) { return HashRgchNoCase((const char*)st + 1, st[0]); }

uint32_t HashSzNoCase(const char* sz)
{
    // Must stay in step with HashRgchNoCase, so that a terminated and a counted form of one text
    // give the same hash.
    uint32_t h = 5381;
    for (; *sz; ++sz)
        h = HashStep(h, (char)(*sz | 0x20));
    return h;
}

// ---- Numbers ----

char* SzFromIntSep(int32_t value, char* szOut, bool fSigned, char chSep)
{
    bool fNeg = fSigned && value < 0;
    // Negating as unsigned keeps INT32_MIN in range: its magnitude 2147483648 does not fit an
    // int32_t. With fSigned false, -1 is written as 4294967295.
    uint32_t u = fNeg ? 0u - (uint32_t)value : (uint32_t)value;
    return SzFromU64Sep(u, fNeg, chSep, szOut);
}

char* SzFromUThousands(uint32_t u, char* szOut) { return SzFromU64Sep(u, false, '\'', szOut); }

char* SzFromUComma(uint64_t u, char* szOut) { return SzFromU64Sep(u, false, ',', szOut); }

// ---- UTF-8 stepping ----

int CbUtf8CharMax(const char* pch, int cbMax)
{
    if (cbMax <= 0)
        return 0;
    int cb = CbAnnounced((uint8_t)pch[0]);
    // A sequence cut off by the limit counts as one byte, as does a broken one: E2 82 with cbMax 2
    // gives 1. The result is at least 1 whenever cbMax is positive, so a loop stepping by it
    // always moves on.
    if (cb > cbMax)
        return 1;
    for (int i = 1; i < cb; ++i)  // stops at the first byte that is not a continuation (a NUL too)
        if (!FCont((uint8_t)pch[i]))
            return 1;
    return cb;
}

int CbUtf8Char(const char* pch) { return CbUtf8CharMax(pch, 4); }

// On the NUL this steps one byte beyond it, so a loop has to test for the end before it steps.
const char* PchNextUtf8(const char* pch) { return pch + CbUtf8Char(pch); }

int IchNextUtf8(const char* pch, int ich, int cch)
{
    if (ich >= cch)
        return cch;
    return ich + CbUtf8CharMax(pch + ich, cch - ich);
}

// Walks back over continuation bytes to a lead byte that announces exactly the length walked:
// then stepping forward from it lands on pch again. Anything else (an ASCII byte, a lead of
// another length, the start of the buffer) leaves the byte before pch standing alone.
const char* PchPrevUtf8(const char* pch, const char* pchMin)
{
    if (pch <= pchMin)
        return pch;
    if (!FCont((uint8_t)pch[-1]))
        return pch - 1;
    for (int k = 2; k <= 4 && pch - pchMin >= k; ++k) {
        uint8_t b = (uint8_t)pch[-k];
        if (FCont(b))
            continue;
        // Behind E2 82 AC, k reaches 3 and matches what E2 announces, so the step is 3 bytes.
        // Behind a cut-off E2 82, k is 2 against an announced 3, and the step is 1.
        return CbAnnounced(b) == k ? pch - k : pch - 1;
    }
    return pch - 1;
}

int IchPrevUtf8(const char* pch, int ich)
{
    if (ich <= 0)
        return 0;
    return (int)(PchPrevUtf8(pch + ich, pch) - pch);
}

const char* PchUtf8CharStart(const char* pch, const char* pchMin)
{
    return PchCharStartLim(pch, pchMin, pch + 4);  // a NUL ends the forward look before the limit
}

int CbCopyUtf8Char(char* pchDst, const char* pchSrc)
{
    int cb = CbUtf8Char(pchSrc);
    // Copies up to 4 bytes and adds no NUL.
    memcpy(pchDst, pchSrc, (size_t)cb);
    return cb;
}

wchar_t WchFromUtf8(const char* pch)
{
    const uint8_t* pb = Pb(pch);
    switch (CbUtf8Char(pch)) {
    case 2:
        // The payload bits are joined: C3 A9 gives (3 << 6) | 0x29 = 0xE9.
        return (wchar_t)(((pb[0] & 0x1F) << 6) | (pb[1] & 0x3F));
    case 3:
        return (wchar_t)(((pb[0] & 0x0F) << 12) | ((pb[1] & 0x3F) << 6) | (pb[2] & 0x3F));
    case 4:
        // A 4-byte character needs two UTF-16 units and cannot be returned in one, so 0 stands for
        // it, just as for the NUL.
        return 0;
    }
    // ASCII passes unchanged. A stray byte from 0x80 up is sign-extended, so 0xC3 becomes 0xFFC3.
    return (wchar_t)(int16_t)(int8_t)pb[0];
}

int CbUtf8FromWch(wchar_t wch, char* pchDst)
{
    unsigned u = (uint16_t)wch;
    if (u < 0x80) {
        pchDst[0] = (char)u;
        return 1;
    }
    if (u < 0x800) {
        pchDst[0] = (char)(0xC0 | (u >> 6));
        pchDst[1] = (char)(0x80 | (u & 0x3F));
        return 2;
    }
    // 0x20AC becomes E2 82 AC. A surrogate half is encoded on its own in 3 bytes too; pairs are
    // not joined here. No NUL is added.
    pchDst[0] = (char)(0xE0 | (u >> 12));
    pchDst[1] = (char)(0x80 | ((u >> 6) & 0x3F));
    pchDst[2] = (char)(0x80 | (u & 0x3F));
    return 3;
}

// ---- Conversions ----
// A buffer too small must give nothing at all: the converter on some systems hands back the
// part that fitted (even half a surrogate pair), so counted forms measure first and
// zero-terminated ones check that the terminator arrived.

namespace {
// A pointer that FIsIdPv accepts carries a number, not an address, so the conversions below never
// read through it. Forms returning a count give that number back, and forms returning a pointer
// give back the pointer itself, which is then no heap block to free.
inline int CountOfId(const void* pv) { return (int)(uintptr_t)pv; }
constexpr unsigned cpUtf16Le = 1200;
constexpr unsigned cpUtf16LeBom = 0x1004B0;
}

int CchWszFromSz(const char* sz, wchar_t* wsz, int cchWsz)
{
    if (FIsIdPv(sz))
        return CountOfId(sz);
    if (!wsz || cchWsz <= 0)
        return 0;
    int cwch = ::MultiByteToWideChar(CP_UTF8, 0, sz, -1, wsz, cchWsz);
    // With length -1 the converter includes the NUL in its count, so a complete result ends in 0.
    // The returned length leaves the NUL out, which makes 0 the answer for an empty text as well
    // as for a failure.
    if (cwch <= 0 || wsz[cwch - 1] != 0) {
        wsz[0] = 0;  // the converter may have filled the buffer partly
        return 0;
    }
    return cwch - 1;
}

int CchWszFromSz255(const char* sz, wchar_t* wsz) { return CchWszFromSz(sz, wsz, cchSzMax + 1); }

int CchWszFromRgch(const char* pch, int cch, wchar_t* wsz, int cchWsz)
{
    if (FIsIdPv(pch))
        return CountOfId(pch);
    if (cch <= 0 || !wsz || cchWsz <= 0)
        return 0;
    // No terminator is written, so a text may fill wsz completely. The first call, with no buffer,
    // only measures.
    if (::MultiByteToWideChar(CP_UTF8, 0, pch, cch, nullptr, 0) > cchWsz)
        return 0;
    return ::MultiByteToWideChar(CP_UTF8, 0, pch, cch, wsz, cchWsz);
}

char* SzFromWsz(const wchar_t* wsz, char* sz, int cchMax)
{
    if (FIsIdPv(wsz))
        return (char*)wsz;
    if (!sz || cchMax < 0)
        return sz;
    // cchMax leaves out the NUL, hence the + 1. It also keeps the size above 0, which would make
    // the converter only measure and write nothing.
    int cb = ::WideCharToMultiByte(CP_UTF8, 0, wsz, -1, sz, cchMax + 1, nullptr, nullptr);
    if (cb <= 0 || sz[cb - 1] != 0)
        sz[0] = 0;
    return sz;
}

int CbUtf8FromRgwch(const wchar_t* pwch, int cwch, char* pch, int cbMax)
{
    if (FIsIdPv(pwch))
        return CountOfId(pwch);
    if (cwch <= 0 || !pch || cbMax <= 0)
        return 0;
    if (::WideCharToMultiByte(CP_UTF8, 0, pwch, cwch, nullptr, 0, nullptr, nullptr) > cbMax)
        return 0;
    return ::WideCharToMultiByte(CP_UTF8, 0, pwch, cwch, pch, cbMax, nullptr, nullptr);
}

int CbWszForSz(const char* sz)
{
    if (FIsIdPv(sz))
        return CountOfId(sz);
    return 2 * ::MultiByteToWideChar(CP_UTF8, 0, sz, -1, nullptr, 0);
}

wchar_t* WszDupFromSz(const char* sz)
{
    if (FIsIdPv(sz))
        return (wchar_t*)sz;
    int cwch = ::MultiByteToWideChar(CP_UTF8, 0, sz, -1, nullptr, 0);
    if (cwch <= 0)
        return nullptr;
    wchar_t* wsz = (wchar_t*)PvAllocNoZero((uint32_t)cwch * 2);
    if (wsz && ::MultiByteToWideChar(CP_UTF8, 0, sz, -1, wsz, cwch) <= 0) {
        FreePv(wsz);
        return nullptr;
    }
    return wsz;
}

int CbWszForMultiSz(const char* msz)
{
    if (FIsIdPv(msz))
        return CountOfId(msz);
    // The 1 is for the list's final NUL; each string's count already includes its own. "a" and
    // "bc" need 1 + 2 + 3 = 6 units, so 12 bytes. An empty string ends the list and cannot be an
    // entry.
    int cwch = 1;
    for (const char* sz = msz; *sz; sz += strlen(sz) + 1) {
        int cwchSz = ::MultiByteToWideChar(CP_UTF8, 0, sz, -1, nullptr, 0);
        if (cwchSz <= 0)
            return 0;
        cwch += cwchSz;
    }
    return 2 * cwch;
}

int MultiSzToWsz(const char* msz, wchar_t* wsz, int cchWsz)
{
    if (FIsIdPv(msz))
        return CountOfId(msz);
    if (!wsz || cchWsz <= 0)
        return 0;
    // When no room is left the converter is not called at all: a size of 0 would make it return a
    // needed length that looks like success.
    int iwch = 0;
    for (const char* sz = msz; *sz; sz += strlen(sz) + 1) {
        // One unit stays free for the final NUL.
        int cwch = cchWsz - iwch - 1 > 0
                       ? ::MultiByteToWideChar(CP_UTF8, 0, sz, -1, wsz + iwch, cchWsz - iwch - 1)
                       : 0;
        if (cwch <= 0 || wsz[iwch + cwch - 1] != 0) {
            wsz[0] = 0;
            return 0;
        }
        iwch += cwch;
    }
    // The count returned includes the final NUL, unlike that of CchWszFromSz, so an empty list
    // gives 1 and 0 is left for failure.
    wsz[iwch++] = 0;
    return iwch;
}

wchar_t* WszDupFromMultiSz(const char* msz)
{
    if (FIsIdPv(msz))
        return (wchar_t*)msz;
    int cb = CbWszForMultiSz(msz);
    if (cb <= 0)
        return nullptr;
    wchar_t* wsz = (wchar_t*)PvAllocNoZero((uint32_t)cb);
    if (wsz && MultiSzToWsz(msz, wsz, cb / 2) <= 0) {
        FreePv(wsz);
        return nullptr;
    }
    return wsz;
}

wchar_t* PwchFromCodePage(unsigned cp, const char* pb, int cb, wchar_t* pwchBuf, int cbBuf, int* pcwch)
{
    int cwchDummy;
    if (!pcwch)
        pcwch = &cwchDummy;
    *pcwch = 0;
    if (FIsIdPv(pb))
        return (wchar_t*)pb;
    // Empty input succeeds with a count of 0 and gives back pwchBuf, which may be null. A null
    // result alone therefore does not prove failure.
    if (cb == 0)
        return pwchBuf;
    if (cb < 0)
        return nullptr;
    if (!pwchBuf || cbBuf < 0)
        cbBuf = 0;
    // With two UTF-16 units of room per input byte the text is converted without measuring first:
    // a 256-byte buffer takes up to 64 bytes this way.
    if (cbBuf / 4 >= cb) {
        int cwch = ::MultiByteToWideChar(cp, 0, pb, cb, pwchBuf, cbBuf / 2);
        if (cwch <= 0)
            return nullptr;
        *pcwch = cwch;
        return pwchBuf;
    }
    int cwchNeed = ::MultiByteToWideChar(cp, 0, pb, cb, nullptr, 0);
    if (cwchNeed <= 0)
        return nullptr;
    wchar_t* pwch = pwchBuf;
    // Longer input may still fit once measured: 100 ASCII bytes need 100 units, and 256 bytes hold
    // 128. Otherwise the result is a heap block, which the caller must free when it differs from
    // pwchBuf. No terminator is added.
    if (cbBuf / 2 < cwchNeed) {
        pwch = (wchar_t*)PvAllocNoZero((uint32_t)cwchNeed * 2);
        if (!pwch)
            return nullptr;
    }
    int cwch = ::MultiByteToWideChar(cp, 0, pb, cb, pwch, cwchNeed);
    if (cwch <= 0) {
        if (pwch != pwchBuf)
            FreePv(pwch);
        return nullptr;
    }
    *pcwch = cwch;
    return pwch;
}

char* PchFromUtf8ToCodePage(unsigned cp, const char* pch, int cch, char* pbBuf, int cbBuf, int* pcb)
{
    int cbDummy;
    if (!pcb)
        pcb = &cbDummy;
    *pcb = 0;
    if (FIsIdPv(pch))
        return (char*)pch;
    if (cch == 0)
        return pbBuf;
    if (cch < 0)
        return nullptr;
    int cwch = 0;
    if (cp == cpUtf16Le || cp == cpUtf16LeBom) {
        // UTF-16 output needs one conversion only, straight into the caller's buffer if it fits.
        // The count is then turned from units into bytes.
        char* pbOut = (char*)PwchFromCodePage(CP_UTF8, pch, cch, (wchar_t*)pbBuf, cbBuf, &cwch);
        if (pbOut)
            *pcb = cwch * 2;
        return pbOut;
    }
    wchar_t rgwchLocal[128];
    // Other code pages are reached by way of UTF-16. The local buffer spares short texts a heap
    // block; when pwch points elsewhere, it is freed at the end on success and failure alike.
    wchar_t* pwch = PwchFromCodePage(CP_UTF8, pch, cch, rgwchLocal, (int)sizeof rgwchLocal, &cwch);
    if (!pwch)
        return nullptr;
    char* pbOut = nullptr;
    int cbNeed = ::WideCharToMultiByte(cp, 0, pwch, cwch, nullptr, 0, nullptr, nullptr);
    if (cbNeed > 0) {
        // As with PwchFromCodePage, a result that differs from pbBuf is a heap block owned by the
        // caller.
        pbOut = (pbBuf && cbBuf >= cbNeed) ? pbBuf : (char*)PvAllocNoZero((uint32_t)cbNeed);
        if (pbOut) {
            int cbOut = ::WideCharToMultiByte(cp, 0, pwch, cwch, pbOut, cbNeed, nullptr, nullptr);
            if (cbOut > 0) {
                *pcb = cbOut;
            } else {
                if (pbOut != pbBuf)
                    FreePv(pbOut);
                pbOut = nullptr;
            }
        }
    }
    if (pwch != rgwchLocal)
        FreePv(pwch);
    return pbOut;
}

// ---- Line ends, word boundaries, hexadecimal digits ----
int CchLineEndAt(const char* pch)
{
    // pch[1] is read only after a '\r', so a terminated text is not read past its NUL. "\r\n"
    // counts as one line end of 2 bytes.
    if (pch[0] == '\r')
        return pch[1] == '\n' ? 2 : 1;
    return pch[0] == '\n' ? 1 : 0;
}

// ASCII only: the C library's classes depend on the locale and would take UTF-8 lead bytes.
bool FWordBoundaryCh(unsigned char ch)
{
    if (ch == ' ' || (ch >= '\t' && ch <= '\r'))
        return true;
    // Must come before the ranges below, since '$' lies between '!' and '/' and '_' between '['
    // and '`'. Bytes from 0x80 up belong to UTF-8 characters and count as parts of words.
    if (ch == '_' || ch == '$' || ch >= 0x80)
        return false;
    return (ch >= '!' && ch <= '/') || (ch >= ':' && ch <= '@') || (ch >= '[' && ch <= '`') ||
           (ch >= '{' && ch <= '~');
}

bool FWholeWordAt(const char* sz, int ich, int ichEnd)
{
    if (ich > 0 && !FWordBoundaryCh((unsigned char)sz[ich - 1]))
        return false;
    unsigned char chEnd = (unsigned char)sz[ichEnd];
    // ichEnd is the index just behind the word. The NUL is tested separately because
    // FWordBoundaryCh does not accept it. For "foo" at 0 to 3, "foo bar" passes and "foo_bar" does
    // not.
    return chEnd == 0 || FWordBoundaryCh(chEnd);
}

int IHexDigit(char ch)
{
    if (ch >= '0' && ch <= '9')
        return ch - '0';
    if (ch >= 'a' && ch <= 'f')
        return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F')
        return ch - 'A' + 10;
    return -1;
}

bool FEqualSzNoCase(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        char ca = *a, cb = *b;
        if (ca >= 'A' && ca <= 'Z')
            ca += 32;
        if (cb >= 'A' && cb <= 'Z')
            cb += 32;
        // A shorter string fails here, its NUL against the other's character, so neither is read
        // past its end.
        if (ca != cb)
            return false;
        if (!ca)
            return true;
    }
}
