// tix_test.cpp: the symbol index pair: a new pair and its directory bytes, finds by name, member
// and fragment, splits, freed slots, compaction, the view limit, renames, copies, resets.
#include "tixtest.h"
#include <algorithm>
#include <fstream>
#include <random>
#include <tuple>
#include "toolbox/reg.h"
#include "toolbox/file.h"
#include "toolbox/strings.h"

namespace {

std::string Hex(const std::string& bytes, size_t off, size_t cb)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = off; i < off + cb && i < bytes.size(); i++) {
        s += digits[(uint8_t)bytes[i] >> 4];
        s += digits[(uint8_t)bytes[i] & 15];
    }
    return s;
}

void SetPageLimit(const char* szValue)
{
    HKEY hkey = HkeyCreateSubkey(HkeyRegUser(), "Options\\Advanced");
    ASSERT_NE(hkey, nullptr);
    if (szValue)
        FRegSetSz(hkey, "IndexFileMapPageLimit", szValue);
    else
        ::RegDeleteValueW(hkey, L"IndexFileMapPageLimit");
    ::RegCloseKey(hkey);
}

}  // namespace

TEST_F(TixTest, NewPairDirectoryAndFindsAfterReopen)
{
    Tix* ptix = TixCreate(base.c_str());
    ASSERT_NE(ptix, nullptr);
    EXPECT_EQ(Counts(ptix), std::vector<int>{0});
    int b = -1, p = -1;
    Sad sadAny = SadOf("anything");
    EXPECT_EQ(TixFind(ptix, &src, &sadAny, -1, -1, false, &b, &p), 0);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(p, 0);
    TixClose(ptix);

    std::string d;
    ASSERT_TRUE(FReadWholeFile(base + "d", &d));
    // Words 0, 2, 34 and 35: magic 5266, 256 entries per block, the directory image right after the
    // header, the free list after the one 40-byte element.
    EXPECT_EQ(Hex(d, 0, 4) + " " + Hex(d, 8, 4) + " " + Hex(d, 136, 4) + " " + Hex(d, 140, 4),
              "92140000 00010000 10010000 54010000");
    EXPECT_EQ(d.size(), 272u + 28 + 40 + 28);
    for (size_t w = 3; w < 68; w++) {
        if (w == 34 || w == 35)
            continue;
        EXPECT_EQ(Hex(d, w * 4, 4), "00000000") << "word " << w;
    }
    EXPECT_EQ(Hex(d, 272, 28), "01000000" "01000000" "28000000" "f4010000" "00000000" "00000000" "00000000");

    int32_t rnWidget = AddRec("Widget", rnChainEnd, 1, ttClass);
    int32_t rnResize = AddRec("resizeAll", rnWidget, 1, ttMemberFunction);
    int32_t rnRaw = AddRec("__raw", rnChainEnd, 1, ttFunction);
    std::vector<int32_t> rnDup;
    for (int32_t rnFile : {3, 1, 2})
        rnDup.push_back(AddRec("dup", rnChainEnd, rnFile, ttVariable));
    ptix = TixOpen(base.c_str(), false);
    ASSERT_NE(ptix, nullptr);
    for (int32_t rn : {rnWidget, rnResize, rnRaw, rnDup[0], rnDup[1], rnDup[2]})
        ASSERT_EQ(Insert(ptix, rn), 1);
    TixClose(ptix);
    ptix = TixOpen(base.c_str(), false);
    ASSERT_NE(ptix, nullptr);

    struct Find {
        Sad sad;
        int32_t rnWant;       // the record of the entry found, -1: nothing
        uint32_t grfKind;
    } finds[] = {
        {SadOf("Widget"), rnWidget, 0},
        {SadOf("resizeAll"), rnResize, fTiraMember},
        {SadOf("resize"), rnResize, fTiraSyllable | 1 << 3},   // fragments of "Widget.resizeAll"
        {SadOf("ALL"), rnResize, fTiraSyllable | 2 << 3},
        {SadOf("raw"), rnRaw, fTiraSyllable},   // one fragment, not the whole name "__raw"
        {SadOf("dup"), rnDup[1], 0},            // file -1: the first of equal keys (file 1)
        {SadOf("dupe"), -1, 0},
    };
    Sad sadQual;
    ClearSad(&sadQual);
    SadSetQualName(&sadQual, "Widget.resizeAll", 0);
    for (const Find& f : finds) {
        SCOPED_TRACE(f.sad.szName);
        int found = TixFind(ptix, &src, &f.sad, -1, -1, false, &b, &p);
        EXPECT_EQ(found, f.rnWant >= 0);
        Tira tira;
        if (f.rnWant >= 0 && FTixEntryAt(ptix, b, p, &tira)) {
            EXPECT_EQ(RnOfTira(&tira), f.rnWant);
            EXPECT_EQ(GrfTiraKind(&tira), f.grfKind);
        }
    }
    ASSERT_EQ(TixFind(ptix, &src, &sadQual, -1, -1, false, &b, &p), 1);
    EXPECT_EQ(Key(ptix, b, p), "Widget.resizeAll");
    // A file given: that file's entry of the equal keys.
    ASSERT_EQ(TixFind(ptix, &src, &finds[5].sad, 2, -1, false, &b, &p), 1);
    Tira tira;
    ASSERT_TRUE(FTixEntryAt(ptix, b, p, &tira));
    EXPECT_EQ(RnOfTira(&tira), rnDup[2]);

    // By name: the first key beginning with the name; underscores alone find nothing.
    EXPECT_EQ(TixFindByName(ptix, &src, "__", false, &b, &p), 0);
    EXPECT_EQ(TixFindByName(ptix, &src, "", false, &b, &p), 0);
    ASSERT_EQ(TixFindByName(ptix, &src, "res", false, &b, &p), 1);
    EXPECT_EQ(Key(ptix, b, p), "resize");
    ASSERT_EQ(TixFindByName(ptix, &src, "_RA", false, &b, &p), 1);
    EXPECT_EQ(Key(ptix, b, p), "raw");
    ASSERT_EQ(TixFindByName(ptix, &src, "wid", false, &b, &p), 1);
    EXPECT_EQ(Key(ptix, b, p), "Widget");
    EXPECT_EQ(TixFindByName(ptix, &src, "zz", false, &b, &p), 0);

    // The whole index in key order: main entries, the member and the two fragments.
    std::vector<std::string> keys;
    for (auto& e : Walk(ptix))
        keys.push_back(e.first);
    EXPECT_EQ(keys, (std::vector<std::string>{"All", "dup", "dup", "dup", "raw", "__raw", "resize", "resizeAll",
                                              "Widget", "Widget", "Widget.resizeAll"}));
    TixClose(ptix);
}

// The entries of a record come and go with it; deleting one record leaves another record's
// entries under the same fragment.
TEST_F(TixTest, DeleteTakesOnlyThatRecordsEntries)
{
    Tix* ptix = TixCreate(base.c_str());
    ASSERT_NE(ptix, nullptr);
    int32_t rnA = AddRec("FooBar"), rnB = AddRec("FooBaz"), rnC = AddRec("FooFoo");
    for (int32_t rn : {rnA, rnB, rnC})
        ASSERT_EQ(Insert(ptix, rn), 1);
    EXPECT_EQ(ptix->cTira, 3 * 3) << "each a main entry and two fragments";
    ASSERT_EQ(Change(ptix, opTixDelete, rnA), 1);
    ASSERT_EQ(Change(ptix, opTixDelete, rnC), 1);
    auto walk = Walk(ptix);
    EXPECT_EQ(walk, (std::vector<std::pair<std::string, int32_t>>{{"Baz", rnB}, {"Foo", rnB}, {"FooBaz", rnB}}));
    EXPECT_EQ(ptix->cTira, 3);
    // Deleting again finds nothing of the record and changes nothing.
    ASSERT_EQ(Change(ptix, opTixDelete, rnA), 1);
    EXPECT_EQ(ptix->cTira, 3);
    // An update gives the entries the record's type and metrics word.
    SymRec rec = Rec(rnB);
    rec.typeWord = ttVariable;
    rec.metrics[0] = 77;
    ASSERT_TRUE(FPutRec(hfdb, rnB, &rec));
    ASSERT_EQ(Change(ptix, opTixUpdate, rnB), 1);
    for (int i = 0; i < 3; i++) {
        Tira tira;
        ASSERT_TRUE(FTixEntryByOrdinal(ptix, i, &tira));
        EXPECT_EQ(TtOfTira(&tira), ttVariable);
        EXPECT_EQ(tira.metrics, 77u);
    }
    TixClose(ptix);
}

// Which entries a record gets, by its type and flags.
TEST_F(TixTest, EntryKindsByRecord)
{
    Tix* ptix = TixCreate(base.c_str());
    ASSERT_NE(ptix, nullptr);
    int32_t rnTop = AddRec("Shape", rnChainEnd, 0, ttClass);
    struct Case {
        const char* name;
        int tt;
        bool fLocal;
        int cWant;   // entries of the record
    } cases[] = {
        {"drawAll", ttMemberFunction, false, 1 + 1 + 3},   // fragments Shape, draw, All
        {"drawAll", ttMemberFunction, true, 1},           // local: its main entry only
        {"block", ttCodeBlock, false, 1},
        {"x", ttDataMember, false, 1 + 1 + 1},   // "x" is too short for a fragment
        {"area", ttDataMember, false, 1 + 1 + 2},
    };
    ASSERT_EQ(Insert(ptix, rnTop), 1);
    EXPECT_EQ(ptix->cTira, 1) << "one level, one fragment equal to the name";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t rn = AddRec(c.name, rnTop, 0, c.tt, c.fLocal);
        int32_t cBefore = ptix->cTira;
        ASSERT_EQ(Insert(ptix, rn), 1);
        EXPECT_EQ(ptix->cTira - cBefore, c.cWant);
    }
    Ttm ttm;
    TtmSetSingle(&ttm, ttMemberFunction);
    EXPECT_EQ(CTixEntriesOfTypes(ptix, &ttm), 5) << "the local one's entry is left out";
    TtmAdd(&ttm, ttLocalsPseudo);
    EXPECT_EQ(CTixEntriesOfTypes(ptix, &ttm), 6);
    EXPECT_EQ(CTixEntriesOfTypes(ptix, &ttmAll), ptix->cTira);
    TixClose(ptix);
}

TEST_F(TixTest, FullBlockSplitsIntoTheHalfThatOwnsThePosition)
{
    struct Case {
        int iNew;                   // where the 257th key sorts among the first 256
        std::vector<int> counts;
    } cases[] = {{0, {129, 128}}, {100, {129, 128}}, {200, {128, 129}}, {256, {128, 129}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.iNew);
        TixDeleteFiles(base.c_str());
        Tix* ptix = TixCreate(base.c_str());
        ASSERT_NE(ptix, nullptr);
        // Keys 2, 4, ..., 512; the new one is odd and falls before the key at c.iNew.
        InsertMany(ptix, 256, [](int i) { return Key36(2 * i + 2); });
        EXPECT_EQ(Counts(ptix), std::vector<int>{256});
        InsertMany(ptix, 1, [&](int) { return Key36(2 * c.iNew + 1); });
        EXPECT_EQ(Counts(ptix), c.counts);
        int b, p;
        ASSERT_EQ(TixFindByName(ptix, &src, Key36(2 * c.iNew + 1).c_str(), false, &b, &p), 1);
        EXPECT_EQ(b * 128 + p, c.iNew) << "in key order";
        Tira tiraFirst;
        ASSERT_TRUE(FTixEntryAt(ptix, 1, 0, &tiraFirst));
        EXPECT_EQ(memcmp(&PtxbdOf(ptix, 1)->tiraFirst, &tiraFirst, sizeof(Tira)), 0);
        auto walk = Walk(ptix);
        EXPECT_TRUE(std::is_sorted(walk.begin(), walk.end()));
        EXPECT_EQ(walk.size(), 257u);
        TixClose(ptix);
    }
}

TEST_F(TixTest, EmptiedBlocksAndFreedSlots)
{
    Tix* ptix = TixCreate(base.c_str());
    ASSERT_NE(ptix, nullptr);
    // The only block, emptied, stays.
    int32_t rn = AddRec("lonely");
    ASSERT_EQ(Insert(ptix, rn, grfTixMain), 1);
    ASSERT_EQ(Change(ptix, opTixDelete, rn, grfTixMain), 1);
    EXPECT_EQ(Counts(ptix), std::vector<int>{0});
    ASSERT_EQ(TixFlush(ptix, true), 1);
    EXPECT_EQ(Counts(ptix), std::vector<int>{0});

    // Ascending keys: 128, 128 and 129 entries in slots 0, 4096 and 8192.
    std::vector<int32_t> rns;
    for (int i = 0; i < 385; i++) {
        rns.push_back(AddRec(Key36(i)));
        ASSERT_EQ(Insert(ptix, rns.back(), grfTixMain), 1);
    }
    ASSERT_EQ(Counts(ptix), (std::vector<int>{128, 128, 129}));
    ASSERT_EQ(TixFlush(ptix, false), 1);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(PtxbdOf(ptix, i)->fcSlot, 4096 * i);
    // The last block emptied first, then the middle one: the free list stays ascending.
    for (int i = 384; i >= 128; i--)
        ASSERT_EQ(Change(ptix, opTixDelete, rns[i], grfTixMain), 1);
    EXPECT_EQ(Counts(ptix), std::vector<int>{128});
    EXPECT_EQ(FreeSlots(ptix), (std::vector<int32_t>{4096, 8192}));
    // A new block takes the lowest free slot; the file ends after the highest slot in use.
    for (int i = 128; i < 257; i++)
        ASSERT_EQ(Insert(ptix, rns[i], grfTixMain), 1);
    ASSERT_EQ(TixFlush(ptix, false), 1);
    EXPECT_EQ(PtxbdOf(ptix, 1)->fcSlot, 4096);
    EXPECT_EQ(FreeSlots(ptix), std::vector<int32_t>{});
    EXPECT_EQ(CbOfFn(ptix->fnBlocks), 8192u);
    // Emptying the first block keeps it while another follows.
    for (int i = 0; i < 128; i++)
        ASSERT_EQ(Change(ptix, opTixDelete, rns[i], grfTixMain), 1);
    EXPECT_EQ(Counts(ptix), (std::vector<int>{0, 129}));
    int b, p;
    EXPECT_EQ(TixFindByName(ptix, &src, Key36(0).c_str(), false, &b, &p), 0);
    ASSERT_EQ(TixFindByName(ptix, &src, Key36(128).c_str(), false, &b, &p), 1);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(p, 0);
    TixClose(ptix);
    ptix = TixOpen(base.c_str(), true);
    ASSERT_NE(ptix, nullptr);
    EXPECT_EQ(Counts(ptix), std::vector<int>{129}) << "closing compacts";
    EXPECT_EQ(Walk(ptix).size(), 129u);
    TixClose(ptix);
}

// The blocks change in place in their views, where the file table does not see them: a flush
// forces the block file to the disk as well as the directory, however the blocks changed.
TEST_F(TixTest, AFlushForcesTheBlocksToTheDiskWithTheDirectory)
{
    Tix* ptix = TixCreate(base.c_str());
    ASSERT_NE(ptix, nullptr);
    int32_t rnA = AddRec("alpha"), rnB = AddRec("beta");
    ASSERT_EQ(Insert(ptix, rnA, grfTixMain), 1);
    DiskCacheStats stats;
    for (const char* szWhen : {"a new block", "a change in place"}) {
        SCOPED_TRACE(szWhen);
        ResetDiskCacheStats();
        ASSERT_EQ(TixFlush(ptix, false), 1);
        GetDiskCacheStats(&stats);
        EXPECT_EQ(stats.cSysFlushes, 2u) << "the block file and the directory";
        ASSERT_EQ(Insert(ptix, rnB, grfTixMain), 1);
    }
    ASSERT_EQ(TixFlush(ptix, false), 1);
    ResetDiskCacheStats();
    ASSERT_EQ(TixFlush(ptix, false), 1);
    GetDiskCacheStats(&stats);
    EXPECT_EQ(stats.cSysFlushes, 0u) << "nothing changed";
    TixClose(ptix);
}

// More than 517 blocks made since the last flush: the next change flushes with compaction first.
TEST_F(TixTest, CompactionAfterManyNewBlocks)
{
    Tix* ptix = TixCreate(base.c_str());
    ASSERT_NE(ptix, nullptr);
    int n = 0;
    while (ptix->cNewBlocks < 518) {
        InsertMany(ptix, 1, [&](int) { return Key36(n); });
        n++;
    }
    ASSERT_EQ(CTxbOfTix(ptix), 518);
    EXPECT_EQ(CbOfFn(ptix->fnBlocks), 0u) << "new blocks live in memory until a flush";
    InsertMany(ptix, 1, [&](int) { return Key36(n); });
    n++;
    // 517 blocks of 128 and the last of 129: the first 516 merged in pairs.
    EXPECT_EQ(CTxbOfTix(ptix), 258 + 1 + 1);
    EXPECT_EQ(ptix->cNewBlocks, 0);
    EXPECT_FALSE(ptix->grf & fTixNew) << "flushed";
    EXPECT_EQ(PtxbdOf(ptix, 259)->cTira, 130);
    EXPECT_EQ(PtxbdOf(ptix, 259)->prgtira, nullptr) << "the insert went into its slot";
    EXPECT_EQ(CbOfFn(ptix->fnBlocks), 260u * 4096);
    TixClose(ptix);
    ptix = TixOpen(base.c_str(), true);
    ASSERT_NE(ptix, nullptr);
    EXPECT_EQ(ptix->cTira, n);
    for (int i = 0; i < n; i += 997) {
        int b, p;
        EXPECT_EQ(TixFindByName(ptix, &src, Key36(i).c_str(), false, &b, &p), 1) << i;
        EXPECT_EQ(Key(ptix, b, p), Key36(i));
    }
    TixClose(ptix);
}

TEST_F(TixTest, ViewLimitFromTheRegistry)
{
    struct Case {
        const char* szValue;
        int cWant;
    } cases[] = {{nullptr, 1000}, {"3", 5}, {"762", 1000}, {"763", 763}, {"200000", 100000}, {"-4", 5}};
    for (const Case& c : cases) {
        SetPageLimit(c.szValue);
        EXPECT_EQ(CTixMapPageLimitSetting(), c.cWant) << SzOrEmpty(c.szValue);
    }

    Tix* ptix = TixCreate(base.c_str());
    ASSERT_NE(ptix, nullptr);
    int n = 256 + 199 * 128;
    InsertMany(ptix, n, [](int i) { return Key36(i); });
    ASSERT_EQ(CTxbOfTix(ptix), 200);
    ASSERT_EQ(TixFlush(ptix, false), 1);
    TixClose(ptix);
    SetPageLimit("3");
    ptix = TixOpen(base.c_str(), true);
    SetPageLimit(nullptr);
    ASSERT_NE(ptix, nullptr);
    EXPECT_EQ(ptix->map.cViewsMax, 5);
    TixCursor cur = {0, 0};
    Tira tira;
    int c = 0, cViewsMost = 0;
    uint32_t rnPrev = 0;
    TixBeginWalk(ptix);
    while (FTixNextEntry(ptix, &cur, &tira)) {
        EXPECT_TRUE(c == 0 || (uint32_t)RnOfTira(&tira) == rnPrev + 1);
        rnPrev = RnOfTira(&tira);
        cViewsMost = std::max(cViewsMost, ptix->map.cViews);
        c++;
    }
    TixEndWalk(ptix);
    EXPECT_EQ(c, n);
    EXPECT_EQ(cViewsMost, 5);
    EXPECT_EQ(ptix->map.cViews, 5);
    EXPECT_EQ(ptix->map.iViewMac, 13) << "800 KB of blocks: views 8 to 12 are the last used";
    Tira tiraLast;
    ASSERT_TRUE(FTixEntryByOrdinal(ptix, n - 1, &tiraLast));
    EXPECT_EQ(RnOfTira(&tiraLast), (int32_t)rnPrev);
    EXPECT_FALSE(FTixEntryByOrdinal(ptix, n, &tiraLast));
    TixClose(ptix);
}

TEST_F(TixTest, RenameCopyAndReset)
{
    Tix* ptix = TixCreate(base.c_str());
    ASSERT_NE(ptix, nullptr);
    InsertMany(ptix, 300, [](int i) { return "name" + std::to_string(i); });
    std::string moved = dir / "moved.corp_xs", copied = dir / "copy.corp_xs";
    ASSERT_EQ(TixRename(ptix, moved.c_str()), 1);
    EXPECT_FALSE(FFileExists(base + "b"));
    EXPECT_FALSE(FFileExists(base + "d"));
    EXPECT_STREQ(ptix->szBase, moved.c_str());
    int32_t rnLate = AddRec("late");
    ASSERT_EQ(Insert(ptix, rnLate, grfTixMain), 1) << "still usable";

    // The second move fails (its target exists): the first is put back.
    std::string blocked = dir / "blocked.corp_xs";
    ASSERT_TRUE(FWriteWholeFile(blocked + "d", "in the way"));
    EXPECT_EQ(TixRename(ptix, blocked.c_str()), 0);
    EXPECT_TRUE(FFileExists(moved + "b"));
    EXPECT_FALSE(FFileExists(blocked + "b"));
    EXPECT_STREQ(ptix->szBase, moved.c_str());
    int b, p;
    EXPECT_EQ(TixFindByName(ptix, &src, "late", false, &b, &p), 1);

    ASSERT_EQ(TixCopy(ptix, copied.c_str()), 1);
    EXPECT_EQ(TixFindByName(ptix, &src, "name299", false, &b, &p), 1);
    Tix* ptixCopy = TixOpen(copied.c_str(), false);
    ASSERT_NE(ptixCopy, nullptr);
    EXPECT_EQ(Walk(ptixCopy), Walk(ptix));
    EXPECT_EQ(Walk(ptix).size(), 301u);

    ASSERT_EQ(TixReset(ptixCopy), 1);
    EXPECT_EQ(Counts(ptixCopy), std::vector<int>{0});
    EXPECT_EQ(TixFindByName(ptixCopy, &src, "name1", false, &b, &p), 0);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(p, 0);
    TixClose(ptixCopy);
    ptixCopy = TixOpen(copied.c_str(), false);
    ASSERT_NE(ptixCopy, nullptr);
    EXPECT_EQ(Counts(ptixCopy), std::vector<int>{0});
    EXPECT_EQ(CbOfFn(ptixCopy->fnBlocks), 4096u) << "the reset index's one slot";
    TixClose(ptixCopy);
    TixClose(ptix);
    ptix = TixOpen(moved.c_str(), true);
    ASSERT_NE(ptix, nullptr);
    EXPECT_EQ(ptix->cTira, 301);
    TixDiscard(ptix);
    EXPECT_FALSE(FFileExists(moved + "b"));
    EXPECT_FALSE(FFileExists(moved + "d"));
}

TEST_F(TixTest, DescriptionsNamesAndPositionCodes)
{
    Tix* ptix = TixCreate(base.c_str());
    ASSERT_NE(ptix, nullptr);
    int32_t rnTop = AddRec("Canvas", rnChainEnd, 0, ttClass);
    int32_t rn = AddRec("drawLine", rnTop, 0, ttMemberFunction);
    ASSERT_EQ(Insert(ptix, rn), 1);
    // In key order: Canvas (fragment 0), Canvas.drawLine, draw (fragment 1), drawLine (member), Line.
    struct Case {
        uint32_t code;
        bool fDebug;
        const char* szWant;
    } cases[] = {
        {TixPositionCode(0, 1), false, "Canvas.drawLine"},
        {TixPositionCode(0, 3), false, "Canvas.drawLine"},
        {TixPositionCode(0, 3), true, "Canvas.drawLine mem(drawLine)"},
        {TixPositionCode(0, 4), true, "Canvas.drawLine  syl(Line)"},
        {TixPositionCode(0, 0), true, "Canvas.drawLine  syl(Canvas)"},
        {TixPositionCode(0, 1), true, "Canvas.drawLine"},
        {TixPositionCode(0, 5), true, ""},
        {TixPositionCode(1, 0), true, ""},
    };
    for (const Case& c : cases) {
        TixDebugOption = c.fDebug;
        char sz[256];
        TixDescribeAtCode(ptix, &src, c.code, sz);
        EXPECT_STREQ(sz, c.szWant) << std::hex << c.code;
    }
    TixDebugOption = false;
    Tira tira;
    ASSERT_TRUE(FTixEntryAtCode(ptix, TixPositionCode(0, 2), &tira));
    unsigned char st[80];
    TiraName(&tira, &src, st);
    EXPECT_EQ(std::string((const char*)st + 1, st[0]), "Canvas.drawLine");
    char szKey[256];
    TiraKeyText(&tira, &src, szKey);
    EXPECT_STREQ(szKey, "draw");
    EXPECT_LT(ComparePositionCodes(TixPositionCode(0, 9), TixPositionCode(1, 0)), 0);
    EXPECT_GT(ComparePositionCodes(TixPositionCode(2, 1), TixPositionCode(2, 0)), 0);
    EXPECT_EQ(ComparePositionCodes(TixPositionCode(3, 7), TixPositionCode(3, 7)), 0);
    EXPECT_EQ(TixSizeInBytes(ptix), CbOfPl(ptix->plDir) + 5 * 16);
    TixClose(ptix);
}

namespace {

// Every entry of an index, as its 16 bytes, in index order.
std::vector<std::string> EntryBytes(Tix* ptix)
{
    std::vector<std::string> v;
    TixCursor cur = {0, 0};
    Tira tira;
    while (FTixNextEntry(ptix, &cur, &tira))
        v.emplace_back((const char*)&tira, sizeof tira);
    return v;
}

}  // namespace

// Held inserts and the bulk load (in memory, through sorted runs, settled midway into an empty or
// a filled index) order every entry as one insert per entry does: equal texts in other cases and
// with other underscores, files and records against the order given, addresses of more than
// seven levels whose instances differ past the seventh against their records' order, a
// record's repeated fragments, short keys.
TEST_F(TixTest, HeldAndBulkLoadedEntriesStandWhereOneInsertPerEntryPutsThem)
{
    std::vector<int32_t> rns;
    for (int f = 3; f >= 0; f--) {
        for (const char* sz : {"Foo", "foo", "FOO", "_foo", "__foo", "ab", "get_get_get", "readBlockFile", "x"})
            rns.push_back(AddRec(sz, rnChainEnd, f, ttFunction, false, f % 2));
        // Nine levels, then three same-named records whose instances run against their numbers.
        int32_t rnParent = rnChainEnd;
        for (int d = 0; d < 9; d++)
            rns.push_back(rnParent = AddRec(d % 2 ? "outer" : "Inner", rnParent, f, ttNamespace));
        for (int inst = 2; inst >= 0; inst--)
            rns.push_back(AddRec("deepName", rnParent, f, ttFunction, false, inst));
    }
    for (int32_t rn : rns)
        ASSERT_GE(rn, 0);
    // Given in an order of their own: not the records' order.
    std::vector<int32_t> order = rns;
    for (size_t i = 0; i < order.size(); i++)
        std::swap(order[i], order[(i * 7 + 3) % order.size()]);
    enum Way { perEntry, held, heldChunks, heldRuns, heldFoundMidway, heldFlushedMidway, load, loadRuns };
    const std::pair<Way, const char*> rgway[] = {
        {perEntry, "one insert per entry"}, {held, "held"}, {heldChunks, "held, sorted in chunks of 7"},
        {heldRuns, "held, sorted runs"},
        {heldFoundMidway, "held, a search midway"}, {heldFlushedMidway, "held, sorted runs, a flush midway"},
        {load, "a bulk load"}, {loadRuns, "a bulk load of sorted runs"}};
    std::vector<std::string> want;
    int n = 0;
    for (const auto& [way, szWay] : rgway) {
        SCOPED_TRACE(szWay);
        Tix* ptix = TixCreate((base + std::to_string(n++)).c_str());
        ASSERT_NE(ptix, nullptr);
        SetTixLoadBoundForTest(way == heldRuns || way == heldFlushedMidway || way == loadRuns ? 200 : -1);
        SetTixSortChunkForTest(way == heldChunks || way == heldRuns ? 7 : 0);
        if (way != perEntry && way != load && way != loadRuns)
            ASSERT_TRUE(FTixHoldInserts(ptix));
        TixLoad* pld = way == load || way == loadRuns ? PtixLoadNew(ptix, &src) : nullptr;
        for (size_t i = 0; i < order.size(); i++) {
            SymRec rec = Rec(order[i]);
            if (pld)
                ASSERT_EQ(TixLoadRecord(pld, grfTixMain | grfTixMember | grfTixSyllables, order[i], &rec), 1);
            else
                ASSERT_EQ(Insert(ptix, order[i]), 1) << i;
            if (i != order.size() / 2)
                continue;
            if (way == heldFoundMidway) {
                Sad sad = SadOf("foo");
                int iBlock, iPos;
                EXPECT_EQ(TixFind(ptix, &src, &sad, -1, -1, false, &iBlock, &iPos), 1);
            } else if (way == heldFlushedMidway) {
                EXPECT_EQ(TixFlush(ptix, false), 1);
            }
        }
        if (pld)
            ASSERT_EQ(TixLoadFinish(pld), 1);
        if (way != perEntry)
            ASSERT_EQ(TixWriteHeld(ptix), 1);
        SetTixLoadBoundForTest(-1);
        SetTixSortChunkForTest(0);
        std::vector<std::string> got = EntryBytes(ptix);
        if (way == perEntry) {
            want = got;
            EXPECT_GT(want.size(), 256u);
        } else {
            EXPECT_EQ(got, want);
        }
        TixClose(ptix);
    }
}

// Deletes and updates given while inserts are held (a file synchronised again during a first
// build) are held beside them: the index then holds what one change per entry makes, in memory,
// through sorted runs and with a flush or a search midway (after which changes go in one by one),
// and its main entries are the live records with their last types, metrics and local flags.
// The script reuses the numbers of deleted records (under their old names too), deletes kinds a
// record never had, deletes records of a namespace whose members hold member entries, and
// updates records again and again.
TEST_F(TixTest, DeletesAndUpdatesAmongHeldInsertsLeaveWhatOneChangePerEntryMakes)
{
    const char* rgszName[] = {"Foo", "foo", "_foo", "get_get_get", "readBlockFile", "x", "ab", "Key_Value"};
    const uint32_t grfAll = grfTixMain | grfTixMember | grfTixSyllables;
    enum Way { perEntry, held, heldRuns, heldFlushedMidway, heldRunsFoundMidway };
    const std::pair<Way, const char*> rgway[] = {{perEntry, "one change per entry"}, {held, "held"},
                                                 {heldRuns, "held, sorted runs"},
                                                 {heldFlushedMidway, "held, a flush midway"},
                                                 {heldRunsFoundMidway, "held, sorted runs, a search midway"}};
    std::vector<std::string> want;
    for (const auto& [way, szWay] : rgway) {
        SCOPED_TRACE(szWay);
        // Each way over records of its own, made by the same script.
        CloseHfdb(hfdb);
        hfdb = HfdbOpen((dir / ("recs" + std::to_string(way) + ".corp_sym")).c_str(), magicSymbolRecs, true,
                        sizeof(SymRec), false);
        ASSERT_NE(hfdb, nullptr);
        SymRecSourceOfHfdb(hfdb, &src);
        Tix* ptix = TixCreate((base + std::to_string(way)).c_str());
        ASSERT_NE(ptix, nullptr);
        SetTixLoadBoundForTest(way == heldRuns || way == heldRunsFoundMidway ? 300 : -1);
        if (way != perEntry)
            ASSERT_TRUE(FTixHoldInserts(ptix));
        std::mt19937 rng(76);
        std::vector<int32_t> live;
        std::vector<int32_t> parents;
        const int cSteps = 900;
        int cDeletes = 0, cUpdates = 0, cReused = 0;
        for (int step = 0; step < cSteps; step++) {
            if (step == cSteps / 2) {
                if (way == heldFlushedMidway) {
                    EXPECT_EQ(TixFlush(ptix, false), 1);
                } else if (way == heldRunsFoundMidway) {
                    Sad sad = SadOf("foo");
                    int iBlock, iPos;
                    TixFind(ptix, &src, &sad, -1, -1, false, &iBlock, &iPos);
                }
            }
            int r = (int)(rng() % 10);
            if (r < 5 || live.size() < 4) {
                // A new record: at the top, or in one of the namespaces (member entries).
                int32_t rnParent = rnChainEnd;
                if (rng() % 3 == 0 && !parents.empty())
                    rnParent = parents[rng() % parents.size()];
                bool fNamespace = rnParent == rnChainEnd && rng() % 8 == 0;
                int32_t rn = AddRec(fNamespace ? "Outer" : rgszName[rng() % 8], rnParent, (int32_t)(rng() % 3),
                                    fNamespace ? ttNamespace : ttFunction, rng() % 4 == 0, (int)(rng() % 2));
                ASSERT_GE(rn, 0);
                if (std::find(live.begin(), live.end(), rn) == live.end() && rn < step)
                    cReused++;
                ASSERT_EQ(Insert(ptix, rn, rng() % 5 ? grfAll : grfTixMain), 1);
                live.push_back(rn);
                if (fNamespace)
                    parents.push_back(rn);
            } else if (r < 8) {
                size_t k = rng() % live.size();
                int32_t rn = live[k];
                if (std::find(parents.begin(), parents.end(), rn) != parents.end())
                    continue;   // its children stay; the namespace stays too
                ASSERT_EQ(Change(ptix, opTixDelete, rn, grfAll), 1);
                ASSERT_EQ(DeleteRec(hfdb, rn), 1);
                // Nothing was written for it: the index stays empty until the flush or search.
                if (way != perEntry && step < cSteps / 2)
                    ASSERT_EQ(ptix->cTira, 0) << step;
                live.erase(live.begin() + (ptrdiff_t)k);
                cDeletes++;
            } else {
                // New metrics, and a function's type between function and variable (as a merge
                // updates them: the key stays).
                int32_t rn = live[rng() % live.size()];
                SymRec rec = Rec(rn);
                rec.metrics[0] = 0x5000u + (uint32_t)step;
                if (std::find(parents.begin(), parents.end(), rn) == parents.end())
                    rec.typeWord = (rec.typeWord & ~0xFFu) | (rng() % 2 ? ttVariable : ttFunction);
                ASSERT_EQ(FPutRec(hfdb, rn, &rec), 1);
                ASSERT_EQ(Change(ptix, opTixUpdate, rn, grfAll), 1);
                cUpdates++;
            }
        }
        EXPECT_GT(cDeletes, 100);
        EXPECT_GT(cUpdates, 50);
        EXPECT_GT(cReused, 20);
        EXPECT_EQ(TixFlush(ptix, false), 1);
        SetTixLoadBoundForTest(-1);
        std::vector<std::string> got = EntryBytes(ptix);
        if (way == perEntry) {
            want = got;
            EXPECT_GT(want.size(), 300u);
        } else {
            EXPECT_EQ(got, want);
        }
        // The plain model: one main entry per live record, with the record's fields.
        std::vector<std::tuple<int32_t, int, uint32_t, bool>> model, mains;
        for (int32_t rn : live) {
            SymRec rec = Rec(rn);
            model.emplace_back(rn, TtOfSymRec(&rec), rec.metrics[0], (rec.typeWord >> 26) & 1);
        }
        for (const std::string& bytes : got) {
            Tira tira;
            memcpy(&tira, bytes.data(), sizeof tira);
            if (!(tira.grf & (fTiraMember | fTiraSyllable)))
                mains.emplace_back(RnOfTira(&tira), TtOfTira(&tira), tira.metrics, (tira.grf & fTiraLocal) != 0);
        }
        std::sort(model.begin(), model.end());
        std::sort(mains.begin(), mains.end());
        EXPECT_EQ(mains, model);
        TixClose(ptix);
    }
}

// Two indexes holding inserts at once share one memory bound: when the larger one cannot spill
// (every name its runs could take is a folder), the other spills for both in small runs; each
// index holds what one insert per entry makes.
TEST_F(TixTest, HeldIndexesShareOneBoundAndOneThatCannotSpillLeavesTheOther)
{
    std::vector<int32_t> rns;
    for (int f = 0; f < 3; f++)
        for (int i = 0; i < 40; i++)
            rns.push_back(AddRec(("get_" + Key36(i) + "Block").c_str(), rnChainEnd, f, ttFunction));
    for (int32_t rn : rns)
        ASSERT_GE(rn, 0);
    Tix* ptixRef = TixCreate((base + "ref").c_str());
    ASSERT_NE(ptixRef, nullptr);
    for (int32_t rn : rns)
        ASSERT_EQ(Insert(ptixRef, rn), 1);
    const std::vector<std::string> want = EntryBytes(ptixRef);
    TixClose(ptixRef);

    std::string baseA = base + "a", baseB = base + "b";
    for (int n = 0; n < 1000; n++)
        ASSERT_TRUE(::CreateDirectoryW(WszFromUtf8(baseA + "r" + std::to_string(n)).c_str(), nullptr));
    Tix* ptixA = TixCreate(baseA.c_str());
    Tix* ptixB = TixCreate(baseB.c_str());
    ASSERT_TRUE(ptixA && ptixB);
    ASSERT_TRUE(FTixHoldInserts(ptixA));
    ASSERT_TRUE(FTixHoldInserts(ptixB));
    for (int32_t rn : rns)
        ASSERT_EQ(Insert(ptixA, rn), 1);
    SetTixLoadBoundForTest(2000);   // far below what A holds
    for (int32_t rn : rns)
        ASSERT_EQ(Insert(ptixB, rn), 1);
    WIN32_FIND_DATAW fd;
    HANDLE h = ::FindFirstFileW(WszFromUtf8(baseB + "r*").c_str(), &fd);
    EXPECT_NE(h, INVALID_HANDLE_VALUE) << "B spilled for both";
    if (h != INVALID_HANDLE_VALUE)
        ::FindClose(h);
    EXPECT_TRUE(FTixHoldsInserts(ptixA)) << "A, asked by B, could not spill and still holds";
    SetTixLoadBoundForTest(-1);
    EXPECT_EQ(TixFlush(ptixA, false), 1);
    EXPECT_EQ(TixFlush(ptixB, false), 1);
    EXPECT_EQ(EntryBytes(ptixA), want);
    EXPECT_EQ(EntryBytes(ptixB), want);
    TixClose(ptixA);
    TixClose(ptixB);
}

namespace {

std::string FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int cStopsAsked = 0;
bool FStopAlways()
{
    ++cStopsAsked;
    return true;
}

}  // namespace

// A held write stopped after every step and resumed leaves both files byte for byte as one
// uninterrupted write does: into an empty index (blocks) and a filled one (one insert per entry),
// with the entries in memory (the stopped write sorts them in chunks) and in sorted runs; between
// the steps the count holds every entry.
TEST_F(TixTest, AHeldWriteStoppedAtEveryStepLeavesTheFilesOfOneWrite)
{
    std::vector<int32_t> rns;
    for (int i = 0; i < 700; i++)
        rns.push_back(AddRec(i % 3 ? "get" + Key36(i * 7919 % 700) + "_" + Key36(i % 5) : "Zed" + Key36(i), rnChainEnd,
                             i % 4, ttFunction, false, i % 2));
    for (int32_t rn : rns) {
        ASSERT_GE(rn, 0);
    }
    int n = 0;
    for (bool fRuns : {false, true}) {
        for (bool fFilledFirst : {false, true}) {
            SCOPED_TRACE(std::string(fRuns ? "sorted runs" : "in memory") + (fFilledFirst ? ", filled index" : ", empty index"));
            std::string rgFiles[2][2];
            int32_t cWant = 0;
            for (bool fStepped : {false, true}) {
                std::string b = base + std::to_string(n++);
                Tix* ptix = TixCreate(b.c_str());
                ASSERT_NE(ptix, nullptr);
                SetTixLoadBoundForTest(fRuns ? 4000 : -1);
                SetTixSortChunkForTest(fStepped ? 97 : 0);
                ASSERT_TRUE(FTixHoldInserts(ptix));
                for (size_t i = 0; i < rns.size(); i++) {
                    ASSERT_EQ(Insert(ptix, rns[i]), 1) << i;
                    if (fFilledFirst && i == 60) {
                        ASSERT_EQ(TixWriteHeld(ptix), 1);
                    }
                }
                if (!fStepped) {
                    cWant = CTixEntriesWithHeld(ptix);
                    ASSERT_EQ(TixWriteHeld(ptix), 1);
                    EXPECT_EQ(ptix->cTira, cWant);
                } else {
                    int cSteps = 0, r;
                    cStopsAsked = 0;
                    while ((r = TixWriteHeldInSteps(ptix, FStopAlways)) == -1) {
                        ++cSteps;
                        EXPECT_EQ(CTixEntriesWithHeld(ptix), cWant) << cSteps;
                        if (cSteps == 2) {
                            EXPECT_LT(ptix->cTira, cWant);
                        }
                    }
                    EXPECT_EQ(r, 1);
                    EXPECT_EQ(cStopsAsked, cSteps);
                    // The sort, then a block or a block's worth of inserts a step.
                    EXPECT_GE(cSteps, cWant / cTiraPerTxb - (fFilledFirst ? 2 : 0));
                    EXPECT_EQ(ptix->cTira, cWant);
                    EXPECT_EQ(TixWriteHeldInSteps(ptix, FStopAlways), 1);   // nothing left
                }
                SetTixLoadBoundForTest(-1);
                SetTixSortChunkForTest(0);
                ASSERT_EQ(TixFlush(ptix, false), 1);
                TixClose(ptix);
                rgFiles[fStepped][0] = FileBytes(b + "d");
                rgFiles[fStepped][1] = FileBytes(b + "b");
            }
            EXPECT_GT(cWant, 4 * cTiraPerTxb);
            EXPECT_GT(rgFiles[0][1].size(), 4u * cbTxb);
            EXPECT_TRUE(rgFiles[0][0] == rgFiles[1][0]) << "directory files differ";
            EXPECT_TRUE(rgFiles[0][1] == rgFiles[1][1]) << "block files differ";
        }
    }
}

// A held write stopped midway is ended by the next other use of the index: a lookup finds every
// held entry, and an insert, a delete or a flush in between leaves what one change per entry
// makes.
TEST_F(TixTest, AnyUseOfTheIndexBetweenTheStepsOfAHeldWriteSeesEveryHeldEntry)
{
    std::vector<int32_t> rns;
    std::vector<std::string> names;
    for (int i = 0; i < 600; i++) {
        names.push_back("sym" + Key36(i * 37 % 600));
        rns.push_back(AddRec(names.back(), rnChainEnd, i % 3));
        ASSERT_GE(rns.back(), 0);
    }
    int32_t rnLate = AddRec("lateComer", rnChainEnd, 1);
    ASSERT_GE(rnLate, 0);
    enum Use { lookup, insert, remove, flush };
    int n = 0;
    std::vector<std::string> want[4];
    for (bool fFilledFirst : {false, true}) {
        for (Use use : {lookup, insert, remove, flush}) {
            SCOPED_TRACE(std::to_string((int)use) + (fFilledFirst ? ", filled index" : ", empty index"));
            // What one change per entry makes.
            Tix* ptixWant = TixCreate((base + std::to_string(n++)).c_str());
            ASSERT_NE(ptixWant, nullptr);
            for (int32_t rn : rns) {
                ASSERT_EQ(Insert(ptixWant, rn), 1);
            }
            if (use == insert) {
                ASSERT_EQ(Insert(ptixWant, rnLate), 1);
            }
            if (use == remove) {
                ASSERT_EQ(Change(ptixWant, opTixDelete, rns[5]), 1);
            }
            want[use] = EntryBytes(ptixWant);
            TixClose(ptixWant);

            Tix* ptix = TixCreate((base + std::to_string(n++)).c_str());
            ASSERT_NE(ptix, nullptr);
            ASSERT_TRUE(FTixHoldInserts(ptix));
            for (size_t i = 0; i < rns.size(); i++) {
                ASSERT_EQ(Insert(ptix, rns[i]), 1);
                if (fFilledFirst && i == 40) {
                    ASSERT_EQ(TixWriteHeld(ptix), 1);
                }
            }
            for (int k = 0; k < 3; k++) {
                ASSERT_EQ(TixWriteHeldInSteps(ptix, FStopAlways), -1);
            }
            ASSERT_LT(ptix->cTira, (int32_t)want[lookup].size());
            switch (use) {
            case lookup:
                for (const std::string& name : names) {
                    Sad sad = SadOf(name);
                    int iBlock, iPos;
                    EXPECT_EQ(TixFind(ptix, &src, &sad, -1, -1, false, &iBlock, &iPos), 1) << name;
                }
                break;
            case insert:
                ASSERT_EQ(Insert(ptix, rnLate), 1);
                break;
            case remove:
                ASSERT_EQ(Change(ptix, opTixDelete, rns[5]), 1);
                break;
            case flush:
                ASSERT_EQ(TixFlush(ptix, false), 1);
                break;
            }
            if (use != insert) {
                EXPECT_EQ(ptix->cTira, (int32_t)want[use].size());
            }
            // Nothing is left of the stopped write; the late insert is held on its own.
            cStopsAsked = 0;
            int r;
            while ((r = TixWriteHeldInSteps(ptix, FStopAlways)) == -1) {
            }
            EXPECT_EQ(r, 1);
            EXPECT_EQ(cStopsAsked, use == insert ? 1 : 0);
            EXPECT_EQ(EntryBytes(ptix), want[use]);
            TixClose(ptix);
        }
    }
}

// Random inserts, deletes, lookups, flushes and held writes stopped after a few steps, against
// one change per entry: the entries come out the same, and every lookup finds its live record.
TEST_F(TixTest, RandomChangesAmongStoppedHeldWritesLeaveWhatOneChangePerEntryMakes)
{
    const char* rgszStem[] = {"Foo", "foo", "_foo", "get_get", "x", "Key_Value"};
    std::mt19937 rng(9);
    std::vector<int32_t> rns;
    std::vector<std::string> names;
    for (int i = 0; i < 900; i++) {
        names.push_back(std::string(rgszStem[rng() % 6]) + (rng() % 3 ? Key36((int)(rng() % 200)) : ""));
        rns.push_back(AddRec(names.back(), rnChainEnd, (int32_t)(rng() % 4), ttFunction, false, (int)(rng() % 2)));
        ASSERT_GE(rns.back(), 0);
    }
    for (int round = 0; round < 4; round++) {
        SCOPED_TRACE(round);
        Tix* ptixWant = TixCreate((base + "w" + std::to_string(round)).c_str());
        Tix* ptix = TixCreate((base + "h" + std::to_string(round)).c_str());
        ASSERT_TRUE(ptixWant && ptix);
        SetTixLoadBoundForTest(round % 2 ? 3000 : -1);
        SetTixSortChunkForTest(round < 2 ? 13 : 0);
        ASSERT_TRUE(FTixHoldInserts(ptix));
        std::vector<size_t> live, left(rns.size());
        for (size_t i = 0; i < left.size(); i++)
            left[i] = i;
        std::shuffle(left.begin(), left.end(), rng);
        for (int op = 0; op < 700; op++) {
            unsigned k = rng() % 100;
            if (k < 60 && !left.empty()) {
                size_t i = left.back();
                left.pop_back();
                ASSERT_EQ(Insert(ptixWant, rns[i]), 1);
                ASSERT_EQ(Insert(ptix, rns[i]), 1);
                live.push_back(i);
            } else if (k < 72 && !live.empty()) {
                size_t j = rng() % live.size();
                ASSERT_EQ(Change(ptixWant, opTixDelete, rns[live[j]]), 1);
                ASSERT_EQ(Change(ptix, opTixDelete, rns[live[j]]), 1) << op;
                live.erase(live.begin() + (ptrdiff_t)j);
            } else if (k < 90) {
                int cSteps = 1 + (int)(rng() % 4);
                int r = 0;
                for (int s = 0; s < cSteps && (r = TixWriteHeldInSteps(ptix, FStopAlways)) == -1; s++) {
                }
                ASSERT_NE(r, 0);
            } else if (k < 97 && !live.empty()) {
                Sad sad = SadOf(names[live[rng() % live.size()]]);
                int iBlock, iPos;
                EXPECT_EQ(TixFind(ptix, &src, &sad, -1, -1, false, &iBlock, &iPos), 1) << op;
            } else {
                ASSERT_EQ(TixFlush(ptix, false), 1);
            }
        }
        EXPECT_EQ(CTixEntriesWithHeld(ptix), ptixWant->cTira);
        std::vector<std::string> want = EntryBytes(ptixWant);
        EXPECT_EQ(EntryBytes(ptix), want);
        SetTixLoadBoundForTest(-1);
        SetTixSortChunkForTest(0);
        TixClose(ptixWant);
        TixClose(ptix);
    }
}

// A held write long enough to flush its blocks midway (as inserts would) stops inside that flush
// too, and still leaves both files as one uninterrupted write does.
TEST_F(TixTest, AHeldWriteStopsInsideItsFlushesMidwayAndLeavesTheFilesOfOneWrite)
{
    std::vector<int32_t> rns;
    for (int i = 0; i < 60000; i++) {
        rns.push_back(AddRec("get" + Key36(i * 7 % 60000) + "Name" + Key36(i % 977), rnChainEnd, i % 5));
        ASSERT_GE(rns.back(), 0);
    }
    std::string rgFiles[2][2];
    int32_t cWant = 0;
    int cStepsWithoutFlushes = 0;
    for (bool fStepped : {false, true}) {
        std::string b = base + (fStepped ? "s" : "o");
        Tix* ptix = TixCreate(b.c_str());
        ASSERT_NE(ptix, nullptr);
        ASSERT_TRUE(FTixHoldInserts(ptix));
        for (int32_t rn : rns) {
            ASSERT_EQ(Insert(ptix, rn, grfTixMain | grfTixSyllables), 1);
        }
        if (!fStepped) {
            cWant = CTixEntriesWithHeld(ptix);
            ASSERT_EQ(TixWriteHeld(ptix), 1);
            // The sort's chunks and one step a block.
            cStepsWithoutFlushes = (cWant + (1 << 15) - 1) / (1 << 15) + CTxbOfTix(ptix);
        } else {
            int cSteps = 1, r;
            while ((r = TixWriteHeldInSteps(ptix, FStopAlways)) == -1) {
                ++cSteps;
            }
            EXPECT_EQ(r, 1);
            EXPECT_EQ(ptix->cTira, cWant);
            // Each flush midway takes two steps more.
            EXPECT_GE(cSteps, cStepsWithoutFlushes + 2 * (CTxbOfTix(ptix) / (cTixNewBlocksBeforeFlush + 1)));
        }
        ASSERT_EQ(TixFlush(ptix, false), 1);
        TixClose(ptix);
        rgFiles[fStepped][0] = FileBytes(b + "d");
        rgFiles[fStepped][1] = FileBytes(b + "b");
    }
    EXPECT_GT(cWant, 2 * (cTixNewBlocksBeforeFlush + 1) * cTiraPerTxb);
    EXPECT_TRUE(rgFiles[0][0] == rgFiles[1][0]) << "directory files differ";
    EXPECT_TRUE(rgFiles[0][1] == rgFiles[1][1]) << "block files differ";
}
