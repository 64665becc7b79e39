// find.cpp: the search options with their kept instances and XML form, and the document search
// engine: the line search forward and backward through the language's filter, the whole-text
// search of patterns that span lines, wrapping once around the document's end, the search over
// the lines a window shows, replacing in a range with "Replace ? " and the document services.
#include "search/find.h"
#include "display/outline.h"
#include "display/sw.h"
#include "display/swmdi.h"
#include "display/swscroll.h"
#include "display/swsel.h"
#include "doc/doc.h"
#include "doc/docedit.h"
#include "doc/docfetch.h"
#include "doc/docload.h"
#include "doc/doclang.h"
#include "doc/doclines.h"
#include "doc/docsave.h"
#include "doc/doctext.h"
#include "doc/mrklink.h"
#include "doc/sel.h"
#include "doc/sln.h"
#include "lang/parse.h"
#include "lang/tokline.h"
#include "search/searcher.h"
#include "search/wordidx.h"
#include "shell/status.h"
#include "shell/config.h"
#include "toolbox/bytescan.h"
#include "toolbox/codepage.h"
#include "toolbox/dlg.h"
#include "toolbox/dlgalert.h"
#include "toolbox/dlgutil.h"
#include "toolbox/erc.h"
#include "toolbox/file.h"
#include "toolbox/keyinp.h"
#include "toolbox/rex.h"
#include "toolbox/util.h"
#include "toolbox/xmldoc.h"
#include <algorithm>
#include <cstdio>
#include <cstring>

const char* const rgszSearchMethod[] = {"Simple String", "Regular Expression", "Keyword Expression",
                                        "Look Up Reference", nullptr};
const char* const rgszRegexType[] = {"Corlith", "Corlith multi-line", "Perl Compatible",
                                     "Perl Compatible multi-line", nullptr};

// ---- Options ----

namespace {

SearchOptions rgoptKept[(int)SearchKind::Count];
const char* const rgszKindElement[] = {"Search", "LookupReferences", "SearchProject", "SmartRename"};

using OptField = int32_t SearchOptions::*;
struct OptKey {
    const char* szName;
    OptField field;
};

#define K(name) {#name, &SearchOptions::name}
const OptKey rgkeySearch[] = {
    K(IgnoreCase), K(UseRegexp), K(WrapAround), K(SelectMatch), K(FindNonMatch), K(FindOnePerLine),
    K(FindBackward), K(FindWholeWords), K(TouchFiles), K(ReplacePreserveCase), K(ReplaceConfirm),
    K(ReplaceConfirmFile), K(SkipComments), K(OnlyComments), K(SkipDeadCode), K(FindSubdirs), K(SkipStrings),
    K(ResultFileName), K(ResultLineNumber), K(ResultLineText), K(ResultContainer), K(ResultSourceLinks),
    K(ResultNormalizeFileNames),
};
const OptKey rgkeyProjectHead[] = {
    K(IgnoreCase), K(FindWholeWords), K(SkipComments), K(OnlyComments), K(SkipDeadCode), K(FindExactReference),
    K(FindWordVariations), K(FindFragments), K(TouchFiles), K(LinesOfContext),
};
const OptKey rgkeyLookupHead[] = {
    K(IgnoreCase), K(FindWholeWords), K(SkipComments), K(OnlyComments), K(SkipDeadCode), K(FindExactReference),
    K(TouchFiles), K(LinesOfContext),
};
const OptKey rgkeyResults[] = {
    K(ResultFileName), K(ResultLineNumber), K(ResultLineText), K(ResultContainer), K(ResultSourceLinks),
    K(ResultNormalizeFileNames),
};
const OptKey rgkeySmartRename[] = {
    K(ShowResults), K(ReplaceConfirm), K(ReplaceConfirmFile), K(SkipComments), K(SkipDeadCode),
    K(FindExactReference), K(ReplaceInReadOnlyFiles),
};
#undef K

template <size_t N>
int FWriteKeys(XmlNode* p, const SearchOptions& o, const OptKey (&rg)[N])
{
    for (const OptKey& k : rg)
        if (!p->FAddAttrInt(k.szName, o.*k.field))
            return 0;
    return 1;
}

// A missing key reads as nAbsent; text that is no integer keeps the value and is logged.
template <size_t N>
void ReadKeys(const XmlNode* p, SearchOptions* po, const OptKey (&rg)[N], int32_t nAbsent)
{
    for (const OptKey& k : rg) {
        int32_t& field = po->*k.field;
        int32_t n = field;
        int res = p->ReadAttrIntChecked(k.szName, INT32_MIN, INT32_MAX, nullptr, field, &n);
        field = res == 0 ? nAbsent : n;
    }
}

int KindOfElement(const char* sz)
{
    for (int i = 0; i < (int)SearchKind::Count; ++i)
        if (strcmp(sz, rgszKindElement[i]) == 0)
            return i;
    return -1;
}

}  // namespace

void SetDefaultSearchOptions(SearchOptions* popt, int method)
{
    memset(popt, 0, sizeof(*popt));
    popt->ResultNormalizeFileNames = popt->ResultSourceLinks = popt->ResultFileName = popt->ResultLineText = 1;
    popt->ResultContainer = popt->SelectMatch = popt->WrapAround = popt->Word14 = popt->ReplaceConfirm = 1;
    popt->LinesOfContext = 1;
    popt->SearchMethod = method;
    popt->RegexType = rexOwn;
    switch (method) {
    case smSimple: popt->IgnoreCase = 1; break;
    case smRegex: popt->UseRegexp = 1; break;
    case smKeyword:
        popt->LinesOfContext = 5;
        popt->FindWordVariations = popt->FindFragments = popt->FindWholeWords = 1;
        break;
    case smReference: popt->SkipStrings = popt->FindExactReference = popt->FindWholeWords = 1; break;
    default: break;
    }
}

void NormalizeSearchOptions(SearchOptions* popt)
{
    if (!popt->ResultFileName && !popt->ResultLineNumber && !popt->ResultLineText && !popt->ResultContainer)
        popt->ResultFileName = popt->ResultLineText = 1;
    if (popt->SearchMethod == smReference)
        popt->FindWholeWords = 1;
    if (popt->SearchMethod == smRegex)
        popt->UseRegexp = 1;
    popt->LinesOfContext = std::clamp(popt->LinesOfContext, 1, 300);
}

bool FSearchOptionsEqual(const SearchOptions* pa, const SearchOptions* pb)
{
    const int32_t* rga = &pa->IgnoreCase;
    const int32_t* rgb = &pb->IgnoreCase;
    for (int i = 0; i < cwSearchOptions; ++i)
        if (rga[i] != rgb[i])
            return false;
    return true;
}

SearchOptions* PsearchOptions(SearchKind kind) { return &rgoptKept[(int)kind]; }

const char* SzSearchKindElement(SearchKind kind) { return rgszKindElement[(int)kind]; }

void ResetSearchOptionInstances()
{
    SetDefaultSearchOptions(PsearchOptions(SearchKind::Search), smSimple);
    SetDefaultSearchOptions(PsearchOptions(SearchKind::LookupReferences), smReference);
    SetDefaultSearchOptions(PsearchOptions(SearchKind::SearchProject), smKeyword);
    SearchOptions* prename = PsearchOptions(SearchKind::SmartRename);
    SetDefaultSearchOptions(prename, smReference);
    prename->FindExactReference = 1;
    prename->SkipComments = 0;
    prename->SkipDeadCode = 0;
}

int SearchOptions::SaveXml(const char* szElement, XmlNode* pparent) const
{
    int kind = KindOfElement(szElement);
    XmlNode* p = pparent->AddChild(szElement);
    if (!p || kind < 0)
        return p != nullptr;
    switch ((SearchKind)kind) {
    case SearchKind::Search:
        return p->FAddAttrEnum("RegexType", ValidRexType(RegexType), rgszRegexType) && FWriteKeys(p, *this, rgkeySearch);
    case SearchKind::SearchProject:
    case SearchKind::LookupReferences: {
        int method = SearchMethod >= 0 && SearchMethod <= 3 ? SearchMethod : 0;
        bool fProject = kind == (int)SearchKind::SearchProject;
        return p->FAddAttrEnum("SearchMethod", method, rgszSearchMethod) &&
               p->FAddAttrEnum("RegexType", ValidRexType(RegexType), rgszRegexType) &&
               (fProject ? FWriteKeys(p, *this, rgkeyProjectHead) : FWriteKeys(p, *this, rgkeyLookupHead)) &&
               FWriteKeys(p, *this, rgkeyResults);
    }
    case SearchKind::SmartRename: return FWriteKeys(p, *this, rgkeySmartRename);
    default: return 1;
    }
}

int SearchOptions::LoadXml(const char* szElement, const XmlNode* pparent)
{
    int kind = KindOfElement(szElement);
    const XmlNode* p = pparent ? pparent->FindChild(szElement) : nullptr;
    if (!p || kind < 0)
        return 0;
    bool fMethod3 = kind == (int)SearchKind::LookupReferences || kind == (int)SearchKind::SmartRename;
    SetDefaultSearchOptions(this, fMethod3 ? smReference : smSimple);
    int i = 0;
    switch ((SearchKind)kind) {
    case SearchKind::Search:
        p->FGetAttrEnumOr("RegexType", &i, rgszRegexType, 0);
        RegexType = i;
        ReadKeys(p, this, rgkeySearch, 0);
        break;
    case SearchKind::SearchProject:
    case SearchKind::LookupReferences: {
        bool fProject = kind == (int)SearchKind::SearchProject;
        p->FGetAttrEnumOr("SearchMethod", &i, rgszSearchMethod, fProject ? smSimple : smReference);
        SearchMethod = i;
        i = 0;
        p->FGetAttrEnumOr("RegexType", &i, rgszRegexType, 0);
        RegexType = i;
        if (fProject) {
            ReadKeys(p, this, rgkeyProjectHead, 0);
            if (!p->FindAttr("FindFragments"))
                FindFragments = 1;
        } else {
            ReadKeys(p, this, rgkeyLookupHead, 0);
        }
        ReadKeys(p, this, rgkeyResults, fProject ? 0 : 1);
        break;
    }
    case SearchKind::SmartRename: ReadKeys(p, this, rgkeySmartRename, 0); break;
    default: break;
    }
    return 1;
}

// ---- The engine ----

namespace {

constexpr int32_t clnCancelForward = 100;   // lines between cancellation checks, forward
constexpr int32_t clnCancelBackward = 40;   // and backward

void SetHit(Sel* psel, Doc* pdoc, int32_t lnFirst, int32_t ichFirst, int32_t lnLast, int32_t ichLim)
{
    memset(psel, 0, sizeof(*psel));
    psel->lnFirst = lnFirst;
    psel->ichFirst = ichFirst;
    psel->lnLast = lnLast;
    psel->ichLim = ichLim;
    psel->fExtended = lnFirst != lnLast || ichFirst != ichLim;
    psel->doc = pdoc;
}

// An empty line reaches the expression as a line end, whose offsets lie past the line's text.
void ClampToLine(int cch, int* pichStart, int* pichEnd)
{
    *pichStart = std::min(*pichStart, cch);
    *pichEnd = std::min(*pichEnd, cch);
}

// One line as the search sees it: through the language's filter (what it takes out blanked, so
// columns hold; a line the filter passes over is empty), else as stored.
struct LineSource {
    bool fFilter = false;
    bool fReader = false;
    FilteredReader rd;
    const SearchOptions* popt = nullptr;
    bool fInterruptible = false;

    void Init(const SearchOptions* poptIn, bool fFilterIn, bool fInterruptibleIn)
    {
        popt = poptIn;
        fFilter = fFilterIn && (popt->SkipComments || popt->OnlyComments || popt->SkipDeadCode || popt->SkipStrings);
        fInterruptible = fInterruptibleIn;
        InitFilteredReader(&rd);
    }
    void Fetch(Doc* pdoc, int32_t ln, Sln* psln)
    {
        if (fFilter && BeginFilteredRead(pdoc, ln, popt->SkipComments != 0, popt->OnlyComments != 0,
                                         popt->SkipDeadCode != 0, popt->SkipStrings != 0, false, fInterruptible, ' ',
                                         &rd)) {
            int32_t lnRead = -1;
            if (ReadFilteredLine(&rd, &lnRead, psln) && lnRead == ln)
                return;
            SetSlnCch(psln, 0);
            InitFilteredReader(&rd);
            return;
        }
        DocFetchLine(pdoc, ln, psln);
    }
};

}  // namespace

void SearchRun::Init()
{
    memset(this, 0, sizeof(*this));
    SetDefaultSearchOptions(&opt, smSimple);
    idtFilter = idtAnySearch;
    grfLookup = 1;
    wordHash = 0xFFFFFFFFu;
}

int SearchRun::Setup(const SearchOptions* popt, const char* szPatternIn, REX* prexIn, Doc* pdocResultsIn)
{
    Free();
    opt = *popt;
    if (opt.SearchMethod != smReference)
        opt.FindExactReference = 0;
    snprintf(szPattern, sizeof szPattern, "%s", szPatternIn ? szPatternIn : "");
    pdocResults = pdocResultsIn;
    clnResultsStart = pdocResults ? pdocResults->cln : 0;
    fSymbolsReady = false;
    pdocSymbols = nullptr;
    grf &= ~(fSearchOneWord | fSearchLexFilter);
    if (opt.SkipComments || opt.OnlyComments || opt.SkipDeadCode || opt.SkipStrings || opt.ResultContainer ||
        opt.FindExactReference)
        grf |= fSearchLexFilter;
    if (prexIn) {
        prex = prexIn;
    } else {
        REX* prexNew = nullptr;
        if (FNewRex(opt.UseRegexp ? opt.RegexType : rexOwn, szPattern, opt.UseRegexp != 0, opt.IgnoreCase != 0,
                    opt.FindWholeWords != 0, &prexNew) != 1)
            return -1;
        prex = prexNew;
        fOwnRex = true;
    }
    cchSkip = CchRexRequiredText(prex, szSkip, (int)sizeof szSkip - 1, &fSkipUpper);
    wordHash = PatternWordHash(prex, &opt);
    if (wordHash != 0xFFFFFFFFu)
        grf |= fSearchOneWord;
    return (grf & fSearchLexFilter) ? 1 : 0;
}

int SearchRun::SetupReplace(const SearchOptions* popt, const char* szPatternIn, const char* szReplaceIn, REX* prexIn,
                            Doc* pdocResultsIn)
{
    snprintf(szReplace, sizeof szReplace, "%s", szReplaceIn ? szReplaceIn : "");
    return Setup(popt, szPatternIn, prexIn, pdocResultsIn);
}

void SearchRun::Free()
{
    if (fOwnRex)
        delete prex;
    prex = nullptr;
    fOwnRex = false;
    FreeSearchErrors(this);
    cchSkip = 0;
    pdocSkipFailed = nullptr;
}

// The status line names the search while it runs; a background run leaves it alone.
void SearchRun::BeginStatus()
{
    if (grf & (fSearchBackground | fSearchQuiet))
        return;
    StatusMsg("Searching for %s", szPattern[0] == '?' ? szPattern + 1 : szPattern);
    StatusSuspend();
}

void SearchRun::EndStatus()
{
    if (!(grf & (fSearchBackground | fSearchQuiet)))
        StatusResume();
}

bool SearchRun::FCancelCheck()
{
    if (grf & fSearchQuiet)
        return false;
    // A foreground check asks the window server several times, and a file loop starts a search
    // per match and per file: a press waits for the next check that is due. A check may let
    // messages through, so the results listed so far are made whole first.
    const bool fDue = FCancelPollDue(&tickCancelPolled);
    if (fDue)
        CommitResultsLines();
    if ((grf & fSearchBackground) ? FCheckInterruptIf(true) : fDue && FCheckCancel(-1)) {
        fInterrupted = true;
        return true;
    }
    return false;
}

// Inactive code and the reference check need the document's symbols, brought up to date once.
void SearchRun::PrepareSymbols(Doc* pdoc)
{
    if (!(opt.FindExactReference || opt.SkipDeadCode) || (fSymbolsReady && pdocSymbols == pdoc))
        return;
    FUpdateDocSymbols(pdoc, (grf & fSearchBackground) != 0);
    fSymbolsReady = true;
    pdocSymbols = pdoc;
}

bool SearchRun::FHitAccepted(Doc* pdoc, int32_t ln, int ich)
{
    if (opt.SkipDeadCode && FLineLexFlag2(pdoc, ln))
        return false;
    if (opt.FindExactReference) {
        bool fFailed = false;
        bool f = FMatchRefersTo(pdoc, ln, ich, &target, (grf & fSearchBackground) != 0, &fFailed);
        if (fFailed)
            fInterrupted = true;
        return f;
    }
    return true;
}

bool SearchRun::Find(Doc* pdoc, int32_t lnLower, int32_t ln, int32_t ich, Sel* psel)
{
    if (opt.FindBackward)
        return FindBack(pdoc, lnLower, ln, ich, psel);
    return FindForward(pdoc, ln, ich, pdoc ? pdoc->cln : 0, psel);
}

bool SearchRun::FindForward(Doc* pdoc, int32_t ln, int32_t ich, int32_t lnEnd, Sel* psel)
{
    fInterrupted = false;
    if (!prex || !pdoc)
        return false;
    lnEnd = std::min(lnEnd, pdoc->cln);
    if (ln < 0)
        ln = ich = 0;
    if (ich < 0)
        ich = 0;
    BeginStatus();
    PrepareSymbols(pdoc);
    bool fBuffer = FRexMultiLine(prex) && !opt.FindNonMatch && !opt.FindOnePerLine;
    bool fFound = fBuffer ? FindBuffer(pdoc, ln, ich, lnEnd, -1, 0, psel) : FindLines(pdoc, ln, ich, lnEnd, psel);
    // Once around, from the document's start: a match before the start is the next one then.
    if (!fFound && !fInterrupted && opt.WrapAround && (ln != 0 || ich != 0) && lnEnd == pdoc->cln && pdoc->cln > 0)
        fFound = fBuffer ? FindBuffer(pdoc, 0, 0, std::min(lnEnd, ln + 1), ln, ich, psel)
                         : FindLines(pdoc, 0, 0, std::min(lnEnd, ln + 1), psel);
    EndStatus();
    return fFound;
}

// ---- Passing over lines without the text every match holds ----

namespace {

// Stored text is searched in pieces of whole lines of about this size (a line holds at most
// 65,535 bytes), and at most cbSkipCall bytes by one call, so that cancelling stays prompt.
constexpr uint32_t cbSkipPiece = 1u << 16;
constexpr uint32_t cbSkipCall = 1u << 22;
uint8_t rgbSkipPiece[cbSkipPiece + 65536];

}  // namespace

// Only the stored text itself can be searched: a language's filter reads lines its own way, and
// a search for lines without a match needs every line.
bool SearchRun::FSkipUsable(bool fFilter) const { return cchSkip > 0 && !fFilter && !opt.FindNonMatch; }

bool SearchRun::FFileMayMatch(const char* szPath, Fn* pfnHeld)
{
    *pfnHeld = fnNil;
    // The document would hold other bytes than the file's (another encoding), refuse the file
    // (said as an error), or search it other than line by line.
    if (opt.SearchMethod == smKeyword || !prex || !FSkipUsable((grf & fSearchLexFilter) != 0) || FRexMultiLine(prex) ||
        CpUsableOrUtf8(FileOpts().DefaultEncoding) != cpUtf8 || (FileOpts().BlockBinaryFiles && FBinaryFileName(szPath)))
        return true;
    // Opened as the document's load opens it: the load then takes this entry over.
    Fn fn = OpenFn(szPath, false, true, true, false);
    if (fn == fnNil)
        return true;   // the load tries again and says why it cannot
    *pfnHeld = fn;
    int32_t cp = UTFTypeOfTextFile(fn);
    if (cp != -1 && cp != cpUtf8Bom)
        return true;   // UTF-16: converted
    // A UTF-8 mark goes with the conversion: the text is the file's bytes after it.
    const uint32_t cb = CbOfFn(fn);
    static char rgb[cbSkipPiece];
    for (uint32_t ib = 0; ib < cb;) {
        // Pieces overlap by the text's length less one, so that no occurrence falls between.
        uint32_t cbWant = std::min<uint32_t>(cb - ib, cbSkipPiece), cbGot = 0;
        const char* pch = (const char*)PvReadAtFn(fn, ib, rgb, cbWant, &cbGot);
        if (!pch || cbGot < cbWant)
            return true;   // the load reads what it can and says what it cannot
        if (IchFindBytes(pch, (int)cbGot, 0, szSkip, cchSkip, fSkipUpper) >= 0)
            return true;
        if (ib + cbGot >= cb)
            break;
        ib += cbGot - std::min<uint32_t>(cbGot, (uint32_t)cchSkip - 1);
    }
    CloseFn(fn);
    *pfnHeld = fnNil;
    return false;
}

bool SearchRun::FSkipFailedAt(Doc* pdoc, int32_t ln) const
{
    return pdoc == pdocSkipFailed && ln >= lnSkipFailedFirst && ln < lnSkipFailedLim;
}

void SearchRun::NoteSkipFailed(Doc* pdoc, int32_t lnFirst, int32_t lnLim)
{
    pdocSkipFailed = pdoc;
    lnSkipFailedFirst = lnFirst;
    lnSkipFailedLim = lnLim;
}

// The first line from ln (before lnEnd) whose stored bytes hold the text, lnEnd when none; or a
// line where the search paused. The lines passed over hold no match: a line's stored bytes are
// its text and line end, of which a fetch gives at most a part, never other bytes.
int32_t SearchRun::LnNextCandidate(Doc* pdoc, int32_t ln, int32_t lnEnd)
{
    const uint16_t* pcb = PcbLines(pdoc);
    uint32_t cbSearched = 0;
    while (ln < lnEnd && cbSearched < cbSkipCall) {
        Fn fn;
        uint32_t ib;
        int32_t lnRunFirst, lnRunLim;
        if (FSkipFailedAt(pdoc, ln) || !FDocLineStorage(pdoc, ln, &fn, &ib, &lnRunFirst, &lnRunLim))
            return ln;
        const int32_t lnLim = std::min(lnEnd, lnRunLim);
        while (ln < lnLim && cbSearched < cbSkipCall) {
            int32_t lnPieceLim = ln;
            uint32_t cb = 0;
            while (lnPieceLim < lnLim && cb < cbSkipPiece)
                cb += pcb[lnPieceLim++];
            uint32_t cbRead = 0;
            const char* pch = (const char*)PvReadAtFn(fn, ib, rgbSkipPiece, cb, &cbRead);
            if (!pch || cbRead < cb) {
                // The fetch reads what it can of these lines, and says what it cannot.
                NoteSkipFailed(pdoc, ln, lnPieceLim);
                return ln;
            }
            int ich = IchFindBytes(pch, (int)cb, 0, szSkip, cchSkip, fSkipUpper);
            if (ich >= 0) {
                for (uint32_t ibLine = 0; ibLine + pcb[ln] <= (uint32_t)ich; ++ln)
                    ibLine += pcb[ln];
                return ln;
            }
            ib += cb;
            cbSearched += cb;
            ln = lnPieceLim;
        }
    }
    return std::min(ln, lnEnd);
}

// The last line from ln down to lnLower whose stored bytes hold the text, lnLower - 1 when none;
// or a line where the search paused.
int32_t SearchRun::LnPrevCandidate(Doc* pdoc, int32_t ln, int32_t lnLower)
{
    const uint16_t* pcb = PcbLines(pdoc);
    uint32_t cbSearched = 0;
    while (ln >= lnLower && cbSearched < cbSkipCall) {
        Fn fn;
        uint32_t ib;
        int32_t lnRunFirst, lnRunLim;
        if (FSkipFailedAt(pdoc, ln) || !FDocLineStorage(pdoc, ln, &fn, &ib, &lnRunFirst, &lnRunLim))
            return ln;
        const int32_t lnFloor = std::max(lnLower, lnRunFirst);
        // ibLim: the end of line ln's bytes; the piece is the lines [lnPiece, ln].
        uint32_t ibLim = ib + pcb[ln];
        while (ln >= lnFloor && cbSearched < cbSkipCall) {
            int32_t lnPiece = ln + 1;
            uint32_t cb = 0;
            while (lnPiece > lnFloor && cb < cbSkipPiece)
                cb += pcb[--lnPiece];
            uint32_t cbRead = 0;
            const char* pch = (const char*)PvReadAtFn(fn, ibLim - cb, rgbSkipPiece, cb, &cbRead);
            if (!pch || cbRead < cb) {
                NoteSkipFailed(pdoc, lnPiece, ln + 1);
                return ln;
            }
            int ich = IchFindBytesBack(pch, (int)cb, (int)cb, szSkip, cchSkip, fSkipUpper);
            if (ich >= 0) {
                for (uint32_t ibLine = cb - pcb[ln]; ibLine > (uint32_t)ich; ibLine -= pcb[ln])
                    --ln;
                return ln;
            }
            ibLim -= cb;
            cbSearched += cb;
            ln = lnPiece - 1;
        }
    }
    return std::max(ln, lnLower - 1);
}

bool SearchRun::FindLines(Doc* pdoc, int32_t ln, int32_t ich, int32_t lnEnd, Sel* psel)
{
    if (ich >= ichSearchLineEnd) {
        ++ln;
        ich = 0;
    }
    SetRexForward(prex, true);
    LineSource src;
    src.Init(&opt, (grf & fSearchLexFilter) != 0, (grf & fSearchBackground) != 0);
    static Sln sln;   // runs do not nest within one line's search
    const bool fSkip = FSkipUsable(src.fFilter);
    for (int32_t c = 0, cNextCheck = clnCancelForward; ln < lnEnd; ++ln, ich = 0, ++c) {
        if (fSkip) {
            int32_t lnNext = LnNextCandidate(pdoc, ln, lnEnd);
            if (lnNext != ln) {
                c += lnNext - ln;
                ln = lnNext;
                ich = 0;
                if (ln >= lnEnd)
                    break;
            }
        }
        if (c >= cNextCheck) {
            cNextCheck = c + clnCancelForward;
            if (FCancelCheck())
                return false;
        }
        src.Fetch(pdoc, ln, &sln);
        int ichFrom = std::min<int>(ich, sln.cch);
        bool fLineOk = ich <= sln.cch;
        if (opt.FindNonMatch) {
            SetRexIch(prex, ichFrom);
            bool fMatch = fLineOk && FMatchRex(prex, sln.rgch, sln.cch);
            if (fMatch || (opt.SkipDeadCode && FLineLexFlag2(pdoc, ln)))
                continue;
            cGroups = 0;
            SetHit(psel, pdoc, ln, ichFrom, ln, ichFrom);
            return true;
        }
        while (fLineOk) {
            SetRexIch(prex, ichFrom);
            if (!FMatchRex(prex, sln.rgch, sln.cch))
                break;
            int ichStart, ichEnd;
            GetRexMatch(prex, &ichStart, &ichEnd);
            ClampToLine(sln.cch, &ichStart, &ichEnd);
            if (!FHitAccepted(pdoc, ln, ichStart)) {
                if (fInterrupted)
                    return false;
                if (opt.SkipDeadCode && FLineLexFlag2(pdoc, ln))
                    break;
                // The same line again, one character past the refused match's start.
                ichFrom = ichStart + 1;
                if (ichFrom > sln.cch)
                    break;
                continue;
            }
            SetHit(psel, pdoc, ln, ichStart, ln, ichEnd);
            KeepLineGroups(ln, sln.cch);
            return true;
        }
    }
    return false;
}

// The groups of a match on line ln, as the expression left them, within the line's cch bytes.
void SearchRun::KeepLineGroups(int32_t ln, int cch)
{
    cGroups = std::min(CGroupsOfRex(prex), cSearchGroupsMax);
    const RexGroup* rg = PgroupsOfRex(prex);
    for (int i = 0; i < cGroups; ++i) {
        bool fPart = rg[i].ichStart >= 0 && rg[i].ichEnd >= rg[i].ichStart;
        int ichStart = rg[i].ichStart, ichEnd = rg[i].ichEnd;
        ClampToLine(cch, &ichStart, &ichEnd);
        rggroup[i] = fPart ? Car{ln, ln, ichStart, ichEnd, 1} : Car{ln, ln, 0, 0, 0};
    }
}

// A pattern that may span lines runs over the text of the lines from the start to the end, as
// the language's filter gives it. A hit must start before (lnStop, ichStop) when lnStop >= 0.
bool SearchRun::FindBuffer(Doc* pdoc, int32_t ln, int32_t ich, int32_t lnEnd, int32_t lnStop, int32_t ichStop,
                           Sel* psel)
{
    if (ich >= ichSearchLineEnd) {
        ++ln;
        ich = 0;
    }
    if (ln >= lnEnd || !FDocEnsureTextView(pdoc))
        return false;
    const bool fFilter = (grf & fSearchLexFilter) != 0;
    DocTextViewOptions o = {};
    if (fFilter) {
        o.fStripComments = opt.SkipComments;
        o.fCommentsOnly = opt.OnlyComments;
        o.fSkipInactive = opt.SkipDeadCode;
        o.fBlankStrings = opt.SkipStrings;
    }
    o.fInterruptible = (grf & fSearchBackground) != 0;
    FDocTextViewSetOptions(pdoc, &o);
    const char* pch;
    int32_t cch;
    if (!FDocTextViewGetRange(pdoc, ln, 0, lnEnd, 0, &pch, &cch))
        return false;
    int32_t ibFrom = IbOfTextPos(pdoc->textView, ln, ich);
    int32_t ibPrev = -1;
    SetRexForward(prex, true);
    while (ibFrom <= cch) {
        SetRexIch(prex, ibFrom);
        if (!FMatchRex(prex, pch, cch))
            return false;
        int ibStart, ibEnd;
        GetRexMatch(prex, &ibStart, &ibEnd);
        if (ibStart <= ibPrev)
            return false;
        ibPrev = ibStart;
        LnIch posStart, posEnd;
        DocPosOfTextOffset(&posStart, pdoc, ibStart);
        DocPosOfTextOffset(&posEnd, pdoc, ibEnd);
        if (posStart.ln < 0)
            return false;
        // An empty text reaches the expression as a line end; a match over it stays in the document.
        if (posEnd.ln > pdoc->cln - 1 || posEnd.ln < 0) {
            posEnd.ln = pdoc->cln - 1;
            posEnd.ich = CchLineOfDoc(pdoc, posEnd.ln);
        }
        if (posStart.ln > posEnd.ln || (posStart.ln == posEnd.ln && posStart.ich > posEnd.ich))
            posStart = posEnd;
        if (lnStop >= 0 && PosKey(posStart.ln, posStart.ich) >= PosKey(lnStop, ichStop))
            return false;   // the text after the first pass's start was searched already
        if (!FHitAccepted(pdoc, posStart.ln, posStart.ich)) {
            if (fInterrupted)
                return false;
            ibFrom = ibEnd > ibStart ? ibEnd : ibStart + 1;
            continue;
        }
        SetHit(psel, pdoc, posStart.ln, posStart.ich, posEnd.ln, posEnd.ich);
        cGroups = std::min(CGroupsOfRex(prex), cSearchGroupsMax);
        const RexGroup* rg = PgroupsOfRex(prex);
        for (int i = 0; i < cGroups; ++i) {
            rggroup[i] = Car{0, 0, 0, 0, 0};
            if (rg[i].ichStart < 0 || rg[i].ichEnd < rg[i].ichStart)
                continue;
            LnIch gs, ge;
            DocPosOfTextOffset(&gs, pdoc, rg[i].ichStart);
            DocPosOfTextOffset(&ge, pdoc, rg[i].ichEnd);
            if (gs.ln < 0 || ge.ln < 0)
                continue;
            // A group that takes a line end does not lie on one line.
            if (memchr(pch + rg[i].ichStart, '\n', (size_t)(rg[i].ichEnd - rg[i].ichStart)) && ge.ln == gs.ln)
                ++ge.ln, ge.ich = 0;
            rggroup[i] = Car{gs.ln, ge.ln, gs.ich, ge.ich, 1};
        }
        return true;
    }
    return false;
}

bool SearchRun::FindBack(Doc* pdoc, int32_t lnLower, int32_t ln, int32_t ich, Sel* psel)
{
    fInterrupted = false;
    if (!prex || !pdoc || pdoc->cln <= 0)
        return false;
    int32_t lnLast = pdoc->cln - 1;
    // A start past the last line is the end of the text: the last line is searched whole.
    if (ln > lnLast)
        ich = ichSearchLineEnd;
    ln = std::clamp(ln, 0, lnLast);
    lnLower = std::max(lnLower, 0);
    ich = std::max(ich, 0);
    BeginStatus();
    PrepareSymbols(pdoc);
    bool fFound = FindBackOnce(pdoc, lnLower, ln, ich, -1, 0, psel);
    // Once around, from the end of the last line down to the start.
    bool fAtEnd = ln == lnLast && ich >= CchLineOfDoc(pdoc, lnLast);
    if (!fFound && !fInterrupted && opt.WrapAround && !fAtEnd && lnLower == 0)
        fFound = FindBackOnce(pdoc, 0, lnLast, ichSearchLineEnd, ln, ich, psel);
    SetRexForward(prex, true);
    EndStatus();
    return fFound;
}

// Lines from ln down to lnLower; a hit must start at or after (lnStop, ichStop).
bool SearchRun::FindBackOnce(Doc* pdoc, int32_t lnLower, int32_t ln, int32_t ich, int32_t lnStop, int32_t ichStop,
                             Sel* psel)
{
    SetRexForward(prex, false);
    LineSource src;
    src.Init(&opt, (grf & fSearchLexFilter) != 0, (grf & fSearchBackground) != 0);
    static Sln sln;
    const bool fSkip = FSkipUsable(src.fFilter);
    const int32_t lnFloor = std::max(lnLower, lnStop);
    for (int32_t c = 0, cNextCheck = clnCancelBackward; ln >= lnFloor; --ln, ich = ichSearchLineEnd, ++c) {
        if (fSkip) {
            int32_t lnPrev = LnPrevCandidate(pdoc, ln, lnFloor);
            if (lnPrev != ln) {
                c += ln - lnPrev;
                ln = lnPrev;
                ich = ichSearchLineEnd;
                if (ln < lnFloor)
                    break;
            }
        }
        if (c >= cNextCheck) {
            cNextCheck = c + clnCancelBackward;
            if (!(grf & fSearchQuiet) && FUserCancelPolled(&tickCancelPolled)) {
                StatusCanceled();
                fInterrupted = true;
                return false;
            }
        }
        src.Fetch(pdoc, ln, &sln);
        int ichFrom = std::min<int>(ich, sln.cch);
        for (;;) {
            SetRexIch(prex, ichFrom);
            bool fMatch = FMatchRex(prex, sln.rgch, sln.cch);
            if (fMatch == (opt.FindNonMatch != 0))
                break;
            int ichStart = ichFrom, ichEnd = ichFrom;
            if (fMatch) {
                GetRexMatch(prex, &ichStart, &ichEnd);
                ClampToLine(sln.cch, &ichStart, &ichEnd);
            }
            if (ln == lnStop && ichStart < ichStop)
                return false;
            if (!opt.FindNonMatch && !FHitAccepted(pdoc, ln, ichStart)) {
                if (fInterrupted)
                    return false;
                if (ichStart <= 0 || (opt.SkipDeadCode && FLineLexFlag2(pdoc, ln)))
                    break;
                ichFrom = ichStart - 1;
                continue;
            }
            if (opt.FindNonMatch && opt.SkipDeadCode && FLineLexFlag2(pdoc, ln))
                break;
            cGroups = 0;
            SetHit(psel, pdoc, ln, ichStart, ln, ichEnd);
            if (fMatch)
                KeepLineGroups(ln, sln.cch);
            return true;
        }
    }
    return false;
}

// Each pass resumes past the hidden lines it met, so it ends; wrapping is done here, once, and
// not by every resumed search.
bool SearchRun::FindVisible(Sw* psw, int32_t lnLower, int32_t ln, int32_t ich, Sel* psel)
{
    fInterrupted = false;
    if (!psw || !psw->pdoc)
        return false;
    Doc* pdoc = psw->pdoc;
    const OutlineState* pos = psw->poutline;
    if (COutlineBlocks(pos) == 0)
        return Find(pdoc, lnLower, ln, ich, psel);
    bool fBack = opt.FindBackward != 0;
    int32_t fWrap = opt.WrapAround;
    opt.WrapAround = 0;
    int32_t cln = pdoc->cln;
    bool fFound = false;
    for (int pass = 0; pass < 2 && !fFound && !fInterrupted; ++pass) {
        int32_t lnCur = ln, ichCur = ich;
        if (pass == 1) {
            if (!fWrap || cln <= 0)
                break;
            if (fBack) {
                bool fAtEnd = ln > cln - 1 || (ln == cln - 1 && ich >= CchLineOfDoc(pdoc, cln - 1));
                if (fAtEnd || lnLower != 0)
                    break;
                lnCur = cln - 1;
                ichCur = ichSearchLineEnd;
            } else {
                if (ln <= 0 && ich <= 0)
                    break;
                lnCur = ichCur = 0;
            }
        }
        while (Find(pdoc, lnLower, lnCur, ichCur, psel)) {
            if (!FOutlineLineHidden(pos, psel->lnFirst)) {
                fFound = true;
                break;
            }
            int32_t counted = 0;
            if (fBack) {
                lnCur = OutlineStepBackward(pos, psel->lnFirst, 1, &counted);
                ichCur = ichSearchLineEnd;
            } else {
                lnCur = OutlineStepForward(pos, psel->lnFirst, 1, &counted);
                ichCur = 0;
            }
            if (counted == 0)
                break;
        }
    }
    opt.WrapAround = fWrap;
    return fFound;
}

// ---- Replace ----

namespace {

const char szBadReplacement[] = "The replacement expression contains invalid groups or is too complex.";

// "Replace ? ": one dialog for nested runs, by use count.
const DlgItem rgitConfirm[] = {
    // Answers wait for the first match: the dialog's own start pumps messages.
    {1, 2, 1, 9, "&Yes", ditButton, difDefault | difDisabled, keyReplaceYes, 0, 0},
    {1, 12, 1, 9, "&No", ditButton, difDisabled, keyReplaceNo, 0, 0},
    {1, 22, 1, 9, "&All", ditButton, difDisabled, keyReplaceAll, 0, 0},
    {1, 32, 1, 9, "Cancel", ditButton, 0, keyReplaceCancel, 0, 0},
    {0, 0, 0, 0, nullptr, ditEnd, 0, 0, 0, 0},
};
const DlgTable dtConfirm = {0, 0, 3, 43, "Replace ? ", nullptr, dlgfCaption, 0, rgitConfirm};

DlgRunState* prsConfirm;
HWND hwndConfirm;
int cConfirmUse;

bool FConfirmAlive() { return prsConfirm && hwndConfirm && ::IsWindow(hwndConfirm); }

void EnableConfirmKeys(bool f)
{
    if (!FConfirmAlive())
        return;
    DlgEnableItem(prsConfirm, keyReplaceYes, f);
    DlgEnableItem(prsConfirm, keyReplaceNo, f);
    DlgEnableItem(prsConfirm, keyReplaceAll, f);
}

void AcquireConfirm()
{
    if (cConfirmUse++ > 0 && FConfirmAlive())
        return;
    static intptr_t values[4];
    prsConfirm = DlgRunModeless(&dtConfirm, 0, values, HwndDlgOwner());
    hwndConfirm = prsConfirm ? prsConfirm->hwnd : nullptr;
    EnableConfirmKeys(false);
}

void ReleaseConfirm()
{
    if (cConfirmUse <= 0 || --cConfirmUse > 0)
        return;
    if (FConfirmAlive())
        DlgDestroyModeless(prsConfirm);
    prsConfirm = nullptr;
    hwndConfirm = nullptr;
}

// The windows of a document show no selection highlight while a replace edits it: each
// replacement moves text under a selection that no longer means anything. The run that held a
// window's highlight gives it back.
class SelHighlightHold {
public:
    void Hold(Doc* pdoc)
    {
        for (Sw* psw = PswFirst(); psw && cHeld < cHeldMax; psw = psw->pswNext)
            if (psw->pdoc == pdoc && !(psw->grf & fSwSelHeld)) {
                rgpswHeld[cHeld] = psw;
                rgfDrawn[cHeld++] = (psw->grf & fSwSelDrawn) != 0;
                HoldOne(psw);
            }
    }
    // Windows closed meanwhile are not in the window list any more, and are passed over.
    void Release()
    {
        for (Sw* psw = PswFirst(); psw; psw = psw->pswNext)
            if (int i = IHeld(psw); i >= 0)
                ReleaseOne(psw, rgfDrawn[i]);
        cHeld = 0;
    }
    // For the confirmation: the one window shows its highlight meanwhile.
    void Lift(Sw* psw) const
    {
        if (IHeld(psw) >= 0)
            ReleaseOne(psw, true);
    }
    void Resume(Sw* psw) const
    {
        for (Sw* p = PswFirst(); p; p = p->pswNext)
            if (p == psw && IHeld(p) >= 0)
                HoldOne(p);
    }

private:
    static constexpr int cHeldMax = 32;
    Sw* rgpswHeld[cHeldMax];
    bool rgfDrawn[cHeldMax];
    int cHeld = 0;

    int IHeld(const Sw* psw) const
    {
        for (int i = 0; i < cHeld; ++i)
            if (rgpswHeld[i] == psw)
                return i;
        return -1;
    }
    // Repainted without the highlight; a column's, drawn inverted, is inverted back.
    static void HoldOne(Sw* psw)
    {
        bool fDrawn = (psw->grf & fSwSelDrawn) != 0;
        psw->grf |= fSwSelHeld;
        if (fDrawn)
            SwHideSelHighlight(psw);
        else if (!(psw->sel.flags & fSelRect))
            SwDrawSel(psw, &psw->sel);
        Repaint(psw);
    }
    static void ReleaseOne(Sw* psw, bool fDrawn)
    {
        psw->grf &= ~fSwSelHeld;
        if (fDrawn)
            SwShowSelHighlight(psw);
        else if (!(psw->sel.flags & fSelRect))
            SwDrawSel(psw, &psw->sel);
        Repaint(psw);
    }
    // Outside an edit at once: while the edit is open a window paints only its marked rows.
    static void Repaint(Sw* psw)
    {
        if (psw->hwnd && psw->pdoc->editDepth == 0) {
            ::InvalidateRect(psw->hwnd, nullptr, FALSE);
            ::UpdateWindow(psw->hwnd);
        }
    }
};

// The document shown with the match selected and highlighted; then the answer, polled every
// 100 ms.
int KeyConfirm(Doc* pdoc, const Sel* psel, const SelHighlightHold& hold)
{
    Sw* pswShown = nullptr;
    for (Sw* psw = PswFirst(); psw; psw = psw->pswNext) {
        if (psw->pdoc != pdoc)
            continue;
        hold.Lift(psw);
        SwSetSel(psw, psel->lnFirst, psel->ichFirst, psel->lnLast, psel->ichLim);
        SwScrollToLineEx(psw, psel->lnFirst);
        pswShown = psw;
        break;
    }
    struct Rehold {
        Sw* psw;
        const SelHighlightHold& hold;
        ~Rehold() { hold.Resume(psw); }
    } rehold{pswShown, hold};
    if (!FConfirmAlive())
        return keyReplaceCancel;
    EnableConfirmKeys(true);
    int key = 0;
    // One pass over the pending messages at a time, so that the first answer counts.
    for (;;) {
        key = DlgPump(prsConfirm);
        if (key == keyReplaceYes || key == keyReplaceNo || key == keyReplaceAll || key == keyReplaceCancel)
            break;
        if (FConfirmAlive())
            ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
        if (!FConfirmAlive()) {
            // Closed from its frame: the run ends.
            prsConfirm = nullptr;
            hwndConfirm = nullptr;
            return keyReplaceCancel;
        }
    }
    EnableConfirmKeys(false);
    return key;
}

bool FBadGroups(const RexRepl* prepl, const REX* prex)
{
    for (int i = 0; i < prepl->cPart; ++i)
        if (prepl->rgpart[i].kind == rrkGroup && prepl->rgpart[i].iGroup >= CGroupsOfRex(prex))
            return true;
    return false;
}

// The line as it was before the replacement, listed once in the results document.
void ListReplacedLine(Doc* pdocResults, Doc* pdoc, int32_t ln, const Sln* psln)
{
    char szTitle[256], szPath[256];
    GetDocTitle(pdoc, szTitle);
    GetDocPath(pdoc, szPath);
    static char sz[256 + 2 + cbSlnText];
    snprintf(sz, sizeof sz, "%s:%.*s", szTitle, (int)psln->cch, psln->rgch);
    if (FDocAppendLineSz(pdocResults, sz))
        FInsertSourceLink(pdocResults, pdocResults->cln - 1, 3, szPath, ln);
}

}  // namespace

int SearchRun::ReplaceInRange(Doc* pdoc, int32_t lnFirst, int32_t lnEnd)
{
    fBadReplacement = false;
    fInterrupted = false;
    if (!pdoc || !prex)
        return 0;
    opt.FindBackward = 0;
    opt.WrapAround = 0;
    RexRepl repl;
    if (!FParseRexReplacement(&repl, szReplace, opt.UseRegexp != 0)) {
        fBadReplacement = true;
        AlertWarning("%s", szBadReplacement);
        return 0;
    }
    if (FBadGroups(&repl, prex)) {
        FreeRexReplacement(&repl);
        fBadReplacement = true;
        AlertWarning("%s", szBadReplacement);
        return 0;
    }
    SelHighlightHold hold;
    hold.Hold(pdoc);
    if (!FDocBeginEdit(pdoc)) {
        hold.Release();
        FreeRexReplacement(&repl);
        return 0;
    }
    bool fConfirmOpened = false;
    if (opt.ReplaceConfirm) {
        AcquireConfirm();
        fConfirmOpened = true;
    }
    bool fFailed = false, fCancelled = false;
    lnEnd = std::min(lnEnd, pdoc->cln);
    int32_t ln = std::max(lnFirst, 0), ich = 0;
    int64_t keyPrev = -1;
    int32_t lnListed = -1;
    static Sln sln;
    while (ln < lnEnd) {
        Sel sel;
        if (!FindForward(pdoc, ln, ich, lnEnd, &sel)) {
            fCancelled = fInterrupted;
            break;
        }
        int64_t key = PosKey(sel.lnFirst, sel.ichFirst);
        if (key == keyPrev && !sel.fExtended)
            break;   // no progress
        keyPrev = key;
        if (opt.ReplaceConfirm) {
            int k = KeyConfirm(pdoc, &sel, hold);
            if (k == keyReplaceCancel) {
                fCancelled = fInterrupted = true;
                break;
            }
            if (k == keyReplaceNo) {
                ln = sel.lnLast;
                ich = sel.fExtended ? sel.ichLim : sel.ichLim + 1;
                if (opt.FindOnePerLine)
                    ++ln, ich = 0;
                continue;
            }
            if (k == keyReplaceAll)
                opt.ReplaceConfirm = 0;
        }
        char* szExp = nullptr;
        int cchExp = 0;
        if (!FExpandRexReplacement(prex, &repl, opt.ReplacePreserveCase != 0, &szExp, &cchExp)) {
            fFailed = true;
            break;
        }
        DocFetchLine(pdoc, sel.lnFirst, &sln);
        if (pdocResults && sel.lnFirst != lnListed) {
            ListReplacedLine(pdocResults, pdoc, sel.lnFirst, &sln);
            lnListed = sel.lnFirst;
        }
        int32_t clnBefore = pdoc->cln;
        LnIch posEnd = {sel.lnFirst, sel.ichFirst + cchExp};
        bool fOk;
        if (sel.lnFirst == sel.lnLast && !repl.fLineEnd && !memchr(szExp, '\r', (size_t)cchExp) &&
            !memchr(szExp, '\n', (size_t)cchExp)) {
            int ichFirst = std::min<int>(sel.ichFirst, sln.cch);
            int ichLim = std::clamp<int>(sel.ichLim, ichFirst, sln.cch);
            int cchNew = sln.cch - (ichLim - ichFirst) + cchExp;
            if (cchNew > cchSearchLineMax) {
                // The run stops here; an edit error would take back what was replaced before.
                FreePv(szExp);
                LogWarning("Replace: line %d would pass %d characters", sel.lnFirst + 1, cchSearchLineMax);
                fFailed = true;
                break;
            }
            static Sln slnNew;
            memcpy(slnNew.rgch, sln.rgch, (size_t)ichFirst);
            memcpy(slnNew.rgch + ichFirst, szExp, (size_t)cchExp);
            memcpy(slnNew.rgch + ichFirst + cchExp, sln.rgch + ichLim, (size_t)(sln.cch - ichLim));
            SetSlnCch(&slnNew, cchNew);
            fOk = FDocReplaceLine(pdoc, sel.lnFirst, &slnNew);
        } else {
            fOk = FDocReplaceRangeWithText(pdoc, sel.lnFirst, sel.ichFirst, sel.lnLast, sel.ichLim, szExp, cchExp,
                                           &posEnd);
        }
        FreePv(szExp);
        if (!fOk) {
            fFailed = true;
            break;
        }
        ++cMatches;
        lnEnd += pdoc->cln - clnBefore;
        // After the replacement; an empty match moves on by one character so that it is
        // replaced once.
        ln = posEnd.ln;
        ich = posEnd.ich + (sel.fExtended ? 0 : 1);
        if (ich > CchLineOfDoc(pdoc, ln))
            ich = ichSearchLineEnd;
        if (opt.FindOnePerLine)
            ++ln, ich = 0;
        keyPrev = sel.fExtended ? -1 : PosKey(posEnd.ln, posEnd.ich);
    }
    FreeRexReplacement(&repl);
    if (fConfirmOpened)
        ReleaseConfirm();
    bool fEnded = FDocEndEdit(pdoc);
    // Once the edit has ended, so that the windows paint at once.
    hold.Release();
    for (Sw* psw = PswFirst(); psw; psw = psw->pswNext)
        if (psw->pdoc == pdoc || (pdocResults && psw->pdoc == pdocResults))
            ::InvalidateRect(psw->hwnd, nullptr, FALSE);
    if (Sw* psw = PswCurrent(); psw && psw->pdoc == pdoc)
        CurSwScrollToCaret();
    return fEnded && !fFailed && !fCancelled ? 1 : 0;
}

bool SearchRun::ConfirmReplace(Doc* pdoc, const Sel* psel, const Sln* psln, ReplaceConfirmState* pconfirm)
{
    if (pconfirm->fAsk) {
        if (!pconfirm->fDialog) {
            AcquireConfirm();
            pconfirm->fDialog = true;
        }
        const SelHighlightHold holdNone{};   // a rename holds no window's highlight
        int k = KeyConfirm(pdoc, psel, holdNone);
        if (k == keyReplaceCancel) {
            pconfirm->fCancelled = true;
            return false;
        }
        if (k == keyReplaceNo)
            return false;
        if (k == keyReplaceAll)
            pconfirm->fAsk = false;
    }
    if (pdocResults && (pconfirm->pdocListed != pdoc || pconfirm->lnListed != psel->lnFirst)) {
        ListReplacedLine(pdocResults, pdoc, psel->lnFirst, psln);
        pconfirm->pdocListed = pdoc;
        pconfirm->lnListed = psel->lnFirst;
    }
    return true;
}

void EndConfirmReplace(ReplaceConfirmState* pconfirm)
{
    if (pconfirm->fDialog)
        ReleaseConfirm();
    pconfirm->fDialog = false;
}

// ---- Document services ----

namespace {

void ServiceOptions(SearchOptions* popt, int method, bool fIgnoreCase, int32_t rexType, bool fRegex, bool fWholeWords)
{
    SetDefaultSearchOptions(popt, method);
    popt->IgnoreCase = fIgnoreCase;
    popt->UseRegexp = fRegex;
    popt->RegexType = ValidRexType(rexType);
    popt->FindWholeWords = fWholeWords;
    // A range is searched, not the document around it.
    popt->WrapAround = 0;
}

}  // namespace

int FindPatternInRange(Doc* pdoc, const char* szPattern, int32_t lnStart, int32_t ichStart, int32_t lnEnd,
                       int32_t ichEnd, bool fCaseSensitive, int32_t rexType, bool fRegex, bool fWholeWords, Sel* psel)
{
    if (!pdoc || !szPattern)
        return -1;
    SearchOptions opt;
    ServiceOptions(&opt, smSimple, !fCaseSensitive, rexType, fRegex, fWholeWords);
    SearchRun run;
    run.Init();
    run.grf |= fSearchQuiet;
    if (run.Setup(&opt, szPattern, nullptr, nullptr) < 0)
        return -1;
    int result = 0;
    if (run.Find(pdoc, 0, lnStart, ichStart, psel)) {
        int32_t lnLim = ichEnd >= ichSearchLineEnd ? lnEnd + 1 : lnEnd;
        int32_t ichLim = ichEnd >= ichSearchLineEnd ? 0 : ichEnd;
        result = PosKey(psel->lnFirst, psel->ichFirst) < PosKey(lnLim, ichLim) ? 1 : 0;
        psel->doc = pdoc;
    }
    run.Free();
    return result;
}

int FindPatternInDoc(Doc* pdoc, const char* szPattern, int32_t lnStart, int32_t ichStart, bool fCaseSensitive,
                     int32_t rexType, bool fRegex, bool fWholeWords, Sel* psel)
{
    int32_t lnLast = pdoc ? std::max(pdoc->cln - 1, 0) : 0;
    return FindPatternInRange(pdoc, szPattern, lnStart, ichStart, lnLast, ichSearchLineEnd, fCaseSensitive, rexType,
                              fRegex, fWholeWords, psel);
}

int ReplaceInDoc(Doc* pdoc, const char* szPattern, const char* szReplace, int32_t lnFirst, int32_t lnEnd,
                 bool fIgnoreCase, int32_t rexType, bool fRegex, bool fWholeWords, bool fConfirm)
{
    if (!pdoc || !szPattern || !*szPattern || !szReplace)
        return -1;
    SearchOptions opt;
    ServiceOptions(&opt, fRegex ? smRegex : smSimple, fIgnoreCase, rexType, fRegex, fWholeWords);
    opt.ReplaceConfirm = fConfirm;
    SearchRun run;
    run.Init();
    run.grf |= fSearchQuiet;
    if (run.SetupReplace(&opt, szPattern, szReplace, nullptr, nullptr) < 0)
        return -1;
    int f = run.ReplaceInRange(pdoc, lnFirst, lnEnd);
    run.Free();
    return f ? run.cMatches : -2;
}

bool FindCharInSet(Doc* pdoc, int32_t* pln, int32_t* pich, const char* szSet, Sln* psln, int32_t clnCheck)
{
    if (!pdoc || !szSet || !*szSet)
        return false;
    int32_t ln = std::max(*pln, 0);
    int ich = std::max(*pich, 0);
    bool rgf[256] = {};
    for (const char* p = szSet; *p; ++p)
        rgf[(uint8_t)*p] = true;
    for (int32_t c = 0; ln < pdoc->cln; ++ln, ich = 0, ++c) {
        if (clnCheck > 0 && c > 0 && c % clnCheck == 0 && FCheckInterrupt())
            return false;
        DocFetchLine(pdoc, ln, psln);
        for (; ich < psln->cch; ++ich)
            if (rgf[(uint8_t)psln->rgch[ich]]) {
                *pln = ln;
                *pich = ich;
                return true;
            }
    }
    return false;
}
