// libconf.cpp: the configuration sections of the imported libraries.
#include "symbols/libconf.h"
#include "toolbox/xmlkeep.h"

namespace {

XmlKept rgkept[(int)ImportLibSection::Count];

}  // namespace

int FWriteImportLibSection(ImportLibSection s, XmlNode* psection) { return rgkept[(int)s].FWriteInto(psection); }

void ReadImportLibSection(ImportLibSection s, const XmlNode* psection) { rgkept[(int)s].FKeep(psection); }

void ResetImportLibSections()
{
    for (XmlKept& k : rgkept)
        k.Clear();
}
