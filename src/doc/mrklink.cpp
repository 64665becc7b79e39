// mrklink.cpp: source links.
#include "doc/mrklink.h"
#include "doc/docmrk.h"
#include "commands/cmddoc.h"
#include "display/swmdi.h"
#include "shell/dta.h"
#include "toolbox/dlg.h"
#include "toolbox/erc.h"
#include "toolbox/strings.h"
#include "toolbox/util.h"
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// A length byte of zero, returned where a name is missing, so callers can read st[0] and copy
// st[0] + 1 bytes without a null test.
const unsigned char stEmpty[1] = {0};

// The length bytes are compared first, so the second comparison covers equally long texts and
// needs no terminator.
bool FStEqualNoCase(const unsigned char* st1, const unsigned char* st2)
{
    return st1[0] == st2[0] &&
           FEqualRgchNoCase(reinterpret_cast<const char*>(st1 + 1), reinterpret_cast<const char*>(st2 + 1), st1[0]);
}

// The open document holding the other end: by DocID, else by the file entry's path.
Doc* PdocOfTarget(const MarkList* pmrkl, int iElem)
{
    // The DocID is tried first. With an id of 0, or one that finds no document, the stored path
    // decides.
    int32_t docId = pmrkl->At(iElem)->docIdTarget;
    Doc* pdoc = docId ? PdocFromDocId(docId) : nullptr;
    return pdoc ? pdoc : PdocFromStPath(PstLinkFileName(pmrkl, iElem));
}

void RepaintAllWindows() { SwInvalidateDocLines(nullptr, 0, lnWholeDoc); }

}  // namespace

// The result points into the partner list itself, so it is good only until that list changes;
// FLinkPartner copies it before it may open a document.
const unsigned char* PstLinkPartnerName(const MarkList* pmrkl, int iElement)
{
    if (!pmrkl || !pmrkl->stlPartners || iElement < 0 || iElement >= pmrkl->count)
        return stEmpty;
    // The element index was checked above; the partner index stored in it is checked separately,
    // and -1 or a stale value gives the empty name.
    int i = pmrkl->At(iElement)->iPartner;
    return i >= 0 && i < pmrkl->stlPartners->count ? PstleAt(pmrkl->stlPartners, i)->st : stEmpty;
}

const unsigned char* PstLinkFileName(const MarkList* pmrkl, int iElement)
{
    if (!pmrkl || !pmrkl->stlFiles || iElement < 0 || iElement >= pmrkl->count)
        return stEmpty;
    // In a link end, id is an index in the file list, not a mark number.
    int i = pmrkl->At(iElement)->id;
    return i >= 0 && i < pmrkl->stlFiles->count ? PstleAt(pmrkl->stlFiles, i)->st : stEmpty;
}

int FInsertSourceLink(Doc* pdoc, int32_t ln, int type, const char* szTargetPath, int32_t lnTarget)
{
    // Both values come from one take, so m and m + 1 are reserved together.
    return FInsertSourceLinkIds(pdoc, ln, type, szTargetPath, lnTarget, MarkIdTake(2));
}

int FInsertSourceLinkIds(Doc* pdoc, int32_t ln, int type, const char* szTargetPath, int32_t lnTarget, int32_t m)
{
    // Sixteen bytes are enough for any 32-bit value: 11 characters with the sign, one letter and
    // the terminator make 13.
    char szTarget[16], szSource[16];
    snprintf(szTarget, sizeof szTarget, "%dT", m);
    snprintf(szSource, sizeof szSource, "%dS", m + 1);
    Doc* pdocTarget = PdocFromPath(szTargetPath);
    // Only the source end is stored here; the name of the target end goes in as its partner. With
    // m = 7 the mark is "8S" and its partner "7T". A DocID of 0 leaves the path as the way to the
    // target.
    return FAddLinkMark(pdoc, ln, szSource, type, szTargetPath, lnTarget, pdocTarget ? pdocTarget->docId : 0,
                        szTarget);
}

// A link end takes three entries: the file, the partner name and the mark that holds the indexes
// of both. They are made in that order, and a failure takes back the earlier ones.
int FAddLinkMark(Doc* pdoc, int32_t ln, const char* szName, int type, const char* szFilePath, int32_t lnTarget,
                 int32_t docIdTarget, const char* szPartner)
{
    MarkList* pmrkl = PmrklOfDoc(pdoc, kmrkLinks);
    if (!pmrkl)
        return 0;
    Stl* stlFiles = pmrkl->stlFiles;
    unsigned char stFile[256];
    StCutFromSz(szFilePath ? szFilePath : "", stFile);
    // Consecutive links to one file share its entry.
    int iFile = stlFiles->count - 1;
    // Only the last file entry is compared. Links to A, A, B, A therefore make three entries, the
    // first with a reference count of 2, and one file can stand in the list more than once.
    bool fNewFile = iFile < 0 || !FStEqualNoCase(PstleAt(stlFiles, iFile)->st, stFile);
    if (fNewFile) {
        if (!FAppendInStl(stlFiles, stFile, 1))
            return 0;
        iFile = stlFiles->count - 1;
    } else {
        PstleAt(stlFiles, iFile)->val++;
    }
    // Undoes the file step. A new entry is still the last one, so deleting it moves no index that
    // other marks hold; a shared entry only gives its reference back.
    auto releaseFile = [&] {
        if (fNewFile)
            DeleteFromStl(stlFiles, iFile);
        else
            PstleAt(stlFiles, iFile)->val--;
    };
    if (!FAppendSzInStl(pmrkl->stlPartners, szPartner ? szPartner : "", 0)) {
        releaseFile();
        return 0;
    }
    // Partner names are not shared: each link end has the entry just appended.
    int iPartner = pmrkl->stlPartners->count - 1;
    MarkEntry entry{type, ln, 0, iFile, iPartner, lnTarget, docIdTarget};
    if (!FSetMark(pmrkl, &entry, szName)) {
        // A failed FSetMark leaves the marks unchanged, so only the two side entries must go.
        DeleteFromStl(pmrkl->stlPartners, iPartner);
        releaseFile();
        return 0;
    }
    return 1;
}

// Walks the marks in name order and stops at the first link on the line that gives a definite
// answer: a target that is not open, or an open one that holds the partner. A link whose partner
// is missing from an open target is only remembered while the search goes on.
int FResolveSourceLink(Doc* pdoc, int32_t ln, char* szPath, int32_t* plnOut, unsigned char* stName)
{
    MarkList* pmrkl = PmrklOfDocIf(pdoc, kmrkLinks, false);
    if (!pmrkl)
        return 0;
    bool fRemembered = false;
    int32_t lnRemembered = 0;
    for (int iName = 0; iName < pmrkl->stlNames->count; ++iName) {
        int iElem = ImarkOfNameIndex(pmrkl, iName);
        if (iElem < 0 || iElem >= pmrkl->count)
            continue;
        const MarkEntry* pe = pmrkl->At(iElem);
        if (pe->ln != ln || (pe->type != tmrkLinkSource && pe->type != tmrkLinkTarget))
            continue;
        Doc* pdocTarget = PdocOfTarget(pmrkl, iElem);
        if (pdocTarget)
            GetDocPath(pdocTarget, szPath);
        else
            SzFromSt(PstLinkFileName(pmrkl, iElem), szPath);
        if (stName && pe->type == tmrkLinkSource) {
            const unsigned char* st = PstleAt(pmrkl->stlNames, iName)->st;
            memcpy(stName, st, st[0] + 1u);
        }
        // With the target not open there is no live mark to ask, so the stored line is the answer.
        if (!pdocTarget) {
            *plnOut = pe->lnTarget;
            return 1;
        }
        const MarkEntry* pePartner =
            PmarkFindByName(PmrklOfDocIf(pdocTarget, kmrkLinks, false), PstLinkPartnerName(pmrkl, iElem));
        if (pePartner) {
            *plnOut = pePartner->ln;
            return 1;
        }
        // A later link on the line overwrites szPath and this line together, so the two returned
        // belong to the same link.
        fRemembered = true;
        lnRemembered = pe->lnTarget;
    }
    if (fRemembered)
        *plnOut = lnRemembered;
    return fRemembered;
}

int LangIdOfLinkTarget(Doc* pdoc, int32_t ln)
{
    MarkList* pmrkl = PmrklOfDocIf(pdoc, kmrkLinks, false);
    int iElem = ImarkAtLine(pmrkl, ln);
    // A document without a link list ends here too, since the lookup gives -1 for a null list;
    // below this test pmrkl is not null.
    if (iElem < 0)
        return -1;
    char szPath[256];
    SzFromSt(PstLinkFileName(pmrkl, iElem), szPath);
    return LangIdOfFile(szPath);
}

int32_t LnLinkAtOrBefore(Doc* pdoc, int32_t ln)
{
    MarkList* pmrkl = PmrklOfDocIf(pdoc, kmrkLinks, false);
    int32_t lnBest = -1;
    for (int i = 0; pmrkl && i < pmrkl->count; ++i) {
        int32_t lnMark = pmrkl->At(i)->ln;
        if (lnMark <= ln && lnMark > lnBest)
            lnBest = lnMark;
    }
    return lnBest;
}

bool FLinkAtLine(Doc* pdoc, int32_t ln) { return ImarkAtLine(PmrklOfDocIf(pdoc, kmrkLinks, false), ln) >= 0; }

int FLinkPartner(Doc* pdoc, int iElement, Doc** ppdocOut, int* piPartner)
{
    MarkList* pmrkl = PmrklOfDocIf(pdoc, kmrkLinks, false);
    if (!pmrkl || iElement < 0 || iElement >= pmrkl->count)
        return 0;
    // The entry and the partner's name are copied because opening a document below can add marks
    // and move the lists they lie in.
    MarkEntry entry = *pmrkl->At(iElement);
    unsigned char stPartner[256];
    const unsigned char* st = PstLinkPartnerName(pmrkl, iElement);
    memcpy(stPartner, st, st[0] + 1u);
    Doc* pdocTarget = entry.docIdTarget ? PdocFromDocId(entry.docIdTarget) : nullptr;
    if (!pdocTarget) {
        // Only a source end opens its file. For a target end whose source document is not found by
        // DocID the answer is 0, so the idle purge, which asks about target ends, opens nothing.
        if (entry.type != tmrkLinkSource)
            return 0;
        char szFile[256];
        SzFromSt(PstLinkFileName(pmrkl, iElement), szFile);
        pdocTarget = PdocOpenInteractiveInProject(szFile, 0, 0, -1);
        if (!pdocTarget)
            return 0;
    }
    *ppdocOut = pdocTarget;
    // The partner may be missing although its document is there: the result is then still 1, with
    // -1 as the partner index.
    char szPartner[256];
    SzFromSt(stPartner, szPartner);
    *piPartner = ImarkFindByName(PmrklOfDocIf(pdocTarget, kmrkLinks, false), szPartner);
    return 1;
}

bool FPurgeDanglingLinks(Doc* pdoc)
{
    MarkList* pmrkl = PmrklOfDocIf(pdoc, kmrkLinks, false);
    if (!pmrkl || !(pmrkl->linkFlags & fMrklTargets))
        return false;
    bool fDeleted = false;
    // Backwards, because deleting a name moves the ones after it down and leaves those still to be
    // visited in place.
    for (int iName = pmrkl->stlNames->count - 1; iName >= 0; --iName) {
        int iElem = ImarkOfNameIndex(pmrkl, iName);
        if (iElem < 0 || iElem >= pmrkl->count || pmrkl->At(iElem)->type != tmrkLinkTarget)
            continue;
        Doc* pdocPartner;
        int iPartner;
        // Both outcomes mean a dangling end: no open source document, or one that no longer holds
        // the partner.
        if (!FLinkPartner(pdoc, iElem, &pdocPartner, &iPartner) || iPartner < 0) {
            MrklDeleteAt(pmrkl, iName);
            fDeleted = true;
        }
    }
    return fDeleted;
}

// Gives each open document that a link from lnFrom on leads to the matching target end, unless a
// mark of the partner's name is already there. Publishing again therefore adds no duplicates.
void PublishLinkTargets(Doc* pdoc, int32_t lnFrom)
{
    MarkList* pmrkl = PmrklOfDocIf(pdoc, kmrkLinks, false);
    if (!pmrkl || !pmrkl->stlFiles)
        return;
    char szPath[256];
    GetDocPath(pdoc, szPath);
    // One lookup per file entry; the list itself may grow below when a link leads to its own document.
    std::vector<Doc*> rgdoc(static_cast<size_t>(pmrkl->stlFiles->count), nullptr);
    // Tells a file not yet looked up from one looked up and not open, since both have a null
    // document.
    std::vector<char> rgLooked(rgdoc.size(), 0);
    bool fAdded = false;
    // The count is taken once: marks that a link to the document itself appends are not visited.
    int c = pmrkl->count;
    // Names by element, looked up once: a link to the document itself adds names, and then
    // each is looked up again.
    std::vector<int> rgiName;
    GetMarkNameIndexes(pmrkl, &rgiName);
    bool fNamesKnown = true;
    for (int i = 0; i < c; ++i) {
        // A copy, since adding a mark below may move the elements.
        MarkEntry entry = *pmrkl->At(i);
        if (entry.ln < lnFrom || entry.id < 0 || static_cast<size_t>(entry.id) >= rgdoc.size())
            continue;
        if (entry.type != tmrkLinkSource && entry.type != tmrkLinkTarget)
            continue;
        if (!rgLooked[entry.id]) {
            rgLooked[entry.id] = 1;
            rgdoc[entry.id] = PdocFromStPath(PstLinkFileName(pmrkl, i));
        }
        Doc* pdocTarget = rgdoc[entry.id];
        if (!pdocTarget)
            continue;
        char szPartner[256], szOwn[256];
        SzFromSt(PstLinkPartnerName(pmrkl, i), szPartner);
        // Names are sorted, so an added one shifts the indexes after it and the table can no
        // longer be used.
        const int iName = fNamesKnown ? rgiName[(size_t)i] : InameOfMark(pmrkl, i);
        if (iName < 0)
            szOwn[0] = 0;
        else
            SzFromSt(PstleAt(pmrkl->stlNames, iName)->st, szOwn);
        MarkList* pmrklTarget = PmrklOfDoc(pdocTarget, kmrkLinks);
        if (!pmrklTarget || ImarkFindByName(pmrklTarget, szPartner) >= 0)
            continue;
        if (FAddLinkMark(pdocTarget, entry.lnTarget, szPartner, tmrkLinkTarget, szPath, entry.ln, pdoc->docId, szOwn))
            fAdded = true;
        if (pdocTarget == pdoc)
            fNamesKnown = false;
        pmrkl = PmrklOfDocIf(pdoc, kmrkLinks, false);
    }
    if (fAdded)
        RepaintAllWindows();
}

// The reverse of PublishLinkTargets: the other open documents are searched for links to this path,
// and their target ends are rebuilt here from the stored lines.
void RestoreLinkTargets(Doc* pdoc)
{
    unsigned char stPath[256];
    GetDocPathSt(pdoc, stPath);
    // An empty path would match the empty name that PstLinkFileName gives for a missing entry.
    if (!stPath[0])
        return;
    for (Doc* pdocOther = pdocFirst; pdocOther; pdocOther = pdocOther->next) {
        if (pdocOther == pdoc)
            continue;
        MarkList* pmrkl = PmrklLinksIfAny(pdocOther);
        if (!pmrkl)
            continue;
        char szOtherPath[256];
        GetDocPath(pdocOther, szOtherPath);
        for (int i = 0; i < pmrkl->count; ++i) {
            if (!FStEqualNoCase(PstLinkFileName(pmrkl, i), stPath))
                continue;
            const MarkEntry* pe = pmrkl->At(i);
            char szPartner[256], szOwn[256];
            SzFromSt(PstLinkPartnerName(pmrkl, i), szPartner);
            SzFromSt(PstMarkName(pmrkl, i), szOwn);
            FAddLinkMark(pdoc, pe->lnTarget, szPartner, tmrkLinkTarget, szOtherPath, pe->ln, pdocOther->docId, szOwn);
        }
    }
}

bool FDeleteLinkTargetsTo(MarkList* pmrkl, int32_t docId)
{
    if (!pmrkl || !(pmrkl->linkFlags & fMrklTargets))
        return false;
    bool fDeleted = false;
    for (int iName = pmrkl->stlNames->count - 1; iName >= 0; --iName) {
        int iElem = ImarkOfNameIndex(pmrkl, iName);
        if (iElem < 0 || iElem >= pmrkl->count)
            continue;
        const MarkEntry* pe = pmrkl->At(iElem);
        if (pe->type == tmrkLinkTarget && pe->docIdTarget == docId) {
            MrklDeleteAt(pmrkl, iName);
            fDeleted = true;
        }
    }
    return fDeleted;
}

void RemoveLinkTargetsOfDoc(Doc* pdoc)
{
    MarkList* pmrkl = PmrklOfDocIf(pdoc, kmrkLinks, false);
    // Without a source end here, no other document has a target end to lose.
    if (!pmrkl || !(pmrkl->linkFlags & fMrklSources))
        return;
    for (Doc* pdocOther = pdocFirst; pdocOther; pdocOther = pdocOther->next) {
        if (pdocOther != pdoc && FDeleteLinkTargetsTo(PmrklOfDocIf(pdocOther, kmrkLinks, false), pdoc->docId))
            SwInvalidateDocLines(pdocOther, 0, lnWholeDoc);
    }
}

bool FRenameLinkFile(MarkList* pmrkl, const unsigned char* stOld, const unsigned char* stNew)
{
    if (!pmrkl || !pmrkl->stlFiles)
        return false;
    bool fRenamed = false;
    // All entries are gone through, since one file may have several. The reference count is passed
    // on unchanged.
    for (int i = 0; i < pmrkl->stlFiles->count; ++i) {
        Stle* pstle = PstleAt(pmrkl->stlFiles, i);
        if (FStEqualNoCase(pstle->st, stOld) && FPutStInStl(pmrkl->stlFiles, i, stNew, pstle->val))
            fRenamed = true;
    }
    return fRenamed;
}

void RenameLinksToDoc(Doc* pdoc, const char* szOldPath)
{
    // An open target holds its own ends of the links to it, so a document without link marks needs
    // no search of the others.
    if (CLinkMarks(pdoc) == 0)
        return;
    unsigned char stOld[256], stNew[256];
    StCutFromSz(szOldPath ? szOldPath : "", stOld);
    // The new path is read from the document, so it must already have been renamed.
    GetDocPathSt(pdoc, stNew);
    for (Doc* pdocOther = pdocFirst; pdocOther; pdocOther = pdocOther->next)
        if (pdocOther != pdoc)
            FRenameLinkFile(PmrklOfDocIf(pdocOther, kmrkLinks, false), stOld, stNew);
}

int PurgeDanglingLinksIdle(bool fInterruptible)
{
    for (Doc* pdoc = pdocFirst; pdoc; pdoc = pdoc->next) {
        if (FPurgeDanglingLinks(pdoc))
            SwInvalidateDocLines(pdoc, 0, lnWholeDoc);
        if (MarkList* pmrkl = PmrklOfDocIf(pdoc, kmrkLinks, false); pmrkl && pmrkl->stlFiles)
            CompactPlv(pmrkl->stlFiles);
        // Tested between documents only. After an interruption the next call starts again at the
        // first document.
        if (pdoc->next && FCheckInterruptIf(fInterruptible))
            return 0;
    }
    return 1;
}
