// Heap: minimum sizes, handle resizing, the reserve and its retaking, failure reporting and
// the statistics counters.
#include <gtest/gtest.h>
#include "testutil.h"
#include "toolbox/counter.h"
#include "toolbox/erc.h"
#include "toolbox/heap.h"
#include <cstring>
#include <thread>
#include <vector>

namespace {

// Pins down the heap's behaviour by making chosen allocations fail and reading back the pending
// error, the reserve and the block counters. SetHeapFailCountdown(n, c) lets n allocations through
// and then fails the next c, so (0, 1) fails a first attempt and (0, 2) its retry as well. Errors,
// reserve and counters outlive a single call, so the tests clear or retake them between steps and
// compare counts with a value read beforehand. The tests at the end need no forced failures: they
// run a counter from four threads and query the system's memory.
class HeapTest : public HeapStateTest {};

bool FAllZero(const void* pv, size_t cb)
{
    for (size_t i = 0; i < cb; ++i)
        if (((const uint8_t*)pv)[i])
            return false;
    return true;
}

TEST_F(HeapTest, SmallRequestsGetFourZeroedBytes)
{
    // A request for 0 bytes is rounded up to 4 and yields a real block, so null can only mean
    // failure.
    void* pv = PvAllocCb(0, true);
    ASSERT_NE(pv, nullptr);
    EXPECT_EQ(CbOfPv(pv), 4u);
    EXPECT_TRUE(FAllZero(pv, 4));
    FreePv(pv);

    int32_t cBefore = CHeapBlocks();
    HeapBlock* h = HAlloc(0);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->cb, 4u);
    EXPECT_EQ(CHeapBlocks(), cBefore + 1);
    FreePh(&h);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(CHeapBlocks(), cBefore);
    FreePv(nullptr);   // must not crash
}

TEST_F(HeapTest, ResizeRules)
{
    // Without the exact flag the result is the larger of the two sizes. With it the size is taken
    // literally, except for the minimum of 4: 100 to 2 gives 4.
    struct Case {
        uint32_t cbFrom, cbTo;
        bool fExact;
        uint32_t cbExpected;
    } cases[] = {
        {100, 50, false, 100},   // only grows without the exact flag
        {100, 50, true, 50},
        {100, 100, false, 100},
        {100, 300, false, 300},
        {100, 2, true, 4},
        {8, 70000, true, 70000},
    };
    for (const Case& c : cases) {
        HeapBlock* h = HAlloc(c.cbFrom);
        ASSERT_NE(h, nullptr);
        memset(h->pv, 0xAB, c.cbFrom);
        ASSERT_EQ(FResizeH(h, c.cbTo, c.fExact), 1);
        EXPECT_EQ(h->cb, c.cbExpected) << c.cbFrom << " -> " << c.cbTo;
        // Uses the size really given, not the one asked for: 100 to 2 keeps min(100, 4) = 4 bytes,
        // 100 to 300 keeps all 100.
        uint32_t cbKept = std::min(c.cbFrom, c.cbExpected);
        std::vector<uint8_t> expect(cbKept, 0xAB);
        EXPECT_EQ(memcmp(h->pv, expect.data(), cbKept), 0);
        if (c.cbExpected > c.cbFrom) {
            EXPECT_TRUE(FAllZero((uint8_t*)h->pv + c.cbFrom, c.cbExpected - c.cbFrom));
        }
        FreeH(h);
    }
}

TEST_F(HeapTest, DupCopiesTheData)
{
    // Six bytes are five letters and the terminator, so the copy can be compared as a string.
    HeapBlock* h = HAllocCopy(6, "abcde");
    HeapBlock* h2 = HDup(h);
    ASSERT_NE(h2, nullptr);
    EXPECT_NE(h2->pv, h->pv);
    EXPECT_STREQ((char*)h2->pv, "abcde");
    void* pv = nullptr;
    // The resize hands back the data pointer because the block may move; a pointer read before the
    // call must not be used after it.
    EXPECT_EQ(FResizeHGetPv(h2, 10000, &pv), 1);
    EXPECT_EQ(pv, h2->pv);
    FreeH(h);
    FreeH(h2);
}

TEST_F(HeapTest, FailureReleasesTheReserveAndRaisesLowMemory)
{
    // Both attempts fail: null, "Low Memory" pending, the reserve gone.
    SetHeapFailCountdown(0, 2);
    EXPECT_EQ(PvAlloc(100), nullptr);
    EXPECT_EQ(ErcGetLast(), ercLowMemory);
    EXPECT_TRUE(FErcLowMemory());
    EXPECT_FALSE(FHeapReserveHeld());

    // The reserve comes back at the 255th allocation after the release.
    ErcClear();
    std::vector<void*> blocks;
    // Makes 254 allocations, one short of the retake; the single PvAlloc after the check is the
    // 255th.
    for (int i = 1; i < 255; ++i)
        blocks.push_back(PvAlloc(16));
    EXPECT_FALSE(FHeapReserveHeld());
    blocks.push_back(PvAlloc(16));
    EXPECT_TRUE(FHeapReserveHeld());
    for (void* pv : blocks)
        FreePv(pv);
    EXPECT_FALSE(FErcPending());

    // Releasing with no reserve held raises nothing.
    HeapReleaseReserve();
    // Wipes whatever the first release raised, so the last check judges the second release alone.
    ErcClear();
    HeapReleaseReserve();
    EXPECT_FALSE(FErcPending());
}

TEST_F(HeapTest, SecondAttemptSucceedsButLeavesLowMemoryPending)
{
    // Only the first attempt fails. The retry delivers the block, so a non-null result does not
    // mean that no error is pending.
    SetHeapFailCountdown(0, 1);
    void* pv = PvAlloc(64);
    ASSERT_NE(pv, nullptr);
    EXPECT_EQ(ErcGetLast(), ercLowMemory);
    EXPECT_FALSE(FHeapReserveHeld());
    FreePv(pv);
}

// Suppression covers the heap's own "Low Memory" too: the error pending before stays, for plain
// and handle allocations alike, while the reserve is still given up.
TEST_F(HeapTest, SuppressedLowMemoryLeavesThePendingErrorAlone)
{
    static const char ercBefore[] = "Before the failure";
    struct Case {
        const char* name;
        int nSucceed, cFail;
        bool (*pfnFails)();
    } cases[] = {
        {"PvAlloc", 0, 2, [] { return PvAlloc(100) == nullptr; }},
        {"HAlloc", 1, 2, [] { return HAlloc(5000) == nullptr; }},
        {"PvReallocCb", 0, 0, [] {
             // The block to be resized must be allocated before failures start, so this case arms
             // the countdown itself and has 0, 0 in the table.
             void* pv = PvAlloc(8);
             SetHeapFailCountdown(0, 1);
             bool f = PvReallocCb(pv, 1 << 20) == nullptr;
             FreePv(pv);
             return f;
         }},
    };
    for (const Case& c : cases) {
        // The previous case gave the reserve up. Without taking it back, the check for its release
        // would pass without proving anything.
        FHeapReserve();
        ErcSet(ercBefore);
        SuppressLowMemoryErc();
        SetHeapFailCountdown(c.nSucceed, c.cFail);
        EXPECT_TRUE(c.pfnFails()) << c.name;
        UnsuppressLowMemoryErc();
        SetHeapFailCountdown(0, 0);
        EXPECT_EQ(ErcGetLast(), ercBefore) << c.name;
        EXPECT_FALSE(FErcLowMemory()) << c.name;
        EXPECT_FALSE(FHeapReserveHeld()) << c.name;
    }

    // Not suppressed any more: the same failure is recorded again.
    FHeapReserve();
    SetHeapFailCountdown(0, 2);
    EXPECT_EQ(PvAlloc(100), nullptr);
    EXPECT_EQ(ErcGetLast(), ercLowMemory);
}

TEST_F(HeapTest, FailedHandleAllocationCountsNothing)
{
    int32_t cBefore = CHeapBlocks();
    SetHeapFailCountdown(1, 2);   // the handle record succeeds, its data block fails twice
    EXPECT_EQ(HAlloc(5000), nullptr);
    EXPECT_EQ(CHeapBlocks(), cBefore);
    EXPECT_EQ(ErcGetLast(), ercLowMemory);

    HeapBlock* h = HAlloc(10);
    ASSERT_NE(h, nullptr);
    // One failure is enough here: a resize is not tried a second time.
    SetHeapFailCountdown(0, 1);
    EXPECT_EQ(FResizeH(h, 100000, false), 0);
    EXPECT_EQ(h->cb, 10u);   // unchanged on failure
    FreeH(h);
}

TEST_F(HeapTest, ReallocFailureKeepsTheOldBlock)
{
    char* pv = (char*)PvAllocCb(8, false);
    memcpy(pv, "1234567", 8);
    SetHeapFailCountdown(0, 1);
    // The result is not stored in pv, because on null the old block still belongs to the caller
    // and must be freed.
    EXPECT_EQ(PvReallocCb(pv, 1 << 20), nullptr);
    EXPECT_STREQ(pv, "1234567");
    FreePv(pv);
}

TEST_F(HeapTest, NoFreeModeSkipsFrees)
{
    HeapBlock* h = HAlloc(32);
    int32_t c = CHeapBlocks();
    BeginNoFree();
    EXPECT_TRUE(FNoFree());
    FreePh(&h);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(CHeapBlocks(), c);
    EndNoFree();
    EXPECT_FALSE(FNoFree());
}

TEST_F(HeapTest, TraceModeCountsBytes)
{
    SetTraceMode(true);
    uint32_t cb0 = CbHeapAllocated();
    void* pv = PvAlloc(1000);
    EXPECT_EQ(CbHeapAllocated(), cb0 + 1000);
    // Only the difference counts: 1000 grows to 3000, so the total rises by 2000.
    pv = PvReallocCb(pv, 3000);
    EXPECT_EQ(CbHeapAllocated(), cb0 + 3000);
    FreePv(pv);
    EXPECT_EQ(CbHeapAllocated(), cb0);
    SetTraceMode(false);
    pv = PvAlloc(1000);
    EXPECT_EQ(CbHeapAllocated(), cb0);
    FreePv(pv);
}

TEST(CounterTest, ConcurrentChangesAreNotLost)
{
    static Counter cnt;   // used before Init, as globals are during start-up
    EXPECT_EQ(cnt.Increment(), 1);
    // Takes the value back from 1 to 0, which the total at the end relies on.
    cnt.Init(0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            // Each round adds 3 - 1 - 1 = 1, so a thread ends at 20000 + 1 and four of them at
            // 80004. A single lost update would change the sum.
            for (int i = 0; i < 20000; ++i) {
                cnt.Add(3);
                cnt.Subtract(1);
                cnt.Decrement();
            }
            cnt.Increment();
        });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(cnt.Value(), 4 * 20000 + 4);
}

TEST(HeapWinTest, SystemMemoryFigures)
{
    EXPECT_GT(CbAvailVirtual(), 0u);
    void* pv = PvGlobalAlloc(64);
    ASSERT_NE(pv, nullptr);
    EXPECT_TRUE(FAllZero(pv, 64));
    GlobalFreePv(pv);
}

} // namespace
