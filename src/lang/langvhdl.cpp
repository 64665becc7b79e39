// langvhdl.cpp: "VHDL". Keywords in any case, "--" comments, strings and character literals
// with the tick of an attribute kept as an operator; the parser finds design units, components,
// processes and blocks, subprograms, types with their record fields, and object declarations.
#include "lang/ctoken.h"
#include "lang/langbase.h"
#include "lang/parc.h"
#include "lang/parcread.h"
#include "lang/tokline.h"
#include "symbols/ttm.h"
#include <cstdio>
#include <cstring>
#include <iterator>

namespace {

#define VHDL_CONTROL "begin", "case", "else", "elsif", "end", "for", "if", "return", "when"
#define VHDL_OTHERS                                                                                             \
    "abs", "access", "after", "alias", "all", "and", "architecture", "array", "assert", "attribute", "block",   \
        "body", "buffer", "bus", "component", "configuration", "constant", "disconnect", "downto", "entity",   \
        "exit", "file", "function", "generate", "generic", "group", "guarded", "impure", "in", "inertial",     \
        "inout", "is", "label", "library", "linkage", "literal", "loop", "map", "mod", "nand", "new", "next",  \
        "nor", "not", "null", "of", "on", "open", "or", "others", "out", "package", "port", "postponed",       \
        "procedure", "process", "pure", "range", "record", "register", "reject", "rem", "report", "returns",   \
        "rol", "ror", "select", "severity", "shared", "signal", "sla", "sll", "sra", "srl", "subtype", "then", \
        "to", "transport", "type", "unaffected", "units", "until", "use", "variable", "wait", "while", "with",  \
        "xnor", "xor"

const char* const rgszVhdlReserved[] = {VHDL_CONTROL, VHDL_OTHERS};

struct VhdlKeywords {
    KeywordPair rg[8 + 9 + 2 + std::size(rgszVhdlReserved) - 9];
    int c = 0;
    VhdlKeywords()
    {
        for (const char* sz : {"(", ")", "{", "}", "[", "]", ",", ";"})
            rg[c++] = {sz, 3};
        for (const char* sz : {VHDL_CONTROL})
            rg[c++] = {sz, 7};
        for (const char* sz : {"integer", "bit"})
            rg[c++] = {sz, 57};
        for (const char* sz : {VHDL_OTHERS})
            rg[c++] = {sz, 6};
    }
};
const VhdlKeywords vhdlKeywords;

constexpr int ttFunc = 0, ttTypeDef = 4, ttVar = 5, ttConst = 6, ttProto = 13, ttMember = 17, ttPackage = 28,
              ttEntity = 47, ttArch = 48, ttComponent = 49, ttProcess = 50, ttConfig = 51;
constexpr int cVhdlTokensMax = 100;

bool FWord(const unsigned char* st, const char* sz) { return FIsNoCase(st, sz); }

// The next token, false at the end of the text or on an error.
bool FNext(PAR* ppar, unsigned char* st) { return ppar->FNextToken(st); }

// Reads up to and including one of the words (no limit); false when the text ends first.
bool FSkipPast(PAR* ppar, unsigned char* st, const char* sz1, const char* sz2, int cMax = 0)
{
    for (int c = 0; cMax == 0 || c < cMax; ++c) {
        if (!FNext(ppar, st))
            return false;
        if (ppar->kind != tokkString && (FWord(st, sz1) || (sz2 && FWord(st, sz2))))
            return true;
    }
    return false;
}

bool FSkipParens(PAR* ppar) { return ppar->FSkipToMatching('(', ')', 0, nullptr, 0); }

bool FSkipStatement(PAR* ppar, unsigned char* st) { return ParCSkipStatement(ppar, st, 1); }

// The start of the line after the last token read: where a unit's extent ends.
TokPos PosAfterLine(PAR* ppar) { return {ppar->posLast.ln + 1, 0, ppar->pos.pdoc, 0}; }

// After an "end", its next word st: whether it ends the unit named szName of kind szKind (kind,
// then one more token, given back unless it is name; or name); otherwise st is given back. A
// subprogram's body also ends at a bare "end;": every statement inside it names its own kind at
// its end, and reading on would take in the subprograms after it.
bool FEndOfUnit(PAR* ppar, unsigned char* st, const char* szName, const char* szKind)
{
    if ((strcmp(szKind, "function") == 0 || strcmp(szKind, "procedure") == 0) && ppar->kind != tokkString &&
        FIsChar(st, ';')) {
        ppar->BackUp(1);
        return true;
    }
    if (szKind[0] && FWord(st, szKind)) {
        if (FNext(ppar, st) && !(szName[0] && FWord(st, szName)))
            ppar->BackUp(1);
        return true;
    }
    if (szName[0] && FWord(st, szName))
        return true;
    ppar->BackUp(1);
    return false;
}

// The next "end" that ends the unit szName of kind szKind; false at the end of the text.
bool FFindEnd(PAR* ppar, unsigned char* st, const char* szName, const char* szKind)
{
    for (;;) {
        if (!FSkipPast(ppar, st, "end", nullptr))
            return false;
        if (!FNext(ppar, st))
            return false;
        if (FEndOfUnit(ppar, st, szName, szKind))
            return true;
    }
}

bool FDeclarations(PAR* ppar, unsigned char* st, const char* szName, const char* szKind);

// Adds the entry, parses its declarations from posBody in its scope, and reads on after its end.
bool FScopeFrom(PAR* ppar, unsigned char* st, int row, const TokPos& posBody, const char* szName,
                const char* szKind)
{
    if (row < 0)
        return ppar->Raise(szParseInternal) != 0 && false;
    const TokPos posAfter = ppar->pos;
    const int depthBefore = ppar->depth;
    if (!ParPushScope(ppar, row))
        return ppar->Raise(szParseInternal) != 0 && false;
    ppar->SetPos(posBody);
    const bool fOk = FDeclarations(ppar, st, szName, szKind);
    if (!fOk) {
        ParDiscardToDepth(ppar, depthBefore);
        return false;
    }
    ParPopScope(ppar);
    ppar->SetPos(posAfter);
    return true;
}

// A design unit, process or block: its name is the next token (a label for the last two).
bool FUnit(PAR* ppar, unsigned char* st, int tt, const char* szKind)
{
    if (!FNext(ppar, st) || ppar->kind == tokkString)
        return false;
    TokPos posName = ppar->posLast;
    char szName[256];
    CopySzCut(szName, sizeof szName, reinterpret_cast<const char*>(st + 1));
    bool fBody = false;
    if (strcmp(szKind, "package") == 0 && FWord(st, "body")) {
        fBody = true;
        if (!FNext(ppar, st))
            return false;
        posName = ppar->posLast;
        CopySzCut(szName, sizeof szName, reinterpret_cast<const char*>(st + 1));
    }
    // A process or block declares its variables before its "begin", "is" being optional: its
    // declarations are read from its label on.
    const bool fLabelled = strcmp(szKind, "process") == 0 || strcmp(szKind, "block") == 0;
    const TokPos posAfterName = ppar->pos;
    if (!FSkipPast(ppar, st, "is", "begin"))
        return false;
    const TokPos posBody = fLabelled ? posAfterName : ppar->pos;
    if (!FFindEnd(ppar, st, szName, szKind))
        return false;
    const TokPos posEnd = PosAfterLine(ppar);
    char szSymbol[300];
    snprintf(szSymbol, sizeof szSymbol, fBody ? "%s_body" : "%s", szName);
    szSymbol[255] = 0;
    const int row = ParAddSymbol(ppar, posName.ln, posName.ich, posEnd.ln, posEnd.ich, posName.ln, posName.ich, tt,
                                 szSymbol);
    return FScopeFrom(ppar, st, row, posBody, szName, szKind);
}

bool FComponent(PAR* ppar, unsigned char* st)
{
    if (!FNext(ppar, st) || ppar->kind == tokkString)
        return false;
    const TokPos posName = ppar->posLast;
    char szName[256];
    CopySzCut(szName, sizeof szName, reinterpret_cast<const char*>(st + 1));
    const TokPos posBody = ppar->pos;
    if (!FFindEnd(ppar, st, szName, "component"))
        return false;
    const TokPos posEnd = PosAfterLine(ppar);
    const int row = ParAddSymbol(ppar, posName.ln, posName.ich, posEnd.ln, posEnd.ich, posName.ln, posName.ich,
                                 ttComponent, szName);
    return FScopeFrom(ppar, st, row, posBody, szName, "component");
}

// A function (fReturn) or procedure: a prototype up to its ';', or a body to its "end".
bool FSubprogram(PAR* ppar, unsigned char* st, bool fReturn)
{
    if (!FNext(ppar, st))
        return false;
    const TokPos posName = ppar->posLast;
    char szName[256];
    CopySzCut(szName, sizeof szName, reinterpret_cast<const char*>(st + 1));
    if (!FNext(ppar, st))
        return false;
    // A name followed by "is", "return" or ";" has no parameter list.
    if (FWord(st, "is") || FWord(st, "return") || FIsChar(st, ';')) {
        ppar->BackUp(1);
    } else {
        ppar->BackUp(1);
        if (!FSkipPast(ppar, st, "(", nullptr, cVhdlTokensMax) || !FSkipParens(ppar))
            return false;
    }
    if (fReturn) {
        if (!FSkipPast(ppar, st, "return", nullptr, cVhdlTokensMax) || !FNext(ppar, st))
            return false;
    }
    if (!FSkipPast(ppar, st, "is", ";", cVhdlTokensMax))
        return false;
    if (FIsChar(st, ';')) {
        return ParAddSymbol(ppar, posName.ln, posName.ich, ppar->pos.ln, ppar->pos.ich, posName.ln, posName.ich,
                            ttProto, szName) >= 0 ||
               (ppar->Raise(szParseInternal) != 0 && false);
    }
    const TokPos posBody = ppar->pos;
    if (!FSkipPast(ppar, st, "begin", nullptr))
        return false;
    const char* szKind = fReturn ? "function" : "procedure";
    if (!FFindEnd(ppar, st, szName, szKind))
        return false;
    const TokPos posEnd = PosAfterLine(ppar);
    const int row = ParAddSymbol(ppar, posName.ln, posName.ich, posEnd.ln, posEnd.ich, posName.ln, posName.ich,
                                 ttFunc, szName);
    return FScopeFrom(ppar, st, row, posBody, szName, szKind);
}

// The names of a list up to its ':' (the token after the ':' left unread). False when the list
// does not end in a ':'.
bool FNameList(PAR* ppar, unsigned char* st, std::vector<std::pair<std::string, TokPos>>* pnames)
{
    for (;;) {
        if (!FNext(ppar, st) || ppar->kind == tokkString || !FName(st))
            return false;
        pnames->push_back({reinterpret_cast<const char*>(st + 1), ppar->posLast});
        if (!FNext(ppar, st))
            return false;
        if (FIsChar(st, ':'))
            return true;
        if (!FIsChar(st, ','))
            return false;
    }
}

// "constant", "variable" or "signal": every name of the list a symbol to the statement's end.
bool FObject(PAR* ppar, unsigned char* st, int tt)
{
    std::vector<std::pair<std::string, TokPos>> names;
    if (!FNameList(ppar, st, &names) || !FNext(ppar, st))
        return false;
    if (!FSkipStatement(ppar, st))
        return false;
    for (const auto& [name, pos] : names)
        if (ParAddSymbol(ppar, pos.ln, pos.ich, ppar->pos.ln, ppar->pos.ich, pos.ln, pos.ich, tt, name.c_str()) < 0)
            return ppar->Raise(szParseInternal) != 0 && false;
    return true;
}

// The fields of a record from its "record" word up to its "end": a Data Member per name.
bool FRecordFields(PAR* ppar, unsigned char* st)
{
    for (;;) {
        if (!FNext(ppar, st))
            return false;
        if (FWord(st, "end"))
            return true;
        ppar->BackUp(1);
        std::vector<std::pair<std::string, TokPos>> names;
        if (FNameList(ppar, st, &names) && FNext(ppar, st)) {
            for (const auto& [name, pos] : names)
                if (ParAddSymbol(ppar, pos.ln, pos.ich, pos.ln, pos.ich + static_cast<int32_t>(name.size()), pos.ln,
                                 pos.ich, ttMember, name.c_str()) < 0)
                    return ppar->Raise(szParseInternal) != 0 && false;
        } else if (ppar->szError) {
            return false;
        }
        if (!FSkipPast(ppar, st, ";", "end"))
            return false;
        if (FWord(st, "end"))
            return true;
    }
}

bool FType(PAR* ppar, unsigned char* st)
{
    if (!FNext(ppar, st))
        return false;
    const TokPos posName = ppar->posLast;
    char szName[256];
    CopySzCut(szName, sizeof szName, reinterpret_cast<const char*>(st + 1));
    TokPos posRecord = {};
    bool fRecord = false;
    if (!FNext(ppar, st))
        return false;
    if (FWord(st, "is")) {
        if (!FNext(ppar, st))
            return false;
        if (FWord(st, "range")) {
            for (int i = 0; i < 3; ++i)
                if (!FNext(ppar, st))
                    return false;
            if (FNext(ppar, st)) {
                if (FWord(st, "units")) {
                    if (!FFindEnd(ppar, st, "", "units"))
                        return false;
                } else {
                    ppar->BackUp(1);
                }
            }
        } else if (FIsChar(st, '(')) {
            if (!FSkipParens(ppar))
                return false;
        } else if (FWord(st, "array")) {
            if (!FNext(ppar, st) || !FIsChar(st, '(') || !FSkipParens(ppar) || !FNext(ppar, st) ||
                !FWord(st, "of") || !FNext(ppar, st))
                return false;
        } else if (FWord(st, "record")) {
            fRecord = true;
            posRecord = ppar->pos;
            if (!FFindEnd(ppar, st, "", "record"))
                return false;
        }
    } else {
        ppar->BackUp(1);
    }
    const int row = ParAddSymbol(ppar, posName.ln, posName.ich, ppar->pos.ln, ppar->pos.ich, posName.ln, posName.ich,
                                 ttTypeDef, szName);
    if (row < 0)
        return ppar->Raise(szParseInternal) != 0 && false;
    if (!fRecord)
        return true;
    const TokPos posAfter = ppar->pos;
    const int depthBefore = ppar->depth;
    if (!ParPushScope(ppar, row))
        return ppar->Raise(szParseInternal) != 0 && false;
    ppar->SetPos(posRecord);
    const bool fOk = FRecordFields(ppar, st);
    if (!fOk) {
        ParDiscardToDepth(ppar, depthBefore);
        return false;
    }
    ParPopScope(ppar);
    ppar->SetPos(posAfter);
    return true;
}

// One declaration or statement, its first token in st. False when its reader failed.
bool FDeclaration(PAR* ppar, unsigned char* st, const TokPos& posFirst)
{
    if (ppar->kind == tokkString)
        return true;
    if (FName(st)) {
        // A label: the word after its ':' decides.
        unsigned char stNext[257];
        if (FNext(ppar, stNext)) {
            if (FIsChar(stNext, ':')) {
                if (!FNext(ppar, stNext))
                    return false;
                const bool fProcess = FWord(stNext, "process"), fBlock = FWord(stNext, "block");
                if (fProcess || fBlock) {
                    ppar->SetPos(posFirst);
                    return FUnit(ppar, st, fProcess ? ttProcess : ttFunc, fProcess ? "process" : "block");
                }
                if (ppar->kind != tokkString && stNext[0] && FLangIdentStart(ppar->ilang, static_cast<char>(stNext[1])))
                    return FSkipStatement(ppar, st);
                ppar->SetPos(posFirst);
                return FNext(ppar, st);
            }
            ppar->BackUp(1);
        } else if (ppar->szError) {
            return false;
        }
    }
    if (FWord(st, "alias") || FWord(st, "group")) {
        if (!FNext(ppar, st))
            return false;
        const TokPos posName = ppar->posLast;
        char szName[256];
        CopySzCut(szName, sizeof szName, reinterpret_cast<const char*>(st + 1));
        if (!FSkipStatement(ppar, st))
            return false;
        return ParAddSymbol(ppar, posName.ln, posName.ich, ppar->pos.ln, ppar->pos.ich, posName.ln, posName.ich, ttVar,
                            szName) >= 0 ||
               (ppar->Raise(szParseInternal) != 0 && false);
    }
    if (FWord(st, "attribute") || FWord(st, "use"))
        return FSkipStatement(ppar, st);
    if (FWord(st, "function"))
        return FSubprogram(ppar, st, true);
    if (FWord(st, "procedure"))
        return FSubprogram(ppar, st, false);
    if (FWord(st, "type") || FWord(st, "subtype"))
        return FType(ppar, st);
    if (FWord(st, "entity"))
        return FUnit(ppar, st, ttEntity, "entity");
    if (FWord(st, "architecture"))
        return FUnit(ppar, st, ttArch, "architecture");
    if (FWord(st, "configuration"))
        return FUnit(ppar, st, ttConfig, "configuration");
    if (FWord(st, "package"))
        return FUnit(ppar, st, ttPackage, "package");
    if (FWord(st, "component"))
        return FComponent(ppar, st);
    if (FWord(st, "constant"))
        return FObject(ppar, st, ttConst);
    if (FWord(st, "variable") || FWord(st, "signal"))
        return FObject(ppar, st, ttVar);
    if (FWord(st, "generic")) {
        if (!FNext(ppar, st))
            return false;
        if (FWord(st, "map"))
            return FSkipStatement(ppar, st);
        if (FIsChar(st, '('))
            return FSkipParens(ppar);
        ppar->BackUp(1);
    }
    return true;
}

bool FStopError(PAR* ppar)
{
    const char* sz = ppar->szError;
    return sz == szTokInterrupted || sz == szTokTimedOut || sz == szTokTyping || sz == szParseInternal ||
           sz == szParseTooComplex || sz == ercLowMemory;
}

// Declarations up to the "end" of the unit named szName of kind szKind (both empty at the top).
bool FDeclarations(PAR* ppar, unsigned char* st, const char* szName, const char* szKind)
{
    for (;;) {
        if (!FNext(ppar, st))
            return FClearEof(ppar);
        const TokPos posFirst = ppar->posLast;
        if (ppar->kind != tokkString && FIsChar(st, ';'))
            continue;
        if (ppar->kind != tokkString && FWord(st, "end")) {
            if (!FNext(ppar, st))
                return FClearEof(ppar);
            if (FEndOfUnit(ppar, st, szName, szKind)) {
                FClearEof(ppar);
                return !ppar->szError;
            }
            if (!FSkipStatement(ppar, st))
                return FClearEof(ppar);
            continue;
        }
        const int32_t cFailures = CHeapFailures();
        const bool fOk = FDeclaration(ppar, st, posFirst);
        if (FParMemoryFailed(ppar, cFailures))
            return false;
        if (fOk)
            continue;
        if (FStopError(ppar))
            return false;
        // A construct that runs into the end of the text costs that construct alone.
        ppar->szError = nullptr;
        ErcClear();
        ppar->SetPos(posFirst);
        if (!FNext(ppar, st) || !FSkipStatement(ppar, st)) {
            if (FStopError(ppar))
                return false;
            return FClearEof(ppar) || !ppar->szError;
        }
    }
}

bool FVhdlFile(PAR* ppar, unsigned char* st)
{
    ppar->SetSkipComments(true);
    ppar->SetInterruptCheck((ppar->grf & ftokInterruptCheck) != 0, 50);
    ppar->SetLangScanner(true);
    return FDeclarations(ppar, st, "", "");
}

}  // namespace

bool LangVHDL::Init(const char* szDisplayName, int ilangWant)
{
    if (!LangInternal::Init(szDisplayName, ilangWant))
        return false;
    kind = langkBuiltin;
    fCaseSensitive = 0;
    fCPreprocessor = 0;
    fSmartIndent = 0;
    fLangScanner = 1;
    fContainsSource = 1;
    strcpy(szIdentExtra, "_");
    flags |= flangSyntax | flangCommentStyles | flangCHex | flangNumbers;
    rgszReservedSrc = rgszVhdlReserved;
    cReserved = static_cast<int32_t>(std::size(rgszVhdlReserved));
    rgKeywordPairs = vhdlKeywords.rg;
    cKeywordPairs = vhdlKeywords.c;
    ranges.fCaseSensitive = 0;
    static const StyledRangeDef rgdef[] = {{rngLine, "--", "", 95}, {rngMulti, "\"", "\"", 5}, {rngMulti, "'", "'", 5}};
    return FAppendStyledRanges(&ranges, rgdef, static_cast<int>(std::size(rgdef)));
}

void LangVHDL::ScanToken(ScanRec* psr)
{
    ScanTokenGeneric(this, psr);
    // The tick of an attribute such as clk'event opens no character literal.
    const char* pch = psr->pchTok;
    if (psr->style == 5 && *pch == '\'' && pch > psr->pchLine && IsIdentChar(pch[-1])) {
        psr->pchEnd = pch + 1;
        psr->style = 2;
        psr->stateIn = WithRange(psr->stateIn, 0, 0);
        psr->stateOut = WithRange(psr->stateOut, 0, 0);
    }
}

bool LangVHDL::ParseFile(Tgl* ptgl, Doc* pdoc, int32_t lnFirst, int ichFirst, int32_t lnLast, int ichLast,
                         bool fInterrupt)
{
    return FParseWithReader(ptgl, pdoc, lnFirst, ichFirst, lnLast, ichLast, fInterrupt, FVhdlFile, true);
}

namespace {

// The VHDL types that hold others: regions folded and outline levels both.
void AddVhdlContainers(Ttm* pttm)
{
    for (int tt : {ttTypeDef, ttEntity, ttArch, ttComponent, ttProcess})
        TtmAdd(pttm, tt);
}

}  // namespace

void LangVHDL::GetCollapsibleTypes(Ttm* pttm)
{
    Lang::GetCollapsibleTypes(pttm);
    AddVhdlContainers(pttm);
}

void LangVHDL::GetNestingTypes(Ttm* pttm)
{
    Lang::GetNestingTypes(pttm);
    AddVhdlContainers(pttm);
}
