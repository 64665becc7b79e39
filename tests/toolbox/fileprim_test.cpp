// File primitives: their fixed codes for missing, folder, locked and huge files, short writes,
// share modes, mapping, directory search and file-time text.
#include <gtest/gtest.h>
#include "testutil.h"
#include "toolbox/erc.h"
#include "toolbox/fileprim.h"
#include "toolbox/util.h"
#include "toolbox/winuni.h"
#include <winioctl.h>
#include <cstring>
#include <string>

namespace {

// Checks the file primitives against real files in a temporary folder, mostly through tables of
// cases, with direct Windows calls as the second opinion. Success is a null code; a failure is a
// fixed code that also stays pending, together with a system error number, until it is cleared.
// The fixture therefore clears the pending error around each test and ends the shared directory
// search, the other state that outlives a call. Much of the data uses this 12-byte name of six
// two-byte characters, so UTF-8 conversion and cutting are exercised along the way.
const char szCyr[] = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82";   // "Привет"

// The 600 bytes have to hold the message with its path filled in, because callers compare the
// whole text.
std::string PendingText()
{
    char sz[600];
    FGetErcText(sz, sizeof sz);
    return sz;
}

class FilePrimTest : public ::testing::Test {
protected:
    void SetUp() override { ErcClear(); }
    void TearDown() override
    {
        // TearDown runs before dir is destroyed, so the search is ended first; on Windows an open
        // search handle can keep a folder from being removed.
        CloseSharedFind();
        ErcClear();
    }
    std::string Make(const std::string& name, const std::string& data) { return dir.Make(name, data); }
    TempDir dir;
};

TEST_F(FilePrimTest, OpenFailuresGiveTheirCodes)
{
    std::string file = Make(szCyr, "content");
    // A share mode of 0 refuses every later open of this file, which is what the last two rows
    // need for their sharing violations.
    HANDLE hHeld = ::CreateFileW(WszFromUtf8(file).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(hHeld, INVALID_HANDLE_VALUE);
    struct {
        std::string path;
        bool fCreate;
        bool fReadOnly;
        Erc erc;
        DWORD sysErr;
    } cases[] = {
        {dir / "missing.txt", false, true, ercCannotOpenFile, ERROR_FILE_NOT_FOUND},
        {dir / "nofolder\\x.txt", false, false, ercCannotOpenFile, ERROR_PATH_NOT_FOUND},
        {dir / "nofolder\\x.txt", true, false, ercCannotCreateFile, ERROR_PATH_NOT_FOUND},
        {dir.Path(), false, true, ercCannotOpenFile, ERROR_ACCESS_DENIED},          // a folder
        {file, false, true, ercCannotOpenFile, ERROR_SHARING_VIOLATION},            // held without sharing
        {file, true, false, ercCannotCreateFile, ERROR_SHARING_VIOLATION},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.path + (c.fCreate ? " create" : " open"));
        ErcClear();
        // Starts non-null so that the null check below proves the failing call itself resets the
        // handle.
        HANDLE h = (HANDLE)1;
        EXPECT_EQ(ErcOpenFile(c.path.c_str(), c.fCreate, c.fReadOnly, false, shareRead, &h), c.erc);
        EXPECT_EQ(h, nullptr);
        EXPECT_EQ(ErcGetLast(), c.erc);
        EXPECT_EQ(ErcSysError(), c.sysErr);
        // The code is itself the message template: its first "%s" gives way to the path. A code
        // without "%s" would make replace throw, so each row here needs one that has it.
        EXPECT_EQ(PendingText(), std::string(c.erc).replace(std::string(c.erc).find("%s"), 2, c.path));
    }
    // Creating over the held file did not empty it, and its holder still reads it.
    char buf[16] = "";
    DWORD cb = 0;
    // The holder has not read yet, so its position is still 0 and the full 7 bytes come back.
    EXPECT_TRUE(::ReadFile(hHeld, buf, sizeof buf, &cb, nullptr));
    EXPECT_EQ(std::string(buf, cb), "content");
    ::CloseHandle(hHeld);
}

TEST_F(FilePrimTest, ShareModes)
{
    std::string file = Make("share.txt", "x");
    // The last two rows pass 0 and 99 and expect the same as shareNone: nobody else gets in.
    struct {
        int share;
        bool fOtherReads;
        bool fOtherWrites;
    } cases[] = {
        {shareNone, false, false}, {shareRead, true, false}, {shareWrite, false, true}, {0, false, false},
        {99, false, false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.share);
        HANDLE h;
        ASSERT_EQ(ErcOpenFile(file.c_str(), false, false, true, c.share, &h), nullptr);
        // The other opener allows everything, so only our share mode can refuse it.
        const DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE;
        HANDLE hR = ::CreateFileW(WszFromUtf8(file).c_str(), GENERIC_READ, shareAll, nullptr, OPEN_EXISTING, 0, nullptr);
        // hR may still be open here. Both outside openers share reading and writing, so they
        // cannot refuse each other.
        HANDLE hW = ::CreateFileW(WszFromUtf8(file).c_str(), GENERIC_WRITE, shareAll, nullptr, OPEN_EXISTING, 0, nullptr);
        EXPECT_EQ(hR != INVALID_HANDLE_VALUE, c.fOtherReads);
        EXPECT_EQ(hW != INVALID_HANDLE_VALUE, c.fOtherWrites);
        if (hR != INVALID_HANDLE_VALUE)
            ::CloseHandle(hR);
        if (hW != INVALID_HANDLE_VALUE)
            ::CloseHandle(hW);
        // Has to close before the next row, whose own open would otherwise meet this handle's
        // share mode.
        EXPECT_EQ(ErcCloseHandle(h), nullptr);
    }
}

TEST_F(FilePrimTest, ReadWriteSeekAndFlush)
{
    std::string file = dir / szCyr;
    HANDLE h;
    ASSERT_EQ(ErcOpenFileEx(file.c_str(), true, false, false, shareRead, false, &h), nullptr);
    EXPECT_EQ(ErcWriteFile(h, "0123456789", 10), nullptr);
    EXPECT_EQ(ErcFlushFile(h), nullptr);
    EXPECT_EQ(ErcSeekFile(h, 4), nullptr);
    char buf[32] = "";
    // The count goes in as the room in the buffer and comes out as the bytes read, so it is set
    // again before each read. From offset 4 of 10 bytes, a request for 32 returns 6.
    uint32_t cb = sizeof buf;
    EXPECT_EQ(ErcReadFile(h, buf, &cb), nullptr);
    EXPECT_EQ(std::string(buf, cb), "456789");
    cb = sizeof buf;
    EXPECT_EQ(ErcReadFile(h, buf, &cb), nullptr);   // at the end: 0 bytes, success
    EXPECT_EQ(cb, 0u);
    // cbHigh starts at 1, so the expected 0 has to be written by the call.
    uint32_t cbLow = 0, cbHigh = 1;
    EXPECT_EQ(ErcGetFileSize(h, &cbLow, &cbHigh), nullptr);
    EXPECT_EQ(cbLow, 10u);
    EXPECT_EQ(cbHigh, 0u);
    EXPECT_EQ(ErcCloseHandle(h), nullptr);
    EXPECT_FALSE(FErcPending());

    // Creating replaces; read-only handles refuse writes.
    ASSERT_EQ(ErcOpenFile(file.c_str(), true, false, true, shareRead, &h), nullptr);
    EXPECT_EQ(ErcGetFileSize(h, &cbLow, &cbHigh), nullptr);
    EXPECT_EQ(cbLow, 0u);
    // The handle may write, and the next open shares only reading, so leaving it open would make
    // that open fail.
    ErcCloseHandle(h);
    ASSERT_EQ(ErcOpenFile(file.c_str(), false, true, true, shareRead, &h), nullptr);
    EXPECT_EQ(ErcWriteFile(h, "x", 1), ercFileWrite);
    EXPECT_EQ(ErcSysError(), (uint32_t)ERROR_ACCESS_DENIED);
    // Windows wants write access for a flush too, so a read-only handle fails here even with
    // nothing to flush.
    EXPECT_EQ(ErcFlushFile(h), ercFileWrite);
    ErcCloseHandle(h);

    // A closed handle: every primitive answers with its code.
    ErcClear();
    // h still carries the old handle value. Open nothing between the close and these calls:
    // Windows may hand the same value out again, and they would then act on a live file.
    EXPECT_EQ(ErcSeekFile(h, 0), ercFileSeek);
    cb = 4;
    EXPECT_EQ(ErcReadFile(h, buf, &cb), ercFileRead);
    EXPECT_EQ(cb, 0u);
    EXPECT_EQ(ErcCloseHandle(h), ercErrorClosingFile);
    EXPECT_EQ(ErcGetFileSize(h, &cbLow, &cbHigh), ercFileTooLarge);
    // The size failure is expected to report no system error, though the same closed handle has
    // just failed in three other calls.
    EXPECT_EQ(ErcSysError(), 0u);
}

TEST_F(FilePrimTest, ShortWriteIsAWriteError)
{
    // A non-blocking pipe with a small buffer takes only part of a large write, and says so
    // only through the count.
    std::wstring name = L"\\\\.\\pipe\\corlith-fileprim-" + std::to_wstring(::GetCurrentProcessId());
    // Both buffers are only 16 bytes and the server end is never read, so the client's writes soon
    // find no room.
    HANDLE hServer = ::CreateNamedPipeW(name.c_str(), PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE | PIPE_NOWAIT, 1, 16, 16, 0,
                                        nullptr);
    ASSERT_NE(hServer, INVALID_HANDLE_VALUE);
    HANDLE hClient = ::CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(hClient, INVALID_HANDLE_VALUE);
    // The client's end opens in blocking mode whatever the server chose. Without this switch a
    // write to the unread pipe would wait forever.
    DWORD mode = PIPE_NOWAIT;
    ASSERT_TRUE(::SetNamedPipeHandleState(hClient, &mode, nullptr, nullptr));
    // Static keeps 200000 bytes off the stack.
    static char rgb[200000];
    Erc erc = nullptr;
    for (int i = 0; i < 4 && !erc; ++i)   // the first writes may fill the pipe's buffers whole
        erc = ErcWriteFile(hClient, rgb, sizeof rgb);
    EXPECT_EQ(erc, ercFileWrite);
    EXPECT_EQ(ErcGetLast(), ercFileWrite);
    ::CloseHandle(hClient);
    ::CloseHandle(hServer);
}

TEST_F(FilePrimTest, FilesOf4GBAreTooLarge)
{
    // The limit lies between the first two rows: 4 GB less one byte passes, 4 GB exactly fails.
    // The third is 5 GB plus 16 bytes, so the high half is 1 and the low half 0x40000010.
    struct {
        int64_t cb;
        Erc erc;
        uint32_t cbLow, cbHigh;
    } cases[] = {
        {0xFFFFFFFFLL, nullptr, 0xFFFFFFFFu, 0},
        {0x100000000LL, ercFileTooLarge, 0, 1},
        {0x140000010LL, ercFileTooLarge, 0x40000010u, 1},
    };
    std::string file = dir / "huge.bin";
    for (auto& c : cases) {
        SCOPED_TRACE(c.cb);
        ErcClear();
        HANDLE h;
        ASSERT_EQ(ErcOpenFile(file.c_str(), true, false, false, shareRead, &h), nullptr);
        // With no OVERLAPPED given, DeviceIoControl needs somewhere to put the returned count,
        // even though it is not used.
        DWORD cbRet;
        ::DeviceIoControl(h, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &cbRet, nullptr);   // where supported
        LARGE_INTEGER li;
        li.QuadPart = c.cb;
        // SetEndOfFile cuts or extends at the current position, so the pointer moves first. On a
        // file marked sparse beforehand, the extended range takes up next to no disk space.
        ASSERT_TRUE(::SetFilePointerEx(h, li, nullptr, FILE_BEGIN));
        ASSERT_TRUE(::SetEndOfFile(h));
        // Neither start value matches an expected one, so both halves must be filled in, also when
        // the size is refused.
        uint32_t cbLow = 1, cbHigh = 7;
        EXPECT_EQ(ErcGetFileSize(h, &cbLow, &cbHigh), c.erc);
        EXPECT_EQ(cbLow, c.cbLow);
        EXPECT_EQ(cbHigh, c.cbHigh);
        if (c.erc) {
            EXPECT_EQ(PendingText(), "File is too large");
        }
        // The handle is still good.
        EXPECT_EQ(ErcSeekFile(h, 100), nullptr);
        EXPECT_EQ(ErcWriteFile(h, "ab", 2), nullptr);
        EXPECT_EQ(ErcCloseHandle(h), nullptr);
    }
    DeleteFileUtf8(file.c_str());
}

TEST_F(FilePrimTest, MappingViewsTheFile)
{
    std::string file = Make("map.bin", "mapped text");
    HANDLE h;
    ASSERT_EQ(ErcOpenFile(file.c_str(), false, false, false, shareRead, &h), nullptr);
    HANDLE hMap = nullptr;
    void* pv = nullptr;
    // The second argument is the read-only flag. False gives a view that memcpy may write through,
    // and 11 is the exact length of the text.
    ASSERT_EQ(FMapFileHandle(h, false, 11, &hMap, &pv), 1);
    EXPECT_EQ(std::string((const char*)pv, 11), "mapped text");
    memcpy(pv, "MAPPED", 6);
    UnmapFileHandle(hMap, pv);
    // A read-only mapping cannot grow the file; a read-write one can.
    EXPECT_EQ(FMapFileHandle(h, true, 20, &hMap, &pv), 0);
    ASSERT_EQ(FMapFileHandle(h, false, 20, &hMap, &pv), 1);
    UnmapFileHandle(hMap, pv);
    // The same read-only request that failed above now succeeds, because the mapping before it
    // grew the file to 20 bytes. The 9 added bytes read as zeros.
    ASSERT_EQ(FMapFileHandle(h, true, 20, &hMap, &pv), 1);
    EXPECT_EQ(std::string((const char*)pv, 20), std::string("MAPPED text") + std::string(9, '\0'));
    UnmapFileHandle(hMap, pv);
    ErcCloseHandle(h);
    std::string data;
    ASSERT_TRUE(FReadWholeFile(file, &data));
    EXPECT_EQ(data, std::string("MAPPED text") + std::string(9, '\0'));

    std::string empty = Make("empty.bin", "");
    ASSERT_EQ(ErcOpenFile(empty.c_str(), false, true, false, shareRead, &h), nullptr);
    // Both outputs start non-null to show that the failure clears them. Windows cannot map an
    // empty file, and this is reported by the result alone, with no pending error.
    hMap = (HANDLE)1;
    pv = (void*)1;
    EXPECT_EQ(FMapFileHandle(h, true, 0, &hMap, &pv), 0);
    EXPECT_EQ(hMap, nullptr);
    EXPECT_EQ(pv, nullptr);
    EXPECT_FALSE(FErcPending());
    ErcCloseHandle(h);
    // Accepts the null pair that a failed mapping leaves, so a caller may unmap without checking
    // first.
    UnmapFileHandle(nullptr, nullptr);
}

TEST_F(FilePrimTest, FindFiltersEntries)
{
    Make("a.txt", "1");
    Make("b.txt", "22");
    std::string sub = dir / szCyr;
    ASSERT_EQ(MkdirUtf8(sub.c_str()), 1);
    FindData fd;
    char szName[256];
    // Filter -1 takes files only, 0 lets folders through as well, and another value is an
    // attribute the entry must have: 16 is FILE_ATTRIBUTE_DIRECTORY, and the plain folder fails
    // the read-only filter.
    struct {
        std::string pattern;
        int filter;
        int f;
        std::string name;
    } cases[] = {
        {sub, -1, 0, ""},          // a folder, named without wildcards, does not count
        {sub, 0, 1, szCyr},
        {sub, 16, 1, szCyr},
        {sub, FILE_ATTRIBUTE_READONLY, 0, ""},
        {dir / "a.txt", -1, 1, "a.txt"},
        {dir / "a.txt", 16, 0, ""},
        {dir / "*.txt", 16, 0, ""},   // runs out
        {dir / "missing*", 0, 0, ""},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.pattern + " " + std::to_string(c.filter));
        // Known text goes in first, so a hit that did not write its name would show up in the
        // comparison.
        strcpy(szName, "unchanged");
        EXPECT_EQ(FFindFile(true, c.filter, c.pattern.c_str(), &fd, szName), c.f);
        if (c.f) {
            EXPECT_EQ(std::string(szName), c.name);
        }
    }
    // "*" with the folder filter steps over ".", "..", and the files to the folder.
    std::string names;
    for (bool fFirst = true; FFindFile(fFirst, 16, (dir / "*").c_str(), &fd, szName); fFirst = false)
        if (strcmp(szName, ".") && strcmp(szName, ".."))
            names += std::string(szName) + ";";
    EXPECT_EQ(names, std::string(szCyr) + ";");
    names.clear();
    for (bool fFirst = true; FFindFile(fFirst, -1, (dir / "*").c_str(), &fd, szName); fFirst = false)
        names += std::string(szName) + "=" + std::to_string(fd.nFileSizeLow) + ";";
    // Windows leaves the order of entries to the file system, so either order passes. The sizes
    // show that fd is filled for each entry.
    EXPECT_TRUE(names == "a.txt=1;b.txt=2;" || names == "b.txt=2;a.txt=1;") << names;
    EXPECT_FALSE(FFindFile(false, 0, nullptr, &fd, szName));   // the search stays ended
}

TEST_F(FilePrimTest, OwnSlotsLeaveTheSharedSearchAlone)
{
    Make("1.dat", "");
    Make("2.dat", "");
    Make("3.dat", "");
    std::string sub = dir / "sub";
    ASSERT_EQ(MkdirUtf8(sub.c_str()), 1);
    Make("sub\\only.dat", "");
    FindData fd;
    char szName[256];
    std::string seen;
    // Leaves the shared search open after one of its three matches, so the search below runs in
    // the middle of it.
    ASSERT_TRUE(FFindFile(true, -1, (dir / "*.dat").c_str(), &fd, szName));
    seen += szName;
    // This variable is the slot that holds the second search between calls; it starts null and
    // belongs to the caller, who closes it.
    HANDLE hOwn = nullptr;
    ASSERT_TRUE(FFindFileIn(&hOwn, true, -1, (sub + "\\*.dat").c_str(), &fd, szName, sizeof szName));
    EXPECT_STREQ(szName, "only.dat");
    EXPECT_FALSE(FFindFileIn(&hOwn, false, -1, nullptr, &fd, szName, sizeof szName));
    while (FFindFile(false, -1, nullptr, &fd, szName))
        seen += szName;
    // Three names of 5 bytes each make 15, so none was lost or returned twice.
    EXPECT_EQ(seen.size(), 15u) << seen;   // all three of the shared search
    EXPECT_NE(seen.find("2.dat"), std::string::npos);
    ::FindClose(hOwn);

    // A new shared search starts over.
    ASSERT_TRUE(FFindFile(true, -1, (dir / "*.dat").c_str(), &fd, szName));
    // Starts while the search above still has entries left. Those must not appear: after only.dat
    // the search is over.
    ASSERT_TRUE(FFindFile(true, -1, (sub + "\\*.dat").c_str(), &fd, szName));
    EXPECT_STREQ(szName, "only.dat");
    EXPECT_FALSE(FFindFile(false, -1, nullptr, &fd, szName));
    CloseSharedFind();
    EXPECT_FALSE(FFindFile(false, -1, nullptr, &fd, szName));
}

TEST_F(FilePrimTest, NamesAreCutAtCharacterStarts)
{
    std::string name = std::string("ab") + szCyr;   // 14 bytes
    Make(name, "");
    FindData fd;
    // cb counts the terminator, and a character that does not fit whole is dropped. With 14 there
    // is room for 13 bytes: "ab" and 11 more, of which the last is half a character, so 10 stay.
    // With 4, the third byte would be half a character, leaving "ab".
    struct {
        int cb;
        std::string expect;
    } cases[] = {{15, name}, {14, "ab" + std::string(szCyr, 10)}, {6, "ab" + std::string(szCyr, 2)},
                 {4, "ab"}, {3, "ab"}, {1, ""}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.cb);
        char sz[32];
        // The filler makes a write past the given size visible: sz[c.cb] is the first byte the
        // call must not touch.
        memset(sz, '#', sizeof sz);
        // A null slot asks for a single lookup with no search to continue.
        ASSERT_EQ(FFindFileIn(nullptr, true, 0, (dir / name).c_str(), &fd, sz, c.cb), 1);
        EXPECT_EQ(std::string(sz), c.expect);
        EXPECT_EQ(sz[c.cb], '#');
    }
}

TEST_F(FilePrimTest, FileTimesAndTheirText)
{
    std::string file = Make("time.txt", "t");
    HANDLE h;
    ASSERT_EQ(ErcOpenFile(file.c_str(), false, false, false, shareRead, &h), nullptr);
    FILETIME ftOld;
    // An old write time first, so that SetFileTimeNow has something to change.
    FileTimeFromUnixTime(946684800, &ftOld);   // 2000-01-01
    ASSERT_TRUE(::SetFileTime(h, nullptr, nullptr, &ftOld));
    FILETIME ftBefore, ftWrite;
    ::GetSystemTimeAsFileTime(&ftBefore);
    ULARGE_INTEGER u = {{ftBefore.dwLowDateTime, ftBefore.dwHighDateTime}};
    // FILETIME counts units of 100 ns, so this is 2 seconds. Without the margin, a write time
    // rounded down could fall before ftBefore.
    u.QuadPart -= 20000000;   // the file system may round to 2 s
    ftBefore = {u.LowPart, u.HighPart};
    SetFileTimeNow(h);
    ASSERT_TRUE(::GetFileTime(h, nullptr, nullptr, &ftWrite));
    EXPECT_TRUE(FFileTimeNotOlder(&ftWrite, &ftBefore));
    EXPECT_FALSE(FFileTimeNotOlder(&ftOld, &ftWrite));
    // Equal times count as not older.
    EXPECT_TRUE(FFileTimeNotOlder(&ftOld, &ftOld));
    ErcCloseHandle(h);

    // In a zone with daylight saving, a summer and a winter time each show their own offset.
    TIME_ZONE_INFORMATION tzi = {};
    // Windows defines UTC as local time plus bias, in minutes. So -60 is one hour ahead, and the
    // daylight bias adds another: 12:00 UTC reads 14:00 in July and 13:00 in January.
    tzi.Bias = -60;
    tzi.DaylightBias = -60;
    // Year 0 makes the rule repeat yearly, and day 5 stands for the last such weekday of the
    // month.
    tzi.StandardDate = {0, 10, 0, 5, 3, 0, 0, 0};   // last Sunday of October, 03:00
    tzi.DaylightDate = {0, 3, 0, 5, 2, 0, 0, 0};    // last Sunday of March, 02:00
    SetTimeZoneOverride(&tzi);
    struct {
        int64_t t;
        WORD hour;
    } cases[] = {{1626350400, 14}, {1610712000, 13}};   // 2021-07-15 and 2021-01-15, 12:00 UTC
    for (auto& c : cases) {
        SCOPED_TRACE(c.t);
        FILETIME ft;
        FileTimeFromUnixTime(c.t, &ft);
        char szDate[64], szTime[64], szBoth[128];
        FormatFileDate(&ft, szDate, sizeof szDate);
        FormatFileTime(&ft, szTime, sizeof szTime);
        FormatFileDateTime(&ft, szBoth, sizeof szBoth);
        // The expected local time is spelled out and formatted by Windows in the user's own
        // locale, so the test does not depend on the machine's regional settings.
        SYSTEMTIME st = {2021, WORD(c.hour == 14 ? 7 : 1), 0, 15, c.hour, 0, 0, 0};
        wchar_t wsz[64];
        ::GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &st, nullptr, wsz, 64);
        EXPECT_EQ(std::string(szTime), Utf8FromWsz(wsz));
        ::GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &st, nullptr, wsz, 64);
        EXPECT_EQ(std::string(szDate), Utf8FromWsz(wsz));
        EXPECT_EQ(std::string(szBoth), std::string(szDate) + " - " + szTime);
        char szSmall[4] = "xyz";
        FormatFileDateTime(&ft, szSmall, sizeof szSmall);
        EXPECT_EQ(strlen(szSmall), 3u);   // cut, never beyond the buffer
    }
    // The override outlives this test unless removed. The loop uses only EXPECT checks, which do
    // not leave the function, so a mismatch still reaches this line.
    SetTimeZoneOverride(nullptr);
}

} // namespace
