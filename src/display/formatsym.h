// formatsym.h: symbol styling of formatted lines. While the formatter walks a line's tokens,
// the declarations of the line (from the document's symbol list) take the declaration style of
// their symbol type, and names of known symbols the reference style of theirs: locals of the
// enclosing function first, then the symbol database, members through the type of their
// qualifier. In HTML passes with links a hit also yields a link target. Everything runs inside
// a format pass, with small caches that make consecutive lines cheap. UI thread only.
#pragma once
#include "symbols/sad.h"
#include "symbols/ttm.h"
#include <cstdint>

struct Doc;
struct Tgl;
struct Tll;
struct FormatLinkTarget;

constexpr int cchFormatQualMax = 255;
constexpr int cchFormatBandName = 79;

// Lookup flag words of the pass (the symbol layer's grfLookup bits).
constexpr uint32_t grfFormatLookup = 293505;         // without the project symbol path
constexpr uint32_t grfFormatLookupPath = 293377;     // SearchProjectSymbolPath on
constexpr uint32_t grfFormatLookupMember = 18433;    // qualifiers and members

// The styling part of the formatter's pass state (a plain value: it is copied whole when passes
// nest; the location lists belong to the pass that made them).
struct FormatSymState {
    // Lines strictly between lnDeclAbove and lnDeclBelow hold no declarations (when fDeclRange).
    bool     fDeclRange;
    int32_t  lnDeclAbove;
    int32_t  lnDeclBelow;
    // The function-like symbol holding the current line: its list and row (-1 none cached), its
    // first and end line. lnNoFuncAt: a line known to lie in no function.
    Tgl*     ptglFunc;
    int32_t  iFunc;
    int32_t  lnFuncFirst;
    int32_t  lnFuncEnd;
    int32_t  lnNoFuncAt;
    // The qualifier of the line's last member lookup and the container it resolved to.
    bool     fQual;
    char     szQual[cchFormatQualMax + 1];
    SadInfo  infoQual;
    // The metrics-band candidate of the line.
    bool     fBandCandidate;
    char     szBandName[cchFormatBandName + 1];
    uint32_t rgmetricBand[2];
    // Reused location lists (made on first use), freed at the pass's end.
    Tll*     ptllRef;
    Tll*     ptllMember;
    struct FormatRefCache* prefcache;   // database answers of the pass by name (made on first use)
    // What the caches above were filled from: an edit or a re-parse between two lines of the
    // pass makes them stale (the cached lists may be freed by then).
    const Doc* pdocSym;
    const Tgl* ptglSym;
    int32_t  cchgTglSym;
    int32_t  cchgDocSym;
    uint32_t grfLookup;
    // Set by the reference rules for the token just styled: a goto arrow goes before it
    // (+1 the label lies below, -1 above, 0 none).
    int32_t  dirGoto;
};

// The reference style of a symbol type; 0 for -1 or a type above 62.
int RefStyleOfType(int tt);
// The declaration style of entry i of ptgl (its type's, or the local, prototype and own-type rules).
int DeclStyleOfSymbol(const Tgl* ptgl, int i);
// The masks the rules use; built once (start-up; also on first use).
void FormatInitTypeMasks();

// Pass control (the formatter calls these): a new pass empties the caches; its end frees the
// location lists.
void FormatSymBeginPass(FormatSymState* pss, bool fSearchPath);
void FormatSymEndPass(FormatSymState* pss);
// After a saved state came back (pss) over the one in force (pssNow): the lists pssNow made are
// kept, the ones it no longer needs freed.
void FormatSymKeepLists(FormatSymState* pss, const FormatSymState* pssNow);

// Once per line before the tokens: collects the line's declarations (FormatAddDeclaration) and
// clears the qualifier cache and the metrics candidate. szDisplay is the line's text.
void FormatPrepareLineSymbols(const char* szDisplay);
// The style of a name among the locals visible at the current line; true on a hit, with the
// local's list and row.
bool FormatLookupLocal(int ich, const char* szName, int* pstyle, Tgl** pptgl, int* pi, const Ttm* pttm);
// The style of a name found in the symbol database; true on a hit (plink, when given, filled for
// links of the pass).
bool FormatLookupReference(const char* szLine, int ich, int cch, int* pstyle, bool fCall, const Ttm* pttm,
                           FormatLinkTarget* plink);
// The style of a member name looked up in the type of the expression before it; true on a hit.
bool FormatLookupMember(const char* szLine, int ich, int cch, const Ttm* pttm, int* pstyle,
                        FormatLinkTarget* plink);
// Fills the enclosing-function cache for the current line; false when no symbol holds it.
bool FormatFindEnclosingFunction();

// The formatter's symbol seams: the declarations of a line and the reference style of a token.
void FormatCollectDeclsOfLine(Doc* pdoc, int32_t ln);
int  FormatRefStyleOfToken(Doc* pdoc, int32_t ln, int ich, const char* pch, int cch, FormatLinkTarget* plink);

// Counters for tests and benches: walks of the symbol list for declarations, database lookups.
int CFormatDeclScans();
int CFormatDbLookups();
// Test seam: the database lookup (the symbol layer's context lookup into a reused list) is
// replaced by pfn; null restores it. It runs inside the suppression of alerts, beeps and the
// wait cursor.
typedef bool (*PfnFormatLookup)(void* pref, uint32_t grf, Tll** pptll);
void SetFormatLookupForTest(PfnFormatLookup pfn);
