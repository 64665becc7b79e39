// The frame's menus and main toolbar as the configuration keeps them: the default menus and the
// layout submenus, the "Menus" section's round trip, limits and conversions of older files, and
// the "Toolbars" section on the real rebar.
#include <gtest/gtest.h>
#include "testutil.h"
#include "commands/cmd.h"
#include "shell/config.h"
#include "shell/confxml.h"
#include "shell/main.h"
#include "shell/menuconf.h"
#include "toolbox/dlgalert.h"
#include "toolbox/menu.h"
#include "toolbox/rbar.h"
#include "toolbox/shellsvc.h"
#include "toolbox/xmldoc.h"
#include "toolbox/xmlfile.h"
#include <memory>
#include <string>
#include <vector>

namespace {

// Lets a unique_ptr own a whole document through its root's Delete(), so the tree is freed even
// when a fatal check leaves the test early.
struct XmlDel {
    void operator()(XmlNode* p) const
    {
        if (p)
            p->Delete();
    }
};
using XmlPtr = std::unique_ptr<XmlNode, XmlDel>;

// One spare element keeps v.data() a real buffer even for an empty menu; the vector is then cut to
// the count GetMenuCommands reports, separators included.
std::vector<int32_t> CommandsOf(int imenu)
{
    std::vector<int32_t> v(MenuItemCount(imenu) + 1);
    int c = 0;
    GetMenuCommands(imenu, v.data(), &c);
    v.resize(c);
    return v;
}

std::string NameOf(int icmd)
{
    char sz[256];
    GetCmdName(icmd, sz);
    return sz;
}

// Turns a menu into text that can be compared whole. Separators show as "---", which is only this
// helper's notation and not the text stored in a file.
std::vector<std::string> NamesOf(int imenu)
{
    std::vector<std::string> v;
    for (int32_t icmd : CommandsOf(imenu))
        v.push_back(icmd == icmdSeparator ? "---" : NameOf(icmd));
    return v;
}

// A "Menus" section of a document of that version, each menu a list of item names.
XmlNode* MenusDoc(const std::string& ver, const std::vector<std::vector<std::string>>& menus)
{
    // The version under test goes on the root and the menus are named M0, M1 and so on by index.
    // Item names are pasted in unescaped, so a name with an ampersand, a quote or an angle bracket
    // would not parse.
    std::string text = "<CorlithConfiguration AppVer=\"" + ver + "\" AppVerMinReader=\"4.00.0032\"><Menus>";
    for (size_t i = 0; i < menus.size(); ++i) {
        text += "<Menu Name=\"M" + std::to_string(i) + "\">";
        for (const std::string& item : menus[i])
            text += "<item Command=\"" + item + "\"/>";
        text += "</Menu>";
    }
    text += "</Menus></CorlithConfiguration>";
    // The caller owns the returned root; every use wraps it in an XmlPtr.
    return XmlParseText(text.c_str(), "");
}

// Starts each test from the default menus with a clear dirty flag, so that FConfigDirty() after a
// read tells what that read did.
class MenusTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(InitCmdTable()); }
    void SetUp() override
    {
        // The reset comes before the flag is cleared, so a mark it might leave is not taken for
        // one made by the test.
        ResetMenus();
        ClearConfigDirty();
    }
    void TearDown() override { ResumeConfigDirty(); }
    void Read(const std::string& ver, const std::vector<std::vector<std::string>>& menus)
    {
        // The document is freed when this helper returns while the tests look at the menus
        // afterwards, so ReadMenus may keep no pointers into the tree.
        XmlPtr pdoc(MenusDoc(ver, menus));
        ASSERT_TRUE(pdoc);
        ReadMenus(pdoc->FindChild("Menus"));
    }
};

// Pins the default tables by number. Other tests build on these positions, such as 5 for Tools, 7
// for Window and 30 items in File, so a change to the defaults has to be carried over to them.
TEST_F(MenusTest, TheDefaultBarHoldsNineMenusWhoseItemsAndSubmenusAllNameCommands)
{
    ASSERT_EQ(MenuSetCount(), 9);
    // Items per bar menu in bar order, separators included.
    const int rgc[] = {30, 28, 28, 20, 11, 10, 25, 9, 7};
    const char* const rgszBar[] = {"&File", "&Edit", "&Search", "&Project", "&Options", "&Tools", "&View", "&Window",
                                   "&Help"};
    for (int imenu = 0; imenu < 9; ++imenu) {
        EXPECT_EQ(MenuItemCount(imenu), rgc[imenu]) << imenu;
        EXPECT_STREQ(PmdOfMenu(imenu)->szName, rgszBar[imenu]);
        for (int32_t icmd : CommandsOf(imenu))
            EXPECT_TRUE(icmd == icmdSeparator || (icmd > 0 && !NameOf(icmd).empty())) << imenu << " " << icmd;
    }
    EXPECT_EQ(NamesOf(0).back(), "Exit");
    EXPECT_EQ(NamesOf(6)[9], "Vertical Scroll Bar ");   // its row's name ends in a blank
    EXPECT_EQ(NamesOf(4)[4], "Visual Theme");
    // The layout submenus: Toolbars, Panels, Arrange Windows, Outlining, File Type and Language.
    const std::pair<int, int> rgsub[] = {{596, 15}, {781, 17}, {782, 5}, {807, 6}, {809, 4}};
    // Each pair is the command that opens a submenu and the number of entries its list must hold,
    // separators included.
    for (auto [icmdSub, cItems] : rgsub) {
        const int32_t* p = GetCmdSubmenu(icmdSub);
        ASSERT_NE(p, nullptr) << icmdSub;
        int c = 0;
        // The list ends with a zero, so c is the index inside the loop and the length after it. A
        // separator therefore has to be a nonzero value, or it would cut the list short.
        for (; p[c]; ++c)
            EXPECT_TRUE(p[c] == icmdSeparator || !NameOf(p[c]).empty()) << icmdSub << " " << p[c];
        EXPECT_EQ(c, cItems) << icmdSub;
    }
    EXPECT_EQ(NameOf(GetCmdSubmenu(596)[0]), "Main Toolbar");
    EXPECT_EQ(NameOf(GetCmdSubmenu(809)[3]), "Language Options...");
}

TEST_F(MenusTest, CompareFilesFromTheToolsMenuIsNotAvailableYet)
{
    // First item of the sixth bar menu, Tools.
    int icmd = CmdOfMenuItem(5, 0);
    ASSERT_EQ(NameOf(icmd), "Compare Files...");
    // The command runs in the normal run state. Alerts are suppressed in the test program, so its
    // message is read from the record of the last suppressed alert.
    SetAppRunState(appRunNormal);
    RunCmd(icmd, cmdsrcMenu);
    SetAppRunState(0);
    EXPECT_STREQ(SzLastSuppressedAlert(), "Command not available.");
}

// Puts two allocated commands into the menus: a user command that must survive the round trip by
// name, and a window command that must be left out of the file.
TEST_F(MenusTest, MenusComeBackFromTheirSectionWithUserCommandsAndWithoutWindowCommands)
{
    int icmdMacro = IcmdDefineUserCmd("My Macro");
    ASSERT_GE(icmdMacro, icmdUserFirst);
    // Index 2 makes the macro the third item of Edit, which is where the written XML and the menus
    // read back are checked.
    ASSERT_TRUE(FInsertMenuItem(1, 2, icmdMacro));
    AllocatedCmd ac = {cmdUserWindow, 7, "a.c"};
    int icmdWindow = IcmdAllocate(&ac);
    ASSERT_GE(icmdWindow, icmdUserFirst);
    // Window has nine default items at 0 to 8, so index 9 appends. That is why removing the last
    // element of before[7] gives the expected menu.
    ASSERT_TRUE(FInsertMenuItem(7, 9, icmdWindow));
    std::vector<std::vector<int32_t>> before;
    for (int i = 0; i < MenuSetCount(); ++i)
        before.push_back(CommandsOf(i));
    before[7].pop_back();   // the window's command is not kept

    XmlPtr pdoc(XmlNode::Create("CorlithConfiguration"));
    // ReadMenus is handed only the section, so the version that decides on conversions has to come
    // from the document around it. This one must count as current, or the final check on the dirty
    // flag would fail.
    pdoc->SetDocVersion(VerConfigMinReader);
    XmlNode* psection = pdoc->AddChild("Menus");
    ASSERT_TRUE(WriteMenus(psection, true));
    // Writing also changes the live state: the window command is no longer allocated afterwards,
    // which leaves only the macro to be removed by hand.
    EXPECT_EQ(IcmdFindAllocated(cmdUserWindow, 7), 0);
    // Menus are written in bar order, so the second child is Edit. Its name is stored without the
    // ampersand of "&Edit".
    const XmlNode* pedit = psection->firstChild->next;
    char szName[256], szCmd[256];
    ASSERT_TRUE(pedit->FGetAttr("Name", szName, 255));
    EXPECT_STREQ(szName, "Edit");
    const XmlNode* pitem = pedit->firstChild->next->next;
    ASSERT_TRUE(pitem->FGetAttr("Command", szCmd, 255));
    EXPECT_STREQ(szCmd, "My Macro");
    // The Allocated attribute sets a user command apart from the built-in ones; the first item of
    // the same menu, a default command, must not carry it.
    EXPECT_NE(pitem->FindAttr("Allocated"), nullptr);
    EXPECT_EQ(pedit->firstChild->FindAttr("Allocated"), nullptr);
    EXPECT_EQ(psection->firstChild->CountChildren("item"), 30);

    // The macro and the changed menus are removed before the read, so the command can come back
    // only from the file. ReadMenus has to define it anew under its name.
    RemoveAllocatedCmd(icmdMacro);
    ResetMenus();
    ReadMenus(psection);
    // Fatal, because the loop below indexes before[] by the current number of menus.
    ASSERT_EQ(MenuSetCount(), (int)before.size());
    int icmdBack = CmdOfMenuItem(1, 2);
    EXPECT_GE(icmdBack, icmdUserFirst);
    EXPECT_EQ(NameOf(icmdBack), "My Macro");
    // The new command may have another number than the removed one, so the expected list takes
    // over the number now in use once its name has been checked.
    before[1][2] = icmdBack;
    for (int i = 0; i < MenuSetCount(); ++i)
        EXPECT_EQ(CommandsOf(i), before[i]) << i;
    EXPECT_FALSE(FConfigDirty());   // a current file needs no conversion
    RemoveAllocatedCmd(icmdBack);
}

TEST_F(MenusTest, OlderFilesKeepTheMenusLongMenusAreCutAndUnknownNamesDropped)
{
    // A file this old is passed over entirely: its single menu does not replace the nine defaults,
    // and nothing is marked for saving.
    Read("4.00.0027", {{"New"}});
    EXPECT_EQ(MenuSetCount(), 9);
    EXPECT_FALSE(FConfigDirty());

    std::vector<std::string> many;
    // 350 items are 50 more than the 300 a menu keeps; even places hold Paste and odd ones Copy.
    for (int i = 0; i < 350; ++i)
        many.push_back(i % 2 ? "Copy" : "Paste");
    // Six items go in and five come out. The unknown name is dropped, "-" and "---Menu
    // Separator---" both become separators, and the blanks before "Save As..." are skipped.
    Read("4.00.0113", {{"New", "No Such Command", "-", "---Menu Separator---", "  Save As...", "Exit"}, many});
    ASSERT_EQ(MenuSetCount(), 2);
    EXPECT_EQ(NamesOf(0), (std::vector<std::string>{"New", "---", "---", "Save As...", "Exit"}));
    EXPECT_EQ(MenuItemCount(1), 300);
    EXPECT_STREQ(PmdOfMenu(0)->szName, "M0");
}

TEST_F(MenusTest, AMenuWithoutANameIsEmptyAndNamedByItsPlace)
{
    // The first menu has a name and no items, the second an item and no name. The second gets the
    // default name of position 1, "&Edit", and its item is not read.
    XmlPtr pdoc(XmlParseText("<C AppVer=\"4.00.0113\"><Menus><Menu Name=\"A\"/><Menu><item Command=\"New\"/></Menu>"
                             "</Menus></C>", ""));
    ASSERT_TRUE(pdoc);
    ReadMenus(pdoc->FindChild("Menus"));
    ASSERT_EQ(MenuSetCount(), 2);
    EXPECT_STREQ(PmdOfMenu(1)->szName, "&Edit");
    EXPECT_EQ(MenuItemCount(1), 0);
}

TEST_F(MenusTest, OlderMenusGainTheCommandsAddedSinceWhereTheirAnchorIs)
{
    // One row is a file of version ver holding menus; want is what the menus must hold after the
    // read, and fDirty whether the read has to mark the configuration for saving.
    struct Case {
        std::string ver;
        std::vector<std::vector<std::string>> menus;
        std::vector<std::vector<std::string>> want;
        bool fDirty;
    };
    const std::string imp = "Import External Symbols...", impCur = "Import External Symbols for Current Project...";
    // Conversions add up: a file gets each step newer than its version. In the 4.00.0048 row,
    // "Save New Backup File" goes in after "Save Selection..." and then serves as the anchor for
    // "Save As Encoding...". A step that finds no anchor or finds its command present adds
    // nothing, yet the rows up to 4.00.0080 still expect the dirty flag; 4.00.0081 is the first
    // without it.
    const Case rgcase[] = {
        {"4.00.0039", {{"New", imp}}, {{"New", imp, impCur}}, true},
        {"4.00.0039", {{"New"}}, {{"New"}}, true},                          // no anchor
        {"4.00.0039", {{imp}, {impCur}}, {{imp}, {impCur}}, true},          // already in a menu
        {"4.00.0040", {{imp}}, {{imp}}, true},   // later conversions still apply
        {"4.00.0046", {{"Close Project", "Remove Project..."}},
         {{"Close Project", "---", "Copy Project...", "Remove Project..."}}, true},
        {"4.00.0048", {{"Save Selection...", "Print..."}},
         {{"Save Selection...", "Save New Backup File", "Save As Encoding...", "Print..."}}, true},
        {"4.00.0080", {{"Open Backup File...", "Reload Modified Files", "Save New Backup File"}},
         {{"Open Backup File...", "Open As Encoding...", "Reload Modified Files", "Reload As Encoding...",
           "Save New Backup File", "Save As Encoding..."}},
         true},
        {"4.00.0080", {{"Open Backup File...", "Open As Encoding..."}}, {{"Open Backup File...", "Open As Encoding..."}}, true},
        {"4.00.0081", {{"Open Backup File..."}}, {{"Open Backup File..."}}, false},
    };
    for (const Case& c : rgcase) {
        // SetUp clears the flag only once, and a row that sets it would otherwise spoil the rows
        // after it.
        ClearConfigDirty();
        Read(c.ver, c.menus);
        ASSERT_EQ(MenuSetCount(), (int)c.want.size()) << c.ver;
        for (int i = 0; i < MenuSetCount(); ++i)
            EXPECT_EQ(NamesOf(i), c.want[i]) << c.ver << " menu " << i;
        EXPECT_EQ(FConfigDirty(), c.fDirty) << c.ver;
    }
}

TEST(MenuNames, DefaultNamesAndAccessLettersByPosition)
{
    // Work takes K because W already belongs to Window. From position 10 on the name is
    // "OtherMenu", checked again at 14.
    const std::pair<const char*, char> rgwant[] = {{"File", 'F'},   {"Edit", 'E'}, {"Search", 'S'}, {"Project", 'P'},
                                                  {"Options", 'O'}, {"Tools", 'T'}, {"View", 'V'},  {"Window", 'W'},
                                                  {"Help", 'H'},    {"Work", 'K'}, {"OtherMenu", 'O'}};
    for (int i = 0; i < 11; ++i) {
        EXPECT_STREQ(MenuDefaultName(i), rgwant[i].first);
        EXPECT_EQ(MenuAccessLetter(i), rgwant[i].second);
    }
    EXPECT_STREQ(MenuDefaultName(14), "OtherMenu");
}

// ---- The main toolbar on the real frame ----

struct BandAttrs {
    // One band as the file describes it. The defaulted comparison goes member by member, which
    // lets two whole layouts be compared as vectors.
    std::string name;
    int width, ordinal, visible, newRow;
    bool operator==(const BandAttrs&) const = default;
};
// Walks down MainToolbar and Toolbars to the bands in document order. If either level is missing
// the result is an empty list, and the names are copied, so it stays valid after the document is
// freed.
std::vector<BandAttrs> BandsIn(const XmlNode* psection)
{
    std::vector<BandAttrs> v;
    const XmlNode* pmain = psection->FindChild("MainToolbar");
    const XmlNode* pbars = pmain ? pmain->FindChild("Toolbars") : nullptr;
    for (const XmlNode* p = pbars ? pbars->firstChild : nullptr; p; p = p->next) {
        char sz[256] = "";
        p->FGetAttr("Name", sz, 255);
        v.push_back({sz, p->GetAttrInt("Width"), p->GetAttrInt("Ordinal"), p->GetAttrInt("IsVisible"),
                     p->GetAttrInt("NewRow")});
    }
    return v;
}

// Builds a real frame window with its rebar for each test, because the layout is read from and
// written to the live bands.
class ToolbarsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(InitCmdTable()); }
    void SetUp() override
    {
        ASSERT_TRUE(FRegisterFrameClass(::GetModuleHandleW(nullptr)));
        ASSERT_TRUE(FRegisterRebarClass());
        RECT rc = {0, 0, 1260, 700};
        ASSERT_NE(HwndCreateMainFrame(&rc), nullptr);
        ::ShowWindow(hwndMainFrame, SW_SHOW);
        // With nullptr there is no saved layout to apply, so every test starts from the default
        // bands.
        RecreateMainToolbar(nullptr);
        ASSERT_NE(PrebarMain(), nullptr);
        SetAppRunState(appRunNormal);
    }
    void TearDown() override
    {
        // The toolbars go before the frame that holds them, and the window globals are cleared so
        // that no later test uses a dead handle.
        SetAppRunState(0);
        DestroyToolbars();
        ::DestroyWindow(hwndMainFrame);
        hwndMainFrame = hwndMdiClient = nullptr;
        MSG m;
        // A WM_QUIT left in this thread's queue would end the message loop of a later test, so it
        // is taken out here.
        while (::PeekMessageW(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
    }
    static XmlPtr Written()
    {
        XmlPtr pdoc(XmlNode::Create("CorlithConfiguration"));
        pdoc->SetDocVersion(VerConfigMinReader);
        // A non-fatal check, because a fatal one can only be used in a function returning void.
        EXPECT_TRUE(WriteMainToolbar(pdoc->AddChild("Toolbars")));
        return pdoc;
    }
};

TEST_F(ToolbarsTest, TheDefaultLayoutIsWrittenInOrderWithItsRowBreakAndHiddenBands)
{
    XmlPtr pdoc = Written();
    std::vector<BandAttrs> bands = BandsIn(pdoc->FindChild("Toolbars"));
    std::vector<std::string> names, hidden;
    for (const BandAttrs& b : bands) {
        names.push_back(b.name);
        if (!b.visible)
            hidden.push_back(b.name);
        // The comparison gives 1 for Source Control and 0 for the other twelve, so this pins the
        // single row break of the default layout.
        EXPECT_EQ(b.newRow, b.name == "Source Control") << b.name;
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Browse", "File", "Edit", "Search", "Navigation", "Symbols", "Window",
                                               "Help", "View", "Source Control", "Build", "Outline", "Layout"}));
    EXPECT_EQ(hidden, (std::vector<std::string>{"Help", "Source Control", "Build"}));
}

TEST_F(ToolbarsTest, AReadLayoutComesBackAndMissingBandsAreAppended)
{
    // Holds four known bands and one unknown. The unknown bar and Help share ordinal 1, Help is
    // hidden with width 0, and Layout is left out on purpose.
    const char* szDoc =
        "<C AppVer=\"4.00.0113\"><Toolbars><MainToolbar><Toolbars>"
        "<Toolbar Name=\"Edit\" Width=\"300\" Ordinal=\"0\" IsVisible=\"1\" NewRow=\"1\"/>"
        "<Toolbar Name=\"No Such Bar\" Width=\"90\" Ordinal=\"1\" IsVisible=\"1\" NewRow=\"0\"/>"
        "<Toolbar Name=\"Help\" Width=\"0\" Ordinal=\"1\" IsVisible=\"0\" NewRow=\"0\"/>"
        "<Toolbar Name=\"File\" Width=\"250\" Ordinal=\"2\" IsVisible=\"1\" NewRow=\"0\"/>"
        "<Toolbar Name=\"Search\" Width=\"260\" Ordinal=\"3\" IsVisible=\"1\" NewRow=\"1\"/>"
        "</Toolbars></MainToolbar></Toolbars></C>";
    XmlPtr pin(XmlParseText(szDoc, ""));
    ASSERT_TRUE(pin);
    ReadMainToolbar(pin->FindChild("Toolbars"));
    // The temporary document lives until the end of this statement, which is enough since BandsIn
    // returns copies.
    std::vector<BandAttrs> bands = BandsIn(Written()->FindChild("Toolbars"));
    // Fatal, because the first four bands are indexed below.
    ASSERT_GE(bands.size(), 4u);
    std::vector<std::string> first;
    for (size_t i = 0; i < 4; ++i)
        first.push_back(bands[i].name);
    EXPECT_EQ(first, (std::vector<std::string>{"Edit", "Help", "File", "Search"}));
    EXPECT_EQ(bands[1].visible, 0);   // the hidden band keeps its place
    EXPECT_EQ(bands[3].newRow, 1);
    EXPECT_EQ(bands[2].newRow, 0);
    bool fLayout = false;
    for (const BandAttrs& b : bands) {
        EXPECT_NE(b.name, "No Such Bar");
        fLayout = fLayout || b.name == "Layout";
    }
    EXPECT_TRUE(fLayout);
    // Four bands come from the document and the nine it does not name are appended, which gives
    // the full set of thirteen.
    EXPECT_EQ(bands.size(), 13u);

    // What was written reads back to the same layout.
    XmlPtr pfirst = Written();
    ReadMainToolbar(pfirst->FindChild("Toolbars"));
    EXPECT_EQ(BandsIn(Written()->FindChild("Toolbars")), BandsIn(pfirst->FindChild("Toolbars")));
}

TEST_F(ToolbarsTest, HidingTheFileToolbarIsSavedAndOldFilesAreIgnored)
{
    // The File band is visible in the default layout, so the 0 found below is the work of this
    // command.
    ASSERT_TRUE(RunCmd(597, cmdsrcMenu));
    // The temporary document may already be freed when the loop body runs; the loop goes over the
    // copies BandsIn returned.
    for (const BandAttrs& b : BandsIn(Written()->FindChild("Toolbars")))
        if (b.name == "File")
            EXPECT_EQ(b.visible, 0);
    XmlPtr pold(XmlParseText("<C AppVer=\"4.00.0008\"><Toolbars><MainToolbar><Toolbars>"
                             "<Toolbar Name=\"File\" IsVisible=\"1\"/></Toolbars></MainToolbar></Toolbars></C>", ""));
    Rebar* prb = PrebarMain();
    ReadMainToolbar(pold->FindChild("Toolbars"));
    // The same pointer shows that the old file did not even cause the rebar to be rebuilt.
    EXPECT_EQ(PrebarMain(), prb);
    // TearDown destroys the toolbars again, so DestroyToolbars has to bear a second call. Writing
    // without a rebar succeeds and adds nothing.
    DestroyToolbars();
    XmlNode* pnone = XmlNode::Create("Toolbars");
    EXPECT_TRUE(WriteMainToolbar(pnone));
    EXPECT_EQ(pnone->firstChild, nullptr);   // nothing without a rebar
    pnone->Delete();
}

}  // namespace

namespace {

// Uses no fixture, so the test creates the frame itself and has to undo everything at its end.
TEST(MenusOnFrame, TheDefaultMenusBecomeTheFramesMenuBar)
{
    ASSERT_TRUE(InitCmdTable());
    ASSERT_TRUE(FRegisterFrameClass(::GetModuleHandleW(nullptr)));
    RECT rc = {0, 0, 800, 600};
    ASSERT_NE(HwndCreateMainFrame(&rc), nullptr);
    ResetMenus();
    HMENU hmenu = ::GetMenu(hwndMainFrame);
    ASSERT_NE(hmenu, nullptr);
    EXPECT_EQ(hmenu, HmenuFrame());
    EXPECT_EQ(::GetMenuItemCount(hmenu), 9);
    wchar_t wsz[32] = L"";
    ::GetMenuStringW(hmenu, 0, wsz, 32, MF_BYPOSITION);
    EXPECT_STREQ(wsz, L"&File");
    // A bar read from the configuration replaces it on the frame.
    XmlPtr pdoc(MenusDoc("4.00.0113", {{"Open Backup File..."}}));
    ReadMenus(pdoc->FindChild("Menus"));
    // Fetched anew, since reading a bar replaces the frame's menu and the earlier handle is no
    // longer the one to ask.
    hmenu = ::GetMenu(hwndMainFrame);
    EXPECT_EQ(::GetMenuItemCount(hmenu), 1);
    ResetMenus();
    EXPECT_EQ(::GetMenuItemCount(::GetMenu(hwndMainFrame)), 9);
    ::DestroyWindow(hwndMainFrame);
    hwndMainFrame = hwndMdiClient = nullptr;
    MSG m;
    while (::PeekMessageW(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
    // Destroying the window also destroyed the menu attached to it, so the menu set is started
    // afresh rather than left with that handle.
    MenuSetInit();
}

}  // namespace

namespace {

// Set by the timer callback and polled by the test. Both run on one thread, as the callback is
// called while messages are dispatched.
bool fPopupSeen;
void CALLBACK LookForPopup(HWND, UINT, UINT_PTR, DWORD)
{
    // "#32768" is the system's window class for pop-up menus.
    HWND hwnd = ::FindWindowW(L"#32768", nullptr);
    if (hwnd && ::IsWindowVisible(hwnd)) {
        // An open menu runs its own message loop, so without EndMenu the dispatch that opened it
        // would not return to the test.
        fPopupSeen = true;
        ::EndMenu();
    }
}

// "Activate File Menu" opens the File menu's pop-up as its access letter does.
TEST(MenusOnFrame, ActivateFileMenuOpensTheFilePopup)
{
    ASSERT_TRUE(InitCmdTable());
    ASSERT_TRUE(FRegisterFrameClass(::GetModuleHandleW(nullptr)));
    RECT rc = {0, 0, 800, 600};
    ASSERT_NE(HwndCreateMainFrame(&rc), nullptr);
    ::ShowWindow(hwndMainFrame, SW_SHOW);
    ::SetForegroundWindow(hwndMainFrame);
    ResetMenus();
    SetAppRunState(appRunNormal);
    fPopupSeen = false;
    // The command has to return before the pop-up opens, because the timer that closes the pop-up
    // is set only afterwards.
    ASSERT_TRUE(RunCmd(118, cmdsrcKey));
    // Without a window the timer belongs to this thread, and its callback also runs inside the
    // menu's own message loop.
    UINT_PTR id = ::SetTimer(nullptr, 0, 50, LookForPopup);
    // Waits at most four seconds. The unsigned difference stays right when the tick count wraps
    // around to zero.
    for (DWORD t0 = ::GetTickCount(); !fPopupSeen && ::GetTickCount() - t0 < 4000;) {
        MSG m;
        if (::PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&m);
            ::DispatchMessageW(&m);
        } else {
            ::Sleep(10);
        }
    }
    ::KillTimer(nullptr, id);
    SetAppRunState(0);
    EXPECT_TRUE(fPopupSeen);
    ::DestroyWindow(hwndMainFrame);
    hwndMainFrame = hwndMdiClient = nullptr;
    MSG m;
    while (::PeekMessageW(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
    MenuSetInit();
}

}  // namespace
