// projpanels.h: the configuration sections of the project panels: their writers and readers, and
// their defaults. The folder browser's section has its record (projfilebrowser.h); until the
// others have theirs, each is kept as read and written back unchanged, so that no stored setting
// is lost. UI thread only.
#pragma once

struct XmlNode;

enum class ProjPanelSection { FileList, FileTypes, FolderBrowser, SymbolList, SymbolTypes, Count };

// Adds the section's contents to its element. 1, or 0 when memory runs out.
int  FWriteProjPanelSection(ProjPanelSection s, XmlNode* psection);
void ReadProjPanelSection(ProjPanelSection s, const XmlNode* psection);
void ResetProjPanelSections();   // the defaults
