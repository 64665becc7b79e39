// cond.cpp: parse conditions.
#include "lang/cond.h"
#include "doc/doc.h"
#include "lang/langbase.h"
#include "project/project.h"
#include "symbols/tgl.h"
#include "toolbox/file.h"
#include "toolbox/stl.h"
#include "toolbox/stlmult.h"
#include "toolbox/strings.h"
#include "toolbox/xmldoc.h"
#include <cstdio>
#include <cstring>

// Holds named parse conditions with their values, globally and per project, and picks the set in
// force while text is parsed. Lists stay sorted by case-sensitive name because lookups rely on
// that order, and each set has a change count that tells when its hashed snapshot is stale.
// FBeginConditions selects a set into condActive, merging a project's defines with the global ones
// when its list is empty, and EndConditions releases it. After a change, ConditionsChanged empties
// the project lists, so the next outermost FBeginConditions builds them again.
CondSet condGlobal = {};
// Borrows its list from condGlobal or a project's set, so it must not be freed through this
// variable.
CondSet condActive = {};
// Nesting depth of FBeginConditions; the set is chosen when it goes from 0 to 1.
int cCondActive = 0;

namespace {

void SortCond(Stl* stl)
{
    if (stl)
        SortStlByNameCase(stl);
}

// 1 and the index of the name, or 0 and its insertion index.
int FFindCond(const Stl* stl, const char* szName, int* pi)
{
    return FFindSzInSortedStlCase(stl, szName, pi);
}

bool FPutCond(Stl* stl, const char* szName, const char* szValue)
{
    int i;
    bool fFound = FFindCond(stl, szName, &i);
    // Inserting at the found index keeps the order and pushes an old entry to i + 1, where it is
    // deleted. If the insertion fails, the old value survives.
    if (!FInsertSzPairInStl(stl, i, szName, CondKindOfValue(szValue), szValue, 0))
        return false;
    if (fFound)
        DeleteFromStl(stl, i + 1);
    return true;
}

}  // namespace

// Compares the exact text, so "00" and " 0" are condkOther, not condkZero.
int CondKindOfValue(const char* szValue)
{
    if (!szValue || !*szValue)
        return condkEmpty;
    if (strcmp(szValue, "0") == 0)
        return condkZero;
    if (strcmp(szValue, "-1") == 0)
        return condkMinus;
    return condkOther;
}

// Not a full inverse of CondKindOfValue: "5" is condkOther and comes back as "1".
const char* SzValueOfCondKind(int kind)
{
    switch (kind) {
    case condkZero: return "0";
    case condkOther: return "1";
    case condkMinus: return "-1";
    default: return "";
    }
}

// Frees nothing. With cchg 1 and cchgSnap 0 the snapshot starts out stale, so the first
// GetCondSnapshot computes it.
void ZeroCondSet(CondSet* pcs)
{
    memset(pcs, 0, sizeof(*pcs));
    pcs->cchg = 1;
}

bool FInitCondSet(CondSet* pcs, bool fBuiltins)
{
    // The old list is freed first, so pcs must be zeroed or hold a valid list on entry.
    FreeHstl(pcs->stl);
    ZeroCondSet(pcs);
    pcs->stl = HstlNew(10);
    if (!pcs->stl)
        return false;
    if (fBuiltins) {
        static const char* const rgsz[][2] = {{"BOGUS", "0"}, {"NEVER", "0"}, {"0", "0"}, {"1", "1"}};
        for (const auto& pair : rgsz)
            if (!FInsertSzPairInStl(pcs->stl, -1, pair[0], CondKindOfValue(pair[1]), pair[1], 0))
                return false;
        // The pairs were appended in table order; lookups need them sorted.
        SortCond(pcs->stl);
    }
    return true;
}

bool FInitGlobalConditions() { return FInitCondSet(&condGlobal, true); }

void ClearCondSet(CondSet* pcs)
{
    FreePhstl(&pcs->stl);
    ++pcs->cchg;
}

// Keeps the list object for reuse, where ClearCondSet gives it up.
void EmptyCondSet(CondSet* pcs)
{
    if (pcs->stl)
        EmptyStl(pcs->stl);
    ++pcs->cchg;
}

// The copy is made before the destination is touched, so a failure leaves it unchanged. The
// destination must not own a list, as its pointer is overwritten. Its change count carries on from
// its own value, not the source's.
bool FCopyCondSet(const CondSet* pcsSrc, CondSet* pcsDst)
{
    Stl* stl = pcsSrc->stl ? HstlCopy(pcsSrc->stl) : nullptr;
    if (pcsSrc->stl && !stl)
        return false;
    uint32_t cchg = pcsDst->cchg;
    memset(pcsDst, 0, sizeof(*pcsDst));
    pcsDst->stl = stl;
    pcsDst->cchg = cchg + 1;
    return true;
}

// Takes ownership of stl and records its snapshot under the present change count. It does not
// raise the count, so a caller that changes the content must do so first.
void SetCondList(CondSet* pcs, Stl* stl)
{
    if (pcs->stl != stl)
        FreeHstl(pcs->stl);
    pcs->stl = stl;
    HashStlParts(stl, pcs->rgSnap);
    pcs->cchgSnap = pcs->cchg;
}

void GetCondSnapshot(CondSet* pcs, uint32_t rgw[8])
{
    // Hashing waits until someone asks, so a run of changes costs one pass. A set without a list
    // gives eight zero words.
    if (pcs->cchgSnap != pcs->cchg) {
        if (pcs->stl)
            HashStlParts(pcs->stl, pcs->rgSnap);
        else
            memset(pcs->rgSnap, 0, sizeof(pcs->rgSnap));
        pcs->cchgSnap = pcs->cchg;
    }
    memcpy(rgw, pcs->rgSnap, sizeof(pcs->rgSnap));
}

// A null or empty value is stored as a defined but empty condition, unlike FSetConditionInList,
// which removes the name.
bool FSetCondition(CondSet* pcs, const char* szName, const char* szValue)
{
    if (!pcs->stl && !(pcs->stl = HstlNew(10)))
        return false;
    if (!FPutCond(pcs->stl, szName, szValue ? szValue : ""))
        return false;
    ++pcs->cchg;
    return true;
}

void RemoveCondition(CondSet* pcs, const char* szName)
{
    int i;
    if (pcs->stl && FFindCond(pcs->stl, szName, &i)) {
        DeleteFromStl(pcs->stl, i);
        ++pcs->cchg;
    }
}

// False covers both an unknown name and one with an empty value; szValue is "" in either case. The
// name "0" is answered without a list.
bool FCondValue(const Stl* stl, const char* szName, char* szValue)
{
    szValue[0] = 0;
    if (strcmp(szName, "0") == 0) {
        strcpy(szValue, "0");
        return true;
    }
    int i;
    if (!stl || !FFindCond(stl, szName, &i))
        return false;
    MsleParts parts;
    if (GetMslePartsAt(stl, i, &parts) < 2)
        return false;
    // The value carries its length in the first byte, at most 255, so szValue needs 256 bytes with
    // the terminator.
    const unsigned char* st = StOfMslePart(parts.rgpPart[1]);
    memcpy(szValue, st + 1, st[0]);
    szValue[st[0]] = 0;
    return st[0] > 0;
}

bool FSetConditionInList(Stl* stl, const char* szName, const char* szValue)
{
    if (!stl || !szName || !*szName)
        return false;
    char sz[256];
    snprintf(sz, sizeof(sz), "%s", szValue ? szValue : "");
    int cch = static_cast<int>(strlen(sz));
    // Trailing blanks are cut before the value is judged: "1 " is stored as "1", and a value of
    // blanks alone removes the name.
    while (cch > 0 && (sz[cch - 1] == ' ' || sz[cch - 1] == '\t'))
        sz[--cch] = 0;
    if (!cch) {
        int i;
        if (FFindCond(stl, szName, &i))
            DeleteFromStl(stl, i);
        return true;
    }
    // With just the list in hand no change count is raised; the caller has to announce the change.
    return FPutCond(stl, szName, sz);
}

void MergeCondList(CondSet* pcs, const Stl* stlPairs)
{
    if (!pcs->stl && !(pcs->stl = HstlNew(10)))
        return;
    for (int i = 0; stlPairs && i < stlPairs->count; ++i) {
        char szName[256], szValue[256];
        GetSzPairFromStl(stlPairs, i, szName, nullptr, szValue, nullptr);
        // A name present in both lists takes the value from stlPairs.
        FPutCond(pcs->stl, szName, szValue);
    }
    ++pcs->cchg;
}

// ---- XML ----

void WriteCondSetXml(CondSet* pcs, XmlNode* pnodeParent, const char* szElement)
{
    XmlNode* pnode = pnodeParent->AddChild(szElement);
    XmlNode* pdefs = pnode ? pnode->AddChild("Defines") : nullptr;
    if (!pdefs)
        return;
    for (int i = 0; pcs->stl && i < pcs->stl->count; ++i) {
        char szName[256], szValue[256];
        GetSzPairFromStl(pcs->stl, i, szName, nullptr, szValue, nullptr);
        XmlNode* pdef = pdefs->AddChild("define");
        if (!pdef)
            return;
        pdef->FAddAttr("id", szName);
        pdef->FAddAttr("value", szValue);
    }
}

void WriteParseConditionsXml(CondSet* pcs, XmlNode* pnodeParent) { WriteCondSetXml(pcs, pnodeParent, "ParseConditions"); }

bool FReadCondSetXml(CondSet* pcs, const XmlNode* pnodeParent, const char* szElement, bool fMerge)
{
    const XmlNode* pnode = pnodeParent ? pnodeParent->FindChild(szElement) : nullptr;
    if (!pnode)
        return false;
    // Entries are gathered in a separate list, so running out of memory while reading leaves the
    // set's own list as it was.
    Stl* stl = HstlNew(10);
    bool fOk = stl != nullptr;
    const XmlNode* pdefs = pnode->FindChild("Defines");
    for (const XmlNode* p = pdefs ? pdefs->firstChild : nullptr; fOk && p; p = p->next) {
        if (!p->name || strcmp(p->name, "define") != 0)
            continue;
        char szName[256], szValue[256];
        if (!p->FGetAttr("id", szName, 255) || !szName[0])
            continue;
        if (!p->FGetAttr("value", szValue, 255))
            szValue[0] = 0;
        // Kept sorted while reading, so that a name given twice replaces its first entry.
        fOk = FPutCond(stl, szName, szValue);
    }
    if (!fOk) {
        FreeHstl(stl);
        ++pcs->cchg;
        return false;
    }
    // Without a list to merge into, the new one is adopted whole, as in a plain replacement.
    if (fMerge && pcs->stl) {
        MergeCondList(pcs, stl);
        FreeHstl(stl);
    } else {
        FreeHstl(pcs->stl);
        pcs->stl = stl;
        ++pcs->cchg;
    }
    SortCond(pcs->stl);
    return true;
}

bool FReadParseConditionsXml(CondSet* pcs, const XmlNode* pnodeParent, bool fMerge)
{
    return FReadCondSetXml(pcs, pnodeParent, "ParseConditions", fMerge);
}

bool FReadCondSetFromFile(CondSet* pcs, Fn fn)
{
    // The header is 15 words: change count, a nonzero mark when a list follows, the snapshot's
    // count, 8 snapshot words from offset 12 and 4 reserved ones from 44, ending at 60.
    uint8_t rgb[60];
    if (!FReadFn(fn, rgb, sizeof(rgb)))
        return false;
    auto word = [&](int off) { uint32_t w; memcpy(&w, rgb + off, 4); return w; };
    Stl* stl = nullptr;
    if (word(4) != 0) {
        stl = HstlReadFromFile(fn);
        if (!stl)
            return false;
    }
    FreeHstl(pcs->stl);
    pcs->cchg = word(0);
    pcs->stl = stl;
    pcs->cchgSnap = word(8);
    for (int i = 0; i < 8; ++i)
        pcs->rgSnap[i] = word(12 + 4 * i);
    for (int i = 0; i < 4; ++i)
        pcs->rgReserved[i] = word(44 + 4 * i);
    // Entries of earlier writers may lack their value text: rebuilt from the kind.
    for (int i = 0; stl && i < stl->count; ++i) {
        MsleParts parts;
        if (GetMslePartsAt(stl, i, &parts) >= 2)
            continue;
        char szName[256];
        int32_t kind = 0;
        GetStlSzAndValue(stl, i, szName, &kind);
        if (FInsertSzPairInStl(stl, i, szName, kind, SzValueOfCondKind(kind), 0))
            DeleteFromStl(stl, i + 1);
    }
    // Raises the restored count past the saved one: a set saved with both counts at 7 now has 8
    // against 7, so its snapshot is computed again.
    ++pcs->cchg;
    return true;
}

// ---- The active set ----

void SetGlobalConditions(CondSet* pcs)
{
    // condGlobal takes over the caller's list, which the caller must not free; passing the list it
    // already holds must not free it.
    if (condGlobal.stl != pcs->stl)
        FreeHstl(condGlobal.stl);
    condGlobal = *pcs;
    ConditionsChanged(&condGlobal);
}

void ConditionsChanged(CondSet* pcs)
{
    if (pcs)
        ++pcs->cchg;
    EmptyAllProjectConditions();
    for (Doc* pdoc = pdocFirst; pdoc; pdoc = pdoc->next) {
        if (pdoc->flags & (fDocClip | fDocHidden | fDocScratch))
            continue;
        // Marks the state stale just where the language uses the preprocessor, since conditions
        // affect no other text.
        if (pdoc->tgl && FLangCPreprocessor(pdoc->ilang))
            TglSetState(pdoc->tgl, tglStaleState);
    }
}

bool FBeginConditions(int32_t iproj)
{
    // A nested call keeps the set already chosen and ignores its own iproj.
    if (cCondActive++ > 0)
        return true;
    CondSet* pcsProj = iproj >= 0 ? PcondsetOfProj(iproj) : nullptr;
    if (pcsProj && pcsProj->stl && pcsProj->stl->count > 0) {
        condActive = *pcsProj;
        return true;
    }
    if (pcsProj && iprojCurrent >= 0) {
        const Stl* stlOwn = StlProjDefines(iproj);
        Stl* stl = stlOwn ? HstlCopy(stlOwn) : HstlNew(10);
        bool fOk = stl != nullptr;
        for (int i = 0; fOk && condGlobal.stl && i < condGlobal.stl->count; ++i) {
            char szName[256];
            GetStlSz(condGlobal.stl, i, szName);
            int j;
            // The project's own defines are in the list first, so a global condition is added just
            // for a missing name: DEBUG 1 in the project beats DEBUG 0 globally. Index j keeps the
            // list sorted.
            if (!FFindCond(stl, szName, &j))
                fOk = FInsertStleFrom(stl, j, condGlobal.stl, i) != 0;
        }
        if (!fOk) {
            FreeHstl(stl);
            // Undoes the count taken on entry, so a caller that gets false must not call
            // EndConditions.
            --cCondActive;
            return false;
        }
        // Raised before SetCondList, which records the snapshot under the new count.
        ++pcsProj->cchg;
        SetCondList(pcsProj, stl);
        condActive = *pcsProj;
        return true;
    }
    condActive = condGlobal;
    return true;
}

void EndConditions()
{
    if (cCondActive <= 0)
        return;
    // Drops the borrowed pointer without freeing it; the global or project set still owns the
    // list.
    if (--cCondActive == 0)
        condActive.stl = nullptr;
}

void EmptyProjectConditions(int32_t iproj)
{
    if (CondSet* pcs = PcondsetOfProj(iproj))
        EmptyCondSet(pcs);
}

void EmptyAllProjectConditions()
{
    for (int32_t iproj = 0; iproj < cProjSlots; ++iproj)
        EmptyProjectConditions(iproj);
}

// Returns the first character after the number, or pch itself when none fits. The hexadecimal
// prefix must be passed already, since 'x' stops the scan. The form is not checked: "1.2.3" is
// taken whole.
const char* PchScanNumber(const char* pch, int radix)
{
    const char* p = pch;
    for (;; ++p) {
        char ch = *p;
        if (ch >= '0' && ch <= '9') {
            if (radix == 8 && ch > '7')
                break;
            continue;
        }
        if (radix == 16 && ((ch | 0x20) >= 'a' && (ch | 0x20) <= 'f'))
            continue;
        if (radix == 10 && ch == '.')
            continue;
        if (radix == 10 && (ch == 'e' || ch == 'E')) {
            // A sign belongs to the number just after the exponent letter: in "1e+5" this steps
            // onto '+', and the loop then moves to '5'. In "1+5" the scan stops at '+'.
            if (p[1] == '+' || p[1] == '-')
                ++p;
            continue;
        }
        break;
    }
    return p;
}
