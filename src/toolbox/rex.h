// rex.h: compiled search patterns (REX) for the own pattern language and for PCRE, replacement
// templates and one-call find / replace helpers. UI thread only (PCRE's hooks are process-wide).
#pragma once
#include <cstdint>
#include "toolbox/erc.h"
#include "toolbox/heap.h"

extern const char ercRexSyntax[];   // "Error in regular expression."
extern const char ercRexPcre[];     // "Error in regular expression: '%s' at position %d"

// Engine types, stored with searches and custom commands.
enum : int32_t { rexOwn = 0, rexOwnMulti = 1, rexPcre = 2, rexPcreMulti = 3 };

// Option bits of a REX.
enum : uint32_t {
    grfRexForward   = 0x1,   // clear: backward
    grfRexIgnoreCase = 0x2,
    grfRexWholeWord = 0x4,
    grfRexSyntax    = 0x8,   // clear: the pattern is plain text
};

// Item types of the own engine's compiled list.
enum : int32_t {
    ritEnd = -1, ritString = 0, ritChar = 1, ritRange = 2, ritNotRange = 3, ritSet = 4, ritNotSet = 5,
    ritStart = 6, ritEol = 7, ritLineEnd = 8, ritStar = 9, ritPlus = 10, ritAny = 11, ritOpen = 12,
    ritClose = 13, ritBlank = 14,
};

constexpr int cRexGroupMax = 20;    // groups recorded per match
constexpr int cRexItemMax = 150;    // own-engine items, the terminator included
constexpr int cchRexPatternMax = 255;   // own-engine pattern limit
constexpr int cbRexMatchInline = 128;

struct RexGroup {
    int32_t ichStart;   // -1 when the group took no part
    int32_t ichEnd;     // exclusive
    char*   sz;         // heap copy of the group's bytes, or null
};

struct RexItem {
    int32_t type;       // rit*
    int32_t chLow;      // character or range low (sign-extended byte)
    int32_t chHigh;     // range high; for a literal, its length
    char*   sz;         // literal or set members (heap), or null
};

class REX {
public:
    explicit REX(int32_t rexType);
    virtual ~REX();
    REX(const REX&) = delete;
    REX& operator=(const REX&) = delete;
    // 1 compiled; -1 pattern error (pending error set); 0 out of memory or an internal limit.
    virtual int Compile() = 0;
    // 1 and the match offsets (and group offsets) from the search position; 0 no match.
    virtual int Match(const char* pch, int cch) = 0;

    int32_t  rexType;        // engine type 0-3
    uint32_t grf;            // grfRex* bits
    int32_t  ichStart;       // search position; after a match, the match start
    int32_t  ichEnd;         // match end (exclusive)
    char*    szPattern;      // heap copy of the pattern
    int32_t  cLineEnd;       // line-end escapes in the pattern (PCRE: 1 when it holds "\n")
    int32_t  cGroup;         // groups a match reports (at most cRexGroupMax)
    RexGroup rggroup[cRexGroupMax];
    int32_t  cItem;          // own-engine items, the terminator included
    RexItem  rgitem[cRexItemMax];
    char     rgchMatch[cbRexMatchInline];   // the matched text when shorter than 128 bytes
    char*    pchMatch;       // the matched text: rgchMatch or a heap block; null before a match
    bool     fMultiLine;     // a match may run over line ends

protected:
    void SetMultiLine();     // computes fMultiLine after a successful compile
};

// The own pattern language (engine types 0 and 1, and every plain-text search).
class RexCor : public REX {
public:
    explicit RexCor(int32_t rexTypeIn) : REX(rexTypeIn) {}
    ~RexCor() override;
    int Compile() override;
    int Match(const char* pch, int cch) override;

private:
    bool FMatchSeq(const char* pch, int cch, int iItem, int ich, RexGroup* rggroupOut, int* pichEnd) const;
    bool FMatchOne(const RexItem& item, const char* pch, int cch, int ich, int* pcch) const;
    bool FMatchAt(const char* pch, int cch, int ich);
    int  AddItem(int32_t type, int32_t chLow, int32_t chHigh, const char* pchSz, int cchSz);
    bool fSignificant = false;   // the list holds an item other than group marks
};

// Perl-compatible patterns (engine types 2 and 3).
class RexPcre : public REX {
public:
    explicit RexPcre(int32_t rexTypeIn) : REX(rexTypeIn) {}
    ~RexPcre() override;
    int Compile() override;
    int Match(const char* pch, int cch) override;
    const char* SzLiteral(int* pcch) const
    {
        *pcch = cchLiteral;
        return szLiteral;
    }

private:
    // PCRE's count (> 0) on a match, 0 on none, -1 when the step limit (0: the usual one) ran out.
    int  ExecAt(const char* pch, int cch, int ich, bool fAnchored, int* rgov, int cov,
                unsigned long cStepMax = 0) const;
    void* ppcre = nullptr;   // the compiled pattern (pcre*), freed through pcre_free
    void* pextra = nullptr;  // pcre_extra with the match and recursion limits
    // A pattern of plain characters only matches where its text occurs: lines without it are
    // passed over by a byte search, without a call into PCRE.
    char  szLiteral[64] = {};  // the text (upper case when ignoring case), "" when not such a pattern
    int   cchLiteral = 0;
};

// 1 and *pprex; 0 for a type above 3 or out of memory / an internal limit; -1 pattern error.
int  FNewRex(int32_t rexType, const char* szPattern, bool fRegex, bool fIgnoreCase, bool fWholeWord, REX** pprex);
void SetRexIch(REX* prex, int ich);
void AdvanceRexIch(REX* prex);
void SetRexForward(REX* prex, bool fForward);
// Runs a search from the search position on pch[0..cch) (zero-terminated); copies the matched
// text and the texts of the groups. False on no match or when a copy fails.
bool FMatchRex(REX* prex, const char* pch, int cch);
bool FMatchRexSt(REX* prex, const unsigned char* st);   // on a copy cut to 254 characters
void GetRexMatch(const REX* prex, int* pichStart, int* pichEnd);
int  CGroupsOfRex(const REX* prex);
RexGroup* PgroupsOfRex(REX* prex);
bool FRexIsLiteral(const REX* prex);
// Text that every match of a one-line search holds, cchMax bytes at most (a line end, a NUL or
// a longer text gives none): its length (0 for none) into szBuf, upper case with *pfUpper when
// the pattern ignores case. The longest such run of the own engine's items, PCRE's plain text.
int  CchRexRequiredText(const REX* prex, char* szBuf, int cchMax, bool* pfUpper);
void GetRexLiteral(const REX* prex, char* szBuf, int cbBuf);   // empty when not a literal
void GetRexPattern(const REX* prex, char* szBuf, int cbBuf);   // cut to the buffer
bool FRexMultiLine(const REX* prex);
int32_t ValidRexType(int32_t n);

// Replacement templates.
enum : int32_t { rrkLiteral = 0, rrkMatch = 1, rrkGroup = 2 };
constexpr int cRexReplPartMax = 50;
struct RexReplPart {
    int32_t    kind;     // rrk*
    int32_t    iGroup;   // rrkGroup: group index from 0
    HeapBlock* hst;      // rrkLiteral: block holding an St
};
struct RexRepl {
    int32_t     fLineEnd;   // the template holds a line-end escape
    int32_t     cPart;
    RexReplPart rgpart[cRexReplPartMax];
};

// 1, or 0 (too many parts, a literal run over 255 bytes, out of memory; parts made are freed).
int  FParseRexReplacement(RexRepl* prepl, const char* szRepl, bool fEscapes);
void FreeRexReplacement(RexRepl* prepl);
int  CchRexReplacement(const REX* prex, const RexRepl* prepl);
// 1 and a heap string (caller frees with FreePv) and its length; 0 out of memory.
int  FExpandRexReplacement(const REX* prex, const RexRepl* prepl, bool fPreserveCase, char** psz, int* pcch);
// Replaces sz[*pich .. ichMatchEnd) by the expansion; 0 (buffer unchanged) when the result
// would not fit cbBuf with its NUL.
int  FReplaceRexMatch(const REX* prex, const RexRepl* prepl, bool fPreserveCase, char* sz, int* pcch, int* pich,
                      int ichMatchEnd, int cbBuf);

int FRexFind(const char* szPattern, int32_t rexType, bool fIgnoreCase, const char* sz, int* pichStart, int* pichEnd);
int FRexReplaceAll(const char* szPattern, const char* szRepl, int32_t rexType, bool fIgnoreCase, bool fEscapes,
                   char* sz, int cbBuf);
// grfOpt: 0x4 regular-expression syntax, 0x1 ignore case, 0x2 whole word, 0x8 escapes.
int FRexReplaceFirst(const char* szPattern, const char* szRepl, int32_t rexType, uint32_t grfOpt, char* sz,
                     int cbBuf);
