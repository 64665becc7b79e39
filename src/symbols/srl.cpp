// srl.cpp: relation lists: entries, copies, line shifts, the stored image, relation names and
// rules, sorting, editing and entries as locations.
#include "symbols/srl.h"
#include "symbols/comet.h"
#include "symbols/lookup.h"
#include "symbols/symio.h"
#include "symbols/tag.h"
#include "symbols/tagdesc.h"
#include "symbols/tagctx.h"
#include "symbols/tagsel.h"
#include "symbols/tgl.h"
#include "doc/doc.h"
#include "doc/doclang.h"
#include "lang/parse.h"
#include "lang/tlu.h"
#include "project/projdb.h"
#include "project/project.h"
#include "toolbox/erc.h"
#include "toolbox/filedb.h"
#include "toolbox/heap.h"
#include "toolbox/strings.h"
#include "toolbox/tooltip.h"
#include "toolbox/xmldoc.h"
#include "toolbox/util.h"
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <climits>
#include <new>

namespace {

// Deepest nesting of child lists inside one another. The top list is depth 0, so a chain of 101
// lists still passes. FWriteSrl and PsrlRead test the same limit, so nesting that was accepted for
// writing is not refused on reading.
constexpr int cSrlNestMax = 100;

// Writes 18 header words, then every entry, then the child lists in entry order. PsrlRead picks
// the header words out by position, so adding, dropping or moving one here means changing its hdr
// indexes too.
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
    // Twelve bytes fill header words 11 to 13, which puts sortMode at word 14, where the reader
    // looks for it.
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
        // A pointer means nothing in a file, so just the presence of a child list is stored; the
        // list itself follows after all entries.
        pw->U32(pe->srlChild ? 1 : 0);
        pw->I32(pe->word);
        pw->I32(pe->fRepeat);
        pw->I32(pe->fResolved);
    }
    for (int i = 0; i < c; ++i)
        if (PsrleAt(psrl, i)->srlChild)
            WriteSrl(pw, PsrleAt(psrl, i)->srlChild);
}

// Gives the deepest nesting below the list, counted from depth. A call that starts past the limit
// never enters its loop, so recursion goes at most one level beyond cSrlNestMax, and the result
// then means "too deep" rather than an exact depth.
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

// A new entry for the symbol at the level, numbered next in the list.
Srle SrleNew(Srl* psrl, const SadInfo* pinfo, int level)
{
    Srle e{};
    e.node = (uint32_t)level & 0x3FF;
    // The serial is used up here, even if the caller then fails to insert the entry or drops it
    // again, so serials in a list can have gaps.
    e.serial = ++psrl->serialLast;
    e.order = e.serial;
    CopySadInfo(&e.info, pinfo);
    e.ln = pinfo->lnFirst;
    return e;
}

// Valid relations also serve as indexes into rgszRelation.
bool FRelationInRange(int32_t rel) { return rel >= 0 && rel < cRelationTypes; }

// What a list built here always is: the first entry at level 0, none more than one level below
// the entry before it, and relations the list knows. A reader that let a level jump in would
// give the tree walks parents that are not there.
bool FSrlShapeSound(const Srl* psrl)
{
    if (!FRelationInRange(psrl->relType))
        return false;
    // Starting at -1 forces the first entry to level 0. Levels 0, 1, 2, 1 pass, since going back
    // up by any amount is fine; 0, 2 fails because the entry at level 2 would have no parent.
    int levelPrev = -1;
    for (int i = 0; i < CSrle(psrl); ++i) {
        const Srle* pe = PsrleAt(psrl, i);
        int level = LevelOfSrle(pe);
        if (level > levelPrev + 1 || !FRelationInRange(pe->relAdded) || !FRelationInRange(pe->relExpanded))
            return false;
        levelPrev = level;
    }
    return true;
}

}  // namespace

// Returns an empty list owned by the caller, to be released with FreeSrl, or null when memory runs
// out.
Srl* SrlNew()
{
    Srl* psrl = (Srl*)PvAlloc(sizeof(Srl));
    if (!psrl)
        return nullptr;
    // The block comes from PvAlloc, which runs no constructors, so the entry array is constructed
    // in place. FreeSrl mirrors this with an explicit destructor call before FreePv.
    new (&psrl->entries) Plex(sizeof(Srle), 0, false);
    psrl->entries.growStep = 10;
    psrl->fOrderDirty = 1;
    psrl->windowWord = 1;
    return psrl;
}

// Frees the list with all lists nested in its entries; each entry owns its srlChild. Null is
// accepted, which lets failure paths call it without a test.
void FreeSrl(Srl* psrl)
{
    if (!psrl)
        return;
    for (int i = 0; i < CSrle(psrl); ++i)
        FreeSrl(PsrleAt(psrl, i)->srlChild);
    psrl->entries.~Plex();
    FreePv(psrl);
}

// A null list counts as empty, so loops bounded by this count do nothing for it.
int CSrle(const Srl* psrl) { return psrl ? psrl->entries.count : 0; }
Srle* PsrleAt(const Srl* psrl, int i) { return (Srle*)psrl->entries.At(i); }

// Adds at the end without the repeat and ancestor checks of PsrleAdd. Null means the level is out
// of range or the insertion failed.
Srle* PsrleAppend(Srl* psrl, const SadInfo* pinfo, int level, int relAdded)
{
    if (level < 0 || level > levelSrleMax)
        return nullptr;
    Srle e = SrleNew(psrl, pinfo, level);
    e.relAdded = relAdded;
    return (Srle*)psrl->entries.PInsert(-1, 1, &e);
}

// Makes a deep copy: nested lists are copied too, so both lists can be freed independently.
// Returns null, with nothing left behind, if any part fails.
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
    // The copied entries still hold the source's child pointers. All are cleared before the first
    // child is copied, because a failure midway calls FreeSrl on the copy, which would otherwise
    // free lists belonging to the source.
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
        // The sum is taken in 64 bits so that it cannot wrap before it is clamped to the range ln
        // to INT32_MAX - 1.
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
    // Tested before the first byte goes out, so a list nested too deeply writes nothing.
    if (DepthOf(psrl, 0) > cSrlNestMax)
        return 0;
    SymWriter w(fn);
    WriteSrl(&w, psrl);
    return w.Flush() ? 1 : 0;
}

// Rebuilds a list from the layout of WriteSrl, calling itself for each child list. The caller owns
// the result. Null covers a bad header, a short file, an unsound shape and lack of memory. The
// limit cbLimit applies to each list separately, not to their total.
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
    // The count is checked against the bytes that remain before anything is allocated for it, with
    // the product in 64 bits so a huge count cannot wrap to a small size. Differing record or
    // header sizes mean another layout and are refused.
    if (!r.fOk || c < 0 || hdr[2] != (uint32_t)cbSrleStored || hdr[8] != (uint32_t)cbSrleStored ||
        hdr[9] != (uint32_t)cbSrlHeaderStored || (uint64_t)c * cbSrleStored > cbLeft)
        return nullptr;
    Srl* psrl = SrlNew();
    if (!psrl || !psrl->entries.Resize(c)) {
        FreeSrl(psrl);
        return nullptr;
    }
    // Zeroing makes every srlChild null, which FreeSrl depends on if reading stops partway.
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
        // The strings come straight from the file, so a terminator is forced before strcmp and the
        // path comparison run over them. The level count is capped for a like reason:
        // FSameSrlSymbol uses it to index rgInstance.
        pe->info.sad.szName[255] = 0;
        pe->info.sad.szPath[255] = 0;
        if (pe->info.sad.cLevels > (uint32_t)cLevelsMax)
            pe->info.sad.cLevels = cLevelsMax;
        pe->ln = r.I32();
        pe->col = r.I32();
        pe->relAdded = r.I32();
        pe->relExpanded = r.I32();
        // Remembered for the second loop: child lists are stored after the last entry, so none can
        // be read yet.
        rgChild[i] = FSlotPresent(r.U32());
        pe->word = r.I32();
        pe->fRepeat = r.I32();
        pe->fResolved = r.I32();
    }
    if (!r.fOk || !FSrlShapeSound(psrl)) {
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

bool FSrlSave(const Srl* psrl, Fn fn) { return FWriteSrl(psrl, fn) != 0; }

// On failure *ppsrl is null. Its earlier value is overwritten without being freed.
bool FSrlLoad(Srl** ppsrl, Fn fn)
{
    *ppsrl = PsrlRead(fn, UINT32_MAX, 0);
    return *ppsrl != nullptr;
}

// ---- Entries as a tree ----

namespace {

bool FSamePath(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        if (CompareCharFold(*a, *b) != 0)
            return false;
        if (!*a)
            return true;
    }
}

}  // namespace

// Kind, level count, name with case, the instance number of the last level and the path without
// case must all agree. Project and record ids count only when both are known: 3 matches -1 but not
// 4. Hence the relation is not transitive, as an entry with -1 can match two that do not match
// each other.
bool FSameSrlSymbol(const SadInfo* pa, const SadInfo* pb)
{
    const Sad& a = pa->sad;
    const Sad& b = pb->sad;
    auto eq = [](int32_t x, int32_t y) { return x == y || x < 0 || y < 0; };
    if (pa->tt != pb->tt || a.cLevels != b.cLevels || strcmp(a.szName, b.szName) != 0)
        return false;
    int c = a.cLevels > (uint32_t)cLevelsMax ? cLevelsMax : (int)a.cLevels;
    if (c > 0 && a.rgInstance[c - 1] != b.rgInstance[c - 1])
        return false;
    return eq(a.projectId, b.projectId) && eq(a.rnSym, b.rnSym) && eq(a.rnFile, b.rnFile) && FSamePath(a.szPath, b.szPath);
}

// Walks backwards, lowering level at each ancestor found, so siblings and their subtrees are
// passed over. For levels 0, 1, 2, 2 and i = 3, entry 2 is skipped, then entries 1 and 0 are
// compared.
bool FSrleRepeatsAncestor(const Srl* psrl, int i)
{
    if (i < 0 || i >= CSrle(psrl))
        return false;
    const Srle* pe = PsrleAt(psrl, i);
    int level = LevelOfSrle(pe);
    for (int j = i - 1; j >= 0 && level > 0; --j) {
        const Srle* pj = PsrleAt(psrl, j);
        if (LevelOfSrle(pj) >= level)
            continue;
        level = LevelOfSrle(pj);
        if (FSameSrlSymbol(&pj->info, &pe->info))
            return true;
    }
    return false;
}

// Inserts before i, or at the end when i is negative or past it. Null means either a refusal or a
// failed insertion. With fRefuseRepeat a matching sibling refuses the entry; with fDropIfAncestor
// a matching ancestor does; fUnderItself lets a symbol stand directly below itself, marked as a
// repeat.
Srle* PsrleAdd(Srl* psrl, int i, const SadInfo* pinfo, int level, bool fDropIfAncestor, bool fRefuseRepeat,
               bool fUnderItself)
{
    // A deeper level would wrap in the node word and make the entry a root of its own.
    if (level < 0 || level > levelSrleMax)
        return nullptr;
    int iAt = i < 0 || i > CSrle(psrl) ? CSrle(psrl) : i;
    bool fRepeat = false, fOwnParent = false;
    // Compares the unbroken run of same-level entries just before the spot. The first entry on
    // another level ends the scan; if it is one level up it is the parent.
    for (int j = iAt - 1; j >= 0; --j) {
        const Srle* pj = PsrleAt(psrl, j);
        if (LevelOfSrle(pj) != level) {
            if (LevelOfSrle(pj) == level - 1 && FSameSrlSymbol(&pj->info, pinfo)) {
                if (!fUnderItself)
                    return nullptr;   // its own parent
                fOwnParent = true;
            }
            break;
        }
        if (FSameSrlSymbol(&pj->info, pinfo)) {
            fRepeat = true;
            break;
        }
    }
    if (fRepeat && fRefuseRepeat)
        return nullptr;
    Srle e = SrleNew(psrl, pinfo, level);
    if (fRepeat || fOwnParent)
        e.node |= fSrleExpanded;   // its parent's expansion stands for its own
    e.fRepeat = fRepeat || fOwnParent ? 1 : 0;
    Srle* pe = (Srle*)psrl->entries.PInsert(iAt, 1, &e);
    if (!pe)
        return nullptr;
    psrl->fOrderDirty = 1;
    // The ancestor test works on a position in the list, so the entry has to be inserted first and
    // taken out again if it repeats one. A permitted match with its own parent skips the test,
    // which would otherwise always remove it.
    if (fDropIfAncestor && !fOwnParent && FSrleRepeatsAncestor(psrl, iAt)) {
        psrl->entries.Delete(iAt, 1);
        return nullptr;
    }
    return pe;
}

// Starts a list with one resolved entry at level 0. If adding or resolving fails, the list is
// freed and null returned.
Srl* PsrlNewWithRoot(const SadInfo* pinfo, uint32_t grfLookup, Tgl* ptglScope)
{
    Srl* psrl = SrlNew();
    if (!psrl)
        return nullptr;
    if (!PsrleAdd(psrl, -1, pinfo, 0, false, false) || !FResolveSrle(psrl, 0, grfLookup, ptglScope)) {
        FreeSrl(psrl);
        return nullptr;
    }
    return psrl;
}

// ---- Relation names and rules ----

namespace {

// Indexed by relation number, so the order must follow the relation constants. These names are
// also what ViewRelationRulesWriteXml stores: renaming one makes rules saved under the old name
// read back as relNone.
const char* const rgszRelation[cRelationTypes] = {
    "None", "Calls", "Contents", "Properties", "Member Functions", "Types Used", "Derived Classes",
    "Base Classes", "Inheritance", "Friends", "References", "Referenced by Functions", "Referenced by Modules",
    "Referenced by Files", "Referenced by Types", "Referenced by Classes", "Type of", "Container",
    "Member Classes", "Member Types", "Calls and Callers",
};

const char* const rgszRuleKey[5] = {"ForTypes", "ForFunctions", "ForVariables", "ForClasses", "ForFiles"};

// The slots are in the order of rgszRuleKey; reordering one without the other would store rules
// under the wrong keys.
int32_t* PruleSlot(ViewRelationRules* prules, int k)
{
    int32_t* rg[5] = {&prules->forTypes, &prules->forFunctions, &prules->forVariables, &prules->forClasses,
                      &prules->forFiles};
    return rg[k];
}

constexpr Tt ttIdlModule = 37, ttIdlLibrary = 38, ttTemplateParam = 41, ttCsProperty = 44, ttCsEvent = 46;

}  // namespace

// The longest name has 23 characters, so szOut needs at least 24 bytes. A number out of range
// gives "None".
void GetRelationTypeName(int rel, char* szOut)
{
    strcpy(szOut, rgszRelation[rel >= 0 && rel < cRelationTypes ? rel : 0]);
}

int RelationTypeFromName(const char* szName)
{
    for (int rel = 0; rel < cRelationTypes; ++rel)
        if (FEqualSzNoCase(szName, rgszRelation[rel]))
            return rel;
    return relNone;
}

void ViewRelationRulesInit(ViewRelationRules* prules)
{
    *prules = ViewRelationRules{relContents, relReferences, relReferences, relInheritance, relNone, {0, 0, 0}};
}

int ViewRelationRulesWriteXml(const ViewRelationRules* prules, XmlNode* pParent)
{
    XmlNode* pnode = pParent->AddChild("ViewRelationRules");
    if (!pnode)
        return 0;
    // PruleSlot hands out writable pointers, so the constant rules are copied first.
    ViewRelationRules rules = *prules;
    for (int k = 0; k < 5; ++k) {
        char sz[32];
        GetRelationTypeName(*PruleSlot(&rules, k), sz);
        if (!pnode->FAddAttr(rgszRuleKey[k], sz))
            return 0;
    }
    return 1;
}

bool ViewRelationRulesReadXml(ViewRelationRules* prules, const XmlNode* pParent)
{
    const XmlNode* pnode = pParent->FindChild("ViewRelationRules");
    if (!pnode)
        return false;
    // Defaults go in first, so a missing attribute keeps its default, while one with an unknown
    // name becomes relNone. Without the node the function has already returned and the rules are
    // untouched.
    ViewRelationRulesInit(prules);
    for (int k = 0; k < 5; ++k) {
        char sz[64];
        if (pnode->FGetAttr(rgszRuleKey[k], sz, sizeof sz - 1))
            *PruleSlot(prules, k) = RelationTypeFromName(sz);
    }
    return true;
}

// Kinds named in the switch are settled before the masks are consulted, so a structure gets the
// rule for types even if the class mask should include it. Kinds matched by neither give relNone.
int DefaultRelationOf(const TagLoc* ploc, const ViewRelationRules* prules)
{
    const int tt = ploc->info.tt;
    switch (tt) {
    case ttIdlModule: case ttIdlLibrary: case ttIdlInterface:
        return relContents;
    case ttStructure: case ttUnion: case ttTypedef: case ttEnum: case ttInlineTypeRef:
        return prules->forTypes;
    case ttVariable: case ttParameter: case ttTemplateParam: case ttDataMember: case ttCsProperty: case ttCsEvent:
    case ttConstant: case ttEnumConstant:
        return prules->forVariables;
    case ttFile:
        return prules->forFiles;
    case ttNotFound:
        return relReferences;
    default:
        break;
    }
    if (FTtInTtm(ttmFunctionOrProto, tt) || tt == ttLabel)
        return prules->forFunctions;
    if (FTtInTtm(ttmClassLike, tt) || tt == ttBaseClassRef)
        return prules->forClasses;
    return relNone;
}

// ---- Tree shape ----

int ISrleParent(const Srl* psrl, int i)
{
    if (i < 0 || i >= CSrle(psrl))
        return -1;
    int level = LevelOfSrle(PsrleAt(psrl, i));
    // The nearest earlier entry with a lower level is the parent. Siblings and their descendants
    // have the same or a higher level and are passed over.
    for (int j = i - 1; j >= 0; --j)
        if (LevelOfSrle(PsrleAt(psrl, j)) < level)
            return j;
    return -1;
}

// Index just past the entry and its descendants. For levels 0, 1, 2, 1, 0, entry 1 gives 3 and the
// leaf at 3 gives 4. The index i must be valid.
int ISrleAfterSubtree(const Srl* psrl, int i)
{
    int level = LevelOfSrle(PsrleAt(psrl, i));
    int j = i + 1;
    while (j < CSrle(psrl) && LevelOfSrle(PsrleAt(psrl, j)) > level)
        ++j;
    return j;
}

// ---- Sorting ----

namespace {

// Turns a window number into a metric number. While it is null, FSortBy uses the window number
// itself as the metric.
PfnSrlWindowMetric pfnWindowMetric;

typedef int (*PfnSrleCompare)(const Srle* a, const Srle* b, int metric);

int CompareSrleName(const Srle* a, const Srle* b, int) { return CompareNameSz(a->info.sad.szName, b->info.sad.szName); }

// Orders by line, then by name offset within equal lines, then by name.
int CompareSrlePos(const Srle* a, const Srle* b, int)
{
    if (a->ln != b->ln)
        return a->ln < b->ln ? -1 : 1;
    if (a->info.ichName != b->info.ichName)
        return a->info.ichName < b->info.ichName ? -1 : 1;
    return CompareSrleName(a, b, 0);
}

int CompareSrleMetric(const Srle* a, const Srle* b, int metric)
{
    int r = CometCompare(a->info.metrics[0], b->info.metrics[0], metric);
    return r ? r : CompareSrleName(a, b, 0);
}

int CompareSrlePath(const Srle* a, const Srle* b, int)
{
    for (const char *pa = a->info.sad.szPath, *pb = b->info.sad.szPath;; ++pa, ++pb) {
        int r = CompareCharFold(*pa, *pb);
        if (r || !*pa)
            return r;
    }
}

// Sorts the sibling subtrees whose heads stand at the level in [iFirst, iLim); with fDeep the
// children of each head too. Subtrees move whole; equal heads keep their order.
bool FSortSiblings(Srl* psrl, int iFirst, int iLim, int level, PfnSrleCompare pfn, bool fDesc, int metric, bool fDeep)
{
    struct Range {
        int first, lim;
    };
    std::vector<Range> ranges;
    // Cuts the span into subtrees: levels 1, 2, 2, 1, 2 give the ranges 0 to 3 and 3 to 5, with
    // the end excluded. The ranges cover the span without gaps, which the copy back below relies
    // on.
    for (int j = iFirst; j < iLim;) {
        int k = j + 1;
        while (k < iLim && LevelOfSrle(PsrleAt(psrl, k)) > level)
            ++k;
        ranges.push_back({j, k});
        j = k;
    }
    // Children are sorted while the ranges still point at their subtrees. This moves entries only
    // behind each head, so the heads and bounds stay valid.
    if (fDeep)
        for (const Range& r : ranges)
            if (r.lim > r.first + 1 && !FSortSiblings(psrl, r.first + 1, r.lim, level + 1, pfn, fDesc, metric, true))
                return false;
    if (ranges.size() < 2)
        return true;
    // Descending order reverses the test instead of the result, which keeps equal heads in their
    // order. Name tie-breaks inside the comparison are reversed as well.
    std::stable_sort(ranges.begin(), ranges.end(), [&](const Range& x, const Range& y) {
        int r = pfn(PsrleAt(psrl, x.first), PsrleAt(psrl, y.first), metric);
        return fDesc ? r > 0 : r < 0;
    });
    // Entries are moved as plain bytes through a temporary copy. Each appears once in the result,
    // so every child list keeps exactly one owner.
    std::vector<Srle> tmp;
    tmp.reserve(iLim - iFirst);
    for (const Range& r : ranges)
        for (int j = r.first; j < r.lim; ++j)
            tmp.push_back(*PsrleAt(psrl, j));
    memcpy(PsrleAt(psrl, iFirst), tmp.data(), tmp.size() * sizeof(Srle));
    psrl->fOrderDirty = 1;
    return true;
}

// Modes 2, 4 and 6 sort ascending by name, metric and path, and 3, 5 and 7 are their descending
// forms; 1 sorts by position. Any other mode returns false and leaves the list order alone.
bool FSortBy(int mode, int window, PfnSrleCompare* ppfn, bool* pfDesc, int* pmetric)
{
    *pfDesc = mode == 3 || mode == 5 || mode == 7;
    *pmetric = 0;
    switch (mode) {
    case 1: *ppfn = CompareSrlePos; return true;
    case 2: case 3: *ppfn = CompareSrleName; return true;
    case 4: case 5:
        *ppfn = CompareSrleMetric;
        *pmetric = pfnWindowMetric ? pfnWindowMetric(window) : window;
        return true;
    case 6: case 7: *ppfn = CompareSrlePath; return true;
    default: return false;
    }
}

}  // namespace

void SetSrlWindowMetric(PfnSrlWindowMetric pfn) { pfnWindowMetric = pfn; }

// Records the mode and window even if the list is empty or the mode sorts nothing, then sorts the
// siblings at every level.
void SrlSetSort(Srl* psrl, int mode, int window)
{
    psrl->sortMode = mode;
    psrl->windowWord = window;
    PfnSrleCompare pfn;
    bool fDesc;
    int metric;
    if (CSrle(psrl) > 0 && FSortBy(mode, window, &pfn, &fDesc, &metric))
        FSortSiblings(psrl, 0, CSrle(psrl), LevelOfSrle(PsrleAt(psrl, 0)), pfn, fDesc, metric, true);
}

// Sorts just the direct children of entry i; deeper entries travel with their parents in their
// present order. The list's recorded sort mode is not changed, and a leaf gives an empty span.
void SrlSortRange(Srl* psrl, int i, int mode, int window)
{
    PfnSrleCompare pfn;
    bool fDesc;
    int metric;
    if (i < 0 || i >= CSrle(psrl) || !FSortBy(mode, window, &pfn, &fDesc, &metric))
        return;
    FSortSiblings(psrl, i + 1, ISrleAfterSubtree(psrl, i), LevelOfSrle(PsrleAt(psrl, i)) + 1, pfn, fDesc, metric,
                  false);
}

// ---- Editing ----

bool FSrlReplaceEntry(Srl* psrl, int i, const TagLoc* ploc, int level)
{
    if (i < 0 || i >= CSrle(psrl) || level < 0 || level > levelSrleMax)
        return false;
    Srle* pe = PsrleAt(psrl, i);
    CopySadInfo(&pe->info, &ploc->info);
    // Only the low ten bits hold the level. The flags above them, such as fSrleExpanded, are kept,
    // as are the entry's serial, line and child list.
    pe->node = (pe->node & ~0x3FFu) | ((uint32_t)level & 0x3FF);
    return true;
}

// Here c counts subtrees, not entries: for levels 0, 1, 1, 0, deleting one at index 0 removes
// three entries. The index stays put because the next subtree slides into its place.
void SrlDeleteEntries(Srl* psrl, int i, int c)
{
    for (int k = 0; k < c && i >= 0 && i < CSrle(psrl); ++k) {
        int lim = ISrleAfterSubtree(psrl, i);
        // Child lists are freed first, as their only pointers go away with the entries.
        for (int j = i; j < lim; ++j)
            FreeSrl(PsrleAt(psrl, j)->srlChild);
        psrl->entries.Delete(i, lim - i);
    }
}

void SrlDeleteEntry(Srl* psrl, int i) { SrlDeleteEntries(psrl, i, 1); }

// Deletes entries whose lines overlap the range, ends included, together with their subtrees,
// whatever lines the descendants have. For 10 to 20, a symbol on 5 to 10 goes and one on 21 to 30
// stays.
void SrlDeleteInRange(Srl* psrl, int32_t lnFirst, int32_t lnLast)
{
    for (int i = 0; i < CSrle(psrl);) {
        const SadInfo& info = PsrleAt(psrl, i)->info;
        // A last line before the first is treated as a one-line symbol.
        int32_t lnEnd = info.lnLast > info.lnFirst ? info.lnLast : info.lnFirst;
        if (info.lnFirst <= lnLast && lnEnd >= lnFirst)
            SrlDeleteEntry(psrl, i);
        else
            ++i;
    }
}

void SrlSetEntryWord(Srl* psrl, int i, int32_t value)
{
    if (i >= 0 && i < CSrle(psrl))
        PsrleAt(psrl, i)->word = value;
}

// ---- Entries as locations ----

bool TagLocFromSrle(const Srl* psrl, int i, TagLoc* ploc)
{
    // Cleared before the index is checked, so a false return leaves an empty location.
    ClearTagLoc(ploc);
    if (i < 0 || i >= CSrle(psrl))
        return false;
    SetTagLocSadInfo(ploc, &PsrleAt(psrl, i)->info);
    ploc->doc = PdocFromPath(ploc->info.sad.szPath);
    return true;
}

// For an entry found through a reference, gives the place of that reference rather than the
// symbol's own declaration. Roots and relations outside the two groups, such as relContents, keep
// the plain location.
bool TagLocOfSrleRef(const Srl* psrl, int i, TagLoc* ploc, int* pttOut)
{
    if (!TagLocFromSrle(psrl, i, ploc))
        return false;
    *pttOut = ploc->info.tt;
    int iParent = ISrleParent(psrl, i);
    if (iParent < 0)
        return true;
    const Srle* pe = PsrleAt(psrl, i);
    const Srle* pParent = PsrleAt(psrl, iParent);
    const SadInfo* pinHolder;
    const SadInfo* pinNamed;
    // The holder is the symbol whose code contains the reference. With relCalls the parent's code
    // names the entry; with relReferences the entry's code names the parent, so the roles swap.
    switch (pe->relAdded) {
    case relCalls: case relTypesUsed: case relBaseClasses: case relFriends: case relTypeOf:
        pinHolder = &pParent->info;
        pinNamed = &pe->info;
        break;
    case relDerivedClasses: case relInheritance: case relReferences: case relRefByFunctions: case relRefByModules:
    case relRefByFiles: case relRefByTypes: case relRefByClasses: case relContainer:
        pinHolder = &pe->info;
        pinNamed = &pParent->info;
        break;
    default:
        return true;
    }
    SetTagLocSadInfo(ploc, pinHolder);
    ploc->doc = PdocFromPath(ploc->info.sad.szPath);
    *pttOut = ploc->info.tt;
    ploc->info.tt = ttReferencePseudo;
    int64_t off = (int64_t)pe->ln - pinHolder->lnFirst;
    ploc->info.cln = (int32_t)(off < 0 ? 0 : off > INT32_MAX ? INT32_MAX : off);
    CopySadInfo(&ploc->container, pinNamed);
    return true;
}

// The buffer szOut must hold 256 bytes, the size the suffix is bounded by. Only a level 0 entry
// expanded by relCalls or relRefByFunctions gets a suffix.
void SrleDisplayName(const Srle* pe, char* szOut, bool fSuffix)
{
    TagLoc loc;
    ClearTagLoc(&loc);
    SetTagLocSadInfo(&loc, &pe->info);
    GetTagLocDisplayName(&loc, szOut);
    if (!fSuffix || LevelOfSrle(pe) != 0)
        return;
    const char* szSuffix = pe->relExpanded == relCalls ? " Calls" : pe->relExpanded == relRefByFunctions ? " Callers" : "";
    size_t cch = strlen(szOut);
    snprintf(szOut + cch, 256 - cch, "%s", szSuffix);
}

// Returns null when the index is out of range or the symbol yields no tip text.
HWND SrleShowTip(HWND hwnd, const Srl* psrl, int i, int x, int y)
{
    TagLoc loc;
    if (!TagLocFromSrle(psrl, i, &loc))
        return nullptr;
    char szTip[cbTipHtmlMax];
    GetTagLocTooltipHtml(&loc, szTip);
    return szTip[0] ? HwndShowTip(hwnd, szTip, x, y) : nullptr;
}
