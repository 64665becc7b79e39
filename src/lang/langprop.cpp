// langprop.cpp: the properties record and its XML form.
#include "lang/langprop.h"
#include "lang/cmtset.h"
#include "toolbox/heap.h"
#include "toolbox/stl.h"
#include "toolbox/xmldoc.h"
#include <cstring>

void InitLangProps(LangProps* pprops) { memset(pprops, 0, sizeof(*pprops)); }

void FreeLangProps(LangProps* pprops)
{
    FreeHstl(pprops->stlCustom);
    FreeRangeSet(pprops->pranges);
    InitLangProps(pprops);
}

namespace {

struct FlagAttr {
    const char* szName;
    size_t      off;
};

// The attribute order of the element; the Basic octal flag has no attribute.
const FlagAttr rgFlagAttr[] = {
    {"CaseSensitive", offsetof(LangProps, fCaseSensitive)},
    {"CPreprocessor", offsetof(LangProps, fCPreprocessor)},
    {"SmartIndent", offsetof(LangProps, fSmartIndent)},
    {"ContainsSourceCode", offsetof(LangProps, fContainsSource)},
    {"SyntaxFormatting", offsetof(LangProps, fSyntax)},
    {"UseRegexParsing", offsetof(LangProps, fRegexParse)},
    {"SyntaxDecorations", offsetof(LangProps, fDecorations)},
    {"CommentStyles", offsetof(LangProps, fCommentStyles)},
    {"AllowSmartTab", offsetof(LangProps, fSmartTab)},
    {"DetectNumbers", offsetof(LangProps, fNumbers)},
    {"CHexNum", offsetof(LangProps, fCHex)},
    {"IntelHexNum", offsetof(LangProps, fIntelHex)},
    {"MotorolaHexNum", offsetof(LangProps, fMotorolaHex)},
    {"BasicHexNum", offsetof(LangProps, fBasicHex)},
    {"IntelOctalNum", offsetof(LangProps, fIntelOctal)},
    {"QOctalNum", offsetof(LangProps, fQOctal)},
};

int32_t* PfOf(LangProps* pprops, size_t off) { return reinterpret_cast<int32_t*>(reinterpret_cast<char*>(pprops) + off); }

}  // namespace

bool FReadLangPropsXml(LangProps* pprops, const XmlNode* pnode)
{
    InitLangProps(pprops);
    pnode->FGetAttr("Name", pprops->szName, 63);
    pnode->FGetAttr("Comment", pprops->szComment, 255);
    for (const FlagAttr& fa : rgFlagAttr) {
        int32_t nDefault = strcmp(fa.szName, "UseRegexParsing") == 0 ? 1 : 0;
        *PfOf(pprops, fa.off) = pnode->GetAttrIntOr(fa.szName, nDefault) ? 1 : 0;
    }
    pnode->FGetAttr("NonAlphaNumIdentChars", pprops->szIdentExtra, 31);
    pprops->pranges = PrangesetReadXml(pnode);
    if (!pprops->pranges) {
        FreeLangProps(pprops);
        return false;
    }
    return true;
}

void WriteLangPropsXml(const LangProps* pprops, XmlNode* pnode)
{
    pnode->FAddAttr("Name", pprops->szName);
    pnode->FAddAttr("Comment", pprops->szComment);
    for (const FlagAttr& fa : rgFlagAttr)
        pnode->FAddAttrInt(fa.szName, *PfOf(const_cast<LangProps*>(pprops), fa.off) ? 1 : 0);
    pnode->FAddAttr("NonAlphaNumIdentChars", pprops->szIdentExtra);
    pnode->AddChild("CustomParsing");
    if (pprops->pranges)
        WriteRangeSetXml(pprops->pranges, pnode);
}
