// langmakf.cpp: the Makefile language. Configured like a user language with built-in values;
// targets and assignments are found by four built-in expressions of the own pattern syntax.
#include "lang/langbase.h"
#include "lang/langprop.h"
#include "toolbox/stl.h"
#include <cstring>
#include <iterator>

namespace {

const char* const rgszMakeReserved[] = {"!if", "!else", "!endif"};
const KeywordPair rgMakeKeywords[] = {
    {"(", 3}, {")", 3}, {"{", 3}, {"}", 3}, {"[", 3}, {"]", 3}, {",", 3}, {";", 3},
    {"&", 2}, {"*", 2}, {"/", 2}, {"\\", 2}, {"+", 2}, {"-", 2}, {"^", 2}, {"=", 2}, {"<", 2}, {"<=", 2},
    {">", 2}, {">=", 2}, {"<>", 2},
    {"!IF", 16}, {"!IFDEF", 16}, {"!IFNDEF", 16}, {"!ELSE", 16}, {"!ELSEIF", 16}, {"!ENDIF", 16},
    {"!INCLUDE", 16}, {"!MESSAGE", 16}, {"!include", 16},
};

constexpr int ttLabel = 16;
constexpr int ttVariable = 5;

// A target line is a name at the line start followed by ':' and no '='; an assignment a name
// followed by '=' or ":=". The second target form never matches a line the first one does not.
const struct {
    const char* szPattern;
    int tt;
} rgMakePatterns[] = {
    {"^\\([a-zA-Z][a-zA-Z0-9_.]*\\)\\w*:$", ttLabel},
    {"^\\([a-zA-Z][a-zA-Z0-9_.]*\\)\\w*:[^=]", ttLabel},
    {"^\\w*\\([a-zA-Z][a-zA-Z0-9_]*\\)\\w*=", ttVariable},
    {"^\\w*\\([a-zA-Z][a-zA-Z0-9_]*\\)\\w*:=", ttVariable},
};

}  // namespace

bool LangMakefile::Init(const char* szDisplayName, int ilangWant)
{
    if (!Lang::Init(szDisplayName, ilangWant))
        return false;
    kind = langkBuiltin;
    strcpy(szIdentExtra, "_$!");
    fCaseSensitive = 1;
    fCPreprocessor = 0;
    fSmartIndent = 0;
    fContainsSource = 1;
    InitParsePatterns();
    flags &= ~(flangDecorations | flangSmartTab);
    flags |= flangCommentStyles | flangCHex | flangNumbers;
    strcpy(szTokMacroFile, "Makefile.tom");
    cReserved = static_cast<int32_t>(std::size(rgszMakeReserved));
    rgszReservedSrc = rgszMakeReserved;
    cKeywordPairs = static_cast<int32_t>(std::size(rgMakeKeywords));
    rgKeywordPairs = rgMakeKeywords;
    ranges.fCaseSensitive = 1;
    return FAddRangeFields(&ranges, rngLine, false, "#", "", -1, 0, 95, true) &&
           FAddRangeFields(&ranges, rngMulti, false, "\"", "\"", -1, 0, 5, true);
}

void LangMakefile::InitParsePatterns()
{
    if (stlCustom)
        EmptyStl(stlCustom);
    else if (!(stlCustom = HstlNew(4)))
        return;
    flags |= flangRegexParse;
    for (const auto& pat : rgMakePatterns)
        if (!FAppendSzInStl(stlCustom, pat.szPattern, ValOfPattern(pat.tt, 0)))
            return;
}
