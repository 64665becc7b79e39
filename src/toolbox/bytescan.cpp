// bytescan.cpp: SSE2 byte searches. Unaligned loads never read past pbEnd: the last partial
// block goes a byte at a time.
#include "toolbox/bytescan.h"
#include <emmintrin.h>

namespace {

inline unsigned UMask(__m128i v) { return (unsigned)_mm_movemask_epi8(v); }
inline __m128i VLoad(const uint8_t* pb) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(pb)); }
inline unsigned char ChUpperAscii(unsigned char ch) { return ch >= 'a' && ch <= 'z' ? (unsigned char)(ch - 32) : ch; }

// Runs fMask over 16-byte blocks, then fByte over the rest; the first hit or pbEnd.
template <class FMask, class FByte>
const uint8_t* PbScan(const uint8_t* pb, const uint8_t* pbEnd, FMask mask, FByte fHit)
{
    while (pbEnd - pb >= 16) {
        unsigned m = mask(VLoad(pb));
        if (m)
            return pb + __builtin_ctz(m);
        pb += 16;
    }
    while (pb < pbEnd && !fHit(*pb))
        pb++;
    return pb;
}

}  // namespace

const uint8_t* PbFindByte(const uint8_t* pb, const uint8_t* pbEnd, uint8_t ch)
{
    const __m128i v = _mm_set1_epi8((char)ch);
    return PbScan(pb, pbEnd, [&](__m128i x) { return UMask(_mm_cmpeq_epi8(x, v)); },
                  [&](uint8_t b) { return b == ch; });
}

const uint8_t* PbFindEitherByte(const uint8_t* pb, const uint8_t* pbEnd, uint8_t ch1, uint8_t ch2)
{
    const __m128i v1 = _mm_set1_epi8((char)ch1), v2 = _mm_set1_epi8((char)ch2);
    return PbScan(pb, pbEnd, [&](__m128i x) { return UMask(_mm_or_si128(_mm_cmpeq_epi8(x, v1), _mm_cmpeq_epi8(x, v2))); },
                  [&](uint8_t b) { return b == ch1 || b == ch2; });
}

const uint8_t* PbFindAnyOf3(const uint8_t* pb, const uint8_t* pbEnd, uint8_t ch1, uint8_t ch2, uint8_t ch3)
{
    const __m128i v1 = _mm_set1_epi8((char)ch1), v2 = _mm_set1_epi8((char)ch2), v3 = _mm_set1_epi8((char)ch3);
    return PbScan(pb, pbEnd,
                  [&](__m128i x) {
                      return UMask(_mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, v1), _mm_cmpeq_epi8(x, v2)),
                                                _mm_cmpeq_epi8(x, v3)));
                  },
                  [&](uint8_t b) { return b == ch1 || b == ch2 || b == ch3; });
}

const uint8_t* PbFindNonPlain(const uint8_t* pb, const uint8_t* pbEnd)
{
    // As signed bytes, 0x80..0xFF are negative: one signed compare finds them and the controls.
    const __m128i vSpace = _mm_set1_epi8(0x20), vTab = _mm_set1_epi8('\t');
    return PbScan(pb, pbEnd,
                  [&](__m128i x) { return UMask(_mm_andnot_si128(_mm_cmpeq_epi8(x, vTab), _mm_cmplt_epi8(x, vSpace))); },
                  [&](uint8_t b) { return (b < 0x20 && b != '\t') || b >= 0x80; });
}

// Blocks of 16 start positions are filtered on the literal's first and last byte at once, so
// a frequent first byte costs little; the few candidates are then compared whole.
namespace {

// The literal's first and last bytes in both cases, and the whole comparison of a candidate.
struct LitScan {
    const uint8_t* pb;
    const uint8_t* pbLit;
    int cchLit;
    bool fUpper;
    __m128i vF1, vF2, vL1, vL2;

    LitScan(const char* pch, const char* sz, int cchLitIn, bool fUpperIn)
        : pb(reinterpret_cast<const uint8_t*>(pch)), pbLit(reinterpret_cast<const uint8_t*>(sz)), cchLit(cchLitIn),
          fUpper(fUpperIn)
    {
        auto lower = [&](uint8_t ch) { return fUpper && ch >= 'A' && ch <= 'Z' ? (uint8_t)(ch + 32) : ch; };
        const uint8_t chFirst = pbLit[0], chLast = pbLit[cchLit - 1];
        vF1 = _mm_set1_epi8((char)chFirst);
        vF2 = _mm_set1_epi8((char)lower(chFirst));
        vL1 = _mm_set1_epi8((char)chLast);
        vL2 = _mm_set1_epi8((char)lower(chLast));
    }
    bool FMatchAt(int i) const
    {
        for (int k = 0; k < cchLit; k++) {
            uint8_t b = fUpper ? ChUpperAscii(pb[i + k]) : pb[i + k];
            if (b != pbLit[k])
                return false;
        }
        return true;
    }
    // The starts in [ich, ich + 16) whose first and last bytes fit, one bit each.
    unsigned Candidates(int ich) const
    {
        __m128i x = VLoad(pb + ich), y = VLoad(pb + ich + cchLit - 1);
        return UMask(_mm_and_si128(_mm_or_si128(_mm_cmpeq_epi8(x, vF1), _mm_cmpeq_epi8(x, vF2)),
                                   _mm_or_si128(_mm_cmpeq_epi8(y, vL1), _mm_cmpeq_epi8(y, vL2))));
    }
};

}  // namespace

int IchFindBytes(const char* pch, int cch, int ich, const char* sz, int cchLit, bool fUpper)
{
    if (cchLit <= 0 || ich < 0 || ich > cch - cchLit)
        return -1;
    const LitScan scan(pch, sz, cchLit, fUpper);
    const int ichLast = cch - cchLit;   // the last possible start
    while (ich + 15 <= ichLast) {
        for (unsigned m = scan.Candidates(ich); m; m &= m - 1) {
            int i = ich + __builtin_ctz(m);
            if (scan.FMatchAt(i))
                return i;
        }
        ich += 16;
    }
    for (; ich <= ichLast; ich++)
        if (scan.FMatchAt(ich))
            return ich;
    return -1;
}

int IchFindBytesBack(const char* pch, int cch, int ich, const char* sz, int cchLit, bool fUpper)
{
    if (cchLit <= 0 || ich < 0 || cch < cchLit)
        return -1;
    if (ich > cch - cchLit)
        ich = cch - cchLit;
    const LitScan scan(pch, sz, cchLit, fUpper);
    // Blocks of 16 starts ending at ich, highest start first.
    while (ich >= 15) {
        for (unsigned m = scan.Candidates(ich - 15); m; m &= ~(1u << (31 - __builtin_clz(m)))) {
            int i = ich - 15 + (31 - __builtin_clz(m));
            if (scan.FMatchAt(i))
                return i;
        }
        ich -= 16;
    }
    for (; ich >= 0; ich--)
        if (scan.FMatchAt(ich))
            return ich;
    return -1;
}
