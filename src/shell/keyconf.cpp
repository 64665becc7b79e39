// keyconf.cpp: the configuration sections of the key maps.
#include "shell/keyconf.h"
#include "toolbox/xmlkeep.h"

namespace {

XmlKept rgkept[(int)KeySection::Count];

}  // namespace

int FWriteKeysSection(KeySection s, XmlNode* psection) { return rgkept[(int)s].FWriteInto(psection); }

void ReadKeysSection(KeySection s, const XmlNode* psection) { rgkept[(int)s].FKeep(psection); }

void ResetKeysSections()
{
    for (XmlKept& k : rgkept)
        k.Clear();
}
