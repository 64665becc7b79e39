// Documents on the roads where text used to be lost or cut: freeing a document others copied
// lines from, NUL bytes, failing edits, the pending line, lines of 65,535 bytes and more, the
// length array's slack, loading edge cases, file write failures and scratch reloads.
#include <gtest/gtest.h>
#include "docfixture.h"
#include "testutil.h"
#include "doc/docedit.h"
#include "doc/docfetch.h"
#include "doc/docload.h"
#include "doc/sel.h"
#include "doc/undo.h"
#include "shell/config.h"
#include "toolbox/dlgalert.h"
#include "toolbox/erc.h"
#include "toolbox/file.h"
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

class DocRobust : public ::testing::Test {
protected:
    void TearDown() override
    {
        SetFnSwap(fnSwapSaved);
        for (Fn fn : fnsOpened)
            CloseFn(fn);
        for (Doc* pdoc : docs)
            DocFree(pdoc, false);
        DocClearPendingLine();
        ClearEditError();
        ErcClear();
        FileOpts() = FileOptions();
    }
    Doc* Keep(Doc* pdoc)
    {
        if (pdoc)
            docs.push_back(pdoc);
        return pdoc;
    }
    Doc* Open(const std::string& name, const std::string& data)
    {
        return Keep(PdocOpen(dir.Make(name, data).c_str(), -1, false));
    }
    // Writes to the swap file fail from here on: it becomes a file opened read-only.
    void BreakSwapFile()
    {
        Fn fn = OpenFn(dir.Make("readonly-swap.txt", "swap\r\n").c_str(), false, true, false, true);
        ASSERT_NE(fn, fnNil);
        fnsOpened.push_back(fn);
        SetFnSwap(fn);
    }
    void RepairSwapFile() { SetFnSwap(fnSwapSaved); }
    void Forget(Doc* pdoc) { docs.erase(std::remove(docs.begin(), docs.end(), pdoc), docs.end()); }

    TempDir dir;
    std::vector<Doc*> docs;
    std::vector<Fn> fnsOpened;
    Fn fnSwapSaved = FnSwap();
};

std::string Str(const char* pch, size_t cch) { return std::string(pch, cch); }

// The bytes the runs hold, run by run: what a save by copying runs writes.
std::string RunBytes(Doc* pdoc)
{
    std::string s;
    for (int irun = 0; irun + 1 < CrunOfDoc(pdoc); ++irun) {
        DocRun* prun = PrunOfDoc(pdoc, irun);
        uint32_t cb = IbRunEnd(pdoc, irun) - prun->offset;
        std::string part(cb, '\0');
        uint32_t cbOut = 0;
        const void* pv = PvReadAtFn(FnOfRun(prun), prun->offset, part.data(), cb, &cbOut);
        EXPECT_EQ(cbOut, cb) << "run " << irun;
        if (pv && cbOut == cb)
            memcpy(part.data(), pv, cb);
        s += part;
    }
    return s;
}

// Equal byte strings; on a difference, the sizes and the first offset where they part (printing
// long texts whole would take the test's time in the failure message).
::testing::AssertionResult SameBytes(const std::string& got, const std::string& want)
{
    if (got == want)
        return ::testing::AssertionSuccess();
    size_t i = 0;
    while (i < got.size() && i < want.size() && got[i] == want[i])
        ++i;
    return ::testing::AssertionFailure() << "got " << got.size() << " bytes, want " << want.size()
                                         << ", first difference at " << i;
}

void SetLine(Doc* pdoc, int32_t ln, const std::string& text)
{
    Sln sln;
    memcpy(sln.rgch, text.data(), text.size());
    SetSlnCch(&sln, static_cast<int>(text.size()));
    ASSERT_TRUE(FDocReplaceLine(pdoc, ln, &sln));
}

// ---- Freeing a document whose lines were copied into another ----

TEST_F(DocRobust, FreeingTheSourceKeepsTheLinesOtherDocumentsCopied)
{
    struct {
        const char* what;
        int32_t shareFiles;   // 1: read through a private copy; 0: the user's file in place
        bool fDeleteFile;
    } cases[] = {
        {"private copy", 1, false},
        {"user's file, closed", 0, false},
        {"user's file, deleted", 0, true},
    };
    int i = 0;
    for (const auto& c : cases) {
        FileOpts().ShareFiles = c.shareFiles;
        std::string path = dir.Make("src" + std::to_string(i++) + ".txt", "l0\r\nl1\r\nl2\r\nl3\r\n");
        Doc* pdocSrc = PdocOpen(path.c_str(), -1, false);
        ASSERT_NE(pdocSrc, nullptr) << c.what;
        DocPtr pdocDst(PdocNew(nullptr));
        ASSERT_TRUE(FDocCopyLines(pdocSrc, 1, 2, pdocDst.get(), 0, 0)) << c.what;
        DocFree(pdocSrc, c.fDeleteFile);
        EXPECT_EQ(TextOf(pdocDst.get()), "l1|l2||") << c.what;
        EXPECT_EQ(FFileExists(path), !c.fDeleteFile) << c.what;
    }
}

TEST_F(DocRobust, AFailedMoveOfSharedRunsKeepsTheSourceFile)
{
    Doc* pdocSrc = PdocOpen(dir.Make("kept.txt", "k0\r\nk1\r\n").c_str(), -1, false);
    ASSERT_NE(pdocSrc, nullptr);
    ASSERT_TRUE(pdocSrc->flags & fDocPrivateCopy);
    char szCopy[256];
    GetFnPath(pdocSrc->fnBacking, szCopy);
    DocPtr pdocDst(PdocNew(nullptr));
    ASSERT_TRUE(FDocCopyLines(pdocSrc, 0, 2, pdocDst.get(), 0, 0));
    BreakSwapFile();
    DocFree(pdocSrc, false);
    RepairSwapFile();
    ErcClear();
    EXPECT_TRUE(FFileExists(szCopy));   // kept open, so the copied lines still read
    EXPECT_EQ(TextOf(pdocDst.get()), "k0|k1||");
}

// ---- NUL bytes ----

TEST_F(DocRobust, TextWithNulBytesKeepsEveryByte)
{
    DocPtr pdoc = PdocFromLines({"first", "x"});
    ASSERT_TRUE(pdoc);
    SetLine(pdoc.get(), 0, Str("a\0bc", 4));
    ASSERT_TRUE(FDocReplaceRangeWithText(pdoc.get(), 0, 1, 0, 1, "X", 1, nullptr));
    EXPECT_EQ(LineOf(pdoc.get(), 0), Str("aX\0bc", 5));
    // A NUL inside the new text, across a line break.
    ASSERT_TRUE(FDocReplaceRangeWithText(pdoc.get(), 1, 1, 1, 1, "\0y\rz\0", 5, nullptr));
    EXPECT_EQ(LineOf(pdoc.get(), 1), Str("x\0y", 3));
    EXPECT_EQ(LineOf(pdoc.get(), 2), Str("z\0", 2));
    // Tabified lines: the part before the NUL is tabified, the rest kept as it is.
    DocPtr pdocTab = PdocFromLines({"top"});
    ASSERT_TRUE(pdocTab);
    DocLineWriter w;
    DocLineWriterInit(&w, pdocTab.get());
    DocLineWriterSetTabify(&w, true, 4);
    ASSERT_TRUE(FDocLineWriterBegin(&w));
    ASSERT_TRUE(FDocLineWriterPut(&w, "    a\0    b\r", 12));
    ASSERT_TRUE(FDocLineWriterEnd(&w));
    EXPECT_EQ(LineOf(pdocTab.get(), 1), Str("\ta\0    b", 8));
}

// ---- Failing edit bodies roll back and report ----

TEST_F(DocRobust, ReplacingASelectionWithTextThatDoesNotFitChangesNothing)
{
    std::string line(4090, 'a');
    DocPtr pdoc = PdocFromLines({line, "next"});
    ASSERT_TRUE(pdoc);
    Sel sel{};
    sel.lnFirst = sel.lnLast = 0;
    sel.ichFirst = 10;
    sel.ichLim = 11;
    sel.fExtended = 1;
    sel.doc = pdoc.get();
    int cAlerts = CAlertsSuppressedShown();
    EXPECT_FALSE(FDocReplaceSelWithSz(&sel, "0123456789"));
    EXPECT_EQ(CAlertsSuppressedShown(), cAlerts + 1);
    EXPECT_NE(std::string(SzLastSuppressedAlert()).find("Insert operation results in a line that exceeds"),
              std::string::npos)
        << SzLastSuppressedAlert();
    EXPECT_TRUE(SameBytes(TextOf(pdoc.get()), line + "|next|"));   // the deletion went back too
    EXPECT_FALSE(FEditErrorPending());
}

// ---- The pending line ----

TEST_F(DocRobust, ASecondPendingLineWritesTheFirstOut)
{
    DocPtr pdoc = PdocFromLines({"l0", "l1", "l2"});
    ASSERT_TRUE(pdoc);
    Sln sln;
    ASSERT_TRUE(FDocBeginEdit(pdoc.get()));
    ASSERT_TRUE(FDocBeginPendingLine(pdoc.get(), 0, &sln));
    SlnFromSz("typed0", &sln);
    DocPendingLineChanged(&sln);
    ASSERT_TRUE(FDocBeginPendingLine(pdoc.get(), 2, &sln));
    EXPECT_EQ(LnPending(), 2);
    SlnFromSz("typed2", &sln);
    DocPendingLineChanged(&sln);
    EXPECT_EQ(TextOf(pdoc.get()), "typed0|l1|typed2|");
    ASSERT_TRUE(FDocEndEdit(pdoc.get()));
    EXPECT_EQ(DocPending(), nullptr);
    EXPECT_EQ(TextOf(pdoc.get()), "typed0|l1|typed2|");
    for (int irun = 0; irun < CrunOfDoc(pdoc.get()); ++irun)
        EXPECT_FALSE(PrunOfDoc(pdoc.get(), irun)->bits & runPending) << irun;
}

TEST_F(DocRobust, APendingLineOutsideTheDocumentIsRefused)
{
    DocPtr pdoc = PdocFromLines({"l0", "l1"});
    ASSERT_TRUE(pdoc);
    int crun = CrunOfDoc(pdoc.get());
    for (int32_t ln : {-1, 2, 7}) {
        Sln sln;
        ClearEditError();
        EXPECT_FALSE(FDocBeginPendingLine(pdoc.get(), ln, &sln)) << ln;
        EXPECT_EQ(EditErrorCode(), ercEditNotAllowed) << ln;
        EXPECT_EQ(DocPending(), nullptr) << ln;
    }
    ClearEditError();
    EXPECT_EQ(CrunOfDoc(pdoc.get()), crun);
    EXPECT_EQ(KeyOfRgl(pdoc->hrglBlocks, CrunOfDoc(pdoc.get()) - 1), 2);
    EXPECT_FALSE(PrunOfDoc(pdoc.get(), CrunOfDoc(pdoc.get()) - 1)->bits & runPending);
    EXPECT_EQ(TextOf(pdoc.get()), "l0|l1|");
}

TEST_F(DocRobust, APendingLineBegunOutsideATransactionSurvivesItsRollback)
{
    DocPtr pdoc = PdocFromLines({"l0", "l1", "l2"});
    ASSERT_TRUE(pdoc);
    Sln sln;
    ASSERT_TRUE(FDocBeginPendingLine(pdoc.get(), 1, &sln));
    SlnFromSz("typed", &sln);
    DocPendingLineChanged(&sln);
    ASSERT_TRUE(FDocBeginEdit(pdoc.get()));
    ASSERT_TRUE(FDocInsertLineSz(pdoc.get(), 0, "gone"));
    SetEditError(ercEditNotAllowed, pdoc.get());
    EXPECT_FALSE(FDocEndEdit(pdoc.get()));
    EXPECT_EQ(TextOf(pdoc.get()), "l0|typed|l2|");
    EXPECT_EQ(DocPending(), nullptr);
}

TEST_F(DocRobust, AFlushWritesOnlyIntoThePendingRun)
{
    Doc* pdoc = Open("reloaded.txt", "r0\r\nr1\r\nr2\r\n");
    ASSERT_NE(pdoc, nullptr);
    Sln sln;
    ASSERT_TRUE(FDocBeginPendingLine(pdoc, 1, &sln));
    SlnFromSz("stale", &sln);
    DocPendingLineChanged(&sln);
    // The lines are built again underneath: the run the pending line had is gone.
    ASSERT_TRUE(FDocLoad(pdoc, pdoc->fnBacking));
    EXPECT_TRUE(FDocFlushPendingLine());
    EXPECT_EQ(DocPending(), nullptr);
    EXPECT_EQ(TextOf(pdoc), "r0|r1|r2|");
}

TEST_F(DocRobust, RenumberingARecoveredDocumentFlushesItsPendingRun)
{
    DocPtr pdoc = PdocFromLines({"l0", "l1", "l2"});
    DocPtr pdocCopy(PdocNew(nullptr));
    ASSERT_TRUE(pdoc && pdocCopy);
    Sln sln;
    ASSERT_TRUE(FDocBeginPendingLine(pdoc.get(), 1, &sln));
    SlnFromSz("typed", &sln);
    DocPendingLineChanged(&sln);
    ASSERT_TRUE(FDocCopyAll(pdoc.get(), pdocCopy.get()));   // writes its text out, keeps it pending
    // As a recovery file brings it back: the structure still says pending, nothing is in memory.
    DocClearPendingLine();
    pdoc->flags |= fDocRecovered;
    std::vector<Fn> map(2000);
    for (size_t i = 0; i < map.size(); ++i)
        map[i] = static_cast<Fn>(i);
    DocsRenumberFiles(map.data(), static_cast<int>(map.size()));
    EXPECT_EQ(DocPending(), nullptr);
    for (int irun = 0; irun < CrunOfDoc(pdoc.get()); ++irun)
        EXPECT_FALSE(PrunOfDoc(pdoc.get(), irun)->bits & runPending) << irun;
    EXPECT_EQ(TextOf(pdoc.get()), "l0|typed|l2|");
    EXPECT_EQ(TextOf(pdocCopy.get()), "l0|typed|l2|");
}

// ---- Lines of 65,535 bytes and more ----

TEST_F(DocRobust, LinesOverTheStoredLengthKeepEveryByteThroughLoadAndMove)
{
    // CR line ends: LF bytes do not end lines, so a run of them makes one long line.
    std::string lfs(70001, '\n');
    struct {
        const char* what;
        std::string data;
        std::string tailAdded;   // a last line without a line end goes to the swap file with CR LF
    } cases[] = {
        {"inside", "a\rb\r" + lfs + "\rc\r", ""},
        {"last line without a line end", "a\rb\r" + lfs, "\r\n"},
        {"two in a row", "a\rb\r" + lfs + "x\r" + lfs + "\ry\r", ""},
    };
    int i = 0;
    for (const auto& c : cases) {
        Doc* pdoc = Open("huge" + std::to_string(i++) + ".txt", c.data);
        ASSERT_NE(pdoc, nullptr) << c.what;
        EXPECT_EQ(pdoc->lineEndKind, 3) << c.what;
        EXPECT_TRUE(pdoc->flags & fDocHugeLine) << c.what;
        EXPECT_EQ(CbOfDoc(pdoc), int64_t(c.data.size() + c.tailAdded.size())) << c.what;
        EXPECT_TRUE(SameBytes(RunBytes(pdoc), c.data + c.tailAdded)) << c.what;
        EXPECT_EQ(LineOf(pdoc, 0), "a") << c.what;
        ASSERT_TRUE(FDocMoveRunsOfFile(pdoc, pdoc->fnBacking)) << c.what;
        EXPECT_TRUE(SameBytes(RunBytes(pdoc), c.data + c.tailAdded)) << c.what;
        // The next line still reads from its own offset.
        std::string text = TextOf(pdoc);
        EXPECT_EQ(text.substr(0, 4), "a|b|") << c.what;
    }
}

// ---- The length array keeps slack ----

TEST_F(DocRobust, EnterAndBackspacePairsDoNotResizeTheLengthArray)
{
    std::string data;
    for (int i = 0; i < 3000; ++i)
        data += "line " + std::to_string(i) + "\r\n";
    Doc* pdoc = Open("slack.txt", data);
    ASSERT_NE(pdoc, nullptr);
    ASSERT_TRUE(FDocSplitLine(pdoc, 10, 2, false));
    Sln sln;
    DocFetchLine(pdoc, 11, &sln);
    ASSERT_TRUE(FDocJoinLines(pdoc, 10, &sln, false));
    uint32_t cb = pdoc->hLineLengths->cb;
    void* pv = pdoc->hLineLengths->pv;
    for (int i = 0; i < 50; ++i) {
        ASSERT_TRUE(FDocSplitLine(pdoc, 100 + i, 3, false));
        DocFetchLine(pdoc, 101 + i, &sln);
        ASSERT_TRUE(FDocJoinLines(pdoc, 100 + i, &sln, false));
        ASSERT_EQ(pdoc->hLineLengths->cb, cb) << i;
    }
    EXPECT_EQ(pdoc->hLineLengths->pv, pv);
    EXPECT_EQ(LineOf(pdoc, 120), "line 120");
    EXPECT_EQ(pdoc->cln, 3000);
    // A large deletion still gives the room back.
    ASSERT_TRUE(FDocBeginEdit(pdoc));
    ASSERT_TRUE(FDocDeleteLines(pdoc, 0, 2900));
    ASSERT_TRUE(FDocEndEdit(pdoc));
    EXPECT_LT(pdoc->hLineLengths->cb, cb / 2);
    EXPECT_GE(CLineSlots(pdoc), pdoc->cln);
    EXPECT_EQ(LineOf(pdoc, 0), "line 2900");
}

// ---- Loading ----

TEST_F(DocRobust, LongLinesSplitAtLoadKeepTheirLineEnds)
{
    struct {
        const char* what;
        std::string data;
        std::vector<std::string> lines;
        int kind;
    } cases[] = {
        {"a first line past 64 KB", std::string(70000, 'm') + "\nsecond\nthird\n", {}, 2},
        {"4092 bytes + CR LF", std::string(4092, 'x') + "\r\nnext\r\n", {std::string(4092, 'x'), "next"}, 1},
        {"4091 bytes + CR LF", std::string(4091, 'x') + "\r\nnext\r\n", {std::string(4091, 'x'), "next"}, 1},
        {"4092 bytes + LF", std::string(4092, 'x') + "\nnext\n", {std::string(4092, 'x'), "next"}, 2},
        {"4092 bytes + CR", std::string(4092, 'x') + "\rnext\r", {std::string(4092, 'x'), "next"}, 3},
        {"4093 bytes + CR LF", std::string(4093, 'x') + "\r\n", {std::string(4092, 'x'), "x"}, 1},
        {"4092 bytes at the end", "a\r\n" + std::string(4092, 'x'), {"a", std::string(4092, 'x')}, 1},
    };
    int i = 0;
    for (const auto& c : cases) {
        Doc* pdoc = Open("long" + std::to_string(i++) + ".txt", c.data);
        ASSERT_NE(pdoc, nullptr) << c.what;
        EXPECT_EQ(pdoc->lineEndKind, c.kind) << c.what;
        std::vector<std::string> lines;
        for (int32_t ln = 0; ln < pdoc->cln; ++ln)
            lines.push_back(LineOf(pdoc, ln));
        if (c.lines.empty()) {
            // 70,000 bytes in pieces of at most 4,092, then the two short lines.
            ASSERT_GE(lines.size(), 3u) << c.what;
            EXPECT_EQ(lines[lines.size() - 2], "second") << c.what;
            EXPECT_EQ(lines.back(), "third") << c.what;
            size_t cch = 0;
            for (size_t l = 0; l + 2 < lines.size(); ++l) {
                EXPECT_EQ(lines[l].find('\n'), std::string::npos) << c.what << " line " << l;
                cch += lines[l].size();
            }
            EXPECT_EQ(cch, 70000u) << c.what;
        } else {
            ASSERT_EQ(lines.size(), c.lines.size()) << c.what;
            for (size_t l = 0; l < lines.size(); ++l)
                EXPECT_TRUE(SameBytes(lines[l], c.lines[l])) << c.what << " line " << l;
        }
        EXPECT_TRUE(SameBytes(RunBytes(pdoc).substr(0, c.data.size()), c.data)) << c.what;
    }
}

TEST_F(DocRobust, Utf16BigEndianWithItsMarkLoadsAsText)
{
    // "hi", CR LF, e acute, a grinning face (a surrogate pair), CR LF; big-endian units.
    const unsigned char rgb[] = {0xFE, 0xFF, 0x00, 'h', 0x00, 'i', 0x00, 0x0D, 0x00, 0x0A, 0x00, 0xE9,
                                 0xD8, 0x3D, 0xDE, 0x00, 0x00, 0x0D, 0x00, 0x0A};
    Doc* pdoc = Open("be.txt", std::string(reinterpret_cast<const char*>(rgb), sizeof rgb));
    ASSERT_NE(pdoc, nullptr);
    EXPECT_EQ(pdoc->codePage, cpUtf16BEBom);
    EXPECT_TRUE(pdoc->flags & fDocPrivateCopy);
    EXPECT_EQ(TextOf(pdoc), "hi|\xC3\xA9\xF0\x9F\x98\x80|");
    // Without the mark the code page must be given; a long text crosses the conversion's chunks.
    std::string be;
    for (int i = 0; i < 40000; ++i) {
        be += '\xD8';
        be += '\x3D';
        be += '\xDE';
        be += '\x00';
    }
    std::string path = dir.Make("be-long.txt", be);
    Doc* pdocLong = Keep(PdocOpenWithEncoding(path.c_str(), -1, false, cpUtf16BE));
    ASSERT_NE(pdocLong, nullptr);
    int64_t cb = 0;
    for (int32_t ln = 0; ln < pdocLong->cln; ++ln) {
        std::string line = LineOf(pdocLong, ln);
        for (size_t k = 0; k + 4 <= line.size(); k += 4)
            ASSERT_EQ(line.substr(k, 4), "\xF0\x9F\x98\x80") << ln;
        ASSERT_EQ(line.size() % 4, 0u) << ln;
        cb += static_cast<int64_t>(line.size());
    }
    EXPECT_EQ(cb, 160000);
}

// ---- File write failures ----

TEST_F(DocRobust, ASwapWriteFailureIsReportedAsAWriteError)
{
    DocPtr pdoc = PdocFromLines({"a", "b"});
    ASSERT_TRUE(pdoc);
    BreakSwapFile();
    ASSERT_TRUE(FDocBeginEdit(pdoc.get()));
    EXPECT_FALSE(FDocInsertLineSz(pdoc.get(), 1, "new"));
    EXPECT_EQ(EditErrorCode(), ercEditFileError);
    EXPECT_FALSE(FDocEndEdit(pdoc.get()));
    std::string alert = SzLastSuppressedAlert();
    EXPECT_EQ(alert.find("File write error for "), 0u) << alert;
    EXPECT_NE(alert.find("readonly-swap.txt"), std::string::npos) << alert;
    EXPECT_EQ(TextOf(pdoc.get()), "a|b|");
    // A bulk append fails the same way when its lines move into the swap file.
    EXPECT_FALSE(DocSetText(pdoc.get(), "x\r\ny\r\n"));
    alert = SzLastSuppressedAlert();
    EXPECT_EQ(alert.find("File write error for "), 0u) << alert;
    EXPECT_EQ(TextOf(pdoc.get()), "a|b|");
    RepairSwapFile();
}

TEST_F(DocRobust, ReplacingANegativeLineIsAnEditError)
{
    DocPtr pdoc = PdocFromLines({"a"});
    ASSERT_TRUE(pdoc);
    Sln sln;
    SlnFromSz("x", &sln);
    ASSERT_TRUE(FDocBeginEdit(pdoc.get()));
    EXPECT_FALSE(FDocReplaceLine(pdoc.get(), -1, &sln));
    EXPECT_EQ(EditErrorCode(), ercEditNotAllowed);
    EXPECT_FALSE(FDocEndEdit(pdoc.get()));
    EXPECT_EQ(TextOf(pdoc.get()), "a|");
}

TEST_F(DocRobust, ReloadingAScratchDocumentDeletesItsOldTemporaryFile)
{
    Doc* pdoc = Keep(PdocNewScratch("Scratch buffer"));
    ASSERT_NE(pdoc, nullptr);
    char szOld[256];
    GetFnPath(pdoc->fnBacking, szOld);
    ASSERT_TRUE(FFileExists(szOld));
    ASSERT_TRUE(FDocReload(pdoc, false));
    EXPECT_FALSE(FFileExists(szOld));
    EXPECT_EQ(pdoc->cln, 1);
    EXPECT_EQ(LineOf(pdoc, 0), "");
}

}  // namespace
