// parccont.cpp: C-family containers (classes, structures, unions, interfaces, enumerations) with
// their bases and enumerators, namespaces, using, IDL blocks and the members' own parse.
#include "lang/parc.h"
#include "lang/parcread.h"
#include "doc/doc.h"
#include "lang/ctoken.h"
#include "lang/langbase.h"
#include "lang/langmac.h"
#include "project/project.h"
#include "shell/config.h"
#include "symbols/tgl.h"
#include "toolbox/erc.h"
#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// A token buffer holds a length byte, the text and a closing zero, hence 257 bytes for at most 255
// characters. The text can therefore be used as a C string from st + 1.
const char* Sz(const unsigned char* st) { return reinterpret_cast<const char*>(st + 1); }
// Enumerations (7) are left out on purpose: their enumerators are read by list readers of their
// own, and they have no base list for ParCBaseList to read.
bool FClassLike(int tt) { return tt == 2 || tt == 3 || tt == 10 || tt == 18 || tt == 26 || tt == 39; }
// Decides whether a pending template header may belong to the declaration being read. An
// enumeration fails the test, so ParCContainer discards the header before reading it.
bool FContainerType(int tt) { return FClassLike(tt) || tt == 21 || tt == 27; }

// A budget for the skips of one reader, restored on every way out.
struct Budget {
    // The reader must outlive the object, because the destructor calls it once more.
    PAR* ppar;
    int32_t clnOld;
    // SetLineBudget hands back the budget in force until then. Nested budgets therefore unwind in
    // reverse order, each one putting back the value its enclosing block had set.
    Budget(PAR* p, int32_t cln) : ppar(p), clnOld(p->SetLineBudget(cln)) {}
    ~Budget() { ppar->SetLineBudget(clnOld); }
};

bool FReservedWord(PAR* ppar, const char* sz)
{
    return FLangIsReservedWord(ppar->ilang, sz);
}

// The document's path made a name: relative to its project's source root, every ".", "/", ":"
// and "\" as "_", at most cchMax characters.
void PathAsName(PAR* ppar, char* szOut, int cchMax)
{
    // The closing zero comes on top of cchMax, so szOut needs cchMax + 1 bytes. With cchMax 69,
    // "src/a.cpp" becomes "src_a_cpp", and a longer path simply loses its tail.
    char szPath[256];
    GetDocPath(ppar->pos.pdoc, szPath);
    // A document with a negative project index keeps the path as GetDocPath gave it, so its name
    // is built from that.
    if (ppar->pos.pdoc && ppar->pos.pdoc->iproj >= 0)
        MakeProjRelativePath(ppar->pos.pdoc->iproj, szPath);
    int cch = 0;
    for (const char* p = szPath; *p && cch < cchMax; ++p) {
        char ch = *p;
        szOut[cch++] = ch == '.' || ch == '/' || ch == ':' || ch == '\\' ? '_' : ch;
    }
    szOut[cch] = 0;
}

// Moves a C structure declared inside another scope to the innermost enclosing function-like,
// property or code-block entry's list, or to the file-level list; a PHP class to the file-level
// list.
void MoveCStructure(PAR* ppar, uint32_t id)
{
    Tgl* ptgl = ppar->ptglScope;
    if (ppar->ilang == 20 && ptgl->parent) {
        // A PHP class declared in a function or block still belongs to the file.
        int row = TglRowOfId(ptgl, id);
        // The reader's document list comes first; the root reached from the current list is the
        // fallback when there is none.
        Tgl* ptglFile = ppar->ptglDoc ? ppar->ptglDoc : TglRoot(ptgl);
        if (row >= 0 && PtgleAt(ptgl, row)->tt == 10 && ptglFile != ptgl)
            TglTransferEntry(ptgl, row, ptglFile);
        return;
    }
    if (ppar->ilang != 1 || !ptgl->parent)
        return;
    // The walk starts with the current list itself. If that list already belongs to a function,
    // property or block, it stops at once and the structure stays put. For a structure inside a
    // structure inside a function, it passes the outer structure's list and stops at the
    // function's.
    Tgl* ptglTo = ptgl;
    while (ptglTo->parent) {
        const Tgle* pe = TglParentEntry(ptglTo);
        if (pe && (FTtInTtm(ttmFunctionLike, pe->tt) || pe->tt == 44 || pe->tt == 31))
            break;
        ptglTo = ptglTo->parent;
    }
    if (ptglTo == ptgl)
        return;
    // Entries are found by id, not by a remembered row, since inserting or moving other entries
    // can shift the rows.
    int row = TglRowOfId(ptgl, id);
    if (row >= 0)
        TglTransferEntry(ptgl, row, ptglTo);
}

// Copies a container's members into the current list, synthetic flag cleared.
void HoistMembers(PAR* ppar, uint32_t id)
{
    Tgl* ptgl = ppar->ptglScope;
    int row = TglRowOfId(ptgl, id);
    if (row < 0)
        return;
    // The member list is fetched once, before the first insertion: the inserts go into the outer
    // list, where the container's own row may then change.
    Tgl* ptglMembers = PtgleAt(ptgl, row)->child;
    if (!FTglChild(ptglMembers))
        return;
    for (int i = 0; i < CTgle(ptglMembers); ++i) {
        // The entry is copied by value, so the pointers that came along must be cleared. Otherwise
        // the copy and the original member would both refer to the same child list and attached
        // data.
        Tgle e = *PtgleAt(ptglMembers, i);
        e.child = nullptr;
        e.pinfo = nullptr;
        e.srl = nullptr;
        e.istr = 0xFFFF;
        e.flags &= ~fTgleHidden;
        TglInsertEntry(ptgl, &e);
    }
}

// A qualified name of parts and "::" or "." separators, angle-bracket groups left unread.
bool FReadPlainName(PAR* ppar, char* szName, TokPos* pposA, TokPos* pposB)
{
    unsigned char st[257];
    szName[0] = 0;
    // A quoted string is refused even if its text looks like a name. On failure the token is put
    // back, so the caller can try another reading from the same place.
    if (!ppar->FNextToken(st) || !FName(st) || ppar->kind == tokkString) {
        ppar->BackUp(1);
        return false;
    }
    *pposA = *pposB = ppar->posLast;
    CopySzCut(szName, 256, Sz(st));
    for (;;) {
        // The end of the text after at least one part is a normal end of the name, so the end
        // state is cleared and the name counts as read.
        if (!ppar->FNextToken(st)) {
            FClearEof(ppar);
            return true;
        }
        // The token that ends the name goes back to the reader; callers peek for "<" or "=" right
        // after this call.
        if (!(FIs(st, "::") || FIsChar(st, '.'))) {
            ppar->BackUp(1);
            return true;
        }
        unsigned char stPart[257];
        // A separator with no name behind it does not belong to the name. Normally both tokens go
        // back, but at the end of the text there was no second token, so just the separator does.
        // For "A::{" the result is "A", and "::" is the next token.
        if (!ppar->FNextToken(stPart) || !FName(stPart)) {
            if (!FClearEof(ppar))
                ppar->BackUp(1);
            ppar->BackUp(1);
            return true;
        }
        *pposB = ppar->posLast;
        // The remaining room is passed to snprintf, so an overlong name is cut at 255 characters.
        // For "A::B" the first position stays at A and the second moves on to B.
        size_t cch = strlen(szName);
        snprintf(szName + cch, 256 - cch, "%s%s", Sz(st), Sz(stPart));
    }
}

// After a container's "}": no declarators when a ";" or the end of the input follows, nor in
// the languages whose containers never have them (read as declarators, the next member would be
// taken for a variable or a property).
bool FNoDeclarators(PAR* ppar)
{
    // These languages answer without looking at the next token, so whatever follows the "}" is
    // left to the caller as a new member.
    if (FLangIn(ppar->ilang, {7, 13, 14, 20}))
        return true;
    unsigned char st[257];
    if (!ppar->FPeekToken(st)) {
        FClearEof(ppar);
        return true;
    }
    // An empty token counts as the end of the input as well.
    return st[0] == 0 || FIsChar(st, ';');
}

// The declarators after a container; one that is not there leaves the position as it was.
bool FReadDeclarators(PAR* ppar, int rowInline)
{
    // Kept so that a failed attempt can be undone: the tokens after the "}" may be the next
    // declaration and not a declarator.
    TokPos posSaved = ppar->pos;
    uint32_t grf = 0;
    if (ParCDeclaratorList(ppar, rowInline, false, false, &grf))
        return true;
    // Two kinds of failure are told apart. One with an error text is passed on and stops the
    // caller; one without it just means there was no declarator list, so the position is put back
    // and the result is success.
    if (ppar->szError)
        return false;
    ppar->SetPos(posSaved);
    return true;
}

}  // namespace

int TypeOfContainerKeyword(PAR* ppar, const unsigned char* st)
{
    // In a language that ignores case, "CLASS" and "Class" give 10 just as "class" does; elsewhere
    // the spelling must match exactly.
    const bool fNoCase = !FLangCaseSensitive(ppar->ilang);
    auto is = [&](const char* sz) { return fNoCase ? FIsNoCase(st, sz) : FIs(st, sz); };
    if (is("class") || is("coclass"))
        return 10;
    if (is("struct"))
        return 2;
    if (is("union"))
        return 3;
    if (is("enum"))
        return 7;
    if (is("interface") || is("dispinterface"))
        return 18;
    // -1 means that the token is not a container keyword; it cannot be mistaken for a type, as
    // those returned above are positive.
    return -1;
}

bool ParCSkipBraces(PAR* ppar)
{
    // Called with the "{" already read; on success the position is just behind the matching "}",
    // which callers use as the end of the entry. Angle skipping is switched off because a "<" in a
    // body is usually a comparison. The old setting is put back on failure too.
    int cAngles = ppar->SetSkipAngles(0);
    bool fOk = ppar->FSkipBlock();
    ppar->SetSkipAngles(cAngles);
    return fOk;
}

bool ParCHeadName(PAR* ppar, char* szName, TokPos* pposStart, char* szQual, TokPos* pposName)
{
    // The caller passes the tokens read up to the "{" or ":" through the ring: read backwards.
    TokPos posSaved = ppar->pos;
    unsigned char st[257];
    szName[0] = szQual[0] = 0;
    const bool fColons = FLangIn(ppar->ilang, {1, 3, 12});
    // The first step back returns the "{" or ":" the caller stopped at, the second the token
    // before it, which is where the name should be.
    bool fOk = ppar->FPrevToken(st) && ppar->FPrevToken(st);
    // A modifier between the name and the delimiter is stepped over. For `class A::B final : C`
    // the steps give ":", "final" and then "B"; the loop below adds "A" as the qualifier, with the
    // start at A and the name position at B.
    if (fOk && fColons && (FIs(st, "final") || FIs(st, "abstract")))
        fOk = ppar->FPrevToken(st);
    if (fOk && FName(st) && ppar->kind != tokkString) {
        CopySzCut(szName, 256, Sz(st));
        *pposName = *pposStart = ppar->posLast;
        for (;;) {
            unsigned char stSep[257];
            TokPos posBefore = ppar->posLast;
            if (!ppar->FPrevToken(stSep))
                break;
            // The separator depends on the language, but the qualifier is always joined with ".",
            // the form used for names in the symbol lists.
            bool fSep = fColons ? FIs(stSep, "::") : FIsChar(stSep, '.');
            if (!fSep) {
                (void)posBefore;
                break;
            }
            unsigned char stPart[257];
            // A separator must have a name before it; without one the whole head is refused, even
            // though the last part was read.
            if (!ppar->FPrevToken(stPart) || !FName(stPart)) {
                fOk = false;
                break;
            }
            char szNew[256];
            // Parts arrive from right to left, so each new one goes in front: for A::B::C the
            // qualifier grows from "B" to "A.B".
            if (szQual[0])
                snprintf(szNew, sizeof szNew, "%s.%s", Sz(stPart), szQual);
            else
                CopySzCut(szNew, sizeof szNew, Sz(stPart));
            // A qualifier that would reach 254 characters stops growing and keeps the parts
            // nearest the name. This also keeps the copy below within the caller's 256 bytes.
            if (strlen(szNew) >= 254)
                break;
            strcpy(szQual, szNew);
            *pposStart = ppar->posLast;
        }
    } else {
        fOk = false;
    }
    // Reading back is just a look: the position is restored and an error met on the way is
    // dropped, so the caller can go on from the delimiter whatever the result.
    ppar->szError = nullptr;
    ppar->SetPos(posSaved);
    return fOk && szName[0];
}

bool ParCBaseList(PAR* ppar, const TokPos& posName)
{
    const int ilang = ppar->ilang;
    unsigned char st[257];
    // Starts over at the name: the first token read is the name itself, the second is whatever
    // follows it. On success the "{" is left unread, which ParCContainerBody relies on.
    ppar->SetPos(posName);
    if (!ppar->FNextToken(st) || !ppar->FNextToken(st))
        return false;
    // The type parameters of a generic stand between the name and the base list and are skipped as
    // one group.
    if ((ilang == 14 || ilang == 7) && FIsChar(st, '<')) {
        if (!ppar->FSkipToMatching('<', '>', 50, nullptr, 0) || !ppar->FNextToken(st))
            return false;
    }
    if ((ilang == 1 || ilang == 3) && (FIs(st, "abstract") || FIs(st, "final"))) {
        if (!ppar->FNextToken(st))
            return false;
    }
    if (FIsChar(st, '{')) {
        ppar->BackUp(1);
        return true;
    }
    // The word or sign that opens the base list differs by language. When something else follows
    // the name there are no bases to record, and the reader just moves up to the "{".
    bool fIntro = ilang == 7 ? (FIs(st, "extends") || FIs(st, "implements"))
                             : ilang == 20 ? FIs(st, "extends") : FIsChar(st, ':');
    if (!fIntro) {
        if (!ppar->FSkipToChar('{'))
            return false;
        return true;
    }
    Budget budget(ppar, 100);
    for (;;) {
        if (!ppar->FNextToken(st))
            return false;
        if (FIsChar(st, '{')) {
            ppar->BackUp(1);
            return true;
        }
        // Access words, commas and the list keywords only separate bases. Without this test a word
        // such as "public" would be recorded as a base.
        if (FIs(st, "virtual") || FIs(st, "public") || FIs(st, "private") || FIs(st, "protected") || FIsChar(st, ',') ||
            (ilang == 7 && (FIs(st, "implements") || FIs(st, "extends"))))
            continue;
        // Constraints after the bases name types that are not bases. The skip stops before the
        // "{", which the next turn of the loop puts back and takes as the end.
        if (ilang == 14 && FIs(st, "where")) {
            if (!ppar->FSkipToChar('{'))
                return false;
            continue;
        }
        // A leading "::" is dropped, so "::A" and "A" give the same base name. The name itself is
        // then put back for FReadPlainName to read from its first part.
        if (FName(st) || FIs(st, "::")) {
            if (!FName(st))
                ppar->FNextToken(st);
            ppar->BackUp(1);
            char szBase[256];
            TokPos posA, posB;
            // With angle skipping off, a "<" after the name reaches the test below as a token, so
            // the arguments can be collected.
            int cAngles = ppar->SetSkipAngles(0);
            bool fName = FReadPlainName(ppar, szBase, &posA, &posB);
            ppar->SetSkipAngles(cAngles);
            if (!fName)
                return false;
            char szB[256];
            CopySzCut(szB, sizeof szB, szBase);
            ColonsToDotsIn(szB);
            int row = AddEntry(ppar, 23, szB, posA, ppar->pos, posA, 0);
            if (row < 0)
                return ppar->Raise(szParseInternal) != 0;
            // The id is kept because the row is needed again after the arguments have been read.
            uint32_t id = PtgleAt(ppar->ptglScope, row)->id;
            if (ppar->FPeekIs("<")) {
                ppar->FNextToken(st);
                TokPos posAngle = ppar->posLast;
                if (ilang == 21) {
                    // A protocol list: each name a base.
                    ppar->angleMode++;
                    // The names go in as bases of their own, on the same level as the one before
                    // the "<"; the commas between them fail the name test and drop out.
                    while (ppar->FNextToken(st) && !FIsChar(st, '>'))
                        if (FName(st))
                            AddEntry(ppar, 23, Sz(st), ppar->posLast, ppar->pos, ppar->posLast, 0);
                    ppar->angleMode--;
                    continue;
                }
                // The arguments' token texts joined without blanks.
                char szArgs[260] = "";
                // The opening "<" has been read already, so counting starts at 1. For `Base<A,
                // Vec<B> >` the inner "<" raises it to 2, the first ">" brings it back to 1 and is
                // kept as text, and the last one ends the loop with "A,Vec<B>".
                int depth = 1;
                ppar->angleMode++;
                bool fClosed = false;
                while (ppar->FNextToken(st)) {
                    if (FIsChar(st, '<'))
                        ++depth;
                    else if (FIsChar(st, '>') && --depth == 0) {
                        fClosed = true;
                        break;
                    }
                    size_t cch = strlen(szArgs);
                    // At most 255 characters are collected. Further tokens add nothing but are
                    // still read, because the closing ">" has to be found.
                    size_t n = std::min<size_t>(st[0], 255 - cch);
                    memcpy(szArgs + cch, st + 1, n);
                    szArgs[cch + n] = 0;
                }
                ppar->angleMode--;
                if (!fClosed)
                    return false;
                // Only languages 1 and 3 keep the arguments, as a child of the base entry.
                // Elsewhere they were read just to get past them.
                if ((ilang == 1 || ilang == 3) && szArgs[0]) {
                    // 252 characters plus the three dots give 255, so a shortened text can be told
                    // from a complete one.
                    if (strlen(szArgs) > 252)
                        strcpy(szArgs + 252, "...");
                    ColonsToDotsIn(szArgs);
                    int r = TglRowOfId(ppar->ptglScope, id);
                    if (r >= 0)
                        TglAddInChild(ppar->ptglScope, r, 41, szArgs, posAngle.ln, posAngle.ich, ppar->pos.ln,
                                      ppar->pos.ich, posAngle.ln, posAngle.ich, true);
                }
            }
            continue;
        }
        // A bracket group that does not follow a base name carries no base and is skipped whole.
        if (FIsChar(st, '<')) {
            if (!ppar->FSkipToMatching('<', '>', 50, nullptr, 0))
                return false;
            continue;
        }
        // Anything else ends the list at the next "{".
        if (!ppar->FSkipToChar('{'))
            return false;
    }
}

bool ParCEnumList(PAR* ppar)
{
    // Called with the "{" already read; on success the "}" has been read as well. Callers that
    // hand the rest of the body to ParCBlock must therefore put it back first.
    Budget budget(ppar, 200);
    // Every way out of the loop is a break and not a return, so that EndSkipDirectives below
    // always runs.
    ppar->BeginSkipDirectives();
    unsigned char st[257];
    bool fOk = false;
    while (ppar->FNextToken(st)) {
        if (FIsChar(st, '}')) {
            fOk = true;
            break;
        }
        // Stray commas are passed over, so a list ending in "B, }" needs no special case.
        if (FIsChar(st, ','))
            continue;
        // A token that cannot start an enumerator ends the reading but not the parse: the rest is
        // skipped to the closing "}", and the enumerators found so far stay.
        if (!FName(st) || ppar->kind == tokkString) {
            fOk = ppar->FSkipToMatching('{', '}', 1000, nullptr, 0);
            break;
        }
        if (AddEntry(ppar, 12, Sz(st), ppar->posLast, ppar->pos, ppar->posLast, st[0]) < 0) {
            ppar->Raise(szParseInternal);
            break;
        }
        unsigned char stNext[257];
        if (!ppar->FNextToken(stNext))
            break;
        if (FIsChar(stNext, '=')) {
            // The value, to the next "," or "}" at depth 0.
            int depth = 0;
            // Only a "," or "}" outside brackets ends the value. In `A = F(1, 2), B` the comma
            // after 1 is at depth 1 and is ignored, the one after ")" is at depth 0 and ends it.
            bool fEnd = false;
            while (ppar->FNextToken(stNext)) {
                // Strings and longer tokens are passed first, so that a quoted "," or "}" is not
                // taken for the end of the value.
                if (ppar->kind == tokkString || stNext[0] != 1)
                    continue;
                char ch = static_cast<char>(stNext[1]);
                if (depth == 0 && (ch == ',' || ch == '}')) {
                    fEnd = true;
                    break;
                }
                if (ch == '(' || ch == '[' || ch == '{')
                    ++depth;
                else if (ch == ')' || ch == ']' || ch == '}')
                    --depth;
            }
            if (!fEnd)
                break;
        }
        // Here stNext is either the token right after the name or the one that ended the value, so
        // both cases share these tests.
        if (FIsChar(stNext, ','))
            continue;
        if (FIsChar(stNext, '}')) {
            fOk = true;
            break;
        }
        // Something unexpected after an enumerator: the rest of the list is given up, and success
        // depends only on finding the closing "}".
        fOk = ppar->FSkipToMatching('{', '}', 1000, nullptr, 0);
        break;
    }
    ppar->EndSkipDirectives();
    return fOk;
}

bool ParCJavaEnumList(PAR* ppar, unsigned char* st)
{
    // Leaves the reader inside the body: before the "}", or behind the ";" after which fields and
    // methods may follow. The caller can then skip or parse the rest of the block in the same way
    // for both.
    Budget budget(ppar, 1000);
    ppar->BeginSkipDirectives();
    bool fOk = false;
    while (ppar->FNextToken(st)) {
        if (FIsChar(st, '}')) {
            ppar->BackUp(1);
            fOk = true;
            break;
        }
        if (FIsChar(st, ';')) {
            fOk = true;
            break;
        }
        if (FIsChar(st, ','))
            continue;
        if (!FName(st)) {
            // After skipping the rest, the "}" is put back, so this way out leaves the reader
            // where a normal end of the list does.
            fOk = ppar->FSkipToMatching('{', '}', 1000, nullptr, 0);
            if (fOk)
                ppar->BackUp(1);
            break;
        }
        if (AddEntry(ppar, 12, Sz(st), ppar->posLast, ppar->pos, ppar->posLast, st[0]) < 0) {
            ppar->Raise(szParseInternal);
            break;
        }
        // A constant may have constructor arguments, then a body of its own, in that order. Both
        // are skipped, so names inside them do not become enumerators.
        if (ppar->FPeekIs("(")) {
            ppar->FNextToken(st);
            if (!ppar->FSkipToMatching('(', ')', 50, nullptr, 0))
                break;
        }
        if (ppar->FPeekIs("{")) {
            ppar->FNextToken(st);
            if (!ppar->FSkipToMatching('{', '}', 1000, nullptr, 0))
                break;
        }
        if (ppar->FPeekIs("=")) {
            ppar->FNextToken(st);
            while (ppar->FNextToken(st) && !FIsChar(st, ',') && !FIsChar(st, '}')) {
            }
            // The "," or "}" that ended the value goes back, so that the main loop handles it as
            // it does after a plain constant.
            ppar->BackUp(1);
        }
    }
    ppar->EndSkipDirectives();
    return fOk;
}

bool ParCCsEnum(PAR* ppar)
{
    Budget budget(ppar, 200);
    // Taken before the scope is opened, so that FEndScope knows the depth to which the reader has
    // to return.
    const int depth0 = ppar->depth;
    char szName[256];
    TokPos posA, posB;
    if (!ParCQualifiedName(ppar, szName, &posA, &posB, nullptr, false))
        return false;
    // Names are cut to 79 characters here, as in ParCContainer.
    szName[79] = 0;
    unsigned char st[257];
    if (!ppar->FNextToken(st))
        return false;
    // The underlying type is read only to get past it; no entry is made for it.
    if (FIsChar(st, ':')) {
        char szBase[256];
        TokPos a, b;
        ParCQualifiedName(ppar, szBase, &a, &b, nullptr, false);
        if (!ppar->FNextToken(st))
            return false;
    }
    if (!FIsChar(st, '{'))
        return false;
    // The scope is named by the last part alone: "A.Color" opens "Color", at the position of that
    // part.
    const char* pLast = strrchr(szName, '.');
    if (!ParPushNewScope(ppar, pLast ? pLast + 1 : szName, 7, posB.ln, posB.ich, ppar->pos.pdoc))
        return ppar->Raise(szParseInternal) != 0;
    // The scope is already open here, so the enumerators become children of the enumeration and
    // not entries beside it.
    bool fOk = ParCEnumList(ppar);
    return FEndScope(ppar, fOk, depth0);
}

bool ParCContainer(PAR* ppar, unsigned char* st, int tt)
{
    const int ilang = ppar->ilang;
    // The body is read twice. Here it is passed over to find its end, the entry is added and the
    // declarators behind the "}" are read. ParCParseMembers then goes back over the body to fill
    // the entry's own list.
    const TokPos posKeyword = ppar->posLast;
    // The keyword is copied because st is overwritten by later reads. It is needed to recognise a
    // container without a name and to make up a name for it.
    char szKeyword[256];
    CopySzCut(szKeyword, sizeof szKeyword, Sz(st));
    Tgl* ptgl = ppar->ptglScope;
    // 1. A pending template goes to a container, nothing else takes it.
    bool fTemplate = false;
    TokPos posTemplate = {};
    if (ParCTemplatePending(ppar)) {
        if (FContainerType(tt)) {
            fTemplate = true;
            Tgl* ptglT = ParCTemplateList(ppar);
            for (int i = 0; i < CTgle(ptglT); ++i) {
                Tgle* pe = PtgleAt(ptglT, i);
                // The template header's own start is remembered, so that the container's entry
                // covers the header as well.
                if (pe->tt == 40)
                    posTemplate = {pe->lnFirst, pe->ichFirst, ppar->pos.pdoc, 0};
            }
        } else {
            ParCDiscardTemplate(ppar);
        }
    }
    // Called on the ways out below, since a header left pending would be taken by the next
    // container.
    auto dropTemplate = [&]() { ParCDiscardTemplate(ppar); };
    // 2. The name.
    char szName[256] = "", szQual[256] = "";
    TokPos posStart = posKeyword, posName = posKeyword;
    bool fAnon = false;
    // The next token is the name; false, with the template dropped, at the end of the text.
    auto readPlainName = [&]() {
        if (!ppar->FNextToken(st)) {
            dropTemplate();
            return false;
        }
        CopySzCut(szName, sizeof szName, Sz(st));
        posStart = posName = ppar->posLast;
        return true;
    };
    if (ilang == 7 || ilang == 14) {
        char szQ[256];
        TokPos a, b;
        bool fGeneric = false;
        // A "{" straight after the keyword means that there is no name at all.
        if (!ppar->FPeekIs("{")) {
            if (!ParCQualifiedName(ppar, szQ, &a, &b, &fGeneric, false)) {
                dropTemplate();
                return false;
            }
            szQ[79] = 0;
            // The last part becomes the name and the rest the qualifier: "A.B.C" gives "C" and
            // "A.B".
            const char* pDot = strrchr(szQ, '.');
            CopySzCut(szName, sizeof szName, pDot ? pDot + 1 : szQ);
            if (pDot) {
                snprintf(szQual, sizeof szQual, "%.*s", static_cast<int>(pDot - szQ), szQ);
            }
            posStart = a;
            posName = b;
            if (fGeneric || ppar->FPeekIs("<")) {
                // Back to the last part: its group is read as a template header.
                ppar->SetPos(b);
                ppar->FNextToken(st);
                if (ppar->FPeekIs("<")) {
                    unsigned char stT[257];
                    // st[0] + 2 bytes cover the length byte, the text and the closing zero.
                    memcpy(stT, st, st[0] + 2);
                    // Any header still pending goes first, so that the test after ParCTemplate can
                    // only find the one just read.
                    ParCDiscardTemplate(ppar);
                    int cAngles = ppar->SetSkipAngles(0);
                    bool fT = ParCTemplate(ppar, stT);
                    if (fT) {
                        fTemplate = ParCTemplatePending(ppar);
                        posTemplate = posStart;
                    }
                    ppar->SetSkipAngles(cAngles);
                }
            }
        } else {
            fAnon = true;
        }
    } else if (ilang == 20) {
        if (!readPlainName())
            return false;
    } else {
        // The name is found from behind: scan to the first token that can end a head, then let
        // ParCHeadName read back from it. In `class EXPORT Foo : Bar` the scan stops at ":" and
        // the token before it is Foo, so words between keyword and name do no harm.
        ppar->BeginSkipAngles();
        TokPos posAfterKeyword = ppar->pos;
        unsigned char stLook[257];
        bool fFound = false;
        char chFound = 0;
        while (ppar->FNextToken(stLook)) {
            if (ppar->kind == tokkString)
                continue;
            if (FIsChar(stLook, '{') || FIsChar(stLook, ';') || FIsChar(stLook, ':') || FIsChar(stLook, '(')) {
                chFound = static_cast<char>(stLook[1]);
                fFound = true;
                break;
            }
        }
        ppar->EndSkipAngles();
        if (!fFound || chFound == '(') {
            // A function returning a structure, or nothing to read: the caller reads it otherwise.
            ppar->SetPos(posAfterKeyword);
            dropTemplate();
            return false;
        }
        // No body and no base list before the ";", as in `struct S;` or `struct S x;`. The name is
        // the token after the keyword, not the one before the ";", which may be a variable.
        if (chFound == ';') {
            ppar->SetPos(posAfterKeyword);
            if (!readPlainName())
                return false;
        } else {
            char szN[256], szQ[256];
            TokPos a, b;
            if (!ParCHeadName(ppar, szN, &a, szQ, &b)) {
                dropTemplate();
                return false;
            }
            // In `struct {` the token before the "{" is the keyword itself, which shows that there
            // is no name.
            if (strcmp(szN, szKeyword) == 0) {
                fAnon = true;
                ppar->SetPos(posAfterKeyword);
            } else {
                CopySzCut(szName, sizeof szName, szN);
                CopySzCut(szQual, sizeof szQual, szQ);
                posStart = a;
                posName = b;
                // Back to the name and over it, so that the header is read from the token right
                // after the name.
                ppar->SetPos(b);
                ppar->FNextToken(st);
            }
        }
    }
    const bool fEnum = tt == 7;
    // Asked before any entry is added: a structure or union inside a class may have its members
    // copied into that class.
    const bool fHoistable = (tt == 2 || tt == 3) && FParInClass(ppar);
    if (fAnon) {
        // 8. `struct {`: to the "{", its body, then the name after the "}".
        Budget budget(ppar, 100);
        // Also passes an underlying type, as in `enum : int {`, and then reads the "{" itself,
        // which the body readers expect to be done.
        if (!ppar->FSkipToChar('{') || !ppar->FNextToken(st)) {
            dropTemplate();
            return false;
        }
        int cBefore = CTgle(ptgl);
        (void)cBefore;
        bool fBody;
        // The Java list stops at the "}" or behind the ";", both still inside the block, so
        // ParCSkipBraces finishes the body in either case.
        if (fEnum && ilang == 7)
            fBody = ParCJavaEnumList(ppar, st) && ParCSkipBraces(ppar);
        else if (fEnum)
            fBody = ParCEnumList(ppar);
        else
            fBody = ParCSkipBraces(ppar);
        if (!fBody) {
            dropTemplate();
            return false;
        }
        TokPos posEnd = ppar->pos;
        unsigned char stAfter[257];
        char szAnon[256];
        // A name after the "}" makes the entry easier to tell apart: `struct { int x; } pt;` gives
        // "{anonpt}". When a reserved word, another sign or nothing follows, the keyword is used,
        // giving "{anon_struct}".
        if (ppar->FPeekToken(stAfter) && FName(stAfter) && ppar->kind != tokkString &&
            !FReservedWord(ppar, Sz(stAfter)))
            snprintf(szAnon, sizeof szAnon, "{anon%s}", Sz(stAfter));
        else
            snprintf(szAnon, sizeof szAnon, "{anon_%s}", szKeyword);
        szAnon[79] = 0;
        // The peek may have run into the end of the text, which is no error after a complete body.
        FClearEof(ppar);
        int row = AddEntry(ppar, fTemplate ? 26 : tt, szAnon, posKeyword, posEnd, posKeyword, 0);
        if (row < 0) {
            dropTemplate();
            return ppar->Raise(szParseInternal) != 0;
        }
        PtgleAt(ptgl, row)->flags |= fTgleHidden;
        uint32_t id = PtgleAt(ptgl, row)->id;
        // Tells whether the declarators get the row of this container, so that their type can
        // refer to it. In the other languages -1 is passed.
        bool fInline = (FClassLike(tt) && FLangIn(ilang, {1, 3, 21})) || (fEnum && ilang != 7 && ilang != 14);
        bool fNoDeclarator = FNoDeclarators(ppar);
        if (!fNoDeclarator && !FReadDeclarators(ppar, fInline ? TglRowOfId(ptgl, id) : -1)) {
            dropTemplate();
            return false;
        }
        if (tt == 2 || tt == 3 || tt == 10) {
            int r = TglRowOfId(ptgl, id);
            // Without a declarator, as in `struct { int x; };` inside a class, x is used as a
            // member of that class, so the members are copied outwards. With one they are reached
            // through the variable and stay where they are.
            if (r >= 0 && !ParCParseMembers(ppar, r, fHoistable && fNoDeclarator)) {
                dropTemplate();
                return false;
            }
        }
        if (fTemplate)
            ParCAttachTemplate(ppar, TglRowOfId(ptgl, id));
        dropTemplate();
        return true;
    }
    // 3. The header.
    Budget budget(ppar, 100);
    // Set when the header shows that no "{" belongs to this declaration.
    bool fNoBody = false;
    if (fEnum && FLangIn(ilang, {7, 13, 20, 12})) {
        // Straight to the body.
    } else if (ilang == 7 || ilang == 20) {
        if (!ppar->FSkipToChar('{')) {
            dropTemplate();
            return false;
        }
    } else {
        unsigned char stH[257];
        if (ppar->FPeekToken(stH)) {
            if (ilang == 14 && FIs(stH, "where")) {
                if (!ppar->FSkipToChar('{')) {
                    dropTemplate();
                    return false;
                }
            } else if (FIs(stH, "abstract") || FIs(stH, "final")) {
                ppar->FNextToken(stH);
                if (ppar->FPeekIs(":"))
                    fNoBody = true;
            } else if (FIsChar(stH, ':')) {
                // Skips the bases or the underlying type up to a "{" or ";" outside brackets. That
                // token is put back, because the tests below decide by it: `enum E : int;` ends
                // without a body.
                ppar->FNextToken(stH);
                int depth = 0;
                while (ppar->FNextToken(stH)) {
                    if (ppar->kind == tokkString)
                        continue;
                    if (FIsChar(stH, '(') || FIsChar(stH, '['))
                        ++depth;
                    else if (FIsChar(stH, ')') || FIsChar(stH, ']'))
                        --depth;
                    else if (depth <= 0 && (FIsChar(stH, ';') || FIsChar(stH, '{'))) {
                        ppar->BackUp(1);
                        break;
                    }
                }
                if (ppar->FPeekIs(";"))
                    fNoBody = true;
            }
        }
    }
    // 4. The token after the header.
    unsigned char stB[257];
    bool fBody = false;
    TokPos posEnd = {};
    if (!fNoBody && ppar->FPeekToken(stB) && FIsChar(stB, '{')) {
        ppar->FNextToken(stB);
        bool fOk;
        // Enumerators of most languages are added to the current list here, beside the
        // enumeration, so they can be found without its name. Java's body is only skipped; its
        // constants are read with the members.
        if (!fEnum || ilang == 7)
            fOk = ParCSkipBraces(ppar);
        else
            fOk = ParCEnumList(ppar);
        if (!fOk) {
            dropTemplate();
            return false;
        }
        fBody = true;
        posEnd = ppar->pos;
    } else if (ilang == 4) {
        dropTemplate();
        return false;
    } else if ((tt == 2 || tt == 3) && ppar->FPeekIs(";")) {
        // A forward declaration inside a class leaves an entry of its own type in languages 1 and
        // 3; in other places it leaves nothing.
        if (FParInClass(ppar) && (ilang == 1 || ilang == 3))
            AddEntry(ppar, 22, szName, posName, posName, posName, static_cast<int>(strlen(szName)));
        dropTemplate();
        return true;
    } else if (ppar->FPeekIs(";")) {
        dropTemplate();
        return true;
    }
    // Neither a body nor a ";": `struct S x;` gets here. No entry is made, id stays 0, and the
    // declarators are read as variables.
    FClearEof(ppar);
    // 5. The entry.
    uint32_t id = 0;
    if (fBody) {
        szName[79] = 0;
        // With a template the entry takes type 26 in place of tt and starts at the header, if its
        // position is known; otherwise it starts at the first part of the name.
        int row = AddEntry(ppar, fTemplate ? 26 : tt, szName, fTemplate && posTemplate.pdoc ? posTemplate : posStart,
                           posEnd, posName, static_cast<int>(strlen(szName)));
        if (row < 0) {
            dropTemplate();
            return ppar->Raise(szParseInternal) != 0;
        }
        id = PtgleAt(ptgl, row)->id;
        ParCQualifierPlaceholder(ppar, ptgl, row, szQual);
    }
    // 6. Declarators.
    bool fNoDeclarator = FNoDeclarators(ppar);
    if (!fNoDeclarator) {
        bool fInline = id && ((FClassLike(tt) && FLangIn(ilang, {1, 3, 21})) || (fEnum && ilang != 7 && ilang != 14));
        if (!FReadDeclarators(ppar, fInline ? TglRowOfId(ptgl, id) : -1)) {
            dropTemplate();
            return false;
        }
    }
    // 7. Members.
    if (id && (!fEnum || FLangIn(ilang, {1, 3, 7}))) {
        int row = TglRowOfId(ptgl, id);
        if (row >= 0) {
            // For a named container the copying outwards is limited to language 1, and again only
            // happens when no declarator follows.
            bool fHoist = ilang == 1 && fHoistable && fNoDeclarator;
            if (!ParCParseMembers(ppar, row, fHoist)) {
                dropTemplate();
                return false;
            }
            if (fTemplate)
                ParCAttachTemplate(ppar, TglRowOfId(ptgl, id));
            // Must come last: once the entry has moved to another list, its id is no longer found
            // in ptgl, and the template could not be attached.
            MoveCStructure(ppar, id);
        }
    } else if (id && fTemplate) {
        ParCAttachTemplate(ppar, TglRowOfId(ptgl, id));
    }
    // 9.
    dropTemplate();
    return true;
}

bool ParCParseMembers(PAR* ppar, int row, bool fHoist)
{
    Tgl* ptgl = ppar->ptglScope;
    if (row < 0 || row >= CTgle(ptgl))
        return false;
    Tgle* pe = PtgleAt(ptgl, row);
    // Parsing the body works on the same lists, so afterwards the entry is looked up again by id
    // and not through pe or row.
    uint32_t id = pe->id;
    if (FTglChild(pe->child)) {
        Tgl* ptglOld = pe->child;
        // The entry's pointer is cleared before the old list is detached and freed, so it does not
        // point to freed memory. Parsing the same entry again therefore replaces its members and
        // does not double them.
        pe->child = nullptr;
        TglDetach(ptglOld);
        FreeTgl(ptglOld);
    }
    // The body lies before the current position, since the declarators have been read by now; the
    // reader must come back here afterwards.
    TokPos posSaved = ppar->pos;
    const char* szMsg = nullptr;
    bool fOk = ParCContainerBody(ppar->pos.pdoc, ptgl, row, (ppar->grf & ftokInterruptCheck) != 0, &szMsg);
    ppar->SetPos(posSaved);
    if (!fOk) {
        int r = TglRowOfId(ptgl, id);
        // A half-filled list is worse than none: it would pass for the complete members. It is
        // removed, and the entry itself stays.
        if (r >= 0 && FTglChild(PtgleAt(ptgl, r)->child)) {
            // Left for a later parse of the members.
            Tgl* ptglOld = PtgleAt(ptgl, r)->child;
            PtgleAt(ptgl, r)->child = nullptr;
            TglDetach(ptglOld);
            FreeTgl(ptglOld);
        }
        // A failure without a message returns false and raises nothing.
        if (szMsg)
            ppar->Raise(szMsg);
        return false;
    }
    if (fHoist)
        HoistMembers(ppar, id);
    return true;
}

bool ParCContainerBody(Doc* pdoc, Tgl* ptgl, int irow, bool fInterrupt, const char** pszMsg)
{
    if (pszMsg)
        *pszMsg = nullptr;
    // A null list or a row out of range gives null, and the function returns false with no message
    // set.
    Tgle* pe = ptgl && irow >= 0 && irow < CTgle(ptgl) ? PtgleAt(ptgl, irow) : nullptr;
    if (!pe)
        return false;
    const int tt = pe->tt;
    const TokPos posName = {pe->lnName, pe->ichName, pdoc, 0};
    // The body gets a reader of its own that starts at the entry's first position, so the caller's
    // reader state plays no part. It has to be freed on every path after this.
    PAR* ppar = PparNew(pdoc, ptgl, pe->lnFirst, pe->ichFirst, -1, 0, TglDepth(ptgl), fInterrupt);
    if (!ppar)
        return false;
    bool fOk = ParPushScope(ppar, irow);
    unsigned char st[257];
    if (fOk) {
        if (FClassLike(tt)) {
            // The count is raised just while the bases are read and lowered again whether or not
            // that succeeds.
            ParCSetCount(ppar, parcObjcDepth, ParCCount(ppar, parcObjcDepth) + 1);
            fOk = ParCBaseList(ppar, posName);
            ParCSetCount(ppar, parcObjcDepth, ParCCount(ppar, parcObjcDepth) - 1);
        } else {
            ppar->SetLineBudget(100);
            // Other containers have no bases to record, so everything before the "{" is skipped
            // under a budget of 100 lines.
            fOk = ppar->FSkipToChar('{');
            ppar->SetLineBudget(0);
        }
    }
    // Both ways above leave the "{" unread, so it must be the next token; anything else means that
    // the head could not be followed.
    fOk = fOk && ppar->FNextToken(st) && st[0] == 1 && st[1] == '{';
    if (fOk && tt == 7) {
        if (ppar->ilang == 1 || ppar->ilang == 3) {
            fOk = ParCEnumList(ppar);
            Tgl* ptglOwn = ppar->ptglScope;
            // ParCContainer has already put the same enumerators into the enclosing list, so the
            // copies in the enumeration's own list are marked hidden.
            for (int i = 0; fOk && i < CTgle(ptglOwn); ++i)
                PtgleAt(ptglOwn, i)->flags |= fTgleHidden;
            // ParCEnumList has read the "}", but ParCBlock still has to find the end of the body,
            // so the token is put back.
            if (fOk)
                ppar->BackUp(1);
        } else if (ppar->ilang == 7) {
            // Nothing to put back here: the reader is still inside the body, and ParCBlock goes on
            // with the methods and fields after the ";".
            fOk = ParCJavaEnumList(ppar, st);
        } else {
            fOk = ParCEnumList(ppar);
            if (fOk)
                ppar->BackUp(1);
        }
    }
    if (fOk)
        fOk = ppar->ilang == 4 ? ParMacroBody(ppar, st) : ParCBlock(ppar, st);
    // The message must be fetched before the reader is freed.
    if (!fOk && pszMsg)
        *pszMsg = ppar->szError;
    if (fOk)
        ParPopScope(ppar);
    FreePar(ppar);
    return fOk;
}

bool ParCNamespace(PAR* ppar, unsigned char* st)
{
    const TokPos posKeyword = ppar->posLast;
    const bool fIgnore = ParseOpts().fIgnoreNamespaces != 0;
    if (!ppar->FNextToken(st))
        return false;
    if (FIsChar(st, '{')) {
        // The "{" has been read and no scope is opened, so the contents are parsed as part of the
        // enclosing scope.
        if (fIgnore)
            return true;
        // Anonymous: named after the document's path, visible in the enclosing scope.
        char szPath[80];
        // 69 characters and the zero fit szPath, and with "anon_" in front at most 74 characters
        // go into szName.
        PathAsName(ppar, szPath, 69);
        char szName[96];
        snprintf(szName, sizeof szName, "anon_%s", szPath);
        TokPos posBrace = ppar->posLast;
        // This is the same kind of entry, 42, that `using namespace` adds in ParCUsing, which
        // makes the contents visible from outside the unnamed namespace.
        int row = AddEntry(ppar, 42, szName, posBrace, posBrace, posBrace, 0);
        if (row < 0)
            return ppar->Raise(szParseInternal) != 0;
        PtgleAt(ppar->ptglScope, row)->flags |= fTgleHidden;
        return ParCBlockScope(ppar, st, szName, 29, posBrace);
    }
    ppar->BackUp(1);
    char szName[256];
    TokPos posA, posB;
    if (!ParCQualifiedName(ppar, szName, &posA, &posB, nullptr, false))
        return false;
    ColonsToDotsIn(szName);
    if (fIgnore) {
        szName[79] = 0;
        TokPos posNameEnd = posB;
        unsigned char stLast[257];
        // posB is the start of the last part, so its length is added to reach the end: "Bar" at
        // column 10 ends at 13.
        if (ppar->FReadTokenAt(posB, stLast))
            posNameEnd.ich += stLast[0];
        if (AddEntry(ppar, 29, szName, posKeyword, posNameEnd, posA, 0) < 0)
            return ppar->Raise(szParseInternal) != 0;
        // Only the "{" is read and no scope is opened; declarations inside land in the enclosing
        // list.
        if (ppar->FPeekIs("{"))
            ppar->FNextToken(st);
        return true;
    }
    if (ppar->FPeekIs("=")) {
        ppar->FNextToken(st);
        // The alias spans its own name.
        TokPos posAliasEnd = {posA.ln, posA.ich + static_cast<int32_t>(strlen(szName)), ppar->pos.pdoc, 0};
        char szTarget[256];
        TokPos posTA, posTB;
        if (ppar->FPeekIs("::"))
            ppar->FNextToken(st);
        if (!ParCQualifiedName(ppar, szTarget, &posTA, &posTB, nullptr, false))
            return false;
        ColonsToDotsIn(szTarget);
        // For `namespace A = B::C;` the entry is named "A" and has one child with the target
        // "B.C".
        int row = AddEntry(ppar, 54, szName, posA, posAliasEnd, posA, 0);
        if (row < 0)
            return ppar->Raise(szParseInternal) != 0;
        TglAddInChild(ppar->ptglScope, row, 55, szTarget, posTA.ln, posTA.ich, ppar->pos.ln, ppar->pos.ich, posTA.ln,
                      posTA.ich, false);
        return true;
    }
    // A name followed by neither "=" nor "{" is accepted without leaving an entry.
    if (!ppar->FPeekIs("{"))
        return true;
    ppar->FNextToken(st);
    return ParCBlockScope(ppar, st, szName, 29, posA);
}

bool ParCUsing(PAR* ppar, unsigned char* st)
{
    const int ilang = ppar->ilang;
    if (ilang == 14) {
        // With a "(" this is a statement that holds a resource, not an import.
        if (ppar->FPeekIs("("))
            return ParCUsingStatement(ppar);
        char szName[256];
        TokPos posA, posB;
        if (ppar->FPeekIs("static"))
            ppar->FNextToken(st);
        if (!ParCQualifiedName(ppar, szName, &posA, &posB, nullptr, false))
            return false;
        if (ppar->FPeekIs("=")) {
            ppar->FNextToken(st);
            TokPos posAfterEq = ppar->pos;
            char szTarget[256];
            TokPos posTA, posTB;
            if (!ParCQualifiedName(ppar, szTarget, &posTA, &posTB, nullptr, false))
                return false;
            int row = AddEntry(ppar, 54, szName, posA, posAfterEq, posA, 0);
            if (row < 0)
                return ppar->Raise(szParseInternal) != 0;
            TglAddInChild(ppar->ptglScope, row, 55, szTarget, posTA.ln, posTA.ich, ppar->pos.ln, ppar->pos.ich,
                          posTA.ln, posTA.ich, false);
            return true;
        }
        // A plain import is recorded as entry 42, like `using namespace` below.
        return AddEntry(ppar, 42, szName, posA, ppar->pos, posA, 0) >= 0 || ppar->Raise(szParseInternal);
    }
    if (!ppar->FNextToken(st))
        return false;
    if (FIs(st, "namespace")) {
        char szName[256];
        TokPos posA, posB;
        if (ppar->FPeekIs("::"))
            ppar->FNextToken(st);
        if (!ParCQualifiedName(ppar, szName, &posA, &posB, nullptr, false))
            return false;
        ColonsToDotsIn(szName);
        return AddEntry(ppar, 42, szName, posA, ppar->pos, posA, 0) >= 0 || ppar->Raise(szParseInternal);
    }
    if (FIs(st, "typename"))
        ppar->FNextToken(st);
    // Puts back the token after "typename", or the first token if there was no "typename", so the
    // name is read from its start. A leading "::" is then read once more and dropped.
    ppar->BackUp(1);
    if (FIs(st, "::")) {
        ppar->FNextToken(st);
    }
    char szName[256];
    TokPos posA, posB;
    if (!ParCQualifiedName(ppar, szName, &posA, &posB, nullptr, false))
        return false;
    if (ppar->FPeekIs("=")) {
        // `using X = T;`: a type definition whose declared type is T with its arguments as text.
        ppar->FNextToken(st);
        int row = AddEntry(ppar, 4, szName, posA, ppar->pos, posA, static_cast<int>(strlen(szName)));
        if (row < 0)
            return ppar->Raise(szParseInternal) != 0;
        // The type is set only after its text has been read, so the entry is found again by id.
        uint32_t id = PtgleAt(ppar->ptglScope, row)->id;
        char szType[256];
        TokPos posTA, posTB;
        int cAngles = ppar->SetSkipAngles(0);
        bool fType = FReadPlainName(ppar, szType, &posTA, &posTB);
        if (fType && ppar->FPeekIs("<")) {
            ppar->FNextToken(st);
            char szArgs[160] = "";
            int depth = 1;
            ppar->angleMode++;
            while (ppar->FNextToken(st)) {
                if (FIsChar(st, '<'))
                    ++depth;
                else if (FIsChar(st, '>') && --depth == 0)
                    break;
                size_t cch = strlen(szArgs);
                // At most 127 characters are kept. The inner minimum keeps the unsigned
                // subtraction from wrapping below zero, and further tokens are read but not
                // stored.
                size_t n = std::min<size_t>(st[0], 127 - std::min<size_t>(cch, 127));
                memcpy(szArgs + cch, st + 1, n);
                szArgs[cch + n] = 0;
            }
            ppar->angleMode--;
            // 124 characters and the three dots give 127 again. For `std::vector<int, A>` nothing
            // is cut and the type becomes "std::vector<int,A>".
            if (strlen(szArgs) > 124)
                strcpy(szArgs + 124, "...");
            size_t cch = strlen(szType);
            snprintf(szType + cch, sizeof szType - cch, "<%s>", szArgs);
        }
        ppar->SetSkipAngles(cAngles);
        if (fType)
            ParCSetDeclaredType(ppar, szType, ppar->ptglScope, TglRowOfId(ppar->ptglScope, id), nullptr);
        // Whatever is left up to the end of the statement is read here, also when the type did not
        // start with a plain name and none was set.
        return ParCExpressionStatement(ppar, st);
    }
    // `using A::f;`.
    char szFull[256];
    CopySzCut(szFull, sizeof szFull, szName);
    ColonsToDotsIn(szFull);
    // `using A::f;` gives an entry "f" with the child "A.f", so the short name leads to the full
    // one. A name without a qualifier is its own target.
    const char* pDot = strrchr(szFull, '.');
    const char* szAlias = pDot ? pDot + 1 : szFull;
    int row = AddEntry(ppar, 54, szAlias, posB, ppar->pos, posB, static_cast<int>(strlen(szAlias)));
    if (row < 0)
        return ppar->Raise(szParseInternal) != 0;
    TglAddInChild(ppar->ptglScope, row, 55, szFull, posA.ln, posA.ich, ppar->pos.ln, ppar->pos.ich, posA.ln, posA.ich,
                  false);
    return true;
}

bool ParCUsingStatement(PAR* ppar)
{
    // Only a peek has happened since the keyword, so this is still its position; its line number
    // makes the scope's name, such as "{using12}".
    const TokPos posKeyword = ppar->posLast;
    const TokPos posStart = ppar->pos;
    const int depth0 = ppar->depth;
    unsigned char st[257];
    char szName[32];
    snprintf(szName, sizeof szName, "{using%d}", posKeyword.ln);
    if (!ParPushNewScope(ppar, szName, 58, posStart.ln, posStart.ich, ppar->pos.pdoc))
        return ppar->Raise(szParseInternal) != 0;
    if (Tgle* pe = ParScopeEntry(ppar))
        pe->flags |= fTgleHidden;
    bool fOk = true;
    // Every stacked `using (...)`: its declarations as parameters.
    while (fOk && ppar->FPeekIs("(")) {
        ppar->FNextToken(st);
        int c = 0;
        fOk = ParCParamList(ppar, true, &c);
        // A resource that is an expression and not a declaration fails without an error text. It
        // is skipped to the ")", while a real error ends the statement.
        if (!fOk && !ppar->szError)
            fOk = ppar->FSkipToMatching('(', ')', 50, nullptr, 0);
        else if (fOk)
            fOk = ppar->FNextIsChar(')');
        // `using (a) using (b) {` shares one scope: the second keyword is read here and the loop
        // goes on with its "(".
        if (fOk && ppar->FPeekIs("using"))
            ppar->FNextToken(st);
        else
            break;
    }
    // Without a "{" the statement that follows is left to the caller and lies outside this scope.
    if (fOk && ppar->FPeekIs("{")) {
        ppar->FNextToken(st);
        TglEnterLocal();
        fOk = ParCBlock(ppar, st);
        TglLeaveLocal();
    }
    return FEndScope(ppar, fOk, depth0);
}

bool ParCIdlBlock(PAR* ppar, unsigned char* st, int tt)
{
    // The attribute groups before the name get a small budget of their own, so an unclosed "["
    // cannot swallow much of the text.
    Budget budget(ppar, 10);
    while (ppar->FPeekIs("[")) {
        ppar->FNextToken(st);
        if (!ppar->FSkipToMatching('[', ']', 10, nullptr, 0))
            return false;
    }
    if (!ppar->FNextToken(st))
        return false;
    char szName[256];
    TokPos posName = ppar->posLast;
    if (FIsChar(st, '{')) {
        // A block without a name is called after its document. The "{" is put back, because the
        // skip below has to find it.
        PathAsName(ppar, szName, 79);
        ppar->BackUp(1);
    } else {
        CopySzCut(szName, sizeof szName, Sz(st));
    }
    // Replaces the budget of 10 for the rest of the head. It is destroyed first and puts back 10,
    // then the outer one restores the caller's value.
    Budget budget2(ppar, 100);
    if (!ppar->FSkipToChar('{') || !ppar->FNextToken(st))
        return false;
    return ParCBlockScope(ppar, st, szName, tt, posName);
}

bool ParCAnonClass(PAR* ppar, int32_t lnNew, int32_t ichNew)
{
    unsigned char st[257];
    if (ppar->FPeekIs("(")) {
        ppar->FNextToken(st);
        if (!ppar->FSkipToMatching('(', ')', 50, nullptr, 0))
            return false;
    }
    // `new T(...)` without a body declares no class; this is success with nothing added.
    if (!ppar->FPeekIs("{"))
        return true;
    ppar->FNextToken(st);
    // Passes over the body just to learn where the entry ends; the members are read afterwards by
    // ParCParseMembers.
    if (!ParCSkipBraces(ppar))
        return false;
    char szName[32];
    // The name comes from the line of the expression alone, so two such classes on one line share
    // a name and differ only in their column.
    snprintf(szName, sizeof szName, "{anon_class_%u}", static_cast<unsigned>(lnNew));
    int row = ParAddSymbol(ppar, lnNew, ichNew, ppar->pos.ln, ppar->pos.ich, lnNew, ichNew, 10, szName);
    if (row < 0)
        return ppar->Raise(szParseInternal) != 0;
    PtgleAt(ppar->ptglScope, row)->flags |= fTgleHidden;
    return ParCParseMembers(ppar, row, false);
}
