// extconf.h: the configuration sections of FTP, the formatter, HTML export, snippets and the
// compare panels: their writers and readers, and their defaults. Sections whose settings have no
// record yet are kept as read and written back unchanged, so that no stored setting is lost.
// UI thread only.
#pragma once
#include <windows.h>
#include <cstdint>

struct XmlNode;

enum class ExtrasSection { FtpSites, SourceFormatter, HtmlExport, SnippetWindow, DirectoryCompareWindow, FileCompareWindow, FtpWindow, Count };

// Adds the section's contents to its element. 1, or 0 when memory runs out.
int  FWriteExtrasSection(ExtrasSection s, XmlNode* psection);
// szProjectFile: the file of a configuration part in a project's folders, else null.
void ReadExtrasSection(ExtrasSection s, const XmlNode* psection, const char* szProjectFile = nullptr);
void ResetExtrasSections();   // the defaults

constexpr int cchDiffCmdLineMax = 255;
extern const char szDiffCmdLineDefault[];   // "\"%PROGRAM_DIR%\cordiff.exe\" -C -b -n"

// The File Compare panel's options, section "FileCompareWindow" (written in this order).
struct FileCompareOptions {
    int32_t  IsVisible;
    int32_t  IsLocked;          // no automatic re-comparison
    int32_t  ViewLineNumbers;
    int32_t  ShowOverview;
    int32_t  ShowScrollBar;
    int32_t  ShowNestingLines;
    int32_t  PercentScale;
    COLORREF BackColor;
    // ListDisplay: kept as read until the panel's list has its font record.
    int32_t  ShowSymbolPane;
    int32_t  SymbolPaneWidth;
    char     DiffCmdLine[cchDiffCmdLineMax + 1];
    int32_t  AllowEdits;
    // Not saved.
    int32_t  fMonoFontView;
    int32_t  splitPercent;      // left pane's share, 20..80
};
FileCompareOptions& FileCompareOpts();
void SetFileCompareDefaults(FileCompareOptions* popt);
