// parchand.cpp: plain skips for the constructs the statements' readers take over (initializers
// with their lambdas, expression statements, labels, C# accessors). Each skips its construct to
// its end so that the declaration readers around it stay in step.
#include "lang/parc.h"
#include "lang/ctoken.h"
#include <cstring>

namespace {

bool FOne(const unsigned char* st, char ch) { return st[0] == 1 && st[1] == static_cast<unsigned char>(ch); }

void Append(char* sz, int cb, const unsigned char* st)
{
    if (!sz || cb <= 0)
        return;
    size_t cch = strlen(sz);
    size_t n = st[0];
    if (cch + n >= static_cast<size_t>(cb))
        n = cb - 1 - cch;
    memcpy(sz + cch, st + 1, n);
    sz[cch + n] = 0;
}

}  // namespace

bool ParCScanInitializer(PAR* ppar, char chTerm, char* szInit, int cbInit)
{
    if (szInit && cbInit > 0)
        szInit[0] = 0;
    unsigned char st[257];
    int depth = 0;
    while (ppar->FNextToken(st)) {
        if (ppar->kind != tokkString && st[0] == 1) {
            char ch = static_cast<char>(st[1]);
            if (depth == 0 && (ch == ',' || ch == chTerm || ch == ';' || (ch == ')' && chTerm != '>'))) {
                ppar->BackUp(1);
                return true;
            }
            if (ch == '(' || ch == '[' || ch == '{')
                ++depth;
            else if ((ch == ')' || ch == ']' || ch == '}') && --depth < 0) {
                ppar->BackUp(1);
                return true;
            }
        }
        Append(szInit, cbInit, st);
    }
    return false;
}

bool ParCExpressionStatement(PAR* ppar, unsigned char* st)
{
    // To the ";" at depth 0, or to a "}" that closes the enclosing block (left unread).
    int depth = 0;
    while (ppar->FNextToken(st)) {
        if (ppar->kind == tokkString || st[0] != 1)
            continue;
        if (st[1] == ';' && depth == 0)
            return true;
        if (st[1] == '(' || st[1] == '[' || st[1] == '{') {
            ++depth;
        } else if (st[1] == ')' || st[1] == ']' || st[1] == '}') {
            if (--depth < 0) {
                ppar->BackUp(1);
                return true;
            }
        }
    }
    return false;
}

bool ParCLabel(PAR* ppar, unsigned char* st, const TokPos& /*posStmt*/)
{
    return ppar->FNextToken(st) && FOne(st, ':');
}

bool ParCCsAccessors(PAR* ppar, int /*row*/)
{
    return ParCSkipBraces(ppar);
}
