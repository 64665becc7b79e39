// langprop.cpp: the properties record and its XML form.
#include "lang/langprop.h"
#include "lang/cmtset.h"
#include "toolbox/heap.h"
#include "toolbox/stl.h"
#include "toolbox/xmldoc.h"
#include "toolbox/erc.h"
#include "toolbox/file.h"
#include "toolbox/plex.h"
#include "toolbox/rex.h"
#include "toolbox/util.h"
#include "doc/doc.h"
#include "doc/docfetch.h"
#include "doc/sln.h"
#include "lang/langbase.h"
#include "doc/sel.h"
#include "search/find.h"
#include "symbols/cmdtag.h"
#include "symbols/tgl.h"
#include <cstdio>
#include <cstring>

// Moves a language's settings between three forms: the LangProps record, its XML element and the
// fixed-layout record of older files. Both readers start by zeroing their target, and a LangProps
// owns its two lists until FreeLangProps releases them. Old files take two steps:
// FReadOldLangRecord loads the bytes and lists, then OldLangRecordToProps unpacks them and takes
// the lists over. The last part applies a language's stored expressions to document lines, one
// full pass per expression, and adds the matches as symbols.
void InitLangProps(LangProps* pprops) { memset(pprops, 0, sizeof(*pprops)); }

// The record is zeroed after its lists are freed, so no pointer to freed memory stays behind;
// names and flags are lost with them.
void FreeLangProps(LangProps* pprops)
{
    FreeHstl(pprops->stlCustom);
    FreeRangeSet(pprops->pranges);
    InitLangProps(pprops);
}

namespace {

// Pairs an attribute name with the byte offset of its flag, so that reading and writing run over
// the same table and cannot drift apart.
struct FlagAttr {
    const char* szName;
    size_t      off;
};

// The attribute order of the element; the Basic octal flag has no attribute.
const FlagAttr rgFlagAttr[] = {
    {"CaseSensitive", offsetof(LangProps, fCaseSensitive)},
    {"CPreprocessor", offsetof(LangProps, fCPreprocessor)},
    {"SmartIndent", offsetof(LangProps, fSmartIndent)},
    {"ContainsSourceCode", offsetof(LangProps, fContainsSource)},
    {"SyntaxFormatting", offsetof(LangProps, fSyntax)},
    {"UseRegexParsing", offsetof(LangProps, fRegexParse)},
    {"SyntaxDecorations", offsetof(LangProps, fDecorations)},
    {"CommentStyles", offsetof(LangProps, fCommentStyles)},
    {"AllowSmartTab", offsetof(LangProps, fSmartTab)},
    {"DetectNumbers", offsetof(LangProps, fNumbers)},
    {"CHexNum", offsetof(LangProps, fCHex)},
    {"IntelHexNum", offsetof(LangProps, fIntelHex)},
    {"MotorolaHexNum", offsetof(LangProps, fMotorolaHex)},
    {"BasicHexNum", offsetof(LangProps, fBasicHex)},
    {"IntelOctalNum", offsetof(LangProps, fIntelOctal)},
    {"QOctalNum", offsetof(LangProps, fQOctal)},
};

// The offset must be that of an int32_t member, as with the entries of rgFlagAttr; nothing is
// checked here.
int32_t* PfOf(LangProps* pprops, size_t off) { return reinterpret_cast<int32_t*>(reinterpret_cast<char*>(pprops) + off); }

}  // namespace

// The record is overwritten without freeing what it held, so pass a fresh or already freed one. On
// success pranges is not null, while stlCustom stays null when the element has no "CustomParsing"
// child.
bool FReadLangPropsXml(LangProps* pprops, const XmlNode* pnode)
{
    InitLangProps(pprops);
    pnode->FGetAttr("Name", pprops->szName, 63);
    pnode->FGetAttr("Comment", pprops->szComment, 255);
    for (const FlagAttr& fa : rgFlagAttr) {
        // A missing "UseRegexParsing" counts as on, so an element without it still has its
        // expressions applied; the other flags default to off. Nonzero numbers are stored as 1.
        int32_t nDefault = strcmp(fa.szName, "UseRegexParsing") == 0 ? 1 : 0;
        *PfOf(pprops, fa.off) = pnode->GetAttrIntOr(fa.szName, nDefault) ? 1 : 0;
    }
    pnode->FGetAttr("NonAlphaNumIdentChars", pprops->szIdentExtra, 31);
    if (const XmlNode* pCustom = pnode->FindChild("CustomParsing")) {
        // One more than the number of children, so an empty "CustomParsing" still asks for a list
        // of 1 and gives an empty list instead of null.
        pprops->stlCustom = HstlNew(pCustom->cChildren + 1);
        if (!pprops->stlCustom) {
            FreeLangProps(pprops);
            return false;
        }
        for (const XmlNode* p = pCustom->firstChild; p; p = p->next) {
            if (!p->name || strcmp(p->name, "Expression") != 0)
                continue;
            // Declared inside the loop so that nothing carries over from the previous expression.
            char szType[256] = "", szPattern[256] = "", szKind[256] = "";
            p->FGetAttr("SymbolType", szType, 255);
            p->FGetAttr("Pattern", szPattern, 255);
            p->FGetAttr("RegexType", szKind, 255);
            // Type and kind share one value: type 10 with kind 2 is stored as 10 + 2 * 65536 =
            // 131082. An unknown "RegexType" falls back to kind 0.
            if (!FAppendSzInStl(pprops->stlCustom, szPattern, ValOfPattern(TagTypeFromName(szType), RexKindOfName(szKind)))) {
                FreeLangProps(pprops);
                return false;
            }
        }
    }
    pprops->pranges = PrangesetReadXml(pnode);
    if (!pprops->pranges) {
        FreeLangProps(pprops);
        return false;
    }
    return true;
}

// Neither kind nor fBasicOctal is written, so both come back as 0 after a round trip.
// "CustomParsing" is added even for a record without a list, which then reads back as an empty
// list.
void WriteLangPropsXml(const LangProps* pprops, XmlNode* pnode)
{
    pnode->FAddAttr("Name", pprops->szName);
    pnode->FAddAttr("Comment", pprops->szComment);
    for (const FlagAttr& fa : rgFlagAttr)
        pnode->FAddAttrInt(fa.szName, *PfOf(const_cast<LangProps*>(pprops), fa.off) ? 1 : 0);
    pnode->FAddAttr("NonAlphaNumIdentChars", pprops->szIdentExtra);
    XmlNode* pCustom = pnode->AddChild("CustomParsing");
    for (int i = 0; pCustom && pprops->stlCustom && i < pprops->stlCustom->count; ++i) {
        char szPattern[256], szType[256];
        int32_t val = 0;
        GetStlSzAndValue(pprops->stlCustom, i, szPattern, &val);
        XmlNode* pExpr = pCustom->AddChild("Expression");
        if (!pExpr)
            break;
        GetTagTypeName(TtOfPatternVal(val), szType);
        pExpr->FAddAttr("SymbolType", szType);
        pExpr->FAddAttr("Pattern", szPattern);
        pExpr->FAddAttr("RegexType", SzRexKindName(KindOfPatternVal(val)));
    }
    if (pprops->pranges)
        WriteRangeSetXml(pprops->pranges, pnode);
}

// ---- Expression kinds ----

namespace {
// The position in this table is the kind number kept in the high 16 bits of an expression's value;
// reordering the names would change the meaning of stored values.
const char* const rgszRexKind[] = {"Corlith", "Corlith multi-line", "Perl Compatible", "Perl Compatible multi-line"};
}

const char* SzRexKindName(int kindRex) { return rgszRexKind[kindRex >= 0 && kindRex <= 3 ? kindRex : 0]; }

// Case is ignored, and the names are those SzRexKindName hands out, so a written kind reads back
// as the same number.
int RexKindOfName(const char* sz)
{
    for (int i = 0; i < 4; ++i)
        if (_stricmp(sz, rgszRexKind[i]) == 0)
            return i;
    return 0;
}

// ---- Older language records ----

namespace {

// Copied byte by byte because a field of the raw record need not be aligned; the number is taken
// in the machine's own byte order.
int32_t I32At(const uint8_t* pb, int off)
{
    int32_t n;
    memcpy(&n, pb + off, 4);
    return n;
}

// A field may fill its whole width without a terminator, so the length is bounded by cbField first
// and by the target second. The 96-byte identifier field thus gives at most 31 characters in
// szIdentExtra.
void CopyField(char* szDst, size_t cbDst, const uint8_t* pb, int off, size_t cbField)
{
    size_t cch = strnlen(reinterpret_cast<const char*>(pb + off), cbField);
    if (cch >= cbDst)
        cch = cbDst - 1;
    memcpy(szDst, pb + off, cch);
    szDst[cch] = 0;
}

}  // namespace

// *pprs stays null on failure. On success the caller owns the set, even an empty one.
bool FReadRangeSetFromFile(RangeSet** pprs, Fn fn)
{
    *pprs = nullptr;
    Plex* pl = nullptr;
    if (!FReadHplFromFn(&pl, cbPlexHeader, fn))
        return false;
    RangeSet* prs = PrangesetNew();
    if (!prs) {
        FreeHpl(pl);
        return false;
    }
    if (pl->cbElement == static_cast<int32_t>(sizeof(RangeRec))) {
        for (int i = 0; i < pl->count; ++i) {
            RangeRec rr;
            memcpy(&rr, pl->pData + size_t(i) * sizeof(RangeRec), sizeof rr);
            // The strings come straight from the file, so their last bytes are forced to zero
            // before the record is inserted.
            rr.szStart[15] = rr.szEnd[15] = rr.szEscape[15] = 0;
            rr.szStyleName[255] = 0;
            if (!FInsertRange(prs, -1, &rr)) {
                FreeHpl(pl);
                FreeRangeSet(prs);
                return false;
            }
        }
    }
    FreeHpl(pl);
    *pprs = prs;
    return true;
}

// The parts lie one after the other in the file, so the expression list must be read before the
// range set.
bool FReadOldLangRecord(OldLangRecord* prec, Fn fn)
{
    // Both list pointers must be null before the first read can fail, so that the caller can tell
    // that nothing was loaded.
    memset(prec, 0, sizeof(*prec));
    if (!FReadFn(fn, prec->rgb, cbOldLangRecord)) {
        ErcSet("%s", "The language file is truncated.");
        return false;
    }
    if (I32At(prec->rgb, 428)) {
        prec->stlCustom = HstlReadFromFile(fn);
        if (!prec->stlCustom)
            return false;
    }
    if (I32At(prec->rgb, 496)) {
        if (!FReadRangeSetFromFile(&prec->pranges, fn)) {
            // The expression list may already be loaded at this point and is released with the
            // record.
            FreeOldLangRecord(prec);
            return false;
        }
        RefreshRangeStyles(prec->pranges);
    }
    return true;
}

void FreeOldLangRecord(OldLangRecord* prec)
{
    FreeHstl(prec->stlCustom);
    FreeRangeSet(prec->pranges);
    prec->stlCustom = nullptr;
    prec->pranges = nullptr;
}

// The target is zeroed without freeing, so it must not own lists. The source's pointers are
// cleared at the end, which keeps a later FreeOldLangRecord from freeing lists that now belong to
// the properties.
void OldLangRecordToProps(OldLangRecord* prec, LangProps* pprops)
{
    InitLangProps(pprops);
    const uint8_t* pb = prec->rgb;
    CopyField(pprops->szName, sizeof pprops->szName, pb, 0, 64);
    CopyField(pprops->szComment, sizeof pprops->szComment, pb, 64, 256);
    pprops->kind = I32At(pb, 320);
    uint32_t grf = static_cast<uint32_t>(I32At(pb, 324));
    // The array order is the bit order: entry i takes bit i. Options of 0x21 set bits 0 and 5, so
    // fCaseSensitive and fSyntax become 1.
    int32_t* rgpf[] = {&pprops->fCaseSensitive, &pprops->fDecorations, &pprops->fCPreprocessor, &pprops->fSmartIndent,
                       &pprops->fContainsSource, &pprops->fSyntax};
    for (int i = 0; i < 6; ++i)
        *rgpf[i] = (grf >> i) & 1;
    // Entry i takes bit 8 + i; bit 16 is entry 8, fRegexParse. Bits 6 and 7 are not looked at.
    int32_t* rgpf8[] = {&pprops->fCommentStyles, &pprops->fCHex, &pprops->fIntelHex, &pprops->fMotorolaHex,
                        &pprops->fBasicHex, &pprops->fBasicOctal, &pprops->fIntelOctal, &pprops->fQOctal,
                        &pprops->fRegexParse, &pprops->fNumbers, &pprops->fSmartTab};
    for (int i = 0; i < 11; ++i)
        *rgpf8[i] = (grf >> (8 + i)) & 1;
    CopyField(pprops->szIdentExtra, sizeof pprops->szIdentExtra, pb, 332, 96);
    pprops->stlCustom = prec->stlCustom ? prec->stlCustom : HstlNew(10);
    pprops->pranges = prec->pranges;
    prec->stlCustom = nullptr;
    prec->pranges = nullptr;
}

// ---- Regular-expression parsing ----

bool FParseByCustomPatterns(Lang* plang, Tgl* ptgl, Doc* pdoc, int32_t lnFirst, int32_t lnLast, bool fInterrupt)
{
    // Having nothing to apply is a success, since false stands for a failed or interrupted parse.
    if (!plang || !(plang->flags & flangRegexParse) || !plang->stlCustom)
        return true;
    for (int i = 0; i < plang->stlCustom->count; ++i) {
        char szPattern[256];
        int32_t val = 0;
        GetStlSzAndValue(plang->stlCustom, i, szPattern, &val);
        int tt = TtOfPatternVal(val);
        // TtOfPatternVal extends the sign, so a stored type of 0xFFFF comes back as -1 and its
        // expression is passed over without failing the parse.
        if (tt < 0 || tt >= 63)
            continue;
        if (!FParseByPattern(plang, ptgl, pdoc, lnFirst, lnLast, fInterrupt, szPattern, KindOfPatternVal(val), tt))
            return false;
    }
    return true;
}

bool FParseByPattern(Lang* plang, Tgl* ptgl, Doc* pdoc, int32_t lnFirst, int32_t lnLast, bool fInterrupt,
                     const char* szPattern, int kindRex, int tt)
{
    // Without a language the case is ignored. The same choice goes to the compiled expression and
    // to the search options, which must agree.
    bool fIgnoreCase = !(plang && plang->fCaseSensitive);
    REX* prex = nullptr;
    if (FNewRex(kindRex, szPattern, true, fIgnoreCase, false, &prex) != 1)
        return false;
    SearchOptions opt;
    SetDefaultSearchOptions(&opt, smRegex);
    opt.RegexType = kindRex;
    opt.IgnoreCase = fIgnoreCase;
    opt.WrapAround = 0;
    SearchRun run;
    run.Init();
    run.grf |= fSearchQuiet;
    bool fOk = run.Setup(&opt, szPattern, prex, nullptr) >= 0;
    // The limit is exclusive and kept within the document: in 10 lines, lnLast 4 gives 5 and
    // lnLast 20 gives 10.
    int32_t lnEnd = lnLast >= pdoc->cln ? pdoc->cln : lnLast + 1;
    int32_t ln = lnFirst;
    int ich = 0;
    Sel m;
    while (fOk && run.FindForward(pdoc, ln, ich, lnEnd, &m)) {
        // Checked once per match; symbols added before the interruption stay in the list.
        if (fInterrupt && FCheckInterrupt()) {
            fOk = false;
            break;
        }
        // The name is the first group, on one line.
        const Car& g = run.rggroup[0];
        if (run.cGroups > 0 && g.fExtended && g.lnFirst == g.lnLast) {
            char szName[80];
            Sln sln;
            DocFetchLine(pdoc, g.lnFirst, &sln);
            // Both ends are held to the fetched line, and the name is cut to 79 characters so that
            // the terminator fits.
            int ichFrom = g.ichFirst < sln.cch ? g.ichFirst : sln.cch;
            int cch = (g.ichLim < sln.cch ? g.ichLim : sln.cch) - ichFrom;
            if (cch > 79)
                cch = 79;
            if (cch < 0)
                cch = 0;
            memcpy(szName, sln.rgch + ichFrom, cch);
            szName[cch] = 0;
            if (szName[0]) {
                // Comes before TglAddSymbol, while the latest entry is still that of an earlier
                // match.
                TglCloseLastExtent(ptgl, m.lnFirst);
                TglAddSymbol(ptgl, tt, szName, 0, m.lnFirst, m.ichFirst, m.lnLast, m.ichLim, g.lnFirst, g.ichFirst,
                             true);
            }
        }
        // Searching goes on after the match; an empty match moves on by one character.
        ln = m.lnLast;
        ich = m.fExtended ? m.ichLim : m.ichLim + 1;
        // A position equal to the line length is still tried, so an expression can match at the
        // line's end. On a line of 3 characters, an empty match at 3 gives 4, and the search moves
        // to column 0 of the next line.
        if (ich > CchLineOfDoc(pdoc, ln)) {
            ++ln;
            ich = 0;
        }
    }
    if (fOk)
        TglCloseLastExtent(ptgl, lnLast);
    // A failed setup, an interruption and a normal end all pass here, so the search state and the
    // expression are released once.
    run.Free();
    delete prex;
    return fOk;
}
