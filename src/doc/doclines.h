// doclines.h: the operations that change a document's lines: single lines, splitting and
// joining, copying runs between documents (no text is copied), reverting to the file's text,
// character ranges and batches of range replacements, bulk appends through a buffer and the
// line writer on top of them.
//
// Every operation keeps the block index and line lengths consistent (runs, terminator), writes
// new text only at the end of the swap file and announces each change through DocNoteEdit and
// DocNoteLineCount.
// Failures return 0 with the edit error recorded (codes 1, 2, 8, the swap-file code 9, 10 for an
// insertion past the line limit, 11 for a file that could not be written, and 3 for a body that
// failed naming nothing; refusals through FDocEditRefused); inside a transaction the outermost
// end reports and rolls back. UI thread only.
#pragma once
#include "doc/car.h"
#include "doc/doc.h"
#include "doc/sln.h"
#include <cstdint>
#include <string>
#include <vector>

struct Plex;
struct Sel;

// ---- Single lines (the caller holds the edit transaction unless said otherwise) ----
// Inserts psln as line ln (-1: after the last line).
bool FDocInsertLineAt(Doc* pdoc, int32_t ln, const Sln* psln);
bool FDocDeleteLines(Doc* pdoc, int32_t ln, int32_t n);        // nothing (true) for n <= 0
// Replaces line ln inside its own transaction; the line's marks stay.
bool FDocReplaceLine(Doc* pdoc, int32_t ln, const Sln* psln);
bool FDocInsertLineSz(Doc* pdoc, int32_t ln, const char* sz);  // cut to cchSlnMax bytes
bool FDocInsertLineSt(Doc* pdoc, int32_t ln, const unsigned char* st);
bool FDocAppendLineSz(Doc* pdoc, const char* sz);
bool FDocAppendLineSln(Doc* pdoc, const Sln* psln);
// n empty lines at ln in one transaction, stopping at the first failure (false then).
bool DocInsertEmptyLines(Doc* pdoc, int32_t ln, int32_t n);
// Empties the document (no lines), announced as a whole-document change. Nothing when refused.
void DocClear(Doc* pdoc);
// Splits line ln at ich (0: an empty line goes in before ln); the rest goes to a new line ln + 1,
// keeping the indentation when fIndent and the document type's auto-indent are on.
bool FDocSplitLine(Doc* pdoc, int32_t ln, int ich, bool fIndent);
// The new line of a split of pslnLine at ich into *pslnTail: with fIndent and auto-indent on,
// the line's leading blanks, then the text from ich without the blanks that follow ich; else
// the text from ich. *pcchIndent (may be null) gets the length of the indentation kept.
void BuildSplitTail(Doc* pdoc, const Sln* pslnLine, int ich, bool fIndent, Sln* pslnTail, int* pcchIndent);
// Joins psln (normally line ln + 1) onto line ln and deletes line ln + 1; an empty line ln is
// simply deleted. Error 8 when the two lengths reach cchSlnMax. fSmart: line ln's trailing
// blanks become one space and psln's leading blanks go.
bool FDocJoinLines(Doc* pdoc, int32_t ln, const Sln* psln, bool fSmart);
// Deletes the selection's text and inserts sz (no line breaks) at its start, one transaction.
bool FDocReplaceSelWithSz(Sel* psel, const char* sz);

// ---- Pieces: lines the loader cut from a longer line, which have no line end of their own ----
// Edits keep the mark where the missing line end is: a replaced line keeps it, a split hands it
// to the new second line, a join takes the second line's (FDocLineIsPiece asks).
// Marks line ln as a piece or clears the mark (a piece read from its file is written to the swap
// file first, so that it gets a line end). False with the edit error recorded.
bool FDocSetPiece(Doc* pdoc, int32_t ln, bool fPiece);
// Inserts psln as line ln + 1, the second part of line ln just split (ln keeps the first part);
// a piece mark of line ln moves to the new line.
bool FDocInsertSplitTail(Doc* pdoc, int32_t ln, const Sln* psln);

// ---- File lines: a line of the file, held in one document line or in pieces ----
// The first and last document lines holding the file line around line ln (both ln for a line
// not held in pieces); ln is clamped into the document.
void FileLineAround(Doc* pdoc, int32_t ln, int32_t* plnFirst, int32_t* plnLast);
// The whole text of the file line held in lnFirst..lnLast; *pibStarts (may be null) gets where
// each of those lines starts in it.
void DocFileLineText(Doc* pdoc, int32_t lnFirst, int32_t lnLast, std::string* ps,
                     std::vector<size_t>* pibStarts = nullptr);
// Replaces the file line held in lnFirst..lnLast by cch bytes of text (no line end), in one
// transaction: a text within the line limit becomes one line, a longer one goes in pieces cut
// as loading cuts them (never inside a UTF-8 character); lines whose text stays are left as
// they are. *plnLast (may be null) gets the line's last document line afterwards.
bool FDocReplaceFileLine(Doc* pdoc, int32_t lnFirst, int32_t lnLast, const char* pch, size_t cch,
                         int32_t* plnLast = nullptr);

// ---- Runs of other documents ----
// Copies the index entries of n lines of pdocSrc from lnSrc into pdocDst at lnDst, after
// deleting nDel lines there; one transaction on pdocDst. The copies get the fChanged bit as
// fChanged says and the given save generation.
bool FDocCopyLinesEx(Doc* pdocSrc, int32_t lnSrc, int32_t n, Doc* pdocDst, int32_t lnDst, int32_t nDel,
                     bool fChanged, uint32_t generation);
// FDocCopyLinesEx marking the copies changed, with pdocDst's save generation.
bool FDocCopyLines(Doc* pdocSrc, int32_t lnSrc, int32_t n, Doc* pdocDst, int32_t lnDst, int32_t nDel);
// Makes pdocDst a copy of pdocSrc sharing its runs (the pending line is written out first and
// stays pending in pdocSrc).
bool FDocCopyAll(Doc* pdocSrc, Doc* pdocDst);
// Copies the lines of bytes [ibFrom, ibTo) of the document's backing file (read as UTF-8) into
// the document at ln, as unchanged runs of generation 0.
bool FDocInsertFileLines(Doc* pdoc, int32_t ln, uint32_t ibFrom, uint32_t ibTo);
// Gives back the file's own text for the changed lines around ln (or for lines of the file
// deleted just before ln), one transaction; warns and returns 0 when there is nothing to revert.
bool FDocRevertLines(Doc* pdoc, int32_t ln);
// Change bar of line ln: 1 with *pkind 1 (in a changed run) or 2 (lines of the file were deleted
// just above it); else 0 with *pkind 0. Always 0 without a backing file of its own, and for
// command output and search results.
int  KindOfLineChange(Doc* pdoc, int32_t ln, int* pkind);

// ---- Character ranges ----
// Deletes the text of *pcar in one transaction; *pcar then collapses to its start, clamped.
bool FDocDeleteRange(Doc* pdoc, Car* pcar);
// Replaces the text of *pcarDst in pdocDst by the text of *pcarSrc in pdocSrc, whole lines as
// copied runs; one transaction on pdocDst. *pcarDst ends as the caret where the text went.
bool FDocReplaceRange(Doc* pdocSrc, const Car* pcarSrc, Doc* pdocDst, Car* pcarDst);

// One record of a replacement batch.
struct ReplaceRec {
    Doc* pdocSrc;   // where the text comes from
    Car  carSrc;
    Doc* pdocDst;   // where it goes
    Car  carDst;
};
// A Plex of ReplaceRec, grow step 50; null when memory is short. Freed with FreeHpl.
Plex* HplReplaceBatchNew();
bool FReplaceBatchAdd(Plex* hpl, Doc* pdocSrc, const Car* pcarSrc, Doc* pdocDst, const Car* pcarDst);
// Applies the records in order (later ranges of the same destination follow the line-count
// change of each replacement); stops at the first failure.
bool FApplyReplaceBatch(Plex* hpl);
// Replaces (ln1, ich1)..(ln2, ich2) by cch bytes of text (CR ends a line, LF is dropped) in one
// transaction; *pposEnd (may be null) gets the position just after the new text.
bool FDocReplaceRangeWithText(Doc* pdoc, int32_t ln1, int ich1, int32_t ln2, int ich2, const char* pch,
                              int cch, LnIch* pposEnd);

// ---- Bulk append ----
// Opens a transaction; lines then go in at min(ln, cln) with FDocAppendLine, into the swap file
// a buffer at a time, and are announced once by FDocEndAppend. False (transaction closed) when
// memory is short.
bool FDocBeginAppendAt(Doc* pdoc, int32_t ln);
bool FDocBeginAppend(Doc* pdoc);                    // after the last line
// Adds one line (a text past cchSlnMax goes in as several lines, as loading splits it).
bool FDocAppendLine(Doc* pdoc, const char* sz);
bool FDocAppendRgch(Doc* pdoc, const char* pch, int cch);
// Writes the last buffered lines, announces the appended lines and ends the transaction (in
// every case). False when an edit error is pending afterwards.
bool FDocEndAppend(Doc* pdoc);
// Frees an open bulk append's buffer (DocFree's part; the lines are not taken back).
void DocAppendFree(Doc* pdoc);
// Replaces the whole text by sz split at CR, LF or CR LF (at most 510000 lines); "" leaves one
// empty line without a final line end.
bool DocSetText(Doc* pdoc, const char* sz);

// ---- Line writer: assembles lines and appends them through a bulk append ----
struct DocLineWriter {
    Sln     sln;        // line being filled
    char*   pchNext;    // where the next character goes
    int     cch;        // characters in the buffer
    int32_t lnNext;     // line at which the next finished line goes in
    Doc*    doc;        // target document
    bool    fTabify;    // finished lines are tabified
    int     tabWidth;   // tab width for that (default 4, at least 1)
};

void DocLineWriterInit(DocLineWriter* pw, Doc* pdoc);
void DocLineWriterSetTabify(DocLineWriter* pw, bool fTabify, int tabWidth);
bool FDocLineWriterBegin(DocLineWriter* pw);        // appends after the last line
bool FDocLineWriterBeginAt(DocLineWriter* pw, int32_t ln);
// CR finishes the line, LF is ignored, any other byte is added (finishing a full line first).
bool FDocLineWriterPut(DocLineWriter* pw, const char* pch, int cch);
// Adds sz whole, finishing the line first when it would pass 4082 characters.
bool FDocLineWriterPutSz(DocLineWriter* pw, const char* sz);
bool FDocLineWriterFlush(DocLineWriter* pw, bool fTabify);   // appends the buffer as a line
// Ends the running append, inserts sz as a line at ln (clamped to 0..lnNext), begins a new one.
bool FDocLineWriterInsertSz(DocLineWriter* pw, int32_t ln, const char* sz);
// Flushes a non-empty buffer, ends the append and, when it flushed a line and a line follows the
// inserted block, joins that line onto the last inserted one.
bool FDocLineWriterEnd(DocLineWriter* pw);
void DocLineWriterTruncate(DocLineWriter* pw, int cch);
const char* DocLineWriterText(DocLineWriter* pw);   // the buffer's text, NUL-terminated

// ---- Document-wide helpers ----
bool FDocTrimTrailingBlanks(Doc* pdoc);             // one transaction
void DocExpandTabs(Doc* pdoc);                      // at the document type's tab width
// The first non-blank line from its first non-blank character, at most 250 characters, with
// "..." when more lines follow; 256-byte buffer.
void DocSummary(Doc* pdoc, char* szOut);
// The last line before ln holding a character other than space or tab, fetched into psln; -1
// and an empty psln when none.
int32_t LnLastNonBlank(Doc* pdoc, int32_t ln, Sln* psln);
