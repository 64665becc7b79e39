// dtaconf.h: the configuration sections of the document types: their writers and readers, and
// their defaults. Until these settings have their records, each section is kept as read and
// written back unchanged, so that no stored setting is lost. UI thread only.
#pragma once

struct XmlNode;

enum class DocTypeSection { FileTypes, Count };

// Adds the section's contents to its element. 1, or 0 when memory runs out.
int  FWriteDocTypeSection(DocTypeSection s, XmlNode* psection);
void ReadDocTypeSection(DocTypeSection s, const XmlNode* psection);
void ResetDocTypeSections();   // the defaults
