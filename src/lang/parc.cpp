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
#include <climits>
#include <cstring>
#include <vector>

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

// Blocks still open where the loop ends normally end there, as if their braces closed.
void CloseScopesTo(PAR* ppar, int depth)
{
    while (ppar->depth > depth && ppar->ptglScope && ppar->ptglScope->parent)
        ParPopScope(ppar);
}

void MoveToEndOfInput(PAR* ppar)
{
    Doc* pdoc = ppar->pos.pdoc;
    if (!pdoc)
        return;
    int32_t ln = ppar->lnEnd >= 0 && ppar->lnEnd < pdoc->cln ? ppar->lnEnd + 1 : pdoc->cln;
    ppar->SetPos({ln, 0, pdoc, 0});
}

void ContinueOnLineAfter(PAR* ppar, int32_t ln)
{
    ppar->SetPos({ln + 1, 0, ppar->pos.pdoc, 0});
    ppar->szError = nullptr;
}

// What the tokens a skip reads depend on, and its start count.
void SkipKey(PAR* ppar, int cStart, int32_t* rg)
{
    const int32_t rgKey[9] = {ppar->ilang,          ppar->cSkipDirectives, ppar->cSkipAngles,
                              ppar->cSkipAttributes, ppar->cSuspendMacros,  (int32_t)(ppar->grf & ftokSkipComments) | (ppar->fLangScan ? 0x100 : 0),
                              ppar->lnEnd,           ppar->ichEnd,          cStart};
    memcpy(rg, rgKey, sizeof rgKey);
}

// cStart 0: *pfBody tells whether the skip ended on the "}" of a body that began inside the
// statement (left unread), as against a "}" of the enclosing block.
//
// A skip that gives up at the end of the input is noted brace by brace. A later skip that meets
// one of those braces in the same state, or (both started at 0) with a count lower by k where the
// noted walk never came down to k again, would read on to the same end: it ends as that walk did.
// Damaged input would otherwise cost a read to its end for every line of the damage.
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
    // Only while no line budget can end the reading early.
    const bool fNoted = ppar->lnLimit < 0;
    int32_t key[9];
    SkipKey(ppar, cStart, key);
    ParSkipWalk& walk = ppar->skipWalk;
    const bool fUseWalk = fNoted && walk.fValid && memcmp(key, walk.key, sizeof key) == 0;
    std::vector<ParSkipMark>& marks = walk.scratch;
    marks.clear();
    bool fAsNoted = false;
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
            const TokPos& p = ppar->posLast;
            if (fUseWalk) {
                auto it = std::lower_bound(walk.marks.begin(), walk.marks.end(), p, [](const ParSkipMark& m, const TokPos& q) {
                    return m.ln != q.ln ? m.ln < q.ln : m.ich != q.ich ? m.ich < q.ich : m.imac < q.imac;
                });
                if (it != walk.marks.end() && it->ln == p.ln && it->ich == p.ich && it->imac == p.imac &&
                    it->lnA == lnA && it->clnWindow == clnWindow &&
                    ((walk.key[8] == cStart && it->b == b) ||
                     (cStart == 0 && walk.key[8] == 0 && it->b >= b && it->bMinAfter > it->b - b))) {
                    lnLastRead = walk.lnLastRead;
                    lnA = walk.lnA;
                    fAsNoted = fGiveUp = true;
                    break;
                }
            }
            if (fNoted)
                marks.push_back({p.ln, p.ich, p.imac, b, lnA, clnWindow, 0});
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
            if (fNoted)
                marks.push_back({ppar->posLast.ln, ppar->posLast.ich, ppar->posLast.imac, b, lnA, clnWindow, 0});
        }
    }
    if (!fAsNoted && ppar->szError == szTokInterrupted)
        return false;
    if (!fAsNoted && fNoted && ppar->szError == szTokEof) {
        // Noted for the skips after it: the smallest count each brace is followed by.
        int bMin = INT32_MAX;
        for (size_t i = marks.size(); i-- > 0;) {
            marks[i].bMinAfter = bMin;
            bMin = std::min(bMin, marks[i].b);
        }
        walk.marks.swap(marks);
        memcpy(walk.key, key, sizeof key);
        walk.lnLastRead = lnLastRead;
        walk.lnA = lnA;
        walk.fValid = true;
    }
    ParCLinesSkipped(ppar) += lnLastRead - lnA;
    if (ParCLinesSkipped(ppar) > std::max<intptr_t>(ClnDoc(ppar) / 2, 2000))
        return FailTooComplex(ppar);
    ErcClear();
    ContinueOnLineAfter(ppar, lnFirst);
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

bool FSamePosDoc(const TokPos& a, const TokPos& b)
{
    return a.pdoc == b.pdoc && a.ln == b.ln && a.ich == b.ich && a.imac == b.imac;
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

bool ParCSkipWholeStatement(PAR* ppar, unsigned char* st)
{
    ppar->BackUp(1);
    bool fBody = false;
    if (!FSkipStatementEx(ppar, st, 0, &fBody))
        return false;
    if (fBody)
        ppar->FNextToken(st);
    return true;
}

bool ParCSkipStatement(PAR* ppar, unsigned char* st, int cStart)
{
    bool fBody;
    return FSkipStatementEx(ppar, st, cStart, &fBody);
}

bool ParCFindBodyEnd(PAR* ppar, bool fKeepPos)
{
    // Every attempt would skip from its "{" to the end of the input again: the braces up to the
    // end are read once, and each attempt's match is looked up among them. A search that reached
    // the end leaves them noted, and a later search from one of them reads nothing.
    ParBlockWalk& walk = ppar->blockWalk;
    int32_t key[9];
    SkipKey(ppar, -1, key);
    const TokPos posFirst = ppar->pos;
    // The search just made from here again, with nothing read since beyond the lines it read: it
    // would end where it ended, back here, leaving the ring of token starts as it left it. Only a
    // search that comes back is taken from memory, and only one that read a ringful of tokens.
    ParBlockWalk::Matched& matched = walk.matched;
    auto fSameKey = [&]() {
        for (int k = 0; k < 9; ++k)
            if (key[k] != matched.key[k] && !(k == 1 && matched.fNoDirectives))
                return false;
        return true;
    };
    if (!fKeepPos && matched.fValid && posFirst.imac == 0 && FSamePosDoc(matched.posFrom, posFirst) && fSameKey() &&
        matched.stlMacros == ppar->stlMacros &&
        matched.angleMode == ppar->angleMode && matched.lexLowBits == ppar->lexLowBits &&
        ppar->lnHighest >= matched.lnHighest) {
        ppar->szError = nullptr;
        ppar->kind = matched.kind;
        // The line the search would have left buffered: whether the next read loads a line
        // again, which the lines-read count sees.
        if (ppar->lnBuf != matched.lnBuf)
            ppar->lnBuf = -1;
        for (int k = 0; k < cTokRing; ++k)
            ppar->rgposRing[(ppar->iRing + k) % cTokRing] = matched.ring[k];
        ppar->SetPos(posFirst);
        return true;
    }
    const std::vector<ParBlockBrace>* prg = &walk.braces;
    int iFirst = -1;   // the first "{" among the braces, -1 when it lies before them
    if (walk.fValid && memcmp(key, walk.key, sizeof key) == 0) {
        auto it = std::lower_bound(walk.braces.begin(), walk.braces.end(), posFirst,
                                   [](const ParBlockBrace& m, const TokPos& q) { return ComparePos(m.posAfter, q) < 0; });
        if (it != walk.braces.end() && it->fOpen && ComparePos(it->posAfter, posFirst) == 0)
            iFirst = static_cast<int>(it - walk.braces.begin());
    }
    std::vector<ParBlockBrace>& braces = walk.scratch;
    if (iFirst < 0) {
        std::vector<int>& open = walk.open;
        braces.clear();
        open.clear();
        bool fMatched = false;
        const int32_t clnBudgetSaved = ppar->clnBudget, lnLimitSaved = ppar->lnLimit;
        ppar->clnBudget = 0;   // as a block skip, without a line budget
        ppar->lnLimit = -1;
        unsigned char st[257];
        const int32_t cDirectivesBefore = ppar->cDirectivesSkipped;
        bool fHash = false;
        int cRead = 0;
        while (ppar->FNextToken(st)) {
            ++cRead;
            if (ppar->kind == tokkString)
                continue;
            fHash = fHash || (st[0] > 0 && st[1] == '#');
            if (FIsChar(st, '{')) {
                open.push_back(static_cast<int>(braces.size()));
                braces.push_back({ppar->pos, -1, true});
            } else if (FIsChar(st, '}')) {
                if (open.empty()) {
                    fMatched = true;
                    break;
                }
                braces[open.back()].iMatch = static_cast<int>(braces.size());
                open.pop_back();
                braces.push_back({ppar->pos, -1, false});
            }
        }
        ppar->clnBudget = clnBudgetSaved;
        ppar->lnLimit = lnLimitSaved;
        if (fMatched) {
            matched.fValid = posFirst.imac == 0 && cRead >= cTokRing;
            for (int k = 0; k < cTokRing; ++k)
                matched.ring[k] = ppar->rgposRing[(ppar->iRing + k) % cTokRing];
            matched.posFrom = posFirst;
            memcpy(matched.key, key, sizeof key);
            matched.stlMacros = ppar->stlMacros;
            matched.angleMode = ppar->angleMode;
            matched.lexLowBits = ppar->lexLowBits;
            matched.lnHighest = ppar->lnHighest;
            matched.kind = ppar->kind;
            matched.lnBuf = ppar->lnBuf;
            matched.fNoDirectives = !fHash && ppar->cDirectivesSkipped == cDirectivesBefore;
            if (!fKeepPos)
                ppar->SetPos(posFirst);
            return true;
        }
        if (ppar->szError == szTokInterrupted)
            return false;
        if (ppar->szError == szTokEof) {
            walk.braces.swap(braces);
            memcpy(walk.key, key, sizeof key);
            walk.fValid = true;
        } else {
            walk.braces.swap(braces);
            walk.fValid = false;
        }
        ppar->szError = nullptr;
        ErcClear();
    }
    const std::vector<ParBlockBrace>& rg = *prg;
    TokPos posAttempt = posFirst;
    int iAttempt = iFirst;
    uint32_t tickStart = 0;
    // Where a failing skip or search leaves the reading: at the end of the input.
    auto fail = [ppar](const char* szMsg) {
        MoveToEndOfInput(ppar);
        if (szMsg)
            ppar->Raise(szMsg);
        return false;
    };
    for (int attempt = 1;; ++attempt) {
        bool fOk = iAttempt >= 0 && rg[iAttempt].iMatch >= 0;
        if (attempt == 2)
            tickStart = pfnParCTicks();
        else if (attempt > 2 && pfnParCTicks() - tickStart > msParCBodySearch) {
            if (!fOk)
                return fail(szTokEof);
            ppar->SetPos(rg[rg[iAttempt].iMatch].posAfter);
            return false;
        }
        if (fOk)
            break;
        if (attempt >= cParCBodyAttempts) {
            // As if the last "{" found had matched.
            ppar->SetPos(posAttempt);
            return true;
        }
        // The next "{" (within 100 lines while the line budgets are on).
        int i = iAttempt + 1;
        while (i < static_cast<int>(rg.size()) && !rg[i].fOpen)
            ++i;
        if ((ppar->grf & ftokLimitCheck) && (i >= static_cast<int>(rg.size()) || rg[i].posAfter.ln >= posAttempt.ln + 100) &&
            posAttempt.ln + 100 < ClnDoc(ppar)) {
            ppar->SetPos({posAttempt.ln + 100, 0, ppar->pos.pdoc, 0});
            ppar->Raise(szTokLimit);
            return false;
        }
        if (i >= static_cast<int>(rg.size()))
            return fail(szTokEof);
        iAttempt = i;
        posAttempt = rg[i].posAfter;
    }
    if (!fKeepPos) {
        ppar->SetPos(posAttempt);
        return true;
    }
    const TokPos posEnd = rg[rg[iAttempt].iMatch].posAfter;
    if (posEnd.imac == 0) {
        ppar->SetPos(posEnd);
        return true;
    }
    // A "}" out of a macro's expansion: read up to it again, for the expansion to be where it was.
    ppar->SetPos(posAttempt);
    return ppar->FSkipBlock();
}

namespace {

bool FTypingWaitingForBody(PAR* ppar)
{
    const uint32_t tick = pfnTokTicks();
    if (!ppar->fTypingLooked || tick - ppar->tickTypingLook >= msTokInputLook) {
        ppar->fTypingWaiting = pfnParCTypingWaiting();
        ppar->fTypingLooked = true;
        ppar->tickTypingLook = tick;
    }
    return ppar->fTypingWaiting;
}

}  // namespace

bool ParCSkipBody(PAR* ppar)
{
    if (FLangIn(ppar->ilang, {1, 3, 12, 21}) || FTypingWaitingForBody(ppar))
        return ParCFindBodyEnd(ppar, true);
    return ppar->FSkipBlock();
}

bool ParCCheckBody(PAR* ppar)
{
    if (FLangIn(ppar->ilang, {1, 3, 12, 21}) || FTypingWaitingForBody(ppar))
        return ParCFindBodyEnd(ppar, false);
    return true;
}

bool ParCBlock(PAR* ppar, unsigned char* st)
{
    if (ppar->depth >= cParCDepthMax)
        return FailTooComplex(ppar);
    // While an enclosing block reads on after an end of input, the blocks inside keep the line
    // budgets on: they meet the same end, and without the budgets each level would read all
    // those below it again, twice the work per level.
    if (!ParCAfterEof(ppar))
        ppar->SetLimitCheck(false);
    struct AfterEof {
        PAR* ppar;
        bool fSet = false;
        ~AfterEof()
        {
            if (fSet)
                ParCAfterEof(ppar) = 0;
        }
    } afterEof{ppar};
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
                CloseScopesTo(ppar, depthEntry);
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
                    fOk = ParCSkipWholeStatement(ppar, st);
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
                fOk = ParCSkipWholeStatement(ppar, st);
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
                fOk = ParCSkipWholeStatement(ppar, st);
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
                        // The block ends with the input: a statement that stopped inside it
                        // moved back to its start, and the blocks around would read on from there.
                        MoveToEndOfInput(ppar);
                        return true;
                    }
                    ppar->SetLimitCheck(true);
                    if (!ParCAfterEof(ppar))
                        afterEof.fSet = ParCAfterEof(ppar) = 1;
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
            CloseScopesTo(ppar, depthEntry);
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
