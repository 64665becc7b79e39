// doctemplate.cpp: snippet variables, their expansion in documents and the placeholders left
// for the user to fill.
#include <windows.h>
#include "extras/doctemplate.h"
#include "extras/templates.h"
#include "display/sw.h"
#include "display/swedit.h"
#include "display/swmdi.h"
#include "display/swscroll.h"
#include "display/swsel.h"
#include "doc/doc.h"
#include "doc/docedit.h"
#include "doc/docfetch.h"
#include "doc/doclines.h"
#include "doc/paste.h"
#include "doc/sel.h"
#include "doc/sln.h"
#include "doc/undo.h"
#include "project/project.h"
#include "search/find.h"
#include "symbols/tgl.h"
#include "symbols/ttm.h"
#include "toolbox/filepath.h"
#include "toolbox/rex.h"
#include "toolbox/strings.h"
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// One or more name characters must stand between the dollars, so "$$" is no placeholder. Expansion
// and the later placeholder search share this pattern and so agree on what counts as one.
const char szPlaceholderPattern[] = "\\$[a-zA-Z0-9_]+\\$";

struct VarRow {
    const char* name;
    const char* description;
};
// A row's position is the variable's identifier. The switch in FExpandSnippetVar, its date
// arithmetic and idSnippetVarSelection rely on this order, so a row put in the middle means
// renumbering all of them.
const VarRow rgVar[cSnippetVars] = {
    {"dollar", "dollar sign ($)"},
    {"file", "current file name with path"},
    {"file_in_project", "current file name relative to project root"},
    {"file_no_path", "current file name without path"},
    {"current_word", "the current word at the cursor position"},
    {"return_type", "return type of the current function"},
    {"enclosing_symbol", "name of the function, class, or symbol that encloses the cursor"},
    {"current_symbol", "name of symbol declared or enclosing the cursor position"},
    {"next_symbol", "name of the symbol declared after the current line"},
    {"prev_symbol", "name of the symbol declared before the current line"},
    {"current_namespace", "name of the current enclosing namespace"},
    {"next_namespace", "name of the namespace declared after the current line"},
    {"prev_namespace", "name of the namespace declared before the current line"},
    {"current_package", "name of the current enclosing package"},
    {"next_package", "name of package declared after the current line"},
    {"prev_package", "name of the package declared before the current line"},
    {"current_function", "name of the current enclosing function"},
    {"next_function", "name of the function declared after the current line"},
    {"prev_function", "name of the function declared before the current line"},
    {"current_type", "name of the current enclosing struct, class or data type"},
    {"next_type", "name of the type declared after the current line"},
    {"prev_type", "name of the type declared before the current line"},
    {"username", "the system user name that is logged in"},
    {"date", "the current local date"},
    {"time", "the current local time"},
    {"year", "the current local year"},
    {"UTC_date", "the current UTC date"},
    {"UTC_time", "the current UTC time"},
    {"UTC_year", "the current UTC year"},
    {"selection", "the currently selected text before the snippet is inserted"},
};

// A permutation of 0..cSnippetVars-1 for listing by name; lookups by name walk rgVar itself.
int rgidSorted[cSnippetVars];   // identifiers in name order
bool fVarsReady;
char szUserName[256];
void (*pfnClock)(SYSTEMTIME*, SYSTEMTIME*);

// The values index the six-element array in TtmOfSet, so a new set needs a larger array and a line
// that fills it.
enum VarSet { setEnclosing, setGeneral, setNamespace, setPackage, setFunction, setType };

// Gives the symbol-type mask of a set, built on the first call and kept. A type tt is bit tt % 32
// of word tt / 32; type 37, for example, is bit 5 of word 1. The first-call check takes no lock,
// which fits the user-interface thread only.
const Ttm& TtmOfSet(VarSet set)
{
    static Ttm rg[6];
    static bool fBuilt = false;
    if (!fBuilt) {
        fBuilt = true;
        rg[setEnclosing] = ttmContainer;
        rg[setGeneral] = ttmDefaultFilter;
        // Parameters, parse errors and code blocks are taken out of the default filter, so the
        // current, next and previous symbol variables pass over them.
        for (int tt : {int(ttParameter), int(ttParseError), int(ttCodeBlock)})
            rg[setGeneral].rgw[tt / 32] &= ~(1u << (tt % 32));
        rg[setNamespace] = ttmOneType[ttNamespace];
        rg[setPackage] = ttmOneType[ttPackage];
        rg[setFunction] = Ttm{};
        for (int tt : {ttFunction, ttMemberFunction, ttFunctionTemplate, ttLambda})
            rg[setFunction].rgw[tt / 32] |= 1u << (tt % 32);
        rg[setType] = ttmTypeName;
    }
    return rg[set];
}

void EnsureVars()
{
    if (!fVarsReady)
        SnippetVars::Init();
}

// The last level of an entry's name (levels are separated by byte 2).
void ShortNameOf(const Tgle* pe, char* szOut)
{
    // The name is measured by cchName, not by a terminator. For "A", 2, "B", 2, "run" (7 bytes)
    // the last separator is at 3, so the copy starts at 4 and gives "run". A name without
    // separators is copied whole.
    int cch = std::min<int>(pe->cchName, cchTgleNameMax);
    int ichStart = 0;
    for (int i = 0; i < cch; ++i)
        if (pe->rgchName[i] == 2)
            ichStart = i + 1;
    memcpy(szOut, pe->rgchName + ichStart, static_cast<size_t>(cch - ichStart));
    szOut[cch - ichStart] = 0;
}

// The innermost entry of the set enclosing the position; false when none.
bool FEnclosing(Doc* pdoc, LnIch pos, VarSet set, Tgl** pptgl, int* pi)
{
    if (!pdoc || !pdoc->tgl)
        return false;
    *pi = TglFindEnclosing(pdoc, pos.ln, pos.ich, &TtmOfSet(set), pptgl);
    // Both results are needed: the index has a meaning only in the table handed back with it,
    // which PtgleAt then reads.
    return *pi >= 0 && *pptgl;
}

void CurrentName(Doc* pdoc, LnIch pos, VarSet set, char* szOut)
{
    Tgl* ptgl;
    int i;
    // With no enclosing symbol szOut is left as it was. FExpandSnippetVar empties it beforehand,
    // so the variable then expands to nothing.
    if (FEnclosing(pdoc, pos, set, &ptgl, &i))
        ShortNameOf(PtgleAt(ptgl, i), szOut);
}

// "next": the nearest of the set declared after the line; "prev": the nearest declared before
// the start of the enclosing one of the set (before the line when nothing encloses it).
void NeighbourName(Doc* pdoc, LnIch pos, VarSet set, bool fNext, char* szOut)
{
    if (!pdoc || !pdoc->tgl)
        return;
    int32_t ln = pos.ln;
    if (!fNext) {
        Tgl* ptgl;
        int i;
        if (FEnclosing(pdoc, pos, set, &ptgl, &i))
            ln = PtgleAt(ptgl, i)->lnFirst;
    }
    const Tgl* ptglOut = nullptr;
    int iOut = -1;
    if (TglNearest(pdoc->tgl, ln, fNext ? 0 : 1, &TtmOfSet(set), &ptglOut, &iOut) >= 0 && ptglOut && iOut >= 0)
        ShortNameOf(PtgleAt(ptglOut, iOut), szOut);
}

void GetClock(SYSTEMTIME* pstLocal, SYSTEMTIME* pstUtc)
{
    if (pfnClock) {
        pfnClock(pstLocal, pstUtc);
        return;
    }
    ::GetLocalTime(pstLocal);
    ::GetSystemTime(pstUtc);
}

void FormatDate(const SYSTEMTIME& st, bool fTime, char* szOut)
{
    wchar_t wsz[128];
    int cch = fTime ? ::GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &st, nullptr, wsz, 128)
                    : ::GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &st, nullptr, wsz, 128);
    // The length -1 converts the terminator too. 128 wide characters can need more than 256 bytes
    // in UTF-8; the conversion then returns 0 and the value becomes empty instead of being cut.
    if (cch <= 0 || !::WideCharToMultiByte(CP_UTF8, 0, wsz, -1, szOut, 256, nullptr, nullptr))
        szOut[0] = 0;
}

// Setting bit 0x20 folds capitals onto small letters, so one range test serves both. Bytes above
// 127 fail every test, so a word ends at a non-ASCII character.
bool FNameChar(char c) { return c == '_' || (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z'); }

// The word the snippet is typed over: the selection's text on one line, else the identifier at
// the caret; blanks collapsed, trailing ones cut, at most 255 characters.
void CurrentWordAt(Doc* pdoc, const Sel* psel, char* szOut)
{
    szOut[0] = 0;
    if (!pdoc || psel->lnFirst < 0 || psel->lnFirst >= pdoc->cln)
        return;
    Sln sln;
    DocFetchLine(pdoc, psel->lnFirst, &sln);
    int a = std::min<int>(psel->ichFirst, sln.cch), b;
    // A selection over several lines takes the other branch: the identifier around its start is
    // used, not the selected text.
    if (psel->fExtended && psel->lnLast == psel->lnFirst) {
        b = std::min<int>(psel->ichLim, sln.cch);
    } else {
        b = a;
        while (a > 0 && FNameChar(sln.rgch[a - 1]))
            --a;
        while (b < sln.cch && FNameChar(sln.rgch[b]))
            ++b;
    }
    int cch = 0;
    for (int i = a; i < b && cch < 255; ++i) {
        char c = sln.rgch[i] == '\t' ? ' ' : sln.rgch[i];
        // A blank is dropped at the start or after another blank. "  a", tab, blank, "b " becomes
        // "a b " here, and the loop below cuts the last blank.
        if (c == ' ' && (cch == 0 || szOut[cch - 1] == ' '))
            continue;
        szOut[cch++] = c;
    }
    while (cch > 0 && szOut[cch - 1] == ' ')
        --cch;
    szOut[cch] = 0;
}

// The text holds "$name$" for the variable, case ignored.
bool FTextHasVar(Doc* pdoc, const char* szName)
{
    // Only the document's line is lowered, not the name, so callers must pass szName in small
    // letters.
    std::string s = std::string("$") + szName + "$";
    for (int32_t ln = 0; ln < pdoc->cln; ++ln) {
        Sln sln;
        DocFetchLine(pdoc, ln, &sln);
        std::string line(sln.rgch, sln.cch);
        for (char& c : line)
            c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
        if (line.find(s) != std::string::npos)
            return true;
    }
    return false;
}

}  // namespace

// ---- The table ----

namespace SnippetVars {

void Init()
{
    for (int i = 0; i < cSnippetVars; ++i)
        rgidSorted[i] = i;
    // Only the identifiers are sorted; rgVar stays in place, so identifiers keep their meaning.
    std::sort(rgidSorted, rgidSorted + cSnippetVars,
              [](int a, int b) { return CompareNameSz(rgVar[a].name, rgVar[b].name) < 0; });
    wchar_t wsz[257];
    DWORD cch = 257;
    szUserName[0] = 0;
    if (::GetUserNameW(wsz, &cch)) {
        char sz[1024];
        if (::WideCharToMultiByte(CP_UTF8, 0, wsz, -1, sz, sizeof sz, nullptr, nullptr))
            snprintf(szUserName, sizeof szUserName, "%s", sz);
    }
    // Set even when the user name could not be read: the name then stays empty and later calls do
    // not try again.
    fVarsReady = true;
}

int IdOfName(const char* szName)
{
    // FExpandSnippetVar comes through here before it reads szUserName, so the user name is filled
    // in even if nobody called Init first.
    EnsureVars();
    auto skip = [](const char* sz) {
        while (*sz == '_')
            ++sz;
        return sz;
    };
    // Underscores are skipped on both sides, so "__file" finds "file". Those inside a name still
    // count: "fileno_path" does not find "file_no_path".
    for (int id = 0; id < cSnippetVars; ++id)
        if (FEqualSzNoCase(skip(rgVar[id].name), skip(szName)))
            return id;
    return -1;
}

int IdOfIndex(int i)
{
    EnsureVars();
    return i >= 0 && i < cSnippetVars ? rgidSorted[i] : -1;
}

const char* SzName(int id) { return id >= 0 && id < cSnippetVars ? rgVar[id].name : ""; }
const char* SzDescription(int id) { return id >= 0 && id < cSnippetVars ? rgVar[id].description : ""; }
void SetClockForTest(void (*pfn)(SYSTEMTIME*, SYSTEMTIME*)) { pfnClock = pfn; }

}  // namespace SnippetVars

// ---- Expansion ----

bool FExpandSnippetVar(const char* szName, char* szOut, Doc* pdoc, LnIch pos, const char* szCurrentWord)
{
    szOut[0] = 0;
    int id = SnippetVars::IdOfName(szName);
    // The selection may span lines and cannot go through a 256-byte buffer, so it is refused here
    // and FExpandSnippetVars pastes it as a document.
    if (id < 0 || id == idSnippetVarSelection)
        return false;
    char szPath[256] = "";
    if (pdoc && id >= 1 && id <= 3)
        GetDocPath(pdoc, szPath);
    // A document without a file has no path to give.
    bool fFile = szPath[0] && (ChDriveOfPath(szPath) || (szPath[0] == '\\' && szPath[1] == '\\'));
    SYSTEMTIME stLocal, stUtc;
    switch (id) {
    case 0: strcpy(szOut, "$"); break;
    case 1:
        if (fFile)
            strcpy(szOut, szPath);
        break;
    case 2:
        if (fFile) {
            strcpy(szOut, szPath);
            // pdoc cannot be null here: fFile needs a path, and the path is read only when there
            // is a document.
            if (pdoc->iproj >= 0)
                MakeProjRelativePath(pdoc->iproj, szOut);
        }
        break;
    case 3:
        if (fFile) {
            char szDir[256];
            SplitPath(szPath, szDir, szOut);
        }
        break;
    case 4: snprintf(szOut, 256, "%s", szCurrentWord ? szCurrentWord : ""); break;
    // The result is still true with an empty value, so the marker disappears from the text instead
    // of staying as a placeholder.
    case 5: break;   // the parsers keep no return type text in the symbol list
    case 6: CurrentName(pdoc, pos, setEnclosing, szOut); break;
    case 7: CurrentName(pdoc, pos, setGeneral, szOut); break;
    case 8: NeighbourName(pdoc, pos, setGeneral, true, szOut); break;
    case 9: NeighbourName(pdoc, pos, setGeneral, false, szOut); break;
    case 10: CurrentName(pdoc, pos, setNamespace, szOut); break;
    case 11: NeighbourName(pdoc, pos, setNamespace, true, szOut); break;
    case 12: NeighbourName(pdoc, pos, setNamespace, false, szOut); break;
    case 13: CurrentName(pdoc, pos, setPackage, szOut); break;
    case 14: NeighbourName(pdoc, pos, setPackage, true, szOut); break;
    case 15: NeighbourName(pdoc, pos, setPackage, false, szOut); break;
    case 16: CurrentName(pdoc, pos, setFunction, szOut); break;
    case 17: NeighbourName(pdoc, pos, setFunction, true, szOut); break;
    case 18: NeighbourName(pdoc, pos, setFunction, false, szOut); break;
    case 19: CurrentName(pdoc, pos, setType, szOut); break;
    case 20: NeighbourName(pdoc, pos, setType, true, szOut); break;
    case 21: NeighbourName(pdoc, pos, setType, false, szOut); break;
    case 22: strcpy(szOut, szUserName); break;
    default:
        // Identifiers 23 to 28 are two groups of three, local then UTC. UTC_time is 27: at least
        // 26, so UTC, and (27 - 23) % 3 = 1, so the time.
        GetClock(&stLocal, &stUtc);
        {
            const SYSTEMTIME& st = id >= 26 ? stUtc : stLocal;
            int kind = (id - 23) % 3;   // date, time, year
            if (kind == 2)
                snprintf(szOut, 256, "%4u", static_cast<unsigned>(st.wYear));
            else
                FormatDate(st, kind == 1, szOut);
        }
        break;
    }
    return true;
}

bool FExpandSnippetVars(Doc* pdoc, Car* pcar, Doc* pdocSel, const char* szCurrentWord)
{
    // Taken before the edit opens, so that the end of the function can tell whether this call
    // added exactly one undo record.
    int cUndoBefore = CUndoRecords(pdoc);
    int iUndoBefore = IUndoOf(pdoc);
    if (!FDocBeginEdit(pdoc))
        return false;
    // The range's end moves with each replacement, while ln and ich are the point the search
    // resumes from. The start in *pcar stays fixed.
    int32_t lnEnd = pcar->lnLast;
    int32_t ichEnd = pcar->ichLim;
    int32_t ln = pcar->lnFirst;
    int32_t ich = pcar->ichFirst;
    int cReplaced = 0;
    // A missing or empty selection text leaves "$selection$" in the document, where it serves as a
    // placeholder to fill.
    bool fSelUsable = pdocSel && pdocSel->cln > 0 && !(pdocSel->cln == 1 && CchLineOfDoc(pdocSel, 0) == 0);
    for (;;) {
        Sel sel{};
        if (FindPatternInRange(pdoc, szPlaceholderPattern, ln, ich, lnEnd, ichEnd, true, rexOwn, true, false, &sel) != 1)
            break;
        // A match outside the range, or before the resume point, ends the loop; the second test
        // also keeps the search from going backwards and repeating.
        if (sel.lnFirst > lnEnd || (sel.lnFirst == lnEnd && sel.ichFirst >= ichEnd) || sel.lnFirst < ln ||
            (sel.lnFirst == ln && sel.ichFirst < ich))
            break;
        int cchMatch = sel.ichLim - sel.ichFirst;
        // A longer match is stepped over whole. What passes leaves at most 252 name characters,
        // which fit szName with their terminator.
        if (sel.lnLast != sel.lnFirst || cchMatch >= 255) {
            ln = sel.lnLast;
            ich = sel.ichLim;
            continue;
        }
        Sln sln;
        DocFetchLine(pdoc, sel.lnFirst, &sln);
        char szName[256];
        // Leaves out both dollars: "$date$" is 6 characters, so 4 are copied from the second one
        // on.
        memcpy(szName, sln.rgch + sel.ichFirst + 1, static_cast<size_t>(cchMatch - 2));
        szName[cchMatch - 2] = 0;
        bool fOnEndLine = sel.lnFirst == lnEnd;
        if (!FEqualSzNoCase(szName, "selection")) {
            char szValue[256];
            if (!FExpandSnippetVar(szName, szValue, pdoc, LnIch{sel.lnFirst, sel.ichFirst}, szCurrentWord)) {
                // No variable: it stays, as a placeholder, and the search goes on after it.
                ln = sel.lnFirst;
                // Resumes behind the closing dollar, which therefore cannot open another name: in
                // "$x$file$" the rest, "file$", is no match.
                ich = sel.ichLim;
                continue;
            }
            // The value goes in whole when the line has room for it, else as much as fits.
            int cchValue = static_cast<int>(strlen(szValue));
            // The room is what the line may hold less what stays on it. If the other text is 3
            // characters short of cchSlnMax, an 8-character value is cut to 3.
            cchValue = std::max(0, std::min(cchValue, cchSlnMax - (sln.cch - cchMatch)));
            SlnReplace(&sln, sel.ichFirst, cchMatch, szValue, cchValue);
            if (!FDocReplaceLine(pdoc, sel.lnFirst, &sln))
                break;
            // Only a change on the last line shifts the end column. With the end at 20, "$year$"
            // (6 characters) replaced by four digits moves it to 18.
            if (fOnEndLine)
                ichEnd += cchValue - cchMatch;
            ++cReplaced;
            ln = sel.lnFirst;
            ich = sel.ichFirst + cchValue;
            continue;
        }
        if (!fSelUsable) {
            ln = sel.lnFirst;
            ich = sel.ichLim;
            continue;
        }
        int32_t clnBefore = pdoc->cln;
        Sel selDst = sel;
        selDst.doc = pdoc;
        selDst.flags = 0;
        selDst.sw = nullptr;
        Sel selOut = selDst;
        // Range characters behind the marker on the last line, measured before the paste because
        // their columns change with it.
        int cchAfterMatch = fOnEndLine ? ichEnd - sel.ichLim : 0;
        if (!FPasteDoc(pdocSel, &selDst, true, true, &selOut))
            break;
        ++cReplaced;
        int32_t clnAdded = pdoc->cln - clnBefore;
        if (clnAdded > 0 || selOut.lnLast != selOut.lnFirst) {
            lnEnd += clnAdded;
            if (fOnEndLine)
                ichEnd = selOut.ichLim + cchAfterMatch;
        } else if (fOnEndLine) {
            ichEnd += (selOut.ichLim - selOut.ichFirst) - cchMatch;
        }
        // Resuming behind the pasted text keeps "$name$" sequences in the user's own selection
        // from being expanded.
        ln = selOut.lnLast;
        ich = selOut.ichLim;
    }
    pcar->lnLast = lnEnd;
    pcar->ichLim = ichEnd;
    pcar->fExtended = !(pcar->lnFirst == lnEnd && pcar->ichFirst == ichEnd);
    // Every break above also arrives here, so the edit opened at the start gets its matching end
    // even after a refused replacement.
    if (!FDocEndEdit(pdoc))
        return false;
    // Nothing replaced: the step this expansion recorded goes again, and only that one (inside
    // an outer edit, or when an empty edit records nothing, there is none to take back).
    if (cReplaced == 0 && CUndoRecords(pdoc) == cUndoBefore + 1 && IUndoOf(pdoc) == iUndoBefore + 1)
        FUndo(pdoc);
    return true;
}

bool FFindNextPlaceholder(Doc* pdoc, int32_t ln, int32_t ich, Car* pcar)
{
    if (!pdoc || ln < 0 || ln >= pdoc->cln)
        return false;
    Sel sel{};
    // The search is bound to this one line, from ich to its end. *pcar is written only on success,
    // so callers must not read it after false.
    if (FindPatternInRange(pdoc, szPlaceholderPattern, ln, std::max(ich, 0), ln, ichCarEol, true, rexOwn, true, false,
                           &sel) != 1 ||
        sel.lnFirst != ln)
        return false;
    *pcar = Car{ln, ln, sel.ichFirst, sel.ichLim, 1};
    return true;
}

bool FInsertSnippetDoc(Doc* pdoc, Sw* psw, Sel* psel, Doc* pdocText, bool fStartOnNewLine)
{
    if (!pdoc || !psw || !psel || !pdocText)
        return false;
    psel->doc = pdoc;
    Doc* pdocSel = nullptr;
    // The selection must be copied before the paste replaces it. The copy is made only when the
    // text asks for it; if copying fails, pdocSel is null and the marker stays as a placeholder.
    if (FTextHasVar(pdocText, "selection")) {
        pdocSel = PdocNew("$temp");
        if (pdocSel) {
            pdocSel->flags |= fDocHidden | fDocNoSave | fDocScratch;
            if (psel->fExtended && !FCopySelToDoc(pdocSel, psel)) {
                DocFree(pdocSel, true);
                pdocSel = nullptr;
            }
        }
    }
    char szWord[256] = "";
    // Read now, because the paste changes the line the word stands on.
    if (FTextHasVar(pdocText, "current_word"))
        CurrentWordAt(pdoc, psel, szWord);
    bool fSmart = fStartOnNewLine && FUseSmartPaste(pdoc);
    if (fStartOnNewLine || fSmart)
        pdocText->flags |= fDocFinalEol;
    // The paste and the expansion are one step for the user's undo.
    if (!FDocBeginEdit(pdoc)) {
        if (pdocSel)
            DocFree(pdocSel, true);
        return false;
    }
    Sel selOut = *psel;
    bool fOk = FPasteDoc(pdocText, psel, fSmart, true, &selOut);
    Car car = selOut;
    if (fOk)
        fOk = FExpandSnippetVars(pdoc, &car, pdocSel, szWord);
    // FDocEndEdit must stand first: with the operands swapped, a failed paste would skip the call
    // and leave the edit open.
    fOk = FDocEndEdit(pdoc) && fOk;
    // The copy has to live until the expansion has pasted from it. pdocText is not freed here and
    // stays with the caller.
    if (pdocSel)
        DocFree(pdocSel, true);
    if (!fOk)
        return false;
    SwUpdate(psw);
    // The first placeholder left in the inserted text is selected.
    Car carPh{};
    bool fFound = false;
    // Goes line by line because FFindNextPlaceholder looks at one line. Starting at car.ichFirst
    // on the first line passes over dollar names in text that stood before the insertion.
    for (int32_t ln = car.lnFirst; ln <= car.lnLast && ln < pdoc->cln && !fFound; ++ln) {
        if (!FFindNextPlaceholder(pdoc, ln, ln == car.lnFirst ? car.ichFirst : 0, &carPh))
            continue;
        // A placeholder at or behind the end belongs to older text: with the insertion ending at
        // column 12, a "$x$" at column 15 is not selected.
        if (ln == car.lnLast && carPh.ichFirst >= car.ichLim)
            break;
        fFound = true;
    }
    if (!fFound) {
        // With nothing to fill, the caret goes to the end of the inserted text and the flag is
        // cleared, which ends any field stepping from an earlier snippet.
        int32_t lnEnd = std::min(car.lnLast, pdoc->cln - 1);
        SwSetSel(psw, lnEnd, car.ichLim, lnEnd, car.ichLim);
        psw->grf &= ~fSwSnippetFields;
        return true;
    }
    SwSetSel(psw, carPh.lnFirst, carPh.ichFirst, carPh.lnFirst, carPh.ichLim);
    SwEnsurePosVisible(psw, carPh.lnFirst, carPh.ichFirst);
    psw->grf |= fSwSnippetFields | fSwPlaceholderSel;
    return true;
}

int CmdExpandTextVariables(int icmd)
{
    if (icmd != 794)
        return 0;
    Sw* psw = PswCurrent();
    if (!psw || !psw->pdoc)
        return 0;
    Doc* pdoc = psw->pdoc;
    Car car = psw->sel;
    if (!psw->sel.fExtended) {
        // Without a selection the whole document is the range. The initialiser takes both lines
        // first, then both columns.
        car = Car{0, pdoc->cln - 1, 0, CchLineOfDoc(pdoc, pdoc->cln - 1), 1};
    }
    // ichCarEol only marks the line's end. The expansion adds to and subtracts from this column,
    // so it needs the real length.
    if (car.ichLim >= ichCarEol)
        car.ichLim = CchLineOfDoc(pdoc, car.lnLast);
    // With no selection document and an empty word, "$selection$" stays in the text while
    // "$current_word$" is replaced by nothing.
    FExpandSnippetVars(pdoc, &car, nullptr, "");
    SwSetSel(psw, car.lnFirst, car.ichFirst, car.lnFirst, car.ichFirst);
    SwEnsurePosVisible(psw, car.lnFirst, car.ichFirst);
    return 0;
}
