// cmdedit.cpp: the recorder's typing steps and the editing commands the typing code calls.
#include "commands/cmdedit.h"
#include "shell/status.h"
#include "commands/cmdhandlers.h"
#include "doc/typing.h"
#include "display/swedit.h"
#include "doc/doc.h"
#include "doc/docedit.h"
#include "doc/docfetch.h"
#include "doc/doclines.h"
#include "doc/docsel.h"
#include "shell/dta.h"
#include "toolbox/stlmult.h"
#include <algorithm>
#include <cstring>

namespace {

int  cTypingOpen = 0;

}  // namespace

void CmdRecBeginTyping(int /*cmd*/) { ++cTypingOpen; }
void CmdRecEndTyping() { cTypingOpen = std::max(0, cTypingOpen - 1); }
int  CmdRecNoteCommand(int /*cmd*/) { return cTypingOpen; }
void CmdRecAddChar(int /*ch*/) {}
void CmdRecAddTypingChar(int /*value*/) {}
void CmdRecAddTypingStep(int /*value*/) {}
void CmdRecFlushTyping() {}
int  CmdRecTypingDepth() { return cTypingOpen; }

bool FLineBlank(Doc* pdoc, int32_t ln)
{
    if (!pdoc || ln < 0 || ln >= pdoc->cln)
        return true;
    Sln sln;
    DocFetchLine(pdoc, ln, &sln);
    return FSlnBlank(&sln);
}

void IndentCmd(int cmd)
{
    Sw* psw = PswCurrent();
    if (cmd != cmdIndentRight || !psw || !psw->pdoc)
        return;
    Doc* pdoc = psw->pdoc;
    DocTypeOptions dt;
    SelDocTypeOptions(&psw->sel, &dt);
    int cchTab = dt.TabWidth > 0 ? dt.TabWidth : 4;
    int32_t lnFirst = std::clamp(psw->sel.lnFirst, 0, std::max(0, pdoc->cln - 1));
    int32_t lnLast = std::clamp(psw->sel.lnLast, lnFirst, std::max(0, pdoc->cln - 1));
    // A selection ending at the start of a line leaves that line alone.
    if (lnLast > lnFirst && psw->sel.ichLim == 0)
        --lnLast;
    if (!FDocBeginEdit(pdoc))
        return;
    for (int32_t ln = lnFirst; ln <= lnLast && ln < pdoc->cln; ++ln) {
        Sln sln;
        DocFetchLine(pdoc, ln, &sln);
        if (sln.cch == 0)
            continue;
        int cchIndent = 0;
        while (cchIndent < sln.cch && FSpaceOrTab(sln.rgch[cchIndent]))
            ++cchIndent;
        if (dt.ExpandTabs) {
            char szIndent[cbSlnText];
            memcpy(szIndent, sln.rgch, static_cast<size_t>(cchIndent));
            szIndent[cchIndent] = 0;
            int col = CchIndentOfSz(szIndent, cchTab);
            SlnInsertRepeated(&sln, 0, ' ', cchTab - col % cchTab);
        } else {
            SlnInsertCh(&sln, 0, '\t');
        }
        if (!FDocReplaceLine(pdoc, ln, &sln))
            break;
    }
    FDocEndEdit(pdoc);
}

int FInsertIndentedLine(Doc* pdoc, int32_t ln, int32_t /*lnRef*/)
{
    if (!pdoc)
        return 0;
    DocTypeOptions dt;
    DocTypeOptionsOfDoc(pdoc, &dt);
    Sln sln;
    SetSlnCch(&sln, 0);
    if (dt.AutoIndentMode != 0) {
        Sln slnAbove;
        if (LnLastNonBlank(pdoc, std::min(ln, pdoc->cln), &slnAbove) >= 0) {
            int cch = 0;
            while (cch < slnAbove.cch && FSpaceOrTab(slnAbove.rgch[cch]))
                ++cch;
            memcpy(sln.rgch, slnAbove.rgch, static_cast<size_t>(cch));
            SetSlnCch(&sln, cch);
        }
    }
    if (!FDocBeginEdit(pdoc))
        return 0;
    bool fOk = FDocInsertLineAt(pdoc, ln, &sln);
    if (!FDocEndEdit(pdoc) || !fOk)
        return 0;
    Sw* psw = PswCurrent();
    if (psw && psw->pdoc == pdoc)
        SwSetSel(psw, ln, sln.cch, ln, sln.cch);
    return 1;
}

int EditCmd(int icmd)
{
    if (icmd == 23)
        return CmdToggleInsertMode();
    return CmdNotAvailable(icmd);
}

// The keys the typing engine handles; the run path knows this handler by identity and commits no
// typing before it. Smart Tab and Simple Tab type a tab.
int TypingCmd(int icmd)
{
    if (icmd == 485 || icmd == 488)
        icmd = cmdTab;
    return TypingCommand(icmd) ? 0 : 1;
}
