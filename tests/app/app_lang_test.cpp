// corlith4 on a Visual Basic, an x86 assembler and a VHDL file: each shows its keywords and comments
// in their colours, and Jump To Definition on a call lands on the definition, where a typed "#"
// is saved.
#include <gtest/gtest.h>
#include <windows.h>
#include "testutil.h"
#include "apprun.h"
#include "appfixture.h"
#include "toolbox/keyinp.h"
#include <string>
#include <vector>

namespace {

std::vector<std::string> SplitCrlf(const std::string& text)
{
    std::vector<std::string> lines;
    size_t ib = 0;
    while (ib <= text.size()) {
        size_t ibEnd = text.find("\r\n", ib);
        if (ibEnd == std::string::npos) {
            if (ib < text.size())
                lines.push_back(text.substr(ib));
            break;
        }
        lines.push_back(text.substr(ib, ibEnd - ib));
        ib = ibEnd + 2;
    }
    return lines;
}

std::string JoinCrlf(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text;
}

class AppLangTest : public AppTest {};

TEST_F(AppLangTest, ThreeMoreLanguagesShowTheirStylesAndJumpToTheirDefinitions)
{
    const struct {
        const char* szName;
        std::vector<std::string> lines;
        int lnCall, ichCall;   // the caret on the call
        int lnDef;             // the definition's line, "#" typed at the start of its name
        const char* szDefAfter;
    } cases[] = {
        {"mod.bas",
         {"Attribute VB_Name = \"Module1\"", "' A comment line", "Sub Helper()", "    Dim x As Integer", "    x = 1",
          "End Sub", "Sub Main()", "    Helper", "End Sub"},
         7, 6, 2, "Sub #Helper()"},
        {"prog.asm",
         {"; A comment line", "TITLE demo", ".code", "helper proc near", "    ret", "helper endp", "start proc",
          "    call helper", "    ret", "start endp", "end"},
         7, 11, 3, "#helper proc near"},
        // The call reaches the body, passing over the package's prototype.
        {"pkg.vhd",
         {"-- A comment line", "package p is", "  function twice(a : integer) return integer;", "end package p;",
          "package body p is", "  function twice(a : integer) return integer is", "  begin", "    return a + a;",
          "  end function twice;", "  constant four : integer := twice(2);", "end package body p;"},
         9, 31, 5, "  function #twice(a : integer) return integer is"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.szName);
        const std::string path = dir.Make(c.szName, JoinCrlf(c.lines));
        App app;
        ASSERT_TRUE(app.FStart(c.szName, dir.Path()));
        HWND hwnd = app.HwndWaitFrame();
        ASSERT_NE(hwnd, nullptr);
        HWND hwndSw = HwndSourceWindow(hwnd, c.szName);
        ASSERT_NE(hwndSw, nullptr);
        // The keyword colour of the default sheet (green) and the comment colour (purple).
        int cKeyword = 0, cComment = 0;
        for (int k = 0; k < 50 && (cKeyword < 10 || cComment < 10); ++k) {
            ::Sleep(100);
            cKeyword = CPixelsOfColor(hwndSw, RGB(0, 0x80, 0));
            cComment = CPixelsOfColor(hwndSw, RGB(0x80, 0, 0x80));
        }
        EXPECT_GE(cKeyword, 10) << "keywords in their colour";
        EXPECT_GE(cComment, 10) << "the comment line in its colour";
        if (const char* szShots = getenv("COR_SHOT_PAUSE"))   // a moment to take a screenshot by hand
            ::Sleep((DWORD)atoi(szShots));
        std::vector<KeyCode> keys = {kcCtrl | kcNonChar | VK_HOME};
        keys.insert(keys.end(), c.lnCall, kcNonChar | VK_DOWN);
        keys.insert(keys.end(), c.ichCall, kcNonChar | VK_RIGHT);
        keys.push_back(kcCtrl | '=');
        for (KeyCode kc : keys)
            ::SendMessageTimeoutW(hwndSw, msgCommandKey, kc, 0, SMTO_ABORTIFHUNG, 10000, nullptr);
        // The jump selects the name: Left puts the caret at its start.
        for (KeyCode kc : {kcNonChar | VK_LEFT, (KeyCode)'#', kcCtrl | 'S'})
            ::SendMessageTimeoutW(hwndSw, msgCommandKey, kc, 0, SMTO_ABORTIFHUNG, 10000, nullptr);
        ::SendMessageTimeoutW(hwnd, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, nullptr);
        ::PostMessageW(hwnd, WM_CLOSE, 0, 0);
        EXPECT_EQ(app.WaitExit(), 0);
        std::string got;
        ASSERT_TRUE(FReadWholeFile(path, &got));
        std::vector<std::string> want = c.lines;
        want[c.lnDef] = c.szDefAfter;
        EXPECT_EQ(SplitCrlf(got), want) << got;
    }
}

}  // namespace
