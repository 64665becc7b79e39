// Mark lists: names, deletion and the current index, marks following edits, the saved image.
#include <gtest/gtest.h>
#include "docfixture.h"
#include "testutil.h"
#include "doc/docedit.h"
#include "doc/docmrk.h"
#include "doc/mrk.h"
#include "doc/mrklink.h"
#include "toolbox/erc.h"
#include "toolbox/file.h"
#include "toolbox/heap.h"
#include <string>
#include <vector>

namespace {

// A link mark uses the last four fields for its file index, partner index, target line and target
// document id; a named mark leaves them zero.
MarkEntry Named(int32_t ln, int32_t ich) { return MarkEntry{tmrkNamed, ln, ich, 0, 0, 0, 0}; }

// Lists the lines in element order, which need not be name order. A null list gives an empty
// vector.
std::vector<int32_t> LinesOf(const MarkList* pmrkl)
{
    std::vector<int32_t> v;
    for (int i = 0; pmrkl && i < pmrkl->count; ++i)
        v.push_back(pmrkl->At(i)->ln);
    return v;
}

// Names in name order with their lines: "a@3 b@6".
std::string NamesOf(const MarkList* pmrkl)
{
    std::string s;
    // Walks the sorted name list rather than the elements, so i is a name index and MrklGetAt
    // follows it to the element. A null list gives an empty string.
    for (int i = 0; pmrkl && i < pmrkl->stlNames->count; ++i) {
        MarkEntry e;
        // A length byte and up to 255 characters; the text is built from st[0], not from a
        // terminator.
        unsigned char st[256];
        EXPECT_TRUE(MrklGetAt(pmrkl, i, &e, st));
        s += (s.empty() ? "" : " ") + std::string(reinterpret_cast<char*>(st + 1), st[0]) + "@" + std::to_string(e.ln);
    }
    return s;
}

TEST(MarkList, SameNameInAnyCaseReplacesTheMark)
{
    MarkList* pmrkl = PmrklNew();
    ASSERT_NE(pmrkl, nullptr);
    MarkEntry e = Named(4, 1);
    ASSERT_TRUE(FSetMark(pmrkl, &e, "Alpha"));
    e = Named(9, 2);
    ASSERT_TRUE(FSetMark(pmrkl, &e, "beta"));
    e = Named(12, 0);
    ASSERT_TRUE(FSetMark(pmrkl, &e, "ALPHA"));
    EXPECT_EQ(pmrkl->count, 2);
    EXPECT_EQ(NamesOf(pmrkl), "Alpha@12 beta@9");
    EXPECT_EQ(ImarkFindByName(pmrkl, "alpha"), 0);
    EXPECT_EQ(ImarkFindByName(pmrkl, "gamma"), -1);
    // The lookup by line is exact: 9 finds beta at element 1, while 10 gives -1 and not the
    // nearest mark.
    EXPECT_EQ(ImarkAtLine(pmrkl, 9), 1);
    EXPECT_EQ(ImarkAtLine(pmrkl, 10), -1);
    // Type 1 takes a fresh id even when it overwrites.
    MarkEntry h{tmrkHistory, 1, 0, 0, 0, 0, 0};
    ASSERT_TRUE(FSetMark(pmrkl, &h, "h"));
    // Read the id before the second call, since overwriting gives element 2 a new one.
    int32_t id1 = pmrkl->At(2)->id;
    ASSERT_TRUE(FSetMark(pmrkl, &h, "h"));
    EXPECT_GT(pmrkl->At(2)->id, id1);
    EXPECT_EQ(ImarkFindById(pmrkl, pmrkl->At(2)->id), 2);
    EXPECT_EQ(ImarkFindById(nullptr, 1), -1);
    FreeMrkl(pmrkl);
}

TEST(MarkList, InsertingAtAnIndexRenumbersTheNames)
{
    MarkList* pmrkl = PmrklNew();
    // The elements go from b to c b to c a b, so the name list in order a, b, c must point to
    // elements 1, 2, 0. Each insertion shifts the elements behind it, and a name index left
    // unshifted would show another mark's line.
    ASSERT_TRUE(FInsertMarkAt(pmrkl, 0, tmrkNamed, 5, 0, "b"));
    ASSERT_TRUE(FInsertMarkAt(pmrkl, 0, tmrkNamed, 3, 0, "c"));
    ASSERT_TRUE(FInsertMarkAt(pmrkl, 1, tmrkNamed, 4, 0, "a"));
    EXPECT_EQ(LinesOf(pmrkl), (std::vector<int32_t>{3, 4, 5}));
    EXPECT_EQ(NamesOf(pmrkl), "a@4 b@5 c@3");
    // The argument is an element index and the result a name index: element 2 is b, the second
    // name.
    EXPECT_EQ(InameOfMark(pmrkl, 2), 1);
    FreeMrkl(pmrkl);
}

TEST(MarkList, DeletingKeepsTheCurrentIndexAndClearsLinkFlagsWhenEmpty)
{
    MarkList* pmrkl = PmrklNew();
    // Must come before the appends below, which write to the file and partner lists it adds.
    ASSERT_TRUE(MrklAddLinkLists(pmrkl));
    for (int i = 0; i < 3; ++i) {
        MarkEntry e = Named(i, 0);
        ASSERT_TRUE(FSetMark(pmrkl, &e, std::string(1, char('a' + i)).c_str()));
    }
    MarkEntry link{tmrkLinkSource, 7, 0, 0, 0, 0, 0};
    // The link mark holds file index 0 and partner index 0, so both entries have to exist before
    // it is set. The value 1 on the file entry counts the links that use it.
    ASSERT_TRUE(FAppendSzInStl(pmrkl->stlFiles, "f", 1) && FAppendSzInStl(pmrkl->stlPartners, "p", 0));
    ASSERT_TRUE(FSetMark(pmrkl, &link, "d"));
    EXPECT_EQ(pmrkl->linkFlags, fMrklSources);
    // At 0 the current index wraps to the new last element.
    pmrkl->iCur = 0;
    // Elements a b c d become b c d, and the call returns the new current index, 3 - 1 = 2.
    EXPECT_EQ(MrklDeleteAt(pmrkl, 0), 2);
    // A link end empties its file and partner entries; the indexes stay.
    EXPECT_EQ(MrklDeleteAt(pmrkl, 2), 1);
    // Because an emptied entry keeps its slot, the file and partner indexes held by other links
    // need no renumbering.
    EXPECT_EQ(pmrkl->stlFiles->count, 1);
    EXPECT_EQ(PstleAt(pmrkl->stlFiles, 0)->st[0], 0);
    EXPECT_EQ(PstleAt(pmrkl->stlPartners, 0)->st[0], 0);
    // Only b and c are left. The current index goes from 1 to 0, then to -1 once the list is
    // empty.
    EXPECT_EQ(MrklDeleteAt(pmrkl, 0), 0);
    EXPECT_EQ(MrklDeleteAt(pmrkl, 0), -1);
    EXPECT_EQ(pmrkl->count, 0);
    EXPECT_EQ(pmrkl->linkFlags, 0u);
    FreeMrkl(pmrkl);
}

// Named marks on lines 2..7 of a ten-line document.
class MarksFollowEdits : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::vector<std::string> lines;
        for (int i = 0; i < 10; ++i)
            lines.push_back("line" + std::to_string(i));
        pdoc = PdocFromLines(lines);
        ASSERT_TRUE(pdoc);
        MarkList* pmrkl = PmrklOfDoc(pdoc.get(), kmrkNamed);
        ASSERT_NE(pmrkl, nullptr);
        for (int ln = 2; ln <= 7; ++ln) {
            MarkEntry e = Named(ln, 3);
            // Each name carries its starting line, so "m6@3" reads as a mark that moved up by
            // three.
            ASSERT_TRUE(FSetMark(pmrkl, &e, ("m" + std::to_string(ln)).c_str()));
        }
    }
    MarkList* List() { return PmrklOfDocIf(pdoc.get(), kmrkNamed, false); }
    DocPtr pdoc;
};

TEST_F(MarksFollowEdits, DeletedLinesTakeTheirMarksAndLaterOnesMoveUp)
{
    ASSERT_TRUE(FDocDeleteLines(pdoc.get(), 3, 3));
    EXPECT_EQ(NamesOf(List()), "m2@2 m6@3 m7@4");
    // A mark on the insertion line itself moves down too: m6 goes from 3 to 4, while m2 above it
    // stays.
    ASSERT_TRUE(FDocInsertLineSz(pdoc.get(), 3, "new"));
    EXPECT_EQ(NamesOf(List()), "m2@2 m6@4 m7@5");
}

TEST_F(MarksFollowEdits, ReplacedLineKeepsItsMarksAndJoinsMoveThemUp)
{
    Sln sln;
    SlnFromSz("replaced", &sln);
    ASSERT_TRUE(FDocReplaceLine(pdoc.get(), 4, &sln));
    EXPECT_EQ(NamesOf(List()), "m2@2 m3@3 m4@4 m5@5 m6@6 m7@7");
    DocFetchLine(pdoc.get(), 5, &sln);
    ASSERT_TRUE(FDocJoinLines(pdoc.get(), 4, &sln, false));
    EXPECT_EQ(NamesOf(List()), "m2@2 m3@3 m4@4 m5@4 m6@5 m7@6");
    EXPECT_EQ(List()->At(ImarkFindByName(List(), "m5"))->ich, 3);
    // A join onto an empty line deletes that line instead; its marks stay with the text.
    SlnFromSz("", &sln);
    ASSERT_TRUE(FDocReplaceLine(pdoc.get(), 2, &sln));
    DocFetchLine(pdoc.get(), 3, &sln);
    ASSERT_TRUE(FDocJoinLines(pdoc.get(), 2, &sln, false));
    EXPECT_EQ(LineOf(pdoc.get(), 2), "line3");
    EXPECT_EQ(NamesOf(List()), "m2@2 m3@2 m4@3 m5@3 m6@4 m7@5");
}

TEST_F(MarksFollowEdits, RangeDeletionAcrossLines)
{
    Car car{3, 5, 2, 1, 1};   // "li|ne3" .. "l|ine5"
    ASSERT_TRUE(FDocDeleteRange(pdoc.get(), &car));
    EXPECT_EQ(LineOf(pdoc.get(), 3), "liine5");
    // Line 4 went; line 5 was joined onto 3.
    EXPECT_EQ(NamesOf(List()), "m2@2 m3@3 m5@3 m6@4 m7@5");
}

TEST_F(MarksFollowEdits, EmptyingTheDocumentFreesTheLists)
{
    // With the named list from SetUp and the link list made by the next call, three lists exist
    // when the document is cleared.
    ASSERT_NE(PmrklOfDoc(pdoc.get(), kmrkHistory), nullptr);
    ASSERT_TRUE(FInsertSourceLink(pdoc.get(), 1, tmrkLinkSource, "C:\\t.txt", 3));
    int32_t cBlocks = CHeapBlocks();
    DocClear(pdoc.get());
    EXPECT_LT(CHeapBlocks(), cBlocks);
    for (MarkList* pmrkl : pdoc->mrkl)
        EXPECT_EQ(pmrkl, nullptr);
    // Asking again after the clear creates a new empty list, so a list pointer taken before
    // DocClear must not be used after it.
    MarkList* pmrkl = PmrklOfDoc(pdoc.get(), kmrkNamed);
    ASSERT_NE(pmrkl, nullptr);
    EXPECT_EQ(pmrkl->count, 0);
}

TEST(MarkShift, ShiftsHoldAtTheLargestLine)
{
    MarkList* pmrkl = PmrklNew();
    MarkEntry e = Named(INT32_MAX - 2, 0);
    ASSERT_TRUE(FSetMark(pmrkl, &e, "x"));
    // INT32_MAX - 2 + 10 would overflow a 32-bit line number, so the shift stops at INT32_MAX.
    MrklShiftLines(pmrkl, 0, INT32_MAX, 10);
    EXPECT_EQ(pmrkl->At(0)->ln, INT32_MAX);
    // INT32_MAX + INT32_MIN is -1, which is held at 0: a shift never leaves a negative line here.
    MrklShiftLines(pmrkl, 0, INT32_MAX, INT32_MIN);
    EXPECT_EQ(pmrkl->At(0)->ln, 0);
    FreeMrkl(pmrkl);
}

// ---- The saved image ----

class MarkImage : public HeapStateTest {
protected:
    void SetUp() override
    {
        // The base class is set up first and torn down last, so the file is opened and closed
        // within its span.
        HeapStateTest::SetUp();
        fn = OpenFnRW((dir / "marks.bin").c_str(), true);
        ASSERT_NE(fn, fnNil);
    }
    void TearDown() override
    {
        // TearDown runs before the members are destroyed, so the file is closed while dir still
        // exists.
        CloseFn(fn);
        HeapStateTest::TearDown();
    }
    std::string Image()
    {
        std::string s(CbOfFn(fn), '\0');
        SeekFn(fn, 0);
        // Reading leaves the file position at the end, so tests seek back to 0 before calling
        // FReadMrkl. EXPECT is used because ASSERT needs a function that returns void.
        EXPECT_TRUE(FReadFn(fn, s.data(), static_cast<uint32_t>(s.size())));
        return s;
    }
    void Put(const std::string& s)
    {
        // Without the truncation, a shorter image would keep the tail of the one written before
        // it.
        TruncateFn(fn);
        ASSERT_TRUE(FWriteFn(fn, s.data(), static_cast<uint32_t>(s.size())));
        SeekFn(fn, 0);
    }
    // A link list: a source end "2S" on line 3 to file "a" (line 9, DocID 5, partner "1T").
    MarkList* PmrklLinks()
    {
        // The caller owns the list and frees it with FreeMrkl.
        MarkList* pmrkl = PmrklNew();
        EXPECT_TRUE(pmrkl && MrklAddLinkLists(pmrkl));
        EXPECT_TRUE(FAppendSzInStl(pmrkl->stlFiles, "a", 1));
        EXPECT_TRUE(FAppendSzInStl(pmrkl->stlPartners, "1T", 0));
        MarkEntry e{tmrkLinkSource, 3, 0, 0, 0, 9, 5};
        EXPECT_TRUE(FSetMark(pmrkl, &e, "2S"));
        return pmrkl;
    }
    TempDir dir;
    Fn fn = fnNil;
};

std::string Hex(const std::string& s)
{
    static const char rgch[] = "0123456789abcdef";
    std::string h;
    // The bytes must be unsigned: 0xff as a signed char would shift to -1 and index before the
    // table.
    for (unsigned char b : s) {
        h += rgch[b >> 4];
        h += rgch[b & 15];
    }
    return h;
}

TEST_F(MarkImage, LinkListMatchesTheFixtureAndReadsBack)
{
    MarkList* pmrkl = PmrklLinks();
    ASSERT_TRUE(FWriteMrkl(fn, pmrkl));
    // Offsets used by the later tests follow from this layout: count word 4 bytes, Plex header 28,
    // link fields 24, so the entry starts at 56 and the names at 84. An item's length covers its
    // value, length byte and text: for "2S" 4 + 1 + 2 = 7, and with the length word itself the
    // store uses 11.
    const std::string hex =
        // count, Plex header (count 1, capacity 3, element 28, grow 0, two slots, flags 1)
        "01000000" "01000000030000001c000000000000000000000000000000" "01000000"
        // link flags 2, current -1, names 1, files 1, partners 1, spare
        "02000000ffffffff010000000100000001000000" "00000000"
        // the entry {3, 3, 0, 0, 0, 9, 5}
        "03000000030000000000000000000000000000000900000005000000"
        // names: Plex header (count 1, capacity 10, element 4, grow 0, slots, flags 0), store
        // used 11 of 100 bytes, store slots, offset 0, item {length 7, value 0, "2S"}
        "010000000a0000000400000000000000000000000000000000000000"
        "0b000000" "64000000" "0000000000000000" "00000000"
        "07000000" "00000000" "02" "3253"
        // files, compacted: "a" with count 1
        "01000000010000000400000000000000000000000000000000000000"
        "0a000000" "0a000000" "0000000000000000" "00000000"
        "06000000" "01000000" "01" "61"
        // partners, compacted: "1T"
        "01000000010000000400000000000000000000000000000000000000"
        "0b000000" "0b000000" "0000000000000000" "00000000"
        "07000000" "00000000" "02" "3154";
    EXPECT_EQ(Hex(Image()), hex);
    SeekFn(fn, 0);
    MarkList* pmrklRead = nullptr;
    ASSERT_TRUE(FReadMrkl(fn, &pmrklRead));
    ASSERT_NE(pmrklRead, nullptr);
    EXPECT_EQ(pmrklRead->count, 1);
    EXPECT_EQ(pmrklRead->linkFlags, fMrklSources);
    EXPECT_EQ(pmrklRead->iCur, -1);
    EXPECT_EQ(NamesOf(pmrklRead), "2S@3");
    EXPECT_EQ(pmrklRead->At(0)->docIdTarget, 5);
    // Index 0 of these strings is the length byte, so [1] is the first character and [2] the
    // second, the T of "1T".
    EXPECT_EQ(PstLinkFileName(pmrklRead, 0)[1], 'a');
    EXPECT_EQ(PstLinkPartnerName(pmrklRead, 0)[2], 'T');
    FreeMrkl(pmrklRead);
    FreeMrkl(pmrkl);
}

TEST_F(MarkImage, NullListIsTheWordMinusOne)
{
    ASSERT_TRUE(FWriteMrkl(fn, nullptr));
    EXPECT_EQ(Hex(Image()), "ffffffff");
    SeekFn(fn, 0);
    MarkList* pmrkl = PmrklNew();
    // Starts non-null, so the null result proves that FReadMrkl stored it. The list is still owned
    // through pmrkl and freed there.
    MarkList* pmrklRead = pmrkl;
    ASSERT_TRUE(FReadMrkl(fn, &pmrklRead));
    EXPECT_EQ(pmrklRead, nullptr);
    FreeMrkl(pmrkl);
}

// Every cut of the image and every inconsistency is refused without leaving heap blocks.
TEST_F(MarkImage, TruncatedOrInconsistentImagesAreRefused)
{
    MarkList* pmrkl = PmrklLinks();
    ASSERT_TRUE(FWriteMrkl(fn, pmrkl));
    FreeMrkl(pmrkl);
    const std::string good = Image();
    // Returns true when the read failed. It also checks that no list came back and that the heap
    // block count is the same as before the read, then clears the pending error so that one case
    // does not affect the next.
    auto fRefused = [&](const std::string& img) {
        Put(img);
        int32_t cBlocks = CHeapBlocks();
        MarkList* pmrklRead = nullptr;
        bool fRead = FReadMrkl(fn, &pmrklRead);
        EXPECT_EQ(pmrklRead, nullptr);
        FreeMrkl(pmrklRead);
        EXPECT_EQ(CHeapBlocks(), cBlocks);
        ErcClear();
        return !fRead;
    };
    // Tries every proper prefix, from the empty file to one byte short; the full length is left
    // out because that image is valid.
    for (size_t cb = 0; cb < good.size(); ++cb)
        EXPECT_TRUE(fRefused(good.substr(0, cb))) << "cut at " << cb;
    // Patches a copy, so each case differs from the good image in just one word.
    auto withWord = [&](size_t ib, uint32_t u) {
        std::string s = good;
        memcpy(s.data() + ib, &u, 4);
        return s;
    };
    const size_t ibEntry = 56, ibNames = ibEntry + 28;
    // Each case contradicts another part of the image. The count word says 2 while the header says
    // 1; current index 1, file index 1 and name value 1 all point past a single item; partner
    // index 0xFFFFFFFF is -1; and a source link without a file list has nothing to refer to.
    struct Case {
        const char* what;
        size_t ib;
        uint32_t u;
    } rgcase[] = {
        {"count word differs", 0, 2},
        {"element size", 12, 24},
        {"current index past the end", 36, 1},
        {"type", ibEntry, 7},
        {"file index", ibEntry + 12, 1},
        {"partner index", ibEntry + 16, 0xFFFFFFFF},
        {"name value", ibNames + 52, 1},
        {"file list missing", 44, 0},
    };
    for (const Case& c : rgcase)
        EXPECT_TRUE(fRefused(withWord(c.ib, c.u))) << c.what;
    // The unchanged image still reads.
    Put(good);
    // Shows that the refusals come from the changed words and not from the way the image is put
    // back.
    MarkList* pmrklRead = nullptr;
    EXPECT_TRUE(FReadMrkl(fn, &pmrklRead));
    FreeMrkl(pmrklRead);
}

// A damaged grow step is read as the least growth: the next mark needs no gigabytes and the
// heap keeps its reserve.
TEST_F(MarkImage, AHugeGrowStepIsNotTrusted)
{
    MarkList* pmrkl = PmrklLinks();
    ASSERT_TRUE(FWriteMrkl(fn, pmrkl));
    FreeMrkl(pmrkl);
    std::string img = Image();
    uint32_t u = 0x7FFFFFFF;
    // Skips the count word and the first three header words (count, capacity, element size) to
    // reach the grow step.
    memcpy(img.data() + 4 + 12, &u, 4);
    Put(img);
    MarkList* pmrklRead = nullptr;
    // Unlike the damage in the test above, a bad grow step does not refuse the image.
    ASSERT_TRUE(FReadMrkl(fn, &pmrklRead));
    ASSERT_TRUE(FHeapReserveHeld());
    // The image has one mark and room for three, so five new names make six and force the list to
    // grow.
    for (int i = 0; i < 5; ++i) {
        MarkEntry e = Named(i, 0);
        ASSERT_TRUE(FSetMark(pmrklRead, &e, ("n" + std::to_string(i)).c_str()));
    }
    EXPECT_TRUE(FHeapReserveHeld());
    EXPECT_FALSE(FErcPending());
    FreeMrkl(pmrklRead);
}

// A failure at every allocation leaves the list as it was, or does the whole job.
TEST_F(MarkImage, AllocationFailuresLeaveTheListWhole)
{
    // Each pass lets one more allocation through before the failure, so the failing point moves
    // through the three calls below. A new document per pass keeps the passes independent.
    for (int nSucceed = 0; nSucceed < 40; ++nSucceed) {
        DocPtr pdoc = PdocFromLines({"a", "b", "c"});
        ASSERT_TRUE(pdoc);
        MarkList* pmrkl = PmrklOfDoc(pdoc.get(), kmrkLinks);
        ASSERT_NE(pmrkl, nullptr);
        ASSERT_TRUE(FAddLinkMark(pdoc.get(), 0, "1S", tmrkLinkSource, "f", 0, 0, "0T"));
        int32_t cBlocks = CHeapBlocks();
        SetHeapFailCountdown(nSucceed, 1);
        bool fOk = FAddLinkMark(pdoc.get(), 1, "3S", tmrkLinkSource, "g", 4, 0, "2T");
        MarkEntry e = Named(2, 0);
        bool fSet = FSetMark(pmrkl, &e, "n");
        // Inserting at 0 shifts each element, so a failure halfway would leave names pointing to
        // the wrong marks.
        bool fIns = FInsertMarkAt(pmrkl, 0, tmrkHistory, 2, 0, "");
        // Switched off before the checks, or a failure not yet reached could strike the set-up of
        // the next pass.
        SetHeapFailCountdown(0, 0);
        ErcClear();
        // One mark existed before, and each call adds one only if it reports success; elements and
        // names must agree on that number.
        int c = 1 + fOk + fSet + fIns;
        EXPECT_EQ(pmrkl->count, c) << nSucceed;
        EXPECT_EQ(pmrkl->stlNames->count, c) << nSucceed;
        // "g" differs from "f", so a successful link adds its own file entry and a failed one must
        // leave none behind.
        EXPECT_EQ(pmrkl->stlFiles->count, 1 + fOk) << nSucceed;
        EXPECT_EQ(pmrkl->stlPartners->count, 1 + fOk) << nSucceed;
        // Every name still names its own element.
        for (int i = 0; i < c; ++i)
            EXPECT_EQ(InameOfMark(pmrkl, ImarkOfNameIndex(pmrkl, i)), i) << nSucceed;
        // The link is looked up by name because its element index depends on the insertion: 1
        // without it, 2 with it.
        if (fOk) {
            EXPECT_EQ(PstLinkFileName(pmrkl, ImarkFindByName(pmrkl, "3S"))[1], 'g');
        }
        (void)cBlocks;
        FHeapReserve();
    }
}

}  // namespace
