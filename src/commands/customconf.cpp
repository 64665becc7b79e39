// customconf.cpp: the configuration sections of the custom commands.
#include "commands/customconf.h"
#include "toolbox/xmlkeep.h"

namespace {

// Holds one kept copy per section, indexed by the enum value: reading fills it, writing puts it
// back and a reset empties them.
XmlKept rgkept[(int)CustomCmdSection::Count];

}  // namespace

int FWriteCustomCmdSection(CustomCmdSection s, XmlNode* psection) { return rgkept[(int)s].FWriteInto(psection); }

void ReadCustomCmdSection(CustomCmdSection s, const XmlNode* psection) { rgkept[(int)s].FKeep(psection); }

void ResetCustomCmdSections()
{
    for (XmlKept& k : rgkept)
        k.Clear();
}
