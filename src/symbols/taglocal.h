// taglocal.h: the innermost symbol list at a position and the walks from a list up to
// enclosing entries.
#pragma once
#include "symbols/tgl.h"

// The innermost list whose owner encloses the position; null when interrupted or no list.
// fByLine picks at each level the entry at the line, else the smallest entry at the position.
Tgl* TglInnermostListAt(Doc* pdoc, Tgl* ptgl, int32_t ln, int32_t ich, bool fInterruptible, bool fByLine);


// Parses entry i's locals into its child list; false when not allowed now or the parse fails.
bool FParseLocalsOfEntry(Doc* pdoc, Tgl* ptgl, int i, bool fInterruptible);
// The local parse: fills the entry's child list. The document language's unless set otherwise
// (null restores it).
typedef bool (*PfnParseLocals)(Doc* pdoc, Tgl* ptgl, int i, bool fInterruptible);
void SetLocalsParser(PfnParseLocals pfn);
// Local lists are parsed on demand when the lookup preference ParseBeforeLookup is on.
// The first parent entry (from the list's owner upwards) of a mask type: the entry, its list
// and row; none gives null, the outermost list and -1.
Tgle* TglAncestorOfTypes(Tgl* ptgl, Tgl** pptglOut, int* piOut, const Ttm* pttm);
inline Tgle* FindEnclosingOfTypes(Tgl* ptgl, const Ttm* pttm, Tgl** pptglOut, int* piOut)
{
    return TglAncestorOfTypes(ptgl, pptglOut, piOut, pttm);
}
Tgle* ScopeEntryOfList(Tgl* ptgl, Tgl** pptglOut, int* piOut);
// Walks up while the owner's type is transparent and the list is not ptglStop.
Tgle* TglSkipTransparentAncestors(Tgl* ptgl, Tgl** pptglOut, int* piOut, const Tgl* ptglStop);
Tgl* TglFunctionScope(Tgl* ptgl);
inline Tgl* TglEnclosingFunctionList(Tgl* ptgl) { return TglFunctionScope(ptgl); }

struct Doc;
struct Sel;
struct Sw;
struct TagRef;
Tgl* TglInnermostListAtLine(Doc* pdoc, int32_t ln, bool fInterruptible);
Tgl* TglInnermostListAtPos(Doc* pdoc, int32_t ln, int32_t ich, bool fInterruptible);

// The token around (ln, ich): its bounds and its text (at most 255 bytes, 256-byte buffer).
void GetWordAt(Doc* pdoc, int32_t ln, int32_t ich, int* pichFirst, int* pichLim, char* szBuf);
// The window selects the reference's name on its name line.
void SwSelectTagRefName(Sw* psw, const TagRef* pref);
// The language at the selection knows local scopes: C, x86, C/C++, Macro, Search Results, Java,
// Perl, VB, IDL, JavaScript, C#, PHP, ObjC, and any other that contains source code.
bool FLangHasLocalScopes(const Sel* psel);
