// Edit transactions: nesting, refusal and rollback, edit errors, the pending line and runs.
#include <gtest/gtest.h>
#include "docfixture.h"
#include "doc/docedit.h"
#include "doc/docfetch.h"
#include "doc/docload.h"
#include "testutil.h"
#include "doc/undo.h"
#include "commands/macevent.h"
#include "shell/config.h"
#include "shell/hubinit.h"
#include "toolbox/dlgalert.h"
#include <string>

namespace {

// Drives edits through FDocBeginEdit, the line operations and FDocEndEdit, then compares the
// resulting text, undo counts and alerts. A failing operation records an edit error, which stays
// pending until ReportEditError or the outermost FDocEndEdit deals with it; the latter then
// returns false and undoes the work. The later tests look below the transactions, at the pending
// line held in memory, the swap file's size limit and runs that several documents take from one
// file. Errors, options, the current document and macro events are global, so the fixture resets
// them after each test.
class DocEdit : public ::testing::Test {
protected:
    // This runs even when an ASSERT has left the test body early, so a pending error or a changed
    // option can't leak into the next test. The body's locals are already destroyed by then, which
    // is why pdocCurrent must not keep pointing at one of their documents.
    void TearDown() override
    {
        ClearEditError();
        FileOpts() = FileOptions();
        EditOpts() = EditingOptions();
        pdocCurrent = nullptr;
        SetMacroEventsEnabled(false);
    }
};

TEST_F(DocEdit, NestedTransactionsMakeOneRecordAndOneDocumentChangedEvent)
{
    DocPtr pdoc = PdocFromLines({"a", "b"});
    pdocCurrent = pdoc.get();
    SetMacroEventsEnabled(true);
    // The counts are taken before the edit because building the document may already have added to
    // them.
    int cEvents = CMacroEventsQueued();
    int cRecords = CUndoRecords(pdoc.get());
    int32_t changes = pdoc->changeCount;
    ASSERT_TRUE(FDocBeginEdit(pdoc.get()));
    ASSERT_TRUE(FDocBeginEdit(pdoc.get()));
    EXPECT_EQ(EditDepthAll(), 2);
    ASSERT_TRUE(FDocInsertLineSz(pdoc.get(), 1, "inserted"));
    // The inner end succeeds but just lowers the depth from 2 to 1. The undo record and the event
    // wait for the outer end.
    EXPECT_TRUE(FDocEndEdit(pdoc.get()));
    EXPECT_EQ(CMacroEventsQueued(), cEvents);   // not before the outermost end
    EXPECT_TRUE(FDocEndEdit(pdoc.get()));
    EXPECT_EQ(EditDepthAll(), 0);
    EXPECT_EQ(pdoc->changeCount, changes + 1);  // one notification
    EXPECT_EQ(CUndoRecords(pdoc.get()), cRecords + 1);
    EXPECT_EQ(CUndoChanges(pdoc.get()), 1);
    EXPECT_EQ(CMacroEventsQueued(), cEvents + 1);
    EXPECT_TRUE(pdoc->flags & fDocDirty);
    EXPECT_EQ(TextOf(pdoc.get()), "a|inserted|b|");
}

TEST_F(DocEdit, ReadOnlyDocumentIsRefusedAndReportedWithItsPath)
{
    DocPtr pdoc = PdocFromLines({"x"});
    DocSetPath(pdoc.get(), "C:\\ro\\file.txt");
    pdoc->flags |= fDocReadOnly;
    int cAlerts = CAlertsSuppressedShown();
    EXPECT_FALSE(FDocBeginEdit(pdoc.get()));
    EXPECT_EQ(EditErrorCode(), ercEditReadOnly);
    EXPECT_EQ(CAlertsSuppressedShown(), cAlerts);   // nothing shown yet
    ReportEditError();                            // the idle pass
    EXPECT_STREQ(SzLastSuppressedAlert(), "Cannot modify a read-only file.\n\nC:\\ro\\file.txt");
    ClearEditError();
    // The document still has fDocReadOnly set; the option alone makes the same call succeed.
    FileOpts().EditReadOnly = 1;
    ASSERT_TRUE(FDocBeginEdit(pdoc.get()));
    EXPECT_TRUE(FDocEndEdit(pdoc.get()));
}

TEST_F(DocEdit, AnErrorInsideATransactionRollsItBackAtTheOutermostEnd)
{
    DocPtr pdoc = PdocFromLines({"one", "two"});
    DocPtr pdocRo = PdocFromLines({"ro"});
    DocSetPath(pdocRo.get(), "C:\\ro\\b.txt");
    pdocRo->flags |= fDocReadOnly;
    pdoc->flags &= ~fDocDirty;
    ASSERT_TRUE(FDocBeginEdit(pdoc.get()));
    ASSERT_TRUE(FDocInsertLineSz(pdoc.get(), 0, "zero"));
    ASSERT_TRUE(FDocDeleteLines(pdoc.get(), 2, 1));
    EXPECT_EQ(TextOf(pdoc.get()), "zero|one|");
    // The error belongs to another document, yet it fails the open transaction on pdoc, because
    // the pending error is shared by all documents.
    EXPECT_FALSE(FDocInsertLineSz(pdocRo.get(), 0, "no"));   // refused inside the transaction
    // The outermost end shows the alert, clears the error and restores the text.
    // FOperationReported stays true, so a caller can tell that the user has already been told.
    EXPECT_FALSE(FDocEndEdit(pdoc.get()));
    EXPECT_STREQ(SzLastSuppressedAlert(), "Cannot modify a read-only file.\n\nC:\\ro\\b.txt");
    EXPECT_FALSE(FEditErrorPending());
    EXPECT_TRUE(FOperationReported());
    EXPECT_EQ(TextOf(pdoc.get()), "one|two|");
    EXPECT_EQ(TextOf(pdocRo.get()), "ro|");
}

TEST_F(DocEdit, JoinPastTheLineLimitIsEditErrorEight)
{
    // Each line is acceptable alone, but joined they make 2000 + 2092 = 4092 bytes, which is
    // already refused.
    DocPtr pdoc = PdocFromLines({std::string(2000, 'a'), std::string(2092, 'b')});
    Sln sln;
    DocFetchLine(pdoc.get(), 1, &sln);
    ASSERT_TRUE(FDocBeginEdit(pdoc.get()));
    EXPECT_FALSE(FDocJoinLines(pdoc.get(), 0, &sln, false));
    EXPECT_EQ(EditErrorCode(), ercEditJoinTooLong);
    EXPECT_FALSE(FDocEndEdit(pdoc.get()));
    EXPECT_NE(std::string(SzLastSuppressedAlert()).find("Join operation results in a line that exceeds the maximum length."),
              std::string::npos);
    // The refused join leaves both lines in place.
    EXPECT_EQ(pdoc->cln, 2);
}

TEST_F(DocEdit, BrowseModeRefusesOnlyFileBackedUserDocuments)
{
    EditOpts().fBrowserMode = 1;
    DocPtr pdocNew = PdocFromLines({"new"});
    // Browse mode lets this through because a new document has no backing file.
    EXPECT_TRUE(FDocBeginEdit(pdocNew.get()));
    EXPECT_TRUE(FDocEndEdit(pdocNew.get()));
    // A scratch document is a quick way to get a backing file. Without its scratch and hidden
    // flags it no longer counts as special, so browse mode applies to it.
    Doc* pdocScratch = PdocNewScratch("s");
    pdocScratch->flags &= ~(fDocScratch | fDocHidden);   // a user document with a backing file
    EXPECT_FALSE(FDocBeginEdit(pdocScratch));
    EXPECT_EQ(EditErrorCode(), ercEditBrowseMode);
    EXPECT_TRUE(FDocEditBlocked(pdocNew.get()));           // undo's test asks for no backing file
    DocFree(pdocScratch, true);
}

TEST_F(DocEdit, AFailedTransactionOnAScratchDocumentEmptiesIt)
{
    Doc* pdoc = PdocNewScratch("scratch");
    ASSERT_TRUE(DocSetText(pdoc, "a\r\nb\r\n"));
    ASSERT_TRUE(FDocBeginEdit(pdoc));
    // The error is set by hand, since running out of memory can't be provoked reliably.
    // FDocEndEdit treats it like one raised by an edit.
    SetEditError(ercEditOutOfMemory, pdoc);
    EXPECT_FALSE(FDocEndEdit(pdoc));
    // A scratch document is not rolled back to "a" and "b" as a user document would be; it ends up
    // empty.
    EXPECT_TRUE(FDocEmpty(pdoc));
    DocFree(pdoc, true);
}

TEST_F(DocEdit, ThePendingLineIsReadFromMemoryUntilFlushed)
{
    DocPtr pdoc = PdocFromLines({"first", "second", "third"});
    Sln sln;
    ASSERT_TRUE(FDocBeginPendingLine(pdoc.get(), 1, &sln));
    EXPECT_EQ(std::string(sln.rgch, sln.cch), "second");
    SlnFromSz("second, typed", &sln);
    // Changing the Sln is not enough by itself: this call tells the document layer that the
    // pending text differs from the stored line.
    DocPendingLineChanged(&sln);
    EXPECT_EQ(LineOf(pdoc.get(), 1), "second, typed");
    EXPECT_EQ(CbStoredLine(pdoc.get(), 1), 13);   // the text in memory
    EXPECT_EQ(LineOf(pdoc.get(), 2), "third");
    uint32_t cbSwap = CbOfFn(FnSwap());
    ASSERT_TRUE(FDocFlushPendingLine());
    EXPECT_EQ(DocPending(), nullptr);
    // The flush appends the 13 characters and CR LF to the swap file, 15 bytes in all. From then
    // on the stored length counts the line end too, where the pending line gave 13.
    EXPECT_EQ(CbOfFn(FnSwap()), cbSwap + 15);
    EXPECT_EQ(CbStoredLine(pdoc.get(), 1), 15);
    EXPECT_EQ(TextOf(pdoc.get()), "first|second, typed|third|");
}

TEST_F(DocEdit, ThePendingLineMovesWithLinesInsertedAboveIt)
{
    DocPtr pdoc = PdocFromLines({"a", "b", "c"});
    Sln sln;
    ASSERT_TRUE(FDocBeginPendingLine(pdoc.get(), 1, &sln));
    SlnFromSz("b typed", &sln);
    DocPendingLineChanged(&sln);
    ASSERT_TRUE(FDocBeginEdit(pdoc.get()));
    ASSERT_TRUE(FDocInsertLineSz(pdoc.get(), 0, "new first"));
    EXPECT_TRUE(FDocEndEdit(pdoc.get()));
    ASSERT_TRUE(FDocFlushPendingLine());
    EXPECT_EQ(TextOf(pdoc.get()), "new first|a|b typed|c|");
}

TEST_F(DocEdit, ASwapFileAtItsOffsetLimitFailsTheEditInsteadOfWrapping)
{
    DocPtr pdoc = PdocFromLines({"a"});
    Fn fnSwapSaved = FnSwap();
    Fn fnBig = FnCreateTempFile(nullptr);
    ASSERT_NE(fnBig, fnNil);
    // Just 16 bytes remain below 4 GB. The inserted text has 33 characters and a line end, so its
    // end would lie past what a 32-bit offset can hold.
    ASSERT_TRUE(FSetSizeFn(fnBig, 0xFFFFFFF0u));   // sparse: nothing is written
    // The swap file is exchanged after the document is built, so the run for "a" still points into
    // the old one and stays readable.
    SetFnSwap(fnBig);
    ASSERT_TRUE(FDocBeginEdit(pdoc.get()));
    EXPECT_FALSE(FDocInsertLineSz(pdoc.get(), 0, "this line does not fit below 4 GB"));
    EXPECT_EQ(EditErrorCode(), ercEditSwapFull);
    EXPECT_FALSE(FDocEndEdit(pdoc.get()));
    // The real swap file is put back before the big one is deleted, so FnSwap never names a
    // deleted file.
    SetFnSwap(fnSwapSaved);
    DeleteOpenFile(fnBig);
    EXPECT_EQ(TextOf(pdoc.get()), "a|");
}

TEST_F(DocEdit, ReserveLinesStopsShortOfTheLineLimit)
{
    DocPtr pdoc = PdocFromLines({"a"});
    // The request is for lines on top of the existing one, so asking for clnDocMax more goes over
    // the limit.
    EXPECT_FALSE(FDocReserveLines(pdoc.get(), clnDocMax));
    EXPECT_EQ(EditErrorCode(), ercEditTooManyLines);
    ClearEditError();
    EXPECT_TRUE(FDocReserveLines(pdoc.get(), 10));
    // One existing line and ten reserved ones need 11 lengths of 2 bytes, 22 bytes in all.
    EXPECT_GE(pdoc->hLineLengths->cb, 22u);
}

TEST_F(DocEdit, MovingRunsOutOfAFileKeepsEveryOtherDocumentsText)
{
    DocPtr pdocSrc = PdocFromLines({"s0", "s1", "s2", "s3"}, true);
    DocPtr pdocDst = PdocFromLines({"d0"});
    ASSERT_TRUE(FDocBeginEdit(pdocDst.get()));
    ASSERT_TRUE(FDocCopyLines(pdocSrc.get(), 1, 2, pdocDst.get(), 1, 0));
    ASSERT_TRUE(FDocEndEdit(pdocDst.get()));
    EXPECT_EQ(TextOf(pdocDst.get()), "d0|s1|s2|");
    // Run 0 holds "d0" and run 1 the copied lines, so run 1 names the file that both documents
    // use.
    Fn fnShared = FnOfRun(PrunOfDoc(pdocDst.get(), 1));
    ASSERT_TRUE(FMoveSharedRuns(fnShared, pdocSrc.get()));
    // The last run is the terminator and holds no text, so the loop stops before it.
    for (int i = 0; i < CrunOfDoc(pdocDst.get()) - 1; ++i)
        EXPECT_EQ(FnOfRun(PrunOfDoc(pdocDst.get(), i)), FnSwap());
    EXPECT_EQ(TextOf(pdocDst.get()), "d0|s1|s2|");
}

TEST_F(DocEdit, CopiedLinesStayIntactWhenTheSourceFileIsRenamedOrRewritten)
{
    TempDir dir;
    std::string path = dir.Make("source.txt", "s0\r\ns1\r\ns2\r\n");
    FileOpts().ShareFiles = 0;   // read in place: the runs point into the user's file
    Doc* pdocSrc = PdocOpen(path.c_str(), -1, false);
    ASSERT_NE(pdocSrc, nullptr);
    DocPtr pdocDst = PdocFromLines({"d0"});
    ASSERT_TRUE(FDocBeginEdit(pdocDst.get()));
    ASSERT_TRUE(FDocCopyLines(pdocSrc, 0, 2, pdocDst.get(), 1, 0));
    ASSERT_TRUE(FDocEndEdit(pdocDst.get()));
    Fn fnFile = pdocSrc->fnBacking;
    ASSERT_TRUE(FFileRunsShared(fnFile));
    std::string renamed = dir / "renamed.txt";
    // The rename works on the open Fn, so runs that refer to it stay valid under the new name.
    ASSERT_TRUE(FRenameFn(fnFile, renamed.c_str()));
    EXPECT_EQ(TextOf(pdocDst.get()), "d0|s0|s1|");
    // Before the file is rewritten its shared runs move to the swap file.
    ASSERT_TRUE(FMoveSharedRuns(fnFile, pdocSrc));
    EXPECT_FALSE(FFileRunsShared(fnFile));
    // The source document is closed before its file is overwritten. The copied lines no longer
    // need it, as their bytes are now in the swap file.
    DocFree(pdocSrc, false);
    ASSERT_TRUE(FWriteWholeFile(renamed, "rewritten\r\n"));
    // Dropping what the fetch layer has cached forces the next read to go through the runs.
    // Otherwise old cached text could hide a run that still points into the rewritten file.
    DocFetchInvalidate();
    EXPECT_EQ(TextOf(pdocDst.get()), "d0|s0|s1|");
}

TEST_F(DocEdit, WholeDocumentNotificationReachesUndoAsAWholeChange)
{
    DocPtr pdoc = PdocFromLines({"a", "b", "c"});
    ASSERT_TRUE(FDocBeginEdit(pdoc.get()));
    // The notification is sent by hand without changing any text, so this exercises just the undo
    // bookkeeping. lnWholeDoc stands in place of a line count.
    DocNoteEdit(pdoc.get(), kedDelete, 0, lnWholeDoc);
    EXPECT_EQ(CUndoChanges(pdoc.get()), 0);   // a whole change is a flag, not an entry
    EXPECT_TRUE(FDocEndEdit(pdoc.get()));
}

}  // namespace
