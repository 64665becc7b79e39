// Registry keys and decimal text values: the per-user keys created with their class, the
// per-machine keys read-only or absent, numbers as text, strings that do not fit.
#include <gtest/gtest.h>
#include "testutil.h"
#include "toolbox/reg.h"
#include <cstring>
#include <string>

namespace {

// Runs the registry layer against the real per-user and per-machine registry. The fixture first
// closes the layer's keys and deletes what earlier tests left; each test then calls FRegInit and
// works through the handles that HkeyRegUser and HkeyRegMachine return. Those handles are state
// shared by the whole process, valid from FRegInit until RegShutdown. Several tests write or read
// through the plain Windows calls instead, so that the stored type, size and access rights are
// checked apart from the layer's own conversions.
const char szProduct[] = "Corlith\\4.0";
const wchar_t wszUserProduct[] = L"SOFTWARE\\Tamberlyn\\Corlith\\4.0";
const wchar_t wszTestProduct[] = L"SOFTWARE\\Tamberlyn\\CorlithRegTest";
const wchar_t wszMachineMaker[] = L"SOFTWARE\\Tamberlyn";
// SetUp deletes these names from the per-user product key. A test that writes a new value name
// there must add it here, or the value lives on into later tests and runs. RegTestMissing is left
// out because no test writes it.
const wchar_t* const rgwszTestValues[] = {L"RegTestNum", L"RegTestText", L"RegTestBool", L"RegTestDword",
                                          L"RegTestUser"};

// Six letters of two bytes each: 12 bytes of UTF-8, and 13 with the terminator that sizeof counts.
const char szCyr[] = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82";   // "Привет"

// Every test starts with no values of its own, no test product key and no per-machine key.
class RegTest : public ::testing::Test {
protected:
    // RegShutdown comes first so that no keys are still held from an earlier test when they are
    // deleted. Under the product key only the listed values and one subkey go, which leaves other
    // settings there alone; the test product and the per-machine maker key go as whole trees. The
    // delete results are ignored, since a key or value that is not there is the normal case.
    void SetUp() override
    {
        RegShutdown();
        HKEY hkey;
        if (::RegOpenKeyExW(HKEY_CURRENT_USER, wszUserProduct, 0, KEY_ALL_ACCESS, &hkey) == ERROR_SUCCESS) {
            for (const wchar_t* wsz : rgwszTestValues)
                ::RegDeleteValueW(hkey, wsz);
            ::RegDeleteTreeW(hkey, L"RegTestSub");
            ::RegCloseKey(hkey);
        }
        ::RegDeleteTreeW(HKEY_CURRENT_USER, wszTestProduct);
        ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, wszMachineMaker);
    }
    // Also runs after a failed ASSERT. Values in the per-user product key are not removed here;
    // the next SetUp does that.
    void TearDown() override
    {
        RegShutdown();
        ::RegDeleteTreeW(HKEY_CURRENT_USER, wszTestProduct);
        ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, wszMachineMaker);
    }
};

// Returns the class string a key was given when it was created. A key that cannot be opened gives
// "(missing)", which differs from a key without a class, whose result is empty.
std::wstring KeyClass(HKEY hkeyRoot, const wchar_t* wszPath)
{
    HKEY hkey;
    if (::RegOpenKeyExW(hkeyRoot, wszPath, 0, KEY_READ, &hkey) != ERROR_SUCCESS)
        return L"(missing)";
    wchar_t wsz[64] = L"";
    // Counted in characters, not bytes, with room for the terminator.
    DWORD cwch = 64;
    ::RegQueryInfoKeyW(hkey, wsz, &cwch, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                       nullptr);
    ::RegCloseKey(hkey);
    return wsz;
}

TEST_F(RegTest, InitCreatesPerUserKeysAndToleratesNoMachineKey)
{
    // A product of its own, because Windows stores the class only when a key is created and
    // ignores it when the key exists. SetUp has deleted this product's tree, so FRegInit has to
    // create the key here.
    ASSERT_EQ(FRegInit("CorlithRegTest\\1.0"), 1);
    EXPECT_NE(HkeyRegUserMaker(), nullptr);
    EXPECT_NE(HkeyRegUser(), nullptr);
    EXPECT_EQ(KeyClass(HKEY_CURRENT_USER, L"SOFTWARE\\Tamberlyn\\CorlithRegTest\\1.0"), L"Per-User Data");
    EXPECT_EQ(HkeyRegMachineMaker(), nullptr);
    EXPECT_EQ(HkeyRegMachine(), nullptr);
    int32_t n = 5;
    // With a null key the number getter fails and leaves the caller's 5 alone, so callers need not
    // test whether the per-machine key exists.
    EXPECT_FALSE(FRegGetInt(HkeyRegMachine(), "RegTestNum", &n));
    EXPECT_EQ(n, 5);
    // The default comes back exactly as passed: 3, not turned into 1.
    EXPECT_EQ(FRegGetBool(HkeyRegMachine(), "RegTestBool", 3), 3);
    EXPECT_EQ(HkeyOpenKey(HkeyRegMachine(), "Install", false), nullptr);
    EXPECT_TRUE(FRegSetSz(HkeyRegUser(), "RegTestText", "x"));
    RegShutdown();
    EXPECT_EQ(HkeyRegUser(), nullptr);
    // HkeyRegUser is null after the shutdown, so this write gets a null key and must fail.
    EXPECT_FALSE(FRegSetSz(HkeyRegUser(), "RegTestText", "x"));
    char sz[8];
    EXPECT_FALSE(FRegGetUserSz("RegTestText", sz, sizeof sz));
}

TEST_F(RegTest, NumbersRoundTripAsDecimalText)
{
    ASSERT_EQ(FRegInit(szProduct), 1);
    HKEY hkey = HkeyRegUser();
    // Parsing skips leading blanks, takes a sign, and stops at the first byte that is not a digit.
    // Text without digits reads as 0 and still succeeds, so the result tells only that the value
    // exists. 4000000000 is past INT_MAX and keeps its 32 bits: 4000000000 - 4294967296 =
    // -294967296.
    struct {
        std::string text;
        int32_t n;
    } cases[] = {
        {"-5", -5}, {"12abc", 12}, {"", 0}, {"abc", 0}, {"  42", 42}, {"+7", 7}, {"2147483647", INT_MAX},
        {"-2147483648", INT_MIN}, {"4000000000", (int32_t)4000000000u},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(FRegSetSz(hkey, "RegTestNum", c.text.c_str()));
        // No case expects 99, so an output that was never written shows up.
        int32_t n = 99;
        EXPECT_TRUE(FRegGetInt(hkey, "RegTestNum", &n));
        EXPECT_EQ(n, c.n);
    }
    // Written as REG_SZ decimal text.
    struct {
        bool fSigned;
        int64_t v;
        const wchar_t* wsz;
    } writes[] = {{true, -5, L"-5"}, {true, INT_MIN, L"-2147483648"}, {false, 4000000000LL, L"4000000000"},
                  {false, 0, L"0"}};
    for (auto& w : writes) {
        SCOPED_TRACE(w.v);
        LONG res = w.fSigned ? RegWriteInt(hkey, "RegTestNum", (int32_t)w.v)
                             : RegWriteUint(hkey, "RegTestNum", (uint32_t)w.v);
        ASSERT_EQ(res, ERROR_SUCCESS);
        wchar_t wsz[32];
        DWORD cb = sizeof wsz, type = 0;
        // Read with the plain Windows call, since FRegGetInt would hide the stored type and
        // length.
        ASSERT_EQ(::RegQueryValueExW(hkey, L"RegTestNum", nullptr, &type, (BYTE*)wsz, &cb), ERROR_SUCCESS);
        EXPECT_EQ(type, (DWORD)REG_SZ);
        EXPECT_STREQ(wsz, w.wsz);
        // In bytes: "-5" is two characters and a terminator, so (2 + 1) * 2 = 6.
        EXPECT_EQ(cb, (wcslen(w.wsz) + 1) * 2);   // the terminator counted
        int32_t n = 0;
        EXPECT_TRUE(FRegGetInt(hkey, "RegTestNum", &n));
        EXPECT_EQ(n, (int32_t)(uint32_t)w.v);   // an unsigned number keeps its bits
    }
    int32_t n = 99;
    // A missing value leaves the output as it was, so callers can put their default in n
    // beforehand.
    EXPECT_FALSE(FRegGetInt(hkey, "RegTestMissing", &n));
    EXPECT_EQ(n, 99);

    // The default counts only when the value is missing. Text that is present is read as a number
    // and any nonzero one gives 1, so "no" is 0 even with a default of 1.
    struct {
        const char* text;   // null: the value is missing
        int fDefault;
        int f;
    } bools[] = {{nullptr, 1, 1}, {nullptr, 0, 0}, {"0", 1, 0}, {"7", 0, 1}, {"-1", 0, 1}, {"no", 1, 0}};
    for (auto& b : bools) {
        SCOPED_TRACE(b.text ? b.text : "(missing)");
        if (b.text) {
            ASSERT_TRUE(FRegSetSz(hkey, "RegTestBool", b.text));
        } else {
            ::RegDeleteValueW(hkey, L"RegTestBool");
        }
        EXPECT_EQ(FRegGetBool(hkey, "RegTestBool", b.fDefault), b.f);
    }
}

TEST_F(RegTest, StringsAndUserValues)
{
    ASSERT_EQ(FRegInit(szProduct), 1);
    HKEY hkey = HkeyRegUser();
    ASSERT_TRUE(FRegSetSz(hkey, "RegTestText", szCyr));
    char sz[64];
    EXPECT_TRUE(FRegGetSz(hkey, "RegTestText", sz, sizeof sz));
    EXPECT_STREQ(sz, szCyr);
    // One byte short: a failure and the empty text, never a cut or an empty value read as success.
    char szShort[sizeof szCyr - 1];
    // Filled so that the empty text must have been written by the call. The buffer has 12 bytes,
    // enough for the letters but not for their terminator.
    memset(szShort, 'x', sizeof szShort);
    EXPECT_FALSE(FRegGetSz(hkey, "RegTestText", szShort, sizeof szShort));
    EXPECT_EQ(szShort[0], 0);
    // CJK: the UTF-16 form (8 bytes) fits 9 bytes, the UTF-8 one (10) does not.
    ASSERT_TRUE(FRegSetSz(hkey, "RegTestText", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"));
    char sz9[9];
    memset(sz9, 'x', sizeof sz9);
    EXPECT_FALSE(FRegGetSz(hkey, "RegTestText", sz9, sizeof sz9));
    EXPECT_EQ(sz9[0], 0);
    char sz10[10];
    EXPECT_TRUE(FRegGetSz(hkey, "RegTestText", sz10, sizeof sz10));
    EXPECT_STREQ(sz10, "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E");
    // sz still holds the Cyrillic text from above, so this shows that a missing value empties the
    // buffer, unlike FRegGetInt, which keeps its output.
    EXPECT_FALSE(FRegGetSz(hkey, "RegTestMissing", sz, sizeof sz));
    EXPECT_STREQ(sz, "");

    // A value of another type is read as its bytes, and still ends in a NUL.
    DWORD dw = 0x44434241;   // "ABCD"
    ASSERT_EQ(::RegSetValueExW(hkey, L"RegTestDword", 0, REG_DWORD, (const BYTE*)&dw, 4), ERROR_SUCCESS);
    EXPECT_TRUE(FRegGetSz(hkey, "RegTestDword", sz, sizeof sz));
    EXPECT_STREQ(sz, "ABCD");
    char sz4[4];
    // The four bytes leave no room for a terminator, so the last one is dropped and the call still
    // succeeds. Text that does not fit fails instead.
    EXPECT_TRUE(FRegGetSz(hkey, "RegTestDword", sz4, sizeof sz4));
    EXPECT_STREQ(sz4, "ABC");

    EXPECT_EQ(RegSetUserSz("RegTestUser", szCyr), ERROR_SUCCESS);
    char szUser[4096];
    EXPECT_TRUE(FRegGetUserSz("RegTestUser", szUser, sizeof szUser));
    EXPECT_STREQ(szUser, szCyr);
    EXPECT_EQ(RegDeleteUserValue("RegTestUser"), ERROR_SUCCESS);
    // The second delete finds nothing and passes on the Windows error code.
    EXPECT_EQ(RegDeleteUserValue("RegTestUser"), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(FRegGetUserSz("RegTestUser", szUser, sizeof szUser));
}

TEST_F(RegTest, SubkeysOpenForQueryOrWrite)
{
    ASSERT_EQ(FRegInit(szProduct), 1);
    // Asking for write access does not create the subkey; only HkeyCreateSubkey does.
    EXPECT_EQ(HkeyOpenKey(HkeyRegUser(), "RegTestSub", true), nullptr);
    HKEY hsub = HkeyCreateSubkey(HkeyRegUser(), "RegTestSub");
    ASSERT_NE(hsub, nullptr);
    EXPECT_TRUE(FRegSetSz(hsub, "v", "1"));
    ::RegCloseKey(hsub);
    HKEY hRead = HkeyOpenKey(HkeyRegUser(), "RegTestSub", false);
    ASSERT_NE(hRead, nullptr);
    int32_t n = 0;
    EXPECT_TRUE(FRegGetInt(hRead, "v", &n));
    EXPECT_EQ(n, 1);
    EXPECT_EQ(RegWriteInt(hRead, "v", 2), ERROR_ACCESS_DENIED);   // query access only
    ::RegCloseKey(hRead);
    HKEY hWrite = HkeyOpenKey(HkeyRegUser(), "RegTestSub", true);
    ASSERT_NE(hWrite, nullptr);
    EXPECT_EQ(RegWriteInt(hWrite, "v", 2), ERROR_SUCCESS);
    ::RegCloseKey(hWrite);
    EXPECT_EQ(HkeyCreateSubkey(nullptr, "x"), nullptr);
}

TEST_F(RegTest, MachineKeyOpensReadOnly)
{
    // The installer's key.
    HKEY hkey;
    // Made before FRegInit, which opens this key but does not create it. Creating it under
    // HKEY_LOCAL_MACHINE needs administrator rights; without them the test stops here.
    ASSERT_EQ(::RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Tamberlyn\\Corlith\\4.0", 0, nullptr, 0,
                                KEY_ALL_ACCESS, nullptr, &hkey, nullptr),
              ERROR_SUCCESS);
    // 6 bytes: two characters and the terminator, two bytes each.
    ASSERT_EQ(::RegSetValueExW(hkey, L"RegTestNum", 0, REG_SZ, (const BYTE*)L"-9", 6), ERROR_SUCCESS);
    HKEY hInstall;
    ASSERT_EQ(::RegCreateKeyExW(hkey, L"Install", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hInstall, nullptr),
              ERROR_SUCCESS);
    ::RegCloseKey(hInstall);
    ::RegCloseKey(hkey);

    ASSERT_EQ(FRegInit(szProduct), 1);
    ASSERT_NE(HkeyRegMachineMaker(), nullptr);
    ASSERT_NE(HkeyRegMachine(), nullptr);
    int32_t n = 0;
    EXPECT_TRUE(FRegGetInt(HkeyRegMachine(), "RegTestNum", &n));
    EXPECT_EQ(n, -9);
    EXPECT_FALSE(FRegSetSz(HkeyRegMachine(), "RegTestNum", "1"));
    // The same process has just created and written this key, so the refusal comes from the access
    // the handle was opened with, not from the user's rights.
    EXPECT_EQ(RegWriteInt(HkeyRegMachine(), "RegTestNum", 1), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegWriteInt(HkeyRegMachineMaker(), "RegTestNum", 1), ERROR_ACCESS_DENIED);
    HKEY hOpen = HkeyOpenKey(HkeyRegMachine(), "Install", false);
    EXPECT_NE(hOpen, nullptr);
    ::RegCloseKey(hOpen);
    EXPECT_TRUE(FRegGetInt(HkeyRegMachine(), "RegTestNum", &n));
    EXPECT_EQ(n, -9);   // unchanged
}

} // namespace
