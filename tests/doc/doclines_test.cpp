// Line edit operations: single lines, split and join, copied runs, revert, character ranges,
// bulk appends and the line writer. Every result is checked by fetching the text back.
#include <gtest/gtest.h>
#include "docfixture.h"
#include "testutil.h"
#include "doc/docedit.h"
#include "doc/docfetch.h"
#include "doc/docload.h"
#include "doc/sel.h"
#include "doc/undo.h"
#include "shell/config.h"
#include "shell/dta.h"
#include "shell/hubinit.h"
#include "toolbox/dlgalert.h"
#include "toolbox/erc.h"
#include "toolbox/plex.h"
#include <string>
#include <vector>

namespace {

// Drives the document editing calls against small documents and compares what is left with literal
// text, in which a bar closes each line, so "a||b|" is three lines with an empty one in the
// middle. Documents come from PdocFromLines, held by a local DocPtr, or from Open, held by the
// fixture. Edits run alone or between FDocBeginEdit and FDocEndEdit, appends between a begin and
// an end call, and a failure met in between is reported by the closing call. The tests share
// process-wide state: the swap file, the pending edit error, the options and the pending line.
// TearDown resets the last three, so a test that exchanges the swap file must restore it itself.
Car CarOf(int32_t ln1, int32_t ich1, int32_t ln2, int32_t ich2)
{
    // Car stores both line numbers before both character positions, so the arguments change order:
    // CarOf(0, 2, 1, 5) becomes {0, 1, 2, 5, 1}. The last value is 0 only when both ends coincide,
    // which makes the range a bare caret.
    return Car{ln1, ln2, ich1, ich2, (ln1 != ln2 || ich1 != ich2) ? 1 : 0};
}

bool FFinalEol(const Doc* pdoc) { return (pdoc->flags & fDocFinalEol) != 0; }

class DocLines : public ::testing::Test {
protected:
    // Runs after the test body, when the DocPtr locals are already gone, so the fixture's
    // documents are the last to be freed. The pending line is checked with EXPECT, which does not
    // return, so the line is cleared even when a test left one behind and the next test starts
    // without it.
    void TearDown() override
    {
        for (Doc* pdoc : docs)
            DocFree(pdoc, false);
        ClearEditError();
        ErcClear();
        // Both calls return references to shared settings. Assigning fresh objects undoes changes
        // such as the Browse Mode switch that one test sets and does not reset itself.
        FileOpts() = FileOptions();
        EditOpts() = EditingOptions();
        EXPECT_EQ(DocPending(), nullptr);
        DocClearPendingLine();
    }
    // A document read from a file of the test's folder (through its private UTF-8 copy).
    Doc* Open(const std::string& name, const std::string& data)
    {
        std::string path = dir.Make(name, data);
        Doc* pdoc = PdocOpen(path.c_str(), -1, false);
        // A failed open is not recorded but is still returned as null, so callers check the result
        // with ASSERT_NE before using it.
        if (pdoc)
            docs.push_back(pdoc);
        return pdoc;
    }
    TempDir dir;
    // Owns what Open returned. Tests use these pointers plainly and must not free them or put them
    // in a DocPtr, since TearDown frees them.
    std::vector<Doc*> docs;
};

// ---- Single lines ----

TEST_F(DocLines, InsertAtMinusOneAppendsAndAnEmptyDocumentGetsLineZero)
{
    DocPtr pdoc = PdocFromLines({"a", "b"});
    ASSERT_TRUE(pdoc);
    ASSERT_TRUE(FDocBeginEdit(pdoc.get()));
    EXPECT_TRUE(FDocInsertLineSz(pdoc.get(), -1, "end"));
    EXPECT_TRUE(FDocInsertLineSz(pdoc.get(), 0, "top"));
    // A new line goes in before the line with the given number, counted after the earlier inserts.
    // The text is "top|a|b|end|" by now, so 2 means before b.
    EXPECT_TRUE(FDocInsertLineSz(pdoc.get(), 2, "mid"));
    EXPECT_TRUE(FDocEndEdit(pdoc.get()));
    EXPECT_EQ(TextOf(pdoc.get()), "top|a|mid|b|end|");

    DocClear(pdoc.get());
    ASSERT_EQ(pdoc->cln, 0);
    EXPECT_EQ(CrunOfDoc(pdoc.get()), 1);   // the terminator alone
    ASSERT_TRUE(FDocBeginEdit(pdoc.get()));
    EXPECT_TRUE(FDocInsertLineSz(pdoc.get(), -1, "only"));
    EXPECT_TRUE(FDocEndEdit(pdoc.get()));
    EXPECT_EQ(TextOf(pdoc.get()), "only|");
    // The four characters of "only" take six bytes in storage, so the stored size is larger than
    // the text length by two.
    EXPECT_EQ(CbStoredLine(pdoc.get(), 0), 6);
}

TEST_F(DocLines, DeletingLinesClipsAtTheEndAndMergesRunsThatMeetAgain)
{
    DocPtr pdoc = PdocFromLines({"l0", "l1", "l2", "l3"}, true);
    ASSERT_TRUE(pdoc);
    int crun = CrunOfDoc(pdoc.get());
    ASSERT_TRUE(FDocBeginEdit(pdoc.get()));
    ASSERT_TRUE(FDocInsertLineSz(pdoc.get(), 2, "new"));
    // The new line's text lies elsewhere than its neighbours', so the run that covered l0 to l3
    // has to be split around it and the count rises.
    EXPECT_GT(CrunOfDoc(pdoc.get()), crun);
    ASSERT_TRUE(FDocDeleteLines(pdoc.get(), 2, 1));
    EXPECT_EQ(CrunOfDoc(pdoc.get()), crun);   // l1 and l2 are contiguous again
    // A count of zero is accepted as a successful edit that changes nothing.
    EXPECT_TRUE(FDocDeleteLines(pdoc.get(), 1, 0));
    EXPECT_EQ(TextOf(pdoc.get()), "l0|l1|l2|l3|");
    ASSERT_TRUE(FDocDeleteLines(pdoc.get(), 2, 50));
    EXPECT_TRUE(FDocEndEdit(pdoc.get()));
    EXPECT_EQ(TextOf(pdoc.get()), "l0|l1|");
    // A run's key is the line it starts at. The last run is the terminator, so its key has to
    // follow the line count down from 4 to 2.
    EXPECT_EQ(KeyOfRgl(pdoc->hrglBlocks, CrunOfDoc(pdoc.get()) - 1), 2);   // terminator at cln
}

TEST_F(DocLines, ReplacingALineIsOneChangeAndKeepsItsNeighbours)
{
    DocPtr pdoc = PdocFromLines({"a", "b", "c"});
    ASSERT_TRUE(pdoc);
    // Replacing could be counted as a delete plus an insert. The counter is kept from before to
    // show that listeners see one step, even though no edit was opened around the call.
    int32_t changes = pdoc->changeCount;
    Sln sln;
    SlnFromSz("B!", &sln);
    ASSERT_TRUE(FDocReplaceLine(pdoc.get(), 1, &sln));
    EXPECT_EQ(pdoc->changeCount, changes + 1);
    EXPECT_EQ(TextOf(pdoc.get()), "a|B!|c|");
    // The state that marks a replacement in progress must have ended by the time the call returns.
    EXPECT_FALSE(FInReplaceLine());
    // Past the end the text becomes a new last line.
    SlnFromSz("d", &sln);
    ASSERT_TRUE(FDocReplaceLine(pdoc.get(), 3, &sln));
    EXPECT_EQ(TextOf(pdoc.get()), "a|B!|c|d|");
}

TEST_F(DocLines, BlankLinesGoInTogether)
{
    DocPtr pdoc = PdocFromLines({"a", "b"});
    ASSERT_TRUE(pdoc);
    ASSERT_TRUE(DocInsertEmptyLines(pdoc.get(), 1, 3));
    EXPECT_EQ(TextOf(pdoc.get()), "a||||b|");
}

TEST_F(DocLines, ClearLeavesNoLinesAndAFinalLineEndExceptForClips)
{
    DocPtr pdoc = PdocFromLines({"a", "b"});
    ASSERT_TRUE(pdoc);
    // Checked first because the flag is expected to be set after the clear, which would prove
    // nothing if the document had started with it.
    ASSERT_FALSE(FFinalEol(pdoc.get()));
    int32_t changes = pdoc->changeCount;
    DocClear(pdoc.get());
    EXPECT_EQ(pdoc->cln, 0);
    EXPECT_TRUE(FFinalEol(pdoc.get()));
    EXPECT_EQ(pdoc->changeCount, changes + 1);
    EXPECT_EQ(LineOf(pdoc.get(), 0), "");

    DocPtr pdocClip = PdocFromLines({"c"});
    ASSERT_TRUE(pdocClip);
    pdocClip->flags |= fDocClip;
    DocClear(pdocClip.get());
    EXPECT_FALSE(FFinalEol(pdocClip.get()));
    // Browse Mode does not keep a file's document from being emptied; read-only does.
    Doc* pdocFile = Open("browse.txt", "f0\r\nf1\r\n");
    ASSERT_NE(pdocFile, nullptr);
    EditOpts().fBrowserMode = 1;
    ASSERT_TRUE(FDocEditRefused(pdocFile));   // other edits are refused
    // Removes the error that the refused query may have left, so that the check after DocClear
    // sees nothing but what DocClear itself raises.
    ClearEditError();
    DocClear(pdocFile);
    EXPECT_EQ(pdocFile->cln, 0);
    EXPECT_FALSE(FEditErrorPending());
    EXPECT_TRUE(FDocEditRefused(pdocFile));   // and still are afterwards
    ClearEditError();
    DocPtr pdocRo = PdocFromLines({"r"});
    ASSERT_TRUE(pdocRo);
    pdocRo->flags |= fDocReadOnly;
    // The call's result is not looked at here. The refusal shows in the text that stays and in the
    // error code, which TearDown clears.
    DocClear(pdocRo.get());
    EXPECT_EQ(TextOf(pdocRo.get()), "r|");
    EXPECT_EQ(EditErrorCode(), ercEditReadOnly);
}

// ---- Split and join ----

TEST_F(DocLines, SplitKeepsTheIndentationWithAutoIndent)
{
    DocTypeOptions dt;
    GetDocType(0, &dt);
    ASSERT_NE(dt.AutoIndentMode, 0);   // the default document type indents
    // With fIndent the blanks at the start of the tail are dropped and the line's own indentation
    // is put in front. For "    word word2" at 8 the tail " word2" becomes "word2" and then "
    // word2"; without fIndent it stays " word2". At 2, inside the indentation, the head keeps two
    // blanks and the tail still gets the full four.
    struct {
        const char* line;
        int ich;
        bool fIndent;
        const char* text;
    } cases[] = {
        {"    word word2", 8, true, "    word|    word2|"},
        {"    word word2", 8, false, "    word| word2|"},
        {"\t  a  b", 4, true, "\t  a|\t  b|"},
        {"    word", 8, true, "    word|    |"},   // at the end: the indentation alone
        {"    word", 2, true, "  |    word|"},     // inside the indentation
        {"abc", 0, true, "|abc|"},                 // at 0: an empty line before
        {"abc", 9, false, "abc||"},                // past the end: at the end
    };
    for (const auto& c : cases) {
        DocPtr pdoc = PdocFromLines({c.line});
        ASSERT_TRUE(pdoc);
        EXPECT_TRUE(FDocSplitLine(pdoc.get(), 0, c.ich, c.fIndent)) << c.line << " at " << c.ich;
        EXPECT_EQ(TextOf(pdoc.get()), c.text) << c.line << " at " << c.ich;
    }
    Sln slnLine, slnTail;
    SlnFromSz("  x   y", &slnLine);
    int cchIndent = -1;
    DocPtr pdoc = PdocFromLines({"x"});
    // The text to split comes from slnLine, not from the document, which holds just "x". Cutting "
    // x   y" at 3 leaves "   y"; its blanks go and the two of the indentation come in, giving "
    // y". The last argument returns the length of that indentation, and it starts at -1 so that a
    // missing result shows.
    BuildSplitTail(pdoc.get(), &slnLine, 3, true, &slnTail, &cchIndent);
    EXPECT_EQ(std::string(slnTail.rgch, slnTail.cch), "  y");
    EXPECT_EQ(cchIndent, 2);
}

TEST_F(DocLines, JoinPastTheLimitFailsWithErrorEightAndItsMessage)
{
    // 2000 and 2092 characters add up to 4092, which a join refuses, while 2000 and 2091 make 4091
    // and pass. The limit for a joined line is therefore one below the 4092 characters that a line
    // of set text may hold.
    DocPtr pdoc = PdocFromLines({std::string(2000, 'a'), std::string(2092, 'b'), "z"});
    ASSERT_TRUE(pdoc);
    Sln sln;
    DocFetchLine(pdoc.get(), 1, &sln);
    ASSERT_TRUE(FDocBeginEdit(pdoc.get()));
    EXPECT_FALSE(FDocJoinLines(pdoc.get(), 0, &sln, false));
    EXPECT_EQ(EditErrorCode(), ercEditJoinTooLong);
    // The error raised by the join makes the whole edit fail. Closing it shows the alert and
    // leaves the three lines as they were before the edit.
    EXPECT_FALSE(FDocEndEdit(pdoc.get()));
    std::string alert = SzLastSuppressedAlert();
    EXPECT_NE(alert.find("Join operation results in a line that exceeds the maximum length."), std::string::npos);
    EXPECT_EQ(pdoc->cln, 3);
    EXPECT_EQ(LineOf(pdoc.get(), 1), std::string(2092, 'b'));
    // One character less fits.
    DocPtr pdocFits = PdocFromLines({std::string(2000, 'a'), std::string(2091, 'c'), "z"});
    ASSERT_TRUE(pdocFits);
    DocFetchLine(pdocFits.get(), 1, &sln);
    EXPECT_TRUE(FDocJoinLines(pdocFits.get(), 0, &sln, false));
    EXPECT_EQ(TextOf(pdocFits.get()), std::string(2000, 'a') + std::string(2091, 'c') + "|z|");
}

TEST_F(DocLines, SmartJoinLeavesOneBlankAndAnEmptyFirstLineIsDeleted)
{
    DocPtr pdoc = PdocFromLines({"int x = 1; \t ", "\t   y = 2;", "", "z"});
    ASSERT_TRUE(pdoc);
    Sln sln;
    DocFetchLine(pdoc.get(), 1, &sln);
    // The blank, tab and blank that end the first line and the tab and three blanks that start the
    // second shrink to a single blank between "1;" and "y".
    ASSERT_TRUE(FDocJoinLines(pdoc.get(), 0, &sln, true));
    EXPECT_EQ(TextOf(pdoc.get()), "int x = 1; y = 2;||z|");
    // The first join moved the later lines up by one: the empty line is now 1 and z is 2. The text
    // has to be fetched again, because sln still holds the line joined before.
    DocFetchLine(pdoc.get(), 2, &sln);
    ASSERT_TRUE(FDocJoinLines(pdoc.get(), 1, &sln, true));
    EXPECT_EQ(TextOf(pdoc.get()), "int x = 1; y = 2;|z|");
}

// ---- Runs of other documents ----

TEST_F(DocLines, CopiedLinesShareTheSourceRunsAndSurviveItsReload)
{
    Doc* pdocSrc = Open("src.txt", "alpha\r\nbeta\r\ngamma\r\n");
    ASSERT_NE(pdocSrc, nullptr);
    // Taken before the reload, because the reload gives the document another private copy and the
    // runs are to be compared with the file they were copied from.
    Fn fnFile = pdocSrc->fnBacking;
    DocPtr pdocDst = PdocFromLines({"d0", "d1", "d2"});
    ASSERT_TRUE(pdocDst);
    uint32_t cbSwap = CbOfFn(FnSwap());
    // Two source lines replace d1.
    ASSERT_TRUE(FDocCopyLines(pdocSrc, 1, 2, pdocDst.get(), 1, 1));
    EXPECT_EQ(TextOf(pdocDst.get()), "d0|beta|gamma|d2|");
    EXPECT_EQ(CbOfFn(FnSwap()), cbSwap);   // no text was written
    int irun = IrglLookup(pdocDst->hrglBlocks, 1);
    DocRun* prun = PrunOfDoc(pdocDst.get(), irun);
    EXPECT_EQ(prun->lnFirst, 1);
    EXPECT_EQ(FnOfRun(prun), fnFile);
    // "alpha" and its CR LF fill the first seven bytes of the file, so beta starts at offset 7.
    // The copied run points straight at that place in the source's file.
    EXPECT_EQ(prun->offset, 7u);
    EXPECT_TRUE(prun->bits & runChanged);
    EXPECT_TRUE(pdocDst->flags & fDocForeignLines);
    EXPECT_TRUE(pdocSrc->flags & fDocLinesCopiedOut);
    EXPECT_TRUE(FFileRunsShared(fnFile));
    EXPECT_EQ(TextOf(pdocSrc), "alpha|beta|gamma|");   // the source's runs merged back

    // Reloading replaces (and deletes) the source's private copy: the copies move out first.
    ASSERT_TRUE(FDocReload(pdocSrc, false));
    EXPECT_EQ(TextOf(pdocDst.get()), "d0|beta|gamma|d2|");
    // The loop stops before the terminator, which has no text. The other runs must lie in the swap
    // file now, since a run still pointing at the old private copy would read from a deleted file.
    for (int i = 0; i < CrunOfDoc(pdocDst.get()) - 1; ++i)
        EXPECT_EQ(FnOfRun(PrunOfDoc(pdocDst.get(), i)), FnSwap());
}

TEST_F(DocLines, CopyLinesWithinOneDocumentAndCopyAllWithAPendingLine)
{
    DocPtr pdoc = PdocFromLines({"a", "b", "c"});
    ASSERT_TRUE(pdoc);
    ASSERT_TRUE(FDocCopyLines(pdoc.get(), 0, 2, pdoc.get(), 3, 0));
    EXPECT_EQ(TextOf(pdoc.get()), "a|b|c|a|b|");
    ASSERT_TRUE(FDocCopyLines(pdoc.get(), 3, 2, pdoc.get(), 0, 0));
    EXPECT_EQ(TextOf(pdoc.get()), "a|b|a|b|c|a|b|");

    // The pending line is written out for the copy and stays pending in the source.
    DocPtr pdocSrc = PdocFromLines({"first", "second", "third"}, true);
    DocPtr pdocDst = PdocFromLines({"old"});
    ASSERT_TRUE(pdocSrc && pdocDst);
    Sln sln;
    ASSERT_TRUE(FDocBeginPendingLine(pdocSrc.get(), 1, &sln));
    SlnFromSz("typed", &sln);
    DocPendingLineChanged(&sln);
    ASSERT_TRUE(FDocCopyAll(pdocSrc.get(), pdocDst.get()));
    EXPECT_EQ(DocPending(), pdocSrc.get());
    EXPECT_EQ(TextOf(pdocDst.get()), "first|typed|third|");
    EXPECT_TRUE(FFinalEol(pdocDst.get()));
    // The pending state belongs to the source. A run marked so in the target would tie it to text
    // that can still change, so the whole run table is searched, terminator included.
    for (int i = 0; i < CrunOfDoc(pdocDst.get()); ++i)
        EXPECT_FALSE(PrunOfDoc(pdocDst.get(), i)->bits & runPending);
    SlnFromSz("typed more", &sln);
    DocPendingLineChanged(&sln);
    // Writes the typed text into the source and ends the pending state, which TearDown requires.
    // The copy keeps "typed", so the two documents no longer depend on one another.
    ASSERT_TRUE(FDocFlushPendingLine());
    EXPECT_EQ(TextOf(pdocSrc.get()), "first|typed more|third|");
    EXPECT_EQ(TextOf(pdocDst.get()), "first|typed|third|");
}

TEST_F(DocLines, ChangeBarsMarkChangedRunsAndLinesDeletedAbove)
{
    Doc* pdoc = Open("bars.txt", "l0\r\nl1\r\nl2\r\nl3\r\nl4\r\n");
    ASSERT_NE(pdoc, nullptr);
    Sln sln;
    SlnFromSz("L1", &sln);
    ASSERT_TRUE(FDocReplaceLine(pdoc, 1, &sln));
    ASSERT_TRUE(FDocBeginEdit(pdoc));
    ASSERT_TRUE(FDocDeleteLines(pdoc, 3, 1));
    ASSERT_TRUE(FDocEndEdit(pdoc));
    EXPECT_EQ(TextOf(pdoc), "l0|L1|l2|l4|");
    int kinds[4];
    int rets[4];
    for (int ln = 0; ln < 4; ++ln)
        rets[ln] = KindOfLineChange(pdoc, ln, &kinds[ln]);
    EXPECT_EQ(rets[0], 0);
    EXPECT_EQ(kinds[0], 0);
    EXPECT_EQ(rets[1], 1);
    EXPECT_EQ(kinds[1], 1);   // changed
    EXPECT_EQ(kinds[2], 0);
    EXPECT_EQ(rets[3], 1);
    EXPECT_EQ(kinds[3], 2);   // l3 was deleted just above l4

    DocPtr pdocNew = PdocFromLines({"x"});
    // Starts at a value that is no valid kind, so the zero afterwards proves that the call writes
    // the result even when it finds no mark.
    int kind = 7;
    EXPECT_EQ(KindOfLineChange(pdocNew.get(), 0, &kind), 0);   // no file of its own
    EXPECT_EQ(kind, 0);
}

TEST_F(DocLines, RevertBringsBackChangedAndDeletedLines)
{
    Doc* pdoc = Open("rev.txt", "l0\r\nl1\r\nl2\r\nl3\r\nl4\r\n");
    ASSERT_NE(pdoc, nullptr);
    ASSERT_TRUE(FDocBeginEdit(pdoc));
    Sln sln;
    SlnFromSz("L1", &sln);
    ASSERT_TRUE(FDocReplaceLine(pdoc, 1, &sln));
    ASSERT_TRUE(FDocInsertLineSz(pdoc, 2, "extra"));
    ASSERT_TRUE(FDocDeleteLines(pdoc, 4, 1));
    ASSERT_TRUE(FDocEndEdit(pdoc));
    ASSERT_EQ(TextOf(pdoc), "l0|L1|extra|l2|l4|");

    EXPECT_TRUE(FDocRevertLines(pdoc, 2));   // the changed group is L1 and extra
    EXPECT_EQ(TextOf(pdoc), "l0|l1|l2|l4|");
    EXPECT_TRUE(FDocRevertLines(pdoc, 3));   // l3 was deleted before l4
    EXPECT_EQ(TextOf(pdoc), "l0|l1|l2|l3|l4|");
    int kind;
    // The restored lines must count as the file's own again, not as new text that happens to read
    // the same, so no line may keep a mark.
    for (int ln = 0; ln < pdoc->cln; ++ln)
        EXPECT_EQ(KindOfLineChange(pdoc, ln, &kind), 0) << ln;

    int cAlerts = CAlertsSuppressedShown();
    EXPECT_FALSE(FDocRevertLines(pdoc, 2));
    EXPECT_EQ(CAlertsSuppressedShown(), cAlerts + 1);
    EXPECT_STREQ(SzLastSuppressedAlert(), "Cannot revert to original lines because the selected lines are unchanged.");
    DocPtr pdocNew = PdocFromLines({"x"});
    EXPECT_FALSE(FDocRevertLines(pdocNew.get(), 0));
    EXPECT_STREQ(SzLastSuppressedAlert(), "Cannot revert to original lines because the file is not saved yet.");
}

// ---- Character ranges ----

TEST_F(DocLines, DeleteRangeTable)
{
    struct {
        Car car;
        const char* text;
        int32_t lnCaret, ichCaret;
    } cases[] = {
        {CarOf(0, 2, 0, 4), "abef|ghij|klmno|", 0, 2},
        {CarOf(0, 2, 1, 2), "abij|klmno|", 0, 2},
        {CarOf(0, 2, 2, 1), "ablmno|", 0, 2},
        {CarOf(0, 0, 1, 0), "ghij|klmno|", 0, 0},
        {CarOf(0, 0, 2, 0), "klmno|", 0, 0},
        {CarOf(0, 3, 1, 0), "abcghij|klmno|", 0, 3},
        {CarOf(0, 0, 1, 2), "ij|klmno|", 0, 0},
        {CarOf(1, 0, 1, ichCarEol), "abcdef|klmno|", 1, 0},
        {CarOf(2, 2, 2, ichCarEol), "abcdef|ghij|kl|", 2, 2},
        {CarOf(0, 0, 2, 5), "|", 0, 0},
        {CarOf(1, 6, 2, 1), "abcdef|ghij|lmno|", 1, 4},   // a start past the line's text: the next line's
        {CarOf(1, 2, 1, 2), "abcdef|ghij|klmno|", 1, 2},  // empty
    };
    for (const auto& c : cases) {
        DocPtr pdoc = PdocFromLines({"abcdef", "ghij", "klmno"});
        ASSERT_TRUE(pdoc);
        // The call writes the resulting caret back into its range, so it gets a copy of the
        // constant table entry. Both ends must come back at the same place with fExtended cleared.
        Car car = c.car;
        EXPECT_TRUE(FDocDeleteRange(pdoc.get(), &car)) << c.text;
        EXPECT_EQ(TextOf(pdoc.get()), c.text);
        EXPECT_EQ(car.lnFirst, c.lnCaret) << c.text;
        EXPECT_EQ(car.lnLast, c.lnCaret) << c.text;
        EXPECT_EQ(car.ichFirst, c.ichCaret) << c.text;
        EXPECT_EQ(car.ichLim, c.ichCaret) << c.text;
        EXPECT_EQ(car.fExtended, 0);
    }
}

TEST_F(DocLines, DeleteRangeThatWouldJoinPastTheLimitRollsBack)
{
    DocPtr pdoc = PdocFromLines({std::string(3000, 'a'), "x", std::string(3000, 'b')});
    ASSERT_TRUE(pdoc);
    Car car = CarOf(0, 2500, 2, 10);
    EXPECT_FALSE(FDocDeleteRange(pdoc.get(), &car));
    EXPECT_EQ(pdoc->cln, 3);
    EXPECT_EQ(LineOf(pdoc.get(), 1), "x");
    EXPECT_EQ(CchLineOfDoc(pdoc.get(), 2), 3000);
}

TEST_F(DocLines, ReplaceRangeTable)
{
    // A source range that ends at character 0 of a line includes the line end before it. So (1, 0)
    // to (2, 0) is "345" with its end, and put over "XY" it gives "ab345" and "cd" as two lines.
    // In the last case the target is just the line end between "abXYcd" and "efg", and "45" takes
    // its place, which makes them one line. An empty source range turns the replacement into a
    // deletion.
    struct {
        Car carSrc;
        Car carDst;
        const char* text;
    } cases[] = {
        {CarOf(0, 0, 0, 2), CarOf(0, 2, 0, 4), "ab12cd|efg|"},
        {CarOf(0, 1, 1, 2), CarOf(0, 2, 0, 4), "ab2|34cd|efg|"},
        {CarOf(1, 0, 2, 0), CarOf(0, 2, 0, 4), "ab345|cd|efg|"},
        {CarOf(0, 0, 2, 1), CarOf(0, 2, 0, 4), "ab12|345|6cd|efg|"},
        {CarOf(1, 0, 2, 0), CarOf(0, 0, 0, 0), "345|abXYcd|efg|"},
        {CarOf(1, 1, 1, 1), CarOf(0, 2, 0, 4), "abcd|efg|"},
        {CarOf(0, 0, 1, 0), CarOf(1, 0, 1, ichCarEol), "abXYcd|12|"},
        {CarOf(1, 1, 1, 3), CarOf(0, 6, 1, 0), "abXYcd45efg|"},
    };
    for (const auto& c : cases) {
        DocPtr pdocSrc = PdocFromLines({"12", "345", "6"}, true);
        DocPtr pdocDst = PdocFromLines({"abXYcd", "efg"}, true);
        ASSERT_TRUE(pdocSrc && pdocDst);
        Car carDst = c.carDst;
        EXPECT_TRUE(FDocReplaceRange(pdocSrc.get(), &c.carSrc, pdocDst.get(), &carDst)) << c.text;
        EXPECT_EQ(TextOf(pdocDst.get()), c.text);
        EXPECT_TRUE(FFinalEol(pdocDst.get())) << c.text;
        EXPECT_EQ(TextOf(pdocSrc.get()), "12|345|6|");
    }
    // Whole lines go across as runs: no text is written for them.
    DocPtr pdocSrc = PdocFromLines({"12", "345", "6"}, true);
    DocPtr pdocDst = PdocFromLines({"a", "b"}, true);
    Car carSrc = CarOf(0, 0, 2, 0);
    Car carDst = CarOf(1, 0, 1, 0);
    uint32_t cbSwap = CbOfFn(FnSwap());
    ASSERT_TRUE(FDocReplaceRange(pdocSrc.get(), &carSrc, pdocDst.get(), &carDst));
    EXPECT_EQ(TextOf(pdocDst.get()), "a|12|345|b|");
    int irun = IrglLookup(pdocDst->hrglBlocks, 1);
    // Equal offsets show that the target refers to the text the source already has in storage,
    // where equal text alone could also have come from a second copy.
    EXPECT_EQ(PrunOfDoc(pdocDst.get(), irun)->offset, PrunOfDoc(pdocSrc.get(), 0)->offset);
    EXPECT_LT(CbOfFn(FnSwap()) - cbSwap, 20u);   // only the re-joined line b and the split
}

TEST_F(DocLines, ReplaceRangeIntoAnEmptyDocumentTakesTheTextsFinalLineEnd)
{
    DocPtr pdocSrc = PdocFromLines({"12", "345"});   // no final line end
    DocPtr pdocDst = PdocFromLines({"x"}, true);
    ASSERT_TRUE(pdocSrc && pdocDst);
    // An emptied document has no lines but does have the final line end flag. The flag must be
    // gone after the replacement, because the inserted text stops inside the source's second line,
    // after "34".
    DocClear(pdocDst.get());
    Car carSrc = CarOf(0, 0, 1, 2);
    Car carDst = CarOf(0, 0, 0, 0);
    ASSERT_TRUE(FDocReplaceRange(pdocSrc.get(), &carSrc, pdocDst.get(), &carDst));
    EXPECT_EQ(TextOf(pdocDst.get()), "12|34|");
    EXPECT_FALSE(FFinalEol(pdocDst.get()));
    // Both ranges reach their documents' ends: the target takes the source's final line end.
    DocPtr pdocDst2 = PdocFromLines({"a", "b"}, true);
    Car carAll = CarOf(0, 0, 1, 3);
    Car carDst2 = CarOf(1, 0, 1, 1);
    ASSERT_TRUE(FDocReplaceRange(pdocSrc.get(), &carAll, pdocDst2.get(), &carDst2));
    EXPECT_EQ(TextOf(pdocDst2.get()), "a|12|345|");
    EXPECT_FALSE(FFinalEol(pdocDst2.get()));
}

TEST_F(DocLines, ReplaceBatchShiftsLaterRangesOfTheSameDocument)
{
    DocPtr pdocSrc = PdocFromLines({"1", "2"}, true);
    DocPtr pdocDst = PdocFromLines({"a", "b", "c"}, true);
    ASSERT_TRUE(pdocSrc && pdocDst);
    Plex* hpl = HplReplaceBatchNew();
    ASSERT_NE(hpl, nullptr);
    Car carTwoLines = CarOf(0, 0, 1, 1);
    Car carA = CarOf(0, 0, 0, 1);
    Car carOne = CarOf(0, 0, 0, 1);
    Car carC = CarOf(2, 0, 2, 1);
    ASSERT_TRUE(FReplaceBatchAdd(hpl, pdocSrc.get(), &carTwoLines, pdocDst.get(), &carA));
    ASSERT_TRUE(FReplaceBatchAdd(hpl, pdocSrc.get(), &carOne, pdocDst.get(), &carC));
    EXPECT_TRUE(FApplyReplaceBatch(hpl));
    EXPECT_EQ(TextOf(pdocDst.get()), "1|2|b|1|");
    // Applying the batch does not release it, so the caller that made it frees it as well.
    FreeHpl(hpl);
}

TEST_F(DocLines, ReplaceRangeWithTextTable)
{
    struct {
        int32_t ln1, ich1, ln2, ich2;
        const char* insert;
        const char* text;
        int32_t lnEnd, ichEnd;
    } cases[] = {
        {0, 2, 0, 2, "XY", "abXYcdef|ghij|klmno|", 0, 4},
        {0, 2, 0, 4, "X\r\nY", "abX|Yef|ghij|klmno|", 1, 1},
        {0, 2, 1, 2, "-", "ab-ij|klmno|", 0, 3},
        {0, 0, 1, 0, "Z\r\n", "Z|ghij|klmno|", 1, 0},
        {0, 0, 1, 0, "Z", "Zghij|klmno|", 0, 1},
        {2, 5, 2, 5, "\r\n", "abcdef|ghij|klmno||", 3, 0},
        {0, 3, 2, 2, "", "abcmno|", 0, 3},
        {1, 1, 1, 1, "X\nY", "abcdef|gXYhij|klmno|", 1, 3},   // LF alone is dropped
        {0, 1, 0, 2, "a\rb\rc", "aa|b|ccdef|ghij|klmno|", 2, 1},
    };
    for (const auto& c : cases) {
        DocPtr pdoc = PdocFromLines({"abcdef", "ghij", "klmno"});
        ASSERT_TRUE(pdoc);
        // Starts at a position that no case expects, so a call that fails to report the end of the
        // inserted text is noticed.
        LnIch posEnd{-1, -1};
        EXPECT_TRUE(FDocReplaceRangeWithText(pdoc.get(), c.ln1, c.ich1, c.ln2, c.ich2, c.insert,
                                             static_cast<int>(strlen(c.insert)), &posEnd))
            << c.text;
        EXPECT_EQ(TextOf(pdoc.get()), c.text);
        EXPECT_EQ(posEnd.ln, c.lnEnd) << c.text;
        EXPECT_EQ(posEnd.ich, c.ichEnd) << c.text;
        EXPECT_FALSE(FFinalEol(pdoc.get())) << c.text;   // as the document was
        EXPECT_EQ(pdoc->pappend, nullptr);
    }
}

TEST_F(DocLines, ReplaceSelectionWithText)
{
    DocPtr pdoc = PdocFromLines({"hello world", "abc", "def"});
    ASSERT_TRUE(pdoc);
    Sel sel{};
    // Assigning through Car& sets just the range part of the selection and leaves its document and
    // flags alone.
    static_cast<Car&>(sel) = CarOf(0, 6, 0, 11);
    sel.doc = pdoc.get();
    ASSERT_TRUE(FDocReplaceSelWithSz(&sel, "there"));
    EXPECT_EQ(TextOf(pdoc.get()), "hello there|abc|def|");
    static_cast<Car&>(sel) = CarOf(1, 2, 2, 1);
    ASSERT_TRUE(FDocReplaceSelWithSz(&sel, "X"));
    EXPECT_EQ(TextOf(pdoc.get()), "hello there|abXef|");
    EXPECT_EQ(sel.lnFirst, 1);
    // The selection collapses to the start of the replaced range, before the inserted X. The end
    // of the text would be character 3.
    EXPECT_EQ(sel.ichFirst, 2);
    EXPECT_EQ(sel.fExtended, 0);
    // A column block needs its window's geometry: refused, nothing changes.
    sel.flags = fSelRect;
    static_cast<Car&>(sel) = CarOf(0, 0, 1, 1);
    // The flag makes the same two positions mean a block of columns. The call must return false
    // before it touches any text.
    EXPECT_FALSE(FDocReplaceSelWithSz(&sel, "Q"));
    EXPECT_EQ(TextOf(pdoc.get()), "hello there|abXef|");
}

// ---- Bulk append ----

TEST_F(DocLines, AppendingThreeLinesIsOneNotificationOfThreeLines)
{
    DocPtr pdoc = PdocFromLines({"a", "b"});
    ASSERT_TRUE(pdoc);
    int32_t changes = pdoc->changeCount;
    ASSERT_TRUE(FDocBeginAppend(pdoc.get()));
    EXPECT_NE(pdoc->pappend, nullptr);
    for (const char* sz : {"one", "two", "three"})
        ASSERT_TRUE(FDocAppendLine(pdoc.get(), sz));
    EXPECT_EQ(pdoc->changeCount, changes);   // nothing announced yet
    ASSERT_TRUE(FDocEndAppend(pdoc.get()));
    EXPECT_EQ(pdoc->changeCount, changes + 1);
    EXPECT_EQ(CUndoChanges(pdoc.get()), 1);
    EXPECT_EQ(pdoc->cln, 5);
    EXPECT_EQ(TextOf(pdoc.get()), "a|b|one|two|three|");
    // The document had no final line end before. A finished append leaves it with one, in contrast
    // to replacing a range with text, which keeps the state it finds.
    EXPECT_TRUE(FFinalEol(pdoc.get()));
    EXPECT_EQ(pdoc->pappend, nullptr);
    for (int i = 0; i < CrunOfDoc(pdoc.get()) - 1; ++i)
        EXPECT_EQ(FnOfRun(PrunOfDoc(pdoc.get(), i)), FnSwap());

    // In the middle, the lines after keep their text.
    ASSERT_TRUE(FDocBeginAppendAt(pdoc.get(), 1));
    ASSERT_TRUE(FDocAppendLine(pdoc.get(), "m1"));
    ASSERT_TRUE(FDocAppendLine(pdoc.get(), "m2"));
    ASSERT_TRUE(FDocEndAppend(pdoc.get()));
    EXPECT_EQ(TextOf(pdoc.get()), "a|m1|m2|b|one|two|three|");
}

TEST_F(DocLines, AFailedAppendLeavesTheDocumentAsItWas)
{
    DocPtr pdoc = PdocFromLines({"a", "b"});
    ASSERT_TRUE(pdoc);
    // The swap file at its 32-bit limit, met at the end or, past a buffer's worth of lines, at the
    // line that fills it: the edit fails instead of wrapping, reported and cleared at the end.
    const std::string line(1000, 'x');
    for (int cLines : {1, 200}) {
        SCOPED_TRACE(cLines);
        Fn fnSwapSaved = FnSwap();
        Fn fnBig = FnCreateTempFile(nullptr);
        ASSERT_NE(fnBig, fnNil);
        // The size is 4294967290, six bytes short of what 32 bits can count, so a line of 1000
        // characters would push the offsets past the limit.
        ASSERT_TRUE(FSetSizeFn(fnBig, 0xFFFFFFFAu));
        ASSERT_TRUE(FDocBeginAppendAt(pdoc.get(), 1));
        // From here until the saved file is restored the checks must be EXPECT, not ASSERT. A
        // fatal check would leave the test with the shared swap file still set to the big one, and
        // later tests would write to it.
        SetFnSwap(fnBig);
        bool fAllIn = true;
        for (int i = 0; i < cLines && fAllIn; ++i)
            fAllIn = FDocAppendLine(pdoc.get(), line.c_str());
        // A single line waits in the buffer, so its append succeeds and the failure comes with the
        // closing call. With 200 lines the buffer fills on the way, and the append that fills it
        // fails.
        EXPECT_EQ(fAllIn, cLines == 1);
        if (!fAllIn)
            EXPECT_EQ(EditErrorCode(), ercEditSwapFull);
        // An append that has failed must still be closed. The closing call shows the alert, clears
        // the error and frees the append state, so the next round can use the same document.
        EXPECT_FALSE(FDocEndAppend(pdoc.get()));
        EXPECT_EQ(EditErrorCode(), 0);
        EXPECT_NE(std::string(SzLastSuppressedAlert()).find(SzEditErrorMessage(ercEditSwapFull)), std::string::npos);
        // The saved file is restored before the big one is deleted, so the shared swap file does
        // not name a deleted file, and before the text is read back.
        SetFnSwap(fnSwapSaved);
        DeleteOpenFile(fnBig);
        EXPECT_EQ(TextOf(pdoc.get()), "a|b|");
        EXPECT_EQ(pdoc->pappend, nullptr);
    }
}

// An append of more lines than one write takes, while other text goes into the swap file between
// its writes: every line reads back as appended, and the lines around it are untouched.
TEST_F(DocLines, AnAppendInterleavedWithOtherSwapWritesKeepsEveryLine)
{
    DocPtr pdoc = PdocFromLines({"first", "last"});
    ASSERT_TRUE(pdoc);
    std::vector<std::string> want = {"first"};
    ASSERT_TRUE(FDocBeginAppendAt(pdoc.get(), 1));
    for (int i = 0; i < 3000; ++i) {
        // The lengths and fill letters vary from line to line, so a line read from a wrong offset
        // or with a wrong length would not match.
        std::string line = "line " + std::to_string(i) + std::string(i % 97, 'a' + i % 26);
        ASSERT_TRUE(FDocAppendLine(pdoc.get(), line.c_str()));
        want.push_back(line);
        if (i % 700 == 0) {
            uint32_t ib;
            ASSERT_TRUE(FAppendLineToSwap("another document's line", 23, &ib));
        }
    }
    ASSERT_TRUE(FDocEndAppend(pdoc.get()));
    want.push_back("last");
    ASSERT_EQ(pdoc->cln, (int32_t)want.size());
    for (int32_t ln = 0; ln < pdoc->cln; ++ln)
        ASSERT_EQ(LineOf(pdoc.get(), ln), want[ln]) << ln;
    EXPECT_EQ(CUndoChanges(pdoc.get()), 1);
    // A single undo has to take out all 3000 lines, whatever number of writes they needed.
    EXPECT_TRUE(FUndo(pdoc.get()));
    EXPECT_EQ(TextOf(pdoc.get()), "first|last|");
}

TEST_F(DocLines, SetTextSplitsAtEveryKindOfLineEnd)
{
    // CR LF counts as one line end, so "a\r\n\r\nb\n" is a, an empty line and b. An empty string
    // and "\n" both give one empty line, and just the final line end flag tells them apart. The
    // cases share one document, so each call must also remove what the one before it left.
    struct {
        const char* sz;
        const char* text;
        bool fFinalEol;
    } cases[] = {
        {"", "|", false},
        {"a", "a|", false},
        {"a\r\n", "a|", true},
        {"a\nb\rc\r\nd", "a|b|c|d|", false},
        {"a\r\n\r\nb\n", "a||b|", true},
        {"\n", "|", true},
        {"\r\r", "||", true},
    };
    DocPtr pdoc = PdocFromLines({"old"});
    ASSERT_TRUE(pdoc);
    for (const auto& c : cases) {
        EXPECT_TRUE(DocSetText(pdoc.get(), c.sz));
        EXPECT_EQ(TextOf(pdoc.get()), c.text) << c.text;
        EXPECT_EQ(FFinalEol(pdoc.get()), c.fFinalEol) << c.text;
    }
    // A piece longer than a line is cut as loading cuts it.
    std::string longText = std::string(5000, 'x') + "\r\nz";
    ASSERT_TRUE(DocSetText(pdoc.get(), longText.c_str()));
    ASSERT_EQ(pdoc->cln, 3);
    EXPECT_EQ(CchLineOfDoc(pdoc.get(), 0), 4092);
    EXPECT_EQ(CchLineOfDoc(pdoc.get(), 1), 908);
    EXPECT_EQ(LineOf(pdoc.get(), 2), "z");
    // A text of more lines than a parse would take still comes in whole.
    std::string many;
    // 600000 pieces end with LF and the last one does not, hence 600001 lines and no final line
    // end.
    for (int i = 0; i < 600001; ++i)
        many += (i == 600000) ? "end" : "l\n";
    ASSERT_TRUE(DocSetText(pdoc.get(), many.c_str()));
    ASSERT_EQ(pdoc->cln, 600001);
    EXPECT_EQ(LineOf(pdoc.get(), 600000), "end");
    EXPECT_FALSE(FFinalEol(pdoc.get()));
}

// ---- Line writer ----

TEST_F(DocLines, LineWriterAssemblesLinesAndJoinsTheLineAfterTheBlock)
{
    DocPtr pdoc = PdocFromLines({"x", "y"});
    ASSERT_TRUE(pdoc);
    DocLineWriter w;
    DocLineWriterInit(&w, pdoc.get());
    ASSERT_TRUE(FDocLineWriterBeginAt(&w, 1));
    ASSERT_TRUE(FDocLineWriterPut(&w, "p\r\nq", 4));
    EXPECT_STREQ(DocLineWriterText(&w), "q");
    // "p" was ended by its CR LF, but "q" is still open. Closing the writer joins the open text to
    // the line behind the block, so y becomes "qy".
    ASSERT_TRUE(FDocLineWriterEnd(&w));
    EXPECT_EQ(TextOf(pdoc.get()), "x|p|qy|");

    // At the end, tabified, with a line put in above the block.
    DocLineWriterInit(&w, pdoc.get());
    DocLineWriterSetTabify(&w, true, 4);
    ASSERT_TRUE(FDocLineWriterBegin(&w));
    ASSERT_TRUE(FDocLineWriterPutSz(&w, "        t"));
    ASSERT_TRUE(FDocLineWriterPut(&w, "\r", 1));
    // The insertion above the block moves it down by one line while the writer is still open. The
    // writer must follow, or "last" would land in front of the line it has just finished.
    ASSERT_TRUE(FDocLineWriterInsertSz(&w, 0, "top"));
    ASSERT_TRUE(FDocLineWriterPutSz(&w, "last"));
    // Nothing follows the block this time, so the open text "last" becomes a line of its own. The
    // eight blanks before t were turned into two tabs at width 4.
    ASSERT_TRUE(FDocLineWriterEnd(&w));
    EXPECT_EQ(TextOf(pdoc.get()), "top|x|p|qy|\t\tt|last|");
    EXPECT_EQ(pdoc->pappend, nullptr);
}

TEST_F(DocLines, LineWriterEndsLinesBeforeTheyPassTheirLimits)
{
    DocPtr pdoc = PdocFromLines({"x"});
    ASSERT_TRUE(pdoc);
    // Emptied so that the line count at the end covers nothing but what the writer produced.
    DocClear(pdoc.get());
    DocLineWriter w;
    DocLineWriterInit(&w, pdoc.get());
    ASSERT_TRUE(FDocLineWriterBegin(&w));
    std::string s4080(4080, 'a');
    ASSERT_TRUE(FDocLineWriterPutSz(&w, s4080.c_str()));
    ASSERT_TRUE(FDocLineWriterPutSz(&w, "bc"));    // 4082: still fits
    ASSERT_TRUE(FDocLineWriterPutSz(&w, "de"));    // would pass 4082: a new line first
    std::string s5000(5000, 'r');
    ASSERT_TRUE(FDocLineWriterPut(&w, "\r", 1));
    ASSERT_TRUE(FDocLineWriterPut(&w, s5000.data(), 5000));   // raw: cut at 4092
    // The raw 5000 characters became a finished line of 4092 and an open one of 908. Truncating
    // affects just the open line, which shrinks to 10, while the finished one keeps its length.
    DocLineWriterTruncate(&w, 10);
    ASSERT_TRUE(FDocLineWriterEnd(&w));
    ASSERT_EQ(pdoc->cln, 4);
    EXPECT_EQ(CchLineOfDoc(pdoc.get(), 0), 4082);
    EXPECT_EQ(LineOf(pdoc.get(), 1), "de");
    EXPECT_EQ(CchLineOfDoc(pdoc.get(), 2), 4092);
    EXPECT_EQ(LineOf(pdoc.get(), 3), "rrrrrrrrrr");
}

// ---- Document-wide helpers ----

TEST_F(DocLines, TrimSummaryAndLastNonBlankLine)
{
    DocPtr pdoc = PdocFromLines({"", "  \t", "   first words  \t", "b", "\tc "});
    ASSERT_TRUE(pdoc);
    char sz[256];
    DocSummary(pdoc.get(), sz);
    // The summary takes the first line that is not blank, drops its leading blanks but keeps the
    // trailing ones, and adds dots because more text follows.
    EXPECT_STREQ(sz, "first words  \t...");
    Sln sln;
    EXPECT_EQ(LnLastNonBlank(pdoc.get(), 2, &sln), -1);
    EXPECT_EQ(sln.cch, 0);
    EXPECT_EQ(LnLastNonBlank(pdoc.get(), 4, &sln), 3);
    EXPECT_EQ(std::string(sln.rgch, sln.cch), "b");
    ASSERT_TRUE(FDocTrimTrailingBlanks(pdoc.get()));
    EXPECT_EQ(TextOf(pdoc.get()), "||   first words|b|\tc|");
    DocExpandTabs(pdoc.get());
    EXPECT_EQ(TextOf(pdoc.get()), "||   first words|b|    c|");
    DocPtr pdocOne = PdocFromLines({std::string(300, 's')});
    DocSummary(pdocOne.get(), sz);
    // A long first line is cut to 250 characters, and with no further lines no dots are added, so
    // the result fits the 256-byte buffer.
    EXPECT_EQ(std::string(sz), std::string(250, 's'));
}

}  // namespace
