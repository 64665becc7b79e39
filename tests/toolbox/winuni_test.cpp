// The UTF-8 boundary of the wide system calls: argument conversion (inline, heap, identifiers),
// long paths with non-Latin names, text results that do not fit, registry strings, records
// with names, child processes and the file dialogs.
#include <gtest/gtest.h>
#include "testutil.h"
#include "toolbox/erc.h"
#include "toolbox/heap.h"
#include "toolbox/strings.h"
#include "toolbox/winuni.h"
#include <fcntl.h>
#include <io.h>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Each letter takes two bytes in UTF-8 and one unit in UTF-16, so a wrapper that mixes up bytes
// and units gives a visibly wrong count. sizeof counts the terminator as well, hence the sizeof
// szCyr - 1 where written bytes are compared.
const char szCyr[] = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82";   // "Привет", 6 units, 12 bytes
// Three bytes per unit make the UTF-8 form longer than the UTF-16 one even in bytes: 9 against 6.
// The registry test for texts that do not fit depends on this.
const char szCjk[] = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E";               // "日本語", 3 units, 9 bytes

// Repeats whole strings, so a multi-byte character is not split; an n of zero or less gives the
// empty string.
std::string Repeat(const std::string& s, int n)
{
    std::string r;
    for (int i = 0; i < n; ++i)
        r += s;
    return r;
}

// Half-open range check: the first byte of the object counts, the one just past its end does not.
// The WszArg tests use it to tell the inline buffer, which is part of the object, from a heap
// block.
bool FInside(const void* p, const void* pObj, size_t cb)
{
    return (const char*)p >= (const char*)pObj && (const char*)p < (const char*)pObj + cb;
}

// ---- WszArg ----

struct ArgCase {
    std::string text;
    bool fInline;   // expected in the inline buffer (else on the heap)
};

// Walks the sizes around the point where WszArg changes from its inline buffer to the heap. The
// limit counts UTF-16 units and not bytes: 100 two-byte letters take 200 bytes and stay inline,
// while 126 three-byte characters need 127 units with the terminator and do not.
TEST(WszArgTest, ConvertsIntoInlineOrHeapBuffer)
{
    const ArgCase cases[] = {
        {"", true},
        {std::string(31, 'a'), true},                          // below 32 bytes: no measuring pass
        {std::string(125, 'b'), true},                         // 126 units with the terminator
        {std::string(126, 'c'), false},                        // 127: the heap
        {Repeat("\xD0\x96", 100), true},                       // 200 bytes, 100 units
        {Repeat("\xE6\x97\xA5", 126), false},                  // 378 bytes, 126 units
        {Repeat("\xF0\x9F\x98\x80", 40), true},                // surrogate pairs: 80 units
        {std::string(300, 'x') + szCyr + szCjk, false},
    };
    for (const ArgCase& c : cases) {
        // The byte length is enough to name a failing case, since no two cases share one.
        SCOPED_TRACE(c.text.size());
        WszArg w(c.text.c_str());
        EXPECT_EQ(std::wstring(w.Wsz()), WszFromUtf8(c.text));
        EXPECT_EQ(FInside(w.Wsz(), &w, sizeof w), c.fInline);
        EXPECT_EQ(w.CwchConverted(), (int)WszFromUtf8(c.text).size() + 1);   // the terminator is converted too
        // The empty text counts as converted too: its pointer is a real address, unlike the null
        // among the identifiers below.
        EXPECT_FALSE(w.FPassThrough());
    }
}

// Windows accepts a small integer where a string pointer is expected, as with atoms and
// MAKEINTRESOURCE. Values from 0 to 0xFFFF must come back unread, because following one as a
// pointer would fault. Null is treated the same way, so an absent string stays absent.
TEST(WszArgTest, IdentifiersPassUnchanged)
{
    const uintptr_t ids[] = {0, 1, 32512, 0xFFFF};
    for (uintptr_t id : ids) {
        WszArg w((const char*)id);
        EXPECT_EQ((uintptr_t)w.Wsz(), id);
        EXPECT_TRUE(w.FPassThrough());
        WszArg wCounted;
        // The byte count beside an identifier must be ignored; using it would read five bytes at
        // that address.
        EXPECT_EQ((uintptr_t)wCounted.Convert((const char*)id, 5), id);
        EXPECT_EQ(wCounted.CwchConverted(), 0);
    }
}

// One WszArg serves several conversions in a row here, so each call has to replace what the
// previous one left: a short text, then a long one on the heap, then an empty one.
TEST(WszArgTest, CountedTextAndBadInput)
{
    WszArg w;
    EXPECT_STREQ(w.Wsz(), L"");                                 // nothing converted yet
    std::string text = std::string(szCyr) + "tail";
    wchar_t* wsz = w.Convert(text.c_str(), 4);                  // two Cyrillic letters only
    EXPECT_STREQ(wsz, L"\x041F\x0440");
    // With an explicit count the result leaves the terminator out, while the constructor's count
    // includes it. The text is still terminated, or the comparison above would run on.
    EXPECT_EQ(w.CwchConverted(), 2);
    std::string longText = Repeat("\xD0\x96", 200);
    // The count ends the conversion inside the text: 300 of its 400 bytes, at two bytes a letter,
    // are 150 letters.
    wsz = w.Convert(longText.c_str(), 300);                     // 150 letters, on the heap, terminated
    EXPECT_EQ(std::wstring(wsz), std::wstring(150, L'\x0416'));
    // A count of zero gives an empty text and not the 150 letters of the call before.
    wsz = w.Convert("abc", 0);
    EXPECT_EQ(wsz, w.Wsz());
    EXPECT_STREQ(wsz, L"");
    // The literals are split because a b directly after a hex escape would be read as one more hex
    // digit. The byte 0xFF cannot occur in valid UTF-8 and turns into a single U+FFFD.
    EXPECT_STREQ(w.Convert("a\xFF" "b", 3), L"a\xFFFD" L"b");   // the system's replacement
}

// 400 characters are too many for the inline buffer, so the constructor must allocate and fails.
// The argument then is an empty text in the inline buffer and not null, so it can still be handed
// to a system call; the failure itself shows up as the pending error.
TEST(WszArgTest, HeapFailureGivesEmptyText)
{
    ErcClear();
    std::string text(400, 'q');
    // Failing is switched on before the constructor runs and off right after it, so that the
    // checks, which may allocate themselves, are not hit.
    SetHeapFailCountdown(0, 1000000);
    {
        WszArg w(text.c_str());
        SetHeapFailCountdown(0, 0);
        EXPECT_STREQ(w.Wsz(), L"");
        EXPECT_TRUE(FInside(w.Wsz(), &w, sizeof w));
    }
    SetHeapFailCountdown(0, 0);
    EXPECT_TRUE(FErcLowMemory());
    // Left pending, the error would be seen by whichever test runs next.
    ErcClear();
    FHeapReserve();
}

// ---- Files: a 300-character path of Cyrillic and CJK names ----

TEST(WinUniFileTest, LongNonLatinPathRoundTrips)
{
    // One file is created, listed, read, copied, moved, protected and deleted under a path of 300
    // units, beyond the 260 of MAX_PATH that plain paths are normally held to. The folders go
    // last, innermost first.
    TempDir dir;
    // Folders of Cyrillic and CJK names until the file's path is exactly 300 UTF-16 units.
    const std::string names[] = {Repeat(szCyr, 7), Repeat(szCjk, 14), Repeat(szCyr, 6) + szCjk};
    std::string path = dir.Path();
    std::vector<std::string> folders;
    // The three names have 42, 42 and 39 units. Started below 230, a round adds at most 43 with
    // the backslash, so the path ends at 272 or less and leaves room for the file name.
    for (int i = 0; std::wstring(WszFromUtf8(path)).size() < 230; ++i) {
        path += "\\" + names[i % 3];
        folders.push_back(path);
        // Each level is made before the next is appended, since a folder can only be created in an
        // existing one.
        ASSERT_EQ(MkdirUtf8(path.c_str()), 1) << folders.size();
    }
    int cwchPath = (int)WszFromUtf8(path).size();
    std::string leaf = Repeat(szCjk, 1) + szCyr;
    // One unit for the backslash and four for ".txt", so the base is 1 + 9 + 4 = 14. With the
    // longest possible path that makes 272 + 14 = 286, still below 300.
    int cwchLeafBase = 1 + (int)WszFromUtf8(leaf).size() + 4;
    ASSERT_LT(cwchPath + cwchLeafBase, 300);
    // Pads the total to exactly 300. A path of 250 units gets 300 - 250 - 14 = 36 letters z, and
    // 250 + 1 + 9 + 36 + 4 is 300.
    leaf += std::string(300 - cwchPath - cwchLeafBase, 'z') + ".txt";
    std::string file = path + "\\" + leaf;
    ASSERT_EQ(WszFromUtf8(file).size(), 300u);

    // CREATE_NEW fails if the file is already there, so success also shows that the folder started
    // without it.
    HANDLE h = CreateFileUtf8(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << ::GetLastError();
    DWORD cb = 0;
    EXPECT_TRUE(::WriteFile(h, szCyr, sizeof szCyr - 1, &cb, nullptr));
    ::CloseHandle(h);

    // Found with the exact name, from both sides of the boundary.
    WIN32_FIND_DATAA fd;
    // The search pattern is as long as the path and needs the same treatment. The structure is the
    // narrow one, but its name field carries UTF-8.
    HANDLE hFind = FindFirstFileUtf8((path + "\\*.txt").c_str(), &fd);
    ASSERT_NE(hFind, INVALID_HANDLE_VALUE);
    EXPECT_EQ(std::string(fd.cFileName), leaf);
    EXPECT_EQ(fd.nFileSizeLow, sizeof szCyr - 1);
    // There is just one match so far; the copy and the moved file come later and have other
    // extensions.
    EXPECT_FALSE(FindNextFileUtf8(hFind, &fd));
    ::FindClose(hFind);
    WIN32_FIND_DATAW fdw;
    hFind = ::FindFirstFileW((L"\\\\?\\" + WszFromUtf8(path) + L"\\*.txt").c_str(), &fdw);
    ASSERT_NE(hFind, INVALID_HANDLE_VALUE);
    EXPECT_EQ(std::wstring(fdw.cFileName), WszFromUtf8(leaf));
    ::FindClose(hFind);
    // INVALID_FILE_ATTRIBUTES has all its bits set, the directory bit among them, so this check
    // fails for a file that is not found as well.
    EXPECT_EQ(GetFileAttributesUtf8(file.c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);

    // Read through the run time's opens as well.
    FILE* pf = FopenUtf8(file.c_str(), "rb");
    ASSERT_NE(pf, nullptr);
    // Starts zero-filled, which terminates the 12 bytes that fread puts into it for the text
    // comparison.
    char buf[64] = "";
    EXPECT_EQ(fread(buf, 1, sizeof buf, pf), sizeof szCyr - 1);
    fclose(pf);
    EXPECT_STREQ(buf, szCyr);
    int fd2 = OpenUtf8(file.c_str(), _O_RDONLY | _O_BINARY);
    ASSERT_GE(fd2, 0);
    _close(fd2);

    std::string copy = path + "\\" + szCjk + ".copy";
    // The last argument is the fail-if-exists flag, so the same call succeeds once and is refused
    // the second time.
    EXPECT_TRUE(CopyFileUtf8(file.c_str(), copy.c_str(), TRUE));
    EXPECT_FALSE(CopyFileUtf8(file.c_str(), copy.c_str(), TRUE));   // exists
    std::string moved = file + ".moved";
    EXPECT_TRUE(MoveFileUtf8(copy.c_str(), moved.c_str()));
    EXPECT_TRUE(SetFileAttributesUtf8(moved.c_str(), FILE_ATTRIBUTE_READONLY));
    // Windows refuses to delete a read-only file. The attribute has to be cleared again
    // afterwards, or the file would stay and keep its folder from being removed.
    EXPECT_FALSE(DeleteFileUtf8(moved.c_str()));
    EXPECT_TRUE(SetFileAttributesUtf8(moved.c_str(), FILE_ATTRIBUTE_NORMAL));
    EXPECT_TRUE(DeleteFileUtf8(moved.c_str()));
    EXPECT_TRUE(DeleteFileUtf8(file.c_str()));
    EXPECT_EQ(GetFileAttributesUtf8(file.c_str()), INVALID_FILE_ATTRIBUTES);
    // Backwards, because a folder can be removed only when it is empty and each one holds the
    // next.
    for (auto it = folders.rbegin(); it != folders.rend(); ++it)
        EXPECT_TRUE(RemoveDirectoryUtf8(it->c_str())) << *it;
    EXPECT_EQ(GetFileAttributesUtf8(folders[0].c_str()), INVALID_FILE_ATTRIBUTES);
}

// ExtendLongPath rewrites only what is too long for a plain path. The test also changes the
// current directory, which belongs to the whole process, and puts it back before the temporary
// folder goes.
TEST(WinUniFileTest, RelativeAndShortPathsAreLeftAlone)
{
    TempDir dir;
    std::string sub = dir / szCyr;
    ASSERT_EQ(MkdirUtf8(sub.c_str()), 1);
    EXPECT_EQ(MkdirUtf8(sub.c_str()), 0);   // exists
    char szOld[256];
    ASSERT_GT(GetCurrentDirectoryUtf8(sizeof szOld, szOld), 0u);
    // Relative paths are resolved against the current directory, so the long one below starts from
    // sub.
    ASSERT_TRUE(SetCurrentDirectoryUtf8(sub.c_str()));
    char szCur[256];
    GetCurrentDirectoryUtf8(sizeof szCur, szCur);
    EXPECT_EQ(std::string(szCur), sub);
    // A long relative path (with "..") is made absolute before it gets the long-path form.
    std::string rel = Repeat(std::string("..\\") + szCyr + "\\", 60) + "f.txt";
    // Each step goes up from sub and down into it again in 3 + 6 + 1 = 10 units. Sixty steps and
    // "f.txt" make 605 units that name nothing but sub\f.txt.
    ASSERT_GT(WszFromUtf8(rel).size(), 260u);
    HANDLE h = CreateFileUtf8(rel.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    EXPECT_NE(h, INVALID_HANDLE_VALUE);
    ::CloseHandle(h);
    EXPECT_TRUE(FFileExists(sub + "\\f.txt"));
    WszArg w(rel.c_str());
    w.ExtendLongPath();
    EXPECT_EQ(std::wstring(w.Wsz()), L"\\\\?\\" + WszFromUtf8(sub + "\\f.txt"));
    // A folder cannot be removed while it is the current directory.
    EXPECT_TRUE(SetCurrentDirectoryUtf8(szOld));

    WszArg wShort(sub.c_str());
    wShort.ExtendLongPath();
    EXPECT_EQ(std::wstring(wShort.Wsz()), WszFromUtf8(sub));
    std::string unc = "\\\\server\\share\\" + std::string(260, 'u');
    WszArg wUnc(unc.c_str());
    wUnc.ExtendLongPath();
    EXPECT_EQ(std::wstring(wUnc.Wsz()), L"\\\\?\\UNC\\server\\share\\" + std::wstring(260, L'u'));
    // A path that already has the prefix must not get a second one, however long it is.
    std::string already = "\\\\?\\C:\\" + std::string(300, 'a');
    WszArg wAlready(already.c_str());
    wAlready.ExtendLongPath();
    EXPECT_EQ(std::wstring(wAlready.Wsz()), WszFromUtf8(already));
}

// Checks wrappers that return a path through a caller's buffer or take paths inside a structure,
// in a folder with a CJK name.
TEST(WinUniFileTest, TempNamesSearchAndShellOperations)
{
    TempDir dir;
    std::string sub = dir / szCjk;
    ASSERT_EQ(MkdirUtf8(sub.c_str()), 1);
    char szTemp[260];
    // The 0 asks the system to pick a unique number, and in that case it also creates the file;
    // that is why the file exists two lines down.
    ASSERT_NE(GetTempFileNameUtf8(sub.c_str(), "cor", 0, szTemp), 0u);
    // rfind starting at position 0 can match only at the beginning, so this is a starts-with test.
    EXPECT_EQ(std::string(szTemp).rfind(sub + "\\cor", 0), 0u);
    EXPECT_TRUE(FFileExists(szTemp));

    char szFound[260];
    // Neither null nor a usable pointer: the check below can tell that the call stored null and
    // did not just leave the variable alone.
    char* pszPart = (char*)1;
    // Searching bytes for a backslash is sound in UTF-8, where no byte of a multi-byte character
    // is below 0x80.
    const char* szName = strrchr(szTemp, '\\') + 1;
    DWORD cch = SearchPathUtf8(sub.c_str(), szName, nullptr, sizeof szFound, szFound, &pszPart);
    EXPECT_GT(cch, 0u);
    EXPECT_STREQ(szFound, szTemp);
    // The wrapper does not report where the file part begins, so a caller has to find it in the
    // returned text.
    EXPECT_EQ(pszPart, nullptr);
    EXPECT_EQ(SearchPathUtf8(sub.c_str(), szName, nullptr, 5, szFound, nullptr), cch);   // too small: the count

    // One path each, handed over as a double-terminated list.
    std::string copy = sub + "\\" + szCyr + ".txt";
    SHFILEOPSTRUCTA op = {};
    op.wFunc = FO_COPY;
    // The string ends with a single zero, and so does the one in pTo. The second zero that the
    // shell needs to end its list has to be supplied during the conversion.
    op.pFrom = szTemp;
    op.pTo = copy.c_str();
    // Without this flag a prompt or progress window could hold up the test.
    op.fFlags = FOF_NO_UI;
    EXPECT_EQ(SHFileOperationUtf8(&op), 0);
    EXPECT_TRUE(FFileExists(copy));
    EXPECT_TRUE(FFileExists(szTemp));
    op.wFunc = FO_DELETE;
    op.pFrom = copy.c_str();
    op.pTo = nullptr;
    EXPECT_EQ(SHFileOperationUtf8(&op), 0);
    EXPECT_FALSE(FFileExists(copy));

    SHFILEINFOA sfi;
    // The fill makes untouched fields recognizable after the call.
    memset(&sfi, 'x', sizeof sfi);
    EXPECT_NE(SHGetFileInfoUtf8(sub.c_str(), 0, &sfi, 0, SHGFI_DISPLAYNAME | SHGFI_ATTRIBUTES), 0u);
    EXPECT_STREQ(sfi.szDisplayName, szCjk);
    EXPECT_EQ(sfi.szTypeName[0], 'x');   // not asked for: untouched
}

// A name set through the wrapper must open through the system's own wide call, which shows that it
// was converted and not just passed on consistently. The process number keeps two runs at the same
// time from sharing a mapping.
TEST(WinUniFileTest, FileMappingNames)
{
    std::string name = std::string("Local\\corlith-") + szCyr + std::to_string(::GetCurrentProcessId());
    // INVALID_HANDLE_VALUE as the file asks for memory backed by the paging file.
    HANDLE h = CreateFileMappingUtf8(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, name.c_str());
    ASSERT_NE(h, nullptr);
    // h must stay open until here, because the name goes away with the last handle to the mapping.
    HANDLE hOpen = OpenFileMappingUtf8(FILE_MAP_READ, FALSE, name.c_str());
    EXPECT_NE(hOpen, nullptr);
    HANDLE hWide = ::OpenFileMappingW(FILE_MAP_READ, FALSE, WszFromUtf8(name).c_str());
    EXPECT_NE(hWide, nullptr);
    ::CloseHandle(hWide);
    ::CloseHandle(hOpen);
    // A null name makes an unnamed mapping, so null has to reach the system as null.
    HANDLE hAnon = CreateFileMappingUtf8(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, nullptr);
    EXPECT_NE(hAnon, nullptr);
    ::CloseHandle(hAnon);
    ::CloseHandle(h);
}

// ---- Text results and the caller's buffer ----

// Fills a buffer with a guard byte after cb bytes; the guard must survive.
struct GuardedBuf {
    // The guard byte lies at index cb, so cb may be at most 599.
    char rgch[600];
    // Refills the whole array and remembers the size that the caller will announce. It must be
    // called again before each use, because the guard check looks at the size given last.
    char* Get(int cb)
    {
        memset(rgch, '#', sizeof rgch);
        cb_ = cb;
        return rgch;
    }
    // Looks at the first byte past the announced size only, the one a terminator written too far
    // would hit.
    bool FGuardIntact() const { return rgch[cb_] == '#'; }
    int cb_ = 0;
};

// The result is the number of bytes without the terminator when the text fits, and 0 with an empty
// text when it does not. A result of 0 therefore does not tell an unset variable from a buffer
// that is too small.
TEST(WinUniBufferTest, EnvironmentVariable)
{
    const wchar_t wszName[] = L"CORLITH_WINUNI_TEST";
    // Set through the wide call, so the stored text does not depend on any wrapper.
    ASSERT_TRUE(::SetEnvironmentVariableW(wszName, L"\x0416\x0416\x0416"));   // 3 units, 6 bytes
    GuardedBuf g;
    struct {
        int cb;
        DWORD cbResult;
        const char* sz;
    } cases[] = {
        {7, 6, "\xD0\x96\xD0\x96\xD0\x96"},   // fits
        {6, 0, ""},                           // UTF-8 needs 7
        {4, 0, ""},                           // 3 units need 4: still fits the wide buffer, not the bytes
        {3, 0, ""},                           // the value needs the whole size
        {300, 6, "\xD0\x96\xD0\x96\xD0\x96"},   // the heap road
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.cb);
        char* sz = g.Get(c.cb);
        EXPECT_EQ(GetEnvironmentVariableUtf8("CORLITH_WINUNI_TEST", sz, c.cb), c.cbResult);
        EXPECT_STREQ(sz, c.sz);
        EXPECT_TRUE(g.FGuardIntact());
    }
    ::SetEnvironmentVariableW(wszName, nullptr);
    EXPECT_EQ(GetEnvironmentVariableUtf8("CORLITH_WINUNI_TEST", g.Get(100), 100), 0u);
    EXPECT_STREQ(g.rgch, "");
}

// The folder and name wrappers take their buffer size in bytes but return the system's count in
// UTF-16 units, and return it even when the text does not fit. The result can serve neither as a
// byte length nor as a sign of success; an empty text is what shows the failure.
TEST(WinUniBufferTest, SystemFoldersAndNames)
{
    GuardedBuf g;
    char szFull[600];
    DWORD cwch = GetTempPathUtf8(sizeof szFull, szFull);
    ASSERT_GT(cwch, 3u);
    EXPECT_EQ(WszFromUtf8(szFull).size(), cwch);
    // One byte short of the text: the empty text, the system's count, nothing beyond the buffer.
    int cbShort = (int)strlen(szFull);
    EXPECT_EQ(GetTempPathUtf8(cbShort, g.Get(cbShort)), cwch);
    EXPECT_STREQ(g.rgch, "");
    EXPECT_TRUE(g.FGuardIntact());

    char szExe[600];
    wchar_t wszExe[MAX_PATH];
    ::GetModuleFileNameW(nullptr, wszExe, MAX_PATH);
    // The direct wide call gives the expected text and count, so the test does not depend on where
    // the program lies.
    EXPECT_EQ(GetModuleFileNameUtf8(nullptr, szExe, sizeof szExe), wcslen(wszExe));
    EXPECT_EQ(std::string(szExe), Utf8FromWsz(wszExe));
    EXPECT_EQ(GetModuleFileNameUtf8(nullptr, g.Get(4), 4), wcslen(wszExe));
    EXPECT_STREQ(g.rgch, "");
    EXPECT_TRUE(g.FGuardIntact());

    UINT cwchWin = GetWindowsDirectoryUtf8(szFull, sizeof szFull);
    EXPECT_GT(cwchWin, 0u);
    EXPECT_EQ(GetWindowsDirectoryUtf8(g.Get(2), 2), cwchWin);
    EXPECT_STREQ(g.rgch, "");

    DWORD cbUser = sizeof szFull;
    EXPECT_TRUE(GetUserNameUtf8(szFull, &cbUser));
    EXPECT_GT(strlen(szFull), 0u);
    // The system's own call stores the length in this variable. Through the wrapper the caller has
    // to measure the text.
    EXPECT_EQ(cbUser, sizeof szFull);   // not updated

    std::string atomName = std::string(szCyr) + szCjk + "-atom";
    ATOM atom = GlobalAddAtomUtf8(atomName.c_str());
    ASSERT_NE(atom, 0);
    EXPECT_EQ(GlobalGetAtomNameUtf8(atom, szFull, sizeof szFull), WszFromUtf8(atomName).size());
    EXPECT_EQ(std::string(szFull), atomName);
    // 12 + 9 + 5 = 26 bytes without the terminator, so a buffer of this size is one byte short.
    // The result is 14 units, 6 + 3 + 5, either way.
    int cbAtom = (int)atomName.size();
    EXPECT_EQ(GlobalGetAtomNameUtf8(atom, g.Get(cbAtom), cbAtom), WszFromUtf8(atomName).size());
    EXPECT_STREQ(g.rgch, "");
    EXPECT_TRUE(g.FGuardIntact());
    ::GlobalDeleteAtom(atom);

    // The third field is the day of the week, so 4 stands for Thursday and the 15 after it is the
    // day of the month.
    SYSTEMTIME st = {2021, 7, 4, 15, 9, 5, 7, 0};
    // Unlike the folder calls, the date and time calls count the terminator: ten characters give
    // 11, and eight give 9 below.
    EXPECT_EQ(GetDateFormatUtf8(LOCALE_INVARIANT, 0, &st, "yyyy-MM-dd", szFull, sizeof szFull), 11);
    EXPECT_STREQ(szFull, "2021-07-15");
    EXPECT_EQ(GetTimeFormatUtf8(LOCALE_INVARIANT, 0, &st, "HH:mm:ss", szFull, sizeof szFull), 9);
    EXPECT_STREQ(szFull, "09:05:07");
    // Ten bytes hold the characters but not the terminator. The result is still 11, and the empty
    // text tells the failure.
    EXPECT_EQ(GetDateFormatUtf8(LOCALE_INVARIANT, 0, &st, "yyyy-MM-dd", g.Get(10), 10), 11);
    EXPECT_STREQ(g.rgch, "");
}

// ---- Registry strings ----

const char szTestKey[] = "SOFTWARE\\Tamberlyn\\CorlithTest\\winuni";

// Gives each test an empty key of its own. The tree is deleted before a test as well as after it,
// since values left by an interrupted run would upset the checks that expect a value or key to be
// missing.
class WinUniRegTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::RegDeleteTreeW(HKEY_CURRENT_USER, WszFromUtf8(szTestKey).c_str());
        ASSERT_EQ(RegCreateKeyExUtf8(HKEY_CURRENT_USER, szTestKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hkey,
                                     nullptr),
                  ERROR_SUCCESS);
    }
    // The handle is closed before the key under it is deleted, subkeys included.
    void TearDown() override
    {
        ::RegCloseKey(hkey);
        ::RegDeleteTreeW(HKEY_CURRENT_USER, WszFromUtf8(szTestKey).c_str());
    }
    // Counts the size in UTF-8 bytes with the terminator, as a caller of the narrow function
    // would. The wrapper has to turn it into the byte count of the UTF-16 text.
    LONG Set(const char* szName, const std::string& value)
    {
        return RegSetValueExUtf8(hkey, szName, 0, REG_SZ, (const BYTE*)value.c_str(), (DWORD)value.size() + 1);
    }
    HKEY hkey = nullptr;
};

// Strings are converted in both directions and their sizes with them, while other types pass byte
// for byte. The size variable is both input and output, so it is set again before each query.
TEST_F(WinUniRegTest, StringsRoundTripWithTheirSizes)
{
    std::string value = std::string(szCyr) + " " + szCjk;
    ASSERT_EQ(Set(szCyr, value), ERROR_SUCCESS);
    // Stored as UTF-16 with twice the units (terminator included) as its byte count.
    wchar_t wsz[64];
    DWORD cb = sizeof wsz, type = 0;
    ASSERT_EQ(::RegQueryValueExW(hkey, WszFromUtf8(szCyr).c_str(), nullptr, &type, (BYTE*)wsz, &cb), ERROR_SUCCESS);
    EXPECT_EQ(type, (DWORD)REG_SZ);
    EXPECT_EQ(std::wstring(wsz), WszFromUtf8(value));
    // The value has 6 + 1 + 3 = 10 units, so (10 + 1) * 2 = 22 bytes are stored, where 23 were
    // handed in.
    EXPECT_EQ(cb, (WszFromUtf8(value).size() + 1) * 2);

    char buf[256];
    DWORD cbBuf = sizeof buf;
    type = 0;
    EXPECT_EQ(RegQueryValueExUtf8(hkey, szCyr, nullptr, &type, (BYTE*)buf, &cbBuf), ERROR_SUCCESS);
    EXPECT_EQ(std::string(buf), value);
    // 12 + 1 + 9 = 22 bytes and the terminator: the size reported is that of the UTF-8 text and
    // not the stored one.
    EXPECT_EQ(cbBuf, value.size() + 1);
    EXPECT_EQ(type, (DWORD)REG_SZ);

    // A text of 300 characters is stored whole.
    std::string longValue = Repeat("\xD0\x96", 300);
    ASSERT_EQ(Set("long", longValue), ERROR_SUCCESS);
    char bufLong[700];
    cbBuf = sizeof bufLong;
    EXPECT_EQ(RegQueryValueExUtf8(hkey, "long", nullptr, nullptr, (BYTE*)bufLong, &cbBuf), ERROR_SUCCESS);
    EXPECT_EQ(std::string(bufLong), longValue);

    // 255 ASCII characters fit a 256-byte buffer, though their UTF-16 form is twice as long.
    std::string ascii(255, 'a');
    ASSERT_EQ(Set("ascii", ascii), ERROR_SUCCESS);
    // The announced size counts, not the 700 bytes of the array: 255 characters and the terminator
    // fit exactly, and with 255 below they do not. The stored form takes 512 bytes, more than the
    // announced buffer could take directly.
    cbBuf = 256;
    EXPECT_EQ(RegQueryValueExUtf8(hkey, "ascii", nullptr, nullptr, (BYTE*)bufLong, &cbBuf), ERROR_SUCCESS);
    EXPECT_EQ(std::string(bufLong), ascii);
    cbBuf = 255;
    EXPECT_EQ(RegQueryValueExUtf8(hkey, "ascii", nullptr, nullptr, (BYTE*)bufLong, &cbBuf), ERROR_MORE_DATA);

    // Not text, so the four bytes must come back as they were; a conversion would garble them.
    DWORD dw = 0x12345678;
    ASSERT_EQ(RegSetValueExUtf8(hkey, "dword", 0, REG_DWORD, (const BYTE*)&dw, 4), ERROR_SUCCESS);
    DWORD dwRead = 0;
    cbBuf = 4;
    EXPECT_EQ(RegQueryValueExUtf8(hkey, "dword", nullptr, &type, (BYTE*)&dwRead, &cbBuf), ERROR_SUCCESS);
    EXPECT_EQ(dwRead, dw);
    EXPECT_EQ(type, (DWORD)REG_DWORD);
    cbBuf = 3;
    EXPECT_EQ(RegQueryValueExUtf8(hkey, "dword", nullptr, &type, (BYTE*)&dwRead, &cbBuf), ERROR_MORE_DATA);
    EXPECT_EQ(RegDeleteValueUtf8(hkey, "dword"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueUtf8(hkey, "dword"), ERROR_FILE_NOT_FOUND);
}

// A value that does not fit must fail as a whole, because the front part of a text could pass for
// the real one. The sizes follow from 90 units: (90 + 1) * 2 = 182 bytes stored and 90 * 3 + 1 =
// 271 converted.
TEST_F(WinUniRegTest, StringsThatDoNotFitAreFailures)
{
    std::string cjk = Repeat(szCjk, 30);   // 90 units: 182 bytes of UTF-16, 271 of UTF-8 (terminators included)
    ASSERT_EQ(Set("cjk", cjk), ERROR_SUCCESS);
    struct {
        DWORD cb;
        LONG res;
    } cases[] = {
        {100, ERROR_MORE_DATA},   // not even the UTF-16 form fits
        {256, ERROR_MORE_DATA},   // the UTF-16 form fits, the UTF-8 one does not
        {270, ERROR_MORE_DATA},   // the terminator does not fit
        {271, ERROR_SUCCESS},
    };
    GuardedBuf g;
    for (auto& c : cases) {
        SCOPED_TRACE(c.cb);
        DWORD cb = c.cb;
        char* sz = g.Get((int)c.cb);
        sz[0] = 'x';
        EXPECT_EQ(RegQueryValueExUtf8(hkey, "cjk", nullptr, nullptr, (BYTE*)sz, &cb), c.res);
        EXPECT_TRUE(g.FGuardIntact());
        if (c.res == ERROR_SUCCESS) {
            EXPECT_EQ(std::string(sz), cjk);
            EXPECT_EQ(cb, 271u);
        } else {
            // Three bytes are the first character of the value, so even one copied character would
            // be noticed.
            EXPECT_NE(std::string(sz, 3), std::string(szCjk, 3));   // never a cut text
        }
    }
    // Sizes the wrapper refuses without asking the registry (the value does not exist).
    char buf[16];
    // One more than 1024 * 1024. The value does not exist, so a question to the registry would
    // give ERROR_FILE_NOT_FOUND, as the last check shows; a result of 24 means the refusal came
    // first.
    DWORD cb = 1048577;
    EXPECT_EQ(RegQueryValueExUtf8(hkey, "missing", nullptr, nullptr, (BYTE*)buf, &cb), 24);
    cb = sizeof buf;
    // Asking for the size alone with a null buffer, as the system's function allows, is not
    // possible through this wrapper.
    EXPECT_EQ(RegQueryValueExUtf8(hkey, "missing", nullptr, nullptr, nullptr, &cb), 24);
    EXPECT_EQ(RegQueryValueExUtf8(hkey, "missing", nullptr, nullptr, (BYTE*)buf, nullptr), 24);
    EXPECT_EQ(RegQueryValueExUtf8(hkey, "missing", nullptr, nullptr, (BYTE*)buf, &cb), ERROR_FILE_NOT_FOUND);
}

// Both the key's name and its class text are converted. The wide calls check what was stored, then
// the wrappers open the same key.
TEST_F(WinUniRegTest, KeysWithNonLatinNames)
{
    HKEY hsub = nullptr;
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyExUtf8(hkey, szCjk, 0, szCyr, 0, KEY_ALL_ACCESS, nullptr, &hsub, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, (DWORD)REG_CREATED_NEW_KEY);
    ::RegCloseKey(hsub);
    HKEY hWide = nullptr;
    EXPECT_EQ(::RegOpenKeyExW(hkey, WszFromUtf8(szCjk).c_str(), 0, KEY_READ, &hWide), ERROR_SUCCESS);
    wchar_t wszClass[32];
    DWORD cwchClass = 32;
    // The class text is stored with the key and is read back through this query; its size is
    // counted in units here.
    EXPECT_EQ(::RegQueryInfoKeyW(hWide, wszClass, &cwchClass, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(std::wstring(wszClass), WszFromUtf8(szCyr));
    ::RegCloseKey(hWide);
    HKEY hOpen = nullptr;
    EXPECT_EQ(RegOpenKeyExUtf8(hkey, szCjk, 0, KEY_READ, &hOpen), ERROR_SUCCESS);
    ::RegCloseKey(hOpen);
    EXPECT_EQ(RegOpenKeyUtf8(hkey, szCjk, &hOpen), ERROR_SUCCESS);
    ::RegCloseKey(hOpen);
    // szCyr was given as the class and not as a name, so no key can be opened by it.
    EXPECT_EQ(RegOpenKeyExUtf8(hkey, szCyr, 0, KEY_READ, &hOpen), ERROR_FILE_NOT_FOUND);
}

// ---- Windows, menus and resources (identifiers pass, text converts) ----

LPARAM lParamSeen;
// A copy of the text and not the pointer, because the converted string need not outlive the call
// that sent it.
std::wstring wszSeen;

// Answers a single message with 77, so that the sender can check that the result comes back too.
// FIsIdPv keeps a small lParam from being followed as a pointer, since the tests send numbers as
// well as text.
LRESULT CALLBACK RecordingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_USER + 1) {
        lParamSeen = lParam;
        wszSeen = FIsIdPv((void*)lParam) ? L"" : (const wchar_t*)lParam;
        return 77;
    }
    return ::DefWindowProcW(hwnd, msg, wParam, lParam);
}

// One window, never shown, carries all the checks: found by class and title, its text read and
// set, messages sent to it, and a child control used as a dialog item. In each place a number must
// pass as it is and a text must be converted.
TEST(WinUniWindowTest, ClassesWindowsMessagesAndMenus)
{
    std::string className = std::string("CorlithTest") + szCyr;
    WNDCLASSA wc = {};
    wc.lpfnWndProc = RecordingProc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = className.c_str();
    ATOM atom = RegisterClassUtf8(&wc);
    ASSERT_NE(atom, 0);
    std::string title = std::string(szCjk) + " " + szCyr;
    // The class named by its atom: an identifier.
    HWND hwnd = CreateWindowExUtf8(0, (const char*)(uintptr_t)atom, title.c_str(), WS_OVERLAPPEDWINDOW, 0, 0, 100,
                                   100, nullptr, nullptr, wc.hInstance, nullptr);
    ASSERT_NE(hwnd, nullptr) << "needs a display";
    EXPECT_EQ(FindWindowUtf8(className.c_str(), title.c_str()), hwnd);
    // A null title matches any title, so null must not become an empty text on the way.
    EXPECT_EQ(FindWindowUtf8((const char*)(uintptr_t)atom, nullptr), hwnd);

    GuardedBuf g;
    char sz[300];
    EXPECT_EQ(GetWindowTextUtf8(hwnd, sz, sizeof sz), (int)title.size());
    EXPECT_EQ(std::string(sz), title);
    // The length without the terminator, which makes the buffer one byte short.
    int cbTitle = (int)title.size();
    EXPECT_EQ(GetWindowTextUtf8(hwnd, g.Get(cbTitle), cbTitle), 0);
    EXPECT_STREQ(g.rgch, "");
    EXPECT_TRUE(g.FGuardIntact());
    // This result counts UTF-16 units, 11 + 6 = 17 for a text of 23 bytes, whereas
    // GetWindowTextUtf8 above counts bytes.
    EXPECT_EQ(GetClassNameUtf8(hwnd, sz, sizeof sz), (int)WszFromUtf8(className).size());
    EXPECT_EQ(std::string(sz), className);
    // At most 254 units of a long text are read.
    std::string longTitle = Repeat("\xD0\x96", 300);
    EXPECT_TRUE(SetWindowTextUtf8(hwnd, longTitle.c_str()));
    char szLong[700];
    // The buffer would hold all 600 bytes, so the stop at 254 letters, or 508 bytes, is the
    // wrapper's own limit.
    EXPECT_EQ(GetWindowTextUtf8(hwnd, szLong, sizeof szLong), 254 * 2);

    EXPECT_EQ(SendMessageTextUtf8(hwnd, WM_USER + 1, 0, (const char*)0x1234), 77);
    EXPECT_EQ(lParamSeen, 0x1234);
    EXPECT_EQ(SendMessageTextUtf8(hwnd, WM_USER + 1, 0, szCyr), 77);
    EXPECT_EQ(wszSeen, WszFromUtf8(szCyr));
    // The raw form does not look at lParam at all, for messages whose parameter is not text.
    EXPECT_EQ(SendMessageRaw(hwnd, WM_USER + 1, 0, 0x5678), 77);
    EXPECT_EQ(lParamSeen, 0x5678);

    HMENU hmenu = ::CreatePopupMenu();
    EXPECT_TRUE(AppendMenuUtf8(hmenu, MF_STRING, 10, szCyr));
    EXPECT_TRUE(InsertMenuUtf8(hmenu, 0, MF_BYPOSITION | MF_STRING, 11, szCjk));
    // Its address is all that is used. For an owner-drawn item the string argument is the caller's
    // own data, which must be neither read nor converted.
    int sentinel;
    EXPECT_TRUE(AppendMenuUtf8(hmenu, MF_OWNERDRAW, 12, (const char*)&sentinel));
    wchar_t wsz[32];
    ::GetMenuStringW(hmenu, 10, wsz, 32, MF_BYCOMMAND);
    EXPECT_EQ(std::wstring(wsz), WszFromUtf8(szCyr));
    ::GetMenuStringW(hmenu, 0, wsz, 32, MF_BYPOSITION);
    EXPECT_EQ(std::wstring(wsz), WszFromUtf8(szCjk));
    MENUITEMINFOW mii = {};
    mii.cbSize = sizeof mii;
    mii.fMask = MIIM_DATA;
    ASSERT_TRUE(::GetMenuItemInfoW(hmenu, 12, FALSE, &mii));
    EXPECT_EQ(mii.dwItemData, (ULONG_PTR)&sentinel);   // owner-drawn data untouched
    ::DestroyMenu(hmenu);

    // A dialog-like child: item texts.
    HWND hEdit = CreateWindowUtf8("EDIT", szCyr, WS_CHILD, 0, 0, 50, 20, hwnd, (HMENU)(UINT_PTR)42,
                                  wc.hInstance, nullptr);
    // The item functions work on any parent window: they find the child by the number 42 given in
    // place of its menu.
    ASSERT_NE(hEdit, nullptr);
    EXPECT_EQ(GetDlgItemTextUtf8(hwnd, 42, sz, sizeof sz), (UINT)strlen(szCyr));
    EXPECT_STREQ(sz, szCyr);
    EXPECT_TRUE(SetDlgItemTextUtf8(hwnd, 42, szCjk));
    EXPECT_EQ(GetDlgItemTextUtf8(hwnd, 42, sz, sizeof sz), (UINT)strlen(szCjk));
    EXPECT_STREQ(sz, szCjk);
    // Five bytes would hold one of the three characters, yet nothing is given instead of a part.
    EXPECT_EQ(GetDlgItemTextUtf8(hwnd, 42, g.Get(5), 5), 0u);   // does not fit
    EXPECT_STREQ(g.rgch, "");
    EXPECT_TRUE(g.FGuardIntact());

    ::DestroyWindow(hwnd);
    ::UnregisterClassW((LPCWSTR)(uintptr_t)atom, wc.hInstance);
}

// With no module, 32512 names the system's arrow cursor and also its application icon. These are
// shared objects, so the wrapper and the wide call must give the same handle, and none of them is
// destroyed.
TEST(WinUniWindowTest, ResourceIdentifiersAndModules)
{
    EXPECT_EQ(LoadCursorUtf8(nullptr, MAKEINTRESOURCEA(32512)), ::LoadCursorW(nullptr, IDC_ARROW));
    EXPECT_NE(LoadCursorUtf8(nullptr, MAKEINTRESOURCEA(32512)), nullptr);
    EXPECT_EQ(LoadIconUtf8(nullptr, MAKEINTRESOURCEA(32512)), ::LoadIconW(nullptr, IDI_APPLICATION));
    EXPECT_EQ(LoadImageUtf8(nullptr, MAKEINTRESOURCEA(32512), IMAGE_CURSOR, 0, 0, LR_SHARED | LR_DEFAULTSIZE),
              ::LoadImageW(nullptr, IDC_ARROW, IMAGE_CURSOR, 0, 0, LR_SHARED | LR_DEFAULTSIZE));
    EXPECT_EQ(GetModuleHandleUtf8(nullptr), ::GetModuleHandleW(nullptr));
    HMODULE hUser = GetModuleHandleUtf8("user32.dll");
    EXPECT_EQ(hUser, ::GetModuleHandleW(L"user32.dll"));
    // The library is loaded already, so this returns the same handle and raises its use count,
    // which FreeLibrary lowers again.
    EXPECT_EQ(LoadLibraryUtf8("user32.dll"), hUser);
    ::FreeLibrary(hUser);
    EXPECT_EQ(LoadLibraryUtf8(szCyr), nullptr);
    // A text name and an identifier as the type in one call; each argument is judged by itself.
    EXPECT_EQ(FindResourceUtf8(nullptr, "NOSUCH", MAKEINTRESOURCEA(10)), nullptr);
    // Opening a session connects to nothing, so the test needs no network.
    HINTERNET hinet = InternetOpenUtf8("Corlith/4.0", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    EXPECT_NE(hinet, nullptr);
    ::InternetCloseHandle(hinet);
}

// The counts given to the text functions are UTF-8 bytes and have to be turned into units. Each
// result is compared with the wide call for the same letters in the same device context, so the
// font does not matter.
TEST(WinUniWindowTest, CountedTextMeasuresExactlyItsBytes)
{
    HDC hdc = ::CreateCompatibleDC(nullptr);
    ASSERT_NE(hdc, nullptr);
    // Starts at -1, so the width of 0 for the empty text must have been stored by the call.
    SIZE size = {-1, -1}, sizeWide;
    EXPECT_TRUE(GetTextExtentUtf8(hdc, "", 0, &size));
    EXPECT_EQ(size.cx, 0);
    std::string text = std::string(szCyr) + "abc";
    ASSERT_TRUE(GetTextExtentUtf8(hdc, text.c_str(), 4, &size));   // two letters of six
    ::GetTextExtentPoint32W(hdc, L"\x041F\x0440", 2, &sizeWide);
    EXPECT_EQ(size.cx, sizeWide.cx);
    EXPECT_GT(size.cx, 0);
    // The width is in the low word and the height in the high word of the result.
    DWORD dw = GetTabbedTextExtentUtf8(hdc, text.c_str(), (int)text.size(), 0, nullptr);
    EXPECT_EQ(dw, ::GetTabbedTextExtentW(hdc, WszFromUtf8(text).c_str(), (int)WszFromUtf8(text).size(), 0, nullptr));
    RECT rc = {0, 0, 1000, 1000};
    // DT_CALCRECT draws nothing and stores the size in rc. DT_MODIFYSTRING allows the system to
    // write to its text, which must be the converted copy, since the original is constant.
    EXPECT_GT(DrawTextUtf8(hdc, text.c_str(), -1, &rc, DT_CALCRECT | DT_SINGLELINE | DT_MODIFYSTRING), 0);
    // The text has no tabs, so the tabbed measure above gives the same width.
    EXPECT_EQ(rc.right, (LONG)LOWORD(dw));
    ::DeleteDC(hdc);
}

// ---- Processes ----

TEST_CHILD(winuni_cmdline)
{
    (void)szArg;
    // This part runs in the child process and reports through its exit code: 1 for the argument
    // found in the command line, 2 for the right folder.
    wchar_t wszDir[MAX_PATH];
    ::GetCurrentDirectoryW(MAX_PATH, wszDir);
    std::wstring cmd = ::GetCommandLineW();
    std::wstring dir = wszDir;
    bool fArg = cmd.find(WszFromUtf8(std::string(szCyr) + szCjk)) != std::wstring::npos;
    // The length is checked first, because size() - 3 would wrap around for a shorter text. The
    // last three units are the folder's name.
    bool fDir = dir.size() >= 3 && dir.compare(dir.size() - 3, 3, WszFromUtf8(szCjk)) == 0;
    return (fArg ? 1 : 0) | (fDir ? 2 : 0);
}

// Starts the test program itself again, with an option that names the child part above. The exit
// code 3 is 1 | 2, so the argument and the folder both arrived.
TEST(WinUniProcessTest, CommandLineAndFolderReachTheChild)
{
    TempDir dir;
    std::string cwd = dir / szCjk;
    ASSERT_EQ(MkdirUtf8(cwd.c_str()), 1);
    char szExe[300];
    GetModuleFileNameUtf8(nullptr, szExe, sizeof szExe);
    // The quotes keep a program path with blanks together, since no separate program name is given
    // below and the system takes it from the command line.
    std::string cmd = std::string("\"") + szExe + "\" --corlith-child=winuni_cmdline " + szCyr + szCjk;
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    ASSERT_TRUE(CreateProcessUtf8(nullptr, cmd.c_str(), nullptr, nullptr, FALSE, 0, nullptr, cwd.c_str(), &si, &pi));
    // The wait is limited to a minute so that a child that hangs fails the test and does not block
    // it.
    ASSERT_EQ(::WaitForSingleObject(pi.hProcess, 60000), WAIT_OBJECT_0);
    DWORD code = 0;
    ::GetExitCodeProcess(pi.hProcess, &code);
    EXPECT_EQ(code, 3u);
    ::CloseHandle(pi.hProcess);
    ::CloseHandle(pi.hThread);
}

// ---- File dialogs: a hook fills in the name and presses OK ----

std::wstring wszDialogInput;

// For Explorer-style dialogs hdlg is a child window made for the hook, and the dialog proper is
// its parent. The name goes into both possible name controls, since a dialog has either the combo
// box or the edit field. OK is posted and not sent, so that it is handled after the initialization
// has returned.
UINT_PTR CALLBACK AutoOkHook(HWND hdlg, UINT msg, WPARAM, LPARAM lParam)
{
    if (msg == WM_NOTIFY && ((NMHDR*)lParam)->code == CDN_INITDONE) {
        HWND hdlgMain = ::GetParent(hdlg);
        ::SendMessageW(hdlgMain, CDM_SETCONTROLTEXT, 0x47C /* cmb13 */, (LPARAM)wszDialogInput.c_str());
        ::SendMessageW(hdlgMain, CDM_SETCONTROLTEXT, 0x480 /* edt1 */, (LPARAM)wszDialogInput.c_str());
        ::PostMessageW(hdlgMain, WM_COMMAND, IDOK, 0);
    }
    return 0;
}

// Each dialog takes its input from wszDialogInput, which must therefore be set before the call.
// The files are written first because the open dialogs insist on existing ones.
TEST(WinUniDialogTest, SaveAndOpenDialogsReturnUtf8Paths)
{
    TempDir dir;
    std::string folder = dir / szCyr;
    ASSERT_EQ(MkdirUtf8(folder.c_str()), 1);
    std::string nameA = std::string(szCjk) + ".txt", nameB = "b.txt";
    ASSERT_TRUE(FWriteWholeFile(folder + "\\" + nameA, "a"));
    ASSERT_TRUE(FWriteWholeFile(folder + "\\" + nameB, "b"));

    // The dialog takes this buffer's text as the name to begin with, so it must start empty.
    char szFile[400] = "";
    OPENFILENAMEA ofn = {};
    ofn.lStructSize = sizeof ofn;
    // The literal's own terminator follows the last written zero and forms the double zero that
    // ends the list. The wrapper has to convert past the single zeros inside.
    ofn.lpstrFilter = "Text\0*.txt\0All\0*.*\0";
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = szFile;
    ofn.nMaxFile = sizeof szFile;
    ofn.lpstrInitialDir = folder.c_str();
    ofn.lpstrTitle = szCyr;
    // The hook runs only with its flag set. OFN_NOCHANGEDIR keeps the dialog from leaving the
    // process in the temporary folder.
    ofn.Flags = OFN_EXPLORER | OFN_ENABLEHOOK | OFN_NOCHANGEDIR;
    ofn.lpfnHook = AutoOkHook;
    wszDialogInput = WszFromUtf8(std::string(szCyr) + ".txt");
    ASSERT_TRUE(GetSaveFileNameUtf8(&ofn)) << ::CommDlgExtendedError();
    EXPECT_EQ(std::string(szFile), folder + "\\" + szCyr + ".txt");
    // With the Cyrillic folder name this is not the byte position of the name in szFile.
    EXPECT_EQ(ofn.nFileOffset, WszFromUtf8(folder).size() + 1);   // in UTF-16 units

    // The fill shows that the zeros found later were written by the call; the first byte must
    // still be zero for an empty start.
    memset(szFile, 'x', sizeof szFile);
    szFile[0] = 0;
    ofn.Flags = OFN_EXPLORER | OFN_ENABLEHOOK | OFN_NOCHANGEDIR | OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST;
    wszDialogInput = L"\"" + WszFromUtf8(nameA) + L"\" \"" + WszFromUtf8(nameB) + L"\"";
    ASSERT_TRUE(GetOpenFileNameUtf8(&ofn)) << ::CommDlgExtendedError();
    // Folder, the names, and an empty item.
    std::string expect = folder + '\0' + nameA + '\0' + nameB + '\0' + '\0';
    // Built with an explicit length, because the list has zeros inside.
    std::string got(szFile, expect.size());
    std::string gotSwapped = folder + '\0' + nameB + '\0' + nameA + '\0' + '\0';
    // The dialog may return the selected names in either order.
    EXPECT_TRUE(got == expect || got == gotSwapped);

    // A buffer that holds the folder and one name only: the selection is refused, nothing written.
    char szSmall[200];
    ofn.lpstrFile = szSmall;
    // Counts the folder with its zero, one name with its zero, and the final zero. The second name
    // of 40 bytes has no room.
    ofn.nMaxFile = (DWORD)(folder.size() + 1 + nameA.size() + 2);
    memset(szSmall, 'x', sizeof szSmall);
    szSmall[0] = 0;
    wszDialogInput = L"\"" + WszFromUtf8(nameA) + L"\" \"" + WszFromUtf8(std::string(40, 'b')) + L"\"";
    // The file must exist, or the dialog would object to the name itself and not get as far as the
    // full buffer.
    ASSERT_TRUE(FWriteWholeFile(folder + "\\" + std::string(40, 'b'), "b"));
    EXPECT_FALSE(GetOpenFileNameUtf8(&ofn));
    EXPECT_EQ(FileDialogErrorUtf8(), (DWORD)FNERR_BUFFERTOOSMALL);
    // The second byte is looked at, because the first was zero beforehand and would not show a
    // write.
    EXPECT_EQ(szSmall[1], 'x');
}

} // namespace
