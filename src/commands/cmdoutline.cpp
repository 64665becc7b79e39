// cmdoutline.cpp: the outlining commands of the current source window.
#include "commands/cmdhandlers.h"
#include "display/outline.h"
#include "display/sw.h"
#include "display/swmdi.h"
#include "doc/sel.h"
#include "shell/applyopts.h"
#include "shell/config.h"

// Answers 0 when the command ran, 1 when no window with a document is current, and
// CmdNotAvailable's answer for an index it does not know.
int OutlineCmd(int icmd)
{
    // Handled before the window test, as it flips a display option and needs no current window.
    if (icmd == 806) {
        DisplayOptions& opts = DisplayOpts();
        opts.ShowNestingLines = !opts.ShowNestingLines;
        SwRefreshAll(false);
        SetConfigDirty();
        return 0;
    }
    Sw* psw = PswCurrent();
    if (!psw || !psw->pdoc)
        return 1;
    int32_t lnCaret = psw->sel.lnFirst;
    switch (icmd) {
    case 480:
        SwExpandAt(psw, lnCaret);
        return 0;
    case 481:
        SwCollapseAt(psw, lnCaret, lnCaret);
        return 0;
    case 702:
        SwExpandAll(psw);
        return 0;
    case 703:
        SwCollapseAll(psw);
        return 0;
    case 704:
        // Decided by this window's outline flag: present, outlining is removed; absent, everything
        // is expanded.
        if (psw->grf & fSwOutlineMarks)
            SwRemoveOutlining(psw);
        else
            SwExpandAll(psw);
        return 0;
    case 706:
        // Only a selection over several lines collapses as a range.
        if (!FSelEmpty(&psw->sel) && psw->sel.lnLast > psw->sel.lnFirst)
            SwCollapseAt(psw, psw->sel.lnFirst, psw->sel.lnLast);
        else
            SwToggleAt(psw, lnCaret);
        return 0;
    default:
        return CmdNotAvailable(icmd);
    }
}
