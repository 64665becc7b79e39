// drag.h: the loop by which a window of the program drags an item onto another with the mouse.
// Targets receive message 2035 with the drag record and answer non-zero to take part. UI thread
// only.
#pragma once
#include <windows.h>
#include <cstdint>

// In memory only: the handles and the data pointer are full width.
struct DragRecord {
    int32_t phase;      // dragEnter .. dragDrop
    int32_t type;       // the drag type given by the source
    HWND    hwndSource;
    HWND    hwndTarget; // the window the message is sent to
    int32_t x, y;       // target client coordinates for over and drop, screen otherwise
    void*   pvData;     // the source's data
    int32_t fMove;      // 1 move, 0 copy
};
const int32_t dragEnter = 1, dragLeave = 2, dragOver = 3, dragDrop = 4;

// Runs a drag from hwndSource (ptStart in its client coordinates) while the primary button is
// held. Only windows inside the main frame take part. The record's address goes in both wParam
// and lParam of message 2035. True when the target answered the drop with non-zero; false when
// cancelled by Esc, released over no target or over one that refused.
bool FDragDrop(HWND hwndSource, int type, void* pvData, POINT ptStart, bool fCopyOnly);
bool FDragging();   // a drag loop is running
// The record of the running loop (null when none): targets take 2035 only with this one.
const DragRecord* PdragRunning();
