// Workspace and recovery files under failures: an allocation failure at every step of writing and
// reading, a checkpoint whose file cannot be written, and every byte of a recovery file damaged.
#include <gtest/gtest.h>
#include "diskfull.h"
#include "testutil.h"
#include "docfixture.h"
#include "workspace_util.h"
#include "doc/doc.h"
#include "doc/docedit.h"
#include "doc/docfetch.h"
#include "doc/docload.h"
#include "doc/doclines.h"
#include "doc/docsave.h"
#include "doc/history.h"
#include "doc/sln.h"
#include "doc/workspace.h"
#include "commands/cmddoc.h"
#include "toolbox/dlgalert.h"
#include "toolbox/erc.h"
#include "toolbox/file.h"
#include "toolbox/heap.h"
#include "toolbox/util.h"
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool FInsertLine(Doc* pdoc, int32_t ln, const std::string& s)
{
    if (!FDocBeginEdit(pdoc))
        return false;
    bool f = FDocInsertLineSz(pdoc, ln, s.c_str());
    return FDocEndEdit(pdoc) && f;
}

void ClearFailure()
{
    SetHeapFailCountdown(0, 0);
    FHeapReserve();
    ErcClear();
}

class WorkspaceFailureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CloseEverything();
        SuppressAlerts();
    }
    void TearDown() override
    {
        ClearFailure();
        CloseEverything();
        ResumeAlerts();
    }
    // A modified file (with a long line) and an untitled document; their texts.
    void OpenEdited(std::string* pX, std::string* pU)
    {
        pathX = dir.Make("x.txt", "one\r\ntwo\r\nthree\r\n");
        Doc* x = PdocOpenFile(pathX.c_str(), -1, false, false, false, 0, -1, -1);
        ASSERT_TRUE(x);
        ASSERT_TRUE(FInsertLine(x, 1, std::string(4092, 'L')));
        Doc* u = PdocNew("Untitled7");
        ASSERT_TRUE(u && FInsertLine(u, 0, "new text"));
        *pX = TextOf(x);
        *pU = TextOf(u);
    }
    std::string pathX;
    TempDir dir;
};

int ReadRecovery(const std::string& path)
{
    Fn fn = OpenFnSeq(path.c_str(), false, true);
    if (fn == fnNil)
        return -1;
    int f = FReadWorkspace(fn, true, true);
    CloseFn(fn);
    return f;
}

// The recovery file as it stands read back into a closed session, through a copy beside it (its
// paths are relative to its folder); -2 when it could not be copied.
int ReadRecoveryOnDisk(const char* szRec)
{
    std::string copy = std::string(szRec) + ".copy";
    if (!CopyFileA(szRec, copy.c_str(), FALSE))
        return -2;
    CloseEverything();
    int fRead = ReadRecovery(copy);
    DeleteFileA(copy.c_str());
    return fRead;
}

// From the n-th allocation on, every one fails.
TEST_F(WorkspaceFailureTest, AnAllocationFailureAtEveryStepWritesAndReadsWholeFilesOrNone)
{
    std::string wantX, wantU;
    OpenEdited(&wantX, &wantU);
    std::string path = dir / "r.bin";
    // Writing: a file that says it was written reads back whole.
    int cWriteFailed = 0;
    std::string good;
    for (int n = 0; n < 200; ++n) {
        SCOPED_TRACE("write n=" + std::to_string(n));
        Fn fn = OpenFnRW(path.c_str(), true);
        ASSERT_NE(fn, fnNil);
        SetHeapFailCountdown(n, 1 << 30);
        int f = FWriteWorkspace(fn, true, false);
        ClearFailure();
        f = f && FFlushFn(fn);
        CloseFn(fn);
        if (!f) {
            ++cWriteFailed;
            continue;
        }
        std::string data;
        ASSERT_TRUE(FReadWholeFile(path, &data));
        if (good.empty())
            good = data;
        EXPECT_TRUE(data == good) << data.size() << " bytes, " << good.size() << " first";
        if (n > 120)
            break;
    }
    // Once its buffers exist the writer may allocate nothing, so cWriteFailed can be 0.
    ASSERT_FALSE(good.empty()) << cWriteFailed;
    ASSERT_TRUE(FWriteWholeFile(path, good));
    CloseEverything();
    ASSERT_EQ(ReadRecovery(path), 1);
    ASSERT_TRUE(PdocFromPath(pathX.c_str()) && PdocFromPath("Untitled7")) << "the first file written whole";
    EXPECT_EQ(TextOf(PdocFromPath(pathX.c_str())), wantX);
    CloseEverything();

    // Reading: the documents with their texts, or nothing opened and nothing held open.
    int cFns = CFnsOpen();
    int cReadFailed = 0;
    for (int n = 0; n < 400; ++n) {
        SCOPED_TRACE("read n=" + std::to_string(n));
        Fn fn = OpenFnSeq(path.c_str(), false, true);
        ASSERT_NE(fn, fnNil);
        SetHeapFailCountdown(n, 1 << 30);
        int f = FReadWorkspace(fn, true, true);
        ClearFailure();
        CloseFn(fn);
        if (f) {
            Doc* x = PdocFromPath(pathX.c_str());
            Doc* u = PdocFromPath("Untitled7");
            ASSERT_TRUE(x && u) << (x != nullptr) << (u != nullptr);
            EXPECT_EQ(TextOf(x), wantX);
            EXPECT_EQ(TextOf(u), wantU);
        } else {
            ++cReadFailed;
            EXPECT_EQ(pdocFirst, nullptr);
        }
        CloseEverything();
        EXPECT_EQ(CFnsOpen(), cFns);
        if (f && n > 300)
            break;
    }
    EXPECT_GT(cReadFailed, 0);
    EXPECT_TRUE(FFileExists(pathX));
}

// Files left open that read as placeholders: none, as at the start of a session, so that the
// next recovery that needs one makes it.
void ClosePlaceholders()
{
    for (Fn fn = 0; fn < cFnMax; ++fn)
        if (FFnPlaceholder(fn))
            DeleteOpenFile(fn);
}

// A recovery that needs everything at once: a placeholder for the lines of a file deleted since,
// the working copy of a modified private copy, and that of a document saved since, from which
// an untitled document took lines. From the n-th allocation on every one fails (among them the
// placeholder's): each read gives every text whole, or opens nothing, leaves its error pending
// and keeps the working copies for another attempt.
TEST_F(WorkspaceFailureTest, AnAllocationFailureAtEveryStepOfARecoveryFromManyFiles)
{
    pathX = dir.Make("x.txt", "one\r\ntwo\r\n");
    std::string pathS = dir.Make("s.txt", "s one\r\ns two\r\n");
    std::string pathCp = dir.Make("cp.txt", "cp one\r\ncp two\r\n");
    Doc* x = PdocOpenFile(pathX.c_str(), -1, false, false, false, 0, -1, -1);
    Doc* s = PdocOpenFile(pathS.c_str(), -1, false, false, true, 0, -1, -1);
    Doc* cp = PdocOpenFile(pathCp.c_str(), -1, false, false, true, 0, -1, -1);
    Doc* u = PdocNew("Untitled4");
    ASSERT_TRUE(x && s && cp && u);
    ASSERT_TRUE(FInsertLine(x, 1, "added"));
    ASSERT_TRUE(FDocCopyLines(s, 0, 2, u, 0, 0) && FDocCopyLines(cp, 1, 1, u, 0, 0));
    ASSERT_TRUE(FInsertLine(s, 0, "saved") && FDocSave(s, pathS.c_str(), 0, false) == 1);
    ASSERT_TRUE(FInsertLine(cp, 0, "unsaved"));
    // The working copies as the recovery file names them, to be put back before each attempt.
    std::vector<std::pair<std::string, std::string>> copies;
    for (Doc* pdoc : {s, cp}) {
        char sz[256];
        GetFnPath(pdoc->fnBacking, sz);
        ASSERT_TRUE(FFlushFn(pdoc->fnBacking));
        copies.push_back({sz, ""});
        ASSERT_TRUE(FReadWholeFile(sz, &copies.back().second));
    }
    ASSERT_EQ(FCloseAllFiles(true, false), 1);
    char szRec[256];
    GetRecoveryFilePath(szRec);
    // Beside it, since its paths are relative to its folder.
    std::string path = std::string(szRec) + ".copy";
    ASSERT_TRUE(CopyFileA(szRec, path.c_str(), FALSE));
    ASSERT_TRUE(DeleteFileA(pathX.c_str()));
    const std::string want[] = {"?????|added|?????|", "saved|s one|s two|", "unsaved|cp one|cp two|",
                                "cp two|s one|s two||"};
    const std::string names[] = {pathX, pathS, pathCp, "Untitled4"};
    ClosePlaceholders();
    int cFns = CFnsOpen();
    int cFailed = 0, cPlaceholderFailed = 0;
    for (int n = 0; n < 600; ++n) {
        SCOPED_TRACE("read n=" + std::to_string(n));
        for (const auto& c : copies)
            ASSERT_TRUE(FWriteWholeFile(c.first, c.second));
        int cAlerts = CAlertsSuppressedShown();
        Fn fn = OpenFnSeq(path.c_str(), false, true);
        ASSERT_NE(fn, fnNil);
        SetHeapFailCountdown(n, 1 << 30);
        int f = FReadWorkspace(fn, true, true);
        Erc erc = ErcGetLast();
        ClearFailure();
        CloseFn(fn);
        if (f) {
            for (int k = 0; k < 4; ++k) {
                Doc* pdoc = PdocFromPath(names[k].c_str());
                std::string have;
                for (Doc* d = pdocFirst; d; d = d->next) {
                    char sz[256];
                    GetDocPath(d, sz);
                    have += std::string(sz) + " " + std::to_string(d->flags) + " / ";
                }
                ASSERT_TRUE(pdoc) << names[k] << " have " << have;
                EXPECT_EQ(TextOf(pdoc), want[k]) << names[k];
            }
        } else {
            ++cFailed;
            EXPECT_EQ(pdocFirst, nullptr);
            if (CAlertsSuppressedShown() > cAlerts &&
                strstr(SzLastSuppressedAlert(), "Cannot recover because this working file cannot be created: ")) {
                ++cPlaceholderFailed;
                EXPECT_NE(erc, nullptr);
            }
            for (const auto& c : copies)
                EXPECT_TRUE(FFileExists(c.first));
        }
        CloseEverything();
        ClosePlaceholders();
        EXPECT_EQ(CFnsOpen(), cFns);
        if (f && n > 100)
            break;
    }
    DeleteFileA(path.c_str());
    EXPECT_GT(cFailed, 0);
    EXPECT_GT(cPlaceholderFailed, 0);
}

// A checkpoint whose file cannot be written reports it, and the next one writes again.
TEST_F(WorkspaceFailureTest, AFailedCheckpointIsWrittenByTheNextOne)
{
    std::string wantX, wantU;
    OpenEdited(&wantX, &wantU);
    ASSERT_EQ(FWriteRecoveryFile(false), 1);
    char szRec[256];
    GetRecoveryFilePath(szRec);
    Fn fnRec = FnFindOpen(szRec);
    ASSERT_NE(fnRec, fnNil);
    Doc* x = PdocFromPath(pathX.c_str());
    ASSERT_TRUE(FInsertLine(x, 0, "after the first checkpoint"));
    wantX = TextOf(x);
    std::string before;
    ASSERT_TRUE(FReadWholeFile(szRec, &before));
    {
        DiskFull full;
        EXPECT_EQ(FCheckpointRecovery(false), 0);
    }
    std::string after;
    ASSERT_TRUE(FReadWholeFile(szRec, &after));
    EXPECT_TRUE(after == before) << "the failed checkpoint left the previous one whole";
    ErcClear();
    ClearFileStatus();
    EXPECT_EQ(FCheckpointRecovery(false), 1);

    // The file on disk holds the edit made before the failed checkpoint.
    ASSERT_EQ(ReadRecoveryOnDisk(szRec), 1);
    Doc* x2 = PdocFromPath(pathX.c_str());
    ASSERT_TRUE(x2) << SzLastSuppressedAlert();
    EXPECT_EQ(TextOf(x2), wantX);
}

// A checkpoint that gives way to input is no failure: nothing is reported (an alert would come of
// it), the previous file stays whole and the next checkpoint writes the edit.
TEST_F(WorkspaceFailureTest, ACheckpointCutShortByInputReportsNothing)
{
    std::string wantX, wantU;
    OpenEdited(&wantX, &wantU);
    ASSERT_EQ(FWriteRecoveryFile(false), 1);
    char szRec[256];
    GetRecoveryFilePath(szRec);
    ASSERT_TRUE(FInsertLine(PdocFromPath(pathX.c_str()), 0, "after the first checkpoint"));
    std::string before, after;
    ASSERT_TRUE(FReadWholeFile(szRec, &before));
    SetInterrupt();
    EXPECT_EQ(FWriteRecoveryFile(true), 0);
    EXPECT_FALSE(FErcPending());
    ASSERT_TRUE(FReadWholeFile(szRec, &after));
    EXPECT_TRUE(after == before);
    ClearInterrupt();
    EXPECT_EQ(FWriteRecoveryFile(true), 1);
    ASSERT_TRUE(FReadWholeFile(szRec, &after));
    EXPECT_FALSE(after == before);
}

// A save that leaves nothing unsaved since the last checkpoint, whose own checkpoint gives way to
// input: the checkpoint is still due, and the next one writes the file without the saved edits
// (recovered, the old file would bring them back as unsaved).
TEST_F(WorkspaceFailureTest, ACheckpointCutShortAfterASaveIsWrittenByTheNextOne)
{
    std::string wantX, wantU;
    OpenEdited(&wantX, &wantU);
    ASSERT_EQ(FCheckpointRecovery(false), 1);
    EXPECT_FALSE(FAnyDocModified());
    char szRec[256];
    GetRecoveryFilePath(szRec);
    std::string before, after;
    ASSERT_TRUE(FReadWholeFile(szRec, &before));
    Doc* x = PdocFromPath(pathX.c_str());
    ASSERT_TRUE(x && (x->flags & fDocDirty));
    SetInterrupt();
    ASSERT_TRUE(FDocSave(x, pathX.c_str(), 1, false)) << SzLastSuppressedAlert();
    ClearInterrupt();
    EXPECT_FALSE(FErcPending());
    EXPECT_FALSE(x->flags & fDocDirty);
    ASSERT_TRUE(FReadWholeFile(szRec, &after));
    ASSERT_TRUE(after == before) << "the save's checkpoint gave way";
    EXPECT_EQ(FCheckpointRecovery(false), 1);
    ASSERT_TRUE(FReadWholeFile(szRec, &after));
    EXPECT_FALSE(after == before);

    ASSERT_EQ(ReadRecoveryOnDisk(szRec), 1);
    Doc* x2 = PdocFromPath(pathX.c_str());
    EXPECT_TRUE(!x2 || !(x2->flags & fDocDirty));
}

// Each byte of a recovery file and of a workspace file in turn flipped (of a run of zeros, its
// first four: the rest pad string fields), and the workspace file cut at every length: 0 or a
// clean read, no crash or hang, every line of what opened reads, and the user's file stays.
TEST_F(WorkspaceFailureTest, EveryByteDamagedReadsCleanlyOrNotAtAll)
{
    std::string wantX, wantU;
    OpenEdited(&wantX, &wantU);
    std::string images[2];
    for (bool fRecovery : {true, false}) {
        std::string path = dir / (fRecovery ? "r.bin" : "w.bin");
        Fn fn = OpenFnRW(path.c_str(), true);
        ASSERT_NE(fn, fnNil);
        ASSERT_EQ(FWriteWorkspace(fn, fRecovery, false), 1);
        ASSERT_TRUE(FFlushFn(fn));
        CloseFn(fn);
        ASSERT_TRUE(FReadWholeFile(path, &images[fRecovery]));
    }
    CloseEverything();
    for (bool fRecovery : {true, false}) {
        SCOPED_TRACE(fRecovery ? "recovery" : "workspace");
        const std::string& rec = images[fRecovery];
        std::string path = dir / (fRecovery ? "r.bin" : "w.bin");
        Fn fn = OpenFnRW(path.c_str(), false);
        ASSERT_NE(fn, fnNil);
        int cRead = 0;
        size_t cZeros = 0;
        for (size_t ib = 0; ib < rec.size(); ++ib) {
            cZeros = rec[ib] == 0 ? cZeros + 1 : 0;
            if (cZeros > 4)
                continue;
            char c = static_cast<char>(rec[ib] ^ (ib % 2 ? 0xFF : 0x80));
            SeekFn(fn, static_cast<uint32_t>(ib));
            ASSERT_TRUE(FWriteFn(fn, &c, 1));
            int f = FReadWorkspace(fn, fRecovery, true);
            ASSERT_TRUE(f == 0 || f == 1) << ib;
            cRead += f;
            for (Doc* pdoc = pdocFirst; pdoc; pdoc = pdoc->next)
                TextOf(pdoc);
            CloseEverything();
            ASSERT_TRUE(FFileExists(pathX)) << ib;
            SeekFn(fn, static_cast<uint32_t>(ib));
            ASSERT_TRUE(FWriteFn(fn, &rec[ib], 1));
        }
        EXPECT_GT(cRead, 0);
        if (!fRecovery) {
            for (size_t cb = rec.size(); cb-- > 0;) {
                ASSERT_TRUE(FSetSizeFn(fn, static_cast<uint32_t>(cb)));
                ASSERT_EQ(FReadWorkspace(fn, false, true), 0) << "cut at " << cb;
                ASSERT_EQ(pdocFirst, nullptr) << "cut at " << cb;
            }
        }
        CloseFn(fn);
    }
}

}  // namespace

namespace {

bool FDeleteLines(Doc* pdoc, int32_t ln, int32_t n)
{
    if (!FDocBeginEdit(pdoc))
        return false;
    bool f = FDocDeleteLines(pdoc, ln, n);
    return FDocEndEdit(pdoc) && f;
}

// A document three times the size of the disk cache, edited all over: with mapping off, its
// file, the swap file and the recovery file are read back through a cache that cannot hold them.
TEST_F(WorkspaceFailureTest, ALargeDocumentRecoversUnderCachePressure)
{
    struct MappingOff {
        MappingOff() { EnableFileMapping(false); }
        ~MappingOff() { EnableFileMapping(true); }
    } mappingOff;
    std::vector<std::string> model;
    std::string text;
    for (int i = 0; i < 60000; ++i) {
        model.push_back("line " + std::to_string(i) + std::string(static_cast<size_t>(i % 90), 'x'));
        text += model.back() + "\r\n";
    }
    pathX = dir.Make("big.txt", text);
    Doc* x = PdocOpenFile(pathX.c_str(), -1, false, false, false, 0, -1, -1);
    ASSERT_TRUE(x);
    ASSERT_EQ(x->cln, 60000);
    uint32_t seed = 128;
    for (int k = 0; k < 300; ++k) {
        seed = seed * 1103515245u + 12345u;
        int32_t ln = static_cast<int32_t>((seed >> 8) % model.size());
        if (k % 3 == 2) {
            int32_t n = std::min<int32_t>(1 + k % 7, static_cast<int32_t>(model.size()) - ln);
            ASSERT_TRUE(FDeleteLines(x, ln, n));
            model.erase(model.begin() + ln, model.begin() + ln + n);
        } else {
            std::string s = "edit " + std::to_string(k) + std::string(static_cast<size_t>(k % 300), 'e');
            ASSERT_TRUE(FInsertLine(x, ln, s));
            model.insert(model.begin() + ln, s);
        }
    }
    std::string path = dir / "r.bin";
    Fn fn = OpenFnRW(path.c_str(), true);
    ASSERT_NE(fn, fnNil);
    ASSERT_EQ(FWriteWorkspace(fn, true, false), 1);
    ASSERT_TRUE(FFlushFn(fn));
    CloseFn(fn);
    CloseEverything();
    ASSERT_EQ(ReadRecovery(path), 1);
    Doc* x2 = PdocFromPath(pathX.c_str());
    ASSERT_TRUE(x2);
    ASSERT_EQ(x2->cln, static_cast<int32_t>(model.size()));
    // Read from both ends towards the middle, so that pages are evicted and read again.
    for (int32_t i = 0; i < x2->cln; ++i) {
        int32_t ln = i % 2 ? x2->cln - 1 - i / 2 : i / 2;
        Sln sln;
        DocFetchLine(x2, ln, &sln);
        ASSERT_EQ(std::string(sln.rgch, sln.cch), model[static_cast<size_t>(ln)]) << ln;
    }
}

}  // namespace
