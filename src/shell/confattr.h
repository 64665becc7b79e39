// confattr.h: tables of a record's integer attributes, for the records' XML readers and writers.
// Each row gives the attribute's kind and range: every value is checked as it is read, and one
// that fails keeps the record's value and is logged (file, element, attribute, text), so no
// stored setting reaches the program outside what it can work with.
#pragma once
#include "toolbox/xmldoc.h"
#include <cstdint>
#include <cstring>

constexpr int32_t nAbsentZero = 0;

// The values an integer attribute may take: [nMin, nMax], and pfnValid's further check when given.
struct AttrRange {
    int32_t nMin;
    int32_t nMax;
    bool (*pfnValid)(int32_t);
};
constexpr AttrRange rangeAnyInt = {INT32_MIN, INT32_MAX, nullptr};
constexpr AttrRange rangeFlag = {0, 1, nullptr};
constexpr AttrRange RangeOf(int32_t nMin, int32_t nMax) { return {nMin, nMax, nullptr}; }

template <class R>
struct IntAttr {
    const char* szName;
    int32_t R::*pField;
    int32_t nAbsent;                 // value when the attribute is absent (the element has others)
    bool fFlag;                      // "0" or "1"; any other text is refused
    AttrRange range = rangeAnyInt;   // an integer's values (flags: 0 and 1)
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

// An element without attributes changes nothing; otherwise absent rows take their absent value,
// and a present value outside its row's kind or range keeps the field as it was (logged).
template <class R, size_t N>
bool FReadIntAttrs(const XmlNode* pnode, R* prec, const IntAttr<R> (&rg)[N])
{
    if (!pnode || !pnode->attrs || !pnode->attrs->firstChild)
        return false;
    for (const IntAttr<R>& a : rg) {
        int32_t& field = prec->*a.pField;
        const AttrRange& r = a.fFlag ? rangeFlag : a.range;
        int32_t n = field;
        int res = pnode->ReadAttrIntChecked(a.szName, r.nMin, r.nMax, r.pfnValid, field, &n);
        if (res == 0)
            field = a.fFlag ? (a.nAbsent != 0) : a.nAbsent;
        else if (res > 0)
            field = n;
    }
    return true;
}

// A flag read alone with the same check: 1 and *pf (0 or 1) when present and valid; else 0, *pf unchanged.
inline int FReadFlagAttr(const XmlNode* pnode, const char* szName, int32_t* pf)
{
    return pnode && pnode->ReadAttrIntChecked(szName, 0, 1, nullptr, *pf, pf) > 0;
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
