// save_test.cpp: saving in every encoding and line-end form, failures that must leave the file
// as it was, backups and the purge, and the busy file of another process.
#include <gtest/gtest.h>
#include "diskfull.h"
#include "docfixture.h"
#include "testutil.h"
#include "commands/macevent.h"
#include "doc/docedit.h"
#include "doc/doclines.h"
#include "doc/docload.h"
#include "doc/docsave.h"
#include "doc/sln.h"
#include "doc/undo.h"
#include "doc/workspace.h"
#include "shell/config.h"
#include "shell/hubinit.h"
#include "toolbox/erc.h"
#include "toolbox/file.h"
#include "toolbox/filepath.h"
#include "toolbox/heap.h"
#include "toolbox/reg.h"
#include <windows.h>
#include <algorithm>
#include <map>
#include <random>
#include <string>

namespace {

class Save : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetConfigurationDefaults();
        SetSaveWriteLimitForTest(-1);
        ErcClear();
        ASSERT_TRUE(FRegSetSz(HkeyAppPaths(), "BackupDir", backups.Path().c_str()));
        ClearFolderBlock();
    }
    void TearDown() override
    {
        SetSaveWriteLimitForTest(-1);
        while (pdocFirst)
            DocFree(pdocFirst, false);
        ::RegDeleteValueW(HkeyAppPaths(), L"BackupDir");
        ClearFolderBlock();
        ErcClear();
    }
    static std::string Bytes(const std::string& path)
    {
        std::string s;
        EXPECT_TRUE(FReadWholeFile(path, &s)) << path;
        return s;
    }
    static std::string ErrText()
    {
        char sz[600] = "";
        FGetErcText(sz, sizeof sz);
        return sz;
    }
    static void Replace(Doc* pdoc, int32_t ln, const char* sz)
    {
        Sln sln;
        SlnFromSz(sz, &sln);
        ASSERT_TRUE(FDocReplaceLine(pdoc, ln, &sln));
    }
    TempDir dir;
    TempDir backups;
};

std::vector<std::string> FilesMatching(const std::string& spec);

TEST_F(Save, Utf8WithMarkAndCrLfKeepsEveryByteAndLfAskedWritesLf)
{
    std::string path = dir.Make("a.txt", "\xEF\xBB\xBFone\r\ntwo\r\nthree\r\n");
    Doc* pdoc = PdocOpen(path.c_str(), -1, false);
    ASSERT_TRUE(pdoc);
    EXPECT_EQ(pdoc->codePage, cpUtf8Bom);
    ASSERT_TRUE(FDocSave(pdoc, path.c_str(), 1, false)) << ErrText();
    EXPECT_EQ(Bytes(path), "\xEF\xBB\xBFone\r\ntwo\r\nthree\r\n");
    Replace(pdoc, 1, "TWO");
    ASSERT_TRUE(FDocSave(pdoc, path.c_str(), 1, false)) << ErrText();
    EXPECT_EQ(Bytes(path), "\xEF\xBB\xBFone\r\nTWO\r\nthree\r\n");
    EXPECT_FALSE(pdoc->flags & fDocDirty);
    ASSERT_TRUE(FDocSave(pdoc, path.c_str(), 2, false)) << ErrText();
    EXPECT_EQ(Bytes(path), "\xEF\xBB\xBFone\nTWO\nthree\n");
}

// Line ends and a missing final line end stay as read, also after an edit.
TEST_F(Save, LineEndFormsAndTheMissingFinalLineEndStay)
{
    struct Case {
        const char* text;
        int kind;
        const char* after;   // with line 0 replaced by "X"
    } cases[] = {
        {"a\rb\rc", 3, "X\rb\rc"},
        {"a\rb\r", 3, "X\rb\r"},
        {"a\nb\nc", 2, "X\nb\nc"},
        {"a\r\nb\r\nc", 1, "X\r\nb\r\nc"},
        {"a\r\nb\r\nc", 0, "X\r\nb\r\nc"},
    };
    for (const Case& c : cases) {
        std::string path = dir.Make("le.txt", c.text);
        Doc* pdoc = PdocOpen(path.c_str(), -1, false);
        ASSERT_TRUE(pdoc);
        ASSERT_TRUE(FDocSave(pdoc, path.c_str(), c.kind ? c.kind : 0, false)) << ErrText();
        EXPECT_EQ(Bytes(path), c.text) << c.text;
        Replace(pdoc, 0, "X");
        ASSERT_TRUE(FDocSave(pdoc, path.c_str(), c.kind, false)) << ErrText();
        EXPECT_EQ(Bytes(path), c.after) << c.text;
        DocFree(pdoc, false);
    }
}

// The text in code page cp (UTF-16 without a mark for cpUtf16).
std::string BytesInCodePage(int32_t cp, const std::wstring& w)
{
    std::string bytes;
    if (cp == cpUtf16) {
        bytes.assign(reinterpret_cast<const char*>(w.data()), w.size() * 2);
    } else {
        int cb = ::WideCharToMultiByte(cp, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
        bytes.resize(cb);
        ::WideCharToMultiByte(cp, 0, w.data(), static_cast<int>(w.size()), bytes.data(), cb, nullptr, nullptr);
    }
    return bytes;
}

// A line longer than the 4,092 bytes a document line holds is cut at load; it saves whole.
TEST_F(Save, ALongLineSavesWholeInEveryEncoding)
{
    std::string line;
    for (int i = 0; i < 10000; ++i)
        line += static_cast<char>('a' + i % 26);
    std::string mixed;   // with non-ASCII characters, to cut inside multi-byte forms
    for (int i = 0; i < 4000; ++i)
        mixed += i % 3 ? "\xC3\xA9" : "x";
    struct Case {
        int32_t cp;
        std::wstring text;
    } cases[] = {
        {cpUtf8, WszFromUtf8("head\n" + line + "\n" + mixed + "\ntail\n")},
        {cpUtf16, WszFromUtf8("head\n" + line + "\n" + mixed + "\ntail\n")},
        {1252, WszFromUtf8("head\n" + line + "\n" + mixed + "\ntail\n")},
    };
    auto encode = BytesInCodePage;
    for (const Case& c : cases) {
        std::string path = dir.Make("long.txt", encode(c.cp, c.text));
        Doc* pdoc = PdocOpenWithEncoding(path.c_str(), -1, false, c.cp);
        ASSERT_TRUE(pdoc) << c.cp;
        EXPECT_GT(pdoc->cln, 4) << c.cp;   // the long lines came in pieces
        for (int kind : {2, 1, 3, 2}) {
            std::wstring w;
            for (wchar_t ch : c.text)
                w += ch != L'\n' ? std::wstring(1, ch) : kind == 1 ? L"\r\n" : kind == 3 ? L"\r" : L"\n";
            ASSERT_TRUE(FDocSave(pdoc, path.c_str(), kind, false)) << c.cp << " " << ErrText();
            EXPECT_TRUE(Bytes(path) == encode(c.cp, w)) << c.cp << " kind " << kind;
        }
        DocFree(pdoc, false);
    }
}

// In a file whose line ends are CR, LF bytes end no line: 70,000 of them make one line, cut into
// pieces below the 16-bit stored length. It is written whole in every encoding, also once its
// runs have moved to the swap file, and with LF line ends asked for only the CRs change.
TEST_F(Save, AHugeLineOfACrFileIsWrittenWhole)
{
    std::string line = "\xC3\xA9" + std::string(35000, '\n') + "mid" + std::string(35000, '\n') + "end";
    std::wstring text = WszFromUtf8("a\rb\r" + line + "\rc\r");
    std::wstring textLf = text;
    for (wchar_t& ch : textLf)
        ch = ch == L'\r' ? L'\n' : ch;
    for (int32_t cp : {cpUtf8, cpUtf16, 1252}) {
        SCOPED_TRACE(cp);
        std::string body = BytesInCodePage(cp, text);
        std::string path = dir.Make("cr.txt", body);
        std::string out = dir / "out.txt";
        Doc* pdoc = PdocOpenWithEncoding(path.c_str(), -1, false, cp);
        ASSERT_TRUE(pdoc);
        EXPECT_EQ(pdoc->lineEndKind, 3);
        ASSERT_TRUE(FDocSave(pdoc, path.c_str(), 0, false)) << ErrText();
        EXPECT_TRUE(Bytes(path) == body) << Bytes(path).size() << " bytes for " << body.size();
        ASSERT_TRUE(FDocMoveRunsOfFile(pdoc, pdoc->fnBacking));
        ASSERT_TRUE(FDocWriteFile(pdoc, out.c_str(), 0)) << ErrText();
        EXPECT_TRUE(Bytes(out) == body) << Bytes(out).size() << " bytes for " << body.size();
        DocFree(pdoc, false);
        pdoc = PdocOpenWithEncoding(path.c_str(), -1, false, cp);
        ASSERT_TRUE(pdoc);
        ASSERT_TRUE(FDocSave(pdoc, path.c_str(), 2, false)) << ErrText();
        EXPECT_TRUE(Bytes(path) == BytesInCodePage(cp, textLf)) << Bytes(path).size();
        DocFree(pdoc, false);
    }
}

TEST_F(Save, UndoAfterASaveGivesThePreSaveLines)
{
    std::string path = dir.Make("u.txt", "a\r\nb\r\n");
    Doc* pdoc = PdocOpen(path.c_str(), -1, false);
    ASSERT_TRUE(pdoc);
    DocDeleteAuxFile(pdoc);
    Replace(pdoc, 0, "A");
    ASSERT_TRUE(FileOpts().SaveKeepsUndo);
    ASSERT_TRUE(FDocSave(pdoc, path.c_str(), 1, false)) << ErrText();
    EXPECT_EQ(Bytes(path), "A\r\nb\r\n");
    ASSERT_TRUE(FUndo(pdoc));
    EXPECT_EQ(TextOf(pdoc), "a|b|");
}

// A save puts a new file in the place of the one the document was read from: the document keeps
// its text across further edits and saves, undo over the saves and a reload, in place or on a
// private copy, with or without undo kept over saves.
TEST_F(Save, TheDocumentStaysWholeAcrossSavesThatReplaceItsFile)
{
    for (int share : {0, 1}) {
        for (bool fKeepUndo : {true, false}) {
            SCOPED_TRACE(testing::Message() << "share " << share << ", keep undo " << fKeepUndo);
            FileOpts().ShareFiles = share;
            FileOpts().SaveKeepsUndo = fKeepUndo;
            std::string tail(3000, 't');
            std::string path = dir.Make("c.txt", "l1\r\nl2\r\nl3\r\n" + tail + "\r\n");
            Doc* pdoc = PdocOpen(path.c_str(), -1, false);
            ASSERT_TRUE(pdoc);
            Replace(pdoc, 1, "L2");
            ASSERT_TRUE(FDocSave(pdoc, path.c_str(), 1, false)) << ErrText();
            EXPECT_EQ(Bytes(path), "l1\r\nL2\r\nl3\r\n" + tail + "\r\n");
            Replace(pdoc, 2, "L3");
            ASSERT_TRUE(FDocSave(pdoc, path.c_str(), 1, false)) << ErrText();
            EXPECT_EQ(Bytes(path), "l1\r\nL2\r\nL3\r\n" + tail + "\r\n");
            EXPECT_EQ(TextOf(pdoc), "l1|L2|L3|" + tail + "|");
            if (fKeepUndo) {
                ASSERT_TRUE(FUndo(pdoc));
                ASSERT_TRUE(FUndo(pdoc));
                EXPECT_EQ(TextOf(pdoc), "l1|l2|l3|" + tail + "|");
                ASSERT_TRUE(FDocSave(pdoc, path.c_str(), 1, false)) << ErrText();
                EXPECT_EQ(Bytes(path), "l1\r\nl2\r\nl3\r\n" + tail + "\r\n");
            }
            std::string disk = Bytes(path);
            ASSERT_TRUE(FDocReload(pdoc, true));
            std::string text;
            for (size_t ich = 0; ich < disk.size(); ich += 2) {
                size_t ichEnd = disk.find("\r\n", ich);
                text += disk.substr(ich, ichEnd - ich) + "|";
                ich = ichEnd;
            }
            EXPECT_EQ(TextOf(pdoc), text);
            DocFree(pdoc, false);
        }
    }
}

// A full disk fails the save with the file and the document as they were; a new file of a Save
// As is not made. Once there is room the same save works.
TEST_F(Save, AFullDiskLeavesTheFileAndTheDocumentAsTheyWere)
{
    for (int share : {0, 1}) {
        SCOPED_TRACE(share);
        FileOpts().ShareFiles = share;
        std::string old = "one\r\n" + std::string(50000, 'x') + "\r\n";
        std::string path = dir.Make("d.txt", old);
        Doc* pdoc = PdocOpen(path.c_str(), -1, false);
        ASSERT_TRUE(pdoc);
        Replace(pdoc, 0, "ONE");
        {
            DiskFull full;
            EXPECT_FALSE(FDocSave(pdoc, path.c_str(), 1, false));
            EXPECT_NE(ErrText(), "");
            ErcClear();
            EXPECT_FALSE(FDocSaveAs(pdoc, (dir / "new.txt").c_str(), false, 1));
            ErcClear();
        }
        EXPECT_EQ(Bytes(path), old);
        EXPECT_FALSE(FFileExists(dir / "new.txt"));
        EXPECT_TRUE(pdoc->flags & fDocDirty);
        EXPECT_EQ(FilesMatching(dir / "*"), std::vector<std::string>{"d.txt"});
        ASSERT_TRUE(FDocSave(pdoc, path.c_str(), 1, false)) << ErrText();
        EXPECT_EQ(Bytes(path), "ONE\r\n" + std::string(50000, 'x') + "\r\n");
        DocFree(pdoc, false);
    }
}

// A file read in place is copied aside when it is saved over; lines another document took from
// it read the copy, and so do that document's undo states after the saved one is closed, also
// when another file takes the freed file number.
TEST_F(Save, LinesTakenFromASavedFileUndoAfterItCloses)
{
    std::string path = dir.Make("x.txt", "one\r\ntwo\r\n");
    Doc* x = PdocOpenFile(path.c_str(), -1, false, false, false, 0, -1, -1);
    Doc* u = PdocNew("Untitled1");
    ASSERT_TRUE(x && u && FDocCopyLines(x, 0, 2, u, 0, 0));
    Replace(u, 2, "typed");
    Replace(x, 0, "ONE");
    ASSERT_TRUE(FDocSave(x, path.c_str(), 1, false)) << ErrText();
    DocFree(x, false);
    std::string pathY = dir.Make("y.txt", std::string(20, 'y') + "\r\n");
    ASSERT_TRUE(PdocOpenFile(pathY.c_str(), -1, false, false, false, 0, -1, -1));
    EXPECT_EQ(TextOf(u), "one|two|typed|");
    ASSERT_TRUE(FUndo(u));
    EXPECT_EQ(TextOf(u), "one|two||");
}

// A save under the document's own name or another one: a write failing midway leaves the
// target's own old bytes and says why; a full write puts the text there, and a copy written
// elsewhere is not taken for an outside change of the document's file.
TEST_F(Save, AWriteFailingMidwayLeavesTheOldBytes)
{
    std::string old = "first line\r\nsecond line\r\nthird line\r\n";
    std::string oldOther = "the other file's own text\r\n";
    std::string edited = "first line\r\nSECOND LINE, NOW LONGER THAN BEFORE\r\nthird line\r\n";
    for (bool fInPlace : {true, false}) {
        for (bool fOther : {false, true}) {
            SCOPED_TRACE(testing::Message() << (fInPlace ? "in place" : "private copy") << (fOther ? ", other path" : ""));
            FileOpts().ShareFiles = fInPlace ? 0 : 1;
            std::string path = dir.Make("f.txt", old);
            std::string target = fOther ? dir.Make("g.txt", oldOther) : path;
            std::string before = fOther ? oldOther : old;
            Doc* pdoc = PdocOpen(path.c_str(), -1, false);
            ASSERT_TRUE(pdoc);
            EXPECT_EQ((pdoc->flags & fDocPrivateCopy) == 0, fInPlace);
            Replace(pdoc, 1, "SECOND LINE, NOW LONGER THAN BEFORE");
            ErcClear();
            SetSaveWriteLimitForTest(15);
            EXPECT_FALSE(FDocSave(pdoc, target.c_str(), 1, false));
            SetSaveWriteLimitForTest(-1);
            EXPECT_NE(ErrText(), "");
            EXPECT_EQ(Bytes(target), before);
            EXPECT_TRUE(pdoc->flags & fDocDirty);
            EXPECT_EQ(TextOf(pdoc), "first line|SECOND LINE, NOW LONGER THAN BEFORE|third line|");
            ASSERT_TRUE(FDocSave(pdoc, target.c_str(), 1, false)) << ErrText();
            EXPECT_EQ(Bytes(target), edited);
            ASSERT_TRUE(FDocSave(pdoc, path.c_str(), 1, false)) << ErrText();
            EXPECT_EQ(Bytes(path), edited);
            DocFree(pdoc, false);
        }
    }
}

// Save As over an existing file writes beside it; a failure leaves it, a new target vanishes.
TEST_F(Save, AFailedSaveAsLeavesAnExistingTargetAndRemovesANewOne)
{
    Doc* pdoc = PdocFromLines({"x", "y"}, true).release();
    std::string existing = dir.Make("old.txt", "keep me\r\n");
    SetSaveWriteLimitForTest(2);
    EXPECT_FALSE(FDocSaveAs(pdoc, existing.c_str(), false, 1));
    SetSaveWriteLimitForTest(2);
    EXPECT_FALSE(FDocSaveAs(pdoc, (dir / "new.txt").c_str(), false, 1));
    SetSaveWriteLimitForTest(-1);
    EXPECT_EQ(Bytes(existing), "keep me\r\n");
    EXPECT_FALSE(FFileExists(dir / "new.txt"));
    WIN32_FIND_DATAW fd;
    HANDLE h = ::FindFirstFileW(WszFromUtf8(dir / "TF*").c_str(), &fd);
    EXPECT_EQ(h, INVALID_HANDLE_VALUE) << "a temporary file was left";
    if (h != INVALID_HANDLE_VALUE)
        ::FindClose(h);
    EXPECT_TRUE(NoWriteLeftovers(dir.Path()));
    ASSERT_TRUE(FDocSaveAs(pdoc, existing.c_str(), false, 1)) << ErrText();
    EXPECT_EQ(Bytes(existing), "x\r\ny\r\n");
    char szPath[256];
    GetDocPath(pdoc, szPath);
    EXPECT_STREQ(szPath, existing.c_str());
    EXPECT_TRUE(pdoc->flags & fDocPrivateCopy);
    EXPECT_EQ(pdoc->iproj, -1);
    EXPECT_EQ(TextOf(pdoc), "x|y|");
}

// However the file of another open document is named, Save As refuses it and leaves it alone.
TEST_F(Save, SaveAsUnderAnyNameOfAnotherOpenDocumentsFileFails)
{
    std::string path = dir.Make("Open Long \xC3\x89t\xC3\xA9.txt", "a\r\n");   // "Open Long Été.txt"
    Doc* pdocOpen = PdocOpen(path.c_str(), -1, false);
    ASSERT_TRUE(pdocOpen);
    size_t ichName = path.rfind('\\') + 1;
    std::vector<std::string> names = {
        path,
        "\\\\?\\" + path,
        path.substr(0, ichName) + "\\\\" + path.substr(ichName),
        path.substr(0, ichName) + "OPEN LONG \xC3\x89T\xC3\x89.TXT",
        path.substr(0, ichName) + "open long \xC3\xA9t\xC3\xA9.txt",
    };
    wchar_t wszShort[MAX_PATH];
    if (::GetShortPathNameW(WszFromUtf8(path).c_str(), wszShort, MAX_PATH) && wcschr(wszShort, L'~'))
        names.push_back(Utf8FromWsz(wszShort));
    EXPECT_EQ(names.size(), 6u) << "no short name was made for " << path;
    Doc* pdoc = PdocFromLines({"b"}).release();
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        ErcClear();
        EXPECT_FALSE(FDocSaveAs(pdoc, name.c_str(), false, 0));
        EXPECT_EQ(ErrText(), "Cannot save to " + name + " because it is already open.");
        EXPECT_EQ(Bytes(path), "a\r\n");
    }
    // Its own file under another name is a plain save, not a refusal.
    Replace(pdocOpen, 0, "c");
    ASSERT_TRUE(FDocSaveAs(pdocOpen, names[3].c_str(), false, 0)) << ErrText();
    EXPECT_EQ(Bytes(path), "c\r\n");
}

TEST_F(Save, ANewDocumentGetsAFinalLineEndAndTheSaveEventsFire)
{
    SetMacroEventsEnabled(true);
    ClearMacroEvents();
    Doc* pdoc = PdocFromLines({"p", "q"}, false).release();
    std::string path = dir / "n.txt";
    ASSERT_TRUE(FDocSaveAs(pdoc, path.c_str(), false, 0)) << ErrText();
    EXPECT_EQ(Bytes(path), "p\r\nq\r\n");
    char szName[256], szFile[256];
    ASSERT_TRUE(FMacroEventAt(0, szName, szFile));
    EXPECT_STREQ(szName, "DocumentSave");
    EXPECT_STREQ(szFile, path.c_str());
    ASSERT_TRUE(FMacroEventAt(1, szName, szFile));
    EXPECT_STREQ(szName, "DocumentSaveComplete");
    SetMacroEventsEnabled(false);
    ClearMacroEvents();
}

// The names of the files a wildcard path finds, sorted.
std::vector<std::string> FilesMatching(const std::string& spec)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAW fd;
    HANDLE h = ::FindFirstFileW(WszFromUtf8(spec).c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE)
        return names;
    do {
        std::string name = Utf8FromWsz(fd.cFileName);
        if (name != "." && name != "..")
            names.push_back(name);
    } while (::FindNextFileW(h, &fd));
    ::FindClose(h);
    std::sort(names.begin(), names.end());
    return names;
}

int CountBackups(const std::string& folder, const std::string& stem)
{
    return (int)FilesMatching(folder + "\\" + stem + "(*)*").size();
}

TEST_F(Save, TwoSavesMakeOneBackupOfTheFirstContents)
{
    std::string path = dir.Make("b.txt", "v1\r\n");
    Doc* pdoc = PdocOpen(path.c_str(), -1, false);
    ASSERT_TRUE(pdoc);
    Replace(pdoc, 0, "v2");
    ASSERT_TRUE(FDocSave(pdoc, path.c_str(), 1, false)) << ErrText();
    Replace(pdoc, 0, "v3");
    ASSERT_TRUE(FDocSave(pdoc, path.c_str(), 1, false)) << ErrText();
    ASSERT_EQ(CountBackups(backups.Path(), "b"), 1);
    WIN32_FIND_DATAW fd;
    HANDLE h = ::FindFirstFileW(WszFromUtf8(backups / "b(*).txt").c_str(), &fd);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    ::FindClose(h);
    EXPECT_EQ(Bytes(backups / Utf8FromWsz(fd.cFileName)), "v1\r\n");
    EXPECT_EQ(Bytes(path), "v3\r\n");
    // Two backups of one file in the same second get different numbers.
    char sz1[256], sz2[256];
    BackupPathOfFile(path.c_str(), sz1);
    FWriteWholeFile(sz1, "x");
    BackupPathOfFile(path.c_str(), sz2);
    EXPECT_STRNE(sz1, sz2);
}

// The temporary folder's files of the temporary-file form, by name.
std::vector<std::string> TempFormFiles()
{
    char szTemp[256];
    GetTempDir(szTemp);
    return FilesMatching(std::string(szTemp) + "\\TF*");
}

// Saves after the first make no copy of the old file at all: nothing is made or left in the
// temporary folder or beside the file per save, and a failing save still leaves the old bytes.
TEST_F(Save, LaterSavesLeaveNoFilesBehindAndAFailingOneLeavesTheOldBytes)
{
    std::string path = dir.Make("s.txt", "v1\r\n");
    Doc* pdoc = PdocOpen(path.c_str(), -1, false);
    ASSERT_TRUE(pdoc);
    Replace(pdoc, 0, "v2");
    ASSERT_TRUE(FDocSave(pdoc, path.c_str(), 1, false)) << ErrText();
    std::vector<std::string> after1 = TempFormFiles();
    for (int i = 3; i < 8; ++i) {
        std::string line = "v" + std::to_string(i);
        Replace(pdoc, 0, line.c_str());
        ASSERT_TRUE(FDocSave(pdoc, path.c_str(), 1, false)) << ErrText();
        EXPECT_EQ(Bytes(path), line + "\r\n");
        EXPECT_EQ(TempFormFiles(), after1) << "save " << i;
        EXPECT_EQ(FilesMatching(dir / "*"), std::vector<std::string>{"s.txt"});
    }
    Replace(pdoc, 0, "v8, longer than the old line");
    SetSaveWriteLimitForTest(3);
    EXPECT_FALSE(FDocSave(pdoc, path.c_str(), 1, false));
    SetSaveWriteLimitForTest(-1);
    EXPECT_EQ(Bytes(path), "v7\r\n");
    EXPECT_EQ(TempFormFiles(), after1);
    EXPECT_EQ(FilesMatching(dir / "*"), std::vector<std::string>{"s.txt"});
    ASSERT_TRUE(FDocSave(pdoc, path.c_str(), 1, false)) << ErrText();
    EXPECT_EQ(Bytes(path), "v8, longer than the old line\r\n");
    DocFree(pdoc, false);
}

void SetAge(const std::string& path, int days)
{
    HANDLE h = ::CreateFileW(WszFromUtf8(path).c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    FILETIME ft;
    ::GetSystemTimeAsFileTime(&ft);
    ULARGE_INTEGER u{{ft.dwLowDateTime, ft.dwHighDateTime}};
    u.QuadPart -= static_cast<ULONGLONG>(days) * 24 * 3600 * 10000000ull;
    ft = {u.LowPart, u.HighPart};
    ::SetFileTime(h, nullptr, nullptr, &ft);
    ::CloseHandle(h);
}

// The purge deletes only backups this editor made: files of the backup form that it did not
// write (a file manager's copies, a user's own files) stay however old they are.
TEST_F(Save, ThePurgeDeletesOnlyOldBackupsTheEditorMade)
{
    FileOpts().BackupAgingDays = 10;
    const char* rgszOthers[] = {"report (1).pdf", "a(12).txt", "noext(3)", "notes.txt", "a(x).txt", "(5).txt"};
    for (const char* sz : rgszOthers) {
        backups.Make(sz, "not a backup");
        SetAge(backups / sz, 365);
    }
    // Real backups: the first save of each file keeps its old contents.
    auto backupOf = [&](const std::string& name) {
        std::string path = dir.Make(name, "old " + name + "\r\n");
        Doc* pdoc = PdocOpen(path.c_str(), -1, false);
        EXPECT_TRUE(pdoc);
        Replace(pdoc, 0, "new");
        EXPECT_TRUE(FDocSave(pdoc, path.c_str(), 1, false)) << ErrText();
        DocFree(pdoc, false);
        std::string stem = name.substr(0, name.find('.'));
        std::vector<std::string> found = FilesMatching(backups / (stem + "(*)*"));
        EXPECT_EQ(found.size(), 1u) << name;
        return found.empty() ? std::string() : backups / found[0];
    };
    std::string oldBackup = backupOf("report.pdf"), youngBackup = backupOf("young.txt");
    ASSERT_FALSE(oldBackup.empty());
    ASSERT_FALSE(youngBackup.empty());
    EXPECT_EQ(Bytes(oldBackup), "old report.pdf\r\n");
    SetAge(oldBackup, 365);
    SetAge(youngBackup, 2);
    EXPECT_TRUE(FPurgeOldBackups(false));
    EXPECT_FALSE(FFileExists(oldBackup));
    EXPECT_TRUE(FFileExists(youngBackup));
    for (const char* sz : rgszOthers)
        EXPECT_EQ(Bytes(backups / sz), "not a backup") << sz;
    // A name the editor once used that now holds another file (another size) is not its backup.
    std::string reused = youngBackup;
    FWriteWholeFile(reused, "a different file now");
    SetAge(reused, 365);
    EXPECT_TRUE(FPurgeOldBackups(false));
    EXPECT_EQ(Bytes(reused), "a different file now");
}

// A backup goes once it really is as old as the days set, whatever the calendar: across a
// year's or a short month's end, and not a day sooner.
TEST_F(Save, ABackupIsPurgedOnlyOnceItIsThatManyDaysOld)
{
    FileOpts().BackupAgingDays = 3;
    auto local = [](WORD y, WORD m, WORD d) {
        SYSTEMTIME st{y, m, 0, d, 12, 0, 0, 0};
        FILETIME ftLocal, ft;
        ::SystemTimeToFileTime(&st, &ftLocal);
        ::LocalFileTimeToFileTime(&ftLocal, &ft);
        return ft;
    };
    struct Case {
        FILETIME ftNow, ftWritten;
        bool fGone;
    } rgCase[] = {
        {local(2027, 1, 1), local(2026, 12, 31), false},   // one day, counted 5 by months of 30
        {local(2026, 3, 1), local(2026, 2, 27), false},    // two days, counted 4
        {local(2027, 1, 1), local(2026, 12, 28), true},
        {local(2026, 3, 1), local(2026, 2, 26), true},
    };
    for (const Case& c : rgCase) {
        SYSTEMTIME st;
        ::FileTimeToSystemTime(&c.ftWritten, &st);
        SCOPED_TRACE(testing::Message() << st.wYear << "-" << st.wMonth << "-" << st.wDay);
        std::string path = dir.Make("aged.txt", "old\r\n");
        Doc* pdoc = PdocOpen(path.c_str(), -1, false);
        ASSERT_TRUE(pdoc);
        Replace(pdoc, 0, "new");
        ASSERT_TRUE(FDocSave(pdoc, path.c_str(), 1, false)) << ErrText();
        DocFree(pdoc, false);
        std::vector<std::string> found = FilesMatching(backups / "aged(*).txt");
        ASSERT_EQ(found.size(), 1u);
        std::string backup = backups / found[0];
        HANDLE h = ::CreateFileW(WszFromUtf8(backup).c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        ::SetFileTime(h, nullptr, nullptr, &c.ftWritten);
        ::CloseHandle(h);
        SetPurgeNowForTest(&c.ftNow);
        EXPECT_TRUE(FPurgeOldBackups(false));
        SetPurgeNowForTest(nullptr);
        EXPECT_EQ(!FFileExists(backup), c.fGone);
        ::DeleteFileW(WszFromUtf8(backup).c_str());
    }
}

// A document that reads its file in place holds it against other writers, so only a document
// on a private copy can meet a file another process writes.
TEST_F(Save, AFileHeldForWritingByAnotherProcessIsBusyAndLeftAsItWas)
{
    {
        std::string path = dir.Make("held.txt", "mine\r\n");
        Doc* pdoc = PdocOpen(path.c_str(), -1, false);
        ASSERT_TRUE(pdoc);
        Replace(pdoc, 0, "changed");
        FileHolder holder(path);
        ASSERT_TRUE(holder.FHeld());
        EXPECT_FALSE(FDocSave(pdoc, path.c_str(), 1, false));
        EXPECT_EQ(ErrText(), "\"" + path + "\" is busy or opened by another process.\nWrite access was denied.")
            ;
        holder.Release();
        EXPECT_EQ(Bytes(path), "mine\r\n");
        EXPECT_EQ(TextOf(pdoc), "changed|");
        DocFree(pdoc, false);
    }
}

TEST_F(Save, CaptionsAndTitles)
{
    Doc* pdoc = PdocFromLines({"a"}).release();
    std::string path = dir / "cap.txt";
    ASSERT_TRUE(FDocSaveAs(pdoc, path.c_str(), false, 0));
    char sz[256];
    GetDocCaption(pdoc, sz, false);
    EXPECT_STREQ(sz, "cap.txt");
    Replace(pdoc, 0, "b");
    GetDocTitleMarked(pdoc, sz, true, false, false);
    EXPECT_STREQ(sz, "cap.txt *");
    GetDocTitleMarked(pdoc, sz, true, true, false);
    EXPECT_STREQ(sz, "cap.txt <c-red><b>*</b></c>");
    DocMakeClip(pdoc);
    GetDocCaption(pdoc, sz, false);
    EXPECT_STREQ(sz, "Clip: cap.txt");
    GetDocTitleMarked(pdoc, sz, true, false, false);
    EXPECT_STREQ(sz, "Clip: cap.txt");   // a dirty clip shows no mark
    GetClipSource(pdoc, sz);
    EXPECT_STREQ(sz, "Source: Unknown");
    DocUnmakeClip(pdoc);
    EXPECT_FALSE(pdoc->flags & (fDocClip | fDocHidden | fDocNoSave));
}

TEST_F(Save, FtpNamesAreReducedToOneFileInTheTemporaryFolder)
{
    char szTemp[256];
    GetTempDir(szTemp);
    struct Case {
        const char* remote;
        const char* name;   // null: refused
    } cases[] = {
        {"page.html", "page.html"},
        {"../../etc/passwd", "passwd"},
        {"C:\\Windows\\win.ini", "win.ini"},
        {"file.txt:stream", "stream"},
        {"..", nullptr},
        {"dir/", nullptr},
        {"nul.txt", "_nul.txt"},
        {"a b?.txt", "a_b_.txt"},
    };
    for (const Case& c : cases) {
        char sz[256];
        bool f = FFtpLocalPath(c.remote, sz);
        EXPECT_EQ(f, c.name != nullptr) << c.remote;
        if (c.name)
            EXPECT_EQ(std::string(sz), std::string(szTemp) + "\\" + c.name) << c.remote;
    }
    EXPECT_EQ(PdocDownloadFromFtp("nosite", "/", "a.txt"), nullptr);
}

}  // namespace

namespace {

// Random edits and saves checked against a plain model: the file always holds the model's lines
// in the document's encoding with the line ends asked for, and reads back as the same lines.
TEST_F(Save, RandomEditsAndSavesMatchAPlainModel)
{
    std::mt19937 rng(2027);
    const char* rgszPiece[] = {"a", "Zq", " ", "\xC3\xA9", "tab\t", "long"};
    auto randomLine = [&]() {
        std::string s;
        int n = rng() % 8 == 0 ? 1200 : rng() % 6;
        for (int i = 0; i < n; ++i)
            s += rgszPiece[rng() % 6];
        if (s.size() > 4000)
            s.resize(4000);
        while (!s.empty() && (static_cast<unsigned char>(s.back()) & 0xC0) == 0xC3 - 0x03)
            s.pop_back();   // never end inside a two-byte character
        return s;
    };
    for (int32_t cpVariant : {-cpUtf8, cpUtf8, cpUtf8Bom, 1252, cpUtf16Bom}) {
        int32_t cp = cpVariant < 0 ? -cpVariant : cpVariant;
        FileOpts().ShareFiles = cpVariant < 0 ? 0 : 1;   // negative: the document reads its file in place
        std::vector<std::string> model = {"first", "second", "third"};
        std::string path = dir / "model.txt";
        std::wstring wsz = WszFromUtf8("first\r\nsecond\r\nthird\r\n");
        std::string init;
        if (cp == cpUtf16Bom)
            init = std::string("\xFF\xFE", 2) + std::string(reinterpret_cast<const char*>(wsz.data()), wsz.size() * 2);
        else if (cp == cpUtf8Bom)
            init = "\xEF\xBB\xBF" "first\r\nsecond\r\nthird\r\n";
        else
            init = "first\r\nsecond\r\nthird\r\n";
        ASSERT_TRUE(FWriteWholeFile(path, init));
        Doc* pdoc = PdocOpenWithEncoding(path.c_str(), -1, false, cp);
        ASSERT_TRUE(pdoc);
        for (int step = 0; step < 60; ++step) {
            int op = rng() % 4;
            int32_t ln = model.empty() ? 0 : static_cast<int32_t>(rng() % model.size());
            if (op == 0 && !model.empty()) {
                std::string s = randomLine();
                Replace(pdoc, ln, s.c_str());
                model[ln] = s;
            } else if (op == 1) {
                std::string s = randomLine();
                ASSERT_TRUE(FDocInsertLineSz(pdoc, ln, s.c_str()));
                model.insert(model.begin() + ln, s);
            } else if (op == 2 && model.size() > 1) {
                ASSERT_TRUE(FDocDeleteLines(pdoc, ln, 1));
                model.erase(model.begin() + ln);
            } else {
                int kind = 1 + rng() % 3;
                ASSERT_TRUE(FDocSave(pdoc, path.c_str(), kind, false)) << cp << " step " << step << " " << ErrText();
                const char* szEol = kind == 2 ? "\n" : kind == 3 ? "\r" : "\r\n";
                std::string text;
                for (size_t i = 0; i < model.size(); ++i)
                    text += model[i] + (i + 1 < model.size() || (pdoc->flags & fDocFinalEol) ? szEol : "");
                std::wstring w = WszFromUtf8(text);
                std::string want;
                if (cp == cpUtf16Bom) {
                    want = std::string("\xFF\xFE", 2) + std::string(reinterpret_cast<const char*>(w.data()), w.size() * 2);
                } else if (cp == 1252) {
                    int cb = ::WideCharToMultiByte(1252, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
                    want.resize(cb);
                    ::WideCharToMultiByte(1252, 0, w.data(), static_cast<int>(w.size()), want.data(), cb, nullptr, nullptr);
                } else {
                    want = (cp == cpUtf8Bom ? "\xEF\xBB\xBF" : "") + text;
                }
                ASSERT_TRUE(Bytes(path) == want) << cp << " step " << step << " kind " << kind;
                std::string joined;
                for (const std::string& s : model)
                    joined += s + "|";
                ASSERT_EQ(TextOf(pdoc), joined) << cp << " step " << step;
            }
        }
        DocFree(pdoc, false);
    }
}

}  // namespace

namespace {

TEST_F(Save, RenameMovesTheUsersFileAndRefusesAnotherExistingOne)
{
    std::string path = dir.Make("r1.txt", "text\r\n");
    std::string other = dir.Make("other.txt", "other\r\n");
    Doc* pdoc = PdocOpen(path.c_str(), -1, false);
    ASSERT_TRUE(pdoc);
    EXPECT_FALSE(FDocRename(pdoc, other.c_str()));
    EXPECT_EQ(Bytes(other), "other\r\n");
    std::string renamed = dir / "r2.txt";
    ASSERT_TRUE(FDocRename(pdoc, renamed.c_str())) << ErrText();
    EXPECT_FALSE(FFileExists(path));
    EXPECT_EQ(Bytes(renamed), "text\r\n");
    char sz[256];
    GetDocPath(pdoc, sz);
    EXPECT_STREQ(sz, renamed.c_str());
    EXPECT_EQ(TextOf(pdoc), "text|");
}

TEST_F(Save, OutputBuffersAreMadeOnceAndReusedAsTheAnswerSays)
{
    std::string path = dir / "build.out";
    Doc* pdoc = PdocOutputBuffer(path.c_str(), false, false, false);
    ASSERT_TRUE(pdoc);
    EXPECT_EQ(pdoc->codePage, cpUtf8);
    EXPECT_EQ(PdocOutputBuffer(path.c_str(), false, false, false), pdoc) << "an empty buffer is used at once";
    ASSERT_TRUE(DocSetText(pdoc, "line one\r\nline two"));
    SetReplaceOrAppendAnswerForTest(12);
    EXPECT_EQ(PdocOutputBuffer(path.c_str(), false, false, false), pdoc);
    EXPECT_EQ(TextOf(pdoc), "line one|line two|") << "append keeps the text";
    SetReplaceOrAppendAnswerForTest(2);
    EXPECT_EQ(PdocOutputBuffer(path.c_str(), false, false, false), nullptr) << "cancel";
    SetReplaceOrAppendAnswerForTest(11);
    EXPECT_EQ(PdocOutputBuffer(path.c_str(), false, false, false), pdoc);
    EXPECT_TRUE(FDocEmpty(pdoc)) << "replace clears it";
    SetReplaceOrAppendAnswerForTest(0);
    ASSERT_TRUE(DocSetText(pdoc, "again"));
    EXPECT_EQ(PdocOutputBuffer(path.c_str(), false, false, true), pdoc);
    EXPECT_TRUE(FDocEmpty(pdoc)) << "fClear empties it without asking";
}

}  // namespace

namespace {

// A failure at any allocation leaves either the old file or the whole new one, and the document's
// lines as they were.
TEST_F(Save, AnAllocationFailureAnywhereNeverCorruptsTheFile)
{
    const std::string old = "alpha\r\nbeta\r\n";
    const std::string now = "alpha\r\nBETA!\r\n";
    for (bool fPrivate : {true, false}) {
        FileOpts().ShareFiles = fPrivate ? 1 : 0;
        for (int n = 0; n < 60; ++n) {
            std::string path = dir.Make("alloc.txt", old);
            Doc* pdoc = PdocOpen(path.c_str(), -1, false);
            ASSERT_TRUE(pdoc);
            Replace(pdoc, 1, "BETA!");
            SetHeapFailCountdown(n, 1);
            bool fSaved = FDocSave(pdoc, path.c_str(), 1, false) != 0;
            SetHeapFailCountdown(0, 0);
            ErcClear();
            std::string bytes = Bytes(path);
            EXPECT_TRUE(bytes == old || bytes == now) << n << ": " << bytes;
            if (fSaved)
                EXPECT_EQ(bytes, now) << n;
            EXPECT_EQ(TextOf(pdoc), "alpha|BETA!|") << n;
            DocFree(pdoc, false);
        }
    }
}

// NUL bytes, lines longer than a stored line and a lone line end: an unchanged save keeps every
// byte, and a line put in front is the only change. (An empty file reads as one line with a line
// end, so it is saved with one.)
TEST_F(Save, OddContentsSaveUnchangedAndTakeALineInFront)
{
    const std::string rgsBody[] = {
        std::string("a\0b\r\n\0\r\nend\r\n", 12), std::string(9000, 'q') + "\r\nx\r\n",
        std::string(5000, 'w') + "\n" + std::string(4093, 'e'), "\r\n", std::string("\0", 1),
        // A lone CR where the line reaches the limit stays in the piece cut there.
        "x\r\n" + std::string(4091, 'a') + "\rb\r\n",
    };
    for (int32_t cpVariant : {-cpUtf8, cpUtf8, 1252, cpUtf16Bom}) {
        int32_t cp = cpVariant < 0 ? -cpVariant : cpVariant;
        FileOpts().ShareFiles = cpVariant < 0 ? 0 : 1;
        for (size_t iBody = 0; iBody < std::size(rgsBody); ++iBody) {
            const std::string& body = rgsBody[iBody];
            auto encode = [&](const std::string& text) {
                if (cp != cpUtf16Bom)
                    return text;
                std::string out("\xFF\xFE", 2);
                for (char ch : text)
                    out += std::string{ch, '\0'};
                return out;
            };
            SCOPED_TRACE(testing::Message() << "cp " << cpVariant << " body " << iBody);
            std::string path = dir / "odd.txt";
            ASSERT_TRUE(FWriteWholeFile(path, encode(body)));
            Doc* pdoc = PdocOpenWithEncoding(path.c_str(), -1, false, cp);
            ASSERT_TRUE(pdoc);
            ASSERT_TRUE(FDocSave(pdoc, path.c_str(), 0, false)) << ErrText();
            EXPECT_TRUE(Bytes(path) == encode(body)) << Bytes(path).size();
            ASSERT_TRUE(FDocInsertLineSz(pdoc, 0, "new"));
            ASSERT_TRUE(FDocSave(pdoc, path.c_str(), 0, false)) << ErrText();
            std::string eol = body.find('\r') == std::string::npos && body.find('\n') != std::string::npos ? "\n" : "\r\n";
            std::string want = "new" + eol + body;
            EXPECT_TRUE(Bytes(path) == encode(want)) << Bytes(path).size() << " want " << encode(want).size();
            DocFree(pdoc, false);
        }
    }
}

// Edits, saves and saves under other names in random order: every file holds what was last
// saved to it, in the document's encoding, and no file stays held once the document is gone.
TEST_F(Save, RandomSavesUnderOtherNamesKeepEveryFile)
{
    std::mt19937 rng(1995);
    for (int32_t cpVariant : {-cpUtf8, cpUtf8, cpUtf16Bom}) {
        int32_t cp = cpVariant < 0 ? -cpVariant : cpVariant;
        FileOpts().ShareFiles = cpVariant < 0 ? 0 : 1;
        auto encode = [&](const std::string& text) {
            if (cp != cpUtf16Bom)
                return text;
            std::string out("\xFF\xFE", 2);
            for (char ch : text)
                out += std::string{ch, '\0'};
            return out;
        };
        const std::string rgPath[] = {dir / "a.txt", dir / "b.txt", dir / "c.txt"};
        std::map<std::string, std::string> files;
        std::vector<std::string> model = {"one", "two"};
        files[rgPath[0]] = encode("one\r\ntwo\r\n");
        ASSERT_TRUE(FWriteWholeFile(rgPath[0], files[rgPath[0]]));
        for (int i = 1; i < 3; ++i)
            FDeleteFile(rgPath[i].c_str());
        Doc* pdoc = PdocOpenWithEncoding(rgPath[0].c_str(), -1, false, cp);
        ASSERT_TRUE(pdoc);
        std::string cur = rgPath[0];
        for (int step = 0; step < 24; ++step) {
            SCOPED_TRACE(testing::Message() << "cp " << cpVariant << " step " << step);
            int op = rng() % 4;
            if (op == 0) {
                int32_t ln = rng() % model.size();
                std::string s = "L" + std::to_string(rng() % 1000);
                Replace(pdoc, ln, s.c_str());
                model[ln] = s;
            } else if (op == 1) {
                int32_t ln = rng() % (model.size() + 1);
                ASSERT_TRUE(FDocInsertLineSz(pdoc, ln, "ins"));
                model.insert(model.begin() + ln, "ins");
            } else {
                std::string target = op == 2 ? cur : rgPath[rng() % 3];
                bool fOk = target == cur ? FDocSave(pdoc, target.c_str(), 1, false) != 0
                                         : FDocSaveAs(pdoc, target.c_str(), false, 1) != 0;
                ASSERT_TRUE(fOk) << ErrText();
                std::string text;
                for (const std::string& line : model)
                    text += line + "\r\n";
                files[target] = encode(text);
                cur = target;
                char szPath[256];
                GetDocPath(pdoc, szPath);
                EXPECT_EQ(std::string(szPath), cur);
                for (const auto& [path, bytes] : files)
                    ASSERT_TRUE(Bytes(path) == bytes) << path;
            }
        }
        DocFree(pdoc, false);
        for (const auto& [path, bytes] : files) {
            EXPECT_TRUE(Bytes(path) == bytes) << path;
            EXPECT_TRUE(FDeleteFile(path.c_str())) << path << " still held";
        }
    }
}

}  // namespace
namespace {

// A stored default code page is a guess for a file without a mark: a file whose bytes do not all
// read in it (and write back the same) is read byte for byte, so that a save leaves the lines the
// user did not touch as they were; a file that does read in it still takes it.
TEST_F(Save, AFileTheDefaultCodePageCannotGiveBackKeepsItsBytes)
{
    std::string odd = "x\x81\r\n";
    for (int b = 0x80; b < 0x100; ++b)
        odd += std::string(1, (char)b) + (b % 2 ? "a" : "");
    struct Case {
        int cp;
        std::string line;   // the second line
        int cpRead;
    } rgCase[] = {
        {932, odd, cpUtf8}, {936, odd, cpUtf8}, {949, odd, cpUtf8}, {950, odd, cpUtf8}, {20127, "caf\xe9", cpUtf8},
        {932, "\x82\xa0\x82\xa2", 932}, {1252, "caf\xe9", 1252},
    };
    for (const Case& c : rgCase) {
        SCOPED_TRACE(c.cp);
        FileOpts().DefaultEncoding = c.cp;
        std::string bytes = "first line\r\n" + c.line + "\r\nlast\r\n";
        std::string path = dir.Make("cp.txt", bytes);
        Doc* pdoc = PdocOpen(path.c_str(), -1, false);
        ASSERT_TRUE(pdoc);
        EXPECT_EQ(pdoc->codePage, c.cpRead);
        Replace(pdoc, 0, "FIRST LINE");
        EXPECT_TRUE(FDocSave(pdoc, path.c_str(), 1, false)) << ErrText();
        DocFree(pdoc, false);
        EXPECT_TRUE(Bytes(path) == "FIRST LINE" + bytes.substr(10));
    }
}

}  // namespace
