// The process runner: what a child writes reaches the capture file line by line (line ends, long
// lines, NUL bytes, both streams, more than the pipe holds), exit codes, failed starts, the
// asynchronous form and its refusals, and the line reader: line ends, block reads and echo.
#include <gtest/gtest.h>
#include "hangguard.h"
#include "testutil.h"
#include "toolbox/erc.h"
#include "toolbox/heap.h"
#include "toolbox/runproc.h"
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

void WriteOut(HANDLE h, const std::string& s)
{
    DWORD cb = 0;
    ::WriteFile(h, s.data(), (DWORD)s.size(), &cb, nullptr);
}

TEST_CHILD(runproc_emit)
{
    HANDLE hOut = ::GetStdHandle(STD_OUTPUT_HANDLE);
    std::string what = szArg;
    if (what == "crlf")
        WriteOut(hOut, "a\rb\n");
    else if (what == "600")
        WriteOut(hOut, std::string(600, 'x'));
    else if (what == "exit3")
        return 3;
    else if (what == "nul")
        WriteOut(hOut, std::string("a\0b\nc\0", 6));
    else if (what == "crlimit")
        WriteOut(hOut, std::string(238, 'y') + "\r\nz\r\r\n");
    else if (what == "both") {
        WriteOut(hOut, "out\n");
        WriteOut(::GetStdHandle(STD_ERROR_HANDLE), "err\n");
    } else if (what == "leave") {
        // Starts a second copy that inherits the output and outlives this one, as a console host
        // left behind by a killed child does, then ends at once.
        wchar_t wsz[MAX_PATH + 1];
        ::GetModuleFileNameW(nullptr, wsz, MAX_PATH);
        std::wstring cmd = L"\"" + std::wstring(wsz) + L"\" --corlith-child=runproc_emit linger";
        STARTUPINFOW si = {};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi = {};
        if (!::CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi))
            return 9;
        ::CloseHandle(pi.hThread);
        ::CloseHandle(pi.hProcess);
        WriteOut(hOut, "left\n");
        return 4;
    } else if (what == "linger") {
        // Until the test says it is done (or two minutes).
        HANDLE hev = ::CreateEventW(nullptr, TRUE, FALSE, L"CorRunprocLingerDone");
        ::WaitForSingleObject(hev, 120000);
        ::CloseHandle(hev);
    } else if (what == "big") {
        std::string line(99, 'q');
        line += '\n';
        std::string s;
        for (int i = 0; i < 500; i++)
            s += line;
        WriteOut(hOut, s);   // 50,000 bytes: more than the pipe holds
    }
    return 0;
}

std::string CmdLine(const std::string& what)
{
    wchar_t wsz[MAX_PATH + 1];
    ::GetModuleFileNameW(nullptr, wsz, MAX_PATH);
    return "\"" + Utf8FromWsz(wsz) + "\" --corlith-child=runproc_emit " + what;
}

class RunprocTest : public ::testing::Test {
protected:
    TempDir dir;
    std::string Run(const std::string& what, DWORD* pdwExit = nullptr)
    {
        std::string path = dir / "capture.txt";
        DWORD dw = 12345;
        EXPECT_TRUE(FRunProcess(CmdLine(what).c_str(), false, true, path.c_str(), &dw));
        if (pdwExit)
            *pdwExit = dw;
        std::string s;
        EXPECT_TRUE(FReadWholeFile(path, &s));
        return s;
    }
};

TEST_F(RunprocTest, CaptureKeepsLinesAndEndsEveryChunk)
{
    struct Case {
        const char* what;
        std::string expected;
    } cases[] = {
        {"crlf", "a\r\nb\n"},
        {"600", std::string(239, 'x') + "\n" + std::string(239, 'x') + "\n" + std::string(122, 'x') + "\n"},
        {"nul", std::string("a\0b\nc\0\n", 7)},
        {"crlimit", std::string(238, 'y') + "\r\nz\r\n\r\n"},   // a CR LF filling the chunk stays whole
        {"exit3", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Run(c.what), c.expected);
    }
    std::string both = Run("both");
    EXPECT_NE(both.find("out\n"), std::string::npos);
    EXPECT_NE(both.find("err\n"), std::string::npos);
    EXPECT_EQ(both.size(), 8u);
}

TEST_F(RunprocTest, MoreThanThePipeHoldsIsDrained)
{
    std::string line(99, 'q');
    line += '\n';
    std::string s = Run("big");
    ASSERT_EQ(s.size(), 50000u);
    for (size_t i = 0; i < s.size(); i += 100)
        ASSERT_EQ(s.compare(i, 100, line), 0) << i;
}

TEST_F(RunprocTest, ExitCodesAndFailedStarts)
{
    DWORD dw = 0;
    EXPECT_TRUE(FRunProcess(CmdLine("exit3").c_str(), false, false, nullptr, &dw));
    EXPECT_EQ(dw, 3u);
    EXPECT_TRUE(FRunProcess(CmdLine("exit3").c_str(), false, false, nullptr, nullptr));
    std::string missing = "\"" + (dir / "no such program.exe") + "\"";
    EXPECT_FALSE(FRunProcess(missing.c_str(), false, false, nullptr, &dw));
    std::string path = dir / "cap.txt";
    EXPECT_FALSE(FRunProcess(missing.c_str(), false, true, path.c_str(), &dw));
    // A capture file that cannot be made starts nothing.
    std::string bad = dir / "no folder\\cap.txt";
    EXPECT_FALSE(FRunProcess(CmdLine("exit3").c_str(), false, true, bad.c_str(), &dw));
}

// A child that ends while another process still holds the pipe (a console host left behind by a
// killed child) ends the capture: the run does not wait for the holder.
TEST_F(RunprocTest, TheChildsEndEndsTheCaptureWhoeverHoldsThePipe)
{
    HangGuard guard("TheChildsEndEndsTheCaptureWhoeverHoldsThePipe");
    HANDLE hev = ::CreateEventW(nullptr, TRUE, FALSE, L"CorRunprocLingerDone");
    DWORD dw = 0;
    EXPECT_EQ(Run("leave", &dw), "left\n");
    EXPECT_EQ(dw, 4u);
    ::SetEvent(hev);
    ::CloseHandle(hev);
}

// With echo the caller's standard output gets the child's bytes as they come, and the capture
// its lines; a capture path outside ASCII works like any other.
TEST_F(RunprocTest, EchoGoesToTheCallersOutput)
{
    HANDLE hRead, hWrite;
    ASSERT_TRUE(::CreatePipe(&hRead, &hWrite, nullptr, 65536));
    HANDLE hOutOld = ::GetStdHandle(STD_OUTPUT_HANDLE);
    ::SetStdHandle(STD_OUTPUT_HANDLE, hWrite);
    std::string path = dir / "capt\xc3\xbcre \xe2\x82\xac.txt";
    DWORD dw = 1;
    BOOL f = FRunProcess(CmdLine("crlf").c_str(), true, true, path.c_str(), &dw);
    ::SetStdHandle(STD_OUTPUT_HANDLE, hOutOld);
    ::CloseHandle(hWrite);
    EXPECT_TRUE(f);
    EXPECT_EQ(dw, 0u);
    std::string echoed;
    char rgb[256];
    DWORD cb;
    while (::ReadFile(hRead, rgb, sizeof rgb, &cb, nullptr) && cb)
        echoed.append(rgb, cb);
    ::CloseHandle(hRead);
    EXPECT_EQ(echoed, "a\rb\n");
    std::string s;
    ASSERT_TRUE(FReadWholeFile(path, &s));
    EXPECT_EQ(s, "a\r\nb\n");
}

// Every road through a run closes what it opened: pipes, the capture file, process and thread.
TEST_F(RunprocTest, NoHandleOutlivesARun)
{
    std::string ok = CmdLine("crlf"), missing = "\"" + (dir / "missing.exe") + "\"";
    std::string cap = dir / "cap.txt", bad = dir / "no folder\\cap.txt";
    auto round = [&] {
        DWORD dw;
        FRunProcess(ok.c_str(), false, true, cap.c_str(), &dw);
        FRunProcess(ok.c_str(), false, false, nullptr, &dw);
        FRunProcess(missing.c_str(), false, true, cap.c_str(), &dw);
        FRunProcess(ok.c_str(), false, true, bad.c_str(), &dw);
    };
    round();   // the first run may open what the system keeps for later
    // Wine does not count handles: every value that names one is asked instead.
    auto count = [] {
        int c = 0;
        DWORD flags;
        for (uintptr_t v = 4; v < 0x10000; v += 4)
            c += ::GetHandleInformation((HANDLE)v, &flags) ? 1 : 0;
        return c;
    };
    int cBefore = count();
    for (int i = 0; i < 3; i++)
        round();
    EXPECT_EQ(count(), cBefore);
    HANDLE hLeak = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);   // the count does see one more
    EXPECT_EQ(count(), cBefore + 1);
    ::CloseHandle(hLeak);
}

struct AsyncResult {
    HANDLE hDone;
    int    result;
    DWORD  thread;
};

void OnDone(void* pv, int result)
{
    AsyncResult* par = (AsyncResult*)pv;
    par->result = result;
    par->thread = ::GetCurrentThreadId();
    ::SetEvent(par->hDone);
}

TEST_F(RunprocTest, AsyncReportsOnItsWorker)
{
    AsyncResult ar = {::CreateEventW(nullptr, FALSE, FALSE, nullptr), -100, 0};
    std::string path = dir / "async.txt";
    ASSERT_TRUE(FRunProcessAsync(CmdLine("exit3").c_str(), false, true, path.c_str(), OnDone, &ar));
    ASSERT_EQ(::WaitForSingleObject(ar.hDone, 60000), WAIT_OBJECT_0);
    EXPECT_EQ(ar.result, 3);
    EXPECT_NE(ar.thread, ::GetCurrentThreadId());

    std::string missing = "\"" + (dir / "missing.exe") + "\"";
    ASSERT_TRUE(FRunProcessAsync(missing.c_str(), false, false, nullptr, OnDone, &ar));
    ASSERT_EQ(::WaitForSingleObject(ar.hDone, 60000), WAIT_OBJECT_0);
    EXPECT_EQ(ar.result, -1);

    // Too long for the job: refused whole, never cut and run.
    std::string cmd = CmdLine("exit3 ");
    cmd += std::string(512 - cmd.size(), 'a');
    ar.result = -100;
    EXPECT_FALSE(FRunProcessAsync(cmd.c_str(), false, false, nullptr, OnDone, &ar));
    std::string longPath = dir.Path() + "\\" + std::string(520, 'p');
    EXPECT_FALSE(FRunProcessAsync(CmdLine("exit3").c_str(), false, true, longPath.c_str(), OnDone, &ar));
    EXPECT_EQ(::WaitForSingleObject(ar.hDone, 500), (DWORD)WAIT_TIMEOUT);
    EXPECT_EQ(ar.result, -100);
    SetHeapFailCountdown(0, 100);   // no job record: no run, no callback
    EXPECT_FALSE(FRunProcessAsync(CmdLine("exit3").c_str(), false, false, nullptr, OnDone, &ar));
    SetHeapFailCountdown(0, 0);
    FHeapReserve();
    ErcClear();
    EXPECT_EQ(::WaitForSingleObject(ar.hDone, 500), (DWORD)WAIT_TIMEOUT);
    cmd.pop_back();   // 511 bytes fit
    EXPECT_TRUE(FRunProcessAsync(cmd.c_str(), false, false, nullptr, OnDone, &ar));
    ASSERT_EQ(::WaitForSingleObject(ar.hDone, 60000), WAIT_OBJECT_0);
    EXPECT_EQ(ar.result, 3);
    ::CloseHandle(ar.hDone);
}

// Two runs at once, one long: each pipe ends with its own child.
TEST_F(RunprocTest, ConcurrentRunsEndIndependently)
{
    AsyncResult ar = {::CreateEventW(nullptr, FALSE, FALSE, nullptr), -100, 0};
    std::string path1 = dir / "one.txt", path2 = dir / "two.txt";
    ASSERT_TRUE(FRunProcessAsync(CmdLine("big").c_str(), false, true, path1.c_str(), OnDone, &ar));
    DWORD dw = 0;
    EXPECT_TRUE(FRunProcess(CmdLine("crlf").c_str(), false, true, path2.c_str(), &dw));
    ASSERT_EQ(::WaitForSingleObject(ar.hDone, 120000), WAIT_OBJECT_0);
    EXPECT_EQ(ar.result, 0);
    std::string s;
    ASSERT_TRUE(FReadWholeFile(path2, &s));
    EXPECT_EQ(s, "a\r\nb\n");
    ASSERT_TRUE(FReadWholeFile(path1, &s));
    EXPECT_EQ(s.size(), 50000u);
    ::CloseHandle(ar.hDone);
}

// Several runs at once, each with its own capture: every one ends and keeps its own bytes.
TEST_F(RunprocTest, ManyAsyncRunsKeepTheirOwnOutput)
{
    const int cRuns = 4;
    AsyncResult ar[cRuns];
    std::string paths[cRuns];
    for (int i = 0; i < cRuns; i++) {
        ar[i] = {::CreateEventW(nullptr, TRUE, FALSE, nullptr), -100, 0};
        paths[i] = dir / ("many" + std::to_string(i) + ".txt");
        ASSERT_TRUE(FRunProcessAsync(CmdLine(i % 2 ? "big" : "600").c_str(), false, true, paths[i].c_str(), OnDone,
                                     &ar[i]));
    }
    for (int i = 0; i < cRuns; i++) {
        ASSERT_EQ(::WaitForSingleObject(ar[i].hDone, 120000), WAIT_OBJECT_0) << i;
        EXPECT_EQ(ar[i].result, 0);
        std::string s;
        ASSERT_TRUE(FReadWholeFile(paths[i], &s));
        EXPECT_EQ(s.size(), i % 2 ? 50000u : 603u) << i;
        ::CloseHandle(ar[i].hDone);
    }
}

// The reader over a pipe the test fills: carry bytes between calls, the limit, echo.
TEST(PipeLineReader, LinesCarryAndEcho)
{
    HANDLE hRead, hWrite, hEchoRead, hEchoWrite;
    ASSERT_TRUE(::CreatePipe(&hRead, &hWrite, nullptr, 65536));
    ASSERT_TRUE(::CreatePipe(&hEchoRead, &hEchoWrite, nullptr, 65536));
    std::string input = std::string("ab\rcd\r\r\nprompt> x") + std::string(10, 'L') + "\r\n";
    WriteOut(hWrite, input);
    ::CloseHandle(hWrite);
    std::vector<std::string> lines;
    char rgch[16];
    int cch;
    auto ppl = std::make_unique<PipeLines>();
    InitPipeLines(ppl.get(), hRead, hEchoWrite);
    while (FReadPipeLine(ppl.get(), rgch, &cch, 12))
        lines.emplace_back(rgch, cch);
    EXPECT_EQ(lines, (std::vector<std::string>{"ab\r", "cd\r", "\r\n", "prompt> xLLL", "LLLLLLL\r\n"}));
    EXPECT_FALSE(FReadPipeLine(ppl.get(), rgch, &cch, 12));   // the end stays the end
    EXPECT_EQ(cch, 0);
    ::CloseHandle(hEchoWrite);
    std::string echoed;
    char rgb[256];
    DWORD cb;
    while (::ReadFile(hEchoRead, rgb, sizeof rgb, &cb, nullptr) && cb)
        echoed.append(rgb, cb);
    EXPECT_EQ(echoed, input);
    ::CloseHandle(hRead);
    ::CloseHandle(hEchoRead);
}

// Lines waiting in the pipe are taken in one read and handed out from memory: a read per line
// is what made capturing slow.
TEST(PipeLineReader, TakesWhatIsWaitingInOneRead)
{
    HANDLE hRead, hWrite;
    ASSERT_TRUE(::CreatePipe(&hRead, &hWrite, nullptr, 65536));
    std::string input;
    for (int i = 0; i < 200; i++)
        input += "line " + std::to_string(i) + "\n";
    WriteOut(hWrite, input);
    auto ppl = std::make_unique<PipeLines>();
    InitPipeLines(ppl.get(), hRead, nullptr);
    char rgch[64];
    int cch;
    ASSERT_TRUE(FReadPipeLine(ppl.get(), rgch, &cch, 40));
    EXPECT_EQ(std::string(rgch, cch), "line 0\n");
    DWORD cbWaiting = 1;
    ASSERT_TRUE(::PeekNamedPipe(hRead, nullptr, 0, nullptr, &cbWaiting, nullptr));
    EXPECT_EQ(cbWaiting, 0u);
    ::CloseHandle(hWrite);
    std::string rest;
    while (FReadPipeLine(ppl.get(), rgch, &cch, 40))
        rest.append(rgch, cch);
    EXPECT_EQ("line 0\n" + rest, input);
    ::CloseHandle(hRead);
}

// The reader against a plain byte-by-byte model, on random bytes full of CR, LF and NUL written
// in random pieces and at random moments, so that lines are taken both from bytes already
// waiting and by waiting for single bytes.
std::vector<std::string> ModelLines(const std::string& data, int cchMax)
{
    std::vector<std::string> lines;
    size_t pos = 0;
    int carry = -1;
    for (;;) {
        std::string line;
        bool fHave = carry >= 0;
        char ch = (char)carry;
        carry = -1;
        while (fHave || ((int)line.size() < cchMax && pos < data.size())) {
            if (!fHave)
                ch = data[pos++];
            fHave = false;
            line += ch;
            if (ch == '\n')
                break;
            if (ch == '\r') {
                if (pos < data.size()) {
                    char chNext = data[pos++];
                    if (chNext == '\n')
                        line += chNext;
                    else
                        carry = (unsigned char)chNext;
                }
                break;
            }
        }
        if (line.empty())
            return lines;
        lines.push_back(line);
    }
}

TEST(PipeLineReader, MatchesTheByteModelOnRandomStreams)
{
    std::mt19937 rng(2024);
    for (int round = 0; round < 30; round++) {
        std::string data;
        for (int n = 200 + rng() % 3000; n > 0; n--) {
            int r = rng() % 20;
            data += r == 0 ? '\r' : r == 1 ? '\n' : r == 2 ? '\0' : (char)('a' + rng() % 26);
        }
        int cchMax = 1 + rng() % 40;
        HANDLE hRead, hWrite;
        ASSERT_TRUE(::CreatePipe(&hRead, &hWrite, nullptr, 512));
        unsigned seed = rng();
        std::thread writer([&, seed] {
            std::mt19937 r(seed);
            for (size_t pos = 0; pos < data.size();) {
                size_t cb = 1 + r() % 64;
                if (cb > data.size() - pos)
                    cb = data.size() - pos;
                DWORD cbWritten;
                ::WriteFile(hWrite, data.data() + pos, (DWORD)cb, &cbWritten, nullptr);
                pos += cb;
                if (r() % 8 == 0)
                    ::Sleep(1);
            }
            ::CloseHandle(hWrite);
        });
        std::vector<std::string> lines;
        std::vector<char> buf(cchMax + 1);
        int cch;
        auto ppl = std::make_unique<PipeLines>();
        InitPipeLines(ppl.get(), hRead, nullptr);
        while (FReadPipeLine(ppl.get(), buf.data(), &cch, cchMax)) {
            ASSERT_LE(cch, cchMax + 1);
            lines.emplace_back(buf.data(), cch);
        }
        writer.join();
        ::CloseHandle(hRead);
        ASSERT_EQ(lines, ModelLines(data, cchMax)) << "round " << round << ", limit " << cchMax;
    }
}

} // namespace
