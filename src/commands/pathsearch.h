// pathsearch.h: finding a program on the PATH. UI thread only.
#pragma once

// The first "name.exe" (the name as given when it already ends in ".exe") in the absolute
// folders of PATH, in their order, into szOut (256 bytes). The current folder and relative
// entries are never searched, so a program dropped in the working folder is not picked up.
// False, szOut "", when none holds it.
bool FindOnPath(const char* szName, char* szOut);
