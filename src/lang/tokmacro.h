// tokmacro.h: token-macro files (".tom"): each line defines a word, optionally with a
// parameter list, that the tokenizers replace by its body tokens (or by nothing).
//
// Table (an Stl with a hash index, in order of definition): one multi-string entry per macro:
// part 0 the name, value 1 with a parameter list, else 0; parts 1..n the body tokens, each
// valued by its parameter's position (0 first) or -1. The first definition of a name wins.
#pragma once

struct Stl;

// Inserts a macro with no body unless one of that name exists; false when out of memory.
bool AddTokenMacro(Stl* stlTable, const char* szName, bool fParams);
// Where the installed copies of the token-macro files lie: the program's folder unless a test
// names another (null or "" restores it).
void SetTokenMacroInstallDirForTest(const char* szDir);
void GetTokenMacroInstallDir(char* szDir);   // 260-byte buffer
