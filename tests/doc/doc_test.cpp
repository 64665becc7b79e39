// The document record and list: a new document's structure, lookups, freeing and DocIDs.
#include <gtest/gtest.h>
#include "testutil.h"
#include "doc/doc.h"
#include "doc/docfetch.h"
#include "doc/docload.h"
#include "shell/config.h"
#include "shell/hubinit.h"
#include "toolbox/file.h"
#include "toolbox/reg.h"
#include <algorithm>
#include <cstdio>
#include <set>
#include <string>

namespace {

// Creates documents with PdocNew, PdocNewScratch and PdocOpen, reads their fields, runs and list
// position back, and frees them again. The tests share one document list, one swap file and one
// registry counter, so they compare with values taken beforehand or pick out their own documents,
// and free what they create. The global test environment must have made the swap file and opened
// the registry keys first. The last two tests follow the DocID counter through the registry, first
// over a repeated DocIdInit, then against two child processes taking ids at the same time.
TEST(DocRecord, NewDocumentHasOneEmptyLineInTheSwapFile)
{
    uint32_t cbSwap = CbOfFn(FnSwap());
    int cDocs = cDocsOpen;
    Doc* pdoc = PdocNew("C:\\work\\a.txt");
    ASSERT_NE(pdoc, nullptr);
    EXPECT_EQ(pdoc->cln, 1);
    EXPECT_EQ(pdoc->fnBacking, fnNil);
    EXPECT_TRUE(pdoc->flags & fDocFinalEol);
    EXPECT_FALSE(pdoc->flags & fDocDirty);
    EXPECT_EQ(cDocsOpen, cDocs + 1);
    EXPECT_EQ(pdocFirst, pdoc);
    // CR LF appended; one run at the old end of the swap file and the terminator.
    EXPECT_EQ(CbOfFn(FnSwap()), cbSwap + 2);
    // The terminator counts as a run. Its lnFirst equals the line count, here 1, and so closes the
    // range of the run before it.
    ASSERT_EQ(CrunOfDoc(pdoc), 2);
    EXPECT_EQ(PrunOfDoc(pdoc, 0)->lnFirst, 0);
    EXPECT_EQ(FnOfRun(PrunOfDoc(pdoc, 0)), FnSwap());
    EXPECT_EQ(PrunOfDoc(pdoc, 0)->offset, cbSwap);
    EXPECT_EQ(PrunOfDoc(pdoc, 1)->lnFirst, 1);
    // A stored length includes the line end, so an empty line is stored as 2 bytes, not 0.
    EXPECT_EQ(PcbLines(pdoc)[0], 2);
    // Lengths take 2 bytes each, so the first allocation has room for four lines.
    EXPECT_EQ(pdoc->hLineLengths->cb, 8u);
    EXPECT_EQ(pdoc->codePage, FileOpts().DefaultEncoding);
    EXPECT_EQ(pdoc->lineEndKind, FileOpts().DefaultFileFormat);
    EXPECT_EQ(pdoc->iproj, -1);
    EXPECT_EQ(pdoc->rnFile, -1);
    EXPECT_EQ(pdoc->fnUndo, fnNil);
    EXPECT_EQ(pdoc->changeCount, 1);
    Sln sln;
    DocFetchLine(pdoc, 0, &sln);
    EXPECT_EQ(sln.cch, 0);
    DocFree(pdoc, false);
    EXPECT_EQ(cDocsOpen, cDocs);
}

TEST(DocRecord, ScratchDocumentOwnsItsTemporaryFile)
{
    Doc* pdoc = PdocNewScratch("Scratch");
    ASSERT_NE(pdoc, nullptr);
    // The masked value is compared with the whole mask because a plain test of the AND would pass
    // with just one of the three bits set.
    EXPECT_TRUE((pdoc->flags & (fDocScratch | fDocHidden | fDocNoSave)) == (fDocScratch | fDocHidden | fDocNoSave));
    ASSERT_NE(pdoc->fnBacking, fnNil);
    EXPECT_EQ(FnOfRun(PrunOfDoc(pdoc, 0)), pdoc->fnBacking);
    // The line goes into the document's own file, which starts out empty, so its run begins at 0
    // and not at the end of the swap file.
    EXPECT_EQ(PrunOfDoc(pdoc, 0)->offset, 0u);
    EXPECT_EQ(CbOfFn(pdoc->fnBacking), 2u);
    char szPath[256];
    GetDocPath(pdoc, szPath);
    EXPECT_STREQ(szPath, "Scratch");
    char szFile[256];
    // The name has to be fetched before DocFree, since the record and its fnBacking are gone
    // afterwards.
    GetFnPath(pdoc->fnBacking, szFile);
    DocFree(pdoc, true);
    EXPECT_FALSE(FFileExists(szFile));
}

TEST(DocRecord, LookupByPathIgnoresCaseAndNeedsTheWholePath)
{
    Doc* pdoc = PdocNew("C:\\Src\\Main.cpp");
    // This path begins with the whole of the first one, so a lookup that compared just a prefix
    // could return the wrong document.
    Doc* pdocOther = PdocNew("C:\\Src\\Main.cpp.bak");
    EXPECT_EQ(PdocFromPath("c:\\src\\MAIN.CPP"), pdoc);
    EXPECT_EQ(PdocFromPath("C:\\Src\\Main.cp"), nullptr);
    EXPECT_EQ(PdocFromPath("C:\\Src\\Main.cpp.BAK"), pdocOther);
    EXPECT_EQ(PdocFromPath(""), nullptr);
    // The first byte is the length in octal: \017 is 15, the number of characters in
    // C:\SRC\MAIN.CPP.
    unsigned char st[] = "\017C:\\SRC\\MAIN.CPP";
    EXPECT_EQ(PdocFromStPath(st), pdoc);
    EXPECT_EQ(PdocFromDocId(pdoc->docId), pdoc);
    DocSetPath(pdoc, "D:\\renamed.txt");
    EXPECT_EQ(PdocFromPath("C:\\Src\\Main.cpp"), nullptr);
    EXPECT_EQ(PdocFromPath("d:\\RENAMED.txt"), pdoc);
    DocSetOutputFile(pdocOther, "C:\\out\\capture.txt");
    EXPECT_EQ(PdocFromOutputFile("c:\\OUT\\capture.txt"), pdocOther);
    // A null path removes the output file, after which the old name no longer finds the document.
    DocSetOutputFile(pdocOther, nullptr);
    EXPECT_EQ(PdocFromOutputFile("c:\\OUT\\capture.txt"), nullptr);
    DocFree(pdoc, false);
    DocFree(pdocOther, false);
}

TEST(DocRecord, ListIsNewestFirstAndMoveToFrontReorders)
{
    Doc* a = PdocNew("a");
    Doc* b = PdocNew("b");
    Doc* c = PdocNew("c");
    std::string order;
    // The walk starts from null and passes through the whole list, so documents other than these
    // three are skipped.
    for (Doc* p = nullptr; FDocIterNext(&p);)
        if (p == a || p == b || p == c) {
            char sz[256];
            GetDocPath(p, sz);
            order += sz;
        }
    EXPECT_EQ(order, "cba");
    DocMoveToFront(a);
    EXPECT_EQ(pdocFirst, a);
    DocSetHidden(a, true);
    // The order is now a, c, b. With a hidden and c excluded by the argument, b is the one left.
    EXPECT_EQ(PdocFirstVisibleOther(c), b);
    DocFree(a, false);
    DocFree(b, false);
    DocFree(c, false);
}

TEST(DocRecord, SpecialAndUnloadableDocuments)
{
    Doc* pdoc = PdocNew("x");
    EXPECT_TRUE(FDocEditableUserFile(pdoc));
    const uint32_t rgSpecial[] = {fDocScratch, fDocSearchResults, fDocCmdOutput, fDocHidden, fDocClip};
    for (uint32_t bit : rgSpecial) {
        pdoc->flags |= bit;
        EXPECT_TRUE(FDocSpecial(pdoc)) << bit;
        // Each bit is cleared again so that the next one is tested alone.
        pdoc->flags &= ~bit;
    }
    DocSetSnippet(pdoc, true);
    EXPECT_TRUE(FDocSpecial(pdoc));
    DocSetSnippet(pdoc, false);
    // No backing file: never unloaded.
    EXPECT_FALSE(FDocCanUnload(pdoc, 0));
    pdoc->flags |= fDocSearchResults;
    EXPECT_TRUE(FDocUnnamedSearchResults(pdoc));
    // The same search results stop counting as unnamed once fDocNamedOutput is set as well.
    pdoc->flags |= fDocNamedOutput;
    EXPECT_FALSE(FDocUnnamedSearchResults(pdoc));
    DocFree(pdoc, false);
}

TEST(DocRecord, FreeingDeletesAPrivateCopyAndOnlyClosesTheUsersFile)
{
    TempDir dir;
    std::string path = dir.Make("plain.txt", "one\r\ntwo\r\n");
    // With sharing off the user's file is opened in place, without a private copy. The option is
    // set back right after the open, before an assertion can leave the test, and the second open
    // below depends on it being 1.
    FileOpts().ShareFiles = 0;
    Doc* pdoc = PdocOpen(path.c_str(), -1, false);
    FileOpts().ShareFiles = 1;
    ASSERT_NE(pdoc, nullptr);
    EXPECT_FALSE(pdoc->flags & fDocPrivateCopy);
    DocFree(pdoc, false);
    EXPECT_TRUE(FFileExists(path));

    Doc* pdocCopy = PdocOpen(path.c_str(), -1, false);   // small files are read through a private copy
    ASSERT_NE(pdocCopy, nullptr);
    ASSERT_TRUE(pdocCopy->flags & fDocPrivateCopy);
    char szCopy[256];
    GetFnPath(pdocCopy->fnBacking, szCopy);
    EXPECT_TRUE(FFileExists(szCopy));
    DocFree(pdocCopy, false);
    EXPECT_FALSE(FFileExists(szCopy));
    EXPECT_TRUE(FFileExists(path));
}

TEST(DocRecord, DocIdsKeepRisingThroughTheRegistry)
{
    Doc* a = PdocNew("a");
    int32_t stored = 0;
    ASSERT_TRUE(FRegGetInt(HkeyAppData(), "DocID", &stored));
    // The registry holds the last id handed out, not the next free one.
    EXPECT_EQ(stored, a->docId);
    // A restart reads the counter back.
    DocIdInit();
    Doc* b = PdocNew("b");
    EXPECT_EQ(b->docId, a->docId + 1);
    DocFree(a, false);
    DocFree(b, false);
}

// Another instance taking ids at the same time.
TEST_CHILD(docids)
{
    // The child is a separate process and does its own setup. The return codes 2 and 3 tell the
    // parent's exit code check which step failed.
    FInitDiskCache(1024);
    // This must be the key the parent's environment uses, or the processes would count separately
    // and never compete.
    if (FRegInit("CorlithDocTest\\4.0") != 1)
        return 2;
    DocIdInit();
    FILE* pf = fopen(szArg, "w");
    if (!pf)
        return 3;
    for (int i = 0; i < 200; ++i)
        fprintf(pf, "%d\n", DocIdNext());
    fclose(pf);
    return 0;
}

TEST(DocRecord, DocIdsStayUniqueAcrossInstances)
{
    TempDir dir;
    std::string f1 = dir / "ids1.txt", f2 = dir / "ids2.txt";
    HANDLE h1 = HStartChild("docids", f1);
    HANDLE h2 = HStartChild("docids", f2);
    ASSERT_TRUE(h1 && h2);
    std::vector<int32_t> mine;
    // The parent takes its ids after starting both children and before waiting for them, so that
    // three processes can draw on the counter at once.
    for (int i = 0; i < 200; ++i)
        mine.push_back(DocIdNext());
    HANDLE rg[] = {h1, h2};
    // Waiting for both children to exit makes sure their files are completely written before they
    // are read.
    ASSERT_EQ(::WaitForMultipleObjects(2, rg, TRUE, 60000), WAIT_OBJECT_0);
    for (HANDLE h : rg) {
        // Starting from 1 makes a failed query count as a failed child.
        DWORD code = 1;
        ::GetExitCodeProcess(h, &code);
        EXPECT_EQ(code, 0u);
        ::CloseHandle(h);
    }
    // The set drops duplicates while cIds counts each id read, so the two totals agree only if no
    // id was given out twice.
    std::set<int32_t> all(mine.begin(), mine.end());
    size_t cIds = mine.size();
    for (const std::string& f : {f1, f2}) {
        FILE* pf = fopen(f.c_str(), "r");
        ASSERT_NE(pf, nullptr);
        int n;
        while (fscanf(pf, "%d", &n) == 1) {
            all.insert(n);
            ++cIds;
        }
        fclose(pf);
    }
    // Three processes with 200 ids each make 600. Without this check a short or empty file would
    // still pass the uniqueness test.
    EXPECT_EQ(cIds, 600u);
    EXPECT_EQ(all.size(), cIds);
}

}  // namespace
