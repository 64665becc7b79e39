// projpanels.h: the configuration sections of the project panels: their option records, writers,
// readers and defaults. The Folder Browser's section is its panel's (projfilebrowser.h). UI
// thread only.
//
// Sections (attributes of the section element; flags and numbers missing beside other attributes
// read 0, an element without any attribute keeps every default; Metric goes by name):
//   ProjectFileWindow        IsLocked 0, ShowDirName 1, ShowFileSize 1, ShowFileDate 1, ShowMetrics 1,
//                            CodeMetricsType 1 (0-10), SortColumn 0 (0-9); element ListDisplay
//   ProjectFileTypeWindow    ShowMetrics 1, ShowDir 1, ShowSize 1, ShowDate 0, Metric "Lines of Code";
//                            elements Sort (6, 0, 0), ListDisplay
//   ProjectSymbolWindow      ShowMetrics 1, Metric "Lines of Code", ShowFile 1; elements SymbolTypes
//                            (all), Sort (6, 0, 0), ListDisplay
//   ProjectSymbolTypeWindow  ShowMetrics 0, ShowFile 1, Metric "Lines of Code"; elements SymbolTypes
//                            (all), Sort (6, 0, 0), ListDisplay
// Sort: SortType (0-7) and Invert (0, 1); a value out of range, an empty type mask or an unknown
// metric name reads as its default.
#pragma once
#include <cstdint>
#include "project/pwlist.h"
#include "symbols/ttm.h"
#include "toolbox/fontcolor.h"

struct XmlNode;

enum class ProjPanelSection { FileList, FileTypes, FolderBrowser, SymbolList, SymbolTypes, Count };

struct ProjFileListOptions {
    int32_t   IsLocked;          // idle updates leave the list alone
    int32_t   ShowDirName;
    int32_t   ShowFileSize;
    int32_t   ShowFileDate;
    int32_t   ShowMetrics;
    int32_t   CodeMetricsType;   // comet.h index
    int32_t   SortColumn;        // lif.h sort order
    FontColor ListDisplay;
};

struct ProjFileTypeOptions {
    PanelSortOptions sort;       // sort type, invert, level
    int32_t   ShowMetrics;
    int32_t   ShowDir;
    int32_t   ShowSize;
    int32_t   ShowDate;
    int32_t   Metric;
    FontColor ListDisplay;
};

// The Project Symbols and the Symbol Categories panels share the shape.
struct ProjSymbolOptions {
    Ttm       ttm;               // the types listed or counted
    PanelSortOptions sort;
    int32_t   ShowMetrics;
    int32_t   Metric;
    int32_t   ShowFile;
    FontColor ListDisplay;
};

ProjFileListOptions& ProjFileListOpts();
ProjFileTypeOptions& ProjFileTypeOpts();
ProjSymbolOptions&   ProjSymbolOpts();
ProjSymbolOptions&   ProjSymTypeOpts();
void SetDefaultProjFileListOptions(ProjFileListOptions* popt);
void SetDefaultProjFileTypeOptions(ProjFileTypeOptions* popt);
void SetDefaultProjSymbolOptions(ProjSymbolOptions* popt, bool fCategories);

// What a live panel adds to its section: capture copies its list font into the record before a
// write, apply gives it the record after a read. Null hooks: none (the panel went).
void SetProjPanelSectionHooks(ProjPanelSection s, void (*pfnCapture)(), void (*pfnApply)());

// Adds the section's contents to its element. 1, or 0 when memory runs out.
int  FWriteProjPanelSection(ProjPanelSection s, XmlNode* psection);
void ReadProjPanelSection(ProjPanelSection s, const XmlNode* psection);
void ResetProjPanelSections();   // the defaults
