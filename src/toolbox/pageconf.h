// pageconf.h: the configuration sections of the page setup: their writers and readers, and their
// defaults. Until these settings have their records, each section is kept as read and written back
// unchanged, so that no stored setting is lost. UI thread only.
#pragma once

struct XmlNode;

enum class PageSetupSection { PrintPageSetup, Count };

// Adds the section's contents to its element. 1, or 0 when memory runs out.
int  FWritePageSetupSection(PageSetupSection s, XmlNode* psection);
void ReadPageSetupSection(PageSetupSection s, const XmlNode* psection);
void ResetPageSetupSections();   // the defaults
