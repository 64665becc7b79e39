// pageconf.cpp: the configuration sections of the page setup.
#include "toolbox/pageconf.h"
#include "toolbox/xmlkeep.h"

namespace {

XmlKept rgkept[(int)PageSetupSection::Count];

}  // namespace

int FWritePageSetupSection(PageSetupSection s, XmlNode* psection) { return rgkept[(int)s].FWriteInto(psection); }

void ReadPageSetupSection(PageSetupSection s, const XmlNode* psection) { rgkept[(int)s].FKeep(psection); }

void ResetPageSetupSections()
{
    for (XmlKept& k : rgkept)
        k.Clear();
}
