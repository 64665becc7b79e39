// cmtset.cpp: comment and range sets.
#include "lang/cmtset.h"
#include "display/stylesheet.h"
#include "toolbox/plex.h"
#include "toolbox/stlmult.h"
#include "toolbox/xmldoc.h"
#include <cstring>

namespace {

// Keeps a language's delimited ranges as an ordered list of fixed-size records and tests text
// against them. Records come from field lists, built-in tables or XML, and each insertion passes
// through FInsertRange, which clamps the columns and resolves the style from its name. The
// matching functions share FStartMatches for openings and FMatchAt for the text itself, with the
// set's case flag deciding how letters compare. List order matters: a search returns the first
// match, or the first among the longest. Read-only records take part in matching but stay out of
// the XML.
void CopyCut(char* szDst, const char* szSrc, int cchMax)
{
    int cch = 0;
    if (szSrc)
        while (cch < cchMax && szSrc[cch])
            ++cch;
    // A null source leaves cch at 0, and memcpy must not get a null pointer even for zero bytes.
    // The destination needs cchMax + 1 bytes.
    if (cch)
        memcpy(szDst, szSrc, cch);
    szDst[cch] = 0;
}

// Folds ASCII letters alone, 'A' (65) to 'a' (97); bytes above 127 must be equal even in a
// case-insensitive set.
char ChFold(char ch) { return (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch + 32) : ch; }

bool FMatchAt(const char* pch, const char* sz, int cch, bool fCase)
{
    for (int i = 0; i < cch; ++i) {
        if (!pch[i])
            return false;
        if (fCase ? pch[i] != sz[i] : ChFold(pch[i]) != ChFold(sz[i]))
            return false;
    }
    return true;
}

// The cast keeps characters above 127 from reaching CharClassC as negative values where char is
// signed.
bool FWordCh(char ch) { return ch && CharClassC(static_cast<unsigned char>(ch)) == 1; }

bool FStartMatches(const RangeSet* prs, const RangeRec* prr, const char* pchLine, const char* pch, int col)
{
    // With columns 0 to 5, column 6 is refused; colLast -1 leaves the right side open. A col of -1
    // skips the test even when the record asks for it.
    if ((prr->flags & rngValidateCols) && col >= 0) {
        if (col < prr->colFirst || (prr->colLast >= 0 && col > prr->colLast))
            return false;
        // A range without a start string opens by its column alone. When the column test was
        // skipped, the empty string is refused below instead.
        if (!prr->szStart[0])
            return true;
    }
    // Most places start no range: the first character settles it before the rest is compared.
    const char chFirst = prr->szStart[0];
    if (!chFirst || (prs->fCaseSensitive ? *pch != chFirst : ChFold(*pch) != ChFold(chFirst)))
        return false;
    int cch = static_cast<int>(strnlen(prr->szStart, sizeof(prr->szStart)));
    if (!FMatchAt(pch, prr->szStart, cch, prs->fCaseSensitive))
        return false;
    // A start string ending in a word character must not be the beginning of a longer word, so
    // "rem" does not open a range at "remark". The index cch - 1 is valid because chFirst is not
    // NUL, and pch[cch] is at most the line's terminator because the match met none before it.
    if (FWordCh(prr->szStart[cch - 1]) && FWordCh(pch[cch]))
        return false;
    return !FEscapedAt(prr, pchLine, pch);
}

// Makes a record fit to store. The style name outranks the style number the caller set, and an
// unknown name becomes styComment. The forced terminators let later code treat the arrays as C
// strings.
void ClampAndResolve(RangeRec* prr)
{
    if (prr->colFirst < 0)
        prr->colFirst = 0;
    if (prr->colLast < -1)
        prr->colLast = -1;
    prr->szStart[15] = prr->szEnd[15] = prr->szEscape[15] = 0;
    prr->szStyleName[255] = 0;
    int isty = StyleIndexOfName(prr->szStyleName);
    prr->style = static_cast<uint16_t>(isty < 0 ? styComment : isty);
}

// Indexed by the kind, 0 and 1; the null ends the list for FGetAttrEnum, which is given no count.
const char* const rgszKindName[] = {"Line", "Multiline", nullptr};

}  // namespace

// Overwrites pl without freeing it, so the set must not own a list when this is called.
bool FInitRangeSet(RangeSet* prs)
{
    prs->fCaseSensitive = 0;
    prs->pl = HplNew(sizeof(RangeRec), 2, false);
    if (!prs->pl)
        return false;
    SetPlGrowStep(prs->pl, 2, false);
    return true;
}

RangeSet* PrangesetNew()
{
    auto* prs = static_cast<RangeSet*>(PvAlloc(sizeof(RangeSet)));
    if (!prs)
        return nullptr;
    if (!FInitRangeSet(prs)) {
        FreePv(prs);
        return nullptr;
    }
    return prs;
}

// Afterwards the set counts as empty, and insertions return false until it is given a list again.
void FreeRangeSetContents(RangeSet* prs)
{
    if (!prs)
        return;
    FreeHpl(prs->pl);
    prs->pl = nullptr;
}

void FreeRangeSet(RangeSet* prs)
{
    if (!prs)
        return;
    FreeRangeSetContents(prs);
    FreePv(prs);
}

int CRanges(const RangeSet* prs) { return prs && prs->pl ? prs->pl->count : 0; }

// The result points into the list itself, so an insertion or deletion can leave it on another
// record; fetch it again after a change.
RangeRec* PrangeAt(const RangeSet* prs, int i)
{
    if (i < 0 || i >= CRanges(prs))
        return nullptr;
    return static_cast<RangeRec*>(PInPl(prs->pl, i));
}

RangeSet* CopyRangeSet(const RangeSet* prs)
{
    auto* prsNew = static_cast<RangeSet*>(PvAlloc(sizeof(RangeSet)));
    if (!prsNew)
        return nullptr;
    prsNew->fCaseSensitive = prs ? prs->fCaseSensitive : 0;
    // A null source, or one whose list was freed, yields a new empty set, so null from here means
    // out of memory alone.
    prsNew->pl = prs && prs->pl ? HplCopy(prs->pl, cbPlexHeader) : HplNew(sizeof(RangeRec), 2, false);
    if (!prsNew->pl) {
        FreePv(prsNew);
        return nullptr;
    }
    return prsNew;
}

void TakeRangeSet(RangeSet* prs, RangeSet* prsOther)
{
    // Taking a set into itself would free the list that is about to be kept.
    if (!prsOther || prs == prsOther)
        return;
    FreeHpl(prs->pl);
    prs->pl = prsOther->pl;
    prs->fCaseSensitive = prsOther->fCaseSensitive;
    // Just the emptied object goes: its list now belongs to prs. The caller must not use prsOther
    // again.
    FreePv(prsOther);
}

void InitRangeRecord(RangeRec* prr)
{
    memset(prr, 0, sizeof(*prr));
    prr->flags = rngLine | rngStyleDelim;
    prr->colLast = -1;
    prr->style = styCommentLine;
    GetStyleName(styCommentLine, prr->szStyleName);
}

// Stored flags combine the kind with the options: a nesting, read-only multi-line range gives 1 +
// 0x8 + 0x80 = 0x89, and 0x99 once columns are validated. Delimiter styling is not set here;
// FAppendStyledRanges adds it afterwards.
void BuildRangeRecord(RangeRec* prr, uint32_t kind, bool fNest, const char* szStart, const char* szEnd,
                      int colFirst, int colLast, int style, bool fReadOnly, const char* szEscape)
{
    memset(prr, 0, sizeof(*prr));
    prr->flags = (kind & rngKindMask) | (fNest ? rngNest : 0) | (fReadOnly ? rngReadOnly : 0);
    if (colFirst == -1) {
        prr->colFirst = prr->colLast = 0;
    } else {
        prr->flags |= rngValidateCols;
        prr->colFirst = colFirst;
        prr->colLast = colLast;
    }
    CopyCut(prr->szStart, szStart, cchRangeString);
    CopyCut(prr->szEnd, szEnd, cchRangeString);
    CopyCut(prr->szEscape, szEscape, cchRangeString);
    prr->style = static_cast<uint16_t>(style);
    // The name must go with the number, since FInsertRange resolves the style from the name again.
    GetStyleName(style, prr->szStyleName);
}

bool FInsertRange(RangeSet* prs, int i, const RangeRec* prr)
{
    if (!prs->pl)
        return false;
    // Clamping a copy leaves the caller's record as it was.
    RangeRec rr = *prr;
    ClampAndResolve(&rr);
    if (i < 0 || i > prs->pl->count)
        i = prs->pl->count;
    return PInsertInPl(prs->pl, i, 1, &rr) != nullptr;
}

bool FReplaceRange(RangeSet* prs, int i, const RangeRec* prr)
{
    if (!prs->pl || i < 0 || i >= prs->pl->count)
        return FInsertRange(prs, i, prr);
    // The new record goes in first and pushes the old one to i + 1, so a failed insertion leaves
    // the old one in place.
    if (!FInsertRange(prs, i, prr))
        return false;
    DeleteFromPl(prs->pl, i + 1, 1);
    return true;
}

bool FAddRange(RangeSet* prs, const RangeRec* prr)
{
    // True means that an equal record is present, not that this one was stored: the existing
    // record keeps its own style, escape string and column numbers.
    if (IRangeEqual(prs, prr) >= 0)
        return true;
    return FInsertRange(prs, -1, prr);
}

bool FAddRangeFields(RangeSet* prs, uint32_t kind, bool fNest, const char* szStart, const char* szEnd,
                     int colFirst, int colLast, int style, bool fReadOnly)
{
    RangeRec rr;
    BuildRangeRecord(&rr, kind, fNest, szStart, szEnd, colFirst, colLast, style, fReadOnly);
    return FAddRange(prs, &rr);
}

bool FAddRangeFieldsEscaped(RangeSet* prs, uint32_t kind, bool fNest, const char* szStart, const char* szEnd,
                            const char* szEscape, int colFirst, int colLast, int style, bool fReadOnly)
{
    RangeRec rr;
    BuildRangeRecord(&rr, kind, fNest, szStart, szEnd, colFirst, colLast, style, fReadOnly, szEscape);
    return FAddRange(prs, &rr);
}

bool FInsertRangeFields(RangeSet* prs, int i, uint32_t kind, bool fNest, const char* szStart,
                        const char* szEnd, int colFirst, int colLast, int style, bool fReadOnly)
{
    RangeRec rr;
    BuildRangeRecord(&rr, kind, fNest, szStart, szEnd, colFirst, colLast, style, fReadOnly);
    return FInsertRange(prs, i, &rr);
}

bool FReplaceRangeFields(RangeSet* prs, int i, uint32_t kind, bool fNest, const char* szStart,
                         const char* szEnd, int colFirst, int colLast, int style, bool fReadOnly)
{
    RangeRec rr;
    BuildRangeRecord(&rr, kind, fNest, szStart, szEnd, colFirst, colLast, style, fReadOnly);
    return FReplaceRange(prs, i, &rr);
}

bool FAppendStyledRanges(RangeSet* prs, const StyledRangeDef* prgdef, int cdef)
{
    for (int i = 0; i < cdef; ++i) {
        const StyledRangeDef& def = prgdef[i];
        RangeRec rr;
        BuildRangeRecord(&rr, def.kind, false, def.szStart, def.szEnd, -1, 0, def.style, def.fReadOnly, def.szEscape);
        rr.flags |= rngStyleDelim;
        // Inserts without the equality test of FAddRange, so the table's order and any repeated
        // entries are kept.
        if (!FInsertRange(prs, -1, &rr))
            return false;
    }
    return true;
}

void AddMissingRanges(RangeSet* prs, const RangeSet* prsOther)
{
    // Records already in prs win over equal ones in prsOther; the rest are appended in their
    // order.
    for (int i = 0; i < CRanges(prsOther); ++i)
        FAddRange(prs, PrangeAt(prsOther, i));
}

void DeleteRange(RangeSet* prs, int i)
{
    if (i >= 0 && i < CRanges(prs))
        DeleteFromPl(prs->pl, i, 1);
}

void DeleteUserRanges(RangeSet* prs)
{
    // Runs from the end because a deletion moves the later records down; going forward, the record
    // after a deleted one would be skipped.
    for (int i = CRanges(prs) - 1; i >= 0; --i)
        if (!(PrangeAt(prs, i)->flags & rngReadOnly))
            DeleteFromPl(prs->pl, i, 1);
}

int IRangeEqual(const RangeSet* prs, const RangeRec* prr)
{
    // The read-only and parse-inside bits are left out, so a user's range equal to a built-in one
    // counts as present. Column validation is compared as a flag, without the column numbers.
    const uint32_t grfCompared = rngKindMask | rngNest | rngStyleDelim | rngValidateCols;
    for (int i = 0; i < CRanges(prs); ++i) {
        const RangeRec* p = PrangeAt(prs, i);
        if ((p->flags & grfCompared) != (prr->flags & grfCompared))
            continue;
        // Case counts here whatever the set's flag says: "rem" and "REM" are two records even in a
        // case-insensitive set.
        if (strncmp(p->szStart, prr->szStart, 16) != 0)
            continue;
        if (KindOfRange(p) == rngMulti && strncmp(p->szEnd, prr->szEnd, 16) != 0)
            continue;
        return i;
    }
    return -1;
}

// Style numbers depend on the current style list, so they are looked up again from the stored
// names. An unknown name gives style 0 here, while insertion gives styComment.
void RefreshRangeStyles(RangeSet* prs)
{
    for (int i = 0; i < CRanges(prs); ++i) {
        RangeRec* prr = PrangeAt(prs, i);
        prr->szStyleName[255] = 0;
        int isty = StyleIndexOfName(prr->szStyleName);
        prr->style = static_cast<uint16_t>(isty < 0 ? 0 : isty);
    }
}

bool FEscapedAt(const RangeRec* prr, const char* pchLine, const char* pch)
{
    int cch = static_cast<int>(strnlen(prr->szEscape, sizeof(prr->szEscape)));
    // The distance test comes first so that memcmp does not read before pchLine. With the escape
    // "\", a quote at index 1 of \" is escaped, and one at index 2 of \\" is not.
    if (!cch || pch - pchLine < cch || memcmp(pch - cch, prr->szEscape, cch) != 0)
        return false;
    // "\\" before the delimiter is an escaped escape: the delimiter stands.
    return !(pch - pchLine >= 2 * cch && memcmp(pch - 2 * cch, prr->szEscape, cch) == 0);
}

int IRangeStartingAt(const RangeSet* prs, const char* pchLine, const char* pch, int col, int kind,
                     bool fSkipReadOnly)
{
    // The first match wins, so a record placed earlier hides a later one that matches at the same
    // place.
    for (int i = 0; i < CRanges(prs); ++i) {
        const RangeRec* prr = PrangeAt(prs, i);
        if (kind >= 0 && KindOfRange(prr) != static_cast<uint32_t>(kind))
            continue;
        if (fSkipReadOnly && (prr->flags & rngReadOnly))
            continue;
        if (FStartMatches(prs, prr, pchLine, pch, col))
            return i;
    }
    return -1;
}

bool FRangeStartsAt(const RangeSet* prs, int i, const char* pchLine, const char* pch, int col)
{
    const RangeRec* prr = PrangeAt(prs, i);
    return prr && FStartMatches(prs, prr, pchLine, pch, col);
}

int IRangeStartingAtLongest(const RangeSet* prs, const char* pchLine, const char* pch, int col)
{
    int iBest = -1;
    size_t cchBest = 0;
    for (int i = 0; i < CRanges(prs); ++i) {
        const RangeRec* prr = PrangeAt(prs, i);
        if (!FStartMatches(prs, prr, pchLine, pch, col))
            continue;
        size_t cch = strnlen(prr->szStart, sizeof(prr->szStart));
        // The test of iBest lets a range matched by column alone, of length 0, become the first
        // candidate; any matching start string then replaces it. At "//", a start of length 2
        // beats "/" of length 1 in either order.
        if (iBest < 0 || cch > cchBest) {
            iBest = i;
            cchBest = cch;
        }
    }
    return iBest;
}

// The result points at the delimiter's first character, not past it. The escape test may look back
// before pch, as far as pchLine, so both must lie in the same text.
const char* PchFindRangeEnd(const RangeSet* prs, const RangeRec* prr, const char* pchLine, const char* pch,
                            const char* sz)
{
    int cch = static_cast<int>(strnlen(sz, 16));
    if (!cch)
        return nullptr;
    for (; *pch; ++pch)
        if (FMatchAt(pch, sz, cch, prs->fCaseSensitive) && !FEscapedAt(prr, pchLine, pch))
            return pch;
    return nullptr;
}

void GetCommentDelimiters(const RangeSet* prs, char* szLine, char* szBlockStart, char* szBlockEnd)
{
    szLine[0] = szBlockStart[0] = szBlockEnd[0] = 0;
    bool fBlock = false, fLine = false;
    for (int i = 0; i < CRanges(prs); ++i) {
        const RangeRec* prr = PrangeAt(prs, i);
        // The block pair is taken from the first multi-line range whatever its style, while a line
        // range must have a comment style.
        if (!fBlock && KindOfRange(prr) == rngMulti) {
            CopyCut(szBlockStart, prr->szStart, cchRangeString);
            CopyCut(szBlockEnd, prr->szEnd, cchRangeString);
            fBlock = true;
        } else if (!fLine && KindOfRange(prr) == rngLine && FCommentStyle(prr->style)) {
            CopyCut(szLine, prr->szStart, cchRangeString);
            fLine = true;
        }
    }
}

void RangeKindName(uint32_t kind, char* szOut)
{
    // Kinds 2 to 7 have no name and give "". The buffer needs 10 bytes for "Multiline" and its
    // terminator.
    szOut[0] = 0;
    if (kind <= 1)
        strcpy(szOut, rgszKindName[kind]);
}

bool FReadRangeXml(RangeRec* prr, const XmlNode* pnodeRange)
{
    int kind = 0;
    if (!pnodeRange->FindAttr("Type"))
        return false;
    // Zeroing first leaves absent attributes empty, and the length limits below keep the last byte
    // of each array as terminator.
    memset(prr, 0, sizeof(*prr));
    if (!pnodeRange->FGetAttrEnum("Type", &kind, rgszKindName))
        kind = 2;   // a kind without a name stays unnamed
    prr->flags = static_cast<uint32_t>(kind) & rngKindMask;
    if (pnodeRange->GetAttrIntOr("AllowNesting", 0))
        prr->flags |= rngNest;
    if (pnodeRange->GetAttrIntOr("ParseInside", 0))
        prr->flags |= rngParseInside;
    if (pnodeRange->GetAttrIntOr("ReadOnly", 0))
        prr->flags |= rngReadOnly;
    if (pnodeRange->GetAttrIntOr("StyleDelimiter", 0))
        prr->flags |= rngStyleDelim;
    if (pnodeRange->GetAttrIntOr("ValidateColumns", 0))
        prr->flags |= rngValidateCols;
    pnodeRange->FGetAttr("StyleName", prr->szStyleName, 255);
    pnodeRange->FGetAttr("StartString", prr->szStart, cchRangeString);
    pnodeRange->FGetAttr("EndString", prr->szEnd, cchRangeString);
    pnodeRange->FGetAttr("EscapeString", prr->szEscape, cchRangeString);
    prr->colFirst = pnodeRange->GetAttrIntOr("FirstColumn", 0);
    // An absent LastColumn reads as 0, not as the -1 that means no limit; the writer stores both
    // columns.
    prr->colLast = pnodeRange->GetAttrIntOr("LastColumn", 0);
    int isty = StyleIndexOfName(prr->szStyleName);
    prr->style = static_cast<uint16_t>(isty < 0 ? 0 : isty);
    return true;
}

RangeSet* PrangesetReadXml(const XmlNode* pnode)
{
    RangeSet* prs = PrangesetNew();
    if (!prs)
        return nullptr;
    const XmlNode* pRanges = pnode ? pnode->FindChild("Ranges") : nullptr;
    if (!pRanges)
        return prs;
    for (const XmlNode* p = pRanges->firstChild; p; p = p->next) {
        if (!p->name || strcmp(p->name, "Range") != 0)
            continue;
        RangeRec rr;
        // A record without a type or marked read-only is passed over without failing the whole
        // read.
        if (!FReadRangeXml(&rr, p) || (rr.flags & rngReadOnly))
            continue;
        // Equal ranges in the XML collapse into the first one. Insertion also looks the style up
        // again, so an unknown name ends as styComment rather than the 0 set by FReadRangeXml.
        if (!FAddRange(prs, &rr)) {
            FreeRangeSet(prs);
            return nullptr;
        }
    }
    return prs;
}

// The set's case flag is not written, and PrangesetReadXml returns a case-insensitive set, so the
// caller has to carry that flag itself.
void WriteRangeSetXml(const RangeSet* prs, XmlNode* pnode)
{
    XmlNode* pRanges = pnode->AddChild("Ranges");
    if (!pRanges)
        return;
    for (int i = 0; i < CRanges(prs); ++i) {
        const RangeRec* prr = PrangeAt(prs, i);
        if (prr->flags & rngReadOnly)
            continue;
        XmlNode* p = pRanges->AddChild("Range");
        if (!p)
            return;
        char szKind[16], sz[256];
        RangeKindName(KindOfRange(prr), szKind);
        p->FAddAttr("Type", szKind);
        p->FAddAttrInt("AllowNesting", (prr->flags & rngNest) ? 1 : 0);
        p->FAddAttrInt("ParseInside", (prr->flags & rngParseInside) ? 1 : 0);
        // Read-only records were skipped above, so the value is 0 for each one written.
        p->FAddAttrInt("ReadOnly", 0);
        CopyCut(sz, prr->szStyleName, 255);
        p->FAddAttr("StyleName", sz);
        p->FAddAttrInt("StyleDelimiter", (prr->flags & rngStyleDelim) ? 1 : 0);
        CopyCut(sz, prr->szStart, cchRangeString);
        p->FAddAttr("StartString", sz);
        if (KindOfRange(prr) == rngMulti) {
            CopyCut(sz, prr->szEnd, cchRangeString);
            p->FAddAttr("EndString", sz);
        }
        CopyCut(sz, prr->szEscape, cchRangeString);
        p->FAddAttr("EscapeString", sz);
        p->FAddAttrInt("ValidateColumns", (prr->flags & rngValidateCols) ? 1 : 0);
        p->FAddAttrInt("FirstColumn", prr->colFirst);
        p->FAddAttrInt("LastColumn", prr->colLast);
    }
}
