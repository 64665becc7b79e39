// cmdtrack.h: the "Symbol Tracking Options" dialog the Context window's options (and the Relation
// window's) run on their tracking fields. UI thread only.
#pragma once

struct TrackingOptions;

// Runs the dialog on a copy of *pto: on OK the copy goes back and the answer is 0, else 2.
int TrackingOptionsDialog(TrackingOptions* pto);
