// findref.cpp: the references of a symbol: its target, the search run prepared from it, the
// files to search past the word index, the whole-word matches of its name outside comments and
// strings, and the check that each match stands for the target. Then Smart Rename over them.
#include "search/findref.h"
#include "search/search.h"
#include "search/find.h"
#include "search/wordidx.h"
#include "search/searcher.h"
#include "commands/cmddoc.h"
#include "doc/docedit.h"
#include "doc/doclines.h"
#include "doc/history.h"
#include "doc/sel.h"
#include "shell/config.h"
#include "shell/status.h"
#include "toolbox/dlg.h"
#include "toolbox/dlgutil.h"
#include "toolbox/sound.h"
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
#include "symbols/tll.h"
#include "display/swmdi.h"
#include "display/sw.h"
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
#include <memory>
#include <string>
#include <new>
#include <vector>

namespace {

constexpr int cFileDepthMax = 10;        // member lists of a File's symbols followed this deep
constexpr int cMatchesPerInputCheck = 50;

// Open documents the search never reads: clips, scratch and hidden buffers, command output,
// search results and column blocks hold no source of the project's.
constexpr uint32_t grfDocNotSearched =
    fDocClip | fDocHidden | fDocScratch | fDocCmdOutput | fDocSearchResults | fDocColumnBlock;

struct RefRun {
    SearchRun*              psr;           // pattern, target, options and the path to skip
    bool                    fCheck;        // keep only matches that resolve to the target
    bool                    fInterruptible;
    bool                    fFilesOnly;
    const RefSearchOptions* popt;
    char                    szName[cchSadNameMax + 1];
    SymbolRefList*          plist;
    bool                    fFailed;       // interrupted or out of memory
};

RefSearchStats statsLast;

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
    ++statsLast.cLookups;
    bool f = FMatchRefersTo(pdoc, ln, ich, &prun->psr->target, prun->fInterruptible, &fFailed);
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
    const bool fFilter = popt->fSkipComments || popt->fOnlyComments || popt->fSkipDeadCode || popt->fSkipStrings;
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
            SetRexIch(prun->psr->prex, ich);
            if (!FMatchRex(prun->psr->prex, sln.rgch, sln.cch))
                break;
            int ichStart, ichEnd;
            GetRexMatch(prun->psr->prex, &ichStart, &ichEnd);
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
    ++statsLast.cFilesOpened;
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

// The project's files in index order, each first past the word index (FileMayContain) and the
// path to skip.
bool SearchProjectFileList(RefRun* prun, int32_t iproj)
{
    SearchRun* psr = prun->psr;
    int32_t cFiles = CFilesOfProj(iproj);
    for (int32_t pos = 0; pos < cFiles; ++pos) {
        if (FCheckInterruptIf(prun->fInterruptible))
            return !(prun->fFailed = true);
        ProjRec* pproj = PprojIfOpen(iproj);
        const uint32_t* rgw = pproj ? RgwFileIndex(pproj) : nullptr;
        if (!rgw || pos >= pproj->cFiles)
            break;
        const uint32_t wEntry = rgw[pos];
        const int32_t rn = (int32_t)(wEntry & rnFileMask);
        char szPath[256];
        ++statsLast.cFilesListed;
        if (!GetProjFilePathOfRec(iproj, rn, szPath)) {
            if (FErcLowMemory())
                return !(prun->fFailed = true);
            ErcClear();
            snprintf(szPath, sizeof szPath, "file record %d of the project", rn);
            NoteUnread(prun->plist, szPath);
            continue;
        }
        if (psr->szSkipPath[0] && FEqualSzNoCase(szPath, psr->szSkipPath))
            continue;
        if (!FileMayContain(psr, iproj, wEntry, szPath))
            continue;
        ++statsLast.cFilesPassed;
        ++psr->cFilesSearched;
        int32_t cBefore = CSymbolRefs(prun->plist);
        if (!FSearchPath(prun, szPath, iproj))
            return false;
        if (CSymbolRefs(prun->plist) > cBefore)
            ++psr->cFilesMatched;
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
              SymbolRefList* plist, const char* szSkipPath)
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
    // A File symbol's run may itself run inside a search's: its own record, freed here.
    auto psr = std::make_unique<SearchRun>();
    psr->Init();
    if (psr->SetupFromSymbol(&target, popt, fInterruptible, fFilesOnly, szSkipPath) < 0) {
        ErcClear();
        return false;
    }
    run.psr = psr.get();
    run.fCheck = psr->opt.FindExactReference != 0;
    run.fInterruptible = fInterruptible;
    run.fFilesOnly = fFilesOnly;
    run.popt = popt;
    run.plist = plist;
    bool fOk;
    if ((target.grf & fSadiLocal) && target.sad.szPath[0])
        fOk = FSearchLocal(&run, &target);
    else if (popt->pdoc)
        fOk = FSearchDoc(&run, popt->pdoc, 0, popt->pdoc->cln - 1);
    else if (iprojCurrent >= 0 && FProjOpen(iprojCurrent))
        fOk = SearchProjectFileList(&run, iprojCurrent);
    else
        fOk = FSearchOpenDocs(&run);
    psr->Free();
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
                         SymbolRefList* plist, const char* szSkipPath)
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
        if (!FFindOne(&info, fInterruptible, fFilesOnly, popt, plist, szSkipPath) && FStopped(fInterruptible))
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

bool FindReferences(const SadInfo* pinfo, bool fBackground, bool fFilesOnly, const RefSearchOptions* pfilter,
                    SymbolRefList* plistOut, const char* szSkipPath)
{
    // A "Low Memory" left from before would read as this run's.
    ErcClearLowMemory();
    statsLast = {};
    RefSearchOptions opt;
    if (!pfilter) {
        InitRefSearchOptions(&opt);
        pfilter = &opt;
    }
    // A lookup or parse that ran out of memory may have passed for one that found nothing.
    const int32_t cFailuresBefore = CHeapFailures();
    bool fOk = pinfo->tt == ttFile ? FFindFileReferences(pinfo, fBackground, fFilesOnly, pfilter, plistOut, szSkipPath)
                                   : FFindOne(pinfo, fBackground, fFilesOnly, pfilter, plistOut, szSkipPath);
    return !FHeapShortSince(cFailuresBefore) && fOk;
}

bool FindReferencesList(const SadInfo* pinfo, bool fBackground, bool fFilesOnly, const RefSearchOptions* pfilter,
                        SymbolRefList** pplistOut, const char* szSkipPath)
{
    *pplistOut = new (std::nothrow) SymbolRefList;
    if (!*pplistOut) {
        ErcRaiseLowMemory();
        return false;
    }
    (*pplistOut)->refs.growStep = 100;   // room for 100 at a time
    return FindReferences(pinfo, fBackground, fFilesOnly, pfilter, *pplistOut, szSkipPath);
}

bool FindReferencesInDoc(const SadInfo* pinfo, SymbolRefList* plistOut, Doc* pdoc, bool fBackground)
{
    RefSearchOptions opt;
    InitRefSearchOptions(&opt);
    opt.fSkipDeadCode = 1;
    opt.pdoc = pdoc;
    return FindReferences(pinfo, fBackground, false, &opt, plistOut, nullptr);
}

const RefSearchStats* PrefSearchStatsLast() { return &statsLast; }

bool ResolveRefTarget(const SadInfo* pinfo, bool fBackground, SadInfo* pinfoOut)
{
    return FResolveRefTarget(pinfo, fBackground, pinfoOut);
}

bool FLookupRefTarget(TagRef* pref, uint32_t grf, TagLoc* plocOut)
{
    ClearTagLoc(plocOut);
    TagRef refCopy = *pref;
    Tll* ptll = nullptr;
    if (!FTagRefLookup(&refCopy, grf, &ptll))
        return false;
    bool fOne = CTll(ptll) > 0;
    SadInfo first;
    for (int i = 0; fOne && i < CTll(ptll); ++i) {
        SadInfo target;
        if (!FResolveRefTarget(&PlocAt(ptll, i)->info, false, &target)) {
            fOne = false;
            break;
        }
        if (i == 0)
            CopySadInfo(&first, &target);
        else
            fOne = FSameSymbol(&first, &target);
    }
    if (fOne) {
        *plocOut = *PlocAt(ptll, 0);
        SetTagLocSadInfo(plocOut, &first);
        FreeTll(ptll);
        return true;
    }
    FreeTll(ptll);
    ErcClear();
    return FTagRefLookupOne(pref, grf, plocOut);
}

bool FLookupRefTargetByName(const char* szName, uint32_t grf, TagLoc* plocOut)
{
    Sw* psw = PswCurrent();
    TagRef ref;
    InitTagRefAllTypes(&ref, szName, 0, 0, psw ? psw->pdoc : nullptr, 0, -1);
    if (FLookupRefTarget(&ref, grf, plocOut))
        return true;
    if (!(plocOut->grf & fLocCancelled))
        ReportSymbolNotFound(&ref);
    return false;
}

bool FFindSymbolReferences(const SadInfo* pinfo, bool fInterruptible, bool fFilesOnly, const RefSearchOptions* popt,
                           SymbolRefList* plistOut)
{
    return FindReferences(pinfo, fInterruptible, fFilesOnly, popt, plistOut, nullptr);
}

int SearchRun::SetupFromSymbol(const SadInfo* ptargetIn, const RefSearchOptions* pfilter, bool fBackground,
                               bool fFilesOnly, const char* szSkipPathIn)
{
    Free();
    Init();
    char szName[cchSadNameMax + 1];
    GetSadLastLevel(&ptargetIn->sad, szName);
    SearchOptions o;
    memset(&o, 0, sizeof o);
    o.SearchMethod = smReference;
    o.FindWholeWords = o.ResultContainer = o.ResultFileName = o.ResultLineText = o.ResultNormalizeFileNames = 1;
    o.WrapAround = o.SelectMatch = o.ReplaceConfirm = o.Word14 = 1;
    o.LinesOfContext = 1;
    o.RegexType = rexOwn;
    o.IgnoreCase = pfilter->fIgnoreCase;
    o.SkipComments = pfilter->fSkipComments;
    o.OnlyComments = pfilter->fOnlyComments;
    o.SkipDeadCode = pfilter->fSkipDeadCode;
    o.SkipStrings = pfilter->fSkipStrings;
    o.FindExactReference = ptargetIn->tt != ttNotFound;
    CopySadInfo(&target, ptargetIn);
    grf = fSearchRefsContainers | (fBackground ? fSearchBackground | fSearchNoDisplay : 0) |
          (fFilesOnly ? fSearchRefsFiles : 0);
    grfLookup = grfLookupSymbols | (fBackground ? grfLookupInterruptible : 0);
    snprintf(szSkipPath, sizeof szSkipPath, "%s", szSkipPathIn ? szSkipPathIn : "");
    int res = Setup(&o, szName, nullptr, nullptr);
    if (res >= 0)
        SetRexForward(prex, true);
    return res;
}

// ---- Smart Rename ----

namespace {

constexpr int keyRenameOld = 20, keyRenameNew = 22;
constexpr int keyRenameResults = 30, keyRenameConfirm = 31, keyRenameConfirmFile = 32, keyRenameSkipDead = 33,
              keyRenameSkipComments = 34, keyRenameReadOnly = 35;
const char szNamesSame[] = "Old and New names are the same.  Nothing was renamed.";

// Editing a read-only buffer is allowed while a pass replaces in it.
class EditReadOnlyScope {
public:
    EditReadOnlyScope() : was(FileOpts().EditReadOnly) { FileOpts().EditReadOnly = 1; }
    ~EditReadOnlyScope() { FileOpts().EditReadOnly = was; }
    EditReadOnlyScope(const EditReadOnlyScope&) = delete;
    EditReadOnlyScope& operator=(const EditReadOnlyScope&) = delete;

private:
    int32_t was;
};

char szOpenFailureForTest[256];

// The rename's open of a file for the user, alerts held: the reason goes into the one alert.
Doc* PdocOpenForRename(const char* szPath)
{
    if (szOpenFailureForTest[0]) {
        char szName[256];
        SplitPath(szPath, nullptr, szName);
        if (FEqualSzNoCase(szName, szOpenFailureForTest))
            return nullptr;
    }
    SuppressAlerts();
    Doc* pdoc = PdocOpenInteractive(szPath, false, false, -1, iprojCurrent, 0, -1);
    ResumeAlerts();
    return pdoc;
}

bool FDocReadOnly(const Doc* pdoc) { return (pdoc->flags & fDocReadOnly) != 0; }

// The references of one file: [iFirst, iEnd) of the list.
struct RenameFile {
    std::string path;
    int         iFirst, iEnd;
    Doc*        pdoc = nullptr;
    bool        fOpened = false;   // opened by the pass, closed or saved by it
    bool        fChanged = false;
};

// The paths as one text, one to a line (the end alerts name files by them).
std::string JoinPaths(const std::vector<std::string>& paths)
{
    std::string s;
    for (const std::string& p : paths)
        s += "\n" + p;
    return s;
}

int32_t RenameDlgProc(DlgRunState* prs, int msg, int /*key*/, intptr_t /*p1*/, intptr_t /*p2*/)
{
    if (msg == dlgmInit)
        DlgFocusItem(prs, keyRenameNew);
    return 0;
}

}  // namespace

int ReplaceAtLocations(SearchRun* prun, Doc* pdoc, const SymbolRefList* plist, int iFirst, int iEnd,
                       ReplaceConfirmState* pconfirm, int32_t* pcTooLong)
{
    if (!FDocBeginEdit(pdoc))
        return 0;
    const int cchNew = (int)strlen(prun->szReplace);
    static Sln sln, slnNew;
    int32_t lnPrev = -1;
    int delta = 0;   // the length change of the earlier replacements on this line
    bool fOk = true;
    for (int i = iFirst; i < iEnd && fOk; ++i) {
        const SymbolRef* pref = PsymrefAt(plist, i);
        if (pref->ln != lnPrev) {
            lnPrev = pref->ln;
            delta = 0;
        }
        if (pref->ln < 0 || pref->ln >= pdoc->cln)
            continue;
        DocFetchLine(pdoc, pref->ln, &sln);
        const int cchOld = (int)strlen(pref->szName);
        const int ich = pref->ich + delta;
        // The list was made from this text; a reference that no longer stands there is left.
        if (ich < 0 || ich + cchOld > sln.cch || memcmp(sln.rgch + ich, pref->szName, (size_t)cchOld) != 0)
            continue;
        Sel sel;
        memset(&sel, 0, sizeof sel);
        sel.doc = pdoc;
        sel.lnFirst = sel.lnLast = pref->ln;
        sel.ichFirst = ich;
        sel.ichLim = ich + cchOld;
        sel.fExtended = cchOld > 0;
        if (sln.cch - cchOld + cchNew > cchSlnMax) {
            ++*pcTooLong;
            LogWarning("Smart Rename: line %d would pass %d characters", pref->ln + 1, cchSlnMax);
            continue;
        }
        if (!prun->ConfirmReplace(pdoc, &sel, &sln, pconfirm)) {
            if (pconfirm->fCancelled)
                break;
            continue;
        }
        memcpy(slnNew.rgch, sln.rgch, (size_t)ich);
        memcpy(slnNew.rgch + ich, prun->szReplace, (size_t)cchNew);
        memcpy(slnNew.rgch + ich + cchNew, sln.rgch + ich + cchOld, (size_t)(sln.cch - ich - cchOld));
        SetSlnCch(&slnNew, sln.cch - cchOld + cchNew);
        if (!FDocReplaceLine(pdoc, pref->ln, &slnNew)) {
            fOk = false;
            break;
        }
        delta += cchNew - cchOld;
        ++prun->cMatches;
    }
    bool fEnded = FDocEndEdit(pdoc);
    return fEnded && fOk && !pconfirm->fCancelled ? 1 : 0;
}

int SearchRun::SetupSymbolRename(const SadInfo* ptargetIn, const SearchOptions* popt, const char* szNewName,
                                 Doc* pdocResultsIn)
{
    RefSearchOptions filter;
    InitRefSearchOptions(&filter);
    filter.fIgnoreCase = 0;
    filter.fOnlyComments = 0;
    filter.fSkipComments = popt->SkipComments;
    filter.fSkipDeadCode = popt->SkipDeadCode;
    // A string literal is never a reference, whatever the lookup of a word in it finds.
    filter.fSkipStrings = 1;
    int res = SetupFromSymbol(ptargetIn, &filter, false, false, nullptr);
    opt.ResultSourceLinks = 0;
    opt.FindExactReference = 1;
    opt.ShowResults = popt->ShowResults;
    opt.ReplaceConfirm = popt->ReplaceConfirm;
    opt.ReplaceConfirmFile = popt->ReplaceConfirmFile;
    opt.ReplaceInReadOnlyFiles = popt->ReplaceInReadOnlyFiles;
    snprintf(szReplace, sizeof szReplace, "%s", szNewName);
    pdocResults = pdocResultsIn;
    clnResultsStart = pdocResults ? pdocResults->cln : 0;
    return res;
}

namespace {

void RenameFilter(const SearchRun* prun, RefSearchOptions* pfilter)
{
    InitRefSearchOptions(pfilter);
    pfilter->fIgnoreCase = prun->opt.IgnoreCase;
    pfilter->fSkipComments = prun->opt.SkipComments;
    pfilter->fOnlyComments = prun->opt.OnlyComments;
    pfilter->fSkipDeadCode = prun->opt.SkipDeadCode;
    pfilter->fSkipStrings = prun->opt.SkipStrings;
}

// The references for a rename: the whole list or nothing (a partial one would rename a part).
std::unique_ptr<SymbolRefList> PlistRenameRefs(SearchRun* prun)
{
    RefSearchOptions filter;
    RenameFilter(prun, &filter);
    SymbolRefList* plist = nullptr;
    bool fOk = FindReferencesList(&prun->target, (prun->grf & fSearchBackground) != 0, false, &filter, &plist, nullptr);
    std::unique_ptr<SymbolRefList> list(plist);
    if (!fOk || !plist) {
        if (!FErcLowMemory())
            AlertWarning("The references of %s could not all be found.  Nothing was renamed.", prun->szPattern);
        return nullptr;
    }
    StatusMsg("%d matches", CSymbolRefs(plist));
    return list;
}

}  // namespace

int SearchRun::RenameReferences()
{
    std::unique_ptr<SymbolRefList> plist = PlistRenameRefs(this);
    if (!plist)
        return -1;
    // The references come grouped by file, in the list's order.
    std::vector<RenameFile> files;
    for (int i = 0; i < CSymbolRefs(plist.get()); ++i) {
        const char* szPath = PsymrefAt(plist.get(), i)->container.sad.szPath;
        if (files.empty() || !FEqualSzNoCase(files.back().path.c_str(), szPath))
            files.push_back({szPath, i, i + 1});
        else
            files.back().iEnd = i + 1;
    }
    // Every file is had before the first change: one that cannot be opened renames nothing.
    for (RenameFile& f : files) {
        f.pdoc = PdocFromPath(f.path.c_str());
        if (f.pdoc)
            continue;
        f.pdoc = PdocOpenForRename(f.path.c_str());
        f.fOpened = f.pdoc != nullptr;
        if (!f.pdoc) {
            ErcClear();
            for (RenameFile& g : files)
                if (g.fOpened)
                    FCloseDocNoAsk(g.pdoc);
            AlertWarning("%s could not be opened.  Nothing was renamed.", f.path.c_str());
            return -1;
        }
    }
    ReplaceConfirmState confirm = {false, opt.ReplaceConfirm != 0, -1, nullptr, false};
    int32_t cTooLong = 0;
    std::vector<std::string> changed;
    std::string failedSave;
    bool fStop = false;
    size_t iFile = 0;
    if (pdocResults)
        FDocBeginEdit(pdocResults);
    for (; iFile < files.size() && !fStop; ++iFile) {
        RenameFile& f = files[iFile];
        Doc* pdoc = f.pdoc;
        if (FDocReadOnly(pdoc) && !opt.ReplaceInReadOnlyFiles) {
            if (f.fOpened)
                FCloseDocNoAsk(pdoc);
            f.fOpened = false;
            continue;
        }
        const int32_t cBefore = cMatches;
        int res;
        {
            EditReadOnlyScope scope;
            res = ReplaceAtLocations(this, pdoc, plist.get(), f.iFirst, f.iEnd, &confirm, &cTooLong);
        }
        f.fChanged = cMatches > cBefore;
        if (f.fChanged)
            changed.push_back(f.path);
        if (!res)
            fStop = true;
        if (!f.fOpened)
            continue;   // a buffer open before stays as it is, changed and unsaved
        f.fOpened = false;
        if (!f.fChanged) {
            FCloseDocNoAsk(pdoc);
            continue;
        }
        if (FDocReadOnly(pdoc))
            continue;   // kept open, changed and unsaved
        int save;
        if (opt.ReplaceConfirmFile) {
            ShowDoc(pdoc, PsymrefAt(plist.get(), f.iFirst)->ln);
            save = AskSaveChanges(pdoc);
            if (save == 2) {
                fStop = true;
                confirm.fCancelled = true;
                continue;
            }
            if (save != 1 && (pdoc->flags & fDocDirty))
                continue;   // not saved: kept open, changed
        } else {
            save = SaveDoc(pdoc, false);
        }
        if (save != 0) {
            failedSave = f.path;
            fStop = true;
            continue;
        }
        FCloseDocNoAsk(pdoc);
    }
    // Files had for the pass and not reached are closed unchanged.
    for (; iFile < files.size(); ++iFile)
        if (files[iFile].fOpened)
            FCloseDocNoAsk(files[iFile].pdoc);
    EndConfirmReplace(&confirm);
    if (pdocResults)
        FDocEndEdit(pdocResults);
    if (!failedSave.empty()) {
        AlertWarning("%s could not be saved.  Renaming stopped; files already changed:%s", failedSave.c_str(),
                     JoinPaths(changed).c_str());
        return -1;
    }
    if (cTooLong > 0)
        AlertWarning("%d %s not renamed: the line would pass %d characters.", cTooLong,
                     cTooLong == 1 ? "reference was" : "references were", cchSlnMax);
    return confirm.fCancelled ? 0 : 1;
}

int SearchRun::RenameLocal()
{
    Doc* pdoc = PdocFromPath(target.sad.szPath);
    if (!pdoc) {
        AlertWarning("%s is not open.  Nothing was renamed.", target.sad.szPath);
        return -1;
    }
    FUpdateDocSymbols(pdoc, false);
    std::unique_ptr<SymbolRefList> plist = PlistRenameRefs(this);
    if (!plist)
        return -1;
    if (FDocReadOnly(pdoc) && !opt.ReplaceInReadOnlyFiles) {
        AlertWarning("%s", "Can't save replacement because the file is read-only.");
        return -1;
    }
    ReplaceConfirmState confirm = {false, opt.ReplaceConfirm != 0, -1, nullptr, false};
    int32_t cTooLong = 0;
    int res;
    {
        EditReadOnlyScope scope;
        res = ReplaceAtLocations(this, pdoc, plist.get(), 0, CSymbolRefs(plist.get()), &confirm, &cTooLong);
    }
    EndConfirmReplace(&confirm);
    if (cTooLong > 0)
        AlertWarning("%d %s not renamed: the line would pass %d characters.", cTooLong,
                     cTooLong == 1 ? "reference was" : "references were", cchSlnMax);
    return res ? 1 : confirm.fCancelled ? 0 : -1;
}

int SmartRename(const TagLoc* ploc, bool fFromName)
{
    HistoryPushCurPos();
    SearchOptions* popt = PsearchOptions(SearchKind::SmartRename);
    char szOld[256] = "", szNew[256] = "";
    if (ploc && ploc->info.sad.szName[0]) {
        SadGetDisplayName(&ploc->info.sad, szOld, 99, -1);
        GetSadLastLevel(&ploc->info.sad, szNew);
    }
    const std::string oldGiven = szOld;
    static const DlgItem rgit[] = {
        {1, 2, 1, 11, "Old Name:", ditLabel, 0, 0, 0, 0},
        {1, 14, 1, 40, nullptr, ditEdit, 0, keyRenameOld, 0, 256},
        {3, 2, 1, 11, "New Name:", ditLabel, 0, 0, 0, 0},
        {3, 14, 1, 40, nullptr, ditEdit, 0, keyRenameNew, 0, 256},
        {5, 2, 1, 8, "Options", ditLabel, 0, 0, 0, 0},
        {5, 11, 1, 43, nullptr, ditSeparator, 0, 0, 0, 0},
        {6, 4, 1, 48, "Output Search Results", ditCheck, 0, keyRenameResults, 0, 0},
        {7, 4, 1, 48, "Confirm Each Replacement", ditCheck, 0, keyRenameConfirm, 0, 0},
        {8, 4, 1, 48, "Confirm Each File", ditCheck, 0, keyRenameConfirmFile, 0, 0},
        {9, 4, 1, 48, "Skip Inactive Code", ditCheck, 0, keyRenameSkipDead, 0, 0},
        {10, 4, 1, 48, "Skip Comments", ditCheck, 0, keyRenameSkipComments, 0, 0},
        {11, 4, 1, 48, "Include Read-Only Files (keep buffers open)", ditCheck, 0, keyRenameReadOnly, 0, 0},
        {13, 8, 1, 13, "Start", ditButton, difDefault | difEnds | difReadBack, dlgKeyOk, 0, 0},
        {13, 24, 1, 13, "Cancel", ditButton, difEnds, dlgKeyCancel, 0, 0},
        {13, 40, 1, 13, "Help", ditButton, 0, dlgKeyHelp, 0, 0},
        {0, 0, 0, 0, nullptr, ditEnd, 0, 0, 0, 0},
    };
    static const DlgTable dt = {0, 0, 15, 56, "Smart Rename", nullptr, dlgfRowFirst, 0, rgit};
    int result = 2;
    for (;;) {
        intptr_t values[] = {(intptr_t)szOld, (intptr_t)szNew, popt->ShowResults, popt->ReplaceConfirm,
                             popt->ReplaceConfirmFile, popt->SkipDeadCode, popt->SkipComments,
                             popt->ReplaceInReadOnlyFiles};
        if (DlgRunWithProc(&dt, 0, values, RenameDlgProc) != dlgKeyOk)
            break;
        if (FBlankSz(szOld) || FBlankSz(szNew)) {
            BeepError();
            continue;
        }
        const SearchOptions optWas = *popt;
        popt->ShowResults = values[2] != 0;
        popt->ReplaceConfirm = values[3] != 0;
        popt->ReplaceConfirmFile = values[4] != 0;
        popt->SkipDeadCode = values[5] != 0;
        popt->SkipComments = values[6] != 0;
        popt->ReplaceInReadOnlyFiles = values[7] != 0;
        popt->FindExactReference = 1;
        popt->SkipStrings = 0;
        if (!FSearchOptionsEqual(&optWas, popt))
            SetConfigDirty();
        if (strcmp(szOld, szNew) == 0) {
            AlertInfo("%s", szNamesSame);
            result = 0;
            break;
        }
        Doc* pdocResults = nullptr;
        int32_t lnHeader = -1;
        if (popt->ShowResults && !(pdocResults = OpenSearchResults(szOld, &lnHeader)))
            break;
        // A results header opened for an attempt that renames nothing still gets its summary.
        auto finishEmpty = [&] {
            if (!pdocResults)
                return;
            SearchRun runEmpty;
            runEmpty.Init();
            runEmpty.grf = fSearchNoDisplay;
            runEmpty.FinishResults(pdocResults, lnHeader);
        };
        TagLoc loc;
        ClearTagLoc(&loc);
        if (ploc && !fFromName && oldGiven == szOld) {
            loc = *ploc;
        } else if (!FLookupRefTargetByName(szOld, grfLookupAllCandidates | grfLookupSymbols, &loc)) {
            finishEmpty();
            break;
        }
        char szLast[256];
        GetSadLastLevel(&loc.info.sad, szLast);
        if (strcmp(szLast, szNew) == 0) {
            finishEmpty();
            AlertInfo("%s", szNamesSame);
            result = 0;
            break;
        }
        auto prun = std::make_unique<SearchRun>();
        prun->Init();
        if (prun->SetupSymbolRename(&loc.info, popt, szNew, pdocResults) < 0) {
            finishEmpty();
            break;
        }
        BeginWaitCursor();
        int res = (loc.info.grf & fSadiLocal) ? prun->RenameLocal() : prun->RenameReferences();
        EndWaitCursor();
        if (prun->cMatches > 0)
            StatusMsg("%d replacements", prun->cMatches);
        else
            StatusMsg("No replacements");
        if (pdocResults)
            prun->FinishResults(pdocResults, lnHeader);
        prun->Free();
        result = res < 0 ? 2 : 0;
        break;
    }
    HistoryPushCurPos();
    return result;
}

int SmartRenameName(const char* szName)
{
    TagLoc loc;
    ClearTagLoc(&loc);
    SadSetSimpleName(&loc.info.sad, szName, 0);
    return SmartRename(&loc, true);
}

int SmartRenameCmd(int /*icmd*/)
{
    TagRef ref;
    TagRefFromCurSw(&ref, true);
    TagLoc loc;
    ClearTagLoc(&loc);
    if (ref.szName[0]) {
        if (!FLookupRefTarget(&ref, grfLookupAllCandidates | grfLookupSymbols, &loc)) {
            if (!(loc.grf & fLocCancelled))
                ReportSymbolNotFound(&ref);
            return 2;
        }
    }
    return SmartRename(&loc, false);
}

void SetRenameOpenFailureForTest(const char* szFileName)
{
    snprintf(szOpenFailureForTest, sizeof szOpenFailureForTest, "%s", szFileName ? szFileName : "");
}
