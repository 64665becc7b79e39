// scopewalk.h: where the code around a reference can see names: the declaration at the reference
// itself, the enclosing function, the classes and namespaces around it with their base classes,
// and the file's imports. Base lists are relation lists of classes in search order: the class,
// its enclosing levels, then its bases appended breadth-first as they are expanded. UI thread only.
#pragma once
#include <cstdint>

struct TagRef;
struct Tll;
struct Tgl;
struct Srl;
struct SadInfo;

Tgl* const ptglWalkInnermost = reinterpret_cast<Tgl*>(-1);   // start at the innermost list
Tgl* const ptglWalkNone = reinterpret_cast<Tgl*>(-2);

// The declaration whose name the reference stands on (marked as found at the reference).
// False only when interrupted.
bool FTagRefLookupLocal(TagRef* pref, uint32_t grf, Tll* ptll);
// The enclosing scopes from ptglStart outwards, then the members of a resolved container.
// False when interrupted or a search failed; results found stay in ptll.
bool FTagRefScopeWalk(TagRef* pref, uint32_t grf, Tll* ptll, bool fAll, Tgl* ptglStart);
bool FTagRefWalkScopes(TagRef* pref, uint32_t grf, Tll* ptll, bool fAll, Tgl* ptgl);   // null succeeds
// The name as a member of each class of the base list, expanding bases as it goes.
bool FTagRefLookupMembers(TagRef* pref, Srl* psrl, uint32_t grf, bool fInterruptible, bool fAll, Tgl* ptglOwner,
                          Tll* ptll);
// Adds the class (unless its name is there already), resolved, and its enclosing levels.
bool FBuildBaseList(Srl* psrl, const SadInfo* pinfo, uint32_t grf, Tgl* ptglOwner);
Srl* PsrlBaseListOf(const SadInfo* pinfo, uint32_t grf, Tgl* ptglOwner);   // null when it cannot be made
