// overconf.cpp: the configuration sections of the overview displays and the default panel font.
#include "display/overconf.h"
#include "toolbox/xmldoc.h"
#include "toolbox/xmlkeep.h"
#include <cstring>

namespace {

const char szDefaultPanelFontColor[] = "DefaultPanelFontAndColor";

XmlKept rgkept[(int)OverviewSection::Count];
FontColor fcDefaultPanel;
bool fDefaultPanelSet;   // false until the defaults or a reading set it

void RemoveChildrenNamed(XmlNode* pnode, const char* szName)
{
    for (XmlNode* p = pnode->firstChild; p;) {
        XmlNode* pnext = p->next;
        if (p->name && strcmp(p->name, szName) == 0)
            p->Delete();
        p = pnext;
    }
}

}  // namespace

FontColor& DefaultPanelFontColor()
{
    if (!fDefaultPanelSet) {
        fcDefaultPanel.InitDefault();
        fDefaultPanelSet = true;
    }
    return fcDefaultPanel;
}

int FWriteOverviewSection(OverviewSection s, XmlNode* psection)
{
    if (!rgkept[(int)s].FWriteInto(psection))
        return 0;
    if (s != OverviewSection::DisplayExtras)
        return 1;
    // A copy kept whole when memory ran short on reading may hold the element too: the record's
    // is the one written.
    RemoveChildrenNamed(psection, szDefaultPanelFontColor);
    return DefaultPanelFontColor().WriteXml(szDefaultPanelFontColor, psection);
}

void ReadOverviewSection(OverviewSection s, const XmlNode* psection)
{
    if (s != OverviewSection::DisplayExtras || !psection) {
        rgkept[(int)s].FKeep(psection);
        return;
    }
    // The panel font has its record; what has none yet is kept as it was read.
    DefaultPanelFontColor().ReadXml(szDefaultPanelFontColor, psection);
    XmlNode* prest = XmlCloneTree(psection);
    if (!prest) {
        rgkept[(int)s].FKeep(psection);
        return;
    }
    RemoveChildrenNamed(prest, szDefaultPanelFontColor);
    rgkept[(int)s].FKeep(prest);
    prest->Delete();
}

void ResetOverviewSections()
{
    for (XmlKept& k : rgkept)
        k.Clear();
    fcDefaultPanel.InitDefault();
    fDefaultPanelSet = true;
}
