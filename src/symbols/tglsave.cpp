// tglsave.cpp: the stored block of a symbol list inside the parse cache.
#include "symbols/tgl.h"
#include "symbols/sad.h"
#include "symbols/srl.h"
#include "symbols/symio.h"
#include "toolbox/erc.h"
#include "toolbox/heap.h"
#include "toolbox/stl.h"
#include "toolbox/xmldoc.h"

// Stores a symbol list and its nested child lists as one block in an open file, and rebuilds them
// from it. TglSave first measures the nesting, then writes a five-word preamble and hands over to
// FWriteList, which calls itself for child lists. TglLoad checks the preamble and lets
// PtglReadList do the same walk in reverse. Writer and reader share no description of the layout,
// so field order, offsets and the order of the trailing parts must be changed in both together.
// Pointers are stored only as presence marks, with the data they refer to following later in the
// block. Failed checks go through FRefuse, which records a short reason.
const char ercTglBadBlock[] = "Damaged symbol list (%s)";

namespace {

constexpr int cNestMax = 100;   // deeper lists are refused by the reader, so never written
// Written ahead of each raw SadInfo copy and compared on reading, so a change in the size of that
// struct makes blocks holding such copies unreadable.
constexpr uint32_t cbHeapInfo = sizeof(SadInfo);

// Gives the deepest level reached, counting the passed list as depth: a root holding a list that
// holds another yields 2. The walk stops once the limit is passed, so a result of 101 means "too
// deep" and not the true depth.
int DepthBelow(const Tgl* ptgl, int depth)
{
    if (depth > cNestMax)
        return depth;
    int dMax = depth;
    for (int i = 0; i < CTgle(ptgl); ++i) {
        const Tgl* pchild = PtgleAt(ptgl, i)->child;
        if (FTglChild(pchild)) {
            int d = DepthBelow(pchild, depth + 1);
            if (d > dMax)
                dMax = d;
            if (dMax > cNestMax)
                break;
        }
    }
    return dMax;
}

// Stored length of one entry without its own length word: the fixed part, one byte for the name
// length, then the name without a terminator. A 5-character name gives 76 + 1 + 5 = 82.
uint32_t CbItem(const Tgle* pe) { return cbTgleFixed + 1 + pe->cchName; }

// Writes header, offsets and items, then the parts hanging off the list: string table, base
// relations, and for each entry its child list, relations and info block. The child call uses the
// same writer, so nested lists land inline at that point.
bool FWriteList(SymWriter* pw, const Tgl* ptgl)
{
    int c = CTgle(ptgl);
    // The 4 added per entry is the length word in front of it, so an entry with a 5-character name
    // takes 86 bytes of the store.
    uint32_t cbUsed = 0;
    for (int i = 0; i < c; ++i)
        cbUsed += 4 + CbItem(PtgleAt(ptgl, i));
    // The header.
    pw->I32(c);
    // The reader does not look at this second count, nor at the constant words further down; they
    // still have to be written, because it picks fields by position among 37 words.
    pw->I32(c);
    pw->I32(4);
    pw->I32(ptgl->entries.growStep);
    pw->U32(0);
    pw->U32(0);
    pw->U32(0);
    pw->U32(cbUsed);
    pw->U32(cbUsed);
    pw->U32(0);
    pw->U32(0);
    // Must equal the real nesting level, 0 for the outermost list, or PtglReadList refuses the
    // block.
    pw->I32(ptgl->depth);
    pw->U32(0);
    pw->U32(ptgl->idParent);
    pw->I32(-1);
    pw->I32(0);
    pw->U32(0);
    pw->I32(ptgl->iLastAdded);
    pw->I32(ptgl->iTracked);
    // Only says whether a string table follows; the table itself comes after the items.
    pw->U32(ptgl->stl ? 1 : 0);
    pw->U32(ptgl->srlBases ? 1 : 0);
    pw->I32(ptgl->state);
    pw->U32(0);
    pw->U32(ptgl->idNext);
    pw->U32(ptgl->idLastString);
    pw->I32(ptgl->stampDoc);
    pw->I32(ptgl->cchg);
    pw->I32(ptgl->ilang);
    pw->U32(0);
    pw->I32(-1);
    pw->I32(-1);
    pw->I32(-1);
    pw->Zero(16);
    pw->U32(ptgl->grfOptions);
    // Offsets, then the items.
    uint32_t off = 0;
    // Offsets count from the start of the item store, not of the file. With names of 5 and 3
    // characters the items lie at 0 and 86, and the store ends at 170.
    for (int i = 0; i < c; ++i) {
        pw->U32(off);
        off += 4 + CbItem(PtgleAt(ptgl, i));
    }
    for (int i = 0; i < c; ++i) {
        const Tgle* pe = PtgleAt(ptgl, i);
        pw->U32(CbItem(pe));
        pw->U32(pe->id);
        pw->I32(pe->lnFirst);
        pw->I32(pe->ichFirst);
        pw->I32(pe->lnLast);
        pw->I32(pe->ichLast);
        pw->I32(pe->cln);
        pw->I32(pe->lnName);
        pw->I32(pe->ichName);
        pw->U8(pe->tt);
        pw->U8(pe->attr);
        pw->U8(pe->inst);
        pw->U8(pe->flags);
        pw->U32(pe->parserA);
        pw->I32(pe->parserB);
        // Three cases: all ones for the ptglNoLocals marker, 1 for a real child list written
        // later, 0 for none.
        pw->U32(pe->child == ptglNoLocals ? 0xFFFFFFFFu : pe->child ? 1 : 0);
        pw->I32(pe->iAddedBefore);
        pw->U32(pe->pinfo ? 1 : 0);
        pw->U32(pe->srl ? 1 : 0);
        pw->U16(pe->istr);
        pw->U16(pe->cchSource);
        pw->U32(pe->metrics[0]);
        pw->U32(pe->metrics[1]);
        pw->I32(pe->ilang);
        pw->U8(pe->cchName);
        pw->Bytes(pe->rgchName, pe->cchName);
    }
    if (ptgl->stl) {
        // A compacted copy, so that saving a loaded list again gives the same bytes.
        Stl* pcopy = HstlCopy(ptgl->stl);
        // FWriteStl writes to the file directly, so bytes still held by the writer must go out
        // first or the table would land ahead of them. The relation lists below need the same
        // flush.
        if (!pcopy || !pw->Flush()) {
            FreeHstl(pcopy);
            return false;
        }
        CompactPlv(pcopy);
        int fOk = FWriteStl(pcopy, pw->fn);
        FreeHstl(pcopy);
        if (!fOk)
            return false;
    }
    if (ptgl->srlBases && (!pw->Flush() || !FWriteSrl(ptgl->srlBases, pw->fn)))
        return false;
    for (int i = 0; i < c; ++i) {
        const Tgle* pe = PtgleAt(ptgl, i);
        if (FTglChild(pe->child) && !FWriteList(pw, pe->child))
            return false;
        if (pe->srl && (!pw->Flush() || !FWriteSrl(pe->srl, pw->fn)))
            return false;
        // Goes through the writer itself, so no flush is needed here.
        if (pe->pinfo) {
            pw->U32(cbHeapInfo);
            pw->Bytes(pe->pinfo, cbHeapInfo);
        }
    }
    return true;
}

bool FRefuse(const char* szWhat)
{
    ErcSet(ercTglBadBlock, szWhat);
    return false;
}

// The list read so far is freed by the caller on failure: pointers not yet read are cleared first.
Tgl* PtglReadList(SymReader* pr, Doc* pdoc, int depth, const char** pszWhy)
{
    // Same limit as in TglSave: levels 0 to 100 pass. It also bounds the recursion when the file
    // is damaged.
    if (depth > cNestMax) {
        *pszWhy = "nesting";
        return nullptr;
    }
    uint32_t hdr[37];
    for (uint32_t& w : hdr)
        w = pr->U32();
    if (!pr->fOk) {
        *pszWhy = "truncated header";
        return nullptr;
    }
    int32_t c = (int32_t)hdr[0];
    uint32_t cbUsed = hdr[7];
    // Bounds the count by the bytes left before anything is allocated from it. Each item takes at
    // least 4 + 77 bytes, so two entries need a store of 162 or more, and an empty list must have
    // an empty store. The 64-bit products keep a huge count from wrapping.
    if (c < 0 || hdr[2] != 4 || (uint64_t)c * 4 + cbUsed > pr->CbLeft() || cbUsed < (uint64_t)c * (4 + 77) ||
        cbUsed > (uint64_t)c * (4 + cbTgleStoredMax)) {
        *pszWhy = "counts";
        return nullptr;
    }
    int32_t depthStored = (int32_t)hdr[11];
    int32_t iLast = (int32_t)hdr[17], iTracked = (int32_t)hdr[18], state = (int32_t)hdr[21];
    // For an empty list the only last-added index that passes is -1.
    if (depthStored != depth || iLast < -1 || iLast >= c || iTracked < -1 || iTracked > c || state < 0 || state > 2) {
        *pszWhy = "header fields";
        return nullptr;
    }
    Tgl* ptgl = TglNew(pdoc);
    if (!ptgl || !ptgl->entries.Resize(c)) {
        FreeTgl(ptgl);
        *pszWhy = "memory";
        return nullptr;
    }
    memset(ptgl->entries.pData, 0, (size_t)c * sizeof(Tgle));   // no owned pointers yet
    // A step outside 1 to 4095 is replaced by 8 instead of failing the load.
    ptgl->entries.growStep = (int32_t)hdr[3] > 0 && (int32_t)hdr[3] < 4096 ? (int32_t)hdr[3] : 8;
    ptgl->depth = depth;
    ptgl->idParent = hdr[13];
    ptgl->iLastAdded = iLast;
    ptgl->iTracked = iTracked;
    bool fStl = FSlotPresent(hdr[19]), fSrl = FSlotPresent(hdr[20]);
    ptgl->state = state;
    ptgl->idNext = hdr[23];
    ptgl->idLastString = hdr[24];
    ptgl->stampDoc = (int32_t)hdr[25];
    ptgl->cchg = (int32_t)hdr[26];
    ptgl->ilang = (int32_t)hdr[27];
    ptgl->grfOptions = hdr[36];
    // Offsets and items: every offset must start an item inside the store.
    std::vector<uint32_t> offsets(c);
    for (int i = 0; i < c; ++i)
        offsets[i] = pr->U32();
    std::vector<uint8_t> store(cbUsed);
    if (!pr->fOk || (cbUsed && !pr->Read(store.data(), cbUsed))) {
        FreeTgl(ptgl);
        *pszWhy = "truncated items";
        return nullptr;
    }
    // Presence marks are kept aside because the data they announce comes only after the whole
    // store and the list's own tables.
    std::vector<uint8_t> rgChildSlot(c), rgInfo(c), rgSrl(c);
    auto u32At = [&store](uint32_t off) { uint32_t v; memcpy(&v, &store[off], 4); return v; };
    for (int i = 0; i < c; ++i) {
        uint32_t off = offsets[i];
        if ((uint64_t)off + 4 > cbUsed) {
            FreeTgl(ptgl);
            *pszWhy = "item offset";
            return nullptr;
        }
        uint32_t n = u32At(off);
        // The order matters: the name-length byte may be looked at only once the item is known to
        // lie inside the store. That byte must agree with the item length, so a length of 82
        // requires a 5.
        if (n < cbTgleFixed + 1 || n > cbTgleStoredMax || (uint64_t)off + 4 + n > cbUsed ||
            store[off + 4 + cbTgleFixed] != n - cbTgleFixed - 1) {
            FreeTgl(ptgl);
            *pszWhy = "item length";
            return nullptr;
        }
        const uint8_t* pb = &store[off + 4];
        auto rd = [pb](int at) { uint32_t v; memcpy(&v, pb + at, 4); return v; };
        Tgle* pe = PtgleAt(ptgl, i);
        InitTgle(pe);
        pe->id = rd(0);
        pe->lnFirst = (int32_t)rd(4);
        pe->ichFirst = (int32_t)rd(8);
        pe->lnLast = (int32_t)rd(12);
        pe->ichLast = (int32_t)rd(16);
        pe->cln = (int32_t)rd(20);
        pe->lnName = (int32_t)rd(24);
        pe->ichName = (int32_t)rd(28);
        pe->tt = pb[32];
        pe->attr = pb[33];
        pe->inst = pb[34];
        pe->flags = pb[35];
        pe->parserA = rd(36);
        pe->parserB = (int32_t)rd(40);
        uint32_t childSlot = rd(44);
        // The all-ones marker is reached only because FSlotPresent does not count it as present.
        rgChildSlot[i] = FSlotPresent(childSlot) ? 1 : childSlot == 0xFFFFFFFFu ? 2 : 0;
        pe->iAddedBefore = (int32_t)rd(48);
        rgInfo[i] = FSlotPresent(rd(52));
        rgSrl[i] = FSlotPresent(rd(56));
        memcpy(&pe->istr, pb + 60, 2);
        memcpy(&pe->cchSource, pb + 62, 2);
        pe->metrics[0] = rd(64);
        pe->metrics[1] = rd(68);
        pe->ilang = (int32_t)rd(72);
        pe->cchName = pb[76];
        memcpy(pe->rgchName, pb + 77, pe->cchName);
        if (pe->lnFirst < 0 || pe->lnName < 0 || pe->cln < 0 || pe->iAddedBefore < -1 || pe->iAddedBefore >= c) {
            FreeTgl(ptgl);
            *pszWhy = "entry fields";
            return nullptr;
        }
    }
    if (fStl) {
        // Check the image's counts against the bytes left before its reader allocates for them.
        uint32_t pos = PosOfFn(pr->fn);
        uint32_t stlHdr[11];
        for (uint32_t& w : stlHdr)
            w = pr->U32();
        if (!pr->fOk || (int32_t)stlHdr[0] < 0 || (uint64_t)stlHdr[0] * 4 + stlHdr[7] > pr->CbLeft()) {
            FreeTgl(ptgl);
            *pszWhy = "string table";
            return nullptr;
        }
        // The eleven words were only a peek; HstlReadFromFile has to start at the beginning of the
        // image.
        SeekFn(pr->fn, pos);
        if (!(ptgl->stl = HstlReadFromFile(pr->fn))) {
            FreeTgl(ptgl);
            *pszWhy = "string table";
            return nullptr;
        }
    }
    // Without a table the count is 0, so 0xFFFF, meaning no string, is the only index that passes.
    int cStrings = ptgl->stl ? ptgl->stl->count : 0;
    for (int i = 0; i < c; ++i) {
        uint16_t istr = PtgleAt(ptgl, i)->istr;
        if (istr != 0xFFFF && istr >= cStrings) {
            FreeTgl(ptgl);
            *pszWhy = "string index";
            return nullptr;
        }
    }
    if (fSrl && !(ptgl->srlBases = PsrlRead(pr->fn, pr->CbLeft(), 0))) {
        FreeTgl(ptgl);
        *pszWhy = "relation list";
        return nullptr;
    }
    for (int i = 0; i < c; ++i) {
        Tgle* pe = PtgleAt(ptgl, i);
        if (rgChildSlot[i] == 2) {
            pe->child = ptglNoLocals;
        } else if (rgChildSlot[i] == 1) {
            Tgl* pchild = PtglReadList(pr, pdoc, depth + 1, pszWhy);
            if (!pchild) {
                FreeTgl(ptgl);
                return nullptr;
            }
            // The child is not attached yet, so on a mismatch it has to be freed separately from
            // the list.
            if (pchild->idParent != pe->id) {
                FreeTgl(pchild);
                FreeTgl(ptgl);
                *pszWhy = "parent id";
                return nullptr;
            }
            pe->child = pchild;
            // The parent link is not stored; it is rebuilt here.
            pchild->parent = ptgl;
        }
        if (rgSrl[i] && !(pe->srl = PsrlRead(pr->fn, pr->CbLeft(), 0))) {
            FreeTgl(ptgl);
            *pszWhy = "relation list";
            return nullptr;
        }
        if (rgInfo[i]) {
            uint32_t cb = pr->U32();
            // The block is hung on the entry before it is filled, so a failed read leaves it to be
            // freed with the list.
            if (!pr->fOk || cb != cbHeapInfo || cb > pr->CbLeft() || !(pe->pinfo = PvAlloc(cb)) ||
                !pr->Read(pe->pinfo, cb)) {
                FreeTgl(ptgl);
                *pszWhy = "heap block";
                return nullptr;
            }
            SadInfo* pinfo = (SadInfo*)pe->pinfo;   // texts terminated, levels within 20
            pinfo->sad.szName[255] = 0;
            pinfo->sad.szPath[255] = 0;
            if (pinfo->sad.cLevels > (uint32_t)cLevelsMax)
                pinfo->sad.cLevels = cLevelsMax;
        }
    }
    return ptgl;
}

}  // namespace

// Returns 1 on success and 0 on failure. A list nested too deeply is refused before any byte is
// written; a later failure can leave part of the block in the file.
int TglSave(const Tgl* ptgl, Fn fn)
{
    if (DepthBelow(ptgl, 0) > cNestMax)
        return FRefuse("nesting");
    SymWriter w(fn);
    w.U32(VerProgram);
    w.U32(verTglFormat);
    // Size of this preamble, five words of 4 bytes; TglLoad demands the same number.
    w.U32(20);
    w.U32(cbTglHeaderStored);
    w.U32(cbTgleStoredMax);
    if (!FWriteList(&w, ptgl))
        return 0;
    return w.Flush() ? 1 : 0;
}

// Returns a list the caller owns, or null with the reason recorded. Blocks from an older program
// version are accepted as long as the three stored sizes match.
Tgl* TglLoad(Fn fn, Doc* pdoc)
{
    SymReader r(fn);
    uint32_t ver = r.U32(), fmt = r.U32(), cbHdr = r.U32(), cbList = r.U32(), cbEntry = r.U32();
    if (!r.fOk) {
        FRefuse("truncated header");
        return nullptr;
    }
    (void)fmt;
    if (ver > VerProgram) {
        FRefuse("newer version");
        return nullptr;
    }
    if (cbHdr != 20 || cbList != cbTglHeaderStored || cbEntry != cbTgleStoredMax) {
        FRefuse("sizes");
        return nullptr;
    }
    const char* szWhy = "block";
    Tgl* ptgl = PtglReadList(&r, pdoc, 0, &szWhy);
    if (!ptgl)
        FRefuse(szWhy);
    return ptgl;
}
