// menuconf.cpp: the configuration sections of the menus and the main toolbar.
#include "shell/menuconf.h"
#include "toolbox/xmlkeep.h"

namespace {

XmlKept rgkept[(int)MenuSection::Count];

}  // namespace

int FWriteMenuSection(MenuSection s, XmlNode* psection) { return rgkept[(int)s].FWriteInto(psection); }

void ReadMenuSection(MenuSection s, const XmlNode* psection) { rgkept[(int)s].FKeep(psection); }

void ResetMenuSections()
{
    for (XmlKept& k : rgkept)
        k.Clear();
}
