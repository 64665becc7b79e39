// Visual themes: the parts a theme keeps, the store in "themes.xml", the Visual Theme submenu, a
// theme reaching a source window's pixels, and the Manage Visual Themes dialog driven through the
// real Text List.
#include <gtest/gtest.h>
#include <random>
#include "testutil.h"
#include "namedopens.h"
#include "docenv.h"
#include "dlgsteps.h"
#include "commands/cmd.h"
#include "display/stymain.h"
#include "display/sw.h"
#include "display/swmdi.h"
#include "doc/doclines.h"
#include "shell/config.h"
#include "shell/confxml.h"
#include "shell/cortheme.h"
#include "shell/dta.h"
#include "shell/hubinit.h"
#include "shell/main.h"
#include "toolbox/dlgalert.h"
#include "toolbox/erc.h"
#include "toolbox/reg.h"
#include "toolbox/screen.h"
#include "toolbox/shellsvc.h"
#include "toolbox/textlist.h"
#include "toolbox/winuni.h"
#include "toolbox/xmldoc.h"
#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

const char szProduct[] = "CorlithThemesTest\\4.0";

std::vector<std::string> alertsSeen;
std::vector<int> yesNoAnswers;   // given in order to the questions; Yes once used up
// Keeps the text of each alert in the order shown, questions included, so a test can compare
// alertsSeen as a whole. Just the two yes/no kinds take an answer from yesNoAnswers; other kinds
// return IDOK and leave the queue as it was.
int RecordAlert(const char* sz, int kind, int)
{
    alertsSeen.push_back(sz);
    if (kind != kalertYesNo && kind != kalertYesNoCancel)
        return IDOK;
    if (yesNoAnswers.empty())
        return IDYES;
    int id = yesNoAnswers.front();
    yesNoAnswers.erase(yesNoAnswers.begin());
    return id;
}

// Order is kept, so a comparison also checks the order of the children. A null node gives an empty
// list, which lets tests write ChildNames(FindTheme(x)) without a check: a missing theme then
// fails against the expected parts instead of crashing.
std::vector<std::string> ChildNames(const XmlNode* p)
{
    std::vector<std::string> v;
    for (const XmlNode* c = p ? p->firstChild : nullptr; c; c = c->next)
        v.push_back(c->name);
    return v;
}

// GetCmdName is given no size, so the name and its terminator have to fit the 256 bytes here.
std::string NameOf(int icmd)
{
    char sz[256];
    GetCmdName(icmd, sz);
    return sz;
}

// White is what colour 0 returns to under the default theme. Green and blue differ from it and
// from each other, so the value read back tells which step set it last.
const COLORREF crWhite = RGB(255, 255, 255), crGreen = RGB(0, 128, 0), crBlue = RGB(0, 0, 200);

// Gives each test its own temporary settings folder, reached through the SettingsDir registry
// value, and clears theme and configuration state both before and after the test. The screen and
// the command table are set up once for the suite.
class ThemesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(FInitScreen(nullptr));   // the window's rows are measured in the screen's fonts
        ASSERT_TRUE(InitCmdTable());
    }
    // The product name is set before the registry keys are opened, and SettingsDir can be written
    // only once they are open. When an ASSERT fails here gtest skips the test body but still runs
    // TearDown, so TearDown has to cope with a partial start.
    void SetUp() override
    {
        StartDocLayers(szProduct, false);
        SetRegistryProductForTest(szProduct);
        ASSERT_TRUE(FInitRegistryKeys());
        ASSERT_TRUE(FOpenAppRegistryKeys());
        ASSERT_TRUE(FRegSetSz(HkeyAppPaths(), "SettingsDir", settings.Path().c_str()));
        ClearFolderBlock();
        ResetConfigStateForTest();
        ResetConfigurationDefaults();
        ResetThemesForTest();
        alertsSeen.clear();
        yesNoAnswers.clear();
        // Pairs with SuppressAlerts in TearDown. Alerts have to be let through for the test, or
        // RecordAlert would not hear of them.
        ASSERT_EQ(ResumeAlerts(), 0);
        SetAlertAnswerForTest(RecordAlert);
        SetAppRunState(appRunNormal);
    }
    void TearDown() override
    {
        SetAppRunState(0);
        SetAlertAnswerForTest(nullptr);
        SuppressAlerts();
        ResetThemesForTest();
        ResetConfigStateForTest();
        ResetConfigurationDefaults();
        FreeDocTypes();
        RegDeleteValueW(HkeyAppPaths(), L"SettingsDir");
        ClearFolderBlock();
        StopDocLayers(false);
        ErcClear();
    }
    std::string Store() const { return settings / "themes.xml"; }
    TempDir settings;
};

// Defines the same theme four times with different flags. Each definition must replace the
// children of the one before: were they added instead, the panels case would show 17 names, not
// 15. Looking up "t" for a theme defined as "T" also shows that case is ignored.
TEST_F(ThemesTest, AThemeKeepsThePartsItsFlagsChoose)
{
    const std::vector<std::string> panels = {"SymbolPane", "ClipWindow", "BookmarkWindow", "FTPWindow", "ContextWindow",
                                             "ProjectSymbolWindow", "ProjectFileWindow", "ProjectFileTypeWindow",
                                             "ProjectSymbolTypeWindow", "ProjectFolderWindow", "FileCompareWindow",
                                             "DirectoryCompareWindow", "SnippetWindow", "WindowListWindow",
                                             "RelationWindow"};
    // With all flags the order is colours, then panels, then styles: 2 + 15 + 1 = 18 children.
    std::vector<std::string> all = {"DisplayColors", "DisplayPreferences"};
    all.insert(all.end(), panels.begin(), panels.end());
    all.push_back("Styles");
    const std::pair<uint32_t, std::vector<std::string>> rgcase[] = {
        {themeColors, {"DisplayColors", "DisplayPreferences"}}, {themePanels, panels}, {themeStyles, {"Styles"}},
        {themeAll, all}};
    for (const auto& [flags, want] : rgcase) {
        ASSERT_TRUE(DefineTheme("T", flags));
        EXPECT_EQ(ChildNames(FindTheme("t")), want) << flags;
    }
    // The built-in theme's name is refused in any case, here all lower case.
    EXPECT_FALSE(DefineTheme("default theme", themeAll));
}

TEST_F(ThemesTest, ApplyingAThemeSetsOnlyItsPartsAndTheDefaultThemeResetsThem)
{
    // DefineTheme takes its values from the current settings, so the colour and the style have to
    // be in place before the three themes are defined. The default theme then clears both, and
    // each later ApplyTheme shows by itself what it brings back.
    SetColor(0, crGreen);
    ASSERT_GE(IAddCurStyle("Mine", 0), cStylesBuiltin);
    ASSERT_TRUE(DefineTheme("Colors", themeColors));
    ASSERT_TRUE(DefineTheme("Styles", themeStyles));
    ASSERT_TRUE(DefineTheme("Panels", themePanels));
    ApplyDefaultTheme();
    EXPECT_EQ(GetColor(0), crWhite);
    EXPECT_LT(StyleIndexOfName("Mine"), 0);

    // Blue is neither the default white nor the green held by the "Colors" theme, so finding it
    // after "Panels" proves the colour was left alone rather than reset or loaded.
    SetColor(0, crBlue);
    ASSERT_TRUE(ApplyTheme("Panels"));   // colours and styles stay
    EXPECT_EQ(GetColor(0), crBlue);
    EXPECT_LT(StyleIndexOfName("Mine"), 0);
    ASSERT_TRUE(ApplyTheme("colors"));
    EXPECT_EQ(GetColor(0), crGreen);
    EXPECT_LT(StyleIndexOfName("Mine"), 0);
    ASSERT_TRUE(ApplyTheme("Styles"));
    EXPECT_GE(StyleIndexOfName("Mine"), cStylesBuiltin);
    EXPECT_EQ(GetColor(0), crGreen);
    EXPECT_FALSE(ApplyTheme("No Such Theme"));
    // The earlier calls may have marked the configuration changed. Clearing the mark first ties
    // the one checked below to applying the default theme.
    ClearConfigDirty();
    ASSERT_TRUE(ApplyTheme(szDefaultThemeName));
    EXPECT_EQ(GetColor(0), crWhite);
    EXPECT_TRUE(FConfigDirty());
}

// Two of the three stored entries carry the built-in name, in different case, and both are dropped
// without an alert. CThemeNames counts the built-in theme, which has no node of its own, so
// FindTheme gives null for it even though its name is offered.
TEST_F(ThemesTest, AStoredDefaultThemeIsDroppedOnReading)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<CorlithVisualThemes AppVer=\"4.00.0113\" "
                       "AppVerMinReader=\"4.00.0030\"><ThemeList><Theme Name=\"Default Theme\"/><Theme Name=\"Blue\"/>"
                       "<Theme Name=\"DEFAULT THEME\"/></ThemeList></CorlithVisualThemes>\r\n";
    settings.Make("themes.xml", text);
    ASSERT_TRUE(LoadThemes());
    EXPECT_EQ(CThemeNames(), 2);   // Blue and the built-in one
    EXPECT_EQ(FindTheme("Default Theme"), nullptr);
    EXPECT_NE(FindTheme("Blue"), nullptr);
    EXPECT_TRUE(alertsSeen.empty());
}

// A theme file named like a device ("aux.xml") is read as a file through the one open of a
// named file, and the store written back beside it the same way.
TEST_F(ThemesTest, AThemeFileNamedLikeADeviceIsReadThroughTheOneOpen)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<CorlithVisualThemes AppVer=\"4.00.0113\" "
                       "AppVerMinReader=\"4.00.0030\"><ThemeList><Theme Name=\"Blue\"/><Theme Name=\"Green\"/>"
                       "</ThemeList></CorlithVisualThemes>\r\n";
    std::string path = settings.Make("aux.xml", text);
    NamedOpens opens;
    // The document returned belongs to the caller, which is why the test deletes it below.
    XmlNode* pdoc = ReadThemesFile(path.c_str());
    ASSERT_TRUE(pdoc) << "the file's themes, not a device's bytes";
    EXPECT_EQ(ChildNames(pdoc->FindChild("ThemeList")), (std::vector<std::string>{"Theme", "Theme"}));
    pdoc->Delete();
    EXPECT_GE(opens.C(path, false), 1);
    EXPECT_TRUE(alertsSeen.empty());
    ::DeleteFileW(WszOpenForm(path).c_str());
}

// Position 0 of the names is Default Theme, so "Theme nn" stands at position nn. The submenu puts
// two entries ahead of the names, which places "Theme 46" at index 48, the last of its 49 entries.
// ThemeMenuName reaches further: 47 still gives a name, while 51 is past the final one at 50 and
// gives an empty string.
TEST_F(ThemesTest, FiftyThemesGiveManageASeparatorAndFortySevenNamesEachTimeTheSame)
{
    for (int i = 1; i <= 50; ++i) {
        char sz[32];
        // Two digits keep name order and number order the same; without the zero, "Theme 10" would
        // sort before "Theme 2".
        snprintf(sz, sizeof sz, "Theme %02d", i);
        ASSERT_TRUE(DefineTheme(sz, themeColors));
    }
    // The themes must reach the file before the document is freed, since until then they exist
    // only in that document. The submenu is read after the free, so its entries have to stand
    // without it.
    ASSERT_TRUE(WriteThemesFile());
    RebuildThemeMenu();
    FreeThemesDoc();
    // The submenu is an array of command ids ended by 0. A null pointer gives an empty list, which
    // the size check below then reports.
    auto List = [] {
        std::vector<int32_t> v;
        for (const int32_t* p = GetCmdSubmenu(843); p && *p; ++p)
            v.push_back(*p);
        return v;
    };
    std::vector<int32_t> v = List();
    ASSERT_EQ(v.size(), 49u);
    EXPECT_EQ(v[0], 839);
    EXPECT_EQ(v[1], icmdSeparator);
    EXPECT_EQ(NameOf(v[2]), "Default Theme");
    EXPECT_EQ(NameOf(v[3]), "Theme 01");
    EXPECT_EQ(NameOf(v[48]), "Theme 46");
    // Rebuilding must not append to the earlier entries or shift the command ids, so the two lists
    // are compared id by id.
    RebuildThemeMenu();
    EXPECT_EQ(List(), v);
    char sz[256];
    ThemeMenuName(47, sz);
    EXPECT_STREQ(sz, "Theme 47");   // in the list, past the submenu
    ThemeMenuName(51, sz);
    EXPECT_STREQ(sz, "");
}

// A name longer than the menus and the lookups hold would make a theme no command finds, and one
// more of it at each definition.
TEST_F(ThemesTest, ANameTooLongToFindIsRefused)
{
    // 255 bytes is the longest name accepted: with its terminator it fills a 256-byte buffer such
    // as the ones these tests read names into. 256 is the first length refused, and 300 is well
    // past it.
    const std::string n255(255, 'N'), n256(256, 'N'), n300(300, 'M');
    ASSERT_TRUE(DefineTheme("Blue", themeColors));
    // Each refusal is tried twice because the harm would be cumulative: the count of 3 below would
    // grow if any attempt left a theme behind.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(DefineTheme(n300.c_str(), themeColors), 0);
        EXPECT_EQ(DefineTheme(n256.c_str(), themeColors), 0);
    }
    EXPECT_EQ(RenameTheme("Blue", n300.c_str()), 0);
    EXPECT_NE(FindTheme("Blue"), nullptr);
    // The second definition has to find the first and replace it, so the name is counted once.
    ASSERT_TRUE(DefineTheme(n255.c_str(), themeColors));
    ASSERT_TRUE(DefineTheme(n255.c_str(), themeColors));
    EXPECT_EQ(CThemeNames(), 3);   // Blue, the 255-byte one once, the built-in one
    EXPECT_EQ(ApplyTheme(n255.c_str()), 1);
}

// ---- On screen ----

// A quarter across the first row, right of its text and left of the margin guide: below the last
// line the End of File colour shows.
COLORREF CenterPixel(HWND hwnd)
{
    ::RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    RECT rc;
    ::GetClientRect(hwnd, &rc);
    HDC hdc = ::GetDC(hwnd);
    // The redraw above paints before it returns, so this reads the colours now in force and not an
    // earlier picture. GetPixel gives CLR_INVALID for a point outside the clipping region, so the
    // frame has to be shown first.
    COLORREF cr = ::GetPixel(hdc, rc.right / 4, 3);
    ::ReleaseDC(hwnd, hdc);
    return cr;
}

// Runs the submenu's own commands and checks a painted pixel, so the way from menu item to stored
// theme to colour table to repaint is covered in one go.
TEST_F(ThemesTest, AVisualThemeItemRepaintsASourceWindowInTheThemesBackground)
{
    // Both window classes must be registered before the frame and the source window are created.
    ASSERT_TRUE(FRegisterFrameClass(::GetModuleHandleW(nullptr)));
    ASSERT_TRUE(FRegisterSwClass());
    RECT rc = {0, 0, 800, 600};
    ASSERT_NE(HwndCreateMainFrame(&rc), nullptr);
    ::ShowWindow(hwndMainFrame, SW_SHOW);
    Doc* pdoc = PdocNew("C:\\w\\a.c");
    ASSERT_NE(pdoc, nullptr);
    ASSERT_TRUE(DocSetText(pdoc, "x\r\n"));   // a first row to read, right of its text
    Sw* psw = SwCreatePlain(pdoc, -1);
    ASSERT_TRUE(psw && psw->hwnd);
    EXPECT_EQ(CenterPixel(psw->hwnd), crWhite);

    // The green is captured in the theme and then reset, so the window is white again before the
    // command runs. Without the reset the green pixel would prove nothing.
    SetColor(0, crGreen);
    ASSERT_TRUE(DefineTheme("Green", themeColors));
    ApplyDefaultTheme();
    ASSERT_TRUE(WriteThemesFile());
    RebuildThemeMenu();
    FreeThemesDoc();
    EXPECT_EQ(CenterPixel(psw->hwnd), crWhite);
    const int32_t* p = GetCmdSubmenu(843);
    ASSERT_NE(p, nullptr);
    // The commands are looked up by name rather than by a fixed position. Zero can mean "not
    // found" because it ends the submenu's list and so is no entry's id.
    int icmdGreen = 0, icmdDefault = 0;
    for (; *p; ++p) {
        if (NameOf(*p) == "Green")
            icmdGreen = *p;
        else if (NameOf(*p) == "Default Theme")
            icmdDefault = *p;
    }
    ASSERT_TRUE(icmdGreen && icmdDefault);
    // The theme document was freed above, so the command has to get at the stored theme by itself.
    ASSERT_TRUE(RunCmd(icmdGreen, cmdsrcMenu));
    EXPECT_EQ(CenterPixel(psw->hwnd), crGreen);
    ASSERT_TRUE(RunCmd(icmdDefault, cmdsrcMenu));
    EXPECT_EQ(CenterPixel(psw->hwnd), crWhite);

    // Taken down from the inside out: the source window goes before the document it shows, and the
    // frame last.
    SwDestroy(psw);
    DocFree(pdoc, false);
    ::DestroyWindow(hwndMainFrame);
    // The handles are globals and now name destroyed windows, so they are cleared for whatever
    // test runs next.
    hwndMainFrame = hwndMdiClient = nullptr;
    MSG m;   // the frame's end asks the loop to quit: no later dialog may see that
    while (::PeekMessageW(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
}

// ---- Manage Visual Themes ----

HWND HwndList(DlgRunState* prs) { return HwndOfDlgKey(prs, txkList); }

// Sends the dialog the same request the Text List uses to get a row's text, with the buffer's
// address in w[0]. The buffer starts empty, so a row that is not filled in comes back as "", which
// SelectText takes as the end of the list.
std::string RowText(DlgRunState* prs, int row)
{
    char sz[256] = "";
    LbNotify n = {};
    n.code = lbrText;
    n.id = ::GetDlgCtrlID(HwndList(prs));
    n.hwnd = HwndList(prs);
    n.item = row;
    n.w[0] = (intptr_t)sz;
    ::SendMessageW(prs->hwnd, msgLbRequest, lbrText, (LPARAM)&n);
    return sz;
}

// Selects the row showing the text, as a user would.
void SelectText(DlgRunState* prs, const std::string& text)
{
    Plex* ppl = HplNew(sizeof(int32_t), 4, false);
    // The bound of 100 merely keeps the search finite; normally the match or the first empty row
    // ends it.
    for (int32_t r = 0; r < 100; ++r) {
        std::string t = RowText(prs, r);
        if (t.empty())
            break;
        if (t == text) {
            FAppendToPl(ppl, &r);
            break;
        }
    }
    ASSERT_EQ(ppl->count, 1) << text;
    LbSetSelection(HwndList(prs), ppl);   // the list takes it
    // The dialog learns of the new selection through this notification, and its buttons are
    // enabled to suit.
    PressDlgKey(prs, txkList, LBN_SELCHANGE);
}

// The click is posted, not sent. Buttons such as Define open another modal dialog, and a sent
// click would not return until that dialog closed, holding up the very step that has to drive it.
// The item's index is looked up when the step runs, because the dialog does not exist while the
// list of steps is built.
DlgStep Press(int key)
{
    return [key](DlgRunState* prs) {
        int id = idDlgItemFirst + DlgIndexFromKey(prs, key);
        ::PostMessageW(prs->hwnd, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)::GetDlgItem(prs->hwnd, id));
    };
}

// Types into the prompt's first edit control and accepts it. The lambda holds the pointer and not
// a copy of the text, so the string must live until the steps have run; a name local to a loop
// body needs a wrapper that copies it.
DlgStep Answer(const char* sz)
{
    return [sz](DlgRunState* prs) {
        HWND hwndEdit = ::FindWindowExW(prs->hwnd, nullptr, L"Edit", nullptr);
        ASSERT_NE(hwndEdit, nullptr);
        SetWindowTextUtf8(hwndEdit, sz);
        PressDlgKey(prs, dlgKeyOk);
    };
}

class ManageTest : public ThemesTest {
protected:
    void SetUp() override
    {
        ThemesTest::SetUp();
        ASSERT_TRUE(FStartDlgsWithList());
    }
    // Runs the modal Manage dialog while the steps are played against it in order, and returns the
    // dialog's own result. The steps must end by closing every dialog they open, or the call does
    // not come back.
    int Run(std::vector<DlgStep> steps)
    {
        return RunWithDlgSteps(std::move(steps), [] { return ManageVisualThemes(); });
    }
};

TEST_F(ManageTest, ButtonsFollowTheSelectionAndTemporaryThemesAreGoneAfter)
{
    ASSERT_TRUE(DefineTheme("Blue", themeColors));
    ASSERT_TRUE(DefineTheme("Red", themeColors));
    ASSERT_TRUE(WriteThemesFile());
    FreeThemesDoc();
    // The four flags stand for the buttons in the order checked below: txkDelete, txkProperties
    // (rename), txkExport (save) and txkAdd (define).
    struct Case {
        const char* szRow;
        bool fDelete, fRename, fSave, fDefine;
    };
    // A stored theme allows everything, and the built-in one nothing. The temporary row allows
    // only defining, as there is no stored theme behind it to delete, rename or save.
    const Case rgcase[] = {{"Blue", true, true, true, true},
                           {"Default Theme", false, false, false, false},
                           {"<Current Settings>", false, false, false, true}};
    std::vector<DlgStep> steps;
    steps.push_back([](DlgRunState* prs) {
        EXPECT_EQ(RowText(prs, 0), "<Current Settings>");
        EXPECT_EQ(RowText(prs, 1), "Blue");
    });
    for (const Case& c : rgcase)
        steps.push_back([c](DlgRunState* prs) {
            SelectText(prs, c.szRow);
            EXPECT_EQ(FDlgItemEnabled(prs, txkDelete), c.fDelete) << c.szRow;
            EXPECT_EQ(FDlgItemEnabled(prs, txkProperties), c.fRename) << c.szRow;
            EXPECT_EQ(FDlgItemEnabled(prs, txkExport), c.fSave) << c.szRow;
            EXPECT_EQ(FDlgItemEnabled(prs, txkAdd), c.fDefine) << c.szRow;
        });
    steps.push_back([](DlgRunState* prs) { SelectText(prs, "Red"); });
    steps.push_back(Press(txkDelete));
    steps.push_back([](DlgRunState* prs) { SelectText(prs, "Blue"); });
    steps.push_back(Press(txkCustom));   // Apply Theme
    // Applying a theme puts the settings it replaced in the top row, under a new temporary name.
    steps.push_back([](DlgRunState* prs) { EXPECT_EQ(RowText(prs, 0), "<Previous Settings>"); });
    steps.push_back([](DlgRunState* prs) { SelectText(prs, "Blue"); });
    steps.push_back(Press(txkProperties));
    steps.push_back(Answer("Navy"));
    steps.push_back(Press(txkOk));
    // Nothing has run until here: the calls above only build the script, and this plays it through
    // one session of the dialog.
    EXPECT_EQ(Run(steps), 0);
    EXPECT_EQ(FindTheme("<Current Settings>"), nullptr);
    EXPECT_EQ(FindTheme("<Previous Settings>"), nullptr);
    std::string text;
    ASSERT_TRUE(FReadWholeFile(Store(), &text));
    // In an XML attribute a "<" is normally written as "&lt;". Looking for both the escaped and
    // the raw form catches a temporary theme that reached the file either way.
    EXPECT_EQ(text.find("&lt;"), std::string::npos) << text;
    EXPECT_EQ(text.find("<Theme Name=\"<"), std::string::npos);
    EXPECT_EQ(text.find("\"Red\""), std::string::npos);
    EXPECT_NE(text.find("\"Navy\""), std::string::npos);
}

TEST_F(ManageTest, TheStoreIsWrittenOnlyWhenChangedAndNeverOverAFileThatDidNotRead)
{
    // Written by hand: any rewrite would change its bytes.
    const std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<CorlithVisualThemes AppVer=\"4.00.0113\" "
                             "AppVerMinReader=\"4.00.0030\">  <ThemeList>  <Theme Name=\"Blue\"/>  </ThemeList>  "
                             "</CorlithVisualThemes>\r\n";
    settings.Make("themes.xml", text);
    // Opened and closed with OK, with no change in between, so the file must keep its bytes.
    EXPECT_EQ(Run({Press(txkOk)}), 0);
    std::string now;
    ASSERT_TRUE(FReadWholeFile(Store(), &now));
    EXPECT_EQ(now, text);
    EXPECT_TRUE(alertsSeen.empty());

    // Cut off inside a Theme element, so it is not well-formed and cannot be read as a store.
    const std::string bad = "<CorlithVisualThemes AppVer=\"4.00.0113\"><ThemeList><Theme Name=\"Kept\">";
    settings.Make("themes.xml", bad);
    // Forgets the themes read from the earlier, good file, so the next run has to read the bad
    // one.
    ResetThemesForTest();
    // Both runs define a theme and press OK, which would normally write the store. The second run
    // shows that the file is still protected after the failure has been reported.
    for (int run = 0; run < 2; ++run)
        EXPECT_EQ(Run({Press(txkAdd), Press(dlgKeyOk), Answer("New One"), Press(txkOk)}), 0);
    ASSERT_TRUE(FReadWholeFile(Store(), &now));
    EXPECT_EQ(now, bad);
    // Only alerts that name the file are counted, and there must be one over both runs: the
    // failure is reported once, not at each opening.
    int cNaming = 0;
    for (const std::string& a : alertsSeen)
        cNaming += a.find("themes.xml") != std::string::npos;
    EXPECT_EQ(cNaming, 1);
}

// ---- Define Visual Theme ----

int IItemWhere(DlgRunState* prs, int type, const char* szText)
{
    // The first match wins. A null text matches on type alone, which serves for the list, since it
    // is looked up without a label. The result is -1 when nothing matches, and callers have to
    // check for it.
    for (int i = 0; i < prs->cItems; ++i)
        if (prs->items[i].type == type && (!szText || (prs->items[i].text && std::string(prs->items[i].text) == szText)))
            return i;
    return -1;
}

HWND HwndItem(DlgRunState* prs, int i) { return ::GetDlgItem(prs->hwnd, idDlgItemFirst + i); }

std::string WindowTextUtf8(HWND hwnd)
{
    char sz[256] = "";
    GetWindowTextUtf8(hwnd, sz, sizeof sz);
    return sz;
}

// Sent, so the dialog has dealt with it before the next statement. The index check turns a -1 from
// IItemWhere into a test failure instead of a message with the wrong control id.
void Notify(DlgRunState* prs, int i, int code)
{
    ASSERT_GE(i, 0);
    ::SendMessageW(prs->hwnd, WM_COMMAND, MAKEWPARAM(idDlgItemFirst + i, code), (LPARAM)HwndItem(prs, i));
}

// The order matters: DefineView::checked follows it, and so does the table of part counts in the
// model test at the end.
const char* const rgszParts[] = {"Colors of UI elements", "Panel fonts and colors", "Style Properties"};

// What the dialog shows: its rows, the selected row, the parts checked and whether Define is on.
struct DefineView {
    std::vector<std::string> rows;
    int selected;
    std::vector<bool> checked;
    bool fDefine;
};

// Uses EXPECT and not ASSERT because gtest's ASSERT macros return without a value and so cannot be
// used in a function that returns one. The title is checked first, so a step that lands on another
// dialog is reported here.
DefineView ViewDefine(DlgRunState* prs)
{
    DefineView v = {};
    EXPECT_EQ(WindowTextUtf8(prs->hwnd), "Define Visual Theme");
    int iList = IItemWhere(prs, ditList, nullptr);
    EXPECT_GE(iList, 0);
    if (iList < 0)
        return v;
    HWND hwndList = HwndItem(prs, iList);
    for (int row = 0; row < 60; ++row) {
        char sz[256] = "";
        LbNotify n = {};
        n.code = lbrText;
        n.id = idDlgItemFirst + iList;
        n.hwnd = hwndList;
        n.item = row;
        n.w[0] = (intptr_t)sz;
        // One request structure serves both questions: the count is asked on each turn and ends
        // the loop, and then the text of the row is fetched into the buffer.
        if (row >= ::SendMessageW(prs->hwnd, msgLbRequest, lbrCount, (LPARAM)&n))
            break;
        ::SendMessageW(prs->hwnd, msgLbRequest, lbrText, (LPARAM)&n);
        v.rows.push_back(sz);
    }
    v.selected = LbCurSel(hwndList);
    for (const char* sz : rgszParts) {
        int i = IItemWhere(prs, ditCheck, sz);
        EXPECT_GE(i, 0) << sz;
        v.checked.push_back(i >= 0 && ::SendMessageW(HwndItem(prs, i), BM_GETCHECK, 0, 0) == BST_CHECKED);
    }
    v.fDefine = FDlgItemEnabled(prs, dlgKeyOk);
    return v;
}

// Sets the selection and then sends the notification by hand, so that the dialog reacts as it
// would to a user's choice.
DlgStep ChooseRow(int row)
{
    return [row](DlgRunState* prs) {
        int iList = IItemWhere(prs, ditList, nullptr);
        ASSERT_GE(iList, 0);
        LbSetCurSel(HwndItem(prs, iList), row);
        Notify(prs, iList, LBN_SELCHANGE);
    };
}

// Only the notification goes to the dialog; the check box itself receives no click. The dialog
// therefore has to flip the mark, and ViewDefine reads the result back from the control.
DlgStep Toggle(const char* szPart)
{
    return [szPart](DlgRunState* prs) { Notify(prs, IItemWhere(prs, ditCheck, szPart), BN_CLICKED); };
}

// Starts each test with "Blue" and "Red" in the file, each with the 2 colour parts, and with the
// document freed so that the dialog reads them from the store. With the built-in theme that makes
// 3 names, or 4 rows in the Define dialog once "New Theme..." is added.
class DefineTest : public ManageTest {
protected:
    void SetUp() override
    {
        ManageTest::SetUp();
        ASSERT_TRUE(DefineTheme("Blue", themeColors));
        ASSERT_TRUE(DefineTheme("Red", themeColors));
        ASSERT_TRUE(WriteThemesFile());
        FreeThemesDoc();
    }
};

TEST_F(DefineTest, TheDialogOffersTheStoredNamesAndKeepsTheCheckedParts)
{
    const std::vector<std::string> rows = {"New Theme...", "Blue", "Default Theme", "Red"};
    std::vector<DlgStep> steps;
    steps.push_back([](DlgRunState* prs) { SelectText(prs, "Red"); });
    steps.push_back(Press(txkAdd));
    steps.push_back([&](DlgRunState* prs) {
        DefineView v = ViewDefine(prs);
        EXPECT_EQ(v.rows, rows);   // no "<" names
        // Rows count from 0 with "New Theme..." first, so "Red" is row 3.
        EXPECT_EQ(v.selected, 3);  // the Manage list's choice
        EXPECT_EQ(v.checked, std::vector<bool>(3, true));
        EXPECT_TRUE(v.fDefine);
    });
    for (const char* sz : rgszParts)
        steps.push_back(Toggle(sz));
    steps.push_back([](DlgRunState* prs) {
        DefineView v = ViewDefine(prs);
        EXPECT_EQ(v.checked, std::vector<bool>(3, false));
        EXPECT_FALSE(v.fDefine);   // a theme of nothing
    });
    // The only part checked again, so "Red" should change from 2 colour parts to the 15 panels.
    steps.push_back(Toggle("Panel fonts and colors"));
    steps.push_back([](DlgRunState* prs) { EXPECT_TRUE(ViewDefine(prs).fDefine); });
    // No answer is queued in this test, so RecordAlert says Yes to the question.
    steps.push_back(Press(dlgKeyOk));   // Red, redefined after the question
    steps.push_back([](DlgRunState* prs) {
        std::vector<int> rows = LbSelectedRows(HwndList(prs));
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(RowText(prs, rows[0]), "Red");
    });
    // A new one with every part: "New Theme..." asks for its name.
    steps.push_back(Press(txkAdd));
    steps.push_back(ChooseRow(0));
    steps.push_back(Press(dlgKeyOk));
    steps.push_back([](DlgRunState* prs) {
        HWND hwndEdit = ::FindWindowExW(prs->hwnd, nullptr, L"Edit", nullptr);
        ASSERT_NE(hwndEdit, nullptr);
        EXPECT_EQ(WindowTextUtf8(prs->hwnd), "Define New Visual Theme");
        EXPECT_EQ(WindowTextUtf8(hwndEdit), "Unititled Theme");
    });
    // The blanks around the name are to be trimmed: the theme is looked up as "Green" below.
    steps.push_back(Answer("  Green "));
    steps.push_back(Press(txkOk));
    EXPECT_EQ(Run(steps), 0);
    EXPECT_EQ(alertsSeen, std::vector<std::string>{"Are you sure you want to redefine the Red theme?"});
    // "Red" now holds the 15 panels in place of its colours, and "Blue" keeps its 2 parts. "Green"
    // has all 18, which shows that the dialog opened with every part checked again after the
    // earlier toggling.
    std::vector<std::string> red = ChildNames(FindTheme("Red"));
    ASSERT_EQ(red.size(), 15u);
    EXPECT_EQ(red[0], "SymbolPane");
    EXPECT_EQ(ChildNames(FindTheme("Blue")).size(), 2u);
    EXPECT_EQ(ChildNames(FindTheme("Green")).size(), 18u);
    std::string text;
    ASSERT_TRUE(FReadWholeFile(Store(), &text));
    EXPECT_NE(text.find("\"Green\""), std::string::npos);
}

// Each refusal shows the dialog again; nothing is defined and the store is not written.
TEST_F(DefineTest, ARefusedOrUnconfirmedDefinitionShowsTheDialogAgain)
{
    std::string before;
    ASSERT_TRUE(FReadWholeFile(Store(), &before));
    struct Case {
        int row;                 // the row chosen
        const char* szTyped;     // the name typed for "New Theme...", else null
        const char* szAlert;     // what is said
    };
    const Case rgcase[] = {
        {2, nullptr, "You cannot redefine the Default Theme because it is preset."},
        {0, "default THEME", "You cannot redefine the Default Theme because it is preset."},
        {0, "blue", "A theme named blue already exists. Do you want to replace it?"},
        {1, nullptr, "Are you sure you want to redefine the Blue theme?"},
    };
    std::vector<DlgStep> steps = {Press(txkAdd)};
    std::vector<std::string> want;
    for (const Case& c : rgcase) {
        // Finding the Define dialog with its 4 rows at the start of each case proves that the
        // refusal before it led back here and added nothing.
        steps.push_back([](DlgRunState* prs) { EXPECT_EQ(ViewDefine(prs).rows.size(), 4u); });
        steps.push_back(ChooseRow(c.row));
        steps.push_back(Press(dlgKeyOk));
        if (c.szTyped)
            steps.push_back(Answer(c.szTyped));
        want.push_back(c.szAlert);
        // Messages with a question mark are yes/no questions and need a No in the queue. The plain
        // refusals take no answer, and one queued for them would go to the wrong question.
        if (strstr(c.szAlert, "?"))
            yesNoAnswers.push_back(IDNO);
    }
    // Cancelling the name leads back too; Cancel then ends it.
    steps.push_back(ChooseRow(0));
    steps.push_back(Press(dlgKeyOk));
    steps.push_back(Press(dlgKeyCancel));
    steps.push_back([](DlgRunState* prs) { EXPECT_EQ(ViewDefine(prs).rows.size(), 4u); });
    steps.push_back(Press(dlgKeyCancel));
    steps.push_back(Press(txkOk));
    EXPECT_EQ(Run(steps), 0);
    EXPECT_EQ(alertsSeen, want);
    // Reads the store again so that the counts describe the file and not what the dialog left in
    // memory.
    ASSERT_TRUE(LoadThemes());
    EXPECT_EQ(CThemeNames(), 3);
    EXPECT_EQ(ChildNames(FindTheme("Blue")).size(), 2u);
    std::string after;
    ASSERT_TRUE(FReadWholeFile(Store(), &after));
    EXPECT_EQ(after, before);
}


// The step against the dialog of the title once it is the one on top (the list dialog counts only
// when no other shows); until then it waits a tick. Between the end of one dialog and the start
// of the next the current dialog is still the owner.
DlgStep OnDialog(std::string title, DlgStep step)
{
    return [title, step](DlgRunState*) {
        std::vector<DlgRunState*> shown;
        ::EnumThreadWindows(
            ::GetCurrentThreadId(),
            [](HWND hwnd, LPARAM lp) -> BOOL {
                // The DWLP_USER value is accepted only when the state it points to names this same
                // window, which picks the program's own running dialogs out of the thread's
                // windows.
                auto* p = (DlgRunState*)::GetWindowLongPtrW(hwnd, DWLP_USER);
                if (::IsWindowVisible(hwnd) && p && p->hwnd == hwnd)
                    ((std::vector<DlgRunState*>*)lp)->push_back(p);
                return TRUE;
            },
            (LPARAM)&shown);
        DlgRunState* prs = nullptr;
        for (DlgRunState* p : shown)
            if (WindowTextUtf8(p->hwnd) == title)
                prs = p;
        // The Manage dialog stays visible beneath the ones it opens, so its title alone does not
        // show that it is on top; it must also be the only one visible.
        if (!prs || (title == "Manage Visual Themes" && shown.size() != 1)) {
            // Stepping the index back makes the runner give this same step again at its next turn,
            // which is how the wait is done without blocking the message loop.
            --iDlgStep;
            return;
        }
        // The step gets the dialog found here, which may differ from the one the runner passed in.
        step(prs);
    };
}

// Picks the row showing the text in the Define dialog's list.
DlgStep ChooseRowText(std::string text)
{
    // The row is looked up when the step runs, since its position depends on the names stored by
    // then.
    return [text](DlgRunState* prs) {
        std::vector<std::string> rows = ViewDefine(prs).rows;
        auto it = std::find(rows.begin(), rows.end(), text);
        ASSERT_NE(it, rows.end()) << text;
        ChooseRow((int)(it - rows.begin()))(prs);
    };
}

// A name the prompt takes whole up to 255 bytes, cut there on a character boundary, and never
// one that begins with "<" (left out of saved files, and the name of the dialog's own themes).
TEST_F(DefineTest, TypedNamesAreKeptWholeToTheLimitAndReservedOnesRefused)
{
    const std::string clef = "\xF0\x9D\x84\x9E";   // U+1D11E, four bytes
    // 70 characters of 4 bytes make 280 bytes, over the limit. 63 of them make 252, and the 3
    // bytes left up to 255 cannot hold another whole character, so 63 are kept.
    std::string clefs70, clefs63;
    for (int i = 0; i < 70; ++i)
        clefs70 += clef;
    for (int i = 0; i < 63; ++i)
        clefs63 += clef;
    struct Case {
        std::string typed;
        std::string stored;   // empty: refused, the dialog again
    };
    // The name with blanks before its "<" shows that the test for a reserved name is made on the
    // trimmed text.
    const Case rgcase[] = {
        {std::string(255, 'a'), std::string(255, 'a')},
        {clef + " Clef", clef + " Clef"},
        {clefs70, clefs63},
        {"<Mine>", ""},
        {"  <Current Settings>", ""},
        {"<Previous Settings>", ""},
    };
    std::vector<DlgStep> steps;
    std::vector<std::string> want;
    const char szManage[] = "Manage Visual Themes", szDefine[] = "Define Visual Theme";
    for (const Case& c : rgcase) {
        steps.push_back(OnDialog(szManage, Press(txkAdd)));
        steps.push_back(OnDialog(szDefine, ChooseRow(0)));
        steps.push_back(OnDialog(szDefine, Press(dlgKeyOk)));
        // Answer keeps just the pointer. That works because c is a reference into rgcase, which
        // outlives the run.
        steps.push_back(OnDialog("Define New Visual Theme", Answer(c.typed.c_str())));
        if (c.stored.empty()) {
            want.push_back("A theme name cannot begin with \"<\".");
            // A refused name leaves the Define dialog open, and it has to be cancelled before the
            // next case can press the button in the Manage dialog.
            steps.push_back(OnDialog(szDefine, Press(dlgKeyCancel)));   // the dialog again
        }
    }
    steps.push_back(OnDialog(szManage, Press(txkOk)));
    EXPECT_EQ(Run(steps), 0);
    EXPECT_EQ(alertsSeen, want);
    ASSERT_TRUE(LoadThemes());
    int cStored = 0;
    for (const Case& c : rgcase) {
        if (c.stored.empty())
            continue;
        ++cStored;
        EXPECT_NE(FindTheme(c.stored.c_str()), nullptr) << c.stored;
    }
    EXPECT_EQ(CThemeNames(), 3 + cStored);   // Blue, Red, Default Theme and the new ones
    std::string text;
    ASSERT_TRUE(FReadWholeFile(Store(), &text));
    EXPECT_EQ(text.find("Mine"), std::string::npos);
    EXPECT_EQ(text.find("Settings>"), std::string::npos);
}

// A store that cannot be written says so; the submenu then offers what the file holds, not the
// theme that was lost with the document.
TEST_F(DefineTest, AStoreThatFailsToWriteIsReportedAndTheSubmenuKeepsToTheFile)
{
    std::string before;
    ASSERT_TRUE(FReadWholeFile(Store(), &before));
    const std::string path = Store();
    const std::wstring wpath(path.begin(), path.end());
    // Held open once read, as another program might: it cannot be replaced.
    HANDLE h = INVALID_HANDLE_VALUE;
    // This is the first step, so the dialog has already read its themes. Sharing for reading only
    // lets the file still be read but not written, replaced or deleted while the handle is open.
    auto Hold = [&](DlgRunState*) {
        h = ::CreateFileW(wpath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
    };
    EXPECT_EQ(Run({Hold, Press(txkAdd), ChooseRow(0), Press(dlgKeyOk), Answer("Green"), Press(txkOk)}), 0);
    ::CloseHandle(h);
    ASSERT_EQ(alertsSeen.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this tests a prefix and
    // leaves the rest of the message open.
    EXPECT_EQ(alertsSeen[0].rfind("The themes could not be saved to " + Store() + ".", 0), 0u) << alertsSeen[0];
    std::string after;
    ASSERT_TRUE(FReadWholeFile(Store(), &after));
    EXPECT_EQ(after, before);
    std::vector<std::string> menu;
    // The test does not rebuild the menu itself, so the names show what the dialog left behind.
    // Ten positions are more than the three expected, so a leftover "Green" would turn up as well.
    for (int pos = 0; pos < 10; ++pos) {
        char sz[256];
        ThemeMenuName(pos, sz);
        if (sz[0])
            menu.push_back(sz);
    }
    EXPECT_EQ(menu, (std::vector<std::string>{"Blue", "Default Theme", "Red"}));
}

// Defining and redefining again and again, with every answer, agrees with a plain model of the
// store: a name per theme (as last typed, found ignoring case) and the parts it was given.
TEST_F(DefineTest, RepeatedDefinitionsAgreeWithAModelOfTheStore)
{
    struct Kept {
        std::string name;
        size_t cParts;
    };
    auto Lower = [](std::string sz) {
        for (char& ch : sz)
            ch = (char)tolower((unsigned char)ch);
        return sz;
    };
    // Keyed by the lower-case name, since lookups ignore case. It starts with the two themes from
    // SetUp and is carried through all the runs, as the store is.
    std::map<std::string, Kept> model = {{"blue", {"Blue", 2}}, {"red", {"Red", 2}}};
    // "Green" and "green" are the same theme, so typing one after the other must replace the first
    // and take the new spelling. "Default Theme" is refused every time it is typed.
    const std::vector<std::string> pool = {"Green", "green", "Blue", "RED", "Teal", "\xF0\x9D\x84\x9E Note",
                                           std::string(255, 'z'), "Default Theme"};
    // Children written for each part, in the order of rgszParts: 2 for colours, 15 for panels, 1
    // for styles.
    const size_t rgcPart[] = {2, 15, 1};
    const char szManage[] = "Manage Visual Themes", szDefine[] = "Define Visual Theme";
    // A fixed seed gives the same sequence of choices each time, so a failure can be repeated.
    std::mt19937 rng(61);
    for (int run = 0; run < 8; ++run) {
        std::vector<DlgStep> steps;
        yesNoAnswers.clear();
        for (int act = 0, cAct = 1 + (int)(rng() % 3); act < cAct; ++act) {
            steps.push_back(OnDialog(szManage, Press(txkAdd)));
            // Parts: a non-empty subset, the others unchecked.
            unsigned grf = 1 + rng() % 7;
            size_t cParts = 0;
            // The dialog opens with every part checked, so the ones left out are toggled off. With
            // grf = 5, bits 0 and 2 are set: the panels are unchecked and the theme should keep 2
            // + 1 = 3 children.
            for (int i = 0; i < 3; ++i) {
                if (grf & (1u << i))
                    cParts += rgcPart[i];
                else
                    steps.push_back(OnDialog(szDefine, Toggle(rgszParts[i])));
            }
            bool fNew = model.empty() || rng() % 2;
            std::string name;
            if (fNew) {
                name = pool[rng() % pool.size()];
                steps.push_back(OnDialog(szDefine, ChooseRow(0)));
                steps.push_back(OnDialog(szDefine, Press(dlgKeyOk)));
                // The wrapper copies the name, which ends with this turn of the loop, while Answer
                // would keep only a pointer to it.
                steps.push_back(OnDialog("Define New Visual Theme", [name](DlgRunState* prs) { Answer(name.c_str())(prs); }));
            } else {
                auto it = model.begin();
                std::advance(it, rng() % model.size());
                name = it->second.name;
                steps.push_back(OnDialog(szDefine, ChooseRowText(name)));
                steps.push_back(OnDialog(szDefine, Press(dlgKeyOk)));
            }
            // Works out beforehand what the dialog will do. The built-in name is refused outright,
            // with no question. A name already stored, whether typed or picked from the list,
            // brings a question, and then the drawn answer decides.
            bool fDefined = name != "Default Theme";
            bool fExists = model.count(Lower(name)) != 0;
            if (fDefined && (fExists || !fNew)) {
                bool fYes = rng() % 2;
                yesNoAnswers.push_back(fYes ? IDYES : IDNO);
                fDefined = fYes;
            }
            // A definition that goes through replaces both the spelling and the part count. One
            // that does not leaves the Define dialog open, so it is cancelled to get back to the
            // Manage dialog.
            if (fDefined)
                model[Lower(name)] = {name, cParts};
            else
                steps.push_back(OnDialog(szDefine, Press(dlgKeyCancel)));
        }
        steps.push_back(OnDialog(szManage, Press(txkOk)));
        ASSERT_EQ(Run(steps), 0) << run;
        // An answer left over would mean that a question the model expected was not asked.
        EXPECT_TRUE(yesNoAnswers.empty()) << run;
        ASSERT_TRUE(LoadThemes());
        RebuildThemeMenu();
        std::vector<std::string> names;
        for (int pos = 0; pos < 47; ++pos) {
            char sz[256];
            ThemeMenuName(pos, sz);
            if (sz[0] && strcmp(sz, "Default Theme") != 0)
                names.push_back(sz);
        }
        std::vector<std::string> want;
        for (const auto& [key, kept] : model) {
            want.push_back(kept.name);
            EXPECT_EQ(ChildNames(FindTheme(kept.name.c_str())).size(), kept.cParts) << run << " " << kept.name;
        }
        // Both lists are sorted by the same rule, so this compares which names exist and how they
        // are spelled, not the order of the menu.
        std::sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) { return Lower(a) < Lower(b); });
        std::sort(want.begin(), want.end(), [&](const std::string& a, const std::string& b) { return Lower(a) < Lower(b); });
        EXPECT_EQ(names, want) << run;
        // Freed so that the next run has to start from the file, as a new session would.
        FreeThemesDoc();
    }
}

}  // namespace
