// tlu.h: declared types and declaration texts of located symbols, for lookup, member lists and
// tips. UI thread only. Locations are the symbol database's (symbols/tag.h).
//
// Reading declared types back from the source is not built yet: FTagLocDeclaredType,
// TluToBottomBaseType and FFunctionDeclText answer false ("none") and leave the location as it was.
// A constant's value is read: FGetMacroValue.
#pragma once
#include <cstdint>

struct TagLoc;

// Replaces *ploc by the type its declaration names; false when there is none.
bool FTagLocDeclaredType(TagLoc* ploc, bool fPointer, uint32_t grfLookup);
// Replaces *ploc by its bottom base type through type definitions; false when unresolved.
bool TluToBottomBaseType(TagLoc* ploc, bool fPointer, uint32_t grfLookup);
// The parser's declaration text of a function into st (length-prefixed, 255 bytes at most); false when none.
bool FFunctionDeclText(const TagLoc* ploc, unsigned char* st, bool fDecorate, bool fBold);
// The value token of a Constant ("#define LIMIT 100": "100") into sz (cb bytes, cut on a whole
// character): the token after the constant's name at its extent start; "" when the extent does
// not start with the name. False for other types, when the document cannot be had, or when the
// input ends before the value.
bool FGetMacroValue(const TagLoc* ploc, char* sz, int cb);
inline bool FConstantValueText(const TagLoc* ploc, char* sz, int cb) { return FGetMacroValue(ploc, sz, cb); }
