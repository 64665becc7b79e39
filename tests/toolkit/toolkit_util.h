// toolkit_util.h: what the toolkit tests share: the screen set up with a test Options key, and a
// 32-bit DIB section to draw into and read pixels from.
#pragma once
#include <windows.h>
#include <gtest/gtest.h>
#include <cstdint>
#include <string>
#include <vector>

#include "toolbox/dlgalert.h"

extern const char szToolkitTestKey[];   // HKCU\Software\CorlithToolkitTest\Options

// A fresh Options key (deleted at the end), the system record and the screen set up with it.
class ScreenTest : public ::testing::Test {
protected:
    HKEY hkeyOptions = nullptr;
    void SetUp() override;
    void TearDown() override;
};

// A top-down 32-bit DIB section selected into a memory DC.
class DibCanvas {
public:
    DibCanvas(int cx, int cy, COLORREF rgbFill = RGB(255, 255, 255));
    ~DibCanvas();
    DibCanvas(const DibCanvas&) = delete;
    DibCanvas& operator=(const DibCanvas&) = delete;
    HDC Hdc() const { return hdc_; }
    COLORREF At(int x, int y) const;   // flushes GDI first
    int Count(COLORREF rgb) const;     // pixels of that colour
    void Fill(COLORREF rgb);

private:
    HDC hdc_ = nullptr;
    HBITMAP hbmp_ = nullptr;
    HGDIOBJ hbmpOld_ = nullptr;
    uint32_t* px_ = nullptr;
    int cx_, cy_;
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
