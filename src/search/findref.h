// findref.h: the references of a symbol as other subsystems ask for them (the Context and
// Relation windows, reference highlighting, Smart Rename), and Smart Rename itself: a symbol
// renamed wherever a reference to it stands, every file opened before the first change. UI
// thread only.
#pragma once
#include "search/search.h"
#include <cstdint>

struct Doc;
struct SearchRun;
struct SearchOptions;
struct TagLoc;
struct TagRef;
struct ReplaceConfirmState;

// The references of the symbol into plistOut (appended): fBackground gives up on pending input
// (the partial list stays); fFilesOnly gives every location its file as container; pfilter null
// for the defaults (InitRefSearchOptions); szSkipPath, a file never searched, or null. False when
// interrupted, out of memory or for a name that cannot be searched.
bool FindReferences(const SadInfo* pinfo, bool fBackground, bool fFilesOnly, const RefSearchOptions* pfilter,
                    SymbolRefList* plistOut, const char* szSkipPath);
// The same into a new list (*pplistOut, the caller's to delete; null only when out of memory).
bool FindReferencesList(const SadInfo* pinfo, bool fBackground, bool fFilesOnly, const RefSearchOptions* pfilter,
                        SymbolRefList** pplistOut, const char* szSkipPath);
// The references inside one document, every lexical filter of a reference search on.
bool FindReferencesInDoc(const SadInfo* pinfo, SymbolRefList* plistOut, Doc* pdoc, bool fBackground);

// The declaration a prototype, placeholder or external declaration stands for (the location itself
// for any other symbol). False only when interrupted or short of memory.
bool ResolveRefTarget(const SadInfo* pinfo, bool fBackground, SadInfo* pinfoOut);

// One location for a reference search or rename: when every location the lookup finds stands
// for the same target (a function's definition and its prototypes), that target without asking;
// else the lookup's one location (the chooser asks). False when nothing was found or the choice
// was cancelled (plocOut then carries fLocCancelled).
bool FLookupRefTarget(TagRef* pref, uint32_t grf, TagLoc* plocOut);
// The same for a bare name from the current document, saying "Symbol not found: %s" unless the
// choice was cancelled.
bool FLookupRefTargetByName(const char* szName, uint32_t grf, TagLoc* plocOut);

// What the last reference search did: files the list named, files the word index let through
// (read), files opened as documents, and reference checks (lookups) made.
struct RefSearchStats {
    int32_t cFilesListed, cFilesPassed, cFilesOpened, cLookups;
};
const RefSearchStats* PrefSearchStatsLast();

// ---- Smart Rename ----

constexpr int cmdSmartRename = 347;
int SmartRenameCmd(int icmd);
// The symbol named (an empty location with the name), started by name: 0 done, 2 cancelled or failed.
int SmartRenameName(const char* szName);
// ploc, the symbol's location (null or an empty one with fFromName); 0 done, 2 cancelled or failed.
int SmartRename(const TagLoc* ploc, bool fFromName);

// Replaces the references [iFirst, iEnd) of plist, all in pdoc and in order, by the run's
// replacement, inside one edit of the document. A reference whose line would pass the line limit
// stays and is counted in *pcTooLong. 1 done, 0 cancelled or failed.
int ReplaceAtLocations(SearchRun* prun, Doc* pdoc, const SymbolRefList* plist, int iFirst, int iEnd,
                       ReplaceConfirmState* pconfirm, int32_t* pcTooLong);


// Test seam: the rename's open of a file of this name (its last path component; null: none)
// fails as an open that could not read the file does.
void SetRenameOpenFailureForTest(const char* szFileName);
