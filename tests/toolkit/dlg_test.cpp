// The dialog engine: tables, access keys and the template built from them.
#include <gtest/gtest.h>
#include "toolkit_util.h"
#include "toolbox/dlg.h"
#include "toolbox/util.h"
#include <memory>
#include <cstring>
#include <string>

namespace {

// A find dialog: two labels with one initial, explicit "&" letters, a radio group and a
// placeholder (no controls, but they use their indexes), OK and Cancel.
const DlgItem rgitFind[] = {
    {1, 1, 1, 8, "Name", ditLabel, 0, 10, 0, 0},
    {1, 10, 1, 20, nullptr, ditEdit, 0, 11, 0, 256},
    {2, 1, 1, 8, "Notes", ditLabel, 0, 12, 0, 0},
    {2, 10, 2, 20, nullptr, ditEdit, 0, 13, 0, 256},
    {0, 0, 0, 0, nullptr, ditRadioGroup, 0, 14, 0, 6},
    {4, 1, 1, 10, "&Up", ditRadio, 0, 15, 0, 4},
    {4, 12, 1, 10, "Down", ditRadio, 0, 16, 0, 4},
    {0, 0, 0, 0, nullptr, ditNone, 0, 0, 0, 0},
    {5, 1, 150, 10, "&Wrap", ditCheck, 0, 17, 0, 0},
    {5, 20, 1, 8, "OK", ditButton, difDefault | difEnds, dlgKeyOk, 0, 0},
    {5, 30, 1, 8, "Cancel", ditButton, difEnds, dlgKeyCancel, 0, 0},
    {0, 0, 0, 0, nullptr, ditEnd, 0, 0, 0, 0},
};
const DlgTable dtFind = {0, 0, 7, 40, "Find", nullptr, dlgfRowFirst | dlgfKeepPos, 0, rgitFind};

std::string Hex(const void* pv, size_t cb)
{
    static const char rgch[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < cb; ++i) {
        uint8_t b = ((const uint8_t*)pv)[i];
        s += rgch[b >> 4];
        s += rgch[b & 15];
    }
    return s;
}

class DlgTest : public ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        DlgInit(::GetModuleHandleW(nullptr));
        SetDlgTemplateFontForTest(L"Tahoma", 8);
        SetWinVersionForTest(6, 2, 9200, true, 0x60000);
    }
    void TearDown() override
    {
        SetDlgTemplateFontForTest(nullptr, 0);
        ScreenTest::TearDown();
    }
};

std::string TextOf(HWND hwnd)
{
    wchar_t wsz[64] = {};
    ::GetWindowTextW(hwnd, wsz, 64);
    char sz[200];
    ::WideCharToMultiByte(CP_UTF8, 0, wsz, -1, sz, sizeof sz, nullptr, nullptr);
    return sz;
}

TEST_F(DlgTest, TemplateOfATable)
{
    std::unique_ptr<DlgRunState> prs(PrsNewFromTable(&dtFind, nullptr));
    ASSERT_TRUE(prs);
    EXPECT_EQ(prs->cItems, 11);
    ASSERT_TRUE(DlgBuildTemplate(prs.get(), false));
    EXPECT_EQ(prs->iDefault, 9);
    // Style 0x90C800CC (caption), 9 controls, 160 x 77 units, "Find", Tahoma 8; the 1-row edit
    // 12 units high (1 1/4 rows), the 2-row edit multi-line (0x50831044), ids 1000 + index.
    const char* szHex =
        "cc00c89000000000090000000000a0004d0000000000460069006e006400000008005400610068006f006d0061000000"
        "00000250000000000400100020000a00e803530054004100540049004300000026004e0061006d006500000000000000"
        "80008350000000002800100050000c00e9034500440049005400000000000000000002500000000004001b0020000a00"
        "ea0353005400410054004900430000004e0026006f0074006500730000000000441083500000000028001b0050001500"
        "eb03450044004900540000000000000004200350000000000400310028000a00ed0342005500540054004f004e000000"
        "26005500700000000000000004200350000000003000310028000a00ee0342005500540054004f004e00000026004400"
        "6f0077006e00000000000000022003500000000004003c0028000f00f00342005500540054004f004e00000026005700"
        "720061007000000000000000010003500000000050003c0020000c00f10342005500540054004f004e0000004f004b00"
        "00000000000003500000000078003c0020000c00f20342005500540054004f004e000000430061006e00630065006c00"
        "00000000";
    std::string sHex = Hex(prs->pTemplate, CbDlgTemplate(prs.get()));
    ASSERT_GE(sHex.size(), strlen(szHex));   // the block may be rounded up
    EXPECT_EQ(sHex.substr(0, strlen(szHex)), szHex);

    // The system takes the template: controls by identifier, texts with their keys.
    HWND hwnd = ::CreateDialogIndirectParamW(nullptr, prs->pTemplate, nullptr, [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return 0; }, 0);
    ASSERT_TRUE(hwnd);
    struct Control {
        int i;
        const char* szText;
    } rgc[] = {{0, "&Name"}, {2, "N&otes"}, {5, "&Up"}, {6, "&Down"}, {8, "&Wrap"}, {9, "OK"}, {10, "Cancel"}};
    for (const Control& c : rgc) {
        HWND hwndItem = ::GetDlgItem(hwnd, idDlgItemFirst + c.i);
        ASSERT_TRUE(hwndItem) << c.i;
        EXPECT_EQ(TextOf(hwndItem), c.szText);
    }
    EXPECT_FALSE(::GetDlgItem(hwnd, idDlgItemFirst + 4));
    EXPECT_FALSE(::GetDlgItem(hwnd, idDlgItemFirst + 7));
    EXPECT_FALSE(::GetWindowLongW(::GetDlgItem(hwnd, 1001), GWL_STYLE) & ES_MULTILINE);
    EXPECT_TRUE(::GetWindowLongW(::GetDlgItem(hwnd, 1003), GWL_STYLE) & ES_MULTILINE);
    ::DestroyWindow(hwnd);
}

TEST_F(DlgTest, EmptyTableAndUnits)
{
    const DlgItem rgitEnd[] = {{0, 0, 0, 0, nullptr, ditEnd, 0, 0, 0, 0}};
    // Column first: 100 hundredths is one whole unit, 99 is 99 units.
    const DlgTable dt = {100, 99, 250, 100, nullptr, nullptr, dlgfColumnFirst, 0, rgitEnd};
    std::unique_ptr<DlgRunState> prs(PrsNewFromTable(&dt, nullptr));
    ASSERT_TRUE(DlgBuildTemplate(prs.get(), false));
    const DLGTEMPLATE* pt = prs->pTemplate;
    EXPECT_EQ(pt->style, 0x904800CCu);   // no title, no caption flag: no caption
    EXPECT_EQ(pt->cdit, 0);
    EXPECT_EQ(pt->x, 4);
    EXPECT_EQ(pt->y, 99 * 11);
    EXPECT_EQ(pt->cx, 10);
    EXPECT_EQ(pt->cy, 11);
    EXPECT_EQ(prs->iDefault, -1);
}

TEST_F(DlgTest, AccessKeysAndAmpersands)
{
    // A text with its own "&" keeps that letter or gets none; "&&" is no key of its own.
    const DlgItem rgit[] = {
        {0, 0, 1, 9, "&Alpha", ditCheck, 0, 1, 0, 0},
        {1, 0, 1, 9, "&Apple", ditCheck, 0, 2, 0, 0},
        {2, 0, 1, 9, "Tab&", ditCheck, 0, 3, 0, 0},
        {3, 0, 1, 9, "x&&y", ditCheck, 0, 4, 0, 0},
        {4, 0, 1, 9, "Save", ditLabel, 0, 5, 0, 0},   // no edit follows: no key
        {5, 0, 1, 9, "Close", ditButton, 0, dlgKeyCancel, 0, 0},
        {0, 0, 0, 0, nullptr, ditEnd, 0, 0, 0, 0},
    };
    const DlgTable dt = {0, 0, 7, 20, nullptr, nullptr, dlgfRowFirst, 0, rgit};
    std::unique_ptr<DlgRunState> prsKeys(PrsNewFromTable(&dt, nullptr));
    DlgAssignAccessKeys(prsKeys.get());
    const uint8_t rgbWant[] = {0, 255, 255, 0, 255, 255};
    ASSERT_EQ(prsKeys->accessKeys.size(), sizeof rgbWant);
    for (size_t i = 0; i < sizeof rgbWant; ++i)
        EXPECT_EQ(prsKeys->accessKeys[i], rgbWant[i]) << i;

    char sz[8];
    DlgDoubleAmpersands("a&b&", sz, sizeof sz);
    EXPECT_STREQ(sz, "a&&b&&");
    DlgDoubleAmpersands("a&b&c", sz, 6);   // the doubled "&" does not fit whole
    EXPECT_STREQ(sz, "a&&b");
    // Too long a text loses whole characters, never part of one.
    struct {
        const char* sz;
        int cbOut;
        const char* szWant;
    } rgcut[] = {
        {"ab\xe2\x82\xac", 5, "ab"},            // U+20AC needs three bytes and the end one
        {"ab\xe2\x82\xac", 6, "ab\xe2\x82\xac"},
        {"a\xf0\x9f\x98\x80&", 5, "a"},          // U+1F600
        {"a\xf0\x9f\x98\x80&", 7, "a\xf0\x9f\x98\x80"},
        {"\xd0\x96&\xd0\x96", 6, "\xd0\x96&&"},
        {"\xd0\x96&\xd0\x96", 7, "\xd0\x96&&\xd0\x96"},
    };
    for (const auto& c : rgcut) {
        char szCut[16];
        DlgDoubleAmpersands(c.sz, szCut, c.cbOut);
        EXPECT_STREQ(szCut, c.szWant) << c.cbOut;
    }
    EXPECT_TRUE(FBlankSz(" \t"));
    EXPECT_FALSE(FBlankSz(" x"));
    EXPECT_TRUE(DlgIconFromName("warning"));

    // The measured dialog font, and the tabs font made from its description (same face).
    int dx = 0, dy = 0;
    DlgGetBaseUnits(&dx, &dy);
    EXPECT_GT(dx, 0);
    EXPECT_EQ(dy, DyDlgChar());
    EXPECT_GE(DyDlgLine(), dy);
    ASSERT_TRUE(HfontDlgTabs());
    LOGFONTW lfDlg = {}, lfTabs = {};
    ::GetObjectW(HfontDlg(), sizeof lfDlg, &lfDlg);
    ::GetObjectW(HfontDlgTabs(), sizeof lfTabs, &lfTabs);
    EXPECT_STREQ(lfTabs.lfFaceName, lfDlg.lfFaceName);
    EXPECT_FALSE(DlgIconFromName("warn"));
}

TEST_F(DlgTest, LengthPrefixedTextsBecomeZeroTerminated)
{
    std::string sLong(255, 'q');
    sLong[254] = '\xE9';
    for (const std::string& s : {std::string(), std::string("abc"), sLong}) {
        SCOPED_TRACE(s.size());
        unsigned char st[257];
        st[0] = (unsigned char)s.size();
        memcpy(st + 1, s.data(), s.size());
        st[1 + s.size()] = 'Z';   // no terminator after the characters
        char sz[257];
        memset(sz, 0x5A, sizeof sz);
        EXPECT_EQ(SzFromSt(st, sz), sz);
        EXPECT_EQ(std::string(sz), s);
        EXPECT_EQ(sz[s.size() + 1], 0x5A);   // nothing written past the terminator
        EXPECT_EQ((void*)SzFromStInPlace(st), (void*)st);
        EXPECT_EQ(std::string((char*)st), s);
    }
    char sz[4] = "xyz";
    EXPECT_STREQ(SzFromSt(nullptr, sz), "");
}

} // namespace
