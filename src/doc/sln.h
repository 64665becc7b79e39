// sln.h: line buffers, the working copy of one line: a 16-bit length, up to 4092 bytes of UTF-8
// text and a closing NUL, with room for a line end while a line is being written out.
//
// Every operation keeps cch within the buffer (at most cbSlnText - 1) and rgch[cch] NUL. Edits
// that the callers are meant to keep within a line refuse or cut what would pass cchSlnMax; the
// comment on each says which.
//
// Stored image (FWriteSln / ReadSln; the workspace file embeds it), little-endian:
//   offset  size     field
//   0       2        cch (u16), at most cbSlnText - 1
//   2       cch      the text
//   2+cch   1        NUL
#pragma once
#include <cstdint>

constexpr int cbSlnText = 4096;   // text, a line end of up to 2 bytes and the NUL
constexpr int cchSlnMax = 4092;   // the longest line text the editor keeps

typedef int Fn;   // open file number (toolbox/file.h)

struct Sln {
    uint16_t cch;               // bytes of text
    char     rgch[cbSlnText];   // the text, NUL at rgch[cch]
};

// ---- Setting and copying ----
// A negative value gives 0, a value past the buffer gives cbSlnText - 1; writes the NUL.
void SetSlnCch(Sln* psln, int cch);
void SlnFromSz(const char* sz, Sln* psln);                  // cut to cchSlnMax bytes
void SlnFromSt(const unsigned char* st, Sln* psln);
void StFromSln(const Sln* psln, unsigned char* st);         // at most 255 bytes
// Appends sz at the NUL of the text and recounts cch from there (adds the line end before a line
// is written): cut at the buffer's room, so a line end still fits behind a full line.
void SlnAppendSz(const char* sz, Sln* psln);
void SlnAppendSln(const Sln* pslnFrom, Sln* pslnTo);        // nothing when it would pass cchSlnMax

// ---- Insertion ----
// Inserts sz at ich; its length, or 0 (nothing changed) for ich outside 0..cch or a result
// past cchSlnMax.
int  CchInsertSzInSln(Sln* psln, int ich, const char* sz);
void SlnInsertCh(Sln* psln, int ich, char ch);              // refused outside 0..cch or when full
void SlnInsertRepeated(Sln* psln, int ich, char ch, int n); // n cut to fit cchSlnMax
// Inserts the UTF-8 form of wch at ich; the form's length (1 to 3). Nothing is inserted when ich
// lies outside 0..cch; refused, returning 0, when the form would pass cchSlnMax.
int  CchInsertUtf8Char(Sln* psln, int ich, wchar_t wch);
// Overtype: removes the UTF-8 character at ich (when ich is inside the text), then inserts wch
// as CchInsertUtf8Char. Refused as a whole, returning 0, when the result would pass cchSlnMax.
int  CchReplaceUtf8Char(Sln* psln, int ich, wchar_t wch);

// ---- Deletion and overwriting ----
// Removes the byte at ich (at ich = cch the last byte) and returns the new cch; a negative ich,
// or one past cch, changes nothing.
int  SlnDeleteCh(Sln* psln, int ich);
void DeleteFromSln(Sln* psln, int ich, int n);              // nothing unless 0 <= ich, ich + n <= cch
// Stores ch at ich for 0 <= ich <= cch; at cch the line grows by one (refused when full).
void SlnSetCh(Sln* psln, int ich, char ch);
// Writes n copies of ch from ich on; the line grows to ich + n when that passes its end. Refused
// for ich outside 0..cch (the bytes between would be stale); n cut to fit cchSlnMax.
void SlnFill(Sln* psln, int ich, char ch, int n);
// Replaces cchOld bytes at ich by rgch[0..cchNew); returns cchNew - cchOld. Refused, returning 0,
// when the old bytes are not all inside the text or the result would pass cchSlnMax.
int  SlnReplace(Sln* psln, int ich, int cchOld, const char* rgch, int cchNew);

// ---- Blanks and tabs ----
void SlnCollapseBlanks(Sln* psln);        // leading blanks go, inner runs become one space
void SlnExpandTabs(Sln* psln, int cchTab);  // within cchSlnMax
void SlnTabify(Sln* psln, int cchTab);
bool FSlnBlank(const Sln* psln);          // empty, or only spaces and tabs

// ---- Files ----
// The stored image above at the file's position. False with the pending error when a write fails.
bool FWriteSln(Fn fn, const Sln* psln);
// Reads an image written by FWriteSln. False, with the pending error and an empty line, when the
// read fails or the image is damaged (a length past the buffer, no NUL behind the text).
bool ReadSln(Fn fn, Sln* psln);
