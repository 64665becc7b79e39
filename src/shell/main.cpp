// main.cpp: the frame window, its title and saved rectangle, closing and restarting, and the
// command lines handed over by other instances.
#include "shell/main.h"
#include "extras/templatemgr.h"
#include "desk/bookpal.h"
#include "desk/traytabs.h"
#include "desk/winpal.h"
#include "desk/wintabpal.h"
#include "commands/cmd.h"
#include "commands/cmddoc.h"
#include "commands/cmdmisc.h"
#include "commands/cmdhandlers.h"
#include "commands/cmdwind.h"
#include "commands/customcmd.h"
#include "commands/record.h"
#include "display/sw.h"
#include "display/swmdi.h"
#include "doc/doc.h"
#include "doc/doclang.h"
#include "doc/docfetch.h"
#include "doc/sysclip.h"
#include "doc/typing.h"
#include "doc/undo.h"
#include "doc/workspace.h"
#include "project/cmdproj.h"
#include "project/project.h"
#include "search/complete.h"
#include "project/stbfile.h"
#include "shell/appidle.h"
#include "shell/cmdline.h"
#include "shell/help.h"
#include "shell/idle.h"
#include "shell/status.h"
#include "shell/config.h"
#include "shell/cormsg.h"
#include "shell/applyopts.h"
#include "shell/dta.h"
#include "project/projset.h"
#include "toolbox/textlist.h"
#include "commands/macevent.h"
#include "shell/hubinit.h"
#include "shell/keymap.h"
#include "symbols/tag.h"
#include "symbols/tix.h"
#include "toolbox/dlg.h"
#include "toolbox/dlgalert.h"
#include "toolbox/erc.h"
#include "toolbox/file.h"
#include "toolbox/filepath.h"
#include "search/tw.h"
#include "toolbox/fsel.h"
#include "toolbox/heap.h"
#include "toolbox/mdi.h"
#include "toolbox/menu.h"
#include "shell/cortheme.h"
#include "toolbox/reg.h"
#include "toolbox/stl.h"
#include "toolbox/strings.h"
#include "toolbox/shellsvc.h"
#include "toolbox/toolbox.h"
#include "toolbox/listbox.h"
#include "toolbox/tooltip.h"
#include "toolbox/util.h"
#include "toolbox/winuni.h"
#include <shellapi.h>
#include <dde.h>
#include <cerrno>
#include <cstdio>
#include <string>
#include <cstdlib>
#include "search/smw.h"
#include <cstring>
#include <deque>
#include <memory>

// Runs the application's frame window and what hangs on its life: start-up registration, layout,
// title, saved rectangle, closing, restarting and shutting down. FrameWndProc is the hub: window
// messages arrive there and go to helpers here or, as command numbers, to RunCmd, while FrameCmd
// carries out the frame's own commands. The run state decides what is allowed: commands and
// hand-overs need appRunNormal, and FQueryCloseApp switches to appClosing before it asks anything
// and back when the user cancels. Command lines from other instances are checked and queued on
// arrival and carried out later by FApplyHandOvers. The toolbar bands, menu check marks, dynamic
// command names and memory reports work on the same current document, project and window.
const wchar_t wszFrameClass[] = L"cor4_Frame";

namespace {

// Null until RecreateMainToolbar builds it, and again once the frame is destroyed, so whoever
// takes it from PrebarMain must test it.
Rebar* prbMain;                // the main toolbars, once built
RECT rcNormal;                 // the last normal frame rectangle
bool fRectKnown;
// 0 to 3, the index SzRestartArgs takes. RequestRestart sets it, OnClose uses it once the close
// has gone through, and a cancelled close sets it back to 0.
int restartKind;
// Null means the real ExitWindowsEx; a test puts its own function here so that no session ends.
PfnExitWindows pfnExitWindows;

struct HandOver {
    std::string strDir, strCmdLine;
};
// First in, first out: OnCopyData appends and FTakeHandOver removes from the front. Queuing lets
// the message return at once, while the sending instance is still blocked in its call.
std::deque<HandOver> handOvers;
// Set once by OpenForHandOvers and not cleared here: during a close it is the run state that turns
// hand-overs away.
bool fOpenForHandOvers;
RECT rcFrameMonitor;           // the frame's monitor as last seen; empty before start-up sees it
bool fInMenuLoop;              // the frame's menu is being tracked

// Right click on the frame's background (and on its bars, which pass the click on).
const int32_t rgcmdFrameContextMenu[] = {56, 57, 75, -1, 596, 327, 289, 330, 349, 434, -1, 258, 0};

// 0 normal (or no frame), 1 maximised, 2 minimised. StoreFrameRect writes this number as
// WindowShow and FParseSavedFrameRect accepts exactly this range, so the two must change together.
int ShowStateOfFrame()
{
    if (!hwndMainFrame)
        return 0;
    if (::IsIconic(hwndMainFrame))
        return 2;
    return ::IsZoomed(hwndMainFrame) ? 1 : 0;
}

// Called on each move and size. A minimised or maximised frame leaves rcNormal alone, so it keeps
// the rectangle the frame had before, which is the one worth saving for the next start.
void RefreshNormalRect(HWND hwnd)
{
    if (::IsIconic(hwnd) || ::IsZoomed(hwnd))
        return;
    RECT rc;
    if (::GetWindowRect(hwnd, &rc)) {
        rcNormal = rc;
        fRectKnown = true;
    }
}

// Both processes' tokens name the same user and the same logon session.
bool FSameUserAndLogon(HANDLE hprocOther)
{
    HANDLE htokMine = nullptr, htokOther = nullptr;
    bool fSame = false;
    if (::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &htokMine)
        && ::OpenProcessToken(hprocOther, TOKEN_QUERY, &htokOther)) {
        // TokenUser returns a TOKEN_USER followed by the SID its pointer refers to, so the
        // structure alone is too small. The 256 bytes leave room for the longest SID, and the
        // union gives the buffer the alignment the structure needs.
        union {
            TOKEN_USER tu;
            BYTE rgb[256];
        } userMine, userOther;
        TOKEN_STATISTICS statMine, statOther;
        DWORD cb;
        // The tests run in order and stop at the first that fails, so a query that gives no answer
        // counts as a different user. AuthenticationId names the logon session, and both of its
        // halves have to match.
        fSame = ::GetTokenInformation(htokMine, TokenUser, &userMine, sizeof userMine, &cb)
                && ::GetTokenInformation(htokOther, TokenUser, &userOther, sizeof userOther, &cb)
                && ::EqualSid(userMine.tu.User.Sid, userOther.tu.User.Sid)
                && ::GetTokenInformation(htokMine, TokenStatistics, &statMine, sizeof statMine, &cb)
                && ::GetTokenInformation(htokOther, TokenStatistics, &statOther, sizeof statOther, &cb)
                && statMine.AuthenticationId.LowPart == statOther.AuthenticationId.LowPart
                && statMine.AuthenticationId.HighPart == statOther.AuthenticationId.HighPart;
        // The Windows session must match as well. The two values start out unequal, so they can
        // only compare equal after the queries have filled them in.
        DWORD sessMine = 0, sessOther = 1;
        fSame = fSame && ::GetTokenInformation(htokMine, TokenSessionId, &sessMine, sizeof sessMine, &cb)
                && ::GetTokenInformation(htokOther, TokenSessionId, &sessOther, sizeof sessOther, &cb)
                && sessMine == sessOther;
    }
    // Each token is closed by itself, since the second open may have failed after the first
    // succeeded. The process handle stays with the caller.
    if (htokMine)
        ::CloseHandle(htokMine);
    if (htokOther)
        ::CloseHandle(htokOther);
    return fSame;
}

bool FProcessImagePath(HANDLE hproc, wchar_t* wsz, DWORD cch)
{
    // cch goes in as the size of the buffer and comes back as the length written. A path that does
    // not fit makes the call fail, and the caller then treats the program as a different one.
    return ::QueryFullProcessImageNameW(hproc, 0, wsz, &cch) && cch > 0;
}

// A hand-over from another instance: taken only from this program run by this user in this
// logon session; anything else is logged and dropped. While starting or closing (a Save Modified
// Files question may be up) it is refused too: a close that goes ahead would lose it.
LRESULT OnCopyData(HWND hwndSender, const COPYDATASTRUCT* pcds)
{
    if (!pcds || pcds->dwData != kindCommandLineHandOver)
        return handOverDropped;
    // Stays 0 without a sender window or when the window is gone; the test below refuses 0 just as
    // it refuses this process's own number.
    DWORD pid = 0;
    if (hwndSender)
        ::GetWindowThreadProcessId(hwndSender, &pid);
    HandOver ho;
    if (!pid || pid == ::GetCurrentProcessId() || !FWindowOfSameProgram(hwndSender)) {
        LogWarning("Command line from another program dropped (process %u)", (unsigned)pid);
        return handOverDropped;
    }
    // The data is unpacked only after the sender has been accepted, and ho is used only when the
    // whole block was well formed.
    if (!FUnpackHandOver(pcds->lpData, pcds->cbData, &ho.strDir, &ho.strCmdLine)) {
        LogWarning("Malformed command line from process %u dropped", (unsigned)pid);
        return handOverDropped;
    }
    if (!fOpenForHandOvers || AppRunState() != appRunNormal) {
        // Closing (or not yet open) the line would be lost with this instance: the sender starts
        // a frame of its own instead.
        LogMsg("Command line from process %u refused: this instance is not running: %s", (unsigned)pid,
               ho.strCmdLine.c_str());
        return handOverDropped;
    }
    LogMsg("Command line received: %s", ho.strCmdLine.c_str());
    // Only queued here: FApplyHandOvers does the work later. The sender reads handOverTaken as a
    // promise that this instance will run the line, so nothing after this point may drop it.
    handOvers.push_back(std::move(ho));
    return handOverTaken;
}

// Project files ask before they replace the current project, and refusing skips that one file;
// everything else opens as a document. DragFinish frees the drop's memory, so the loop must not
// return early.
LRESULT OnDropFiles(HDROP hdrop)
{
    // The index 0xFFFFFFFF asks for the number of files instead of a name.
    UINT c = ::DragQueryFileW(hdrop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < c; ++i) {
        char sz[256];
        if (!DragQueryFileUtf8(hdrop, i, sz, sizeof sz))
            continue;
        if (FHasExt(sz, ".corproj") || FHasExt(sz, ".PR")) {
            if (FAlertOkCancel("Do you want to open this Corlith project?\n\n%s", sz))
                OpenProjectInPlaceOfCurrent(sz, false);
            continue;
        }
        PdocOpenInteractiveInProject(sz, 0, 0, -1);
    }
    ::DragFinish(hdrop);
    return 0;
}

// Answers WM_CLOSE without passing it on, so the default handling does not destroy the window: 0
// after a cancelled question leaves everything as it was, and otherwise the posted quit message
// ends the message loop.
LRESULT OnClose()
{
    if (AppRunState() == appRestart) {
        // The restart goes ahead only once the close was not cancelled: restarting after a
        // cancelled close would lose the edits the user chose to keep.
        int kind = restartKind;
        // The kind was copied before this call because a cancelled close clears restartKind, and
        // because the call itself moves the run state from appRestart to appClosing.
        if (!FQueryCloseApp(true))
            return 0;
        // The new process starts only after files and projects have been closed and the frame
        // rectangle stored, so it finds the state this instance left behind.
        wchar_t wszSelf[MAX_PATH];
        wchar_t wszArgs[128];
        if (::GetModuleFileNameW(nullptr, wszSelf, MAX_PATH)) {
            MultiByteToWideChar(CP_UTF8, 0, SzRestartArgs(kind), -1, wszArgs, 128);
            ::ShellExecuteW(nullptr, L"open", wszSelf, wszArgs, nullptr, SW_SHOWDEFAULT);
        }
    } else if (!FQueryCloseApp(true)) {
        return 0;
    }
    SetAppRunState(appClosing);
    ::PostQuitMessage(0);
    return 0;
}

}  // namespace

namespace {

// IdleNow readings. Input counts as activity too, but activity alone does not count as input. The
// elapsed times are unsigned 32-bit differences and stay right when the counter wraps: a stamp of
// 0xFFFFFFFB read at 5 gives 10.
DWORD tickLastInput, tickLastActivity;

void LogBanner(const char* szTitle)
{
    char szVersion[128];
    FormatVersionText(szVersion, sizeof szVersion);
    LogDashLine();
    LogSz(szTitle);
    LogSz(szVersion);
    LogMsg("Process ID %u", (unsigned)::GetCurrentProcessId());
    LogDashLine();
}

}  // namespace

void StampInput() { tickLastInput = tickLastActivity = IdleNow(); }
void StampActivity() { tickLastActivity = IdleNow(); }
uint32_t MsSinceLastInput() { return IdleNow() - tickLastInput; }
uint32_t MsSinceLastActivity() { return IdleNow() - tickLastActivity; }
void LogStartupBanner() { LogBanner("Corlith Starting"); }
void LogShutdownBanner() { LogBanner("Corlith Shutting Down"); }

// Already true while the close is still asking about modified files, and false again if the user
// cancels there, so it does not mean that the close is certain.
bool FAppClosing() { return AppRunState() == appClosing; }

// Registers the helpers' window classes before the frame's own, since the windows built on it need
// them. False stops the start; only the missing file icons are tolerated.
bool FRegisterFrameClass(HINSTANCE hinst)
{
    if (!FRegisterTipClass() || !DlgRegisterClasses(hinst) || !FLbRegisterClass())
        return false;
    // File lists show plain rows without their icons: not a reason to stop.
    if (!FselInit())
        LogWarning("The file selection icons could not be loaded.");
    // Every symbol list draws its rows with these: without them the start stops.
    if (!TwInit())
        return false;
    WNDCLASSW wc = {};
    // Without this style the window would get two single clicks in place of a double-click
    // message.
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = FrameWndProc;
    wc.hInstance = hinst;
    wc.hIcon = ::LoadIconW(hinst, L"$iconApp");
    wc.hCursor = ::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_APPWORKSPACE + 1);
    wc.lpszClassName = wszFrameClass;
    // A class that exists already counts as success, so a second call in the same process does not
    // fail here.
    return ::RegisterClassW(&wc) || ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

// CreateWindowExW sends WM_CREATE before it returns, so FrameWndProc has already set hwndMainFrame
// and made the MDI client by the time the result is tested. The rectangle is in screen coordinates
// and must not be null.
HWND HwndCreateMainFrame(const RECT* prc)
{
    HWND hwnd = ::CreateWindowExW(WS_EX_WINDOWEDGE, wszFrameClass, L"Corlith",
                                  WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_OVERLAPPEDWINDOW, prc->left, prc->top,
                                  prc->right - prc->left, prc->bottom - prc->top, nullptr, nullptr,
                                  ::GetModuleHandleW(nullptr), nullptr);
    if (!hwnd || !hwndMdiClient) {
        if (hwnd)
            ::DestroyWindow(hwnd);
        // WM_CREATE stored the handle before the creation failed; cleared, the many tests of
        // hwndMainFrame see that there is no frame.
        hwndMainFrame = nullptr;
        hwndMdiClient = nullptr;
        return nullptr;
    }
    // Recorded from the request, so a frame that is shown maximised from the start and closed that
    // way still has a normal rectangle to save.
    rcNormal = *prc;
    fRectKnown = true;
    return hwnd;
}

// Cuts the client area down strip by strip and gives the rest to the desk: status bar and tab tray
// from the bottom, then toolbars and window tabs from the top. With a client height of 600, a
// status bar starting at 578, a tray of 22, toolbars ending at 54 and tabs of 24, the desk gets 80
// to 556. Call it after any of these changes height or visibility.
void LayoutMainFrame()
{
    if (!hwndMainFrame || !hwndMdiClient)
        return;
    RECT rc;
    ::GetClientRect(hwndMainFrame, &rc);
    RECT rcStatus;
    GetStatusBarRect(&rc, &rcStatus);
    if (HWND hwndStatus = HwndStatusBar()) {
        if (FStatusBarVisible()) {
            ::MoveWindow(hwndStatus, rcStatus.left, rcStatus.top, rcStatus.right - rcStatus.left,
                         rcStatus.bottom - rcStatus.top, TRUE);
            ::ShowWindow(hwndStatus, SW_SHOWNA);
        } else {
            ::ShowWindow(hwndStatus, SW_HIDE);   // a configuration loaded later may turn it off
        }
        // Done for a hidden bar too, so the height given up then is whatever GetStatusBarRect
        // reports for it.
        rc.bottom = rcStatus.top;
    }
    // The tab tray's strip above the status bar.
    if (TrayTabs* ptray = TrayTabs::Get(); ptray && ptray->hwnd && ::IsWindowVisible(ptray->hwnd)) {
        // The tray gets at most the height that is left. The inner maximum keeps a very low frame
        // from producing a negative height.
        int dy = MinInt(ptray->DyWanted(), MaxInt(rc.bottom - rc.top, 0));
        ::MoveWindow(ptray->hwnd, rc.left, rc.bottom - dy, rc.right - rc.left, dy, TRUE);
        rc.bottom -= dy;
    }
    // No search bars exist yet: the window tabs come right below the rebar.
    if (Rebar* prb = PrebarMain(); prb && ::IsWindowVisible(prb->hwndHost)) {
        RECT rcBar;
        RebarGetRect(prb, &rcBar);
        // The top only moves down and stops at the bottom, so the remaining rectangle cannot turn
        // inside out when the toolbars are taller than the frame.
        rc.top = MinInt(rc.bottom, MaxInt(rc.top, rcBar.bottom));
    }
    if (WinTabs* ptabs = WinTabs::Get(); ptabs && ptabs->hwnd && ::IsWindowVisible(ptabs->hwnd)) {
        // Leaves a gap of two pixels above the tabs, unless there is no room even for that.
        int top = MinInt(rc.top + 2, rc.bottom);
        int dy = MinInt(ptabs->DyWanted(), MaxInt(rc.bottom - top, 0));
        ::MoveWindow(ptabs->hwnd, rc.left, top, rc.right - rc.left, dy, TRUE);
        rc.top = top + dy;
    }
    // The desk places its dock zones and the MDI client between them; before it exists the
    // client takes the whole area.
    if (deskMgr.fInited && deskMgr.hwndFrame == hwndMainFrame && deskMgr.hwndWorkArea == hwndMdiClient)
        deskMgr.SetDeskRect(&rc);
    else
        ::MoveWindow(hwndMdiClient, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, TRUE);
}

// szName stays empty without a project, which also clears the text behind the MDI windows. A
// read-only project named Foo gives "Foo Project [R/O] - " followed by the application's title.
void UpdateAppTitle()
{
    char szName[256] = "";
    char szTitle[600];
    if (iprojCurrent < 0) {
        snprintf(szTitle, sizeof szTitle, "(No Project) - %s", szAppTitle);
    } else {
        GetProjName(iprojCurrent, szName);
        snprintf(szTitle, sizeof szTitle, FProjReadOnly(iprojCurrent) ? "%s Project [R/O] - %s" : "%s Project - %s",
                 szName, szAppTitle);
    }
    if (hwndMainFrame)
        SetWindowTitle(hwndMainFrame, szTitle);
    MdiSetBackgroundText(szName);
}

namespace {

// What the title showed: the frame's own text names a maximised window in front, so it goes stale
// whenever another window comes to the front or that window's caption changes.
struct TitleState {
    HWND hwndFront = nullptr;
    bool fZoomed = false;
    int32_t iproj = -1;
    std::wstring caption;
    // Compares every member, so a field added to this structure takes part in the staleness test
    // by itself.
    bool operator==(const TitleState&) const = default;
};
// Starts as no window and no project, so the first check made in that state changes nothing.
TitleState titleShown;

TitleState TitleNow()
{
    TitleState t;
    t.iproj = iprojCurrent;
    // The active MDI child, or null when there is none; the zoom flag and caption then keep their
    // defaults.
    if (hwndMdiClient)
        t.hwndFront = reinterpret_cast<HWND>(::SendMessageW(hwndMdiClient, WM_MDIGETACTIVE, 0, 0));
    if (t.hwndFront) {
        t.fZoomed = ::IsZoomed(t.hwndFront) != 0;
        wchar_t wsz[300] = L"";
        ::GetWindowTextW(t.hwndFront, wsz, 300);
        t.caption = wsz;
    }
    return t;
}

}  // namespace

// Cheap enough to call often: it gathers the current state and touches the title only when
// something differs from last time. A direct call of UpdateAppTitle does not update titleShown, so
// the next check may set the same title once more.
void UpdateAppTitleIfStale()
{
    TitleState t = TitleNow();
    if (t == titleShown)
        return;
    titleShown = t;
    UpdateAppTitle();
}

namespace {

// Four decimal numbers separated by commas, blanks around each allowed. Window coordinates stay
// within 16 bits: numbers beyond them were never a window's, and their differences would overflow
// into a window far off every screen.
bool FReadRectNumbers(const char* sz, long rgn[4])
{
    // A missing registry value arrives as null and fails like a malformed one.
    if (!sz)
        return false;
    const char* pch = sz;
    for (int i = 0; i < 4; ++i) {
        while (*pch == ' ' || *pch == '\t')
            ++pch;
        char* pchEnd;
        // strtol sets errno on overflow but does not clear it on success, so an old error would
        // otherwise reject a good number.
        errno = 0;
        rgn[i] = strtol(pch, &pchEnd, 10);
        // The first test catches a place without digits, where strtol does not advance.
        if (pchEnd == pch || errno || rgn[i] < -32768 || rgn[i] > 32767)
            return false;
        pch = pchEnd;
        while (*pch == ' ' || *pch == '\t')
            ++pch;
        // Steps over the comma after each of the first three numbers. "10, 20, 300" fails here
        // after its third number, where a comma has to follow.
        if (i < 3 && *pch++ != ',')
            return false;
    }
    // Anything left over makes the text invalid, so "1,2,3,4x" is refused rather than read as four
    // numbers.
    return *pch == 0;
}

}  // namespace

// Always fills both results: true when the saved rectangle was usable, perhaps moved, false when
// the default took its place. Takes the texts as arguments, and null stands for a value that was
// not there.
bool FParseSavedFrameRect(const char* szRect, const char* szShow, RECT* prc, int* pshow)
{
    RECT work;
    GetPrimaryWorkArea(&work);
    // Maximised, unless the text is entirely a number from 0 to 2: "2" is taken, while "7", "1x"
    // and an empty text leave 1.
    int show = 1;
    if (szShow) {
        char* pchEnd;
        long n = strtol(szShow, &pchEnd, 10);
        if (pchEnd != szShow && *pchEnd == 0 && n >= 0 && n <= 2)
            show = (int)n;
    }
    // Zeroed because a failed read may leave some of the four unset, and they are copied below
    // before the result is tested.
    long rgn[4] = {};
    bool fOk = FReadRectNumbers(szRect, rgn) && rgn[2] > rgn[0] && rgn[3] > rgn[1];
    int l = (int)rgn[0], t = (int)rgn[1], r = (int)rgn[2], b = (int)rgn[3];
    // The default is the primary work area drawn in by 30 on each side and shown maximised,
    // whatever szShow said.
    if (!fOk) {
        *prc = RECT{work.left + 30, work.top + 30, work.right - 30, work.bottom - 30};
        *pshow = 1;
        return false;
    }
    *prc = RECT{l, t, r, b};
    if (!MonitorOfRect(prc)) {
        // Off every monitor: the same size (at most the work area's) moved onto the work area.
        int dx = MinInt(r - l, work.right - work.left), dy = MinInt(b - t, work.bottom - work.top);
        *prc = RECT{work.left + 30, work.top + 30, work.left + 30 + dx, work.top + 30 + dy};
        // Moved back when the 30 offset pushes it over the edge. On a work area of 1920 by 1040, a
        // saved size of 1000 by 800 lands at 30, 30 to 1030, 830 and stays there; one 1920 wide
        // would reach 1950 and is shifted left by 30, to 0.
        if (prc->right > work.right)
            ::OffsetRect(prc, work.right - prc->right, 0);
        if (prc->bottom > work.bottom)
            ::OffsetRect(prc, 0, work.bottom - prc->bottom);
    }
    *pshow = show;
    return true;
}

// The two values are read independently: a missing WindowShow still keeps the saved rectangle, and
// a missing WindowRect gives the default one.
bool ReadSavedFrameRect(RECT* prc, int* pshow)
{
    HKEY hkey = HkeyAppData();
    char szRect[128], szShow[32];
    bool fRect = hkey && FRegGetSz(hkey, "WindowRect", szRect, sizeof szRect);
    bool fShow = hkey && FRegGetSz(hkey, "WindowShow", szShow, sizeof szShow);
    return FParseSavedFrameRect(fRect ? szRect : nullptr, fShow ? szShow : nullptr, prc, pshow);
}

void StoreFrameRect()
{
    HKEY hkey = HkeyAppData();
    if (!hkey || !hwndMainFrame)
        return;
    // Asks the window only when no normal rectangle was ever seen. If the frame is minimised or
    // maximised just then, none is found and the one in the registry stays.
    if (!fRectKnown)
        RefreshNormalRect(hwndMainFrame);
    if (fRectKnown) {
        char sz[96];
        // The form FReadRectNumbers reads back: four decimal numbers separated by commas.
        snprintf(sz, sizeof sz, "%d, %d, %d, %d", (int)rcNormal.left, (int)rcNormal.top, (int)rcNormal.right,
                 (int)rcNormal.bottom);
        FRegSetSz(hkey, "WindowRect", sz);
    }
    RegWriteInt(hkey, "WindowShow", ShowStateOfFrame());
}

void GetNormalFrameRect(RECT* prc) { *prc = rcNormal; }

// True means that files and projects are closed and the state stays appClosing; false means that
// the user cancelled and the program goes on. It does not end the program: callers post the quit
// message, destroy the frame or shut down themselves. With fSaveFiles false the user confirms once
// that nothing will be saved.
bool FQueryCloseApp(bool fSaveFiles)
{
    // First, so that text still waiting in a typing batch is in its document before the files are
    // looked at.
    CommitTyping();
    // What was taken before the close began is opened now, so the close takes it into account.
    if (AppRunState() == appRunNormal)
        FApplyHandOvers(nullptr);
    FBookmarksAutoSave();
    // Set before any question appears: while one is up, menu commands, command keys and resizing
    // are ignored and new hand-overs are refused, so their senders can start a frame of their own.
    SetAppRunState(appClosing);
    // The frame stops hearing of clipboard changes before the bridge that handles those messages
    // is shut down.
    if (hwndMainFrame)
        ::RemoveClipboardFormatListener(hwndMainFrame);
    ClipboardBridgeShutdown();
    // Returns false so that each way out can be written as return cancel(). Every cancelled path
    // after the state change has to use it, or the program would stay in appClosing and run no
    // more commands.
    auto cancel = [] {
        // A cancelled close keeps everything running; a requested restart is given up with it.
        SetAppRunState(appRunNormal);
        restartKind = 0;
        if (hwndMainFrame)
            ::AddClipboardFormatListener(hwndMainFrame);
        return false;
    };
    if (fSaveFiles) {
        if (!FCloseAllFiles(false, true))
            return cancel();
    } else {
        if (!FAlertOkCancel("%s will close, but files will not be saved.  You may recover your edits by running %s "
                            "again.",
                            "Corlith", "Corlith"))
            return cancel();
        if (!FCloseAllFiles(true, false))
            return cancel();
    }
    // The order matters: the current project's settings are written while it is still open, and
    // the rectangle while the frame window still exists.
    SaveCurrentProjectRegistry();
    CloseAllProjects();
    StoreFrameRect();
    return true;
}

// 2 when the user cancels, 0 when the program is ending. Destroying the frame posts the quit
// message from WM_DESTROY, so WM_CLOSE and its questions are not gone through a second time.
int CmdExitAndSuspend()
{
    if (!FQueryCloseApp(false))
        return 2;
    // The edits stay in the recovery and swap files for the next start.
    SetAppSuspended(true);
    if (hwndMainFrame)
        ::DestroyWindow(hwndMainFrame);
    return 0;
}

void CloseAndShutdownApp()
{
    FQueryCloseApp(true);
    ShutdownApp();
}

// Only notes the wish and posts WM_CLOSE; OnClose does the rest when the message arrives. Until
// then the run state is not normal, so commands and hand-overs wait or are refused. A kind outside
// 0 to 3 becomes a plain restart.
void RequestRestart(int kind)
{
    SetAppRunState(appRestart);
    restartKind = kind >= 0 && kind <= 3 ? kind : 0;
    if (hwndMainFrame)
        ::PostMessageW(hwndMainFrame, WM_CLOSE, 0, 0);
}

const char* SzRestartArgs(int kind)
{
    static const char* const rgsz[] = {"/restart", "/restart /reset-config", "/restart /reset-layout",
                                       "/restart /reset-workspace"};
    // The same range test as in RequestRestart, so a bad kind cannot index past the table; kind 2
    // gives "/restart /reset-layout". The strings are static and not to be freed.
    return rgsz[kind >= 0 && kind <= 3 ? kind : 0];
}

void AllowWindowMessage(UINT msg, DWORD action)
{
    // A hand-over must come from this program of this user; the filter would let any program in.
    if (msg == WM_COPYDATA)
        return;
    typedef BOOL(WINAPI * PfnFilter)(UINT, DWORD);
    static PfnFilter pfn;
    static bool fLooked;
    if (!fLooked) {
        // Set before the lookup, so that a system without the function is asked only once; pfn
        // then stays null and the call does nothing.
        fLooked = true;
        HMODULE hmod = ::GetModuleHandleW(L"user32.dll");
        pfn = hmod ? reinterpret_cast<PfnFilter>(reinterpret_cast<void*>(::GetProcAddress(hmod, "ChangeWindowMessageFilter")))
                   : nullptr;
    }
    if (pfn)
        pfn(msg, action);
}

// Each part is a 32-bit byte count in the machine's own byte order followed by its bytes, with no
// terminator. The directory C:\a and the line x make 4 + 4 + 4 + 1 = 13 bytes. FUnpackHandOver
// reads the same layout, so both must change together.
std::string PackHandOver(const std::string& strDir, const std::string& strCmdLine)
{
    std::string str;
    for (const std::string* ps : {&strDir, &strCmdLine}) {
        uint32_t cb = (uint32_t)ps->size();
        str.append(reinterpret_cast<const char*>(&cb), 4);
        str.append(*ps);
    }
    return str;
}

// True only when the block holds exactly the two parts. On false the first string may already have
// been filled, so the caller has to throw both away.
bool FUnpackHandOver(const void* pv, size_t cb, std::string* pstrDir, std::string* pstrCmdLine)
{
    const char* pb = static_cast<const char*>(pv);
    size_t ib = 0;
    for (std::string* ps : {pstrDir, pstrCmdLine}) {
        uint32_t cbPart;
        // ib never exceeds cb, so the difference cannot wrap; written as ib + 4 > cb the sum
        // could.
        if (!pb || cb - ib < 4)
            return false;
        // Copied rather than read through a pointer, since the second count starts wherever the
        // directory ended and may not be aligned.
        memcpy(&cbPart, pb + ib, 4);
        ib += 4;
        // Compared with what is left, so a huge count cannot overflow the sum. A zero byte is
        // refused because the strings are later passed on as C strings, which would end there.
        if (cbPart > cb - ib || memchr(pb + ib, 0, cbPart))
            return false;
        // A sender's line always fits its own parser; a longer one would be cut at a word.
        if (ps == pstrCmdLine && cbPart >= (uint32_t)cbCmdLineMax)
            return false;
        ps->assign(pb + ib, cbPart);
        ib += cbPart;
    }
    // Bytes after the second part make the block malformed.
    return ib == cb;
}

// hwndFrom must be a window of this process: the receiver finds the sender through it and drops a
// message without one. The call waits for the answer, so the local string outlives its use by the
// other side.
int SendHandOver(HWND hwndTo, HWND hwndFrom, const char* szDir, const char* szCmdLine)
{
    std::string str = PackHandOver(szDir, szCmdLine);
    COPYDATASTRUCT cds = {kindCommandLineHandOver, (DWORD)str.size(), str.data()};
    DWORD_PTR result = 0;
    // Gives up at once on a window that does not respond and otherwise after ten seconds, so a
    // stuck instance cannot hold up the start of this one for good.
    if (!::SendMessageTimeoutW(hwndTo, WM_COPYDATA, (WPARAM)hwndFrom, (LPARAM)&cds, SMTO_ABORTIFHUNG, 10000, &result))
        return handOverNoAnswer;
    // A result that is neither of the two known answers counts as dropped, so the caller does not
    // take the line for delivered.
    return result == handOverTaken || result == handOverLater ? (int)result : handOverDropped;
}

void OpenForHandOvers() { fOpenForHandOvers = true; }

// The same executable path, ignoring case, and the same user and logon. Copies of the program in
// two folders count as different. Any step that fails gives false.
bool FWindowOfSameProgram(HWND hwnd)
{
    DWORD pid = 0;
    if (!hwnd || !::GetWindowThreadProcessId(hwnd, &pid) || !pid)
        return false;
    // The limited right is enough both for reading the image path and for opening the process
    // token.
    HANDLE hproc = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!hproc)
        return false;
    wchar_t wszOther[MAX_PATH], wszMine[MAX_PATH];
    bool fSame = FProcessImagePath(hproc, wszOther, MAX_PATH)
                 && FProcessImagePath(::GetCurrentProcess(), wszMine, MAX_PATH)
                 && ::CompareStringOrdinal(wszOther, -1, wszMine, -1, TRUE) == CSTR_EQUAL && FSameUserAndLogon(hproc);
    ::CloseHandle(hproc);
    return fSame;
}

// Looser than FWindowOfSameProgram: any program of this user in this logon will do, and a window
// of this process passes without its token being examined.
bool FWindowOfThisUser(HWND hwnd)
{
    DWORD pid = 0;
    if (!hwnd || !::IsWindow(hwnd) || !::GetWindowThreadProcessId(hwnd, &pid) || !pid)
        return false;
    if (pid == ::GetCurrentProcessId())
        return true;
    HANDLE hproc = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!hproc)
        return false;
    bool fSame = FSameUserAndLogon(hproc);
    ::CloseHandle(hproc);
    return fSame;
}

bool FHandOverPending() { return !handOvers.empty(); }

// Moves the oldest entry out of the queue; with nothing queued the two strings are left as they
// were.
bool FTakeHandOver(std::string* pstrDir, std::string* pstrCmdLine)
{
    if (handOvers.empty())
        return false;
    *pstrDir = std::move(handOvers.front().strDir);
    *pstrCmdLine = std::move(handOvers.front().strCmdLine);
    handOvers.pop_front();
    return true;
}

// Looks at the queue anew on each round, so a line that arrives while another is being handled is
// taken in the same call. pfnStop is asked after each one; when it says stop, the result is false
// and the rest stay queued. Null empties the queue.
bool FApplyHandOvers(bool (*pfnStop)())
{
    std::string strDir, strCmdLine;
    while (FTakeHandOver(&strDir, &strCmdLine)) {
        LogMsg("Handling external command request: %s", strCmdLine.c_str());
        HandleExternalCommandRequest(strCmdLine.c_str(), strDir.c_str());
        if (pfnStop && pfnStop())
            return false;
    }
    return true;
}

void SetExitWindowsForTest(PfnExitWindows pfn) { pfnExitWindows = pfn; }

// 0 when Windows accepted the request, 1 when it was refused or failed, 2 when the user cancelled.
// Acceptance only starts the process: the frame is then asked like every other window, through
// WM_QUERYENDSESSION.
int CmdExitOrRestartWindows(int icmd, int source)
{
    // Logging the user off must never happen unseen: no answer from a suppressed alert, a macro
    // or a DDE client counts.
    if (FAlertsSuppressed() || source == cmdsrcMacro || source == cmdsrcDde)
        return 1;
    if (::MessageBoxW(hwndMainFrame, L"OK to exit Windows?", L"Corlith", MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
        return 2;
    UINT flags = icmd == cmdRestartWindows ? EWX_REBOOT : EWX_LOGOFF;
    // A reboot needs the shutdown privilege, which a process holds disabled until it asks; logging
    // off needs none. If enabling it fails, the call below fails and the result is 1.
    if (flags == EWX_REBOOT) {
        HANDLE htok;
        if (::OpenProcessToken(::GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &htok)) {
            TOKEN_PRIVILEGES tp = {};
            tp.PrivilegeCount = 1;
            tp.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
            if (::LookupPrivilegeValueW(nullptr, L"SeShutdownPrivilege", &tp.Privileges[0].Luid))
                ::AdjustTokenPrivileges(htok, FALSE, &tp, 0, nullptr, nullptr);
            ::CloseHandle(htok);
        }
    }
    PfnExitWindows pfn = pfnExitWindows ? pfnExitWindows : [](UINT f, DWORD r) { return ::ExitWindowsEx(f, r); };
    return pfn(flags, SHTDN_REASON_FLAG_PLANNED) ? 0 : 1;
}

// Sets the mark OnDisplayChange compares with. Without it the first display message would find an
// empty rectangle and lay the frame out again even for a mere change of colour depth.
void RememberFrameMonitor()
{
    if (hwndMainFrame)
        GetMonitorRectOfWindow(hwndMainFrame, &rcFrameMonitor);
}

namespace {
// A monitor added, removed or resized: the children are fitted to the frame's monitor again
// only when that changed, since a colour-depth change sends the message too.
LRESULT OnDisplayChange(HWND hwnd)
{
    // Allowed unless the option says 0; without an options key the 1 stands.
    int32_t nAllow = 1;
    if (HkeyAppOptions())
        FRegGetDecimal(HkeyAppOptions(), "AllowWmDisplayChange", &nAllow);
    if (!nAllow)
        return 0;
    RECT rc;
    GetMonitorRectOfWindow(hwnd, &rc);
    if (!::EqualRect(&rc, &rcFrameMonitor)) {
        LayoutMainFrame();
        rcFrameMonitor = rc;
    }
    // A monitor gone may have taken floating panel hosts with it.
    deskMgr.KeepHostsReachable();
    // Only once the desk exists and belongs to this frame; before that it has no rectangle to
    // apply again.
    if (deskMgr.fInited && deskMgr.hwndFrame == hwnd)
        deskMgr.ReapplyDeskRect();
    return 0;
}
} // namespace

// A case that returns has dealt with the message; one that breaks lets FrameDefProc see it too,
// which the MDI client's windows depend on. Changing one into the other changes behaviour even
// where nothing else is touched.
LRESULT CALLBACK FrameWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    LRESULT lr;
    switch (msg) {
    case WM_CREATE:
        // Stored here and not after CreateWindowExW, because the client and status bar are made
        // before that call returns. Returning -1 makes the creation fail with a null handle.
        hwndMainFrame = hwnd;
        rcFrameMonitor = RECT{};
        if (!MdiCreateClient(hwnd, nullptr, -1, idFirstMdiChild))
            return -1;
        CreateStatusBar();
        return 0;
    case WM_DESTROY:
        // The rebar goes with its host window, a child of this one.
        prbMain = nullptr;
        ::DragAcceptFiles(hwnd, FALSE);
        ::PostQuitMessage(0);
        return 0;
    case WM_MOVE:
        RefreshNormalRect(hwnd);
        if (deskMgr.fInited && deskMgr.hwndFrame == hwnd)
            deskMgr.ReapplyDeskRect();
        break;
    // Returns instead of breaking: the default MDI frame handling would stretch the client over
    // the whole frame and undo LayoutMainFrame. Nothing is laid out while closing, and a minimised
    // frame has no area to divide.
    case WM_SIZE:
        if (AppRunState() != appClosing) {
            RebarFitParent(prbMain);
            if (wParam != SIZE_MINIMIZED)
                LayoutMainFrame();
            RefreshNormalRect(hwnd);
        }
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC hdc = ::BeginPaint(hwnd, &ps);
        HBRUSH hbr = ::CreateSolidBrush(GetFrameBackColor());
        ::FillRect(hdc, &ps.rcPaint, hbr);
        ::DeleteObject(hbr);
        ::EndPaint(hwnd, &ps);
        return 0;
    }
    // Says the background is done, so the area is not first filled with the class brush; WM_PAINT
    // fills it with the theme's colour, which avoids a flicker.
    case WM_ERASEBKGND:
        return 1;
    case WM_CLOSE:
        return OnClose();
    // False vetoes the end of the session. After true the state stays appClosing until
    // WM_ENDSESSION tells whether the session really ends.
    case WM_QUERYENDSESSION:
        return FQueryCloseApp(true);
    // With wParam set everything must be finished before returning, since Windows may end the
    // process right after.
    case WM_ENDSESSION:
        if (wParam)
            ShutdownApp();
        else if (AppRunState() == appClosing)
            SetAppRunState(appRunNormal);   // the session goes on, and so does the program
        return 0;
    case WM_COMMAND: {
        // Identifiers from idFirstMdiChild up are left to the default handling, which brings the
        // chosen child window to the front.
        UINT id = LOWORD(wParam);
        // The MDI client's own identifiers (its windows, from the first child's up).
        if (id >= idFirstMdiChild)
            break;
        // Menus and accelerators (no control), and button clicks; a control's other
        // notifications only share the identifier and run nothing.
        bool fCommand = lParam ? HIWORD(wParam) == BN_CLICKED : HIWORD(wParam) <= 1;
        if (fCommand && AppRunState() == appRunNormal)
            RunCmd((int)id, cmdsrcMenu);
        return 0;
    }
    case WM_TIMER:
        // A negative setting counts as 0, and no checkpoint is made while captured commands run.
        // An interval of 3,000,000 seconds is 3,000,000,000 ms, more than a signed 32-bit number
        // holds.
        if (wParam == idTimerMainLoop) {
            // The user's interval, in 64 bits: its milliseconds need not fit 32.
            if (!FCapturedCmdsRunning()
                && (int64_t)MsSinceLastInput() >= (int64_t)MaxInt(GeneralPrefs().SaveRecoveryInSeconds, 0) * 1000)
                FCheckpointRecovery(false);
            return 0;
        }
        break;
    case WM_ACTIVATEAPP:
    case WM_ACTIVATE: {
        // The two messages carry the answer differently: one as a plain flag, the other in the low
        // word, with the minimised state in the high word.
        bool fActive = msg == WM_ACTIVATEAPP ? wParam != 0 : LOWORD(wParam) != WA_INACTIVE;
        CloseHoverTip();
        // Inside an edit the state is not to be touched; a pending typing batch holds one edit open
        // of its own, which is what a deactivation commits.
        int depthTyping = FTypingPending() && PswTyping() && PswTyping()->pdoc == pdocCurrent ? 1 : 0;
        // A depth of 1 passes when it is the typing batch's own; a depth of 1 without typing, or 2
        // with it, means an edit is in progress, and then not even the typing is committed.
        if (pdocCurrent && pdocCurrent->editDepth > depthTyping)
            break;
        if (fActive) {
            MarkWindowStateChange();
            // Coming back: files may have changed meanwhile.
            TouchDocReadOnlyChecks();
            MakeChangedOutsideCheckDue();
        } else {
            // What was typed goes into its document before another program can look at the file.
            CommitTyping();
        }
        break;
    }
    // The frame itself takes no typing, so the focus is passed on to the current source window.
    case WM_SETFOCUS:
        if (Sw* psw = PswCurrent(); psw && psw->hwnd) {
            ::SetFocus(psw->hwnd);
            return 0;
        }
        break;
    case WM_ENTERMENULOOP:
    case WM_EXITMENULOOP:
        fInMenuLoop = msg == WM_ENTERMENULOOP;
        break;
    // The low four bits of wParam are used by the system, so they are masked off before comparing.
    case WM_SYSCOMMAND:
        // A menu key while a menu is open already (another program may post them): Wine 8 fails
        // an internal check and ends the process when a second menu loop starts inside the first.
        if ((wParam & 0xFFF0) == SC_KEYMENU && fInMenuLoop)
            return 0;
        // Minimised, a program that sleeps in the background gives its pages back.
        if ((wParam & 0xFFF0) == SC_MINIMIZE && GeneralPrefs().SleepInBackground)
            ::SetProcessWorkingSetSize(::GetCurrentProcess(), static_cast<SIZE_T>(-1), static_cast<SIZE_T>(-1));
        MarkWindowStateChange();
        break;
    case WM_QUERYOPEN:
    case WM_SYSCOLORCHANGE:
    case WM_WINDOWPOSCHANGED:
    case WM_NCACTIVATE:
        // What background work was drawing or measuring may no longer match the frame.
        MarkWindowStateChange();
        break;
    case WM_CONTEXTMENU:
        TrackCommandPopup(hwnd, rgcmdFrameContextMenu);
        return 0;
    case WM_DISPLAYCHANGE:
        return OnDisplayChange(hwnd);
    case WM_ENTERIDLE:
        // The system's own dialogs (open, save, colour...) run modal loops that leave ours idle.
        if (wParam == MSGF_DIALOGBOX)
            DlgIdle(reinterpret_cast<HWND>(lParam));
        return 0;
    // Items are rebuilt first, then enabled, then checked: an item made anew has lost its state,
    // so another order would show stale marks. UpdateMenuStates notices a rebuild by the change
    // count.
    case WM_INITMENU:
        RebuildWindowMenuList();
        RebuildDirtyMenus();
        UpdateMenuEnables(GetCmdStateBits(), false);
        UpdateMenuStates(reinterpret_cast<HMENU>(wParam));
        return 0;
    case WM_MENUSELECT:
        MenuSelectStatus(static_cast<UINT>(wParam), reinterpret_cast<HMENU>(lParam));
        return 0;
    // Like the display change, it can be switched off by an option; the message then gets only the
    // default handling.
    case WM_WININICHANGE: {
        int32_t nAllow = 1;
        if (HkeyAppOptions())
            FRegGetDecimal(HkeyAppOptions(), "AllowWmIniChange", &nAllow);
        if (!nAllow)
            break;
        InitWheel();
        MarkWindowStateChange();
        SwRefreshAll(true);
        return 0;
    }
    // A toolbar row added or removed changes the space below, hence the new layout; a band moved
    // by the user marks the configuration for saving. Every other code is offered to the tooltip
    // text.
    case WM_NOTIFY: {
        auto pnmh = reinterpret_cast<NMHDR*>(lParam);
        if (pnmh->code == RBN_HEIGHTCHANGE)
            LayoutMainFrame();
        else if (pnmh->code == RBN_LAYOUTCHANGED)
            SetConfigDirty();
        else
            FToolbarTipText(pnmh);
        return 0;
    }
    case WM_DDE_INITIATE:
        return OnDdeInitiate(hwnd, reinterpret_cast<HWND>(wParam), lParam);
    case WM_DDE_EXECUTE:
        DdeExecute(reinterpret_cast<HWND>(wParam), hwnd, reinterpret_cast<HGLOBAL>(lParam));
        return 0;
    case WM_DDE_TERMINATE:
        OnDdeTerminate(hwnd, reinterpret_cast<HWND>(wParam));
        return 0;
    case msgExternalRequest:
        if (wParam == wParamServer)
            FReceiveServerMsg(static_cast<ATOM>(lParam));
        return 0;
    case WM_COPYDATA:
        return OnCopyData(reinterpret_cast<HWND>(wParam), reinterpret_cast<const COPYDATASTRUCT*>(lParam));
    case WM_DROPFILES:
        return OnDropFiles(reinterpret_cast<HDROP>(wParam));
    // lr is set only when the bridge reports that it handled the message; otherwise the default
    // handling answers.
    case WM_RENDERFORMAT:
    case WM_RENDERALLFORMATS:
    case WM_CLIPBOARDUPDATE:
        if (FClipboardBridgeMessage(hwnd, msg, wParam, lParam, &lr))
            return lr;
        break;
    // 1 tells the sender that a command ran; 0 means the key has none, or the program is not in
    // its normal state, and is still the sender's to deal with. Plain printable characters give 0
    // in CmdOfKey.
    case msgCommandKey: {
        int32_t icmd = AppRunState() == appRunNormal ? CmdOfKey((KeyCode)wParam) : 0;
        if (!icmd)
            return 0;
        RunCmd(icmd, cmdsrcKey);
        return 1;
    }
    case msgHelpOnLastCmd:
        HelpOnCmd(LastCmdRun());
        return 1;
    default:
        break;
    }
    return FrameDefProc(hwnd, hwndMdiClient, msg, wParam, lParam);
}

// ---- The toolbar table ----

namespace {

// The button arrays carry no count: this entry ends them, so every array needs it as its last.
#define TB_END {0, 0, ""}
#define TB_SEP {9, 0, ""}
const ToolbarButton rgbtnBrowse[] = {{1, 43, "bmpGoBack"}, {1, 106, "bmpGoFore"}, TB_END};
const ToolbarButton rgbtnFile[] = {{1, 56, "bmpNew"},     {1, 57, "bmpOpen"},    {1, 59, "bmpSave"}, {1, 60, "bmpSaveAs"},
                                   {1, 89, "bmpSaveAll"}, TB_SEP,                {1, 282, "bmpPrint"}, TB_END};
const ToolbarButton rgbtnEdit[] = {{1, 90, "bmpCut"}, {1, 91, "bmpCopy"}, {1, 92, "bmpPaste"}, TB_SEP,
                                   {1, 87, "bmpUndo"}, {1, 88, "bmpRedo"}, TB_END};
const ToolbarButton rgbtnSearch[] = {{1, 62, "bmpSearch"},   {1, 150, "bmpFindPrev"}, {1, 42, "bmpFindNext"},
                                     {1, 125, "bmpFindFile"}, {1, 63, "bmpReplace"},   {1, 856, "bmpSearchWeb"},
                                     TB_END};
const ToolbarButton rgbtnNavigation[] = {{1, 405, "bmpPrevLink"}, {1, 46, "bmpNextLink"}, {1, 66, "bmpGoto"},
                                         {1, 750, "bmpBookmark"}, TB_END};
const ToolbarButton rgbtnSymbols[] = {{1, 86, "bmpJump"},          {1, 82, "bmpSymInfo"}, {1, 461, "bmpBrowse"},
                                      {1, 618, "bmpJumpToCaller"}, {1, 295, "bmpRef"},    TB_END};
const ToolbarButton rgbtnWindow[] = {{1, 281, "bmpTileHorz"}, {1, 154, "bmpTileOne"}, {1, 41, "bmpTileTwo"},
                                     {1, 280, "bmpCascade"}, TB_END};
const ToolbarButton rgbtnHelp[] = {{1, 473, "bmpSdkHelp"}, {1, 65, "bmpHelp"}, TB_END};
const ToolbarButton rgbtnView[] = {{2, 289, "bmpShowPW"},     {2, 349, "bmpShowCNW"},    {2, 434, "bmpShowRW"},
                                   {1, 783, "bmpViewTemplate"}, {2, 330, "bmpShowCLW"},  {1, 410, "bmpShowSR"},
                                   {2, 635, "bmpShowWL"},     {1, 683, "bmpFtpBrowse"},  {1, 830, "bmpAerial"},
                                   {1, 720, "bmpDiffDir"},    {1, 719, "bmpDiffFile"},   TB_END};
const ToolbarButton rgbtnScs[] = {{1, 574, "bmpScsCheckOut"},     {1, 573, "bmpScsCheckIn"},
                                  {1, 575, "bmpScsUndoCheckOut"}, {1, 576, "bmpScsGetAll"},
                                  {1, 577, "bmpScsGetFile"},      TB_END};
const ToolbarButton rgbtnBuild[] = {{1, 582, "bmpBuildAll"}, {1, 583, "bmpBuildClean"}, {1, 584, "bmpCompileFile"},
                                    {1, 585, "bmpRunProject"}, TB_END};
const ToolbarButton rgbtnOutline[] = {{1, 706, "bmpOtlToggle"}, {1, 702, "bmpOtlExpAll"}, {1, 703, "bmpOtlCollAll"},
                                      {1, 704, "bmpOtlRemove"}, TB_END};
const ToolbarButton rgbtnLayout[] = {{1, 763, "bmpLayoutA"},    {1, 764, "bmpLayoutB"},    {1, 765, "bmpLayoutC"},
                                     {1, 766, "bmpLayoutD"},    {1, 664, "bmpLoadLayout"}, {1, 756, "bmpSaveLayout"},
                                     TB_END};
#undef TB_END
#undef TB_SEP

}  // namespace

// The entry with id -2 is a row break without name, buttons or command, and every search has to
// skip it. Ids are not positions: Browse comes first with id 11. UpdatePanelToggleButtons counts
// on View having id 9.
const ToolbarBand ToolbarBands[] = {
    {"Browse", 11, rgbtnBrowse, 607, true},
    {"File", 0, rgbtnFile, 597, true},
    {"Edit", 1, rgbtnEdit, 598, true},
    {"Search", 2, rgbtnSearch, 599, true},
    {"Navigation", 3, rgbtnNavigation, 600, true},
    {"Symbols", 4, rgbtnSymbols, 601, true},
    {"Window", 5, rgbtnWindow, 602, true},
    {"Help", 6, rgbtnHelp, 604, false},
    {"View", 9, rgbtnView, 603, true},
    {"", -2, nullptr, 0, false},
    {"Source Control", 7, rgbtnScs, 605, false},
    {"Build", 8, rgbtnBuild, 606, false},
    {"Outline", 10, rgbtnOutline, 612, true},
    {"Layout", 12, rgbtnLayout, 611, true},
};
const int cToolbarBands = sizeof ToolbarBands / sizeof ToolbarBands[0];

namespace {
// The band a show or hide command belongs to, or -1. The row break is skipped because its command
// is 0 and would answer for icmd 0.
int IdOfToolbarCmd(int icmd)
{
    for (const ToolbarBand& band : ToolbarBands)
        if (band.idBand != idBandRowBreak && band.cmdShowHide == icmd)
            return band.idBand;
    return -1;
}
} // namespace

const char* SzToolbarBandName(int idBand)
{
    for (const ToolbarBand& band : ToolbarBands)
        if (band.idBand == idBand && band.idBand != -2)
            return band.szName;
    return nullptr;
}

// Ignores case; -1 for null or an unknown name, and the row break's empty name is not found
// either.
int IdToolbarBandOfName(const char* szName)
{
    for (const ToolbarBand& band : ToolbarBands)
        if (band.idBand != -2 && szName && FEqualSzNoCase(band.szName, szName))
            return band.idBand;
    return -1;
}

Rebar* PrebarMain() { return prbMain; }

void DestroyToolbars()
{
    RebarDestroy(prbMain);
    prbMain = nullptr;
}

// Builds from the layout when there is one and then adds the bands the layout does not mention;
// null gives the default arrangement. The old rebar goes first, so playout must not point into it.
// Without a frame only the destruction happens.
void RecreateMainToolbar(const ToolbarLayout* playout)
{
    DestroyToolbars();
    if (!hwndMainFrame)
        return;
    if (playout) {
        prbMain = RebarCreate(hwndMainFrame, ToolbarBands, cToolbarBands, playout);
        RebarAddMissingToolbars(prbMain);
    } else {
        prbMain = RebarCreateDefault(hwndMainFrame, ToolbarBands, cToolbarBands, false, false);
    }
    if (prbMain) {
        RebarFitParent(prbMain);
        RebarShow(prbMain, true);
    }
    // Needed even when the creation failed: the check marks and the space at the top must match
    // what is there now.
    UpdateToolbarMenuChecks();
    LayoutMainFrame();
}

void RecreateToolbars()
{
    // The layout is copied out before RecreateMainToolbar destroys the rebar it came from. When it
    // cannot be read, the default arrangement is used.
    auto playout = std::make_unique<ToolbarLayout>();
    bool fLayout = prbMain && RebarGetLayout(prbMain, playout.get());
    RecreateMainToolbar(fLayout ? playout.get() : nullptr);
}

bool FToolbarCmd(int icmd)
{
    for (const ToolbarBand& band : ToolbarBands)
        if (band.idBand != idBandRowBreak && band.cmdShowHide == icmd)
            return true;
    return false;
}

void UpdateToolbarMenuChecks()
{
    for (const ToolbarBand& band : ToolbarBands)
        if (band.idBand != idBandRowBreak && band.cmdShowHide)
            CheckMenuCommand(band.cmdShowHide, FRebarToolbarVisible(prbMain, band.idBand));
}

// Does nothing for a band the rebar does not hold. The frame is laid out last, since showing or
// hiding a band can change the height of the toolbars.
void ToggleToolbarBand(int icmd)
{
    for (const ToolbarBand& band : ToolbarBands) {
        if (band.idBand == idBandRowBreak || band.cmdShowHide != icmd || IBandOfToolbar(prbMain, band.idBand) < 0)
            continue;
        RebarShowToolbar(prbMain, band.idBand, !FRebarToolbarVisible(prbMain, band.idBand));
        UpdateToolbarMenuChecks();
        SetConfigDirty();
        LayoutMainFrame();
        return;
    }
}

// 0 when done, 1 when not possible, 2 when the user cancelled. Unknown commands end in
// CmdNotAvailable, so a new frame command must be handled above that.
int FrameCmd(int icmd)
{
    if (FToolbarCmd(icmd)) {
        if (IBandOfToolbar(prbMain, IdOfToolbarCmd(icmd)) < 0)
            return 1;
        ToggleToolbarBand(icmd);
        return 0;
    }
    if (icmd == cmdExit) {
        // Posted and not sent, so this command has finished before the close starts asking
        // questions.
        if (hwndMainFrame)
            ::PostMessageW(hwndMainFrame, WM_CLOSE, 0, 0);
        return 0;
    }
    // Esc where nothing else takes it: a completion list goes, and nothing is said otherwise.
    if (icmd == cmdEscape) {
        CompletionHide();
        return 0;
    }
    // The menu activation commands open their menu as its access letter would.
    static const struct {
        int icmd;
        char chMnemonic;
    } rgMenuKeys[] = {{118, 'F'}, {119, 'E'}, {120, 'S'}, {121, 'P'}, {283, 'O'}, {734, 'T'},
                      {343, 'V'}, {122, 'W'}, {284, 'H'}, {634, 'K'}, {143, '-'}, {373, ' '}};
    for (const auto& mk : rgMenuKeys) {
        if (mk.icmd != icmd)
            continue;
        // Posted, so the menu opens after this command has returned. Command 118 opens the menu
        // with the letter F; the hyphen opens the system menu of the MDI child and the space that
        // of the frame.
        if (hwndMainFrame)
            ::PostMessageW(hwndMainFrame, WM_SYSCOMMAND, SC_KEYMENU, (LPARAM)mk.chMnemonic);
        return 0;
    }
    if (icmd == cmdExitWindows || icmd == cmdRestartWindows)
        return CmdExitOrRestartWindows(icmd, CmdSourceRunning());
    if (icmd == cmdExitAndSuspend)
        return CmdExitAndSuspend();
    if (icmd == cmdProjectRebuildNotice) {
        ProjectRebuildNotice(true);
        return 0;
    }
    if (icmd == cmdBrowserMode) {
        EditOpts().fBrowserMode = !EditOpts().fBrowserMode;
        if (HWND hwndStatus = HwndStatusBar())
            ::InvalidateRect(hwndStatus, nullptr, FALSE);
        return 0;
    }
    return CmdNotAvailable(icmd);
}

// Fails, so that queued commands, a macro or a recording stop here rather than carry on as if
// the command had run.
int CmdNotAvailable(int icmd)
{
    (void)icmd;
    AlertWarning("Command not available.");
    return 1;
}

// Gathers what the menu and command enabling depends on. Without a current document only the
// project, memory and recording bits can be set, since the rest is asked of that document or its
// window.
uint32_t GetCmdStateBits()
{
    uint32_t st = 0;
    if (!pdocCurrent)
        st |= cstNoDoc;
    if (iprojCurrent >= 0) {
        st |= cstProject;
        if (FProjReadOnly(iprojCurrent))
            st |= cstProjectReadOnly;
    }
    if (FLowOnMemory())
        st |= cstLowMemory;
    if (FRecordingCmds())
        st |= cstRecording;
    if (cmdRecording.count > 0)
        st |= cstRecordingStored;
    if (!pdocCurrent)
        return st;
    // The clipboard document gets its own bit in place of cstDoc, so commands for ordinary
    // documents can be told apart there.
    st |= pdocCurrent == pdocClipboard ? cstClipboard : cstDoc;
    if (FCanUndo(pdocCurrent))
        st |= cstUndo;
    if (FCanRedo(pdocCurrent))
        st |= cstRedo;
    // A new document's one empty line is nothing to paste.
    if (pdocClipboard && (pdocClipboard->cln > 1 || (pdocClipboard->cln == 1 && CchLineOfDoc(pdocClipboard, 0) > 0)))
        st |= cstPaste;
    if (pdocClipboard && FClipboardChangedSinceMirror())
        st |= cstPaste;   // a paste imports the new text first
    // Hidden documents do not count, and the bit stands for exactly two: a third visible document
    // clears it.
    int cdoc = 0;
    for (Doc* pdoc = pdocFirst; pdoc; pdoc = pdoc->next)
        if (!(pdoc->flags & fDocHidden))
            ++cdoc;
    if (cdoc == 2)
        st |= cstTwoDocs;
    if (Sw* psw = PswCurrent()) {
        if (!FSelEmpty(&psw->sel))
            st |= cstSelection;
        if (SwFirstOtherMdi(psw))
            st |= cstManyWindows;
    }
    if (fSwScrollLinked)
        st |= cstLinkedWindows;
    return st;
}

// True with the name in szName when the name depends on the state; false when it does not, or when
// the file, window or theme behind it is gone. szName needs cchCmdNameMax + 1 bytes. For the user
// commands pinfo->key says which recent file, window, snippet or theme is meant.
bool GetDynamicCmdName(int icmd, const CmdInfo* pinfo, bool fStableName, char* szName)
{
    // Without a project the settings are the default ones, and the name says so. fStableName asks
    // for a name that does not change with the open project.
    if (icmd == 67 && !fStableName && iprojCurrent < 0) {
        strcpy(szName, "Default Project Settings...");
        return true;
    }
    if (pinfo->icmd == cmdUserRecentFile && icmd >= icmdUserFirst) {
        Stl* stl = PstlRecentFiles();
        if (!stl || pinfo->key < 0 || pinfo->key >= stl->count)
            return false;
        char szPath[256], szPrefix[8];
        GetStlSz(stl, pinfo->key, szPath);
        MakeDisplayPath(szPath, true);
        GetMenuPrefix(pinfo->key, true, szPrefix);
        // The name is menu text: an ampersand of the path is doubled so that it shows. Too long
        // a path loses whole characters.
        int cb = (int)strlen(szPrefix);
        memcpy(szName, szPrefix, cb);
        for (const char* pch = szPath; *pch;) {
            int cbChar = CbUtf8Char(pch);
            // The room is tested for the whole step, a doubled ampersand or a complete UTF-8
            // character, so neither is split. R&D needs four bytes and becomes R&&D: one ampersand
            // is added and the other copied with the path.
            int cbNeed = *pch == '&' ? 2 : cbChar;
            if (cb + cbNeed > cchCmdNameMax)
                break;
            if (*pch == '&')
                szName[cb++] = '&';
            memcpy(szName + cb, pch, cbChar);
            cb += cbChar;
            pch += cbChar;
        }
        szName[cb] = 0;
        return true;
    }
    if (pinfo->icmd == cmdUserWindow && icmd >= icmdUserFirst) {
        // Looked up by identifier because the window may have been closed since the command was
        // made.
        Sw* psw = PswFromId(static_cast<uint32_t>(pinfo->key));
        if (!psw)
            return false;
        char szCaption[300];
        SwGetCaption(psw, szCaption);
        GetMenuPrefix(psw->iWindowMenu, true, szName);
        int cb = (int)strlen(szName);
        // Writes behind the prefix; the size given is what is left of the buffer, terminator
        // included.
        DlgDoubleAmpersands(szCaption, szName + cb, cchCmdNameMax + 1 - cb);
        return true;
    }
    if (pinfo->icmd == cmdInsertSnippetN && icmd >= icmdUserFirst)
        return FSnippetCmdName(pinfo->key, szName, cchCmdNameMax);
    if (pinfo->icmd == cmdUserTheme && icmd >= icmdUserFirst) {
        // A theme's name may hold an ampersand: doubled, it shows.
        char szTheme[256];
        ThemeMenuName(pinfo->key, szTheme);
        if (!szTheme[0])
            return false;
        int cb = 0;
        for (const char* pch = szTheme; *pch && cb + 2 <= cchCmdNameMax; ++pch) {
            if (*pch == '&')
                szName[cb++] = '&';
            szName[cb++] = *pch;
        }
        szName[cb] = 0;
        return true;
    }
    return false;
}

namespace {

bool FCurrentSwHas(bool (*pfn)(const Sw*))
{
    Sw* psw = PswCurrent();
    return psw && pfn(psw);
}

// Taking a pointer to the member lets one function test any of the on/off options of the current
// document's type; false when there is no document.
bool FCurrentDocType(int32_t DocTypeOptions::*pfield)
{
    if (!pdocCurrent)
        return false;
    DocTypeOptions dt;
    DocTypeOptionsOfDoc(pdocCurrent, &dt);
    return dt.*pfield != 0;
}

// The toggles the menus show, in the cache's bit order. The panels, bars and modes this program
// does not have yet are never shown.
struct MenuToggle {
    int icmd;
    bool (*pfnChecked)();
};
// An entry's position is its bit in grfTogglesSent. Commands 655, 656 and 654 exclude each other:
// tabs alone, spaces alone, or both visible, so at most one is checked. The three sort orders 316
// to 318 work the same way.
const MenuToggle rgToggle[] = {
    {264, [] { return fSwScrollLinked; }},
    {772, [] { return EditOpts().fBrowserMode != 0; }},
    {291, [] { return FCurrentSwHas([](const Sw* psw) { return psw->psympane != nullptr; }); }},
    {319, [] { return FCurrentSwHas([](const Sw* psw) { return psw->hwndHBar != nullptr; }); }},
    {632, [] { return FCurrentSwHas([](const Sw* psw) { return (psw->grf & fSwVBarShown) != 0; }); }},
    {631, [] { return FCurrentSwHas([](const Sw* psw) { return psw->povbar != nullptr; }); }},
    {830, [] { return FCurrentSwHas([](const Sw* psw) { return psw->povpane != nullptr; }); }},
    {704, [] { return FCurrentSwHas([](const Sw* psw) { return (psw->grf & fSwOutlineMarks) != 0; }); }},
    {326, [] { return DisplayOpts().MainToolBar != 0; }},
    {327, [] { return DisplayOpts().StatusBar != 0; }},
    {628, [] { return DisplayOpts().MonoFontView != 0; }},
    {806, [] { return DisplayOpts().ShowNestingLines != 0; }},
    {446, [] { return FCurrentDocType(&DocTypeOptions::ShowLineNumbers); }},
    {655, [] { return FCurrentDocType(&DocTypeOptions::VisibleTabs) && !FCurrentDocType(&DocTypeOptions::VisibleSpaces); }},
    {656, [] { return FCurrentDocType(&DocTypeOptions::VisibleSpaces) && !FCurrentDocType(&DocTypeOptions::VisibleTabs); }},
    {654, [] { return FCurrentDocType(&DocTypeOptions::VisibleTabs) && FCurrentDocType(&DocTypeOptions::VisibleSpaces); }},
    {676, [] { return FMacroEventsEnabled(); }},
    {65, [] { return false; }},    // help mode
    {289, [] { return false; }},   // the Project Window and its pages
    {460, [] { return false; }},
    {461, [] { return false; }},
    {462, [] { return false; }},
    {466, [] { return false; }},
    {467, [] { return false; }},
    {330, [] { return false; }},   // the panels
    {635, [] { return WinPal::Get() && WinPal::Get()->FIsVisible(); }},
    {683, [] { return false; }},
    {750, [] { return BookPal::Get() && BookPal::Get()->FIsVisible(); }},
    {434, [] { return false; }},
    {455, [] { return false; }},
    {478, [] { return false; }},
    {736, [] { return WinTabs::Get() && ::IsWindowVisible(WinTabs::Get()->hwnd); }},
    {810, [] { return false; }},
    {845, [] { return false; }},
    {720, [] { return false; }},
    {719, [] { return false; }},
    {742, [] { return false; }},
    {745, [] { return false; }},
    {813, [] { return false; }},
    {822, [] { return false; }},
    {316, [] { return FCurrentSwHas([](const Sw* psw) { return psw->psympane && SmwSortMode(psw->psympane) == 0; }); }},
    {317, [] { return FCurrentSwHas([](const Sw* psw) { return psw->psympane && SmwSortMode(psw->psympane) == 1; }); }},
    {318, [] { return FCurrentSwHas([](const Sw* psw) { return psw->psympane && SmwSortMode(psw->psympane) == 2; }); }},
};
constexpr int cToggles = sizeof rgToggle / sizeof rgToggle[0];
static_assert(cToggles <= 64, "one bit each");
// Bit i is the state last sent to the menus for rgToggle[i]. It means something only after a first
// full pass, which is why fToggleRefresh starts as true.
uint64_t grfTogglesSent;
bool fToggleRefresh = true;
int cMenuSetSeen = -1;

}  // namespace

// Makes the next UpdateMenuStates send every state, for when the menus may no longer show what was
// sent.
void ResetMenuStateCache() { fToggleRefresh = true; }

// Sends the check marks that changed since the last call, or all of them after a reset or a menu
// rebuild, and returns how many were sent.
int UpdateMenuStates(HMENU /*hmenu*/)
{
    if (MenuSetChangeCount() != cMenuSetSeen) {
        cMenuSetSeen = MenuSetChangeCount();
        fToggleRefresh = true;
    }
    int cSent = 0;
    for (int i = 0; i < cToggles; ++i) {
        bool fOn = rgToggle[i].pfnChecked();
        uint64_t bit = uint64_t(1) << i;
        // If entries 0 and 2 are on, the stored value is 5; when entry 2 goes off, only that one
        // is sent and 1 remains.
        if (!fToggleRefresh && fOn == ((grfTogglesSent & bit) != 0))
            continue;
        CheckMenuCommand(rgToggle[i].icmd, fOn);
        grfTogglesSent = fOn ? grfTogglesSent | bit : grfTogglesSent & ~bit;
        ++cSent;
    }
    fToggleRefresh = false;
    return cSent;
}

bool FLowOnMemory() { return FErcLowMemory() || FSystemResourcesLow(); }

void UpdatePanelToggleButtons()
{
    // The Window List's button of the View band (band 9).
    if (Rebar* prb = PrebarMain())
        RebarCheckButton(prb, 9, 635, WinPal::Get() && WinPal::Get()->FIsVisible());
}

namespace {
bool fRebuildNoticePosted;   // command 854 waits in the queue: the idle pass posts it once
}  // namespace

// Works in two steps. With fAsk false it only posts the command, so no dialog opens in the middle
// of idle work; the command comes back through WM_COMMAND and FrameCmd with fAsk true and shows
// the list.
void ProjectRebuildNotice(bool fAsk)
{
    // Cleared when the notice is handled, so projects that turn up later can be announced again.
    if (fAsk)
        fRebuildNoticePosted = false;
    Stl* stl = HstlNew(10);
    if (!stl)
        return;
    char szName[256];
    int32_t val;
    // Starts at -1 and advances until no question is left. The value 1 makes the entry checked at
    // first. When memory runs out the loop ends and the projects found so far are offered.
    for (int i = -1; FNextProjQuestion(&i, szName, &val);)
        if ((val == projqRebuild || val == projqReindex) && !FAppendSzInStl(stl, szName, 1))
            break;
    if (stl->count == 0) {
        FreeHstl(stl);
        if (fAsk)
            AlertInfo("Projects are healthy. No projects need rebuilding.");
        return;
    }
    if (!fAsk) {
        FreeHstl(stl);
        // The flag is set only when the post succeeded, so a failed one is tried again at the next
        // call.
        if (!fRebuildNoticePosted && hwndMainFrame && ::PostMessageW(hwndMainFrame, WM_COMMAND, cmdProjectRebuildNotice, 0))
            fRebuildNoticePosted = true;
        return;
    }
    ::MessageBeep(MB_ICONEXCLAMATION);
    TextListDesc desc;
    TextListInit(&desc);
    desc.flags = txlCheckBoxes | txlCancel | txlDescription;
    desc.szTitle = "Project Rebuild Notice";
    desc.szItemName = "Projects";
    desc.szOk = "Rebuild";
    desc.szDescription = "These background projects could not be opened because they need rebuilding or reindexing. "
                         "They are typically used for auto-completion and syntax formatting for external symbols. "
                         "Please close other Corlith instances before rebuilding.";
    desc.stl = stl;
    bool fOk = FTextListEdit(&desc) != 0;
    int cDone = 0;
    // From here on the list is reached through desc, whose pointer the dialog was given to work
    // with. After a cancel no entry counts as checked, but the loop still runs so that every
    // question is forgotten.
    for (int i = 0; i < desc.stl->count; ++i) {
        GetStlSz(desc.stl, i, szName);
        bool fChecked = fOk && PstleAt(desc.stl, i)->val > 0;
        // Whatever the answer, the question is not asked again for this project.
        ForgetProjQuestion(szName);
        if (!fChecked)
            continue;
        // Opened only to have it rebuilt, so the reference is given back at once. Projects that
        // fail to open are not counted.
        int32_t iproj = IprojOpenProjectEx(szName, false, -1, false, true);
        if (iproj >= 0) {
            ProjRelease(iproj);
            ++cDone;
        }
    }
    FreeHstl(desc.stl);
    if (!fOk)
        return;
    if (cDone == 1)
        AlertInfo("Rebuilding is complete. One project was rebuilt or reindexed.");
    else
        AlertInfo("Rebuilding is complete. %d projects were rebuilt or reindexed.", cDone);
}

// True whenever memory or system resources are low, even if an option keeps the alert from
// showing. The report is logged first, while the figures still describe the moment.
bool FReportLowMemory()
{
    if (!FLowOnMemory())
        return false;
    LogMemoryReport();
    if (!AdvancedOptionValue(advNoLowMemNotice))
        AlertWarning(FSystemResourcesLow() ? "System resources are too low." : "Low on Memory.  Please close some files.");
    return true;
}

void ReportOutOfMemory()
{
    LogMemoryReport();
    if (!AdvancedOptionValue(advNoLowMemNotice))
        AlertWarning("Not enough memory to complete operation.");
}

// What can be given back and had again: the documents' symbol lists (parsed again on demand),
// the symbol lookup caches, the file-list cache, the projects nobody uses and the idle documents
// without a window, unloaded at once. The custom commands and status texts keep nothing that
// could go yet.
void FreeMemoryForLowMemory()
{
    for (Doc* pdoc = pdocFirst; pdoc; pdoc = pdoc->next)
        DocDropSymbols(pdoc);
    SdbcFlushLookupCaches();
    DropFileListCache();
    CloseIdleProjects(0);
    UnloadIdleDocs(0, false);
}

namespace {

void LogTixStats(const char* szWhich, const Tix* ptix)
{
    if (!ptix)
        return;
    // One buffer for each figure, because several of them are passed to the same LogMsg call and a
    // shared one would be overwritten.
    char szTotal[40], szFree[40], szTxb[40], szBase[40], szMap[40];
    // A negative file number means there is no such file, and it counts as 0 bytes.
    uint32_t cbBlocks = ptix->fnBlocks >= 0 ? CbOfFn(ptix->fnBlocks) : 0;
    uint32_t cbDir = ptix->fnDir >= 0 ? CbOfFn(ptix->fnDir) : 0;
    uint32_t cbFree = ptix->plFree ? (uint32_t)ptix->plFree->count * 4u : 0;
    uint32_t cbTxb = (uint32_t)CTxbOfTix(ptix) * (uint32_t)sizeof(Txbd);
    LogMsg("%s", szWhich);
    LogMsg("cbTixTotal=%s, cbPlFcFree=%s, cbPlTxb=%s, fcMacBase=%s, cTxbs=%d", SzFromUThousands(cbBlocks + cbDir, szTotal),
           SzFromUThousands(cbFree, szFree), SzFromUThousands(cbTxb, szTxb), SzFromUThousands(cbBlocks, szBase),
           CTxbOfTix(ptix));
    LogMsg("FMAP: ifmvMac=%d, fcMac=%s", ptix->map.iViewMac, SzFromUThousands(ptix->map.cb, szMap));
}

}  // namespace

void LogMemoryReport()
{
    // The report goes to the log alone: without it there is nowhere to write it.
    if (!FUseLogFile())
        return;
    DumpTraceBuffer();
    char sz[40];
    LogMsg("--BEGIN Memory Info--");
    LogMsg("Total Heap Allocated: %s", SzFromUThousands(CbHeapAllocated(), sz));
    LogMsg("Heap Blocks: %d", CHeapBlocks());
    LogMemoryStatus();
    LogMsg("--Open Projects--");
    int cLogged = 0;
    // Goes through all the slots but logs at most 50 open projects; empty slots and those flagged
    // as not open do not use up that number.
    for (int32_t iproj = 0; iproj < cProjSlots && cLogged < 50; ++iproj) {
        const ProjRec* pproj = OpenProjects[iproj];
        if (!pproj || (pproj->flags & fprojNotOpen))
            continue;
        ++cLogged;
        LogMsg("Project(%d): %s", iproj, pproj->szBasePath);
        LogMsg("cb hprgmir: %s", SzFromUThousands(pproj->hFileIndex ? pproj->hFileIndex->cb : 0, sz));
        LogTixStats("TIX main:", pproj->ptixSym);
        LogTixStats("TIX syl:", pproj->ptixAux);
    }
    LogMsg("--END Open Projects--");
    LogMsg("--END Memory Info--");
}
