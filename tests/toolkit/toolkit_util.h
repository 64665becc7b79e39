// toolkit_util.h: what the toolkit tests share: the screen set up with a test Options key, and a
// the DIB canvas of testutil.h.
#pragma once
#include <windows.h>
#include <gtest/gtest.h>
#include <cstdint>
#include <string>
#include <vector>

#include "testutil.h"
#include "toolbox/dlgalert.h"

extern const char szToolkitTestKey[];   // HKCU\Software\CorlithToolkitTest\Options

// A fresh Options key (deleted at the end), the system record and the screen set up with it.
class ScreenTest : public ::testing::Test {
protected:
    HKEY hkeyOptions = nullptr;
    void SetUp() override;
    void TearDown() override;
};

// The shared typed-string history, most recent first.
std::vector<std::string> DlgHistoryEntries();

// Lifts the suppression the tests run under (alerts shown, not logged) for one scope.
struct Unsuppressed {
    int c = 0;
    Unsuppressed()
    {
        while (FAlertsSuppressed()) {
            ResumeAlerts();
            ++c;
        }
    }
    ~Unsuppressed()
    {
        while (c--)
            SuppressAlerts();
    }
    Unsuppressed(const Unsuppressed&) = delete;
    Unsuppressed& operator=(const Unsuppressed&) = delete;
};
