// tlu.cpp: declared types and declaration texts. Until declarations are read back from the
// source, every question answers "none" so that callers take their fall-backs.
#include "lang/tlu.h"

bool FTagLocDeclaredType(TagLoc*, bool, uint32_t) { return false; }

bool TluToBottomBaseType(TagLoc*, bool, uint32_t) { return false; }

bool FFunctionDeclText(const TagLoc*, unsigned char*, bool, bool) { return false; }
