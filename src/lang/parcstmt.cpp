// parcstmt.cpp: the C-family parser's readers of what bodies hold: control statements and their
// code blocks, labels, expressions with the lambdas and anonymous functions inside them,
// preprocessor lines, and the constructs of single languages (Objective-C containers and
// methods, Java packages and imports, PHP functions and alternative syntax).
#include "lang/parc.h"
#include "lang/parcread.h"
#include "doc/doc.h"
#include "doc/docfetch.h"
#include "lang/ctoken.h"
#include "lang/langbase.h"
#include "lang/langc.h"
#include "shell/config.h"
#include "symbols/tgl.h"
#include "symbols/ttm.h"
#include "toolbox/erc.h"
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Unlike FNameStart in parcread.h this refuses "~", so a destructor's tilde does not begin a name
// for the readers here. Bytes from 0x80 up are taken, which lets names with non-ASCII characters
// through without decoding them.
bool FPlainNameStart(unsigned char ch)
{
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || ch == '_' || ch == '$' || ch >= 0x80;
}

// Looks at the first character alone, so keywords pass as names too; callers that must tell a
// keyword apart have to compare it before they ask this. An empty token, length byte 0, is no
// name.
bool FIsName(const unsigned char* st) { return st[0] > 0 && FPlainNameStart(st[1]); }

// Copies a token out of its length-prefixed buffer. The readers reuse one st for token after
// token, so a name that is needed later has to be taken with this before the next FNextToken
// overwrites it.
std::string Str(const unsigned char* st) { return std::string(reinterpret_cast<const char*>(st + 1), st[0]); }

// Marks the current scope's entry as named by the parser.
void MarkScopeSynthetic(PAR* ppar)
{
    // The scope may have no entry, and then there is nothing to mark.
    if (Tgle* pe = ParScopeEntry(ppar))
        pe->flags |= fTgleHidden;
}

void MarkLastSynthetic(Tgl* ptgl, uint8_t f = fTgleHidden)
{
    // The flags are OR-ed in, so those the entry already carries stay. It has to be called before
    // anything else is added to the same list, since it goes by the list's last added entry.
    if (Tgle* pe = TglLastAdded(ptgl))
        pe->flags |= f;
}

// The Objective-C container depth and the open implementations: bytes 3 and 4 of the packed
// counters slot.
struct ObjcCount {
    PAR* ppar;
    int shift;
    // Shifts the wanted byte down and masks it. With the slot at 0x0102000000, shift 24 gives 2
    // and shift 32 gives 1. The byte at shift 32 exists because the slot is handled as 64 bits.
    operator int() const { return static_cast<int>((static_cast<uint64_t>(ppar->rgWork[6]) >> shift) & 0xFF); }
    ObjcCount& operator=(int c)
    {
        uint64_t w = static_cast<uint64_t>(ppar->rgWork[6]);
        // Clears the one byte and puts the new count there, leaving the neighbouring counters as
        // they are. The clamp to 0..255 keeps a count from spilling over: stepping down from 0
        // stays at 0 and stepping up from 255 stays at 255.
        w = (w & ~(0xFFull << shift)) | (static_cast<uint64_t>(std::clamp(c, 0, 255)) << shift);
        ppar->rgWork[6] = static_cast<intptr_t>(w);
        return *this;
    }
    // Reads through the int conversion and writes through the assignment above, so the clamp holds
    // for stepping as well.
    ObjcCount& operator++() { return *this = *this + 1; }
    ObjcCount& operator--() { return *this = *this - 1; }
};
ObjcCount ParCObjCDepth(PAR* ppar) { return {ppar, 24}; }
ObjcCount ParCObjCImplDepth(PAR* ppar) { return {ppar, 32}; }

// Entries that belong to the whole file go here whatever scope is open: the document's list when
// the context has one, else the root found from the current scope.
Tgl* FileList(PAR* ppar) { return ppar->ptglDoc ? ppar->ptglDoc : TglRoot(ppar->ptglScope); }

// The list of the innermost enclosing function-like entry, else the file-level list.
Tgl* EnclosingFunctionList(PAR* ppar)
{
    // Climbs from the current list outwards and returns the list that hangs under the function's
    // entry, not the one the function is listed in. ParCLabel uses it so that a label inside
    // nested blocks is still listed directly under its function.
    for (Tgl* ptgl = ppar->ptglScope; ptgl && ptgl->parent; ptgl = ptgl->parent) {
        Tgle* pe = TglParentEntry(ptgl);
        if (pe && FTtInTtm(ttmFunctionLike, pe->tt))
            return ptgl;
    }
    return FileList(ppar);
}

int AddAt(Tgl* ptgl, int tt, const std::string& name, const TokPos& posFirst, int32_t lnLast, int32_t ichLast,
          const TokPos& posName)
{
    // The extent runs from posFirst to lnLast and ichLast, while posName is where the name itself
    // stands; the two differ for entries that begin with a keyword or macro. Callers test the
    // result as success and take the new row from ptgl->iLastAdded.
    return TglAddSymbol(ptgl, tt, name.c_str(), 0, posFirst.ln, posFirst.ich, lnLast, ichLast, posName.ln,
                        posName.ich, true);
}

struct ParamContextScope {
    PAR* ppar;
    intptr_t saved;
    // Sets the parameter context for the lifetime of the object and puts the old value back on
    // whichever return ends it. FReadCondition may change the context further while the object
    // lives; the destructor undoes that too, as it restores the value from before.
    ParamContextScope(PAR* p, intptr_t v) : ppar(p), saved(ParCParamContext(p)) { ParCParamContext(p) = v; }
    ~ParamContextScope() { ParCParamContext(ppar) = saved; }
};

struct AltKindScope {
    PAR* ppar;
    intptr_t saved;
    // Does the same for the open kind of PHP's alternative syntax. Blocks nest, so the kind of the
    // outer block has to come back once the inner one has been read, or its end word would no
    // longer be recognized.
    AltKindScope(PAR* p, intptr_t v) : ppar(p), saved(ParCPhpAltKind(p)) { ParCPhpAltKind(p) = v; }
    ~AltKindScope() { ParCPhpAltKind(ppar) = saved; }
};

// Until the parameter readers of declarations are there: each parameter of a group is the last
// name before its "," or the closing bracket, "=" defaults skipped.
bool FReadSimpleParams(PAR* ppar, char chClose)
{
    unsigned char st[257];
    // Holds the latest name seen in the current parameter; a later name replaces it, so the type
    // words before the name fall away. For "int a, b = f(x))" first "int" and then "a" is held,
    // "a" is added at the comma, and "b" at the closing bracket.
    std::string last;
    TokPos posLast = {};
    int depth = 0;
    bool fDefault = false;
    auto flush = [&] {
        // A parameter without a name, as in an empty list, adds nothing. Both the name and the
        // default mark are reset so that the next parameter starts afresh.
        if (!last.empty())
            AddAt(ppar->ptglScope, 32, last, posLast, posLast.ln, posLast.ich + static_cast<int32_t>(last.size()),
                  posLast);
        last.clear();
        fDefault = false;
    };
    while (ppar->FNextToken(st)) {
        if (FIsChar(st, '(') || FIsChar(st, '[') || FIsChar(st, '{') || FIsChar(st, '<')) {
            ++depth;
        } else if ((FIsChar(st, ')') || FIsChar(st, ']') || FIsChar(st, '}') || FIsChar(st, '>')) && depth > 0) {
            // Closing brackets count down while a group is open; at depth 0 they fall through to
            // the next test, where chClose ends the list. Swapping the two tests would let a
            // nested ")" end the list early.
            --depth;
        } else if (depth == 0 && st[0] == 1 && st[1] == static_cast<unsigned char>(chClose)) {
            flush();
            return true;
        } else if (depth == 0 && FIsChar(st, ',')) {
            flush();
        } else if (depth == 0 && FIsChar(st, '=')) {
            // From here to the next comma names belong to the default value and must not replace
            // the parameter's own.
            fDefault = true;
        } else if (depth == 0 && !fDefault && FIsName(st) && ppar->kind != tokkString && !FIs(st, "const") &&
                   !FIs(st, "in") && !FIs(st, "out") && !FIs(st, "ref") && !FIs(st, "params")) {
            last = Str(st);
            posLast = ppar->posLast;
        }
    }
    // The tokens ran out before the closing bracket. Parameters added up to then stay in the list;
    // the callers of FReadParams drop them with the whole scope.
    return false;
}

// A lambda's or anonymous function's parameters (after its "(") as the declarations read them,
// through the closing ")"; a list they cannot read falls back to the names alone.
bool FReadParams(PAR* ppar, bool fTyped)
{
    Tgl* ptgl = ppar->ptglScope;
    const TokPos pos = ppar->pos;
    // The count and the last added row are noted before the attempt: the count tells afterwards
    // how many entries it added, and the row is the point to roll back to when it fails.
    const int cBefore = CTgle(ptgl);
    const int iBefore = ptgl->iLastAdded;
    int c = 0;
    if (ParCParamList(ppar, fTyped, &c) && ppar->FNextIsChar(')')) {
        // The list's own entries, newest first, become the parameters.
        int cLeft = CTgle(ptgl) - cBefore;
        // Follows the chain of added entries backwards through iAddedBefore. The walk is limited
        // to the number added by this list, so entries that were there earlier keep their tt; an
        // index out of range or an entry that points to itself ends it too.
        for (int j = ptgl->iLastAdded; cLeft-- > 0 && j >= 0 && j < CTgle(ptgl);) {
            Tgle* pe = PtgleAt(ptgl, j);
            // Entries of tt 52 keep their kind; the others become parameters.
            if (pe->tt != 52)
                pe->tt = 32;
            if (pe->iAddedBefore == j)
                break;
            j = pe->iAddedBefore;
        }
        return true;
    }
    const char* sz = ppar->szError;
    // An interruption, too deep a nesting or pending typing is a reason to stop the whole reading,
    // not a sign of an odd parameter list, so the error is left standing and the simpler reading
    // is not tried.
    if (sz == szTokInterrupted || sz == szParseTooComplex || sz == szTokTyping)
        return false;
    ppar->szError = nullptr;
    // What the failed attempt added must go before the list is read again from pos, or its
    // parameters would be listed beside those the second reading finds.
    if (CTgle(ptgl) > cBefore)
        TglRollBack(ptgl, iBefore);
    ppar->SetPos(pos);
    return FReadSimpleParams(ppar, ')');
}

// Peeks, so the "{" stays unread for FReadBody, which reads it itself.
bool FBodyAhead(PAR* ppar) { return ppar->FPeekIs("{"); }

// Reads a braced body (its "{" next) with the statement loop inside the current scope.
bool FReadBody(PAR* ppar)
{
    unsigned char st[257];
    // ParCBlock is called with its opening brace already read and in st, so the brace is taken
    // here first. No scope is opened: entries of the body go to the scope the caller has pushed.
    if (!ppar->FNextToken(st) || !FIsChar(st, '{'))
        return false;
    return ParCBlock(ppar, st);
}

}  // namespace

namespace {

// The list drops a name's trailing dots: a condition cut with "..." gets them back.
void RestoreEllipsis(Tgle* pe, const std::string& name)
{
    // Names without a "..." at the end are left as stored; this also covers a missing entry and
    // names too short to hold one.
    if (!pe || name.size() < 3 || name.compare(name.size() - 3, 3, "...") != 0)
        return;
    std::string stored(pe->rgchName, pe->cchName);
    // The dots go back only if they fit within the longest name an entry may have. Otherwise the
    // stored name stays without them.
    if (stored.size() + 3 <= static_cast<size_t>(cchTgleNameMax)) {
        stored += "...";
        TgleSetName(pe, stored.c_str());
    }
}

// ParCBlockScope, keeping a cut condition's "...".
bool FBlockScope(PAR* ppar, unsigned char* st, const char* szName, int tt, const TokPos& pos)
{
    // Noted before the push, so that on failure ParDiscardToDepth drops the new scope along with
    // whatever the block had added to it.
    const int depthBefore = ppar->depth;
    if (!ParPushNewScope(ppar, szName, tt, pos.ln, pos.ich, pos.pdoc ? pos.pdoc : ppar->pos.pdoc))
        return ppar->Raise(szParseInternal) != 0;
    // Has to happen while the new scope is the current one, as the entry is found through it.
    RestoreEllipsis(ParScopeEntry(ppar), szName);
    if (!ParCBlock(ppar, st)) {
        ParDiscardToDepth(ppar, depthBefore);
        return false;
    }
    ParPopScope(ppar);
    return true;
}

}  // namespace

// ---- Control statements ----

bool ParCControlBody(PAR* ppar, unsigned char* st, const char* szKeyword, const char* szName, int tt,
                     const TokPos& pos)
{
    unsigned char stNext[257];
    // A file that ends right after the keyword or condition is accepted, since there is no body to
    // read; any other error fails the statement.
    if (!ppar->FPeekToken(stNext))
        return ppar->szError == szTokEof;
    // PHP's alternative syntax: a ":" in place of the "{" opens a block that ends at a word such
    // as "endif".
    if (ppar->ilang == 20 && FIsChar(stNext, ':')) {
        static const char* const rgszKw[] = {"if", "elseif", "else", "for", "foreach", "while", "switch"};
        // The kinds run parallel to the keywords above and index rgszEnd in FStatementOfReaders,
        // so the tables must change together. For example "while" has kind 5, and row 5 there
        // holds "endwhile"; "if" and "elseif" share kind 1 because the same words end both.
        static const int rgkind[] = {1, 1, 2, 3, 4, 5, 6};
        int kind = 0;
        for (int i = 0; i < 7; ++i)
            if (_stricmp(szKeyword, rgszKw[i]) == 0)
                kind = rgkind[i];
        // A keyword outside the table, such as "try", has no form with a colon, and kind 0 would
        // mean that no end word is looked for.
        if (!kind)
            return false;
        ppar->FNextToken(stNext);
        // Stays in force while the block's statements are read, which is how the statement reader
        // knows the end words to look for.
        AltKindScope scope(ppar, kind);
        return FBlockScope(ppar, st, szName, tt, pos);
    }
    if (FIsChar(stNext, '{')) {
        ppar->FNextToken(stNext);
        // Inside braces the end words mean nothing to the enclosing alternative block, so the kind
        // is set to 0 until the closing brace; the outer kind returns when the scope object goes.
        AltKindScope scope(ppar, 0);
        if (!FBlockScope(ppar, st, szName, tt, pos))
            return false;
        return true;
    }
    return true;   // no block: the statement that follows is read in the current scope
}

bool ParCNamedBlock(PAR* ppar, unsigned char* st, const char* szName, int tt, const TokPos& pos)
{
    // The name serves as the keyword as well, which matters for a colon block, where the keyword
    // chooses the end words.
    if (!ParCControlBody(ppar, st, szName, szName, tt, pos))
        return false;
    MarkLastSynthetic(ppar->ptglScope, 0);
    return true;
}

// The keyword, a blank and its condition's tokens joined without blanks, cut after 21 characters.
bool ParCCondBlock(PAR* ppar, unsigned char* st, const char* szKeyword, const TokPos& posKw)
{
    // At most 79 characters of the keyword are used, the same limit that the finished name is cut
    // to below.
    std::string name(szKeyword, strnlen(szKeyword, 79));
    if (ppar->FPeekIs("(")) {
        ppar->FNextToken(st);
        // An unclosed "(" would otherwise run on through the file. The budget of 50 lines stops
        // it, and the previous budget is put back on the way out of the loop, before the result is
        // looked at.
        int32_t clnSaved = ppar->SetLineBudget(50);
        std::string text;
        int depth = 1;
        bool fClosed = false;
        while (ppar->FNextToken(st)) {
            if (ppar->kind != tokkString) {
                // Parentheses inside the condition are counted and kept in the text, while the one
                // that closes it is left out: "if (f(a) > 0)" gives the name "if f(a)>0".
                // Parentheses within string tokens do not count.
                if (FIsChar(st, '('))
                    ++depth;
                else if (FIsChar(st, ')') && --depth == 0) {
                    fClosed = true;
                    break;
                }
            }
            // Stops collecting once 24 characters are there, which is enough to know that the text
            // must be cut; the loop itself goes on to the closing parenthesis, because the body
            // begins after it.
            if (text.size() < 24)
                text += Str(st);
        }
        ppar->SetLineBudget(clnSaved);
        if (!fClosed)
            return false;
        if (text.size() > 24)
            text.resize(24);
        // A text of up to 21 characters is kept whole. "firstValue<secondValue&&" has 24, so it
        // becomes "firstValue<secondValu..."; RestoreEllipsis later gives the entry back the dots
        // its list drops.
        if (text.size() > 21)
            text = text.substr(0, 21) + "...";
        if (!text.empty())
            name = (name + " " + text).substr(0, 79);
    }
    // A keyword without a condition, as "finally", comes here with its bare name. The keyword goes
    // along separately from the name, since ParCControlBody chooses the end words of a colon block
    // by it.
    if (!ParCControlBody(ppar, st, szKeyword, name.c_str(), 31, posKw))
        return false;
    return true;
}



namespace {

// A "for" header's or a condition's declarations, until the declarator readers are there: a
// name right before "=" or ":" that follows a type word is a Variable of the enclosing scope.
bool FReadCondition(PAR* ppar, bool fFor, bool fDecl)
{
    unsigned char st[257];
    // The position just after the "(", to which both the look ahead and a failed declarator
    // reading return.
    TokPos posOpen = ppar->pos;
    if (!fDecl) {
        // "catch": the group is a declarator list.
        uint32_t grf = 0;
        // A catch group that cannot be read as declarators, such as "...", is not an error of the
        // statement: the error is cleared and the answer is true either way. The caller sets the
        // position after the block itself.
        if (!ParCDeclaratorList(ppar, -1, true, false, &grf)) {
            ppar->szError = nullptr;
            ErcClear();
        }
        return true;
    }
    // Look ahead for the first "=", ";" or ")" (for "for" also ":") at depth 0.
    int depth = 0;
    bool fDecls = false;
    int cTokens = 0;
    int32_t clnSaved = ppar->SetLineBudget(1000);
    while (ppar->FNextToken(st)) {
        if (FIsChar(st, '(')) {
            ++depth;
        } else if (FIsChar(st, ')')) {
            if (depth-- == 0)
                break;
        } else if (depth == 0 && (FIsChar(st, ';') || FIsChar(st, '='))) {
            // A declaration has at least a type and a name before its "=": "int i = 0" has two
            // tokens there and counts, "i = 0" has one and is an assignment. Meeting ";" first
            // means there is nothing to declare.
            fDecls = FIsChar(st, '=') && cTokens >= 2;
            break;
        } else if (depth == 0 && fFor && FIsChar(st, ':')) {
            // The range form of "for": "auto x : list" has two tokens before the colon, so x is
            // being declared.
            fDecls = cTokens >= 2;
            break;
        }
        ++cTokens;
    }
    ppar->SetLineBudget(clnSaved);
    // The look ahead may have run out of lines or of file. That says nothing about the statement,
    // so its error is dropped before the real reading starts again at posOpen.
    ppar->szError = nullptr;
    ppar->SetPos(posOpen);
    if (fDecl && fDecls) {
        // The declarator readers first; the plain reading below when they decline.
        uint32_t grf = 0;
        if (fFor)
            ParCParamContext(ppar) = 3;
        // On success the declarators are in the list and the scan below passes over what is left
        // of the header, picking up lambdas on its way.
        if (ParCDeclaratorList(ppar, -1, true, false, &grf)) {
            if (fFor && ppar->FPeekIs(":"))
                ParCParamContext(ppar) = 7;
            bool fConsumedDecl = false;
            return ParCScanExpr(ppar, ')', "", nullptr, &fConsumedDecl, nullptr);
        }
        // The declarator readers declined: their error is cleared and the header is read again
        // from its start, taking the name right before the first "=" or ":" as the variable.
        ppar->szError = nullptr;
        ErcClear();
        ppar->SetPos(posOpen);
        // Zeroed so that an "=" or ":" as the very first token finds no name before it.
        unsigned char stPrev[257] = {};
        TokPos posPrev = {};
        while (ppar->FNextToken(st)) {
            if (FIsChar(st, '=') || (fFor && FIsChar(st, ':'))) {
                if (FIsName(stPrev))
                    AddAt(ppar->ptglScope, 5, Str(stPrev), posPrev, posPrev.ln, posPrev.ich + stPrev[0], posPrev);
                if (FIsChar(st, ':'))
                    ParCParamContext(ppar) = 7;
                break;
            }
            // Copies the length byte, the text and the one byte after it, rather than the whole
            // buffer. The position is saved with it because posLast moves on with the next token.
            memcpy(stPrev, st, st[0] + 2u);
            posPrev = ppar->posLast;
        }
    }
    bool fConsumed = false;
    return ParCScanExpr(ppar, ')', "", nullptr, &fConsumed, nullptr);
}

}  // namespace

// Reads the statement in two passes. ParCCondBlock first takes keyword, condition and block; then
// the reader goes back to the keyword and reads the condition for the names it declares, which
// land in the scope around the block. At the end it stands after the block again.
bool ParCCondStatement(PAR* ppar, unsigned char* st, const char* szKeyword, const TokPos& posKw, int paramContext,
                       bool fRead, bool fDecl)
{
    if (!ParCCondBlock(ppar, st, szKeyword, posKw))
        return false;
    ParCRaiseBranches(ppar, 1);
    // Callers pass false for PHP, whose conditions are not searched for declarations.
    if (!fRead)
        return true;
    // Taken after the block, so that the second look at the condition, wherever it ends and
    // whatever error it leaves, does not change where reading goes on.
    const TokPos posAfter = ppar->pos;
    const char* szErrSaved = ppar->szError;
    ppar->SetPos(posKw);
    ppar->FNextToken(st);
    if (ppar->FPeekIs("(")) {
        ppar->FNextToken(st);
        // The context holds for the condition's reading alone; leaving this block restores the
        // earlier value.
        ParamContextScope scope(ppar, paramContext);
        if (ppar->ilang != 20)
            FReadCondition(ppar, strcmp(szKeyword, "for") == 0, fDecl);
    }
    ppar->SetPos(posAfter);
    ppar->szError = szErrSaved;
    if (ppar->szError == szTokInterrupted)
        return false;
    // A long function is read statement by statement, so this is a fitting place to give way to
    // the user: when interruption is allowed and a look at the input is due, waiting keystrokes
    // end the parse with the typing error.
    if ((ppar->grf & ftokInterruptCheck) && ppar->FInputLookDue() && pfnParCTypingWaiting()) {
        ppar->FailDueToTyping();
        return false;
    }
    return true;
}

// Reads the header twice, as ParCCondStatement does: first ParCCondBlock names and reads the
// block, then the header is gone through again for the loop variable, which is added to the scope
// around the block.
bool ParCForeach(PAR* ppar, unsigned char* st, const char* szKeyword, const TokPos& posKw)
{
    if (!ppar->FPeekIs("("))
        return false;
    ParCRaiseBranches(ppar, 1);
    TokPos posHeader = ppar->pos;
    if (!ParCCondBlock(ppar, st, szKeyword, posKw))
        return false;
    const TokPos posAfter = ppar->pos;
    ppar->SetPos(posHeader);
    ppar->FNextToken(st);   // "("
    // The type: a qualified name with optional angle and square groups; then the variable.
    unsigned char stVar[257];
    int depth = 0;
    TokPos posVar = {};
    bool fGot = false;
    std::string prev;
    TokPos posPrev = {};
    while (ppar->FNextToken(stVar)) {
        // Names inside angle, square or round groups belong to the type and are passed over. In
        // "List<int> x in xs" the names held are "List" and then "x"; "int" stands at depth 1 and
        // is ignored.
        if (FIsChar(stVar, '<') || FIsChar(stVar, '[') || FIsChar(stVar, '('))
            ++depth;
        else if (FIsChar(stVar, '>') || FIsChar(stVar, ']') || (FIsChar(stVar, ')') && depth > 0))
            --depth;
        else if (FIsChar(stVar, ')'))
            break;
        else if (depth == 0 && (FIs(stVar, "in") || FIs(stVar, ":"))) {
            // The separator is tested before names because "in" looks like a name itself; tested
            // later it would replace the variable. The variable is the last name before it, and a
            // header without a separator adds nothing.
            fGot = !prev.empty();
            posVar = posPrev;
            break;
        } else if (depth == 0 && FIsName(stVar)) {
            prev = Str(stVar);
            posPrev = ppar->posLast;
        }
    }
    if (fGot)
        AddAt(ppar->ptglScope, 5, prev, posVar, posVar.ln, posVar.ich + static_cast<int32_t>(prev.size()), posVar);
    // The search through the header was extra, so whatever error it met is dropped and reading
    // goes on after the block.
    ppar->szError = nullptr;
    ppar->SetPos(posAfter);
    return true;
}

bool ParCPhpForeach(PAR* ppar, unsigned char* st, const TokPos& posKw)
{
    if (!ppar->FPeekIs("("))
        return false;
    ParCRaiseBranches(ppar, 1);
    TokPos posHeader = ppar->pos;
    if (!ParCCondBlock(ppar, st, "foreach", posKw))
        return false;
    const TokPos posAfter = ppar->pos;
    ppar->SetPos(posHeader);
    ppar->FNextToken(st);
    unsigned char stTok[257];
    bool fAs = false;
    // Variables count from "as" onwards: for "$rows as $key => $row" the entries are $key and
    // $row, while $rows stands before the word and is skipped.
    while (ppar->FNextToken(stTok) && !FIsChar(stTok, ')') && !FIsChar(stTok, '{')) {
        if (FIsNoCase(stTok, "as")) {
            fAs = true;
            continue;
        }
        if (fAs && stTok[1] == '$')
            AddAt(ppar->ptglScope, 5, Str(stTok), ppar->posLast, ppar->pos.ln, ppar->pos.ich, ppar->posLast);
    }
    ppar->szError = nullptr;
    ppar->SetPos(posAfter);
    return true;
}

// ---- Labels ----

bool ParCCaseLabel(PAR* ppar, const TokPos& posKw)
{
    unsigned char st[257];
    std::string text;
    int depth = 0;
    // A label without its ":" must not swallow the code after it; besides the 50 lines, a ";", "{"
    // or "}" at depth 0 ends the search below.
    int32_t clnSaved = ppar->SetLineBudget(50);
    bool fColon = false;
    while (ppar->FNextToken(st)) {
        // Within brackets a ":" does not end the label, so "case (a ? b : c):" is read through to
        // the last colon. The brackets themselves still go into the text.
        if (FIsChar(st, '(') || FIsChar(st, '['))
            ++depth;
        else if ((FIsChar(st, ')') || FIsChar(st, ']')) && depth > 0)
            --depth;
        else if (depth == 0 && FIsChar(st, ':')) {
            fColon = true;
            break;
        } else if (depth == 0 && (FIsChar(st, ';') || FIsChar(st, '{') || FIsChar(st, '}'))) {
            // Left unread, since the token belongs to the code around the label, whose reader
            // needs the brace or semicolon to stay in step.
            ppar->BackUp(1);
            break;
        }
        if (text.size() < 255)
            text += Str(st);
    }
    ppar->SetLineBudget(clnSaved);
    if (!fColon)
        return false;
    // The label has been passed over, but a class body lists none.
    if (FParInClass(ppar))
        return true;
    // "default:" has nothing between the word and its colon and so becomes "case_default"; "case
    // 3:" becomes "case_3".
    if (text.empty())
        text = "default";
    std::string name = "case_" + text;
    // The flags go on only if the entry was added; otherwise they would fall on whichever entry
    // was added before it.
    if (AddAt(ppar->ptglScope, 16, name, posKw, ppar->pos.ln, ppar->pos.ich, posKw))
        MarkLastSynthetic(ppar->ptglScope, fTgleHidden | fTgleCaseLabel);
    return true;
}

bool ParCLabel(PAR* ppar, unsigned char* st, const TokPos& posStmt)
{
    // Copied first, because reading the ":" into st overwrites the name.
    std::string name = Str(st);
    ppar->FNextToken(st);   // ":"
    if (FParInClass(ppar))
        return true;
    AddAt(EnclosingFunctionList(ppar), 16, name, posStmt, ppar->pos.ln, ppar->pos.ich, posStmt);
    return true;
}

// ---- Expressions ----

bool ParCOperandSkip(PAR* ppar)
{
    unsigned char st[257];
    if (!ppar->FNextToken(st))
        return false;
    // An operand that begins with a bracket is taken to be that one group, and reading stops right
    // after it.
    if (FIsChar(st, '('))
        return ppar->FSkipToMatching('(', ')', 50, nullptr, 0);
    if (FIsChar(st, '['))
        return ppar->FSkipToMatching('[', ']', 50, nullptr, 0);
    // The first token is given back so that the loop tests it like the rest; an operand that is
    // empty, with a ")" or "," next, ends at once with success.
    ppar->BackUp(1);
    while (ppar->FNextToken(st)) {
        if (FIsChar(st, ')') || FIsChar(st, ',') || FIsChar(st, ';') || FIsChar(st, ']') || FIsChar(st, '}')) {
            ppar->BackUp(1);
            return true;
        }
        // Groups are jumped over whole, so a comma or bracket inside a call does not end the
        // operand. The character that does end it is left for the caller.
        if (FIsChar(st, '(') && !ppar->FSkipToMatching('(', ')', 50, nullptr, 0))
            return false;
        if (FIsChar(st, '[') && !ppar->FSkipToMatching('[', ']', 50, nullptr, 0))
            return false;
    }
    return false;
}

// Reads through the end of an expression statement. ParCScanExpr stops in front of a ";" but also
// at a "," or a stray closing bracket, so what follows decides: a ";" is taken, and for anything
// else, as after "a = 1" in "a = 1, b = 2;", the rest of the statement is skipped.
bool ParCExprStatement(PAR* ppar, unsigned char* st)
{
    bool fConsumed = false;
    if (!ParCScanExpr(ppar, ';', "", nullptr, &fConsumed, nullptr))
        return false;
    // The scan has reported that the construct it passed ends the statement by itself, so no ";"
    // is looked for.
    if (fConsumed)
        return true;
    if (ppar->FPeekIs(";")) {
        ppar->FNextToken(st);
        return true;
    }
    return ParCSkipStatement(ppar, st, 1);
}

namespace {

// After "(" was read: is the group followed by the lambda arrow of the language?
// Whether the group whose "(" was just read is a lambda's parameter list: the arrow follows its
// ")". Parameter lists are short and shallow, so the look gives up past 256 tokens or three
// nested groups: every group of a nest is looked at in turn, and a look to the nest's end would
// make reading it cost the square of its depth.
bool FLambdaAhead(PAR* ppar, const char* szArrow)
{
    TokPos pos = ppar->pos;
    unsigned char st[257];
    int depth = 1;
    bool f = false;
    for (int c = 0; c < 256 && ppar->FNextToken(st); ++c) {
        if (ppar->kind == tokkString)
            continue;
        // The depth starts at 1 for the group already open, so two further levels are looked into
        // and a third ends the look with the answer no. The depth grows on a "(" alone, as the
        // second test runs only after the first.
        if (FIsChar(st, '(') && ++depth > 3)
            break;
        if (FIsChar(st, ')') && --depth == 0) {
            f = ppar->FPeekIs(szArrow);
            break;
        }
    }
    // This is a look ahead and nothing more: position and error are put back, also when the tokens
    // ran out.
    ppar->szError = nullptr;
    ppar->SetPos(pos);
    return f;
}

bool FStopChar(const unsigned char* st, char chStop)
{
    // Closing brackets, "," and ";" stop a scan whatever chStop is, because they belong to whoever
    // opened the group or statement. chStop adds one more character, and 0 adds none.
    return FIsChar(st, ';') || FIsChar(st, ')') || FIsChar(st, ',') || FIsChar(st, ']') || FIsChar(st, '}') ||
           (chStop && st[0] == 1 && st[1] == static_cast<unsigned char>(chStop));
}

}  // namespace

// posParams is the start of the lambda, at its "(" or at its single name, so that the first token
// is read again here. Both forms then share the arrow test and the body.
bool ParCLambda(PAR* ppar, const TokPos& posParams)
{
    unsigned char st[257];
    const char* szArrow = ppar->ilang == 7 ? "->" : "=>";
    ppar->SetPos(posParams);
    if (!ppar->FNextToken(st))
        return false;
    const bool fParen = FIsChar(st, '(');
    TokPos posStart = ppar->posLast;
    std::string single;
    if (!fParen) {
        single = Str(st);
        // The arrow is checked before a scope is opened, then given back, so that the common test
        // below finds it next in the single-name form too. The scope of this form starts at the
        // arrow, while the parameter keeps its own position.
        if (!ppar->FNextToken(st) || !FIs(st, szArrow))
            return false;
        posStart = ppar->posLast;
        ppar->BackUp(1);
    }
    if (!ParPushNewScope(ppar, "{lambda}", 58, posStart.ln, posStart.ich, ppar->pos.pdoc))
        return ppar->Raise(szParseInternal) != 0;
    MarkScopeSynthetic(ppar);
    // The push has already raised the depth by one, so this is the depth before it, to which a
    // failed reading is discarded.
    const int depthBefore = ppar->depth - 1;
    bool fOk = true;
    if (fParen)
        fOk = FReadParams(ppar, false);
    else
        AddAt(ppar->ptglScope, 32, single, posParams, posParams.ln, posParams.ich + static_cast<int32_t>(single.size()),
              posParams);
    fOk = fOk && ppar->FNextToken(st) && FIs(st, szArrow);
    if (fOk) {
        // A braced body is read with its statements and their entries; an expression body is
        // passed over as an operand, so nothing inside it is listed.
        if (FBodyAhead(ppar))
            fOk = FReadBody(ppar);
        else
            fOk = ParCOperandSkip(ppar);
    }
    return FEndScope(ppar, fOk, depthBefore);
}

// Adds an entry for each capture up to the terminator: "]" for a C++ capture list, ")" for PHP's
// "use" list. From "[=, &x, n = f(a)]" it takes "=", "x" and "n".
bool ParCCaptures(PAR* ppar, char chTerminator)
{
    unsigned char st[257];
    bool fItemStart = true;
    bool fSkipInit = false;
    int depth = 0;
    while (ppar->FNextToken(st)) {
        if (FIsChar(st, '(') || FIsChar(st, '{') || FIsChar(st, '[')) {
            ++depth;
            continue;
        }
        // A nested closing bracket is counted off before the terminator is tested, so the "]" in
        // "n = a[0]" does not end the list.
        if ((FIsChar(st, ')') || FIsChar(st, '}') || FIsChar(st, ']')) && depth > 0) {
            --depth;
            continue;
        }
        if (depth > 0)
            continue;
        if (st[0] == 1 && st[1] == static_cast<unsigned char>(chTerminator))
            return true;
        if (FIsChar(st, ',')) {
            fItemStart = true;
            fSkipInit = false;
            continue;
        }
        // Names in a capture's initializer are not captures; this lasts until the next comma at
        // depth 0.
        if (fSkipInit)
            continue;
        if (fItemStart && (FIsChar(st, '&') || FIsChar(st, '*') || FIsChar(st, '='))) {
            TokPos posOp = ppar->posLast;
            unsigned char stNext[257];
            // "&x" is listed under the name it captures, while a "&" or "=" that stands alone is
            // listed as the sign itself. The sign's position was taken before the peek, which
            // moves posLast.
            if (ppar->FPeekToken(stNext) && FIsName(stNext)) {
                ppar->FNextToken(stNext);
                AddAt(ppar->ptglScope, 59, Str(stNext), ppar->posLast, ppar->pos.ln, ppar->pos.ich, ppar->posLast);
            } else {
                AddAt(ppar->ptglScope, 59, Str(st), posOp, posOp.ln, posOp.ich + 1, posOp);
            }
            fItemStart = false;
            continue;
        }
        if (fItemStart && FIsName(st)) {
            AddAt(ppar->ptglScope, 59, Str(st), ppar->posLast, ppar->pos.ln, ppar->pos.ich, ppar->posLast);
            fItemStart = false;
            continue;
        }
        // Reached by an "=" after a captured name, where it begins an initializer; an "=" at the
        // start of an item was handled above as a default capture.
        if (FIsChar(st, '='))
            fSkipInit = true;
    }
    return false;
}

// Entered with the "[" just read. It first walks over captures, parameters and specifiers to make
// sure that a "{" follows, and only then opens the scope and goes back to read the three parts. A
// bracket that is no lambda thus leaves no entries behind.
bool ParCCppLambda(PAR* ppar, unsigned char* st)
{
    const TokPos posBracket = ppar->posLast;
    const TokPos posCaptures = ppar->pos;
    if (!ppar->FSkipToMatching('[', ']', 50, nullptr, 0))
        return false;
    TokPos posParams = {};
    bool fParams = false;
    if (ppar->FPeekIs("(")) {
        ppar->FNextToken(st);
        posParams = ppar->pos;
        fParams = true;
        if (!ppar->FSkipToMatching('(', ')', 50, nullptr, 0))
            return false;
    }
    // Takes specifiers in whatever order and number they come, as in "mutable noexcept -> int {".
    // The first word that is none of them ends the loop and has to be the body's brace.
    for (;;) {
        if (!ppar->FNextToken(st))
            return false;
        if (FIs(st, "mutable") || FIs(st, "constexpr") || FIs(st, "const"))
            continue;
        if (FIs(st, "noexcept") || FIs(st, "throw")) {
            if (!ppar->FSkipOptionalParenGroup())
                return false;
            continue;
        }
        if (FIs(st, "->")) {
            // The return type: everything up to the body.
            while (ppar->FPeekToken(st) && !FIsChar(st, '{') && !FIsChar(st, ';'))
                ppar->FNextToken(st);
            continue;
        }
        break;
    }
    // Not a lambda after all. ParCScanExpr then clears the error, returns to the bracket and skips
    // it as a plain group.
    if (!FIsChar(st, '{')) {
        ppar->BackUp(1);
        return false;
    }
    const TokPos posBrace = ppar->posLast;
    if (!ParPushNewScope(ppar, "{lambda}", 58, posBracket.ln, posBracket.ich, ppar->pos.pdoc))
        return ppar->Raise(szParseInternal) != 0;
    MarkScopeSynthetic(ppar);
    const int depthBefore = ppar->depth - 1;
    ppar->SetPos(posCaptures);
    bool fOk = ParCCaptures(ppar, ']');
    if (fOk && fParams) {
        ppar->SetPos(posParams);
        fOk = FReadParams(ppar, true);
    }
    if (fOk) {
        // posBrace is the start of the "{" itself, not the place after it, because FReadBody reads
        // the brace again.
        ppar->SetPos(posBrace);
        fOk = FReadBody(ppar);
    }
    return FEndScope(ppar, fOk, depthBefore);
}

// Reads a parenthesized group and the body after it as a scope of its own. It serves the C#
// "delegate" and also the "fixed" statement, whose declarations in parentheses are read like
// parameters.
bool ParCDelegate(PAR* ppar, const char* szFormat, bool fTyped)
{
    unsigned char st[257];
    const TokPos posStart = ppar->pos;
    char szName[64];
    // The format has to take exactly one int, the line number: with ln at 41, "{delegate_%d}"
    // gives "{delegate_41}".
    snprintf(szName, sizeof(szName), szFormat, static_cast<int>(ppar->posLast.ln));
    if (!ppar->FNextToken(st) || !FIsChar(st, '('))
        return false;
    const TokPos posParams = ppar->pos;
    // Skipped first to find where the body starts; the parameters are read afterwards, inside the
    // scope that receives them.
    if (!ppar->FSkipToMatching('(', ')', 50, nullptr, 0))
        return false;
    const TokPos posBody = ppar->pos;
    if (!ParPushNewScope(ppar, szName, 58, posStart.ln, posStart.ich, ppar->pos.pdoc))
        return ppar->Raise(szParseInternal) != 0;
    MarkScopeSynthetic(ppar);
    const int depthBefore = ppar->depth - 1;
    ppar->SetPos(posParams);
    bool fOk = FReadParams(ppar, fTyped);
    if (fOk) {
        ppar->SetPos(posBody);
        // Without braces, as a "fixed" may stand before a single statement, the one statement is
        // passed over.
        if (FBodyAhead(ppar))
            fOk = FReadBody(ppar);
        else
            fOk = ParCSkipStatement(ppar, st, 0);
    }
    return FEndScope(ppar, fOk, depthBefore);
}

// At "function" (just read) inside an expression or at a statement start; a null format reads a
// PHP function declaration.
bool ParCFunctionExpr(PAR* ppar, const char* szFormat)
{
    unsigned char st[257];
    if (!ppar->FNextToken(st))
        return false;
    std::string name;
    TokPos posName = ppar->posLast;
    // A null format asks for a PHP declaration with a name. In this function the format does
    // nothing else: the names of anonymous functions are made further down.
    const bool fPhpNamed = ppar->ilang == 20 && szFormat == nullptr;
    if (FIsChar(st, '&') && ppar->ilang == 20 && !ppar->FNextToken(st))
        return false;   // returns a reference
    if (!FIsChar(st, '(')) {
        // A name between "function" and its "(" is accepted in a declaration of PHP and in
        // language 13; elsewhere it means that this is no function expression.
        if (!(ppar->ilang == 13 || fPhpNamed) || !FIsName(st))
            return false;
        posName = ppar->posLast;
        name = Str(st);
        if (!ppar->FNextToken(st) || !FIsChar(st, '('))
            return false;
    }
    const TokPos posParen = ppar->posLast;
    const TokPos posParams = ppar->pos;
    if (!ppar->FSkipToMatching('(', ')', 50, nullptr, 0))
        return false;
    TokPos posUse = {};
    bool fUse = false;
    // A closure's "use" list is remembered by its position and read later as captures, after the
    // parameters, once the scope exists.
    if (ppar->ilang == 20 && ppar->FPeekIs("use")) {
        ppar->FNextToken(st);
        if (!ppar->FNextToken(st) || !FIsChar(st, '('))
            return false;
        posUse = ppar->pos;
        fUse = true;
        if (!ppar->FSkipToMatching('(', ')', 50, nullptr, 0))
            return false;
    }
    if (ppar->ilang == 20 && ppar->FPeekIs(":")) {
        // A return type, of a closure as of a named function.
        ppar->FNextToken(st);
        // Everything up to the body or the ";" is the return type and is passed over without being
        // recorded.
        while (ppar->FPeekToken(st) && !FIsChar(st, '{') && !FIsChar(st, ';'))
            ppar->FNextToken(st);
    }
    if (!FBodyAhead(ppar)) {
        // Without a body only a named PHP function ended by ";" is acceptable.
        if (!fPhpNamed || !ppar->FPeekIs(";"))
            return false;
        // An abstract or interface method: a prototype.
        ppar->FNextToken(st);
        AddAt(FParInClass(ppar) ? ppar->ptglScope : FileList(ppar), 36, name, posName, ppar->pos.ln, ppar->pos.ich,
              posName);
        return true;
    }
    const TokPos posBody = ppar->pos;
    bool fAnon = name.empty();
    if (fAnon) {
        char sz[64];
        // The number is the id the current list will give out next, so two anonymous functions in
        // one list get different names; with idNext at 12 the name is "{anon_function_12}".
        snprintf(sz, sizeof(sz), "{anon_function_%u}", static_cast<unsigned>(ppar->ptglScope->idNext));
        name = sz;
    }
    const TokPos& posFirst = fAnon ? posParen : posName;
    // A PHP function outside a container belongs to the file-level list.
    Tgl* ptglSaved = ppar->ptglScope;
    // List and depth are noted before the switch to the file-level list, since popping the
    // function's scope would lead back to that list and not to the one in which the function was
    // found. Each way out below restores both.
    const int depthSaved = ppar->depth;
    if (fPhpNamed && !FParInClass(ppar))
        ParSetScopeList(ppar, FileList(ppar));
    // The kind is 58 for an anonymous function, 11 for a PHP declaration and 0 for a named
    // function expression.
    bool fPushed = ParPushNewScope(ppar, name.c_str(), fAnon ? 58 : fPhpNamed ? 11 : 0, posFirst.ln, posFirst.ich,
                                   ppar->pos.pdoc);
    if (!fPushed) {
        ppar->ptglScope = ptglSaved;
        ppar->depth = depthSaved;
        return ppar->Raise(szParseInternal) != 0;
    }
    if (fAnon)
        MarkScopeSynthetic(ppar);
    const int depthBefore = ppar->depth - 1;
    ppar->SetPos(posParams);
    bool fOk = FReadParams(ppar, false);
    if (fOk && fUse) {
        ppar->SetPos(posUse);
        fOk = ParCCaptures(ppar, ')');
    }
    if (fOk) {
        ppar->SetPos(posBody);
        ParMetrics saved;
        // The counts of the enclosing function are set aside and start anew, so that branches in
        // here are counted for this function. They are stored in its entry before the outer counts
        // return, and the outer counts return whether or not the body was read.
        ParSaveResetMetrics(ppar, &saved);
        fOk = FReadBody(ppar);
        if (fOk)
            if (Tgle* pe = ParScopeEntry(ppar))
                ParStoreMetrics(ppar, pe->metrics);
        ParRestoreMetrics(ppar, &saved);
    }
    if (!fOk) {
        ParDiscardToDepth(ppar, depthBefore);
        ppar->ptglScope = ptglSaved;
        ppar->depth = depthSaved;
        return false;
    }
    ParPopScope(ppar);
    ppar->ptglScope = ptglSaved;
    ppar->depth = depthSaved;
    return true;
}

// ---- PHP ----

bool ParCPhpDefine(PAR* ppar)
{
    unsigned char st[257];
    const TokPos posKw = ppar->posLast;
    if (!ppar->FNextToken(st) || !FIsChar(st, '('))
        return false;
    if (!ppar->FNextToken(st))
        return false;
    // The first argument, taken with its quotes.
    std::string name = Str(st);
    const TokPos posName = ppar->posLast;
    // Takes off a matching pair of quotes, so 'LIMIT' is listed as LIMIT. At least two characters
    // are needed, or a lone quote would count as both ends.
    if (name.size() >= 2 && (name[0] == '\'' || name[0] == '"') && name.back() == name[0])
        name = name.substr(1, name.size() - 2);
    if (!ppar->FNextToken(st) || !FIsChar(st, ','))
        return false;
    // The opening parenthesis was read earlier, so this skips the value and stops after the
    // parenthesis that closes the call.
    if (!ppar->FSkipToMatching('(', ')', 50, nullptr, 0))
        return false;
    // Listed at file level even when the call stands inside a function. The name's column is moved
    // by one, past the opening quote.
    AddAt(FileList(ppar), 6, name, posKw, ppar->pos.ln, ppar->pos.ich, {posName.ln, posName.ich + 1, posName.pdoc, 0});
    if (ppar->FPeekIs(";"))
        ppar->FNextToken(st);
    return true;
}

namespace {

// The "$" names of a declarator list up to its ";", each a Variable of the list unless the list
// holds the name already.
bool FReadPhpVariables(PAR* ppar, Tgl* ptgl)
{
    unsigned char st[257];
    const uint32_t grfSaved = ptgl->grfOptions;
    // The list is made to refuse repeated names for the length of this reading, so a variable
    // declared again gets no second entry. The options are put back after the loop, which has no
    // return inside it.
    ptgl->grfOptions |= fTglUniqueNames;
    int depth = 0;
    bool fInit = false;
    bool fOk = false;
    while (ppar->FNextToken(st)) {
        if (FIsChar(st, '(') || FIsChar(st, '[') || FIsChar(st, '{')) {
            ++depth;
        } else if ((FIsChar(st, ')') || FIsChar(st, ']') || FIsChar(st, '}')) && depth > 0) {
            --depth;
        } else if (depth == 0 && FIsChar(st, ';')) {
            fOk = true;
            break;
        } else if (depth == 0 && FIsChar(st, ',')) {
            // A comma at depth 0 starts the next declarator: "$a = $b, $c;" lists $a and $c, and
            // $b is passed over as part of a value.
            fInit = false;
        } else if (depth == 0 && FIsChar(st, '=')) {
            fInit = true;
        } else if (depth == 0 && !fInit && st[0] > 1 && st[1] == '$') {
            TglAddSymbol(ptgl, 5, Str(st).c_str(), 0, ppar->posLast.ln, ppar->posLast.ich, ppar->pos.ln, ppar->pos.ich,
                         ppar->posLast.ln, ppar->posLast.ich, false);
        }
    }
    ptgl->grfOptions = grfSaved;
    return fOk;
}

// Groups the expression reader is inside of (it reads one parse at a time, on one thread).
int cScanDepth = 0;
// Bounds the recursion of ParCScanExpr through nested parentheses; beyond it a group is skipped
// without looking inside, so lambdas that deep are not listed.
constexpr int cScanDepthMax = 100;
// Counts a level for as long as the object lives, so the many returns inside a group cannot leave
// the count too high. Copying is ruled out because a copy would count down without having counted
// up.
struct ScanDepth {
    ScanDepth() { ++cScanDepth; }
    ~ScanDepth() { --cScanDepth; }
    ScanDepth(const ScanDepth&) = delete;
    ScanDepth& operator=(const ScanDepth&) = delete;
};

}  // namespace

// The names go to the file's list, not to the function that holds the statement, because "global"
// refers to variables of the file.
bool ParCPhpGlobal(PAR* ppar) { return FReadPhpVariables(ppar, FileList(ppar)); }

bool ParCPhpVars(PAR* ppar) { return FReadPhpVariables(ppar, ppar->ptglScope); }

// Reads tokens up to a stop character at its own level and leaves that character unread. On the
// way it opens scopes for lambdas, anonymous functions and typed brace initializers. It calls
// itself for the parts of a parenthesized group, so a nested function is found at whatever
// argument it stands.
bool ParCScanExpr(PAR* ppar, char chStop, const char* szType, char* szCapture, bool* pfConsumed,
                  const TokPos* pposEnd)
{
    (void)szType;
    *pfConsumed = false;
    if (szCapture)
        szCapture[0] = 0;
    size_t cchCapture = 0;
    unsigned char st[257];
    unsigned char stPrev[257] = {};
    const int ilang = ppar->ilang;
    while (ppar->FNextToken(st)) {
        // The end position is a limit as good as a stop character: the first token at or beyond it
        // is given back.
        if (pposEnd && ComparePos(ppar->posLast, *pposEnd) >= 0) {
            ppar->BackUp(1);
            return true;
        }
        if (ppar->kind == tokkString) {
            // A string counts as the previous token but is not tested further, so a string whose
            // text is a bracket or a keyword has no effect.
            memcpy(stPrev, st, st[0] + 2u);
            continue;
        }
        if (FStopChar(st, chStop)) {
            ppar->BackUp(1);
            return true;
        }
        const TokPos posTok = ppar->posLast;   // peeks move posLast
        // The buffer must hold at least 255 bytes: at most 254 characters are stored, with the
        // terminating zero after them. A token that would go beyond is left out whole rather than
        // cut.
        if (szCapture && cchCapture + st[0] < 255) {
            memcpy(szCapture + cchCapture, st + 1, st[0]);
            cchCapture += st[0];
            szCapture[cchCapture] = 0;
        }
        // A C# query begins with "from" and a name; the name becomes a variable. Followed by
        // something else, "from" is read as an ordinary word. The peek writes to stPrev, which is
        // overwritten at the end of the round in any case.
        if (ilang == 14 && FIs(st, "from") && ppar->FPeekToken(stPrev) && FIsName(stPrev)) {
            ppar->FNextToken(stPrev);
            AddAt(ppar->ptglScope, 5, Str(stPrev), ppar->posLast, ppar->pos.ln, ppar->pos.ich, ppar->posLast);
            *pfConsumed = false;
            // The rest of the query is passed over.
            while (ppar->FNextToken(st)) {
                if (ppar->kind == tokkString)
                    continue;
                if (FStopChar(st, chStop)) {
                    ppar->BackUp(1);
                    return true;
                }
                // Groups in the rest of the query are jumped over, so that a comma or bracket
                // within them is not taken for the query's end.
                if (FIsChar(st, '(') && !ppar->FSkipToMatching('(', ')', 50, nullptr, 0))
                    return false;
                if (FIsChar(st, '[') && !ppar->FSkipToMatching('[', ']', 50, nullptr, 0))
                    return false;
                if (FIsChar(st, '{') && !ppar->FSkipToMatching('{', '}', 1000, nullptr, 0))
                    return false;
            }
            return ppar->szError == szTokEof;
        }
        if ((ilang == 13 || ilang == 20) && FIs(st, "function") && ppar->FPeekIs("(")) {
            if (!ParCFunctionExpr(ppar, "{anon_function_%d}"))
                return false;
        } else if (ilang == 13 && FIs(st, "function")) {
            if (!ParCFunctionExpr(ppar, "{anon_function_%d}"))
                return false;
        } else if (ilang == 14 && FIs(st, "delegate") && ppar->FPeekIs("(")) {
            if (!ParCDelegate(ppar, "{delegate_%d}", false))
                return false;
        } else if ((ilang == 14 || ilang == 7) && FIsName(st) && ppar->FPeekIs(ilang == 7 ? "->" : "=>")) {
            // posTok is passed because the peek for the arrow has moved posLast away from the
            // parameter's name.
            if (!ParCLambda(ppar, posTok))
                return false;
        } else if (FIsChar(st, '(')) {
            // After a name or a closing ">" the parenthesis holds a call's arguments and no
            // parameters, so the costlier look for an arrow is spared.
            const bool fAfterName = FIsName(stPrev) || FIsChar(stPrev, '>');
            if ((ilang == 14 || ilang == 7) && !fAfterName && FLambdaAhead(ppar, ilang == 7 ? "->" : "=>")) {
                if (!ParCLambda(ppar, posTok))
                    return false;
            } else if (cScanDepth >= cScanDepthMax) {
                // Nested this deep the group is passed over whole: the reading of its parts
                // recurses, and no input may take the stack.
                if (!ppar->FSkipToMatching('(', ')', 50, nullptr, 0))
                    return false;
            } else {
                // A call or a group: its parts are scanned in turn.
                ScanDepth scanDepth;
                bool fInner = false;
                for (;;) {
                    // Scans one part at a time: in "f(a, b)" the scan stops at the comma, the
                    // comma is read here, the next scan stops at ")" and the loop ends. The inner
                    // consumed mark is separate, so a part does not end the outer statement.
                    if (!ParCScanExpr(ppar, ',', "", nullptr, &fInner, nullptr))
                        return false;
                    if (!ppar->FNextToken(st))
                        return false;
                    if (FIsChar(st, ')'))
                        break;
                    // A part that stopped at something else, such as a ";" inside the parentheses,
                    // ends the reading by parts, and the rest of the group is skipped.
                    if (!FIsChar(st, ','))
                        return ppar->FSkipToMatching('(', ')', 50, nullptr, 0);
                }
            }
        } else if (FIsChar(st, '[')) {
            // In C++ a bracket after a name, ")" or "]" is a subscript; elsewhere in an expression
            // it may open a lambda. "a[i]" is thus skipped, while the bracket in "f([x] { })" is
            // tried as a lambda.
            if (ilang == 3 && !FIsName(stPrev) && !FIsChar(stPrev, ')') && !FIsChar(stPrev, ']')) {
                TokPos posBracket = posTok;
                if (!ParCCppLambda(ppar, st)) {
                    // The attempt failed, which may just mean that this was no lambda. Its error
                    // is cleared and the bracket is read again and passed over as a group.
                    ppar->szError = nullptr;
                    ppar->SetPos(posBracket);
                    ppar->FNextToken(st);
                    if (!ppar->FSkipToMatching('[', ']', 50, nullptr, 0))
                        return false;
                }
            } else if (!ppar->FSkipToMatching('[', ']', 50, nullptr, 0)) {
                return false;
            }
        } else if (FIsChar(st, '{') || (ilang == 14 && FIs(st, "new"))) {
            // A brace initializer of a known type is a block in which member names resolve
            // against that type; in C# the type is the one "new" names.
            char szNew[256] = "";
            if (!FIsChar(st, '{')) {
                TokPos a, b;
                if (!ppar->FPeekIs("{") && !ParCQualifiedName(ppar, szNew, &a, &b, nullptr, false))
                    szNew[0] = 0;
                // Type arguments, array bounds and constructor arguments may stand between the
                // type and its initializer and are skipped group by group. With no type name, as
                // in "new {", the loop does not run.
                while (szNew[0] && (ppar->FPeekIs("<") || ppar->FPeekIs("[") || ppar->FPeekIs("("))) {
                    ppar->FNextToken(st);
                    const char chOpen = static_cast<char>(st[1]);
                    if (!ppar->FSkipToMatching(chOpen, chOpen == '<' ? '>' : chOpen == '[' ? ']' : ')', 50, nullptr, 0))
                        return false;
                }
                // No initializer follows, so this was a plain "new" and the scan goes on with the
                // next token.
                if (!ppar->FPeekIs("{")) {
                    memcpy(stPrev, st, st[0] + 2u);
                    continue;
                }
                ppar->FNextToken(st);
            }
            const TokPos posBrace = ppar->posLast;
            const char* szT = ilang == 14 ? szNew : szType;
            // Only a brace with a known type gets a scope. In C# that is the type after "new",
            // else the type the caller passed, unless it is a reserved word of the language, which
            // has no members to look up.
            const bool fInit = szT && szT[0] && (ilang == 14 || !FLangIsReservedWord(ilang, szT));
            if (fInit) {
                char szBlock[300];
                snprintf(szBlock, sizeof szBlock, "{init_%s}", szT);
                for (char* p = szBlock; *p; ++p)
                    if (*p == '.')
                        *p = 2;   // the level separator: a dot would make the name qualified
                if (!ParPushNewScope(ppar, szBlock, 31, posBrace.ln, posBrace.ich, ppar->pos.pdoc))
                    return ppar->Raise(szParseInternal) != 0;
                MarkScopeSynthetic(ppar);
                std::string base = szT;
                for (char& ch : base)
                    if (ch == '.')
                        ch = 2;
                // Records the type as an entry inside the block, under its name with the same
                // separator, which is what ties the block's names to the type's members.
                AddAt(ppar->ptglScope, 23, base, posBrace, posBrace.ln, posBrace.ich + 1, posBrace);
                if (ilang != 14)
                    MarkLastSynthetic(ppar->ptglScope);
            }
            const int depthBefore = ppar->depth - 1;
            // The contents are skipped and not scanned, so functions inside an initializer are not
            // listed; the scope exists for its extent and its type.
            if (!ppar->FSkipToMatching('{', '}', 1000, nullptr, 0)) {
                if (fInit)
                    ParDiscardToDepth(ppar, depthBefore);
                return false;
            }
            if (fInit)
                ParPopScope(ppar);
            if (FParInClass(ppar))
                *pfConsumed = true;
        }
        // Kept for the tests that depend on what stands before a bracket. The branches above may
        // have changed st, so this is the last token they read, such as the ")" that closed a
        // call.
        memcpy(stPrev, st, st[0] + 2u);
    }
    // The end of the file ends an expression like a stop character does; any other reason for
    // running out of tokens is a failure.
    return ppar->szError == szTokEof;
}

// ---- Preprocessor lines ----

namespace {

bool FContinued(const std::string& s)
{
    size_t n = s.size();
    // Blanks after the backslash are ignored, so a line that ends in one followed by spaces still
    // counts as continued.
    while (n > 0 && (s[n - 1] == ' ' || s[n - 1] == '\t'))
        --n;
    return n > 0 && s[n - 1] == '\\';
}

}  // namespace

// Records one directive in the file's list and moves to the line after it, with its continuation
// lines included. Every path returns true: a directive that cannot be made out must not stop the
// reading of the code around it.
bool ParCPreprocessor(PAR* ppar, unsigned char* st)
{
    const TokPos posHash = ppar->posLast;
    Doc* pdoc = posHash.pdoc ? posHash.pdoc : ppar->pos.pdoc;
    Tgl* ptglFile = FileList(ppar);
    const int32_t lnLast = LnDirectiveLast(pdoc, posHash.ln, posHash.ich);
    if (ppar->fFileListKept) {
        // The whole parse put the line in the file's list, which a function read again keeps.
        ppar->SetPos({lnLast + 1, 0, pdoc, 0});
        return true;
    }
    unsigned char stWord[257];
    // A "#" alone on its line is allowed. The token found is then from a later line and is given
    // back, and at the end of the file the error is cleared.
    if (!ppar->FNextToken(stWord) || ppar->posLast.ln != posHash.ln) {
        if (ppar->szError == szTokEof) {
            ppar->szError = nullptr;
            ErcClear();
            return true;
        }
        ppar->BackUp(1);
        return true;
    }
    const TokPos posWord = ppar->posLast;
    if (FIs(stWord, "define")) {
        // Macros are suspended around the one token that is the name being defined, and resumed
        // whether or not it turned out to be a name on the same line.
        ppar->SuspendMacros();
        bool fName = ppar->FNextToken(st) && FIsName(st) && ppar->posLast.ln == posHash.ln;
        TokPos posName = ppar->posLast;
        ppar->ResumeMacros();
        if (fName) {
            std::string name = Str(st);
            std::string_view line = DocLineView(pdoc, posName.ln);
            size_t ichAfter = static_cast<size_t>(posName.ich) + name.size();
            // The character directly after the name decides, because a blank there changes the
            // meaning: "#define F(a)" takes parameters and gets kind 1, while "#define F (a)" is a
            // constant and gets kind 6.
            char chAfter = ichAfter < line.size() ? line[ichAfter] : 0;
            bool fConstant = chAfter == 0 || chAfter == ' ' || chAfter == '\t';
            int row = AddAt(ptglFile, fConstant ? 6 : 1, name, posHash, lnLast, ichNextLine, posName) ? ptglFile->iLastAdded : -1;
            if (!fConstant && chAfter == '(' && row >= 0) {
                // The parameters, each a Parameter in the macro's own list.
                Tgl* ptglParams = TglNew(pdoc);
                int cParams = 0;
                int cCommas = 0;
                bool fAny = false;
                if (ptglParams && ppar->FNextToken(st) && FIsChar(st, '(')) {
                    // The last line of the directive is a limit as well, so a parameter list
                    // without its ")" does not run on into the code below.
                    while (ppar->FNextToken(st) && ppar->posLast.ln <= lnLast && !FIsChar(st, ')')) {
                        fAny = true;
                        if (FIsChar(st, ','))
                            ++cCommas;
                        else if (FIsName(st))
                            if (TglAddSymbol(ptglParams, 32, Str(st).c_str(), 0, ppar->posLast.ln, ppar->posLast.ich,
                                             ppar->pos.ln, ppar->pos.ich, ppar->posLast.ln, ppar->posLast.ich, true))
                                ++cParams;
                    }
                }
                // The list is attached to the macro's entry only when it holds a parameter;
                // otherwise it stays with this function, which frees it.
                if (ptglParams && cParams > 0) {
                    TglSetChildList(ptglFile, row, ptglParams);
                    // The number of parameters as written: one if there is anything between the
                    // parentheses, plus one for each comma. "(a, b)" gives 1 + 1 = 2 and "()"
                    // gives 0.
                    if (Tgle* pe = PtgleAt(ptglFile, row))
                        pe->attr = static_cast<uint8_t>((fAny ? 1 : 0) + cCommas);
                } else {
                    FreeTgl(ptglParams);
                }
            }
        }
    } else {
        std::string_view line = DocLineView(pdoc, posWord.ln);   // read before any other fetch
        // Blanks run together; a comment counts as a blank, and one left open ends the text.
        std::string text;
        bool fBlank = false;
        char chQuote = 0;
        for (size_t i = static_cast<size_t>(posWord.ich); i < line.size(); ++i) {
            char ch = line[i], chNext = i + 1 < line.size() ? line[i + 1] : 0;
            if (!chQuote && ch == '/' && (chNext == '/' || chNext == '*')) {
                size_t ichClose = chNext == '*' ? line.find("*/", i + 2) : std::string_view::npos;
                if (ichClose == std::string_view::npos)
                    break;
                // Leaves i on the comment's closing slash; the loop's own step then moves past it.
                i = ichClose + 1;
                fBlank = true;
                continue;
            }
            // Within quotes a backslash takes the next character with it, so an escaped quote does
            // not end the string and a "//" after it is not mistaken for a comment.
            if (chQuote && ch == '\\' && chNext) {
                text += ch;
                ch = line[++i];
            } else if (ch == '"') {
                chQuote = chQuote ? 0 : ch;
            }
            if (ch == ' ' || ch == '\t') {
                fBlank = true;
                continue;
            }
            if (fBlank && !text.empty())
                text += ' ';
            fBlank = false;
            text += ch;
        }
        // The backslash that joins the next line is not part of the text, nor are the blanks
        // before it.
        if (FContinued(text)) {
            text.pop_back();
            while (!text.empty() && text.back() == ' ')
                text.pop_back();
        }
        // These are compared with the whole text, so a bare "else" or "endif" is left out while
        // "ifdef NAME" is recorded.
        static const char* const rgszUnrecorded[] = {"if", "ifdef", "ifndef", "else", "endif", "elif"};
        // Lines the language's own directive pass records would otherwise be listed twice.
        bool fRecord = !text.empty() && !(ppar->fDirectiveSymbols && FCDirectiveSymbolWord(Str(stWord).c_str()));
        for (const char* sz : rgszUnrecorded)
            if (text == sz)
                fRecord = false;
        if (fRecord)
            AddAt(ptglFile, 14, text, posHash, lnLast, ichNextLine, posWord);
    }
    // Nothing more of the directive is read as code.
    ppar->szError = nullptr;
    ppar->SetPos({lnLast + 1, 0, pdoc, 0});
    return true;
}

// ---- Objective-C ----

bool ParCObjCIvars(PAR* ppar, const TokPos& posName)
{
    unsigned char st[257];
    // Runs from the container's name again: ParCBaseList reads what stands between the name and
    // the "{", and then the instance variables are read as a block into the container's scope.
    if (!ParCBaseList(ppar, posName))
        return false;
    if (!ppar->FNextToken(st) || !FIsChar(st, '{'))
        return false;
    return ParCBlock(ppar, st);
}

// Finds the header's end and the "@end" first, without adding anything, then opens the container's
// scope with its full extent known and goes back to read the instance variables and the body.
bool ParCObjCContainer(PAR* ppar, unsigned char* st, int tt)
{
    const TokPos posKw = ppar->posLast;
    // The name: the token before the first ":" or "(", or the first name of the header line.
    if (!ppar->FNextToken(st) || !FIsName(st))
        return false;
    std::string name = Str(st);
    TokPos posName = ppar->posLast;
    unsigned char stNext[257];
    if (ppar->FPeekToken(stNext)) {
        // The three header forms: a superclass with an optional protocol list, a category in
        // parentheses, or a protocol list alone. They are only passed over here; the base list is
        // read later, when there are instance variables.
        if (FIsChar(stNext, ':')) {
            ppar->FNextToken(stNext);
            ppar->FNextToken(stNext);   // the superclass
            if (ppar->FPeekIs("<")) {
                ppar->FNextToken(stNext);
                ppar->FSkipToMatching('<', '>', 50, nullptr, 0);
            }
        } else if (FIsChar(stNext, '(')) {
            ppar->FNextToken(stNext);
            ppar->FSkipToMatching('(', ')', 50, nullptr, 0);
        } else if (FIsChar(stNext, '<')) {
            ppar->FNextToken(stNext);
            ppar->FSkipToMatching('<', '>', 50, nullptr, 0);
        }
    }
    // The braces are skipped now and read later by ParCObjCIvars, because the scope that takes
    // their entries is not open yet.
    const bool fIvars = ppar->FPeekIs("{");
    if (fIvars) {
        ppar->FNextToken(stNext);
        if (!ppar->FSkipToMatching('{', '}', 0, nullptr, 0))
            return false;
    }
    const TokPos posBody = ppar->pos;
    // The extent: up to "@end".
    if (!ppar->FSkipToWord("@end", nullptr, 0)) {
        return false;
    }
    int32_t lnEnd = ppar->pos.ln, ichEnd = ppar->pos.ich;
    if (!ParPushNewScope(ppar, name.c_str(), tt, posKw.ln, posKw.ich, ppar->pos.pdoc))
        return ppar->Raise(szParseInternal) != 0;
    if (Tgle* pe = ParScopeEntry(ppar)) {
        pe->lnLast = lnEnd;
        pe->ichLast = ichEnd;
        pe->cln = lnEnd - pe->lnFirst + (ichEnd ? 1 : 0);
        pe->lnName = posName.ln;
        pe->ichName = posName.ich;
    }
    const int depthBefore = ppar->depth - 1;
    // Tells FStatementOfReaders that a "+" or "-" before a "(" begins a method from here on, and
    // not an expression.
    ++ParCObjCDepth(ppar);
    bool fOk = !fIvars || ParCObjCIvars(ppar, posName);
    ppar->SetPos(posBody);
    fOk = fOk && ParCBlock(ppar, st);
    // After "@end" no container is open: later "-(" statements are no methods.
    ParCObjCDepth(ppar) = 0;
    return FEndScope(ppar, fOk, depthBefore);
}

bool ParCObjCMethod(PAR* ppar, unsigned char* st)
{
    const TokPos posSign = ppar->posLast;
    if (!ppar->FNextToken(st) || !FIsChar(st, '('))
        return false;
    if (!ppar->FSkipToMatching('(', ')', 50, nullptr, 0))
        return false;
    if (!ppar->FNextToken(st) || !FIsName(st))
        return false;
    std::string name = Str(st);
    const TokPos posName = ppar->posLast;
    // Within an implementation a "{" opens the method's body; in an interface or protocol there
    // are only declarations.
    const bool fImpl = ParCObjCImplDepth(ppar) > 0;
    // Find the end: the body or the ";".
    TokPos posAfterName = ppar->pos;
    unsigned char stTok[257];
    bool fBody = false;
    while (ppar->FNextToken(stTok)) {
        if (FIsChar(stTok, ';'))
            break;
        if (FIsChar(stTok, '{')) {
            fBody = true;
            break;
        }
    }
    TokPos posBrace = ppar->posLast;
    if (fBody && !fImpl) {
        // The brace is given back and the method is treated as a prototype.
        ppar->BackUp(1);
        fBody = false;
    }
    if (!ParPushNewScope(ppar, name.c_str(), fBody ? 11 : 36, posSign.ln, posSign.ich, ppar->pos.pdoc))
        return ppar->Raise(szParseInternal) != 0;
    if (Tgle* pe = ParScopeEntry(ppar)) {
        pe->lnName = posName.ln;
        pe->ichName = posName.ich;
    }
    const int depthBefore = ppar->depth - 1;
    // Selector parameters: after each ":" a "(" type ")" and the name.
    ppar->SetPos(posAfterName);
    while (ppar->FNextToken(stTok) && !FIsChar(stTok, ';') && !FIsChar(stTok, '{')) {
        // In "- (void)setX:(int)x y:(int)y" each colon is followed by a type and a name, so x and
        // y are added. The words between are further parts of the selector; the entry itself is
        // named by the first, "setX".
        if (!FIsChar(stTok, ':'))
            continue;
        if (!ppar->FNextToken(stTok) || !FIsChar(stTok, '('))
            break;
        if (!ppar->FSkipToMatching('(', ')', 50, nullptr, 0))
            break;
        if (ppar->FNextToken(stTok) && FIsName(stTok))
            AddAt(ppar->ptglScope, 32, Str(stTok), ppar->posLast, ppar->pos.ln, ppar->pos.ich, ppar->posLast);
    }
    bool fOk = true;
    if (fBody) {
        // The start of the brace, as FReadBody reads it again. The enclosing counts are set aside
        // around the body, so its branches do not add to them.
        ppar->SetPos(posBrace);
        ParMetrics saved;
        ParSaveResetMetrics(ppar, &saved);
        fOk = FReadBody(ppar);
        ParRestoreMetrics(ppar, &saved);
    }
    return FEndScope(ppar, fOk, depthBefore);
}

// ---- Java ----

bool ParCJavaPackage(PAR* ppar, unsigned char* st)
{
    const TokPos posKw = ppar->posLast;
    char szName[256];
    TokPos posFirst, posLast;
    if (!FReadDottedName(ppar, szName, sizeof(szName), &posFirst, &posLast))
        return false;
    // With packages ignored the name is a plain entry and the file's types stay where they are.
    // Otherwise the package becomes a scope that is left open on purpose of what follows: there is
    // no pop here, so later declarations land inside it.
    if (ParseOpts().fIgnorePackages) {
        AddAt(ppar->ptglScope, 28, szName, posKw, ppar->pos.ln, ppar->pos.ich, posFirst);
    } else if (!ParPushNewScope(ppar, szName, 28, posKw.ln, posKw.ich, ppar->pos.pdoc)) {
        return ppar->Raise(szParseInternal) != 0;
    }
    if (ppar->FPeekIs(";"))
        ppar->FNextToken(st);
    return true;
}

bool ParCJavaImport(PAR* ppar, unsigned char* st)
{
    if (ppar->FPeekIs("static"))
        ppar->FNextToken(st);
    char szName[256];
    TokPos posFirst, posLast;
    if (!FReadDottedName(ppar, szName, sizeof(szName), &posFirst, &posLast))
        return false;
    std::string name = szName;
    // The dotted name ends before the last dot of "import a.b.*", so the star is added here and
    // the entry reads "a.b.*".
    if (ppar->FPeekIs(".")) {
        ppar->FNextToken(st);
        if (ppar->FPeekIs("*")) {
            ppar->FNextToken(st);
            name += ".*";
        }
    }
    // Imports go to the file's list even while the package's scope is open.
    AddAt(FileList(ppar), 42, name, posFirst, ppar->pos.ln, ppar->pos.ich, posFirst);
    if (ppar->FPeekIs(";"))
        ppar->FNextToken(st);
    return true;
}

// ---- COM macros ----

bool ParCComInterface(PAR* ppar, unsigned char* st)
{
    // The entry begins at the macro, not at the interface's name.
    const TokPos posMacro = ppar->posLast;
    if (!ppar->FNextToken(st) || !FIsChar(st, '('))
        return false;
    if (!ppar->FNextToken(st) || !FIsName(st))
        return false;
    std::string name = Str(st);
    const TokPos posName = ppar->posLast;
    if (!ppar->FSkipToMatching('(', ')', 50, nullptr, 0) && !FIsChar(st, ')'))
        return false;
    // The body: "{" within 100 lines.
    int32_t clnSaved = ppar->SetLineBudget(100);
    // Stops in front of the brace, which is then read below. Anything between the macro and the
    // brace is passed over within the 100 lines, and the old budget returns before the outcome is
    // tested.
    bool fBrace = ppar->FSkipToChar('{');
    ppar->SetLineBudget(clnSaved);
    if (!fBrace || !ppar->FNextToken(st) || !FIsChar(st, '{'))
        return false;
    if (!ParPushNewScope(ppar, name.c_str(), 18, posMacro.ln, posMacro.ich, ppar->pos.pdoc))
        return ppar->Raise(szParseInternal) != 0;
    // The scope was opened with the macro's position, so the place of the name is filled in
    // separately.
    if (Tgle* pe = ParScopeEntry(ppar)) {
        pe->lnName = posName.ln;
        pe->ichName = posName.ich;
    }
    const int depthBefore = ppar->depth - 1;
    if (!ParCBlock(ppar, st)) {
        ParDiscardToDepth(ppar, depthBefore);
        return false;
    }
    ParPopScope(ppar);
    return true;
}

bool ParCStdMethod(PAR* ppar, unsigned char* st)
{
    const TokPos posMacro = ppar->posLast;
    // STDMETHOD_ has the return type as its first operand, STDMETHOD has the name alone. It must
    // be noted now, since the next token overwrites st.
    const bool fTyped = FIs(st, "STDMETHOD_");
    if (!ppar->FNextToken(st) || !FIsChar(st, '('))
        return false;
    if (fTyped) {
        // The type operand, then ",".
        int depth = 0;
        for (;;) {
            if (!ppar->FNextToken(st))
                return false;
            // Commas inside the type's own brackets do not end it: in "STDMETHOD_(Map<int, int>,
            // Get)" the comma after ">" is the one that counts.
            if (FIsChar(st, '(') || FIsChar(st, '<'))
                ++depth;
            else if ((FIsChar(st, ')') || FIsChar(st, '>')) && depth > 0)
                --depth;
            else if (depth == 0 && FIsChar(st, ','))
                break;
            else if (depth == 0 && FIsChar(st, ')'))
                return false;
        }
    }
    if (!ppar->FNextToken(st) || !FIsName(st))
        return false;
    std::string name = Str(st);
    const TokPos posName = ppar->posLast;
    // The macro's group has to hold nothing after the name, and the method's parameter list has to
    // follow directly.
    if (!ppar->FNextToken(st) || !FIsChar(st, ')') || !ppar->FNextToken(st) || !FIsChar(st, '('))
        return false;
    if (!ppar->FSkipToMatching('(', ')', 50, nullptr, 0))
        return false;
    int32_t clnSaved = ppar->SetLineBudget(100);
    // Passes over words between the parameter list and the ";", such as PURE. The entry then
    // reaches from the macro through the semicolon.
    bool fSemi = ppar->FSkipToChar(';');
    ppar->SetLineBudget(clnSaved);
    if (!fSemi || !ppar->FNextToken(st))
        return false;
    AddAt(ppar->ptglScope, 36, name, posMacro, ppar->pos.ln, ppar->pos.ich, posName);
    return true;
}

// ---- The dispatch of these readers ----

namespace {

bool FStatementOfReaders(PAR* ppar, unsigned char* st, const TokPos& posStmt, bool* pfOk, bool* pfEnd);

}  // namespace

// Returns true when the statement was taken here, with *pfOk telling whether it was read well;
// false leaves it to the declaration readers. *pfEnd is set when an end word closed the enclosing
// block.
bool FParCStatement(PAR* ppar, unsigned char* st, const TokPos& posStmt, bool* pfOk, bool* pfEnd)
{
    // A statement left to the other readers finds the tokenizer as it was: the peeks here move
    // the start of the last token.
    const TokPos posLastSaved = ppar->posLast;
    if (FStatementOfReaders(ppar, st, posStmt, pfOk, pfEnd))
        return true;
    ppar->posLast = posLastSaved;
    return false;
}

namespace {

bool FStatementOfReaders(PAR* ppar, unsigned char* st, const TokPos& posStmt, bool* pfOk, bool* pfEnd)
{
    *pfOk = true;
    *pfEnd = false;
    const int ilang = ppar->ilang;
    if (FIsChar(st, '#')) {
        *pfOk = ParCPreprocessor(ppar, st);
        return true;
    }
    // A function called where it stands: "(function" is read here as an expression with its
    // closing parenthesis, and the call after it is left to the next statement.
    if (ilang == 13 && FIsChar(st, '(') && ppar->FPeekIs("function")) {
        ppar->FNextToken(st);
        *pfOk = ParCFunctionExpr(ppar, "{anon_function_%d}") && ppar->FNextIsChar(')');
        return true;
    }
    // Quick refusal of tokens that none of the tests below could take.
    if (st[0] == 0 || !(FPlainNameStart(st[1]) || st[1] == '@' || st[1] == '+' || st[1] == '-'))
        return false;
    // PHP's alternative syntax: the end words of the open kind end the block.
    if (ilang == 20 && ParCPhpAltKind(ppar)) {
        // Indexed by the kinds of ParCControlBody. Row 0 is empty because kind 0 does not get
        // here, and shorter rows are filled with null, hence the test in the loop.
        static const char* const rgszEnd[7][3] = {{}, {"endif", "else", "elseif"}, {"endif"}, {"endfor"},
                                                  {"endforeach"}, {"endwhile"}, {"endswitch"}};
        const auto& rg = rgszEnd[ParCPhpAltKind(ppar)];
        for (const char* sz : rg) {
            if (sz && FIsNoCase(st, sz)) {
                // An "end" word belongs to the block and is taken with its ";". An "else" or
                // "elseif" closes the block too, but it starts the next statement and is given
                // back for that.
                if (_strnicmp(sz, "end", 3) == 0) {
                    if (ppar->FPeekIs(";"))
                        ppar->FNextToken(st);
                } else {
                    ppar->BackUp(1);
                }
                *pfEnd = true;
                return true;
            }
        }
    }
    // PHP keywords are compared without regard to case, those of the other languages exactly.
    auto fWord = [&](const char* sz) { return ilang == 20 ? FIsNoCase(st, sz) : FIs(st, sz); };
    if (fWord("if") || fWord("while") || (ilang == 20 && fWord("elseif"))) {
        std::string kw = Str(st);
        // In PHP "WHILE" is the same keyword, so it is brought to lower case for the entry's name
        // and for the comparison with "while" below.
        for (char& ch : kw)
            ch = static_cast<char>(tolower(static_cast<unsigned char>(ch)));
        *pfOk = ParCCondStatement(ppar, st, kw.c_str(), posStmt, 1, ilang != 20, true);
        // A "while" counts one more branch on top of the one ParCCondStatement has added, two in
        // all.
        if (*pfOk && kw == "while")
            ParCRaiseBranches(ppar, 1);
        return true;
    }
    if (fWord("for")) {
        if (ppar->FPeekIs("each")) {
            ppar->FNextToken(st);
            *pfOk = ParCForeach(ppar, st, "for each", posStmt);
        } else {
            *pfOk = ParCCondStatement(ppar, st, "for", posStmt, 3, ilang != 20, true);
        }
        return true;
    }
    if (fWord("foreach") && (ilang == 14 || ilang == 20)) {
        *pfOk = ilang == 20 ? ParCPhpForeach(ppar, st, posStmt) : ParCForeach(ppar, st, "foreach", posStmt);
        return true;
    }
    if (fWord("catch")) {
        *pfOk = ParCCondStatement(ppar, st, "catch", posStmt, 1, true, false);
        return true;
    }
    // These add no branch of their own; for a "switch" its "case" and "default" labels count
    // instead.
    if (fWord("switch") || fWord("except") || fWord("_except") || fWord("__except") || fWord("finally") ||
        fWord("__finally") || fWord("_finally")) {
        std::string kw = Str(st);
        *pfOk = ParCCondBlock(ppar, st, kw.c_str(), posStmt);
        return true;
    }
    if (fWord("do")) {
        // With no brace nothing more is read: the statement that follows "do" is read on its own
        // in the current scope.
        if (ppar->FPeekIs("{")) {
            ppar->FNextToken(st);
            if (!ParCBlockScope(ppar, st, "do", 31, posStmt)) {
                *pfOk = false;
                return true;
            }
            // The "while" that ends the loop is taken here. Left unread, it would come back as a
            // statement of its own and be counted as a second loop.
            ppar->FNextToken(st);   // "while"
            ParCRaiseBranches(ppar, 1);
            if (ppar->FPeekIs("("))
                *pfOk = ppar->FNextToken(st) && ppar->FSkipToMatching('(', ')', 50, nullptr, 0);
            if (*pfOk && ppar->FPeekIs(";"))
                ppar->FNextToken(st);
        }
        return true;
    }
    if (fWord("else") || fWord("try") || fWord("__try") || fWord("_try")) {
        std::string kw = Str(st);
        for (char& ch : kw)
            ch = static_cast<char>(tolower(static_cast<unsigned char>(ch)));
        *pfOk = ParCControlBody(ppar, st, kw.c_str(), kw.c_str(), 31, posStmt);
        return true;
    }
    if (ilang == 14 && fWord("fixed") && ppar->FPeekIs("(")) {
        *pfOk = ParCDelegate(ppar, "{fixed%d}", false);
        return true;
    }
    if (fWord("case") || fWord("default")) {
        // A "default" without a colon is something other than a label, such as a C# default value,
        // and is left to the other readers.
        if (fWord("default") && !ppar->FPeekIs(":")) {
            return false;
        }
        *pfOk = ParCCaseLabel(ppar, posStmt);
        if (*pfOk)
            ParCRaiseBranches(ppar, 1);
        return true;
    }
    if (fWord("return")) {
        *pfOk = ParCExprStatement(ppar, st);
        return true;
    }
    if (fWord("throw") && (ilang == 1 || ilang == 3)) {
        *pfOk = ParCOperandSkip(ppar);
        // The test reads the next token, so a token that is no ";" has to be given back.
        if (*pfOk && !ppar->FNextIsChar(';'))
            ppar->BackUp(1);
        return true;
    }
    // The length and the first three letters are compared first, which spares ordinary names the
    // full comparisons below.
    if ((ilang == 1 || ilang == 3) && ParseOpts().fComMacros && st[0] > 5 && memcmp(st + 1, "STD", 3) == 0) {
        if (FIs(st, "STDMETHOD") || FIs(st, "STDMETHOD_")) {
            *pfOk = ParCStdMethod(ppar, st);
            return true;
        }
        if (FIs(st, "STDAPI_") || FIs(st, "STDMETHODIMP_") || FIs(st, "STDMETHODIMPV_")) {
            // The function that follows is read as any declaration.
            *pfOk = ppar->FNextToken(st) && FIsChar(st, '(') && ppar->FSkipToMatching('(', ')', 50, nullptr, 0);
            return true;
        }
    }
    if ((ilang == 1 || ilang == 3) && ParseOpts().fComMacros &&
        (FIs(st, "DECLARE_INTERFACE") || FIs(st, "DECLARE_INTERFACE_"))) {
        *pfOk = ParCComInterface(ppar, st);
        return true;
    }
    if (ilang == 21 && FIs(st, "@property")) {
        // Its attribute group; the declarators are read as any statement's.
        *pfOk = ppar->FSkipOptionalParenGroup();
        return true;
    }
    if (ilang == 7 && fWord("package")) {
        *pfOk = ParCJavaPackage(ppar, st);
        return true;
    }
    if (ilang == 7 && fWord("import")) {
        *pfOk = ParCJavaImport(ppar, st);
        return true;
    }
    if (ilang == 21 && (FIs(st, "@interface") || FIs(st, "@protocol"))) {
        *pfOk = ParCObjCContainer(ppar, st, 10);
        return true;
    }
    if (ilang == 21 && FIs(st, "@implementation")) {
        // Raised for the duration of the container, so that ParCObjCMethod takes a "{" as a
        // method's body.
        ++ParCObjCImplDepth(ppar);
        *pfOk = ParCObjCContainer(ppar, st, 10);
        --ParCObjCImplDepth(ppar);
        return true;
    }
    if (ilang == 21 && (FIsChar(st, '+') || FIsChar(st, '-')) && ParCObjCDepth(ppar) > 0 && ppar->FPeekIs("(")) {
        *pfOk = ParCObjCMethod(ppar, st);
        return true;
    }
    if (ilang == 20) {
        if (fWord("function")) {
            *pfOk = ppar->FPeekIs("(") ? ParCExprStatement(ppar, st) : ParCFunctionExpr(ppar, nullptr);
            return true;
        }
        if (fWord("define") && ppar->FPeekIs("(")) {
            *pfOk = ParCPhpDefine(ppar);
            return true;
        }
        if (fWord("global")) {
            *pfOk = ParCPhpGlobal(ppar);
            return true;
        }
        if (fWord("var") || fWord("public") || fWord("private") || fWord("protected") || fWord("static")) {
            // A modifier of a method ("public function f(") is passed over.
            unsigned char stNext[257];
            // Just the one modifier is consumed; the next word then arrives as a statement of its
            // own, so "public static function f" is worked off word by word until "function" is
            // reached.
            if (ppar->FPeekToken(stNext) && (FIsNoCase(stNext, "function") || FIsNoCase(stNext, "static") ||
                                             FIsNoCase(stNext, "abstract") || FIsNoCase(stNext, "final") ||
                                             FIsNoCase(stNext, "public") || FIsNoCase(stNext, "private") ||
                                             FIsNoCase(stNext, "protected")))
                return true;
            // "static" not followed by a variable, as in "static::f()", begins something else and
            // is left alone. stNext still holds the token peeked at above.
            if (fWord("static") && !(stNext[0] > 1 && stNext[1] == '$'))
                return false;
            *pfOk = ParCPhpVars(ppar);
            return true;
        }
        if (st[1] == '$') {
            // "$x = ..." at a statement start: the variable, then the expression.
            unsigned char stNext[257];
            std::string name = Str(st);
            // Members reached through "$this" and names that contain a dot are not variables of
            // this list, so they get no entry.
            if (ppar->FPeekToken(stNext) && FIsChar(stNext, '=') && _strnicmp(name.c_str(), "$this", 5) != 0 &&
                name.find('.') == std::string::npos) {
                // A value that begins with "new" names the variable's class, and the variable
                // belongs to the current list.
                const TokPos posAfterName = ppar->pos;
                std::string cls;
                unsigned char stEq[257], stNew[257], stCls[257];
                // Looks for "= new Name". Whatever it finds, the position goes back to just after
                // the variable, because ParCExprStatement has to scan the same value for closures.
                if (ppar->FNextToken(stEq) && ppar->FNextToken(stNew) && FIsNoCase(stNew, "new") &&
                    ppar->FNextToken(stCls) && FName(stCls))
                    cls = Str(stCls);
                ppar->SetPos(posAfterName);
                FClearEof(ppar);
                Tgl* ptglTarget = !cls.empty() || FParInFunction(ppar) ? ppar->ptglScope : FileList(ppar);
                int row = -1;
                // A repeated assignment adds no second entry. The type is set only when an entry
                // was added and a class was found, as it refers to the list's last added row.
                if (!FTglFindName(ptglTarget, name.c_str(), 255, &row) &&
                    AddAt(ptglTarget, 5, name, posStmt, ppar->pos.ln, ppar->pos.ich, posStmt) && !cls.empty())
                    ParCSetDeclaredType(ppar, cls.c_str(), ptglTarget, ptglTarget->iLastAdded, nullptr);
                *pfOk = ParCExprStatement(ppar, st);
                return true;
            }
        }
    }
    if (!FPlainNameStart(st[1]))
        return false;
    // A name followed by ":" is a label; by an assignment, an expression statement.
    unsigned char stNext[257];
    if (!ppar->FPeekToken(stNext))
        return false;
    // Access words and "default" may also be followed by a colon and are no labels.
    if (FIsChar(stNext, ':') && ilang != 12 && !FIs(st, "public") && !FIs(st, "private") &&
        !FIs(st, "protected") && !FIs(st, "default")) {
        *pfOk = ParCLabel(ppar, st, posStmt);
        return true;
    }
    return false;
}

}  // namespace

// ---- What the declaration readers hand over ----

bool ParCExpressionStatement(PAR* ppar, unsigned char* st) { return ParCExprStatement(ppar, st); }

bool ParCScanInitializer(PAR* ppar, char chTerm, char* szInit, int cbInit, const char* szType)
{
    // Emptied before anything can fail, so the caller finds a valid string on each return.
    if (szInit && cbInit > 0)
        szInit[0] = 0;
    // The expression is first scanned for its lambdas and its end; only when the text is wanted
    // are the tokens read a second time from here.
    const TokPos posStart = ppar->pos;
    bool fConsumed = false;
    if (!ParCScanExpr(ppar, chTerm, szType ? szType : "", nullptr, &fConsumed, nullptr))
        return false;
    if (!szInit || cbInit <= 1)
        return true;
    // The initializer's text, tokens joined without blanks.
    const TokPos posEnd = ppar->pos;
    // The second reading must leave no trace, so the error is saved with the end position and both
    // are put back after the loop.
    const char* szErr = ppar->szError;
    ppar->SetPos(posStart);
    unsigned char st[257];
    size_t cch = 0;
    while (ComparePos(ppar->pos, posEnd) < 0 && ppar->FNextToken(st)) {
        if (ComparePos(ppar->posLast, posEnd) >= 0)
            break;
        // Cuts the token to the room that is left, with one byte kept for the zero. With cbInit 8
        // the tokens "alpha", "+" and "beta" give "alpha+b"; once the buffer is full, further
        // tokens copy nothing.
        size_t n = std::min<size_t>(st[0], static_cast<size_t>(cbInit) - 1 - cch);
        memcpy(szInit + cch, st + 1, n);
        cch += n;
        szInit[cch] = 0;
    }
    ppar->SetPos(posEnd);
    ppar->szError = szErr;
    return true;
}

// A C# property's or indexer's accessors, its "{" just read: the entry is their scope, with a
// Variable "value" of the property's type (szType); the accessors with bodies become code blocks.
bool ParCCsAccessors(PAR* ppar, int row, const char* szType)
{
    Tgl* ptgl = ppar->ptglScope;
    // No entry: the property's could not be added, memory ran out.
    if (row < 0 || row >= CTgle(ptgl))
        return ppar->Raise(szParseInternal) != 0;
    const int depthBefore = ppar->depth;
    // The property's own entry becomes the scope, so no second entry is made for the braces and
    // the accessors are listed beneath it.
    if (!ParPushScope(ppar, row))
        return ppar->Raise(szParseInternal) != 0;
    const TokPos posValue = ppar->posLast;
    if (AddAt(ppar->ptglScope, 5, "value", posValue, posValue.ln, posValue.ich, posValue) && szType && szType[0])
        ParCSetDeclaredType(ppar, szType, ppar->ptglScope, ppar->ptglScope->iLastAdded, nullptr);
    // Accessors ("get", "set", "init", "add", "remove", with their modifiers): a body, an
    // expression after "=>", or nothing.
    unsigned char st[257];
    bool fOk = false;
    while (ppar->FNextToken(st)) {
        // A "}" seen by this loop closes the property, because the accessors' own braces are
        // consumed by FBlockScope. Running out of tokens before it leaves fOk false, and the
        // entries are discarded.
        if (FIsChar(st, '}')) {
            fOk = true;
            break;
        }
        if (FIsChar(st, '{')) {
            const TokPos posBrace = ppar->posLast;
            if (!FBlockScope(ppar, st, "{block}", 31, posBrace))
                break;
            // After the block's scope was popped the current list is the property's again, and the
            // block is its last added entry.
            MarkLastSynthetic(ppar->ptglScope);
        } else if (FIs(st, "=>")) {
            // The scan stops in front of the ";", which the loop then passes over like the words
            // "get" and "set".
            bool fConsumed = false;
            if (!ParCScanExpr(ppar, ';', "", nullptr, &fConsumed, nullptr))
                break;
        } else if (FIsChar(st, '[')) {
            if (!ppar->FSkipToMatching('[', ']', 50, nullptr, 0))
                break;
        }
    }
    return FEndScope(ppar, fOk, depthBefore);
}

bool ParCIndexer(PAR* ppar, int row)
{
    Tgl* ptgl = ppar->ptglScope;
    if (row < 0 || row >= CTgle(ptgl))
        return false;
    // The id is kept because adding entries may move rows; the row is looked up again by it before
    // the accessors are read.
    const uint32_t id = PtgleAt(ptgl, row)->id;
    unsigned char st[257];
    // The bracket parameters: each one's first token is its type, the names after it are
    // parameters.
    if (ppar->FSkipToChar('[') && ppar->FNextToken(st)) {
        const int depthBefore = ppar->depth;
        if (!ParPushScope(ppar, row))
            return ppar->Raise(szParseInternal) != 0;
        // True while the next name is a parameter's type. In "[int i, string s]" "int" and
        // "string" clear the mark and are not listed, and i and s are.
        bool fType = true;
        int depth = 0;
        while (ppar->FNextToken(st)) {
            if (FIsChar(st, '[') || FIsChar(st, '(') || FIsChar(st, '<')) {
                ++depth;
            } else if ((FIsChar(st, ']') || FIsChar(st, ')') || FIsChar(st, '>')) && depth > 0) {
                // Counts off nested brackets first, so that the "]" of an array type does not end
                // the parameter list.
                --depth;
            } else if (FIsChar(st, ']')) {
                break;
            } else if (depth == 0 && FIsChar(st, ',')) {
                fType = true;
            } else if (depth == 0 && FIsName(st) && ppar->kind != tokkString && !FIs(st, "in") && !FIs(st, "out")) {
                if (fType)
                    fType = false;
                else
                    AddAt(ppar->ptglScope, 32, Str(st), ppar->posLast, ppar->pos.ln, ppar->pos.ich, ppar->posLast);
            }
        }
        // The loop also ends when the tokens fail; then the parameters read so far are dropped
        // with the scope.
        if (ppar->szError) {
            ParDiscardToDepth(ppar, depthBefore);
            return false;
        }
        ParPopScope(ppar);
    }
    row = TglRowOfId(ptgl, id);
    // The "{" must be read before ParCCsAccessors is called, as it expects to start just after it.
    if (row < 0 || !ppar->FSkipToChar('{') || !ppar->FNextToken(st))
        return false;
    return ParCCsAccessors(ppar, row);
}
