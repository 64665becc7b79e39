// langmac.cpp: "COR Macro Language", the editor's macro files. Formatted as C, with every
// built-in command's name styled as a system word; the parser finds macros, editor functions,
// event handlers, classes and variables.
#include "lang/langmac.h"
#include "commands/cmdinfo.h"
#include "lang/ctoken.h"
#include "lang/langbase.h"
#include "lang/parc.h"
#include "lang/parcread.h"
#include "toolbox/stl.h"
#include <cstdio>
#include <iterator>

namespace {

const char* const rgszMacroReserved[] = {
    "as", "break", "continue", "class", "else", "end", "event", "function", "global", "if", "macro", "return",
    "stop", "var", "while",
};
const KeywordPair rgMacroKeywords[] = {
    {"(", 3}, {")", 3}, {"{", 3}, {"}", 3}, {"[", 3}, {"]", 3}, {",", 3}, {";", 3}, {"#", 3},
    {"as", 6}, {"global", 6}, {"hnil", 6}, {"invalid", 6}, {"nil", 6}, {"var", 6},
    {"break", 7}, {"class", 7}, {"continue", 7}, {"else", 7}, {"end", 7}, {"event", 7}, {"function", 7},
    {"if", 7}, {"macro", 7}, {"return", 7}, {"stop", 7}, {"while", 7},
    {"false", 9}, {"true", 9},
};

constexpr int styleSystem = 12;
constexpr int ttVariable = 5, ttEditorMacro = 9, ttClass = 10, ttDataMember = 17, ttCodeBlock = 31,
              ttParameter = 32, ttMacroEvent = 57, ttMacroFunction = 62;
constexpr uint32_t grfMacroTok = ftokSkipCommas | ftokSkipSemis | ftokSkipComments | ftokCallEveryToken;
constexpr int32_t clnVarParens = 50;

bool FStatementList(PAR* ppar, unsigned char* st, int depthEntry);

// The ')' closing a parameter list; the tokens before it counted into *pc. False at the end of
// the text or on an error.
bool FCountToParen(PAR* ppar, unsigned char* st, int* pc)
{
    *pc = 0;
    while (ppar->FNextToken(st)) {
        if (FIsChar(st, ')'))
            return true;
        ++*pc;
    }
    return false;
}

// A "macro", "function" or "event" definition, its keyword just read. A name that is not
// followed by '(' fails with no message, so that the statement is skipped.
bool FDefinition(PAR* ppar, unsigned char* st, int tt)
{
    const TokPos posKeyword = ppar->posLast;
    if (!ppar->FNextToken(st))
        return false;
    if (!FName(st) || ppar->kind == tokkString) {
        ppar->BackUp(1);
        return false;
    }
    const TokPos posName = ppar->posLast;
    char szName[256];
    snprintf(szName, sizeof szName, "%s", reinterpret_cast<const char*>(st + 1));
    if (!ppar->FNextToken(st))
        return false;
    if (!FIsChar(st, '(')) {
        // Read again from the name: what follows it may be the next definition.
        ppar->SetPos(posName);
        return false;
    }
    int cTokens;
    if (!FCountToParen(ppar, st, &cTokens) || !ppar->FExpectChar('{'))
        return false;
    if (!ppar->FSkipBlock())
        return false;
    const TokPos posEnd = ppar->pos;
    int row = ParAddSymbol(ppar, posKeyword.ln, posKeyword.ich, posEnd.ln, posEnd.ich, posName.ln, posName.ich, tt,
                           szName);
    if (row < 0)
        return ppar->Raise(szParseInternal) != 0;
    Tgle* pe = PtgleAt(ppar->ptglScope, row);
    const uint32_t cCount = static_cast<uint32_t>(cTokens) & 0xFF;
    pe->parserB = static_cast<int32_t>(cCount | (static_cast<uint32_t>(posKeyword.ich) & 0xFFFF) << 16);
    pe->parserA = cCount;

    // The parameters and the body, in the definition's own list.
    const int depthBefore = ppar->depth;
    if (!ParPushScope(ppar, row))
        return ppar->Raise(szParseInternal) != 0;
    ppar->SetPos(posName);
    TglEnterLocal();
    bool fOk = ppar->FSkipToChar('(') && ppar->FNextToken(st);
    while (fOk && ppar->FNextToken(st) && !FIsChar(st, ')'))
        fOk = ParAddTokenAt(ppar, ppar->posLast, ttParameter) >= 0 || ppar->Raise(szParseInternal) != 0;
    fOk = fOk && !ppar->szError && ppar->FSkipToChar('{') && ppar->FNextToken(st);
    if (fOk) {
        ParMetrics saved;
        ParSaveResetMetrics(ppar, &saved);
        fOk = FStatementList(ppar, st, ppar->depth);
        if (Tgle* peDef = ParScopeEntry(ppar); fOk && peDef)
            ParStoreMetrics(ppar, peDef->metrics);
        ParRestoreMetrics(ppar, &saved);
    }
    TglLeaveLocal();
    if (!fOk) {
        ParDiscardToDepth(ppar, depthBefore);
        return false;
    }
    ParPopScope(ppar);
    ppar->SetPos(posEnd);
    return true;
}

// One variable of a "var" or "global" list.
bool FVariable(PAR* ppar, unsigned char* st, bool fGlobal)
{
    const int tt = FParInClass(ppar) ? ttDataMember : ttVariable;
    if (!ppar->FNextToken(st))
        return false;
    if (!FName(st) || ppar->kind == tokkString) {
        ppar->BackUp(1);
        return true;   // nothing declared; the token is read as a statement
    }
    // A global declared anywhere belongs to the file, not to the definition it stands in.
    Tgl* ptgl = fGlobal ? ppar->ptglDoc : ppar->ptglScope;
    const TokPos posName = ppar->posLast;
    if (!TglAddSymbolTo(ptgl, tt, reinterpret_cast<const char*>(st + 1), posName.ln, posName.ich, ppar->pos.ln,
                        ppar->pos.ich, posName.ln, posName.ich))
        return ppar->Raise(szParseInternal) != 0;
    Tgle* pe = PtgleAt(ptgl, ptgl->iLastAdded);
    if (fGlobal)
        pe->flags &= ~fTgleLocal;
    if (!ppar->FNextToken(st))
        return false;
    if (FIsNoCase(st, "as")) {
        if (!ppar->FNextToken(st))   // the type
            return false;
        pe->parserB = 1;
        if (!ppar->FNextToken(st))
            return false;
    }
    if (FIsChar(st, '('))
        return ppar->FSkipToMatching('(', ')', clnVarParens, nullptr, 0);
    ppar->BackUp(1);
    return true;
}

// A "var" or "global" list: variables separated by ','.
bool FVariableList(PAR* ppar, unsigned char* st, bool fGlobal)
{
    const bool fCommasSkipped = (ppar->grf & ftokSkipCommas) != 0;
    ppar->SetFlag(ftokSkipCommas, false);
    bool fOk;
    for (;;) {
        fOk = FVariable(ppar, st, fGlobal);
        if (!fOk || !ppar->FNextToken(st))
            break;
        if (!FIsChar(st, ',')) {
            ppar->BackUp(1);
            break;
        }
    }
    ppar->SetFlag(ftokSkipCommas, fCommasSkipped);
    if (FClearEof(ppar))
        return true;
    return fOk && !ppar->szError;
}

// Statements up to the '}' that closes the scope entered at depthEntry (above 0), or to the end
// of the text.
bool FStatementList(PAR* ppar, unsigned char* st, int depthEntry)
{
    for (;;) {
        if (!ppar->FNextToken(st))
            return FClearEof(ppar);
        const int32_t cFailures = CHeapFailures();
        bool fOk = true;
        if (ppar->kind == tokkString) {
            continue;
        } else if (FIsNoCase(st, "macro")) {
            fOk = FDefinition(ppar, st, ttEditorMacro);
        } else if (FIsNoCase(st, "function")) {
            fOk = FDefinition(ppar, st, ttMacroFunction);
        } else if (FIsNoCase(st, "event")) {
            fOk = FDefinition(ppar, st, ttMacroEvent);
        } else if (FIsNoCase(st, "class")) {
            fOk = ParCContainer(ppar, st, ttClass);
        } else if (FIsNoCase(st, "global")) {
            fOk = FVariableList(ppar, st, true);
        } else if (FIsNoCase(st, "var")) {
            fOk = FVariableList(ppar, st, false);
        } else if (FIsChar(st, '{')) {
            if (depthEntry > 0) {
                fOk = ParPushNewScopeHere(ppar, "{block}", ttCodeBlock) || ppar->Raise(szParseInternal) != 0;
            } else {
                ppar->BackUp(1);
                fOk = ParCSkipStatement(ppar, st, 1);
                if (!fOk)
                    return false;
            }
        } else if (FIsChar(st, '}')) {
            if (depthEntry > 0) {
                if (ppar->depth <= depthEntry)
                    return true;
                ParPopScope(ppar);
            }
        }
        if (FParMemoryFailed(ppar, cFailures))
            return false;
        if (!fOk) {
            if (ppar->szError || !ParCSkipStatement(ppar, st, 1))
                return false;
        }
    }
}

// The whole file, at the context's depth.
bool FMacroFile(PAR* ppar, unsigned char* st)
{
    ppar->grf |= grfMacroTok;
    ppar->SetInterruptCheck((ppar->grf & ftokInterruptCheck) != 0, 50);
    return FStatementList(ppar, st, ppar->depth);
}

}  // namespace

bool ParMacroBody(PAR* ppar, unsigned char* st)
{
    const uint32_t grfSaved = ppar->grf;
    ppar->grf |= grfMacroTok;
    bool fOk = FStatementList(ppar, st, ppar->depth);
    ppar->grf = grfSaved;
    return fOk;
}

bool LangMacro::Init(const char* szDisplayName, int ilangWant)
{
    if (!LangC::Init(szDisplayName, ilangWant))
        return false;
    fSmartIndent = 0;
    fCPreprocessor = 0;
    fCaseSensitive = 0;
    rgszReservedSrc = rgszMacroReserved;
    cReserved = static_cast<int32_t>(std::size(rgszMacroReserved));
    rgKeywordPairs = rgMacroKeywords;
    cKeywordPairs = static_cast<int32_t>(std::size(rgMacroKeywords));
    return true;
}

Stl* LangMacro::BuildKeywordTable()
{
    Stl* stl = Lang::BuildKeywordTable();
    if (!stl)
        return nullptr;
    char szCmd[256];
    for (int icmd = icmdFirst; icmd <= icmdLast; ++icmd) {
        CmdInfo info;
        GetCmdInfo(icmd, &info, szCmd);
        if (info.kind != cmdkCommand || !info.pfnHandler || !szCmd[0])
            continue;
        if (!FAppendSzInStl(stl, szCmd, styleSystem)) {
            FreeHstl(stl);
            return nullptr;
        }
    }
    return stl;
}

bool LangMacro::ParseFile(Tgl* ptgl, Doc* pdoc, int32_t lnFirst, int ichFirst, int32_t lnLast, int ichLast,
                          bool fInterrupt)
{
    return FParseWithReader(ptgl, pdoc, lnFirst, ichFirst, lnLast, ichLast, fInterrupt, FMacroFile, false);
}
