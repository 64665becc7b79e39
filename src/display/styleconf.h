// styleconf.h: the configuration sections of the style sheet: their writers and readers, and their
// defaults. Until these settings have their records, each section is kept as read and written back
// unchanged, so that no stored setting is lost. UI thread only.
#pragma once

struct XmlNode;

enum class StyleSection { Styles, Count };

// Adds the section's contents to its element. 1, or 0 when memory runs out.
int  FWriteStyleSection(StyleSection s, XmlNode* psection);
void ReadStyleSection(StyleSection s, const XmlNode* psection);
void ResetStyleSections();   // the defaults
