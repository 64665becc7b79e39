// syminfo.cpp: the "Symbol Info" dialog.
#include "symbols/syminfo.h"
#include "commands/cmdhandlers.h"
#include "symbols/tag.h"
#include "symbols/tagdesc.h"
#include "symbols/tagdoc.h"
#include "symbols/tagsel.h"
#include "display/swchild.h"
#include "display/swmdi.h"
#include "doc/sel.h"
#include "toolbox/dlg.h"
#include "toolbox/dlgutil.h"
#include "toolbox/util.h"
#include <cstdio>
#include <cstring>

namespace {

// Shows a symbol's description, declaration and a live preview in a dialog, and returns the key
// that closed it. ShowSymbolInfo loads the document and formats both texts before the dialog
// starts, because InfoProc builds the preview from that document at dlgmInit. The two share a
// stack record reached through pinfoRunning, which is set just before DlgRun and restored after
// it. Asking for a window marks the location so that the final release leaves the document open.
struct InfoRun {
    TagLoc* ploc;
    char szDescription[256];
    char szDeclaration[256];
    Sw* pswPreview;
};
InfoRun* pinfoRunning;   // the dialog that runs (one inside a chooser inside another saves it)

// The file shown in a window at the location's first line; the document then stays open.
void OpenInWindow(DlgRunState* prs, InfoRun* pir)
{
    TagLoc* ploc = pir->ploc;
    // Set before anything else: TagLocReleaseDoc then leaves the document open, and InfoProc will
    // not open it a second time.
    ploc->grf |= fLocKeepDoc;
    // Jump also comes here with the box unticked, so it is ticked for both routes, then disabled
    // because the request cannot be taken back.
    DlgSetItemValue(prs, keyInfoOpenFile, 1);
    DlgEnableItem(prs, keyInfoOpenFile, false);
    if (ploc->doc)
        SwShowDocSetCaret(ploc->doc, ploc->info.lnFirst, ploc->info.ichFirst);
}

int32_t InfoProc(DlgRunState* prs, int msg, int key, intptr_t /*p1*/, intptr_t /*p2*/)
{
    InfoRun* pir = pinfoRunning;
    if (!pir)
        return 0;
    switch (msg) {
    case dlgmInit: {
        HWND hwndPane = HwndDlgItem(prs, keyInfoPreview);
        if (hwndPane) {
            RECT rc;
            ::GetClientRect(hwndPane, &rc);
            pir->pswPreview = SwCreateChild(hwndPane, &rc, pir->ploc->doc, fSwChildNoOverview);
        }
        if (pir->pswPreview) {
            int32_t lnFirst, ichFirst, lnLim, ichLim;
            // The preview starts with the symbol's name selected, not its whole range.
            NameRangeOfSadInfo(&pir->ploc->info, &lnFirst, &ichFirst, &lnLim, &ichLim);
            SelSetPos(&pir->pswPreview->sel, lnFirst, ichFirst, lnLim, ichLim);
        }
        if (DlgGetItemValue(prs, keyInfoOpenFile))
            DlgEnableItem(prs, keyInfoOpenFile, false);   // already in a window
        return 0;
    }
    case dlgmCommand:
        if ((key == keyInfoJump || (key == keyInfoOpenFile && DlgGetItemValue(prs, keyInfoOpenFile))) &&
            !(pir->ploc->grf & fLocKeepDoc))
            OpenInWindow(prs, pir);
        return 0;
    }
    return 0;
}

}  // namespace

void SymbolInfoLines(const TagLoc* ploc, char* szDescription, char* szDeclaration)
{
    char szName[256], szDesc[256];
    GetTagLocDisplayName(ploc, szName);
    GetTagLocDescription(ploc, szDesc, true);
    // Two 255-byte strings, the 3-byte separator and the terminator need 514 bytes, so nothing is
    // lost before CopyUtf8Cut.
    char sz[520];
    snprintf(sz, sizeof sz, "%s - %s", szName, szDesc);
    CopyUtf8Cut(szDescription, sz, (int)strlen(sz), 255);
    unsigned char st[256];
    szDeclaration[0] = 0;
    // st holds its length in st[0] and needs no terminator, hence the precision argument.
    if (FGetTagLocDeclText(ploc, st, true, false))
        snprintf(szDeclaration, 256, "%.*s", st[0], (const char*)st + 1);
}

int ShowSymbolInfo(TagLoc* ploc, bool fJumpDefault, bool fReferences)
{
    if (!FTagLocLoadDoc(ploc))
        return keyInfoClose;
    InfoRun ir = {};
    ir.ploc = ploc;
    SymbolInfoLines(ploc, ir.szDescription, ir.szDeclaration);
    // Exactly one of Jump and Close gets difDefault.
    const uint32_t difJump = difEnds | (fJumpDefault ? difDefault : 0);
    const uint32_t difClose = difEnds | (fJumpDefault ? 0 : difDefault);
    const uint32_t difRefs = difEnds | (fReferences ? 0 : difDisabled);
    const DlgItem rgit[] = {
        {1, 2, 1, 87, nullptr, ditValueText, 0, keyInfoDescription, 0, 0},
        {2, 2, 1, 87, nullptr, ditValueText, 0, keyInfoDeclaration, 0, 0},
        {4, 2, 11, 87, nullptr, ditUser, 0, keyInfoPreview, 0, 0},
        {16, 2, 1, 36, "Open file in a window", ditCheck, 0, keyInfoOpenFile, 0, 0},
        {16, 47, 1, 12, "Jump", ditButton, difJump, keyInfoJump, 0, 0},
        {16, 61, 1, 14, "References", ditButton, difRefs, keyInfoReferences, 0, 0},
        {16, 77, 1, 12, "Close", ditButton, difClose, keyInfoClose, 0, 0},
        {0, 0, 0, 0, nullptr, ditEnd, 0, 0, 0, 0},
    };
    const DlgTable dt = {0, 0, 18, 91, "Symbol Info", InfoProc, dlgfRowFirst | dlgfSizing, 0, rgit};
    bool fShown = (ploc->grf & fLocKeepDoc) || (ploc->doc && FDocHasWindow(ploc->doc));
    // One slot for each item before ditEnd, in the same order; index 3 is the check box.
    intptr_t values[7] = {(intptr_t)ir.szDescription, (intptr_t)ir.szDeclaration, 0, fShown ? 1 : 0, 0, 0, 0};
    InfoRun* pirSaved = pinfoRunning;
    pinfoRunning = &ir;
    int key = DlgRun(&dt, 0, values);
    pinfoRunning = pirSaved;
    // The preview goes first, since the next call may free the document it displays.
    SwDestroyChild(ir.pswPreview);
    TagLocReleaseDoc(ploc);
    return key == keyInfoJump || key == keyInfoReferences ? key : keyInfoClose;
}


