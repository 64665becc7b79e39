// Beeps counted through the seam, the toolbox settings (edit-control keys, version text, the
// remote-access preferences in XML, the drawing scale) and the log file's descriptor and lock.
#include <gtest/gtest.h>
#include "testutil.h"
#include "toolbox/font.h"
#include "toolbox/sound.h"
#include "toolbox/toolbox.h"
#include "toolbox/xmldoc.h"
#include <string>
#include <vector>

namespace {

// Checks which sounds the beep functions ask for, then the toolbox settings and the log file.
// Sounds go through a hook that appends each requested type to this vector, so order and number
// can be compared without playing anything. The hook is a plain function and has no object to
// write to, which is why the vector is global and is cleared before each beep test. The settings
// tests also change state shared by the whole process, such as the key lookup and the font scale.
std::vector<UINT> beeps;
void RecordBeep(UINT type) { beeps.push_back(type); }

class BeepTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        beeps.clear();
        SetBeepHook(RecordBeep);
    }
    void TearDown() override
    {
        // Suspensions nest, and a test may end with some outstanding, so they are undone until
        // none is left. Otherwise later tests would record no beeps.
        while (FBeepsSuspended())
            ResumeBeeps();
        SetBeepHook(nullptr);
    }
};

TEST_F(BeepTest, BeepTimesPlaysAtMostTen)
{
    BeepTimes(25);
    // 25 requests are cut to 10, each of type 0xFFFFFFFF.
    EXPECT_EQ(beeps, std::vector<UINT>(10, 0xFFFFFFFF));
    beeps.clear();
    BeepTimes(2);
    EXPECT_EQ(beeps.size(), 2u);
    beeps.clear();
    SuspendBeeps();
    BeepTimes(3);
    EXPECT_TRUE(beeps.empty());
}

TEST_F(BeepTest, AlertKindsAndMuting)
{
    const UINT def = 0xFFFFFFFF, err = MB_ICONHAND, warn = MB_ICONEXCLAMATION;
    struct Case {
        int kind;
        std::vector<UINT> sounds;
    } cases[] = {
        {1, {}}, {2, {}}, {3, {err}}, {4, {err}}, {5, {err}}, {6, {warn}}, {7, {}}, {8, {}}, {9, {}}, {10, {}},
        {11, {def, warn}}, {12, {warn}}, {13, {def}}, {14, {}}, {-1, {}},
    };
    for (const Case& c : cases) {
        beeps.clear();
        BeepForAlert(c.kind);
        EXPECT_EQ(beeps, c.sounds) << c.kind;
    }
    beeps.clear();
    BeepError();
    EXPECT_EQ(beeps, std::vector<UINT>{err});
    beeps.clear();
    SuspendBeeps();
    SuspendBeeps();
    BeepForAlert(3);
    ResumeBeeps();
    // Two suspensions and one resume leave one in force, so this alert is still silent. Muted
    // alerts are dropped, not queued: after the last resume only the new one is recorded.
    BeepForAlert(11);
    EXPECT_TRUE(beeps.empty());
    ResumeBeeps();
    BeepForAlert(3);
    EXPECT_EQ(beeps, std::vector<UINT>{err});
}

TEST(ToolboxSettings, EditControlKeysAndVersionText)
{
    int32_t rgcmd[cToolboxCommands] = {};
    rgcmd[icmdToolboxCut] = 101;
    rgcmd[icmdToolboxCopy] = 102;
    rgcmd[icmdToolboxPaste] = 103;
    rgcmd[icmdToolboxUndo] = 104;
    SetToolboxCommands(rgcmd);
    EXPECT_EQ(KeyForEditControl(0x41), 0x41u);   // no key map
    // Stands in for a key map: keys 0x61 to 0x65 give commands 101 to 105, and other keys give 0.
    // Only 101 to 104 were registered above, so 0x65 comes back unchanged although it is bound.
    SetKeyMapLookup([](KeyCode kc) -> int32_t { return kc >= 0x61 && kc <= 0x65 ? 101 + (int32_t)(kc - 0x61) : 0; });
    EXPECT_EQ(KeyForEditControl(0x61), 0x40058u);
    EXPECT_EQ(KeyForEditControl(0x62), 0x40043u);
    EXPECT_EQ(KeyForEditControl(0x63), 0x40056u);
    EXPECT_EQ(KeyForEditControl(0x64), 0x4005Au);
    EXPECT_EQ(KeyForEditControl(0x65), 0x65u);   // bound to some other command
    EXPECT_EQ(KeyForEditControl(0x70), 0x70u);   // bound to nothing
    SetKeyMapLookup(nullptr);

    SetToolboxVersion("Dec 15 2026", 0x04000071);
    char sz[80];
    FormatVersionText(sz, sizeof sz);
    // The low part of the version is printed in decimal with four digits: 0x71 is 113, hence
    // "0113".
    EXPECT_STREQ(sz, "Version 4.00.0113 Built on Dec 15 2026");
    FormatProgramVersion(sz, sizeof sz);
    EXPECT_STREQ(sz, "4.00.0113");
    // A 12-byte buffer holds 11 characters and the NUL, so the text is cut after "Version 4.0".
    FormatVersionText(sz, 12);
    EXPECT_STREQ(sz, "Version 4.0");
    SetToolboxUserDataDir(std::string(300, 'u').c_str());
    EXPECT_EQ(strlen(SzToolboxUserDataDir()), 255u);
}

TEST(ToolboxSettings, RemoteAccessPreferencesRoundTrip)
{
    RemoteAccessPrefs rap;
    InitRemoteAccessPrefs(&rap);
    RemoteAccessPrefs def = rap;
    EXPECT_EQ(rap.fNoTransparent, 1);
    EXPECT_EQ(rap.scalePercent, 100);
    XmlNode* proot = XmlNode::Create("Config");
    ASSERT_NE(proot, nullptr);
    EXPECT_FALSE(FReadRemoteAccessPrefs(proot, &rap));   // no element: defaults stay
    EXPECT_EQ(memcmp(&rap, &def, sizeof rap), 0);

    RemoteAccessPrefs set = {0, 0, 1, 0, 1, 0, 1, 150, 1};
    ASSERT_TRUE(WriteRemoteAccessPrefs(proot, &set));
    XmlNode* pel = proot->FindChild("RemoteAccessPreferences");
    ASSERT_NE(pel, nullptr);
    EXPECT_EQ(pel->GetAttrInt("ScalePercent"), 150);
    EXPECT_EQ(pel->GetAttrInt("NoGradients"), 1);
    EXPECT_TRUE(FReadRemoteAccessPrefs(proot, &rap));
    EXPECT_EQ(memcmp(&rap, &set, sizeof rap), 0);

    // Only the attributes present replace their fields.
    XmlNode* ppartial = XmlNode::Create("Config");
    XmlNode* pchild = ppartial->AddChild("RemoteAccessPreferences");
    ASSERT_TRUE(pchild->FAddAttrInt("NoThemes", 1));
    // Goes back to the defaults first, since the earlier read left the other set of values here.
    rap = def;
    EXPECT_TRUE(FReadRemoteAccessPrefs(ppartial, &rap));
    RemoteAccessPrefs expected = def;
    expected.fNoThemes = 1;
    EXPECT_EQ(memcmp(&rap, &expected, sizeof rap), 0);
    ppartial->Delete();
    proot->Delete();

    ApplyRemoteScale(&set);
    EXPECT_EQ(SetFontScalePercent(0), 150);
    ApplyRemoteScale(&def);
    EXPECT_EQ(SetFontScalePercent(0), 100);
}

TEST(LogFd, LockedOnceAndAppending)
{
    TempDir dir;
    std::string path = dir / "COR4.LOG";
    int fd = FdOpenLogFile(path.c_str());
    ASSERT_GE(fd, 0);
    // The first descriptor still holds the lock, so this open fails. Closing it releases the lock,
    // and the next open succeeds and adds to the existing text.
    EXPECT_EQ(FdOpenLogFile(path.c_str()), -1);   // a second user takes the next name
    EXPECT_TRUE(FWriteLogText(fd, "first"));
    CloseLogFd(fd);
    fd = FdOpenLogFile(path.c_str());
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(FWriteLogText(fd, "second"));
    CloseLogFd(fd);
    std::string s;
    ASSERT_TRUE(FReadWholeFile(path, &s));
    EXPECT_EQ(s, "first\r\nsecond\r\n");
    EXPECT_EQ(FdOpenLogFile((dir / "no folder\\x.log").c_str()), -1);
}

} // namespace
