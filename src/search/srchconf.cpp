// srchconf.cpp: the configuration sections of searching, the symbol window pane and the context
// and relation panels.
#include "search/srchconf.h"
#include "toolbox/xmlkeep.h"

namespace {

XmlKept rgkept[(int)SearchSection::Count];

}  // namespace

int FWriteSearchSection(SearchSection s, XmlNode* psection) { return rgkept[(int)s].FWriteInto(psection); }

void ReadSearchSection(SearchSection s, const XmlNode* psection) { rgkept[(int)s].FKeep(psection); }

void ResetSearchSections()
{
    for (XmlKept& k : rgkept)
        k.Clear();
}
