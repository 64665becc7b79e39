// styleconf.cpp: the configuration sections of the style sheet.
#include "display/styleconf.h"
#include "toolbox/xmlkeep.h"

namespace {

XmlKept rgkept[(int)StyleSection::Count];

}  // namespace

int FWriteStyleSection(StyleSection s, XmlNode* psection) { return rgkept[(int)s].FWriteInto(psection); }

void ReadStyleSection(StyleSection s, const XmlNode* psection) { rgkept[(int)s].FKeep(psection); }

void ResetStyleSections()
{
    for (XmlKept& k : rgkept)
        k.Clear();
}
