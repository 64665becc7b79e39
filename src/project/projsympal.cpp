// projsympal.cpp: the Project Symbols panel: the whole and the filtered builds, its columns,
// the caret following, opening, the drop-down and the commands.
#include "project/projsympal.h"
#include "desk/desklay.h"
#include "display/sw.h"
#include "display/swmdi.h"
#include "project/projpals.h"
#include "project/projpanels.h"
#include "project/project.h"
#include "search/sthist.h"
#include "shell/config.h"
#include "shell/dta.h"
#include "symbols/cit.h"
#include "symbols/cmdtag.h"
#include "symbols/lookup.h"
#include "symbols/tagctx.h"
#include "symbols/tagsel.h"
#include "symbols/tgl.h"
#include "symbols/tix.h"
#include "toolbox/coreditbox.h"
#include "toolbox/erc.h"
#include "toolbox/shellsvc.h"
#include "toolbox/stl.h"
#include "toolbox/strings.h"
#include "toolbox/util.h"
#include <cstdio>
#include <cstring>

namespace {

// Keeps a single panel that lists a project's symbols, walked from the symbol index or gathered by
// a name or expression search. FFillList chooses between FBuildWhole and FBuildFiltered, which
// build a new tree aside and hand it to SetList once it is complete, so a stopped or failed build
// leaves the previous list in place. The constructor sets psympal and the destructor clears it.
// Command code reads the pointer again after a dialog or prompt, since the panel may have gone
// meanwhile. The options live in ProjSymbolOpts, shared by the dialog, the section hooks and the
// builds.
ProjSymPal* psympal;

constexpr int cmdBrowseSymbolsInPanel = 61, cmdProjectSymbolList = 461, cmdSymbolListOptions = 708,
              cmdActivateSymbolList = 818, cmdCompare = 776;
// Counts walked index entries, not listed symbols: n starts at 1, so the test falls on entries
// 100, 200 and so on.
constexpr int cEntriesBetweenInterrupts = 100;

const int32_t rgcmdContext[] = {(int32_t)(346 | 0x80000000u), 82, 295, 347, 774, cmdCompare, -1, 496, 368, 42, -1,
                                74, 75, 76, -1, 465, 116, 81, -1, cmdSymbolListOptions, Desk::cmdPanelToolbar, -1,
                                Desk::cmdPanelHide, 0};

const ToolbarButton rgbtn[] = {
    {tbkPush, 86, "bmpJump"}, {tbkPush, 82, "bmpSymInfo"}, {tbkPush, 295, "bmpRef"}, {tbkSeparator, 0, ""},
    {tbkPush, cmdSymbolListOptions, "bmpProps"}, {tbkEnd, 0, ""},
};

void CaptureFont()
{
    if (psympal && psympal->plb)
        psympal->plb->GetFontColor(&ProjSymbolOpts().ListDisplay);
}

void ApplyOptions()
{
    if (psympal)
        psympal->SetOptions(ProjSymbolOpts());
}

bool FAllRex(const char* sz)
{
    // These four patterns count as no filter, so FBuildWhole walks the index directly instead of
    // running an expression search.
    return !sz[0] || !strcmp(sz, "*") || !strcmp(sz, ".") || !strcmp(sz, ".*");
}

Ttm TtmListed()
{
    // The subtraction works on a copy, so the user's chosen types stay as they are in the options.
    Ttm ttm = ProjSymbolOpts().ttm;
    TtmSubtract(&ttm, &ttmPanelExcluded);
    return ttm;
}

PanelNode* PnodeAddSymbol(PanelTree* ptree, const Tira& tira)
{
    // The node carries what a row needs from the index entry: the record number as its data, then
    // metrics, flags and four prefix bytes from element 2 on. Null means the node could not be
    // added, and the caller then frees the whole tree.
    PanelNode* pnode = PpanelAddNode(ptree, 0, kindPanelSymbol, tira.rnTt);
    if (pnode) {
        pnode->rgwIndex[0] = tira.metrics;
        pnode->rgwIndex[1] = tira.grf;
        memcpy(&pnode->rgwIndex[2], tira.rgchPrefix, 4);
    }
    return pnode;
}

} // namespace

ProjSymPal::ProjSymPal()
{
    psympal = this;
    SetProjectListPlace(placeProjSymbols, this);
    SetProjPanelSectionHooks(ProjPanelSection::SymbolList, CaptureFont, ApplyOptions);
}

ProjSymPal::~ProjSymPal()
{
    // The test keeps a panel that is not the registered one from clearing the place and hooks of
    // the one that is.
    if (psympal == this) {
        psympal = nullptr;
        SetProjectListPlace(placeProjSymbols, nullptr);
        SetProjPanelSectionHooks(ProjPanelSection::SymbolList, nullptr, nullptr);
    }
}

ProjSymPal* ProjSymPal::Get() { return psympal; }

void ProjSymPal::UpdateSymbolTitle()
{
    char sz[64];
    snprintf(sz, sizeof sz, "%d symbols", ptree && iproj >= 0 ? ptree->count : 0);
    SetTitle(sz, true);
}

bool ProjSymPal::FTreeFromCot(const Cot* pcot, const Ttm& ttm)
{
    (void)ttm;
    const ProjSymbolOptions& o = ProjSymbolOpts();
    // One node more than the result holds, so a search without matches still asks for a tree of
    // size 1 and shows an empty list.
    PanelTree* ptreeNew = HtrlNewPanelTree(iproj, treePanelSymbols, CCot(pcot) + 1);
    if (!ptreeNew)
        return false;
    ptreeNew->grfOptions = GrfSymbolTreeOptions(o);
    ptreeNew->metric = o.Metric;
    for (int i = 0; i < CCot(pcot); ++i) {
        Tira tira;
        // An entry that cannot be read is passed over, while a node that cannot be added gives up
        // the whole tree.
        if (!CotItemEntry(pcot, i, &tira))
            continue;
        if (!PnodeAddSymbol(ptreeNew, tira)) {
            FreePanelTree(ptreeNew);
            return false;
        }
    }
    ptreeNew->sortType = 6;
    ptreeNew->fInvert = 0;
    ptreeNew->levelSort = 0;
    SetList(ptreeNew, false);
    return true;
}

bool ProjSymPal::FBuildWhole(const Ttm& ttm)
{
    ProjRec* pproj = PprojIfOpen(iproj);
    if (!pproj || !pproj->ptixSym)
        return false;
    // The expression kept by OpenRow applies here, so it goes on narrowing the list at each later
    // rebuild until another replaces it.
    const char* szRex = plbo ? plbo->szRex : "";
    if (!FAllRex(szRex)) {
        Cot* pcot = PcotBuildWithRexFilter(&ttm, iproj, szRex, false);
        if (!pcot)
            return false;
        bool fOk = FTreeFromCot(pcot, ttm);
        // The tree holds its own copies of the entry fields, so the search result is released
        // whether or not the tree was made.
        FreeCot(pcot);
        if (fOk)
            UpdateSymbolTitle();
        return fOk;
    }
    // Local symbols pass two tests below: their own type must be chosen, and so must the pseudo
    // type that stands for locals.
    bool fLocals = FTtInTtm(ttm, ttLocalsPseudo);
    Tix* ptix = pproj->ptixSym;
    int32_t c = CTixEntriesOfTypes(ptix, &ttm);
    if (LoggingOpts().CheckingLevel > 0)
        LogMsg("ProjSymPal::CreateListWhole: symbol count=%d", c);
    const ProjSymbolOptions& o = ProjSymbolOpts();
    PanelTree* ptreeNew = HtrlNewPanelTree(iproj, treePanelSymbols, c > 0 ? c : 1);
    if (!ptreeNew)
        return false;
    ptreeNew->grfOptions = GrfSymbolTreeOptions(o);
    ptreeNew->metric = o.Metric;
    // From here to TixEndWalk the loop is left by break alone; a return in between would leave the
    // walk open.
    TixBeginWalk(ptix);
    TixCursor cur = {0, 0};
    Tira tira;
    bool fOk = true;
    bool fStopped = false;
    for (int n = 1; FTixNextEntry(ptix, &cur, &tira); ++n) {
        if (n % cEntriesBetweenInterrupts == 0 && FCheckInterrupt()) {
            fStopped = true;
            break;
        }
        // Member and syllable entries repeat symbols the main entries list.
        if ((tira.grf & (fTiraMember | fTiraSyllable)) || !FTtInTtm(ttm, TtOfTira(&tira)))
            continue;
        if ((tira.grf & fTiraLocal) && !fLocals)
            continue;
        if (!PnodeAddSymbol(ptreeNew, tira)) {
            fOk = false;
            break;
        }
    }
    // A walk that ends by itself must have passed the last block. With 12 blocks, a cursor
    // standing at block 7 when FTixNextEntry gives up means that reading failed, while 12 means
    // the end was reached. Walks ended by an interrupt or a failed node are left out of this test.
    bool fError = fOk && !fStopped && cur.iBlock < CTxbOfTix(ptix);
    TixEndWalk(ptix);
    if (fError) {
        ReportEnumerationError(ptix);
        // The project is looked up again after the report, and the write error is set only if its
        // record is still there.
        if (PprojOf(iproj))
            ProjSetWriteError(iproj, true, "30: There was a problem building the symbol list.");
    }
    if (!fOk || fError || fStopped) {
        FreePanelTree(ptreeNew);
        return false;
    }
    ptreeNew->sortType = 6;
    ptreeNew->fInvert = 0;
    ptreeNew->levelSort = 0;
    SetList(ptreeNew, true);
    UpdateSymbolTitle();
    return true;
}

bool ProjSymPal::FBuildFiltered(const Ttm& ttm, const char* szText)
{
    Cot* pcot = nullptr;
    // A leading dot asks for members alone: ".Open" searches the member entries for "Open". Other
    // text searches the main entries, joined by members or syllables as the last filter's flags
    // say.
    if (szText[0] == '.') {
        pcot = PcotBuildSymbolSearch(grfCotMember, &ttm, iproj, szText + 1, true);
    } else {
        uint32_t grf = grfCotMain | (plbo && plbo->fMemberLast ? grfCotMember : 0)
                       | (plbo && plbo->fFragmentLast ? grfCotSyllables : 0);
        pcot = PcotBuildSymbolSearch(grf, &ttm, iproj, szText, true);
    }
    if (!pcot)
        return false;
    bool fOk = FTreeFromCot(pcot, ttm);
    // The best match has to be found before the search result is freed; empty text selects no row.
    if (fOk && plbo)
        plbo->rowSelect = szText[0] ? CotFindBest(pcot, szText[0] == '.' ? szText + 1 : szText) : -1;
    FreeCot(pcot);
    if (fOk)
        UpdateSymbolTitle();
    return fOk;
}

bool ProjSymPal::FFillList(const char* szFilter)
{
    Ttm ttm = TtmListed();
    if (iproj < 0 || !PprojIfOpen(iproj)) {
        // Without an open project an empty tree is shown and the fill counts as done, so symbols
        // of a closed project do not stay listed.
        PanelTree* ptreeNew = HtrlNewPanelTree(-1, treePanelSymbols, 1);
        if (!ptreeNew)
            return false;
        SetList(ptreeNew, false);
        UpdateSymbolTitle();
        return true;
    }
    // A null filter means the last one typed, so a plain refresh repeats the current search. Text
    // with neither the fragment nor the member flag set does not narrow the build, and the whole
    // list is made.
    const char* szText = szFilter ? szFilter : plbo ? plbo->szFilterLast : "";
    if (plbo && (plbo->fFragmentLast || plbo->fMemberLast) && szText[0])
        return FBuildFiltered(ttm, szText);
    return FBuildWhole(ttm);
}

void ProjSymPal::BuildColumns()
{
    BuildSymbolColumns(6, ProjSymbolOpts(), false);
}

void ProjSymPal::SetOptions(const ProjSymbolOptions& opt)
{
    // ApplyOptions passes the shared options themselves; the address test then skips a copy onto
    // itself.
    if (&opt != &ProjSymbolOpts())
        ProjSymbolOpts() = opt;
    ApplySymbolOptions(opt);
}

// The symbol at the caret of the focused source window, selected when the list holds it.
void ProjSymPal::FollowCaret()
{
    // Nothing happens while the panel has the focus, so the user's own selection is not moved by
    // the caret of a source window.
    Sw* psw = PswFromHwnd(::GetFocus());
    if (!psw || !psw->pdoc || FHasFocus() || !ptree || !plbo || !plbo->hwnd)
        return;
    char szSym[256];
    if (!FTglEnclosingName(psw->pdoc, psw->sel.lnFirst, psw->sel.ichFirst, szSym, &ttmAll) || !szSym[0])
        return;
    TagLoc loc;
    ClearTagLoc(&loc);
    if (!FLookupSymbolName(szSym, &loc, grfLookupQuiet | grfLookupInterruptible))
        return;
    // A negative record number means the symbol found has no index record, so no row can match it.
    // The selection is touched only when the row differs from the current one.
    int row = loc.info.sad.rnSym >= 0 ? RowOfSymbolRecord(ptree, loc.info.sad.rnSym, true) : -1;
    if (row >= 0 && row != LbCurSel(plbo->hwnd))
        LbSelectRow(plbo->hwnd, row);
}

void ProjSymPal::Update(bool fAll, bool fIdle)
{
    ListerPalette::Update(fAll, fIdle);
    if (!FIsVisible() || !fShown)
        return;
    // While the user works in a filled list whose stamps agree, a partial update leaves it alone;
    // a full update rebuilds it regardless.
    if (!fAll && FHasFocus() && ptree && ptree->count > 0 && plbo && plbo->cListStamp == plbo->cTextStamp)
        return;
    if (!UpdateList(nullptr, fAll && !fIdle))
        return;
    // The typed filter is dropped only when the user is in this application but outside the panel,
    // so switching to another program does not lose it.
    if (!FHasFocus() && FAppInForeground())
        ClearFilter();
    FollowCaret();
}

bool ProjSymPal::LoadSettings(const XmlNode* pnode)
{
    SetProjectListPlace(placeProjSymbols, this);
    return ProjObjectPal::LoadSettings(pnode);
}

void ProjSymPal::ShowHelp() { HelpOnTopic("Project Symbol List"); }

LRESULT ProjSymPal::OnCommand(int code, int id, HWND hwndCtl)
{
    // A command counts as the panel's own when it comes from a menu or key, which pass no control,
    // or from the panel window. Other ids, and messages from child controls, go on to the base
    // class.
    bool fOwn = !hwndCtl || hwndCtl == hwnd;
    if (fOwn && id == cmdCompare) {
        if (iproj >= 0)
            CompareSelected();
        return 0;
    }
    if (fOwn && id == cmdSymbolListOptions) {
        ProjSymPalCmd(id);
        return 0;
    }
    return ProjObjectPal::OnCommand(code, id, hwndCtl);
}

int ProjSymPal::OpenRow(int row, const char* szFilter)
{
    const char* szText = szFilter ? szFilter : "";
    if (row < 0 && szText[0] == '?') {
        if (plbo) {
            // The old expression is kept so that it can be put back if the new one fails. Typing
            // "?^Get" stores "^Get"; the last filter text and its flags are cleared first, which
            // makes FFillList take the FBuildWhole path.
            char szKept[256];
            CopyCut(szKept, plbo->szRex);
            CopyCut(plbo->szRex, szText + 1);
            // An expression replaces any name search.
            plbo->szFilterLast[0] = 0;
            plbo->fFragmentLast = plbo->fMemberLast = false;
            ClearFilter();
            if (!FFillList(nullptr)) {
                // A bad expression was shown; the list stays.
                CopyCut(plbo->szRex, szKept);
                return 0;
            }
            // Brings the list's stamps up to date after this direct fill, which did not go through
            // Update.
            NoteListStamps();
        }
        return 0;
    }
    TagLoc loc;
    ClearTagLoc(&loc);
    if (!GetItem(row, szText, &loc))
        return 0;
    RestoreShowState();
    char szSym[256];
    CopyCut(szSym, loc.info.sad.szName);
    // Inside a stored name the byte 2 separates the parts; the history gets dots instead, so "A",
    // byte 2, "B" is kept as "A.B".
    for (char* pch = szSym; *pch; ++pch)
        if (*pch == '\x02')
            *pch = '.';
    AddSymbolHistory(szSym);
    return TagLocJump(&loc) == 0 ? 1 : 0;
}

void ProjSymPal::OnActivated()
{
    if (!pfilter || !(opts.flags & lfFilterShown))
        return;
    // The text being typed is saved across the refill of the drop-down with the symbol name
    // history and set again afterwards.
    char szKept[256];
    GetFilterText(szKept);
    pfilter->ClearList();
    if (Stl* stl = PstlSearchHistory(ihistSymbolNames))
        pfilter->AddListItems(-1, stl);
    pfilter->FSetText(szKept);
}

void ProjSymPal::ApplyFilterChoice()
{
    if (!pfilter)
        return;
    int i = pfilter->GetListSel();
    if (i < 0)
        return;
    char sz[256];
    pfilter->GetListItem(i, sz);
    if (plb && plb->hwnd)
        FLbFilterText(plb->hwnd, sz, 0);
}

ProjSymPal* ProjSymPalNew(int32_t iproj)
{
    // A second panel is refused, since psympal, the host place and the hooks each hold a single
    // panel.
    if (psympal)
        return nullptr;
    auto p = new (std::nothrow) ProjSymPal;
    if (!p)
        return nullptr;
    p->opts.fc = ProjSymbolOpts().ListDisplay;
    p->opts.flags |= lfFilterDropDown;
    if (!p->CreatePanel(iproj, treePanelSymbols, "ProjectSymbolPanel", "Project Symbols", rgcmdContext, rgbtn))
        return nullptr;
    p->SetImage("bmpSymbols");
    p->SetCueText("Symbol Name");
    p->SetCueCommand(cmdProjectSymbolList);
    p->ShowFilter(true);
    p->SetOptions(ProjSymbolOpts());
    p->UpdateSymbolTitle();
    return p;
}

bool FEnsureProjSymPal()
{
    ProjSymPal* p = psympal;
    if (!p && !(p = ProjSymPalNew(iprojCurrent)))
        return false;
    return FAddProjectPanel(p, iprojCurrent);
}

int ProjSymPalCmd(int icmd)
{
    ProjSymPal* p = psympal;
    switch (icmd) {
    case cmdBrowseSymbolsInPanel:
    case cmdProjectSymbolList:
        SetConfigDirty();
        return ToggleProjectPanel(placeProjSymbols, FEnsureProjSymPal);
    case cmdActivateSymbolList: {
        // The word at the caret is read before the panel is activated, because activation takes
        // the focus from the source window. The qualified name is tried first and the plain one is
        // the fallback.
        bool fFromSource = PswFromHwnd(::GetFocus()) != nullptr;
        char szWord[256] = "";
        if (fFromSource && !GetCurQualifiedSymbolName(szWord, false, true) && !szWord[0])
            GetCurSymbolName(szWord, false);
        if (!PprojHost() || !FEnsureProjSymPal() || !(p = psympal))
            return 1;
        p->ActivatePanel();
        if (iprojCurrent >= 0 && !FSyncPromptBeforeBrowse(5))
            return 2;
        // The prompt may have let the panel be closed, so the pointer is read again before use.
        if (!(p = psympal))
            return 1;
        if (fFromSource && szWord[0]) {
            p->SetFilterText(szWord);
            if (p->plb && p->plb->hwnd)
                FLbFilterText(p->plb->hwnd, szWord, 0);
        }
        p->Update(true, false);
        return 0;
    }
    case cmdSymbolListOptions: {
        if (!p)
            return 0;
        // The dialog's callback writes the chosen types into the shared options at once, so the
        // list previews them. The saved copy undoes this on cancel; the edited copy is stored only
        // when the dialog returns 0.
        ProjSymbolOptions saved = ProjSymbolOpts();
        ProjSymbolOptions edit = saved;
        int r = RunProjSymbolOptionsDlg("Project Symbol List Options", &edit, p, [](const Ttm& ttm) {
            ProjSymbolOpts().ttm = ttm;
            if (psympal) {
                psympal->MarkListChanged();
                psympal->Update(true, false);
            }
        });
        if (!(p = psympal))
            return r;
        if (r != 0) {
            ProjSymbolOpts() = saved;
            p->SetOptions(saved);
            return 2;
        }
        ProjSymbolOpts() = edit;
        p->SetOptions(edit);
        p->MarkListChanged();
        p->Update(true, false);
        SetConfigDirty();
        return 0;
    }
    default: return 0;
    }
}
