// bookmark.h: the bookmark model, as the document layer calls it.
#pragma once
#include <cstdint>

struct Doc;

bool FBookmarksOfDoc(Doc* pdoc);     // a bookmark of the document exists
void BookmarksShiftLines(Doc* pdoc, int32_t ln, int32_t delta);
