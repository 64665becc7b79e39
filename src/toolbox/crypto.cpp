// crypto.cpp: base64, protected strings and envelopes.
#include "toolbox/crypto.h"
#include "toolbox/winuni.h"
#include <windows.h>
#include <wincrypt.h>
#include <array>
#include <cstdlib>
#include <cstring>

namespace {

// Turns bytes into base64 text and back, and carries strings on it in two ways: protected by the
// system with a shared entropy text, or in an envelope with a header, check bytes and a scrambled
// payload. Sealing a string hashes, scrambles and then encodes it; opening undoes these steps in
// reverse and gives null when a test fails. The key table pointer and the entropy text are shared
// by all calls, and both sides need the same values, so they are set before first use.
const char rgchBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int ValBase64(char ch)
{
    if (ch >= 'A' && ch <= 'Z')
        return ch - 'A';
    if (ch >= 'a' && ch <= 'z')
        return ch - 'a' + 26;
    if (ch >= '0' && ch <= '9')
        return ch - '0' + 52;
    if (ch == '+')
        return 62;
    if (ch == '/')
        return 63;
    return -1;
}

// A zero state would stay zero for ever, so both table builders start from a non-zero seed. The
// shifts and their order fix the content of each table.
constexpr uint32_t NextXorshift(uint32_t x)
{
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}

// The program's own tables: fixed for ever, since envelopes sealed with them must keep opening.
constexpr std::array<uint8_t, 256> MakePermutation()
{
    std::array<uint8_t, 256> t{};
    for (int i = 0; i < 256; i++)
        t[i] = (uint8_t)i;
    uint32_t x = 0x9E3779B9u;
    // Walks down swapping each entry with one at or below it, j lying from 0 to i, so every byte
    // value stays in the table exactly once.
    for (int i = 255; i > 0; i--) {
        x = NextXorshift(x);
        int j = (int)(x % (uint32_t)(i + 1));
        uint8_t b = t[i];
        t[i] = t[j];
        t[j] = b;
    }
    return t;
}

constexpr std::array<uint8_t, cbEnvelopeKeys> MakeKeys()
{
    std::array<uint8_t, cbEnvelopeKeys> t{};
    uint32_t x = 0x2545F491u;
    for (int i = 0; i < cbEnvelopeKeys; i++) {
        x = NextXorshift(x);
        t[i] = (uint8_t)(x >> 24);
    }
    return t;
}

constexpr std::array<uint8_t, 256> rgbPermOwn = MakePermutation();
constexpr std::array<uint8_t, cbEnvelopeKeys> rgbKeysOwn = MakeKeys();

// Points at the caller's table without copying it, so that table must outlive its use here. An
// envelope needs the keys it was sealed with.
const uint8_t* pbKeys = rgbKeysOwn.data();
char szEntropy[cchProtectEntropy + 1] = "tarw4quinbe8";

inline void PutW(uint8_t* pb, uint32_t w)
{
    pb[0] = (uint8_t)w;
    pb[1] = (uint8_t)(w >> 8);
    pb[2] = (uint8_t)(w >> 16);
    pb[3] = (uint8_t)(w >> 24);
}

inline uint32_t GetW(const uint8_t* pb) { return pb[0] | (uint32_t)pb[1] << 8 | (uint32_t)pb[2] << 16 | (uint32_t)pb[3] << 24; }

DATA_BLOB EntropyBlob()
{
    // The terminating zero counts as entropy, 13 bytes in all; leaving it out on one side would
    // make unprotecting fail.
    return DATA_BLOB{cchProtectEntropy + 1, (BYTE*)szEntropy};
}

} // namespace

// ---- Base64 ----

int CchBase64Encode(char* pchOut, const void* pv, int cb)
{
    if (cb < 0)
        cb = 0;
    int cchOut = (cb + 2) / 3 * 4;
    if (!pchOut)
        return cchOut;
    const uint8_t* pb = (const uint8_t*)pv;
    char* pch = pchOut;
    // Takes three bytes as a 24-bit group and cuts it into four 6-bit indexes. The single byte
    // 0x4D gives the indexes 19 and 16 and then two pad characters: "TQ==".
    for (int i = 0; i < cb; i += 3) {
        uint32_t w = (uint32_t)pb[i] << 16;
        if (i + 1 < cb)
            w |= (uint32_t)pb[i + 1] << 8;
        if (i + 2 < cb)
            w |= pb[i + 2];
        *pch++ = rgchBase64[w >> 18];
        *pch++ = rgchBase64[(w >> 12) & 63];
        *pch++ = i + 1 < cb ? rgchBase64[(w >> 6) & 63] : '=';
        *pch++ = i + 2 < cb ? rgchBase64[w & 63] : '=';
    }
    return cchOut;
}

int CchBase64Decode(const char* pch, int cch, void* pvOut, int cbOut, int* pcbOut)
{
    uint8_t* pb = (uint8_t*)pvOut;
    int ich = 0, cbGot = 0, cBits = 0;
    uint32_t acc = 0;
    for (; ich < cch; ich++) {
        int v = ValBase64(pch[ich]);
        if (v < 0)
            break;
        if (cBits + 6 >= 8 && cbGot >= cbOut)
            break;   // this character would complete a byte there is no room for
        // cBits counts the bits in acc not yet written: 6, 4, 2 and 0 after successive characters,
        // so four characters yield three bytes. Bits pushed out of the top of acc have been
        // written already.
        acc = acc << 6 | (uint32_t)v;
        cBits += 6;
        if (cBits >= 8) {
            cBits -= 8;
            pb[cbGot++] = (uint8_t)(acc >> cBits);
        }
    }
    if (ich == cch || ValBase64(pch[ich]) < 0)
        while (ich < cch && pch[ich] == '=')
            ich++;
    *pcbOut = cbGot;
    return ich;
}

// ---- Check bytes ----

void HashBytes(const void* pv, int cb, uint32_t seed, int n, uint8_t* pbOut, const uint8_t* rgbPerm)
{
    const uint8_t* t = rgbPerm ? rgbPerm : rgbPermOwn.data();
    const uint8_t* pb = (const uint8_t*)pv;
    uint8_t bFirst = cb > 0 ? pb[0] : 0;
    for (int k = 0; k < n; k++) {
        // Only this start depends on k. With a permutation as the table, starts that differ stay
        // different through the chain, so up to 256 output bytes of one call are all distinct.
        // Empty input hashes just k plus the seed.
        uint8_t h = t[(uint32_t)(k + bFirst + seed) % 256];
        for (int i = 1; i < cb; i++)
            h = t[pb[i] ^ h];
        pbOut[k] = h;
    }
}

// ---- Protected strings ----

int FSetProtectEntropy(const char* sz)
{
    // The text is tested in full before the copy, so a refused one leaves the old entropy in
    // force. Strings protected under an earlier text no longer unprotect after a change.
    if (!sz || strlen(sz) != (size_t)cchProtectEntropy)
        return 0;
    for (const char* pch = sz; *pch; pch++)
        if (!((*pch >= 'a' && *pch <= 'z') || (*pch >= '0' && *pch <= '9')))
            return 0;
    memcpy(szEntropy, sz, cchProtectEntropy + 1);
    return 1;
}

int FProtectString(const char* sz, char* szOut, int cbOut, const char* szDescription)
{
    if (cbOut > 0)
        szOut[0] = 0;
    DATA_BLOB in = {(DWORD)strlen(sz) + 1, (BYTE*)sz};
    DATA_BLOB entropy = EntropyBlob();
    DATA_BLOB out = {};
    WszArg wDesc(szDescription);
    if (!::CryptProtectData(&in, szDescription ? wDesc.Wsz() : nullptr, &entropy, nullptr, nullptr, 0, &out))
        return 0;
    // The size bound keeps the cast and the encoded length within an int, and the strict
    // comparison leaves a byte for the zero.
    bool fFits = out.cbData <= 0x7FFFFFFF / 2 && CchBase64Encode(nullptr, out.pbData, (int)out.cbData) < cbOut;
    if (fFits)
        szOut[CchBase64Encode(szOut, out.pbData, (int)out.cbData)] = 0;
    ::LocalFree(out.pbData);
    return fFits;
}

int FUnprotectString(const char* szBase64, char* szOut, int cbOut)
{
    if (cbOut > 0)
        szOut[0] = 0;
    int cch = (int)strlen(szBase64);
    // An upper bound for any length: 7 characters give room for 6 bytes and decode to at most 5.
    int cbBlob = cch / 4 * 3 + 3;
    BYTE* pbBlob = (BYTE*)PvAlloc((uint32_t)cbBlob);
    if (!pbBlob)
        return 0;
    int cb = 0;
    CchBase64Decode(szBase64, cch, pbBlob, cbBlob, &cb);
    DATA_BLOB in = {(DWORD)cb, pbBlob};
    DATA_BLOB entropy = EntropyBlob();
    DATA_BLOB out = {};
    BOOL fOK = ::CryptUnprotectData(&in, nullptr, &entropy, nullptr, nullptr, 0, &out);
    FreePv(pbBlob);
    if (!fOK)
        return 0;
    // The text ends at its zero; one that does not fit is refused whole.
    size_t cchText = strnlen((const char*)out.pbData, out.cbData);
    bool fFits = cchText < (size_t)cbOut;
    if (fFits) {
        memcpy(szOut, out.pbData, cchText);
        szOut[cchText] = 0;
    }
    ::SecureZeroMemory(out.pbData, out.cbData);
    ::LocalFree(out.pbData);
    return fFits;
}

// ---- Envelopes ----

void SetEnvelopeKeyTable(const uint8_t* rgbKeys) { pbKeys = rgbKeys ? rgbKeys : rgbKeysOwn.data(); }

void ScrambleBytes(void* pv, int cb, uint32_t seed)
{
    uint8_t* pb = (uint8_t*)pv;
    // Seed 4255 uses the last key byte first and then wraps to key 0. A second run with the same
    // seed and table restores the bytes.
    uint32_t ik = seed % cbEnvelopeKeys;
    for (int i = 0; i < cb; i++) {
        pb[i] ^= pbKeys[ik];
        if (++ik == (uint32_t)cbEnvelopeKeys)
            ik = 0;
    }
}

void* PvSealEnvelope(const void* pv, uint32_t cb, uint32_t magic, uint32_t seed, uint32_t* pcbTotal)
{
    if (cb > 0x7FFFFFFF - cbEnvelopeHeader)
        return nullptr;
    uint8_t* pb = (uint8_t*)PvAlloc(cbEnvelopeHeader + cb);
    if (!pb)
        return nullptr;
    PutW(pb, magic);
    PutW(pb + 4, 2);
    for (int i = 0; i < 7; i++)
        PutW(pb + 16 + 4 * i, (uint32_t)rand());
    PutW(pb + 44, seed);
    PutW(pb + 48, cb);
    if (cb)
        memcpy(pb + cbEnvelopeHeader, pv, cb);
    // Hashes while the payload is still plain; after scrambling, the check bytes would not match
    // what opening computes.
    HashBytes(pb + cbEnvelopeHeader, (int)cb, seed, 4, pb + 12, nullptr);
    ScrambleBytes(pb + cbEnvelopeHeader, (int)cb, seed);
    if (pcbTotal)
        *pcbTotal = cbEnvelopeHeader + cb;
    return pb;
}

void* PvOpenEnvelope(const void* pv, uint32_t cbEnvelope, uint32_t magic, uint32_t* pcb)
{
    if (pcb)
        *pcb = 0;
    const uint8_t* pb = (const uint8_t*)pv;
    if (cbEnvelope < cbEnvelopeHeader || GetW(pb) != magic)
        return nullptr;
    uint32_t ver = GetW(pb + 4), seed = GetW(pb + 44), cb = GetW(pb + 48);
    // Compares by subtraction, which the length test above keeps from wrapping; cb plus the header
    // size could wrap for a damaged length. Extra bytes after the payload are accepted.
    if ((ver != 1 && ver != 2) || cb > cbEnvelope - cbEnvelopeHeader)
        return nullptr;
    uint8_t* pbOut = (uint8_t*)PvAlloc(cb + 1);
    if (!pbOut)
        return nullptr;
    memcpy(pbOut, pb + cbEnvelopeHeader, cb);
    ScrambleBytes(pbOut, (int)cb, seed);
    if (ver == 2) {
        uint8_t rgbCheck[4];
        HashBytes(pbOut, (int)cb, seed, 4, rgbCheck, nullptr);
        if (memcmp(rgbCheck, pb + 12, 4) != 0) {
            FreePv(pbOut);
            return nullptr;
        }
    }
    pbOut[cb] = 0;
    if (pcb)
        *pcb = cb;
    return pbOut;
}

HeapBlock* HSealString(const char* sz, uint32_t magic, uint32_t seed)
{
    uint32_t cbEnv = 0;
    size_t cch = strlen(sz);
    if (cch > 0x5FFFFFFF)
        return nullptr;
    void* pvEnv = PvSealEnvelope(sz, (uint32_t)cch + 1, magic, seed, &cbEnv);
    if (!pvEnv)
        return nullptr;
    int cchText = CchBase64Encode(nullptr, pvEnv, (int)cbEnv);
    HeapBlock* h = HAlloc((uint32_t)cchText + 1);
    if (h)
        ((char*)h->pv)[CchBase64Encode((char*)h->pv, pvEnv, (int)cbEnv)] = 0;
    FreePv(pvEnv);
    return h;
}

void* PvOpenString(const char* szBase64, uint32_t magic)
{
    size_t cch = strlen(szBase64);
    if (cch > 0x7FFFFFF0)
        return nullptr;
    int cbBuf = (int)(cch / 4 * 3 + 3);
    void* pvEnv = PvAlloc((uint32_t)cbBuf);
    if (!pvEnv)
        return nullptr;
    int cb = 0;
    // A foreign character ends the decoding without an error, so a text cut short shows up as too
    // few bytes, which the length tests in PvOpenEnvelope refuse.
    CchBase64Decode(szBase64, (int)cch, pvEnv, cbBuf, &cb);
    uint32_t cbPayload;
    void* pv = PvOpenEnvelope(pvEnv, (uint32_t)cb, magic, &cbPayload);
    FreePv(pvEnv);
    return pv;
}
