// cmtline.h: whether a line holds a special comment (a heading or a to-do note) whose marker
// the formatter hides everywhere but on the caret's line.
#pragma once

struct Lang;

// True when szLine holds, after the language's special-comment marker, a heading digit 1-4 or
// one character and "TODO:" or "BUGBUG:", with text after it; *pichMarker (may be null) gets
// the marker's index. False for a language without comment styles.
bool FCommentLineQualifies(const Lang* plang, const char* szLine, int* pichMarker);
