// parse.cpp: the parse driver and the parser context.
#include "lang/parse.h"
#include "desk/bookmark.h"
#include "display/swmdi.h"
#include "display/swsymbols.h"
#include "doc/doc.h"
#include "doc/docfetch.h"
#include "doc/doclang.h"
#include "extras/compare.h"
#include "lang/cond.h"
#include "lang/dlex.h"
#include "lang/langbase.h"
#include "lang/langprop.h"
#include "project/projdb.h"
#include "project/project.h"
#include "search/search.h"
#include "search/tw.h"
#include "shell/hubinit.h"
#include "symbols/sad.h"
#include "symbols/tgl.h"
#include "symbols/ttm.h"
#include "toolbox/cmdsvc.h"
#include "toolbox/erc.h"
#include "toolbox/heap.h"
#include "toolbox/stl.h"
#include "toolbox/util.h"
#include <windows.h>
#include <algorithm>
#include <cstdio>
#include <cstring>

// Turns a document into a tree of symbol lists and gives the language parsers the context they
// fill it through. A request runs from FEnsureDocParsed through FParseDocGuarded and FParseDoc to
// FParseDocInto, which has the language's FParseRange fill a new list; that list takes the old
// one's place only when the parse succeeds. Failure reasons are pointers to shared constant
// strings and are compared by address, so a copied text would not match. The PAR functions keep a
// current list and a depth that must move together: a push opens an entry's child list, a pop
// returns to the parent and completes the entry's extent.
const char szParseTooComplex[] = "Parse too complex";
const char szParseInternal[] = "Internal parsing error";
const char szParseExceptionCaught[] = "parse exception caught";
const char szParseException[] = "Exception while parsing.";

// FParseDocGuarded clears this before each parse. It may hold a reason although the parse went
// through, since FParseRange records one before turning the failure into an error entry.
const char* szLastParseFailure = nullptr;
// BuildCollapsibleRegions counts the outermost list as depth 0, so with 10 the lists at depths 0
// to 9 give regions.
int cOutlineDepthLimit = 10;
bool fVerboseParseLog = false;

namespace {

// A count and not a flag, so that suspensions can nest: parsing resumes when the last one is
// undone.
int cParseSuspend = 0;

void StatusText(const char* sz) { CommandSource()->StatusMsg(sz); }

// szTitle must have room for 256 characters. A path ending in "\src\main.cpp" gives "main.cpp"; a
// path with no backslash is copied whole.
void DocTitle(const Doc* pdoc, char* szTitle)
{
    char szPath[256];
    GetDocPath(pdoc, szPath);
    const char* p = strrchr(szPath, '\\');
    CopySzCut(szTitle, 256, p ? p + 1 : szPath);
}

}  // namespace

// ---- Failure reasons ----

void SetParseFailure(Doc* pdoc, const char* szReason)
{
    if (!pdoc)
        return;
    // The pointer itself is kept, so the reason must outlive the document. A null reason clears
    // the deferral and leaves the old tick, which is read only while a reason is set.
    pdoc->parseDeferral = const_cast<char*>(szReason);
    if (szReason)
        pdoc->tickParseDeferred = ::GetTickCount();
}

const char* SzParseFailure(const Doc* pdoc) { return static_cast<const char*>(pdoc->parseDeferral); }

bool FDocParsing(const Doc* pdoc) { return (pdoc->flags2 & fDoc2Parsing) != 0; }

void SuspendParsing() { ++cParseSuspend; }
void ResumeParsing()
{
    // A resume without its suspend is ignored; a count below zero would swallow the next suspend.
    if (cParseSuspend > 0)
        --cParseSuspend;
}
bool FParsingSuspended() { return cParseSuspend > 0; }

void LogParseError(const char* szModule, int site, Doc* pdoc, const char* szText)
{
    char szPath[256];
    GetDocPath(pdoc, szPath);
    LogError("ERROR while parsing: module:%s, line %u: %s, doc=%s", szModule, static_cast<unsigned>(site), szText,
             szPath);
}

// ---- Driving ----

bool FUpdateDocSymbols(Doc* pdoc, bool fBackground) { return FEnsureDocParsed(pdoc, fBackground, true); }

// Returns true when the caller need not wait for a parse, and false when it was refused, deferred
// or failed. Only the outcome that ran short of memory leaves an error pending; others are cleared
// here.
bool FEnsureDocParsed(Doc* pdoc, bool fBackground, bool fNotify)
{
    if (!pdoc)
        return false;
    // A list in another state, such as stale or loaded from project records, does not count and
    // goes on to a parse.
    if (pdoc->tgl && pdoc->tgl->state == tglParsed)
        return true;
    if (DocSymbolHolds(pdoc) > 0 || FParsingSuspended())
        return false;
    // In the foreground an XML document is reported as done without being parsed, so a true result
    // does not promise a parsed list.
    if (!fBackground && pdoc->ilang == ilangXml)
        return true;
    // While a reason is recorded, calls within msParseRetry milliseconds of it return at once, so
    // a parse that just failed is not repeated on each request.
    if (SzParseFailure(pdoc) && ::GetTickCount() - pdoc->tickParseDeferred < msParseRetry)
        return false;
    SetParseFailure(pdoc, nullptr);
    // Both values are sampled before the parse, so that a shortage already pending is not blamed
    // on this document.
    const int32_t cHeapFailuresBefore = CHeapFailures();
    const bool fLowMemoryBefore = FErcLowMemory();
    if (FParseDocGuarded(pdoc, fBackground, fNotify))
        return true;
    // Recording the typing reason again gives it a fresh tick, and the retry wait above then
    // counts from the end of this attempt.
    if (szLastParseFailure == szTokTyping || SzParseFailure(pdoc) == szTokTyping)
        SetParseFailure(pdoc, szTokTyping);
    // A failure of the file's own is made quiet; running short of memory is not the file's, and
    // stays pending so that the caller keeps the work for later instead of taking it as done.
    const bool fLowMemory =
        szLastParseFailure == ercLowMemory || (FErcLowMemory() && !fLowMemoryBefore) ||
        CHeapFailures() != cHeapFailuresBefore;
    ClearOperationErrors();
    ErcClear();
    // Raised after the clearing above, which would otherwise wipe it out.
    if (fLowMemory) {
        szLastParseFailure = ercLowMemory;
        ErcRaiseLowMemory();
    }
    return false;
}

bool FParseDocGuarded(Doc* pdoc, bool fBackground, bool fNotify)
{
    szLastParseFailure = nullptr;
    // FParseDoc puts the new list into the document before it is filled, so the old pointer must
    // be remembered here to be put back.
    Tgl* ptglOld = pdoc->tgl;
    try {
        return FParseDoc(pdoc, fBackground, fNotify);
    } catch (...) {
        // The document-level guard finishes what FParseDoc could not: the status text, the
        // conditions and the in-progress flag, and the old list back in place.
        szLastParseFailure = szParseExceptionCaught;
        char szPath[256];
        GetDocPath(pdoc, szPath);
        LogError("Exception caught parsing %s", szPath);
        // Reached when the throw came after the parse proper, for example from the notification,
        // at which point the old list has not been freed yet. The document is pointed back at it
        // before the new list goes.
        if (pdoc->tgl != ptglOld) {
            Tgl* ptglNew = pdoc->tgl;
            pdoc->tgl = ptglOld;
            FreeTgl(ptglNew);
        }
        // The flag also tells whether the conditions are still held. ParseScope clears it while
        // the stack unwinds, and the test keeps EndConditions from running twice for one begin.
        if (FDocParsing(pdoc)) {
            pdoc->flags2 &= ~fDoc2Parsing;
            EndConditions();
        }
        StatusText("");
        return false;
    }
}

namespace {

// Clears the in-progress flag and releases the conditions when the parse ends, however it ends.
struct ParseScope {
    Doc* pdoc;
    bool fStatus;
    // Set only once FBeginConditions has succeeded, so an earlier return does not release
    // conditions that were never taken.
    bool fActive = false;
    ~ParseScope()
    {
        if (fStatus)
            StatusText("");
        // Runs on failure as well as success, for every way out once the scope exists.
        InvalidateDocSymbolTrees(pdoc);
        if (fActive) {
            EndConditions();
            pdoc->flags2 &= ~fDoc2Parsing;
        }
    }
};

}  // namespace

bool FParseDoc(Doc* pdoc, bool fBackground, bool fNotify)
{
    // A second parse of the same document from inside the first would swap the list that is being
    // filled.
    if (FDocParsing(pdoc))
        return false;
    Lang* plangDoc = PlangOfIlang(pdoc->ilang);
    // Long lines are parsed only by a language that accepts them. For others this reports success
    // and leaves the document with whatever list it had.
    if ((pdoc->flags2 & fDoc2LongLines) && !(plangDoc && plangDoc->FParsesLongLines())) {
        pdoc->flags |= fDocSymbolsReplaced;
        return true;
    }
    SetParseFailure(pdoc, nullptr);
    Tgl* ptglOld = pdoc->tgl;
    ParseScope scope{pdoc, !fBackground};
    if (!fBackground) {
        char szTitle[256], szMsg[300];
        DocTitle(pdoc, szTitle);
        snprintf(szMsg, sizeof(szMsg), "Parsing %s ...", szTitle);
        StatusText(szMsg);
    }
    if (!FBeginConditions(pdoc->iproj))
        return false;
    // From here the in-progress flag and the conditions are the scope's to release.
    pdoc->flags2 |= fDoc2Parsing;
    scope.fActive = true;
    // The scan ahead is skipped when the document already holds a parsed list. It runs after the
    // conditions have begun, and its failure leaves the old list untouched.
    if (!(ptglOld && ptglOld->state == tglParsed) && !FPreScanDoc(pdoc, fBackground))
        return false;
    Tgl* ptglNew = TglNew(pdoc);
    if (!ptglNew)
        return false;
    // A parse again finds about as many symbols as the last one.
    if (ptglOld && ptglOld->state == tglParsed)
        TglReserve(ptglNew, CTgle(ptglOld));
    // Installed before it is filled because the steps below take the list from the document. Each
    // failing path from here on has to put ptglOld back.
    pdoc->tgl = ptglNew;
    bool fOk = false;
    try {
        fOk = FParseDocInto(pdoc, fBackground);
    } catch (...) {
        pdoc->tgl = ptglOld;
        FreeTgl(ptglNew);
        throw;
    }
    if (fOk) {
        SetParseFailure(pdoc, nullptr);
        // Read again, because FResetAfterFailedStep may have freed the first list and installed a
        // fresh one.
        ptglNew = pdoc->tgl;
        TglSetDocChange(ptglNew, pdoc->changeCount);
        // The old list must still exist here, as the notification compares the two. It also tests
        // fDocSymbolsReplaced, which is set only afterwards, so the first list a document gets
        // does not reach the project panel or the symbol windows.
        if (fNotify)
            NotifySymbolsChanged(pdoc, ptglOld, ptglNew);
        if (ptglOld != ptglNew)
            FreeTgl(ptglOld);
        pdoc->flags |= fDocSymbolsReplaced;
    } else {
        Tgl* ptglFailed = pdoc->tgl;
        pdoc->tgl = ptglOld;
        if (ptglFailed != ptglOld)
            FreeTgl(ptglFailed);
    }
    return fOk;
}

namespace {

// After a failed step of the document parse: the list is emptied; an interrupted, typing or
// out-of-memory parse ends (false), any other failure leaves a fresh empty list in place and no
// pending error. An empty list marked parsed after a memory failure would pass for a file with
// no symbols until it changed.
bool FResetAfterFailedStep(Doc* pdoc, Tgl** pptgl, bool fInterrupt)
{
    // Emptied first, so that no half-made symbols remain whichever way this returns.
    TglReset(*pptgl);
    if (szLastParseFailure == szTokInterrupted || SzParseFailure(pdoc) == szTokTyping ||
        szLastParseFailure == ercLowMemory || (fInterrupt && FCheckInterrupt())) {
        TglResetLocal();
        return false;
    }
    // Made before the old one is freed: if there is no memory for it, the document still points at
    // a valid, empty list that FParseDoc then disposes of.
    Tgl* ptglFresh = TglNew(pdoc);
    if (!ptglFresh)
        return false;
    FreeTgl(pdoc->tgl);
    // The caller's pointer changes along with the document's, since FParseDocInto goes on to the
    // pattern step and the final marking with it.
    pdoc->tgl = *pptgl = ptglFresh;
    ClearOperationErrors();
    ErcClear();
    return true;
}

}  // namespace

// Fills the list already installed in the document in two steps, the language's parser and then
// the document type's pattern. A step that fails for a reason of its own is replaced by an empty
// list and the parse still succeeds; interruption, typing or lack of memory ends it.
bool FParseDocInto(Doc* pdoc, bool fInterrupt)
{
    Tgl* ptgl = pdoc->tgl;
    // A reader that gives up quietly when an allocation fails leaves a short list that would
    // pass for the whole file: any allocation that failed for good fails the parse.
    const int32_t cHeapFailuresBefore = CHeapFailures();
    // Such documents count as parsed with no symbols. Marking them parsed keeps FEnsureDocParsed
    // from trying them again on each call.
    if ((pdoc->flags & fDocClip) || pdoc->cln > clnParseMax) {
        TglSetState(ptgl, tglParsed);
        return true;
    }
    if (fVerboseParseLog && !FCheckInterrupt()) {
        char szPath[256];
        GetDocPath(pdoc, szPath);
        LogMsg("Parsing %s", szPath);
    }
    TglResetLocal();
    Lang* plang = pdoc->ilang != ilangNone ? PlangOfIlang(pdoc->ilang) : nullptr;
    if (plang && plang->ilang != ilangNone &&
        !plang->FParseRange(ptgl, pdoc, 0, 0, LnLastOfDoc(pdoc), CchLineOfDoc(pdoc, LnLastOfDoc(pdoc)), fInterrupt) &&
        !FResetAfterFailedStep(pdoc, &ptgl, fInterrupt))
        return false;
    // The document type's own pattern, whatever the language.
    if (pdoc->parsePatternId > 0 && !FDocParseByPattern(pdoc, ptgl, fInterrupt) &&
        !FResetAfterFailedStep(pdoc, &ptgl, fInterrupt))
        return false;
    TglResetLocal();
    // Checked before the list is marked, so that a list cut short by a failed allocation never
    // gets the parsed state.
    if (FHeapShortSince(cHeapFailuresBefore))
        return false;
    TglSetState(ptgl, tglParsed);
    if (pdoc->iproj >= 0)
        TglMarkProject(ptgl, true);
    return true;
}

bool FPreScanDoc(Doc* pdoc, bool fInterrupt)
{
    // These documents count as scanned without being read, and only the lexical data they may
    // already have is reset.
    if ((pdoc->flags & fDocTokenMacros) || pdoc->ilang == ilangTokMacro || pdoc->cln > clnParseMax) {
        if (pdoc->dlex)
            DlexReset(pdoc->dlex);
        return true;
    }
    return FLangPreScan(pdoc->ilang, pdoc, 0, 0, LnLastOfDoc(pdoc), CchLineOfDoc(pdoc, LnLastOfDoc(pdoc)), fInterrupt);
}

bool FPreScanGuarded(Doc* pdoc, bool fInterrupt)
{
    if (pdoc->tgl && pdoc->tgl->state == tglParsed)
        return true;
    if (!FBeginConditions(pdoc->iproj))
        return false;
    bool f = false;
    try {
        f = FPreScanDoc(pdoc, fInterrupt);
    } catch (...) {
        // Swallowed so that EndConditions below is reached; the caller sees an exception as an
        // ordinary failure.
        f = false;
    }
    EndConditions();
    return f;
}

// True means that the list can be used, not that the parse went well: an overly complex file, an
// internal error or an exception becomes an error entry covering the range, and the result is
// still true. False is left for failures the caller must judge, such as an interruption.
bool Lang::FParseRange(Tgl* ptgl, Doc* pdoc, int32_t lnFirst, int ichFirst, int32_t lnLast, int ichLast, bool fInterrupt)
{
    if (lnFirst == lnLast && ichFirst == ichLast)
        return true;
    try {
        if (!ParseFile(ptgl, pdoc, lnFirst, ichFirst, lnLast, ichLast, fInterrupt)) {
            Erc erc = ErcGetLast();
            szLastParseFailure = erc;
            if (erc == szParseTooComplex) {
                ErcClear();
                LogParseError("langbase", 671, pdoc, "Too complex");
                // The partial list is dropped here, while an internal error keeps the symbols
                // found so far and adds its entry to them. Either way the custom patterns and the
                // regions below still run.
                TglEmpty(ptgl);
                TglAddParseError(ptgl, pdoc, "Too complex", lnFirst, ichFirst, lnLast, ichLast);
            } else if (erc == szParseInternal) {
                LogParseError("langbase", 677, pdoc, "Internal Error");
                TglAddParseError(ptgl, pdoc, "Internal Error", lnFirst, ichFirst, lnLast, ichLast);
            } else {
                return false;
            }
        }
        // The language's expressions, over every line of the range (the end line is exclusive
        // for them, so the last symbol's extent runs through the range's last line).
        if (!FParseByCustomPatterns(this, ptgl, pdoc, lnFirst, lnLast + 1, fInterrupt))
            return false;
        if (!BuildCollapsibleRegions(ptgl, pdoc, fInterrupt, 0))
            return false;
        GroupTaggedSymbols(ptgl);
    } catch (...) {
        szLastParseFailure = szParseException;
        LogParseError("langbase", 702, pdoc, szParseException);
        TglAddParseError(ptgl, pdoc, "Internal Error", lnFirst, ichFirst, lnLast, ichLast);
    }
    if (pdoc->dlex)
        pdoc->dlex->langChangeCount = changeCount;
    return true;
}

// Walks the symbol tree and records a region for each entry long enough to fold. Returns false
// only when interrupted or out of memory; having nothing to do, or reaching the depth limit, is
// success.
bool BuildCollapsibleRegions(Tgl* ptgl, Doc* pdoc, bool fInterrupt, int depth)
{
    Dlex* pdlex = pdoc->dlex;
    if (depth >= cOutlineDepthLimit || !pdlex || !ptgl)
        return true;
    Ttm ttm;
    Lang* plang = PlangOfIlang(pdoc->ilang);
    if (!plang)
        return true;
    plang->GetCollapsibleTypes(&ttm);
    // Only the outermost call clears the marks and installs a new span list. The nested calls
    // append to it, so clearing there would lose the regions already found.
    if (depth == 0) {
        DlexClearRegionMarks(pdlex);
        Spans* pspans = PspansNew(pdoc, 20);
        if (!pspans)
            return false;
        DlexSetRegions(pdlex, pspans);
    }
    int n = CTgle(ptgl);
    for (int i = 0; i < n; ++i) {
        // Polls on every twentieth entry of a list, the first time at index 19.
        if (fInterrupt && i % 20 == 19 && FCheckInterrupt())
            return false;
        Tgle* pe = PtgleAt(ptgl, i);
        if (FTtInTtm(ttm, pe->tt)) {
            int32_t cln = pe->cln;
            bool fCount;
            if (pe->tt == ttLabel && ptgl->parent && TglParentEntry(ptgl) && TglParentEntry(ptgl)->tt == 31) {
                // A label in a code block runs to the next symbol after it, or to the block's end.
                int32_t lnNext = -1;
                for (int j = 0; j < n; ++j) {
                    const Tgle* pj = PtgleAt(ptgl, j);
                    if (pj->lnFirst > pe->lnFirst && (lnNext < 0 || pj->lnFirst < lnNext))
                        lnNext = pj->lnFirst;
                }
                if (lnNext < 0) {
                    const Tgle* pParent = TglParentEntry(ptgl);
                    lnNext = pParent->lnFirst + pParent->cln;
                }
                cln = lnNext - pe->lnFirst;
                if (cln < 1)
                    cln = 1;
                fCount = true;
            } else if (pe->tt == 31) {
                // A block needs three lines to fold where other symbols need two.
                fCount = cln >= 3;
            } else if (pe->tt == 14) {
                // The stored name goes by its length, so it is copied and terminated for the
                // comparisons. "if" is matched on two letters and therefore takes in "ifdef" and
                // "ifndef" too.
                char sz[cchTgleNameMax + 1];
                memcpy(sz, pe->rgchName, pe->cchName);
                sz[pe->cchName] = 0;
                // The name runs on past the keyword ("region Main"): "region" counts over its own
                // length, as the outline's matcher compares it.
                fCount = strncmp(sz, "if", 2) == 0 || strcmp(sz, "else") == 0 || strcmp(sz, "elif") == 0 ||
                         strncmp(sz, "region", 6) == 0 || strncmp(sz, "pragma region", 13) == 0;
            } else {
                fCount = cln >= 2;
            }
            if (fCount) {
                DlexSetLineFlags(pdlex, pe->lnFirst, DlexLineFlags(pdlex, pe->lnFirst) | dlfRegionStart);
                SpanEntry span{pe->lnFirst, 0, pe->lnFirst + cln, 0, pe->tt};
                if (pdlex->spans2->Append(&span) < 0)
                    return false;
            }
        }
        // Children are visited even when the entry itself gave no region.
        if (FTglChild(pe->child) && !BuildCollapsibleRegions(pe->child, pdoc, fInterrupt, depth + 1))
            return false;
    }
    return true;
}

namespace {

// Marks an entry that belongs to no group. GroupTaggedSymbolsRec stops at this many groups, so a
// real group number never equals it.
constexpr uint16_t igroupNone = 0xFFFF;
constexpr int cGroupDepthLimit = 100;   // deeper lists are never made by the adds

void ClearGroupTags(Tgl* ptgl)
{
    // The tags index the list's strings, so they go together with them; a tag left behind would
    // point into whatever table came next.
    for (int i = 0; i < CTgle(ptgl); ++i)
        PtgleAt(ptgl, i)->istr = igroupNone;
    FreePhstl(&ptgl->stl);
    ptgl->idLastString = 0;
}

// Gathers the members of group g under one synthetic entry, a group on one line too (a lone
// "int A::f() { return 1; }" keeps its qualifier). Members of a group too deep for an address,
// or that cannot be moved (out of memory), stay where they are: nothing is lost.
void GatherGroup(Tgl* ptgl, int g)
{
    int32_t lnFirst = INT32_MAX, ichFirst = 0, lnLast = -1, ichLast = 0;
    for (int i = 0; i < CTgle(ptgl); ++i) {
        const Tgle* pe = PtgleAt(ptgl, i);
        if (pe->istr != g)
            continue;
        if (pe->lnFirst < lnFirst || (pe->lnFirst == lnFirst && pe->ichFirst < ichFirst)) {
            lnFirst = pe->lnFirst;
            ichFirst = pe->ichFirst;
        }
        if (pe->lnLast > lnLast || (pe->lnLast == lnLast && pe->ichLast > ichLast)) {
            lnLast = pe->lnLast;
            ichLast = pe->ichLast;
        }
    }
    // With no entry tagged g the starting values stand, -1 against INT32_MAX, and no group is
    // made.
    if (lnLast < lnFirst)
        return;
    char szName[256];
    int32_t tt;
    GetStlSzAndValue(ptgl->stl, g, szName, &tt);
    // A qualifier deeper than an address holds would be cut to the name of another scope.
    int cLevels = ptgl->depth + 1;
    for (const char* p = szName; *p; ++p)
        cLevels += *p == '.';
    if (cLevels > cLevelsMax)
        return;
    Tgle e;
    InitTgle(&e);
    TgleSetName(&e, szName);
    e.tt = static_cast<uint8_t>(tt);
    e.flags = fTgleHidden;   // made by the parser, not written in the source
    e.lnFirst = e.lnName = lnFirst;
    e.ichFirst = e.ichName = ichFirst;
    e.lnLast = lnLast;
    e.ichLast = ichLast;
    e.cln = std::max<int32_t>(1, lnLast - lnFirst + (ichLast != 0 ? 1 : 0));
    if (!TglInsertEntry(ptgl, &e))
        return;
    int iGroup = ptgl->iLastAdded;
    // Rows shift as members are moved out, so from here on the group is recognized by its id and
    // not by its row.
    uint32_t idGroup = PtgleAt(ptgl, iGroup)->id;
    Tgl* ptglGroup = TglChildList(ptgl, iGroup);
    if (!ptglGroup) {
        TglDeleteEntry(ptgl, iGroup);
        return;
    }
    // Downwards, so that deleting a moved entry leaves the rows still to visit in place.
    for (int i = CTgle(ptgl) - 1; i >= 0; --i) {
        Tgle* pe = PtgleAt(ptgl, i);
        // The group's own entry is left out by id, whatever its tag, or it would be moved into
        // itself.
        if (pe->istr != g || pe->id == idGroup)
            continue;
        uint8_t grfKeep = pe->flags & (fTgleLocal | fTgleVirtual);
        if (!TglTransferEntry(ptgl, i, ptglGroup))
            continue;
        // The move re-adds the entry: it keeps its own local and project bits, and no tag.
        Tgle* peMoved = PtgleAt(ptglGroup, ptglGroup->iLastAdded);
        peMoved->flags = (peMoved->flags & ~(fTgleLocal | fTgleVirtual)) | grfKeep;
        // The tag was an index into the strings of the list it came from and means nothing in the
        // new one.
        peMoved->istr = igroupNone;
    }
    // No member could be moved, so the group entry is taken out again. Its row is looked up by id.
    if (CTgle(ptglGroup) == 0) {
        int iG = -1;
        for (int i = 0; i < CTgle(ptgl); ++i)
            if (PtgleAt(ptgl, i)->id == idGroup)
                iG = i;
        if (iG >= 0)
            TglDeleteEntry(ptgl, iG);   // frees the empty child list with it
    }
}

void GroupTaggedSymbolsRec(Tgl* ptgl, int depth)
{
    if (!FTglChild(ptgl) || depth > cGroupDepthLimit)
        return;
    // Groups are gathered before the descent, so the loop below also visits the lists just made
    // for them.
    if (ptgl->stl) {
        int cGroups = ptgl->stl->count < igroupNone ? ptgl->stl->count : igroupNone;
        for (int g = 0; g < cGroups; ++g)
            GatherGroup(ptgl, g);
        ClearGroupTags(ptgl);
    }
    for (int i = 0; i < CTgle(ptgl); ++i)
        GroupTaggedSymbolsRec(PtgleAt(ptgl, i)->child, depth + 1);
}

}  // namespace

// An entry's group number is its string index, and the list's strings are the group names (each
// value the group's symbol type): the parsers tag out-of-line members with their qualifier.
void GroupTaggedSymbols(Tgl* ptgl) { GroupTaggedSymbolsRec(ptgl, 0); }

// Takes over ptgl and frees the list it replaces; null leaves the document without one. The old
// list is freed only after the notification, which compares both, and not at all when the same
// list is passed again.
void SetDocSymbols(Doc* pdoc, Tgl* ptgl, bool fNotify)
{
    Tgl* ptglOld = pdoc->tgl;
    if (ptgl) {
        TglSetLang(ptgl, pdoc->ilang);
        TglSetDocChange(ptgl, pdoc->changeCount);
        TglDetach(ptgl);
    }
    pdoc->tgl = ptgl;
    if (fNotify)
        NotifySymbolsChanged(pdoc, ptglOld, ptgl);
    if (ptglOld != ptgl)
        FreeTgl(ptglOld);
    pdoc->flags |= fDocSymbolsReplaced;
}

void DropDocSymbols(Doc* pdoc)
{
    // The list stays in place, only marked stale, and the next FEnsureDocParsed therefore parses
    // again.
    if (pdoc->tgl)
        TglSetState(pdoc->tgl, tglStaleState);
    MarkDocWindowsStale(pdoc);
    SwInvalidateDocLines(pdoc, 0, pdoc->cln);
    CompareDocChanged(pdoc);
}

namespace {

// A chain of symbol records into a list; children one level deeper, the marker below depth 10.
bool FLoadChain(const SymRecSource& src, int32_t rnFirst, Tgl* ptgl, int depth, int32_t* pcLeft)
{
    for (int32_t rn = rnFirst; rn != rnChainEnd && rn >= 0;) {
        // The allowance is shared by all levels of the recursion, so it bounds the whole tree and
        // also ends a chain that loops back on itself. With 2 allowed, the third record fails the
        // load.
        if (--*pcLeft < 0)
            return false;
        SymRec rec;
        if (!src.pfnRead(src.ctx, rn, &rec))
            return false;
        Tgle e;
        TgleFromSymbolRecord(&rec, &e);
        e.child = nullptr;
        int i = TglAppendEntry(ptgl, &e) ? CTgle(ptgl) - 1 : -1;
        if (i < 0)
            return false;
        if (rec.rnFirstChild != rnChainEnd && rec.rnFirstChild >= 0) {
            if (depth + 1 >= 10) {
                PtgleAt(ptgl, i)->child = ptglNoLocals;
            } else {
                Tgl* ptglChild = TglChildList(ptgl, i);
                if (!ptglChild || !FLoadChain(src, rec.rnFirstChild, ptglChild, depth + 1, pcLeft))
                    return false;
                // Sorted only when its chain is complete, because the loop relies on each appended
                // entry being the last row.
                TglSort(ptglChild);
                TglSetState(ptglChild, tglFromRecords);
            }
        }
        rn = rec.rnNext;
    }
    return true;
}

}  // namespace

bool FLoadDocSymbolsFromProject(Doc* pdoc, int32_t cRecordsMax)
{
    SymRecSource src;
    if (pdoc->iproj < 0 || pdoc->rnFile < 0 || !FSymRecSourceOfProj(pdoc->iproj, &src) || !src.pfnRead)
        return false;
    int32_t rnFirst = RnFirstSymbolOfFile(pdoc->iproj, pdoc->rnFile);
    Tgl* ptgl = TglNew(pdoc);
    if (!ptgl)
        return false;
    int32_t cLeft = cRecordsMax;
    // A failure at any level gives up the whole tree; the document keeps the list it had.
    if (!FLoadChain(src, rnFirst, ptgl, 0, &cLeft)) {
        FreeTgl(ptgl);
        return false;
    }
    TglSort(ptgl);
    // Not marked as parsed, so these symbols serve until FEnsureDocParsed makes a real parse.
    TglSetState(ptgl, tglFromRecords);
    SetDocSymbols(pdoc, ptgl, false);
    return true;
}

void MarkDocWindowsStale(Doc* pdoc) { InvalidateDocSymbolTrees(pdoc); }

// Tells the dependents that the document's symbols changed. The windows' symbol caches are dropped
// unless the old list came from project records, and when the two lists are equal neither the
// caches nor the display is touched.
void NotifySymbolsChanged(Doc* pdoc, Tgl* ptglOld, Tgl* ptglNew)
{
    MarkDocWindowsStale(pdoc);
    if (pdoc->flags & fDocSymbolsReplaced) {
        ProjSymbolPanelDocChanged(pdoc);
        SymbolWindowsDocChanged(pdoc);
    }
    ExportDocChanged(pdoc);
    BookmarksDocChanged(pdoc);
    CompareDocChanged(pdoc);
    ContextWindowDocParsed(pdoc);
    bool fDropAll = true;
    if (!ptglOld) {
        fDropAll = true;
    } else if (ptglOld->state == tglFromRecords) {
        fDropAll = false;
    } else if (ptglNew && FTglEqual(ptglOld, ptglNew)) {
        return;
    }
    // Clears the caches of all windows, not just those showing this document.
    if (fDropAll)
        for (Sw* psw = PswFirst(); psw; psw = psw->pswNext)
            ClearSwSymbolCache(psw);
    SwRedrawSymbols(pdoc);
}

bool FGetSymbolAtLine(Doc* pdoc, int32_t ln, char* szName, bool fQualified)
{
    szName[0] = 0;
    Ttm ttm = ttmFunctionLike;
    TtmUnion(&ttm, &ttmContainer);
    Tgl* ptgl = nullptr;
    int i = TglFindEnclosing(pdoc, ln, 0, &ttm, &ptgl);
    if (i < 0 || !ptgl)
        return false;
    if (!fQualified) {
        TglEntryName(ptgl, i, szName);
        const char* p = strrchr(szName, '.');
        // strlen(p) counts the dot but not the terminator, which is exactly the length of the rest
        // with its terminator: for ".f" it is 2, moving "f" and the zero.
        if (p)
            memmove(szName, p + 1, strlen(p));
        return true;
    }
    // The enclosing names from the outermost list down, joined by ".", at most 99 characters.
    char sz[256];
    TglEntryName(ptgl, i, sz);
    // Each turn puts one more enclosing name in front: "f" becomes "B.f", then "A.B.f".
    for (Tgl* p = ptgl; p && p->parent; p = p->parent) {
        const Tgle* pParent = TglParentEntry(p);
        if (!pParent)
            break;
        char szParent[256], szJoin[512];
        TglEntryName(p->parent, TglRowOfId(p->parent, p->idParent), szParent);
        snprintf(szJoin, sizeof(szJoin), "%s.%s", szParent, sz);
        CopySzCut(sz, sizeof(sz), szJoin);
    }
    CopySzCut(szName, 100, sz);
    return true;
}

int IFindSymbolAtPos(Doc* pdoc, int32_t ln, int32_t ich, bool fEnsure)
{
    // The result is not tested: if the parse is refused or fails, the search uses the symbols the
    // document has.
    if (fEnsure)
        FEnsureDocParsed(pdoc, false, true);
    Tgl* ptgl = nullptr;
    return TglFindEnclosing(pdoc, ln, ich, &ttmFunctionLike, &ptgl);
}

// Marks lines by directive structure alone, with no condition evaluated: the part after #if stays
// active, the part after #else is inactive, and the directive lines recognized here are inactive
// too. An interruption returns false with the earlier lines already marked.
bool MarkInactivePreproc(Doc* pdoc, bool fInterruptible)
{
    Dlex* pdlex = pdoc->dlex;
    if (!pdlex)
        return true;
    int depth = 0;
    int depthSkip = 0;   // the level being skipped, 0 none
    char sz[4096];
    for (int32_t ln = 0; ln < pdoc->cln; ++ln) {
        if (fInterruptible && ln % 100 == 99 && FCheckInterrupt())
            return false;
        int cchRaw = 0;
        DocFetchRaw(pdoc, ln, sz, &cchRaw);
        const char* p = sz;
        while (*p == ' ' || *p == '\t')
            ++p;
        bool fInactive = depthSkip > 0;
        if (*p == '#') {
            const char* q = p + 1;
            while (*q == ' ' || *q == '\t')
                ++q;
            // Two letters are compared, so "ifdef" and "ifndef" open a level as well.
            if (strncmp(q, "if", 2) == 0) {
                ++depth;
                fInactive = true;
            } else if (strncmp(q, "else", 4) == 0) {
                // Only the outermost #else starts skipping. Inside a part skipped at level 1, a
                // nested #if raises depth to 2, and its #else and #endif leave depthSkip at 1
                // until the matching #endif.
                if (!depthSkip)
                    depthSkip = depth;
                fInactive = true;
            } else if (strncmp(q, "endif", 5) == 0) {
                if (depthSkip == depth)
                    depthSkip = 0;
                if (depth > 0)
                    --depth;
                fInactive = true;
            }
        }
        uint16_t flags = DlexLineFlags(pdlex, ln);
        DlexSetLineFlags(pdlex, ln, fInactive ? flags | dlfInactive : flags & ~dlfInactive);
    }
    return true;
}

// Counts the quotes before ich on this line alone; an odd count means inside a string. In
// f("a\"b", c) the quote after the backslash is passed over, so column 6 has one quote before it
// and is inside, while column 8 has two and is outside.
bool FInQuotedString(Doc* pdoc, int32_t ln, int32_t ich)
{
    char sz[4096];
    int cchRaw = 0;
        DocFetchRaw(pdoc, ln, sz, &cchRaw);
    int cQuotes = 0;
    int cch = static_cast<int>(strlen(sz));
    for (int i = 0; i < ich && i < cch; ++i)
        if (sz[i] == '"' && !(i > 0 && (sz[i - 1] == '\\' || sz[i - 1] == '\'')))
            ++cQuotes;
    return (cQuotes & 1) != 0;
}

// ---- The parser context ----

PAR::PAR() = default;

PAR::~PAR() { FreeHstl(stl); }

int ParErrorCallback(TOK* /*ptok*/, const char* szMsg)
{
    // The tokenizer's message becomes the pending error, which FParseRange reads back and compares
    // by address.
    if (szMsg)
        ErcSet(szMsg);
    return 0;
}

PAR* PparNew(Doc* pdoc, Tgl* ptgl, int32_t lnFirst, int32_t ichFirst, int32_t lnLast, int32_t ichLast, int depth,
             bool fInterrupt)
{
    PAR* ppar = new PAR;
    if (!ppar)
        return nullptr;
    PtokInit(ppar, ParErrorCallback);
    if (fInterrupt)
        ppar->SetInterruptCheck(true, 100);
    ppar->ptglDoc = ptgl;
    ppar->ptglScope = ptgl;
    ppar->depth = depth;
    // An end is set only when the range stops short of the document's end; a last line outside the
    // document sets none either.
    if (lnLast >= 0 && lnLast < pdoc->cln && !(lnLast == LnLastOfDoc(pdoc) && ichLast >= CchLineOfDoc(pdoc, lnLast)))
        ppar->SetEnd(lnLast, ichLast);
    ppar->grfPar |= 1;
    // Must come before ParSetLanguage, which takes the project and the document's language from
    // this position.
    ppar->SetDocPos(pdoc, lnFirst, ichFirst);
    ParSetLanguage(ppar, ptgl ? (ptgl->ilang > 0 ? ptgl->ilang : pdoc->ilang) : pdoc->ilang);
    ppar->posSaved = {};
    return ppar;
}

void FreePar(PAR* ppar) { delete ppar; }

void ParInit(PAR* ppar, Doc* pdoc, Tgl* ptgl)
{
    ppar->SetDocPos(pdoc, 0, 0);
    ppar->ptglDoc = ppar->ptglScope = ptgl;
    ppar->depth = 0;
    ppar->SetLimitCheck(false);
    // The remembered walks describe the earlier reading position and must not be used after the
    // jump to the start.
    ppar->skipWalk.fValid = ppar->blockWalk.fValid = ppar->blockWalk.matched.fValid = false;
}

void ParSetScopeList(PAR* ppar, Tgl* ptgl)
{
    ppar->ptglScope = ptgl;
    ppar->depth = TglDepth(ptgl);
}

bool ParPushScope(PAR* ppar, int row)
{
    // A row a failed addition gave (-1) has no entry to open.
    if (row < 0 || row >= CTgle(ppar->ptglScope))
        return false;
    Tgl* ptglChild = TglChildList(ppar->ptglScope, row);
    if (!ptglChild)
        return false;
    ppar->ptglScope = ptglChild;
    ++ppar->depth;
    return true;
}

bool ParPushNewScope(PAR* ppar, const char* szName, int tt, int32_t ln, int32_t ich, Doc* pdoc)
{
    // Without a document the passed position is ignored and the parser's current one is used.
    if (!pdoc) {
        ln = ppar->pos.ln;
        ich = ppar->pos.ich;
    }
    char sz[256];
    CopySzCut(sz, sizeof(sz), szName);
    if (ppar->ilang == 3 && tt != 31) {
        // "::" becomes ".", the level separator of dotted names.
        char* w = sz;
        // Done in place, which works because the result is never longer than its source: "A::B"
        // becomes "A.B".
        for (const char* r = sz; *r; ++r) {
            if (r[0] == ':' && r[1] == ':') {
                *w++ = '.';
                ++r;
            } else {
                *w++ = *r;
            }
        }
        *w = 0;
    }
    Tgl* ptgl = ppar->ptglScope;
    // Remembered so that an entry whose child list cannot be opened can be rolled back. The entry
    // is added with its start and end equal, and ParPopScope recognizes that as an extent still to
    // be filled in.
    int iBefore = ptgl->iLastAdded;
    // A block's name is made from its condition, whose dots ("ls->t.token") are its own.
    if (tt == ttCodeBlock ? !TglAddSymbol(ptgl, tt, sz, 0, ln, ich, ln, ich, ln, ich, true)
                          : !TglAddQualified(ptgl, tt, sz, ln, ich, ln, ich, ln, ich))
        return false;
    int row = ptgl->iLastAdded;
    if (row < 0 || !ParPushScope(ppar, row)) {
        if (row >= 0)
            TglRollBack(ptgl, iBefore);
        return false;
    }
    return true;
}

bool ParPushNewScopeHere(PAR* ppar, const char* szName, int tt)
{
    return ParPushNewScope(ppar, szName, tt, ppar->pos.ln, ppar->pos.ich, nullptr);
}

Tgle* ParPopScope(PAR* ppar)
{
    Tgl* ptgl = ppar->ptglScope;
    // The outermost list has no parent; nothing is popped and the context stays as it is.
    if (!ptgl || !ptgl->parent)
        return nullptr;
    Tgl* ptglParent = ptgl->parent;
    int row = TglRowOfId(ptglParent, ptgl->idParent);
    ppar->ptglScope = ptglParent;
    if (ppar->depth > 0)
        --ppar->depth;
    // The entry is gone from the parent, yet the scope has been popped: null does not mean that
    // the pop was refused.
    if (row < 0)
        return nullptr;
    Tgle* pe = PtgleAt(ptglParent, row);
    if (pe->cln <= 1 && pe->lnLast == pe->lnFirst && pe->ichLast == pe->ichFirst) {
        pe->cln = ppar->pos.ln - pe->lnFirst + 1;
        pe->lnLast = ppar->pos.ln;
        pe->ichLast = ppar->pos.ich;
    }
    return pe;
}

void ParDiscardToDepth(PAR* ppar, int depth)
{
    while (ppar->depth > depth && ppar->ptglScope && ppar->ptglScope->parent) {
        Tgl* ptgl = ppar->ptglScope;
        Tgl* ptglParent = ptgl->parent;
        int row = TglRowOfId(ptglParent, ptgl->idParent);
        ppar->ptglScope = ptglParent;
        --ppar->depth;
        // Only the topmost discarded list is cut out, since the deeper ones hang from it. Going
        // from depth 3 to 1, the first turn just climbs and the second removes the list; the entry
        // that opened it stays, without children.
        if (ppar->depth == depth && row >= 0) {
            PtgleAt(ptglParent, row)->child = nullptr;
            TglDetach(ptgl);
            FreeTgl(ptgl);
        }
    }
}

// Adds to the current scope's list and returns the new row, or -1 on failure, which ParPushScope
// accepts and refuses to open.
int ParAddSymbol(PAR* ppar, int32_t lnFirst, int32_t ichFirst, int32_t lnLast, int32_t ichLast, int32_t lnName,
                 int32_t ichName, int tt, const char* szName)
{
    Tgl* ptgl = ppar->ptglScope;
    if (!TglAddSymbol(ptgl, tt, szName, 0, lnFirst, ichFirst, lnLast, ichLast, lnName, ichName, true))
        return -1;
    return ptgl->iLastAdded;
}

int ParAddSymbolAtLastToken(PAR* ppar, const char* szName, int tt)
{
    return ParAddSymbol(ppar, ppar->posLast.ln, ppar->posLast.ich, ppar->pos.ln, ppar->pos.ich, ppar->posLast.ln,
                        ppar->posLast.ich, tt, szName);
}

int ParAddTokenAt(PAR* ppar, const TokPos& pos, int tt)
{
    // Tokens are counted strings: the length in byte 0, up to 255 characters after it, and a
    // terminator.
    unsigned char st[257];
    if (!ppar->FReadTokenAt(pos, st))
        return -1;
    return ParAddSymbol(ppar, pos.ln, pos.ich, pos.ln, pos.ich, pos.ln, pos.ich, tt, reinterpret_cast<char*>(st + 1));
}

Tgle* ParScopeEntry(PAR* ppar) { return ppar->depth > 0 ? TglParentEntry(ppar->ptglScope) : nullptr; }

int ParScopeType(PAR* ppar)
{
    Tgle* pe = ParScopeEntry(ppar);
    return pe ? pe->tt : -1;
}

bool FParInFunction(PAR* ppar) { return FTtInTtm(ttmFunctionLike, ParScopeType(ppar)); }

bool FParInClass(PAR* ppar)
{
    int tt = ParScopeType(ppar);
    switch (tt) {
    case 2: case 3: case 10: case 18: case 21: case 26: case 27: case 39: return true;
    case 7: return ppar->ilang == 7;
    default: return false;
    }
}

bool FParInPackage(PAR* ppar) { return ParScopeType(ppar) == 28; }

// Being outside any scope counts as namespace level too.
bool FParAtNamespaceLevel(PAR* ppar) { return ppar->depth == 0 || !ParScopeEntry(ppar) || ParScopeType(ppar) == 29; }

void ParSetLanguage(PAR* ppar, int ilang)
{
    // Walks remembered under the previous language's rules no longer hold.
    ppar->skipWalk.fValid = ppar->blockWalk.fValid = ppar->blockWalk.matched.fValid = false;
    ppar->SetLanguage(ilang);
    FLoadTokenMacros(ppar->pos.pdoc ? ppar->pos.pdoc->iproj : -1, ilang);
    Stl* stlMacros = StlLangTokMacros(ilang);
    // A token macro document is read without a macro table, so its own text is not put through the
    // macros.
    if (ppar->pos.pdoc && ppar->pos.pdoc->ilang == ilangTokMacro)
        stlMacros = nullptr;
    ppar->FSetMacroTable(stlMacros);
    if (ppar->ptglScope)
        TglSetLang(ppar->ptglScope, ilang);
}

// Starts a separate measurement at the current line, for a symbol nested in another. The outer
// counts go to the caller, who hands them back through ParRestoreMetrics.
void ParSaveResetMetrics(PAR* ppar, ParMetrics* pout)
{
    *pout = ppar->metrics;
    pout->clnRead = ppar->clnRead;
    ppar->metrics = {};
    ppar->metrics.lnStart = ppar->pos.ln;
    ppar->clnRead = 0;
    ppar->lnHighest = ppar->pos.ln - 1;
}

// With c1 5 and c2 2 the first word is 5 + 2 * 65536 = 131077. A c1 above 65535 loses its high
// bits instead of spilling into c2.
void ParStoreMetrics(PAR* ppar, uint32_t* rgMetrics)
{
    // Two words: the parsers' counts packed in the first, the lines read in the second.
    rgMetrics[0] = (ppar->metrics.c1 & 0xFFFF) | (ppar->metrics.c2 << 16);
    rgMetrics[1] = static_cast<uint32_t>(ppar->clnRead + ppar->metrics.cMore);
}

void ParRestoreMetrics(PAR* ppar, const ParMetrics* psaved)
{
    ppar->metrics = *psaved;
    ppar->clnRead = psaved->clnRead;
}

bool ParReadQuoted(PAR* ppar, TokPos* pposAfter, char* szText, int cbText)
{
    unsigned char st[257];
    szText[0] = 0;
    if (!ppar->FNextToken(st))
        return false;
    int cch = 0;
    // Text beyond the buffer is dropped while the tokens are still consumed, so the position
    // handed back is right even for a cut text. The result is terminated after each piece.
    auto add = [&](const unsigned char* s) {
        int n = s[0];
        if (cch + n > cbText - 1)
            n = cbText - 1 - cch;
        if (n > 0) {
            memcpy(szText + cch, s + 1, n);
            cch += n;
        }
        szText[cch] = 0;
    };
    add(st);
    unsigned char chQuote = st[1];
    // A token that opens and closes with the same quote is complete. A lone quote has length 1,
    // fails that test, and tokens are joined until one begins with the same quote; if the input
    // ends first, the text so far is returned as success.
    if (st[0] && (chQuote == '"' || chQuote == '\'') && !(st[0] > 1 && st[st[0]] == chQuote)) {
        while (ppar->FNextToken(st)) {
            add(st);
            if (st[0] && st[1] == chQuote)
                break;
        }
    }
    *pposAfter = ppar->pos;
    return true;
}

void ShiftTglDepth(Tgl* ptgl, int amount)
{
    // Ends the descent at entries that have no real child list.
    if (!FTglChild(ptgl))
        return;
    ptgl->depth += amount;
    for (int i = 0; i < CTgle(ptgl); ++i)
        ShiftTglDepth(PtgleAt(ptgl, i)->child, amount);
}

int TglAddSymbolTo(Tgl* ptgl, int tt, const char* szName, int32_t lnFirst, int32_t ichFirst, int32_t lnLast,
                   int32_t ichLast, int32_t lnName, int32_t ichName)
{
    return TglAddSymbol(ptgl, tt, szName, 0, lnFirst, ichFirst, lnLast, ichLast, lnName, ichName, true);
}

// Reads a name such as "a.b.c" and leaves the token after it unread. The positions are those of
// the first and last parts and are written only on success.
bool FReadDottedName(TOK* ptok, char* szName, int cbName, TokPos* pposFirst, TokPos* pposLast)
{
    unsigned char st[257];
    szName[0] = 0;
    if (!ptok->FNextToken(st))
        return false;
    Lang* plang = ptok->plang;
    if (!st[0] || !(plang ? plang->IsIdentStart(static_cast<char>(st[1])) : FIsSymStartCh(static_cast<char>(st[1])))) {
        ptok->BackUp(1);
        return false;
    }
    *pposFirst = *pposLast = ptok->posLast;
    CopySzCut(szName, cbName, reinterpret_cast<char*>(st + 1));
    for (;;) {
        if (!ptok->FNextToken(st)) {
            // The input ending right after a name is a normal end, so the error is cleared in both
            // places that hold it.
            if (ptok->szError == szTokEof) {
                ptok->szError = nullptr;
                if (ErcGetLast() == szTokEof)
                    ErcClear();
            }
            break;
        }
        if (!(st[0] == 1 && st[1] == '.')) {
            ptok->BackUp(1);
            break;
        }
        unsigned char stNext[257];
        if (!ptok->FNextToken(stNext)) {
            ptok->BackUp(1);
            break;
        }
        if (!stNext[0] || !(plang ? plang->IsIdentChar(static_cast<char>(stNext[1])) : true)) {
            // Both the dot and the token after it go back: "a.b.(" gives "a.b" and the next read
            // starts at the dot.
            ptok->BackUp(2);
            break;
        }
        *pposLast = ptok->posLast;
        size_t cch = strlen(szName);
        // Appends within the room left; a part that does not fit is cut, while pposLast still
        // moves on to it.
        snprintf(szName + cch, cbName - cch, ".%s", reinterpret_cast<char*>(stNext + 1));
    }
    return true;
}
