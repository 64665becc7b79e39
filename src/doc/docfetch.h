// docfetch.h: reading document lines. One process-wide fetch cursor remembers where the last
// fetched line ended, so reading lines in order costs no index lookup. Read errors never fail
// a fetch: missing bytes read as '?' (and the document is flagged, so it is not saved over its
// file). UI thread only; a fetch must not interleave with an edit of the same document.
#pragma once
#include "doc/doc.h"
#include "doc/sln.h"
#include <string>
#include <string_view>

struct LnIch;
struct Sel;

void DocFetchInvalidate();
// The line without its line end (at most 4092 bytes) into a buffer of at least 4093 bytes, NUL
// after it; *pcch 0 for a line outside the document.
void DocFetchRaw(Doc* pdoc, int32_t ln, char* pchBuf, int* pcch);
void DocLineText(Doc* pdoc, int32_t ln, std::string* ps);   // up to a NUL, without the line end
// The same text without a copy: valid until the next DocLineView or DocLineText call.
std::string_view DocLineView(Doc* pdoc, int32_t ln);
// Line ln is a piece the loader cut from a longer line: it has no line end of its own.
bool FDocLineIsPiece(Doc* pdoc, int32_t ln);
// The line's text as a file gets it: every byte of a line longer than a fetch gives, and of a
// piece read from its file (which has no line end to take off). *pfPiece tells that the line has
// no line end of its own. Writes at most the line's stored length and a NUL (a buffer of
// cbStoredHuge + 1 bytes holds any line). Returns the length.
int CchFetchWholeLine(Doc* pdoc, int32_t ln, char* pchBuf, bool* pfPiece);
void DocFetchLine(Doc* pdoc, int32_t ln, Sln* psln);
// Where line ln's stored bytes lie: its file and their offset there, and its run's lines
// [*plnRunFirst, *plnRunLim), stored one after another by their stored lengths (line ends
// included). False outside the document, for the pending line (its text is in memory) and for
// a placeholder's lines.
bool FDocLineStorage(Doc* pdoc, int32_t ln, Fn* pfn, uint32_t* pib, int32_t* plnRunFirst, int32_t* plnRunLim);
void DocFetchLineSt(Doc* pdoc, int32_t ln, unsigned char* st);    // at most 250 bytes from the file
void DocFetchLineSz(Doc* pdoc, int32_t ln, char* szBuf);          // 256-byte buffer
void DocGetLinePart(Doc* pdoc, int32_t ln, int ichFrom, int ichTo, char* szBuf);      // <= 255
void DocGetLinePartLong(Doc* pdoc, int32_t ln, int ichFrom, int ichTo, char* szBuf);  // <= 4092
char ChOfDoc(Doc* pdoc, int32_t ln, int ich);
char ChAtSel(const Sel* psel);      // the byte at the selection's first position
int  CchLineOfDoc(Doc* pdoc, int32_t ln);
int  IchNextCharInLine(Doc* pdoc, int32_t ln, int ich);
int  IchPrevCharInLine(Doc* pdoc, int32_t ln, int ich);
int  CbStoredLineRaw(Doc* pdoc, int32_t ln);
int  CbStoredLine(Doc* pdoc, int32_t ln);       // line end included; 0 beyond cln
bool FDocEmpty(Doc* pdoc);
int64_t CbOfDoc(Doc* pdoc);
int64_t IbOfPos(Doc* pdoc, int32_t ln, int ich);
int64_t IbBeforePos(Doc* pdoc, int32_t ln, int ich);
int64_t CbBetween(Doc* pdoc, int32_t ln1, int ich1, int32_t ln2, int ich2);
void PosOfIb(Doc* pdoc, int64_t ib, LnIch* ppos);
// Every line followed by CR LF and a closing NUL; null when memory is short. Freed with FreePv.
char* DocCopyToBuffer(Doc* pdoc);
// Byte offset of the end of run irun: its offset plus the lengths of its lines.
uint32_t IbRunEnd(Doc* pdoc, int irun);
