// deskgeom.h: the docking desktop's geometry over plain rectangles, apart from windows: gluing
// and snapping edges, where a dragged host would land in a dock zone, the free area of a zone,
// giving a removed host's space to its neighbours, pushing floating hosts aside, scaling docked
// hosts with their zone, resizing a host with its neighbours, and the zones' own rectangles.
// Everything is in one coordinate space chosen by the caller (screen pixels for hosts).
#pragma once
#include <windows.h>

namespace Desk {

// Sides and zone types share one numbering.
const int sideNone = -1, sideLeft = 0, sideTop = 1, sideRight = 2, sideBottom = 3;

// GlueRect modes and the edges it reports stuck.
const int glueOutside = 1, glueInside = 2;
const int glueTop = 1, glueLeft = 2, glueBottom = 4, glueRight = 8;

// Drag states.
const int dsNone = 0, dsFloat = 1, dsBeside = 2, dsDock = 3, dsKeepZone = 4, dsTab = 5;

// Moves *prc (size kept) so that its edges meet prcTarget's within d pixels: outside (glueOutside,
// beside the target) or inside (glueInside, along the target's own edges); only when the two,
// each grown by d, intersect. Returns the glue bits (glueTop...) of the edges that stuck.
int GlueRect(RECT* prc, const RECT* prcTarget, int mode, int d);

// The side of prcOther at which prcDragged sits, sideNone when they do not intersect.
int SideOf(const RECT* prcDragged, const RECT* prcOther);

// Closed overlap: a rectangle of no width still meets what touches it.
bool FRectsMeet(const RECT* pa, const RECT* pb);

// The free area of a zone's inner rectangle without the hosts in it, as at most cMax rectangles
// (bands from top to bottom, left to right within a band). Returns their number, 0 also when the
// area needs more than cMax.
const int cFreeRectsMax = 100;
int FreeRects(const RECT* prcInner, const RECT* rgrcHost, int cHost, RECT* rgrcOut, int cMax);

// What a zone is asked when a host is dragged over it.
struct ZoneProbe {
    int type;               // side numbering
    RECT rcInner;           // the zone's inner rectangle
    int thickness;          // the zone's current thickness across its axis
    int extentMax;          // DockExtentMax
    SIZE sizePref;          // the dragged host's preferred size
    RECT rcDragged;         // the dragged rectangle
    POINT pt;               // the cursor
    int q;                  // a quarter inch
    int d;                  // the snap distance
    SIZE sizeMin;           // the desk minimum
    const RECT* rgrcHost;   // the other visible hosts docked in the zone
    int cHost;
};

struct ZoneAnswer {
    bool fAccept;
    int state;              // dsDock or dsFloat
    int side;               // for a new column or row; sideNone otherwise
    RECT rcTarget;
    int iSplit;             // the host of rgrcHost that gives half of itself; -1 none
};

// The largest thickness a zone may reach by docking: left and right zones the client width less
// two inches less the opposite zone's width (at least 0), top and bottom half the client height.
int DockExtentMax(int type, const RECT* prcClient, int thicknessOpposite, int dpiX);

// The zone's answer to the dragged host at the cursor.
ZoneAnswer DragTest(const ZoneProbe& probe);
// Where in the zone the rectangle rc fits near the cursor: a free rectangle, half of a docked
// host, or floating over the zone when a third of rcDragged lies in it.
ZoneAnswer FitInZone(const ZoneProbe& probe, const RECT* prc);

// Gives the freed rectangle to the hosts (rgfVisible may be null: all) that share a full edge line
// with it, in at most 10 passes. Returns the part left free.
RECT RedistributeFreed(RECT rcFree, RECT* rgrcHost, const bool* rgfVisible, int cHost);

// Moves the hosts overlapping the dropped one rgrc[iDropped] off it, along y when fVertical,
// each kept within its own rgrcLimit (cut there, at least sizeMin). Returns how many moved.
int PushAside(RECT* rgrc, const RECT* rgrcLimit, int c, int iDropped, bool fVertical, SIZE sizeMin);

// A zone whose inner rectangle went from rcOld to rcNew: each visible host (rgfVisible) is scaled
// with it when fScale, hidden (rgfVisible cleared) when it would be thinner than q or the zone
// became empty, and its edges within q of the inner rectangle's are snapped onto them.
void ResizeZoneHosts(const RECT* prcOld, const RECT* prcNew, bool fScale, RECT* rgrcHost, bool* rgfVisible,
                     int cHost, int q);

// One host of a resize: its rectangle, its placement (a zone's number, -1 floating), whether
// shown, its size limits (0 in max: none) and, when docked, its zone's window rectangle.
struct SizingHost {
    RECT rc;
    int placement;
    bool fVisible;
    SIZE sizeMin, sizeMax;
    RECT rcZone;
};

// Host iHost takes *prcNew; the neighbours of the same placement touching a moved edge follow it
// (to depth 4). False, and rgrcPending untouched, when any of them would leave its zone or its
// limits; otherwise rgrcPending holds every host's new rectangle and rgfMoved which changed.
bool ApplySizing(const SizingHost* rghost, int cHost, int iHost, const RECT* prcNew, RECT* rgrcPending, bool* rgfMoved);

// An edge that may snap: a rectangle and whether it is met from outside (the frame: a left edge
// meets its right edge).
struct SnapCandidate {
    RECT rc;
    bool fOutside;
};
// The first candidate edge within d of x (a left edge when fLow, else a right one), in order;
// false and *pxOut = x when none.
bool SnapX(int x, bool fLow, const SnapCandidate* rgcand, int ccand, int d, int* pxOut);
bool SnapY(int y, bool fLow, const SnapCandidate* rgcand, int ccand, int d, int* pyOut);

// The proportional image of rc from rcFrom onto rcTo (rounded).
RECT MapRectProportional(const RECT* prc, const RECT* prcFrom, const RECT* prcTo);

// The four zones (side numbering) laid out over the client rectangle C: top and bottom of their
// current thickness across the full width, left and right between them, each clamped to
// [s, 75 percent of C].
void LayoutZoneRects(const RECT* prcClient, const int rgThickness[4], int s, RECT rgrcZone[4]);

// After the desk went from rcFrom to rcTo: every zone mapped proportionally, and one thinner than
// its minimum collapsed to a strip of s on its outer edge.
void MapZoneRects(RECT rgrcZone[4], const RECT* prcFrom, const RECT* prcTo, int dxZoneMin, int dyZoneMin, int s);

// The zone's rectangle after its splitter moved by delta, the zone never thinner than s.
RECT SplitterRect(int type, const RECT* prcZone, const RECT* prcClient, int delta, int s);

} // namespace Desk
