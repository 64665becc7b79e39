// deskconf.h: the configuration sections of the bookmark, clip and window list panels: their
// writers and readers, and their defaults. The window list's and the bookmark panel's sections
// are their options records (winpal.h, bookpal.h); until the clip panel has its record, its
// section is kept as read and written back unchanged, so that no stored setting is lost. UI
// thread only.
#pragma once

struct XmlNode;

enum class DeskSection { BookmarkWindow, ClipWindow, WindowListWindow, Count };

// Adds the section's contents to its element. 1, or 0 when memory runs out.
int  FWriteDeskSection(DeskSection s, XmlNode* psection);
void ReadDeskSection(DeskSection s, const XmlNode* psection);
void ResetDeskSections();   // the defaults
