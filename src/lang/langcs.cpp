// langcs.cpp: the C# language, the C family's settings with C#'s own words.
#include "lang/langbase.h"
#include "toolbox/strings.h"
#include <cstring>
#include <iterator>

namespace {

// Sets up C# as a variation of the C language object: LangCsharp::Init lets LangC::Init do the
// common work, then points the object at the two static tables here and sets its token macro file
// name and base-class word. One table holds the reserved words, the other pairs words and
// punctuation with a number. The object keeps plain pointers with separate counts, so pointer and
// count must be changed together.
const char* const rgszReservedCs[] = {
    "abstract", "as", "async", "await", "base", "bool", "break", "byte", "case", "catch", "char", "checked",
    "class", "const", "continue", "decimal", "default", "delegate", "do", "double", "else", "enum", "event",
    "explicit", "extern", "false", "finally", "fixed", "float", "for", "foreach", "get", "goto", "if",
    "implicit", "in", "int", "interface", "internal", "is", "lock", "long", "namespace", "new", "null",
    "object", "operator", "out", "override", "params", "partial", "private", "protected", "public",
    "readonly", "ref", "return", "sbyte", "sealed", "set", "short", "sizeof", "stackalloc", "static",
    "string", "struct", "switch", "this", "throw", "true", "try", "typeof", "uint", "ulong", "unchecked",
    "unsafe", "ushort", "using", "var", "virtual", "void", "where", "while", "yield",
};
// Wider than the reserved list: punctuation, preprocessor directives and attribute names such as
// dllimport stand here too. The directives are split, #if and #define taking 16 while #region and
// #line take 6.
const KeywordPair rgkwCs[] = {
    {"(", 3}, {")", 3}, {"{", 3}, {"}", 3}, {"[", 3}, {"]", 3}, {",", 3}, {";", 3},
    {"#if", 16}, {"#else", 16}, {"#elif", 16}, {"#ifdef", 16}, {"#ifndef", 16}, {"#define", 16},
    {"#endif", 16},
    {"#undef", 6}, {"#warning", 6}, {"#error", 6}, {"#line", 6}, {"#region", 6}, {"#endregion", 6},
    {"async", 6}, {"await", 6}, {"abstract", 6}, {"enum", 6}, {"long", 6}, {"stackalloc", 6}, {"as", 6},
    {"event", 6}, {"namespace", 6}, {"static", 6}, {"base", 6}, {"explicit", 6}, {"new", 6}, {"string", 6},
    {"bool", 6}, {"extern", 6}, {"struct", 6}, {"object", 6}, {"byte", 6}, {"finally", 6}, {"operator", 6},
    {"this", 6}, {"fixed", 6}, {"out", 6}, {"float", 6}, {"override", 6}, {"char", 6}, {"params", 6},
    {"checked", 6}, {"private", 6}, {"typeof", 6}, {"class", 6}, {"protected", 6}, {"uint", 6}, {"const", 6},
    {"public", 6}, {"ulong", 6}, {"implicit", 6}, {"readonly", 6}, {"unchecked", 6}, {"decimal", 6},
    {"in", 6}, {"ref", 6}, {"unsafe", 6}, {"int", 6}, {"ushort", 6}, {"delegate", 6}, {"interface", 6},
    {"sbyte", 6}, {"using", 6}, {"internal", 6}, {"sealed", 6}, {"virtual", 6}, {"double", 6}, {"is", 6},
    {"short", 6}, {"void", 6}, {"lock", 6}, {"sizeof", 6}, {"where", 6}, {"get", 6}, {"set", 6}, {"var", 6},
    {"AttributeUsage", 6}, {"conditional", 6}, {"comimport", 6}, {"dispid", 6}, {"dllimport", 6}, {"guid", 6},
    {"in", 6}, {"interfacetype", 6}, {"marshal", 6}, {"out", 6}, {"returnshresult", 6}, {"structlayout", 6},
    {"structoffset", 6}, {"nonserialized", 6}, {"serializable", 6}, {"obsolete", 6}, {"partial", 6},
    {"yield", 6},
    {"null", 11},
    {"break", 7}, {"switch", 7}, {"case", 7}, {"throw", 7}, {"catch", 7}, {"for", 7}, {"try", 7},
    {"foreach", 7}, {"goto", 7}, {"if", 7}, {"continue", 7}, {"default", 7}, {"return", 7}, {"do", 7},
    {"else", 7}, {"while", 7},
    {"false", 9}, {"true", 9},
};

}  // namespace

bool LangCsharp::Init(const char* szDisplayName, int ilangWant)
{
    // The base runs first so that the assignments below have the last word over anything it put in
    // the same fields. On failure nothing specific to C# is set, and PlangFinish deletes the
    // object.
    if (!LangC::Init(szDisplayName, ilangWant))
        return false;
    rgszReservedSrc = rgszReservedCs;
    // Counted from the array itself, so a word added to the table needs no second edit.
    cReserved = static_cast<int32_t>(std::size(rgszReservedCs));
    rgKeywordPairs = rgkwCs;
    cKeywordPairs = static_cast<int32_t>(std::size(rgkwCs));
    const char szFile[] = "cs.tom";
    // The range ends before the terminator: 6 characters for cs.tom, with the member's size as the
    // limit.
    CopyRangeToSz(szTokMacroFile, sizeof(szTokMacroFile), szFile, szFile + strlen(szFile));
    // FLangBaseKeyword hands this word out and answers true because it is not empty.
    szBase = "base";
    return true;
}
