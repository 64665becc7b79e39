// dtaconf.cpp: the configuration sections of the document types.
#include "shell/dtaconf.h"
#include "toolbox/xmlkeep.h"

namespace {

XmlKept rgkept[(int)DocTypeSection::Count];

}  // namespace

int FWriteDocTypeSection(DocTypeSection s, XmlNode* psection) { return rgkept[(int)s].FWriteInto(psection); }

void ReadDocTypeSection(DocTypeSection s, const XmlNode* psection) { rgkept[(int)s].FKeep(psection); }

void ResetDocTypeSections()
{
    for (XmlKept& k : rgkept)
        k.Clear();
}
