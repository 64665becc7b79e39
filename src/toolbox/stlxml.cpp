// stlxml.cpp: Stl lists written to and read from settings trees.
#include "toolbox/stlxml.h"
#include "toolbox/stlmult.h"
#include <cstring>

namespace {

// Adds <szList> under pnodeParent and one <szItem> per entry in index order; pfnItem(pitem, i)
// gives the item its attributes and returns false when memory ran out.
template <typename F>
int FWriteItems(const Stl* stl, const char* szList, const char* szItem, XmlNode* pnodeParent, F pfnItem)
{
    XmlNode* plist = pnodeParent->AddChild(szList);
    if (!plist)
        return 0;
    for (int i = 0; i < stl->count; i++) {
        XmlNode* pitem = plist->AddChild(szItem);
        if (!pitem || !pfnItem(pitem, i))
            return 0;
    }
    return 1;
}

// Builds a new list from the <szItem> children of <szList>: pfnItem(pitem, stl) appends the
// item's entry (or passes over an item that lacks its text) and returns false when memory ran
// out. The new list replaces *pstl only when it is whole.
template <typename F>
int FReadItems(Stl** pstl, const char* szList, const char* szItem, const XmlNode* pnode, F pfnItem)
{
    const XmlNode* plist = pnode->FindChild(szList);
    if (!plist)
        return 0;
    Stl* stl = HstlNew(plist->cChildren);
    if (!stl)
        return 0;
    for (const XmlNode* pitem = plist->firstChild; pitem; pitem = pitem->next) {
        if (strcmp(pitem->name, szItem) == 0 && !pfnItem(pitem, stl)) {
            FreeHstl(stl);
            return 0;
        }
    }
    FreeHstl(*pstl);
    *pstl = stl;
    return 1;
}

} // namespace

int WriteStlToXml(const Stl* stl, const char* szList, const char* szItem, const char* szTextAttr,
                  XmlNode* pnodeParent, bool fValue, const char* szValueAttr)
{
    return FWriteItems(stl, szList, szItem, pnodeParent, [&](XmlNode* pitem, int i) {
        char sz[256];
        int32_t val;
        GetStlSzAndValue(stl, i, sz, &val);
        return pitem->FAddAttr(szTextAttr, sz) && (!fValue || pitem->FAddAttrInt(szValueAttr, val));
    });
}

int WriteStlToXmlTextData(const Stl* stl, const char* szList, const char* szItem, XmlNode* pnodeParent)
{
    return WriteStlToXml(stl, szList, szItem, "text", pnodeParent, true, "data");
}

int FReadStlFromXml(Stl** pstl, const char* szList, const char* szItem, const char* szTextAttr,
                    const XmlNode* pnode, bool fValue, const char* szValueAttr)
{
    return FReadItems(pstl, szList, szItem, pnode, [&](const XmlNode* pitem, Stl* stl) {
        char sz[256];
        if (!pitem->FGetAttr(szTextAttr, sz, 255))
            return true;
        int32_t val = 0;
        if (fValue)
            pitem->FGetAttrInt(szValueAttr, &val);
        return FAppendSzInStl(stl, sz, val) != 0;
    });
}

int FReadStlFromXmlTextData(Stl** pstl, const char* szList, const char* szItem, const XmlNode* pnode)
{
    return FReadStlFromXml(pstl, szList, szItem, "text", pnode, true, "data");
}

int WriteStlPairsToXml(const Stl* stl, const char* szList, const char* szItem, const char* szAttr1,
                       const char* szAttr2, XmlNode* pnodeParent)
{
    return FWriteItems(stl, szList, szItem, pnodeParent, [&](XmlNode* pitem, int i) {
        char sz1[256], sz2[256];
        GetSzPairFromStl(stl, i, sz1, nullptr, sz2, nullptr);
        return pitem->FAddAttr(szAttr1, sz1) && pitem->FAddAttr(szAttr2, sz2);
    });
}

int FReadStlPairsFromXml(Stl** pstl, const char* szList, const char* szItem, const char* szAttr1,
                         const char* szAttr2, const XmlNode* pnode)
{
    return FReadItems(pstl, szList, szItem, pnode, [&](const XmlNode* pitem, Stl* stl) {
        char sz1[256], sz2[256];
        if (!pitem->FGetAttr(szAttr1, sz1, 255))
            return true;
        pitem->FGetAttr(szAttr2, sz2, 255);
        return FInsertSzPairInStl(stl, -1, sz1, 0, sz2, 0) != 0;
    });
}
