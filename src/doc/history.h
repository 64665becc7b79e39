// history.h: the navigation history, a ring of at most 100 places. Each place is a history mark
// (type 1) in its document's kind-1 list, so it moves with its line as the document is edited;
// the ring holds {document, mark id}. UI thread only.
#pragma once
#include "toolbox/plex.h"
#include <cstdint>

struct Doc;

constexpr int cHistoryMax = 100;

struct HistoryEntry {
    Doc*    doc;   // the document of the place
    int32_t id;    // its history mark's id
};

// The ring: a Plex whose eighth header word is the current index (-1 when empty).
struct HistoryRing : Plex {
    int32_t iCur;
    HistoryEntry* At(int i) const { return (HistoryEntry*)Plex::At(i); }
};

int  HistoryInit();          // 1, or 0 when the ring cannot be made
void HistoryFree();
HistoryRing* PhistoryRing(); // null before HistoryInit
// Nonzero when pushed, or skipped because the current entry is on that line already.
int  HistoryPush(Doc* pdoc, int32_t ln, int32_t ich);
void HistoryPushCurPos();    // the current window's caret, when there is a current window
// The valid entry found walking backwards (forwards) from the current index, which it becomes.
int  FHistoryCur(Doc** ppdoc, int32_t* pln, int32_t* pich);
int  FHistoryCurForward(Doc** ppdoc, int32_t* pln, int32_t* pich);
void HistoryGo(bool fSkipNear);
int  HistoryBack();          // 0
int  HistoryForward();       // 0, or 2 when no entry is found
void HistoryGoCurrent();
int  HistoryToggle();        // 0
void HistoryRemoveDoc(Doc* pdoc);
void HistoryDeleteAt(HistoryRing* pring, int index);
