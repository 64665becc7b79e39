// parc.cpp: the C-family parser's statement loop, statement and body skipping, recovery and the
// entry points.
#include "lang/parc.h"
#include "lang/parcread.h"
#include "doc/doc.h"
#include "lang/ctoken.h"
#include "shell/config.h"
#include "symbols/tgl.h"
#include "toolbox/erc.h"
#include <windows.h>
#include <algorithm>
#include <cstring>

namespace {

uint32_t TicksNow() { return ::GetTickCount(); }

bool FKeysWaiting()
{
    MSG msg;
    return ::PeekMessageW(&msg, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_NOREMOVE) != 0;
}

bool FIsWordStart(unsigned char ch) { return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || ch == '_' || ch == '$'; }

bool FailTooComplex(PAR* ppar)
{
    ppar->Raise(szParseTooComplex);
    ppar->szError = szParseTooComplex;
    return false;
}

void ContinueOnLineAfter(PAR* ppar, int32_t ln)
{
    ppar->SetPos({ln + 1, 0, ppar->pos.pdoc, 0});
    ppar->szError = nullptr;
}

// cStart 0: *pfBody tells whether the skip ended on the "}" of a body that began inside the
// statement (left unread), as against a "}" of the enclosing block.
bool FSkipStatementEx(PAR* ppar, unsigned char* st, int cStart, bool* pfBody)
{
    *pfBody = false;
    int32_t lnFirst = ppar->pos.ln;
    bool fFirst = true;
    int32_t lnA = ppar->pos.ln;
    int32_t clnWindow = 200;
    int b = cStart;
    int32_t lnLastRead = lnA;
    bool fGiveUp = false;
    while (!fGiveUp) {
        if (!ppar->FNextToken(st)) {
            fGiveUp = true;
            break;
        }
        if (fFirst) {
            lnFirst = lnA = ppar->posLast.ln;
            fFirst = false;
        }
        lnLastRead = ppar->posLast.ln;
        if (lnLastRead - lnA > clnWindow) {
            fGiveUp = true;
            break;
        }
        if (ppar->kind == tokkString)
            continue;
        if (FIsChar(st, ';') && b == cStart)
            return true;
        if (FIsChar(st, '{')) {
            ++b;
            lnA = lnLastRead;
            clnWindow = 2000;
        } else if (FIsChar(st, '}')) {
            --b;
            if (b <= 0) {
                ParCLinesSkipped(ppar) += lnLastRead - lnA;
                if (ParCLinesSkipped(ppar) > ClnDoc(ppar))
                    return FailTooComplex(ppar);
                *pfBody = b == 0 && cStart == 0;
                ppar->BackUp(1);
                return true;
            }
            if (b == 1 && cStart >= 1) {
                lnA = lnLastRead;
                clnWindow = 1;
            }
        }
    }
    if (ppar->szError == szTokInterrupted)
        return false;
    ParCLinesSkipped(ppar) += lnLastRead - lnA;
    if (ParCLinesSkipped(ppar) > std::max<intptr_t>(ClnDoc(ppar) / 2, 2000))
        return FailTooComplex(ppar);
    ErcClear();
    ContinueOnLineAfter(ppar, lnFirst);
    return true;
}

// A statement whose reader is not there: skipped whole, a body it opened included.
bool FSkipUnread(PAR* ppar, unsigned char* st)
{
    ppar->BackUp(1);
    bool fBody = false;
    if (!FSkipStatementEx(ppar, st, 0, &fBody))
        return false;
    if (fBody)
        ppar->FNextToken(st);
    return true;
}

// "extern" at the start of a statement.
bool FParCExtern(PAR* ppar, unsigned char* st)
{
    ParCDeclFlags(ppar) |= fParCExtern;
    if (!FParAtNamespaceLevel(ppar))
        return true;
    unsigned char stNext[257];
    if (!ppar->FNextToken(stNext)) {
        return ppar->szError == szTokEof ? true : false;
    }
    if (stNext[0] == 3 && stNext[1] == '"' && (stNext[2] == 'C' || stNext[2] == 'c') && stNext[3] == '"') {
        unsigned char stBrace[257];
        if (ppar->FNextToken(stBrace)) {
            if (FIsChar(stBrace, '{'))
                ++ParCExternBraces(ppar);
            else
                ppar->BackUp(1);
        }
        return true;
    }
    // Any other word is read again as the start of the statement.
    ppar->BackUp(1);
    (void)st;
    return true;
}

// The container type a statement's first word opens, -1 none.
int TtContainerStatement(PAR* ppar, const unsigned char* st)
{
    int tt = TypeOfContainerKeyword(ppar, st);
    if (tt < 0)
        return -1;
    const int ilang = ppar->ilang;
    const bool fCom = (ilang == 1 || ilang == 3) && ParseOpts().fComMacros;
    if (tt == 7 && ilang == 14)
        return -1;
    if (tt == 18) {
        bool fDisp = FIs(st, "dispinterface");
        if (!(ilang == 7 || ilang == 12 || (!fDisp && ilang == 14) || fCom))
            return -1;
        return ilang == 12 ? 39 : 18;
    }
    return tt;
}

// Words whose statements the statements' readers take.
bool FStatementWord(const unsigned char* st, int ilang)
{
    static const char* const rgsz[] = {"return", "if", "while", "for", "do", "else", "switch", "try", "__try", "_try",
                                       "catch", "_except", "__except", "except", "__finally", "_finally", "finally",
                                       "case", "default", "throw", "new", "sizeof"};
    for (const char* sz : rgsz)
        if (FIs(st, sz))
            return true;
    if (ilang == 20 && (FIs(st, "elseif") || FIs(st, "foreach") || FIs(st, "function") || FIs(st, "global") ||
                        FIs(st, "define") || FIs(st, "var") || FIs(st, "public") || FIs(st, "private") ||
                        FIs(st, "protected")))
        return true;
    if (ilang == 14 && (FIs(st, "foreach") || FIs(st, "fixed")))
        return true;
    if ((ilang == 7 && FIs(st, "package")) || ((ilang == 7 || ilang == 12) && FIs(st, "import")))
        return true;
    return false;
}

}  // namespace

uint32_t (*pfnParCTicks)() = TicksNow;
bool (*pfnParCTypingWaiting)() = FKeysWaiting;

int ComparePos(const TokPos& a, const TokPos& b)
{
    if (a.ln != b.ln)
        return a.ln < b.ln ? -1 : 1;
    if (a.ich != b.ich)
        return a.ich < b.ich ? -1 : 1;
    return a.imac == b.imac ? 0 : a.imac < b.imac ? -1 : 1;
}

void ParCRaiseBranches(PAR* ppar, int n)
{
    uint32_t& c = ppar->metrics.c1;
    c = (c & ~0x3FFu) | ((c + static_cast<uint32_t>(n)) & 0x3FF);
}

void ParCRaiseGotos(PAR* ppar)
{
    uint32_t& c = ppar->metrics.c1;
    c = (c & ~0xFC00u) | ((((c >> 10) + 1) & 0x3F) << 10);
}

bool ParCSkipStatement(PAR* ppar, unsigned char* st, int cStart)
{
    bool fBody;
    return FSkipStatementEx(ppar, st, cStart, &fBody);
}

bool ParCFindBodyEnd(PAR* ppar, bool fKeepPos)
{
    TokPos posRemembered = ppar->pos;
    TokPos posAttempt = ppar->pos;
    uint32_t tickStart = 0;
    for (int attempt = 1;; ++attempt) {
        bool fOk = ppar->FSkipBlock();
        if (attempt == 2)
            tickStart = pfnParCTicks();
        else if (attempt > 2 && pfnParCTicks() - tickStart > msParCBodySearch)
            return false;
        if (fOk)
            break;
        if (attempt >= cParCBodyAttempts) {
            // As if the last "{" found had matched.
            ppar->SetPos(posRemembered);
            ppar->szError = nullptr;
            ErcClear();
            return true;
        }
        if (ppar->szError == szTokInterrupted)
            return false;
        ppar->szError = nullptr;
        ErcClear();
        ppar->SetPos(posAttempt);
        unsigned char st[257];
        if (!ppar->FSkipToChar('{') || !ppar->FNextToken(st))
            return false;
        posRemembered = posAttempt = ppar->pos;
    }
    if (!fKeepPos)
        ppar->SetPos(posRemembered);
    return true;
}

bool ParCSkipBody(PAR* ppar)
{
    if (FLangIn(ppar->ilang, {1, 3, 12, 21}) || pfnParCTypingWaiting())
        return ParCFindBodyEnd(ppar, true);
    return ppar->FSkipBlock();
}

bool ParCCheckBody(PAR* ppar)
{
    if (FLangIn(ppar->ilang, {1, 3, 12, 21}) || pfnParCTypingWaiting())
        return ParCFindBodyEnd(ppar, false);
    return true;
}

bool ParCBlock(PAR* ppar, unsigned char* st)
{
    if (ppar->depth >= cParCDepthMax)
        return FailTooComplex(ppar);
    ppar->SetLimitCheck(false);
    const int depthEntry = ppar->depth;
    ParCDeclFlags(ppar) = 0;
    TokPos posStmt = ppar->pos;
    int32_t lnPrevStmt = ppar->pos.ln;
    int cSameLine = 0;
    bool fGot = ppar->FNextToken(st);
    while (fGot) {
        if (ppar->posLast.ln > lnPrevStmt) {
            cSameLine = 0;
        } else if (++cSameLine > cParCSameLineMax) {
            FailTooComplex(ppar);
            goto LStop;
        }
        posStmt = ppar->posLast;
        lnPrevStmt = posStmt.ln;
        {
            const int depthStmt = ppar->depth;
            if (const TokPos* pposEnd = ParCEndPos(ppar); pposEnd && ComparePos(posStmt, *pposEnd) >= 0) {
                ppar->BackUp(1);
                return true;
            }
            bool fOk = true;
            const int ilang = ppar->ilang;
            const bool fCLike = ilang == 1 || ilang == 3;
            if (st[0] > 1 && st[1] == '@' && fCLike) {
                ParSetLanguage(ppar, 21);
            }
            if (st[0] == 0) {
                // An empty token (an expansion to nothing): nothing to read.
            } else if (bool fEnd = false; FParCStatement(ppar, st, posStmt, &fOk, &fEnd)) {
                if (fEnd)
                    return true;
            } else if (FIsChar(st, ';')) {
                ParCDeclFlags(ppar) = 0;
            } else if (FIsChar(st, '[')) {
                fOk = ppar->FSkipToMatching('[', ']', 200, nullptr, 0);
            } else if (FIsChar(st, '{')) {
                if (depthEntry > 0) {
                    fOk = ParPushNewScope(ppar, "{block}", 31, posStmt.ln, posStmt.ich, ppar->pos.pdoc) ||
                          ppar->Raise(szParseInternal);
                    if (fOk) {
                        if (Tgle* pe = ParScopeEntry(ppar))
                            pe->flags |= fTgleHidden;   // named by the parser
                    }
                } else {
                    ppar->BackUp(1);
                    fOk = ParCSkipStatement(ppar, st, 1);
                }
                ParCDeclFlags(ppar) = 0;
            } else if (FIsChar(st, '}')) {
                ParCDeclFlags(ppar) = 0;
                if (ParCExternBraces(ppar) > 0) {
                    --ParCExternBraces(ppar);
                } else if (depthEntry > 0) {
                    if (ppar->depth <= depthEntry)
                        return true;
                    ParPopScope(ppar);
                }
            } else if (st[1] == '@' && ppar->ilang == 21) {
                if (FIs(st, "@end")) {
                    if (depthEntry > 0 && ppar->depth <= depthEntry)
                        return true;
                } else if (FIs(st, "@interface") || FIs(st, "@implementation") || FIs(st, "@protocol") ||
                           FIs(st, "@property")) {
                    fOk = FSkipUnread(ppar, st);
                }
            } else if (ilang == 7 && st[0] > 1 && st[1] == '@') {
                // An annotation, or with "@interface" an annotation type.
                if (FIs(st, "@interface"))
                    fOk = ParCContainer(ppar, st, 18);
                else
                    fOk = ppar->FSkipOptionalParenGroup();
            } else if ((fCLike && (FIs(st, "__declspec") || FIs(st, "alignas"))) || (ilang == 12 && FIs(st, "cpp_quote"))) {
                fOk = ppar->FSkipOptionalParenGroup();
            } else if (fCLike && (FIs(st, "__asm") || FIs(st, "_asm"))) {
                if (ppar->FPeekIs("{")) {
                    ppar->FNextToken(st);
                    fOk = ppar->FSkipToMatching('{', '}', 1000, nullptr, 0);
                } else {
                    ppar->SkipRestOfLine();
                }
            } else if ((fCLike && (FIs(st, "__gc") || FIs(st, "__abstract") || FIs(st, "__delegate") ||
                                   FIs(st, "__event") || FIs(st, "__property") || FIs(st, "__sealed") ||
                                   FIs(st, "__value") || FIs(st, "const") || FIs(st, "near") ||
                                   FIs(st, "ref") || FIs(st, "value"))) ||
                       (FIs(st, "sealed") && (fCLike || ilang == 14)) ||
                       (FIs(st, "abstract") && FLangIn(ilang, {1, 3, 7, 14, 20})) ||
                       (ilang == 14 && (FIs(st, "async") || FIs(st, "internal") || FIs(st, "partial") ||
                                        FIs(st, "unsafe") || FIs(st, "yield"))) ||
                       (FIs(st, "override") && FLangIn(ilang, {1, 3, 14})) ||
                       (FIs(st, "final") && (ilang == 7 || ilang == 20)) || FIs(st, "volatile") ||
                       (ilang == 7 && FIs(st, "transient"))) {
                // A modifier with nothing to record: the statement goes on.
            } else if (FIs(st, "static")) {
                ParCDeclFlags(ppar) |= fParCStatic;
            } else if (FIs(st, "break") || FIs(st, "continue") || FIs(st, "goto")) {
                if (FIs(st, "goto")) {
                    ppar->FNextToken(st);
                    ParCRaiseGotos(ppar);
                }
                if (!ppar->FNextIsChar(';'))
                    ppar->BackUp(1);
                ParCDeclFlags(ppar) = 0;
            } else if (FIs(st, "delete")) {
                ppar->FNextToken(st);
            } else if (FIs(st, "extern")) {
                fOk = FParCExtern(ppar, st);
            } else if (FLangIn(ilang, {1, 3, 7, 14}) &&
                       (FIs(st, "public") || FIs(st, "private") || FIs(st, "protected"))) {
                if (!ppar->FNextIsChar(':'))
                    ppar->BackUp(1);
            } else if (int ttContainer = TtContainerStatement(ppar, st); ttContainer >= 0) {
                fOk = ParCContainer(ppar, st, ttContainer);
                if (!fOk && !ppar->szError)
                    fOk = ParCDeclarationStatement(ppar, st, posStmt);   // a function returning one
            } else if (ilang == 14 && FIs(st, "enum")) {
                fOk = ParCCsEnum(ppar);
            } else if (FIs(st, "namespace")) {
                fOk = ParCNamespace(ppar, st);
            } else if (fCLike && FIs(st, "inline") && ppar->FPeekIs("namespace")) {
                // An inline namespace is read as any other; its members stay reachable outside it.
                ppar->FNextToken(st);
                fOk = ParCNamespace(ppar, st);
            } else if (FIs(st, "using")) {
                fOk = ParCUsing(ppar, st);
            } else if (FIs(st, "typedef")) {
                fOk = ParCTypedef(ppar, st);
            } else if (fCLike && FIs(st, "template")) {
                fOk = ParCTemplate(ppar, st);
            } else if (FIs(st, "friend")) {
                fOk = ParCExpressionStatement(ppar, st);
            } else if (ilang == 14 && FIs(st, "event")) {
                fOk = ParCEvent(ppar, st);
            } else if (ilang == 12 && (FIs(st, "library") || FIs(st, "module") || FIs(st, "exception"))) {
                fOk = ParCIdlBlock(ppar, st, FIs(st, "library") ? 38 : FIs(st, "module") ? 37 : 31);
            } else if (FStatementWord(st, ilang)) {
                // Read by the statements' readers.
                fOk = FSkipUnread(ppar, st);
            } else if (FIsWordStart(st[1]) || (st[0] == 2 && st[1] == ':' && st[2] == ':') ||
                       (st[1] == '~' && FLangIn(ilang, {1, 3, 14}))) {
                // A name (or a destructor's): "{" and "}" after it are left for the next turn.
                unsigned char stNext[257];
                if (!ppar->FPeekToken(stNext)) {
                    fOk = false;
                } else if ((FIsChar(stNext, '{') && depthEntry > 0) || FIsChar(stNext, '}')) {
                    // Left for the next turn.
                } else {
                    fOk = ParCDeclarationStatement(ppar, st, posStmt);
                }
            } else {
                fOk = FSkipUnread(ppar, st);
            }
            if (!fOk) {
                // Recovery, by the message left in the context. A template header before the
                // failed statement belongs to nothing now.
                ParCDiscardTemplate(ppar);
                const char* sz = ppar->szError;
                if (sz == szParseTooComplex || sz == szTokTyping) {
                    if ((ppar->grf & ftokInterruptCheck) && pfnParCTypingWaiting())
                        ppar->FailDueToTyping();
                    goto LStop;
                }
                if (sz == szTokInterrupted || sz == szTokTimedOut)
                    goto LStop;
                if (sz == szTokLimit) {
                    if (ppar->depth > cParCDepthMax - 1) {
                        FailTooComplex(ppar);
                        goto LStop;
                    }
                    ParDiscardToDepth(ppar, depthStmt);
                    ErcClear();
                    ContinueOnLineAfter(ppar, posStmt.ln);
                } else if (sz == szTokEof) {
                    if (ppar->depth > cParCDepthMax - 1) {
                        FailTooComplex(ppar);
                        goto LStop;
                    }
                    if (ppar->grf & ftokLimitCheck) {
                        ParDiscardToDepth(ppar, depthEntry);
                        ppar->szError = nullptr;
                        ErcClear();
                        return true;
                    }
                    ppar->SetLimitCheck(true);
                    ParDiscardToDepth(ppar, depthStmt);
                    ErcClear();
                    ContinueOnLineAfter(ppar, posStmt.ln);
                    ParCDeclFlags(ppar) = 0;
                } else if (sz) {
                    goto LStop;
                } else {
                    ContinueOnLineAfter(ppar, posStmt.ln);
                    ParDiscardToDepth(ppar, depthStmt);
                    ParCDeclFlags(ppar) = 0;
                }
            }
        }
        fGot = ppar->FNextToken(st);
    }
    // End of input.
    {
        const char* sz = ppar->szError;
        const TokPos* pposEnd = ParCEndPos(ppar);
        if ((pposEnd && ComparePos(ppar->pos, *pposEnd) >= 0) || (sz == szTokEof && depthEntry == 0) ||
            ParScopeType(ppar) == 28) {
            if (sz == szTokEof) {
                ppar->szError = nullptr;
                ErcClear();
            }
            return true;
        }
        if (!sz)
            return true;
    }
LStop:
    ParDiscardToDepth(ppar, depthEntry);
    {
        // Moving back must not lose the message.
        const char* sz = ppar->szError;
        ppar->SetPos(posStmt);
        ppar->szError = sz;
    }
    if (ppar->szError == szParseTooComplex)
        SetParseFailure(ppar->pos.pdoc, nullptr);   // the driver may parse again at once
    else if (ppar->szError != szTokTyping)
        SetParseFailure(ppar->pos.pdoc, ppar->szError);
    return false;
}

bool ParCBlockScope(PAR* ppar, unsigned char* st, const char* szName, int tt, const TokPos& pos)
{
    const int depthBefore = ppar->depth;
    if (!ParPushNewScope(ppar, szName, tt, pos.ln, pos.ich, pos.pdoc ? pos.pdoc : ppar->pos.pdoc))
        return ppar->Raise(szParseInternal) != 0;
    if (!ParCBlock(ppar, st)) {
        ParDiscardToDepth(ppar, depthBefore);
        return false;
    }
    ParPopScope(ppar);
    return true;
}
