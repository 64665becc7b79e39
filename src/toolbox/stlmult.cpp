// stlmult.cpp: multi-string Stl entries.
#include "toolbox/stlmult.h"
#include "toolbox/erc.h"
#include "toolbox/strings.h"
#include <cstring>

namespace {

// One part put together from a C string: value, then the St.
struct PartBuf {
    uint8_t rgb[4 + 256];
    const uint8_t* Set(const char* sz, int32_t val)
    {
        memcpy(rgb, &val, 4);
        StCutFromSz(sz, rgb + 4);
        return rgb;
    }
};

int CbOfPart(const uint8_t* pPart) { return pPart[4] + 5; }

int FInsertSzParts(Stl* stl, int i, int c, const char* const* rgsz, const int32_t* rgval)
{
    PartBuf rgbuf[4];
    MsleDesc desc = {c, {}};
    for (int k = 0; k < c; ++k)
        desc.rgpPart[k] = rgbuf[k].Set(rgsz[k], rgval[k]);
    return FInsertMsleInStl(stl, i, &desc);
}

void GetSzParts(const Stl* stl, int i, int c, char* const* rgsz, int32_t* const* rgpval)
{
    MsleParts parts;
    GetMslePartsAt(stl, i, &parts);
    for (int k = 0; k < c; ++k) {
        if (k >= parts.count) {
            rgsz[k][0] = 0;
            continue;
        }
        const unsigned char* st = StOfMslePart(parts.rgpPart[k]);
        memcpy(rgsz[k], st + 1, st[0]);
        rgsz[k][st[0]] = 0;
        if (rgpval[k])
            *rgpval[k] = ValOfMslePart(parts.rgpPart[k]);
    }
}

// Walks the parts of an entry: pfn(part) for each whole part, at most cMax (< 0: no limit).
template <typename F>
int CWalkParts(const Stle* pstle, int cMax, F pfn)
{
    int cbLeft = CbOfPlvData(pstle);
    auto* p = (uint8_t*)pstle;
    int c = 0;
    while ((cMax < 0 || c < cMax) && cbLeft >= 5) {
        int cb = CbOfPart(p);
        if (cb > cbLeft)
            break;
        pfn(c++, p);
        if (cb == cbLeft)
            break;
        cbLeft -= cb;
        p += cb;
    }
    return c;
}

int CompareMslePart(const void* pv1, const void* pv2, int k)
{
    MsleParts parts1, parts2;
    if (GetMsleParts((const Stle*)pv1, &parts1) <= k || GetMsleParts((const Stle*)pv2, &parts2) <= k)
        return -1;
    return CompareNameSt(StOfMslePart(parts1.rgpPart[k]), StOfMslePart(parts2.rgpPart[k]));
}

} // namespace

int FInsertMsleInStl(Stl* stl, int i, const MsleDesc* pdesc)
{
    if (FTraceMode())
        TraceCall(__FILE__, __LINE__, "FInsertMsleInStl", "");
    PlvPiece rgpiece[cMslePartsMax];
    int c = 0;
    for (; c < pdesc->count && c < cMslePartsMax && pdesc->rgpPart[c]; ++c)
        rgpiece[c] = {pdesc->rgpPart[c], CbOfPart(pdesc->rgpPart[c])};
    if (!InsertPiecesInPlv(stl, i, rgpiece, c))
        return 0;
    MarkStlHashStale(stl);
    return 1;
}

int FInsertSzPairInStl(Stl* stl, int i, const char* sz1, int32_t val1, const char* sz2, int32_t val2)
{
    const char* rgsz[] = {sz1, sz2};
    const int32_t rgval[] = {val1, val2};
    return FInsertSzParts(stl, i, 2, rgsz, rgval);
}

int FInsertSzTripleInStl(Stl* stl, int i, const char* sz1, int32_t val1, const char* sz2, int32_t val2,
                         const char* sz3, int32_t val3)
{
    const char* rgsz[] = {sz1, sz2, sz3};
    const int32_t rgval[] = {val1, val2, val3};
    return FInsertSzParts(stl, i, 3, rgsz, rgval);
}

int FInsertSzQuadInStl(Stl* stl, int i, const char* sz1, int32_t val1, const char* sz2, int32_t val2,
                       const char* sz3, int32_t val3, const char* sz4, int32_t val4)
{
    const char* rgsz[] = {sz1, sz2, sz3, sz4};
    const int32_t rgval[] = {val1, val2, val3, val4};
    return FInsertSzParts(stl, i, 4, rgsz, rgval);
}

int FReplaceWithSzTripleInStl(Stl* stl, int i, const char* sz1, int32_t val1, const char* sz2, int32_t val2,
                              const char* sz3, int32_t val3)
{
    if (!FInsertSzTripleInStl(stl, i, sz1, val1, sz2, val2, sz3, val3))
        return 0;
    DeleteFromStl(stl, i + 1);
    return 1;
}

int FAppendPartToMsle(Stl* stl, int i, const unsigned char* st, int32_t val)
{
    if (i < 0 || i >= stl->count)
        return 0;
    MsleParts parts;
    if (GetMslePartsAt(stl, i, &parts) >= cMslePartsMax)
        return 0;
    PartBuf part;   // st may lie in this list's store, which growing moves
    memcpy(part.rgb, &val, 4);
    memcpy(part.rgb + 4, st, (size_t)st[0] + 1);
    int cbOld = CbOfPlvItem(stl, i);
    auto* pb = (uint8_t*)PvGrowPlvItem(stl, i, cbOld + st[0] + 5);
    if (!pb)
        return 0;
    memcpy(pb + cbOld, part.rgb, (size_t)st[0] + 5);
    MarkStlHashStale(stl);
    return 1;
}

int FAppendSzPartToMsle(Stl* stl, int i, const char* sz, int32_t val)
{
    unsigned char st[256];
    return FAppendPartToMsle(stl, i, StCutFromSz(sz, st), val);
}

void GetSzPairFromStl(const Stl* stl, int i, char* sz1, int32_t* pval1, char* sz2, int32_t* pval2)
{
    char* const rgsz[] = {sz1, sz2};
    int32_t* const rgpval[] = {pval1, pval2};
    GetSzParts(stl, i, 2, rgsz, rgpval);
}

void GetSzTripleFromStl(const Stl* stl, int i, char* sz1, int32_t* pval1, char* sz2, int32_t* pval2,
                        char* sz3, int32_t* pval3)
{
    char* const rgsz[] = {sz1, sz2, sz3};
    int32_t* const rgpval[] = {pval1, pval2, pval3};
    GetSzParts(stl, i, 3, rgsz, rgpval);
}

void GetSzQuadFromStl(const Stl* stl, int i, char* sz1, int32_t* pval1, char* sz2, int32_t* pval2,
                      char* sz3, int32_t* pval3, char* sz4, int32_t* pval4)
{
    char* const rgsz[] = {sz1, sz2, sz3, sz4};
    int32_t* const rgpval[] = {pval1, pval2, pval3, pval4};
    GetSzParts(stl, i, 4, rgsz, rgpval);
}

void GetMslePartSz(const Stl* stl, int i, int k, char* sz, int32_t* pval)
{
    MsleParts parts;
    if (k < 0 || k >= GetMslePartsAt(stl, i, &parts)) {
        sz[0] = 0;
        if (pval)
            *pval = 0;
        return;
    }
    const unsigned char* st = StOfMslePart(parts.rgpPart[k]);
    memcpy(sz, st + 1, st[0]);
    sz[st[0]] = 0;
    if (pval)
        *pval = ValOfMslePart(parts.rgpPart[k]);
}

int GetMsleParts(const Stle* pstle, MsleParts* pparts)
{
    pparts->count = CWalkParts(pstle, cMslePartsMax, [&](int k, uint8_t* p) { pparts->rgpPart[k] = p; });
    return pparts->count;
}

int GetMslePartsAt(const Stl* stl, int i, MsleParts* pparts) { return GetMsleParts(PstleAt(stl, i), pparts); }

uint8_t** PrgMsleParts(const Stle* pstle, uint8_t** rgpBuf, int* pcParts)
{
    int c = CWalkParts(pstle, -1, [](int, uint8_t*) {});
    uint8_t** rgp = rgpBuf && c < cMslePartsMax ? rgpBuf : (uint8_t**)PvAllocCb((uint32_t)(c + 1) * sizeof(uint8_t*), true);
    *pcParts = rgp ? c : 0;
    if (rgp)
        CWalkParts(pstle, -1, [&](int k, uint8_t* p) { rgp[k] = p; });
    return rgp;
}

int CompareMsleSecond(const void* pv1, const void* pv2) { return CompareMslePart(pv1, pv2, 1); }
int CompareMsleThird(const void* pv1, const void* pv2) { return CompareMslePart(pv1, pv2, 2); }

void HashStlParts(const Stl* stl, uint32_t rgw[8])
{
    memset(rgw, 0, 8 * sizeof(uint32_t));
    uint8_t k = 0;
    for (int i = 0; i < stl->count; ++i) {
        MsleParts parts;
        GetMslePartsAt(stl, i, &parts);
        for (int p = 0; p < parts.count; ++p, ++k) {
            const unsigned char* st = StOfMslePart(parts.rgpPart[p]);
            rgw[k % 8] += HashRgch((const char*)st + 1, st[0]);
        }
    }
}
