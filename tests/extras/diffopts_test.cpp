// The File Compare options section: the written order and defaults, absent keys, the version
// that resets the diff command, and a diff command that comes with a project's files.
#include <gtest/gtest.h>
#include "extras/extconf.h"
#include "toolbox/dlgalert.h"
#include "toolbox/xmldoc.h"
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Checks how the File Compare options travel between the global options struct and an XML section
// element. Each test builds a ConfigDoc in memory, passes its section to the writer or reader, and
// looks at the global struct afterwards. The fixture puts defaults into that struct before a test
// and the earlier values back after it, so a test may overwrite it freely. Questions to the user
// are answered by a hook that records the text asked.
struct XmlFree {
    void operator()(XmlNode* p) const { p->Delete(); }
};

// A configuration document of the given version whose FileCompareWindow element gets attrs.
struct ConfigDoc {
    std::unique_ptr<XmlNode, XmlFree> proot;
    // Points into the tree under proot, so it is good only as long as this ConfigDoc lives; only
    // the root is deleted.
    XmlNode* psection = nullptr;
    ConfigDoc(VersionWord ver, const std::vector<std::pair<const char*, const char*>>& attrs)
    {
        proot.reset(XmlNode::Create("CorlithConfiguration"));
        proot->FAddAttrVersion("AppVer", ver);
        psection = proot->AddChild("FileCompareWindow");
        for (const auto& a : attrs)
            psection->FAddAttr(a.first, a.second);
    }
};

class DiffOptionsTest : public ::testing::Test {
protected:
    FileCompareOptions saved;
    void SetUp() override
    {
        // The copy must be taken before the defaults overwrite the global, or TearDown would
        // restore the defaults instead.
        saved = FileCompareOpts();
        SetFileCompareDefaults(&FileCompareOpts());
    }
    void TearDown() override
    {
        FileCompareOpts() = saved;
        SetAlertAnswerForTest(nullptr);
    }
};

TEST_F(DiffOptionsTest, DefaultsGoOutInOrderAndComeBack)
{
    ConfigDoc doc(0x04000113, {});
    ASSERT_TRUE(FWriteExtrasSection(ExtrasSection::FileCompareWindow, doc.psection));
    std::vector<std::string> names;
    // A section without attributes leaves names empty, so the comparison below fails instead of a
    // null pointer being followed.
    for (const XmlNode* pa = doc.psection->attrs ? doc.psection->attrs->firstChild : nullptr; pa; pa = pa->next)
        names.push_back(pa->name);
    EXPECT_EQ(names, (std::vector<std::string>{"IsVisible", "IsLocked", "ViewLineNumbers", "ShowOverview", "ShowScrollBar",
                                               "ShowNestingLines", "PercentScale", "BackColor", "ShowSymbolPane",
                                               "SymbolPaneWidth", "DiffCmdLine", "AllowEdits"}));
    char sz[300];
    ASSERT_TRUE(doc.psection->FGetAttr("DiffCmdLine", sz, 299));
    EXPECT_STREQ(sz, "\"%PROGRAM_DIR%\\cordiff.exe\" -C -b -n");
    // Copied before the memset wipes the global. After the wipe, a nonzero value can only have
    // come from the section just written.
    FileCompareOptions want = FileCompareOpts();
    memset(&FileCompareOpts(), 0, sizeof(FileCompareOptions));
    ReadExtrasSection(ExtrasSection::FileCompareWindow, doc.psection);
    const FileCompareOptions& got = FileCompareOpts();
    EXPECT_EQ(got.ViewLineNumbers, 1);
    EXPECT_EQ(got.PercentScale, 100);
    EXPECT_EQ(got.BackColor, want.BackColor);
    EXPECT_EQ(got.SymbolPaneWidth, want.SymbolPaneWidth);
    EXPECT_STREQ(got.DiffCmdLine, want.DiffCmdLine);
    EXPECT_EQ(got.ShowSymbolPane, 1);
}

TEST_F(DiffOptionsTest, AbsentKeysAndOldFiles)
{
    ConfigDoc doc(0x04000113, {{"PercentScale", "50"}, {"DiffCmdLine", "mydiff.exe"}});
    // These three start at the opposite of what is expected below, which shows that the reader
    // sets absent keys and does not merely leave the old values.
    FileCompareOpts().ViewLineNumbers = 1;
    FileCompareOpts().AllowEdits = 1;
    FileCompareOpts().ShowOverview = 0;
    ReadExtrasSection(ExtrasSection::FileCompareWindow, doc.psection);
    EXPECT_EQ(FileCompareOpts().PercentScale, 50);
    EXPECT_EQ(FileCompareOpts().ViewLineNumbers, 0);   // absent integer keys read as 0 ...
    EXPECT_EQ(FileCompareOpts().AllowEdits, 0);
    EXPECT_EQ(FileCompareOpts().ShowOverview, 1);      // ... these four as 1
    EXPECT_STREQ(FileCompareOpts().DiffCmdLine, "mydiff.exe");
    // One version below the first that keeps its command. The options still hold "mydiff.exe" from
    // the read above, so finding the default shows that the reader replaced it.
    ConfigDoc old(0x04000036, {{"DiffCmdLine", "mydiff.exe"}});
    ReadExtrasSection(ExtrasSection::FileCompareWindow, old.psection);
    EXPECT_STREQ(FileCompareOpts().DiffCmdLine, szDiffCmdLineDefault);
    ConfigDoc first(0x04000037, {{"DiffCmdLine", "mydiff.exe"}});
    ReadExtrasSection(ExtrasSection::FileCompareWindow, first.psection);
    EXPECT_STREQ(FileCompareOpts().DiffCmdLine, "mydiff.exe");
}

std::string strAsked;
int answerGiven;
// The caller sets answerGiven before the read and looks at strAsked after it; an empty strAsked
// means that no question came up.
int Answer(const char* sz, int, int)
{
    strAsked = sz;
    return answerGiven;
}

TEST_F(DiffOptionsTest, AProjectsDiffCommandIsTakenOnlyWhenTheUserSaysSo)
{
    ConfigDoc doc(0x04000113, {{"DiffCmdLine", "evil.exe -x"}, {"PercentScale", "75"}});
    // Alerts suppressed (the tests' state): refused, the rest of the section read.
    ReadExtrasSection(ExtrasSection::FileCompareWindow, doc.psection, "C:\\proj\\config_all.xml");
    // The path argument marks the section as a project's. Without it, as in the tests above, the
    // command is taken with no question.
    EXPECT_STREQ(FileCompareOpts().DiffCmdLine, szDiffCmdLineDefault);
    EXPECT_EQ(FileCompareOpts().PercentScale, 75);
    int cResumed = 0;
    // Suppression can be several levels deep, so the levels undone are counted and the same number
    // is put back at the end.
    while (FAlertsSuppressed()) {
        ResumeAlerts();
        ++cResumed;
    }
    SetAlertAnswerForTest(Answer);
    // IDNO has to come first: it leaves the default in place, so the IDYES pass is asked again.
    // After a yes the command would already be in use and raise no question.
    for (int answer : {IDNO, IDYES}) {
        strAsked.clear();
        answerGiven = answer;
        ReadExtrasSection(ExtrasSection::FileCompareWindow, doc.psection, "C:\\proj\\config_all.xml");
        EXPECT_EQ(strAsked, "The project file C:\\proj\\config_all.xml sets the diff command to:\n\nevil.exe -x\n\n"
                            "Do you want to use it?");
        EXPECT_STREQ(FileCompareOpts().DiffCmdLine, answer == IDYES ? "evil.exe -x" : szDiffCmdLineDefault);
    }
    // The same command again is no question.
    strAsked.clear();
    ReadExtrasSection(ExtrasSection::FileCompareWindow, doc.psection, "C:\\proj\\config_all.xml");
    EXPECT_EQ(strAsked, "");
    SetAlertAnswerForTest(nullptr);
    while (cResumed-- > 0)
        SuppressAlerts();
}

}  // namespace
