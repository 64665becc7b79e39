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

// The model of Join Lines: the lines a..b (a and the next when b is a) joined, each join
// dropping the blanks on both sides of the break for one space, an empty line simply removed;
// false, with r as far as it got, when a joined line would reach the longest line there is.
inline bool FBlank(char ch) { return ch == ' ' || ch == '\t'; }
inline bool FModelJoinLines(std::vector<std::string>& r, int32_t a, int32_t b)
{
    int cJoins = b > a ? b - a : 1;
    for (int i = 0; i < cJoins && a + 1 < static_cast<int32_t>(r.size()); ++i) {
        std::string first = r[static_cast<size_t>(a)], second = r[static_cast<size_t>(a) + 1];
        if (first.empty()) {
            r.erase(r.begin() + a);
            continue;
        }
        if (first.size() + second.size() >= 4092)
            return false;
        while (!first.empty() && FBlank(first.back()))
            first.pop_back();
        size_t k = 0;
        while (k < second.size() && FBlank(second[k]))
            ++k;
        r[static_cast<size_t>(a)] = first + " " + second.substr(k);
        r.erase(r.begin() + a + 1);
    }
    return true;
}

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
