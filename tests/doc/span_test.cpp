// Spans: shifting on line edits, the lookups, the saved image and damaged images.
#include <gtest/gtest.h>
#include "testutil.h"
#include "doc/docedit.h"
#include "doc/span.h"
#include "toolbox/erc.h"
#include "toolbox/file.h"
#include "toolbox/heap.h"
#include <memory>
#include <string>

namespace {

using SpansPtr = std::unique_ptr<Spans>;

std::string Dump(const Spans* p)
{
    std::string s;
    for (int i = 0; i < p->Count(); ++i) {
        const SpanEntry* e = p->At(i);
        s += (s.empty() ? "" : " ") + std::to_string(e->lnStart) + "." + std::to_string(e->ichStart) + "-" +
             std::to_string(e->lnEnd) + "." + std::to_string(e->ichEnd) + "=" + std::to_string(e->value);
    }
    return s;
}

SpansPtr Make(std::initializer_list<SpanEntry> entries)
{
    SpansPtr p(PspansNew(nullptr, 0));
    EXPECT_TRUE(p);
    for (const SpanEntry& e : entries)
        EXPECT_GE(p->Append(&e), 0);
    return p;
}

TEST(SpansTest, DeletionMovesShrinksAndDeletes)
{
    SpansPtr p = Make({{5, 0, 6, 0, 1}, {10, 0, 12, 0, 2}, {11, 3, 15, 2, 3}, {20, 1, 30, 4, 4}, {40, 0, 40, 9, 5}});
    // Inserting lines deletes nothing, not even a single-line entry.
    p->OnDocEdit(kedInsert, 0, 0);
    EXPECT_EQ(Dump(p.get()), "6.0-7.0=1 11.0-13.0=2 12.3-16.2=3 21.1-31.4=4 41.0-41.9=5");
    p->OnDocEdit(kedDelete, 0, 0);
    // Lines 10..12 deleted.
    p->OnDocEdit(kedDelete, 10, 12);
    EXPECT_EQ(Dump(p.get()), "5.0-6.0=1 10.3-12.2=3 17.1-27.4=4");
    p->OnDocEdit(kedWhole, 0, lnWholeDoc);
    EXPECT_EQ(p->Count(), 0);
}

TEST(SpansTest, LookupsOfNestedSpans)
{
    SpansPtr p = Make({{2, 0, 9, 0, 1}, {2, 0, 4, 5, 2}, {3, 1, 3, 8, 3}, {7, 0, 8, 0, 4}});
    // FindAt tests only the entry the search by start lands on.
    // FindAt tests only the entry the search by start lands on: of the two starting at (2, 0)
    // the search meets the second; (5, 0) lands on span 3, which does not hold it.
    EXPECT_EQ(p->FindAt(LnIch{2, 0})->value, 2);
    EXPECT_EQ(p->FindAt(LnIch{3, 5})->value, 3);
    EXPECT_EQ(p->FindAt(LnIch{5, 0}), nullptr);
    EXPECT_EQ(p->FindAt(LnIch{1, 9}), nullptr);
    EXPECT_EQ(p->FindInnermost(LnIch{3, 2})->value, 3);
    EXPECT_EQ(p->FindInnermost(LnIch{4, 0})->value, 2);
    EXPECT_EQ(p->FindInnermost(LnIch{7, 3})->value, 4);
    EXPECT_EQ(p->FindInnermost(LnIch{8, 0})->value, 1);   // the end of span 4 is not in it
    EXPECT_EQ(p->FindInnermost(LnIch{9, 0}), nullptr);
    EXPECT_EQ(p->FindInnermost(LnIch{0, 0}), nullptr);
    EXPECT_EQ(p->FindStartingAt(LnIch{3, 1})->value, 3);
    EXPECT_EQ(p->FindExact(LnIch{2, 0}, LnIch{4, 5})->value, 2);
    EXPECT_EQ(p->FindExact(LnIch{2, 0}, LnIch{4, 6}), nullptr);
}

TEST(SpansTest, SizesPastTwoBillionStillCompare)
{
    // 32-bit sizes of these two would wrap and make the outer span look smaller.
    SpansPtr p = Make({{1, 0, 600000, 0, 1}, {2, 0, 599000, 0, 2}});
    EXPECT_EQ(p->FindInnermost(LnIch{3, 0})->value, 2);
    // Out of start order after a deletion, the innermost is still found.
    SpansPtr q = Make({{10, 50, 20, 0, 1}, {11, 0, 12, 9, 2}, {12, 2, 13, 0, 3}});
    q->ShiftLines(10, -3);
    EXPECT_EQ(Dump(q.get()), "10.50-17.0=1");
    SpansPtr r = Make({{11, 50, 30, 0, 1}, {12, 2, 25, 0, 2}});
    r->ShiftLines(10, -3);
    EXPECT_EQ(Dump(r.get()), "10.50-27.0=1 10.2-22.0=2");
    EXPECT_EQ(r->FindInnermost(LnIch{10, 60})->value, 2);
}

class SpansImage : public HeapStateTest {
protected:
    void SetUp() override
    {
        HeapStateTest::SetUp();
        fn = OpenFnRW((dir / "spans.bin").c_str(), true);
        ASSERT_NE(fn, fnNil);
    }
    void TearDown() override
    {
        CloseFn(fn);
        HeapStateTest::TearDown();
    }
    TempDir dir;
    Fn fn = fnNil;
};

TEST_F(SpansImage, RoundTripsAndRefusesDamage)
{
    SpansPtr p = Make({{1, 2, 3, 4, 5}, {6, 7, 8, 9, -1}});
    p->tag = 77;
    ASSERT_TRUE(p->Save(fn));
    EXPECT_EQ(CbOfFn(fn), 8u + 28u + 40u);
    SeekFn(fn, 0);
    Spans* pRead = nullptr;
    ASSERT_TRUE(PspansLoad(&pRead, fn, nullptr));
    SpansPtr read(pRead);
    EXPECT_EQ(read->tag, 77u);
    EXPECT_EQ(Dump(read.get()), Dump(p.get()));
    SpansPtr clone(read->Clone());
    ASSERT_TRUE(clone);
    EXPECT_EQ(Dump(clone.get()), Dump(p.get()));

    std::string img(CbOfFn(fn), '\0');
    SeekFn(fn, 0);
    ASSERT_TRUE(FReadFn(fn, img.data(), static_cast<uint32_t>(img.size())));
    auto fLoads = [&](const std::string& s) {
        TruncateFn(fn);
        EXPECT_TRUE(FWriteFn(fn, s.data(), static_cast<uint32_t>(s.size())));
        SeekFn(fn, 0);
        int32_t cBlocks = CHeapBlocks();
        Spans* pOwner = nullptr;
        bool f = PspansLoad(&pOwner, fn, nullptr);
        delete pOwner;
        EXPECT_EQ(CHeapBlocks(), cBlocks);
        ErcClear();
        return f;
    };
    for (size_t cb = 0; cb < img.size(); ++cb)
        EXPECT_FALSE(fLoads(img.substr(0, cb))) << cb;
    std::string bad = img;
    bad[4] = 24;   // element size word
    EXPECT_FALSE(fLoads(bad));
    bad = img;
    bad[16] = 24;  // the Plex's own element size
    EXPECT_FALSE(fLoads(bad));
    EXPECT_TRUE(fLoads(img));
    // A damaged grow step is not trusted: the list still grows by ordinary steps.
    bad = img;
    bad[8 + 12] = '\x7f';
    bad[8 + 15] = '\x7f';
    TruncateFn(fn);
    ASSERT_TRUE(FWriteFn(fn, bad.data(), static_cast<uint32_t>(bad.size())));
    SeekFn(fn, 0);
    Spans* pGrow = nullptr;
    ASSERT_TRUE(PspansLoad(&pGrow, fn, nullptr));
    SpansPtr grow(pGrow);
    SpanEntry e{9, 0, 10, 0, 0};
    for (int i = 0; i < 40; ++i)
        ASSERT_GE(grow->Append(&e), 0) << i;
    EXPECT_TRUE(FHeapReserveHeld());
}

TEST_F(SpansImage, AllocationFailuresLeaveTheListUnchanged)
{
    SpansPtr p = Make({});
    SpanEntry e{1, 0, 2, 0, 0};
    for (int i = 0; i < 16; ++i)
        ASSERT_EQ(p->Append(&e), i);
    SetHeapFailCountdown(0, 1000);
    EXPECT_EQ(p->Append(&e), -1);
    EXPECT_EQ(p->Clone(), nullptr);
    EXPECT_EQ(PspansNew(nullptr, 4), nullptr);
    SetHeapFailCountdown(0, 0);
    EXPECT_EQ(p->Count(), 16);
}

}  // namespace
