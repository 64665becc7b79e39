// docenv.h: the document layer started and stopped as the editor does it, for the test programs'
// environments (call from SetUp and TearDown: the checks are gtest assertions).
#pragma once
#include <gtest/gtest.h>
#include "doc/doc.h"
#include "doc/history.h"
#include "doc/mrk.h"
#include "lang/langbase.h"
#include "lang/langman.h"
#include "shell/hubinit.h"
#include "toolbox/file.h"
#include "toolbox/reg.h"

// Disk cache, settings under szRegRoot, document ids and the swap file; with fHistory also the
// mark ids and the position history.
inline void StartDocLayers(const char* szRegRoot, bool fHistory)
{
    ASSERT_TRUE(FInitDiskCache(1024));
    ASSERT_EQ(FRegInit(szRegRoot), 1);
    DocIdInit();
    if (fHistory) {
        MarkIdInit();
        ASSERT_TRUE(HistoryInit());
    }
    ASSERT_TRUE(FCreateSwapFile());
}

// Frees every document, then the language table and what StartDocLayers made.
inline void StopDocLayers(bool fHistory)
{
    while (pdocFirst)
        DocFree(pdocFirst, true);
    fLangShuttingDown = true;
    DestroyLangTable();
    if (fHistory)
        HistoryFree();
    DeleteSwapFile();
    RegShutdown();
}
