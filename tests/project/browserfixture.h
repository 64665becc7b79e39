// browserfixture.h: what the file browser tests share: the desk's frame, a shown host holding a
// browser, a folder of files and subfolders on disk, and the alerts the browser shows.
#pragma once
#include "../desk/deskfixture.h"
#include "project/filebrowser.h"
#include "project/projfilebrowser.h"
#include "shell/config.h"
#include "toolbox/coreditbox.h"
#include "toolbox/dirt.h"
#include "toolbox/fsel.h"
#include "toolbox/listbox.h"
#include "toolbox/plex.h"
#include "toolbox/stl.h"
#include <functional>
#include <string>
#include <vector>

// Every alert's text; answer decides questions (default: No).
inline std::vector<std::string>& BrowserAlerts()
{
    static std::vector<std::string> v;
    return v;
}
inline std::function<int(const std::string&, int)>& BrowserAnswer()
{
    static std::function<int(const std::string&, int)> f;
    return f;
}
inline int BrowserAlertAnswer(const char* sz, int kind, int)
{
    BrowserAlerts().push_back(sz);
    if (BrowserAnswer())
        return BrowserAnswer()(sz, kind);
    return kind == kalertYesNo || kind == kalertYesNoCancel || kind == kalertWarnYesNoCancel ? IDNO : IDOK;
}
inline bool FAlertSeen(const std::string& part)
{
    for (const std::string& s : BrowserAlerts())
        if (s.find(part) != std::string::npos)
            return true;
    return false;
}

// A browser whose opens and change reports are noted.
class TestBrowser : public FileBrowser {
public:
    std::vector<int> changes;
    std::vector<std::string> opened;   // the walker's paths at each open
    bool fOpenResult = true;
    void OnBrowserChanged(int kind) override { changes.push_back(kind); }
    bool FOpenSelection() override
    {
        FForEachSelected(
            [](FileBrowser*, const char* szPath, void* pv) {
                ((std::vector<std::string>*)pv)->push_back(szPath);
                return true;
            },
            &opened);
        return fOpenResult;
    }
};

class BrowserTest : public DeskTest {
protected:
    TempDir tmp;
    std::string root;         // the browsed folder
    Floater* phost = nullptr;
    int32_t runStateWas = 0;
    int cSuppressedWas = 0;

    void SetUp() override
    {
        DeskTest::SetUp();
        runStateWas = AppRunState();
        SetAppRunState(appRunNormal);   // questions and notices reach the alert seam
        // The program's environment keeps alerts suppressed; these tests read every one.
        for (cSuppressedWas = 0; FAlertsSuppressed(); cSuppressedWas++)
            ResumeAlerts();
        BrowserAlerts().clear();
        BrowserAnswer() = nullptr;
        SetAlertAnswerForTest(BrowserAlertAnswer);
        root = tmp / "browse";
        MakeDir(root);
        for (const char* f : {"alpha.c", "Beta.h", "_under.c", "gamma.txt"})
            ASSERT_TRUE(FWriteWholeFile(root + "\\" + f, std::string(f) + " text\n"));
        ASSERT_TRUE(FWriteWholeFile(root + "\\zeta.c", std::string(300, 'z')));
        for (const char* d : {"sub1", "sub2"})
            MakeDir(root + "\\" + d);
        ASSERT_TRUE(FWriteWholeFile(root + "\\sub1\\inner.c", "x\n"));
        ErcClear();
    }
    void TearDown() override
    {
        SetAlertAnswerForTest(nullptr);
        SetBrowserClockForTest(nullptr);
        SetAppRunState(runStateWas);
        for (int k = 0; k < cSuppressedWas; k++)
            SuppressAlerts();
        FSetCurDir(tmp.Path().c_str());
        DeskTest::TearDown();
    }
    static void MakeDir(const std::string& path) { ::CreateDirectoryW(WszFromUtf8(path).c_str(), nullptr); }

    // A shown host of 500 x 360 holding the browser, made in szDir.
    template <class T>
    T* Shown(T* p, const std::string& szDir, RECT rc = RECT{100, 100, 600, 460})
    {
        if (!FileBrowser::Create(p, "Folders", szDir.c_str(), "TestFolderPanel"))
            return nullptr;
        phost = Floater::CreateHost(true);
        if (!phost)
            return nullptr;
        phost->SetRect(&rc, true);
        if (!phost->AddPanel(p, true))
            return nullptr;
        phost->ShowHost(true);
        PumpLikeMainLoop(20);
        return p;
    }

    // The file list's row texts, cut at the first tab.
    static std::vector<std::string> Names(FileBrowser* p)
    {
        std::vector<std::string> v;
        for (int i = 0; p->stlFiles && i < p->stlFiles->count; i++) {
            char sz[256];
            GetFselEntry(p->stlFiles, i, sz, nullptr);
            v.push_back(sz);
        }
        return v;
    }
    static int RowOf(FileBrowser* p, const std::string& name)
    {
        std::vector<std::string> v = Names(p);
        for (size_t i = 0; i < v.size(); i++)
            if (_stricmp(v[i].c_str(), name.c_str()) == 0)
                return (int)i;
        return -1;
    }
    static void SelectRows(HWND hwnd, const std::vector<int>& rows)
    {
        Plex* ppl = HplNew(sizeof(int32_t), (int)rows.size() + 1, false);
        for (int r : rows) {
            int32_t v = r;
            FAppendToPl(ppl, &v);
        }
        if (!rows.empty())
            LbSetCurSel(hwnd, rows[0]);
        LbSetSelection(hwnd, ppl);
    }
    // Types text into the box as the user would (the box's change event follows).
    static void TypeInBox(FileBrowser* p, const std::string& text)
    {
        p->pbox->FSetText(text.c_str());
        p->OnBoxChange();
    }
};
