// menuconf.h: the configuration sections of the menus and the main toolbar: their writers and
// readers, and their defaults. Until these settings have their records, each section is kept as
// read and written back unchanged, so that no stored setting is lost. UI thread only.
#pragma once

struct XmlNode;

enum class MenuSection { Menus, MainToolbar, Count };

// Adds the section's contents to its element. 1, or 0 when memory runs out.
int  FWriteMenuSection(MenuSection s, XmlNode* psection);
void ReadMenuSection(MenuSection s, const XmlNode* psection);
void ResetMenuSections();   // the defaults
