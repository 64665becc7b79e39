// filetestutil.h: byte patterns and whole-file reads shared by the file table's tests.
#pragma once
#include <gtest/gtest.h>
#include "toolbox/erc.h"
#include "toolbox/file.h"
#include <cstdint>
#include <string>

// cb pseudo-random bytes, the same for the same seed.
inline std::string Pattern(size_t cb, unsigned seed)
{
    std::string s(cb, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < cb; i++) {
        x = x * 1103515245u + 12345u;
        s[i] = (char)(x >> 16);
    }
    return s;
}

// The whole file through the table, from offset 0.
inline std::string ReadAllFn(Fn fn)
{
    std::string s(CbOfFn(fn), '\0');
    SeekFn(fn, 0);
    EXPECT_TRUE(s.empty() || FReadFn(fn, s.data(), (uint32_t)s.size()));
    return s;
}

// The file table in its default state around each test: mapping and reordering on, a fresh
// cache, no file left open.
class FileTableTest : public ::testing::Test {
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
};
