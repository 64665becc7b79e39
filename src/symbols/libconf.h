// libconf.h: the configuration section of the imported libraries (the list for all projects):
// its writer, its reader and its default (no list). UI thread only.
#pragma once

struct XmlNode;

enum class ImportLibSection { ImportLibs, Count };

// Adds the section's contents to its element. 1, or 0 when memory runs out.
int  FWriteImportLibSection(ImportLibSection s, XmlNode* psection);
void ReadImportLibSection(ImportLibSection s, const XmlNode* psection);
void ResetImportLibSections();   // the defaults
