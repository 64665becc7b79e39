// swcon.h: the Context window's adaptor of source windows: the symbol at or around the current
// window's caret, looked up with parsing suspended and interruptible by input. The last
// reference is kept so that asking again for the same symbol costs nothing; the base-structure
// follow-up runs at most every 500 ms. UI thread only.
#pragma once
#include "search/detailpal.h"
#include "symbols/tagsel.h"

class DetConSw : public DetailContext {
public:
    DetConSw();
    bool GetLocations(Tll* ptll) override;
    void OnDocClosing(Doc* pdoc) override;   // forgets the kept reference of that document
    bool FUpdateDue() override;

    // 1 when locations were found (the list emptied first).
    bool FLookupRef(TagRef* pref, Tll* ptll);
    bool FLookupRefNoParse(TagRef* pref, Tll* ptll);
    // A line of a search-results document: its source link's target.
    bool FSearchResultContext(Doc* pdoc, int32_t ln, Tll* ptll);

    uint32_t grfRequest = 0;    // its 0x1 bit goes into a looked-up location's flag 0x10
    bool     fFull = false;     // lookup mode of the running request
    bool     fQuick = false;
    TagRef   trefLast;          // the last reference looked up
    bool     fBaseFailed = false;
    bool     fShownIsBase = false;   // what this adaptor delivered last is a base structure
    DWORD    tickCreated;
    DWORD    tickLast;          // the last successful lookup
};

DetConSw* PdetconSw();   // the Context window's adaptor, null without a Context window
void SetDetConSw(DetConSw* p);

// Test seam: lookups made (full, quick and base-structure), for telling a repeated request from a new one.
int CDetConSwLookups();
