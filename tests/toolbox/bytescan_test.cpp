// Sixteen-byte searches against a byte-at-a-time model, at every start and end around the block
// edges, with the sought bytes placed at random.
#include "toolbox/bytescan.h"
#include <gtest/gtest.h>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Runs the fast byte and literal searches beside slow, obvious models and demands the same answer
// for random data. PbModel steps to the first hit and returns pbEnd when there is none, which is
// also what the byte searches must return. IchModel and IchModelBack do the same for literals,
// with -1 for no match. The seeds are fixed, so a failure repeats on the next run.
template <class F>
const uint8_t* PbModel(const uint8_t* pb, const uint8_t* pbEnd, F fHit)
{
    while (pb < pbEnd && !fHit(*pb))
        pb++;
    return pb;
}

// fUpper folds only a to z, and only in the text, so lit must already be in upper case or its
// small letters never match.
int IchModel(const std::string& text, int ich, const std::string& lit, bool fUpper)
{
    for (int i = ich; i + (int)lit.size() <= (int)text.size(); i++) {
        bool f = true;
        for (size_t k = 0; k < lit.size() && f; k++) {
            unsigned char ch = (unsigned char)text[i + k];
            if (fUpper && ch >= 'a' && ch <= 'z')
                ch = (unsigned char)(ch - 32);
            f = ch == (unsigned char)lit[k];
        }
        if (f)
            return i;
    }
    return -1;
}

// The last start at or before ich, the same comparison.
int IchModelBack(const std::string& text, int ich, const std::string& lit, bool fUpper)
{
    int iLast = -1;
    // Restarting at i + 1 counts overlapping matches: "aa" in "aaaa" with ich 2 hits 0, 1 and 2,
    // and returns 2.
    for (int i = IchModel(text, 0, lit, fUpper); i >= 0 && i <= ich; i = IchModel(text, i + 1, lit, fUpper))
        iLast = i;
    return iLast;
}

}  // namespace

TEST(ByteScan, FindsAsTheModelAtEveryRange)
{
    std::mt19937 rng(11);
    // Holds the bytes sought below and the neighbours of the plain range's limits, such as 0x1f
    // beside 0x20.
    const uint8_t rgbRare[] = {'\n', '\r', '\t', 0, 0x7f, 0x80, 0xff, 0x1f, 0x20, 'x'};
    for (int iter = 0; iter < 40; iter++) {
        // 70 is four blocks of sixteen and six bytes over, so ranges also end in a partial block.
        std::vector<uint8_t> buf(70);
        for (uint8_t& b : buf)
            b = (uint8_t)('a' + rng() % 20);
        // The filler stops at 't', so even 'x' comes only from here; draws may land on the same
        // place, leaving one to three rare bytes.
        for (int k = 0; k < 3; k++)
            buf[rng() % buf.size()] = rgbRare[rng() % sizeof rgbRare];
        const uint8_t* pb = buf.data();
        for (size_t ib = 0; ib < buf.size(); ib++)
            for (size_t ibEnd = ib; ibEnd <= buf.size(); ibEnd++) {
                // The range may be empty, and a hit at or after pEnd must not be reported even if
                // it shares a block with bytes inside.
                const uint8_t *p = pb + ib, *pEnd = pb + ibEnd;
                ASSERT_EQ(PbFindByte(p, pEnd, '\n'), PbModel(p, pEnd, [](uint8_t b) { return b == '\n'; }));
                ASSERT_EQ(PbFindEitherByte(p, pEnd, '\r', 0x80),
                          PbModel(p, pEnd, [](uint8_t b) { return b == '\r' || b == 0x80; }));
                ASSERT_EQ(PbFindAnyOf3(p, pEnd, 0, 'x', 0xff),
                          PbModel(p, pEnd, [](uint8_t b) { return b == 0 || b == 'x' || b == 0xff; }));
                ASSERT_EQ(PbFindNonPlain(p, pEnd),
                          PbModel(p, pEnd, [](uint8_t b) { return (b < 0x20 && b != '\t') || b >= 0x80; }));
            }
    }
}

TEST(ByteScan, LiteralsAsTheModel)
{
    std::mt19937 rng(12);
    for (int iter = 0; iter < 300; iter++) {
        std::string text;
        int cch = (int)(rng() % 80);
        // Six characters make repeats and near matches common; 0xe1 checks that a byte above 0x7f
        // is compared unfolded.
        for (int i = 0; i < cch; i++)
            text += "abAB_\xe1"[rng() % 6];
        std::string lit;
        int cchLit = 1 + (int)(rng() % 4);
        for (int i = 0; i < cchLit; i++)
            lit += "abAB_\xe1"[rng() % 6];
        for (bool fUpper : {false, true}) {
            std::string litUse = lit;
            if (fUpper)
                for (char& ch : litUse)
                    if (ch >= 'a' && ch <= 'z')
                        ch = (char)(ch - 32);
            // ich runs up to cch itself: forward nothing can match there, while backward the last
            // match in the text still counts.
            for (int ich = 0; ich <= cch; ich++) {
                ASSERT_EQ(IchFindBytes(text.data(), cch, ich, litUse.data(), cchLit, fUpper),
                          IchModel(text, ich, litUse, fUpper))
                    << text << " / " << litUse << " from " << ich;
                ASSERT_EQ(IchFindBytesBack(text.data(), cch, ich, litUse.data(), cchLit, fUpper),
                          IchModelBack(text, ich, litUse, fUpper))
                    << text << " / " << litUse << " back from " << ich;
            }
        }
    }
}
