// tagdesc.cpp: lookup presentation: descriptions, declaration texts and hover tips of locations.
#include "symbols/tagdesc.h"
#include "symbols/cmdtag.h"
#include "symbols/comet.h"
#include "symbols/lookup.h"
#include "symbols/srl.h"
#include "symbols/tagdoc.h"
#include "symbols/tgl.h"
#include "doc/doc.h"
#include "doc/docfetch.h"
#include "lang/parse.h"
#include "lang/tlu.h"
#include "project/projdb.h"
#include "project/project.h"
#include "toolbox/dlgalert.h"
#include "toolbox/htmlutil.h"
#include "toolbox/util.h"
#include <cstdio>
#include <cstring>
#include <initializer_list>

// Turns a location into the texts a user sees. A tip takes its declaration from FDeclText, which
// has DecorateDeclText mark the symbol's name, and follows it with a description that
// GetTagLocDescription builds from the type text and the context name. Those two depend on the
// enclosing symbol, which FParentLoc takes from the open document's symbol list or, failing that,
// from the project's records. Where a location is known only by its line, as a label is, the
// context comes from the innermost symbol spanning that line.
bool UseVerboseSourceTips = true;
bool DescriptionMetricsOption = false;

namespace {

constexpr int cParentStepsMax = 20;   // enclosing symbols followed upward at most
// Depth counts from 0, so levels 0 to 5 are searched; a symbol nested deeper is reported as its
// ancestor on level 5.
constexpr int cRecordDepthMax = 6;
constexpr uint32_t grfLookupTipType = 0x909;

// Holds alerts back for one scope, so that each early return of the text builders resumes them.
// Copying is deleted because a copy would resume a second time for one suppression.
struct AlertsOff {
    AlertsOff() { SuppressAlerts(); }
    ~AlertsOff() { ResumeAlerts(); }
    AlertsOff(const AlertsOff&) = delete;
    AlertsOff& operator=(const AlertsOff&) = delete;
};

bool FAlpha(char ch) { return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z'); }
bool FIdentChar(char ch) { return FAlpha(ch) || (ch >= '0' && ch <= '9') || ch == '_'; }

// The location again as an entry of its open document's list, when it is one.
bool FListLocOf(const TagLoc* ploc, TagLoc* plocList)
{
    // A location that carries its list is already an entry, so a copy answers the question without
    // a lookup by path and name.
    if (ploc->tgl) {
        CopyTagLoc(plocList, ploc);
        return true;
    }
    Doc* pdoc = PdocFromPath(ploc->info.sad.szPath);
    Tgl* ptgl = nullptr;
    int i = -1;
    if (!pdoc || !FTglChild(pdoc->tgl) || ploc->info.sad.cLevels == 0 ||
        !FTglResolveSad(pdoc->tgl, &ploc->info.sad, false, false, true, &ptgl, &i))
        return false;
    return TagLocFromTgle(plocList, ptgl, i) != 0;
}

// The enclosing symbol: from the open document's list, else from the project's records.
bool FParentLoc(const TagLoc* ploc, TagLoc* pparent)
{
    if (ploc->info.tt == ttFile)
        return false;
    TagLoc locList;
    // Once the entry is found in a list, that list's answer is final: a symbol without a parent
    // there gives false, and the project's records are not asked.
    if (FListLocOf(ploc, &locList))
        return FTagLocParent(&locList, pparent);
    int32_t iproj = IprojFromListRecord(ploc->info.sad.projectId);
    ProjRec* pproj = PprojIfOpen(iproj);
    SymRec rec, recParent;
    // A project that is not open is not opened for this; the parent then counts as unknown and the
    // callers use their fallbacks.
    if (!pproj || ploc->info.sad.rnSym < 0 ||
        !FReadParentRecord(pproj->hfdbSym, ploc->info.sad.rnSym, &recParent, &rec))
        return false;
    return TagLocFromProjRecord(iproj, rec.rnParent, pparent);
}

// The container apart from the lexical parent (a member defined outside its class), else the parent.
bool FContainerInfo(const TagLoc* ploc, SadInfo* pinfo)
{
    if (ploc->container.sad.cLevels > 0) {
        CopySadInfo(pinfo, &ploc->container);
        return true;
    }
    TagLoc parent;
    if (!FParentLoc(ploc, &parent))
        return false;
    CopySadInfo(pinfo, &parent.info);
    return true;
}

// Cuts a text to at most cbMax - 1 bytes on a whole character.
void CutUtf8(char* sz, int cbMax)
{
    if ((int)strlen(sz) < cbMax)
        return;
    int ich = cbMax - 1;
    // Bytes of the form 10xxxxxx continue a character, so the cut moves back to the lead byte.
    // With cbMax 256 and a two-byte character at 254 and 255, ich goes from 255 to 254 and the
    // whole character is dropped.
    while (ich > 0 && ((unsigned char)sz[ich] & 0xC0) == 0x80)
        --ich;
    sz[ich] = 0;
}

// The same for markup: never inside an entity or a tag either (both are short).
void CutMarkup(char* sz, int cbMax)
{
    if ((int)strlen(sz) < cbMax)
        return;
    int ich = cbMax - 1;
    // Looks back over the 11 bytes before the cut. Meeting ';' or '>' first means the last entity
    // or tag is complete; meeting '&' or '<' first means it is still open, and the cut moves in
    // front of it. With cbMax 256, an "&amp;" that starts at 253 moves the cut from 255 to 253.
    for (int i = ich - 1; i >= 0 && i > ich - 12; --i) {
        if (sz[i] == ';' || sz[i] == '>')
            break;
        if (sz[i] == '&' || sz[i] == '<') {
            ich = i;
            break;
        }
    }
    while (ich > 0 && ((unsigned char)sz[ich] & 0xC0) == 0x80)
        --ich;
    sz[ich] = 0;
}

// Appends text to a markup buffer of cbOut bytes, escaped; then cut as CutMarkup does.
void AppendEscaped(char* szOut, int cbOut, const char* szText)
{
    // Five bytes is the longest escape ("&amp;"), so a text of 1024 bytes that consists of
    // ampersands alone still fits once escaped.
    char sz[cbTipHtmlMax * 5 + 1];
    snprintf(sz, sizeof(sz), "%s", szText);
    EscapeAngleBrackets(sz, sizeof(sz));
    size_t cch = strlen(szOut);
    char szAll[sizeof(sz) + cbTipHtmlMax];
    snprintf(szAll, sizeof(szAll), "%s%s", szOut, sz);
    CutMarkup(szAll, cbOut);
    // If the cut reached back into what szOut already held, szOut is left as it was; a call can
    // lengthen the text but not shorten it.
    if (strlen(szAll) >= cch)
        memcpy(szOut, szAll, strlen(szAll) + 1);
}

// All or nothing: a piece that does not fit is left out whole, since part of a tag would spoil the
// markup. With cbOut 1024, "<hr>" after 1020 bytes makes 1024, leaves no room for the terminator
// and is dropped.
void AppendMarkup(char* szOut, int cbOut, const char* szTag)
{
    size_t cch = strlen(szOut), cchTag = strlen(szTag);
    if (cch + cchTag < (size_t)cbOut)
        memcpy(szOut + cch, szTag, cchTag + 1);
}

// The position of the first whole-word occurrence of szWord in sz, entities passed over; null.
char* PchWord(char* sz, const char* szWord)
{
    size_t cch = strlen(szWord);
    // An empty word compares equal everywhere and would give a false hit.
    if (cch == 0)
        return nullptr;
    for (char* pch = sz; *pch; ++pch) {
        // Without this skip, a symbol named "amp" or "LT" would be found inside an entity of the
        // escaped text.
        if (*pch == '&') {
            char* pchEnd = strchr(pch, ';');
            if (pchEnd && pchEnd - pch <= 6) {
                pch = pchEnd;
                continue;
            }
        }
        // Both neighbours must be non-identifier characters: a search for "get" in "getAll get()"
        // passes "getAll" because 'A' follows, and stops at the second word.
        if (strncmp(pch, szWord, cch) == 0 && (pch == sz || !FIdentChar(pch[-1])) && !FIdentChar(pch[cch]))
            return pch;
    }
    return nullptr;
}

// Replaces cchOld bytes at pch by szNew within a buffer of cbMax bytes (the tail cut when long).
void ReplaceAt(char* sz, char* pch, size_t cchOld, const char* szNew, int cbMax)
{
    // pch points into sz, so the new text is put together in a separate buffer and sz is
    // overwritten last.
    char szTail[2048];
    snprintf(szTail, sizeof(szTail), "%s", pch + cchOld);
    char szAll[4096];
    snprintf(szAll, sizeof(szAll), "%.*s%s%s", (int)(pch - sz), sz, szNew, szTail);
    CutMarkup(szAll, cbMax);
    memcpy(sz, szAll, strlen(szAll) + 1);
}

// Qualifiers "Name::" go, as often as they come.
void RemoveQualifiers(char* sz)
{
    char* pchOut = sz;
    for (const char* pch = sz; *pch;) {
        // The test looks at the last byte written, not the last one read, so after a dropped
        // qualifier the next name is tested afresh and chains vanish: "std::vector<ns::T> a::b::f"
        // becomes "vector<T> f". Output is never longer than input, which makes working in place
        // possible.
        if (FAlpha(*pch) && (pchOut == sz || !FIdentChar(pchOut[-1]))) {
            const char* pchEnd = pch;
            while (FIdentChar(*pchEnd))
                ++pchEnd;
            if (pchEnd[0] == ':' && pchEnd[1] == ':') {
                pch = pchEnd + 2;
                continue;
            }
            while (pch < pchEnd)
                *pchOut++ = *pch++;
            continue;
        }
        *pchOut++ = *pch++;
    }
    *pchOut = 0;
}

// Runs of blanks become one space, leading blanks go.
void CollapseBlanks(char* sz)
{
    char* pchOut = sz;
    // Starting as if a blank had just been seen is what drops the leading ones. A trailing run
    // still leaves one space.
    bool fBlank = true;
    for (const char* pch = sz; *pch; ++pch) {
        bool f = *pch == ' ' || *pch == '\t' || *pch == '\r' || *pch == '\n';
        if (!(f && fBlank))
            *pchOut++ = f ? ' ' : *pch;
        fBlank = f;
    }
    *pchOut = 0;
}

bool FTypeOf(int tt, std::initializer_list<int> rgtt)
{
    for (int t : rgtt)
        if (t == tt)
            return true;
    return false;
}

// The declaration text into sz (cbMax bytes).
bool FDeclText(const TagLoc* ploc, char* sz, int cbMax, bool fDecorate, bool fBold)
{
    sz[0] = 0;
    if (FTagLocFunctionLike(ploc)) {
        unsigned char st[256];
        if (FFunctionDeclText(ploc, st, fDecorate, fBold)) {
            snprintf(sz, cbMax, "%.*s", st[0], (const char*)st + 1);
            return true;
        }
        // Until the language layer builds function texts, the name line serves.
    }
    // Sized for escaping in place: 255 bytes of source grow to at most 5 * 255 = 1275 bytes plus
    // the terminator.
    char szText[1280];
    if (!ploc->info.sad.szPath[0]) {
        GetTagLocDisplayName(ploc, szText);
    } else {
        // The load works on a copy, so the caller's location keeps its own document and flags. The
        // copy starts without the opened and keep marks, asks for read-only, and is released as
        // soon as the line has been fetched.
        TagLoc loc;
        CopyTagLoc(&loc, ploc);
        loc.grf = (loc.grf & ~(fLocOpenedDoc | fLocKeepDoc)) | fLocReadOnlyDoc;
        if (!TagLocLoadDoc(&loc))
            return false;
        unsigned char st[256];
        DocFetchLineSt(loc.doc, loc.info.lnName, st);
        snprintf(szText, 256, "%.*s", st[0], (const char*)st + 1);
        TagLocReleaseDoc(&loc);
        CollapseBlanks(szText);
        szText[255] = 0;
    }
    // Escaping has to come before decorating: done the other way round, it would turn the "<b>"
    // tags into visible text.
    if (fBold)
        EscapeAngleBrackets(szText, sizeof(szText));
    if (fDecorate)
        DecorateDeclText(ploc, szText, fBold, sizeof(szText));
    CutMarkup(szText, cbMax);
    memcpy(sz, szText, strlen(szText) + 1);
    return true;
}

uint32_t LinesOfCode(uint32_t w) { return CometValue(w, cometLines); }

}  // namespace

// ---- Questions ----

bool FTagLocToContainer(TagLoc* ploc)
{
    // FParentLoc still reads ploc while it fills its result, so the parent goes into a location of
    // its own; this also leaves ploc untouched on failure.
    TagLoc parent;
    if (!FParentLoc(ploc, &parent))
        return false;
    CopyTagLoc(ploc, &parent);
    return true;
}

// A symbol is local when its direct parent has a type in ttmBodyBlock. One-level names and the
// types listed here are ruled out beforehand, so a parameter is not called local although it
// belongs to a function.
bool FTagLocIsLocal(const TagLoc* ploc)
{
    int tt = ploc->info.tt;
    if (tt == ttFile || ploc->info.sad.cLevels <= 1 ||
        FTypeOf(tt, {ttParameter, 41, ttDataMember, ttMemberFunction, ttPrototype, ttMemberPrototype, ttLabel,
                     ttNamespace, ttPackage}))
        return false;
    TagLoc parent;
    if (FParentLoc(ploc, &parent))
        return FTtInTtm(ttmBodyBlock, parent.info.tt);
    // The recorded flag counts only when no parent can be found; a parent that is found decides
    // alone, whatever the flag says.
    return (ploc->info.grf & fSadiLocal) != 0;
}

bool FTagLocInClass(const TagLoc* ploc)
{
    TagLoc loc, parent;
    CopyTagLoc(&loc, ploc);
    if (ploc->info.tt == ttReferencePseudo) {
        // A Reference keeps the symbol it names where a member keeps its class, and stands for a
        // place inside its holder symbol, whose own type it no longer shows: read the holder again.
        ClearSadInfo(&loc.container);
        // With a list still set, FListLocOf would merely copy this location back; clearing it
        // forces a lookup by path and name, which yields the holder with its real type.
        loc.tgl = nullptr;
        TagLoc holder;
        int32_t iproj = IprojFromListRecord(ploc->info.sad.projectId);
        if (FListLocOf(&loc, &holder) ||
            (PprojIfOpen(iproj) && loc.info.sad.rnSym >= 0 && TagLocFromProjRecord(iproj, loc.info.sad.rnSym, &holder)))
            CopyTagLoc(&loc, &holder);
        // The holder itself counts here, because a reference placed directly in a class body lies
        // inside that class. For other locations the symbol's own type is not enough; only what
        // encloses it is tested.
        if (FTtInTtm(ttmClassLike, loc.info.tt))
            return true;
    } else if (ploc->container.sad.cLevels > 0 && FTtInTtm(ttmClassLike, ploc->container.tt)) {
        return true;
    }
    // The step limit ends the walk even if parent links form a ring; running out of steps means
    // "not in a class".
    for (int c = 0; c < cParentStepsMax && FParentLoc(&loc, &parent); ++c) {
        if (FTtInTtm(ttmClassLike, parent.info.tt))
            return true;
        CopyTagLoc(&loc, &parent);
    }
    return false;
}

bool FTagLocIsSmartPointer(const TagLoc* ploc, bool fInterruptible)
{
    if (ploc->info.tt != ttClassTemplate && ploc->info.tt != ttClassTemplatePlaceholder)
        return false;
    // The name is tried first because it costs nothing, while the member test has to list the
    // template's contents.
    const char* szName = ploc->info.sad.szName;
    if (strstr(szName, "_ptr") &&
        (strstr(szName, "unique_ptr") || strstr(szName, "auto_ptr") || strstr(szName, "shared_ptr")))
        return true;
    Ttm ttm;
    TtmClear(&ttm);
    TtmAddThree(&ttm, ttMemberFunction, ttParameter, ttMemberPrototype);
    Srl* psrl = nullptr;
    if (!FTagLocListContents(ploc, &ttm, &psrl, false, fInterruptible))
        return false;
    bool f = false;
    for (int i = 0; i < CSrle(psrl) && !f; ++i) {
        // szName holds the enclosing levels before the member's own name, so the operator is
        // searched for within it instead of compared with the whole.
        const char* sz = PsrleAt(psrl, i)->info.sad.szName;
        f = strstr(sz, "operator->") || strstr(sz, "operator[]");
    }
    FreeSrl(psrl);
    return f;
}

// ---- Project records at a line ----

namespace {

bool FInnermostAt(int depth, Hfdb hfdb, int32_t rn, int32_t ln, int32_t* pcBudget, int32_t* prnOut, SymRec* precOut)
{
    if (depth >= cRecordDepthMax)
        return false;
    bool fFound = false;
    // Each record read costs one unit of a budget shared with the recursive calls. The walk goes
    // on after a hit, so a later sibling that also spans the line replaces an earlier one.
    while (rn >= 0 && --*pcBudget >= 0) {
        SymRec rec;
        if (!FGetLiveRec(hfdb, rn, &rec))
            break;
        int64_t cln = (int64_t)rec.lnLast - rec.lnFirst;
        if (cln < 1)
            cln = 1;
        if (ln >= rec.lnFirst && ln < rec.lnFirst + cln) {
            *prnOut = rn;
            *precOut = rec;
            fFound = true;
            // The result is ignored on purpose: a child that spans the line overwrites the
            // outputs, and otherwise the record just stored stands as the innermost one.
            if (cln > 1 && rec.rnFirstChild >= 0)
                FInnermostAt(depth + 1, hfdb, rec.rnFirstChild, ln, pcBudget, prnOut, precOut);
        }
        rn = rec.rnNext;
    }
    return fFound;
}

// The name of the first record from rn upward whose type is a container's.
bool FContainerRecordName(Hfdb hfdb, int32_t rn, const SymRec* prec, char* szOut)
{
    SymRec rec = *prec;
    // The number of records bounds the climb, so a ring of parent links cannot hold it. The
    // starting record is tested first, and szOut stays untouched when no container turns up.
    for (int32_t c = CRecOfHfdb(hfdb); c >= 0; --c) {
        if (FTtInTtm(ttmContainer, TtOfSymRec(&rec))) {
            snprintf(szOut, 256, "%.*s", rec.cchName > 79 ? 79 : rec.cchName, rec.rgchName);
            SymSepToDots(szOut);
            return true;
        }
        rn = rec.rnParent;
        if (rn < 0 || !FGetLiveRec(hfdb, rn, &rec))
            break;
    }
    return false;
}

}  // namespace

bool FProjInnermostRecordAt(int depth, Hfdb hfdbSym, int32_t rn, int32_t ln, int32_t* prnOut, SymRec* precOut)
{
    if (!hfdbSym)
        return false;
    // One budget serves all levels, since a ring of links may run through children as well as
    // along siblings. When it is spent, the best match so far is kept.
    int32_t cBudget = CRecOfHfdb(hfdbSym);
    return FInnermostAt(depth, hfdbSym, rn, ln, &cBudget, prnOut, precOut);
}

bool FProjRecordAtLine(int32_t iproj, int32_t rnFile, int32_t ln, int32_t* prnOut, SymRec* precOut)
{
    ProjRec* pproj = PprojIfOpen(iproj);
    if (!pproj || rnFile < 0)
        return false;
    return FProjInnermostRecordAt(0, pproj->hfdbSym, RnFirstSymbolOfFile(iproj, rnFile), ln, prnOut, precOut);
}

// ---- Texts ----

void GetTagLocTypeText(const TagLoc* ploc, char* szOut)
{
    int tt = ploc->info.tt;
    if (tt == ttFile) {
        snprintf(szOut, 256, "File");
        return;
    }
    const char* szPrefix = "";
    // The two prefixes exclude each other, as a one-level name is never local. A variable with
    // more levels that is not local gets no prefix.
    if (FTagLocIsLocal(ploc))
        szPrefix = "Local ";
    else if (tt == ttVariable && ploc->info.sad.cLevels <= 1 && ploc->container.sad.cLevels == 0)
        szPrefix = "Global ";
    snprintf(szOut, 256, "%s%s", szPrefix, SzTagTypeName(tt));
}

void GetTagLocDisplayName(const TagLoc* ploc, char* szOut)
{
    if (ploc->info.tt == ttFile) {
        int32_t iproj = IprojFromListRecord(ploc->info.sad.projectId);
        // Without an open project there is no folder to be relative to, so the stored path is
        // shown as it is.
        if (FProjOpen(iproj))
            GetProjRelativePath(iproj, ploc->info.sad.szPath, szOut);
        else
            snprintf(szOut, 256, "%s", ploc->info.sad.szPath);
        return;
    }
    SadFormat(&ploc->info.sad, szOut, FTagLocIsLocal(ploc) ? 4 : 99, ploc->info.ilang);
}

void GetTagLocContextName(const TagLoc* ploc, char* szOut)
{
    szOut[0] = 0;
    int tt = ploc->info.tt;
    if (tt == ttCustomTag || tt == ttLabel || tt == ttFile) {
        int32_t ln = ploc->info.lnFirst;
        // An open document answers alone: its symbols are brought up to date first so that the
        // line is looked up in the current list, and an empty result does not lead on to the
        // project's records.
        if (Doc* pdoc = PdocFromPath(ploc->info.sad.szPath)) {
            FUpdateDocSymbols(pdoc, false);
            FGetSymbolAtLine(pdoc, ln, szOut, false);
            return;
        }
        int32_t iproj = -1;
        bool fOpened = false;
        // This may open the project, so nothing between here and the release below may return
        // early.
        if (ploc->info.sad.projectId < 0 || !IprojOfProjectId(ploc->info.sad.projectId, &iproj, &fOpened))
            return;
        int32_t rnFile = ploc->info.sad.rnFile >= 0 ? ploc->info.sad.rnFile : RnProjFile(iproj, ploc->info.sad.szPath);
        int32_t rn;
        SymRec rec;
        // The innermost record may be something like a variable, so the climb goes on to the
        // nearest container type. The project is known to be open here, since the search by line
        // has just succeeded in it.
        if (FProjRecordAtLine(iproj, rnFile, ln, &rn, &rec))
            FContainerRecordName(PprojIfOpen(iproj)->hfdbSym, rn, &rec, szOut);
        if (fOpened)
            ProjRelease(iproj);
        return;
    }
    if (ploc->info.sad.cLevels <= 1)
        return;
    if (FTagLocIsLocal(ploc)) {
        // The enclosing symbol, above any Code Blocks, in short form.
        TagLoc loc, parent;
        CopyTagLoc(&loc, ploc);
        for (int c = 0; c < cParentStepsMax && FParentLoc(&loc, &parent); ++c) {
            if (parent.info.tt != ttCodeBlock) {
                SadFormat(&parent.info.sad, szOut, 4, parent.info.ilang);
                return;
            }
            CopyTagLoc(&loc, &parent);
        }
        // No suitable parent could be reached, so the context is read off the symbol's own name.
        // The last level is cut in place, hence the copy.
        Sad sad;
        CopySad(&sad, &ploc->info.sad);
        SadRemoveLastLevel(&sad);
        SadFormat(&sad, szOut, 4, ploc->info.ilang);
        return;
    }
    Sad sad;
    CopySad(&sad, &ploc->info.sad);
    SadRemoveLastLevel(&sad);
    SadFormat(&sad, szOut, 99, ploc->info.ilang);
}

void GetTagLocDescription(const TagLoc* ploc, char* szOut, bool fLong)
{
    AlertsOff alertsOff;
    const SadInfo& info = ploc->info;
    char szType[256], szContext[256];
    // Each text is written whole, then cut on a character: long names and paths beyond ASCII.
    char sz[1024];
    int cch = 0;
    auto add = [&](const char* szFormat, auto... args) {
        // snprintf returns the length it wanted, so cch is held at 1023. With 1000 bytes used and
        // 50 more wanted, 23 are written, cch becomes 1023 instead of 1050, and later pieces are
        // skipped.
        if (cch < (int)sizeof(sz) - 1) {
            int n = snprintf(sz + cch, sizeof(sz) - cch, szFormat, args...);
            cch = n < 0 ? cch : cch + n < (int)sizeof(sz) - 1 ? cch + n : (int)sizeof(sz) - 1;
        }
    };
    auto done = [&] {
        // After this cut the text fits the caller's 256 bytes, so the snprintf below cannot split
        // a character. Each return path has to go through done, or szOut is never written.
        CutUtf8(sz, 256);
        snprintf(szOut, 256, "%s", sz);
    };
    sz[0] = 0;
    GetTagLocTypeText(ploc, szType);
    if (info.tt == ttDirectory) {
        add("%s", szType);
        return done();
    }
    if (info.tt == ttFile) {
        if (info.lnFirst == 0) {
            add("%s", info.sad.szPath);
            return done();
        }
        GetTagLocContextName(ploc, szContext);
        if (szContext[0])
            add("inside %s at line %lld", szContext, (long long)info.lnFirst + 1);
        else
            add("line %lld", (long long)info.lnFirst + 1);
        return done();
    }
    int64_t ln = info.lnFirst, cln = info.cln;
    if (info.tt == ttReferencePseudo) {
        // The referenced symbol rides in the container part; the line is its offset in the symbol.
        ln = (int64_t)info.lnFirst + info.cln;
        cln = 1;
        char szRef[256], szRefType[300];
        SadFormatDefault(ploc->container.sad.cLevels ? &ploc->container.sad : &info.sad, szRef, info.ilang);
        snprintf(szRefType, sizeof(szRefType), "Reference to %s", szRef);
        // The prefix and a 255-byte name make 268 bytes, more than szType holds, so the text is
        // cut on a character before it is copied.
        CutUtf8(szRefType, sizeof(szType));
        snprintf(szType, sizeof(szType), "%s", szRefType);
    }
    if (!fLong) {
        GetTagLocContextName(ploc, szContext);
        if (szContext[0])
            add("%s of %s", szType, szContext);
        else
            add("%s in %s", szType, info.sad.szPath);
        return done();
    }
    add("%s in %s at line %lld", szType, info.sad.szPath, (long long)ln + 1);
    if (cln > 1)
        add(" (%lld lines)", (long long)cln);
    uint32_t w = info.metrics[0];
    // Symbols of two lines or fewer show no metrics, and zero counts are left out: 12 lines, no
    // decisions and 3 branches give " LOC:12 BR:3".
    if (DescriptionMetricsOption && LinesOfCode(w) > 2) {
        add(" LOC:%u", LinesOfCode(w));
        if (uint32_t dc = CometValue(w, cometDecisions))
            add(" DC:%u", dc);
        if (uint32_t br = CometValue(w, cometBranches))
            add(" BR:%u", br);
    }
    done();
}

bool FGetTagLocDeclText(const TagLoc* ploc, unsigned char* st, bool fDecorate, bool fBold)
{
    // A buffer of 256 limits the text to 255 bytes, the most the length byte can express.
    char sz[256];
    st[0] = 0;
    if (!FDeclText(ploc, sz, sizeof(sz), fDecorate, fBold))
        return false;
    size_t cch = strlen(sz);
    st[0] = (unsigned char)cch;
    memcpy(st + 1, sz, cch + 1);
    return true;
}

void DecorateDeclText(const TagLoc* ploc, char* szText, bool fBold, int cbMax)
{
    char szName[1280];
    GetSadLastLevel(&ploc->info.sad, szName);
    if (fBold)
        EscapeAngleBrackets(szName, sizeof(szName));   // matched and written as the markup text has it
    // Qualifiers go before the name is replaced, or "Box::Draw" would turn into "Box::Box::Draw".
    // For Draw in class Box with ilang 1 and fBold, "void Box::Draw(int n)" becomes "void Draw(int
    // n)" here and "void <b>Box::Draw</b>(int n)" at the end.
    RemoveQualifiers(szText);
    char* pch = PchWord(szText, szName);
    // A line that does not contain the name, such as one of a declaration spread over several
    // lines, keeps its text but has already lost its qualifiers.
    if (!pch)
        return;
    SadInfo container;
    char szContext[1280] = "";
    if (FContainerInfo(ploc, &container) && FTtInTtm(ttmClassLike, container.tt))
        GetTagLocContextName(ploc, szContext);
    char szNew[1024];
    if (szContext[0]) {
        bool fCpp = ploc->info.ilang == 1 || ploc->info.ilang == 3;
        char szFull[1024];
        if (fBold)
            EscapeAngleBrackets(szContext, sizeof(szContext));
        snprintf(szFull, sizeof(szFull), "%s%s%s", szContext, fCpp ? "::" : ".", szName);
        snprintf(szNew, sizeof(szNew), fBold ? "<b>%s</b>" : "%s", szFull);
    } else if (fBold) {
        snprintf(szNew, sizeof(szNew), "<b>%s</b>", szName);
    } else {
        CutMarkup(szText, cbMax);
        return;
    }
    ReplaceAt(szText, pch, strlen(szName), szNew, cbMax);
}

void GetTagLocTooltipHtml(const TagLoc* ploc, char* szOut)
{
    AlertsOff alertsOff;
    szOut[0] = 0;
    int tt = ploc->info.tt;
    char szDecl[cbTipDeclMax + 1], szDesc[256];
    bool fDecl = FDeclText(ploc, szDecl, sizeof(szDecl), true, true) && szDecl[0];
    if (FTypeOf(tt, {ttVariable, ttDataMember, ttParameter, 41, ttExternVariable})) {
        if (!UseVerboseSourceTips) {
            if (fDecl) {
                // The declaration is finished markup and goes in unchanged, whereas descriptions
                // are plain text with names and paths and must pass through AppendEscaped.
                AppendMarkup(szOut, cbTipHtmlMax, szDecl);
            } else {
                GetTagLocDescription(ploc, szDesc, false);
                AppendEscaped(szOut, cbTipHtmlMax, szDesc);
            }
            return;
        }
        if (fDecl)
            AppendMarkup(szOut, cbTipHtmlMax, szDecl);
        AppendMarkup(szOut, cbTipHtmlMax, "<hr>");
        GetTagLocDescription(ploc, szDesc, true);
        AppendEscaped(szOut, cbTipHtmlMax, szDesc);
        // The lookup moves the location it is given on to the type, so it works on a copy and ploc
        // keeps naming the variable.
        TagLoc locType;
        CopyTagLoc(&locType, ploc);
        if (TluToBottomBaseType(&locType, false, grfLookupTipType)) {
            char szType[256], szLine[300];
            SadFormatDefault(&locType.info.sad, szType, locType.info.ilang);
            snprintf(szLine, sizeof(szLine), "\nType: %s", szType);
            AppendEscaped(szOut, cbTipHtmlMax, szLine);
        }
        return;
    }
    // Types outside both groups leave szOut empty. Within this one, a symbol without a declaration
    // text also gives an empty tip unless verbose tips are on.
    if (FTtInTtm(ttmTypeName, tt) || FTtInTtm(ttmFunctionOrProto, tt) ||
        FTypeOf(tt, {ttConstant, ttEnumConstant, 47, 48, 49, 51})) {
        if (fDecl)
            AppendMarkup(szOut, cbTipHtmlMax, szDecl);
        if (UseVerboseSourceTips) {
            if (fDecl)
                AppendMarkup(szOut, cbTipHtmlMax, "<hr>");
            GetTagLocDescription(ploc, szDesc, true);
            AppendEscaped(szOut, cbTipHtmlMax, szDesc);
        }
    }
}
