// editfixture.h: a document shown in a test source window, with its own document-type options,
// typed into through the typing engine; error sounds are counted.
#pragma once
#include <gtest/gtest.h>
#include "docfixture.h"
#include "commands/cmd.h"
#include "commands/cmdedit.h"
#include "display/swedit.h"
#include "doc/typing.h"
#include "lang/langbase.h"
#include "shell/config.h"
#include "shell/dta.h"
#include "shell/main.h"
#include "toolbox/heap.h"
#include "toolbox/sound.h"
#include <string>
#include <vector>

constexpr int ilangTestC = 1;
constexpr int ilangTestHtml = 8;
constexpr int ilangTestXml = 19;

// Smart indentation, smart Tab, C-like comments ("//", "/* */") and the C indent words; the
// C-preprocessor flag at the C index.
class TestLang : public Lang {
public:
    bool Init(const char* szDisplayName, int ilangWant) override;
    int  IndentKindOfWord(const char* szWord) override;
    bool IsIdentChar(char ch) override;
    bool IsInComment(Doc* pdoc, int32_t ln, int ich) override;
};

// The position of offset ib in a text whose lines are joined by '\n'.
inline LnIch PosOfOffset(const std::string& s, size_t ib)
{
    LnIch pos{0, 0};
    for (size_t i = 0; i < ib; ++i) {
        if (s[i] == '\n') {
            ++pos.ln;
            pos.ich = 0;
        } else {
            ++pos.ich;
        }
    }
    return pos;
}

inline int& ErrorBeeps()
{
    static int c = 0;
    return c;
}
inline void CountBeep(UINT type)
{
    if (type == MB_ICONHAND)
        ++ErrorBeeps();
}

class EditTest : public ::testing::Test {
protected:
    Sw sw{};
    DocPtr doc;
    DocTypeOptions dt{};

    void SetUp() override
    {
        ResetConfigurationDefaults();
        EditOpts().BounceParens = 0;
        // The cases were written with Smart Tab on and pasted whole lines left unselected.
        EditOpts().UseSmartTab = 1;
        EditOpts().SelectLinesAfterPaste = 0;
        SetBouncePauseForTest(0);
        SetBeepHook(CountBeep);
        ErrorBeeps() = 0;
        GetDocType(0, &dt);
        dt.AutoInsertPairs = 1;
        dt.AutoIndentMode = 1;
        dt.ExpandTabs = 1;
        dt.TabWidth = 4;
        dt.IndentOpenBrace = 0;
        dt.IndentCloseBrace = 0;
        dt.AllowSmartPaste = 1;
    }
    void TearDown() override
    {
        CommitTyping();
        SetTypingMode(false);
        SwRemoveWindow(&sw);
        doc.reset();
        SetBeepHook(nullptr);
        ResetConfigurationDefaults();
    }
    // Shows the lines in the window with the options in dt, the caret at (ln, ich).
    Doc* Open(const std::vector<std::string>& lines, int ilang = 0, bool fFinalEol = false)
    {
        CommitTyping();
        SwRemoveWindow(&sw);
        doc = PdocFromLines(lines, fFinalEol);
        if (!doc)
            return nullptr;
        SetFlagBits(&doc->flags, fDocFinalEol, fFinalEol);
        doc->ilang = ilang;
        doc->lang = PlangOfIlang(ilang);
        return Show();
    }
    // Shows doc in the window with the options in dt (the window shows nothing before).
    Doc* Show()
    {
        ApplyOptions();
        sw = Sw{};
        sw.pdoc = doc.get();
        sw.sel.doc = doc.get();
        sw.dxChar = 10;
        sw.grf = fSwMdi;
        SwAddWindow(&sw);
        return doc.get();
    }
    void ApplyOptions()
    {
        FreeH(doc->hDocTypeOverride);
        doc->hDocTypeOverride = HAllocCopy(sizeof(DocTypeOptions), &dt);
    }
    void Caret(int32_t ln, int ich) { SwSetSel(&sw, ln, ich, ln, ich); }
    void Type(const std::string& s)
    {
        for (unsigned char ch : s)
            TypeChar(ch);
    }
    std::string Text() { return TextOf(doc.get()); }
    std::string CaretAt() { return std::to_string(sw.sel.lnFirst) + "," + std::to_string(sw.sel.ichFirst); }
};

// Commands through the run path with the application running; the clipboard is a document of
// the test's own, and a drag-line sequence ends with the test.
class EditCmdFixture : public EditTest {
protected:
    void SetUp() override
    {
        EditTest::SetUp();
        ASSERT_TRUE(InitCmdTable());
        stateWas = AppRunState();
        SetAppRunState(appRunNormal);
        clip = PdocFromLines({"old clip"});
        pdocClipWas = pdocClipboard;
        pdocClipboard = clip.get();
    }
    void TearDown() override
    {
        EndDragLineSequence();
        pdocClipboard = pdocClipWas;
        clip.reset();
        SetAppRunState(stateWas);
        pdocCurrent = nullptr;
        EditTest::TearDown();
    }
    // The command's handler result through the run path.
    int Run(int icmd)
    {
        RunCmd(icmd, cmdsrcKey);
        return LastCmdResult();
    }
    DocPtr clip;
    Doc* pdocClipWas = nullptr;
    int32_t stateWas = 0;
};
