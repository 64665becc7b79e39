// Comparisons through the real cordiff: the Part's examples, equal files, the copies, edits after
// the compare, and random pairs against a plain longest-common-subsequence model.
#include "diffcommon.h"
#include "doc/doc.h"
#include "doc/docedit.h"
#include "doc/doclines.h"
#include "doc/docload.h"
#include "doc/doclang.h"
#include "lang/parse.h"
#include "shell/hubinit.h"
#include "toolbox/util.h"
#include <functional>
#include <random>

namespace {

bool FEdit(Doc* pdoc, const std::function<bool()>& fn) { return FDocBeginEdit(pdoc) && fn() && FDocEndEdit(pdoc); }

TEST_F(DiffTest, DeleteThenAddLinesUpWithFillers)
{
    // "2,3d1" then "5a4,5".
    ASSERT_TRUE(Compare({"a", "b", "c", "d", "e"}, {"a", "d", "e", "f", "g"}));
    EXPECT_EQ(AlertsShown(), 0) << LastAlert();
    EXPECT_EQ(TextOf(CopyL()), "a|b|c|d|e|||");
    EXPECT_EQ(TextOf(CopyR()), "a|||d|e|f|g|");
    EXPECT_EQ(KindsOf(CopyL()), " 11  22");
    EXPECT_EQ(KindsOf(CopyR()), " 22  11");
    EXPECT_EQ(MapOf(CopyL()), (std::vector<int32_t>{0, 1, 2, 3, 4, 4, 4}));
    EXPECT_EQ(MapOf(CopyR()), (std::vector<int32_t>{0, 0, 0, 1, 2, 3, 4}));
    EXPECT_EQ(RowTexts(), (std::vector<std::string>{"open lines", "  2...3", "  6...7"}));
}

TEST_F(DiffTest, TwoLinesChangedIntoFourGrowTheLeftSpan)
{
    ASSERT_TRUE(Compare({"a", "x", "y", "b"}, {"a", "p", "q", "r", "s", "b"}));
    EXPECT_EQ(TextOf(CopyL()), "a|x|y|||b|");
    EXPECT_EQ(KindsOf(CopyL()), " 3333 ");
    EXPECT_EQ(KindsOf(CopyR()), " 3333 ");
    const DiffSpan* ps = CopyL()->compareState->SpanAt(0);
    EXPECT_EQ(ps->ext.lnEnd - ps->ext.lnStart, 4);
    EXPECT_EQ(ps->cln, 2);
    // Both fillers stand for the second changed line, so the margin shows no number on them.
    EXPECT_EQ(MapOf(CopyL()), (std::vector<int32_t>{0, 1, 2, 2, 2, 3}));
    EXPECT_EQ(MapOf(CopyR()), (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
}

TEST_F(DiffTest, ExtraLinesAtopTheRightMapToMinusOne)
{
    ASSERT_TRUE(Compare({"a", "b"}, {"x", "y", "z", "a", "b"}));
    EXPECT_EQ(KindsOf(CopyL()), "222  ");
    EXPECT_EQ(KindsOf(CopyR()), "111  ");
    EXPECT_EQ(MapOf(CopyL()), (std::vector<int32_t>{-1, -1, -1, 0, 1}));
    DiffState* pds = CopyL()->compareState;
    int32_t n = CopyL()->cln;
    EXPECT_EQ(pds->MapLine(n), 2);        // just past the compared document's last line
    EXPECT_EQ(pds->MapLine(n + 1), n + 1);
}

TEST_F(DiffTest, EqualFilesShowNoDifference)
{
    ASSERT_TRUE(Compare({"one", "two", "three"}, {"one", "two", "three"}));
    EXPECT_EQ(AlertsShown(), 0) << LastAlert();
    EXPECT_EQ(KindsOf(CopyL()), "   ");
    EXPECT_EQ(MapOf(CopyL()), (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(RowTexts(), (std::vector<std::string>{"No difference found"}));
    EXPECT_EQ(pdw->RowAt(0)->lnLast, 2);
}

TEST_F(DiffTest, CopiesAreHiddenUnsavedCompareCopiesOfTheDocumentsType)
{
    pdocL = PdocFromLines({"int a;", "int b;"});
    pdocR = PdocFromLines({"int a;"});
    ASSERT_TRUE(FDocSetPath(pdocL.get(), "left.c"));
    DocDetectType(pdocL.get());
    ASSERT_TRUE(pdw->FCompareDocs(pdocL.get(), pdocR.get(), true));
    for (Doc* pdoc : {CopyL(), CopyR()}) {
        EXPECT_TRUE(pdoc->flags & fDocCompareCopy);
        EXPECT_TRUE(pdoc->flags & fDocHidden);
        EXPECT_TRUE(pdoc->flags & fDocNoSave);
    }
    EXPECT_EQ(CopyL()->idoctype, pdocL->idoctype);
    EXPECT_EQ(CopyR()->idoctype, pdocR->idoctype);
    EXPECT_EQ(CopyL()->lang, pdocL->lang);
    // The compared documents themselves are left as they were.
    EXPECT_EQ(TextOf(pdocL.get()), "int a;|int b;|");
    EXPECT_EQ(pdocL->compareState, nullptr);
}

TEST_F(DiffTest, Utf16FileAgainstItsUtf8TwinHasNoDifference)
{
    TempDir dir;
    const std::string text = "caf\xC3\xA9\r\n\xE2\x82\xAC 5\r\n\xF0\x9F\x98\x80 smile\r\n";
    std::wstring w = WszFromUtf8(text);
    std::string utf16 = "\xFF\xFE";
    for (wchar_t wc : w) {
        utf16 += static_cast<char>(wc & 0xFF);
        utf16 += static_cast<char>(wc >> 8);
    }
    pdocL.reset(PdocOpen(dir.Make("u16.txt", utf16).c_str(), -1, true));
    pdocR.reset(PdocOpen(dir.Make("u8.txt", text).c_str(), -1, true));
    ASSERT_TRUE(pdocL && pdocR);
    ASSERT_TRUE(pdw->FCompareDocs(pdocL.get(), pdocR.get(), true));
    EXPECT_EQ(AlertsShown(), 0) << LastAlert();
    EXPECT_EQ(RowTexts(), (std::vector<std::string>{"No difference found"}));
    pdw->Reset(true);
    pdocL.reset();
    pdocR.reset();
}

TEST_F(DiffTest, EditsAfterTheCompareMoveTheSpans)
{
    ASSERT_TRUE(Compare({"a", "b", "c", "d"}, {"a", "B", "c", "d", "e"}));
    Doc* pdoc = CopyL();
    EXPECT_EQ(KindsOf(pdoc), " 3  2");
    ASSERT_TRUE(FEdit(pdoc, [&] { return DocInsertEmptyLines(pdoc, 0, 2); }));
    EXPECT_EQ(KindsOf(pdoc), "   3  2");
    ASSERT_TRUE(FEdit(pdoc, [&] { return FDocDeleteLines(pdoc, 3, 1); }));
    EXPECT_EQ(KindsOf(pdoc), "     2");
    ASSERT_TRUE(DocSetText(pdoc, "whole\r\nnew"));
    EXPECT_EQ(KindsOf(pdoc), "  ");
}

// ---- Random pairs against a plain model ----

// The length of a longest common subsequence.
int LcsLength(const std::vector<std::string>& a, const std::vector<std::string>& b)
{
    std::vector<std::vector<int>> t(a.size() + 1, std::vector<int>(b.size() + 1, 0));
    for (size_t i = a.size(); i-- > 0;)
        for (size_t j = b.size(); j-- > 0;)
            t[i][j] = a[i] == b[j] ? t[i + 1][j + 1] + 1 : std::max(t[i + 1][j], t[i][j + 1]);
    return t[0][0];
}

// Each copy line is a filler (in a filler span, or past a changed span's own lines) or the
// compared document's next line.
std::vector<bool> FillerRows(Doc* pdoc)
{
    std::vector<bool> v(pdoc->cln, false);
    DiffState* pds = pdoc->compareState;
    for (int i = 0; i < pds->CSpans(); ++i) {
        const DiffSpan* ps = pds->SpanAt(i);
        int32_t lnFrom = ps->ext.value == DiffKindFiller ? ps->ext.lnStart
                         : ps->ext.value == DiffKindChanged ? ps->ext.lnStart + ps->cln
                                                              : ps->ext.lnEnd;
        for (int32_t ln = lnFrom; ln < ps->ext.lnEnd; ++ln)
            v[ln] = true;
    }
    return v;
}

void CheckSide(Doc* pdocCopy, const std::vector<std::string>& lines, const char* szSide)
{
    std::vector<bool> filler = FillerRows(pdocCopy);
    int32_t r = 0;
    for (int32_t ln = 0; ln < pdocCopy->cln; ++ln) {
        int32_t map = pdocCopy->compareState->MapLine(ln);
        if (filler[ln]) {
            EXPECT_EQ(LineOf(pdocCopy, ln), "") << szSide << " filler row " << ln;
            EXPECT_EQ(map, r - 1) << szSide << " filler row " << ln;
            continue;
        }
        ASSERT_LT(r, (int32_t)lines.size()) << szSide << " row " << ln;
        EXPECT_EQ(LineOf(pdocCopy, ln), lines[r]) << szSide << " row " << ln;
        EXPECT_EQ(map, r) << szSide << " row " << ln;
        ++r;
    }
    EXPECT_EQ(r, (int32_t)lines.size()) << szSide;
}

TEST_F(DiffTest, RandomPairsLineUpAsTheModelSays)
{
    std::mt19937 rng(20261217);
    const char* rgsz[] = {"alpha", "beta", "gamma", "delta", "{", "}", "x = 1;"};
    for (int iter = 0; iter < 40; ++iter) {
        auto gen = [&](int cMax) {
            std::vector<std::string> v(1 + rng() % cMax);
            for (auto& s : v)
                s = rgsz[rng() % 7];
            return v;
        };
        std::vector<std::string> a = gen(14), b;
        // The second is often an edit of the first, so that long common runs occur.
        if (iter % 3) {
            b = a;
            for (int k = 1 + rng() % 4; k-- > 0;) {
                size_t i = rng() % (b.size() + 1);
                if (rng() % 2 && i < b.size())
                    b.erase(b.begin() + i);
                else
                    b.insert(b.begin() + i, rgsz[rng() % 7]);
            }
            if (b.empty())
                b.push_back("beta");
        } else {
            b = gen(14);
        }
        SCOPED_TRACE("pair " + std::to_string(iter));
        ASSERT_TRUE(Compare(a, b));
        ASSERT_EQ(AlertsShown(), 0) << LastAlert();
        ASSERT_TRUE(CopyL()->compareState && CopyR()->compareState);
        ASSERT_EQ(CopyL()->cln, CopyR()->cln) << "the copies line up row for row";
        CheckSide(CopyL(), a, "left");
        CheckSide(CopyR(), b, "right");
        // Rows outside every span are common lines, as many as the model's longest common run.
        std::string kl = KindsOf(CopyL()), kr = KindsOf(CopyR());
        int cCommon = 0;
        for (int32_t ln = 0; ln < CopyL()->cln; ++ln) {
            // The spans face each other: unique against filler, changed against changed.
            char want = kl[ln] == '1' ? '2' : kl[ln] == '2' ? '1' : kl[ln];
            EXPECT_EQ(kr[ln], want) << "row " << ln << " " << kl << " / " << kr;
            if (kl[ln] == ' ') {
                EXPECT_EQ(LineOf(CopyL(), ln), LineOf(CopyR(), ln)) << "row " << ln;
                ++cCommon;
            }
        }
        EXPECT_EQ(cCommon, LcsLength(a, b));
        // Every span has its row (a header over several is none of them), in the left copy.
        int cLeaves = 0;
        for (int i = 0; i < pdw->CRows(); ++i) {
            const DiffRow* prow = pdw->RowAt(i);
            bool fHeader = i + 1 < pdw->CRows() && LevelOfTrlNode(pdw->RowAt(i + 1)) > LevelOfTrlNode(prow);
            cLeaves += !fHeader;
            EXPECT_LE(prow->lnLast, LnLastOfDoc(CopyL()));
        }
        int cSpans = CopyL()->compareState->CSpans();
        EXPECT_EQ(cLeaves, cSpans ? cSpans : 1);
    }
}

}  // namespace

namespace {

// Two differences in one function, one in another, one outside any.
TEST_F(DiffTest, RowsNameTheFunctionsOnceTheCopyIsParsed)
{
    const std::vector<std::string> left = {
        "int f(void)", "{", "    int a = 1;", "    int b = 2;", "    int c = 3;", "    return a;", "}",
        "int x = 0;", "int g(void)", "{", "    return 1;", "}",
    };
    std::vector<std::string> right = left;
    right[2] = "    int a = 10;";
    right[4] = "    int c = 30;";
    right[10] = "    return 2;";
    right.push_back("int y = 1;");
    pdocL = PdocFromLines(left);
    pdocR = PdocFromLines(right);
    ASSERT_TRUE(FDocSetPath(pdocL.get(), "left.c"));
    ASSERT_TRUE(FDocSetPath(pdocR.get(), "right.c"));
    DocDetectType(pdocL.get());
    DocDetectType(pdocR.get());
    ASSERT_NE(pdocL->lang, nullptr);
    ASSERT_TRUE(pdw->FCompareDocs(pdocL.get(), pdocR.get(), true));
    ASSERT_EQ(AlertsShown(), 0) << LastAlert();
    // Unparsed, the copy names nothing; its parse rebuilds the rows.
    EXPECT_EQ(RowTexts(), (std::vector<std::string>{"open lines", "  3", "  5", "  11", "  13"}));
    // Input waiting meanwhile does not cut the lookups short.
    SetInterruptCheckForTest([] { return true; });
    bool fParsed = FUpdateDocSymbols(CopyL(), false);
    SetInterruptCheckForTest(nullptr);
    ClearInterrupt();
    ASSERT_TRUE(fParsed);
    EXPECT_EQ(RowTexts(), (std::vector<std::string>{"f", "  3", "  5", "g", "open lines"}));
    // The header covers its first difference; each row finds its span again.
    EXPECT_EQ(pdw->RowAt(0)->lnSpan, 2);
    EXPECT_EQ(pdw->RowAt(3)->lnSpan, 10);
    EXPECT_EQ(pdw->RowAt(4)->lnSpan, 12);
    // A change of several lines shows its range.
    pdw->Reset(true);
    right[3] = "    int b = 20;";
    pdocR = PdocFromLines(right);
    ASSERT_TRUE(FDocSetPath(pdocR.get(), "right.c"));
    DocDetectType(pdocR.get());
    ASSERT_TRUE(pdw->FCompareDocs(pdocL.get(), pdocR.get(), true));
    ASSERT_TRUE(FUpdateDocSymbols(CopyL(), false));
    EXPECT_EQ(RowTexts(), (std::vector<std::string>{"f", "g", "open lines"}));
    EXPECT_EQ(pdw->RowAt(0)->lnFirst, 2);
    EXPECT_EQ(pdw->RowAt(0)->lnLast, 4);
}

}  // namespace

namespace {

// The copies' files in a temporary folder whose path holds a blank go to the tool in quotes.
TEST_F(DiffTest, CopiesInAFolderWithABlankAreQuoted)
{
    TempDir dir;
    std::string blank = dir / "with blank";
    ASSERT_TRUE(::CreateDirectoryW(WszFromUtf8(blank).c_str(), nullptr));
    wchar_t wszTmp[MAX_PATH] = L"", wszTemp[MAX_PATH] = L"";
    ::GetEnvironmentVariableW(L"TMP", wszTmp, MAX_PATH);
    ::GetEnvironmentVariableW(L"TEMP", wszTemp, MAX_PATH);
    ::SetEnvironmentVariableW(L"TMP", WszFromUtf8(blank).c_str());
    ::SetEnvironmentVariableW(L"TEMP", WszFromUtf8(blank).c_str());
    ClearFolderBlock();
    bool fCompared = Compare({"a", "b"}, {"a", "c"});
    std::string cmd = pdw->szCommand;
    std::string kinds = fCompared ? KindsOf(CopyL()) : "";
    pdw->Reset(true);
    pdocL.reset();   // with their undo files, made in that folder too
    pdocR.reset();
    ::SetEnvironmentVariableW(L"TMP", wszTmp);
    ::SetEnvironmentVariableW(L"TEMP", wszTemp);
    ClearFolderBlock();
    ASSERT_TRUE(fCompared);
    EXPECT_EQ(AlertsShown(), 0) << LastAlert();
    EXPECT_EQ(kinds, " 3");
    EXPECT_EQ(cmd.substr(0, CordiffCommand().size() + 2 + blank.size()), CordiffCommand() + " \"" + blank);
    EXPECT_NE(cmd.find("\" \"" + blank), std::string::npos) << cmd;
    EXPECT_TRUE(NamesMatching(blank + "\\TF*").empty());
}

}  // namespace
