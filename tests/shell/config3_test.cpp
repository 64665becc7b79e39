// Version 3 configuration files made by hand: the two header sizes, colours and the style sheet
// installed, damaged files refused with nothing installed, truncated and mutated files (and
// keyword and theme files) read quickly without harm, and the language block's keywords.
#include <gtest/gtest.h>
#include "testutil.h"
#include "docenv.h"
#include "commands/cmd.h"
#include "display/style.h"
#include "display/stymain.h"
#include "lang/langbase.h"
#include "lang/cmtset.h"
#include "lang/langman.h"
#include "lang/langprop.h"
#include "shell/config.h"
#include "shell/config3.h"
#include "shell/confxml.h"
#include "shell/cortheme.h"
#include "shell/dta.h"
#include "shell/hubinit.h"
#include "shell/keymap.h"
#include "shell/keywords.h"
#include "toolbox/keyinp.h"
#include "toolbox/dlgalert.h"
#include "toolbox/erc.h"
#include "toolbox/file.h"
#include "toolbox/plex.h"
#include "toolbox/reg.h"
#include "toolbox/stl.h"
#include "toolbox/xmldoc.h"
#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

const char szProduct[] = "CorlithCf3Test\\4.0";

// Filled by RecordAlert. A test clears it before a read it expects to be refused, so a size of 1
// afterwards means that this one read gave exactly one notice.
std::vector<std::string> alertsSeen;
// Stands in for the alert box: it keeps the text and answers at once, No to the two question kinds
// and OK to the rest, so no test waits for a person.
int RecordAlert(const char* sz, int kind, int)
{
    alertsSeen.push_back(sz);
    return kind == kalertYesNo || kind == kalertYesNoCancel ? IDNO : IDOK;
}

// Overwrites four bytes in place in the machine's own byte order. It doesn't grow the string, so
// off + 4 must already lie within it.
void PutU32At(std::string* ps, size_t off, uint32_t u) { memcpy(&(*ps)[off], &u, 4); }

// A sheet of the earlier numbering: 146 built-in styles and the user style "Old Style".
std::string SheetImage()
{
    // One zeroed 16-byte entry for each name below: 146 built-in styles and one user style make
    // 147. The two lists must keep the same count.
    std::vector<std::string> rgList(147, std::string(16, '\0'));
    std::vector<std::string> rgName;
    for (int i = 0; i < 146; ++i)
        rgName.push_back(StleImage(i, "Earlier " + std::to_string(i)));
    rgName.push_back(StleImage(146, "Old Style"));
    std::string extra(12, '\0');
    uint32_t ver = verStyleSheetFormat;
    // Indexes 0 to 145 count as built-in, so "Old Style" at 146 is the first user style.
    uint16_t cBuiltin = 146;
    memcpy(&extra[4], &ver, 4);
    memcpy(&extra[8], &cBuiltin, 2);
    return PlvImage(rgName, 44) + PlvImage(rgList, cbStyleSheetHeader, extra);
}

// Gives each index its own colour, none out of byte range: 0 gives (10, 100, 200) and 12 gives
// (22, 112, 188). A colour installed in the wrong slot therefore shows up.
COLORREF ColorOfFile(int i) { return RGB(10 + i, 100 + i, 200 - i); }

// A file of the header size the version gives, with the blocks asked for.
std::string Cf3File(uint32_t ver, bool fColors, bool fSymbols, bool fStyles)
{
    // 0x03000001 gets the 272-byte header, and 0x03000002 and later get 480 bytes.
    size_t cbHeader = ver < 0x03000002 ? 272 : 480;
    std::string s(cbHeader, '\0');
    PutU32At(&s, 0, cf3Magic);
    PutU32At(&s, 4, ver);
    // The words that place the colour block, at 280 and 284, lie beyond a 272-byte header. Asking
    // for colours with a short header therefore adds nothing.
    if (fColors && cbHeader == 480) {
        std::string block(172, '\0');
        // The 13 colours start at word 11, so they fill bytes 44 to 95 of the 172-byte block.
        for (int i = 0; i < 13; ++i)
            PutU32At(&block, (11 + i) * 4, ColorOfFile(i));
        // The offset is taken before the block is appended, so it is where the block will start.
        // With all three blocks asked for, the colours start at 480, the symbols at 652 and the
        // sheet at 864; tests below count on this order.
        PutU32At(&s, 280, (uint32_t)s.size());
        PutU32At(&s, 284, 172);
        s += block;
    }
    if (fSymbols) {
        std::string block(212, '\0');
        PutU32At(&block, 40, RGB(1, 2, 3));
        PutU32At(&s, 232, (uint32_t)s.size());
        PutU32At(&s, 236, 212);
        s += block;
    }
    if (fStyles) {
        PutU32At(&s, 264, (uint32_t)s.size());
        // The sheet has no size word, only this one beside its offset. With 0 here the file is
        // refused, as the "no style block" case shows.
        PutU32At(&s, 268, 1);
        s += SheetImage();
    }
    return s;
}

// The key-map block: the pairs, then the names of the user commands among them.
std::string WithKeys(std::string s, const std::vector<std::pair<uint32_t, uint32_t>>& pairs,
                     const std::vector<std::string>& names)
{
    // Call this last on a finished file: the key block goes at the current end. After a bare
    // 480-byte header the pair count is at 480, which a test below overwrites.
    PutU32At(&s, 144, (uint32_t)s.size());
    PutU32At(&s, 148, 1);
    AddU32(&s, (uint32_t)pairs.size());
    for (auto [cmd, kc] : pairs) {
        AddU32(&s, cmd);
        AddU32(&s, kc);
    }
    // Each name is one length byte and then its characters with no terminator, so "Old Macro"
    // takes 10 bytes.
    for (const std::string& name : names)
        s += (char)name.size() + name;
    return s;
}

// Gives each test a registry product and settings folder of its own and the default configuration,
// with notices caught by RecordAlert instead of shown.
class Cf3Test : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(InitCmdTable()); }
    void SetUp() override
    {
        StartDocLayers(szProduct, false);
        SetRegistryProductForTest(szProduct);
        ASSERT_TRUE(FInitRegistryKeys());
        ASSERT_TRUE(FOpenAppRegistryKeys());
        // Both folders are pointed at the temporary directory before the folder block is cleared
        // and the environment set up, so that the set-up works from these values.
        ASSERT_TRUE(FRegSetSz(HkeyAppPaths(), "SettingsDir", dir.Path().c_str()));
        ASSERT_TRUE(FRegSetSz(HkeyAppPaths(), "UserDataDir", dir.Path().c_str()));
        ClearFolderBlock();
        ASSERT_TRUE(FInitEnvironment());
        ResetConfigStateForTest();
        ResetConfigurationDefaults();
        ResetThemesForTest();
        alertsSeen.clear();
        // Notices must not be suppressed here, or RecordAlert would have nothing to count.
        // TearDown suppresses them again before it stops the document layers.
        ASSERT_EQ(ResumeAlerts(), 0);
        SetAlertAnswerForTest(RecordAlert);
    }
    void TearDown() override
    {
        SetAlertAnswerForTest(nullptr);
        SuppressAlerts();
        ResetThemesForTest();
        ResetConfigStateForTest();
        ResetConfigurationDefaults();
        FreeDocTypes();
        // The temporary directory goes away with the fixture, so the registry must not keep
        // pointing at it.
        RegDeleteValueW(HkeyAppPaths(), L"SettingsDir");
        RegDeleteValueW(HkeyAppPaths(), L"UserDataDir");
        ClearFolderBlock();
        StopDocLayers(false);
        ErcClear();
    }
    // Returns what the reader returns: 1 when the file was taken, 0 when it was refused. The name
    // matters because the notices quote it.
    int Read(const std::string& data, uint32_t mask, const std::string& name = "old.CF3")
    {
        return ReadVersion3Config(dir.Make(name, data).c_str(), mask);
    }
    TempDir dir;
};

TEST_F(Cf3Test, ALongHeaderGivesColoursAndTheSheet)
{
    ASSERT_EQ(Read(Cf3File(0x03320014, true, true, true), cf3StylesColorsFonts), 1);
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ(GetColor(i), ColorOfFile(i)) << i;
    // The style was number 146 in the file. Here it only has to land after the present built-in
    // styles, whatever their count; an unknown name would give a negative index.
    EXPECT_GE(StyleIndexOfName("Old Style"), cStylesBuiltin);
    EXPECT_EQ(Version3ConfigFormat(), 0x03320014u);
    EXPECT_TRUE(alertsSeen.empty());
}

TEST_F(Cf3Test, AShortHeaderHasNoColourBlockAndOnlyWhatTheMaskAsksIsInstalled)
{
    COLORREF crBefore = GetColor(1);
    // Colours are asked for in both the file and the mask, but the short header can't place them,
    // so the colour from before the read must remain.
    ASSERT_EQ(Read(Cf3File(0x03000001, true, false, true), cf3StylesColorsFonts), 1);
    EXPECT_GE(StyleIndexOfName("Old Style"), cStylesBuiltin);
    EXPECT_EQ(GetColor(1), crBefore);

    // Removes the "Old Style" left by the read above; otherwise the check that the next read
    // leaves the sheet alone would fail.
    ResetStyleSheet();
    // Colours alone: the sheet is not read (the default theme's sheet stays).
    ASSERT_EQ(Read(Cf3File(0x03320014, true, false, true), cf3Colors), 1);
    EXPECT_EQ(GetColor(1), ColorOfFile(1));
    EXPECT_LT(StyleIndexOfName("Old Style"), 0);
    // An old format's colour block is not used.
    ResetConfigurationDefaults();
    // This version has the long header and the file does hold a colour block, so only the version
    // number can be the reason that the colours stay unchanged.
    ASSERT_EQ(Read(Cf3File(0x0300001C, true, false, false), cf3Colors), 1);
    EXPECT_EQ(GetColor(1), crBefore);
}

TEST_F(Cf3Test, DamagedFilesAreRefusedNamingTheFileWithNothingInstalled)
{
    const std::string good = Cf3File(0x03320014, true, true, true);
    struct Case {
        const char* szWhat;
        std::string data;
    };
    std::vector<Case> rgcase;
    std::string s = good;
    PutU32At(&s, 0, 0x3804);
    rgcase.push_back({"magic", s});
    // 100 bytes are fewer than even the short header of 272.
    rgcase.push_back({"short first part", good.substr(0, 100)});
    // 300 bytes would hold a short header, but this version calls for 480.
    rgcase.push_back({"short header", good.substr(0, 300)});
    s = good;
    // The block starts inside the file but needs 172 bytes where 100 are left, so checking only
    // the start would let it through.
    PutU32At(&s, 280, (uint32_t)good.size() - 100);
    rgcase.push_back({"colour block past the end", s});
    s = good;
    // Added to the size of 212 in 32 bits, this offset wraps round to 196, which looks like a
    // place inside the file. The end has to be checked without that overflow.
    PutU32At(&s, 232, 0xFFFFFFF0u);
    rgcase.push_back({"symbol block past the end", s});
    s = good;
    PutU32At(&s, 264, (uint32_t)good.size() + 4);
    rgcase.push_back({"style block past the end", s});
    s = good;
    // The offset still points at a good sheet; only the word beside it is cleared.
    PutU32At(&s, 268, 0);
    rgcase.push_back({"no style block", s});
    // Several cases have a sound colour block and a fault elsewhere. An unchanged colour 0 shows
    // that nothing is installed before the whole file has been checked.
    COLORREF crBefore = GetColor(0);
    for (const Case& c : rgcase) {
        alertsSeen.clear();
        EXPECT_EQ(Read(c.data, cf3StylesColorsFonts, "bad.CF3"), 0) << c.szWhat;
        ASSERT_EQ(alertsSeen.size(), 1u) << c.szWhat;
        EXPECT_EQ(alertsSeen[0], "bad.CF3 is not a valid configuration file.\nIt cannot be opened.") << c.szWhat;
        EXPECT_EQ(GetColor(0), crBefore) << c.szWhat;
        EXPECT_LT(StyleIndexOfName("Old Style"), 0) << c.szWhat;
    }
    // A sheet that does not hold together is an error reading the file.
    s = good;
    // 480 + 172 + 212 = 864 is the first word of the sheet. The header still places the block
    // properly, so the fault comes out only while the sheet is read, and the notice is a different
    // one.
    PutU32At(&s, 480 + 172 + 212, 0x7FFFFFFF);
    alertsSeen.clear();
    EXPECT_EQ(Read(s, cf3Styles, "bad.CF3"), 0);
    ASSERT_EQ(alertsSeen.size(), 1u);
    EXPECT_EQ(alertsSeen[0].find("There was an error reading the configuration file: "), 0u) << alertsSeen[0];
    EXPECT_NE(alertsSeen[0].find("bad.CF3"), std::string::npos);
    alertsSeen.clear();
    EXPECT_EQ(ReadVersion3Config((dir / "missing.CF3").c_str(), cf3Styles), 0);
    EXPECT_EQ(alertsSeen.size(), 1u);
}

TEST_F(Cf3Test, KeyBindingsAreConvertedMergedAndGainTheNewKeys)
{
    // Defined before the read because the file's command 2007 is matched by its name, "Old Macro",
    // and the key must end up on the number given here, not on 2007.
    int icmdMacro = IcmdDefineUserCmd("Old Macro");
    ASSERT_GE(icmdMacro, icmdUserFirst);
    const uint32_t kcMouseOld = 0x2000;
    std::string s = WithKeys(Cf3File(0x03320014, false, false, false),
                             {{57, 0x400 | 'O'},                 // Ctrl moves up 8 bits
                              {62, kcMouseOld | 0x80 | 0x02},    // the select variant
                              {63, kcMouseOld | 0x40 | 0x01},    // double click
                              {86, kcMouseOld | 0x04},           // a mouse jump: dropped
                              {86, 0x800 | 'J'},                 // a key jump stays
                              {2007, 0x1000 | 0x75}},            // a user command by its name
                             {"Old Macro"});
    ASSERT_EQ(Read(s, cf3Keys), 1);
    struct Case {
        uint32_t kc;
        int cmd;
    };
    // Modifiers move up 8 bits while the key stays in the low byte: 0x400 becomes 0x40000 and
    // 0x1000 becomes 0x100000. For the mouse, the variant bit stays low and also appears 8 bits
    // higher, so 0x2082 becomes 0x208082 and 0x2041 becomes 0x204041.
    const Case rgcase[] = {{0x40000 | 'O', 57},  {0x208082, 62},
                           {0x204041, 63},       {0x80000 | 'J', 86},
                           {0x100000 | 0x75, icmdMacro}};
    for (const Case& c : rgcase)
        EXPECT_EQ(CmdOfKeyInMap(GlobalKeyMap(), c.kc, true), c.cmd) << std::hex << c.kc;
    // 0x200004 is what the dropped mouse code 0x2004 would have become. Command 86 itself is still
    // reached by its key.
    EXPECT_NE(CmdOfKeyInMap(GlobalKeyMap(), 0x200004, true), 86);
    char sz[cbKeyCodeName];
    // These three check that the text forms name the keys intended, so that a wrong lookup below
    // can't be blamed on the parsing.
    EXPECT_STREQ(KeyCodeName(KeyCodeFromText("(A)G"), sz), "Alt+G");
    EXPECT_STREQ(KeyCodeName(KeyCodeFromText("F7"), sz), "F7");
    EXPECT_STREQ(KeyCodeName(KeyCodeFromText("(C)8"), sz), "Ctrl+8");
    // None of these three keys is among the file's pairs, yet each must be bound after the read.
    EXPECT_EQ(CmdOfKeyInMap(GlobalKeyMap(), KeyCodeFromText("(A)G"), true), 818);
    EXPECT_EQ(CmdOfKeyInMap(GlobalKeyMap(), KeyCodeFromText("F7"), true), 818);
    EXPECT_EQ(CmdOfKeyInMap(GlobalKeyMap(), KeyCodeFromText("(C)8"), true), 411);

    // A count the file cannot hold refuses the file, the map unchanged.
    KeyCode kcOpen = 0x40000 | 'O';
    std::string bad = WithKeys(Cf3File(0x03320014, false, false, false), {{58, 0x400 | 'O'}}, {});
    // 1000 pairs would take 8000 bytes, but only 8 follow the count.
    PutU32At(&bad, 480, 1000);
    alertsSeen.clear();
    EXPECT_EQ(Read(bad, cf3Keys, "keys.CF3"), 0);
    ASSERT_EQ(alertsSeen.size(), 1u);
    EXPECT_EQ(alertsSeen[0], "keys.CF3 is not a valid configuration file.\nIt cannot be opened.");
    // The refused file would have put 58 on this key. Finding 57 from the earlier read shows that
    // nothing of it was merged.
    EXPECT_EQ(CmdOfKeyInMap(GlobalKeyMap(), kcOpen, true), 57);
    // A user command's name cut off by the file's end does too.
    bad = WithKeys(Cf3File(0x03320014, false, false, false), {{2007, 0x400 | 'Q'}}, {"Old Macro"});
    // The length byte still promises 9 characters, but only 6 are left.
    bad.resize(bad.size() - 3);
    EXPECT_EQ(Read(bad, cf3Keys, "keys.CF3"), 0);
    // The command table is built once for the whole suite, so the added command is taken out again
    // here.
    RemoveAllocatedCmd(icmdMacro);
}

// Cut and damaged files of each kind read without harm in little time.
TEST_F(Cf3Test, TruncatedAndMutatedFilesOfEveryKindAreReadSafelyAndQuickly)
{
    auto tStart = std::chrono::steady_clock::now();
    SuppressAlerts();
    // A fixed seed gives the same damage on each run, so a failure can be repeated.
    std::mt19937 rng(61);
    const std::string cf3 = Cf3File(0x03320014, true, true, true);
    // The results are ignored: these reads only have to come back. The step of 97 spreads the cuts
    // over the header and the blocks.
    for (size_t cb = 0; cb < cf3.size(); cb += 97)
        Read(cf3.substr(0, cb), cf3StylesColorsFonts);
    for (int i = 0; i < 150; ++i) {
        std::string s = cf3;
        for (int k = 0; k < 4; ++k)
            s[rng() % s.size()] = (char)rng();
        // Header words hit more often: they steer every read.
        s[rng() % 480] = (char)rng();
        // The undamaged file has no key block, so the two extra mask bits matter when a damaged
        // header word points at one.
        Read(s, cf3StylesColorsFonts | cf3Keys | cf3CustomCommands);
    }
    // Covers a comma inside quotes, a space before the comma, a quoted style name and an escaped
    // quote.
    const std::string keywords = "alpha, Keyword\r\n\"a,b\", Comment\r\nbeta , \"String\"\r\n\"x\\\"y\", Keyword\r\n";
    const std::string themes = "<?xml version=\"1.0\"?><CorlithVisualThemes AppVer=\"4.00.0113\" AppVerMinReader=\"4.00.0030\">"
                               "<ThemeList><Theme Name=\"A\"><DisplayColors><Item Name=\"WindowBackground\" "
                               "Color=\"#ff0000\"/></DisplayColors></Theme></ThemeList></CorlithVisualThemes>";
    for (int i = 0; i < 120; ++i) {
        // The remainder is taken by size + 1, so the cut can leave anything from nothing to the
        // whole text. The tests for empty below keep the next remainder from dividing by zero.
        std::string k = keywords.substr(0, rng() % (keywords.size() + 1));
        std::string t = themes.substr(0, rng() % (themes.size() + 1));
        for (int j = 0; j < 3; ++j) {
            if (!k.empty())
                k[rng() % k.size()] = (char)(rng() % 256);
            // Even rounds only cut the theme text; odd rounds also change characters, so both
            // kinds of damage are tried.
            if (!t.empty() && i % 2)
                t[rng() % t.size()] = (char)(rng() % 128);
        }
        Stl* stl = nullptr;
        // The list belongs to the caller only when the import succeeds.
        if (ImportKeywordList(nullptr, dir.Make("k.txt", k).c_str(), &stl))
            FreeHstl(stl);
        ImportThemesFile(dir.Make("t_theme.xml", t).c_str(), false);
        FreeThemesDoc();
    }
    ResumeAlerts();
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - tStart).count();
    EXPECT_LT(s, 30.0);
}

// A language file's block: the keywords at 16, then (when named) an older language record.
struct LangBlockFile {
    // The header stays in memory and isn't written to the file. Its words at 44, 48 and 52 are
    // file offsets of the parts, and one left at 0 stands for a part that isn't there.
    std::vector<uint8_t> header = std::vector<uint8_t>(56, 0);
    // Opened by WriteLangBlockFile and left open for the reader; the test closes it.
    Fn fn = fnNil;
};

// A failed ASSERT in here ends only this function, and the calling test carries on with whatever
// was written so far.
void WriteLangBlockFile(LangBlockFile* pf, const std::string& path, uint32_t ilang, const char* szRecordName,
                        bool fCaseSensitive)
{
    pf->fn = OpenFnRW(path.c_str(), true);
    ASSERT_NE(pf->fn, fnNil);
    auto Put = [pf](int off, uint32_t u) { memcpy(&pf->header[off], &u, 4); };
    Put(0, ilang);
    Put(44, 16);
    Stl* stl = HstlNew(4);
    ASSERT_TRUE(FAppendSzInStl(stl, "frobnicate", StyleIndexOfName("Keyword")));
    ASSERT_TRUE(FAppendSzInStl(stl, "zap", StyleIndexOfName("Comment")));
    SeekFn(pf->fn, 16);
    ASSERT_TRUE(FWriteStl(stl, pf->fn));
    FreeHstl(stl);
    // Null writes no record and leaves word 52 at 0. An empty name does write a record, which is a
    // different case for the reader.
    if (szRecordName) {
        uint32_t off = CbOfFn(pf->fn);
        std::vector<uint8_t> rec(cbOldLangRecord, 0);
        strcpy((char*)rec.data(), szRecordName);
        uint32_t kind = 3, grf = fCaseSensitive ? 1 : 0;
        // The low bit of the word at 324 carries case sensitivity; the test finds it again in
        // fCaseSensitive of "Old Fortran".
        memcpy(&rec[320], &kind, 4);
        memcpy(&rec[324], &grf, 4);
        SeekFn(pf->fn, off);
        ASSERT_TRUE(FWriteFn(pf->fn, rec.data(), (uint32_t)rec.size()));
        Put(52, off);
    }
}

// Which language a block gives its keywords: the one its record names (found ignoring case, else
// made as a custom language), else the header's.
TEST_F(Cf3Test, AVersion3LanguageBlockInstallsIntoTheLanguageItNames)
{
    ASSERT_TRUE(FCreateBuiltinLangs());
    const int ilangC = IlangFromName("C/C++ Language"), ilangJava = IlangFromName("Java Language");
    ASSERT_GT(ilangC, 0);
    ASSERT_GT(ilangJava, 0);
    struct Case {
        int ilangHeader;
        const char* szRecordName;   // null: no properties record
        const char* szGets;         // the language that gets the keywords
    };
    // The second row has Java in the header but names C in its record, so C gets the keywords.
    // With no record or an empty name, the header's language gets them.
    const Case rgcase[] = {
        {ilangC, nullptr, "C/C++ Language"},
        {ilangJava, "c/c++ language", "C/C++ Language"},   // a built-in keeps its own name
        {ilangC, "Old Fortran", "Old Fortran"},
        {ilangC, "", "C/C++ Language"},
    };
    int n = 0;
    for (const Case& c : rgcase) {
        // Both tables are rebuilt for each case. Otherwise "frobnicate" from an earlier case would
        // still be there and the check of the other languages would fail.
        FLangReplaceKeywordTable(ilangC, LangBuildKeywordTable(ilangC));
        FLangReplaceKeywordTable(ilangJava, LangBuildKeywordTable(ilangJava));
        LangBlockFile f;
        WriteLangBlockFile(&f, dir / ("lang" + std::to_string(n++) + ".bin"), (uint32_t)c.ilangHeader, c.szRecordName,
                           true);
        Version3LanguageBlock block;
        ASSERT_EQ(ReadVersion3LanguageBlock(f.header.data(), &block, f.fn), 1) << c.szGets;
        InstallVersion3Language(&block);
        CloseFn(f.fn);
        Lang* plang = PlangFromName(c.szGets);
        ASSERT_NE(plang, nullptr) << c.szGets;
        int isty = -1;
        EXPECT_TRUE(plang->FKeywordStyle("frobnicate", &isty)) << c.szGets;
        EXPECT_EQ(isty, StyleIndexOfName("Keyword")) << c.szGets;
        // The block's keywords replace the language's own table and aren't added to it, so "while"
        // is gone.
        EXPECT_FALSE(plang->FIsKeyword("while")) << c.szGets;
        for (Lang* pother : {PlangOfIlang(ilangC), PlangOfIlang(ilangJava)}) {
            if (pother != plang) {
                EXPECT_FALSE(pother->FKeywordStyle("frobnicate", &isty)) << c.szGets;
            }
        }
    }
    Lang* pfortran = PlangFromName("Old Fortran");
    ASSERT_NE(pfortran, nullptr);
    EXPECT_GE(pfortran->ilang, 26);
    EXPECT_TRUE(pfortran->fCaseSensitive);
    EXPECT_NE(PlangFromName("C/C++ Language"), nullptr);

    // A record cut off by the file's end reads as nothing.
    LangBlockFile f;
    WriteLangBlockFile(&f, dir / "cut.bin", (uint32_t)ilangC, "Cut Short", false);
    uint32_t off = 0;
    memcpy(&off, &f.header[52], 4);
    // The record is the last thing in the file, so its proper start is the size less
    // cbOldLangRecord. One byte later, it lacks exactly its last byte.
    uint32_t offLate = CbOfFn(f.fn) - cbOldLangRecord + 1;
    memcpy(&f.header[52], &offLate, 4);
    Version3LanguageBlock block;
    EXPECT_EQ(ReadVersion3LanguageBlock(f.header.data(), &block, f.fn), 0);
    // The keyword list at 16 is still good, but it must be let go with the rest, since a block is
    // kept whole or not at all.
    EXPECT_EQ(block.stlKeywords, nullptr);
    EXPECT_FALSE(block.fProps);
    CloseFn(f.fn);
    EXPECT_EQ(PlangFromName("Cut Short"), nullptr);
    fLangShuttingDown = true;
    DestroyLangTable();
    // Lowered again because later tests create languages in the same process.
    fLangShuttingDown = false;
}

// A whole block: keywords, a condition set whose entries lack their values, and a properties
// record naming "Block Lang" with its expression list and one range; the record's lists end the
// file. rgoff gets the offsets of the three parts (header words 44, 48, 52).
std::string LangBlockImage(const std::string& name, uint32_t rgoff[3])
{
    // The padding keeps the first part away from offset 0, which would mean that the part is
    // absent.
    std::string s(16, '\0');
    rgoff[0] = (uint32_t)s.size();
    s += PlvImage({StleImage(StyleIndexOfName("Keyword"), "frobnicate"), StleImage(0, "zap")}, 44);
    rgoff[1] = (uint32_t)s.size();
    // The condition set has 60 bytes of its own ahead of its list; the test of huge counts finds
    // the list by that distance.
    std::string conds(60, '\0');
    PutU32At(&conds, 4, 1);
    s += conds + PlvImage({StleImage(1, "DEBUG"), StleImage(2, "NDEBUG")}, 44);
    rgoff[2] = (uint32_t)s.size();
    std::string rec(cbOldLangRecord, '\0');
    // A name of 64 characters fills the field and leaves no terminator, which one test below
    // relies on.
    memcpy(&rec[0], name.data(), name.size() < 64 ? name.size() : 64);
    PutU32At(&rec, 320, 3);
    PutU32At(&rec, 324, 1 | (1u << 16));
    PutU32At(&rec, 428, 1);
    PutU32At(&rec, 496, 1);
    // The expression list follows the record directly and the ranges follow that list. No header
    // word places them, so a reader must get through one to reach the next.
    s += rec + PlvImage({StleImage(ValOfPattern(1, 0), "^sub (\\w+)")}, 44);
    RangeRec rr = {};
    rr.flags = 0;
    rr.colLast = -1;
    strcpy(rr.szStart, "/*");
    strcpy(rr.szEnd, "*/");
    strcpy(rr.szStyleName, "Comment");
    std::string plex(cbPlexHeader, '\0');
    PutU32At(&plex, 0, 1);                  // count
    PutU32At(&plex, 4, 1);                  // capacity
    PutU32At(&plex, 8, sizeof(RangeRec));   // element size
    s += plex + std::string((const char*)&rr, sizeof rr);
    return s;
}

std::vector<uint8_t> LangBlockHeader(uint32_t ilang, const uint32_t rgoff[3])
{
    std::vector<uint8_t> header(56, 0);
    memcpy(&header[0], &ilang, 4);
    for (int i = 0; i < 3; ++i)
        memcpy(&header[44 + 4 * i], &rgoff[i], 4);
    return header;
}

// Reads the block from the file of the image: 1 or 0, and on 0 nothing kept.
int ReadLangBlockImage(const TempDir& dir, const std::string& image, const std::vector<uint8_t>& header,
                       bool fInstall)
{
    // Gives -1 if the file can't be opened, a value that no caller accepts, so it isn't taken for
    // a refused block.
    std::string path = dir.Make("block.bin", image);
    Fn fn = OpenFn(path.c_str(), false, true, false, false);
    EXPECT_NE(fn, fnNil);
    if (fn == fnNil)
        return -1;
    Version3LanguageBlock block;
    int f = ReadVersion3LanguageBlock(header.data(), &block, fn);
    // Closed before the block is installed or freed: by then the block must hold all it needs
    // without the file.
    CloseFn(fn);
    if (!f) {
        EXPECT_EQ(block.stlKeywords, nullptr);
        EXPECT_EQ(block.pconds, nullptr);
        EXPECT_FALSE(block.fProps);
    } else if (fInstall) {
        InstallVersion3Language(&block);
    } else {
        // A block that was read is either installed or freed, not both. One that was refused holds
        // nothing and needs neither.
        FreeVersion3LanguageBlock(&block);
    }
    ErcClear();
    return f;
}

// Offsets past the end, a file cut anywhere, huge counts and random damage: each read either
// keeps a whole block or nothing, without harm, in little time.
TEST_F(Cf3Test, DamagedLanguageBlocksReadWholeOrNotAtAll)
{
    auto tStart = std::chrono::steady_clock::now();
    ASSERT_TRUE(FCreateBuiltinLangs());
    const uint32_t ilangC = (uint32_t)IlangFromName("C/C++ Language");
    uint32_t rgoff[3];
    const std::string image = LangBlockImage("Block Lang", rgoff);
    const std::vector<uint8_t> header = LangBlockHeader(ilangC, rgoff);
    // The untouched image must read and install first; only then do the refusals below prove that
    // the damage caused them.
    ASSERT_EQ(ReadLangBlockImage(dir, image, header, true), 1);
    Lang* plang = PlangFromName("Block Lang");
    ASSERT_NE(plang, nullptr);
    EXPECT_TRUE(plang->FIsKeyword("frobnicate"));
    ASSERT_NE(plang->stlCustom, nullptr);
    EXPECT_EQ(plang->stlCustom->count, 1);
    ASSERT_NE(plang->ranges.pl, nullptr);
    EXPECT_EQ(plang->ranges.pl->count, 1);

    const uint32_t cb = (uint32_t)image.size();
    for (int iword = 0; iword < 3; ++iword) {
        // These offsets lie at the end, just around it, 20 bytes before it, where no part fits,
        // and so high that adding a length in 32 bits can wrap.
        for (uint32_t off : {cb, cb - 1, cb + 1, cb - 20, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
            uint32_t rg[3] = {rgoff[0], rgoff[1], rgoff[2]};
            // Only one offset is changed at a time, so a refusal must come from that part.
            rg[iword] = off;
            EXPECT_EQ(ReadLangBlockImage(dir, image, LangBlockHeader(ilangC, rg), false), 0) << iword << " " << off;
        }
    }
    // The record's lists end the file: every cut loses part of one.
    for (uint32_t cbCut = 0; cbCut < cb; ++cbCut)
        ASSERT_EQ(ReadLangBlockImage(dir, image.substr(0, cbCut), header, false), 0) << cbCut;
    // Each word of each list's header made huge.
    const uint32_t rgList[] = {rgoff[0], rgoff[1] + 60, rgoff[2] + cbOldLangRecord,
                               rgoff[2] + cbOldLangRecord + (uint32_t)PlvImage({StleImage(ValOfPattern(1, 0), "^sub (\\w+)")}, 44).size()};
    for (uint32_t offList : rgList) {
        for (uint32_t w = 0; w < 28; w += 4) {
            for (uint32_t u : {0x7FFFFFFFu, 0x80000000u, 0x10000000u, 0xFFFFFFFFu}) {
                std::string s = image;
                PutU32At(&s, offList + w, u);
                // Either answer is accepted, since not each word need make the list unreadable.
                // What counts is that the read ends and that a refusal leaves nothing behind.
                EXPECT_GE(ReadLangBlockImage(dir, s, header, false), 0);
            }
        }
    }
    // A name filling its field: held to the field, terminated.
    uint32_t rgoffQ[3];
    const std::string q64(64, 'Q');
    const std::string imageQ = LangBlockImage(q64, rgoffQ);
    ASSERT_EQ(ReadLangBlockImage(dir, imageQ, LangBlockHeader(ilangC, rgoffQ), true), 1);
    // The field holds 64 characters with the terminator, so the language goes by the first 63
    // letters.
    EXPECT_NE(PlangFromName(q64.substr(0, 63).c_str()), nullptr);
    // Random damage, installed when it reads: more names than the language table holds too.
    std::mt19937 rng(6161);
    for (int i = 0; i < 400; ++i) {
        std::string s = image;
        // The number of hits, 1 to 4, is drawn once at the start; drawn in the condition, it would
        // change on each pass.
        for (int k = 0, c = 1 + (int)(rng() % 4); k < c; ++k)
            s[rng() % s.size()] = (char)rng();
        // Each third round changes a letter in the record's name field, so that installing tends
        // to make a new language instead of finding "Block Lang" again.
        if (i % 3 == 0)
            s[rgoff[2] + rng() % 64] = (char)('A' + rng() % 26);   // another name
        EXPECT_GE(ReadLangBlockImage(dir, s, header, true), 0);
    }
    fLangShuttingDown = true;
    DestroyLangTable();
    fLangShuttingDown = false;
    double sec = std::chrono::duration<double>(std::chrono::steady_clock::now() - tStart).count();
    EXPECT_LT(sec, 60.0);
}

}  // namespace
