// stlxml.cpp: Stl lists written to and read from settings trees.
#include "toolbox/stlxml.h"
#include "toolbox/stlmult.h"
#include <cstring>

int WriteStlToXml(const Stl* stl, const char* szList, const char* szItem, const char* szTextAttr,
                  XmlNode* pnodeParent, bool fValue, const char* szValueAttr)
{
    XmlNode* plist = pnodeParent->AddChild(szList);
    if (!plist)
        return 0;
    for (int i = 0; i < stl->count; i++) {
        char sz[256];
        int32_t val;
        GetStlSzAndValue(stl, i, sz, &val);
        XmlNode* pitem = plist->AddChild(szItem);
        if (!pitem || !pitem->FAddAttr(szTextAttr, sz) || (fValue && !pitem->FAddAttrInt(szValueAttr, val)))
            return 0;
    }
    return 1;
}

int WriteStlToXmlTextData(const Stl* stl, const char* szList, const char* szItem, XmlNode* pnodeParent)
{
    return WriteStlToXml(stl, szList, szItem, "text", pnodeParent, true, "data");
}

int FReadStlFromXml(Stl** pstl, const char* szList, const char* szItem, const char* szTextAttr,
                    const XmlNode* pnode, bool fValue, const char* szValueAttr)
{
    const XmlNode* plist = pnode->FindChild(szList);
    if (!plist)
        return 0;
    Stl* stl = HstlNew(plist->cChildren);
    if (!stl)
        return 0;
    for (const XmlNode* pitem = plist->firstChild; pitem; pitem = pitem->next) {
        char sz[256];
        if (strcmp(pitem->name, szItem) != 0 || !pitem->FGetAttr(szTextAttr, sz, 255))
            continue;
        int32_t val = 0;
        if (fValue)
            pitem->FGetAttrInt(szValueAttr, &val);
        if (!FAppendSzInStl(stl, sz, val)) {
            FreeHstl(stl);
            return 0;
        }
    }
    FreeHstl(*pstl);
    *pstl = stl;
    return 1;
}

int FReadStlFromXmlTextData(Stl** pstl, const char* szList, const char* szItem, const XmlNode* pnode)
{
    return FReadStlFromXml(pstl, szList, szItem, "text", pnode, true, "data");
}

int WriteStlPairsToXml(const Stl* stl, const char* szList, const char* szItem, const char* szAttr1,
                       const char* szAttr2, XmlNode* pnodeParent)
{
    XmlNode* plist = pnodeParent->AddChild(szList);
    if (!plist)
        return 0;
    for (int i = 0; i < stl->count; i++) {
        char sz1[256], sz2[256];
        GetSzPairFromStl(stl, i, sz1, nullptr, sz2, nullptr);
        XmlNode* pitem = plist->AddChild(szItem);
        if (!pitem || !pitem->FAddAttr(szAttr1, sz1) || !pitem->FAddAttr(szAttr2, sz2))
            return 0;
    }
    return 1;
}

int FReadStlPairsFromXml(Stl** pstl, const char* szList, const char* szItem, const char* szAttr1,
                         const char* szAttr2, const XmlNode* pnode)
{
    const XmlNode* plist = pnode->FindChild(szList);
    if (!plist)
        return 0;
    Stl* stl = HstlNew(plist->cChildren);
    if (!stl)
        return 0;
    for (const XmlNode* pitem = plist->firstChild; pitem; pitem = pitem->next) {
        char sz1[256], sz2[256];
        if (strcmp(pitem->name, szItem) != 0 || !pitem->FGetAttr(szAttr1, sz1, 255))
            continue;
        pitem->FGetAttr(szAttr2, sz2, 255);
        if (!FInsertSzPairInStl(stl, -1, sz1, 0, sz2, 0)) {
            FreeHstl(stl);
            return 0;
        }
    }
    FreeHstl(*pstl);
    *pstl = stl;
    return 1;
}
