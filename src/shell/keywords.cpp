// keywords.cpp: the highlighted-word list lives here. No command fills it yet, so every word
// answers "not in the list".
#include "shell/keywords.h"

int HighlightStyleOfWord(const char* szWord, int* pstyle)
{
    (void)szWord;
    (void)pstyle;
    return 0;
}
