// projtest.h: the fixture of the project tests: a temporary folder holding the projects folder
// and the project list file, and nothing of an earlier test left open.
#pragma once
#include <gtest/gtest.h>
#include "projfixture.h"
#include "testutil.h"
#include "project/project.h"
#include "shell/hubinit.h"
#include "toolbox/erc.h"
#include "toolbox/reg.h"
#include <string>

class ProjTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        projectsDir = dir / "Projects";
        ::CreateDirectoryW(WszFromUtf8(projectsDir).c_str(), nullptr);
        listPath = projectsDir + "\\project_list.cordb";
        FRegSetSz(HkeyAppPaths(), "ProjectsDir", projectsDir.c_str());
        ClearFolderBlock();
        SetProjectListPath("");
        ErcClear();
    }
    void TearDown() override
    {
        for (int32_t iproj = 0; iproj < cProjSlots; ++iproj)
            EXPECT_FALSE(PprojOf(iproj)) << "slot " << iproj << " left open";
        iprojCurrent = -1;
        FreeProjQuestions();
        SetProjectListPath("");
        ErcClear();
    }
    std::string Pending() const
    {
        char sz[512];
        FGetErcText(sz, sizeof sz);
        return sz;
    }
    TempDir dir;
    std::string projectsDir, listPath;
};
