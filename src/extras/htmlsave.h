// htmlsave.h: what HTML export shares with the line formatter: the file name a link to a
// symbol in another file of the project takes.
#pragma once

// The href file part for a link from the exported file szFrom to szTarget: the target's path
// relative to the folder of szFrom, with "/" separators (a "file:" URL of the whole path when the
// two share no root; the target's name alone when szFrom is empty). Characters are left as they
// are: escaping them for the href, the link suffix and the line anchor are the caller's. False (szOut "") when it does not fit in cbOut bytes.
bool HtmlLinkTarget(const char* szTarget, const char* szFrom, char* szOut, int cbOut);
