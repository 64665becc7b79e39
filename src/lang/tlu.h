// tlu.h: declared types and declaration texts of located symbols, for lookup, member lists and
// tips. UI thread only. Locations are the symbol database's (symbols/tag.h).
//
// A declared type comes from the parser's declared-type children (Type Reference, Inline Type
// Reference, "{auto}" with its initializer) or is read back from the declaration's source lines;
// type definitions are then followed to the bottom base type. Reading is bounded: 100 lines for
// a signature, 20 lines back for a declared type, 10 type-definition steps, 10 nested
// resolutions and 3 nested "{auto}" resolutions.
#pragma once
#include <cstdint>

struct TagLoc;

constexpr int cTluNestMax = 10;        // nested declared-type resolutions
constexpr int cTluAutoNestMax = 3;     // nested "{auto}" resolutions
constexpr int cTluTypedefSteps = 10;   // type definitions followed after the first step
constexpr int clnSignatureMax = 100;   // lines a signature is read over
constexpr int clnDeclBackMax = 20;     // lines a declaration is read back over

// Replaces *ploc by the type its declaration names; false when there is none.
bool FTagLocDeclaredType(TagLoc* ploc, bool fPointer, uint32_t grfLookup);
// Replaces *ploc by its bottom base type through type definitions; false when unresolved.
bool TluToBottomBaseType(TagLoc* ploc, bool fPointer, uint32_t grfLookup);
// One declared-type step: the children the parser stored, else the declaration read back from
// the source. False, with *ploc unchanged, when nothing resolves or the nesting is too deep.
bool TluResolveDeclaredType(TagLoc* ploc, uint32_t grfLookup);
bool FTluIsTypedSymbol(const TagLoc* ploc, uint32_t grfLookup);
// The declared type from the Type Reference or Inline Type Reference child; false when none.
bool TluTypeFromTypeRef(TagLoc* ploc, uint32_t grfLookup);
// The type of an "{auto}" variable: the type its initializer text resolves to.
bool TluResolveAuto(TagLoc* ploc, uint32_t grfLookup);
// The type the declaration names on one source line (szLine, ln its line number); fFirst for
// the symbol's own line, where the walk starts at the symbol.
bool TluTypeFromDeclLine(bool fFirst, const TagLoc* ploc, TagLoc* plocOut, const char* szLine, int32_t ln,
                         uint32_t grfLookup);

// The declaration text: from the symbol's name up to the ")" that closes its first "(", tokens
// joined by single spaces, none next to "(", ")", ",", "." and "::"; fWhole from the
// declaration's first token (a member named with its class); fBold: markup, the source text
// escaped, the name and each bracket, comma and dot in "<b>". Languages outside C, C++, Java and
// C# build it from the parameter relations first. False only when the input ends early or the
// document cannot be had.
bool FGetSymbolSignature(const TagLoc* ploc, char* sz, int cbMax, bool fWhole, bool fBold);
bool FGetSymbolSignatureSt(const TagLoc* ploc, unsigned char* st, bool fWhole, bool fBold);
// The text from the location's Parameter and Type Reference children: "name(type a,b)", with
// fContainer "Container::" (C, C++) or "Container." before it and the return type in front.
// False when the location has no entry to read them from.
bool FSignatureFromRelations(const TagLoc* ploc, char* sz, int cbMax, bool fContainer, bool fBold);
// The parser's declaration text of a function into st (length-prefixed, 255 bytes at most); false when none.
bool FFunctionDeclText(const TagLoc* ploc, unsigned char* st, bool fDecorate, bool fBold);
// The value token of a Constant ("#define LIMIT 100": "100") into sz (cb bytes, cut on a whole
// character): the token after the constant's name at its extent start; "" when the extent does
// not start with the name. False for other types, when the document cannot be had, or when the
// input ends before the value.
bool FGetMacroValue(const TagLoc* ploc, char* sz, int cb);
inline bool FConstantValueText(const TagLoc* ploc, char* sz, int cb) { return FGetMacroValue(ploc, sz, cb); }

// The start of the (qualified) name that ends before ich in szLine, its "<...>" group and "::"
// or "." qualifiers included, with the name copied into szWord (256 bytes); null when none.
const char* PchPrevNameStart(int ilang, const char* szLine, int ich, char* szWord);
// The index of szName as a whole word in a macro-expanded line: at ich, else from ich on, else
// from the start; -1 when absent.
int  IchFindName(const char* szLine, const char* szName, int ich);
void ColonsToDots(const char* szName, char* szOut);   // 256 bytes

// The nesting of resolutions in progress: 0 between lookups.
int  CTluNesting();
int  CTluAutoNesting();
// Declared-type steps taken so far (each TluResolveDeclaredType that got past its guard).
int  CTluResolutions();
// Called at every declared-type step with the nesting reached; null for none. For tests.
typedef void (*PfnTluStep)(const TagLoc* ploc, int nesting);
void SetTluStepHook(PfnTluStep pfn);
