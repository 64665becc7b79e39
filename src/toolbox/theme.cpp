// theme.cpp: the visual-styles library, looked up entry by entry on first use.
#include "toolbox/theme.h"
#include "toolbox/util.h"

namespace {
// Binds the system's visual-styles functions at run time so that callers work with or without
// them. FLoadThemeLibrary loads the module into themeLib; the wrappers then get their entries from
// PfnOf, cast them to the matching type and fall back to a fixed behaviour when there is none. The
// remote bar and fAppTheming can hold theming back on top of that, though the five handle and
// drawing wrappers at the end consult neither.
typedef BOOL(WINAPI* PfnIsThemeActive)();
typedef BOOL(WINAPI* PfnIsAppThemed)();
typedef HANDLE(WINAPI* PfnOpenThemeData)(HWND, LPCWSTR);
typedef HRESULT(WINAPI* PfnCloseThemeData)(HANDLE);
typedef HRESULT(WINAPI* PfnDrawThemeBackground)(HANDLE, HDC, int, int, const RECT*, const RECT*);
typedef HRESULT(WINAPI* PfnGetThemeFont)(HANDLE, HDC, int, int, int, LOGFONTW*);
typedef BOOL(WINAPI* PfnIsThemePartDefined)(HANDLE, int, int);
typedef void(WINAPI* PfnSetThemeAppProperties)(DWORD);
typedef DWORD(WINAPI* PfnGetThemeAppProperties)();
typedef HRESULT(WINAPI* PfnEnableThemeDialogTexture)(HWND, DWORD);
typedef HRESULT(WINAPI* PfnSetWindowTheme)(HWND, LPCWSTR, LPCWSTR);

// Indexes rgszEntry and the arrays in ThemeLibrary, so the names must stay in this order and cslot
// last.
enum Slot {
    slotIsThemeActive, slotIsAppThemed, slotOpenThemeData, slotCloseThemeData, slotDrawThemeBackground,
    slotGetThemeFont, slotIsThemePartDefined, slotSetThemeAppProperties, slotGetThemeAppProperties,
    slotEnableThemeDialogTexture, slotSetWindowTheme, cslot
};
const char* const rgszEntry[cslot] = {
    "IsThemeActive", "IsAppThemed", "OpenThemeData", "CloseThemeData", "DrawThemeBackground", "GetThemeFont",
    "IsThemePartDefined", "SetThemeAppProperties", "GetThemeAppProperties", "EnableThemeDialogTexture",
    "SetWindowTheme",
};

// The pointers belong to one loaded module, so the whole struct is cleared on load and unload.
struct ThemeLibrary {
    HMODULE hmod;
    bool    rgfLooked[cslot];   // the slot was looked up (found or not)
    void*   rgpfn[cslot];
};
ThemeLibrary themeLib;
const wchar_t* wszThemeLib = L"UxTheme.dll";
bool fAppTheming = true;
bool fNoThemesRemote;
const int propThemeFont = 210;
const DWORD grfThemeAppAll = 0x7;   // non-client, controls, web content

void* PfnOf(Slot slot)
{
    if (!themeLib.hmod)
        return nullptr;
    // A missing entry is remembered as null too, which saves asking for it again.
    if (!themeLib.rgfLooked[slot]) {
        themeLib.rgpfn[slot] = (void*)::GetProcAddress(themeLib.hmod, rgszEntry[slot]);
        themeLib.rgfLooked[slot] = true;
    }
    return themeLib.rgpfn[slot];
}
} // namespace

bool FLoadThemeLibrary()
{
    // Returning early keeps to one LoadLibraryW per FreeLibrary. After a failed load hmod stays
    // null, so the next call tries again.
    if (themeLib.hmod)
        return true;
    themeLib = ThemeLibrary{};
    themeLib.hmod = ::LoadLibraryW(wszThemeLib);
    return themeLib.hmod != nullptr;
}

void FreeThemeLibrary()
{
    if (themeLib.hmod)
        ::FreeLibrary(themeLib.hmod);
    themeLib = ThemeLibrary{};
}

// Keeps the pointer, not a copy, so wszName must stay valid for later loads.
void SetThemeLibraryNameForTest(const wchar_t* wszName)
{
    FreeThemeLibrary();
    wszThemeLib = wszName ? wszName : L"UxTheme.dll";
}

void SetRemoteNoThemes(bool f) { fNoThemesRemote = f; }
bool FThemesBarredRemotely() { return fNoThemesRemote && FRemoteSession(); }

bool FAppThemed()
{
    if (!themeLib.hmod || FThemesBarredRemotely() || !fAppTheming)
        return false;
    auto pfn = (PfnIsAppThemed)PfnOf(slotIsAppThemed);
    // With the library loaded, an absent entry counts as themed.
    return pfn ? pfn() != 0 : true;
}

bool FThemeActive()
{
    if (!themeLib.hmod || FThemesBarredRemotely() || !fAppTheming)
        return false;
    // A missing IsThemeActive does not decide the answer; FAppThemed then does.
    auto pfn = (PfnIsThemeActive)PfnOf(slotIsThemeActive);
    if (pfn && !pfn())
        return false;
    return FAppThemed();
}

void SetAppTheming(bool fOn)
{
    // Without the library just the switch is recorded; call again after loading to pass it on.
    fAppTheming = fOn;
    if (!themeLib.hmod)
        return;
    auto pfnSet = (PfnSetThemeAppProperties)PfnOf(slotSetThemeAppProperties);
    if (!pfnSet)
        return;
    // The remote bar wins over fOn. Turning off clears the three low bits, so 0x7 becomes 0, and
    // keeps other bits that were set.
    if (FThemesBarredRemotely() || !fOn) {
        auto pfnGet = (PfnGetThemeAppProperties)PfnOf(slotGetThemeAppProperties);
        if (pfnGet)
            pfnSet(pfnGet() & ~grfThemeAppAll);
    } else {
        pfnSet(grfThemeAppAll);
    }
}

void ThemeEnableDialogTexture(HWND hwnd, DWORD flags)
{
    if (!themeLib.hmod || FThemesBarredRemotely())
        return;
    auto pfn = (PfnEnableThemeDialogTexture)PfnOf(slotEnableThemeDialogTexture);
    if (pfn)
        pfn(hwnd, flags);
}

void ThemeSetWindowTheme(HWND hwnd, const wchar_t* wszApp, const wchar_t* wszIdList)
{
    if (!themeLib.hmod || FThemesBarredRemotely())
        return;
    auto pfn = (PfnSetWindowTheme)PfnOf(slotSetWindowTheme);
    if (pfn)
        pfn(hwnd, wszApp, wszIdList);
}

Htheme HthemeOpen(HWND hwnd, const wchar_t* wszClassList)
{
    auto pfn = (PfnOpenThemeData)PfnOf(slotOpenThemeData);
    return pfn ? pfn(hwnd, wszClassList) : nullptr;
}

// The fallback 1 is S_FALSE, which SUCCEEDED accepts, so a caller must compare with S_OK to tell a
// missing entry from success.
HRESULT ThemeClose(Htheme htheme)
{
    auto pfn = (PfnCloseThemeData)PfnOf(slotCloseThemeData);
    return pfn ? pfn(htheme) : 1;
}

HRESULT ThemeDrawBackground(Htheme htheme, HDC hdc, int part, int state, const RECT* prc, const RECT* prcClip)
{
    auto pfn = (PfnDrawThemeBackground)PfnOf(slotDrawThemeBackground);
    return pfn ? pfn(htheme, hdc, part, state, prc, prcClip) : 1;
}

HRESULT ThemeGetFont(Htheme htheme, HDC hdc, int part, int state, LOGFONTW* plf)
{
    auto pfn = (PfnGetThemeFont)PfnOf(slotGetThemeFont);
    return pfn ? pfn(htheme, hdc, part, state, propThemeFont, plf) : 1;
}

bool FThemePartDefined(Htheme htheme, int part, int state)
{
    // PfnOf gives null both without the library and for a missing entry; this test tells them
    // apart, since the answers differ.
    if (!themeLib.hmod)
        return false;
    auto pfn = (PfnIsThemePartDefined)PfnOf(slotIsThemePartDefined);
    return pfn ? pfn(htheme, part, state) != 0 : true;
}
