// cmdsearch.cpp: the search commands. Of these Go To Line and Smart Rename are built yet.
#include "commands/cmdhandlers.h"
#include "display/swedit.h"
#include "doc/doc.h"
#include "doc/history.h"
#include "search/findref.h"
#include "toolbox/dlg.h"
#include <algorithm>

namespace {

constexpr int cmdGoToLine = 66;

// The "Go To Line" dialog, preset to the caret's line (1-based); the caret goes to the start of
// the line entered, a line past the end meaning the last.
int GoToLineCmd()
{
    Sw* psw = PswCurrent();
    if (!psw || !psw->pdoc)
        return 1;
    static const DlgItem rgit[] = {
        {1, 2, 1, 12, "Go to Line:", ditLabel, 0, 0, 0, 0},
        {1, 15, 1, 14, nullptr, ditEdit, difUnsigned, 10, 1, 2147483647},
        {3, 4, 1, 11, "OK", ditButton, difDefault | difEnds | difReadBack, dlgKeyOk, 0, 0},
        {3, 17, 1, 11, "Cancel", ditButton, difEnds, dlgKeyCancel, 0, 0},
        {0, 0, 0, 0, nullptr, ditEnd, 0, 0, 0, 0},
    };
    static const DlgTable dt = {0, 0, 5, 31, "Go To Line", nullptr, dlgfRowFirst, 0, rgit};
    intptr_t values[] = {psw->sel.lnFirst + 1};
    if (DlgRun(&dt, 0, values) != dlgKeyOk)
        return 2;
    // The dialog may have let another window become current meanwhile.
    psw = PswCurrent();
    if (!psw || !psw->pdoc)
        return 1;
    int64_t line = static_cast<uint32_t>(values[0]);
    int32_t ln = static_cast<int32_t>(std::clamp<int64_t>(line - 1, 0, std::max(0, psw->pdoc->cln - 1)));
    HistoryPushCurPos();
    SwScrollToLine(psw, ln, true);
    SwSetSel(psw, ln, 0, ln, 0);
    SetSelAnchor(ln, 0);
    HistoryPushCurPos();
    return 0;
}

}  // namespace

int SearchCmd(int icmd)
{
    if (icmd == cmdGoToLine)
        return GoToLineCmd();
    if (icmd == cmdSmartRename)
        return SmartRenameCmd(icmd);
    return CmdNotAvailable(icmd);
}
