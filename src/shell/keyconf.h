// keyconf.h: the configuration sections of the key maps: their writers and readers, and their
// defaults (the standard map). UI thread only.
#pragma once

struct XmlNode;

enum class KeySection { Keymaps, Count };

// Adds the section's contents to its element. 1, or 0 when memory runs out.
int  FWriteKeysSection(KeySection s, XmlNode* psection);
void ReadKeysSection(KeySection s, const XmlNode* psection);
void ResetKeysSections();   // the defaults
