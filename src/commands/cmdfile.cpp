// cmdfile.cpp: opening files for the user. Until the file commands' dialogs exist this opens the
// file directly and reports a missing one.
#include "commands/cmdfile.h"
#include "doc/doc.h"
#include "doc/docload.h"
#include "project/project.h"
#include "toolbox/dlgalert.h"
#include "toolbox/file.h"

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
    DocFree(pdoc, false);
    return true;
}
