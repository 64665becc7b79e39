// diffcommon.h: the comparison tests' fixture: a DiffWin without views, cordiff or a stand-in
// as the diff command, documents from line texts, and the copies read back as rows.
#pragma once
#include <gtest/gtest.h>
#include "docfixture.h"
#include "hangguard.h"
#include "testutil.h"
#include "extras/diffstate.h"
#include "extras/diffwin.h"
#include "extras/extconf.h"
#include "toolbox/dlgalert.h"
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

// The Windows path of a program the build gives by its host path.
inline std::string ExeFromEnv(const char* szVar)
{
    const char* sz = getenv(szVar);
    std::string path = std::string("Z:") + (sz ? sz : "/nonexistent/none.exe");
    for (char& c : path)
        if (c == '/')
            c = '\\';
    return path;
}

inline void SetDiffCommand(const std::string& cmd)
{
    snprintf(FileCompareOpts().DiffCmdLine, sizeof FileCompareOpts().DiffCmdLine, "%s", cmd.c_str());
}
inline std::string CordiffCommand() { return "\"" + ExeFromEnv("COR_CORDIFF_EXE") + "\" -C -b -n"; }
inline std::string StubCommand(const std::string& mode)
{
    return "\"" + ExeFromEnv("COR_DIFFSTUB_EXE") + "\" " + mode;
}

// One character per copy row: ' ' outside every span, else the span's kind 1, 2 or 3.
inline std::string KindsOf(Doc* pdoc)
{
    std::string s;
    DiffState* pds = pdoc->compareState;
    for (int32_t ln = 0; ln < pdoc->cln; ++ln) {
        DiffSpan* ps = pds ? pds->SpanHolding(ln) : nullptr;
        s += ps ? static_cast<char>('0' + ps->ext.value) : ' ';
    }
    return s;
}

inline std::vector<int32_t> MapOf(Doc* pdoc)
{
    std::vector<int32_t> v;
    for (int32_t ln = 0; ln < pdoc->cln; ++ln)
        v.push_back(pdoc->compareState ? pdoc->compareState->MapLine(ln) : -99);
    return v;
}

// The temporary files of the comparisons (the session's recovery file comes and stays on its own).
inline std::set<std::string> DiffTempFiles()
{
    std::set<std::string> names;
    for (const std::string& name : TempFiles())
        if (name.find(".cor_recovery") == std::string::npos)
            names.insert(name);
    return names;
}

class DiffTest : public ::testing::Test {
protected:
    DiffWin* pdw = nullptr;
    DocPtr pdocL, pdocR;
    std::set<std::string> tempBefore;
    int cAlertsBefore = 0;
    HangGuard guard{::testing::UnitTest::GetInstance()->current_test_info()->name()};

    void SetUp() override
    {
        SetDiffClockForTest(nullptr, nullptr);
        SetDiffCommand(CordiffCommand());
        FileCompareOpts().IsLocked = 0;
        tempBefore = DiffTempFiles();
        pdw = DiffWin::New(nullptr, nullptr);
        ASSERT_NE(pdw, nullptr);
        cAlertsBefore = CAlertsSuppressedShown();
    }
    void TearDown() override
    {
        delete pdw;
        pdw = nullptr;
        pdocL.reset();
        pdocR.reset();
        WaitRunsEnded();
        SetDiffClockForTest(nullptr, nullptr);
        EXPECT_EQ(DiffTempFiles(), tempBefore) << "a temporary file was left";
    }
    // Runs the worker threads of dropped runs to their ends (no bound: the hang guard has one).
    // The current run's record lives until it is finished or dropped.
    static void WaitRunsEnded()
    {
        while (CDiffRunsAlive() > 0)
            ::Sleep(20);
    }
    // Waits for the current run to end, then lets the idle update finish it.
    void FinishByIdle()
    {
        while (!pdw->FDiffDone() && pdw->RunState() != diffRunIdle)
            ::Sleep(20);
        pdw->Update(false, false);
    }
    bool Compare(const std::vector<std::string>& left, const std::vector<std::string>& right, bool fRunNow = true)
    {
        pdocL = PdocFromLines(left);
        pdocR = PdocFromLines(right);
        if (!pdocL || !pdocR)
            return false;
        return pdw->FCompareDocs(pdocL.get(), pdocR.get(), fRunNow);
    }
    Doc* CopyL() const { return pdw->pdocCopyLeft; }
    Doc* CopyR() const { return pdw->pdocCopyRight; }
    int AlertsShown() const { return CAlertsSuppressedShown() - cAlertsBefore; }
    std::string LastAlert() const { return AlertsShown() > 0 ? SzLastSuppressedAlert() : ""; }
    std::vector<std::string> RowTexts() const
    {
        std::vector<std::string> v;
        for (int i = 0; i < pdw->CRows(); ++i) {
            char sz[256];
            pdw->GetRowText(i, sz);
            v.push_back(std::string(LevelOfTrlNode(pdw->RowAt(i)) ? "  " : "") + sz);
        }
        return v;
    }
};
