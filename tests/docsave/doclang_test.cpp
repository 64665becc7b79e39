// doclang_test.cpp: document types from names and first lines, language changes reaching their
// documents, project rebinding, and text views.
#include <gtest/gtest.h>
#include "docfixture.h"
#include "testutil.h"
#include "doc/docedit.h"
#include "doc/doclines.h"
#include "doc/docload.h"
#include "doc/doclang.h"
#include "doc/doctext.h"
#include "doc/sln.h"
#include "lang/dlex.h"
#include "lang/langbase.h"
#include "lang/langman.h"
#include "lang/langprop.h"
#include "projfixture.h"
#include "project/project.h"
#include "doctypes.h"
#include "symbols/tgl.h"
#include <cstring>
#include <string>

namespace {

// Checks document typing, language changes, project binding and text views on small documents.
// TypeOf copies type 0 and overrides only the name, filter and language, so the other fields keep
// usable values. The DocTypes fixture installs a table of such entries, and the tests expect
// indexes that follow from its order; documents are freed before the table is taken away. The text
// view tests build their documents from lines in memory and follow one cached text through loads,
// edits, holds and frees.
TestDocType TypeOf(const char* szName, const char* szFilter, int ilang)
{
    TestDocType dt;
    GetDocType(0, &dt);
    snprintf(dt.szName, sizeof dt.szName, "%s", szName);
    snprintf(dt.szFilter, sizeof dt.szFilter, "%s", szFilter);
    dt.ilang = ilang;
    return dt;
}

class DocTypes : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The order fixes the numbers expected below: XML is 3, C is 4, and 0 is the fallback.
        // Language 5 appears only in the Search Results entry, so it identifies that type.
        TestDocType rg[] = {TypeOf("Default", "", 0), TypeOf("Output", "", 0), TypeOf("Search Results", "", 5),
                             TypeOf("XML", "*.xml", ilangXml), TypeOf("C", "*.c; *.h", 1)};
        FSetDocTypeTable(rg, 5);
    }
    void TearDown() override
    {
        while (pdocFirst)
            DocFree(pdocFirst, false);
        FSetDocTypeTable(nullptr, 0);
    }
    TempDir dir;
};

TEST_F(DocTypes, TheNameDecidesAndAnUnclaimedFileIsTypedByItsFirstLine)
{
    struct Case {
        const char* name;
        const char* text;
        int idoctype;
        int ilang;
    } cases[] = {
        {"a.txt", "<?xml version=\"1.0\"?>\r\n<r/>\r\n", 3, ilangXml},
        {"b.c", "<?xml but C by name\r\n", 4, 1},
        {"c.H", "int x;\r\n", 4, 1},
        {"d.txt", "plain\r\n", 0, 0},
        {"e.xml", "anything\r\n", 3, ilangXml},
    };
    // b.c starts like XML but stays type 4, because a name match beats the first line. c.H shows
    // that filters ignore case, and d.txt matches nothing and falls to type 0.
    for (const Case& c : cases) {
        Doc* pdoc = PdocOpen(dir.Make(c.name, c.text).c_str(), -1, false);
        ASSERT_TRUE(pdoc) << c.name;
        EXPECT_EQ(pdoc->idoctype, c.idoctype) << c.name;
        EXPECT_EQ(pdoc->ilang, c.ilang) << c.name;
        EXPECT_EQ(pdoc->lang, PlangOfIlang(c.ilang)) << c.name;
        EXPECT_TRUE(pdoc->dlex) << c.name;
    }
}

TEST_F(DocTypes, AHugeDocumentGetsTheDefaultTypeAndIsNotParsable)
{
    std::string text;
    text.reserve(600000 * 4);
    for (int i = 0; i < 600000; ++i)
        text += "x;\r\n";
    // The name alone would give type 4; the line count is what forces type 0. small.c is the
    // control, with the same kind of name and text.
    Doc* pdoc = PdocOpen(dir.Make("big.c", text).c_str(), -1, false);
    ASSERT_TRUE(pdoc);
    EXPECT_EQ(pdoc->cln, 600000);
    EXPECT_EQ(pdoc->idoctype, 0);
    EXPECT_EQ(pdoc->ilang, 0);
    EXPECT_FALSE(FDocParsable(pdoc));
    Doc* pdocSmall = PdocOpen(dir.Make("small.c", "x;\r\n").c_str(), -1, false);
    ASSERT_TRUE(pdocSmall);
    EXPECT_TRUE(FDocParsable(pdocSmall));
}

TEST_F(DocTypes, SearchResultsAndOutputTakeTheirOwnTypes)
{
    DocPtr pdoc = PdocFromLines({"x"});
    pdoc->flags |= fDocSearchResults;
    // The flag was set by hand after the document was made, so detection has to be run again.
    DocDetectType(pdoc.get());
    EXPECT_EQ(pdoc->idoctype, idoctypeSearchResults);
    EXPECT_EQ(pdoc->ilang, 5);
    pdoc->flags = (pdoc->flags & ~fDocSearchResults) | fDocCmdOutput;
    DocDetectType(pdoc.get());
    EXPECT_EQ(pdoc->idoctype, idoctypeCmdOutput);
    EXPECT_FALSE(pdoc->flags & fDocSearchResults);
}

// A user language's change resets its documents' lexer caches; a built-in's only marks lists stale.
TEST_F(DocTypes, LanguageChangesReachTheirDocuments)
{
    Lang* plangUser = PlangNewUserNamed("Doclang Test Language");
    ASSERT_TRUE(plangUser);
    DocPtr pdocUser = PdocFromLines({"a", "b", "c"});
    DocPtr pdocC = PdocFromLines({"int a;", "int b;"});
    DocPtr pdocOther = PdocFromLines({"x"});
    DocSetLang(pdocUser.get(), plangUser->ilang);
    DocSetDlex(pdocUser.get(), PdlexNew(pdocUser.get(), plangUser), false);
    // The language is set before the lexer is made, since the next line reads pdocC->lang.
    DocSetLang(pdocC.get(), 3);   // C/C++ is in the C family with ANSI C
    DocSetDlex(pdocC.get(), PdlexNew(pdocC.get(), pdocC->lang), false);
    DocSetLang(pdocOther.get(), 7);
    for (Doc* p : {pdocUser.get(), pdocC.get(), pdocOther.get()}) {
        p->tgl = TglNew(p);
        ASSERT_TRUE(p->tgl);
        // State 2 is a marker: a list that has been told of a change goes back to 0.
        TglSetState(p->tgl, 2);
        if (p->dlex) {
            DlexSetLineState(p->dlex, 0, 5);
            // Marks every line's cached state as valid, so a reset shows up as an empty range,
            // with limit equal to start.
            p->dlex->lnValidFrom = 0;
            p->dlex->lnValidLim = p->cln;
        }
    }
    LangProps props;
    plangUser->GetProperties(&props);
    // Writing back the same values still counts as a change.
    plangUser->SetProperties(&props);   // a user language's settings changed
    FreeLangProps(&props);
    EXPECT_EQ(TglStateOfDoc(pdocUser.get()), 0);
    EXPECT_EQ(pdocUser->dlex->lnValidLim, pdocUser->dlex->lnValidFrom) << "user language: cache reset";
    EXPECT_EQ(TglStateOfDoc(pdocC.get()), 2);
    // Changing language 1 also reaches pdocC, which has language 3. Its list goes stale, but its
    // lexer range still ends at 2, its line count. Language 7 is outside the family and keeps its
    // marker.
    DocsLangChanged(1);
    EXPECT_EQ(TglStateOfDoc(pdocC.get()), 0);
    EXPECT_EQ(pdocC->dlex->lnValidLim, 2) << "built-in language: cache kept";
    EXPECT_EQ(TglStateOfDoc(pdocOther.get()), 2);
    // The document goes before the language its lexer was built from.
    pdocUser.reset();
    DeleteLang(plangUser->ilang);
}

TEST_F(DocTypes, RebindingToAProjectWithoutTheFileUnbindsIt)
{
    std::string path = dir.Make("p.c", "x;\r\n");
    TestProject proj(dir.Path(), dir.Path(), 0);
    ASSERT_TRUE(proj.FOk());
    snprintf(proj.P()->szParseCacheDir, 256, "%s", "!");
    proj.P()->fVirtualSwitch = 1;
    int32_t rn = proj.Add(path);
    ASSERT_GE(rn, 0);
    Doc* pdoc = PdocOpen(path.c_str(), 0, false);
    ASSERT_TRUE(pdoc);
    DocRebindToProject(pdoc, 0);
    EXPECT_EQ(pdoc->iproj, 0);
    EXPECT_EQ(pdoc->rnFile, rn);
    EXPECT_TRUE(pdoc->flags & fDocVirtualFile);
    // Cleared so that the later check proves DocMarkInProject set it.
    proj.P()->flags &= ~fprojDirty;
    // A bare record number with no mark bits. Marking then adds bit 25, so record 3 would become
    // 33554432 + 3 = 33554435.
    RgwFileIndex(proj.P())[0] = (uint32_t)rn;
    DocMarkInProject(pdoc, 1, -1, -1);
    EXPECT_EQ(proj.Word(0), (uint32_t)rn | (1u << 25));
    EXPECT_TRUE(proj.P()->flags & fprojDirty) << "a changed mark marks the project";
    EXPECT_TRUE(pdoc->flags & fDocProjFileStale);
    RemoveFromFileIndex(0, rn);   // the project no longer lists it
    DocRebindToProject(pdoc, 0);
    EXPECT_EQ(pdoc->iproj, -1);
    EXPECT_EQ(pdoc->rnFile, -1);
    EXPECT_FALSE(pdoc->flags & fDocVirtualFile);
}

// ---- Text views ----

TEST(TextView, ARepeatedRangeIsServedWithoutReadingAndAnEditReadsAgain)
{
    DocPtr pdoc = PdocFromLines({"alpha", "beta", "gamma", "delta"});
    Doc* p = pdoc.get();
    const char* pch;
    int32_t cch;
    ASSERT_TRUE(FDocTextViewWhole(p, &pch, &cch));
    EXPECT_EQ(std::string(pch, cch), "alpha\r\nbeta\r\ngamma\r\ndelta\r\n");
    // cLoads counts reads of the document. The next two requests lie within the text already
    // loaded, so it stays at 1.
    EXPECT_EQ(p->textView->cLoads, 1);
    ASSERT_TRUE(FDocTextViewWhole(p, &pch, &cch));
    // The end is exclusive: from column 2 of "beta" up to column 3 of "gamma", with the line break
    // counted as two characters.
    ASSERT_TRUE(FDocTextViewGetRange(p, 1, 2, 2, 3, &pch, &cch));
    EXPECT_EQ(std::string(pch, cch), "ta\r\ngam");
    EXPECT_EQ(p->textView->cLoads, 1);
    LnIch pos;
    DocPosOfTextOffset(&pos, p, 4);   // relative to the range's start (1, 2)
    EXPECT_EQ(pos.ln, 2);
    EXPECT_EQ(pos.ich, 0);
    Sln sln;
    SlnFromSz("BETA", &sln);
    ASSERT_TRUE(FDocReplaceLine(p, 1, &sln));
    ASSERT_TRUE(FDocTextViewGetRange(p, 1, 0, 2, 0, &pch, &cch));
    EXPECT_EQ(std::string(pch, cch), "BETA\r\n");
    EXPECT_EQ(p->textView->cLoads, 2);
    // The very end of the text maps to the line after the last line read.
    ASSERT_TRUE(FDocTextViewWhole(p, &pch, &cch));
    DocPosOfTextOffset(&pos, p, cch);
    EXPECT_EQ(pos.ln, 4);
    EXPECT_EQ(pos.ich, 0);
    EXPECT_EQ(IbOfTextPos(p->textView, 2, 1), 14);
}

TEST(TextView, AHeldViewGoesStaleAndIsDroppedAtTheLastRelease)
{
    DocPtr pdoc = PdocFromLines({"one", "two"});
    Doc* p = pdoc.get();
    const char* pch;
    int32_t cch;
    ASSERT_TRUE(FDocTextViewWhole(p, &pch, &cch));
    // While held, an edit only marks the view stale and a free does nothing. The release then
    // drops the old text, and the next request reads the document afresh.
    DocTextViewHold(p);
    Sln sln;
    SlnFromSz("TWO", &sln);
    ASSERT_TRUE(FDocReplaceLine(p, 1, &sln));
    EXPECT_TRUE(p->fTextViewStale);
    EXPECT_TRUE(FDocTextViewHasText(p)) << "a held view keeps its text";
    DocTextViewFree(p);
    EXPECT_TRUE(p->textView) << "a held view is not freed";
    DocTextViewRelease(p);
    EXPECT_FALSE(FDocTextViewHasText(p));
    ASSERT_TRUE(FDocTextViewWhole(p, &pch, &cch));
    EXPECT_EQ(std::string(pch, cch), "one\r\nTWO\r\n");
    // No hold is left, so this time the view itself goes.
    DocTextViewFree(p);
    EXPECT_FALSE(p->textView);
}

}  // namespace

namespace {

TEST(TextView, EmptyDocumentsAndPositionsPastTheEndHoldTogether)
{
    DocPtr pdoc = PdocFromLines({"abc"});
    Doc* p = pdoc.get();
    DocClear(p);
    const char* pch;
    int32_t cch;
    ASSERT_TRUE(FDocTextViewWhole(p, &pch, &cch));
    EXPECT_EQ(cch, 0);
    // An empty document gives a successful request of length 0, yet the view does not count as
    // having text.
    EXPECT_FALSE(FDocTextViewHasText(p));
    LnIch pos;
    DocPosOfTextOffset(&pos, p, 0);
    EXPECT_EQ(pos.ln, 0);
    EXPECT_EQ(pos.ich, 0);
    ASSERT_TRUE(DocSetText(p, "xy\r\nz"));
    // The view ends every line with a break, so the whole text is 4 + 3 = 7 bytes, the most that a
    // clamped range can return.
    ASSERT_TRUE(FDocTextViewGetRange(p, 0, 9, 5, 4200, &pch, &cch));   // past the line and the document
    EXPECT_LE(cch, 7);
    EXPECT_GE(cch, 0);
    ASSERT_TRUE(FDocTextViewGetRange(p, 0, 4096, 1, 1, &pch, &cch));   // 4096: the start of line 1
    EXPECT_EQ(std::string(pch, cch), "z");
}

}  // namespace
