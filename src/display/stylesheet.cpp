// stylesheet.cpp: the source windows' parenthesis-colouring option.
#include "display/stylesheet.h"
#include "commands/cmdhandlers.h"

namespace {

bool fParenColoring = false;

}  // namespace

bool FSwParenColoring() { return fParenColoring; }
void SetSwParenColoring(bool fOn) { fParenColoring = fOn; }

int StyleCmd(int icmd) { return CmdNotAvailable(icmd); }
