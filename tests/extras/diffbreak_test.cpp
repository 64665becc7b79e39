// Inputs that break naive comparisons: NUL bytes, text beyond the BMP, lines longer than a line
// holds, CR-only and mixed line ends, one document on both sides, a compared document closed
// mid-run, and allocation failures anywhere on the way.
#include "diffcommon.h"
#include "doc/docload.h"
#include "toolbox/heap.h"

namespace {

// Keeps the files of a case in a temporary directory and lets go of the comparison before the two
// documents it was made from.
class DiffBreakTest : public DiffTest {
protected:
    TempDir dir;
    bool CompareFiles(const std::string& a, const std::string& b)
    {
        // The same two names are used for every case, and a document that fails to open makes the
        // result false before any comparison starts.
        pdocL.reset(PdocOpen(dir.Make("a.txt", a).c_str(), -1, true));
        pdocR.reset(PdocOpen(dir.Make("b.txt", b).c_str(), -1, true));
        return pdocL && pdocR && pdw->FCompareDocs(pdocL.get(), pdocR.get(), true);
    }
    void TearDown() override
    {
        // The window holds pointers to the compared documents, so it is reset while they still
        // exist.
        pdw->Reset(true);
        pdocL.reset();
        pdocR.reset();
        DiffTest::TearDown();
    }
};

TEST_F(DiffBreakTest, AwkwardFilesCompareAsTheirLines)
{
    const std::string longLine(10000, 'q');
    struct Case {
        const char* what;
        std::string a, b;
        std::string kindsL;   // the left copy's rows
    };
    // kindsL has one character per row of the left copy, a blank for an equal row and 3 for a
    // differing one. Rows missing on one side are padded, so an empty left file against "x" still
    // gives "3". The 10000-byte line is held in pieces of at most 4092 bytes, 4092 + 4092 + 1816,
    // which with "end" makes four rows; changing its last byte marks the third.
    const Case rgcase[] = {
        {"NUL bytes", std::string("a\0b\r\nsame\r\n", 11), std::string("a\0c\r\nsame\r\n", 11), "3 "},
        {"equal NUL lines", std::string("x\0y\r\n", 5), std::string("x\0y\r\n", 5), " "},
        {"beyond the BMP", "\xF0\x9F\x98\x80\r\nb\r\n", "\xF0\x9F\x98\x81\r\nb\r\n", "3 "},
        {"CR only against CR LF", "a\rb\rc\r", "a\r\nb\r\nc\r\n", "   "},
        {"mixed line ends", "a\r\nb\nc\rd", "a\nb\r\nc\nd", "  33"},   // the left holds "c", CR, "d" in one line
        {"a long line, equal", longLine + "\r\nend\r\n", longLine + "\r\nend\r\n", "    "},
        {"a long line, its end changed", longLine + "\r\nend\r\n", longLine.substr(0, 9999) + "Q\r\nend\r\n", "  3 "},
        {"no final line end against one", "a\r\nb", "a\r\nb\r\n", "  "},
        {"empty against one line", "", "x\r\n", "3"},
        {"LF inside CR lines", "a\rb\r\nc\r\n", "a\rb\r\nd\r\n", "  3 "},   // lines "a", "b", LF "c", LF
    };
    for (const Case& c : rgcase) {
        int cAlerts = AlertsShown();
        ASSERT_TRUE(CompareFiles(c.a, c.b)) << c.what;
        EXPECT_EQ(AlertsShown(), cAlerts) << c.what << ": " << LastAlert();
        EXPECT_EQ(KindsOf(CopyL()), c.kindsL) << c.what << " " << TextOf(CopyL()) << " / " << TextOf(CopyR());
        EXPECT_EQ(CopyL()->cln, CopyR()->cln) << c.what;
        pdw->Reset(true);
    }
}

TEST_F(DiffBreakTest, OneDocumentOnBothSidesHasNoDifference)
{
    pdocL = PdocFromLines({"a", "b", "c"});
    ASSERT_TRUE(pdw->FCompareDocs(pdocL.get(), pdocL.get(), true));
    EXPECT_EQ(AlertsShown(), 0) << LastAlert();
    // Equality still yields a row, the message itself, so a finished comparison is not recognised
    // by an empty list.
    EXPECT_EQ(RowTexts(), (std::vector<std::string>{"No difference found"}));
    EXPECT_NE(CopyL(), CopyR());
}

TEST_F(DiffBreakTest, ClosingACompareddocumentMidRunDropsTheRun)
{
    // The stub keeps the run going long enough for the right document to be closed while it is
    // still active.
    SetDiffCommand(StubCommand("sleep 1000 -C -b -n"));
    pdocL = PdocFromLines({"a", "b"});
    pdocR = PdocFromLines({"a", "c"});
    ASSERT_TRUE(pdw->FCompareDocs(pdocL.get(), pdocR.get(), false));
    pdocR.reset();
    EXPECT_EQ(pdw->RunState(), diffRunIdle);
    EXPECT_EQ(pdw->pdocRight, nullptr);
    EXPECT_EQ(pdw->CRows(), 0);
    // Once the dropped run has really ended, an update must not bring its output back as rows.
    WaitRunsEnded();
    pdw->Update(false, false);
    EXPECT_EQ(pdw->CRows(), 0);
}

// A failed allocation anywhere gives the whole result or no result with a message; never a part.
TEST_F(DiffBreakTest, AllocationFailuresGiveAllOrNothing)
{
    const std::vector<std::string> a = {"a", "b", "c", "d", "e"}, b = {"a", "x", "c", "d", "e", "f", "g"};
    // A comparison without failures supplies the kinds and rows that every later result has to
    // equal in full.
    ASSERT_TRUE(Compare(a, b));
    std::string kindsWant = KindsOf(CopyL()) + "/" + KindsOf(CopyR());
    std::vector<std::string> rowsWant = RowTexts();
    pdw->Reset(true);
    int cComplete = 0;
    // Each pass moves the failure to a later allocation. The loop ends after five whole results
    // without an alert, which need not be consecutive, or after 400 passes.
    for (int n = 0; n < 400 && cComplete < 5; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n));
        pdocL = PdocFromLines(a);
        pdocR = PdocFromLines(b);
        ASSERT_TRUE(pdocL && pdocR);
        int cAlerts = AlertsShown();
        // Armed only around FCompareDocs: the documents are built beforehand, and the polling and
        // checks below run with failures switched off again.
        SetHeapFailCountdown(n, 1);
        bool fStarted = pdw->FCompareDocs(pdocL.get(), pdocR.get(), true);
        SetHeapFailCountdown(0, 0);
        while (pdw->RunState() != diffRunIdle) {
            ::Sleep(10);
            pdw->Update(false, false);
        }
        ErcClear();
        bool fResult = pdw->CRows() > 0;
        if (fResult) {
            EXPECT_EQ(KindsOf(CopyL()) + "/" + KindsOf(CopyR()), kindsWant);
            EXPECT_EQ(RowTexts(), rowsWant);
            // A whole result that came with an alert is accepted but not counted as complete.
            if (AlertsShown() == cAlerts)
                ++cComplete;
        } else {
            // Having no rows is acceptable if the call returned false, an alert was shown, or the
            // left copy is absent or has no compare state.
            EXPECT_TRUE(!fStarted || AlertsShown() > cAlerts || !CopyL() || !CopyL()->compareState)
                << "no result and no word of it";
            // Without rows, neither copy may keep spans from a half-finished comparison.
            for (Doc* pdoc : {CopyL(), CopyR()})
                EXPECT_TRUE(!pdoc || !pdoc->compareState || pdoc->compareState->CSpans() == 0);
        }
        pdw->Reset(true);
        pdocL.reset();
        pdocR.reset();
        // The runs must be over before the temporary files are counted, as each pass has to leave
        // as many as there were at the start.
        WaitRunsEnded();
        EXPECT_EQ(DiffTempFiles(), tempBefore);
    }
    EXPECT_GE(cComplete, 5) << "the failures never ran out";
}

}  // namespace
