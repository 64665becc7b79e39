// utilmsg.cpp: interrupt checks, the deferred message list and dispatching pending messages.
#include "toolbox/util.h"
#include "toolbox/erc.h"
#include "toolbox/heap.h"
#include "toolbox/shellsvc.h"

namespace {
bool fInterrupted;         // sticky answer of FCheckInterrupt
DWORD tickLastCheck;       // the last check that looked beyond the sticky flag
DWORD (*pfnCheckTick)() = []() -> DWORD { return ::GetTickCount(); };
int cNoInterrupt;          // above 0: checks find nothing
bool (*pfnCheckForTest)(); // a test's stand-in for pending input, asked first
int cNoRequestCheck;       // 0: another program's request stops the work
bool fCheckForeground;     // losing the foreground stops the work
int cMouseButtonsOnly;     // above 0: mouse movement is never input
int cCoalesceMouseMoves;   // above 0: pending moves are coalesced before each check
LPARAM ptLastMouse = -1;   // packed coordinates of the last move seen
bool fMouseTimer;          // timer 105 of the main frame runs
int cPeekNesting;          // guards the classifier against re-entry
int cPumpNesting;          // guards DispatchPendingMessages against re-entry
uint32_t cWindowStateChanges;   // raised by MarkWindowStateChange
uint32_t cWindowStateSeen;      // the count the last check or clear answered

MSG* rgmsgDeferred;        // cmsgMax messages once allocated (kept to the end)
int cmsgDeferred;

const UINT WM_CARETBLINK = 0x118;

void StopMouseTimer()
{
    if (fMouseTimer && hwndMainFrame)
        ::KillTimer(hwndMainFrame, idTimerMouseCoalesce);
    fMouseTimer = false;
}

bool FEnsureDeferredList()
{
    if (!rgmsgDeferred)
        rgmsgDeferred = (MSG*)PvAlloc(sizeof(MSG) * DeferredMsgQueue::cmsgMax);
    return rgmsgDeferred != nullptr;
}

bool FDeferredFull() { return rgmsgDeferred && cmsgDeferred >= DeferredMsgQueue::cmsgMax; }

// Removes exactly the pending message pmsg describes (the first of its number for its window).
bool FRemoveThis(const MSG* pmsg, MSG* pmsgOut)
{
    HWND hwnd = pmsg->hwnd ? pmsg->hwnd : (HWND)-1;
    return ::PeekMessageW(pmsgOut, hwnd, pmsg->message, pmsg->message, PM_REMOVE | PM_NOYIELD) != 0;
}

bool FPaintMsg(UINT msg) { return msg == WM_PAINT || msg == WM_NCPAINT; }

// The classification table without side effects: 1 input, 0 not input, 2 a mouse move at the
// position last seen, 3 the caret-blink timer.
int KindOfMsg(const MSG* pmsg)
{
    UINT msg = pmsg->message;
    switch (msg) {
    case WM_ACTIVATE: case WM_ACTIVATEAPP: case WM_KEYDOWN: case WM_SYSKEYDOWN: case WM_SYSKEYUP:
    case WM_SYSCOMMAND:
        return 1;
    }
    if (cMouseButtonsOnly == 0) {
        if ((msg >= WM_MOUSEFIRST && msg <= 0x20D) || (msg >= WM_NCMOUSEMOVE && msg <= 0xA9)) {
            if ((msg == WM_MOUSEMOVE || msg == WM_NCMOUSEMOVE) && pmsg->lParam == ptLastMouse)
                return 2;
            return 1;
        }
    } else {
        if (msg >= WM_LBUTTONDOWN && msg <= 0x20D)
            return 1;
        if (msg >= WM_NCLBUTTONDOWN && msg <= 0xA9)
            return 1;
        if (msg == WM_MOUSEMOVE)
            return 2;
    }
    switch (msg) {
    case WM_MOUSEWHEEL: case WM_QUERYENDSESSION: case WM_ENDSESSION: case WM_CLOSE: case WM_QUIT:
        return 1;
    case WM_TIMER:
        return pmsg->wParam < idTimerFirstNonInput ? 1 : 0;
    case WM_CARETBLINK:
        return 3;
    }
    if (FWheelByMessage() && msg == MsgWheelRoll())
        return 1;
    return 0;
}

// Moves the non-input messages of hwnd that stand in front of its first input message into the
// deferred list. Deferring the whole range (keys included) would let the check miss the very
// input it looks for, so deferral stops at input and at paint. False when the list was full.
bool FDeferLeadingNonInput(HWND hwnd)
{
    HWND hwndFilter = hwnd ? hwnd : (HWND)-1;
    for (int i = 0; i <= DeferredMsgQueue::cmsgMax; i++) {
        MSG m;
        if (!::PeekMessageW(&m, hwndFilter, 0, 0, PM_NOREMOVE | PM_NOYIELD))
            return true;
        if (FPaintMsg(m.message) || KindOfMsg(&m) != 0)
            return true;
        if (!FEnsureDeferredList() || FDeferredFull())
            return false;
        MSG mTaken;
        if (!FRemoveThis(&m, &mTaken))
            return true;
        DeferredMsgQueue::FAdd(&mTaken);
    }
    return true;
}
// A change of the frame's state (activated, moved, sized, colours or settings changed) since the
// last check: what was being drawn or measured no longer matches the screen.
bool FWindowStateChanged()
{
    if (cWindowStateSeen == cWindowStateChanges)
        return false;
    cWindowStateSeen = cWindowStateChanges;
    return true;
}
} // namespace

bool FCheckInterrupt()
{
    DWORD tick = pfnCheckTick();
    if (fInterrupted)
        return true;
    if (pfnCheckForTest && cNoInterrupt == 0 && pfnCheckForTest())
        return fInterrupted = true;
    if (FInBackgroundWork() && tick - tickLastCheck < 10)
        return false;
    tickLastCheck = tick;
    if (cNoInterrupt > 0)
        return false;
    if (FWindowStateChanged())
        return fInterrupted = true;
    if (cNoRequestCheck == 0 && FServerMsgPending())
        return fInterrupted = true;
    if (fCheckForeground && !FAppInForeground())
        return fInterrupted = true;
    if (cMouseButtonsOnly == 0 && cCoalesceMouseMoves > 0)
        CoalesceMouseMoves();
    MSG m;
    if (FPeekInputNoReentry(&m, nullptr) || FWindowStateChanged())
        return fInterrupted = true;
    return fInterrupted;
}

void ClearInterrupt()
{
    fInterrupted = false;
    cWindowStateSeen = cWindowStateChanges;
    tickLastCheck = pfnCheckTick() - 10;
    StopMouseTimer();
}

void SetInterrupt() { fInterrupted = true; }
void MarkWindowStateChange() { ++cWindowStateChanges; }

void SetInterruptClockForTest(DWORD (*pfn)())
{
    pfnCheckTick = pfn ? pfn : []() -> DWORD { return ::GetTickCount(); };
}
void SetInterruptCheckForTest(bool (*pfn)()) { pfnCheckForTest = pfn; }

void BeginNoInterrupt()
{
    ++cNoInterrupt;
    ClearInterrupt();
}
void EndNoInterrupt() { --cNoInterrupt; }
void BeginNoRequestCheck() { ++cNoRequestCheck; }
void EndNoRequestCheck() { --cNoRequestCheck; }
void SetCheckForeground(bool f) { fCheckForeground = f; }
void BeginMouseButtonsOnly() { ++cMouseButtonsOnly; }
void EndMouseButtonsOnly() { --cMouseButtonsOnly; }
void BeginCoalesceMouseMoves() { ++cCoalesceMouseMoves; }
void EndCoalesceMouseMoves() { --cCoalesceMouseMoves; }

bool FPeekInputNoReentry(MSG* pmsg, HWND hwnd)
{
    if (cPeekNesting > 0)
        return false;
    ++cPeekNesting;
    bool f = FPeekInputMessage(pmsg, hwnd);
    --cPeekNesting;
    return f;
}

bool FPeekInputMessage(MSG* pmsg, HWND hwnd)
{
    // Each pass removes a repeated move or the caret-blink timers, so the loop ends.
    for (int pass = 0; pass < 64; pass++) {
        if (!::PeekMessageW(pmsg, hwnd, 0, 0, PM_NOREMOVE | PM_NOYIELD))
            return false;
        if (cMouseButtonsOnly > 0 && pmsg->message != WM_MOUSEMOVE && KindOfMsg(pmsg) != 1)
            RemovePendingMessage(nullptr, WM_MOUSEMOVE);
        int kind = KindOfMsg(pmsg);
        if (kind == 1) {
            if (cMouseButtonsOnly == 0 && (pmsg->message == WM_MOUSEMOVE || pmsg->message == WM_NCMOUSEMOVE))
                ptLastMouse = pmsg->lParam;
            return true;
        }
        MSG m;
        if (kind == 2) {
            FRemoveThis(pmsg, &m);
            continue;
        }
        if (kind == 3) {
            HWND hwndBlink = pmsg->hwnd ? pmsg->hwnd : (HWND)-1;
            while (::PeekMessageW(&m, hwndBlink, WM_CARETBLINK, WM_CARETBLINK, PM_REMOVE | PM_NOYIELD))
                ::DispatchMessageW(&m);
            continue;
        }
        if (FPaintMsg(pmsg->message))
            return false;
        // Behind the non-input messages may lie input: the next check sees it. A full list
        // answers "stop" so that the main loop reposts before anything is lost.
        return !FDeferLeadingNonInput(pmsg->hwnd);
    }
    return false;
}

bool RemovePendingMessage(HWND hwnd, UINT msg)
{
    MSG m;
    if (!::PeekMessageW(&m, hwnd, msg, msg, PM_REMOVE | PM_NOYIELD))
        return false;
    if (msg == WM_PAINT)
        ValidateByPaint(m.hwnd);
    return true;
}

void CoalesceMouseMoves()
{
    for (int i = 0; i < 50; i++) {
        if (FDeferredFull())
            return;   // the moves stay queued: no move is dropped for want of room
        MSG m;
        if (!::PeekMessageW(&m, nullptr, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_REMOVE | PM_NOYIELD)
            && !::PeekMessageW(&m, nullptr, WM_NCMOUSEMOVE, WM_NCMOUSEMOVE, PM_REMOVE | PM_NOYIELD))
            return;
        if (m.lParam == ptLastMouse)
            continue;
        ptLastMouse = m.lParam;
        if (!fMouseTimer && hwndMainFrame) {
            ::SetTimer(hwndMainFrame, idTimerMouseCoalesce, 1000, nullptr);
            fMouseTimer = true;
        }
        DeferredMsgQueue::FAdd(&m);
    }
}

bool DeferredMsgQueue::FAdd(const MSG* pmsg)
{
    if (!FEnsureDeferredList() || cmsgDeferred >= cmsgMax) {
        LogMsg("Dropping window message=%u, 0x%x", (unsigned)pmsg->message, (unsigned)pmsg->message);
        return false;
    }
    rgmsgDeferred[cmsgDeferred++] = *pmsg;
    return true;
}

// Moves messages of the range until the list is full: a message that finds no room stays in
// the queue rather than being lost.
bool DeferredMsgQueue::FDeferRange(HWND hwnd, UINT msgFirst, UINT msgLast)
{
    if (!FEnsureDeferredList() || FDeferredFull())
        return false;
    MSG m;
    if (!::PeekMessageW(&m, hwnd, msgFirst, msgLast, PM_REMOVE | PM_NOYIELD))
        return false;
    for (int c = 0; c < cmsgMax + 1; c++) {
        FAdd(&m);
        if (FPaintMsg(m.message))
            ValidateByPaint(m.hwnd);
        if (FDeferredFull() || !::PeekMessageW(&m, hwnd, msgFirst, msgLast, PM_REMOVE | PM_NOYIELD))
            break;
    }
    return true;
}

bool DeferredMsgQueue::FDeferNonInput(HWND hwnd)
{
    bool f = FDeferRange(hwnd, 0, 0x0E);
    f |= FDeferRange(hwnd, 0x10, 0x84);
    f |= FDeferRange(hwnd, 0x86, 0x7FFFFFFF);
    return f;
}

bool DeferredMsgQueue::FRepostAll()
{
    if (cmsgDeferred == 0)
        return false;
    for (int i = 0; i < cmsgDeferred; i++) {
        const MSG& m = rgmsgDeferred[i];
        if (m.hwnd)
            ::PostMessageW(m.hwnd, m.message, m.wParam, m.lParam);
        else
            ::PostThreadMessageW(::GetCurrentThreadId(), m.message, m.wParam, m.lParam);
    }
    cmsgDeferred = 0;
    return true;
}

int DeferredMsgQueue::Cmsg() { return cmsgDeferred; }

void DispatchPendingMessages()
{
    if (cPumpNesting > 0)
        return;
    ++cPumpNesting;
    ResetCancelKeys();
    MSG m;
    while (::PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&m);
        ::DispatchMessageW(&m);
    }
    --cPumpNesting;
}

void DispatchPendingPaints()
{
    MSG m;
    while (::PeekMessageW(&m, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE))
        ::DispatchMessageW(&m);
}

void RedrawAllNow()
{
    if (hwndMainFrame)
        ::RedrawWindow(hwndMainFrame, nullptr, nullptr,
                       RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    DispatchPendingMessages();
}

bool FAppInForeground()
{
    HWND hwndFg = ::GetForegroundWindow();
    if (!hwndFg)
        return false;
    if (hwndMainFrame && FWindowWithin(hwndMainFrame, hwndFg))
        return !::IsIconic(hwndMainFrame);
    return ::IsIconic(hwndFg) != 0;
}

bool FWindowWithin(HWND hwndOuter, HWND hwnd)
{
    // Bounded walk: a broken chain cannot loop for ever.
    for (int depth = 0; hwnd && depth < 256; depth++) {
        if (hwnd == hwndOuter)
            return true;
        HWND hwndUp = ::GetParent(hwnd);
        if (!hwndUp)
            hwndUp = ::GetWindow(hwnd, GW_OWNER);
        hwnd = hwndUp;
    }
    return false;
}

bool FWindowOfThisProcess(HWND hwnd)
{
    DWORD pid = 0, pidFrame = 0;
    if (!hwnd || !hwndMainFrame)
        return false;
    ::GetWindowThreadProcessId(hwnd, &pid);
    ::GetWindowThreadProcessId(hwndMainFrame, &pidFrame);
    return pid != 0 && pid == pidFrame;
}
