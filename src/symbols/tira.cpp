// tira.cpp: index entries and the texts rebuilt from their records.
#include "symbols/tira.h"
#include <cstdio>
#include <cstring>
#include "symbols/tag.h"
#include "symbols/tix.h"
#include "toolbox/filedb.h"
#include "toolbox/strings.h"
#include "toolbox/syllable.h"

namespace {

// Turns away a null source, a source without a callback, a negative number and rnTiraNone, so the
// functions below pass RnOfTira's result straight in.
bool FReadRec(const SymRecSource* psrc, int32_t rn, SymRec* prec)
{
    return psrc && psrc->pfnRead && rn >= 0 && (uint32_t)rn != rnTiraNone && psrc->pfnRead(psrc->ctx, rn, prec);
}

// szName needs 80 bytes: a longer name is cut to 79 characters and the NUL.
void NameOfRec(const SymRec* prec, char* szName)
{
    int cch = prec->cchName > 79 ? 79 : prec->cchName;
    memcpy(szName, prec->rgchName, cch);
    szName[cch] = 0;
}

// Splits the name afresh on each call, so iSyl finds the right fragment only while
// SplitIntoSyllables divides the name as it did when ForEachEntryKey numbered the fragments.
void SyllableOf(const char* szName, int iSyl, char* szOut)
{
    SyllableSet set;
    SplitIntoSyllables(szName, &set);
    GetSyllable(&set, iSyl, szOut);
}

bool FReadRecFdb(void* ctx, int32_t rn, SymRec* prec) { return FGetLiveRec((Hfdb)ctx, rn, prec); }

}  // namespace

void FillTira(Tira* pt, int32_t rn, const SymRec* prec, const char* szKey, bool fMember, int iSyl)
{
    // Record 0x12 of type 5 packs to 0x05000012; the masks keep either part from spilling into the
    // other.
    pt->rnTt = ((uint32_t)rn & 0xFFFFFF) | ((uint32_t)(TtOfSymRec(prec) & 0xFF) << 24);
    pt->metrics = prec->metrics[0];
    uint32_t grf = 0;
    if (prec->typeWord & (1u << 26))
        grf |= fTiraLocal;
    if (fMember)
        grf |= fTiraMember;
    // Syllable 0 is a real fragment, so -1 means none and a separate flag marks the kind: iSyl 5
    // adds 0x4 | 5 << 3 = 0x2C.
    if (iSyl >= 0)
        grf |= fTiraSyllable | ((uint32_t)(iSyl & 31) << 3);
    size_t cch = strlen(szKey);
    // A key of exactly 4 characters fills the prefix with no NUL; this bit tells CompareProbe that
    // it can use the prefix without reading the record.
    if (cch <= 4)
        grf |= fTiraShortKey;
    pt->grf = grf;
    // The padding must be zero because ComparePrefixes takes a 0 byte as the key's end.
    memset(pt->rgchPrefix, 0, 4);
    memcpy(pt->rgchPrefix, szKey, cch < 4 ? cch : 4);
}

bool FTiraKeyOfEntry(const Tira* pt, const SymRecSource* psrc, char* szKey, Sad* psadKey, SymRec* prec)
{
    SymRec rec;
    SymRec* pr = prec ? prec : &rec;
    szKey[0] = 0;
    ClearSad(psadKey);
    if (!FReadRec(psrc, RnOfTira(pt), pr))
        return false;
    if (pt->grf & fTiraMember) {
        NameOfRec(pr, szKey);
        SadSetSingle(psadKey, szKey, InstOfSymRec(pr));
        return true;
    }
    // Built in a local, so psadKey stays empty if this fails.
    Sad sad;
    if (!SadFromSymbolRecord(pr, psrc, &sad))
        return false;
    if (pt->grf & fTiraSyllable) {
        SyllableOf(sad.szName, ISylOfTira(pt), szKey);
        // ForEachEntryKey inserts fragments with instance 0, and the rebuilt address has to match
        // that for searches to find them.
        SadSetSingle(psadKey, szKey, 0);
        return true;
    }
    CopySzMax(szKey, 256, sad.szName);
    CopySad(psadKey, &sad);
    return true;
}

// For a syllable entry psad keeps the whole address, so unlike FTiraKeyOfEntry's result it is not
// what the entry sorts by.
void TiraKeyAndSad(const Tira* pt, const SymRecSource* psrc, char* szKey, Sad* psad)
{
    SymRec rec;
    szKey[0] = 0;
    ClearSad(psad);
    if (!FReadRec(psrc, RnOfTira(pt), &rec))
        return;
    if (pt->grf & fTiraMember) {
        NameOfRec(&rec, szKey);
        SadSetSingle(psad, szKey, InstOfSymRec(&rec));
        return;
    }
    if (!SadFromSymbolRecord(&rec, psrc, psad))
        return;
    if (pt->grf & fTiraSyllable)
        SyllableOf(psad->szName, ISylOfTira(pt), szKey);
    else
        CopySzMax(szKey, 256, psad->szName);
}

void TiraKeyText(const Tira* pt, const SymRecSource* psrc, char* szKey)
{
    Sad sad;
    TiraKeyAndSad(pt, psrc, szKey, &sad);
}

void TiraName(const Tira* pt, const SymRecSource* psrc, unsigned char* st)
{
    SymRec rec;
    Sad sad;
    st[0] = 0;
    // The entry's kind is ignored: member and syllable entries also give the full qualified name.
    if (FReadRec(psrc, RnOfTira(pt), &rec) && SadFromSymbolRecord(&rec, psrc, &sad))
        StFromSzName79(sad.szName, st);
}

void TiraDescribe(const Tira* pt, const SymRecSource* psrc, char* szOut)
{
    SymRec rec;
    Sad sad;
    szOut[0] = 0;
    if (!FReadRec(psrc, RnOfTira(pt), &rec) || !SadFromSymbolRecord(&rec, psrc, &sad))
        return;
    CopySzMax(szOut, 256, sad.szName);
    if (!TixDebugOption)
        return;
    char szPart[256];
    if (pt->grf & fTiraMember) {
        NameOfRec(&rec, szPart);
        SzAppendMax(szOut, " mem(", 255);
    } else if (pt->grf & fTiraSyllable) {
        SyllableOf(sad.szName, ISylOfTira(pt), szPart);
        SzAppendMax(szOut, "  syl(", 255);
    } else {
        return;
    }
    SzAppendMax(szOut, szPart, 255);
    SzAppendMax(szOut, ")", 255);
}

void SymRecSourceOfHfdb(Fdb* hfdb, SymRecSource* psrc)
{
    // The handle is only borrowed, so it must stay open for as long as the source, or a copy of
    // it, is read through.
    psrc->ctx = hfdb;
    psrc->pfnRead = FReadRecFdb;
}
