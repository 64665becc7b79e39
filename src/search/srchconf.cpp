// srchconf.cpp: the configuration sections of searching, the symbol window pane and the context
// and relation panels.
#include "search/srchconf.h"
#include "search/detailpal.h"
#include "search/find.h"
#include "search/smw.h"
#include "toolbox/xmldoc.h"
#include "toolbox/xmlkeep.h"
#include <cstring>

namespace {

// Passes each configuration section to whoever holds its settings. The search option records, the
// symbol pane's options and the context window's options read and write themselves; the other
// sections are held as XML in rgkept, indexed by the section's enum value, between FKeep on
// reading and FWriteInto on writing. Resetting drops the kept XML and puts the option records back
// to their defaults.
XmlKept rgkept[(int)SearchSection::Count];

// The search bars' elements of SearchDialogs, kept as read until the bars have their records.
const char* const rgszBarElements[] = {"SearchBar", "ProjectSearchBar"};
// Slot i belongs to the element name at rgszBarElements[i]; the two arrays must stay in the same
// order and length.
XmlKept rgkeptBar[2];

int FWriteSearchDialogs(XmlNode* pdlg)
{
    for (int k = 0; k < (int)SearchKind::Count; ++k)
        if (!PsearchOptions((SearchKind)k)->SaveXml(SzSearchKindElement((SearchKind)k), pdlg))
            return 0;
    for (const XmlKept& kept : rgkeptBar) {
        // A bar that was not read has no node, and then no element is written for it.
        const XmlNode* pnode = kept.Node();
        if (!pnode)
            continue;
        XmlNode* pbar = pdlg->AddChild(pnode->name);
        if (!pbar || !kept.FWriteInto(pbar))
            return 0;
    }
    return 1;
}

void ReadSearchDialogs(const XmlNode* pdlg)
{
    for (int k = 0; k < (int)SearchKind::Count; ++k)
        PsearchOptions((SearchKind)k)->LoadXml(SzSearchKindElement((SearchKind)k), pdlg);
    for (int i = 0; i < 2; ++i)
        if (const XmlNode* pbar = pdlg->FindChild(rgszBarElements[i]))
            rgkeptBar[i].FKeep(pbar);
}

}  // namespace

int FWriteSearchSection(SearchSection s, XmlNode* psection)
{
    if (s == SearchSection::SearchDialogs)
        return FWriteSearchDialogs(psection);
    if (s == SearchSection::SymbolPane)
        return FWriteSymbolPaneOptions(psection);
    if (s == SearchSection::ContextWindow)
        return ContextWindowOpts().WriteXml(psection) ? 1 : 0;
    return rgkept[(int)s].FWriteInto(psection);
}

void ReadSearchSection(SearchSection s, const XmlNode* psection)
{
    if (s == SearchSection::SearchDialogs) {
        ReadSearchDialogs(psection);
    } else if (s == SearchSection::SymbolPane) {
        ReadSymbolPaneOptions(psection);
        // Reading only changes the options; this step passes them on to the symbol lists that
        // already exist.
        ApplySymbolPaneOptions();
    } else if (s == SearchSection::ContextWindow) {
        ContextWindowOpts().ReadXml(psection);
    } else
        rgkept[(int)s].FKeep(psection);
}

void ResetSearchSections()
{
    for (XmlKept& k : rgkept)
        k.Clear();
    // Without this, the next write would put back bar elements kept from the configuration read
    // before.
    for (XmlKept& k : rgkeptBar)
        k.Clear();
    ResetSearchOptionInstances();
    ResetSymbolPaneOptions();
    ContextWindowOpts().SetDefaults();
}
