// editenv.cpp: the document layer with the language table as the editor starts them, and a
// small test language standing in at the C, HTML and XML indexes.
#include <gtest/gtest.h>
#include "docenv.h"
#include "editfixture.h"
#include "doc/doc.h"
#include "doc/history.h"
#include "doc/mrk.h"
#include "doc/paste.h"
#include "lang/langman.h"
#include "shell/hubinit.h"
#include "toolbox/dlgalert.h"
#include "toolbox/file.h"
#include "toolbox/reg.h"
#include <cctype>
#include <cstring>

// Sets up what the editing tests share: the document layers, the language table and a small
// language installed at three indexes. The environment's SetUp starts these in that order before
// the first test, then runs Init and FinishInit on each language. The language answers from fixed
// word lists and by scanning a single line, so its results don't depend on other lines.
bool TestLang::Init(const char* szDisplayName, int ilangWant)
{
    if (!Lang::Init(szDisplayName, ilangWant))
        return false;
    fSmartIndent = 1;
    fCPreprocessor = ilangWant == 1;
    flags |= flangSmartTab;
    return true;
}

int TestLang::IndentKindOfWord(const char* szWord)
{
    for (const char* sz : {"if", "for", "while", "else", "do"})
        if (strcmp(szWord, sz) == 0)
            return 1;
    for (const char* sz : {"case", "default", "public", "private"})
        if (strcmp(szWord, sz) == 0)
            return 2;
    return 0;
}

// The cast matters because isalnum is undefined for negative values, which bytes of multi-byte
// characters can be where char is signed.
bool TestLang::IsIdentChar(char ch) { return isalnum(static_cast<unsigned char>(ch)) || ch == '_'; }

// After a "//" outside double quotes, or inside "/*" ... "*/" on the line.
bool TestLang::IsInComment(Doc* pdoc, int32_t ln, int ich)
{
    // The scan begins at the line's start and knows nothing of a comment opened on an earlier
    // line. In "a // b" index 2 is outside and index 3 is inside.
    std::string s = LineOf(pdoc, ln);
    bool fQuote = false;
    for (int i = 0; i < ich && i < static_cast<int>(s.size()); ++i) {
        if (s[i] == '"')
            fQuote = !fQuote;
        if (fQuote || i + 1 >= static_cast<int>(s.size()))
            continue;
        if (s[i] == '/' && s[i + 1] == '/')
            return true;
        if (s[i] == '/' && s[i + 1] == '*') {
            size_t end = s.find("*/", i + 2);
            if (end == std::string::npos || static_cast<int>(end) + 2 > ich)
                return true;
        }
    }
    return false;
}

namespace {

class EditEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // Comes first, so that alerts raised during startup are suppressed too.
        SuppressAlerts();
        StartDocLayers("CorlithEditTest\\4.0", true);
        ASSERT_TRUE(FInitLangTable());
        for (auto [ilang, sz] : {std::pair{ilangTestC, "C test"}, {ilangTestHtml, "HTML test"}, {ilangTestXml, "XML test"}}) {
            TestLang* plang = new TestLang;
            ASSERT_NE(plang, nullptr);
            ASSERT_TRUE(plang->Init(sz, ilang));
            ASSERT_TRUE(plang->FinishInit());
        }
    }
    void TearDown() override
    {
        FreeTempBuffer();
        StopDocLayers(true);
    }
};

// The initializer makes the registration run before main, and GoogleTest then owns and deletes the
// environment.
const auto* const env = ::testing::AddGlobalTestEnvironment(new EditEnvironment);

}  // namespace
