// codepage.cpp: the code-page catalogue.
#include "toolbox/codepage.h"
#include "toolbox/strings.h"
#include <windows.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
// Builds one list of text encodings and answers lookups in it by position or by number. The first
// call that needs the list makes it: the special rows in their fixed order, then a sorted copy of
// the named rows, each name stored with its number as the value. Later calls share the same list,
// so a position stays valid once it has been given out. The remaining functions classify an
// encoding number without touching the list, or format one entry for display.
struct CodePageName {
    int cp;
    const char* szName;
};
}

// The order of these rows is the order of the list: UTF-8 is index 0 and UTF-7 is index 5. The
// constant fixes the array size, so a missing row would leave a zeroed entry with a null name for
// the build loop to append.
static const CodePageName rgcpnSpecial[cCodePagesSpecial] = {
    {cpUtf8, "UTF-8"},
    {cpUtf8Bom, "UTF-8 with BOM"},
    {cpUtf16, "UTF-16 LE no BOM"},
    {cpUtf16Bom, "UTF-16 LE with BOM"},
    {0, "System Default (Windows ANSI)"},
    {cpUtf7, "ASCII UTF-7"},
};

// In order of number; the catalogue sorts them by name. Some names end with a blank that
// belongs to the name.
static const CodePageName rgcpnNamed[] = {
    {31, "US-Canada IBM EBCDIC"},
    {437, "United States OEM"},
    {500, "International IBM EBCDIC"},
    {708, "Arabic (ASMO)"},
    {709, "Arabic (ASMO-449+, BCON V4)"},
    {710, "Arabic - Transparent Arabic"},
    {720, "Arabic (DOS)"},
    {737, "Greek (DOS)"},
    {775, "Baltic (DOS)"},
    {850, "Western European (DOS)"},
    {852, "Central European (DOS)"},
    {855, "OEM Cyrillic (primarily Russian)"},
    {857, "Turkish (DOS)"},
    {858, "Multilingual Latin 1 + Euro symbol OEM"},
    {860, "Portuguese (DOS)"},
    {861, "Icelandic (DOS)"},
    {862, "Hebrew (DOS)"},
    {863, "French Canadian (DOS)"},
    {864, "Arabic"},
    {865, "Nordic (DOS)"},
    {866, "Cyrillic (DOS)"},
    {869, "Greek, Modern (DOS)"},
    {870, "Multilingual Latin 2 IBM EBCDIC"},
    {874, "Thai (Windows)"},
    {875, "Greek Modern IBM EBCDIC"},
    {932, "Japanese (Shift-JIS)"},
    {936, "Chinese Simplified (GB2312)"},
    {949, "Korean Unified Hangul Code ANSI/OEM"},
    {950, "Chinese Traditional (Big5)"},
    {1026, "Turkish Latin 5 IBM EBCDIC"},
    {1047, "Latin 1/Open System IBM EBCDIC"},
    {1140, "US-Canada-Euro IBM EBCDIC"},
    {1141, "Germany-Euro IBM EBCDIC"},
    {1142, "Denmark-Norway-Euro IBM EBCDIC"},
    {1143, "Finland-Sweden-Euro IBM EBCDIC"},
    {1144, "Italy-Euro IBM EBCDIC"},
    {1145, "Spain-Euro IBM EBCDIC"},
    {1146, "UK-Euro IBM EBCDIC"},
    {1147, "France-Euro IBM EBCDIC"},
    {1148, "International-Euro IBM EBCDIC"},
    {1149, "Icelandic-Euro IBM EBCDIC"},
    {1250, "Central European (Windows)"},
    {1251, "Cyrillic (Windows)"},
    {1252, "Western European (Windows)"},
    {1253, "Greek (Windows)"},
    {1254, "Turkish (Windows)"},
    {1255, "Hebrew (Windows)"},
    {1256, "Arabic (Windows)"},
    {1257, "Baltic (Windows)"},
    {1258, "Vietnamese (Windows)"},
    {1361, "Korean (Johab)"},
    {10000, "Western European (Mac)"},
    {10001, "Japanese (Mac)"},
    {10002, "Chinese Traditional (Mac)"},
    {10003, "Korean (Mac)"},
    {10004, "Arabic (Mac)"},
    {10005, "Hebrew (Mac)"},
    {10006, "Greek (Mac)"},
    {10007, "Cyrillic (Mac)"},
    {10008, "Chinese Simplified (Mac)"},
    {10010, "Romanian (Mac)"},
    {10017, "Ukrainian (Mac)"},
    {10021, "Thai (Mac)"},
    {10029, "Central European (Mac)"},
    {10079, "Icelandic (Mac)"},
    {10081, "Turkish (Mac)"},
    {10082, "Croatian (Mac)"},
    {20000, "Chinese Traditional (CNS)"},
    {20001, "TCA Taiwan"},
    {20002, "Chinese Traditional (Eten)"},
    {20003, "Taiwan IBM5550"},
    {20004, "TeleText Taiwan"},
    {20005, "Wang Taiwan"},
    {20105, "Western European (IA5)"},
    {20106, "German (7-bit) IA5"},
    {20107, "Swedish (7-bit) IA5"},
    {20108, "Norwegian (7-bit) IA5"},
    {20127, "US-ASCII (7-bit)"},
    {20273, "Germany IBM EBCDIC"},
    {20277, "Denmark-Norway IBM EBCDIC"},
    {20278, "Finland-Sweden IBM EBCDIC"},
    {20280, "Italy IBM EBCDIC"},
    {20284, "Latin America-Spain IBM EBCDIC"},
    {20285, "United Kingdom IBM EBCDIC"},
    {20290, "Japanese Katakana Extended IBM EBCDIC"},
    {20297, "France IBM EBCDIC"},
    {20420, "Arabic IBM EBCDIC"},
    {20423, "Greek IBM EBCDIC"},
    {20424, "Hebrew IBM EBCDIC"},
    {20833, "Korean Extended IBM EBCDIC"},
    {20838, "Thai IBM EBCDIC"},
    {20866, "Cyrillic (KOI8-R)"},
    {20871, "Icelandic IBM EBCDIC"},
    {20880, "Cyrillic Russian IBM EBCDIC"},
    {20905, "Turkish IBM EBCDIC"},
    {20924, "Latin 1/Open System (1047 + Euro symbol) IBM EBCDIC"},
    {20932, "Japanese (JIS 0208-1990 and 0212-1990)"},
    {20936, "Chinese Simplified (GB2312-80)"},
    {20949, "Korean Wansung"},
    {21025, "Cyrillic Serbian-Bulgarian IBM EBCDIC"},
    {21866, "Cyrillic (KOI8-U)"},
    {28591, "Western European (ISO)"},
    {28592, "Central European (ISO)"},
    {28593, "Latin 3 ISO 8859-3 "},
    {28594, "Baltic ISO 8859-4 "},
    {28595, "Cyrillic ISO 8859-5 "},
    {28596, "Arabic ISO 8859-6 "},
    {28597, "Greek ISO 8859-7 "},
    {28598, "Hebrew (ISO-Visual)"},
    {28599, "Turkish ISO 8859-9 "},
    {28603, "Estonian ISO 8859-13 "},
    {28605, "Latin 9 ISO 8859-15 "},
    {29001, "Europa 3"},
    {38598, "Hebrew (ISO-Logical)"},
    {50220, "Japanese (JIS)"},
    {50221, "Japanese (JIS-Allow 1 byte Kana)"},
    {50222, "Japanese (JIS-Allow 1 byte Kana - SO/SI)"},
    {50225, "Korean ISO 2022 "},
    {50227, "Chinese Simplified (ISO 2022)"},
    {50229, "Traditional Chinese ISO 2022 "},
    {50930, "Japanese (Katakana) Extended EBCDIC"},
    {50931, "US-Canada and Japanese EBCDIC"},
    {50933, "Korean Extended and Korean EBCDIC"},
    {50935, "Chinese Simplified Extended and Simplified Chinese EBCDIC"},
    {50936, "Chinese Simplified EBCDIC"},
    {50937, "US-Canada and Traditional Chinese EBCDIC"},
    {50939, "Japanese (Latin) Extended and Japanese EBCDIC"},
    {51932, "EUC Japanese"},
    {51936, "Chinese Simplified (EUC)"},
    {51949, "EUC Korean"},
    {51950, "EUC Traditional Chinese"},
    {52936, "Chinese Simplified (HZ)"},
    {54936, "Chinese Simplified (GB18030)"},
    {57002, "Devanagari ISCII"},
    {57003, "Bangla ISCII"},
    {57004, "Tamil ISCII"},
    {57005, "Telugu ISCII"},
    {57006, "Assamese ISCII"},
    {57007, "Odia ISCII"},
    {57008, "Kannada ISCII"},
    {57009, "Malayalam ISCII"},
    {57010, "Gujarati ISCII"},
    {57011, "Punjabi ISCII"},
};

// Null until a build has fully succeeded. Callers all get this same pointer, so none of them may
// free it.
static Stl* s_stlCodePages;

// Compares bytes, not by the rules of any language: "EUC Japanese" sorts before "Estonian ISO
// 8859-13 " because 'U' is a smaller byte than 's', and "Arabic" comes before the longer names
// that start with it.
static int CompareCpnByName(const void* pv1, const void* pv2)
{
    return strcmp(((const CodePageName*)pv1)->szName, ((const CodePageName*)pv2)->szName);
}

Stl* HstlCodePages()
{
    if (s_stlCodePages)
        return s_stlCodePages;
    const int cNamed = (int)(sizeof rgcpnNamed / sizeof rgcpnNamed[0]);
    // The constant table cannot be sorted in place, so a copy on the stack is. Only the pairs of
    // number and pointer move; the name strings stay where they are.
    CodePageName rgSorted[sizeof rgcpnNamed / sizeof rgcpnNamed[0]];
    memcpy(rgSorted, rgcpnNamed, sizeof rgcpnNamed);
    qsort(rgSorted, cNamed, sizeof rgSorted[0], CompareCpnByName);
    Stl* stl = HstlNew(cCodePagesSpecial + cNamed);
    if (!stl)
        return nullptr;
    // The special rows go in first and unsorted, which keeps them at the top of the list whatever
    // their names are.
    for (const CodePageName& cpn : rgcpnSpecial) {
        // A failed append frees the partly built list and leaves the static pointer null, so the
        // next call starts again from nothing.
        if (!FAppendSzInStl(stl, cpn.szName, cpn.cp)) {
            FreeHstl(stl);
            return nullptr;
        }
    }
    for (const CodePageName& cpn : rgSorted) {
        if (!FAppendSzInStl(stl, cpn.szName, cpn.cp)) {
            FreeHstl(stl);
            return nullptr;
        }
    }
    // Stored only now, after the last append, so no caller can be given a partial list.
    s_stlCodePages = stl;
    return stl;
}

int CCodePages()
{
    Stl* stl = HstlCodePages();
    return stl ? stl->count : 0;
}

// The system default entry also has the value 0, so a caller that must tell it from an index
// outside the list has to check the index itself.
int CodePageOfIndex(int i)
{
    Stl* stl = HstlCodePages();
    if (!stl || i < 0 || i >= stl->count)
        return 0;
    return PstleAt(stl, i)->val;
}

int IndexOfCodePage(int cp)
{
    Stl* stl = HstlCodePages();
    int i;
    // The search fills i only on success, so i is read only when the call returned true.
    return stl && FFindValInStl(stl, cp, &i) ? i : -1;
}

void GetCodePageName(int cp, char* szBuf)
{
    // Emptied first, so an unlisted number or a list that could not be built both leave "".
    szBuf[0] = 0;
    int i = IndexOfCodePage(cp);
    // An index of 0 or more proves that the list exists, so the second call returns it without
    // building.
    if (i >= 0)
        GetStlSz(HstlCodePages(), i, szBuf);
}

// Tests for exactly four numbers. UTF-7 is not among them, so FCodePageConvertible puts it to the
// system like an ordinary code page.
bool FUnicodeCodePage(int cp)
{
    return cp == cpUtf8 || cp == cpUtf8Bom || cp == cpUtf16 || cp == cpUtf16Bom;
}

bool FCodePageWithBom(int cp)
{
    return cp == cpUtf8Bom || cp == cpUtf16Bom;
}

bool FCodePageConvertible(int32_t cp)
{
    if (cp == 0 || FUnicodeCodePage(cp))
        return true;
    // The range is checked before the cast, which would turn a negative number into a huge one. It
    // also refuses an ordinary page with the mark flag: 1252 + 0x100000 is 1049828, above 0xFFFF.
    return cp > 0 && cp <= 0xFFFF && ::IsValidCodePage(static_cast<UINT>(cp));
}

void GetCodePageListText(int i, unsigned char* stBuf, bool fColumns)
{
    char szName[256];
    // Larger than the name buffer, so the separator and the number still fit after a name of 255
    // bytes.
    char sz[300];
    Stl* stl = HstlCodePages();
    if (!stl || i < 0 || i >= stl->count) {
        stBuf[0] = 0;
        return;
    }
    GetStlSz(stl, i, szName);
    int cp = CodePageOfIndex(i);
    // Decided by the number, not by the position in the list: UTF-7 stands among the first six
    // entries but still shows its number. With columns, 1252 gives "Western European (Windows)", a
    // tab and "1252"; without, the name is followed by "  CP:1252".
    bool fSpecial = cp == 0 || FUnicodeCodePage(cp);
    if (fColumns)
        fSpecial ? snprintf(sz, sizeof sz, "%s\t-", szName) : snprintf(sz, sizeof sz, "%s\t%d", szName, cp);
    else
        fSpecial ? snprintf(sz, sizeof sz, "%s", szName) : snprintf(sz, sizeof sz, "%s  CP:%d", szName, cp);
    StCutFromSz(sz, stBuf);
}
