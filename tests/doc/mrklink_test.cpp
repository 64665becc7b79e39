// Source links: names from "MarkID", resolving through open and closed targets, publication,
// restoring on open, closing the source, save-as and purging.
#include <gtest/gtest.h>
#include "docfixture.h"
#include "testutil.h"
#include "doc/docload.h"
#include "doc/docmrk.h"
#include "doc/mrk.h"
#include "doc/mrklink.h"
#include "shell/hubinit.h"
#include "toolbox/reg.h"
#include <algorithm>
#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

std::string NameOf(const MarkList* pmrkl, int iElem)
{
    // The name is a length byte followed by text, so the string takes its length from st[0].
    const unsigned char* st = PstMarkName(pmrkl, iElem);
    return std::string(reinterpret_cast<const char*>(st + 1), st[0]);
}

std::string PartnerOf(const MarkList* pmrkl, int iElem)
{
    const unsigned char* st = PstLinkPartnerName(pmrkl, iElem);
    return std::string(reinterpret_cast<const char*>(st + 1), st[0]);
}

// The result of one resolve call; f stays an int because the tests compare it with 1 for a link
// found and 0 for none.
struct Resolved {
    int f;
    std::string path;
    int32_t ln;
};

Resolved Resolve(Doc* pdoc, int32_t ln)
{
    // Path and line start as "" and -1, so values left unset by the call can be told from real
    // ones.
    char szPath[256] = "";
    int32_t lnOut = -1;
    int f = FResolveSourceLink(pdoc, ln, szPath, &lnOut, nullptr);
    return {f, szPath, lnOut};
}

std::vector<std::string> Numbered(int n)
{
    std::vector<std::string> v;
    for (int i = 0; i < n; ++i)
        v.push_back("t" + std::to_string(i));
    return v;
}

class Links : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The counter is zeroed before MarkIdInit reads it, which makes the first pair 1 and 2 in
        // each test. In the other order, names would depend on what earlier tests had stored.
        RegWriteInt(HkeyAppData(), "MarkID", 0);
        MarkIdInit();
        results = PdocFromLines({"r0", "r1", "r2"});
        ASSERT_TRUE(results);
        DocSetPath(results.get(), "Search Results");
    }
    DocPtr results;
};

TEST_F(Links, NamesComeInPairsFromMarkIdAndSurviveARestart)
{
    // Each link takes two numbers: the lower one names the target end, the higher one the source
    // end. The first call takes 1 and 2, giving "1T" and "2S", the second 3 and 4.
    ASSERT_TRUE(FInsertSourceLink(results.get(), 0, tmrkLinkSource, "C:\\x\\a.c", 4));
    ASSERT_TRUE(FInsertSourceLink(results.get(), 1, tmrkLinkSource, "C:\\x\\a.c", 5));
    MarkList* pmrkl = PmrklLinksIfAny(results.get());
    ASSERT_NE(pmrkl, nullptr);
    EXPECT_EQ(NameOf(pmrkl, 0), "2S");
    EXPECT_EQ(PartnerOf(pmrkl, 0), "1T");
    EXPECT_EQ(NameOf(pmrkl, 1), "4S");
    EXPECT_EQ(PartnerOf(pmrkl, 1), "3T");
    // Consecutive links to one file share its entry.
    EXPECT_EQ(pmrkl->stlFiles->count, 1);
    // The value counts the links that share the file entry.
    EXPECT_EQ(PstleAt(pmrkl->stlFiles, 0)->val, 2);
    EXPECT_EQ(pmrkl->linkFlags, fMrklSources);
    int32_t stored = 0;
    ASSERT_TRUE(FRegGetInt(HkeyAppData(), "MarkID", &stored));
    // The registry holds the last number handed out, so after the restart the next pair is 5 and
    // 6.
    EXPECT_EQ(stored, 4);
    MarkIdInit();   // a new session reads the counter back
    ASSERT_TRUE(FInsertSourceLink(results.get(), 2, tmrkLinkSource, "C:\\x\\b.c", 1));
    // pmrkl is still valid here, since adding a mark changes the list in place.
    EXPECT_EQ(NameOf(pmrkl, 2), "6S");
    EXPECT_EQ(CLinkMarks(results.get()), 3);
}

TEST_CHILD(markids)
{
    // The child is a process of its own and must set up the cache and registry itself before it
    // can take numbers. Exit codes 2 and 3 tell which step failed.
    FInitDiskCache(1024);
    if (FRegInit("CorlithDocTest\\4.0") != 1)
        return 2;
    MarkIdInit();
    FILE* pf = fopen(szArg, "w");
    if (!pf)
        return 3;
    for (int i = 0; i < 150; ++i)
        fprintf(pf, "%d\n", MarkIdTake(2));
    // MarkIdTake(2) returns the first of two consecutive numbers, so one line in the file stands
    // for a pair.
    fclose(pf);
    return 0;
}

TEST_F(Links, TwoProcessesNeverShareANumber)
{
    TempDir dir;
    std::string f1 = dir / "ids1.txt", f2 = dir / "ids2.txt";
    // Both children are started before the parent begins taking, so that the three processes can
    // compete for the counter.
    HANDLE h1 = HStartChild("markids", f1);
    HANDLE h2 = HStartChild("markids", f2);
    ASSERT_TRUE(h1 && h2);
    std::vector<int32_t> all;
    for (int i = 0; i < 150; ++i)
        all.push_back(MarkIdTake(2));
    HANDLE rg[] = {h1, h2};
    // TRUE waits for both children. Their files are read only after this, when they are closed and
    // complete.
    ASSERT_EQ(::WaitForMultipleObjects(2, rg, TRUE, 60000), WAIT_OBJECT_0);
    for (HANDLE h : rg) {
        // Starts at 1, so a failed query of the exit code also fails the check.
        DWORD code = 1;
        ::GetExitCodeProcess(h, &code);
        EXPECT_EQ(code, 0u);
        ::CloseHandle(h);
    }
    for (const std::string& f : {f1, f2}) {
        FILE* pf = fopen(f.c_str(), "r");
        ASSERT_NE(pf, nullptr);
        int n;
        while (fscanf(pf, "%d", &n) == 1)
            all.push_back(n);
        fclose(pf);
    }
    // Three processes with 150 takes each; the set below must accept 900 different numbers.
    ASSERT_EQ(all.size(), 450u);
    // Each take owns m and m + 1: no value may appear twice.
    std::set<int32_t> seen;
    for (int32_t m : all) {
        EXPECT_TRUE(seen.insert(m).second) << m;
        EXPECT_TRUE(seen.insert(m + 1).second) << m + 1;
    }
}

TEST_F(Links, ClosedTargetGivesTheStoredLineAndAnOpenEditedOneTheLiveLine)
{
    const char* szTarget = "C:\\proj\\target.c";
    // The target is not open, so the link can only give its own stored path and line.
    ASSERT_TRUE(FInsertSourceLink(results.get(), 1, tmrkLinkSource, szTarget, 7));
    Resolved r = Resolve(results.get(), 1);
    EXPECT_EQ(r.f, 1);
    EXPECT_EQ(r.path, szTarget);
    EXPECT_EQ(r.ln, 7);
    EXPECT_EQ(Resolve(results.get(), 0).f, 0);
    EXPECT_TRUE(FLinkAtLine(results.get(), 1));
    // Searches backwards from the given line, the line itself included: from 2 it finds the link
    // on 1, from 0 it finds none.
    EXPECT_EQ(LnLinkAtOrBefore(results.get(), 2), 1);
    EXPECT_EQ(LnLinkAtOrBefore(results.get(), 0), -1);

    DocPtr target = PdocFromLines(Numbered(12));
    // The path differs from the link's only in case and must still match. Once the file is open,
    // resolving returns the document's spelling.
    DocSetPath(target.get(), "c:\\PROJ\\Target.c");
    PublishLinkTargets(results.get(), 0);
    MarkList* pmrklTarget = PmrklLinksIfAny(target.get());
    ASSERT_NE(pmrklTarget, nullptr);
    // The two ends mirror each other: the name of one is the partner name of the other.
    EXPECT_EQ(NameOf(pmrklTarget, 0), "1T");
    EXPECT_EQ(PartnerOf(pmrklTarget, 0), "2S");
    EXPECT_EQ(pmrklTarget->At(0)->type, tmrkLinkTarget);
    EXPECT_EQ(pmrklTarget->At(0)->docIdTarget, results->docId);
    // Publishing again adds nothing.
    PublishLinkTargets(results.get(), 0);
    EXPECT_EQ(CLinkMarks(target.get()), 1);

    ASSERT_TRUE(DocInsertEmptyLines(target.get(), 2, 3));
    r = Resolve(results.get(), 1);
    EXPECT_EQ(r.path, "c:\\PROJ\\Target.c");
    EXPECT_EQ(r.ln, 10);
    // The partner of each end is found from the other.
    Doc* pdocPartner = nullptr;
    // -2 is neither an index nor the usual -1 for nothing found, so 0 must have been written by
    // the call.
    int iPartner = -2;
    ASSERT_TRUE(FLinkPartner(target.get(), 0, &pdocPartner, &iPartner));
    EXPECT_EQ(pdocPartner, results.get());
    EXPECT_EQ(iPartner, 0);

    // Deleting the target line deletes the target end; resolving falls back to the stored line.
    ASSERT_TRUE(FDocDeleteLines(target.get(), 10, 1));
    EXPECT_EQ(CLinkMarks(target.get()), 0);
    r = Resolve(results.get(), 1);
    EXPECT_EQ(r.f, 1);
    EXPECT_EQ(r.ln, 7);
}

TEST_F(Links, ClosingTheResultsRemovesTheTargetEnds)
{
    DocPtr target = PdocFromLines(Numbered(5));
    DocSetPath(target.get(), "C:\\t\\one.c");
    ASSERT_TRUE(FInsertSourceLink(results.get(), 0, tmrkLinkSource, "C:\\t\\one.c", 2));
    ASSERT_TRUE(FInsertSourceLink(results.get(), 2, tmrkLinkSource, "C:\\t\\one.c", 4));
    PublishLinkTargets(results.get(), 0);
    ASSERT_EQ(CLinkMarks(target.get()), 2);
    EXPECT_EQ(PmrklLinksIfAny(target.get())->linkFlags, fMrklTargets);
    // Freeing the source document also edits the other open document: both target ends disappear
    // from it, since nothing could resolve to them any more.
    results.reset();
    EXPECT_EQ(CLinkMarks(target.get()), 0);
}

TEST_F(Links, OpeningTheTargetRestoresItsEndsAndSaveAsKeepsThemResolvable)
{
    TempDir dir;
    std::string text;
    for (int i = 0; i < 20; ++i)
        text += "x" + std::to_string(i) + "\r\n";
    std::string path = dir.Make("found.c", text);
    ASSERT_TRUE(FInsertSourceLink(results.get(), 2, tmrkLinkSource, path.c_str(), 15));
    // The link exists before the file is opened. Opening alone puts the target end back, with no
    // call to PublishLinkTargets.
    DocPtr target(PdocOpen(path.c_str(), -1, true));
    ASSERT_TRUE(target);
    ASSERT_EQ(CLinkMarks(target.get()), 1);
    ASSERT_TRUE(FDocDeleteLines(target.get(), 0, 5));
    EXPECT_EQ(Resolve(results.get(), 2).ln, 10);
    // Save-as: the document takes its new name and the links follow it.
    std::string pathNew = dir / "renamed.c";
    DocSetPath(target.get(), pathNew.c_str());
    // The document already has its new path, so the old one is passed in to find the links that
    // still name it.
    RenameLinksToDoc(target.get(), path.c_str());
    Resolved r = Resolve(results.get(), 2);
    EXPECT_EQ(r.path, pathNew);
    EXPECT_EQ(r.ln, 10);
    // Closed, the link still leads to the new name at the stored line.
    target.reset();
    r = Resolve(results.get(), 2);
    EXPECT_EQ(r.path, pathNew);
    // The deletion moved only the live end to 10. The link itself keeps 15, which is what remains
    // once the document is closed.
    EXPECT_EQ(r.ln, 15);
}

TEST_F(Links, TargetEndsWhosePartnerIsGoneArePurged)
{
    DocPtr target = PdocFromLines(Numbered(5));
    DocSetPath(target.get(), "C:\\t\\p.c");
    ASSERT_TRUE(FInsertSourceLink(results.get(), 0, tmrkLinkSource, "C:\\t\\p.c", 1));
    ASSERT_TRUE(FInsertSourceLink(results.get(), 1, tmrkLinkSource, "C:\\t\\p.c", 3));
    PublishLinkTargets(results.get(), 0);
    DeleteLinkMarksInLines(results.get(), 0, 1);
    EXPECT_FALSE(FPurgeDanglingLinks(results.get()));   // holds no target ends
    EXPECT_EQ(PurgeDanglingLinksIdle(false), 1);
    MarkList* pmrkl = PmrklLinksIfAny(target.get());
    ASSERT_NE(pmrkl, nullptr);
    ASSERT_EQ(pmrkl->count, 1);
    EXPECT_EQ(pmrkl->At(0)->ln, 3);
}

}  // namespace

namespace {

// Random opening, editing and closing of a linked file: each link resolves to its target end's
// live line while the file is open and holds it, else to the line stored with the link.
TEST_F(Links, RandomOpenEditCloseKeepsEveryLinkResolvable)
{
    TempDir dir;
    std::string text;
    for (int i = 0; i < 60; ++i)
        text += "f" + std::to_string(i) + "\r\n";
    std::string path = dir.Make("linked.c", text);
    struct Link {
        int32_t lnStored;   // the line stored with the link
        int32_t lnLive;     // the target end's line, -1 when it is gone
    };
    std::vector<Link> links;
    // The fixed seed makes each run take the same steps, so a failing step number can be
    // reproduced.
    std::mt19937 rng(23);
    Doc* target = nullptr;
    for (int step = 0; step < 300; ++step) {
        // Of six values, 0 opens or closes the file, 1 adds a link, 2 and 3 insert a line, 4 and 5
        // delete two. Once there are 40 links, 1 falls through to the edit branch and inserts as
        // well.
        int op = static_cast<int>(rng() % 6);
        if (op == 0) {
            if (target) {
                DocFree(target, false);
                target = nullptr;
                for (Link& l : links)
                    l.lnLive = -1;
            } else {
                target = PdocOpen(path.c_str(), -1, true);
                ASSERT_NE(target, nullptr);
                for (Link& l : links)
                    l.lnLive = l.lnStored;   // restored at the stored line
            }
        } else if (op == 1 && links.size() < 40) {
            int32_t ln = static_cast<int32_t>(rng() % 60);
            // Taken before the append, the line count is the index of the line about to be added.
            int32_t lnRes = results->cln;
            ASSERT_TRUE(FDocAppendLineSz(results.get(), "hit"));
            ASSERT_TRUE(FInsertSourceLink(results.get(), lnRes, tmrkLinkSource, path.c_str(), ln));
            // Starts at the new line, so links published earlier are not gone through again. With
            // the file closed the model expects no live end.
            PublishLinkTargets(results.get(), lnRes);
            links.push_back({ln, target ? ln : -1});
        } else if (target && target->cln > 5) {
            // k runs from 0 to cln - 3, so deleting lines k and k + 1 stays inside the file. The
            // test for more than five lines also keeps the divisor above zero.
            int32_t k = static_cast<int32_t>(rng() % (target->cln - 2));
            if (op <= 3) {
                ASSERT_TRUE(FDocInsertLineSz(target, k, "new"));
                // An end on line k moves down with its text. Ends that are gone hold -1 and never
                // match, because k is at least 0.
                for (Link& l : links)
                    if (l.lnLive >= k)
                        ++l.lnLive;
            } else {
                ASSERT_TRUE(FDocDeleteLines(target, k, 2));
                // With k = 10, an end on 10 or 11 is lost and one on 12 moves to 10.
                for (Link& l : links) {
                    if (l.lnLive >= k && l.lnLive < k + 2)
                        l.lnLive = -1;
                    else if (l.lnLive >= k + 2)
                        l.lnLive -= 2;
                }
            }
        }
        // Results lines 3.. hold the links in order.
        for (size_t i = 0; i < links.size(); ++i) {
            Resolved r = Resolve(results.get(), 3 + static_cast<int32_t>(i));
            ASSERT_EQ(r.f, 1) << "step " << step << " link " << i;
            // A lost target end does not break its link, which falls back to the stored line just
            // as with a closed file.
            int32_t lnWant = links[i].lnLive >= 0 ? links[i].lnLive : links[i].lnStored;
            ASSERT_EQ(r.ln, lnWant) << "step " << step << " link " << i;
        }
        if (target) {
            // Checks that lost ends have really left the target's list; resolving alone would not
            // notice leftovers.
            ASSERT_EQ(CLinkMarks(target), static_cast<int>(std::count_if(links.begin(), links.end(),
                                                                         [](const Link& l) { return l.lnLive >= 0; })))
                << "step " << step;
        }
    }
    // The last step may leave the file open, and this raw pointer has no owner to free it.
    if (target)
        DocFree(target, false);
}

}  // namespace
