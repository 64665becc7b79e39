// searchproj.cpp: the Search Project dialog shared with Lookup References, its run by method over
// the project's files into the search-results buffer, the reference lookup other subsystems and
// the macro language start, and the commands that open the dialog.
#include "search/searchproj.h"
#include "commands/cmdhandlers.h"
#include "display/sw.h"
#include "display/swmdi.h"
#include "doc/doc.h"
#include "doc/docfetch.h"
#include "doc/doclines.h"
#include "doc/history.h"
#include "project/project.h"
#include "project/stbfile.h"
#include "search/cmdfind.h"
#include "search/find.h"
#include "search/findkey.h"
#include "search/findref.h"
#include "search/searcher.h"
#include "search/sthist.h"
#include "shell/config.h"
#include "shell/dta.h"
#include "symbols/lookup.h"
#include "symbols/sad.h"
#include "symbols/tag.h"
#include "symbols/tagctx.h"
#include "symbols/tagsel.h"
#include "symbols/ttm.h"
#include "toolbox/dlg.h"
#include "toolbox/dlgutil.h"
#include "toolbox/erc.h"
#include "toolbox/rex.h"
#include "toolbox/stb.h"
#include "toolbox/strings.h"
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Runs the dialog shared by Search Project and Lookup References and turns its answers into one
// search over the project's files or the current file. The commands and LookupReferencesFor go
// through SearchProjectDialog, which stores changed options and then calls SearchProjectRun;
// SearchRefsInto calls the run directly. The run settles the search method, gets a results
// document with its header line, and only then searches. While the dialog is up, its procedure
// finds the caller's state through pdrCur.
constexpr int keySearch = 100, keyClose = 1, keyHelp = 6;
constexpr int keyFindLabel = 120, keySearchInLabel = 121, keySearchIn = 122, keyMethod = 126, keyFind = 127;
constexpr int keyCase = 130, keyWholeWords = 131, keySkipDead = 132, keySkipComments = 133, keyOnlyComments = 134,
              keySmartRef = 135, keyIncludeInResults = 136, keyTouch = 137, keyLinesLabel = 138, keyLines = 139,
              keySyntaxLabel = 140, keySyntax = 141, keyVariations = 142, keyFragments = 143;

// The "Search In" entries: the text and the scope it stands for.
struct ScopeEntry {
    std::string text;
    // SearchProjectRun takes a value of zero or more as a document type, so the named scopes have
    // to be negative.
    int32_t scope;
};

std::vector<ScopeEntry> ScopeEntries()
{
    // The fixed entries come first because the dialog opens on row 0, which makes all project
    // files the starting choice.
    std::vector<ScopeEntry> v = {{"All Project Files", scopeAllProjectFiles}, {"The Current File", scopeCurrentFile}};
    // "Files Selected in Project File Panel" joins when that panel exists: it does not yet.
    for (int pos = 0; pos < CDocTypes(); ++pos) {
        int idt = DocTypeSortedAt(pos);
        char szName[256];
        GetDocType(idt, nullptr, szName);
        if (szName[0])
            v.push_back({std::string("All ") + szName, idt});
    }
    return v;
}

// The running dialog's own state.
struct ProjDlgRun {
    const char*             szTitle;
    const TagRef*           pref;          // the symbol it was opened for, or null
    // This is a copy of the caller's options, so words edited through the button reach the caller
    // only when Search is pressed.
    SearchOptions           opt;           // the results words edited by "Include in Results..."
    std::vector<ScopeEntry> scopes;
    bool                    fTextEdited;   // the find text is no longer the one the dialog gave
};
// Null while no dialog runs, in which case ProjDlgProc answers 0 to everything.
ProjDlgRun* pdrCur;

void AnswerRow(intptr_t p1, const char* sz) { StCutFromSz(sz, (unsigned char*)p1); }

// The symbol's name as the find text: dotted with its qualifier for a smart reference search.
std::string SymbolText(const TagRef* pref, bool fDotted)
{
    // Qualifier "Foo" and name "Bar" give "Foo.Bar". The qualifier can hold level separators of
    // its own, so the joined text goes through SymSepToDots, which edits in place and therefore
    // needs the buffer; a text over 511 bytes is cut.
    if (fDotted && pref->szQualifier[0]) {
        std::string s = std::string(pref->szQualifier) + "." + pref->szName;
        char sz[512];
        snprintf(sz, sizeof sz, "%s", s.c_str());
        SymSepToDots(sz);
        return sz;
    }
    return pref->szName;
}

// Texts and enabling that follow the method.
void ApplyMethodStates(DlgRunState* prs)
{
    int method = (int)DlgGetItemValue(prs, keyMethod);
    static const char* const rgszFind[] = {"&Find:", "&Find:", "&Find Keywords:", "&Find References To:"};
    // The table is indexed by the method's row, in the same order as rgszSearchMethod; a value
    // outside 0 to 3 falls back to the plain label.
    DlgSetItemText(prs, keyFindLabel, rgszFind[method >= 0 && method <= 3 ? method : 0]);
    DlgEnableItem(prs, keyWholeWords, method != smKeyword && method != smReference);
    DlgEnableItem(prs, keySmartRef, method == smReference);
    const bool fKeywords = method == smKeyword, fRegex = method == smRegex;
    // The keyword items are 138, 139, 142 and 143, with the syntax pair 140 and 141 between them.
    // Each is therefore shown or hidden as a range of one; a single range from 138 to 143 would
    // take the syntax pair along.
    for (int key : {keyLinesLabel, keyLines, keyVariations, keyFragments}) {
        DlgEnableItem(prs, key, fKeywords);
        DlgShowItemRange(prs, key, key, fKeywords);
    }
    for (int key : {keySyntaxLabel, keySyntax}) {
        DlgEnableItem(prs, key, fRegex);
        DlgShowItemRange(prs, key, key, fRegex);
    }
}

// While the find text is the dialog's own, it follows the method and "Smart Reference Matching".
void FollowSymbol(DlgRunState* prs)
{
    ProjDlgRun* pdr = pdrCur;
    // Text the user has typed is never overwritten, and without a symbol there is nothing to
    // follow.
    if (!pdr || !pdr->pref || !FDlgItemUnmodified(prs, keyFind))
        return;
    bool fDotted = DlgGetItemValue(prs, keySmartRef) && DlgGetItemValue(prs, keyMethod) == smReference;
    DlgSetItemText(prs, keyFind, SymbolText(pdr->pref, fDotted).c_str());
    // Marked unmodified again after the text is set, so that the next change of method still
    // updates it and Search does not take it for the user's own.
    DlgSetItemUnmodified(prs, keyFind, true);
}

int32_t ProjDlgProc(DlgRunState* prs, int msg, int key, intptr_t p1, intptr_t p2)
{
    ProjDlgRun* pdr = pdrCur;
    int32_t result = 0;
    if (!pdr)
        return 0;
    // Both fill helpers return true when they have handled the message, with the answer left in
    // result.
    if (key == keySyntax && FillRegexTypeList(msg, p1, p2, &result))
        return result;
    if (key == keyFind && FillPatternHistory(msg, p1, p2, &result))
        return result;
    // The list asks for its row count and then for each row's text; a row out of range gets an
    // empty text.
    if (key == keyMethod && (msg == dlgmRowCount || msg == dlgmRowText)) {
        if (msg == dlgmRowCount)
            return 4;
        AnswerRow(p1, p2 >= 0 && p2 < 4 ? rgszSearchMethod[p2] : "");
        return 1;
    }
    if (key == keySearchIn && (msg == dlgmRowCount || msg == dlgmRowText)) {
        if (msg == dlgmRowCount)
            return (int32_t)pdr->scopes.size();
        AnswerRow(p1, p2 >= 0 && p2 < (intptr_t)pdr->scopes.size() ? pdr->scopes[p2].text.c_str() : "");
        return 1;
    }
    switch (msg) {
    case dlgmInit:
        // The mark has to come before FollowSymbol, which leaves a modified text alone.
        DlgSetItemUnmodified(prs, keyFind, true);
        FollowSymbol(prs);
        ApplyMethodStates(prs);
        DlgFocusItem(prs, keyFind);
        break;
    case dlgmCommand:
        switch (key) {
        case keyMethod:
        case keySmartRef:
            ApplyMethodStates(prs);
            FollowSymbol(prs);
            break;
        // This box and the next exclude each other: ticking one clears the other. The value is
        // tested first so that clearing a box leaves its partner as it was, and both may be off.
        case keySkipComments:
            if (DlgGetItemValue(prs, keySkipComments))
                DlgSetItemValue(prs, keyOnlyComments, 0);
            break;
        case keyOnlyComments:
            if (DlgGetItemValue(prs, keyOnlyComments))
                DlgSetItemValue(prs, keySkipComments, 0);
            break;
        case keyIncludeInResults: EditResultsOptions(&pdr->opt, pdr->szTitle); break;
        // Recorded while the dialog still runs, because SearchProjectDialog needs the answer after
        // DlgRun has returned.
        case keySearch: pdr->fTextEdited = !FDlgItemUnmodified(prs, keyFind); break;
        }
        break;
    }
    return 0;
}

// The items that carry a value stand in the same order as the values array in SearchProjectDialog:
// keyFind is 0, keySearchIn 1, keyMethod 9 and keyFragments 13. Adding or moving such an item
// means changing that array and the reads after DlgRun as well. The 256 of the find box is the
// size of szFind there.
const DlgItem rgitProject[] = {
    {1, 66, 1, 22, "Search", ditButton, difDefault | difEnds | difReadBack, keySearch, 0, 0},
    {3, 66, 1, 22, "Close", ditButton, difEnds, keyClose, 0, 0},
    {5, 66, 1, 22, "Include in Results...", ditButton, 0, keyIncludeInResults, 0, 0},
    {7, 66, 1, 22, "Help", ditButton, 0, keyHelp, 0, 0},
    {1, 2, 1, 22, "&Find References To:", ditLabel, 0, keyFindLabel, 0, 0},
    {1, 25, 1, 38, nullptr, ditCombo, 0, keyFind, 0, 256},
    {3, 2, 1, 22, "Search &In:", ditLabel, 0, keySearchInLabel, 0, 0},
    {3, 25, 1, 38, nullptr, ditChoice, 0, keySearchIn, 0, 0},
    {7, 2, 1, 30, "&Case Sensitive", ditCheck, 0, keyCase, 0, 0},
    {8, 2, 1, 30, "&Whole Words Only", ditCheck, 0, keyWholeWords, 0, 0},
    {9, 2, 1, 30, "Skip Inactive Code", ditCheck, 0, keySkipDead, 0, 0},
    {10, 2, 1, 30, "&Skip Comments", ditCheck, 0, keySkipComments, 0, 0},
    {11, 2, 1, 30, "Search &Only Comments", ditCheck, 0, keyOnlyComments, 0, 0},
    {12, 2, 1, 30, "Smart Reference Matching", ditCheck, 0, keySmartRef, 0, 0},
    {13, 2, 1, 34, "&Touch files and cause recompile", ditCheck, 0, keyTouch, 0, 0},
    {5, 2, 1, 22, "Search &Method:", ditLabel, 0, 0, 0, 0},
    {5, 25, 1, 38, nullptr, ditChoice, 0, keyMethod, 0, 0},
    {7, 38, 1, 18, "&Lines of Context:", ditLabel, 0, keyLinesLabel, 0, 0},
    {7, 57, 1, 6, nullptr, ditEdit, difUnsigned, keyLines, 1, 300},
    {9, 38, 1, 25, "Regular Expression Syntax:", ditLabel, 0, keySyntaxLabel, 0, 0},
    {10, 38, 1, 25, nullptr, ditChoice, 0, keySyntax, 0, 0},
    {11, 38, 1, 25, "Find word &variations", ditCheck, 0, keyVariations, 0, 0},
    {12, 38, 1, 25, "Find word fragments", ditCheck, 0, keyFragments, 0, 0},
    {0, 0, 0, 0, nullptr, ditEnd, 0, 0, 0, 0},
};

// The expression as searched: level separators as dots, trailing blanks gone.
void PrepareExpression(const char* szIn, char* szOut)
{
    // szOut must hold 256 bytes. Null gives an empty text, and a longer expression is cut at 255.
    snprintf(szOut, 256, "%s", szIn ? szIn : "");
    SymSepToDots(szOut);
    size_t cch = strlen(szOut);
    while (cch > 0 && (szOut[cch - 1] == ' ' || szOut[cch - 1] == '\t'))
        szOut[--cch] = 0;
}

// A table of the one path.
HeapBlock* HstbOnePath(const char* szPath)
{
    HeapBlock* hstb = HstbNewForCount(1);
    // Returns null when the table cannot be made or filled; otherwise the caller frees it with
    // FreeFileList.
    if (hstb && !FAppendSzToStb(hstb, szPath, valStbFile)) {
        FreeFileList(hstb);
        return nullptr;
    }
    return hstb;
}

Doc* PdocCurrent()
{
    Sw* psw = PswCurrent();
    return psw ? psw->pdoc : nullptr;
}

}  // namespace

// Returns 1 when the file loop ran through, and 0 when there was nothing to search, a step failed
// or the user cancelled. With pref null the symbol is built from the expression; with pdocResults
// null the shared results buffer is opened, otherwise the header and matches are appended to the
// given document.
int SearchProjectRun(const char* szExpression, const TagRef* pref, const SearchOptions* popt, int32_t scope,
                     Doc* pdocResults)
{
    char szExpr[256];
    PrepareExpression(szExpression, szExpr);
    if (FBlankSz(szExpr))
        return 0;
    // The method cases below rewrite the options, so they work on a copy and the caller's stored
    // settings stay as the user chose them.
    SearchOptions opt = *popt;
    NormalizeSearchOptions(&opt);
    LoadSearchPattern(szExpr);
    if (scope == scopeSelectedFiles)
        return 0;   // no project file panel to take the entries from
    Doc* pdocCur = PdocCurrent();
    // The current-file scope needs only a current document; the others need an open project.
    if (scope == scopeCurrentFile ? !pdocCur : (iprojCurrent < 0 || !FProjOpen(iprojCurrent)))
        return 0;
    auto prun = std::make_unique<SearchRun>();
    prun->Init();
    // A scope of zero or more doubles as the type filter; all project files and the current file
    // apply none.
    int32_t idt = scope >= 0 ? scope : idtAnySearch;
    char szPattern[256];
    // szPattern is what the files are searched for, while szExpr stays the text shown in the
    // header. They part ways when a symbol is resolved below.
    snprintf(szPattern, sizeof szPattern, "%s", szExpr);
    SadInfo target;
    bool fTarget = false;
    KeyTerms terms;
    switch (opt.SearchMethod) {
    case smRegex: opt.UseRegexp = 1; break;
    case smKeyword:
        // Parsed before any results document is opened, so an expression that fails leaves the
        // results untouched.
        if (!ParseKeywordExpression(szExpr, &terms, opt.FindWordVariations != 0, !opt.IgnoreCase,
                                    opt.FindFragments != 0))
            return 0;
        break;
    case smReference: {
        TagLoc loc;
        ClearTagLoc(&loc);
        bool fFound = false;
        if (opt.FindExactReference) {
            TagRef ref;
            if (pref)
                ref = *pref;
            else
                InitTagRefAllTypes(&ref, szExpr, 0, 0, pdocCur, 0, -1);
            // The flag is set or cleared explicitly, since a copied pref may arrive with either
            // state.
            if (opt.IgnoreCase)
                ref.flags &= ~fRefMatchCase;
            else
                ref.flags |= fRefMatchCase;
            fFound = FLookupRefTarget(&ref, grfLookupAllCandidates | grfLookupSymbols | grfLookupFilePath, &loc);
            // A failed lookup is no error here: the search goes on with the plain word.
            ErcClear();
        }
        // Applies whether or not the symbol was found, so a reference search for "foo" does not
        // list "foobar". The dialog disables the whole-words box for this method, so its value
        // does not count.
        opt.UseRegexp = 0;
        opt.FindWholeWords = 1;
        if (fFound && loc.info.tt == ttFile) {
            // A file is searched for as a plain word.
            opt.SearchMethod = smSimple;
            opt.IgnoreCase = 1;
            opt.FindExactReference = 0;
        } else if (fFound) {
            // Fails before the results are opened, so nothing has been written yet.
            if (!ResolveRefTarget(&loc.info, false, &target))
                return 0;
            fTarget = true;
            // Only the symbol's last level is searched for, as a use in the text may lack its
            // qualifier: "Foo.Bar" is looked for as "Bar". The full target is handed to the run
            // further down.
            GetSadLastLevel(&target.sad, szPattern);
            opt.SkipStrings = 1;
        } else {
            // An unresolved name searched for across the whole project is narrowed to files of the
            // current document's type. The test must come before FindExactReference is cleared
            // below; a type the user picked as the scope is kept.
            if (opt.FindExactReference && scope == scopeAllProjectFiles && pdocCur)
                idt = pdocCur->idoctype;
            opt.SearchMethod = smSimple;
            opt.FindExactReference = 0;
            opt.SkipStrings = 0;
        }
        break;
    }
    default:
        opt.SearchMethod = smSimple;
        opt.UseRegexp = 0;
        break;
    }
    int32_t lnHeader = -1;
    if (pdocResults) {
        char szHeader[512];
        FormatResultsHeader(szExpr, szHeader, sizeof szHeader);
        // A new document's one empty line is the header's place.
        bool fEmpty = pdocResults->cln == 1 && CchLineOfDoc(pdocResults, 0) == 0;
        if (!FDocAppendLineSz(pdocResults, szHeader) || (fEmpty && !FDocDeleteLines(pdocResults, 0, 1)))
            return 0;
        lnHeader = pdocResults->cln - 1;
    } else if (!(pdocResults = OpenSearchResults(szExpr, &lnHeader))) {
        return 0;
    }
    if (opt.SearchMethod == smKeyword) {
        prun->SetupKeywords(&opt, szExpr, &terms, pdocResults);
    } else if (prun->Setup(&opt, szPattern, nullptr, pdocResults) < 0) {
        // The header is already in the document with its count marker, so a pattern that does not
        // compile still has to be finished.
        prun->FinishResults(pdocResults, lnHeader);
        return 0;
    }
    if (fTarget) {
        CopySadInfo(&prun->target, &target);
        prun->grfLookup = grfLookupSymbols;
    }
    prun->idtFilter = idt;
    char szCur[256] = "";
    if (scope == scopeCurrentFile)
        GetDocPath(pdocCur, szCur);
    HeapBlock* hstb = scope == scopeCurrentFile ? HstbOnePath(szCur) : HstbFileList(nullptr, iprojCurrent, nullptr);
    // A missing table counts as failure, yet FinishResults runs either way so that the header does
    // not keep its marker.
    bool fOk = hstb && prun->SearchFileList(hstb);
    prun->FinishResults(pdocResults, lnHeader);
    // The terms are a local of this function, so the run drops its pointer to them before it is
    // freed.
    prun->pterms = nullptr;
    FreeFileList(hstb);
    prun->Free();
    return fOk ? 1 : 0;
}

// Returns 2 when the dialog ends with anything but Search, leaving *popt alone, and 0 once a
// search was started, whatever its outcome.
int SearchProjectDialog(const char* szTitle, const char* szInitial, const TagRef* pref, SearchOptions* popt)
{
    ProjDlgRun dr;
    dr.szTitle = szTitle;
    dr.pref = pref;
    dr.opt = *popt;
    dr.scopes = ScopeEntries();
    dr.fTextEdited = false;
    // The state lives on this stack frame, so the previous pointer is put back as soon as DlgRun
    // returns; that also keeps an outer dialog working if this one is nested.
    ProjDlgRun* pdrOuter = pdrCur;
    pdrCur = &dr;
    char szFind[256];
    snprintf(szFind, sizeof szFind, "%s", szInitial ? szInitial : "");
    const SearchOptions& o = *popt;
    // The order is that of the value items in rgitProject. Case is inverted, as the box says "Case
    // Sensitive" and the option says ignore; the touch box starts clear at each opening; a stored
    // method outside 0 to 3 starts as 0.
    intptr_t values[] = {(intptr_t)szFind, 0, !o.IgnoreCase, o.FindWholeWords, o.SkipDeadCode, o.SkipComments,
                         o.OnlyComments, o.FindExactReference, 0, o.SearchMethod >= 0 && o.SearchMethod <= 3 ? o.SearchMethod : 0,
                         o.LinesOfContext, ValidRexType(o.RegexType), o.FindWordVariations, o.FindFragments};
    DlgTable dt = {0, 0, 15, 90, szTitle, ProjDlgProc, dlgfRowFirst, 0, rgitProject};
    int key = DlgRun(&dt, 0, values);
    pdrCur = pdrOuter;
    if (key != keySearch)
        return 2;
    SearchOptions opt = dr.opt;
    opt.IgnoreCase = !values[2];
    opt.FindWholeWords = values[3] != 0;
    opt.SkipDeadCode = values[4] != 0;
    opt.SkipComments = values[5] != 0;
    opt.OnlyComments = values[6] != 0;
    opt.FindExactReference = values[7] != 0;
    opt.TouchFiles = values[8] != 0;
    opt.SearchMethod = (int32_t)values[9];
    opt.LinesOfContext = (int32_t)values[10];
    opt.RegexType = ValidRexType((int32_t)values[11]);
    opt.FindWordVariations = values[12] != 0;
    opt.FindFragments = values[13] != 0;
    // The dialog has no box for this; SearchProjectRun sets it itself when a reference is
    // resolved.
    opt.SkipStrings = 0;
    // The configuration is marked for saving only when an answer differs from the stored options.
    if (!FSearchOptionsEqual(popt, &opt)) {
        *popt = opt;
        SetConfigDirty();
    }
    AddSearchHistory(szFind);
    // The symbol stands only for the text it gave.
    const TagRef* prefRun = dr.fTextEdited ? nullptr : pref;
    int32_t scope = values[1] >= 0 && values[1] < (intptr_t)dr.scopes.size() ? dr.scopes[values[1]].scope
                                                                             : scopeAllProjectFiles;
    SearchProjectRun(szFind, prefRun, popt, scope, nullptr);
    return 0;
}

int LookupReferencesFor(const char* szName)
{
    SearchOptions* popt = PsearchOptions(SearchKind::LookupReferences);
    // A dotted name such as "Foo.Bar" names a qualified symbol, so the dialog opens with smart
    // matching ticked; a plain "Bar" leaves the stored choice.
    if (strchr(szName, '.'))
        popt->FindExactReference = 1;
    TagRef ref;
    Sw* psw = PswCurrent();
    // The selection's position gives the lookup its context; with no window it starts from 0, 0
    // and no document.
    InitTagRefAllTypes(&ref, szName, psw ? psw->sel.lnFirst : 0, psw ? psw->sel.ichFirst : 0,
                       psw ? psw->pdoc : nullptr, 0, -1);
    return SearchProjectDialog("Lookup References", szName, &ref, popt);
}

int SearchRefsInto(const char* szName, bool fTouch, Doc* pdocResults)
{
    // A copy, so the caller's fTouch does not stay behind in the stored options.
    SearchOptions opt = *PsearchOptions(SearchKind::LookupReferences);
    opt.TouchFiles = fTouch;
    return SearchProjectRun(szName, nullptr, &opt, scopeAllProjectFiles, pdocResults);
}

namespace {

int SearchProjectCmd()
{
    char szInitial[256];
    GetInitialPattern(szInitial);
    // Without a symbol the find text never follows the method, and a smart reference search builds
    // its symbol from the text.
    return SearchProjectDialog("Search Project", szInitial, nullptr, PsearchOptions(SearchKind::SearchProject));
}

int LookupReferencesCmd()
{
    HistoryPushCurPos();
    TagRef ref;
    Sw* psw = PswCurrent();
    if (psw) {
        // A window with no symbol name at its selection ends the command with 2, the same result
        // as a closed dialog. With no window at all, the dialog opens with an empty text instead.
        if (!TagRefFromSwOrClear(&ref, true, psw) || !ref.szName[0])
            return 2;
    } else {
        InitTagRefAllTypes(&ref, "", 0, 0, nullptr, 0, -1);
    }
    return SearchProjectDialog("Lookup References", ref.szName, &ref, PsearchOptions(SearchKind::LookupReferences));
}

// The Ctrl form of "Search Files..." opens Search Project.
[[maybe_unused]] const bool fRegistered = (SetSearchProjectDlg(SearchProjectCmd), true);

}  // namespace

int RefSearchCmd(int icmd)
{
    switch (icmd) {
    case cmdSearchProject: return SearchProjectCmd();
    case cmdLookupRefs: return LookupReferencesCmd();
    case cmdSmartRename: return SmartRenameCmd(icmd);
    }
    return CmdNotAvailable(icmd);
}
