// srlclass.cpp: derived classes: the Base Class References named like a class, found in the open
// documents' symbol lists and in the current project's index, each looked up from where it
// stands and kept when it leads back to the class.
#include "symbols/srl.h"
#include "symbols/lookup.h"
#include "symbols/tag.h"
#include "symbols/tagctx.h"
#include "symbols/tagdoc.h"
#include "symbols/tagsel.h"
#include "symbols/tgl.h"
#include "symbols/tira.h"
#include "symbols/tix.h"
#include "symbols/tixalloc.h"
#include "doc/doc.h"
#include "doc/docload.h"
#include "doc/doclang.h"
#include "lang/parse.h"
#include "project/projdb.h"
#include "project/project.h"
#include "toolbox/dlgalert.h"
#include "toolbox/erc.h"
#include "toolbox/strings.h"
#include "toolbox/util.h"
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int cTgleBetweenChecks = 50;
constexpr int cTiraBetweenChecks = 51;
constexpr char szEnumError[] = "TIX: Error while enumerating index.";

// What one derived-class scan looks for.
struct BaseScan {
    char    szClass[256];   // the class's own name (last level)
    SadInfo infoClass;      // the class itself
    int     level;          // where derived classes go
    int     iAt;            // the next insertion index
};

// The last component of a written base name ("ns::Base", "pkg.Base").
const char* PchLastComponent(const char* sz)
{
    const char* pch = sz;
    for (const char* p = sz; *p; ++p)
        if (*p == '.' || *p == ':' || *p == 2)
            pch = p + 1;
    return pch;
}

bool FNamesClass(const char* szWritten, const BaseScan* ps) { return strcmp(PchLastComponent(szWritten), ps->szClass) == 0; }

// A reference's address is its bare name (it is unqualified): the holder is taken from the list
// that holds it, not looked up again.
void CollectTglBaseRefs(const Tgl* ptgl, const BaseScan* ps, std::vector<SadInfo>* pv, std::vector<SadInfo>* pvHolders,
                        int* pcSeen, bool fInterruptible, bool* pfStop)
{
    for (int j = 0; j < CTgle(ptgl) && !*pfStop; ++j) {
        if (++*pcSeen % cTgleBetweenChecks == 0 && FCheckInterruptIf(fInterruptible)) {
            *pfStop = true;
            return;
        }
        const Tgle* pe = PtgleAt(ptgl, j);
        if (pe->tt == ttBaseClassRef) {
            char szName[256];
            TglEntryName(ptgl, j, szName);
            const Tgl* ptglParent = ptgl->parent;
            int iParent = -1;
            for (int k = 0; ptglParent && k < CTgle(ptglParent) && iParent < 0; ++k)
                if (PtgleAt(ptglParent, k)->id == ptgl->idParent)
                    iParent = k;
            if (FNamesClass(szName, ps) && iParent >= 0) {
                SadInfo info, holder;
                SadInfoFromTgle(&info, ptgl, j);
                SadInfoFromTgle(&holder, ptglParent, iParent);
                pv->push_back(info);
                pvHolders->push_back(holder);
            }
        }
        if (FTglChild(pe->child))
            CollectTglBaseRefs(pe->child, ps, pv, pvHolders, pcSeen, fInterruptible, pfStop);
    }
}

}  // namespace

// The reference is looked up where it is written, the way a jump from there would go; only when
// that leads to the class itself does its holder count as derived.
bool FCheckDerivedClass(Srl* psrl, SrlExpand* pex, int* piAt, int level, const TagLoc* ploc, const SadInfo* pinfoHolder,
                        const SadInfo* pinfoClass)
{
    char szWritten[256];
    GetSadLastLevel(&ploc->info.sad, szWritten);
    TagRef ref;
    Doc* pdoc = PdocFromPath(ploc->info.sad.szPath);
    InitTagRef(&ref, szWritten, ploc->info.lnName, ploc->info.ichName, pdoc, 0, pdoc ? -1 : ploc->info.ilang,
               &ttmMemberOwner, &ttmMemberOwner);
    if (!pdoc) {
        snprintf(ref.szPath, sizeof ref.szPath, "%s", ploc->info.sad.szPath);
        ref.projectId = ploc->info.sad.projectId;
    }
    ref.tglScope = ptglRefScopeNone;
    TagRefSplitQualifier(&ref);
    const uint32_t grf = (pex->grfLookup & ~0x10606u) | grfLookupNoDeclAtRef | grfLookupQuiet;
    TagLoc found;
    SuppressAlerts();
    bool fFound = FTagRefLookupOne(&ref, grf, &found);
    ResumeAlerts();
    if (!fFound)
        return !FCheckInterruptIf(pex->fInterruptible);
    if (found.info.tt != pinfoClass->tt || !FSameSrlSymbol(&found.info, pinfoClass))
        return true;
    if (!FTtInTtm(pex->ttmShow, pinfoHolder->tt))
        return true;
    if (Srle* pNew = PsrleAddNoRepeat(psrl, *piAt, pinfoHolder, level, (pex->grfExpand & fSrlDropRepeats) != 0)) {
        pNew->relAdded = relDerivedClasses;
        pNew->ln = ploc->info.lnName;
        ++*piAt;
    }
    return true;
}

bool FScanTglForBaseRefs(const Tgl* ptgl, Srl* psrl, SrlExpand* pex, int* piAt, int level, const SadInfo* pinfoClass)
{
    BaseScan scan;
    GetSadLastLevel(&pinfoClass->sad, scan.szClass);
    std::vector<SadInfo> refs, holders;
    int cSeen = 0;
    bool fStop = false;
    CollectTglBaseRefs(ptgl, &scan, &refs, &holders, &cSeen, pex->fInterruptible, &fStop);
    if (fStop)
        return false;
    for (size_t k = 0; k < refs.size(); ++k) {
        TagLoc loc;
        ClearTagLoc(&loc);
        SetTagLocSadInfo(&loc, &refs[k]);
        if (!FCheckDerivedClass(psrl, pex, piAt, level, &loc, &holders[k], pinfoClass))
            return false;
    }
    return true;
}

// Open documents first: their lists know edits the index has not seen yet.
bool FScanDocsForBaseRefs(Srl* psrl, SrlExpand* pex, int* piAt, int level, const SadInfo* pinfoClass)
{
    std::vector<Doc*> docs;
    for (Doc* pdoc = nullptr; FDocIterNext(&pdoc);)
        if (!(pdoc->flags & fDocHidden))
            docs.push_back(pdoc);
    for (Doc* pdoc : docs) {
        if ((!FTglChild(pdoc->tgl) || !FDocParsed(pdoc)) && !FUpdateDocSymbols(pdoc, pex->fInterruptible)) {
            if (FCheckInterruptIf(pex->fInterruptible))
                return false;
            ErcClearParseFailure();
        }
        if (!FTglChild(pdoc->tgl))
            continue;
        DocLockSymbols(pdoc);
        bool fOk = FScanTglForBaseRefs(pdoc->tgl, psrl, pex, piAt, level, pinfoClass);
        DocUnlockSymbols(pdoc);
        if (!fOk)
            return false;
    }
    return true;
}

namespace {

bool FIndexEnumFailed(Tix* ptix, SrlExpand* pex)
{
    if (!pex->fIndexErrorShown) {
        pex->fIndexErrorShown = true;
        AlertWarning("File read error");
        LogError("ERROR: %s", szEnumError);
        TixRaise(ptix, szEnumError);
    }
    return false;
}

}  // namespace

// Base Class References are reference entries, which the project's records leave out: the
// classes of the current project's main index are enumerated, and each file that holds one and
// is not open is read for the references in its own symbol list (open documents were scanned
// already).
bool FScanIndexForBaseRefs(Srl* psrl, SrlExpand* pex, int* piAt, int level, const SadInfo* pinfoClass)
{
    const int32_t iproj = iprojCurrent;
    ProjRec* pproj = iproj >= 0 ? PprojIfOpen(iproj) : nullptr;
    SymRecSource src;
    if (!pproj || !pproj->ptixSym || !FSymRecSourceOfProj(iproj, &src))
        return true;
    Tix* ptix = pproj->ptixSym;
    const bool fProgress = (pex->grfExpand & fSrlShowProgress) != 0;
    std::vector<std::string> files;
    std::set<int32_t> seen;
    TixCursor cur = {0, 0};
    for (int c = 1;; ++c) {
        if (c % cTiraBetweenChecks == 0) {
            if (fProgress ? FProgressUpdate(-1) : FCheckInterruptIf(pex->fInterruptible))
                return false;
        }
        Tira tira;
        if (!FTixNextEntry(ptix, &cur, &tira)) {
            if (cur.iBlock < CTxbOfTix(ptix))
                return FIndexEnumFailed(ptix, pex);
            break;
        }
        if (!FTtInTtm(ttmClassLike, TtOfTira(&tira)) || (tira.grf & (fTiraMember | fTiraSyllable)))
            continue;
        SymRec rec;
        if (!src.pfnRead(src.ctx, RnOfTira(&tira), &rec))
            return FIndexEnumFailed(ptix, pex);
        if (!seen.insert(rec.rnFile).second)
            continue;
        TagLoc loc;
        if (!TagLocFromDbRecord(&loc, iproj, RnOfTira(&tira), &rec, &src))
            return FIndexEnumFailed(ptix, pex);
        if (!PdocFromPath(loc.info.sad.szPath))
            files.push_back(loc.info.sad.szPath);
    }
    for (const std::string& path : files) {
        if (FCheckInterruptIf(pex->fInterruptible))
            return false;
        Doc* pdoc = PdocOpenTransient(path.c_str(), iproj);
        if (!pdoc) {
            ErcClearParseFailure();
            continue;
        }
        pdoc->flags |= fDocHidden;
        bool fOk = true;
        if (FUpdateDocSymbols(pdoc, pex->fInterruptible) && FTglChild(pdoc->tgl)) {
            DocLockSymbols(pdoc);
            fOk = FScanTglForBaseRefs(pdoc->tgl, psrl, pex, piAt, level, pinfoClass);
            DocUnlockSymbols(pdoc);
        } else if (FCheckInterruptIf(pex->fInterruptible)) {
            fOk = false;
        } else {
            ErcClearParseFailure();
        }
        DocFree(pdoc, false);
        if (!fOk)
            return false;
    }
    return true;
}

bool FExpandDerivedClasses(Srl* psrl, int i, SrlExpand* pex)
{
    SadInfo infoClass;
    CopySadInfo(&infoClass, &PsrleAt(psrl, i)->info);
    const int level = LevelOfSrle(PsrleAt(psrl, i)) + 1;
    int iAt = i + 1;
    if (!FScanDocsForBaseRefs(psrl, pex, &iAt, level, &infoClass) ||
        !FScanIndexForBaseRefs(psrl, pex, &iAt, level, &infoClass))
        return false;
    if (psrl->sortMode != 2)
        SrlSortRange(psrl, i, psrl->sortMode, psrl->windowWord);
    return true;
}
