// Runs that fail, lie, take too long, are dropped or lose their owner: never shown as a result
// (let alone as "No difference found"), never taken for a later run, never leaving a file.
#include "diffcommon.h"
#include "doc/docsave.h"
#include "shell/hubinit.h"
#include "toolbox/reg.h"
#include <tlhelp32.h>

namespace {

uint32_t tickFake;
uint32_t FakeTick() { return tickFake; }
// A wait's poll moves the clock on and yields, so a 10 s wait passes at once.
void FakeSleep()
{
    tickFake += 50;
    ::Sleep(1);
}

const std::vector<std::string> linesA = {"one", "two", "three"};
const std::vector<std::string> linesB = {"one", "2", "three", "four", "five"};

class DiffFailTest : public DiffTest {
protected:
    void SetUp() override
    {
        DiffTest::SetUp();
        tickFake = 1000;
        SetDiffClockForTest(FakeTick, FakeSleep);
    }
    void ExpectNoResult(const char* szWhat)
    {
        EXPECT_EQ(pdw->CRows(), 0) << szWhat;
        // No copy is left in a pane: two unmarked copies would read as "no difference".
        for (Doc* pdoc : {CopyL(), CopyR()})
            EXPECT_TRUE(!pdoc || pdoc == pdw->pdocScratch) << szWhat;
        EXPECT_EQ(pdw->RunState(), diffRunIdle) << szWhat;
    }
};

TEST_F(DiffFailTest, FailedOrForeignOutputShowsItsErrorAndNoResult)
{
    const std::string szCannot = "The diff command could not be run. The command line is\n\n";
    struct Case {
        std::string cmd;
        std::string alertStart;
    };
    const Case rgcase[] = {
        {"\"Z:\\nonexistent\\cordiff.exe\" -C -b -n", szCannot + "\"Z:\\nonexistent\\cordiff.exe\" -C -b -n "},
        {StubCommand("fail"), szCannot + StubCommand("fail") + " "},
        {StubCommand("garbage"), szDiffIncompatible},
        {StubCommand("lie"), szDiffIncompatible},
        {StubCommand("nul"), szDiffIncompatible},
        {std::string(300, 'x'), szCannot + std::string(cchDiffCmdLineMax, 'x') + " "},
    };
    SetDiffClockForTest(nullptr, nullptr);   // each run is waited for to its end
    for (const Case& c : rgcase) {
        SetDiffCommand(c.cmd);
        int cAlerts = AlertsShown();
        Compare(linesA, linesB);
        ASSERT_EQ(AlertsShown(), cAlerts + 1) << c.cmd;
        EXPECT_EQ(std::string(SzLastSuppressedAlert()).substr(0, c.alertStart.size()), c.alertStart) << c.cmd;
        ExpectNoResult(c.cmd.c_str());
    }
}

TEST_F(DiffFailTest, ASlowRunIsFinishedByALaterIdlePass)
{
    SetDiffCommand(StubCommand("sleep 1500 -C -b -n"));
    ASSERT_TRUE(Compare(linesA, linesB));
    // The wait gave up at 10 s: nothing is read while the tool runs.
    EXPECT_EQ(pdw->RunState(), diffRunRunning);
    EXPECT_EQ(pdw->CRows(), 0);
    EXPECT_EQ(CopyL()->compareState, nullptr);
    FinishByIdle();
    EXPECT_EQ(AlertsShown(), 0) << LastAlert();
    EXPECT_EQ(pdw->RunState(), diffRunIdle);
    EXPECT_EQ(KindsOf(CopyL()), " 3 22");
    EXPECT_EQ(KindsOf(CopyR()), " 3 11");
}

// A run let go while the tool runs, each way: its late end deletes its output and changes nothing
// of the comparison made meanwhile.
TEST_F(DiffFailTest, ADroppedRunsLateEndChangesNothing)
{
    enum Way { Limit, Reset, OwnerGone };
    for (Way way : {Limit, Reset, OwnerGone}) {
        SCOPED_TRACE("way " + std::to_string(way));
        SetDiffCommand(StubCommand("sleep 1500 -C -b -n"));
        ASSERT_TRUE(Compare(linesA, linesB, false));
        ASSERT_EQ(pdw->RunState(), diffRunRunning);
        if (way == Limit) {
            tickFake += 14000;
            pdw->Update(false, false);
            EXPECT_EQ(pdw->RunState(), diffRunRunning) << "not yet past 15 s";
            tickFake += 2000;
            pdw->Update(false, false);
        } else if (way == Reset) {
            pdw->Reset(true);
        } else {
            delete pdw;
            pdw = DiffWin::New(nullptr, nullptr);
            ASSERT_NE(pdw, nullptr);
        }
        EXPECT_EQ(pdw->RunState(), diffRunIdle);
        for (Doc* pdoc : {CopyL(), CopyR()})
            EXPECT_TRUE(!pdoc || pdoc == pdw->pdocScratch) << "no copy left without its result";
        EXPECT_EQ(CDiffRunsAlive(), 1) << "the tool still runs";

        // A comparison of other documents meanwhile, through cordiff, waited for on the real clock.
        SetDiffClockForTest(nullptr, nullptr);
        SetDiffCommand(CordiffCommand());
        DocPtr pdocL2 = PdocFromLines({"x", "y"}), pdocR2 = PdocFromLines({"x", "z", "y"});
        ASSERT_TRUE(pdw->FCompareDocs(pdocL2.get(), pdocR2.get(), true));
        std::string kinds = KindsOf(CopyL()) + "/" + KindsOf(CopyR());
        EXPECT_EQ(kinds, " 2 / 1 ");
        WaitRunsEnded();
        pdw->Update(false, false);
        EXPECT_EQ(KindsOf(CopyL()) + "/" + KindsOf(CopyR()), kinds);
        EXPECT_EQ(pdw->RunState(), diffRunIdle);
        EXPECT_EQ(AlertsShown(), 0) << LastAlert();
        SetDiffClockForTest(FakeTick, FakeSleep);
        pdw->Reset(true);
        pdocL2.reset();
        pdocR2.reset();
        pdocL.reset();
        pdocR.reset();
        EXPECT_EQ(DiffTempFiles(), tempBefore);
    }
}

// The running stand-ins' processes, ended from outside with exit code 1.
void KillStubs()
{
    HANDLE hsnap = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W pe = {};
    pe.dwSize = sizeof pe;
    for (BOOL f = ::Process32FirstW(hsnap, &pe); f; f = ::Process32NextW(hsnap, &pe)) {
        if (_wcsicmp(pe.szExeFile, L"diffstub.exe") != 0)
            continue;
        if (HANDLE h = ::OpenProcess(PROCESS_TERMINATE, FALSE, pe.th32ProcessID)) {
            ::TerminateProcess(h, 1);
            ::CloseHandle(h);
        }
    }
    ::CloseHandle(hsnap);
}

TEST_F(DiffFailTest, AKilledToolIsNoResultAndLeavesNoFile)
{
    SetDiffCommand(StubCommand("sleep 60000 -C -b -n"));
    ASSERT_TRUE(Compare(linesA, linesB, false));
    while (!pdw->FDiffDone()) {   // until the process has shown and gone
        KillStubs();
        ::Sleep(20);
    }
    FinishByIdle();
    ASSERT_EQ(AlertsShown(), 1);
    EXPECT_EQ(LastAlert(), szDiffIncompatible);
    ExpectNoResult("killed");
}

TEST_F(DiffFailTest, KeepRawOutputKeepsAndOpensTheOutput)
{
    HKEY hkey = HkeyAppOptions();
    ASSERT_NE(hkey, nullptr);
    ASSERT_TRUE(FRegSetSz(hkey, "DiffKeepRawOutput", "1"));
    ASSERT_TRUE(Compare(linesA, linesB));
    ::RegDeleteValueW(hkey, L"DiffKeepRawOutput");
    EXPECT_EQ(KindsOf(CopyL()), " 3 22");
    pdw->Reset(true);
    // The output stays, open in a document of its own.
    Doc* pdocOut = nullptr;
    for (Doc* pdoc = nullptr; FDocIterNext(&pdoc);) {
        char sz[256];
        GetDocPath(pdoc, sz);
        if (pdoc != pdocL.get() && pdoc != pdocR.get() && !(pdoc->flags & fDocHidden) && strstr(sz, "\\TF"))
            pdocOut = pdoc;
    }
    ASSERT_NE(pdocOut, nullptr) << "the output is open";
    char szPath[256];
    GetDocPath(pdocOut, szPath);
    std::string path = szPath, data;
    ASSERT_TRUE(FReadWholeFile(path, &data));
    EXPECT_EQ(data, "2c2\n3a4,5\n");
    DocFree(pdocOut, false);
    ::DeleteFileW(WszFromUtf8(path).c_str());
}

}  // namespace
