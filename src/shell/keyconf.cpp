// keyconf.cpp: the configuration sections of the key maps.
#include "shell/keyconf.h"
#include "shell/keymap.h"

int FWriteKeysSection(KeySection s, XmlNode* psection)
{
    switch (s) {
    case KeySection::Keymaps: return WriteKeyMap(GlobalKeyMap(), psection);
    case KeySection::Count: break;
    }
    // Count is no section: nothing is written, and 1 still reports success.
    return 1;
}

void ReadKeysSection(KeySection s, const XmlNode* psection)
{
    // ReadKeyMap swaps its new list in last, so a failed read keeps the old bindings.
    if (s == KeySection::Keymaps)
        ReadKeyMap(GlobalKeyMap(), psection);
}

void ResetKeysSections() { KeyMapSetBuiltIn(GlobalKeyMap(), keyMapStandard); }
