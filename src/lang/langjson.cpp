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
#include <new>
#include <vector>

namespace {

const char* const rgszJsonReserved[] = {"true", "false", "null"};
const KeywordPair rgJsonKeywords[] = {
    {"(", 3}, {")", 3}, {"{", 3}, {"}", 3}, {"[", 3}, {"]", 3}, {",", 3}, {";", 3},
    {"true", 6}, {"false", 6}, {"null", 6},
};
constexpr int ttJsonElement = 34;   // "HTML or XML Element"

// The document's text for the reader: CR LF after each line except after a piece the loader cut
// from a longer line (a minified file is one such line), so that a token cut there reads whole.
// rgibLine gets the offset of every line in the text. Null when memory is short.
char* SzJsonText(Doc* pdoc, std::vector<int64_t>* prgibLine)
{
    int64_t cb = CbOfDoc(pdoc) + 2 * int64_t(pdoc->cln) + 1;
    if (cb > 0x7FFFFFF0)
        return nullptr;
    try {
        prgibLine->resize(pdoc->cln);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    char* pb = static_cast<char*>(PvAllocNoZero(static_cast<uint32_t>(cb)));
    if (!pb)
        return nullptr;
    char* p = pb;
    const int crun = CrunOfDoc(pdoc);
    int irun = 0;
    for (int32_t ln = 0; ln < pdoc->cln; ++ln) {
        while (irun + 1 < crun && PrunOfDoc(pdoc, irun + 1)->lnFirst <= ln)
            ++irun;
        (*prgibLine)[ln] = p - pb;
        int cch;
        DocFetchRaw(pdoc, ln, p, &cch);
        p += cch;
        bool fPiece = (PrunOfDoc(pdoc, irun)->bits & runSplitEnd) && irun + 1 < crun &&
                      PrunOfDoc(pdoc, irun + 1)->lnFirst == ln + 1;
        if (!fPiece) {
            *p++ = '\r';
            *p++ = '\n';
        }
    }
    *p = 0;
    return pb;
}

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
    std::vector<int64_t> rgibLine;
    char* szText = SzJsonText(pdoc, &rgibLine);
    if (!szText)
        return false;
    char szPath[256];
    GetDocPath(pdoc, szPath);
    XmlNode* proot = JsonParseText(szText, szPath, fInterrupt);
    FreePv(szText);
    if (!proot)
        return false;
    bool fOk = TglBuildFromXml(ptgl, proot, pdoc, fInterrupt, rgibLine.data(), true) != 0;
    proot->Delete();
    return fOk;
}

void LangJson::GetCollapsibleTypes(Ttm* pttm) { TtmSetSingle(pttm, ttJsonElement); }

void LangJson::GetNestingTypes(Ttm* pttm) { TtmSetSingle(pttm, ttJsonElement); }
