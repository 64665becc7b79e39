// customconf.h: the configuration sections of the custom commands: their writers and readers, and
// their defaults. Until these settings have their records, each section is kept as read and
// written back unchanged, so that no stored setting is lost. UI thread only.
#pragma once

struct XmlNode;

enum class CustomCmdSection { CustomCommands, Count };

// Adds the section's contents to its element. 1, or 0 when memory runs out.
int  FWriteCustomCmdSection(CustomCmdSection s, XmlNode* psection);
void ReadCustomCmdSection(CustomCmdSection s, const XmlNode* psection);
void ResetCustomCmdSections();   // the defaults
