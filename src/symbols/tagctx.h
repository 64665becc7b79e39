// tagctx.h: context lookup: a reference looked up the way the user means it where it stands.
// The qualifier is resolved into a container, "this" and "super" are recognised, the file's
// imports, Java's implicit java.lang, C# type aliases, constructors called by class name and
// constants standing for functions are followed; results come as a list, as one location (the
// "Multiple Locations" chooser asks when several remain), as a completion list, or for a bare
// name. Lookups nest (qualifier parts, constants, imports) at most eight deep. UI thread only.
#pragma once
#include "symbols/tag.h"
#include <cstdint>

struct TagRef;
struct Tll;
struct Tgl;
struct Doc;

// TagRef::flags recomputed at every scoped lookup.
constexpr uint32_t fRefPathName = 0x4;   // the name held dots and was normalised as a path
constexpr uint32_t fRefThis = 0x10;      // the name is the language's "this" word
constexpr uint32_t fRefSuper = 0x20;     // the name is the language's "super" word

// Location flags.
constexpr uint32_t fLocTakenUnasked = 0x20;   // one of several, taken without asking
constexpr uint32_t fLocAtRef = 0x800;         // found at the reference itself
constexpr uint32_t fLocCancelled = 0x1000;    // the user cancelled the choice
constexpr uint32_t fLocFromTemplateArg = 0x2000;

constexpr int cLookupNestMax = 8;
constexpr int cConstantStepsMax = 5;   // constants standing for constants are followed this far
constexpr int cchLookupTextMax = 79;   // a joined qualifier or a constant's value

// One location: the only result, or the first (marked) of several for a quiet or interruptible
// lookup, else the user's choice. False when nothing was found or the choice was cancelled
// (plocOut then carries fLocCancelled).
bool FTagRefLookupOne(TagRef* pref, uint32_t grf, TagLoc* plocOut);
// The location list, its current index the best; with grfLookupFillResults *pptll is the caller's
// list to reuse, else a new list is made. False (a new list freed, *pptll null) when nothing
// was found.
bool FTagRefLookup(TagRef* pref, uint32_t grf, Tll** pptll);
bool FTagRefLookupList(TagRef* pref, uint32_t grf, Tll** pptll);   // without the fall-backs
bool FTagRefLookupCore(TagRef* pref, uint32_t grf, Tll* ptll);
bool FTagRefLookupScoped(TagRef* pref, uint32_t grf, Tll* ptll, bool fAll, Tgl* ptglScope);
// The completion list for the name at the caret; *pptll a list to reuse or null.
bool FTagRefLookupForCompletion(TagRef* pref, Tll** pptll, bool fInterruptible);
// A bare name looked up from the current document; "Symbol not found: %s" unless quiet or cancelled.
bool FLookupSymbolName(const char* szName, TagLoc* plocOut, uint32_t grf);
void ReportSymbolNotFound(const TagRef* pref);

// Resolves the reference's qualifier into its container (success with none for an unknown
// language); a failed part fails the whole and the qualifier text stays as it was.
bool FTagRefResolveQualifier(TagRef* pref, uint32_t grf);
bool FResolveQualifierPart(TagRef* pref, SadInfo* pcontainer, const char* szPart, uint32_t grf, int kind,
                           bool fPointer);

// A smart pointer's declared type (szDeclText holds "<") replaced by the class its first template
// argument names, looked up from (ln, ich) of pdoc; the result carries fLocFromTemplateArg. Any
// other location stays as it is. False only when the lookup was interrupted.
bool FResolveTemplateArgClass(const char* szDeclText, int32_t ln, int32_t ich, Doc* pdoc, int32_t value, TagLoc* ploc,
                              uint32_t grf);

// The types of variables whose documents are not open, by name; emptied by the cache flush.
bool FMemberTypeCached(const char* szName, SadInfo* pinfo);
void MemberTypeCacheAdd(const char* szName, const SadInfo* pinfo);
void MemberTypeCacheClear();
void MemberTypeCacheFree();
int  CMemberTypeCacheEntries();

// Runs the "Multiple Locations" chooser: the chosen row, or -1 when cancelled.
int  IChooseLocation(const char* szName, const Tll* ptll);
// The row text of location i (0-based), into 512 bytes: "%d %s - " and its long description.
void ChooserRowText(const Tll* ptll, int i, char* szOut);

// The functions that call the located function (its references held by functions), each a
// Reference location at the call, into a new list (*pptllOut). False, *pptllOut null, when none
// calls it or the build failed or was cancelled. grf: the lookup flags of the build (an
// interruptible or quiet build shows no progress).
bool FListCallers(const TagLoc* ploc, Tll** pptllOut, uint32_t grf);
// The only caller, or the one chosen in the "Multiple Locations" chooser, replaces *ploc. False
// (*ploc untouched) when none calls it or the choice was cancelled.
bool FChooseCallerAndGo(TagLoc* ploc, uint32_t grf);

// The nesting of lookups and the import-search guard: 0 between lookups.
int  CLookupNesting();
bool FImportSearchActive();
