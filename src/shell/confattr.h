// confattr.h: tables of a record's integer attributes, for the records' XML readers and writers.
#pragma once
#include "toolbox/xmldoc.h"
#include <cstdint>
#include <cstring>

constexpr int32_t nAbsentZero = 0;

template <class R>
struct IntAttr {
    const char* szName;
    int32_t R::*pField;
    int32_t nAbsent;   // value when the attribute is absent (the element has others)
    bool fFlag;        // read as 0/1
};

// Writes every row in order. 1, or 0 when memory runs out.
template <class R, size_t N>
int FWriteIntAttrs(XmlNode* pnode, const R& rec, const IntAttr<R> (&rg)[N])
{
    for (const IntAttr<R>& a : rg)
        if (!pnode->FAddAttrInt(a.szName, a.fFlag ? (rec.*a.pField != 0) : rec.*a.pField))
            return 0;
    return 1;
}

// An element without attributes changes nothing; otherwise absent rows take their absent value.
template <class R, size_t N>
bool FReadIntAttrs(const XmlNode* pnode, R* prec, const IntAttr<R> (&rg)[N])
{
    if (!pnode || !pnode->attrs || !pnode->attrs->firstChild)
        return false;
    for (const IntAttr<R>& a : rg) {
        int32_t n = a.nAbsent;
        if (!pnode->FGetAttrInt(a.szName, &n))
            n = a.nAbsent;
        prec->*a.pField = a.fFlag ? (n != 0) : n;
    }
    return true;
}

// A text attribute: replaced when present and within cchMax characters.
inline bool FReadTextAttr(const XmlNode* pnode, const char* szName, char* sz, size_t cchMax)
{
    const XmlNode* pattr = pnode ? pnode->FindAttr(szName) : nullptr;
    if (!pattr)
        return false;
    const char* szValue = pattr->value ? pattr->value : "";
    if (strlen(szValue) > cchMax)
        return false;
    strcpy(sz, szValue);
    return true;
}
