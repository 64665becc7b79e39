// reg.h: the program's registry keys and its text values. Every value written is REG_SZ;
// numbers are decimal text. Failures come back as false or as the registry status (0 =
// success); nothing is raised or logged here. UI thread only.
#pragma once
#include <windows.h>
#include <cstdint>

// Creates or opens HKEY_CURRENT_USER\SOFTWARE\Tamberlyn and its product subkey szProduct
// ("Corlith\\4.0"), class "Per-User Data", all access (either failing: 0), then opens the
// per-machine keys of the same path for querying values only (left null when absent). 1.
int  FRegInit(const char* szProduct);
void RegShutdown();   // closes the keys that are open and clears them

HKEY HkeyRegUserMaker();      // HKEY_CURRENT_USER\SOFTWARE\Tamberlyn; null before FRegInit
HKEY HkeyRegUser();           // the per-user product key
HKEY HkeyRegMachineMaker();   // HKEY_LOCAL_MACHINE\SOFTWARE\Tamberlyn (read-only), or null
HKEY HkeyRegMachine();        // the per-machine product key (read-only), or null

// Creates or opens a subkey with all access, else with query access only; null on failure.
HKEY HkeyCreateSubkey(HKEY hkeyParent, const char* szName);
// Opens an existing subkey with all access (fWrite) or query access only; null on failure.
HKEY HkeyOpenKey(HKEY hkeyParent, const char* szName, bool fWrite);

bool FRegSetSz(HKEY hkey, const char* szName, const char* sz);
// Reads the value's bytes (the stored type is not checked) into szBuf, always terminated. False
// when the value is missing or does not fit.
bool FRegGetSz(HKEY hkey, const char* szName, char* szBuf, int cbBuf);
LONG RegWriteUint(HKEY hkey, const char* szName, uint32_t u);   // "%u"
LONG RegWriteInt(HKEY hkey, const char* szName, int32_t n);     // "%d"
// Reads the text (at most 255 bytes) as a decimal number: leading blanks and a sign allowed,
// reading stops at the first non-digit, no digits give 0. Taken modulo 2^32, so a number written
// with RegWriteUint reads back with the same bits. *pn is untouched on failure.
bool FRegGetInt(HKEY hkey, const char* szName, int32_t* pn);
// fDefault when the value cannot be read; else 1 when its number is not 0, else 0.
int  FRegGetBool(HKEY hkey, const char* szName, int fDefault);

// Values of the per-user product key (the macro language's registry functions).
LONG RegSetUserSz(const char* szName, const char* sz);
bool FRegGetUserSz(const char* szName, char* szBuf, int cbBuf);
LONG RegDeleteUserValue(const char* szName);
