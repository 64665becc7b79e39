// swmdi.h: the set of open source windows as a whole: the current window, bringing documents to
// the front, showing and hiding all windows, captions and window numbers, and the windows'
// states and layouts in the workspace file. The record and its two lists are sw.h's.
//
// Per-document window state, 48 bytes (all little-endian 32-bit words):
//   0 top line (-1: the document has no window)   4 horizontal scroll   8 the selection (40 bytes)
// A selection in 40 bytes: lnFirst, lnLast, ichFirst, ichLim, fExtended, document number,
// flags, window number, xLeft, xRight. The numbers are the file's own (0 none).
//
// Window layout record, 152 bytes, one per MDI window, least recently used first, then a record
// whose first word is 0:
//   0 window number (1..n per write)  4 document number (the workspace's)  8 partner  12 link
//   16 normal rectangle (4 words)  32 symbol pane width  36 own background colour  40 xText
//   44 dxMargin  48 the selection (40 bytes)  88 lnTop  92 xScroll  96 flags (fLayXxx)
//   100 symbol pane state  104 symbol pane settings (32 bytes)  136 overview pane width (u16)
//   138 14 zero bytes
#pragma once
#include "display/sw.h"
#include "doc/sel.h"
#include <cstdint>

struct Doc;

// ---- Lists and queries ----
Sw*  PswFirst();                       // head of the all-windows list (newest first)
Sw*  PswCurrent();                     // the current window (head of the most-recently-used list)
Sw*  SwFindByDoc(Doc* pdoc);           // first window on it in most-recently-used order, or null
bool FDocHasWindow(Doc* pdoc);         // any window of the all-windows list shows it
int  CSwOnDoc(Doc* pdoc);              // MDI windows on it
Sw*  SwFindByCaption(const char* sz);
Sw*  SwFirstOtherMdi(Sw* psw);
Sw*  SwNextMdi(Sw* psw);
Sw*  SwNextMdiMru(Sw* psw);
bool FSwUnobscured(Sw* psw);
void SwClearVisited();
void SwSetPartner(Sw* psw, Sw* pswOther);
void SwForgetPartner(Sw* psw);
void DestroyDocWindows(Doc* pdoc);
void HoldActivation();
void ReleaseActivation();
void HoldScroll();
void ReleaseScroll();
bool FScrollHeld();
// A record made outside SwNew (a caller's own, zero-filled apart from what it sets) joins the
// all-windows list and becomes current; SwRemoveWindow takes it out of both lists again.
void SwAddWindow(Sw* psw);
void SwRemoveWindow(Sw* psw);
// SwMoveToFront: a listed window moves to the head of the most-recently-used list, an unlisted
// one is pushed there.
void SwMoveToFront(Sw* psw);
void SwLeaveMru(Sw* psw);              // out of the most-recently-used list only
bool FSwListed(Sw* psw);               // still in the all-windows list (not freed)

// ---- Current window and showing documents ----
void SwActivate(Sw* psw);
void SetCurSw(Sw* psw);                // null: no current window
// Brings the document forward at ln (-1: where it is), making a window when it has none; the
// window shown, null when none could be made.
Sw*  SwShowDoc(Doc* pdoc, int32_t ln);
Sw*  SwShowDocAtPos(Doc* pdoc, int32_t ln, int32_t ich);
// Shows the document with the caret at (ln, ich); false when no window could show it.
bool SwShowDocSetCaret(Doc* pdoc, int32_t ln, int ich);
void SwHideAll();
void SwShowAll();
// Test seam: whether the editor counts as the foreground application (null: ask the system).
void SetSwForegroundForTest(int f);   // -1 ask, 0 background, 1 foreground

// ---- Repainting and captions ----
void SwRefreshAll(bool fPanes);
void SwRefreshAllAndPanes();
void SwRefreshDoc(Doc* pdoc);
void SwUpdateCaptions(Doc* pdoc);
void SwUpdateAllCaptions();
// Captions of documents whose modified or read-only state changed since they were last shown (idle).
void SwUpdateChangedCaptions();
// Redraws the frame with every child at once; the window list and tabs learn of it.
void SwRepaintFrame();
void SwRenumber(bool fRetitle);

// ---- Workspace ----
constexpr uint32_t cbSwDocState = 48;
constexpr uint32_t cbSwLayout = 152;
constexpr int      cswLayoutMax = 2000;   // pairs one read keeps
// SwLayoutRec::grf.
constexpr uint32_t fLayMaximized = 0x1;
constexpr uint32_t fLayMinimized = 0x2;
constexpr uint32_t fLaySymPane = 0x4;
constexpr uint32_t fLayHBar = 0x8;
constexpr uint32_t fLaySymbolWindow = 0x10;
constexpr uint32_t fLayVertBar = 0x20;
constexpr uint32_t fLayOwnBack = 0x80;
constexpr uint32_t fLayOutlineMarks = 0x100;
constexpr uint32_t fLayOverviewPane = 0x200;
struct SwLayoutRec {
    uint32_t idSw;            // window number, 0 = end record
    uint32_t idDoc;           // document number
    uint32_t idPartner;
    uint32_t idLink;
    RECT     rcNormal;
    int32_t  dxSymPane;
    uint32_t crOwnBack;
    int32_t  xText;
    int32_t  dxMargin;
    int32_t  rgwSel[10];
    int32_t  lnTop;
    int32_t  xScroll;
    uint32_t grf;             // fLayXxx
    uint32_t symPaneState;
    uint8_t  rgbSymPane[32];
    uint16_t dxOvPane;
    uint8_t  rgbZero[14];
};
static_assert(sizeof(SwLayoutRec) == cbSwLayout);

// The workspace's numbering of its documents.
struct SwDocPair {
    uint32_t id;     // the document's number in the file
    Doc*     pdoc;   // the document it stands for
};
// State of the document's most recently used window (or top line -1 and zeros). False on a
// write or read error.
bool FWriteDocWindowState(Doc* pdoc, int fn);
// Top line -1 leaves the windows alone; else the most recently used window takes the state and
// every other window on the document is marked to be validated (SwValidateRestoredState).
bool FReadDocWindowState(Doc* pdoc, int fn);
void SwValidateRestoredState(Doc* pdoc);
// Every MDI window on a numbered document, least recently used first, then the end record.
bool FWriteWindowLayouts(int fn, const SwDocPair* rgpair, int cpair);
// Reads to the end record and makes the windows. 0 when the first pass fails (nothing made);
// a failure in the second pass keeps the windows made so far. *pcMade: windows made.
int  FReadWindowLayouts(int fn, const SwDocPair* rgpair, int cpair, uint32_t verWriter, int* pcMade);
extern bool fSwScrollLinked;   // the source windows scroll together

// Lines inserted at the current window's top line move the top along (lines elsewhere are
// SwOnLinesMoved's).
void SwAdjustScrollForLines(Doc* pdoc, int32_t ln, int32_t delta);
