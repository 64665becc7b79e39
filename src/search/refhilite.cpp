// refhilite.cpp: a symbol's references in the one document a source window shows, kept as
// highlight spans.
#include "search/refhilite.h"
#include "search/search.h"
#include "symbols/sad.h"
#include <algorithm>
#include <cstring>

// Turns a reference search limited to one document into highlight spans and keeps them in step
// with later edits. Collecting starts by emptying the old spans, and a failed insertion empties
// them again, so a failure leaves none. Line changes go through RefHilitesOnLinesMoved, which for
// a deletion first has RefHilitesDropLines remove the spans on the lost lines and then shifts
// those below.
bool FCollectRefHilites(const SadInfo* ptarget, Doc* pdoc, bool fInterruptible, RefHilites* pspans)
{
    pspans->spans.Empty();
    RefSearchOptions opt;
    InitRefSearchOptions(&opt);
    opt.pdoc = pdoc;
    SymbolRefList list;
    // A partial list would show some references and hide others: none rather than that.
    if (!FFindSymbolReferences(ptarget, fInterruptible, false, &opt, &list))
        return false;
    for (int i = 0; i < CSymbolRefs(&list); ++i) {
        const SymbolRef* pref = PsymrefAt(&list, i);
        RefHilite span{pref->ln, pref->ich, (int32_t)strlen(pref->szName), styleRefHighlight};
        if (!pspans->spans.PInsert(pspans->spans.count, 1, &span)) {
            pspans->spans.Empty();
            return false;
        }
    }
    return true;
}

void RefHilitesOnLinesMoved(RefHilites* pspans, int32_t at, int32_t delta)
{
    if (!pspans || delta == 0)
        return;
    // With at 10 and delta -3 the last line dropped is 10 + 3 - 1 = 12; 64-bit arithmetic keeps an
    // extreme delta from overflowing.
    if (delta < 0)
        RefHilitesDropLines(pspans, at, static_cast<int32_t>(std::min<int64_t>(int64_t{at} - delta - 1, INT32_MAX)));
    for (int i = 0; i < pspans->spans.count; ++i) {
        RefHilite* p = static_cast<RefHilite*>(pspans->spans.At(i));
        if (p->ln >= at)
            p->ln = static_cast<int32_t>(std::max<int64_t>(at, int64_t{p->ln} + delta));
    }
}

void RefHilitesDropLines(RefHilites* pspans, int32_t lnFirst, int32_t lnLast)
{
    if (!pspans)
        return;
    // Goes from the end, so a deletion shifts only spans already checked.
    for (int i = pspans->spans.count; i-- > 0;) {
        const RefHilite* p = PrefHiliteAt(pspans, i);
        if (p->ln >= lnFirst && p->ln <= lnLast)
            pspans->spans.Delete(i, 1);
    }
}
