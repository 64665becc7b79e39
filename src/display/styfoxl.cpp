// styfoxl.cpp: style property lists.
#include "display/styfoxl.h"
#include "toolbox/strings.h"
#include "toolbox/util.h"
#include <cstring>

namespace {

inline uint8_t* Pb(StyleProps* p) { return (uint8_t*)p; }
inline const uint8_t* Pb(const StyleProps* p) { return (const uint8_t*)p; }


// Size of the item at pb, whose text (if any) may not be terminated before pbLim: a text that
// runs past the end is counted to it. For lists read from outside.
uint32_t CbItemWithin(const uint8_t* pb, const uint8_t* pbLim)
{
    if (!FStylePropHasText(U32At(pb, 0)))
        return cbStylePropHead;
    const uint8_t* pch = pb + cbStylePropHead;
    const void* pNul = pch < pbLim ? memchr(pch, 0, (size_t)(pbLim - pch)) : nullptr;
    if (!pNul)
        return (uint32_t)(pbLim - pb);
    return (uint32_t)((const uint8_t*)pNul + 1 - pb);
}

// Size of an item of a list in memory (built here, or checked when it was read).
inline uint32_t CbItemAt(const uint8_t* pb, const uint8_t* /*pbLim*/) { return CbOfStyleProp((const StyleProp*)pb); }

// Offset of the terminator. The bound only stops a walk over a list damaged in memory.
uint32_t IbEnd(const uint8_t* pb)
{
    uint32_t ib = cbStylePropsEmpty - cbStylePropHead;
    while (ib + cbStylePropHead <= cbStylePropsMax && U32At(pb + ib, 0) != sptEnd)
        ib += CbOfStyleProp((const StyleProp*)(pb + ib));
    return ib;
}

void RemoveAt(uint8_t* pb, uint32_t* pcb, uint32_t ib)
{
    uint32_t cbItem = CbItemAt(pb + ib, pb + *pcb);
    memmove(pb + ib, pb + ib + cbItem, *pcb - ib - cbItem);
    *pcb -= cbItem;
}

void UpdateFlags(uint8_t* pb) { UpdateStylePropsFlags((StyleProps*)pb); }

// Drops every dead item: they only keep places.
bool FCompactDead(uint8_t* pb, uint32_t* pcb)
{
    bool fAny = false;
    for (uint32_t ib = cbStylePropsEmpty - cbStylePropHead; U32At(pb + ib, 0) != sptEnd;) {
        if (U32At(pb + ib, 0) == sptDead) {
            RemoveAt(pb, pcb, ib);
            fAny = true;
        } else {
            ib += CbItemAt(pb + ib, pb + *pcb);
        }
    }
    return fAny;
}

// The rules of adding one item, in place in a full-size buffer. False when the item does not fit;
// dead marks made on the way are then left for the caller to throw away.
bool FMergeCore(uint8_t* pb, uint32_t* pcb, const StyleProp* pprop, bool fKeep)
{
    uint32_t typeNew = TypeOfStyleProp(pprop), valNew = ValueOfStyleProp(pprop);
    if (typeNew == sptEnd)
        return true;
    if (typeNew != sptDead) {
        for (uint32_t ib = cbStylePropsEmpty - cbStylePropHead;;) {
            uint32_t type = U32At(pb + ib, 0);
            if (type == sptEnd)
                break;
            if (type == sptScale && typeNew == sptFontSizeQps) {
                PutU32(pb + ib, 0, sptDead);
                ib += cbStylePropHead;
                continue;
            }
            if (type == sptFontSizeQps && typeNew == sptScale)
                return true;
            if (type == typeNew) {
                if (fKeep && type != sptScale)
                    return true;
                if (FStylePropHasText(type)) {
                    RemoveAt(pb, pcb, ib);
                    UpdateFlags(pb);
                    break;
                }
                if (type == sptScale) {
                    PutU32(pb + ib + 4, 0, (uint32_t)MulDivRound((int)U32At(pb + ib + 4, 0), (int)valNew, 100));
                    return true;
                }
                if (type == sptParentStyle && valNew == 0) {
                    RemoveAt(pb, pcb, ib);
                    uint8_t* pbName = (uint8_t*)PFindStyleProp((StyleProps*)pb, sptParentName);
                    if (pbName)
                        RemoveAt(pb, pcb, (uint32_t)(pbName - pb));
                    UpdateFlags(pb);
                    return true;
                }
                PutU32(pb + ib + 4, 0, valNew);
                return true;
            }
            ib += CbItemAt(pb + ib, pb + *pcb);
        }
    }
    if (typeNew == sptParentStyle && valNew == 0)
        return true;
    uint32_t cbNew = CbOfStyleProp(pprop);
    if (*pcb + cbNew > cbStylePropsMax)
        return false;
    uint32_t ibEnd = *pcb - cbStylePropHead;
    memcpy(pb + ibEnd, pprop, cbNew);
    memset(pb + ibEnd + cbNew, 0, cbStylePropHead);
    *pcb += cbNew;
    if (typeNew == sptParentStyle)
        UpdateFlags(pb);
    return true;
}

}  // namespace

// ---- Items ----

bool FStylePropHasText(uint32_t type) { return type == sptFontName || type == sptParentName; }

uint32_t TypeOfStyleProp(const StyleProp* pprop) { return U32At(pprop->rgb, 0); }
uint32_t ValueOfStyleProp(const StyleProp* pprop) { return U32At(pprop->rgb + 4, 0); }

uint32_t CbOfStyleProp(const StyleProp* pprop)
{
    if (!FStylePropHasText(TypeOfStyleProp(pprop)))
        return cbStylePropHead;
    return cbStylePropHead + (uint32_t)strlen((const char*)pprop->rgb + cbStylePropHead) + 1;
}

void GetStylePropText(const StyleProp* pprop, char* sz)
{
    sz[0] = 0;
    if (!FStylePropHasText(TypeOfStyleProp(pprop)))
        return;
    const char* pch = (const char*)pprop->rgb + cbStylePropHead;
    size_t cch = strnlen(pch, cchStyleNameMax);
    memcpy(sz, pch, cch);
    sz[cch] = 0;
}

const StyleProp* MakeStyleProp(StylePropBuf* pbuf, uint32_t type, uint32_t value, const char* szText)
{
    PutU32(pbuf->rgb, 0, type);
    PutU32(pbuf->rgb + 4, 0, value);
    if (FStylePropHasText(type)) {
        char* sz = (char*)pbuf->rgb + cbStylePropHead;
        size_t cch = szText ? strlen(szText) : 0;
        if (cch > (size_t)cchStyleNameMax) {
            cch = (size_t)cchStyleNameMax;
            // A character cut in two is dropped whole.
            while (cch > 0 && ((uint8_t)szText[cch] & 0xC0) == 0x80)
                --cch;
        }
        memcpy(sz, szText ? szText : "", cch);
        sz[cch] = 0;
    }
    return pbuf->P();
}

const StyleProp* PNextStyleProp(const StyleProp* pprop)
{
    if (TypeOfStyleProp(pprop) == sptEnd)
        return pprop;
    return (const StyleProp*)(pprop->rgb + CbOfStyleProp(pprop));
}
StyleProp* PNextStyleProp(StyleProp* pprop) { return const_cast<StyleProp*>(PNextStyleProp((const StyleProp*)pprop)); }

const StyleProp* PFirstStyleProp(const StyleProps* pprops)
{
    return (const StyleProp*)(Pb(pprops) + cbStylePropsEmpty - cbStylePropHead);
}
StyleProp* PFirstStyleProp(StyleProps* pprops) { return (StyleProp*)(Pb(pprops) + cbStylePropsEmpty - cbStylePropHead); }

// ---- Lists ----

void InitStyleProps(StyleProps* pprops) { memset(pprops, 0, cbStylePropsEmpty); }

void UpdateStylePropsFlags(StyleProps* pprops)
{
    uint32_t grf = PFindStyleProp(pprops, sptParentStyle) ? grfStylePropsParent : 0;
    PutU32(Pb(pprops), 0, grf);
}

uint32_t GetStylePropsFlags(const StyleProps* pprops) { return U32At(Pb(pprops), 0); }

uint32_t CbStyleProps(const StyleProps* pprops) { return IbEnd(Pb(pprops)) + cbStylePropHead; }

bool FStylePropsEmpty(const StyleProps* pprops)
{
    for (const StyleProp* p = PFirstStyleProp(pprops); TypeOfStyleProp(p) != sptEnd; p = PNextStyleProp(p))
        if (TypeOfStyleProp(p) != sptDead)
            return false;
    return true;
}

const StyleProp* PFindStyleProp(const StyleProps* pprops, uint32_t type)
{
    if (type == sptEnd || type == sptDead)
        return nullptr;
    const uint8_t* pb = Pb(pprops);
    uint32_t ibEnd = IbEnd(pb);
    for (uint32_t ib = cbStylePropsEmpty - cbStylePropHead; ib < ibEnd; ib += CbItemAt(pb + ib, pb + ibEnd))
        if (U32At(pb + ib, 0) == type)
            return (const StyleProp*)(pb + ib);
    return nullptr;
}
StyleProp* PFindStyleProp(StyleProps* pprops, uint32_t type)
{
    return const_cast<StyleProp*>(PFindStyleProp((const StyleProps*)pprops, type));
}

bool FGetStyleProp(const StyleProps* pprops, uint32_t type, uint32_t* pvalue)
{
    const StyleProp* p = PFindStyleProp(pprops, type);
    if (!p)
        return false;
    *pvalue = ValueOfStyleProp(p);
    return true;
}

void RemoveStylePropAt(StyleProps* pprops, uint32_t* pcb, StyleProp* pprop)
{
    uint8_t* pb = Pb(pprops);
    uint32_t ib = (uint32_t)((uint8_t*)pprop - pb);
    if (ib < cbStylePropsEmpty - cbStylePropHead || ib + cbStylePropHead >= *pcb || TypeOfStyleProp(pprop) == sptEnd)
        return;
    RemoveAt(pb, pcb, ib);
    UpdateFlags(pb);
}

int FRemoveStyleProp(StyleProps* pprops, uint32_t* pcb, uint32_t type)
{
    if (StyleProp* p = PFindStyleProp(pprops, type))
        RemoveStylePropAt(pprops, pcb, p);
    return 1;
}

// The rules run on a copy, so that a refused item leaves the list exactly as it was; a list too
// full for the item first gives up its dead items, which repeated size and scale edits leave
// behind and which would otherwise fill it.
bool FMergeStyleProp(StyleProps* pprops, uint32_t* pcb, const StyleProp* pprop, bool fKeep)
{
    uint8_t rgb[cbStylePropsMax];
    uint32_t cbOld = CbStyleProps(pprops);
    uint32_t cb = cbOld;
    memcpy(rgb, pprops, cbOld);
    bool fOk = FMergeCore(rgb, &cb, pprop, fKeep);
    if (!fOk) {
        memcpy(rgb, pprops, cbOld);
        cb = cbOld;
        fOk = FCompactDead(rgb, &cb) && FMergeCore(rgb, &cb, pprop, fKeep);
        // A dead item carries nothing: one that does not fit is simply not copied.
        if (!fOk && TypeOfStyleProp(pprop) == sptDead)
            return true;
        if (!fOk)
            return false;
    }
    memcpy(pprops, rgb, cb);
    *pcb = cb;
    return true;
}

namespace {

// fMasked: only the types of the mask, dead items skipped; else every item, dead ones copied along.
bool FMergeList(StyleProps* pprops, uint32_t* pcb, const StyleProps* ppropsOther, bool fKeep, bool fMasked,
                uint32_t grfMask)
{
    // The other list may be this one: its items are read from a copy.
    uint8_t rgb[cbStylePropsMax];
    memcpy(rgb, ppropsOther, CbStyleProps(ppropsOther));
    for (const StyleProp* p = PFirstStyleProp((const StyleProps*)rgb); TypeOfStyleProp(p) != sptEnd;
         p = PNextStyleProp(p)) {
        uint32_t type = TypeOfStyleProp(p);
        if (fMasked && (type >= 32 || !(grfMask & (1u << type))))
            continue;
        if (!FMergeStyleProp(pprops, pcb, p, fKeep))
            return false;
    }
    return true;
}

}  // namespace

bool FMergeStyleProps(StyleProps* pprops, uint32_t* pcb, const StyleProps* ppropsOther, bool fKeep)
{
    return FMergeList(pprops, pcb, ppropsOther, fKeep, false, 0);
}

bool FMergeStylePropsMasked(StyleProps* pprops, uint32_t* pcb, const StyleProps* ppropsOther, bool fKeep,
                            uint32_t grfMask)
{
    return FMergeList(pprops, pcb, ppropsOther, fKeep, true, grfMask);
}

bool FCopyStyleProps(StyleProps* pprops, uint32_t* pcb, const StyleProps* ppropsOther)
{
    uint8_t rgb[cbStylePropsMax];
    memcpy(rgb, ppropsOther, CbStyleProps(ppropsOther));
    InitStyleProps(pprops);
    *pcb = cbStylePropsEmpty;
    return FMergeStyleProps(pprops, pcb, (const StyleProps*)rgb, false);
}

void CopyStylePropsMasked(StyleProps* pprops, uint32_t* pcb, const StyleProps* ppropsOther, uint32_t grfMask)
{
    uint8_t rgb[cbStylePropsMax];
    memcpy(rgb, ppropsOther, CbStyleProps(ppropsOther));
    InitStyleProps(pprops);
    *pcb = cbStylePropsEmpty;
    FMergeStylePropsMasked(pprops, pcb, (const StyleProps*)rgb, false, grfMask);
}

bool FStylePropsSound(const uint8_t* pb, uint32_t cb)
{
    if (cb < cbStylePropsEmpty || cb > cbStylePropsMax)
        return false;
    uint32_t ib = cbStylePropsEmpty - cbStylePropHead;
    for (;;) {
        if (ib + cbStylePropHead > cb)
            return false;
        uint32_t type = U32At(pb + ib, 0);
        if (type == sptEnd)
            return ib + cbStylePropHead == cb;
        if (FStylePropHasText(type) && !memchr(pb + ib + cbStylePropHead, 0, cb - ib - cbStylePropHead))
            return false;
        ib += CbItemWithin(pb + ib, pb + cb);
    }
}
