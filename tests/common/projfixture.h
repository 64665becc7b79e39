// projfixture.h: an open project for tests: a slot filled through the project layer, with fresh
// record files under a data folder and a source root of the test's choosing.
#pragma once
#include <gtest/gtest.h>
#include "project/project.h"
#include <cstdio>
#include <string>

class TestProject {
public:
    // Slot iprojWanted (-1: the first free one); base path dataDir\name.
    TestProject(const std::string& dataDir, const std::string& sourceRoot, int32_t iprojWanted = -1,
                const char* name = "test")
    {
        iproj = IprojAllocSlot(iprojWanted);
        if (iproj < 0)
            return;
        ProjRec* pproj = P();
        snprintf(pproj->szDataDir, 256, "%s", dataDir.c_str());
        snprintf(pproj->szBasePath, 256, "%s\\%s", dataDir.c_str(), name);
        snprintf(pproj->settings.SourceDir, 256, "%s", sourceRoot.c_str());
        pproj->hfdbProj = HfdbOpen((std::string(pproj->szBasePath) + ".corproj").c_str(), magicProjectFile, true,
                                   cbFileRec, false);
        pproj->hfdbSym = HfdbOpen((std::string(pproj->szBasePath) + ".corp_sym").c_str(), magicSymbolRecs, true, 180,
                                  false);
        pproj->cUse = 1;
        pproj->flags &= ~fprojNotOpen;
    }
    ~TestProject() { Close(); }
    TestProject(const TestProject&) = delete;
    TestProject& operator=(const TestProject&) = delete;

    ProjRec* P() const { return PprojOf(iproj); }
    bool FOk() const { return iproj >= 0 && P()->hfdbProj && P()->hfdbSym; }
    // A file record for a path (existing on disk or not), in index order.
    int32_t Add(const std::string& path) const
    {
        FileRec rec;
        InitFileRec(&rec);
        snprintf(rec.szPath, 256, "%s", path.c_str());
        return RnAddFileRec(iproj, &rec, -1);
    }
    uint32_t Word(int32_t pos) const { return RgwFileIndex(P())[pos]; }
    void Close()
    {
        if (iproj >= 0 && PprojOf(iproj)) {
            P()->cHold = P()->cBatch = P()->cRebuild = 0;
            P()->cUse = 1;
            ProjClose(iproj, false);
        }
        iproj = -1;
    }

    int32_t iproj;
};
