// Strings: the name order, hashes, number text, bounded edits, UTF-8 stepping over valid and
// invalid text (with no-access pages around the bytes), and the conversions to and from UTF-16
// and other code pages including their heap results.
#include <gtest/gtest.h>
#include "toolbox/erc.h"
#include "toolbox/heap.h"
#include "toolbox/strings.h"
#include <windows.h>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char szSmiley[] = "\xF0\x9F\x98\x80";  // U+1F600, a surrogate pair in UTF-16
// Holds one character of each UTF-8 length, 1 to 4 bytes, so the boundaries lie at 0, 1, 3, 6 and
// 10. The last one needs two UTF-16 units, which is why ten bytes make five units.
const char szMixed[] = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";  // a é € U+1F600: 10 bytes, 5 units

// The comparisons are checked for their sign alone, so a result such as 32 counts as 1 and can be
// matched with a table.
int Sign(int n) { return (n > 0) - (n < 0); }

// An St in a 256-byte buffer.
struct StBuf {
    // One count byte and up to 255 characters. The zero fill puts a NUL after any text shorter
    // than 255.
    unsigned char rg[256] = {};
    // s may hold at most 255 bytes: the size is narrowed to one byte without a check, and rg has
    // no room for more.
    explicit StBuf(const std::string& s)
    {
        rg[0] = (unsigned char)s.size();
        memcpy(rg + 1, s.data(), s.size());
    }
    // Takes the length from the count byte, not from a NUL, so a wrong count left by a function
    // under test shows up in the text.
    std::string Text() const { return std::string((const char*)rg + 1, rg[0]); }
};

// Bytes placed right after or right before a no-access page: a read past them faults.
class GuardedBytes {
public:
    // Takes three pages and bars the first and the third, which leaves the middle one usable with
    // a fault waiting on either side.
    GuardedBytes()
    {
        // All three pages are committed at once because VirtualProtect works only on committed
        // pages.
        pb_ = (char*)::VirtualAlloc(nullptr, 3 * cbPage, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
        // The old protection is not used, but VirtualProtect fails without a place to store it.
        DWORD dwOld;
        ::VirtualProtect(pb_, cbPage, PAGE_NOACCESS, &dwOld);
        ::VirtualProtect(pb_ + 2 * cbPage, cbPage, PAGE_NOACCESS, &dwOld);
    }
    // MEM_RELEASE demands a size of 0 and the base address, and gives back all three pages
    // together.
    ~GuardedBytes() { ::VirtualFree(pb_, 0, MEM_RELEASE); }
    // The object owns its pages; a copy would release the same address a second time.
    GuardedBytes(const GuardedBytes&) = delete;
    GuardedBytes& operator=(const GuardedBytes&) = delete;
    // The last byte copied is the last of the middle page, so pointer + cb is already barred. Two
    // bytes land at offsets 8190 and 8191. cb must not exceed one page, and a later call
    // overwrites what an earlier one placed there.
    char* AtEnd(const char* pch, int cb) { return (char*)memcpy(pb_ + 2 * cbPage - cb, pch, cb); }
    // The first byte copied is the first of the middle page, so reading one byte before the
    // returned pointer faults.
    char* AtStart(const char* pch, int cb) { return (char*)memcpy(pb_ + cbPage, pch, cb); }

private:
    // Protection applies to whole pages, so this must match the page size for the barred areas to
    // begin exactly at the middle page's edges.
    static constexpr int cbPage = 4096;
    char* pb_;
};

// Fixture for tests that touch the error state or make the heap fail. TearDown also runs after a
// failed ASSERT, so a countdown left armed by an aborted test does not reach the next one.
class StringsTest : public ::testing::Test {
protected:
    void SetUp() override { ErcClear(); }
    void TearDown() override
    {
        // The countdown is disarmed before FHeapReserve so that this call does not meet a
        // simulated failure; the error state is cleared last, after both.
        SetHeapFailCountdown(0, 0);
        FHeapReserve();
        ErcClear();
    }
};

// ---- the name order ----

struct NameCase {
    const char* sz1;
    const char* sz2;
    // Expected Sign of comparing sz1 with sz2: 1 when sz1 sorts later, -1 when it sorts earlier.
    int sign;
};

// Each pair goes through the zero-terminated and the St form, which must give the same order, high
// bytes included.
TEST(StringsNameOrder, IgnoringCase)
{
    // The fold joins 0x41..0x5E with 0x61..0x7E, a distance of 0x20: '[' (0x5B) equals '{' (0x7B),
    // but '@' (0x40) stays below the grave accent (0x60). The literal with 0xC3 before A is split
    // because a hex escape would otherwise take the A as a further digit.
    const NameCase rgcase[] = {
        {"_foo", "FOO", 1},        // equal after the fold, one more underscore sorts later
        {"FOO", "_foo", -1},
        {"foo", "Foo", 0},
        {"a[", "A{", 0},           // brackets fold like letters
        {"a\\]^", "A|}~", 0},
        {"@", "`", -1},            // grave accent is below 'a': no fold
        {"Z", "a", 1},             // case-blind: z after a
        {"__a", "_a", 1},
        {"_b", "a", 1},            // underscores are set aside before comparing
        {"a", "_b", -1},
        {"ab", "a", 1},
        {"a", "ab", -1},
        {"", "", 0},
        {"", "_", -1},
        {"\xC3" "A", "A", 1},      // unsigned bytes: 0xC3 after ASCII
        {"a\xC3", "A\xE3", -1},    // bytes of 0x80 and above never fold
    };
    for (const NameCase& c : rgcase) {
        SCOPED_TRACE(std::string(c.sz1) + " vs " + c.sz2);
        EXPECT_EQ(Sign(CompareNameSz(c.sz1, c.sz2)), c.sign);
        StBuf st1(c.sz1), st2(c.sz2);
        EXPECT_EQ(Sign(CompareNameSt(st1.rg, st2.rg)), c.sign);
    }
}

// The two case-sensitive forms order bytes of 0x80 and above differently: 0xC3 is -61 as a signed
// byte, below 'A' (65), but 195 as an unsigned one. Names holding such bytes and sorted by one
// form must not be searched with the other.
TEST(StringsNameOrder, CaseSensitiveFormsDifferOnHighBytes)
{
    StBuf stHigh("\xC3" "x"), stA("A");
    EXPECT_LT(CompareNameSzCase("\xC3" "x", "A"), 0);   // signed bytes: before ASCII
    EXPECT_GT(CompareNameStCase(stHigh.rg, stA.rg), 0);  // unsigned: after it

    // Plain ASCII, where both forms must agree. "foo" follows "Foo" because 'f' is 0x66 and 'F' is
    // 0x46; underscores still decide only once the rest is equal.
    const NameCase rgcase[] = {
        {"foo", "Foo", 1},
        {"_foo", "foo", 1},
        {"foo", "__foo", -1},
        {"abc", "abc", 0},
        {"ab", "abc", -1},
    };
    for (const NameCase& c : rgcase) {
        SCOPED_TRACE(std::string(c.sz1) + " vs " + c.sz2);
        StBuf st1(c.sz1), st2(c.sz2);
        EXPECT_EQ(Sign(CompareNameSzCase(c.sz1, c.sz2)), c.sign);
        EXPECT_EQ(Sign(CompareNameStCase(st1.rg, st2.rg)), c.sign);
    }
}

// The first argument is the prefix and the second the name; 0 means that the name begins with the
// prefix. A name shorter than the prefix sorts before it, as "fo" does against "foo".
TEST(StringsNameOrder, PrefixAgainstTheSameLengthBeginning)
{
    // Here the number of leading underscores does not break a tie, unlike in the full comparison.
    // "__O_BINARY" loses its two, is cut to the three characters of "O_B" and matches; the inner
    // underscore counts as text.
    const NameCase rgcase[] = {
        {"foo", "FOOBAR", 0},
        {"fop", "foobar", 1},
        {"foo", "fo", 1},
        {"_fo", "_FOOL", 0},
        // Leading underscores of both go before the text is cut to the name's length.
        {"_fo", "fool", 0},
        {"foo", "_foobar", 0},
        {"O_B", "__O_BINARY", 0},
        {"fop", "_foobar", 1},
        {"foo", "__fo", 1},
        {"", "abc", 0},
    };
    for (const NameCase& c : rgcase) {
        SCOPED_TRACE(std::string(c.sz1) + " vs " + c.sz2);
        EXPECT_EQ(Sign(ComparePrefixName(c.sz1, c.sz2)), c.sign);
    }
}

// ---- hashes ----

TEST(StringsHash, FoldingAndSignedBytes)
{
    EXPECT_EQ(HashSzNoCase("abc"), HashSzNoCase("ABC"));
    EXPECT_NE(HashRgch("abc", 3), HashRgch("ABC", 3));
    StBuf st("ABC");
    // Both forms must hash one text alike, so the count byte of an St does not enter the hash.
    EXPECT_EQ(HashStNoCase(st.rg), HashSzNoCase("abc"));
    EXPECT_EQ(HashRgch("", 0), 5381u);
    // The hash starts at 5381, and each byte multiplies it by 33 and is then added: 177573 + 97 =
    // 177670 for "a".
    EXPECT_EQ(HashRgch("a", 1), 5381u * 33 + 'a');
    // 0xC3 adds -61 rather than 195, giving 177512. Reading bytes as unsigned would change the
    // hash of every text whose bytes include one of 0x80 or above.
    EXPECT_EQ(HashRgch("\xC3", 1), 5381u * 33 - 61);  // the byte is taken as signed
    EXPECT_EQ(HashRgch("abc", 2), HashRgch("ab", 2));  // only the counted bytes
}

// ---- numbers ----

TEST(StringsNumbers, Grouping)
{
    // The longest result below is the largest 64-bit value: 20 digits, 6 separators and the NUL,
    // 27 bytes in all.
    char sz[cbSzNumber];
    struct { uint32_t u; const char* szWant; } rgu[] = {
        {1234567, "1'234'567"}, {999, "999"}, {1000, "1'000"}, {0, "0"}, {4294967295u, "4'294'967'295"},
    };
    for (auto& c : rgu)
        EXPECT_STREQ(SzFromUThousands(c.u, sz), c.szWant);

    // With fSigned false the same bits print as unsigned: 4294967296 - 1234 = 4294966062.
    // INT32_MIN has no positive int32_t counterpart, so its magnitude needs unsigned arithmetic. A
    // three-digit number gets no separator after its minus sign, and a chSep of 0 turns grouping
    // off.
    struct { int32_t n; bool fSigned; char chSep; const char* szWant; } rgn[] = {
        {-1234, true, ',', "-1,234"},
        {-999, true, ',', "-999"},
        {-1234, false, ',', "4,294,966,062"},
        {INT32_MIN, true, '.', "-2.147.483.648"},
        {1234567, true, 0, "1234567"},
    };
    for (auto& c : rgn)
        EXPECT_STREQ(SzFromIntSep(c.n, sz, c.fSigned, c.chSep), c.szWant);

    EXPECT_STREQ(SzFromUComma(1234567890123ull, sz), "1,234,567,890,123");
    EXPECT_STREQ(SzFromUComma(18446744073709551615ull, sz), "18,446,744,073,709,551,615");
}

// ---- UTF-8 stepping ----

TEST(StringsUtf8, CharLength)
{
    // A lead byte without all its continuations counts as one byte, whatever length it announces,
    // so a step is at least 1 and cannot jump over the NUL that cuts a sequence short.
    struct { const char* pch; int cb; } rgcase[] = {
        {"\xC3\xA9", 2},
        {"\xC3" "A", 1},
        {"\xE2\x82\xAC", 3},
        {"\xF0\x9F\x98\x80", 4},
        {"\xC3", 1},          // a NUL is no continuation
        {"\xE2\x82", 1},      // cut sequence
        {"\x80\x80", 1},      // a continuation byte leads nothing
        {"\xF0\x9F\x98" "A", 1},
        {"A", 1},
    };
    for (auto& c : rgcase) {
        SCOPED_TRACE(c.pch);
        EXPECT_EQ(CbUtf8Char(c.pch), c.cb);
    }
    // A three-byte character with only two bytes available gives 1, not 2. With none available the
    // result is 0 even for "A", so a loop on this function must check that bytes are left.
    EXPECT_EQ(CbUtf8CharMax("\xE2\x82\xAC", 2), 1);
    EXPECT_EQ(CbUtf8CharMax("\xE2\x82\xAC", 3), 3);
    EXPECT_EQ(CbUtf8CharMax("A", 0), 0);
}

// Forward and backward stepping give the same boundaries, on valid and invalid text.
TEST(StringsUtf8, StepsAgreeBothWays)
{
    // rgich lists every boundary from 0 to the length. In C3 A9 80, the lead at 0 claims two bytes
    // only, so a step back from 3 must stop at 2 and not take the stray byte as part of the first
    // character.
    struct { std::string s; std::vector<int> rgich; } rgcase[] = {
        {std::string(szMixed) + "b", {0, 1, 3, 6, 10, 11}},
        {"A\x80", {0, 1, 2}},                   // an ASCII byte never leads a sequence
        {"\xC3\xA9\x80", {0, 2, 3}},            // a stray continuation after a whole character
        {"\xE2\x82" "X", {0, 1, 2, 3}},         // lead of 3 with one continuation
        {"\xF0\x9F\x98" "X", {0, 1, 2, 3, 4}},
        {"x\x80\x80\x80\x80", {0, 1, 2, 3, 4, 5}},
        {"\xC3\xA9\xC3", {0, 2, 3}},
    };
    for (auto& c : rgcase) {
        SCOPED_TRACE(c.s);
        const char* pch = c.s.c_str();
        int cch = (int)c.s.size();
        // The walk by index is bounded by cch, and it ends only because each step moves forward.
        std::vector<int> rgichFwd{0};
        for (int ich = 0; ich < cch;)
            rgichFwd.push_back(ich = IchNextUtf8(pch, ich, cch));
        EXPECT_EQ(rgichFwd, c.rgich);

        // Walks from the end and inserts in front, so the boundaries come out ascending and
        // compare directly with the expected list.
        std::vector<int> rgichBack{cch};
        for (int ich = cch; ich > 0;)
            rgichBack.insert(rgichBack.begin(), ich = IchPrevUtf8(pch, ich));
        EXPECT_EQ(rgichBack, c.rgich);

        // The walk by pointer knows no length and stops at the NUL. In C3 A9 C3 the last byte is a
        // lead followed by that NUL; a step of two there would run past the end.
        std::vector<int> rgichPtr{0};
        for (const char* p = pch; *p;) {
            p = PchNextUtf8(p);
            rgichPtr.push_back((int)(p - pch));
        }
        EXPECT_EQ(rgichPtr, c.rgich);
    }
}

// The second argument is the lowest address that may be read. Without it, the search for a lead
// byte would go on before the buffer.
TEST(StringsUtf8, PrevLooksBackOnlyWithinTheBuffer)
{
    const char sz[] = "\xE2\x82\xAC";
    EXPECT_EQ(PchPrevUtf8(sz + 3, sz), sz);
    EXPECT_EQ(PchPrevUtf8(sz + 3, sz + 1), sz + 2);  // the lead lies before the limit
    // At the very start there is nothing to step back to, and the position stays as it is.
    EXPECT_EQ(PchPrevUtf8(sz, sz), sz);
    EXPECT_EQ(IchPrevUtf8(sz, 0), 0);
}

TEST(StringsUtf8, CharStart)
{
    // From offset 2 the start is 0, since the lead E2 has both its continuations. Offset 5 is its
    // own start, because the E2 at 4 is followed by only one.
    const char sz[] = "\xE2\x82\xAC" "a\xE2\x82" "b";
    struct { int ich; int ichStart; } rgcase[] = {
        {0, 0}, {1, 0}, {2, 0}, {3, 3}, {4, 4}, {5, 5}, {6, 6},  // 4..5 is a cut sequence: each byte alone
    };
    for (auto& c : rgcase)
        EXPECT_EQ(PchUtf8CharStart(sz + c.ich, sz) - sz, c.ichStart) << c.ich;
    // With the limit at offset 1 the lead at 0 may not be looked at, so the byte at 2 stands
    // alone.
    EXPECT_EQ(PchUtf8CharStart(sz + 2, sz + 1), sz + 2);
}

TEST(StringsUtf8, NothingReadsPastTheBytes)
{
    GuardedBytes gb;
    // No NUL follows these two bytes, and a look at the third byte that E2 announces would fault.
    // The step at the end position must return it without reading at all.
    const char* pch = gb.AtEnd("\xE2\x82", 2);
    EXPECT_EQ(CbUtf8CharMax(pch, 2), 1);
    EXPECT_EQ(IchNextUtf8(pch, 0, 2), 1);
    EXPECT_EQ(IchNextUtf8(pch, 1, 2), 2);
    EXPECT_EQ(IchNextUtf8(pch, 2, 2), 2);
    pch = gb.AtEnd(szSmiley, 3);
    EXPECT_EQ(CbUtf8CharMax(pch, 3), 1);
    wchar_t rgwch[8];
    // The three bytes become a single unit although stepping takes the lead alone, so a number of
    // steps over invalid text does not give the number of units.
    ASSERT_EQ(CchWszFromRgch(pch, 3, rgwch, 8), 1);
    EXPECT_EQ(rgwch[0], 0xFFFD);

    // The count of 4 includes the literal's NUL. The three continuation bytes have no lead, so a
    // backward search that did not check the start first would enter the barred page.
    const char* pchStart = gb.AtStart("\x80\x80\x80", 4);
    EXPECT_EQ(PchPrevUtf8(pchStart + 3, pchStart), pchStart + 2);
    EXPECT_EQ(PchPrevUtf8(pchStart + 1, pchStart), pchStart);
    EXPECT_EQ(IchPrevUtf8(pchStart, 3), 2);
    EXPECT_EQ(PchUtf8CharStart(pchStart + 2, pchStart), pchStart + 2);

    // An St at the very end of its memory, cut inside a 2-byte character.
    unsigned char* st = (unsigned char*)gb.AtEnd("\x08" "ab\xC3\xA9" "cdef", 9);
    // A cut at 6 puts the dots at offset 3, inside the character at 2..3, so they move back to 2
    // and the result has five bytes. The nine bytes fill the page to its end: a NUL written after
    // the St would fault.
    TruncateStWithEllipsis(st, 6);
    EXPECT_EQ(std::string((char*)st + 1, st[0]), "ab...");
}

// One wchar_t cannot hold a surrogate pair, so characters beyond U+FFFF give 0. An invalid lead
// gives its own byte widened with sign, 0xC3 becoming 0xFFC3, and not U+FFFD.
TEST(StringsUtf8, UnitsOfOneCharacter)
{
    EXPECT_EQ(WchFromUtf8("A"), L'A');
    EXPECT_EQ(WchFromUtf8("\xC3\xA9"), 0xE9);
    EXPECT_EQ(WchFromUtf8("\xE2\x82\xAC"), 0x20AC);
    EXPECT_EQ(WchFromUtf8(szSmiley), 0);
    EXPECT_EQ((uint16_t)WchFromUtf8("\xC3" "A"), 0xFFC3);  // sign-extended

    // The values sit on both sides of the length limits: 0x7F and 0x80 take one and two bytes,
    // 0x7FF and 0x800 two and three. Each goes through encoding, measuring, decoding and copying.
    for (wchar_t wch : {L'A', (wchar_t)0x7F, (wchar_t)0x80, (wchar_t)0xE9, (wchar_t)0x7FF, (wchar_t)0x800,
                        (wchar_t)0x20AC, (wchar_t)0xFFFD}) {
        // The zero fill ends the bytes with a NUL, so the checks below do not depend on the
        // encoder writing one.
        char rgch[8] = {};
        int cb = CbUtf8FromWch(wch, rgch);
        EXPECT_EQ(CbUtf8Char(rgch), cb) << (int)wch;
        EXPECT_EQ(WchFromUtf8(rgch), wch) << (int)wch;
        char rgchCopy[8] = {};
        EXPECT_EQ(CbCopyUtf8Char(rgchCopy, rgch), cb);
        EXPECT_STREQ(rgchCopy, rgch);
    }
}

// ---- conversions ----

TEST_F(StringsTest, WideRoundTripOutsideTheBmp)
{
    wchar_t wsz[16];
    ASSERT_EQ(CchWszFromSz(szMixed, wsz, 16), 5);
    EXPECT_EQ(std::wstring(wsz), L"a\u00E9\u20AC\U0001F600");
    // This size is in bytes and includes the NUL: (5 + 1) * 2.
    EXPECT_EQ(CbWszForSz(szMixed), 12);
    char sz[16];
    // The limit here leaves out the NUL, hence 15 for a buffer of 16. CchWszFromSz above counts
    // the NUL in its limit; mixing up the two rules is an off-by-one.
    EXPECT_STREQ(SzFromWsz(wsz, sz, 15), szMixed);

    EXPECT_EQ(CchWszFromRgch(szMixed, 6, wsz, 16), 3);  // "aé€" of the bytes
    EXPECT_EQ(CchWszFromRgch(szSmiley, 4, wsz, 16), 2);
    EXPECT_EQ(CbUtf8FromRgwch(L"\u00E9\U0001F600", 3, sz, 16), 6);
    EXPECT_EQ(std::string(sz, 6), "\xC3\xA9" + std::string(szSmiley));

    wchar_t* wszDup = WszDupFromSz(szMixed);
    ASSERT_NE(wszDup, nullptr);
    EXPECT_EQ(std::wstring(wszDup), L"a\u00E9\u20AC\U0001F600");
    FreePv(wszDup);
    // Empty text still yields a block of its own, which must be freed and is distinct from the
    // null of a failure.
    wszDup = WszDupFromSz("");
    ASSERT_NE(wszDup, nullptr);
    EXPECT_EQ(wszDup[0], 0);
    FreePv(wszDup);
}

TEST_F(StringsTest, TooSmallBuffersGiveEmptyTextAndZero)
{
    wchar_t wsz[8];
    // The '#' fill makes a write beyond the stated size visible.
    wmemset(wsz, L'#', 8);
    EXPECT_EQ(CchWszFromSz(szMixed, wsz, 5), 0);  // 5 units need 6 with the NUL
    EXPECT_EQ(wsz[0], 0);
    EXPECT_EQ(wsz[5], L'#');
    EXPECT_EQ(CchWszFromSz(szMixed, wsz, 6), 5);
    EXPECT_EQ(CchWszFromSz(szMixed, wsz, 4), 0);  // would split the surrogate pair
    EXPECT_EQ(wsz[0], 0);

    char sz[16];
    memset(sz, '#', sizeof sz);
    // A limit of 9 allows ten bytes with the NUL, so sz[10] is the first that must stay untouched.
    // A result that does not fit is dropped whole, not cut to the characters that would fit.
    EXPECT_STREQ(SzFromWsz(L"a\u00E9\u20AC\U0001F600", sz, 9), "");  // 10 bytes do not fit in 9
    EXPECT_EQ(sz[10], '#');
    EXPECT_STREQ(SzFromWsz(L"a\u00E9\u20AC\U0001F600", sz, 7), "");  // would cut U+1F600
    EXPECT_STREQ(SzFromWsz(L"a\u00E9\u20AC\U0001F600", sz, 10), szMixed);
    EXPECT_EQ(sz[11], '#');

    EXPECT_EQ(CchWszFromRgch(szMixed, 10, wsz, 4), 0);
    // The counted form needs no room for a NUL: five units fit in exactly 5, where the
    // zero-terminated form asks for 6.
    EXPECT_EQ(CchWszFromRgch(szMixed, 10, wsz, 5), 5);
    EXPECT_EQ(CbUtf8FromRgwch(L"\u00E9\U0001F600", 3, sz, 5), 0);
}

TEST_F(StringsTest, InvalidUtf8BecomesReplacementCharacters)
{
    // An invalid lead uses up only itself: the 'A' after 0xC3 survives instead of being swallowed
    // as its continuation.
    struct { const char* sz; std::wstring wszWant; } rgcase[] = {
        {"\xC3", L"\uFFFD"},
        {"a\xFF" "b", L"a\uFFFDb"},
        {"\xC3" "A", L"\uFFFDA"},
    };
    for (auto& c : rgcase) {
        wchar_t wsz[16];
        ASSERT_GT(CchWszFromSz(c.sz, wsz, 16), 0) << c.sz;
        EXPECT_EQ(std::wstring(wsz), c.wszWant) << c.sz;
    }
    // A sequence cut by the end of the text: replacement characters only, nothing beyond.
    wchar_t wsz[16];
    // Whether the cut sequence becomes one replacement character or two is left open; the test
    // fixes only that there is at least one and nothing else.
    int cwch = CchWszFromSz("x\xE2\x82", wsz, 16);
    ASSERT_GE(cwch, 2);
    EXPECT_EQ(wsz[0], L'x');
    for (int i = 1; i < cwch; ++i)
        EXPECT_EQ(wsz[i], 0xFFFD);
}

// A small integer passed as a pointer, as Win32 resource identifiers are, must be recognised by
// its value before anything is read, since no memory lies at 0x1234.
TEST_F(StringsTest, IdentifiersPassUnchanged)
{
    const char* szId = (const char*)(uintptr_t)0x1234;
    const wchar_t* wszId = (const wchar_t*)(uintptr_t)0x1234;
    wchar_t wsz[8] = {};
    char sz[8] = {};
    int c;
    // For an identifier the returned number is the identifier itself and not a count, so callers
    // must not use it as a length.
    EXPECT_EQ(CchWszFromSz(szId, wsz, 8), 0x1234);
    EXPECT_EQ(CchWszFromSz(nullptr, wsz, 8), 0);
    EXPECT_EQ(CbWszForSz(szId), 0x1234);
    // No block was allocated for these results, so the test does not free them.
    EXPECT_EQ(WszDupFromSz(szId), wszId);
    EXPECT_EQ(WszDupFromMultiSz(szId), wszId);
    EXPECT_EQ(SzFromWsz(wszId, sz, 7), (const char*)wszId);
    EXPECT_EQ(PwchFromCodePage(1252, szId, 5, wsz, 16, &c), wszId);
    // The count c is not checked for identifiers, so nothing here fixes its value in that case.
    EXPECT_EQ(PchFromUtf8ToCodePage(1252, szId, 5, sz, 8, &c), szId);
}

TEST_F(StringsTest, MultiStringLists)
{
    const char msz[] = "ab\0\xC3\xA9\0";  // with the literal's own NUL: "ab", "é", end
    // Six units of two bytes: 'a', 'b', NUL, é, NUL and the NUL that ends the list.
    EXPECT_EQ(CbWszForMultiSz(msz), 12);
    wchar_t wsz[8];
    // The result counts every NUL, unlike the single-string conversion. A size of 6 is therefore
    // an exact fit, and 5 fails with an empty list.
    ASSERT_EQ(MultiSzToWsz(msz, wsz, 6), 6);
    EXPECT_EQ(std::wstring(wsz, 6), std::wstring(L"ab\0\u00E9\0\0", 6));
    EXPECT_EQ(MultiSzToWsz(msz, wsz, 5), 0);
    EXPECT_EQ(wsz[0], 0);

    wchar_t* wszDup = WszDupFromMultiSz(msz);
    ASSERT_NE(wszDup, nullptr);
    EXPECT_EQ(std::wstring(wszDup, 6), std::wstring(L"ab\0\u00E9\0\0", 6));
    FreePv(wszDup);

    const char mszSmiley[] = "\xF0\x9F\x98\x80\0";
    EXPECT_EQ(MultiSzToWsz(mszSmiley, wsz, 3), 0);  // the pair and its NUL need 3 units before the end
    EXPECT_EQ(MultiSzToWsz(mszSmiley, wsz, 4), 4);

    // An empty list consists of the closing NUL alone: one unit, two bytes.
    EXPECT_EQ(CbWszForMultiSz(""), 2);
    EXPECT_EQ(MultiSzToWsz("", wsz, 1), 1);
    EXPECT_EQ(wsz[0], 0);
}

TEST_F(StringsTest, FromCodePage)
{
    const char rgb1252[] = "\xE9\x80";  // é €
    wchar_t rgwch[8];
    // Starts at -1 so that a call that leaves the count unset is noticed.
    int cwch = -1;
    // Room for 4 bytes a byte: straight in.
    EXPECT_EQ(PwchFromCodePage(1252, rgb1252, 2, rgwch, 8, &cwch), rgwch);
    ASSERT_EQ(cwch, 2);
    EXPECT_EQ(rgwch[0], 0xE9);
    EXPECT_EQ(rgwch[1], 0x20AC);
    // Less room, but enough for the units measured.
    EXPECT_EQ(PwchFromCodePage(1252, rgb1252, 2, rgwch, 4, &cwch), rgwch);
    EXPECT_EQ(cwch, 2);
    // Too small: a heap block the caller frees.
    rgwch[0] = 0;
    // The size argument is in bytes while cwch counts units: the two units fit in 4 but not in 2.
    // The caller tells a heap result by comparing the pointer with its own buffer, and frees it
    // only if they differ.
    wchar_t* pwch = PwchFromCodePage(1252, rgb1252, 2, rgwch, 2, &cwch);
    ASSERT_NE(pwch, nullptr);
    EXPECT_NE(pwch, rgwch);
    EXPECT_EQ(rgwch[0], 0);
    ASSERT_EQ(cwch, 2);
    EXPECT_EQ(std::wstring(pwch, 2), L"\u00E9\u20AC");
    FreePv(pwch);

    // With no buffer at all the result is always a block to free.
    pwch = PwchFromCodePage(CP_UTF8, szSmiley, 4, nullptr, 0, &cwch);
    ASSERT_NE(pwch, nullptr);
    EXPECT_EQ(std::wstring(pwch, cwch), L"\U0001F600");
    FreePv(pwch);

    // Empty input returns the caller's buffer, so null remains the sign of failure.
    EXPECT_EQ(PwchFromCodePage(1252, rgb1252, 0, rgwch, 8, &cwch), rgwch);
    EXPECT_EQ(cwch, 0);
    cwch = -1;
    EXPECT_EQ(PwchFromCodePage(12345, rgb1252, 2, rgwch, 8, &cwch), nullptr);  // no such code page
    EXPECT_EQ(cwch, 0);
}

TEST_F(StringsTest, ToCodePage)
{
    const std::string sz = "\xC3\xA9\xE2\x82\xAC";  // é €
    char rgb[8];
    int cb = -1;
    EXPECT_EQ(PchFromUtf8ToCodePage(1252, sz.data(), 5, rgb, 8, &cb), rgb);
    ASSERT_EQ(cb, 2);
    EXPECT_EQ(std::string(rgb, 2), "\xE9\x80");

    // The two result bytes do not fit in 1, so they come in a heap block instead of being cut.
    char* pb = PchFromUtf8ToCodePage(1252, sz.data(), 5, rgb, 1, &cb);
    ASSERT_NE(pb, nullptr);
    EXPECT_NE(pb, rgb);
    ASSERT_EQ(cb, 2);
    EXPECT_EQ(std::string(pb, 2), "\xE9\x80");
    FreePv(pb);

    // More than the local UTF-16 buffer holds on the way.
    std::string szLong;
    // 600 bytes of UTF-8 become 300 units and then 300 bytes of code page 1252.
    for (int i = 0; i < 300; ++i)
        szLong += "\xC3\xA9";
    std::vector<char> rgbLong(400);
    EXPECT_EQ(PchFromUtf8ToCodePage(1252, szLong.data(), (int)szLong.size(), rgbLong.data(), 400, &cb),
              rgbLong.data());
    ASSERT_EQ(cb, 300);
    EXPECT_EQ(std::string(rgbLong.data(), 300), std::string(300, '\xE9'));

    EXPECT_EQ(PchFromUtf8ToCodePage(1252, sz.data(), 0, rgb, 8, &cb), rgb);
    EXPECT_EQ(cb, 0);
    EXPECT_EQ(PchFromUtf8ToCodePage(12345, sz.data(), 5, rgb, 8, &cb), nullptr);
    EXPECT_EQ(cb, 0);
}

TEST_F(StringsTest, ToUtf16LittleEndian)
{
    const std::string sz = "a" + std::string(szSmiley);
    // U+1F600 is the pair D83D DE00, each unit stored low byte first. The length is given
    // explicitly because the bytes contain zeros.
    const std::string rgbWant("a\0\x3D\xD8\x00\xDE", 6);
    // 0x4B0 is 1200, the Windows identifier of UTF-16 little-endian, so both values share the low
    // word and must give the same bytes.
    for (unsigned cp : {1200u, 0x1004B0u}) {
        SCOPED_TRACE(cp);
        char rgb[16];
        int cb = -1;
        EXPECT_EQ(PchFromUtf8ToCodePage(cp, sz.data(), 5, rgb, 16, &cb), rgb);
        ASSERT_EQ(cb, 6);
        EXPECT_EQ(std::string(rgb, 6), rgbWant);

        char* pb = PchFromUtf8ToCodePage(cp, sz.data(), 5, rgb, 4, &cb);
        ASSERT_NE(pb, nullptr);
        EXPECT_NE(pb, rgb);
        ASSERT_EQ(cb, 6);
        EXPECT_EQ(std::string(pb, 6), rgbWant);
        FreePv(pb);
    }
}

TEST_F(StringsTest, OutOfMemoryGivesNull)
{
    int cwch = -1;
    wchar_t rgwch[2];
    SetHeapFailCountdown(0, 2);
    // Four characters cannot fit in the space offered, so the call needs a heap block and meets
    // the simulated failure. It must then return null, zero the count and leave the low-memory
    // error set.
    EXPECT_EQ(PwchFromCodePage(1252, "abcd", 4, rgwch, 2, &cwch), nullptr);
    EXPECT_EQ(cwch, 0);
    EXPECT_TRUE(FErcLowMemory());

    // Restores the heap and error state so that the second half does not depend on the first.
    FHeapReserve();
    ErcClear();
    char* sz = SzDup("old");
    ASSERT_NE(sz, nullptr);
    SetHeapFailCountdown(0, 2);
    // The copy has to succeed before the old text is given up; on failure the pointer still owns
    // "old" and the result is 0.
    EXPECT_EQ(AssignSzCopy(&sz, "new"), 0);
    EXPECT_STREQ(sz, "old");
    SetHeapFailCountdown(0, 0);
    EXPECT_EQ(AssignSzCopy(&sz, "new"), 1);
    EXPECT_STREQ(sz, "new");
    // Takes the address of the pointer so that it can also null it, leaving no dangling value
    // behind.
    FreePsz(&sz);
    EXPECT_EQ(sz, nullptr);
}

// ---- copies, St forms and bounded edits ----

TEST_F(StringsTest, HeapCopies)
{
    char szBuf[4];
    // The limit leaves out the NUL: three characters fit in the four-byte buffer, and a fourth
    // sends the copy to the heap. Only a result other than the buffer is to be freed.
    EXPECT_EQ(SzDupOrBuf("abc", szBuf, 3), szBuf);
    EXPECT_STREQ(szBuf, "abc");
    char* sz = SzDupOrBuf("abcd", szBuf, 3);
    ASSERT_NE(sz, szBuf);
    EXPECT_STREQ(sz, "abcd");
    FreePv(sz);

    sz = SzDupRgch("abcdef", 3);
    EXPECT_STREQ(sz, "abc");
    FreePv(sz);

    std::string sz300(300, 'x');
    // 300 characters are cut to the 255 that a count byte can express.
    HeapBlock* h = HstzFromSz(sz300.c_str());
    ASSERT_NE(h, nullptr);
    const unsigned char* st = (const unsigned char*)h->pv;
    EXPECT_EQ(st[0], 255);
    EXPECT_EQ(strlen((const char*)st + 1), 255u);  // the NUL follows the 255 characters
    HeapBlock* hCopy = HDupSt(st);
    ASSERT_NE(hCopy, nullptr);
    // Compares 256 bytes, the count and its 255 characters; nothing is claimed about a NUL after
    // the copy.
    EXPECT_EQ(memcmp(hCopy->pv, st, 256), 0);
    FreeH(hCopy);
    FreeH(h);

    h = HDupSz("abc");
    ASSERT_NE(h, nullptr);
    EXPECT_STREQ((const char*)h->pv, "abc");
    FreeH(h);
}

TEST(StringsSt, InPlaceAndAppendCapAt255)
{
    char sz[300];
    strcpy(sz, "hello");
    // The text moves up one byte and the count takes its place at the same address, overwriting
    // the NUL's position if need be. After this sz is no longer a zero-terminated string.
    unsigned char* st = StFromSzInPlace(sz);
    EXPECT_EQ(st, (unsigned char*)sz);
    EXPECT_EQ(std::string((char*)st + 1, st[0]), "hello");

    memset(sz, 'y', 280);
    sz[0] = 'a';
    sz[280] = 0;
    st = StFromSzInPlace(sz);
    EXPECT_EQ(st[0], 255);
    EXPECT_EQ(st[1], 'a');
    EXPECT_EQ(st[255], 'y');

    // A copy cut at 255 leaves the source alone; null is the empty text.
    unsigned char stCut[257];
    // A full St takes bytes 0 to 255; this marker shows that no NUL is written after it.
    stCut[256] = '#';
    EXPECT_EQ(StCutFromSz(std::string(300, 'c').c_str(), stCut), stCut);
    EXPECT_EQ(std::string((char*)stCut + 1, stCut[0]), std::string(255, 'c'));
    EXPECT_EQ(stCut[256], '#');
    EXPECT_EQ(StCutFromSz(nullptr, stCut)[0], 0);
    EXPECT_EQ(StCutFromSz("", stCut)[0], 0);
    StCutFromSz("abc", stCut);
    EXPECT_EQ(std::string((char*)stCut + 1, stCut[0]), "abc");

    StBuf st1(std::string(200, 'a')), st2(std::string(100, 'b'));
    // 200 characters leave room for 55 of the 100, and the rest is dropped so that the count byte
    // cannot wrap.
    StAppendSt(st1.rg, st2.rg);
    EXPECT_EQ(st1.Text(), std::string(200, 'a') + std::string(55, 'b'));

    StBuf st3("File.CPP");
    EXPECT_TRUE(FEqualStSz(st3.rg, "File.CPP"));
    EXPECT_FALSE(FEqualStSz(st3.rg, "File.CP"));
    EXPECT_FALSE(FEqualStSz(st3.rg, "File.CPPx"));
    EXPECT_TRUE(FEqualStSzNoCase(st3.rg, "file.cpp"));
    EXPECT_TRUE(FStBeginsWithSz(st3.rg, "File"));
    EXPECT_FALSE(FStBeginsWithSz(st3.rg, "File.CPP+"));
}

TEST(StringsEdit, InsertWithinTheMaximum)
{
    // cchMax is the longest text allowed without its NUL, and the result tells how many characters
    // went in. "abc" with a maximum of 4 has room for one, so only 'X' of "XYZ" is inserted; the
    // existing tail is kept whole.
    struct { const char* sz; int ich; const char* szIns; int cchMax; const char* szWant; int cIns; } rgcase[] = {
        {"abc", 1, "XY", 10, "aXYbc", 2},
        {"abc", 3, "XY", 10, "abcXY", 2},   // at the end
        {"abc", 4, "XY", 10, "abc", 0},     // beyond the end
        {"abc", -1, "XY", 10, "abc", 0},
        {"abc", 1, "XYZ", 4, "aXbc", 1},    // the inserted run is cut
        {"abcd", 1, "X", 4, "abcd", 0},     // already full
        {"abcde", 1, "X", 4, "abcde", 0},   // already longer than the maximum
    };
    for (auto& c : rgcase) {
        SCOPED_TRACE(std::string(c.sz) + " + " + c.szIns);
        char rgch[32];
        memset(rgch, '#', sizeof rgch);
        strcpy(rgch, c.sz);
        EXPECT_EQ(InsertSzAt(rgch, c.ich, c.szIns, c.cchMax), c.cIns);
        EXPECT_STREQ(rgch, c.szWant);
        // Text already longer than the maximum occupies this byte itself: "abcde" has its NUL at
        // index 5, so the marker cannot be tested there.
        if ((int)strlen(c.sz) <= c.cchMax) {
            EXPECT_EQ(rgch[c.cchMax + 1], '#');  // nothing beyond the buffer of cchMax + 1
        }
    }
    char rgch[16] = "ab";
    EXPECT_EQ(InsertCharsAt(rgch, 1, '-', 3, 4), 2);
    EXPECT_STREQ(rgch, "a--b");
}

TEST(StringsEdit, Delete)
{
    // A run that goes past the end is cut to it, and a start before the text or at its NUL changes
    // nothing.
    struct { int ich; int cch; const char* szWant; } rgcase[] = {
        {2, 2, "abef"}, {4, 10, "abcd"}, {6, 1, "abcdef"}, {-1, 2, "abcdef"}, {0, 0, "abcdef"}, {0, 6, ""},
    };
    for (auto& c : rgcase) {
        char sz[8] = "abcdef";
        DeleteCharsFromSz(sz, c.ich, c.cch);
        EXPECT_STREQ(sz, c.szWant) << c.ich << "," << c.cch;
    }
    char sz[8] = "abc";
    DeleteCharAt(sz, 3);
    EXPECT_STREQ(sz, "abc");
    DeleteCharAt(sz, 2);
    EXPECT_STREQ(sz, "ab");

    unsigned char stz[8] = {3, 'a', 'b', 'c', 0};
    // The index counts characters from 0 and skips the count byte: 3 is the NUL of a
    // three-character text, and 1 is 'b' at stz[2]. A deletion has to keep both the count and the
    // NUL in step.
    DeleteCharFromStz(stz, 3);
    EXPECT_EQ(stz[0], 3);
    DeleteCharFromStz(stz, 1);
    EXPECT_EQ(stz[0], 2);
    EXPECT_STREQ((char*)stz + 1, "ac");
    unsigned char stz2[8] = {4, 'a', 'b', 'c', 'd', 0};
    DeleteCharsFromStz(stz2, 1, 2);
    EXPECT_EQ(stz2[0], 2);
    EXPECT_STREQ((char*)stz2 + 1, "ad");
}

TEST(StringsEdit, TruncateWithEllipsis)
{
    // The cut is the full length with the dots: 6 keeps three letters and adds three dots. At 3 no
    // letter would be left, so the text stays as it is even though it is longer than the cut.
    struct { const char* sz; int ich; const char* szWant; } rgcase[] = {
        {"abcdefgh", 6, "abc..."},
        {"abcdefgh", 7, "abcd..."},
        {"abcdefgh", 8, "abcdefgh"},    // fits: left alone
        {"abcde", 6, "abcde"},          // shorter than the cut: no dots, nothing written past it
        {"abcdefgh", 3, "abcdefgh"},    // no room for a letter before the dots
        {"ab\xC3\xA9" "cdef", 6, "ab..."},  // the dots would split é
    };
    for (auto& c : rgcase) {
        SCOPED_TRACE(std::string(c.sz) + " at " + std::to_string(c.ich));
        char sz[16];
        strcpy(sz, c.sz);
        TruncateSzWithEllipsis(sz, c.ich);
        EXPECT_STREQ(sz, c.szWant);
        StBuf st(c.sz);
        TruncateStWithEllipsis(st.rg, c.ich);
        EXPECT_EQ(st.Text(), c.szWant);
    }
    char sz[8] = "abcdef";
    TruncateSz(sz, 9);
    EXPECT_STREQ(sz, "abcdef");
    TruncateSz(sz, 2);
    EXPECT_STREQ(sz, "ab");
}

TEST(StringsEdit, BoundedAppendsAndCopies)
{
    char sz[16] = "abc";
    // The maximum is the length of the whole result without its NUL, not the number of characters
    // to append.
    EXPECT_STREQ(SzAppendMax(sz, "defg", 5), "abcde");
    EXPECT_STREQ(SzAppendMax(sz, "x", 5), "abcde");
    EXPECT_STREQ(SzAppendMax(sz, "x", 3), "abcde");  // already longer: unchanged
    strcpy(sz, "ab");
    EXPECT_STREQ(SzAppendPrefixMax(sz, "cdef", 2, 10), "abcd");
    StBuf st("xyz");
    EXPECT_STREQ(SzAppendStMax(sz, st.rg, 6), "abcdxy");

    char szPair[256];
    memset(szPair, '#', sizeof szPair);
    std::string sz200(200, 'a'), sz100(100, 'b');
    SzCatPair255(szPair, sz200.c_str(), sz100.c_str());
    EXPECT_EQ(std::string(szPair), sz200 + std::string(55, 'b'));

    char szList[12] = "";
    // The separator goes only between items, so the first one enters the empty list bare. Later,
    // "one; two" and "; " take 10 of the 11 characters, leaving one for "three".
    AppendSzWithSemicolon(szList, "one", 11);
    AppendSzWithSemicolon(szList, "two", 11);
    EXPECT_STREQ(szList, "one; two");
    AppendSzWithSemicolon(szList, "three", 11);
    EXPECT_STREQ(szList, "one; two; t");

    char rgch[8];
    memset(rgch, '#', sizeof rgch);
    // The last argument is the buffer size with the NUL, unlike the limits of the appends above: 4
    // bytes hold three characters.
    EXPECT_STREQ(FillSzMax(rgch, 'x', 10, 4), "xxx");
    EXPECT_EQ(rgch[4], '#');
    const char szSrc[] = "abcdefgh";
    // The end pointer is exclusive, so the range has six characters, of which three fit beside the
    // NUL. A range whose end lies before its start gives empty text.
    EXPECT_EQ(CopyRangeToSz(rgch, 4, szSrc + 1, szSrc + 7), 3);
    EXPECT_STREQ(rgch, "bcd");
    EXPECT_EQ(CopyRangeToSz(rgch, 4, szSrc + 5, szSrc + 2), 0);
    EXPECT_STREQ(rgch, "");

    // The plain bounded copy: cut to the buffer, null as "", and its own text moved down.
    struct { const char* sz; int cb; const char* szWant; } rgcopy[] = {
        {"abc", 8, "abc"}, {"abcdefg", 8, "abcdefg"}, {"abcdefgh", 8, "abcdefg"}, {nullptr, 8, ""}, {"ab", 1, ""},
    };
    for (const auto& c : rgcopy) {
        memset(rgch, '#', sizeof rgch);
        EXPECT_EQ(CopySzMax(rgch, c.cb, c.sz), (int)strlen(c.szWant)) << c.szWant;
        EXPECT_STREQ(rgch, c.szWant);
    }
    char szOwn[8] = "abcdef";
    // Source and destination overlap, so the copy must work like memmove; memcpy and strcpy leave
    // this case undefined.
    EXPECT_EQ(CopySzMax(szOwn, sizeof szOwn, szOwn + 2), 4);
    EXPECT_STREQ(szOwn, "cdef");
}

TEST(StringsEdit, CharacterEdits)
{
    // The source is cut to cchMax first and then stripped from the end, but never below one
    // character. Underscores and bytes of 0x80 and above count as part of the name; in "a$$" one
    // '$' goes and the other stays.
    struct { const char* szSrc; int cchMax; const char* szWant; } rgpunct[] = {
        {"foo();", 20, "foo"},
        {"a$$", 20, "a$"},            // stops after a removed '$'
        {"foo_", 20, "foo_"},
        {"foo\xC3\xA9.", 20, "foo\xC3\xA9"},
        {".", 20, "."},               // the first character stays
        {"..", 20, "."},
        {"abcdef.", 3, "abc"},
    };
    for (auto& c : rgpunct) {
        char sz[32];
        CopySzStripTrailingPunct(sz, c.szSrc, c.cchMax);
        EXPECT_STREQ(sz, c.szWant) << c.szSrc;
    }

    char sz[32];
    // Five characters are copied, "name.", and the trailing dot is then removed.
    CopySzStripDots(sz, "name...x", 5);
    EXPECT_STREQ(sz, "name");
    strcpy(sz, " \t a b \t");
    TrimBlanks(sz);
    EXPECT_STREQ(sz, "a b");
    strcpy(sz, " a b \t");
    TrimTrailingBlanks(sz);
    EXPECT_STREQ(sz, " a b");
    strcpy(sz, "a-b_c-");
    RemoveCharsInSet(sz, "-_");
    EXPECT_STREQ(sz, "abc");
    strcpy(sz, "a b\tc");
    BlanksToUnderscores(sz);
    EXPECT_STREQ(sz, "a_b_c");
    ReplaceChar(sz, '_', '.');
    // No dot stands at the end here, so the inner ones must survive.
    StripTrailingDots(sz);
    EXPECT_STREQ(sz, "a.b.c");
}

TEST(StringsTests, PrefixesWordsAndSearches)
{
    // The prefix comes first and leading underscores of both sides are set aside, so "_fo" matches
    // "__FOO".
    StBuf stFo("_fo"), stFoo("__FOO"), stFoox("foox"), stFooSt("foo");
    EXPECT_TRUE(FPrefixStNameNoCase(stFo.rg, stFoo.rg));
    EXPECT_FALSE(FPrefixStNameNoCase(stFoox.rg, stFooSt.rg));
    EXPECT_TRUE(FPrefixNameNoCase("_Get", "getValue"));
    EXPECT_FALSE(FPrefixNameNoCase("getValueX", "getValue"));
    // Only the first word of the first argument is compared, and it must match the second in full:
    // "Includes" is too long, and "inc lude" ends at its blank.
    EXPECT_TRUE(FEqualWordNoCase("Include rest", "include"));
    EXPECT_FALSE(FEqualWordNoCase("Includes", "include"));
    EXPECT_FALSE(FEqualWordNoCase("inc lude", "include"));
    EXPECT_TRUE(FSuffixSzNoCase("file.CPP", ".cpp"));
    // A suffix longer than the text must fail before any comparison, which would otherwise start
    // ahead of the text.
    EXPECT_FALSE(FSuffixSzNoCase("pp", "cpp"));

    // Mixed means that both an upper-case and a lower-case letter occur; underscores count as
    // neither.
    struct { const char* sz; bool fMixed; } rgmixed[] = {
        {"foo", false}, {"FOO", false}, {"Foo", true}, {"fOo", true}, {"_foo", false}, {"_Foo", true}, {"", false},
    };
    for (auto& c : rgmixed)
        EXPECT_EQ(FMixedCase(c.sz), c.fMixed) << c.sz;

    EXPECT_EQ(CchCommonPrefix("abcd", "abXd"), 2);
    EXPECT_EQ(CchCommonPrefixNoCase("abcd", "ABCx"), 3);
    // The first text is bounded by its count and the second by its NUL, and whichever ends sooner
    // limits the result.
    EXPECT_EQ(CchCommonPrefixRgch("abcdef", 3, "abcdef"), 3);
    EXPECT_EQ(CchCommonPrefixRgch("abcdef", 6, "ab"), 2);

    EXPECT_EQ(IchOfChar("abcb", 4, 'b'), 1);
    EXPECT_EQ(IchOfChar("abcb", 1, 'b'), -1);
    EXPECT_EQ(IchOfCharNoCase("abcB", 4, 'C'), 2);
    const char szT[] = "key=Value;rest";
    EXPECT_EQ(PchFindCharNoCase(szT, 'v'), szT + 4);
    EXPECT_EQ(PchFindCharNoCase(szT, 'z'), nullptr);
    // The earliest position in the text wins, not the order of the set: '=' at 3 is found before
    // ';' at 9.
    EXPECT_EQ(PchFindAnyOf(szT, ";="), szT + 3);
    EXPECT_EQ(PszFindSzBefore(szT, "Val", ';'), szT + 4);
    EXPECT_EQ(PszFindSzBefore(szT, "rest", ';'), nullptr);
    EXPECT_EQ(PszFindSzBefore(szT, "ue;", ';'), nullptr);  // must end before the stop
    const uint16_t rgw[] = {5, 7, 9};
    // The count is in 16-bit words, not bytes; with 2 the value 9 lies outside the range searched.
    EXPECT_EQ(PwFindWord(rgw, 3, 9), rgw + 2);
    EXPECT_EQ(PwFindWord(rgw, 2, 9), nullptr);
}

} // namespace
