// projsymtypepal.cpp: the Project Symbol Categories panel: the count walk over the project's
// symbol index, its columns, options and commands.
#include "project/projsymtypepal.h"
#include "desk/desklay.h"
#include "project/projpals.h"
#include "project/projpanels.h"
#include "project/project.h"
#include "shell/config.h"
#include "symbols/tix.h"
#include "toolbox/shellsvc.h"
#include <cstring>

// Keeps a single panel with one row for each symbol type the project uses. FFillList walks the
// whole symbol index once, counts the entries by type, then adds rows in the order of the table
// below. The constructor sets psymtypepal and the destructor clears it, and the command code reads
// it again after the options dialog. The options are shared through ProjSymTypeOpts; a change to
// the chosen types reaches the rows by marking the list changed and refilling it.
const int rgttSymbolCategories[39] = {28, 29, 10, 26, 18, 2, 3, 4, 7, 6, 12, 5, 53, 0, 25, 11, 1, 13, 36, 17,
                                      46, 44, 45, 19, 38, 37, 39, 35, 43, 47, 48, 49, 50, 51, 9, 57, 62, 8, 33};

namespace {

ProjSymTypePal* psymtypepal;

constexpr int cmdSymbolCategories = 462, cmdSymbolCategoryOptions = 709;

const int32_t rgcmdContext[] = {(int32_t)(346 | 0x80000000u), 82, 295, 347, -1, 496, 368, 42, -1, 74, 75, 76, -1,
                                465, 116, 81, -1, cmdSymbolCategoryOptions, Desk::cmdPanelToolbar, -1,
                                Desk::cmdPanelHide, 0};

const ToolbarButton rgbtn[] = {
    {tbkPush, 86, "bmpJump"}, {tbkPush, 82, "bmpSymInfo"}, {tbkPush, 295, "bmpRef"}, {tbkSeparator, 0, ""},
    {tbkPush, cmdSymbolCategoryOptions, "bmpProps"}, {tbkEnd, 0, ""},
};

void CaptureFont()
{
    // The font is taken from the live list into the options, and only once that list exists.
    if (psymtypepal && psymtypepal->plb)
        psymtypepal->plb->GetFontColor(&ProjSymTypeOpts().ListDisplay);
}

void ApplyOptions()
{
    if (psymtypepal)
        psymtypepal->SetOptions(ProjSymTypeOpts());
}

} // namespace

ProjSymTypePal::ProjSymTypePal()
{
    psymtypepal = this;
    SetProjectListPlace(placeProjSymbolTypes, this);
    SetProjPanelSectionHooks(ProjPanelSection::SymbolTypes, CaptureFont, ApplyOptions);
}

ProjSymTypePal::~ProjSymTypePal()
{
    if (psymtypepal == this) {
        psymtypepal = nullptr;
        SetProjectListPlace(placeProjSymbolTypes, nullptr);
        SetProjPanelSectionHooks(ProjPanelSection::SymbolTypes, nullptr, nullptr);
    }
}

ProjSymTypePal* ProjSymTypePal::Get() { return psymtypepal; }

bool ProjSymTypePal::FFillList(const char*)
{
    const ProjSymbolOptions& o = ProjSymTypeOpts();
    Ttm ttm = o.ttm;
    // The excluded types are removed from a copy, so the user's choice in the options is
    // untouched.
    TtmSubtract(&ttm, &ttmPanelExcluded);
    // Without an open project the tree is made for project -1 and stays empty, which still counts
    // as a successful fill.
    ProjRec* pproj = iproj >= 0 ? PprojIfOpen(iproj) : nullptr;
    // Room for the 39 categories and one more node.
    PanelTree* ptreeNew = HtrlNewPanelTree(pproj ? iproj : -1, treePanelSymbolTypes, 40);
    if (!ptreeNew)
        return false;
    ptreeNew->grfOptions = GrfSymbolTreeOptions(o);
    ptreeNew->metric = o.Metric;
    if (pproj && pproj->ptixSym) {
        int32_t rgc[256] = {};
        Tix* ptix = pproj->ptixSym;
        TixBeginWalk(ptix);
        TixCursor cur = {0, 0};
        Tira tira;
        // Locals, members and syllable entries are left out of the counts, so a symbol is counted
        // by its main entry.
        while (FTixNextEntry(ptix, &cur, &tira))
            if (!(tira.grf & (fTiraLocal | fTiraMember | fTiraSyllable)) && FTtInTtm(ttm, TtOfTira(&tira)))
                ++rgc[TtOfTira(&tira)];
        // The walk is complete only when the cursor has passed the last block; stopping earlier
        // means a read failure, and the partial counts are thrown away with the tree.
        bool fError = cur.iBlock < CTxbOfTix(ptix);
        TixEndWalk(ptix);
        if (fError) {
            ReportEnumerationError(ptix);
            FreePanelTree(ptreeNew);
            return false;
        }
        for (int tt : rgttSymbolCategories) {
            // A row packs the type into the top 8 bits and the count into the lower 24. Type 10
            // with 300 symbols becomes 0x0A00012C. The mask keeps a large count from spilling into
            // the type, and a type without symbols gets no row.
            int32_t c = rgc[tt] & 0xFFFFFF;
            if (c == 0)
                continue;
            // Namespaces hold everything else: their rows show no count.
            uint32_t data = ((uint32_t)tt << 24) | (FTtInTtm(ttmNamespace, tt) ? 0 : (uint32_t)c);
            if (!PpanelAddNode(ptreeNew, 0, kindPanelTypeGroup, data)) {
                FreePanelTree(ptreeNew);
                return false;
            }
        }
    }
    ptreeNew->sortType = 6;
    ptreeNew->fInvert = 0;
    ptreeNew->levelSort = 1;
    SetList(ptreeNew, true);
    return true;
}

void ProjSymTypePal::BuildColumns()
{
    BuildSymbolColumns(7, ProjSymTypeOpts(), true);
}

void ProjSymTypePal::SetOptions(const ProjSymbolOptions& opt)
{
    // ApplyOptions passes the shared options themselves, and the address test skips copying them
    // onto themselves.
    if (&opt != &ProjSymTypeOpts())
        ProjSymTypeOpts() = opt;
    ApplySymbolOptions(opt);
}

void ProjSymTypePal::Update(bool fAll, bool fIdle)
{
    if (!FIsVisible() || !fShown)
        return;
    // A filled list is left alone while the user is in it, unless a full update is asked for.
    if (!fAll && FHasFocus() && ptree && ptree->count > 0)
        return;
    UpdateList(nullptr, fAll);
    (void)fIdle;
}

bool ProjSymTypePal::LoadSettings(const XmlNode* pnode)
{
    SetProjectListPlace(placeProjSymbolTypes, this);
    return ProjObjectPal::LoadSettings(pnode);
}

void ProjSymTypePal::ShowHelp() { HelpOnTopic("Project Symbol Categories"); }

LRESULT ProjSymTypePal::OnCommand(int code, int id, HWND hwndCtl)
{
    // Answered only for a menu, a key or the panel window itself; the same id from a child control
    // goes to the base class.
    if (id == cmdSymbolCategoryOptions && (!hwndCtl || hwndCtl == hwnd)) {
        ProjSymTypePalCmd(id);
        return 0;
    }
    return ProjObjectPal::OnCommand(code, id, hwndCtl);
}

ProjSymTypePal* ProjSymTypePalNew(int32_t iproj)
{
    // One panel at a time, as psymtypepal and the host place hold only one.
    if (psymtypepal)
        return nullptr;
    auto p = new (std::nothrow) ProjSymTypePal;
    if (!p)
        return nullptr;
    p->opts.fc = ProjSymTypeOpts().ListDisplay;
    if (!p->CreatePanel(iproj, treePanelSymbolTypes, "ProjectSymbolCategoryPanel", "Symbol Categories", rgcmdContext,
                        rgbtn))
        return nullptr;
    p->SetImage("bmpSymTypes");
    p->ShowFilter(false);
    p->SetOptions(ProjSymTypeOpts());
    return p;
}

bool FEnsureProjSymTypePal()
{
    ProjSymTypePal* p = psymtypepal;
    if (!p && !(p = ProjSymTypePalNew(iprojCurrent)))
        return false;
    return FAddProjectPanel(p, iprojCurrent);
}

int ProjSymTypePalCmd(int icmd)
{
    ProjSymTypePal* p = psymtypepal;
    if (icmd == cmdSymbolCategories) {
        deskMgr.MarkLayoutChanged();
        return ToggleProjectPanel(placeProjSymbolTypes, FEnsureProjSymTypePal);
    }
    if (icmd != cmdSymbolCategoryOptions || !p)
        return 0;
    ProjSymbolOptions saved = ProjSymTypeOpts();
    ProjSymbolOptions edit = saved;
    // The callback stores the types being tried and marks the list, without updating it there. The
    // saved copy goes back on cancel, and the list is refilled after the dialog is accepted.
    int r = RunProjSymbolOptionsDlg("Project Symbol Category Window Options", &edit, p,
                                    [](const Ttm& ttm) {
                                        ProjSymTypeOpts().ttm = ttm;
                                        if (psymtypepal)
                                            psymtypepal->MarkListChanged();
                                    });
    // The panel may have been closed while the dialog ran; the dialog's result is then passed on
    // and no options are applied.
    if (!(p = psymtypepal))
        return r;
    if (r != 0) {
        ProjSymTypeOpts() = saved;
        p->SetOptions(saved);
        return 2;
    }
    ProjSymTypeOpts() = edit;
    p->SetOptions(edit);
    p->MarkListChanged();
    p->Update(true, false);
    SetConfigDirty();
    return 0;
}
