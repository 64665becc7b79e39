// ctoken.h: where a token of a C-family line ends. Shared by the tokenizer, the C family's
// syntax scanner and the source beautifier. Works on one NUL-terminated UTF-8 line and never
// reads past its NUL.
#pragma once

constexpr int tokkPlain = 0;
constexpr int tokkString = 5;   // a string or character literal

// Just past the token that starts at pch (never pch itself unless *pch is the NUL). *pkind gets
// 0, or tokkString for a literal. With fAngle, "<" and ">" are always one-character tokens.
const char* PchCTokenEnd(int ilang, const char* pch, int* pkind, bool fAngle);
// From an opening quote: the closing quote of a string in which a doubled quote stands for
// one quote (C# verbatim strings); the NUL when it is not closed.
const char* PchSkipDoubledQuote(const char* pch);
