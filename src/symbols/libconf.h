// libconf.h: the configuration sections of the imported libraries: their writers and readers, and
// their defaults. Until these settings have their records, each section is kept as read and
// written back unchanged, so that no stored setting is lost. UI thread only.
#pragma once

struct XmlNode;

enum class ImportLibSection { ImportLibs, Count };

// Adds the section's contents to its element. 1, or 0 when memory runs out.
int  FWriteImportLibSection(ImportLibSection s, XmlNode* psection);
void ReadImportLibSection(ImportLibSection s, const XmlNode* psection);
void ResetImportLibSections();   // the defaults
