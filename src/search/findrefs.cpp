// findrefs.cpp: the references of a symbol: its target, the files to search, the whole-word
// matches of its name outside comments and strings, and the check that each match stands for
// the target.
#include "search/search.h"
#include "search/find.h"
#include "toolbox/fileprim.h"
#include "doc/doc.h"
#include "doc/docfetch.h"
#include "doc/docload.h"
#include "doc/sln.h"
#include "lang/parse.h"
#include "lang/tokline.h"
#include "project/project.h"
#include "symbols/lookup.h"
#include "symbols/srl.h"
#include "symbols/tag.h"
#include "symbols/tagctx.h"
#include "symbols/tagsel.h"
#include "symbols/tgl.h"
#include "toolbox/dlgalert.h"
#include "toolbox/erc.h"
#include "toolbox/filepath.h"
#include "toolbox/heap.h"
#include "toolbox/rex.h"
#include "toolbox/strings.h"
#include "toolbox/util.h"
#include "toolbox/winuni.h"
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr int cFileDepthMax = 10;        // member lists of a File's symbols followed this deep
constexpr int cMatchesPerInputCheck = 50;

// Open documents the search never reads: clips, scratch and hidden buffers, command output,
// search results and column blocks hold no source of the project's.
constexpr uint32_t grfDocNotSearched =
    fDocClip | fDocHidden | fDocScratch | fDocCmdOutput | fDocSearchResults | fDocColumnBlock;

struct RefRun {
    const SadInfo*          ptarget;
    bool                    fCheck;        // keep only matches that resolve to the target
    bool                    fInterruptible;
    bool                    fFilesOnly;
    const RefSearchOptions* popt;
    REX*                    prex;
    char                    szName[cchSadNameMax + 1];
    SymbolRefList*          plist;
    bool                    fFailed;       // interrupted or out of memory
};

// The run must end: input is pending (interruptible runs) or memory ran out. A step that fails
// for either reason looks like a step that found nothing, so each failed step asks.
bool FStopped(bool fInterruptible) { return FCheckInterruptIf(fInterruptible) || FErcLowMemory(); }

uint32_t GrfLookup(bool fInterruptible)
{
    return grfLookupSymbols | grfLookupQuiet | (fInterruptible ? grfLookupInterruptible : 0);
}

void NoteUnread(SymbolRefList* plist, const char* szPath)
{
    if (plist->cFilesUnread++ == 0)
        snprintf(plist->szFirstUnread, sizeof plist->szFirstUnread, "%s", szPath);
    LogWarning("References: %s could not be read", szPath);
}

// The declaration a prototype, placeholder or external declaration stands for; a name that
// finds nothing stands for itself. False only when interrupted or short of memory.
bool FResolveRefTarget(const SadInfo* pinfo, bool fInterruptible, SadInfo* pinfoOut)
{
    CopySadInfo(pinfoOut, pinfo);
    if (!FTtInTtm(ttmDeclOnly, pinfo->tt))
        return true;
    // A lookup by path would open the file and leave it open: it is opened here for the lookup.
    Doc* pdoc = PdocFromPath(pinfo->sad.szPath);
    bool fOpened = false;
    if (!pdoc && pinfo->sad.szPath[0] && FFileExists(pinfo->sad.szPath)) {
        SuppressAlerts();
        pdoc = PdocOpenTransient(pinfo->sad.szPath, iprojCurrent);
        ResumeAlerts();
        fOpened = pdoc != nullptr;
        // Short of memory, the lookup below would open the file for good once memory is back.
        if (!pdoc && FErcLowMemory())
            return false;
        if (!pdoc)
            ErcClear();
    }
    TagLoc loc;
    const uint32_t grf = grfLookupAllCandidates | grfLookupQuiet | grfLookupSymbols |
                         (fInterruptible ? grfLookupInterruptible : 0);
    bool fFound = TagLocResolveTarget(pinfo, grf, &loc, nullptr);
    if (fOpened)
        DocFree(pdoc, false);
    if (fFound)
        CopySadInfo(pinfoOut, &loc.info);
    else if (FStopped(fInterruptible))
        return false;
    ErcClear();
    return true;
}

// One symbol seen from two lookups: the same qualified name and instance in the same file, of
// the same kind; a local is also told apart by the line that declares it.
bool FSameSymbol(const SadInfo* pa, const SadInfo* pb)
{
    if (!FSadInfoEqual(pa, pb) || !FEqualSzNoCase(pa->sad.szPath, pb->sad.szPath))
        return false;
    if (TypeClassOf(pa->tt) != TypeClassOf(pb->tt))
        return false;
    if ((pa->grf & fSadiLocal) != (pb->grf & fSadiLocal))
        return false;
    return !(pa->grf & fSadiLocal) || pa->lnName == pb->lnName;
}

// The symbol whose name the document's list has at (ln, ich): the match is its declaration.
bool FDeclaredAt(Doc* pdoc, int32_t ln, int ich, SadInfo* pinfo)
{
    Tgl* ptgl = pdoc->tgl;
    for (int depth = 0; FTglChild(ptgl) && depth < cLevelsMax; ++depth) {
        // By the name's first character: a list from the project's records keeps no name length.
        for (int i = 0; i < CTgle(ptgl); ++i) {
            const Tgle* pe = PtgleAt(ptgl, i);
            if (pe->lnName == ln && pe->ichName == ich && !(pe->flags & fTgleHidden)) {
                SadInfoFromTgle(pinfo, ptgl, i);
                return true;
            }
        }
        // Down into the smallest entry holding the position.
        const Tgle* peIn = nullptr;
        for (int j = 0; j < CTgle(ptgl); ++j) {
            const Tgle* pe = PtgleAt(ptgl, j);
            bool fAfterStart = ln > pe->lnFirst || (ln == pe->lnFirst && ich >= pe->ichFirst);
            bool fBeforeEnd = ln < pe->lnLast || (ln == pe->lnLast && ich <= pe->ichLast);
            if (fAfterStart && fBeforeEnd && FTglChild(pe->child) &&
                (!peIn || pe->lnLast - pe->lnFirst < peIn->lnLast - peIn->lnFirst))
                peIn = pe;
        }
        ptgl = peIn ? peIn->child : nullptr;
    }
    return false;
}

// The match at (ln, ich) resolves to the target: the symbol declared there, else what a lookup
// of the reference there finds. False with fFailed set when interrupted.
bool FMatchIsTarget(RefRun* prun, Doc* pdoc, int32_t ln, int ich)
{
    bool fFailed = false;
    bool f = FMatchRefersTo(pdoc, ln, ich, prun->ptarget, prun->fInterruptible, &fFailed);
    if (fFailed)
        prun->fFailed = true;
    return f;
}

// The innermost symbol holding the position, else the document's file.
void ContainerAt(RefRun* prun, Doc* pdoc, int32_t ln, int ich, SadInfo* pinfo)
{
    if (!prun->fFilesOnly && pdoc->tgl) {
        Tgl* ptgl = nullptr;
        int i = TglFindEnclosingOrAt(pdoc, ln, ich, nullptr, &ptgl);
        if (i >= 0 && ptgl) {
            SadInfoFromTgle(pinfo, ptgl, i);
            return;
        }
    }
    char szPath[256];
    GetDocPath(pdoc, szPath);
    TagLoc loc;
    TagLocFromFile(&loc, szPath, pdoc->iproj, false);
    CopySadInfo(pinfo, &loc.info);
}

struct LinePos {
    int32_t ln;
    int     ich;
};

// The whole-word matches of the name in lines [lnFirst, lnLast], through the language's filter
// of comments, strings and inactive code (what it takes out is blanked, so columns hold).
void CollectMatches(RefRun* prun, Doc* pdoc, int32_t lnFirst, int32_t lnLast, std::vector<LinePos>* pmatches)
{
    const RefSearchOptions* popt = prun->popt;
    const bool fFilter = popt->fSkipComments || popt->fOnlyComments || popt->fSkipDeadCode;
    FilteredReader rd;
    InitFilteredReader(&rd);
    bool fReader = fFilter && BeginFilteredRead(pdoc, lnFirst, popt->fSkipComments != 0, popt->fOnlyComments != 0,
                                                popt->fSkipDeadCode != 0, popt->fSkipStrings != 0, false,
                                                prun->fInterruptible, ' ', &rd);
    static Sln sln;   // one line buffer for the run; searches do not nest
    int32_t lnNext = lnFirst;
    for (;;) {
        int32_t ln;
        if (fReader) {
            if (!ReadFilteredLine(&rd, &ln, &sln))
                break;
        } else {
            if (lnNext >= pdoc->cln)
                break;
            ln = lnNext++;
            DocFetchLine(pdoc, ln, &sln);
        }
        if (ln > lnLast)
            break;
        // The name's first byte locates candidates faster than the engine's start-up per line.
        if (!popt->fIgnoreCase && !memchr(sln.rgch, prun->szName[0], sln.cch))
            continue;
        for (int ich = 0; ich <= sln.cch;) {
            SetRexIch(prun->prex, ich);
            if (!FMatchRex(prun->prex, sln.rgch, sln.cch))
                break;
            int ichStart, ichEnd;
            GetRexMatch(prun->prex, &ichStart, &ichEnd);
            pmatches->push_back({ln, ichStart});
            ich = ichEnd > ichStart ? ichEnd : ichStart + 1;
        }
    }
}

// Searches lines [lnFirst, lnLast] of the document. False when the run failed.
bool FSearchDoc(RefRun* prun, Doc* pdoc, int32_t lnFirst, int32_t lnLast)
{
    std::vector<LinePos> matches;
    CollectMatches(prun, pdoc, lnFirst, lnLast, &matches);
    if (matches.empty())
        return true;
    // Containers and the reference check read the document's symbols, held so that no lookup
    // re-parses them under the matches. The check needs them parsed (locals shadow names); for
    // containers alone the list the project's records gave an unchanged file will do.
    bool fListUsable = FTglChild(pdoc->tgl) && pdoc->tgl->state != tglStaleState &&
                       CTgle(pdoc->tgl) > 0;   // an empty one may be of a file never merged
    bool fParse = prun->fCheck || (!prun->fFilesOnly && !fListUsable);
    if (fParse && !FUpdateDocSymbols(pdoc, prun->fInterruptible) && FStopped(prun->fInterruptible))
        return !(prun->fFailed = true);
    DocLockSymbols(pdoc);
    int cSinceCheck = 0;
    for (const LinePos& m : matches) {
        if (++cSinceCheck >= cMatchesPerInputCheck) {
            cSinceCheck = 0;
            if (FCheckInterruptIf(prun->fInterruptible)) {
                prun->fFailed = true;
                break;
            }
        }
        if (prun->fCheck && !FMatchIsTarget(prun, pdoc, m.ln, m.ich)) {
            if (prun->fFailed)
                break;
            continue;
        }
        SymbolRef* pref = (SymbolRef*)prun->plist->refs.PInsert(-1, 1, nullptr);
        if (!pref) {
            prun->fFailed = true;
            break;
        }
        pref->ln = m.ln;
        pref->ich = m.ich;
        Sln sln;
        DocFetchLine(pdoc, m.ln, &sln);
        int cch = (int)strlen(prun->szName);
        if (m.ich + cch > sln.cch)
            cch = sln.cch - m.ich;
        memcpy(pref->szName, sln.rgch + m.ich, cch > 0 ? cch : 0);
        pref->szName[cch > 0 ? cch : 0] = 0;
        ContainerAt(prun, pdoc, m.ln, m.ich, &pref->container);
    }
    DocUnlockSymbols(pdoc);
    if (FErcLowMemory())
        prun->fFailed = true;
    return !prun->fFailed;
}

// A file that is not open is opened as a document only when its bytes hold the name: most of
// a project's files do not, and reading the bytes costs a fraction of an open. Files whose bytes
// may not show the name as it is written (UTF-16, a case-blind search) and files that cannot
// be read here are opened all the same, so that the open decides and reports.
bool FFileMayHoldName(const char* szPath, const char* szName, bool fIgnoreCase)
{
    if (fIgnoreCase)
        return true;
    HANDLE h = nullptr;
    if (!FOpenNamedFileQuiet(szPath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING,
                             FILE_FLAG_SEQUENTIAL_SCAN, &h))
        return true;   // the document open decides and reports
    const size_t cchName = strlen(szName);
    constexpr size_t cbChunk = 256 * 1024;
    static std::vector<char> buf;   // searches do not nest
    buf.resize(cbChunk + cchName);
    size_t cbKept = 0;   // the previous chunk's tail, for a name across the boundary
    bool fFirst = true, fMay = false;
    for (;;) {
        DWORD cbRead = 0;
        if (!::ReadFile(h, buf.data() + cbKept, (DWORD)cbChunk, &cbRead, nullptr)) {
            fMay = true;
            break;
        }
        if (cbRead == 0)
            break;
        const char* pch = buf.data();
        size_t cb = cbKept + cbRead;
        if (fFirst && cb >= 2 && (((uint8_t)pch[0] == 0xFF && (uint8_t)pch[1] == 0xFE) ||
                                  ((uint8_t)pch[0] == 0xFE && (uint8_t)pch[1] == 0xFF) || memchr(pch, 0, cb))) {
            fMay = true;
            break;
        }
        fFirst = false;
        for (const char* p = pch; (p = (const char*)memchr(p, szName[0], pch + cb - p)) != nullptr; ++p)
            if ((size_t)(pch + cb - p) >= cchName && memcmp(p, szName, cchName) == 0) {
                fMay = true;
                break;
            }
        if (fMay)
            break;
        cbKept = cchName - 1 < cb ? cchName - 1 : cb;
        memmove(buf.data(), pch + cb - cbKept, cbKept);
    }
    ::CloseHandle(h);
    return fMay;
}

// The document of a path: the open one, else the file opened for this pass (*pfOpened); null
// (noted as unread) when it cannot be had. *pfLowMemory when memory ran out.
Doc* PdocForSearch(RefRun* prun, const char* szPath, int32_t iproj, bool* pfOpened)
{
    *pfOpened = false;
    if (Doc* pdoc = PdocFromPath(szPath))
        return pdoc;
    if (!FFileExists(szPath)) {
        NoteUnread(prun->plist, szPath);
        return nullptr;
    }
    SuppressAlerts();
    Doc* pdoc = PdocOpenTransient(szPath, iproj);
    ResumeAlerts();
    if (!pdoc) {
        if (FErcLowMemory()) {
            prun->fFailed = true;
            return nullptr;
        }
        ErcClear();
        NoteUnread(prun->plist, szPath);
        return nullptr;
    }
    *pfOpened = true;
    if (pdoc->flags2 & fDoc2ReadError)
        NoteUnread(prun->plist, szPath);   // searched as far as it could be read
    return pdoc;
}

bool FSearchPath(RefRun* prun, const char* szPath, int32_t iproj)
{
    if (!PdocFromPath(szPath) && !FFileMayHoldName(szPath, prun->szName, prun->popt->fIgnoreCase != 0))
        return true;
    bool fOpened;
    Doc* pdoc = PdocForSearch(prun, szPath, iproj, &fOpened);
    if (!pdoc)
        return !prun->fFailed;
    bool fOk = FSearchDoc(prun, pdoc, 0, pdoc->cln - 1);
    if (fOpened)
        DocFree(pdoc, false);
    return fOk;
}

bool FSearchProject(RefRun* prun, int32_t iproj)
{
    int32_t cFiles = CFilesOfProj(iproj);
    for (int32_t pos = 0; pos < cFiles; ++pos) {
        if (FCheckInterruptIf(prun->fInterruptible))
            return !(prun->fFailed = true);
        char szPath[256];
        int32_t rn = RnFileOfProjPos(iproj, pos);
        if (rn < 0 || !GetProjFilePathOfRec(iproj, rn, szPath)) {
            if (FErcLowMemory())
                return !(prun->fFailed = true);
            ErcClear();
            snprintf(szPath, sizeof szPath, "file record %d of the project", rn);
            NoteUnread(prun->plist, szPath);
            continue;
        }
        if (!FSearchPath(prun, szPath, iproj))
            return false;
    }
    return true;
}

bool FSearchOpenDocs(RefRun* prun)
{
    // A lookup may open documents: the walk is over those open when it began.
    std::vector<Doc*> docs;
    for (Doc* pdoc = pdocFirst; pdoc; pdoc = pdoc->next)
        if (!(pdoc->flags & grfDocNotSearched))
            docs.push_back(pdoc);
    for (Doc* pdoc : docs) {
        if (FCheckInterruptIf(prun->fInterruptible))
            return !(prun->fFailed = true);
        if (!FSearchDoc(prun, pdoc, 0, pdoc->cln - 1))
            return false;
    }
    return true;
}

// A target local to a function: that function's lines of its document.
bool FSearchLocal(RefRun* prun, const SadInfo* ptarget)
{
    bool fOpened;
    Doc* pdoc = PdocForSearch(prun, ptarget->sad.szPath, iprojCurrent, &fOpened);
    if (!pdoc)
        return !prun->fFailed;
    bool fOk = true;
    if (!FUpdateDocSymbols(pdoc, prun->fInterruptible) && FStopped(prun->fInterruptible)) {
        prun->fFailed = true;
        fOk = false;
    }
    if (fOk) {
        int32_t lnFirst = 0, lnLast = pdoc->cln - 1;
        Tgl* ptgl = nullptr;
        int i = TglFindEnclosing(pdoc, ptarget->lnName, ptarget->ichName, &ttmFunctionLike, &ptgl);
        if (i >= 0 && ptgl) {
            const Tgle* pe = PtgleAt(ptgl, i);
            lnFirst = pe->lnFirst;
            lnLast = pe->lnLast >= pe->lnFirst ? pe->lnLast : pe->lnFirst + (pe->cln > 0 ? pe->cln - 1 : 0);
        }
        fOk = FSearchDoc(prun, pdoc, lnFirst, lnLast);
    }
    if (fOpened)
        DocFree(pdoc, false);
    return fOk;
}

bool FFindOne(const SadInfo* pinfo, bool fInterruptible, bool fFilesOnly, const RefSearchOptions* popt,
              SymbolRefList* plist)
{
    RefRun run = {};
    GetSadLastLevel(&pinfo->sad, run.szName);
    if (!run.szName[0] || (run.szName[0] >= '0' && run.szName[0] <= '9'))
        return false;
    SadInfo target;
    if (pinfo->tt == ttNotFound)
        CopySadInfo(&target, pinfo);
    else if (!FResolveRefTarget(pinfo, fInterruptible, &target))
        return false;
    run.ptarget = &target;
    run.fCheck = pinfo->tt != ttNotFound;
    run.fInterruptible = fInterruptible;
    run.fFilesOnly = fFilesOnly;
    run.popt = popt;
    run.plist = plist;
    if (FNewRex(rexOwn, run.szName, false, popt->fIgnoreCase != 0, true, &run.prex) != 1)
        return false;
    SetRexForward(run.prex, true);
    bool fOk;
    if ((target.grf & fSadiLocal) && target.sad.szPath[0])
        fOk = FSearchLocal(&run, &target);
    else if (popt->pdoc)
        fOk = FSearchDoc(&run, popt->pdoc, 0, popt->pdoc->cln - 1);
    else if (iprojCurrent >= 0 && FProjOpen(iprojCurrent))
        fOk = FSearchProject(&run, iprojCurrent);
    else
        fOk = FSearchOpenDocs(&run);
    delete run.prex;
    return fOk && !run.fFailed;
}

// The symbols of a file's list whose references a File stands for.
void CollectFileSymbols(const Tgl* ptgl, int depth, std::vector<SadInfo>* pinfos)
{
    for (int i = 0; i < CTgle(ptgl); ++i) {
        const Tgle* pe = PtgleAt(ptgl, i);
        if (pe->tt == ttDirective || (pe->flags & (fTgleCaseLabel | fTgleHidden)))
            continue;
        pinfos->emplace_back();
        SadInfoFromTgle(&pinfos->back(), ptgl, i);
        // A function's own lists hold its locals and parameters: no other place refers to them.
        if (depth < cFileDepthMax && FTglChild(pe->child) && !FTtInTtm(ttmFunctionOrProto, pe->tt) &&
            !FTtInTtm(ttmFunctionLike, pe->tt))
            CollectFileSymbols(pe->child, depth + 1, pinfos);
    }
}

bool FFindFileReferences(const SadInfo* pinfo, bool fInterruptible, bool fFilesOnly, const RefSearchOptions* popt,
                         SymbolRefList* plist)
{
    RefRun run = {};
    run.plist = plist;
    bool fOpened;
    Doc* pdoc = PdocForSearch(&run, pinfo->sad.szPath, iprojCurrent, &fOpened);
    if (!pdoc)
        return !run.fFailed;
    std::vector<SadInfo> infos;
    bool fParsed = FUpdateDocSymbols(pdoc, fInterruptible) || !FStopped(fInterruptible);
    if (fParsed && pdoc->tgl)
        CollectFileSymbols(pdoc->tgl, 0, &infos);
    if (fOpened)
        DocFree(pdoc, false);
    if (!fParsed)
        return false;
    for (const SadInfo& info : infos)
        if (!FFindOne(&info, fInterruptible, fFilesOnly, popt, plist) && FStopped(fInterruptible))
            return false;
    return true;
}

}  // namespace

bool FMatchRefersTo(Doc* pdoc, int32_t ln, int ich, const SadInfo* ptarget, bool fInterruptible, bool* pfFailed)
{
    *pfFailed = false;
    SadInfo info;
    if (FDeclaredAt(pdoc, ln, ich, &info)) {
        SadInfo infoTarget;
        if (!FResolveRefTarget(&info, fInterruptible, &infoTarget)) {
            *pfFailed = true;
            return false;
        }
        return FSameSymbol(&infoTarget, ptarget);
    }
    TagRef ref;
    TagRefFromDocPos(&ref, pdoc, ln, ich);
    if (!ref.szName[0])
        return false;
    TagLoc loc;
    if (!FTagRefLookupOne(&ref, GrfLookup(fInterruptible), &loc)) {
        *pfFailed = FStopped(fInterruptible);
        return false;
    }
    if (!FResolveRefTarget(&loc.info, fInterruptible, &info)) {
        *pfFailed = true;
        return false;
    }
    return FSameSymbol(&info, ptarget);
}

void InitRefSearchOptions(RefSearchOptions* popt)
{
    *popt = RefSearchOptions{};
    popt->fSkipComments = 1;
    popt->fSkipStrings = 1;
}

void EmptySymbolRefList(SymbolRefList* plist)
{
    plist->refs.Empty();
    plist->cFilesUnread = 0;
    plist->szFirstUnread[0] = 0;
}

bool FFindSymbolReferences(const SadInfo* pinfo, bool fInterruptible, bool fFilesOnly, const RefSearchOptions* popt,
                           SymbolRefList* plistOut)
{
    // A "Low Memory" left from before would read as this run's.
    ErcClearLowMemory();
    RefSearchOptions opt;
    if (!popt) {
        InitRefSearchOptions(&opt);
        popt = &opt;
    }
    // A lookup or parse that ran out of memory may have passed for one that found nothing.
    const int32_t cFailuresBefore = CHeapFailures();
    bool fOk = pinfo->tt == ttFile ? FFindFileReferences(pinfo, fInterruptible, fFilesOnly, popt, plistOut)
                                   : FFindOne(pinfo, fInterruptible, fFilesOnly, popt, plistOut);
    return !FHeapShortSince(cFailuresBefore) && fOk;
}
