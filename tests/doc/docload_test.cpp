// Loading files: encodings, line ends, long lines, binary names and bad input.
#include <gtest/gtest.h>
#include "testutil.h"
#include "doc/docedit.h"
#include "doc/docfetch.h"
#include "doc/docload.h"
#include "shell/config.h"
#include "shell/hubinit.h"
#include "toolbox/dlgalert.h"
#include "toolbox/erc.h"
#include "toolbox/heap.h"
#include "toolbox/strings.h"
#include <random>
#include <string>
#include <vector>

namespace {

// Writes bytes to a file in a temporary folder, opens it through the loader and compares the
// resulting code page, line end kind, flags, runs and lines with what the bytes should give. Open
// records each document it gets in docs, and TearDown frees those before the folder object goes
// away. A test that calls another open function adds its document to docs itself, or frees it
// itself, but never both, since that would free it twice. Tests change options and the mapping
// switch freely because TearDown sets them back.
class DocLoad : public ::testing::Test {
protected:
    void TearDown() override
    {
        for (Doc* pdoc : docs)
            DocFree(pdoc, false);
        // These settings and the pending error are shared by all tests in the process; without the
        // resets, a test that turns UseEofChar on would change how the next one reads its files.
        FileOpts() = FileOptions();
        EnableFileMapping(true);
        ErcClear();
    }
    // Returns null when the loader refuses the file instead of asserting, because some tests
    // expect the refusal. A cp of -1 leaves the choice of encoding to the loader.
    Doc* Open(const std::string& name, const std::string& data, int32_t cp = -1)
    {
        std::string path = dir.Make(name, data);
        Doc* pdoc = PdocOpenWithEncoding(path.c_str(), -1, false, cp);
        if (pdoc)
            docs.push_back(pdoc);
        return pdoc;
    }
    static std::vector<std::string> Lines(Doc* pdoc)
    {
        std::vector<std::string> v;
        for (int32_t ln = 0; ln < pdoc->cln; ++ln) {
            Sln sln;
            DocFetchLine(pdoc, ln, &sln);
            // The length comes from cch and not from a terminator, so a line that holds zero bytes
            // is copied whole.
            v.emplace_back(sln.rgch, sln.cch);
        }
        return v;
    }
    TempDir dir;
    std::vector<Doc*> docs;
};

using Lns = std::vector<std::string>;

TEST_F(DocLoad, FixturesOpenWithTheirTextEncodingAndLineEnds)
{
    const std::string e = "\xc3\xa9";   // é in UTF-8
    struct {
        const char* name;
        std::string data;
        int32_t cpAsk;
        // A byte order mark adds 1048576 to the code page: 65001 + 1048576 = 1113577 for UTF-8 and
        // 1200 + 1048576 = 1049776 for UTF-16.
        int32_t cp;
        // 0 when the file has no line end, 1 for CR LF, 2 for LF, 3 for CR. In mixed.txt two CR LF
        // against one LF give 1.
        int kind;
        bool fFinalEol;
        Lns lines;
    } cases[] = {
        {"crlf.txt", "a\r\nb\r\n", -1, 65001, 1, true, {"a", "b"}},
        {"lf.txt", "a\nb\n", -1, 65001, 2, true, {"a", "b"}},
        {"cr.txt", "a\rb\r", -1, 65001, 3, true, {"a", "b"}},
        {"mixed.txt", "a\r\nb\nc\r\n", -1, 65001, 1, true, {"a", "b", "c"}},
        {"noeol.txt", "a\r\nlast", -1, 65001, 1, false, {"a", "last"}},
        {"one.txt", "only", -1, 65001, 0, false, {"only"}},
        {"utf8.txt", "caf" + e + "\r\n", -1, 65001, 1, true, {"caf" + e}},
        {"utf8bom.txt", "\xef\xbb\xbf" "caf" + e + "\r\n", -1, 1113577, 1, true, {"caf" + e}},
        {"utf16bom.txt", std::string("\xff\xfe" "a\0 \0\xe9\0\r\0\n\0", 12), -1, 1049776, 1, true, {"a " + e}},
        {"utf16.txt", std::string("x\0 \0y\0\n\0", 8), -1, 1200, 2, true, {"x y"}},
        {"cp1252.txt", "caf\xe9\r\n", 1252, 1252, 1, true, {"caf" + e}},
        {"crinside.txt", "c\r\na\rb\r\n", -1, 65001, 1, true, {"c", "a\rb"}},
        // A lone CR before the first line end counts as CR line ends.
        {"crfirst.txt", "a\rb\r\n", -1, 65001, 3, false, {"a", "b", "\n"}},
    };
    // The same text whether the file is mapped, read through the cache (mapping off, or a
    // document opened for one pass) or converted from either.
    enum { openMapped, openUnmapped, openTransient };
    for (int way : {openMapped, openUnmapped, openTransient}) {
        // Mapping stays on for the transient pass, so a missing mapping there comes from the way
        // the document was opened and not from this switch.
        EnableFileMapping(way != openUnmapped);
        for (auto& c : cases) {
            // PdocOpenTransient is given no encoding, so a case that has to ask for one cannot run
            // this way.
            if (way == openTransient && c.cpAsk != -1)
                continue;
            // The number in front gives each pass its own file, such as 0lf.txt and 1lf.txt; the
            // documents of earlier passes stay open until TearDown.
            std::string name = std::to_string(way) + c.name;
            Doc* pdoc;
            if (way == openTransient) {
                pdoc = PdocOpenTransient(dir.Make(name, c.data).c_str(), -1);
                if (pdoc)
                    docs.push_back(pdoc);
            } else {
                pdoc = Open(name, c.data, c.cpAsk);
            }
            ASSERT_NE(pdoc, nullptr) << name;
            EXPECT_EQ(pdoc->codePage, c.cp) << name;
            EXPECT_EQ(pdoc->lineEndKind, c.kind) << name;
            EXPECT_EQ((pdoc->flags & fDocFinalEol) != 0, c.fFinalEol) << name;
            EXPECT_EQ(Lines(pdoc), c.lines) << name;
            // Encodings other than plain UTF-8 are read through a private UTF-8 copy.
            if (c.cp != 65001) {
                EXPECT_TRUE(pdoc->flags & fDocPrivateCopy) << name;
            }
            // Plain UTF-8 needs no conversion, so a transient document reads the user's file
            // directly: no private copy is made and the backing file has no mapping.
            if (way == openTransient && c.cp == 65001 && !c.data.empty()) {
                EXPECT_FALSE(pdoc->flags & fDocPrivateCopy) << name;
                EXPECT_EQ(PvMappedFn(pdoc->fnBacking), nullptr) << name;
            }
            // A document for one pass takes no DocID; every other takes the next one.
            if (way == openTransient) {
                EXPECT_EQ(pdoc->docId, 0) << name;
            } else {
                EXPECT_GT(pdoc->docId, 0) << name;
            }
        }
    }
    EnableFileMapping(true);
}

// A default encoding or a stored one the system cannot convert never stops a file from opening:
// the file is read as UTF-8, and a new document takes UTF-8 too.
TEST_F(DocLoad, AnEncodingTheSystemCannotConvertReadsAsUtf8)
{
    const std::string e = "\xc3\xa9";
    for (int32_t cpBad : {99999, 709, -5, 0x7FFFFFFF, cpBomFlag + 1252}) {
        // The default applies to the first open, which asks for no encoding, and to PdocNew; the
        // second open passes the bad value itself.
        FileOpts().DefaultEncoding = cpBad;
        std::string what = "encoding " + std::to_string(cpBad);
        Doc* pdoc = Open("plain" + std::to_string(cpBad) + ".c", "int a;\r\n");
        ASSERT_TRUE(pdoc) << what;
        EXPECT_EQ(pdoc->codePage, cpUtf8) << what;
        EXPECT_EQ(Lines(pdoc), (Lns{"int a;"})) << what;
        pdoc = Open("stored" + std::to_string(cpBad) + ".txt", "x" + e + "\r\n", cpBad);
        ASSERT_TRUE(pdoc) << what << " asked for";
        EXPECT_EQ(pdoc->codePage, cpUtf8) << what;
        // The two bytes of the accented letter come back unchanged only if the file was taken as
        // UTF-8, so the text confirms what the code page says.
        EXPECT_EQ(Lines(pdoc), (Lns{"x" + e})) << what;
        Doc* pdocNew = PdocNew(nullptr);
        ASSERT_TRUE(pdocNew);
        docs.push_back(pdocNew);
        EXPECT_EQ(pdocNew->codePage, cpUtf8) << what;
    }
    // What the system has stays as it is.
    for (int32_t cp : {0, 1252, cpUtf16, cpUtf8Bom}) {
        // The file holds only ASCII and no byte order mark, so nothing in its bytes overrules the
        // default. Even 0 is kept as the document's code page.
        FileOpts().DefaultEncoding = cp;
        Doc* pdoc = Open("kept" + std::to_string(cp) + ".c", "int b;\r\n");
        ASSERT_TRUE(pdoc) << cp;
        EXPECT_EQ(pdoc->codePage, cp);
    }
}

TEST_F(DocLoad, AnEmptyFileHasOneEmptyLine)
{
    Doc* pdoc = Open("empty.txt", "");
    ASSERT_NE(pdoc, nullptr);
    EXPECT_EQ(pdoc->cln, 1);
    EXPECT_TRUE(pdoc->flags & fDocFinalEol);
    // Either the document counts as empty or its one line is stored as a bare line end: 0 bytes of
    // text + 2.
    EXPECT_TRUE(FDocEmpty(pdoc) || CbStoredLine(pdoc, 0) == 2);
}

TEST_F(DocLoad, ALastLineWithoutLineEndLivesInTheSwapFile)
{
    Doc* pdoc = Open("tail.txt", "head\r\ntail");
    ASSERT_NE(pdoc, nullptr);
    int irun = IrglLookup(pdoc->hrglBlocks, 1);
    EXPECT_EQ(FnOfRun(PrunOfDoc(pdoc, irun)), FnSwap());
    // 4 bytes of "tail" + 2 for the line end that the file lacks.
    EXPECT_EQ(CbStoredLine(pdoc, 1), 6);
    // The last run is the terminator, whose key is the line count, here 2.
    EXPECT_EQ(PrunOfDoc(pdoc, CrunOfDoc(pdoc) - 1)->lnFirst, 2);
}

TEST_F(DocLoad, ALongLineIsSplitAtTheLimitAndRemembersItHasNoLineEnds)
{
    Doc* pdoc = Open("long.txt", std::string(10000, 'x'));
    ASSERT_NE(pdoc, nullptr);
    Lns lines = Lines(pdoc);
    ASSERT_EQ(lines.size(), 3u);
    // The limit is 4092 bytes of text per line: 10000 - 4092 - 4092 leaves 1816 for the last
    // piece.
    EXPECT_EQ(lines[0].size(), 4092u);
    EXPECT_EQ(lines[1].size(), 4092u);
    EXPECT_EQ(lines[2].size(), 1816u);
    EXPECT_TRUE(pdoc->flags2 & fDoc2LongLines);
    EXPECT_TRUE(pdoc->flags2 & fDoc2UnsplitLines);
    // The two pieces end their runs and carry the mark; the last line does not.
    EXPECT_TRUE(PrunOfDoc(pdoc, IrglLookup(pdoc->hrglBlocks, 0))->bits & runSplitEnd);
    EXPECT_TRUE(PrunOfDoc(pdoc, IrglLookup(pdoc->hrglBlocks, 1))->bits & runSplitEnd);
    EXPECT_FALSE(PrunOfDoc(pdoc, IrglLookup(pdoc->hrglBlocks, 2))->bits & runSplitEnd);
}

TEST_F(DocLoad, ASplitNeverCutsAUtf8Character)
{
    // The single byte in front puts the limit inside a character. Without it 4092 / 3 = 1364 euro
    // signs would fill the first piece exactly and the split would need no care.
    std::string text = "x";
    for (int i = 0; i < 3000; ++i)
        text += "\xe2\x82\xac";   // the euro sign, three bytes
    text += "\r\n";
    Doc* pdoc = Open("euro.txt", text);
    ASSERT_NE(pdoc, nullptr);
    Lns lines = Lines(pdoc);
    ASSERT_GE(lines.size(), 3u);
    std::string joined;
    for (const std::string& s : lines) {
        EXPECT_LE(s.size(), 4092u);
        // Each piece starts and ends on a character boundary.
        EXPECT_TRUE(s.empty() || (static_cast<unsigned char>(s[0]) & 0xC0) != 0x80);
        // The last piece ends where the text ends and not at a split, so it is left out.
        if (!s.empty() && s != lines.back()) {
            int n = static_cast<int>(s.size());
            // Finds the start of the piece's last character: a whole euro sign has its lead byte
            // 0xE2 three bytes from the end. The expected length is 3, or 1 after an ASCII byte.
            EXPECT_EQ(CbUtf8CharMax(s.data() + (n - 3 >= 0 && (unsigned char)s[n - 3] == 0xE2 ? n - 3 : n - 1), 3),
                      (unsigned char)s[n - 1] < 0x80 ? 1 : 3);
        }
        joined += s;
    }
    // The pieces put together give the text without its closing CR LF, so no byte is lost or
    // doubled at a split.
    EXPECT_EQ(joined, text.substr(0, text.size() - 2));
    // 1 + 1363 * 3 = 4090; one more euro sign would make 4093 and pass the limit.
    EXPECT_EQ(lines[0].size(), 4090u);
}

TEST_F(DocLoad, BinaryNamesAreRefusedOnlyWhileTheOptionIsOn)
{
    // The content is plain text, so only the name can cause the refusal, and the upper case
    // extension shows that case does not matter. The option has to be on by default for this.
    EXPECT_EQ(Open("picture.PNG", "not really"), nullptr);
    char szErc[256];
    ASSERT_TRUE(FGetErcText(szErc, sizeof szErc));
    EXPECT_STREQ(szErc, "Binary file cannot be opened for editing.");
    // The whole extension counts: one letter less and the name is no longer binary.
    EXPECT_TRUE(FBinaryFileName("x.corprojb"));
    EXPECT_FALSE(FBinaryFileName("x.corproj"));
    EXPECT_FALSE(FBinaryFileName("Makefile"));
    FileOpts().BlockBinaryFiles = 0;
    EXPECT_NE(Open("picture2.png", "not really"), nullptr);
}

TEST_F(DocLoad, EndOfFileMarkEndsTheTextWhenTheOptionIsOn)
{
    FileOpts().UseEofChar = 1;
    // The literal is in two parts because the d of "dropped" would otherwise be read as another
    // hex digit of \x1a.
    Doc* pdoc = Open("eof.txt", "kept\r\n\x1a" "dropped\r\n");
    ASSERT_NE(pdoc, nullptr);
    EXPECT_TRUE(pdoc->flags & fDocEofChar);
    EXPECT_EQ(Lines(pdoc), (Lns{"kept"}));
    FileOpts().UseEofChar = 0;
    Doc* pdoc2 = Open("eof2.txt", "kept\r\n\x1a" "also\r\n");
    ASSERT_NE(pdoc2, nullptr);
    // With the option off the mark is ordinary text at the start of the second line, and it makes
    // the document count as non-ASCII.
    EXPECT_EQ(pdoc2->cln, 2);
    EXPECT_TRUE(pdoc2->flags & fDocNonAscii);
}

TEST_F(DocLoad, MissingAndLockedFilesGiveAClearError)
{
    std::string missing = dir / "missing.txt";
    EXPECT_EQ(PdocOpen(missing.c_str(), -1, false), nullptr);
    EXPECT_TRUE(FErcPending());
    // Clears the first error so that the check after the locked file can only see a new one.
    ErcClear();
    std::string locked = dir.Make("locked.txt", "text\r\n");
    // A share mode of 0 makes every other open of the file fail until this handle is closed.
    HANDLE h = ::CreateFileW(WszFromUtf8(locked).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(PdocOpen(locked.c_str(), -1, false), nullptr);
    EXPECT_TRUE(FErcPending());
    ::CloseHandle(h);
    // The same path opens once the handle is closed, so the lock alone caused the failure.
    Doc* pdoc = PdocOpen(locked.c_str(), -1, false);
    ASSERT_NE(pdoc, nullptr);
    docs.push_back(pdoc);
}

TEST_F(DocLoad, RandomBytesGiveADocumentOrAnError)
{
    // A fixed seed gives the same 60 files on each run, so a failing number can be repeated.
    std::mt19937 rng(7);
    for (int i = 0; i < 60; ++i) {
        std::string data(rng() % 20000, '\0');
        // About one byte in five is drawn from CR, LF, 0x1A, 0xFF and zero, so line ends and odd
        // bytes are frequent; the rest are arbitrary.
        for (char& ch : data)
            ch = static_cast<char>(rng() % 5 == 0 ? "\r\n\x1a\xff\0"[rng() % 5] : rng());
        Doc* pdoc = Open("random" + std::to_string(i) + ".bin.txt", data);
        if (!pdoc) {
            // A null document must come with a pending error. It is cleared so that the next
            // failure has to set its own.
            EXPECT_TRUE(FErcPending()) << i;
            ErcClear();
            continue;
        }
        Lns lines = Lines(pdoc);
        EXPECT_EQ(static_cast<int32_t>(lines.size()), pdoc->cln);
        for (const std::string& s : lines)
            EXPECT_LE(s.size(), 4092u);
    }
}

TEST_F(DocLoad, ReadOnlyFromTheFileAndFromTheBackupFolder)
{
    std::string path = dir.Make("ro.txt", "text\r\n");
    ::SetFileAttributesW(WszFromUtf8(path).c_str(), FILE_ATTRIBUTE_READONLY);
    Doc* pdoc = PdocOpen(path.c_str(), -1, false);
    ASSERT_NE(pdoc, nullptr);
    docs.push_back(pdoc);
    EXPECT_TRUE(pdoc->flags & fDocReadOnly);
    ::SetFileAttributesW(WszFromUtf8(path).c_str(), FILE_ATTRIBUTE_NORMAL);
    // The document stays open while the attribute changes; this call looks at the file again and
    // moves the flag both ways.
    DocUpdateReadOnly(pdoc);
    EXPECT_FALSE(pdoc->flags & fDocReadOnly);

    char szBackup[256];
    GetBackupDir(szBackup);
    ASSERT_TRUE(szBackup[0]);
    std::string backup = std::string(szBackup) + "\\docload-test-backup.txt";
    // This file lies outside the temporary folder, so the test deletes it by name at the end.
    ASSERT_TRUE(FWriteWholeFile(backup, "old\r\n"));
    Doc* pdocBackup = PdocOpen(backup.c_str(), -1, false);
    ASSERT_NE(pdocBackup, nullptr);
    docs.push_back(pdocBackup);
    // The file has no read-only attribute; its place in the backup folder sets the flag, for as
    // long as OpenBackupsAsReadOnly is on.
    EXPECT_TRUE(pdocBackup->flags & fDocReadOnly);
    FileOpts().OpenBackupsAsReadOnly = 0;
    DocUpdateReadOnly(pdocBackup);
    EXPECT_FALSE(pdocBackup->flags & fDocReadOnly);
    ::DeleteFileW(WszFromUtf8(backup).c_str());
}

// Allocation failures at every point of a reload: a reload that fails leaves the document reading
// its old lines, and a document read in place is never taken for a private copy (freeing it
// would delete the user's file).
TEST_F(DocLoad, AFailedReloadKeepsTheOldLinesAndTheUsersFile)
{
    std::string text;
    for (int i = 0; i < 3000; ++i)
        text += "line " + std::to_string(i) + "\n";
    int cFailed = 0;
    for (int nSucceed = 0; nSucceed < 40; ++nSucceed) {
        FileOpts().ShareFiles = 0;
        std::string path = dir.Make("reload-fail" + std::to_string(nSucceed) + ".txt", text);
        // Not added to docs, because the loop frees it below; that free is part of the test.
        Doc* pdoc = PdocOpen(path.c_str(), -1, false);
        ASSERT_NE(pdoc, nullptr);
        Lns before = Lines(pdoc);
        // Each round lets one more allocation succeed before the failures start, which moves the
        // failure one step further into the reload. The countdown is switched off right after, so
        // the checks run with a working heap.
        SetHeapFailCountdown(nSucceed, 1000000);
        bool fOk = FDocReload(pdoc, true);
        SetHeapFailCountdown(0, 0);
        ErcClear();
        if (!fOk) {
            ++cFailed;
            EXPECT_FALSE(pdoc->flags & fDocPrivateCopy) << nSucceed;
        }
        // The file did not change, so the lines must be the same whether the reload failed or
        // succeeded.
        EXPECT_EQ(Lines(pdoc), before) << nSucceed;
        DocFree(pdoc, false);
        EXPECT_TRUE(FFileExists(path)) << nSucceed;
    }
    // Without at least one failed reload the checks above would have shown nothing about failures.
    EXPECT_GT(cFailed, 0);
    // Gives the heap reserve back and takes it anew, so later tests do not start with what the
    // forced failures left of it.
    HeapReleaseReserve();
    FHeapReserve();
    ErcClear();
}

TEST_F(DocLoad, ReloadReadsTheFileAgainThroughAPrivateCopy)
{
    FileOpts().ShareFiles = 0;
    std::string path = dir.Make("reload.txt", "old\r\n");
    Doc* pdoc = PdocOpen(path.c_str(), -1, false);
    ASSERT_NE(pdoc, nullptr);
    docs.push_back(pdoc);
    EXPECT_FALSE(pdoc->flags & fDocPrivateCopy);
    // The user's file is held open for reading; write it through a second handle that allows that.
    HANDLE h = ::CreateFileW(WszFromUtf8(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // Where the second handle is refused the file keeps its old text, and the reload is still
    // checked for the private copy.
    if (h != INVALID_HANDLE_VALUE) {
        DWORD cb;
        ::WriteFile(h, "new!\r\nline\r\n", 12, &cb, nullptr);
        ::CloseHandle(h);
        // The new text is 12 bytes and the old one 5, so writing from the start covers all of it
        // and no old bytes remain at the end.
        ASSERT_TRUE(FDocReload(pdoc, true));
        EXPECT_EQ(Lines(pdoc), (Lns{"new!", "line"}));
    } else {
        ASSERT_TRUE(FDocReload(pdoc, true));
        EXPECT_EQ(Lines(pdoc), (Lns{"old"}));
    }
    EXPECT_TRUE(pdoc->flags & fDocPrivateCopy);
    EXPECT_FALSE(pdoc->flags & fDocDirty);
    EXPECT_EQ(pdoc->saveGeneration, 0);
}

}  // namespace
