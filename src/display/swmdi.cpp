// swmdi.cpp: the source-window list. Windows register here when they are created; the document
// notifications walk the windows that show the edited document.
#include "display/swmdi.h"
#include "toolbox/file.h"

namespace {

Sw* pswFirst;   // activation order: the first window is the current one

}  // namespace

Sw* PswFirst() { return pswFirst; }

Sw* SwFindByDoc(Doc* pdoc)
{
    for (Sw* psw = pswFirst; psw; psw = psw->next)
        if (psw->pdoc == pdoc)
            return psw;
    return nullptr;
}

bool FDocShownInWindow(Doc* pdoc) { return SwFindByDoc(pdoc) != nullptr; }

// The windows' line records come with the display; the list is empty until then, and a window
// that is not there has nothing to repaint or shift.
void RepaintDocLines(Doc* /*pdoc*/, int /*kind*/, int32_t /*lnFirst*/, int32_t /*lnLast*/) {}
void SwInvalidateDocLines(Doc* /*pdoc*/, int32_t /*lnFirst*/, int32_t /*lnLast*/) {}
void SwShiftLineRecords(Doc* /*pdoc*/, int32_t /*ln*/, int32_t /*delta*/) {}
void SwAdjustScrollForLines(Doc* /*pdoc*/, int32_t /*ln*/, int32_t /*delta*/) {}

bool SwWriteDocState(Doc* pdoc, int fn)
{
    int32_t rgw[cbSwDocState / 4] = {};
    rgw[0] = -1;
    // Windows record no top line or selection yet: a shown document saves as not shown.
    (void)pdoc;
    return FWriteFn(fn, rgw, sizeof rgw);
}

bool SwReadDocState(Doc* /*pdoc*/, int fn)
{
    int32_t rgw[cbSwDocState / 4];
    return FReadFn(fn, rgw, sizeof rgw);
}

void SwsResetTopLine(Doc* /*pdoc*/) {}
