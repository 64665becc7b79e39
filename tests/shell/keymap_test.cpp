// Key maps: lookups, the built-in maps, the Keymaps section and the version 3 block.
#include <gtest/gtest.h>
#include "testutil.h"
#include "commands/cmd.h"
#include "shell/keymap.h"
#include "toolbox/erc.h"
#include "toolbox/file.h"
#include "toolbox/heap.h"
#include "toolbox/toolbox.h"
#include "toolbox/xmldoc.h"
#include "toolbox/xmlfile.h"
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Checks key maps, ordered lists of command and key pairs in which the first entry for a key
// decides. KeyMapTest gives a test its own map and puts the standard global map back afterwards;
// its helpers find commands by name and pass maps through the Keymaps section. Version3KeyMapTest
// adds the older binary block, read from a temporary file. The last two tests make random edits
// beside a plain vector and feed in damaged blocks, both from a fixed seed so that a failure can
// be repeated.
TEST(KeyMaps, UnboundKeysPassThroughEditControls)
{
    // Every toolbox command is set to 0, so no key has an editing command to be turned into, and
    // each one must come back as it went in.
    int32_t rgcmdNone[cToolboxCommands] = {};
    SetToolboxCommands(rgcmdNone);
    InitKeyMaps();
    for (KeyCode kc : {0x41u, 0x40043u, 0x4005Au, 0x20070u})
        EXPECT_EQ(KeyForEditControl(kc), kc);
    SetKeyMapLookup(nullptr);
}

// Lets a unique_ptr release a tree through Delete, so the tree is freed even when a failed ASSERT
// leaves the test early.
struct XmlFree {
    void operator()(XmlNode* p) const { p->Delete(); }
};
typedef std::unique_ptr<XmlNode, XmlFree> Tree;

// A map of the test's own, freed at the end; the global map is the standard one again afterwards.
class KeyMapTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The command table comes first, because the tests look up their commands in it by name.
        ASSERT_TRUE(InitCmdTable());
        ASSERT_TRUE(KeyMapInit(&map));
        InitKeyMaps();
        ASSERT_TRUE(KeyMapSetBuiltIn(GlobalKeyMap(), keyMapStandard));
    }
    void TearDown() override
    {
        KeyMapFree(&map);
        // A test stopped by a failed ASSERT may leave its own map current. That map is a member of
        // the fixture, so the pointer to it must go before the fixture does.
        SetCurrentKeyMap(nullptr);
        KeyMapSetBuiltIn(GlobalKeyMap(), keyMapStandard);
    }
    // The row of that exact name among the editor's own rows.
    static int Cmd(const char* szName)
    {
        for (int i = 1; i < cCmdRows; ++i)
            if (CommandTable[i].context == 0 && strcmp(CommandTable[i].szName, szName) == 0)
                return i;
        ADD_FAILURE() << szName;
        return 0;
    }
    // Copies the entries in map order, so that they can still be compared after the map has
    // changed.
    static std::vector<KeyBinding> Entries(const KeyMapList* pmap)
    {
        std::vector<KeyBinding> v;
        for (int i = 0; i < pmap->count; ++i)
            v.push_back(KeyMapEntry(pmap, i));
        return v;
    }
    // Reads a Keymaps section given as the text inside it, in a document of version szVer.
    int Read(const std::string& items, const char* szVer = "4.00.0113")
    {
        std::string text = std::string("<Settings AppVer=\"") + szVer + "\"><Keymaps>" + items + "</Keymaps></Settings>";
        Tree t(XmlParseText(text.c_str(), ""));
        // EXPECT is used because ASSERT cannot stand in a function that returns a value; the next
        // line therefore handles the missing tree itself.
        EXPECT_TRUE(t);
        return t ? ReadKeyMap(&map, t->FindChild("Keymaps")) : -1;
    }
    // A write and a read through a document of this version.
    void RoundTrip(KeyMapList* pmap)
    {
        Tree t(XmlNode::Create("Settings"));
        ASSERT_TRUE(t);
        // With the program's own version in the document, the read has no reason to convert
        // anything.
        ASSERT_TRUE(t->FAddAttrVersion("AppVer", VerProgram));
        XmlNode* psect = t->AddChild("Keymaps");
        ASSERT_TRUE(psect);
        ASSERT_EQ(WriteKeyMap(pmap, psect), 1);
        // Reads into the very map that was written, so the map ends up holding what survived the
        // trip.
        ASSERT_EQ(ReadKeyMap(pmap, psect), 1);
    }
    KeyMapList map = {0, nullptr};
};

// The trace log of this process.
std::string LogText()
{
    EXPECT_GE(FnOpenLogFile(), 0);
    // Lines still held in memory would be missing from the file without this flush.
    FlushLogFile();
    char szDir[256];
    GetLogDir(szDir);
    std::string data;
    EXPECT_TRUE(FReadWholeFile(std::string(szDir) + "\\COR4.LOG", &data));
    return data;
}

// ---- Lookups and the built-in maps ----

TEST_F(KeyMapTest, BuiltInMapsAndLookups)
{
    ASSERT_TRUE(KeyMapSetBuiltIn(&map, keyMapStandard));
    EXPECT_EQ(map.count, 208);
    EXPECT_EQ(CmdOfKeyInMap(&map, kcAlt | '-', false), Cmd("Activate System Doc Menu"));
    EXPECT_EQ(CmdOfKeyInMap(&map, kcCtrl | ',', false), Cmd("Incremental Search..."));
    EXPECT_EQ(CmdOfKeyInMap(&map, kcAlt | kcShift | 'P', false), Cmd("Activate Project Search Bar"));
    EXPECT_EQ(CmdOfKeyInMap(&map, kcCtrl | 'G', false), Cmd("Go To Line..."));
    EXPECT_EQ(CmdOfKeyInMap(&map, 27, false), cmdEscape);
    EXPECT_EQ(CmdOfKeyInMap(&map, kcMouse | kcMouseLeft, false), cmdClick);
    ASSERT_TRUE(KeyMapSetBuiltIn(&map, keyMapClassic));
    EXPECT_EQ(map.count, 209);
    EXPECT_EQ(CmdOfKeyInMap(&map, kcCtrl | kcAlt | 'S', false), Cmd("Activate Snippet Window"));
    EXPECT_EQ(CmdOfKeyInMap(&map, kcCtrl | 'C', false), Cmd("Page Down"));
    EXPECT_EQ(CmdOfKeyInMap(&map, kcAlt | '-', false), Cmd("Jump To Prototype..."));
    int icmdClose = Cmd("Close Window"), cCtrlF4 = 0;
    // KeyMapNextOfCommand searches after the index it is given, so -1 starts from the first entry
    // and each result leads on to the next, until a negative one ends the loop. The comparison
    // adds 1 for each match.
    for (int i = KeyMapNextOfCommand(&map, icmdClose, -1); i >= 0; i = KeyMapNextOfCommand(&map, icmdClose, i))
        cCtrlF4 += KeyMapEntry(&map, i).kc == (kcCtrl | kcFunction | VK_F4);
    // The classic map binds the same key to the same command twice, and both entries are kept.
    EXPECT_EQ(cCtrlF4, 2);
    // Any other value is the standard map.
    ASSERT_TRUE(KeyMapSetBuiltIn(&map, 7));
    EXPECT_EQ(map.count, 208);
}

TEST_F(KeyMapTest, CaseFoldingPrintableKeysAndTheKeypad)
{
    // Bound as 'a' and stored as 'A', so both spellings find the entry.
    ASSERT_TRUE(KeyMapInsert(&map, 91, kcCtrl | 'a'));
    EXPECT_EQ(KeyMapFindKey(&map, kcCtrl | 'A'), 0);
    EXPECT_EQ(KeyMapFindKey(&map, kcCtrl | 'a'), 0);
    EXPECT_EQ(KeyMapEntry(&map, 0).kc, kcCtrl | 'A');
    // Function and non-character codes are not folded: 0x800061 is not 0x800041.
    ASSERT_TRUE(KeyMapInsert(&map, 7, kcNonChar | 0x61));
    EXPECT_EQ(KeyMapFindKey(&map, kcNonChar | 0x41), -1);

    for (KeyCode kc = 32; kc <= 126; ++kc)
        ASSERT_TRUE(KeyMapInsert(&map, 44, kc));
    SetCurrentKeyMap(&map);
    // Each of these keys has just been bound to 44, yet CmdOfKey answers 0, so a binding cannot
    // take ordinary characters away from typing. The true passed below lifts that limit, and with
    // Ctrl the key is no longer a plain character.
    for (KeyCode kc = 32; kc <= 126; ++kc)
        ASSERT_EQ(CmdOfKey(kc), 0) << kc;
    EXPECT_EQ(CmdOfKey(127), 0);
    EXPECT_EQ(CmdOfKeyInMap(&map, 'x', true), 44);   // panels may bind them
    EXPECT_EQ(CmdOfKey(kcCtrl | 'a'), 91);
    SetCurrentKeyMap(nullptr);

    struct {
        KeyCode kc;
        int cmd;
    } rgPad[] = {{kcKeypad | '/', 622}, {kcKeypad | '*', 623}, {kcKeypad | '-', 624}, {kcKeypad | '+', 625}};
    // With the map empty, the four keypad operators still answer with commands of their own, 622
    // to 625.
    KeyMapClear(&map);
    for (auto c : rgPad)
        EXPECT_EQ(CmdOfKeyInMap(&map, c.kc, false), c.cmd) << c.kc;
    // A binding of its own wins.
    ASSERT_TRUE(KeyMapInsert(&map, 25, kcKeypad | '*'));
    EXPECT_EQ(CmdOfKeyInMap(&map, kcKeypad | '*', false), 25);
}

TEST_F(KeyMapTest, KeyNamesAndFirstKeyOfACommand)
{
    int icmd = Cmd("Select Next Window");
    Stl* stl = KeyNamesOfCommand(GlobalKeyMap(), icmd);
    ASSERT_TRUE(stl);
    std::vector<std::string> names;
    for (int i = 0; i < stl->count; ++i) {
        char sz[256];
        GetStlSz(stl, i, sz);
        names.push_back(sz);
    }
    // The caller owns the list and frees it, also when it is empty.
    FreeHstl(stl);
    EXPECT_EQ(names, (std::vector<std::string>{"F2", "Shift+F2", "Ctrl+F6"}));
    // The menus show a single key, the first one bound: F2 out of the three names above.
    EXPECT_EQ(KeyOfCmd(icmd), kcFunction | VK_F2);
    EXPECT_EQ(KeyOfCmd(Cmd("About Corlith...")), 0u);
    stl = KeyNamesOfCommand(GlobalKeyMap(), Cmd("About Corlith..."));
    ASSERT_TRUE(stl);
    // A command without keys gives an empty list, not a null pointer.
    EXPECT_EQ(stl->count, 0);
    FreeHstl(stl);
    // A panel's map, while current, answers for the menus.
    ASSERT_TRUE(KeyMapInsert(&map, icmd, kcCtrl | 'Q'));
    // The previous map is returned so that the caller can put it back, as is done three lines
    // further on.
    KeyMapList* pprev = SetCurrentKeyMap(&map);
    EXPECT_EQ(pprev, GlobalKeyMap());
    EXPECT_EQ(KeyOfCmd(icmd), kcCtrl | 'Q');
    SetCurrentKeyMap(pprev);
    EXPECT_EQ(KeyOfCmd(icmd), kcFunction | VK_F2);
}

TEST_F(KeyMapTest, BindMergeAndUnbindReplaceTheKeysFirstEntry)
{
    KeyBinding rg[] = {{10, 'K' | kcCtrl}, {11, 'K' | kcCtrl}, {12, 'J' | kcCtrl}, {10, kcFunction | VK_F5}};
    ASSERT_TRUE(KeyMapSetFromArray(&map, rg, 4));
    ASSERT_TRUE(KeyMapBind(&map, 20, kcCtrl | 'k'));
    // The first Ctrl+K went; the new entry is in front and the second Ctrl+K stays behind it.
    EXPECT_EQ(map.count, 4);
    EXPECT_EQ(KeyMapEntry(&map, 0).cmd, 20);
    EXPECT_EQ(KeyMapEntry(&map, 1).cmd, 11);
    EXPECT_EQ(CmdOfKeyInMap(&map, kcCtrl | 'K', false), 20);

    KeyMapList other = {0, nullptr};
    ASSERT_TRUE(KeyMapInit(&other));
    KeyBinding rgOther[] = {{30, kcCtrl | 'J'}, {31, kcAlt | 'Z'}};
    ASSERT_TRUE(KeyMapSetFromArray(&other, rgOther, 2));
    // Entries are bound one after another, each to the front. Ctrl+J first replaces command 12,
    // then Alt+Z goes in before it, which leaves the commands 31, 30, 20, 11, 10: Ctrl+J is at
    // index 1 and the count is 5.
    KeyMapMerge(&map, &other);
    // The merged entries still answer after this, so the merge does not depend on the other map's
    // storage.
    KeyMapFree(&other);
    EXPECT_EQ(CmdOfKeyInMap(&map, kcCtrl | 'J', false), 30);
    EXPECT_EQ(CmdOfKeyInMap(&map, kcAlt | 'Z', false), 31);
    EXPECT_EQ(KeyMapFindKey(&map, kcCtrl | 'J'), 1);
    EXPECT_EQ(map.count, 5);   // Ctrl+J replaced, Alt+Z added

    // The first entry of command 10 was replaced by the bind above, so its F5 binding is what goes
    // here. The second call finds nothing and says so.
    EXPECT_TRUE(KeyMapUnbindCommand(&map, 10));
    EXPECT_FALSE(KeyMapUnbindCommand(&map, 10));
    EXPECT_EQ(KeyMapNextOfCommand(&map, 10, -1), -1);
    EXPECT_FALSE(MapBindsRightClick(&map));
    ASSERT_TRUE(KeyMapInsert(&map, 40, kcMouse | kcMouseSelect | kcMouseRight));
    EXPECT_TRUE(MapBindsRightClick(&map));

    KeyMapList copy = {0, nullptr};
    ASSERT_TRUE(KeyMapCopy(&copy, &map));
    ASSERT_EQ(copy.count, map.count);
    KeyMapClear(&map);
    EXPECT_EQ(map.count, 0);
    // The storage moves over instead of being copied. The source is left with a null handle, which
    // is why copy is not freed afterwards.
    KeyMapTakeOver(&map, &copy);
    EXPECT_EQ(copy.h, nullptr);
    EXPECT_TRUE(MapBindsRightClick(&map));
}

// Built-in maps cannot be half set: short of memory the map stays as it was.
TEST_F(KeyMapTest, AFailedAllocationLeavesTheMapAsItWas)
{
    ASSERT_TRUE(KeyMapInsert(&map, 5, 9));
    SetHeapFailCountdown(0, 4);
    // The result is kept until allocations work again, because the checks below may need memory
    // themselves. The reserve and the error state are put back as well, so that the next test does
    // not inherit them.
    bool fSet = KeyMapSetBuiltIn(&map, keyMapClassic);
    SetHeapFailCountdown(0, 0);
    FHeapReserve();
    ErcClear();
    EXPECT_FALSE(fSet);
    ASSERT_EQ(map.count, 1);
    EXPECT_EQ(KeyMapEntry(&map, 0).cmd, 5);
}

// ---- The Keymaps section ----

TEST_F(KeyMapTest, TheStandardMapSurvivesWritesAndReadsInOrder)
{
    KeyMapList* pglobal = GlobalKeyMap();
    std::vector<KeyBinding> before = Entries(pglobal);
    // The second round writes what the first one read, so a loss that shows only in a map already
    // read back is caught too.
    for (int round = 0; round < 2; ++round) {
        RoundTrip(pglobal);
        EXPECT_EQ(CmdOfKeyInMap(pglobal, kcAlt | '-', false), Cmd("Activate System Doc Menu")) << round;
        EXPECT_EQ(CmdOfKeyInMap(pglobal, kcCtrl | ',', false), Cmd("Incremental Search...")) << round;
        EXPECT_EQ(CmdOfKeyInMap(pglobal, kcAlt | kcShift | 'P', false), Cmd("Activate Project Search Bar"));
    }
    // The unnamed rows are not written; the read puts them in front.
    std::vector<KeyBinding> after = Entries(pglobal);
    ASSERT_GE(after.size(), 3u);
    EXPECT_EQ(after[0].cmd, cmdEscape);
    EXPECT_EQ(after[0].kc, 27u);
    EXPECT_EQ(after[1].kc, kcMouse | kcMouseDouble | kcMouseLeft);
    EXPECT_EQ(after[2].kc, kcMouse | kcMouseLeft);
    // Leaves out the Esc and click rows, whose place changes when the map is read. Those are 3 of
    // the 208 entries, so 205 remain for comparison in order.
    auto named = [](const std::vector<KeyBinding>& v) {
        std::vector<std::pair<int, KeyCode>> out;
        for (const KeyBinding& kb : v)
            if (kb.cmd != cmdEscape && kb.cmd != cmdClick)
                out.push_back({kb.cmd, kb.kc});
        return out;
    };
    EXPECT_EQ(named(after), named(before));
    // Reports the first difference alone, since a shift near the front would make every later
    // entry differ as well.
    for (size_t i = 0; i < named(before).size(); ++i)
        if (i >= named(after).size() || named(after)[i] != named(before)[i]) {
            ADD_FAILURE() << "first difference at " << i << ": " << named(before)[i].first << " " << named(before)[i].second;
            break;
        }
    EXPECT_EQ(named(after).size(), 205u);
    EXPECT_EQ(after.size(), 208u);
}

TEST_F(KeyMapTest, ReadingASection)
{
    // The click command goes in front of the file's own binding of the left click.
    ASSERT_EQ(Read("<Main><item Command=\"Copy\" Keycode=\"mouse(L)\"/><item Command=\"Paste\" Keycode=\"mouse(DL)\"/>"
                   "<item Command=\"Go To Line...\" Keycode=\"(C)G\"/><item Command=\"Cut\" Keycode=\"(C)G\"/></Main>"),
              1);
    EXPECT_EQ(CmdOfKeyInMap(&map, kcMouse | kcMouseLeft, false), cmdClick);
    EXPECT_EQ(CmdOfKeyInMap(&map, kcMouse | kcMouseDouble | kcMouseLeft, false), cmdClick);
    EXPECT_EQ(CmdOfKeyInMap(&map, 27, false), cmdEscape);
    EXPECT_EQ(CmdOfKeyInMap(&map, kcCtrl | 'G', false), Cmd("Go To Line..."));   // the earlier item wins
    // The file's four items, both for Ctrl+G included, plus the added Esc and the two click
    // entries.
    EXPECT_EQ(map.count, 7);

    // Esc bound in the file keeps its binding.
    ASSERT_EQ(Read("<Main><item Command=\"Close Window\" Keycode=\"Esc\"/></Main>"), 1);
    EXPECT_EQ(CmdOfKeyInMap(&map, 27, false), Cmd("Close Window"));

    // Without Main, or without items, the map stays.
    std::vector<KeyBinding> kept = Entries(&map);
    // Without Main the result is 0. An empty Main gives 1, although it changes nothing either.
    EXPECT_EQ(Read("<Other/>"), 0);
    EXPECT_EQ(Read("<Main/>"), 1);
    EXPECT_EQ(Entries(&map).size(), kept.size());
    // Close Window on Esc and the two click entries; no second Esc entry was added.
    EXPECT_EQ(map.count, 3);
}

TEST_F(KeyMapTest, ItemsThatNameNothingAreDroppedAndLogged)
{
    EnableLogFile(true);
    // Turns logging off on every way out of the test, a failed ASSERT included.
    struct LogOff {
        ~LogOff() { EnableLogFile(false); }
    } logOff;
    ASSERT_EQ(Read("<Main><item Command=\"Copy\" Keycode=\"(C)NoSuchKey\"/><item Command=\"Copy\" Keycode=\"\"/>"
                   "<item Command=\"No Such Command\" Keycode=\"(C)J\"/><item Command=\" Paste \" Keycode=\"(C)V\"/></Main>"),
              1);
    EXPECT_EQ(KeyMapFindKey(&map, 0), -1);   // never stored as code 0
    EXPECT_EQ(KeyMapFindKey(&map, kcCtrl | 'J'), -1);
    EXPECT_EQ(CmdOfKeyInMap(&map, kcCtrl | 'V', false), Cmd("Paste"));   // the name is trimmed
    // One of the four items survives, and Esc and the two clicks are added to it.
    EXPECT_EQ(map.count, 4);
    std::string log = LogText();
    EXPECT_NE(log.find("\"(C)NoSuchKey\" names no key"), std::string::npos);
    EXPECT_NE(log.find("no command \"No Such Command\""), std::string::npos);
}

TEST_F(KeyMapTest, AllocatedItemsFindOrMakeTheirUserCommand)
{
    int icmdOld = IcmdDefineUserCmd("KeyMapTestOld");
    ASSERT_GE(icmdOld, icmdUserFirst);
    ASSERT_EQ(IcmdFindUserCmd("KeyMapTestNew"), 0);
    // The second item has an empty Allocated attribute and must still get its command, so the
    // attribute's presence counts and not its value.
    ASSERT_EQ(Read("<Main><item Command=\"KeyMapTestOld\" Keycode=\"(A)1\" Allocated=\"1\"/>"
                   "<item Command=\"KeyMapTestNew\" Keycode=\"(A)2\" Allocated=\"\"/></Main>"),
              1);
    EXPECT_EQ(CmdOfKeyInMap(&map, kcAlt | '1', false), icmdOld);
    int icmdNew = IcmdFindUserCmd("KeyMapTestNew");
    ASSERT_GE(icmdNew, icmdUserFirst);
    EXPECT_EQ(CmdOfKeyInMap(&map, kcAlt | '2', false), icmdNew);
    // And they are written back as allocated.
    Tree t(XmlNode::Create("Keymaps"));
    ASSERT_EQ(WriteKeyMap(&map, t.get()), 1);
    const XmlNode* pitem = t->FindChild("Main")->FindChild("item");
    ASSERT_TRUE(pitem);
    // Walks along the siblings, because entries without the attribute come first. The first one
    // that has it must be the older command, since writing keeps the order of the map.
    while (pitem && pitem->FindAttr("Allocated") == nullptr)
        pitem = pitem->next;
    ASSERT_TRUE(pitem);
    char sz[256];
    ASSERT_TRUE(pitem->FGetAttr("Command", sz, 255));
    EXPECT_STREQ(sz, "KeyMapTestOld");
    // User commands belong to the whole process, not to the map, so they would stay for later
    // tests.
    RemoveAllocatedCmd(icmdOld);
    RemoveAllocatedCmd(icmdNew);
}

TEST_F(KeyMapTest, OlderVersionsAreConverted)
{
    const std::string items =
        "<Main><item Command=\"Select To\" Keycode=\"(C)mouse(L)\"/><item Command=\"Make Column Selection\" Keycode=\"(S)mouse(L)\"/>"
        "<item Command=\"Browse Project Symbols...\" Keycode=\"(A)G\"/><item Command=\"Jump To Definition\" Keycode=\"(C)mouse(R)\"/>"
        "<item Command=\"Jump To Definition\" Keycode=\"(C)J\"/><item Command=\"Symbol Info...\" Keycode=\"(A)mouse(R)\"/></Main>";
    // The same items are read under each version, and one expectation changes at a time: Select To
    // and the column key between 0071 and 0081, Alt+G between 0081 and 0085, and both right-click
    // bindings between 0085 and 0086.
    struct Case {
        const char* szVer;
        KeyCode kcSelectTo;      // the first key of Select To
        int cmdAltG;             // name of Alt+G's command
        bool fMouseJump;         // Jump To Definition keeps Ctrl+right click
        KeyCode kcSymbolInfo;    // the first key of Symbol Info...
    } rg[] = {
        {"4.00.0070", 0x230002, 0, false, 0x248001},
        {"4.00.0071", 0x230002, 0, false, 0x248001},
        {"4.00.0081", kcCtrl | kcMouse | kcMouseLeft, 0, false, 0x248001},
        {"4.00.0085", kcCtrl | kcMouse | kcMouseLeft, 1, false, 0x248001},
        {"4.00.0086", kcCtrl | kcMouse | kcMouseLeft, 1, true, kcAlt | kcMouse | kcMouseRight},
    };
    // cmdAltG chooses between these two: 0 expects Activate Project Symbol List, 1 expects Browse
    // Project Symbols... to be left as the file has it.
    const int icmdActivate = Cmd("Activate Project Symbol List"), icmdBrowse = Cmd("Browse Project Symbols...");
    for (const Case& c : rg) {
        ASSERT_EQ(Read(items, c.szVer), 1) << c.szVer;
        int icmdSelectTo = Cmd("Select To");
        EXPECT_EQ(KeyMapEntry(&map, KeyMapNextOfCommand(&map, icmdSelectTo, -1)).kc, c.kcSelectTo) << c.szVer;
        // A second search from the first hit finds nothing, so a converted binding replaces the
        // old one and does not join it.
        EXPECT_EQ(KeyMapNextOfCommand(&map, icmdSelectTo, KeyMapNextOfCommand(&map, icmdSelectTo, -1)), -1) << c.szVer;
        bool fColumn = KeyMapFindKey(&map, 0x280002) >= 0;
        EXPECT_EQ(fColumn, c.kcSelectTo == 0x230002) << c.szVer;
        EXPECT_EQ(CmdOfKeyInMap(&map, kcAlt | 'G', false), c.cmdAltG ? icmdBrowse : icmdActivate) << c.szVer;
        EXPECT_EQ(CmdOfKeyInMap(&map, kcCtrl | kcMouse | kcMouseRight, false) == Cmd("Jump To Definition"), c.fMouseJump)
            << c.szVer;
        EXPECT_EQ(CmdOfKeyInMap(&map, kcCtrl | 'J', false), Cmd("Jump To Definition")) << c.szVer;   // keys stay
        int icmdInfo = Cmd("Symbol Info...");
        EXPECT_EQ(KeyMapEntry(&map, KeyMapNextOfCommand(&map, icmdInfo, -1)).kc, c.kcSymbolInfo) << c.szVer;
    }
}

// ---- The version 3 block ----

struct V3Block {
    std::string bytes;
    void Word(uint32_t w) { bytes.append((const char*)&w, 4); }
    void Name(const std::string& s)
    {
        bytes += (char)s.size();
        bytes += s;
    }
};

class Version3KeyMapTest : public KeyMapTest {
protected:
    // Reads the block from a file that holds it after a few bytes of other data.
    int ReadBlock(const std::string& block)
    {
        std::string path = dir.Make("v3.cf3", std::string("HDR!") + block);
        Fn fn = OpenFnSeq(path.c_str(), false, true);
        EXPECT_GE(fn, 0);
        if (fn < 0)
            return -1;
        // Skips the four bytes "HDR!", so the reader has to work from the file's current position
        // and not from its start.
        SeekFn(fn, 4);
        int f = ReadVersion3KeyMap(&map, fn);
        CloseFn(fn);
        return f;
    }
    TempDir dir;
};

TEST_F(Version3KeyMapTest, ABlockIsReadConvertedAndItsUserCommandsFound)
{
    const int icmdJump = Cmd("Jump To Definition");
    V3Block b;
    b.Word(5);
    b.Word(66), b.Word(0x400 | 'G');                      // Ctrl+G: Go To Line...
    b.Word(2345), b.Word(0x800 | '1');                    // Alt+1: a user command of the old file
    b.Word(icmdJump), b.Word(0x2000 | 0x400 | 0x80 | 1);  // Ctrl+right click (select): dropped
    b.Word(icmdJump), b.Word(0x400 | 'J');                // Ctrl+J stays
    b.Word(91), b.Word(0x2000 | 0x40 | 2);                // double left click: Copy
    // One name for five entries: 2345 is the only user command among them, and names are matched
    // to user commands in order.
    b.Name("KeyMapV3Macro");
    ASSERT_EQ(ReadBlock(b.bytes), 1);
    int icmdUser = IcmdFindUserCmd("KeyMapV3Macro");
    ASSERT_GE(icmdUser, icmdUserFirst);
    std::vector<std::pair<int, KeyCode>> got;
    for (const KeyBinding& kb : Entries(&map))
        got.push_back({kb.cmd, kb.kc});
    // Four of the five entries are left, in file order, with the old user number replaced by the
    // new command's. Unlike the Keymaps section, the block gets no added Esc or click entries.
    EXPECT_EQ(got, (std::vector<std::pair<int, KeyCode>>{
                       {66, kcCtrl | 'G'}, {icmdUser, kcAlt | '1'}, {icmdJump, kcCtrl | 'J'}, {91, 0x200042 | 0x4000}}));
    RemoveAllocatedCmd(icmdUser);
}

TEST_F(Version3KeyMapTest, DamagedBlocksInstallNothing)
{
    // Installed before each case. Finding exactly this entry afterwards shows that a refused block
    // neither clears nor extends the map.
    KeyBinding rgKeep[] = {{7, kcCtrl | 'Q'}};
    struct Case {
        const char* szWhat;
        std::string block;
    };
    std::vector<Case> cases;
    {
        V3Block b;
        // At eight bytes an entry this asks for 4294967296 bytes, which is 0 in 32 bits, so a size
        // computed that way would seem to fit.
        b.Word(0x20000000);   // a count the file cannot hold
        b.Word(66), b.Word(0x400 | 'G');
        cases.push_back({"huge count", b.bytes});
    }
    {
        V3Block b;
        b.Word(0xFFFFFFFF);
        cases.push_back({"negative count", b.bytes});
    }
    {
        V3Block b;
        // Two entries are announced and one follows.
        b.Word(2);
        b.Word(66), b.Word(0x400 | 'G');
        cases.push_back({"pairs cut short", b.bytes});
    }
    {
        V3Block b;
        b.Word(1);
        b.Word(2001), b.Word(0x400 | 'M');
        // The length byte promises 40 characters and the file ends after five.
        b.bytes += (char)40;
        b.bytes += "short";
        cases.push_back({"name cut short", b.bytes});
    }
    {
        // The first name is whole, the second cut: the first command must not be made either.
        V3Block b;
        b.Word(2);
        b.Word(2001), b.Word(0x400 | 'M');
        b.Word(2002), b.Word(0x400 | 'N');
        b.Name("KeyMapV3Refused");
        b.bytes += (char)40;
        cases.push_back({"second name cut short", b.bytes});
    }
    // The text ends at its zero byte, so the block holds a single byte, too few for a count.
    cases.push_back({"no count", "\x01\x00"});
    for (const Case& c : cases) {
        ASSERT_TRUE(KeyMapSetFromArray(&map, rgKeep, 1));
        EXPECT_EQ(ReadBlock(c.block), 0) << c.szWhat;
        ASSERT_EQ(map.count, 1) << c.szWhat;
        EXPECT_EQ(KeyMapEntry(&map, 0).cmd, 7) << c.szWhat;
    }
    EXPECT_EQ(IcmdFindUserCmd("KeyMapV3Refused"), 0);
    // Reached with a command only when the check above has failed; it then keeps that command from
    // later tests.
    if (int icmd = IcmdFindUserCmd("KeyMapV3Refused"))
        RemoveAllocatedCmd(icmd);
    // An empty block is a valid empty map.
    V3Block b;
    b.Word(0);
    EXPECT_EQ(ReadBlock(b.bytes), 1);
    EXPECT_EQ(map.count, 0);
}

} // namespace

namespace {

// ---- Against a plain model ----

// Random insertions, bindings, deletions, unbindings and merges, checked entry by entry against a
// vector doing the same.
TEST_F(KeyMapTest, RandomEditsMatchAPlainModel)
{
    std::vector<KeyBinding> model;
    auto Fold = [](KeyCode kc) { return KeyCodeUpper(kc); };
    // Takes the first match, as the map does, so duplicates further back stay hidden until the
    // first one goes.
    auto FindModel = [&](KeyCode kc) {
        for (size_t i = 0; i < model.size(); ++i)
            if (model[i].kc == Fold(kc))
                return (int)i;
        return -1;
    };
    // 'a' and 'A' fold to one key, while kcNonChar | 0x61 must stay as it is. 0x40002A has a
    // command even when it is not bound.
    const KeyCode rgkc[] = {'a', 'A', kcCtrl | 'a', kcCtrl | 'B', kcNonChar | 0x61, kcFunction | 0x70, kcMouse | 2, 27, 0x40002A};
    uint32_t seed = 12345;
    auto Next = [&](uint32_t n) {
        seed = seed * 1103515245 + 12345;
        // Uses the upper half of the seed, because the low bits of such a generator repeat after a
        // short cycle.
        return (seed >> 16) % n;
    };
    for (int step = 0; step < 3000; ++step) {
        KeyCode kc = rgkc[Next(9)];
        int32_t cmd = 1 + (int32_t)Next(6);
        switch (Next(6)) {
        case 0:
            ASSERT_TRUE(KeyMapInsert(&map, cmd, kc));
            model.insert(model.begin(), KeyBinding{cmd, Fold(kc)});
            break;
        case 1: {
            ASSERT_TRUE(KeyMapBind(&map, cmd, kc));
            // Looked up before the insertion, so that the old entry is erased and not the new one.
            // Later duplicates of the key stay.
            int i = FindModel(kc);
            if (i >= 0)
                model.erase(model.begin() + i);
            model.insert(model.begin(), KeyBinding{cmd, Fold(kc)});
            break;
        }
        case 2: {
            // Yields -1 up to the last index. With -1 the model does nothing, so the map must
            // ignore an index that names no entry.
            int i = model.empty() ? -1 : (int)Next((uint32_t)model.size() + 1) - 1;
            KeyMapDeleteEntry(&map, i);
            if (i >= 0)
                model.erase(model.begin() + i);
            break;
        }
        case 3: {
            bool fHad = false;
            // Runs from the back, so that an erased entry does not shift those still to be
            // visited. The test comes before the decrement, which ends the loop at 0 without a
            // wrong unsigned index.
            for (size_t i = model.size(); i-- > 0;)
                if (model[i].cmd == cmd) {
                    model.erase(model.begin() + i);
                    fHad = true;
                }
            ASSERT_EQ(KeyMapUnbindCommand(&map, cmd), fHad);
            break;
        }
        case 4: {
            KeyMapList other = {0, nullptr};
            ASSERT_TRUE(KeyMapInit(&other));
            KeyBinding rg[2] = {{cmd, kc}, {cmd + 1, rgkc[Next(9)]}};
            ASSERT_TRUE(KeyMapSetFromArray(&other, rg, 2));
            KeyMapMerge(&map, &other);
            KeyMapFree(&other);
            // The model binds the pairs in array order. If both have the same key, the second
            // therefore replaces the first.
            for (KeyBinding kb : rg) {
                int i = FindModel(kb.kc);
                if (i >= 0)
                    model.erase(model.begin() + i);
                model.insert(model.begin(), KeyBinding{kb.cmd, Fold(kb.kc)});
            }
            break;
        }
        default: {
            int i = FindModel(kc);
            ASSERT_EQ(KeyMapFindKey(&map, kc), i) << step;
            // An entry in the model decides; without one the keypad key falls back to 623 and the
            // other keys to 0. The lookup passes true, so that a plain 'A' is answered as well.
            int32_t want = i >= 0 ? model[i].cmd : kc == 0x40002A ? 623 : 0;
            ASSERT_EQ(CmdOfKeyInMap(&map, kc, true), want) << step;
            break;
        }
        }
        // The whole map is compared after every step, so a failure names the edit that caused it.
        ASSERT_EQ(map.count, (int)model.size()) << step;
        for (size_t i = 0; i < model.size(); ++i) {
            ASSERT_EQ(KeyMapEntry(&map, (int)i).cmd, model[i].cmd) << step;
            ASSERT_EQ(KeyMapEntry(&map, (int)i).kc, model[i].kc) << step;
        }
    }
}

// Damaged version 3 blocks: random bytes and cuts never crash and never leave half a map.
TEST_F(Version3KeyMapTest, RandomBlocksReadWholeOrNotAtAll)
{
    uint32_t seed = 777;
    auto Next = [&](uint32_t n) {
        seed = seed * 1103515245 + 12345;
        return (seed >> 16) % n;
    };
    KeyBinding rgKeep[] = {{7, kcCtrl | 'Q'}, {8, kcCtrl | 'W'}};
    for (int round = 0; round < 60; ++round) {
        V3Block b;
        uint32_t count = Next(6);
        b.Word(count);
        std::vector<std::string> names;
        for (uint32_t i = 0; i < count; ++i) {
            bool fUser = Next(3) == 0;
            // Numbers from 2000 to 3999 stand for user commands and get a name further on; those
            // from 0 to 899 get none.
            b.Word(fUser ? 2000 + Next(2000) : Next(900));
            b.Word(Next(0x10000));
            if (fUser)
                names.push_back("KeyMapV3R" + std::to_string(Next(4)));
        }
        for (const std::string& s : names)
            b.Name(s);
        std::string block = b.bytes;
        // Half the rounds cut the block at a length from 0 to its full size, so some of them leave
        // it whole. The others overwrite one byte, now and then with the value it already had.
        if (Next(2))
            block.resize(Next((uint32_t)block.size() + 1));   // cut anywhere
        else if (!block.empty())
            block[Next((uint32_t)block.size())] = (char)Next(256);   // one byte damaged
        ASSERT_TRUE(KeyMapSetFromArray(&map, rgKeep, 2));
        auto Made = [] {
            std::vector<int> v;
            for (int i = 0; i < 4; ++i)
                v.push_back(IcmdFindUserCmd(("KeyMapV3R" + std::to_string(i)).c_str()));
            return v;
        };
        // Earlier rounds may have made some of these commands already, so a refused block is
        // judged by what changed and not by whether the names exist.
        std::vector<int> madeBefore = Made();
        int f = ReadBlock(block);
        if (f == 0) {
            EXPECT_EQ(Made(), madeBefore) << round;   // a refused block makes no command
            ASSERT_EQ(map.count, 2) << round;
            EXPECT_EQ(KeyMapEntry(&map, 1).kc, kcCtrl | 'W') << round;
        } else {
            ASSERT_EQ(f, 1) << round;
            // A damaged low byte can raise the count to as much as 255, which the added 256 allows
            // for.
            EXPECT_LE(map.count, (int)count + 256) << round;
            for (int i = 0; i < map.count; ++i)
                EXPECT_NE(KeyMapEntry(&map, i).cmd, 0) << round;
        }
    }
    // The rounds that were read whole leave their commands behind, under at most these four names.
    for (int i = 0; i < 4; ++i)
        if (int icmd = IcmdFindUserCmd(("KeyMapV3R" + std::to_string(i)).c_str()))
            RemoveAllocatedCmd(icmd);
}

}  // namespace
