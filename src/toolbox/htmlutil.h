// htmlutil.h: text helpers for URLs and HTML: percent-encoding, colours as "#rrggbb", slashes
// in paths, escaping of markup characters. No state; any thread.
#pragma once
#include <windows.h>

// 1 when the whole text was encoded into szOut (cbOut bytes, terminated); 0 when it did not fit.
int FUrlEncode(const char* sz, char* szOut, int cbOut);
char* FormatHtmlColor(COLORREF cr, char* szBuf);   // "#rrggbb", lower-case; 8 bytes
COLORREF ColorFromHtml(const char* sz);            // 0 unless "#" and three hex pairs
void SlashPath(char* szPath);                      // backslashes become slashes
// The entity that stands for ch in markup ("&amp;", "&LT;", "&GT;"), or null.
const char* SzMarkupEntity(char ch);
// In place: "&" -> "&amp;", "<" -> "&LT;", ">" -> "&GT;". The buffer holds cbBuf bytes; what
// would not fit is cut at a whole entity. Returns the end of the text.
char* EscapeAngleBrackets(char* sz, int cbBuf);
// Copies sz into szBuf (cbBuf bytes, cut to fit) without its tags: each "<...>" on one line goes,
// however many there are. Text that only looks like a tag ("a < b > c") goes too.
void StripHtmlTags(const char* sz, char* szBuf, int cbBuf);
