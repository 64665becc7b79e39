// strings.h: the three string forms, bounded copies and edits, the name order, hashes, number
// text, UTF-8 stepping and the conversions between UTF-8, UTF-16 and other code pages.
// No state: safe on any thread (the heap-returning ones use the thread-safe heap).
//
// Forms (tags in docs/tags.md):
//   Sz   char*           zero-terminated UTF-8. Names and paths live in 256-byte buffers.
//   St   unsigned char*  length byte (0-255) first, then the characters, no terminator.
//   Stz  unsigned char*  an St followed by a NUL.
//   Sl   16-bit length, the characters and a NUL (the Sll lists own it).
//   Wsz  wchar_t*        zero-terminated UTF-16, only at the system boundary.
// A pointer value below 0x10000 where text is expected is a resource or atom identifier:
// every conversion hands it back unchanged (as its result, or as its count).
// Heap results are freed by the caller: strings with FreePv, HeapBlocks with FreeH.
#pragma once
#include "toolbox/heap.h"
#include <cstdint>

constexpr int cchSzMax = 255;   // the longest name or path a 256-byte buffer holds
constexpr int cbSzNumber = 32;  // a buffer that holds any text SzFromIntSep/SzFromUComma writes

// True for null and the identifiers below 0x10000: not text.
inline bool FIsIdPv(const void* pv) { return (uintptr_t)pv < 0x10000; }

// ---- Copies and heap strings ----

char* SzDup(const char* sz);                 // heap copy, not zero-filled; null for null or out of memory
char* SzDupRgch(const char* pch, int cch);   // heap copy of cch bytes plus a NUL; null when out of memory
char* SzAllocEmpty(int cch);                 // heap buffer of cch + 1 bytes holding ""; null when out of memory
void  FreePsz(char** psz);                   // frees *psz (may be null) and clears it
// Replaces *psz by a heap copy of sz (null: frees and clears). 0 when out of memory: *psz unchanged.
int   AssignSzCopy(char** psz, const char* sz);
// szBuf when strlen(sz) <= cchMax (szBuf holds cchMax + 1 bytes), else a heap copy that the
// caller frees when the result is not szBuf. Null when out of memory.
char* SzDupOrBuf(const char* sz, char* szBuf, int cchMax);

HeapBlock* HDupSz(const char* sz);           // block with sz and its NUL; null when out of memory
HeapBlock* HstFromSz(const char* sz);        // block with an St of sz (at most 255 characters)
HeapBlock* HDupSt(const unsigned char* st);  // block with a copy of st (length byte and characters)
HeapBlock* HstzFromSz(const char* sz);       // block with an Stz of sz (at most 255 characters)

// St of sz (null: the empty St) cut at 255 characters into st (256 bytes). Returns st.
unsigned char* StCutFromSz(const char* sz, unsigned char* st);
// Turns sz into an St in place (the characters move up one byte, the NUL is dropped): at most
// 255 characters are moved and the length byte is capped at 255. Returns the St (same address).
unsigned char* StFromSzInPlace(char* sz);
// The same moving every character, for callers that know sz holds at most 255.
unsigned char* StFromSzInPlaceAll(char* sz);
// Appends st2 to st (a 256-byte buffer), keeping at most 255 characters. Returns st.
unsigned char* StAppendSt(unsigned char* st, const unsigned char* st2);

// Appends within a maximum length: the result holds at most cchMax characters (the buffer
// cchMax + 1 bytes); the appended text is cut. Nothing is appended to a text already that long.
char* SzAppendMax(char* sz, const char* szAdd, int cchMax);
char* SzAppendStMax(char* sz, const unsigned char* st, int cchMax);
char* SzAppendPrefixMax(char* sz, const char* szAdd, int cchAdd, int cchMax);  // first cchAdd bytes of szAdd
// szBuf (256 bytes) = sz1 cut to 255, then sz2 appended within 255. Returns szBuf.
char* SzCatPair255(char* szBuf, const char* sz1, const char* sz2);
// Appends szAdd within cchMax, with "; " in front when sz is not empty.
void  AppendSzWithSemicolon(char* sz, const char* szAdd, int cchMax);

// Inserts at ich, keeping strlen(sz) <= cchMax by cutting the inserted run (the text already
// there is kept whole). Nothing when ich < 0, ich > strlen(sz) or strlen(sz) > cchMax.
// Returns the bytes inserted. pch must not point into sz.
int InsertRgchAt(char* sz, int ich, const char* pch, int cch, int cchMax);
int InsertSzAt(char* sz, int ich, const char* szIns, int cchMax);
int InsertCharsAt(char* sz, int ich, char ch, int cch, int cchMax);  // cch copies of ch

void DeleteCharAt(char* sz, int ich);                  // nothing when ich is outside the text
void DeleteCharsFromSz(char* sz, int ich, int cch);    // cch cut to the end; nothing when ich is outside
// On an Stz: removes the character ich (0 = first) and decrements the length byte; nothing
// when ich is outside the St.
void DeleteCharFromStz(unsigned char* stz, int ich);
// On an Stz: removes cch characters at ich of the zero-terminated text, then sets the length
// byte to its new length capped at 255.
void DeleteCharsFromStz(unsigned char* stz, int ich, int cch);

void TruncateSz(char* sz, int cch);                    // cuts at cch when longer
// When 3 < ich < strlen(sz): cuts to ich characters, the last three being "..." (moved back to
// the start of a UTF-8 character cut in two). A text that fits is left alone.
void TruncateSzWithEllipsis(char* sz, int ich);
void TruncateStWithEllipsis(unsigned char* st, int ich);  // the same on an St

char* FillSz(char* sz, char ch, int cch);              // cch copies of ch and a NUL (sz holds cch + 1)
char* FillSzMax(char* sz, char ch, int cch, int cbBuf);  // at most cbBuf - 1 copies and a NUL
// Copies [pchFirst, pchLim) into szBuf (cut to cbBuf - 1) and terminates it. Returns the bytes copied.
int   CopyRangeToSz(char* szBuf, int cbBuf, const char* pchFirst, const char* pchLim);
// Copies sz (null: "") cut to cbBuf - 1 bytes into szBuf and terminates it: the plain bounded
// copy (the two may overlap). Returns the bytes copied.
int   CopySzMax(char* szBuf, int cbBuf, const char* sz);

void ReplaceChar(char* sz, char chOld, char chNew);
void RemoveCharsInSet(char* sz, const char* szSet);
void BlanksToUnderscores(char* sz);                     // spaces and tabs become '_'
void StripTrailingDots(char* sz);
void CopySzStripDots(char* szDst, const char* szSrc, int cchMax);  // szDst holds cchMax + 1
// Copies at most cchMax characters, then drops trailing ASCII punctuation except '_' (bytes of
// 0x80 and above stop it), stopping after a dropped '$'; the first character always stays.
void CopySzStripTrailingPunct(char* szDst, const char* szSrc, int cchMax);
void TrimTrailingBlanks(char* sz);                      // spaces and tabs
void TrimBlanks(char* sz);                              // leading and trailing spaces and tabs

// ---- Comparisons and tests ("NoCase": ASCII letters, except where the name fold is said) ----

bool FEqualStSz(const unsigned char* st, const char* sz);
bool FEqualStSzNoCase(const unsigned char* st, const char* sz);
bool FEqualSzNoCase(const char* a, const char* b);
bool FStBeginsWithSz(const unsigned char* st, const char* sz);
bool FPrefixStNameNoCase(const unsigned char* st1, const unsigned char* st2);  // leading '_' skipped in both
bool FPrefixNameNoCase(const char* sz1, const char* sz2);                       // the same for Sz
bool FEqualWordNoCase(const char* szText, const char* szName);  // first word (to blank or end) == szName
bool FSuffixSzNoCase(const char* sz, const char* szSuffix);
// A letter whose case differs from the first character's (a first character that is no
// capital counts as lower case).
bool FMixedCase(const char* sz);

int CchCommonPrefix(const char* sz1, const char* sz2);
int CchCommonPrefixNoCase(const char* sz1, const char* sz2);
int CchCommonPrefixRgch(const char* pch, int cch, const char* sz);

int IchOfChar(const char* pch, int cch, char ch);        // -1 when absent
int IchOfCharNoCase(const char* pch, int cch, char ch);  // -1 when absent
const char* PchFindCharNoCase(const char* sz, char ch);          // null when none
const char* PchFindAnyOf(const char* sz, const char* szSet);     // null when none
// First occurrence of szFind lying wholly before the first chStop (or the end); null when none.
const char* PszFindSzBefore(const char* szText, const char* szFind, char chStop);
const uint16_t* PwFindWord(const uint16_t* pw, int cw, uint16_t w);  // null when none

inline char* PchFindCharNoCase(char* sz, char ch) { return const_cast<char*>(PchFindCharNoCase((const char*)sz, ch)); }
inline char* PchFindAnyOf(char* sz, const char* szSet) { return const_cast<char*>(PchFindAnyOf((const char*)sz, szSet)); }

// The name order: leading underscores are set aside and break ties (fewer first). Negative,
// 0 or positive. The NoCase forms use CompareCharFold; CompareNameSzCase compares bytes as
// signed values (0x80 and above before ASCII), CompareNameStCase as unsigned (after it).
int CompareNameSz(const char* sz1, const char* sz2);
int CompareNameSt(const unsigned char* st1, const unsigned char* st2);
int CompareNameSzCase(const char* sz1, const char* sz2);
int CompareNameStCase(const unsigned char* st1, const unsigned char* st2);
// Name order, ignoring case, of szPrefix against as many bytes of sz, leading underscores of
// both set aside first: 0 when sz begins with szPrefix.
int ComparePrefixName(const char* szPrefix, const char* sz);
// One pair under the name fold: when one byte (as signed) is at least 'a' and the other is
// below, that one is taken 32 lower (so bytes of 0x80 and above never fold). The difference
// of the unsigned bytes.
int CompareCharFold(char ch1, char ch2);

// ---- Hashes (h = 5381; h = h * 33 + byte as signed, wrapping) ----

uint32_t HashRgch(const char* pch, int cch);
uint32_t HashRgchNoCase(const char* pch, int cch);  // each byte OR 0x20
uint32_t HashStNoCase(const unsigned char* st);  // each byte OR 0x20
uint32_t HashSzNoCase(const char* sz);           // each byte OR 0x20

// ---- Numbers (szOut holds cbSzNumber bytes) ----

// Decimal text of value (as int32 when fSigned, else as uint32) with chSep between groups of
// three digits (none when chSep is 0); a minus sign stays in front. Returns szOut.
char* SzFromIntSep(int32_t value, char* szOut, bool fSigned, char chSep);
char* SzFromUThousands(uint32_t u, char* szOut);  // apostrophe separators: 1'234'567
char* SzFromUComma(uint64_t u, char* szOut);      // comma separators: 1,234,567

// ---- UTF-8 stepping ----
// A lead byte (0xC0 and above) starts a sequence of 2 (bit 5 clear), 3 (bit 5 set, bit 4 clear)
// or 4 (bits 5 and 4 set) bytes only when that many continuation bytes (0x80-0xBF) follow;
// any other byte is a character by itself. Continuation bytes are read only while they are
// there: a NUL stops the pointer forms, the count bounds the counted ones.

int CbUtf8Char(const char* pch);                   // 1 to 4; pch in a zero-terminated text
int CbUtf8CharMax(const char* pch, int cbMax);     // 1 to min(4, cbMax); 0 when cbMax <= 0
const char* PchNextUtf8(const char* pch);
int IchNextUtf8(const char* pch, int ich, int cch);  // never beyond cch
// Start of the character that ends at pch, reading no byte before pchMin; pch - 1 when the
// byte before is not the end of a whole sequence. pch itself when pch <= pchMin.
const char* PchPrevUtf8(const char* pch, const char* pchMin);
int IchPrevUtf8(const char* pch, int ich);           // never below 0
// Start of the character that holds pch (pch itself unless it is inside a sequence), reading
// no byte before pchMin; pch is in a zero-terminated text.
const char* PchUtf8CharStart(const char* pch, const char* pchMin);
// Copies the character at pchSrc to pchDst (room for 4 bytes; not terminated). Returns its length.
int CbCopyUtf8Char(char* pchDst, const char* pchSrc);
// UTF-16 unit of the character at pch: a byte that is a character by itself but not ASCII gives
// its value sign-extended (0xC3 -> 0xFFC3); a 4-byte character gives 0.
wchar_t WchFromUtf8(const char* pch);
int CbUtf8FromWch(wchar_t wch, char* pchDst);        // writes 1 to 3 bytes, not terminated; returns them
// The code point of the UTF-8 sequence at pch (at most cb bytes); U+FFFD for a damaged one, 0
// when cb <= 0.
uint32_t CpOfUtf8(const char* pch, int cb);
// A nonspacing or enclosing mark (Mn, Me): it is drawn in the cell of the character before it
// (unimark.cpp).
bool FCombiningMark(uint32_t cp);
// A character of no width of its own (zero-width space and joiners, direction marks, BOM).
bool FZeroWidthChar(uint32_t cp);
// A mark or a zero-width character: it takes no cell and no caret stop of its own, but goes
// with the character before it.
bool FJoinsCellBefore(uint32_t cp);

inline char* PchNextUtf8(char* pch) { return const_cast<char*>(PchNextUtf8((const char*)pch)); }
inline char* PchPrevUtf8(char* pch, const char* pchMin) { return const_cast<char*>(PchPrevUtf8((const char*)pch, pchMin)); }
inline char* PchUtf8CharStart(char* pch, const char* pchMin) { return const_cast<char*>(PchUtf8CharStart((const char*)pch, pchMin)); }

// ---- Conversions (the system converter, default flags: invalid input becomes U+FFFD) ----
// An identifier (FIsIdPv) as the source is returned unchanged: as the pointer result, or as
// the count for the counting forms.

// UTF-8 to wsz of cchWsz units; the units written without the NUL. 0 and wsz = "" when it does not fit.
int CchWszFromSz(const char* sz, wchar_t* wsz, int cchWsz);
int CchWszFromSz255(const char* sz, wchar_t* wsz);  // wsz holds 256 units
// cch UTF-8 bytes to at most cchWsz units, not terminated; the units, 0 on failure or when they do not fit.
int CchWszFromRgch(const char* pch, int cch, wchar_t* wsz, int cchWsz);
// UTF-16 to sz holding at most cchMax bytes plus a NUL; "" when it does not fit. Returns sz.
char* SzFromWsz(const wchar_t* wsz, char* sz, int cchMax);
// cwch units to at most cbMax UTF-8 bytes, not terminated; the bytes, 0 on failure or when they do not fit.
int CbUtf8FromRgwch(const wchar_t* pwch, int cwch, char* pch, int cbMax);
int CbWszForSz(const char* sz);       // bytes of the UTF-16 form with its NUL; 0 on failure
wchar_t* WszDupFromSz(const char* sz);  // heap UTF-16 copy ("" gives a heap ""); null when out of memory

// Lists of strings ended by an empty string ("a\0b\0\0"): each converted with its NUL, then a NUL unit.
int CbWszForMultiSz(const char* msz);  // bytes of the UTF-16 list
// Into wsz of cchWsz units; the units written (all NULs counted), 0 and an empty list when it does not fit.
int MultiSzToWsz(const char* msz, wchar_t* wsz, int cchWsz);
wchar_t* WszDupFromMultiSz(const char* msz);  // heap UTF-16 list; null when out of memory

// cb bytes in code page cp to UTF-16 (not terminated); *pcwch = units. Returns pwchBuf (cbBuf
// bytes), or a heap block when the text needs more than cbBuf (the caller frees a result that
// is not pwchBuf with FreePv). Null and *pcwch = 0 on failure or out of memory.
wchar_t* PwchFromCodePage(unsigned cp, const char* pb, int cb, wchar_t* pwchBuf, int cbBuf, int* pcwch);
// cch UTF-8 bytes to code page cp (1200 and 0x1004B0: UTF-16 LE, no byte-order mark written);
// *pcb = bytes. Returns pbBuf (cbBuf bytes) or a heap block as above; null and *pcb = 0 on failure.
char* PchFromUtf8ToCodePage(unsigned cp, const char* pch, int cch, char* pbBuf, int cbBuf, int* pcb);

// ---- Line ends, word boundaries, hexadecimal digits ----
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
