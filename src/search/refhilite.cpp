// refhilite.cpp: a symbol's references in the one document a source window shows, kept as
// highlight spans.
#include "search/refhilite.h"
#include "search/search.h"
#include "symbols/sad.h"
#include <cstring>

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
