// keywords.h: the highlighted-word list, the one global list of words the Highlight Word command
// marks in every source window. The line formatter asks it for each word.
#pragma once

// 1 and the word's style when the word is in the list (letter case ignored), else 0.
int HighlightStyleOfWord(const char* szWord, int* pstyle);
