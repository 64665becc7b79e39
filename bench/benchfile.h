// benchfile.h: reading a benchmark's input file whole.
#pragma once
#include <cstdio>
#include <string>

// Appends the file's bytes to *ptext; false when it cannot be opened.
inline bool FReadWholeText(const char* szPath, std::string* ptext)
{
    FILE* pf = fopen(szPath, "rb");
    if (!pf)
        return false;
    char rgb[65536];
    size_t cb;
    while ((cb = fread(rgb, 1, sizeof rgb, pf)) > 0)
        ptext->append(rgb, cb);
    fclose(pf);
    return true;
}
