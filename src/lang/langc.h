// langc.h: what the C-family language module offers the parser and lookup besides its classes.
#pragma once
#include <cstdint>

struct Doc;
struct Tgl;

// The C base type names (case counts).
bool FIsCBaseTypeName(const char* szWord);
// The system type of a C# alias ("int" -> "System.Int32"); false when the word is none.
bool FGetCsharpTypeAlias(const char* szWord, char* szOut, int cbOut);
// The conditional and region directive lines of a parsed range as "#-Directive" symbols.
bool FAddCDirectiveSymbols(Tgl* ptgl, Doc* pdoc, int32_t lnFirst, int32_t lnLast, bool fInterrupt);
// Whether a directive word ("ifdef", "endregion", ...) is one of the lines that pass records.
bool FCDirectiveSymbolWord(const char* szWord);
