// Stl string lists: the hash index kept right through inserts, deletes, replacements and sorts;
// sorted and linear searches; copies and inserts of lists; data entries; the name dictionary.
#include <gtest/gtest.h>
#include "toolbox/dd.h"
#include "toolbox/erc.h"
#include "toolbox/heap.h"
#include "toolbox/stl.h"
#include "toolbox/stldata.h"
#include "toolbox/strings.h"
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string Name(const Stl* stl, int i)
{
    char sz[256];
    GetStlSz(stl, i, sz);
    return sz;
}

std::vector<std::string> Names(const Stl* stl)
{
    std::vector<std::string> v;
    for (int i = 0; i < stl->count; ++i)
        v.push_back(Name(stl, i));
    return v;
}

// Every entry is found through the index, by its own spelling and in capitals.
void ExpectIndexFindsAll(Stl* stl, const char* szWhen)
{
    for (int i = 0; i < stl->count; ++i) {
        std::string name = Name(stl, i);
        EXPECT_EQ(PstleHashLookup(stl, name.c_str(), true), PstleAt(stl, i)) << szWhen << ": " << name;
        std::string upper = name;
        for (char& ch : upper)
            ch = (char)toupper((unsigned char)ch);
        EXPECT_EQ(IStlHashLookup(stl, upper.c_str(), false), i) << szWhen << ": " << upper;
    }
}

TEST(StlTest, HashIndexFollowsEveryChange)
{
    Stl* stl = HstlNewHashed(4, 7);   // few buckets: long chains
    ASSERT_NE(stl, nullptr);
    for (int k = 0; k < 60; ++k) {
        char sz[32];
        snprintf(sz, sizeof sz, "name%02d_%c", (k * 37) % 60, 'a' + k % 26);
        ASSERT_EQ(FInsertSzInStl(stl, k % 3 ? -1 : 0, sz, k), 1);
        if (k % 10 == 0)
            ExpectIndexFindsAll(stl, "inserting");   // every insert moves the store
    }
    ExpectIndexFindsAll(stl, "inserted");
    EXPECT_EQ(stl->cBuckets, 7u);

    std::string gone = Name(stl, 5);
    DeleteFromStl(stl, 5);
    DeleteFromStl(stl, 0);
    EXPECT_EQ(PstleHashLookup(stl, gone.c_str(), false), nullptr);
    ExpectIndexFindsAll(stl, "deleted");

    std::string old = Name(stl, 3);
    unsigned char st[] = {7, 'r', 'e', 'p', 'l', 'a', 'c', 'e'};
    ASSERT_EQ(FPutStInStl(stl, 3, st, 99), 1);
    EXPECT_EQ(PstleHashLookup(stl, old.c_str(), false), nullptr);
    EXPECT_EQ(PstleHashLookup(stl, "REPLACE", false)->val, 99);
    EXPECT_EQ(PstleHashLookup(stl, "REPLACE", true), nullptr);   // exact: case counts

    SortStlByName(stl);
    ExpectIndexFindsAll(stl, "sorted");
    for (int i = 1; i < stl->count; ++i)
        EXPECT_LT(CompareNameSt(PstleAt(stl, i - 1)->st, PstleAt(stl, i)->st), 0);
    SortStlByValue(stl);
    for (int i = 1; i < stl->count; ++i)
        EXPECT_LT(PstleAt(stl, i - 1)->val, PstleAt(stl, i)->val);
    SwapStlEntries(stl, 0, 1);
    ExpectIndexFindsAll(stl, "swapped");

    Stl* stlCopy = HstlCopy(stl);
    EXPECT_EQ(Names(stlCopy), Names(stl));
    EXPECT_EQ(stlCopy->cBuckets, 7u);
    ExpectIndexFindsAll(stlCopy, "copied");
    ASSERT_EQ(FRebuildStlHash(stlCopy, 211), 1);
    EXPECT_EQ(stlCopy->cBuckets, 211u);
    ExpectIndexFindsAll(stlCopy, "rebuilt");
    EmptyStl(stlCopy);
    EXPECT_EQ(PstleHashLookup(stlCopy, "replace", false), nullptr);
    FreeHstl(stlCopy);

    // A list without a bucket count gets 101 at its first lookup.
    Stl* stlPlain = HstlNew(0);
    FAppendSzInStl(stlPlain, "Solo", 1);
    EXPECT_EQ(stlPlain->cBuckets, 0u);
    EXPECT_EQ(IStlHashLookup(stlPlain, "solo", false), 0);
    EXPECT_EQ(stlPlain->cBuckets, 101u);
    EXPECT_EQ(IStlHashLookup(stlPlain, "sol", false), -1);
    FreePhstl(&stlPlain);
    EXPECT_EQ(stlPlain, nullptr);
    FreeHstl(stl);
}

TEST(StlTest, SortedAndLinearSearches)
{
    Stl* stl = HstlNew(0);
    for (const char* sz : {"delta", "Alpha", "_charlie", "bravo", "echo"})
        ASSERT_EQ(FInsertSzInSortedStl(stl, sz, (int32_t)strlen(sz)), 1);
    EXPECT_EQ(Names(stl), (std::vector<std::string>{"Alpha", "bravo", "_charlie", "delta", "echo"}));
    int i = -1;
    EXPECT_EQ(FFindSzInSortedStl(stl, "CHARLIE", &i), 0);   // the underscore breaks the tie
    EXPECT_EQ(FFindSzInSortedStl(stl, "_CHARLIE", &i), 1);
    EXPECT_EQ(i, 2);
    EXPECT_EQ(FFindSzInSortedStl(stl, "zulu", &i), 0);
    EXPECT_EQ(i, 5);
    EXPECT_EQ(FFindSzInSortedStlCase(stl, "alpha", &i), 0);
    EXPECT_EQ(FFindSzInSortedStlCase(stl, "Alpha", &i), 1);

    // Linear searches go in store order: after a sort the first stored match wins.
    FInsertSzInStl(stl, 0, "ECHO", 100);
    EXPECT_EQ(FSearchSzInStl(stl, "echo", &i, nullptr), 1);
    EXPECT_EQ(i, 5);   // stored before "ECHO"
    EXPECT_EQ(FFindValInStl(stl, 100, &i), 1);
    EXPECT_EQ(i, 0);
    EXPECT_EQ(FFindValInStl(stl, 12345, &i), 0);

    ShiftStlValues(stl, 5, 1000);
    int32_t val;
    char sz[256];
    GetStlSzAndValue(stl, 1, sz, &val);
    EXPECT_EQ(val, 1005);   // "Alpha", 5
    GetStlSzAndValue(stl, 2, sz, &val);
    EXPECT_EQ(val, 1005);   // "bravo", 5
    GetStlSzAndValue(stl, 4, sz, &val);
    EXPECT_EQ(val, 1005);   // "delta", 5
    EXPECT_EQ(PstleAt(stl, 5)->val, 4);   // "echo", below the threshold

    // Out of range: the empty entry.
    EXPECT_EQ(PstleAt(stl, -1)->val, 0);
    EXPECT_EQ(PstleAt(stl, -1)->st[0], 0);
    val = 9;
    GetStlSzAndValue(stl, 99, sz, &val);
    EXPECT_STREQ(sz, "");
    EXPECT_EQ(val, 0);
    unsigned char stz[257];
    GetStlStz(stl, 0, stz);
    EXPECT_EQ(stz[0], 4);
    EXPECT_STREQ((char*)stz + 1, "ECHO");

    // Names are cut at 255; IInsertSzInStl gives the index.
    std::string longName(300, 'x');
    EXPECT_EQ(IInsertSzInStl(stl, -7, longName.c_str(), 0), 6);
    EXPECT_EQ(PstleAt(stl, 6)->st[0], 255);
    FreeHstl(stl);
}

TEST(StlTest, ListsIntoListsAndEquality)
{
    Stl* stl = HstlNew(1);
    FAppendSzInStl(stl, "one", 1);
    FAppendSzInStl(stl, "two", 2);
    ASSERT_EQ(FInsertStlInStl(stl, stl, 1, false, 0), 1);   // into itself
    EXPECT_EQ(Names(stl), (std::vector<std::string>{"one", "one", "two", "two"}));
    EXPECT_EQ(PstleAt(stl, 2)->val, 2);

    Stl* stl2 = HstlNew(0);
    ASSERT_EQ(FInsertStlInStl(stl2, stl, -1, true, 7), 1);
    EXPECT_EQ(Names(stl2), Names(stl));
    EXPECT_EQ(PstleAt(stl2, 3)->val, 7);
    EXPECT_EQ(FEqualStl(stl, stl2, CompareNameSt, false), 0);   // stl's store order differs
    Stl* stl3 = HstlNew(0);
    for (int i = 0; i < stl2->count; ++i)
        FInsertStleFrom(stl3, -1, stl2, i);
    EXPECT_EQ(FEqualStl(stl2, stl3, CompareNameSt, true), 1);
    PstleAt(stl3, 2)->val = 8;
    EXPECT_EQ(FEqualStl(stl2, stl3, CompareNameSt, true), 0);
    EXPECT_EQ(FEqualStl(stl2, stl3, CompareNameSt, false), 1);
    EXPECT_EQ(FInsertStleFrom(stl3, 0, stl2, 4), 0);

    // The source of an insert may be an entry of the list, while its store grows.
    CompactPlv(stl3);
    ASSERT_EQ(FInsertInStl(stl3, 0, PstleAt(stl3, 3)->st, 0), 1);
    EXPECT_EQ(Name(stl3, 0), "two");

    StlMoveFrom(stl2, stl3);   // stl3's header is gone
    EXPECT_EQ(Names(stl2), (std::vector<std::string>{"two", "one", "one", "two", "two"}));
    EXPECT_EQ(IStlHashLookup(stl2, "ONE", false), 2);   // of equal names, the one stored last
    FreeHstl(stl2);
    FreeHstl(stl);
}

TEST(StlTest, InsertsLeaveTraceRecords)
{
    // The whole life of the list lies in trace mode, so that the heap's byte count balances.
    SetTraceMode(true);
    ResetTraceBuffer();
    uint32_t cbHeld = CbHeapAllocated();
    Stl* stl = HstlNew(0);
    FInsertSzInStl(stl, -1, "a", 0);
    FInsertSzInStl(stl, -1, "b", 0);
    unsigned char st[] = {1, 'c'};
    FInsertInStl(stl, -1, st, 0);
    FreeHstl(stl);
    EXPECT_EQ(CbHeapAllocated(), cbHeld);
    SetTraceMode(false);
    std::string trace = SzTraceBuffer();
    EXPECT_NE(trace.find("FInsertSzInStl:  size=1"), std::string::npos) << trace;
    EXPECT_NE(trace.find("FInsertInStl:  size=2"), std::string::npos) << trace;
}

TEST(StlDataTest, DataAfterTheString)
{
    Stl* stl = HstlNew(0);
    const int32_t rgData[] = {11, 22, 33};
    ASSERT_EQ(FInsertSzDataInStl(stl, -1, "with", 1, rgData, sizeof rgData), 1);
    ASSERT_EQ(FInsertSzInStl(stl, -1, "plain", 2), 1);
    ASSERT_EQ(FInsertSzDataInStl(stl, 0, "zeroed", 3, nullptr, 4), 1);
    EXPECT_EQ(CbStlData(stl, 1), 12);
    EXPECT_TRUE(FStleHasMore(PstleAt(stl, 1)));
    EXPECT_FALSE(FStleHasMore(PstleAt(stl, 2)));
    EXPECT_EQ(CbStlData(stl, 0), 4);

    char sz[256];
    int32_t rgOut[3] = {};
    auto* pvInPlace = (int32_t*)PvGetSzDataFromStl(stl, 1, sz, rgOut);
    EXPECT_STREQ(sz, "with");
    EXPECT_EQ(rgOut[2], 33);
    int32_t v;
    memcpy(&v, pvInPlace + 1, 4);
    EXPECT_EQ(v, 22);

    const int32_t one = 44;
    unsigned char st[] = {3, 'n', 'e', 'w'};
    ASSERT_EQ(FPutStDataInStl(stl, 1, st, 5, &one, 4), 1);
    EXPECT_EQ(Names(stl), (std::vector<std::string>{"zeroed", "new", "plain"}));
    EXPECT_EQ(CbStlData(stl, 1), 4);
    unsigned char stOut[256];
    PvGetStDataFromStl(stl, 1, stOut, &v);
    EXPECT_EQ(v, 44);
    EXPECT_EQ(stOut[0], 3);
    EXPECT_EQ(FPutStDataInStl(stl, 3, st, 5, &one, 4), 0);   // no such entry
    FreeHstl(stl);
}

TEST(DdTest, NamesToNumbersAndBack)
{
    // Without an index: kept in order, duplicates refused, looked up ignoring case.
    Dd* dd = DdNew(0, 0, 0);
    int32_t rgval[] = {10, 20, 30, 40};
    ASSERT_EQ(FDdInsert(dd, "Open", &rgval[0]), 1);
    ASSERT_EQ(FDdInsert(dd, "close", &rgval[1]), 1);
    ASSERT_EQ(FDdInsert(dd, "_open", &rgval[2]), 1);   // leading underscores make it another name
    EXPECT_EQ(FDdInsert(dd, "OPEN", &rgval[3]), 0);
    EXPECT_EQ(Names(dd), (std::vector<std::string>{"close", "Open", "_open"}));
    int32_t val = 0;
    EXPECT_EQ(FDdLookup(dd, "open", &val), 1);
    EXPECT_EQ(val, 10);
    EXPECT_EQ(FDdLookup(dd, "_OPEN", &val), 1);
    EXPECT_EQ(val, 30);
    EXPECT_EQ(FDdLookup(dd, "save", &val), 0);
    EXPECT_EQ(dd->cBuckets, 0u);
    FreeDd(dd);

    // With one: appended, and a lookup meets the later of two equal names.
    dd = DdNew(0, 0, 31);
    ASSERT_EQ(FDdInsert(dd, "Open", &rgval[0]), 1);
    ASSERT_EQ(FDdInsert(dd, "open", &rgval[3]), 1);
    EXPECT_EQ(dd->count, 2);
    EXPECT_EQ(FDdLookup(dd, "OPEN", &val), 1);
    EXPECT_EQ(val, 40);
    std::string longName(300, 'n');
    ASSERT_EQ(FDdInsert(dd, longName.c_str(), &rgval[1]), 1);
    EXPECT_EQ(FDdLookup(dd, longName.c_str(), &val), 1);
    EXPECT_EQ(val, 20);
    EXPECT_EQ(PstleDdLookup(dd, "other"), nullptr);
    FreeDd(dd);
}

} // namespace
