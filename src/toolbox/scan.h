// scan.h: small scanners over UTF-8 text shared by the search and the parsers.
#pragma once
#include <cstdint>

// 2 for CR LF, 1 for a lone CR or LF, 0 otherwise (pch points into zero-terminated text).
int CchLineEndAt(const char* pch);

// White space, or ASCII punctuation other than '_' and '$': a byte that ends a word.
bool FWordBoundaryCh(unsigned char ch);

// Whole-word test of the match [ich, ichEnd) of the zero-terminated text sz: true when the
// byte before ich is absent, white space or punctuation other than '_' and '$', and the byte
// at ichEnd is the end of the text, white space or such punctuation. Bytes of 0x80 and above
// count as word characters.
bool FWholeWordAt(const char* sz, int ich, int ichEnd);

// Value of a hexadecimal digit, -1 for any other character.
int IHexDigit(char ch);
