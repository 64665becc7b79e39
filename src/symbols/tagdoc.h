// tagdoc.h: located documents: finding or opening a location's document and bringing the
// location in line with the document's current symbol list, the project behind a location's
// project id, and small helpers on locations. UI thread only.
//
// A location may be older than its document: the user edited the file, or the project's records
// were made before the file last changed. Loading re-reads the location from the symbol list
// whenever the list may know better, and keeps its lines inside the document.
#pragma once
#include "symbols/tag.h"
#include <cstdint>

struct Doc;
struct SymRec;

// A location found by a background lookup (fLocInterruptible, lookup.h) loads quietly.
// SadInfo flag: the symbol's file is never opened for a location.
constexpr uint16_t fSadiNoOpen = 0x10;

extern const char szUnableToOpen[];   // "Unable to open \"%s\"."

// Finds or opens the location's document and brings the location up to date; true when its first
// line and name line lie inside the document. A document opened here sets fLocOpenedDoc; a
// failed load closes it again and leaves the bit clear. Quiet (no message) during background
// work and for fLocInterruptible; otherwise a file that cannot be opened alerts szUnableToOpen.
bool FTagLocLoadDoc(TagLoc* ploc);
// Brings the location in line with its document when that is open (bound to ploc->doc); true
// when nothing stands in the way, also when the document is not open.
bool FTagLocSyncDoc(TagLoc* ploc, bool fInterruptible);
// The document's symbol list made current where parsing is allowed, and the location re-read
// from it; false when the list or the symbol cannot be had.
bool FTagLocSyncWithTgl(TagLoc* ploc, Doc* pdoc, bool fInterruptible);

// The open project whose project-list record is projectId (the current project first); when none
// is open, the record's project is opened by its path and *pfOpened set (the caller releases it
// with ProjRelease). False, *piproj -1, when it cannot be found or opened.
bool IprojOfProjectId(int32_t projectId, int32_t* piproj, bool* pfOpened);

// The enclosing symbol of a located symbol; false, with *pout cleared, when there is none.
bool FSadInfoContainer(const SadInfo* pinfo, SadInfo* pout);
// A File location for one line of a document, named szName.
void TagLocOfDocLine(Doc* pdoc, int32_t ln, const char* szName, TagLoc* ploc);
void SadRemoveLastLevel(Sad* psad);
