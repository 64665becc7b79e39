// workspace_util.h: what the workspace tests share.
#pragma once
#include "doc/doc.h"
#include "doc/history.h"
#include "commands/cmddoc.h"

// Every document closed and the history and recent-files list empty, as a fresh start has them.
inline void CloseEverything()
{
    while (pdocFirst)
        DocFree(pdocFirst, false);
    pdocCurrent = nullptr;
    HistoryFree();
    HistoryInit();
    SetRecentFilesList(nullptr);
}
