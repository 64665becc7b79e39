// stldata.cpp: Stl entries with data after the string.
#include "toolbox/stldata.h"
#include "toolbox/erc.h"
#include <cstring>

// Stores and reads back Stl entries laid out as value, string and raw bytes. The C-string and
// replacing forms both end in FInsertStDataInStl, which passes the three pieces to one insertion
// and then marks the hash stale. The readers get the data by stepping over the value and the
// length-prefixed string.
int FInsertStDataInStl(Stl* stl, int i, const unsigned char* st, int32_t val, const void* pvData, int cbData)
{
    if (i < 0 || i > stl->count)
        i = -1;
    if (cbData < 0)
        cbData = 0;
    PlvPiece rgpiece[3] = {{&val, 4}, {st, st[0] + 1}, {pvData, cbData}};
    if (!InsertPiecesInPlv(stl, i, rgpiece, 3))
        return 0;
    MarkStlHashStale(stl);
    return 1;
}

int FInsertSzDataInStl(Stl* stl, int i, const char* sz, int32_t val, const void* pvData, int cbData)
{
    unsigned char st[256];
    return FInsertStDataInStl(stl, i, StCutFromSz(sz, st), val, pvData, cbData);
}

int FPutStDataInStl(Stl* stl, int i, const unsigned char* st, int32_t val, const void* pvData, int cbData)
{
    if (i < 0 || i >= stl->count || !FInsertStDataInStl(stl, i, st, val, pvData, cbData))
        return 0;
    // The insertion has pushed the old entry up to i + 1. A failed insertion returns before this,
    // so the old entry is not deleted.
    DeleteFromStl(stl, i + 1);
    return 1;
}

int CbDataOfStle(const Stle* pstle)
{
    // The 5 is four value bytes and the St's length byte: a 20-byte item with a 3-character string
    // has 20 - 3 - 5 = 12 data bytes.
    return CbOfPlvData(pstle) - pstle->st[0] - 5;
}

void* PvGetStDataFromStl(const Stl* stl, int i, unsigned char* stBuf, void* pvDataBuf)
{
    Stle* pstle = PstleAt(stl, i);
    uint8_t* pbData = pstle->st + pstle->st[0] + 1;
    if (stBuf)
        memcpy(stBuf, pstle->st, (size_t)pstle->st[0] + 1);
    int cbData = CbDataOfStle(pstle);
    if (pvDataBuf && cbData > 0)
        memcpy(pvDataBuf, pbData, (size_t)cbData);
    return pbData;
}

void* PvGetSzDataFromStl(const Stl* stl, int i, char* szBuf, void* pvDataBuf)
{
    unsigned char st[256];
    void* pv = PvGetStDataFromStl(stl, i, szBuf ? st : nullptr, pvDataBuf);
    if (szBuf) {
        memcpy(szBuf, st + 1, st[0]);
        szBuf[st[0]] = 0;
    }
    return pv;
}
