// overconf.h: the configuration sections of the overview displays and the default panel font:
// their writers and readers, and their defaults. Until these settings have their records, each
// section is kept as read and written back unchanged, so that no stored setting is lost. UI thread
// only.
#pragma once
#include "toolbox/fontcolor.h"

struct XmlNode;

// DisplayExtras: the display section's elements beside "GeneralDisplayOptions" (the overview scroll
// bar and pane options, "DefaultPanelFontAndColor").
enum class OverviewSection { DisplayExtras, Count };

// Adds the section's contents to its element. 1, or 0 when memory runs out.
int  FWriteOverviewSection(OverviewSection s, XmlNode* psection);
void ReadOverviewSection(OverviewSection s, const XmlNode* psection);
void ResetOverviewSections();   // the defaults

// "DefaultPanelFontAndColor": the font and colours list panels start with (the toolkit's default
// until the configuration is read).
FontColor& DefaultPanelFontColor();
