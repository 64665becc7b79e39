// swcon.cpp: the Context window's adaptor of source windows.
#include "display/swcon.h"
#include "display/sw.h"
#include "display/swmdi.h"
#include "doc/doc.h"
#include "doc/doclang.h"
#include "doc/mrklink.h"
#include "doc/typing.h"
#include "lang/langbase.h"
#include "lang/parse.h"
#include "lang/tlu.h"
#include "lang/tokline.h"
#include "shell/config.h"
#include "symbols/lookup.h"
#include "symbols/srl.h"
#include "symbols/tagctx.h"
#include "symbols/tgl.h"
#include "symbols/tll.h"
#include "symbols/ttm.h"
#include "toolbox/util.h"
#include <cstdio>
#include <cstring>

namespace {

constexpr int ilangSearchResults = 5;
constexpr DWORD msBaseStructureGap = 500;
constexpr uint32_t grfLookupFullParsed = 0x11000D09;     // the document's symbols are up to date
constexpr uint32_t grfLookupFullUnparsed = 0x11000D89;   // they are not: other projects left out
constexpr uint32_t grfLookupQuickBase = grfLookupSymbols | grfLookupInterruptible | grfLookupQuiet |
                                        grfLookupFillResults | grfLookupNoOtherProjects;

DetConSw* pdetconSw;
int cLookups;

// The languages whose variables name structures the base-structure step can follow.
bool FBaseStructureLang(int ilang)
{
    for (int l : {1, 3, 7, 10, 12, 13, 14, 21})
        if (ilang == l)
            return true;
    return false;
}

// An unknown language (negative) or an empty name is never a keyword, so such references go on to
// the lookup.
bool FKeywordAt(const TagRef* pref)
{
    return pref->lang >= 0 && pref->szName[0] && FLangIsKeyword(pref->lang, pref->szName);
}

// Code that is parsed, as opposed to text, markup of no symbols and search results.
bool FParsedCodeLang(int ilang) { return ilang > 0 && ilang != ilangSearchResults && LangKind(ilang) != langkNone; }

// The qualifier without its closing separator ("a.", "a::", "a->"): false when nothing is left.
bool FQualifierName(const char* szQualifier, char* szOut)
{
    snprintf(szOut, 256, "%s", szQualifier);
    size_t cch = strlen(szOut);
    // Strips from the end only: "a::b->" becomes "a::b", while "::" leaves nothing and makes the
    // function return false.
    while (cch > 0 && strchr(".:>-", szOut[cch - 1]))
        szOut[--cch] = 0;
    return cch > 0;
}

// Resumes parsing in the destructor, so each early return of a lookup ends the suspension too.
struct ParsingSuspended {
    ParsingSuspended() { SuspendParsing(); }
    ~ParsingSuspended() { ResumeParsing(); }
};

}  // namespace

DetConSw* PdetconSw() { return pdetconSw; }
void SetDetConSw(DetConSw* p) { pdetconSw = p; }
int CDetConSwLookups() { return cLookups; }

DetConSw::DetConSw()
{
    ClearTagRef(&trefLast);
    tickCreated = ContextTick();
    // Set back by 1000 ms, twice the base-structure gap, so the first follow-up need not wait.
    tickLast = tickCreated - 1000;
}

bool DetConSw::FUpdateDue()
{
    return (trefLast.flags & fRefExactName) && !fBaseFailed && ContextTick() - tickLast >= msBaseStructureGap;
}

void DetConSw::OnDocClosing(Doc* pdoc)
{
    // Clearing the reference keeps a later request from comparing equal to one that names a closed
    // document.
    if (pdoc && trefLast.doc == pdoc)
        ClearTagRef(&trefLast);
}

bool DetConSw::FSearchResultContext(Doc* pdoc, int32_t ln, Tll* ptll)
{
    TagLoc loc;
    ClearTagLoc(&loc);
    if (!FTagLocFromResultLine(pdoc, ln, &loc, fInterruptible))
        return false;
    if (!loc.doc && TagLocPath(&loc)[0])
        loc.doc = PdocFromPath(TagLocPath(&loc));
    return FAddToTll(ptll, &loc) != 0;
}

// Picks the lookup by mode: full mode or an exact name takes the thorough one, a quick request
// with a cut-off name takes the quick one, and anything else finds nothing. A quick request can
// therefore still run the full lookup when the caret stands at the end of the name.
bool DetConSw::FLookupRef(TagRef* pref, Tll* ptll)
{
    if (pref->kind == refkNumber || pref->kind == refkKeyword)
        return false;
    const TrackingOptions& to = ContextWindowOpts().tracking;
    if (fFull || (pref->flags & fRefExactName)) {
        if (FKeywordAt(pref))
            return false;
        // This tracking type ignores the name and shows the symbol that FFindSymbolAtLine gives
        // for the caret's line.
        if (to.tracktype == 2) {
            Tgl* ptgl = nullptr;
            int i = -1;
            ++cLookups;
            if (!pref->doc || !FFindSymbolAtLine(pref->doc, pref->lnCaret, &ptgl, &i) || i < 0)
                return false;
            TagLoc loc;
            ClearTagLoc(&loc);
            TagLocFromTgle(&loc, ptgl, i);
            loc.doc = pref->doc;
            TllDeleteAt(ptll, 0, CTll(ptll));
            return FAddToTll(ptll, &loc) != 0;
        }
        TllDeleteAt(ptll, 0, CTll(ptll));
        bool fParsed = pref->doc && pref->doc->tgl && TglStateOfDoc(pref->doc) >= 2;
        ++cLookups;
        // The lookup gets the address of a copy, so ptll still names the caller's list when it is
        // counted.
        Tll* ptllFill = ptll;
        return FTagRefLookup(pref, fParsed ? grfLookupFullParsed : grfLookupFullUnparsed, &ptllFill) && CTll(ptll) > 0;
    }
    if (!fQuick || FKeywordAt(pref))
        return false;
    TllDeleteAt(ptll, 0, CTll(ptll));
    ++cLookups;
    Tll* ptllFill = ptll;
    return FTagRefLookup(pref, grfLookupQuickBase | (grfRequest & 1 ? grfLookupInterruptible : 0), &ptllFill) &&
           CTll(ptll) > 0;
}

bool DetConSw::FLookupRefNoParse(TagRef* pref, Tll* ptll)
{
    ParsingSuspended suspended;
    return FLookupRef(pref, ptll);
}

// Turns the caret position into locations: a result line's link first, then the reference at the
// caret, then the base structure when the reference repeats, and last the qualifier when the
// member is unknown. False tells the caller that there is nothing new to show.
bool DetConSw::GetLocations(Tll* ptll)
{
    fFull = fQuick = false;
    Sw* psw = PswCurrent();
    if (!psw || !psw->hwnd || !(psw->grf & fSwMdi) || ::GetFocus() != psw->hwnd || !psw->pdoc)
        return false;
    Doc* pdoc = psw->pdoc;
    // Pending typing calls for the quick lookup, unless auto-completion is on.
    if (!FTypingPending() || EditOpts().UseAutoComplete)
        fFull = true;
    else
        fQuick = true;
    const ContextWindowOptions& opts = ContextWindowOpts();
    const TrackingOptions& to = opts.tracking;
    const int32_t lnCaret = psw->sel.lnFirst, ichCaret = psw->sel.ichFirst;
    const bool fResults = (pdoc->flags & fDocSearchResults) || pdoc->ilang == ilangSearchResults;
    // Returns true with ptll untouched when tracking is off or the caret is outside parsed code.
    if (to.tracktype == 0 || (!to.InAnyFile && !fResults && !FParsedCodeLang(IlangAtPos(pdoc, lnCaret, ichCaret))))
        return true;
    // A link whose target cannot be resolved falls through to the ordinary lookup of the name at
    // the caret.
    if (fResults && LnLinkAtOrBefore(pdoc, lnCaret) >= 0) {
        TllDeleteAt(ptll, 0, CTll(ptll));
        if (FSearchResultContext(pdoc, lnCaret, ptll)) {
            fShownIsBase = false;
            return true;
        }
    }
    if (fQuick && ichCaret == 0)
        return false;
    TagRef ref;
    if (!TagRefFromSwOrClear(&ref, false, psw))
        return false;
    if (!FLangCaseSensitive(ref.lang >= 0 ? ref.lang : pdoc->ilang))
        ref.flags &= ~fRefMatchCase;
    // With "foobar" starting at column 4 and the caret at column 7, 3 is less than 6, so the name
    // is cut to "foo".
    if (fQuick && ref.lnName == lnCaret && ichCaret > ref.ichName && ichCaret - ref.ichName < (int)strlen(ref.szName)) {
        // A name being typed is looked up as far as the caret, as a prefix.
        ref.szName[ichCaret - ref.ichName] = 0;
        // Dropping the flag is what sends FLookupRef to its quick branch and makes FUpdateDue
        // report nothing due.
        ref.flags &= ~fRefExactName;
    }
    if (!ref.szName[0]) {
        if (!ref.szQualifier[0])
            return false;
        // "a." with nothing after it: the qualifier itself, whatever its type.
        char szQual[256];
        if (!FQualifierName(ref.szQualifier, szQual))
            return false;
        InitTagRefAllTypes(&ref, szQual, ref.lnName, ref.ichName, ref.doc, ref.value, ref.lang);
        ref.kind = refkCall;
    }

    // Equality alone is not enough: the owner must also be showing a named location, otherwise the
    // lookup is made again.
    if (!FTagRefEmpty(&trefLast) && FTagRefEqual(&ref, &trefLast) && powner && powner->locShown.info.sad.szName[0]) {
        // The same reference again: at most the base-structure follow-up.
        const TagLoc& shown = powner->locShown;
        if (!opts.ShowBaseStructure || fShownIsBase || shown.info.tt == ttDataMember ||
            !(trefLast.flags & fRefExactName) || fBaseFailed)
            return false;
        if (!FBaseStructureLang(ref.lang))
            return false;
        DWORD now = ContextTick();
        // DWORD subtraction gives the right distance even after the tick count has wrapped to
        // zero.
        if (now - tickLast < msBaseStructureGap)
            return false;
        tickLast = now;
        TagLoc loc = shown;
        loc.grf = (loc.grf & ~fLocInterruptible) | ((grfRequest & 1) ? fLocInterruptible : 0);
        ++cLookups;
        ParsingSuspended suspended;
        const uint32_t grfBase = grfLookupSymbols | grfLookupQuiet | grfLookupInterruptible;
        bool fFound = FTagLocDeclaredType(&loc, false, grfBase);
        if (fFound)
            TluToBottomBaseType(&loc, false, grfBase);
        // A type that resolves to the location already shown counts as no base structure.
        if (fFound && !FSameTagLoc(&loc, &shown)) {
            TllDeleteAt(ptll, 0, CTll(ptll));
            if (FAddToTll(ptll, &loc)) {
                fShownIsBase = true;
                return true;
            }
        }
        // An interrupted attempt is not recorded as failed, so it can be repeated after the gap; a
        // real failure sets fBaseFailed and ends the attempts for this reference.
        if (FCheckInterruptIf(fInterruptible))
            return false;
        fBaseFailed = true;
        return false;
    }

    // Kept before the string, comment and lookup tests, so a reference they reject is remembered
    // as well.
    trefLast = ref;
    fBaseFailed = false;
    // Include names are exempt because they are usually written in quotes themselves.
    if (ref.kind != refkInclude && !to.InStrings && FInQuotedString(pdoc, ref.lnName, ref.ichName))
        return false;
    if (!to.InComments && FIsInComment(pdoc, ref.lnName, ref.ichName))
        return false;
    if (!FLookupRefNoParse(&ref, ptll)) {
        // An interrupted lookup says nothing about the symbol, so the qualifier must not be shown
        // in its place.
        if (FCheckInterruptIf(fInterruptible))
            return false;
        LogContextWindow("symbol not found: %s", ref.szName);
        if (!ref.szQualifier[0])
            return false;
        // The member is unknown: the qualifier's function or macro stands for it.
        char szQual[256];
        if (!FQualifierName(ref.szQualifier, szQual))
            return false;
        TagRef refQual;
        Ttm ttmAccept, ttmPrefer;
        TtmClear(&ttmAccept);
        TtmClear(&ttmPrefer);
        for (int tt : {ttFunction, ttMacro, ttMemberFunction, ttPrototype, ttMemberPrototype})
            TtmAdd(&ttmAccept, tt);
        for (int tt : {ttFunction, ttMacro, ttMemberFunction})
            TtmAdd(&ttmPrefer, tt);
        InitTagRef(&refQual, szQual, ref.lnName, ref.ichName, ref.doc, ref.value, ref.lang, &ttmAccept, &ttmPrefer);
        // The exact-name flag makes FLookupRef use the full lookup here even in quick mode; case
        // matching follows the original reference.
        refQual.flags = (refQual.flags & ~fRefMatchCase) | (ref.flags & fRefMatchCase) | fRefExactName;
        if (!FLookupRefNoParse(&refQual, ptll))
            return false;
    }
    fShownIsBase = false;
    tickLast = ContextTick();
    return true;
}
