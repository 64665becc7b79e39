// extconf.cpp: the configuration sections of FTP, the formatter, HTML export, snippets and the
// compare panels.
#include "extras/extconf.h"
#include "toolbox/xmlkeep.h"

namespace {

XmlKept rgkept[(int)ExtrasSection::Count];

}  // namespace

int FWriteExtrasSection(ExtrasSection s, XmlNode* psection) { return rgkept[(int)s].FWriteInto(psection); }

void ReadExtrasSection(ExtrasSection s, const XmlNode* psection) { rgkept[(int)s].FKeep(psection); }

void ResetExtrasSections()
{
    for (XmlKept& k : rgkept)
        k.Clear();
}
