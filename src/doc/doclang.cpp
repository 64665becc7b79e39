// doclang.cpp: document types, languages, lexer-state caches and project binding of documents.
#include "doc/doclang.h"
#include "doc/docfetch.h"
#include "display/format.h"
#include "display/stymain.h"
#include "display/swmdi.h"
#include "lang/dlex.h"
#include "lang/langbase.h"
#include "lang/langprop.h"
#include "lang/tokline.h"
#include "doc/sln.h"
#include "project/project.h"
#include "search/tw.h"
#include "shell/dta.h"
#include "symbols/tgl.h"
#include "toolbox/file.h"
#include <cstdio>
#include <cstring>

namespace {

// A document whose type decides nothing: command output, search results, snippets, huge files.
int IdoctypeFixed(Doc* pdoc)
{
    // The first test that holds wins, so a document flagged both as command output and as search
    // results gets type 1.
    if (pdoc->flags & fDocCmdOutput)
        return idoctypeCmdOutput;
    if (pdoc->flags & fDocSearchResults)
        return idoctypeSearchResults;
    // Type 0 is a final answer here, unlike the -1 below, which lets DocDetectType go on to the
    // path. The limit is exclusive: 510000 lines still go on, 510001 do not.
    if ((pdoc->flags2 & fDoc2Snippet) || pdoc->cln > clnTypedMax || (pdoc->flags & fDocHugeLine))
        return 0;
    return -1;
}

bool FStartsWith(const char* sz, const char* szPrefix) { return strncmp(sz, szPrefix, strlen(szPrefix)) == 0; }

// After this call pdoc->tgl may still be non-null: a list with holds stays where it is and only
// drops to state 0. The two notifications go out even when there was no list.
void DropSymbols(Doc* pdoc)
{
    if (pdoc->tgl && pdoc->symbolHolds == 0) {
        FreeTgl(pdoc->tgl);
        pdoc->tgl = nullptr;
    } else if (pdoc->tgl) {
        TglSetState(pdoc->tgl, 0);
    }
    InvalidateDocSymbolTrees(pdoc);
    SwOnDocChangeAll(pdoc, 4, 0, lnWholeDoc);
}

}  // namespace

void DocDropSymbols(Doc* pdoc) { DropSymbols(pdoc); }

// ---- Document type ----

void DocDetectType(Doc* pdoc)
{
    int idoctype = IdoctypeFixed(pdoc);
    if (idoctype < 0) {
        char szPath[256];
        GetDocPath(pdoc, szPath);
        idoctype = DocTypeOfFile(szPath);
        if (idoctype == 0 && pdoc->cln > 0) {
            char szLine[256];
            DocFetchLineSz(pdoc, 0, szLine);
            if (FStartsWith(szLine, "<?xml"))
                idoctype = IndexOfDocTypeForLang(ilangXml);
            else if (FStartsWith(szLine, "<?php"))
                idoctype = IndexOfDocTypeForLang(20);
        }
    }
    DocSetDocType(pdoc, idoctype);
}

// DocDetectType does not look at the present type, so a type set directly through DocSetDocType is
// replaced here, except where a flag fixes it.
void DocsRedetectTypes()
{
    for (Doc* p = pdocFirst; p; p = p->next)
        DocDetectType(p);
}

void DocSetDocType(Doc* pdoc, int idoctype)
{
    DocTypeOptions dt;
    GetDocType(idoctype, &dt);
    // Both old values have to be saved before DocSetLang and the assignments below overwrite them,
    // since they decide whether the cache and symbols are remade.
    int ilangOld = pdoc->ilang;
    int patternOld = pdoc->parsePatternId;
    DocSetLang(pdoc, dt.ilang);
    pdoc->idoctype = idoctype;
    pdoc->parsePatternId = dt.ParsePatternSymbolType;
    // IdoctypeFixed reads this flag back, so a document given the search results type keeps it at
    // the next detection, unless it is also flagged as command output.
    SetFlagBits(&pdoc->flags, fDocSearchResults, idoctype == idoctypeSearchResults);
    int cChangeLang = LangChangeCount(pdoc->ilang);
    bool fStale = !pdoc->dlex || pdoc->dlex->langChangeCount != cChangeLang;
    // Setting the same type again with an up-to-date cache leaves cache and symbols alone. If the
    // cache recorded 3 and the language is at 5, it is stale; the new cache is given 3 too, so
    // another call before the next parse rebuilds it again.
    if (pdoc->ilang != ilangOld || pdoc->parsePatternId != patternOld || fStale) {
        // The new cache keeps the old recorded count, so that it differs until the next parse
        // stores the language's own.
        int32_t cRecorded = pdoc->dlex ? pdoc->dlex->langChangeCount : -1;
        Dlex* pdlexNew = PdlexNew(pdoc, pdoc->lang);
        if (pdlexNew) {
            pdlexNew->langChangeCount = cRecorded;
            DocSetDlex(pdoc, pdlexNew, true);
        } else if (pdoc->dlex) {
            // With no new cache to be had, the old one stays in use, reset so that states lexed
            // under the previous language are not carried over.
            DlexRebind(pdoc->dlex, pdoc);
            DlexReset(pdoc->dlex);
        }
        DropSymbols(pdoc);
    }
    if (pdoc == pdocCurrent)
        SetCurrentDocType(idoctype);
}

void DocSetLang(Doc* pdoc, int ilang)
{
    pdoc->lang = PlangOfIlang(ilang);
    // The id comes from the language found, not from the argument, so pdoc->ilang can differ from
    // what the caller asked for; with no language it is 0.
    pdoc->ilang = pdoc->lang ? pdoc->lang->ilang : 0;
    if (pdoc->ilang < 0)
        pdoc->ilang = 0;
    SetFlagBits(&pdoc->flags, fDocMacroFile, pdoc->ilang == 4);
    SetFlagBits(&pdoc->flags, fDocTokenMacros, pdoc->ilang == ilangTokMacro);
}

// Text in a language other than the document's own gets that language's type. The document's type
// is the fallback when the lookup gives 0 or a type whose language is not the one at the position.
int IdoctypeAtPos(Doc* pdoc, int32_t ln, int ich)
{
    int ilang = IlangAtPos(pdoc, ln, ich);
    if (ilang != pdoc->ilang) {
        int idoctype = IndexOfDocTypeForLang(ilang);
        DocTypeOptions dt;
        GetDocType(idoctype, &dt);
        if (idoctype != 0 && dt.ilang == ilang)
            return idoctype;
    }
    return pdoc->idoctype;
}

bool FDocWrapsWords(Doc* pdoc)
{
    // A language that contains source rules out word wrap, whatever the type's option says.
    if (FLangContainsSource(pdoc->ilang))
        return false;
    DocTypeOptions dt;
    DocTypeOptionsOfDoc(pdoc, &dt);
    return dt.WordWrap != 0;
}

void DocTypeOptionsAtPos(Doc* pdoc, int32_t ln, int ich, DocTypeOptions* pdt)
{
    int idoctype = IdoctypeAtPos(pdoc, ln, ich);
    if (idoctype == pdoc->idoctype)
        DocTypeOptionsOfDoc(pdoc, pdt);
    else
        GetDocType(idoctype, pdt);
}

bool FAutocompleteAtPos(Doc* pdoc, int32_t ln, int ich)
{
    DocTypeOptions dt;
    DocTypeOptionsAtPos(pdoc, ln, ich, &dt);
    return dt.AllowAutocomplete != 0;
}

namespace {
// Each of the queries below fetches the full options again and ignores the position, so code that
// needs several options does better to fetch them once.
DocTypeOptions DtOf(const Doc* pdoc)
{
    DocTypeOptions dt;
    DocTypeOptionsOfDoc(pdoc, &dt);
    return dt;
}
}  // namespace

bool FDocExpandTabs(const Doc* pdoc) { return DtOf(pdoc).ExpandTabs != 0; }
bool FDocSmartPaste(const Doc* pdoc) { return DtOf(pdoc).AllowSmartPaste != 0; }
bool FDocSnippets(const Doc* pdoc) { return DtOf(pdoc).AllowSnippets != 0; }
bool FDocRefHighlights(const Doc* pdoc) { return DtOf(pdoc).ShowRefHighlights != 0; }
bool FDocOverview(const Doc* pdoc) { return DtOf(pdoc).UseOverview != 0; }

bool FDocIsMarkup(Doc* pdoc) { return FLangIsMarkup(pdoc->ilang); }

void GetDocTypeName(Doc* pdoc, char* szOut)
{
    char szName[256];
    // The type is the one at the very start of the document, which can belong to an embedded
    // language. Names are cut to 63 characters to fit szOut.
    GetDocType(IdoctypeAtPos(pdoc, 0, 0), nullptr, szName);
    snprintf(szOut, 64, "%s", szName);
}

// ---- Language operations ----

int IlangAtPos(Doc* pdoc, int32_t ln, int ich) { return pdoc->lang ? pdoc->lang->LangAtPos(pdoc, ln, ich) : 0; }

int IlangAtLine(Doc* pdoc, int32_t ln) { return IlangAtPos(pdoc, ln, 0); }

bool FDocInComment(Doc* pdoc, int32_t ln, int ich) { return pdoc->lang && pdoc->lang->IsInComment(pdoc, ln, ich); }

void DocGetLexState(Doc* pdoc, int32_t ln, int ich, uint16_t* pstate)
{
    *pstate = 0;
    if (pdoc->lang)
        pdoc->lang->GetLexState(pdoc, ln, ich, pstate);
}

bool DocGetBlockAtLine(Doc* pdoc, int32_t ln, int32_t* plnFirst, int32_t* pcln)
{
    // The block is found by the language at the start of the line, not by the document's. When
    // there is none, the outputs stay unset, so the result must be tested first.
    Lang* plang = PlangOfIlang(IlangAtPos(pdoc, ln, 0));
    return plang && plang->GetBlockAtLine(pdoc, ln, plnFirst, pcln);
}

bool FDocBeginFilteredRead(Doc* pdoc, int32_t ln1, int, int32_t, int, uint32_t grfOptions, FilteredReader* prd)
{
    if (!pdoc->lang)
        return false;
    InitFilteredReader(prd);
    return pdoc->lang->BeginFilteredRead(pdoc, ln1, grfOptions, prd);
}

bool FDocReadFilteredLine(FilteredReader* prd, int32_t* pln, Sln* psln) { return ReadFilteredLine(prd, pln, psln); }

void DocFormatLine(Doc* pdoc, int32_t ln, RunList* prl, Sln* psln)
{
    // The fetch must come first, as the run list is set up on the text in psln.
    DocFetchLine(pdoc, ln, psln);
    InitRunList(prl, pdoc, ln, psln->rgch);
    if (pdoc->lang)
        pdoc->lang->FormatLine(prl);
}

bool FDocParseAll(Doc* pdoc, Tgl* ptgl, bool fInterrupt)
{
    // Having nothing to parse counts as success, so false can come only from ParseFile.
    if (!pdoc->lang)
        return true;
    return pdoc->lang->ParseFile(ptgl, pdoc, 0, 0, pdoc->cln, 0, fInterrupt);
}

bool FDocParseByPattern(Doc* pdoc, Tgl* ptgl, bool fInterrupt)
{
    // The id is one-based, with 0 for no pattern: an id of 1 gives matches the type 0.
    if (pdoc->parsePatternId <= 0)
        return true;
    char szPattern[256];
    if (!GetDocTypePattern(pdoc->idoctype, szPattern) || !szPattern[0])
        return true;
    return FParseByPattern(pdoc->lang, ptgl, pdoc, 0, pdoc->cln, fInterrupt, szPattern, 0, pdoc->parsePatternId - 1);
}

// Ids 3, 6, 12 and 21 fall together with id 1, so a change to language 6 also reaches documents of
// language 12. Any other id is a family of its own.
int IlangFamily(int ilang) { return ilang == 3 || ilang == 6 || ilang == 12 || ilang == 21 ? 1 : ilang; }

void DocsLangChanged(int ilang)
{
    int family = IlangFamily(ilang);
    for (Doc* p = pdocFirst; p; p = p->next) {
        if ((p->flags & (fDocClip | fDocScratch | fDocHidden)) || IlangFamily(p->ilang) != family)
            continue;
        if (p->tgl)
            TglSetState(p->tgl, 0);
        // The test is on the changed language, not on the document's; for a built-in language only
        // the symbol lists go stale.
        if (ilang >= ilangFirstUser && p->dlex)
            DlexReset(p->dlex);
    }
}

void DocsSettingsChanged()
{
    // Formatted runs are forgotten before the repaint, which would otherwise find the old ones.
    for (Doc* p = pdocFirst; p; p = p->next)
        FormatForgetDoc(p);
    RepaintAllSourceWindows();
}

// ---- Lexer-state cache ----

void DocSetDlex(Doc* pdoc, Dlex* pdlex, bool fNotify) { FreeDlex(DocSwapDlex(pdoc, pdlex, fNotify)); }

// Ownership of the old cache, which may be null, passes to the caller. DocSetDlex frees it at
// once, so it must not be handed the cache the document already holds.
Dlex* DocSwapDlex(Doc* pdoc, Dlex* pdlex, bool fNotify)
{
    Dlex* pdlexOld = pdoc->dlex;
    pdoc->dlex = pdlex;
    if (pdlex && pdlex->doc != pdoc)
        DlexRebind(pdlex, pdoc);   // a cache of another document keeps none of its states
    if (fNotify)
        SwOnDocChangeAll(pdoc, 4, 0, lnWholeDoc);
    return pdlexOld;
}

void DocLexEdit(Doc* pdoc, int kind, int32_t ln1, int32_t ln2)
{
    DlexOnDocEdit(pdoc->dlex, kind, ln1, ln2);
    // An edit keeps the list and only marks it stale, where DropSymbols would free it.
    if (pdoc->tgl)
        TglSetState(pdoc->tgl, 0);
}

void DocResetLexState(Doc* pdoc)
{
    if (pdoc->dlex)
        DlexReset(pdoc->dlex);
}

Dlex* PdlexIfValid(Doc* pdoc)
{
    if (!pdoc->dlex)
        return nullptr;
    // The sync comes before the line count, so that the count tells what the sync left in the
    // cache.
    FDlexSyncCount(pdoc->dlex);
    return CDlexLines(pdoc->dlex) > 0 ? pdoc->dlex : nullptr;
}

bool FLineLexFlag2(Doc* pdoc, int32_t ln) { return pdoc->dlex && (DlexLineFlags(pdoc->dlex, ln) & dlfInactive); }

bool FLineLexOpen(Doc* pdoc, int32_t ln)
{
    if (!pdoc->dlex)
        return false;
    uint16_t f = DlexLineFlags(pdoc->dlex, ln);
    // The clear bit overrides the open bit: a line with both set is not open.
    return (f & dlfOpen) && !(f & dlfOpenClear);
}

// ---- Symbol list ----

int TglStateOfDoc(const Doc* pdoc) { return pdoc->tgl ? pdoc->tgl->state : 0; }

void DocSetTglState(Doc* pdoc, int state)
{
    if (pdoc->tgl)
        TglSetState(pdoc->tgl, state);
}

// Marking a list stale sets state 0, so an edit, a language change or a move to another project
// makes this false until state 2 is set again.
bool FDocParsed(const Doc* pdoc) { return TglStateOfDoc(pdoc) == 2; }

bool FDocParsable(const Doc* pdoc)
{
    // Either a language or a pattern is enough, matching the two parse routes, FDocParseAll and
    // FDocParseByPattern.
    return (pdoc->ilang != 0 || pdoc->parsePatternId > 0) && !(pdoc->flags & (fDocClip | fDocScratch));
}

// ---- Project binding ----

void DocSetProjFile(Doc* pdoc, int32_t iproj, int32_t rnFile)
{
    // This compares with the old binding, so it has to precede the assignment. A new file record
    // within the same project leaves the symbols valid.
    if (iproj != pdoc->iproj && pdoc->tgl)
        TglSetState(pdoc->tgl, 0);
    pdoc->iproj = iproj;
    pdoc->rnFile = rnFile;
    DocSetVirtualFile(pdoc, iproj >= 0 && ProjVirtualSwitch(iproj));
}

void DocRebindToProject(Doc* pdoc, int32_t iproj)
{
    // A document with no backing file, or backed by the swap file, keeps -1 and so ends up unbound
    // below.
    int32_t rn = -1;
    if (pdoc->fnBacking != fnNil && pdoc->fnBacking != FnSwap()) {
        char szPath[256];
        GetDocPath(pdoc, szPath);
        rn = RnProjFile(iproj, szPath);
    }
    if (rn >= 0) {
        DocSetProjFile(pdoc, iproj, rn);
        if (FProjReadOnly(iproj)) {
            ReopenFnReadOnly(pdoc->fnBacking);
            pdoc->flags |= fDocReadOnly;
        }
    } else {
        // The list goes stale here even if the document was already unbound, while DocSetProjFile
        // marks it only when the project changes.
        if (pdoc->tgl)
            TglSetState(pdoc->tgl, 0);
        DocSetVirtualFile(pdoc, false);
        pdoc->iproj = -1;
        pdoc->rnFile = -1;
    }
}

// Unlike ReassociateDocsWithProjects, this also takes documents away from other open projects:
// those not found in iproj end up unbound.
void DocsRebindToProject(int32_t iproj)
{
    for (Doc* p = pdocFirst; p; p = p->next)
        DocRebindToProject(p, iproj);
}

void ReassociateDocsWithProjects(int32_t iproj)
{
    if (!PprojOf(iproj))
        return;
    // For project 2, documents bound to 2, to none, or to a project that is gone are tried; one
    // bound to an open project 1 is left there.
    for (Doc* p = pdocFirst; p; p = p->next)
        if (p->iproj == iproj || p->iproj < 0 || !PprojOf(p->iproj))
            DocRebindToProject(p, iproj);
}

void DocSyncIntoProject(Doc* pdoc) { DocSyncInProject(pdoc->iproj, pdoc); }

bool FDocProjFileStale(Doc* pdoc, bool fCheckStamp) { return FProjFileStale(pdoc->iproj, pdoc, fCheckStamp); }

void DocMarkInProject(Doc* pdoc, int a, int b, int c)
{
    ProjMarkFile(pdoc->iproj, pdoc, a, b, c);
    // Passing -1 for a leaves the document's stale flag as it was; 0 clears it and other values
    // set it.
    if (a != -1)
        SetFlagBits(&pdoc->flags, fDocProjFileStale, a != 0);
}
