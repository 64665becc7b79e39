// toolkit_util.cpp: the toolkit tests' shared fixture, canvas and history reader.
#include "toolkit_util.h"
#include "testutil.h"
#include "toolbox/dlgedit.h"
#include "toolbox/draw.h"
#include "toolbox/erc.h"
#include "toolbox/reg.h"
#include "toolbox/screen.h"
#include "toolbox/util.h"

// Gives each test a fresh registry key with the utilities and the screen set up from it, undoes
// that afterwards, and copies the dialog history into strings.
const char szToolkitTestKey[] = "Software\\CorlithToolkitTest\\Options";

void ScreenTest::SetUp()
{
    ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\CorlithToolkitTest");
    hkeyOptions = HkeyCreateSubkey(HKEY_CURRENT_USER, szToolkitTestKey);
    // A fatal failure in SetUp skips the test body, but TearDown still runs.
    ASSERT_NE(hkeyOptions, nullptr);
    ASSERT_TRUE(FInitUtils(hkeyOptions));
    screenSeams = ScreenSeams{};
    ASSERT_TRUE(FInitScreen(hkeyOptions));
    ErcClear();
}

void ScreenTest::TearDown()
{
    // Reset before FreeScreen, so that a test's seams don't carry over.
    screenSeams = ScreenSeams{};
    FreeScreen();
    ::RegCloseKey(hkeyOptions);
    ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\CorlithToolkitTest");
    ReadTerminalSettings(nullptr);
    ErcClear();
}

std::vector<std::string> DlgHistoryEntries()
{
    std::vector<std::string> v;
    for (int i = 0; i < CDlgHistory(); ++i) {
        char sz[256];
        GetDlgHistoryEntry(i, sz);
        v.push_back(sz);
    }
    return v;
}
