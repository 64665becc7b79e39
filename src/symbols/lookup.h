// lookup.h: declaration lookup: the declarations a reference's qualified name can denote, from
// one symbol list, the open documents and the project sources, filtered and ranked by symbol-type
// weights; names known to be missing are remembered in a cache. UI thread only.
#pragma once
#include "symbols/tag.h"
#include <cstdint>

struct Doc;
struct Tgl;
struct Tll;
struct TagRef;

// Lookup flags: one word passed down every lookup operation.
constexpr uint32_t grfLookupSymbols = 0x1;          // search symbols and filter; else file names only
constexpr uint32_t grfLookupFilePath = 0x2;         // the name may be a file path
constexpr uint32_t grfLookupAlwaysPath = 0x10;      // always search the project symbol path
constexpr uint32_t grfLookupDirectives = 0x20;      // complete preprocessor directive names
constexpr uint32_t grfLookupNoOtherProjects = 0x80; // no imported libraries, symbol path or Base
constexpr uint32_t grfLookupInterruptible = 0x100;  // every loop gives up on pending input
constexpr uint32_t grfLookupNoFunctionScopes = 0x200;
constexpr uint32_t grfLookupContainerFallBack = 0x400;
constexpr uint32_t grfLookupQuiet = 0x800;
constexpr uint32_t grfLookupNotPathAlways = 0x2000; // AlwaysSearchProjectPath does not apply
constexpr uint32_t grfLookupNoCurrentProject = 0x8000;
constexpr uint32_t grfLookupNoDeclAtRef = 0x40000;
constexpr uint32_t grfLookupPaired = 0x80000;
constexpr uint32_t grfLookupAllLanguages = 0x100000;
constexpr uint32_t grfLookupNoOpenDocs = 0x200000;  // no open documents, no scope walk
constexpr uint32_t grfLookupAllCandidates = 0x400000;
constexpr uint32_t grfLookupCallConstant = 0x1000000;
constexpr uint32_t grfLookupParse = 0x2000000;      // parse documents first
constexpr uint32_t grfLookupFillResults = 0x10000000;
constexpr uint32_t grfMissingKey = 0xEFFDE2D1;      // the flags a missing-symbol entry is keyed by

// Location flag: the location was found by an interruptible lookup.
constexpr uint32_t fLocInterruptible = 0x10;

constexpr int cExactResultsMax = 50;    // one list's search stops at this many results
constexpr int cQualifierListsMax = 16;  // lists one qualifier leads to in one document, searched for a name
constexpr int cPrefixResultsMax = 300;
constexpr int cMissingCacheInitial = 1000;
constexpr int cMissingCacheMax = 4000;  // the cache is emptied when it holds this many

int WeightOfType(int tt);   // a lower weight ranks first; above 62: 10000
// Structure, Union, Class Placeholder, Package, Namespace and Imported Package count as Class,
// Class Template Placeholder as Class Template; any other type is itself.
int TypeClassOf(int tt);
// The order of a list of names being typed: name order, then region symbols and parameters
// last, then declarations without bodies last, then the weight.
int CompareLocForRank(const TagLoc* pa, const TagLoc* pb);

// ---- Advanced Options switches ----
extern bool CsTypeMappingOption;        // C# built-in type aliases (System.Int32 for "int" ...): on
extern bool MissingSymbolCacheOption;   // remember names that were not found: on
extern bool RelationCacheOption;        // keep built relation lists: on
extern bool ImportLookupOption;         // look names up through imported namespaces: on
extern bool KeepProjectsClosedOption;   // release projects opened for a lookup at once: off
extern bool CloseLookupDocsOption;      // close documents opened for a lookup at once: off
// (The symbol lookup caching switch is fLookupCaching, with the symbol lists.)

// ---- Searching ----
// qualName from the resolved container and the name (the container's levels, then the name as
// one level; ttContainer its type class), else the name split at its dots (ttContainer -1).
void TagRefSetQualName(TagRef* pref, const char* szName);
// Adds the declarations of the last level of qualName found in one list (and, for a qualified
// prefix, in its container's list). Stops at 50 results for an exact name, 300 for a prefix.
// False when interrupted, or when the result list cannot grow (the error stays pending).
bool TagRefSearchTgl(TagRef* pref, uint32_t grf, Tll* ptll, Tgl* ptgl);
// The missing-symbol cache, the open documents, then the project sources (the current project,
// imported libraries, the symbol path, the Base project). False on interruption, a failed
// project search or a result list that could not grow; a miss is cached only after a whole search.
bool FTagRefSearchSources(TagRef* pref, uint32_t grf, Tll* ptll);
// Each project named in the list (blanks, commas or semicolons between items, quotes around
// items with blanks; ".corproj" dropped), except the current project; one that cannot be opened
// is skipped quietly.
bool FTagRefSearchProjectList(TagRef* pref, uint32_t grf, Tll* ptll, const char* szList);
// The source a project search reads.
enum ProjSource { projsrcCurrent, projsrcListed, projsrcBase };
// Searches the symbol records of a project source into ptll (ProjSearchSymbols): the current
// project; a listed one named by szProject (a name in the project list or a path), opened
// read-only without alerts; the Base project. A project opened here is released afterwards and,
// unless KeepProjectsClosedOption, stays open in the background for the next lookup. The current
// project found in a list is not searched again. *pfOpened (may be null) says whether the
// project could be had; one that cannot is skipped, its error cleared. False only on
// interruption or a failed search.
bool FProjSourceSearch(TagRef* pref, uint32_t grf, Tll* ptll, ProjSource src, const char* szProject, bool* pfOpened);
int  CProjSourceSearches();   // how often a project source was asked, for the cache's callers to see
// The Base project's path: the projects folder's "Base\Base" when the folder "Base" there exists
// or can be made (kept from then on), else that folder's path, found again at every call.
void GetBaseProjectPath(char* szBuf);
// Opens the Base project read-only (alerts suppressed unless allowed): false, with nothing
// pending, when it cannot be opened. The caller releases it.
bool FOpenBaseProject(int32_t* piproj, bool fAlertsAllowed);
// Filters the results of a finished search (only with grfLookupSymbols): ranks a prefix list;
// for an exact name keeps the preferred kinds, the name's language family and the overloads
// taking cArgs arguments. False when interrupted.
bool FTagRefFilterResults(Tll* ptll, TagRef* pref, uint32_t grf, bool fAll, bool fInterruptible);
bool FTagRefRankPrefix(Tll* ptll, TagRef* pref, uint32_t grf, bool fInterruptible);

// ---- Missing-symbol cache (keyed by the qualified name, the flags and both masks, and with a
// reference, by where and how it asks: document, name position, language, container, case) ----
bool FMissingCacheHas(const char* szQualName, uint32_t grf, const Ttm* pttmPrefer, const Ttm* pttmAccept,
                      const TagRef* pref = nullptr);
void MissingCacheAdd(const char* szQualName, uint32_t grf, const Ttm* pttmPrefer, const Ttm* pttmAccept,
                     const TagRef* pref = nullptr);
// By the reversed name: true when present; *pi its index, or where it would go.
bool FMissingCacheSearch(const char* szReversed, uint32_t grf, const Ttm* pttmPrefer, const Ttm* pttmAccept, int* pi,
                         const TagRef* pref = nullptr);
bool FMissingCacheNew();   // false when out of memory (nothing is cached then)
void MissingCacheFree();
int  CMissingCacheEntries();

// ---- Small helpers ----
bool TagLocFromProjRecord(int32_t iproj, int32_t rn, TagLoc* ploc);   // false when it cannot be read
// The location's extent again from its document's list; false when the symbol is gone.
bool TagLocRefreshFromTgl(TagLoc* ploc, Doc* pdoc, bool fInterruptible);
bool FTllHasRealResult(const Tll* ptll);   // some result is neither a prototype nor external
int  TypeOfLastLoc(const Tll* ptll);       // -1 for an empty list
void TllDeleteAt(Tll* ptll, int i, int c);
bool FSadInfoEqual(const SadInfo* pa, const SadInfo* pb);   // levels, name and last instance
// Project, symbol record and file record ids equal or either -1, and the paths equal ignoring case.
bool FSadIdsMatch(const Sad* pa, const Sad* pb);
// Level counts, qualified names (with case) or the last level's instance differ.
bool FSadNameDiffers(const Sad* pa, const Sad* pb);
bool FSadDiffers(const Sad* pa, const Sad* pb);   // the name differs or the ids do not match
