// The pen cache, named bitmaps and their counts, image lists, DPI scaling and DIB readers.
#include <gtest/gtest.h>
#include "testutil.h"
#include "toolkit_util.h"
#include "toolbox/bmp.h"
#include "toolbox/dib.h"
#include "toolbox/erc.h"
#include "toolbox/heap.h"
#include "toolbox/pen.h"
#include "toolbox/screen.h"
#include <cstring>
#include <string>
#include <vector>

namespace {

class BmpTest : public ScreenTest {
protected:
    void TearDown() override
    {
        SetBmpCreateFailForTest(false);
        SetPenCreateFailForTest(false);
        SetHeapFailCountdown(0, 0);
        FHeapReserve();
        PurgeNamedBitmaps();
        FreePenCache();
        ScreenTest::TearDown();
    }
};

bool FIsGdiObject(HGDIOBJ h) { return h && ::GetObjectType(h) != 0; }

TEST_F(BmpTest, PenCache)
{
    FreePenCache();
    HPEN hpen = HpenCached(PS_SOLID, RGB(1, 2, 3), 2);
    ASSERT_NE(hpen, (HPEN)::GetStockObject(BLACK_PEN));
    EXPECT_EQ(HpenCached(PS_SOLID, RGB(1, 2, 3), 2), hpen);
    HPEN hpenThin = HpenCachedThin(PS_SOLID, RGB(1, 2, 3));
    EXPECT_NE(hpenThin, hpen);
    EXPECT_NE(HpenCached(PS_DOT, RGB(1, 2, 3), 1), hpenThin);
    EXPECT_EQ(CPensCached(), 3);
    DibCanvas canvas(4, 4);
    HGDIOBJ hOld = SelectPenColor(canvas.Hdc(), RGB(1, 2, 3));
    EXPECT_EQ(::GetCurrentObject(canvas.Hdc(), OBJ_PEN), hpenThin);
    ::SelectObject(canvas.Hdc(), hOld);
    FreePenCache();
    EXPECT_EQ(CPensCached(), 0);
    EXPECT_FALSE(FIsGdiObject(hpen));

    // A pen or record that cannot be made: the stock black pen, nothing cached, nothing leaked.
    SetPenCreateFailForTest(true);
    EXPECT_EQ(HpenCached(PS_SOLID, RGB(9, 9, 9), 1), (HPEN)::GetStockObject(BLACK_PEN));
    SetPenCreateFailForTest(false);
    SetHeapFailCountdown(0, 100);   // the retry after the reserve fails too
    EXPECT_EQ(HpenCached(PS_SOLID, RGB(9, 9, 9), 1), (HPEN)::GetStockObject(BLACK_PEN));
    SetHeapFailCountdown(0, 0);
    FHeapReserve();
    ErcClear();
    EXPECT_EQ(CPensCached(), 0);
}

TEST_F(BmpTest, NamedBitmapsAreCountedAndPurged)
{
    HBITMAP hbmp = HbmpLoadNamed("bmpTest");
    ASSERT_NE(hbmp, nullptr);
    EXPECT_EQ(HbmpLoadNamed("BMPTEST"), hbmp);
    EXPECT_EQ(CRefNamedBitmap(hbmp), 2);
    int cx, cy;
    ASSERT_TRUE(FGetBitmapSize(hbmp, &cx, &cy));
    EXPECT_EQ(cx, 16);
    EXPECT_EQ(cy, 16);

    // An image list of the same name takes its own copy.
    SIZE size;
    HIMAGELIST himl = HimlFromNamedBitmap("bmpTest", RGB(255, 0, 255), &size);
    ASSERT_NE(himl, nullptr);
    EXPECT_EQ(size.cx, 16);
    GetImageSize(himl, 0, &size);
    EXPECT_EQ(size.cy, 16);
    ::ImageList_Destroy(himl);
    EXPECT_TRUE(FIsGdiObject(hbmp));

    BmpReleaseNamed(hbmp);
    PurgeNamedBitmaps();
    EXPECT_TRUE(FIsGdiObject(hbmp));   // one holder left
    BmpReleaseNamed(hbmp);
    BmpReleaseNamed(hbmp);   // one release too many: harmless, the count stays 0
    EXPECT_EQ(CRefNamedBitmap(hbmp), 0);
    PurgeNamedBitmaps();
    EXPECT_FALSE(FIsGdiObject(hbmp));
    EXPECT_EQ(CRefNamedBitmap(hbmp), -1);
    BmpReleaseNamed(hbmp);   // a handle the cache no longer knows

    EXPECT_EQ(HbmpLoadNamed("noSuchBitmap"), nullptr);
    EXPECT_EQ(HimlFromNamedBitmap("noSuchBitmap", 0, &size), nullptr);
    EXPECT_EQ(size.cx, 0);
}

TEST_F(BmpTest, FailuresLeaveNoEntryBehind)
{
    // Every allocation of a first load failing in turn: either the bitmap is cached with count 1
    // or nothing is, and a later load still works.
    for (int n = 0; n < 12; ++n) {
        PurgeNamedBitmaps();
        SetHeapFailCountdown(n, 100);
        HBITMAP hbmp = HbmpLoadNamed("bmpTest");
        SetHeapFailCountdown(0, 0);
        FHeapReserve();
        ErcClear();
        if (hbmp) {
            EXPECT_EQ(CRefNamedBitmap(hbmp), 1) << n;
            BmpReleaseNamed(hbmp);
        }
        HBITMAP hbmp2 = HbmpLoadNamed("bmpTest");
        ASSERT_NE(hbmp2, nullptr) << n;
        EXPECT_EQ(CRefNamedBitmap(hbmp2), 1) << n;
        BmpReleaseNamed(hbmp2);
    }
    // A stretch that cannot make its bitmap at another DPI: the unscaled bitmap.
    screenSeams.dpiOverride = 192;
    ASSERT_TRUE(ReinitScreen(hkeyOptions));
    SetBmpCreateFailForTest(true);
    HBITMAP hbmp = HbmpLoadScaledApp("bmpTest");
    SetBmpCreateFailForTest(false);
    int cx, cy;
    ASSERT_TRUE(FGetBitmapSize(hbmp, &cx, &cy));
    EXPECT_EQ(cx, 16);
    ::DeleteObject(hbmp);
}

TEST_F(BmpTest, ScaledToTheScreenDpi)
{
    screenSeams.dpiOverride = 192;
    ASSERT_TRUE(ReinitScreen(hkeyOptions));
    HBITMAP hbmp = HbmpLoadScaledApp("bmpTest");
    int cx, cy;
    ASSERT_TRUE(FGetBitmapSize(hbmp, &cx, &cy));
    EXPECT_EQ(cx, 32);
    EXPECT_EQ(cy, 32);
    // The picture is stretched: the red top half and blue bottom half keep their places.
    DibCanvas canvas(32, 32);
    DrawBitmap(canvas.Hdc(), hbmp, 0, 0, SRCCOPY);
    EXPECT_EQ(canvas.At(10, 6), RGB(255, 0, 0));
    EXPECT_EQ(canvas.At(10, 25), RGB(0, 0, 255));
    EXPECT_EQ(canvas.At(0, 0), RGB(255, 0, 255));
    ::DeleteObject(hbmp);
}

TEST_F(BmpTest, Utilities)
{
    HBITMAP hbmp = HbmpLoadScaledApp("bmpTest");
    ASSERT_NE(hbmp, nullptr);
    HBITMAP hbmpRepl = HbmpReplaceColor(hbmp, RGB(255, 0, 255), RGB(0, 255, 0));
    ASSERT_NE(hbmpRepl, nullptr);
    DibCanvas canvas(40, 20, RGB(0, 0, 0));
    DrawBitmap(canvas.Hdc(), hbmpRepl, 0, 0, SRCCOPY);
    EXPECT_EQ(canvas.At(0, 0), RGB(0, 255, 0));
    EXPECT_EQ(canvas.At(5, 5), RGB(255, 0, 0));
    HBITMAP hbmpHalf = HbmpScale(hbmp, 2, 1);
    ASSERT_TRUE(FIsGdiObject(hbmpHalf));
    int cx, cy;
    FGetBitmapSize(hbmpHalf, &cx, &cy);
    EXPECT_EQ(cx, 8);

    // Snapshot and half-opacity blend over black.
    RECT rc = {0, 0, 16, 16};
    HBITMAP hbmpSnap = HbmpSnapshot(canvas.Hdc(), &rc);
    ASSERT_NE(hbmpSnap, nullptr);
    AlphaBlendBitmap(canvas.Hdc(), hbmpSnap, 20, 0, 50);
    COLORREF c = canvas.At(25, 5);
    EXPECT_NEAR(GetRValue(c), 128, 2);
    EXPECT_EQ(GetBValue(c), 0);
    RECT rcEmpty = {3, 3, 3, 9};
    EXPECT_EQ(HbmpSnapshot(canvas.Hdc(), &rcEmpty), nullptr);
    EXPECT_EQ(HbmpStretchCopy(nullptr, 4, 4), nullptr);
    DrawBitmap(canvas.Hdc(), nullptr, 0, 0, SRCCOPY);   // nothing
    for (HBITMAP h : {hbmp, hbmpRepl, hbmpHalf, hbmpSnap})
        ::DeleteObject(h);
}

TEST(StFromSzMaxTest, CutsAtCharacters)
{
    unsigned char st[256];
    std::string sz300(300, 'a');
    StFromSzMax(sz300.c_str(), st, 400);
    EXPECT_EQ(st[0], 255);
    StFromSzMax("abcdef", st, 3);
    EXPECT_EQ(st[0], 3);
    EXPECT_EQ(memcmp(st + 1, "abc", 3), 0);
    std::string szUtf8(254, 'x');
    szUtf8 += "\xC3\xA9\xC3\xA9";   // two e-acutes from byte 254 on
    StFromSzMax(szUtf8.c_str(), st, 255);
    EXPECT_EQ(st[0], 254);   // the character at 254..255 would not fit whole
    StFromSzMax(nullptr, st, 10);
    EXPECT_EQ(st[0], 0);
}

TEST_F(BmpTest, LongNamesAreCut)
{
    std::string sz300 = "bmpTest" + std::string(293, 'z');
    EXPECT_EQ(HbmpLoadNamed(sz300.c_str()), nullptr);   // the cut name names no resource
    std::string szNul("bmpTest\0more", 12);
    HBITMAP hbmp = HbmpLoadNamed(szNul.c_str());   // a NUL ends the name
    ASSERT_NE(hbmp, nullptr);
    EXPECT_EQ(HbmpLoadNamed("bmptest"), hbmp);
    BmpReleaseNamed(hbmp);
    BmpReleaseNamed(hbmp);
}

// The 8-bit test image: 8 x 4 pixels, 16 colours used.
std::vector<uint8_t> DibTest8()
{
    int cb;
    auto pb = (const uint8_t*)PvDibResource("dibTest8", &cb);
    return pb ? std::vector<uint8_t>(pb, pb + cb) : std::vector<uint8_t>();
}

TEST_F(BmpTest, DibPaletteAndBitmap)
{
    std::vector<uint8_t> dib = DibTest8();
    ASSERT_EQ(dib.size(), 40u + 64 + 32);
    EXPECT_EQ(CbDibColorTable(dib.data()), 64);
    HPALETTE hpal = HpalFromDibResource(dib.data(), (int)dib.size());
    ASSERT_NE(hpal, nullptr);
    PALETTEENTRY rgpe[20];
    EXPECT_EQ(::GetPaletteEntries(hpal, 0, 20, rgpe), 16u);
    EXPECT_EQ(RGB(rgpe[3].peRed, rgpe[3].peGreen, rgpe[3].peBlue), RGB(48, 207, 128));
    HBITMAP hbmp = HbmpFromDibResource(dib.data(), (int)dib.size(), hpal);
    ASSERT_NE(hbmp, nullptr);
    DibCanvas canvas(8, 4);
    DrawBitmap(canvas.Hdc(), hbmp, 0, 0, SRCCOPY);
    EXPECT_EQ(canvas.At(3, 0), RGB(48, 207, 128));   // index 3
    EXPECT_EQ(canvas.At(1, 2), RGB(144, 111, 128));  // index 9
    ::DeleteObject(hbmp);
    ::DeleteObject(hpal);

    // Header-only tables for the other shapes.
    BITMAPINFOHEADER bih = {};
    bih.biSize = 40;
    for (int bits : {1, 4, 8, 24}) {
        bih.biBitCount = (WORD)bits;
        EXPECT_EQ(CbDibColorTable(&bih), bits == 1 ? 8 : bits == 4 ? 64 : bits == 8 ? 1024 : 0);
    }
    BITMAPCOREHEADER bch = {12, 2, 2, 1, 4};
    EXPECT_EQ(CbDibColorTable(&bch), 48);
    bch.bcBitCount = 8;
    EXPECT_EQ(CbDibColorTable(&bch), 768);
    uint32_t cbOther = 108;
    EXPECT_EQ(CbDibColorTable(&cbOther), 0);
}

TEST_F(BmpTest, DamagedDibsAreRefused)
{
    std::vector<uint8_t> dib = DibTest8();
    ASSERT_FALSE(dib.empty());
    // Every truncation fails cleanly.
    for (size_t cb = 0; cb < dib.size(); ++cb) {
        std::vector<uint8_t> cut(dib.begin(), dib.begin() + cb);
        cut.resize(cb + 1);   // never a zero-sized buffer
        ASSERT_EQ(HpalFromDibResource(cut.data(), (int)cb), nullptr) << cb;
        ASSERT_EQ(HbmpFromDibResource(cut.data(), (int)cb, nullptr), nullptr) << cb;
    }
    struct Patch {
        int offset, cb;
        uint32_t value;
    } rgpatch[] = {
        {0, 4, 41},           // header size
        {0, 4, 0xFFFFFFFF},
        {4, 4, 0x7FFFFFFF},   // width
        {8, 4, 0x80000000},   // height INT_MIN
        {8, 4, 0},
        {12, 2, 2},           // planes
        {14, 2, 3},           // bit count
        {16, 4, 1},           // compression
        {32, 4, 300},         // colours used
        {32, 4, 0},           // 256 colours assumed: the table no longer fits
    };
    for (const Patch& p : rgpatch) {
        std::vector<uint8_t> bad = dib;
        memcpy(bad.data() + p.offset, &p.value, p.cb);
        EXPECT_EQ(HpalFromDibResource(bad.data(), (int)bad.size()), nullptr) << p.offset << " " << p.value;
        EXPECT_EQ(HbmpFromDibResource(bad.data(), (int)bad.size(), nullptr), nullptr) << p.offset << " " << p.value;
    }
    EXPECT_EQ(HpalFromDibResource(nullptr, 100), nullptr);
    int cb;
    EXPECT_EQ(PvDibResource("noSuchDib", &cb), nullptr);
    EXPECT_EQ(cb, 0);
}

} // namespace
