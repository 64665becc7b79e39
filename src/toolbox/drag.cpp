// drag.cpp: the drag loop.
#include "toolbox/drag.h"
#include "toolbox/keyinp.h"
#include "toolbox/screen.h"
#include "toolbox/shellsvc.h"
#include "toolbox/util.h"

namespace {
// A count rather than a flag: a target's answer or a message dispatched inside the loop can start
// a nested drag.
int cDrags;
DragRecord* pdragRunning;   // the innermost loop's record

// The send is synchronous, so the record can live on the stack of FDragDrop; a target must not
// keep the pointer once the drag is over.
LRESULT SendDrag(DragRecord* prec, int32_t phase)
{
    prec->phase = phase;
    return ::SendMessageW(prec->hwndTarget, msgPrivateDrag, (WPARAM)prec, (LPARAM)prec);
}

bool FDropWindow(HWND hwnd)
{
    if (!hwnd || ::IsIconic(hwnd))
        return false;
    return hwndMainFrame && (hwnd == hwndMainFrame || ::IsChild(hwndMainFrame, hwnd));
}

void SetDragCursor(HCURSOR hcur)
{
    if (hcur)
        ::SetCursor(hcur);
}
} // namespace

bool FDragging() { return cDrags > 0; }
const DragRecord* PdragRunning() { return cDrags > 0 ? pdragRunning : nullptr; }

bool FDragDrop(HWND hwndSource, int type, void* pvData, POINT ptStart, bool fCopyOnly)
{
    DragRecord rec = {0, type, hwndSource, nullptr, 0, 0, pvData, fCopyOnly ? 0 : 1};
    POINT pt = ptStart;
    ::ClientToScreen(hwndSource, &pt);
    HCURSOR hcurOld = ::GetCursor();
    SetDragCursor(screenInfo.hcurDrag);
    ++cDrags;
    // Kept so that a nested drag hands the outer loop's record back when it ends.
    DragRecord* pdragOuter = pdragRunning;
    pdragRunning = &rec;
    ::SetCapture(hwndSource);
    bool fAccept = true, fOverOk = true, fCancel = false;
    while (FMouseButtonDown(1)) {
        // Read again on each pass, so pressing or releasing Ctrl in mid-drag switches between copy
        // and move. With fCopyOnly it stays 0.
        if (!fCopyOnly)
            rec.fMove = ::GetAsyncKeyState(VK_CONTROL) < 0 ? 0 : 1;
        if (fAccept && fOverOk)
            SetDragCursor(rec.fMove ? screenInfo.hcurDrag : screenInfo.hcurDragAdd);
        else
            SetDragCursor(screenInfo.hcurNoAccess);
        HWND hwnd = nullptr;
        if (::GetAsyncKeyState(VK_ESCAPE) < 0)
            fCancel = true;
        else
            hwnd = ::WindowFromPoint(pt);
        // The old target hears the leave before a new one hears the enter, and only if it had
        // accepted the enter.
        if (hwnd != rec.hwndTarget && rec.hwndTarget) {
            if (fAccept) {
                rec.x = pt.x, rec.y = pt.y;
                SendDrag(&rec, dragLeave);
            }
            // Forgotten, so that coming back onto it enters it again.
            rec.hwndTarget = nullptr;
        }
        if (fCancel)
            break;
        if (FDropWindow(hwnd)) {
            if (hwnd != rec.hwndTarget) {
                rec.hwndTarget = hwnd;
                rec.x = pt.x, rec.y = pt.y;
                fAccept = SendDrag(&rec, dragEnter) != 0;
                fOverOk = true;
            }
            // Sent on each pass, even with the mouse at rest, so a target may change its answer.
            if (fAccept) {
                POINT ptClient = pt;
                ::ScreenToClient(hwnd, &ptClient);
                rec.x = ptClient.x, rec.y = ptClient.y;
                fOverOk = SendDrag(&rec, dragOver) != 0;
            }
        } else {
            fAccept = false;
        }
        // Without a position the point goes far off the screen, where no window is found.
        if (!::GetCursorPos(&pt))
            pt = POINT{-32000, -32000};
        DispatchPendingMessages();
        // Sleeps until input arrives or 10 ms pass: the loop polls, but need not spin.
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    if (::GetCapture() == hwndSource)
        ::ReleaseCapture();
    ::SetCursor(hcurOld);
    // The drop reuses the client coordinates of the last dragOver. It is sent before the count
    // falls, so PdragRunning still returns this record while the target handles it.
    bool fDropped = !fCancel && rec.hwndTarget && fAccept && fOverOk && SendDrag(&rec, dragDrop) != 0;
    --cDrags;
    pdragRunning = pdragOuter;
    return fDropped;
}
