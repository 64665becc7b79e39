// projtest.h: the fixture of the project tests: a temporary folder holding the projects folder
// and the project list file, and nothing of an earlier test left open.
#pragma once
#include <gtest/gtest.h>
#include "projfixture.h"
#include "testutil.h"
#include "doc/doc.h"
#include "project/project.h"
#include "project/projset.h"
#include "shell/hubinit.h"
#include "doctypes.h"
#include "toolbox/dlgalert.h"
#include "toolbox/erc.h"
#include "toolbox/reg.h"
#include <string>
#include <vector>

// Frees every open document and closes every open project, holds and uses notwithstanding.
inline void CloseAllDocsAndProjects()
{
    while (pdocFirst)
        DocFree(pdocFirst, false);
    for (int32_t iproj = 0; iproj < cProjSlots; ++iproj)
        if (PprojOf(iproj)) {
            PprojOf(iproj)->cHold = 0;
            PprojOf(iproj)->cUse = 1;
            ProjClose(iproj, false);
        }
}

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

// Projects made through the file set in the folder "data", every alert recorded and answered
// with answerYesNo.
class ProjSetTest : public ProjTest {
protected:
    void SetUp() override
    {
        ProjTest::SetUp();
        data = dir / "data";
        ::CreateDirectoryW(WszFromUtf8(data).c_str(), nullptr);
        alertsSeen.clear();
        answerYesNo = IDNO;
        ASSERT_EQ(ResumeAlerts(), 0);
        SetAlertAnswerForTest(RecordAlert);
    }
    void TearDown() override
    {
        SetAlertAnswerForTest(nullptr);
        SuppressAlerts();
        for (int32_t iproj = 0; iproj < cProjSlots; ++iproj)
            if (PprojOf(iproj)) {
                PprojOf(iproj)->cUse = 1;
                ProjClose(iproj, false);
            }
        FSetDocTypeTable(nullptr, 0);
        ProjTest::TearDown();
    }
    static int RecordAlert(const char* sz, int, int)
    {
        alertsSeen.push_back(sz);
        return answerYesNo;
    }

public:
    std::string Base(const std::string& name) const { return data + "\\" + name; }
    int32_t Open(const std::string& name) { return IprojOpenProject((Base(name) + ".corproj").c_str(), true); }
    // Record 2 of a closed two-file project's ".corproj" made and freed again: it exists but is
    // not live, and the live count stays 2.
    void AddFreedFileRecord(const std::string& name)
    {
        Hfdb hfdb = HfdbOpen((Base(name) + ".corproj").c_str(), magicProjectFile, false, cbFileRec, false);
        ASSERT_TRUE(hfdb);
        uint8_t rgb[cbFileRec] = {};
        ASSERT_EQ(RnAddRec(hfdb, rgb), 2);
        ASSERT_TRUE(DeleteRec(hfdb, 2));
        ASSERT_TRUE(FCommitHfdb(hfdb));
        SetHfdbDirty(hfdb, false);
        CloseHfdb(hfdb);
    }
    static inline std::vector<std::string> alertsSeen;
    static inline int answerYesNo = IDNO;
    std::string data;
};
