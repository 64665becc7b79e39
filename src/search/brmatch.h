// brmatch.h: quote matching over a document; the bracket scanners are the search engine's
// (search/find.h). UI thread only.
#pragma once
#include <cstdint>

struct Doc;
struct Sln;

// From the quote at (*pln, *pich) to the next one not escaped by a backslash.
bool FMatchQuoteForward(Doc* pdoc, int32_t* pln, int32_t* pich, char chQuote, Sln* psln);
