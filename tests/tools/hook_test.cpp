// corhook4 run as the editor runs it, with its standard handles redirected to files: the command
// line it prints, captures with their added line feeds, echo, pausing, the semaphore file, every
// failure text, and record fields that fill their whole bytes.
#include <gtest/gtest.h>
#include <windows.h>
#include "testutil.h"
#include "tools/hook/hookrec.h"
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const std::string kLines("one\nlone\rcr\r\nlast");
// The explicit length 3 keeps the zero byte, at which a plain literal would end. The 5000 x's make
// one line longer than the hook keeps whole in a capture.
const std::string kLong = std::string(5000, 'x') + "\n" + std::string("a\0b", 3);

// Runs in a second copy of this test program, which the hook starts from the command line that
// Record builds. The word after the child's name arrives as szArg and picks the bytes written and
// the exit code.
TEST_CHILD(hook_emit)
{
    std::string what = szArg;
    DWORD cb;
    if (what == "stdin") {
        // Reads what the console would give it, and says it back.
        char rgch[64];
        // Stays 0 if the read fails, so the answer is then a bare "got: ".
        DWORD cbIn = 0;
        ::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), rgch, sizeof rgch, &cbIn, nullptr);
        std::string s = "got: " + std::string(rgch, cbIn);
        ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), s.data(), (DWORD)s.size(), &cb, nullptr);
        return 0;
    }
    // Any word but "long" and "stdin" gives kLines. WriteFile sends the bytes untranslated, so the
    // lone CR and LF reach the hook just as they stand in the constant.
    const std::string& s = what == "long" ? kLong : kLines;
    ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), s.data(), (DWORD)s.size(), &cb, nullptr);
    return what == "exit5" ? 5 : 0;
}

std::string HookExe()
{
    const char* sz = getenv("COR_HOOK_EXE");
    // Under Wine, Z: is the root of the Unix file system, so /b/corhook4.exe becomes
    // Z:\b\corhook4.exe. With the variable unset the path names no program, and Run reports -1000
    // instead of the tests being skipped.
    std::string path = std::string("Z:") + (sz ? sz : "/nonexistent/corhook4.exe");
    for (char& c : path)
        if (c == '/')
            c = '\\';
    return path;
}

std::string SelfExe()
{
    wchar_t wsz[MAX_PATH + 1];
    ::GetModuleFileNameW(nullptr, wsz, MAX_PATH);
    return Utf8FromWsz(wsz);
}

struct HookRun {
    // The hook's exit code, or -1000 when it did not start or did not end in time.
    int         rc;
    std::string out;
    std::string err;
};

class HookTest : public ::testing::Test {
protected:
    TempDir dir;
    std::string sem, rec, cap;

    void SetUp() override
    {
        // Only the semaphore exists at the start. The record and capture are just names here, so a
        // test can tell from a missing capture file that none was made.
        sem = dir.Make("hook.sem", "");
        rec = dir / "hook.rec";
        cap = dir / "capture.txt";
    }

    // A record running this program as the child `what`.
    HookCmdRecord Record(const std::string& what, bool fCapture, bool fEcho = true)
    {
        // The zeros matter: an empty szOutFile means no capture, fPause is off, and rgchTail is
        // terminated for CmdLineOf, since memcpy below adds no zero.
        HookCmdRecord r = {};
        // The quotes allow spaces in the path. The space after them is the only separator, because
        // the hook joins program and tail directly.
        std::string program = "\"" + SelfExe() + "\" ";
        std::string tail = "--corlith-child=hook_emit " + what;
        strcpy(r.szProgram, program.c_str());
        // The length is one byte, so a tail can have at most 255 characters;
        // "--corlith-child=hook_emit lines" has 31.
        r.cchTail = (uint8_t)tail.size();
        memcpy(r.rgchTail, tail.data(), tail.size());
        r.fEcho = fEcho;
        if (fCapture)
            strcpy(r.szOutFile, cap.c_str());
        return r;
    }
    std::string CmdLineOf(const HookCmdRecord& r) { return std::string(r.szProgram) + r.rgchTail; }
    void WriteRecord(const HookCmdRecord& r)
    {
        uint8_t rgb[cbHookRecord];
        WriteHookRecord(&r, rgb);
        // The name is fixed and does not follow rec, so a test that changes rec must write its
        // record itself.
        dir.Make("hook.rec", std::string((const char*)rgb, sizeof rgb));
    }

    HookRun Run(const std::vector<std::string>& args, const std::string& input = "")
    {
        HookRun run = {-1000, "", ""};
        std::string in = dir.Make("stdin.txt", input), out = dir / "stdout.txt", err = dir / "stderr.txt";
        // TRUE makes the handles inheritable. The hook gets them only because CreateProcessW is
        // also told to inherit and STARTF_USESTDHANDLES is set.
        SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
        auto open = [&](const std::string& p, bool fWrite) {
            return ::CreateFileW(WszFromUtf8(p).c_str(), fWrite ? GENERIC_WRITE : GENERIC_READ,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, fWrite ? CREATE_ALWAYS : OPEN_EXISTING, 0,
                                 nullptr);
        };
        STARTUPINFOW si = {};
        si.cb = sizeof si;
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdInput = open(in, false);
        si.hStdOutput = open(out, true);
        si.hStdError = open(err, true);
        std::wstring cmd = L"\"" + WszFromUtf8(HookExe()) + L"\"";
        for (const std::string& a : args)
            cmd += L" \"" + WszFromUtf8(a) + L"\"";
        PROCESS_INFORMATION pi = {};
        // CreateProcessW may write into its command line, so it gets the string's own buffer and
        // not a constant.
        if (::CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
            ::CloseHandle(pi.hThread);
            DWORD code = (DWORD)-1000;
            // Waits up to a minute. On a timeout the hook is killed, but code keeps -1000; the 99
            // is never returned.
            if (::WaitForSingleObject(pi.hProcess, 60000) == WAIT_OBJECT_0)
                ::GetExitCodeProcess(pi.hProcess, &code);
            else
                ::TerminateProcess(pi.hProcess, 99);
            ::CloseHandle(pi.hProcess);
            run.rc = (int)code;
        }
        ::CloseHandle(si.hStdInput);
        ::CloseHandle(si.hStdOutput);
        ::CloseHandle(si.hStdError);
        FReadWholeFile(out, &run.out);
        FReadWholeFile(err, &run.err);
        return run;
    }
    HookRun RunRecord(const std::string& input = "") { return Run({szHookMagic, rec, sem}, input); }
    std::string Capture()
    {
        std::string s;
        // A missing capture file fails the test here but still returns an empty string, so the
        // caller's comparison runs too.
        EXPECT_TRUE(FReadWholeFile(cap, &s));
        return s;
    }
};

TEST_F(HookTest, CapturedRunsEchoAndEndEveryLine)
{
    // The echo repeats the child's bytes unchanged, while the capture ends every line with a line
    // feed: a lone CR gains one, CR LF stays, and so does the last line's need for one. A long
    // line is broken after 4093 bytes, so 5000 x's become 4093 and 907.
    struct Case {
        const char* what;
        const std::string& written;
        std::string captured;
    } cases[] = {
        {"lines", kLines, "one\nlone\r\ncr\r\nlast\n"},
        {"long", kLong, std::string(4093, 'x') + "\n" + std::string(907, 'x') + "\n" + std::string("a\0b\n", 4)},
        {"exit5", kLines, "one\nlone\r\ncr\r\nlast\n"},   // the child's exit code is not looked at
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The previous case's run deleted the semaphore, so each case needs a new one.
        sem = dir.Make("hook.sem", "");
        HookCmdRecord r = Record(c.what, true);
        WriteRecord(r);
        HookRun run = RunRecord();
        EXPECT_EQ(run.rc, 0) << run.err;
        EXPECT_EQ(run.out, "Run: " + CmdLineOf(r) + "\n" + c.written);
        EXPECT_EQ(Capture(), c.captured);
        EXPECT_FALSE(FFileExists(sem));
        EXPECT_TRUE(FFileExists(rec));   // the editor's to delete
    }
}

TEST_F(HookTest, WithoutCaptureTheChildWritesToTheConsole)
{
    HookCmdRecord r = Record("lines", false, false);
    WriteRecord(r);
    HookRun run = RunRecord();
    EXPECT_EQ(run.rc, 0);
    EXPECT_EQ(run.out, "Run: " + CmdLineOf(r) + "\n" + kLines);
    EXPECT_FALSE(FFileExists(cap));
    EXPECT_FALSE(FFileExists(sem));

    // Captured without echo: nothing after the command line.
    r = Record("lines", true, false);
    r.fPause = 1;
    sem = dir.Make("hook.sem", "");
    WriteRecord(r);
    // The line feed answers the pause, which would otherwise wait for Enter. In the output, the
    // first line feed ends the command line and the second belongs to the prompt.
    run = RunRecord("\n");
    EXPECT_EQ(run.rc, 0);
    EXPECT_EQ(run.out, "Run: " + CmdLineOf(r) + "\n\nPress the Enter key to return to Corlith...");
    EXPECT_EQ(Capture(), "one\nlone\r\ncr\r\nlast\n");
    EXPECT_FALSE(FFileExists(sem));
}

TEST_F(HookTest, FailuresKeepTheSemaphore)
{
    std::string missing = dir / "missing.rec";
    // 100 bytes is less than the 778 of a record. The read comes up short without a system error,
    // hence "error 0" in the expected text.
    std::string shortRec = dir.Make("short.rec", std::string(100, '\0'));
    HookCmdRecord noProgram = {};
    strcpy(noProgram.szProgram, (dir / "no program.exe").c_str());
    HookCmdRecord noFolder = Record("lines", false);
    strcpy(noFolder.szOutFile, (dir / "no folder\\cap.txt").c_str());
    HookCmdRecord ok = Record("lines", false);
    std::string gone = dir / "gone.sem";
    struct Case {
        const char* what;
        std::vector<std::string> args;
        // Null writes no record. The cases with bad arguments run before hook.rec exists, so their
        // messages show that the arguments are checked before the record is opened.
        const HookCmdRecord* prec;
        std::string err;
    } cases[] = {
        {"two arguments", {szHookMagic, rec}, nullptr,
         "Bad CorHook call.  This program should be invoked by Corlith only.\n"},
        {"no arguments", {}, nullptr, "Bad CorHook call.  This program should be invoked by Corlith only.\n"},
        {"wrong word", {"vrelx", rec, sem}, nullptr, "Bad CorHook call.\n"},
        {"word prefix", {"vrel", rec, sem}, nullptr, "Bad CorHook call.\n"},
        {"no record", {szHookMagic, missing, sem}, nullptr, "Could not open " + missing + " (error 2).\n\n"},
        {"short record", {szHookMagic, shortRec, sem}, nullptr, "Could not read " + shortRec + " (error 0).\n\n"},
        {"no program", {szHookMagic, rec, sem}, &noProgram, "Can't create process.\n"},
        {"no capture folder", {szHookMagic, rec, sem}, &noFolder, "Can't create capture file.\n"},
        {"no semaphore", {szHookMagic, rec, gone}, &ok, "Could not delete " + gone + " (error 2).\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.prec)
            WriteRecord(*c.prec);
        HookRun run = Run(c.args, "x");
        EXPECT_EQ(run.rc, 1);
        // The line feed in the expected text tells the two "Bad CorHook call." messages apart,
        // since the longer one goes on with spaces there.
        EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
        std::string pause = "\nPress the Enter key to continue...";
        // Must stop the test here: with a shorter output the unsigned subtraction below would wrap
        // and substr would throw.
        ASSERT_GE(run.out.size(), pause.size());
        EXPECT_EQ(run.out.substr(run.out.size() - pause.size()), pause);
        EXPECT_TRUE(FFileExists(sem));
    }
}

// The child reads the hook's own standard input; the record and semaphore may have any names; a
// record file longer than a record is read for its first 778 bytes.
TEST_F(HookTest, InputNamesAndLongRecordFiles)
{
    sem = dir.Make("s\xc3\xa9maphore \xe2\x82\xac.sem", "");
    // The literal is split because a hex escape takes every hex digit after it, and the c would be
    // read as part of \xa9.
    rec = dir / "r\xc3\xa9" "c.rec";
    HookCmdRecord r = Record("stdin", true);
    uint8_t rgb[cbHookRecord];
    WriteHookRecord(&r, rgb);
    ASSERT_TRUE(FWriteWholeFile(rec, std::string((const char*)rgb, sizeof rgb) + "trailing bytes"));
    HookRun run = RunRecord("typed line\n");
    EXPECT_EQ(run.rc, 0) << run.err;
    EXPECT_EQ(Capture(), "got: typed line\n");
    EXPECT_FALSE(FFileExists(sem));
}

// Fields read inside their own bytes: a program filling all 256, a tail length of 255.
TEST_F(HookTest, FullFieldsStayInsideTheirBytes)
{
    // The offsets follow the record's layout: program at 10 to 265, tail length at 266, tail at
    // 267 to 521, capture path at 522 to 777, 778 bytes in all.
    uint8_t rgb[cbHookRecord] = {};
    memset(rgb + 10, 'A', 256);
    rgb[266] = 255;
    memset(rgb + 267, 'B', 255);
    memset(rgb + 522, 0, 256);
    dir.Make("hook.rec", std::string((const char*)rgb, sizeof rgb));
    HookRun run = RunRecord();
    EXPECT_EQ(run.rc, 1);
    // 5 is for "Run: ", 510 for 256 A's and 254 B's, and 1 for the line feed. The stored length
    // 255 is cut to 254.
    EXPECT_EQ(run.out.substr(0, 5 + 510 + 1), "Run: " + std::string(256, 'A') + std::string(254, 'B') + "\n");
    EXPECT_NE(run.err.find("Can't create process."), std::string::npos);

    HookCmdRecord r;
    ReadHookRecord(rgb, &r);
    // The full 256 bytes hold no zero, so a length of 256 shows that the reader adds its own
    // terminator and does not run on into the tail length.
    EXPECT_EQ(strlen(r.szProgram), 256u);
    EXPECT_EQ(r.cchTail, 254);
    memset(rgb + 522, 'C', 256);
    ReadHookRecord(rgb, &r);
    EXPECT_EQ(strlen(r.szOutFile), 256u);
}

} // namespace
