// String tables: growth and deletion keep the layout exact, the edits, searches and sorts, and
// the image: written, read back, truncated and mutated byte by byte.
#include <gtest/gtest.h>
#include "testutil.h"
#include "toolbox/erc.h"
#include "toolbox/file.h"
#include "toolbox/stb.h"
#include "toolbox/strings.h"
#include <cstring>
#include <string>
#include <vector>

namespace {

// Tests tables that keep a 16-byte header, 8-byte slots and length-prefixed strings in one heap
// block. Strings and Values read a table back in index order, and CbStrings adds up the string
// bytes so that the used size can be checked exactly after edits. The first tests cover layout,
// searches, sorting and optional bytes after each string. The last one writes a table to a file,
// reads it back, then feeds the reader cut and altered copies of that image.
std::vector<std::string> Strings(const HeapBlock* h)
{
    std::vector<std::string> v;
    for (int i = 0; i < CStb(h); i++) {
        char sz[256];
        SzOfStb(h, i, sz);
        v.push_back(sz);
    }
    return v;
}

std::vector<int32_t> Values(const HeapBlock* h)
{
    std::vector<int32_t> v;
    for (int i = 0; i < CStb(h); i++)
        v.push_back(ValOfStb(h, i));
    return v;
}

// The block's strings tile its string area: the sum of their sizes ends exactly at "used".
uint32_t CbStrings(const HeapBlock* h, uint32_t cbEach)
{
    // Each string costs its length byte, its characters and cbEach further bytes, so "s0" with no
    // extras takes 3.
    uint32_t cb = 0;
    for (int i = 0; i < CStb(h); i++)
        cb += PstOfStb(h, i)[0] + 1 + cbEach;
    return cb;
}

class StbTest : public ::testing::Test {
protected:
    void SetUp() override { ErcClear(); }
    void TearDown() override
    {
        // A test that leaves a file open fails here, including one that returned early from a
        // failed ASSERT.
        EXPECT_EQ(CFnsOpen(), 0);
        ErcClear();
    }
    TempDir dir;
};

TEST_F(StbTest, GrowingAndDeletingKeepTheLayout)
{
    HeapBlock* h = HstbNew(50, 10);
    ASSERT_TRUE(h);
    // The 16-byte header and ten 8-byte slots are counted as used from the start, 96 bytes before
    // any string.
    EXPECT_EQ(CbUsedStb(h), 16u + 80u);
    for (int i = 0; i < 10; i++)
        ASSERT_TRUE(FAppendSzToStb(h, ("s" + std::to_string(i)).c_str(), i * 10));
    EXPECT_EQ(CCapacityStb(h), 10);
    ASSERT_TRUE(FAppendSzToStb(h, "eleventh", 100));
    EXPECT_EQ(CCapacityStb(h), 20);
    EXPECT_EQ(Strings(h), (std::vector<std::string>{"s0", "s1", "s2", "s3", "s4", "s5", "s6", "s7", "s8", "s9",
                                                    "eleventh"}));
    EXPECT_EQ(ValOfStb(h, 10), 100);
    EXPECT_EQ(ValOfStb(h, 3), 30);
    // Ten strings of 3 bytes and "eleventh" with 9 make 39, so the used size is 16 + 160 + 39 =
    // 215.
    EXPECT_EQ(CbUsedStb(h), 16u + 8u * 20 + CbStrings(h, 0));
    ASSERT_TRUE(FInsertSzInStb(h, 0, "front", -5));
    EXPECT_EQ(Strings(h)[0], "front");
    EXPECT_EQ(Strings(h)[1], "s0");

    uint32_t used = CbUsedStb(h);
    int cap = CCapacityStb(h);
    DeleteFromStb(h, 4);   // "s3"
    EXPECT_EQ(CCapacityStb(h), cap - 1);
    // Deleting gives back the 8-byte slot as well as the 3 string bytes. With "front" added the
    // size was 221, and it is now 210.
    EXPECT_EQ(CbUsedStb(h), used - 8 - 3);
    EXPECT_EQ(Strings(h), (std::vector<std::string>{"front", "s0", "s1", "s2", "s4", "s5", "s6", "s7", "s8", "s9",
                                                    "eleventh"}));
    EXPECT_EQ(CbUsedStb(h), 16u + 8u * CCapacityStb(h) + CbStrings(h, 0));
    DeleteFromStb(h, 99);
    EXPECT_EQ(CStb(h), 11);

    ASSERT_TRUE(FReplaceSzInStb(h, 1, "zero", 7));
    EXPECT_EQ(Strings(h)[1], "zero");
    EXPECT_EQ(ValOfStb(h, 1), 7);
    ClearStbEntry(h, 2);
    EXPECT_EQ(Strings(h)[2], "");
    EXPECT_EQ(ValOfStb(h, 2), 0);
    CompactStb(h);
    EXPECT_EQ(CCapacityStb(h), CStb(h));
    EXPECT_EQ(CbUsedStb(h), 16u + 8u * CStb(h) + CbStrings(h, 0));
    // Compacting also trims the block to its used size, so the append that follows has to grow
    // both the slots and the block.
    EXPECT_EQ(h->cb, CbUsedStb(h));
    ASSERT_TRUE(FAppendSzToStb(h, "after compact", 1));
    EXPECT_EQ(Strings(h).back(), "after compact");

    // Out of range reads give the empty string and 0; C strings are cut at 255.
    unsigned char st[257];
    int32_t v = 9;
    GetStFromStb(h, 50, st, &v);
    EXPECT_EQ(st[0], 0);
    EXPECT_EQ(v, 0);
    ASSERT_TRUE(FAppendSzToStb(h, std::string(300, 'x').c_str(), 0));
    // The length is a single byte, so 255 characters is the limit.
    EXPECT_EQ(PstOfStb(h, CStb(h) - 1)[0], 255);
    EmptyStb(h);
    EXPECT_EQ(CStb(h), 0);
    EXPECT_EQ(CbUsedStb(h), 16u + 8u * CCapacityStb(h));
    FreeH(h);
}

TEST_F(StbTest, RotateSearchSortAndSlots)
{
    HeapBlock* h = HstbNewForCount(4);
    for (const char* sz : {"A", "B", "C"})
        FAppendSzToStb(h, sz, 0);
    // The second argument is a direction, not an index: 0 moves the first entry to the end, 1
    // moves the last to the front. From B, C, A two calls with 1 give A, B, C and then C, A, B.
    RotateStb(h, 0);
    EXPECT_EQ(Strings(h), (std::vector<std::string>{"B", "C", "A"}));
    RotateStb(h, 1);
    RotateStb(h, 1);
    EXPECT_EQ(Strings(h), (std::vector<std::string>{"C", "A", "B"}));
    SwapStbEntries(h, 0, 2);
    EXPECT_EQ(Strings(h), (std::vector<std::string>{"B", "A", "C"}));

    EmptyStb(h);
    for (const char* sz : {"_zeta", "Alpha", "beta", "Gamma", "__beta", "delta"})
        FAppendSzToStb(h, sz, (int32_t)strlen(sz));
    SortStbByName(h);
    EXPECT_EQ(Strings(h), (std::vector<std::string>{"Alpha", "beta", "__beta", "delta", "Gamma", "_zeta"}));
    EXPECT_EQ(Values(h), (std::vector<int32_t>{5, 4, 6, 5, 5, 5})) << "values travel with their strings";
    int i = -1;
    unsigned char stKey[] = "\x05gamma";
    EXPECT_TRUE(FSearchStb(h, stKey, CompareNameSt, &i));
    EXPECT_EQ(i, 4);
    // The literal is split because "c" is a hex digit and would otherwise be read as part of the
    // \x03 escape.
    unsigned char stMissing[] = "\x03" "cat";
    EXPECT_FALSE(FSearchStb(h, stMissing, CompareNameSt, &i));
    // "cat" sorts after "__beta" at 2 and before "delta" at 3.
    EXPECT_EQ(i, 3) << "the insertion index";
    EXPECT_TRUE(FFindSzStbLinear(h, "BETA", CompareNameSt, &i));
    EXPECT_EQ(i, 1);
    EXPECT_TRUE(FFindValInStb(h, 6, &i));
    EXPECT_EQ(i, 2);
    // Adds 100 to values of 5 and above, so the 4 of "beta" stays.
    ShiftStbValues(h, 5, 100);
    EXPECT_EQ(Values(h), (std::vector<int32_t>{105, 4, 106, 105, 105, 105}));

    EmptyStb(h);
    for (const char* sz : {"a", "a", "b", "a", "a", "a"})
        FAppendSzToStb(h, sz, CStb(h));
    RemoveAdjacentDupsStb(h);
    EXPECT_EQ(Strings(h), (std::vector<std::string>{"a", "b", "a"}));
    // The values are the original indexes: the runs are 0 to 1, 2 alone and 3 to 5, and their last
    // entries are 1, 2 and 5.
    EXPECT_EQ(Values(h), (std::vector<int32_t>{1, 2, 5})) << "the last of each run stays";

    EmptyStb(h);
    FAppendSzToStb(h, "used", 1);
    FAppendSzToStb(h, "free", 0);
    FAppendSzToStb(h, "used2", 1);
    unsigned char stNew[] = "\x03" "new";
    // A slot counts as free when its value is 0. Filling it sets the value to 1, so the next put
    // finds no free slot and appends at index 3.
    EXPECT_EQ(IPutInFreeStbSlot(h, stNew), 1);
    EXPECT_EQ(Strings(h)[1], "new");
    EXPECT_EQ(ValOfStb(h, 1), 1);
    EXPECT_EQ(IPutRgchInFreeStbSlot(h, "tailxx", 4), 3);
    EXPECT_EQ(Strings(h)[3], "tail");
    // The search starts after the given index, so -1 covers the whole table.
    EXPECT_EQ(INextNonzeroStb(h, -1), 0);
    SetStbValue(h, 1, 0);
    EXPECT_EQ(INextNonzeroStb(h, 0), 2);
    EXPECT_EQ(INextNonzeroStb(h, 3), -1);

    HeapBlock* h2 = HstbNew(0, 0);
    ASSERT_TRUE(FAppendStbToStb(h2, h));
    EXPECT_EQ(Strings(h2), Strings(h));
    EXPECT_EQ(Values(h2), Values(h));
    // Source and destination are the same table, so the copying has to stop at the original count
    // and survive the block growing.
    ASSERT_TRUE(FAppendStbToStb(h2, h2)) << "onto itself";
    EXPECT_EQ(CStb(h2), 2 * CStb(h));
    FreeH(h2);
    FreeH(h);
}

TEST_F(StbTest, NulAndExtraBytesFormats)
{
    HeapBlock* h = HstbNew(10, 2);
    ASSERT_TRUE(FSetStbFormat(h, true, 3));
    for (const char* sz : {"one", "two", "three"})
        ASSERT_TRUE(FAppendSzToStb(h, sz, 1));
    EXPECT_FALSE(FSetStbFormat(h, false, 0)) << "only an empty table";
    memcpy(PbExtraOfStb(h, 1), "XYZ", 3);
    unsigned char st[257];
    GetStFromStb(h, 1, st, nullptr);
    EXPECT_EQ(memcmp(st, "\x03two\0", 5), 0) << "with its NUL";
    // Each string carries a NUL and 3 extra bytes: "one" and "two" take 8 each and "three" 10, so
    // 26 in all.
    EXPECT_EQ(CbUsedStb(h), 16u + 8u * CCapacityStb(h) + CbStrings(h, 1 + 3));
    DeleteFromStb(h, 0);
    // The extra bytes belong to the string and move with "two" when it becomes entry 0.
    EXPECT_EQ(memcmp(PbExtraOfStb(h, 0), "XYZ", 3), 0);
    EXPECT_EQ(Strings(h), (std::vector<std::string>{"two", "three"}));
    FreeH(h);
}

TEST_F(StbTest, ImagesRoundTripAndDamageIsRefused)
{
    HeapBlock* h = HstbNew(40, 3);
    ASSERT_TRUE(FSetStbFormat(h, true, 0));
    for (int i = 0; i < 7; i++)
        FAppendSzToStb(h, ("entry" + std::to_string(i)).c_str(), i - 3);
    DeleteFromStb(h, 2);
    std::string path = dir / "stb.bin";
    Fn fn = OpenFnRW(path.c_str(), true);
    // The text before and after the image shows that reading starts at the current position and
    // stops exactly at the image's end, which is a 4-byte size plus the used bytes.
    ASSERT_TRUE(FWriteFn(fn, "pre", 3));
    ASSERT_TRUE(FWriteStbToFn(h, fn));
    ASSERT_TRUE(FWriteFn(fn, "post", 4));
    SeekFn(fn, 3);
    HeapBlock* hRead = HstbReadFromFn(fn);
    ASSERT_TRUE(hRead);
    EXPECT_EQ(PosOfFn(fn), 3u + 4 + CbUsedStb(h));
    EXPECT_EQ(hRead->cb, CbUsedStb(h));
    EXPECT_EQ(memcmp(hRead->pv, h->pv, CbUsedStb(h)), 0) << "count, capacity, offsets and strings";
    EXPECT_EQ(Strings(hRead), Strings(h));
    EXPECT_EQ(Values(hRead), Values(h));
    ASSERT_TRUE(FAppendSzToStb(hRead, "more", 0)) << "a read table grows like any other";
    FreeH(hRead);
    std::string image;
    SeekFn(fn, 3);
    image.resize(4 + CbUsedStb(h));
    ASSERT_TRUE(FReadFn(fn, image.data(), (uint32_t)image.size()));
    CloseFn(fn);

    // Truncated at every length: refused, never read past the file.
    std::string cut = dir / "cut.bin";
    // Every length short of the full image is tried, from an empty file up to one missing only its
    // last byte.
    for (size_t cb = 0; cb < image.size(); cb++) {
        FWriteWholeFile(cut, image.substr(0, cb));
        Fn fnCut = OpenFnSeq(cut.c_str(), false, true);
        ASSERT_GE(fnCut, 0);
        EXPECT_FALSE(HstbReadFromFn(fnCut)) << cb;
        CloseFn(fnCut);
    }
    // Every byte changed: a damaged header or string offset is refused as corrupted; damage
    // elsewhere (characters, values, spare slots) may leave a sound table, whose every string
    // then lies inside its block.
    uint32_t count = CStb(h);
    // The first 20 bytes of the image are the size and the header. Then come 8-byte slots whose
    // first 4 bytes are the string offset and whose last 4 are the value, so bytes 20 to 23 are
    // structural and 24 to 27 are not. Slots beyond count are spare. The first test also keeps ib
    // - 20, which is unsigned, from wrapping.
    auto fStructural = [&](size_t ib) { return ib < 4 + 16 || (ib - 20 < 8 * count && (ib - 20) % 8 < 4); };
    for (size_t ib = 0; ib < image.size(); ib++) {
        // Adding 1 makes a small change, such as an offset off by one, while adding 0x80 flips
        // just the top bit of the byte.
        for (int delta : {1, 0x80}) {
            std::string bad = image;
            bad[ib] = (char)(bad[ib] + delta);
            if (ib >= 16 && ib < 20)
                continue;   // the extra-bytes word is unused by this table's format
            FWriteWholeFile(cut, bad);
            Fn fnBad = OpenFnSeq(cut.c_str(), false, true);
            // Cleared for each case so that the error checked below comes from this read.
            ErcClear();
            HeapBlock* hBad = HstbReadFromFn(fnBad);
            if (!hBad) {
                EXPECT_TRUE(ErcGetLast() == ercFileCorrupted || ErcGetLast() == ercFileReadErrorFor) << ib;
            } else {
                EXPECT_FALSE(fStructural(ib)) << "byte " << ib << " + " << delta;
                for (int i = 0; i < CStb(hBad); i++) {
                    const unsigned char* pst = PstOfStb(hBad, i);
                    ASSERT_GE(pst, (const unsigned char*)hBad->pv);
                    // The length byte and the characters it announces must end within the block,
                    // even where the damage changed that length.
                    ASSERT_LE(pst + pst[0] + 1, (const unsigned char*)hBad->pv + hBad->cb) << ib;
                }
                FreeH(hBad);
            }
            CloseFn(fnBad);
        }
    }
    char szErr[300];
    // The stated size of 8 is less than the 16-byte header, and 8 bytes do follow, so it is the
    // size that is refused and not a short file. The explicit lengths keep the NUL bytes in the
    // strings.
    FWriteWholeFile(cut, std::string("\x08\0\0\0", 4) + std::string(8, '\0'));
    Fn fnSmall = OpenFnSeq(cut.c_str(), false, true);
    ErcClear();
    EXPECT_FALSE(HstbReadFromFn(fnSmall)) << "a used size below the header";
    FGetErcText(szErr, sizeof szErr);
    EXPECT_EQ(std::string(szErr), "File is corrupted: " + cut + ".");
    CloseFn(fnSmall);
    FreeH(h);
}

} // namespace
