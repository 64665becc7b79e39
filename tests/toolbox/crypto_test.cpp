// Base64 against the standard vectors and its lenient stops, envelopes (round trips, changed
// bytes, versions, truncation, the key-table setting) and protected strings.
#include <gtest/gtest.h>
#include "testutil.h"
#include "toolbox/crypto.h"
#include "toolbox/heap.h"
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

std::string Encode(const std::string& s)
{
    std::string out(CchBase64Encode(nullptr, s.data(), (int)s.size()), '?');
    EXPECT_EQ(CchBase64Encode(out.data(), s.data(), (int)s.size()), (int)out.size());
    return out;
}

std::string Decode(const std::string& text, int cbCap, int* pcch)
{
    std::string out(cbCap + 8, '#');
    int cb = -1;
    *pcch = CchBase64Decode(text.data(), (int)text.size(), out.data(), cbCap, &cb);
    EXPECT_EQ(out.substr(cb), std::string(cbCap + 8 - cb, '#'));   // nothing past what it reports
    return out.substr(0, cb);
}

TEST(Base64, StandardVectorsAndStops)
{
    const char* const vectors[][2] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"},
                                      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
    for (auto& v : vectors) {
        EXPECT_EQ(Encode(v[0]), v[1]);
        int cch;
        EXPECT_EQ(Decode(v[1], 64, &cch), v[0]);
        EXPECT_EQ(cch, (int)strlen(v[1]));
    }
    std::string all;
    for (int i = 0; i < 256; i++)
        all += (char)i;
    int cch;
    EXPECT_EQ(Decode(Encode(all), 256, &cch), all);

    struct Case {
        std::string text;
        int cbCap;
        std::string bytes;
        int cchConsumed;
    } cases[] = {
        {"Zm9v YmFy", 64, "foo", 4},      // a blank ends it
        {"Zg==Zm8=", 64, "f", 4},         // padding is skipped, then it stops
        {"Zm9vYmFy", 4, "foob", 6},       // no room for more: stops before the next byte's last character
        {"Zm9vYmFy", 0, "", 1},
        {std::string("Zm\0vYmFy", 8), 64, "f", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Decode(c.text, c.cbCap, &cch), c.bytes);
        EXPECT_EQ(cch, c.cchConsumed);
    }
    // The input length is honoured: nothing past it is read.
    std::string text = "Zm9vYmFy";
    std::string out(8, '#');
    int cb;
    EXPECT_EQ(CchBase64Decode(text.data(), 3, out.data(), 8, &cb), 3);
    EXPECT_EQ(out.substr(0, cb), "fo");
}

class EnvelopeTest : public HeapStateTest {
protected:
    void TearDown() override
    {
        SetEnvelopeKeyTable(nullptr);
        HeapStateTest::TearDown();
    }
    std::string Open(const std::string& env, uint32_t magic)
    {
        uint32_t cb = 0;
        char* pv = (char*)PvOpenEnvelope(env.data(), (uint32_t)env.size(), magic, &cb);
        if (!pv)
            return "<null>";
        EXPECT_EQ(pv[cb], 0);
        std::string s(pv, cb);
        FreePv(pv);
        return s;
    }
    std::string Seal(const std::string& s, uint32_t magic, uint32_t seed)
    {
        uint32_t cb = 0;
        void* pv = PvSealEnvelope(s.data(), (uint32_t)s.size(), magic, seed, &cb);
        EXPECT_NE(pv, nullptr);
        std::string env((const char*)pv, cb);
        FreePv(pv);
        return env;
    }
};

TEST_F(EnvelopeTest, RoundTripsAndRefusals)
{
    std::mt19937 rng(7);
    for (size_t cb : {0, 1, 100, 4256, 9000}) {
        std::string payload(cb, '\0');
        for (char& c : payload)
            c = (char)rng();
        uint32_t seed = rng();
        std::string env = Seal(payload, 0x55AA, seed);
        ASSERT_EQ(env.size(), cbEnvelopeHeader + cb);
        EXPECT_EQ(Open(env, 0x55AA), payload);
        if (cb >= 100) {
            EXPECT_NE(env.substr(cbEnvelopeHeader), payload);   // scrambled
        }
        EXPECT_EQ(Open(env, 0x55AB), "<null>");
        if (cb == 0)
            continue;
        std::string changed = env;
        changed[cbEnvelopeHeader + cb / 2] ^= 0x10;
        EXPECT_EQ(Open(changed, 0x55AA), "<null>");
        changed[4] = 1;   // version 1 carries no check bytes: the change comes through
        std::string opened = Open(changed, 0x55AA);
        ASSERT_EQ(opened.size(), cb);
        EXPECT_EQ(opened[cb / 2], (char)(payload[cb / 2] ^ 0x10));
        changed[4] = 3;
        EXPECT_EQ(Open(changed, 0x55AA), "<null>");
        EXPECT_EQ(Open(env.substr(0, env.size() - 1), 0x55AA), "<null>");   // payload passes the bytes
    }
    EXPECT_EQ(Open(std::string(51, '\0'), 0), "<null>");
}

TEST_F(EnvelopeTest, StringsRoundTripAsBase64)
{
    HeapBlock* h = HSealString("<Update Version=\"4.00.0113\"/>", 0x1234, 99);
    ASSERT_NE(h, nullptr);
    std::string text = (const char*)h->pv;
    FreeH(h);
    for (char c : text)
        ASSERT_TRUE(isalnum((unsigned char)c) || c == '+' || c == '/' || c == '=') << text;
    char* pv = (char*)PvOpenString(text.c_str(), 0x1234);
    ASSERT_NE(pv, nullptr);
    EXPECT_STREQ(pv, "<Update Version=\"4.00.0113\"/>");
    FreePv(pv);
    EXPECT_EQ(PvOpenString(text.substr(0, text.size() - 8).c_str(), 0x1234), nullptr);   // truncated text
    EXPECT_EQ(PvOpenString(text.c_str(), 0x1235), nullptr);
    EXPECT_EQ(PvOpenString("", 0x1234), nullptr);

    // The key table is a setting: another table does not open what the default sealed.
    std::vector<uint8_t> keys(cbEnvelopeKeys, 0x5A);
    SetEnvelopeKeyTable(keys.data());
    EXPECT_EQ(PvOpenString(text.c_str(), 0x1234), nullptr);
    h = HSealString("other keys", 0x1234, 5);
    ASSERT_NE(h, nullptr);
    pv = (char*)PvOpenString((const char*)h->pv, 0x1234);
    ASSERT_NE(pv, nullptr);
    EXPECT_STREQ(pv, "other keys");
    FreePv(pv);
    SetEnvelopeKeyTable(nullptr);
    EXPECT_EQ(PvOpenString((const char*)h->pv, 0x1234), nullptr);
    FreeH(h);
}

TEST_F(EnvelopeTest, AllocationFailuresGiveNullAndLeakNothing)
{
    int32_t cBlocks = CHeapBlocks();
    int cFailed = 0;
    for (int n = 0; n < 4; n++) {
        SetHeapFailCountdown(n, 100);   // the retry after the reserve fails too
        HeapBlock* h = HSealString("x", 1, 1);
        char* pv = h ? (char*)PvOpenString((const char*)h->pv, 1) : nullptr;
        SetHeapFailCountdown(0, 0);
        FHeapReserve();
        if (pv)
            EXPECT_STREQ(pv, "x");
        else
            cFailed++;
        FreeH(h);
        FreePv(pv);
    }
    EXPECT_EQ(cFailed, 4);   // every step allocates
    EXPECT_EQ(CHeapBlocks(), cBlocks);
}

// Damaged and cut envelopes and texts: never a read past the bytes given, never a wrong payload
// from version 2; decoding random text never writes past its capacity.
TEST_F(EnvelopeTest, DamagedInputStaysInBounds)
{
    std::mt19937 rng(3);
    std::string payload(300, '\0');
    for (char& c : payload)
        c = (char)rng();
    std::string env = Seal(payload, 77, 4242);
    for (size_t cb = 0; cb < env.size(); cb++) {
        // An exact-size copy on the heap: a read past it is a read past the block.
        char* pv = (char*)PvAlloc((uint32_t)cb + 1);
        memcpy(pv, env.data(), cb);
        uint32_t cbOut;
        EXPECT_EQ(PvOpenEnvelope(pv, (uint32_t)cb, 77, &cbOut), nullptr) << cb;
        FreePv(pv);
    }
    int cOpened = 0;
    for (int i = 0; i < 2000; i++) {
        std::string s = env;
        s[rng() % s.size()] ^= (char)(1 + rng() % 255);
        std::string opened = Open(s, 77);
        if (opened != "<null>") {
            cOpened++;
            EXPECT_EQ(opened, payload);   // only a change to the filler leaves it openable
        }
    }
    EXPECT_GT(cOpened, 0);
    const std::string alphabet = "ABCz09+/= \n-_";
    for (int i = 0; i < 500; i++) {
        std::string text;
        for (int n = rng() % 40; n > 0; n--)
            text += alphabet[rng() % alphabet.size()];
        int cch;
        Decode(text, (int)(rng() % 20), &cch);
        ASSERT_LE(cch, (int)text.size());
        void* pv = PvOpenString(text.c_str(), 77);
        EXPECT_EQ(pv, nullptr);
        FreePv(pv);
    }
}

TEST(ProtectedString, RoundTripsWithItsEntropy)
{
    char sz[512];
    ASSERT_TRUE(FProtectString("s3cret pass", sz, sizeof sz, "FTP password"));
    EXPECT_EQ(std::string(sz).find("s3cret"), std::string::npos);
    char szOut[64];
    ASSERT_TRUE(FUnprotectString(sz, szOut, sizeof szOut));
    EXPECT_STREQ(szOut, "s3cret pass");
    // Too small a buffer: refused whole, empty.
    EXPECT_FALSE(FUnprotectString(sz, szOut, 5));
    EXPECT_STREQ(szOut, "");
    char szSmall[8];
    EXPECT_FALSE(FProtectString("s3cret pass", szSmall, sizeof szSmall, nullptr));
    EXPECT_STREQ(szSmall, "");
    EXPECT_FALSE(FUnprotectString("bm90IGEgYmxvYg==", szOut, sizeof szOut));
    // Another entropy does not unprotect it.
    EXPECT_FALSE(FSetProtectEntropy("short"));
    EXPECT_FALSE(FSetProtectEntropy("UPPERCASE123"));
    ASSERT_TRUE(FSetProtectEntropy("zzzz0000yyyy"));
    EXPECT_FALSE(FUnprotectString(sz, szOut, sizeof szOut));
    ASSERT_TRUE(FSetProtectEntropy("tarw4quinbe8"));
    EXPECT_TRUE(FUnprotectString(sz, szOut, sizeof szOut));
}

} // namespace
