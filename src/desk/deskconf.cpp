// deskconf.cpp: the configuration sections of the bookmark, clip and window list panels.
#include "desk/deskconf.h"
#include "desk/bookpal.h"
#include "desk/winpal.h"
#include "toolbox/xmldoc.h"
#include "toolbox/xmlkeep.h"

namespace {

// One slot per section, indexed by its enum value. The two sections that have an options record
// return before they reach this array, so ClipWindow's slot is the one in use.
XmlKept rgkept[(int)DeskSection::Count];

}  // namespace

int FWriteDeskSection(DeskSection s, XmlNode* psection)
{
    if (s == DeskSection::WindowListWindow)
        return WindowListOpts().WriteXml(psection) ? 1 : 0;
    if (s == DeskSection::BookmarkWindow) {
        // The list's font and colours as they are now go with the options.
        if (BookPal* p = BookPal::Get(); p && p->plbb)
            p->plbb->GetFontColor(&BookmarkOpts().ListDisplay);
        return BookmarkOpts().WriteXml(psection) ? 1 : 0;
    }
    return rgkept[(int)s].FWriteInto(psection);
}

void ReadDeskSection(DeskSection s, const XmlNode* psection)
{
    if (s == DeskSection::WindowListWindow) {
        WindowListOpts().ReadXml(psection);
        if (WinPal* p = WinPal::Get())
            p->ApplyOptions();
        return;
    }
    if (s == DeskSection::BookmarkWindow) {
        BookmarkOpts().ReadXml(psection);
        // An open list has to take the font and colours just read: the next write copies the
        // list's own values back over the record, so a list left as it was would undo the setting.
        if (BookPal* p = BookPal::Get(); p && p->plbb) {
            p->opts.fc = BookmarkOpts().ListDisplay;
            p->plbb->SetFontColor(&p->opts.fc);
        }
        return;
    }
    // What is kept here is what FWriteDeskSection puts out again.
    rgkept[(int)s].FKeep(psection);
}

void ResetDeskSections()
{
    for (XmlKept& k : rgkept)
        k.Clear();
    WindowListOpts().SetDefaults();
    BookmarkOpts().SetDefaults();
}
