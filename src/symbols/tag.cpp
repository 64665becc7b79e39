// tag.cpp: symbol locations: clearing and copying, addresses and locations made from list
// entries, files and project records, and the lookup cache entry points.
#include "symbols/tag.h"
#include "symbols/tgl.h"
#include "symbols/srl.h"
#include "symbols/lookup.h"
#include "symbols/tagctx.h"
#include "symbols/tagdoc.h"
#include "toolbox/util.h"
#include "doc/doc.h"
#include "doc/docfetch.h"
#include "doc/docload.h"
#include "display/swmdi.h"
#include "project/projdb.h"
#include "project/project.h"
#include "shell/dta.h"
#include "toolbox/erc.h"
#include "toolbox/fileprim.h"
#include "toolbox/filepath.h"
#include "toolbox/strings.h"
#include "toolbox/winuni.h"
#include <windows.h>
#include <cstdio>
#include <cstring>

namespace {

// Fills, copies and compares the records that say where a symbol is, from parsed list entries,
// file paths or stored project records. A qualified name is built from the inside out: the
// symbol's own name first, then each parent put in front. Locations hold plain pointers to
// documents and lists, so code that walks from a location to its parent or contents first checks
// that both still exist. Documents loaded through a location are given back by separate release
// calls. The last functions drop the lookup caches when document changes make them stale.
constexpr int cParentChainMax = 20;   // a record's parent chain is followed this far at most
int cSdbcFlushes;

// The address in pinfo->sad must be filled before this call, because depth is derived from its
// level count: three levels give depth 2, and an empty address gives 0.
void FillFromTgle(SadInfo* pinfo, const Tgl* ptgl, const Tgle* pe)
{
    pinfo->lnFirst = pe->lnFirst;
    pinfo->ichFirst = pe->ichFirst;
    pinfo->lnLast = pe->lnLast;
    pinfo->ichLast = pe->ichLast;
    pinfo->lnName = pe->lnName;
    pinfo->ichName = pe->ichName;
    pinfo->cln = pe->cln;
    pinfo->tt = pe->tt;
    pinfo->attr = pe->attr;
    // The entry's own language wins; a negative one falls back to the list's language, or to 0
    // without a list.
    pinfo->ilang = (uint8_t)(pe->ilang >= 0 ? pe->ilang : ptgl ? ptgl->ilang : 0);
    pinfo->depth = (uint8_t)(pinfo->sad.cLevels > 0 ? pinfo->sad.cLevels - 1 : 0);
    uint16_t grf = 0;
    if (pe->flags & fTgleLocal)
        grf |= fSadiLocal;
    // These bits sit one place higher in SadInfo than in the entry, hence the shift.
    grf |= (uint16_t)((pe->flags & fTgleRecBits) << 1);
    if (pe->flags & fTgleVirtual)
        grf |= fSadiVirtual;
    pinfo->grf = grf;
    pinfo->parserA = (uint8_t)pe->parserA;
    pinfo->metrics[0] = pe->metrics[0];
    pinfo->metrics[1] = pe->metrics[1];
}

}  // namespace

void ClearSadInfo(SadInfo* pinfo)
{
    memset(pinfo, 0, sizeof(*pinfo));
    // Runs after the memset so that the address ends in the state ClearSad defines for an empty
    // one.
    ClearSad(&pinfo->sad);
}

void CopySadInfo(SadInfo* pdst, const SadInfo* psrc)
{
    if (pdst == psrc)
        return;
    Sad sad;
    CopySad(&sad, &psrc->sad);
    // Copies everything behind the address as raw bytes. This relies on sad being the first member
    // of SadInfo and on the rest holding nothing that needs a copy constructor.
    memcpy((uint8_t*)pdst + sizeof(Sad), (const uint8_t*)psrc + sizeof(Sad), sizeof(SadInfo) - sizeof(Sad));
    pdst->sad = sad;
}

void ClearTagLoc(TagLoc* ploc)
{
    memset(ploc, 0, sizeof(*ploc));
    ClearSadInfo(&ploc->info);
    ClearSadInfo(&ploc->container);
}

void CopyTagLoc(TagLoc* pdst, const TagLoc* psrc)
{
    if (pdst == psrc)
        return;
    SadInfo info, container;
    CopySadInfo(&info, &psrc->info);
    CopySadInfo(&container, &psrc->container);
    *pdst = *psrc;
    // These two must follow the whole-struct assignment, which would otherwise overwrite what
    // CopySadInfo produced.
    pdst->info = info;
    pdst->container = container;
}

void SetTagLocSadInfo(TagLoc* ploc, const SadInfo* pinfo)
{
    // Wipes the target before the copy, so pinfo must not point into *ploc.
    ClearTagLoc(ploc);
    CopySadInfo(&ploc->info, pinfo);
}

bool TagLocEqual(const TagLoc* pa, const TagLoc* pb)
{
    // Document pointer, list, version and kind take no part, so a location made from a list entry
    // can equal one made from a project record. Path and name are compared without regard to case.
    return pa->info.tt == pb->info.tt && pa->info.lnName == pb->info.lnName && pa->info.ichName == pb->info.ichName &&
           pa->info.itemId == pb->info.itemId && FEqualSzNoCase(pa->info.sad.szPath, pb->info.sad.szPath) &&
           FEqualSzNoCase(pa->info.sad.szName, pb->info.sad.szName);
}

void SetSadFromTgle(const Tgl* ptgl, int i, Sad* psad)
{
    const Tgle* pe = PtgleAt(ptgl, i);
    char szName[cchTgleNameMax + 1];
    memcpy(szName, pe->rgchName, pe->cchName);
    szName[pe->cchName] = 0;
    SadSetSingle(psad, szName, pe->inst);
    // Types in this set keep the single level and never get their parents' names.
    if (FTtInTtm(ttmUnqualified, pe->tt))
        return;
    const Tgl* p = ptgl;
    // Each step finds the entry that owns the current list and puts its name in front: for c
    // inside b inside a, the address grows from c to b.c to a.b.c. The walk ends quietly at the
    // outermost list, after 20 parents, or when a level cannot be added; the levels gathered so
    // far stay.
    for (int c = 0; p && p->parent && c < cParentChainMax; ++c) {
        const Tgle* pParent = TglParentEntry(p);
        if (!pParent || !FSadPrependLevel(psad, pParent->StName(), pParent->inst))
            break;
        p = p->parent;
    }
}

void SadFromTgle(const Tgl* ptgl, int i, Sad* psad)
{
    ClearSad(psad);
    // Without a document the path and ids stay as ClearSad left them; TagLocFromTgle then fills
    // the path from its own argument.
    if (const Doc* pdoc = ptgl->doc) {
        psad->rnFile = pdoc->rnFile;
        psad->projectId = ProjIdOf(pdoc->iproj);
        GetDocPath(pdoc, psad->szPath);
    }
    SetSadFromTgle(ptgl, i, psad);
}

void SadInfoFromTgle(SadInfo* pinfo, const Tgl* ptgl, int i)
{
    ClearSadInfo(pinfo);
    SadFromTgle(ptgl, i, &pinfo->sad);
    FillFromTgle(pinfo, ptgl, PtgleAt(ptgl, i));
}

// Returns 1 only for a location that can be followed back into a parsed list. A result of 0 does
// not mean the location is empty: with a valid entry the name, positions and flags are filled all
// the same.
int TagLocFromTgle(TagLoc* ploc, const Tgl* ptgl, int i, const char* szPath)
{
    ClearTagLoc(ploc);
    const Tgle* pe = ptgl ? PtgleAt(ptgl, i) : nullptr;
    if (!pe)
        return 0;
    SadFromTgle(ptgl, i, &ploc->info.sad);
    ploc->kind = kindLocFromList;
    ploc->doc = ptgl->doc;
    if (ptgl->doc)
        ploc->version = ptgl->doc->changeCount;
    else if (szPath)
        snprintf(ploc->info.sad.szPath, sizeof(ploc->info.sad.szPath), "%s", szPath);
    FillFromTgle(&ploc->info, ptgl, pe);
    // Comes after FillFromTgle because the language found from the path replaces the one taken
    // from the list. An unknown language, below 0, is stored as 0.
    if (!ptgl->doc && szPath)
        ploc->info.ilang = (uint8_t)(LangIdOfFile(szPath) < 0 ? 0 : LangIdOfFile(szPath));
    if (pe->flags & fTgleHidden)
        ploc->grf |= fLocHidden;
    ploc->parserB = pe->parserB;
    if (pe->pinfo)
        CopySadInfo(&ploc->container, (const SadInfo*)pe->pinfo);
    // Only a document whose outermost list is parsed gets a list pointer. The entry is remembered
    // by id, not by row, and FTagLocParent and PtglContentsOf look the row up again from that id.
    if (ptgl->doc && TglOutermost(const_cast<Tgl*>(ptgl))->state == tglParsed) {
        ploc->tgl = const_cast<Tgl*>(ptgl);
        ploc->idEntry = pe->id;
        return 1;
    }
    return 0;
}

void TagLocFromFile(TagLoc* ploc, const char* szPath, int32_t iproj, bool fRelative)
{
    (void)fRelative;   // a project-relative name needs an open project holding the file
    ClearTagLoc(ploc);
    ploc->info.tt = ttFile;
    snprintf(ploc->info.sad.szPath, sizeof(ploc->info.sad.szPath), "%s", szPath);
    Doc* pdoc = PdocFromPath(szPath);
    ploc->doc = pdoc;
    // An open document knows its project, which overrides the one the caller passed.
    if (pdoc && pdoc->iproj >= 0)
        iproj = pdoc->iproj;
    int32_t rnFile = RnProjFile(iproj, szPath);
    // The project ids are set only when the file has a record and the project is open; otherwise
    // the address is a simple name with project id -1.
    if (rnFile >= 0 && FProjOpen(iproj)) {
        ploc->info.sad.rnFile = rnFile;
        ploc->info.sad.projectId = ProjIdOf(iproj);
        char szLevel[256];
        // The path is cut at 252 bytes so that both quotes and the terminator always fit: 252 + 2
        // + 1 = 255 of 256.
        snprintf(szLevel, sizeof(szLevel), "%c%.252s%c", chQuote, szPath, chQuote);
        SadSetSingle(&ploc->info.sad, szLevel, 0);
    } else {
        SadSetSimpleName(&ploc->info.sad, szPath, 0);
        ploc->info.sad.projectId = -1;
    }
    int ilang = pdoc ? pdoc->ilang : LangIdOfFile(szPath);
    ploc->info.ilang = (uint8_t)(ilang < 0 ? 0 : ilang);
}

void GetTagLocStartPos(const TagLoc* ploc, int32_t* pln, int32_t* pich, Doc** ppdoc)
{
    *pln = ploc->info.lnFirst;
    *pich = ploc->info.ichFirst;
    *ppdoc = ploc->doc;
}

void GetTagLocNamePos(const TagLoc* ploc, int32_t* pln, int32_t* pich, Doc** ppdoc)
{
    *pln = ploc->info.lnName;
    *pich = ploc->info.ichName;
    *ppdoc = ploc->doc;
}

const char* TagLocPath(const TagLoc* ploc) { return ploc->info.sad.szPath; }

void TagLocDisplayName(const TagLoc* ploc, char* szOut)
{
    if (ploc->info.tt == ttFile) {
        snprintf(szOut, 256, "%s", ploc->info.sad.szPath);   // relative to a project once one is open
        return;
    }
    SadFormat(&ploc->info.sad, szOut, 99, ploc->info.ilang);
}

void TagLocDisplayPath(const TagLoc* ploc, char* szOut)
{
    // An open document shows just its file name, so C:\src\a.cpp becomes a.cpp; otherwise the
    // stored path is used whole. Both then go through AbbrevPath40.
    if (ploc->doc) {
        char szPath[256];
        GetDocPath(ploc->doc, szPath);
        const char* pch = strrchr(szPath, '\\');
        snprintf(szOut, 256, "%s", pch ? pch + 1 : szPath);
    } else {
        snprintf(szOut, 256, "%s", ploc->info.sad.szPath);
    }
    AbbrevPath40(szOut);
}

bool FTagLocFunctionLike(const TagLoc* ploc)
{
    // Language and symbol type must both match; -1 ends the language list.
    static const int rgLang[] = {1, 3, 7, 10, 12, 13, 14, 20, 21, 22, -1};
    return FTypeInList(ploc->info.ilang, rgLang) && FTtInTtm(ttmFunctionOrProto, ploc->info.tt);
}

void TagLocTrace(const TagLoc* ploc)
{
    char szName[256];
    SadFormatDefault(&ploc->info.sad, szName, -1);
    LogMsg("TagLoc %s type %d line %d in %s", szName, ploc->info.tt, ploc->info.lnFirst, ploc->info.sad.szPath);
}

int TagLocLoadDoc(TagLoc* ploc)
{
    // The size limit applies only when the location asks for it and the file is not open already,
    // since an open document costs no new load. Size comes from the file attributes, without
    // opening the file, and a nonzero high half means at least 4 GB. If the attributes cannot be
    // read, the load itself decides.
    if ((ploc->grf & fLocNoLargeFiles) && !PdocFromPath(ploc->info.sad.szPath)) {
        WszArg wsz(ploc->info.sad.szPath);
        wsz.ExtendLongPath();   // "aux.h" is the file, not the device
        WIN32_FILE_ATTRIBUTE_DATA fad;
        if (::GetFileAttributesExW(wsz.Wsz(), GetFileExInfoStandard, &fad) &&
            (fad.nFileSizeHigh || fad.nFileSizeLow > cbLargeFile))
            return 0;
    }
    return FTagLocLoadDoc(ploc) ? 1 : 0;
}

void TagLocReleaseDoc(TagLoc* ploc)
{
    if (!(ploc->grf & fLocOpenedDoc))
        return;
    // Cleared even if the document then stays open, so a second release does nothing.
    ploc->grf &= ~fLocOpenedDoc;
    Doc* pdoc = ploc->doc;
    // Only a document opened for this location alone goes: not kept, shown, changed or held.
    if (pdoc && !(ploc->grf & fLocKeepDoc) && !(pdoc->flags & fDocDirty) && pdoc->viewHolds == 0 && !FDocHasWindow(pdoc)) {
        DocFree(pdoc, false);
        ploc->doc = nullptr;
    }
}


namespace {

// The location's document and list are only pointers: trust them while the document is still
// open and the list still hangs in its symbol tree.
bool FDocOpen(const Doc* pdoc)
{
    // Compares addresses only and never reads *pdoc, so the pointer may belong to a document that
    // has since been freed.
    Doc* p = nullptr;
    while (FDocIterNext(&p))
        if (p == pdoc)
            return true;
    return false;
}

}  // namespace

void TagLocCloseDocIfIdle(TagLoc* ploc)
{
    Doc* pdoc = ploc->doc;
    // FDocOpen has to come before the tests below, which read the document's fields. Unlike
    // TagLocReleaseDoc, this does not ask whether the location opened the document: any open one
    // that is unchanged and not in use is freed.
    if (!pdoc || (ploc->grf & fLocKeepDoc) || !FDocOpen(pdoc))
        return;
    if ((pdoc->flags & fDocDirty) || !FDocCanUnload(pdoc, 0) || pdoc->editDepth > 0 || pdoc->symbolHolds > 0 ||
        pdoc->cmdRun)
        return;
    DocFree(pdoc, false);
    ploc->doc = nullptr;
    ploc->grf &= ~fLocOpenedDoc;
}

namespace {

// Depth-first search that compares list addresses and never reads *ptgl, so a stale list pointer
// is simply not found. Lists deeper than 100 levels below the root are still compared at level 101
// but not searched further.
bool FTglInTree(const Tgl* proot, const Tgl* ptgl, int depth)
{
    if (proot == ptgl)
        return true;
    if (depth > 100)
        return false;
    for (int i = 0; i < CTgle(proot); ++i) {
        const Tgl* pchild = PtgleAt(proot, i)->child;
        if (FTglChild(pchild) && FTglInTree(pchild, ptgl, depth + 1))
            return true;
    }
    return false;
}

}  // namespace

bool FTagLocParent(const TagLoc* ploc, TagLoc* plocParent)
{
    ClearTagLoc(plocParent);
    // The order matters: the document must be known to be open before its tree is read, and the
    // list must be found in that tree before ptgl is used below. Locations from files or project
    // records carry no list and fail here.
    if (ploc->info.tt == ttFile || !ploc->tgl || !ploc->doc || !FDocOpen(ploc->doc) || !ploc->doc->tgl ||
        !FTglInTree(ploc->doc->tgl, ploc->tgl, 0))
        return false;
    Tgl* ptgl = ploc->tgl;
    // The entry may have gone since the location was made, and an entry of the outermost list has
    // no parent.
    if (TglRowOfId(ptgl, ploc->idEntry) < 0 || !ptgl->parent)
        return false;
    int iParent = ItgleParent(ptgl);
    if (iParent < 0)
        return false;
    TagLocFromTgle(plocParent, ptgl->parent, iParent);
    return true;
}


// ---- Contents ----

namespace {

// Adds each matching entry before its children, with its nesting level. False means an interrupt
// or a failed append, and the caller then discards the partial list.
bool FAddContents(Srl* psrl, const Tgl* ptgl, const Ttm* pttm, bool fDeep, int level, bool fInterruptible)
{
    for (int i = 0; i < CTgle(ptgl); ++i) {
        if (FCheckInterruptIf(fInterruptible))
            return false;
        const Tgle* pe = PtgleAt(ptgl, i);
        if (FTtInTtm(*pttm, pe->tt)) {
            SadInfo info;
            SadInfoFromTgle(&info, ptgl, i);
            if (!PsrleAppend(psrl, &info, level, relContents))
                return false;
        }
        // Children are searched even if their parent did not match the type set. The first call
        // has level 1, so level 20 is the deepest that is listed.
        if (fDeep && level < 20 && FTglChild(pe->child) &&
            !FAddContents(psrl, pe->child, pttm, fDeep, level + 1, fInterruptible))
            return false;
    }
    return true;
}

// The child list of the location's entry, when the location still names an entry of an open list.
const Tgl* PtglContentsOf(const TagLoc* ploc)
{
    if (!ploc->tgl || !ploc->doc || !FDocOpen(ploc->doc) || !ploc->doc->tgl ||
        !FTglInTree(ploc->doc->tgl, ploc->tgl, 0))
        return nullptr;
    int i = TglRowOfId(ploc->tgl, ploc->idEntry);
    if (i < 0)
        return nullptr;
    const Tgl* pchild = PtgleAt(ploc->tgl, i)->child;
    return FTglChild(pchild) ? pchild : nullptr;
}

}  // namespace

int FTagLocListContents(const TagLoc* ploc, const Ttm* pttm, Srl** ppsrl, bool fDeep, bool fInterruptible)
{
    *ppsrl = nullptr;
    const Tgl* pchild = PtglContentsOf(ploc);
    if (!pchild)
        return 0;   // locations from project records are expanded by the project's relation lists
    Srl* psrl = SrlNew();
    if (!psrl)
        return 0;
    psrl->relType = relContents;
    // An interrupted search and an empty one look the same to the caller: 0 and a null list. After
    // a return of 1 the list has at least one entry, and the caller must free it.
    if (!FAddContents(psrl, pchild, pttm, fDeep, 1, fInterruptible) || CSrle(psrl) == 0) {
        FreeSrl(psrl);
        return 0;
    }
    *ppsrl = psrl;
    return 1;
}

Srl* TagLocBaseClasses(const TagLoc* ploc, uint32_t /*grfLookup*/)
{
    Srl* psrl = nullptr;
    // Base classes are child entries of their own type, so a shallow listing of that type finds
    // the direct ones. The result is null if there are none.
    FTagLocListContents(ploc, &ttmOneType[ttBaseClassRef], &psrl, false, false);
    if (psrl)
        psrl->relType = relBaseClasses;
    return psrl;
}

bool FTagLocTypeRefName(const TagLoc* ploc, char* szOut)
{
    szOut[0] = 0;
    Srl* psrl = nullptr;
    if (!FTagLocListContents(ploc, &ttmOneType[ttTypeRef], &psrl, false, false))
        return false;
    // Index 0 exists because a successful listing is never empty; only the first type reference is
    // used.
    const char* szName = PsrleAt(psrl, 0)->info.sad.szName;
    const char* pchSep = PchLastNameSep(szName);
    // Stopping at a dot takes the text after it, so ns.Type gives Type. Another separator is kept
    // along with what follows, and with no separator the whole name is used. szName points into
    // the list, so the copy must be made before FreeSrl.
    snprintf(szOut, 256, "%s", *pchSep == '.' ? pchSep + 1 : *pchSep ? pchSep : szName);
    SymSepToDots(szOut);
    FreeSrl(psrl);
    return szOut[0] != 0;
}

// ---- Records ----

int SadFromSymbolRecord(const SymRec* prec, const SymRecSource* psrc, Sad* psad)
{
    ClearSad(psad);
    char szName[80];
    // At most 79 bytes are taken, which leaves room for the terminator.
    int cch = prec->cchName > 79 ? 79 : prec->cchName;
    memcpy(szName, prec->rgchName, cch);
    szName[cch] = 0;
    SadSetSingle(psad, szName, InstOfSymRec(prec));
    if (FTtInTtm(ttmUnqualified, TtOfSymRec(prec)))
        return 1;
    int32_t rn = prec->rnParent;
    for (int c = 0; rn != rnChainEnd; ++c) {
        SymRec rec;
        // Up to 20 parents are read; a chain that goes on beyond that, as a circular one would,
        // counts as a read error. Unlike the walk in SetSadFromTgle, a broken chain clears the
        // whole address instead of keeping the inner levels.
        if (c >= cParentChainMax || rn < 0 || !psrc || !psrc->pfnRead || !psrc->pfnRead(psrc->ctx, rn, &rec)) {
            ERC_RAISE(ercFileRead);
            ClearSad(psad);
            return 0;
        }
        unsigned char st[80];
        st[0] = (unsigned char)(rec.cchName > 79 ? 79 : rec.cchName);
        memcpy(st + 1, rec.rgchName, st[0]);
        FSadPrependLevel(psad, st, InstOfSymRec(&rec));
        rn = rec.rnParent;
    }
    return 1;
}

int SadFromRecord(int32_t iproj, int32_t rn, const SymRec* prec, const SymRecSource* psrc, Sad* psad)
{
    if (!SadFromSymbolRecord(prec, psrc, psad))
        return 0;
    char szPath[256];
    if (!GetProjFilePathOfRec(iproj, prec->rnFile, szPath)) {
        ERC_RAISE(ercFileRead);
        return 1;   // the address stands; its ids and path stay unknown
    }
    psad->projectId = ProjIdOf(iproj);
    psad->rnSym = rn;
    psad->rnFile = prec->rnFile;
    snprintf(psad->szPath, sizeof(psad->szPath), "%s", szPath);
    return 1;
}

int TagLocFromDbRecord(TagLoc* ploc, int32_t iproj, int32_t rn, const SymRec* prec, const SymRecSource* psrc)
{
    ClearTagLoc(ploc);
    // The result is kept for the return value only: positions, type and flags below come from the
    // record itself and are filled even if the address failed.
    int fOk = SadFromRecord(iproj, rn, prec, psrc, &ploc->info.sad);
    SadInfo* pinfo = &ploc->info;
    pinfo->lnFirst = prec->lnFirst;
    pinfo->ichFirst = prec->ichFirst;
    pinfo->lnLast = prec->lnLast;
    pinfo->ichLast = prec->ichLast;
    pinfo->lnName = prec->lnName;
    pinfo->ichName = prec->ichName;
    int64_t cln = (int64_t)prec->lnLast - prec->lnFirst;
    pinfo->cln = cln < 1 ? 1 : cln > INT32_MAX ? INT32_MAX : (int32_t)cln;
    pinfo->tt = (uint8_t)TtOfSymRec(prec);
    pinfo->attr = (uint8_t)(prec->typeWord >> 8);
    pinfo->ilang = (uint8_t)LangOfSymRec(prec);
    pinfo->depth = (uint8_t)(pinfo->sad.cLevels ? pinfo->sad.cLevels - 1 : 0);
    uint16_t grf = 0;
    if (prec->typeWord & (1u << 26))
        grf |= fSadiLocal;
    // Bits 27 and 28 of typeWord land in bits 1 and 2 of grf; with both set, 3 becomes 6.
    grf |= (uint16_t)(((prec->typeWord >> 27) & 3) << 1);
    if (prec->moreFlags & (1u << 16))
        grf |= fSadiVirtual;
    pinfo->grf = grf;
    pinfo->metrics[0] = prec->metrics[0];
    pinfo->metrics[1] = prec->metrics[1];
    pinfo->parserA = (uint8_t)prec->moreFlags;
    ploc->parserB = prec->parserB;
    if (prec->typeWord & (1u << 24))
        ploc->grf |= fLocHidden;
    // Finds the document only if it is already open; nothing is loaded. The list pointer stays
    // null, so the parent and contents functions give nothing for such a location.
    ploc->doc = PdocFromPath(pinfo->sad.szPath);
    ploc->kind = kindLocFromRecords;
    // Here the version is the project's change count, while TagLocFromTgle stores the document's;
    // kind tells which one applies.
    ploc->version = GetProjChangeCount(iproj);
    return fOk;
}

void RecordDisplayName(const SymRec* prec, const SymRecSource* psrc, char* szOut)
{
    Sad sad;
    // Stays empty when the record's parent chain cannot be read.
    szOut[0] = 0;
    if (SadFromSymbolRecord(prec, psrc, &sad))
        SadFormatDefault(&sad, szOut, LangOfSymRec(prec));
}

int RecordDeclarationText(const SymRec* prec, const SymRecSource* psrc, int32_t iproj, int32_t rn, char* szOut)
{
    szOut[0] = 0;
    TagLoc loc;
    if (!TagLocFromDbRecord(&loc, iproj, rn, prec, psrc) || !TagLocLoadDoc(&loc))
        return 0;
    int fOk = 0;
    if (FTagLocFunctionLike(&loc)) {
        // The declaration built from the source tokens is the language layer's; none is here yet.
    } else if (loc.doc && loc.info.lnName >= 0 && loc.info.lnName < loc.doc->cln) {
        // Reached only if the recorded name line still lies inside the document, which may have
        // become shorter since the record was stored.
        char szQual[256];
        SadGetQualifier(&loc.info.sad, szQual);
        if (loc.info.sad.cLevels > 1)
            SzAppendMax(szQual, ": ", 255);
        char szLine[256];
        DocFetchLineSz(loc.doc, loc.info.lnName, szLine);
        szLine[250] = 0;
        // Runs of blanks become one.
        char* pchOut = szLine;
        // Works in place, as the output never gets ahead of the input. A tab counts as a blank, so
        // a tab, int, three spaces and x; become one space, int, one space and x;.
        bool fBlank = false;
        for (const char* pch = szLine; *pch; ++pch) {
            bool f = *pch == ' ' || *pch == '\t';
            if (!(f && fBlank))
                *pchOut++ = f ? ' ' : *pch;
            fBlank = f;
        }
        *pchOut = 0;
        snprintf(szOut, 256, "%s%s", szQual, szLine);
        fOk = 1;
    }
    // Reached for function-like symbols too, so a document loaded just for this text is released
    // on that path as well.
    TagLocReleaseDoc(&loc);
    return fOk;
}

// ---- Lookup caches ----

void SdbcFlushLookupCaches()
{
    // Counts calls, even when the caches hold nothing; SdbcFreeLookupCaches does not count.
    ++cSdbcFlushes;
    MissingCacheFree();
    MemberTypeCacheClear();
}

void SdbcOnDocChanged(Doc* pdoc)
{
    // Only a document with unsaved changes or outside any project flushes the caches; a null
    // document does nothing.
    if (pdoc && ((pdoc->flags & fDocDirty) || pdoc->iproj < 0))
        SdbcFlushLookupCaches();
}

void SdbcFreeLookupCaches()
{
    MissingCacheFree();
    MemberTypeCacheFree();
}
int CSdbcFlushes() { return cSdbcFlushes; }
