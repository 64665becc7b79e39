// benchdoc.h: start-up and the generated text file shared by the document benchmarks.
#pragma once
#include "doc/docload.h"
#include "lang/langman.h"
#include "shell/config.h"
#include "shell/hubinit.h"
#include "toolbox/dlgalert.h"
#include "toolbox/erc.h"
#include "toolbox/file.h"
#include "toolbox/heap.h"
#include "toolbox/reg.h"
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// The layers a document needs, alerts off, files read in place.
inline bool FStartDocBench()
{
    SuppressAlerts();
    FHeapInit();
    FErcInit("Corlith 4.0");
    FInitDiskCache(1024);
    FRegInit("CorlithBench\\4.0");
    DocIdInit();
    FileOpts().ShareFiles = 0;
    return FCreateSwapFile();
}

// Writes cln numbered CR LF lines to szPath and opens them as a document; null on failure (said).
inline Doc* PdocWriteBenchLines(const char* szPath, int cln)
{
    FILE* pf = fopen(szPath, "wb");
    if (!pf)
        return nullptr;
    for (int i = 0; i < cln; ++i)
        fprintf(pf, "%08d the quick brown fox jumps over the lazy dog %d\r\n", i, i * 7);
    fclose(pf);
    Doc* pdoc = PdocOpen(szPath, -1, false);
    if (!pdoc)
        printf("cannot open %s\n", szPath);
    return pdoc;
}

// The paths listed in szList, one a line (blank lines skipped); false when it cannot be read (said).
inline bool FReadBenchPathList(const char* szList, std::vector<std::string>* ppaths)
{
    FILE* pf = fopen(szList, "rb");
    if (!pf) {
        printf("cannot read %s\n", szList);
        return false;
    }
    char szLine[1024];
    while (fgets(szLine, sizeof szLine, pf)) {
        size_t n = strcspn(szLine, "\r\n");
        szLine[n] = 0;
        if (n)
            ppaths->push_back(szLine);
    }
    fclose(pf);
    return true;
}

// The parser benchmarks' start: "NAME LIST" on the command line, the document layer and the
// built-in languages, then the listed paths. The exit code on failure (said), else 0.
inline int StartListBench(int argc, char** argv, const char* szName, std::vector<std::string>* ppaths)
{
    if (argc < 2) {
        printf("usage: %s LIST\n", szName);
        return 2;
    }
    if (!FStartDocBench() || !FCreateBuiltinLangs()) {
        printf("start-up failed\n");
        return 1;
    }
    return FReadBenchPathList(argv[1], ppaths) ? 0 : 1;
}
