// bookmark.h: the bookmark model, as the document layer calls it.
#pragma once
#include <cstdint>

struct Doc;

bool FBookmarksOfDoc(Doc* pdoc);     // a bookmark of the document exists
void BookmarksBindDoc(Doc* pdoc);    // binds the bookmarks naming the document's file
void BookmarksShiftLines(Doc* pdoc, int32_t ln, int32_t delta);
// The document's symbols changed; true when a bookmark of it was told (none exist yet).
bool BookmarksDocChanged(Doc* pdoc);
// A bookmark of the document stands at the line.
bool FBookmarkAtLine(Doc* pdoc, int32_t ln);
// The bookmarks of the project (-1: the global ones) are the ones in force.
void LoadProjectBookmarks(int32_t iproj);
