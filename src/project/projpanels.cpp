// projpanels.cpp: the configuration sections of the project panels.
#include "project/projpanels.h"
#include "project/projfilebrowser.h"
#include "shell/config.h"
#include "symbols/comet.h"
#include "toolbox/xmldoc.h"

namespace {

// Holds the option records of the project panels and moves them to and from configuration XML.
// Writing first runs the section's capture hook, so that what it stores in the record reaches the
// XML. Reading sets the record to its defaults, lays the section's values over them and then runs
// the apply hook. The folder browser's section goes to functions of its own but shares the hooks.
// Callers get the records by reference and change them in place.
ProjFileListOptions optsFileList;
ProjFileTypeOptions optsFileType;
ProjSymbolOptions optsSymbol;
ProjSymbolOptions optsSymType;

struct SectionHooks {
    void (*pfnCapture)();
    void (*pfnApply)();
};
// Indexed by section. Either pointer may be null, and Capture and Apply then do nothing.
SectionHooks rghooks[(int)ProjPanelSection::Count];

constexpr int cPanelSortTypes = 8;
constexpr VersionWord verZeroColorsFixed = 0x4000053;   // 4.00.0083

// Flags and numbers: a section with attributes reads a missing one as 0, one without any keeps
// the defaults the record starts from.
void ReadFlag(const XmlNode* p, const char* szName, bool fAny, int32_t* pn)
{
    int32_t n;
    // Any nonzero number is stored as 1. In a section holding only ShowFile="1", ShowMetrics
    // becomes 0 even where its default is 1.
    if (p->FGetAttrInt(szName, &n))
        *pn = n != 0;
    else if (fAny)
        *pn = 0;
}

void ReadRanged(const XmlNode* p, const char* szName, bool fAny, int32_t nMin, int32_t nMax, int32_t* pn)
{
    int32_t nDefault = *pn;
    int32_t n;
    // Result 1 takes the number read and 0 follows the missing-attribute rule; any other result
    // leaves the default in *pn.
    int r = p->ReadAttrIntChecked(szName, nMin, nMax, nullptr, nDefault, &n);
    if (r == 1)
        *pn = n;
    else if (r == 0 && fAny)
        *pn = 0;
}

// The metric by its name; missing or unknown names keep the default.
void ReadMetricName(const XmlNode* p, int32_t* pmetric)
{
    char sz[256];
    if (!p->FGetAttr("Metric", sz, 255))
        return;
    int m = CometMetricFromName(sz);
    // A number of 0 or less does not by itself prove that the name was known. The metric is
    // therefore turned back into its name, and the number is accepted only if that matches the
    // text read, ignoring case.
    char szName[256];
    CometMetricName(m, szName, sizeof szName);
    if (m > 0 || _stricmp(sz, szName) == 0)
        *pmetric = m;
}

int FWriteMetricName(XmlNode* p, int metric)
{
    char sz[256];
    CometMetricName(metric, sz, sizeof sz);
    return p->FAddAttr("Metric", sz);
}

void ReadSort(const XmlNode* p, PanelSortOptions* psort)
{
    // Copied before loading overwrites the record. A sort type outside 0 to 7 falls back to this
    // copy: a stored 9 over the default 6 gives 6. The reserved field is always put back, whatever
    // was loaded.
    PanelSortOptions kept = *psort;
    LoadSortOptionsXml(psort, p, "Sort");
    if (psort->sortType < 0 || psort->sortType >= cPanelSortTypes)
        psort->sortType = kept.sortType;
    psort->reserved = kept.reserved;
}

int FWriteSort(XmlNode* p, const PanelSortOptions* psort)
{
    // Success is judged by whether saving added a child element to p.
    int cBefore = p->cChildren;
    SaveSortOptionsXml(psort, p, "Sort");
    return p->cChildren > cBefore;
}

void ReadMask(const XmlNode* p, Ttm* pttm)
{
    // Without the element the mask keeps its default. An element that yields an empty mask is
    // ignored too, so reading cannot leave the panel with no symbol types.
    if (!p->FindChild("SymbolTypes"))
        return;
    Ttm ttm;
    TtmReadXml(&ttm, p);
    if (!FTtmEmpty(ttm))
        *pttm = ttm;
}

void Capture(ProjPanelSection s)
{
    if (rghooks[(int)s].pfnCapture)
        rghooks[(int)s].pfnCapture();
}

void Apply(ProjPanelSection s)
{
    if (rghooks[(int)s].pfnApply)
        rghooks[(int)s].pfnApply();
}

int FWriteFileList(XmlNode* p)
{
    // The chain stops at the first failed write and returns 0; attributes added before it stay in
    // the element.
    const ProjFileListOptions& o = optsFileList;
    return p->FAddAttrInt("IsLocked", o.IsLocked) && p->FAddAttrInt("ShowDirName", o.ShowDirName)
           && p->FAddAttrInt("ShowFileSize", o.ShowFileSize) && p->FAddAttrInt("ShowFileDate", o.ShowFileDate)
           && p->FAddAttrInt("ShowMetrics", o.ShowMetrics) && p->FAddAttrInt("CodeMetricsType", o.CodeMetricsType)
           && p->FAddAttrInt("SortColumn", o.SortColumn) && o.ListDisplay.WriteXml("ListDisplay", p);
}

void ReadFileList(const XmlNode* p)
{
    ProjFileListOptions& o = optsFileList;
    SetDefaultProjFileListOptions(&o);
    // Decided once for the whole section: a single attribute of any name is enough to make missing
    // flags read as 0.
    bool fAny = p->attrs && p->attrs->cChildren > 0;
    ReadFlag(p, "IsLocked", fAny, &o.IsLocked);
    ReadFlag(p, "ShowDirName", fAny, &o.ShowDirName);
    ReadFlag(p, "ShowFileSize", fAny, &o.ShowFileSize);
    ReadFlag(p, "ShowFileDate", fAny, &o.ShowFileDate);
    ReadFlag(p, "ShowMetrics", fAny, &o.ShowMetrics);
    ReadRanged(p, "CodeMetricsType", fAny, 0, cCometMetrics - 1, &o.CodeMetricsType);
    ReadRanged(p, "SortColumn", fAny, 0, 9, &o.SortColumn);
    o.ListDisplay.ReadXml("ListDisplay", p);
}

int FWriteFileType(XmlNode* p)
{
    const ProjFileTypeOptions& o = optsFileType;
    return p->FAddAttrInt("ShowMetrics", o.ShowMetrics) && p->FAddAttrInt("ShowDir", o.ShowDir)
           && p->FAddAttrInt("ShowSize", o.ShowSize) && p->FAddAttrInt("ShowDate", o.ShowDate)
           && FWriteMetricName(p, o.Metric) && FWriteSort(p, &o.sort) && o.ListDisplay.WriteXml("ListDisplay", p);
}

void ReadFileType(const XmlNode* p)
{
    ProjFileTypeOptions& o = optsFileType;
    SetDefaultProjFileTypeOptions(&o);
    bool fAny = p->attrs && p->attrs->cChildren > 0;
    ReadFlag(p, "ShowMetrics", fAny, &o.ShowMetrics);
    ReadFlag(p, "ShowDir", fAny, &o.ShowDir);
    ReadFlag(p, "ShowSize", fAny, &o.ShowSize);
    ReadFlag(p, "ShowDate", fAny, &o.ShowDate);
    // Unlike the flags, a missing metric keeps its default even when other attributes are present.
    ReadMetricName(p, &o.Metric);
    ReadSort(p, &o.sort);
    o.ListDisplay.ReadXml("ListDisplay", p);
}

int FWriteSymbol(XmlNode* p, const ProjSymbolOptions& o)
{
    return p->FAddAttrInt("ShowMetrics", o.ShowMetrics) && FWriteMetricName(p, o.Metric)
           && p->FAddAttrInt("ShowFile", o.ShowFile) && TtmWriteXml(&o.ttm, p) && FWriteSort(p, &o.sort)
           && o.ListDisplay.WriteXml("ListDisplay", p);
}

void ReadSymbol(const XmlNode* p, ProjSymbolOptions* po, bool fCategories)
{
    // The defaults come first because every reader below may leave its field untouched. They
    // differ by panel: code metrics start on for Symbols and off for Categories.
    SetDefaultProjSymbolOptions(po, fCategories);
    bool fAny = p->attrs && p->attrs->cChildren > 0;
    ReadFlag(p, "ShowMetrics", fAny, &po->ShowMetrics);
    ReadFlag(p, "ShowFile", fAny, &po->ShowFile);
    ReadMetricName(p, &po->Metric);
    ReadMask(p, &po->ttm);
    ReadSort(p, &po->sort);
    bool fFont = po->ListDisplay.ReadXml("ListDisplay", p);
    // The colour repair below is for the Symbols panel alone, and only when its ListDisplay was
    // read.
    if (fCategories || !fFont)
        return;
    // Files of early releases stored the list colours as zeros.
    VersionWord ver = 0;
    p->Root()->FGetAttrVersion("AppVer", &ver);
    const XmlNode* pfc = p->FindChild("ListDisplay");
    COLORREF crText = 1, crBack = 1;
    // Both colours must be present and 0, which is black on black. Version 4.00.0082 (0x4000052)
    // is below the limit and gets the whole default display, font included; from 4.00.0083 on, the
    // stored colours are kept. Marking the configuration dirty lets the repaired values be saved.
    if (ver < verZeroColorsFixed && pfc && pfc->FGetAttrColor("TextColor", &crText)
        && pfc->FGetAttrColor("BackColor", &crBack) && crText == 0 && crBack == 0) {
        po->ListDisplay.InitDefault();
        SetConfigDirty();
    }
}

} // namespace

ProjFileListOptions& ProjFileListOpts() { return optsFileList; }
ProjFileTypeOptions& ProjFileTypeOpts() { return optsFileType; }
ProjSymbolOptions& ProjSymbolOpts() { return optsSymbol; }
ProjSymbolOptions& ProjSymTypeOpts() { return optsSymType; }

// The initialiser is positional, so its values must stay in the order of the struct's fields.
void SetDefaultProjFileListOptions(ProjFileListOptions* popt)
{
    *popt = {0, 1, 1, 1, 1, cometLines, 0, {}};
    popt->ListDisplay.InitDefault();
}

void SetDefaultProjFileTypeOptions(ProjFileTypeOptions* popt)
{
    *popt = {{6, 0, 0}, 1, 1, 1, 0, cometLines, {}};
    popt->ListDisplay.InitDefault();
}

void SetDefaultProjSymbolOptions(ProjSymbolOptions* popt, bool fCategories)
{
    *popt = {};
    // Starts with every symbol type selected; ReadMask replaces this only with a mask that is not
    // empty.
    TtmSetAllBits(&popt->ttm);
    popt->sort = {6, 0, 0};
    popt->ShowMetrics = fCategories ? 0 : 1;
    popt->Metric = cometLines;
    popt->ShowFile = 1;
    popt->ListDisplay.InitDefault();
}

void SetProjPanelSectionHooks(ProjPanelSection s, void (*pfnCapture)(), void (*pfnApply)())
{
    // Sections out of range are ignored. A new call replaces both hooks, and nulls remove them.
    if ((int)s >= 0 && s < ProjPanelSection::Count)
        rghooks[(int)s] = {pfnCapture, pfnApply};
}

int FWriteProjPanelSection(ProjPanelSection s, XmlNode* psection)
{
    // Must come before the switch, or the record would be written without what the hook stores in
    // it.
    Capture(s);
    switch (s) {
    case ProjPanelSection::FileList: return FWriteFileList(psection);
    case ProjPanelSection::FileTypes: return FWriteFileType(psection);
    case ProjPanelSection::FolderBrowser: return FWriteProjFolderSection(psection);
    case ProjPanelSection::SymbolList: return FWriteSymbol(psection, optsSymbol);
    case ProjPanelSection::SymbolTypes: return FWriteSymbol(psection, optsSymType);
    // An unknown section writes nothing and counts as success.
    default: return 1;
    }
}

void ReadProjPanelSection(ProjPanelSection s, const XmlNode* psection)
{
    // A missing section leaves the record as it was, and the apply hook does not run.
    if (!psection)
        return;
    switch (s) {
    case ProjPanelSection::FileList: ReadFileList(psection); break;
    case ProjPanelSection::FileTypes: ReadFileType(psection); break;
    case ProjPanelSection::FolderBrowser: ReadProjFolderSection(psection); break;
    case ProjPanelSection::SymbolList: ReadSymbol(psection, &optsSymbol, false); break;
    case ProjPanelSection::SymbolTypes: ReadSymbol(psection, &optsSymType, true); break;
    default: break;
    }
    Apply(s);
}

void ResetProjPanelSections()
{
    // Only the records are reset: the apply hooks are not run here, so the caller must see to
    // panels already open.
    SetDefaultProjFileListOptions(&optsFileList);
    SetDefaultProjFileTypeOptions(&optsFileType);
    SetDefaultProjSymbolOptions(&optsSymbol, false);
    SetDefaultProjSymbolOptions(&optsSymType, true);
    ResetProjFolderOpts();
}
