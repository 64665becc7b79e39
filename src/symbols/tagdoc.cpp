// tagdoc.cpp: located documents: loading a location's document, re-synchronising the location
// with the document's symbol list, and the project behind a project id.
#include "symbols/tagdoc.h"
#include "symbols/lookup.h"
#include "symbols/tagdesc.h"
#include "symbols/tgl.h"
#include "display/swmdi.h"
#include "doc/doc.h"
#include "doc/docload.h"
#include "lang/parse.h"
#include "project/projdb.h"
#include "project/project.h"
#include "project/projset.h"
#include "toolbox/dlgalert.h"
#include "toolbox/filedb.h"
#include "toolbox/util.h"
#include <cstring>

const char szUnableToOpen[] = "Unable to open \"%s\".";

namespace {

// A location that names no symbol (a File, or a bare path) has nothing to re-read from a list.
bool FNamesNoSymbol(const TagLoc* ploc) { return ploc->info.tt == ttFile || ploc->info.sad.cLevels == 0; }

bool FLinesInDoc(const TagLoc* ploc)
{
    const Doc* pdoc = ploc->doc;
    return pdoc && ploc->info.lnFirst >= 0 && ploc->info.lnFirst < pdoc->cln && ploc->info.lnName >= 0 &&
           ploc->info.lnName < pdoc->cln;
}

// The project of the location's id; true without one. *piproj -1 when there is none.
bool FProjectOfLoc(const TagLoc* ploc, int32_t* piproj, bool* pfOpened)
{
    *piproj = -1;
    *pfOpened = false;
    if (ploc->info.sad.projectId < 0)
        return true;
    return IprojOfProjectId(ploc->info.sad.projectId, piproj, pfOpened);
}

}  // namespace

bool IprojOfProjectId(int32_t projectId, int32_t* piproj, bool* pfOpened)
{
    *piproj = -1;
    *pfOpened = false;
    if (projectId < 0)
        return false;
    int32_t iproj = IprojFromListRecord(projectId);
    if (iproj < 0) {
        Hfdb hfdb = HfdbOpenProjectsDb();
        if (!hfdb)
            return false;
        uint8_t rgb[cbProjListRec];
        ProjListRec rec;
        bool fOk = projectId < CRecOfHfdb(hfdb) && FGetLiveRec(hfdb, projectId, rgb) &&
                   FDecodeProjListRec(hfdb, rgb, &rec);
        CloseHfdb(hfdb);
        if (!fOk || (iproj = IprojOpenProject(rec.szBasePath, false)) < 0)
            return false;
        *pfOpened = true;
    }
    *piproj = iproj;
    return true;
}

bool FTagLocSyncWithTgl(TagLoc* ploc, Doc* pdoc, bool fInterruptible)
{
    if (!pdoc)
        return false;
    // Where parsing is not allowed now (held, suspended) the list as the edits left it still
    // knows where its entries went.
    FUpdateDocSymbols(pdoc, fInterruptible);
    if (fInterruptible && FCheckInterrupt())
        return false;
    return TagLocRefreshFromTgl(ploc, pdoc, fInterruptible);
}

bool FTagLocSyncDoc(TagLoc* ploc, bool fInterruptible)
{
    Doc* pdoc = PdocFromPath(ploc->info.sad.szPath);
    if (!pdoc)
        return true;
    ploc->doc = pdoc;
    bool fLive = ploc->kind == kindLocFromList && ploc->version == pdoc->changeCount;
    if (!fLive) {
        if (FNamesNoSymbol(ploc))
            return true;
        if (((pdoc->flags & fDocDirty) || pdoc->iproj < 0 || FDocNeedsReparse(pdoc->iproj, pdoc, false)) &&
            !FTagLocSyncWithTgl(ploc, pdoc, fInterruptible))
            return false;
    }
    if (ploc->info.tt != ttFile) {
        // Lines deleted at the end since the location was taken: the last line stands for them.
        int32_t lnLast = LnLastOfDoc(pdoc);
        if (ploc->info.lnFirst > lnLast || ploc->info.lnName > lnLast) {
            if (ploc->info.lnFirst > lnLast)
                ploc->info.lnFirst = lnLast;
            if (ploc->info.lnName > lnLast)
                ploc->info.lnName = lnLast;
            // A Reference's cln is its line offset inside the symbol: none is left past the end.
            ploc->info.cln = ploc->info.tt == ttReferencePseudo ? 0 : 1;
        }
    }
    return true;
}

bool FTagLocLoadDoc(TagLoc* ploc)
{
    const char* szPath = ploc->info.sad.szPath;
    ploc->grf &= ~fLocOpenedDoc;
    if (ploc->info.tt == ttDirectory || !szPath[0])
        return false;
    bool fQuiet = FInBackgroundWork() || (ploc->grf & fLocInterruptible);
    int32_t iproj = -1;
    bool fOpened = false;
    if (Doc* pdoc = PdocFromPath(szPath)) {
        ploc->doc = pdoc;
        if (!FTagLocSyncDoc(ploc, fQuiet) || !FProjectOfLoc(ploc, &iproj, &fOpened))
            return false;
        if (FProjLocked(iproj))
            ploc->grf |= fLocReadOnlyDoc;
        if (fOpened)
            ProjRelease(iproj);   // the open document does not need it
        return FLinesInDoc(ploc);
    }
    if ((ploc->info.grf & fSadiNoOpen) || !FProjectOfLoc(ploc, &iproj, &fOpened))
        return false;
    if (FProjLocked(iproj) || FProjReadOnly(iproj))
        ploc->grf |= fLocReadOnlyDoc;
    // A project opened for the load stays open while its document does (idle closing ends it);
    // when no document of it comes of the load, it goes at once.
    Doc* pdoc = PdocOpen(szPath, iproj, false);
    if (fOpened && (!pdoc || pdoc->iproj != iproj))
        ProjRelease(iproj);
    if (!pdoc) {
        if (!fQuiet)
            AlertWarning(szUnableToOpen, szPath);
        return false;
    }
    ploc->doc = pdoc;
    ploc->grf |= fLocOpenedDoc;
    if (ploc->grf & fLocReadOnlyDoc)
        pdoc->flags |= fDocReadOnly;
    bool fOk = true;
    if ((ploc->grf & fLocReadOnlyDoc) || pdoc->iproj < 0) {
        fOk = FTagLocSyncDoc(ploc, fQuiet);
    } else if (ploc->info.tt != ttFile && FDocNeedsReparse(pdoc->iproj, pdoc, true)) {
        // A file changed since its project last read it: its symbols go into the project now, so
        // that the location and the project agree.
        fOk = DocSyncInProject(pdoc->iproj, pdoc) && (FNamesNoSymbol(ploc) || TagLocRefreshFromTgl(ploc, pdoc, fQuiet));
    }
    if (fOk && FLinesInDoc(ploc))
        return true;
    TagLocReleaseDoc(ploc);
    return false;
}

bool FSadInfoContainer(const SadInfo* pinfo, SadInfo* pout)
{
    TagLoc loc;
    SetTagLocSadInfo(&loc, pinfo);
    loc.doc = PdocFromPath(pinfo->sad.szPath);
    if (loc.doc && loc.doc->tgl) {
        // The entry again in the open document's list, so that its parent can be found.
        Tgl* ptgl = nullptr;
        int i = -1;
        if (FTglResolveSad(loc.doc->tgl, &pinfo->sad, false, false, true, &ptgl, &i))
            TagLocFromTgle(&loc, ptgl, i);
    } else if (pinfo->sad.rnSym >= 0) {
        loc.kind = kindLocFromRecords;
    }
    if (!FTagLocToContainer(&loc)) {
        ClearSadInfo(pout);
        return false;
    }
    CopySadInfo(pout, &loc.info);
    return true;
}

void TagLocOfDocLine(Doc* pdoc, int32_t ln, const char* szName, TagLoc* ploc)
{
    char szPath[256];
    GetDocPath(pdoc, szPath);
    TagLocFromFile(ploc, szPath, pdoc->iproj, false);
    SadSetSimpleName(&ploc->info.sad, szName, 0);
    ploc->info.lnFirst = ploc->info.lnName = ploc->info.lnLast = ln;
    ploc->info.cln = 1;
    ploc->doc = pdoc;
}

void SadRemoveLastLevel(Sad* psad)
{
    if (psad->cLevels == 0)
        return;
    char* pchSep = const_cast<char*>(PchLastNameSep(psad->szName));
    if (*pchSep)
        *pchSep = 0;
    else
        psad->szName[0] = 0;
    psad->rgInstance[psad->cLevels - 1] = 0;
    --psad->cLevels;
}
