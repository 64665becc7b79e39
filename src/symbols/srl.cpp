// srl.cpp: relation lists: entries, copies, line shifts and the stored image.
#include "symbols/srl.h"
#include "symbols/symio.h"
#include "symbols/tag.h"
#include "toolbox/heap.h"
#include <climits>
#include <new>

namespace {

constexpr int cSrlNestMax = 100;

void WriteSrl(SymWriter* pw, const Srl* psrl)
{
    int c = CSrle(psrl);
    pw->I32(c);
    pw->I32(c);
    pw->I32(cbSrleStored);
    pw->I32(10);
    pw->U32(0);
    pw->U32(0);
    pw->U32(0);
    pw->I32(psrl->fOrderDirty);
    pw->I32(cbSrleStored);
    pw->I32(cbSrlHeaderStored);
    pw->U32(psrl->serialLast);
    pw->Zero(12);
    pw->I32(psrl->sortMode);
    pw->I32(psrl->windowWord);
    pw->I32(psrl->reserved);
    pw->I32(psrl->relType);
    for (int i = 0; i < c; ++i) {
        const Srle* pe = PsrleAt(psrl, i);
        pw->U32(pe->node);
        pw->U32(pe->order);
        pw->U32(pe->serial);
        pw->Bytes(&pe->info, sizeof(SadInfo));
        pw->I32(pe->ln);
        pw->I32(pe->col);
        pw->I32(pe->relAdded);
        pw->I32(pe->relExpanded);
        pw->U32(pe->srlChild ? 1 : 0);
        pw->I32(pe->word);
        pw->I32(pe->fRepeat);
        pw->I32(pe->fResolved);
    }
    for (int i = 0; i < c; ++i)
        if (PsrleAt(psrl, i)->srlChild)
            WriteSrl(pw, PsrleAt(psrl, i)->srlChild);
}

int DepthOf(const Srl* psrl, int depth)
{
    int dMax = depth;
    for (int i = 0; i < CSrle(psrl) && dMax <= cSrlNestMax; ++i)
        if (PsrleAt(psrl, i)->srlChild) {
            int d = DepthOf(PsrleAt(psrl, i)->srlChild, depth + 1);
            dMax = d > dMax ? d : dMax;
        }
    return dMax;
}

}  // namespace

Srl* SrlNew()
{
    Srl* psrl = (Srl*)PvAlloc(sizeof(Srl));
    if (!psrl)
        return nullptr;
    new (&psrl->entries) Plex(sizeof(Srle), 0, false);
    psrl->entries.growStep = 10;
    psrl->fOrderDirty = 1;
    psrl->windowWord = 1;
    return psrl;
}

void FreeSrl(Srl* psrl)
{
    if (!psrl)
        return;
    for (int i = 0; i < CSrle(psrl); ++i)
        FreeSrl(PsrleAt(psrl, i)->srlChild);
    psrl->entries.~Plex();
    FreePv(psrl);
}

int CSrle(const Srl* psrl) { return psrl ? psrl->entries.count : 0; }
Srle* PsrleAt(const Srl* psrl, int i) { return (Srle*)psrl->entries.At(i); }

Srle* PsrleAppend(Srl* psrl, const SadInfo* pinfo, int level, int relAdded)
{
    Srle e{};
    e.node = (uint32_t)level & 0x3FF;
    e.serial = ++psrl->serialLast;
    e.order = e.serial;
    CopySadInfo(&e.info, pinfo);
    e.ln = pinfo->lnFirst;
    e.relAdded = relAdded;
    return (Srle*)psrl->entries.PInsert(-1, 1, &e);
}

Srl* PsrlCopy(const Srl* psrl)
{
    Srl* pcopy = SrlNew();
    if (!pcopy)
        return nullptr;
    pcopy->fOrderDirty = psrl->fOrderDirty;
    pcopy->serialLast = psrl->serialLast;
    pcopy->sortMode = psrl->sortMode;
    pcopy->windowWord = psrl->windowWord;
    pcopy->reserved = psrl->reserved;
    pcopy->relType = psrl->relType;
    if (!pcopy->entries.Assign(CSrle(psrl), psrl->entries.pData)) {
        FreeSrl(pcopy);
        return nullptr;
    }
    for (int i = 0; i < CSrle(pcopy); ++i)
        PsrleAt(pcopy, i)->srlChild = nullptr;
    for (int i = 0; i < CSrle(pcopy); ++i) {
        const Srl* pchild = PsrleAt(psrl, i)->srlChild;
        if (pchild && !(PsrleAt(pcopy, i)->srlChild = PsrlCopy(pchild))) {
            FreeSrl(pcopy);
            return nullptr;
        }
    }
    return pcopy;
}

void SrlShiftLines(Srl* psrl, int32_t ln, int32_t delta)
{
    auto shift = [ln, delta](int32_t* pv) {
        if (*pv < ln)
            return;
        int64_t r = (int64_t)*pv + delta;
        *pv = (int32_t)(r < ln ? ln : r > INT32_MAX - 1 ? INT32_MAX - 1 : r);
    };
    for (int i = 0; i < CSrle(psrl); ++i) {
        Srle* pe = PsrleAt(psrl, i);
        shift(&pe->ln);
        shift(&pe->info.lnFirst);
        shift(&pe->info.lnLast);
        shift(&pe->info.lnName);
        if (pe->srlChild)
            SrlShiftLines(pe->srlChild, ln, delta);
    }
}

int FWriteSrl(const Srl* psrl, Fn fn)
{
    if (DepthOf(psrl, 0) > cSrlNestMax)
        return 0;
    SymWriter w(fn);
    WriteSrl(&w, psrl);
    return w.Flush() ? 1 : 0;
}

Srl* PsrlRead(Fn fn, uint32_t cbLimit, int depth)
{
    if (depth > cSrlNestMax)
        return nullptr;
    SymReader r(fn);
    uint32_t hdr[18];
    for (uint32_t& w : hdr)
        w = r.U32();
    int32_t c = (int32_t)hdr[0];
    uint32_t cbLeft = r.CbLeft() < cbLimit ? r.CbLeft() : cbLimit;
    if (!r.fOk || c < 0 || hdr[2] != (uint32_t)cbSrleStored || hdr[8] != (uint32_t)cbSrleStored ||
        hdr[9] != (uint32_t)cbSrlHeaderStored || (uint64_t)c * cbSrleStored > cbLeft)
        return nullptr;
    Srl* psrl = SrlNew();
    if (!psrl || !psrl->entries.Resize(c)) {
        FreeSrl(psrl);
        return nullptr;
    }
    memset(psrl->entries.pData, 0, (size_t)c * sizeof(Srle));
    psrl->fOrderDirty = (int32_t)hdr[7];
    psrl->serialLast = hdr[10];
    psrl->sortMode = (int32_t)hdr[14];
    psrl->windowWord = (int32_t)hdr[15];
    psrl->reserved = (int32_t)hdr[16];
    psrl->relType = (int32_t)hdr[17];
    std::vector<uint8_t> rgChild(c);
    for (int i = 0; i < c; ++i) {
        Srle* pe = PsrleAt(psrl, i);
        pe->node = r.U32();
        pe->order = r.U32();
        pe->serial = r.U32();
        r.Read(&pe->info, sizeof(SadInfo));
        pe->info.sad.szName[255] = 0;
        pe->info.sad.szPath[255] = 0;
        if (pe->info.sad.cLevels > (uint32_t)cLevelsMax)
            pe->info.sad.cLevels = cLevelsMax;
        pe->ln = r.I32();
        pe->col = r.I32();
        pe->relAdded = r.I32();
        pe->relExpanded = r.I32();
        rgChild[i] = FSlotPresent(r.U32());
        pe->word = r.I32();
        pe->fRepeat = r.I32();
        pe->fResolved = r.I32();
    }
    if (!r.fOk) {
        FreeSrl(psrl);
        return nullptr;
    }
    for (int i = 0; i < c; ++i) {
        if (!rgChild[i])
            continue;
        if (!(PsrleAt(psrl, i)->srlChild = PsrlRead(fn, cbLimit, depth + 1))) {
            FreeSrl(psrl);
            return nullptr;
        }
    }
    return psrl;
}
