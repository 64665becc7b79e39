// tgldoc_test.cpp: real document edits reaching the document's symbol list.
#include <gtest/gtest.h>
#include "doc/docedit.h"
#include "doc/doclines.h"
#include "search/tw.h"
#include "symbols/srl.h"
#include "symbols/tag.h"
#include "symbols/tgl.h"
#include "docfixture.h"
#include "testutil.h"
#include "toolbox/erc.h"
#include "toolbox/xmldoc.h"
#include "toolbox/xmlfile.h"
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

DocPtr PdocWithSymbols()
{
    std::vector<std::string> lines;
    for (int i = 0; i < 30; ++i)
        lines.push_back("line " + std::to_string(i));
    DocPtr pdoc = PdocFromLines(lines);
    if (!pdoc)
        return pdoc;
    Tgl* ptgl = TglNew(pdoc.get());
    pdoc->tgl = ptgl;
    TglAddSymbol(ptgl, ttFunction, "inside", 0, 3, 0, 5, 0, 3, 2, true);
    TglAddSymbol(ptgl, ttFunction, "below", 0, 10, 0, 13, 0, 11, 4, true);
    TglAddSymbol(ptgl, ttFunction, "above", 0, 0, 0, 1, 0, 0, 0, true);
    TglAddSymbol(ptgl, ttFunction, "around", 0, 1, 0, 20, 0, 1, 0, true);
    int i;
    // The entries were not added in line order, so the index of "below" is looked up by name, not
    // taken from the order of the calls.
    FTglFindName(ptgl, "below", 0, &i);
    TglAddInChild(ptgl, i, ttVariable, "local", 12, 0, 12, 5, 12, 0, false);
    // Marked as parsed so that a later change to the stale state is visible, and because locations
    // are only taken from a parsed list.
    ptgl->state = tglParsed;
    return pdoc;
}

// Gives null when the name is absent. The tests call it again after an edit instead of keeping the
// earlier pointer.
const Tgle* Find(Doc* pdoc, const char* sz)
{
    int i;
    return FTglFindName(pdoc->tgl, sz, 0, &i) ? PtgleAt(pdoc->tgl, i) : nullptr;
}

TEST(TglDocEdits, DeletedLinesMoveAndMarkEntries)
{
    DocPtr pdoc = PdocWithSymbols();
    ASSERT_TRUE(pdoc);
    ASSERT_TRUE(FDocBeginEdit(pdoc.get()));
    ASSERT_TRUE(FDocDeleteLines(pdoc.get(), 2, 5));   // lines 2-6
    ASSERT_TRUE(FDocEndEdit(pdoc.get()));
    Tgl* ptgl = pdoc->tgl;
    EXPECT_EQ(ptgl->state, tglStaleState);
    const Tgle* pbelow = Find(pdoc.get(), "below");
    ASSERT_NE(pbelow, nullptr);
    EXPECT_EQ(pbelow->lnFirst, 5);
    EXPECT_EQ(pbelow->lnName, 6);
    EXPECT_EQ(pbelow->cln, 3);
    EXPECT_TRUE(pbelow->flags & fTgleStale);
    const Tgle* pinside = Find(pdoc.get(), "inside");
    EXPECT_EQ(pinside->lnFirst, 2);   // on the deletion line, never before it
    EXPECT_EQ(pinside->lnName, 2);
    // Every line it covered is gone, yet its extent must not shrink to zero.
    EXPECT_GE(pinside->cln, 1);
    const Tgle* paround = Find(pdoc.get(), "around");
    EXPECT_EQ(paround->lnFirst, 1);
    // The deletion lies within this entry, so its first line stays and the extent shrinks: 20 - 1
    // = 19, less 5 gives 14.
    EXPECT_EQ(paround->cln, 14);
    EXPECT_FALSE(Find(pdoc.get(), "above")->flags & fTgleStale);
    ASSERT_TRUE(FTglChild(pbelow->child));
    EXPECT_EQ(PtgleAt(pbelow->child, 0)->lnFirst, 7);
}

TEST(TglDocEdits, InsertedLinesAndWholeDocumentChange)
{
    DocPtr pdoc = PdocWithSymbols();
    ASSERT_TRUE(pdoc);
    ASSERT_TRUE(FDocBeginEdit(pdoc.get()));
    ASSERT_TRUE(FDocInsertLineSz(pdoc.get(), 2, "new"));
    ASSERT_TRUE(FDocEndEdit(pdoc.get()));
    // A line inserted at 2 pushes "below" down from 10 to 11, while "around" starts above it and
    // grows from 19 to 20.
    EXPECT_EQ(Find(pdoc.get(), "below")->lnFirst, 11);
    EXPECT_EQ(Find(pdoc.get(), "around")->cln, 20);
    // A changed line marks the entry named on it; its child list stays for kind 5.
    pdoc->tgl->state = tglParsed;
    TglOnDocEdit(pdoc->tgl, kedChange, 12, 12);
    const Tgle* pbelow = Find(pdoc.get(), "below");
    EXPECT_TRUE(pbelow->flags & fTgleStale);
    EXPECT_TRUE(FTglChild(pbelow->child));
    EXPECT_EQ(pdoc->tgl->state, tglStaleState);
    TglOnDocEdit(pdoc->tgl, kedInsert, 12, 12);
    EXPECT_FALSE(FTglChild(Find(pdoc.get(), "below")->child));
    // The entries go but the list object stays attached to the document, which is why it can be
    // filled again below.
    TglOnDocEdit(pdoc->tgl, kedWhole, 0, 0);
    EXPECT_EQ(CTgle(pdoc->tgl), 0);
    TglOnDocEdit(nullptr, kedWhole, 0, 0);   // no list: nothing
    // A real whole-document change clears the list too.
    TglAddSymbol(pdoc->tgl, ttFunction, "again", 0, 3, 0, 4, 0, 3, 0, true);
    // Makes sure there is an entry to lose, otherwise the zero count after the text is replaced
    // would prove nothing.
    ASSERT_EQ(CTgle(pdoc->tgl), 1);
    ASSERT_TRUE(DocSetText(pdoc.get(), "replaced\r\ntext"));
    EXPECT_EQ(CTgle(pdoc->tgl), 0);
    EXPECT_EQ(pdoc->tgl->state, tglStaleState);
}

TEST(TglDocEdits, LocationsFromTheDocumentList)
{
    DocPtr pdoc = PdocWithSymbols();
    ASSERT_TRUE(pdoc);
    int i;
    ASSERT_TRUE(FTglFindName(pdoc->tgl, "below", 0, &i));
    Tgl* pchild = PtgleAt(pdoc->tgl, i)->child;
    TagLoc loc;
    EXPECT_TRUE(TagLocFromTgle(&loc, pchild, 0));
    // The name is the whole path, parent first and joined by a dot, and the depth of 1 matches the
    // single level of nesting.
    EXPECT_STREQ(loc.info.sad.szName, "below.local");
    EXPECT_EQ(loc.info.depth, 1);
    EXPECT_EQ(loc.doc, pdoc.get());
    EXPECT_EQ(loc.kind, kindLocFromList);
    TagLoc parent;
    ASSERT_TRUE(FTagLocParent(&loc, &parent));
    EXPECT_STREQ(parent.info.sad.szName, "below");
    char sz[256];
    // "local" and "around" also cover this position. The answer must be the innermost function,
    // neither the variable nor the wider entry.
    EXPECT_TRUE(FTglEnclosingName(pdoc.get(), 12, 1, sz, nullptr));
    EXPECT_STREQ(sz, "below");
    // Contents: the entry's child list by type.
    TglAddInChild(pdoc->tgl, i, ttBaseClassRef, "Base", 10, 0, 10, 4, 10, 0, false);
    TglAddInChild(pdoc->tgl, i, ttTypeRef, "ns.Ty", 10, 5, 10, 8, 10, 5, false);
    // Fetched again after the two additions, so the checks do not rely on the child list staying
    // where it was.
    pchild = PtgleAt(pdoc->tgl, i)->child;
    TagLoc locBelow;
    ASSERT_TRUE(TagLocFromTgle(&locBelow, pdoc->tgl, i));
    Srl* psrl = nullptr;
    // The children are now a variable, a base class and a type reference; the mask lets only the
    // variable through.
    ASSERT_TRUE(FTagLocListContents(&locBelow, &ttmVariable, &psrl, false, false));
    ASSERT_EQ(CSrle(psrl), 1);
    EXPECT_STREQ(PsrleAt(psrl, 0)->info.sad.szName, "below.local");
    EXPECT_EQ(PsrleAt(psrl, 0)->node & 0x3FF, 1u);
    FreeSrl(psrl);
    Ttm ttmNone{};
    // An empty mask matches no entry, so the call returns false and must hand back a null list,
    // leaving nothing to free.
    EXPECT_FALSE(FTagLocListContents(&locBelow, &ttmNone, &psrl, true, false));
    EXPECT_EQ(psrl, nullptr);
    Srl* pbases = TagLocBaseClasses(&locBelow, 0);
    ASSERT_NE(pbases, nullptr);
    EXPECT_STREQ(PsrleAt(pbases, 0)->info.sad.szName, "Base");
    FreeSrl(pbases);
    char szType[256];
    EXPECT_TRUE(FTagLocTypeRefName(&locBelow, szType));
    EXPECT_STREQ(szType, "ns.Ty");   // one level whose own dot shows again
    // A list that was replaced since is not followed.
    TagLoc stale;
    CopyTagLoc(&stale, &loc);
    // The old list is kept alive while an empty one takes its place, so the location is refused
    // because the document's list is a different one. The original is put back afterwards for the
    // last checks.
    Tgl* pkeep = pdoc->tgl;
    pdoc->tgl = TglNew(pdoc.get());
    EXPECT_FALSE(FTagLocParent(&stale, &parent));
    FreeTgl(pdoc->tgl);
    pdoc->tgl = pkeep;
    pdoc->tgl->state = tglStaleState;
    EXPECT_FALSE(TagLocFromTgle(&loc, pchild, 0));   // not parsed: no list reference
    // The location was filled by the first call, so a null here shows that a failed call clears
    // the old reference.
    EXPECT_EQ(loc.tgl, nullptr);
}

}  // namespace

namespace {

TEST(TagLocDocs, OpenedForALocationAndReleased)
{
    TempDir dir;
    std::string path = dir.Make("loc.c", "int main()\r\n{\r\n}\r\n");
    TagLoc loc;
    ClearTagLoc(&loc);
    strcpy(loc.info.sad.szPath, path.c_str());
    ASSERT_TRUE(TagLocLoadDoc(&loc));
    ASSERT_NE(loc.doc, nullptr);
    // The flag records that this location opened the document, and releasing the location then
    // closes it.
    EXPECT_TRUE(loc.grf & fLocOpenedDoc);
    EXPECT_EQ(PdocFromPath(path.c_str()), loc.doc);
    TagLoc again;
    CopyTagLoc(&again, &loc);
    // The copy carried the flag over. With it cleared, a set bit after the load could only come
    // from that load.
    again.grf = 0;
    EXPECT_TRUE(TagLocLoadDoc(&again));   // already open: bound, not opened again
    EXPECT_FALSE(again.grf & fLocOpenedDoc);
    TagLocReleaseDoc(&loc);
    EXPECT_EQ(PdocFromPath(path.c_str()), nullptr);
    EXPECT_FALSE(loc.grf & fLocOpenedDoc);
    // Large files are refused under bit 10.
    std::string big = dir.Make("big.txt", std::string(512001, 'x'));
    ClearTagLoc(&loc);
    strcpy(loc.info.sad.szPath, big.c_str());
    loc.grf = fLocNoLargeFiles;
    EXPECT_FALSE(TagLocLoadDoc(&loc));
    EXPECT_EQ(PdocFromPath(big.c_str()), nullptr);
    strcpy(loc.info.sad.szPath, (dir / "missing.c").c_str());
    // The size restriction is lifted so that this load fails because the file is absent.
    loc.grf = 0;
    EXPECT_FALSE(TagLocLoadDoc(&loc));
    ErcClear();
}

}  // namespace

namespace {

TEST(TglDocEdits, EnclosingOrAtAndBlocks)
{
    DocPtr pdoc = PdocWithSymbols();
    ASSERT_TRUE(pdoc);
    // Receives the list that holds the match. The returned index only has meaning in that list,
    // since a match may sit in a nested one.
    Tgl* ptgl;
    int i = TglFindEnclosingOrAt(pdoc.get(), 12, 2, &ttmContainer, &ptgl);
    ASSERT_GE(i, 0);
    EXPECT_EQ(std::string(PtgleAt(ptgl, i)->rgchName, PtgleAt(ptgl, i)->cchName), "below");
    // A variable alone: the container search finds nothing, the entry at the line answers.
    TglAddSymbol(pdoc->tgl, ttVariable, "lonely", 0, 25, 0, 25, 4, 25, 0, true);
    i = TglFindEnclosingOrAt(pdoc.get(), 25, 1, &ttmContainer, &ptgl);
    ASSERT_GE(i, 0);
    EXPECT_EQ(std::string(PtgleAt(ptgl, i)->rgchName, PtgleAt(ptgl, i)->cchName), "lonely");
    int32_t lnFirst, lnLast;
    ASSERT_TRUE(FTglBlockAtLine(pdoc.get(), 11, &lnFirst, &lnLast));
    EXPECT_EQ(lnLast, 13);
    EXPECT_EQ(lnFirst, 5);   // where "inside", the closest entry ending before it, ends
    EXPECT_FALSE(FTglBlockAtLine(pdoc.get(), 28, &lnFirst, &lnLast));
}

}  // namespace

namespace {

// Random line inserts and deletes on a real document: each entry's first line stays on the text
// line it was added on, or lands where that line was deleted.
TEST(TglDocEdits, RandomDocumentEditsFollowTheText)
{
    // A fixed seed repeats the same edits on each run, so a step number in a failure message can
    // be reproduced.
    std::mt19937 rng(11);
    std::vector<std::string> lines;
    for (int i = 0; i < 120; ++i)
        lines.push_back("L" + std::to_string(i));
    DocPtr pdoc = PdocFromLines(lines);
    ASSERT_TRUE(pdoc);
    Tgl* ptgl = TglNew(pdoc.get());
    pdoc->tgl = ptgl;
    // What the test expects of one entry: its unique name, the text of the line it follows, and
    // the number that line had after the latest step.
    struct M {
        std::string name, idText;
        int ln;
    };
    std::vector<M> model;
    for (int k = 0; k < 20; ++k) {
        int ln = (int)(rng() % 100);
        std::string name = "s" + std::to_string(k);
        ASSERT_TRUE(TglAddSymbol(ptgl, ttFunction, name.c_str(), 0, ln, 0, ln + 3, 0, ln, 0, true));
        model.push_back({name, "L" + std::to_string(ln), ln});
    }
    // Inserted lines read "N1000" and up while the original ones read "L0" to "L119", so no text
    // occurs twice and a search by text finds one line at most.
    int idNext = 1000;
    for (int step = 0; step < 80; ++step) {
        int32_t cln = pdoc->cln;
        // The start is at most cln - 11 and k at most 6, so a deletion leaves at least the last
        // five lines and there is still a line at p for entries to land on.
        int p = (int)(rng() % (cln - 10)), k = 1 + (int)(rng() % 6);
        ASSERT_TRUE(FDocBeginEdit(pdoc.get()));
        bool fInsert = rng() % 2;
        if (fInsert) {
            for (int j = 0; j < k; ++j)
                ASSERT_TRUE(FDocInsertLineSz(pdoc.get(), p, ("N" + std::to_string(idNext++)).c_str()));
        } else {
            ASSERT_TRUE(FDocDeleteLines(pdoc.get(), p, k));
        }
        ASSERT_TRUE(FDocEndEdit(pdoc.get()));
        ASSERT_EQ(pdoc->tgl, ptgl);
        for (M& m : model) {
            int lnNow = -1;
            // The expected line is found by searching the text, which keeps the check independent
            // of the list's own line arithmetic.
            for (int32_t ln = 0; ln < pdoc->cln && lnNow < 0; ++ln)
                if (LineOf(pdoc.get(), ln) == m.idText)
                    lnNow = ln;
            if (lnNow < 0) {   // its line is gone: it sits on the deletion line, tracking that line
                lnNow = fInsert ? m.ln : (m.ln >= p && m.ln < p + k ? p : m.ln >= p + k ? m.ln - k : m.ln);
                m.idText = LineOf(pdoc.get(), lnNow);
            }
            m.ln = lnNow;
            int i;
            // Several entries can share a first line, at the start or after a deletion, so each is
            // found by its name.
            ASSERT_TRUE(FTglFindName(ptgl, m.name.c_str(), 0, &i));
            ASSERT_EQ(PtgleAt(ptgl, i)->lnFirst, m.ln) << m.name << " step " << step;
        }
    }
}

}  // namespace

namespace {

TEST(TglDocEdits, ElementTreeFromXml)
{
    std::vector<std::string> lines = {"<?xml version=\"1.0\"?>", "<Root a=\"1\">", "  <Item>", "    <Leaf/>",
                                      "  </Item>", "  <Other>x</Other>", "</Root>"};
    DocPtr pdoc = PdocFromLines(lines, true);
    ASSERT_TRUE(pdoc);
    std::string text;
    for (auto& l : lines)
        text += l + "\r\n";
    XmlNode* proot = XmlParseText(text.c_str(), "");
    ASSERT_NE(proot, nullptr);
    Tgl* ptgl = TglNew(pdoc.get());
    pdoc->tgl = ptgl;
    ASSERT_TRUE(TglAddXmlTree(ptgl, proot, pdoc.get(), true));
    // The tree is destroyed before the list is examined, so the entries have to hold up without
    // it.
    proot->Delete();
    ASSERT_EQ(CTgle(ptgl), 1);
    const Tgle* pe = PtgleAt(ptgl, 0);
    EXPECT_EQ(std::string(pe->rgchName, pe->cchName), "Root");
    EXPECT_EQ(pe->tt, ttElement);
    EXPECT_EQ(pe->lnFirst, 1);
    EXPECT_EQ(pe->lnLast, 6);
    ASSERT_TRUE(FTglChild(pe->child));
    // Only the direct children "Item" and "Other" count here; "Leaf" belongs to the list under
    // "Item".
    EXPECT_EQ(CTgle(pe->child), 2);
    int i;
    ASSERT_TRUE(FTglFindName(pe->child, "Item", 0, &i));
    const Tgle* pitem = PtgleAt(pe->child, i);
    EXPECT_EQ(pitem->lnFirst, 2);
    // The column is that of the opening bracket, after two spaces of indent; "Leaf" has four.
    EXPECT_EQ(pitem->ichFirst, 2);
    ASSERT_TRUE(FTglChild(pitem->child));
    EXPECT_EQ(PtgleAt(pitem->child, 0)->lnFirst, 3);
    EXPECT_EQ(PtgleAt(pitem->child, 0)->ichFirst, 4);
}

}  // namespace

namespace {

// With a language, an open extent closes at the next entry of its own list, not at its members.
TEST(TglDocEdits, OpenExtentClosesAtTheNextSibling)
{
    DocPtr pdoc = PdocWithSymbols();
    ASSERT_TRUE(pdoc);
    // This list is never attached to the document, so the test frees it itself at the end.
    Tgl* ptgl = TglNew(pdoc.get());
    int lang;   // stands in for a language object: only its presence is read
    pdoc->ilang = 1;
    pdoc->lang = reinterpret_cast<Lang*>(&lang);
    ptgl->ilang = 1;
    Tgle e;
    InitTgle(&e);
    e.tt = ttClass;
    TgleSetName(&e, "C");
    // Only the first and name lines are set, which leaves the extent open for the list to close.
    e.lnFirst = e.lnName = 1;
    ASSERT_TRUE(TglInsertEntry(ptgl, &e));
    ASSERT_TRUE(TglAddInChild(ptgl, 0, ttDataMember, "member", 2, 0, 2, 5, 2, 0, false));
    TgleSetName(&e, "D");
    e.tt = ttClass;
    e.lnFirst = e.lnName = 8;
    ASSERT_TRUE(TglInsertEntry(ptgl, &e));   // no sibling after C yet: C ends where D starts
    int i;
    ASSERT_TRUE(FTglFindName(ptgl, "C", 0, &i));
    EXPECT_EQ(PtgleAt(ptgl, i)->cln, 7);
    // The pointer refers to a local variable, so it is taken off the document before that variable
    // goes out of scope.
    pdoc->lang = nullptr;
    pdoc->ilang = 0;
    FreeTgl(ptgl);
}

}  // namespace

// The entries by first line give what the line table's filled slots hold, in line order: with
// several mask entries on one line, nested lists, entries outside the mask and past the last
// line. A reserved list takes the same entries as one grown entry by entry.
TEST(TglDocEdits, FirstLineEntriesMatchTheLineTable)
{
    std::vector<std::string> lines(60, "x");
    DocPtr pdoc = PdocFromLines(lines);
    ASSERT_TRUE(pdoc);
    std::vector<std::string> rgDumpUnreserved;
    for (int round = 0; round < 4; ++round) {
        // Rounds 0 and 1 use seed 5, rounds 2 and 3 seed 6; the odd round of each pair reserves
        // room first.
        std::mt19937 rng(5 + round / 2);   // each pair of rounds the same list, reserved or not
        Tgl* ptgl = TglNew(pdoc.get());
        if (round % 2)
            ASSERT_TRUE(TglReserve(ptgl, 40));
        const int rgtt[] = {ttFunction, ttVariable, ttFunction, ttMacro};
        for (int k = 0; k < 40; ++k) {
            // Gives -2 to 67 for a document whose lines run from 0 to 59.
            int ln = (int)(rng() % 70) - 2;   // some before and past the document
            std::string name = "f" + std::to_string(k);
            int tt = rgtt[rng() % 4];
            TglAddSymbol(ptgl, tt, name.c_str(), 0, ln, 0, ln + 2, 0, ln, 0, true);
        }
        for (int k = 0; k < 25; ++k) {
            // The draw depends on the entry count, so the two rounds of a pair stay in step only
            // if both lists hold the same entries.
            int i = (int)(rng() % CTgle(ptgl));
            const Tgle* pe = PtgleAt(ptgl, i);
            // The child starts up to two lines below its parent's first line, so with an offset of
            // 0 both compete for the same line.
            int ln = pe->lnFirst + (int)(rng() % 3);
            TglAddInChild(ptgl, i, k % 3 ? ttFunction : ttVariable, ("c" + std::to_string(k)).c_str(), ln, 0, ln + 1, 0,
                          ln, 0, false);
        }
        int32_t cln = 0;
        TglPos* rgTable = TglLineTable(ptgl, &ttmFunctionLike, &cln, false);
        ASSERT_TRUE(rgTable);
        std::vector<TglPos> expected;
        // A slot without a list means that no matching entry was recorded for that line.
        for (int32_t ln = 0; ln < cln; ++ln)
            if (rgTable[ln].ptgl)
                expected.push_back(rgTable[ln]);
        FreePv(rgTable);
        std::vector<TglPos> got{{nullptr, 7}};   // emptied first
        ASSERT_TRUE(FTglFirstLineEntries(ptgl, &ttmFunctionLike, &got, false));
        // Guards against a pass where both results are empty or nearly so.
        ASSERT_GT(expected.size(), 5u);
        ASSERT_EQ(got.size(), expected.size());
        for (size_t k = 0; k < got.size(); ++k) {
            EXPECT_EQ(got[k].ptgl, expected[k].ptgl) << k;
            EXPECT_EQ(got[k].i, expected[k].i) << k;
        }
        std::string dump;
        for (int i = 0; i < CTgle(ptgl); ++i) {
            const Tgle* pe = PtgleAt(ptgl, i);
            // Name, first line and number of children as text, because addresses cannot be
            // compared between two separately built lists.
            dump += std::string(pe->rgchName, pe->cchName) + ":" + std::to_string(pe->lnFirst) + ":" +
                    std::to_string(FTglChild(pe->child) ? CTgle(pe->child) : 0) + " ";
        }
        if (round % 2)
            EXPECT_EQ(dump, rgDumpUnreserved.back());
        else
            rgDumpUnreserved.push_back(dump);
        FreeTgl(ptgl);
    }
}
