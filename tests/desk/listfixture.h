// listfixture.h: what the list panel tests share: the desk's frame holding real source windows on
// documents made from lines (C or C++ ones parsed, so that carets have symbols), the Window
// List and window tab options back at their defaults, and a count of paints a window gets.
#pragma once
#include "deskfixture.h"
#include "docfixture.h"
#include "commands/cmddoc.h"
#include "desk/listerwindow.h"
#include "desk/winpal.h"
#include "desk/wintabpal.h"
#include "display/sw.h"
#include "display/swmdi.h"
#include "doc/doc.h"
#include "doc/doclang.h"
#include "lang/parse.h"
#include "shell/applyopts.h"
#include "shell/config.h"
#include "toolbox/coreditbox.h"
#include "toolbox/listbx.h"
#include <string>
#include <vector>

// Paints (WM_PAINT and WM_NCPAINT) that reach one window while the counter lives.
class PaintCounter {
public:
    explicit PaintCounter(HWND hwnd)
    {
        hwndWatched = hwnd;
        cPaints = 0;
        hhook = ::SetWindowsHookExW(WH_CALLWNDPROC, Hook, nullptr, ::GetCurrentThreadId());
    }
    ~PaintCounter() { ::UnhookWindowsHookEx(hhook); }
    int Count() const { return cPaints; }

private:
    static LRESULT CALLBACK Hook(int code, WPARAM wp, LPARAM lp)
    {
        auto* p = (CWPSTRUCT*)lp;
        if (code >= 0 && p->hwnd == hwndWatched && (p->message == WM_PAINT || p->message == WM_NCPAINT))
            ++cPaints;
        return ::CallNextHookEx(nullptr, code, wp, lp);
    }
    static inline HWND hwndWatched;
    static inline int cPaints;
    HHOOK hhook;
};

class ListDeskTest : public DeskTest {
protected:
    DisplayOptions optsSaved;
    std::vector<Doc*> docs;
    int32_t runStateSaved = 0;

    void SetUp() override
    {
        DeskTest::SetUp();
        optsSaved = DisplayOpts();
        DisplayOpts().fNoCascade = 1;
        DisplayOpts().MaximizeNewWindows = 0;
        SetSwForegroundForTest(1);
        WindowListOpts().SetDefaults();
        WindowTabOpts() = WindowTabSettings{};
        runStateSaved = AppRunState();
        SetAppRunState(appRunNormal);   // commands run as in the running program
        ResetWindowTabsHintForTest();
    }
    void TearDown() override
    {
        deskMgr.CloseAllHosts();
        if (WinTabs* p = WinTabs::Get())
            p->DestroySelf();
        CloseAllSourceWindows();
        pdocCurrent = nullptr;
        for (Doc* pdoc : docs)
            if (FDocOpen(pdoc))
                DocFree(pdoc, false);
        docs.clear();
        SetAppRunState(runStateSaved);
        DisplayOpts() = optsSaved;
        WindowListOpts().SetDefaults();
        WindowTabOpts() = WindowTabSettings{};
        DeskTest::TearDown();
    }
    static bool FDocOpen(const Doc* pdoc)
    {
        for (Doc* p = pdocFirst; p; p = p->next)
            if (p == pdoc)
                return true;
        return false;
    }
    // A clean document of the lines under szPath; parsed in language ilang when it is not -1.
    Doc* NewDoc(const char* szPath, std::vector<std::string> lines = {}, int ilang = -1)
    {
        if (lines.empty())
            for (int i = 0; i < 30; ++i)
                lines.push_back("line " + std::to_string(i));
        DocPtr pdoc = PdocFromLines(lines);
        EXPECT_TRUE(pdoc && FDocSetPath(pdoc.get(), szPath));
        if (!pdoc)
            return nullptr;
        DocSetScratch(pdoc.get(), false);
        if (ilang >= 0) {
            DocSetLang(pdoc.get(), ilang);
            EXPECT_TRUE(FParseDoc(pdoc.get(), false, false));
        }
        pdoc->flags &= ~fDocDirty;
        docs.push_back(pdoc.release());
        return docs.back();
    }
    Sw* NewWindow(Doc* pdoc)
    {
        Sw* psw = SwCreatePlain(pdoc, -1);
        EXPECT_TRUE(psw);
        PumpLikeMainLoop(10);
        return psw;
    }
    static std::string Caption(Sw* psw)
    {
        char sz[300];
        SwGetCaption(psw, sz);
        return sz;
    }
    // A shown floating host at rc holding the panel; null when it cannot be made.
    static Desk::Floater* ShownHostOf(Desk::Palette* ppal, RECT rc = RECT{100, 100, 460, 400})
    {
        Desk::Floater* phost = Desk::Floater::CreateHost(true);
        if (!phost)
            return nullptr;
        phost->SetRect(&rc, true);
        if (!phost->AddPanel(ppal, true))
            return nullptr;
        phost->ShowHost(true);
        PumpLikeMainLoop(30);
        return phost;
    }
};
