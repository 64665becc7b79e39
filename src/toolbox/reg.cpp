// reg.cpp: the program's registry keys and text values.
#include "toolbox/reg.h"
#include "toolbox/winuni.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Holds four process-wide registry handles, a shared key and a product key under the current user
// and the same pair under the local machine, and stores settings in them as text. FRegInit must
// run before the handles are of use: it needs both user keys but accepts null machine keys, and
// RegShutdown closes whatever is open. Writes go through SetSz and reads through FRegGetSz, where
// a null handle becomes a failure result, so numbers and flags are just conversions around those
// two.
const char szMakerPath[] = "SOFTWARE\\Tamberlyn";
const char szUserClass[] = "Per-User Data";

HKEY hkeyUserMaker;
HKEY hkeyUser;
HKEY hkeyMachineMaker;
HKEY hkeyMachine;

HKEY HkeyCreateUserKey(HKEY hkeyParent, const char* szPath)
{
    HKEY hkey = nullptr;
    DWORD disposition;
    if (RegCreateKeyExUtf8(hkeyParent, szPath, 0, szUserClass, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                           &hkey, &disposition) != ERROR_SUCCESS)
        return nullptr;
    return hkey;
}

void CloseKey(HKEY* phkey)
{
    if (*phkey)
        ::RegCloseKey(*phkey);
    *phkey = nullptr;
}

} // namespace

int FRegInit(const char* szProduct)
{
    // Closing first lets a second call switch products without leaking the handles of the previous
    // one.
    RegShutdown();
    hkeyUserMaker = HkeyCreateUserKey(HKEY_CURRENT_USER, szMakerPath);
    if (!hkeyUserMaker)
        return 0;
    hkeyUser = HkeyCreateUserKey(hkeyUserMaker, szProduct);
    if (!hkeyUser) {
        // Both user handles end up null after a failure, so no caller sees a shared key without
        // its product key.
        CloseKey(&hkeyUserMaker);
        return 0;
    }
    hkeyMachineMaker = HkeyOpenKey(HKEY_LOCAL_MACHINE, szMakerPath, false);
    // HkeyOpenKey accepts a null parent, so a missing shared machine key simply leaves this one
    // null too.
    hkeyMachine = HkeyOpenKey(hkeyMachineMaker, szProduct, false);
    return 1;
}

void RegShutdown()
{
    CloseKey(&hkeyUser);
    CloseKey(&hkeyUserMaker);
    CloseKey(&hkeyMachine);
    CloseKey(&hkeyMachineMaker);
}

HKEY HkeyRegUserMaker() { return hkeyUserMaker; }
HKEY HkeyRegUser() { return hkeyUser; }
HKEY HkeyRegMachineMaker() { return hkeyMachineMaker; }
HKEY HkeyRegMachine() { return hkeyMachine; }

HKEY HkeyCreateSubkey(HKEY hkeyParent, const char* szName)
{
    if (!hkeyParent)
        return nullptr;
    HKEY hkey = nullptr;
    DWORD disposition;
    if (RegCreateKeyExUtf8(hkeyParent, szName, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &hkey,
                           &disposition) == ERROR_SUCCESS)
        return hkey;
    // An existing key that refuses full access can still be opened for reading; a later write
    // through such a handle fails with a status.
    if (RegCreateKeyExUtf8(hkeyParent, szName, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_QUERY_VALUE, nullptr, &hkey,
                           &disposition) == ERROR_SUCCESS)
        return hkey;
    return nullptr;
}

HKEY HkeyOpenKey(HKEY hkeyParent, const char* szName, bool fWrite)
{
    HKEY hkey = nullptr;
    if (!hkeyParent
        || RegOpenKeyExUtf8(hkeyParent, szName, 0, fWrite ? KEY_ALL_ACCESS : KEY_QUERY_VALUE, &hkey) != ERROR_SUCCESS)
        return nullptr;
    return hkey;
}

namespace {

LONG SetSz(HKEY hkey, const char* szName, const char* sz)
{
    if (!hkey)
        return ERROR_INVALID_HANDLE;
    if (!sz)
        sz = "";
    // The byte count includes the terminating NUL, which REG_SZ data is expected to carry.
    return RegSetValueExUtf8(hkey, szName, 0, REG_SZ, (const BYTE*)sz, (DWORD)strlen(sz) + 1);
}

} // namespace

bool FRegSetSz(HKEY hkey, const char* szName, const char* sz) { return SetSz(hkey, szName, sz) == ERROR_SUCCESS; }

bool FRegGetSz(HKEY hkey, const char* szName, char* szBuf, int cbBuf)
{
    if (!szBuf || cbBuf <= 0)
        return false;
    // Clearing comes before the handle test, so even a null key leaves an empty string in the
    // buffer.
    memset(szBuf, 0, (size_t)cbBuf);
    if (!hkey)
        return false;
    DWORD cb = (DWORD)cbBuf;
    DWORD type;
    if (RegQueryValueExUtf8(hkey, szName, nullptr, &type, (BYTE*)szBuf, &cb) != ERROR_SUCCESS) {
        szBuf[0] = 0;
        return false;
    }
    szBuf[cbBuf - 1] = 0;   // a value of another type may fill the buffer without a NUL
    return true;
}

LONG RegWriteUint(HKEY hkey, const char* szName, uint32_t u)
{
    char sz[16];
    snprintf(sz, sizeof sz, "%u", u);
    return SetSz(hkey, szName, sz);
}

LONG RegWriteInt(HKEY hkey, const char* szName, int32_t n)
{
    char sz[16];
    snprintf(sz, sizeof sz, "%d", n);
    return SetSz(hkey, szName, sz);
}

bool FRegGetInt(HKEY hkey, const char* szName, int32_t* pn)
{
    // The parse is 64 bits wide because "4294967295" must come back as the bits of -1; a 32-bit
    // signed parse would stop at 2147483647.
    char sz[256];
    if (!FRegGetSz(hkey, szName, sz, sizeof sz))
        return false;
    *pn = (int32_t)(uint32_t)strtoll(sz, nullptr, 10);
    return true;
}

int FRegGetBool(HKEY hkey, const char* szName, int fDefault)
{
    int32_t n;
    if (!FRegGetInt(hkey, szName, &n))
        return fDefault;
    // Readable text without digits parses as 0 and so gives 0 here, not fDefault.
    return n != 0;
}

LONG RegSetUserSz(const char* szName, const char* sz) { return SetSz(hkeyUser, szName, sz); }

bool FRegGetUserSz(const char* szName, char* szBuf, int cbBuf) { return FRegGetSz(hkeyUser, szName, szBuf, cbBuf); }

LONG RegDeleteUserValue(const char* szName)
{
    if (!hkeyUser)
        return ERROR_INVALID_HANDLE;
    return RegDeleteValueUtf8(hkeyUser, szName);
}
