// syncapp_test.cpp: the word index end to end: the built corlith4 opens a fixture project by
// "/p", its idle synchronisation fills the three files' signatures, a word typed into one file and
// saved reaches that file's record, and the others' records are what a build here gives.
#include <gtest/gtest.h>
#include <windows.h>
#include "../project/projtest.h"
#include "apprun.h"
#include "doc/docedit.h"
#include "doc/docload.h"
#include "project/projsync.h"
#include "search/wordidx.h"
#include "toolbox/filedb.h"
#include "toolbox/util.h"
#include <string>
#include <vector>

namespace {

uint32_t Hash(const std::string& s) { return WordHash(s.data(), s.data() + s.size()); }

class SyncApp : public ProjSetTest {
protected:
    void SetUp() override
    {
        ProjSetTest::SetUp();
        src = dir / "src";
        ::CreateDirectoryW(WszFromUtf8(src).c_str(), nullptr);
        TestDocType rgdt[4];
        for (TestDocType& dt : rgdt)
            GetDocType(0, &dt);
        rgdt[3].ilang = 3;
        snprintf(rgdt[3].szFilter, sizeof rgdt[3].szFilter, "*.c;*.h");
        ASSERT_TRUE(FSetDocTypeTable(rgdt, 4));
        SuppressAlerts();
    }
    void TearDown() override
    {
        while (pdocFirst)
            DocFree(pdocFirst, false);
        ClearAppDirs();
        ResumeAlerts();
        ProjSetTest::TearDown();
    }
    // The live record rn of h, empty when there is none.
    static std::vector<uint8_t> Record(Hfdb h, int32_t rn)
    {
        std::vector<uint8_t> v(cbWordRecord);
        if (rn < 0 || !FGetLiveRec(h, rn, v.data()))
            v.clear();
        return v;
    }
    static FileRec Rec(int32_t iproj, const std::string& path)
    {
        FileRec rec;
        InitFileRec(&rec);
        EXPECT_TRUE(FReadFileRec(iproj, RnProjFile(iproj, path.c_str()), &rec)) << path;
        return rec;
    }
    std::string src;
    KeptCurrentProject keptProject;   // the run by /p records this test's project
};

}  // namespace

TEST_F(SyncApp, IdleSyncFillsTheSignaturesAndASaveRenewsThem)
{
    ASSERT_TRUE(FFileExists(AppExe())) << AppExe();
    const std::string rgszFile[3] = {"a.c", "b.c", "c.c"};
    const std::string rgszText[3] = {"int alpha(void);\r\n", "int beta;\r\n/* gamma */\r\n", "char* delta = \"eta\";\r\n"};
    std::vector<std::string> paths;
    for (int i = 0; i < 3; ++i) {
        paths.push_back(src + "\\" + rgszFile[i]);
        ASSERT_TRUE(FWriteWholeFile(paths[i], rgszText[i]));
    }
    const std::string base = data + "\\p";
    int32_t iproj = IprojCreateProjectEx(base.c_str(), src.c_str(), data.c_str(), true, false, true, false);
    ASSERT_GE(iproj, 0) << Pending();
    for (const std::string& p : paths)
        ASSERT_GE(RnAddPathToProj(iproj, p.c_str()), 0);
    for (const std::string& p : paths)
        EXPECT_LT(Rec(iproj, p).rnSearchR, 0) << "no signature before the program runs";
    ProjClose(iproj, true);

    TempDir settings, userData;
    ASSERT_TRUE(FSetAppDirs(settings.Path(), userData.Path()));
    PROCESS_INFORMATION pi = {};
    ASSERT_TRUE(FStartApp("-ni /p \"" + base + "\" \"" + paths[0] + "\"", dir.Path(), &pi));
    HWND hwndFrame = nullptr;
    for (DWORD t0 = ::GetTickCount(); !hwndFrame && ::GetTickCount() - t0 < 30000; ::Sleep(50))
        hwndFrame = HwndAppFrame(pi.dwProcessId);
    DWORD code = 1000;
    if (hwndFrame) {
        ::WaitForInputIdle(pi.hProcess, 10000);
        ::SetForegroundWindow(hwndFrame);
        // Idle time for the synchronisation: the program is left alone a while.
        // The sync runs once the program has been idle a while; the code index, written last
        // for each file, then holds three records.
        std::wstring wszXc = WszFromUtf8(base + ".corp_xc");
        for (DWORD t0 = ::GetTickCount(); ::GetTickCount() - t0 < 60000; ::Sleep(250)) {
            WIN32_FILE_ATTRIBUTE_DATA fad;
            if (::GetFileAttributesExW(wszXc.c_str(), GetFileExInfoStandard, &fad) &&
                fad.nFileSizeLow >= 3 * cbWordRecord)
                break;
        }
        ::Sleep(500);
        Settle(hwndFrame);
        for (const char* pch = "zebraword "; *pch; ++pch) {
            SHORT s = ::VkKeyScanW((wchar_t)*pch);
            Chord(LOBYTE(s));
        }
        Settle(hwndFrame);
        Chord('S', true);   // Save
        Settle(hwndFrame);
        Chord(VK_F4, false, true);
        if (::WaitForSingleObject(pi.hProcess, 30000) == WAIT_OBJECT_0)
            ::GetExitCodeProcess(pi.hProcess, &code);
    }
    EndAppRun(pi);
    ASSERT_NE(hwndFrame, nullptr);
    EXPECT_EQ(code, 0u);
    std::string saved;
    ASSERT_TRUE(FReadWholeFile(paths[0], &saved));
    EXPECT_EQ(saved, "zebraword " + rgszText[0]);

    iproj = IprojOpenProject(base.c_str(), true);
    ASSERT_GE(iproj, 0) << Pending();
    ASSERT_TRUE(HfdbOpenSearchIndex(iproj));
    ProjRec* pproj = PprojOf(iproj);
    FileRec recA = Rec(iproj, paths[0]);
    std::vector<uint8_t> a = Record(pproj->hfdbXr, recA.rnSearchR);
    ASSERT_FALSE(a.empty()) << "a.c has a signature";
    EXPECT_TRUE(FWordBitsSet(a.data(), Hash("zebraword")));
    EXPECT_TRUE(FWordBitsSet(a.data(), Hash("alpha")));
    // The others hold what a build of their text here gives, byte for byte, in all three files.
    for (int i = 1; i < 3; ++i) {
        FileRec rec = Rec(iproj, paths[i]);
        Hfdb rgh[3] = {pproj->hfdbXr, pproj->hfdbXf, pproj->hfdbXc};
        int32_t rgrn[3] = {rec.rnSearchR, rec.rnSearchF, rec.rnSearchC};
        std::vector<uint8_t> rgWas[3];
        for (int k = 0; k < 3; ++k) {
            rgWas[k] = Record(rgh[k], rgrn[k]);
            EXPECT_FALSE(rgWas[k].empty()) << rgszFile[i] << " index " << k << " filled by the program's sync";
        }
        Doc* pdoc = PdocOpenTransient(paths[i].c_str(), iproj);
        ASSERT_TRUE(pdoc);
        ASSERT_TRUE(BuildFileWordIndex(iproj, pdoc, false));
        DocFree(pdoc, false);
        FileRec recNow = Rec(iproj, paths[i]);
        EXPECT_EQ(recNow.rnSearchR, rec.rnSearchR) << "rebuilt in place";
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(Record(rgh[k], rgrn[k]), rgWas[k]) << rgszFile[i] << " index " << k;
    }
    ProjClose(iproj, false);
}
