// wordfilt.cpp: the word filter's bits.
#include "search/wordfilt.h"
#include "toolbox/stl.h"
#include "toolbox/strings.h"
#include <cstring>

// Folds a word to a 32-bit hash, sets one bit for it in each half of the filter, and later tests a
// hash against both. Setting and testing must reduce the hash alike, or stored words would be
// missed. The all-ones hash passes the test, so a word landing on it moves one down.
uint32_t WordFilterHash(const char* pch, int cch)
{
    uint32_t h = HashRgchNoCase(pch, cch);
    return h == 0xFFFFFFFFu ? 0xFFFFFFFEu : h;
}

namespace {

void SetHashBits(uint8_t* rgb, uint32_t h)
{
    // Hash 0x00012345: the low half 9029 leaves 933, bit 5 of byte 116; the high half 1 is bit 1
    // of the second array's byte 0.
    uint32_t i1 = (h & 0xFFFF) % cBitsWordFilterHalf;
    uint32_t i2 = (h >> 16) % cBitsWordFilterHalf;
    rgb[i1 >> 3] |= static_cast<uint8_t>(1u << (i1 & 7));
    rgb[cbWordFilterHalf + (i2 >> 3)] |= static_cast<uint8_t>(1u << (i2 & 7));
}

}  // namespace

void AddWordToFilter(uint8_t* rgbFilter, const char* sz)
{
    SetHashBits(rgbFilter, WordFilterHash(sz, static_cast<int>(strlen(sz))));
}

void AddWordsToFilter(uint8_t* rgbFilter, const Stl* stl)
{
    if (!stl)
        return;
    for (int i = 0; i < stl->count; ++i) {
        const Stle* pstle = PstleAt(stl, i);
        SetHashBits(rgbFilter, WordFilterHash(reinterpret_cast<const char*>(pstle->st + 1), pstle->st[0]));
    }
}

bool FWordFilterHas(const uint8_t* rgbFilter, uint32_t hash)
{
    if (hash == 0xFFFFFFFFu)
        return true;
    uint32_t i1 = (hash & 0xFFFF) % cBitsWordFilterHalf;
    uint32_t i2 = (hash >> 16) % cBitsWordFilterHalf;
    return (rgbFilter[i1 >> 3] & (1u << (i1 & 7))) && (rgbFilter[cbWordFilterHalf + (i2 >> 3)] & (1u << (i2 & 7)));
}
