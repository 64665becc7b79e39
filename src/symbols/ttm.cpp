// ttm.cpp: type masks and the constant type sets.
#include "symbols/ttm.h"
#include "symbols/cmdtag.h"
#include "toolbox/strings.h"
#include "toolbox/xmldoc.h"
#include <cstring>
#include <initializer_list>

// Holds sets of symbol types as bit masks, so that asking whether a type belongs to a group is one
// bit test. InitTypeSets fills the shared sets declared here; until it has run they are zero and
// match nothing, so start-up must call it before any lookup uses them. The list builders go
// through AddList, which sets bits without clearing first. Masks can also travel through an XML
// tree: TtmWriteXml stores type names, and TtmReadXml turns them back into bits and makes up for
// older documents.
Ttm ttmOneType[cTt];
Ttm ttmAll, ttmDefaultFilter, ttmClassLike, ttmClassLike2, ttmClassOrEnum, ttmTypeName, ttmTypeOrScope,
    ttmFunctionLike, ttmFunctionOrProto, ttmBodyBlock, ttmCallable, ttmRefEntries, ttmRefEntries2,
    ttmPanelExcluded, ttmDeclOnly, ttmUnqualified, ttmInlineOrBaseRef, ttmBaseOrImport, ttmNonRef,
    ttmTypeOrConst, ttmClassOnly, ttmMemberOwner, ttmMemberFunction, ttmPrototype, ttmExternDecl, ttmTyped,
    ttmScope, ttmPlaceholderOrNamespace, ttmPlaceholder, ttmIdl, ttmNoBody, ttmContainer, ttmVariable,
    ttmHasTypeText, ttmNamespace, ttmQualifier, ttmMarker, ttmTypeRef;

namespace {

constexpr VersionWord verEditorMacroFunction = 0x4000031;   // documents older than this lack type 62

// Sets bits on top of what the mask already holds. TtmAdd drops a type outside 0-255, so an
// argument of -1 adds nothing, and a repeated type changes nothing.
void AddList(Ttm* pttm, std::initializer_list<int> rgtt)
{
    for (int tt : rgtt)
        TtmAdd(pttm, tt);
}

Ttm TtmOf(std::initializer_list<int> rgtt)
{
    Ttm ttm{};
    AddList(&ttm, rgtt);
    return ttm;
}

Ttm TtmPlus(const Ttm& base, std::initializer_list<int> rgtt)
{
    Ttm ttm = base;
    AddList(&ttm, rgtt);
    return ttm;
}

// Starts from all 256 bits, not from the 63 real types, so values such as 181 and 255 belong to
// the result unless they are listed.
Ttm TtmAllBut(std::initializer_list<int> rgtt)
{
    Ttm ttm;
    TtmSetAllBits(&ttm);
    for (int tt : rgtt)
        TtmRemove(&ttm, tt);
    return ttm;
}

// Bits from 63 up play no part here, whereas FTtmEmpty looks at the whole mask: one that holds
// just 180 is not empty.
bool FAllRealTypes(const Ttm& ttm)
{
    for (int tt = 0; tt < cTt; ++tt)
        if (!FTtInTtm(ttm, tt))
            return false;
    return true;
}

}  // namespace

void TtmClear(Ttm* pttm) { memset(pttm, 0, sizeof(*pttm)); }
void TtmSetAllBits(Ttm* pttm) { memset(pttm, 0xFF, sizeof(*pttm)); }

bool FTtmEmpty(const Ttm& ttm)
{
    for (uint32_t w : ttm.rgw)
        if (w)
            return false;
    return true;
}

int NormalizeSymType(int tt)
{
    // This test must come before the range check, because 180 lies above ttMax and would otherwise
    // end up as ttCustomTag, as 181, 255 and negative values do.
    if (tt == ttLocalsPseudo)
        return ttVariable;
    return tt >= 0 && tt <= ttMax ? tt : ttCustomTag;
}

void TtmSetSingle(Ttm* pttm, int tt)
{
    TtmClear(pttm);
    TtmAdd(pttm, tt);
}

void TtmUnion(Ttm* pttmDst, const Ttm* pttmSrc)
{
    for (int i = 0; i < 8; ++i)
        pttmDst->rgw[i] |= pttmSrc->rgw[i];
}

void TtmSubtract(Ttm* pttmDst, const Ttm* pttmSrc)
{
    for (int i = 0; i < 8; ++i)
        pttmDst->rgw[i] &= ~pttmSrc->rgw[i];
}

int TtmCompare(const Ttm* pa, const Ttm* pb)
{
    // The words are unsigned and the difference is then cast, so the sign gives no numeric order:
    // 0xFFFFFFFF against 0 yields -1. Rely on zero or non-zero for equality.
    for (int i = 0; i < 8; ++i)
        if (pa->rgw[i] != pb->rgw[i])
            return (int)(pa->rgw[i] - pb->rgw[i]);
    return 0;
}

void TtmSetFour(Ttm* p, int a, int b, int c, int d) { TtmClear(p); AddList(p, {a, b, c, d}); }
void TtmSetFive(Ttm* p, int a, int b, int c, int d, int e) { TtmClear(p); AddList(p, {a, b, c, d, e}); }
void TtmSetSixTypes(Ttm* p, int a, int b, int c, int d, int e, int f) { TtmClear(p); AddList(p, {a, b, c, d, e, f}); }
void TtmSetSeven(Ttm* p, int a, int b, int c, int d, int e, int f, int g)
{
    TtmClear(p);
    AddList(p, {a, b, c, d, e, f, g});
}
void TtmSetEight(Ttm* p, int a, int b, int c, int d, int e, int f, int g, int h)
{
    TtmClear(p);
    AddList(p, {a, b, c, d, e, f, g, h});
}
void TtmSetNine(Ttm* p, int a, int b, int c, int d, int e, int f, int g, int h, int i)
{
    TtmClear(p);
    AddList(p, {a, b, c, d, e, f, g, h, i});
}
void TtmAddThree(Ttm* p, int a, int b, int c) { AddList(p, {a, b, c}); }
void TtmAddFive(Ttm* p, int a, int b, int c, int d, int e) { AddList(p, {a, b, c, d, e}); }
void TtmSetSix(Ttm* p, int a, int b, int c, int d, int e, int f) { AddList(p, {a, b, c, d, e, f}); }

bool FTypeInList(int tt, const int* rgtt)
{
    // The end mark is tested before the comparison, so looking for -1 itself gives false.
    for (; *rgtt != -1; ++rgtt)
        if (*rgtt == tt)
            return true;
    return false;
}

// Works in both directions: {10} becomes {10, 21}, while {21} without 10 becomes empty. Call it
// after the class bits have been changed.
void TtmSyncPlaceholders(Ttm* pttm)
{
    if (FTtInTtm(*pttm, ttClass))
        TtmAdd(pttm, ttClassPlaceholder);
    else
        TtmRemove(pttm, ttClassPlaceholder);
    if (FTtInTtm(*pttm, ttClassTemplate))
        TtmAdd(pttm, ttClassTemplatePlaceholder);
    else
        TtmRemove(pttm, ttClassTemplatePlaceholder);
}

int TtmWriteXml(const Ttm* pttm, XmlNode* pParent)
{
    XmlNode* pnode = pParent->AddChild("SymbolTypes");
    if (!pnode)
        return 0;
    // One attribute replaces 63 child elements when types 0-62 are all present. An empty mask
    // still gets its element, without children.
    if (FAllRealTypes(*pttm))
        return pnode->FAddAttrInt("All", 1);
    for (int tt = 0; tt < cTt; ++tt) {
        if (!FTtInTtm(*pttm, tt))
            continue;
        XmlNode* ptype = pnode->AddChild("Type");
        if (!ptype || !ptype->FAddAttr("Name", SzTagTypeName(tt)))
            return 0;
    }
    return 1;
}

int TtmReadXml(Ttm* pttm, const XmlNode* pParent)
{
    TtmClear(pttm);
    const XmlNode* pnode = pParent->FindChild("SymbolTypes");
    if (!pnode)
        return 1;
    int32_t fAll = 0;
    if (pnode->FGetAttrInt("All", &fAll) && fAll) {
        TtmSetAllBits(pttm);
        return 1;
    }
    char szName[256];
    for (const XmlNode* pchild = pnode->firstChild; pchild; pchild = pchild->next) {
        if (!pchild->FGetAttr("Name", szName, 255))
            continue;
        // Names are matched instead of numbers. "Structure Member" is accepted as another name for
        // the data member type when the lookup does not know it.
        int tt = TagTypeFromName(szName);
        if (tt < 0 && FEqualSzNoCase(szName, "Structure Member"))
            tt = ttDataMember;
        // A name that is still unknown has a negative type here, which TtmAdd ignores, so the rest
        // of the list is read normally.
        TtmAdd(pttm, tt);
    }
    // Starting at 0 makes a version that was not read count as old. A document at 0x4000030 gets
    // type 62 switched on; one at 0x4000031 keeps exactly what it lists.
    VersionWord ver = 0;
    pnode->Root()->FGetAttrVersion("AppVer", &ver);
    if (ver < verEditorMacroFunction)
        TtmAdd(pttm, ttEditorMacroFunction);
    return 1;
}

void InitTypeSets()
{
    // Type 5 gives 0x20 in word 0; type 62 gives bit 30 of word 1, since 62 = 32 + 30.
    for (int tt = 0; tt < cTt; ++tt)
        TtmSetSingle(&ttmOneType[tt], tt);
    TtmSetAllBits(&ttmAll);
    ttmDefaultFilter = TtmAllBut({23, 31, 180});
    ttmClassLike = TtmOf({2, 3, 10, 18, 21, 26, 27, 39});
    // A copy by value, so it must follow the line that builds ttmClassLike; placed earlier it
    // would stay empty.
    ttmClassLike2 = ttmClassLike;
    // This set and the next two each extend the one before, so their order matters, and a type
    // added to ttmClassLike reaches them as well as ttmTypeOrConst.
    ttmClassOrEnum = TtmPlus(ttmClassLike, {7});
    ttmTypeName = TtmPlus(ttmClassOrEnum, {4});
    ttmTypeOrScope = TtmPlus(ttmTypeName, {12, 28, 29});
    // ttmFunctionOrProto and ttmBodyBlock are built from this set and follow its changes;
    // ttmCallable has its own list and does not.
    ttmFunctionLike = TtmOf({0, 1, 9, 11, 25, 30, 50, 57, 58, 62});
    ttmFunctionOrProto = TtmPlus(ttmFunctionLike, {13, 36});
    ttmBodyBlock = TtmPlus(ttmFunctionLike, {31, 44, 45, 46, 47, 48, 49, 51});
    ttmCallable = TtmOf({0, 9, 11, 25, 57, 62});
    ttmRefEntries = TtmOf({22, 23, 42, 52, 58});
    ttmRefEntries2 = ttmRefEntries;
    ttmPanelExcluded = TtmOf({21, 22, 23, 27, 42, 58});
    ttmDeclOnly = TtmOf({13, 21, 22, 23, 27, 36, 53, 54});
    ttmUnqualified = TtmOf({22, 23, 55});
    ttmInlineOrBaseRef = TtmOf({22, 23});
    ttmBaseOrImport = TtmOf({23, 42});
    // The complement of ttmRefEntries, written as a second list: a type added to one has to be
    // added to the other.
    ttmNonRef = TtmAllBut({22, 23, 42, 52, 58});
    ttmTypeOrConst = TtmPlus(ttmTypeName, {6});
    ttmClassOnly = TtmOf({10, 21, 27});
    ttmMemberOwner = TtmOf({2, 3, 10, 18, 26, 39});
    ttmMemberFunction = TtmOf({11, 36});
    ttmPrototype = TtmOf({13, 36});
    ttmExternDecl = TtmOf({13, 36, 53});
    ttmTyped = TtmOf({0, 2, 3, 5, 10, 11, 13, 17, 18, 26, 32, 36, 39, 53});
    // Equals ttmTypeOrScope without type 12, but is listed in full, so changes to ttmClassLike do
    // not reach it.
    ttmScope = TtmOf({2, 3, 4, 7, 10, 18, 21, 26, 27, 28, 29, 39});
    ttmPlaceholderOrNamespace = TtmOf({21, 27, 28, 29});
    ttmPlaceholder = TtmOf({21, 27});
    ttmIdl = TtmOf({37, 38, 39});
    ttmNoBody = TtmOf({15, 19, 20, 21, 27, 53});
    ttmContainer = TtmOf({0, 1, 2, 3, 7, 9, 10, 11, 13, 18, 21, 25, 26, 27, 28, 29, 30, 34, 35, 36, 37, 38, 39,
                          44, 45, 47, 48, 49, 50, 51, 57, 58, 62});
    ttmVariable = TtmOf({5, 32});
    ttmHasTypeText = TtmOf({0, 4, 5, 11, 13, 17, 32, 36, 44, 46, 53});
    ttmNamespace = TtmOf({28, 29});
    ttmQualifier = TtmOf({2, 3, 10, 21, 26, 27, 28, 29});
    ttmMarker = TtmOf({14, 31, 34});
    ttmTypeRef = TtmOf({22, 52});
}
