// cmdfile.cpp: opening files for the user. Until the file commands' dialogs exist this opens the
// file directly and reports a missing one.
#include "commands/cmdfile.h"
#include "commands/cmdhandlers.h"
#include "display/swmdi.h"
#include "doc/doc.h"
#include "doc/docload.h"
#include "project/project.h"
#include "toolbox/dlgalert.h"
#include "toolbox/file.h"
#include "toolbox/plex.h"
#include "commands/customcmd.h"
#include <cstdio>

Doc* PdocOpenInteractiveInProject(const char* szPath, int32_t /*reserved1*/, int32_t /*reserved2*/, int32_t codePage)
{
    if (!szPath || !szPath[0])
        return nullptr;
    if (Doc* pdoc = PdocFromPath(szPath))
        return pdoc;
    ClearFileStatus(fsOpenNotFound);
    Doc* pdoc = codePage == -1 ? PdocOpen(szPath, iprojCurrent, true)
                               : PdocOpenWithEncoding(szPath, iprojCurrent, true, codePage);
    if (!pdoc && (GrfFileStatus() & fsOpenNotFound))
        AlertWarning("\"%s\" does not exist.", szPath);
    return pdoc;
}

bool FCloseDocNoAsk(Doc* pdoc)
{
    if (!pdoc)
        return false;
    DestroyDocWindows(pdoc);
    DocFree(pdoc, false);
    return true;
}

namespace {

Stl* stlRecent;
char szRemembered[256];
int cCloseAll;

}  // namespace

Stl* PstlRecentFiles() { return stlRecent; }
void SetRecentFilesList(Stl* stl)
{
    if (stlRecent != stl)
        FreeHpl(stlRecent);
    stlRecent = stl;
}

void GetRememberedPath(char* szBuf) { snprintf(szBuf, 256, "%s", szRemembered); }
void SetRememberedPath(const char* szPath) { snprintf(szRemembered, sizeof szRemembered, "%s", szPath ? szPath : ""); }
void ClearRememberedPath() { szRemembered[0] = 0; }

void CloseAllCountRaise() { ++cCloseAll; }
void CloseAllCountLower()
{
    if (cCloseAll > 0)
        --cCloseAll;
}
int CCloseAllCount() { return cCloseAll; }

bool FDocNeedsSave(const Doc* pdoc)
{
    constexpr uint32_t fNeverAsked = fDocClip | fDocHidden | fDocScratch | fDocCmdOutput | fDocSearchResults | fDocNoSave;
    return (pdoc->flags & fDocDirty) && !(pdoc->flags & fNeverAsked) && pdoc != pdocClipboard;
}

bool FSaveAllPrompt(int /*cmdSaveAll*/)
{
    for (Doc* pdoc = pdocFirst; pdoc; pdoc = pdoc->next)
        if (FDocNeedsSave(pdoc))
            return true;
    return false;
}

bool FCloseDoc(Doc* pdoc, bool fAsk)
{
    if (fAsk && FDocNeedsSave(pdoc))
        return false;   // nothing here can save it: it stays open with its changes
    // No window may go on showing the freed document.
    DestroyDocWindows(pdoc);
    DocFree(pdoc, (pdoc->flags & fDocScratch) != 0);
    return true;
}

bool CloseAllDocs(bool fAsk, bool fSkipRunning)
{
    // From the head each time: closing one document may close others with it.
    for (;;) {
        Doc* pdoc = pdocFirst;
        while (pdoc && (pdoc == pdocClipboard || (pdoc->flags & (fDocClip | fDocHidden)) == (fDocClip | fDocHidden) ||
                        (fSkipRunning && FCustomCmdRunning(pdoc))))
            pdoc = pdoc->next;
        if (!pdoc)
            return true;
        if (!FCloseDoc(pdoc, fAsk))
            return false;
    }
}

int FileCmd(int icmd) { return CmdNotAvailable(icmd); }
