// macinter.cpp: running macro frames. None runs until the interpreter runs one.
#include "commands/macinter.h"

bool FMacroRunningOnDoc(Doc* /*pdoc*/) { return false; }
