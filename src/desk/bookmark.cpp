// bookmark.cpp: the program-wide bookmark list. It is empty until the bookmark files are read,
// and an empty list has no bookmark to report or shift.
#include "desk/bookmark.h"

bool FBookmarksOfDoc(Doc* /*pdoc*/) { return false; }
void BookmarksBindDoc(Doc* /*pdoc*/) {}
void BookmarksShiftLines(Doc* /*pdoc*/, int32_t /*ln*/, int32_t /*delta*/) {}

bool BookmarksDocChanged(Doc* pdoc) { return FBookmarksOfDoc(pdoc); }

bool FBookmarkAtLine(Doc* /*pdoc*/, int32_t /*ln*/) { return false; }
