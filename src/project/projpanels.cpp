// projpanels.cpp: the configuration sections of the project panels.
#include "project/projpanels.h"
#include "project/projfilebrowser.h"
#include "toolbox/xmlkeep.h"

namespace {

XmlKept rgkept[(int)ProjPanelSection::Count];

}  // namespace

int FWriteProjPanelSection(ProjPanelSection s, XmlNode* psection)
{
    if (s == ProjPanelSection::FolderBrowser)
        return FWriteProjFolderSection(psection);
    return rgkept[(int)s].FWriteInto(psection);
}

void ReadProjPanelSection(ProjPanelSection s, const XmlNode* psection)
{
    if (s == ProjPanelSection::FolderBrowser)
        ReadProjFolderSection(psection);
    else
        rgkept[(int)s].FKeep(psection);
}

void ResetProjPanelSections()
{
    for (XmlKept& k : rgkept)
        k.Clear();
    ResetProjFolderOpts();
}
