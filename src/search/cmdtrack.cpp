// cmdtrack.cpp: the "Symbol Tracking Options" dialog.
#include "search/cmdtrack.h"
#include "search/detailpal.h"
#include "toolbox/dlg.h"

namespace {

constexpr int keyTrackGroup = 10, keyOff = 11, keySelected = 12, keyEnclosing = 13, keyComments = 14,
              keyStrings = 15, keyAnyFile = 16;

// Rows that carry a value take the slots of the values array in table order: the radio group
// first, then the three check boxes. Adding or moving such a row means changing the array in
// TrackingOptionsDialog to match. The order of the radios gives the group's number: Off is 0, the
// selected symbol 1, the enclosing function 2.
const DlgItem rgitTracking[] = {
    {0, 44, 1, 14, "OK", ditButton, difDefault | difEnds | difReadBack, dlgKeyOk, 0, 0},
    {2, 44, 1, 14, "Cancel", ditButton, difEnds, dlgKeyCancel, 0, 0},
    {4, 44, 1, 14, "Help", ditButton, 0, dlgKeyHelp, 0, 0},
    {0, 1, 5, 41, "Automatic Symbol Tracking", ditGroupBox, 0, 0, 0, 0},
    {0, 0, 0, 0, nullptr, ditRadioGroup, 0, keyTrackGroup, 0, 0},
    {1, 2, 1, 38, "&Off", ditRadio, 0, keyOff, 0, 0},
    {2, 2, 1, 38, "Track &selected symbol (i.e. under cursor)", ditRadio, 0, keySelected, 0, 0},
    {3, 2, 1, 38, "Track the &enclosing function or class.", ditRadio, 0, keyEnclosing, 0, 0},
    {5, 1, 5, 41, "Activate Tracking", ditGroupBox, 0, 0, 0, 0},
    {6, 2, 1, 38, "Inside of &comments", ditCheck, 0, keyComments, 0, 0},
    {7, 2, 1, 38, "Inside of s&tring constants", ditCheck, 0, keyStrings, 0, 0},
    {8, 2, 1, 38, "Inside all &file types (not just code files)", ditCheck, 0, keyAnyFile, 0, 0},
    {0, 0, 0, 0, nullptr, ditEnd, 0, 0, 0, 0},
};
const DlgTable dtTracking = {0, 0, 1000, 59, "Symbol Tracking Options", nullptr, dlgfCaption, 0, rgitTracking};

}  // namespace

int TrackingOptionsDialog(TrackingOptions* pto)
{
    // A tracktype outside 0 to 2 would match no radio button, so it opens as 1: a stored 7 shows
    // the selected symbol, and OK then stores 1. The flags are reduced to 0 or 1 for the check
    // boxes.
    intptr_t values[] = {pto->tracktype >= 0 && pto->tracktype <= 2 ? pto->tracktype : 1, pto->InComments != 0,
                         pto->InStrings != 0, pto->InAnyFile != 0};
    if (DlgRun(&dtTracking, sizeof dtTracking, values) != dlgKeyOk)
        return 2;
    pto->tracktype = (int32_t)values[0];
    pto->InComments = values[1] != 0;
    pto->InStrings = values[2] != 0;
    pto->InAnyFile = values[3] != 0;
    return 0;
}
