// swedit.cpp: the window calls of the typing and paste code.
#include "display/swedit.h"
#include "display/sw.h"
#include "commands/cmdhandlers.h"
#include "doc/car.h"
#include "doc/doc.h"
#include "doc/docfetch.h"
#include "lang/tokline.h"
#include "toolbox/sound.h"
#include <algorithm>

namespace {
// Answers the typing and paste code's questions about a source window, by passing them on, giving
// a fixed reply or, for the bottom line, working it out from the painted rows or the text area.
constexpr int32_t clnRowsDefault = 30;
}  // namespace

int32_t SwBottomLine(Sw* psw)
{
    if (!psw)
        return 0;
    if (psw->crow > 0)
        return std::max(psw->lnTop, LnAfterLastRow(psw) - 1);
    int32_t crow = clnRowsDefault;
    if (psw->hwnd && psw->rcText.bottom > psw->rcText.top)
        crow = std::max<int32_t>(1, (psw->rcText.bottom - psw->rcText.top) / DySwLine(psw));
    return psw->lnTop + crow - 1;
}

void SwHighlightRefsAtCaret(Sw* psw) { FSwHighlightRefs(psw, grfRefHiliteInterruptible); }
void SwEndTypingState(Sw* /*psw*/, int /*flag*/) {}
bool FSwCanEditLine(Sw* /*psw*/, int32_t /*ln*/) { return true; }
bool FSwLeadByteAt(Sw* /*psw*/, int32_t /*ln*/, int /*ich*/, unsigned char /*b*/) { return false; }
bool FSwMdiPlain(Sw* psw) { return FSwPlainMdi(psw); }
bool FSwInSnippetMode(Sw* psw) { return psw && (psw->grf & fSwSnippetFields); }

