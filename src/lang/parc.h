// parc.h: the C-family parser's spine: the statement loop that every reader re-enters for nested
// bodies, statement and body skipping with their line windows, and the entry points. One
// heuristic parser serves C, C/C++, Java, IDL, JavaScript, C#, PHP and Objective-C: it knows
// declarations by their shape, skips what it does not need and recovers on the next line.
// UI thread only.
#pragma once
#include "lang/parse.h"
#include <cstdint>

struct Doc;
struct Tgl;

// Declaration flags.
constexpr uint32_t fParCExtern = 0x1;
constexpr uint32_t fParCStatic = 0x2;

constexpr int cParCDepthMax = 36;          // ParCBlock refuses to start at this scope depth
constexpr int cParCSameLineMax = 1000;     // statements in a row on one line
constexpr uint32_t msParCBodySearch = 15000;
constexpr int cParCBodyAttempts = 20;

// ---- The C-family fields of the parser context (its working slots) ----
inline intptr_t& ParCDeclFlags(PAR* ppar) { return ppar->rgWork[0]; }
inline intptr_t& ParCLinesSkipped(PAR* ppar) { return ppar->rgWork[1]; }
inline intptr_t& ParCExternBraces(PAR* ppar) { return ppar->rgWork[2]; }   // open extern "C" {
inline intptr_t& ParCPhpAltKind(PAR* ppar) { return ppar->rgWork[3]; }
inline intptr_t& ParCParamContext(PAR* ppar) { return ppar->rgWork[5]; }
// Set while a block reads on after the end of the input met inside one of its statements.
inline intptr_t& ParCAfterEof(PAR* ppar) { return ppar->rgWork[8]; }
// The optional position at which ParCBlock stops; the setter owns the position.
inline const TokPos* ParCEndPos(PAR* ppar) { return reinterpret_cast<const TokPos*>(ppar->rgWork[4]); }
inline void ParCSetEndPos(PAR* ppar, const TokPos* ppos) { ppar->rgWork[4] = reinterpret_cast<intptr_t>(ppos); }
// The branch counter (low 10 bits) and the goto counter (bits 10-15) of the first metrics count.
void ParCRaiseBranches(PAR* ppar, int n);
void ParCRaiseGotos(PAR* ppar);

// Orders two token positions: line, then character, then the sub-position.
int ComparePos(const TokPos& a, const TokPos& b);

// ---- The loop ----
// Reads statements until the block open at entry closes, the end position is reached or the
// input ends. False on a stop: the message stays in the context and becomes the document's
// parse failure reason.
bool ParCBlock(PAR* ppar, unsigned char* st);
// Adds an entry, makes it the scope, runs ParCBlock and closes the scope.
bool ParCBlockScope(PAR* ppar, unsigned char* st, const char* szName, int tt, const TokPos& pos);
// Skips one statement, or with start count 1 and the position before a "{" one brace block.
bool ParCSkipStatement(PAR* ppar, unsigned char* st, int cStart);
// The statement whose first token was just read, skipped whole: to its ";", or through the end
// of a body it opens.
bool ParCSkipWholeStatement(PAR* ppar, unsigned char* st);
// On a "{" just read: finds the end of the body, moving on to the next "{" after a failed match.
bool ParCFindBodyEnd(PAR* ppar, bool fKeepPos);
bool ParCSkipBody(PAR* ppar);
bool ParCCheckBody(PAR* ppar);

// ---- Entry points ----
bool ParCContainerBody(Doc* pdoc, Tgl* ptgl, int irow, bool fInterrupt, const char** pszMsg);
bool ParCFunctionLocals(Doc* pdoc, Tgl* ptgl, int irow, bool fInterrupt);
// Reads the members of a container of the current list in a context of their own; with fHoist
// they are then copied into the current list (anonymous structures and unions).
bool ParCParseMembers(PAR* ppar, int row, bool fHoist);

// ---- Counters packed in one working slot: pending templates, typedef and event depth, the
// Objective-C container depth and open implementations (a byte each) ----
enum ParCCounter { parcTemplates = 0, parcTypedef = 1, parcEvent = 2, parcObjcDepth = 3, parcObjcImpl = 4 };
inline int ParCCount(PAR* ppar, ParCCounter k)
{
    return static_cast<int>((static_cast<uint64_t>(ppar->rgWork[6]) >> (8 * k)) & 0xFF);
}
inline void ParCSetCount(PAR* ppar, ParCCounter k, int c)
{
    uint64_t w = static_cast<uint64_t>(ppar->rgWork[6]);
    w = (w & ~(0xFFull << (8 * k))) | (static_cast<uint64_t>(c < 0 ? 0 : c > 255 ? 255 : c) << (8 * k));
    ppar->rgWork[6] = static_cast<intptr_t>(w);
}
// The list that holds the pending "{template}" entry.
inline Tgl* ParCTemplateList(PAR* ppar) { return reinterpret_cast<Tgl*>(ppar->rgWork[7]); }
inline void ParCSetTemplateList(PAR* ppar, Tgl* ptgl) { ppar->rgWork[7] = reinterpret_cast<intptr_t>(ptgl); }

// ---- Declarations ----
// A qualified name as written (at most 255 characters): the start of its first token, the start
// of its last part, and whether an angle-bracket group was skipped inside it.
bool ParCQualifiedName(PAR* ppar, char* szName, TokPos* pposStart, TokPos* pposLast, bool* pfTemplate, bool fArrow);
bool ParCOperatorName(PAR* ppar, char* szName, unsigned char* st, TokPos* ppos);

struct ParCFuncDecl {
    int  tt;                    // 0, 11, 13, 36 or 45
    char szName[256];
    char szQual[256];           // "::" written as "."
    char szRet[256];
    TokPos posStart, posName, posEnd, posLParen, posRParen, posLBrace, posBodyEnd, posCatchBrace, posCatchEnd;
    bool fParen, fBody, fTry, fBodyUnmatched;
    int  cchName;
    char szExtType[80];         // C#: the type after a first parameter "this"
};
bool ParCFunctionDecl(PAR* ppar, ParCFuncDecl* pfd);
bool ParCFunction(PAR* ppar, int row, bool fParams, bool fTyped, bool fBody, const ParCFuncDecl* pfd);
bool ParCFunctionAt(PAR* ppar, int row, bool fParams, const ParCFuncDecl* pfd);
// The default path of the statement loop for a statement that starts with a name or "::".
bool ParCDeclarationStatement(PAR* ppar, unsigned char* st, const TokPos& posStmt);
constexpr uint32_t fParCVarargs = 0x1;
bool ParCDeclaratorList(PAR* ppar, int rowInline, bool fTyped, bool fSingle, uint32_t* pgrf);
bool ParCDeclarator(PAR* ppar, const Tgle* peInline, char chTerm, bool fTyped, bool* pfConsumed);
bool ParCParamList(PAR* ppar, bool fTyped, int* pc);
bool ParCSetDeclaredType(PAR* ppar, const char* szType, Tgl* ptgl, int row, const char* szInit);
bool ParCTemplate(PAR* ppar, unsigned char* st);
void ParCAttachTemplate(PAR* ppar, int row);
void ParCDiscardTemplate(PAR* ppar);
bool ParCTemplatePending(PAR* ppar);
bool ParCTypedef(PAR* ppar, unsigned char* st);
bool ParCEvent(PAR* ppar, unsigned char* st);
void ParCQualifierPlaceholder(PAR* ppar, Tgl* ptgl, int row, const char* szQual);
// The compact metrics word: branch points in bits 0-9, gotos in 10-15, lines read in 16-31.
uint32_t ParCMetricsWord(PAR* ppar);

// ---- Containers ----
int  TypeOfContainerKeyword(PAR* ppar, const unsigned char* st);   // -1 none
bool ParCContainer(PAR* ppar, unsigned char* st, int tt);
bool ParCHeadName(PAR* ppar, char* szName, TokPos* pposStart, char* szQual, TokPos* pposName);
bool ParCBaseList(PAR* ppar, const TokPos& posName);
bool ParCEnumList(PAR* ppar);
bool ParCJavaEnumList(PAR* ppar, unsigned char* st);
bool ParCCsEnum(PAR* ppar);
bool ParCNamespace(PAR* ppar, unsigned char* st);
bool ParCUsing(PAR* ppar, unsigned char* st);
bool ParCUsingStatement(PAR* ppar);
bool ParCIdlBlock(PAR* ppar, unsigned char* st, int tt);
bool ParCAnonClass(PAR* ppar, int32_t lnNew, int32_t ichNew);
bool ParCSkipBraces(PAR* ppar);

// ---- Read by the statements' readers (parcstmt.cpp) for the declaration readers ----
// Skips an initializer up to the "," or the terminator at depth 0 (left unread), collecting its
// text (at most cbInit - 1 bytes).
bool ParCScanInitializer(PAR* ppar, char chTerm, char* szInit, int cbInit, const char* szType = "");
// An expression statement whose first token has been read: skipped to its ";".
bool ParCExpressionStatement(PAR* ppar, unsigned char* st);
// A label: the name at posStmt, the ":" next.
bool ParCLabel(PAR* ppar, unsigned char* st, const TokPos& posStmt);
// A C# property (after the "{" was read, row its entry) or indexer accessors.
bool ParCCsAccessors(PAR* ppar, int row, const char* szType = nullptr);
bool ParCIndexer(PAR* ppar, int row);   // at the indexer's name: its bracket parameters, then its accessors

// ---- Statements in bodies, expressions, preprocessor lines, single-language constructs ----
// The statements these readers take: true when the statement was theirs (*pfOk its result);
// *pfEnd when it ended the block (PHP alternative syntax).
bool FParCStatement(PAR* ppar, unsigned char* st, const TokPos& posStmt, bool* pfOk, bool* pfEnd);
bool ParCControlBody(PAR* ppar, unsigned char* st, const char* szKeyword, const char* szName, int tt,
                     const TokPos& pos);
bool ParCNamedBlock(PAR* ppar, unsigned char* st, const char* szName, int tt, const TokPos& pos);
bool ParCCondBlock(PAR* ppar, unsigned char* st, const char* szKeyword, const TokPos& posKw);
bool ParCCondStatement(PAR* ppar, unsigned char* st, const char* szKeyword, const TokPos& posKw, int paramContext,
                       bool fRead, bool fDecl);
bool ParCForeach(PAR* ppar, unsigned char* st, const char* szKeyword, const TokPos& posKw);
bool ParCPhpForeach(PAR* ppar, unsigned char* st, const TokPos& posKw);
bool ParCCaseLabel(PAR* ppar, const TokPos& posKw);
bool ParCLabel(PAR* ppar, unsigned char* st, const TokPos& posStmt);
// Records what an expression holds (lambdas, anonymous functions, delegates) up to the stop
// character at depth 0, which is left unread.
bool ParCScanExpr(PAR* ppar, char chStop, const char* szType, char* szCapture, bool* pfConsumed,
                  const TokPos* pposEnd);
bool ParCExprStatement(PAR* ppar, unsigned char* st);
bool ParCOperandSkip(PAR* ppar);
bool ParCLambda(PAR* ppar, const TokPos& posParams);
bool ParCCppLambda(PAR* ppar, unsigned char* st);
bool ParCCaptures(PAR* ppar, char chTerminator);
bool ParCDelegate(PAR* ppar, const char* szFormat, bool fTyped);
bool ParCFunctionExpr(PAR* ppar, const char* szFormat);
bool ParCPreprocessor(PAR* ppar, unsigned char* st);
bool ParCObjCContainer(PAR* ppar, unsigned char* st, int tt);
bool ParCObjCIvars(PAR* ppar, const TokPos& posName);   // the bases and the instance-variable block
bool ParCObjCMethod(PAR* ppar, unsigned char* st);
bool ParCJavaPackage(PAR* ppar, unsigned char* st);
bool ParCJavaImport(PAR* ppar, unsigned char* st);
bool ParCComInterface(PAR* ppar, unsigned char* st);
bool ParCStdMethod(PAR* ppar, unsigned char* st);
bool ParCPhpDefine(PAR* ppar);
bool ParCPhpGlobal(PAR* ppar);
bool ParCPhpVars(PAR* ppar);

// ---- Test seams ----
extern uint32_t (*pfnParCTicks)();          // the body search's clock
extern bool (*pfnParCTypingWaiting)();      // typed characters waiting
