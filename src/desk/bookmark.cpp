// bookmark.cpp: the program-wide bookmark list. It is empty until the bookmark files are read,
// and an empty list has no bookmark to report or shift.
#include "desk/bookmark.h"
#include "project/project.h"
#include "toolbox/erc.h"
#include "toolbox/filepath.h"

bool FBookmarksOfDoc(Doc* /*pdoc*/) { return false; }
void BookmarksBindDoc(Doc* /*pdoc*/) {}
void BookmarksShiftLines(Doc* /*pdoc*/, int32_t /*ln*/, int32_t /*delta*/) {}

bool BookmarksDocChanged(Doc* pdoc) { return FBookmarksOfDoc(pdoc); }

bool FBookmarkAtLine(Doc* /*pdoc*/, int32_t /*ln*/) { return false; }

// The bookmark files are not read yet: the project's file is only named in the log.
void LoadProjectBookmarks(int32_t iproj)
{
    char szBase[256];
    GetProjBasePath(iproj, szBase);
    if (!szBase[0])
        return;
    char szPath[256];
    MakePathWithExt(szBase, ".bookmarks.xml", szPath);
    LogMsg("Loading bookmarks from %s", szPath);
}
