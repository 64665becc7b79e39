// overconf.cpp: the configuration sections of the overview displays and the default panel font.
#include "display/overconf.h"
#include "toolbox/xmlkeep.h"

namespace {

XmlKept rgkept[(int)OverviewSection::Count];

}  // namespace

int FWriteOverviewSection(OverviewSection s, XmlNode* psection) { return rgkept[(int)s].FWriteInto(psection); }

void ReadOverviewSection(OverviewSection s, const XmlNode* psection) { rgkept[(int)s].FKeep(psection); }

void ResetOverviewSections()
{
    for (XmlKept& k : rgkept)
        k.Clear();
}
