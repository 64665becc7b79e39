// projdoctpal.cpp: the Project File Types panel: its rows, columns, options and commands.
#include "project/projdoctpal.h"
#include "desk/desklay.h"
#include "project/projpals.h"
#include "project/projpanels.h"
#include "project/project.h"
#include "shell/config.h"
#include "shell/dta.h"
#include "toolbox/shellsvc.h"
#include <algorithm>
#include <vector>

namespace {

// Keeps the single panel that lists a project's document types, together with its columns, options
// and commands. The constructor puts the panel in pdoctpal and registers its place and section
// hooks, the destructor takes them back, and the free functions here find the panel through that
// pointer. FFillList builds a new tree and hands it to the list. Options live in the shared
// ProjFileTypeOpts(); SetOptions passes them on to the tree, and ProjFileTypePalCmd changes them
// through a dialog.
ProjFileTypePal* pdoctpal;

constexpr int cmdProjectFileTypes = 467, cmdFileTypeWindowOptions = 739;

const int32_t rgcmdContext[] = {474, (int32_t)(346 | 0x80000000u), 477, 475, 372, 803, -1, 496, 368, 42, 630, 776, -1,
                                647, -1, 75, 76, -1, 465, 116, -1, 69, cmdListSettings, Desk::cmdPanelToolbar, -1,
                                Desk::cmdPanelHide, 0};

const ToolbarButton rgbtn[] = {
    {tbkPush, 75, "bmpOpenProj"}, {tbkPush, 465, "bmpAddFile"}, {tbkPush, 81, "bmpProjRep"}, {tbkSeparator, 0, ""},
    {tbkPush, 69, "bmpDocTypes"}, {tbkPush, cmdFileTypeWindowOptions, "bmpProps"}, {tbkEnd, 0, ""},
};

void CaptureFont()
{
    if (pdoctpal && pdoctpal->plb)
        pdoctpal->plb->GetFontColor(&ProjFileTypeOpts().ListDisplay);
}

void ApplyOptions()
{
    if (pdoctpal)
        pdoctpal->SetOptions(ProjFileTypeOpts());
}

// FFillList and SetOptions both take their flags from here, so a fresh tree and a live change read
// the options alike. The metric number is no flag and travels beside the result.
uint32_t GrfTreeOptions(const ProjFileTypeOptions& o)
{
    return (o.ShowMetrics ? fPanelShowMetric : 0) | (o.ShowDir ? fPanelNameFolder : 0)
           | (o.ShowSize ? fPanelShowSize : 0) | (o.ShowDate ? fPanelShowDate : 0);
}

} // namespace

ProjFileTypePal::ProjFileTypePal()
{
    pdoctpal = this;
    SetProjectListPlace(placeProjFileTypes, this);
    SetProjPanelSectionHooks(ProjPanelSection::FileTypes, CaptureFont, ApplyOptions);
}

ProjFileTypePal::~ProjFileTypePal()
{
    // An instance that is not the registered one leaves the place and the hooks alone when it
    // goes.
    if (pdoctpal == this) {
        pdoctpal = nullptr;
        SetProjectListPlace(placeProjFileTypes, nullptr);
        SetProjPanelSectionHooks(ProjPanelSection::FileTypes, nullptr, nullptr);
    }
}

ProjFileTypePal* ProjFileTypePal::Get() { return pdoctpal; }

// The new tree is complete before SetList sees it, so a failure gives false with the old list
// still shown. Without an open project the list is replaced by a tree with no rows. The filter
// text is ignored.
bool ProjFileTypePal::FFillList(const char*)
{
    const ProjFileTypeOptions& o = ProjFileTypeOpts();
    bool fProject = iproj >= 0 && PprojIfOpen(iproj);
    PanelTree* ptreeNew = HtrlNewPanelTree(fProject ? iproj : -1, treePanelFileTypes, CDocTypes() + 1);
    if (!ptreeNew)
        return false;
    ptreeNew->grfOptions = GrfTreeOptions(o);
    ptreeNew->metric = o.Metric;
    if (fProject) {
        std::vector<PanelNode> nodes((size_t)CDocTypes());
        for (int i = 0; i < CDocTypes(); ++i) {
            nodes[(size_t)i] = {};
            nodes[(size_t)i].kind = kindPanelDocType;
            nodes[(size_t)i].data = (uint32_t)i;
        }
        // Each node keeps its document type's index in data, so a row still names its type after
        // sorting. Types that compare equal stay in index order.
        std::stable_sort(nodes.begin(), nodes.end(),
                         [](const PanelNode& a, const PanelNode& b) { return CompareFileTypeNodes(&a, &b) < 0; });
        for (const PanelNode& n : nodes)
            if (!PpanelAddNode(ptreeNew, 0, kindPanelDocType, n.data)) {
                FreePanelTree(ptreeNew);
                return false;
            }
    }
    ptreeNew->sortType = 0;
    ptreeNew->fInvert = 0;
    ptreeNew->levelSort = 1;
    SetList(ptreeNew, true);
    return true;
}

void ProjFileTypePal::BuildColumns()
{
    const ProjFileTypeOptions& o = ProjFileTypeOpts();
    AddColumn(5, 8, true, false);
    if (o.ShowDir)
        AddColumn(1, 4, false, false);
    if (o.ShowSize)
        AddColumn(2, 4, false, true);
    if (o.ShowDate)
        AddColumn(3, 4, false, true);
    if (o.ShowMetrics)
        AddColumn(4, 4, false, true);
    // The header and the stretch fit act on the window, so they wait for the last column and are
    // skipped while there is no window.
    if (plbo && plbo->hwnd) {
        LbShowHeader(plbo->hwnd, true);
        LbFitStretchColumn(plbo->hwnd);
    }
}

void ProjFileTypePal::SetOptions(const ProjFileTypeOptions& opt)
{
    // ApplyOptions passes the shared options themselves, which need no copy. The cancel path
    // passes a saved copy, which becomes the shared state again.
    if (&opt != &ProjFileTypeOpts())
        ProjFileTypeOpts() = opt;
    ApplyTreeOptions(GrfTreeOptions(opt), opt.Metric, opt.ListDisplay);
}

// An empty list is refreshed even while it has the focus, as there are no rows to disturb.
void ProjFileTypePal::Update(bool fAll, bool)
{
    if (!FIsVisible() || !fShown)
        return;
    // Forced or not: rows under the user's hands stay.
    if (FHasFocus() && ptree && ptree->count > 0)
        return;
    UpdateList(nullptr, fAll);
}

bool ProjFileTypePal::LoadSettings(const XmlNode* pnode)
{
    SetProjectListPlace(placeProjFileTypes, this);
    return ProjObjectPal::LoadSettings(pnode);
}

void ProjFileTypePal::ShowHelp() { HelpOnTopic("Project File Types"); }

LRESULT ProjFileTypePal::OnCommand(int code, int id, HWND hwndCtl)
{
    // The same id coming from another control's window goes on to the base class.
    if (id == cmdFileTypeWindowOptions && (!hwndCtl || hwndCtl == hwnd)) {
        ProjFileTypePalCmd(id);
        return 0;
    }
    return ProjObjectPal::OnCommand(code, id, hwndCtl);
}

ProjFileTypePal* ProjFileTypePalNew(int32_t iproj)
{
    if (pdoctpal)
        return nullptr;
    auto p = new (std::nothrow) ProjFileTypePal;
    if (!p)
        return nullptr;
    p->opts.fc = ProjFileTypeOpts().ListDisplay;
    if (!p->CreatePanel(iproj, treePanelFileTypes, "ProjectFileCatagoryPanel", "File Types", rgcmdContext, rgbtn))
        return nullptr;
    p->SetImage("bmpDocTypes");
    p->ShowFilter(false);
    p->SetOptions(ProjFileTypeOpts());
    return p;
}

bool FEnsureProjFileTypePal()
{
    ProjFileTypePal* p = pdoctpal;
    if (!p && !(p = ProjFileTypePalNew(iprojCurrent)))
        return false;
    return FAddProjectPanel(p, iprojCurrent);
}

int ProjFileTypePalCmd(int icmd)
{
    ProjFileTypePal* p = pdoctpal;
    if (icmd == cmdProjectFileTypes) {
        deskMgr.MarkLayoutChanged();
        return ToggleProjectPanel(placeProjFileTypes, FEnsureProjFileTypePal);
    }
    if (icmd != cmdFileTypeWindowOptions || !p)
        return 0;
    ProjFileTypeOptions saved = ProjFileTypeOpts();
    // The order here must match the one in which the values are taken back after the dialog.
    int32_t rgv[5] = {saved.ShowDir, saved.ShowSize, saved.ShowDate, saved.ShowMetrics, saved.Metric};
    FontColor fc = saved.ListDisplay;
    int r = RunProjFileOptionsDlg("Project File Type Window Options", 0, rgv, &fc, p);
    // The panel may have gone while the dialog was up. Its destructor clears pdoctpal, so the
    // pointer is read again before use.
    if (!(p = pdoctpal))
        return r;
    if (r != 0) {
        p->SetOptions(saved);
        return 2;
    }
    ProjFileTypeOptions& o = ProjFileTypeOpts();
    o.ShowDir = rgv[0];
    o.ShowSize = rgv[1];
    o.ShowDate = rgv[2];
    o.ShowMetrics = rgv[3];
    o.Metric = rgv[4];
    o.ListDisplay = fc;
    // Update returns at once when a filled list has the focus, so SetOptions alone then carries
    // the change.
    p->SetOptions(o);
    p->Update(true, false);
    deskMgr.MarkLayoutChanged();
    return 0;
}
