// codepage.h: the catalogue of text encodings the user can pick for reading and saving
// files: six special encodings, then the named code pages sorted by name. Built on first
// use and kept for the life of the process. UI thread only.
//
// Encoding numbers: a Windows code page; 0 the system ANSI code page; a Unicode code page plus
// cpBomFlag is the form that writes a byte-order mark.
#pragma once
#include "toolbox/stl.h"

constexpr int cpBomFlag = 0x100000;
constexpr int cpUtf8 = 65001;
constexpr int cpUtf8Bom = cpUtf8 + cpBomFlag;   // 1113577
constexpr int cpUtf16 = 1200;
constexpr int cpUtf16Bom = cpUtf16 + cpBomFlag; // 1049776
constexpr int cpUtf7 = 65000;
constexpr int cCodePagesSpecial = 6;

Stl* HstlCodePages();                  // the catalogue (entry text: name, value: number); null when out of memory
int  CCodePages();                     // 0 when the catalogue cannot be built
int  CodePageOfIndex(int i);           // 0 outside the list
void GetCodePageName(int cp, char* szBuf);   // 256 bytes; "" when the number is not listed
int  IndexOfCodePage(int cp);          // -1 when not listed
bool FUnicodeCodePage(int cp);         // UTF-8 and UTF-16 LE, with or without the mark
bool FCodePageWithBom(int cp);
// Text in this encoding can be read and written here: a Unicode form, the system ANSI code page
// (0), or a code page the system has; a mark goes only with a Unicode form.
bool FCodePageConvertible(int32_t cp);
// The text shown for entry i in a list, as an St in stBuf (256 bytes): with fColumns
// "name\t-" (special) or "name\tnumber"; without, "name" or "name  CP:number".
void GetCodePageListText(int i, unsigned char* stBuf, bool fColumns);
