// stylesheet.cpp: the source windows' parenthesis-colouring option.
#include "display/stylesheet.h"
#include "commands/cmdhandlers.h"
#include "display/sw.h"
#include "display/swmdi.h"
#include "symbols/dclwriter.h"

namespace {

bool fParenColoring = false;

}  // namespace

bool FSwParenColoring() { return fParenColoring; }
void SetSwParenColoring(bool fOn) { fParenColoring = fOn; }

// Save Declaration File: with a current source window, its document's declaration file.
int CmdSaveDeclarationFile()
{
    Sw* psw = PswCurrent();
    if (!psw || !psw->pdoc)
        return 0;
    return DclWriteFile(psw->pdoc);
}

int StyleCmd(int icmd)
{
    if (icmd == cmdSaveDeclarationFile)
        return CmdSaveDeclarationFile();
    return CmdNotAvailable(icmd);
}
