// snipfield.h: the snippet fields the smart Tab steps to.
#pragma once
#include "doc/car.h"
#include <cstdint>

struct Doc;

// True when a snippet variable field ("$" letters, digits or '_' "$") lies at or after ich on
// line ln; *pcar gets its range.
bool SnippetFieldAt(Doc* pdoc, int32_t ln, int ich, Car* pcar);
