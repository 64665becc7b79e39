// lbfilter.cpp: the list control's typed-text narrowing (prefix selection with a visible item
// window, fragment filtering with a filter list, the owner's hook), Search List and Copy List
// Items.
#include "toolbox/lbstate.h"
#include "toolbox/dlg.h"
#include "toolbox/dlgalert.h"
#include "toolbox/dlgutil.h"
#include "toolbox/erc.h"
#include "toolbox/lbsearch.h"
#include "toolbox/rex.h"
#include "toolbox/strings.h"
#include "toolbox/syllable.h"
#include "toolbox/util.h"
#include "toolbox/winuni.h"
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

bool fFilterFragments = true;
int32_t rexEngine = rexOwn;
// The Search List settings; the string itself is ListSearchPattern (kept in the workspace).
intptr_t fStartAtBeginning, fMatchCase, fRegex;
bool fSearchedOnce;

struct FilterEntry {
    int32_t item;
    int32_t score;   // bit 0 a fragment match; bits 1-5 the item's fragment count
};

// Texts that start a name: a letter or a digit of any script, or the underscore names may begin
// with (the prefix rules for a leading underscore need it to get that far).
bool FNameStart(const char* pch)
{
    unsigned char ch = static_cast<unsigned char>(*pch);
    if (ch < 0x80)
        return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_';
    wchar_t wsz[3] = {};
    int cch = static_cast<int>(PchNextUtf8(pch) - pch);
    int cwch = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, pch, cch, wsz, 2);
    if (cwch <= 0)
        return false;
    if (cwch == 2)
        return true;   // outside the basic plane: the type table has no entry for a surrogate pair
    WORD type = 0;
    return ::GetStringTypeW(CT_CTYPE1, wsz, 1, &type) && (type & (C1_ALPHA | C1_DIGIT));
}

bool FAllCapitals(const char* sz)
{
    bool fLetter = false;
    for (; *sz; ++sz) {
        if (*sz >= 'a' && *sz <= 'z')
            return false;
        fLetter |= *sz >= 'A' && *sz <= 'Z';
    }
    return fLetter;
}

// Prefix and filter texts: the display text, or the key text under option word 17.
int CchFilterText(LbState* pls, int item, char* sz)
{
    if (!pls->options.w[17])
        return CchLbItemText(pls, item, pls->rgcol[0].id, sz);
    memset(sz, 0, 256);
    LbNotify n = {};
    n.item = item;
    n.w[0] = (intptr_t)sz;
    n.w[1] = pls->rgcol[0].id;
    int cch = std::clamp(LbSend(pls, lbrKeyText, &n), 0, 255);
    sz[cch] = 0;
    return cch;
}

bool FBeginsNoCase(const char* szText, const char* szPrefix) { return ComparePrefixName(szPrefix, szText) == 0; }

const char* SkipUnderscores(const char* sz) { return sz + strspn(sz, "_"); }

bool FContains(const char* szText, const char* szFind, bool fCase)
{
    size_t cch = strlen(szFind);
    for (const char* p = szText; *p; ++p)
        if (fCase ? strncmp(p, szFind, cch) == 0 : _strnicmp(p, szFind, cch) == 0)
            return true;
    return false;
}

void ClearOwnerFilter(LbState* pls)
{
    if (!pls->fOwnerFilter)
        return;
    pls->fOwnerFilter = false;
    char sz[1] = "";
    LbNotify n = {};
    n.w[0] = (intptr_t)sz;
    n.w[1] = 0;
    LbSend(pls, lbrFilterText, &n);
}

void ShowAll(LbState* pls) { LbSetVisibleWindow(pls, 0, -1); }
void ShowAllDimmed(LbState* pls)
{
    ShowAll(pls);
    LbSetVisibleWindow(pls, 0, 0);
}

void SelectItemQuietly(LbState* pls, int item)
{
    int row = LbRowOfItem(pls, item);
    LbChangeSelection(pls, row, row, false, 0);
}

// First item in 0 .. count whose text is not below szText (ignoring case and leading
// underscores); -2 when input interrupted.
int LowerBound(LbState* pls, const char* szText, bool fInterruptible)
{
    char sz[256];
    int lo = 0, hi = pls->cItems;
    while (lo < hi) {
        if (FCheckInterruptIf(fInterruptible) || pls->fDestroyed)
            return -2;
        int mid = lo + (hi - lo) / 2;
        CchFilterText(pls, mid, sz);
        if (ComparePrefixName(szText, sz) > 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// The searches run over the items, not the rows: the rows shown stay until the work is done, so
// an interrupted search leaves them as they were.
bool FPrefixSelect(LbState* pls, const char* szText, int flags)
{
    bool fInterruptible = !(flags & 4);
    if (!*SkipUnderscores(szText)) {
        ShowAll(pls);
        LbChangeSelection(pls, -1, -1, false, 0);
        return true;
    }
    int first = LowerBound(pls, szText, fInterruptible);
    if (first == -2)
        return false;
    char sz[256];
    if (first >= pls->cItems || (CchFilterText(pls, first, sz), !FBeginsNoCase(sz, szText))) {
        if (pls->fDestroyed)
            return false;
        ShowAllDimmed(pls);
        LbChangeSelection(pls, -1, -1, false, 0);
        return true;
    }
    int end;
    if (flags & 1) {
        const char* szBare = SkipUnderscores(szText);
        end = first;
        for (int c = 0; end < pls->cItems; ++end, ++c) {
            if (c % 50 == 49 && FCheckInterruptIf(fInterruptible))
                return false;
            CchFilterText(pls, end, sz);
            if (_stricmp(SkipUnderscores(sz), szBare) != 0 && end > first)
                break;
        }
    } else {
        char szNext[256];
        snprintf(szNext, sizeof szNext, "%s", szText);
        size_t cch = strlen(szNext);
        if ((unsigned char)szNext[cch - 1] == 0xFF)
            end = pls->cItems;
        else {
            szNext[cch - 1] = (char)((unsigned char)szNext[cch - 1] + 1);
            end = LowerBound(pls, szNext, fInterruptible);
            if (end == -2)
                return false;
        }
        end = std::max(end, first + 1);
    }
    if (pls->fDestroyed)
        return false;
    ShowAll(pls);
    LbSetVisibleWindow(pls, first, end);
    int chosen = first;
    bool fUnderscore = szText[0] == '_';
    if ((flags & 2) || fUnderscore || FMixedCase(szText) || FAllCapitals(szText)) {
        size_t cch = strlen(szText);
        int sameCase = -1, underscored = -1;
        for (int item = first; item < end && item < first + 50; ++item) {
            CchFilterText(pls, item, sz);
            if (strcmp(sz, szText) == 0) {
                sameCase = item;
                break;
            }
            if (sameCase < 0 && strncmp(sz, szText, cch) == 0)
                sameCase = item;
            if (fUnderscore && underscored < 0 && _strnicmp(sz, szText, cch) == 0)
                underscored = item;
        }
        chosen = sameCase >= 0 ? sameCase : underscored >= 0 ? underscored : first;
    }
    if (pls->fDestroyed)
        return false;
    SelectItemQuietly(pls, chosen);
    return true;
}

// A filter over many rows gives way to input in every phase, not only while it reads: about a
// millisecond of work lies between two checks, and an interrupted filter leaves the rows as they
// were (the caller filters again with the text it then has).
const int cSortRun = 1024;       // kept rows sorted whole before the merges
const int cMergeSlice = 8192;    // entries merged between checks
const int cCopySlice = 65536;    // entries copied or compared between checks

struct Kept {
    FilterEntry e;
    const char* text;   // in the filter's text store
};

// The kept rows' texts, in blocks that never move, so a growing store copies nothing.
class KeptTexts {
public:
    const char* SzAdd(const char* sz, size_t cch)
    {
        if (cbFree_ < cch + 1) {
            size_t cb = std::max(cbBlock, cch + 1);
            blocks_.emplace_back(new char[cb]);
            pchFree_ = blocks_.back().get();
            cbFree_ = cb;
        }
        char* pch = pchFree_;
        memcpy(pch, sz, cch);
        pch[cch] = 0;
        pchFree_ += cch + 1;
        cbFree_ -= cch + 1;
        return pch;
    }

private:
    static constexpr size_t cbBlock = 1 << 20;
    std::vector<std::unique_ptr<char[]>> blocks_;
    char* pchFree_ = nullptr;
    size_t cbFree_ = 0;
};

// Prefix matches first, then fragment matches by fewer fragments, then by name.
bool FKeptBefore(const Kept& a, const Kept& b)
{
    if (a.e.score != b.e.score)
        return a.e.score < b.e.score;
    return CompareNameSz(a.text, b.text) < 0;
}

// A stable merge sort in slices with a check between them; false when input interrupted (the
// order is then of no use). Owners' rows mostly come in name order, so ordered runs and ordered
// pairs of runs are only copied.
bool FSortKept(std::vector<Kept>& kept, bool fInterruptible)
{
    size_t n = kept.size();
    for (size_t lo = 0; lo < n; lo += cSortRun) {
        if (FCheckInterruptIf(fInterruptible))
            return false;
        auto first = kept.begin() + lo, last = kept.begin() + std::min(n, lo + cSortRun);
        if (!std::is_sorted(first, last, FKeptBefore))
            std::stable_sort(first, last, FKeptBefore);
    }
    if (n <= (size_t)cSortRun)
        return true;
    std::vector<Kept> other(n);
    Kept* src = kept.data();
    Kept* dst = other.data();
    for (size_t width = cSortRun; width < n; width *= 2) {
        int cUntilCheck = 1;
        for (size_t lo = 0; lo < n; lo += 2 * width) {
            size_t mid = std::min(n, lo + width), hi = std::min(n, lo + 2 * width);
            bool fInOrder = mid == hi || !FKeptBefore(src[mid], src[mid - 1]);
            for (size_t a = lo, b = mid, k = lo; k < hi; ++k) {
                if (--cUntilCheck == 0) {
                    if (FCheckInterruptIf(fInterruptible))
                        return false;
                    cUntilCheck = cMergeSlice;
                }
                if (fInOrder)
                    dst[k] = src[k];
                else if (a < mid && (b == hi || !FKeptBefore(src[b], src[a])))
                    dst[k] = src[a++];
                else
                    dst[k] = src[b++];
            }
        }
        std::swap(src, dst);
    }
    if (src != kept.data())
        kept.swap(other);
    return true;
}

// Installs entries as the rows, with chosen as the selected entry; the same list in the same
// order changes nothing. False when input interrupted first: the rows are then as they were,
// and ppl is freed either way. After the last check the rows change at once.
bool FInstallFilter(LbState* pls, Plex* ppl, int chosen, bool fInterruptible)
{
    bool fSame = pls->fFilter && pls->pplFilter && pls->pplFilter->count == ppl->count;
    for (int i = 0; i < ppl->count && fSame; ++i) {
        if (i % cCopySlice == 0 && FCheckInterruptIf(fInterruptible)) {
            FreeHpl(ppl);
            return false;
        }
        fSame = ((FilterEntry*)PInPl(ppl, i))->item == ((FilterEntry*)PInPl(pls->pplFilter, i))->item;
    }
    if (fSame) {
        FreeHpl(ppl);
        return true;
    }
    if (FCheckInterruptIf(fInterruptible) || pls->fDestroyed) {
        FreeHpl(ppl);
        return false;
    }
    ShowAll(pls);
    FreeHpl(pls->pplFilter);
    pls->pplFilter = ppl;
    pls->fFilter = true;
    EmptyPl(pls->pplSel);
    pls->cRows = ppl->count;
    pls->topRow = 0;
    LbChangeSelection(pls, chosen, chosen, false, 0);
    LbLayout(pls);
    ::InvalidateRect(pls->hwnd, nullptr, FALSE);
    return true;
}

// 1 done, 0 interrupted, -1 the text has no fragments.
int FragmentFilter(LbState* pls, const char* szText, int flags)
{
    bool fInterruptible = !(flags & 4);
    SyllableSet* psetTyped = new SyllableSet;
    SyllableSet* psetItem = new SyllableSet;
    KeptTexts texts;
    std::vector<Kept> kept;
    int result = 1;
    if (SplitIntoSyllables(szText, psetTyped) == 0)
        result = -1;
    else {
        char szFirst[256];
        GetSyllable(psetTyped, 0, szFirst);
        char sz[256];
        for (int item = 0; item < pls->cItems; ++item) {
            if (item % 50 == 0 && FCheckInterruptIf(fInterruptible)) {
                result = 0;
                break;
            }
            CchFilterText(pls, item, sz);
            if (pls->fDestroyed) {
                result = 0;
                break;
            }
            if (!FContains(sz, szFirst, false))
                continue;
            FilterEntry e = {item, 0};
            if (!FBeginsNoCase(sz, szText)) {
                int c = SplitIntoSyllables(sz, psetItem);
                if (!FMatchSyllables(psetTyped, psetItem))
                    continue;
                e.score = 1 | (std::min(c, 31) << 1);
            }
            kept.push_back({e, texts.SzAdd(sz, strlen(sz))});
        }
    }
    delete psetTyped;
    delete psetItem;
    if (result != 1)
        return result;
    if (kept.empty()) {
        ShowAllDimmed(pls);
        LbChangeSelection(pls, -1, -1, false, 0);
        return 1;
    }
    if (!FSortKept(kept, fInterruptible))
        return 0;
    Plex* ppl = HplNew(sizeof(FilterEntry), std::max<int>(100, (int)kept.size()), false);
    if (!ppl || !PInsertInPl(ppl, -1, (int)kept.size(), nullptr)) {
        // No room for the list: every row is shown instead.
        FreeHpl(ppl);
        ShowAll(pls);
        return 1;
    }
    for (size_t i = 0; i < kept.size(); ++i) {
        if (i % cCopySlice == 0 && FCheckInterruptIf(fInterruptible)) {
            FreeHpl(ppl);
            return 0;
        }
        *(FilterEntry*)PInPl(ppl, (int)i) = kept[i].e;
    }
    // The best of the first 50: exact, then prefix same case, any case, contained same case,
    // any case, else the first.
    size_t cch = strlen(szText);
    int best = 0, bestRank = 6;
    for (size_t i = 0; i < kept.size() && i < 50; ++i) {
        const char* t = kept[i].text;
        int rank = strcmp(t, szText) == 0 ? 0
                 : strncmp(t, szText, cch) == 0 ? 1
                 : _strnicmp(t, szText, cch) == 0 ? 2
                 : FContains(t, szText, true) ? 3
                 : FContains(t, szText, false) ? 4 : 5;
        if (rank < bestRank)
            best = (int)i, bestRank = rank;
        if (rank == 0)
            break;
    }
    return FInstallFilter(pls, ppl, best, fInterruptible) ? 1 : 0;
}

} // namespace

bool FLbFilterTextOf(LbState* pls, const char* szTextIn, int flags)
{
    LbHold hold(pls);
    char szText[256];
    snprintf(szText, sizeof szText, "%s", szTextIn ? szTextIn : "");
    for (size_t cch = strlen(szText); cch > 0 && (szText[cch - 1] == ' ' || szText[cch - 1] == '\t');)
        szText[--cch] = 0;
    bool fPrefix = pls->options.w[20] || !fFilterFragments;
    if (flags & 4)
        BeginNoInterrupt();
    else
        ClearInterrupt();
    bool fResult = true;
    const char* pch = szText;
    bool fDone = false;
    if (pls->options.w[19]) {
        LbNotify n = {};
        n.w[0] = (intptr_t)szText;
        n.w[1] = 1;
        int answer = LbSend(pls, lbrFilterText, &n);
        fDone = true;
        switch (answer) {
        case 0: fResult = false; break;
        case 2: pls->fOwnerFilter = true; break;
        case 3: break;
        case 4:
            pls->fOwnerFilter = false;
            ShowAll(pls);
            LbChangeSelection(pls, -1, -1, false, 0);
            break;
        case 5:
            pls->fOwnerFilter = false;
            ShowAllDimmed(pls);
            LbChangeSelection(pls, -1, -1, false, 0);
            break;
        case 6: fPrefix = true; fDone = false; break;
        default: fDone = false; break;
        }
    }
    if (!fDone && !pls->fDestroyed) {
        if (!pls->options.w[20] && (*pch == ' ' || *pch == '^')) {
            fPrefix = !fPrefix;
            ++pch;
        }
        if (strpbrk(pch, "*?/\\") || strstr(pch, ".."))
            fPrefix = true;
        if (FNameStart(pch)) {
            ClearOwnerFilter(pls);
            int r = -1;
            if (!fPrefix && strlen(pch) > 1)
                r = FragmentFilter(pls, pch, flags);
            if (r == -1)
                r = FPrefixSelect(pls, pch, flags) ? 1 : 0;
            fResult = r == 1;
        } else {
            ClearOwnerFilter(pls);
            ShowAll(pls);
            LbChangeSelection(pls, -1, -1, false, 0);
        }
    }
    if (flags & 4)
        EndNoInterrupt();
    return fResult && !pls->fDestroyed;
}

bool FLbFilterText(HWND hwnd, const char* szText, int flags)
{
    LbState* pls = PlsOf(hwnd);
    return pls ? FLbFilterTextOf(pls, szText, flags) : true;
}

bool FLbSelectFromWindowText(HWND hwnd, HWND hwndText, int flags)
{
    char sz[256] = "";
    if (hwndText)
        GetWindowTextUtf8(hwndText, sz, sizeof sz);
    return FLbFilterText(hwnd, sz, flags);
}

void LbSetSearchEngine(int engine) { rexEngine = ValidRexType(engine); }
int  LbSearchEngine() { return rexEngine; }
void LbSetFilterFragments(bool fOn) { fFilterFragments = fOn; }

// ---- Search List ----

namespace {

const int keySearchString = 100;

int32_t SearchListProc(DlgRunState* prs, int msg, int, intptr_t, intptr_t)
{
    if (msg == dlgmInit || msg == dlgmCommand) {
        DlgEnableItem(prs, dlgKeyOk, FDlgItemHasText(prs, keySearchString));
    }
    return 0;
}

const DlgItem rgitSearchList[] = {
    {0, 45, 1, 10, "OK", ditButton, 7, dlgKeyOk, 0, 0},
    {2, 45, 1, 10, "Cancel", ditButton, 2, dlgKeyCancel, 0, 0},
    {0, 2, 2, 40, "String to find in the list:", ditLabel, 0, 0, 0, 0},
    {1, 2, 1, 40, "", ditEdit, 0, keySearchString, 0, 255},
    {250, 2, 1, 25, "Start at Beginning", ditCheck, 0, 0, 0, 0},
    {350, 2, 1, 15, "Match Case", ditCheck, 0, 0, 0, 0},
    {350, 18, 1, 25, "Regular Expressions", ditCheck, 0, 0, 0, 0},
    {0, 0, 0, 0, nullptr, ditEnd, 0, 0, 0, 0},
};
const DlgTable dtSearchList = {0, 0, 550, 57, "Search List", SearchListProc, 2, 0, rgitSearchList};

const DlgItem rgitCopyList[] = {
    {0, 40, 1, 15, "OK", ditButton, 7, dlgKeyOk, 0, 0},
    {2, 40, 1, 15, "Cancel", ditButton, 2, dlgKeyCancel, 0, 0},
    {0, 0, 0, 0, nullptr, ditRadioGroup, 0, 0, 0, 0},
    {0, 3, 1, 35, "Copy all items", ditRadio, 0, 0, 0, 0},
    {1, 3, 1, 35, "Copy selected item(s)", ditRadio, 0, 0, 0, 0},
    {0, 0, 0, 0, nullptr, ditEnd, 0, 0, 0, 0},
};
const DlgTable dtCopyList = {0, 0, 450, 57, "Copy List Items", nullptr, 2, 0, rgitCopyList};

} // namespace

void LbSearchList(LbState* pls, bool fAlwaysAsk)
{
    LbHold hold(pls);
    HWND hwnd = pls->hwnd;
    if (fAlwaysAsk || !fSearchedOnce || !ListSearchPattern[0]) {
        char sz[256];
        snprintf(sz, sizeof sz, "%s", ListSearchPattern);
        intptr_t values[] = {(intptr_t)sz, fStartAtBeginning, fMatchCase, fRegex};
        int key = DlgRun(&dtSearchList, sizeof dtSearchList, values);
        if (pls->fDestroyed || key != dlgKeyOk || !sz[0])
            return;
        snprintf(ListSearchPattern, sizeof ListSearchPattern, "%s", sz);
        fStartAtBeginning = values[1] != 0, fMatchCase = values[2] != 0, fRegex = values[3] != 0;
    }
    fSearchedOnce = true;
    REX* prex = nullptr;
    int r = FNewRex(rexEngine, ListSearchPattern, fRegex != 0, !fMatchCase, false, &prex);
    if (r != 1) {
        if (r == -1)
            ErcAlertPending();
        delete prex;
        return;
    }
    int start = 0;
    if (!(fAlwaysAsk && fStartAtBeginning)) {
        // The row after the current one; after the last row the walk starts over at the first,
        // so a match on the last row does not find itself again.
        int cur = LbRowOfItem(pls, LbCurItem(pls));
        start = cur >= 0 && pls->cRows > 0 ? (cur + 1) % pls->cRows : 0;
    }
    BeginWaitCursor();
    ResetCancelKeys();
    int found = -1;
    char sz[256];
    for (int i = 0; i < pls->cRows; ++i) {
        if (i % 100 == 99 && FUserCancel())
            break;
        int row = (start + i) % pls->cRows;
        int item = LbItemOfRow(pls, row);
        if (item < 0)
            continue;
        int cch = CchLbItemText(pls, item, pls->rgcol[0].id, sz);
        if (pls->fDestroyed)
            break;
        SetRexIch(prex, 0);
        if (FMatchRex(prex, sz, cch)) {
            found = row;
            break;
        }
    }
    EndWaitCursor();
    delete prex;
    if (pls->fDestroyed || !::IsWindow(hwnd))
        return;
    if (found >= 0)
        LbChangeSelection(pls, found, found, true, 0);
    else
        AlertInfo("Not found in list: \"%s\"", ListSearchPattern);
}

// ---- Copy List Items ----

void LbCopyListItems(LbState* pls)
{
    LbHold hold(pls);
    HWND hwnd = pls->hwnd;
    bool fSelected = false;
    if (pls->options.w[7] && pls->pplSel->count > 0) {
        intptr_t values[] = {pls->pplSel->count > 1 ? 1 : 0};
        if (DlgRun(&dtCopyList, sizeof dtCopyList, values) != dlgKeyOk || pls->fDestroyed)
            return;
        fSelected = values[0] == 1;
    }
    std::vector<int32_t> items;
    if (fSelected) {
        Plex* ppl = HplCopy(pls->pplSel, cbPlexHeader);
        if (!ppl)
            return;
        items.assign((int32_t*)PInPl(ppl, 0), (int32_t*)PInPl(ppl, 0) + ppl->count);
        FreeHpl(ppl);
        std::sort(items.begin(), items.end());
    } else {
        items.reserve(pls->cRows);
        for (int r = 0; r < pls->cRows; ++r) {
            int item = LbItemOfRow(pls, r);
            if (item >= 0)
                items.push_back(item);
        }
    }
    if (items.size() > 500 && !FAlertYesNo("OK to copy all %d items?", (int)items.size()))
        return;
    if (pls->fDestroyed)
        return;
    // The whole text first: a list that goes or an owner that fails leaves the clipboard as it was.
    std::string text;
    char sz[256];
    for (int32_t item : items) {
        if (pls->options.w[8]) {
            int level = LbLevel(pls, item);
            text.append(level, '\t');
        }
        int cch = CchLbItemText(pls, item, pls->rgcol[0].id, sz);
        if (pls->fDestroyed)
            return;
        // A NUL inside would end the clipboard text there, losing the rows after it.
        text.append(sz, strnlen(sz, cch));
        text.append("\r\n");
    }
    if (::IsWindow(hwnd))
        FSetClipboardText(hwnd, text.data(), (int)text.size(), true);
}
