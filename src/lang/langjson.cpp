// langjson.cpp: the JSON language. Configured like a user language with built-in values; its
// symbols are the elements of the JSON reader's node tree.
#include "lang/langbase.h"
#include "doc/doc.h"
#include "doc/docfetch.h"
#include "symbols/tgl.h"
#include "symbols/ttm.h"
#include "toolbox/heap.h"
#include "toolbox/xmldoc.h"
#include "toolbox/xmlfile.h"
#include <cstring>
#include <iterator>

namespace {

const char* const rgszJsonReserved[] = {"true", "false", "null"};
const KeywordPair rgJsonKeywords[] = {
    {"(", 3}, {")", 3}, {"{", 3}, {"}", 3}, {"[", 3}, {"]", 3}, {",", 3}, {";", 3},
    {"true", 6}, {"false", 6}, {"null", 6},
};
constexpr int ttJsonElement = 34;   // "HTML or XML Element"

}  // namespace

bool LangJson::Init(const char* szDisplayName, int ilangWant)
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
    flags &= ~(flangDecorations | flangSmartTab | flangCommentStyles | flangCHex);
    flags |= flangNumbers;
    strcpy(szTokMacroFile, "json.tom");
    cReserved = static_cast<int32_t>(std::size(rgszJsonReserved));
    rgszReservedSrc = rgszJsonReserved;
    cKeywordPairs = static_cast<int32_t>(std::size(rgJsonKeywords));
    rgKeywordPairs = rgJsonKeywords;
    ranges.fCaseSensitive = 1;
    return FAddRangeFields(&ranges, rngMulti, false, "\"", "\"", -1, 0, 5, true);
}

void LangJson::InitParsePatterns() { flags &= ~flangRegexParse; }

bool LangJson::ParseFile(Tgl* ptgl, Doc* pdoc, int32_t, int, int32_t, int, bool fInterrupt)
{
    char* szText = DocCopyToBuffer(pdoc);
    if (!szText)
        return false;
    char szPath[256];
    GetDocPath(pdoc, szPath);
    XmlNode* proot = JsonParseText(szText, szPath, fInterrupt);
    FreePv(szText);
    if (!proot)
        return false;
    bool fOk = TglBuildFromXml(ptgl, proot, pdoc, fInterrupt) != 0;
    proot->Delete();
    return fOk;
}

void LangJson::GetCollapsibleTypes(Ttm* pttm) { TtmSetSingle(pttm, ttJsonElement); }

void LangJson::GetNestingTypes(Ttm* pttm) { TtmSetSingle(pttm, ttJsonElement); }
