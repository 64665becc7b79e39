// brmatch.h: bracket and quote matching over a document. Only text of the same class as the
// start (comments and strings on one side, code on the other) is scanned. UI thread only.
#pragma once
#include <cstdint>

struct Doc;
struct Sln;

// From the opener at (*pln, *pich) forward to its closer; true with the closer's position.
bool FMatchOpenForward(Doc* pdoc, int32_t* pln, int32_t* pich, char chOpen, char chClose, Sln* psln);
// From the closer at (*pln, *pich) back to its opener.
bool FMatchCloseBackward(Doc* pdoc, int32_t* pln, int32_t* pich, char chOpen, char chClose, Sln* psln);
// From the quote at (*pln, *pich) to the next one not escaped by a backslash.
bool FMatchQuoteForward(Doc* pdoc, int32_t* pln, int32_t* pich, char chQuote, Sln* psln);
// From (*pln, *pich) forward to the closer of the block that encloses it at the given depth
// (1: the innermost); a closer at the position itself ends the block there.
bool FFindEnclosingClose(Doc* pdoc, int32_t* pln, int32_t* pich, char chOpen, char chClose, Sln* psln, int depth);
