// openenc_test.cpp: every way a named file reaches the editor (File > Open, the command line, a
// hand-over from a second instance, a drop on the frame, the recent list, a workspace) reads it
// in the encoding its first bytes give, and the save after an edit writes that encoding back.
#include <gtest/gtest.h>
#include "testutil.h"
#include "docenv.h"
#include "docfixture.h"
#include "commands/cmd.h"
#include "commands/cmddoc.h"
#include "doc/doclines.h"
#include "doc/sln.h"
#include "doc/docload.h"
#include "doc/workspace.h"
#include "shell/cmdline.h"
#include "shell/config.h"
#include "shell/main.h"
#include "toolbox/screen.h"
#include "toolbox/shellsvc.h"
#include <shlobj.h>
#include <functional>
#include <string>

namespace {

const std::string szZhongWen = "\xE4\xB8\xAD\xE6\x96\x87";   // "中文" in UTF-8

// Gives every test the document layers, a real frame and a temporary folder.
class OpenEncTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(FInitScreen(nullptr));
        ASSERT_TRUE(InitCmdTable());
    }
    static void TearDownTestSuite() { CloseRecoveryFile(); }
    void SetUp() override
    {
        StartDocLayers("CorlithOpenEncTest\\4.0", false);
        ResetConfigurationDefaults();
        // Saves are not to leave backup copies of the test files.
        FileOpts().MakeBackup = 0;
        ASSERT_TRUE(FRegisterFrameClass(::GetModuleHandleW(nullptr)));
        RECT rc = {20, 20, 820, 520};
        ASSERT_NE(HwndCreateMainFrame(&rc), nullptr);
        SetAppRunState(appRunNormal);
    }
    void TearDown() override
    {
        // Documents are closed while the frame still exists, and pdocCurrent is cleared so that it
        // does not point at a closed one.
        FCloseAllDocs(false, false);
        pdocCurrent = nullptr;
        SetRecentFilesList(nullptr);
        ::DestroyWindow(hwndMainFrame);
        hwndMainFrame = hwndMdiClient = nullptr;
        MSG msg;
        // Removes every queued message, not only WM_QUIT, so nothing meant for this frame reaches
        // the next test.
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
        FileOpts() = FileOptions();
        StopDocLayers(false);
    }
    // Destroyed with the fixture, after TearDown has closed the documents whose files lie in it.
    TempDir dir;
};

// A drop of one file as the shell hands it to the frame.
void DropOnFrame(const std::string& path)
{
    std::wstring wsz = WszFromUtf8(path);
    // The header is followed by the wide path, its terminator and one more NUL that ends the list,
    // hence the two extra characters. GHND zeroes the block, so copying the bare path is enough to
    // get both.
    size_t cb = sizeof(DROPFILES) + (wsz.size() + 2) * sizeof(wchar_t);
    HGLOBAL h = ::GlobalAlloc(GHND, cb);
    ASSERT_TRUE(h);
    auto* pdf = static_cast<DROPFILES*>(::GlobalLock(h));
    pdf->pFiles = sizeof(DROPFILES);
    pdf->fWide = TRUE;
    memcpy(reinterpret_cast<char*>(pdf) + sizeof(DROPFILES), wsz.c_str(), wsz.size() * sizeof(wchar_t));
    ::GlobalUnlock(h);
    ::SendMessageW(hwndMainFrame, WM_DROPFILES, reinterpret_cast<WPARAM>(h), 0);
}

// Runs six ways of opening over three files. Each round opens, checks the encoding and the text,
// edits, saves and compares the bytes on disk.
TEST_F(OpenEncTest, EveryOpenPathReadsTheFilesMarkAndTheSaveWritesItBack)
{
    // The UTF-16 strings contain NUL bytes and need explicit lengths: 10 bytes for mark, two
    // characters, CR and LF, and 12 once "é" adds E9 00 after the mark.
    const struct {
        const char* szName;
        std::string bytes;
        int32_t codePage;
        std::string saved;   // after "é" typed at the start
    } files[] = {
        {"u16.txt", std::string("\xFF\xFE\x2D\x4E\x87\x65\r\0\n\0", 10), cpUtf16Bom,
         std::string("\xFF\xFE\xE9\0\x2D\x4E\x87\x65\r\0\n\0", 12)},
        {"u8bom.txt", "\xEF\xBB\xBF" + szZhongWen + "\r\n", cpUtf8Bom, "\xEF\xBB\xBF\xC3\xA9" + szZhongWen + "\r\n"},
        {"u8.txt", szZhongWen + "\r\n", cpUtf8, "\xC3\xA9" + szZhongWen + "\r\n"},
    };
    const std::string ws = dir / "enc.corwork";
    const struct {
        const char* szWay;
        std::function<void(const std::string&)> open;
    } ways[] = {
        {"File > Open",
         [](const std::string& p) {
             char sz[256];
             snprintf(sz, sizeof sz, "%s", p.c_str());
             OpenFileByName(sz, false, true, nullptr, -1);
         }},
        {"command line",
         [this](const std::string& p) {
             CmdLineArgs args;
             // The program name comes first as on a real command line, and the quotes keep a path
             // with blanks in one piece.
             args.Parse(("corlith4.exe \"" + p + "\"").c_str());
             args.Apply(false, dir.Path().c_str());
         }},
        {"hand-over",
         [this](const std::string& p) {
             HandleExternalCommandRequest(("corlith4.exe \"" + p + "\"").c_str(), dir.Path().c_str());
         }},
        {"drop", [](const std::string& p) { DropOnFrame(p); }},
        {"recent list",
         [](const std::string& p) {
             AddRecentPath(p.c_str());
             // The path just added is the newest entry, so its command is found at index 0.
             FileCmd(IcmdFindAllocated(cmdUserRecentFile, 0));
         }},
        {"workspace",
         [&ws](const std::string& p) {
             // The file is opened only to get it into the workspace and then closed; pdocFirst
             // being null proves that the load alone brings it back.
             ASSERT_TRUE(PdocOpenInteractive(p.c_str(), false, false, -1, -1, 0, -1));
             ASSERT_TRUE(FWriteWorkspaceFile(ws.c_str()));
             ASSERT_TRUE(FCloseAllDocs(false, false));
             ASSERT_EQ(pdocFirst, nullptr);
             FLoadWorkspace(ws.c_str(), true);
         }},
    };
    for (const auto& way : ways)
        for (const auto& f : files) {
            std::string what = std::string(way.szWay) + ", " + f.szName;
            // Written anew in each round, since the save of the round before changed its bytes.
            std::string path = dir.Make(f.szName, f.bytes);
            way.open(path);
            Doc* pdoc = PdocFromPath(path.c_str());
            ASSERT_TRUE(pdoc) << what;
            EXPECT_EQ(pdoc->codePage, f.codePage) << what;
            EXPECT_EQ(LineOf(pdoc, 0), szZhongWen) << what;
            Sln sln;
            // Replacing the whole line gives the same text as typing "é" at its start.
            SlnFromSz(("\xC3\xA9" + szZhongWen).c_str(), &sln);
            ASSERT_TRUE(FDocReplaceLine(pdoc, 0, &sln));
            // The save command works on the current document, so it has to be set first; it is
            // cleared again before the document is closed.
            pdocCurrent = pdoc;
            EXPECT_EQ(FileCmd(59), 0) << what;
            std::string got;
            EXPECT_TRUE(FReadWholeFile(path, &got));
            EXPECT_EQ(got, f.saved) << what;
            pdocCurrent = nullptr;
            ASSERT_TRUE(FCloseAllDocs(false, false)) << what;
        }
}

}  // namespace
