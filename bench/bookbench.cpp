// bookbench: 10,000 bookmarks in a 1,000,000-line document. 10,000 Enter/Backspace pairs with
// the bookmarks beside the same pairs with none, the Bookmark panel's rebuild of its 10,000 rows
// (listed and painted), and loading their bookmark file beside reading the same file with the
// XML reader alone, in the same run. Goal: the edits within twice the time without bookmarks.
// Prints figures; asserts nothing.
#include "benchclock.h"
#include "benchdoc.h"
#include "desk/bookmark.h"
#include "desk/bookpal.h"
#include "desk/desklay.h"
#include "doc/doc.h"
#include "doc/docfetch.h"
#include "doc/doclines.h"
#include "doc/undo.h"
#include "shell/main.h"
#include "toolbox/mdi.h"
#include "toolbox/screen.h"
#include "toolbox/shellsvc.h"
#include "toolbox/util.h"
#include "toolbox/xmldoc.h"
#include "toolbox/xmlfile.h"
#include <windows.h>
#include <commctrl.h>
#include <algorithm>
#include <cstdio>
#include <vector>
#include <random>

namespace {

constexpr int clnDoc = 1000000, cMarks = 10000, cPairs = 10000;

// Splits a random line and joins it again, so each pair leaves the line count where it was; the
// final cln check catches a pair that did not cancel out. A failed step ends the loop early, and
// *pfOk then tells the caller that the time covers fewer pairs.
double SecEnterBackspace(Doc* pdoc, bool* pfOk)
{
    // The fixed seed gives each call the same sequence of lines, so the runs with and without
    // bookmarks edit the same places.
    std::mt19937 rng(7);
    Sln sln;
    bool fOk = true;
    double t0 = SecondsNow();
    for (int i = 0; i < cPairs && fOk; ++i) {
        int32_t ln = static_cast<int32_t>(rng() % static_cast<uint32_t>(clnDoc));
        fOk = FDocSplitLine(pdoc, ln, 9, false);
        // Fetched after the split, when ln + 1 exists even for the last line, because the join
        // takes the lower half from sln.
        DocFetchLine(pdoc, ln + 1, &sln);
        fOk = fOk && FDocJoinLines(pdoc, ln, &sln, false);
    }
    *pfOk = fOk && pdoc->cln == clnDoc;
    return SecondsNow() - t0;
}

// The last column is the time per item: 2.5 s over 10,000 pairs prints 2500.000 ms and 0.2500 ms
// each. A failed step prints no time.
void Row(const char* szWhat, double sec, int count, bool fOk)
{
    if (fOk)
        printf("%-44s %10.3f ms %10.4f ms each\n", szWhat, sec * 1000, sec * 1000 / count);
    else
        printf("%-44s failed\n", szWhat);
}

LRESULT CALLBACK FrameProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    return FrameDefProc(hwnd, hwndMdiClient, msg, wp, lp);
}

// Empties the message queue and returns without waiting for more.
void Pump()
{
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
}

// A frame with the desk, for the panel; false when one part could not be made.
bool FMakeFrame()
{
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_WIN95_CLASSES | ICC_BAR_CLASSES};
    ::InitCommonControlsEx(&icc);
    FInitUtils(nullptr);
    if (!FInitScreen(nullptr))
        return false;
    WNDCLASSW wc = {};
    wc.lpfnWndProc = FrameProc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = L"bookbench_frame";
    ::RegisterClassW(&wc);
    hwndMainFrame = ::CreateWindowExW(0, L"bookbench_frame", L"bookbench", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0,
                                      0, 1200, 900, nullptr, nullptr, nullptr, nullptr);
    // The order matters: the desk is given hwndMdiClient, so the client has to be made first.
    return hwndMainFrame && MdiCreateClient(hwndMainFrame, nullptr, -1, 5000)
           && FInitDeskMgr(hwndMainFrame, hwndMdiClient);
}

}  // namespace

int main()
{
    if (!FStartDocBench() || !FMakeFrame() || !BookPal::FStartup() || !BookPal::Get()) {
        printf("cannot start\n");
        return 1;
    }
    char szDir[256], szPath[300], szMarks[300];
    GetTempDir(szDir);
    // The process id keeps the files of two simultaneous runs apart.
    snprintf(szPath, sizeof szPath, "%s\\bookbench-%lu.txt", szDir, ::GetCurrentProcessId());
    snprintf(szMarks, sizeof szMarks, "%s\\bookbench-%lu.bookmarks.xml", szDir, ::GetCurrentProcessId());
    Doc* pdoc = PdocWriteBenchLines(szPath, clnDoc);
    if (!pdoc)
        return 1;
    // Held over both edit runs, so they work under the same undo state; released just before the
    // document is freed.
    UndoHold(pdoc);
    bool fOk;
    double secNone = SecEnterBackspace(pdoc, &fOk);
    Row("Enter/Backspace, no bookmarks", secNone, cPairs, fOk);
    std::mt19937 rng(3);
    for (int i = 0; i < cMarks; ++i)
        pbmlProgram->FAddAt(szPath, static_cast<int32_t>(rng() % clnDoc), 0, "", "comment");
    double secMarks = SecEnterBackspace(pdoc, &fOk);
    Row("Enter/Backspace, 10,000 bookmarks", secMarks, cPairs, fOk);
    printf("%-44s %10.2f x\n", "  bookmarks beside none (goal under 2)", secMarks / secNone);

    BookPal* ppal = BookPal::Get();
    BookPalCmd(751);   // Activate Bookmark Window
    // Handles what opening the panel queued, so that work stays out of the first rebuild's time.
    Pump();
    std::vector<double> vRebuild;
    for (int i = 0; i < 20; ++i) {
        double t = SecondsNow();
        ppal->BuildRows();
        // UpdateWindow sends the paint message directly, so painting falls inside the measured
        // time; the Pump after it does not.
        if (ppal->plbb && ppal->plbb->hwnd)
            ::UpdateWindow(ppal->plbb->hwnd);
        vRebuild.push_back(SecondsNow() - t);
        Pump();
    }
    std::sort(vRebuild.begin(), vRebuild.end());
    // With 20 sorted times, index 10 is the upper of the two middle ones.
    printf("%-44s %10.3f ms  worst %8.3f ms  (%zu rows)\n", "Bookmark panel rebuild, median", vRebuild[10] * 1000,
           vRebuild.back() * 1000, ppal->rows.size());

    double t0 = SecondsNow();
    fOk = pbmlProgram->FSaveFile(szMarks);
    Row("save 10,000 bookmarks", SecondsNow() - t0, cMarks, fOk);
    t0 = SecondsNow();
    XmlNode* pxml = XmlReadFile(szMarks);
    double secXml = SecondsNow() - t0;
    Row("XML reader alone", secXml, cMarks, pxml != nullptr);
    if (pxml)
        pxml->Delete();
    // A list of its own, so the count after loading comes from the file and not from the bookmarks
    // already in pbmlProgram.
    BookmarkList* pbml = BookmarkList::New();
    t0 = SecondsNow();
    fOk = pbml && pbml->LoadFile(szMarks) == 1 && pbml->Count() == cMarks;
    double secLoad = SecondsNow() - t0;
    Row("load 10,000 bookmarks", secLoad, cMarks, fOk);
    printf("%-44s %10.2f x\n", "  load beside the XML reader", secLoad / secXml);
    if (pbml)
        pbml->Free();
    UndoRelease(pdoc);
    DocFree(pdoc, false);
    // The desk's hosts are closed while the frame they were set up with still exists.
    deskMgr.CloseAllHosts();
    ::DestroyWindow(hwndMainFrame);
    BookmarksShutdown();
    ::DeleteFileA(szPath);
    ::DeleteFileA(szMarks);
    return 0;
}
