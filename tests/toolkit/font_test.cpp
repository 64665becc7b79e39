// Font descriptions, creation with the text scale, the cache and its trimming, widths, code pages.
#include <gtest/gtest.h>
#include "toolkit_util.h"
#include "shell/appidle.h"
#include "shell/applyopts.h"
#include "toolbox/draw.h"
#include "toolbox/font.h"
#include "toolbox/heap.h"
#include "toolbox/erc.h"
#include "toolbox/screen.h"
#include "toolbox/strings.h"
#include <cstring>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

namespace {

// Drives the font layer through real GDI fonts and checks both the values it returns and the
// number of cached records and live handles. Text scale, leading, forced heap failures and the
// cache are process-wide, so a test that changes one would leak into the next; the fixture's
// teardown puts them back. Records returned by FontInfoGet belong to the cache, and a change of
// scale or leading frees them, so the tests fetch a record again after such a change. Two tests
// compare random input with simple models, and the last one draws glyphs through GDI alone.
class FontTest : public ScreenTest {
protected:
    void TearDown() override
    {
        SetFontScalePercent(100);
        SetFullLeading(true);
        // Forced failures must end before FHeapReserve, which needs working allocations, and the
        // cache is emptied while the screen set up by ScreenTest still exists.
        SetHeapFailCountdown(0, 0);
        FHeapReserve();
        FreeFontCache();
        ScreenTest::TearDown();
    }
};

// A negative lfHeight is the character height without internal leading, so the tests compare with
// values such as -12. The structure starts zeroed, so a handle that GetObjectW rejects reads as 0.
int HeightOf(HFONT hfont)
{
    LOGFONTW lf = {};
    ::GetObjectW(hfont, sizeof lf, &lf);
    return lf.lfHeight;
}

TEST_F(FontTest, Descriptions)
{
    LOGFONTW lf = {};
    lf.lfWeight = 600;
    lf.lfHeight = -16;
    lf.lfItalic = 1;
    // Every bit is set to show the mask: 0xFF comes back as 0x73, the two pitch bits and three of
    // the family bits.
    lf.lfPitchAndFamily = 0xFF;
    wcscpy(lf.lfFaceName, L"Tahoma");
    FontDesc desc;
    LogFontToFontDesc(deviceScreen, &lf, &desc);
    EXPECT_EQ(desc.grfStyle, grfFontBold | grfFontItalic);
    EXPECT_EQ(desc.bPitchFamily, 0x73);
    // Sizes are in quarter points: 12 points * 4 = 48.
    EXPECT_EQ(desc.qpSize, 48);   // 16 px at 96 DPI = 12 points
    EXPECT_STREQ(desc.szFace, "Tahoma");
    FontDescToLogFont(deviceScreen, &desc, &lf);
    // Only a bold flag is kept, not the weight, so 600 goes in and 700 comes out.
    EXPECT_EQ(lf.lfWeight, 700);
    EXPECT_EQ(lf.lfHeight, -16);

    // A face over 30 bytes keeps whole characters: 13 two-byte letters fit, the 16th does not.
    std::string szLong;
    // Twenty letters of two bytes make 40 bytes; the cut at 30 leaves 15 whole letters.
    for (int i = 0; i < 20; ++i)
        szLong += "\xC3\xA9";
    FontDescSet(&desc, szLong.c_str(), 36);
    EXPECT_EQ(strlen(desc.szFace), 30u);
    FontDescSet(&desc, ("abcdefghijklmnopqrstuvwxyz012" + std::string("\xE2\x82\xAC")).c_str(), 36);
    EXPECT_EQ(strlen(desc.szFace), 29u);   // the three-byte euro sign would need 32
    // Sixteen UTF-16 units fit lfFaceName but grow to 32 bytes in UTF-8, so the limit has to be
    // applied after the conversion: 15 letters, 30 bytes.
    wcscpy(lf.lfFaceName, L"\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9");
    LogFontToFontDesc(deviceScreen, &lf, &desc);
    EXPECT_EQ(strlen(desc.szFace), 30u);

    char sz[64];
    // FontDescInit takes whole points, while FontDescSet takes quarter points: 9 here is the same
    // size as 36 there.
    FontDescInit(&desc, "Arial", 9, true, true);
    FontDescText(&desc, sz, sizeof sz);
    EXPECT_STREQ(sz, "Arial 9 pt Bold Italic");
    FontDescInit(&desc, "Courier New", 10, false, false);
    FontDescText(&desc, sz, sizeof sz);
    // The space after "pt" is there even when no style follows.
    EXPECT_STREQ(sz, "Courier New 10 pt ");

    struct Case {
        // The result is the percentage really reached after the size is held to 2..1000. 4 at 10%
        // would be 0, is raised to 2 and reports 50; 900 at 200% would be 1800, is cut to 1000 and
        // reports 1000 * 100 / 900 = 111. A size of 0 becomes 2 and reports 100, as there is
        // nothing to divide by.
        int qp, percent, qpExpected, result;
    } rgcase[] = {{36, 150, 54, 150}, {36, 100, 36, 100}, {4, 10, 2, 50}, {900, 200, 1000, 111}, {0, 50, 2, 100}};
    for (const Case& c : rgcase) {
        FontDescSet(&desc, "X", c.qp);
        EXPECT_EQ(ScaleFontDescSize(&desc, c.percent), c.result) << c.qp << " " << c.percent;
        EXPECT_EQ(desc.qpSize, c.qpExpected);
    }
    FontDesc a, b;
    FontDescSet(&a, "Courier New", 36);
    FontDescSet(&b, "COURIER new", 36);
    EXPECT_TRUE(FEqualFontDesc(&a, &b));
    b.bCharSet = 1;
    EXPECT_FALSE(FEqualFontDesc(&a, &b));
}

TEST_F(FontTest, ScaleAppliesToScreenFontsOnly)
{
    FontDesc desc;
    FontDescSet(&desc, "Tahoma", 36);
    FontInfo* pfi = FontInfoGet(deviceScreen, &desc);
    // 36 quarter points are 9 points, and 9 * 96 / 72 = 12 pixels.
    EXPECT_EQ(HeightOf(pfi->hfont), -12);
    // The setter returns the previous percentage. The change frees the screen records, so pfi must
    // not be used until it is fetched again.
    EXPECT_EQ(SetFontScalePercent(150), 100);
    EXPECT_EQ(CFontInfos(), 0);   // screen records freed
    // Passing 0 only asks: it returns 150, and the next font still comes out at 36 * 150% = 54
    // quarter points.
    EXPECT_EQ(SetFontScalePercent(0), 150);
    pfi = FontInfoGet(deviceScreen, &desc);
    EXPECT_EQ(HeightOf(pfi->hfont), -ScreenPixelsFromQp(54));
    FontInfo* pfiPrn = FontInfoGet(devicePrinter, &desc);
    EXPECT_EQ(HeightOf(pfiPrn->hfont), -PrinterPixelsFromQp(36));
    // FontCreate hands out a font that the caller must delete. Asked for the printer it leaves out
    // the text scale, yet its height is still 12 screen pixels, unlike the cached printer record
    // above.
    HFONT hfont = FontCreate(devicePrinter, &desc);
    EXPECT_EQ(HeightOf(hfont), -12);
    DeleteFontHandle(hfont);
    SetFontScalePercent(100);
    EXPECT_EQ(CFontInfos(), 1);   // the printer's stays
}

TEST_F(FontTest, CacheSharesRecordsAndMeasures)
{
    FontDesc a, b;
    FontDescSet(&a, "Tahoma", 36);
    FontDescSet(&b, "tahoma", 36);
    FontInfo* pfi = FontInfoGet(deviceScreen, &a);
    EXPECT_EQ(FontInfoGet(deviceScreen, &b), pfi);
    EXPECT_EQ(CFontInfos(), 1);
    // The device is part of the key, so the same description has separate screen and printer
    // records.
    EXPECT_NE(FontInfoGet(devicePrinter, &a), pfi);
    EXPECT_EQ(pfi->rgdxChar[0], 0);
    EXPECT_GT(pfi->rgdxChar['W'], pfi->rgdxChar['i']);
    EXPECT_EQ(pfi->dxSpace, pfi->rgdxChar[' ']);
    EXPECT_EQ(pfi->dyLine, pfi->tm.tmHeight + pfi->tm.tmExternalLeading);
    EXPECT_EQ(pfi->codePage, 0u);
    EXPECT_FALSE(FIsLeadByte(pfi, 0x82));

    // Monospace layout: the delimiters take the delimiter width.
    FontDesc m = a;
    m.grfStyle |= grfFontMonoLayout;
    FontInfo* pfiMono = FontInfoGet(deviceScreen, &m);
    EXPECT_EQ(pfiMono->rgdxChar['|'], pfiMono->rgdxChar['2']);
    EXPECT_EQ(pfiMono->dxSpace, pfiMono->rgdxChar['2']);

    // Leading off takes (internal leading + 1) / 2 from height and ascent.
    TEXTMETRICW tm = pfi->tm;
    // Returns the previous setting and, on a change, frees every record. pfi and pfiMono are dead
    // from here on, which is why the metrics were copied to tm first.
    EXPECT_TRUE(SetFullLeading(false));
    EXPECT_EQ(CFontInfos(), 0);
    FontInfo* pfiTight = FontInfoGet(deviceScreen, &a);
    // The half is rounded up: an internal leading of 3 takes off 2, and one of 2 takes off 1.
    int cut = (tm.tmInternalLeading + 1) / 2;
    EXPECT_EQ(pfiTight->tm.tmHeight, tm.tmHeight - cut);
    EXPECT_EQ(pfiTight->tm.tmAscent, tm.tmAscent - cut);
    EXPECT_FALSE(SetFullLeading(true));

    // Japanese: code page 932, whose lead bytes are all 128 and above.
    FontDesc j = a;
    j.bCharSet = 128;
    FontInfo* pfiJ = FontInfoGet(deviceScreen, &j);
    EXPECT_EQ(pfiJ->codePage, 932u);
    EXPECT_TRUE(pfiJ->fLeadBytesHigh);
    EXPECT_TRUE(FIsLeadByte(pfiJ, 0x82));
    EXPECT_FALSE(FIsLeadByte(pfiJ, 0x41));
    EXPECT_FALSE(FIsLeadByte(pfiJ, 0xA5));   // half-width katakana: no lead byte
}

TEST_F(FontTest, CodePages)
{
    // Korean has two entries, 129 on code page 949 and 130 (Johab) on 1361. Charsets 0 and 77 both
    // give 1252.
    struct Case {
        int charset;
        UINT cp;
    } rgcase[] = {{128, 932}, {129, 949}, {134, 936}, {136, 950}, {130, 1361}, {161, 1253}, {162, 1254},
                  {163, 874}, {177, 1255}, {178, 1256}, {186, 1257}, {204, 1251}, {222, 874}, {238, 1250},
                  {0, 1252}, {77, 1252}};
    for (const Case& c : rgcase)
        EXPECT_EQ(CodePageOfCharset(c.charset), c.cp) << c.charset;
}

TEST_F(FontTest, TrimmingKeeps51Handles)
{
    FontDesc desc;
    // Sixty different sizes give sixty records, each with its own handle; size 20 is the least
    // recently used.
    for (int i = 0; i < 60; ++i) {
        FontDescSet(&desc, "Tahoma", 20 + i);
        FontInfoGet(deviceScreen, &desc);
    }
    EXPECT_EQ(CFontInfos(), 60);
    EXPECT_EQ(CFontHandles(), 60);
    TrimDrawingCaches();   // the idle pass's trimming step, whatever the input stamps say
    // Trimming deletes only the handles of the nine oldest records and keeps the records with
    // their measurements. An hfont must therefore not be held across a trim.
    EXPECT_EQ(CFontHandles(), 51);
    FontInfo* pfiOld = nullptr;
    FontDescSet(&desc, "Tahoma", 20);   // the oldest: trimmed, made again on use
    pfiOld = FontInfoGet(deviceScreen, &desc);
    EXPECT_NE(pfiOld->hfont, nullptr);
    // The lookup found the old record and made only its handle again, so handles rise from 51 to
    // 52 while records stay at 60.
    EXPECT_EQ(CFontHandles(), 52);
    EXPECT_EQ(CFontInfos(), 60);
    FreeDrawingObjects();
    EXPECT_EQ(CFontInfos(), 0);
    // FreeDrawingObjects took down more than the fonts, so the screen is set up again before the
    // fixture's teardown runs.
    ASSERT_TRUE(FInitScreen(hkeyOptions));
}

TEST_F(FontTest, OutOfMemoryGivesTheDefaultRecord)
{
    // The fallback record has to exist before allocations start to fail.
    InitDefaultFontInfo();
    FontDesc desc;
    FontDescSet(&desc, "Tahoma", 44);
    // Fails from the very next request. The cache holds no record of size 44, so the lookup has to
    // allocate.
    SetHeapFailCountdown(0, 100);
    FontInfo* pfi = FontInfoGet(deviceScreen, &desc);
    SetHeapFailCountdown(0, 0);
    FHeapReserve();
    ErcClear();
    EXPECT_EQ(pfi, PfiDefault());
    // The default record is not part of the cache and is not counted.
    EXPECT_EQ(CFontInfos(), 0);
    EXPECT_NE(pfi->hfont, nullptr);
}

TEST_F(FontTest, Measuring)
{
    FontDesc desc;
    FontDescSet(&desc, "Tahoma", 36);
    HDC hdc = screenInfo.hdcScratch;
    HGDIOBJ hOld = SelectFontInfo(hdc, deviceScreen, &desc);
    // The literal is split because c and d are hex digits and would be read as part of the \xA9
    // escape. The text is 6 bytes long, with the two-byte letter at offsets 2 and 3.
    const char sz[] = "ab\xC3\xA9" "cd";
    int dxAll = DxSzWidth(hdc, sz);
    EXPECT_GT(dxAll, 0);
    EXPECT_EQ(DxTextExtent(hdc, sz, 0), 0);
    EXPECT_EQ(IchFitWidth(hdc, sz, 6, dxAll), 6);
    int dxAb = DxTextExtent(hdc, sz, 2);
    EXPECT_EQ(IchFitWidth(hdc, sz, 6, dxAb), 2);
    // One pixel too few for the first four bytes: the fit falls back to 2, not to 3.
    EXPECT_EQ(IchFitWidth(hdc, sz, 6, DxTextExtent(hdc, sz, 4) - 1), 2);   // never half of the e-acute
    EXPECT_EQ(IchFitWidth(hdc, "", 0, 100), 0);
    std::string szLong(3000, 'm');
    EXPECT_EQ(DxTextExtentBuf(hdc, szLong.c_str(), 3000), 3000 * DxTextExtent(hdc, "m", 1));
    SIZE size;
    GetTextExtentSz(&size, hdc, sz, 6);
    EXPECT_EQ(size.cx, dxAll);
    EXPECT_GT(size.cy, 0);
    ::SelectObject(hdc, hOld);
}

// The fit against measuring every prefix of whole characters, on random texts of every kind of
// character (stray and damaged bytes, NUL, pairs outside the basic plane) and long lines.
TEST_F(FontTest, FitWidthMatchesTheLongestPrefixThatFits)
{
    FontDesc desc;
    FontDescSet(&desc, "Tahoma", 36);
    HDC hdc = screenInfo.hdcScratch;
    HGDIOBJ hOld = SelectFontInfo(hdc, deviceScreen, &desc);
    // Measures each prefix from the start instead of adding up character widths, and stops at the
    // first one that is too wide. This is slow but plain, which is what makes it a useful
    // reference.
    auto model = [hdc](const std::string& s, int dxMax) {
        int ich = 0;
        while (ich < (int)s.size()) {
            int cbChar = CbUtf8CharMax(s.data() + ich, (int)s.size() - ich);
            if (DxTextExtent(hdc, s.data(), ich + cbChar) > dxMax)
                break;
            ich += cbChar;
        }
        return ich;
    };
    // Whole characters first, then damaged ones (a stray continuation, cut sequences, an encoded
    // surrogate, a lead byte past the range).
    const char* const rgszPiece[] = {"a", "W", " ", "i", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\t",
                                     "\xE4\xB8\xAD", "\x80", "\xC3", "\xE2\x82", "\xED\xA0\x80", "\xF8\x88\x80\x80"};
    // The first nine pieces are whole characters. A new whole piece must go before the damaged
    // ones, and cWhole must be raised with it.
    const int cWhole = 9, cPieces = sizeof rgszPiece / sizeof *rgszPiece;
    // The fixed seed makes a failing iteration repeatable.
    std::mt19937 rng(7);
    for (int iter = 0; iter < 300; ++iter) {
        std::string s;
        // The last 20 rounds build long lines of 700 to 999 pieces; the others take 0 to 39.
        int cTaken = iter < 280 ? (int)(rng() % 40) : 700 + (int)(rng() % 300);
        bool fDamaged = iter % 3 == 0;
        for (int i = 0; i < cTaken; ++i)
            s += rgszPiece[rng() % (fDamaged ? cPieces : cWhole)];
        // The NUL may land inside a multi-byte character, so even a text of whole pieces can end
        // up damaged. Lengths come from s.size(), since a NUL would end a C string early.
        if (rng() % 8 == 0)
            s.insert(s.begin() + (s.empty() ? 0 : rng() % s.size()), '\0');
        int dxAll = DxTextExtent(hdc, s.data(), (int)s.size());
        // One round in four asks for exactly the full width. The others range from -5 to dxAll +
        // 14, which covers negative limits and ones wider than the text; the added 20 also keeps
        // the divisor above zero for an empty text.
        int dxMax = rng() % 4 == 0 ? dxAll : (int)(rng() % (dxAll + 20)) - 5;
        SCOPED_TRACE(std::to_string(iter) + ": " + std::to_string(s.size()) + " bytes, at most " + std::to_string(dxMax));
        ASSERT_EQ(IchFitWidth(hdc, s.data(), (int)s.size(), dxMax), model(s, dxMax));
    }
    ::SelectObject(hdc, hOld);
}

} // namespace

namespace {

TEST_F(FontTest, ApplyDisplayOptionsSetsTheSwitches)
{
    FontDesc desc;
    FontDescSet(&desc, "Tahoma", 36);
    // The width of the space follows chSpaceRef in monospace layout, so the W set below shows up
    // in dxSpace.
    desc.grfStyle |= grfFontMonoLayout;
    DisplayOptions& o = DisplayOpts();
    o.Animations = 0;
    o.Gradients = 0;
    o.SmoothScrolling = 0;
    o.SmallerLineHeights = 1;
    o.chSpaceRef = 'W';
    ApplyDisplayOptions();
    EXPECT_FALSE(FAnimationsOn());
    EXPECT_FALSE(FCanUseGradients());
    EXPECT_FALSE(FSmoothScrollOn());
    // Used as a query: the return value is the earlier setting, and passing the value already
    // expected changes nothing.
    EXPECT_FALSE(SetFullLeading(false));   // leading was switched off
    FontInfo* pfi = FontInfoGet(deviceScreen, &desc);
    EXPECT_EQ(pfi->dxSpace, pfi->rgdxChar['W']);
    o = DisplayOptions{};
    o.SmallerLineHeights = 0;
    ApplyDisplayOptions();
    EXPECT_TRUE(FAnimationsOn());
    EXPECT_TRUE(FCanUseGradients());
    EXPECT_TRUE(FSmoothScrollOn());
    EXPECT_TRUE(SetFullLeading(true));
    // Compressed line heights are the default.
    o = DisplayOptions{};
    ApplyDisplayOptions();
    // Reports that the defaults had switched full leading off, and switches it on again in the
    // same call.
    EXPECT_FALSE(SetFullLeading(true));
}

} // namespace

namespace {

// Random lookups, scale and leading changes, trims and frees against a plain model of which
// records exist and which hold a handle.
TEST_F(FontTest, RandomCacheAgainstAModel)
{
    std::mt19937 rng(143);
    // Five spellings of three faces: 0 and 1 are one face to the cache, and so are 2 and 3.
    const char* rgszFace[] = {"Tahoma", "TAHOMA", "Courier New", "courier new", "DejaVu Sans"};
    struct Key {
        int device, qp;
        bool fCourier, fTahoma;
        bool operator==(const Key& o) const
        {
            return device == o.device && qp == o.qp && fCourier == o.fCourier && fTahoma == o.fTahoma;
        }
    };
    // Kept in step with rgfHandle: every insert and erase must be made in both at the same index.
    std::vector<Key> model;   // most recent first
    std::vector<bool> rgfHandle;
    int percent = 100;
    bool fFull = true;
    for (int iter = 0; iter < 3000; ++iter) {
        int op = rng() % 20;
        // Fourteen of twenty values look up a font, 14 to 17 each change or free something, and 18
        // and 19 only repeat the count checks.
        if (op < 14) {
            // Twenty sizes from 20 to 96, three faces and two devices make 120 possible keys,
            // enough to pass the trimming threshold of 50.
            int iFace = rng() % 5, device = rng() % 2, qp = 20 + 4 * (int)(rng() % 20);
            FontDesc desc;
            FontDescSet(&desc, rgszFace[iFace], qp);
            FontInfo* pfi = FontInfoGet(device, &desc);
            ASSERT_TRUE(FEqualFontDesc(&pfi->desc, &desc));
            ASSERT_EQ(pfi->device, device);
            ASSERT_NE(pfi->hfont, nullptr);
            Key key = {device, qp, iFace == 2 || iFace == 3, iFace <= 1};
            size_t i = 0;
            while (i < model.size() && !(model[i] == key))
                ++i;
            if (i < model.size()) {
                model.erase(model.begin() + i);
                rgfHandle.erase(rgfHandle.begin() + i);
            }
            // A hit moves to the front like a new record, and its handle counts as live again even
            // if a trim had deleted it.
            model.insert(model.begin(), key);
            rgfHandle.insert(rgfHandle.begin(), true);
        } else if (op == 14) {
            int p = rng() % 2 ? 100 : 125;
            ASSERT_EQ(SetFontScalePercent(p), percent);
            // Setting the same percentage frees nothing, and a real change spares the printer's
            // records. The loop runs backwards so that an erase does not shift the entries still
            // to be visited.
            if (p != percent)
                for (size_t i = model.size(); i-- > 0;)
                    if (model[i].device == deviceScreen) {
                        model.erase(model.begin() + i);
                        rgfHandle.erase(rgfHandle.begin() + i);
                    }
            percent = p;
        } else if (op == 15) {
            bool f = rng() % 2;
            ASSERT_EQ(SetFullLeading(f), fFull);
            // Unlike the scale, a leading change drops the records of both devices.
            if (f != fFull) {
                model.clear();
                rgfHandle.clear();
            }
            fFull = f;
        } else if (op == 16) {
            TrimFontCache();
            // Nothing is trimmed up to 50 records. Above that, the 51 most recent handles stay:
            // with 55 live ones, indexes 51 to 54 lose theirs. Records already without a handle do
            // not use up the allowance.
            if (model.size() > 50) {
                int cKept = 0;
                for (size_t i = 0; i < model.size(); ++i)
                    if (rgfHandle[i] && cKept++ >= 51)
                        rgfHandle[i] = false;
            }
        } else if (op == 17) {
            // Gives -1, 0 or 1, where -1 frees the records of every device.
            int device = (int)(rng() % 3) - 1;
            FreeFontInfos(device);
            for (size_t i = model.size(); i-- > 0;)
                if (device == -1 || model[i].device == device) {
                    model.erase(model.begin() + i);
                    rgfHandle.erase(rgfHandle.begin() + i);
                }
        }
        ASSERT_EQ(CFontInfos(), (int)model.size()) << iter;
        int cHandles = 0;
        for (bool f : rgfHandle)
            cHandles += f;
        ASSERT_EQ(CFontHandles(), cHandles) << iter;
    }
}

} // namespace

namespace {

// The pixels of one character drawn black on white in a face.
std::vector<COLORREF> GlyphPixels(const wchar_t* szFace, wchar_t wch)
{
    constexpr int cx = 32, cy = 32;
    HDC hdcScreen = ::GetDC(nullptr);
    HDC hdc = ::CreateCompatibleDC(hdcScreen);
    // Made from the screen's DC because a new memory DC holds a monochrome bitmap, and a bitmap
    // compatible with that would be monochrome too.
    HBITMAP hbmp = ::CreateCompatibleBitmap(hdcScreen, cx, cy);
    ::ReleaseDC(nullptr, hdcScreen);
    HGDIOBJ hbmpOld = ::SelectObject(hdc, hbmp);
    // Without antialiasing the same glyph gives the same plain pixels, so pictures can be compared
    // exactly.
    HFONT hfont = ::CreateFontW(-20, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, NONANTIALIASED_QUALITY, 0, szFace);
    HGDIOBJ hfontOld = ::SelectObject(hdc, hfont);
    // A new bitmap's contents are undefined, so it is painted white before the text is drawn.
    RECT rc = {0, 0, cx, cy};
    ::FillRect(hdc, &rc, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
    ::SetBkMode(hdc, TRANSPARENT);
    ::ExtTextOutW(hdc, 2, 2, 0, nullptr, &wch, 1, nullptr);
    // Read row by row while the bitmap is still selected. The old objects are then put back first,
    // since GDI objects should not be deleted while selected into a DC.
    std::vector<COLORREF> px;
    for (int y = 0; y < cy; ++y)
        for (int x = 0; x < cx; ++x)
            px.push_back(::GetPixel(hdc, x, y));
    ::SelectObject(hdc, hfontOld);
    ::SelectObject(hdc, hbmpOld);
    ::DeleteObject(hfont);
    ::DeleteObject(hbmp);
    ::DeleteDC(hdc);
    return px;
}

// Chinese, Japanese and Korean text in the faces of the source windows and the dialogs draws
// real glyphs: each character its own shape, none the box of a missing glyph.
TEST(PrefixFonts, CjkTextDrawsRealGlyphsInTheEditorsFaces)
{
    const wchar_t wszText[] = L"\u4E2D\u6587\u65E5\u672C\u8A9E\uD55C\uAD6D\uC5B4";   // 中文日本語한국어
    for (const wchar_t* szFace : {L"Consolas", L"Courier New", L"Tahoma", L"Segoe UI", L"MS Shell Dlg"}) {
        SCOPED_TRACE(std::string(szFace, szFace + wcslen(szFace)));
        // U+FFFF is a noncharacter, so drawing it gives the face's picture for a missing glyph.
        std::vector<COLORREF> pxMissing = GlyphPixels(szFace, 0xFFFF);
        // Each character is compared with all earlier ones of the same face. This catches a
        // placeholder that differs from the U+FFFF picture but is the same for several characters.
        std::vector<std::vector<COLORREF>> seen;
        for (const wchar_t* p = wszText; *p; ++p) {
            std::vector<COLORREF> px = GlyphPixels(szFace, *p);
            EXPECT_NE(px, pxMissing) << "U+" << std::hex << static_cast<unsigned>(*p);
            for (const auto& other : seen)
                EXPECT_NE(px, other) << "U+" << std::hex << static_cast<unsigned>(*p);
            seen.push_back(px);
        }
    }
}

}  // namespace
