// parcdecl.cpp: the C-family declaration readers: qualified and operator names, the function
// recogniser with its parameters and body, declarators, templates, typedefs and the declared
// types that lookup resolves later.
#include "lang/parc.h"
#include "lang/parcread.h"
#include "doc/doc.h"
#include "lang/ctoken.h"
#include "lang/langbase.h"
#include "lang/langc.h"
#include "shell/config.h"
#include "symbols/tgl.h"
#include "toolbox/erc.h"
#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Languages 1 and 3 share most of the C syntax rules below. A rule that holds for just one of them
// tests ppar->ilang directly.
bool FCLike(PAR* ppar) { return ppar->ilang == 1 || ppar->ilang == 3; }
bool FTypedLang(int ilang) { return FLangIn(ilang, {1, 3, 7, 12, 14, 21}); }
// Tokens are length-prefixed: st[0] is the length and the text starts at st[1]. Reading the text
// as a C string relies on a zero after it, which is why copying a whole token takes st[0] + 2
// bytes.
const char* Sz(const unsigned char* st) { return reinterpret_cast<const char*>(st + 1); }
// Appends a length-prefixed token to a C string in a buffer of cb bytes, cutting what does not
// fit. With cb 256, 250 characters present and a token of 10, n becomes 5, so the result is 255
// characters and its terminator. sz must already be terminated.
void AppendSt(char* sz, int cb, const unsigned char* st)
{
    size_t cch = strlen(sz);
    size_t n = st[0];
    if (cch + n >= static_cast<size_t>(cb))
        n = cb - 1 - cch;
    memcpy(sz + cch, st + 1, n);
    sz[cch + n] = 0;
}

// The current token again after a position was moved: the token at pos read, pos after it.
bool FReadAt(PAR* ppar, const TokPos& pos, unsigned char* st)
{
    // Going through FNextToken, not just setting the position, also brings posLast and kind up to
    // date for the token. Callers that go on to use posLast need that.
    ppar->SetPos(pos);
    return ppar->FNextToken(st);
}

int RowOfId(Tgl* ptgl, uint32_t id) { return TglRowOfId(ptgl, id); }

const char* const rgszStop = "#;:),!={}+-/[]\"";

// Tells whether a token rules out a function declaration while its names are still being read.
// "::" is tested before the character list because its first character ":" would otherwise count
// as a stop. "*" and "&" are not in the list, as they can stand in a return type.
bool FStopToken(PAR* ppar, const unsigned char* st)
{
    if (!st[0] || ppar->kind == tokkString)
        return st[0] && st[1] == '"';
    if (FIs(st, "::"))
        return false;
    unsigned char ch = st[1];
    if (strchr(rgszStop, ch))
        return true;
    // In languages 7 and 14 a lone "." does not stop the reading of names. In the others it does,
    // since ParCQualifiedName has already taken the dots that join two names.
    if (ch == '.' && ppar->ilang != 14 && ppar->ilang != 7)
        return true;
    return false;
}

// "{template}" in the list that holds it, -1 when gone.
int RowOfTemplate(Tgl* ptgl)
{
    if (!ptgl)
        return -1;
    // Matches both the type 40 and the exact ten characters, so an entry whose name merely begins
    // with "{template}" is passed over. The first match wins. The row is looked up afresh for each
    // use, because adding or deleting entries can shift it.
    for (int j = 0; j < CTgle(ptgl); ++j) {
        Tgle* pe = PtgleAt(ptgl, j);
        if (pe->tt == 40 && pe->cchName == 10 && memcmp(pe->rgchName, "{template}", 10) == 0)
            return j;
    }
    return -1;
}

// The position just after the token last read.
TokPos PosAfterLast(PAR* ppar) { return ppar->pos; }

}  // namespace

// ---- Names ----

bool ParCQualifiedName(PAR* ppar, char* szName, TokPos* pposStart, TokPos* pposLast, bool* pfTemplate, bool fArrow)
{
    // Reads a name with its qualifiers into szName, which must hold 256 bytes, and leaves the
    // token after it unread. "A::B<int>::f(" in language 3 gives "A::B::f" with *pfTemplate set
    // and "(" still to come. *pposStart is where the first part stands and *pposLast the last one.
    // If the first token is no name, it is put back and the result is false.
    szName[0] = 0;
    if (pfTemplate)
        *pfTemplate = false;
    unsigned char st[257];
    if (!ppar->FNextToken(st))
        return false;
    if (!FName(st) || ppar->kind == tokkString) {
        ppar->BackUp(1);
        return false;
    }
    const int ilang = ppar->ilang;
    const bool fColons = FLangIn(ilang, {1, 3, 12, 20, 21});
    const bool fOperator = FLangIn(ilang, {1, 3, 12, 21, 14});
    *pposStart = *pposLast = ppar->posLast;
    for (;;) {
        // st is an accepted part.
        if (fOperator && FIs(st, "operator")) {
            // The operator's text goes behind the qualifiers gathered so far, so "A::operator=="
            // comes out as "A::operator==" in one piece. Nothing can follow an operator name as a
            // further part, hence the return.
            TokPos posOp;
            char szOp[256];
            if (ParCOperatorName(ppar, szOp, st, &posOp)) {
                strncat(szName, szOp, 255 - strlen(szName));
                *pposLast = posOp;
                return true;
            }
        }
        AppendSt(szName, 256, st);
        *pposLast = ppar->posLast;
        // Text that ends right after a name still yields that name. The end-of-text error is
        // cleared so that the caller does not take it for a failure.
        if (!ppar->FNextToken(st)) {
            FClearEof(ppar);
            return szName[0] != 0;
        }
        // Template arguments are passed over and left out of the name. One more token is then
        // read, since a "::" or "." may continue the name behind the ">".
        if ((ilang == 3 || ilang == 14) && FIsChar(st, '<')) {
            if (!ppar->FSkipToMatching('<', '>', 50, nullptr, 0))
                return false;
            if (pfTemplate)
                *pfTemplate = true;
            if (!ppar->FNextToken(st)) {
                FClearEof(ppar);
                return true;
            }
        }
        // "." joins names in all languages, "::" just in those of fColons, and "->" when the
        // caller asks for it, as the assignment test in ParCDeclarationStatement does.
        bool fSep = (fColons && FIs(st, "::")) || FIsChar(st, '.') || (fArrow && FIs(st, "->"));
        if (!fSep) {
            ppar->BackUp(1);
            return szName[0] != 0;
        }
        unsigned char stPart[257];
        if (!ppar->FNextToken(stPart) || !FName(stPart)) {
            // A separator with no name behind it is not part of the name. Two tokens go back in
            // the usual case, the separator and the one after it. At the end of the text there was
            // no second token, so just the separator is returned.
            if (!FClearEof(ppar))
                ppar->BackUp(1);
            ppar->BackUp(1);
            return szName[0] != 0;
        }
        // The separator in st is appended before the next part replaces it. The part itself is
        // appended at the top of the next turn, after the test for "operator". The copy takes the
        // length byte, the text and the terminator.
        AppendSt(szName, 256, st);
        memcpy(st, stPart, stPart[0] + 2);
    }
}

// Reads what follows the word "operator", which must be the token last read, and builds the
// entry's name. "operator==" keeps its symbol, "operator()" and "operator[]" get both brackets,
// and "operator new" becomes plain "new". st is overwritten on the way, and szName needs 256
// bytes.
bool ParCOperatorName(PAR* ppar, char* szName, unsigned char* st, TokPos* ppos)
{
    strcpy(szName, "operator");
    *ppos = ppar->posLast;
    if (!ppar->FNextToken(st))
        return false;
    // Here "operator" stands alone, as an ordinary name would. The ":" or ";" goes back because it
    // belongs to the surrounding statement.
    if (FIsChar(st, ':') || FIsChar(st, ';')) {
        ppar->BackUp(1);
        return true;
    }
    if (FIsChar(st, '(') || FIsChar(st, '[')) {
        char chClose = st[1] == '(' ? ')' : ']';
        strcat(szName, st[1] == '(' ? "()" : "[]");
        // The closing bracket is taken when it follows directly. Otherwise the token read in its
        // place is put back, while the name still gets both brackets.
        if (!ppar->FNextIsChar(chClose))
            ppar->BackUp(1);
        return true;
    }
    if (FIs(st, "new") || FIs(st, "delete")) {
        // The position moves to "new" or "delete" together with the name, so that the entry's name
        // position points at the text it shows.
        strcpy(szName, Sz(st));
        *ppos = ppar->posLast;
        return true;
    }
    if (!FName(st)) {
        AppendSt(szName, 256, st);
        return true;
    }
    // A conversion operator: "operator_" and the type without its separators.
    ppar->BackUp(1);
    char szType[256];
    TokPos posA, posB;
    if (!ParCQualifiedName(ppar, szType, &posA, &posB, nullptr, false))
        return false;
    strcpy(szName, "operator_");
    size_t cch = strlen(szName);
    // "operator std::string" becomes "operator_stdstring": the qualifiers stay but their
    // separators go, so that later splitting at "::" or "." does not cut the name inside its type.
    // The bound of 255 leaves room for the terminator.
    for (const char* p = szType; *p && cch < 255; ++p)
        if (*p != ':' && *p != '.')
            szName[cch++] = *p;
    szName[cch] = 0;
    return true;
}

// ---- Placeholders, declared types and metrics ----

void ParCQualifierPlaceholder(PAR* /*ppar*/, Tgl* ptgl, int row, const char* szQual)
{
    // An empty qualifier or a row out of range is a quiet no-op, so callers can pass szQual
    // without testing it first.
    if (!szQual || !szQual[0] || row < 0 || row >= CTgle(ptgl))
        return;
    char sz[256];
    CopySzCut(sz, sizeof sz, szQual);
    ColonsToDotsIn(sz);
    // The qualifier is stored in dotted form, "A::B" as "A.B", whatever the language. A template
    // function's entry (25) gets reference type 27 and other entries get 21.
    TglSetContainerRef(ptgl, row, sz, PtgleAt(ptgl, row)->tt == 25 ? 27 : 21);
}

// Hangs the type's name under the entry as a child of type 52 and, when an initializer is given,
// its text as a child of type 8 under that. A missing type or a bad row counts as success, so
// false means that adding an entry failed.
bool ParCSetDeclaredType(PAR* /*ppar*/, const char* szType, Tgl* ptgl, int row, const char* szInit)
{
    if (!szType || !szType[0] || row < 0 || row >= CTgle(ptgl))
        return true;
    // "auto" and "var" are stored as "{auto}", which cannot be mistaken for a type of that name.
    // The initializer's text then holds what there is to know about the real type.
    const char* szName = strcmp(szType, "auto") == 0 || strcmp(szType, "var") == 0 ? "{auto}" : szType;
    Tgle* pe = PtgleAt(ptgl, row);
    int32_t ln1 = pe->lnFirst, ich1 = pe->ichFirst, ln2 = pe->lnLast, ich2 = pe->ichLast;
    char szT[256];
    CopySzCut(szT, sizeof szT, szName);
    ColonsToDotsIn(szT);
    if (!TglAddInChild(ptgl, row, 52, szT, ln1, ich1, ln2, ich2, ln1, ich1, true))
        return false;
    if (!szInit || !szInit[0])
        return true;
    // The initializer without its parenthesised parts (or the first parentheses' contents).
    char szText[256];
    int cch = 0, depth = 0;
    // Keeps what is outside parentheses, without spaces: "foo(1).bar(2)" becomes "foo.bar".
    // Clamping depth at 0 makes a stray ")" harmless to the text after it, which would otherwise
    // be dropped or kept wrongly.
    for (const char* p = szInit; *p && cch < 255; ++p) {
        if (*p == '(')
            ++depth;
        else if (*p == ')')
            depth = std::max(0, depth - 1);
        else if (depth == 0 && *p != ' ')
            szText[cch++] = *p;
    }
    szText[cch] = 0;
    // Nothing is left when the whole initializer is in parentheses. Then the text from the first
    // "(" to the next ")" is used, so "(x)" gives "x".
    if (!cch) {
        const char* p = strchr(szInit, '(');
        if (p) {
            ++p;
            while (*p && *p != ')' && cch < 255)
                szText[cch++] = *p++;
            szText[cch] = 0;
        }
    }
    if (!cch)
        return true;
    ColonsToDotsIn(szText);
    szText[std::min(cch, cchTgleNameMax)] = 0;
    Tgl* ptglChild = PtgleAt(ptgl, row)->child;
    // The type just added is found again by its entry type, since TglAddInChild does not hand back
    // its row here. The initializer's text goes one level below it.
    for (int i = 0; FTglChild(ptglChild) && i < CTgle(ptglChild); ++i) {
        Tgle* pc = PtgleAt(ptglChild, i);
        if (pc->tt == 52)
            return TglAddInChild(ptglChild, i, 8, szText, ln1, ich1, ln2, ich2, ln1, ich1, true) != 0;
    }
    return true;
}

uint32_t ParCMetricsWord(PAR* ppar)
{
    // Packs two counts into one word: c1 in the low 16 bits and the lines read in the high 16.
    // With c1 = 3 and 12 lines the result is 12 * 65536 + 3 = 786435. A negative line count
    // becomes 0 and one above 65535 stays at 65535, so it cannot wrap.
    uint32_t cln = static_cast<uint32_t>(std::max(0, ppar->clnRead + ppar->metrics.cMore));
    return (ppar->metrics.c1 & 0xFFFF) | (std::min<uint32_t>(cln, 0xFFFF) << 16);
}

// ---- Templates ----

// A template counts as pending only in the list that holds it: a list discarded since is never
// looked at again.
bool ParCTemplatePending(PAR* ppar)
{
    // The order of the tests matters: RowOfTemplate looks into the list, so it runs last, once the
    // list is known to be the current scope's own.
    return ParCCount(ppar, parcTemplates) > 0 && ParCTemplateList(ppar) == ppar->ptglScope &&
           RowOfTemplate(ParCTemplateList(ppar)) >= 0;
}

void ParCDiscardTemplate(PAR* ppar)
{
    // The list holding the template is the current one or one around it; a list no longer on
    // that chain was discarded with its entries.
    bool fAlive = false;
    // This walk compares addresses and does not look into the remembered list, which may be gone.
    // Its entry is deleted just when the list is found on the chain. Count and pointer are cleared
    // in either case, so calling this with nothing pending does no harm.
    for (Tgl* p = ppar->ptglScope; p && !fAlive; p = p->parent)
        fAlive = p == ParCTemplateList(ppar);
    if (ParCCount(ppar, parcTemplates) > 0 && fAlive) {
        Tgl* ptgl = ParCTemplateList(ppar);
        int row = RowOfTemplate(ptgl);
        if (row >= 0)
            TglDeleteEntry(ptgl, row);
    }
    ParCSetCount(ppar, parcTemplates, 0);
    ParCSetTemplateList(ppar, nullptr);
}

// Moves the pending template's parameters under the entry at row and then drops the "{template}"
// entry. Without a pending template, or with a row out of range, nothing is attached, and whatever
// was remembered is discarded all the same.
void ParCAttachTemplate(PAR* ppar, int row)
{
    if (!ParCTemplatePending(ppar)) {
        ParCDiscardTemplate(ppar);
        return;
    }
    Tgl* ptglT = ParCTemplateList(ppar);
    int rowT = RowOfTemplate(ptglT);
    Tgl* ptgl = ppar->ptglScope;
    if (rowT >= 0 && row >= 0 && row < CTgle(ptgl)) {
        uint32_t id = PtgleAt(ptgl, row)->id;
        Tgl* ptglParams = PtgleAt(ptglT, rowT)->child;
        if (FTglChild(ptglParams) && CTgle(ptglParams) > 0) {
            TglEnterLocal();
            // Oldest first, so that the parameters keep their order of addition.
            for (int i = 0; i < CTgle(ptglParams); ++i) {
                Tgle e = *PtgleAt(ptglParams, i);
                // The copy must not share the child list and other pointers of the original, which
                // is deleted with its list at the end of this method. Two entries holding the same
                // pointers would leave one of them dangling.
                e.child = nullptr;
                e.pinfo = nullptr;
                e.srl = nullptr;
                e.istr = 0xFFFF;
                // The row is looked up by id on each turn, so the loop does not depend on the
                // target keeping its place while entries are added.
                int r = RowOfId(ptgl, id);
                if (r < 0)
                    break;
                Tgl* ptglTo = TglChildList(ptgl, r);
                if (!ptglTo)
                    break;
                TglInsertEntry(ptglTo, &e);
            }
            TglLeaveLocal();
        }
    }
    ParCDiscardTemplate(ppar);
}

// Reads "template<...>" and leaves its parameters in a hidden "{template}" entry of the current
// list. The declaration that follows takes them over through ParCAttachTemplate or drops them
// through ParCDiscardTemplate. The keyword must be the token last read.
bool ParCTemplate(PAR* ppar, unsigned char* st)
{
    TokPos posKeyword = ppar->posLast;
    if (!ppar->FNextToken(st))
        return false;
    // A second parameter list, as in "template<class T> template<class U>", is skipped and the
    // first stays pending. Without "<", as in "template class A<int>;", the token goes back and
    // the rest is read as an expression statement.
    if (!FIsChar(st, '<') || ParCTemplatePending(ppar)) {
        if (FIsChar(st, '<'))
            return ppar->FSkipToMatching('<', '>', 50, nullptr, 0);
        ppar->BackUp(1);
        return ParCExpressionStatement(ppar, st);
    }
    ParCDiscardTemplate(ppar);
    Tgl* ptgl = ppar->ptglScope;
    // The entry spans from the keyword; its name position is the "<".
    TokPos posAngle = ppar->posLast;
    int row = AddEntry(ppar, 40, "{template}", posKeyword, posAngle, posAngle, 0);
    if (row < 0)
        return ppar->Raise(szParseInternal) != 0;
    PtgleAt(ptgl, row)->flags |= fTgleHidden;
    uint32_t id = PtgleAt(ptgl, row)->id;
    const int depth0 = ppar->depth;
    if (!ParPushScope(ppar, row)) {
        TglDeleteEntry(ptgl, RowOfId(ptgl, id));
        return ppar->Raise(szParseInternal) != 0;
    }
    intptr_t ctxSaved = ParCParamContext(ppar);
    // Context 4 makes ">" the end of the declarator list. It is not one of FParamCtx's contexts,
    // so "..." is not taken as a variable argument list here. Context and angleMode are put back
    // before fOk is looked at, so a failed list leaves them as they were.
    ParCParamContext(ppar) = 4;
    ppar->angleMode++;
    uint32_t grf = 0;
    bool fOk = ParCDeclaratorList(ppar, -1, false, false, &grf) && ppar->FNextIsChar('>');
    ppar->angleMode--;
    ParCParamContext(ppar) = ctxSaved;
    Tgl* ptglParams = ppar->ptglScope;
    if (fOk) {
        for (int i = 0; i < CTgle(ptglParams); ++i) {
            Tgle* pe = PtgleAt(ptglParams, i);
            // ParCDeclarator gave these entries the type of a variable or member, depending on
            // where the template stands. They are turned into template parameters here, before
            // their scope is closed.
            pe->tt = 41;
            pe->flags |= fTgleLocal;
        }
    }
    // Scopes that the parameter list may have left open are closed first, down to the one pushed
    // above. Only then does ParPopScope close that one, and the depth is depth0 again.
    ParDiscardToDepth(ppar, depth0 + 1);
    ParPopScope(ppar);
    int r = RowOfId(ptgl, id);
    // The entry is looked up by id and removed on failure, so that a half-read parameter list
    // cannot count as pending for the next declaration.
    if (!fOk) {
        if (r >= 0)
            TglDeleteEntry(ptgl, r);
        return false;
    }
    ParCSetTemplateList(ppar, ptgl);
    ParCSetCount(ppar, parcTemplates, ParCCount(ppar, parcTemplates) + 1);
    return true;
}

// ---- The function recogniser ----

namespace {

// A name written as a macro's is: capitals, digits and "_", two characters at least.
bool FMacroLikeName(const char* sz)
{
    bool fCapital = false;
    int cch = 0;
    for (const char* p = sz; *p; ++p, ++cch) {
        if (*p >= 'A' && *p <= 'Z')
            fCapital = true;
        else if (!(*p >= '0' && *p <= '9') && *p != '_')
            return false;
    }
    return fCapital && cch >= 2;
}

// Words before a declaration's type that are no part of it.
bool FSpecifierWord(const char* sz)
{
    static const char* const rgsz[] = {"static", "extern", "inline", "virtual", "explicit", "friend", "constexpr",
                                       "consteval", "mutable", "const", "volatile", "register", "thread_local",
                                       "typedef", "__inline", "__forceinline"};
    for (const char* szWord : rgsz)
        if (strcmp(sz, szWord) == 0)
            return true;
    return false;
}

// The recogniser's states. It starts in fdNames, goes through fdFirstParam to fdParams at the "(",
// and to fdAfter at the matching ")". From there a ":" leads to fdInit, and a token it has no rule
// for leads to fdTrailing.
enum { fdNames, fdSpecial, fdFirstParam, fdParams, fdAfter, fdInit, fdTrailing };

// Splits the gathered name at its last separator into szQual and szName: "A::B::f" gives "A.B" and
// "f". A "." counts when there is no "::" at all. False means that nothing follows the separator.
bool FSplitName(ParCFuncDecl* pfd)
{
    char* sz = pfd->szName;
    char* pSplit = nullptr;
    int cchSep = 0;
    for (char* p = sz; *p; ++p) {
        if (p[0] == ':' && p[1] == ':') {
            pSplit = p;
            cchSep = 2;
            ++p;
        }
    }
    if (!pSplit) {
        pSplit = strrchr(sz, '.');
        cchSep = 1;
    }
    if (pSplit) {
        *pSplit = 0;
        CopySzCut(pfd->szQual, sizeof pfd->szQual, sz);
        ColonsToDotsIn(pfd->szQual);
        // The rest is moved to the front of the same buffer. Source and target can overlap, so
        // memmove is required, and the + 1 takes the terminator along.
        memmove(sz, pSplit + cchSep, strlen(pSplit + cchSep) + 1);
    }
    return sz[0] != 0;
}

}  // namespace

namespace {

// Tries to read a function declaration, definition or call from the current position and fills
// *pfd with its names, positions and entry type. Returning false means "not a function" as well as
// a real error, which szError tells apart. The position is then wherever reading stopped, so the
// caller has to set it back.
bool FFunctionDeclAttempt(PAR* ppar, ParCFuncDecl* pfd)
{
    memset(pfd, 0, sizeof *pfd);
    const int ilang = ppar->ilang;
    unsigned char st[257];
    pfd->tt = 0;
    // In language 20 a function needs the word "function". Anything else with an argument list
    // starts out as 13 with the type "void", the form of a call.
    if (ilang == 20 && !ppar->FPeekIs("function")) {
        pfd->tt = 13;
        strcpy(pfd->szRet, "void");
    }
    const bool fDirectives = FLangIn(ilang, {1, 3, 12});
    if (fDirectives)
        ppar->BeginSkipDirectives();
    // The many returns below would each have to end the skipping of directives. The destructor
    // does it for all of them.
    struct DirGuard {
        PAR* p;
        bool f;
        ~DirGuard() { if (f) p->EndSkipDirectives(); }
    } guard{ppar, fDirectives};
    // Three places are told apart: file or namespace level, inside a class, and the rest, which is
    // mostly statements in a body. In the last, "name(...)" is usually a call, so the rules are
    // stricter there.
    const bool fInFunction = !FParAtNamespaceLevel(ppar) && !FParInClass(ppar);
    const bool fInClass = FParInClass(ppar);
    int state = fdNames;
    bool fHaveStart = false;
    bool fContainerKw = false;
    int depthParen = 0;
    int32_t lnRParen = 0;
    // For a C# lambda inside the list: where its parameters start.
    TokPos rgposParen[64];
    TokPos posPrevParams = {};
    bool fPrevParams = false;
    // Whether a type stands before the name read last and before the one before it: "int n_
    // GUARDED_BY(mu_)" is a member with an attribute macro, "static Status DUMP(x)" a function.
    bool fTypeBeforeName = false, fTypeBeforeRet = false;
    for (;;) {
        if (!ppar->FNextToken(st))
            return false;
        if (!fHaveStart) {
            pfd->posStart = ppar->posLast;
            fHaveStart = true;
        }
        const bool fStr = ppar->kind == tokkString;
        switch (state) {
        case fdNames:
            if (!fStr && (FName(st) || FIs(st, "::"))) {
                // A word such as "struct" before a return type is passed over but remembered,
                // because just then may a "{...}" stand among the names, and it is skipped as the
                // type's body.
                if (TypeOfContainerKeyword(ppar, st) >= 0) {
                    fContainerKw = true;
                    break;
                }
                ppar->BackUp(1);
                char szQ[256];
                TokPos posA, posB;
                bool fTpl = false;
                if (FIs(st, "::")) {
                    // A name from the global scope.
                    ppar->FNextToken(st);
                    if (!ParCQualifiedName(ppar, szQ, &posA, &posB, &fTpl, false))
                        return false;
                } else if (!ParCQualifiedName(ppar, szQ, &posA, &posB, &fTpl, false)) {
                    return false;
                }
                // C#: an indexer "this[...]".
                if (ilang == 14 && pfd->szName[0] && ppar->FPeekIs("[") &&
                    (strcmp(szQ, "this") == 0 || (strlen(szQ) > 5 && strcmp(szQ + strlen(szQ) - 5, ".this") == 0))) {
                    // The name read before "this" is the indexer's type. What stands before
                    // ".this" is kept, so "int this[int i]" gets the name "[]" and "int
                    // IFoo.this[int i]" gets "IFoo[]". The brackets are its parameter list, so
                    // reading goes on as after a ")".
                    CopySzCut(pfd->szRet, sizeof pfd->szRet, pfd->szName);
                    char szIdx[256];
                    CopySzCut(szIdx, sizeof szIdx, szQ);
                    char* pDot = strrchr(szIdx, '.');
                    if (pDot)
                        *pDot = 0;
                    else
                        szIdx[0] = 0;
                    pfd->posName = posB;
                    while (ppar->FPeekIs("[")) {
                        ppar->FNextToken(st);
                        if (!ppar->FSkipToMatching('[', ']', 50, nullptr, 0))
                            return false;
                        strncat(szIdx, "[]", 255 - strlen(szIdx));
                    }
                    CopySzCut(pfd->szName, sizeof pfd->szName, szIdx);
                    pfd->tt = 45;
                    pfd->cchName = std::max(0, ppar->pos.ich - posB.ich);
                    pfd->posRParen = ppar->posLast;
                    lnRParen = ppar->posLast.ln;
                    state = fdAfter;
                    break;
                }
                // Each new name pushes the one before it into szRet, so at the "(" the last two
                // names are the type and the function. For "int n_ GUARDED_BY(", fTypeBeforeRet is
                // true at the macro. For "static Status DUMP(" it is false, since "static" is a
                // specifier.
                fTypeBeforeRet = fTypeBeforeName;
                fTypeBeforeName = fTypeBeforeName || (pfd->szName[0] && !FSpecifierWord(pfd->szName));
                if (pfd->szName[0])
                    CopySzCut(pfd->szRet, sizeof pfd->szRet, pfd->szName);
                CopySzCut(pfd->szName, sizeof pfd->szName, szQ);
                pfd->posName = posB;
                pfd->cchName = std::max(0, ppar->pos.ich - posB.ich);
                // A length is the difference of two columns, which means nothing when the name
                // ends on another line than its last part began. 0 stands for "not known".
                if (ppar->pos.ln != posB.ln)
                    pfd->cchName = 0;
                break;
            }
            if (fStr)
                return false;
            if (FIsChar(st, '(')) {
                if (!pfd->szName[0])
                    return false;
                if (!pfd->szRet[0] && pfd->tt != 13 && false)
                    return false;
                // "int (name)(...)": a name in parentheses, which a function-like macro of that
                // name does not expand.
                const TokPos posParen = ppar->posLast;
                if (FLangIn(ilang, {1, 3}) && !fInFunction && fTypeBeforeRet && FMacroLikeName(pfd->szName)) {
                    // A declarator followed by a function-like macro ("GUARDED_BY(mu_)") before
                    // its end is a variable or member: the declarator reader takes it.
                    unsigned char stAfter[257];
                    if (!ppar->FSkipToMatching('(', ')', 50, nullptr, 0) ||
                        (ppar->FPeekToken(stAfter) && ppar->kind != tokkString &&
                         (FIsChar(stAfter, ';') || FIsChar(stAfter, ',') || FIsChar(stAfter, '='))))
                        return false;
                    // The look-ahead went past the whole group. Reading the "(" again restores
                    // both the position and posLast, which the steps below rely on.
                    ppar->SetPos(posParen);
                    ppar->FNextToken(st);
                }
                if (FLangIn(ilang, {1, 3, 12, 21}) && !fInFunction) {
                    unsigned char stName[257], stClose[257], stOpen[257];
                    int cRead = 0;
                    // cRead counts the tokens actually read, since each "++cRead" runs only after
                    // its FNextToken succeeded. That is the number to put back when the pattern
                    // fails halfway. Inside a function the form is not tried, because there it may
                    // be a call.
                    bool fName = ppar->FNextToken(stName) && ++cRead && FName(stName) && ppar->kind != tokkString;
                    const TokPos posInner = ppar->posLast;
                    const int32_t ichInnerEnd = ppar->pos.ich;
                    if (fName && ppar->FNextToken(stClose) && ++cRead && FIsChar(stClose, ')') &&
                        ppar->FNextToken(stOpen) && ++cRead && FIsChar(stOpen, '(')) {
                        CopySzCut(pfd->szRet, sizeof pfd->szRet, pfd->szName);
                        CopySzCut(pfd->szName, sizeof pfd->szName, Sz(stName));
                        pfd->posName = posInner;
                        pfd->cchName = std::max(0, ichInnerEnd - posInner.ich);
                    } else if (cRead > 0) {
                        ppar->BackUp(cRead);
                        // BackUp moves the reading position, but posLParen is taken from posLast
                        // below. Without this line it would be the position of a token inside the
                        // parentheses.
                        ppar->posLast = posParen;
                    }
                }
                if (!FSplitName(pfd))
                    return false;
                pfd->posLParen = ppar->posLast;
                pfd->fParen = true;
                depthParen = 1;
                state = fdFirstParam;
                break;
            }
            // Brackets among the names, such as an array type's "[]", are passed over whole.
            if (FIsChar(st, '[')) {
                if (!ppar->FSkipToMatching('[', ']', 50, nullptr, 0))
                    return false;
                break;
            }
            if (FIsChar(st, '<') && FLangIn(ilang, {1, 3, 7, 12, 14})) {
                // With a name already read, "<" is either a comparison or the arguments of a
                // specialisation such as "template<> void f<int>()". A pending template decides
                // which. In language 3 ParCQualifiedName has already taken a "<" directly behind a
                // name.
                if (FCLike(ppar) && pfd->szName[0]) {
                    // Explicit arguments of a specialisation.
                    if (!ParCTemplatePending(ppar))
                        return false;
                    if (!ppar->FSkipToMatching('<', '>', 10, nullptr, 0))
                        return false;
                    break;
                }
                if (!ppar->FSkipToMatching('<', '>', 10, nullptr, 0))
                    return false;
                break;
            }
            if (FIsChar(st, '{') && fContainerKw) {
                if (!ppar->FSkipBlock())
                    return false;
                break;
            }
            if (FStopToken(ppar, st))
                return false;
            // Catches an operator with "=" in its second place, such as "*=" or "<=", which
            // FStopToken lets through because of its first character.
            if (st[0] >= 1 && (st[1] == '=' || (st[0] >= 2 && st[2] == '=')))
                return false;
            break;
        case fdFirstParam:
            // A first parameter marked "this" belongs to an extension method. The token after it
            // is kept as the type it extends: "F(this string s)" gives "string".
            if (ilang == 14 && FIs(st, "this")) {
                unsigned char stT[257];
                if (ppar->FPeekToken(stT))
                    CopySzCut(pfd->szExtType, sizeof pfd->szExtType, Sz(stT));
            }
            state = fdParams;
            [[fallthrough]];
        case fdParams: {
            if (fStr) {
                fPrevParams = false;
                break;
            }
            const TokPos posTok = ppar->posLast;
            // fPrevParams holds for a single token. It says that the token just before was a ")"
            // or a name that could be a lambda's parameters, so it is read here and cleared before
            // this token is looked at.
            const bool fPrevWas = fPrevParams;
            fPrevParams = false;
            if (FIsChar(st, '(')) {
                // The opening position of each nested group is kept under the depth it opens from.
                // In "f((a, b) => a)" the inner "(" is stored at index 1 and depth becomes 2. Its
                // ")" reads index 1 back, and the "=>" after it starts a lambda there. Groups
                // nested too deeply for the array are counted but not stored.
                if (depthParen < 64)
                    rgposParen[depthParen] = posTok;
                ++depthParen;
            } else if (ilang == 14 && FIs(st, "=>") && fPrevWas) {
                if (!ParCLambda(ppar, posPrevParams))
                    return false;
            } else if (ilang == 14 && FIs(st, "delegate") && ppar->FPeekIs("(")) {
                if (!ParCDelegate(ppar, "{delegate_%d}", false))
                    return false;
            } else if ((ilang == 13 || ilang == 20) && FIs(st, "function")) {
                if (!ParCFunctionExpr(ppar, "{anon_function_%d}"))
                    return false;
            } else if (ilang == 3 && FIsChar(st, '[')) {
                // A lambda; otherwise the "[" is an ordinary token.
                if (!ParCCppLambda(ppar, st)) {
                    // An interruption must reach the caller. Any other failure just means that
                    // this was no lambda, so the error is cleared and reading resumes behind the
                    // "[".
                    if (ppar->szError == szTokInterrupted)
                        return false;
                    ppar->szError = nullptr;
                    ppar->SetPos(posTok);
                    ppar->FNextToken(st);
                }
            } else if (FIsChar(st, ')')) {
                if (depthParen >= 2 && depthParen <= 64) {
                    posPrevParams = rgposParen[depthParen - 1];
                    fPrevParams = true;
                }
                if (--depthParen == 0) {
                    pfd->posRParen = ppar->posLast;
                    lnRParen = ppar->posLast.ln;
                    // A second "(" right after the list, as in "f(a)(b)", calls the result of the
                    // first call. That is no declaration.
                    if (ppar->FPeekIs("("))
                        return false;
                    state = fdAfter;
                }
            } else if (FIsChar(st, '!') || (fInFunction && FIsChar(st, ';'))) {
                return false;
            } else if (ilang == 7 && FIs(st, "new")) {
                // An argument that may be an anonymous class.
                const TokPos posNew = ppar->posLast;
                char szT[256];
                TokPos a, b;
                if (ParCQualifiedName(ppar, szT, &a, &b, nullptr, false)) {
                    if (ppar->FPeekIs("<")) {
                        ppar->FNextToken(st);
                        if (!ppar->FSkipToMatching('<', '>', 50, nullptr, 0))
                            return false;
                    }
                    if (ppar->FPeekIs("(") && !ParCAnonClass(ppar, posNew.ln, posNew.ich))
                        return false;
                }
            } else if (FIsChar(st, '{') || FIsChar(st, '[')) {
                // Other braced groups inside the list (initializers) are passed over whole.
                char chClose = st[1] == '{' ? '}' : ']';
                if (!ppar->FSkipToMatching(static_cast<char>(st[1]), chClose, 50, nullptr, 0))
                    return false;
            } else if (ilang == 14 && FName(st)) {
                posPrevParams = posTok;
                fPrevParams = true;
            }
            break;
        }
        case fdAfter:
        case fdInit:
        case fdTrailing:
            if (state == fdAfter && !fStr) {
                // "= 0", "= delete" and "= default" are accepted inside a class and mark the
                // member as declared without a body (36). Any other "=" here makes the statement
                // something else, such as an assignment to a call's result.
                if (FIsChar(st, '=')) {
                    unsigned char stV[257];
                    if (!fInClass || !ppar->FNextToken(stV) ||
                        !(FIs(stV, "0") || FIs(stV, "delete") || FIs(stV, "default")))
                        return false;
                    pfd->tt = 36;
                    break;
                }
                // Comparing five characters accepts longer words that begin the same way. "const =
                // 0" is handled at once, so that the "=" does not have to pass the test above as a
                // separate token.
                if (st[0] >= 5 && memcmp(st + 1, "const", 5) == 0) {
                    if (ppar->FPeekIs("=")) {
                        unsigned char stV[257];
                        ppar->FNextToken(stV);
                        if (!ppar->FNextToken(stV) || !FIs(stV, "0"))
                            return false;
                        pfd->tt = 36;
                    }
                    break;
                }
                if ((st[0] >= 8 && memcmp(st + 1, "volatile", 8) == 0) ||
                    (st[0] >= 8 && memcmp(st + 1, "override", 8) == 0) ||
                    (st[0] >= 5 && memcmp(st + 1, "final", 5) == 0))
                    break;
                if (ilang == 14 && FIs(st, "where")) {
                    if (!ppar->FSkipToChar('{'))
                        return false;
                    // The constraints are passed over as far as the body. The "{" is still unread,
                    // so the next turn meets it in the usual place.
                    break;
                }
                if (ilang == 20 && FIs(st, "use")) {
                    if (!ppar->FSkipOptionalParenGroup())
                        return false;
                    break;
                }
                if (ilang == 20 && FIsChar(st, ':')) {
                    char szT[256];
                    TokPos a, b;
                    ParCQualifiedName(ppar, szT, &a, &b, nullptr, false);
                    break;
                }
                if ((ilang == 7 || ilang == 14) && FIsChar(st, '[')) {
                    if (!ppar->FSkipToMatching('[', ']', 50, nullptr, 0))
                        return false;
                    break;
                }
                if (ilang == 7 && FIs(st, "default")) {
                    ppar->FNextToken(st);
                    break;
                }
                if (ilang == 7 && FIs(st, "throws")) {
                    for (;;) {
                        char szT[256];
                        TokPos a, b;
                        if (!ParCQualifiedName(ppar, szT, &a, &b, nullptr, false))
                            break;
                        // The "{" or ";" after the last name is the declaration's own.
                        if (!ppar->FPeekIs(","))
                            break;
                        ppar->FNextToken(st);
                    }
                    break;
                }
                if (FLangIn(ilang, {1, 3, 12}) && (FIs(st, "throw") || FIs(st, "raise"))) {
                    if (!ppar->FSkipOptionalParenGroup())
                        return false;
                    break;
                }
                if (FLangIn(ilang, {1, 3, 12}) && FIs(st, "noexcept")) {
                    if (!ppar->FSkipOptionalParenGroup())
                        return false;
                    break;
                }
                if (FLangIn(ilang, {1, 3, 12}) && FIs(st, "try")) {
                    // The body may be followed by a "catch" block that is part of the function.
                    // The flag makes the body's branch below look for it.
                    pfd->fTry = true;
                    break;
                }
                if (FIsChar(st, ':') && ilang != 20) {
                    state = fdInit;
                    break;
                }
            }
            // A ";" ends a declaration without a body, and a call looks just the same. After ":"
            // it cannot be a constructor's initializer list, so the attempt fails. In language 13
            // a "." ends it too, as in "f(x).g()", where more calls follow.
            if (!fStr && (FIsChar(st, ';') || (ilang == 13 && FIsChar(st, '.') && state != fdInit))) {
                if (state == fdInit)
                    return false;
                // A qualified name or an earlier 36 makes it a member's declaration (36). An
                // indexer stays 45, and the rest is 13, a plain prototype or a call.
                pfd->tt = pfd->szQual[0] || pfd->tt == 36 ? 36 : (pfd->tt == 45 ? 45 : 13);
                pfd->posEnd = PosAfterLast(ppar);
                return true;
            }
            if (!fStr && FIsChar(st, '{')) {
                pfd->posLBrace = ppar->posLast;
                pfd->fBody = true;
                // At namespace or class level the body is skipped now and read later by
                // ParCFunctionAt, once the entry exists. Elsewhere reading stops behind the "{",
                // and FRecordFunction decides how to read the rest.
                if (FParAtNamespaceLevel(ppar) || fInClass) {
                    if (!ParCSkipBody(ppar)) {
                        // Interruption and waiting typing are tested before the error is cleared
                        // below. Otherwise a stopped parse would be recorded as a function with
                        // unmatched braces.
                        if (ppar->szError == szTokInterrupted)
                            return false;
                        if ((ppar->grf & ftokInterruptCheck) && pfnParCTypingWaiting()) {
                            ppar->FailDueToTyping();
                            return false;
                        }
                        ParCLinesSkipped(ppar) += pfd->posLBrace.ln - pfd->posStart.ln + 1;
                        if (ParCLinesSkipped(ppar) > std::max<intptr_t>(ClnDoc(ppar) / 2, 3000)) {
                            ppar->Raise(szParseTooComplex);
                            ppar->szError = szParseTooComplex;
                            return false;
                        }
                        ppar->szError = nullptr;
                        ErcClear();
                        pfd->fBodyUnmatched = true;
                        pfd->posBodyEnd = pfd->posEnd = {pfd->posLBrace.ln + 1, 0, ppar->pos.pdoc, 0};
                        ppar->SetPos(pfd->posEnd);
                    } else {
                        pfd->posBodyEnd = pfd->posEnd = ppar->pos;
                        if (pfd->fTry && ppar->FPeekIs("catch")) {
                            ppar->FNextToken(st);
                            if (!ppar->FSkipOptionalParenGroup() || !ppar->FNextIsChar('{'))
                                return false;
                            pfd->posCatchBrace = ppar->posLast;
                            if (!ppar->FSkipBlock())
                                return false;
                            pfd->posCatchEnd = pfd->posEnd = ppar->pos;
                        }
                    }
                } else {
                    pfd->posEnd = ppar->pos;
                }
                // The body shows that this is a definition: 13 becomes 0, a plain function, and 36
                // becomes 11, a member. "A::f() {}" is a member too, because of its qualifier. An
                // indexer's 45 is left alone.
                if (pfd->tt == 13)
                    pfd->tt = 0;
                else if (pfd->tt == 36)
                    pfd->tt = 11;
                if (pfd->szQual[0] && pfd->tt == 0)
                    pfd->tt = 11;
                return true;
            }
            if (state == fdInit) {
                if (ppar->posLast.ln - lnRParen > 300 || FIsChar(st, '}'))
                    return false;
                // In "A() : n_{1} {" the first "{" follows a name and is an initializer, so it is
                // skipped whole. The second follows a closing bracket and starts the body. Without
                // this the initializer would be taken for the body.
                if (FName(st) && ppar->FPeekIs("{")) {
                    ppar->FNextToken(st);
                    if (!ppar->FSkipToMatching('{', '}', 1000, nullptr, 0))
                        return false;
                }
                break;
            }
            // Tokens without a rule of their own are tolerated up to the "{" or ";". In "auto f()
            // -> int {" the "->" switches the state, "int" passes and "{" starts the body. The
            // rules for "const", "= 0" and the like no longer apply from here on, and the limit of
            // 50 lines stops a runaway search.
            state = fdTrailing;
            if (ppar->posLast.ln - lnRParen > 50)
                return false;
            if (!fStr && (FIsChar(st, '}') || FIsChar(st, ':') || FIsChar(st, '!') || FIsChar(st, '=')))
                return false;
            if (fStr && st[1] == '"')
                return false;
            break;
        default:
            return false;
        }
    }
}

}  // namespace

bool ParCFunctionDecl(PAR* ppar, ParCFuncDecl* pfd)
{
    // What the list's lambdas added goes with a failed attempt, since the statement is read
    // again, and with a function whose parameters are read again; a call keeps it.
    Tgl* ptgl = ppar->ptglScope;
    // The list's state before the attempt. Rolling back to iBefore removes just what the attempt
    // added, and the row count tells whether there is anything to remove.
    const int iBefore = ptgl ? ptgl->iLastAdded : 0;
    const int cBefore = CTgle(ptgl);
    const bool fOk = FFunctionDeclAttempt(ppar, pfd);
    // Entries are kept in language 7, for a call in a function, and for a call at file level in
    // languages 13 and 20. FRecordFunction does not read the arguments of those calls again, so
    // the entries made here would be lost for good.
    bool fKeep = ppar->ilang == 7;
    if (fOk && (pfd->tt == 13 || pfd->tt == 36)) {
        const bool fNs = FParAtNamespaceLevel(ppar);
        fKeep = fKeep || (!fNs && !FParInClass(ppar)) || (fNs && (ppar->ilang == 13 || ppar->ilang == 20));
    }
    // The scope is compared first: iBefore means something for this list alone, so if the attempt
    // ended in another scope nothing is rolled back.
    if (!fKeep && ptgl && ppar->ptglScope == ptgl && CTgle(ptgl) > cBefore)
        TglRollBack(ptgl, iBefore);
    return fOk;
}

// ---- Reading a function ----

bool ParCFunction(PAR* ppar, int row, bool fParams, bool fTyped, bool fBody, const ParCFuncDecl* pfd)
{
    Tgl* ptglList = ppar->ptglScope;
    if (row < 0 || row >= CTgle(ptglList))
        return false;
    // Entries added while the function is read can shift its row, so the id is kept and the row is
    // looked up from it before each later use.
    const uint32_t id = PtgleAt(ptglList, row)->id;
    const int tt = PtgleAt(ptglList, row)->tt;
    const uint32_t c1Saved = ppar->metrics.c1;
    const int depth0 = ppar->depth;
    unsigned char st[257];
    if (!ParPushScope(ppar, row))
        return ppar->Raise(szParseInternal) != 0;
    TglEnterLocal();
    bool fLocal = true;
    // Local mode has to be left exactly once, whichever way the method ends. The flag makes a
    // second call do nothing.
    auto leaveLocal = [&]() {
        if (fLocal) {
            TglLeaveLocal();
            fLocal = false;
        }
    };
    bool fOk = true;
    int cParams = 0;
    if (fParams) {
        bool fAt = pfd && pfd->fParen ? FReadAt(ppar, pfd->posLParen, st)
                                      : (ppar->FSkipToChar('(') && ppar->FNextToken(st));
        if (fAt && FIsChar(st, '(')) {
            intptr_t ctxSaved = ParCParamContext(ppar);
            ParCParamContext(ppar) = 1;
            uint32_t grf = 0;
            bool fList = ParCDeclaratorList(ppar, -1, fTyped, false, &grf);
            ParCParamContext(ppar) = ctxSaved;
            // A list that cannot be read but sets no error costs the function its parameters, not
            // its entry. ParCDeclaratorList has removed what it added, and the rest is passed over
            // to the closing ")".
            if (!fList && !ppar->szError)
                fList = ppar->FSkipToMatching('(', ')', 50, nullptr, 0);
            else if (fList)
                ppar->FNextIsChar(')');
            if (!fList) {
                fOk = false;
            } else {
                Tgl* ptglParams = ppar->ptglScope;
                for (int i = 0; i < CTgle(ptglParams); ++i) {
                    Tgle* pe = PtgleAt(ptglParams, i);
                    // The scope also holds the function's own declared type (52), which was added
                    // before the parameters, and theirs hang one level lower. The rest become
                    // parameters (32), whatever type ParCDeclarator gave them.
                    if (pe->tt != 52 && pe->tt != 58) {
                        pe->tt = 32;
                        ++cParams;
                    }
                }
                // 255 stands for a variable number of arguments, which is why a real count is
                // capped at the same value.
                if (grf & fParCVarargs)
                    cParams = 255;
                int r = RowOfId(ptglList, id);
                if (r >= 0)
                    PtgleAt(ptglList, r)->parserA = static_cast<uint32_t>(std::min(cParams, 255));
            }
        }
    }
    // Prototypes, and callers that want the parameters alone, finish here. Scope and local mode
    // are closed as at the method's normal end.
    if (fOk && (tt == 13 || tt == 36 || !fBody)) {
        leaveLocal();
        ParPopScope(ppar);
        ppar->metrics.c1 = c1Saved;
        return true;
    }
    if (fOk) {
        bool fAt = pfd && pfd->fBody ? FReadAt(ppar, pfd->posLBrace, st)
                                     : (ppar->FSkipToChar('{') && ppar->FNextToken(st));
        fOk = fAt && FIsChar(st, '{');
        if (fOk) {
            TokPos posEnd = {};
            const TokPos* pposEndSaved = ParCEndPos(ppar);
            // A body whose braces do not match has no "}" of its own to stop at, so a fixed end
            // position is set for the block's reader. The other bodies go through ParCCheckBody
            // instead.
            if (pfd && pfd->fBodyUnmatched) {
                // The body ends where the declaration was cut: the line after its "{".
                posEnd = pfd->posBodyEnd;
                ParCSetEndPos(ppar, &posEnd);
            } else {
                ParCCheckBody(ppar);
            }
            ParMetrics saved;
            // Each function counts from zero. A nested function's counts go to its own entry, and
            // restoring afterwards lets the outer function continue with the numbers it had.
            ParSaveResetMetrics(ppar, &saved);
            fOk = ParCBlock(ppar, st);
            // posCatchBrace was zeroed with the rest of the declaration, so a set pdoc means that
            // a "catch" block was found. It is read in the same scope, and its counts are added to
            // the function's.
            if (fOk && pfd && pfd->fTry && pfd->posCatchBrace.pdoc) {
                fOk = FReadAt(ppar, pfd->posCatchBrace, st) && ParCBlock(ppar, st);
            }
            // The end position is a pointer to the local posEnd. It has to be put back before that
            // variable goes, also when the body failed.
            ParCSetEndPos(ppar, pposEndSaved);
            if (fOk) {
                int r = RowOfId(ptglList, id);
                if (r >= 0) {
                    Tgle* pe = PtgleAt(ptglList, r);
                    ParStoreMetrics(ppar, pe->metrics);
                    // The first metrics slot is filled last, as the packed word replaces whatever
                    // ParStoreMetrics put there.
                    pe->metrics[0] = ParCMetricsWord(ppar);
                }
            }
            ParRestoreMetrics(ppar, &saved);
        }
    }
    leaveLocal();
    if (!fOk) {
        // depth0 was taken before the function's scope was pushed, so this closes that scope along
        // with any left open inside it. ParPopScope must not follow.
        ParDiscardToDepth(ppar, depth0);
        ppar->metrics.c1 = c1Saved;
        return false;
    }
    ParPopScope(ppar);
    ppar->metrics.c1 = c1Saved;
    return true;
}

// Reads a function whose end is already known, then returns to where the parser stood.
// ParCFunctionDecl has gone past the body by then, so the statement loop continues behind the
// function. After a failure the new error is kept, and after a success the earlier one is put
// back.
bool ParCFunctionAt(PAR* ppar, int row, bool fParams, const ParCFuncDecl* pfd)
{
    Tgle* pe = PtgleAt(ppar->ptglScope, row);
    TokPos posSaved = ppar->pos;
    const char* szErrSaved = ppar->szError;
    ppar->SetPos({pe->lnFirst, pe->ichFirst, ppar->pos.pdoc, 0});
    unsigned char st[257];
    bool fOk = ppar->FNextToken(st) &&
               ParCFunction(ppar, row, fParams, FTypedLang(ppar->ilang), true, pfd);
    const char* sz = ppar->szError;
    ppar->SetPos(posSaved);
    ppar->szError = fOk ? szErrSaved : sz;
    return fOk;
}

// ---- Declarators ----

namespace {

char ChTerminator(PAR* ppar)
{
    // The parameter context decides which character closes a declarator list: ")" for parameters,
    // ">" for template parameters, ":" in context 7 and ";" for plain declarations.
    switch (ParCParamContext(ppar)) {
    case 1: return ')';
    case 7: return ':';
    case 4: return '>';
    default: return ';';
    }
}

bool FParamCtx(PAR* ppar)
{
    intptr_t c = ParCParamContext(ppar);
    return c == 1 || c == 3 || c == 7;
}

bool FEndsDeclarator(PAR* ppar, const unsigned char* st, char chTerm)
{
    if (st[0] != 1 || ppar->kind == tokkString)
        return false;
    char ch = static_cast<char>(st[1]);
    if (ch == ',' || ch == ';' || ch == chTerm)
        return true;
    intptr_t c = ParCParamContext(ppar);
    // Contexts 3 and 7 have another terminator but may also stand inside parentheses, so there a
    // ")" ends the declarator as well.
    return ch == ')' && (c == 3 || c == 7);
}

// Words that qualify a declared type without being it.
bool FModifierWord(const unsigned char* st)
{
    // These words are passed over before names are shifted. In "int const x" a "const" read as a
    // name would push "int" out, and the declared type would come out as "const".
    static const char* const rgsz[] = {"const", "volatile", "static", "register", "mutable", "constexpr", "inline",
                                       "final", "readonly", "ref", "out", "in", "params", "this", "struct", "class",
                                       "union", "enum", "typename"};
    for (const char* sz : rgsz)
        if (FIs(st, sz))
            return true;
    return false;
}

// Set when a declarator was a C# property: its accessors end the declarator list.
bool fPropertyRead = false;

// The position of the typedef keyword being read (nested reads save and restore it).
TokPos posTypedefKeyword = {};

}  // namespace

// Reads one variable, member, parameter or typedef and adds its entry. The name read last is the
// declarator's own and the one before it is its type. It stops before "," or the terminator,
// leaving that to ParCDeclaratorList, and *pfConsumed tells whether any token was read.
bool ParCDeclarator(PAR* ppar, const Tgle* peInline, char chTerm, bool fTyped, bool* pfConsumed)
{
    *pfConsumed = false;
    const int ilang = ppar->ilang;
    // Where the declarator stands fixes its entry type: 4 in a typedef, 46 in an event, 17 in a
    // class and 5 otherwise. A qualifier or "extern" can still change the 5 below.
    int tt = ParCCount(ppar, parcTypedef) > 0 ? 4 : ParCCount(ppar, parcEvent) > 0 ? 46 : FParInClass(ppar) ? 17 : 5;
    char szType[256] = "", szName[256] = "", szInit[256] = "";
    TokPos posName = {}, posFirst = {};
    int cchName = 0;
    bool fHaveFirst = false, fPtrInParen = false, fInit = false;
    int depthParen = 0;
    unsigned char st[257];
    for (int cTurns = 0; cTurns < 1000; ++cTurns) {
        if (!ppar->FNextToken(st)) {
            if (ppar->szError == szTokEof && szName[0])
                FClearEof(ppar);
            else
                return false;
            break;
        }
        if (!fHaveFirst) {
            posFirst = ppar->posLast;
            fHaveFirst = true;
        }
        *pfConsumed = true;
        const bool fStr = ppar->kind == tokkString;
        // Terminators count outside parentheses alone, so the "," in a nested group does not cut
        // the declarator. This test precedes all others, as a ")" or ">" may be the very end of
        // the list.
        if (depthParen == 0 && FEndsDeclarator(ppar, st, chTerm)) {
            ppar->BackUp(1);
            break;
        }
        if (fStr)
            continue;
        if (depthParen == 0 && (FIsChar(st, '=') || (FCLike(ppar) && FIsChar(st, '{') && ilang == 3 && szName[0]))) {
            // The scanner needs to see a "{" itself, so it goes back. An "=" is already done with.
            if (FIsChar(st, '{'))
                ppar->BackUp(1);
            if (!ParCScanInitializer(ppar, chTerm, szInit, sizeof szInit, szType))
                return false;
            fInit = true;
            break;
        }
        if (FCLike(ppar) && (FIs(st, "__gc") || FIs(st, "__nogc") || FIs(st, "__pin") || FIsChar(st, '^')))
            continue;
        if (FCLike(ppar) && ParseOpts().fMicrochipC && (FIs(st, "__at") || FIs(st, "__section"))) {
            if (!ppar->FSkipOptionalParenGroup())
                return false;
            continue;
        }
        if (ilang == 21 && FIs(st, "@property")) {
            if (!ppar->FSkipOptionalParenGroup())
                return false;
            continue;
        }
        if (ilang == 3 && FIs(st, "..."))
            continue;
        if (FName(st) && FModifierWord(st))
            continue;
        if (FName(st)) {
            // "int n_ GUARDED_BY(mu_)": a function-like macro after the declarator is no name of it.
            if (FCLike(ppar) && depthParen == 0 && szName[0] && szType[0] && FMacroLikeName(Sz(st)) &&
                ppar->FPeekIs("(")) {
                ppar->FNextToken(st);
                if (!ppar->FSkipToMatching('(', ')', 50, nullptr, 0))
                    return false;
                continue;
            }
            ppar->BackUp(1);
            char szQ[256];
            TokPos a, b;
            if (!ParCQualifiedName(ppar, szQ, &a, &b, nullptr, false))
                return false;
            // The same shift as in the function recogniser: for "unsigned long n" the type ends up
            // as "long" and the name as "n".
            if (szName[0])
                CopySzCut(szType, sizeof szType, szName);
            CopySzCut(szName, sizeof szName, szQ);
            posName = b;
            cchName = ppar->pos.ln == b.ln ? std::max(0, ppar->pos.ich - b.ich) : 0;
            continue;
        }
        // Traced for "int (*pfn)(int)": "int" is read as the name, and the "(" before "*" opens a
        // group. The "*" makes "int" the type and clears the name, "pfn" becomes the name, and
        // after ")" the parameter list is skipped.
        if (FIsChar(st, '(')) {
            if (szName[0] && !fPtrInParen && depthParen == 0 && !ppar->FPeekIs("*") && !ppar->FPeekIs("&") &&
                !ppar->FPeekIs("^")) {
                // Constructor arguments: "Foo x(1, 2)".
                if (!ppar->FSkipToMatching('(', ')', 50, szInit, sizeof szInit))
                    return false;
                continue;
            }
            ++depthParen;
            continue;
        }
        if (FIsChar(st, ')')) {
            if (depthParen == 0)
                return false;
            if (--depthParen == 0 && fPtrInParen && ppar->FPeekIs("(")) {
                ppar->FNextToken(st);
                if (!ppar->FSkipToMatching('(', ')', 50, nullptr, 0))
                    return false;
                while (ppar->FPeekIs("mutable") || ppar->FPeekIs("constexpr") || ppar->FPeekIs("const") ||
                       ppar->FPeekIs("noexcept"))
                    ppar->FNextToken(st);
            }
            continue;
        }
        if (depthParen > 0 && (FIsChar(st, '*') || FIsChar(st, '&') || FIsChar(st, '^'))) {
            fPtrInParen = true;
            szType[0] = 0;
            if (szName[0])
                CopySzCut(szType, sizeof szType, szName);
            szName[0] = 0;
            continue;
        }
        if (FIsChar(st, '[')) {
            if (!ppar->FSkipToMatching('[', ']', 500, nullptr, 0))
                return false;
            continue;
        }
        if (FIsChar(st, ':')) {
            // A bit-field width.
            ppar->FNextToken(st);
            continue;
        }
        if (FIsChar(st, '<') && FLangIn(ilang, {1, 3, 7, 14})) {
            if (!ppar->FSkipToMatching('<', '>', 50, nullptr, 0))
                return false;
            continue;
        }
        if (FIsChar(st, '{')) {
            if (ilang == 14 && FParInClass(ppar) && szName[0]) {
                // A property: its accessors are read by the statements' reader.
                int row = AddEntry(ppar, 44, szName, posName, ppar->pos, posName, cchName);
                // The flag tells ParCDeclaratorList that no "," or ";" follows. Without it the
                // list would look for a terminator and fail.
                fPropertyRead = true;   // the accessors end the statement
                return ParCCsAccessors(ppar, row, szType);
            }
            return false;
        }
        if (FIsChar(st, '}'))
            return false;
        if (FIsChar(st, '@') && ppar->FPeekToken(st) && st[0] && st[1] >= '0' && st[1] <= '9') {
            ppar->FNextToken(st);
            continue;
        }
        // "*", "&", "::", "?" and the like belong to the type.
    }
    // In a parameter list a declarator without a name is accepted and adds nothing. Elsewhere it
    // fails once something was read.
    if (!szName[0]) {
        if (!FParamCtx(ppar))
            return !*pfConsumed;
        return true;
    }
    if (!szType[0]) {
        // In a typed language a single name is a type. As a parameter, "void f(int)", it is
        // accepted without an entry, and elsewhere it means that this is no declaration. Untyped
        // callers treat the single name as the variable.
        if (fTyped) {
            if (FParamCtx(ppar))
                return true;   // a type without a name
            return false;
        }
    }
    // The name's qualifier.
    char szQual[256] = "";
    char* pSplit = nullptr;
    for (char* p = szName; *p; ++p)
        if (*p == '.' || (p[0] == ':' && p[1] == ':'))
            pSplit = p;
    if (pSplit) {
        bool fColons = *pSplit == ':';
        *pSplit = 0;
        CopySzCut(szQual, sizeof szQual, szName);
        ColonsToDotsIn(szQual);
        memmove(szName, pSplit + (fColons ? 2 : 1), strlen(pSplit + (fColons ? 2 : 1)) + 1);
        // "int A::n" defines a member although it stands outside the class. This runs before the
        // "extern" test, so a qualified name does not become 53.
        if (tt == 5)
            tt = 17;
    }
    if (tt == 5 && (ParCDeclFlags(ppar) & fParCExtern))
        tt = 53;
    // A typedef's entry begins at its keyword, so that it covers the whole declaration. Others
    // begin at their name, since several declarators may share one type.
    TokPos posStart = tt == 4 && posTypedefKeyword.pdoc ? posTypedefKeyword : posName;
    Tgl* ptgl = ppar->ptglScope;
    int row = AddEntry(ppar, tt, szName, posStart, ppar->pos, posName, cchName);
    if (row < 0)
        return ppar->Raise(szParseInternal) != 0;
    (void)posFirst;
    if (peInline) {
        // For "struct {...} a, b" each variable gets a hidden copy of the struct's entry below it.
        // The copy gives up the pointers, because the original keeps owning what they point to.
        Tgle e = *peInline;
        e.child = nullptr;
        e.pinfo = nullptr;
        e.srl = nullptr;
        e.istr = 0xFFFF;
        e.tt = 22;
        e.flags |= fTgleHidden;
        Tgl* ptglChild = TglChildList(ptgl, row);
        if (!ptglChild || !TglInsertEntry(ptglChild, &e))
            return ppar->Raise(szParseInternal) != 0;
    } else if ((FParamCtx(ppar) && szType[0]) || strcmp(szType, "auto") == 0 ||
               (ilang == 14 && strcmp(szType, "var") == 0)) {
        if (!ParCSetDeclaredType(ppar, szType, ptgl, row, fInit ? szInit : nullptr))
            return ppar->Raise(szParseInternal) != 0;
    }
    if (szQual[0])
        ParCQualifierPlaceholder(ppar, ptgl, row, szQual);
    // A class variable of language 20 is written with "$" where it is declared. A hidden entry
    // without it is added, so "$count" can also be found as "count", and its child keeps the full
    // name. A lone "$" has no such second name.
    if (ilang == 20 && szName[0] == '$' && FParInClass(ppar) && szName[1]) {
        Tgle* pe = PtgleAt(ptgl, row);
        uint32_t id = pe->id;
        TokPos p = posName;
        if (TglAddSymbol(ptgl, 54, szName + 1, 0, p.ln, p.ich, p.ln, p.ich, p.ln, p.ich, true)) {
            int ra = ptgl->iLastAdded;
            PtgleAt(ptgl, ra)->flags |= fTgleHidden;
            TglAddInChild(ptgl, ra, 55, szName, p.ln, p.ich, p.ln, p.ich, p.ln, p.ich, false);
        }
        (void)id;
    }
    return true;
}

// Reads declarators separated by "," up to the context's terminator, which stays unread for the
// caller. On failure the entries added to this list are rolled back, so the caller can try another
// reading of the same text.
bool ParCDeclaratorList(PAR* ppar, int rowInline, bool fTyped, bool fSingle, uint32_t* pgrf)
{
    *pgrf = 0;
    Tgl* ptgl = ppar->ptglScope;
    const int iBefore = ptgl->iLastAdded;
    const int cBefore = CTgle(ptgl);
    const char chTerm = ChTerminator(ppar);
    Tgle eInline;
    const Tgle* peInline = nullptr;
    if (rowInline >= 0 && rowInline < CTgle(ptgl)) {
        // The inline type's entry is copied, not pointed to, because adding the first declarator
        // to the same list may move the entries.
        eInline = *PtgleAt(ptgl, rowInline);
        peInline = &eInline;
    }
    auto fail = [&]() {
        if (CTgle(ptgl) > cBefore)
            TglRollBack(ptgl, iBefore);
        return false;
    };
    unsigned char st[257];
    if (!ppar->FPeekToken(st))
        return false;
    // "(void)" is an empty list. In "(void* p)" the word is a type, so it goes back and is read as
    // part of the first parameter.
    if (ParCParamContext(ppar) == 1 && FIs(st, "void")) {
        ppar->FNextToken(st);
        if (ppar->FPeekIs(")"))
            return true;
        ppar->BackUp(1);
    }
    if (FIsChar(st, chTerm) || (FParamCtx(ppar) && FIsChar(st, ')')))
        return true;
    for (int cTurns = 0; cTurns < 1000; ++cTurns) {
        if (FParamCtx(ppar) && ppar->FPeekIs("...")) {
            ppar->FNextToken(st);
            *pgrf |= fParCVarargs;
        } else {
            bool fConsumed = false;
            fPropertyRead = false;
            if (!ParCDeclarator(ppar, peInline, chTerm, fTyped, &fConsumed))
                return fail();
            // A turn that read nothing would repeat unchanged, so it counts as a failure.
            if (!fConsumed)
                return fail();
            if (fPropertyRead) {
                fPropertyRead = false;
                return true;
            }
        }
        if (!ppar->FNextToken(st)) {
            if (FClearEof(ppar))
                return true;
            return fail();
        }
        if (FIsChar(st, ',') && !fSingle)
            continue;
        // With fSingle a "," arrives here and ends the list like the terminator. It is put back,
        // so the caller sees what ended it.
        if (FEndsDeclarator(ppar, st, chTerm)) {
            ppar->BackUp(1);
            return true;
        }
        // What can still begin or continue a declarator is put back and read in another turn.
        // Anything else shows that this was no declaration.
        if (st[0] && !FName(st) && !FIsChar(st, '&') && !FIsChar(st, '*') && !FIsChar(st, '[') && !FIs(st, "::"))
            return fail();
        ppar->BackUp(1);
    }
    return fail();
}

// Adds the parameters straight to the current list, without a scope of their own. *pc is the
// growth of the list, or 255 with "...", and stays 0 on failure.
bool ParCParamList(PAR* ppar, bool fTyped, int* pc)
{
    *pc = 0;
    Tgl* ptgl = ppar->ptglScope;
    int cBefore = CTgle(ptgl);
    intptr_t ctxSaved = ParCParamContext(ppar);
    ParCParamContext(ppar) = 1;
    TglEnterLocal();
    uint32_t grf = 0;
    bool fOk = ParCDeclaratorList(ppar, -1, fTyped, false, &grf);
    TglLeaveLocal();
    ParCParamContext(ppar) = ctxSaved;
    if (!fOk)
        return false;
    *pc = (grf & fParCVarargs) ? 255 : CTgle(ptgl) - cBefore;
    return true;
}

// While the count is above zero, ParCDeclarator makes typedef entries (4). It is a count and not a
// flag because typedefs can nest through ParCContainer. Count and keyword position are put back on
// failure as well.
bool ParCTypedef(PAR* ppar, unsigned char* st)
{
    TokPos posSaved = posTypedefKeyword;
    posTypedefKeyword = ppar->posLast;
    ParCSetCount(ppar, parcTypedef, ParCCount(ppar, parcTypedef) + 1);
    bool fOk = ppar->FNextToken(st);
    if (fOk && FIs(st, "const"))
        fOk = ppar->FNextToken(st);
    if (fOk) {
        int tt = TypeOfContainerKeyword(ppar, st);
        if (tt >= 0) {
            if (ppar->ilang == 12 && tt == 18)
                tt = 39;
            fOk = ParCContainer(ppar, st, tt);
        } else {
            ppar->BackUp(1);
            uint32_t grf = 0;
            fOk = ParCDeclaratorList(ppar, -1, false, false, &grf);
        }
    }
    ParCSetCount(ppar, parcTypedef, ParCCount(ppar, parcTypedef) - 1);
    posTypedefKeyword = posSaved;
    return fOk;
}

// Works like ParCTypedef: the raised count makes ParCDeclarator give its entries type 46 while the
// list is read.
bool ParCEvent(PAR* ppar, unsigned char* /*st*/)
{
    ParCSetCount(ppar, parcEvent, ParCCount(ppar, parcEvent) + 1);
    uint32_t grf = 0;
    bool fOk = ParCDeclaratorList(ppar, -1, false, false, &grf);
    ParCSetCount(ppar, parcEvent, ParCCount(ppar, parcEvent) - 1);
    return fOk;
}

// ---- The default path of the statement loop ----

namespace {

// Records a recognised function; false on a stop.
bool FRecordFunction(PAR* ppar, unsigned char* st, ParCFuncDecl* pfd)
{
    const int ilang = ppar->ilang;
    const bool fPending = ParCTemplatePending(ppar);
    if (fPending) {
        // A pending template turns a definition into a template function (25) and moves its start
        // back to the "template" keyword. Prototypes keep their type but get the earlier start.
        if (pfd->tt == 0 || pfd->tt == 11)
            pfd->tt = 25;
        Tgl* ptglT = ParCTemplateList(ppar);
        int rowT = RowOfTemplate(ptglT);
        if (rowT >= 0) {
            Tgle* peT = PtgleAt(ptglT, rowT);
            pfd->posStart = {peT->lnFirst, peT->ichFirst, ppar->pos.pdoc, 0};
        }
    }
    const bool fProto = pfd->tt == 13 || pfd->tt == 36;
    Tgl* ptgl = ppar->ptglScope;
    int row = -1;
    bool fOk = true;
    // Adds the entry with its qualifier and declared type. Both add children, so the row is looked
    // up by id again after each step. The word "function" in the type's place is a keyword and no
    // type.
    auto add = [&](int tt) {
        row = AddEntry(ppar, tt, pfd->szName, pfd->posStart, pfd->posEnd, pfd->posName, pfd->cchName);
        if (row < 0)
            return false;
        uint32_t id = PtgleAt(ptgl, row)->id;
        ParCQualifierPlaceholder(ppar, ptgl, row, pfd->szQual);
        if (strcmp(pfd->szRet, "function") != 0)
            ParCSetDeclaredType(ppar, pfd->szRet, ptgl, RowOfId(ptgl, id), nullptr);
        row = RowOfId(ptgl, id);
        return row >= 0;
    };
    if (FParAtNamespaceLevel(ppar)) {
        // In these languages a "prototype" at file level is a call, so nothing is listed.
        if (fProto && (ilang == 13 || ilang == 20)) {
            ParCDiscardTemplate(ppar);
            return true;
        }
        if (!add(pfd->tt))
            return ppar->Raise(szParseInternal) != 0;
        uint32_t id = PtgleAt(ptgl, row)->id;
        fOk = ParCFunctionAt(ppar, row, true, pfd);
        row = RowOfId(ptgl, id);
    } else if (FParInClass(ppar)) {
        if (pfd->tt == 0)
            pfd->tt = 11;
        else if (pfd->tt == 13)
            pfd->tt = 36;
        if (!add(pfd->tt))
            return ppar->Raise(szParseInternal) != 0;
        uint32_t id = PtgleAt(ptgl, row)->id;
        if (pfd->tt == 45) {
            ppar->SetPos(pfd->posName);
            fOk = ParCIndexer(ppar, row);
        } else {
            fOk = ParCFunctionAt(ppar, row, true, pfd);
        }
        row = RowOfId(ptgl, id);
    } else {
        const int ttScope = ParScopeType(ppar);
        const bool fFunctionLike = FParInFunction(ppar);
        // In a function "Widget w(4);" reads like a prototype with return type "Widget", but it is
        // a variable (5). "f(4);" has no type before its name and falls through to the call below.
        if (fFunctionLike && FCLike(ppar) && pfd->tt == 13 && pfd->szRet[0] && strcmp(pfd->szRet, "extern") != 0 &&
            strcmp(pfd->szRet, "void") != 0 && !pfd->szQual[0]) {
            // A local object constructed with arguments.
            row = AddEntry(ppar, 5, pfd->szName, pfd->posName, pfd->posEnd, pfd->posName, pfd->cchName);
            if (row < 0)
                return ppar->Raise(szParseInternal) != 0;
            ParCSetDeclaredType(ppar, pfd->szRet, ptgl, row, nullptr);
        } else if (fProto) {
            // A call.
        } else if (((ilang == 13 || ilang == 7) && fFunctionLike) ||
                   (ilang == 14 && pfd->tt == 0 && (ttScope == 44 || ttScope == 45))) {
            int tt = ilang == 14 ? 11 : pfd->tt;
            if (!add(tt))
                return ppar->Raise(szParseInternal) != 0;
            uint32_t id = PtgleAt(ptgl, row)->id;
            // The body was not skipped: read it from its "{" on and end the entry after it.
            fOk = ParCFunction(ppar, row, true, FTypedLang(ilang), false, pfd);
            if (fOk && FReadAt(ppar, pfd->posLBrace, st)) {
                ParCFuncDecl fd = *pfd;
                // The second call gets no parameters to read, just the "{" to start from. A copy
                // is changed, so the caller's declaration stays as recognised.
                fd.fParen = false;
                fd.fBody = true;
                int r = RowOfId(ptgl, id);
                fOk = r >= 0 && ParCFunction(ppar, r, false, false, true, &fd);
                // ParCFunction restores nothing here: the body is read from where it starts.
                if (fOk && (r = RowOfId(ptgl, id)) >= 0) {
                    Tgle* pe = PtgleAt(ptgl, r);
                    pe->lnLast = ppar->pos.ln;
                    pe->ichLast = ppar->pos.ich;
                    pe->cln = std::max(1, pe->lnLast - pe->lnFirst + (pe->ichLast ? 1 : 0));
                }
            }
            row = RowOfId(ptgl, id);
        } else {
            // A definition below file level reads as a plain block.
            ppar->SetPos(pfd->posEnd);
            fOk = ParCBlockScope(ppar, st, "{block}", 31, pfd->posStart);
            if (fOk) {
                Tgle* pe = TglLastAdded(ptgl);
                if (pe && pe->tt == 31)
                    pe->flags |= fTgleHidden;
            }
            row = -1;
        }
    }
    // Pending is tested again because reading the function may have changed the template state. A
    // template that finds no entry to belong to is dropped, so that the next declaration cannot
    // inherit it.
    if (row >= 0 && fPending && ParCTemplatePending(ppar))
        ParCAttachTemplate(ppar, row);
    else
        ParCDiscardTemplate(ppar);
    return fOk;
}

}  // namespace

namespace {

// The declaration a statement tries is kept for the next statement: a 1 KB block taken and
// freed at every statement made the heap give its end pages back and fault them in again.
thread_local ParCFuncDecl* pfdSpare;

// While one holder has the spare block, pfdSpare is null, so a statement nested in a function's
// body gets a block of its own. The first to finish leaves its block as the spare and later ones
// delete theirs. A reused block still has old contents, which FFunctionDeclAttempt zeroes.
struct FuncDeclHold {
    ParCFuncDecl* pfd;
    FuncDeclHold() : pfd(pfdSpare ? pfdSpare : new ParCFuncDecl) { pfdSpare = nullptr; }
    ~FuncDeclHold()
    {
        if (!pfdSpare)
            pfdSpare = pfd;
        else
            delete pfd;
    }
};

}  // namespace

constexpr int32_t clnSubscriptMax = 10;   // lines a subscript of a statement's first name may take

// Decides what a statement without a keyword of its own is, by trying one reading after another
// from posStmt: assignment, function, label or lone name, then a declarator list. Each attempt
// begins by setting the position back. What nothing accepts becomes an expression statement or is
// skipped whole.
bool ParCDeclarationStatement(PAR* ppar, unsigned char* st, const TokPos& posStmt)
{
    const int ilang = ppar->ilang;
    // 1. An assignment, a stream output, or a name stepped up or down ("n++", "a[i]--"): no
    // declarator has subscripts right after a type's name, nor a step after its own.
    ppar->SetPos(posStmt);
    {
        char sz[256];
        TokPos a, b;
        if (ParCQualifiedName(ppar, sz, &a, &b, nullptr, true)) {
            unsigned char stNext[257];
            bool fNext = ppar->FNextToken(stNext);
            // Subscripts are stepped over to see the operator behind them, so "a[i][j] += 2" is
            // recognised by its "+=". The line limit keeps an unmatched "[" from costing a long
            // search on each statement.
            while (fNext && ppar->kind != tokkString && FIsChar(stNext, '[') &&
                   ppar->FSkipToMatching('[', ']', clnSubscriptMax, nullptr, 0))
                fNext = ppar->FNextToken(stNext);
            if (fNext && ppar->kind != tokkString && stNext[0] &&
                (stNext[1] == '=' || (stNext[0] >= 2 && stNext[2] == '=') || FIs(stNext, "<<") ||
                 FIs(stNext, "++") || FIs(stNext, "--"))) {
                ParCDiscardTemplate(ppar);
                return ParCExpressionStatement(ppar, stNext);
            }
        }
    }
    // 3. A function declaration or definition.
    ppar->SetPos(posStmt);
    {
        // The holder's block ends before the other readings are tried, so its memory is back as
        // the spare when they run. During FRecordFunction it is still held, as the declaration is
        // in use.
        FuncDeclHold hold;
        if (!hold.pfd)
            return ppar->Raise(szParseInternal) != 0;
        if (ParCFunctionDecl(ppar, hold.pfd))
            return FRecordFunction(ppar, st, hold.pfd);
    }
    const char* sz = ppar->szError;
    // These errors stop the whole parse and are passed on. Others mean that this was no function,
    // so they are cleared and the statement is read again from its start.
    if (sz == szTokInterrupted || sz == szParseTooComplex || sz == szTokTyping)
        return false;
    ppar->szError = nullptr;
    ErcClear();
    ppar->SetPos(posStmt);
    if (!ppar->FNextToken(st))
        return false;
    // 5. "friend".
    if (FIs(st, "friend")) {
        ParCDiscardTemplate(ppar);
        return ParCExpressionStatement(ppar, st);
    }
    // 6. A name, then what follows it.
    ppar->BackUp(1);
    char szName[256];
    TokPos a, b;
    if (FIs(st, "::"))
        ppar->FNextToken(st);
    if (!ParCQualifiedName(ppar, szName, &a, &b, nullptr, false)) {
        ParCDiscardTemplate(ppar);
        return ParCExpressionStatement(ppar, st);
    }
    unsigned char stNext[257];
    if (!ppar->FPeekToken(stNext)) {
        ParCDiscardTemplate(ppar);
        return FClearEof(ppar);
    }
    // A lone name with ";" in a class declares nothing. Its first token is listed as a reference
    // (22), and then the statement is read from the start as an expression.
    if (FIsChar(stNext, ';') && FCLike(ppar) && FParInClass(ppar)) {
        ParCDiscardTemplate(ppar);
        unsigned char stFirst[257];
        if (ppar->FReadTokenAt(posStmt, stFirst))
            ParAddSymbol(ppar, posStmt.ln, posStmt.ich, posStmt.ln, posStmt.ich + stFirst[0], posStmt.ln, posStmt.ich,
                         22, Sz(stFirst));
        ppar->SetPos(posStmt);
        ppar->FNextToken(st);
        return ParCExpressionStatement(ppar, st);
    }
    // Within a class "name:" is not a label, and in language 12 the colon is not read as one at
    // all.
    if (FIsChar(stNext, ':') && ilang != 12 && !FParInClass(ppar)) {
        ParCDiscardTemplate(ppar);
        return ParCLabel(ppar, st, posStmt);
    }
    // The statement ends at a brace without a ";". The brace stays unread for the block around it,
    // which needs it to find its own end.
    if (FIsChar(stNext, '}') || (FIsChar(stNext, '{') && ppar->depth > 0)) {
        ParCDiscardTemplate(ppar);
        return true;
    }
    // "p->m(...)": a member access, which no declarator starts with.
    if (FIs(stNext, "->")) {
        ParCDiscardTemplate(ppar);
        ppar->SetPos(posStmt);
        ppar->FNextToken(st);
        return ParCExpressionStatement(ppar, st);
    }
    // A declarator list from the statement's start.
    ppar->SetPos(posStmt);
    // The template's parameters go before the list is read, as ParCDeclaratorList never attaches
    // them. Its entry would otherwise stay hidden in the same list.
    ParCDiscardTemplate(ppar);
    uint32_t grf = 0;
    if (ParCDeclaratorList(ppar, -1, false, false, &grf))
        return true;
    // A failure without an error has already rolled back its entries, so another reading is still
    // possible.
    if (ppar->szError)
        return false;
    ppar->SetPos(posStmt);
    ppar->FNextToken(st);
    // Outside functions C has no expression statements: what is left is a construct not read,
    // and it costs this statement only, even when it has a body.
    if (FLangIn(ilang, {1, 3, 12, 21}) && (FParAtNamespaceLevel(ppar) || FParInClass(ppar)))
        return ParCSkipWholeStatement(ppar, st);
    return ParCExpressionStatement(ppar, st);
}

// Fills in the parameters and locals of one function that is already listed, by running a parser
// of its own from the entry's first position. No declaration record is passed, so ParCFunction
// finds the "(" and "{" itself.
bool ParCFunctionLocals(Doc* pdoc, Tgl* ptgl, int irow, bool fInterrupt)
{
    Tgle* pe = PtgleAt(ptgl, irow);
    if (!pe)
        return false;
    // Read again from scratch; the declared type stays.
    if (Tgl* ptglOld = pe->child; FTglChild(ptglOld)) {
        // Deleting from the end keeps the rows still to be visited in place. Children left from an
        // earlier run would otherwise be listed twice.
        for (int i = CTgle(ptglOld) - 1; i >= 0; --i)
            if (PtgleAt(ptglOld, i)->tt != 52)
                TglDeleteEntry(ptglOld, i);
    }
    PAR* ppar = PparNew(pdoc, ptgl, pe->lnFirst, pe->ichFirst, -1, 0, TglDepth(ptgl), fInterrupt);
    if (!ppar)
        return false;
    // The parser's directive entries are in the file's list, which stays; those of the
    // language's own directive pass were in the function's list, and are listed there again.
    const bool fDirectivePass = FLangCPreprocessor(ppar->ilang);
    ppar->fFileListKept = true;
    // The entry's child list may be a new one after this call, so it is fetched again below before
    // directives are added to it. The parser is freed first, as it is no longer needed for that.
    bool fOk = ParCFunction(ppar, irow, true, FTypedLang(ppar->ilang), true, nullptr);
    FreePar(ppar);
    if (fOk && fDirectivePass)
        if (const Tgle* peNew = PtgleAt(ptgl, irow); peNew && FTglChild(peNew->child))
            fOk = FAddCDirectiveSymbols(ptgl, pdoc, peNew->lnFirst, peNew->lnLast, fInterrupt);
    return fOk;
}
