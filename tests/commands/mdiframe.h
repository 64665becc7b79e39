// mdiframe.h: a frame with an MDI client for the window and link command tests, documents made
// from numbered lines, and a message pump.
#pragma once
#include <gtest/gtest.h>
#include "testframe.h"
#include "dlgsteps.h"
#include "docfixture.h"
#include "hangguard.h"
#include "display/sw.h"
#include "display/swmdi.h"
#include "doc/doc.h"
#include "shell/applyopts.h"
#include "shell/keymap.h"
#include "toolbox/dlgalert.h"
#include "toolbox/mdi.h"
#include "toolbox/shellsvc.h"
#include <windows.h>
#include <string>
#include <vector>


// Each test gets its own MDI frame from SetUp, fills it through NewDoc and NewWindow, and lets
// Pump deliver the window messages that result. The fixture keeps every document NewDoc makes in
// docs, but a command under test may close one first, so TearDown asks FDocListed before freeing
// it.
inline void Pump(int ms = 30)
{
    // Unsigned subtraction keeps the elapsed time right when the tick count wraps, and the do loop
    // drains the queue once even for ms = 0.
    DWORD t0 = ::GetTickCount();
    do {
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
        ::Sleep(5);
    } while (::GetTickCount() - t0 < static_cast<DWORD>(ms));
}

// Follows the pswNextMru links from the current window, skipping entries that have no hwnd.
inline std::vector<Sw*> Mru()
{
    std::vector<Sw*> v;
    for (Sw* psw = PswCurrent(); psw; psw = psw->pswNextMru)
        if (psw->hwnd)
            v.push_back(psw);
    return v;
}

// Compares addresses only and never reads through pdoc, so a pointer to a freed document may be
// passed.
inline bool FDocListed(const Doc* pdoc)
{
    for (Doc* p = pdocFirst; p; p = p->next)
        if (p == pdoc)
            return true;
    return false;
}

class WindowCmds : public ::testing::Test {
protected:
    HWND hwndFrame = nullptr;
    DisplayOptions optsSaved;
    std::vector<Doc*> docs;
    HangGuard guard{::testing::UnitTest::GetInstance()->current_test_info()->name()};

    static void SetUpTestSuite()
    {
        ASSERT_TRUE(FStartDlgsWithList());
        InitKeyMaps();   // Ctrl+Tab and Ctrl+Shift+Tab run Last Window
    }
    void SetUp() override
    {
        optsSaved = DisplayOpts();
        DisplayOpts().fNoCascade = 1;
        DisplayOpts().MaximizeNewWindows = 0;
        hwndFrame = CreateTestMdiFrame(L"corWindCmdFrame", true, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 900, 700);
        ASSERT_TRUE(hwndFrame);
        SetSwForegroundForTest(1);
        SuppressAlerts();
    }
    void TearDown() override
    {
        ResumeAlerts();
        // Windows go before the documents they show, and pdocCurrent is cleared so it cannot point
        // at a freed one.
        CloseAllSourceWindows();
        pdocCurrent = nullptr;
        for (Doc* pdoc : docs)
            if (FDocListed(pdoc))
                DocFree(pdoc, false);
        DestroyMdiTestFrame(hwndFrame);
        DisplayOpts() = optsSaved;
    }
    Doc* NewDoc(const char* szPath, int cln = 40)
    {
        std::vector<std::string> lines;
        for (int i = 0; i < cln; ++i)
            lines.push_back("line " + std::to_string(i));
        DocPtr pdoc = PdocFromLines(lines);
        EXPECT_TRUE(pdoc && FDocSetPath(pdoc.get(), szPath));
        pdoc->flags &= ~fDocDirty;   // closing asks nothing
        // Ownership passes from the DocPtr to docs; the returned pointer is for use only, and
        // TearDown frees it.
        docs.push_back(pdoc.release());
        return docs.back();
    }
    Sw* NewWindow(Doc* pdoc)
    {
        Sw* psw = SwCreatePlain(pdoc, -1);
        EXPECT_TRUE(psw);
        Pump(10);
        return psw;
    }
};
