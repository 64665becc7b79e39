// langprop.h: the properties record that carries a language's settings between the language
// objects, the "Language" XML element and the language dialogs.
#pragma once
#include <cstdint>

struct Stl;
struct RangeSet;
struct XmlNode;

struct LangProps {
    char    szName[64];
    char    szComment[256];
    int32_t kind;
    int32_t fCaseSensitive, fDecorations, fCPreprocessor, fSmartIndent, fContainsSource, fSyntax;
    int32_t fCommentStyles, fCHex, fIntelHex, fMotorolaHex, fBasicHex, fBasicOctal, fIntelOctal, fQOctal;
    int32_t fRegexParse, fNumbers, fSmartTab;
    char    szIdentExtra[32];
    Stl*    stlCustom;     // custom parsing expressions or null (owned by the record)
    RangeSet* pranges;     // comment and range set or null (owned by the record)
};

void InitLangProps(LangProps* pprops);   // zero
void FreeLangProps(LangProps* pprops);   // frees the lists; the record stays, zeroed
// Reads the attributes and "Ranges" of a "Language" element; false when out of memory (the
// record is then freed). Custom parsing expressions are not read here.
bool FReadLangPropsXml(LangProps* pprops, const XmlNode* pnode);
void WriteLangPropsXml(const LangProps* pprops, XmlNode* pnode);
