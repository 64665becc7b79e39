// extconf.h: the configuration sections of FTP, the formatter, HTML export, snippets and the
// compare panels: their writers and readers, and their defaults. Until these settings have their
// records, each section is kept as read and written back unchanged, so that no stored setting is
// lost. UI thread only.
#pragma once

struct XmlNode;

enum class ExtrasSection { FtpSites, SourceFormatter, HtmlExport, SnippetWindow, DirectoryCompareWindow, FileCompareWindow, FtpWindow, Count };

// Adds the section's contents to its element. 1, or 0 when memory runs out.
int  FWriteExtrasSection(ExtrasSection s, XmlNode* psection);
void ReadExtrasSection(ExtrasSection s, const XmlNode* psection);
void ResetExtrasSections();   // the defaults
