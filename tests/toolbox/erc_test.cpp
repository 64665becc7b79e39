// Pending error, alerts once per code, the trace log file (names, lines, size cap, a second
// process) and the trace buffer.
#include <gtest/gtest.h>
#include "testutil.h"
#include "toolbox/dlgalert.h"
#include "toolbox/erc.h"
#include "toolbox/heap.h"
#include <regex>
#include <string>

namespace {

// Both formats double as error codes. EXPECT_EQ on a const char* compares addresses, not text, so
// each must be one array with a single address; a literal repeated at the call might not match.
const char ercTestWrite[] = "File write error for %s";
const char ercTestOther[] = "Something else";

std::string LogDir()
{
    char sz[256];
    GetLogDir(sz);
    return sz;
}

// Callers flush or close the log first, so that the lines just written are in the file by the time
// it is read here.
std::string ReadLog(const char* name)
{
    std::string data;
    FReadWholeFile(LogDir() + "\\" + name, &data);
    return data;
}

// Deletes only the log files themselves, and only in the application's own log folder: the
// folder falls back to the drive root when the documents folder is unusable.
void DeleteLogFiles()
{
    std::string dir = LogDir();
    // Without this check a folder of fewer than 17 characters, such as a drive root, would make
    // size() - 17 wrap round and substr throw. An ASSERT that fails returns from this function, so
    // nothing is deleted. 17 is the length of "\Corlith 4.0\Logs".
    ASSERT_GT(dir.size(), 17u);
    ASSERT_EQ(dir.substr(dir.size() - 17), "\\Corlith 4.0\\Logs");
    for (const char* name : {"COR.LOG", "COR4.LOG", "COR4-2.LOG", "COR4-3.LOG", "COR4-4.LOG"})
        ::DeleteFileW(WszFromUtf8(dir + "\\" + name).c_str());
}

// Every test starts with the log closed and the log folder empty.
class LogTest : public ::testing::Test {
protected:
    // Logging goes off before the files are deleted, so that this process does not hold its own
    // log open at that moment.
    void SetUp() override
    {
        EnableLogFile(false);
        DeleteLogFiles();
        SetTraceMode(false);
        ErcClear();
    }
    void TearDown() override
    {
        EnableLogFile(false);
        SetTraceMode(false);
        ErcClear();
    }
};

TEST(ErcTest, PendingErrorLifecycle)
{
    ErcClear();
    ::SetLastError(5);
    // ErcSet picks up the thread's last system error, here the 5 set just before. A Win32 call
    // placed between the two lines could change that number.
    EXPECT_EQ(ErcSet(ercTestWrite, "a.txt"), ercTestWrite);
    EXPECT_EQ(ErcGetLast(), ercTestWrite);
    EXPECT_EQ(ErcSysError(), 5u);
    char sz[600];
    EXPECT_EQ(FGetErcText(sz, sizeof sz), 1);
    EXPECT_STREQ(sz, "File write error for a.txt");

    // ErcSetCode is given the system error, 1234, instead of reading it from the thread. The
    // pending code and its number are replaced together.
    EXPECT_EQ(ErcSetCode(1234, ercTestOther), ercTestOther);   // replaces it
    EXPECT_EQ(ErcSysError(), 1234u);
    // Taking the error returns its code and clears it in one step. Asking for the text afterwards
    // gives 0 and an empty, terminated string.
    EXPECT_EQ(ErcTake(), ercTestOther);
    EXPECT_FALSE(FErcPending());
    EXPECT_EQ(FGetErcText(sz, sizeof sz), 0);
    EXPECT_STREQ(sz, "");

    ErcSet(ercTestOther);
    EXPECT_EQ(ErcSet(nullptr), nullptr);   // a null format clears
    EXPECT_FALSE(FErcPending());

    // Text is cut at 511 characters.
    std::string big(2000, 'x');
    // The buffer has room for 600 bytes, so the stop at 511 comes from the stored text and not
    // from the size passed to FGetErcText.
    ErcSet("%s", big.c_str());
    FGetErcText(sz, sizeof sz);
    EXPECT_EQ(strlen(sz), 511u);
    ErcClear();
}

TEST(ErcTest, RaiseSzTakesTheTextLiterallyAsTheCode)
{
    static const char szOutside[] = "100% of %s %n";   // never a format
    // The text's own address comes back as the code. Had the text been used as a format, "%s" and
    // "%n" would have looked for arguments that were never passed.
    EXPECT_EQ(ErcRaiseSz("mod", 7, szOutside), szOutside);
    char sz[600];
    FGetErcText(sz, sizeof sz);
    EXPECT_STREQ(sz, szOutside);
    static const char ercReading[] = "Error %u reading %s";
    // The 32 serves twice: it is the argument for "%u" in the text and also the system error that
    // ErcSysError returns below.
    EXPECT_EQ(ErcRaiseCode("mod", 9, ercReading, 32, "x.c"), ercReading);
    EXPECT_EQ(ErcGetLast(), ercReading);
    FGetErcText(sz, sizeof sz);
    EXPECT_STREQ(sz, "Error 32 reading x.c");
    EXPECT_EQ(ErcSysError(), 32u);
    ErcClear();
}

TEST(ErcTest, LowMemorySuppressionAndClearing)
{
    ErcClear();
    SuppressLowMemoryErc();
    // While suppressed, Low Memory is still returned to the caller as the code, but nothing
    // becomes pending.
    EXPECT_EQ(ErcSetCode(0, ercLowMemory), ercLowMemory);
    EXPECT_EQ(ErcRaiseCode(nullptr, 0, ercLowMemory, 0), ercLowMemory);
    EXPECT_FALSE(FErcPending());
    // Undoes the suppression above; the ErcRaiseLowMemory further down would otherwise leave
    // nothing pending.
    UnsuppressLowMemoryErc();

    ErcSet(ercTestOther);
    ErcClearLowMemory();   // not Low Memory: stays
    EXPECT_EQ(ErcGetLast(), ercTestOther);
    ErcRaiseLowMemory();
    EXPECT_TRUE(FErcLowMemory());
    ErcClearLowMemory();
    EXPECT_FALSE(FErcPending());
}

TEST(ErcTest, AlertShowsEachCodeOnce)
{
    ErcClear();
    // The counter runs on through the whole process, so the test compares differences from this
    // starting value.
    int c0 = CAlertsSuppressedShown();
    ErcSet(ercTestWrite, "b.txt");
    ErcAlertPending();
    ErcAlertPending();
    EXPECT_EQ(CAlertsSuppressedShown(), c0 + 1);
    EXPECT_STREQ(SzLastSuppressedAlert(), "Error: File write error for b.txt");
    ErcSet(ercTestOther);   // a new code is shown
    ErcAlertPending();
    EXPECT_EQ(CAlertsSuppressedShown(), c0 + 2);
    ErcClear();             // forgets the reported code too
    ErcSet(ercTestOther);
    ErcAlertPending();
    EXPECT_EQ(CAlertsSuppressedShown(), c0 + 3);
    ErcClear();
    ErcAlertPending();      // nothing pending
    EXPECT_EQ(CAlertsSuppressedShown(), c0 + 3);
}

TEST(ErcTest, LongFormatsAreCutOnACopy)
{
    static const std::string fmt = std::string(470, 'a') + "%s";   // read-only to the callee
    char szCopy[cchFormatMax + 1];
    // The format has 470 + 2 = 472 characters and is cut to 462. The result is the caller's copy,
    // and the original keeps its length.
    const char* sz = CutLongFormat(fmt.c_str(), szCopy);
    EXPECT_EQ(sz, szCopy);
    EXPECT_EQ(strlen(sz), 462u);
    EXPECT_EQ(fmt.size(), 472u);
    EXPECT_EQ(CutLongFormat("short %d", szCopy), std::string("short %d"));

    // A cut that would leave a lone '%' drops it.
    std::string fmtPct = std::string(461, 'b') + "%d";
    // 461 letters and "%d" make 463 characters. A cut at 462 would end in a single '%', which a
    // formatter would take for the start of a field, so 461 remain.
    EXPECT_EQ(strlen(CutLongFormat(fmtPct.c_str(), szCopy)), 461u);
    std::string fmtPct2 = std::string(460, 'b') + "%%x";
    // 460 letters and "%%x" are also 463 characters, but the cut at 462 falls after a complete
    // "%%", which may stay.
    EXPECT_EQ(strlen(CutLongFormat(fmtPct2.c_str(), szCopy)), 462u);

    // The "%s" lies beyond the cut, so the argument has no field left to fill and the alert shows
    // just the 462 letters.
    AlertWarning(fmt.c_str(), "never reached");
    EXPECT_EQ(std::string(SzLastSuppressedAlert()), std::string(462, 'a'));
}

TEST(ErcTest, NameHelpers)
{
    EXPECT_TRUE(FPrefixSzNoCase("Warning: x", "WARNING"));
    EXPECT_FALSE(FPrefixSzNoCase("Warn", "WARNING"));
    EXPECT_TRUE(FPrefixSzNoCase("abc", "ABC"));
    EXPECT_TRUE(FEqualRgchNoCase("HeLLo world", "hello WORLD", 11));
    // Only the first 4 characters count: "hell" and "help" differ in the last of them.
    EXPECT_FALSE(FEqualRgchNoCase("hello", "help!", 4));
}

TEST_F(LogTest, LinesHaveTagDateTimeAndText)
{
    EnableLogFile(true);
    LogSz("plain line");
    LogError("bad %d", 42);
    LogWarning("careful");
    // LogMsg chooses the tag from the start of the text, whatever its case: "warning" gives W, and
    // "ERRORS" gives E since it begins with "ERROR". Other texts get two blanks.
    LogMsg("warning: lower case");
    LogMsg("ERRORS follow");
    LogMsg("Init: %s", "heap");
    LogSz("");   // empty texts write nothing
    WriteLogLine("raw");
    LogDashLine();
    FlushLogFile();
    std::string log = ReadLog("COR4.LOG");
    const char* dt = "\\d\\d/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d: ";
    std::string expect = std::string("^  ") + dt + "plain line\r\n" + "E " + dt + "bad 42\r\n" + "W " + dt +
                         "careful\r\n" + "W " + dt + "warning: lower case\r\n" + "E " + dt + "ERRORS follow\r\n" + "  " +
                         dt + "Init: heap\r\n" + "raw\r\n" + std::string(55, '-') + "\r\n$";
    // regex_match must cover the whole file, so a line too many, such as one for the empty text,
    // fails the test as surely as a wrong one.
    EXPECT_TRUE(std::regex_match(log, std::regex(expect))) << log;
}

TEST_F(LogTest, RaiseWritesTheErrorLine)
{
    EnableLogFile(true);
    ::SetLastError(5);
    ErcRaise("src/toolbox/file.cpp", 120, ercTestWrite, "c:\\x.txt");
    ErcRaiseLowMemory();
    ErcRaise(nullptr, 3, nullptr);
    FlushLogFile();
    std::string log = ReadLog("COR4.LOG");
    // The system error appears twice, in decimal and in hexadecimal, followed by the module and
    // line passed to ErcRaise.
    EXPECT_NE(log.find(": ERROR! File write error for c:\\x.txt : system error=5 0x5, module=src/toolbox/file.cpp "
                       "line 120\r\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("ERROR! Low Memory : system error="), std::string::npos);
    EXPECT_NE(log.find(", module=n/a line 0\r\n"), std::string::npos);
    EXPECT_NE(log.find("ERROR!  : system error="), std::string::npos);   // null format: empty text
}

TEST_F(LogTest, HeapFailureIsLogged)
{
    EnableLogFile(true);
    // No request succeeds first, then two fail. Two are needed because a failed request is tried
    // again once the reserve has been given up; with one failure the second try would return
    // memory.
    SetHeapFailCountdown(0, 2);
    EXPECT_EQ(PvAlloc(100), nullptr);
    SetHeapFailCountdown(0, 0);
    // Builds the reserve again, which the failure used up, so that later tests start with it in
    // place.
    FHeapReserve();
    FlushLogFile();
    std::string log = ReadLog("COR4.LOG");
    EXPECT_NE(log.find(": malloc Failure: 100 bytes requested; current total allocated bytes=0\r\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("ERROR! Low Memory"), std::string::npos);
}

// A failed handle allocation adds its own line after the runtime's, but the trace and the error
// line come once per failure, from the runtime request that failed.
TEST_F(LogTest, HandleFailureIsReportedOnce)
{
    SetTraceMode(true);
    ResetTraceBuffer();
    TraceCall("m", 5, "before", "");
    // Trace mode governs recording, not dumping. The record made above stays in the buffer and
    // still reaches the log, while the calls that follow add none, so the expected dump holds
    // exactly this one record.
    SetTraceMode(false);
    FHeapReserve();
    EnableLogFile(true);
    SetHeapFailCountdown(1, 2);   // the handle record succeeds, its data block fails twice
    EXPECT_EQ(HAlloc(5000), nullptr);
    SetHeapFailCountdown(0, 0);
    FHeapReserve();
    FlushLogFile();
    std::string log = ReadLog("COR4.LOG");
    auto Count = [&log](const std::string& what) {
        int c = 0;
        for (size_t i = log.find(what); i != std::string::npos; i = log.find(what, i + 1))
            ++c;
        return c;
    };
    size_t ichMalloc = log.find(": malloc Failure: 5000 bytes requested; current total allocated bytes=");
    size_t ichHAlloc = log.find(": HAlloc Failure: 5000 bytes requested; current total allocated bytes=");
    ASSERT_NE(ichMalloc, std::string::npos) << log;
    ASSERT_NE(ichHAlloc, std::string::npos) << log;
    // The runtime's line comes first because the handle allocation can report its own failure only
    // after the request beneath it has failed.
    EXPECT_LT(ichMalloc, ichHAlloc);
    EXPECT_EQ(Count("## BEGIN TRACE LOG ##\r\nm:5:before\r\n"), 1) << log;
    EXPECT_EQ(Count("ERROR! Low Memory"), 2) << log;   // the reserve given up, then the failure
}

TEST_F(LogTest, NothingIsWrittenWhileOff)
{
    EnableLogFile(true);
    LogSz("one");
    EnableLogFile(false);
    EXPECT_FALSE(FUseLogFile());
    LogSz("two");
    LogDashLine();
    std::string log = ReadLog("COR4.LOG");
    EXPECT_NE(log.find("one"), std::string::npos);
    EXPECT_EQ(log.find("two"), std::string::npos);
    EXPECT_EQ(log.find("---"), std::string::npos);
}

TEST_F(LogTest, SizeCapAppliesWhenLoggingStarts)
{
    const uint32_t cbCap = 10485760;
    // The two sizes lie on either side of the limit: 10485760 bytes (10 * 1024 * 1024) are kept,
    // one more byte and the log is emptied. The kept log then grows past the cap, so the size is
    // tested when logging starts and not at each write.
    for (uint32_t cb : {cbCap, cbCap + 1}) {
        EnableLogFile(false);
        ::CreateDirectoryW(WszFromUtf8(LogDir()).c_str(), nullptr);
        ASSERT_TRUE(FWriteWholeFile(LogDir() + "\\COR4.LOG", std::string(cb, 'z')));
        EnableLogFile(true);
        LogSz("after");
        EnableLogFile(false);
        std::string log = ReadLog("COR4.LOG");
        if (cb == cbCap)
            EXPECT_GT(log.size(), cbCap) << "a log of exactly the cap is kept";
        else
            EXPECT_LT(log.size(), 100u) << "a larger log is emptied";
        EXPECT_NE(log.find("after"), std::string::npos);
    }
}

TEST_F(LogTest, EmptyLogFileStartsOver)
{
    EnableLogFile(true);
    LogSz("old text");
    EmptyLogFile();
    FlushLogFile();
    std::string log = ReadLog("COR4.LOG");
    EXPECT_EQ(log.find("old text"), std::string::npos);
    // rfind with position 0 can match only at the start, so this says that the file begins with
    // the dashed line.
    EXPECT_EQ(log.rfind(std::string(55, '-') + "\r\n", 0), 0u);
    EXPECT_NE(log.find(": Emptied the log file\r\n"), std::string::npos);
    EXPECT_NE(log.find(": Process ID " + std::to_string(::GetCurrentProcessId()) + "\r\n"), std::string::npos);
}

// The second process finds COR4.LOG locked and takes COR4-2.LOG.
TEST_CHILD(log_second_instance)
{
    (void)szArg;
    EnableLogFile(true);
    LogSz("from the second instance");
    char sz[256];
    GetOldLogPath(sz);
    EnableLogFile(false);
    std::string path = sz;
    // 0 is success and travels back as the result of RunChild. "\COR4-2.LOG" has 11 characters,
    // and the size test keeps substr within the path.
    return path.size() > 11 && path.substr(path.size() - 11) == "\\COR4-2.LOG" ? 0 : 1;
}

TEST_F(LogTest, SecondInstanceTakesTheNextName)
{
    // This log must stay open while the child runs, since its lock is what sends the child on to
    // the next name.
    EnableLogFile(true);
    LogSz("from the first instance");
    EXPECT_EQ(RunChild("log_second_instance"), 0);
    FlushLogFile();
    EXPECT_NE(ReadLog("COR4.LOG").find("from the first instance"), std::string::npos);
    std::string log2 = ReadLog("COR4-2.LOG");
    EXPECT_NE(log2.find("from the second instance"), std::string::npos);
    EXPECT_EQ(log2.find("first"), std::string::npos);
    std::string dir = LogDir();
    EXPECT_EQ(dir.substr(dir.size() - 17), "\\Corlith 4.0\\Logs");
}

TEST_CHILD(log_old_path_fresh)
{
    (void)szArg;
    char sz[256];
    GetOldLogPath(sz);
    char szDir[256];
    GetLogDir(szDir);
    return std::string(sz) == std::string(szDir) + "\\COR.LOG" ? 0 : 1;
}

TEST_F(LogTest, OldLogPathBeforeAnyLogIsCorLog)
{
    // Asked in a new process because earlier tests in this one have opened logs, and the answer
    // wanted is the one given before that.
    EXPECT_EQ(RunChild("log_old_path_fresh"), 0);
}

// Fills the trace buffer with records until exactly ib bytes are used.
void FillTraceTo(int ib)
{
    // A record "m:1:f:  <msg>\r\n" costs 10 bytes more than its message.
    while (CbTraceBufferUsed() < ib) {
        int need = ib - CbTraceBufferUsed();
        // Long records while more than one is needed, then one of the exact length.
        int cchMsg = need > 520 ? 500 : need - 10;
        ASSERT_GT(cchMsg, 0);
        TraceCall("m", 1, "f", "%s", std::string(cchMsg, 'q').c_str());
    }
    ASSERT_EQ(CbTraceBufferUsed(), ib);
}

TEST_F(LogTest, TraceBufferRecordsRefillAndCut)
{
    SetTraceMode(true);
    ResetTraceBuffer();
    TraceCall("src/toolbox/sll.cpp", 88, "FInsertInSll", "size=%d", 12);
    TraceCall("src/toolbox/sll.cpp", 90, "FInsertSzInSll", "");
    EXPECT_STREQ(SzTraceBuffer(), "src/toolbox/sll.cpp:88:FInsertInSll:  size=12\r\nsrc/toolbox/sll.cpp:90:FInsertSzInSll\r\n");

    // 100 bytes of room left: the buffer starts over first.
    ResetTraceBuffer();
    FillTraceTo(32767 - 100);
    TraceCall("m", 2, "g", "");
    EXPECT_STREQ(SzTraceBuffer(), "m:2:g\r\n");

    // Just enough room to be kept: a long record is cut at the buffer's end.
    ResetTraceBuffer();
    // 32639 used bytes leave 128, so the record is not moved to a fresh buffer. It would need 8 +
    // 300 + 2 = 310 bytes and is cut to those 128. The terminator then sits at index 32767, after
    // the last used byte.
    FillTraceTo(32639);
    TraceCall("m", 3, "h", "%s", std::string(300, 'r').c_str());
    EXPECT_EQ(CbTraceBufferUsed(), 32767);
    EXPECT_EQ(SzTraceBuffer()[32767], '\0');
    EXPECT_EQ(std::string(SzTraceBuffer() + 32639, 8), "m:3:h:  ");

    // Dumped into the log with an error.
    ResetTraceBuffer();
    TraceCall("m", 4, "k", "size=%d", 1);
    EnableLogFile(true);
    LogError("boom");
    FlushLogFile();
    std::string log = ReadLog("COR4.LOG");
    EXPECT_NE(log.find("## BEGIN TRACE LOG ##\r\nm:4:k:  size=1\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("## END TRACE LOG ##\r\n"), std::string::npos);

    SetTraceMode(false);
    ResetTraceBuffer();   // only in trace mode
    EXPECT_GT(CbTraceBufferUsed(), 0);
}

} // namespace
