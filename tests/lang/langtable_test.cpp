// The language table: built-ins, user languages, deletion, lists, reserved words.
#include <gtest/gtest.h>
#include "langfixture.h"
#include "lang/langprop.h"
#include "symbols/ttm.h"
#include "toolbox/bmp.h"
#include "toolbox/erc.h"
#include "toolbox/heap.h"
#include "testutil.h"
#include <windows.h>
#include <commctrl.h>
#include <string>
#include <typeinfo>

namespace {

// One expected row of the table. The type is held by reference because a std::type_info cannot be
// copied; the object behind typeid lives until the program ends, so the reference stays good.
struct BuiltinRow {
    int ilang;
    const char* szName;
    const std::type_info& type;
};

// Row n describes slot n, from 0 to 25. A new built-in needs a row here, a place in
// rgCreationOrder and a higher count wherever the tests below say 26 or derive a number from it.
const BuiltinRow rgBuiltin[] = {
    {0, "None", typeid(LangNonProgram)},     {1, "ANSI C Language", typeid(LangC)},
    {2, "x86 Asm Language", typeid(LangAsmX86)}, {3, "C/C++ Language", typeid(LangCpp)},
    {4, "COR Macro Language", typeid(LangMacro)}, {5, "Search Results", typeid(LangSearch)},
    {6, "Resource File", typeid(LangRc)},    {7, "Java Language", typeid(LangJava)},
    {8, "HTML", typeid(LangHtml)},           {9, "Perl Language", typeid(LangPerl)},
    {10, "Visual Basic", typeid(LangVB)},    {11, "Token Macros", typeid(LangTokMacro)},
    {12, "IDL / ODL", typeid(LangIDL)},      {13, "JavaScript", typeid(LangJavascript)},
    {14, "C# Language", typeid(LangCsharp)}, {15, "Makefile", typeid(LangMakefile)},
    {16, "CSS", typeid(LangCss)},            {17, "VHDL", typeid(LangVHDL)},
    {18, "COR Tag List", typeid(LangTag)},   {19, "XML", typeid(LangXML)},
    {20, "PHP Language", typeid(LangPHP)},   {21, "Objective-C", typeid(LangObjC)},
    {22, "Python", typeid(LangPython)},      {23, "PHP Page", typeid(LangPHPPage)},
    {24, "Active Server Page", typeid(LangASP)}, {25, "JSON", typeid(LangJson)},
};

// A permutation of the slots 0 to 25 in the order they are filled, which is not the index order:
// 21 comes right after 3, and 15 comes last.
const int rgCreationOrder[] = {0, 1, 3, 21, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 20, 16, 19, 22, 23, 24, 25, 17, 18, 15};

// The table is shared by the whole process, so a language that one test adds would shift the slots
// and counts the next one expects.
class LangTable : public HeapStateTest {
protected:
    // User languages go first, so that the base class's check runs on a table holding only the
    // built-ins.
    void TearDown() override
    {
        // Walks every user slot, filled or not, because a test may have added none, deleted some
        // itself or stopped early at a failed ASSERT.
        for (int i = ilangFirstUser; i < cLangSlots; ++i)
            DeleteLang(i);
        HeapStateTest::TearDown();
    }
};

TEST_F(LangTable, BuiltinsStandAtTheirIndexesWithTheirClassesAndKinds)
{
    // The high water is one past the highest slot in use, so built-ins in 0 to 25 give 26. It also
    // shows that no user language is left over.
    ASSERT_EQ(CLangHighWater(), 26);
    for (const BuiltinRow& row : rgBuiltin) {
        Lang* plang = PlangInSlot(row.ilang);
        ASSERT_NE(plang, nullptr) << row.ilang;
        EXPECT_STREQ(plang->szName, row.szName);
        // typeid on the dereferenced pointer yields the class of the object itself, not Lang, so a
        // slot filled with the wrong subclass is caught even when its name is right.
        EXPECT_EQ(typeid(*plang), row.type) << row.szName;
        EXPECT_EQ(plang->ilang, row.ilang);
        // JSON and Makefile are configured like user languages but state kind 2 in their own Init.
        int kindWant = row.ilang == 0 ? langkNone : langkBuiltin;
        EXPECT_EQ(plang->kind, kindWant) << row.szName;
    }
    // Names are found ignoring case, and an unknown name gives null rather than "None".
    EXPECT_EQ(PlangFromName("c/c++ LANGUAGE"), PlangInSlot(3));
    EXPECT_EQ(PlangFromName("Cobol"), nullptr);
    EXPECT_TRUE(PlangInSlot(20)->flags & flangPhp);
    EXPECT_EQ(PlangInSlot(7)->fClassFlag, 1);
    EXPECT_EQ(PlangInSlot(1)->fClassFlag, 0);
}

// A failure at every allocation: creation stops at the first failure, so the languages that exist
// are always a prefix of the creation order, and nothing is left allocated.
TEST_F(LangTable, CreationFollowsTheOrderAndSurvivesEveryAllocationFailure)
{
    // Stays set through all the tearing down and rebuilding below, and is cleared only after the
    // loop.
    fLangShuttingDown = true;
    DestroyLangTable();
    // Taken with the table gone, this is the count each failed round has to come back to.
    int32_t cBlocks = CHeapBlocks();
    bool fDone = false;
    // Each round lets the failure strike later, until a creation runs to its end. The limit of
    // 2000 keeps the loop finite should that never happen, and the ASSERT after the loop then
    // reports it.
    for (int n = 0; n < 2000 && !fDone; ++n) {
        SetHeapFailCountdown(n, 2);
        fDone = FCreateBuiltinLangs();
        // Disarmed before anything else runs, so that the failure can hit only the creation under
        // test.
        SetHeapFailCountdown(0, 0);
        ErcClear();
        FHeapReserve();
        int cMade = 0;
        // Counts the languages made up to the first gap. The loop after it demands that the rest
        // be empty, and the two together prove a prefix: with cMade 3, slots 0, 1 and 3 exist
        // while 21 and all later ones do not.
        while (cMade < 26 && PlangInSlot(rgCreationOrder[cMade]))
            ++cMade;
        for (int k = cMade; k < 26; ++k)
            ASSERT_EQ(PlangInSlot(rgCreationOrder[k]), nullptr) << "failure " << n << " order slot " << k;
        // Holds both ways: success must mean all 26, and a complete table must not be reported as
        // a failure.
        ASSERT_EQ(fDone, cMade == 26);
        // Only a failed round is torn down; the successful one leaves its table standing for the
        // tests that follow.
        if (!fDone) {
            DestroyLangTable();
            ASSERT_EQ(CHeapBlocks(), cBlocks) << "failure " << n;
        }
    }
    fLangShuttingDown = false;
    ASSERT_TRUE(fDone);
}

// Types a lookup considers, by language: the common ones everywhere but in Visual Basic, the
// containers where the language has them; an index without a language acts as "None".
TEST_F(LangTable, LookupTypesFollowTheLanguage)
{
    // The position here is the position in szWant, so the order of the two must change together.
    const int rgttAsked[] = {ttFunction, ttMemberFunction, ttVariable, ttExternVariable, ttConstant, ttPrototype,
                             ttParameter, 41, ttStructure, ttTypedef, ttClass, ttIdlInterface, 44, ttLabel};
    struct Row {
        int ilang;
        // For example, "xxxx.........." for slot 10 admits the two function and two variable types
        // and nothing else, while slot 22 has the first eight and, at position 10, ttClass.
        const char* szWant;   // one character per asked type: 'x' in the mask
    } rgRows[] = {
        {0, "xxxxxxxxxxxx.."},  {1, "xxxxxxxxx.xx.."},  {3, "xxxxxxxxx.xx.."}, {7, "xxxxxxxxx.xx.."},
        {14, "xxxxxxxxx.xxx."}, {20, "xxxxxxxxx.xx.."}, {10, "xxxx.........."}, {22, "xxxxxxxx..x..."},
        {9, "xxxxxxxx......"},  {13, "xxxxxxxx......"}, {-1, "xxxxxxxxxxxx.."}, {77, "xxxxxxxxxxxx.."},
    };
    // Asked twice in a row and after another language, the answer stays the same.
    for (int pass = 0; pass < 2; ++pass) {
        for (const Row& row : rgRows) {
            for (int k = 0; k < 2; ++k) {
                Ttm ttm;
                GetLangLookupTypes(row.ilang, &ttm);
                std::string got;
                for (int tt : rgttAsked)
                    got += FTtInTtm(ttm, tt) ? 'x' : '.';
                EXPECT_EQ(got, row.szWant) << row.ilang;
            }
        }
    }
}

// The image list of the language lists: two images of the bitmaps' size, white left out, image 1
// for the user's languages; it can be made again and is gone with the languages.
TEST_F(LangTable, TheImageListHoldsTheBuiltinAndTheUserImage)
{
    ASSERT_NE(HimlLangs(), nullptr);
    EXPECT_EQ(::ImageList_GetImageCount(HimlLangs()), 2);
    // Loaded only to learn the size at the current scaling, which the list's icons must match.
    HBITMAP hbmp = HbmpLoadScaledApp("Lang");
    int cx = 0, cy = 0;
    ASSERT_TRUE(FGetBitmapSize(hbmp, &cx, &cy));
    ::DeleteObject(hbmp);
    int cxList = 0, cyList = 0;
    ASSERT_TRUE(::ImageList_GetIconSize(HimlLangs(), &cxList, &cyList));
    EXPECT_EQ(cxList, cx);
    EXPECT_EQ(cyList, cy);
    // Drawn over red, the white margin stays red and the page's frame shows.
    HDC hdcScreen = ::GetDC(nullptr);
    HDC hdc = ::CreateCompatibleDC(hdcScreen);
    HBITMAP hbmpDst = ::CreateCompatibleBitmap(hdcScreen, cx, cy);
    ::ReleaseDC(nullptr, hdcScreen);
    // The old bitmap is kept to be selected back at the end, since GDI does not delete a bitmap
    // that is still selected into a device context.
    HGDIOBJ hOld = ::SelectObject(hdc, hbmpDst);
    for (int image : {0, 1}) {
        RECT rc = {0, 0, cx, cy};
        // Painted red anew for each image, so that pixels left by image 0 cannot pass for image 1.
        HBRUSH hbr = ::CreateSolidBrush(RGB(255, 0, 0));
        ::FillRect(hdc, &rc, hbr);
        ::DeleteObject(hbr);
        ASSERT_TRUE(::ImageList_Draw(HimlLangs(), image, hdc, 0, 0, ILD_TRANSPARENT));
        EXPECT_EQ(::GetPixel(hdc, 0, 0), RGB(255, 0, 0)) << image;
        // Columns are given in sixteenths of the width so that they hit the same part of the
        // picture at any scale: column 2 of 16 becomes column 4 of 32.
        EXPECT_NE(::GetPixel(hdc, cx * 2 / 16, cy / 2), RGB(255, 0, 0)) << image;
        EXPECT_NE(::GetPixel(hdc, cx * 6 / 16, cy / 2), RGB(255, 0, 0)) << "the page is not the mask " << image;
    }
    ::SelectObject(hdc, hOld);
    ::DeleteObject(hbmpDst);
    ::DeleteDC(hdc);

    Lang* plang = PlangNewUserNamed("Pictured");
    ASSERT_NE(plang, nullptr);
    EXPECT_EQ(ILangImage(plang->ilang), 1);
    EXPECT_EQ(ILangImage(3), 0);
    EXPECT_EQ(ILangImage(0), 0);
    EXPECT_EQ(ILangImage(-1), 0);

    // Called while a list already exists, and the count must still be 2, not 4.
    ASSERT_TRUE(FCreateLangImageList());
    EXPECT_EQ(::ImageList_GetImageCount(HimlLangs()), 2);
    DestroyLangImageList();
    EXPECT_EQ(HimlLangs(), nullptr);
    // Puts the list back, as it is shared with the tests that run after this one.
    ASSERT_TRUE(FCreateLangImageList());
}

TEST_F(LangTable, UserLanguagesFillTwentySixOnAndTheSeventyFifthFails)
{
    // Slots 26 to 99 make 74 user languages, each taking the lowest free slot.
    for (int i = ilangFirstUser; i < cLangSlots; ++i) {
        Lang* plang = PlangNewUserNamed(("User " + std::to_string(i)).c_str());
        ASSERT_NE(plang, nullptr);
        EXPECT_EQ(plang->ilang, i);
        EXPECT_EQ(plang->kind, langkUser);
        EXPECT_TRUE(plang->flags & flangNumbers);
    }
    EXPECT_EQ(CLangHighWater(), 100);
    // Counted with the table full, so that a refused language which leaves a block behind shows
    // up.
    int32_t cBlocks = CHeapBlocks();
    EXPECT_EQ(IlangNewUser(nullptr), -1);
    EXPECT_EQ(PlangNewUserNamed("One too many"), nullptr);
    EXPECT_EQ(PlangFromName("One too many"), nullptr);
    EXPECT_EQ(CHeapBlocks(), cBlocks);
    ErcClear();
}

TEST_F(LangTable, DeletingLowersTheHighWaterAndEmptySlotsActAsNone)
{
    // The three take slots 26, 27 and 28, hence the high water of 29.
    Lang* pa = PlangNewUserNamed("Alpha");
    Lang* pb = PlangNewUserNamed("Beta");
    Lang* pc = PlangNewUserNamed("Gamma");
    ASSERT_TRUE(pa && pb && pc);
    ASSERT_EQ(CLangHighWater(), 29);
    DocPtr pdoc = PdocFromLines({"text"});
    BindDoc(pdoc.get(), pb);
    // The document now refers to Beta twice, directly and through its dlex; deleting Beta must
    // turn both to "None", or one would point at a freed language.
    pdoc->dlex = PdlexNew(pdoc.get(), pb);

    DeleteLang(27);   // a middle slot
    // Unchanged, because slot 28 above the gap is still in use.
    EXPECT_EQ(CLangHighWater(), 29);
    char sz[256];
    GetLangName(27, sz);
    EXPECT_STREQ(sz, "None");
    EXPECT_EQ(PlangOfIlang(27), PlangInSlot(0));
    EXPECT_EQ(pdoc->ilang, 0);
    EXPECT_EQ(pdoc->lang, PlangInSlot(0));
    EXPECT_EQ(pdoc->dlex->lang, PlangInSlot(0));
    EXPECT_EQ(LangKind(27), langkNone);

    DeleteLang(28);
    // Falls by two, from 29 to 27, since slot 27 below was already empty.
    EXPECT_EQ(CLangHighWater(), 27);
    GetLangName(28, sz);
    EXPECT_STREQ(sz, "None");
    GetLangName(-1, sz);
    EXPECT_STREQ(sz, "None");
    GetLangName(26, sz);
    EXPECT_STREQ(sz, "Alpha");
    DeleteLang(0);   // "None" is never deleted
    EXPECT_NE(PlangInSlot(0), nullptr);
}

TEST_F(LangTable, ListsKeepNoneFirstAndSortTheRestByName)
{
    ASSERT_NE(PlangNewUserNamed("aardvark"), nullptr);
    ASSERT_NE(PlangNewUserNamed("Zebra"), nullptr);
    LangList* pll = PlanglistNew(-1);
    ASSERT_NE(pll, nullptr);
    // The 26 built-ins and the two added here; with -1 "None" is among them, with 0 further down
    // it is not.
    ASSERT_EQ(LangListCount(pll), 28);
    EXPECT_EQ(IlangOfLangList(pll, 0), 0);
    EXPECT_EQ(IlangOfLangList(pll, 1), 26);   // "aardvark" before "Active Server Page"
    // Starts at 2 so that the first pair compared is 1 and 2, leaving out "None", which stands
    // first regardless of its name.
    for (int i = 2; i < LangListCount(pll); ++i)
        EXPECT_LT(CompareNameSz(PlangInSlot(IlangOfLangList(pll, i - 1))->szName,
                                PlangInSlot(IlangOfLangList(pll, i))->szName), 0);
    // "Zebra" sorts last, and its slot happens to equal its position.
    EXPECT_EQ(IlangOfLangList(pll, 27), 27);
    EXPECT_EQ(IlangOfLangList(pll, IFindInLangList(pll, 3)), 3);
    EXPECT_EQ(IlangOfLangList(pll, 28), -1);
    FreeLanglist(pll);
    pll = PlanglistNew(0);
    ASSERT_EQ(LangListCount(pll), 27);
    EXPECT_EQ(IFindInLangList(pll, 0), -1);
    EXPECT_EQ(IlangOfLangList(pll, 0), 26);
    FreeLanglist(pll);
}

TEST_F(LangTable, ReservedAndNoiseWords)
{
    Lang* plang = PlangNewUserNamed("Reserved");
    ASSERT_NE(plang, nullptr);
    EXPECT_FALSE(plang->FIsReservedWord("("));   // no reserved words: none at all
    // Static because the language keeps the pointer until TearDown deletes it, after this body has
    // returned.
    static const char* const rgsz[] = {"while", "Begin", "abs"};
    plang->rgszReservedSrc = rgsz;
    plang->cReserved = 3;
    // From here the round and curly brackets are reserved too, although the array does not list
    // them.
    ASSERT_TRUE(plang->FinishInit());
    for (const char* sz : {"(", ")", "{", "}", "while", "begin", "ABS"})
        EXPECT_TRUE(plang->FIsReservedWord(sz)) << sz;
    for (const char* sz : {"[", "whilst", "((", ""})
        EXPECT_FALSE(plang->FIsReservedWord(sz)) << sz;
    // Set after FinishInit and still obeyed, so case is decided at each lookup and not when the
    // words are prepared.
    plang->fCaseSensitive = 1;
    EXPECT_TRUE(plang->FIsReservedWord("Begin"));
    EXPECT_FALSE(plang->FIsReservedWord("begin"));
    EXPECT_TRUE(plang->FIsNoiseWord("Begin"));
    EXPECT_TRUE(plang->FIsNoiseWord("WHEREAS"));   // stop words ignore case
    EXPECT_FALSE(plang->FIsNoiseWord("widget"));
    EXPECT_TRUE(FLangWordFilter(plang->ilang, 0xFFFFFFFFu));
    // Pins the size of the stop word list; adding or removing a word means changing this number.
    ASSERT_EQ(StlStopWords()->count, 303);
}
}  // namespace
