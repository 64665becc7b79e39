// deskconf.cpp: the configuration sections of the bookmark, clip and window list panels.
#include "desk/deskconf.h"
#include "toolbox/xmlkeep.h"

namespace {

XmlKept rgkept[(int)DeskSection::Count];

}  // namespace

int FWriteDeskSection(DeskSection s, XmlNode* psection) { return rgkept[(int)s].FWriteInto(psection); }

void ReadDeskSection(DeskSection s, const XmlNode* psection) { rgkept[(int)s].FKeep(psection); }

void ResetDeskSections()
{
    for (XmlKept& k : rgkept)
        k.Clear();
}
