// langpython.cpp: "Python". Formatting is the base scanner over the comment and range set; the
// parser follows indentation: every "def", "class", compound statement and assignment target of
// a block is a symbol, and blocks nest by indentation columns.
#include "doc/docfetch.h"
#include "lang/ctoken.h"
#include "lang/langbase.h"
#include "lang/parc.h"
#include "lang/parcread.h"
#include "project/project.h"
#include "symbols/ttm.h"
#include "toolbox/util.h"
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string_view>
#include <vector>

namespace {

// Builds a tree of symbols from Python source by its indentation, and sets up the language object
// that uses it. ScanPyLines first classes the lines and finds where statements end; FBlock then
// walks the statement lines and FStatement picks a reader for each. Readers of nested constructs
// add a symbol, push its scope and call FBlock again for the body. They share PyParse, whose
// lnNext is the line cursor and whose scopes must stay in step with the parser's own scope stack.
// A misread statement is skipped, while lack of memory or an interruption ends the parse.
const char* const rgszPyReserved[] = {
    "(", ")", "{", "}", "[", "]", ",", ";", "and", "async", "exec", "not", "assert", "finally", "or", "break",
    "for", "pass", "class", "from", "print", "continue", "global", "raise", "def", "if", "return", "del",
    "import", "try", "elif", "in", "while", "else", "is", "with", "except", "lambda", "yield", "self", "True",
    "False",
};
// The number goes with the group of the spelling: 3 for brackets and separators, 2 for operators,
// 7 and 6 for two groups of words. "None" is listed here but not among the reserved words above.
const KeywordPair rgPyKeywords[] = {
    {"(", 3}, {")", 3}, {"{", 3}, {"}", 3}, {"[", 3}, {"]", 3}, {",", 3}, {";", 3},
    {"&", 2}, {"*", 2}, {"/", 2}, {"\\", 2}, {"+", 2}, {"-", 2}, {"^", 2}, {"=", 2}, {"<", 2}, {"<=", 2},
    {">", 2}, {">=", 2}, {"<>", 2}, {">>", 2}, {"<<", 2}, {"==", 2}, {"!=", 2}, {"**", 2}, {"%", 2},
    {"+=", 2}, {"-=", 2}, {"*=", 2}, {"/=", 2}, {"%=", 2}, {"**=", 2}, {"//", 2},
    {"class", 7}, {"break", 7}, {"continue", 7}, {"elif", 7}, {"else", 7}, {"except", 7}, {"finally", 7},
    {"for", 7}, {"if", 7}, {"try", 7}, {"while", 7},
    {"and", 6}, {"assert", 6}, {"def", 6}, {"async", 6}, {"del", 6}, {"exec", 6}, {"from", 6}, {"global", 6},
    {"import", 6}, {"in", 6}, {"is", 6}, {"lambda", 6}, {"not", 6}, {"or", 6}, {"pass", 6}, {"print", 6},
    {"raise", 6}, {"return", 6}, {"with", 6}, {"yield", 6}, {"None", 6}, {"self", 6}, {"True", 6},
    {"False", 6},
};

// Type numbers given to the symbols added below. ScanPyLines and the block walk do not use them,
// but AddTarget chooses a target's list by comparing scope types with ttFunc and ttCls.
constexpr int ttFunc = 0, ttVar = 5, ttCls = 10, ttMember = 17, ttBaseRef = 23, ttBlock = 31, ttParam = 32,
              ttImported = 42;
// The line budgets keep an unclosed bracket from running through the rest of the file.
constexpr int32_t clnPyParens = 50;     // a parameter or base list
constexpr int32_t clnPyBrackets = 100;  // a bracket pair inside a statement
// Keyword and header text together; with the blank between them and the terminator a name takes at
// most 255 bytes of FCompound's 256-byte buffer.
constexpr int cchPyHeaderMax = 253;

// What a line is to the block structure.
enum : uint8_t {
    pylStatement = 0,   // starts a statement
    pylBlank = 1,       // empty or only a comment
    pylInside = 2,      // begins inside a string, a bracket pair or after a "\" continuation
};

// The scopes open around the current statement, innermost last.
struct PyScope {
    // Kept beside the parser's scope stack because AddTarget has to look outward for the nearest
    // function or class and its list.
    Tgl* ptgl;   // the scope's list (its entry's child list)
    int tt;
};

// The three per-line vectors have one entry for each line of the range, indexed by line number
// minus lnFirst. They are filled once by ScanPyLines and only read afterwards.
struct PyParse {
    PAR* ppar;
    bool fInterrupt;
    int32_t lnLim;                  // past the last line of the range
    int cchTab;
    int32_t lnFirst;
    std::vector<uint8_t> kind;      // per line from lnFirst
    std::vector<int32_t> col;       // indentation column
    std::vector<int32_t> lnEnd;     // a statement line: the last line of its statement
    std::vector<PyScope> scopes;
    // A reader sets it to the first body line before calling FBlock, and to the first line after
    // the body when it is done.
    int32_t lnNext = 0;             // where the enclosing block reads on

    // Lines outside the range count as blank, so a caller may ask about them.
    uint8_t Kind(int32_t ln) const { return ln >= lnFirst && ln < lnLim ? kind[ln - lnFirst] : static_cast<uint8_t>(pylBlank); }
    // Neither this nor LnEnd checks the range; pass a line from lnFirst up to, but not including,
    // lnLim.
    int32_t Col(int32_t ln) const { return col[ln - lnFirst]; }
    int32_t LnEnd(int32_t ln) const { return lnEnd[ln - lnFirst]; }
};

bool FQuote(char ch) { return ch == '\'' || ch == '"'; }

// The line structure of the range: where statements start and end, and each one's indentation.
// A bracket pair is followed over at most 100 lines; a triple-quoted string to its end.
void ScanPyLines(PyParse* py, Doc* pdoc)
{
    const int32_t cln = py->lnLim - py->lnFirst;
    py->kind.assign(cln, pylBlank);
    py->col.assign(cln, 0);
    py->lnEnd.assign(cln, 0);
    // These four values carry over from line to line: they tell whether the next line starts a
    // statement or goes on with an earlier one.
    char chTriple = 0;   // the quote of an open triple-quoted string
    int depth = 0;
    bool fCont = false;
    int32_t lnStmt = -1;
    for (int32_t ln = py->lnFirst; ln < py->lnLim; ++ln) {
        const int32_t i = ln - py->lnFirst;
        std::string_view s = DocLineView(pdoc, ln);
        const size_t cch = s.size();
        size_t ich = 0;
        int32_t c = 0;
        // A tab goes to the next multiple of the tab width: with width 4, column 2 becomes 4 and
        // column 4 becomes 8. A form feed sets the column back to 0.
        for (; ich < cch && (s[ich] == ' ' || s[ich] == '\t' || s[ich] == '\f'); ++ich)
            c = s[ich] == '\t' ? (c / py->cchTab + 1) * py->cchTab : s[ich] == ' ' ? c + 1 : 0;
        py->col[i] = c;
        // Taken from the state the previous line left, so it must be worked out before fCont is
        // cleared and this line's characters are read.
        const bool fInside = chTriple || depth > 0 || fCont;
        if (fInside)
            py->kind[i] = pylInside;
        else if (ich >= cch || s[ich] == '#' || s[ich] == '\r')
            py->kind[i] = pylBlank;
        else
            py->kind[i] = pylStatement;
        if (py->kind[i] == pylStatement)
            lnStmt = ln;
        // A first value for the line itself; the statement's own entry is moved on below as
        // further lines join it.
        py->lnEnd[i] = ln;
        // A "\" continuation reaches one line only, so this line has to ask for the next one
        // again.
        fCont = false;
        while (ich < cch) {
            const char ch = s[ich];
            if (chTriple) {
                // The character after a backslash is passed over, so an escaped quote cannot close
                // the string.
                if (ch == '\\') {
                    ich += 2;
                } else if (ch == chTriple && ich + 2 < cch + 0 && s[ich + 1] == chTriple && s[ich + 2] == chTriple) {
                    chTriple = 0;
                    ich += 3;
                } else {
                    ++ich;
                }
                continue;
            }
            if (ch == '#')
                break;
            if (FQuote(ch)) {
                // Must be tested before the one-line string, or the first two quotes would be
                // taken as an empty string and the third as the start of another.
                if (ich + 2 < cch && s[ich + 1] == ch && s[ich + 2] == ch) {
                    chTriple = ch;
                    ich += 3;
                    continue;
                }
                // A one-line string; one left open ends with its line unless a "\" continues it.
                size_t j = ich + 1;
                while (j < cch && s[j] != ch)
                    j += s[j] == '\\' ? 2 : 1;
                // The string is still open at the line's end. A single final backslash continues
                // it, but two of them are an escaped backslash and do not.
                if (j >= cch && cch > 0 && s[cch - 1] == '\\' && (cch < 2 || s[cch - 2] != '\\'))
                    fCont = true;
                ich = j + 1;
                continue;
            }
            // The bracket kinds share one counter and are not matched against each other; a
            // closing bracket with none open is ignored.
            if (ch == '(' || ch == '[' || ch == '{')
                ++depth;
            else if ((ch == ')' || ch == ']' || ch == '}') && depth > 0)
                --depth;
            else if (ch == '\\' && ich + 1 == cch)
                fCont = true;
            ++ich;
        }
        if (depth > 0 && lnStmt >= 0 && ln - lnStmt >= clnPyBrackets)
            depth = 0;
        if (lnStmt >= 0)
            py->lnEnd[lnStmt - py->lnFirst] = ln;
        // Nothing is left open, so the statement is complete and following blank lines are not
        // counted into it.
        if (!chTriple && depth == 0 && !fCont)
            lnStmt = -1;
    }
}

// The first statement line at or after ln, lnLim when none.
int32_t LnNextStatement(const PyParse* py, int32_t ln)
{
    while (ln < py->lnLim && py->Kind(ln) != pylStatement)
        ++ln;
    return ln;
}

// The end of an indented body that follows the header ending on lnHeader, the header at
// indentation e: the end of its last line that is not blank. *plnStop the first line after it.
TokPos PosBodyEnd(PyParse* py, int32_t lnHeader, int32_t e, int32_t* plnStop)
{
    // Starts at the header, so a header without a body ends at its own last line.
    int32_t lnLast = lnHeader;
    int32_t ln = lnHeader + 1;
    for (; ln < py->lnLim; ++ln) {
        const uint8_t k = py->Kind(ln);
        // Just statement lines can end the body. Comments and the inner lines of a string or
        // bracket pair may stand at column 0 without closing the block.
        if (k == pylStatement && py->Col(ln) <= e)
            break;
        if (k != pylBlank)
            lnLast = ln;
    }
    *plnStop = ln;
    Doc* pdoc = py->ppar->pos.pdoc;
    return {lnLast, CchLineOfDoc(pdoc, lnLast), pdoc, 0};
}

// Line ends arrive as tokens because FPythonFile sets ftokLineEnds; the header readers depend on
// that.
bool FLineEnd(const unsigned char* st) { return FIsChar(st, '\r'); }
// A token is its length in st[0] followed by its text. Bytes from 0x80 up are accepted as a start,
// so names in other scripts count as words.
bool FWordTok(PAR* ppar, const unsigned char* st)
{
    return ppar->kind != tokkString && st[0] > 0 && (FNameStart(st[1]) || st[1] >= 0x80);
}

// An error that ends the parse: anything but the end of the text and a statement's own misreading.
bool FFatal(PAR* ppar)
{
    // The messages are compared by address, not by text, so an error must be raised with these
    // very constants to be recognised.
    const char* sz = ppar->szError;
    return sz && sz != szTokEof && sz != szTokSyntax && sz != szTokLimit;
}

// Skips a bracket group whose opening token was just read (within the line budget).
bool FSkipBracket(PAR* ppar, const unsigned char* st, int32_t cln)
{
    const char chOpen = static_cast<char>(st[1]);
    const char chClose = chOpen == '(' ? ')' : chOpen == '[' ? ']' : '}';
    return ppar->FSkipToMatching(chOpen, chClose, cln, nullptr, 0);
}
bool FOpenBracket(PAR* ppar, const unsigned char* st)
{
    // The kind is checked because the text of a string token may itself begin with a bracket.
    return ppar->kind != tokkString && (FIsChar(st, '(') || FIsChar(st, '[') || FIsChar(st, '{'));
}

// Reads to the ':' of a header at bracket depth 0 on its logical line; false when the line ends
// first.
bool FSkipToHeaderColon(PAR* ppar, unsigned char* st)
{
    // Brackets are skipped whole so that a colon within them is not taken for the header's: in "if
    // a[1:2]:" the last colon is found.
    while (ppar->FNextToken(st)) {
        if (ppar->kind == tokkString)
            continue;
        if (FLineEnd(st))
            return false;
        if (FIsChar(st, ':'))
            return true;
        if (FOpenBracket(ppar, st) && !FSkipBracket(ppar, st, clnPyBrackets))
            return false;
    }
    return false;
}

// After a header's ':': the extent's end and whether the body is an indented block.
struct PyBody {
    bool fBlock;
    TokPos posEnd;
    int32_t lnStop;   // the first line after the body
};
// Call it with the header's ':' as the last token read. Anything but a line end after it means a
// body on the header's line: that body ends with the statement, and callers do not read it for
// symbols.
void FindBody(PyParse* py, unsigned char* st, int32_t lnStmt, int32_t e, PyBody* pb)
{
    PAR* ppar = py->ppar;
    const int32_t lnHeaderEnd = py->LnEnd(lnStmt);
    const bool fGot = ppar->FNextToken(st);
    pb->fBlock = !fGot || FLineEnd(st);
    // Text that stops right after the ':' is an empty block, not an error.
    if (!fGot)
        FClearEof(ppar);
    if (pb->fBlock) {
        pb->posEnd = PosBodyEnd(py, std::max(lnHeaderEnd, ppar->posLast.ln), e, &pb->lnStop);
    } else {
        Doc* pdoc = ppar->pos.pdoc;
        pb->posEnd = {lnHeaderEnd, CchLineOfDoc(pdoc, lnHeaderEnd), pdoc, 0};
        pb->lnStop = lnHeaderEnd + 1;
    }
}

// Declared ahead because the readers of functions, classes and compound statements call it for
// their bodies, and it reaches them again through FStatement.
bool FBlock(PyParse* py, unsigned char* st, int32_t indent);

// The entry is pushed only after ParPushScope has succeeded, which keeps both stacks equally deep.
// "Raise(...) != 0 && false" is false whatever Raise returns; the form records the error and fails
// in one expression.
bool FPushScope(PyParse* py, int row, int tt)
{
    PAR* ppar = py->ppar;
    if (!ParPushScope(ppar, row))
        return ppar->Raise(szParseInternal) != 0 && false;
    py->scopes.push_back({ppar->ptglScope, tt});
    return true;
}
// The parser stands at posEnd while ParPopScope runs, so the scope closes at the end of the body
// and not where reading happens to have stopped. The reading position is then put back.
void PopScope(PyParse* py, const TokPos& posEnd)
{
    PAR* ppar = py->ppar;
    const TokPos posSaved = ppar->pos;
    ppar->pos = posEnd;
    ParPopScope(ppar);
    ppar->pos = posSaved;
    py->scopes.pop_back();
}

// A parameter list or base list whose '(' is at posOpen: each word a symbol of type tt; a
// default value or an annotation skipped to the next ',' or ')' at its depth.
bool FParamList(PyParse* py, unsigned char* st, const TokPos& posOpen, int tt, bool fDotted)
{
    PAR* ppar = py->ppar;
    // Goes back to the saved '(' and reads the list a second time; the caller skipped it once to
    // find the header's end.
    ppar->SetPos(posOpen);
    if (!ppar->FNextToken(st))
        return false;
    for (;;) {
        if (!ppar->FNextToken(st))
            return false;
        if (ppar->kind == tokkString || FLineEnd(st))
            continue;
        if (FIsChar(st, ')'))
            return true;
        // A nested group is skipped whole, so "(a, (b, c))" adds a alone.
        if (FOpenBracket(ppar, st)) {
            if (!FSkipBracket(ppar, st, clnPyParens))
                return false;
            continue;
        }
        // Separators and stars are passed over here, so "*args" adds args.
        if (!FWordTok(ppar, st))
            continue;
        TokPos posName = ppar->posLast;
        char szName[256];
        if (fDotted) {
            // The first word is given back so that ParCQualifiedName can read the dotted name from
            // its beginning.
            ppar->BackUp(1);
            TokPos posLastPart;
            if (!ParCQualifiedName(ppar, szName, &posName, &posLastPart, nullptr, false))
                return false;
        } else {
            CopySzCut(szName, sizeof szName, reinterpret_cast<const char*>(st + 1));
        }
        const int32_t ichEnd = posName.ich + static_cast<int32_t>(strlen(szName));
        if (ParAddSymbol(ppar, posName.ln, posName.ich, posName.ln, ichEnd, posName.ln, posName.ich, tt, szName) < 0)
            return ppar->Raise(szParseInternal) != 0 && false;
        if (!ppar->FNextToken(st))
            return false;
        // In "(a, b=f(1, 2), c)" the value of b runs to the comma after the call, since the call's
        // brackets are skipped as a group; a, b and c are added.
        if (ppar->kind != tokkString && (FIsChar(st, '=') || FIsChar(st, ':'))) {
            // The value or annotation, to the ',' or ')' at this depth.
            for (;;) {
                if (!ppar->FNextToken(st))
                    return false;
                if (ppar->kind == tokkString)
                    continue;
                if (FIsChar(st, ',') || FIsChar(st, ')'))
                    break;
                if (FOpenBracket(ppar, st) && !FSkipBracket(ppar, st, clnPyParens))
                    return false;
            }
        }
        // The token after the name or value goes back to the outer loop, which has to see a ')'
        // itself to finish.
        ppar->BackUp(1);
    }
}

// "def" at indentation e, its keyword at posKw and just read (after "async" when given).
bool FFunction(PyParse* py, unsigned char* st, int32_t lnStmt, int32_t e, const TokPos& posKw)
{
    // The parameters are skipped first, because the symbol needs the end of the body and its scope
    // must be open before they can be added. They are then read again from posOpen.
    PAR* ppar = py->ppar;
    if (!ppar->FNextToken(st) || !FWordTok(ppar, st))
        return false;
    const TokPos posName = ppar->posLast;
    char szName[256];
    CopySzCut(szName, sizeof szName, reinterpret_cast<const char*>(st + 1));
    if (!ppar->FNextToken(st) || !FIsChar(st, '('))
        return false;
    const TokPos posOpen = ppar->posLast;
    if (!ppar->FSkipToMatching('(', ')', clnPyParens, nullptr, 0))
        return false;
    if (!ppar->FNextToken(st))
        return false;
    // Both forms are accepted, as the arrow may arrive as one token or begin with a lone '-'.
    if (FIs(st, "->") || FIsChar(st, '-')) {
        // A return annotation: to the header's ':'.
        ppar->BackUp(1);
        if (!FSkipToHeaderColon(ppar, st))
            return false;
    } else if (!FIsChar(st, ':')) {
        return false;
    }
    PyBody body;
    FindBody(py, st, lnStmt, e, &body);
    const int row = ParAddSymbol(ppar, posKw.ln, posKw.ich, body.posEnd.ln, body.posEnd.ich, posName.ln,
                                 posName.ich, ttFunc, szName);
    if (row < 0)
        return ppar->Raise(szParseInternal) != 0 && false;
    // Noted before the push, so a failure can undo this scope and whatever was opened inside it.
    const int depthBefore = ppar->depth;
    if (!FPushScope(py, row, ttFunc))
        return false;
    // Parameters and body symbols are added between TglEnterLocal and TglLeaveLocal. The leave
    // call stands before the failure test so that both outcomes pass through it.
    TglEnterLocal();
    bool fOk = FParamList(py, st, posOpen, ttParam, false);
    if (fOk && body.fBlock) {
        py->lnNext = py->LnEnd(lnStmt) + 1;
        fOk = FBlock(py, st, e);
    }
    TglLeaveLocal();
    if (!fOk) {
        // Drops as many entries as the parser is levels deeper than before. This has to come
        // before ParDiscardToDepth, which brings ppar->depth back and would leave no difference to
        // count.
        py->scopes.resize(py->scopes.size() - (ppar->depth - depthBefore));
        ParDiscardToDepth(ppar, depthBefore);
        return false;
    }
    PopScope(py, body.posEnd);
    py->lnNext = body.fBlock ? body.lnStop : body.lnStop;
    return true;
}

// The base list is optional: without a '(' the token after the name must already be the ':'. The
// base list is skipped here and read later from posOpen.
bool FClass(PyParse* py, unsigned char* st, int32_t lnStmt, int32_t e, const TokPos& posKw)
{
    PAR* ppar = py->ppar;
    if (!ppar->FNextToken(st) || !FWordTok(ppar, st))
        return false;
    const TokPos posName = ppar->posLast;
    char szName[256];
    CopySzCut(szName, sizeof szName, reinterpret_cast<const char*>(st + 1));
    if (!ppar->FNextToken(st))
        return false;
    bool fBases = false;
    TokPos posOpen = {};
    if (FIsChar(st, '(')) {
        fBases = true;
        posOpen = ppar->posLast;
        if (!ppar->FSkipToMatching('(', ')', clnPyParens, nullptr, 0) || !ppar->FNextToken(st))
            return false;
    }
    if (!FIsChar(st, ':'))
        return false;
    PyBody body;
    FindBody(py, st, lnStmt, e, &body);
    const int row = ParAddSymbol(ppar, posKw.ln, posKw.ich, body.posEnd.ln, body.posEnd.ich, posName.ln,
                                 posName.ich, ttCls, szName);
    if (row < 0)
        return ppar->Raise(szParseInternal) != 0 && false;
    const int depthBefore = ppar->depth;
    if (!FPushScope(py, row, ttCls))
        return false;
    bool fOk = true;
    if (body.fBlock) {
        py->lnNext = py->LnEnd(lnStmt) + 1;
        fOk = FBlock(py, st, e);
    }
    // Base references are added after the symbols of the body, but still inside the class's scope,
    // which is popped further down.
    if (fOk && fBases) {
        const int32_t lnAfter = py->lnNext;
        fOk = FParamList(py, st, posOpen, ttBaseRef, true);
        py->lnNext = lnAfter;
    }
    if (!fOk) {
        py->scopes.resize(py->scopes.size() - (ppar->depth - depthBefore));
        ParDiscardToDepth(ppar, depthBefore);
        return false;
    }
    PopScope(py, body.posEnd);
    py->lnNext = body.lnStop;
    return true;
}

// The loop targets of a "for" from after its keyword up to "in": each word a Variable, '('
// opening a nested list.
bool FForTargets(PyParse* py, unsigned char* st)
{
    // Stops with success at "in", at a string or at another token that is neither a word, a comma
    // nor a bracket. "for i, (a, b) in x" adds i, a and b.
    PAR* ppar = py->ppar;
    for (;;) {
        if (!ppar->FNextToken(st))
            return false;
        if (ppar->kind == tokkString)
            return true;
        if (FIsChar(st, '(') || FIsChar(st, '[') || FIsChar(st, ',') || FIsChar(st, ')') || FIsChar(st, ']'))
            continue;
        if (!FWordTok(ppar, st) || FIs(st, "in"))
            return true;
        if (ParAddSymbolAtLastToken(ppar, reinterpret_cast<const char*>(st + 1), ttVar) < 0)
            return ppar->Raise(szParseInternal) != 0 && false;
    }
}

// A compound statement, its keyword just read at posKw.
bool FCompound(PyParse* py, unsigned char* st, int32_t lnStmt, int32_t e, const TokPos& posKw, const char* szKw,
               bool fFor)
{
    PAR* ppar = py->ppar;
    // Just behind the keyword: the symbol's name starts here, and a "for" comes back here to read
    // its targets.
    const TokPos posAfterKw = ppar->pos;
    std::string_view s = DocLineView(ppar->pos.pdoc, posKw.ln);
    size_t ich = std::min(s.size(), static_cast<size_t>(posAfterKw.ich));
    const size_t cchKw = strlen(szKw);
    // For "while" this leaves 253 - 5 = 248 characters of header text.
    size_t cchMax = cchPyHeaderMax > static_cast<int>(cchKw) ? cchPyHeaderMax - cchKw : 0;
    while (ich < s.size() && (s[ich] == ' ' || s[ich] == '\t'))
        ++ich;
    // The name comes from the raw line that holds the keyword, so a header continued on further
    // lines shows its first part. "if x > 0:" gives "if x > 0", and "else:" gives "else" followed
    // by a blank.
    std::string_view text = s.substr(ich, cchMax);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == ':'))
        text.remove_suffix(1);
    char szName[256];
    snprintf(szName, sizeof szName, "%s %.*s", szKw, static_cast<int>(text.size()), text.data());
    // The ':' is found before anything is added, so a header without one leaves no symbol behind.
    if (!FSkipToHeaderColon(ppar, st))
        return false;
    PyBody body;
    FindBody(py, st, lnStmt, e, &body);
    const int row = ParAddSymbol(ppar, posKw.ln, posKw.ich, body.posEnd.ln, body.posEnd.ich, posKw.ln, posKw.ich,
                                 ttBlock, szName);
    if (row < 0)
        return ppar->Raise(szParseInternal) != 0 && false;
    const int depthBefore = ppar->depth;
    if (!FPushScope(py, row, ttBlock))
        return false;
    bool fOk = true;
    if (fFor) {
        // The targets are read after the scope is pushed, so they become symbols of the block. The
        // position behind the header is restored afterwards.
        const TokPos posSaved = ppar->pos;
        ppar->SetPos(posAfterKw);
        fOk = FForTargets(py, st);
        ppar->SetPos(posSaved);
    }
    if (fOk && body.fBlock) {
        py->lnNext = py->LnEnd(lnStmt) + 1;
        fOk = FBlock(py, st, e);
    }
    if (!fOk) {
        py->scopes.resize(py->scopes.size() - (ppar->depth - depthBefore));
        ParDiscardToDepth(ppar, depthBefore);
        return false;
    }
    PopScope(py, body.posEnd);
    py->lnNext = body.lnStop;
    return true;
}

// "import" name ["as" alias], names separated by ','.
bool FImport(PyParse* py, unsigned char* st)
{
    // A symbol is added just for names with "as": "import os.path as p" adds the alias p for
    // os.path, while "import os" adds nothing. Another token than ',' ends the list with success.
    PAR* ppar = py->ppar;
    for (;;) {
        char szName[256];
        TokPos posName, posLastPart;
        if (!ParCQualifiedName(ppar, szName, &posName, &posLastPart, nullptr, false))
            return true;
        if (!ppar->FNextToken(st))
            return FClearEof(ppar);
        if (FIs(st, "as")) {
            if (!ppar->FNextToken(st))
                return FClearEof(ppar);
            if (!FWordTok(ppar, st))
                return true;
            const TokPos posAlias = ppar->posLast;
            if (!TglAddAlias(ppar->ptglScope, reinterpret_cast<const char*>(st + 1), szName, posAlias.ln,
                             posAlias.ich, posName.ln, posName.ich))
                return ppar->Raise(szParseInternal) != 0 && false;
            if (!ppar->FNextToken(st))
                return FClearEof(ppar);
        }
        if (!FIsChar(st, ','))
            return true;
    }
}

// "from" module "import" ...: an Alias per name, or an Imported Package for "*".
bool FFromImport(PyParse* py, unsigned char* st)
{
    PAR* ppar = py->ppar;
    // The module: leading dots of a relative import, then a dotted name.
    char szModule[256] = "";
    TokPos posModule = ppar->pos;
    bool fFirst = true;
    for (;;) {
        if (!ppar->FNextToken(st))
            return FClearEof(ppar);
        // The dots of a relative import may come one by one or joined, so the three spellings are
        // accepted and collected in szModule.
        if (FIsChar(st, '.') || FIs(st, "..") || FIs(st, "...")) {
            if (fFirst)
                posModule = ppar->posLast;
            fFirst = false;
            strncat(szModule, reinterpret_cast<const char*>(st + 1), sizeof szModule - 1 - strlen(szModule));
            continue;
        }
        // The first token that is not a dot belongs to the module name or is "import", so it is
        // given back.
        ppar->BackUp(1);
        break;
    }
    char szDotted[256];
    TokPos posName, posLastPart;
    if (ParCQualifiedName(ppar, szDotted, &posName, &posLastPart, nullptr, false)) {
        if (fFirst)
            posModule = posName;
        strncat(szModule, szDotted, sizeof szModule - 1 - strlen(szModule));
    } else if (ppar->szError) {
        return FClearEof(ppar);
    }
    // By now szModule holds the dots and the name: "from ..pkg import a" gives "..pkg", and "from
    // . import a" gives ".".
    if (!szModule[0] || !ppar->FNextToken(st))
        return FClearEof(ppar);
    if (!FIs(st, "import"))
        return true;
    if (!ppar->FNextToken(st))
        return FClearEof(ppar);
    // Adds one symbol named after the module, with an empty extent at the module's position, since
    // the names it brings in are not known here.
    if (FIsChar(st, '*')) {
        if (ParAddSymbol(ppar, posModule.ln, posModule.ich, posModule.ln, posModule.ich, posModule.ln, posModule.ich,
                         ttImported, szModule) < 0)
            return ppar->Raise(szParseInternal) != 0 && false;
        return true;
    }
    // Inside parentheses the names may run over several lines, so line ends are skipped there;
    // without them a line end closes the list. A token other than '(' is already the first name
    // and goes back.
    const bool fParens = FIsChar(st, '(');
    if (!fParens)
        ppar->BackUp(1);
    for (;;) {
        do {
            if (!ppar->FNextToken(st))
                return FClearEof(ppar);
        } while (fParens && FLineEnd(st));
        if (!FWordTok(ppar, st))
            return true;
        const TokPos posImported = ppar->posLast;
        char szImported[256];
        CopySzCut(szImported, sizeof szImported, reinterpret_cast<const char*>(st + 1));
        // Without "as" the alias is the imported name itself: "from m import a" adds a for "m.a".
        TokPos posAlias = posImported;
        char szAlias[256];
        CopySzCut(szAlias, sizeof szAlias, szImported);
        // When the text ends here, st[0] = 0 marks it, so that the last name is still added before
        // the end is dealt with.
        do {
            if (!ppar->FNextToken(st))
                st[0] = 0;
        } while (st[0] && fParens && FLineEnd(st));
        if (st[0] && FIs(st, "as")) {
            do {
                if (!ppar->FNextToken(st))
                    return FClearEof(ppar);
            } while (fParens && FLineEnd(st));
            if (!FWordTok(ppar, st))
                return true;
            posAlias = ppar->posLast;
            CopySzCut(szAlias, sizeof szAlias, reinterpret_cast<const char*>(st + 1));
            do {
                if (!ppar->FNextToken(st))
                    st[0] = 0;
            } while (st[0] && fParens && FLineEnd(st));
        }
        char szTarget[512];
        snprintf(szTarget, sizeof szTarget, "%s.%s", szModule, szImported);
        // Two names of up to 255 characters and the dot fit the 512 bytes; the result is then cut
        // to 255 characters.
        szTarget[255] = 0;
        if (!TglAddAlias(ppar->ptglScope, szAlias, szTarget, posAlias.ln, posAlias.ich, posImported.ln,
                         posImported.ich))
            return ppar->Raise(szParseInternal) != 0 && false;
        if (!st[0])
            return FClearEof(ppar);
        if (!FIsChar(st, ','))
            return true;
    }
}

// An assignment operator: "=", "+=", "**=" and the like, not a comparison.
bool FAssignOp(PAR* ppar, const unsigned char* st)
{
    // The token's length is in st[0], and the decision rests on its first two characters. "=" and
    // "+=" pass, while "==", "<=", ">=", "!=" and ":=" do not.
    if (ppar->kind == tokkString || st[0] == 0)
        return false;
    const bool fEq = st[1] == '=' || (st[0] >= 2 && st[2] == '=');
    if (!fEq)
        return false;
    if (st[0] >= 2 && st[1] == '=' && st[2] == '=')
        return false;
    if (st[0] == 2 && st[2] == '=' && (st[1] == '<' || st[1] == '>' || st[1] == '!' || st[1] == ':'))
        return false;
    return true;
}

// Adds an assignment target where it belongs; the row and list of the new entry, -1 when it
// existed already.
int AddTarget(PyParse* py, const char* szDotted, const TokPos& posName, Tgl** pptgl)
{
    // A "self." name goes to the nearest class as a member. Other names go to the class they stand
    // in, directly or within its blocks, as members, or to the nearest function as variables. With
    // neither around them they stay in the current scope as variables.
    PAR* ppar = py->ppar;
    char szName[256];
    Tgl* ptgl = ppar->ptglScope;
    int tt = ttVar;
    const PyScope* pEnclosing = nullptr;   // the nearest function or class
    // Runs from the innermost scope outward, so that an "if" or "for" block inside a function does
    // not hide the function.
    for (size_t i = py->scopes.size(); i-- > 0;)
        if (py->scopes[i].tt == ttFunc || py->scopes[i].tt == ttCls) {
            pEnclosing = &py->scopes[i];
            break;
        }
    if (strncmp(szDotted, "self.", 5) == 0 && szDotted[5]) {
        CopySzCut(szName, sizeof szName, szDotted + 5);
        tt = ttMember;
        // Without a class around it, the member stays in the current scope's list.
        for (size_t i = py->scopes.size(); i-- > 0;)
            if (py->scopes[i].tt == ttCls) {
                ptgl = py->scopes[i].ptgl;
                break;
            }
    } else {
        CopySzCut(szName, sizeof szName, szDotted);
        if (!py->scopes.empty() && py->scopes.back().tt == ttCls) {
            tt = ttMember;
        } else if (pEnclosing && pEnclosing->tt == ttFunc) {
            ptgl = pEnclosing->ptgl;
        } else if (pEnclosing) {
            tt = ttMember;
            ptgl = pEnclosing->ptgl;
        }
    }
    // The symbol database's level separator in place of the dots.
    for (char* p = szName; *p; ++p)
        if (*p == '.')
            *p = '\x02';
    // Measured on the full dotted name, so the extent of "self.x" covers "self." although the
    // symbol is called x.
    const int32_t ichEnd = posName.ich + static_cast<int32_t>(strlen(szDotted));
    const int cBefore = CTgle(ptgl);
    if (!TglAddSymbolIfNew(ptgl, szName, posName.ln, posName.ich, posName.ln, ichEnd, tt))
        return -1;
    *pptgl = ptgl;
    // The list did not grow, so the name was there already and keeps its first entry. The same -1
    // is returned when adding fails, which the caller tells apart by the heap failure count.
    if (CTgle(ptgl) <= cBefore)
        return -1;
    // A member set through "self." belongs to its class, not to the method that sets it.
    if (ptgl != ppar->ptglScope && tt == ttMember)
        PtgleAt(ptgl, ptgl->iLastAdded)->flags &= ~fTgleLocal;
    return ptgl->iLastAdded;
}

// An expression statement: its assignment targets, as long as there are any.
bool FAssignment(PyParse* py, unsigned char* st)
{
    // Reads name after name as long as an assignment sign or a comma follows. In "a = b = Foo()" a
    // and b become targets; Foo is followed by '(' and ends the loop, giving both of them the type
    // Foo.
    PAR* ppar = py->ppar;
    struct Target {
        Tgl* ptgl;
        uint32_t id;   // 0: it existed already
    };
    // Targets beyond the sixteenth are still added as symbols but get no type.
    Target rgTargets[16];
    int cTargets = 0;
    bool fList = false;
    for (;;) {
        char szName[256];
        TokPos posFirst, posLast;
        if (!FReadDottedName(ppar, szName, sizeof szName, &posFirst, &posLast))
            break;
        if (!ppar->FNextToken(st))
            break;
        const bool fComma = ppar->kind != tokkString && FIsChar(st, ',');
        if (!FAssignOp(ppar, st) && !fComma) {
            // The value: a call of a name types the targets before it.
            if (FIsChar(st, '(') && cTargets > 0 && !fList) {
                for (int i = 0; i < cTargets; ++i) {
                    // The id is stored and turned back into a row only now, so a target's entry is
                    // found even if its row has changed since. Targets with id 0 existed before
                    // and keep the type they had.
                    const int row = rgTargets[i].id ? TglRowOfId(rgTargets[i].ptgl, rgTargets[i].id) : -1;
                    if (row < 0)
                        continue;
                    if (!ParCSetDeclaredType(ppar, szName, rgTargets[i].ptgl, row, nullptr))
                        return ppar->Raise(szParseInternal) != 0 && false;
                }
            }
            break;
        }
        // One comma anywhere in the targets turns off typing: in "a, b = Foo()" the call's result
        // is unpacked, so neither name has the type Foo.
        fList = fList || fComma;
        Tgl* ptgl = nullptr;
        // Taken before the call, so that a -1 for an existing name can be told from one caused by
        // lack of memory.
        const int32_t cFailures = CHeapFailures();
        const int row = AddTarget(py, szName, posFirst, &ptgl);
        if (row < 0 && FHeapShortSince(cFailures))
            return ppar->Raise(szParseInternal) != 0 && false;
        if (cTargets < static_cast<int>(std::size(rgTargets)))
            rgTargets[cTargets++] = {ptgl, row >= 0 ? PtgleAt(ptgl, row)->id : 0};
    }
    // Running out of text ends the statement normally; an error that remains after this makes it
    // fail.
    FClearEof(ppar);
    return !ppar->szError;
}

// One statement at line lnStmt, indentation e. False when it failed; py->lnNext says where the
// block reads on either way.
bool FStatement(PyParse* py, unsigned char* st, int32_t lnStmt, int32_t e)
{
    // Reads from the start of the line and chooses a reader by the first word. What no reader
    // claims, a leading string included, is tried as an assignment.
    PAR* ppar = py->ppar;
    ppar->SetPos({lnStmt, 0, ppar->pos.pdoc, 0});
    if (!ppar->FNextToken(st))
        return FClearEof(ppar);
    if (FLineEnd(st) || ppar->kind == tokkString) {
        if (ppar->kind != tokkString)
            return true;
    }
    const TokPos posKw = ppar->posLast;
    if (ppar->kind != tokkString) {
        if (FIs(st, "def"))
            return FFunction(py, st, lnStmt, e, posKw);
        // The extent of such a symbol starts at the word after "async". A word other than "def",
        // "with" or "for" fails the statement, and FBlock passes over it.
        if (FIs(st, "async")) {
            if (!ppar->FNextToken(st))
                return FClearEof(ppar);
            if (FIs(st, "def"))
                return FFunction(py, st, lnStmt, e, posKw);
            const TokPos posWord = ppar->posLast;
            if (FIs(st, "with"))
                return FCompound(py, st, lnStmt, e, posWord, "with", false);
            if (FIs(st, "for"))
                return FCompound(py, st, lnStmt, e, posWord, "for", true);
            return false;
        }
        if (FIs(st, "for"))
            return FCompound(py, st, lnStmt, e, posKw, "for", true);
        for (const char* sz : {"if", "elif", "else", "while", "try", "finally", "with"})
            if (FIs(st, sz))
                return FCompound(py, st, lnStmt, e, posKw, sz, false);
        if (FIs(st, "class"))
            return FClass(py, st, lnStmt, e, posKw);
        if (FIs(st, "import"))
            return FImport(py, st);
        if (FIs(st, "from"))
            return FFromImport(py, st);
    }
    // An interruption is raised as an error, because FFatal then makes the enclosing FBlock calls
    // stop instead of skipping the statement.
    if (py->fInterrupt && FCheckInterrupt())
        return ppar->Raise(szTokInterrupted) != 0 && false;
    // The first word was read only to choose the reader. Clearing the error and going back lets
    // FAssignment read it as a name.
    ppar->szError = nullptr;
    ppar->SetPos(posKw);
    if (!FAssignment(py, st))
        return false;
    if (py->fInterrupt && FCheckInterrupt())
        return ppar->Raise(szTokInterrupted) != 0 && false;
    return true;
}

// The statements of a block whose lines are indented deeper than indent, from py->lnNext on.
bool FBlock(PyParse* py, unsigned char* st, int32_t indent)
{
    // A line belongs to the block as long as it is deeper than indent, even if its column differs
    // from that of its neighbours. The line that ends the block is left in lnNext for the caller.
    PAR* ppar = py->ppar;
    for (;;) {
        const int32_t ln = LnNextStatement(py, py->lnNext);
        if (ln >= py->lnLim || py->Col(ln) <= indent) {
            py->lnNext = ln;
            return true;
        }
        // The default is the line after the statement; readers with a body move it further.
        py->lnNext = py->LnEnd(ln) + 1;
        const int32_t cFailures = CHeapFailures();
        const bool fOk = FStatement(py, st, ln, py->Col(ln));
        // Checked before the statement's own result, so that lack of memory ends the parse even
        // when the reader reported success.
        if (FParMemoryFailed(ppar, cFailures))
            return false;
        if (fOk && !FFatal(ppar))
            continue;
        // False travels up through the nested readers, each of which discards the scopes it
        // opened.
        if (FFatal(ppar) || ppar->FInterrupted())
            return false;
        // A statement the parser cannot read is passed over.
        ppar->szError = nullptr;
        ErcClear();
        // The cursor ends up past the failed statement at least, so the loop cannot stall. If a
        // header failed before its body was read, the body's lines are taken as statements of this
        // block.
        py->lnNext = std::max(py->lnNext, py->LnEnd(ln) + 1);
    }
}

// The module's name: the path without its extension, relative to the project's source root when
// under it, else the file name; separators as dots.
void ModuleName(Doc* pdoc, char* szOut)
{
    // A file "pkg/mod.py" below the source root gives "pkg.mod"; outside it, the file name alone
    // gives "mod". A document without a path gives an empty name, and FPythonFile then opens no
    // module scope.
    char szPath[256], szRel[256];
    GetDocPath(pdoc, szPath);
    szOut[0] = 0;
    if (!szPath[0])
        return;
    const char* pch = szPath;
    if (pdoc->iproj >= 0 && FInProjSourceTree(pdoc->iproj, szPath)) {
        GetProjRelativePath(pdoc->iproj, szPath, szRel);
        pch = szRel;
    } else {
        for (const char* p = szPath; *p; ++p)
            if (*p == '/' || *p == '\\' || *p == ':')
                pch = p + 1;
    }
    CopySzCut(szOut, 256, pch);
    char* pchDot = strrchr(szOut, '.');
    char* pchSep = std::max(strrchr(szOut, '/'), strrchr(szOut, '\\'));
    // The dot must come after the last separator and not be the first character, so a dot in a
    // folder name is left alone and ".name" keeps its text.
    if (pchDot && pchDot > szOut && (!pchSep || pchDot > pchSep))
        *pchDot = 0;
    for (char* p = szOut; *p; ++p)
        if (*p == '/' || *p == '\\')
            *p = '.';
}

// The line range and the tab width must be set before ScanPyLines, which uses them, and the scan
// must be complete before FBlock asks for kinds and columns.
bool FPythonFile(PAR* ppar, unsigned char* st, bool fInterrupt)
{
    Doc* pdoc = ppar->pos.pdoc;
    PyParse py;
    py.ppar = ppar;
    py.fInterrupt = fInterrupt;
    py.lnFirst = ppar->pos.ln;
    // lnEnd is the last line itself, hence the + 1; a negative one means up to the end of the
    // document.
    py.lnLim = ppar->lnEnd >= 0 ? std::min(ppar->lnEnd + 1, pdoc->cln) : pdoc->cln;
    // At least 1, because ScanPyLines divides by it.
    py.cchTab = std::max(1, TabWidthOfDoc(pdoc));
    ScanPyLines(&py, pdoc);
    py.lnNext = py.lnFirst;
    // Line ends have to arrive as tokens, since they close headers and imports. Commas must not be
    // skipped either, since the parameter, import and assignment readers look for them.
    ppar->grf |= ftokLineEnds;
    ppar->grf &= ~(ftokSkipCommas | ftokSkipSemis);
    char szModule[256];
    ModuleName(pdoc, szModule);
    bool fScope = false;
    if (szModule[0]) {
        // The module's symbol spans the whole document, even when a part of it is being parsed,
        // and encloses what FBlock adds.
        if (!TglAddQualified(ppar->ptglScope, ttNamespace, szModule, 0, 0, pdoc->cln, 0, 0, 0))
            return ppar->Raise(szParseInternal) != 0 && false;
        if (!FPushScope(&py, ppar->ptglScope->iLastAdded, ttNamespace))
            return false;
        fScope = true;
    }
    // An indent of -1 makes statements at column 0 deeper than the block's limit, so they are
    // included.
    const bool fOk = FBlock(&py, st, -1);
    if (fScope && fOk)
        ParPopScope(ppar);
    return fOk;
}

// FParseWithReader takes a reader with two parameters, so the interrupt choice is fixed in two
// small functions instead of being passed along.
bool FPythonFileInterruptible(PAR* ppar, unsigned char* st) { return FPythonFile(ppar, st, true); }
bool FPythonFilePlain(PAR* ppar, unsigned char* st) { return FPythonFile(ppar, st, false); }

}  // namespace

// The base class is set up first, and the values below then replace its defaults; a failure there
// leaves the Python settings unmade.
bool LangPython::Init(const char* szDisplayName, int ilangWant)
{
    if (!LangInternal::Init(szDisplayName, ilangWant))
        return false;
    kind = langkBuiltin;
    AssignSzCopy(&szComment, "Python Language");
    flags &= ~(flangDecorations | flangBasicHex | flangBasicOctal);
    flags |= flangSyntax | flangSmartTab | flangCommentStyles | flangCHex | flangNumbers;
    const char szFile[] = "python.tom";
    // The end pointer leaves out the terminator of szFile.
    CopyRangeToSz(szTokMacroFile, sizeof(szTokMacroFile), szFile, szFile + sizeof(szFile) - 1);
    szSelf = "self";
    fCaseSensitive = 1;
    fCPreprocessor = 0;
    fSmartIndent = 0;
    fContainsSource = 1;
    // The object points at the file's constant tables and does not own them; the counts come from
    // the arrays, so new entries need no other change.
    rgszReservedSrc = rgszPyReserved;
    cReserved = static_cast<int32_t>(std::size(rgszPyReserved));
    rgKeywordPairs = rgPyKeywords;
    cKeywordPairs = static_cast<int32_t>(std::size(rgPyKeywords));
    ranges.fCaseSensitive = 1;
    // Three quotes are the longest start that matches, so they open a doc string.
    static const StyledRangeDef rgdef[] = {
        {rngLine, "#", "", 95},
        {rngMulti, "'", "'", 5, "\\"},
        {rngMulti, "\"", "\"", 5, "\\"},
        {rngMulti, "\"\"\"", "\"\"\"", 118},
        {rngMulti, "'''", "'''", 118},
    };
    // The result is passed on, so Init fails when the ranges cannot be added. The one-line strings
    // have a backslash as their escape, while the triple-quoted entries have none.
    return FAppendStyledRanges(&ranges, rgdef, static_cast<int>(std::size(rgdef)));
}

// The two readers differ in whether they check for an interruption between statements.
bool LangPython::ParseFile(Tgl* ptgl, Doc* pdoc, int32_t lnFirst, int ichFirst, int32_t lnLast, int ichLast,
                           bool fInterrupt)
{
    return FParseWithReader(ptgl, pdoc, lnFirst, ichFirst, lnLast, ichLast, fInterrupt,
                            fInterrupt ? FPythonFileInterruptible : FPythonFilePlain, true);
}

// The base class fills in the set first; the removal has to follow it, or the type could be put
// back. A module's symbol spans the document, so it is kept out of the collapsible types.
void LangPython::GetCollapsibleTypes(Ttm* pttm)
{
    Lang::GetCollapsibleTypes(pttm);
    TtmRemove(pttm, ttNamespace);
}

// A null set is accepted and ignored; otherwise the pointer must be to a Ttm, since the cast
// cannot check it.
void LangPython::AdjustTypeSet(void* pttm)
{
    if (pttm)
        TtmRemove(static_cast<Ttm*>(pttm), ttNamespace);
}
