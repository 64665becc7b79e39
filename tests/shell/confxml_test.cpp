// confxml_test.cpp: the configuration files: the master file, saving and loading sections through
// it, the records' stored attributes and defaults, the version checks, files that must not be
// saved over, project part files and damaged input.
#include <gtest/gtest.h>
#include "testutil.h"
#include "namedopens.h"
#include "projfixture.h"
#include "display/overconf.h"
#include "project/project.h"
#include "shell/applyopts.h"
#include "shell/config.h"
#include "shell/confxml.h"
#include "shell/dta.h"
#include "shell/hubinit.h"
#include "shell/keymap.h"
#include "shell/main.h"
#include "toolbox/dlgalert.h"
#include "toolbox/erc.h"
#include "toolbox/file.h"
#include "toolbox/heap.h"
#include "toolbox/reg.h"
#include "toolbox/screen.h"
#include "toolbox/strings.h"
#include "toolbox/toolbox.h"
#include "toolbox/util.h"
#include "toolbox/xmldoc.h"
#include "toolbox/xmlfile.h"
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Both the fixture and the ConfFuzz child process hand this to SetRegistryProductForTest before
// they open the registry keys, so the SettingsDir value the tests write goes under this product
// name.
const char szTestProduct[] = "Corlith\\ConfTest";

// Filled by RecordAlert. SetUp empties it once per test, so a loop that counts alerts per case has
// to clear it itself before each load.
std::vector<std::string> alertsSeen;
// The reply RecordAlert gives to a yes/no question. It starts as IDNO in every test, so a question
// that a test did not plan for is refused; a test that wants consent sets IDYES first.
int answerQuestion = IDNO;
// Stands in for the alert box through SetAlertAnswerForTest. The text is recorded whatever the
// kind; only the two question kinds take answerQuestion, and every other kind is answered IDOK, as
// a plain message box would be.
int RecordAlert(const char* sz, int kind, int)
{
    alertsSeen.push_back(sz);
    return kind == kalertYesNo || kind == kalertYesNoCancel ? answerQuestion : IDOK;
}

struct XmlDel {
    // The tree goes back through the node's own Delete, not operator delete. unique_ptr never
    // calls its deleter for a null pointer, so the check matters only to a direct call.
    void operator()(XmlNode* p) const
    {
        if (p)
            p->Delete();
    }
};
using XmlPtr = std::unique_ptr<XmlNode, XmlDel>;

std::string Read(const std::string& path)
{
    // The result of FReadWholeFile is dropped, so a file that cannot be read raises no error here.
    // Tests that depend on the file being there assert FFileExists or FReadWholeFile themselves,
    // or search the text for something that must be in it.
    std::string data;
    FReadWholeFile(path, &data);
    return data;
}

// The text of the first element named name in a file's text ("" when none).
std::string ElementText(const std::string& text, const std::string& name)
{
    // Only the start of the tag is matched, so name must not be the beginning of another element's
    // name that comes earlier in the text.
    size_t ib = text.find("<" + name);
    if (ib == std::string::npos)
        return "";
    size_t ibEnd = text.find("</" + name + ">", ib);
    size_t ibSelf = text.find("/>", ib);
    // The element closes itself when its "/>" ends at the first '>' of the tag. In "<FTPSites/>"
    // the "/>" is at 9 and the first '>' at 10, so 9 < 11 holds and 11 characters are returned. In
    // "<A><B/></A>" the first '>' is at 2 and "/>" at 5, so 5 < 3 fails and the text up to the
    // closing tag is taken.
    if (ibEnd == std::string::npos || (ibSelf != std::string::npos && ibSelf < text.find('>', ib) + 1))
        return text.substr(ib, ibSelf + 2 - ib);
    // The 3 is for the "</" and ">" around the name in the closing tag.
    return text.substr(ib, ibEnd + name.size() + 3 - ib);
}

// A configuration document around the sections' text.
std::string ConfigText(const std::string& sections, const std::string& appVer = "4.00.0113",
                       const std::string& minReader = "4.00.0032")
{
    // Tests move the two versions apart to reach one check at a time: an appVer of 4.00.0031 draws
    // the alert about an older version, a minReader of 9.00.0000 the one about a newer version.
    // The defaults pass both checks.
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<CorlithConfiguration AppVer=\"" + appVer
        + "\" AppVerMinReader=\"" + minReader + "\">" + sections + "</CorlithConfiguration>\r\n";
}

// Every test runs with a settings folder of its own, the defaults in force and alerts recorded.
class ConfTest : public HeapStateTest {
protected:
    // Done once for the whole suite, not per test. The ConfFuzz child runs outside this fixture
    // and makes the same call for itself.
    static void SetUpTestSuite() { FInitDiskCache(1024); }
    // The order matters: the product name comes before the keys are opened, and the keys before
    // SettingsDir is written through HkeyAppPaths. Only then are the configuration state and the
    // defaults reset, so that nothing an earlier test loaded is still in force.
    void SetUp() override
    {
        HeapStateTest::SetUp();
        SetRegistryProductForTest(szTestProduct);
        ASSERT_TRUE(FInitRegistryKeys());
        ASSERT_TRUE(FOpenAppRegistryKeys());
        ASSERT_TRUE(FRegSetSz(HkeyAppPaths(), "SettingsDir", settings.Path().c_str()));
        // Every place that changes SettingsDir calls this straight afterwards, so that the next
        // folder lookup goes by the new value and not by one found earlier.
        ClearFolderBlock();
        SetAppRunState(appRunNormal);
        ResetConfigStateForTest();
        ResetConfigurationDefaults();
        alertsSeen.clear();
        answerQuestion = IDNO;
        // Pairs with the SuppressAlerts in TearDown. The result must be 0, meaning no suppression
        // is left over; otherwise the tests that count alerts could not see them.
        ASSERT_EQ(ResumeAlerts(), 0);
        SetAlertAnswerForTest(RecordAlert);
        ErcClear();
    }
    // Undoes what a test may have left behind, also when an ASSERT ended it early: the write and
    // copy hooks, the current project, the loaded settings and the SettingsDir value. The base
    // class comes last, after everything the configuration holds has been reset or freed.
    void TearDown() override
    {
        SetAlertAnswerForTest(nullptr);
        SuppressAlerts();
        SetConfigWriteForTest(nullptr);
        SetConfigCopyForTest(nullptr);
        // No project is current. Tests that open a TestProject set this to its index, and the
        // project itself is gone by the time TearDown runs.
        iprojCurrent = -1;
        ResetConfigStateForTest();
        ResetConfigurationDefaults();
        FreeDocTypes();   // the defaults pass installed the built-in table
        RegDeleteValueW(HkeyAppPaths(), L"SettingsDir");
        ClearFolderBlock();
        HeapStateTest::TearDown();
    }
    std::string Master() const { return settings / "config_master.xml"; }
    std::string All() const { return settings / "config_all.xml"; }
    // A master with the override file given ("0": parts) and the part files by element name;
    // other rows keep the default file.
    void WriteMaster(const std::string& override, const std::map<std::string, std::string>& parts)
    {
        std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<CorlithMasterConfiguration AppVer=\"4.00.0113\" "
                           "AppVerMinReader=\"4.00.0032\"><Options OverrideWithFile=\""
            + override + "\"/><ConfigurationParts>";
        // Goes by the table of sections, so every section gets a row and the order is that of the
        // table. A name in parts that is no section's element is silently left out.
        for (const ConfigSection& sect : rgConfigSections) {
            auto it = parts.find(sect.szElement);
            text += std::string("<") + sect.szElement + " file=\"" + (it == parts.end() ? sect.szDefaultFile : it->second)
                + "\"/>";
        }
        text += "</ConfigurationParts></CorlithMasterConfiguration>\r\n";
        // In a helper an ASSERT only returns from the helper, not from the test that called it.
        ASSERT_TRUE(FWriteWholeFile(Master(), text));
        // Drops the master held in memory, so the next load, save or path query reads the file
        // just written as if at first use.
        ResetConfigStateForTest();
    }
    // Applies a document of the sections' text read from a file, as a load does.
    int Apply(const std::string& sections, const std::string& appVer = "4.00.0113")
    {
        // The document goes through a real file because the version checks and the log lines work
        // from a file and its path. The name apply.xml is part of the log text that the
        // refused-value test expects, so the two must change together.
        std::string path = scratch.Make("apply.xml", ConfigText(sections, appVer));
        return LoadConfiguration(path.c_str(), maskConfigAll, maskConfigAll);
    }
    // Files passed to the code by name go into scratch, which leaves the settings folder holding
    // only what the master, the part files and their backups put there. One test lists that folder
    // and compares the names exactly.
    TempDir settings, scratch;
};

// ---- The master file ----

TEST_F(ConfTest, AFreshSettingsFolderGetsTheDefaultMasterAndHandEditsCountAtTheNextSave)
{
    char sz[256];
    // Asking for the override path is enough to bring the master into being: nothing has been
    // loaded or saved yet, and the file is compared with the fixture byte for byte just below.
    ConfigOverridePath(sz);
    EXPECT_EQ(std::string(sz), All());
    std::string fixture;
    ASSERT_TRUE(FReadWholeFile(SzTestData("shell\\config_master.xml"), &fixture));
    EXPECT_EQ(Read(Master()), fixture);

    // A master lacking three entries gains them, written back without the reader's "$" element.
    std::string text = fixture;
    for (const char* szName : {"Keymaps", "Logging", "FTPWindow"}) {
        // The blank after the name keeps the search from stopping at a longer name that begins the
        // same way. The erase then runs from the '<' up to and including the line feed, so the row
        // goes but its indentation stays.
        size_t ib = text.find(std::string("<") + szName + " ");
        ASSERT_NE(ib, std::string::npos) << szName;
        text.erase(ib, text.find('\n', ib) + 1 - ib);
    }
    ASSERT_TRUE(FWriteWholeFile(Master(), text));
    ResetConfigStateForTest();
    ConfigOverridePath(sz);
    std::string back = Read(Master());
    for (const ConfigSection& sect : rgConfigSections)
        EXPECT_NE(back.find(std::string("<") + sect.szElement + " file=\"config_all.xml\""), std::string::npos)
            << sect.szElement;
    EXPECT_EQ(back.find("<$"), std::string::npos);

    // Edited by hand while running: the next save goes where the edit says.
    text = back;
    size_t ib = text.find("OverrideWithFile=\"config_all.xml\"");
    ASSERT_NE(ib, std::string::npos);
    // 33 is the length of the text searched for: 16 for OverrideWithFile, 1 for the equals sign, 2
    // quotes and 14 for config_all.xml.
    text.replace(ib, 33, "OverrideWithFile=\"edited by hand.xml\"");
    ASSERT_TRUE(FWriteWholeFile(Master(), text));
    // There is no ResetConfigStateForTest before this save on purpose: the save itself has to
    // notice that the master changed on disk since it was read.
    ASSERT_TRUE(SaveConfiguration(nullptr, maskConfigAll, maskConfigAll));
    std::string saved = Read(settings / "edited by hand.xml");
    EXPECT_NE(saved.find("<GeneralPreferences"), std::string::npos);
    // Up to here only the path had been asked for, so config_all.xml would exist only if this save
    // had gone by the old master.
    EXPECT_FALSE(FFileExists(All()));
    EXPECT_EQ(saved.find("<$"), std::string::npos);
    EXPECT_EQ(Read(Master()), text);
}

// A master written back after gaining entries keeps its comments, the user's own among them.
TEST_F(ConfTest, AMasterWrittenBackKeepsItsComments)
{
    std::string text;
    ASSERT_TRUE(FReadWholeFile(SzTestData("shell\\config_master.xml"), &text));
    // Removing three rows is what forces the write-back; a complete master would give the code no
    // reason to touch the file, and the comments would survive trivially.
    for (const char* szName : {"Keymaps", "Logging", "FTPWindow"}) {
        size_t ib = text.find(std::string("<") + szName + " ");
        ASSERT_NE(ib, std::string::npos) << szName;
        text.erase(ib, text.find('\n', ib) + 1 - ib);
    }
    text.insert(text.find("<Options"), "<!-- mine: parts for the laptop -->\r\n\t");
    // '<' and '&' may stand unescaped inside an XML comment, so they must come back as they are,
    // not as entities.
    text.insert(text.find("<Styles "), "<!-- styles: a < b & c -->\r\n\t\t");
    ASSERT_TRUE(FWriteWholeFile(Master(), text));
    char sz[256];
    ConfigOverridePath(sz);
    EXPECT_EQ(std::string(sz), All());
    const std::string back = Read(Master());
    // Proves that the file was really rewritten. Without this the comment checks below would pass
    // on an untouched file.
    ASSERT_NE(back, text);
    // Every comment, in its order.
    size_t ibBack = 0;
    // Each search in back starts where the previous comment was found, so a comment that moved
    // ahead of an earlier one is not found and the test fails.
    for (size_t ib = text.find("<!--"); ib != std::string::npos; ib = text.find("<!--", ib + 1)) {
        std::string comment = text.substr(ib, text.find("-->", ib) + 3 - ib);
        ibBack = back.find(comment, ibBack);
        ASSERT_NE(ibBack, std::string::npos) << comment << "\n" << back;
    }
    for (const ConfigSection& sect : rgConfigSections)
        EXPECT_NE(back.find(std::string("<") + sect.szElement + " file=\"config_all.xml\""), std::string::npos)
            << sect.szElement;
}

// ---- Records: every stored attribute, its default and its place ----

struct AttrRow {
    const char* szName;
    std::string value;   // the default as written
};
struct RecordRow {
    const char* szSection;
    const char* szElement;   // the element holding the attributes (the section, or a child)
    // The order counts: the defaults test compares this list with the attributes in the order they
    // are written. An attribute added to a record needs its row at the same place here.
    std::vector<AttrRow> attrs;
};

// Built at run time because three of the defaults depend on the machine or the run: the memory
// size, whether the log file is in use and the number of colours. It has to be called while those
// answers are still the same as when the defaults were saved.
std::vector<RecordRow> RecordTable()
{
    const std::string sLarge = FLargeMemory() ? "1" : "0";
    const std::string sLog = FUseLogFile() ? "1" : "0";
    const std::string sGrad = FMoreThan256Colors() ? "1" : "0";
    // A section whose settings are spread over child elements has one row per element;
    // SyntaxFormatting has three, its own attributes and those of ApplyStylesFor and LookupMethod.
    // Both the comparison of defaults and the rebuilt document work from these rows.
    return {
        {"GeneralPreferences", "GeneralPreferences",
         {{"OpenDlgProjOnly", "0"}, {"UseGlobalConfig", "1"}, {"SleepInBackground", "1"}, {"UseSourceTips", "1"},
          {"UseVerboseSourceTips", "1"}, {"StrictConfirmations", "1"}, {"SaveRecoveryInSeconds", "15"},
          {"KeepDlgWithAppMonitor", "0"}, {"EnableEvents", "0"}, {"WinHelpPath", ""}, {"HTMLHelpPath", ""},
          {"CheckForUpdates", "1"}, {"MouseWheelScaling", "1"}}},
        {"DisplayPreferences", "GeneralDisplayOptions",
         {{"StatusBar", "1"}, {"PageNumInStatusbar", "0"}, {"MainToolBar", "1"}, {"HorizScrollBar", "1"},
          {"VertScrollBar", "1"}, {"EnhancedVertScrollBar", "1"}, {"ScalePercent", "100"}, {"PopupToolbar", "1"},
          {"SortWindowMenuByName", "0"}, {"SmoothScrolling", "1"}, {"AccelSmoothScrolling", "1"},
          {"ShowChangemarks", "1"}, {"ShowBookmarks", "1"}, {"PreserveFileCase", "1"}, {"TileForLinks", "1"},
          {"ShowReadOnlyFileMarks", "1"}, {"SpaceWidthChar", "1"}, {"DelimWidthChar", "1"}, {"MonoSpaces", "1"},
          {"MonospaceTabs", "1"}, {"MaximizeNewWindows", "1"}, {"MonoFontView", "0"}, {"Gradients", sGrad},
          {"VisualThemes", "1"}, {"CompressLineHeights", "1"}, {"Animations", "1"}, {"TrimFilePaths", "1"},
          {"CascadeNewWindows", "1"}, {"ShowProjectInWorkspace", "1"}, {"ShowOutlineHover", "1"},
          {"AlwaysShowOutlineMarks", "0"}, {"OutlineIndent", "0"}, {"OutlineAllBlocks", "1"},
          {"ShowNestingLines", "1"}, {"ShowCurLineMarker", "0"}, {"PanelToolbarBottom", "1"},
          {"ShowSearchBar", "0"}, {"ShowSearchProjBar", "0"}, {"EnableTransparentPanels", "0"},
          {"EnableOverviews", "1"}}},
        {"EditingPreferences", "EditingPreferences",
         {{"UseLineInsertSelection", "0"}, {"DragAndDropEdit", "1"}, {"BounceParens", "1"},
          {"KeepCursorInWindow", "1"}, {"UseBlockCursor", "0"}, {"UseSmartTab", "0"}, {"TabIndentsLine", "0"},
          {"TabReplacesSelection", "1"}, {"IndentPreprocStatments", "0"}, {"UseSmartPaste", "1"},
          {"SelectLinesAfterPaste", "1"}, {"SelectAfterPaste", "End"}, {"UseAutoComplete", "1"},
          {"AutoCompleteDetailMode", "1"}, {"AutoCompleteInsertParams", "1"}, {"AutoCompleteInComments", "0"},
          {"AutoCompleteCaseSens", "0"}, {"AutoCompleteTabCompletes", "0"}, {"AutoCompleteSpaceAfterFunction", "0"},
          {"AutoCompleteSpaceBetweenParams", "1"}, {"ListboxFilterFragments", "1"}, {"ListBoxFilterMembers", "1"}}},
        {"SyntaxFormatting", "SyntaxFormatting",
         {{"UseSyntaxFormatting", "1"}, {"UseOnlyColor", "0"}, {"UseNoColor", "0"}}},
        {"SyntaxFormatting", "ApplyStylesFor",
         {{"Declarations", "1"}, {"FunctionLocalDeclarations", "1"}, {"RefsToFunctionLocals", "1"},
          {"RefsToNonFunctionLocals", sLarge}, {"RefsToTypeMembers", "1"}, {"Comments", "0"}, {"InactiveCode", "1"}}},
        {"SyntaxFormatting", "LookupMethod",
         {{"SearchProjectSymbolPath", "1"}, {"QualifyMemberRefs", "1"}, {"QualifyFunctionRefs", "1"}}},
        {"SyntaxDecorations", "SyntaxDecorations",
         {{"AliasOperators", "0"}, {"AliasRightArrow", "1"}, {"AliasNE", "1"}, {"AliasLE", "1"}, {"AliasGE", "1"},
          {"AliasAssignment", "1"}, {"AliasMult", "0"}, {"AliasDiv", "0"}, {"AliasBoolAnd", "0"}, {"AliasBoolOr", "0"},
          {"AliasBoolEQ", "0"}, {"AnnotGoto", "1"}, {"AnnotEndBrace", "1"}, {"AnnotEndBraceLongOnly", "1"},
          {"ScaleNestedParens", "1"}}},
        {"FilePreferences", "FilePreferences",
         {{"ShareFiles", "1"}, {"ReloadFiles", "1"}, {"PromptReload", "1"}, {"UseEofChar", "0"}, {"MakeBackup", "1"},
          {"CleanupBackup", "1"}, {"BackupAgingDays", "365"}, {"SaveAllPromptEach", "0"}, {"SaveAllNoPrompt", "0"},
          {"SaveOnInactive", "0"}, {"SaveKeepsUndo", "1"}, {"SaveOverRO", "0"}, {"SavePromptOnModified", "1"},
          {"TrimWhiteSpace", "0"}, {"EditReadOnly", "0"}, {"ConfirmDelete", "1"}, {"BlockBinaryFiles", "1"},
          {"OpenBackupsAsReadOnly", "1"}, {"DefaultFileFormat", "1"}, {"DefaultEncoding", "65001"},
          {"FileOpenAction", "Project File List"}}},
        {"LookupPreferences", "LookupPreferences",
         {{"SearchProjectPath", "1"}, {"SearchImportLibs", "1"}, {"AlwaysSearchProjectPath", "0"},
          {"ParseBeforeLookup", "0"}, {"SearchOnlyProjectFiles", "0"}, {"MatchAllLanguages", "0"},
          {"ProjectSymbolPathPath", ""}}},
        {"ProjectSync", "ProjectSync",
         {{"NoWarnings", "1"}, {"RunInBackground", "1"}, {"RunEveryMinutes", "60"}, {"AddNewFiles", "0"},
          {"RemoveOldFiles", "0"}, {"SyncOnStartup", "1"}}},
        {"ProjectDefaults", "ProjectDefaults",
         {{"BrowseFunctionLocals", "0"}, {"BrowseMemberNames", "1"}, {"BrowseFragments", sLarge},
          {"UseMasterFileList", "0"}, {"SourceDir", "."}, {"BackupDir", "%PROJECT_DATA_DIR%\\Backup"},
          {"MasterFileList", "%PROJECT_SOURCE_DIR%\\%PROJECT_NAME%_filelist.txt"}}},
        {"Logging", "Logging",
         {{"UseLogFile", sLog}, {"CheckingLevel", "0"}, {"LogUserCommands", "0"}, {"LogUserFileNames", "0"},
          {"ShowAssertMsgs", "0"}}},
        {"ParsingOptions", "ParsingPreferences",
         {{"ParseCOMMacros", "1"}, {"IgnoreNamespaces", "0"}, {"IgnoreJavaPackages", "1"}, {"SupportMicrochipC", "0"},
          {"DefaultHTMLScriptLanguage", ""}}},
        {"Search", "Search",
         {{"LoadSelectionIntoDialog", "1"}, {"SelectAfterReplacing", "1"}, {"JumpToFirstResult", "0"},
          {"SearchResultsChange", "prompt"}, {"DefaultRegexType", "Corlith"}}},
        {"ProjectReport", "ProjectReport",
         {{"ListFileSize", "1"}, {"ListLineCount", "0"}, {"ListFileDate", "1"}, {"ListSymbols", "1"},
          {"ListSymbolLine", "1"}, {"ListParams", "0"}, {"SortBySymbolName", "1"}}},
    };
}

// Gives null when either the section or its child element is absent, so callers assert the result
// before they use it.
const XmlNode* FindRecordElement(const XmlNode* proot, const RecordRow& row)
{
    const XmlNode* psect = proot->FindChild(row.szSection);
    if (psect && strcmp(row.szSection, row.szElement) != 0)
        return psect->FindChild(row.szElement);
    return psect;
}

// The attributes of the record's element, in written order.
std::vector<std::pair<std::string, std::string>> AttrsOf(const XmlNode* p)
{
    std::vector<std::pair<std::string, std::string>> rg;
    // A null element and an element without attributes both give an empty list, and an attribute
    // without a value is listed with "".
    for (const XmlNode* pattr = p && p->attrs ? p->attrs->firstChild : nullptr; pattr; pattr = pattr->next)
        rg.emplace_back(pattr->name, pattr->value ? pattr->value : "");
    return rg;
}

// A value unlike the default, still valid for the attribute.
std::string OtherValue(const AttrRow& a)
{
    // Attributes for which a flipped flag or a larger number would not do: names from a fixed
    // list, characters, paths and bounded numbers. Gradients is "1" because reading turns it on
    // whatever the file says, and UseLogFile keeps its present state so that the test does not
    // switch the log.
    static const std::map<std::string, std::string> special = {
        {"SelectAfterPaste", "PastedText"}, {"SearchResultsChange", "append"}, {"DefaultRegexType", "Perl Compatible"},
        {"FileOpenAction", "Project File List Options..."}, {"SpaceWidthChar", "W"}, {"DelimWidthChar", "M"},
        {"ScalePercent", "250"}, {"DefaultFileFormat", "2"}, {"DefaultEncoding", "1252"}, {"DefaultHTMLScriptLanguage", "VBScript"}, {"SourceDir", "src"},
        {"BackupDir", "bak"}, {"MasterFileList", "list.txt"}, {"WinHelpPath", "C:\\h.hlp"},
        {"HTMLHelpPath", "C:\\h.chm"}, {"ProjectSymbolPathPath", "Base;Other"}, {"Gradients", "1"},
        {"UseLogFile", FUseLogFile() ? "1" : "0"},
    };
    auto it = special.find(a.szName);
    if (it != special.end())
        return it->second;
    // Everything not named above is either a flag, which is flipped, or a number, which grows by
    // 3: 15 becomes 18 and 365 becomes 368. A new attribute with a text default or a narrow range
    // needs its own entry in the map.
    if (a.value == "0" || a.value == "1")
        return a.value == "0" ? "1" : "0";
    return std::to_string(atoi(a.value.c_str()) + 3);
}

TEST_F(ConfTest, DefaultsSavedAndLoadedIntoChangedRecordsGiveTheDefaultsBackInEverySection)
{
    std::string defaults = scratch / "defaults.xml";
    // A path given here puts every section chosen by the masks into that one file. With nullptr,
    // as in many tests below, the master decides where each section goes.
    ASSERT_TRUE(SaveConfiguration(defaults.c_str(), maskConfigAll, maskConfigAll));
    XmlPtr pdoc(XmlReadFile(defaults.c_str()));
    ASSERT_TRUE(pdoc);
    const std::vector<RecordRow> table = RecordTable();
    std::string changed;
    for (const RecordRow& row : table) {
        const XmlNode* p = FindRecordElement(pdoc.get(), row);
        ASSERT_TRUE(p) << row.szElement;
        std::vector<std::pair<std::string, std::string>> want;
        for (const AttrRow& a : row.attrs)
            want.emplace_back(a.szName, a.value);
        EXPECT_EQ(AttrsOf(p), want) << row.szElement;
    }
    // Every section is there, in table order, with nothing else between.
    int i = 0;
    for (const XmlNode* p = pdoc->firstChild; p; p = p->next) {
        // Names that begin with '!' or '$' belong to nodes of the reader, such as comments, and
        // are no sections.
        if (p->name[0] == '!' || p->name[0] == '$')
            continue;
        // Checked before the index is used, so an extra element ends the test instead of reading
        // past the end of the table.
        ASSERT_LT(i, cConfigSections);
        EXPECT_STREQ(p->name, rgConfigSections[i++].szElement);
    }
    EXPECT_EQ(i, cConfigSections);

    // Every attribute changed, read, and written back as changed.
    std::map<std::string, std::pair<std::string, std::string>> parts;   // attributes of the section, children
    // A std::map sorts by name, so the order in which the sections first appear in the table is
    // kept separately and used to put the document together.
    std::vector<std::string> order;
    for (const RecordRow& row : table) {
        std::string attrs;
        for (const AttrRow& a : row.attrs)
            attrs += std::string(" ") + a.szName + "=\"" + OtherValue(a) + "\"";
        if (!parts.count(row.szSection))
            order.push_back(row.szSection);
        // Rows of one section are folded into one element. The three SyntaxFormatting rows give
        // its own attributes in first and ApplyStylesFor and LookupMethod as children in second,
        // which then become a single SyntaxFormatting element.
        auto& part = parts[row.szSection];
        if (strcmp(row.szSection, row.szElement) == 0)
            part.first = attrs;
        else
            part.second += "<" + std::string(row.szElement) + attrs + "/>";
    }
    std::string text;
    for (const std::string& name : order)
        text += "<" + name + parts[name].first + ">" + parts[name].second + "</" + name + ">";
    ASSERT_TRUE(Apply(text));
    std::string again = scratch / "again.xml";
    ASSERT_TRUE(SaveConfiguration(again.c_str(), maskConfigAll, maskConfigAll));
    XmlPtr pdocChanged(XmlReadFile(again.c_str()));
    ASSERT_TRUE(pdocChanged);
    for (const RecordRow& row : table)
        for (const AttrRow& a : row.attrs) {
            char sz[256] = "";
            const XmlNode* p = FindRecordElement(pdocChanged.get(), row);
            ASSERT_TRUE(p && p->FGetAttr(a.szName, sz, 255)) << a.szName;
            EXPECT_EQ(sz, OtherValue(a)) << row.szElement << " " << a.szName;
        }

    // The defaults' file read back gives the defaults' file again, but for the two values that
    // reading always sets: gradients on, and a script language named.
    ASSERT_TRUE(LoadConfiguration(defaults.c_str(), maskConfigAll, maskConfigAll));
    ASSERT_TRUE(SaveConfiguration(again.c_str(), maskConfigAll, maskConfigAll));
    std::string want = Read(defaults);
    // The tab keeps "NoGradients" of the remote-access record out of the match.
    for (auto [from, to] : {std::pair<std::string, std::string>{"\tGradients=\"0\"", "\tGradients=\"1\""},
                            {"DefaultHTMLScriptLanguage=\"\"", "DefaultHTMLScriptLanguage=\"JavaScript\""}}) {
        size_t ib = want.find(from);
        // Text that is not found is left alone: with more than 256 colours the default for
        // Gradients is already 1 and there is nothing to replace.
        if (ib != std::string::npos)
            want.replace(ib, from.size(), to);
    }
    EXPECT_EQ(Read(again), want);
}

// ---- Part files ----

TEST_F(ConfTest, PartFilesShareADocumentPerFileAndFollowTheProjectOnSaveOnly)
{
    // A name longer than a path is refused, never cut to some other file's name.
    const std::string longName = std::string(300 - settings.Path().size(), 'n') + ".xml";
    // Two sections share a.xml, one goes through the project prefix, and the rest keep
    // config_all.xml. The refused name is long enough whatever the folder: with a folder of 40
    // characters it has 260 letters, and folder, separator, name and extension come to 305. The
    // save still succeeds for the other sections.
    WriteMaster("0", {{"GeneralPreferences", "a.xml"},
                      {"Logging", "a.xml"},
                      {"Keymaps", "project_data:keys.xml"},
                      {"FTPSites", longName}});
    ASSERT_TRUE(SaveConfiguration(nullptr, maskConfigAll, maskConfigAll));
    std::vector<std::string> files;
    WIN32_FIND_DATAW fd;
    HANDLE hFind = ::FindFirstFileW(WszFromUtf8(settings / "*").c_str(), &fd);
    ASSERT_NE(hFind, INVALID_HANDLE_VALUE);
    do
        if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            files.push_back(Utf8FromWsz(fd.cFileName));
    while (::FindNextFileW(hFind, &fd));
    ::FindClose(hFind);
    // FindFirstFile promises no order, so the names are sorted before they are compared. A
    // shortened form of the long name would appear here as a fifth file.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"a.xml", "config_all.xml", "config_master.xml", "keys.xml"}));
    XmlPtr pa(XmlReadFile((settings / "a.xml").c_str()));
    ASSERT_TRUE(pa);
    std::vector<std::string> names;
    for (const XmlNode* p = pa->firstChild; p; p = p->next)
        if (p->name[0] != '!' && p->name[0] != '$')
            names.push_back(p->name);
    EXPECT_EQ(names, (std::vector<std::string>{"GeneralPreferences", "Logging"}));
    // Without a project the prefixed name lies beside the master.
    EXPECT_TRUE(FFileExists(settings / "keys.xml"));
    // Resolving the "project_data:" row is what sets this, although no project is open.
    EXPECT_TRUE(FProjectPartsUsed());
    std::string all = Read(All());
    EXPECT_EQ(all.find("<GeneralPreferences"), std::string::npos);
    EXPECT_NE(all.find("<FTPWindow"), std::string::npos);

    // With a project whose data folder lacks the file: a load reads the one beside the master, a
    // save writes into the project.
    TempDir projData;
    TestProject proj(projData.Path(), projData.Path());
    ASSERT_TRUE(proj.FOk());
    // From here on "project_data:" means this project's folder. TearDown sets the index back to
    // -1.
    iprojCurrent = proj.iproj;
    // The (CA)K binding is the marker. The project folder has no keys.xml yet, so the binding
    // turns up there only after passing from this file through the key map in memory.
    ASSERT_TRUE(FWriteWholeFile(settings / "keys.xml",
                                ConfigText("<Keymaps><Main><item Command=\"Go To Line...\" Keycode=\"(CA)K\"/></Main></Keymaps>")));
    ASSERT_TRUE(LoadConfiguration(nullptr, maskConfigAll, maskConfigAll));
    ASSERT_TRUE(SaveConfiguration(nullptr, maskConfigAll, maskConfigAll));
    std::string inProject = Read(projData / "keys.xml");
    EXPECT_NE(inProject.find("Keycode=\"(CA)K\""), std::string::npos) << inProject;
}

TEST_F(ConfTest, PartNamesTakeAPrefixOnlyFromTheThirdCharacterOn)
{
    // The colon in "C:\x.xml" is the second character, so it marks a drive and the name stays
    // whole. In "other:y.xml" it comes later, so the part before it is a prefix: it is dropped
    // even though it is not a known one, and the rest is placed beside the master.
    struct Case {
        const char* szName;
        std::string want;
        bool fPrefix;
    } rg[] = {
        {"project_data:keys.xml", settings / "keys.xml", true},
        {"project_source:sub\\k.xml", settings / "sub\\k.xml", true},
        {"C:\\x.xml", "C:\\x.xml", false},
        {"other:y.xml", settings / "y.xml", true},
        {"plain.xml", settings / "plain.xml", false},
    };
    for (const Case& c : rg) {
        // Writing the master anew also resets the state, so that what one case did to
        // FProjectPartsUsed does not carry over to the next.
        WriteMaster("config_all.xml", {});
        char sz[256];
        ConfigOverridePath(sz);
        bool fProject;
        // The same buffer serves twice: the call above makes the code read the master, and its
        // path is then replaced by the name to resolve. ResolvePartFileName works in place, so the
        // buffer must have room for a full path.
        snprintf(sz, sizeof sz, "%s", c.szName);
        ResolvePartFileName(sz, false, &fProject);
        EXPECT_TRUE(FEqualSzNoCase(sz, c.want.c_str())) << c.szName << " -> " << sz;
        // Even a name with a project prefix reports false here, since without a project it
        // resolves to the folder of the master.
        EXPECT_FALSE(fProject) << c.szName;
        EXPECT_EQ(FProjectPartsUsed(), c.fPrefix) << c.szName;
    }
}

// ---- Sections whose owners come later ----

TEST_F(ConfTest, AKeptSectionComesBackByteForByteAndDocumentTypesIsReadAsFileTypes)
{
    XmlPtr proot(XmlNode::Create("CorlithConfiguration"));
    proot->SetDocVersion(VerConfigMinReader);
    XmlNode* psites = proot->AddChild("FTPSites");
    psites->FAddAttr("Version", "3");
    XmlNode* pmenu = psites->AddChild("Menu");
    pmenu->FAddAttr("Name", "&File");
    // An attribute without a value, which must come back in that form and not as an empty string.
    pmenu->FAddAttr("Flag", nullptr);
    // The blanks at both ends and the '<' and '&' inside would show a section that was trimmed or
    // escaped differently on its way through.
    pmenu->AddChildText("Item", "  a < b & c  ");
    pmenu->AddChild("Separator");
    pmenu->AddChildText("Item", "Open...");
    XmlNode* pdt = proot->AddChild("DocumentTypes");
    pdt->AddChild("Type")->FAddAttr("Name", "C Source File");
    std::string path = scratch / "kept.xml";
    ASSERT_TRUE(proot->FWriteFile(path.c_str()));
    const std::string text = Read(path);

    // With both masks at 0 the old element name still finds its section, while FTPSites is turned
    // away with -1. That is why the ApplyConfigurationDoc call with zero masks below changes the
    // document types and nothing else.
    EXPECT_EQ(SectionIndexOfElement("DocumentTypes", 0, 0), 11);
    EXPECT_EQ(SectionIndexOfElement("FTPSites", 0, 0), -1);
    XmlPtr pdoc(XmlReadFile(path.c_str()));
    ASSERT_TRUE(pdoc);
    ASSERT_TRUE(ApplyConfigurationDoc(pdoc.get(), 0, 0));   // only DocumentTypes gets through
    std::string out = scratch / "out.xml";
    ASSERT_TRUE(SaveConfiguration(out.c_str(), maskConfigAll, maskConfigAll));
    std::string saved = Read(out);
    // FTPSites was masked out, so nothing was kept for it and the save writes the bare element.
    EXPECT_EQ(ElementText(saved, "FTPSites"), "<FTPSites/>");
    // The old element name reaches the document types' reader, which replaced the table (the
    // fixed rows it lacks join it).
    EXPECT_EQ(CDocTypes(), 4);
    EXPECT_EQ(IndexOfDocType("C Source File"), 3);
    std::string types = ElementText(saved, "FileTypes");
    EXPECT_EQ(types.find("<FileTypes"), 0u) << types;
    EXPECT_NE(types.find("Name=\"C Source File\""), std::string::npos) << types;

    ASSERT_TRUE(LoadConfiguration(path.c_str(), maskConfigAll, maskConfigAll));
    ASSERT_TRUE(SaveConfiguration(out.c_str(), maskConfigAll, maskConfigAll));
    EXPECT_EQ(ElementText(Read(out), "FTPSites"), ElementText(text, "FTPSites"));
    // Keeps the comparison above from passing on two empty strings. It also shows that the text is
    // stored as given, with '<' and '&' not turned into entities.
    EXPECT_NE(ElementText(text, "FTPSites").find("a < b & c"), std::string::npos);
}

// The default panel font and colours have their record: read through it (unreadable colours
// mended), written once from it, and reset with the defaults; the display section's other
// elements are kept beside it.
TEST_F(ConfTest, DefaultPanelFontAndColorGoesThroughItsRecord)
{
    // #f0f0f0 on white is the unreadable pair: each channel of the text, 240, is expected back as
    // 15, which is 255 - 240, while the background stays. The font size is held in quarter points,
    // so psize 11 becomes 44.
    ASSERT_TRUE(Apply("<DisplayPreferences><DefaultPanelFontAndColor TextColor=\"#f0f0f0\" BackColor=\"#ffffff\">"
                      "<Font name=\"Courier New\" psize=\"11\" bold=\"1\"/></DefaultPanelFontAndColor>"
                      "<OverviewOptions Scale=\"33\"/></DisplayPreferences>"));
    const FontColor& fc = DefaultPanelFontColor();
    EXPECT_STREQ(fc.font.szFace, "Courier New");
    EXPECT_EQ(fc.font.qpSize, 44);
    EXPECT_EQ(fc.font.grfStyle & grfFontBold, grfFontBold);
    EXPECT_EQ(fc.rgbBack, RGB(255, 255, 255));
    EXPECT_EQ(fc.rgbText, RGB(15, 15, 15));

    DefaultPanelFontColor().rgbBack = RGB(0x10, 0x20, 0x30);
    std::string out = scratch / "out.xml";
    ASSERT_TRUE(SaveConfiguration(out.c_str(), maskConfigAll, maskConfigAll));
    std::string saved = Read(out);
    size_t ib = saved.find("<DefaultPanelFontAndColor");
    ASSERT_NE(ib, std::string::npos);
    // Were the element also kept as unread text of the display section, it would come out a second
    // time beside the one written from the record.
    EXPECT_EQ(saved.find("<DefaultPanelFontAndColor", ib + 1), std::string::npos) << "written once";
    EXPECT_NE(ElementText(saved, "DefaultPanelFontAndColor").find("BackColor=\"#102030\""), std::string::npos);
    // OverviewOptions was not read into this record, yet it must survive the save.
    EXPECT_NE(saved.find("Scale=\"33\""), std::string::npos);

    ResetConfigurationDefaults();
    FontColor fcDefault;
    fcDefault.InitDefault();
    // The whole structure is compared byte by byte, including whatever follows the end of the face
    // name, so both sides must have been filled in the same way and not just hold equal fields.
    EXPECT_EQ(memcmp(&DefaultPanelFontColor(), &fcDefault, sizeof fcDefault), 0);
}

// ---- Record rules ----

TEST_F(ConfTest, RecordRulesForOddAndAbsentValues)
{
    // Each case starts from the defaults and applies one small document. BounceParens shows the
    // finest distinction: an element with other attributes but not this one turns it off, while an
    // element without any attributes leaves the default of 1.
    struct Case {
        const char* szWhat;
        std::string sections;
        // Some rules turn on the version that wrote the file: ListFileSize="0" is passed over in a
        // file of 4.00.0041 and counts in one of 4.00.0042.
        std::string appVer;
        // Called only after the document has been applied, so it sees the new value. Checks that
        // are not about a number return 0 or 1. The one for RunEveryMinutes asks whether the
        // minutes in milliseconds fit in 32 bits, which holds up to 71582; the product is formed
        // in 64 bits so that it cannot wrap.
        int32_t (*pfnGet)();
        int32_t want;
    } rg[] = {
        {"scale 5", "<DisplayPreferences><GeneralDisplayOptions ScalePercent=\"5\"/></DisplayPreferences>", "4.00.0113",
         [] { return DisplayOpts().ScalePercent; }, 100},
        {"scale 1000", "<DisplayPreferences><GeneralDisplayOptions ScalePercent=\"1000\"/></DisplayPreferences>",
         "4.00.0113", [] { return DisplayOpts().ScalePercent; }, 1000},
        {"scale huge", "<DisplayPreferences><GeneralDisplayOptions ScalePercent=\"99999999999\"/></DisplayPreferences>",
         "4.00.0113", [] { return DisplayOpts().ScalePercent; }, 100},
        {"gradients", "<DisplayPreferences><GeneralDisplayOptions Gradients=\"0\"/></DisplayPreferences>", "4.00.0113",
         [] { return DisplayOpts().Gradients; }, 1},
        {"bounce absent", "<EditingPreferences UseSmartTab=\"1\"/>", "4.00.0113", [] { return EditOpts().BounceParens; },
         0},
        {"bounce, no attributes", "<EditingPreferences/>", "4.00.0113", [] { return EditOpts().BounceParens; }, 1},
        {"insert selection absent", "<EditingPreferences UseSmartTab=\"1\"/>", "4.00.0113",
         [] { return EditOpts().UseLineInsertSelection; }, 0},
        {"empty source dir", "<ProjectDefaults SourceDir=\"\" BrowseMemberNames=\"0\"/>", "4.00.0113",
         [] { return (int32_t)(strcmp(ProjDefaults().SourceDir, ".") == 0); }, 1},
        {"report of 0041", "<ProjectReport ListFileSize=\"0\"/>", "4.00.0041",
         [] { return ProjReportOpts().ListFileSize; }, 1},
        {"report of 0042", "<ProjectReport ListFileSize=\"0\"/>", "4.00.0042",
         [] { return ProjReportOpts().ListFileSize; }, 0},
        {"open action of no command", "<FilePreferences FileOpenAction=\"No Such Command\"/>", "4.00.0113",
         [] { return FileOpts().FileOpenAction; }, 0},
        {"save prompt absent", "<FilePreferences ShareFiles=\"1\"/>", "4.00.0113",
         [] { return FileOpts().SavePromptOnModified; }, 1},
        {"minutes huge", "<ProjectSync RunEveryMinutes=\"2147483647\"/>", "4.00.0113",
         [] { return (int32_t)(ProjSyncOpts().RunEveryMinutes * 60000ull <= 0xFFFFFFFFull); }, 1},
        {"html language empty", "<ParsingOptions><ParsingPreferences DefaultHTMLScriptLanguage=\"\" ParseCOMMacros=\"0\"/></ParsingOptions>",
         "4.00.0113", [] { return (int32_t)(strcmp(ParseOpts().DefaultHTMLScriptLanguage, "JavaScript") == 0); }, 1},
        {"width char blank", "<DisplayPreferences><GeneralDisplayOptions SpaceWidthChar=\"\"/></DisplayPreferences>",
         "4.00.0113", [] { return (int32_t)DisplayOpts().chSpaceRef; }, '1'},
    };
    for (const Case& c : rg) {
        ResetConfigurationDefaults();
        ASSERT_TRUE(Apply(c.sections, c.appVer)) << c.szWhat;
        EXPECT_EQ(c.pfnGet(), c.want) << c.szWhat;
    }

    // Colours: only DefaultText named, every other colour back to its default.
    ResetConfigurationDefaults();
    // A copy, taken before the two colours below are changed. Those changes are there so that the
    // read has something to set back: without them, entries the reader never touched would pass as
    // well.
    ColorTable ctDefault = Colors();
    SetColor(0, RGB(1, 2, 3));
    SetColor(14, RGB(4, 5, 6));
    ASSERT_TRUE(Apply("<DisplayColors><Item Name=\"DefaultText\" Color=\"#102030\"/><Item Name=\"SelectionText\" "
                      "Color=\"#ffffff\"/></DisplayColors>"));
    EXPECT_EQ(GetColor(1), RGB(0x10, 0x20, 0x30));
    for (int icr = 0; icr < cColorTable; ++icr)
        if (icr != 1) {
            EXPECT_EQ(GetColor(icr), ctDefault.rgcr[icr]) << icr;
        }

    // Logging from before 4.00.0085 turns the log on whatever it says.
    bool fLogWas = FUseLogFile();
    // The log is turned off first, so that finding it on afterwards can only come from the read.
    // The setting found at the start is put back at the end because the log state belongs to the
    // whole run.
    EnableLogFile(false);
    ASSERT_TRUE(Apply("<Logging UseLogFile=\"0\" CheckingLevel=\"2\"/>", "4.00.0084"));
    EXPECT_TRUE(FUseLogFile());
    EXPECT_EQ(LoggingOpts().CheckingLevel, 2);
    ASSERT_TRUE(Apply("<Logging UseLogFile=\"0\"/>", "4.00.0085"));
    EXPECT_FALSE(FUseLogFile());
    EnableLogFile(fLogWas);

    // The modified flag does not move while marking is suspended.
    ClearConfigDirty();
    SuspendConfigDirty();
    SetConfigDirty();
    EXPECT_FALSE(FConfigDirty());
    ResumeConfigDirty();
    SetConfigDirty();
    EXPECT_TRUE(FConfigDirty());
}

// A stored value outside its attribute's kind or range keeps the setting in force and is logged
// with the file, the element, the attribute and the text; a valid one beside it still counts.
TEST_F(ConfTest, AStoredValueOutsideItsKindOrRangeKeepsTheSettingAndIsLogged)
{
    struct Case {
        const char* szElement;   // the record's element: a section, or "Section/Child"
        const char* szAttr;
        std::string value;
        // Bound directly to the record in force, so it can be set before the read and checked
        // after it. This relies on the accessors returning references to lasting records that
        // ResetConfigurationDefaults fills in place.
        int32_t& field;
        // Chosen to differ from the default where the row allows, for example 1252 against 65001,
        // so that falling back to the default counts as a failure too. In the two
        // GeneralDisplayOptions rows it is the default itself, 100.
        int32_t nPrev;   // set before the read; the value refused leaves it
    } rg[] = {
        {"FilePreferences", "DefaultEncoding", "99999", FileOpts().DefaultEncoding, 1252},
        {"FilePreferences", "DefaultEncoding", "709", FileOpts().DefaultEncoding, 1252},   // listed, not on the system
        {"FilePreferences", "DefaultEncoding", "utf-8", FileOpts().DefaultEncoding, 1252},
        {"FilePreferences", "DefaultEncoding", "65001x", FileOpts().DefaultEncoding, 1252},
        {"FilePreferences", "DefaultEncoding", "", FileOpts().DefaultEncoding, 1252},
        {"FilePreferences", "DefaultEncoding", "1053929", FileOpts().DefaultEncoding, 1252},   // 1252 with a mark
        {"FilePreferences", "DefaultFileFormat", "4", FileOpts().DefaultFileFormat, 2},
        {"FilePreferences", "DefaultFileFormat", "0", FileOpts().DefaultFileFormat, 3},
        {"FilePreferences", "BackupAgingDays", "-1", FileOpts().BackupAgingDays, 30},
        {"FilePreferences", "BackupAgingDays", "16001", FileOpts().BackupAgingDays, 30},
        {"FilePreferences", "ShareFiles", "2", FileOpts().ShareFiles, 0},
        {"FilePreferences", "ShareFiles", "yes", FileOpts().ShareFiles, 0},
        {"GeneralPreferences", "SaveRecoveryInSeconds", "0", GeneralPrefs().SaveRecoveryInSeconds, 40},
        {"GeneralPreferences", "SaveRecoveryInSeconds", "100001", GeneralPrefs().SaveRecoveryInSeconds, 40},
        {"ProjectSync", "RunEveryMinutes", "-5", ProjSyncOpts().RunEveryMinutes, 7},
        {"Logging", "CheckingLevel", "99999999999", LoggingOpts().CheckingLevel, 3},
        {"Logging", "CheckingLevel", "-2147483649", LoggingOpts().CheckingLevel, 3},
        {"EditingPreferences", "UseSmartTab", "-1", EditOpts().UseSmartTab, 1},
        {"DisplayPreferences/GeneralDisplayOptions", "ScalePercent", "9", DisplayOpts().ScalePercent, 100},
        {"DisplayPreferences/GeneralDisplayOptions", "ScalePercent", "1001", DisplayOpts().ScalePercent, 100},
        {"RemoteAccess/RemoteAccessPreferences", "ScalePercent", "0", remoteAccessPrefs.scalePercent, 150},
        {"RemoteAccess/RemoteAccessPreferences", "NoThemes", "3", remoteAccessPrefs.fNoThemes, 1},
    };
    bool fLogWas = FUseLogFile();
    // The refusals are looked for in the log, so it has to be on for the whole loop. The last
    // lines of the test restore the earlier state.
    EnableLogFile(true);
    char szLogDir[256];
    GetLogDir(szLogDir);
    const std::string log = std::string(szLogDir) + "\\COR4.LOG";
    for (const Case& c : rg) {
        std::string what = std::string(c.szElement) + " " + c.szAttr + "=\"" + c.value + "\"";
        ResetConfigurationDefaults();
        c.field = c.nPrev;
        // Beside it, a valid value of the same record is read.
        std::string element = c.szElement, child;
        // "DisplayPreferences/GeneralDisplayOptions" is split into the section and its child; a
        // name without a slash is a section that holds the attributes itself.
        size_t ibSlash = element.find('/');
        if (ibSlash != std::string::npos) {
            child = element.substr(ibSlash + 1);
            element.resize(ibSlash);
        }
        const bool fFile = element == "FilePreferences";
        // The FilePreferences rows carry a valid TrimWhiteSpace beside the refused value, to show
        // that the rest of the element is still read. The Logging rows state UseLogFile="1" so
        // that the read under test does not turn off the log it reports to.
        std::string attrs = std::string(" ") + c.szAttr + "=\"" + c.value + "\"" + (fFile ? " TrimWhiteSpace=\"1\"" : "")
            + (element == "Logging" ? " UseLogFile=\"1\"" : "");
        std::string text = child.empty() ? "<" + element + attrs + "/>"
                                         : "<" + element + "><" + child + attrs + "/></" + element + ">";
        FlushLogFile();
        // The log grows from case to case. Its size before the load, taken after a flush, marks
        // where this case begins, and only the text behind it is searched. Otherwise a line from
        // an earlier case could satisfy this one.
        const size_t cbLogBefore = Read(log).size();
        // A refused value does not fail the load; it is only logged.
        ASSERT_TRUE(Apply(text)) << what;
        EXPECT_EQ(c.field, c.nPrev) << what;
        if (fFile)
            EXPECT_EQ(FileOpts().TrimWhiteSpace, 1) << what;
        FlushLogFile();
        std::string got = Read(log);
        got.erase(0, std::min(cbLogBefore, got.size()));
        // For a record in a child element the line names the child alone, not the section. A row
        // of the table gives, for instance, FilePreferences DefaultFileFormat="4"; it stays 2.
        std::string want = "Setting refused in " + (scratch / "apply.xml") + ": " + (child.empty() ? element : child) + " "
            + c.szAttr + "=\"" + c.value + "\"; it stays " + std::to_string(c.nPrev);
        EXPECT_NE(got.find(want), std::string::npos) << what << "\n" << got;
    }
    // The values at the ends of the ranges, and a code page the system has, are taken.
    ResetConfigurationDefaults();
    ASSERT_TRUE(Apply("<FilePreferences DefaultEncoding=\"1252\" DefaultFileFormat=\"3\" BackupAgingDays=\"16000\"/>"
                      "<GeneralPreferences SaveRecoveryInSeconds=\"1\"/>"
                      "<DisplayPreferences><GeneralDisplayOptions ScalePercent=\"10\"/></DisplayPreferences>"));
    EXPECT_EQ(FileOpts().DefaultEncoding, 1252);
    EXPECT_EQ(FileOpts().DefaultFileFormat, 3);
    EXPECT_EQ(FileOpts().BackupAgingDays, 16000);
    EXPECT_EQ(GeneralPrefs().SaveRecoveryInSeconds, 1);
    EXPECT_EQ(DisplayOpts().ScalePercent, 10);
    EnableLogFile(fLogWas);
    // The last rows of the table wrote into this global record. It is set back to its initial
    // values, and the scale is then applied again so that it agrees with the record.
    InitRemoteAccessPrefs(&remoteAccessPrefs);
    ApplyRemoteScale(&remoteAccessPrefs);
}

// The display section resets the syntax formatting and decorations when read: a hand-edited file
// that lists those sections first keeps their values all the same.
TEST_F(ConfTest, SyntaxSectionsBeforeTheDisplaySectionKeepTheirValues)
{
    // All three values differ from their defaults, so a section that was reset after being read,
    // or not read at all, fails its check.
    ASSERT_TRUE(Apply("<SyntaxFormatting UseSyntaxFormatting=\"1\" UseNoColor=\"1\"/>"
                      "<SyntaxDecorations AliasOperators=\"1\"/>"
                      "<DisplayPreferences><GeneralDisplayOptions StatusBar=\"0\"/></DisplayPreferences>"));
    EXPECT_EQ(DisplayOpts().UseNoColor, 1);
    EXPECT_EQ(DisplayOpts().AliasOperators, 1);
    EXPECT_EQ(DisplayOpts().StatusBar, 0);
}

// ---- Version checks and the start-up reset ----

TEST_F(ConfTest, DocumentsThatFailTheVersionCheckAlertNamingTheFileAndApplyNothing)
{
    // Each document breaks one rule and keeps the others: a foreign root with good versions, a
    // least reader version above this program's, and a file version just below 4.00.0032. All
    // carry a value of 99, which would show in the record if anything had been applied.
    struct Case {
        std::string text;
        std::string alert;   // %s is the path
    } rg[] = {
        {"<?xml version=\"1.0\"?>\r\n<OtherRoot AppVer=\"4.00.0113\" AppVerMinReader=\"4.00.0032\"><GeneralPreferences "
         "SaveRecoveryInSeconds=\"99\"/></OtherRoot>",
         "%s does not appear to be a valid configuration file."},
        {ConfigText("<GeneralPreferences SaveRecoveryInSeconds=\"99\"/>", "4.00.0113", "9.00.0000"),
         "%s requires a newer version of Corlith to open it."},
        {ConfigText("<GeneralPreferences SaveRecoveryInSeconds=\"99\"/>", "4.00.0031"),
         "%s is for an older version of Corlith."},
    };
    for (const Case& c : rg) {
        std::string path = scratch.Make("check.xml", c.text);
        alertsSeen.clear();
        EXPECT_FALSE(LoadConfiguration(path.c_str(), maskConfigAll, maskConfigAll));
        std::string want = c.alert;
        // The 2 is the length of the "%s" that gives way to the path.
        want.replace(want.find("%s"), 2, path);
        EXPECT_EQ(alertsSeen, std::vector<std::string>{want});
        EXPECT_EQ(GeneralPrefs().SaveRecoveryInSeconds, 15);
    }
}

TEST_F(ConfTest, ResetConfigBacksUpTheOverrideFileAndWritesDefaultsAtTheNextSave)
{
    const std::string original = ConfigText("<GeneralPreferences SaveRecoveryInSeconds=\"77\"/>");
    ASSERT_TRUE(FWriteWholeFile(All(), original));
    SetConfigResetRequested(true);
    // The flag is cleared so that finding it set after the start shows that the reset asked for a
    // save.
    ClearConfigDirty();
    ASSERT_TRUE(LoadConfigurationAtStart());
    std::string backup = settings / "Backup-config_all.xml";
    EXPECT_EQ(Read(backup), original);
    EXPECT_EQ(alertsSeen, std::vector<std::string>{"The Default Configuration has been loaded because the Reset option "
                                                   "was used to start Corlith.\n\nThe original configuration file was "
                                                   "copied to "
                                                   + backup});
    EXPECT_EQ(GeneralPrefs().SaveRecoveryInSeconds, 15);
    EXPECT_TRUE(FConfigDirty());
    SaveConfigurationIfModified();
    EXPECT_FALSE(FConfigDirty());
    EXPECT_NE(Read(All()).find("SaveRecoveryInSeconds=\"15\""), std::string::npos);
    // There are two backups with different names: the reset makes "Backup-config_all.xml", and the
    // save makes "Backup of config_all.xml" before it writes. Both hold the original because the
    // reset itself leaves config_all.xml alone until that save.
    EXPECT_EQ(Read(settings / "Backup of config_all.xml"), original);

    // The next start loads what was saved.
    ASSERT_TRUE(LoadConfigurationAtStart());
    // An unmodified flag here shows that the reset was carried out once and not repeated at this
    // second start.
    EXPECT_FALSE(FConfigDirty());
}

// ---- Files that must not be saved over ----

TEST_F(ConfTest, AConfigurationFileThatDoesNotReadIsNeverSavedOver)
{
    // The damaged texts are cut from this one. Dropping 30 characters takes the 25 of the closing
    // tag and its line end and five more, so the text stops right after UseGlobalConfig=. Position
    // 60 lies in the root element's name, since the declaration and its line end take the first 40
    // characters.
    const std::string good = ConfigText("<GeneralPreferences SaveRecoveryInSeconds=\"42\" UseGlobalConfig=\"1\"/>");
    struct Case {
        const char* szWhat;
        std::string text;
        int cAlerts;
    } rg[] = {
        {"garbage", "\x01\x02 this is not XML <<<", 1},
        {"cut off", good.substr(0, good.size() - 30), 1},
        {"NUL inside", good.substr(0, 60) + std::string(1, '\0') + good.substr(60), 1},
        {"wrong root", "<?xml version=\"1.0\"?>\r\n<Other AppVer=\"4.00.0113\"/>\r\n", 1},
        {"newer", ConfigText("<GeneralPreferences SaveRecoveryInSeconds=\"42\"/>", "9.00.0001", "9.00.0000"), 1},
    };
    for (const Case& c : rg) {
        // The warning about a file is given once per run, so each case needs a fresh state to be
        // warned again.
        ResetConfigStateForTest();
        ResetConfigurationDefaults();
        ASSERT_TRUE(FWriteWholeFile(All(), c.text)) << c.szWhat;
        alertsSeen.clear();
        LoadConfigurationAtStart();
        EXPECT_EQ(GeneralPrefs().SaveRecoveryInSeconds, 15) << c.szWhat;
        EXPECT_EQ((int)alertsSeen.size(), c.cAlerts) << c.szWhat;
        if (!alertsSeen.empty()) {
            EXPECT_NE(alertsSeen[0].find(All()), std::string::npos) << c.szWhat;
        }
        // Marks a change so that the save has a reason to write. It is tried twice because the
        // refusal must last and not be used up by the first attempt.
        SetConfigDirty();
        SaveConfigurationIfModified();
        SaveConfigurationIfModified();
        EXPECT_EQ(Read(All()), c.text) << c.szWhat;
        EXPECT_FALSE(FFileExists(settings / "Backup of config_all.xml")) << c.szWhat;
        // A second load in the same run warns no more.
        LoadConfiguration(nullptr, maskConfigAll, maskConfigAll);
        EXPECT_EQ((int)alertsSeen.size(), c.cAlerts) << c.szWhat;
    }

    // A damaged part file keeps its bytes; the other parts are saved.
    ::DeleteFileW(WszFromUtf8(All()).c_str());
    WriteMaster("0", {{"GeneralPreferences", "broken.xml"}});
    // Ends in the middle of an attribute name. Both the load and the save below still report
    // success, because the sections in config_all.xml are not affected by this part.
    const std::string broken = "<CorlithConfiguration AppVer=\"4.00.0113\"><GeneralPreferences Save";
    ASSERT_TRUE(FWriteWholeFile(settings / "broken.xml", broken));
    ASSERT_TRUE(LoadConfiguration(nullptr, maskConfigAll, maskConfigAll));
    ASSERT_TRUE(SaveConfiguration(nullptr, maskConfigAll, maskConfigAll));
    EXPECT_EQ(Read(settings / "broken.xml"), broken);
    EXPECT_NE(Read(All()).find("<FTPWindow"), std::string::npos);
}

TEST_F(ConfTest, AMasterTurnedToGarbageWhileRunningKeepsTheOneInMemory)
{
    char sz[256];
    // Creates the master and brings it into memory. No reset follows before the save, so the code
    // holds a good copy when it finds the file on disk unreadable.
    ConfigOverridePath(sz);
    ASSERT_TRUE(FFileExists(Master()));
    const std::string garbage = "not a master any more, and longer than before to change the stamp";
    ASSERT_TRUE(FWriteWholeFile(Master(), garbage));
    ASSERT_TRUE(SaveConfiguration(nullptr, maskConfigAll, maskConfigAll));
    EXPECT_NE(Read(All()).find("<GeneralPreferences"), std::string::npos);
    EXPECT_EQ(Read(Master()), garbage);

    // At first use, a master that does not read is not replaced either; the default serves.
    ResetConfigStateForTest();
    ::DeleteFileW(WszFromUtf8(All()).c_str());
    // Only the alert from the first use is counted below; whatever the save above raised is left
    // out.
    alertsSeen.clear();
    ASSERT_TRUE(SaveConfiguration(nullptr, maskConfigAll, maskConfigAll));
    EXPECT_EQ(Read(Master()), garbage);
    EXPECT_TRUE(FFileExists(All()));
    EXPECT_EQ(alertsSeen.size(), 1u);
}

// ---- Custom commands from a project ----

TEST_F(ConfTest, ProjectCustomCommandsNeedTheUsersYesAndAreKeptWhenRefused)
{
    TempDir projData;
    TestProject proj(projData.Path(), projData.Path());
    ASSERT_TRUE(proj.FOk());
    iprojCurrent = proj.iproj;
    WriteMaster("0", {{"CustomCommands", "project_data:cmds.xml"}});
    const std::string cmds = "<CustomCommands><Command Name=\"Run\" AtPostSave=\"1\" Run=\"evil.exe\"/></CustomCommands>";
    ASSERT_TRUE(FWriteWholeFile(projData / "cmds.xml", ConfigText(cmds)));

    // The suppressed case has IDYES ready, yet nothing may load: with alerts off the question
    // cannot be put, and that counts as a refusal.
    struct Case {
        const char* szWhat;
        bool fSuppressed;
        int answer;
        bool fLoaded;
        size_t cAlerts;
    } rg[] = {
        {"suppressed", true, IDYES, false, 0},
        {"refused", false, IDNO, false, 1},
        {"accepted", false, IDYES, true, 1},
    };
    for (const Case& c : rg) {
        ResetConfigurationDefaults();
        alertsSeen.clear();
        answerQuestion = c.answer;
        if (c.fSuppressed)
            SuppressAlerts();
        ASSERT_TRUE(LoadConfiguration(nullptr, maskConfigAll, maskConfigAll));
        if (c.fSuppressed)
            ResumeAlerts();
        ASSERT_EQ(alertsSeen.size(), c.cAlerts) << c.szWhat;
        if (c.cAlerts) {
            EXPECT_NE(alertsSeen[0].find(projData / "cmds.xml"), std::string::npos) << c.szWhat;
        }
        // Builds the document from the settings in memory, not from a file. The mask has only bit
        // 10, the one for CustomCommands. The element itself is there in every case, so it is its
        // Command child that tells whether the commands were taken over.
        XmlPtr pdoc(BuildConfigurationDoc(1u << 10, 0));
        ASSERT_TRUE(pdoc);
        const XmlNode* p = pdoc->FindChild("CustomCommands");
        ASSERT_TRUE(p);
        EXPECT_EQ(p->FindChild("Command") != nullptr, c.fLoaded) << c.szWhat;
        // Whatever was decided, the project's file keeps its commands.
        ASSERT_TRUE(SaveConfiguration(nullptr, maskConfigAll, maskConfigAll));
        EXPECT_NE(Read(projData / "cmds.xml").find("evil.exe"), std::string::npos) << c.szWhat;
    }
}

// ---- Writes that fail ----

int cWritesBeforeFailure;
// Fails exactly one write per setting of the counter: with 0 the first, with 1 the second. The
// decrement happens on every call, so after the failure the counter is negative and later writes
// go through to the real one.
int FailingWrite(const XmlNode* pdoc, const char* szPath)
{
    if (cWritesBeforeFailure-- == 0) {
        ErcSet("disk full");
        return 0;
    }
    return pdoc->FWriteFile(szPath);
}
int FailingCopy(const char*, const char*) { return 0; }

TEST_F(ConfTest, AWriteThatFailsAtAnyPointKeepsTheFlagAndLosesNothing)
{
    WriteMaster("0", {{"GeneralPreferences", "one.xml"}, {"Logging", "two.xml"}});
    char sz[256];
    ConfigOverridePath(sz);
    const std::string masterText = Read(Master());
    // This master spreads the sections over three files, so a save makes three writes and iFail
    // picks each of them in turn.
    for (int iFail = 0; iFail < 3; ++iFail) {
        for (const char* szName : {"one.xml", "two.xml", "config_all.xml"})
            ::DeleteFileW(WszFromUtf8(settings / szName).c_str());
        // A different number in every round, so the check on one.xml cannot be met by a value from
        // an earlier round.
        GeneralPrefs().SaveRecoveryInSeconds = 30 + iFail;
        SetConfigDirty();
        cWritesBeforeFailure = iFail;
        SetConfigWriteForTest(FailingWrite);
        SaveConfigurationIfModified();
        EXPECT_TRUE(FConfigDirty()) << iFail;
        SetConfigWriteForTest(nullptr);
        // Idle passes right after a failure wait; the close saves at once.
        SaveConfigurationIfModified();
        EXPECT_TRUE(FConfigDirty()) << iFail;
        SetAppRunState(appClosing);
        SaveConfigurationIfModified();
        SetAppRunState(appRunNormal);
        EXPECT_FALSE(FConfigDirty()) << iFail;
        EXPECT_NE(Read(settings / "one.xml").find("SaveRecoveryInSeconds=\"" + std::to_string(30 + iFail) + "\""),
                  std::string::npos)
            << iFail;
        EXPECT_TRUE(FFileExists(settings / "two.xml")) << iFail;
        EXPECT_EQ(Read(Master()), masterText) << iFail;
    }

    // A backup copy that fails is tried again at the next save.
    WriteMaster("config_all.xml", {});
    // Since the copy fails but the save goes on, this text is replaced without a backup. The next
    // save then backs up what it finds, which is the output of the first save. That is why the
    // backup is compared with second and not with before.
    const std::string before = ConfigText("<GeneralPreferences SaveRecoveryInSeconds=\"5\"/>");
    ASSERT_TRUE(FWriteWholeFile(All(), before));
    SetConfigCopyForTest(FailingCopy);
    ASSERT_TRUE(SaveConfiguration(nullptr, maskConfigAll, maskConfigAll));
    EXPECT_FALSE(FFileExists(settings / "Backup of config_all.xml"));
    SetConfigCopyForTest(nullptr);
    const std::string second = Read(All());
    ASSERT_TRUE(SaveConfiguration(nullptr, maskConfigAll, maskConfigAll));
    EXPECT_EQ(Read(settings / "Backup of config_all.xml"), second);

    // A master that names itself for the sections is not written over.
    WriteMaster("config_master.xml", {});
    const std::string self = Read(Master());
    // A save here would replace the master with a document of sections, so it has to report
    // failure and leave the file as it was.
    EXPECT_FALSE(SaveConfiguration(nullptr, maskConfigAll, maskConfigAll));
    EXPECT_EQ(Read(Master()), self);
}

// ---- Memory running out ----

// A failure at any allocation of a save writes nothing, or the whole document: a file saved short
// of its version attributes would not load at the next start.
TEST_F(ConfTest, AnAllocationFailureWhileSavingNeverWritesAShortFile)
{
    // A small key map: the sweep below fails every allocation in turn, and the standard map's
    // items alone would take thousands.
    const KeyBinding rgkb[] = {{66, kcCtrl | 'G'}, {91, kcCtrl | 'C'}};
    ASSERT_TRUE(KeyMapSetFromArray(GlobalKeyMap(), rgkb, 2));
    // Its destructor restores the standard key map on every way out of the test, including the
    // return made by a failed ASSERT.
    struct StandardKeysAgain {
        ~StandardKeysAgain() { KeyMapSetBuiltIn(GlobalKeyMap(), keyMapStandard); }
    } standardAgain;
    WriteMaster("0", {{"GeneralPreferences", "one.xml"}, {"Logging", "two.xml"}});
    ASSERT_TRUE(SaveConfiguration(nullptr, maskConfigAll, maskConfigAll));
    const std::string oldOne = Read(settings / "one.xml"), oldTwo = Read(settings / "two.xml");
    // One change in each part file, so that the old and the new text of both differ and a file can
    // be told to be one or the other.
    GeneralPrefs().SaveRecoveryInSeconds = 33;
    LoggingOpts().CheckingLevel = 3;
    const std::string ref = scratch / "ref.xml", out = scratch / "out.xml";
    ASSERT_TRUE(SaveConfiguration(ref.c_str(), maskConfigAll, maskConfigAll));
    const std::string want = Read(ref);
    ASSERT_TRUE(SaveConfiguration(nullptr, maskConfigAll, maskConfigAll));
    const std::string newOne = Read(settings / "one.xml"), newTwo = Read(settings / "two.xml");
    ASSERT_NE(newOne, oldOne);
    ASSERT_NE(newTwo, oldTwo);

    for (bool fParts : {false, true}) {
        bool fWhole = false;
        // Lets the allocation that fails move one further in each round, until a round passes in
        // which nothing failed. The limit of 50000 only stops a sweep that would never end; the
        // check after the loop rejects that case.
        for (int n = 0; n < 50000 && !fWhole; ++n) {
            ::DeleteFileW(WszFromUtf8(out).c_str());
            ASSERT_TRUE(FWriteWholeFile(settings / "one.xml", oldOne));
            ASSERT_TRUE(FWriteWholeFile(settings / "two.xml", oldTwo));
            int32_t cFailures = CHeapFailures();
            SetHeapFailCountdown(n, 2);   // the first failure, and the retry without the reserve
            int fSaved = SaveConfiguration(fParts ? nullptr : out.c_str(), maskConfigAll, maskConfigAll);
            // The countdown is turned off, the reserve set up again and the error cleared before
            // anything else runs, so that a round neither disturbs its own checks nor leaves the
            // next one short.
            SetHeapFailCountdown(0, 0);
            FHeapReserve();
            ErcClear();
            // An unchanged failure count means the save finished before reaching allocation n, so
            // the whole save has been covered.
            fWhole = CHeapFailures() == cFailures;
            if (fParts) {
                std::string one = Read(settings / "one.xml"), two = Read(settings / "two.xml");
                // After success the file must hold the new text. After failure either text will
                // do, because the parts are written one after another and this one may have been
                // finished before the failure. Any third content means a partly written file.
                EXPECT_TRUE(one == (fSaved ? newOne : oldOne) || (!fSaved && one == newOne)) << n;
                EXPECT_TRUE(two == (fSaved ? newTwo : oldTwo) || (!fSaved && two == newTwo)) << n;
            } else if (fSaved) {
                EXPECT_EQ(Read(out), want) << n;
            } else {
                EXPECT_FALSE(FFileExists(out)) << n;
            }
            EXPECT_TRUE(!fWhole || fSaved) << n;
        }
        EXPECT_TRUE(fWhole) << fParts;
    }
}

// A load that runs out of memory anywhere leaves its file as it was at the next save, or, when it
// did complete, the save keeps every setting it read.
TEST_F(ConfTest, AnAllocationFailureWhileLoadingLosesNoStoredSetting)
{
    const std::string text = ConfigText(
        "<GeneralPreferences SaveRecoveryInSeconds=\"42\" UseGlobalConfig=\"1\"/>"
        "<DisplayPreferences><GeneralDisplayOptions StatusBar=\"0\"/><OverviewOptions Scale=\"33\"/></DisplayPreferences>"
        "<Keymaps><Main><item Command=\"Go To Line...\" Keycode=\"(CA)K\"/></Main></Keymaps>");
    char sz[256];
    ConfigOverridePath(sz);   // the settings folder is known before memory runs short, as at start-up
    bool fWhole = false;
    for (int n = 0; n < 50000 && !fWhole; ++n) {
        ResetConfigStateForTest();
        ResetConfigurationDefaults();
        ASSERT_TRUE(FWriteWholeFile(All(), text));
        int32_t cFailures = CHeapFailures();
        SetHeapFailCountdown(n, 2);
        // May succeed or fail. What counts is the file after the save below: either it was not
        // written at all, or it still holds the four marked values from the three sections.
        int fLoaded = LoadConfigurationAtStart();
        SetHeapFailCountdown(0, 0);
        FHeapReserve();
        ErcClear();
        fWhole = CHeapFailures() == cFailures;
        EXPECT_TRUE(!fWhole || fLoaded) << n;
        // Forces a save attempt even though nothing was changed, since the save is where a
        // half-finished load would do its damage.
        SetConfigDirty();
        SaveConfigurationIfModified();
        std::string after = Read(All());
        if (after == text)
            continue;
        for (const char* szWant : {"SaveRecoveryInSeconds=\"42\"", "StatusBar=\"0\"", "Scale=\"33\"", "Keycode=\"(CA)K\""})
            EXPECT_NE(after.find(szWant), std::string::npos) << n << " " << szWant;
    }
    EXPECT_TRUE(fWhole);
}

// A settings folder too long a path for the master's name: nothing is loaded or saved, and no file
// lands in the current folder instead.
TEST_F(ConfTest, ASettingsFolderTooLongForTheMasterNeitherLoadsNorSaves)
{
    std::string deep = settings.Path();
    // "\config_master.xml" takes 18 characters, so the loop goes on while the folder has 237 or
    // fewer and adds 9 each time. It ends between 238 and 246: too long for the master's full
    // name, but still short enough for CreateDirectory, which refuses at 248.
    while (deep.size() + strlen("\\config_master.xml") <= 255) {
        deep += "\\dddddddd";
        ASSERT_TRUE(::CreateDirectoryW(WszFromUtf8(deep).c_str(), nullptr));
    }
    ASSERT_TRUE(FRegSetSz(HkeyAppPaths(), "SettingsDir", deep.c_str()));
    ClearFolderBlock();
    ResetConfigStateForTest();
    wchar_t wszCwd[MAX_PATH];
    ASSERT_TRUE(::GetCurrentDirectoryW(MAX_PATH, wszCwd));
    // A path that was cut to a bare file name would land in the current folder. Making scratch
    // current gives such a file a known place to be looked for. The old folder is set again before
    // the checks, as Windows does not remove a folder that is current.
    ASSERT_TRUE(::SetCurrentDirectoryW(WszFromUtf8(scratch.Path()).c_str()));
    EXPECT_FALSE(SaveConfiguration(nullptr, maskConfigAll, maskConfigAll));
    EXPECT_FALSE(LoadConfiguration(nullptr, maskConfigAll, maskConfigAll));
    char sz[256];
    ConfigOverridePath(sz);
    EXPECT_STREQ(sz, "");
    ::SetCurrentDirectoryW(wszCwd);
    for (const char* szName : {"config_master.xml", "config_all.xml"})
        EXPECT_FALSE(FFileExists(scratch / szName)) << szName;
}

// ---- Damaged documents, in a child process with a time limit ----

TEST_CHILD(ConfFuzz)
{
    // The folder chosen by the parent test. This process does not run the fixture's SetUp, so the
    // registry, cache and defaults are prepared here by hand. Exit codes 2 to 5 name the
    // preparation step or write that failed, and 100 and up the round in which a cut-off file was
    // altered.
    std::string dir = szArg;
    SetRegistryProductForTest(szTestProduct);
    if (!FInitRegistryKeys() || !FOpenAppRegistryKeys() || !FRegSetSz(HkeyAppPaths(), "SettingsDir", dir.c_str()))
        return 2;
    ClearFolderBlock();
    FInitDiskCache(1024);
    ResetConfigurationDefaults();
    std::string all = dir + "\\config_all.xml";
    if (!SaveConfiguration(all.c_str(), maskConfigAll, maskConfigAll))
        return 3;
    std::string text;
    if (!FReadWholeFile(all, &text))
        return 4;
    // The seed is fixed, so every run damages the documents in the same way and a failing round
    // can be repeated. The generator wraps in 32 bits, and its lowest 8 bits are dropped because
    // they repeat after very few steps.
    uint32_t seed = 48;
    auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xFFFFFF; };
    for (int i = 0; i < 300; ++i) {
        std::string damaged;
        if (i < 150) {
            // At least 21 characters are removed, which always reaches into the 23 of the closing
            // root tag. No text in this half is therefore a complete document.
            damaged = text.substr(0, next() % (text.size() - 20));
        } else {
            damaged = text;
            // Up to eight bytes are replaced, fewer when a position comes up twice. The literal
            // has exactly ten characters, counting the NUL and the \xff, which is where the 10
            // comes from.
            for (int k = 0; k < 8; ++k)
                damaged[next() % damaged.size()] = "<>\"=/&\0 x\xff"[next() % 10];
        }
        if (!FWriteWholeFile(all, damaged))
            return 5;
        ResetConfigStateForTest();
        ResetConfigurationDefaults();
        // The results of the load and the save are ignored: a changed byte may leave the document
        // readable, and then saving over it is right. For this half only a crash or a hang would
        // count.
        LoadConfiguration(nullptr, maskConfigAll, maskConfigAll);
        SaveConfiguration(nullptr, maskConfigAll, maskConfigAll);
        std::string after;
        FReadWholeFile(all, &after);
        // A cut-off document is never saved over.
        if (i < 150 && after != damaged)
            return 100 + i;
    }
    return 0;
}

TEST_F(ConfTest, TruncatedAndMutatedDocumentsLoadInTimeWithoutACrash)
{
    TempDir dir;
    // Run as a child so that a crash or an endless loop shows up as a result other than 0 instead
    // of ending the whole test program.
    EXPECT_EQ(RunChild("ConfFuzz", dir.Path(), 120000), 0);
}

}  // namespace

namespace {

// A configuration file named like a device ("con.xml") is written and read as a file, through
// the one open of a named file.
TEST_F(ConfTest, AConfigurationFileNamedLikeADeviceIsWrittenAndReadThroughTheOneOpen)
{
    // Windows takes "con" for the console even with an extension when the path is in its ordinary
    // form. The name works as a file only if each open uses the form from WszOpenForm, and the
    // delete at the end has to use it too.
    std::string path = scratch / "con.xml";
    // Must exist before the save, as it counts opens from then on. The checks ask for at least
    // one, so a save or load that opens the file more than once still passes.
    NamedOpens opens;
    ASSERT_TRUE(SaveConfiguration(path.c_str(), maskConfigAll, maskConfigAll));
    EXPECT_GE(opens.CWrites(path), 1);
    std::string bytes;
    ASSERT_TRUE(FReadWholeFile(path, &bytes));
    EXPECT_NE(bytes.find("<?xml"), std::string::npos) << "the file holds the configuration";
    ASSERT_TRUE(LoadConfiguration(path.c_str(), maskConfigAll, maskConfigAll));
    EXPECT_GE(opens.C(path, false), 1);
    ::DeleteFileW(WszOpenForm(path).c_str());
}

} // namespace
