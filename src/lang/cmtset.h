// cmtset.h: comment and range sets: the delimited ranges of a language's text (line comments,
// block comments, strings) that the generic scanner styles and the filtered reader tells apart.
//
// Range record (588 bytes, little-endian; the element of the set's Plex and of the Plex images
// stored in older language files):
//   offset  size  field
//   0       4     flags: bits 0-2 kind (0 line, 1 multi-line), 0x8 allow nesting, 0x10 validate
//                 columns, 0x20 parse inside, 0x40 style the delimiters, 0x80 read-only (built-in)
//   4       4     first column (i32, at least 0)
//   8       4     last column (i32, -1 for no limit)
//   12      2     style index (resolved from the style name)
//   14      14    reserved (zero)
//   28      16    start string, NUL-terminated (at most 15 characters)
//   44      16    end string (multi-line ranges)
//   60      16    escape string
//   76      256   style name, NUL-terminated
//   332     256   reserved (zero)
#pragma once
#include <cstdint>

struct Plex;
struct XmlNode;

constexpr uint32_t rngKindMask = 0x7;
constexpr uint32_t rngLine = 0;
constexpr uint32_t rngMulti = 1;
constexpr uint32_t rngNest = 0x8;
constexpr uint32_t rngValidateCols = 0x10;
constexpr uint32_t rngParseInside = 0x20;
constexpr uint32_t rngStyleDelim = 0x40;
constexpr uint32_t rngReadOnly = 0x80;
constexpr int cchRangeString = 15;

#pragma pack(push, 1)
struct RangeRec {
    uint32_t flags;            // rngXxx
    int32_t  colFirst;         // first column
    int32_t  colLast;          // last column, -1 for no limit
    uint16_t style;            // style index
    uint8_t  rgbReserved1[14];
    char     szStart[16];      // start string
    char     szEnd[16];        // end string (multi-line ranges)
    char     szEscape[16];     // escape string
    char     szStyleName[256]; // the style's name, from which style is resolved
    uint8_t  rgbReserved2[256];
};
#pragma pack(pop)
static_assert(sizeof(RangeRec) == 588);

struct RangeSet {
    Plex*   pl;              // RangeRec elements, growing by 2
    int32_t fCaseSensitive;  // matching of the strings respects case
};

inline uint32_t KindOfRange(const RangeRec* prr) { return prr->flags & rngKindMask; }

// ---- Sets ----
bool FInitRangeSet(RangeSet* prs);                // empty, case-insensitive; false when out of memory
RangeSet* PrangesetNew();                         // a heap set made by FInitRangeSet; null on failure
void FreeRangeSetContents(RangeSet* prs);         // the records; the set object stays
void FreeRangeSet(RangeSet* prs);                 // the records and the object; accepts null
int  CRanges(const RangeSet* prs);                // 0 for null
RangeRec* PrangeAt(const RangeSet* prs, int i);   // null out of range
RangeSet* CopyRangeSet(const RangeSet* prs);      // null on failure
// prs frees its records and takes prsOther's records and flag; prsOther is deleted.
void TakeRangeSet(RangeSet* prs, RangeSet* prsOther);

// ---- Records ----
// Zero, line range, style 95 "Comment Single Line" with its name, delimiters styled.
void InitRangeRecord(RangeRec* prr);
// colFirst -1: no column validation (columns 0 and 0); otherwise validation over the two columns.
void BuildRangeRecord(RangeRec* prr, uint32_t kind, bool fNest, const char* szStart, const char* szEnd,
                      int colFirst, int colLast, int style, bool fReadOnly, const char* szEscape = nullptr);

// ---- Changes (false, set unchanged, when out of memory) ----
// At i (appended when negative or past the end); columns clamped, style looked up by name.
bool FInsertRange(RangeSet* prs, int i, const RangeRec* prr);
bool FReplaceRange(RangeSet* prs, int i, const RangeRec* prr);
bool FAddRange(RangeSet* prs, const RangeRec* prr);   // nothing (true) when an equal one is present
bool FAddRangeFields(RangeSet* prs, uint32_t kind, bool fNest, const char* szStart, const char* szEnd,
                     int colFirst, int colLast, int style, bool fReadOnly);
bool FAddRangeFieldsEscaped(RangeSet* prs, uint32_t kind, bool fNest, const char* szStart, const char* szEnd,
                            const char* szEscape, int colFirst, int colLast, int style, bool fReadOnly);
bool FInsertRangeFields(RangeSet* prs, int i, uint32_t kind, bool fNest, const char* szStart,
                        const char* szEnd, int colFirst, int colLast, int style, bool fReadOnly);
bool FReplaceRangeFields(RangeSet* prs, int i, uint32_t kind, bool fNest, const char* szStart,
                         const char* szEnd, int colFirst, int colLast, int style, bool fReadOnly);
// One range of a built-in language's table: delimiters styled with the text they open.
struct StyledRangeDef {
    uint32_t    kind;
    const char* szStart;
    const char* szEnd;
    int         style;
    const char* szEscape = nullptr;
    bool        fReadOnly = true;
};
// The table's ranges appended in order; false (the set holding those before) when out of memory.
bool FAppendStyledRanges(RangeSet* prs, const StyledRangeDef* prgdef, int cdef);
void AddMissingRanges(RangeSet* prs, const RangeSet* prsOther);
void DeleteRange(RangeSet* prs, int i);
void DeleteUserRanges(RangeSet* prs);
int  IRangeEqual(const RangeSet* prs, const RangeRec* prr);   // position or -1
void RefreshRangeStyles(RangeSet* prs);

// ---- Matching ----
// The first range (kind, or any for -1; read-only ones skipped when asked) whose start matches at
// pch; col is pch's column, -1 for no column test. -1 when none.
int IRangeStartingAt(const RangeSet* prs, const char* pchLine, const char* pch, int col, int kind,
                     bool fSkipReadOnly);
// Range i's start matches at pch (column col, -1 for no column test).
bool FRangeStartsAt(const RangeSet* prs, int i, const char* pchLine, const char* pch, int col);
// The matching range with the longest start string (the first of equal length), or -1.
int IRangeStartingAtLongest(const RangeSet* prs, const char* pchLine, const char* pch, int col);
// The first occurrence of sz at or after pch not escaped by the range's escape string; null when none.
const char* PchFindRangeEnd(const RangeSet* prs, const RangeRec* prr, const char* pchLine, const char* pch,
                            const char* sz);
// True when the escape string ends just before pch and is not itself escaped.
bool FEscapedAt(const RangeRec* prr, const char* pchLine, const char* pch);
// The first multi-line range's start and end, the first comment-style line range's start (each
// 16 bytes, "" when none).
void GetCommentDelimiters(const RangeSet* prs, char* szLine, char* szBlockStart, char* szBlockEnd);
void RangeKindName(uint32_t kind, char* szOut);   // "Line", "Multiline" or ""

// ---- XML ----
// "Ranges" under pnode (an empty set when absent); read-only ranges are dropped. Null when out of memory.
RangeSet* PrangesetReadXml(const XmlNode* pnode);
void WriteRangeSetXml(const RangeSet* prs, XmlNode* pnode);
bool FReadRangeXml(RangeRec* prr, const XmlNode* pnodeRange);   // false without "Type"
