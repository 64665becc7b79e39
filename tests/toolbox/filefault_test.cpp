// The open-file table under pressure and failure: copies while other files' pages are reordered,
// failed reads and write-backs, faults in mapped views, and the operations of the table that
// ordinary editing reaches only now and then.
#include <gtest/gtest.h>
#include "testutil.h"
#include "toolbox/erc.h"
#include "toolbox/file.h"
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string Bytes(size_t cb, unsigned seed)
{
    std::string s(cb, '\0');
    uint32_t x = seed * 2654435761u + 7;
    for (size_t i = 0; i < cb; i++) {
        x = x * 1103515245u + 12345u;
        s[i] = (char)(x >> 16);
    }
    return s;
}

std::string ReadAll(Fn fn)
{
    std::string s(CbOfFn(fn), '\0');
    SeekFn(fn, 0);
    EXPECT_TRUE(s.empty() || FReadFn(fn, s.data(), (uint32_t)s.size()));
    return s;
}

std::string Disk(const std::string& path)
{
    std::string s;
    EXPECT_TRUE(FReadWholeFile(path, &s)) << path;
    return s;
}

class FileFaultTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ErcClear();
        ClearFileStatus();
        EnableFileMapping(true);
        SetDiskCacheReorder(true);
        ASSERT_TRUE(FInitDiskCache(1024));
        ASSERT_EQ(CFnsOpen(), 0);
    }
    void TearDown() override
    {
        EXPECT_EQ(CFnsOpen(), 0) << "a test left files open";
        FInitDiskCache(1024);
        EnableFileMapping(true);
        ClearFileStatus();
        ErcClear();
    }
    TempDir dir;
};

// Writes the pages of fn in a scrambled order, so that its dirty pages sit out of slot order.
void WriteScrambled(Fn fn, const std::string& data)
{
    uint32_t cPages = (uint32_t)((data.size() + cbFilePage - 1) / cbFilePage);
    for (uint32_t k = 0; k < cPages; k++) {
        uint32_t page = (k * 5 + 3) % cPages;
        uint32_t ib = page * cbFilePage;
        SeekFn(fn, ib);
        ASSERT_TRUE(FWriteFn(fn, data.data() + ib, std::min<uint32_t>(cbFilePage, (uint32_t)data.size() - ib)));
    }
}

// The destination's writes evict dirty pages of a third file; their reorder must not touch the
// chunk being copied. Both roads that write back on the way: a plain write and the remap check.
TEST_F(FileFaultTest, CopyIsExactWhileAThirdFilesPagesAreReordered)
{
    ASSERT_TRUE(FInitDiskCache(64));
    ASSERT_EQ(CPagesOfDiskCache(), 8);
    std::string src = Bytes(5 * cbFilePage + 123, 1), third = Bytes(8 * cbFilePage, 2);
    std::string srcPath = dir.Make("src.bin", src);
    for (int round = 0; round < 2; round++) {
        SCOPED_TRACE(round);
        Fn fnSrc = OpenFnRW(srcPath.c_str(), false);
        ASSERT_NE(PvMappedFn(fnSrc), nullptr) << "the source is read from its view";
        std::string dstPath = dir / ("dst" + std::to_string(round) + ".bin");
        std::string thirdPath = dir / ("third" + std::to_string(round) + ".bin");
        Fn fnDst = OpenFnRW(dstPath.c_str(), true);
        Fn fnThird = OpenFnRW(thirdPath.c_str(), true);
        std::string want = src;
        if (round == 0) {
            WriteScrambled(fnThird, third);
        } else {
            // The destination's own scrambled pages, written back by its remap check at the
            // copy's first write.
            WriteScrambled(fnDst, third);
            want += third.substr(src.size());
            PfiOfFn(fnDst)->cAccess = 99;
            PfiOfFn(fnDst)->tickMapCheck = ::GetTickCount() - 6000;
            SeekFn(fnDst, 0);
        }
        ASSERT_TRUE(FCopyBytesFn(fnSrc, 0, fnDst, (uint32_t)src.size()));
        if (round == 1)
            EXPECT_NE(PvMappedFn(fnDst), nullptr) << "the check did map the destination";
        EXPECT_TRUE(ReadAll(fnDst) == want);
        EXPECT_TRUE(round == 1 || ReadAll(fnThird) == third);
        CloseFn(fnDst);
        CloseFn(fnThird);
        CloseFn(fnSrc);
        EXPECT_TRUE(Disk(dstPath) == want);
        EXPECT_TRUE(Disk(thirdPath) == (round == 0 ? third : ""));
    }
}

} // namespace
